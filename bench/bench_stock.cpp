// Stock valuation and the bill-of-materials run against references in the same run:
// - a report's walk in query mode: GetStockValue once per movement over 100,000 movements of 100
//   items, against a hand-written loop that reads the same rows through a bare QSqlQuery and
//   keeps the same running average;
// - ExplodeBOM of a 1,000-row tree, against the statements it ran (with their values written in)
//   replayed as one script by the server's own client (psql -f, mariadb < file).
//
// The servers are those of scripts/test-servers, found through QV_TEST_PG_* and QV_TEST_MY_*;
// psql and mariadb must be on the path.

#include "BenchRatio.h"
#include "BenchServers.h"

#include "ClientDataSet.h"
#include "DateTime.h"
#include "Format.h"
#include "XmlDoc.h"
#include "uBOM.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uValueStock.h"
#include "uXDS.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

using qvbench::FindServer;
using qvbench::Server;

namespace {

// 100 items with 1,000 movements each give the 100,000 movements named in the labels in main.
constexpr int kItems = 100;
constexpr int kMoves = 1000; // per item

const char* kTreeColumns = "bomid varchar(10), parentid varchar(10), childid varchar(10), orderno int, levelno int, "
                           "parentqty numeric(10,3), childqty numeric(10,3), effectivedate date, rstatus varchar(1), "
                           "hasbom int";
// The component query for one parent. It is stored inside an XML document, so the less-than sign
// is written as &lt; and Explode turns it back for the script. orderno adds the child's rank among
// its siblings to the parent's number: with prmorderno = 0, child C03 of R gets 3. HasBOM is 1
// when the child is itself a parent.
const char* kCreateBom =
    "select :prmbomid as bomid, l.parentid, l.childid, :prmorderno + (select count(*) from bomlinks k where "
    "k.parentid = l.parentid and k.childid &lt;= l.childid) as orderno, :prmlevelno + 0 as levelno, 1 as parentqty, "
    "l.qty as childqty, l.effectivedate, l.rstatus, case when exists (select 1 from bomlinks h where h.parentid = "
    "l.childid) then 1 else 0 end as HasBOM from bomlinks l where l.parentid = :prmparentid order by orderno";

// Makes an SQL literal and doubles quotes inside it: O'Neil becomes 'O''Neil'. The argument is
// taken by value because replace() changes it in place.
QString Quoted(QString s)
{
    return QLatin1Char('\'') + s.replace(QLatin1String("'"), QLatin1String("''")) + QLatin1Char('\'');
}

// The statement with each ":name" marker replaced by its value as a literal.
QString WithValues(const QString& sql, const TParams& params)
{
    QString out;
    // Values are matched by position, not by name: the first marker takes the first parameter, the
    // second marker the next, even if a name occurs twice.
    int next = 0;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        // A colon counts as a marker only before a letter or underscore, so a time such as 10:00
        // is copied unchanged.
        if (sql[i] == u':' && i + 1 < sql.size() && (sql[i + 1].isLetter() || sql[i + 1] == u'_')) {
            qsizetype j = i + 1;
            while (j < sql.size() && (sql[j].isLetterOrNumber() || sql[j] == u'_'))
                ++j;
            // Every value is written as a quoted literal, numbers too, and a marker without a
            // parameter becomes null. With the single value 5, "a = :x and b = :y" turns into "a =
            // '5' and b = null".
            out += next < params.Count() ? Quoted(params.Items(next)->AsString()) : QStringLiteral("null");
            ++next;
            // Stops at the last character of the name, because the loop's own ++i then moves past
            // it.
            i = j - 1;
        } else {
            out += sql[i];
        }
    }
    return out;
}

