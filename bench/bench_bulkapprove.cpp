// The bulk-approval job on both test servers: BulkApprove of 500 queued approvals of one structure
// (po on the two-level workflow of the workflow tests, approver m1 at the first level) against a
// hand-written loop of the same steps on one TDbCall (load, SetAction, save, status update, one
// transaction per record); a loop that makes a TDbCall per row is reported beside it. Each run
// works 500 records of its own, saved before the timed runs with their pending tasks.

#include "BenchRatio.h"
#include "BenchServers.h"
#include "BenchWorkflow.h"

#include "StringList.h"
#include "UMarvexEVAL.h"
#include "XmlDoc.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDbCall.h"
#include "uDoCoreAction.h"
#include "uEntryServices.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uStoreData.h"
#include "uStructDef.h"
#include "uValidate.h"
#include "uWorkFlowRuntime.h"
#include "uWorkflow.h"
#include "uXDS.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

namespace {

// Used both to save the records and as the count that Check expects, so the two cannot drift
// apart.
constexpr int kRows = 500;
// The three runs: the job, the loop on one entry point, the loop with an entry point per row.
constexpr int kRuns = 3;

// The state for one server: its database, manager session, provider and saved records. Bench fills
// it on first use and main tears it down. Provider holds a plain pointer to Session and is
// declared after it, so it is destroyed first.
struct TBench {
    qvbench::Server Server;
    // Ready becomes true at the very end of Prepare; until then Error holds the reason, if there
    // is one.
    bool Pg = false, Ready = false;
    QString Conn, Db, Sales, Error, PoXml;
    std::unique_ptr<QTemporaryDir> Dir;
    std::unique_ptr<TDBManager> Session;
    std::unique_ptr<TQvProvider> Provider;
    // The record ids of each run.
    QList<double> Ids[kRuns];

    // Runs on the plain QtSql connection, apart from the manager's session, and so outside the
    // session's transactions.
    void Exec(const QString& sql) { qvbench::Exec(Conn, sql); }
    QString Num() const { return Pg ? QStringLiteral("numeric") : QStringLiteral("decimal"); }
    // Usable once Prepare has opened Session; the transaction calls need this name.
    QString ConnName() const { return Session->Connection->ConnectionName; }

