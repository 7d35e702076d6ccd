// The structure XML builder: 100 structures described in the designer's views of an application,
// each built and imported by TCreateStructure, against the same 100 built documents imported on a
// second, identical application by TImportDiff directly, as the import's service run does (the
// documents as .trn files in an export folder, one engine for the folder).
//
// Each iteration describes (outside the timing) 100 new structures, so that both sides always
// create their structures and tables rather than import them again. The servers are those of
// scripts/test-servers, found through QV_TEST_PG_* and QV_TEST_MY_*.

#include "BenchRatio.h"
#include "BenchServers.h"

#include "DesignerViews.h"
#include "TransferTestSupport.h"

#include "StringList.h"
#include "XmlDoc.h"
#include "uAppTables.h"
#include "uCreateStructure.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uImportDiff.h"
#include "uImportStructDef.h"
#include "uQvProvider.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

using qvbench::FindServer;
using qvbench::Server;

namespace {

constexpr int kStructures = 100;
constexpr int kIterations = 3;
const QString kAppPassword = QStringLiteral("Bench-App-1");

QTemporaryDir& Home()
{
    static QTemporaryDir dir;
    return dir;
}

// An application made as Create Application makes it (TAppTables on the server's administrator
// session), signed in through the qvapps.xml entry it writes, with the designer's views.
class Application {
public:
    Application(const Server& s, const QString& tag) : FServer(s)
    {
        Pg = s.Pg();
        const QString type = Pg ? QStringLiteral("postgre") : QStringLiteral("mariadb");
        // The kind in the name too: both servers' applications are entries of one qvapps.xml.
        Name = QStringLiteral("qvbsx%1%2%3").arg(QCoreApplication::applicationPid()).arg(s.Kind.toLower(), tag);
        if (Pg) {
            qvbench::AdminConnection admin(s);
            admin.TryExec(QStringLiteral("create database vazedida"));
        }
        {
            auto adminSession = std::make_unique<TDBManager>();
            Prepare(*adminSession);
            adminSession->gf->dbmflag = QStringLiteral("qvpman");
            IXMLDocument doc = NewXMLDocument();
            const TXMLNode root = doc->CreateDocumentElement(QStringLiteral("connection"));
            auto add = [&root](const char* n, const QString& v) { root.AddChild(QLatin1String(n)).SetText(v); };
            add("type", QStringLiteral("db"));
            add("db", type);
            add("version", QString());
            add("driver", QStringLiteral("dbx"));
            add("dbcon", s.Host + u':' + QString::number(s.Port));
            add("dbuser", s.User);
            add("pwd", s.Password);
            adminSession->conXML = doc;
            adminSession->ConnectToDatabase(QStringLiteral("qvadmin"));
            TAppTables a;
            a.dbm = adminSession.get();
            a.enode = a.LoadAppXML();
            a.dbName = type;
            a.dbDriver = QStringLiteral("dbx");
            a.appName = Name;
            a.dbService = s.Host + u':' + QString::number(s.Port);
            a.dbUserName = Name;
            a.DBUser = Name;
            a.AppCap = QStringLiteral("Bench App");
            a.logusrname = QStringLiteral("qvadmin");
            a.ValidateUser(Name, QStringLiteral("User"));
            a.CreateDBUser(Name, kAppPassword);
            if (!a.CreateTables())
                throw std::runtime_error("the application's tables were not created");
            a.AddAppNode();
        }
        Dbm = std::make_unique<TDBManager>();
        Prepare(*Dbm);
        TGeneralFunctions& gf = *Dbm->gf;
        gf.connectionname = Name;
        gf.AppName = Name;
        try {
            Dbm->ConnectToDatabase(Name);
        } catch (const std::exception& e) {
            throw std::runtime_error(std::string("sign-in to the application failed: ") + e.what());
        }
        if (!Dbm->ErrorStr.isEmpty())
            throw std::runtime_error(("sign-in failed: " + Dbm->ErrorStr).toStdString());
        gf.dbmflag = QStringLiteral("qvpman");
        gf.username = QStringLiteral("admin");
        Store = std::make_unique<TQvProvider>(Dbm.get());
        QDir().mkpath(Home().filePath(QStringLiteral("Structures/") + Name));
        QDir().mkpath(Home().filePath(QStringLiteral("temp")));
        CreateDesignerViews(Designer());
    }
    ~Application()
    {
        Store.reset();
        Dbm.reset();
        try {
            qvbench::AdminConnection admin(FServer);
            if (Pg) {
                qvbench::AdminConnection inDb(FServer, QStringLiteral("vazedida"));
                inDb.TryExec(QStringLiteral("drop owned by \"%1\"").arg(Name));
                inDb.TryExec(QStringLiteral("drop schema if exists \"%1\" cascade").arg(Name));
                admin.TryExec(QStringLiteral("drop role if exists \"%1\"").arg(Name));
            } else {
                admin.TryExec(QStringLiteral("drop user if exists `%1`").arg(Name));
                admin.TryExec(QStringLiteral("drop database if exists `%1`").arg(Name));
            }
        } catch (const std::exception&) {
        }
    }
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    TDesigner Designer() const { return TDesigner(Dbm.get(), Store.get(), Pg); }

