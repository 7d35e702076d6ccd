// The jobs of a scheduling host on both servers: named jobs and their next run in the test
// Redis, the script queue, the bulk mail and report jobs without the mail and printing
// subsystems, files stored into the database, and the program run without windows.

#include "EntryServerTest.h"
#include "SmtpSink.h"

#include "Errors.h"
#include "RawRedis.h"
#include "UMarvexEVAL.h"
#include "uDoCoreAction.h"
#include "uDbKind.h"
#include "uDoDebug.h"
#include "uInstallSettings.h"
#include "uQvExecAPI.h"
#include "uXDS.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Finds a local port that refuses connections. The zeroed address asks the system for a free port,
// getsockname tells which one it gave, and closing the socket leaves nobody listening there. The
// port is not reserved, so another process could take it later; callers use it shortly after.
int ClosedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // getsockname reads this length as the room it has and writes back the length it used, so it
    // must be set before the call.
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Fixture of the job tests, run once per database server. DbAdmin prepares tables and rows, then a
// test either calls Engine inside the test process, where hooks and Traces can be watched, or
// starts the real program with RunProgram and judges it by exit code, standard error and the rows
// it left. Pg selects the SQL that differs between the servers.
class JobsServer : public EntryServerTest {
protected:
    void SetUp() override
    {
        EntryServerTest::SetUp();
        // A skip inside the base set-up leaves just that function. Without this check the
        // statements below would go on with a database connection that was not made.
        if (IsSkipped())
            return;
        const QString txt = Pg ? QStringLiteral("text") : QStringLiteral("longtext");
        // The explicit null lets start and end times stay empty, which the queue test uses to tell
        // rows that ran from rows that were refused or left alone.
        const QString ts = Stamp() + QStringLiteral(" null");
        DbAdmin->Exec("create table qvpdef_jobs (jobid varchar(20), jname varchar(30), isactive varchar(1), "
                      "exp_editor_jobscript " + txt + ", jobschedule varchar(20), weekday varchar(10), jday varchar(5), "
                      "jhrs varchar(5), jminutes varchar(5), ampm varchar(2), noofhrs varchar(5), noofmins varchar(5), "
                      "jobstartfrom varchar(20))");
        DbAdmin->Exec("create table qvscriptdef (scriptname varchar(30), script " + txt + ", breakonerror varchar(1))");
        DbAdmin->Exec("create table qvscriptjobs (jobid varchar(30), scriptname varchar(30), paramsnamevalue "
                      "varchar(200), status varchar(300), starttime " + ts + ", endtime " + ts + ")");
        DbAdmin->Exec("create table qvp_mailjobs (mailto varchar(1000), mailcc varchar(1000), subject varchar(1000), "
                      "body " + txt + ", attachments varchar(1000), iviewname varchar(10), transid varchar(10), "
                      "recordid " + Num() + "(16), status " + Num() + "(2), errormessage varchar(500), senton " + ts
                      + ", jobid " + Num() + "(15), jobdate " + ts + ", mailbcc varchar(1000))");
        DbAdmin->Exec("create table qvusers (username varchar(50), password varchar(100), email varchar(100))");
        // The column holds the MD5 digest in lower-case hex, not the password itself. It has to
        // match the line RunProgram writes to standard input by default, or every program run
        // would stop at the login.
        DbAdmin->Exec("insert into qvusers values ('tester', '" + QString::fromLatin1(QCryptographicHash::hash("s3cret", QCryptographicHash::Md5).toHex()) + "', '')");
        // The path ends with a slash because other code here appends names such as
        // "Structures/app" to it directly.
        gf->StartPath = Home() + u'/';
        // The drop files a test has just written are taken at once.
        SetInstallSetting(QStringLiteral("FileSettleSeconds"), QStringLiteral("0"));
        gf->connectionname = Session->Connection->ConnectionName;
        // The trace sink is set before the engine is built, so what the engine reports from its
        // start on lands in Traces. The function refers to this fixture object.
        gf->DoDebug->Msg = [this](const QString& s) { Traces.append(s); };
        Engine = std::make_unique<TDoCoreAction>(Provider.get());
    }
    void TearDown() override
    {
        // The engine was built on a plain pointer to the provider, so it has to go before the base
        // class takes down what that pointer refers to.
        Engine.reset();
        EntryServerTest::TearDown();
    }
    int Count(const QString& text) const { return int(Traces.count(text)); }
    // Null columns come back as "<null>", so a test can tell a column that was never written from
    // one that holds an empty text.
    QList<QStringList> Rows(const QString& sql) { return SelectRows(*Session, sql, {}, "<null>"); }
    // The report job table of the HTML report job.
    void ReportJobsTable()
    {
        // The HTML report job reads and marks the rows of this table. The test that stores a view
        // page makes a table of the same name with further columns of its own, so the two set-ups
        // cannot be used together.
        DbAdmin->Exec("create table qvp_reportjobs (jobid " + Num() + "(10), iviewname varchar(8), transid varchar(5), "
                      "recordid " + Num() + "(16), status " + Num() + "(1), errormessage varchar(1000), senton "
                      + Stamp() + " null, filepath varchar(100), tablename varchar(30), printform varchar(30), "
                      "printfilename varchar(30), schjobid varchar(50))");
    }
    // Runs a job inside the test process and turns an exception into its text. An empty answer
    // means that nothing was thrown, which does not prove that a script ran: an inactive or
    // unknown job gives an empty answer too.
    QString Run(const QString& name)
    {
        try {
            Engine->ExecuteScript(name);
            return QString();
        } catch (const std::exception& e) {
            return ErrorMessage(e);
        }
    }
    // A saved record of sinv for the rows to load, its definition in the definition store; its id.
    QString SavedInvoice()
    {
        // Of the definition tables just the one for tstructs is made. The blank at the end of the
        // prefix keeps out tables whose names merely begin with the same letters.
        for (const QString& sql : DefinitionTableStatements(Pg))
            if (sql.startsWith("create table tstructs "))
                DbAdmin->Exec(sql);
        // The application name and its folder must be in place before the definition is stored,
        // because the definition belongs to that application.
        gf->AppName = "app";
        QDir().mkpath(gf->StartPath + "Structures/app");
        Provider->SetStructure("tstructs", "sinv", "Invoice",
                               LoadXMLData(Definition(EntryElements(), QStringLiteral("<a1>sinv</a1>"))), false);
        auto f = MakeForm();
        Submit(*f);
        SaveThroughCaller(*f);
        EXPECT_EQ(f->ErrorStr, "");
        // The doubled value(0) gives an empty id instead of failing when no row was saved. The
        // expectation above does not end the calling test, so callers check HasFailure before they
        // use the id.
        return Rows("select tid from t").value(0).value(0);
    }
    void Job(const QString& name, const QString& active, const QString& script, const QString& schedule = QString())
    {
        // The texts are pasted into the statement as they are, so a script given here must not
        // hold a single quote. Every row gets the job id J1 and the time 9 hours 4 minutes; the
        // Redis test relies on that time for its key.
        DbAdmin->Exec("insert into qvpdef_jobs (jobid, jname, isactive, exp_editor_jobscript, jobschedule, jhrs, "
                      "jminutes) values ('J1', '" + name + "', '" + active + "', '" + script + "', '" + schedule
                      + "', '9', '4')");
    }

    // The program itself, run without windows in the test's home (where qvapps.xml lies): its
    // exit code and standard error.
    std::pair<int, QString> RunProgram(const QStringList& args, const QByteArray& input = "s3cret\n",
                                       const QString& folder = QString())
    {
        // The working folder decides which application list the program finds. A test that passes
        // an empty folder therefore gets the error that the application is not in the list.
        QProcess p;
        p.setWorkingDirectory(folder.isEmpty() ? Home() : folder);
        p.start(QStringLiteral(QV_MANAGER_EXE), args);
        p.write(input);
        // Closing the channel gives the program the end of its input. A run that reads standard
        // input without finding a line would otherwise wait until the time below has passed.
        p.closeWriteChannel();
        // The wait ends after two minutes at the latest. The output is read afterwards, and just
        // standard error is returned, trimmed of blanks and line ends at both sides.
        p.waitForFinished(120000);
        return std::make_pair(p.exitCode(), QString::fromLocal8Bit(p.readAllStandardError()).trimmed());
    }
    // The jobs' user tester as an administrator of the runner.
    void Administrator()
    {
        // The program lets a user run jobs when one of the user's groups is default. Tests that
        // call the program as tester need this table; tests that build their own group table must
        // not call this as well, since the create would fail the second time.
        DbAdmin->Exec("create table qvuserlevelgroups (username varchar(30), usergroup varchar(30))");
        DbAdmin->Exec("insert into qvuserlevelgroups values ('tester', 'default')");
    }
    QString Hex(const QString& column) const
    {
        // MariaDB's hex writes upper-case letters and PostgreSQL's encode lower-case ones.
        // Lowering the first gives one expected text for both servers, and binary content can be
        // compared without any conversion of characters.
        return Pg ? "encode(" + column + ", 'hex')" : "lower(hex(" + column + "))";
    }

    std::unique_ptr<TDoCoreAction> Engine;
    QStringList Traces;
};

// Takes the queue through its different rows: two runs of the same script with different
// parameters, a script that ends with an error value, parameters written carelessly, a job id that
// is no file name, and a row already completed, which must stay untouched. One failing row does
// not keep the rows behind it from running.
TEST_P(JobsServer, QueueRowsRunTheirScriptsAndRecordTheirStatus)
{
    DbAdmin->Exec("insert into qvscriptdef values ('A', 'total := amt + 1\nwho := name', 'f')");
    DbAdmin->Exec("insert into qvscriptdef values ('B', 'msg := {@error*Quantity is missing}', 't')");
    const char* rows[][3] = {{"j1", "A", "amt(n)=10~name(c)=abc"}, {"j2", "A", "amt(n)=20"},
                             {"j3", "B", ""},                      {"j4", "A", "amt(n)=1~ name( = x "},
                             {"../x", "A", ""}};
    for (const auto& r : rows)
        DbAdmin->Exec(QString("insert into qvscriptjobs (jobid, scriptname, paramsnamevalue) values ('%1','%2','%3')")
                          .arg(r[0], r[1], r[2]));
    DbAdmin->Exec("insert into qvscriptjobs (jobid, scriptname, status) values ('done', 'A', 'Completed')");
    // This switch makes ExecuteScript work through the rows of qvscriptjobs instead of looking up
    // a named job, which is why the name passed below has no effect.
    Engine->ScriptDataFromTable = true;
    EXPECT_EQ(Run("ignored"), QString());
    // The times differ from run to run, so the query reduces them to yes or no. The refused job id
    // has an end but no start: it was turned down before its script began.
    const auto status = Rows("select jobid, status, case when starttime is null then 'no' else 'yes' end, "
                             "case when endtime is null then 'no' else 'yes' end from qvscriptjobs order by jobid");
    const QList<QStringList> expected{
        {"../x", "Error: The job id is not a plain file name: ../x", "no", "yes"},
        {"done", "Completed", "no", "no"},
        {"j1", "Completed", "yes", "yes"},
        {"j2", "Completed", "yes", "yes"},
        {"j3", "Error: Quantity is missing", "yes", "yes"},
        {"j4", "Completed", "yes", "yes"}};
    EXPECT_EQ(status, expected);
    // A, A, B, A: the definitions are read three times.
    EXPECT_EQ(Traces.filter(QRegularExpression("^Expression : ")).size(), 3);
    // The last row's parameters; a blank type letter is a character value.
    EXPECT_EQ(Engine->CoreParser->GetVarValue("total"), QStringLiteral("2"));
    // Row j4 gives amt as 1, so total is 1 + 1 = 2. Its second pair has blanks around the name, an
    // opening bracket without a type letter and blanks around the value, and still gives name the
    // value x.
    EXPECT_EQ(Engine->CoreParser->GetVarValue("name"), QStringLiteral("x"));
    EXPECT_TRUE(QDir(Home() + "/QvScriptTrace").exists());
    // The trace file is named after the job id, here that of the last row that ran. An id such as
    // ../x would lead out of the trace folder, and its row is refused.
    EXPECT_EQ(gf->DoDebug->filename, Home() + "/QvScriptTrace/j4.txt");
    EXPECT_FALSE(Engine->CoreParser->ForQvScript);
}

TEST_P(JobsServer, AScriptJobsErrorIsCutToTheStatusColumn)
{
    // The two servers change a column's width with different statements; both leave status with
    // room for 20 characters.
    DbAdmin->Exec("alter table qvscriptjobs " + QString(Pg ? "alter column status type varchar(20)"
                                                           : "modify status varchar(20)"));
    DbAdmin->Exec("insert into qvscriptdef values ('B', 'msg := {@error*Quantity is missing}', 't')");
    DbAdmin->Exec("insert into qvscriptjobs (jobid, scriptname) values ('j1', 'B')");
    DbAdmin->Exec("insert into qvscriptjobs (jobid, scriptname) values ('j2', 'B')");
    Engine->ScriptDataFromTable = true;
    EXPECT_EQ(Run("ignored"), QString());
    // "Error: Quantity is missing" has 26 characters and is cut after 20, which leaves "Error:
    // Quantity is m". The second row shows that the run goes on and that the cut is made again.
    EXPECT_EQ(Rows("select jobid, status from qvscriptjobs order by jobid"),
              (QList<QStringList>{{"j1", "Error: Quantity is m"}, {"j2", "Error: Quantity is m"}}));
}

