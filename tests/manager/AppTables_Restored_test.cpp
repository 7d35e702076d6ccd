// The connection of a database restored onto Microsoft SQL Server, as the statements it sends
// (the server cannot run here): the checks, the login made only when missing and without any
// server role, the schema that owns tstructs as the user's default, and the failures.

#include "AppTablesTestSupport.h"

#include "Errors.h"
#include "uDBManager.h"
#include "uInstallSettings.h"

namespace {

// Checks how an existing database gets its connection by comparing the statements
// CreateDbConnection would send. Each test records them in a list and decides with AnswerQueries
// what the server seems to know, which steers the path: database there or not, login there or not,
// and the owner of tstructs. The recording also shows how far a failing call came.
class AppTablesRestored : public AppTablesTest {};

} // namespace

TEST_F(AppTablesRestored, MakesTheMissingLoginAndMapsTheUserUnderTheTablesSchema)
{
    auto dbm = BareSession(QStringLiteral("ms sql"), QStringLiteral("sa"));
    auto a = NewAppTables(*dbm, QStringLiteral("ms sql"), QStringLiteral("sa"), QString());
    QStringList sent;
    TAppTablesProbe::RecordStatements(*a, sent);
    // Just the query for the database finds a row, so the login counts as missing and is created.
    // The value function answers "sales", which becomes the default schema.
    TAppTablesProbe::AnswerQueries(
        *a, [](const QString& q) { return q.startsWith(QLatin1String("select * from sys.databases")); },
        [](const QString&) { return QStringLiteral("sales"); });
    EXPECT_TRUE(a->CreateDbConnection(QStringLiteral("ErpRestored")));
    // Read from the settings instead of being written out, so the expected statement follows the
    // installation.
    const QString pwd = DefaultDbPassword();
    // The whole list is compared, so the order counts too. The login comes before the user that is
    // made for it, and "use" comes before both the search for tstructs and the user, because these
    // work in the current database.
    EXPECT_EQ(sent, QStringList({
                        "select * from sys.databases where name ='ErpRestored'",
                        "SELECT name FROM sys.server_principals WHERE TYPE IN ('S')and name not like '%##%' and "
                        "name = 'ErpRestored'",
                        "create login [ErpRestored] with password = '" + pwd
                            + "',default_database= [ErpRestored], check_policy = off",
                        "use [ErpRestored]",
                        "select User_Name(uid) as schemaname from sysObjects where xtype = 'U' and "
                        "Object_Name(id) = 'tstructs'",
                        "CREATE USER [ErpRestored] FOR LOGIN [ErpRestored]",
                        "ALTER USER [ErpRestored] WITH DEFAULT_SCHEMA=[sales]",
                        "EXEC sp_addrolemember'db_owner','ErpRestored'",
                    }));
}

TEST_F(AppTablesRestored, AnExistingLoginIsReusedAndDboIsTheDefaultSchema)
{
    auto dbm = BareSession(QStringLiteral("ms sql"), QStringLiteral("sa"));
    auto a = NewAppTables(*dbm, QStringLiteral("ms sql"), QStringLiteral("sa"), QString());
    QStringList sent;
    TAppTablesProbe::RecordStatements(*a, sent);
    // Both checks find their row here, and no owner of tstructs is reported; the fallback is then
    // dbo.
    TAppTablesProbe::AnswerQueries(*a, [](const QString&) { return true; }, [](const QString&) { return QString(); });
    EXPECT_TRUE(a->CreateDbConnection(QStringLiteral("erp")));
    EXPECT_FALSE(sent.join('\n').contains("create login"));
    EXPECT_FALSE(sent.join('\n').contains("sp_addsrvrolemember"));
    EXPECT_TRUE(sent.contains("ALTER USER [erp] WITH DEFAULT_SCHEMA=[dbo]"));
}

TEST_F(AppTablesRestored, AMissingDatabaseOrAnUnsafeNameStopsBeforeAnythingIsMade)
{
    auto dbm = BareSession(QStringLiteral("ms sql"), QStringLiteral("sa"));
    auto a = NewAppTables(*dbm, QStringLiteral("ms sql"), QStringLiteral("sa"), QString());
    QStringList sent;
    TAppTablesProbe::RecordStatements(*a, sent);
    // No answers are set, and the database query finds nothing: it is the one statement sent
    // before the error.
    try {
        a->CreateDbConnection(QStringLiteral("erp"));
        ADD_FAILURE() << "no error";
    } catch (const EQvError& e) {
        EXPECT_EQ(e.Message(), "DB User erp not exists in given MS SQL Server");
    }
    EXPECT_EQ(sent.size(), 1);
    sent.clear();
    // A "]" would end the bracketed name inside a statement. Such a name is refused before the
    // first query, so the cleared list stays empty.
    EXPECT_THROW(a->CreateDbConnection(QStringLiteral("erp]; drop database x; --")), EQvError);
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(LogText().contains("\\uAppTables\\CreateDbConnection - DB User erp not exists"));
}
