// Going online of an iview on PostgreSQL: an iview of 200 columns, 30 parameters and 20
// hyperlinks converted end to end into designer records (deletes, merge rows, the script through
// COPY and pr_executescript_new, the toolbar migration) against psql -1 -f of the script the
// conversion wrote. psql must be on the path.

#include "BenchRatio.h"
#include "BenchServers.h"

#include "IviewDocs.h"
#include "XmlDoc.h"
#include "uDBManager.h"
#include "uDesignerKit.h"
#include "uGeneralFunctions.h"
#include "uIviewOnline.h"
#include "uQvProvider.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

using qvbench::Server;

// Created on first use and removed with its contents at exit. The sign-in, the script folder and
// the .sql copy all live here, so main has to release the target before the folder disappears.
QTemporaryDir& Home()
{
    static QTemporaryDir dir;
    return dir;
}

// Builds the document node by node instead of parsing a text. TXMLNode acts as a handle: the const
// locals below still write into doc, which is what the function returns.
IXMLDocument WideIview()
{
    IXMLDocument doc = NewIview(QStringLiteral("wideiv"), QStringLiteral("Wide iview"));
    const TXMLNode q = AddNode(doc, QStringLiteral("sql"), QStringLiteral("row1"), QStringLiteral("sql"));
    Set(q, QStringLiteral("a1"), QStringLiteral("Task1"));
    // The statement text goes into the a2 child as one node per line, l0 and l1. AddNode has to
    // have created a2 already, since it is looked up here and not added.
    const TXMLNode a2 = q.ChildNodes().FindNode(QStringLiteral("a2"));
    a2.AddChild(QStringLiteral("l0")).SetText(QStringLiteral("select * from wide"));
    a2.AddChild(QStringLiteral("l1")).SetText(QStringLiteral("where p0 = :p0"));
    // Thirty parameters p0 to p29 with ord running from 1 to 30. The even ones are Character and
    // the odd ones Numeric, so both kinds pass through the conversion. p0 is the one the statement
    // refers to as :p0.
    for (int p = 0; p < 30; ++p) {
        const QString name = QStringLiteral("p%1").arg(p);
        const TXMLNode n = AddNode(doc, QStringLiteral("params"), name, QStringLiteral("params"));
        n.SetAttributes(QStringLiteral("ord"), QString::number(p + 1));
        Set(n, QStringLiteral("a0"), name);
        Set(n, QStringLiteral("a1"), QStringLiteral("Task1"));
        Set(n, QStringLiteral("a2"), QStringLiteral("Parameter %1").arg(p));
        Set(n, QStringLiteral("a4"), p % 2 ? QStringLiteral("Numeric") : QStringLiteral("Character"));
        Set(n, QStringLiteral("a11"), QStringLiteral("select code from codes where n = %1").arg(p));
    }
    for (int c = 0; c < 200; ++c) {
        const QString name = QStringLiteral("c%1").arg(c);
        const TXMLNode n = AddNode(doc, QStringLiteral("querycol"), name, QStringLiteral("querycol"));
        Set(n, QStringLiteral("a1"), QStringLiteral("Task1"));
        Set(n, QStringLiteral("a2"), name);
        Set(n, QStringLiteral("a3"), QStringLiteral("Column %1").arg(c));
        // Every tenth column also carries a61 and a62: c0 gets 1 and "Group 1", c10 gets 2 and
        // "Group 2", c190 gets 20 and "Group 20". The other 180 columns go without them.
        if (c % 10 == 0) {
            Set(n, QStringLiteral("a61"), QString::number(c / 10 + 1));
            Set(n, QStringLiteral("a62"), QStringLiteral("Group %1").arg(c / 10 + 1));
        }
    }
    const TXMLNode links = doc->DocumentElement().AddChild(QStringLiteral("hyperlinks"));
    links.SetAttributes(QStringLiteral("cat"), QStringLiteral("hyperlinks"));
    // Link h0 sits on column c0 and passes :c0 as its value, and so on up to h19 and c19. The
    // number of links must not exceed the number of columns, or a link would name a column the
    // iview doesn't have.
    for (int h = 0; h < 20; ++h) {
        const TXMLNode l = links.AddChild(QStringLiteral("h%1").arg(h));
        l.SetAttributes(QStringLiteral("sname"), QStringLiteral("tsorder"));
        l.SetAttributes(QStringLiteral("source"), QStringLiteral("c%1").arg(h));
        l.SetAttributes(QStringLiteral("pop"), QStringLiteral("True"));
        const TXMLNode p = l.AddChild(QStringLiteral("p1"));
        p.SetAttributes(QStringLiteral("n"), QStringLiteral("id"));
        p.SetAttributes(QStringLiteral("v"), QStringLiteral(":c%1").arg(h));
    }
    return doc;
}

