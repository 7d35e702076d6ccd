// The print hub on the test servers, against the work it cannot avoid, side by side in one run:
// - BulkPrint of a queue of 1,000 record rows of one job and one print form (one .docx of 1,000
//   sections), against a hand-written loop over the same queue rows: LoadTrans of each record,
//   the word layer's bulk fill of it (StartBulkPrint, DoBulkPrint, EndBulkPrint) and the same
//   status update through one prepared QSqlQuery (goal: at most 1.5 times);
// - a multi-select of 10,000 values through CreateSelectionTable, against the same create and
//   inserts run as one script by psql -f (PostgreSQL) and mariadb < file (MariaDB) (goal: at
//   most 1.5 times).
// psql and mariadb must be on the path. Prints the ratios of the mean times.

#include "BenchAppSession.h"
#include "BenchRatio.h"
#include "BenchServers.h"

#include "DocxDocument.h"
#include "StringList.h"
#include "UMarvexEVAL.h"
#include "XmlDoc.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uMSWord.h"
#include "uPrintDocs.h"
#include "uQvProvider.h"
#include "uStoreData.h"
#include "uStructDef.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Builds a world per server, with a database of records, a print queue, a print form and a
// signed-in session, and runs the hub and a reference against that same world. Measure drives each
// benchmark in a fixed order: reset, timed run, check of what the run left behind. Both sides of a
// ratio share the reset and the check, so they have to leave the same rows and the same document.
// Worlds are built on first use, kept for later benchmarks, and destroyed in main before the
// application object goes.
constexpr int kRecords = 1000;
constexpr int kGridRows = 3;
constexpr int kValues = 10000;
const QString kDb = QStringLiteral("qvbenchprinthub");
const QString kJob = QStringLiteral("job1");
const QString kForm = QStringLiteral("wq.docx");

// Wraps inner in an element called name and adds the settings all fields share. Nothing is
// escaped, so name must be a valid element name and inner well-formed XML.
QString Field(const QString& name, const QString& inner)
{
    return QLatin1Char('<') + name + QStringLiteral(" cat=\"field\"><a1>") + name + QStringLiteral("</a1>") + inner
           + QStringLiteral("<a12>True</a12><a6>accept</a6><a4>20</a4></") + name + QLatin1Char('>');
}

// Header docno / amt in t, grid item / qty in g.
QString Definition()
{
    // The order counts for the reader of this text: each dc element is followed by its own fields.
    // The a5 of a dc is the name of a table made in Setup, t or g, and the field names are column
    // names there.
    return QStringLiteral("<sinv name=\"sinv\"><sinv cat=\"tstruct\"><a1>sinv</a1></sinv>"
                          "<dc1 cat=\"dc\"><a3>1</a3><a5>t</a5></dc1>")
           + Field(QStringLiteral("docno"), QStringLiteral("<a3>Character</a3><a5>0</a5>"))
           + Field(QStringLiteral("amt"), QStringLiteral("<a3>Numeric</a3><a5>2</a5><a15>True</a15>"))
           + QStringLiteral("<dc2 cat=\"dc\"><a3>2</a3><a5>g</a5><a6>True</a6></dc2>")
           + Field(QStringLiteral("item"), QStringLiteral("<a3>Character</a3><a5>0</a5><a15>True</a15>"))
           + Field(QStringLiteral("qty"), QStringLiteral("<a3>Numeric</a3><a5>2</a5><a15>True</a15>"))
           + QStringLiteral("</sinv>");
}

