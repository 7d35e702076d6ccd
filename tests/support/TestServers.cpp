#include "TestServers.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDateTime>

std::optional<TestServer> FindTestServer(const char* prefix)
{
    const QString p = QStringLiteral("QV_TEST_%1_").arg(QLatin1String(prefix));
    const QString host = qEnvironmentVariable(qPrintable(p + QStringLiteral("HOST")));
    const QString port = qEnvironmentVariable(qPrintable(p + QStringLiteral("PORT")));
    if (host.isEmpty() || port.isEmpty())
        return std::nullopt;
    TestServer s;
    s.Host = host;
    s.Port = port.toInt();
    s.User = qEnvironmentVariable(qPrintable(p + QStringLiteral("USER")));
    s.Password = qEnvironmentVariable(qPrintable(p + QStringLiteral("PASSWORD")));
    return s;
}

bool RunningUnderCI()
{
    const QString ci = qEnvironmentVariable("CI").toLower();
    return !ci.isEmpty() && ci != QLatin1String("0") && ci != QLatin1String("false");
}

QString UniqueTestName(const QString& stem)
{
    static QAtomicInteger<int> counter;
    return QStringLiteral("%1_%2_%3_%4")
        .arg(stem.toLower())
        .arg(QCoreApplication::applicationPid())
        .arg(QDateTime::currentMSecsSinceEpoch() % 100000000)
        .arg(counter.fetchAndAddRelaxed(1));
}
