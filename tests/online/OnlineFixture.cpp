#include "OnlineFixture.h"

#include "StringList.h"
#include "StructureRows.h"
#include "TestServers.h"
#include "uAppTablesCatalogue.h"
#include "uConnect.h"
#include "uDesignerKit.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uStructInTable.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QMap>

const char* const kKitTables[13] = {"qvpdef_tstruct",   "tstruct_mst_details", "qvpdef_dc",        "coretstructhdr",
                                    "coretstructdtls",  "qvpdef_mdmap",        "qvpdef_genmap",    "qvpdef_genmapdtl",
                                    "qvpdef_genmaprowctrl", "qvpdef_fillgrid", "qvpdef_fillgriddtl", "qvpdef_script",
                                    "qvtoolbar"};

// A header frame with a list radio group (rg, h), a check list over a fixed list, a form select
// without window width, an SQL select from a structure the source lacks, and a field whose mode
// "Select" (capital S) is not a select field.
const char* const kSelectFieldsStructure = R"(<picks name="picks" caption="Picks">
  <picks cat="tstruct"><a1>picks</a1><a2>Picks</a2><a6>False</a6></picks>
  <dc1 cat="dc"><a1>dc1</a1><a2>Head</a2><a3>1</a3><a5>picks</a5><a6>False</a6></dc1>
  <size cat="field"><a1>size</a1><a2>Size</a2><a3>Character</a3><a4>10</a4><a5>0</a5><a6>select</a6><a12>True</a12>
    <a7><a25><v>S</v><v>M</v><v>L</v></a25></a7><a31 ctype="Radio group" type="h"/></size>
  <tags cat="field"><a1>tags</a1><a2>Tags</a2><a3>Character</a3><a4>40</a4><a5>0</a5><a6>select</a6><a12>True</a12>
    <a7><a25><v>red</v><v>blue</v></a25></a7><a31 ctype="Radio button" type="v"/></tags>
  <cust cat="field"><a1>cust</a1><a2>Customer</a2><a3>Character</a3><a4>40</a4><a5>0</a5><a6>select</a6><a12>True</a12>
    <a7><a26 cap="custs" stype="tstruct">name</a26><a40>custs</a40><a22><l>select name from custs</l></a22></a7></cust>
  <item cat="field"><a1>item</a1><a2>Item</a2><a3>Character</a3><a4>20</a4><a5>0</a5><a6>select</a6><a12>True</a12>
    <a7><a26 cap="nosc" stype="sql">code</a26><a22><l>select code from items</l><l>where a = 'x\y'</l></a22><a20>300</a20>
    </a7></item>
  <note cat="field"><a1>note</a1><a2>Note</a2><a3>Character</a3><a4>20</a4><a5>0</a5><a6>Select</a6><a12>True</a12></note>
</picks>)";

namespace {

const char* const kClassicKeys[] = {"QvpTStructs", "qvpflds",      "qvpdc",       "QvpPopDc", "qvpmdmaps",
                                    "qvpgenmaps",  "qvpgenmapdtl", "qvpfillgrid", "qvpfgdtl", "qvrelations"};

void Prepare(TGeneralFunctions* gf, const QString& home, const QString& app, const QString& conn)
{
    gf->Qvp_logstr = QStringLiteral("LOG");
    gf->StartPath = home + QLatin1Char('/');
    gf->AppName = app;
    gf->connectionname = conn;
    gf->username = QStringLiteral("tester");
    gf->userroles = QStringLiteral("default");
    gf->AppVars = std::make_unique<TStringList>();
    gf->MaxRecid = 15;
    gf->MaxLastNo = 99999999;
}

} // namespace

void OnlineTest::SetUp()
{
    DbHomeTest::SetUp();
    QV_REQUIRE_SERVER(pg, "PG");
    QV_REQUIRE_SERVER(server, GetParam());
    PgServer = pg;
    CreateTestDatabase(server, GetParam(), "qvonsrc", IsPg() ? QString() : QStringLiteral(" character set utf8mb3"));
    for (const QString& sql : DefinitionTableStatements(IsPg()))
        DbAdmin->Exec(sql);
    const auto dialect = IsPg() ? TAppTables::TDialect::Postgre : TAppTables::TDialect::MySql;
    for (const char* key : kClassicKeys) {
        const TTableDef& def = CatalogueTable(key);
        DbAdmin->Exec(QStringLiteral("create table ") + QString::fromLatin1(def.Name).toLower() + " ("
                      + CatalogueColumns(def, dialect, [](const QString& s) { return s; }) + ")");
    }
    CreateConnectionNumbers(*DbAdmin, GetParam());

    DefServerAdmin = std::make_unique<TAdminConnection>(PgServer, "PG");
    DefDb = UniqueTestName(QStringLiteral("qvondef"));
    DefServerAdmin->Exec(QStringLiteral("create database ") + DefDb);
    DefAdmin = std::make_unique<TAdminConnection>(PgServer, "PG", DefDb);
    for (const QString& sql : DefinitionTableStatements(true))
        DefAdmin->Exec(sql);
    CreateConnectionNumbers(*DefAdmin, "PG");

    WriteHomeFile(server.User + ".pwd", ScramblePassword(server.Password).toLatin1());
    WriteHomeFile(PgServer.User + ".pwd", ScramblePassword(PgServer.Password).toLatin1());
    WriteApps({{"app", {IsPg() ? "postgre" : "mariadb", HostPort(server), server.User + "\\" + Db, "dbx", "", ""}},
               {"salesqvdef", {"postgre", HostPort(PgServer), PgServer.User + "\\" + DefDb, "dbx", "", ""}}});
    Src = NewSession();
    Src->SetDefaultValues = false;
    Src->ConnectToDatabase(QStringLiteral("app"));
    ASSERT_GE(Src->Connection->ConnectNo, 0) << LogText().toStdString();
    Def = NewSession();
    Def->SetDefaultValues = false;
    Def->ConnectToDatabase(QStringLiteral("salesqvdef"));
    ASSERT_GE(Def->Connection->ConnectNo, 0) << LogText().toStdString();
    sgf = Src->gf;
    dgf = Def->gf;
    Prepare(sgf, Home(), QStringLiteral("app"), Src->Connection->ConnectionName);
    Prepare(dgf, Home(), QStringLiteral("salesqvdef"), Def->Connection->ConnectionName);
    QDir().mkpath(HomePath(QStringLiteral("Structures/app")));
    QDir().mkpath(HomePath(QStringLiteral("Structures/salesqvdef")));
    ScriptDir = HomePath(QStringLiteral("scripts"));
    QDir().mkpath(ScriptDir);
    dgf->QvpDbDirPath = ScriptDir + QLatin1Char('/');
    SrcStore = std::make_unique<TQvProvider>(Src.get());
    DefStore = std::make_unique<TQvProvider>(Def.get());
    TDesignerKit::Install(DefStore.get());
}