// The print form's template: two paragraphs with the record's header values.
QByteArray Template(const QString& path)
{
    // NewEmpty supplies the package around the document; only the body is replaced here. "Invoice
    // ~docno" stands in a text element of its own, and CheckQueue relies on that when it counts
    // records.
    qvdocx::TDocxDocument d;
    d.NewEmpty();
    d.Xml().load_string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document "
                        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
                        "<w:p><w:r><w:t>Invoice ~docno</w:t></w:r></w:p><w:p><w:r><w:t>Amount ~amt</w:t></w:r></w:p>"
                        "</w:body></w:document>");
    d.SaveAs(path);
    // Reads back the bytes just saved, so the template stored in the prints table equals the file
    // in the Docs folder. The hub and the reference thus start from the same form.
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Everything one server's benchmarks share. The constructor keeps a failure in Error instead of
// throwing it, so Ready must be checked before Session, Provider or Main is used; they may be null
// otherwise.
struct TWorld {
    qvbench::Server Server;
    bool Pg = false, Ready = false;
    QString Conn, Error, Home, TemplatePath;
    // Declared before the session and its users, so the folder is removed only after they are
    // gone.
    QTemporaryDir Dir;
    std::unique_ptr<TDBManager> Session;
    std::unique_ptr<TQvProvider> Provider;
    std::unique_ptr<TMarvexEVAL> Main;

    void Exec(const QString& sql) { qvbench::Exec(Conn, sql); }

    explicit TWorld(bool pg) : Pg(pg)
    {
        Server = qvbench::FindServer(pg ? "PG" : "MY");
        if (!Server.Found) {
            Error = QStringLiteral("the test servers are not running (scripts/test-servers start)");
            return;
        }
        Conn = pg ? QStringLiteral("benchprinthub_pg") : QStringLiteral("benchprinthub_my");
        // A server whose set-up fails only costs its own benchmarks; those of the other server
        // still run.
        try {
            Setup();
            Ready = true;
        } catch (const std::exception& e) {
            Error = QString::fromUtf8(e.what());
        }
    }
    ~TWorld()
    {
        // The evaluator uses the provider and the provider the session, so they go in that order,
        // and the session is closed before its database is dropped.
        Main.reset();
        Provider.reset();
        Session.reset();
        // Setup can fail before the connection was opened, and then there is nothing to drop.
        if (Server.Found && QSqlDatabase::contains(Conn))
            qvbench::DropFreshDatabase(Server, Conn, kDb);
    }

