// The statements of the job, user, sequence, log and site steps per database type key and per
// probe answer, recorded through the statement seam and held as golden lists (golden/<step>.txt,
// rewritten with QV_UPDATE_GOLDEN=1). Each list shows, in order, the trace lines and statements
// of one run for the keys "oracle", "ms sql", "mysql" (a MariaDB session), "mariadb" (a remote
// sign-in) and "postgre", once with every probed object absent and once with all present.

#include "OfflineSessionTest.h"
#include "UpgradeStepsFixture.h"

#include "Errors.h"
#include "UserInterface.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uUpdateMgr.h"
#include "uUpdateMgrVerDetails.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <functional>
#include <stdexcept>

namespace {

const char* const kSteps[] = {
    "update7760", "update7763", "updateforaddfields", "adddelegatetable", "adddelegatedtaskstable",
    "alterqvtaskstable", "createreportingto", "alterqvusertable", "addactiveflag", "createcolumnimportstruct",
    "createtableforlog", "createfillgriddeftable", "createpopupsizes", "createmultiselecttables",
    "createusersequencetable", "altersequencetable", "languageupdate", "createqvconstraints", "createerrorlogtable",
    "alterconnectiontable", "createqvschematable", "createqvsites", "deletefromqvschema", "createprintprmstable",
    "createpktsandlogtables", "createtablesforqdxinmssql", "createuserprofiletables", "createqvmessagetable",
    "createqvexportandscripttables", "createqvimporttables", "createandalterservicetables",
    "updateqvusersforrepostgenmap", "alterpublishpropstable", "workflowrelated", "updateqvattachworkflow",
    "createqvscheduler", "creategraphtable", "createpdfimagetable", "createqvcustomviews", "alterpdfimagetable",
    "alterprintstable", "upgradetstruct", "updatepdfflagtotstructsxml", "updatedependencies",
    "createappslevelcolumn", "createwfrolescolumn", "createqvpagedetail", "updpagetype", "createpageorder",
    "UpdatePorderOneTime", "update32", "update33", "update731", "update733", "update736", "update741", "update7444",
    "createformsizetable", "createlviewtable", "upgradetree", "upgraderelation", "updateimgtable",
    "updatepdfformat", "convertstructstorage", "updatehistorytable", "updateinbox",
};

struct TKeyCase {
    const char* label;
    const char* stored; // the connection's type
    const char* remote; // the remote type, or nullptr for a direct sign-in
};

const TKeyCase kKeys[] = {
    {"oracle", "oracle", nullptr},   {"ms sql", "ms sql", nullptr},   {"mysql", "mysql", nullptr},
    {"mariadb", "postgre", "MariaDB"}, {"postgre", "postgre", nullptr},
};

class JobsToSitesSteps : public OfflineSessionTest {
protected:
    void SetUp() override
    {
        OfflineSessionTest::SetUp();
        gf = Session->gf;
        gf->StartPath = Home() + u'/';
        gf->fileverno = "7.4.3.0";
        gf->exeverno = "11.0.0.0";
        gf->appverno = "11.0.0.0";
        gf->SQLLower = "lower";
        Conn.ProjectName = "Sales";
        // The driver's own lines are left out: the lists show what the step wrote.
        gf->DoDebug->Msg = [this](const QString& s) {
            if (!s.startsWith("<<") && !s.startsWith(">>") && !s.contains("Version No"))
                Lines << QStringLiteral("trace: ") + s;
        };
    }

