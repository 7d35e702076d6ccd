// The transfer of a responsibility of 5,000 qvuseraccess rows: its import by TImportRRUDef (the
// delete and the rows in one transaction) against the same delete and inserts run in one
// transaction by the servers' own clients (psql -f, mariadb < file), and its export to a data
// packet (the export's select and SaveToFile) against psql \copy of the same select.
//
// The servers are those of scripts/test-servers, found through QV_TEST_PG_* and QV_TEST_MY_*;
// psql and mariadb must be on the path.

#include "BenchRatio.h"
#include "BenchServers.h"

#include "ClientDataSet.h"
#include "StringList.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uImportRRUDef.h"
#include "uQvProvider.h"
#include "uXDS.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <stdexcept>

using qvbench::FindServer;
using qvbench::Server;

namespace {

constexpr int kRows = 5000;

QString Props(int i)
{
    return QStringLiteral("<root><access view=\"T\" edit=\"F\" no=\"%1\"/></root>").arg(i);
}

QString Insert(int i)
{
    return QStringLiteral("insert into qvuseraccess (rname, sname, stype, props, blobno, updatedon, actflag) values "
                          "('Bench', 's%1', 't', '%2', 1, '12/03/2025', 'T')")
        .arg(i, 5, 10, QLatin1Char('0'))
        .arg(Props(i));
}

class Target {
public:
    Target(const Server& s, const QString& home) : FServer(s), FHome(home)
    {
        Pg = s.Pg();
        FDb = QStringLiteral("qvbenchrru_%1").arg(QCoreApplication::applicationPid());
        FBare = QStringLiteral("benchrru_bare_") + s.Kind;
        qvbench::OpenFreshDatabase(s, FBare, FDb);
        qvbench::CreateConnectionNumbers(FBare, Pg);
        Exec(QStringLiteral("create table qvuseraccess (rname varchar(20), sname varchar(15), stype varchar(1), props text, "
                            "blobno numeric(3), updatedon varchar(25), actflag varchar(1), primary key (rname, sname, "
                            "stype))"));
        for (int i = 1; i <= kRows; ++i)
            Exec(Insert(i));

        qvbench::WriteSignIn(home, s, FDb, Pg ? QStringLiteral("postgre") : QStringLiteral("mariadb"), QStringLiteral("x"));
        Session = std::make_unique<TDBManager>();
        Session->gf->exepath = home;
        Session->gf->StartPath = home + u'/';
        Session->remoteOpen = false;
        Session->SetDefaultValues = false;
        Session->ConnectToDatabase(QStringLiteral("app"));
        Store = std::make_unique<TQvProvider>(Session.get());

        Folder = home + QStringLiteral("/Export_") + s.Kind;
        QDir().mkpath(Folder);
        ExportPacket();
        // The import must write every row, or the figure says nothing.
        Exec(QStringLiteral("update qvuseraccess set actflag = 'X'"));
        Import();
        if (Count(QStringLiteral("select count(*) as n from qvuseraccess where actflag = 'T'")) != kRows)
            throw std::runtime_error("the import did not write the rows");

        // The reference import: the same delete and rows in one transaction.
        FScript = home + QStringLiteral("/rows_") + s.Kind + QStringLiteral(".sql");
        QFile f(FScript);
        f.open(QIODevice::WriteOnly);
        f.write(Pg ? "begin;\n" : "start transaction;\n");
        f.write("delete from qvuseraccess where lower(rname) = 'bench';\n");
        for (int i = 1; i <= kRows; ++i)
            f.write((Insert(i) + QStringLiteral(";\n")).toUtf8());
        f.write("commit;\n");
    }

    ~Target()
    {
        Store.reset();
        Session.reset();
        qvbench::DropFreshDatabase(FServer, FBare, FDb);
    }

    void Exec(const QString& sql) { qvbench::Exec(FBare, sql); }
    int Count(const QString& sql)
    {
        std::unique_ptr<TXDS> ds(Session->GetXDS(nullptr));
        ds->SetSqlText(sql);
        ds->open();
        const int n = ds->fieldbyname(QStringLiteral("n"))->AsInteger();
        ds->close();
        return n;
    }