    void Setup()
    {
        qvbench::OpenFreshDatabase(Server, Conn, kDb);
        const QString n = Pg ? QStringLiteral("numeric") : QStringLiteral("decimal");
        const QString blob = Pg ? QStringLiteral("bytea") : QStringLiteral("longblob");
        const QString text = Pg ? QStringLiteral("text") : QStringLiteral("longtext");
        const QString ts = Pg ? QStringLiteral("timestamp null") : QStringLiteral("datetime null");
        const QString audit = "updatedon varchar(25), CreatedOn varchar(25), ImportedOn varchar(25), CreatedBy "
                              "varchar(25), UpdatedBy varchar(25), ImportedBy varchar(25), readonly varchar(1), "
                              "updusername varchar(25)";
        Exec("create table tstructs (name varchar(15), caption varchar(50), props " + blob + ", blobno " + n + "(3), "
             + audit + ", workflow varchar(1), primary key (name, blobno))");
        Exec("create table printprops (name varchar(25), caption varchar(25), blobno " + n + "(3), props " + text
             + ", " + audit + ", primary key (name, blobno))");
        Exec("create table prints (name varchar(25), sname varchar(25), template " + blob
             + ", printdoctype varchar(20), caption varchar(25), blobno " + n + "(3), primary key (name, blobno))");
        // The columns docno and amt bear the names of the header fields in Definition, as item and
        // qty do for the grid table below.
        Exec("create table t (tid " + n + "(16), sourceid " + n + "(16), mapname varchar(20), cancel varchar(1), "
             "cancelremarks varchar(100), docno varchar(30), amt " + n + "(10,2), primary key (tid))");
        Exec("create table g (gid " + n + "(16), tid " + n + "(16), grow " + n + "(5), item varchar(30), qty " + n
             + "(10,2), primary key (gid))");
        // Finds the three grid rows of a record without a scan of all 3,000.
        Exec("create index g_tid on g (tid)");
        // The queue has no key or index, so a status update by transid, recordid and filename has
        // to search the rows of the table.
        Exec("create table qvprinting (jobid varchar(30), jobname varchar(30), transid varchar(10), recordid " + n
             + "(16), filename varchar(100), filepath varchar(200), printfilename varchar(50), status varchar(40), "
               "threadno " + n + "(3), jobdate " + ts + ", enddatetime " + ts
             + ", paramsnamevalue varchar(200), source varchar(5))");
        qvbench::CreateConnectionNumbers(Conn, Pg);
        // Each string collects the value groups of one multi-row insert.
        QString headers, rows, queue;
        for (int r = 1; r <= kRecords; ++r) {
            // Steps of ten leave room for the grid ids: record 7 has the id 70 and its grid rows
            // 71, 72 and 73. This holds while kGridRows stays below 10.
            const QString id = QString::number(r * 10);
            // Record 100 becomes (1000,0,'F','D100',3.5), as 100 % 97 is 3.
            headers += QStringLiteral("(%1,0,'F','D%2',%3.5)").arg(id).arg(r).arg(r % 97);
            // Puts commas between the grid rows of one record but not after the last; the comma
            // between two records is added in the else branch below.
            for (int g = 1; g <= kGridRows; ++g)
                rows += QStringLiteral("(%1,%2,%3,'i%3',%3)").arg(r * 10 + g).arg(id).arg(g)
                        + (g < kGridRows ? QStringLiteral(",") : QString());
            // By the column list of the insert, filename receives the job name and printfilename
            // the form. Output() builds the document's name from the same job name.
            queue += QStringLiteral("('sinv',%1,'%2','%3','inqueue','a')").arg(id, kJob, kForm);
            // Sends 250 records at a time, with their 750 grid rows. Rows are written only here,
            // so kRecords has to be a multiple of 250, or the last ones would never reach the
            // tables.
            if (r % 250 == 0) {
                Exec("insert into t (tid, sourceid, cancel, docno, amt) values " + headers);
                Exec("insert into g (gid, tid, grow, item, qty) values " + rows);
                Exec("insert into qvprinting (transid, recordid, filename, printfilename, status, source) values "
                     + queue);
                headers.clear();
                rows.clear();
                queue.clear();
            } else {
                headers += u',';
                rows += u',';
                queue += u',';
            }
        }
        Home = Dir.path();
        // The program folder is set before the session is opened from it.
        qvbench::UseProgramFolder(Home);
        Session = qvbench::OpenAppSession(Home, Server, kDb, Pg);
        TGeneralFunctions& gf = *Session->gf;
        gf.connectionname = Session->Connection->ConnectionName;
        gf.AppVars = std::make_unique<TStringList>();
        gf.lowercase_tablenames = !Pg;
        gf.username = QStringLiteral("bench");
        gf.IsService = true;
        // Docs must exist before the template is saved into it below, and PrintJobs is where both
        // sides put their document.
        QDir().mkpath(Home + QStringLiteral("/Docs"));
        QDir().mkpath(Home + QStringLiteral("/PrintJobs"));
        Provider = std::make_unique<TQvProvider>(Session.get());
        // Hands the parsed definition straight to the provider, so the tstructs table stays
        // without rows.
        Provider->SetStructure(QStringLiteral("tstructs"), QStringLiteral("sinv"), QStringLiteral("Invoice"),
                               LoadXMLData(Definition()), false);
        Main = std::make_unique<TMarvexEVAL>(Provider.get());
        TemplatePath = Home + QStringLiteral("/Docs/") + kForm;
        const QByteArray templ = Template(TemplatePath);
        const QString form = "<root name=\"" + kForm + "\" doctype=\"M\" filename=\"" + kForm
                             + "\"><props>autosize=false,</props></root>";
        QSqlQuery q(QSqlDatabase::database(Conn, false));
        // The values are bound, not pasted, so quotes in the form's XML and the raw template bytes
        // need no escaping.
        q.prepare(QStringLiteral("insert into printprops (name, caption, blobno, props) values (?, ?, 1, ?)"));
        q.addBindValue(kForm);
        q.addBindValue(kForm);
        q.addBindValue(form);
        if (!q.exec())
            throw std::runtime_error("printprops insert failed");
        // Preparing again discards the earlier statement with its bindings, so one query object
        // serves both inserts.
        q.prepare(QStringLiteral("insert into prints (name, sname, template, printdoctype, caption, blobno) "
                                 "values (?, 'sinv', ?, 'M', ?, 1)"));
        q.addBindValue(kForm);
        q.addBindValue(templ);
        q.addBindValue(kForm);
        if (!q.exec())
            throw std::runtime_error("prints insert failed");
    }

