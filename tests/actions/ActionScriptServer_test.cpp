// The engine's script functions with a database, on both servers: field access over a grid,
// attachments, posts of one transaction, and the rapid import's worker job.

#include "EntryServerTest.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "UMarvexEVAL.h"
#include "uDoCoreAction.h"
#include "uDoDebug.h"

#include <QDir>

namespace {

// Fixture for the tests that need a real database. It adds the definition tables to those of the
// entry tests and fills the session globals the engine reads, so a test just builds a
// TDoCoreAction on Provider.
class ScriptServer : public EntryServerTest {
protected:
    void CreateTables() override
    {
        EntryServerTest::CreateTables();
        for (const QString& sql : DefinitionTableStatements(Pg))
            DbAdmin->Exec(sql);
    }
    void SetUp() override
    {
        EntryServerTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so it is tested here before
        // Session is dereferenced.
        if (IsSkipped())
            return;
        gf->StartPath = Home() + u'/';
        gf->userroles = QStringLiteral("default");
        gf->AppName = QStringLiteral("app");
        gf->connectionname = Session->Connection->ConnectionName;
    }
    // Stores the entry definition as the tstruct sinv, under the folder named after gf->AppName. A
    // test that loads the structure by name has to call this first.
    void StoreStructure()
    {
        QDir().mkpath(HomePath(QStringLiteral("Structures/app")));
        Provider->SetStructure("tstructs", "sinv", "sinv",
                               LoadXMLData(Definition(EntryElements(), QStringLiteral("<a1>sinv</a1>"))), false);
    }
};

TEST_P(ScriptServer, FieldAccessOnAGridOfThreeRows)
{
    auto f = MakeForm();
    // Three submitted values leave three grid rows, so qty=disable expands into qty001F2, qty002F2
    // and qty003F2: field name, three-digit row and the suffix of the grid.
    Submit(*f, {"a", "b", "c"});
    TDoCoreAction engine(Provider.get());
    engine.StoreData = f->StoreData.get();
    engine.DoFieldAccess(QString(), QStringLiteral("qty=disable"), QStringLiteral("save=hide"), QString());
    EXPECT_EQ(engine.formControlNode,
              QStringLiteral("{\"formcontrol\":[{\"readonlytrans\":\"no\"},{\"fldname\":\"qty001F2\",\"fldact\":\"disable\"},"
                             "{\"fldname\":\"qty002F2\",\"fldact\":\"disable\"},{\"fldname\":\"qty003F2\",\"fldact\":\"disable\"},"
                             "{\"btnname\":\"save\",\"btnact\":\"hide\"},"));
    auto empty = MakeForm();
    TDoCoreAction second(Provider.get());
    second.StoreData = empty->StoreData.get();
    // Hide is lower-cased. A form with no submitted rows still addresses qty in row 001, while
    // amt, outside the grid, takes row 000 and F0. The unknown field nosuch and docno with an
    // empty action add nothing.
    second.DoFieldAccess(QString(), QStringLiteral("qty=Hide|amt=disable|nosuch=hide|docno="), QString(), QString());
    EXPECT_EQ(second.formControlNode,
              QStringLiteral("{\"formcontrol\":[{\"readonlytrans\":\"no\"},{\"fldname\":\"qty001F2\",\"fldact\":\"hide\"},"
                             "{\"fldname\":\"amt000F0\",\"fldact\":\"disable\"},"));
}

TEST_P(ScriptServer, ValuesToTheFormAndPageCommands)
{
    auto f = MakeForm();
    TDoCoreAction engine(Provider.get());
    // Three states follow in order: no StoreData returns empty although there is no handler,
    // StoreData without a handler raises, and a handler gets the text unchanged while its answer
    // is dropped.
    EXPECT_EQ(engine.DoSetValueInScript(QStringLiteral("a=b")), QString()) << "no form store: nothing to do";
    engine.StoreData = f->StoreData.get();
    EXPECT_THROW(engine.DoSetValueInScript(QStringLiteral("a=b")), EQvError);
    QString given;
    engine.SetValueForScript = [&](const QString& v) {
        given = v;
        return QStringLiteral("ignored");
    };
    EXPECT_EQ(engine.DoSetValueInScript(QStringLiteral("a=b")), QString());
    EXPECT_EQ(given, QStringLiteral("a=b"));

    // A page the store does not hold still gets its command; names lower-cased, values looked up.
    engine.CoreParser->RegisterVar(QStringLiteral("x"), u'c', QStringLiteral("1,5"));
    engine.Container = QStringLiteral("pop");
    // The leading colon of a name is dropped, and the value is looked up whether written :x or x,
    // so both names receive 1,5. The lists are joined with commas here, where opentstruct uses
    // ###.
    EXPECT_EQ(engine.DoPageLoad(QStringLiteral("pg1"), QStringLiteral(":Cust=:x|N=x")), QStringLiteral("pageload,pg1"));
    EXPECT_EQ(engine.cmdnode, QStringLiteral("{\"command\":[{\"cmd\":\"loadpage\",\"cmdval\":\"pg1\",\"showin\":\"pop\","
                                             "\"pname\":\"cust,n\",\"pvalue\":\"1,5,1,5\"},"));
    EXPECT_TRUE(engine.Moved_To_Other_Page);
}

TEST_P(ScriptServer, AttachStoresIntoTheTableItMakes)
{
    TDoCoreAction engine(Provider.get());
    engine.sName = QStringLiteral("sinv");
    engine.RecId = QStringLiteral("0");
    // The length is given because a NUL follows the first five bytes and QByteArray would stop
    // there. Reading 15 bytes back shows that the content is stored as binary.
    const QString file = WriteHomeFile(QStringLiteral("att.txt"), QByteArray("bytes\0of a file", 15));
    try {
        engine.DoAttach(file);
        ADD_FAILURE();
    } catch (const EQvError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Recordid not found for attach"));
    }
    engine.RecId = QStringLiteral("3");
    EXPECT_EQ(engine.DoAttach(file), QStringLiteral("File attached successfully"));
    EXPECT_TRUE(engine.msgnode.endsWith(QStringLiteral("File attached successfully,")));
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from sinvattach"), "1");
    // recid joins record id and file name with a dollar sign, so it names one file of one record.
    // The second attach of 3$att.txt therefore meets the existing row.
    EXPECT_EQ(DbAdmin->Scalar("select recid from sinvattach"), "3$att.txt");
    // Attached again: the same row, the table kept.
    EXPECT_EQ(engine.DoAttach(file), QStringLiteral("File attached successfully"));
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from sinvattach"), "1");
    QFile back(Provider->ViewAttachment(QStringLiteral("sinvattach"), QStringLiteral("3"), QStringLiteral("att.txt")));
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), QByteArray("bytes\0of a file", 15));
    // The structure name becomes part of the table name, as sinv gives sinvattach, and a table
    // name cannot be a bound value. A name with other characters, or an empty one, has to raise.
    engine.sName = QStringLiteral("x;drop table t");
    EXPECT_THROW(engine.DoAttach(file), EQvError);
    engine.sName.clear();
    EXPECT_THROW(engine.DoAttach(file), EQvError);
}

