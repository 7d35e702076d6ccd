// The application-level steps of going online from a PostgreSQL or MariaDB source into the
// PostgreSQL definition application: variables and parameters, pages, widgets as cards, custom
// data types; a statement forced to fail inside each step's script; and the window running them.
#include "OnlineFixture.h"

#include "Errors.h"
#include "StringList.h"
#include "UserInterface.h"
#include "uGeneralFunctions.h"
#include "uGoOnLineSaveTstruct.h"
#include "uStructInTable.h"
#include "uStructOnline.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>

namespace {

using Rows = QList<QStringList>;

// Holds what each step is run on: W over the source store with the definition store attached, O
// built on W, and Rec collecting the dialogs. The tests seed rows, call one zir_ method of O, then
// read back the tables, W->ErrMsg and the recorded dialogs. Pages, Cards and CustomTypes extend it
// with their own tables and rows.
class AppLevel : public OnlineTest {
protected:
    void SetUp() override
    {
        OnlineTest::SetUp();
        // A fatal failure or a skip inside the base SetUp ends only that function, so it has to be
        // checked again here. Without the return the objects below would be built on stores that
        // may not have been set up. The derived fixtures repeat the check for the same reason.
        if (HasFatalFailure() || IsSkipped())
            return;
        // W comes first because O is constructed from *W. Both get plain pointers to the stores,
        // which the fixture goes on owning.
        W = std::make_unique<TstructInTable>(SrcStore.get());
        O = std::make_unique<TStructOnline>(*W, SrcStore.get());
        W->ForZIR = true;
        W->defQvp = DefStore.get();
        Scope = std::make_unique<TScopedUI>(Rec);
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp: the UI scope while Rec still exists, then O
        // before the W it was built from, and both before the base class clears up what they point
        // to.
        Scope.reset();
        O.reset();
        W.reset();
        OnlineTest::TearDown();
    }
    // The definition application's settings: its global props (a copy, as a session holds it)
    // and its settings document.
    void DefSettings(const QString& props, const QString& appXml = QString())
    {
        // The wrapper element makes the props a node inside a larger document. PropsCopies keeps
        // that document while GlobalProps refers to its first child, so the text passed in must
        // start directly with the props element.
        dgf->PropsCopies = LoadXMLData(QStringLiteral("<copies>") + props + QStringLiteral("</copies>"));
        dgf->GlobalProps = dgf->PropsCopies->DocumentElement().ChildNodes().Nodes(0);
        // Without a second argument dgf->AppXML keeps whatever it held before the call.
        if (!appXml.isEmpty())
            dgf->AppXML = LoadXMLData(appXml);
    }
    // A null reads as the text <null>, so an expected row can tell it from an empty string.
    Rows SrcSelect(const QString& sql) { return SelectRows(*Src, sql, {}, QStringLiteral("<null>")); }
    QStringList Dialogs() const { return Rec.Texts(); }

    // Members are destroyed in reverse order of declaration, so Scope goes before Rec and O before
    // W even if TearDown did not get to reset them.
    std::unique_ptr<TstructInTable> W;
    std::unique_ptr<TStructOnline> O;
    TRecorderUI Rec;
    std::unique_ptr<TScopedUI> Scope;
};

// ---- Application variables and parameters ------------------------------------------------------

const char* const kQvglo = R"(<qvglo name="qvglo" caption="Globals">
  <qvglo cat="tstruct"><a1>qvglo</a1><a2>Globals</a2></qvglo>
  <dc1 cat="dc"><a1>dc1</a1><a2>Globals</a2><a3>1</a3><a5>qvglo</a5><a6>False</a6></dc1>
  <rate cat="field"><a1>rate</a1><a2>Rate</a2><a3>Numeric</a3><a4>10</a4><a5>2</a5><a6>Accept</a6><a12>True</a12>
    <a13>1\2</a13></rate>
  <cust cat="field"><a1>cust</a1><a2>Customer</a2><a3>Character</a3><a4>20</a4><a5>0</a5><a6>Select</a6><a8>True</a8>
    <a12>True</a12><a7><a22><l>select name</l><l>from custs</l></a22></a7></cust>
  <addr cat="field"><a1>addr</a1><a2>Address</a2><a3>Character</a3><a4>50</a4><a5>0</a5><a6>Fill</a6><a10>True</a10>
    <a12>True</a12><a7><a27>CUST</a27><a28>address</a28><a29>custs</a29></a7></addr>
  <zone cat="field"><a1>zone</a1><a2>Zone</a2><a3>Character</a3><a4>5</a4><a5>0</a5><a6>Fill</a6><a12>True</a12>
    <a7><a27>nolink</a27><a28>zone</a28><a29>custs</a29></a7></zone>
  <note cat="field"><a1>note</a1><a2>Note</a2><a3>Text</a3><a4>4000</a4><a5>0</a5><a6>Accept</a6><a12>True</a12>
    <a69>Email</a69></note>
  <qty cat="field"><a1>qty</a1><a2>Quantity</a2><a3>Numeric</a3><a4>10</a4><a5>0</a5><a6>Accept</a6><a12>True</a12></qty>
  <day cat="field"><a1>day</a1><a2>Day</a2><a3>Date/Time</a3><a4>10</a4><a5>0</a5><a6>Accept</a6><a12>True</a12></day>
</qvglo>)";

// The columns stand in the order of the expected rows below. The cast keeps decimals out of the
// width, and ordering by qvp_vpid gives the order in which the records were numbered: first the
// appvars entries, then the fields of qvglo.
const char* const kVpColumns =
    "select vpname, isparam, vscript, sql_editor_psql, pcaption, pdatatype, modeofentry, masterdl, source, display, "
    "readonly, postaccept, postselect, customdatatype, datawidth::int, vpvalue, ttransid, dcselect from qvp_vp "
    "order by qvp_vpid";