    // Both sides write to this one path, which is why ResetQueue has to remove the file: a
    // document left by the other side would otherwise pass the check.
    QString Output() const { return Home + QStringLiteral("/PrintJobs/") + kJob + QStringLiteral(".docx"); }

    // Untimed, between runs: the queue picked again and the document of the last run removed.
    void ResetQueue()
    {
        // Touches all queue rows, so the 1,000 rows can be picked again whatever state the last
        // run left them in.
        Exec(QStringLiteral("update qvprinting set status = 'inqueue', enddatetime = null"));
        QFile::remove(Output());
    }
    // Untimed, after a run: every row done and the document written.
    QString CheckQueue()
    {
        QSqlQuery q(QSqlDatabase::database(Conn, false));
        // Asks for the end time as well, which ResetQueue has cleared, so it must come from the
        // run being checked.
        q.exec(QStringLiteral("select count(*) from qvprinting where status = 'Completed' and enddatetime is not null"));
        if (!q.next() || q.value(0).toInt() != kRecords)
            return QStringLiteral("not every queue row was completed");
        if (!QFile::exists(Output()))
            return QStringLiteral("no document was written");
        qvdocx::TDocxDocument d;
        d.Load(Output());
        int sections = 0;
        // Counts text elements that start with "Invoice D". Record 1 gives "Invoice D1", while a
        // placeholder that was not filled still reads "Invoice ~docno" and is not counted.
        for (const pugi::xpath_node& t : d.Xml().select_nodes("//w:t"))
            if (QString::fromUtf8(t.node().text().get()).startsWith(QLatin1String("Invoice D")))
                ++sections;
        if (sections != kRecords)
            return QStringLiteral("the document holds %1 records").arg(sections);
        return QString();
    }

    void RunHub()
    {
        // A new hub object for each run, borrowing the provider and the evaluator of the world, so
        // no state of the hub itself passes from one run to the next.
        TPrintDocs h;
        h.Qvp = Provider.get();
        h.parser = Main.get();
        h.CallFromIview = false;
        h.BulkPrint(QStringLiteral("0"));
        // A message left in ErrMsg is turned into an exception, which Measure reports as the
        // benchmark's error.
        if (!h.ErrMsg.isEmpty())
            throw std::runtime_error(h.ErrMsg.toStdString());
    }

