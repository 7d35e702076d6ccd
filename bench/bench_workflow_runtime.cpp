// The workflow at run time on both test servers, each against the statements of one of its own
// runs replayed by the server's client in the same run (psql -f, mariadb < file):
// - 1,000 UpdatePrimaryTable steps of new records on the two-level workflow (the columns, the
//   history rows and the first level's tasks of each record), one transaction;
// - 1,000 EnableToolbar calls of an approver holding a pending task of each record.
// The statements are the ones the server logged for the session (PostgreSQL: log_statement of
// the session, read from QV_TEST_PG_LOG; MariaDB: the general log as a table).

#include "BenchPgLog.h"
#include "BenchRatio.h"
#include "BenchServers.h"
#include "BenchWorkflow.h"

#include "StringList.h"
#include "UMarvexEVAL.h"
#include "XmlDoc.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uWorkFlowRuntime.h"
#include "uWorkflow.h"
#include "uXDS.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Both passes run over ids 1 to kRecords, and Prepare inserts exactly these rows, so the timed
// work, the logged scripts and the table contents keep the same size when this number changes. The
// ratio labels in main spell out 1,000 as text and do not follow it.
constexpr int kRecords = 1000;

// The statements PostgreSQL logged for backend pid from byte offset of its log on, in order,
// without the run's own transaction and the logging switch: they are the script's frame, not its body.
QStringList PgLoggedStatements(qint64 offset, const QString& pid)
{
    QStringList out;
    // The qualified name picks the shared log reader; unqualified, this function would call
    // itself.
    for (const QString& sql : qvbench::PgLoggedStatements(offset, pid)) {
        const QString l = sql.trimmed().toLower();
        // The text is compared in lower case, so BEGIN and begin are both dropped. Logged writes
        // its own begin and commit around the script, and the logging switch is no part of the
        // measured work.
        if (l == QLatin1String("begin") || l == QLatin1String("commit") || l.startsWith(QLatin1String("set log_statement")))
            continue;
        out << sql;
    }
    return out;
}

// One server's bench. Prepare builds the database, the session and the two scripts once; after
// that the benchmarks call Reset, SaveAll, ToolbarAll and Replay on it. Two connections are in
// play: Conn is the bench's own for setup and cleanup, while Session carries the workflow's
// statements, which are the ones logged.
struct TBench {
    qvbench::Server Server;
    bool Pg = false, Ready = false;
    QString Conn, Db, Sales, Error;
    std::unique_ptr<QTemporaryDir> Dir;
    // Provider is built on Session and Parser on Provider. Members are destroyed in reverse order
    // of declaration, so keep this order.
    std::unique_ptr<TDBManager> Session;
    std::unique_ptr<TQvProvider> Provider;
    std::unique_ptr<TMarvexEVAL> Parser;
    QString SaveScript, ToolbarScript;
    int SaveStatements = 0, ToolbarStatements = 0;

    void Exec(const QString& sql) { qvbench::Exec(Conn, sql); }
    QString Num() const { return Pg ? QStringLiteral("numeric") : QStringLiteral("decimal"); }

    // The user and groups go both into the session's shared settings and into the runtime, so the
    // latest call decides whom the session works for. The result borrows Provider and Parser and
    // must not outlive them.
    std::unique_ptr<TWorkflowRuntime> Runtime(const QString& user, const QString& groups)
    {
        Session->gf->username = user;
        Session->gf->usergroup = groups;
        auto r = std::make_unique<TWorkflowRuntime>(Provider.get());
        r->Parser = Parser.get();
        r->SetTransid(QStringLiteral("po"));
        r->Schema = Sales + u'.';
        r->FUsername = user;
        r->FUsergroup = groups;
        return r;
    }

    // The records as new ones again: no workflow columns set, no history, no tasks.
    void Reset()
    {
        Exec("delete from qvtasks");
        Exec("delete from " + Sales + ".poworkflow");
        // The same start values that Prepare inserts, so a repeated pass meets the records in the
        // state the first one did.
        Exec("update " + Sales + ".po set wkid = '', app_level = 0, app_desc = 0, app_slevel = 0, wfroles = null");
    }

