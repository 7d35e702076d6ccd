// The data-entry form on the test servers, against the servers' own clients in the same run:
// 1,000 saves of a header with three grid rows through TDbCall (values submitted, validated and
// saved, each save in a transaction of its own, as its callers do), against the same inserts,
// one transaction per header, as one script run by psql -f (PostgreSQL) or mariadb < file
// (MariaDB); and a 10,000-row fill grid from SQL through DoFillgrid against a hand-written
// QSqlQuery loop submitting the same rows into a transaction store. psql and mariadb must be on
// the path. Prints the ratios of the mean times.

#include "BenchRatio.h"
#include "BenchAppSession.h"
#include "BenchServers.h"

#include "StringList.h"
#include "XmlDoc.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDbCall.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uStoreData.h"
#include "uStructDef.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <memory>

namespace {

constexpr int kSaves = 1000;
constexpr int kRows = 3;
// Must be a multiple of 1000: PrepareFill sends its rows at each full thousand, so a remainder
// would never be inserted and the row count checks would fail.
constexpr int kFillRows = 10000;
const QString kDb = QStringLiteral("qvbenchentry");

// The name is used unescaped as the element's tag and as the text of its a1, so it must be a valid
// XML element name. inner carries what differs between fields; the elements after it are the same
// for each.
QString Field(const QString& name, const QString& inner)
{
    return QLatin1Char('<') + name + QStringLiteral(" cat=\"field\"><a1>") + name + QStringLiteral("</a1>") + inner
           + QStringLiteral("<a12>True</a12><a6>accept</a6><a4>20</a4><a5>0</a5></") + name + QLatin1Char('>');
}

// A header frame dc1 followed by docno and amt, then a frame dc2 followed by item and qty. The
// field names equal the columns of t and g that Prepare creates, and frame 2 is the one the fill
// grid targets and RowCount(2) counts.
QString Definition()
{
    return QStringLiteral("<se name=\"se\"><se cat=\"tstruct\"><a1>se</a1></se><dc1 cat=\"dc\"><a3>1</a3><a5>t</a5></dc1>")
           + Field(QStringLiteral("docno"), QStringLiteral("<a3>Character</a3>"))
           + Field(QStringLiteral("amt"), QStringLiteral("<a3>Numeric</a3><a15>True</a15>"))
           + QStringLiteral("<dc2 cat=\"dc\"><a3>2</a3><a5>g</a5><a6>True</a6></dc2>")
           + Field(QStringLiteral("item"), QStringLiteral("<a3>Character</a3><a15>True</a15>"))
           + Field(QStringLiteral("qty"), QStringLiteral("<a3>Numeric</a3><a15>True</a15>")) + QStringLiteral("</se>");
}

// The state of one server, kept for the whole run. Form points to Provider and Session, and
// Provider to Session, so they are declared in the order they depend on each other and destroyed
// in reverse. Ready and FillReady record which setup has been done, because several benchmarks
// share one entry.
struct TBench {
    qvbench::Server Server;
    QString Conn, Home;
    std::unique_ptr<QTemporaryDir> Dir;
    std::unique_ptr<TDBManager> Session;
    std::unique_ptr<TQvProvider> Provider;
    std::unique_ptr<TDbCall> Form;
    bool Ready = false, FillReady = false;
};

// Keyed by whether the server is PostgreSQL. A std::map keeps references to its entries valid when
// another is added, so the TBench& that Prepare returns stays good.
std::map<bool, TBench> gBench;

void Admin(TBench& b, const QString& sql)
{
    qvbench::Exec(b.Conn, sql);
}

// Sets a server up on first use and returns the same entry afterwards. If the server is not found,
// the entry comes back with Ready false, and the callers skip their benchmark. Ready is set last,
// so it stands for a complete setup.
TBench& Prepare(bool pg)
{
    TBench& b = gBench[pg];
    if (b.Ready)
        return b;
    b.Server = qvbench::FindServer(pg ? "PG" : "MY", pg ? "PG" : "MY");
    if (!b.Server.Found)
        return b;
    b.Conn = pg ? QStringLiteral("benchentry_pg") : QStringLiteral("benchentry_my");
    qvbench::OpenFreshDatabase(b.Server, b.Conn, kDb);
    const QString n = pg ? QStringLiteral("numeric") : QStringLiteral("decimal");
    Admin(b, "create table t (tid " + n + "(16), sourceid " + n + "(16), mapname varchar(20), cancel varchar(1), "
                                         "cancelremarks varchar(100), docno varchar(20), amt " + n + "(12,2))");
    Admin(b, "create table g (gid " + n + "(16), tid " + n + "(16), grow " + n + "(5), item varchar(20), qty " + n
                 + "(12,2))");
    qvbench::CreateConnectionNumbers(b.Conn, pg);
    b.Dir = std::make_unique<QTemporaryDir>();
    b.Home = b.Dir->path();
    b.Session = qvbench::OpenNumberingSession(b.Home, b.Server, kDb, pg);
    b.Provider = std::make_unique<TQvProvider>(b.Session.get());
    b.Form = std::make_unique<TDbCall>();
    // The form borrows both objects through raw pointers; b owns them and must keep them alive as
    // long as the form.
    b.Form->qvprovider = b.Provider.get();
    b.Form->Dbm = b.Session.get();
    b.Form->sxml = LoadXMLData(Definition());
    b.Form->Settransid(QStringLiteral("se"));
    b.Ready = true;
    return b;
}

// Called after an iteration's time has been recorded, so the clearing is not measured and the next
// iteration starts from empty tables.
void Empty(TBench& b)
{
    Admin(b, QStringLiteral("delete from g"));
    Admin(b, QStringLiteral("delete from t"));
}

// Makes 1,000 headers with 3,000 grid rows. An iteration either commits each save or throws at the
// first one that reports an error.
void SaveAll(TBench& b)
{
    TDbCall& f = *b.Form;
    const QString conn = b.Session->Connection->ConnectionName;
    for (int s = 1; s <= kSaves; ++s) {
        f.SubmitValue(QStringLiteral("docno"), QStringLiteral("D%1").arg(s), QString(), 0, 0, 0);
        f.SubmitValue(QStringLiteral("amt"), QStringLiteral("12.5"), QString(), 0, 0, 0);
        // No row number is passed here, unlike the store's own SubmitValue in BM_QueryLoop; the
        // three grid rows come from submitting item and qty in turn.
        for (int r = 1; r <= kRows; ++r) {
            f.SubmitValue(QStringLiteral("item"), QStringLiteral("i%1").arg(r), QString(), 0, 0, 0);
            f.SubmitValue(QStringLiteral("qty"), QString::number(r), QString(), 0, 0, 0);
        }
        b.Session->StartTransaction(conn);
        f.ValidateAndSave();
        // A failed save is reported through ErrorStr, so it has to be tested before the commit.
        // The rollback comes before the throw so that the session is not left inside an open
        // transaction.
        if (!f.ErrorStr.isEmpty()) {
            b.Session->RollBack(conn);
            throw std::runtime_error(f.ErrorStr.toStdString());
        }
        b.Session->Commit(conn);
        f.Clear();
    }
}
// The file is flushed and closed when f goes out of scope, so the client that is given the
// returned path reads the complete text.
QString WriteFile(const TBench& b, const QString& name, const QString& text)
{
    const QString path = b.Home + QLatin1Char('/') + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text.toUtf8());
    return path;
}

