// The manager's application variables (DoLoadAppVars, AddQvGloVariables) on an application's
// database on the PostgreSQL and the MariaDB of scripts/test-servers.

#include "DbTestSupport.h"

#include "StringList.h"
#include "UserInterface.h"
#include "XmlDoc.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uQvpmanager.h"

#include <QFile>

namespace {

// Fixture that runs each test against a server named by its parameter, "PG" or "MY". SetUp builds
// a session on a test database, and the tests call DoLoadAppVars and then read the results from
// the session's gf.
class AppVars : public DbOnServerTest, public ::testing::WithParamInterface<const char*> {
protected:
    AppVars() : Scope(Recorder) {}

    void SetUp() override
    {
        DbHomeTest::SetUp();
        QV_REQUIRE_SERVER(server, GetParam());
        Pg = QLatin1String(GetParam()) == QLatin1String("PG");
        CreateTestDatabase(server, GetParam(), "qvavars");
        WriteAppLogin(Server, GetParam(), *Admin, Db, QStringLiteral("App_Vars_Pw_7"), User);
        Session = ConnectAppSession(GetParam());
        // A fatal failure here skips the test body but not TearDown, where resetting the still
        // empty Store and Window does no harm.
        ASSERT_TRUE(Session && Session->ErrorStr.isEmpty());
        // This text becomes the start of the log entry that the failing-query test looks for, and
        // "ann" below is the owner of the only row in qvglovar.
        Session->gf->Qvp_logstr = QStringLiteral("LOG");
        Session->gf->username = QStringLiteral("ann");
        Store = std::make_unique<TQvProvider>(Session.get());
        Window = std::make_unique<TfmQvpmanger>();
    }
    void TearDown() override
    {
        // Store was built on the raw Session pointer, so it has to go before the session does.
        Window.reset();
        Store.reset();
        Session.reset();
        DbOnServerTest::TearDown();
    }

    void GlobalProps(const char* xml)
    {
        // Props is a member so that the document outlasts this call while gf refers to its root
        // element.
        Props = LoadXMLData(QString::fromUtf8(xml));
        Session->gf->GlobalProps = Props->DocumentElement();
    }
    // The qvglo structure with two typed fields and the table of values.
    void GlobalVariables()
    {
        DbAdmin->Exec("create table tstructs (name varchar(15), blobno numeric(3))");
        DbAdmin->Exec("insert into tstructs values ('qvglo', 1)");
        DbAdmin->Exec("create table qvpflds (tstruct varchar(15), fname varchar(30), datatype varchar(1))");
        DbAdmin->Exec("insert into qvpflds values ('qvglo', 'region', 'c'), ('qvglo', 'Lim', 'n')");
        // PostgreSQL folds unquoted names to lower case, so the quotes are what keep the mixed
        // case of QvGloVarId there.
        DbAdmin->Exec(Pg ? "create table qvglovar (\"QvGloVarId\" numeric(16), username varchar(30), region varchar(20), "
                           "lim numeric(10), createdon varchar(25), since date)"
                         : "create table qvglovar (QvGloVarId numeric(16), username varchar(30), region varchar(20), "
                           "lim numeric(10), createdon varchar(25), since date)");
        DbAdmin->Exec("insert into qvglovar values (7001, 'ann', 'West', 2000000, 'x', '2026-03-01')");
    }
    // Dereferences AppVars, so call it only when a list exists; the test in which none is created
    // compares the pointer instead.
    QStringList Vars() const { return ToQStringList(*Session->gf->AppVars); }

