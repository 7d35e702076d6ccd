// The dataset against a bare QtSql loop, and the cost of the PostgreSQL savepoint rule.
//
//  - Fetching 1,000,000 rows of 5 columns through TXDS (reading every column as text through
//    fieldbyname) against a forward-only QSqlQuery over the same query reading every value as
//    text, on PostgreSQL and on MariaDB.
//  - 10,000 single-row inserts inside one transaction on PostgreSQL, begun by the session (every
//    statement under "savepoint a") and begun as plain SQL the layer does not see (no savepoint).
//
// The servers are those of scripts/test-servers, found through QV_TEST_PG_* and QV_TEST_MY_*.

#include "BenchRatio.h"
#include "BenchServers.h"

#include "ClientDataSet.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uXDS.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

using qvbench::FindServer;
using qvbench::Server;

namespace {

// Used both to fill the table and to check each fetch, so a short read can't pass as a fast one.
constexpr int kRows = 1000000;
constexpr int kStatements = 10000;


// One database of a server with the bench tables, a session on it and a bare connection.
class Target {
public:
    // Builds everything a run needs, in a fixed order: the database over the bare connection, the
    // tables and their rows, then the sign-in files, and last the session that reads them.
    Target(const Server& s, const QString& home) : FServer(s)
    {
        // The process id keeps two runs at the same time from sharing a database.
        FDb = QStringLiteral("qvbench_%1").arg(QCoreApplication::applicationPid());
        const bool pg = s.Kind == QLatin1String("PG");
        FBare = QStringLiteral("bench_bare_") + s.Kind;
        qvbench::OpenFreshDatabase(s, FBare, FDb);
        // One column each of integer, decimal, text, timestamp and float, so the fetch converts
        // five different types to text.
        Exec("create table bench (id int, amount numeric(12,2), name varchar(40), at timestamp null, ratio float8)");
        // The server generates the rows itself, from generate_series or from MariaDB's sequence
        // tables. Both give the same data: row 28 has amount 7, the name "name 28", a time 28
        // seconds past midnight and ratio 4.
        if (pg)
            Exec(QStringLiteral("insert into bench select i, i * 0.25, 'name ' || i, timestamp '2026-01-01' + "
                                "i * interval '1 second', i / 7.0 from generate_series(1, %1) i")
                     .arg(kRows));
        else
            Exec(QStringLiteral("insert into bench select seq, seq * 0.25, concat('name ', seq), "
                                "date_add('2026-01-01 00:00:00', interval seq second), seq / 7.0 from seq_1_to_%1")
                     .arg(kRows));
        Exec("create table items (id int, name varchar(20))");
        qvbench::CreateConnectionNumbers(FBare, pg);

        // The session signs in as an application would: the user and database from qvapps.xml,
        // the password from the stored form next to the program.
        qvbench::WriteSignIn(home, s, FDb, pg ? "postgre" : "mariadb", "x");
        Session = std::make_unique<TDBManager>();
        // Has to be set before connecting, as the sign-in files were written to this folder.
        Session->gf->exepath = home;
        Session->ConnectToDatabase("app");
    }

    // The session is closed first so that it no longer holds a connection when the database is
    // dropped.
    ~Target()
    {
        Session.reset();
        qvbench::DropFreshDatabase(FServer, FBare, FDb);
    }

    void Exec(const QString& sql) { qvbench::Exec(FBare, sql); }

    // The false tells QtSql to return the connection as it is and not try to open it.
    QSqlDatabase Bare() const { return QSqlDatabase::database(FBare, false); }

