#pragma once
// The SMTP sink of scripts/test-servers: its listeners and login from the environment, and the
// mails it kept, each read back through tests/support/eml2json.py (Python's email package) with
// its envelope. Tests find their own mails by a recipient address made unique per test.

#include "TestServers.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#include <optional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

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

#ifdef QV_SMTP_SERVER
// A sink of the test's own: scripts/smtp-server.py on listeners of its own, with its own mail
// folder and a fault file the test writes, for what a server does to every mail (a greeting it
// refuses or never gives, a connection it drops). It uses the shared sink's certificate and is
// ended with the object, or by the kernel with the test process when that ends without it.
class TOwnSmtpSink {
public:
    TOwnSmtpSink(const SmtpSink& shared, const QString& dir) : FFaults(dir + QStringLiteral("/faults.json"))
    {
        Sink = shared;
        Sink.MailDir = dir + QStringLiteral("/mail");
        QDir().mkpath(Sink.MailDir);
        Sink.Port = FreePort();
        Sink.StartTlsPort = FreePort();
        Sink.SmtpsPort = FreePort();
        const QString certs = QFileInfo(shared.Ca).absolutePath();
        QFile pw(dir + QStringLiteral("/password"));
        QFile conf(dir + QStringLiteral("/smtp.conf"));
        if (!pw.open(QIODevice::WriteOnly) || !conf.open(QIODevice::WriteOnly))
            return;
        pw.write(shared.Password.toUtf8() + "\n");
        pw.close();
        const QStringList lines{QString::number(Sink.Port), QString::number(Sink.StartTlsPort),
                                QString::number(Sink.SmtpsPort), shared.User, pw.fileName(),
                                certs + QStringLiteral("/server.pem"), certs + QStringLiteral("/server.key"),
                                Sink.MailDir, QString(), FFaults};
        conf.write((lines.join(u'\n') + u'\n').toUtf8());
        conf.close();
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        FProcess.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QV_SMTP_SERVER), conf.fileName()});
        FProcess.waitForStarted(10000);
        for (int i = 0; i < 200 && !Listening(Sink.Port); ++i)
            QThread::msleep(50);
    }
    ~TOwnSmtpSink()
    {
        FProcess.kill();
        FProcess.waitForFinished(10000);
    }
    TOwnSmtpSink(const TOwnSmtpSink&) = delete;
    TOwnSmtpSink& operator=(const TOwnSmtpSink&) = delete;

    bool Running() const { return Listening(Sink.Port); }
    // The faults of every connection from the next one on (the fault file's JSON); {} for none.
    void SetFaults(const QJsonObject& faults) const
    {
        QFile f(FFaults + QStringLiteral(".new"));
        if (f.open(QIODevice::WriteOnly)) {
            f.write(QJsonDocument(faults).toJson());
            f.close();
            QFile::remove(FFaults);
            f.rename(FFaults);
        }
    }
    // A loopback port nothing listens at (as the kernel hands one out and it is let go).
    static int FreePort()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        int port = 0;
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0
            && ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
            port = ntohs(a.sin_port);
        if (fd >= 0)
            ::close(fd);
        return port;
    }
    static bool Listening(int port)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(port));
        const bool up = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        if (fd >= 0)
            ::close(fd);
        return up;
    }

    SmtpSink Sink;

private:
    QString FFaults;
    QProcess FProcess;
};
#endif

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
