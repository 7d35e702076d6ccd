// The upgrade's success message as the window shows it: the words of the command, and where
// statements of the steps failed a second line that counts them and names the log that holds them.

#pragma once

#include "TestServers.h"
#include "WindowTestSupport.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// The application (or role) of that stem in this test process, the same at every call: a name
// of its own (UniqueAppName), so that a run beside this one on the same servers, from this
// checkout or another, never makes, upgrades or drops the same database.
inline QString UpgradeAppName(const QString& stem)
{
    static QHash<QString, QString> names;
    QString& name = names[stem];
    if (name.isEmpty())
        name = UniqueAppName(stem);
    return name;
}

// The window's words for an upgrade of app that completed.
inline QString UpgradedSuccessfully(const QString& app)
{
    return app.toUpper() + QStringLiteral(" application has been upgraded successfully ");
}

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
// The message of a run that kept the version for its failed statements is read too: its count
// and log are given the same way and its first line is returned, so that the caller's own checks
// tell that one fault, with the logged causes, instead of a malformed message besides.
inline QString WithoutFailedStatements(const QString& text, int* count = nullptr, QString* logFile = nullptr)
{
    static const QRegularExpression tail(
        QStringLiteral("\r(\\d+) statements of the upgrade steps failed; each is logged with its step in (.+)$"));
    static const QRegularExpression kept(
        QStringLiteral("^(\\d+) statements of the upgrade steps failed; the application stays at version \\S+; fix "
                       "the logged causes and run Upgrade again(\rEach is logged with its step in (.+))$"));
    QRegularExpressionMatch m = tail.match(text);
    // Where the log is named and where the returned text ends.
    int log = 2, cut = 0;
    if (!m.hasMatch()) {
        m = kept.match(text);
        log = 3;
        cut = 2;
    }
    if (count)
        *count = m.hasMatch() ? m.captured(1).toInt() : 0;
    if (!m.hasMatch()) {
        EXPECT_FALSE(text.contains(u'\r')) << text.toStdString();
        return text;
    }
    if (logFile)
        *logFile = m.captured(log);
    EXPECT_GT(m.captured(1).toInt(), 0);
    EXPECT_GE(FailedStepLines(m.captured(log)), m.captured(1).toInt()) << m.captured(log).toStdString();
    return text.left(m.capturedStart(cut));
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