// Holds the run's database, the session and the provider that the conversion works through.
// Session must live longer than Store, which keeps working on its raw pointer. Bare names the
// separate connection used to create tables and to clear them between runs.
struct Target {
    Server S;
    QString Db, Bare;
    std::unique_ptr<TDBManager> Session;
    std::unique_ptr<TQvProvider> Store;
    QString Dir;

    explicit Target(const Server& s) : S(s)
    {
        // With the process id in the name, a second run started at the same time gets its own
        // database.
        Db = QStringLiteral("qvbenchoniv_%1").arg(QCoreApplication::applicationPid());
        Bare = QStringLiteral("benchoniv_bare");
        qvbench::OpenFreshDatabase(s, Bare, Db);
        qvbench::CreateConnectionNumbers(Bare, true);
        // Both definition tables get the same columns and the key (name, blobno). Set-up stores a
        // definition in iviews alone and puts no row into tstructs.
        for (const char* t : {"tstructs", "iviews"})
            qvbench::Exec(Bare, QStringLiteral("create table %1 (name varchar(15), caption varchar(50), props bytea, "
                                               "blobno numeric(3), updatedon varchar(25), CreatedOn varchar(25), "
                                               "ImportedOn varchar(25), CreatedBy varchar(25), UpdatedBy varchar(25), "
                                               "ImportedBy varchar(25), readonly varchar(1), updusername varchar(25), "
                                               "workflow varchar(1), primary key (name, blobno))")
                                    .arg(QLatin1String(t)));
        // The conversion's session takes a connection number: the designer records' ids come from it.
        qvbench::WriteSignIn(Home().path(), s, Db, QStringLiteral("postgre"), QString());
        Session = std::make_unique<TDBManager>();
        // The sign-in lies in this folder and the connection is opened by the name "app" alone, so
        // the path is set first.
        Session->gf->exepath = Home().path();
        Session->SetDefaultValues = false;
        Session->ConnectToDatabase(QStringLiteral("app"));
        QDir().mkpath(Home().path() + QStringLiteral("/Structures/app"));
        Session->gf->StartPath = Home().path() + QStringLiteral("/");
        Session->gf->AppName = QStringLiteral("app");
        Session->gf->connectionname = QStringLiteral("app");
        Session->gf->userroles = QStringLiteral("default");
        // A negative ConnectNo means that the session got no number. The message explains a later
        // failure of the conversion, as set-up itself does not stop here.
        if (Session->Connection->ConnectNo < 0)
            std::fprintf(stderr, "no connection number: %s\n", qPrintable(Session->ErrorStr));
        Session->gf->MaxRecid = 15;
        Session->gf->username = QStringLiteral("bench");
        Dir = Home().path() + QStringLiteral("/scripts/");
        QDir().mkpath(Dir);
        // Generated scripts land in Dir, and PlainCopyOfLastScript lists the same folder. The two
        // have to stay equal.
        Session->gf->QvpDbDirPath = Dir;
        Store = std::make_unique<TQvProvider>(Session.get());
        TDesignerKit::Install(Store.get());
        IXMLDocument doc = WideIview();
        // Stores the document once. Each pass of BM_IviewOnline then converts this same stored
        // iview, found by the name "wideiv".
        Store->SetStructure(QStringLiteral("iviews"), QStringLiteral("wideiv"), QStringLiteral("Wide iview"), doc, false);
    }
    ~Target()
    {
        // Provider, then session, then database: the provider uses the session, and PostgreSQL
        // will not drop a database with an open connection.
        Store.reset();
        Session.reset();
        qvbench::DropFreshDatabase(S, Bare, Db);
    }
    // The newest script file, one statement a line, written again without its mark and with
    // every statement ended by ";" for psql.
    QString PlainCopyOfLastScript(const QString& prefix)
    {
        QDir d(Dir);
        // Sorted by time with the newest first, so after five conversions the script of the fifth
        // is taken. An empty list throws, so a conversion must have run before this is called.
        const QStringList files = d.entryList({prefix + QStringLiteral("*.txt")}, QDir::Files, QDir::Time);
        if (files.isEmpty())
            throw std::runtime_error("no script file");
        QFile in(d.filePath(files.front()));
        in.open(QIODevice::ReadOnly);
        QByteArray bytes = in.readAll();
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bytes.remove(0, 3);
        QByteArray plain;
        // A statement has to fit on one line, because each non-blank line gets its own ";" if it
        // has none. "insert into t values (1)\r" turns into "insert into t values (1);", while a
        // line that already ends in ";" is not given a second one.
        for (QByteArray line : bytes.split('\n')) {
            line = line.trimmed();
            if (!line.isEmpty())
                plain += line + (line.endsWith(';') ? "\n" : ";\n");
        }
        const QString out = Home().path() + QStringLiteral("/") + prefix + QStringLiteral(".sql");
        // The destructor of f closes and flushes the file before the caller hands its path to
        // psql.
        QFile f(out);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(plain);
        return out;
    }
};