TEST_P(ScriptServer, PostSavesInOneTransaction)
{
    StoreStructure();
    DbAdmin->Exec("create table qverrorlog (username varchar(15), eventdate " + Stamp()
                  + ", sname varchar(15), actname varchar(15), errormsg varchar(250))");
    TDoCoreAction engine(Provider.get());
    TMarvexEVAL& p = *engine.CoreParser;
    p.RegisterVar(QStringLiteral("d"), u'c', QStringLiteral("P1"));
    p.RegisterVar(QStringLiteral("a"), u'n', QStringLiteral("5"));
    // A pair reads target=source, and the source may be written :d or plain a. With no transaction
    // open, the post starts its own and commits it.
    EXPECT_EQ(engine.DoPost(QStringLiteral("sinv"), QString(), QStringLiteral("docno=:d|amt=a")), QStringLiteral("done"));
    EXPECT_TRUE(engine.msgnode.endsWith(QStringLiteral("Transaction commited,"))) << engine.msgnode.toStdString();
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from t where docno = 'P1'"), "1");
    EXPECT_FALSE(Session->InTransaction());

    // An open transaction is used, and the post ends it.
    p.RegisterVar(QStringLiteral("d"), u'c', QStringLiteral("P2"));
    // DoPost joins this open transaction and also commits it, so a caller cannot go on with its
    // own transaction after a post.
    Session->StartTransaction(gf->connectionname);
    engine.DoPost(QStringLiteral("sinv"), QString(), QStringLiteral("docno=:d|amt=:a"));
    EXPECT_FALSE(Session->InTransaction());
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from t where docno = 'P2'"), "1");

    // A failing save: rolled back, the message replied and a row in the error log.
    p.RegisterVar(QStringLiteral("d"), u'c', QString());
    // The earlier posts left their commit message in msgnode; without the reset the check for its
    // absence would fail.
    engine.ResetReplies();
    // An empty docno makes the save fail, yet the reply is still done; the failure is told by the
    // message.
    EXPECT_EQ(engine.DoPost(QStringLiteral("sinv"), QString(), QStringLiteral("docno=:d|amt=:a")), QStringLiteral("done"));
    EXPECT_FALSE(engine.msgnode.contains(QStringLiteral("Transaction commited")));
    EXPECT_NE(engine.msgnode, QStringLiteral("{\"message\":[{\"msg\":\""));
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from t"), "2");
    // The log row outlives the rollback that removed the record, so it is not part of the undone
    // work. The count of 2 above is P1 and P2.
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from qverrorlog where sname = 'sinv'"), "1");
    EXPECT_FALSE(Session->InTransaction());
}