    void RunReference()
    {
        // Structure, data store, evaluator and word object are built inside the timed run, as
        // their cost belongs to a bulk print. The word object is declared last and so destroyed
        // first, since it points to the others.
        TStructDef def(Provider.get(), QStringLiteral("sinv"), QString(), QString());
        TStoreData sd(&def, QStringLiteral("sinv"));
        TMarvexEVAL parser(Provider.get());
        uMSWord::TMSWord w;
        w.SD = &sd;
        w.parser = &parser;
        w.dbm = Session.get();
        w.QvProvider = Provider.get();
        // The target path and the four pointers above are in place before StartBulkPrint opens the
        // template.
        w.SaveFile = Output();
        w.StartBulkPrint(TemplatePath, false);
        QSqlDatabase db = QSqlDatabase::database(Conn, false);
        struct TRow {
            QString Transid, Filename;
            double Recordid;
        };
        // All rows are copied out and the select is closed before the first update, so no open
        // result is left on the connection while its rows change.
        std::vector<TRow> rows;
        {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            q.exec(QStringLiteral("select transid, recordid, filename from qvprinting where lower(status) = "
                                  "'inprogress' or lower(status) = 'inqueue'"));
            // The struct takes its text members first, so the columns are read in the order 0, 2,
            // 1.
            while (q.next())
                rows.push_back({q.value(0).toString(), q.value(2).toString(), q.value(1).toDouble()});
        }
        // Prepared once for all 1,000 updates; only the bound values change.
        QSqlQuery update(db);
        update.prepare(QStringLiteral("update qvprinting set status = ?, enddatetime = ? where transid = ? and recordid "
                                      "= ? and filename = ?"));
        for (const TRow& r : rows) {
            // The word object reads from sd, so the record has to be loaded before DoBulkPrint
            // fills its section.
            sd.LoadTrans(r.Recordid);
            w.DoBulkPrint();
            update.bindValue(0, QStringLiteral("Completed"));
            update.bindValue(1, QDateTime::currentDateTime());
            update.bindValue(2, r.Transid);
            update.bindValue(3, r.Recordid);
            update.bindValue(4, r.Filename);
            if (!update.exec())
                throw std::runtime_error(("the status update failed: " + update.lastError().text()).toStdString());
        }
        // Closes what StartBulkPrint began, once the last record is in; the check after the run
        // expects the file at Output().
        w.EndBulkPrint();
    }

    // ---- The selection table ------------------------------------------------------------------

    QString SelectionTable() const { return QStringLiteral("pselection") + QString::number(Session->gf->SesCount); }
    // Gives "value00001|value00002|..." up to "value10000", the list in one string as
    // CreateSelectionTable takes it.
    QString Values() const
    {
        QStringList v;
        v.reserve(kValues);
        for (int i = 1; i <= kValues; ++i)
            v << QStringLiteral("value%1").arg(i, 5, 10, QLatin1Char('0'));
        return v.join(u'|');
    }
    QString Script()
    {
        const QString path = Home + QStringLiteral("/selection.sql");
        // One create and 10,000 single inserts, with the same padded values as Values(), so both
        // sides must end with the same rows.
        QString s = QStringLiteral("create table ") + SelectionTable() + QStringLiteral(" (selection varchar(200) primary key);\n");
        for (int i = 1; i <= kValues; ++i)
            s += QStringLiteral("insert into ") + SelectionTable()
                 + QStringLiteral(" values ('value%1');\n").arg(i, 5, 10, QLatin1Char('0'));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(s.toUtf8());
        return path;
    }
    void DropSelection()
    {
        // The table may not exist yet on the first reset, hence "if exists". The session's
        // selectTable is emptied along with it, so nothing from the last run is left there.
        Exec(QStringLiteral("drop table if exists ") + SelectionTable());
        Session->gf->selectTable.clear();
    }
    QString CheckSelection()
    {
        QSqlQuery q(QSqlDatabase::database(Conn, false));
        q.exec(QStringLiteral("select count(*) from ") + SelectionTable());
        // The primary key admits no value twice, so a count of 10,000 means that many different
        // values.
        if (!q.next() || q.value(0).toInt() != kValues)
            return QStringLiteral("the selection table misses values");
        return QString();
    }
};

// Keyed by the server flag, true for PostgreSQL. A world whose set-up failed is kept too, so the
// set-up is not tried again for each benchmark.
std::map<bool, std::unique_ptr<TWorld>> gWorlds;

TWorld& World(bool pg)
{
    // Looking up a missing key inserts an empty pointer, and the reference lets the next lines
    // fill it in place.
    auto& w = gWorlds[pg];
    if (!w)
        w = std::make_unique<TWorld>(pg);
    return *w;
}

