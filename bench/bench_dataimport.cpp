// The data import on the test servers, against references in the same run:
// - ReadFromCSV of 10,000 lines, one transaction each (header only, the validation pass off),
//   against a hand-written loop of SubmitValue, ValidateAndSave and commit on one TDbCall with
//   the same values;
// - CSVToTable of 100,000 lines against the same inserts run by psql -f in autocommit
//   (PostgreSQL) or by mariadb < file in one transaction (MariaDB: SET autocommit=0 ... COMMIT;
//   its autocommit load of 100,000 single-row commits took more than ten minutes on the test
//   server); CSVToTable commits every line, so the autocommit load is measured beside it as well
//   (BM_ClientInsertsAutocommit_MY, the slow one: leave it out with --benchmark_filter).
// psql and mariadb must be on the path. Prints the ratios of the mean times.

#include "BenchRatio.h"
#include "BenchAppSession.h"
#include "BenchServers.h"

#include "XmlDoc.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDbCall.h"
#include "uGeneralFunctions.h"
#include "uImport.h"
#include "uQvProvider.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <stdexcept>

namespace {

// Also the expected count: BM_ReadFromCSV reports an error when fewer lines than this went in.
constexpr int kLines = 10000;
constexpr int kTableLines = 100000;
// One name serves both servers, while the connection names set in Prepare differ.
const QString kDb = QStringLiteral("qvbenchdataimport");

// Wraps the inner tags in an element named after the field. Field("docno", "<a3>Character</a3>")
// gives <docno cat="field"><a1>docno</a1><a3>Character</a3>, then the fixed tags and </docno>.
QString Field(const QString& name, const QString& inner)
{
    return QLatin1Char('<') + name + QStringLiteral(" cat=\"field\"><a1>") + name + QStringLiteral("</a1>") + inner
           + QStringLiteral("<a12>True</a12><a6>accept</a6><a4>20</a4><a5>0</a5></") + name + QLatin1Char('>');
}

// The field names docno, amt and note must match the columns of table t, the column mapping in
// BM_ReadFromCSV and the SubmitValue calls in BM_DbCallLoop.
QString Definition()
{
    return QStringLiteral("<se name=\"se\"><se cat=\"tstruct\"><a1>se</a1></se><dc1 cat=\"dc\"><a3>1</a3><a5>t</a5></dc1>")
           + Field(QStringLiteral("docno"), QStringLiteral("<a3>Character</a3>"))
           + Field(QStringLiteral("amt"), QStringLiteral("<a3>Numeric</a3><a15>True</a15>"))
           + Field(QStringLiteral("note"), QStringLiteral("<a3>Character</a3><a15>True</a15>")) + QStringLiteral("</se>");
}

// Everything one server needs, kept from the first benchmark that uses it to the end of main.
// Members are destroyed in reverse order, so the provider goes before the session it was built on,
// and the folder last.
struct TBench {
    qvbench::Server Server;
    QString Conn, Home, CsvFile, TableFile, ScriptFile, AutocommitFile;
    std::unique_ptr<QTemporaryDir> Dir;
    std::unique_ptr<TDBManager> Session;
    std::unique_ptr<TQvProvider> Provider;
    // Set as the last step of Prepare, so true means that the database, session, provider and
    // input files are all in place.
    bool Ready = false;
};

// The key is the pg flag: true for PostgreSQL, false for MariaDB. Map entries don't move when
// another is added, so the references Prepare returns stay valid.
std::map<bool, TBench> gBench;

// Returns the full path. The file is flushed and closed when the local QFile goes out of scope,
// before a client or an import opens it.
QString WriteFile(const TBench& b, const QString& name, const QString& text)
{
    const QString path = b.Home + QLatin1Char('/') + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text.toUtf8());
    return path;
}

