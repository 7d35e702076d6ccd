#pragma once
// A relay on 127.0.0.1 in front of a test server that loses every connection at the moment a test
// chooses: when a client sends a given text (a statement that names a certain table). From then
// on it takes new connections and closes them at once, as a server that went away would; Resume
// relays again. Traffic goes only between the loopback addresses of the relay and the server.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>

class TCutProxy {
public:
    TCutProxy(const QString& serverHost, int serverPort);
    ~TCutProxy();
    TCutProxy(const TCutProxy&) = delete;
    TCutProxy& operator=(const TCutProxy&) = delete;

    // "127.0.0.1:port", as a dbcon element or the sign-in's host field holds it.
    QString HostPort() const;
    // The connections are cut when a client sends marker (the data holding it is not passed on).
    void CutWhenSent(const QByteArray& marker);
    bool IsCut() const { return FCut.load(); }
    void Resume() { FCut.store(false); }

private:
    void Loop();

    QString FServerHost;
    int FServerPort = 0;
    int FListen = -1;
    int FPort = 0;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FCut{false};
    std::mutex FMutex;
    QByteArray FMarker;
    std::thread FThread;
};
