// The query engine on PostgreSQL, each against a reference in the same run:
// - 100,000 rows of 8 columns through ExecuteQuery into a family that only counts, against a
//   hand-written loop over the same buffered rows setting the same evaluator variables (at most 2);
// - the same run with two sub-total levels, a running total and the grand total, against the
//   plain run (at most 1.5).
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
#include <QTemporaryDir>

#include <memory>

using qvbench::FindServer;
using qvbench::Server;

namespace {

// Sorting by c1 and then c2 keeps the rows of each group together, as the two sub-total levels
// need. The hand loop and both engine runs send this same text, so the sort costs them alike.
const char* const kSql = "select id, c1, c2, c3, n1, n2, n3, n4 from qt order by c1, c2, id";
// In the order of the select list. A column's position here is also its index in the hand loop's
// vars.
const char* const kCols[] = {"id", "c1", "c2", "c3", "n1", "n2", "n3", "n4"};

// Builds the iview definition as XML text, which RunQuery parses. With totals false the sub-total
// elements and the column flags are left out, while the SQL stays the same, so the two forms
// differ in the totals work and not in the rows read.
QString Definition(bool totals)
{
    QString d = QStringLiteral("<root><iv cat=\"iview\"><a0>qb</a0><a2>Bench</a2><a51>-1</a51>%1</iv>"
                               "<s1 cat=\"sql\"><a1>s1</a1><a2>%2</a2><a4>ReportSql</a4></s1>")
                    .arg(totals ? QStringLiteral("<a11>true</a11>") : QString(), QString::fromLatin1(kSql));
    if (totals)
        d += QStringLiteral("<t1 cat=\"subtotals\"><a1>c1</a1><a13>0</a13></t1>"
                            "<t2 cat=\"subtotals\"><a1>c2</a1><a13>1</a13></t2>");
    for (const char* c : kCols) {
        const QString n = QString::fromLatin1(c);
        // id and the n columns become Numeric with 2 in a5, the others Character with 0: n3 gives
        // Numeric and 2, c3 gives Character and 0.
        const bool num = n == QLatin1String("id") || n.startsWith(u'n');
        QString extra;
        // id is numeric but identifies the row, so it gets no flag. With totals on, n2 to n4 carry
        // a8, and n1 carries both a8 and a7.
        if (totals && num && n != QLatin1String("id"))
            extra = QStringLiteral("<a8>true</a8>");
        if (totals && n == QLatin1String("n1"))
            extra += QStringLiteral("<a7>true</a7>");
        d += QStringLiteral("<%1 cat=\"querycol\"><a1>s1</a1><a2>%1</a2><a3>%1</a3><a4>%2</a4><a5>%3</a5><a17>80</a17>%4</%1>")
                 .arg(n, num ? QStringLiteral("Numeric") : QStringLiteral("Character"),
                      num ? QStringLiteral("2") : QStringLiteral("0"), extra);
    }
    return d + QStringLiteral("</root>");
}

// The database name carries the process id, so two runs against one server do not meet in the same
// database.
struct Target {
    Server S;
    QString Db = QStringLiteral("qvbenchquery_%1").arg(QCoreApplication::applicationPid());
    QString Bare = QStringLiteral("benchquery_bare");
    std::unique_ptr<TDBManager> Session;
    std::unique_ptr<TQvProvider> Store;

