// The FTP client against the loopback FTP server of scripts/test-servers: sign-in, stores into
// folders it makes, the failures of a wrong login and of a server that is not there.

#include "uFtpStore.h"

#include "Errors.h"
#include "TestHome.h"
#include "TestServers.h"

#include <QDir>
#include <QFile>

namespace {

QString FtpRoot()
{
    return qEnvironmentVariable("QV_TEST_FTP_ROOT");
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class FtpStoreTest : public TempHomeTest {
protected:
    QString Local(const QString& name, const QByteArray& bytes)
    {
        const QString path = HomePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
};

TEST(FtpStoreSplit, HostAndPortFromTheSetting)
{
    struct Case {
        const char* text;
        const char* host;
        int port;
    } cases[] = {{"ftp.example.org", "ftp.example.org", 21},
                 {" 10.0.0.5:2121 ", "10.0.0.5", 2121},
                 {"h:notaport", "h:notaport", 21},
                 {"[::1]", "[::1]", 21},
                 {"[::1]:2100", "[::1]", 2100}};
    for (const Case& c : cases) {
        QString host;
        int port = 0;
        TFtpStore::SplitHostPort(QLatin1String(c.text), host, port);
        EXPECT_EQ(host, QLatin1String(c.host)) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
}

TEST_F(FtpStoreTest, StoresFilesIntoFoldersItMakesAndReplacesThem)
{
    QV_REQUIRE_SERVER(server, "FTP");
    const QString folder = UniqueTestName(QStringLiteral("store"));
    TFtpStore ftp;
    ftp.Host = server.Host;
    ftp.Port = server.Port;
    ftp.Username = server.User;
    ftp.Password = server.Password;
    ftp.Connect();
    EXPECT_TRUE(ftp.Connected());
    ftp.Store(Local(QStringLiteral("a.rsp"), "first"), folder + QStringLiteral("/structs/site01/a.rsp"));
    // A name with characters that mean something in a URL stays one file name.
    ftp.Store(Local(QStringLiteral("b.rol"), QByteArray(70000, 'x')), folder + QStringLiteral("/structs/site01/b #?%.rol"));
    ftp.Store(Local(QStringLiteral("a.rsp"), "second"), folder + QStringLiteral("/structs/site01/a.rsp"));
    ftp.Disconnect();
    EXPECT_FALSE(ftp.Connected());
    const QString remote = FtpRoot() + u'/' + folder + QStringLiteral("/structs/site01/");
    EXPECT_EQ(ReadAll(remote + QStringLiteral("a.rsp")), QByteArray("second"));
    EXPECT_EQ(ReadAll(remote + QStringLiteral("b #?%.rol")), QByteArray(70000, 'x'));
    QDir(FtpRoot() + u'/' + folder).removeRecursively();
}

TEST_F(FtpStoreTest, AWrongLoginAndAMissingServerFail)
{
    QV_REQUIRE_SERVER(server, "FTP");
    TFtpStore ftp;
    ftp.Host = server.Host;
    ftp.Port = server.Port;
    ftp.Username = server.User;
    ftp.Password = server.Password + QStringLiteral("x");
    EXPECT_THROW(ftp.Connect(), EQvError);
    EXPECT_FALSE(ftp.Connected());
    ftp.Username = QStringLiteral("anonymous");
    ftp.Password = QStringLiteral("guest@");
    EXPECT_THROW(ftp.Connect(), EQvError);

    // A port nobody listens on (a privileged one no test server takes).
    ftp.Port = 1;
    ftp.Username = server.User;
    ftp.Password = server.Password;
    try {
        ftp.Connect();
        ADD_FAILURE() << "connected to a closed port";
    } catch (const EQvError& e) {
        EXPECT_FALSE(e.Message().contains(server.Password));
    }
    EXPECT_THROW(ftp.Store(Local(QStringLiteral("c.usr"), "c"), QStringLiteral("c.usr")), EQvError);
}

TEST_F(FtpStoreTest, AHostThatIsNoHostNameIsRefusedBeforeAnyConnection)
{
    TFtpStore ftp;
    for (const char* host : {"", "user:pw@host", "host/path", "host?x", "a b"}) {
        ftp.Host = QLatin1String(host);
        EXPECT_THROW(ftp.Connect(), EQvError) << host;
    }
}

} // namespace
