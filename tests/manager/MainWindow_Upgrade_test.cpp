// "Upgrade Version" driven from the main window on the PostgreSQL and MariaDB of
// scripts/test-servers: an application made by Create Application whose settings row says
// 10.2.0.0, the shipped upgrade script and default-structure folders of the newer versions with
// patches that leave marker tables, and the run from the Upgrade button to the version written.

#include "WindowTestSupport.h"

#include "DbTestSupport.h"
#include "uSessionLock.h"

#include "OldApplication.h"
#include "SchemaCatalogue.h"

#include "AppTablesTestSupport.h"
#include "TransferTestSupport.h"
#include "UpgradeMessage.h"

#include "Errors.h"
#include "StringList.h"
#include "TextUtils.h"
#include "uDefinitionIndexes.h"
#include "uExportRRU.h"
#include "uImportRRUDef.h"
#include "uAppTables.h"
#include "uCompress.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDbDrivers.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uInstallSettings.h"
#include "uPropsXML.h"
#include "uQvProvider.h"
#include "uReplyDeadline.h"
#include "uSaveTstruct.h"
#include "uStructDef.h"
#include "uStructUpgrade.h"
#include "uUpdateMgr.h"
#include "uUpdateMgrVerDetails.h"
#include "uViewDef.h"
#include "uXDS.h"
#include "uiViewXML.h"

#include <functional>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>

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

// The material shipped with the program, in the source tree.
QString ShippedMaterial()
{
    return QStringLiteral(QV_SHIPPED_DIR);
}

// Copies every file of the folder from into to, sub-folders included.
void CopyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::AllDirs | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (it.fileInfo().isDir())
            continue;
        const QString target = to + QDir(from).relativeFilePath(file);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::remove(target);
        QFile::copy(file, target);
    }
}

class UpgradeWindowTest : public MainWindowTest {
protected:
    virtual const TServerCase& Case() const = 0;

    // The MariaDB database of the signed-in application, and the query taking the upgrade's
    // session lock there as the database layer names it: a hex hash of the database and the
    // upgrade's name.
    QString AppDatabase() { return RowsOf(*Window->Session(), "select database()").value(0); }
    // (The application's lock secret is made first, as the first lock makes it.)
    QString TakeUpgradeLock(const QString& db)
    {
        const QString lock = TfmQvpmanger::UpgradeLockName(Window->Session()->Connection->ProjectName);
        TSessionLock(*Window->Session()).Take(QStringLiteral("secret/made"));
        const QString secret = RowsOf(*Window->Session(), "select lockvalue from qvsessionlocks where lockname = "
                                                          "'secret'")
                                   .value(0);
        return "select get_lock(concat('qvp.', md5('" + db + "/" + secret + "/" + lock + "')), 0)";
    }

    void TearDown() override
    {
        if (Server)
            for (const QString& app : Made)
                DropApplicationUser(*Server, Case().Prefix, app);
        MainWindowTest::TearDown();
    }

