// The overdue-task and bulk-approval jobs on the two-level workflow of po, on both servers: the
// job loads each record through its structure's entry point and acts for the task's user.

#include "RuntimeServerTest.h"

#include "Errors.h"
#include "uDbCall.h"
#include "uDoCoreAction.h"
#include "uEntryServices.h"
#include "uGeneralFunctions.h"
#include "uWorkFlowRuntime.h"

#include <QThread>

namespace {

// Ids are held as double. The cast to qint64 writes every digit, where QString::number on a double
// gives six significant digits by default: 1234567 would become 1.23457e+06 and the SQL text would
// miss the row.
QString IdText(double id)
{
    return QString::number(qint64(id));
}

// Each test runs once per server. DbAdmin prepares tables and queue rows, Session is the
// connection whose transaction state the tests check, and Traces collects the messages by which
// the jobs show their steps.
class ApprovalJobs : public RuntimeServerTest {
protected:
    void SetUp() override
    {
        RuntimeServerTest::SetUp();
        // A skip raised in the base SetUp only returns from that function, so without this test
        // the statements below would still run for a server that is not there.
        if (IsSkipped())
            return;
        // Num() and Stamp() give the server's own type names. The length is appended to Num()
        // where it is used, as in Num() + "(16)", so one statement text serves both servers.
        const QString n = Num();
        for (const char* c : {"mapname varchar(20)", "cancel varchar(1)", "cancelremarks varchar(100)",
                              "createdby varchar(50)", "username varchar(50)"})
            DbAdmin->Exec("alter table " + Sales + ".po add " + QString(c));
        DbAdmin->Exec("alter table " + Sales + ".po add sourceid " + n + "(16)");
        DbAdmin->Exec("alter table " + Sales + ".po add createdon " + Stamp() + " null");
        DbAdmin->Exec("alter table " + Sales + ".po add modifiedon " + Stamp() + " null");
        // The table has to exist but stays empty: no test here inserts a delegation, so tasks
        // belong to the users the workflow names.
        DbAdmin->Exec("create table qvdelegatedtasks (fromuser varchar(30), sname varchar(10), recordid " + n
                      + "(16), delegated varchar(1), del_user varchar(30), finalapprove varchar(1), uroles varchar(250))");
        // The jobs load po from the definition store: the form's definition is stored there.
        Provider->SetStructure("tstructs", "po", "Purchase Order", LoadXMLData(PoXml()), false);
        InstallWorkflowRuntime();
        // Tests compare these messages word for word, so a changed trace text in the engine breaks
        // them. One test replaces this handler with its own and has to keep appending to Traces
        // there.
        gf->DoDebug->Msg = [this](const QString& s) { Traces.append(s); };
        Engine = std::make_unique<TDoCoreAction>(Provider.get());
    }
    void TearDown() override
    {
        // The engine was built on the raw pointer of Provider and does not own it, so it goes
        // before the base class takes its objects down. Google Test calls TearDown after a skipped
        // SetUp too; Engine is then empty and reset does nothing.
        Engine.reset();
        // The factory is reached through a function and outlives the fixture, so it is cleared
        // lest the next test start with this one's runtime.
        WorkflowRuntimeFactory() = nullptr;
        RuntimeServerTest::TearDown();
    }

