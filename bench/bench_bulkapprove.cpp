// The bulk-approval job on both test servers: BulkApprove of 500 queued approvals of one structure
// (po on the two-level workflow of the workflow tests, approver m1 at the first level) against a
// hand-written loop of the same steps on one TDbCall (load, SetAction, save, status update, one
// transaction per record); a loop that makes a TDbCall per row is reported beside it. Each run
// works 500 records of its own, saved before the timed runs with their pending tasks.

#include "BenchRatio.h"
#include "BenchServers.h"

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
#include <map>
#include <memory>
#include <stdexcept>

namespace {

constexpr int kRows = 500;
// The three runs: the job, the loop on one entry point, the loop with an entry point per row.
constexpr int kRuns = 3;

QString DataFile(const QString& name)
{
    QFile f(QStringLiteral(QV_WORKFLOW_DATA_DIR "/") + name);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing fixture " + name.toStdString());
    return QString::fromUtf8(f.readAll());
}

QList<QStringList> DataRows(const QString& name)
{
    QList<QStringList> rows;
    for (const QString& line : DataFile(name).split(u'\n'))
        if (!line.trimmed().isEmpty() && !line.startsWith(u'#'))
            rows << line.split(u'|');
    return rows;
}

QString Lit(const QString& s)
{
    return u'\'' + QString(s).replace(u'\'', QStringLiteral("''")) + u'\'';
}

QString Nul(const QString& s)
{
    return s.isEmpty() ? QStringLiteral("null") : Lit(s);
}

QString Day(int offset)
{
    return u'\'' + QDate::currentDate().addDays(offset).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00'");
}

struct TBench {
    qvbench::Server Server;
    bool Pg = false, Ready = false;
    QString Conn, Db, Sales, Error, PoXml;
    std::unique_ptr<QTemporaryDir> Dir;
    std::unique_ptr<TDBManager> Session;
    std::unique_ptr<TQvProvider> Provider;
    // The record ids of each run.
    QList<double> Ids[kRuns];

    void Exec(const QString& sql) { qvbench::Exec(Conn, sql); }
    QString Num() const { return Pg ? QStringLiteral("numeric") : QStringLiteral("decimal"); }
    QString ConnName() const { return Session->Connection->ConnectionName; }

