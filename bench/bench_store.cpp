// The transaction store on the test servers, against the servers' own clients in the same run:
//  - StoreTrans of a new transaction with 1,000 grid rows (and its commit), against the same
//    inserts as one script run by psql -f (PostgreSQL) or mariadb < file (MariaDB);
//  - LoadTrans of 1,000 rows of 20 fields, against psql's \copy of the same select to /dev/null
//    (MariaDB: the select run by mariadb with its output to /dev/null).
// psql and mariadb must be on the path. Prints the ratios of the mean times.

#include "BenchRatio.h"
#include "BenchAppSession.h"
#include "BenchServers.h"

#include "StringList.h"
#include "XmlDoc.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uStoreData.h"
#include "uStructDef.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <memory>

namespace {

// Used by Fill, the client's insert script and the row check in BM_LoadTrans, so both sides handle
// the same rows. The labels in main spell out 1,000 and must change with it.
constexpr int kRows = 1000;
// Sets the fields in the definition, the columns of table g and the columns in both client
// statements; these must agree for the comparison to hold.
constexpr int kFields = 20;
const QString kDb = QStringLiteral("qvbenchstore");

// Builds frame 1 with the single field docno and frame 2 with f1 to f20. The texts t and g in the
// two frames are the names of the tables Prepare creates.
QString Definition()
{
    QString out = QStringLiteral("<sb name=\"sb\"><sb cat=\"tstruct\"><a1>sb</a1></sb>"
                                 "<dc1 cat=\"dc\"><a3>1</a3><a5>t</a5></dc1>"
                                 "<docno cat=\"field\"><a1>docno</a1><a3>Character</a3><a4>10</a4><a5>0</a5>"
                                 "<a12>True</a12></docno><dc2 cat=\"dc\"><a3>2</a3><a5>g</a5><a6>True</a6></dc2>");
    // arg replaces every %1 at once, so i = 3 gives an element f3 whose a1 is also f3.
    for (int i = 1; i <= kFields; ++i)
        out += QStringLiteral("<f%1 cat=\"field\"><a1>f%1</a1><a3>Character</a3><a4>20</a4><a5>0</a5><a12>True</a12>"
                              "</f%1>")
                   .arg(i);
    return out + QStringLiteral("</sb>");
}

// Row 12, field 3 gives v12_3. The longest text, v1000_20, has 8 characters and fits varchar(20).
// Fill and the client script both call this, so they write the same data.
QString Value(int row, int field)
{
    return QStringLiteral("v%1_%2").arg(row).arg(field);
}

// One server's database, session, structure and store.
struct TBench {
    qvbench::Server Server;
    // Conn names the Qt connection for schema and clean-up statements; Save asks the session for
    // its own connection name instead.
    QString Conn, Home;
    std::unique_ptr<QTemporaryDir> Dir;
    std::unique_ptr<TDBManager> Session;
    std::unique_ptr<TQvProvider> Provider;
    IXMLDocument Doc;
    std::unique_ptr<TStructDef> Def;
    std::unique_ptr<TStoreData> Store;
    // The tid of the transaction kept for the load benchmarks; 0 means that none has been stored
    // yet.
    double Loaded = 0;
    // Set at the very end of Prepare. While it is false, Store may be null, and main skips the
    // teardown.
    bool Ready = false;
};

// Keyed by pg. References to map entries survive later insertions, so a TBench& stays valid when
// the other server's entry is added.
std::map<bool, TBench> gBench;

void Admin(TBench& b, const QString& sql)
{
    qvbench::Exec(b.Conn, sql);
}

// Builds a server's bench on the first call and returns the same one afterwards. If no server is
// found, the entry comes back with Ready false, so callers test Ready before using Store.
TBench& Prepare(bool pg)
{
    TBench& b = gBench[pg];
    if (b.Ready)
        return b;
    b.Server = qvbench::FindServer(pg ? "PG" : "MY", pg ? "PG" : "MY");
    if (!b.Server.Found)
        return b;
    b.Conn = pg ? QStringLiteral("benchstore_pg") : QStringLiteral("benchstore_my");
    qvbench::OpenFreshDatabase(b.Server, b.Conn, kDb);
    const QString n = pg ? QStringLiteral("numeric") : QStringLiteral("decimal");
    Admin(b, "create table t (tid " + n + "(16), sourceid " + n + "(16), mapname varchar(20), cancel varchar(1), "
                                         "cancelremarks varchar(100), docno varchar(20))");
    QString g = "create table g (gid " + n + "(16), tid " + n + "(16), grow " + n + "(5)";
    for (int i = 1; i <= kFields; ++i)
        g += QStringLiteral(", f%1 varchar(20)").arg(i);
    Admin(b, g + ")");
    qvbench::CreateConnectionNumbers(b.Conn, pg);
    // Held by the bench because the session's home and the script files live in it; the directory
    // is deleted with this object.
    b.Dir = std::make_unique<QTemporaryDir>();
    b.Home = b.Dir->path();
    b.Session = qvbench::OpenNumberingSession(b.Home, b.Server, kDb, pg);
    // From here each object is built on a raw pointer to an earlier one: provider on session,
    // definition on provider, store on definition. They must be released in the opposite order.
    b.Provider = std::make_unique<TQvProvider>(b.Session.get());
    b.Doc = LoadXMLData(Definition());
    b.Def = std::make_unique<TStructDef>(b.Provider.get(), QStringLiteral("sb"), QStringLiteral("Bench"), QString(),
                                         b.Doc);
    b.Store = std::make_unique<TStoreData>(b.Def.get(), QStringLiteral("sb"));
    b.Store->SetPrimaryTableName(QStringLiteral("t"));
    b.Ready = true;
    return b;
}

// Clears first because one store serves all iterations. Rows count from 1, and a call submits 1 +
// 1,000 * 20 = 20,001 values.
void Fill(TStoreData& s)
{
    s.ClearFieldList();
    s.SubmitValue(QStringLiteral("docno"), 1, QStringLiteral("D1"), QString(), 0, 0, 0);
    for (int r = 1; r <= kRows; ++r)
        for (int i = 1; i <= kFields; ++i)
            s.SubmitValue(QStringLiteral("f%1").arg(i), r, Value(r, i), QString(), 0, 0, 0);
}

// The commit and EndSave are part of the timed span, as the client's script also carries its own
// begin and commit.
void Save(TBench& b)
{
    const QString conn = b.Session->Connection->ConnectionName;
    b.Session->StartTransaction(conn);
    b.Store->StoreTrans();
    b.Session->Commit(conn);
    b.Store->EndSave();
}

// The tables are created without keys, so rows left behind would pile up from one iteration to the
// next and change what is measured.
void Empty(TBench& b)
{
    Admin(b, QStringLiteral("delete from g"));
    Admin(b, QStringLiteral("delete from t"));
}

// Opening with WriteOnly truncates an earlier file of that name. The QFile destructor flushes and
// closes on return, before the caller hands the path to a client.
QString WriteFile(const TBench& b, const QString& name, const QString& text)
{
    const QString path = b.Home + QLatin1Char('/') + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text.toUtf8());
    return path;
}

