// Redis access of the settings object: set, get, delete by pattern and count, each on a fresh
// connection to the server.

#include "uGeneralFunctions.h"

#include "Errors.h"
#include "Format.h"

#include <QSet>

#include <hiredis/hiredis.h>

#include <csignal>
#include <ctime>
#include <pthread.h>
#include <sys/time.h>

struct TGeneralFunctions::TRedisConnection {
    redisContext* Context = nullptr;
};

void TGeneralFunctions::TRedisConnectionDeleter::operator()(TRedisConnection* Connection) const
{
    if (!Connection)
        return;
    if (Connection->Context)
        redisFree(Connection->Context);
    delete Connection;
}

namespace {

const QString kDefaultRedisHost = QStringLiteral("127.0.0.1");
constexpr int kDefaultRedisPort = 6379;
// A server that does not answer must not hold the session forever.
constexpr int kRedisTimeoutSeconds = 10;
// Keys asked for per SCAN step: big enough to keep round trips few, small enough that one step
// never blocks the server for long.
const QByteArray kScanCount = QByteArrayLiteral("1000");

// hiredis writes with plain write(): a server that closes the connection under it would raise
// SIGPIPE and end the whole program. While a command runs, SIGPIPE is blocked for this thread and
// one that it caused is taken back before the mask is restored.
class TNoSigPipe {
public:
    TNoSigPipe()
    {
        sigemptyset(&FPipe);
        sigaddset(&FPipe, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        FWasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &FPipe, &FOld);
    }
    ~TNoSigPipe()
    {
        if (!FWasPending) {
            sigset_t pending;
            sigemptyset(&pending);
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1) {
                const timespec zero{0, 0};
                sigtimedwait(&FPipe, nullptr, &zero);
            }
        }
        pthread_sigmask(SIG_SETMASK, &FOld, nullptr);
    }
    TNoSigPipe(const TNoSigPipe&) = delete;
    TNoSigPipe& operator=(const TNoSigPipe&) = delete;

private:
    sigset_t FPipe;
    sigset_t FOld;
    bool FWasPending = false;
};

// One reply, freed on every path.
struct TReply {
    redisReply* R = nullptr;
    explicit TReply(void* r) : R(static_cast<redisReply*>(r)) {}
    ~TReply()
    {
        if (R)
            freeReplyObject(R);
    }
    TReply(const TReply&) = delete;
    TReply& operator=(const TReply&) = delete;
};

QString ContextError(const redisContext* c, const char* fallback)
{
    if (c && c->errstr[0])
        return QString::fromUtf8(c->errstr);
    return QString::fromLatin1(fallback);
}

// Sends one command with binary-safe arguments (keys and values never pass through a format
// string) and raises a client failure or a server error reply.
std::unique_ptr<TReply> Command(redisContext* c, const QList<QByteArray>& args)
{
    std::vector<const char*> argv;
    std::vector<size_t> lens;
    argv.reserve(size_t(args.size()));
    lens.reserve(size_t(args.size()));
    for (const QByteArray& a : args) {
        argv.push_back(a.constData());
        lens.push_back(size_t(a.size()));
    }
    std::unique_ptr<TReply> reply;
    {
        const TNoSigPipe guard;
        reply = std::make_unique<TReply>(redisCommandArgv(c, int(argv.size()), argv.data(), lens.data()));
    }
    if (!reply->R)
        throw EQvError(ContextError(c, "Redis connection lost"));
    if (reply->R->type == REDIS_REPLY_ERROR)
        throw EQvError(QString::fromUtf8(reply->R->str, qsizetype(reply->R->len)));
    return reply;
}

QByteArray ReplyBytes(const redisReply* r)
{
    return QByteArray(r->str, qsizetype(r->len));
}

// Walks the key space with SCAN (which, unlike KEYS, never blocks the server for the whole walk)
// and hands every page of matching keys to page.
template <typename F>
void ScanKeys(redisContext* c, const QByteArray& pattern, F page)
{
    QByteArray cursor = QByteArrayLiteral("0");
    do {
        auto reply = Command(c, {QByteArrayLiteral("SCAN"), cursor, QByteArrayLiteral("MATCH"), pattern,
                                 QByteArrayLiteral("COUNT"), kScanCount});
        const redisReply* r = reply->R;
        if (r->type != REDIS_REPLY_ARRAY || r->elements != 2 || r->element[0]->type != REDIS_REPLY_STRING
            || r->element[1]->type != REDIS_REPLY_ARRAY)
            throw EQvError(QStringLiteral("Unexpected reply of the Redis server to SCAN"));
        cursor = ReplyBytes(r->element[0]);
        QList<QByteArray> keys;
        const redisReply* list = r->element[1];
        for (size_t i = 0; i < list->elements; ++i)
            keys.append(ReplyBytes(list->element[i]));
        if (!keys.isEmpty())
            page(keys);
    } while (cursor != "0");
}