// Runs the step once over both of its inputs, the appvars of the global props and the fields of
// the qvglo structure, and compares every resulting record column by column.
TEST_P(AppLevel, VariablesAndParametersBecomeQvvarRecords)
{
    // The grid frame dc2 has the lower id on purpose. Every record is expected to carry
    // Globals(dc1), caption and name of the frame with asgrid F, so taking simply the first frame
    // would show up here.
    DefAdmin->Exec("insert into qvpdef_dc (qvpdef_dcid, stransid, name, caption, asgrid) values "
                   "(1, 'qvglo', 'dc2', 'Lines', 'T'), (2, 'qvglo', 'dc1', 'Globals', 'F')");
    // This entry gives cust another mode of entry and another SQL text than the structure does.
    // The expected row still has Select and the two lines from the structure.
    DefAdmin->Exec("insert into qvpdef_selectfield (qvpdef_selectfieldid, stransid, name, caption, modeofentry, "
                   "sql_editor_sqltextform) values (1, 'qvglo', 'cust', 'Customer', 'Select From Form', "
                   "'select name from custs where active = 1')");
    // These two leftovers must be gone afterwards. The comparison of the full row list covers the
    // first, the count at the end of the test the second.
    DefAdmin->Exec("insert into qvp_vp (qvp_vpid, vpname) values (90, 'old')");
    DefAdmin->Exec("insert into coretstructhdr (coretstructhdrid, stransid, name) values (91, 'qvglo', 'old')");
    // Each entry covers one case. Only the lower-case t makes a parameter: taxvar has an
    // upper-case T and becomes a plain variable whose lines are its script. The caption FALSE must
    // survive as text, the lines of city lose their leading blanks and the empty last line, and
    // nomoe has neither caption nor mode of entry.
    DefSettings(R"(<props><appvars>)"
                R"(<taxrate param="t" dtype="numeric" moe="accept" caption="Tax" value="a\b"/>)"
                R"(<taxvar param="T" dtype="numeric" moe="accept" caption="Tax" value="c\d"><l>x := 1</l><l>y := 2</l></taxvar>)"
                R"(<city param="t" dtype="ChaRacter" moe="select" caption="FALSE" value=""><l>  select city</l><l></l></city>)"
                R"(<nomoe param="t" dtype="date/time"/>)"
                R"(</appvars></props>)");
    StoreText("qvglo", QString::fromUtf8(kQvglo));
    // A message from earlier work must not look like a failure of this step, so the step has to
    // clear it before it reports its own result.
    W->ErrMsg = "left over from a structure";
    O->zir_SaveAppVars();
    EXPECT_EQ(W->ErrMsg, "");
    EXPECT_TRUE(Dialogs().isEmpty()) << Dialogs().join(" | ").toStdString();
    const QString n = "<null>", dc = "Globals(dc1)";
    // The type name follows type and decimals: rate with 2 decimals is a Decimal Number, qty with
    // 0 a Whole Number, and the a69 entry of note wins with Email. Widths are 10 for numbers and
    // dates and 200 for text, whatever the structure says. The source field CUST of addr is found
    // as cust despite its case and written as Customer-(cust), while nolink of zone matches no
    // field and gives null.
    const Rows expected{
        // vpname, isparam, vscript, sql, pcaption, pdatatype, moe, masterdl, source, display, readonly,
        // postaccept, postselect, customdatatype, datawidth, vpvalue, ttransid, dcselect
        {"taxrate", "T", n, n, "Tax", "numeric", "Accept", n, n, "T", "F", "T", "F", "Whole Number", "10", "a\\b", "qvglo", dc},
        {"taxvar", "F", "x := 1\r\ny := 2", n, n, n, n, n, n, n, n, "F", n, n, "0", "c\\d", "qvglo", dc},
        {"city", "T", n, "select city", "FALSE", "ChaRacter", "Select", n, n, "F", "F", "F", "T", "Simple Text", "200", n,
         "qvglo", dc},
        {"nomoe", "T", n, n, n, "date/time", n, n, n, "T", "F", "F", "F", "Date", "10", n, "qvglo", dc},
        {"rate", "T", n, n, "Rate", "Numeric", "Accept", n, n, "T", "F", "T", "F", "Decimal Number", "10", "1\\2", "qvglo", dc},
        {"cust", "T", n, "select name\r\nfrom custs", "Customer", "Character", "Select", n, n, "F", "F", "F", "T", "Simple Text",
         "200", n, "qvglo", dc},
        {"addr", "T", n, n, "Address", "Character", "Fill", "Customer-(cust)", "address", "T", "T", "F", "F", "Simple Text",
         "200", n, "qvglo", dc},
        {"zone", "T", n, n, "Zone", "Character", "Fill", n, "zone", "T", "F", "F", "F", "Simple Text", "200", n, "qvglo", dc},
        {"note", "T", n, n, "Note", "Character", "Accept", n, n, "T", "F", "T", "F", "Email", "200", n, "qvglo", dc},
        {"qty", "T", n, n, "Quantity", "Numeric", "Accept", n, n, "T", "F", "T", "F", "Whole Number", "10", n, "qvglo", dc},
        {"day", "T", n, n, "Day", "Date/Time", "Accept", n, n, "T", "F", "T", "F", "Date", "10", n, "qvglo", dc},
    };
    const Rows actual = DefSelect(kVpColumns);
    // Must be fatal, because the loop below uses the index of one list in the other.
    ASSERT_EQ(actual.size(), expected.size());
    for (int i = 0; i < actual.size(); ++i)
        EXPECT_EQ(actual[i], expected[i]) << i << ": " << actual[i].join("|").toStdString();
    EXPECT_EQ(DefScalar("select count(*) from coretstructhdr where coretstructhdrid = 91"), "0");
}

// Covers the empty inputs: first no variables and no qvglo structure, then a variable without any
// frame to attach it to.
TEST_P(AppLevel, NoVariablesNoQvgloAndNoFrameLeaveQvpVpEmpty)
{
    DefAdmin->Exec("insert into qvp_vp (qvp_vpid, vpname) values (90, 'old')");
    DefSettings("<props/>");
    O->zir_SaveAppVars();
    EXPECT_EQ(W->ErrMsg, "");
    EXPECT_EQ(DefScalar("select count(*) from qvp_vp"), "0");
    // Only the two deletes were in the script.
    const QStringList files = QDir(ScriptDir).entryList({"qvprops*.txt"});
    // Must be fatal, since front() on an empty list is undefined. Exactly one file also shows that
    // one run writes one script.
    ASSERT_EQ(files.size(), 1);
    QFile f(ScriptDir + "/" + files.front());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The script starts with the UTF-8 byte order mark and ends every statement, including the
    // last, with CR LF. The old records are deleted even when there is nothing to put in their
    // place.
    EXPECT_EQ(QString::fromUtf8(f.readAll()),
              QString::fromUtf8("\xEF\xBB\xBF") + "delete from qvp_vp\r\ndelete from coretstructhdr where stransid = 'qvglo'\r\n");
    // Without a non-grid frame of qvglo every record has an empty frame name.
    DefSettings(R"(<props><appvars><v1 value="1"/></appvars></props>)");
    // This run replaces the empty result of the first one. The empty frame name is read back as
    // null.
    O->zir_SaveAppVars();
    EXPECT_EQ(DefSelect("select vpname, dcselect from qvp_vp"), (Rows{{"v1", "<null>"}}));
    EXPECT_TRUE(Dialogs().isEmpty()) << Dialogs().join(" | ").toStdString();
}