void BM_StoreTrans(benchmark::State& state, bool pg)
{
    TBench& b = Prepare(pg);
    if (!b.Ready) {
        state.SkipWithError("test server not running (scripts/test-servers start)");
        return;
    }
    // Only Save lies between the timer's start and its reading; Fill and Empty are left out.
    // SetIterationTime takes seconds, so 250,000,000 ns is reported as 0.25.
    for (auto _ : state) {
        Fill(*b.Store);
        QElapsedTimer t;
        t.start();
        Save(b);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        Empty(b);
    }
}

void BM_ClientInserts(benchmark::State& state, bool pg)
{
    TBench& b = Prepare(pg);
    if (!b.Ready) {
        state.SkipWithError("test server not running (scripts/test-servers start)");
        return;
    }
    // The script is built and written once, before the loop, so only running it is timed. It is a
    // single transaction with one insert statement for each row.
    QString script = QStringLiteral("begin;\ninsert into t (tid,sourceid,cancel,docno) values (1,0,'F','D1');\n");
    for (int r = 1; r <= kRows; ++r) {
        // Row 1 gets gid 101 and row 1000 gets gid 1100, all under tid 1, with grow equal to the
        // row number.
        QString cols = QStringLiteral("gid,tid,grow"), vals = QStringLiteral("%1,1,%2").arg(100 + r).arg(r);
        for (int i = 1; i <= kFields; ++i) {
            cols += QStringLiteral(",f%1").arg(i);
            vals += QStringLiteral(",'") + Value(r, i) + QLatin1Char('\'');
        }
        script += QStringLiteral("insert into g (") + cols + QStringLiteral(") values (") + vals + QStringLiteral(");\n");
    }
    script += QStringLiteral("commit;\n");
    const QString file = WriteFile(b, QStringLiteral("inserts.sql"), script);
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        qvbench::RunClientScript(b.Server, kDb, file);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        Empty(b);
    }
}

