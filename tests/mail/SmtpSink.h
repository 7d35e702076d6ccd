#pragma once
// The SMTP sink of scripts/test-servers: its listeners and login from the environment, and the
// mails it kept, each read back through tests/support/eml2json.py (Python's email package) with
// its envelope. Tests find their own mails by a recipient address made unique per test.

#include "TestServers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#include <optional>

struct SmtpSink {
    QString Host, User, Password, Ca, OtherCa, MailDir;
    int Port = 0, StartTlsPort = 0, SmtpsPort = 0;
    qint64 Size = 0; // the largest message the sink takes, as its EHLO reply says
};

inline std::optional<SmtpSink> FindSmtpSink()
{
    const QByteArray port = qgetenv("QV_TEST_SMTP_PORT");
    if (port.isEmpty())
        return std::nullopt;
    SmtpSink s;
    s.Host = QString::fromLocal8Bit(qgetenv("QV_TEST_SMTP_HOST"));
    s.Port = port.toInt();
    s.StartTlsPort = qgetenv("QV_TEST_SMTP_STARTTLS_PORT").toInt();
    s.SmtpsPort = qgetenv("QV_TEST_SMTP_SMTPS_PORT").toInt();
    s.User = QString::fromLocal8Bit(qgetenv("QV_TEST_SMTP_USER"));
    s.Password = QString::fromLocal8Bit(qgetenv("QV_TEST_SMTP_PASSWORD"));
    s.Ca = QString::fromLocal8Bit(qgetenv("QV_TEST_SMTP_CA"));
    s.OtherCa = QString::fromLocal8Bit(qgetenv("QV_TEST_SMTP_OTHER_CA"));
    s.MailDir = QString::fromLocal8Bit(qgetenv("QV_TEST_SMTP_MAILDIR"));
    s.Size = qgetenv("QV_TEST_SMTP_SIZE").toLongLong();
    return s;
}

#define QV_REQUIRE_SMTP(var)                                                                       \
    const std::optional<SmtpSink> var##_opt = FindSmtpSink();                                     \
    if (!var##_opt) {                                                                              \
        if (RunningUnderCI())                                                                      \
            FAIL() << "the SMTP sink is not running (scripts/test-servers start)";                 \
        else                                                                                       \
            GTEST_SKIP() << "the SMTP sink is not running";                                        \
    }                                                                                              \
    const SmtpSink& var = *var##_opt

// One kept mail: the envelope and what eml2json made of the message.
struct SinkMail {
    QJsonObject Envelope, Message;
    QString Raw;
    QString Header(const char* name) const { return Message["headers"].toObject()[name].toString(); }
    QString Text() const { return Message["text"].toString(); }
    QString Html() const { return Message["html"].toString(); }
    QJsonArray Parts() const { return Message["parts"].toArray(); }
    // What the parser found wrong in the message, its parts and its headers: empty when nothing.
    QStringList Defects() const
    {
        QStringList d;
        for (const auto& v : Message["defects"].toArray())
            d << v.toString();
        return d;
    }
    // The (display name, address) pairs of an address header as the parser reads them.
    QList<QPair<QString, QString>> Addresses(const char* header) const
    {
        QList<QPair<QString, QString>> out;
        for (const auto& v : Message["addresses"].toObject()[header].toArray())
            out.append({v.toArray()[0].toString(), v.toArray()[1].toString()});
        return out;
    }
    QStringList PartNames() const
    {
        QStringList n;
        for (const auto& p : Parts())
            n << p.toObject()["name"].toString();
        return n;
    }
    QStringList Rcpts() const
    {
        QStringList r;
        for (const auto& v : Envelope["rcpttos"].toArray())
            r << v.toString();
        return r;
    }
};

// A recipient no other test uses: tag + random digits at example.test.
inline QString UniqueAddress(const QString& tag = QStringLiteral("to"))
{
    return tag + QString::number(QRandomGenerator::global()->bounded(100000000)) + QStringLiteral("@example.test");
}

// Every kept mail one of whose envelope recipients is address (case ignored), in arrival order.
inline QList<SinkMail> MailsTo(const SmtpSink& sink, const QString& address)
{
    QList<SinkMail> out;
    QDir d(sink.MailDir);
    QStringList names = d.entryList({QStringLiteral("*.json")}, QDir::Files);
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.section(u'.', 0, 0).toInt() < b.section(u'.', 0, 0).toInt();
    });
    for (const QString& n : names) {
        QFile f(d.filePath(n));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject env = QJsonDocument::fromJson(f.readAll()).object();
        bool mine = false;
        for (const auto& r : env["rcpttos"].toArray())
            if (r.toString().compare(address, Qt::CaseInsensitive) == 0)
                mine = true;
        if (!mine)
            continue;
        const QString eml = d.filePath(n.section(u'.', 0, 0) + QStringLiteral(".eml"));
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QV_EML2JSON), eml});
        p.waitForFinished(30000);
        SinkMail m;
        m.Envelope = env;
        m.Message = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
        QFile raw(eml);
        if (raw.open(QIODevice::ReadOnly))
            m.Raw = QString::fromUtf8(raw.readAll());
        out << m;
    }
    return out;
}
