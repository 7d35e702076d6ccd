// 500 executeapi GETs to a loopback HTTP server (tests/eval/HttpTestServer.py) with their job
// rows in QvAPIJobDetails on the PostgreSQL of scripts/test-servers, against a hand-written loop
// doing the same: one libcurl handle per request (the evaluator makes one client per call) and
// the same two job-row statements, an insert before and an update after, through QSqlQuery
// (goal: at most 1.3 times).

#include "BenchRatio.h"
#include "BenchServers.h"

#include "Format.h"
#include "UMarvexEVAL.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <curl/curl.h>

#include <cstdio>
#include <memory>

namespace {

// Compares the evaluator's HTTP call with a plain libcurl and SQL loop, both talking to one local
// server and writing to one job table. A world built on first use creates a fresh database and its
// table, starts the server process, reads its port and connects an evaluator. If the database
// server or the port is unavailable, both benchmarks report themselves as skipped. The world must
// be torn down before the application object goes, so main destroys it explicitly after the run.
constexpr int kCalls = 500;
const QString kAdmin = QStringLiteral("bench_http_admin");
const QString kDb = QStringLiteral("qvbench_http");

struct TWorld {
    TWorld()
    {
        FormatSettings() = TFormatSettings::Invariant();
        S = qvbench::FindServer("PG");
        // Leaves Port at 0 and Session, Store and Eval null, so callers must test S.Found before
        // using them.
        if (!S.Found)
            return;
        qvbench::UseProgramFolder(Home.path());
        qvbench::OpenFreshDatabase(S, kAdmin, kDb);
        // The table has to exist before the first timed call. It declares no key or index, so
        // repeated ids are accepted and an update by requestid scans the rows.
        qvbench::Exec(kAdmin, QStringLiteral(
                                  "create table qvapijobdetails (jobid varchar(100), starttime timestamp, requestid "
                                  "varchar(100), sessionid varchar(100), username varchar(50), context varchar(10), "
                                  "act_script_name varchar(100), url varchar(500), servicename varchar(100), method "
                                  "varchar(10), params text, bparams text, header text, requeststr text, authstr text, "
                                  "formdatastr text, formdatafiles text, formurlencode text, schjobid varchar(50), "
                                  "responsestr text, status varchar(10), endtime timestamp)"));
        qvbench::WriteSignIn(Home.path(), S, kDb, QStringLiteral("postgre"), S.Password);
        Server.start(QStringLiteral("python3"), {QStringLiteral(QV_HTTP_TEST_SERVER)});
        // The server's first output line is taken as its port. A failed start, ten seconds of
        // silence or a line that is not a number leaves Port at 0, which the benchmarks treat as
        // no server.
        if (Server.waitForStarted(10000) && Server.waitForReadyRead(10000))
            Port = Server.readLine().trimmed().toInt();
        Url = QStringLiteral("http://127.0.0.1:%1/echo").arg(Port);
        Session = std::make_unique<TDBManager>();
        Session->gf->dbmflag = QStringLiteral("qvpman");
        Session->gf->DoDebug->Qvp_logfname = Home.filePath(QStringLiteral("bench.log"));
        Session->remoteOpen = false;
        Session->SetDefaultValues = false;
        Session->ConnectToDatabase(QStringLiteral("app"));
        Store = std::make_unique<TQvProvider>(Session.get());
        Eval = std::make_unique<TMarvexEVAL>(Store.get());
        // Done here so that libcurl's one-time global setup does not fall into the first timed
        // request.
        curl_global_init(CURL_GLOBAL_DEFAULT);
    }
    ~TWorld()
    {
        // Released by hand, users before what they use, because members would otherwise live until
        // after this body. PostgreSQL refuses a plain drop of a database that still has sessions
        // connected, so the session goes before DropFreshDatabase.
        Eval.reset();
        Store.reset();
        Session.reset();
        Server.kill();
        // Waits for the killed process to end, so that the QProcess member is not destroyed while
        // it is still running.
        Server.waitForFinished(5000);
        if (S.Found)
            qvbench::DropFreshDatabase(S, kAdmin, kDb);
    }
    QTemporaryDir Home;
    qvbench::Server S;
    QProcess Server;
    int Port = 0;
    QString Url;
    std::unique_ptr<TDBManager> Session;
    std::unique_ptr<TQvProvider> Store;
    std::unique_ptr<TMarvexEVAL> Eval;
};

// A pointer rather than a function-local static, so that main decides when the destructor runs.
std::unique_ptr<TWorld> GWorld;

TWorld& World()
{
    if (!GWorld)
        GWorld = std::make_unique<TWorld>();
    return *GWorld;
}

size_t Collect(char* data, size_t size, size_t count, void* user)
{
    // libcurl may deliver one response in several pieces, so each is appended. Returning anything
    // other than the byte count received would make libcurl abort the transfer.
    static_cast<QByteArray*>(user)->append(data, qsizetype(size * count));
    return size * count;
}

void BM_ExecuteAPI(benchmark::State& state)
{
    TWorld& w = World();
    // World() must run first, as it sets both values. Without a database Eval is null, and with
    // Port 0 there is nothing to answer the requests.
    if (!w.S.Found || w.Port == 0) {
        state.SkipWithError("no PostgreSQL test server or no python3");
        return;
    }
    // Declared outside the timed loop, so ids keep counting across passes: three passes of 500 use
    // e1 to e1500. The other benchmark starts its ids with "c", so its updates do not match these
    // rows.
    int n = 0;
    for (auto _ : state)
        for (int i = 0; i < kCalls; ++i) {
            const QString id = QStringLiteral("e%1").arg(++n);
            benchmark::DoNotOptimize(w.Eval->ExecuteAPI(id, w.Url, QStringLiteral("svc"), QStringLiteral("get"),
                                                        QString(), QString(), QString(), QString(), QString(), QString(),
                                                        QString(), QString(), QString()));
        }
}

void BM_CurlLoop(benchmark::State& state)
{
    TWorld& w = World();
    if (!w.S.Found || w.Port == 0) {
        state.SkipWithError("no PostgreSQL test server or no python3");
        return;
    }
    // Reuses the connection that created the table. Passing false keeps Qt from opening it here if
    // it is closed.
    QSqlDatabase db = QSqlDatabase::database(kAdmin, false);
    const QByteArray url = w.Url.toUtf8();
    int n = 0;
    for (auto _ : state)
        for (int i = 0; i < kCalls; ++i) {
            const QString id = QStringLiteral("c%1").arg(++n);
            QSqlQuery insert(db);
            insert.prepare(QStringLiteral(
                "insert into qvapijobdetails (jobid, starttime, requestid, sessionid, username, context, "
                "act_script_name, url, servicename, method, params, bparams, header, requeststr) values "
                "(?, current_timestamp, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
            // Thirteen values for thirteen placeholders, in column order; starttime is filled by
            // the database and takes none. The id goes in twice, as jobid and as requestid, and
            // the update below finds the row by the latter.
            for (const QString& v : {id, id, QString(), QString(), QStringLiteral("Web"), QString(), w.Url,
                                     QStringLiteral("svc"), QStringLiteral("get"), QString(), QString(), QString(),
                                     QString()})
                insert.addBindValue(v);
            insert.exec();
            CURL* c = curl_easy_init();
            QByteArray body;
            curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json; charset=utf-8");
            curl_easy_setopt(c, CURLOPT_URL, url.constData());
            curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
            curl_easy_setopt(c, CURLOPT_USERAGENT, "Quvera");
            // curl_easy_setopt is variadic, so a numeric option has to be passed as a long.
            curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
            curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
            curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
            curl_easy_perform(c);
            // libcurl does not copy the header list, so it must stay alive until the transfer is
            // over.
            curl_slist_free_all(headers);
            curl_easy_cleanup(c);
            QSqlQuery update(db);
            update.prepare(QStringLiteral(
                "update qvapijobdetails set responsestr = ?, status = ?, endtime = current_timestamp where requestid = ?"));
            update.addBindValue(QString::fromUtf8(body));
            update.addBindValue(QStringLiteral("Success"));
            update.addBindValue(id);
            update.exec();
        }
}

// One pass is 500 calls, so the reported milliseconds are for 500 requests, and three passes make
// 1,500.
BENCHMARK(BM_ExecuteAPI)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CurlLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // Must exist before the world is built, because QProcess and the SQL drivers rely on it.
    QCoreApplication app(argc, argv);
    const int rc = qvbench::RunWithRatios(
        argc, argv,
        {{"500 executeapi GETs with job rows: evaluator / libcurl + QSqlQuery (goal <= 1.3)", "BM_ExecuteAPI",
          "BM_CurlLoop"}});
    // Pushes buffered results out before the teardown, which can wait up to five seconds for the
    // server process.
    std::fflush(stdout);
    // The database is dropped while the application and its drivers are still there.
    GWorld.reset();
    return rc;
}