    // Runs on the workflow's own session rather than on Conn. The logging switch needs this,
    // because PostgreSQL's plain set changes the setting just for the session that issues it.
    void SessionExec(const QString& sql)
    {
        std::unique_ptr<TXDS> x(Session->GetXDS(nullptr));
        x->SetSqlText(sql);
        x->execsql();
    }
    // The query must name its result column v, since the value is fetched by that name.
    QString SessionScalar(const QString& sql)
    {
        std::unique_ptr<TXDS> x(Session->GetXDS(nullptr));
        x->SetSqlText(sql);
        x->open();
        const QString v = x->fieldbyname(QStringLiteral("v"))->AsString();
        x->close();
        return v;
    }

    // A single transaction spans the whole pass, so its commit is paid once, as in the replayed
    // script, which has one begin and one commit as well.
    void SaveAll()
    {
        auto r = Runtime(QStringLiteral("clerk"), QStringLiteral("clerk"));
        const QString cn = Session->Connection->ConnectionName;
        Session->StartTransaction(cn);
        for (int id = 1; id <= kRecords; ++id)
            r->UpdatePrimaryTable(QStringLiteral("po"), QStringLiteral("po"), QString::number(id));
        Session->Commit(cn);
    }

    // Expects the pending tasks that SaveAll leaves behind; after a bare Reset there would be
    // none. Unlike SaveAll it opens no transaction of its own.
    void ToolbarAll()
    {
        auto r = Runtime(QStringLiteral("m1"), QStringLiteral("mgr,clerk"));
        for (int id = 1; id <= kRecords; ++id)
            r->EnableToolbar(QStringLiteral("po"), QString::number(id), QStringLiteral("po"));
    }

    // The statements the server logged for this session while work ran, as a script file.
    QString Logged(const QString& name, const std::function<void()>& work, int& count)
    {
        QStringList statements;
        if (Pg) {
            // The backend's id is asked before logging is switched on, so this query stays out of
            // the script. The log size is taken just before the work, so the reader starts past
            // older entries.
            const QString pid = SessionScalar(QStringLiteral("select pg_backend_pid() as v"));
            SessionExec(QStringLiteral("set log_statement = 'all'"));
            const qint64 offset = QFileInfo(qEnvironmentVariable("QV_TEST_PG_LOG")).size();
            work();
            SessionExec(QStringLiteral("set log_statement = 'none'"));
            statements = PgLoggedStatements(offset, pid);
        } else {
            // The general log is global and records other connections too, so the session's id is
            // needed to pick out its rows. The table is emptied and chosen as the log's target
            // before logging starts.
            const QString id = SessionScalar(QStringLiteral("select connection_id() as v"));
            Exec(QStringLiteral("truncate table mysql.general_log"));
            Exec(QStringLiteral("set global log_output = 'TABLE'"));
            Exec(QStringLiteral("set global general_log = 'ON'"));
            work();
            Exec(QStringLiteral("set global general_log = 'OFF'"));
            QSqlQuery q(QSqlDatabase::database(Conn));
            q.exec(QStringLiteral("select command_type, convert(argument using utf8mb4) from mysql.general_log "
                                  "where thread_id = ") + id);
            while (q.next()) {
                const QString kind = q.value(0).toString(), sql = q.value(1).toString();
                // Keeps rows with statements that ran. A prepared statement is thus taken from its
                // Execute row and not a second time from its Prepare row.
                if (kind != QLatin1String("Query") && kind != QLatin1String("Execute"))
                    continue;
                const QString l = sql.trimmed().toLower();
                if (l == QLatin1String("begin") || l == QLatin1String("commit")
                    || l.startsWith(QLatin1String("start transaction")) || l.startsWith(QLatin1String("set autocommit")))
                    continue;
                statements << sql;
            }
        }
        // A nearly empty script would make a meaningless reference. The exception ends Prepare,
        // and Bench turns it into the text with which the benchmarks are skipped.
        if (statements.size() < 50)
            throw std::runtime_error("the server logged too few statements of the run");
        count = int(statements.size());
        // The name tells the servers apart: save becomes save_pg.sql or save_my.sql in the
        // temporary folder.
        const QString file = Dir->path() + u'/' + name + (Pg ? QStringLiteral("_pg.sql") : QStringLiteral("_my.sql"));
        QFile f(file);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(Pg ? "begin;\n" : "start transaction;\n");
        // The client needs a semicolon after each statement: "select 1" is written as "select 1;",
        // while a text that already ends in one just gets the line break.
        for (const QString& s : statements)
            f.write((s + (s.trimmed().endsWith(u';') ? QStringLiteral("\n") : QStringLiteral(";\n"))).toUtf8());
        f.write("commit;\n");
        return file;
    }