    // One text serves two readers: SetUp puts it in the definition store for the jobs, and SaveNew
    // hands it straight to the entry point. Both must describe the same structure, or the jobs
    // would load records differently from how they were saved.
    QString PoXml() const
    {
        // EachStructureOfTheRunGetsOneEntryPoint turns this text into a second structure by exact
        // replacement of its head and closing tags. A change to their spelling or order here needs
        // the same change there.
        return "<po name=\"po\"><po cat=\"tstruct\"><a1>po</a1><a24>" + Sales + "</a24><a25>True</a25></po>"
               + Dc(1, "<a5>po</a5>") + Field("docno", "<a12>True</a12><a2>Doc No</a2><a6>accept</a6>")
               + Field("region", "<a12>True</a12><a2>Region</a2><a6>accept</a6>") + "</po>";
    }
    // Enters a record as the clerk, which also starts its workflow, and returns its poid. The
    // clerk stays the current user in gf afterwards, so the jobs must act for the user of each
    // task and not for whoever is signed in.
    double SaveNew(const QString& docno)
    {
        gf->username = "clerk";
        gf->usergroup = "clerk";
        const QString xml = PoXml();
        auto f = std::make_unique<TDbCall>();
        f->qvprovider = Provider.get();
        f->Dbm = Session.get();
        f->sxml = LoadXMLData(xml);
        f->Settransid("po");
        f->SubmitValue("docno", docno, "", 0, 0, 0);
        f->SubmitValue("region", "north", "", 0, 0, 0);
        const QString conn = Session->Connection->ConnectionName;
        // The save runs in a transaction opened here. The commit comes before the check of
        // ErrorStr, so no transaction is left open for the job under test, whose handling of
        // transactions some tests check.
        Session->StartTransaction(conn);
        f->ValidateAndSave();
        Session->Commit(conn);
        EXPECT_EQ(f->ErrorStr, "");
        // The id is found again by docno, so a test must give each record its own number. If
        // nothing was saved, value() yields an empty text and the result is 0.
        return SelectRows(*Session, "select poid from " + Sales + ".po where docno = :d", {docno}).value(0).value(0).toDouble();
    }
    // Index 0 is app_level and index 1 is app_desc. A record that is not found gives an empty
    // list, whose value(0) is an empty text, so a comparison fails instead of reading out of
    // range.
    QStringList Row(double id)
    {
        return SelectRows(*Session, "select app_level, app_desc from " + Sales + ".po where poid = :id", {IdText(id)}, "")
            .value(0);
    }
    // Status 1 marks a task that still waits. The order by towhom makes the result comparable with
    // a fixed list when several users hold a task for the same record.
    QList<QStringList> Pending(double id)
    {
        return SelectRows(*Session,
                          "select towhom from qvtasks where sname = 'po' and status = 1 and recordid = :id order by towhom",
                          {IdText(id)});
    }
    // Called by the tests that want the plain queue and not by SetUp, because two tests create the
    // same table with a check or a narrow remarks column. The inserts name no columns, so the
    // order here is part of what they rely on: the sixth value is status, the seventh remarks.
    void BulkTable()
    {
        DbAdmin->Exec("create table qvp_bulkapproval (sname varchar(10), recordid " + Num() + "(16), ActNo " + Num()
                      + "(2), PendingWith varchar(30), app_level " + Num() + "(3), status " + Num()
                      + "(2), remarks varchar(500), SchJobid varchar(30))");
    }

