/*
 * Gives each test a fresh database with the definition and classic structure tables, plus an
 * application session and a definition store on it. The order in SetUp matters: the tables and the
 * login are made first, the session then connects with that login, and the store is built on the
 * session. Tests put a structure in through the store and read its rows back through the same
 * session, by query or against an expected rows file.
 */
#include "StructTablesFixture.h"

#include "ClientDataSet.h"
#include "StringList.h"
#include "uAppTablesCatalogue.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uXDS.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

const char* const kCatalogueKeys[] = {"QvpTStructs", "qvpflds",      "qvpdc",       "QvpPopDc", "qvpmdmaps",
                                      "qvpgenmaps",  "qvpgenmapdtl", "qvpfillgrid", "qvpfgdtl", "qvrelations"};

} // namespace

void StructTablesTest::SetUp()
{
    DbHomeTest::SetUp();
    QV_REQUIRE_SERVER(server, GetParam());
    // Application databases are utf8mb3 on MariaDB: the widest definition tables pass its row limit so.
    CreateTestDatabase(server, GetParam(), "qvstt", IsPg() ? QString() : QStringLiteral(" character set utf8mb3"));
    for (const QString& sql : DefinitionTableStatements(IsPg()))
        DbAdmin->Exec(sql);
    const auto dialect = IsPg() ? TAppTables::TDialect::Postgre : TAppTables::TDialect::MySql;
    for (const char* key : kCatalogueKeys) {
        const TTableDef& def = CatalogueTable(key);
        // The name is lowercased, so QvpTStructs becomes qvptstructs; table names can be
        // case-sensitive on MariaDB, while PostgreSQL folds unquoted names itself.
        DbAdmin->Exec(QStringLiteral("create table ") + QString::fromLatin1(def.Name).toLower() + " ("
                      + CatalogueColumns(def, dialect, [](const QString& s) { return s; }) + ")");
    }
    WriteAppLogin(Server, GetParam(), *Admin, Db, QStringLiteral("Struct_Tables_Pw_4"), User);
    Session = ConnectAppSession(GetParam());
    // A failed login ends SetUp here, before gf is taken from the session. TearDown still runs
    // then, and resetting the empty Store does nothing.
    ASSERT_TRUE(Session->ErrorStr.isEmpty()) << Session->ErrorStr.toStdString();
    gf = Session->gf;
    gf->Qvp_logstr = QStringLiteral("LOG");
    gf->StartPath = Home() + QLatin1Char('/');
    gf->AppName = QStringLiteral("app");
    gf->connectionname = QStringLiteral("app");
    gf->username = QStringLiteral("tester");
    gf->userroles = QStringLiteral("default");
    // The application variables loaded, none defined, as the window's loader leaves them.
    gf->AppVars = std::make_unique<TStringList>();
    QDir().mkpath(HomePath(QStringLiteral("Structures/app")));
    Store = std::make_unique<TQvProvider>(Session.get());
}

void StructTablesTest::TearDown()
{
    // The store was built on the session's raw pointer, so it goes before the session.
    Store.reset();
    Session.reset();
    DbOnServerTest::TearDown();
}

IXMLDocument StructTablesTest::StoreFixture(const QString& file, const QString& name)
{
    IXMLDocument doc = StructureFixture(file);
    const QString caption = doc->DocumentElement().Attributes(QStringLiteral("caption"));
    Store->SetStructure(QStringLiteral("tstructs"), name, caption, doc, false);
    return doc;
}

void StructTablesTest::StoreText(const QString& name, const QString& xml)
{
    IXMLDocument doc = LoadXMLData(xml);
    Store->SetStructure(QStringLiteral("tstructs"), name, doc->DocumentElement().Attributes(QStringLiteral("caption")),
                        doc, false);
}

QList<QStringList> StructTablesTest::Select(const QString& sql, const QStringList& values)
{
    return SelectRows(*Session, sql, values, QStringLiteral("<null>"));
}

int StructTablesTest::Count(const QString& sql, const QStringList& values)
{
    // Counts the rows returned, so a "select count(*)" passed here would give 1.
    return Select(sql, values).size();
}

void StructTablesTest::ExpectRows(const QString& file, const QString& name)
{
    const QString actual = StructureRows(*Session, name);
    EXPECT_EQ(actual.split(QLatin1Char('\n')), ExpectedStructureRows(file, actual));
}

int StructTablesTest::ClassicRowCount(const QString& name)
{
    int n = 0;
    // The table name is joined into the text because a name cannot be bound, while the structure's
    // name is. Two rows in one table and three in another give 5.
    for (const char* t : kClassicStructTables)
        n += Count(QStringLiteral("select tstruct from ") + QLatin1String(t) + QStringLiteral(" where tstruct = :t"),
                   {name});
    return n;
}
