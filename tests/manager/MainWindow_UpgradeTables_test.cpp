// "Upgrade Version" from the main window over the table and routine steps: an application made by
// Create Application, some of its tables and routines removed or narrowed as an older version
// had them, its stored version set back, and the run from the Upgrade button; then what the
// platform finds in the schema.

#include "WindowTestSupport.h"

#include "TransferTestSupport.h"
#include "UpgradeMessage.h"

#include "uAppTables.h"
#include "uDBManager.h"

#include <QDir>

namespace {

// Fixture for one application per test. Prepare makes it, lets the test strip it down and sets its
// stored version back. Upgrade then runs the upgrade and signs in again, and Of queries the schema
// through that new session, so the three belong in this order.
class UpgradeTablesWindow : public MainWindowTest {
protected:
    void TearDown() override
    {
        // Server stays empty when the test was skipped for want of one, and then there is nothing
        // to drop.
        if (Server)
            DropApplicationUser(*Server, Prefix, App);
        MainWindowTest::TearDown();
    }

    // Clearing the recorder just before the click means that any text found afterwards comes from
    // this sign-in, and a message counts as a failure.
    void SignInForUpgrade()
    {
        Choose("cbApplist", App);
        Edit("ebAppusername")->setText(QStringLiteral("admin"));
        Edit("ebAppPwd")->setText(TAppTables::DefaultAdminPassword());
        Rec.Clear();
        Button("btnCntappsubmit")->click();
        ASSERT_TRUE(Texts().isEmpty()) << Texts().join(" | ").toStdString();
    }

    // A new application, signed in for the upgrade; older-version changes are made by older.
    void Prepare(const char* prefix, const char* type, const char* key, const char* folder, const QString& version,
                 const std::function<void(TDBManager&)>& older)
    {
        Prefix = prefix;
        QV_REQUIRE_SERVER(server, prefix);
        Server = server;
        DropApplicationUser(server, prefix, App);
        Command("Create Application");
        SignIn(server, QLatin1String(type));
        Rec.Clear();
        Create(App, QStringLiteral("Upgrade"), QStringLiteral("Upg_pw1"));
        ASSERT_EQ(Texts(), QStringList({QStringLiteral("Application %1 has been created successfully").arg(App)}));
        // The default-structure folders the newer versions ship, and the scripts of 10.3.
        const QString base = QStringLiteral("QvpDefStructs/") + QLatin1String(folder) + u'/';
        // A missing version folder stops an upgrade before it changes anything, while an empty one
        // is enough here. For MariaDB the path mixes two spellings, as in
        // QvpDefStructs/MySQL/mysql_ImpStruct_10.3.
        for (const char* v : {"10.3", "10.4", "10.5", "10.8", "11.0"})
            QDir().mkpath(HomePath(base + key + "_ImpStruct_" + v));
        WriteHomeFile(base + "Patches/ScriptsForUpgrade/" + key + "_UpgradeScripts_10.3.sql", "<<\nselect 1\n>>\n");
        Command("Upgrade Version");
        SignInForUpgrade();
        older(*Window->Session());
        ExecOn(*Window->Session(), QStringLiteral("update qvprops set props = replace(props, 'appverno=\"11.0.0.0\"', "
                                                  "'appverno=\"%1\"') where name = 'app'")
                                       .arg(version));
        // The panel shows the version read at sign-in, so the session is closed and opened again
        // to pick up the changed row.
        Button("btnUappCancel")->click();
        SignInForUpgrade();
        ASSERT_EQ(Edit("ebUappCurrentver")->text(), version);
    }

    // The upgrade, then a fresh sign-in to look at the schema.
    void Upgrade()
    {
        Rec.Clear();
        Button("btnUappUpgrade")->click();
        ASSERT_FALSE(Texts().isEmpty());
        // A count of failed statements is stripped before comparing, so this check accepts an
        // upgrade that reports some. The tests' own schema queries show whether the changes
        // arrived.
        EXPECT_EQ(WithoutFailedStatements(Texts().first()), App.toUpper() + " application has been upgraded successfully ");
        // The upgrade ends its session, and Of needs a live one.
        Command("Upgrade Version");
        SignInForUpgrade();
        EXPECT_EQ(Edit("ebUappCurrentver")->text(), "11.0.0.0");
    }