    std::unique_ptr<TDoCoreAction> Engine;
    QStringList Traces;
};

TEST_P(ApprovalJobs, AnOverdueTaskTakesItsDueAction)
{
    const double id = SaveNew("P1");
    // Both approvers of the first level hold a task before the job starts, so the empty list at
    // the end shows a change and not a workflow that never began.
    EXPECT_EQ(Pending(id), (QList<QStringList>{{"m1"}, {"m2"}}));
    // The level's overdue action is reject (5); the tasks are due since an hour.
    DbAdmin->Exec(Pg ? "update qvtasks set dueby = now() - interval '1 hour'"
                     : "update qvtasks set dueby = now() - interval 1 hour");
    QThread::sleep(1);
    Engine->ActOnOverDue("");
    // Two tasks of the same record are overdue, yet one entry point is enough for the run.
    EXPECT_EQ(Traces.count("Creating dbcall."), 1);
    EXPECT_TRUE(Traces.contains("Calling SetAction " + IdText(id)));
    EXPECT_TRUE(Traces.contains("Completed SetAction.")) << LogText().toStdString();
    // The second column of Row is app_desc, and 5 is the same number the level names as its due
    // action.
    EXPECT_EQ(Row(id).value(1), "5") << "the record is rejected";
    // Rejecting the record ends the waiting of both m1 and m2, not just of the user for whom the
    // job acted.
    EXPECT_TRUE(Pending(id).isEmpty());
    EXPECT_FALSE(Session->InTransaction());
}

TEST_P(ApprovalJobs, QueuedApprovalsAreMarkedDoneOrFailed)
{
    BulkTable();
    const double id = SaveNew("P1");
    const double other = SaveNew("P2");
    // The values follow the columns of BulkTable: action 1, pending with m1, level 0, status 0 for
    // waiting, then empty remarks and job id.
    DbAdmin->Exec("insert into qvp_bulkapproval values ('po', " + IdText(id) + ", 1, 'm1', 0, 0, '', '')");
    // The clerk has no pending task on the other record.
    DbAdmin->Exec("insert into qvp_bulkapproval values ('po', " + IdText(other) + ", 5, 'clerk', 0, 0, '', '')");
    // The job writes this id into the rows it handles, which shows below as S9 beside the approved
    // row.
    Engine->SchJobid = "S9";
    Engine->BulkApprove();
    EXPECT_EQ(Traces.count("Creating dbcall."), 1);
    // Sorting by pendingwith puts clerk before m1, so rows[0] is the row that fails and rows[1]
    // the one that succeeds, whatever order the job worked in.
    const auto rows = SelectRows(*Session, "select pendingwith, status, schjobid, remarks from Qvp_BulkApproval order by "
                                           "pendingwith", {}, "");
    // This is an ASSERT because the lines below index both rows; with fewer rows they would read
    // past the end of the list.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0][0], "clerk");
    EXPECT_EQ(rows[0][1], "2");
    EXPECT_FALSE(rows[0][3].isEmpty());
    // Status 1 is done and leaves remarks empty, while the failed row above has status 2 and a
    // reason.
    EXPECT_EQ(rows[1], (QStringList{"m1", "1", "S9", ""})) << LogText().toStdString();
    EXPECT_NE(Row(id).value(0), "0") << "m1 approved his level";
    // The refused action must leave its record where it was, still at level 0.
    EXPECT_EQ(Row(other).value(0), "0");
    EXPECT_TRUE(LogText().contains("\\uDoCoreAction\\BulkApprove - "));
}

TEST_P(ApprovalJobs, TheCallersTransactionIsLeftToTheCaller)
{
    BulkTable();
    const double id = SaveNew("P1");
    DbAdmin->Exec("insert into qvp_bulkapproval values ('po', " + IdText(id) + ", 1, 'm1', 0, 0, '', '')");
    const QString conn = Session->Connection->ConnectionName;
    // With a transaction already open, the job has to work inside it and neither commit nor roll
    // back by itself.
    Session->StartTransaction(conn);
    Engine->BulkApprove();
    EXPECT_TRUE(Session->InTransaction());
    Session->RollBack(conn);
    // The rollback takes back the queue mark and the approval together. Had the job committed on
    // its own, the status would read 1 here and the record would have left level 0.
    EXPECT_EQ(SelectRows(*Session, "select status from Qvp_BulkApproval"), (QList<QStringList>{{"0"}}));
    EXPECT_EQ(Row(id).value(0), "0");
}

// This form of the table has no jobid column, so the job has to pick rows by status alone.
TEST_P(ApprovalJobs, RepostWithoutJobIds)
{
    const double id = SaveNew("P1");
    DbAdmin->Exec("create table repostgenmap (transid varchar(10), recordid " + Num() + "(16), genmapname varchar(100), "
                  "status " + Num() + "(2), errormsg varchar(500))");
    // A null status means the row waits, while the next row is already at 1. After the run both
    // read 1, so the waiting row was worked and the finished one kept its mark.
    DbAdmin->Exec("insert into repostgenmap values ('po', " + IdText(id) + ", '', null, null)");
    DbAdmin->Exec("insert into repostgenmap values ('po', " + IdText(id) + ", '', 1, null)");
    Engine->RepostGenmap();
    // The last argument is the text shown for a null, which keeps a row that was never marked
    // distinct from one holding an empty value.
    EXPECT_EQ(SelectRows(*Session, "select status from repostgenmap order by status", {}, "<null>"),
              (QList<QStringList>{{"1"}, {"1"}}))
        << LogText().toStdString();
    EXPECT_EQ(Traces.count("Creating dbcall."), 1);
    // The flag lives in gf, which other code shares. Left on, it would make later work in the same
    // session look like part of a repost.
    EXPECT_FALSE(gf->ForRepostGenMaps);
    EXPECT_FALSE(Session->InTransaction());
}

// With a jobid column the unit is the job and not the row: one waiting row brings in all rows of
// its job, including those already done.
TEST_P(ApprovalJobs, RepostTakesWholeJobs)
{
    const double id = SaveNew("P1");
    DbAdmin->Exec("create table repostgenmap (transid varchar(10), recordid " + Num() + "(16), genmapname varchar(100), "
                  "status " + Num() + "(2), errormsg varchar(500), jobid varchar(10), jobdate " + Stamp()
                  + " null, Action varchar(1), PostChildGenMaps varchar(1), SchJobid varchar(20))");
    // J1 holds this row at status 1 and the next one at 0. The 0 makes the job due, and both rows
    // then carry the run's id S5.
    DbAdmin->Exec("insert into repostgenmap (transid, recordid, status, jobid, Action, PostChildGenMaps) values ('po', "
                  + IdText(id) + ", 1, 'J1', 'C', 'F')");
    DbAdmin->Exec("insert into repostgenmap (transid, recordid, status, jobid) values ('po', " + IdText(id) + ", 0, 'J1')");
    // J2 has no waiting row, since 2 is the mark of a failure. It is not picked, so its status
    // stays and its schjobid remains null.
    DbAdmin->Exec("insert into repostgenmap (transid, recordid, status, jobid) values ('po', " + IdText(id + 1000) + ", 2, 'J2')");
    Engine->SchJobid = "S5";
    Engine->RepostGenmap();
    EXPECT_EQ(SelectRows(*Session, "select jobid, status, schjobid from repostgenmap order by jobid, status", {}, "<null>"),
              (QList<QStringList>{{"J1", "1", "S5"}, {"J1", "1", "S5"}, {"J2", "2", "<null>"}}))
        << LogText().toStdString();
    EXPECT_FALSE(gf->ForRepostGenMaps);
    // Nothing waits any more.
    Traces.clear();
    // J1 now stands at 1 and J2 at 2, so neither job waits. The traces of the first run are
    // dropped beforehand, so the messages found below belong to this run.
    Engine->RepostGenmap();
    EXPECT_TRUE(Traces.contains("No jobs to process"));
    EXPECT_TRUE(Traces.contains("RepostGenmap ends"));
}

// Follows the order of the traces to show that rows of one structure share an entry point and that
// a change of structure creates a new one.
TEST_P(ApprovalJobs, EachStructureOfTheRunGetsOneEntryPoint)
{
    BulkTable();
    const double a = SaveNew("P1");
    const double b = SaveNew("P2");
    // A second structure on the same table, without a workflow of its own.
    QString pq = PoXml();
    // The table name inside the dc part is left alone, so pq reads and writes table po while
    // having a name of its own.
    pq.replace("<po name=\"po\"><po cat=\"tstruct\"><a1>po</a1>", "<pq name=\"pq\"><pq cat=\"tstruct\"><a1>pq</a1>");
    // The a25 element is part of the search text so that just the header's closing tag is hit; the
    // outer closing tag of the document is handled by the chop below.
    pq.replace("<a25>True</a25></po>", "</pq>");
    pq.chop(QString("</po>").size());
    pq += "</pq>";
    Provider->SetStructure("tstructs", "pq", "Other Order", LoadXMLData(pq), false);
    // Record a is queued twice, once under each structure, so the entry point cannot be chosen by
    // the record id.
    for (const auto& [sname, id] : {std::pair<QString, double>{"po", a}, {"po", b}, {"pq", a}})
        DbAdmin->Exec("insert into qvp_bulkapproval values ('" + sname + "', " + IdText(id) + ", 1, 'm1', 0, 0, '', '')");
    Engine->BulkApprove();
    QStringList steps;
    // Other messages of the run are left out, so the comparison depends on the creations, the
    // loads and their order alone.
    for (const QString& t : Traces)
        if (t == "Creating dbcall." || t.startsWith("Loading data. Recordid : "))
            steps << t;
    // Three loads need two entry points: the first serves a and b under po, the second serves a
    // under pq.
    EXPECT_EQ(steps, (QStringList{"Creating dbcall.", "Loading data. Recordid : " + IdText(a),
                                  "Loading data. Recordid : " + IdText(b), "Creating dbcall.",
                                  "Loading data. Recordid : " + IdText(a)}));
    EXPECT_EQ(SelectRows(*Session, "select status from Qvp_BulkApproval where sname = 'po'"),
              (QList<QStringList>{{"1"}, {"1"}}))
        << LogText().toStdString();
    // The row only has to leave the waiting state. As pq has no workflow, the test does not fix
    // whether it ends as done or as failed.
    EXPECT_NE(SelectRows(*Session, "select status from Qvp_BulkApproval where sname = 'pq'").value(0).value(0), "0");
    EXPECT_FALSE(Session->InTransaction());
}

// The marks of a run must be committed before the first record is worked; otherwise a second
// session could take the same rows meanwhile.
TEST_P(ApprovalJobs, RepostMarksItsJobsForOtherSessionsFirst)
{
    const double id = SaveNew("P1");
    const double other = SaveNew("P2");
    DbAdmin->Exec("create table repostgenmap (transid varchar(10), recordid " + Num() + "(16), genmapname varchar(100), "
                  "status " + Num() + "(2), errormsg varchar(500), jobid varchar(10), jobdate " + Stamp()
                  + " null, Action varchar(1))");
    DbAdmin->Exec("insert into repostgenmap (transid, recordid, status, jobid) values ('po', " + IdText(id) + ", 0, 'J1')");
    // One row of J1 waits with 0 and this one with null. Both count as waiting, and both must be
    // taken together.
    DbAdmin->Exec("insert into repostgenmap (transid, recordid, status, jobid) values ('po', " + IdText(other) + ", null, 'J1')");
    DbAdmin->Exec("insert into repostgenmap (transid, recordid, status, jobid) values ('po', " + IdText(other + 1000)
                  + ", 2, 'J3')");
    // What a second session sees when the first record is loaded: both rows of J1 taken.
    QString seen;
    // The handler is called in the middle of the run, so it can look at the table at that moment
    // through DbAdmin, a connection other than the job's. It sees a mark only once the job has
    // committed it.
    gf->DoDebug->Msg = [&](const QString& s) {
        Traces.append(s);
        if (s == "Creating dbcall.")
            seen = DbAdmin->Scalar("select count(*) from repostgenmap where status = -1 and jobid = 'J1'");
    };
    Engine->RepostGenmap();
    // The count is a text, as Scalar returned it; 2 means that both rows already stood at -1 when
    // the entry point was created.
    EXPECT_EQ(seen, "2");
    // The mark -1 is temporary: at the end no row of J1 keeps it, and J3 was never touched.
    EXPECT_EQ(SelectRows(*Session, "select jobid, status from repostgenmap order by jobid, status"),
              (QList<QStringList>{{"J1", "1"}, {"J1", "1"}, {"J3", "2"}}))
        << LogText().toStdString();
}

// Each row is worked in a transaction of its own, so a failure in the middle undoes that row
// alone.
TEST_P(ApprovalJobs, AFailingRepostRowIsRolledBackAndTheRunGoesOn)
{
    const double id = SaveNew("P1");
    const double bad = SaveNew("P2");
    const double last = SaveNew("P3");
    // The done mark of the second record is refused by the server, inside that record's own
    // transaction.
    DbAdmin->Exec("create table repostgenmap (transid varchar(10), recordid " + Num() + "(16), genmapname varchar(100), "
                  "status " + Num() + "(2), errormsg varchar(500), check (status is null or status <> 1 or recordid <> "
                  + IdText(bad) + "))");
    // For bad the check refuses status 1 but lets null and 2 through, so the done mark fails while
    // the failure mark can still be written. For the other two ids the last condition holds and
    // each status passes.
    for (double r : {id, bad, last})
        DbAdmin->Exec("insert into repostgenmap values ('po', " + IdText(r) + ", '', null, null)");
    Engine->RepostGenmap();
    // The ids rise with the saves, so this order gives the first, the refused and the last record.
    const auto rows = SelectRows(*Session, "select recordid, status, errormsg from repostgenmap order by recordid", {},
                                 "<null>");
    ASSERT_EQ(rows.size(), 3);
    // mid(1) drops the record id and leaves status and message. A row that succeeds keeps a null
    // message, not an empty one.
    EXPECT_EQ(rows[0].mid(1), (QStringList{"1", "<null>"}));
    EXPECT_EQ(rows[1][1], "2");
    EXPECT_NE(rows[1][2], "<null>");
    EXPECT_EQ(rows[2].mid(1), (QStringList{"1", "<null>"})) << "the run goes on after the failing row";
    // The row keeps the runner's one line of the error the trace shows.
    QString traced;
    // One row of this run fails, so a single trace matches and what follows its prefix is the
    // error as the engine saw it.
    for (const QString& t : Traces)
        if (t.startsWith("Error in RepostGenmap. "))
            traced = t.mid(QStringLiteral("Error in RepostGenmap. ").size());
    // The column holds the shortened form, not the raw text: both sides go through the same
    // function, so the test follows a change of its wording.
    EXPECT_EQ(rows[1][2], TDoCoreAction::JobSentence(traced));
    EXPECT_FALSE(Session->InTransaction());
    EXPECT_FALSE(gf->ForRepostGenMaps);
}

// A row the server refuses keeps the runner's one line in its queue table, as the job tables
// do: libpq's several lines (ERROR, DETAIL, the SQLSTATE) said in one sentence.
TEST_P(ApprovalJobs, AServerRefusalIsKeptAsTheRunnersOneLine)
{
    const double id = SaveNew("P1");
    // Both queue tables have the columns status and recordid, so one condition serves both and
    // makes each job fail at the same step, the done mark.
    const QString check = "check (status is null or status <> 1 or recordid <> " + IdText(id) + ")";
    DbAdmin->Exec("create table qvp_bulkapproval (sname varchar(10), recordid " + Num() + "(16), ActNo " + Num()
                  + "(2), PendingWith varchar(30), app_level " + Num() + "(3), status " + Num()
                  + "(2), remarks varchar(1000), SchJobid varchar(30), " + check + ")");
    DbAdmin->Exec("insert into qvp_bulkapproval values ('po', " + IdText(id) + ", 1, 'm1', 0, 0, '', '')");
    DbAdmin->Exec("create table repostgenmap (transid varchar(10), recordid " + Num() + "(16), genmapname varchar(100), "
                  "status " + Num() + "(2), errormsg varchar(1000), " + check + ")");
    DbAdmin->Exec("insert into repostgenmap values ('po', " + IdText(id) + ", '', null, null)");
    // Both jobs work the same record, one after the other; each must end with its own row at
    // status 2.
    Engine->BulkApprove();
    Engine->RepostGenmap();
    for (const char* sql : {"select status, remarks from Qvp_BulkApproval", "select status, errormsg from repostgenmap"}) {
        // Names the statement in a failure's output, since both rounds of the loop fail at the
        // same source lines.
        SCOPED_TRACE(sql);
        const auto rows = SelectRows(*Session, sql, {}, "<null>");
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0][0], "2") << LogText().toStdString();
        const QString line = rows[0][1];
        // Forming the sentence again changes nothing, which shows that the stored text already has
        // that form.
        EXPECT_EQ(line, TDoCoreAction::JobSentence(line));
        EXPECT_FALSE(line.contains('\n') || line.contains('\t') || line.contains("  ")) << line.toStdString();
        // The exact words are checked for PostgreSQL alone, where 23514 is the SQLSTATE of a
        // violated check. For the other server the general form tested above has to do.
        if (QString::fromLatin1(GetParam()) == QLatin1String("PG")) {
            EXPECT_TRUE(line.contains("the database refused it (SQLSTATE 23514): new row for relation")) << line.toStdString();
            EXPECT_FALSE(line.contains("ERROR:")) << line.toStdString();
        }
    }
}

