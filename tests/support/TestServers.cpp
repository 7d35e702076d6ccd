/*
 * Finds the test servers through environment variables and hands out names and ports that tests
 * can use without colliding. The lookup only reads the settings and does not connect, so a server
 * found here may still refuse a connection.
 */
#include "TestServers.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDateTime>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

std::optional<TestServer> FindTestServer(const char* prefix)
{
    // "PG" gives QV_TEST_PG_HOST, QV_TEST_PG_PORT and so on. Host and port are required, while
    // user and password may stay empty.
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
    // The process id separates test binaries running at once, and the counter separates names made
    // within one millisecond. The time part wraps after 100,000,000 ms, about 28 hours. "Smoke"
    // may give smoke_4711_12345678_0.
    return QStringLiteral("%1_%2_%3_%4")
        .arg(stem.toLower())
        .arg(QCoreApplication::applicationPid())
        .arg(QDateTime::currentMSecsSinceEpoch() % 100000000)
        .arg(counter.fetchAndAddRelaxed(1));
}

int ClosedLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    // The port stays zero, which asks the system for a free one; getsockname then tells which it
    // gave. A failure at either step returns 0.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}