    void Replay(const QString& file) { qvbench::RunClientScript(Server, Db, file); }

    // The order matters: tables before the session, the workflow before the rows, and the save run
    // before the toolbar run. Ready is set last, so an exception anywhere leaves the bench
    // unusable instead of half built.
    void Prepare()
    {
        Db = QStringLiteral("qvbenchwfrt");
        Conn = Pg ? QStringLiteral("benchwfrt_pg") : QStringLiteral("benchwfrt_my");
        qvbench::OpenFreshDatabase(Server, Conn, Db);
        const QString n = Num();
        Sales = qvbenchwf::CreateWorkflowTables(Conn, Pg, Db);
        // The insert further down also names wkid and the app_ columns, which this statement
        // leaves out; the setup steps in between must have added them before rows go in.
        Exec("create table " + Sales + ".po (poid " + n + "(16), docno varchar(20), region varchar(20))");
        qvbench::CreateConnectionNumbers(Conn, Pg);

        Dir = std::make_unique<QTemporaryDir>();
        Session = qvbenchwf::OpenWorkflowSession(Server, Db, Pg, Dir->path());
        Provider = std::make_unique<TQvProvider>(Session.get());
        const QString xml = "<po name=\"po\"><po cat=\"tstruct\"><a1>po</a1><a24>" + Sales
                            + "</a24></po><dc1 cat=\"dc\"><a3>1</a3><a5>po</a5></dc1><docno cat=\"field\"><a1>docno</a1>"
                              "<a3>Character</a3><a4>20</a4><a5>0</a5></docno></po>";
        qvbenchwf::AttachWorkflow(*Provider, Conn, Pg, Sales, xml);
        // Rows go in by batches of 500: start 1 covers ids 1 to 500, start 501 covers 501 to 1000.
        // The second test in the inner loop cuts the last batch short when kRecords is no multiple
        // of 500.
        for (int start = 1; start <= kRecords; start += 500) {
            QString rows;
            // Both %1 marks take the id, so id 7 gives (7, 'P7', 'north', '', 0, 0, 0).
            for (int id = start; id < start + 500 && id <= kRecords; ++id)
                rows += (rows.isEmpty() ? QString() : QStringLiteral(",")) + QStringLiteral("(%1, 'P%1', 'north', '', 0, 0, 0)").arg(id);
            Exec("insert into " + Sales + ".po (poid, docno, region, wkid, app_level, app_desc, app_slevel) values " + rows);
        }
        Parser = std::make_unique<TMarvexEVAL>(Provider.get());

        // One logged run of each, its statements as the reference's script; the saves are then
        // undone for the replay and the timed runs.
        SaveScript = Logged(QStringLiteral("save"), [this] { SaveAll(); }, SaveStatements);
        // Must follow the save run, whose tasks the approver's calls work on.
        ToolbarScript = Logged(QStringLiteral("toolbar"), [this] { ToolbarAll(); }, ToolbarStatements);
        Ready = true;
    }
};

// Keyed by the PostgreSQL flag. A std::map keeps its elements in place, so a reference returned by
// Bench stays valid when the other server's entry is added.
std::map<bool, TBench> gBench;

// Sets a server up on first use and hands back the same entry afterwards. A failed attempt is not
// repeated: Error keeps its reason, and each benchmark of that server is skipped with it.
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
    if (pg && qEnvironmentVariableIsEmpty("QV_TEST_PG_LOG")) {
        b.Error = QStringLiteral("the PostgreSQL log is not known (QV_TEST_PG_LOG)");
        return b;
    }
    try {
        b.Prepare();
    } catch (const std::exception& e) {
        b.Error = QString::fromUtf8(e.what());
    }
    return b;
}

// Reset is kept out of the measured time; the commit at the end of SaveAll is inside it.
void BM_UpdatePrimaryTable(benchmark::State& state, bool pg)
{
    TBench& b = Bench(pg);
    if (!b.Ready)
        return state.SkipWithError(b.Error.toStdString().c_str());
    for (auto _ : state) {
        state.PauseTiming();
        b.Reset();
        state.ResumeTiming();
        b.SaveAll();
    }
}