TEST_P(ApprovalJobs, AFailedRowsMessageIsCutToItsColumn)
{
    // Both queue tables are made outside the program, here with narrow message columns.
    DbAdmin->Exec("create table qvp_bulkapproval (sname varchar(10), recordid " + Num() + "(16), ActNo " + Num()
                  + "(2), PendingWith varchar(30), app_level " + Num() + "(3), status " + Num()
                  + "(2), remarks varchar(12), SchJobid varchar(30))");
    const double id = SaveNew("P1");
    const double other = SaveNew("P2");
    // The clerk has no pending task on the first record; the second is approved.
    DbAdmin->Exec("insert into qvp_bulkapproval values ('po', " + IdText(id) + ", 5, 'clerk', 0, 0, '', '')");
    DbAdmin->Exec("insert into qvp_bulkapproval values ('po', " + IdText(other) + ", 1, 'm1', 0, 0, '', '')");
    Engine->BulkApprove();
    const auto rows = SelectRows(*Session, "select recordid, status, remarks from Qvp_BulkApproval order by recordid",
                                 {}, "<null>");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0][1], "2") << LogText().toStdString();
    // Exactly 12 characters means the reason was longer than the column and was cut to fit. Uncut,
    // PostgreSQL would refuse the update, and the failure itself could not be recorded.
    EXPECT_EQ(rows[0][2].size(), 12);
    EXPECT_EQ(rows[1][1], "1") << "the run goes on after the failed row";

    // This record is saved last and so has the highest id. It is inserted first below, yet sorts
    // second in the result, which is why reposted[1] is the failed row.
    const double bad = SaveNew("P3");
    DbAdmin->Exec("create table repostgenmap (transid varchar(10), recordid " + Num() + "(16), genmapname varchar(100), "
                  "status " + Num() + "(2), errormsg varchar(12), check (status is null or status <> 1 or recordid <> "
                  + IdText(bad) + "))");
    for (double r : {bad, other})
        DbAdmin->Exec("insert into repostgenmap values ('po', " + IdText(r) + ", '', null, null)");
    Engine->RepostGenmap();
    const auto reposted = SelectRows(*Session, "select recordid, status, errormsg from repostgenmap order by recordid",
                                     {}, "<null>");
    ASSERT_EQ(reposted.size(), 2);
    EXPECT_EQ(reposted[0][1], "1") << LogText().toStdString();
    EXPECT_EQ(reposted[1][1], "2");
    // The width is that of errormsg here and that of remarks above, so each job has to cut to its
    // own table's column.
    EXPECT_EQ(reposted[1][2].size(), 12);
    EXPECT_FALSE(Session->InTransaction());
}

