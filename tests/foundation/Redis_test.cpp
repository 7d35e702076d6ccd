// Redis access of the settings object against the test Redis server (which requires a password).

#include "Errors.h"
#include "MachineLock.h"
#include "RawRedis.h"
#include "TestLocale.h"
#include "TestServers.h"
#include "uGeneralFunctions.h"

#include <gtest/gtest.h>

#include <QList>
#include <QSet>


#include <cerrno>
#include <functional>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

namespace {


// The stored (scrambled) form of a password: four-digit length, per character its code plus the
// code of the key character at the same place, then the key text, whose last four digits count
// the digits before them.
QString Scramble(const QString& pwd, const QString& keyDigits)
{
    // "q7z" with a key starting 123 gives 0003, then 113+49, 55+50 and 122+51 as 0162, 0105 and
    // 0173, then the key and its length. A 29-digit key ends in 0029 and makes 4+12+29+4 = 49
    // digits. The key must be at least as long as the password, since each character takes the key
    // digit at its own index.
    QString out = QStringLiteral("%1").arg(pwd.size(), 4, 10, QLatin1Char('0'));
    for (qsizetype i = 0; i < pwd.size(); ++i)
        out += QStringLiteral("%1").arg(pwd[i].unicode() + keyDigits[i].unicode(), 4, 10, QLatin1Char('0'));
    return out + keyDigits + QStringLiteral("%1").arg(keyDigits.size(), 4, 10, QLatin1Char('0'));
}

// True when something accepts connections on 127.0.0.1:port.
bool PortOpen(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A connection to the loopback address is accepted or refused at once, so no timeout is
    // needed. Any failure, including that of creating the socket, counts as closed.
    const bool open = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return open;
}

// A loopback port that nothing listens on: bound, then released.
int ClosedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed structure leaves the port at 0, which asks the system to choose a free one;
    // getsockname then tells which it was.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    // The port comes back in network byte order. The socket never listened, so connecting to this
    // number is refused.
    return ntohs(a.sin_port);
}

// Gives the text of a raised EQvError, or "<no error>" after a normal return, which the password
// test uses as its sign of success. Other exception types are not caught.
QString Message(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EQvError& e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

// Works with two connections: gf is the object under test, and Raw talks to the server directly to
// prepare data and to check what was really stored.
class RedisTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QV_REQUIRE_SERVER(server, "REDIS");
        Server = server;
        Raw = std::make_unique<RawRedis>(Server);
        // The unique prefix keeps the keys of a test apart from other data on the server and lets
        // TearDown find them with one pattern.
        Prefix = UniqueTestName(QStringLiteral("qvredis")) + QLatin1Char(':');
        Host = QStringLiteral("%1:%2").arg(Server.Host).arg(Server.Port);
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp ended early, and then there is no raw connection to clean
        // up with.
        if (!Raw)
            return;
        for (const QByteArray& k : Raw->Keys(Prefix.toUtf8() + '*'))
            Raw->Command({"DEL", k});
        // In ACL SETUSER a leading "<" takes a password away and ">" adds one. Passwords left
        // behind would stay valid for the default user and could let a later test log in that
        // should be refused.
        for (const QByteArray& p : AddedPasswords)
            Raw->Command({"ACL", "SETUSER", "default", '<' + p});
    }
    // Lets the server's default user also accept p, beside its own password.
    void AddPassword(const QString& p)
    {
        Raw->Command({"ACL", "SETUSER", "default", '>' + p.toUtf8()});
        AddedPasswords.append(p.toUtf8());
    }
    // The same key in two forms: K gives bytes for the raw connection, Key the string for the
    // object under test.
    QByteArray K(const char* name) const { return Prefix.toUtf8() + name; }
    QString Key(const char* name) const { return QString::fromUtf8(K(name)); }

    TestServer Server;
    std::unique_ptr<RawRedis> Raw;
    QString Prefix, Host;
    QList<QByteArray> AddedPasswords;
    TGeneralFunctions gf;
};