void BM_DbCallSaves(benchmark::State& state, bool pg)
{
    TBench& b = Prepare(pg);
    if (!b.Ready) {
        state.SkipWithError("test server not running (scripts/test-servers start)");
        return;
    }
    for (auto _ : state) {
        // The cases are registered with UseManualTime, so the library takes the seconds set here:
        // 2,500,000,000 ns are recorded as 2.5. This leaves Empty out of the figure.
        QElapsedTimer t;
        t.start();
        SaveAll(b);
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
    // The script is built and written once, before the loop, so neither step is timed.
    QString script;
    for (int s = 1; s <= kSaves; ++s) {
        // For s = 2 the header gets tid 20 and docno 'D20', and its grid rows get gid 21, 22 and
        // 23 with tid 20. The step of 10 keeps the gids distinct for up to ten rows per header.
        script += QStringLiteral("begin;\ninsert into t (tid,sourceid,cancel,docno,amt) values (%1,0,'F','D%1',12.5);\n")
                      .arg(s * 10);
        for (int r = 1; r <= kRows; ++r)
            script += QStringLiteral("insert into g (gid,tid,grow,item,qty) values (%1,%2,%3,'i%3',%3);\n")
                          .arg(s * 10 + r)
                          .arg(s * 10)
                          .arg(r);
        script += QStringLiteral("commit;\n");
    }
    const QString file = WriteFile(b, QStringLiteral("inserts.sql"), script);
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // The measured time includes starting the client and signing in.
        qvbench::RunClientScript(b.Server, kDb, file);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        Empty(b);
    }
}

// The source rows of the fill and a fill grid over them into the grid frame.
void PrepareFill(TBench& b)
{
    // Both the fill and the loop benchmark call this; a second pass would fail on creating the
    // table and would add the fill grid twice.
    if (b.FillReady)
        return;
    Admin(b, QStringLiteral("create table src (item varchar(20), qty decimal(12,2))"));
    QString values;
    for (int r = 1; r <= kFillRows; ++r) {
        values += QStringLiteral("('i%1',%1)").arg(r);
        // Rows go in as ten statements of 1,000. The row that completes a batch takes no trailing
        // comma, since the statement ends there: row 999 adds one, row 1000 sends the batch and
        // starts an empty one.
        if (r % 1000 == 0) {
            Admin(b, QStringLiteral("insert into src (item, qty) values ") + values);
            values.clear();
        } else {
            values += QLatin1Char(',');
        }
    }
    auto fg = std::make_unique<TFg>();
    fg->name = fg->fname = QStringLiteral("fillsrc");
    fg->TargetFrame = 2;
    fg->AddRows = 1;
    // qty equals the row number, so this order is the order of insertion. BM_QueryLoop runs the
    // same text, so both sides read the same rows in the same sequence.
    fg->SQLText = QStringLiteral("select item, qty from src order by qty");
    fg->Map = std::make_unique<TStringList>();
    fg->Map->SetCommaText(QStringLiteral("item=item,qty=qty"));
    // The structure definition takes ownership of the grid, which DoFillgrid is then asked for by
    // its name.
    b.Form->structdef->fgs.push_back(std::move(fg));
    b.FillReady = true;
}

