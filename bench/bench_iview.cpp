// Interactive views, each against a hand-written equivalent in the same run:
// - the parsed model of a 300-column iview against a pugixml walk that reads the same texts and
//   makes the same RegisterVar and Prepare calls on a fresh evaluator (at most 2);
// - rebuilding that iview from the runtime tables (CreateAndSaveIviewStructure as the
//   "CreateStruct" service runs it, its save step included) against the eight selects followed
//   by the save's own statements, sent bare on a QSqlQuery with every value read as text (at
//   most 1.3): that is about as little as the rebuild can take, since the server's work of the
//   save is in it. Beside it, without a goal, the rebuild and its two halves alone (the document
//   built from the rows, and the save step) against the eight selects alone;
// - UpdateIViewTables for 200 iviews of 30 columns each against the same deletes and inserts run
//   by the server's own client, psql -f or mariadb < file (at most 5).
//
// The servers are those of scripts/test-servers (QV_TEST_PG_*, QV_TEST_MY_*); psql and mariadb
// must be on the path.

#include "BenchRatio.h"
#include "BenchAppSession.h"
#include "BenchServers.h"

#include "UParse.h"
#include "uAppTablesCatalogue.h"
#include "uConnect.h"
#include "uCreateIviewStructure.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uIViewTables.h"
#include "uIviewRows.h"
#include "uQvProvider.h"
#include "uViewDef.h"
#include "uXDS.h"
#include "uiViewXML.h"

#include <pugixml.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

using qvbench::FindServer;
using qvbench::Server;