// ---- Pages ------------------------------------------------------------------------------------------

class Pages : public AppLevel {
protected:
    // Prepares a definition database that already has a page, a page order and a cached copy of
    // that order, so that a test can see both what a run replaces and what a refused run leaves
    // alone.
    void SetUp() override
    {
        AppLevel::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        DefAdmin->Exec("insert into qvpages (name, caption, blobno, ordno) values ('oldpage', 'Old', 1, 9)");
        DefStore->SetStructure("qvprops", "pageorder", "pageorder", LoadXMLData(QStringLiteral("<root><p1/></root>")), false);
        // The same attribute has different values in the two places: after a run the stored
        // settings must show 5 from the global props, while other="x" must still be there.
        DefSettings(R"(<props LocalNum="5"/>)", R"(<root><props LocalNum="1" other="x"/></root>)");
        // The step is expected to delete this file along with resetting the stored order. If it
        // stayed, it would hold an order that no longer matches the database. Its content does not
        // matter, only whether it exists.
        Cache = HomePath("Structures/salesqvdef/pageorder.qvprops");
        QFile c(Cache);
        ASSERT_TRUE(c.open(QIODevice::WriteOnly));
        c.write("cached");
    }
    Rows DefPages() { return DefSelect("select name, caption, props, img, ordno::int from qvpages order by name"); }
    QString Stored(const QString& name)
    {
        // Reads only the row with blobno 1, which is enough for the short documents used here. The
        // name goes into the statement unquoted, so pass plain names without an apostrophe.
        return DefScalar("select props from qvprops where name = '" + name + "' and blobno = 1");
    }
    QString Cache;
};

// The confirmed run: old pages replaced, page order emptied, settings saved and the cached order
// removed.
TEST_P(Pages, PagesAreCopiedAndThePageOrderIsReset)
{
    // Through the session, whose literals take a backslash as it is on both servers.
    SrcStore->ExecSQL("insert into qvpages (name, caption, props, blobno, img, ordno) values "
                      "('PageHome', 'Home', 'line 1\r\nline \\ 2', 1, 'home.png', 1), ('PageRep', 'Reports', null, 1, '', 2)",
                      QString(), QString(), false);
    // The answer has to be queued before the call, because the question is asked and answered
    // inside it.
    Rec.QueueAnswer(mrYes);
    O->zir_SavePages();
    EXPECT_EQ(Rec.Texts(ukQuestion), QStringList{"Existing data in qvpages table will be lost. Do you want to continue?"});
    EXPECT_EQ(Rec.Last().defaultButton, mbNo);
    EXPECT_EQ(W->ErrMsg, "");
    // The line break and the backslash in props must arrive unchanged. The empty img of PageRep
    // reads as null in the definition database, like its null props.
    EXPECT_EQ(DefPages(), (Rows{{"PageHome", "Home", "line 1\r\nline \\ 2", "home.png", "1"},
                                {"PageRep", "Reports", "<null>", "<null>", "2"}}));
    const IXMLDocument order = LoadXMLData(Stored("pageorder"));
    EXPECT_EQ(order->DocumentElement().NodeName(), "root");
    // The order is not deleted but replaced by a bare root element, so the entry p1 from the setup
    // is gone.
    EXPECT_FALSE(order->DocumentElement().HasChildNodes());
    const IXMLDocument app = LoadXMLData(Stored("app"));
    EXPECT_EQ(app->DocumentElement().ChildNodes().FindNode("props").Attributes("LocalNum"), "5");
    EXPECT_EQ(app->DocumentElement().ChildNodes().FindNode("props").Attributes("other"), "x");
    EXPECT_FALSE(QFile::exists(Cache));
    // The question is the only dialog: a successful run reports nothing more.
    EXPECT_EQ(Rec.Count(), 1) << Dialogs().join(" | ").toStdString();
}

// No answer is queued for the first run, so the recorder answers No, in line with the default
// button. The second part shows that the automatic conversion goes ahead without asking.
TEST_P(Pages, NoIsTheDefaultAndChangesNothingAutomaticConversionAsksNothing)
{
    // Gives the source a page that differs from the one in the definition database, so a copy made
    // despite the No would be seen.
    DbAdmin->Exec("insert into qvpages (name, caption, blobno) values ('PageHome', 'Home', 1)");
    O->zir_SavePages();
    ASSERT_EQ(Rec.Count(), 1);
    EXPECT_EQ(Rec.Last().defaultButton, mbNo);
    EXPECT_EQ(Rec.Last().answer, mrNo);
    EXPECT_EQ(DefPages(), (Rows{{"oldpage", "Old", "<null>", "<null>", "9"}}));
    EXPECT_TRUE(QFile::exists(Cache));
    EXPECT_TRUE(Stored("pageorder").contains("p1"));
    // Under the automatic conversion no question; an application without pages leaves none.
    DbAdmin->Exec("delete from qvpages");
    // Drops the question of the first run, so that the check for an empty dialog list speaks of
    // the second run alone.
    Rec.Clear();
    W->bAutoConversion = true;
    O->zir_SavePages();
    EXPECT_TRUE(Dialogs().isEmpty()) << Dialogs().join(" | ").toStdString();
    // Copying from a source without pages still deletes the old ones: oldpage is gone and nothing
    // replaces it.
    EXPECT_TRUE(DefPages().isEmpty());
    EXPECT_FALSE(Stored("pageorder").contains("p1"));
    EXPECT_FALSE(QFile::exists(Cache));
}

