// "Upgrade Version" driven from the main window on the PostgreSQL and MariaDB of
// scripts/test-servers: an application made by Create Application whose settings row says
// 10.2.0.0, the shipped upgrade script and default-structure folders of the newer versions with
// patches that leave marker tables, and the run from the Upgrade button to the version written.

#include "WindowTestSupport.h"

#include "TransferTestSupport.h"

#include "Errors.h"
#include "uAppTables.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDbDrivers.h"
#include "uUpdateMgr.h"

#include <QDir>
#include <QFile>

namespace {

struct TServerCase {
    const char* Prefix;
    const char* Type;
    const char* Key; // the database type key of the session (a MariaDB session reads "mysql")
    const char* Folder;
};

std::ostream& operator<<(std::ostream& os, const TServerCase& c)
{
    return os << c.Type;
}

const TServerCase kServers[] = {{"PG", "Postgre", "postgre", "Postgre"}, {"MY", "MariaDB", "mysql", "MySQL"}};

class UpgradeWindowTest : public MainWindowTest {
protected:
    virtual const TServerCase& Case() const = 0;

    void TearDown() override
    {
        if (Server)
            DropApplicationUser(*Server, Case().Prefix, App);
        MainWindowTest::TearDown();
    }

    void CreateApp()
    {
        DropApplicationUser(*Server, Case().Prefix, App);
        Command("Create Application");
        SignIn(*Server, QLatin1String(Case().Type));
        Rec.Clear();
        Create(App, QStringLiteral("Upgrade"), QStringLiteral("Upg_pw1"));
        ASSERT_EQ(Texts(), QStringList({QStringLiteral("Application %1 has been created successfully").arg(App)}));
    }

    // Signs in to the application for Upgrade Version.
    void SignInForUpgrade()
    {
        Choose("cbApplist", App);
        Edit("ebAppusername")->setText(QStringLiteral("admin"));
        Edit("ebAppPwd")->setText(TAppTables::DefaultAdminPassword());
        Rec.Clear();
        Button("btnCntappsubmit")->click();
        ASSERT_TRUE(Texts().isEmpty()) << Texts().join(" | ").toStdString();
    }

    // The application's stored version set back to 10.2.0.0, and the panel prepared again.
    void StoreOldVersion()
    {
        Command("Upgrade Version");
        SignInForUpgrade();
        EXPECT_EQ(Edit("ebUappCurrentver")->text(), "11.0.0.0");
        EXPECT_FALSE(Button("btnUappUpgrade")->isEnabled()) << "nothing to upgrade";
        ExecOn(*Window->Session(), "update qvprops set props = replace(props, 'appverno=\"11.0.0.0\"', "
                                   "'appverno=\"10.2.0.0\"') where name = 'app'");
        Button("btnUappCancel")->click();
        EXPECT_EQ(Window->Store(), nullptr);
        SignInForUpgrade();
        EXPECT_EQ(Edit("ebUappCurrentver")->text(), "10.2.0.0");
        EXPECT_EQ(Edit("ebUappTargetver")->text(), "11.0.0.0");
        EXPECT_TRUE(Button("btnUappUpgrade")->isEnabled());
    }

    // A new application whose stored version says 10.2.0.0, the material of its upgrade shipped,
    // signed in for the upgrade.
    void PrepareAt10_2()
    {
        QV_REQUIRE_SERVER(server, Case().Prefix);
        Server = server;
        CreateApp();
        if (HasFailure())
            return;
        ShipMaterial();
        StoreOldVersion();
    }

    QString Base() const { return HomePath(QStringLiteral("QvpDefStructs/") + Case().Folder + u'/'); }

    // The material of an upgrade from 10.2.0.0: the five default-structure folders (the first
    // with a definition file and its before and after patches) and the script of 10.3.
    void ShipMaterial()
    {
        const QString key = QLatin1String(Case().Key);
        for (const char* v : {"10.3", "10.4", "10.5", "10.8", "11.0"})
            QDir().mkpath(Base() + key + "_ImpStruct_" + v);
        const QString first = QStringLiteral("QvpDefStructs/") + Case().Folder + u'/' + key + "_ImpStruct_10.3/";
        WriteHomeFile(first + "qvdemo.xml", "<root/>");
        WriteHomeFile(first + "Patches/BeforeStructImport/" + key + "Scripts_Before_Struct_Import.sql",
                      "<<\ncreate table upgbefore (id int)\n>>\n");
        WriteHomeFile(first + "Patches/AfterStructImport/" + key + "Scripts_After_Struct_Import.sql",
                      "<<\ncreate table upgafter (id int)\n>>\n");
        WriteHomeFile(QStringLiteral("QvpDefStructs/") + Case().Folder + "/Patches/ScriptsForUpgrade/" + key
                          + "_UpgradeScripts_10.3.sql",
                      "<<\ncreate table upgscript (id int)\n>>\n");
    }