    // Builds everything in order of dependence: database, tables, session, provider with the
    // workflow, then the records, which need all of these. An exception leaves Ready false and is
    // turned into Error by Bench.
    void Prepare()
    {
        Db = QStringLiteral("qvbenchbulkapp");
        Conn = Pg ? QStringLiteral("benchbulkapp_pg") : QStringLiteral("benchbulkapp_my");
        qvbench::OpenFreshDatabase(Server, Conn, Db);
        const QString n = Num(), ts = Pg ? QStringLiteral("timestamp null") : QStringLiteral("datetime null");
        // The returned name prefixes the po table and is written into the structure as well, so
        // the SQL here and the saved structure refer to the same place.
        Sales = qvbenchwf::CreateWorkflowTables(Conn, Pg, Db);
        Exec("create table qvp_bulkapproval (sname varchar(10), recordid " + n + "(16), ActNo " + n
             + "(2), PendingWith varchar(30), app_level " + n + "(3), status " + n
             + "(2), remarks varchar(500), SchJobid varchar(30))");
        Exec("create table " + Sales + ".po (poid " + n + "(16), docno varchar(20), region varchar(20), mapname "
             "varchar(20), cancel varchar(1), cancelremarks varchar(100), createdby varchar(50), username varchar(50), "
             "sourceid " + n + "(16), createdon " + ts + ", modifiedon " + ts + ")");
        qvbench::CreateConnectionNumbers(Conn, Pg);

        Dir = std::make_unique<QTemporaryDir>();
        Session = qvbenchwf::OpenWorkflowSession(Server, Db, Pg, Dir->path());
        TGeneralFunctions& gf = *Session->gf;
        gf.MaxRecid = 15;
        gf.MaxLastNo = 99999999;
        Session->Connection->SiteNo = 1;
        Provider = std::make_unique<TQvProvider>(Session.get());
        // Describes one accepted character field of length 10. The name fills four places and the
        // caption one; both are substituted in a single arg call.
        const auto field = [](const char* name, const char* caption) {
            return QStringLiteral("<%1 cat=\"field\"><a1>%1</a1><a12>True</a12><a2>%2</a2><a6>accept</a6>"
                                  "<a3>Character</a3><a4>10</a4><a5>0</a5></%1>")
                .arg(QLatin1String(name), QLatin1String(caption));
        };
        // Kept as text because every TDbCall that saves a record parses its own copy of it.
        PoXml = "<po name=\"po\"><po cat=\"tstruct\"><a1>po</a1><a24>" + Sales
                + "</a24><a25>True</a25></po><dc1 cat=\"dc\"><a3>1</a3><a5>po</a5></dc1>" + field("docno", "Doc No")
                + field("region", "Region") + "</po>";
        qvbenchwf::AttachWorkflow(*Provider, Conn, Pg, Sales, PoXml);
        InstallWorkflowRuntime();

        // The records, saved by the clerk: each has its first level's tasks for m1 and m2.
        gf.username = QStringLiteral("clerk");
        // The records are entered under another name than m1, who approves them later.
        gf.usergroup = QStringLiteral("clerk");
        for (int run = 0; run < kRuns; ++run)
            for (int i = 0; i < kRows; ++i) {
                // A new entry point for each record, so no field values carry over from the one
                // before.
                TDbCall f;
                f.qvprovider = Provider.get();
                f.Dbm = Session.get();
                f.sxml = LoadXMLData(PoXml);
                f.Settransid(QStringLiteral("po"));
                // Run and row make the number unique over all 1500 records, for example P2_17 for
                // row 17 of run 2. The id lookup below relies on that.
                const QString docno = QStringLiteral("P%1_%2").arg(run).arg(i);
                f.SubmitValue(QStringLiteral("docno"), docno, QString(), 0, 0, 0);
                f.SubmitValue(QStringLiteral("region"), QStringLiteral("north"), QString(), 0, 0, 0);
                // One transaction per record. On an error it is rolled back before the exception
                // ends the preparation, so no transaction stays open on the session.
                Session->StartTransaction(ConnName());
                f.ValidateAndSave();
                if (!f.ErrorStr.isEmpty()) {
                    Session->RollBack(ConnName());
                    throw std::runtime_error(f.ErrorStr.toStdString());
                }
                Session->Commit(ConnName());
                // The id is read back by document number after the commit, then filed under the
                // run that will approve it.
                std::unique_ptr<TXDS> x(Session->GetXDS(nullptr));
                x->SetSqlText("select poid from " + Sales + ".po where docno = :d");
                x->AssignParam(0, docno, QStringLiteral("c"));
                x->open();
                Ids[run] << x->fieldbyname(QStringLiteral("poid"))->AsString().toDouble();
                x->close();
            }
        Ready = true;
    }

    // Queues the approvals of one run's records for m1.
    void Queue(int run)
    {
        // Emptied first, so that Check counts the marks of this run and not those of an earlier
        // one.
        Exec(QStringLiteral("delete from qvp_bulkapproval"));
        // All rows go into one insert. A record with id 101 becomes ('po', 101, 1, 'm1', 0, 0, '',
        // ''). The ids are printed without decimals or exponent, since the default format would
        // turn 1234567 into 1.23457e+06.
        QString rows;
        for (double id : Ids[run])
            rows += (rows.isEmpty() ? QString() : QStringLiteral(","))
                    + QStringLiteral("('po', %1, 1, 'm1', 0, 0, '', '')").arg(QString::number(id, 'f', 0));
        // There is no column list, so the values must follow the column order of the create table
        // statement in Prepare. The sixth one, status, starts at 0.
        Exec("insert into qvp_bulkapproval values " + rows);
    }
    // Empty when every queued approval of the run was marked done, else what went wrong.
    std::string Check()
    {
        // Returns the first row's column v, so each query must give its result that alias; no row
        // gives an empty string.
        const auto scalar = [this](const QString& sql) {
            std::unique_ptr<TXDS> x(Session->GetXDS(nullptr));
            x->SetSqlText(sql);
            x->open();
            const QString v = x->eof() ? QString() : x->fieldbyname(QStringLiteral("v"))->AsString();
            x->close();
            return v;
        };
        // Status 1 means done. If 499 of 500 rows have it, the message reports 499 and adds one
        // remark from the rows with status 2.
        const int done = scalar(QStringLiteral("select count(*) as v from qvp_bulkapproval where status = 1")).toInt();
        if (done == kRows)
            return std::string();
        return "only " + std::to_string(done) + " approvals were done: "
               + scalar(QStringLiteral("select max(remarks) as v from qvp_bulkapproval where status = 2")).toStdString();
    }