// ---- Widgets to cards ------------------------------------------------------------------------------

class Cards : public AppLevel {
protected:
    // Builds the widget tables in the source by hand, in the column types of its server, together
    // with one existing card in each database. The ids 500 and 600 differ so that a mix-up of the
    // two card tables cannot go unnoticed.
    void SetUp() override
    {
        AppLevel::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        const QString text = IsPg() ? "text" : "longtext", stamp = IsPg() ? "timestamp" : "datetime";
        DbAdmin->Exec("create table qv_widget (widget_id integer, widget_type varchar(50), title varchar(255), sqltext " + text
                      + ", attributes " + text + ", created_by varchar(255), created_on " + stamp + ", updated_on " + stamp
                      + ", charttype varchar(45))");
        DbAdmin->Exec("create table qv_widget_published (page_id integer, target varchar(100))");
        DbAdmin->Exec("create table qv_pages (page_id integer, title varchar(255))");
        DbAdmin->Exec("create table qvusergroups (groupno numeric(7), groupname varchar(30), dhomepage varchar(255))");
        DbAdmin->Exec("create table qvp_cards (qvp_cardsid numeric(16), cancel varchar(1), sourceid numeric(16), "
                      "username varchar(255), modifiedon " + stamp + ", createdby varchar(255), createdon " + stamp
                      + ", app_level numeric(3), app_desc numeric(1), app_slevel numeric(3), cardtype varchar(50), "
                        "cardtypeui " + text + ", cardname varchar(255), sql_editor_cardsql " + text
                      + ", charttype varchar(45), orderno numeric(10), accessstringui " + text + ", accessstring " + text
                      + ", chartprops " + text + ", autorefresh numeric(5), cachedata varchar(10), chartjson " + text
                      + ", is_migrated varchar(1), heightui numeric(10), height varchar(20))");
        DbAdmin->Exec("insert into qvp_cards (qvp_cardsid, cardname) values (500, 'app card')");
        DefAdmin->Exec("insert into qvp_cards (qvp_cardsid, cardname) values (600, 'def card')");
        // Three kinds of widget: a chart with an empty colour entry, a kpi that is no chart, and a
        // chart whose type is written with a capital letter. The last two also leave out creation
        // or update times.
        DbAdmin->Exec("insert into qv_widget values "
                      "(1, 'chart', 'Sales', 'select 1', '{\"cck\":\"\",\"shwLgnd\":true,\"xAxisL\":\"Month\",\"threeD\":\"True\"}', "
                      "'ann', '2024-03-01 10:00:00', '2024-03-02 11:30:00', 'bar'), "
                      "(2, 'kpi', 'Count', 'select 2', '{\"x\":1}', 'bob', null, null, null), "
                      "(3, 'Chart', 'Umsatz', 'select 3', '{\"yAxisL\":\"Ums\u00e4tze\",\"gradClrChart\":false}', 'cid', null, "
                      "null, 'line')");
        DbAdmin->Exec("insert into qv_pages values (10, 'Sales home'), (11, 'Main home')");
        // The target is the word widget followed by the widget id. Widget 1 is on two pages,
        // widget 3 on one, and widget 2 on none, which is the case that ends up with the access
        // group default.
        DbAdmin->Exec("insert into qv_widget_published values (10, 'widget1'), (11, 'widget1'), (11, 'widget3')");
        // A group reaches a widget through the title of its home page. B and A get Sales, only A
        // gets Umsatz, and C belongs nowhere because its home page matches no page title.
        DbAdmin->Exec("insert into qvusergroups (groupno, groupname, dhomepage) values (1, 'B', 'Sales home'), "
                      "(2, 'A', 'Main home'), (3, 'C', 'Nowhere')");
    }
    static QString Columns()
    {
        // The tests address these columns by position: 7 is cardtype, 11 orderno, 12 and 13 the
        // access strings, 14 chartprops. A column added or moved here shifts those numbers. The
        // casts are PostgreSQL syntax, so the list can be used on the source only when that is
        // PostgreSQL. The id and the two times are left out and checked separately.
        return "cancel, sourceid::int, createdby, username, app_level::int, app_desc::int, app_slevel::int, cardtype, "
               "cardname, sql_editor_cardsql, charttype, orderno::int, accessstringui, accessstring, chartprops, "
               "autorefresh::int, cachedata, chartjson, is_migrated, heightui::int, height, cardtypeui";
    }
    Rows DefCards() { return DefSelect("select " + Columns() + " from qvp_cards order by qvp_cardsid"); }
    // Has no cast, so it also runs on a MariaDB source.
    Rows AppCards() { return SrcSelect("select qvp_cardsid, cardname from qvp_cards order by qvp_cardsid"); }
};