// A rapid import that records the worker's posts; the select text says what happens.
class TRapidImport : public IDataImport {
public:
    // The list belongs to the test and must outlive the jobs, because the importers are owned by
    // the engine that asks the factory for them.
    explicit TRapidImport(QStringList* c) : Calls(c) {}
    void ReadFromSqlResult(const QString&, const QString&, const QString&, const QString&, int) override {}
    void ReadFromCSV(const QString&, const QString&, const QString&, const QString&, const QString&) override {}
    void ReadFromExcel(const QString&, const QString&, const QString&, const QString&, const QString&,
                       TClientDataSet&) override
    {
    }
    void ReadFromIviewRows(const QString&, const QString&, const QString&, const QString&) override {}
    void RapidSQLPost_C(const QString& sql, const QString& t, const QString& g, const QString& p, const QString& from,
                        const QString&, const QString&) override
    {
        // Recorded before the throws below, so a failing post counts as a call too. TempTableName
        // and ActJobId are inherited fields and show what the engine set before posting.
        Calls->append(sql + u'|' + t + u'|' + g + u'|' + p + u'|' + from + u'|' + TempTableName + u'|' + ActJobId);
        AppendOnly.append(OnlyAppend);
        if (sql == QLatin1String("fail"))
            throw EQvError(QStringLiteral("duplicate key"));
        if (sql == QLatin1String("av"))
            throw EQvError(QStringLiteral("Access Violation at address 0"));
        // Six different values with the sum 21. They are set after the throws, so a failed post
        // leaves the importer's counters untouched.
        InsCnt = 1;
        UpdCnt = 2;
        InsCntWithErr = 3;
        UpdCntWithErr = 4;
        TotCnt = 5;
        FailedCount = 6;
    }
    QStringList* Calls;
    // Static because the test has no handle on the importer. The runs on both servers share it, so
    // it is cleared before a job is checked.
    static inline QList<bool> AppendOnly;
};