// The script multiplies amt, so amt has to be registered before the script is evaluated: with 10
// from the row, total becomes 20. The second pair checks that the separator ~ splits the
// parameters and that name stays a text.
TEST_P(JobsServer, ParametersAreRegisteredBeforeTheScript)
{
    DbAdmin->Exec("insert into qvscriptdef values ('A', 'total := amt * 2', 'f')");
    DbAdmin->Exec("insert into qvscriptjobs (jobid, scriptname, paramsnamevalue) values ('p1', 'A', "
                  "'amt(n)=10~name(c)=abc')");
    Engine->ScriptDataFromTable = true;
    EXPECT_EQ(Run(""), QString());
    EXPECT_EQ(Engine->CoreParser->GetVarValue("total"), QStringLiteral("20"));
    EXPECT_EQ(Engine->CoreParser->GetVarValue("name"), QStringLiteral("abc"));
}

TEST_P(JobsServer, NamedJobsRunActiveRowsOnly)
{
    Job("Plain", "T", "ran := {yes}");
    Job("Idle", "f", "idle := {yes}");
    Job("Failing", "t", "msg := {@error*Stop here}\nafter := {yes}");
    // With this set, the error value of the failing job ends its script, and the line that would
    // set the variable after is not reached.
    Engine->breakonerror = true;
    EXPECT_EQ(Run("plain"), QString());
    EXPECT_EQ(Engine->CoreParser->GetVarValue("ran"), QStringLiteral("yes"));
    EXPECT_TRUE(Traces.contains("Expression : ran := {yes}\r\n"));
    // An inactive job is passed over in silence, and so is a name that does not exist. The command
    // line program differs on this point: it names the missing job and exits with 1.
    EXPECT_EQ(Run("idle"), QString());
    EXPECT_EQ(Engine->CoreParser->GetVarValue("idle"), QString());
    EXPECT_EQ(Run("nosuchjob"), QString());
    // The error value reaches the caller as the exception's text, marker included, and the same
    // text stays in Error_msg. The variable after remains empty because the script stopped at the
    // line before it.
    EXPECT_EQ(Run("Failing"), QStringLiteral("@error*Stop here"));
    EXPECT_EQ(Engine->Error_msg, QStringLiteral("@error*Stop here"));
    EXPECT_EQ(Engine->CoreParser->GetVarValue("after"), QString());
    EXPECT_FALSE(Engine->CoreParser->ForQvScript);
}

TEST_P(JobsServer, BuiltInJobsRunInsteadOfTheirScript)
{
    // The job's name selects the built-in mail job. Its script text would set evaluated if it were
    // run; the variable stays empty, which proves that the text was not evaluated.
    Job("BulkEmail", "t", "evaluated := {yes}");
    DbAdmin->Exec("insert into qvp_mailjobs (mailto, subject, body, status, jobid) values ('a@b.c', 's', 'b', 0, 5)");
    // Status 1 marks a mail that is already sent. Its row must come through the run unchanged,
    // while the row with status 0 is tried and ends as 2.
    DbAdmin->Exec("insert into qvp_mailjobs (mailto, subject, body, status, jobid) values ('a@b.c', 's', 'b', 1, 6)");
    EXPECT_EQ(Run("bulkemail"), QString());
    EXPECT_EQ(Engine->CoreParser->GetVarValue("evaluated"), QString());
    // Without a mail server the row fails with the sender's text; the sent row stays.
    EXPECT_EQ(Rows("select jobid, status, errormessage, case when senton is null then 'no' else 'yes' end "
                   "from qvp_mailjobs order by jobid"),
              (QList<QStringList>{{"5", "2",
                                   "Authentication details for sending mail are not found: missing the host and the "
                                   "port (the mail node of the settings), and the sender (the user's qvusers.email)",
                                   "yes"},
                                  {"6", "1", "<null>", "no"}}));
    // The evaluator is the engine's own again, and the object sets are gone.
    EXPECT_EQ(Engine->CoreParser, Engine->tempParser ? Engine->tempParser : Engine->CoreParser);
    // The run must leave no object sets behind on the engine, since the same engine goes on to run
    // the next job below.
    EXPECT_TRUE(Engine->DbObjs.empty());
    // A built-in job with an empty script runs nothing.
    DbAdmin->Exec("update qvp_mailjobs set status = 0");
    DbAdmin->Exec("update qvpdef_jobs set exp_editor_jobscript = ''");
    // The built-in job needs a script that is not empty, even though its text is not evaluated.
    // Both rows were set back to 0 and both are still 0 after this run, so no mail was tried.
    EXPECT_EQ(Run("bulkemail"), QString());
    EXPECT_EQ(Rows("select count(*) from qvp_mailjobs where status = 0"), (QList<QStringList>{{"2"}}));
}

TEST_P(JobsServer, LongMailErrorsAreCutToTheColumn)
{
    gf->MailHost = "127.0.0.1";
    // Nothing listens on this port, so sending fails while connecting and the error text comes
    // from the connection attempt.
    gf->MailPort = QString::number(ClosedPort());
    gf->MailFrom = "me@here";
    DbAdmin->Exec("insert into qvp_mailjobs (mailto, subject, body, status, jobid) values ('a@b.c', 's', 'b', 0, 7)");
    // Called directly on the engine, the failed mail is marked with status 2. The program run in
    // the mail test further down leaves such a mail at 0 instead, so that the next run tries it
    // again.
    Engine->BulkEmail();
    const auto row = Rows("select status, errormessage from qvp_mailjobs");
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(row[0][0], QStringLiteral("2"));
    EXPECT_FALSE(row[0][1].isEmpty());
    // The errormessage column holds 500 characters. A longer text has to be cut before the update,
    // or the update itself could be refused and the row would keep its old status.
    EXPECT_LE(row[0][1].size(), 500);
}

TEST_P(JobsServer, ReportRowsFailWithoutThePrinting)
{
    // Two rows cover the two ways without the printing. Row 1 names neither a view nor a record,
    // has nothing to produce and ends as done with status 1; row 2 names a view, needs the
    // LoadIview hook and fails with status 2.
    ReportJobsTable();
    DbAdmin->Exec("insert into qvp_reportjobs (jobid, status) values (1, 0)");
    DbAdmin->Exec("insert into qvp_reportjobs (jobid, status, iviewname) values (2, 0, 'iv')");
    Engine->Qvp_ReportJob_Table = "qvp_reportjobs";
    // The schedule's job id is written into the schjobid column of the rows the run handles, the
    // failed one included.
    Engine->SchJobid = "S1";
    Engine->LoadHtmlReport();
    EXPECT_EQ(Rows("select jobid, status, coalesce(errormessage, ''), schjobid from qvp_reportjobs order by jobid"),
              (QList<QStringList>{{"1", "1", "", "S1"}, {"2", "2", "No host handler for LoadIview", "S1"}}))
        << LogText().toStdString();
    // The table name becomes part of SQL statements and cannot be passed as a parameter, so a name
    // that is not a plain one has to raise before a statement is built.
    Engine->Qvp_ReportJob_Table = "qvp_reportjobs;drop";
    EXPECT_THROW(Engine->LoadHtmlReport(), EQvError);
    Engine->Qvp_ReportJob_Table = "qvp_reportjobs";
    // Rows count as processed whether they succeeded or failed: those with status 1 and 2 are both
    // removed.
    Engine->DeleteProcessedRecord();
    EXPECT_EQ(Rows("select count(*) from qvp_reportjobs"), (QList<QStringList>{{"0"}}));
}

// A failure the server gave over several lines (libpq's form: the words, the statement line with
// its marker, the SQLSTATE) is kept in a report's and a mail's row as the runner's one line.
TEST_P(JobsServer, ReportAndMailRowsKeepTheRunnersOneLine)
{
    // The text has the layout of a PostgreSQL error over several lines. What is kept is the
    // relation message and the SQLSTATE; the quoted statement and the marker line below it are
    // dropped, so the status fits on one line.
    const QString raw = QStringLiteral("ERROR:  relation \"nosuch\" does not exist\nLINE 1: select * from nosuch\n"
                                       "                      ^\n(42P01)");
    const QString line = QStringLiteral("the database refused it (SQLSTATE 42P01): relation \"nosuch\" does not exist");
    ReportJobsTable();
    DbAdmin->Exec("insert into qvp_reportjobs (jobid, status, iviewname) values (1, 0, 'iv')");
    // The hook throws the text itself, so the test gives the same result on both servers without a
    // statement that really fails.
    Engine->LoadIview = [&](const QString&, TMarvexEVAL*, TXDS*, bool) { throw EQvError(raw); };
    Engine->Qvp_ReportJob_Table = "qvp_reportjobs";
    Engine->LoadHtmlReport();
    EXPECT_EQ(Rows("select status, errormessage from qvp_reportjobs"), (QList<QStringList>{{"2", line}}))
        << LogText().toStdString();

    DbAdmin->Exec("insert into qvp_mailjobs (mailto, subject, body, status, jobid) values ('a@b.c', 's', 'b', 0, 5)");
    // MailSender() hands out a reference to one function shared by all engines. The present one is
    // copied first, so that it can be put back after the test.
    const TDoCoreAction::TMailSender kept = TDoCoreAction::MailSender();
    TDoCoreAction::MailSender() = [&](TDoCoreAction&, const TXMLNode&) -> QString { throw EQvError(raw); };
    // Puts the shared mail sender back when the test function is left, also by a failed assertion
    // or an exception. It holds a reference to kept, which is declared before it and therefore
    // lives longer.
    struct TRestore {
        const TDoCoreAction::TMailSender& k;
        ~TRestore() { TDoCoreAction::MailSender() = k; }
    } restore{kept};
    Engine->BulkEmail();
    EXPECT_EQ(Rows("select status, errormessage from qvp_mailjobs"), (QList<QStringList>{{"2", line}}))
        << LogText().toStdString();
}

TEST_P(JobsServer, ReportRowsNamingPlacesOutsideTheProgramFail)
{
    const QString id = SavedInvoice();
    // SavedInvoice reports a failed save as an expectation, which lets the test go on. This line
    // ends the test instead of building rows without a record id.
    ASSERT_FALSE(HasFailure());
    ReportJobsTable();
    const struct {
        const char *path, *file, *table, *error;
    } cases[] = {
        {"/etc", "r", "", "The report folder is outside the program's folder: /etc"},
        {"../x", "r", "", "The report folder is outside the program's folder: ../x"},
        {"", "../r", "", "The report file name is not a plain file name: ../r"},
        {"", "r", "t;drop", "Invalid report table name: t;drop"},
        // Inside the program's folder the row gets as far as the printing, which is missing here.
        {"Printdocs", "r", "", "The document printing is not available"},
    };
    // The job ids count from 1 in the order of the cases, so the rows sorted by jobid can be
    // compared with the cases by their index.
    int n = 0;
    for (const auto& c : cases)
        DbAdmin->Exec(QStringLiteral("insert into qvp_reportjobs (jobid, status, transid, recordid, filepath, "
                                     "printfilename, tablename) values (%1, 0, 'sinv', %2, '%3', '%4', '%5')")
                          .arg(++n)
                          .arg(id, c.path, c.file, c.table));
    Engine->Qvp_ReportJob_Table = "qvp_reportjobs";
    Engine->LoadHtmlReport();
    const auto rows = Rows("select status, errormessage from qvp_reportjobs order by jobid");
    // The loop below reads cases by the index of a row, so the numbers of both must be equal
    // before it starts.
    ASSERT_EQ(rows.size(), int(std::size(cases)));
    for (int i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(cases[i].path + std::string(" ") + cases[i].file);
        EXPECT_EQ(rows[i][0], "2");
        EXPECT_EQ(rows[i][1], cases[i].error);
    }
    // A check outside the database: the first case would have written its report to this place if
    // the folder had been taken.
    EXPECT_FALSE(QFileInfo::exists("/etc/r"));
}

TEST_P(JobsServer, ViewReportRowsAfterARecordRowCarryOnlyTheirOwnRecord)
{
    const QString id = SavedInvoice();
    ASSERT_FALSE(HasFailure());
    ReportJobsTable();
    // A record row (its printing is missing here, after its record is loaded), then two view rows.
    DbAdmin->Exec("insert into qvp_reportjobs (jobid, status, transid, recordid, printfilename) values (1, 0, 'sinv', "
                  + id + ", 'r')");
    DbAdmin->Exec("insert into qvp_reportjobs (jobid, status, iviewname) values (2, 0, 'iv')");
    DbAdmin->Exec("insert into qvp_reportjobs (jobid, status, iviewname, recordid) values (3, 0, 'iv', 77)");
    // The engine's evaluator is remembered before the run. A record row may work with an evaluator
    // of its own, and the view rows behind it must get this one again.
    TMarvexEVAL* const own = Engine->CoreParser;
    QStringList seen;
    // The hook stands in for the view and notes what it finds on the engine: whose evaluator it
    // was given, the record id and whether record data is attached.
    Engine->LoadIview = [&](const QString&, TMarvexEVAL* p, TXDS*, bool) {
        seen << QString(p == own ? "own" : "other") + u'|' + Engine->RecId + u'|'
                    + (Engine->StoreData ? QStringLiteral("store") : QStringLiteral("none"));
    };
    Engine->Qvp_ReportJob_Table = "qvp_reportjobs";
    Engine->LoadHtmlReport();
    // Row 2 has no record and must not see the one of row 1, neither its id nor its data. Row 3
    // names record 77 and gets that id, but no data, because a view row does not load a record.
    EXPECT_EQ(seen, (QStringList{"own||none", "own|77|none"}));
    // Row 1 ends with status 2 because its printing is missing. The two view rows still run and
    // succeed, so one failure does not spoil the rest of the list.
    EXPECT_EQ(Rows("select jobid, status from qvp_reportjobs order by jobid"),
              (QList<QStringList>{{"1", "2"}, {"2", "1"}, {"3", "1"}}))
        << LogText().toStdString();
}