    bool Pg = true;
    QString Name;
    std::unique_ptr<TDBManager> Dbm;
    std::unique_ptr<TQvProvider> Store;

private:
    static void Prepare(TDBManager& dbm)
    {
        TGeneralFunctions& gf = *dbm.gf;
        gf.DoDebug->Qvp_logfname = Home().filePath(QStringLiteral("bench.log"));
        gf.exepath = Home().path();
        gf.StartPath = Home().path() + u'/';
        gf.exeverno = QStringLiteral("11.0.0.0");
        gf.Qvp_logstr = QStringLiteral("T :bench");
    }
    Server FServer;
};

QString StructName(int batch, int i)
{
    return QStringLiteral("b%1s%2").arg(batch).arg(i, 3, 10, QLatin1Char('0'));
}

// One structure of the batch: a header frame of eight fields (one per common mode of entry) and
// a grid of four.
void Describe(const TDesigner& d, const QString& t)
{
    DescribeHeader(d, t, QStringLiteral("Form ") + t, {{"layouttype", "Header Tabbed"}});
    DescribeDc(d, t, QStringLiteral("dc1"), QStringLiteral("h") + t);
    DescribeDc(d, t, QStringLiteral("dc2"), QStringLiteral("l") + t, QStringLiteral("True"));
    DescribeField(d, t, "dc1", "docno", 1,
                  {{"modeofentry", "AutoGenerate"}, {"prefix", "S"}, {"prefix_fields", ""}, {"description", "doc"},
                   {"start_no", "1"}, {"sactive", "T"}, {"no_of_digits", "5"}});
    DescribeField(d, t, "dc1", "docdate", 2, {{"datatype", "Date/Time"}});
    DescribeField(d, t, "dc1", "status", 3, {{"modeofentry", "select from list"}, {"listvalues", "Open,Closed"}});
    DescribeField(d, t, "dc1", "qty", 4, {{"datatype", "Numeric"}, {"datawidth", "10"}, {"fdecimal", "2"}});
    DescribeField(d, t, "dc1", "total", 5, {{"datatype", "Numeric"}, {"datawidth", "12"}, {"fdecimal", "2"},
                                            {"modeofentry", "Calculate"}, {"expression", "qty*2"}});
    DescribeField(d, t, "dc1", "party", 6, {});
    DescribeField(d, t, "dc1", "remarks", 7, {{"datawidth", "100"}});
    DescribeField(d, t, "dc1", "ref", 8, {{"hidden", "True"}});
    DescribeField(d, t, "dc2", "item", 1, {});
    DescribeField(d, t, "dc2", "rate", 2, {{"datatype", "Numeric"}, {"datawidth", "10"}, {"fdecimal", "2"}});
    DescribeField(d, t, "dc2", "lqty", 3, {{"datatype", "Numeric"}, {"datawidth", "10"}, {"fdecimal", "2"}});
    DescribeField(d, t, "dc2", "amount", 4, {{"datatype", "Numeric"}, {"datawidth", "12"}, {"fdecimal", "2"},
                                             {"modeofentry", "Calculate"}, {"expression", "rate*lqty"}});
}

struct Pair {
    Pair(const Server& s) : Built(s, QStringLiteral("a")), Imported(s, QStringLiteral("b"))
    {
        Folder = Home().filePath(QStringLiteral("Export_") + s.Kind) + u'/';
    }
    Application Built, Imported;
    QString Folder;
    // The documents of each batch as the builder made them: name, text.
    std::vector<std::vector<std::pair<QString, QString>>> Documents;
    int ImportedBatches = 0;
};

std::unique_ptr<Pair>& PairFor(bool pg)
{
    static std::unique_ptr<Pair> pairs[2];
    return pairs[pg ? 1 : 0];
}

Pair* Open(benchmark::State& state, bool pg)
{
    auto& p = PairFor(pg);
    static QString failed[2];
    if (!failed[pg].isEmpty()) {
        state.SkipWithError(failed[pg].toStdString().c_str());
        return nullptr;
    }
    if (!p) {
        const Server s = FindServer(pg ? "PG" : "MY");
        if (!s.Found) {
            state.SkipWithError("servers not running");
            return nullptr;
        }
        try {
            p = std::make_unique<Pair>(s);
        } catch (const std::exception& e) {
            // Made once: a second attempt would only meet what the first left.
            failed[pg] = QString::fromUtf8(e.what());
            state.SkipWithError(e.what());
            return nullptr;
        }
    }
    return p.get();
}

void BM_CreateStructure(benchmark::State& state, bool pg)
{
    Pair* p = Open(state, pg);
    if (!p)
        return;
    for (auto _ : state) {
        state.PauseTiming();
        const int batch = int(p->Documents.size());
        const TDesigner d = p->Built.Designer();
        QStringList names;
        for (int i = 0; i < kStructures; ++i) {
            names << StructName(batch, i);
            Describe(d, names.last());
        }
        p->Documents.emplace_back();
        state.ResumeTiming();
        for (const QString& name : names) {
            TCreateStructure b(p->Built.Store.get());
            b.servicename = QStringLiteral("CreateStruct");
            b.SaveStructure(name);
            if (!b.errormsg.isEmpty()) {
                state.SkipWithError(("build failed: " + b.errormsg).toStdString().c_str());
                return;
            }
            p->Documents.back().emplace_back(name, b.Document()->XML());
        }
    }
}

void BM_ImportDiff(benchmark::State& state, bool pg)
{
    Pair* p = Open(state, pg);
    if (!p)
        return;
    for (auto _ : state) {
        state.PauseTiming();
        if (p->ImportedBatches >= int(p->Documents.size())) {
            state.SkipWithError("no built batch left to import");
            return;
        }
        QDir(p->Folder).removeRecursively();
        QDir().mkpath(p->Folder);
        TStringList files;
        for (const auto& [name, text] : p->Documents[p->ImportedBatches]) {
            QFile f(p->Folder + name + QStringLiteral(".trn"));
            f.open(QIODevice::WriteOnly);
            f.write(text.toUtf8());
            files.Add(name + QStringLiteral(".trn"));
        }
        ++p->ImportedBatches;
        TQvProvider* store = p->Imported.Store.get();
        state.ResumeTiming();
        TImportDiff engine(store, true);
        TImportStructDef handlers(store, true);
        handlers.BindTo(engine);
        engine.FImpDir = p->Folder;
        engine.FFilestoImport = &files;
        engine.DoImportDiff();
    }
    // After the timed loop: both sides must have made every structure, or the figure says nothing.
    const QStringList rows = RowsOf(*p->Imported.Dbm, QStringLiteral("select count(distinct name) as n from tstructs"));
    const QStringList built = RowsOf(*p->Built.Dbm, QStringLiteral("select count(distinct name) as n from tstructs"));
    if (rows != built)
        state.SkipWithError(("imported " + rows.join(u',') + " structures, built " + built.join(u',')).toStdString().c_str());
}

void BM_CreateStructure_PG(benchmark::State& s) { BM_CreateStructure(s, true); }
void BM_ImportDiff_PG(benchmark::State& s) { BM_ImportDiff(s, true); }
void BM_CreateStructure_MY(benchmark::State& s) { BM_CreateStructure(s, false); }
void BM_ImportDiff_MY(benchmark::State& s) { BM_ImportDiff(s, false); }

} // namespace

BENCHMARK(BM_CreateStructure_PG)->Iterations(kIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportDiff_PG)->Iterations(kIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateStructure_MY)->Iterations(kIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportDiff_MY)->Iterations(kIterations)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qvbench::UseProgramFolder(Home().path());
    if (!FindServer("PG").Found && !FindServer("MY").Found) {
        qvbench::ReportMissingServers("bench_structxml");
        return 0;
    }
    const int rc = qvbench::RunWithRatios(
        argc, argv,
        {{"CreateStructure / ImportDiff (100 structures, PostgreSQL)", "BM_CreateStructure_PG", "BM_ImportDiff_PG"},
         {"CreateStructure / ImportDiff (100 structures, MariaDB)", "BM_CreateStructure_MY", "BM_ImportDiff_MY"}});
    PairFor(true).reset();
    PairFor(false).reset();
    return rc;
}