    // One run of the step as the dispatcher reaches it, every probe answering present or absent.
    void Run(const QString& step, bool present)
    {
        gf->appverno = "10.0.0.0";
        TupdateMgr m(Store.get());
        m.vd->tv.clear();
        m.vd->AddRec("11.0.0.0", step, "");
        m.StatementSink = [this](const QString& sql) { Lines << QStringLiteral("sql: ") + sql; };
        // A step that raises never reaches its end; the dispatcher swallows the failure silently.
        Finished.clear();
        m.StepHook = [this](const QString& name, bool starting) {
            if (!starting)
                Finished << name;
        };
        m.SinkTableFound = [present](const QString&) { return present; };
        m.SinkFieldFound = [present](const QString&, const QString&) { return present; };
        m.SinkColumnBinary = [present](const QString&, const QString&) { return present; };
        m.SinkRows = [](const QString& sql) -> QList<QStringList> {
            if (sql == "structures tstructs")
                return {{"sales", "Sales"}, {"stock", "Stock"}};
            if (sql.contains("name,transid from pdfprops"))
                return {{"salespdf", "sales"}, {"done", "stock"}};
            if (sql == "definition pdfprops salespdf")
                return {{"<root><reportheader><c30 name=\"c30\" type=\"textbox\" top=\"30\" left=\"5\" junk=\"j\"/>"
                         "<bx name=\"bx\" type=\"box\" top=\"10\" left=\"0\" width=\"100\" height=\"50\" "
                         "linestyle=\"dash\"/><c20 type=\"image\" top=\"20\" left=\"10\" field=\"f\"/></reportheader>"
                         "</root>"}};
            if (sql == "definition pdfprops done")
                return {{"<root format=\"new\"/>"}};
            if (sql == "definition tstructs sales")
                return {{"<root><comps><b1 img=\"logo.png\"/><b2 img=\"\"/></comps></root>"}};
            if (sql.contains("from qvptree"))
                return {{"tree1"}};
            if (sql == "definition qvptree tree1")
                return {{"<root gimage=\"g.png\" iimage=\"\"><n1 image=\"n.png\"/></root>"}};
            if (sql == "select name from qvpages where blobno=1")
                return {{"imgpage"}};
            if (sql == "definition qvpages imgpage")
                return {{"<root><i1 cat=\"img\" file=\"logo.png\"/><i2 cat=\"img\" file=\"\"/></root>"}};
            if (sql == "definition qvpages sales")
                return {{"<root name=\"sales\" img=\"s.png\"><c1 cat=\"cntr\"/><view__sales cat=\"iview\" "
                         "name=\"sales\"/><tstruct__cust cat=\"TSTRUCT\" transid=\"cust\"/></root>"}};
            if (sql.contains("from Qvusers"))
                return {{"admin", "default"}, {"o'brien", ""}};
            if (sql.contains("from tstructs where props is null"))
                return {}; // every structure is in the binary column
            if (sql.contains("from tstructs"))
                return {{"sales"}, {"stock"}};
            if (sql.contains("from qvtempuserfields"))
                return {{"email"}, {"nosuch"}, {"PageAccess"}};
            if (sql.contains("from pdfprops"))
                return {{"sales"}, {"stock"}};
            if (sql == "definition qvpages o'brn")
                return {{"<root name=\"o'brn\" visible=\"T\"><c1 cat=\"cntr\"/><c2 cat=\"cntr\"/>"
                         "<tree__acct cat=\"tree\" transid=\"acct\"/></root>"}};
            if (sql == "definition qvpages head1")
                return {{"<root name=\"head1\"><c1 cat=\"cntr\"/></root>"}};
            if (sql == "definition qvprops pageorder")
                return {{"<root><head1>Masters</head1><sales parent=\"head1 - Masters\">Sales</sales>"
                         "<o_x27_brn group=\"false\" img=\"o.png\">O</o_x27_brn></root>"}};
            if (sql.startsWith("definition qvpages"))
                return {{"<root name=\"other\"/>"}};
            if (sql.contains("from qvpages"))
                return {{"sales", "s.png", "T", "Sales"}, {"o'brn", "", "", "O'Brn"}};
            if (sql.contains("from qvprops where name = 'pageorder'"))
                return {{"pageorder"}};
            if (sql.contains("sys.objects") && sql.contains("'prints'"))
                return {{"PK__prints__3213E83F"}};
            return {};
        };
        m.SinkColumns = [](const QString& table) -> QList<std::pair<QString, int>> {
            if (table == "qvusers")
                return {{"username", 30}, {"email", 50}, {"pageaccess", 250}};
            if (table == "stock_table")
                return {{"WKID", 15}, {"WFRoles", 250}};
            if (table == "qvprinting")
                return {{"TRANSID", 10}, {"recordid", 16}, {"status", 100}};
            return {};
        };
        if (Adjust)
            Adjust(m);
        m.execUpdate();
        EXPECT_TRUE(m.UnbuiltSteps.isEmpty()) << step.toStdString();
    }

