/*
 * Relays TCP connections from a loopback port to one server and, once a client has sent a chosen
 * byte sequence, closes them all. The constructor opens the listening socket and starts a thread
 * on Loop, which alone handles the relays. CutWhenSent passes the marker to that thread under
 * FMutex, while FStop and FCut are flags it reads on each pass. The read that completes the marker
 * is not forwarded, though earlier bytes of it may already have reached the server.
 */
#include "CutProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace {

// One client connection and its matching server connection. Both are closed together, so a
// negative Client marks the whole relay as finished.
struct TRelay {
    int Client = -1;
    int Server = -1;
    // The last bytes the client sent, so a marker split between two reads is found.
    QByteArray Tail;
};

bool SendAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        // send may take fewer bytes than offered, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed peer into an error instead of a SIGPIPE that would end the process.
        const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

void CloseRelay(TRelay& r)
{
    if (r.Client >= 0)
        ::close(r.Client);
    if (r.Server >= 0)
        ::close(r.Server);
    // Resetting to -1 keeps a second call from closing a descriptor number that has since been
    // reused.
    r.Client = r.Server = -1;
}

} // namespace

TCutProxy::TCutProxy(const QString& serverHost, int serverPort) : FServerHost(serverHost), FServerPort(serverPort)
{
    FListen = ::socket(AF_INET, SOCK_STREAM, 0);
    if (FListen < 0)
        throw std::runtime_error("relay: no socket");
    const int one = 1;
    ::setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname reads back below.
    a.sin_port = 0;
    if (::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(FListen, 16) != 0) {
        ::close(FListen);
        throw std::runtime_error("relay: cannot listen on the loopback address");
    }
    socklen_t len = sizeof a;
    ::getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len);
    FPort = ntohs(a.sin_port);
    // Started last, since Loop uses FListen and a throw above must leave no running thread behind.
    FThread = std::thread([this] { Loop(); });
}

TCutProxy::~TCutProxy()
{
    // Loop sees the flag after at most one 50 ms poll wait plus the work in hand. The join comes
    // before closing FListen because the thread still polls it.
    FStop.store(true);
    if (FThread.joinable())
        FThread.join();
    ::close(FListen);
}

QString TCutProxy::HostPort() const
{
    return QStringLiteral("127.0.0.1:%1").arg(FPort);
}

void TCutProxy::CutWhenSent(const QByteArray& marker)
{
    std::lock_guard<std::mutex> lock(FMutex);
    FMarker = marker;
}

void TCutProxy::Loop()
{
    std::vector<TRelay> relays;
    char buffer[65536];
    while (!FStop.load()) {
        if (FCut.load()) {
            for (TRelay& r : relays)
                CloseRelay(r);
            relays.clear();
        }
        std::vector<pollfd> fds;
        // Slot 0 is the listener; relay i has its client at 1 + 2 * i and its server at 2 + 2 * i.
        fds.push_back({FListen, POLLIN, 0});
        for (const TRelay& r : relays) {
            fds.push_back({r.Client, POLLIN, 0});
            fds.push_back({r.Server, POLLIN, 0});
        }
        // Counted before accepting, because a relay added in this pass has no slots in fds yet.
        const size_t polled = relays.size();
        if (::poll(fds.data(), nfds_t(fds.size()), 50) <= 0)
            continue;
        if (fds[0].revents & POLLIN) {
            const int client = ::accept(FListen, nullptr, nullptr);
            if (client >= 0) {
                // After a cut a new client is accepted and closed at once, so it sees a dropped
                // connection rather than waiting in the queue.
                if (FCut.load()) {
                    ::close(client);
                } else {
                    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
                    sockaddr_in a{};
                    a.sin_family = AF_INET;
                    a.sin_port = htons(quint16(FServerPort));
                    ::inet_pton(AF_INET, FServerHost.toLatin1().constData(), &a.sin_addr);
                    if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                        if (server >= 0)
                            ::close(server);
                        ::close(client);
                    } else {
                        relays.push_back({client, server, QByteArray()});
                    }
                }
            }
        }
        QByteArray marker;
        {
            std::lock_guard<std::mutex> lock(FMutex);
            // Copied so that the lock is not held during socket calls.
            marker = FMarker;
        }
        bool cutNow = false;
        for (size_t i = 0; i < polled && !cutNow; ++i) {
            TRelay& r = relays[i];
            const pollfd& c = fds[1 + 2 * i];
            const pollfd& s = fds[2 + 2 * i];
            if (r.Client < 0)
                continue;
            if (c.revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(r.Client, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    CloseRelay(r);
                    continue;
                }
                const QByteArray seen = r.Tail + QByteArray(buffer, qsizetype(n));
                // An empty marker is contained in any data, so without the first test the relay
                // would cut on the first bytes.
                if (!marker.isEmpty() && seen.contains(marker)) {
                    cutNow = true;
                    break;
                }
                if (!SendAll(r.Server, buffer, n)) {
                    CloseRelay(r);
                    continue;
                }
                // One byte less than the marker is the longest unfinished piece worth keeping. For
                // the marker "ABCD", a read ending in "AB" leaves those bytes in Tail, and a next
                // read of "CD" completes it.
                r.Tail = marker.isEmpty() ? QByteArray() : seen.right(marker.size() - 1);
            }
            if (r.Server >= 0 && (s.revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::recv(r.Server, buffer, sizeof buffer, 0);
                if (n <= 0 || !SendAll(r.Client, buffer, n))
                    CloseRelay(r);
            }
        }
        if (cutNow) {
            {
                std::lock_guard<std::mutex> lock(FMutex);
                FMarker.clear();
            }
            // The sockets are closed at the top of the next pass, including any accepted in this
            // one.
            FCut.store(true);
        }
        // Erasing waits until the loop is done, as removal earlier would shift relays against
        // their slots in fds.
        std::erase_if(relays, [](const TRelay& r) { return r.Client < 0; });
    }
    for (TRelay& r : relays)
        CloseRelay(r);
}