TEST_P(JobsServer, ViewAndPlainMailsAfterARecordMailCarryOnlyTheirOwnRecord)
{
    const QString id = SavedInvoice();
    ASSERT_FALSE(HasFailure());
    ASSERT_FALSE(id.isEmpty());
    // A record mail, then a view mail and a plain mail without a record, then a plain mail of
    // record 77, in this order of the queue.
    const QString rows[] = {"1, 'sinv', " + id + ", null", "2, null, null, 'iv'", "3, null, null, null",
                            "4, null, 77, null"};
    // The minute in the job date rises from 10:01 to 10:04, which gives the four mails a fixed
    // order. The order matters, since the test is about what the record mail leaves behind for
    // those after it.
    int minute = 0;
    for (const QString& r : rows)
        DbAdmin->Exec("insert into qvp_mailjobs (jobid, transid, recordid, iviewname, mailto, subject, body, status, "
                      "jobdate) values (" + r + ", 'a@b.c', 's', 'b', 0, '2026-01-01 10:0" + QString::number(++minute)
                      + ":00')");
    int views = 0;
    Engine->LoadIview = [&](const QString&, TMarvexEVAL*, TXDS*, bool) { ++views; };
    // What the mail sender finds on the engine for each mail.
    QStringList sent;
    const TDoCoreAction::TMailSender kept = TDoCoreAction::MailSender();
    // Takes the place of the real sender and notes the kind, the record id and whether data is
    // attached, once per mail. The empty answer stands for success, so the four rows end with
    // status 1.
    TDoCoreAction::MailSender() = [&](TDoCoreAction& e, const TXMLNode&) {
        sent << e.stype + u'|' + e.RecId + u'|' + (e.StoreData ? QStringLiteral("store") : QStringLiteral("none"));
        return QString();
    };
    struct TRestore {
        const TDoCoreAction::TMailSender& k;
        ~TRestore() { TDoCoreAction::MailSender() = k; }
    } restore{kept};
    Engine->BulkEmail();
    // The first mail has the kind, id and data of its record. The view mail has its own kind and
    // no record, the plain mail has nothing at all, and the last one carries just the id 77 from
    // its row.
    EXPECT_EQ(sent, (QStringList{"tstructs|" + id + "|store", "iviews||none", "||none", "|77|none"}));
    // One of the four mails names a view, so the view hook runs once; the record mail and the
    // plain mails do not go through it.
    EXPECT_EQ(views, 1);
    EXPECT_EQ(Rows("select jobid, status from qvp_mailjobs order by jobid"),
              (QList<QStringList>{{"1", "1"}, {"2", "1"}, {"3", "1"}, {"4", "1"}}))
        << LogText().toStdString();
}

TEST_P(JobsServer, TheNextRunGoesToRedisBeforeTheScript)
{
    QV_REQUIRE_SERVER(redis, "REDIS");
    // A second connection straight to the test server, so the key is checked without the code that
    // wrote it.
    RawRedis raw(redis);
    gf->RedisHost = redis.Host;
    gf->RedisPort = redis.Port;
    gf->RedisPwd = redis.Password;
    Job("Rpt", "t", "ran := {yes}", "Every Day");
    Engine->jobid = "RPT_7";
    Engine->JobVal = "x";
    // The clock is fixed so the key can be known in advance. At 10:00:07 on 4 March 2026 the daily
    // time 9:04 has passed, so the next run is on 5 March at 09:04, with the seconds taken from
    // the clock: 20260305090407.
    Engine->Now = [] { return QDateTime(QDate(2026, 3, 4), QTime(10, 0, 7)); };
    EXPECT_EQ(Run("rpt"), QString());
    EXPECT_EQ(raw.Text({"GET", "newRPT_20260305090407"}), QByteArray("x"));
    // The key is deleted again, so that a later run on the same Redis server does not find this
    // one's value.
    raw.Text({"DEL", "newRPT_20260305090407"});
    EXPECT_EQ(Engine->CoreParser->GetVarValue("ran"), QStringLiteral("yes"));

    // No Redis: the script does not run.
    auto second = std::make_unique<TDoCoreAction>(Provider.get());
    // A new engine is needed for the second half, as the evaluator of the first one already holds
    // ran. The first engine stays alive in second until the test ends.
    std::swap(Engine, second);
    gf->RedisPort = ClosedPort();
    Engine->jobid = "RPT_7";
    const QString message = Run("rpt");
    EXPECT_TRUE(message.startsWith("Error in SetToRedis.")) << message.toStdString();
    // Storing the next run comes before the script. When it fails, the job stops there and ran
    // stays empty; otherwise the job would run now but not be planned again.
    EXPECT_EQ(Engine->CoreParser->GetVarValue("ran"), QString());
}

TEST_P(JobsServer, FilesOfTheDropFolderGoIntoTheDatabase)
{
    const QString drop = Home() + "/Qvp_FilesToDB/";
    // The file object goes out of scope at the end of the function, which closes it, so the
    // content is complete on disk before FilesToDB reads it. The assertion inside ends just this
    // helper, not the test.
    const auto write = [&](const QString& name, const QByteArray& content) {
        QFile f(drop + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    };
    // Without the drop folder nothing happens.
    Engine->FilesToDB();
    EXPECT_TRUE(Traces.contains("Folder " + drop + " not found."));
    // Makes the drop folder and a subfolder in one call. The file written into the subfolder below
    // must stay there: the job takes files from the drop folder itself and does not go deeper.
    ASSERT_TRUE(QDir().mkpath(drop + "x"));
    write("a.txt", "first");
    write("x/inner.txt", "not taken");
    write("empty.txt", "");
    Engine->FilesToDB();
    // The same name is dropped a second time. It gives a second row beside the first, while under
    // Success/ the new file replaces the old one.
    write("a.txt", "second");
    Engine->FilesToDB();
    const auto rows = Rows("select filename, " + Hex("filecontent") + ", blobno, coalesce(status, '') from qvp_files "
                           "order by filename, 2");
    // The second sort column settles the order of the two rows named a.txt. The empty file is
    // stored with a null content and still moves to Success/ like the others.
    EXPECT_EQ(rows, (QList<QStringList>{{"a.txt", "6669727374", "1", ""},
                                         {"a.txt", "7365636f6e64", "1", ""},
                                         {"empty.txt", "<null>", "1", ""}}))
        << LogText().toStdString();
    EXPECT_TRUE(QFile::exists(drop + "Success/a.txt"));
    EXPECT_TRUE(QFile::exists(drop + "Success/empty.txt"));
    EXPECT_TRUE(QFile::exists(drop + "x/inner.txt"));
    EXPECT_FALSE(QFile::exists(drop + "a.txt"));
    QFile moved(drop + "Success/a.txt");
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), QByteArray("second"));
}

TEST_P(JobsServer, OverdueTasksWithoutABulkApprovalTable)
{
    // The task table is there but empty, so the overdue job begins, finds nothing to act on and
    // must not go as far as creating its database caller.
    DbAdmin->Exec("create table qvtasks (recordid " + Num() + "(16), sname varchar(10), dueact " + Num()
                  + "(2), app_level " + Num() + "(3), towhom varchar(30), status " + Num() + "(2), dueby "
                  + Stamp() + " null, upddatetime varchar(30))");
    DbAdmin->Exec("create table qvuserlevelgroups (username varchar(30), usergroup varchar(30))");
    DbAdmin->Exec("insert into qvuserlevelgroups values ('ann', 'clerk')");
    DbAdmin->Exec("insert into qvuserlevelgroups values ('ann', 'manager')");
    // The groups of a user come back as one list separated by commas, and a user without groups
    // gives an empty text, not an error.
    EXPECT_EQ(Engine->GetUserGroup("ann"), QStringLiteral("clerk,manager"));
    EXPECT_EQ(Engine->GetUserGroup("nobody"), QString());
    Engine->ActOnOverDue("  ");
    EXPECT_TRUE(Traces.contains("ActOnOverDue begins"));
    EXPECT_FALSE(Traces.contains("Creating dbcall."));
    // The queue of bulk approvals must exist for its job.
    EXPECT_THROW(Engine->BulkApprove(), std::exception);
}

TEST_P(JobsServer, TheProgramRunsAJobWithoutWindows)
{
    Job("Mark", "t", "x := 1");
    DbAdmin->Exec("create table qvuserlevelgroups (username varchar(30), usergroup varchar(30))");
    // The column is added after the fixture has stored tester, whose value is therefore null. The
    // first run below succeeds all the same, so an empty active does not count as inactive.
    DbAdmin->Exec("alter table qvusers add active varchar(1)");
    const QString digest = QString::fromLatin1(QCryptographicHash::hash("s3cret", QCryptographicHash::Md5).toHex());
    DbAdmin->Exec("insert into qvusers values ('clerk', '" + digest + "', '', 'T'), ('gone', '" + digest + "', '', 'F')");
    // One user is active but lacks the right role: the group mydefault merely contains the word
    // default and must not be taken for it. The other has the role but is marked inactive with F.
    // Both have the correct password, so a refusal comes from the check of role and state.
    DbAdmin->Exec("insert into qvuserlevelgroups values ('tester', 'default'), ('clerk', 'sales'), ('clerk', 'mydefault'), "
                  "('gone', 'default')");
    DbAdmin->Exec("insert into qvscriptdef values ('A', 'x := 1', 'f')");
    DbAdmin->Exec("insert into qvscriptjobs (jobid, scriptname) values ('h1', 'A')");
    const auto run = [&](const QStringList& args, const QByteArray& input) { return RunProgram(args, input); };
    // With --queue the program works through the queue rows. The name x behind --run-job matches
    // no job and plays no part in the run.
    auto r = run({"--run-job", "x", "--queue", "--app", "app", "--user", "tester"}, "s3cret\n");
    EXPECT_EQ(r.first, 0) << r.second.toStdString();
    EXPECT_EQ(Rows("select status from qvscriptjobs"), (QList<QStringList>{{"Completed"}}));
    r = run({"--run-job", "mark", "--app", "app", "--user", "tester"}, "wrong\n");
    EXPECT_EQ(r.first, 1);
    // The message does not say whether the name or the password was wrong; here the name is right.
    EXPECT_EQ(r.second, QStringLiteral("The job mark cannot run: Invalid Username or Password"));
    // Only an active administrator runs jobs; the others are refused before any script runs.
    DbAdmin->Exec("insert into qvscriptjobs (jobid, scriptname) values ('h2', 'A')");
    for (const char* who : {"clerk", "gone"}) {
        r = run({"--run-job", "x", "--queue", "--app", "app", "--user", who}, "s3cret\n");
        EXPECT_EQ(r.first, 1) << who;
        EXPECT_EQ(r.second, QStringLiteral("The job queue cannot run: The user %1 may not run jobs: only an active user "
                                           "with the role default can.")
                                .arg(QLatin1String(who)));
    }
    // The status is still null after both refusals, so the refused runs did not even begin with
    // the queue.
    EXPECT_EQ(Rows("select status from qvscriptjobs where jobid = 'h2'"), (QList<QStringList>{{"<null>"}}));
    // A password file others may read is refused. It lies in a folder of its own, as the
    // schedule's examples put it: beside app.pwd it would be the password of an application "job".
    ASSERT_TRUE(QDir().mkpath(Home() + "/runner"));
    const QString pwFile = Home() + "/runner/job.pwd";
    QFile pw(pwFile);
    ASSERT_TRUE(pw.open(QIODevice::WriteOnly));
    pw.write("s3cret\n");
    pw.close();
    // Read permission for others is enough for the refusal; the content of the file is correct, as
    // the last run shows.
    pw.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    r = run({"--run-job", "mark", "--app", "app", "--user", "tester", "--password-file", pwFile}, "");
    EXPECT_EQ(r.first, 1);
    EXPECT_TRUE(r.second.startsWith("The job mark cannot run: The password file may be readable only by its owner"))
        << r.second.toStdString();
    // The same file, with its permissions reduced to the owner, is now accepted. Standard input is
    // empty in this run, so the password can have come from nowhere but the file.
    pw.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    r = run({"--run-job", "mark", "--app", "app", "--user", "tester", "--password-file", pwFile}, "");
    EXPECT_EQ(r.first, 0) << r.second.toStdString();
}