void OnlineTest::TearDown()
{
    SrcStore.reset();
    DefStore.reset();
    Src.reset();
    Def.reset();
    DefAdmin.reset();
    DbOnServerTest::TearDown();
}

void OnlineTest::DropMore(TAdminConnection&)
{
    if (DefServerAdmin && !DefDb.isEmpty())
        DropTestDatabase(*DefServerAdmin, "PG", DefDb);
    DefServerAdmin.reset();
}

IXMLDocument OnlineTest::StoreFixture(const QString& file, const QString& name)
{
    IXMLDocument doc = StructureFixture(file);
    SrcStore->SetStructure(QStringLiteral("tstructs"), name, doc->DocumentElement().Attributes(QStringLiteral("caption")),
                           doc, false);
    return doc;
}

void OnlineTest::StoreText(const QString& name, const QString& xml)
{
    IXMLDocument doc = LoadXMLData(xml);
    SrcStore->SetStructure(QStringLiteral("tstructs"), name, doc->DocumentElement().Attributes(QStringLiteral("caption")),
                           doc, false);
}

void OnlineTest::ClassicSave(const QString& name)
{
    TstructInTable w(SrcStore.get());
    w.Structwise(name);
    ASSERT_TRUE(w.ErrMsg.isEmpty()) << w.ErrMsg.toStdString();
}

QList<QStringList> OnlineTest::DefSelect(const QString& sql, const QStringList& values)
{
    return SelectRows(*Def, sql, values, QStringLiteral("<null>"));
}

QString OnlineTest::DefScalar(const QString& sql)
{
    const auto rows = DefSelect(sql);
    return rows.isEmpty() || rows.front().isEmpty() ? QString() : rows.front().front();
}

QString OnlineTest::KitListing()
{
    QStringList tables;
    for (const char* t : kKitTables)
        tables << QLatin1String(t);
    return KitListing(tables);
}

QString OnlineTest::KitListing(const QStringList& tables)
{
    QMap<QString, int> ordinals;
    QStringList out;
    const auto idText = [&ordinals](const QString& v) {
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok || d == 0)
            return v;
        if (!ordinals.contains(v))
            ordinals.insert(v, int(ordinals.size()) + 1);
        return QStringLiteral("#") + QString::number(ordinals.value(v));
    };
    for (const QString& table : tables) {
        out << QStringLiteral("[") + table + QStringLiteral("]");
        const QList<QStringList> cols = DefSelect(
            QStringLiteral("select column_name from information_schema.columns where table_name = :t order by ordinal_position"),
            {table});
        QStringList names;
        for (const auto& c : cols)
            names << c.front();
        const QString order = names.contains(table + QStringLiteral("id")) ? table + QStringLiteral("id")
                                                                            : QString::number(1);
        QStringList lines;
        for (const QStringList& row : DefSelect(QStringLiteral("select * from ") + table + QStringLiteral(" order by ") + order)) {
            QStringList parts;
            for (int i = 0; i < row.size() && i < names.size(); ++i) {
                const QString& n = names[i];
                QString v = row[i];
                if (v == QLatin1String("<null>"))
                    continue;
                if (n == QLatin1String("createdon") || n == QLatin1String("modifiedon"))
                    v = QStringLiteral("<time>");
                else if (n == QLatin1String("createdby") || n == QLatin1String("username"))
                    v = QStringLiteral("<user>");
                else if (n.endsWith(QLatin1String("id")))
                    v = idText(v);
                parts << n + QLatin1Char('=') + QString(v).replace(QStringLiteral("\r"), QStringLiteral("\\r"))
                                                     .replace(QStringLiteral("\n"), QStringLiteral("\\n"));
            }
            lines << parts.join(QLatin1Char('|'));
        }
        out << lines;
    }
    return out.join(QLatin1Char('\n'));
}