namespace {

// An iview with cols columns from the catalogue's defaults, each with an expression.
IXMLDocument BigIview(const QString& name, int cols)
{
    TiViewXML t;
    const IXMLDocument cat = t.ConstructXML();
    IXMLDocument doc = LoadXMLData(QStringLiteral("<root/>"));
    const TXMLNode root = doc->DocumentElement();
    root.SetAttributes(QStringLiteral("name"), name);
    root.SetAttributes(QStringLiteral("caption"), QStringLiteral("Caption of ") + name);
    const auto add = [&](const QString& section, const QString& nodeName) {
        const TXMLNode n = root.AddChild(nodeName);
        n.SetAttributes(QStringLiteral("cat"), section);
        for (const TXMLNode& p : cat->DocumentElement().ChildNodes().FindNode(section).ChildNodes()) {
            const TXMLNode e = n.AddChild(p.NodeName());
            if (!p.Text().isEmpty())
                e.SetText(p.Text());
        }
        return n;
    };
    add(QStringLiteral("iview"), QStringLiteral("iview"));
    const TXMLNode q = add(QStringLiteral("sql"), QStringLiteral("row1"));
    q.ChildNodes().FindNode(QStringLiteral("a2")).AddChild(QStringLiteral("l0")).SetText(QStringLiteral("select 1"));
    for (int i = 1; i <= cols; ++i) {
        const QString c = QStringLiteral("col%1").arg(i);
        const TXMLNode n = add(QStringLiteral("querycol"), c);
        n.ChildNodes().FindNode(QStringLiteral("a2")).SetText(c);
        n.ChildNodes().FindNode(QStringLiteral("a1")).SetText(QStringLiteral("Task1"));
        n.ChildNodes().FindNode(QStringLiteral("a6")).SetText(c + QStringLiteral(" * 2"));
    }
    return doc;
}

// ---- The model ------------------------------------------------------------------------------

struct Offline {
    Offline()
    {
        Conn.ConnectionName = QStringLiteral("app");
        Conn.DbType = QStringLiteral("postgre");
        Conn.Driver = QStringLiteral("dbx");
        Session = std::make_unique<TDBManager>();
        Session->Connection = &Conn;
        Store = std::make_unique<TQvProvider>(Session.get());
    }
    TConnection Conn;
    std::unique_ptr<TDBManager> Session;
    std::unique_ptr<TQvProvider> Store;
};

std::unique_ptr<Offline> gOffline;
IXMLDocument gBig;
QByteArray gBigText;

void BM_ViewDef300(benchmark::State& state)
{
    for (auto _ : state) {
        TViewDef v(gOffline->Store.get(), QStringLiteral("big"), QString(), QString(), gBig);
        benchmark::DoNotOptimize(v.cols.size());
    }
}

void BM_PugiWalk300(benchmark::State& state)
{
    pugi::xml_document doc;
    doc.load_buffer(gBigText.constData(), size_t(gBigText.size()));
    const char* const codes[] = {"a2", "a1", "a4", "a18", "a17", "a6", "a5", "a7", "a19", "a16", "a11", "a13",
                                 "a21", "a8", "a10", "a14", "a54", "a55", "a53", "a3", "a9", "a12", "a58", "a59",
                                 "a15", "a61", "a62"};
    for (auto _ : state) {
        TEVAL e(*gOffline->Session, gOffline->Store.get());
        for (pugi::xml_node n : doc.document_element().children()) {
            const QString cat = QString::fromUtf8(n.attribute("cat").value());
            if (cat != u"querycol" && cat != u"column")
                continue;
            QStringList texts;
            for (const char* c : codes)
                texts << QString::fromUtf8(n.child(c).text().get());
            const QString& name = texts[0];
            const QChar vt = texts[2].isEmpty() ? u'c' : texts[2].at(0).toLower();
            e.RegisterVar(name, vt, QString());
            e.RegisterVar(QStringLiteral("group") + name, vt, QString());
            e.RegisterVar(QStringLiteral("tot") + name, vt, QString());
            for (int i = 1; i <= 10; ++i)
                e.RegisterVar(QStringLiteral("tot") + QString::number(i) + name, vt, QString());
            if (!texts[3].trimmed().isEmpty())
                e.Prepare(texts[3]);
            if (!texts[5].trimmed().isEmpty())
                e.Prepare(texts[5]);
            benchmark::DoNotOptimize(texts);
        }
    }
}

// ---- The database runs ------------------------------------------------------------------------

// Runs sql on q and reads every value of every row as text; a failing statement raises.
void ReadAsText(QSqlQuery& q, const QString& sql)
{
    if (!q.exec(sql))
        throw std::runtime_error(q.lastError().text().toStdString());
    const int n = q.record().count();
    while (q.next())
        for (int i = 0; i < n; ++i)
            benchmark::DoNotOptimize(q.value(i).toString());
}

const char* const kTables[] = {"IVIEWMAIN", "IVIEWCOLS", "IVIEWSUBTOTALS", "IVIEWBUTTONS", "IVIEWCOMPS",
                               "IVIEWPARAMS", "IVIEWSQL", "IVIEWHYPLINK", "IVIEWHYPPARVAL"};

class Target {
public:
    Target(const Server& s, const QString& home) : FServer(s)
    {
        Pg = s.Pg();
        FDb = QStringLiteral("qvbenchiv_%1").arg(QCoreApplication::applicationPid());
        FBare = QStringLiteral("benchiv_bare_") + s.Kind;
        qvbench::OpenFreshDatabase(s, FBare, FDb);
        qvbench::CreateConnectionNumbers(FBare, Pg);
        const QString text = Pg ? QStringLiteral("text") : QStringLiteral("Text");
        for (const char* t : {"iviews", "qvprops"})
            Exec(QStringLiteral("create table %1 (name varchar(15), caption varchar(50), props %2, blobno numeric(3), "
                                "updatedon varchar(25), CreatedOn varchar(25), ImportedOn varchar(25), "
                                "CreatedBy varchar(25), UpdatedBy varchar(25), ImportedBy varchar(25), "
                                "readonly varchar(1), updusername varchar(25), primary key (name, blobno))")
                     .arg(QLatin1String(t), text));
        Exec(QStringLiteral("create table qvuseraccess (rname varchar(20), sname varchar(15), stype varchar(1), "
                            "props %1, blobno numeric(3), updatedon varchar(25), actflag varchar(1))")
                 .arg(text));
        const auto dialect = Pg ? TAppTables::TDialect::Postgre : TAppTables::TDialect::MySql;
        for (const char* key : kTables) {
            const TTableDef& def = CatalogueTable(key);
            Exec(QStringLiteral("create table ") + QString::fromLatin1(def.Name).toLower() + QStringLiteral(" (")
                 + CatalogueColumns(def, dialect, [](const QString& x) { return x; }) + QStringLiteral(")"));
        }
        Session = qvbench::OpenAppSession(home, s, FDb, Pg);
        Store = std::make_unique<TQvProvider>(Session.get());
        FFile = home + QStringLiteral("/iviews_") + s.Kind + QStringLiteral(".sql");
    }

    ~Target()
    {
        Store.reset();
        Session.reset();
        qvbench::DropFreshDatabase(FServer, FBare, FDb);
    }

    void Exec(const QString& sql) { qvbench::Exec(FBare, sql); }