// A queued row of a structure the definition store does not hold fails alone, whichever job
// reads it: its reason names the structure, the rows after it are worked, and the run's outcome
// says how many failed.
TEST_P(ApprovalJobs, ARowOfAnUnknownStructureFailsAlone)
{
    BulkTable();
    const double id = SaveNew("P1");
    // "nosuch" sorts after "nos" and before "po": the bad row comes between good ones.
    DbAdmin->Exec("insert into qvp_bulkapproval values ('nosuch', 5, 1, 'm1', 0, 0, '', ''), ('po', " + IdText(id)
                  + ", 1, 'm1', 0, 0, '', '')");
    Engine->BulkApprove();
    EXPECT_EQ(SelectRows(*Session, "select sname, status, remarks from Qvp_BulkApproval order by sname", {}, ""),
              (QList<QStringList>{{"nosuch", "2", "structure nosuch is not defined"}, {"po", "1", ""}}))
        << LogText().toStdString();
    // The outcome counts the failed rows against all rows of the run and ends with the reason,
    // here one of two.
    EXPECT_EQ(Engine->RowsFailed, "1 of 2 queued approvals failed: structure nosuch is not defined");
    EXPECT_NE(Row(id).value(0), "0") << "the row after the bad one was approved";
    EXPECT_TRUE(LogText().contains("\\uDoCoreAction\\BulkApprove - structure nosuch is not defined"))
        << LogText().toStdString();

    // The repost job in job mode: the bad row, marked -1 with its job, ends at 2.
    DbAdmin->Exec("create table repostgenmap (transid varchar(10), recordid " + Num() + "(16), genmapname varchar(100), "
                  "status " + Num() + "(2), errormsg varchar(500), jobid varchar(10), jobdate " + Stamp() + " null)");
    // The two rows share J1, so they are taken together. The failing one must still end at 2 and
    // not stay at -1, where it would look as if a run still held it.
    DbAdmin->Exec("insert into repostgenmap (transid, recordid, status, jobid) values ('nosuch', 5, 0, 'J1'), ('po', "
                  + IdText(id) + ", 0, 'J1')");
    Engine->RepostGenmap();
    EXPECT_EQ(SelectRows(*Session, "select transid, status, errormsg from repostgenmap order by transid", {}, "<null>"),
              (QList<QStringList>{{"nosuch", "2", "structure nosuch is not defined"}, {"po", "1", "<null>"}}))
        << LogText().toStdString();
    // The text of the approval run is gone: RowsFailed tells about the last run and does not add
    // up over several.
    EXPECT_EQ(Engine->RowsFailed, "1 of 2 queued reposts failed: structure nosuch is not defined");
    EXPECT_FALSE(gf->ForRepostGenMaps);
    EXPECT_FALSE(Session->InTransaction());
    // A run with nothing waiting has nothing failed.
    Engine->RepostGenmap();
    // The outcome is cleared even when the run finds no job, or the failure of the run before
    // would be reported again.
    EXPECT_EQ(Engine->RowsFailed, "");
}