TEST_P(JobsServer, TheRunnerSaysWhatItCannotRunAndExitsWithOne)
{
    Administrator();
    Job("Mark", "t", "x := 1");
    Job("Broken", "t", "n := SQLRegVar(q, {select nothing from nosuchtable})");
    // Each of these rows stands for one reason why a run cannot succeed: an empty script, an
    // inactive job, a statement the server refuses. Mark is the one that works and ends the list
    // as proof that the set-up itself is in order.
    Job("Blank", "t", "");
    Job("Off", "f", "x := 1");
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    const struct {
        QStringList args;
        const char* error; // the start of the line on standard error; empty: exit 0
        bool elsewhere;    // run in an empty folder
    } cases[] = {
        {{"--run-job", "--app", "app", "--user", "tester"}, "Job name should not be empty", false},
        {{"--run-job", "nosuch", "--app", "app", "--user", "tester"},
         "The job nosuch cannot run: there is no active job of that name in qvpdef_jobs (jname nosuch, isactive 't')",
         false},
        {{"--run-job", "off", "--app", "app", "--user", "tester"},
         "The job off cannot run: there is no active job of that name in qvpdef_jobs (jname off, isactive 't')", false},
        {{"--run-job", "blank", "--app", "app", "--user", "tester"},
         "The job blank has an empty exp_editor_jobscript in qvpdef_jobs", false},
        {{"--run-job", "broken", "--app", "app", "--user", "tester"}, "The job broken failed: ", false},
        {{"--run-job", "mark", "--app", "nosuchapp", "--user", "tester"},
         "The job mark cannot run: The application nosuchapp is not in ", false},
        {{"--run-job", "mark", "--app", "app", "--user", "tester"},
         "The job mark cannot run: The application app is not in ", true},
        {{"--run-job", "mark", "--app", "app", "--user", "tester"}, "", false},
    };
    // Runs the program once per case. The case marked elsewhere starts in an empty folder, where
    // no application list is found, so the same arguments that succeed in the last case fail
    // there.
    for (const auto& c : cases) {
        const auto r = RunProgram(c.args, "s3cret\n", c.elsewhere ? empty.path() : QString());
        const QString want = QString::fromLatin1(c.error);
        EXPECT_EQ(r.first, want.isEmpty() ? 0 : 1) << c.args.join(' ').toStdString() << ": " << r.second.toStdString();
        // The empty text needs a branch of its own, since startsWith accepts any text for it. A
        // successful run must print nothing on standard error, and a failed one exactly one line.
        EXPECT_TRUE((want.isEmpty() ? r.second.isEmpty() : r.second.startsWith(want)) && !r.second.contains('\n'))
            << c.args.join(' ').toStdString() << ": " << r.second.toStdString();
    }
    // The server's refusal reads as a sentence with the server's words after it.
    Job("Refused", "t", "x := firesql({a}, {select nothing from nosuchtable})");
    const auto broken = RunProgram({"--run-job", "refused", "--app", "app", "--user", "tester"});
    EXPECT_EQ(broken.first, 1);
    if (Pg) {
        // PostgreSQL's refusal is reworded into a fixed sentence with its SQLSTATE, so the end of
        // the line can be compared in full. For MariaDB the part that names the missing table is
        // enough.
        EXPECT_TRUE(broken.second.endsWith(
            "the database refused it (SQLSTATE 42P01): relation \"nosuchtable\" does not exist"))
            << broken.second.toStdString();
    } else {
        EXPECT_TRUE(broken.second.contains("nosuchtable' doesn't exist")) << broken.second.toStdString();
    }
    // An application the list does not hold leaves the folder as it was.
    EXPECT_TRUE(QDir(empty.path()).isEmpty());
    const auto help = RunProgram({"--help"});
    EXPECT_EQ(help.first, 0);
    // What the runner does not take is refused before anything runs, with the usage text.
    const struct {
        QStringList args;
        const char* first; // the first line on standard error
    } refused[] = {
        {{"--run-job", "mark", "--app", "app", "--user", "tester", "--password", "s3cret"},
         "The option --password is not taken: a password never goes on the command line. Give it with "
         "--password-file <file> (readable only by its owner) or on the first line of standard input."},
        {{"--run-job", "mark", "--app", "app", "--usr", "tester"}, "Unknown option --usr"},
        {{"--run-job", "mark", "extra", "--app", "app", "--user", "tester"}, "Unexpected argument extra: no option takes it"},
        {{"--jobs"}, "Unknown option --jobs"},
        {{"--run-job", "mark", "--app", "app", "--user", "tester", "--schjobid", "a/../b"},
         "The value of --schjobid may hold only letters, digits, \"_\" and \"-\" (at most 50): a/../b"},
    };
    for (const auto& c : refused) {
        const auto r = RunProgram(c.args);
        EXPECT_EQ(r.first, 1) << c.args.join(' ').toStdString();
        // Just the first line is compared, as a usage text follows it in most cases.
        EXPECT_EQ(r.second.section('\n', 0, 0), QString::fromLatin1(c.first)) << c.args.join(' ').toStdString();
        const bool usage = r.second.contains("Usage:\n  qvpmanager --run-job <name>");
        // The usage text is expected for options the program does not know and for arguments it
        // has no place for. A known option with a value that is not allowed gets its message
        // without it, so usage must be false for the --schjobid case.
        EXPECT_EQ(usage, !QString::fromLatin1(c.first).startsWith("The value of")) << r.second.toStdString();
    }
    // A fresh application has no job table: the runner names it and what it must hold.
    DbAdmin->Exec("drop table qvpdef_jobs");
    const auto fresh = RunProgram({"--run-job", "mark", "--app", "app", "--user", "tester"});
    EXPECT_EQ(fresh.first, 1);
    EXPECT_TRUE(fresh.second.startsWith("The application has no table qvpdef_jobs, so the job mark cannot run: the "
                                        "table must hold one row per job"))
        << fresh.second.toStdString();
    // The pointer names a section the README has, and words that stand in it.
    EXPECT_TRUE(fresh.second.endsWith("(see README.md, section \"What it does\", the list after \"A job needs\")."))
        << fresh.second.toStdString();
    // The message points a reader to a section of the README, so the test opens the file and looks
    // for it. Changing the heading or the words "A job needs" there has to go together with the
    // message text in the program.
    QFile readme(QStringLiteral(QV_TEST_SOURCE_DIR "/../../README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    const qsizetype section = text.indexOf("\n## What it does\n");
    // indexOf gives -1 when the heading is missing. Without this stop the search below would start
    // from a wrong position and could report the words as found somewhere else.
    ASSERT_GE(section, 0);
    EXPECT_GT(text.indexOf("A job needs", section), section);
}

// A queued run's status is the one line the runner prints: the server's refusal said in a
// sentence, a window function's refusal, the text of an "@error*" value; the run names how many
// failed and the first of them.
// A job run reads the server's numbers as their value and sends them back in the server's form,
// under any locale of the account it runs as (the twin under a decimal comma among them):
// MariaDB hands its numbers as texts ("12.25").
TEST_P(JobsServer, AJobRunKeepsTheServersNumbers)
{
    Administrator();
    DbAdmin->Exec("create table amounts (amount numeric(12,2))");
    DbAdmin->Exec("insert into amounts values (2.5), (10.25), (0.75)");
    DbAdmin->Exec("create table sums (total numeric(12,2), half numeric(12,3))");
    // The script adds the amounts in a loop: 0.75 + 2.5 + 10.25 = 13.5, and half of that is 6.75.
    // It hands the results back in two ways, total pasted into the statement through braces and
    // half as a parameter behind a colon, so both ways of writing a number are tested.
    Job("Sum", "t",
        "firesql({s}, {select amount from amounts order by amount})\ntotal := 0\n"
        "while sqleof({s}) = {F}\ntotal := total + val(sqlget({s}, {amount}))\nsqlnext({s})\nendloop\n"
        "half := total / 2\nx := firesql({w}, {insert into sums values ({total}, :half)})");
    const auto r = RunProgram({"--run-job", "sum", "--app", "app", "--user", "tester"});
    EXPECT_EQ(r.first, 0) << r.second.toStdString();
    // What the run stored, read in the server's form.
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from sums"), "1");
    // The columns have two and three decimals, so the server may answer 13.50 and 6.750. Comparing
    // as numbers leaves the trailing zeros out of it; these values are exact in binary, so no
    // tolerance is needed.
    EXPECT_EQ(DbAdmin->Scalar("select total from sums").toDouble(), 13.5);
    EXPECT_EQ(DbAdmin->Scalar("select half from sums").toDouble(), 6.75);
}

TEST_P(JobsServer, QueueRowsKeepTheRunnersOneLine)
{
    Administrator();
    // Four scripts fail in four ways: a statement the server refuses, two functions that a job run
    // does not offer, and a script that sets an error value. Each status must say its reason in
    // words and on one line.
    DbAdmin->Exec("insert into qvscriptdef values ('S', 'breakonerror := {t}\nx := firesql({a}, {select nothing from "
                  "nosuchtable})', 'f')");
    DbAdmin->Exec("insert into qvscriptdef values ('F', 'FilesToDB({a.txt})', 'f')");
    DbAdmin->Exec("insert into qvscriptdef values ('M', 'msg := {@error*the ledger is closed}', 'f')");
    DbAdmin->Exec("insert into qvscriptdef values ('P', 'Post({custm}, {}, {custcode=P1})', 'f')");
    DbAdmin->Exec("insert into qvscriptjobs (jobid, scriptname) values ('q1', 'S'), ('q2', 'F'), ('q3', 'M'), ('q4', "
                  "'P')");
    const auto r = RunProgram({"--run-job", "--queue", "--app", "app", "--user", "tester"});
    EXPECT_EQ(r.first, 1);
    const QList<QStringList> rows = Rows("select jobid, status from qvscriptjobs order by jobid");
    // The rows are read by their index from here on, and the last check removes the first seven
    // characters, "Error: ", from the first status. A missing row has to end the test before that.
    ASSERT_EQ(rows.size(), 4);
    // Line breaks, tabs and doubled blanks would be left over from a server message spread over
    // several lines, so none of them may be in a status.
    for (const QStringList& row : rows)
        EXPECT_FALSE(row[1].contains('\n') || row[1].contains('\t') || row[1].contains("  ")) << row[1].toStdString();
    if (Pg) {
        EXPECT_TRUE(rows[0][1].startsWith("Error: ")) << rows[0][1].toStdString();
        EXPECT_TRUE(rows[0][1].endsWith("the database refused it (SQLSTATE 42P01): relation \"nosuchtable\" does not "
                                        "exist"))
            << rows[0][1].toStdString();
    } else {
        EXPECT_TRUE(rows[0][1].startsWith("Error: ") && rows[0][1].contains("nosuchtable' doesn't exist"))
            << rows[0][1].toStdString();
    }
    // The message also names the option to use instead, as storing the drop folder is a run of its
    // own and not a function for scripts of a job.
    EXPECT_EQ(rows[1][1], "Error: FilesToDB is not available in a job run: use --files-to-db");
    EXPECT_EQ(rows[2][1], "Error: the ledger is closed");
    EXPECT_EQ(rows[3][1], "Error: Post is not available in a job run");
    // The row is named, and the status's "Error: " is not said again after "failed:".
    EXPECT_EQ(r.second, "The job queue failed: 4 of 4 queued runs failed: q1: " + rows[0][1].mid(7));
}

// A server that refuses the connection is said in one line, as every failure of the runner is
// (libpq gives it over two lines with a tab).
TEST_P(JobsServer, ARefusedConnectionIsSaidInOneLine)
{
    const QString closed = "127.0.0.1:" + QString::number(ClosedPort());
    // The application list gets a second entry that differs from the first in its address: it
    // points to a port where nothing listens. Its login data could be right, but the run never
    // gets as far as the login.
    WriteApps({{"app", {Pg ? "postgre" : "mariadb", HostPort(Server), Server.User + "\\" + Db, "dbx", "", ""}},
               {"gone", {Pg ? "postgre" : "mariadb", closed, Server.User + "\\" + Db, "dbx", "", ""}}});
    const auto r = RunProgram({"--run-job", "mark", "--app", "gone", "--user", "tester"});
    EXPECT_EQ(r.first, 1);
    // It names the job it stopped and the server it tried.
    EXPECT_TRUE(r.second.startsWith("The job mark cannot run: ")) << r.second.toStdString();
    // The address is added at the end by the program, so the reader knows which server was tried
    // whatever the client library wrote in its own message.
    EXPECT_TRUE(r.second.endsWith(" (the database server at " + closed + ")")) << r.second.toStdString();
    EXPECT_FALSE(r.second.contains('\n')) << r.second.toStdString();
    EXPECT_FALSE(r.second.contains('\t')) << r.second.toStdString();
    EXPECT_FALSE(r.second.contains("  ")) << r.second.toStdString();
}

TEST_P(JobsServer, AJobsMailReachesTheServerOfTheSettings)
{
    QV_REQUIRE_SMTP(sink);
    Administrator();
    const QString txt = Pg ? QStringLiteral("text") : QStringLiteral("longtext");
    // The mail settings are taken from this table. The row names the application and holds an XML
    // text whose mail node gives the host and port of the test's mail server.
    DbAdmin->Exec("create table qvprops (name varchar(15), caption varchar(50), props " + txt + ", blobno numeric(3))");
    DbAdmin->Exec("insert into qvprops values ('app', '', '<root><app><mail><host>" + sink.Host + "</host><port>"
                  + QString::number(sink.Port) + "</port></mail></app></root>', 1)");
    // The sender is not part of the mail node; it is the address stored with the user who runs the
    // job, and the From header below is checked against it.
    DbAdmin->Exec("update qvusers set email = 'jobs@example.test' where username = 'tester'");
    Job("BulkEmail", "t", "run");
    // An address made for this run lets the test pick out its own mail on the mail server,
    // whatever else has arrived there.
    const QString to = UniqueAddress();
    DbAdmin->Exec("insert into qvp_mailjobs (mailto, subject, body, status, jobid) values ('" + to
                  + "', 'Monthly figures', 'The figures are ready.', 0, 5)");
    auto r = RunProgram({"--run-job", "bulkemail", "--app", "app", "--user", "tester"});
    EXPECT_EQ(r.first, 0) << r.second.toStdString();
    EXPECT_EQ(Rows("select status from qvp_mailjobs"), (QList<QStringList>{{"1"}}));
    const QList<SinkMail> mails = MailsTo(sink, to);
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0].Header("Subject"), QStringLiteral("Monthly figures"));
    EXPECT_TRUE(mails[0].Header("From").contains("jobs@example.test")) << mails[0].Header("From").toStdString();
    // The words may be in the plain part or in the HTML part of the mail; the test does not fix
    // which of the two the job writes.
    EXPECT_TRUE(mails[0].Text().contains("The figures are ready.") || mails[0].Html().contains("The figures are ready."));
    // A run whose mail server cannot be reached exits with 1 saying which job, which server and
    // what became of the mail: it waits for the next run.
    const QString closed = QString::number(ClosedPort());
    DbAdmin->Exec("update qvprops set props = '<root><app><mail><host>127.0.0.1</host><port>" + closed
                  + "</port></mail></app></root>'");
    DbAdmin->Exec("insert into qvp_mailjobs (mailto, subject, body, status, jobid) values ('" + to
                  + "', 's', 'b', 0, 6)");
    r = RunProgram({"--run-job", "bulkemail", "--app", "app", "--user", "tester"});
    EXPECT_EQ(r.first, 1);
    EXPECT_TRUE(r.second.startsWith("The job bulkemail failed: The SMTP server 127.0.0.1:" + closed
                                    + " cannot be reached: "))
        << r.second.toStdString();
    EXPECT_TRUE(r.second.endsWith("; the mail waits for the next run")) << r.second.toStdString();
    // The mail sent in the first run keeps status 1 and is not sent again. The new one is still 0,
    // because an unreachable server says nothing about the mail itself, so it remains in the
    // queue.
    EXPECT_EQ(Rows("select jobid, status from qvp_mailjobs order by jobid"), (QList<QStringList>{{"5", "1"}, {"6", "0"}}));
}

