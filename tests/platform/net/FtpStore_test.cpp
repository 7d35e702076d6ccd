// The FTP client against the loopback FTP server of scripts/test-servers: sign-in, stores into
// folders it makes, the failures of a wrong login and of a server that is not there.

#include "uFtpStore.h"

#include "Errors.h"
#include "TestHome.h"
#include "TestServers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <curl/curl.h>

namespace {

// The FTP tests look at the server's folders on the local disk through this path, so what a store
// left behind is checked without asking the client itself.
QString FtpRoot()
{
    return qEnvironmentVariable("QV_TEST_FTP_ROOT");
}

// A file that can't be opened reads as "<missing>" rather than as empty bytes, so a failed
// comparison tells an absent file from an empty one.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class FtpStoreTest : public TempHomeTest {
protected:
    // The file object closes when the helper returns, which flushes the bytes before the caller
    // hands the path to Store.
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
    // A suffix counts as a port only when it is a number: "h:notaport" stays whole as the host
    // with port 21. Colons inside brackets belong to the address, so "[::1]" keeps the default and
    // "[::1]:2100" splits after the bracket. Spaces around the text are dropped.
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
        // Starting from 0 shows that the default of 21 is written by SplitHostPort and not left
        // over from the caller.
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
    // Nothing has made the folder yet, so this first store has to create three levels, with
    // CreateFolders left at its default.
    ftp.Store(Local(QStringLiteral("a.rsp"), "first"), folder + QStringLiteral("/structs/site01/a.rsp"));
    // A name with characters that mean something in a URL stays one file name.
    ftp.Store(Local(QStringLiteral("b.rol"), QByteArray(70000, 'x')), folder + QStringLiteral("/structs/site01/b #?%.rol"));
    // The same remote name with other bytes: replacing gives "second", whereas appending would
    // give "firstsecond".
    ftp.Store(Local(QStringLiteral("a.rsp"), "second"), folder + QStringLiteral("/structs/site01/a.rsp"));
    ftp.Disconnect();
    EXPECT_FALSE(ftp.Connected());
    const QString remote = FtpRoot() + u'/' + folder + QStringLiteral("/structs/site01/");
    EXPECT_EQ(ReadAll(remote + QStringLiteral("a.rsp")), QByteArray("second"));
    // Comparing all 70000 bytes under the exact name catches both a transfer cut short and a name
    // cut at '#' or '?'.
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
    // One added character makes the password differ from the right one whatever that is, while the
    // user name stays valid.
    ftp.Password = server.Password + QStringLiteral("x");
    EXPECT_THROW(ftp.Connect(), EQvError);
    EXPECT_FALSE(ftp.Connected());
    ftp.Username = QStringLiteral("anonymous");
    ftp.Password = QStringLiteral("guest@");
    EXPECT_THROW(ftp.Connect(), EQvError);

    // A port nobody listens on (a privileged one no test server takes).
    ftp.Port = 1;
    // The right login is put back so that the closed port is the one thing left to fail.
    ftp.Username = server.User;
    ftp.Password = server.Password;
    try {
        ftp.Connect();
        ADD_FAILURE() << "connected to a closed port";
    } catch (const EQvError& e) {
        // The error text must not give away the password. This needs a test password that isn't
        // empty, since every string contains the empty one.
        EXPECT_FALSE(e.Message().contains(server.Password));
    }
    // The local file exists, so the throw comes from storing without a connection, not from a
    // missing source.
    EXPECT_THROW(ftp.Store(Local(QStringLiteral("c.usr"), "c"), QStringLiteral("c.usr")), EQvError);
}

TEST(FtpStoreMessages, LibcurlFailuresCarryTheWordsCallersMatch)
{
    // The curl code alone doesn't settle the wording. CURLE_UPLOAD_FAILED gets the data connection
    // prefix with response 425 but passes its detail through unchanged with 553, and
    // CURLE_RECV_ERROR is worded by whether the detail speaks of a reset.
    struct Case {
        CURLcode code;
        const char* detail;
        long response;
        const char* expected;
    } cases[] = {
        {CURLE_FTP_WEIRD_PASV_REPLY, "weird PASV reply", 0, "Can't open data connection: weird PASV reply"},
        {CURLE_FTP_ACCEPT_TIMEOUT, "", 0, "Can't open data connection: "},
        {CURLE_UPLOAD_FAILED, "Failed FTP upload: 425", 425, "Can't open data connection: Failed FTP upload: 425"},
        {CURLE_RECV_ERROR, "Recv failure: Connection reset by peer", 0,
         "Connection reset by peer: Recv failure: Connection reset by peer"},
        {CURLE_SEND_ERROR, "Send failure: Connection reset by peer", 0,
         "Connection reset by peer: Send failure: Connection reset by peer"},
        {CURLE_RECV_ERROR, "Failure when receiving data from the peer", 0,
         "Connection Closed Gracefully: Failure when receiving data from the peer"},
        {CURLE_GOT_NOTHING, "Server returned nothing", 0, "Connection Closed Gracefully: Server returned nothing"},
        // The server's reply as it came, else the system error libcurl names.
        {CURLE_UPLOAD_FAILED, "Failed FTP upload: 553", 553, "Failed FTP upload: 553"},
        {CURLE_LOGIN_DENIED, "Access denied: 530", 530, "Access denied: 530"},
        {CURLE_COULDNT_CONNECT, "", 0, ""},
    };
    for (const Case& c : cases) {
        const QString text = TFtpStore::FailureText(int(c.code), QLatin1String(c.detail), c.response);
        // A row with both texts empty, as for CURLE_COULDNT_CONNECT, expects libcurl's own
        // description of the code.
        const QString expected = *c.expected || *c.detail ? QLatin1String(c.expected)
                                                          : QString::fromUtf8(curl_easy_strerror(c.code));
        // This row has no detail, so only the prefix is fixed here and whatever follows it is left
        // open.
        if (c.code == CURLE_FTP_ACCEPT_TIMEOUT)
            EXPECT_TRUE(text.startsWith(QLatin1String(c.expected))) << text.toStdString();
        else
            EXPECT_EQ(text, expected) << int(c.code);
    }
}