// Stores one transaction per server and keeps it for both load benchmarks. The select has no
// condition, so it counts on t being empty beforehand. Empty would delete this transaction while
// Loaded still names it, so the store benchmarks are registered ahead of the load ones.
void EnsureLoaded(TBench& b)
{
    if (b.Loaded != 0)
        return;
    Fill(*b.Store);
    Save(b);
    b.Store->ClearFieldList();
    // The false asks Qt for the existing connection without trying to open it.
    QSqlQuery q(QSqlDatabase::database(b.Conn, false));
    q.exec(QStringLiteral("select tid from t"));
    q.next();
    b.Loaded = q.value(0).toDouble();
}

void BM_LoadTrans(benchmark::State& state, bool pg)
{
    TBench& b = Prepare(pg);
    if (!b.Ready) {
        state.SkipWithError("test server not running (scripts/test-servers start)");
        return;
    }
    EnsureLoaded(b);
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        b.Store->LoadTrans(b.Loaded);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        // Frame 2 holds the grid. Without this check, a load that fetched too few rows would pass
        // as a fast one.
        if (b.Store->RowCount(2) != kRows)
            state.SkipWithError("the load missed rows");
    }
}

void BM_ClientSelect(benchmark::State& state, bool pg)
{
    TBench& b = Prepare(pg);
    if (!b.Ready) {
        state.SkipWithError("test server not running (scripts/test-servers start)");
        return;
    }
    EnsureLoaded(b);
    QString cols = QStringLiteral("a.gid");
    for (int i = 1; i <= kFields; ++i)
        cols += QStringLiteral(", a.f%1").arg(i);
    const QString select = QStringLiteral("select ") + cols + QStringLiteral(" from g a where a.tid = ")
                           + TStructDef::RowNumText(b.Loaded) + QStringLiteral(" order by grow");
    // Only the MariaDB branch reads this file; psql gets its statement through -c.
    const QString file = WriteFile(b, QStringLiteral("select.sql"), select + QStringLiteral(";\n"));
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // \copy is a command of psql itself and takes the query in parentheses, without a closing
        // semicolon.
        if (pg)
            qvbench::RunClient(b.Server, kDb, {QStringLiteral("-c"), QStringLiteral("\\copy (") + select + QStringLiteral(") to '/dev/null'")},
                      QString());
        else
            qvbench::RunClient(b.Server, kDb, {}, file);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
}

// UseManualTime makes the value from SetIterationTime the measured one. The names set here are
// those that main pairs up.
BENCHMARK_CAPTURE(BM_StoreTrans, PG, true)->Name("BM_StoreTrans_PG")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_ClientInserts, PG, true)->Name("BM_ClientInserts_PG")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_LoadTrans, PG, true)->Name("BM_LoadTrans_PG")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_ClientSelect, PG, true)->Name("BM_ClientSelect_PG")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_StoreTrans, MY, false)->Name("BM_StoreTrans_MY")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_ClientInserts, MY, false)->Name("BM_ClientInserts_MY")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_LoadTrans, MY, false)->Name("BM_LoadTrans_MY")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_ClientSelect, MY, false)->Name("BM_ClientSelect_MY")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    // Qt needs the application object before it loads SQL driver plugins, so it comes ahead of any
    // connection.
    QCoreApplication app(argc, argv);
    const int rc = qvbench::RunWithRatios(
        argc, argv,
        {{"StoreTrans of 1,000 rows / psql -f (PostgreSQL)", "BM_StoreTrans_PG", "BM_ClientInserts_PG"},
         {"StoreTrans of 1,000 rows / mariadb < file (MariaDB)", "BM_StoreTrans_MY", "BM_ClientInserts_MY"},
         {"LoadTrans of 1,000 rows / psql \\copy (PostgreSQL)", "BM_LoadTrans_PG", "BM_ClientSelect_PG"},
         {"LoadTrans of 1,000 rows / mariadb select (MariaDB)", "BM_LoadTrans_MY", "BM_ClientSelect_MY"}});
    // gBench is static and would otherwise be destroyed after app is gone. The objects go in
    // reverse order of construction, and the session is released before its database is dropped.
    for (auto& [pg, b] : gBench)
        if (b.Ready) {
            b.Store.reset();
            b.Def.reset();
            b.Provider.reset();
            b.Session.reset();
            qvbench::DropFreshDatabase(b.Server, b.Conn, kDb);
        }
    return rc;
}