TEST_P(JobsServer, AReportRowsIviewPageIsStoredInItsTable)
{
    Administrator();
    // The definition table for views is needed here, not the one for records, so the matching
    // statement is picked out by its first words.
    for (const QString& sql : DefinitionTableStatements(Pg))
        if (sql.startsWith("create table iviews "))
            DbAdmin->Exec(sql);
    DbAdmin->Exec("create table sales (region varchar(20), city varchar(20), amount " + Num() + "(12,2))");
    DbAdmin->Exec("insert into sales values ('East', 'Anchorfield', 5), ('West', 'Bellhaven', 7.25)");
    // The iview as the designer stores it: one SQL with a parameter, two columns.
    gf->AppName = "app";
    QDir().mkpath(gf->StartPath + "Structures/app");
    // The view's SQL has the parameter :reg, and the last element of the definition declares reg
    // as a character parameter. The report row fills it, so the page depends on the row and not
    // just on the view.
    Provider->SetStructure(
        "iviews", "sales", "Sales",
        LoadXMLData(QStringLiteral("<root><iv cat=\"iview\"><a0>sales</a0><a2>Sales</a2></iv>"
                    "<s1 cat=\"sql\"><a1>s1</a1><a2>select city, amount from sales where region = :reg</a2>"
                    "<a4>ReportSql</a4></s1>"
                    "<city cat=\"querycol\"><a1>s1</a1><a2>city</a2><a3>City</a3><a4>Character</a4><a5>0</a5>"
                    "<a17>80</a17></city>"
                    "<amount cat=\"querycol\"><a1>s1</a1><a2>amount</a2><a3>Amount</a3><a4>Numeric</a4><a5>2</a5>"
                    "<a17>80</a17></amount>"
                    "<reg cat=\"params\"><a0>reg</a0><a4>Character</a4></reg></root>")),
        false);
    DbAdmin->Exec("create table qvp_reportjobs (jobid " + Num() + "(10) not null, jobdate " + Stamp()
                  + " null, iviewname varchar(8), iviewparams varchar(500), transid varchar(5), recordid " + Num()
                  + "(16), status " + Num() + "(1), errormessage varchar(1000), senton " + Stamp()
                  + " null, filepath varchar(100), tablename varchar(30), sjobid varchar(50), schjobid varchar(50))");
    // The value reg(C)=West gives name, type letter and value. With it the SQL selects the row of
    // Bellhaven and leaves out the one of Anchorfield, which the two checks of the page rely on.
    DbAdmin->Exec("insert into qvp_reportjobs (jobid, iviewname, iviewparams, status, tablename) values "
                  "(41, 'sales', 'reg(C)=West', 0, 'salespages')");
    Job("BulkHtmlReport", "t", "run");
    // The id given with --schjobid must end up in the schjobid column of the row, as the next
    // check shows.
    auto r = RunProgram({"--run-job", "bulkhtmlreport", "--app", "app", "--user", "tester", "--schjobid", "S7"});
    EXPECT_EQ(r.first, 0) << r.second.toStdString();
    EXPECT_EQ(Rows("select status, coalesce(errormessage, ''), schjobid from qvp_reportjobs"),
              (QList<QStringList>{{"1", "", "S7"}}))
        << LogText().toStdString();
    const auto page = Rows("select jobid, htmlcode from salespages");
    // The page is read by index below, so its row has to exist. The log is printed here, since the
    // work was done in another process and a failure there would not show otherwise.
    ASSERT_EQ(page.size(), 1) << LogText().toStdString();
    EXPECT_EQ(page[0][0], "41");
    EXPECT_TRUE(page[0][1].startsWith("<html>")) << page[0][1].left(200).toStdString();
    // The row's parameter chose the rows of the page.
    EXPECT_TRUE(page[0][1].contains("Bellhaven")) << page[0][1].toStdString();
    EXPECT_FALSE(page[0][1].contains("Anchorfield")) << page[0][1].toStdString();
    // A row whose iview does not exist fails, and so does the run, naming the job.
    DbAdmin->Exec("insert into qvp_reportjobs (jobid, iviewname, status, tablename) values "
                  "(42, 'nosuch', 0, 'salespages')");
    r = RunProgram({"--run-job", "bulkhtmlreport", "--app", "app", "--user", "tester"});
    EXPECT_EQ(r.first, 1);
    // The text says 1 of 1: the row finished in the first run has status 1 and is not counted or
    // printed again. The page table keeps its single row as well.
    EXPECT_TRUE(r.second.startsWith("The job bulkhtmlreport failed: 1 of 1 reports failed: ")) << r.second.toStdString();
    EXPECT_EQ(Rows("select status from qvp_reportjobs where jobid = 42"), (QList<QStringList>{{"2"}}));
    EXPECT_EQ(Rows("select count(*) from salespages"), (QList<QStringList>{{"1"}}));
}

