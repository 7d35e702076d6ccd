// The HTTP client against a server that takes the connection and never answers: the kernel
// completes the connection of a listening socket nobody accepts on, so the request goes out
// and no byte ever comes back.

#include "CallDeadline.h"
#include "uHttpClient.h"

#include <gtest/gtest.h>

#include <chrono>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A loopback listener that accepts nothing.
struct TSilentServer {
    int fd = -1;
    int port = 0;
    TSilentServer()
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0
            || ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0)
            return;
        port = ntohs(a.sin_port);
    }
    ~TSilentServer()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// A stalled request ends some seconds after its bound (the speed is taken over the last few
// seconds, so a POST's body sent at the start holds it up to some 7 s on a bound of 1 s), later
// under load; one that runs on past this margin has no bound.
constexpr std::chrono::seconds kMargin{30};

QString Failure(const THttpRequest& r)
{
    try {
        THttpClient().Perform(r);
    } catch (const EHttpError& e) {
        return e.Message();
    }
    return QStringLiteral("answered");
}

// A request's own bound, and without one the client's default stall bound (lowered here): the
// request ends as stalled, never waits on.
TEST(HttpClient, ASilentServerEndsTheRequestAtItsStallBound)
{
    TSilentServer server;
    ASSERT_GT(server.port, 0);
    THttpRequest r;
    r.Url = QStringLiteral("http://127.0.0.1:%1/x").arg(server.port);
    r.ReadTimeoutMs = 1500;
    // The stall bound counts whole seconds: 1.5 s is 2.
    const QString own = EndsWithin(std::chrono::seconds(2), kMargin,
                                   "the request with its own 1.5 s bound to the silent server",
                                   [&] { return Failure(r); });
    EXPECT_TRUE(own.contains("Operation too slow. Less than 1 bytes/sec transferred the last 2 seconds"))
        << own.toStdString();

    const int kept = THttpClient::DefaultStallSeconds;
    THttpClient::DefaultStallSeconds = 1;
    r.ReadTimeoutMs = 0;
    r.Method = QStringLiteral("POST");
    r.Body = "payload";
    r.HasBody = true;
    const QString said = EndsWithin(std::chrono::seconds(1), kMargin,
                                    "the request with the default stall bound (1 s) to the silent server",
                                    [&] { return Failure(r); });
    THttpClient::DefaultStallSeconds = kept;
    EXPECT_TRUE(said.contains("Operation too slow. Less than 1 bytes/sec transferred the last 1 seconds"))
        << said.toStdString();
}

} // namespace
