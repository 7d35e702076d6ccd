#pragma once
// The servers of scripts/test-servers as the database benchmarks find them, and the stored form
// of a password that the benchmarks' sign-ins read from a .pwd file.

#include <QString>

namespace qvbench {

struct Server {
    QString Kind, Host, User, Password;
    int Port = 0;
    bool Found = false;
};

// prefix is "PG" or "MY"; kind is the database type key the benchmark signs in with
// (the prefix when not given).
inline Server FindServer(const char* prefix, const char* kind = nullptr)
{
    Server s;
    const QString p = QStringLiteral("QV_TEST_%1_").arg(QLatin1String(prefix));
    s.Kind = QLatin1String(kind ? kind : prefix);
    s.Host = qEnvironmentVariable(qPrintable(p + QStringLiteral("HOST")));
    s.Port = qEnvironmentVariable(qPrintable(p + QStringLiteral("PORT"))).toInt();
    s.User = qEnvironmentVariable(qPrintable(p + QStringLiteral("USER")));
    s.Password = qEnvironmentVariable(qPrintable(p + QStringLiteral("PASSWORD")));
    s.Found = !s.Host.isEmpty() && s.Port > 0;
    return s;
}

// The scrambled password text of a .pwd file, with a fixed key.
inline QString Scramble(const QString& password)
{
    const QString key = QStringLiteral("5820417396");
    QString padded = key;
    while (padded.size() < password.size())
        padded += u'0';
    QString out = QStringLiteral("%1").arg(password.size(), 4, 10, QLatin1Char('0'));
    for (qsizetype i = 0; i < password.size(); ++i)
        out += QStringLiteral("%1").arg(password[i].unicode() + padded[i].unicode(), 4, 10, QLatin1Char('0'));
    return out + key + QStringLiteral("%1").arg(key.size(), 4, 10, QLatin1Char('0'));
}

} // namespace qvbench
