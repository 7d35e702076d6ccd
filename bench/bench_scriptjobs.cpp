// The script queue on the test servers: 1,000 queued runs of a five-line script (ExecuteScript
// over qvscriptjobs) against EvalExprSet of the same five lines 1,000 times plus the two status
// updates of each run through QSqlQuery. Prints the ratio per server (goal: at most 1.5).

#include "BenchRatio.h"
#include "BenchServers.h"
#include "BenchTarget.h"

#include "StringList.h"
#include "UMarvexEVAL.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDoCoreAction.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>
#include <stdexcept>

namespace {

using qvbench::Server;

// Also the number of rows Completed() has to find after a pass.
constexpr int kRuns = 1000;
// Each line uses earlier results or the parameters, so the lines depend on their order. With amt =
// 3 it gives a = 4, b = 8, c = 5 and e = 6. The text holds no single quote, which lets the
// constructor put it into an SQL literal as it is.
const char* const kScript = "a := amt + 1\nb := a * 2\nc := b - amt\nd := {row} + name\ne := c + 1";

// One temporary folder for the whole process, created on first use and removed at exit. It holds
// the sign-in data and the log of both targets.
QTemporaryDir& Home()
{
    static QTemporaryDir dir;
    return dir;
}

// One server's test database with two ways in: the bare Qt connection FBare for setup, checks and
// the by-hand run, and Session with Store for the engine. PrepareTarget supplies the object and
// DropTargets in main disposes of it.
class Target {
public:
    explicit Target(const Server& s) : FServer(s)
    {
        Pg = s.Pg();
        // The process id keeps two simultaneous runs out of each other's database. The connection
        // name carries the server kind because Qt connection names are global to the process and
        // both targets may be open together.
        FDb = QStringLiteral("qvbenchjobs_%1").arg(QCoreApplication::applicationPid());
        FBare = QStringLiteral("benchjobs_bare_") + s.Kind;
        qvbench::OpenFreshDatabase(s, FBare, FDb);
        qvbench::CreateConnectionNumbers(FBare, Pg);
        // The time columns are explicitly nullable: Reset leaves them empty, and Completed() takes
        // a filled endtime as a sign that the run finished.
        const QString ts = Pg ? QStringLiteral("timestamp null") : QStringLiteral("datetime null");
        const QString txt = Pg ? QStringLiteral("text") : QStringLiteral("longtext");
        Exec("create table qvscriptdef (scriptname varchar(30), script " + txt + ", breakonerror varchar(1))");
        // The single stored script, s5. The 1,000 jobs all refer to it by name, so they differ in
        // their parameters alone.
        Exec(QStringLiteral("insert into qvscriptdef values ('s5', '%1', 'f')").arg(QLatin1String(kScript)));
        Exec("create table qvscriptjobs (jobid varchar(30), scriptname varchar(30), paramsnamevalue varchar(200), "
             "status varchar(300), starttime " + ts + ", endtime " + ts + ")");
        // Each status update finds its row by jobid. Without the index, all 2,000 updates of a
        // pass could scan the table and hide the cost of the script runs.
        Exec("create index qvscriptjobs_id on qvscriptjobs (jobid)");
        qvbench::WriteSignIn(Home().path(), s, FDb, Pg ? QStringLiteral("postgre") : QStringLiteral("mariadb"),
                             Pg ? s.Password : QString());
        Session = std::make_unique<TDBManager>();
        // Set before connecting, because this is the folder the sign-in was written to just above.
        Session->gf->exepath = Home().path();
        Session->SetDefaultValues = false;
        Session->ConnectToDatabase(QStringLiteral("app"));
        Session->gf->StartPath = Home().path() + QStringLiteral("/");
        Session->gf->AppName = QStringLiteral("app");
        Session->gf->connectionname = QStringLiteral("app");
        // The log goes to the temporary folder and disappears with it.
        Session->gf->DoDebug->Qvp_logfname = Home().filePath(QStringLiteral("bench.log"));
        Store = std::make_unique<TQvProvider>(Session.get());
    }
    ~Target()
    {
        // Store was built on Session, so it goes first. The session has to be closed before the
        // drop, as PostgreSQL refuses to drop a database that still has connections.
        Store.reset();
        Session.reset();
        qvbench::DropFreshDatabase(FServer, FBare, FDb);
    }
    void Exec(const QString& sql) { qvbench::Exec(FBare, sql); }

    // Puts the queue back to 1,000 waiting jobs, job0 to job999, with status and times null. A
    // pass changes these rows, so this has to run before every pass.
    void Reset()
    {
        Exec(QStringLiteral("delete from qvscriptjobs"));
        QSqlDatabase db = QSqlDatabase::database(FBare, false);
        // One transaction for all inserts spares a commit per row.
        db.transaction();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("insert into qvscriptjobs (jobid, scriptname, paramsnamevalue) values (:j, 's5', :p)"));
        for (int i = 0; i < kRuns; ++i) {
            q.bindValue(QStringLiteral(":j"), QStringLiteral("job%1").arg(i));
            // The parameters as one text of name(type)=value parts joined by ~. Job 7 gets
            // amt(n)=7~name(c)=n7, the same values that ByHand registers as variables.
            q.bindValue(QStringLiteral(":p"), QStringLiteral("amt(n)=%1~name(c)=n%1").arg(i));
            if (!q.exec())
                throw std::runtime_error(q.lastError().text().toStdString());
        }
        db.commit();
    }