TEST_F(RedisTest, ValuesTravelUnchanged)
{
    // Each value would suffer from a certain shortcut: the percent signs from building the command
    // with a format string, blanks, quotes and line breaks from sending it as one line of text,
    // and the accented letters from a wrong encoding.
    const QString values[] = {QStringLiteral("plain"),       QString(),
                              QStringLiteral("two words"),   QStringLiteral("%s %b %d"),
                              QStringLiteral("Grüße €"),     QStringLiteral("line1\r\nline2"),
                              QStringLiteral("\"quoted\" 'x'")};
    int n = 0;
    for (const QString& v : values) {
        SCOPED_TRACE(v.toStdString());
        const QString key = Prefix + QStringLiteral("v%1 with space").arg(n++);
        gf.SetValuesToRedis(key, v, Host, Server.Password, 0);
        EXPECT_EQ(gf.GetValuesFromRedis(key, Host, Server.Password), v);
        // Reading the bytes directly matters because a wrong encoding used both for writing and
        // for reading would cancel out in the check above.
        EXPECT_EQ(Raw->String({"GET", key.toUtf8()}), v.toUtf8());
    }
}

TEST_F(RedisTest, MissingKeyReadsEmpty)
{
    // A missing key is no error, and its result compares equal to that of a stored empty value.
    EXPECT_EQ(gf.GetValuesFromRedis(Key("missing"), Host, Server.Password), QString());
}

TEST_F(RedisTest, TimeoutSetsTheExpiry)
{
    struct Case {
        int timeout;
        // The remaining time counts down while the test runs, so a range is checked. With timeout
        // 0 an expiry kept from the old value would show up to 500 instead of -1, and the lower
        // bound of 3500 rules that out for the last case.
        long long minTtl, maxTtl; // TTL -1: no expiry
    } cases[] = {{0, -1, -1}, {60, 1, 60}, {3600, 3500, 3600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeout);
        // A key that had an expiry before must not keep it when set without one.
        Raw->Command({"SET", K("ttl"), "old", "EX", "500"});
        gf.SetValuesToRedis(Key("ttl"), QStringLiteral("v"), Host, Server.Password, c.timeout);
        const long long ttl = Raw->Integer({"TTL", K("ttl")});
        EXPECT_GE(ttl, c.minTtl);
        EXPECT_LE(ttl, c.maxTtl);
        EXPECT_EQ(Raw->String({"GET", K("ttl")}), "v");
    }
}

TEST_F(RedisTest, NegativeTimeoutIsRefusedByTheServer)
{
    // The number reaches the server unchanged, and it is the server's own error text that ends up
    // in the message.
    const QString m = Message([&] { gf.SetValuesToRedis(Key("neg"), QStringLiteral("v"), Host, Server.Password, -5); });
    EXPECT_TRUE(m.contains(QLatin1String("invalid expire time"))) << m.toStdString();
    EXPECT_EQ(Raw->Integer({"EXISTS", K("neg")}), 0);
}

