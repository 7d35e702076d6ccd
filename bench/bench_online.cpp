// Going online on PostgreSQL: a 300-field structure (three frames, two master-detail maps, two fill grids)
// converted end to end against psql -1 -f of the script the conversion wrote; and the designer
// script of 10,000 inserts (COPY from the session, then pr_executescript_new) against psql -1 -f
// of the same statements. psql must be on the path.

#include "BenchRatio.h"
#include "BenchServers.h"

#include "StringList.h"
#include "XmlDoc.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDesignerKit.h"
#include "uDesignerScript.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uStructInTable.h"
#include "uStructOnline.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

using qvbench::Server;

// The one scratch folder of the process, created on the first call, which main makes once the
// application object exists. The sign-in, the generated scripts and their plain copies go below
// it. Being a static, it is removed with its contents at exit, after main has released the target
// that uses it.
QTemporaryDir& Home()
{
    static QTemporaryDir dir;
    return dir;
}

// A single arg() call fills every %1 of a literal, so a field's tag, its a1 and its captions carry
// the same number. The result is one XML text that Target parses and stores as the structure
// "wide".
QString WideStructure()
{
    QString out = QStringLiteral("<wide name=\"wide\" caption=\"Wide\"><wide cat=\"tstruct\"><a1>wide</a1><a2>Wide</a2>"
                                 "<a59>A wide structure</a59></wide>");
    for (int f = 0; f < 300; ++f) {
        // A frame is written just ahead of its hundred fields. f = 0, 100 and 200 pass the test
        // and f / 100 + 1 makes them dc1, dc2 and dc3, so f0 to f99 follow dc1 and f100 to f199
        // follow dc2.
        if (f % 100 == 0)
            out += QStringLiteral("<dc%1 cat=\"dc\"><a1>dc%1</a1><a2>Frame %1</a2><a3>%1</a3><a5>wide%1</a5>"
                                  "<a6>False</a6><a59>Frame purpose</a59></dc%1>")
                       .arg(f / 100 + 1);
        out += QStringLiteral("<f%1 cat=\"field\"><a1>f%1</a1><a2>Field %1</a2><a3>Numeric</a3><a4>10</a4><a5>2</a5>"
                              "<a6>Accept</a6><a12>True</a12><a59>Purpose of f%1</a59></f%1>")
                   .arg(f);
    }
    for (int m = 1; m <= 2; ++m)
        out += QStringLiteral("<mdmap%1 cat=\"mdmap\"><a2>Map %1</a2><a3>wide</a3><a4>f1</a4><a5>f2</a5><a6>f3</a6>"
                              "<a7>f4</a7><a8>wide1</a8><a9>Add</a9></mdmap%1>")
                   .arg(m);
    // Both grids map onto f100 and f101, which lie in the second frame, the same dc2 that a6
    // names. Moving the frame limits above means changing these names too.
    for (int g = 1; g <= 2; ++g)
        out += QStringLiteral("<fillgrid%1 cat=\"fillgrid\"><a4>Fill %1</a4><a5><l>select f1, f2</l><l>from wide2</l></a5>"
                              "<a6>dc2</a6><a7><f100>f1</f100><f101>f2</f101></a7><a59>Fill purpose</a59></fillgrid%1>")
                   .arg(g);
    return out + QStringLiteral("</wide>");
}

// Owns the database of one run, the program's session on it and the provider over that session.
// Store is built on the raw pointer of Session, so Session has to outlive it. Bare names a second,
// plain connection for set-up and clean-up statements, which therefore run outside the session's
// transactions.
struct Target {
    Server S;
    QString Db, Bare;
    std::unique_ptr<TDBManager> Session;
    std::unique_ptr<TQvProvider> Store;
    QString Dir;