    void CreateApp()
    {
        DropApplicationUser(*Server, Case().Prefix, App);
        Made << App;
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

    // The application's stored version set back to version ("" takes the attribute away), and
    // the panel prepared again.
    void StoreOldVersion(const QString& version = QStringLiteral("10.2.0.0"))
    {
        Command("Upgrade Version");
        SignInForUpgrade();
        EXPECT_EQ(Edit("ebUappCurrentver")->text(), "11.0.0.0");
        EXPECT_FALSE(Button("btnUappUpgrade")->isEnabled()) << "nothing to upgrade";
        const QString attribute = version.isEmpty() ? QString() : QStringLiteral("appverno=\"%1\"").arg(version);
        ExecOn(*Window->Session(), "update qvprops set props = replace(props, 'appverno=\"11.0.0.0\"', '" + attribute
                                       + "') where name = 'app'");
        Button("btnUappCancel")->click();
        EXPECT_EQ(Window->Store(), nullptr);
        SignInForUpgrade();
        EXPECT_EQ(Edit("ebUappCurrentver")->text(), version.isEmpty() ? QStringLiteral("7.4.3.0") : version);
        EXPECT_EQ(Edit("ebUappTargetver")->text(), "11.0.0.0");
        EXPECT_TRUE(Button("btnUappUpgrade")->isEnabled());
    }

    // A new application made with the shipped default structures, its stored version set back,
    // signed in for the upgrade.
    void PrepareShippedAt(const QString& version)
    {
        CopyShippedMaterial();
        CreateApp();
        if (HasFailure())
            return;
        StoreOldVersion(version);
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

    // The signed-in application laid out as one of the oldest version: structure tables that came
    // later than its structures (qvptstructs and the pop-up frames' table made at 9.8 and 9.5, the
    // field layout columns at 10.8), its structure tables empty, and no inbox iview row.
    void ToOldestLayout()
    {
        for (const char* statement :
             {"drop table qvptstructs", "drop table qvppopdc", "alter table qvpflds drop column tlhw",
              "alter table qvpflds drop column lbltlhw", "delete from qvpflds", "delete from qvpdc",
              "delete from iviewmain where lower(iname) = 'inbox'"})
            ExecOn(*Window->Session(), QLatin1String(statement));
    }
    // What the definition rows of the signed-in application hold, as far as the upgrade writes
    // them: the structure tables' and iview tables' counts, the inbox's parameter row, and the
    // pages with their page type.
    QStringList DefinitionRows()
    {
        QStringList rows;
        for (const char* table : {"qvptstructs", "qvpflds", "qvpdc", "iviewmain", "iviewcols", "iviewparams",
                                  "iviewsql", "iviews", "tstructs"})
            rows << QLatin1String(table) + u'=' +
                        RowsOf(*Window->Session(), QStringLiteral("select count(*) from %1").arg(QLatin1String(table)))
                            .join(u',');
        rows << RowsOf(*Window->Session(), "select pname, pord, ordno from iviewparams where lower(iname) = 'inbox'");
        rows << RowsOf(*Window->Session(), "select name, coalesce(pagetype, '<null>') from qvpages order by name");
        return rows;
    }
    // The entries of the upgrade's additions whose column is missing on the signed-in application.
    QStringList AdditionsWithoutTheirColumn()
    {
        TupdateMgr m(Window->Store());
        return m.AdditionsWithoutTheirColumn();
    }

    // The material shipped for the server's database folder, as the program's folder holds it.
    void CopyShippedMaterial() { CopyTree(ShippedMaterial() + Case().Folder + u'/', Base()); }

    // The shipped material, with markers: the first default-structure folder of an upgrade from
    // 10.2.0.0 has a definition file and before and after patches that make tables, and the
    // script of 10.3 makes one.
    void ShipMaterial()
    {
        CopyShippedMaterial();
        const QString key = QLatin1String(Case().Key);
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
    QString App = UpgradeAppName(QStringLiteral("upgapp"));
    QStringList Made; // the applications the test made, dropped when it ends

    // The upgrade ended at the lost connection, told in one sentence with what stayed (all of it
    // one transaction on PostgreSQL, step by step elsewhere); the server's own text is in the log.
    void ExpectLostConnection()
    {
        ASSERT_EQ(Texts().size(), 2) << Texts().join(" | ").toStdString();
        EXPECT_EQ(Texts()[0], Case().Prefix == QLatin1String("PG")
                                  ? "The connection to the server was lost; nothing of the upgrade was kept."
                                  : "The connection to the server was lost; the steps it completed are kept, and "
                                    "the next Upgrade goes on after them.");
        EXPECT_EQ(Texts()[1], "Failed to upgrade application");
        EXPECT_EQ(Label("lblUstatus")->text(), "");
        const QString log = ReadHomeFile(QStringLiteral("Errorslog/qvpmgrerrorlog.txt"));
        bool raw = false;
        for (const QString& line : log.split(u'\n'))
            raw = raw || (line.contains("\\uQvpmanger\\UpdateVersion - ") && HasLostConnectionWords(line)
                          && !line.contains("The connection to the server was lost"));
        EXPECT_TRUE(raw) << log.toStdString();
    }

    // The application's tables and columns, as the session sees them.
    QStringList SchemaColumns()
    {
        return RowsOf(*Window->Session(), "select table_name, column_name, column_type, is_nullable from "
                                          "information_schema.columns where table_schema = database() order by 1, 2");
    }
};

// The lines of the log file that name a failed statement's step.
QStringList ReadLogLines(const QString& logFile)
{
    QFile f(logFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n').filter("Upgrade step ");
}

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
    // The panel's values are shown, not asked for: none takes the focus or looks editable.
    for (const char* name : {"ebUappdbusername", "ebUappCurrentver", "ebUappTargetver"}) {
        SCOPED_TRACE(name);
        QLineEdit* e = Edit(name);
        EXPECT_TRUE(e->isReadOnly());
        EXPECT_EQ(e->focusPolicy(), Qt::NoFocus);
        EXPECT_NE(Window->focusWidget(), e);
        EXPECT_EQ(e->palette().color(QPalette::Base), e->palette().color(QPalette::Window));
    }
    EXPECT_FALSE(Edit("ebUappdbusername")->text().isEmpty());

    // The first folder also brings the customer master, which the application was made without.
    const QString folder = Base() + Case().Key + "_ImpStruct_10.3/";
    ASSERT_TRUE(QFile::copy(ShippedMaterial() + Case().Folder + "/custm.trn", folder + "custm.trn"));
    EXPECT_TRUE(RowsOf(*Window->Session(), "select name from tstructs where name = 'custm'").isEmpty());
    Rec.Clear();
    Button("btnUappUpgrade")->click();
    ASSERT_EQ(Texts().size(), 1) << Texts().join(" | ").toStdString();
    // The steps try objects that are there already and forms of other servers: none of that is
    // counted, so a clean run says nothing more.
    EXPECT_EQ(Texts()[0], UpgradedSuccessfully(App));
    EXPECT_TRUE(QFile::exists(folder + "custm.trn")) << "the shipped folder is left as it was";
    EXPECT_EQ(Window->Store(), nullptr) << "the session ends with the upgrade";
    EXPECT_TRUE(QFile::exists(HomePath("RunPatchesTrace_US_0.txt")));
    EXPECT_TRUE(QFile::exists(HomePath("RunPatchesTrace_VerBSImport.txt")));

    EXPECT_EQ(Markers(), QStringList({"upgafter", "upgbefore", "upgscript"}));
    EXPECT_EQ(Edit("ebUappCurrentver")->text(), "11.0.0.0");
    EXPECT_FALSE(Button("btnUappUpgrade")->isEnabled());
    // The folder's definition was imported with its table.
    EXPECT_EQ(RowsOf(*Window->Session(), "select distinct name from tstructs where name = 'custm'"), QStringList({"custm"}));
    EXPECT_EQ(RowsOf(*Window->Session(), "select count(*) from information_schema.tables where lower(table_name) = "
                                         "'customer'"),
              QStringList({"1"}));
}

// A statement that fails for a reason of its own (the table it alters is gone) is counted, and
// the log names it with its step; the objects that are there already are not among them. The
// application stays at its version, and the next Upgrade runs only the items that failed: the
// same statements fail again, and nothing else is counted.
TEST_P(WindowUpgrade, AStatementThatLeftSomethingUndoneIsCountedAndKeepsTheVersion)
{
    PrepareAt10_2();
    if (IsSkipped() || HasFailure())
        return;
    ExecOn(*Window->Session(), "drop table qvworkflow");
    const QString logFile = HomePath(QStringLiteral("Errorslog/qvpmgrerrorlog.txt"));
    QStringList runs[2];
    for (QStringList& lines : runs) {
        const qsizetype before = ReadLogLines(logFile).size();
        Rec.Clear();
        Button("btnUappUpgrade")->click();
        ASSERT_EQ(Texts().size(), 1) << Texts().join(" | ").toStdString();
        int failed = 0;
        QString version, log;
        ASSERT_TRUE(KeptVersionMessage(Texts()[0], &failed, &version, &log)) << Texts()[0].toStdString();
        EXPECT_EQ(version, "10.2.0.0");
        EXPECT_EQ(QFileInfo(log), QFileInfo(logFile));
        lines = ReadLogLines(logFile).mid(before);
        EXPECT_EQ(lines.size(), failed) << lines.join(u'\n').toStdString();
        EXPECT_EQ(lines.size(),
                  lines.filter(QRegularExpression("qvworkflow", QRegularExpression::CaseInsensitiveOption)).size())
            << lines.join(u'\n').toStdString();
        Command("Upgrade Version");
        SignInForUpgrade();
        EXPECT_EQ(Edit("ebUappCurrentver")->text(), "10.2.0.0");
        EXPECT_TRUE(Button("btnUappUpgrade")->isEnabled());
    }
    const auto statements = [](QStringList lines) {
        for (QString& l : lines)
            l = l.mid(l.indexOf("Upgrade step "));
        return lines;
    };
    EXPECT_EQ(statements(runs[1]), statements(runs[0]));
    // Only the folders and patches the first run finished are passed by: the markers stand once.
    EXPECT_EQ(Markers(), QStringList({"upgafter", "upgbefore", "upgscript"}));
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
// that lock, and the session lock refuses the second one: held under this build's key, or under
// the previous build's (the names alone), which an upgrade of that build takes.
TEST_F(MyWindowUpgrade, ASecondUpgradeOfTheSameApplicationIsRefused)
{
    PrepareAt10_2();
    if (IsSkipped() || HasFailure())
        return;

    const QString db = AppDatabase();
    ASSERT_FALSE(db.isEmpty());
    const QString lock = TfmQvpmanger::UpgradeLockName(Window->Session()->Connection->ProjectName);
    const QString earlier = "select get_lock(concat('qvp.', md5(concat_ws('/', database(), '" + lock + "'))), 0)";
    for (const QString& take : {TakeUpgradeLock(db), earlier}) {
        SCOPED_TRACE(take.toStdString());
        TPlainConnection other(*Server, "MY", db);
        ASSERT_EQ(other.Scalar(take), "1");
        Rec.Clear();
        Button("btnUappUpgrade")->click();
        EXPECT_EQ(Texts(), QStringList({"Another upgrade of this application is running. Please try again when it has "
                                        "ended.",
                                        "Failed to upgrade application"}));
        EXPECT_TRUE(Markers().isEmpty());
        EXPECT_EQ(Edit("ebUappCurrentver")->text(), "10.2.0.0");
        other.Exec("select release_all_locks()");
    }
}

// PostgreSQL: two upgrades of one application started together, from two windows. The second,
// started while the first runs, is refused at once in the words MariaDB's refusal has, having
// changed nothing; the first completes.
TEST_F(PgWindowUpgrade, OfTwoUpgradesStartedTogetherTheSecondIsRefusedInASentence)
{
    PrepareAt10_2();
    if (IsSkipped() || HasFailure())
        return;
    auto other = std::make_unique<TfmQvpmanger>();
    other->show();
    bool started = false;
    QStringList second;
    Window->OnUpgradeManager = [&](TupdateMgr& um) {
        um.StepHook = [&](const QString&, bool starting) {
            if (!starting || started)
                return;
            started = true;
            // Were the second to wait for the first's settings row, the first would never go on:
            // a bound on the wait ends that within a minute instead of the factory ten.
            SetInstallSetting(QStringLiteral("DbReplyTimeoutSeconds"), QStringLiteral("60"));
            std::swap(Window, other);
            Command("Upgrade Version");
            SignInForUpgrade();
            EXPECT_EQ(Edit("ebUappCurrentver")->text(), "10.2.0.0");
            Rec.Clear();
            Button("btnUappUpgrade")->click();
            second = Texts();
            Rec.Clear();
            std::swap(Window, other);
            SetInstallSetting(QStringLiteral("DbReplyTimeoutSeconds"), QStringLiteral("600"));
            ReadDbReplyBound();
        };
    };
    Rec.Clear();
    Button("btnUappUpgrade")->click();
    Window->OnUpgradeManager = nullptr;
    ASSERT_TRUE(started);
    EXPECT_EQ(second, QStringList({"Another upgrade of this application is running. Please try again when it has "
                                   "ended.",
                                   "Failed to upgrade application"}));
    EXPECT_EQ(Texts(), QStringList({UpgradedSuccessfully(App)}));
    EXPECT_EQ(Markers(), QStringList({"upgafter", "upgbefore", "upgscript"}));
    EXPECT_EQ(Edit("ebUappCurrentver")->text(), "11.0.0.0");
    Button("btnUappCancel")->click();
}

TEST_F(MyWindowUpgrade, ARunCutOffIsResumedFromTheJournal)
{
    PrepareAt10_2();
    if (IsSkipped() || HasFailure())
        return;
    QStringList started;
    bool cut = true;
    std::function<bool(const QString&)> cutOf;
    Window->OnUpgradeManager = [&](TupdateMgr& m) {
        m.StepHook = [&](const QString& step, bool starting) {
            if (!starting)
                return;
            started << step;
            if (!cutOf)
                cutOf = m.JournalCut;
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
    EXPECT_EQ(RowsOf(*Window->Session(), "select count(*) from qvupgradejournal where done is not null and item not "
                                         "like 'result %'"),
              QStringList({QString::number(started.size() - 1)}));
    // The definition rewrite finished, and the journal says so for the resumed run.
    EXPECT_EQ(RowsOf(*Window->Session(), "select item from qvupgradejournal where item like 'result %' and done is not "
                                         "null"),
              QStringList({"result structureUpgraded"}));
    ASSERT_TRUE(cutOf);
    EXPECT_TRUE(cutOf("row 168 10.9.0.0 updateiviewtables"));
    EXPECT_FALSE(cutOf("row 167 10.9.0.0 addqvimportdefaultscripts")) << "done";
    EXPECT_FALSE(cutOf("row 169 10.9.0.0 updateqvusersforrepostgenmap")) << "not started";

    // The second run skips what is done and repeats the item cut off.
    cut = false;
    started.clear();
    Rec.Clear();
    Button("btnUappUpgrade")->click();
    Window->OnUpgradeManager = nullptr;
    ASSERT_EQ(WithoutFailedStatements(Texts().value(0)), UpgradedSuccessfully(App));
    EXPECT_EQ(started, QStringList({"updateiviewtables", "updateqvusersforrepostgenmap", "addquverajobstables",
                                    "alterquverajobstables", "adddefinitionindexes"}));
    EXPECT_EQ(Markers(), QStringList({"upgafter", "upgbefore", "upgscript"}));
    EXPECT_EQ(Edit("ebUappCurrentver")->text(), "11.0.0.0");
    EXPECT_EQ(RowsOf(*Window->Session(), "select count(*) from qvupgradejournal"), QStringList({"0"}));
}

namespace {

// The catalogue's step names from the row of the oldest version handled on, as the dispatcher
// compares them, after the storage conversion that runs first below 8.0.
QStringList DueFromTheOldestVersion(const TupdateMgr& m)
{
    QStringList names = {QStringLiteral("convertstructstorage")};
    for (const auto& row : m.vd->tv) {
        if (names.size() == 1 && row->verno != QLatin1String("7.4.3.0"))
            continue;
        const bool exact = row->progname == QLatin1String("UpdatePorderOneTime")
                           || row->progname == QLatin1String("updateimgtable");
        names << (exact ? row->progname : row->progname.toLower());
    }
    return names;
}

// An element named name of kind cat holding the template node's properties (their default
// texts) but those left out, and the extra properties.
void AddElement(const TXMLNode& root, const QString& name, const QString& cat, const TXMLNode& templ,
                const QStringList& leftOut = {}, const QList<QPair<QString, QString>>& extra = {})
{
    TXMLNode e = root.AddChild(name);
    e.SetAttributes(QStringLiteral("cat"), cat);
    const TXMLNodeList props = templ.ChildNodes();
    for (int i = 0; i < props.Count(); ++i) {
        const TXMLNode p = props.Nodes(i);
        if (p.NodeType() == ntElement && !leftOut.contains(p.NodeName()))
            e.AddChild(p.NodeName()).SetText(p.Text());
    }
    for (const auto& [n, v] : extra)
        e.AddChild(n).SetText(v);
}

} // namespace

TEST_P(WindowUpgrade, FromTheOldestVersionEveryDueRowRunsInOrderWithItsJournal)
{
    QV_REQUIRE_SERVER(server, Case().Prefix);
    Server = server;
    CreateApp();
    if (HasFailure())
        return;
    CopyShippedMaterial();
    const QString key = QLatin1String(Case().Key);
    for (const QString& stored : {QStringLiteral("7.4.3.0"), QString()}) {
        SCOPED_TRACE(stored.isEmpty() ? std::string("no appverno") : stored.toStdString());
        StoreOldVersion(stored);
        if (HasFailure())
            return;
        QStringList started, want, notDone, results;
        QString done;
        Window->OnUpgradeManager = [&](TupdateMgr& m) {
            want = DueFromTheOldestVersion(m);
            m.StepHook = [&](const QString& step, bool starting) {
                if (starting) {
                    started << step;
                } else if (started.size() == want.size()) {
                    // The last row is running: every item before it is done in the journal.
                    done = RowsOf(*Window->Session(), "select count(*) from qvupgradejournal where done is not null "
                                                      "and item not like 'result %'")
                               .value(0);
                    results = RowsOf(*Window->Session(), "select item from qvupgradejournal where item like 'result %' "
                                                         "and done is not null order by item");
                    notDone = RowsOf(*Window->Session(), "select item from qvupgradejournal where done is null");
                }
            };
        };
        Rec.Clear();
        Button("btnUappUpgrade")->click();
        Window->OnUpgradeManager = nullptr;
        // A new application set back to the oldest version: no statement fails that leaves
        // something undone, so there is no count.
        ASSERT_EQ(Texts().size(), 1) << Texts().join(" | ").toStdString();
        int failed = 0;
        QString log;
        EXPECT_EQ(WithoutFailedStatements(Texts()[0], &failed, &log), UpgradedSuccessfully(App));
        EXPECT_EQ(failed, 0) << ReadLogLines(log).join(u'\n').toStdString();
        EXPECT_EQ(want.size(), 163);
        EXPECT_EQ(started, want);
        EXPECT_EQ(done, QString::number(want.size() - 1));
        EXPECT_EQ(notDone, QStringList({"row 172 11.0.0.0 adddefinitionindexes"}));
        // The storage conversion saved every structure and the rewrite ran: both recorded.
        EXPECT_EQ(results, QStringList({"result storageconverted", "result structureUpgraded"}));

        // The shipped scripts of 10.1 to 10.3 ran, in order, without a failing statement, and so
        // did the before-import script of the last default-structure folder.
        for (int i = 0; i < 3; ++i) {
            const QString trace = ReadHomeFile(QStringLiteral("RunPatchesTrace_US_%1.txt").arg(i));
            EXPECT_TRUE(trace.contains(key + QStringLiteral("_UpgradeScripts_10.%1.sql").arg(i + 1))) << trace.toStdString();
            EXPECT_TRUE(trace.contains("Query executed successfully.")) << trace.toStdString();
            EXPECT_FALSE(trace.contains("Error")) << trace.toStdString();
        }
        const QString before = ReadHomeFile("RunPatchesTrace_VerBSImport.txt");
        EXPECT_TRUE(before.contains(key + "_ImpStruct_11.0/Patches/BeforeStructImport/")) << before.toStdString();
        EXPECT_TRUE(before.contains("Query executed successfully.")) << before.toStdString();

        Command("Upgrade Version");
        SignInForUpgrade();
        EXPECT_EQ(Edit("ebUappCurrentver")->text(), "11.0.0.0");
        EXPECT_EQ(RowsOf(*Window->Session(), "select count(*) from qvupgradejournal"), QStringList({"0"}))
            << "the journal goes with the version written";
        Button("btnUappCancel")->click();
    }
}

TEST_P(WindowUpgrade, StoredDefinitionsAreRewrittenToTheCurrentTemplates)
{
    PrepareAt10_2();
    if (IsSkipped() || HasFailure())
        return;
    TPropsXML props;
    const IXMLDocument ptemplate = props.ConstructXML();
    const TXMLNodeList pkinds = ptemplate->DocumentElement().ChildNodes();
    TiViewXML iviewProps;
    const IXMLDocument itemplate = iviewProps.ConstructXML();
    const TXMLNodeList ikinds = itemplate->DocumentElement().ChildNodes();

    // A form whose form element lacks the list-view switch and has a property no longer known,
    // with a frame that matches its template and a toolbar the rewrite leaves alone.
    IXMLDocument form = LoadXMLData(QStringLiteral("<tupg name=\"tupg\" caption=\"Upgrade form\"/>"));
    const TXMLNode froot = form->DocumentElement();
    AddElement(froot, "tupg", "tstruct", pkinds.FindNode("tstruct"), {"a20"}, {{"qvgone", "x"}});
    AddElement(froot, "dc1", "dc", pkinds.FindNode("dc"));
    AddElement(froot, "comps", "comps", pkinds.FindNode("dc"), {}, {{"qvgone", "y"}});
    // An iview that matches its templates already.
    IXMLDocument iview = LoadXMLData(QStringLiteral("<iupg name=\"iupg\" caption=\"Upgrade iview\"/>"));
    const TXMLNode iroot = iview->DocumentElement();
    for (const char* kind : {"iview", "sql", "querycol", "column", "params", "subtotals"})
        AddElement(iroot, QLatin1String(kind) + QStringLiteral("1"), QLatin1String(kind), ikinds.FindNode(kind));
    Window->Store()->SetStructure("tstructs", "tupg", "Upgrade form", form, false);
    Window->Store()->SetStructure("iviews", "iupg", "Upgrade iview", iview, false);
    ExecOn(*Window->Session(), "update tstructs set updatedon = 'kept' where name = 'tupg'");
    ExecOn(*Window->Session(), "update iviews set updatedon = 'kept' where name = 'iupg'");
    const QString dcBefore = froot.ChildNodes().FindNode("dc1").XML();
    const QString compsBefore = froot.ChildNodes().FindNode("comps").XML();

    // The first rewrite (row 10.3.0.0) fails in its iview pass, after its tstruct pass: the
    // next row that names the step (10.8.0.0) runs it again, and then no other row does.
    QStringList traces;
    int rewrites = 0;
    Window->OnUpgradeManager = [&](TupdateMgr& m) {
        auto& msg = m.qvp->dbm->gf->DoDebug->Msg;
        msg = [&traces, kept = msg](const QString& s) {
            traces << s;
            if (kept)
                kept(s);
        };
        m.StepHook = [&](const QString& step, bool starting) {
            if (step != "upgradetstruct" || rewrites > 0)
                return;
            ExecOn(*Window->Session(), starting ? "alter table iviews rename to iviewsaway"
                                                : "alter table iviewsaway rename to iviews");
            if (!starting)
                ++rewrites;
        };
    };
    Rec.Clear();
    Button("btnUappUpgrade")->click();
    Window->OnUpgradeManager = nullptr;
    ASSERT_EQ(WithoutFailedStatements(Texts().value(0)), UpgradedSuccessfully(App))
        << Texts().join(" | ").toStdString() << ReadHomeFile("Errorslog/qvpmgrerrorlog.txt").toStdString();
    EXPECT_EQ(traces.count("Executing upgradeTstruct"), 2);
    EXPECT_EQ(traces.count("Upgrading TStruct Upgrade form"), 2);
    EXPECT_EQ(traces.count("Upgrading IView Upgrade iview"), 1);
    EXPECT_EQ(traces.count("Structure upgradation is over"), 1);

    Command("Upgrade Version");
    SignInForUpgrade();
    EXPECT_EQ(RowsOf(*Window->Session(), "select updatedon from iviews where name = 'iupg' and blobno = 1"),
              QStringList({"kept"}))
        << "a definition the rewrite did not change is not written";
    EXPECT_NE(RowsOf(*Window->Session(), "select updatedon from tstructs where name = 'tupg' and blobno = 1"),
              QStringList({"kept"}));
    const IXMLDocument stored = Window->Store()->GetStructure("tstructs", "tupg", QString(), QString());
    ASSERT_TRUE(stored);
    const TXMLNodeList children = stored->DocumentElement().ChildNodes();
    const TXMLNode tstruct = children.FindNode("tupg");
    ASSERT_TRUE(tstruct);
    EXPECT_EQ(tstruct.ChildNodes().FindNode("a20").Text(), "False");
    EXPECT_FALSE(tstruct.ChildNodes().FindNode("qvgone"));
    EXPECT_EQ(tstruct.ChildNodes().Count(), pkinds.FindNode("tstruct").ChildNodes().Count());
    EXPECT_EQ(children.FindNode("dc1").XML(), dcBefore);
    EXPECT_EQ(children.FindNode("comps").XML(), compsBefore);
}

namespace {

// Every entry under a folder with its size and modification time, by relative path.
QStringList Listing(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo fi = it.fileInfo();
        out << QDir(folder).relativeFilePath(fi.filePath()) + u'|' + QString::number(fi.isDir() ? -1 : fi.size()) + u'|'
                   + QString::number(fi.lastModified().toMSecsSinceEpoch());
    }
    out.sort();
    return out;
}

// The folder and everything in it made read-only for as long as the object lives.
class TReadOnlyTree {
public:
    explicit TReadOnlyTree(const QString& folder) : FFolder(folder) { Set(false); }
    ~TReadOnlyTree() { Set(true); }
    TReadOnlyTree(const TReadOnlyTree&) = delete;
    TReadOnlyTree& operator=(const TReadOnlyTree&) = delete;

private:
    void Set(bool writable)
    {
        QStringList entries = {FFolder};
        QDirIterator it(FFolder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            entries << it.next();
        for (const QString& e : entries) {
            QFileDevice::Permissions p = QFileDevice::ReadOwner | QFileDevice::ReadUser | QFileDevice::ReadGroup;
            if (QFileInfo(e).isDir())
                p |= QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup;
            if (writable)
                p |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
            QFile::setPermissions(e, p);
        }
    }
    QString FFolder;
};

} // namespace

TEST_P(WindowUpgrade, CompressedDefaultStructuresAreInflatedInAWorkingCopyAndAnUnreadableOneIsNamed)
{
    PrepareAt10_2();
    if (IsSkipped() || HasFailure())
        return;
    // The first folder brings the customer master compressed (its mark in capitals, which
    // Create Application takes as well), and a compressed file that is damaged.
    const QString folder = Base() + Case().Key + "_ImpStruct_10.3/";
    QFile plain(ShippedMaterial() + Case().Folder + "/custm.trn");
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    WriteHomeFile(QStringLiteral("QvpDefStructs/") + Case().Folder + u'/' + Case().Key + "_ImpStruct_10.3/C__custm.trn",
                  TCompress::Compress(plain.readAll()));
    WriteHomeFile(QStringLiteral("QvpDefStructs/") + Case().Folder + u'/' + Case().Key + "_ImpStruct_10.3/c__broken.xml",
                  QByteArray("\x10\0\0\0not zlib at all", 20));
    // Under root the permissions stop nothing: that the shipped folder is never written shows
    // in its listing, which stays as it was.
    const QStringList before = Listing(Base());
    QList<bool> logging;
    const auto import = Window->ImportVerDefStructuresHook;
    Window->ImportVerDefStructuresHook = [&](const QString& path, TStringList& files) {
        logging << Window->Store()->CreateLog;
        import(path, files);
    };
    {
        TReadOnlyTree readOnly(Base());
        Rec.Clear();
        Button("btnUappUpgrade")->click();
    }
    Window->ImportVerDefStructuresHook = import;
    ASSERT_EQ(Texts().size(), 2) << Texts().join(" | ").toStdString();
    EXPECT_EQ(WithoutFailedStatements(Texts()[0]), UpgradedSuccessfully(App));
    EXPECT_EQ(Texts()[1], "These default structure files could not be read, so their structures were not imported:\r"
                              + QDir::toNativeSeparators(folder + "c__broken.xml"));
    EXPECT_EQ(Listing(Base()), before);
    EXPECT_EQ(logging, QList<bool>({true})) << "the store logs the import of the folder";
    EXPECT_TRUE(ReadHomeFile(QStringLiteral("Errorslog/qvpmgrerrorlog.txt"))
                    .contains(QDir::toNativeSeparators(folder + "c__broken.xml")
                              + ": the compressed default structure file cannot be read"));

    EXPECT_EQ(Markers(), QStringList({"upgafter", "upgbefore", "upgscript"}));
    EXPECT_EQ(Edit("ebUappCurrentver")->text(), "11.0.0.0");
    EXPECT_EQ(RowsOf(*Window->Session(), "select distinct name from tstructs where name = 'custm'"), QStringList({"custm"}))
        << "the compressed definition was inflated and imported";
}

TEST_P(WindowUpgrade, AReallyOldApplicationIsRefusedInASentenceBeforeAnythingChanges)
{
    QV_REQUIRE_SERVER(server, Case().Prefix);
    Server = server;
    CreateApp();
    if (HasFailure())
        return;
    CopyShippedMaterial();
    // The application made as old as the oldest version handled, as the upgrade steps' tests
    // make it: no language table among what it lacks.
    Command("Upgrade Version");
    SignInForUpgrade();
    const bool pg = QLatin1String(Case().Prefix) == QLatin1String("PG");
    for (int round = 0; round < 3; ++round)
        for (const QString& statement : OldApplicationStatements(pg)) {
            try {
                ExecOn(*Window->Session(), statement);
            } catch (const std::exception&) {
                // an object another statement took already
            }
        }
    ExecOn(*Window->Session(), "update qvprops set props = replace(props, 'appverno=\"11.0.0.0\"', "
                               "'appverno=\"7.4.3.0\"') where name = 'app'");
    Button("btnUappCancel")->click();
    SignInForUpgrade();
    EXPECT_EQ(Edit("ebUappCurrentver")->text(), "7.4.3.0");
    ASSERT_TRUE(Button("btnUappUpgrade")->isEnabled());
    const QString schema = pg ? QStringLiteral("current_schema()") : QStringLiteral("database()");
    const QString columns = "select table_name, column_name, data_type from information_schema.columns where "
                            "table_schema = " + schema + " order by 1, 2";
    const QString settings = "select props from qvprops where name = 'app'";
    const QStringList before = RowsOf(*Window->Session(), columns);
    const QStringList app = RowsOf(*Window->Session(), settings);
    ASSERT_FALSE(before.filter(QRegularExpression("^tstructs\\|")).isEmpty());
    ASSERT_TRUE(before.filter(QRegularExpression("^qvlangsource\\|", QRegularExpression::CaseInsensitiveOption)).isEmpty());

    Rec.Clear();
    Button("btnUappUpgrade")->click();
    EXPECT_EQ(Texts(), QStringList({"This application cannot be upgraded: its language table qvlangsource is "
                                    "missing, so the languages it uses cannot be checked. Nothing has been changed."}));
    EXPECT_EQ(RowsOf(*Window->Session(), columns), before);
    EXPECT_EQ(RowsOf(*Window->Session(), settings), app);
    // The server's own words are logged.
    EXPECT_TRUE(ReadHomeFile(QStringLiteral("Errorslog/qvpmgrerrorlog.txt")).contains("qvlangsource"));
    Button("btnUappCancel")->click();
    SignInForUpgrade();
    EXPECT_EQ(Edit("ebUappCurrentver")->text(), "7.4.3.0");
}

// A language table that is there but cannot be read is told with the server's words and code,
// not called missing; nothing is changed.
TEST_P(WindowUpgrade, AnUnreadableLanguageTableIsToldWithTheServersWordsAndCode)
{
    QV_REQUIRE_SERVER(server, Case().Prefix);
    Server = server;
    const bool pg = QLatin1String(Case().Prefix) == QLatin1String("PG");
    CreateApp();
    if (HasFailure())
        return;
    CopyShippedMaterial();
    StoreOldVersion(QStringLiteral("10.2.0.0"));
    if (HasFailure())
        return;
    // PostgreSQL: the owner's own right to read it taken away; MariaDB: a view whose table is gone.
    const QStringList unreadable =
        pg ? QStringList{"revoke all on qvlangsource from current_user"}
           : QStringList{"drop table qvlangsource", "create table qvlangsource_gone (fontcharset varchar(20))",
                         "create view qvlangsource as select fontcharset from qvlangsource_gone",
                         "drop table qvlangsource_gone"};
    for (const QString& statement : unreadable)
        ExecOn(*Window->Session(), statement);
    Button("btnUappCancel")->click();
    SignInForUpgrade();
    ASSERT_TRUE(Button("btnUappUpgrade")->isEnabled());
    const QString settings = "select props from qvprops where name = 'app'";
    const QStringList app = RowsOf(*Window->Session(), settings);
    Rec.Clear();
    Button("btnUappUpgrade")->click();
    ASSERT_EQ(Texts().size(), 1) << Texts().join(" | ").toStdString();
    const QString text = Texts()[0];
    EXPECT_TRUE(text.startsWith("This application cannot be upgraded: its language table qvlangsource cannot be read ("))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith("), so the languages it uses cannot be checked. Nothing has been changed.")) << text.toStdString();
    EXPECT_FALSE(text.contains("missing")) << text.toStdString();
    EXPECT_TRUE(text.contains(pg ? QStringLiteral("; error code 42501") : QStringLiteral("; error code 1356")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(pg ? QStringLiteral("permission denied") : QStringLiteral("qvlangsource")))
        << text.toStdString();
    Command("Upgrade Version");
    SignInForUpgrade();
    EXPECT_EQ(Edit("ebUappCurrentver")->text(), "10.2.0.0");
    EXPECT_EQ(RowsOf(*Window->Session(), settings), app);
}

// An application at the oldest version whose structure tables came later than its structures
// (qvptstructs and the pop-up frames' table made at 9.8 and 9.5, the field layout columns at
// 10.8) and whose structure tables are empty: the early re-saves wait with one trace line each,
// the last one fills the tables as a new application has them, the inbox iview the upgrade
// installs is in the iview tables, nothing is counted and no "already there" probe reaches the
// error log; afterwards Resave saves every item.
TEST_P(WindowUpgrade, AnApplicationAtTheOldestVersionEndsWithItsStructureTablesFilledAndSavesEveryItem)
{
    QV_REQUIRE_SERVER(server, Case().Prefix);
    Server = server;
    // Made with the shipped default structures.
    CopyShippedMaterial();
    CreateApp();
    if (HasFailure())
        return;
    Command("Upgrade Version");
    SignInForUpgrade();
    const QString counts = "select (select count(*) from qvptstructs), (select count(*) from qvpflds), (select "
                           "count(*) from qvpdc)";
    const QStringList fresh = RowsOf(*Window->Session(), counts);
    ASSERT_EQ(fresh, QStringList({"2|12|3"}));
    const QString pages = "select name, coalesce(pagetype, '<null>') from qvpages order by name";
    const QStringList freshPages = RowsOf(*Window->Session(), pages);
    // No entry of the additions meets a new application without its column.
    EXPECT_EQ(AdditionsWithoutTheirColumn(), QStringList());
    Button("btnUappCancel")->click();
    StoreOldVersion(QStringLiteral("7.4.3.0"));
    if (HasFailure())
        return;
    ToOldestLayout();
    Button("btnUappCancel")->click();
    SignInForUpgrade();
    const QString logFile = HomePath(QStringLiteral("Errorslog/qvpmgrerrorlog.txt"));
    const qsizetype logBefore = ReadHomeFile(QStringLiteral("Errorslog/qvpmgrerrorlog.txt")).size();
    QStringList traced;
    Window->OnUpgradeManager = [&](TupdateMgr& m) {
        const TOnDebug kept = m.qvp->dbm->gf->DoDebug->Msg;
        m.qvp->dbm->gf->DoDebug->Msg = [&traced, kept](const QString& line) {
            traced << line;
            if (kept)
                kept(line);
        };
    };
    Rec.Clear();
    Button("btnUappUpgrade")->click();
    Window->OnUpgradeManager = nullptr;
    ASSERT_EQ(Texts().size(), 1) << Texts().join(" | ").toStdString();
    int failed = 0;
    QString log;
    EXPECT_EQ(WithoutFailedStatements(Texts()[0], &failed, &log), UpgradedSuccessfully(App));
    EXPECT_EQ(failed, 0) << ReadLogLines(log).join(u'\n').toStdString();
    // Each early re-save that could not write waits with one line.
    const QStringList waits = traced.filter("The structures are not re-saved into the structure tables yet");
    EXPECT_GE(waits.size(), 1) << traced.filter("re-save").join(u'\n').toStdString();
    EXPECT_LE(waits.size(), 2);
    // What the upgrade wrote to the error log holds no object that was there already.
    const QString written = ReadHomeFile(QStringLiteral("Errorslog/qvpmgrerrorlog.txt")).mid(logBefore);
    for (const char* there : {"already exists", "Duplicate column", "Duplicate key", "Multiple primary key"})
        EXPECT_FALSE(written.contains(QLatin1String(there), Qt::CaseInsensitive)) << there << "\n" << written.toStdString();
    (void)logFile;

    Command("Upgrade Version");
    SignInForUpgrade();
    EXPECT_EQ(Edit("ebUappCurrentver")->text(), "11.0.0.0");
    EXPECT_EQ(RowsOf(*Window->Session(), "select count(*) from qvupgradejournal"), QStringList({"0"}));
    EXPECT_EQ(AdditionsWithoutTheirColumn(), QStringList());
    EXPECT_EQ(RowsOf(*Window->Session(), counts), fresh);
    EXPECT_EQ(RowsOf(*Window->Session(), "select count(*) from iviewmain where lower(iname) = 'inbox'"),
              QStringList({"1"}));
    // The inbox's parameter has its row, and nothing of the upgrade's iview writes was logged.
    EXPECT_EQ(RowsOf(*Window->Session(), "select pname, pord, ordno from iviewparams where lower(iname) = 'inbox'"),
              QStringList({"usergroupno|1|1"}));
    EXPECT_FALSE(written.contains("\\uIViewTables\\")) << written.toStdString();
    // The inbox page and iview are dated as the store dates what it writes: the server's time in
    // the session's date form, the same in the row and the document.
    for (const char* table : {"qvpages", "iviews"}) {
        SCOPED_TRACE(table);
        const QStringList stamps = RowsOf(*Window->Session(), QStringLiteral("select createdon, updatedon, createdby, "
                                                                             "updatedby from %1 where name = 'inbox'")
                                                                  .arg(QLatin1String(table)));
        ASSERT_EQ(stamps.size(), 1);
        const QStringList parts = stamps[0].split(u'|');
        ASSERT_EQ(parts.size(), 4);
        EXPECT_EQ(parts[0], parts[1]);
        EXPECT_EQ(parts[2], parts[3]);
        const QString form = QLatin1String(Case().Prefix) == QLatin1String("PG") ? "dd/MM/yyyy HH:mm:ss"
                                                                                  : "yyyy-MM-dd HH:mm:ss";
        const QDateTime at = QDateTime::fromString(parts[1], form);
        EXPECT_TRUE(at.isValid()) << parts[1].toStdString();
        EXPECT_LT(std::abs(at.secsTo(QDateTime::currentDateTime())), 600) << parts[1].toStdString();
        const IXMLDocument doc = Window->Store()->GetStructure(QLatin1String(table), QStringLiteral("inbox"), QString(),
                                                               QString());
        ASSERT_TRUE(doc && doc->DocumentElement());
        EXPECT_EQ(doc->DocumentElement().Attributes(QStringLiteral("updatedon")), parts[1]);
    }
    // The shipped pages keep what a new application stores in their page type.
    EXPECT_EQ(RowsOf(*Window->Session(), pages).filter(QRegularExpression("^(?!inbox\\|)")), freshPages);
    Button("btnUappCancel")->click();

    // Resave, as a user runs it after the upgrade: every item saves.
    Command("Resave components");
    Choose("cbApplist", App);
    Edit("ebAppusername")->setText(QStringLiteral("admin"));
    Edit("ebAppPwd")->setText(TAppTables::DefaultAdminPassword());
    bool shown = false;
    Window->ShowModalForm = [&](QDialog& d) {
        shown = true;
        auto* f = dynamic_cast<TfmSaveTstruct*>(&d);
        ASSERT_NE(f, nullptr);
        f->ProgressWaitMs = 0;
        f->show();
        f->findChild<QCheckBox*>("chkListStructures")->setChecked(true);
        f->findChild<QToolButton*>("sbsave")->click();
        EXPECT_EQ(f->StatusText(), "Saving Structure Completed");
        QTreeWidget* list = f->findChild<QTreeWidget*>("listStructures");
        QStringList names;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            names << list->topLevelItem(i)->text(2);
            EXPECT_EQ(list->topLevelItem(i)->text(5), "Saved") << list->topLevelItem(i)->text(2).toStdString();
        }
        EXPECT_TRUE(names.contains("inbox")) << names.join(", ").toStdString();
    };
    Rec.Clear();
    Button("btnCntappsubmit")->click();
    Window->ShowModalForm = nullptr;
    EXPECT_TRUE(shown) << Texts().join(" | ").toStdString();
}

// A structure that fails its re-save into the structure tables is counted with the statements,
// one log line each naming the step and the structure.
TEST_P(WindowUpgrade, AStructureThatFailsItsReSaveIsCountedWithItsStep)
{
    QV_REQUIRE_SERVER(server, Case().Prefix);
    Server = server;
    const bool pg = QLatin1String(Case().Prefix) == QLatin1String("PG");
    PrepareShippedAt(QStringLiteral("9.7.0.0"));
    if (HasFailure())
        return;
    // No caption of a field fits any more.
    ExecOn(*Window->Session(), "delete from qvpflds");
    ExecOn(*Window->Session(), pg ? "alter table qvpflds alter column caption type varchar(1)"
                                  : "alter table qvpflds modify caption varchar(1)");
    Rec.Clear();
    Button("btnUappUpgrade")->click();
    ASSERT_EQ(Texts().size(), 1) << Texts().join(" | ").toStdString();
    int failed = 0;
    QString log;
    EXPECT_EQ(WithoutFailedStatements(Texts()[0], &failed, &log), UpgradedSuccessfully(App));
    const QStringList lines = ReadLogLines(log);
    EXPECT_EQ(failed, 2) << lines.join(u'\n').toStdString();
    EXPECT_EQ(FailedStepLines(log), failed) << log.toStdString();
    for (const char* name : {"custm", "sinv"})
        EXPECT_EQ(lines.filter(QStringLiteral("Upgrade step updatestructtablesforquvera98: re-save of structure %1 - ")
                                   .arg(QLatin1String(name)))
                      .size(),
                  1)
            << name << "\n" << lines.join(u'\n').toStdString();
}

TEST_F(PgWindowUpgrade, AConnectionEndedByTheServerAtALateStepLeavesTheApplicationAsItWas)
{
    PrepareAt10_2();
    if (IsSkipped() || HasFailure())
        return;
    const QString pid = RowsOf(*Window->Session(), "select pg_backend_pid()").value(0);
    TPlainConnection other(*Server, "PG");
    Window->OnUpgradeManager = [&](TupdateMgr& m) {
        m.SetStep("createqvpdraft", [&m, this] {
            m.ExecStatement("create table upgstep (id int)");
            TDBManager& dbm = *Window->Session();
            dbm.StartTransaction(dbm.Connection->ConnectionName);
            m.ExecStatement("insert into upgstep values (1)");
            dbm.Commit(dbm.Connection->ConnectionName);
        });
        m.StepHook = [&](const QString& step, bool starting) {
            if (starting && step == "alterquverajobstables")
                EXPECT_TRUE(EndServerSession([&other](const QString& s) { other.Exec(s); },
                                             [&other](const QString& s) { return other.Scalar(s); }, true, pid));
        };
    };
    Rec.Clear();
    Button("btnUappUpgrade")->click();
    Window->OnUpgradeManager = nullptr;
    ExpectLostConnection();
    EXPECT_TRUE(Markers().isEmpty());
    EXPECT_EQ(RowsOf(*Window->Session(), "select count(*) from information_schema.tables where table_name = 'upgstep'"),
              QStringList({"0"}));
    EXPECT_EQ(Edit("ebUappCurrentver")->text(), "10.2.0.0");
}

TEST_F(PgWindowUpgrade, AFailingDefaultStructureImportLeavesTheApplicationAsItWas)
{
    PrepareAt10_2();
    if (IsSkipped() || HasFailure())
        return;
    QStringList handed;
    Window->ImportVerDefStructuresHook = [&](const QString& path, TStringList& files) {
        // The import reads the folder's working copy, beside the program's temp folder.
        EXPECT_TRUE(QDir::cleanPath(path).startsWith(HomePath("temp/"))) << path.toStdString();
        EXPECT_TRUE(QFile::exists(path + "qvdemo.xml"));
        handed << files.CommaText();
        throw EQvError("The structure qvdemo could not be imported");
    };
    Window->OnUpgradeManager = [this](TupdateMgr& m) {
        m.SetStep("createqvpdraft", [&m] { m.ExecStatement("create table upgstep (id int)"); });
    };
    Rec.Clear();
    Button("btnUappUpgrade")->click();
    Window->OnUpgradeManager = nullptr;
    EXPECT_EQ(handed, QStringList({"qvdemo.xml"}));
    EXPECT_EQ(Texts(), QStringList({"The structure qvdemo could not be imported", "Failed to upgrade application"}));
    EXPECT_TRUE(Markers().isEmpty()) << "the before-import script's table went with the rollback";
    EXPECT_EQ(RowsOf(*Window->Session(), "select count(*) from information_schema.tables where table_name in "
                                         "('upgstep', 'qvupgradejournal')"),
              QStringList({"0"}));
    EXPECT_EQ(Edit("ebUappCurrentver")->text(), "10.2.0.0");
}

TEST_F(MyWindowUpgrade, AConnectionKilledAtAStepBoundaryIsResumedByTheNextRun)
{
    PrepareAt10_2();
    if (IsSkipped() || HasFailure())
        return;
    const QString id = RowsOf(*Window->Session(), "select connection_id()").value(0);
    const QString db = AppDatabase();
    const QString takeLock = TakeUpgradeLock(db);
    TPlainConnection other(*Server, "MY", db);
    QStringList started;
    QString meanwhile;
    bool kill = true;
    Window->OnUpgradeManager = [&](TupdateMgr& m) {
        m.StepHook = [&](const QString& step, bool starting) {
            if (!starting)
                return;
            started << step;
            if (step == "createqvpdraft")
                meanwhile = other.Scalar(takeLock);
            if (kill && step == "updateiviewtables")
                EXPECT_TRUE(EndServerSession([&other](const QString& s) { other.Exec(s); },
                                             [&other](const QString& s) { return other.Scalar(s); }, false, id));
        };
    };
    Rec.Clear();
    Button("btnUappUpgrade")->click();
    EXPECT_EQ(meanwhile, "0") << "a second upgrade is refused while the first runs";
    ExpectLostConnection();
    EXPECT_TRUE(Markers().isEmpty());
    EXPECT_EQ(Edit("ebUappCurrentver")->text(), "10.2.0.0");
    EXPECT_EQ(RowsOf(*Window->Session(), "select item from qvupgradejournal where done is null"),
              QStringList({"row 168 10.9.0.0 updateiviewtables"}));

    kill = false;
    started.clear();
    Rec.Clear();
    Button("btnUappUpgrade")->click();
    Window->OnUpgradeManager = nullptr;
    ASSERT_EQ(WithoutFailedStatements(Texts()), QStringList({UpgradedSuccessfully(App)}));
    EXPECT_EQ(started, QStringList({"updateiviewtables", "updateqvusersforrepostgenmap", "addquverajobstables",
                                    "alterquverajobstables", "adddefinitionindexes"}));
    EXPECT_EQ(Markers(), QStringList({"upgafter", "upgbefore", "upgscript"}));
    EXPECT_EQ(Edit("ebUappCurrentver")->text(), "11.0.0.0");
    const QStringList resumed = SchemaColumns();
    Button("btnUappCancel")->click();

    // An application upgraded without a cut ends with the same schema. The first one was made
    // before the material was shipped, so without the default structures: so is this one.
    for (const QFileInfo& f : QDir(Base()).entryInfoList(QDir::Files))
        QFile::remove(f.filePath());
    App = UpgradeAppName(QStringLiteral("upgapp2"));
    CreateApp();
    if (HasFailure())
        return;
    StoreOldVersion();
    Rec.Clear();
    Button("btnUappUpgrade")->click();
    ASSERT_EQ(WithoutFailedStatements(Texts().value(0)), UpgradedSuccessfully(App));
    Command("Upgrade Version");
    SignInForUpgrade();
    EXPECT_EQ(Edit("ebUappCurrentver")->text(), "11.0.0.0");
    EXPECT_EQ(SchemaColumns(), resumed);
}

// A session made again would hold neither the run's transaction nor its session lock: during an
// upgrade the database layer's reconnect ends the run instead.
TEST_F(MyWindowUpgrade, AReconnectDuringTheUpgradeEndsIt)
{
    PrepareAt10_2();
    if (IsSkipped() || HasFailure())
        return;
    bool reconnected = false;
    Window->OnUpgradeManager = [&](TupdateMgr& m) {
        m.StepHook = [&](const QString& step, bool starting) {
            if (starting && step == "createqvptstconfig")
                reconnected = Window->Session()->Connection->ReConnectToDatabase();
        };
    };
    Rec.Clear();
    Button("btnUappUpgrade")->click();
    Window->OnUpgradeManager = nullptr;
    EXPECT_FALSE(reconnected);
    EXPECT_EQ(Texts(), QStringList({"The connection to the database was lost during the upgrade",
                                    "Failed to upgrade application"}));
    EXPECT_EQ(Markers(), QStringList());
    EXPECT_EQ(Edit("ebUappCurrentver")->text(), "10.2.0.0");
}

namespace {

// What Create Application of an earlier build did not make and today's does, taken from a new
// application: the fast-link table, six columns, the access table's key with blobno, the
// definition lookup indexes, the search-mode indexes a step missed on MariaDB, the index of the
// stored files' marks, and date and time
// columns that a step made as dates. Besides, the condition column of the workflow step with an
// attachment row whose condition that step did not copy on MariaDB.
QStringList EarlierBuildStatements(bool pg)
{
    QStringList s = {"drop table qvfastlink", "alter table qvprops drop column maxlogintry",
                     "alter table qvtasks drop column active", "alter table qvusergroups drop column roletype",
                     "alter table qvp_reportjobs drop column schjobid", "alter table qvp_reportjobs drop column printform",
                     "alter table qvp_reportjobs drop column printfilename",
                     pg ? "alter table qvuseraccess drop constraint qvuseraccess_pkey, add primary key (rname, sname, "
                          "stype)"
                        : "alter table qvuseraccess drop primary key, add primary key (rname, sname, stype)"};
    const auto drop = [&](const char* table, const char* index) {
        s << (pg ? QStringLiteral("drop index ") + LowerCase(QLatin1String(index))
                 : QStringLiteral("drop index %1 on %2").arg(QLatin1String(index), LowerCase(QLatin1String(table))));
    };
    for (const DefinitionIndexes::TIndex& i : DefinitionIndexes::kByStructure)
        drop(i.Table, i.Name);
    if (pg)
        for (const DefinitionIndexes::TIndex& i : DefinitionIndexes::kByLowerName)
            drop(i.Table, i.Name);
    drop("qvappconfig", "ord_username_ix_qvappconfig");
    drop("qvtsuserconfig", "ord_Formname_ix_qvTsUserConfig");
    drop("qvivuserconfig", "ord_Reptname_ix_QvIvUserConfig");
    drop("qvp_files", "qvp_files_mark");
    if (pg)
        s << "alter table quveralog alter column callfinished type date"
          << "alter table qvp_appsearch_data alter column createdon type date"
          << "alter table qvp_appsearch_data alter column modifiedon type date"
          << "alter table qvattachworkflow add condition text"
          << "insert into qvattachworkflow (wkid, transid, condition, blobno) values ('wk1', 'cust', 'amount > 5', 1)";
    else
        s << "alter table quveralog modify callfinished date" << "alter table importdataexceptions modify calledon date"
          << "alter table qvattachworkflow add `condition` text"
          << "insert into qvattachworkflow (wkid, transid, `condition`, blobno) values ('wk1', 'cust', 'amount > 5', "
             "1)";
    return s;
}

} // namespace

// An application an earlier build of this program made is stored at the program's version and
// lacks what today's new ones have: Upgrade Version is offered for it, brings it to a new
// application's schema without a failed statement, leaves its version, and then has nothing more
// to do; a role exported from a new application imports into it.
TEST_P(WindowUpgrade, AnApplicationMadeByAnEarlierBuildIsBroughtToTheSchemaOfANewOne)
{
    QV_REQUIRE_SERVER(server, Case().Prefix);
    Server = server;
    const bool pg = QLatin1String(Case().Prefix) == QLatin1String("PG");
    CreateApp();
    if (HasFailure())
        return;
    Command("Upgrade Version");
    SignInForUpgrade();
    EXPECT_FALSE(Button("btnUappUpgrade")->isEnabled()) << "a new application lacks nothing";
    for (const QString& statement : EarlierBuildStatements(pg))
        ExecOn(*Window->Session(), statement);
    Button("btnUappCancel")->click();
    SignInForUpgrade();
    EXPECT_EQ(Edit("ebUappCurrentver")->text(), "11.0.0.0");
    EXPECT_EQ(Edit("ebUappTargetver")->text(), "11.0.0.0");
    ASSERT_TRUE(Button("btnUappUpgrade")->isEnabled());

    Rec.Clear();
    Button("btnUappUpgrade")->click();
    EXPECT_EQ(Texts(), QStringList({UpgradedSuccessfully(App)}));
    Command("Upgrade Version");
    SignInForUpgrade();
    EXPECT_EQ(Edit("ebUappCurrentver")->text(), "11.0.0.0");
    EXPECT_FALSE(Button("btnUappUpgrade")->isEnabled()) << "nothing is left to add";
    EXPECT_EQ(RowsOf(*Window->Session(), "select wf_condition from qvattachworkflow where wkid = 'wk1'"),
              QStringList({"amount > 5"}));
    const QStringList upgraded = SchemaCatalogue(*Window->Session(), pg, TCatalogueDetail::Full);
    Button("btnUappCancel")->click();

    // A new application, with a role of today's columns.
    App = UpgradeAppName(QStringLiteral("upgnew"));
    CreateApp();
    if (HasFailure())
        return;
    Command("Upgrade Version");
    SignInForUpgrade();
    const QStringList fresh = SchemaCatalogue(*Window->Session(), pg, TCatalogueDetail::Full);
    ExecOn(*Window->Session(), "insert into qvusergroups (groupno, groupname, userroles, actflag, roletype) values "
                               "(5, 'clerk', 'default', 'T', 'approver')");
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    {
        TfmExportRRU f;
        f.Qvpro = Window->Store();
        f.ProgressWaitMs = 0;
        f.show();
        f.edFolderName->setText(out.path());
        f.chkCompress->setChecked(false);
        for (int i = 0; i < f.lvRoles->topLevelItemCount(); ++i)
            if (f.lvRoles->topLevelItem(i)->text(1) == u"clerk")
                f.lvRoles->topLevelItem(i)->setCheckState(0, Qt::Checked);
        f.btnExport->click();
        ASSERT_EQ(f.Status(), "Export Successfully Completed") << Texts().join(" | ").toStdString();
    }
    Button("btnUappCancel")->click();

    // The only differences: the column of the workflow step the earlier application had, the
    // journal table every upgrade keeps (emptied once the version is written), and the lock
    // secret's table, which the first session lock makes (on MariaDB the upgrade's).
    const QString condition = pg ? QStringLiteral("+ qvattachworkflow.condition text")
                                 : QStringLiteral("+ qvattachworkflow.condition text(65535)");
    QStringList differences = SchemaDifferences(upgraded, fresh);
    differences.removeIf([](const QString& d) {
        return d.startsWith(QLatin1String("+ qvupgradejournal")) || d.startsWith(QLatin1String("+ qvsessionlocks"));
    });
    EXPECT_EQ(differences, QStringList({condition}));

    App = UpgradeAppName(QStringLiteral("upgapp"));
    Command("Upgrade Version");
    SignInForUpgrade();
    TStringList names;
    names.Add(QStringLiteral("clerk"));
    TImportRRUDef engine(Window->Store(), false);
    engine.FImpDir = out.path() + QStringLiteral("/Export");
    engine.SelectedRole = &names;
    engine.DoImportRRU();
    EXPECT_EQ(RowsOf(*Window->Session(), "select groupno, groupname, userroles, actflag, roletype from qvusergroups "
                                         "where groupname = 'clerk'"),
              QStringList({"5|clerk|default|T|approver"}));
}

namespace {

// A cause an administrator meets and mends on the server: on PostgreSQL the tables qvpages and
// qvrelations belong to another role (the application may read and write them, not alter them),
// on MariaDB the application user may not alter them (the right to alter is granted table by
// table, all tables but those).
class TAlterRefused {
public:
    TAlterRefused(const TestServer& server, bool pg, const QString& app) : FServer(server), FPg(pg), FApp(app) {}
    ~TAlterRefused() { GiveBack(); }

    void Take(TDBManager& session)
    {
        FTaken = true;
        if (FPg) {
            TPlainConnection db(FServer, "PG", FServer.User, FServer.Password, QStringLiteral("vazedida"));
            ASSERT_TRUE(db.Ok()) << db.Error().toStdString();
            db.TryExec(QStringLiteral("drop role if exists %1").arg(Role()));
            db.Exec(QStringLiteral("create role %1 nologin").arg(Role()));
            for (const char* table : kTables) {
                db.Exec(QStringLiteral("alter table \"%1\".%2 owner to %3").arg(FApp, QLatin1String(table), Role()));
                db.Exec(QStringLiteral("grant all on \"%1\".%2 to \"%1\"").arg(FApp, QLatin1String(table)));
            }
            return;
        }
        TPlainConnection admin(FServer, "MY");
        const QString host = admin.Scalar(QStringLiteral("select host from mysql.user where user = '%1'").arg(FApp));
        FAccount = QStringLiteral("'%1'@'%2'").arg(FApp, host);
        admin.Exec(QStringLiteral("revoke alter on `%1`.* from %2").arg(FApp, FAccount));
        for (const QString& table :
             RowsOf(session, "select table_name from information_schema.tables where table_schema = database() and "
                             "lower(table_name) not in ('qvpages', 'qvrelations')"))
            admin.Exec(QStringLiteral("grant alter on `%1`.`%2` to %3").arg(FApp, table, FAccount));
    }

    void GiveBack()
    {
        if (!FTaken)
            return;
        FTaken = false;
        try {
            if (FPg) {
                TPlainConnection db(FServer, "PG", FServer.User, FServer.Password, QStringLiteral("vazedida"));
                for (const char* table : kTables)
                    db.TryExec(QStringLiteral("alter table \"%1\".%2 owner to \"%1\"").arg(FApp, QLatin1String(table)));
                db.TryExec(QStringLiteral("drop role if exists %1").arg(Role()));
            } else {
                TPlainConnection admin(FServer, "MY");
                admin.TryExec(QStringLiteral("grant alter on `%1`.* to %2").arg(FApp, FAccount));
            }
        } catch (const std::exception&) {
        }
    }

private:
    // The other role, this process's own: roles are the server's, shared by every database on it.
    static QString Role() { return UpgradeAppName(QStringLiteral("qvupgother")); }
    static constexpr const char* kTables[] = {"qvpages", "qvrelations"};
    TestServer FServer;
    bool FPg;
    QString FApp, FAccount;
    bool FTaken = false;
};

} // namespace

// An application of the oldest layout, lacking also columns of qvpages (its page type among them)
// and qvrelations (the kind of a dependency) that the upgrade adds, whose qvpages and qvrelations
// cannot be altered (on MariaDB: ALTER taken away from the database and given back on each table
// there but those, so that the tables the upgrade makes cannot be altered either): the upgrade
// counts the refused statements, whichever routine ran them (the dependency rebuild's writes, the
// shipped pages' pass among them), and leaves the version and the journal. Once the cause is
// mended, the next Upgrade completes what the first left: the columns are there, the version is
// written, the journal is empty, Upgrade is no longer offered, and the schema, the definition rows
// and the dependency rows equal those of the same application upgraded without the obstacle;
// qvpages is a new application's.
TEST_P(WindowUpgrade, AnUpgradeRerunAfterARefusedStatementCompletesWhatTheFirstLeft)
{
    QV_REQUIRE_SERVER(server, Case().Prefix);
    Server = server;
    const bool pg = QLatin1String(Case().Prefix) == QLatin1String("PG");
    CopyShippedMaterial();
    const QString columns = pg ? QStringLiteral("select column_name from information_schema.columns where table_schema = "
                                                "current_schema() and table_name = 'qvpages' order by 1")
                               : QStringLiteral("select lower(column_name) from information_schema.columns where "
                                                "table_schema = database() and lower(table_name) = 'qvpages' order by 1");
    const QString relations =
        QStringLiteral("select mstruct, dstruct, mfield, dfield, rtype from qvrelations order by 1, 2, 3, 4, 5");
    // Older still: the tables the upgrade makes itself and then adds to and fills (the call log,
    // the iview tables) are not there yet, nor the page type and the kind of a dependency.
    const auto older = [&] {
        for (const char* c : {"icon", "websubtype", "workflow", "pagetype"})
            ExecOn(*Window->Session(), QStringLiteral("alter table qvpages drop column %1").arg(QLatin1String(c)));
        ExecOn(*Window->Session(), "alter table qvrelations drop column rtype");
        for (const char* t : {"quveralog", "iviewmain", "iviewcols", "iviewsubtotals", "iviewbuttons",
                              "iviewparams", "iviewsql", "iviewcomps"})
            ExecOn(*Window->Session(), QStringLiteral("drop table %1").arg(QLatin1String(t)));
    };
    // The same application upgraded without the obstacle, and a new one.
    App = UpgradeAppName(QStringLiteral("upgclean"));
    CreateApp();
    if (HasFailure())
        return;
    Command("Upgrade Version");
    SignInForUpgrade();
    const QStringList freshPages = RowsOf(*Window->Session(), columns);
    ASSERT_TRUE(freshPages.contains("websubtype")) << freshPages.join(", ").toStdString();
    Button("btnUappCancel")->click();
    StoreOldVersion(QStringLiteral("7.4.3.0"));
    if (HasFailure())
        return;
    ToOldestLayout();
    older();
    Button("btnUappCancel")->click();
    SignInForUpgrade();
    Rec.Clear();
    Button("btnUappUpgrade")->click();
    {
        int cleanFailed = 0;
        QString cleanLog;
        ASSERT_EQ(WithoutFailedStatements(Texts().value(0), &cleanFailed, &cleanLog),
                  UpgradedSuccessfully(App));
        EXPECT_EQ(cleanFailed, 0) << ReadLogLines(cleanLog).join(u'\n').toStdString();
    }
    Command("Upgrade Version");
    SignInForUpgrade();
    EXPECT_EQ(Edit("ebUappCurrentver")->text(), "11.0.0.0");
    EXPECT_EQ(RowsOf(*Window->Session(), "select count(*) from qvupgradejournal"), QStringList({"0"}));
    const QStringList clean = SchemaCatalogue(*Window->Session(), pg, TCatalogueDetail::Full);
    const QStringList cleanRows = DefinitionRows();
    const QStringList cleanRelations = RowsOf(*Window->Session(), relations);
    EXPECT_FALSE(cleanRelations.isEmpty());
    Button("btnUappCancel")->click();

    App = UpgradeAppName(QStringLiteral("upgapp"));
    CreateApp();
    if (HasFailure())
        return;
    StoreOldVersion(QStringLiteral("7.4.3.0"));
    if (HasFailure())
        return;
    ToOldestLayout();
    older();
    TAlterRefused refused(*Server, pg, App);
    refused.Take(*Window->Session());
    if (HasFailure())
        return;
    Button("btnUappCancel")->click();
    SignInForUpgrade();
    const QString logFile = HomePath(QStringLiteral("Errorslog/qvpmgrerrorlog.txt"));
    const qsizetype before = ReadLogLines(logFile).size();
    Rec.Clear();
    Button("btnUappUpgrade")->click();
    ASSERT_EQ(Texts().size(), 1) << Texts().join(" | ").toStdString();
    int failed = 0;
    QString version;
    ASSERT_TRUE(KeptVersionMessage(Texts()[0], &failed, &version)) << Texts()[0].toStdString();
    EXPECT_EQ(version, "7.4.3.0");
    // The re-saves of definitions are logged too, without keeping the version (nor counted).
    const QStringList lines =
        ReadLogLines(logFile).mid(before).filter(QRegularExpression("^(?!.*: re-save of )"));
    EXPECT_EQ(lines.size(), failed) << lines.join(u'\n').toStdString();
    // On PostgreSQL only qvpages and qvrelations are another role's; on MariaDB the tables the
    // upgrade makes cannot be altered either. The dependency rebuild's writes fail for the kind
    // qvrelations lacks, each counted.
    if (pg)
        EXPECT_EQ(lines.filter(QRegularExpression("qvpages|qvrelations|rtype", QRegularExpression::CaseInsensitiveOption))
                      .size(),
                  lines.size())
            << lines.join(u'\n').toStdString();
    EXPECT_FALSE(lines.filter(QRegularExpression("^.*Upgrade step updatedependencies: dependencies of tstruct "))
                     .isEmpty())
        << lines.join(u'\n').toStdString();
    Command("Upgrade Version");
    SignInForUpgrade();
    EXPECT_EQ(Edit("ebUappCurrentver")->text(), "7.4.3.0");
    EXPECT_TRUE(Button("btnUappUpgrade")->isEnabled());
    EXPECT_FALSE(RowsOf(*Window->Session(), columns).contains("websubtype"));
    EXPECT_NE(RowsOf(*Window->Session(), "select count(*) from qvupgradejournal where done is null"),
              QStringList({"0"}))
        << "the items that failed are left to do";
    EXPECT_NE(RowsOf(*Window->Session(), "select count(*) from qvupgradejournal where done is not null"),
              QStringList({"0"}))
        << "the items that completed are kept as done";

    refused.GiveBack();
    Button("btnUappCancel")->click();
    SignInForUpgrade();
    Rec.Clear();
    Button("btnUappUpgrade")->click();
    {
        ASSERT_EQ(Texts().size(), 1) << Texts().join(" | ").toStdString();
        int rerunFailed = 0;
        QString rerunLog;
        EXPECT_EQ(WithoutFailedStatements(Texts()[0], &rerunFailed, &rerunLog),
                  UpgradedSuccessfully(App));
        EXPECT_EQ(rerunFailed, 0) << ReadLogLines(rerunLog).join(u'\n').toStdString();
    }
    Command("Upgrade Version");
    SignInForUpgrade();
    EXPECT_EQ(Edit("ebUappCurrentver")->text(), "11.0.0.0");
    EXPECT_FALSE(Button("btnUappUpgrade")->isEnabled());
    EXPECT_EQ(RowsOf(*Window->Session(), "select count(*) from qvupgradejournal"), QStringList({"0"}));
    EXPECT_EQ(RowsOf(*Window->Session(), columns), freshPages);
    // The copy the PDF format conversion keeps is named by the time it was made.
    const auto undated = [](QStringList lines) {
        static const QRegularExpression copy(QStringLiteral("^pdfprops\\d+_\\d+"));
        for (QString& l : lines)
            l.replace(copy, QStringLiteral("pdfprops<copy>"));
        return lines;
    };
    EXPECT_EQ(SchemaDifferences(undated(SchemaCatalogue(*Window->Session(), pg, TCatalogueDetail::Full)), undated(clean)),
              QStringList());
    EXPECT_EQ(DefinitionRows(), cleanRows);
    EXPECT_EQ(RowsOf(*Window->Session(), relations), cleanRelations);
}

// An application an earlier build upgraded keeps the inbox iview that build stored, whose
// parameter lacks its order (so that the iview tables have no row of it): Upgrade Version is
// offered for it, replaces the document by today's, dated as the store dates a write, and writes
// the parameter's row.
TEST_P(WindowUpgrade, TheInboxIviewOfAnEarlierBuildIsReplacedWithItsParameterRow)
{
    QV_REQUIRE_SERVER(server, Case().Prefix);
    Server = server;
    CreateApp();
    if (HasFailure())
        return;
    Command("Upgrade Version");
    SignInForUpgrade();
    EXPECT_FALSE(Button("btnUappUpgrade")->isEnabled());
    const QString earlier = QString(TupdateMgr::InboxViewText())
                                .replace(QStringLiteral("<usergroupno cat=\"params\" ord=\"1\">"),
                                         QStringLiteral("<usergroupno cat=\"params\">"));
    ASSERT_NE(earlier, TupdateMgr::InboxViewText());
    {
        const IXMLDocument doc = LoadXMLData(earlier);
        TStructUpgrade::AlignIViewDocument(doc->DocumentElement());
        doc->DocumentElement().SetAttributes(QStringLiteral("updatedon"), QStringLiteral("18/11/2008 01:48:42 PM"));
        ExecOn(*Window->Session(), "insert into iviews (name, caption, blobno) values ('inbox', 'Inbox', 1)");
        Window->Session()->WriteChunks(QStringLiteral("props"), QStringLiteral("iviews"), QStringLiteral("name = 'inbox'"),
                                       doc->SaveToBytes(), false, false);
    }
    Button("btnUappCancel")->click();
    SignInForUpgrade();
    ASSERT_TRUE(Button("btnUappUpgrade")->isEnabled()) << "the earlier inbox is to be replaced";
    Rec.Clear();
    Button("btnUappUpgrade")->click();
    EXPECT_EQ(Texts(), QStringList({UpgradedSuccessfully(App)}));
    Command("Upgrade Version");
    SignInForUpgrade();
    EXPECT_EQ(Edit("ebUappCurrentver")->text(), "11.0.0.0");
    EXPECT_FALSE(Button("btnUappUpgrade")->isEnabled()) << "nothing is left to replace";
    const IXMLDocument stored = Window->Store()->GetStructure("iviews", "inbox", QString(), QString());
    ASSERT_TRUE(stored && stored->DocumentElement());
    EXPECT_TRUE(stored->DocumentElement().XML().contains("<usergroupno cat=\"params\" ord=\"1\">"));
    const QStringList updated = RowsOf(*Window->Session(), "select updatedon from iviews where name = 'inbox'");
    ASSERT_EQ(updated.size(), 1);
    EXPECT_NE(updated[0], "");
    EXPECT_FALSE(updated[0].contains("2008"));
    EXPECT_EQ(stored->DocumentElement().Attributes(QStringLiteral("updatedon")), updated[0]);
    EXPECT_EQ(RowsOf(*Window->Session(), "select pname, pord, ordno from iviewparams where lower(iname) = 'inbox'"),
              QStringList({"usergroupno|1|1"}));
}

namespace {

// A structure whose stored definition cannot be read, with rows of its own in the structure
// tables that an earlier re-save wrote.
void StoreBrokenStructure(TDBManager& session, bool pg)
{
    ExecOn(session, pg ? "insert into tstructs (name, caption, props, blobno) values ('bad', 'Bad', "
                         "convert_to('<root', 'UTF8'), 1)"
                       : "insert into tstructs (name, caption, props, blobno) values ('bad', 'Bad', '<root', 1)");
    ExecOn(session, "insert into qvptstructs (tstruct, caption) values ('bad', 'Bad')");
    ExecOn(session, "insert into qvpflds (tstruct, fname, caption) values ('bad', 'f1', 'F1')");
}

} // namespace

// A structure that cannot be loaded is counted with its step and named in the log, while the
// upgrade completes on both servers; its rows in the structure tables stay as they were, and the
// other structures are re-saved.
TEST_P(WindowUpgrade, AStructureThatCannotBeLoadedIsCountedAndTheUpgradeCompletes)
{
    QV_REQUIRE_SERVER(server, Case().Prefix);
    Server = server;
    const bool pg = QLatin1String(Case().Prefix) == QLatin1String("PG");
    PrepareShippedAt(QStringLiteral("9.7.0.0"));
    if (HasFailure())
        return;
    StoreBrokenStructure(*Window->Session(), pg);
    ExecOn(*Window->Session(), "delete from qvpflds where tstruct <> 'bad'");
    Rec.Clear();
    Button("btnUappUpgrade")->click();
    ASSERT_EQ(Texts().size(), 2) << Texts().join(" | ").toStdString();
    EXPECT_EQ(Texts()[0], "Error in upgrading tstruct Bad(bad).");
    int failed = 0;
    QString log;
    EXPECT_EQ(WithoutFailedStatements(Texts().last(), &failed, &log), UpgradedSuccessfully(App))
        << Texts().join(" | ").toStdString();
    const QStringList lines = ReadLogLines(log);
    EXPECT_EQ(failed, lines.size()) << lines.join(u'\n').toStdString();
    EXPECT_GE(lines.filter(QRegularExpression("re-save of structure bad - ")).size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.filter(QRegularExpression("re-save of structure bad - ")).size(), lines.size())
        << lines.join(u'\n').toStdString();
    Command("Upgrade Version");
    SignInForUpgrade();
    EXPECT_EQ(Edit("ebUappCurrentver")->text(), "11.0.0.0");
    EXPECT_EQ(RowsOf(*Window->Session(), "select tstruct, caption from qvptstructs where tstruct = 'bad'"),
              QStringList({"bad|Bad"}));
    EXPECT_EQ(RowsOf(*Window->Session(), "select tstruct, fname from qvpflds where tstruct = 'bad'"),
              QStringList({"bad|f1"}));
    EXPECT_NE(RowsOf(*Window->Session(), "select count(*) from qvpflds where tstruct = 'custm'"), QStringList({"0"}))
        << "the other structures are re-saved";
}

// On PostgreSQL an upgrade that fails after a structure failed is rolled back whole, and its last
// box names that structure.
TEST_F(PgWindowUpgrade, AFailedUpgradeNamesTheLastStructureThatFailed)
{
    QV_REQUIRE_SERVER(server, Case().Prefix);
    Server = server;
    PrepareShippedAt(QStringLiteral("9.7.0.0"));
    if (HasFailure())
        return;
    StoreBrokenStructure(*Window->Session(), true);
    Window->OnUpgradeManager = [](TupdateMgr& m) {
        m.StepHook = [](const QString& step, bool starting) {
            if (starting && step == "alterquverajobstables")
                throw EUpgradeFatal("the connection to the server was lost");
        };
    };
    Rec.Clear();
    Button("btnUappUpgrade")->click();
    Window->OnUpgradeManager = nullptr;
    EXPECT_EQ(Texts(), QStringList({"Error in upgrading tstruct Bad(bad).", "the connection to the server was lost",
                                    "Failed to upgrade application\rThe last definition that failed: tstruct Bad(bad)"}));
    Command("Upgrade Version");
    SignInForUpgrade();
    EXPECT_EQ(Edit("ebUappCurrentver")->text(), "9.7.0.0");
}

namespace {

// The rows of a structure table with the given columns, in order; "" for a column the table
// lacks.
QStringList TableRows(TDBManager& dbm, const QString& table, const QStringList& columns)
{
    QStringList select;
    for (const QString& c : columns)
        select << c;
    QStringList rows = RowsOf(dbm, "select " + select.join(u',') + " from " + table);
    rows.sort();
    return rows;
}

} // namespace

// An application set back to the oldest version and upgraded from the window has the structure
// tables of a new one, column by column: the rewrite to the current templates keeps what each
// field does, so every editable field keeps its tab stop; and an old iview shows and saves what
// it did.
TEST_P(WindowUpgrade, AnApplicationUpgradedFromTheOldestVersionHasTheStructureTableRowsOfANewOne)
{
    QV_REQUIRE_SERVER(server, Case().Prefix);
    Server = server;
    CopyShippedMaterial();
    CreateApp();
    if (HasFailure())
        return;
    Command("Upgrade Version");
    SignInForUpgrade();
    const bool pg = QLatin1String(Case().Prefix) == QLatin1String("PG");
    const QString schema = pg ? QStringLiteral("current_schema()") : QStringLiteral("database()");
    // The columns a new application has, but the stamps and record ids of the rows.
    QMap<QString, QStringList> columns;
    QMap<QString, QStringList> fresh;
    for (const char* table : {"qvptstructs", "qvpflds", "qvpdc"}) {
        QStringList names = RowsOf(*Window->Session(), "select lower(column_name) from information_schema.columns "
                                                       "where table_schema = " + schema + " and lower(table_name) = '"
                                                           + QLatin1String(table) + "' order by 1");
        names.removeIf([](const QString& c) {
            return c.endsWith(QLatin1String("on")) && (c == u"createdon" || c == u"modifiedon" || c == u"updatedon");
        });
        names.removeIf([table](const QString& c) { return c == QLatin1String(table) + QStringLiteral("id"); });
        ASSERT_FALSE(names.isEmpty()) << table;
        columns[QLatin1String(table)] = names;
        fresh[QLatin1String(table)] = TableRows(*Window->Session(), QLatin1String(table), names);
    }
    ASSERT_TRUE(columns["qvpflds"].contains("tabstop"));
    ASSERT_EQ(fresh["qvpflds"].size(), 12);
    const QStringList tabStops = RowsOf(*Window->Session(), "select tabstop, count(*) from qvpflds group by tabstop "
                                                            "order by 1");
    Button("btnUappCancel")->click();
    StoreOldVersion(QStringLiteral("7.4.3.0"));
    if (HasFailure())
        return;
    for (const char* statement : {"delete from qvptstructs", "delete from qvpflds", "delete from qvpdc"})
        ExecOn(*Window->Session(), QLatin1String(statement));
    // An iview of the old version, whose column, iview and parameter elements lack the yes/no
    // properties the current templates default to "True".
    TiViewXML iviewProps;
    const IXMLDocument itemplate = iviewProps.ConstructXML();
    const TXMLNodeList ikinds = itemplate->DocumentElement().ChildNodes();
    IXMLDocument iview = LoadXMLData(QStringLiteral("<iold name=\"iold\" caption=\"Old iview\"/>"));
    const TXMLNode iroot = iview->DocumentElement();
    AddElement(iroot, "iold", "iview", ikinds.FindNode("iview"), {"a5"});
    AddElement(iroot, "row1", "sql", ikinds.FindNode("sql"));
    AddElement(iroot, "c1", "querycol", ikinds.FindNode("querycol"), {"a8", "a10", "a15"});
    AddElement(iroot, "p1", "params", ikinds.FindNode("params"), {"a12"});
    Window->Store()->SetStructure("iviews", "iold", "Old iview", iview, false);
    const auto reading = [this](const IXMLDocument& doc) {
        TViewDef v(Window->Store(), QStringLiteral("iold"), QStringLiteral("Old iview"), QString(), doc);
        QString out = v.PrintPageTotal ? QStringLiteral("page totals") : QStringLiteral("no page totals");
        for (const auto& c : v.cols)
            out += QStringLiteral(", column %1%2%3").arg(c->displaytotal).arg(c->applycomma).arg(c->colseperator);
        for (const auto& p : v.params)
            out += QStringLiteral(", saves %1").arg(p->SaveValue);
        return out;
    };
    const QString oldReading = reading(iview);
    EXPECT_EQ(oldReading, "no page totals, column 000, saves 0");
    Button("btnUappCancel")->click();
    SignInForUpgrade();
    Rec.Clear();
    Button("btnUappUpgrade")->click();
    ASSERT_EQ(WithoutFailedStatements(Texts().value(0)), UpgradedSuccessfully(App))
        << Texts().join(" | ").toStdString();

    Command("Upgrade Version");
    SignInForUpgrade();
    EXPECT_EQ(Edit("ebUappCurrentver")->text(), "11.0.0.0");
    for (auto it = columns.cbegin(); it != columns.cend(); ++it)
        EXPECT_EQ(TableRows(*Window->Session(), it.key(), it.value()), fresh[it.key()]) << it.key().toStdString();
    EXPECT_EQ(RowsOf(*Window->Session(), "select tabstop, count(*) from qvpflds group by tabstop order by 1"), tabStops);
    // The field definitions the rewrite gave a tab stop property leave it empty, as the template does.
    const IXMLDocument custm = Window->Store()->GetStructure("tstructs", "custm", QString(), QString());
    ASSERT_TRUE(custm);
    int fields = 0;
    for (const TXMLNode& e : custm->DocumentElement().ChildNodes())
        if (e.Attributes("cat") == u"field") {
            ++fields;
            const TXMLNode a67 = e.ChildNodes().FindNode("a67");
            ASSERT_TRUE(a67) << e.NodeName().toStdString();
            EXPECT_EQ(a67.Text(), "") << e.NodeName().toStdString();
        }
    EXPECT_GT(fields, 0);
    // The old iview got the properties, and shows and saves what it did.
    const IXMLDocument rewritten = Window->Store()->GetStructure("iviews", "iold", QString(), QString());
    ASSERT_TRUE(rewritten);
    const TXMLNodeList children = rewritten->DocumentElement().ChildNodes();
    EXPECT_EQ(children.FindNode("iold").ChildNodes().FindNode("a5").Text(), "False");
    for (const char* code : {"a8", "a10", "a15"})
        EXPECT_EQ(children.FindNode("c1").ChildNodes().FindNode(QLatin1String(code)).Text(), "False") << code;
    EXPECT_EQ(children.FindNode("p1").ChildNodes().FindNode("a12").Text(), "False");
    EXPECT_EQ(reading(rewritten), oldReading);
    Button("btnUappCancel")->click();
}

namespace {

// What an application at the oldest version lacks of a new one's layout, as the oldest-version
// test makes it.
const char* const kOldestLayoutDrops[] = {"drop table qvptstructs",
                                          "drop table qvppopdc",
                                          "alter table qvpflds drop column tlhw",
                                          "alter table qvpflds drop column lbltlhw",
                                          "delete from qvpflds",
                                          "delete from qvpdc",
                                          "delete from iviewmain where lower(iname) = 'inbox'"};

// Every field's dependents as the loaded model of each structure has them: the lists the entry
// code refreshes from (deps and Dependents), their kinds and the frames.
QStringList FieldDependents(TQvProvider& store)
{
    QStringList out;
    const IXMLDocument list = store.GetAllStructures(QStringLiteral("tstructs"));
    for (const TXMLNode& entry : list->DocumentElement().ChildNodes()) {
        if (entry.NodeType() != ntElement)
            continue;
        const QString name = entry.NodeName();
        TStructDef s(&store, name, QString(), QString());
        for (const auto& f : s.flds)
            out << QStringLiteral("%1.%2 deps=%3 dependents=%4 kinds=%5 frames=%6")
                       .arg(name, f->FieldName, f->deps ? f->deps->CommaText() : QString(),
                            f->Dependents ? f->Dependents->CommaText() : QString(), f->DependentTypes, f->DepFrames);
    }
    return out;
}

const char* const kRelations = "select mstruct, dstruct, mfield, dfield, rtype from qvrelations order by 1, 2, 3, 4, 5";

} // namespace

// An application at the oldest version, made with the shipped structures: after the upgrade every
// field of every structure has the dependents of a new application's (the sales invoice's line
// amount keeps its invoice total, which sums the amounts below it), and so do the relation rows.
TEST_P(WindowUpgrade, EveryFieldKeepsTheDependentsOfANewApplicationAfterAnUpgradeFromTheOldestVersion)
{
    QV_REQUIRE_SERVER(server, Case().Prefix);
    Server = server;
    CopyShippedMaterial();
    CreateApp();
    if (HasFailure())
        return;
    Command("Upgrade Version");
    SignInForUpgrade();
    const QStringList fresh = FieldDependents(*Window->Store());
    ASSERT_TRUE(fresh.contains(QStringLiteral("sinv.amount deps=invtotal dependents= kinds= frames=")))
        << fresh.join(u'\n').toStdString();
    const QStringList freshRelations = RowsOf(*Window->Session(), QLatin1String(kRelations));
    ASSERT_FALSE(freshRelations.isEmpty());
    Button("btnUappCancel")->click();
    StoreOldVersion(QStringLiteral("7.4.3.0"));
    if (HasFailure())
        return;
    for (const char* statement : kOldestLayoutDrops)
        ExecOn(*Window->Session(), QLatin1String(statement));
    Button("btnUappCancel")->click();
    SignInForUpgrade();
    Rec.Clear();
    Button("btnUappUpgrade")->click();
    ASSERT_EQ(Texts().size(), 1) << Texts().join(" | ").toStdString();
    int failed = 0;
    QString log;
    EXPECT_EQ(WithoutFailedStatements(Texts()[0], &failed, &log), UpgradedSuccessfully(App));
    EXPECT_EQ(failed, 0) << ReadLogLines(log).join(u'\n').toStdString();

    Command("Upgrade Version");
    SignInForUpgrade();
    EXPECT_EQ(Edit("ebUappCurrentver")->text(), "11.0.0.0");
    EXPECT_EQ(FieldDependents(*Window->Store()), fresh);
    EXPECT_EQ(RowsOf(*Window->Session(), QLatin1String(kRelations)), freshRelations);
    Button("btnUappCancel")->click();
}

// An application the previous build upgraded: its shipped structures carry the yes/no properties
// that build's rewrite gave every field ("False" tab stops, and the line amount without its
// invoice total), its structure tables no tab stops, and on MariaDB its shipped pages a null page
// type. Upgrade Version is offered for it and gives back what a new application has; a
// designer's own structure with the same properties is left as it is.
TEST_P(WindowUpgrade, TheShippedStructuresAnEarlierBuildUpgradedGetTheirTabStopsBack)
{
    QV_REQUIRE_SERVER(server, Case().Prefix);
    Server = server;
    const bool pg = QLatin1String(Case().Prefix) == QLatin1String("PG");
    CopyShippedMaterial();
    CreateApp();
    if (HasFailure())
        return;
    Command("Upgrade Version");
    SignInForUpgrade();
    const QString tabStops = "select tabstop, count(*) from qvpflds group by tabstop order by 1";
    const QString pages = "select name, coalesce(pagetype, '<null>') from qvpages order by name";
    const QStringList freshTabStops = RowsOf(*Window->Session(), tabStops);
    const QStringList freshPages = RowsOf(*Window->Session(), pages);
    const QStringList freshDependents = FieldDependents(*Window->Store());
    ASSERT_EQ(freshTabStops.filter(QRegularExpression("^T\\|")).size(), 1) << freshTabStops.join(", ").toStdString();

    // What the earlier rewrite left: every yes/no property the shipped file lacks as that rewrite
    // wrote it, "False" where today's writes the empty text.
    TPropsXML props;
    const IXMLDocument templates = props.ConstructXML();
    const auto earlier = [&](const IXMLDocument& doc) {
        const TXMLNode root = doc->DocumentElement();
        IXMLDocument before = LoadXMLData(root.XML());
        TStructUpgrade::AlignTStructDocument(root);
        int set = 0;
        for (const TXMLNode& e : root.ChildNodes()) {
            const TXMLNode t = templates->DocumentElement().ChildNodes().FindNode(LowerCase(e.Attributes("cat")));
            const TXMLNode was = before->DocumentElement().ChildNodes().FindNode(e.NodeName());
            if (e.NodeType() != ntElement || !t || !was)
                continue;
            for (const TXMLNode& p : e.ChildNodes()) {
                const TXMLNode pt = t.ChildNodes().FindNode(p.NodeName());
                if (p.NodeType() == ntElement && !was.ChildNodes().FindNode(p.NodeName()) && pt
                    && pt.Attributes("desc") == QLatin1String(kPropBoolChoices) && p.Text().isEmpty()) {
                    p.SetText("False");
                    ++set;
                }
            }
        }
        return set;
    };
    for (const char* name : {"sinv", "custm"}) {
        const IXMLDocument doc = Window->Store()->GetStructure("tstructs", QLatin1String(name), QString(), QString());
        ASSERT_TRUE(doc);
        EXPECT_GT(earlier(doc), 0) << name;
        if (QLatin1String(name) == QLatin1String("sinv"))
            doc->DocumentElement().ChildNodes().FindNode("amount").ChildNodes().FindNode("a58").ChildNodes().Clear();
        Window->Store()->SetStructure("tstructs", QLatin1String(name), doc->DocumentElement().Attributes("caption"), doc,
                                      false);
    }
    // A designer's own structure with the same properties.
    const IXMLDocument own = Window->Store()->GetStructure("tstructs", "custm", QString(), QString());
    own->DocumentElement().SetAttributes("name", "mycus");
    own->DocumentElement().ChildNodes().FindNode("custm").ChildNodes().FindNode("a1").SetText("mycus");
    Window->Store()->SetStructure("tstructs", "mycus", "My customers", own, false);
    const QString ownStored = Window->Store()->GetStructure("tstructs", "mycus", QString(), QString())->DocumentElement().XML();
    ExecOn(*Window->Session(), QStringLiteral("update qvpflds set tabstop = 'F'"));
    if (!pg)
        ExecOn(*Window->Session(), QStringLiteral("update qvpages set pagetype = null where lower(name) in ('pagehsales', "
                                                  "'pagetssinv', 'pageivinvlist', 'pagetscustm')"));
    Button("btnUappCancel")->click();
    SignInForUpgrade();
    EXPECT_EQ(Edit("ebUappCurrentver")->text(), "11.0.0.0");
    ASSERT_TRUE(Button("btnUappUpgrade")->isEnabled());
    Rec.Clear();
    Button("btnUappUpgrade")->click();
    ASSERT_EQ(Texts().size(), 1) << Texts().join(" | ").toStdString();
    int failed = 0;
    QString log;
    EXPECT_EQ(WithoutFailedStatements(Texts()[0], &failed, &log), UpgradedSuccessfully(App));
    EXPECT_EQ(failed, 0) << ReadLogLines(log).join(u'\n').toStdString();

    Command("Upgrade Version");
    SignInForUpgrade();
    EXPECT_FALSE(Button("btnUappUpgrade")->isEnabled()) << "nothing is left to repair";
    // The designer's structure is in no structure table: it was never saved into them.
    EXPECT_EQ(RowsOf(*Window->Session(), tabStops), freshTabStops);
    EXPECT_EQ(RowsOf(*Window->Session(), pages), freshPages);
    QStringList dependents = FieldDependents(*Window->Store());
    dependents.removeIf([](const QString& l) { return l.startsWith("mycus."); });
    EXPECT_EQ(dependents, freshDependents);
    const IXMLDocument sinv = Window->Store()->GetStructure("tstructs", "sinv", QString(), QString());
    for (const TXMLNode& e : sinv->DocumentElement().ChildNodes())
        if (e.Attributes("cat") == u"field")
            EXPECT_EQ(e.ChildNodes().FindNode("a67").Text(), "") << e.NodeName().toStdString();
    EXPECT_EQ(Window->Store()->GetStructure("tstructs", "mycus", QString(), QString())->DocumentElement().XML(),
              ownStored);
    Button("btnUappCancel")->click();
}

// An application an earlier build upgraded, whose shipped sales invoice is today's but for the
// dependency of its line amount on the invoice total (which that build dropped, from the document
// and from qvrelations): Upgrade is offered at the program's version, and afterwards every field's
// dependents and the relation rows are a new application's, and nothing is left to offer.
TEST_P(WindowUpgrade, TheDependentsAnEarlierBuildDroppedFromAShippedStructureAreWrittenAgain)
{
    QV_REQUIRE_SERVER(server, Case().Prefix);
    Server = server;
    CopyShippedMaterial();
    CreateApp();
    if (HasFailure())
        return;
    Command("Upgrade Version");
    SignInForUpgrade();
    EXPECT_FALSE(Button("btnUappUpgrade")->isEnabled()) << "a new application has nothing to repair";
    const QStringList freshDependents = FieldDependents(*Window->Store());
    const QStringList freshRelations = RowsOf(*Window->Session(), kRelations);
    ASSERT_TRUE(freshRelations.contains("sinv|sinv|amount|invtotal|ex")) << freshRelations.join(", ").toStdString();
    {
        const IXMLDocument doc = Window->Store()->GetStructure("tstructs", "sinv", QString(), QString());
        ASSERT_TRUE(doc);
        int dropped = 0;
        for (const TXMLNode& k : doc->DocumentElement().ChildNodes().FindNode("amount").ChildNodes().FindNode("a58").ChildNodes()) {
            QStringList names = k.Text().split(u',');
            dropped += names.removeAll("invtotal");
            k.SetText(names.join(u','));
        }
        ASSERT_GT(dropped, 0);
        Window->Store()->SetStructure("tstructs", "sinv", doc->DocumentElement().Attributes("caption"), doc, false);
        ExecOn(*Window->Session(), "delete from qvrelations where mstruct = 'sinv' and mfield = 'amount' and dfield = "
                                   "'invtotal'");
    }
    Button("btnUappCancel")->click();
    SignInForUpgrade();
    EXPECT_EQ(Edit("ebUappCurrentver")->text(), "11.0.0.0");
    ASSERT_TRUE(Button("btnUappUpgrade")->isEnabled()) << "the dropped dependent is to be written again";
    Rec.Clear();
    Button("btnUappUpgrade")->click();
    ASSERT_EQ(Texts().size(), 1) << Texts().join(" | ").toStdString();
    int failed = 0;
    QString log;
    EXPECT_EQ(WithoutFailedStatements(Texts()[0], &failed, &log), UpgradedSuccessfully(App));
    EXPECT_EQ(failed, 0) << ReadLogLines(log).join(u'\n').toStdString();

    Command("Upgrade Version");
    SignInForUpgrade();
    EXPECT_FALSE(Button("btnUappUpgrade")->isEnabled()) << "nothing is left to repair";
    EXPECT_EQ(FieldDependents(*Window->Store()), freshDependents);
    EXPECT_EQ(RowsOf(*Window->Session(), kRelations), freshRelations);
    Button("btnUappCancel")->click();
}

// PostgreSQL: an application whose connections table belongs to another role. Its refused
// statements are counted and named with their step as qvpages' are, the version is kept (the
// table's name is not taken for a lost connection), and once the table is the application's
// again the next Upgrade completes.
TEST_F(PgWindowUpgrade, ARefusedStatementOnTheConnectionsTableIsCountedAndNamed)
{
    QV_REQUIRE_SERVER(server, Case().Prefix);
    Server = server;
    CopyShippedMaterial();
    CreateApp();
    if (HasFailure())
        return;
    StoreOldVersion(QStringLiteral("7.4.3.0"));
    if (HasFailure())
        return;
    const auto owner = [&](const QString& role) {
        TPlainConnection db(*Server, "PG", Server->User, Server->Password, QStringLiteral("vazedida"));
        ASSERT_TRUE(db.Ok()) << db.Error().toStdString();
        if (role != App) {
            db.TryExec(QStringLiteral("drop role if exists %1").arg(role));
            db.Exec(QStringLiteral("create role %1 nologin").arg(role));
        }
        db.Exec(QStringLiteral("alter table \"%1\".connections owner to \"%2\"").arg(App, role));
        db.Exec(QStringLiteral("grant all on \"%1\".connections to \"%1\"").arg(App));
        if (role == App)
            db.TryExec(QStringLiteral("drop role if exists qvupgconn"));
    };
    owner(QStringLiteral("qvupgconn"));
    if (HasFailure())
        return;
    struct TGiveBack {
        std::function<void()> f;
        ~TGiveBack() { f(); }
    } giveBack{[&] { owner(App); }};
    Button("btnUappCancel")->click();
    SignInForUpgrade();
    const QString logFile = HomePath(QStringLiteral("Errorslog/qvpmgrerrorlog.txt"));
    const qsizetype before = ReadLogLines(logFile).size();
    Rec.Clear();
    Button("btnUappUpgrade")->click();
    ASSERT_EQ(Texts().size(), 1) << Texts().join(" | ").toStdString();
    int failed = 0;
    QString version;
    ASSERT_TRUE(KeptVersionMessage(Texts()[0], &failed, &version)) << Texts()[0].toStdString();
    EXPECT_EQ(version, "7.4.3.0");
    EXPECT_GT(failed, 0);
    const QStringList lines = ReadLogLines(logFile).mid(before);
    EXPECT_EQ(lines.size(), failed);
    for (const QString& line : lines) {
        EXPECT_TRUE(line.contains("must be owner of table connections")) << line.toStdString();
        EXPECT_FALSE(line.contains("Upgrade step (none):")) << line.toStdString();
    }
    Command("Upgrade Version");
    SignInForUpgrade();
    EXPECT_EQ(Edit("ebUappCurrentver")->text(), "7.4.3.0");

    owner(App);
    giveBack.f = [] {};
    Button("btnUappCancel")->click();
    SignInForUpgrade();
    Rec.Clear();
    Button("btnUappUpgrade")->click();
    EXPECT_EQ(Texts(), QStringList({UpgradedSuccessfully(App)}));
    Command("Upgrade Version");
    SignInForUpgrade();
    EXPECT_EQ(Edit("ebUappCurrentver")->text(), "11.0.0.0");
    EXPECT_FALSE(Button("btnUappUpgrade")->isEnabled());
    Button("btnUappCancel")->click();
}