void BM_DoFillgrid(benchmark::State& state, bool pg)
{
    TBench& b = Prepare(pg);
    if (!b.Ready) {
        state.SkipWithError("test server not running (scripts/test-servers start)");
        return;
    }
    PrepareFill(b);
    // One untimed run on each side first: whichever side ran first would otherwise pay for
    // growing the heap that the other then reuses.
    b.Form->Clear();
    b.Form->DoFillgrid(QStringLiteral("fillsrc"));
    for (auto _ : state) {
        // Cleared before the timer starts, so each timed fill begins with an empty form and the
        // clearing is not counted.
        b.Form->Clear();
        QElapsedTimer t;
        t.start();
        b.Form->DoFillgrid(QStringLiteral("fillsrc"));
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        // A wrong row count turns the case into an error, so a fill that did less work cannot pass
        // for a fast one.
        if (b.Form->StoreData->RowCount(2) != kFillRows)
            state.SkipWithError("the fill missed rows");
    }
}

void BM_QueryLoop(benchmark::State& state, bool pg)
{
    TBench& b = Prepare(pg);
    if (!b.Ready) {
        state.SkipWithError("test server not running (scripts/test-servers start)");
        return;
    }
    PrepareFill(b);
    // The loop writes into the form's own store, so both sides fill the same object and differ in
    // how the rows get there.
    TStoreData& s = *b.Form->StoreData;
    const auto loop = [&] {
        // Reads through the bare connection, not through the session the form uses.
        QSqlQuery q(QSqlDatabase::database(b.Conn, false));
        q.setForwardOnly(true);
        q.exec(QStringLiteral("select item, qty from src order by qty"));
        int row = 0;
        while (q.next()) {
            // Raised before use, so the store's rows are numbered from 1.
            ++row;
            s.SubmitValue(QStringLiteral("item"), row, q.value(0).toString(), QString(), 0, 0, 0);
            s.SubmitValue(QStringLiteral("qty"), row, q.value(1).toString(), QString(), 0, 0, 0);
        }
    };
    s.ClearFieldList();
    loop(); // untimed, as the fill's first run
    for (auto _ : state) {
        s.ClearFieldList();
        QElapsedTimer t;
        t.start();
        loop();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        if (s.RowCount(2) != kFillRows)
            state.SkipWithError("the loop missed rows");
    }
}

// These register before main, but Prepare runs first when a case does, by which time the
// application object exists. Name replaces the default BM_DbCallSaves/PG with the name the ratio
// table in main looks up. The bool selects PostgreSQL.
BENCHMARK_CAPTURE(BM_DbCallSaves, PG, true)->Name("BM_DbCallSaves_PG")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ClientInserts, PG, true)->Name("BM_ClientInserts_PG")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_DbCallSaves, MY, false)->Name("BM_DbCallSaves_MY")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ClientInserts, MY, false)->Name("BM_ClientInserts_MY")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
// Registered after the saves, so src and the fill grid are added to the shared form once its saves
// have been timed.
BENCHMARK_CAPTURE(BM_DoFillgrid, PG, true)->Name("BM_DoFillgrid_PG")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_QueryLoop, PG, true)->Name("BM_QueryLoop_PG")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_DoFillgrid, MY, false)->Name("BM_DoFillgrid_MY")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_QueryLoop, MY, false)->Name("BM_QueryLoop_MY")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // Must exist before the benchmarks open their QtSql connections.
    QCoreApplication app(argc, argv);
    const int rc = qvbench::RunWithRatios(
        argc, argv,
        {{"1,000 form saves (header + 3 rows) / psql -f (PostgreSQL)", "BM_DbCallSaves_PG", "BM_ClientInserts_PG"},
         {"1,000 form saves (header + 3 rows) / mariadb < file (MariaDB)", "BM_DbCallSaves_MY", "BM_ClientInserts_MY"},
         {"10,000-row DoFillgrid / QSqlQuery loop into the store (PostgreSQL)", "BM_DoFillgrid_PG", "BM_QueryLoop_PG"},
         {"10,000-row DoFillgrid / QSqlQuery loop into the store (MariaDB)", "BM_DoFillgrid_MY", "BM_QueryLoop_MY"}});
    // gBench is a global and would outlive app, so its objects are released here, the form before
    // the provider and session it points to. The session closes before its database is dropped. An
    // entry that never became ready is passed over.
    for (auto& [pg, b] : gBench)
        if (b.Ready) {
            b.Form.reset();
            b.Provider.reset();
            b.Session.reset();
            qvbench::DropFreshDatabase(b.Server, b.Conn, kDb);
        }
    return rc;
}