// Starts from the same reset records as the direct run, so the logged statements meet the data
// they were recorded on.
void BM_UpdatePrimaryTable_Replay(benchmark::State& state, bool pg)
{
    TBench& b = Bench(pg);
    if (!b.Ready)
        return state.SkipWithError(b.Error.toStdString().c_str());
    for (auto _ : state) {
        state.PauseTiming();
        b.Reset();
        state.ResumeTiming();
        b.Replay(b.SaveScript);
    }
}

void BM_EnableToolbar(benchmark::State& state, bool pg)
{
    TBench& b = Bench(pg);
    if (!b.Ready)
        return state.SkipWithError(b.Error.toStdString().c_str());
    // Outside the timed loop: the records with their pending tasks, as one run of saves leaves them.
    b.Reset();
    b.SaveAll();
    for (auto _ : state)
        b.ToolbarAll();
}

// Does no Reset or SaveAll of its own, so it runs on the records and tasks the benchmark before it
// left. Registered right after BM_EnableToolbar, it finds that one's data.
void BM_EnableToolbar_Replay(benchmark::State& state, bool pg)
{
    TBench& b = Bench(pg);
    if (!b.Ready)
        return state.SkipWithError(b.Error.toStdString().c_str());
    for (auto _ : state)
        b.Replay(b.ToolbarScript);
}

} // namespace

// The names given here are the keys by which main pairs each benchmark with its replay; change
// both together. Three fixed iterations keep the slow passes from being repeated until a time
// target is met.
BENCHMARK_CAPTURE(BM_UpdatePrimaryTable, PG, true)->Name("BM_UpdatePrimaryTable_PG")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_UpdatePrimaryTable_Replay, PG, true)->Name("BM_UpdatePrimaryTable_Replay_PG")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_EnableToolbar, PG, true)->Name("BM_EnableToolbar_PG")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_EnableToolbar_Replay, PG, true)->Name("BM_EnableToolbar_Replay_PG")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_UpdatePrimaryTable, MY, false)->Name("BM_UpdatePrimaryTable_MY")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_UpdatePrimaryTable_Replay, MY, false)->Name("BM_UpdatePrimaryTable_Replay_MY")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_EnableToolbar, MY, false)->Name("BM_EnableToolbar_MY")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_EnableToolbar_Replay, MY, false)->Name("BM_EnableToolbar_Replay_MY")->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qvbench::ReportMissingServers("bench_workflow_runtime");
    const int rc = qvbench::RunWithRatios(
        argc, argv,
        {{"1,000 UpdatePrimaryTable of new records / their statements by psql -f (PostgreSQL, at most 2)",
          "BM_UpdatePrimaryTable_PG", "BM_UpdatePrimaryTable_Replay_PG"},
         {"1,000 EnableToolbar of an approver / their statements by psql -f (PostgreSQL, at most 1.5)",
          "BM_EnableToolbar_PG", "BM_EnableToolbar_Replay_PG"},
         {"1,000 UpdatePrimaryTable of new records / their statements by mariadb < file (MariaDB, at most 2)",
          "BM_UpdatePrimaryTable_MY", "BM_UpdatePrimaryTable_Replay_MY"},
         {"1,000 EnableToolbar of an approver / their statements by mariadb < file (MariaDB, at most 1.5)",
          "BM_EnableToolbar_MY", "BM_EnableToolbar_Replay_MY"}});
    // An entry exists just for a server that some benchmark asked for, so a filtered run cleans up
    // what it touched.
    for (auto& [pg, b] : gBench) {
        if (b.Ready)
            std::printf("%s: %d statements in the saves' script, %d in the toolbar's\n", pg ? "PG" : "MY",
                        b.SaveStatements, b.ToolbarStatements);
        // The evaluator goes before its provider and the provider before its session. The session
        // must be closed before the drop, since PostgreSQL refuses to drop a database that still
        // has connections.
        b.Parser.reset();
        b.Provider.reset();
        b.Session.reset();
        if (b.Server.Found && !b.Conn.isEmpty()) {
            // On MariaDB Sales is a database of its own and needs its own drop; on PostgreSQL it
            // is a schema and goes with the database.
            if (!b.Pg)
                qvbench::Exec(b.Conn, "drop database if exists " + b.Sales);
            qvbench::DropFreshDatabase(b.Server, b.Conn, b.Db);
        }
    }
    return rc;
}
