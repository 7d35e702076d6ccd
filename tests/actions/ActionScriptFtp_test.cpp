// The script function ftpuploaddownload against the loopback FTP server of scripts/test-servers:
// upload and download with the exact "True" deletions, a wrong password (its error as the result
// and the message), missing details, a missing local file; the password shows nowhere.

#include "ActionTestSupport.h"

#include "TestServers.h"

#include <QDir>

namespace {

class ScriptFtpTest : public ActionTest {
protected:
    // The folder the FTP server serves, as seen on the local disk. It lets the test prepare and
    // inspect server files without going through FTP.
    static QString Root() { return qEnvironmentVariable("QV_TEST_FTP_ROOT"); }
};

TEST_F(ScriptFtpTest, UploadDownloadAndFailures)
{
    QV_REQUIRE_SERVER(server, "FTP");
    // The port travels inside the host text as "host:port", since the function has no separate
    // argument for it.
    const QString host = server.Host + u':' + QString::number(server.Port);
    const QString folder = UniqueTestName(QStringLiteral("sft"));
    // The folder is made directly on the disk, before the upload names it in its target path.
    QDir(Root()).mkpath(folder);
    const QString local = WriteHomeFile(QStringLiteral("up.txt"), "payload");

    // The argument order is source, target, job, deletion. The job word is matched without regard
    // to case, as "Upload" and "DOWNLOAD" show, but the deletion flag is not: "true" leaves the
    // source in place.
    EXPECT_EQ(Engine->DoFTPUploadDownload(host, server.User, server.Password, local,
                                          folder + QStringLiteral("/up.txt"), QStringLiteral("Upload"), QStringLiteral("true")),
              QStringLiteral("File uploaded successfully"));
    EXPECT_TRUE(QFile::exists(local)) << "only \"True\" deletes";
    QFile up(Root() + u'/' + folder + QStringLiteral("/up.txt"));
    ASSERT_TRUE(up.open(QIODevice::ReadOnly));
    EXPECT_EQ(up.readAll(), QByteArray("payload"));
    // Closed before the download, which deletes this file on the server. Some systems refuse to
    // delete a file that is still open.
    up.close();
    const QString down = HomePath(QStringLiteral("down.txt"));
    // For a download the source is the server path and the target the local one, so "True" now
    // removes the server's copy.
    EXPECT_EQ(Engine->DoFTPUploadDownload(host, server.User, server.Password, folder + QStringLiteral("/up.txt"), down,
                                          QStringLiteral("DOWNLOAD"), QStringLiteral("True")),
              QStringLiteral("File downloaded successfully"));
    EXPECT_FALSE(up.exists()) << "the server file went";
    QFile d(down);
    ASSERT_TRUE(d.open(QIODevice::ReadOnly));
    EXPECT_EQ(d.readAll(), QByteArray("payload"));
    EXPECT_EQ(Engine->DoFTPUploadDownload(host, server.User, server.Password, down, folder + QStringLiteral("/b.txt"),
                                          QStringLiteral("upload"), QStringLiteral("True")),
              QStringLiteral("File uploaded successfully"));
    EXPECT_FALSE(QFile::exists(down)) << "the local file went";
    // Each successful transfer adds its result to the message, followed by a comma, in the order
    // of the calls.
    EXPECT_TRUE(Engine->msgnode.endsWith(
        QStringLiteral("File uploaded successfully,File downloaded successfully,File uploaded successfully,")));

    // Missing details: the fixed text, no message; another job does nothing.
    Engine->ResetReplies();
    const QString details = QStringLiteral("Provided FTP Details not correct... Please check and try again...");
    // An empty password counts as a missing detail, just as the empty job word does in the next
    // call.
    EXPECT_EQ(Engine->DoFTPUploadDownload(host, server.User, QString(), local, QStringLiteral("a.txt"),
                                          QStringLiteral("upload"), QString()),
              details);
    EXPECT_EQ(Engine->DoFTPUploadDownload(host, server.User, server.Password, local, QStringLiteral("a.txt"), QString(),
                                          QString()),
              details);
    // A path holding ":" is a parameter reference; a drive letter reads empty.
    EXPECT_EQ(Engine->DoFTPUploadDownload(host, server.User, server.Password, QStringLiteral("C:\\up.txt"),
                                          QStringLiteral("a.txt"), QStringLiteral("upload"), QString()),
              details);
    // An unknown job word differs from an empty one: the result is empty instead of the details
    // text.
    EXPECT_EQ(Engine->DoFTPUploadDownload(host, server.User, server.Password, local, QStringLiteral("a.txt"),
                                          QStringLiteral("move"), QString()),
              QString());
    // The message is still at its opening text, so none of the four calls since the reset added to
    // it.
    EXPECT_EQ(Engine->msgnode, QStringLiteral("{\"message\":[{\"msg\":\""));

    // A missing local file and a wrong password: the error is the result and the message.
    EXPECT_EQ(Engine->DoFTPUploadDownload(host, server.User, server.Password, HomePath(QStringLiteral("none.txt")),
                                          QStringLiteral("a.txt"), QStringLiteral("upload"), QString()),
              QStringLiteral("Source file not found"));
    // A distinctive password makes the searches below meaningful, since it will not turn up in a
    // text by chance.
    const QString secret = QStringLiteral("Wr0ng-%1-Secret").arg(QString::number(server.Port));
    const QString wrong = Engine->DoFTPUploadDownload(host, server.User, secret, local, QStringLiteral("a.txt"),
                                                      QStringLiteral("upload"), QString());
    // The wording of a refused login comes from outside this test, so only a result that is
    // neither empty nor the success text is required.
    EXPECT_FALSE(wrong.isEmpty());
    EXPECT_NE(wrong, QStringLiteral("File uploaded successfully"));
    EXPECT_TRUE(Engine->msgnode.contains(QStringLiteral("Source file not found,")));
    // None of the failed calls may leave a file on the server, not even an empty one.
    EXPECT_FALSE(QFile::exists(Root() + QStringLiteral("/a.txt")));
    // The log, the traces, the replies and the returned error are searched for both passwords. The
    // correct one was used in the transfers above, so successful calls are covered too.
    for (const QString& text : {LogText(), Traces.join(u'\n'), Engine->ClosedReplies(), wrong}) {
        EXPECT_FALSE(text.contains(secret));
        EXPECT_FALSE(text.contains(server.Password));
    }
    // The unique folder is removed from the disk with whatever the uploads left in it, here b.txt.
    QDir(Root() + u'/' + folder).removeRecursively();
}

} // namespace