    // Recorder must stay declared before Scope: members are initialised in declaration order and
    // Scope is constructed from it.
    TRecorderUI Recorder;
    TScopedUI Scope;
    bool Pg = false;
    IXMLDocument Props;
    std::unique_ptr<TDBManager> Session;
    std::unique_ptr<TQvProvider> Store;
    std::unique_ptr<TfmQvpmanger> Window;
};

TEST_P(AppVars, ValuesScriptsAndTheDerivedSettings)
{
    // A blank value with script lines is computed: rate is 4, so tax becomes 4 * 2 = 8. The script
    // of twice reads city, which stands earlier in the same list. An element with neither value
    // nor script, like none, still yields an entry with an empty value.
    GlobalProps("<root><appvars><city value=\"Pune\"/><millions>T</millions>"
                "<tax value=\"  \"><l>rate := 4</l><l>tax := rate * 2</l></tax><none/>"
                "<QvpDbDirPath value=\"/data/db\"/><allowcrossdate value=\"NO\"/><twice value=\"\"><l>twice := city</l></twice>"
                "</appvars></root>");
    // Zeroed so that the last check passes only if this load sets the time.
    Session->gf->AppVarsLoadDateTime = 0;
    Window->DoLoadAppVars(Store.get());
    EXPECT_EQ(Vars(), (QStringList{"city=Pune", "millions=", "tax=8", "none=", "QvpDbDirPath=/data/db",
                                   "allowcrossdate=NO", "twice=Pune"}));
    EXPECT_EQ(Session->gf->AppVarTypes, "ccccccc");
    // The flag comes from the element's text T, although the list entry for millions stays empty.
    EXPECT_TRUE(Session->gf->Millions);
    // The setting gains a closing slash, while the list entry keeps the path as written.
    EXPECT_EQ(Session->gf->QvpDbDirPath, "/data/db/");
    EXPECT_TRUE(Session->gf->SysCrossDate);
    EXPECT_GT(Session->gf->AppVarsLoadDateTime, 40000);
}

TEST_P(AppVars, GlobalVariablesMergeByNameWithTheirTypes)
{
    GlobalVariables();
    GlobalProps("<root><appvars><REGION value=\"East\"/><city value=\"Pune\"/></appvars></root>");
    Window->DoLoadAppVars(Store.get());
    const QStringList vars = Vars();
    // Fatal because the indexes below need five entries: two from the properties, with region
    // merged into REGION, plus the id, lim and since. The columns username and createdon yield
    // none.
    ASSERT_EQ(vars.size(), 5) << vars.join(u' ').toStdString();
    // Names match without regard to case. The table's West wins over East, but the spelling and
    // position from the properties remain.
    EXPECT_EQ(vars[0], "REGION=West") << "replaced in place";
    EXPECT_EQ(vars[1], "city=Pune");
    EXPECT_EQ(vars[2], "qvglo_recordid=7001");
    EXPECT_EQ(vars[3], "lim=2000000");
    EXPECT_TRUE(vars[4].startsWith("since=")) << vars[4].toStdString();
    // REGION takes qvglo's letter, Lim its field's, the id and date columns their column types.
    EXPECT_EQ(Session->gf->AppVarTypes, "ccnnd");
    EXPECT_FALSE(Session->gf->SysCrossDate);
}

TEST_P(AppVars, AUserWithoutARowGetsEmptyValues)
{
    GlobalVariables();
    // The only row belongs to ann, so the names still come from the structure but have no values.
    Session->gf->username = QStringLiteral("bob");
    Session->gf->AppVars = std::make_unique<TStringList>();
    Session->gf->AppVars->Add(QStringLiteral("kept=1"));
    Session->gf->AppVarTypes = QStringLiteral("n");
    Window->DoLoadAppVars(Store.get());
    EXPECT_EQ(Vars().first(), "kept=1") << "without appvars the list of before stays";
    EXPECT_TRUE(Vars().contains("region="));
    EXPECT_TRUE(Vars().contains("qvglo_recordid="));
}

TEST_P(AppVars, AFailingGlobalQueryIsLoggedAndTheLoadGoesOn)
{
    // The qvglo entry exists but qvpflds and qvglovar do not, so the load tries to read the global
    // variables and fails.
    DbAdmin->Exec("create table tstructs (name varchar(15), blobno numeric(3))");
    DbAdmin->Exec("insert into tstructs values ('qvglo', 1)");
    GlobalProps("<root><appvars><city value=\"Pune\"/></appvars></root>");
    Window->DoLoadAppVars(Store.get());
    EXPECT_EQ(Vars(), QStringList{"city=Pune"});
    EXPECT_TRUE(LogText().contains("LOG\\uQvpManager\\AddQvGloVariables - ")) << LogText().toStdString();
}

TEST_P(AppVars, WithoutGlobalPropertiesOrQvgloNothingChanges)
{
    // With tstructs empty there is no qvglo entry, and GlobalProps was not set either, so no list
    // is created at all.
    DbAdmin->Exec("create table tstructs (name varchar(15), blobno numeric(3))");
    Window->DoLoadAppVars(Store.get());
    EXPECT_EQ(Session->gf->AppVars, nullptr);
    EXPECT_FALSE(Session->gf->SysCrossDate);
    EXPECT_TRUE(Session->gf->QvpDbDirPath.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Servers, AppVars, ::testing::Values("PG", "MY"));

} // namespace