    // Stores 200 iviews of 30 columns and writes the client file of their rows: for each iview
    // the nine deletes and the inserts of its main and column rows, as literals.
    void PrepareUpdate()
    {
        QFile f(FFile);
        f.open(QIODevice::WriteOnly);
        std::unique_ptr<TXDS> x(Session->GetXDS(nullptr));
        for (int i = 1; i <= 200; ++i) {
            const QString name = QStringLiteral("v%1").arg(i);
            const IXMLDocument doc = BigIview(name, 30);
            Store->SetStructure(QStringLiteral("iviews"), name, QStringLiteral("Caption of ") + name, doc, false);
            for (const char* t : kTables)
                f.write(QStringLiteral("delete from %1 where iname = '%2';\n").arg(QString::fromLatin1(t).toLower(), name)
                            .toUtf8());
            const TXMLNode root = doc->DocumentElement();
            x->ClearEdit();
            x->Append(QStringLiteral("iviewmain"));
            iviewrows::SubmitMainRow(*x, root.ChildNodes().FindNode(QStringLiteral("iview")), name,
                                     root.Attributes(QStringLiteral("caption")), false);
            f.write((x->GenerateInsertQuery(QStringLiteral("iviewmain")) + QStringLiteral(";\n")).toUtf8());
            int ordno = 0;
            for (const TXMLNode& c : root.ChildNodes()) {
                if (c.Attributes(QStringLiteral("cat")) != u"querycol")
                    continue;
                x->ClearEdit();
                x->Append(QStringLiteral("iviewcols"));
                iviewrows::SubmitColumnRow(*x, c, name, root.Attributes(QStringLiteral("caption")), ++ordno, false);
                f.write((x->GenerateInsertQuery(QStringLiteral("iviewcols")) + QStringLiteral(";\n")).toUtf8());
            }
            f.write(QStringLiteral("insert into iviewsql (iname, sname, ordno, scripttext, cat, type, task, blobno, "
                                   "relation_field) values ('%1', 'row1', 1, 'select 1\r\n', 'sql', 'ReportSQL', "
                                   "'sqlid', 1, null);\n")
                        .arg(name)
                        .toUtf8());
        }
    }

    // The 300-column iview in the runtime tables.
    void PrepareRebuild()
    {
        TIViewTables t(Store.get());
        const IXMLDocument doc = BigIview(QStringLiteral("big"), 300);
        t.enode = doc->DocumentElement();
        t.InsertIntoIViewTables();
    }

    void RunClient() { qvbench::RunClientScript(FServer, FDb, FFile); }

    // The rebuild's eight selects, every value read as text.
    void BareSelects()
    {
        QSqlQuery q(QSqlDatabase::database(FBare, false));
        const char* const tables[] = {"iviewmain", "iviewcomps", "iviewbuttons", "iviewsql", "iviewparams",
                                      "iviewcols", "iviewsubtotals", "iviewhyplink"};
        for (const char* t : tables)
            ReadAsText(q, QStringLiteral("select * from %1 where iname = 'big'").arg(QLatin1String(t)));
    }

    // The save's own statements for the stored 300-column iview, as the rebuild sends them: the
    // stamps, the read of the row carried over, the delete and the insert of its pieces, the
    // insert's values taken from the rows the rebuild stored. Run once by the rebuild first.
    void PrepareFloor()
    {
        QSqlQuery q(QSqlDatabase::database(FBare, false));
        q.exec(QStringLiteral("select * from iviews where name = 'big' order by blobno"));
        const QSqlRecord r = q.record();
        QStringList columns;
        for (int i = 0; i < r.count(); ++i)
            columns << r.fieldName(i);
        QStringList rows;
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < r.count(); ++i) {
                if (q.isNull(i)) {
                    values << QStringLiteral("null");
                    continue;
                }
                QString v = q.value(i).toString();
                if (!Pg)
                    v.replace(u'\\', QStringLiteral("\\\\"));
                v.replace(u'\'', QStringLiteral("''"));
                values << u'\'' + v + u'\'';
            }
            rows << u'(' + values.join(u',') + u')';
        }
        FFloorInsert = QStringLiteral("insert into iviews (") + columns.join(u',') + QStringLiteral(") values ")
                       + rows.join(u',');
    }

    // The eight selects, then the save's statements on the same bare connection, every value read
    // as text: the server's part of the rebuild with next to no work of the client's.
    void BareFloor()
    {
        BareSelects();
        QSqlDatabase db = QSqlDatabase::database(FBare, false);
        QSqlQuery q(db);
        const auto readAll = [&q](const QString& sql) { ReadAsText(q, sql); };
        readAll(QStringLiteral("select createdon, createdby, importedon, importedby, ")
                + (Pg ? QStringLiteral("now()") : QStringLiteral("sysdate()"))
                + QStringLiteral(" as sdt from iviews where lower(name)='big' limit 1"));
        db.transaction();
        if (Pg) {
            readAll(QStringLiteral("with qvgone as (delete from iviews where lower(name)='big' returning *) "
                                   "select * from qvgone where blobno=1"));
        } else {
            readAll(QStringLiteral("select * from iviews where lower(name)='big' and blobno=1"));
            readAll(QStringLiteral("delete from iviews where lower(name)='big'"));
        }
        readAll(FFloorInsert);
        db.commit();
    }

    bool Pg = false;
    std::unique_ptr<TDBManager> Session;
    std::unique_ptr<TQvProvider> Store;