    explicit Target(const Server& s) : S(s)
    {
        // The process id keeps two runs on the same server apart: process 4711 works in
        // qvbenchonl_4711.
        Db = QStringLiteral("qvbenchonl_%1").arg(QCoreApplication::applicationPid());
        Bare = QStringLiteral("benchonl_bare");
        qvbench::OpenFreshDatabase(s, Bare, Db);
        qvbench::CreateConnectionNumbers(Bare, true);
        qvbench::Exec(Bare, QStringLiteral(
                                "create table tstructs (name varchar(15), caption varchar(50), props bytea, blobno numeric(3), "
                                "updatedon varchar(25), CreatedOn varchar(25), ImportedOn varchar(25), CreatedBy varchar(25), "
                                "UpdatedBy varchar(25), ImportedBy varchar(25), readonly varchar(1), updusername varchar(25), "
                                "workflow varchar(1), primary key (name, blobno))"));
        qvbench::Exec(Bare, QStringLiteral("create table qvpflds (tstruct varchar(15), fname varchar(50), caption varchar(500), "
                                           "allowempty varchar(1))"));
        qvbench::Exec(Bare, QStringLiteral("create table bench10k (a numeric(10), b text)"));
        // The source shares the definition's session here, whose loads probe the primary table.
        qvbench::Exec(Bare, QStringLiteral("create table wide1 (wide1id numeric(16))"));
        // A session that takes a connection number: the designer records' ids come from it.
        qvbench::WriteSignIn(Home().path(), s, Db, QStringLiteral("postgre"), QString());
        Session = std::make_unique<TDBManager>();
        // ConnectToDatabase is given just the name "app", so exepath must already point to the
        // folder where the sign-in was written.
        Session->gf->exepath = Home().path();
        Session->SetDefaultValues = false;
        Session->ConnectToDatabase(QStringLiteral("app"));
        QDir().mkpath(Home().path() + QStringLiteral("/Structures/app"));
        Session->gf->StartPath = Home().path() + QStringLiteral("/");
        Session->gf->AppName = QStringLiteral("app");
        Session->gf->connectionname = QStringLiteral("app");
        Session->gf->userroles = QStringLiteral("default");
        if (Session->Connection->ConnectNo < 0)
            std::fprintf(stderr, "no connection number: %s\n", qPrintable(Session->ErrorStr));
        Session->gf->MaxRecid = 15;
        Session->gf->username = QStringLiteral("bench");
        Dir = Home().path() + QStringLiteral("/scripts/");
        QDir().mkpath(Dir);
        // The folder for generated scripts is the one PlainCopyOfLastScript searches. If the two
        // paths differ, the psql benchmarks find no file to run.
        Session->gf->QvpDbDirPath = Dir;
        Store = std::make_unique<TQvProvider>(Session.get());
        TDesignerKit::Install(Store.get());
        IXMLDocument doc = LoadXMLData(WideStructure());
        Store->SetStructure(QStringLiteral("tstructs"), QStringLiteral("wide"), QStringLiteral("Wide"), doc, false);
    }
    ~Target()
    {
        // The provider goes before the session it points to, and both before the drop, because
        // PostgreSQL refuses to drop a database that still has connections.
        Store.reset();
        Session.reset();
        qvbench::DropFreshDatabase(S, Bare, Db);
    }
    // The newest script file, written again without its mark for psql.
    QString PlainCopyOfLastScript(const QString& prefix)
    {
        QDir d(Dir);
        // QDir::Time sorts the newest file first, so front() is the script of the latest run with
        // this prefix. Without a match the call throws, which is why the benchmark that writes the
        // script has to run before the psql one that reads it.
        const QStringList files = d.entryList({prefix + QStringLiteral("*.txt")}, QDir::Files, QDir::Time);
        if (files.isEmpty())
            throw std::runtime_error("no script file");
        QFile in(d.filePath(files.front()));
        in.open(QIODevice::ReadOnly);
        QByteArray bytes = in.readAll();
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bytes.remove(0, 3);
        // One statement per line for the procedure; psql needs each ended by ";".
        QByteArray plain;
        for (QByteArray line : bytes.split('\n')) {
            // Trimming also removes the carriage return of a CRLF ending, which would otherwise
            // hide a closing ";" from the test below. "delete from a\r" becomes "delete from a;",
            // "insert into b;\r" keeps its single ";", and blank lines vanish.
            line = line.trimmed();
            if (line.isEmpty())
                continue;
            plain += line + (line.endsWith(';') ? "\n" : ";\n");
        }
        bytes = plain;
        const QString out = Home().path() + QStringLiteral("/") + prefix + QStringLiteral(".sql");
        // The file is closed and flushed when f goes out of scope at the return, so psql reads the
        // complete text.
        QFile f(out);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        return out;
    }
};