// One server's database with the stock movements and the component tree. The tables are filled
// over the bare connection FBare before the application session is opened; QueryModeWalk and
// Explode then work through the session, HandWritten through the bare connection.
class Target {
public:
    Target(const Server& s, const QString& home) : FServer(s), FHome(home)
    {
        Pg = s.Pg();
        // The process id keeps runs that overlap in time apart from each other.
        FDb = QStringLiteral("qvbenchs_%1").arg(QCoreApplication::applicationPid());
        FBare = QStringLiteral("benchs_bare_") + s.Kind;
        qvbench::OpenFreshDatabase(s, FBare, FDb);
        // The movement id is the table's key and the item is indexed, as an application has them.
        Exec("create table stockvalue (stockvalueid int primary key, itemid int, docdate date, doctime varchar(8), plusorminus "
             "varchar(1), qty numeric(12,3), stockvalue numeric(14,3), sourceid int, locid int, cancel varchar(1))");
        Exec("create index stockvalue_item on stockvalue (itemid)");
        FillStock();
        FillTree();

        qvbench::WriteSignIn(home, s, FDb, Pg ? "postgre" : "mariadb", "x");
        Session = std::make_unique<TDBManager>();
        Session->gf->exepath = home;
        Session->remoteOpen = false;
        Session->SetDefaultValues = false;
        Session->ConnectToDatabase("app");
        // MariaDB on Linux treats table names as case-sensitive by default, and the tables here
        // are created in lower case. PostgreSQL folds unquoted names by itself.
        Session->gf->lowercase_tablenames = !Pg;
        Store = std::make_unique<TQvProvider>(Session.get());
    }

    ~Target()
    {
        // Store depends on Session, and the session's connection must be closed before the
        // database can be dropped, so the order of the three steps matters.
        Store.reset();
        Session.reset();
        qvbench::DropFreshDatabase(FServer, FBare, FDb);
    }

    void Exec(const QString& sql) { qvbench::Exec(FBare, sql); }

    // Receipts of 10 and issues of 5 in turn, one movement a day.
    void FillStock()
    {
        // Runs on across the items, as it is the table's key: item 2 starts at 1001.
        int id = 0;
        for (int item = 1; item <= kItems; ++item) {
            // The 1,000 rows of an item go in as one statement, which keeps the setup short.
            QString sql = QStringLiteral("insert into stockvalue values ");
            for (int r = 0; r < kMoves; ++r) {
                const bool receipt = r % 2 == 0;
                // One day per movement, from 2020-01-01 to 2022-09-26. No two movements of an item
                // share a date, so ordering by date and time gives exactly one sequence.
                const TDateTime date = EncodeDate(2020, 1, 1) + r;
                if (r > 0)
                    sql += QLatin1Char(',');
                // Receipts cost between 100 and 106 apiece so that the average keeps moving: r = 8
                // gives 10 * 101 = 1010. Issues are stored with the value 0. Since 10 come in
                // before each 5 go out, the stock stays positive and ends at 2,500 per item.
                sql += QStringLiteral("(%1, %2, '%3', '10:00', '%4', %5, %6, 0, 1, 'F')")
                           .arg(++id)
                           .arg(item)
                           .arg(FormatDateTime(QStringLiteral("yyyy-mm-dd"), date), receipt ? "p" : "m")
                           .arg(receipt ? 10 : 5)
                           .arg(receipt ? 10 * (100 + r % 7) : 0);
                // Kept in the order in which the hand-written query returns the rows. HandWritten
                // walks this list with a plain counter and depends on that.
                Rows.push_back({double(item), date, receipt ? 10.0 : 5.0});
            }
            Exec(sql);
        }
    }

    // R: 10 components, each with 9 of its own, each of those with 10: 1,000 rows.
    void FillTree()
    {
        // The size of the tree follows from the loops below: 10 links from R, 10 * 9 = 90 below
        // those and 90 * 10 = 900 at the bottom, 1,000 in all.
        Exec("create table bomlinks (parentid varchar(10), childid varchar(10), qty numeric(10,3), effectivedate date, "
             "rstatus varchar(1))");
        Exec(QStringLiteral("create table bomtree (%1)").arg(QLatin1String(kTreeColumns)));
        Exec("create table createbom (itemid varchar(10), bomaction varchar(10))");
        Exec(QStringLiteral("create table qvprops (name varchar(30), caption varchar(50), props %1, blobno int)")
                 .arg(Pg ? "text" : "longtext"));
        // Stores the component query as the definition named bom, which the run started by
        // ExplodeBOM works from.
        Exec(QStringLiteral("insert into qvprops values ('bom', 'Bill of materials', '<root><xbom><createbom>%1"
                            "</createbom></xbom></root>', 1)")
                 .arg(QString::fromLatin1(kCreateBom).replace("'", "''")));
        QString sql = QStringLiteral("insert into bomlinks values ");
        bool first = true;
        // Adds one parent-child pair to a single large insert; first keeps the comma away from the
        // first pair.
        auto link = [&](const QString& p, const QString& c) {
            sql += (first ? QString() : QStringLiteral(",")) + QStringLiteral("('%1', '%2', 1, '2026-01-01', 'n')").arg(p, c);
            first = false;
        };
        for (int i = 1; i <= 10; ++i) {
            // The numbers are padded to two digits because orderno compares the ids as text: C02
            // must come before C10. The longest id, such as C01_1_01, has 8 characters and fits
            // varchar(10).
            const QString a = QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0'));
            link(QStringLiteral("R"), a);
            for (int j = 1; j <= 9; ++j) {
                const QString b = a + QStringLiteral("_%1").arg(j);
                link(a, b);
                for (int k = 1; k <= 10; ++k)
                    link(b, b + QStringLiteral("_%1").arg(k, 2, 10, QLatin1Char('0')));
            }
        }
        Exec(sql);
    }

