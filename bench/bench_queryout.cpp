// The output families of the query engine on PostgreSQL, each against a reference in the same run:
// - an iview of 100,000 rows x 8 columns written as an HTML file (streamed: the caller wants only
//   the file), against psql --html writing the same query to a file (at most 1.5); the page built
//   whole in HTML and then written is shown beside it;
// - the same iview as web JSON text (the run and the response text), against a hand-written loop
//   over the same buffered rows writing the same text (at most 2);
// - the web JSON run with totals on top over 10,000 groups, against the run without (at most 1.5).
//
// The servers are those of scripts/test-servers (QV_TEST_PG_*).

#include "BenchAppSession.h"
#include "BenchRatio.h"
#include "BenchServers.h"

#include "ClientDataSet.h"
#include "UMarvexEVAL.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uMarvexQuery.h"
#include "uQvProvider.h"
#include "uXDS.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <memory>

using qvbench::FindServer;
using qvbench::Server;

namespace {

// No grouping is needed for the HTML and plain JSON runs, so the rows come in id order; psql and
// the hand loop send this text too.
const char* const kSql = "select id, c1, c2, c3, n1, n2, n3, n4 from qt order by id";
// Sorting by c2 first brings the ten rows of a group together: city1 holds the ids 1, 10001, 20001
// and so on up to 90001.
const char* const kGroupSql = "select id, c1, c2, c3, n1, n2, n3, n4 from qt order by c2, id";
// The hand loop depends on these positions: index 0 and indexes 4 to 7 are the numeric columns.
const char* const kCols[] = {"id", "c1", "c2", "c3", "n1", "n2", "n3", "n4"};

// Builds the definition for one SQL text. subtotal is a ready XML fragment, or empty for a run
// without groups; it is appended after arg has filled in the SQL, so its own text is not searched
// for place markers.
QString Definition(const char* sql, const QString& subtotal)
{
    QString d = QStringLiteral("<root><iv cat=\"iview\"><a0>qb</a0><a2>Bench</a2><a51>-1</a51></iv>"
                               "<s1 cat=\"sql\"><a1>s1</a1><a2>%1</a2><a4>ReportSql</a4></s1>")
                    .arg(QString::fromLatin1(sql))
                + subtotal;
    for (const char* c : kCols) {
        const QString n = QString::fromLatin1(c);
        const bool num = n == QLatin1String("id") || n.startsWith(u'n');
        // The n columns carry a8 in every run here, even when subtotal is empty; id is numeric but
        // left out. For n2 the last marker becomes the a8 element, for c2 and id it becomes
        // nothing.
        d += QStringLiteral("<%1 cat=\"querycol\"><a1>s1</a1><a2>%1</a2><a3>%1</a3><a4>%2</a4><a5>%3</a5><a17>80</a17>%4</%1>")
                 .arg(n, num ? QStringLiteral("Numeric") : QStringLiteral("Character"), num ? QStringLiteral("2") : QStringLiteral("0"),
                      num && n != QLatin1String("id") ? QStringLiteral("<a8>true</a8>") : QString());
    }
    return d + QStringLiteral("</root>");
}

// Owns the test database and the application session on it for the whole program. Home is kept
// because the HTML runs write their files there long after the constructor has ended.
struct Target {
    Server S;
    QString Db = QStringLiteral("qvbenchqout_%1").arg(QCoreApplication::applicationPid());
    QString Bare = QStringLiteral("benchqout_bare");
    QString Home;
    std::unique_ptr<TDBManager> Session;
    std::unique_ptr<TQvProvider> Store;

