// The FTP tasks against the loopback FTP server of scripts/test-servers: upload, download,
// delete and folder tasks, the direction in capitals, the details message, a wrong password and a
// missing local file; the password appears in no trace, log line or reply.

#include "ActionTestSupport.h"

#include "TestServers.h"

#include <QDir>

namespace {

// The tests drive the tasks through Run, as an action would, and check the outcome on disk, since
// the server's root folder is also reachable as a local path.
class FtpTaskTest : public ActionTest {
protected:
    // The two-argument arg() replaces both places in one pass, so a percent sign in the parameters
    // is not taken for a placeholder. The parameters go in as raw XML and have to be well formed.
    // Task names are passed as they stand, including the space at the end of "ftp upload/download
    // ".
    QString Task(const QString& task, const QString& params)
    {
        return Run(QStringLiteral("<a localnum=\"1\"><s op=\"5\" task=\"%1\"><n>%2</n></s></a>").arg(task, params));
    }
    // Address and port travel in one element as host:port. The password is escaped because it may
    // hold characters such as & or <, which would break the task's XML.
    static QString Login(const TestServer& s, const QString& password)
    {
        return QStringLiteral("<ftpaddress>%1:%2</ftpaddress><username>%3</username><password>%4</password>")
            .arg(s.Host, QString::number(s.Port), s.User, password.toHtmlEscaped());
    }
    // The folder the FTP server serves, seen from the local file system.
    static QString Root() { return qEnvironmentVariable("QV_TEST_FTP_ROOT"); }
};

TEST_F(FtpTaskTest, TransfersDeletesAndFolders)
{
    QV_REQUIRE_SERVER(server, "FTP");
    // Each run works in its own folder under the root, so files left by another run cannot make a
    // check pass or fail.
    const QString folder = UniqueTestName(QStringLiteral("act"));
    QDir(Root()).mkpath(folder);
    const QString local = WriteHomeFile(QStringLiteral("up.txt"), "payload");
    const QString login = Login(server, server.Password);

    // Covers two spellings at once: the direction is accepted in capitals, while delete written as
    // "true" does not count as "True", so the local file remains.
    EXPECT_EQ(Task("ftp upload/download ", login + QStringLiteral("<sfilepath>%1</sfilepath><tfilepath>%2/up.txt</tfilepath>"
                                                                  "<Load>UPLOAD</Load><delete>true</delete>")
                                                       .arg(local, folder)),
              QStringLiteral("File uploaded successfully"));
    QFile up(Root() + u'/' + folder + QStringLiteral("/up.txt"));
    ASSERT_TRUE(up.open(QIODevice::ReadOnly));
    EXPECT_EQ(up.readAll(), QByteArray("payload"));
    EXPECT_TRUE(QFile::exists(local)) << "only \"True\" deletes the source";

    const QString down = HomePath(QStringLiteral("down.txt"));
    // For a download the roles are swapped: sfilepath is the path on the server and tfilepath the
    // local one. With "True" it is the remote file that goes after the transfer.
    EXPECT_EQ(Task("ftp import/export", login + QStringLiteral("<sfilepath>%1/up.txt</sfilepath><tfilepath>%2</tfilepath>"
                                                               "<Load>Download</Load><delete>True</delete>")
                                                    .arg(folder, down)),
              QStringLiteral("File downloaded successfully"))
        << Engine->msgnode.toStdString();
    QFile d(down);
    ASSERT_TRUE(d.open(QIODevice::ReadOnly));
    EXPECT_EQ(d.readAll(), QByteArray("payload"));
    EXPECT_FALSE(QFile::exists(up.fileName())) << "the remote source was deleted";

    // Folder and delete tasks answer with an empty text when they succeed, unlike the transfers,
    // which send a message.
    EXPECT_EQ(Task("ftp folder create", login + QStringLiteral("<sfilepath>%1</sfilepath><foldername>made</foldername>").arg(folder)),
              QString());
    EXPECT_TRUE(QDir(Root() + u'/' + folder + QStringLiteral("/made")).exists());
    // The temporary QFile is closed at the end of the statement, leaving an empty file for the
    // task to delete.
    QFile(Root() + u'/' + folder + QStringLiteral("/gone.txt")).open(QIODevice::WriteOnly);
    EXPECT_EQ(Task("ftp file delete", login + QStringLiteral("<sfilepath>%1/</sfilepath><filename>gone.txt</filename>").arg(folder)),
              QString());
    EXPECT_FALSE(QFile::exists(Root() + u'/' + folder + QStringLiteral("/gone.txt")));
    // A second create of the same folder fails with the server's answer, as a message.
    const QString again =
        Task("ftp folder create", login + QStringLiteral("<sfilepath>%1</sfilepath><foldername>made</foldername>").arg(folder));
    EXPECT_FALSE(again.isEmpty());
    // The replies of successive tasks collect in msgnode, each followed by a comma.
    EXPECT_TRUE(Engine->msgnode.contains(QStringLiteral("File uploaded successfully,File downloaded successfully,")));
    QDir(Root() + u'/' + folder).removeRecursively();
}

TEST_F(FtpTaskTest, FailuresAreRepliesAndTheyShowNoPassword)
{
    QV_REQUIRE_SERVER(server, "FTP");
    // The wrong password must be a text that occurs nowhere else, or the search at the end of the
    // test would find it for another reason.
    const QString secret = QStringLiteral("Wr0ng-Secret-%1").arg(QString::number(server.Port));
    const QString local = WriteHomeFile(QStringLiteral("up.txt"), "x");
    const QString details = QStringLiteral("Provided FTP Details not correct... Please check and try again...");
    // An empty password counts as missing details and is answered with the fixed message.
    EXPECT_EQ(Task("ftp upload/download ", Login(server, QString()) + QStringLiteral("<sfilepath>%1</sfilepath>"
                                                                                     "<tfilepath>a.txt</tfilepath><Load>upload</Load>")
                                                                          .arg(local)),
              details);
    // Here the login is filled in but neither path nor file name is given, which leads to the same
    // message.
    EXPECT_EQ(Task("ftp file delete", Login(server, secret)), details);
    // A direction that is neither upload nor download gives an empty reply: no transfer and no
    // error.
    EXPECT_EQ(Task("ftp upload/download ", Login(server, secret) + QStringLiteral("<sfilepath>%1</sfilepath>"
                                                                                  "<tfilepath>a.txt</tfilepath><Load>sideways</Load>")
                                                                       .arg(local)),
              QString());
    // A drive-letter path is a parameter reference, which reads empty.
    EXPECT_EQ(Task("ftp upload/download ", Login(server, secret) + QStringLiteral("<sfilepath>C:\\up.txt</sfilepath>"
                                                                                  "<tfilepath>a.txt</tfilepath><Load>upload</Load>")),
              details);
    // The text of a refused login comes from outside the engine, so the test just asks for a reply
    // that is not the success message.
    const QString wrong = Task("ftp upload/download ", Login(server, secret) + QStringLiteral("<sfilepath>%1</sfilepath>"
                                                                                             "<tfilepath>a.txt</tfilepath><Load>upload</Load>")
                                                                                  .arg(local));
    EXPECT_FALSE(wrong.isEmpty());
    EXPECT_NE(wrong, QStringLiteral("File uploaded successfully"));
    // The password is right this time, so the reply is about the missing local file and not about
    // the login.
    EXPECT_EQ(Task("ftp upload/download ", Login(server, server.Password) + QStringLiteral("<sfilepath>%1</sfilepath>"
                                                                                           "<tfilepath>a.txt</tfilepath><Load>upload</Load>")
                                                                                .arg(HomePath(QStringLiteral("missing.txt")))),
              QStringLiteral("Source file not found"));
    // All the uploads above name a.txt as their target; none of them may have left it on the
    // server.
    EXPECT_FALSE(QFile::exists(Root() + QStringLiteral("/a.txt")));
    EXPECT_TRUE(LogText().contains(QStringLiteral("\\uDoCoreAction\\FileOut - ")));
    // Checked last, after both passwords have been through failing tasks, so that each place where
    // an error text ends up is covered.
    for (const QString& text : {LogText(), Traces.join(u'\n'), Engine->ClosedReplies()}) {
        EXPECT_FALSE(text.contains(secret));
        EXPECT_FALSE(text.contains(server.Password));
    }
}

} // namespace