    // The report's rows, one call each.
    double QueryModeWalk()
    {
        TValueStock vs;
        vs.dbm = Session.get();
        // The mode is set before InitStock, so the object starts its stock work already in query
        // mode.
        vs.SetQueryMode(true);
        vs.InitStock();
        double sum = 0;
        // Quantities are passed as positive numbers for receipts and issues alike; the direction
        // is known from the stored movement. The sum of all results serves as a checksum against
        // HandWritten.
        for (const TRow& r : Rows)
            sum += vs.GetStockValue(r.Item, r.Date, r.Qty, QStringLiteral("w"), QString(), 0, 0, 0);
        return sum;
    }

    // Keeps a moving average per item and adds up what each movement is worth. A receipt of 10 for
    // 1000 sets the rate to 100, and an issue of 5 then counts 500 and leaves 5 worth 500. The
    // next receipt of 10 for 1020 makes 15 worth 1520, a rate of about 101.33, so the following
    // issue counts about 506.67.
    double HandWritten()
    {
        QSqlDatabase db = QSqlDatabase::database(FBare, false);
        double sum = 0;
        std::size_t k = 0;
        for (int item = 1; item <= kItems; ++item) {
            QSqlQuery q(db);
            // The rows are read once from first to last, so Qt need not keep them for moving
            // backwards.
            q.setForwardOnly(true);
            q.prepare(QStringLiteral("Select * from stockvalue where itemid = ? and CANCEL <> 'T' order by DOCDATE, DOCTIME"));
            q.addBindValue(item);
            if (!q.exec())
                throw std::runtime_error("hand-written query failed");
            // The column positions are found once per query, which saves a search by name for
            // every row.
            const QSqlRecord rec = q.record();
            const int pm = rec.indexOf(QStringLiteral("plusorminus")), qty = rec.indexOf(QStringLiteral("qty")),
                      value = rec.indexOf(QStringLiteral("stockvalue"));
            double totalQty = 0, totalValue = 0, rate = 0;
            while (q.next()) {
                const double n = q.value(qty).toDouble();
                if (q.value(pm).toString().toLower() == QLatin1String("p")) {
                    totalQty += n;
                    totalValue += q.value(value).toDouble();
                    // Guards the division; with no stock the last rate stays in force.
                    if (totalQty != 0)
                        rate = totalValue / totalQty;
                    sum += q.value(value).toDouble();
                } else {
                    // The issued quantity comes from the in-memory list, as in QueryModeWalk,
                    // while the stock is reduced by the quantity read from the table. Both are 5
                    // here.
                    const double issue = Rows[k].Qty;
                    sum += rate * issue;
                    totalQty -= n;
                    totalValue -= n * rate;
                }
                // Counts receipts as well and is not reset between items, which keeps it in step
                // with Rows.
                ++k;
            }
        }
        return sum;
    }

