// The classic structure save and the relation rows against the same rows written by the
// servers' own clients from one script (psql -f on PostgreSQL, mariadb < file on MariaDB):
// Structwise of a structure of 300 fields against its deletes and inserts, and StoreDependencies
// of a structure of 2,000 elements against its qvrelations inserts. Prints the ratios; psql and
// mariadb must be on the path, and the servers of scripts/test-servers running.

#include "BenchRatio.h"
#include "BenchAppSession.h"
#include "BenchServers.h"
#include "BenchTarget.h"

#include "XmlDoc.h"
#include "uAppTablesCatalogue.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uStoreDependencies.h"
#include "uStructInTable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <memory>

namespace {

using qvbench::Server;

// Created on first use and, being static, still there when main drops the targets. Both servers
// share it, which is why RunScript puts the server kind in its file name.
QTemporaryDir& Home()
{
    static QTemporaryDir dir;
    return dir;
}

// Keys for the catalogue lookup in the Target constructor. The tables themselves are created under
// the lower-case form of the catalogue's name.
const char* const kCatalogueKeys[] = {"QvpTStructs", "qvpflds",      "qvpdc",       "QvpPopDc", "qvpmdmaps",
                                      "qvpgenmaps",  "qvpgenmapdtl", "qvpfillgrid", "qvpfgdtl", "qvrelations"};
// The tables that BM_StructScript deletes from and copies, selected by their tstruct column. A
// table left out here drops out of the client's side of the comparison. qvrelations is absent
// because its rows are selected by mstruct in BM_RelationScript.
const char* const kClassic[] = {"qvptstructs", "qvpflds",      "qvpdc",       "qvppopdc", "qvpmdmaps",
                                "qvpgenmaps",  "qvpgenmapdtl", "qvpfillgrid", "qvpfgdtl"};

// 300 fields in three frames, each with a caption, a purpose and an expression on the one before.
QString WideStructure()
{
    QString out = QStringLiteral("<wide name=\"wide\" caption=\"Wide\"><wide cat=\"tstruct\"><a1>wide</a1><a2>Wide</a2>"
                                 "<a59>A wide structure</a59></wide>");
    for (int f = 0; f < 300; ++f) {
        // A frame opens ahead of fields 0, 100 and 200, giving dc1, dc2 and dc3.
        if (f % 100 == 0) {
            const int dc = f / 100 + 1;
            out += QStringLiteral("<dc%1 cat=\"dc\"><a1>dc%1</a1><a2>Frame %1</a2><a3>%1</a3><a5>wide%1</a5>"
                                  "<a6>False</a6><a59>Frame purpose</a59></dc%1>")
                       .arg(dc);
        }
        const QString name = QStringLiteral("f%1").arg(f);
        // Field 7 becomes f7 with the caption Field 7 and the expression f6 + 1; field 0 has none
        // before it and gets an empty expression.
        out += QStringLiteral("<%1 cat=\"field\"><a1>%1</a1><a2>Field %2</a2><a3>Numeric</a3><a4>10</a4><a5>2</a5>"
                              "<a6>Accept</a6><a12>True</a12><a13>%3</a13><a59>Purpose of %1</a59></%1>")
                   .arg(name)
                   .arg(f)
                   .arg(f == 0 ? QString() : QStringLiteral("f%1 + 1").arg(f - 1));
    }
    return out + QStringLiteral("</wide>");
}

// 2,000 elements: frames of 99 fields, each field with an expression on the one before, a caption
// showing it and a select SQL with it as a dataset parameter (brace parameters are limited to the
// first 1,000 elements).
QString LargeStructure()
{
    QString out = QStringLiteral("<big name=\"big\"><big cat=\"tstruct\"><a1>big</a1></big>");
    // Starts at 1 to count the tstruct element. The loop then adds 21 frames and 1,978 fields,
    // which makes 2,000.
    int element = 1;
    for (int f = 0; element < 2000; ++f) {
        // A frame uses up its value of f, so the names run g98, g100, with no g99 between them. A
        // full frame therefore has 98 fields, and the last one, dc21, holds g1981 to g1998.
        if (f % 99 == 0) {
            out += QStringLiteral("<dc%1 cat=\"dc\"><a3>%1</a3></dc%1>").arg(f / 99 + 1);
            ++element;
            continue;
        }
        const QString prev = QStringLiteral("g%1").arg(f - 1);
        // For f = 5 the caption is Of {g4}, the expression g4 + 1 and the SQL parameter :g4, so
        // one field refers to its predecessor in three ways.
        out += QStringLiteral("<g%1 cat=\"field\"><a2>Of {%2}</a2><a3>Numeric</a3><a13>%2 + 1</a13>"
                              "<a7><a22>select a from t where b = :%2</a22></a7></g%1>")
                   .arg(f)
                   .arg(prev);
        ++element;
    }
    return out + QStringLiteral("</big>");
}

// Owns a database on one server for the length of the run: the constructor creates it and the
// destructor drops it. FBare is the connection for schema statements and for reading rows back,
// while Store works through Session.
class Target {
public:
    explicit Target(const Server& s) : FServer(s)
    {
        Pg = s.Pg();
        // The process id keeps runs that share a server from using the same database.
        FDb = QStringLiteral("qvbenchst_%1").arg(QCoreApplication::applicationPid());
        FBare = QStringLiteral("benchst_bare_") + s.Kind;
        qvbench::OpenFreshDatabase(s, FBare, FDb);
        // Must precede the create statements, because a database's default character set applies
        // only to tables created afterwards.
        if (!Pg) // the widest definition tables pass MariaDB's row limit only in utf8mb3
            Exec(QStringLiteral("alter database ") + FDb + QStringLiteral(" character set utf8mb3"));
        qvbench::CreateConnectionNumbers(FBare, Pg);
        const QString blob = Pg ? QStringLiteral("bytea") : QStringLiteral("blob");
        Exec(QStringLiteral("create table tstructs (name varchar(15), caption varchar(50), props %1, blobno numeric(3), "
                            "updatedon varchar(25), CreatedOn varchar(25), ImportedOn varchar(25), CreatedBy varchar(25), "
                            "UpdatedBy varchar(25), ImportedBy varchar(25), readonly varchar(1), updusername varchar(25), "
                            "workflow varchar(1), primary key (name, blobno))")
                 .arg(blob));
        const auto dialect = Pg ? TAppTables::TDialect::Postgre : TAppTables::TDialect::MySql;
        for (const char* key : kCatalogueKeys) {
            const TTableDef& def = CatalogueTable(key);
            // Lower case matches the spelling in kClassic, which matters where the server treats
            // table names as case-sensitive, as MariaDB does on Linux.
            Exec(QStringLiteral("create table ") + QString::fromLatin1(def.Name).toLower() + QStringLiteral(" (")
                 + CatalogueColumns(def, dialect, [](const QString& x) { return x; }) + QStringLiteral(")"));
        }
        const QString home = Home().path();
        Session = qvbench::OpenAppSession(home, s, FDb, Pg);
        Store = std::make_unique<TQvProvider>(Session.get());
    }
    ~Target()
    {
        // Store was built on the raw Session pointer, so it goes first; the session in turn is
        // released before its database is dropped.
        Store.reset();
        Session.reset();
        qvbench::DropFreshDatabase(FServer, FBare, FDb);
    }
    void Exec(const QString& sql) { qvbench::Exec(FBare, sql); }