    Target(const Server& s, const QString& home) : S(s)
    {
        qvbench::OpenFreshDatabase(s, Bare, Db);
        qvbench::CreateConnectionNumbers(Bare, true);
        qvbench::Exec(Bare, QStringLiteral("create table qt (id numeric(10), c1 varchar(20), c2 varchar(20), c3 varchar(40), "
                                           "n1 numeric(14,2), n2 numeric(14,2), n3 numeric(14,2), n4 numeric(14,2))"));
        // Row g = 38 becomes region3, city1, some text 38, 38, 57 (38 * 1.5), 0.38 and 3. As 5 and
        // 37 share no factor, there are 185 pairs of c1 and c2 with about 540 rows each. No column
        // is null.
        qvbench::Exec(Bare, QStringLiteral("insert into qt select g, 'region' || (g % 5), 'city' || (g % 37), "
                                           "'some text ' || g, g % 1000, (g % 77) * 1.5, g * 0.01, 3 from "
                                           "generate_series(1, 100000) g"));
        Session = qvbench::OpenAppSession(home, s, Db, true);
        Session->gf->pagination_pageno = 1;
        Store = std::make_unique<TQvProvider>(Session.get());
    }
    ~Target()
    {
        // Store was built on the Session pointer, so it goes first. Session goes before the drop
        // because PostgreSQL by default refuses to drop a database that still has connections.
        Store.reset();
        Session.reset();
        qvbench::DropFreshDatabase(S, Bare, Db);
    }
};

// Filled in main when a server was found. The benchmark functions use it unchecked, which holds
// because they are registered in that case only.
std::unique_ptr<Target> gPg;

// Builds, parses, opens and runs a new query at every call, so the set-up is part of the measured
// time. count is declared before q because the callback given to q keeps a reference to it.
long RunQuery(bool totals)
{
    long count = 0;
    TMarvexQuery q(gPg->Store.get());
    q.dbm = gPg->Session.get();
    q.Families[int(TMarvexQuery::TFamilyKind::XML)].CopyNewValues = [&count] { ++count; };
    q.ParamsGiven = true;
    q.FromLoadIview = true;
    q.xml = LoadXMLData(Definition(totals));
    q.Open(QStringLiteral("qb"), QString());
    q.ExecuteQuery();
    return count;
}

void BM_PgQueryPlain(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(RunQuery(false));
}

void BM_PgQueryTotals(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(RunQuery(true));
}

// The same rows fetched the same way, each column read as text and set as its variable.
void BM_PgHandLoop(benchmark::State& state)
{
    for (auto _ : state) {
        TMarvexEVAL e(gPg->Store.get());
        std::vector<int> vars;
        // Every variable is registered as c, the numeric columns too, because the loop below sets
        // them all from text. vars[i] belongs to kCols[i].
        for (const char* c : kCols)
            vars.push_back(e.RegisterVar(QString::fromLatin1(c), u'c', QString()));
        auto ds = std::make_unique<TXDS>(QStringLiteral("s1"), gPg->Session->Connection, gPg->Session->gf);
        ds->SetBuffered(true);
        ds->CDS->SetCommandText(QString::fromLatin1(kSql));
        ds->open();
        long count = 0;
        for (ds->CDS->First(); !ds->CDS->Eof(); ds->CDS->Next()) {
            // The 8 is the length of kCols and has to change with it. The lookup by name runs for
            // every cell, 800,000 times a pass, and counts in the reference time.
            for (int i = 0; i < 8; ++i) {
                const TField* f = ds->CDS->FieldByName(QString::fromLatin1(kCols[i]));
                e.SetVarValue(vars[i], u'c', f->IsNull() ? QString() : f->AsString());
            }
            ++count;
        }
        benchmark::DoNotOptimize(count);
    }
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
        benchmark::RegisterBenchmark("BM_PgHandLoop", BM_PgHandLoop)->Unit(benchmark::kMillisecond)->Iterations(3);
        benchmark::RegisterBenchmark("BM_PgQueryPlain", BM_PgQueryPlain)->Unit(benchmark::kMillisecond)->Iterations(3);
        benchmark::RegisterBenchmark("BM_PgQueryTotals", BM_PgQueryTotals)->Unit(benchmark::kMillisecond)->Iterations(3);
    } else {
        qvbench::ReportMissingServers("bench_query");
    }
    const int rc = qvbench::RunWithRatios(
        argc, argv,
        {{"PostgreSQL 100,000 rows x 8 columns through ExecuteQuery / hand loop over the same rows (at most 2)",
          "BM_PgQueryPlain", "BM_PgHandLoop"},
         {"The same run with two sub-total levels, a running total and the grand total / the plain run (at most 1.5)",
          "BM_PgQueryTotals", "BM_PgQueryPlain"}});
    // gPg is a global and would otherwise outlive app and home; resetting it here closes the
    // session and drops the database while both still exist.
    gPg.reset();
    return rc;
}