TEST_F(RedisTest, DeleteTakesEveryKeyOfThePattern)
{
    struct Case {
        const char* pattern;
        // The names expected to remain, without the test prefix. "a?" takes exactly one more
        // character, so a1 and a2 go, a10 stays for its length and xa3 for its first letter.
        QSet<QByteArray> left;
    } cases[] = {
        {"a*", {"b1", "xa3"}},
        {"a?", {"a10", "b1", "xa3"}},
        {"*a*", {"b1"}},
        {"nomatch*", {"a1", "a2", "a10", "b1", "xa3"}},
        {"a1", {"a2", "a10", "b1", "xa3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        // All five keys are written anew for each pattern, so a case does not depend on what the
        // one before deleted.
        for (const char* k : {"a1", "a2", "a10", "b1", "xa3"})
            Raw->Command({"SET", K(k), "x"});
        // The prefix in front of the pattern confines even "*a*" to the keys of this test.
        gf.DeleteKeyFromRedis(Prefix + QString::fromLatin1(c.pattern), Host, Server.Password);
        // A set, because the server lists keys in no defined order.
        QSet<QByteArray> left;
        for (const QByteArray& k : Raw->Keys(Prefix.toUtf8() + '*'))
            left.insert(k.mid(Prefix.toUtf8().size()));
        EXPECT_EQ(left, c.left);
        for (const QByteArray& k : Raw->Keys(Prefix.toUtf8() + '*'))
            Raw->Command({"DEL", k});
    }
}

TEST_F(RedisTest, CountCountsKeysStartingWithThePrefix)
{
    for (const char* k : {"ab", "abc", "ab:1", "xab", "a", "b"})
        Raw->Command({"SET", K(k), "x"});
    // "ab" counts ab, abc and ab:1 but not xab, which contains the text further in; "a" adds the
    // key a and makes 4; an empty text leaves the bare test prefix, which all 6 keys share.
    struct Case {
        const char* prefix;
        int count;
    } cases[] = {{"ab", 3}, {"a", 4}, {"xab", 1}, {"zz", 0}, {"", 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        EXPECT_EQ(gf.GetRedisKeyCount(Prefix + QString::fromLatin1(c.prefix), Host, Server.Password), c.count);
    }
}

// More keys than one SCAN step returns: the walk must go on to the end of the key space.
TEST_F(RedisTest, CountAndDeleteWalkTheWholeKeySpace)
{
    constexpr int kKeys = 5000;
    // One MSET with names and values in turn creates all the keys in a single round trip.
    QList<QByteArray> mset{"MSET"};
    for (int i = 0; i < kKeys; ++i)
        mset << K("many:") + QByteArray::number(i) << "v";
    // Does not match "many:*", so the deletion has to leave it alone.
    mset << K("keep") << "v";
    Raw->Command(mset);

    EXPECT_EQ(gf.GetRedisKeyCount(Prefix + QStringLiteral("many:"), Host, Server.Password), kKeys);
    gf.DeleteKeyFromRedis(Prefix + QStringLiteral("many:*"), Host, Server.Password);
    EXPECT_EQ(Raw->Keys(K("many:*")).size(), 0);
    EXPECT_EQ(Raw->Integer({"EXISTS", K("keep")}), 1);
}

// The cases that take 6379 expect nothing there. The job runner's test starts a Redis server at
// 127.0.0.1:6379 under a machine-wide lock, which this test holds too while it looks at the port.
TEST_F(RedisTest, HostComesFromTheArgumentOrTheSettings)
{
    const QString server = QStringLiteral("%1:%2").arg(Server.Host).arg(Server.Port);
    // Held until the end of the test, so the state of port 6379 found below stays true for the
    // later connection attempts as far as the job runner's test is concerned.
    const TMachineLock lock("redis-6379");
    ASSERT_TRUE(lock.Held());
    const bool default6379Open = PortOpen(6379);
    struct Case {
        const char* name;
        QString hostArg;
        QByteArray webHost;
        QString redisHost;
        int redisPort;
        bool reaches; // the test server, else port 6379 (closed here)
    } cases[] = {
        {"host:port argument", server, "127.0.0.9:1", QStringLiteral("127.0.0.9"), 1, true},
        {"web host when the argument is empty", QString(), server.toUtf8(), QStringLiteral("127.0.0.9"), 1, true},
        {"configured host and port", QString(), "", Server.Host, Server.Port, true},
        {"default host 127.0.0.1 with the configured port", QString(), "", QString(), Server.Port, true},
        {"a name alone takes 6379, not the configured port", Server.Host, "", Server.Host, Server.Port, false},
        {"web host name alone takes 6379", QString(), Server.Host.toUtf8(), Server.Host, Server.Port, false},
        {"configured port below 1 means 6379", QString(), "", Server.Host, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases that do not reach the test server are recognized by a refused connection,
        // which cannot be expected when something answers on 6379. The case is reported as failed
        // and the others still run.
        if (!c.reaches && default6379Open) {
            ADD_FAILURE() << "something of the machine listens on 127.0.0.1:6379, so a run that takes 6379 cannot "
                             "be told from one that takes the test server";
            continue;
        }
        TGeneralFunctions g;
        g.WebRedisHost = c.webHost;
        g.RedisHost = c.redisHost;
        g.RedisPort = c.redisPort;
        if (c.reaches) {
            g.SetValuesToRedis(Key("host"), QString::fromLatin1(c.name), c.hostArg, Server.Password, 0);
            // Finding the case name through the raw connection proves that the value went to the
            // test server and not to some other one.
            EXPECT_EQ(Raw->String({"GET", K("host")}), QByteArray(c.name));
        } else {
            // Where a name stands without a port, the configured port is that of the test server;
            // using it by mistake would connect and raise no such error.
            const QString m = Message([&] { g.GetValuesFromRedis(Key("host"), c.hostArg, Server.Password); });
            EXPECT_TRUE(m.startsWith("Cannot connect to the Redis server at ")
                        && m.endsWith(":6379: " + SystemErrorText(ECONNREFUSED)))
                << m.toStdString();
        }
    }
}

TEST_F(RedisTest, PasswordComesFromTheArgumentOrTheSettings)
{
    const QString extra = QStringLiteral("q7z");
    const QString scrambled = Scramble(extra, QStringLiteral("12345678901234567890123456789"));
    ASSERT_EQ(scrambled.size(), 49);
    // 48 digits are no stored form: such a password is sent as it is.
    const QString digits48 = QStringLiteral("123456789012345678901234567890123456789012345678");
    // The server learns the plain "q7z", not its scrambled form, so the 49 digits are accepted
    // only if they were decoded before being sent. The 48 digits are registered as they stand and
    // work only if they were not.
    AddPassword(extra);
    AddPassword(digits48);

    // Sources with lower rank hold wrong1 or wrong2, so taking the wrong one ends in a refusal.
    // The case with the wrong argument turns this round: good passwords in the settings must not
    // be tried after it fails.
    struct Case {
        const char* name;
        QString pwdArg;
        QByteArray webPwd;
        QString redisPwd;
        bool accepted;
    } cases[] = {
        {"argument", Server.Password, "wrong1", QStringLiteral("wrong2"), true},
        {"web password when the argument is empty", QString(), Server.Password.toUtf8(), QStringLiteral("wrong2"), true},
        {"configured password last", QString(), "", Server.Password, true},
        {"wrong argument", QStringLiteral("wrong"), Server.Password.toUtf8(), Server.Password, false},
        {"49 digits are decoded", scrambled, "", QString(), true},
        {"49-digit web password is decoded", QString(), scrambled.toUtf8(), QString(), true},
        {"48 digits are sent as they are", digits48, "", QString(), true},
        // The configured password is used as it is, even in the stored form.
        {"configured password is not decoded", QString(), "", scrambled, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGeneralFunctions g;
        g.WebRedisPwd = c.webPwd;
        g.RedisPwd = c.redisPwd;
        const QString m = Message([&] { g.SetValuesToRedis(Key("pwd"), QStringLiteral("x"), Host, c.pwdArg, 0); });
        if (c.accepted)
            EXPECT_EQ(m, QStringLiteral("<no error>"));
        else
            EXPECT_TRUE(m.startsWith(QLatin1String("WRONGPASS"))) << m.toStdString();
    }
}

TEST_F(RedisTest, WithoutPasswordTheServerRefusesTheCommand)
{
    // Neither the argument nor the new object supplies a password, so no login is sent. The
    // connection itself succeeds, and the refusal comes as the answer to the command.
    const QString m = Message([&] { gf.GetValuesFromRedis(Key("k"), Host, QString()); });
    EXPECT_TRUE(m.startsWith(QLatin1String("NOAUTH"))) << m.toStdString();
}

TEST_F(RedisTest, UnreachableServerRaisesTheConnectionFailure)
{
    const QString host = QStringLiteral("127.0.0.1:%1").arg(ClosedPort());
    // All four operations must report the same failure, so each runs on an object of its own that
    // has no earlier connection.
    const std::function<void(TGeneralFunctions&)> ops[] = {
        [&](TGeneralFunctions& g) { g.SetValuesToRedis(Key("k"), QStringLiteral("v"), host, Server.Password, 0); },
        [&](TGeneralFunctions& g) { g.GetValuesFromRedis(Key("k"), host, Server.Password); },
        [&](TGeneralFunctions& g) { g.DeleteKeyFromRedis(Key("k"), host, Server.Password); },
        [&](TGeneralFunctions& g) { g.GetRedisKeyCount(Key("k"), host, Server.Password); },
    };
    int n = 0;
    for (const auto& op : ops) {
        SCOPED_TRACE(n++);
        TGeneralFunctions g;
        EXPECT_EQ(Message([&] { op(g); }), "Cannot connect to the Redis server at " + host + ": " + SystemErrorText(ECONNREFUSED));
    }
}

TEST_F(RedisTest, PortThatIsNoNumberOrOutOfRangeIsAConversionError)
{
    // A colon with nothing after it is an error and does not fall back to 6379. A 0 in the
    // argument is refused too, although a configured port of 0 stands for 6379 in the host test.
    // The last row has no host, so its port comes from RedisPort.
    struct Case {
        QString host;
        int redisPort;
        QString message;
    } cases[] = {
        {QStringLiteral("127.0.0.1:abc"), 0, QStringLiteral("'abc' is not a valid integer value")},
        {QStringLiteral("127.0.0.1:"), 0, QStringLiteral("'' is not a valid integer value")},
        {QStringLiteral("127.0.0.1:70000"), 0, QStringLiteral("'70000' is not a valid Redis port (1 to 65535)")},
        {QStringLiteral("127.0.0.1:0"), 0, QStringLiteral("'0' is not a valid Redis port (1 to 65535)")},
        {QString(), 65536, QStringLiteral("'65536' is not a valid Redis port (1 to 65535)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host.toStdString());
        TGeneralFunctions g;
        g.RedisPort = c.redisPort;
        // Caught here and not through Message, because the type EConvertError is part of what is
        // checked.
        try {
            g.GetValuesFromRedis(Key("k"), c.host, Server.Password);
            ADD_FAILURE() << "no error";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

// A failed connection attempt must not leave the earlier connection in use.
TEST_F(RedisTest, FailedConnectDropsTheEarlierConnection)
{
    // Opens a working connection first. If a failed attempt kept it, the calls below would quietly
    // read "v" from the old server instead of raising.
    gf.SetValuesToRedis(Key("k"), QStringLiteral("v"), Host, Server.Password, 0);
    const QString m = Message([&] { gf.GetValuesFromRedis(Key("k"), Host, QStringLiteral("wrong")); });
    EXPECT_TRUE(m.startsWith(QLatin1String("WRONGPASS"))) << m.toStdString();
    const QString host = QStringLiteral("127.0.0.1:%1").arg(ClosedPort());
    EXPECT_EQ(Message([&] { gf.GetValuesFromRedis(Key("k"), host, Server.Password); }),
              "Cannot connect to the Redis server at " + host + ": " + SystemErrorText(ECONNREFUSED));
    // And the next good call works again.
    EXPECT_EQ(gf.GetValuesFromRedis(Key("k"), Host, Server.Password), QStringLiteral("v"));
}

TEST_F(RedisTest, ServerErrorOfACommandIsRaisedAndTheNextCallWorks)
{
    // Makes the key a list, so that the GET of a plain value fails on the server while connection
    // and login are in order.
    Raw->Command({"RPUSH", K("list"), "a"});
    const QString m = Message([&] { gf.GetValuesFromRedis(Key("list"), Host, Server.Password); });
    EXPECT_TRUE(m.startsWith(QLatin1String("WRONGTYPE"))) << m.toStdString();
    // The error reply must be fully consumed; if it were left unread, the next command would
    // receive it as its own answer.
    gf.SetValuesToRedis(Key("k"), QStringLiteral("v"), Host, Server.Password, 0);
    EXPECT_EQ(gf.GetValuesFromRedis(Key("k"), Host, Server.Password), QStringLiteral("v"));
}

} // namespace