    // The rows the tables hold for the condition, as literal inserts.
    QString Inserts(const QString& table, const QString& where)
    {
        QSqlQuery q(QSqlDatabase::database(FBare, false));
        // The condition goes into the SQL as it stands, for example tstruct = 'wide'. No matching
        // rows give an empty result, while a failed query throws.
        if (!q.exec(QStringLiteral("select * from ") + table + QStringLiteral(" where ") + where))
            throw std::runtime_error("cannot read the rows");
        QString out;
        while (q.next()) {
            const QSqlRecord r = q.record();
            QStringList columns, values;
            for (int i = 0; i < r.count(); ++i) {
                columns << r.fieldName(i);
                // Values are written as quoted text whatever the column type, and the server
                // converts them on insert. A quote is doubled, so it's becomes 'it''s'. Nulls need
                // their own case: as '' they would lose their meaning, and PostgreSQL rejects ''
                // for a numeric column.
                values << (r.isNull(i) ? QStringLiteral("null")
                                       : QLatin1Char('\'') + r.value(i).toString().replace(QLatin1Char('\''), QStringLiteral("''"))
                                             + QLatin1Char('\''));
            }
            out += QStringLiteral("insert into ") + table + QStringLiteral(" (") + columns.join(QLatin1Char(','))
                   + QStringLiteral(") values (") + values.join(QLatin1Char(',')) + QStringLiteral(");\n");
        }
        return out;
    }