std::unique_ptr<Target>& Pg()
{
    // Null as long as there is no server. The benchmarks then skip with a message, and the reset
    // at the end of main does nothing.
    static std::unique_ptr<Target> t;
    return t;
}

void BM_IviewOnline(benchmark::State& state)
{
    if (!Pg())
        return state.SkipWithError("no PostgreSQL test server");
    for (auto _ : state) {
        // The stored iview is read and the records are written through the same provider, so a
        // single session carries the whole conversion. An empty return value means success, and
        // any other text ends the benchmark as its error.
        const QString err = ConvertIviewOnline(Pg()->Store.get(), Pg()->Store.get(), nullptr, QStringLiteral("wideiv"));
        if (!err.isEmpty())
            return state.SkipWithError(err.toStdString().c_str());
    }
}

void BM_IviewOnlineScript_psql(benchmark::State& state)
{
    if (!Pg())
        return state.SkipWithError("no PostgreSQL test server");
    // Taken once before the loop, so neither the file search nor the rewriting is timed. The
    // script has to come from BM_IviewOnline, whose prefix is the iview's name.
    const QString file = Pg()->PlainCopyOfLastScript(QStringLiteral("wideiv"));
    for (auto _ : state) {
        // The conversion's deletes run before its script: the reference starts from empty tables.
        state.PauseTiming();
        // The first pass clears what the last conversion left behind, later passes clear the rows
        // of the previous psql run. Without this the script would meet rows that the conversion
        // had deleted before its own script ran. A table that the conversion starts to fill has to
        // be added to this list.
        for (const char* t : {"zir_iviews", "zir_iviewmain", "zir_iviewsql", "zir_iviewparams", "zir_iviewcols",
                              "zir_iviewsubtotalshdrs", "zir_iviewsubtotals", "zir_iviewhyplink", "zir_iviewhypparval",
                              "zir_iviewcformat", "zir_iviewcformatdtl", "zir_iviewcolsmerge", "zir_iviewscripts"})
            qvbench::Exec(Pg()->Bare, QStringLiteral("delete from ") + QLatin1String(t));
        state.ResumeTiming();
        qvbench::RunClient(Pg()->S, Pg()->Db, {QStringLiteral("-1"), QStringLiteral("-f"), file}, file);
    }
}

// Registered ahead of the psql benchmark, because the script it leaves behind is the input of that
// one.
BENCHMARK(BM_IviewOnline)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_IviewOnlineScript_psql)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qputenv("QVPMANAGER_HOME", Home().path().toLocal8Bit());
    QDir::setCurrent(Home().path());
    const Server s = qvbench::FindServer("PG");
    // Set-up and the storing of the iview happen here, before any timing starts. Without a server
    // the benchmarks still run, but skip themselves.
    if (!s.Host.isEmpty())
        Pg() = std::make_unique<Target>(s);
    else
        qvbench::ReportMissingServers("bench_online_iview");
    // The two names must match the registered functions. The first is the measured side of the
    // ratio, the second its reference.
    const int rc = qvbench::RunWithRatios(
        argc, argv,
        {{"Go online of an iview of 200 columns, 30 parameters, 20 hyperlinks / psql -1 -f of its script",
          "BM_IviewOnline", "BM_IviewOnlineScript_psql"}});
    // Closes the connections and drops the database while the application object and the scratch
    // folder still exist.
    Pg().reset();
    return rc;
}