    // The job's steps for one record on the given entry point, written out by hand.
    void Approve(TDbCall& call, double id)
    {
        // A reference into the entry point, which must therefore outlive this call and have its
        // workflow object in place.
        IWorkflowRuntime& wf = *call.WorkFlow;
        wf.FUsername = QStringLiteral("m1");
        // The acting user's groups, read per record as the job reads them.
        QString groups;
        {
            std::unique_ptr<TXDS> g(Session->GetXDS(nullptr));
            g->SetSqlText(QStringLiteral("Select usergroup from QVUSERLEVELGROUPS WHERE (USERNAME =:U)"));
            g->AssignParam(0, wf.FUsername, QStringLiteral("c"));
            g->open();
            // Joins the groups with commas, and the chop after the loop takes off the last one:
            // "a,b," becomes "a,b". With no groups the text stays empty, as chop does nothing to
            // an empty string.
            for (; !g->eof(); g->next())
                groups += g->fieldbyname(QStringLiteral("usergroup"))->AsString() + u',';
            groups.chop(1);
        }
        wf.FUsergroup = groups;
        call.dataval = false;
        call.LoadData(id);
        call.ValidateData();
        // Thrown before the transaction starts, so there is nothing to roll back at this point.
        if (!call.ErrorStr.isEmpty())
            throw std::runtime_error(call.ErrorStr.toStdString());
        // Set again for every record. The lambda holds a reference to the workflow object, which
        // belongs to the same entry point as the parser.
        call.Parser->OnSaveTrans = [&wf] { return wf.SaveTrans(); };
        // From here to the commit, the workflow action, the save and the queue mark form one unit
        // for this record.
        Session->StartTransaction(ConnName());
        const QString rid = QString::number(id, 'f', 0);
        wf.SetAction(QStringLiteral("approve"), call.structdef->PrimaryTable, QStringLiteral("po"), rid, QString(), 0,
                     wf.EnblAppLevel, false);
        // The validator may be absent, so it is tested before its flags are set for the save that
        // follows.
        if (call.Validate) {
            call.Validate->Validation = true;
            call.Validate->Loading = false;
        }
        // A full save happens just when the action asks for one; otherwise the mapping alone is
        // run.
        if (wf.ToBeSaved) {
            call.CallFromSaveDataInWFAction = true;
            call.SaveData();
            // Cleared again because the loop on one entry point reuses this object for the next
            // record.
            call.CallFromSaveDataInWFAction = false;
        } else {
            call.MapData();
        }
        std::unique_ptr<TXDS> x(Session->GetXDS(nullptr));
        // The same mark that Check counts, so the hand-written loops are verified in the same way
        // as the job.
        x->SetSqlText(QStringLiteral("update Qvp_BulkApproval set status=1, SchJobid=:sch where sname = :tid and "
                                     "recordid=:recid"));
        // Parameters go by position in the statement: sch is 0, tid is 1 and recid is 2, the last
        // one passed as a number.
        x->AssignParam(0, QString(), QStringLiteral("c"));
        x->AssignParam(1, QStringLiteral("po"), QStringLiteral("c"));
        x->AssignParam(2, rid, QStringLiteral("n"));
        x->execsql();
        Session->Commit(ConnName());
    }
    // Returns an entry point set up for po, which the caller owns. It keeps plain pointers to this
    // bench's provider and session and must be gone before they are.
    std::unique_ptr<TDbCall> NewCall()
    {
        auto call = std::make_unique<TDbCall>();
        call->qvprovider = Provider.get();
        call->Dbm = Session.get();
        call->Settransid(QStringLiteral("po"));
        call->CreateMapObjects();
        return call;
    }
};

// Keyed by the PostgreSQL flag. A std::map keeps references to its elements valid when others are
// added, so the reference returned by Bench stays good.
std::map<bool, TBench> gBench;

TBench& Bench(bool pg)
{
    TBench& b = gBench[pg];
    // Setup is tried once per server. Later benchmarks get the prepared state, or the stored
    // error.
    if (b.Ready || !b.Error.isEmpty() || b.Server.Found)
        return b;
    b.Pg = pg;
    b.Server = qvbench::FindServer(pg ? "PG" : "MY", pg ? "PG" : "MY");
    if (!b.Server.Found) {
        b.Error = QStringLiteral("server not available");
        return b;
    }
    // The failure is kept as text, so each benchmark on this server is skipped with that message
    // instead of ending the program.
    try {
        b.Prepare();
    } catch (const std::exception& e) {
        b.Error = QString::fromUtf8(e.what());
    }
    return b;
}

// One timed run over the records of run: the queue filled untimed, the work timed, the marks
// checked untimed.
void Timed(benchmark::State& state, bool pg, int run, const std::function<void(TBench&)>& work)
{
    TBench& b = Bench(pg);
    if (!b.Ready)
        return state.SkipWithError(b.Error.toStdString().c_str());
    for (auto _ : state) {
        // The timer is already running when the loop body is entered, so it is stopped while the
        // queue is filled.
        state.PauseTiming();
        b.Queue(run);
        state.ResumeTiming();
        work(b);
        state.PauseTiming();
        const std::string failed = b.Check();
        state.ResumeTiming();
        // Checked after the timer is resumed, which keeps pause and resume paired on both ways out
        // of the body.
        if (!failed.empty())
            return state.SkipWithError(failed.c_str());
    }
}

void BM_BulkApprove(benchmark::State& state, bool pg)
{
    // Works through whatever is queued, which Timed has just filled with the records of run 0.
    Timed(state, pg, 0, [](TBench& b) { TDoCoreAction(b.Provider.get()).BulkApprove(); });
}

void BM_OneDbCallLoop(benchmark::State& state, bool pg)
{
    // Creating the one entry point is part of the measured time, spread over 500 records.
    Timed(state, pg, 1, [](TBench& b) {
        std::unique_ptr<TDbCall> call = b.NewCall();
        for (double id : b.Ids[1])
            b.Approve(*call, id);
    });
}

void BM_DbCallPerRowLoop(benchmark::State& state, bool pg)
{
    // The temporary entry point lives until the end of the statement, so it is valid for the whole
    // of Approve and destroyed before the next row.
    Timed(state, pg, 2, [](TBench& b) {
        for (double id : b.Ids[2])
            b.Approve(*b.NewCall(), id);
    });
}

} // namespace

