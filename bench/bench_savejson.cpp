// The JSON save service on the test servers, against the same work done by hand in the same run:
// SaveJsOnData of a header and 2,000 grid rows of 5 fields against the same values put through
// DirectSubmitValue, AfterSort, ValidateData and SaveData in one transaction (both servers); and
// the service's submission of 10,000 values against SubmitValue called once per value for the
// same entries (PostgreSQL). Prints the ratios of the mean times.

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
#include "uSaveJSONData.h"
#include "uStoreData.h"
#include "uStructDef.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <memory>

// Splits a save into two stages so that BM_SubmitData can time the second one alone. Prepare must
// run first: the benchmark reaches the value store through s.dbcall, which has to exist before
// SubmitData is called.
struct TSaveJSONDataAccess {
    static void Prepare(TSaveJSONData& s, const QString& json)
    {
        s.ParseRequest(json);
        s.CreateTransactionXML();
        s.CreateDbCall(QStringLiteral("se"));
    }
    static void Submit(TSaveJSONData& s) { s.SubmitData(); }
};

namespace {

// 2,000 rows of 5 fields plus docno and amt make 10,002 values per save. The labels in main spell
// these numbers out as text, so they have to be changed together with this constant.
constexpr int kRows = 2000;
const QString kDb = QStringLiteral("qvbenchsavejson");
// The position counts: index 1 is qty, the one numeric grid field, and Value() tests for that
// index. The names also have to match the columns of table g.
const char* const kGridFields[] = {"item", "qty", "f3", "f4", "f5"};

// Builds one field element, with the caller's inner tags placed between the name and the fixed
// tags. Field("docno", "<a3>Character</a3>") starts with <docno
// cat="field"><a1>docno</a1><a3>Character</a3> and goes on with the tags all fields share.
QString Field(const QString& name, const QString& inner)
{
    return QLatin1Char('<') + name + QStringLiteral(" cat=\"field\"><a1>") + name + QStringLiteral("</a1>") + inner
           + QStringLiteral("<a12>True</a12><a6>accept</a6><a4>20</a4><a5>0</a5></") + name + QLatin1Char('>');
}

// The definition of the structure se in memory. The fields docno and amt follow dc1 and the five
// grid fields follow dc2; the two sections carry the names t and g, the tables that Prepare
// creates.
QString Definition()
{
    QString grid;
    // qty is declared Numeric and the other four Character, in step with the column types of g and
    // with what Value() produces.
    for (const char* f : kGridFields)
        grid += Field(QLatin1String(f), QLatin1String(f) == QLatin1String("qty")
                                            ? QStringLiteral("<a3>Numeric</a3><a15>True</a15>")
                                            : QStringLiteral("<a3>Character</a3><a15>True</a15>"));
    return QStringLiteral("<se name=\"se\"><se cat=\"tstruct\"><a1>se</a1></se><dc1 cat=\"dc\"><a3>1</a3><a5>t</a5></dc1>")
           + Field(QStringLiteral("docno"), QStringLiteral("<a3>Character</a3>"))
           + Field(QStringLiteral("amt"), QStringLiteral("<a3>Numeric</a3><a15>True</a15>"))
           + QStringLiteral("<dc2 cat=\"dc\"><a3>2</a3><a5>g</a5><a6>True</a6></dc2>") + grid + QStringLiteral("</se>");
}

// The value of one grid cell, a pure function of row and field, so the JSON request and the
// by-hand loops get identical data. qty runs from 1 to 90 and is never zero: row 89 gives 90, row
// 90 gives 1. The other fields get text such as v7_0 for row 7, field 0, short enough for
// varchar(20).
QString Value(int row, int field)
{
    return field == 1 ? QString::number(row % 90 + 1) : QStringLiteral("v%1_%2").arg(row).arg(field);
}

// The request: docno, amt and kRows grid rows.
QString Request(const QString& docno)
{
    // The JSON is pasted together without escaping. That works because docno and the generated
    // values hold no quotes, backslashes or percent signs.
    QString rows;
    for (int r = 1; r <= kRows; ++r) {
        QString cols;
        for (int f = 0; f < 5; ++f)
            cols += QStringLiteral("%1\"%2\":\"%3\"").arg(f ? "," : "", QLatin1String(kGridFields[f]), Value(r, f));
        // The comma goes before every row but the first, so the array has no trailing comma. The
        // columns use the same scheme with f.
        rows += QStringLiteral("%1{\"rowno\":\"%2\",\"text\":\"0\",\"columns\":{%3}}").arg(r > 1 ? "," : "").arg(r).arg(cols);
    }
    // Header and grid are two entries of recdata: qvp_recid1 has a single row with docno and amt,
    // qvp_recid2 has the 2,000 grid rows. Both arguments are filled in by one arg() call, so the
    // row text is not searched again for place markers.
    return QStringLiteral("{\"savedata\":{\"transid\":\"se\",\"recordid\":\"0\",\"recdata\":["
                          "{\"qvp_recid1\":[{\"rowno\":\"1\",\"text\":\"0\",\"columns\":{\"docno\":\"%1\",\"amt\":\"12.5\"}}]},"
                          "{\"qvp_recid2\":[%2]}]}}")
        .arg(docno, rows);
}

// The state of one server, built once by Prepare and shared by the benchmarks on that server.
// Provider is built on Session, and Session works in the folder owned by Dir; the members are
// declared in that order so that destruction runs the other way round.
struct TBench {
    qvbench::Server Server;
    QString Conn, Home;
    std::unique_ptr<QTemporaryDir> Dir;
    std::unique_ptr<TDBManager> Session;
    std::unique_ptr<TQvProvider> Provider;
    // Set as the last step of Prepare. It stays false when the server is not found, which makes
    // the benchmarks skip and main leave the entry alone.
    bool Ready = false;
    // Counts the saves of both benchmarks on this server, so document numbers do not repeat within
    // a run: if the service used J1 to J5, the by-hand saves start at H6.
    int Saves = 0;
};

// Keyed by server, true for PostgreSQL and false for MariaDB. References into a std::map stay
// valid when another entry is added, so Prepare can hand them out.
std::map<bool, TBench> gBench;

// Returns the state for one server, doing the slow setup on the first successful call. Callers
// have to test Ready before they touch Session or Provider, which are null if the server was not
// found.
TBench& Prepare(bool pg)
{
    TBench& b = gBench[pg];
    if (b.Ready)
        return b;
    b.Server = qvbench::FindServer(pg ? "PG" : "MY", pg ? "PG" : "MY");
    if (!b.Server.Found)
        return b;
    b.Conn = pg ? QStringLiteral("benchsavejson_pg") : QStringLiteral("benchsavejson_my");
    qvbench::OpenFreshDatabase(b.Server, b.Conn, kDb);
    // The two servers name the decimal and binary column types differently; the rest of the table
    // definitions is shared.
    const QString n = pg ? QStringLiteral("numeric") : QStringLiteral("decimal");
    const QString blob = pg ? QStringLiteral("bytea") : QStringLiteral("blob");
    const auto admin = [&](const QString& sql) { qvbench::Exec(b.Conn, sql); };
    admin("create table t (tid " + n + "(16), sourceid " + n + "(16), mapname varchar(20), cancel varchar(1), "
          "cancelremarks varchar(100), docno varchar(20), amt " + n + "(12,2))");
    admin("create table g (gid " + n + "(16), tid " + n + "(16), grow " + n + "(5), item varchar(20), qty " + n
          + "(12,2), f3 varchar(20), f4 varchar(20), f5 varchar(20))");
    admin("create table tstructs (name varchar(15), caption varchar(50), props " + blob
          + ", blobno numeric(3), updatedon varchar(25), CreatedOn varchar(25), ImportedOn varchar(25), "
            "CreatedBy varchar(25), UpdatedBy varchar(25), ImportedBy varchar(25), readonly varchar(1), "
            "updusername varchar(25), workflow varchar(1), primary key (name, blobno))");
    qvbench::CreateConnectionNumbers(b.Conn, pg);
    // From here the order is fixed: the folder must exist before the session is opened in it, and
    // the session before the provider that is built on it.
    b.Dir = std::make_unique<QTemporaryDir>();
    b.Home = b.Dir->path();
    b.Session = qvbench::OpenNumberingSession(b.Home, b.Server, kDb, pg);
    qvbench::UseLocalFolders(*b.Session, b.Home);
    b.Provider = std::make_unique<TQvProvider>(b.Session.get());
    // The definition is handed to the provider directly under the name se, the transid both ways
    // of saving use. The tstructs table gets no row here.
    b.Provider->SetStructure(QStringLiteral("tstructs"), QStringLiteral("se"), QStringLiteral("se"),
                             LoadXMLData(Definition()), false);
    b.Ready = true;
    return b;
}

// Clears both tables after a save so that the next one starts from empty tables and the timings do
// not drift with table size. It runs after the time is taken.
void Empty(TBench& b)
{
    qvbench::Exec(b.Conn, QStringLiteral("delete from g"));
    qvbench::Exec(b.Conn, QStringLiteral("delete from t"));
}

void BM_SaveJsOnData(benchmark::State& state, bool pg)
{
    TBench& b = Prepare(pg);
    if (!b.Ready) {
        state.SkipWithError("test server not running (scripts/test-servers start)");
        return;
    }
    for (auto _ : state) {
        // The request text is built before the timer starts, since composing the JSON is not part
        // of the service's work.
        const QString request = Request(QStringLiteral("J%1").arg(++b.Saves));
        QElapsedTimer t;
        t.start();
        // Constructing the service object is timed, as the construction of TDbCall is in
        // BM_ByHand.
        TSaveJSONData s(b.Provider.get());
        const QString reply = s.SaveJsOnData(request);
        // The benchmarks are registered with UseManualTime, so this value is what gets reported.
        // It is in seconds: 250,000,000 ns becomes 0.25.
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        // An empty reply means success; other text is reported as the benchmark's error.
        if (!reply.isEmpty())
            state.SkipWithError(reply.toStdString().c_str());
        Empty(b);
    }
}

void BM_ByHand(benchmark::State& state, bool pg)
{
    TBench& b = Prepare(pg);
    if (!b.Ready) {
        state.SkipWithError("test server not running (scripts/test-servers start)");
        return;
    }
    // The transaction has to run on the session's own connection, the one the save writes through,
    // and not on b.Conn, which is used for setup and clearing.
    const QString conn = b.Session->Connection->ConnectionName;
    for (auto _ : state) {
        const QString docno = QStringLiteral("H%1").arg(++b.Saves);
        QElapsedTimer t;
        t.start();
        TDbCall f;
        f.Dbm = b.Session.get();
        f.qvprovider = b.Provider.get();
        // The structure has to be chosen first: StoreData and structdef are dereferenced just
        // below, and the field lookups need the definition of se.
        f.Settransid(QStringLiteral("se"));
        f.CreateMapObjects();
        TStoreData& sd = *f.StoreData;
        TStructDef& d = *f.structdef;
        sd.DirectSubmitValue(d.GetField(QStringLiteral("docno")), docno, QString(), 1, 0, 0, 0);
        sd.DirectSubmitValue(d.GetField(QStringLiteral("amt")), QStringLiteral("12.5"), QString(), 1, 0, 0, 0);
        // The five grid fields are looked up once, so the 10,000 submissions below do not include
        // a search by name.
        TFld* fields[5];
        for (int i = 0; i < 5; ++i)
            fields[i] = d.GetField(QLatin1String(kGridFields[i]));
        for (int r = 1; r <= kRows; ++r)
            for (int i = 0; i < 5; ++i)
                sd.DirectSubmitValue(fields[i], Value(r, i), QString(), r, 0, 0, 0);
        // Sorting comes after the last submission and before validation and saving, which work on
        // the sorted values.
        sd.SortForWrite();
        // Validation runs inside the transaction too, so its queries and the writes belong to one
        // unit of work.
        b.Session->StartTransaction(conn);
        const QString err = f.ValidateData();
        if (err.isEmpty())
            f.SaveData();
        // Runs whether or not validation passed, so no transaction is left open for the next
        // iteration. The commit is part of the measured time.
        b.Session->Commit(conn);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        if (!err.isEmpty())
            state.SkipWithError(err.toStdString().c_str());
        Empty(b);
    }
}

void BM_SubmitData(benchmark::State& state)
{
    TBench& b = Prepare(true);
    if (!b.Ready) {
        state.SkipWithError("test server not running (scripts/test-servers start)");
        return;
    }
    TSaveJSONData s(b.Provider.get());
    // Parsing and setup happen once, outside the loop; what remains to be timed is the submission
    // of the 10,002 values.
    TSaveJSONDataAccess::Prepare(s, Request(QStringLiteral("S1")));
    for (auto _ : state) {
        // Empties the store before the timer starts. Otherwise each iteration would submit on top
        // of the values left by the one before.
        s.dbcall->StoreData->ClearFieldList();
        QElapsedTimer t;
        t.start();
        TSaveJSONDataAccess::Submit(s);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
}

void BM_SubmitValueLoop(benchmark::State& state)
{
    TBench& b = Prepare(true);
    if (!b.Ready) {
        state.SkipWithError("test server not running (scripts/test-servers start)");
        return;
    }
    // Call object and grid field pointers are set up outside the loop, as the prepared service
    // object is in BM_SubmitData.
    TDbCall f;
    f.Dbm = b.Session.get();
    f.qvprovider = b.Provider.get();
    f.Settransid(QStringLiteral("se"));
    TStoreData& sd = *f.StoreData;
    TStructDef& d = *f.structdef;
    TFld* fields[5];
    for (int i = 0; i < 5; ++i)
        fields[i] = d.GetField(QLatin1String(kGridFields[i]));
    for (auto _ : state) {
        sd.ClearFieldList();
        QElapsedTimer t;
        t.start();
        // The same header values that Request("S1") carries, so both benchmarks of this pair
        // submit the same 10,002 entries.
        sd.SubmitValue(d.GetField(QStringLiteral("docno")), QStringLiteral("docno"), 1, QStringLiteral("S1"), QString(),
                       0, 0, 0);
        sd.SubmitValue(d.GetField(QStringLiteral("amt")), QStringLiteral("amt"), 1, QStringLiteral("12.5"), QString(), 0,
                       0, 0);
        for (int r = 1; r <= kRows; ++r)
            for (int i = 0; i < 5; ++i)
                sd.SubmitValue(fields[i], fields[i]->FieldName, r, Value(r, i), QString(), 0, 0, 0);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
}

// The names given here are the keys main uses to pair the results, so the two places must agree.
// Five iterations are fixed because one iteration is a complete save of 2,000 rows.
BENCHMARK_CAPTURE(BM_SaveJsOnData, PG, true)->Name("BM_SaveJsOnData_PG")->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ByHand, PG, true)->Name("BM_ByHand_PG")->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveJsOnData, MY, false)->Name("BM_SaveJsOnData_MY")->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ByHand, MY, false)->Name("BM_ByHand_MY")->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubmitData)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubmitValueLoop)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Qt needs the application object before it loads its SQL driver plugins, so it is created
    // ahead of any benchmark.
    QCoreApplication app(argc, argv);
    // Each entry is a label, the benchmark to judge and the reference it is divided by.
    const int rc = qvbench::RunWithRatios(
        argc, argv,
        {{"SaveJsOnData of 2,000 rows / the same by hand (PostgreSQL)", "BM_SaveJsOnData_PG", "BM_ByHand_PG"},
         {"SaveJsOnData of 2,000 rows / the same by hand (MariaDB)", "BM_SaveJsOnData_MY", "BM_ByHand_MY"},
         {"SubmitData of 10,002 values / SubmitValue per value", "BM_SubmitData", "BM_SubmitValueLoop"}});
    // Done here and not left to the destructor of gBench, which would run after app is gone.
    // Provider goes before the Session it was built on, and the session must be closed before its
    // database is dropped.
    for (auto& [pg, b] : gBench)
        if (b.Ready) {
            b.Provider.reset();
            b.Session.reset();
            qvbench::DropFreshDatabase(b.Server, b.Conn, kDb);
        }
    return rc;
}
