#include "uReplyDeadline.h"

#include "Errors.h"
#include "uDbDrivers.h"
#include "uInstallSettings.h"
#include "uPgNative.h"

#include <QSqlDriver>
#include <QVariant>

#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/socket.h>

namespace {

using TClock = std::chrono::steady_clock;

std::atomic<int> gBound{0};

int FactoryBound()
{
    return InstallSettingFactory(QStringLiteral("DbReplyTimeoutSeconds")).toInt();
}

// One thread watches every armed wait of the process and shuts down the socket of one whose
// deadline passed. The socket is shut down, never closed: its descriptor stays the connection's
// until the connection is closed, after the wait was disarmed (both under the mutex), so it is
// never another file's.
class TReplyWatch {
public:
    static TReplyWatch& Instance()
    {
        static TReplyWatch watch;
        return watch;
    }

    std::uint64_t Arm(int fd, int seconds)
    {
        std::lock_guard<std::mutex> lock(FMutex);
        if (!FThread.joinable())
            FThread = std::thread([this] { Loop(); });
        const std::uint64_t ticket = ++FNext;
        const TClock::time_point deadline = TClock::now() + std::chrono::seconds(seconds);
        FWaits.push_back({ticket, fd, deadline, false});
        // The thread sleeps until the earliest deadline it knows: it is woken only for an
        // earlier one, not once per statement.
        if (deadline < FSleepsUntil)
            FWake.notify_one();
        return ticket;
    }

    // Whether the wait of ticket met its deadline; it is no longer watched.
    bool Disarm(std::uint64_t ticket)
    {
        std::lock_guard<std::mutex> lock(FMutex);
        for (auto it = FWaits.begin(); it != FWaits.end(); ++it)
            if (it->Ticket == ticket) {
                const bool fired = it->Fired;
                FWaits.erase(it);
                return fired;
            }
        return false;
    }

private:
    struct TWait {
        std::uint64_t Ticket;
        int Fd;
        TClock::time_point Deadline;
        bool Fired;
    };

    TReplyWatch() = default;
    ~TReplyWatch()
    {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FStop = true;
        }
        FWake.notify_one();
        if (FThread.joinable())
            FThread.join();
    }

    void Loop()
    {
        std::unique_lock<std::mutex> lock(FMutex);
        while (!FStop) {
            const TClock::time_point now = TClock::now();
            TClock::time_point next = TClock::time_point::max();
            for (TWait& w : FWaits) {
                if (w.Fired)
                    continue;
                if (w.Deadline <= now) {
                    w.Fired = true;
                    ::shutdown(w.Fd, SHUT_RDWR);
                } else if (w.Deadline < next) {
                    next = w.Deadline;
                }
            }
            FSleepsUntil = next;
            if (next == TClock::time_point::max())
                FWake.wait(lock);
            else
                FWake.wait_until(lock, next);
            FSleepsUntil = TClock::time_point::min();
        }
    }

    std::mutex FMutex;
    std::condition_variable FWake;
    std::vector<TWait> FWaits;
    std::uint64_t FNext = 0;
    // While the thread waits: until when (min while it runs, so that an armed wait notifies).
    TClock::time_point FSleepsUntil = TClock::time_point::min();
    bool FStop = false;
    std::thread FThread;
};

int PgSocketOf(const QSqlDriver* driver)
{
    if (!driver || driver->dbmsType() != QSqlDriver::PostgreSQL)
        return -1;
    const PGconn* conn = PgNativeConnection(driver);
    return conn ? PQsocket(conn) : -1;
}

} // namespace

int DbReplyBoundSeconds()
{
    const int b = gBound.load();
    return b > 0 ? b : FactoryBound();
}

int ReadDbReplyBound()
{
    QString text;
    try {
        text = GetInstallSetting(QStringLiteral("DbReplyTimeoutSeconds")).trimmed();
    } catch (const std::exception&) {
        // A settings file that cannot be read or written keeps the factory bound: a connection
        // is not refused for it.
        gBound.store(FactoryBound());
        return FactoryBound();
    }
    // A value the program cannot take is refused before any connection, naming the setting:
    // taken as the factory bound, it would leave the operator's choice unheeded without a word.
    bool ok = false;
    const int b = text.toInt(&ok);
    if (!ok || b < 1)
        throw EQvError(QStringLiteral("The setting DbReplyTimeoutSeconds of ") + InstallSettingsPath()
                       + QStringLiteral(" [install] is not a whole number of seconds above 0: \"") + text
                       + QStringLiteral("\""));
    gBound.store(b);
    return b;
}

QString NoAnswerText(int seconds)
{
    return QStringLiteral("The database server gave no answer to the statement within %1 seconds "
                          "(DbReplyTimeoutSeconds of qvinstall.ini): the connection is closed")
        .arg(seconds);
}

TReplyDeadline::TReplyDeadline(int fd)
{
    if (fd < 0)
        return;
    FSeconds = DbReplyBoundSeconds();
    FTicket = TReplyWatch::Instance().Arm(fd, FSeconds);
}

TReplyDeadline::TReplyDeadline(const QSqlDriver* driver) : TReplyDeadline(PgSocketOf(driver)) {}

TReplyDeadline::~TReplyDeadline()
{
    Fired();
}

bool TReplyDeadline::Fired()
{
    if (FTicket != 0) {
        FFired = TReplyWatch::Instance().Disarm(FTicket);
        FTicket = 0;
    }
    return FFired;
}

void RaiseWhenNoAnswer(TReplyDeadline& wait, QSqlDriver* driver)
{
    if (!wait.Fired())
        return;
    if (driver)
        driver->close();
    throw ESqlError(NoAnswerText(wait.Seconds()), QStringLiteral("08006"));
}
