// 100,000 rows written through Submit and Post against the same INSERT statements run by the
// servers' own clients (psql -f on PostgreSQL, mariadb < file on MariaDB). PostgreSQL takes the
// literal write form, MariaDB the bound one. Each iteration starts from an empty table.
//
// On MariaDB (whose test server keeps table names case-sensitive) the same rows also go in as
// 100,000 literal statements through execsql, which lowers the table names of every statement,
// and the lowering alone is measured over those statement texts against lower-casing them whole.
//
// The servers are those of scripts/test-servers, found through QV_TEST_PG_* and QV_TEST_MY_*;
// psql and mariadb must be on the path.

#include "BenchRatio.h"
#include "BenchServers.h"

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
#include <stdexcept>

using qvbench::FindServer;
using qvbench::Server;

namespace {

constexpr int kRows = 100000;


QString RowName(int i)
{
    return QStringLiteral("name O'%1 ü").arg(i);
}

class Target {
public:
    Target(const Server& s, const QString& home) : FServer(s)
    {
        Pg = s.Kind == QLatin1String("PG");
        FDb = QStringLiteral("qvbenchw_%1").arg(QCoreApplication::applicationPid());
        FBare = QStringLiteral("benchw_bare_") + s.Kind;
        qvbench::OpenFreshDatabase(s, FBare, FDb);
        Exec("create table w (id int primary key, name varchar(60), amount numeric(12,2))");

        qvbench::WriteSignIn(home, s, FDb, Pg ? "postgre" : "mariadb", "x");
        Session = std::make_unique<TDBManager>();
        Session->gf->exepath = home;
        Session->remoteOpen = false;
        Session->SetDefaultValues = false;
        Session->ConnectToDatabase("app");

        // The reference: the statements Post runs, as literal text, one per line.
        FFile = home + "/rows_" + s.Kind + ".sql";
        QFile f(FFile);
        f.open(QIODevice::WriteOnly);
        for (int i = 1; i <= kRows; ++i)
            f.write((Statement(i, QStringLiteral("w")) + QStringLiteral(";\n")).toUtf8());
    }

    ~Target()
    {
        Session.reset();
        qvbench::DropFreshDatabase(FServer, FBare, FDb);
    }

    void Exec(const QString& sql) { qvbench::Exec(FBare, sql); }

    // The statements of the client file, with the table name as a caller may write it.
    static QString Statement(int i, const QString& table)
    {
        return QStringLiteral("insert into %1 (id,name,amount) values (%2,'%3',%4.25)")
            .arg(table)
            .arg(i)
            .arg(RowName(i).replace("'", "''"))
            .arg(i % 1000);
    }

    void RunClient() { qvbench::RunClientScript(FServer, FDb, FFile); }

    bool Pg = false;
    std::unique_ptr<TDBManager> Session;

private:
    Server FServer;
    QString FDb, FBare, FFile;
};

std::unique_ptr<Target> gPg, gMy;

// Each iteration writes the rows anew into an empty table, one call of write per row.
template <typename Write>
void WriteRows(benchmark::State& state, Target* t, Write write)
{
    for (auto _ : state) {
        state.PauseTiming();
        t->Exec("delete from w");
        std::unique_ptr<TXDS> q(t->Session->GetXDS(nullptr));
        state.ResumeTiming();
        for (int i = 1; i <= kRows; ++i)
            write(*q, i);
    }
}

void SubmitPost(benchmark::State& state, Target* t)
{
    WriteRows(state, t, [](TXDS& q, int i) {
        q.Append("w");
        q.Submit("id", QString::number(i), "n");
        q.Submit("name", RowName(i), "c");
        q.Submit("amount", QStringLiteral("%1.25").arg(i % 1000), "n");
        q.Post();
    });
}

void ExecStatements(benchmark::State& state, Target* t)
{
    WriteRows(state, t, [](TXDS& q, int i) {
        q.SetSqlText(Target::Statement(i, QStringLiteral("W")));
        q.execsql();
    });
}

QStringList gStatements;

void BM_LowerStatements(benchmark::State& state)
{
    TGeneralFunctions& gf = *gMy->Session->gf;
    for (auto _ : state)
        for (const QString& s : gStatements)
            benchmark::DoNotOptimize(gf.CallChangeTableNametoLowercase(s, QStringLiteral(" into ")));
}

void BM_LowerCaseStatements(benchmark::State& state)
{
    for (auto _ : state)
        for (const QString& s : gStatements)
            benchmark::DoNotOptimize(s.toLower());
}

void Client(benchmark::State& state, Target* t)
{
    for (auto _ : state) {
        state.PauseTiming();
        t->Exec("delete from w");
        state.ResumeTiming();
        t->RunClient();
    }
}

void BM_PgSubmitPost(benchmark::State& s) { SubmitPost(s, gPg.get()); }
void BM_PgPsql(benchmark::State& s) { Client(s, gPg.get()); }
void BM_MySubmitPost(benchmark::State& s) { SubmitPost(s, gMy.get()); }
void BM_MyClient(benchmark::State& s) { Client(s, gMy.get()); }
void BM_MyExecSQL(benchmark::State& s) { ExecStatements(s, gMy.get()); }

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    qvbench::UseProgramFolder(home.path());
    const Server pg = FindServer("PG", "PG");
    const Server my = FindServer("MY", "MY");
    if (!pg.Found || !my.Found) {
        qvbench::ReportMissingServers("bench_dbwrite");
        return 0;
    }
    gPg = std::make_unique<Target>(pg, home.path());
    gMy = std::make_unique<Target>(my, home.path());
    if (!gMy->Session->gf->lowercase_tablenames)
        std::printf("bench_dbwrite: the MariaDB server folds table names; nothing is lowered\n");
    for (int i = 1; i <= kRows; ++i)
        gStatements << Target::Statement(i, QStringLiteral("W"));
    const std::pair<const char*, void (*)(benchmark::State&)> runs[] = {
        {"BM_PgPsql", BM_PgPsql},
        {"BM_PgSubmitPost", BM_PgSubmitPost},
        {"BM_MyClient", BM_MyClient},
        {"BM_MySubmitPost", BM_MySubmitPost},
        {"BM_MyExecSQL", BM_MyExecSQL},
    };
    for (const auto& [name, fn] : runs)
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark("BM_LowerCaseStatements", BM_LowerCaseStatements)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);
    benchmark::RegisterBenchmark("BM_LowerStatements", BM_LowerStatements)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);
    const int rc = qvbench::RunWithRatios(
        argc, argv,
        {{"PostgreSQL 100000 rows, Submit and Post / psql -f (at most 1.5)", "BM_PgSubmitPost", "BM_PgPsql"},
         {"MariaDB 100000 rows, Submit and Post / mariadb < file (at most 1.5)", "BM_MySubmitPost", "BM_MyClient"},
         {"MariaDB 100000 rows, execsql statements / mariadb < file", "BM_MyExecSQL", "BM_MyClient"},
         {"Lowering the table names of 100000 insert statements / lower-casing them", "BM_LowerStatements",
          "BM_LowerCaseStatements"}});
    gMy.reset();
    gPg.reset();
    return rc;
}