    TGeneralFunctions* gf = nullptr;
    QStringList Lines, Finished;
    // Changes the manager of the next runs just before it runs.
    std::function<void(TupdateMgr&)> Adjust;
};

} // namespace

TEST_F(JobsToSitesSteps, EveryStepWritesItsGoldenStatementsPerKeyAndProbeAnswer)
{
    for (const char* step : kSteps) {
        SCOPED_TRACE(step);
        QStringList out;
        for (const TKeyCase& k : kKeys) {
            for (bool present : {false, true}) {
                Conn.DbType = k.stored;
                gf->RemoteLogin = k.remote != nullptr;
                gf->remotedbType = k.remote ? k.remote : "";
                Lines.clear();
                Run(step, present);
                out << QStringLiteral("== %1, objects %2").arg(k.label, present ? "present" : "absent");
                out << Lines;
            }
        }
        // The PDF backup is named by the clock.
        static const QRegularExpression backup(QStringLiteral("pdfprops[0-9]{4}_[0-9A-Za-z]+"));
        QString actual = out.join('\n') + '\n';
        actual.replace(backup, QStringLiteral("pdfprops<date>_<time>"));
        EXPECT_EQ(actual, UpgradeGolden(QLatin1String(step) + ".txt", actual));
    }
}

TEST_F(JobsToSitesSteps, AProjectNameThatIsNoIdentifierQualifiesNothing)
{
    for (const char* step : {"alterconnectiontable", "alterpublishpropstable"}) {
        SCOPED_TRACE(step);
        Conn.DbType = "mysql";
        Conn.ProjectName = "sales; drop table qvusers";
        Lines.clear();
        Run(step, true);
        for (const QString& l : Lines)
            EXPECT_FALSE(l.startsWith("sql: ")) << l.toStdString();
        EXPECT_FALSE(Finished.contains(QLatin1String(step))) << "refused";
    }
}