// Each row is committed on its own before its file moves into Success/: inside a caller's
// transaction FilesToDB refuses, storing and moving nothing; and a row whose commit fails (a
// constraint the server checks at commit) sends its file into Fail/.
TEST_P(JobsServer, FilesToDBCommitsEachRowWithItsMove)
{
    const QString drop = Home() + "/Qvp_FilesToDB/";
    ASSERT_TRUE(QDir().mkpath(drop));
    for (const char* name : {"bad.txt", "good.txt"}) {
        QFile f(drop + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The content equals the name, which is enough here, because this test looks at where the
        // files end up and not at the bytes.
        f.write(name);
    }
    // Opens a transaction on the connection the engine works with. FilesToDB has to notice it and
    // refuse, as its own commits would otherwise end work that belongs to the caller.
    Session->StartTransaction(gf->connectionname);
    auto out = Engine->FilesToDB();
    // The rollback has to come before the next call, or FilesToDB would refuse again for the same
    // reason.
    Session->RollBack(gf->connectionname);
    EXPECT_EQ(out.Sentence(), "FilesToDB does not run inside a transaction: each file's row is committed on its own "
                              "before the file moves into Success/");
    EXPECT_TRUE(QFile::exists(drop + "bad.txt"));
    // Not even the folder for finished files has been made, so the refusal came before the first
    // change on disk.
    EXPECT_FALSE(QFile::exists(drop + "Success"));
    if (!Pg)
        return; // MariaDB checks every constraint at once, never at the commit.
    Engine->FilesToDB(); // makes the table
    DbAdmin->Exec("delete from qvp_files");
    // The run above moved both files into Success/. Without removing the folder the check that
    // bad.txt is not there would look at a file of the earlier run.
    ASSERT_TRUE(QDir(drop + "Success").removeRecursively());
    DbAdmin->Exec("create function qvp_files_late() returns trigger language plpgsql as $$ begin if new.filename = "
                  "'bad.txt' then raise exception 'refused at commit'; end if; return null; end $$");
    // The trigger is deferred, so the insert itself succeeds and the exception comes at the
    // commit. That is the moment to test: a job that moved the file after the insert but before
    // the commit would put it in Success/ without a stored row.
    DbAdmin->Exec("create constraint trigger qvp_files_late after insert or update on qvp_files deferrable initially "
                  "deferred for each row execute function qvp_files_late()");
    // Both files are written again, as the run that made the table had taken them out of the drop
    // folder.
    for (const char* name : {"bad.txt", "good.txt"}) {
        QFile f(drop + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(name);
    }
    out = Engine->FilesToDB();
    // The trigger goes first, because the function cannot be dropped while the trigger still uses
    // it. Both are removed before the checks, so a failed check does not leave them behind.
    DbAdmin->Exec("drop trigger qvp_files_late on qvp_files");
    DbAdmin->Exec("drop function qvp_files_late()");
    EXPECT_EQ(out.Stored, QStringList{"good.txt"});
    // The list is indexed in the next lines, so its length is asserted and not merely expected.
    ASSERT_EQ(out.Failed.size(), 1u);
    EXPECT_EQ(out.Failed[0].Name, "bad.txt");
    EXPECT_TRUE(out.Failed[0].Reason.startsWith("its row was not committed: ")) << out.Failed[0].Reason.toStdString();
    EXPECT_TRUE(out.Failed[0].Reason.contains("refused at commit")) << out.Failed[0].Reason.toStdString();
    EXPECT_EQ(Rows("select filename from qvp_files"), (QList<QStringList>{{"good.txt"}}));
    EXPECT_TRUE(QFile::exists(drop + "Fail/bad.txt"));
    EXPECT_FALSE(QFile::exists(drop + "Success/bad.txt"));
    EXPECT_TRUE(QFile::exists(drop + "Success/good.txt"));
}

TEST_P(JobsServer, TheDropFolderIsStoredByteForByte)
{
    Administrator();
    const QString drop = Home() + "/Qvp_FilesToDB/";
    ASSERT_TRUE(QDir().mkpath(drop));
    // These bytes are not valid UTF-8. If the content went through a text conversion on its way
    // into the table, they would come back changed.
    const QByteArray latin1("caf\xe9 cr\xe8me");
    // The single zero byte is added through its own constructor call, since a zero inside a string
    // literal would end the text there. Content after the zero shows whether storing stops at it.
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452") + QByteArray(1, '\0') + "\xff\xfe";
    for (const auto& [name, bytes] : {std::pair{QString("latin1.txt"), latin1}, std::pair{QString("image.png"), png}}) {
        QFile f(drop + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    auto r = RunProgram({"--files-to-db", "--app", "app", "--user", "tester"});
    EXPECT_EQ(r.first, 0) << r.second.toStdString();
    EXPECT_EQ(Rows("select filename, " + Hex("filecontent") + " from qvp_files order by filename"),
              (QList<QStringList>{{"image.png", QString::fromLatin1(png.toHex())},
                                  {"latin1.txt", QString::fromLatin1(latin1.toHex())}}))
        << LogText().toStdString();
    EXPECT_TRUE(QFile::exists(drop + "Success/image.png"));
    // A file the table cannot take whole leaves no row, goes to Fail/, and the run exits with 1.
    DbAdmin->Exec("drop table qvp_files");
    // The check constraint accepts content below four bytes. The file written next has ten, so its
    // insert is refused by the server, and the two servers need different type and function names
    // for the same rule.
    DbAdmin->Exec(QString("create table qvp_files (FileName varchar(200), StoredOn ") + Stamp()
                  + " null, FileContent " + (Pg ? "bytea" : "blob") + ", blobno numeric(3), Status varchar(1000), "
                  "check (blobno = 1 and (filecontent is null or " + (Pg ? "octet_length" : "length")
                  + "(filecontent) < 4)))");
    QFile big(drop + "big.bin");
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write("0123456789");
    // The program runs as another process and reads the file while this object still exists, so
    // the file is closed by hand to get its bytes onto the disk first.
    big.close();
    r = RunProgram({"--files-to-db", "--app", "app", "--user", "tester"});
    EXPECT_EQ(r.first, 1);
    // The line names the file with the server's refusal.
    EXPECT_TRUE(r.second.startsWith("The job files-to-db failed: 1 of 1 files went to Fail/: big.bin (")) << r.second.toStdString();
    // Both servers mention the constraint, but in different letter case, so the word to look for
    // depends on the server.
    EXPECT_TRUE(r.second.contains(Pg ? "check constraint" : "CONSTRAINT")) << r.second.toStdString();
    EXPECT_EQ(Rows("select count(*) from qvp_files"), (QList<QStringList>{{"0"}}));
    EXPECT_TRUE(QFile::exists(drop + "Fail/big.bin"));
}

TEST_P(JobsServer, RecordImagesAreGatheredForAMail)
{
    // The grid frame lists image names in dc2_image: the image-folder layout.
    auto f = MakeForm(Field("dc2_image", "<a2>Images</a2><a6>accept</a6>"));
    // Each value for item begins another row of the grid, and the dc2_image value behind it
    // belongs to that row. The first row lists two files of the record. The second refers to z.jpg
    // of record 77 in the folder imgs and adds c.gif, a file of the record itself.
    f->SubmitValue("docno", "D1", "", 0, 0, 0);
    f->SubmitValue("item", "a", "", 0, 0, 0);
    f->SubmitValue("dc2_image", "a.jpg,B.png", "", 0, 0, 0);
    f->SubmitValue("item", "b", "", 0, 0, 0);
    f->SubmitValue("dc2_image", "@imgs,77(z.jpg),c.gif", "", 0, 0, 0);
    // The id is set by hand, so no save is needed. It is part of the names on disk: a.jpg in the
    // grid stands for 1234-a.jpg in the folder of the form and field.
    f->StoreData->LastSavedRecordId = 1234;
    Engine->StoreData = f->StoreData.get();
    const QString images = Home() + "/images/";
    QDir().mkpath(images + "sinv/dc2_image");
    QDir().mkpath(images + "imgs");
    for (const QString n : {"sinv/dc2_image/1234-a.jpg", "sinv/dc2_image/1234-B.png", "sinv/dc2_image/1234-c.gif",
                             "imgs/77-z.jpg"}) {
        QFile file(images + n);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(n.toUtf8());
    }
    Engine->CoreParser->RegisterVar("QvpImagePath", u'c', images);
    gf->QuveraPath = Home() + "/q/";
    const QString temp = Home() + "/q/temp/";
    const auto names = [](const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); };
    // The prefix i__ asks for the record's own images. Three match, so the answer is a folder
    // named after the form and the record id, and the referenced image of record 77 is not among
    // them.
    EXPECT_EQ(Engine->GetImagesForAttachment("i__*.*", ""), temp + "sinv_1234");
    EXPECT_EQ(names(temp + "sinv_1234"), (QStringList{"1234-B.png", "1234-a.jpg", "1234-c.gif"}));
    // One file goes beside the folder; a file already there is not overwritten.
    EXPECT_EQ(Engine->GetImagesForAttachment("i__a*.*", ""), temp + "1234-a.jpg");
    // The name pattern matches in any letter case, and the answer carries the name as it is on
    // disk.
    EXPECT_EQ(Engine->GetImagesForAttachment("i__A.JPG", ""), temp + "1234-a.jpg");
    EXPECT_EQ(Engine->GetImagesForAttachment("i__*.jpg", ""), temp + "sinv_1234");
    // The second argument with the prefix r__ asks for the referenced images. There is one, and it
    // comes as a file with the id 77 of the record it belongs to.
    EXPECT_EQ(Engine->GetImagesForAttachment("", "r__*.*"), temp + "77-z.jpg");
    // An unsaved record gives nothing.
    f->StoreData->LastSavedRecordId = 0;
    EXPECT_EQ(Engine->GetImagesForAttachment("i__*.*", ""), QString());
    EXPECT_TRUE(Traces.contains("Transaction is not saved to handle image attachment."));
    // The image tables: a referenced table must be a plain name.
    auto g = MakeForm(Field("dc2_image", "<a2>Images</a2><a6>accept</a6>"));
    g->SubmitValue("item", "a", "", 0, 0, 0);
    g->SubmitValue("dc2_image", "@x;drop,77(z.jpg),c.gif", "", 0, 0, 0);
    g->StoreData->LastSavedRecordId = 1234;
    Engine->StoreData = g->StoreData.get();
    // With the image folder set to an empty text, the images are looked up in tables. The
    // reference then supplies a table name, and x;drop is not a plain one, so the call raises.
    Engine->CoreParser->RegisterVar("QvpImagePath", u'c', "");
    EXPECT_THROW(Engine->GetImagesForAttachment("", "r__*.*"), EQvError);
}

// The image-folder layout builds its names from the record: a name planted there as a link (or a
// hard link) to the program's settings, or to a file outside the image folder, is not copied.
TEST_P(JobsServer, AFolderLayoutImageLinkedOutIsNotCopied)
{
    auto f = MakeForm(Field("dc2_image", "<a2>Images</a2><a6>accept</a6>"));
    f->SubmitValue("docno", "D1", "", 0, 0, 0);
    f->SubmitValue("item", "a", "", 0, 0, 0);
    // The three names of the record and the three references are each one ordinary file and two
    // links, so both ways of gathering meet both kinds of link.
    f->SubmitValue("dc2_image", "a.jpg,b.jpg,c.jpg", "", 0, 0, 0);
    f->SubmitValue("item", "b", "", 0, 0, 0);
    f->SubmitValue("dc2_image", "@imgs,77(z.jpg,y.jpg,x.jpg)", "", 0, 0, 0);
    f->StoreData->LastSavedRecordId = 4321;
    Engine->StoreData = f->StoreData.get();
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString home = Home() + u'/', images = home + "images/";
    QDir().mkpath(images + "sinv/dc2_image");
    QDir().mkpath(images + "imgs");
    // Writes the real files first, since the links below need their targets: the settings file in
    // the program folder, a file in another folder, and the two images that may be copied.
    for (const QString& n : {home + "qvinstall.ini", outside.path() + "/far.txt", images + "sinv/dc2_image/4321-a.jpg",
                             images + "imgs/77-x.jpg"}) {
        QFile file(n);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("content of " + n.toUtf8());
    }
    ASSERT_TRUE(QFile::link(home + "qvinstall.ini", images + "sinv/dc2_image/4321-b.jpg"));
    // A hard link is a second name for the same file and has no target path to follow. By its path
    // it lies inside the image folder, so it can be recognised just by comparing the file itself
    // with the private ones.
    ASSERT_EQ(::link(QFile::encodeName(home + "qvinstall.ini").constData(),
                     QFile::encodeName(images + "sinv/dc2_image/4321-c.jpg").constData()),
              0);
    ASSERT_TRUE(QFile::link(outside.path() + "/far.txt", images + "imgs/77-z.jpg"));
    ASSERT_EQ(::link(QFile::encodeName(home + "qvinstall.ini").constData(),
                     QFile::encodeName(images + "imgs/77-y.jpg").constData()),
              0);
    Engine->CoreParser->RegisterVar("QvpImagePath", u'c', images);
    gf->QuveraPath = home + "q/";
    const QString temp = home + "q/temp/";
    const auto lines = [this](const QString& reason) {
        // Counts the traces that refuse a file of this field for the given reason, so a file left
        // out for another reason does not pass unnoticed.
        return int(std::count_if(Traces.begin(), Traces.end(),
                                 [&](const QString& t) { return t.contains(" named by the field dc2_image " + reason); }));
    };
    EXPECT_EQ(Engine->GetImagesForAttachment("i__*.*", ""), temp + "4321-a.jpg");
    EXPECT_EQ(Engine->GetImagesForAttachment("", "r__*.*"), temp + "77-x.jpg");
    EXPECT_EQ(QDir(temp).entryList(QDir::Files, QDir::Name), (QStringList{"4321-a.jpg", "77-x.jpg"}));
    // The two symbolic links, b.jpg and z.jpg, lead out of the image folder and are refused for
    // that. The two hard links, c.jpg and y.jpg, lie inside by path and are refused in the next
    // line as private files.
    EXPECT_EQ(lines("lies outside the image folder " + images), 2);
    EXPECT_EQ(lines("is one of the program's private files"), 2);
    QFile copy(temp + "4321-a.jpg");
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // The content names the path it was written for, so this proves that the copy came from the
    // ordinary image and not from one of the linked files.
    EXPECT_EQ(copy.readAll(), "content of " + QFile::encodeName(images + "sinv/dc2_image/4321-a.jpg"));
}

TEST_P(JobsServer, PathFieldImagesComeOnlyFromBelowTheImageServer)
{
    // The path-field layout: each row names its folder in dc2_imagepath, its references in
    // dc2_referimages. Values that point elsewhere (up, absolute, through a link) are not mailed.
    auto f = MakeForm(Field("dc2_image", "<a2>Images</a2><a6>accept</a6>")
                      + Field("dc2_imagepath", "<a2>Image path</a2><a6>accept</a6>")
                      + Field("dc2_referimages", "<a2>Referred</a2><a6>accept</a6>"));
    // The fields of the definition decide the layout. If the path field were not recognised, the
    // images would be looked up by the other layout and the checks below would test the wrong
    // code.
    ASSERT_TRUE(f->StoreData->structdef->HasImgPath);
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString server = Home() + "/srv/";
    QDir().mkpath(server + "pics");
    const auto write = [](const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(path.toUtf8());
    };
    write(server + "pics/a.jpg");
    write(server + "pics/b.jpg");
    write(outside.path() + "/secret.txt");
    ASSERT_TRUE(QFile::link(outside.path(), server + "link"));
    // Here the folder is in order and the file itself is the link. Checking the folder name alone
    // would let it through.
    ASSERT_TRUE(QFile::link(outside.path() + "/secret.txt", server + "pics/c.jpg"));
    struct Row {
        const char* image;
        QString path;
    };
    // The first two rows are ordinary images. The others reach the file outside by climbing up
    // with .., through a linked folder, and through a linked file.
    const QList<Row> rows{{"a.jpg", "pics"},
                          {"b.jpg", "pics"},
                          {"secret.txt", "../" + QDir(Home()).relativeFilePath(outside.path())},
                          {"secret.txt", "link"},
                          {"c.jpg", "pics"}};
    for (const Row& r : rows) {
        f->SubmitValue("item", "x", "", 0, 0, 0);
        f->SubmitValue("dc2_image", r.image, "", 0, 0, 0);
        f->SubmitValue("dc2_imagepath", r.path, "", 0, 0, 0);
    }
    f->SubmitValue("item", "y", "", 0, 0, 0);
    // The references stand in one text, each behind an @: one ordinary file, one that climbs out
    // of the image server and one through the linked folder.
    f->SubmitValue("dc2_referimages", "@pics/b.jpg@" + QDir(server).relativeFilePath(outside.path())
                                          + "/secret.txt@link/secret.txt", "", 0, 0, 0);
    f->StoreData->LastSavedRecordId = 55;
    Engine->StoreData = f->StoreData.get();
    Engine->CoreParser->RegisterVar("QvpImageServer", u'c', server);
    gf->QuveraPath = Home() + "/q/";
    const QString temp = Home() + "/q/temp/";
    const auto names = [](const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); };
    EXPECT_EQ(Engine->GetImagesForAttachment("i__*.*", ""), temp + "sinv_55");
    EXPECT_EQ(names(temp + "sinv_55"), (QStringList{"a.jpg", "b.jpg"}));
    // Of the three references one is left, so the answer is the file itself and not a folder.
    EXPECT_EQ(Engine->GetImagesForAttachment("", "r__*.*"), temp + "b.jpg");
    EXPECT_FALSE(QFile::exists(temp + "secret.txt"));
    EXPECT_FALSE(QFile::exists(temp + "c.jpg"));
    const auto refused = [this](const QString& field) {
        return int(std::count_if(Traces.begin(), Traces.end(), [&](const QString& t) {
            return t.contains(" named by the field " + field + " lies outside the image folder ");
        }));
    };
    // Three of the five rows are refused. The trace writes the field with a capital P, unlike the
    // definition above, and the search is sensitive to case, so the spelling here has to follow
    // the trace.
    EXPECT_EQ(refused("dc2_imagePath"), 3);
    EXPECT_EQ(refused("dc2_referimages"), 2);
    // Without an image server no path field gives a file, not even one below the program
    // folder; each file is traced and logged with its field.
    Engine->CoreParser->RegisterVar("QvpImageServer", u'c', "");
    gf->DoDebug->Qvp_logfname = Home() + "/errors.txt";
    auto g = MakeForm(Field("dc2_image", "<a2>Images</a2><a6>accept</a6>")
                      + Field("dc2_imagepath", "<a2>Image path</a2><a6>accept</a6>"));
    // The first path is absolute and names a folder with a real image below the program folder;
    // the second lies elsewhere. Without an image server neither may be used, so the location
    // makes no difference.
    for (const Row& r : QList<Row>{{"a.jpg", Home() + "/srv/pics"}, {"secret.txt", outside.path()}}) {
        g->SubmitValue("item", "x", "", 0, 0, 0);
        g->SubmitValue("dc2_image", r.image, "", 0, 0, 0);
        g->SubmitValue("dc2_imagepath", r.path, "", 0, 0, 0);
    }
    g->StoreData->LastSavedRecordId = 56;
    Engine->StoreData = g->StoreData.get();
    // A folder for the record is answered even though nothing was copied into it, so a caller
    // cannot take a non-empty answer as proof of an attachment.
    EXPECT_EQ(Engine->GetImagesForAttachment("i__*.*", ""), temp + "sinv_56");
    EXPECT_EQ(names(temp + "sinv_56"), QStringList());
    EXPECT_FALSE(QFile::exists(temp + "a.jpg"));
    QFile log(Home() + "/errors.txt");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    for (const QString& file : {Home() + "/srv/pics/a.jpg", outside.path() + "/secret.txt"}) {
        const QString line = "The file " + file + " named by the field dc2_imagePath is refused while no image "
                             "server (QvpImageServer) is set and is not attached";
        EXPECT_TRUE(Traces.contains(line)) << line.toStdString();
        EXPECT_TRUE(logged.contains(line)) << logged.toStdString();
    }
}

TEST_P(JobsServer, TheProgramsPrivateFilesAreNeverAttached)
{
    // The image server is the program folder itself: the files there that hold passwords, keys,
    // the definitions and what sessions did (traces, logs, the temporaries of a settings write,
    // other requests' files under temp/) are still not mailed, by name, through a link or a
    // hard link.
    auto f = MakeForm(Field("dc2_image", "<a2>Images</a2><a6>accept</a6>")
                      + Field("dc2_imagepath", "<a2>Image path</a2><a6>accept</a6>")
                      + Field("dc2_referimages", "<a2>Referred</a2><a6>accept</a6>"));
    const QString home = Home() + u'/';
    // The trace and log files can have any name, so the program must know them from its own
    // settings. Setting both here makes the two files in the list below private ones.
    gf->DoDebug->filename = home + "tracemsg.txt";
    gf->DoDebug->Qvp_logfname = home + "Errorslog/qvpjoberrorlog.txt";
    QDir().mkpath(home + "Structures/app");
    QDir().mkpath(home + "Errorslog");
    QDir().mkpath(home + "QvScriptTrace");
    QDir().mkpath(home + "temp/mail1_2");
    QDir().mkpath(home + "q/temp/po_9");
    QDir().mkpath(home + "pics");
    // One sample for each kind of private file, from the top folder and from subfolders. The image
    // server will be the program folder, so by their place they are allowed, and just the rule for
    // private files can hold them back.
    const QStringList secrets{"qvapps.xml",  "qvinstall.ini",         "app.pwd",
                              "Qvprops.xml", "ServiceRequest.LDS",    "tracemsg.txt",
                              "tester.usr",  "Structures/app/app.qvprops", "Errorslog/qvpjoberrorlog.txt",
                              ".qvinstall.ini.Ab12Cd", "Errorslog/qvpmgrerrorlog.txt", "QvScriptTrace/j1.txt",
                              "dLog20261228.txt", "dataupd.txt", "iviewtbl1.txt", "RunPatchesTrace_ASImport.txt",
                              "temp/mail1_2/other.pdf", "q/temp/po_9/photo.jpg"};
    for (const QString& n : secrets + QStringList{"pics/ok.jpg"}) {
        QFile file(home + n);
        // Some of these files were already made by the set-up, among them the application list.
        // They are left as they are, because the fixture still works with them.
        if (file.exists())
            continue;
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << n.toStdString();
        file.write("secret " + n.toUtf8());
    }
    // Three ways round the names follow: a link to a private file, a link to a folder that holds
    // private files, and a hard link. Their own names look like ordinary images.
    ASSERT_TRUE(QFile::link(home + "qvinstall.ini", home + "pics/innocent.jpg"));
    ASSERT_TRUE(QFile::link(home + "Structures", home + "pics/defs"));
    ASSERT_EQ(::link(QFile::encodeName(home + "qvinstall.ini").constData(), QFile::encodeName(home + "pics/hard.jpg").constData()),
              0);
    struct Row {
        QString image, path;
    };
    // A row may list several files of one folder. Just ok.jpg in the pics row is an ordinary
    // image; it shows that a refused neighbour does not take the others of its row with it.
    const QList<Row> rows{{"qvapps.xml,qvinstall.ini,app.pwd,Qvprops.xml,ServiceRequest.LDS,tracemsg.txt,tester.usr", ""},
                          {"app.qvprops", "Structures/app"},
                          {"qvpjoberrorlog.txt,qvpmgrerrorlog.txt", "Errorslog"},
                          {".qvinstall.ini.Ab12Cd,dLog20261228.txt,dataupd.txt,iviewtbl1.txt,RunPatchesTrace_ASImport.txt", ""},
                          {"j1.txt", "QvScriptTrace"},
                          {"other.pdf", "temp/mail1_2"},
                          {"photo.jpg", "q/temp/po_9"},
                          {"innocent.jpg,ok.jpg,hard.jpg", "pics"},
                          {"app.qvprops", "pics/defs/app"}};
    for (const Row& r : rows) {
        f->SubmitValue("item", "x", "", 0, 0, 0);
        f->SubmitValue("dc2_image", r.image, "", 0, 0, 0);
        f->SubmitValue("dc2_imagepath", r.path, "", 0, 0, 0);
    }
    f->SubmitValue("item", "y", "", 0, 0, 0);
    f->SubmitValue("dc2_referimages", "@qvinstall.ini@pics/innocent.jpg@Structures/app/app.qvprops", "", 0, 0, 0);
    f->StoreData->LastSavedRecordId = 57;
    Engine->StoreData = f->StoreData.get();
    Engine->CoreParser->RegisterVar("QvpImageServer", u'c', Home());
    gf->QuveraPath = home + "q/";
    const QString temp = home + "q/temp/";
    const auto refused = [this](const QString& field) {
        return int(std::count_if(Traces.begin(), Traces.end(), [&](const QString& t) {
            return t.contains(" named by the field " + field + " is one of the program's private files");
        }));
    };
    EXPECT_EQ(Engine->GetImagesForAttachment("i__*.*", ""), temp + "ok.jpg");
    EXPECT_EQ(QDir(temp).entryList(QDir::Files), QStringList{"ok.jpg"});
    // The names per row add up to this number: 7 + 1 + 2 + 5 + 1 + 1 + 1 + 2 + 1 = 21. The pics
    // row counts 2, as ok.jpg is taken. Adding a file to the rows above means raising the number
    // here.
    EXPECT_EQ(refused("dc2_imagePath"), 21) << Traces.filter("named by the field").join("\n").toStdString();
    // None of the three references is taken, and the answer is the folder of the record, which is
    // empty.
    EXPECT_EQ(Engine->GetImagesForAttachment("", "r__*.*"), temp + "sinv_57");
    EXPECT_EQ(QDir(temp + "sinv_57").entryList(QDir::Files), QStringList());
    EXPECT_EQ(refused("dc2_referimages"), 3);
}

TEST_P(JobsServer, UploadedFilesComeOnlyFromBelowTheImageFolders)
{
    // The record's qvpfilepath_doc names the folder of its qvpfile_doc: only folders below the
    // image server, else below the image folder, give files.
    auto f = MakeForm(Field("qvpfile_doc", "<a2>Files</a2><a6>accept</a6>")
                      + Field("qvpfilepath_doc", "<a2>File path</a2><a6>accept</a6>"));
    const QString home = Home() + u'/';
    gf->DoDebug->Qvp_logfname = home + "errors.txt";
    QDir().mkpath(home + "images/up");
    QDir().mkpath(home + "srv/up");
    for (const QString n : {"images/up/in.txt", "images/plain.txt", "images/up/qvinstall.ini", "srv/up/far.txt"}) {
        QFile file(home + n);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(n.toUtf8());
    }
    struct Row {
        QString files, path;
    };
    // The first row points to a system folder, the second holds an ordinary file beside one named
    // like the settings, the third gives no path, and the fourth ends its path with a file name of
    // which just the folder part counts. That makes five files in all.
    const QList<Row> rows{{"hostname", "/etc/"},
                          {"in.txt,qvinstall.ini", home + "images/up/"},
                          {"plain.txt", ""},
                          {"far.txt", home + "srv/up/x.txt"}};
    for (const Row& r : rows) {
        f->SubmitValue("item", "x", "", 0, 0, 0);
        f->SubmitValue("qvpfile_doc", r.files, "", 0, 0, 0);
        f->SubmitValue("qvpfilepath_doc", r.path, "", 0, 0, 0);
    }
    f->StoreData->LastSavedRecordId = 58;
    Engine->StoreData = f->StoreData.get();
    gf->QuveraPath = home + "q/";
    const QString temp = home + "q/temp/";
    const auto lines = [this](const QString& reason) {
        return int(std::count_if(Traces.begin(), Traces.end(),
                                 [&](const QString& t) { return t.contains(" named by the field qvpfilepath_doc " + reason); }));
    };
    // One setting of the two folder variables with the files it should give, and how many are
    // refused as outside or because neither folder is set.
    struct Case {
        const char* what;
        QString server, imagePath;
        QStringList taken;
        int outside, neither;
    };
    // The five files are accounted for in each case. With the image folder two are taken, two lie
    // outside and one is private. With the image server one is taken and four lie outside,
    // although the image folder is set too: the server has priority.
    const QList<Case> cases{
        {"neither set", "", "", {}, 0, 5},
        {"the image folder", "", home + "images/", {"in.txt", "plain.txt"}, 2, 0},
        {"the image server", home + "srv", home + "images/", {"far.txt"}, 4, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The counts below are per case, so the traces of the case before must go.
        Traces.clear();
        Engine->CoreParser->RegisterVar("QvpImageServer", u'c', c.server);
        Engine->CoreParser->RegisterVar("QvpImagePath", u'c', c.imagePath);
        // The request's folder is named from this variable. A new name for each case keeps files
        // gathered earlier out of the listing.
        Engine->CoreParser->RegisterVar("Qvp_EmailFiles", u'c', "up" + QString::number(++n));
        // Several files come in the request's folder, one file beside it.
        const QString result = Engine->GetUploadedFilesForAttachment("*.*");
        const QFileInfo info(result);
        // The answer may be a folder or one file, and both are brought into the same list form.
        // When nothing is taken it must still be a folder: an empty answer would give a list with
        // one empty name, which is not equal to the empty list.
        EXPECT_EQ(info.isDir() ? QDir(result).entryList(QDir::Files, QDir::Name) : QStringList{info.fileName()}, c.taken);
        EXPECT_EQ(lines("lies outside the image folder "), c.outside);
        EXPECT_EQ(lines("is refused while neither an image server (QvpImageServer) nor an image folder "
                        "(QvpImagePath) is set"),
                  c.neither);
        // The image folder holds a file named as the installation settings: never taken.
        EXPECT_EQ(lines("is one of the program's private files"), c.taken.contains("in.txt") ? 1 : 0);
    }
    EXPECT_FALSE(QFile::exists(temp + "hostname"));
    QFile log(home + "errors.txt");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // A refusal is written to the error log as well as to the traces, so it can still be found
    // after a run without anyone watching.
    EXPECT_TRUE(log.readAll().contains("The file /etc/hostname named by the field qvpfilepath_doc lies outside the image folder "));
}

TEST_P(JobsServer, ALinkSwappedInAfterTheCheckIsNeverCopied)
{
    // The attached name is swapped for a link to a file outside at the two points that matter:
    // after the check, before the copy (the copy must still be the file that was checked), and
    // before the check (the link is refused). The swap happens on every try, on any schedule.
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString home = Home() + u'/';
    QDir().mkpath(home + "srv/pics");
    {
        QFile secret(outside.path() + "/secret.txt");
        ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
        secret.write("outside");
    }
    // Two forms are prepared, one per gatherer: images uses the path fields, uploads the upload
    // fields. Both point to the same x.jpg, so the same swap tests both ways of copying.
    auto images = MakeForm(Field("dc2_image", "<a2>Images</a2><a6>accept</a6>")
                           + Field("dc2_imagepath", "<a2>Image path</a2><a6>accept</a6>"));
    images->SubmitValue("item", "x", "", 0, 0, 0);
    images->SubmitValue("dc2_image", "x.jpg", "", 0, 0, 0);
    images->SubmitValue("dc2_imagepath", "pics", "", 0, 0, 0);
    images->StoreData->LastSavedRecordId = 59;
    auto uploads = MakeForm(Field("qvpfile_doc", "<a2>Files</a2><a6>accept</a6>")
                            + Field("qvpfilepath_doc", "<a2>File path</a2><a6>accept</a6>"));
    uploads->SubmitValue("item", "x", "", 0, 0, 0);
    uploads->SubmitValue("qvpfile_doc", "x.jpg", "", 0, 0, 0);
    uploads->SubmitValue("qvpfilepath_doc", home + "srv/pics/", "", 0, 0, 0);
    uploads->StoreData->LastSavedRecordId = 60;
    Engine->CoreParser->RegisterVar("QvpImageServer", u'c', home + "srv");
    gf->QuveraPath = home + "q/";
    // Tracing is not looked at in this test and would add lines for each of the many runs, so the
    // sink does nothing.
    gf->DoDebug->Msg = [](const QString&) {};
    gf->DoDebug->Qvp_logfname = home + "errors.txt";
    const QByteArray name = QFile::encodeName(home + "srv/pics/x.jpg");
    const QByteArray file = QFile::encodeName(home + "srv/pics/.file"), link = QFile::encodeName(home + "srv/pics/.link");
    const QByteArray target = QFile::encodeName(outside.path() + "/secret.txt");
    // Puts an ordinary file under the attached name. It is written beside it and then renamed,
    // which replaces the name in one step. Opening the name itself would follow a link left by the
    // round before and overwrite the file outside.
    const auto placeFile = [&] {
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "inside", 6), 6);
        ::close(fd);
        ASSERT_EQ(::rename(file.constData(), name.constData()), 0);
    };
    // Puts the link under the attached name. symlink fails when its name exists, so the link is
    // made under another name, after removing a leftover, and renamed over the attached one in one
    // step.
    const auto placeLink = [&] {
        ::unlink(link.constData());
        ASSERT_EQ(::symlink(target.constData(), link.constData()), 0);
        ASSERT_EQ(::rename(link.constData(), name.constData()), 0);
    };
    // One way of gathering files: its label for failure messages, the form whose record it reads,
    // and the call to make. The form pointer is borrowed; images and uploads own the forms and
    // outlive the list.
    struct Gatherer {
        const char* what;
        TDbCall* form;
        std::function<QString()> run;
    };
    const QList<Gatherer> gatherers{
        {"path fields", images.get(), [this] { return Engine->GetImagesForAttachment("i__*.*", ""); }},
        {"uploads", uploads.get(), [this] { return Engine->GetUploadedFilesForAttachment("*.*"); }}};
    const QString copy = home + "q/temp/x.jpg";
    // Gives the bytes of the copy, or none when the answer is another path. It then removes the
    // copy, as a file already in the temp folder is not overwritten and would be read again in the
    // next try.
    const auto copied = [&copy](const QString& result) {
        QFile f(copy);
        const QByteArray bytes = result == copy && f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        QFile::remove(copy);
        return bytes;
    };
    for (const Gatherer& g : gatherers) {
        SCOPED_TRACE(g.what);
        Engine->StoreData = g.form->StoreData.get();
        for (int i = 0; i < 5; ++i) {
            // Checked as the file inside, then swapped for the link: the checked file is copied.
            placeFile();
            int swaps = 0;
            // The engine calls this hook after it has checked the file and before it copies it.
            // The swap therefore happens at the same point in every try and does not depend on how
            // two threads happen to run.
            Engine->BeforeGatheredCopy = [&](const QString&) {
                ++swaps;
                placeLink();
            };
            EXPECT_EQ(copied(g.run()), "inside") << "try " << i;
            // Without this count the test could pass although the hook was never called and
            // nothing was swapped.
            EXPECT_EQ(swaps, 1);
            // The link is there before the check: nothing is copied, and never the file outside.
            Engine->BeforeGatheredCopy = nullptr;
            placeLink();
            // The empty bytes mean that no copy was made. Had the link been followed, the word
            // "outside" would be here.
            EXPECT_EQ(copied(g.run()), QByteArray()) << "try " << i;
        }
        Engine->BeforeGatheredCopy = nullptr;
    }
}

TEST_P(JobsServer, PushMessagesByteForByte)
{
    // The rows differ from the calls in letter case, for the user as well as for the project, and
    // one device belongs to another project. User and project have to match in any case, and the
    // device of the other project must be left out.
    DbAdmin->Exec("create table qv_mobilenotify (username varchar(30), projectname varchar(30), firebase_id varchar(200))");
    DbAdmin->Exec("insert into qv_mobilenotify values ('Alice', 'Sales', 'tok-a')");
    DbAdmin->Exec("insert into qv_mobilenotify values ('bob', 'sales', 'tok-b')");
    DbAdmin->Exec("insert into qv_mobilenotify values ('carol', 'other', 'tok-c')");
    DbAdmin->Exec("create table qvpages (name varchar(30), caption varchar(50))");
    DbAdmin->Exec("insert into qvpages values ('pg12', 'Dashboard')");
    gf->AppName = "Sales";
    TMarvexEVAL& p = *Engine->CoreParser;
    // The recipients can come from a variable: :mgr stands for these three names. Two of them have
    // a device in this project, and the tokens follow the order of this list, not the order of the
    // rows.
    p.RegisterVar("mgr", u'c', "bob,carol,alice");
    p.RegisterVar("rid", u'n', "42");
    EXPECT_EQ(Engine->PushMessage("alice", "T", "Hello \"you\"", "", "", ""),
              QStringLiteral(R"({"to":"tok-a","notification":{"title":"T","body":"Hello \"you\""},)"
                             R"("data":{"project_details":{"projectname":"Sales"}}})"));
    // In the button text $ separates buttons, the caption ends at the colon and ^ separates the
    // attributes; tstruct is written as transid, and the ids are numbered btn1, btn2. In the click
    // text :rid is replaced by 42 and = becomes ~. With two devices the message has
    // registration_ids in place of to.
    EXPECT_EQ(Engine->PushMessage(":mgr", "T", "B", "Approve:tstruct=leave^btn_icon=check$Open:url=x", "msg=Done,color=green",
                                  "transid=leave^recordid=:rid"),
              QStringLiteral(R"({"registration_ids":["tok-b","tok-a"],"notification":{"title":"T","body":"B"},"data":{)"
                             R"("buttons":[{"btn_cap":"Approve","id":"btn1","transid":"leave","btn_icon":"check"},)"
                             R"({"btn_cap":"Open","id":"btn2","url":"x"}],"status":{"msg":"Done","color":"green"},)"
                             R"("msg_onclick":{"type":"t","value":"transid~leave^recordid~42"},)"
                             R"("project_details":{"projectname":"Sales"}}})"));
    // Without options no status; a page caption in any case; a user without a device.
    EXPECT_EQ(Engine->PushMessage("nobody", "T", "B", "", "msg=Done", "dashboard"),
              QStringLiteral(R"({"to":"","notification":{"title":"T","body":"B"},"data":{)"
                             R"("msg_onclick":{"type":"h","value":"qvpage_id~pg12"},)"
                             R"("project_details":{"projectname":"Sales"}}})"));
}