// Sets a server up on first use and returns the same entry afterwards. The benchmarks call it
// before their loops, so none of this is timed. With no server found the entry comes back with
// Ready false, and the caller has to check that.
TBench& Prepare(bool pg)
{
    TBench& b = gBench[pg];
    if (b.Ready)
        return b;
    b.Server = qvbench::FindServer(pg ? "PG" : "MY", pg ? "PG" : "MY");
    if (!b.Server.Found)
        return b;
    b.Conn = pg ? QStringLiteral("benchdataimport_pg") : QStringLiteral("benchdataimport_my");
    qvbench::OpenFreshDatabase(b.Server, b.Conn, kDb);
    // Only the type names differ between the servers; the tables are otherwise the same.
    const QString n = pg ? QStringLiteral("numeric") : QStringLiteral("decimal");
    const QString blob = pg ? QStringLiteral("bytea") : QStringLiteral("blob");
    const auto admin = [&](const QString& sql) { qvbench::Exec(b.Conn, sql); };
    admin("create table t (tid " + n + "(16), sourceid " + n + "(16), mapname varchar(20), cancel varchar(1), "
          "cancelremarks varchar(100), docno varchar(20), amt " + n + "(12,2), note varchar(20))");
    admin("create table tt (a " + n + "(10), b varchar(20), c " + n + "(12,2))");
    admin("create table tstructs (name varchar(15), caption varchar(50), props " + blob
          + ", blobno numeric(3), updatedon varchar(25), CreatedOn varchar(25), ImportedOn varchar(25), "
            "CreatedBy varchar(25), UpdatedBy varchar(25), ImportedBy varchar(25), readonly varchar(1), "
            "updusername varchar(25), workflow varchar(1), primary key (name, blobno))");
    // Done over the plain connection before the numbering session is opened on the same database.
    qvbench::CreateConnectionNumbers(b.Conn, pg);
    b.Dir = std::make_unique<QTemporaryDir>();
    b.Home = b.Dir->path();
    b.Session = qvbench::OpenNumberingSession(b.Home, b.Server, kDb, pg);
    qvbench::UseLocalFolders(*b.Session, b.Home);
    b.Provider = std::make_unique<TQvProvider>(b.Session.get());
    // The definition is handed over from memory, under the same name "se" that both import
    // benchmarks use.
    b.Provider->SetStructure(QStringLiteral("tstructs"), QStringLiteral("se"), QStringLiteral("se"),
                             LoadXMLData(Definition()), false);
    QString csv, table, script;
    for (int i = 1; i <= kLines; ++i)
        csv += QStringLiteral("D%1,12.5,n%1\r\n").arg(i);
    for (int i = 1; i <= kTableLines; ++i) {
        // Both files describe the same rows: for i = 1234 the line is 1234,b1234,234.25 and the
        // statement inserts exactly these values. The first arg call fills both %1 places, the
        // second fills %2.
        table += QStringLiteral("%1,b%1,%2.25\r\n").arg(i).arg(i % 1000);
        script += QStringLiteral("insert into tt (a,b,c) values (%1,'b%1',%2.25);\n").arg(i).arg(i % 1000);
    }
    b.CsvFile = WriteFile(b, QStringLiteral("lines.csv"), csv);
    b.TableFile = WriteFile(b, QStringLiteral("table.csv"), table);
    // Written before the transaction lines are added below, so this file holds the bare inserts.
    b.AutocommitFile = WriteFile(b, QStringLiteral("inserts_autocommit.sql"), script);
    // For PostgreSQL the script stays unwrapped, so both of its files are equal and psql commits
    // each insert by itself.
    if (!pg)
        script = QStringLiteral("SET autocommit=0;\n") + script + QStringLiteral("COMMIT;\n");
    b.ScriptFile = WriteFile(b, QStringLiteral("inserts.sql"), script);
    // The log tables exist before the timed runs.
    TImport warm(b.Provider.get());
    // The warm-up reads an empty file, so it adds no rows to t, and its mapping needs only one
    // column.
    warm.CSFList = QStringList{"docno=col_1"};
    warm.ValidateBeforeImpFlag = false;
    warm.ReadFromCSV(WriteFile(b, QStringLiteral("warm.csv"), QString()), QStringLiteral("se"), QString(), QString(),
                     QString());
    b.Ready = true;
    return b;
}

// Called after the iteration time has been set, so emptying the table is not measured and the next
// iteration starts from an empty one.
void Empty(TBench& b, const char* table)
{
    qvbench::Exec(b.Conn, QStringLiteral("delete from ") + QLatin1String(table));
}

// A macro and not a function, because the return has to leave the benchmark itself. It expects the
// state parameter to be called state.
#define QV_NEED_SERVER(b)                                                                                        \
    if (!(b).Ready) {                                                                                            \
        state.SkipWithError("test server not running (scripts/test-servers start)");                            \
        return;                                                                                                  \
    }

void BM_ReadFromCSV(benchmark::State& state, bool pg)
{
    TBench& b = Prepare(pg);
    QV_NEED_SERVER(b)
    for (auto _ : state) {
        // Started before the import object is made, so its construction counts as part of the
        // import.
        QElapsedTimer t;
        t.start();
        TImport imp(b.Provider.get());
        // Maps fields to CSV columns counted from 1: the line D7,12.5,n7 puts D7 into docno, 12.5
        // into amt and n7 into note.
        imp.CSFList = QStringList{"docno=col_1", "amt=col_2", "note=col_3"};
        imp.ValidateBeforeImpFlag = false;
        imp.ReadFromCSV(b.CsvFile, QStringLiteral("se"), QString(), QString(), QString());
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        // A run that dropped lines would look faster than it is, so it is reported as an error and
        // not as a time.
        if (imp.sucLine != kLines)
            state.SkipWithError("not every line was imported");
        Empty(b, "t");
    }
}