private:
    Server FServer;
    QString FDb, FBare, FFile, FFloorInsert;
};

std::unique_ptr<Target> gPg, gMy;

// Iterations of each short database run (the rebuild, its selects, its save step).
// QV_BENCH_RUNS sets another number, for a profile.
const int kShortRuns =
    qEnvironmentVariableIsSet("QV_BENCH_RUNS") ? qEnvironmentVariableIntValue("QV_BENCH_RUNS") : 20;

void Rebuild(benchmark::State& state, Target* t)
{
    for (auto _ : state) {
        TCreateIviewStructure r(t->Store.get());
        r.servicename = QStringLiteral("CreateStruct");
        r.CreateAndSaveIviewStructure(QStringLiteral("big"), QStringLiteral("f"));
        if (!r.errormsg.isEmpty())
            state.SkipWithError(r.errormsg.toStdString().c_str());
    }
}

// The first half of the rebuild alone: the definition built from the eight selects' rows, not
// stored. The eight selects are the reference of exactly this part.
void Build(benchmark::State& state, Target* t)
{
    for (auto _ : state) {
        TCreateIviewStructure r(t->Store.get());
        r.servicename = QStringLiteral("CreateStruct");
        r.BuildIviewStructure(QStringLiteral("big"));
        if (!r.errormsg.isEmpty())
            state.SkipWithError(r.errormsg.toStdString().c_str());
    }
}

// The save step alone: the rebuilt definition stored again, as the rebuild stores it. It shows how
// much of the rebuild is the ~0.5 MB write the eight selects do not do.
void Store(benchmark::State& state, Target* t)
{
    TCreateIviewStructure r(t->Store.get());
    r.servicename = QStringLiteral("CreateStruct");
    r.CreateAndSaveIviewStructure(QStringLiteral("big"), QStringLiteral("f"));
    const IXMLDocument doc = r.Document();
    for (auto _ : state)
        t->Store->SetStructure(QStringLiteral("iviews"), QStringLiteral("big"),
                               doc->DocumentElement().Attributes(QStringLiteral("caption")), doc, false);
}

void Selects(benchmark::State& state, Target* t)
{
    for (auto _ : state)
        t->BareSelects();
}

void Floor(benchmark::State& state, Target* t)
{
    for (auto _ : state)
        t->BareFloor();
}

void Update(benchmark::State& state, Target* t)
{
    for (auto _ : state) {
        TIViewTables tables(t->Store.get());
        tables.UpdateIViewTables();
    }
}

void Client(benchmark::State& state, Target* t)
{
    for (auto _ : state)
        t->RunClient();
}