TEST_P(ScriptServer, CsvImportJobPostsTheWorkersRows)
{
    DbAdmin->Exec("create table qvimpdatauploadjobs (jobid varchar(100), Ttransid varchar(5), actname varchar(15), "
                  "temptablename varchar(30), primaryfield varchar(30), groupfield varchar(30), selectscript "
                  "varchar(4000), username varchar(20), status varchar(50))");
    // The select text is the second placeholder although it is the last parameter. The values land
    // inside SQL quotes, so they must not contain a single quote.
    const auto row = [&](const char* job, const char* user, const char* status, const char* select) {
        DbAdmin->Exec(QStringLiteral("insert into qvimpdatauploadjobs values ('%1', 'sinv', 'a', 'tmp1', 'docno', 'grp', "
                                     "'%2', '%3', '%4')")
                          .arg(QLatin1String(job), QLatin1String(select), QLatin1String(user), QLatin1String(status)));
    };
    // Three rows share j1, and the job must take the one whose user is gf->username and whose
    // status is inprogress. If a condition were lost, the other select texts would show up in
    // calls.
    row("j1", "u1", "inprogress", "ok");
    row("j1", "u2", "inprogress", "other user");
    row("j1", "u1", "done", "other status");
    row("j2", "u1", "inprogress", "other job");
    row("j3", "u1", "inprogress", " ");
    row("j4", "u1", "inprogress", "fail");
    row("j5", "u1", "inprogress", "av");
    gf->username = QStringLiteral("u1");
    QStringList calls;
    const auto job = [&](const QString& id) {
        auto e = std::make_unique<TDoCoreAction>(Provider.get());
        e->DataImportFactory = [&](TQvProvider*) { return std::make_unique<TRapidImport>(&calls); };
        e->ForQvImportFunc = true;
        e->Start_ThreadID = QStringLiteral("2");
        e->ImpJobid = id;
        return e;
    };

    TRapidImport::AppendOnly.clear();
    auto e1 = job(QStringLiteral("j1"));
    e1->DoCSVImportJob();
    // In order: select text, Ttransid, group field, primary field, Start_ThreadID, temporary table
    // and job id.
    EXPECT_EQ(calls, QStringList{QStringLiteral("ok|sinv|grp|docno|2|tmp1|j1")});
    // A worker that sets nothing else posts append-only.
    EXPECT_EQ(TRapidImport::AppendOnly, QList<bool>{true});
    TRapidImport::AppendOnly.clear();
    auto e0 = job(QStringLiteral("j1"));
    e0->OnlyAppend = false;
    e0->DoCSVImportJob();
    EXPECT_EQ(TRapidImport::AppendOnly, QList<bool>{false});
    TRapidImport::AppendOnly.clear();
    calls.clear();
    EXPECT_EQ(e1->errmsg, QString());
    EXPECT_EQ(e1->InsCnt + e1->UpdCnt + e1->InsCntWithErr + e1->UpdCntWithErr + e1->TotCnt + e1->FailedCount, 21);
    EXPECT_EQ(e1->FailedCount, 6);
    EXPECT_TRUE(gf->DoDebug->isservice) << "the worker's session is marked as a service";
    EXPECT_FALSE(e1->isCSVDataUpload);

    calls.clear();
    // Three ids that must end quietly: one whose quotes would match other rows if they were read
    // as SQL, an empty one, and j3, whose select text is blank.
    for (const char* id : {"x' or '1'='1", "", "j3"}) {
        auto e = job(QLatin1String(id));
        e->DoCSVImportJob();
        EXPECT_EQ(e->errmsg, QString()) << id;
        EXPECT_EQ(e->TotCnt, 0) << id;
    }
    EXPECT_TRUE(calls.isEmpty()) << calls.join(u'\n').toStdString();

    auto e4 = job(QStringLiteral("j4"));
    e4->DoCSVImportJob();
    // An ordinary failure is answered and not raised: the @error* mark, the exception's message,
    // then the row's Ttransid.
    EXPECT_EQ(e4->errmsg, QStringLiteral("@error*duplicate key in sinv"));
    EXPECT_TRUE(e4->ErrInImport);
    EXPECT_EQ(e4->TotCnt, 0) << "counters are copied only after a successful post";

    auto e5 = job(QStringLiteral("j5"));
    // A message with Access Violation leaves the job as an exception instead, and the upload flag
    // must be cleared on that way out too.
    try {
        e5->DoCSVImportJob();
        ADD_FAILURE();
    } catch (const EQvError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Access Violation at address 0"));
    }
    EXPECT_FALSE(e5->isCSVDataUpload);

    // Without the data import every row answers its error.
    auto e6 = job(QStringLiteral("j1"));
    e6->DataImportFactory = nullptr;
    e6->DoCSVImportJob();
    EXPECT_EQ(e6->errmsg, QStringLiteral("@error*The data import is not available in sinv"));
    // The job switched this flag on in gf and not in the engine, so destroying the workers does
    // not reset it.
    gf->DoDebug->isservice = false;
}

INSTANTIATE_TEST_SUITE_P(Servers, ScriptServer, ::testing::Values("PG", "MY"));

} // namespace