TEST_F(FtpStoreTest, WithoutCreateFoldersAMissingFolderFailsAndLineBreaksAreRefused)
{
    QV_REQUIRE_SERVER(server, "FTP");
    const QString folder = UniqueTestName(QStringLiteral("nofolders"));
    TFtpStore ftp;
    ftp.Host = server.Host;
    ftp.Port = server.Port;
    ftp.Username = server.User;
    ftp.Password = server.Password;
    ftp.CreateFolders = false;
    ftp.Connect();
    const QString local = Local(QStringLiteral("d.trn"), "d");
    EXPECT_THROW(ftp.Store(local, folder + QStringLiteral("/site01/d.trn")), EQvError);
    // The failed store must not have made even the upper folder.
    EXPECT_FALSE(QFile::exists(FtpRoot() + u'/' + folder));
    // Made directly on the disk, because the client is told not to create folders.
    ASSERT_TRUE(QDir().mkpath(FtpRoot() + u'/' + folder));
    // A line break ends an FTP command, so the first name would otherwise send "DELE x" as a
    // command of its own. A lone LF or CR is refused too.
    for (const char* name : {"a\r\nDELE x", "a\nb", "a\rb"}) {
        try {
            ftp.Store(local, folder + u'/' + QLatin1String(name));
            ADD_FAILURE() << "stored " << name;
        } catch (const EQvError& e) {
            EXPECT_EQ(e.Message(), "Invalid remote file name: it holds a line break or NUL");
        }
    }
    // The same connection must still store a good name after three refusals.
    ftp.Store(local, folder + QStringLiteral("/d.trn"));
    EXPECT_EQ(ReadAll(FtpRoot() + u'/' + folder + QStringLiteral("/d.trn")), QByteArray("d"));
    // The exact listing also shows that no refused name was stored in a shortened form.
    EXPECT_EQ(QDir(FtpRoot() + u'/' + folder).entryList(QDir::Files), QStringList({"d.trn"}));
    ftp.Disconnect();
    QDir(FtpRoot() + u'/' + folder).removeRecursively();
}

TEST_F(FtpStoreTest, ARefusedCommandNameLeavesNothingBehindAndTheConnectionWorks)
{
    // A command list whose later name is refused (after a folder change, after the sign-in
    // folder's) is given up whole: nothing is sent, nothing is left allocated (the sanitizer
    // build checks the latter), and the connection goes on.
    QV_REQUIRE_SERVER(server, "FTP");
    const QString folder = UniqueTestName(QStringLiteral("cmds"));
    ASSERT_TRUE(QDir().mkpath(FtpRoot() + u'/' + folder));
    TFtpStore ftp;
    ftp.Host = server.Host;
    ftp.Port = server.Port;
    ftp.Username = server.User;
    ftp.Password = server.Password;
    ftp.Connect();
    // Repeating the refusals on one connection shows that an earlier one doesn't spoil the next.
    for (int i = 0; i < 3; ++i) {
        try {
            // Had the second line gone out, it would have asked the server to remove the test's
            // own folder.
            ftp.MakeDir(folder, QStringLiteral("a\r\nRMD ") + folder);
            ADD_FAILURE() << "made";
        } catch (const EQvError& e) {
            EXPECT_EQ(e.Message(), "Invalid remote file name: it holds a line break or NUL");
        }
        EXPECT_THROW(ftp.Delete(folder + QStringLiteral("/x\ny")), EQvError);
    }
    EXPECT_EQ(QDir(FtpRoot() + u'/' + folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    // A valid name on the same connection, with no new Connect, proves that it is still usable.
    ftp.MakeDir(folder, QStringLiteral("made"));
    EXPECT_TRUE(QFileInfo(FtpRoot() + u'/' + folder + QStringLiteral("/made")).isDir());
    ftp.Disconnect();
    QDir(FtpRoot() + u'/' + folder).removeRecursively();
}

TEST_F(FtpStoreTest, AHostThatIsNoHostNameIsRefusedBeforeAnyConnection)
{
    TFtpStore ftp;
    // Besides the empty host and the one with a space, these hold characters that would turn part
    // of the text into a login, a path or a query once placed in a URL.
    for (const char* host : {"", "user:pw@host", "host/path", "host?x", "a b"}) {
        ftp.Host = QLatin1String(host);
        EXPECT_THROW(ftp.Connect(), EQvError) << host;
    }
}

} // namespace