void BM_PgRebuild(benchmark::State& s) { Rebuild(s, gPg.get()); }
void BM_PgSelects(benchmark::State& s) { Selects(s, gPg.get()); }
void BM_PgStore(benchmark::State& s) { Store(s, gPg.get()); }
void BM_PgBuild(benchmark::State& s) { Build(s, gPg.get()); }
void BM_PgFloor(benchmark::State& s) { Floor(s, gPg.get()); }
void BM_PgUpdate(benchmark::State& s) { Update(s, gPg.get()); }
void BM_PgPsql(benchmark::State& s) { Client(s, gPg.get()); }
void BM_MyRebuild(benchmark::State& s) { Rebuild(s, gMy.get()); }
void BM_MySelects(benchmark::State& s) { Selects(s, gMy.get()); }
void BM_MyStore(benchmark::State& s) { Store(s, gMy.get()); }
void BM_MyBuild(benchmark::State& s) { Build(s, gMy.get()); }
void BM_MyFloor(benchmark::State& s) { Floor(s, gMy.get()); }
void BM_MyUpdate(benchmark::State& s) { Update(s, gMy.get()); }
void BM_MyClient(benchmark::State& s) { Client(s, gMy.get()); }

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    qvbench::UseProgramFolder(home.path());
    gOffline = std::make_unique<Offline>();
    gBig = BigIview(QStringLiteral("big"), 300);
    gBigText = gBig->XML().toUtf8();
    benchmark::RegisterBenchmark("BM_PugiWalk300", BM_PugiWalk300)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ViewDef300", BM_ViewDef300)->Unit(benchmark::kMillisecond);
    const Server pg = FindServer("PG", "PG");
    const Server my = FindServer("MY", "MY");
    if (pg.Found && my.Found) {
        gPg = std::make_unique<Target>(pg, home.path());
        gMy = std::make_unique<Target>(my, home.path());
        for (Target* t : {gPg.get(), gMy.get()}) {
            t->PrepareUpdate();
            t->PrepareRebuild();
            TCreateIviewStructure r(t->Store.get());
            r.servicename = QStringLiteral("CreateStruct");
            r.CreateAndSaveIviewStructure(QStringLiteral("big"), QStringLiteral("f"));
            t->PrepareFloor();
        }
        // The rebuild, its selects and its save step are short: each is the mean of several runs,
        // so one slow round trip on a loaded machine does not make the figure. The table update
        // and its client run once.
        struct TRun {
            const char* Name;
            void (*Fn)(benchmark::State&);
            int Iterations;
        };
        const int n = kShortRuns;
        const TRun runs[] = {
            {"BM_PgSelects", BM_PgSelects, n}, {"BM_PgRebuild", BM_PgRebuild, n}, {"BM_PgBuild", BM_PgBuild, n},
            {"BM_PgStore", BM_PgStore, n},     {"BM_PgFloor", BM_PgFloor, n},     {"BM_PgPsql", BM_PgPsql, 1},
            {"BM_PgUpdate", BM_PgUpdate, 1},
            {"BM_MySelects", BM_MySelects, n}, {"BM_MyRebuild", BM_MyRebuild, n}, {"BM_MyBuild", BM_MyBuild, n},
            {"BM_MyStore", BM_MyStore, n},     {"BM_MyFloor", BM_MyFloor, n},     {"BM_MyClient", BM_MyClient, 1},
            {"BM_MyUpdate", BM_MyUpdate, 1},
        };
        for (const TRun& r : runs)
            benchmark::RegisterBenchmark(r.Name, r.Fn)->Unit(benchmark::kMillisecond)->Iterations(r.Iterations);
    } else {
        qvbench::ReportMissingServers("bench_iview");
    }
    const int rc = qvbench::RunWithRatios(
        argc, argv,
        {{"Model of a 300-column iview / pugixml walk with the same evaluator calls (at most 2)", "BM_ViewDef300",
          "BM_PugiWalk300"},
         {"PostgreSQL rebuild of a 300-column iview / its eight selects and the save's own statements run bare "
          "(at most 1.3)",
          "BM_PgRebuild", "BM_PgFloor"},
         {"MariaDB rebuild of a 300-column iview / its eight selects and the save's own statements run bare "
          "(at most 1.3)",
          "BM_MyRebuild", "BM_MyFloor"},
         {"PostgreSQL rebuild of a 300-column iview / its eight selects (no goal)", "BM_PgRebuild", "BM_PgSelects"},
         {"MariaDB rebuild of a 300-column iview / its eight selects (no goal)", "BM_MyRebuild", "BM_MySelects"},
         {"PostgreSQL rebuild without its save step (the document alone) / the eight selects (no goal; its share)",
          "BM_PgBuild", "BM_PgSelects"},
         {"MariaDB rebuild without its save step (the document alone) / the eight selects (no goal; its share)",
          "BM_MyBuild", "BM_MySelects"},
         {"PostgreSQL save step of that rebuild alone / the eight selects (no goal; its share)", "BM_PgStore",
          "BM_PgSelects"},
         {"MariaDB save step of that rebuild alone / the eight selects (no goal; its share)", "BM_MyStore",
          "BM_MySelects"},
         {"PostgreSQL: the eight selects and the save's own statements run bare / the eight selects (no goal; "
          "the server's part of the rebuild)",
          "BM_PgFloor", "BM_PgSelects"},
         {"MariaDB: the eight selects and the save's own statements run bare / the eight selects (no goal; "
          "the server's part of the rebuild)",
          "BM_MyFloor", "BM_MySelects"},
         {"PostgreSQL UpdateIViewTables, 200 iviews of 30 columns / psql -f (at most 5)", "BM_PgUpdate", "BM_PgPsql"},
         {"MariaDB UpdateIViewTables, 200 iviews of 30 columns / mariadb < file (at most 5)", "BM_MyUpdate",
          "BM_MyClient"}});
    gMy.reset();
    gPg.reset();
    gOffline.reset();
    return rc;
}