// On PostgreSQL follows the three widgets into the cards of both databases and then repeats the
// run. On MariaDB the same call must end in an exception with both card tables untouched.
TEST_P(Cards, WidgetsBecomeCardsInBothDatabases)
{
    if (!IsPg()) {
        // No card query for a MariaDB application: the form gets the error, nothing changes.
        Rec.QueueAnswer(mrYes);
        // The message is compared too, hence a try block. The ADD_FAILURE line is reached only if
        // the call returns normally.
        try {
            O->zir_MigrateWidgetsToCards();
            ADD_FAILURE() << "converted cards from MariaDB";
        } catch (const EQvError& e) {
            EXPECT_EQ(e.Message(), "Widgets cannot be converted to cards from a database of type mysql");
        }
        EXPECT_EQ(AppCards(), (Rows{{"500", "app card"}}));
        EXPECT_EQ(DefSelect("select qvp_cardsid::int, cardname from qvp_cards"), (Rows{{"600", "def card"}}));
        return;
    }
    Rec.QueueAnswer(mrYes);
    O->zir_MigrateWidgetsToCards();
    EXPECT_EQ(W->ErrMsg, "");
    const QString types = "chart|Chart||,kpi|KPI||,list|List||,menu|Menu card||,modern menu|Modern menu||,"
                          "image card|Image card||,calendar|Calendar||";
    // By name: Count, Sales, Umsatz. The row numbers follow the result order, as the ids do.
    Rows cards = DefSelect("select " + Columns() + " from qvp_cards order by cardname");
    ASSERT_EQ(cards.size(), 3);
    // Sorted by orderno and sorted by id, the names must give the same sequence, and the numbers
    // must run from 1 to 3. Which widget comes first is left open, so the row numbers are masked
    // with # below.
    EXPECT_EQ(DefScalar("select (string_agg(cardname, ',' order by orderno) = string_agg(cardname, ',' order by qvp_cardsid) "
                        "and min(orderno) = 1 and max(orderno) = 3)::text from qvp_cards"),
              "true");
    for (QStringList& c : cards)
        c[11] = "#";
    // PostgreSQL joins the group names in any order.
    QStringList groups = cards[1][12].split(',');
    std::sort(groups.begin(), groups.end());
    EXPECT_EQ(groups, (QStringList{"A", "B"}));
    // The stored access string is the displayed one with a comma at each end, so A,B becomes ,A,B,
    // and a single name can be searched for with its commas.
    EXPECT_EQ(cards[1][13], "," + cards[1][12] + ",");
    cards[1][12] = cards[1][13] = "?";
    // A chart keeps its settings twice: as JSON inside an attributes object, and as the list of
    // eight values. The empty cck becomes pallet1, shwLgnd gives True, xAxisL gives Month, the
    // three settings not present stay empty, and threeD gives True before the closing False.
    EXPECT_EQ(cards[1], (QStringList{"F", "0", "ann", "ann", "1", "1", "1", "chart", "Sales", "select 1", "bar", "#", "?", "?",
                                     "pallet1|True|Month||||True|False",
                                     "30", "true",
                                     "{\"attributes\":{\"cck\":\"\",\"shwLgnd\":true,\"xAxisL\":\"Month\",\"threeD\":\"True\"}}",
                                     "T", "0", "0px", types}));
    // The slice runs from cardtype to chartprops. A widget that is no chart keeps its attributes
    // text unchanged in chartprops instead of getting the list of values.
    EXPECT_EQ(cards[0].mid(7, 8), (QStringList{"kpi", "Count", "select 2", "<null>", "#", "default", ",default,", "{\"x\":1}"}));
    // The type Chart is treated as a chart in spite of its capital letter, and the card keeps that
    // spelling.
    EXPECT_EQ(cards[2].mid(7, 8), (QStringList{"Chart", "Umsatz", "select 3", "line", "#", "A", ",A,",
                                               QString::fromUtf8("pallet1|||Ums\u00e4tze|False|||False")}));
    // The creation time comes from created_on and the change time from updated_on of the widget.
    EXPECT_EQ(DefScalar("select to_char(createdon, 'YYYY-MM-DD HH24:MI:SS') || ' ' || to_char(modifiedon, 'HH24:MI') "
                        "from qvp_cards where cardname = 'Sales'"),
              "2024-03-01 10:00:00 11:30");
    // The application's copy is the same card for card, ids included.
    const Rows defIds = DefSelect("select qvp_cardsid::int, cardname, chartprops from qvp_cards order by qvp_cardsid");
    const Rows appIds = SrcSelect("select qvp_cardsid, cardname, chartprops from qvp_cards order by qvp_cardsid");
    // Equal ids show that they are not drawn separately for each database, which would give the
    // same card two numbers.
    EXPECT_EQ(appIds, defIds);
    EXPECT_EQ(SrcSelect("select " + Columns() + " from qvp_cards order by qvp_cardsid"),
              DefSelect("select " + Columns() + " from qvp_cards order by qvp_cardsid"));
    // A second run: the sequence exists (its create is only logged) and the ids go on.
    Rec.QueueAnswer(mrYes);
    O->zir_MigrateWidgetsToCards();
    const Rows again = DefSelect("select qvp_cardsid::int from qvp_cards order by 1");
    ASSERT_EQ(again.size(), 3);
    // The smallest new id is compared with the largest of the first run, so no id is used twice
    // even though the old cards have been deleted.
    EXPECT_GT(again[0][0].toInt(), defIds[2][0].toInt());
    EXPECT_TRUE(LogText().contains("\\uStructInTable\\CreateMigrationSeq - ")) << LogText().toStdString();
    EXPECT_EQ(Rec.Count(ukMessage), 0);
}

// Nothing is queued for the first run, so the answer is No and both cards stay. After that, a
// confirmed run without widgets empties both tables.
TEST_P(Cards, NoLeavesBothTablesAndNoWidgetsEmptiesThem)
{
    O->zir_MigrateWidgetsToCards();
    EXPECT_EQ(Rec.Texts(ukQuestion),
              QStringList{"Existing data in qvp_cards table will be lost in both app and def schema. Do you want to continue?"});
    EXPECT_EQ(Rec.Last().defaultButton, mbNo);
    EXPECT_EQ(AppCards(), (Rows{{"500", "app card"}}));
    EXPECT_EQ(DefSelect("select cardname from qvp_cards"), (Rows{{"def card"}}));
    // The rest needs the card query, which is refused for a MariaDB source.
    if (!IsPg())
        return;
    DbAdmin->Exec("delete from qv_widget");
    Rec.QueueAnswer(mrYes);
    O->zir_MigrateWidgetsToCards();
    EXPECT_TRUE(AppCards().isEmpty());
    EXPECT_TRUE(DefCards().isEmpty());
}