TEST_P(ApprovalJobs, AnOverdueTaskOfAnUnknownStructureIsLoggedAndLeft)
{
    const double id = SaveNew("P1");
    // Copies m1's task with another structure name. Level, user and status stay the same, so the
    // unknown structure is the one difference from a task the job can work.
    DbAdmin->Exec("insert into qvtasks (sname, recordid, dueact, app_level, towhom, status, dueby, upddatetime) "
                  "select 'nosuch', recordid, dueact, app_level, towhom, status, dueby, upddatetime from qvtasks "
                  "where sname = 'po' and towhom = 'm1'");
    // There is no where clause, so the tasks of po and the copied one all become overdue together.
    DbAdmin->Exec(Pg ? "update qvtasks set dueby = now() - interval '1 hour'"
                     : "update qvtasks set dueby = now() - interval 1 hour");
    QThread::sleep(1);
    Engine->ActOnOverDue("");
    EXPECT_TRUE(LogText().contains("\\uDoCoreAction\\ActOnOverDue - structure nosuch is not defined"))
        << LogText().toStdString();
    // Unlike the two queue tables, the task gets no failure mark. It keeps status 1 and so stays
    // among the waiting tasks.
    EXPECT_EQ(SelectRows(*Session, "select count(*) from qvtasks where sname = 'nosuch' and status = 1"),
              (QList<QStringList>{{"1"}}))
        << "the task stays pending";
    EXPECT_EQ(Row(id).value(1), "5") << "the task after it took its due action";
    // This differs from BulkApprove and RepostGenmap, which sum up their failed rows here.
    EXPECT_EQ(Engine->RowsFailed, "") << "the overdue job tells its failures by its log";
}

// The parameter selects the server. AServerRefusalIsKeptAsTheRunnersOneLine compares it with the
// text PG, so a new spelling here would silently skip the checks made there.
INSTANTIATE_TEST_SUITE_P(Servers, ApprovalJobs, ::testing::Values("PG", "MY"));

} // namespace