std::unique_ptr<Target>& Pg()
{
    // Stays null when main finds no server, and each benchmark tests for that before it touches
    // the target.
    static std::unique_ptr<Target> t;
    return t;
}

TStringList& Inserts()
{
    static TStringList list;
    return list;
}

void BM_GoOnline(benchmark::State& state)
{
    if (!Pg())
        return state.SkipWithError("no PostgreSQL test server");
    for (auto _ : state) {
        // Building the converter and its online part is timed along with the conversion. One
        // provider serves as source and as definition store, and a failure is reported through
        // ErrMsg, not by an exception.
        TstructInTable w(Pg()->Store.get());
        TStructOnline online(w, Pg()->Store.get());
        w.ForZIR = true;
        w.defQvp = Pg()->Store.get();
        w.Structwise(QStringLiteral("wide"));
        if (!w.ErrMsg.isEmpty())
            return state.SkipWithError(w.ErrMsg.toStdString().c_str());
    }
}

void BM_GoOnlineScript_psql(benchmark::State& state)
{
    if (!Pg())
        return state.SkipWithError("no PostgreSQL test server");
    // Copying the script happens ahead of the loop and is not timed. It needs a script left behind
    // by BM_GoOnline.
    const QString file = Pg()->PlainCopyOfLastScript(QStringLiteral("wide"));
    for (auto _ : state)
        qvbench::RunClient(Pg()->S, Pg()->Db, {QStringLiteral("-1"), QStringLiteral("-f"), file}, file);
}

void BM_Script10k(benchmark::State& state)
{
    if (!Pg())
        return state.SkipWithError("no PostgreSQL test server");
    TDBManager& dbm = *Pg()->Session;
    const QString cn = dbm.Connection->ConnectionName;
    for (auto _ : state) {
        TDesignerScript s(Pg()->Store.get(), QStringLiteral("uStructInTable"));
        dbm.StartTransaction(cn);
        s.RunDesignerScript(QStringLiteral("tenk"), Inserts());
        // The commit belongs to the measured work, as psql -1 commits too. It must also precede
        // the truncate, which runs on the other connection and would wait for the locks of an open
        // transaction.
        dbm.Commit(cn);
        state.PauseTiming();
        qvbench::Exec(Pg()->Bare, QStringLiteral("truncate bench10k"));
        state.ResumeTiming();
    }
}

void BM_Script10k_psql(benchmark::State& state)
{
    if (!Pg())
        return state.SkipWithError("no PostgreSQL test server");
    const QString file = Pg()->PlainCopyOfLastScript(QStringLiteral("tenk"));
    for (auto _ : state) {
        qvbench::RunClient(Pg()->S, Pg()->Db, {QStringLiteral("-1"), QStringLiteral("-f"), file}, file);
        state.PauseTiming();
        qvbench::Exec(Pg()->Bare, QStringLiteral("truncate bench10k"));
        state.ResumeTiming();
    }
}

// Benchmarks run in the order of registration by default, so each conversion comes before the psql
// run that replays its script.
BENCHMARK(BM_GoOnline)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GoOnlineScript_psql)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Script10k)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Script10k_psql)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qputenv("QVPMANAGER_HOME", Home().path().toLocal8Bit());
    QDir::setCurrent(Home().path());
    const Server s = qvbench::FindServer("PG");
    if (!s.Host.isEmpty()) {
        Pg() = std::make_unique<Target>(s);
        for (int i = 0; i < 10000; ++i)
            Inserts().Add(QStringLiteral("insert into bench10k (a, b) values (%1, 'row %1 of the script');").arg(i));
    } else {
        qvbench::ReportMissingServers("bench_online");
    }
    // Each entry holds a label, the measured benchmark and its reference. The names repeat the
    // function names registered above and have to change with them.
    const int rc = qvbench::RunWithRatios(
        argc, argv,
        {{"Go online of a 300-field structure / psql -1 -f of its script", "BM_GoOnline", "BM_GoOnlineScript_psql"},
         {"designer script of 10,000 inserts / psql -1 -f", "BM_Script10k", "BM_Script10k_psql"}});
    // Released here and not at static destruction, so that the connections close while the
    // application object still exists.
    Pg().reset();
    return rc;
}