TEST(CardText, ChartPropertiesFromTheChartJson)
{
    // The list has a fixed order: cck, shwLgnd, xAxisL, yAxisL, gradClrChart, shwChartVal, threeD
    // and a constant False. The second case reads as pallet3, False, nothing, the y label, False,
    // Yes, nothing, False. Words get a capital first letter, so "false" becomes False and "yes"
    // becomes Yes. The third case fixes the odd types: numbers are written out, true as a label
    // gives nothing, and null gives Null for shwLgnd but nothing for threeD.
    const struct {
        const char* json;
        const char* props;
    } cases[] = {
        {R"({"attributes":{"cck":"","shwLgnd":true,"xAxisL":"Month","threeD":"True"}})", "pallet1|True|Month||||True|False"},
        {R"({"attributes":{"cck":"pallet3","shwLgnd":"false","yAxisL":"Ums\u00e4tze","gradClrChart":false,"shwChartVal":"yes"}})",
         "pallet3|False||Ums\u00e4tze|False|Yes||False"},
        {R"({"attributes":{"cck":7,"xAxisL":1.5,"yAxisL":true,"threeD":null,"shwLgnd":null}})", "7|Null|1.5|||||False"},
        {R"({"attributes":{}})", "pallet1|||||||False"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TStructOnline::ChartJsonToProps(QString::fromUtf8(c.json)), QString::fromUtf8(c.props)) << c.json;
    // Empty text, an array, attributes that is no object, attributes not there and JSON cut off
    // halfway must all raise the error. An empty attributes object, by contrast, is valid and
    // gives the defaults above.
    for (const char* bad : {"", "[1]", R"({"attributes":"x"})", R"({"other":{}})", "{\"attributes\":"})
        EXPECT_THROW(TStructOnline::ChartJsonToProps(QString::fromUtf8(bad)), EQvError) << bad;
}

TEST(CardText, CardQueriesAndSequencesByDatabaseType)
{
    // A failed open is only an EXPECT, because an ASSERT cannot be used in a lambda that returns a
    // value. Trimming removes the line end that the update below appends.
    const auto golden = [](const QString& file) {
        QFile in(QStringLiteral(QV_ONLINE_GOLDEN_DIR) + "/" + file);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << file.toStdString();
        return QString::fromUtf8(in.readAll()).trimmed();
    };
    // Writes the expected file anew, but only with QV_UPDATE_GOLDEN set to 1. It runs before the
    // comparison, so in that mode the comparison reads what was just written and proves nothing.
    // Look at the changed files before keeping them.
    const auto update = [](const QString& file, const QString& text) {
        if (qEnvironmentVariableIntValue("QV_UPDATE_GOLDEN") != 1)
            return;
        QFile out(QStringLiteral(QV_ONLINE_GOLDEN_DIR) + "/" + file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text.toUtf8() + "\n");
    };
    update("cards.oracle.sql", TStructOnline::CardQuery("oracle"));
    update("cards.mssql.sql", TStructOnline::CardQuery("ms sql"));
    EXPECT_EQ(TStructOnline::CardQuery("oracle"), golden("cards.oracle.sql"));
    EXPECT_EQ(TStructOnline::CardQuery("ms sql"), golden("cards.mssql.sql"));
    EXPECT_EQ(TStructOnline::MigrationSeqStatement("oracle"),
              "CREATE SEQUENCE qv_migration_seq INCREMENT BY 1 MINVALUE 1 MAXVALUE 9223372036854775807 START WITH 1 NOCYCLE");
    EXPECT_EQ(TStructOnline::MigrationSeqStatement("postgre"),
              "CREATE SEQUENCE qv_migration_seq INCREMENT BY 1 MINVALUE 1 MAXVALUE 9223372036854775807 START 1 CACHE 1 NO CYCLE");
    // SQL Server has a card query but gets no sequence statement, and neither does MariaDB. The
    // result is then an empty text, not an exception.
    EXPECT_EQ(TStructOnline::MigrationSeqStatement("ms sql"), "");
    EXPECT_EQ(TStructOnline::MigrationSeqStatement("mariadb"), "");
    EXPECT_TRUE(TStructOnline::CardQuery("postgre").startsWith("select nextval('qv_migration_seq') as qvp_cardsid"));
    // CardQuery refuses every key without a query of its own, the empty one included.
    for (const char* other : {"mariadb", "mysql", "MySQL", "access", ""})
        EXPECT_THROW(TStructOnline::CardQuery(QString::fromLatin1(other)), EQvError) << other;
}

// A key spelt another way reads as its server: "MS SQL" and a blank-padded or capitalised
// "postgre" used to be refused ("Widgets cannot be converted..."), a capitalised "Oracle" to
// get no sequence.
TEST(CardText, KeySpeltAnotherWayTakesItsOwnServer)
{
    struct TCase {
        const char* key;
        const char* stored;
    } const cases[] = {{"MS SQL", "ms sql"}, {" ms sql ", "ms sql"}, {"Postgre", "postgre"},
                       {" postgre ", "postgre"}, {"Oracle", "oracle"}, {"ORACLE ", "oracle"}};
    // Each result is compared with that of the plain key, so this shows only that both spellings
    // are treated alike. What the card queries and sequence statements contain is checked in the
    // test before.
    for (const TCase& c : cases) {
        EXPECT_EQ(TStructOnline::CardQuery(QString::fromLatin1(c.key)), TStructOnline::CardQuery(QString::fromLatin1(c.stored)))
            << c.key;
        EXPECT_EQ(TStructOnline::MigrationSeqStatement(QString::fromLatin1(c.key)),
                  TStructOnline::MigrationSeqStatement(QString::fromLatin1(c.stored)))
            << c.key;
        EXPECT_EQ(TStructOnline::FieldCaptionQuery(QString::fromLatin1(c.key)),
                  TStructOnline::FieldCaptionQuery(QString::fromLatin1(c.stored)))
            << c.key;
    }
}

// ---- Custom data types -----------------------------------------------------------------------------

class CustomTypes : public AppLevel {
protected:
    // Of the two types already in the definition database, b will also come from the application
    // with other values, while c exists only here. Both start as inactive, so a replaced row can
    // be told by its T.
    void SetUp() override
    {
        AppLevel::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        DbAdmin->Exec("create table qvp_customtypes (TypeName varchar(15), DataType varchar(10), Width numeric(4), "
                      "Deci numeric(2))");
        DefAdmin->Exec("insert into qvp_customdatatype (qvp_customdatatypeid, typename, datatype, width, dwidth, isactive) "
                       "values (1, 'b', 'Old', 1, 0, 'F'), (2, 'c', 'Character', 30, 0, 'F')");
    }
    Rows DefTypes()
    {
        return DefSelect("select typename, datatype, width::int, dwidth::int, isactive from qvp_customdatatype order by typename");
    }
};

// New types are added, b is replaced in every column, and c keeps its values and its F because the
// application has no type of that name. Deci arrives as dwidth.
TEST_P(CustomTypes, TheApplicationsTypesReplaceTheirNamesakesOnly)
{
    // The third name contains an apostrophe. It has to be doubled again when the step writes it
    // into the script, otherwise it would end the literal early.
    DbAdmin->Exec("insert into qvp_customtypes values ('a', 'Numeric', 12, 2), ('b', 'Character', 40, 0), "
                  "('o''q', 'Date', 10, 0)");
    O->zir_SaveCustomDataType();
    EXPECT_EQ(W->ErrMsg, "");
    EXPECT_TRUE(Dialogs().isEmpty()) << Dialogs().join(" | ").toStdString();
    EXPECT_EQ(DefTypes(), (Rows{{"a", "Numeric", "12", "2", "T"},
                                {"b", "Character", "40", "0", "T"},
                                {"c", "Character", "30", "0", "F"},
                                {"o'q", "Date", "10", "0", "T"}}));
    const QStringList files = QDir(ScriptDir).entryList({"customdatatypes*.txt"});
    ASSERT_EQ(files.size(), 1);
    QFile f(ScriptDir + "/" + files.front());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The delete lists exactly the names about to be inserted. This is what spares c, where a
    // delete without a condition would remove it.
    EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains("delete from qvp_customdatatype where typename in ('a','b','o''q')\r\n"));
}