    // One explosion of R with the statements it ran kept as a script.
    void Explode(bool keep)
    {
        // The request that asks for R to be exploded. Replay inserts the same row, so this
        // statement costs both sides the same.
        Exec("insert into createbom values ('R', 'new')");
        TBOM bom;
        bom.dbm = Session.get();
        bom.qvp = Store.get();
        TStringList script;
        // The message hook belongs to the session and outlives this call, so it is remembered here
        // and put back after the run.
        const auto savedMsg = Session->gf->DoDebug->Msg;
        if (keep) {
            // Supplying the work dataset beforehand gives access to its update hook, through which
            // every statement it sends can be copied into the script.
            bom.work = std::make_unique<TXDS>(QStringLiteral("Work"), Session->Connection, Session->gf);
            bom.work->SetBuffered(true);
            TXDS* w = bom.work.get();
            // Captures the local script by reference and the dataset as a plain pointer. Both
            // exist for as long as ExplodeBOM runs.
            w->UpdateChanges = [&script, w](const QString&) {
                script.Add(WithValues(w->CDS->CommandText(), w->CDS->Params()) + QStringLiteral(";"));
            };
            // The component queries: their four values are traced right before each opens.
            QStringList values;
            // Collects the parameter values from the trace messages, recognised by their prefixes.
            // The fourth one completes a set, and the query is then added to the script, ahead of
            // the updates that follow from it.
            Session->gf->DoDebug->Msg = [&script, &values](const QString& s) {
                for (const char* p : {"prmparentid - ", "prmorderno - ", "prmbomid - ", "prmlevelno - "})
                    if (s.startsWith(QLatin1String(p)))
                        values << s.mid(int(qstrlen(p)));
                if (values.size() == 4) {
                    QString sql = QString::fromLatin1(kCreateBom).replace(QLatin1String("&lt;"), QLatin1String("<"));
                    // The index is the order in which the values are traced: parent, order number,
                    // bom id, level. A change in the order of the trace messages would put values
                    // in the wrong places.
                    sql.replace(QLatin1String(":prmbomid"), Quoted(values[2]));
                    sql.replace(QLatin1String(":prmorderno"), Quoted(values[1]));
                    sql.replace(QLatin1String(":prmlevelno"), Quoted(values[3]));
                    sql.replace(QLatin1String(":prmparentid"), Quoted(values[0]));
                    script.Add(sql + QStringLiteral(";"));
                    // Starts the next set; without it the count would pass 4 and no further query
                    // would be recorded.
                    values.clear();
                }
            };
        }
        bom.ExplodeBOM();
        if (keep) {
            // The replacement hook refers to local variables, so it must not stay installed after
            // this function returns.
            Session->gf->DoDebug->Msg = savedMsg;
            QFile f(FHome + QStringLiteral("/explode_") + FServer.Kind + QStringLiteral(".sql"));
            f.open(QIODevice::WriteOnly);
            // The replay runs in one transaction, closed by the commit below, so the client does
            // not commit after each statement.
            f.write("select * from createbom;\nbegin;\n");
            for (int i = 0; i < script.Count(); ++i)
                f.write((script[i] + QStringLiteral("\n")).toUtf8());
            f.write("commit;\n");
            Statements = script.Count() + 2;
        }
    }

    // Needs the file that Explode(true) writes, so main makes that call before any benchmark runs.
    void Replay()
    {
        Exec("insert into createbom values ('R', 'new')");
        qvbench::RunClientScript(FServer, FDb, FHome + QStringLiteral("/explode_") + FServer.Kind + QStringLiteral(".sql"));
    }

    bool Pg = false;
    int Statements = 0;
    std::unique_ptr<TDBManager> Session;
    std::unique_ptr<TQvProvider> Store;

private:
    struct TRow {
        double Item;
        TDateTime Date;
        double Qty;
    };
    std::vector<TRow> Rows;
    Server FServer;
    QString FHome, FDb, FBare;
};

// Created in main once both servers are found, before the benchmarks are run. The wrappers below
// read the pointers when they are called.
std::unique_ptr<Target> gPg, gMy;
// A write to a volatile has to be carried out, so the compiler cannot drop the walks whose result
// goes nowhere else.
volatile double gSink = 0;