    Target(const Server& s, const QString& home) : S(s), Home(home)
    {
        qvbench::OpenFreshDatabase(s, Bare, Db);
        qvbench::CreateConnectionNumbers(Bare, true);
        qvbench::Exec(Bare, QStringLiteral("create table qt (id numeric(10), c1 varchar(20), c2 varchar(20), c3 varchar(40), "
                                           "n1 numeric(14,2), n2 numeric(14,2), n3 numeric(14,2), n4 numeric(14,2))"));
        // Row g = 10001 becomes region1, city1, some text 10001, 1, 102 (68 * 1.5), 100.01 and 3.
        // The remainder by 10000 gives c2 its 10,000 groups of ten rows.
        qvbench::Exec(Bare, QStringLiteral("insert into qt select g, 'region' || (g % 5), 'city' || (g % 10000), "
                                           "'some text ' || g, g % 1000, (g % 77) * 1.5, g * 0.01, 3 from "
                                           "generate_series(1, 100000) g"));
        Session = qvbench::OpenAppSession(home, s, Db, true);
        Session->gf->pagination_pageno = 1;
        // The separators are set here so that the number text does not hang on the session's
        // defaults; the point is also what QString::number writes in the hand loop.
        Session->gf->LocDecimalSeparator = QStringLiteral(".");
        Session->gf->LocThousandSeparator = QStringLiteral(",");
        Store = std::make_unique<TQvProvider>(Session.get());
    }
    ~Target()
    {
        // The reverse of the order they were made in: Store holds the Session pointer, and an open
        // session would by default make PostgreSQL refuse the drop.
        Store.reset();
        Session.reset();
        qvbench::DropFreshDatabase(S, Bare, Db);
    }
};

std::unique_ptr<Target> gPg;

// Does the set-up the HTML and JSON runs share. The caller then chooses the output form, calls
// Open and calls ExecuteQuery. The query points into gPg, so it must be gone before gPg is reset;
// the callers here let it go at the end of each run.
std::unique_ptr<TMarvexQuery> NewQuery(const QString& def)
{
    auto q = std::make_unique<TMarvexQuery>(gPg->Store.get());
    q->dbm = gPg->Session.get();
    q->ParamsGiven = true;
    q->FromLoadIview = true;
    q->xml = LoadXMLData(def);
    return q;
}

// One HTML run from definition to file. Both forms differ in StreamHtmlFile alone and name the
// same file, so their times compare the way the page is written and nothing else.
void HtmlFileRun(bool stream)
{
    auto q = NewQuery(Definition(kSql, QString()));
    q->ShowAsHtml = true;
    q->StreamHtmlFile = stream;
    q->htmlFilePath = gPg->Home + QStringLiteral("/bench.html");
    q->SetStringGrid(nullptr);
    q->Open(QStringLiteral("qb"), QString());
    q->ExecuteQuery();
    benchmark::DoNotOptimize(q->HTML.size());
}

// The caller wants only the file: the rows go to it as they are made.
void BM_PgHtmlFile(benchmark::State& state)
{
    for (auto _ : state)
        HtmlFileRun(true);
}

// The page built whole in HTML (as the mail needs it), then written.
void BM_PgHtmlPageThenFile(benchmark::State& state)
{
    for (auto _ : state)
        HtmlFileRun(false);
}

// The measured time takes in starting psql and signing in, as well as the query and the file.
void BM_PsqlHtml(benchmark::State& state)
{
    for (auto _ : state) {
        QProcess p;
        // The child gets a copy of this process's environment with the password added, so that
        // psql does not stop to ask for it.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGPASSWORD"), gPg->S.Password);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("psql"), {QStringLiteral("-h"), gPg->S.Host, QStringLiteral("-p"), QString::number(gPg->S.Port),
                                         QStringLiteral("-U"), gPg->S.User, QStringLiteral("-d"), gPg->Db, QStringLiteral("--html"),
                                         QStringLiteral("-c"), QString::fromLatin1(kSql), QStringLiteral("-o"),
                                         gPg->Home + QStringLiteral("/psql.html")});
        // -1 waits without limit; the default would give up after 30 seconds and leave a slow run
        // half measured.
        p.waitForFinished(-1);
        benchmark::DoNotOptimize(p.exitCode());
    }
}

// One web run: the JSON form is chosen and its variables are set up before Open, and the response
// text is taken once ExecuteQuery has gone through the rows. An empty subtotal gives the run
// without groups.
QString WebRun(const char* sql, const QString& subtotal)
{
    auto q = NewQuery(Definition(sql, subtotal));
    q->ShowAsJsonForWeb = true;
    q->InitJsonVars();
    q->SetStringGrid(nullptr);
    q->Open(QStringLiteral("qb"), QString());
    q->ExecuteQuery();
    return q->SetTotalRowsJSONforWeb();
}

void BM_PgWebJson(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(WebRun(kSql, QString()).size());
}