TEST_P(CustomTypes, AnApplicationWithoutTypesTouchesNothing)
{
    // As with the variables, a message left from before has to be cleared even though the step
    // finds nothing to do.
    W->ErrMsg = "left over";
    O->zir_SaveCustomDataType();
    EXPECT_EQ(W->ErrMsg, "");
    EXPECT_TRUE(Dialogs().isEmpty()) << Dialogs().join(" | ").toStdString();
    EXPECT_EQ(DefTypes(), (Rows{{"b", "Old", "1", "0", "F"}, {"c", "Character", "30", "0", "F"}}));
    // With no types there is not even a script, unlike the variables step, which writes its
    // deletes in any case.
    EXPECT_TRUE(QDir(ScriptDir).entryList({"customdatatypes*.txt"}).isEmpty());
}

// ---- A statement forced to fail inside each step's script ------------------------------------------

// A check on a definition table makes the insert of the row named 'bad' fail inside the
// procedure, which only logs it: the step reads the log, rolls back and names the statement.
TEST_P(AppLevel, AFailingScriptStatementRollsEveryStepBack)
{
    // Application variables.
    DefAdmin->Exec("insert into qvp_vp (qvp_vpid, vpname) values (90, 'old')");
    // The constraint can be added because the existing row old satisfies it. In the settings good
    // stands before bad, so there is work to undo when the insert of bad fails.
    DefAdmin->Exec("alter table qvp_vp add constraint no_bad check (vpname <> 'bad')");
    DefSettings(R"(<props LocalNum="4"><appvars><good value="1"/><bad value="2"/></appvars></props>)",
                R"(<root><props LocalNum="1"/></root>)");
    O->zir_SaveAppVars();
    EXPECT_TRUE(W->ErrMsg.startsWith("Error in storing application variables/parms - Statements failed in the script qvprops: "))
        << W->ErrMsg.toStdString();
    EXPECT_TRUE(W->ErrMsg.contains("no_bad")) << W->ErrMsg.toStdString();
    EXPECT_TRUE(W->ErrMsg.contains("insert into qvp_vp")) << W->ErrMsg.toStdString();
    // The old row is back and good is not there: both the delete and the insert that succeeded
    // have been undone.
    EXPECT_EQ(DefSelect("select vpname from qvp_vp"), (Rows{{"old"}}));
    // The error reaches the user through a dialog of the question kind, with exactly the text kept
    // in ErrMsg.
    EXPECT_EQ(Rec.Texts(ukQuestion), QStringList{W->ErrMsg});

    // Pages: the pages and both qvprops entries keep their state.
    DbAdmin->Exec("insert into qvpages (name, caption, blobno) values ('good', 'Good', 1), ('bad', 'Bad', 1)");
    DefAdmin->Exec("insert into qvpages (name, caption, blobno) values ('oldpage', 'Old', 1)");
    DefAdmin->Exec("alter table qvpages add constraint no_bad_page check (name <> 'bad')");
    // Known starting values for both entries, so that a page order reset or a LocalNum of 4 would
    // show that part of the step had survived the rollback.
    DefStore->SetStructure("qvprops", "pageorder", "pageorder", LoadXMLData(QStringLiteral("<root><p1/></root>")), false);
    DefStore->SetStructure("qvprops", "app", "", LoadXMLData(QStringLiteral("<root><props LocalNum=\"1\"/></root>")), false);
    Rec.Clear();
    Rec.QueueAnswer(mrYes);
    O->zir_SavePages();
    EXPECT_TRUE(W->ErrMsg.startsWith("Error in storing pages - Statements failed in the script qvpages: ")) << W->ErrMsg.toStdString();
    EXPECT_TRUE(W->ErrMsg.contains("no_bad_page")) << W->ErrMsg.toStdString();
    EXPECT_EQ(DefSelect("select name from qvpages"), (Rows{{"oldpage"}}));
    EXPECT_TRUE(DefScalar("select props from qvprops where name = 'pageorder'").contains("p1"));
    EXPECT_FALSE(DefScalar("select props from qvprops where name = 'app'").contains("LocalNum=\"4\""));
    // Two questions were recorded this time, the confirmation first and the error after it, so the
    // last one is compared.
    EXPECT_EQ(Rec.Texts(ukQuestion).last(), W->ErrMsg);

    // Custom data types.
    DbAdmin->Exec("create table qvp_customtypes (TypeName varchar(15), DataType varchar(10), Width numeric(4), Deci numeric(2))");
    DbAdmin->Exec("insert into qvp_customtypes values ('a', 'Numeric', 12, 2), ('bad', 'Character', 40, 0)");
    // The type a exists here as inactive and comes active from the application. If it still reads
    // F afterwards, its replacement was undone together with the failed insert of bad.
    DefAdmin->Exec("insert into qvp_customdatatype (qvp_customdatatypeid, typename, isactive) values (1, 'a', 'F')");
    DefAdmin->Exec("alter table qvp_customdatatype add constraint no_bad_type check (typename <> 'bad')");
    O->zir_SaveCustomDataType();
    EXPECT_TRUE(W->ErrMsg.startsWith("Error in storing custom datatypes - Statements failed in the script customdatatypes: "))
        << W->ErrMsg.toStdString();
    EXPECT_EQ(DefSelect("select typename, isactive from qvp_customdatatype"), (Rows{{"a", "F"}}));

    // The save log has each failure as one line.
    QFile log(TstructInTable::SaveLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString saved = QString::fromLatin1(log.readAll());
    EXPECT_TRUE(saved.contains("Error in storing pages - Statements failed")) << saved.toStdString();
}

// The card step writes to two databases, so a failure in the definition database must also leave
// the source as it was.
TEST_P(Cards, AFailingScriptStatementRollsBothDatabasesBack)
{
    if (!IsPg())
        GTEST_SKIP() << "cards come from PostgreSQL here";
    // Only the card named Count breaks this rule. The existing def card satisfies it, so the
    // constraint can be added.
    DefAdmin->Exec("alter table qvp_cards add constraint no_bad_card check (cardname <> 'Count')");
    Rec.QueueAnswer(mrYes);
    try {
        O->zir_MigrateWidgetsToCards();
        ADD_FAILURE() << "a failed card was not reported";
    } catch (const EQvError& e) {
        EXPECT_TRUE(e.Message().startsWith("Statements failed in the script qvp_cards: ")) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains("no_bad_card")) << e.Message().toStdString();
    }
    EXPECT_EQ(AppCards(), (Rows{{"500", "app card"}}));
    EXPECT_EQ(DefSelect("select cardname from qvp_cards"), (Rows{{"def card"}}));
    // This step reports by exception and leaves ErrMsg empty, while the other three steps put
    // their error into ErrMsg and return.
    EXPECT_EQ(W->ErrMsg, "");
    // A chart whose settings are no JSON object fails the same way before anything is written.
    DefAdmin->Exec("alter table qvp_cards drop constraint no_bad_card");
    DbAdmin->Exec("update qv_widget set attributes = 'oops' where widget_id = 1");
    Rec.QueueAnswer(mrYes);
    EXPECT_THROW(O->zir_MigrateWidgetsToCards(), EQvError);
    EXPECT_EQ(AppCards(), (Rows{{"500", "app card"}}));
    EXPECT_EQ(DefSelect("select cardname from qvp_cards"), (Rows{{"def card"}}));
}