void Walk(benchmark::State& state, Target* t)
{
    for (auto _ : state)
        gSink = t->QueryModeWalk();
}
void Loop(benchmark::State& state, Target* t)
{
    for (auto _ : state)
        gSink = t->HandWritten();
}
// Passes false, so neither the recording hooks nor the writing of the script file are part of the
// time.
void ExplodeRun(benchmark::State& state, Target* t)
{
    for (auto _ : state)
        t->Explode(false);
}
void ReplayRun(benchmark::State& state, Target* t)
{
    for (auto _ : state)
        t->Replay();
}

// Plain functions that bind a server to a benchmark, because the table in main holds ordinary
// function pointers.
void BM_PgQueryMode(benchmark::State& s) { Walk(s, gPg.get()); }
void BM_PgHandLoop(benchmark::State& s) { Loop(s, gPg.get()); }
void BM_MyQueryMode(benchmark::State& s) { Walk(s, gMy.get()); }
void BM_MyHandLoop(benchmark::State& s) { Loop(s, gMy.get()); }
void BM_PgExplode(benchmark::State& s) { ExplodeRun(s, gPg.get()); }
void BM_PgReplay(benchmark::State& s) { ReplayRun(s, gPg.get()); }
void BM_MyExplode(benchmark::State& s) { ExplodeRun(s, gMy.get()); }
void BM_MyReplay(benchmark::State& s) { ReplayRun(s, gMy.get()); }

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    qvbench::UseProgramFolder(home.path());
    // Fixes number and date formats, so that the results do not depend on the locale of the
    // machine.
    FormatSettings() = TFormatSettings::Invariant();
    const Server pg = FindServer("PG", "PG");
    const Server my = FindServer("MY", "MY");
    // Both servers are needed, as every ratio pair is registered without a condition. Missing
    // servers are reported but end the program with 0, not as a failure.
    if (!pg.Found || !my.Found) {
        qvbench::ReportMissingServers("bench_stock");
        return 0;
    }
    gPg = std::make_unique<Target>(pg, home.path());
    gMy = std::make_unique<Target>(my, home.path());
    // The walks must agree before they are timed.
    for (Target* t : {gPg.get(), gMy.get()}) {
        // A relative tolerance allows for rounding: the sums are near 77 million, so a difference
        // of about 77 is accepted. A larger one is printed, and the benchmarks still run.
        const double a = t->QueryModeWalk(), b = t->HandWritten();
        if (std::abs(a - b) > 1e-6 * std::abs(b))
            std::printf("bench_stock: the query-mode walk gives %.3f, the hand-written loop %.3f\n", a, b);
        // Records the statements of one explosion, which also writes the script file that the
        // replay benchmarks read.
        t->Explode(true);
        std::printf("bench_stock: %s explosion ran %d statements\n", t->Pg ? "PostgreSQL" : "MariaDB", t->Statements);
    }
    const std::pair<const char*, void (*)(benchmark::State&)> runs[] = {
        {"BM_PgHandLoop", BM_PgHandLoop}, {"BM_PgQueryMode", BM_PgQueryMode}, {"BM_MyHandLoop", BM_MyHandLoop},
        {"BM_MyQueryMode", BM_MyQueryMode}, {"BM_PgReplay", BM_PgReplay},     {"BM_PgExplode", BM_PgExplode},
        {"BM_MyReplay", BM_MyReplay},     {"BM_MyExplode", BM_MyExplode},
    };
    // The names must equal those in the ratio list below. Three iterations are enough, since each
    // one covers a full walk or a full explosion.
    for (const auto& [name, fn] : runs)
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->Iterations(3);
    const int rc = qvbench::RunWithRatios(
        argc, argv,
        {{"PostgreSQL 100000 movements, query-mode GetStockValue / hand-written loop (at most 1.5)", "BM_PgQueryMode",
          "BM_PgHandLoop"},
         {"MariaDB 100000 movements, query-mode GetStockValue / hand-written loop (at most 1.5)", "BM_MyQueryMode",
          "BM_MyHandLoop"},
         {"PostgreSQL 1000-row ExplodeBOM / its statements by psql -f (at most 2)", "BM_PgExplode", "BM_PgReplay"},
         {"MariaDB 1000-row ExplodeBOM / its statements by mariadb < file (at most 2)", "BM_MyExplode", "BM_MyReplay"}});
    // The targets are globals, so they are released here, while app and the temporary folder still
    // exist.
    gMy.reset();
    gPg.reset();
    return rc;
}
