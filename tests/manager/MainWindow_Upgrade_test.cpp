// "Upgrade Version" driven from the main window on the PostgreSQL and MariaDB of
// scripts/test-servers: an application made by Create Application whose settings row says
// 10.2.0.0, the shipped upgrade script and default-structure folders of the newer versions with
// patches that leave marker tables, and the run from the Upgrade button to the version written.

#include "WindowTestSupport.h"

#include "TransferTestSupport.h"

#include "uAppTables.h"
#include "uDBManager.h"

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

class WindowUpgrade : public MainWindowTest, public ::testing::WithParamInterface<TServerCase> {
protected:
    void TearDown() override
    {
        if (Server)
            DropApplicationUser(*Server, GetParam().Prefix, App);
        MainWindowTest::TearDown();
    }

    void CreateApp()
    {
        DropApplicationUser(*Server, GetParam().Prefix, App);
        Command("Create Application");
        SignIn(*Server, QLatin1String(GetParam().Type));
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

    QString Base() const { return HomePath(QStringLiteral("QvpDefStructs/") + GetParam().Folder + u'/'); }

    // The material of an upgrade from 10.2.0.0: the five default-structure folders (the first
    // with a definition file and its before and after patches) and the script of 10.3.
    void ShipMaterial()
    {
        const QString key = QLatin1String(GetParam().Key);
        for (const char* v : {"10.3", "10.4", "10.5", "10.8", "11.0"})
            QDir().mkpath(Base() + key + "_ImpStruct_" + v);
        const QString first = QStringLiteral("QvpDefStructs/") + GetParam().Folder + u'/' + key + "_ImpStruct_10.3/";
        WriteHomeFile(first + "qvdemo.xml", "<root/>");
        WriteHomeFile(first + "Patches/BeforeStructImport/" + key + "Scripts_Before_Struct_Import.sql",
                      "<<\ncreate table upgbefore (id int)\n>>\n");
        WriteHomeFile(first + "Patches/AfterStructImport/" + key + "Scripts_After_Struct_Import.sql",
                      "<<\ncreate table upgafter (id int)\n>>\n");
        WriteHomeFile(QStringLiteral("QvpDefStructs/") + GetParam().Folder + "/Patches/ScriptsForUpgrade/" + key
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

INSTANTIATE_TEST_SUITE_P(Servers, WindowUpgrade, ::testing::ValuesIn(kServers));

} // namespace

TEST_P(WindowUpgrade, AnApplicationAt10_2IsUpgradedWithTheShippedMaterial)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    CreateApp();
    ASSERT_FALSE(HasFailure());
    ShipMaterial();
    StoreOldVersion();
    ASSERT_FALSE(HasFailure());

    Rec.Clear();
    Button("btnUappUpgrade")->click();
    const QString folder = Base() + GetParam().Key + "_ImpStruct_10.3/";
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
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    CreateApp();
    ASSERT_FALSE(HasFailure());
    ShipMaterial();
    const QString key = QLatin1String(GetParam().Key);
    QDir(Base() + key + "_ImpStruct_10.5").removeRecursively();
    StoreOldVersion();
    ASSERT_FALSE(HasFailure());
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
