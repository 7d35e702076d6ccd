// The patch runner on the test PostgreSQL, signed in through the window: the "<<" / ">>" blocks,
// the order of the files, the trace file line by line, failures traced and passed over, and a
// failing definition statement inside an open transaction undone to its savepoint.

#include "WindowTestSupport.h"

#include "uDBManager.h"
#include "uGeneralFunctions.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

// Each test copies its server into Server and takes its table names from TestTable, because
// TearDown works from these two members. A test that leaves Server unset drops nothing, and a name
// made without TestTable stays on the server.
class PatchRunner : public MainWindowTest {
protected:
    // ageSeconds is counted back from now, so a larger number is an older file: 600 runs before
    // 60, whatever the names are. The returned path is what the runner writes in its trace. The
    // file is opened a second time as ReadWrite because WriteOnly alone would empty it, and
    // setFileTime needs an open file.
    QString Write(const QString& name, const QString& text, int ageSeconds)
    {
        const QString path = HomePath(QStringLiteral("patches/") + name);
        QDir().mkpath(HomePath(QStringLiteral("patches")));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        f.close();
        // Dated once the content is on disk, so no later write moves the date again.
        EXPECT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime);
        f.close();
        return path;
    }

    // A table name of this test; the table is dropped at its end.
    QString TestTable(const QString& prefix)
    {
        const QString t = UniqueTestName(prefix);
        // The name is noted before any table exists. The drop says "if exists", so a test that
        // stops before its create statement is cleaned up the same way.
        Tables << t;
        return t;
    }

    void TearDown() override
    {
        // The drops go over a connection of their own, which ends with this block, before the base
        // class takes its part down.
        if (Server) {
            TPlainConnection admin(*Server, "PG");
            for (const QString& t : Tables)
                admin.TryExec(QStringLiteral("drop table if exists %1").arg(t));
        }
        MainWindowTest::TearDown();
    }

    // Error messages are the server's: each becomes "<message>" for the comparison.
    static QString Normalised(QString trace)
    {
        // The match stops before the carriage return, so the line end of the trace survives and
        // the comparison still sees the lines. "Error while Executing Query : " is not matched, as
        // its "Error" is not followed by " : ".
        static const QRegularExpression error(QStringLiteral("Error : [^\\r]*"));
        return trace.replace(error, QStringLiteral("Error : <message>"));
    }

    std::optional<TestServer> Server;
    QStringList Tables;
};

} // namespace

TEST_F(PatchRunner, RunsTheBlocksOfEachFileInDateOrderAndTracesEveryStatement)
{
    QV_REQUIRE_SERVER(server, "PG");
    Server = server;
    const QString t1 = TestTable(QStringLiteral("patch_a"));
    const QString t2 = TestTable(QStringLiteral("patch_b"));
    SignIn(server, QStringLiteral("Postgre"));
    ASSERT_TRUE(Texts().isEmpty()) << Texts().join(" | ").toStdString();
    // The newer file has the earlier name: dates decide.
    const QString newer = Write(QStringLiteral("a_newer.sql"),
                                QStringLiteral("<<\ninsert into %1 values (2)\n>>\n<<\ninsert into %2 values (1)\n>>\n"
                                               "<<\ninsert into %1 values (3)\nnever run\n")
                                    .arg(t1, t2),
                                60);
    // Text before the first "<<" is dropped, and markers count with blanks or tabs around them.
    // The statement keeps its own leading blanks: the trace shows three spaces after "Executing
    // :", one of the label and two of the line.
    const QString older = Write(QStringLiteral("z_older.sql"),
                                QStringLiteral("dropped before the first block\n<<\ncreate table %1 (id int)\n>>\n"
                                               "  <<  \n  insert into %1 values (1)\n \t>> \n")
                                    .arg(t1),
                                600);
    // This is the oldest of the three files, so if it were taken its drop would head the trace.
    // The expected text has no line for it.
    Write(QStringLiteral("notes.txt"), QStringLiteral("<<\ndrop table %1\n>>\n").arg(t1), 900);
    Window->RunPatchFolder(HomePath(QStringLiteral("patches")), QStringLiteral("T1"));
    const QString trace = ReadHomeFile(QStringLiteral("RunPatchesTrace_T1.txt"));
    const QString expected =
        QStringLiteral("Executing patches\r\n"
                       "Executing patch file %1\r\n"
                       " \r\n"
                       "Executing : create table %3 (id int)\r\n\r\n"
                       "Query executed successfully.\r\n"
                       " \r\n"
                       "Executing :   insert into %3 values (1)\r\n\r\n"
                       "Query executed successfully.\r\n"
                       "Execution completed for patch file %1\r\n"
                       "Executing patch file %2\r\n"
                       " \r\n"
                       "Executing : insert into %3 values (2)\r\n\r\n"
                       "Query executed successfully.\r\n"
                       " \r\n"
                       "Executing : insert into %4 values (1)\r\n\r\n"
                       "Error while Executing Query : \rError : <message>\r\n"
                       "Execution completed for patch file %2\r\n"
                       "Patch Execution Completed\r\n")
            .arg(older, newer, t1, t2);
    EXPECT_EQ(Normalised(trace), expected);
    TPlainConnection admin(server, "PG");
    // 1 comes from the older file and 2 from the newer one. A 3 would mean that the unclosed block
    // had run.
    EXPECT_EQ(admin.Rows(QStringLiteral("select id from %1 order by id").arg(t1)), QStringList({"1", "2"}));
    EXPECT_EQ(Label("lblStatus")->text(), "Patch Execution completed.");

    // A second run with the same tag leaves only its own trace; a missing folder runs nothing.
    Window->RunPatchFolder(HomePath(QStringLiteral("nothing-here")), QStringLiteral("T1"));
    EXPECT_EQ(ReadHomeFile(QStringLiteral("RunPatchesTrace_T1.txt")),
              "Executing patches\r\nPatch Execution Completed\r\n");
    // An empty path writes no trace at all.
    Window->RunPatchFolder(QString(), QStringLiteral("T2"));
    EXPECT_FALSE(QFileInfo::exists(HomePath(QStringLiteral("RunPatchesTrace_T2.txt"))));
}