    void Queue()
    {
        TDoCoreAction engine(Store.get());
        // Makes the engine take its runs from the queue table, which is why the script argument
        // below is empty. The engine is created inside the timed part, like the parser in ByHand.
        engine.ScriptDataFromTable = true;
        engine.ExecuteScript(QString());
    }

    // The same lines run by the evaluator, the parameters registered, and the two status
    // updates of each run bound through QSqlQuery.
    void ByHand()
    {
        TMarvexEVAL parser(Store.get());
        TStringList set;
        set.SetText(QLatin1String(kScript));
        // The parser is given a pointer to the local list, so the list has to stay alive and in
        // place while expressions are evaluated.
        parser.ExprSet = &set;
        QSqlDatabase db = QSqlDatabase::database(FBare, false);
        QSqlQuery start(db), end(db);
        // Both updates are prepared once and just bound again for each run. No transaction is
        // opened here, so every update commits on its own, 2,000 in one pass.
        start.prepare(QStringLiteral("update qvscriptjobs set status = :s, starttime = :t where jobid = :j"));
        end.prepare(QStringLiteral("update qvscriptjobs set status = :s, endtime = :t where jobid = :j"));
        for (int i = 0; i < kRuns; ++i) {
            const QString job = QStringLiteral("job%1").arg(i);
            start.bindValue(QStringLiteral(":s"), QStringLiteral("inprogress"));
            start.bindValue(QStringLiteral(":t"), QDateTime::currentDateTime());
            start.bindValue(QStringLiteral(":j"), job);
            if (!start.exec())
                throw std::runtime_error(start.lastError().text().toStdString());
            // Registered anew in each run, so the script sees the parameters of the current job.
            // The types n and c match those in the queue's parameter text.
            parser.RegisterVar(QStringLiteral("amt"), u'n', QString::number(i));
            parser.RegisterVar(QStringLiteral("name"), u'c', QStringLiteral("n%1").arg(i));
            parser.EvalExprSet(0);
            // The spelling matters: Completed() counts rows with exactly this status.
            end.bindValue(QStringLiteral(":s"), QStringLiteral("Completed"));
            end.bindValue(QStringLiteral(":t"), QDateTime::currentDateTime());
            end.bindValue(QStringLiteral(":j"), job);
            if (!end.exec())
                throw std::runtime_error(end.lastError().text().toStdString());
        }
        // set is declared after parser and is destroyed before it, so the pointer is cleared while
        // the list still exists.
        parser.ExprSet = nullptr;
    }

    // The number of jobs with both the final status and an end time. It holds a pass to its
    // result, whichever way the scripts were run.
    int Completed()
    {
        QSqlQuery q(QSqlDatabase::database(FBare, false));
        // count(*) yields one row, but the query still has to be moved onto it with next() before
        // the value can be read.
        if (!q.exec(QStringLiteral("select count(*) from qvscriptjobs where status = 'Completed' and endtime is not null"))
            || !q.next())
            throw std::runtime_error("cannot count the rows");
        return q.value(0).toInt();
    }

    bool Pg = false;
    std::unique_ptr<TDBManager> Session;
    std::unique_ptr<TQvProvider> Store;

private:
    Server FServer;
    QString FDb, FBare;
};

// The shared frame of the four benchmarks; body is the one thing that differs. PrepareTarget gives
// null when there is no target to run on, and then nothing is measured.
template <typename F>
void Timed(benchmark::State& state, bool pg, F&& body)
{
    Target* t = qvbench::PrepareTarget<Target>(state, pg);
    if (!t)
        return;
    for (auto _ : state) {
        // Refilling the queue stays outside the timer, as does the count after it, so the time is
        // that of the 1,000 runs alone.
        t->Reset();
        QElapsedTimer timer;
        timer.start();
        body(*t);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        // A pass that left jobs unfinished would look fast. It is reported as an error instead,
        // and the return ends the loop.
        if (t->Completed() != kRuns) {
            state.SkipWithError("not every run completed");
            return;
        }
    }
}

void BM_ScriptQueue_PG(benchmark::State& s) { Timed(s, true, [](Target& t) { t.Queue(); }); }
void BM_EvalAndQSqlQuery_PG(benchmark::State& s) { Timed(s, true, [](Target& t) { t.ByHand(); }); }
void BM_ScriptQueue_MY(benchmark::State& s) { Timed(s, false, [](Target& t) { t.Queue(); }); }
void BM_EvalAndQSqlQuery_MY(benchmark::State& s) { Timed(s, false, [](Target& t) { t.ByHand(); }); }

// Two iterations mean 2,000 script runs. The function names double as the result names that main
// pairs up.
BENCHMARK(BM_ScriptQueue_PG)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EvalAndQSqlQuery_PG)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptQueue_MY)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EvalAndQSqlQuery_MY)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Set before the benchmarks run, and so before the first Target opens its session.
    qvbench::UseProgramFolder(Home().path());
    const int rc = qvbench::RunWithRatios(
        argc, argv,
        {{"1,000 queued script runs / EvalExprSet + two QSqlQuery status updates, PostgreSQL", "BM_ScriptQueue_PG",
          "BM_EvalAndQSqlQuery_PG"},
         {"1,000 queued script runs / EvalExprSet + two QSqlQuery status updates, MariaDB", "BM_ScriptQueue_MY",
          "BM_EvalAndQSqlQuery_MY"}});
    // Drops the databases while app still exists, since closing the sessions needs Qt's SQL
    // drivers.
    qvbench::DropTargets<Target>();
    return rc;
}