TEST_P(JobsServer, PushGoesToTheSendPathWithTheServerKey)
{
    DbAdmin->Exec("create table qv_mobilenotify (username varchar(30), projectname varchar(30), firebase_id varchar(200))");
    DbAdmin->Exec("insert into qv_mobilenotify values ('alice', 'app', 'tok-a')");
    DbAdmin->Exec(TQvExecAPI::ApiJobTableSql(Pg ? TDbKind::Postgre : TDbKind::MySql));
    gf->AppName = "app";
    QProcess server;
    // A small server in a separate process takes the place of the push service and sends back what
    // it received, so the test can see the request as it went out.
    server.start("python3", {QDir(QV_TEST_SOURCE_DIR).filePath("PushTestServer.py")});
    ASSERT_TRUE(server.waitForStarted(10000) && server.waitForReadyRead(10000));
    // The server chooses its port and prints it as its first line; the wait above makes sure that
    // this line is there.
    const int port = server.readLine().trimmed().toInt();
    // Not configured: no request goes out.
    EXPECT_THROW(Engine->PushNotify("alice", "T", "B", "", "", ""), EQvError);
    // A made-up key of 152 equal characters. Its length matters more than its content: the whole
    // of it has to arrive in the header, and none of its full text may be in the stored row.
    const QString key(152, u'k');
    SetInstallSetting("PushServiceUrl", QString("http://127.0.0.1:%1/").arg(port));
    SetInstallSetting("PushServerKey", key);
    const QString reply = Engine->PushNotify("alice", "T", "B", "", "", "");
    // The same message is built once more without sending, to compare it with the body the server
    // echoed.
    const QString body = Engine->PushMessage("alice", "T", "B", "", "", "");
    // The reply comes as lines; the body went out unchanged.
    EXPECT_EQ(QString(reply).remove(u'\r').trimmed(), "auth=key=" + key + "\n" + body);
    // The job row keeps the header masked.
    const auto rows = Rows("select header from qvapijobdetails");
    ASSERT_EQ(rows.size(), 1);
    // The header is stored with its name, so the row still shows that an authorization was sent,
    // but the key itself must not be readable in the job table.
    EXPECT_FALSE(rows[0][0].contains(key));
    EXPECT_TRUE(rows[0][0].startsWith("Authorization=")) << rows[0][0].toStdString();
    server.kill();
    server.waitForFinished(5000);
}