// Works for both tasks: run is the only timed part, reset prepares the ground before it, and check
// returns an empty string when the result is right.
template <typename Run, typename Reset, typename Check>
void Measure(benchmark::State& state, TWorld& w, Run run, Reset reset, Check check)
{
    if (!w.Ready)
        return state.SkipWithError(w.Error.toStdString().c_str());
    try {
        // One untimed run first: caches and the heap grown for both sides alike.
        reset();
        run();
        for (auto _ : state) {
            // Needed before each run, since a finished queue or an existing selection table would
            // change what the run has to do.
            reset();
            QElapsedTimer t;
            t.start();
            run();
            state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
            // Runs after the time was taken, so counting rows and loading the document cost
            // nothing in the result.
            const QString bad = check();
            if (!bad.isEmpty())
                return state.SkipWithError(bad.toStdString().c_str());
        }
    } catch (const std::exception& e) {
        // An exception from the warm-up or a timed run ends this benchmark with its text; the
        // following ones still run.
        state.SkipWithError(e.what());
    }
}

void BM_HubBulkPrint(benchmark::State& state, bool pg)
{
    TWorld& w = World(pg);
    Measure(state, w, [&] { w.RunHub(); }, [&] { w.ResetQueue(); }, [&] { return w.CheckQueue(); });
}

void BM_HandBulkPrint(benchmark::State& state, bool pg)
{
    TWorld& w = World(pg);
    Measure(state, w, [&] { w.RunReference(); }, [&] { w.ResetQueue(); }, [&] { return w.CheckQueue(); });
}

void BM_HubSelection(benchmark::State& state, bool pg)
{
    TWorld& w = World(pg);
    // Made outside the timed part. A world that is not ready gets an empty string, and Measure
    // then reports its error before the string is used.
    const QString values = w.Ready ? w.Values() : QString();
    Measure(
        state, w,
        [&] {
            // The hub chooses the table name itself, and CheckSelection counts in
            // SelectionTable(), so the two names have to agree.
            TPrintDocs h;
            h.Qvp = w.Provider.get();
            h.CreateSelectionTable(QStringLiteral("p"), QStringLiteral("C"), values);
        },
        [&] { w.DropSelection(); }, [&] { return w.CheckSelection(); });
}

void BM_ClientSelection(benchmark::State& state, bool pg)
{
    TWorld& w = World(pg);
    // Script() needs the session for the table name, and the session may be null when the set-up
    // failed, so it is called only for a ready world.
    const QString file = w.Ready ? w.Script() : QString();
    Measure(
        state, w, [&] { qvbench::RunClientScript(w.Server, kDb, file); }, [&] { w.DropSelection(); },
        [&] { return w.CheckSelection(); });
}

// The macro alone would name this "BM_HubBulkPrint/PG". Name() sets the exact text by which main
// pairs the results.
BENCHMARK_CAPTURE(BM_HubBulkPrint, PG, true)->Name("BM_HubBulkPrint_PG")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_HandBulkPrint, PG, true)->Name("BM_HandBulkPrint_PG")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_HubBulkPrint, MY, false)->Name("BM_HubBulkPrint_MY")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_HandBulkPrint, MY, false)->Name("BM_HandBulkPrint_MY")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_HubSelection, PG, true)->Name("BM_HubSelection_PG")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ClientSelection, PG, true)->Name("BM_ClientSelection_PG")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_HubSelection, MY, false)->Name("BM_HubSelection_MY")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ClientSelection, MY, false)->Name("BM_ClientSelection_MY")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rc = qvbench::RunWithRatios(
        argc, argv,
        {{"BulkPrint of 1,000 record rows / hand loop (PostgreSQL, goal <= 1.5)", "BM_HubBulkPrint_PG",
          "BM_HandBulkPrint_PG"},
         {"BulkPrint of 1,000 record rows / hand loop (MariaDB, goal <= 1.5)", "BM_HubBulkPrint_MY",
          "BM_HandBulkPrint_MY"},
         {"10,000-value selection table / psql -f (goal <= 1.5)", "BM_HubSelection_PG", "BM_ClientSelection_PG"},
         {"10,000-value selection table / mariadb < file (goal <= 1.5)", "BM_HubSelection_MY", "BM_ClientSelection_MY"}});
    // Destroys the worlds while app still exists, since dropping the databases needs Qt's SQL
    // drivers. As a global, the map would otherwise be emptied only after main has returned.
    gWorlds.clear();
    return rc;
}