    void Prepare()
    {
        Db = QStringLiteral("qvbenchbulkapp");
        Conn = Pg ? QStringLiteral("benchbulkapp_pg") : QStringLiteral("benchbulkapp_my");
        qvbench::OpenFreshDatabase(Server, Conn, Db);
        const QString n = Num(), ts = Pg ? QStringLiteral("timestamp null") : QStringLiteral("datetime null");
        const QString audit = "updatedon varchar(25), CreatedOn varchar(25), ImportedOn varchar(25), CreatedBy varchar(25), "
                              "UpdatedBy varchar(25), ImportedBy varchar(25), readonly varchar(1), updusername varchar(25)";
        Exec("create table tstructs (name varchar(15), caption varchar(50), props " + QString(Pg ? "bytea" : "longblob")
             + ", blobno " + n + "(3), " + audit + ", workflow varchar(1), primary key (name, blobno))");
        Exec("create table qvworkflow (name varchar(10), caption varchar(25), rname varchar(15), props text, blobno " + n
             + "(3), wno " + n + "(4), appemail varchar(1), mailcontent text, chkms varchar(1), url varchar(200), "
               "mailsub varchar(200), attach varchar(75), auth varchar(1), primary key (name))");
        Exec("create table qvattachworkflow (wkid varchar(15), transid varchar(5), wf_condition text, condtext text, blobno "
             + n + "(3), updatedon varchar(25), readonly varchar(1), updusername varchar(25), wf_edit varchar(1), "
                   "wf_cancel varchar(1), subtype varchar(50), wf_reapproval varchar(1), primary key (wkid,transid))");
        Exec("create table qvusers (username varchar(30), email varchar(50), reportingto varchar(30), actflag varchar(1), "
             "region varchar(20), roletype varchar(20), fullname varchar(50), primary key (username))");
        Exec("create table qvusergroups (groupname varchar(30), active varchar(1))");
        Exec("create table qvuserlevelgroups (username varchar(30), usergroup varchar(30), startdate " + ts + ", enddate "
             + ts + ")");
        Exec("create table qvtasks (fromwhom varchar(30), towhom varchar(30), sname varchar(10), recordid " + n
             + "(16), status " + n + "(2), upddatetime varchar(30), message text, dueby " + ts
             + ", reportingto varchar(30), dueact " + n + "(1), app_level " + n + "(3))");
        Exec("create table qvdelegateusers (fromuser varchar(30), touser varchar(30), fromdate " + ts + ", todate " + ts
             + ")");
        Exec("create table qvworkflowmail (sname varchar(5), recordid " + n + "(16), updusername varchar(50), app_datetime "
             + ts + ", app_level " + n + "(3), status " + n + "(2), errmsg varchar(1000))");
        Exec("create table qvtempuserfields (fldname varchar(50))");
        Exec("create table qvdelegatedtasks (fromuser varchar(30), sname varchar(10), recordid " + n
             + "(16), delegated varchar(1), del_user varchar(30), finalapprove varchar(1), uroles varchar(250))");
        Exec("create table qvp_bulkapproval (sname varchar(10), recordid " + n + "(16), ActNo " + n
             + "(2), PendingWith varchar(30), app_level " + n + "(3), status " + n
             + "(2), remarks varchar(500), SchJobid varchar(30))");
        for (const QStringList& u : DataRows(QStringLiteral("users.txt")))
            Exec("insert into qvusers values (" + Lit(u[0]) + "," + Lit(u[1]) + "," + Nul(u[2]) + "," + Nul(u[3]) + ","
                 + Lit(u[4]) + "," + Nul(u[5]) + "," + Lit(u[0].toUpper() + " Name") + ")");
        for (const QStringList& r : DataRows(QStringLiteral("roles.txt")))
            Exec("insert into qvuserlevelgroups values (" + Lit(r[0]) + "," + Lit(r[1]) + ","
                 + (r[2].isEmpty() ? QStringLiteral("null") : Day(r[2].toInt())) + ","
                 + (r[3].isEmpty() ? QStringLiteral("null") : Day(r[3].toInt())) + ")");
        for (const QStringList& d : DataRows(QStringLiteral("delegations.txt")))
            Exec("insert into qvdelegateusers values (" + Lit(d[0]) + "," + Lit(d[1]) + "," + Day(d[2].toInt()) + ","
                 + (d[3].isEmpty() ? QStringLiteral("null") : Day(d[3].toInt())) + ")");
        for (const char* g : {"clerk", "mgr", "fin", "audit"})
            Exec(QStringLiteral("insert into qvusergroups values ('%1','T')").arg(QLatin1String(g)));
        Sales = Pg ? QStringLiteral("sales") : Db + QStringLiteral("_sales");
        if (Pg) {
            Exec("create schema " + Sales);
        } else {
            Exec("drop database if exists " + Sales);
            Exec("create database " + Sales);
        }
        Exec("create table " + Sales + ".po (poid " + n + "(16), docno varchar(20), region varchar(20), mapname "
             "varchar(20), cancel varchar(1), cancelremarks varchar(100), createdby varchar(50), username varchar(50), "
             "sourceid " + n + "(16), createdon " + ts + ", modifiedon " + ts + ")");
        qvbench::CreateConnectionNumbers(Conn, Pg);

        Dir = std::make_unique<QTemporaryDir>();
        qvbench::UseProgramFolder(Dir->path());
        qvbench::WriteSignIn(Dir->path(), Server, Db, Pg ? QStringLiteral("postgre") : QStringLiteral("mariadb"), QString());
        Session = std::make_unique<TDBManager>();
        Session->gf->exepath = Dir->path();
        Session->SetDefaultValues = false;
        Session->ConnectToDatabase(QStringLiteral("app"));
        TGeneralFunctions& gf = *Session->gf;
        gf.lowercase_tablenames = !Pg;
        gf.AppVars = std::make_unique<TStringList>();
        gf.connectionname = ConnName();
        gf.StartPath = Dir->path() + u'/';
        gf.AppName = QStringLiteral("app");
        gf.MaxRecid = 15;
        gf.MaxLastNo = 99999999;
        Session->Connection->SiteNo = 1;
        QDir().mkpath(gf.StartPath + QStringLiteral("Structures/app"));
        Provider = std::make_unique<TQvProvider>(Session.get());
        const auto field = [](const char* name, const char* caption) {
            return QStringLiteral("<%1 cat=\"field\"><a1>%1</a1><a12>True</a12><a2>%2</a2><a6>accept</a6>"
                                  "<a3>Character</a3><a4>10</a4><a5>0</a5></%1>")
                .arg(QLatin1String(name), QLatin1String(caption));
        };
        PoXml = "<po name=\"po\"><po cat=\"tstruct\"><a1>po</a1><a24>" + Sales
                + "</a24><a25>True</a25></po><dc1 cat=\"dc\"><a3>1</a3><a5>po</a5></dc1>" + field("docno", "Doc No")
                + field("region", "Region") + "</po>";
        Provider->SetStructure(QStringLiteral("tstructs"), QStringLiteral("po"), QStringLiteral("Purchase Order"),
                               LoadXMLData(PoXml), false);
        TWorkflow w(Provider.get());
        w.SaveWorkflow(QStringLiteral("WK1"), QStringLiteral("PO approval"),
                       LoadXMLData(DataFile(QStringLiteral("props_two_level.xml"))), QString(), QString(), QString(), false,
                       QString(), true, QString(), QString());
        w.SaveAttach(QStringLiteral("WK1"), QStringLiteral("po"), QString(), QString(), QStringLiteral("t"),
                     QStringLiteral("T"), QStringLiteral("y"));
        w.createWorkTables(Sales + u'.', QStringLiteral("poWorkflow"), QStringLiteral("po"));
        Exec("alter table " + Sales + ".po add app_slevel " + n + "(3)");
        Exec("alter table " + Sales + ".po add wfroles varchar(250)");
        InstallWorkflowRuntime();

        // The records, saved by the clerk: each has its first level's tasks for m1 and m2.
        gf.username = QStringLiteral("clerk");
        gf.usergroup = QStringLiteral("clerk");
        for (int run = 0; run < kRuns; ++run)
            for (int i = 0; i < kRows; ++i) {
                TDbCall f;
                f.qvprovider = Provider.get();
                f.Dbm = Session.get();
                f.sxml = LoadXMLData(PoXml);
                f.Settransid(QStringLiteral("po"));
                const QString docno = QStringLiteral("P%1_%2").arg(run).arg(i);
                f.SubmitValue(QStringLiteral("docno"), docno, QString(), 0, 0, 0);
                f.SubmitValue(QStringLiteral("region"), QStringLiteral("north"), QString(), 0, 0, 0);
                Session->StartTransaction(ConnName());
                f.ValidateAndSave();
                if (!f.ErrorStr.isEmpty()) {
                    Session->RollBack(ConnName());
                    throw std::runtime_error(f.ErrorStr.toStdString());
                }
                Session->Commit(ConnName());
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
        Exec(QStringLiteral("delete from qvp_bulkapproval"));
        QString rows;
        for (double id : Ids[run])
            rows += (rows.isEmpty() ? QString() : QStringLiteral(","))
                    + QStringLiteral("('po', %1, 1, 'm1', 0, 0, '', '')").arg(QString::number(id, 'f', 0));
        Exec("insert into qvp_bulkapproval values " + rows);
    }
    // Empty when every queued approval of the run was marked done, else what went wrong.
    std::string Check()
    {
        const auto scalar = [this](const QString& sql) {
            std::unique_ptr<TXDS> x(Session->GetXDS(nullptr));
            x->SetSqlText(sql);
            x->open();
            const QString v = x->eof() ? QString() : x->fieldbyname(QStringLiteral("v"))->AsString();
            x->close();
            return v;
        };
        const int done = scalar(QStringLiteral("select count(*) as v from qvp_bulkapproval where status = 1")).toInt();
        if (done == kRows)
            return std::string();
        return "only " + std::to_string(done) + " approvals were done: "
               + scalar(QStringLiteral("select max(remarks) as v from qvp_bulkapproval where status = 2")).toStdString();
    }

    // The job's steps for one record on the given entry point, written out by hand.
    void Approve(TDbCall& call, double id)
    {
        IWorkflowRuntime& wf = *call.WorkFlow;
        wf.FUsername = QStringLiteral("m1");
        // The acting user's groups, read per record as the job reads them.
        QString groups;
        {
            std::unique_ptr<TXDS> g(Session->GetXDS(nullptr));
            g->SetSqlText(QStringLiteral("Select usergroup from QVUSERLEVELGROUPS WHERE (USERNAME =:U)"));
            g->AssignParam(0, wf.FUsername, QStringLiteral("c"));
            g->open();
            for (; !g->eof(); g->next())
                groups += g->fieldbyname(QStringLiteral("usergroup"))->AsString() + u',';
            groups.chop(1);
        }
        wf.FUsergroup = groups;
        call.dataval = false;
        call.LoadData(id);
        call.ValidateData();
        if (!call.ErrorStr.isEmpty())
            throw std::runtime_error(call.ErrorStr.toStdString());
        call.Parser->OnSaveTrans = [&wf] { return wf.SaveTrans(); };
        Session->StartTransaction(ConnName());
        const QString rid = QString::number(id, 'f', 0);
        wf.SetAction(QStringLiteral("approve"), call.structdef->PrimaryTable, QStringLiteral("po"), rid, QString(), 0,
                     wf.EnblAppLevel, false);
        if (call.Validate) {
            call.Validate->Validation = true;
            call.Validate->Loading = false;
        }
        if (wf.ToBeSaved) {
            call.CallFromSaveDataInWFAction = true;
            call.SaveData();
            call.CallFromSaveDataInWFAction = false;
        } else {
            call.MapData();
        }
        std::unique_ptr<TXDS> x(Session->GetXDS(nullptr));
        x->SetSqlText(QStringLiteral("update Qvp_BulkApproval set status=1, SchJobid=:sch where sname = :tid and "
                                     "recordid=:recid"));
        x->AssignParam(0, QString(), QStringLiteral("c"));
        x->AssignParam(1, QStringLiteral("po"), QStringLiteral("c"));
        x->AssignParam(2, rid, QStringLiteral("n"));
        x->execsql();
        Session->Commit(ConnName());
    }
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

std::map<bool, TBench> gBench;

TBench& Bench(bool pg)
{
    TBench& b = gBench[pg];
    if (b.Ready || !b.Error.isEmpty() || b.Server.Found)
        return b;
    b.Pg = pg;
    b.Server = qvbench::FindServer(pg ? "PG" : "MY", pg ? "PG" : "MY");
    if (!b.Server.Found) {
        b.Error = QStringLiteral("server not available");
        return b;
    }
    try {
        b.Prepare();
    } catch (const std::exception& e) {
        b.Error = QString::fromUtf8(e.what());
    }
    return b;
}

#define QV_NEED_BENCH(b)                                                                                         \
    if (!(b).Ready)                                                                                              \
        return state.SkipWithError((b).Error.toStdString().c_str());

void BM_BulkApprove(benchmark::State& state, bool pg)
{
    TBench& b = Bench(pg);
    QV_NEED_BENCH(b)
    for (auto _ : state) {
        state.PauseTiming();
        b.Queue(0);
        TDoCoreAction engine(b.Provider.get());
        state.ResumeTiming();
        engine.BulkApprove();
        state.PauseTiming();
        const std::string failed = b.Check();
        state.ResumeTiming();
        if (!failed.empty())
            return state.SkipWithError(failed.c_str());
    }
}

void BM_OneDbCallLoop(benchmark::State& state, bool pg)
{
    TBench& b = Bench(pg);
    QV_NEED_BENCH(b)
    for (auto _ : state) {
        state.PauseTiming();
        b.Queue(1);
        state.ResumeTiming();
        std::unique_ptr<TDbCall> call = b.NewCall();
        for (double id : b.Ids[1])
            b.Approve(*call, id);
        call.reset();
        state.PauseTiming();
        const std::string failed = b.Check();
        state.ResumeTiming();
        if (!failed.empty())
            return state.SkipWithError(failed.c_str());
    }
}

void BM_DbCallPerRowLoop(benchmark::State& state, bool pg)
{
    TBench& b = Bench(pg);
    QV_NEED_BENCH(b)
    for (auto _ : state) {
        state.PauseTiming();
        b.Queue(2);
        state.ResumeTiming();
        for (double id : b.Ids[2]) {
            std::unique_ptr<TDbCall> call = b.NewCall();
            b.Approve(*call, id);
        }
        state.PauseTiming();
        const std::string failed = b.Check();
        state.ResumeTiming();
        if (!failed.empty())
            return state.SkipWithError(failed.c_str());
    }
}

} // namespace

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
        b.Provider.reset();
        b.Session.reset();
        if (b.Server.Found && !b.Conn.isEmpty()) {
            if (!b.Pg)
                qvbench::Exec(b.Conn, "drop database if exists " + b.Sales);
            qvbench::DropFreshDatabase(b.Server, b.Conn, b.Db);
        }
    }
    return rc;
}