// A repost that takes back what a record's genmap posted (Action "c") cancels the documents with
// the record's own cancel remarks, as a cancel in the form does.
TEST_P(JobsServer, ARepostCancelGivesTheDocumentsTheRecordsCancelRemarks)
{
    for (const QString& sql : DefinitionTableStatements(Pg))
        if (sql.startsWith("create table tstructs "))
            DbAdmin->Exec(sql);
    gf->AppName = "app";
    QDir().mkpath(gf->StartPath + "Structures/app");
    const QString n = Num();
    // The table of the documents the genmap creates. It has the columns cancel and cancelremarks,
    // which the repost has to fill, and docref and total, which the genmap takes from the record.
    DbAdmin->Exec("create table tt (ttid " + n + "(16), sourceid " + n + "(16), mapname varchar(20), cancel varchar(1), "
                  "cancelremarks varchar(100), username varchar(50), modifiedon " + Stamp()
                  + " null, docref varchar(30), total " + n + "(10,2))");
    // The target form is stored before the record is saved, because saving runs the genmap, which
    // needs the definition of the form it posts to.
    Provider->SetStructure("tstructs", "tgt", "Target",
                           LoadXMLData("<tgt name=\"tgt\"><tgt cat=\"tstruct\"><a1>tgt</a1></tgt>" + Dc(1, "<a5>tt</a5>")
                                       + Field("docref", "<a12>True</a12>")
                                       + Field("total", "<a12>True</a12><a3>Numeric</a3>") + "</tgt>"),
                           false);
    // The mapping takes docno to docref and amt to total. The same text goes into the stored
    // definition and into the form made below, so the save and the later repost work with one
    // mapping.
    const QString genmap = "<gm1 cat=\"genmap\"><a1>gm1</a1><a3>tgt</a3><a4>dc1</a4><a6>True</a6><a8><docref "
                           "type=\"field\">docno</docref><total type=\"field\">amt</total></a8></gm1>";
    Provider->SetStructure("tstructs", "sinv", "Invoice",
                           LoadXMLData(Definition(EntryElements(genmap), QStringLiteral("<a1>sinv</a1>"))), false);
    auto f = MakeForm(genmap);
    Submit(*f);
    SaveThroughCaller(*f);
    ASSERT_EQ(f->ErrorStr, "");
    const QString id = Rows("select tid from t").value(0).value(0);
    // Saving posted one document that is not cancelled. Without this starting point the last check
    // could not tell what the repost changed.
    ASSERT_EQ(Rows("select docref, cancel from tt"), (QList<QStringList>{{"D1", "F"}}));
    // The record is cancelled by a plain update behind the form's back. No genmap runs for it, so
    // the document still stands as not cancelled until the repost.
    DbAdmin->Exec("update t set cancel = 'T', cancelremarks = 'wrong party'");
    DbAdmin->Exec("create table repostgenmap (transid varchar(10), recordid " + n + "(16), genmapname varchar(100), "
                  "status " + n + "(2), errormsg varchar(500), jobid varchar(10), jobdate " + Stamp()
                  + " null, Action varchar(1))");
    DbAdmin->Exec("insert into repostgenmap (transid, recordid, status, jobid, Action) values ('sinv', " + id
                  + ", 0, 'J1', 'c')");
    Engine->RepostGenmap();
    // The row changes from 0 to 1 and has no error text, so the repost counted as done.
    EXPECT_EQ(Rows("select status, errormsg from repostgenmap"), (QList<QStringList>{{"1", "<null>"}}))
        << LogText().toStdString();
    // The document is kept and marked as cancelled, and the remark is the one the record carries
    // in its own table; the repost row has no remark to take it from.
    EXPECT_EQ(Rows("select docref, cancel, cancelremarks from tt"), (QList<QStringList>{{"D1", "T", "wrong party"}}));
}

// Runs the tests above once for each of the two servers. The parameter reaches the fixture, and a
// test that needs different SQL or a different expected text branches on Pg.
INSTANTIATE_TEST_SUITE_P(Servers, JobsServer, ::testing::Values("PG", "MY"));

} // namespace