    std::unique_ptr<TDBManager> Session;

private:
    Server FServer;
    QString FDb, FBare;
};

const QString kFetch = QStringLiteral("select id, amount, name, at, ratio from bench");
std::unique_ptr<Target> gPg, gMy;

// Reads the five columns by name on each row, as application code does, so the time includes
// 5,000,000 field lookups per iteration. The summed lengths keep the text conversions from being
// optimised away.
void FetchTxds(benchmark::State& state, Target* t)
{
    qint64 chars = 0;
    for (auto _ : state) {
        std::unique_ptr<TXDS> q(t->Session->GetXDS(nullptr));
        q->SetSqlText(kFetch);
        q->open();
        int rows = 0;
        while (!q->eof()) {
            chars += q->fieldbyname("id")->AsString().size();
            chars += q->fieldbyname("amount")->AsString().size();
            chars += q->fieldbyname("name")->AsString().size();
            chars += q->fieldbyname("at")->AsString().size();
            chars += q->fieldbyname("ratio")->AsString().size();
            q->next();
            ++rows;
        }
        q->close();
        if (rows != kRows)
            state.SkipWithError("wrong row count");
    }
    benchmark::DoNotOptimize(chars);
}

// Measures loading the whole result into the client dataset. It checks only the record count and
// reads no field, so its ratio to the bare loop does not include turning values into text.
void FetchBuffered(benchmark::State& state, Target* t)
{
    for (auto _ : state) {
        std::unique_ptr<TXDS> q(t->Session->GetXDS(nullptr));
        q->SetBuffered(true);
        q->CDS->SetCommandText(kFetch);
        q->open();
        if (q->CDS->RecordCount() != kRows)
            state.SkipWithError("wrong row count");
        q->close();
    }
}

void FetchBare(benchmark::State& state, Target* t)
{
    qint64 chars = 0;
    for (auto _ : state) {
        QSqlQuery q(t->Bare());
        // Must come before exec to have an effect. It lets the driver hand the rows out without
        // keeping them for scrolling back.
        q.setForwardOnly(true);
        if (!q.exec(kFetch))
            state.SkipWithError("query failed");
        int rows = 0;
        while (q.next()) {
            // Values are read by position, in the column order of kFetch, so no name lookup is
            // part of the reference.
            for (int i = 0; i < 5; ++i)
                chars += q.value(i).toString().size();
            ++rows;
        }
        if (rows != kRows)
            state.SkipWithError("wrong row count");
    }
    benchmark::DoNotOptimize(chars);
}

// Both variants send the same inserts through the same dataset class and differ only in who begins
// and ends the transaction.
void Inserts(benchmark::State& state, bool savepoints)
{
    TDBManager& dbm = *gPg->Session;
    for (auto _ : state) {
        std::unique_ptr<TXDS> q(dbm.GetXDS(nullptr));
        if (savepoints) {
            dbm.StartTransaction("app");
        } else {
            // Sent as ordinary SQL, so the session does not know that a transaction is open and
            // adds no savepoints.
            q->SetSqlText("begin");
            q->execsql();
        }
        for (int i = 0; i < kStatements; ++i) {
            q->SetSqlText(QStringLiteral("insert into items values (%1, 'n')").arg(i));
            q->execsql();
        }
        // Ends the transaction the way it was begun. Rolling back leaves no rows visible in items,
        // so each iteration starts from an empty table.
        if (savepoints) {
            dbm.RollBack("app");
        } else {
            q->SetSqlText("rollback");
            q->execsql();
        }
    }
}

// The wrappers read the global pointers only when they run, by which time main has created both
// targets.
void BM_PgFetchTxds(benchmark::State& s) { FetchTxds(s, gPg.get()); }
void BM_PgFetchBuffered(benchmark::State& s) { FetchBuffered(s, gPg.get()); }
void BM_PgFetchBare(benchmark::State& s) { FetchBare(s, gPg.get()); }
void BM_MyFetchTxds(benchmark::State& s) { FetchTxds(s, gMy.get()); }
void BM_MyFetchBuffered(benchmark::State& s) { FetchBuffered(s, gMy.get()); }
void BM_MyFetchBare(benchmark::State& s) { FetchBare(s, gMy.get()); }
void BM_PgStatementsWithSavepoint(benchmark::State& s) { Inserts(s, true); }
void BM_PgStatementsWithoutSavepoint(benchmark::State& s) { Inserts(s, false); }

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    qvbench::UseProgramFolder(home.path());
    const Server pg = FindServer("PG", "PG");
    const Server my = FindServer("MY", "MY");
    // Both servers are needed, as the ratios cover both. Returning 0 keeps a machine without them
    // from showing up as a failed run.
    if (!pg.Found || !my.Found) {
        qvbench::ReportMissingServers("bench_db");
        return 0;
    }
    gPg = std::make_unique<Target>(pg, home.path());
    gMy = std::make_unique<Target>(my, home.path());
    // Each name must equal the string in the ratio list below. Registration happens here and not
    // through static macros, so nothing is registered when a server is absent.
    const std::pair<const char*, void (*)(benchmark::State&)> runs[] = {
        {"BM_PgFetchBare", BM_PgFetchBare},
        {"BM_PgFetchTxds", BM_PgFetchTxds},
        {"BM_PgFetchBuffered", BM_PgFetchBuffered},
        {"BM_MyFetchBare", BM_MyFetchBare},
        {"BM_MyFetchTxds", BM_MyFetchTxds},
        {"BM_MyFetchBuffered", BM_MyFetchBuffered},
        {"BM_PgStatementsWithoutSavepoint", BM_PgStatementsWithoutSavepoint},
        {"BM_PgStatementsWithSavepoint", BM_PgStatementsWithSavepoint},
    };
    for (const auto& [name, fn] : runs)
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->Iterations(3);
    const int rc = qvbench::RunWithRatios(
        argc, argv,
        {{"PostgreSQL fetch, TXDS / bare QSqlQuery (at most 1.15)", "BM_PgFetchTxds", "BM_PgFetchBare"},
         {"MariaDB fetch, TXDS / bare QSqlQuery (at most 1.15)", "BM_MyFetchTxds", "BM_MyFetchBare"},
         {"PostgreSQL fetch, buffered TXDS / bare QSqlQuery", "BM_PgFetchBuffered", "BM_PgFetchBare"},
         {"MariaDB fetch, buffered TXDS / bare QSqlQuery", "BM_MyFetchBuffered", "BM_MyFetchBare"},
         {"PostgreSQL 10000 statements in a transaction, with savepoint / without",
          "BM_PgStatementsWithSavepoint", "BM_PgStatementsWithoutSavepoint"}});
    // Dropped by hand while the application object and the home folder still exist. Left to the
    // destruction of globals, the sessions would close after both were gone.
    gMy.reset();
    gPg.reset();
    return rc;
}
