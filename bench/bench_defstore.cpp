// The definition store against hand-written equivalents, on the PostgreSQL of scripts/test-servers
// (QV_TEST_PG_*; psql must be on the path):
// - a 1 MB structure read through GetStructure against a select of its pieces, the inflate and the
//   parse of the document;
// - 200 saves of a 40 KB definition through SetStructure against the same deletes and inserts run
//   as one psql script;
// - 100,000 rows of 5 columns through ExecSQL to XML against a loop over a bare QtSql query that
//   writes the same document.

#include "BenchRatio.h"
#include "BenchServers.h"

#include "XmlDoc.h"
#include "uCompress.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <stdexcept>

using qvbench::FindServer;
using qvbench::Server;

namespace {

// WriteSaveScript puts this many transactions into the script and BM_SetStructure makes this many
// calls in an iteration, so one iteration on either side is the same amount of work.
constexpr int kSaves = 200;
constexpr int kRows = 100000;

// A definition of about `bytes` bytes of fields whose values compress moderately.
IXMLDocument Definition(int bytes, quint32 seed)
{
    // The fixed seed yields the same document on each run, which keeps timings comparable between
    // runs.
    QRandomGenerator rng(seed);
    QString text = QStringLiteral("<root name=\"big\" caption=\"Big\">");
    int i = 0;
    // The size counts UTF-16 units, equal to UTF-8 bytes here because the text is pure ASCII. The
    // loop stops after the field that crosses the limit, so the result is slightly longer than
    // asked.
    while (text.size() < bytes) {
        // 24 bytes become 32 base64 characters without padding. The bytes stay below 64, so each
        // carries 6 random bits: 144 bits in 32 characters, or 4.5 bits per character, which
        // leaves a compressor something to gain. Base64 has no markup characters, so the value
        // needs no escaping.
        QByteArray raw(24, Qt::Uninitialized);
        for (char& c : raw)
            c = char(rng.bounded(64));
        text += QStringLiteral("<field%1 caption=\"Field %1\" type=\"c\" width=\"20\">%2</field%1>")
                    .arg(i++)
                    .arg(QString::fromLatin1(raw.toBase64()));
    }
    return LoadXMLData(text + QStringLiteral("</root>"));
}

// One fresh database with two ways into it: the bare QtSql connection FBare, which creates the
// tables and serves the hand-written readers, and Session with Store on top, which is the side
// under test. The constructor leaves both definitions and the script ready, so the benchmark
// functions time nothing but reads and saves.
class Target {
public:
    Target(const Server& s, const QString& home) : FServer(s), FHome(home)
    {
        // The process id in the name keeps two runs on the same server out of each other's
        // database.
        FDb = QStringLiteral("qvbenchdef_%1").arg(QCoreApplication::applicationPid());
        FBare = QStringLiteral("benchdef_bare");
        qvbench::OpenFreshDatabase(s, FBare, FDb);
        const QString audit = "updatedon varchar(25), CreatedOn varchar(25), ImportedOn varchar(25), "
                              "CreatedBy varchar(25), UpdatedBy varchar(25), ImportedBy varchar(25), "
                              "readonly varchar(1), updusername varchar(25)";
        // One definition spans several rows, told apart by blobno, hence the two-column key. In
        // this table props holds compressed bytes, which HandRead inflates; in iviews it is plain
        // text, as the save script inserts it.
        Exec("create table tstructs (name varchar(15), caption varchar(50), props bytea, blobno numeric(3), " + audit
             + ", workflow varchar(1), primary key (name, blobno))");
        Exec("create table iviews (name varchar(15), caption varchar(50), props text, blobno numeric(3), " + audit
             + ", primary key (name, blobno))");
        Exec("create table rows5 (id integer, amount float, name varchar(30), d timestamp, code varchar(10))");
        // Row 250, for example, gets amount 375, name 'name 250', the time 04:10 on the first day
        // and code 'c50'.
        Exec("insert into rows5 select i, i * 1.5, 'name ' || i, timestamp '2024-01-01' + i * interval '1 minute', "
             "'c' || (i % 100) from generate_series(1, " + QString::number(kRows) + ") i");
        qvbench::CreateConnectionNumbers(FBare, true);

        // The sign-in is written under home, and exepath is pointed there, before
        // ConnectToDatabase is called.
        qvbench::WriteSignIn(home, s, FDb, "postgre", "");
        Session = std::make_unique<TDBManager>();
        Session->gf->exepath = home;
        Session->SetDefaultValues = false;
        Session->ConnectToDatabase("app");
        Session->gf->StartPath = home + "/";
        Session->gf->AppName = "app";
        Session->gf->connectionname = "app";
        Session->gf->username = "bench";
        QDir().mkpath(home + "/Structures/app");
        Store = std::make_unique<TQvProvider>(Session.get());

        Big = Definition(1024 * 1024, 1);
        // This untimed save supplies the rows that both BM_GetStructure and BM_HandRead read.
        Store->SetStructure("tstructs", "Big", "Big", Big, false);
        // WriteSaveScript dereferences Saved, so it has to be built first.
        Saved = Definition(40 * 1024, 2);
        WriteSaveScript();
    }