    // The marker tables that exist, and the stored version, through a fresh sign-in.
    QStringList Markers()
    {
        Command("Upgrade Version");
        SignInForUpgrade();
        const QStringList rows = RowsOf(*Window->Session(),
                                        "select table_name from information_schema.tables where table_name in "
                                        "('upgbefore', 'upgafter', 'upgscript') order by table_name");
        return rows;
    }

    std::optional<TestServer> Server;
    QString App = QStringLiteral("upgapp");
};

class WindowUpgrade : public UpgradeWindowTest, public ::testing::WithParamInterface<TServerCase> {
protected:
    const TServerCase& Case() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Servers, WindowUpgrade, ::testing::ValuesIn(kServers));

// What only one of the servers does.
class PgWindowUpgrade : public UpgradeWindowTest {
protected:
    const TServerCase& Case() const override { return kServers[0]; }
};

class MyWindowUpgrade : public UpgradeWindowTest {
protected:
    const TServerCase& Case() const override { return kServers[1]; }
};

} // namespace

TEST_P(WindowUpgrade, AnApplicationAt10_2IsUpgradedWithTheShippedMaterial)
{
    PrepareAt10_2();
    if (IsSkipped() || HasFailure())
        return;

    Rec.Clear();
    Button("btnUappUpgrade")->click();
    const QString folder = Base() + Case().Key + "_ImpStruct_10.3/";
    EXPECT_EQ(Texts(), QStringList({"UPGAPP application has been upgraded successfully ",
                                    "The definitions of these default-structure folders were not imported, since "
                                    "the definition import is not available:\r"
                                        + folder}));
    EXPECT_EQ(Window->Store(), nullptr) << "the session ends with the upgrade";
    EXPECT_TRUE(QFile::exists(HomePath("RunPatchesTrace_US_0.txt")));
    EXPECT_TRUE(QFile::exists(HomePath("RunPatchesTrace_VerBSImport.txt")));

    EXPECT_EQ(Markers(), QStringList({"upgafter", "upgbefore", "upgscript"}));
    EXPECT_EQ(Edit("ebUappCurrentver")->text(), "11.0.0.0");
    EXPECT_FALSE(Button("btnUappUpgrade")->isEnabled());
}

TEST_P(WindowUpgrade, AMissingFolderStopsTheUpgradeBeforeAnythingChanges)
{
    PrepareAt10_2();
    if (IsSkipped() || HasFailure())
        return;
    const QString key = QLatin1String(Case().Key);
    QDir(Base() + key + "_ImpStruct_10.5").removeRecursively();
    const QStringList tablesBefore = RowsOf(*Window->Session(), "select count(*) from information_schema.tables");

    Rec.Clear();
    Button("btnUappUpgrade")->click();
    EXPECT_EQ(Texts(), QStringList({"Following files are missing under " + Base() + "Patches/ScriptsForUpgrade/\r\r"
                                        + key + "_ImpStruct_10.5/\r\rPlease place the files to continue the process.",
                                    "Failed to upgrade application"}));
    EXPECT_TRUE(Markers().isEmpty());
    EXPECT_EQ(RowsOf(*Window->Session(), "select count(*) from information_schema.tables"), tablesBefore);
    EXPECT_EQ(Edit("ebUappCurrentver")->text(), "10.2.0.0");
}