// One iteration, because a run uses up its records: a second pass would find them already approved
// at the first level. The names set here are the ones the ratio pairs in main refer to.
BENCHMARK_CAPTURE(BM_BulkApprove, PG, true)->Name("BM_BulkApprove_PG")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_OneDbCallLoop, PG, true)->Name("BM_OneDbCallLoop_PG")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_DbCallPerRowLoop, PG, true)->Name("BM_DbCallPerRowLoop_PG")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_BulkApprove, MY, false)->Name("BM_BulkApprove_MY")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_OneDbCallLoop, MY, false)->Name("BM_OneDbCallLoop_MY")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_DbCallPerRowLoop, MY, false)->Name("BM_DbCallPerRowLoop_MY")->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qvbench::ReportMissingServers("bench_bulkapprove");
    // The result is held back so that the databases can be removed before the program returns.
    const int rc = qvbench::RunWithRatios(
        argc, argv,
        {{"BulkApprove of 500 rows / hand loop on one TDbCall (PostgreSQL, at most 1.2)", "BM_BulkApprove_PG",
          "BM_OneDbCallLoop_PG"},
         {"A TDbCall per row / hand loop on one TDbCall (PostgreSQL, reported)", "BM_DbCallPerRowLoop_PG",
          "BM_OneDbCallLoop_PG"},
         {"BulkApprove of 500 rows / hand loop on one TDbCall (MariaDB, at most 1.2)", "BM_BulkApprove_MY",
          "BM_OneDbCallLoop_MY"},
         {"A TDbCall per row / hand loop on one TDbCall (MariaDB, reported)", "BM_DbCallPerRowLoop_MY",
          "BM_OneDbCallLoop_MY"}});
    for (auto& [pg, b] : gBench) {
        WorkflowRuntimeFactory() = nullptr;
        // The provider goes before the session it points to, and both before their database is
        // dropped.
        b.Provider.reset();
        b.Session.reset();
        // Conn is set near the start of Prepare, so a server that was never set up is passed over,
        // while one whose setup failed halfway is still cleaned.
        if (b.Server.Found && !b.Conn.isEmpty()) {
            // In MariaDB a schema is a database of its own and has to be dropped separately; in
            // PostgreSQL it disappears with the database that contains it.
            if (!b.Pg)
                qvbench::Exec(b.Conn, "drop database if exists " + b.Sales);
            qvbench::DropFreshDatabase(b.Server, b.Conn, b.Db);
        }
    }
    return rc;
}