// ---- The window runs the ticked steps ----------------------------------------------------------------

TEST_P(AppLevel, TheWindowRunsTheTickedStepsInOrderAndClearsTheirBoxes)
{
    // PostgreSQL folds unquoted names to lower case, so this is the same table as qvonlinestatus
    // in the insert that follows.
    DefAdmin->Exec("CREATE TABLE QvOnLineStatus(StructType varchar(10),StructName varchar(10), StructCaption varchar(300), "
                   "UpdatedOn Timestamp,ConvertedOn Timestamp,Convertedby varchar(100), status varchar(10), ErrDetails Text)");
    DefAdmin->Exec("insert into qvonlinestatus (structtype, structname, status) values ('TStruct', 'old', 'Saved')");
    DbAdmin->Exec("create table qvp_customtypes (TypeName varchar(15), DataType varchar(10), Width numeric(4), Deci numeric(2))");
    DbAdmin->Exec("insert into qvp_customtypes values ('money', 'Numeric', 14, 2)");
    DbAdmin->Exec("insert into qvpages (name, caption, blobno) values ('PageHome', 'Home', 1)");
    DefSettings(R"(<props><appvars><city param="t" dtype="Character" value="Pune"/></appvars></props>)",
                R"(<root><props/></root>)");
    // The window is given the stores and works without the objects of the fixture, so these are
    // released first, O before W.
    O.reset();
    W.reset();
    TRecorderUI strict(true);
    // Declared after the recorder and before the window, so the window is destroyed first and the
    // recorder last. From here on the dialogs go to strict instead of Rec.
    TScopedUI scope(strict);
    TfmGoOnLineSaveTstruct f;
    f.Qvpro = SrcStore.get();
    f.defQvpro = DefStore.get();
    f.ProgressWaitMs = 0;
    f.show();
    // A precondition: under the automatic conversion the pages step asks nothing, and the expected
    // question would not appear.
    ASSERT_FALSE(f.AutoConversion());
    for (QCheckBox* b : {f.chkVariables, f.chkPages, f.chkCustomDatatype})
        b->setChecked(true);
    // One answer is enough, as only the pages step asks for confirmation. The box for the cards,
    // which would ask as well, stays unticked.
    strict.QueueAnswer(mrYes);
    f.sbsave->click();
    EXPECT_EQ(strict.Texts(ukQuestion), QStringList{"Existing data in qvpages table will be lost. Do you want to continue?"});
    EXPECT_EQ(strict.Texts(ukMessage), QStringList{});
    // The box for the cards was never ticked and is included to show that the run does not set it.
    for (QCheckBox* b : {f.chkVariables, f.chkPages, f.chkCustomDatatype, f.chkwidgettocard})
        EXPECT_FALSE(b->isChecked()) << b->objectName().toStdString();
    EXPECT_EQ(f.StatusText(), "Saving Structure Completed");
    // One row from each of the three steps shows that all of them really ran, not only that their
    // boxes were cleared.
    EXPECT_EQ(DefSelect("select vpname, vpvalue from qvp_vp"), (Rows{{"city", "Pune"}}));
    EXPECT_EQ(DefSelect("select name from qvpages"), (Rows{{"PageHome"}}));
    EXPECT_EQ(DefSelect("select typename, dwidth::int from qvp_customdatatype"), (Rows{{"money", "2"}}));
}

// Each fixture class is a test suite of its own for GoogleTest, so the derived ones need their own
// line here, and so does any new one. Every TEST_P then runs once per source server, PG and MY,
// while the CardText tests take no parameter and run once.
INSTANTIATE_TEST_SUITE_P(Servers, AppLevel, ::testing::Values("PG", "MY"));
INSTANTIATE_TEST_SUITE_P(Servers, Pages, ::testing::Values("PG", "MY"));
INSTANTIATE_TEST_SUITE_P(Servers, Cards, ::testing::Values("PG", "MY"));
INSTANTIATE_TEST_SUITE_P(Servers, CustomTypes, ::testing::Values("PG", "MY"));

} // namespace
