// The upgrade's success message as the window shows it: the words of the command, and where
// statements of the steps failed a second line that counts them and names the log that holds them.

#pragma once

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// The lines of the log file that name the step of a failed statement.
inline int FailedStepLines(const QString& logFile)
{
    QFile f(logFile);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    static const QRegularExpression line(QStringLiteral("Upgrade step [^:]+: .+ - "));
    int n = 0;
    for (const QString& l : QString::fromUtf8(f.readAll()).split(u'\n'))
        if (line.match(l).hasMatch())
            ++n;
    return n;
}

// The message without the line that counts the failed statements, which must be well formed and
// name a log holding at least as many step lines; *count gets the figure (0 without the line).
inline QString WithoutFailedStatements(const QString& text, int* count = nullptr, QString* logFile = nullptr)
{
    static const QRegularExpression tail(
        QStringLiteral("\r(\\d+) statements of the upgrade steps failed; each is logged with its step in (.+)$"));
    const QRegularExpressionMatch m = tail.match(text);
    if (count)
        *count = m.hasMatch() ? m.captured(1).toInt() : 0;
    if (!m.hasMatch()) {
        EXPECT_FALSE(text.contains(u'\r')) << text.toStdString();
        return text;
    }
    if (logFile)
        *logFile = m.captured(2);
    EXPECT_GT(m.captured(1).toInt(), 0);
    EXPECT_GE(FailedStepLines(m.captured(2)), m.captured(1).toInt()) << m.captured(2).toStdString();
    return text.left(m.capturedStart());
}

inline QStringList WithoutFailedStatements(const QStringList& texts)
{
    QStringList out;
    for (const QString& t : texts)
        out << WithoutFailedStatements(t);
    return out;
}

// The message of an upgrade whose steps' statements failed, which keeps the version: the count
// (*count) and the version (*version) it names, and the log holding at least as many step lines
// (*logFile); false when the text is not that message.
inline bool KeptVersionMessage(const QString& text, int* count, QString* version, QString* logFile = nullptr)
{
    static const QRegularExpression form(
        QStringLiteral("^(\\d+) statements of the upgrade steps failed; the application stays at version (\\S+); fix "
                       "the logged causes and run Upgrade again\rEach is logged with its step in (.+)$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return false;
    *count = m.captured(1).toInt();
    *version = m.captured(2);
    if (logFile)
        *logFile = m.captured(3);
    EXPECT_GT(*count, 0);
    EXPECT_GE(FailedStepLines(m.captured(3)), *count) << m.captured(3).toStdString();
    return true;
}
