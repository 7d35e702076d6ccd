// 100,000 rows written through Submit and Post against the same INSERT statements run by the
// servers' own clients (psql -f on PostgreSQL, mariadb < file on MariaDB). PostgreSQL takes the
// literal write form, MariaDB the bound one. Each iteration starts from an empty table.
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
#include <QProcess>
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
            f.write(QStringLiteral("insert into w (id,name,amount) values (%1,'%2',%3.25);\n")
                        .arg(i)
                        .arg(RowName(i).replace("'", "''"))
                        .arg(i % 1000)
                        .toUtf8());
    }

    ~Target()
    {
        Session.reset();
        qvbench::DropFreshDatabase(FServer, FBare, FDb);
    }

    void Exec(const QString& sql) { qvbench::Exec(FBare, sql); }

    void RunClient()
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        QStringList args;
        QString program;
        if (Pg) {
            program = QStringLiteral("psql");
            env.insert(QStringLiteral("PGPASSWORD"), FServer.Password);
            args << "-h" << FServer.Host << "-p" << QString::number(FServer.Port) << "-U" << FServer.User << "-d" << FDb
                 << "-q" << "-X" << "-v" << "ON_ERROR_STOP=1" << "-f" << FFile;
        } else {
            program = QStringLiteral("mariadb");
            env.insert(QStringLiteral("MYSQL_PWD"), FServer.Password);
            args << "-h" << FServer.Host << "-P" << QString::number(FServer.Port) << "-u" << FServer.User << FDb;
            p.setStandardInputFile(FFile);
        }
        p.setProcessEnvironment(env);
        p.start(program, args);
        if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            throw std::runtime_error(
                (program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAllStandardError())).toStdString());
    }

    bool Pg = false;
    std::unique_ptr<TDBManager> Session;

private:
    Server FServer;
    QString FDb, FBare, FFile;
};

std::unique_ptr<Target> gPg, gMy;

void SubmitPost(benchmark::State& state, Target* t)
{
    for (auto _ : state) {
        state.PauseTiming();
        t->Exec("delete from w");
        std::unique_ptr<TXDS> q(t->Session->GetXDS(nullptr));
        state.ResumeTiming();
        for (int i = 1; i <= kRows; ++i) {
            q->Append("w");
            q->Submit("id", QString::number(i), "n");
            q->Submit("name", RowName(i), "c");
            q->Submit("amount", QStringLiteral("%1.25").arg(i % 1000), "n");
            q->Post();
        }
    }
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
    const std::pair<const char*, void (*)(benchmark::State&)> runs[] = {
        {"BM_PgPsql", BM_PgPsql},
        {"BM_PgSubmitPost", BM_PgSubmitPost},
        {"BM_MyClient", BM_MyClient},
        {"BM_MySubmitPost", BM_MySubmitPost},
    };
    for (const auto& [name, fn] : runs)
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->Iterations(1);
    const int rc = qvbench::RunWithRatios(
        argc, argv,
        {{"PostgreSQL 100000 rows, Submit and Post / psql -f (at most 1.5)", "BM_PgSubmitPost", "BM_PgPsql"},
         {"MariaDB 100000 rows, Submit and Post / mariadb < file (at most 1.5)", "BM_MySubmitPost", "BM_MyClient"}});
    gMy.reset();
    gPg.reset();
    return rc;
}