TEST(UpgradeFatal, OnlyTheServersOwnWordsOfALostConnectionEndTheRun)
{
    TGeneralFunctions gf;
    struct Case {
        const char* message;
        bool fatal;
    };
    const Case cases[] = {
        {"ERROR:  type \"varchar2\" does not exist\nLINE 1: alter table connections add pageaccess varchar2(250)\n"
         "                                               ^\n(42704)",
         false},
        {"ERROR:  relation \"connections\" does not exist", false},
        {"Table 'sales.connections' doesn't exist", false},
        {"server closed the connection unexpectedly", true},
        {"Lost connection to server during query", true},
        {"MySQL server has gone away", true},
        {"current transaction is aborted, commands ignored until end of block", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpgradeFailureIsFatal(gf, EQvError(QLatin1String(c.message))), c.fatal) << c.message;
}

TEST_F(JobsToSitesSteps, AFailedKeyRebuildOfThePrintTablesIsShownAndStopsTheRebuild)
{
    TRecorderUI rec;
    TScopedUI scope(rec);
    Conn.DbType = "ms sql";
    gf->appverno = "10.0.0.0";
    TupdateMgr m(Store.get());
    m.vd->tv.clear();
    m.vd->AddRec("11.0.0.0", "alterprintstable", "");
    QStringList sent;
    m.StatementSink = [&sent](const QString& sql) {
        sent << sql;
        if (sql == "Alter table prints alter column name varchar(25) not null")
            throw EQvError("Cannot insert the value NULL into column 'name'");
    };
    m.execUpdate();
    EXPECT_EQ(sent, QStringList({"Alter table prints alter column name varchar(25) not null"}))
        << "no key is dropped when none was found, and nothing runs after the failure";
    ASSERT_EQ(rec.Count(), 1);
    EXPECT_EQ(rec.Messages()[0].text, "Cannot insert the value NULL into column 'name'");
}

TEST_F(JobsToSitesSteps, TheDefinitionRewriteRunsOncePerRunHoweverManyRowsNameIt)
{
    gf->appverno = "10.0.0.0";
    TupdateMgr m(Store.get());
    m.vd->tv.clear();
    m.vd->AddRec("10.3.0.0", "upgradetstruct", "");
    m.vd->AddRec("10.8.0.0", "upgradetstruct", "");
    int runs = 0;
    m.StatementSink = [&runs](const QString& sql) {
        if (sql == "TStructUpgrade.Execute" && ++runs == 1)
            throw EQvError("definition sales could not be read");
    };
    m.execUpdate();
    EXPECT_EQ(runs, 2) << "a failed rewrite is tried again by the next row";
    EXPECT_TRUE(m.structureUpgraded);
    m.vd->AddRec("11.0.0.0", "upgradetstruct", "");
    runs = 5;
    m.execUpdate();
    EXPECT_EQ(runs, 6) << "each run starts again";
    EXPECT_EQ(Lines.count("trace: Executing upgradeTstruct"), 3);
}

TEST_F(JobsToSitesSteps, TheTreeColumnsTakeTheVarcharFormOnlyForTheStoredTypesInLowerCase)
{
    for (const auto& [stored, form] : {std::pair{"ms sql", "varchar(75)"}, std::pair{"mysql", "varchar(75)"},
                                       std::pair{"MS SQL", "varchar2(75)"}, std::pair{"oracle", "varchar2(75)"}}) {
        Conn.DbType = stored;
        Lines.clear();
        Run("upgradetree", false);
        EXPECT_TRUE(Lines.contains(QStringLiteral("sql: alter table qvptreeviews add img ") + form)) << stored;
    }
    Lines.clear();
    Run("update7444", false);
    EXPECT_TRUE(Lines.isEmpty()) << Lines.join('\n').toStdString();
}

TEST_F(JobsToSitesSteps, AHistoryConversionWithoutATableFormForTheDatabaseTouchesNothing)
{
    Conn.DbType = "access";
    gf->RemoteLogin = false;
    Lines.clear();
    Run("updatehistorytable", true);
    for (const QString& l : Lines)
        EXPECT_FALSE(l.startsWith("sql: ")) << l.toStdString();
    EXPECT_FALSE(Finished.contains("updatehistorytable")) << "refused";
}

TEST_F(JobsToSitesSteps, AnyOtherErrorOfTheStorageConversionEndsOnlyWhatRaisedIt)
{
    struct Case {
        const char* what;
        const char* raisedAt; // the read or statement that raises
        QStringList expected; // the lines of the run, in order
        QStringList messages;
    };
    const Case cases[] = {
        {"the listing", "structures tstructs", {"trace: Listing the structures failed: the list is too long"}, {}},
        {"one structure",
         "tstructs sales <- tstructs",
         {"trace: Upgrading TStruct Sales", "trace: the list is too long", "trace: Error in upgrading tstruct Sales(sales).",
          "trace: Upgrading TStruct Stock", "sql: tstructs stock <- tstructs"},
         {"Error in upgrading tstruct Sales(sales)."}},
    };
    Conn.DbType = "postgre";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TRecorderUI rec;
        TScopedUI scope(rec);
        const QString at = QLatin1String(c.raisedAt);
        Adjust = [this, at](TupdateMgr& m) {
            const auto rows = m.SinkRows;
            m.SinkRows = [rows, at](const QString& sql) {
                if (sql == at)
                    throw std::runtime_error("the list is too long");
                return rows(sql);
            };
            m.StatementSink = [this, at](const QString& sql) {
                if (sql == at)
                    throw std::runtime_error("the list is too long");
                Lines << QStringLiteral("sql: ") + sql;
            };
        };
        Lines.clear();
        Run("convertstructstorage", true);
        Adjust = nullptr;
        QStringList seen = Lines.filter(QRegularExpression("TStruct|tstruct|structures|too long"));
        EXPECT_EQ(seen, c.expected) << Lines.join('\n').toStdString();
        EXPECT_EQ(rec.Texts(ukMessage), c.messages);
        EXPECT_TRUE(Finished.contains("convertstructstorage")) << "the step came to its end";
    }
}