TEST_F(PatchRunner, ARepeatedEndMarkerRunsTheCollectedLinesAgain)
{
    QV_REQUIRE_SERVER(server, "PG");
    Server = server;
    const QString t = TestTable(QStringLiteral("patch_c"));
    SignIn(server, QStringLiteral("Postgre"));
    {
        TPlainConnection admin(server, "PG");
        admin.Exec(QStringLiteral("create table %1 (id int)").arg(t));
    }
    // A ">>" runs what was collected and does not empty it, so the second marker sends the same
    // insert again. The table has no key, so both rows are accepted.
    Write(QStringLiteral("p.sql"), QStringLiteral("<<\ninsert into %1 values (1)\n>>\n>>\n").arg(t), 10);
    Window->RunPatchFolder(HomePath(QStringLiteral("patches")), QStringLiteral("T3"));
    TPlainConnection admin(server, "PG");
    EXPECT_EQ(admin.Rows(QStringLiteral("select id from %1").arg(t)), QStringList({"1", "1"}));
    EXPECT_EQ(ReadHomeFile(QStringLiteral("RunPatchesTrace_T3.txt")).count("Query executed successfully."), 2);
}

TEST_F(PatchRunner, AFailingDefinitionInsideATransactionKeepsTheTransactionUsable)
{
    QV_REQUIRE_SERVER(server, "PG");
    Server = server;
    const QString t = TestTable(QStringLiteral("patch_d"));
    SignIn(server, QStringLiteral("Postgre"));
    // The second create fails because the first one made the table, and the keyword is written
    // once in capitals and once in small letters. PostgreSQL refuses every further statement of a
    // transaction after an error until it is rolled back, at least to a savepoint. The insert of 7
    // can therefore succeed only if the failed create was undone by itself.
    Write(QStringLiteral("p.sql"),
          QStringLiteral("<<\nCREATE TABLE %1 (id int)\n>>\n<<\ncreate table %1 (id int)\n>>\n<<\n"
                         "insert into %1 values (7)\n>>\n")
              .arg(t),
          10);
    TDBManager& dbm = *Window->Session();
    const QString name = dbm.Connection->ConnectionName;
    dbm.StartTransaction(name);
    Window->RunPatchFolder(HomePath(QStringLiteral("patches")), QStringLiteral("T4"));
    dbm.Commit(name);
    const QString trace = ReadHomeFile(QStringLiteral("RunPatchesTrace_T4.txt"));
    EXPECT_EQ(trace.count("Query executed successfully."), 2);
    EXPECT_EQ(trace.count("Error while Executing Query : "), 1);
    // A second connection sees committed rows only, so the 7 shows that the table and the insert
    // both outlived the failure and were committed.
    TPlainConnection admin(server, "PG");
    EXPECT_EQ(admin.Rows(QStringLiteral("select id from %1").arg(t)), QStringList({"7"}));
}