// True for the stored (scrambled) password form: exactly 49 decimal digits.
bool IsScrambledPassword(const QString& p)
{
    if (p.size() != 49)
        return false;
    for (QChar ch : p)
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace

void TGeneralFunctions::ConnectToRedis(const QString& HostName, const QString& pwd)
{
    redis_errmsg.clear();

    const QString hostText = HostName.isEmpty() ? QString::fromUtf8(WebRedisHost) : HostName;
    QString host;
    int port = kDefaultRedisPort;
    const qsizetype colon = hostText.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        host = hostText.left(colon);
        port = StrToInt(hostText.mid(colon + 1)); // EConvertError for a port that is no number
    } else if (!hostText.isEmpty()) {
        host = hostText;
    } else {
        host = RedisHost.isEmpty() ? kDefaultRedisHost : RedisHost;
        port = RedisPort >= 1 ? RedisPort : kDefaultRedisPort;
    }
    // Sent as it is, a port beyond 65535 would wrap around to some other port.
    if (port < 1 || port > 65535)
        throw EConvertError(QStringLiteral("'%1' is not a valid Redis port (1 to 65535)").arg(port));

    try {
        QString password = pwd.isEmpty() ? QString::fromUtf8(WebRedisPwd) : pwd;
        if (!password.isEmpty()) {
            if (IsScrambledPassword(password))
                password = GetPassword(password);
        } else {
            password = RedisPwd;
        }

        FRedis.reset();

        const timeval tv{kRedisTimeoutSeconds, 0};
        std::unique_ptr<TRedisConnection, TRedisConnectionDeleter> conn(new TRedisConnection);
        conn->Context = redisConnectWithTimeout(host.toUtf8().constData(), port, tv);
        if (!conn->Context)
            throw EQvError(QStringLiteral("Cannot allocate a Redis connection"));
        // A refused connection names the server: several settings may have chosen it.
        if (conn->Context->err)
            throw EQvError(QStringLiteral("Cannot connect to the Redis server at %1:%2: %3")
                               .arg(host)
                               .arg(port)
                               .arg(ContextError(conn->Context, "no reason given")));
        redisSetTimeout(conn->Context, tv);

        if (!password.isEmpty())
            Command(conn->Context, {QByteArrayLiteral("AUTH"), password.toUtf8()});
        FRedis = std::move(conn);
    } catch (const EQvError& e) {
        FRedis.reset();
        redis_errmsg = e.Message();
    }
}

void TGeneralFunctions::CheckRedisConnected(const QString& NotReadyText) const
{
    if (FRedis)
        return;
    throw EQvError(redis_errmsg.isEmpty() ? NotReadyText : redis_errmsg);
}

void TGeneralFunctions::SetValuesToRedis(const QString& KeyName, const QString& KeyValue,
                                         const QString& HostName, const QString& pwd, int timeout)
{
    ConnectToRedis(HostName, pwd);
    CheckRedisConnected(QStringLiteral("InMemory DB Redis not ready to connect..."));
    // Value and expiry in one command: a SET followed by EXPIRE leaves a key without expiry when
    // the connection breaks between the two.
    QList<QByteArray> args{QByteArrayLiteral("SET"), KeyName.toUtf8(), KeyValue.toUtf8()};
    if (timeout != 0)
        args << QByteArrayLiteral("EX") << QByteArray::number(timeout);
    Command(FRedis->Context, args);
}

QString TGeneralFunctions::GetValuesFromRedis(const QString& KeyName, const QString& Hostname,
                                              const QString& pwd)
{
    ConnectToRedis(Hostname, pwd);
    CheckRedisConnected(QStringLiteral("Inmemory DB Redis not ready to connect..."));
    auto reply = Command(FRedis->Context, {QByteArrayLiteral("GET"), KeyName.toUtf8()});
    if (reply->R->type != REDIS_REPLY_STRING)
        return QString();
    return QString::fromUtf8(ReplyBytes(reply->R));
}

void TGeneralFunctions::DeleteKeyFromRedis(const QString& KeyName, const QString& Hostname,
                                           const QString& pwd)
{
    ConnectToRedis(Hostname, pwd);
    CheckRedisConnected(QStringLiteral("Inmemory DB Redis not ready to connect..."));
    redisContext* c = FRedis->Context;
    // One DEL per page of keys found; deleting while scanning is safe, as SCAN still returns
    // every key that stays in place from the start of the walk to its end.
    ScanKeys(c, KeyName.toUtf8(), [c](const QList<QByteArray>& keys) {
        QList<QByteArray> args{QByteArrayLiteral("DEL")};
        args.append(keys);
        Command(c, args);
    });
}

int TGeneralFunctions::GetRedisKeyCount(const QString& KeyName, const QString& Hostname,
                                        const QString& pwd)
{
    ConnectToRedis(Hostname, pwd);
    CheckRedisConnected(QStringLiteral("Inmemory DB Redis not not ready to connect..."));
    // SCAN may return a key more than once while the server rehashes: count each once.
    QSet<QByteArray> seen;
    ScanKeys(FRedis->Context, KeyName.toUtf8() + '*', [&seen](const QList<QByteArray>& keys) {
        for (const QByteArray& k : keys)
            seen.insert(k);
    });
    return int(seen.size());
}
