// The definition rewrite of an upgrade over 2,000 stored structure definitions, each of which
// lacks a property of its template and holds one the template no longer has, against a
// hand-written loop that reads each of them through the definition store and writes it back.
// Prints the ratio per server; the servers of scripts/test-servers must be running.

#include "BenchRatio.h"
#include "BenchAppSession.h"
#include "BenchServers.h"
#include "BenchTarget.h"

#include "UserInterface.h"
#include "XmlDoc.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uPropsXML.h"
#include "uQvProvider.h"
#include "uStructUpgrade.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>
#include <vector>

namespace {

using qvbench::Server;

constexpr int kDefinitions = 2000;

QTemporaryDir& Home()
{
    static QTemporaryDir dir;
    return dir;
}

// One definition as an older version stored it: the form element without its list-view switch
// (a20) and with a property no template has, one frame and eight fields of the template.
QString OldDefinition(const QString& name, const TXMLNode& tstruct, const TXMLNode& dc, const TXMLNode& field)
{
    auto props = [](const TXMLNode& templ, const QString& skip) {
        QString out;
        const TXMLNodeList list = templ.ChildNodes();
        for (int i = 0; i < list.Count(); ++i) {
            const TXMLNode p = list.Nodes(i);
            if (p.NodeType() == ntElement && p.NodeName() != skip)
                out += p.XML();
        }
        return out;
    };
    QString out = QStringLiteral("<%1 name=\"%1\" caption=\"Form %1\"><%1 cat=\"tstruct\">").arg(name)
                  + props(tstruct, QStringLiteral("a20")) + QStringLiteral("<qvgone>x</qvgone></%1>").arg(name);
    out += QStringLiteral("<dc1 cat=\"dc\">") + props(dc, QString()) + QStringLiteral("</dc1>");
    for (int f = 0; f < 8; ++f)
        out += QStringLiteral("<f%1 cat=\"field\">").arg(f) + props(field, QString()) + QStringLiteral("</f%1>").arg(f);
    return out + QStringLiteral("</%1>").arg(name);
}

class Target {
public:
    explicit Target(const Server& s) : FServer(s)
    {
        Pg = s.Pg();
        FDb = QStringLiteral("qvbenchup_%1").arg(QCoreApplication::applicationPid());
        FBare = QStringLiteral("benchup_bare_") + s.Kind;
        qvbench::OpenFreshDatabase(s, FBare, FDb);
        qvbench::CreateConnectionNumbers(FBare, Pg);
        const QString blob = Pg ? QStringLiteral("bytea") : QStringLiteral("blob");
        for (const char* table : {"tstructs", "iviews"})
            Exec(QStringLiteral("create table %1 (name varchar(15), caption varchar(50), props %2, blobno numeric(3), "
                                "updatedon varchar(25), CreatedOn varchar(25), ImportedOn varchar(25), "
                                "CreatedBy varchar(25), UpdatedBy varchar(25), ImportedBy varchar(25), readonly "
                                "varchar(1), updusername varchar(25), workflow varchar(1), primary key (name, blobno))")
                     .arg(QLatin1String(table), blob));
        TPropsXML catalogue;
        const IXMLDocument templ = catalogue.ConstructXML();
        const TXMLNodeList kinds = templ->DocumentElement().ChildNodes();
        for (int i = 0; i < kDefinitions; ++i) {
            const QString name = QStringLiteral("t%1").arg(i);
            Definitions << qMakePair(name, OldDefinition(name, kinds.FindNode(QStringLiteral("tstruct")),
                                                         kinds.FindNode(QStringLiteral("dc")),
                                                         kinds.FindNode(QStringLiteral("field"))));
        }
        Session = qvbench::OpenAppSession(Home().path(), s, FDb, Pg);
        Session->gf->DoDebug->Qvp_logfname = Home().filePath(QStringLiteral("bench.log"));
        Store = std::make_unique<TQvProvider>(Session.get());
        // Stored once through the store, in its own form; each run starts from these rows.
        for (const auto& [name, text] : Definitions)
            Store->SetStructure(QStringLiteral("tstructs"), name, QStringLiteral("Form ") + name, LoadXMLData(text),
                                false);
        QSqlQuery q(QSqlDatabase::database(FBare, false));
        if (!q.exec(QStringLiteral("select name, caption, props, blobno from tstructs")))
            throw std::runtime_error("cannot read the stored definitions");
        while (q.next())
            Rows.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toByteArray(), q.value(3).toInt()});
    }
    ~Target()
    {
        Store.reset();
        Session.reset();
        qvbench::DropFreshDatabase(FServer, FBare, FDb);
    }
    void Exec(const QString& sql) { qvbench::Exec(FBare, sql); }

    // The old definitions stored again, as the store first wrote them.
    void Restore()
    {
        Exec(QStringLiteral("delete from tstructs"));
        QSqlDatabase db = QSqlDatabase::database(FBare, false);
        db.transaction();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("insert into tstructs (name, caption, props, blobno) values (?, ?, ?, ?)"));
        for (const TRow& r : Rows) {
            q.addBindValue(r.Name);
            q.addBindValue(r.Caption);
            q.addBindValue(r.Props);
            q.addBindValue(r.Blobno);
            if (!q.exec())
                throw std::runtime_error("cannot store a definition");
        }
        db.commit();
        QDir(Home().filePath(QStringLiteral("Structures/app"))).removeRecursively();
        QDir().mkpath(Home().filePath(QStringLiteral("Structures/app")));
    }

    // The hand-written loop: every definition the store lists read and written back through it.
    void ReadAndWrite()
    {
        const QString table = QStringLiteral("tstructs");
        const IXMLDocument list = Store->GetAllStructures(table);
        const TXMLNodeList entries = list->DocumentElement().ChildNodes();
        for (int i = 0; i < entries.Count(); ++i) {
            const TXMLNode e = entries.Nodes(i);
            if (e.NodeType() != ntElement)
                continue;
            const IXMLDocument doc = Store->GetStructure(table, e.NodeName(), QString(), QString());
            Store->SetStructure(table, e.NodeName(), e.Text(), doc, false);
        }
    }

    struct TRow {
        QString Name, Caption;
        QByteArray Props;
        int Blobno = 1;
    };
    std::vector<TRow> Rows;
    bool Pg = false;
    QList<QPair<QString, QString>> Definitions;
    std::unique_ptr<TDBManager> Session;
    std::unique_ptr<TQvProvider> Store;