namespace {

// A second application on the same server ("app2") with the tables of the structure sinv, and
// sinv stored in the first one, so the engine's evaluator loads it by name.
class AppDBScripts : public ScriptServer {
protected:
    void SetUp() override
    {
        ScriptServer::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Db2 = UniqueTestName("qvapp2");
        Admin->Exec("create database " + Db2);
        Target = std::make_unique<TAdminConnection>(Server, GetParam(), Db2);
        const char* kind = Pg ? "postgre" : "mariadb";
        // The two entries differ in the database name after the backslash, so app2 leads to the
        // second database on the same server.
        WriteApps({{"app", {kind, HostPort(Server), Server.User + "\\" + Db, "dbx", "", ""}},
                   {"app2", {kind, HostPort(Server), Server.User + "\\" + Db2, "dbx", "", ""}}});
        // The store's tables, made in the second database by the same statements.
        CreateConnectionNumbers(*Target, GetParam());
        // The table statements go through DbAdmin, so the connections are exchanged for the call
        // and put back after it. The qualified call bypasses the override in ScriptServer, so the
        // definition tables are not made here.
        std::swap(DbAdmin, Target);
        StoreServerTest::CreateTables();
        std::swap(DbAdmin, Target);
        StoreStructure();
        // Record 1001 exists on both sides with different content: D1 with grid rows 1 and 2 here,
        // Old with row 9 in the target. Record 5 is the target's own and must survive.
        DbAdmin->Exec("insert into t (tid, docno, amt) values (1001, 'D1', 12.5)");
        DbAdmin->Exec("insert into g (gid, tid, grow, item, qty) values (1, 1001, 1, 'pen', 2), (2, 1001, 2, 'ink', 3)");
        Target->Exec("insert into t (tid, docno) values (1001, 'Old'), (5, 'Keep')");
        Target->Exec("insert into g (gid, tid, item) values (9, 1001, 'gone')");
    }
    void DropMore(TAdminConnection& admin) override
    {
        // The connection has to go first, because PostgreSQL refuses to drop a database that is
        // still in use.
        Target.reset();
        DropTestDatabase(admin, GetParam(), Db2);
    }
    // One script task of a fresh action engine, as a structure's action runs it.
    QString RunScript(const QString& line)
    {
        // The document stays in a local variable while engine.root points into it. The line is
        // pasted into the XML as it is, so it must not contain markup characters.
        TDoCoreAction engine(Provider.get());
        const IXMLDocument doc = LoadXMLData(QStringLiteral("<a localnum=\"1\"><s op=\"5\" task=\"scripts\"><n><s><l>")
                                             + line + QStringLiteral("</l></s></n></s></a>"));
        engine.root = doc->DocumentElement();
        try {
            return engine.Execute();
        } catch (const std::exception& e) {
            return QStringLiteral("raised: ") + ErrorMessage(e);
        }
    }
    QString Rows(const char* sql) { return Target->Scalar(QString::fromLatin1(sql)); }

    QString Db2;
    std::unique_ptr<TAdminConnection> Target;
};

TEST_P(AppDBScripts, SaveAndDeleteReachTheOtherApplicationThroughTheStoredStructure)
{
    // Saving replaces the grid rows instead of merging them: the two source rows arrive and row 9
    // is gone.
    RunScript(QStringLiteral("r := savedatatoappdb({app2},{sinv},1001)"));
    EXPECT_EQ(Rows("select docno from t where tid = 1001"), "D1") << LogText().toStdString();
    EXPECT_EQ(Rows("select count(*) from g where tid = 1001"), "2");
    EXPECT_EQ(Rows("select count(*) from g where gid = 9"), "0");
    EXPECT_EQ(Rows("select docno from t where tid = 5"), "Keep");
    EXPECT_FALSE(LogText().contains(QStringLiteral("No structure loader")));

    RunScript(QStringLiteral("r := deletedatafromappdb({app2},{sinv},1001)"));
    EXPECT_EQ(Rows("select count(*) from t where tid = 1001"), "0");
    EXPECT_EQ(Rows("select count(*) from g"), "0");
    EXPECT_EQ(Rows("select count(*) from t"), "1");
}

TEST_P(AppDBScripts, AStructureTheStoreDoesNotHoldChangesNothing)
{
    // An unknown structure must leave record 1001 in the target; the failure is found in the log
    // under the function's name.
    const QString reply = RunScript(QStringLiteral("r := deletedatafromappdb({app2},{nosuch},1001)"));
    EXPECT_EQ(Rows("select count(*) from t where tid = 1001"), "1") << reply.toStdString();
    EXPECT_TRUE(LogText().contains(QStringLiteral("DeleteDataFromAppDB - "))) << LogText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Servers, AppDBScripts, ::testing::Values("PG", "MY"));

} // namespace