    ~Target()
    {
        // Store was built on a raw pointer to Session, so it goes first. Session must be gone
        // before the drop, since PostgreSQL refuses to drop a database that still has connections.
        Store.reset();
        Session.reset();
        qvbench::DropFreshDatabase(FServer, FBare, FDb);
    }

    void Exec(const QString& sql) { qvbench::Exec(FBare, sql); }

    // The reference reader: the pieces in blobno order, inflated and parsed.
    IXMLDocument HandRead()
    {
        // The false argument takes the connection as it stands, without trying to open it.
        QSqlQuery q(QSqlDatabase::database(FBare, false));
        q.setForwardOnly(true);
        q.prepare("select props from tstructs where lower(name) = ? order by blobno");
        q.addBindValue(QStringLiteral("big"));
        if (!q.exec())
            throw std::runtime_error(q.lastError().text().toStdString());
        // The pieces are slices of one compressed stream and cannot be inflated singly. They are
        // joined first, and the order by blobno is what makes the joined bytes valid.
        QByteArray packed;
        while (q.next())
            packed += q.value(0).toByteArray();
        return LoadXMLData(QString::fromUtf8(TCompress::Decompress(packed)).trimmed());
    }

    // The statements a save runs, as one script: delete the rows, insert the first row and the
    // further pieces of the text in 30000-byte rows.
    void WriteSaveScript()
    {
        FScript = FHome + "/saves.sql";
        QFile f(FScript);
        f.open(QIODevice::WriteOnly);
        const QByteArray text = Saved->SaveToBytes();
        for (int n = 0; n < kSaves; ++n) {
            // Deleting first lets each save replace the one before it; without it the second
            // insert of ('saved', 1) would break the primary key. It also lets the script run
            // again over the rows its last run left.
            f.write("begin;\ndelete from iviews where lower(name)='saved';\n");
            int blobno = 1;
            // A text of 41,000 bytes gives blobno 1 with 30,000 bytes and blobno 2 with the
            // remaining 11,000.
            for (qsizetype at = 0; at < text.size(); at += 30000, ++blobno) {
                QByteArray piece = text.mid(at, 30000);
                // Quotes are doubled after the cut, so the 30,000 bytes count the stored text and
                // a doubled quote is never split between two rows.
                piece.replace("'", "''");
                f.write("insert into iviews (name,caption,blobno,createdon,createdby,updatedon,updatedby,props) "
                        "values ('saved','Saved'," + QByteArray::number(blobno)
                        + ",'01/01/2024 10:00:00','bench','01/01/2024 10:00:00','bench','" + piece + "');\n");
            }
            f.write("commit;\n");
        }
    }

    void RunPsql()
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // psql reads its password from this variable instead of prompting. It is set in a copy of
        // the environment, so this process keeps its own unchanged.
        env.insert(QStringLiteral("PGPASSWORD"), FServer.Password);
        p.setProcessEnvironment(env);
        // ON_ERROR_STOP makes psql end with a nonzero exit code at the first failing statement;
        // without it a script with errors would still exit with 0 and pass the check below. -X
        // keeps a user's psqlrc from changing the run.
        p.start("psql", {"-h", FServer.Host, "-p", QString::number(FServer.Port), "-U", FServer.User, "-d", FDb, "-q",
                         "-X", "-v", "ON_ERROR_STOP=1", "-f", FScript});
        // The wait also returns false when psql could not be started, so a missing client throws
        // here as well. The limit is ten minutes.
        if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            throw std::runtime_error(("psql failed: " + QString::fromLocal8Bit(p.readAllStandardError())).toStdString());
    }