    // What the export form does for one responsibility.
    void ExportPacket()
    {
        std::unique_ptr<TXDS> ds(Session->GetXDS(nullptr));
        ds->SetBuffered(true);
        ds->CDS->SetCommandText(QStringLiteral("select * from qvuseraccess where ") + Session->gf->SQLLower
                                + QStringLiteral("(rname) = :rname"));
        ds->CDS->Params().ParamByName(QStringLiteral("rname"))->SetAsString(QStringLiteral("bench"));
        ds->open();
        ds->CDS->SaveToFile(Folder + QStringLiteral("/Bench.rsp"), dfBinary);
        ds->close();
    }

    void Import()
    {
        TStringList names;
        names.Add(QStringLiteral("bench"));
        TImportRRUDef engine(Store.get(), false);
        engine.FImpDir = Folder;
        engine.SelectedResponsibility = &names;
        engine.DoImportRRU();
    }

    void RunClient(const QString& script, const QString& command = QString())
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        QStringList args;
        QString program;
        if (Pg) {
            program = QStringLiteral("psql");
            env.insert(QStringLiteral("PGPASSWORD"), FServer.Password);
            args << "-h" << FServer.Host << "-p" << QString::number(FServer.Port) << "-U" << FServer.User << "-d" << FDb
                 << "-q" << "-X" << "-v" << "ON_ERROR_STOP=1";
            if (command.isEmpty())
                args << "-f" << script;
            else
                args << "-c" << command;
        } else {
            program = QStringLiteral("mariadb");
            env.insert(QStringLiteral("MYSQL_PWD"), FServer.Password);
            args << "-h" << FServer.Host << "-P" << QString::number(FServer.Port) << "-u" << FServer.User << FDb;
            p.setStandardInputFile(script);
        }
        p.setProcessEnvironment(env);
        p.start(program, args);
        if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            throw std::runtime_error(
                (program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAllStandardError())).toStdString());
    }

    QString Script() const { return FScript; }
    QString CopyCommand() const
    {
        return QStringLiteral("\\copy (select * from qvuseraccess where lower(rname) = 'bench') to '") + FHome
               + QStringLiteral("/copy.txt'");
    }

    bool Pg = false;
    std::unique_ptr<TDBManager> Session;
    std::unique_ptr<TQvProvider> Store;
    QString Folder;

private:
    Server FServer;
    QString FHome, FDb, FBare, FScript;
};

std::unique_ptr<Target> gPg, gMy;

void BM_PgImport(benchmark::State& state)
{
    for (auto _ : state)
        gPg->Import();
}

void BM_PgPsqlScript(benchmark::State& state)
{
    for (auto _ : state)
        gPg->RunClient(gPg->Script());
}

void BM_MyImport(benchmark::State& state)
{
    for (auto _ : state)
        gMy->Import();
}

void BM_MyClientScript(benchmark::State& state)
{
    for (auto _ : state)
        gMy->RunClient(gMy->Script());
}

void BM_PgExport(benchmark::State& state)
{
    for (auto _ : state)
        gPg->ExportPacket();
}

void BM_PgCopy(benchmark::State& state)
{
    for (auto _ : state)
        gPg->RunClient(QString(), gPg->CopyCommand());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    qvbench::UseProgramFolder(home.path());
    const Server pg = FindServer("PG", "PG");
    const Server my = FindServer("MY", "MY");
    if (!pg.Found || !my.Found) {
        qvbench::ReportMissingServers("bench_transfer");
        return 0;
    }
    gPg = std::make_unique<Target>(pg, home.path());
    gMy = std::make_unique<Target>(my, home.path());
    const std::pair<const char*, void (*)(benchmark::State&)> runs[] = {
        {"BM_PgPsqlScript", BM_PgPsqlScript}, {"BM_PgImport", BM_PgImport},   {"BM_MyClientScript", BM_MyClientScript},
        {"BM_MyImport", BM_MyImport},         {"BM_PgCopy", BM_PgCopy},       {"BM_PgExport", BM_PgExport},
    };
    for (const auto& [name, fn] : runs)
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->Iterations(3);
    const int rc = qvbench::RunWithRatios(
        argc, argv,
        {{"PostgreSQL import of 5000 rows / psql -f (at most 3)", "BM_PgImport", "BM_PgPsqlScript"},
         {"MariaDB import of 5000 rows / mariadb < file (at most 3)", "BM_MyImport", "BM_MyClientScript"},
         {"PostgreSQL export of 5000 rows to a packet / psql \\copy (at most 2)", "BM_PgExport", "BM_PgCopy"}});
    gMy.reset();
    gPg.reset();
    return rc;
}