    // Gives one string per row, with columns joined by a bar, as in "qvapijobdetails|100".
    QStringList Of(const QString& sql) { return RowsOf(*Window->Session(), sql); }

    std::optional<TestServer> Server;
    const char* Prefix = "PG";
    QString App = UniqueAppName(QStringLiteral("upgapp"));
};

} // namespace

TEST_F(UpgradeTablesWindow, PostgreSqlFrom10_8GetsTheJobTablesWideJobIdsAndTheScriptFunctions)
{
    Prepare("PG", "Postgre", "postgre", "Postgre", "10.8.0.0", [](TDBManager& dbm) {
        for (const char* t : {"emaildetails", "qvimpjobs", "qvprintdetails"})
            ExecOn(dbm, QStringLiteral("drop table %1").arg(QLatin1String(t)));
        // Narrowed to 50, so a length of 100 afterwards can only come from the upgrade.
        ExecOn(dbm, "alter table qvimpdatauploadjobs alter column jobid type varchar(50)");
        ExecOn(dbm, "drop function pr_executescript_new(character varying)");
    });
    // A skip or failed assertion inside Prepare returns only from Prepare, so the test has to stop
    // itself here.
    if (IsSkipped() || HasFailure())
        return;
    Upgrade();
    EXPECT_EQ(Of("select table_name from information_schema.tables where table_schema = current_schema() and "
                 "table_name in ('emaildetails', 'qvimpjobs', 'qvprintdetails') order by 1"),
              QStringList({"emaildetails", "qvimpjobs", "qvprintdetails"}));
    EXPECT_EQ(Of("select character_maximum_length from information_schema.columns where table_schema = "
                 "current_schema() and table_name = 'qvimpdatauploadjobs' and column_name = 'jobid'"),
              QStringList({"100"}));
    EXPECT_EQ(Of(QStringLiteral("select routine_name from information_schema.routines where routine_schema = '%1' "
                                "and routine_name = 'pr_executescript_new'")
                     .arg(Window->Session()->LoginUser)),
              QStringList({"pr_executescript_new"}));
}

// Starts further back than the PostgreSQL test, so the steps of more versions run, and two job
// tables are narrowed instead of one.
TEST_F(UpgradeTablesWindow, MariaDbFrom10_2GetsTheWebTablesAndWideJobIds)
{
    Prepare("MY", "MariaDB", "mysql", "MySQL", "10.2.0.0", [](TDBManager& dbm) {
        for (const char* t : {"qvpweblogs", "qvpws_config", "emaildetails"})
            ExecOn(dbm, QStringLiteral("drop table %1").arg(QLatin1String(t)));
        ExecOn(dbm, "alter table qvimpdatauploadjobs modify jobid varchar(50)");
        ExecOn(dbm, "alter table qvapijobdetails modify jobid varchar(50)");
    });
    if (IsSkipped() || HasFailure())
        return;
    Upgrade();
    // Table names are lowered on both sides of the check because their stored case depends on the
    // server's settings.
    EXPECT_EQ(Of("select lower(table_name) from information_schema.tables where table_schema = database() and "
                 "lower(table_name) in ('emaildetails', 'qvpweblogs', 'qvpws_config') order by 1"),
              QStringList({"emaildetails", "qvpweblogs", "qvpws_config"}));
    EXPECT_EQ(Of("select lower(table_name), character_maximum_length from information_schema.columns where "
                 "table_schema = database() and lower(table_name) in ('qvimpdatauploadjobs', 'qvapijobdetails') and "
                 "lower(column_name) = 'jobid' order by 1"),
              QStringList({"qvapijobdetails|100", "qvimpdatauploadjobs|100"}));
}