    // The file is written anew on each call, so the callers' timers cover the writing as well as
    // the client's run.
    void RunScript(const QString& text)
    {
        const QString file = Home().filePath(QStringLiteral("script_") + FServer.Kind + QStringLiteral(".sql"));
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("cannot write the script");
        f.write(text.toUtf8());
        // Flushes the text to the file before the client opens it.
        f.close();
        qvbench::RunClientScript(FServer, FDb, file);
    }

    bool Pg = false;
    std::unique_ptr<TDBManager> Session;
    std::unique_ptr<TQvProvider> Store;

private:
    // A copy, so the destructor does not depend on the caller's Server still existing.
    Server FServer;
    QString FDb, FBare;
};

// The set-up step puts the wide structure into tstructs, since Structwise is later given only its
// name. The result can be null, and each benchmark then returns without entering its loop.
Target* Prepare(benchmark::State& state, bool pg)
{
    return qvbench::PrepareTarget<Target>(state, pg, [](Target& t) {
        IXMLDocument wide = LoadXMLData(WideStructure());
        t.Store->SetStructure(QStringLiteral("tstructs"), QStringLiteral("wide"), QStringLiteral("Wide"), wide, false);
    });
}

void BM_Structwise(benchmark::State& state, bool pg)
{
    Target* t = Prepare(state, pg);
    if (!t)
        return;
    TstructInTable w(t->Store.get());
    for (auto _ : state) {
        w.Structwise(QStringLiteral("wide"));
        // A failed save may end early; reporting the error keeps it from counting as a quick one.
        if (!w.ErrMsg.isEmpty())
            state.SkipWithError(w.ErrMsg.toStdString().c_str());
    }
}

void BM_StructScript(benchmark::State& state, bool pg)
{
    Target* t = Prepare(state, pg);
    if (!t)
        return;
    TstructInTable w(t->Store.get());
    // This untimed run fills the classic tables, and Inserts then reads the rows back, so the
    // client writes just what Structwise wrote.
    w.Structwise(QStringLiteral("wide"));
    QString script = t->Pg ? QStringLiteral("begin;\n") : QStringLiteral("start transaction;\n");
    // The deletes make the script repeatable: each run first removes the rows left by the run
    // before, or by the Structwise call above.
    for (const char* table : kClassic)
        script += QStringLiteral("delete from ") + QLatin1String(table) + QStringLiteral(" where tstruct = 'wide';\n");
    for (const char* table : kClassic)
        script += t->Inserts(QLatin1String(table), QStringLiteral("tstruct = 'wide'"));
    script += QStringLiteral("commit;\n");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        t->RunScript(script);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}

void BM_StoreDependencies(benchmark::State& state, bool pg)
{
    Target* t = Prepare(state, pg);
    if (!t)
        return;
    const QString text = LargeStructure();
    TStoreDependencies deps(t->Store.get(), false);
    for (auto _ : state) {
        // Removing the old relation rows and parsing a new document are kept out of the
        // measurement, so each iteration stores the same relations from a newly parsed document.
        state.PauseTiming();
        deps.DeleteRelationData(QStringLiteral("big"));
        IXMLDocument doc = LoadXMLData(text);
        state.ResumeTiming();
        deps.SXML = doc;
        deps.transid = QStringLiteral("big");
        deps.StoreDependencies();
        // Resets the object for the next iteration, inside the timed part.
        deps.ClearValues();
    }
}

void BM_RelationScript(benchmark::State& state, bool pg)
{
    Target* t = Prepare(state, pg);
    if (!t)
        return;
    TStoreDependencies deps(t->Store.get(), false);
    deps.DeleteRelationData(QStringLiteral("big"));
    deps.SXML = LoadXMLData(LargeStructure());
    deps.transid = QStringLiteral("big");
    // Run once, untimed, to produce the relation rows that the script then replays as literal
    // inserts.
    deps.StoreDependencies();
    QString script = t->Pg ? QStringLiteral("begin;\n") : QStringLiteral("start transaction;\n");
    script += t->Inserts(QStringLiteral("qvrelations"), QStringLiteral("mstruct = 'big'"));
    script += QStringLiteral("commit;\n");
    for (auto _ : state) {
        state.PauseTiming();
        // The script holds inserts only, so the rows of the previous run, or of the call that
        // produced them, must go first. The reported time comes from the timer started below and
        // leaves this delete out.
        deps.DeleteRelationData(QStringLiteral("big"));
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        t->RunScript(script);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}

// Plain wrappers that fix the server, so that BENCHMARK registers each under the function name
// main refers to.
void BM_Structwise_PG(benchmark::State& s) { BM_Structwise(s, true); }
void BM_StructScript_PG(benchmark::State& s) { BM_StructScript(s, true); }
void BM_Structwise_MariaDB(benchmark::State& s) { BM_Structwise(s, false); }
void BM_StructScript_MariaDB(benchmark::State& s) { BM_StructScript(s, false); }
void BM_StoreDependencies_PG(benchmark::State& s) { BM_StoreDependencies(s, true); }
void BM_RelationScript_PG(benchmark::State& s) { BM_RelationScript(s, true); }
void BM_StoreDependencies_MariaDB(benchmark::State& s) { BM_StoreDependencies(s, false); }
void BM_RelationScript_MariaDB(benchmark::State& s) { BM_RelationScript(s, false); }

// The script benchmarks need UseManualTime because they report through SetIterationTime; the
// others are timed by the library, which also honours PauseTiming.
BENCHMARK(BM_Structwise_PG)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StructScript_PG)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Structwise_MariaDB)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StructScript_MariaDB)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreDependencies_PG)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RelationScript_PG)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreDependencies_MariaDB)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RelationScript_MariaDB)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Both settings come before the first Target is built, so sessions see the temporary home and
    // relative paths resolve inside it.
    qputenv("QVPMANAGER_HOME", Home().path().toLocal8Bit());
    QDir::setCurrent(Home().path());
    const int rc = qvbench::RunWithRatios(
        argc, argv,
        {{"Structwise / psql -f (PostgreSQL)", "BM_Structwise_PG", "BM_StructScript_PG"},
         {"Structwise / mariadb < file (MariaDB)", "BM_Structwise_MariaDB", "BM_StructScript_MariaDB"},
         {"StoreDependencies / psql -f (PostgreSQL)", "BM_StoreDependencies_PG", "BM_RelationScript_PG"},
         {"StoreDependencies / mariadb < file (MariaDB)", "BM_StoreDependencies_MariaDB", "BM_RelationScript_MariaDB"}});
    // Releases the targets while app and the temporary directory still exist.
    qvbench::DropTargets<Target>();
    return rc;
}