    // The reference of ExecSQL: the same document from a bare forward-only query.
    IXMLDocument HandXml(const QString& sql)
    {
        QSqlQuery q(QSqlDatabase::database(FBare, false));
        q.setForwardOnly(true);
        if (!q.exec(sql))
            throw std::runtime_error(q.lastError().text().toStdString());
        IXMLDocument doc = LoadXMLData(QStringLiteral("<root></root>"));
        const TXMLNode root = doc->DocumentElement();
        const QSqlRecord rec = q.record();
        const TXMLNode schema = root.AddChild("schema");
        QStringList names;
        for (int i = 0; i < rec.count(); ++i) {
            names << rec.fieldName(i);
            schema.AddChild(rec.fieldName(i)).SetAttributes("type", "c");
        }
        const TXMLNode data = root.AddChild("data");
        while (q.next()) {
            const TXMLNode row = data.AddChild("row");
            for (int i = 0; i < names.size(); ++i) {
                const QString v = q.value(i).toString();
                const TXMLNode c = row.AddChild(names[i]);
                // A null converts to an empty string, so null and empty columns alike leave an
                // element without text.
                if (!v.isEmpty())
                    c.SetText(v);
            }
        }
        return doc;
    }

    std::unique_ptr<TDBManager> Session;
    std::unique_ptr<TQvProvider> Store;
    IXMLDocument Big, Saved;

private:
    Server FServer;
    QString FHome, FDb, FBare, FScript;
};

// Benchmark functions receive nothing but the state, so they reach the target through this global.
// main resets it while the application object still exists.
std::unique_ptr<Target> gPg;
const QString kRowsSql = QStringLiteral("select id, amount, name, d, code from rows5 order by id");

void BM_GetStructure(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(gPg->Store->GetStructure("tstructs", "Big", "", ""));
}

void BM_HandRead(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(gPg->HandRead());
}

void BM_SetStructure(benchmark::State& state)
{
    for (auto _ : state)
        for (int n = 0; n < kSaves; ++n)
            gPg->Store->SetStructure("iviews", "Saved", "Saved", gPg->Saved, false);
}

// Each iteration includes starting the psql process and signing in, next to the 200 transactions.
void BM_PsqlSaves(benchmark::State& state)
{
    for (auto _ : state)
        gPg->RunPsql();
}

void BM_ExecSQL(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(gPg->Store->ExecSQL(kRowsSql, "", "", true));
}

void BM_HandXml(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(gPg->HandXml(kRowsSql));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The folder is deleted when home goes out of scope at the end of main, after gPg, whose
    // script and sign-in lie in it, has been reset.
    QTemporaryDir home;
    qvbench::UseProgramFolder(home.path());
    const Server pg = FindServer("PG", "PG");
    // Without the server the program reports that and still ends with 0, so it does not count as a
    // failure.
    if (!pg.Found) {
        qvbench::ReportMissingServers("bench_defstore");
        return 0;
    }
    gPg = std::make_unique<Target>(pg, home.path());
    // The two readers leave the iteration count to the library; the longer cases below are fixed
    // at three.
    benchmark::RegisterBenchmark("BM_HandRead", BM_HandRead)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_GetStructure", BM_GetStructure)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PsqlSaves", BM_PsqlSaves)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("BM_SetStructure", BM_SetStructure)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("BM_HandXml", BM_HandXml)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("BM_ExecSQL", BM_ExecSQL)->Unit(benchmark::kMillisecond)->Iterations(3);
    // Each entry is a label, the measured case and its reference. The names must match the
    // registered ones.
    const int rc = qvbench::RunWithRatios(
        argc, argv,
        {{"1 MB structure, GetStructure / select, inflate and parse (at most 1.5)", "BM_GetStructure", "BM_HandRead"},
         {"200 saves of 40 KB, SetStructure / psql script (at most 2)", "BM_SetStructure", "BM_PsqlSaves"},
         {"100000 rows x 5 columns, ExecSQL / hand-written loop (at most 1.3)", "BM_ExecSQL", "BM_HandXml"}});
    gPg.reset();
    return rc;
}