private:
    Server FServer;
    QString FDb, FBare;
};

Target* Prepare(benchmark::State& state, bool pg)
{
    return qvbench::PrepareTarget<Target>(state, pg);
}

void BM_Rewrite(benchmark::State& state, bool pg)
{
    Target* t = Prepare(state, pg);
    if (!t)
        return;
    for (auto _ : state) {
        t->Restore();
        QElapsedTimer timer;
        timer.start();
        TRecorderUI rec;
        TScopedUI scope(rec);
        TStructUpgrade su;
        su.qvp = t->Store.get();
        su.Execute();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (rec.Count() > 0) {
            state.SkipWithError(rec.Texts().value(0).toStdString().c_str());
            break;
        }
    }
    QSqlQuery q(QSqlDatabase::database(QStringLiteral("benchup_bare_") + (pg ? "PG" : "MY"), false));
    if (!q.exec(QStringLiteral("select count(*) from tstructs where updatedon is null")) || !q.next()
        || q.value(0).toInt() != 0)
        state.SkipWithError("the rewrite left definitions unwritten");
}

void BM_Loop(benchmark::State& state, bool pg)
{
    Target* t = Prepare(state, pg);
    if (!t)
        return;
    for (auto _ : state) {
        t->Restore();
        QElapsedTimer timer;
        timer.start();
        t->ReadAndWrite();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}

void BM_Rewrite_PG(benchmark::State& s) { BM_Rewrite(s, true); }
void BM_Loop_PG(benchmark::State& s) { BM_Loop(s, true); }
void BM_Rewrite_MariaDB(benchmark::State& s) { BM_Rewrite(s, false); }
void BM_Loop_MariaDB(benchmark::State& s) { BM_Loop(s, false); }

BENCHMARK(BM_Rewrite_PG)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Loop_PG)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rewrite_MariaDB)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Loop_MariaDB)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qvbench::UseProgramFolder(Home().path());
    const int rc = qvbench::RunWithRatios(argc, argv,
                                  {{"TStructUpgrade over 2,000 definitions / read-and-write loop, PostgreSQL",
                                    "BM_Rewrite_PG", "BM_Loop_PG"},
                                   {"TStructUpgrade over 2,000 definitions / read-and-write loop, MariaDB",
                                    "BM_Rewrite_MariaDB", "BM_Loop_MariaDB"}});
    qvbench::DropTargets<Target>();
    return rc;
}