// The same rows fetched the same way, written as the same text by hand.
void BM_PgWebHandLoop(benchmark::State& state)
{
    for (auto _ : state) {
        auto ds = std::make_unique<TXDS>(QStringLiteral("s1"), gPg->Session->Connection, gPg->Session->gf);
        ds->SetBuffered(true);
        ds->CDS->SetCommandText(QString::fromLatin1(kSql));
        ds->open();
        // The text begins {"data":{"row":[{"rowno":"1","id":"1.00","c1":"region1" and ends with
        // the row count under reccount. A result without rows would give an empty list and the
        // count 0.
        QString out = QStringLiteral("{\"data\":{\"row\":[");
        int row = 0;
        for (ds->CDS->First(); !ds->CDS->Eof(); ds->CDS->Next()) {
            // row is still 0 at the first record, so no comma comes before it. The increment below
            // makes rowno start at 1 and leaves row as the total for reccount.
            if (row)
                out += u',';
            out += QStringLiteral("{\"rowno\":\"") + QString::number(++row) + u'"';
            for (int i = 0; i < 8; ++i) {
                const TField* f = ds->CDS->FieldByName(QString::fromLatin1(kCols[i]));
                QString v = f->IsNull() ? QString() : f->AsString();
                // Numeric columns get two decimals, as the 2 in the definition's a5 asks: 1.5
                // becomes 1.50. A null would pass through as empty text and come out as 0.00.
                if (i == 0 || i >= 4)
                    v = QString::number(v.toDouble(), 'f', 2);
                // Backslashes are doubled before quotes are escaped. The other way round, the
                // backslash just put before a quote would be doubled too, and the quote would end
                // the JSON string early.
                v.replace(u'\\', QLatin1String("\\\\"));
                v.replace(u'"', QLatin1String("\\\""));
                out += QStringLiteral(",\"") + QString::fromLatin1(kCols[i]) + QStringLiteral("\":\"") + v + u'"';
            }
            out += u'}';
        }
        out += QStringLiteral("]},\"reccount\":{\"reccount\":\"") + QString::number(row) + QStringLiteral("\"}}");
        benchmark::DoNotOptimize(out.size());
    }
}

// The marker sits inside the opening tag, so what fills it must be empty or an attribute with a
// leading space. arg returns a new string, so both group benchmarks can start from this one.
const QString kGroup = QStringLiteral("<t1 cat=\"subtotals\"%1><a1>c2</a1><a13>0</a13><a4>{c2}</a4><a5>Total</a5><a12>c2</a12></t1>");

// The reference for the run with totals on top: same SQL, same groups, and a definition that
// differs in that one attribute.
void BM_PgWebGroups(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(WebRun(kGroupSql, kGroup.arg(QString())).size());
}

void BM_PgWebGroupsOnTop(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(WebRun(kGroupSql, kGroup.arg(QStringLiteral(" totalontop=\"True\""))).size());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    qvbench::UseProgramFolder(home.path());
    const Server pg = FindServer("PG", "PG");
    if (pg.Found) {
        gPg = std::make_unique<Target>(pg, home.path());
        using TBench = void (*)(benchmark::State&);
        // The names must match those in the ratio list below letter for letter, since the pairs
        // refer to the benchmarks by name.
        const std::pair<const char*, TBench> benches[] = {
            {"BM_PsqlHtml", BM_PsqlHtml},       {"BM_PgHtmlFile", BM_PgHtmlFile},   {"BM_PgHtmlPageThenFile", BM_PgHtmlPageThenFile},   {"BM_PgWebHandLoop", BM_PgWebHandLoop},
            {"BM_PgWebJson", BM_PgWebJson},     {"BM_PgWebGroups", BM_PgWebGroups}, {"BM_PgWebGroupsOnTop", BM_PgWebGroupsOnTop}};
        for (const auto& [name, fn] : benches)
            benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->Iterations(3);
    } else {
        // Nothing is registered on this path, because every benchmark here reads gPg, which is
        // still empty.
        qvbench::ReportMissingServers("bench_queryout");
    }
    // Each entry is a label, the measured benchmark and its reference. BM_PsqlHtml serves as
    // reference twice; 3 s for the streamed file against 2 s for psql would come out as 1.5, just
    // at the goal.
    const int rc = qvbench::RunWithRatios(
        argc, argv,
        {{"PostgreSQL 100,000 rows x 8 columns to an HTML file / psql --html to a file (at most 1.5)", "BM_PgHtmlFile",
          "BM_PsqlHtml"},
         {"The same page built whole in HTML, then written / psql --html to a file (no goal: the mail's form)",
          "BM_PgHtmlPageThenFile", "BM_PsqlHtml"},
         {"The same rows as web JSON text / a hand loop writing the same text (at most 2)", "BM_PgWebJson", "BM_PgWebHandLoop"},
         {"Web JSON with totals on top over 10,000 groups / the same run without (at most 1.5)", "BM_PgWebGroupsOnTop",
          "BM_PgWebGroups"}});
    // Done by hand because a global is destroyed after main's locals: the session has to close
    // while app and the temporary folder still exist.
    gPg.reset();
    return rc;
}