TEST_F(PgWindowUpgrade, AFatalFailureAtALateStepLeavesTheApplicationAsItWas)
{
    PrepareAt10_2();
    if (IsSkipped() || HasFailure())
        return;

    // An early step changes the schema and commits as a save does; the last step fails fatally.
    Window->OnUpgradeManager = [this](TupdateMgr& m) {
        m.SetStep("createqvpdraft", [&m, this] {
            m.ExecStatement("create table upgstep (id int)");
            TDBManager& dbm = *Window->Session();
            dbm.StartTransaction(dbm.Connection->ConnectionName);
            m.ExecStatement("insert into upgstep values (1)");
            dbm.Commit(dbm.Connection->ConnectionName);
        });
        m.StepHook = [](const QString& step, bool starting) {
            if (starting && step == "alterquverajobstables")
                throw EUpgradeFatal("the connection to the server was lost");
        };
    };
    Rec.Clear();
    Button("btnUappUpgrade")->click();
    Window->OnUpgradeManager = nullptr;
    EXPECT_EQ(Texts(), QStringList({"the connection to the server was lost", "Failed to upgrade application"}));
    EXPECT_TRUE(Markers().isEmpty());
    EXPECT_EQ(RowsOf(*Window->Session(), "select count(*) from information_schema.tables where table_name = 'upgstep'"),
              QStringList({"0"}))
        << "the step's commit was a savepoint of the upgrade's transaction";
    EXPECT_EQ(Edit("ebUappCurrentver")->text(), "10.2.0.0");
}

// PostgreSQL keeps a second upgrade waiting on the settings row; on MariaDB the first DDL ends
// that lock, and the session lock refuses the second one.
TEST_F(MyWindowUpgrade, ASecondUpgradeOfTheSameApplicationIsRefused)
{
    PrepareAt10_2();
    if (IsSkipped() || HasFailure())
        return;

    TPlainConnection other(*Server, "MY");
    const QString lock = TfmQvpmanger::UpgradeLockName(Window->Session()->Connection->ProjectName);
    ASSERT_EQ(other.Scalar("select get_lock('" + lock + "', 0)"), "1");
    Rec.Clear();
    Button("btnUappUpgrade")->click();
    EXPECT_EQ(Texts(), QStringList({"Another upgrade of this application is running. Please try again when it has ended.",
                                    "Failed to upgrade application"}));
    EXPECT_TRUE(Markers().isEmpty());
    EXPECT_EQ(Edit("ebUappCurrentver")->text(), "10.2.0.0");
}

TEST_F(MyWindowUpgrade, ARunCutOffIsResumedFromTheJournal)
{
    PrepareAt10_2();
    if (IsSkipped() || HasFailure())
        return;
    QStringList started;
    bool cut = true;
    Window->OnUpgradeManager = [&](TupdateMgr& m) {
        m.StepHook = [&](const QString& step, bool starting) {
            if (!starting)
                return;
            started << step;
            if (cut && step == "updateiviewtables")
                throw EUpgradeFatal("the connection to the server was lost");
        };
    };
    Rec.Clear();
    Button("btnUappUpgrade")->click();
    EXPECT_EQ(Texts(), QStringList({"the connection to the server was lost", "Failed to upgrade application"}));
    EXPECT_TRUE(Markers().isEmpty());
    EXPECT_EQ(Edit("ebUappCurrentver")->text(), "10.2.0.0");
    EXPECT_EQ(RowsOf(*Window->Session(), "select item from qvupgradejournal where done is null"),
              QStringList({"row 168 10.9.0.0 updateiviewtables"}))
        << "the item cut off is started, not done";
    EXPECT_EQ(RowsOf(*Window->Session(), "select count(*) from qvupgradejournal where done is not null"),
              QStringList({QString::number(started.size() - 1)}));

    // The second run skips what is done and repeats the item cut off.
    cut = false;
    started.clear();
    Rec.Clear();
    Button("btnUappUpgrade")->click();
    Window->OnUpgradeManager = nullptr;
    ASSERT_EQ(Texts().value(0), "UPGAPP application has been upgraded successfully ");
    EXPECT_EQ(started, QStringList({"updateiviewtables", "updateqvusersforrepostgenmap", "addquverajobstables",
                                    "alterquverajobstables"}));
    EXPECT_EQ(Markers(), QStringList({"upgafter", "upgbefore", "upgscript"}));
    EXPECT_EQ(Edit("ebUappCurrentver")->text(), "11.0.0.0");
    EXPECT_EQ(RowsOf(*Window->Session(), "select count(*) from qvupgradejournal"), QStringList({"0"}));
}