void BM_DbCallLoop(benchmark::State& state, bool pg)
{
    TBench& b = Prepare(pg);
    QV_NEED_SERVER(b)
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // One object serves all the records, as the reference is meant to show the saving alone
        // without a setup per line.
        TDbCall f;
        f.qvprovider = b.Provider.get();
        f.Dbm = b.Session.get();
        f.Settransid(QStringLiteral("se"));
        const QString conn = b.Session->gf->connectionname;
        for (int i = 1; i <= kLines; ++i) {
            f.SubmitValue(QStringLiteral("docno"), QStringLiteral("D%1").arg(i), QString(), 0, 0, 0);
            f.SubmitValue(QStringLiteral("amt"), QStringLiteral("12.5"), QString(), 0, 0, 0);
            f.SubmitValue(QStringLiteral("note"), QStringLiteral("n%1").arg(i), QString(), 0, 0, 0);
            // Opened only once the three values are in place, so each transaction spans just the
            // save and its commit, one per line.
            b.Session->StartTransaction(conn);
            f.ValidateAndSave();
            if (!f.ErrorStr.isEmpty()) {
                b.Session->RollBack(conn);
                throw std::runtime_error(f.ErrorStr.toStdString());
            }
            b.Session->Commit(conn);
            // Empties the submitted values so the next record starts fresh.
            f.Clear();
        }
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        Empty(b, "t");
    }
}

void BM_CSVToTable(benchmark::State& state, bool pg)
{
    TBench& b = Prepare(pg);
    QV_NEED_SERVER(b)
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        TImport imp(b.Provider.get());
        imp.CSVTableName = QStringLiteral("tt");
        imp.CSFList = QStringList{"a=col_1", "b=col_2", "c=col_3"};
        const bool ok = imp.CSVToTable(b.TableFile);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        if (!ok)
            state.SkipWithError("a line failed");
        Empty(b, "tt");
    }
}

// The two variants differ only in the file they run. The time includes starting the client program
// and connecting, which 100,000 inserts are meant to outweigh.
void ClientInserts(benchmark::State& state, bool pg, bool autocommit)
{
    TBench& b = Prepare(pg);
    QV_NEED_SERVER(b)
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        qvbench::RunClientScript(b.Server, kDb, autocommit ? b.AutocommitFile : b.ScriptFile);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        Empty(b, "tt");
    }
}

void BM_ClientInserts(benchmark::State& state, bool pg)
{
    ClientInserts(state, pg, false);
}

// Registered for MariaDB only, since for PostgreSQL it would run the same statements as
// BM_ClientInserts.
void BM_ClientInsertsAutocommit(benchmark::State& state, bool pg)
{
    ClientInserts(state, pg, true);
}

// Name replaces the generated "BM_ReadFromCSV/PG" with the spelling used in the ratio list.
// UseManualTime makes the library take the time given to SetIterationTime, which leaves out the
// clean-up.
BENCHMARK_CAPTURE(BM_ReadFromCSV, PG, true)->Name("BM_ReadFromCSV_PG")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_DbCallLoop, PG, true)->Name("BM_DbCallLoop_PG")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_ReadFromCSV, MY, false)->Name("BM_ReadFromCSV_MY")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_DbCallLoop, MY, false)->Name("BM_DbCallLoop_MY")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_CSVToTable, PG, true)->Name("BM_CSVToTable_PG")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_ClientInserts, PG, true)->Name("BM_ClientInserts_PG")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_CSVToTable, MY, false)->Name("BM_CSVToTable_MY")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_ClientInserts, MY, false)->Name("BM_ClientInserts_MY")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_ClientInsertsAutocommit, MY, false)->Name("BM_ClientInsertsAutocommit_MY")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // Qt loads its SQL drivers as plugins and needs the application object for that, so it comes
    // before any connection.
    QCoreApplication app(argc, argv);
    const int rc = qvbench::RunWithRatios(
        argc, argv,
        {{"ReadFromCSV 10,000 lines / SubmitValue+ValidateAndSave loop (PostgreSQL)", "BM_ReadFromCSV_PG", "BM_DbCallLoop_PG"},
         {"ReadFromCSV 10,000 lines / SubmitValue+ValidateAndSave loop (MariaDB)", "BM_ReadFromCSV_MY", "BM_DbCallLoop_MY"},
         {"CSVToTable 100,000 lines / psql -f autocommit (PostgreSQL)", "BM_CSVToTable_PG", "BM_ClientInserts_PG"},
         {"CSVToTable 100,000 lines / mariadb < file one transaction (MariaDB)", "BM_CSVToTable_MY", "BM_ClientInserts_MY"},
         {"CSVToTable 100,000 lines / mariadb < file autocommit (MariaDB)", "BM_CSVToTable_MY",
          "BM_ClientInsertsAutocommit_MY"}});
    // The provider goes before the session it uses, and the session before the database, since
    // PostgreSQL by default refuses to drop a database that still has connections. Entries whose
    // server was not found are passed over.
    for (auto& [pg, b] : gBench)
        if (b.Ready) {
            b.Provider.reset();
            b.Session.reset();
            qvbench::DropFreshDatabase(b.Server, b.Conn, kDb);
        }
    return rc;
}
