// Structures of a PostgreSQL or MariaDB source application converted into designer records of
// the PostgreSQL definition application, end to end through the structure converter.
#include "OnlineFixture.h"

#include "StringList.h"
#include "StructureRows.h"
#include "uStructInTable.h"
#include "uStructOnline.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

// Every GoOnline call builds a converter of its own, and the fixture keeps only copies of what it
// reported, so a test can still read them after the converter is gone. The parameter names the
// source server; the definition side is PostgreSQL for both.
class Convert : public OnlineTest {
protected:
    // One designer save of the structure; answers the converter's ErrMsg.
    QString GoOnline(const QString& name, TStringList* menu = nullptr)
    {
        // The converter is built on the source store and gets the definition store separately
        // through defQvp, so reads and writes go to different databases. online is given w and is
        // not named again; being declared after w, it is destroyed before it.
        TstructInTable w(SrcStore.get());
        TStructOnline online(w, SrcStore.get());
        w.ForZIR = true;
        w.defQvp = DefStore.get();
        // The converter owns its list through a unique_ptr, so it gets a copy and the caller's
        // list stays the caller's.
        if (menu)
            w.ItemHeaderList = std::make_unique<TStringList>(*menu);
        w.Structwise(name);
        // The error list belongs to w and goes with it at the end of this method, so its text and
        // its single entries are copied out first.
        Errors = w.ConvErrList->Text();
        ErrList.clear();
        for (int i = 0; i < w.ConvErrList->Count(); ++i)
            ErrList << w.ConvErrList->Strings(i);
        return w.ErrMsg;
    }
    // The condition goes into the statement as it stands: the caller writes the quotes around text
    // values and picks a condition that leaves one row, since a single value is read.
    QString Field(const QString& table, const QString& column, const QString& where)
    {
        return DefScalar("select " + column + " from " + table + " where " + where);
    }
    // The ASSERT macros return from this method only, so a golden file that cannot be opened fails
    // the test but does not stop the rest of it. With QV_UPDATE_GOLDEN=1 the file is first
    // rewritten from the actual text and then compared with it, so such a run shows no regression.
    void ExpectGolden(const QString& file, const QString& actual)
    {
        const QString path = QStringLiteral(QV_ONLINE_GOLDEN_DIR) + "/" + file;
        if (qEnvironmentVariableIntValue("QV_UPDATE_GOLDEN") == 1) {
            // The stream lives in this block on purpose: its destructor closes and flushes the
            // file before it is opened again for reading below.
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(actual.toUtf8() + "\n");
        }
        QFile in(path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << path.toStdString();
        // Only the file's side is trimmed, to drop the line feed added on writing. A listing that
        // itself began or ended with blanks would therefore not match.
        EXPECT_EQ(actual.split('\n'), QString::fromUtf8(in.readAll()).trimmed().split('\n'));
    }
    // Both hold the last conversion only: the whole text for failure messages, the single entries
    // for tests that check their number and order.
    QString Errors;
    QStringList ErrList;
};

// Each field is one case for the field value test. The raw string keeps backslashes as they are,
// so the pattern here is ^\d{6}$, while the expected values below, being ordinary literals, write
// each backslash twice.
const char* const kCases = R"(<cases name="cases" caption="Cases">
  <cases cat="tstruct"><a1>cases</a1><a2>Cases</a2><a4>amt</a4><a6>False</a6>
    <a59><l>First line</l><l>second \ line</l></a59></cases>
  <iframes layout="Header Tabbed"/>
  <dc1 cat="dc"><a1>dc1</a1><a2>Head</a2><a3>1</a3><a5>cases</a5><a6>False</a6></dc1>
  <amt cat="field"><a1>amt</a1><a2>Größe</a2><a3>Numeric</a3><a4>12</a4><a5>2</a5><a6>Accept</a6><a9>False</a9><a12>True</a12>
    <a49>^\d{6}$</a49></amt>
  <whole cat="field"><a1>whole</a1><a2>Whole</a2><a3>Numeric</a3><a4>6</a4><a5>0</a5><a6></a6><a12>True</a12></whole>
  <memo cat="field"><a1>memo</a1><a2>A\B</a2><a3>Text</a3><a4>4000</a4><a5>0</a5><a6>Accept</a6><a12>True</a12></memo>
  <docno cat="field"><a1>docno</a1><a2>Doc no</a2><a3>Character</a3><a4>20</a4><a5>0</a5><a6>AutoGenerate</a6>
    <a7><a41><r1><a42>SO</a42><a44>5</a44></r1><r2><a42>SR</a42><a53>amt</a53><a45>T</a45><a54>4</a54></r2></a41></a7><a12>True</a12></docno>
  <addr cat="field"><a1>addr</a1><a2>Address</a2><a3>Character</a3><a4>50</a4><a5>0</a5><a6>Fill</a6>
    <a7><a27>nolink</a27><a28>address</a28><a29>custs</a29></a7><a12>True</a12></addr>
  <mdmap12 cat="mdmap"><a2>Stock</a2><a3>recpt</a3><a4>RAMT</a4><a5>AMT</a5><a6>nofield</a6><a7>whole</a7><a8>rcpthdr</a8>
    <a9>Add</a9><a15><l>x = y</l><l>a\b</l></a15><a16>true</a16></mdmap12>
</cases>)";

// Gen maps, fill grids and scripts of one structure: the case table of their records.
const char* const kMaps = R"(<gm name="gm" caption="Gen maps">
  <gm cat="tstruct"><a1>gm</a1><a2>Gen maps</a2></gm>
  <dc1 cat="dc"><a1>dc1</a1><a2>Head</a2><a3>1</a3><a5>gmhdr</a5><a6>False</a6></dc1>
  <cust cat="field"><a1>cust</a1><a2>Customer</a2><a3>Character</a3><a4>20</a4><a5>0</a5><a6>Accept</a6><a12>True</a12><a17>True</a17></cust>
  <c1 cat="field"><a1>c1</a1><a2></a2><a3>Character</a3><a4>1</a4><a5>0</a5><a6>Accept</a6><a12>True</a12></c1>
  <c2 cat="field"><a1>c2</a1><a2>Second</a2><a3>Character</a3><a4>1</a4><a5>0</a5><a6>Accept</a6><a12>True</a12></c2>
  <dc2 cat="dc"><a1>dc2</a1><a2>Lines</a2><a3>2</a3><a5>gmdtl</a5><a6>True</a6></dc2>
  <qty cat="field"><a1>qty</a1><a2>Quantity</a2><a3>Numeric</a3><a4>10</a4><a5>0</a5><a6>Accept</a6><a12>True</a12></qty>
  <rate cat="field"><a1>rate</a1><a2>Rate</a2><a3>Numeric</a3><a4>10</a4><a5>2</a5><a6>Accept</a6><a12>True</a12></rate>
  <gmap12 cat="genmap"><a1>gmap12</a1><a2>Post lines</a2><a3>RECPT</a3><a4>dc2</a4><a5> cust </a5><a6>True</a6>
    <a8><RCUST type="FIELD" trow="1" control="c1" group="g1">cust</RCUST><RAMT type="value" srow="0" trow="2" control="c1">10</RAMT><RSRC trow="3" control="c2" group="g3">sourceid</RSRC><ramt type="field" group="g4">nofld</ramt></a8>
    <a9><l>x</l><l></l><l>y</l></a9><a17>True</a17><a18>False</a18><a59><l>x</l><l></l><l>y</l></a59></gmap12>
  <gmap3 cat="genmap"><a1>gmap3</a1><a2>Plain</a2><a3>nosuch</a3><a4>dc1</a4><a5>nofield</a5><a6>False</a6></gmap3>
  <gmap4 cat="genmap"><a1>gmap4</a1><a3>recpt</a3><a17>True</a17><a18>True</a18></gmap4>
  <fillgrid12 cat="fillgrid"><a4>Twelve</a4><a5><l>select a,</l><l>	b from t</l></a5><a6>dc2</a6><a7 gfld="qty"><qty>quantity</qty><rate>price</rate></a7><a59><l>Fill</l><l>lines</l></a59></fillgrid12>
  <grid1 cat="fillgrid"><a4>Short</a4><a6>dc2</a6><a18>Append rows to grid</a18></grid1>
  <fillgridA cat="fillgrid"><a4>Letters</a4><a6>dc2</a6><a7><qty cap="Quantity">q</qty></a7><a8>True</a8><a10>dc1</a10></fillgridA>
  <scripts cat="actions">
    <script1 cap="First" apply="onsave" applyon="amount" formcontrol="TRUE"><a><b><c><l>x = 1</l><l>y\z	t</l></c></b></a></script1>
    <script12 cap="Twelve" apply="onload"><a/></script12>
  </scripts>
  <Scripts cat="actions"><script5 cap="not read"/></Scripts>
</gm>)";

// The golden file is chosen by the parameter, listing.PG.txt or listing.MY.txt, because some texts
// differ by source server, such as the label of a target transaction.
TEST_P(Convert, StructuresBecomeDesignerRecordsAsTheGoldenListing)
{
    // The apostrophe in o'brn would end a quoted text early in any statement that pastes the name
    // without doubling it, so this structure checks the quoting in all the steps it passes
    // through.
    StoreFixture("recpt", "recpt");
    StoreFixture("obrn", "o'brn");
    StoreText("cases", kCases);
    StoreText("gm", kMaps);
    // All four are saved before the first conversion: cases and gm refer to recpt, and labels are
    // looked up from saved rows.
    for (const char* n : {"recpt", "o'brn", "cases", "gm"})
        ClassicSave(QString::fromLatin1(n));
    for (const char* n : {"recpt", "o'brn", "cases", "gm"})
        EXPECT_EQ(GoOnline(QString::fromLatin1(n)), "") << n << Errors.toStdString();
    ExpectGolden(QStringLiteral("listing.") + GetParam() + ".txt", KitListing());
    // A second conversion replaces the rows rather than adding to them.
    const QString before = KitListing();
    EXPECT_EQ(GoOnline("recpt"), "");
    // One header row and two field rows are what a single conversion leaves. Had the second one
    // only inserted, the counts would be 2 and 4.
    EXPECT_EQ(DefScalar("select count(*) from qvpdef_tstruct where ntransid = 'recpt'"), "1");
    EXPECT_EQ(DefScalar("select count(*) from coretstructhdr where stransid = 'recpt'"), "2");
    (void)before;
}

// Only cases is converted; recpt is stored and saved so that the mdmap has a master transaction
// whose captions can be found.
TEST_P(Convert, FieldValuesOfTheCaseTable)
{
    StoreText("cases", kCases);
    StoreFixture("recpt", "recpt");
    ClassicSave("cases");
    ClassicSave("recpt");
    ASSERT_EQ(GoOnline("cases"), "") << Errors.toStdString();
    // The lookup goes by field name without the structure's name. That is enough only while cases
    // is the one structure converted in this test.
    const auto f = [this](const char* name, const char* column) {
        return Field("coretstructhdr", QLatin1String(column), "name = '" + QLatin1String(name) + "'");
    };
    // Numeric fields are split by their decimals: amt has a5 = 2 and becomes a Decimal Number,
    // whole has a5 = 0 and becomes a Whole Number.
    EXPECT_EQ(f("amt", "customdatatype"), "Decimal Number");
    EXPECT_EQ(f("amt", "fdecimal"), "2");
    EXPECT_EQ(f("amt", "pattern"), "^\\d{6}$");
    EXPECT_EQ(f("whole", "customdatatype"), "Whole Number");
    // The a6 of whole is empty in the structure; the record gets Accept all the same.
    EXPECT_EQ(f("whole", "modeofentry"), "Accept");
    // The width of a Text field is not carried over: memo says 4000 and the record says 99999.
    EXPECT_EQ(f("memo", "datawidth"), "99999");
    EXPECT_EQ(f("memo", "componenttype"), "Memo");
    EXPECT_EQ(f("memo", "caption"), "A\\B");
    EXPECT_EQ(f("docno", "customdatatype"), "Auto Generate");
    // Each row gives five parts in the order a42, a53, a44, a45, a54, and a missing one leaves its
    // place empty. The first row has SO and 5, so it reads SO||5||; the second has SR, amt, T and
    // 4, so it reads SR|amt||T|4. A caret joins the rows.
    EXPECT_EQ(f("docno", "def_sequence"), "SO||5||^SR|amt||T|4");
    // Labels have the form caption-(name). Where no caption is found the name stands in for it, so
    // nolink appears twice.
    EXPECT_EQ(f("addr", "masterdl"), "nolink-(nolink)");
    // The statement is put together from a28, the column, and a29, the table.
    EXPECT_EQ(f("addr", "v_sql"), "select address from custs");
    // The field must point at the row of its own frame. cases has a single frame, so the
    // structure's name is enough to find that row.
    EXPECT_EQ(f("amt", "dcid"), Field("qvpdef_dc", "qvpdef_dcid", "stransid = 'cases'"));
    // The l elements become lines joined by carriage return and line feed, and a backslash inside
    // a line stays single.
    EXPECT_EQ(Field("qvpdef_tstruct", "purpose", "ntransid = 'cases'"), "First line\r\nsecond \\ line");
    EXPECT_EQ(Field("qvpdef_tstruct", "layouttype", "ntransid = 'cases'"), "Header Tabbed");
    // No menu list was passed, so the placement falls back to Default; the menu test below covers
    // the other case.
    EXPECT_EQ(Field("qvpdef_tstruct", "menuposition", "ntransid = 'cases'"), "Default");
    EXPECT_EQ(Field("qvpdef_tstruct", "isacoretrans", "ntransid = 'cases'"), "No");
    // The save control field's label comes from the classic field rows: the "*" of a field that
    // may not be empty goes, also after letters beyond ASCII.
    EXPECT_EQ(Field("qvpdef_tstruct", "savecontrolfielddl", "ntransid = 'cases'"), "Größe-(amt)");
    EXPECT_EQ(Field("qvpdef_mdmap", "ctmd", "stransid = 'cases'"), "12");
    EXPECT_EQ(Field("qvpdef_mdmap", "maptext", "stransid = 'cases'"), "x = y\r\na\\b");
    // The master side is labelled from recpt, where RAMT has the caption Amount, and the detail
    // side from cases itself, where whole has the caption Whole. nofield is found nowhere and
    // keeps its name as its label.
    EXPECT_EQ(Field("qvpdef_mdmap", "masterfielddl", "stransid = 'cases'"), "Amount-(RAMT)");
    EXPECT_EQ(Field("qvpdef_mdmap", "mastersearchfielddl", "stransid = 'cases'"), "nofield-(nofield)");
    EXPECT_EQ(Field("qvpdef_mdmap", "detailsearchfielddl", "stransid = 'cases'"), "Whole-(whole)");
    EXPECT_EQ(Field("qvpdef_mdmap", "definebyscript", "stransid = 'cases'"), "No");
    // The form of a transaction's label depends on the source server: with a hyphen from
    // PostgreSQL, without one from MariaDB.
    EXPECT_EQ(Field("qvpdef_mdmap", "mastertransaction", "stransid = 'cases'"),
              IsPg() ? "Receipt-(recpt)" : "Receipt(recpt)");
}

TEST_P(Convert, MenuPlacementFromTheMap)
{
    StoreFixture("recpt", "recpt");
    TStringList menu;
    // The key is the letter t followed by the structure's name. Its value is split at the double
    // tildes: p12 arrives as the page id and Sales\Receipts as the menu list.
    menu.Add("trecpt=p12~~Sales\\Receipts~~A");
    ASSERT_EQ(GoOnline("recpt", &menu), "") << Errors.toStdString();
    EXPECT_EQ(DefSelect("select pageid, menulist, menuposition, isacoretrans from qvpdef_tstruct"),
              (QList<QStringList>{{"p12", "Sales\\Receipts", "Add Under", "Yes"}}));
}

TEST_P(Convert, AFailingStatementRollsTheStructureBack)
{
    StoreFixture("recpt", "recpt");
    // The first conversion has to succeed: its rows are what the failing one would replace, so
    // comparing the listings shows that they came back. On an empty database a lost rollback of
    // the deletes would go unnoticed.
    ASSERT_EQ(GoOnline("recpt"), "") << Errors.toStdString();
    const QString before = KitListing();
    // The frame row written above already breaks this constraint. NOT VALID makes PostgreSQL skip
    // the existing rows, so the statement itself succeeds, while new inserts are still checked.
    DefAdmin->Exec("alter table qvpdef_dc add constraint no_receipt check (caption <> 'Receipt') not valid");
    EXPECT_EQ(GoOnline("recpt"), "Error in - recpt: Error");
    // A failed statement leaves four entries in this order: a blank, the server's message, the
    // statement itself and the summary line, which is also the converter's ErrMsg.
    ASSERT_EQ(ErrList.size(), 4) << Errors.toStdString();
    EXPECT_EQ(ErrList[0], " ");
    EXPECT_TRUE(ErrList[1].contains("no_receipt")) << ErrList[1].toStdString();
    EXPECT_TRUE(ErrList[2].startsWith("insert into qvpdef_dc ")) << ErrList[2].toStdString();
    EXPECT_EQ(ErrList[3], "Error in - recpt: Error");
    EXPECT_EQ(KitListing(), before);
}

TEST_P(Convert, AStepThatCannotBeConvertedChangesNothing)
{
    StoreFixture("sales", "sales");
    StoreFixture("recpt", "recpt");
    const QString before = KitListing();
    // The fill grid has captions on two of its three map lines.
    const QString err = GoOnline("sales");
    // The index counts from zero: two captions fill 0 and 1, and the third map line asks for 2.
    // The message is nested, naming the structure, then the step, then the fill grid's caption.
    EXPECT_EQ(err, "Error in - sales: save fillgrids - Error in - Pick items: List index out of bounds (2)");
    // One entry only, unlike the four of a failed statement: nothing was refused by the server, so
    // there is no server message or statement to list.
    EXPECT_EQ(ErrList, QStringList{err});
    EXPECT_EQ(KitListing(), before);
}

TEST_P(Convert, TheToolbarMigrationFollowsTheCommit)
{
    StoreFixture("recpt", "recpt");
    // The function is replaced by one that raises an error, so the conversion fails at this late
    // step and at no earlier one.
    DefAdmin->Exec("create or replace function pr_go_online_qvpdef_toolbar(pname varchar, pstype varchar) returns void "
                   "language plpgsql as $$ begin raise exception 'toolbar refused for %', pname; end; $$");
    const QString err = GoOnline("recpt");
    // The server may add words of its own around the raised text, so only the start and the raised
    // part are compared.
    EXPECT_TRUE(err.startsWith("Error in - recpt: ")) << err.toStdString();
    EXPECT_TRUE(err.contains("toolbar refused for recpt")) << err.toStdString();
    // The error is reported, yet the header row is there: the rows had been committed before the
    // function was called, and its failure does not take them back.
    EXPECT_EQ(DefScalar("select count(*) from qvpdef_tstruct where ntransid = 'recpt'"), "1");
}

TEST_P(Convert, TheTriggerIsOffWhileTheHeaderIsWritten)
{
    StoreFixture("recpt", "recpt");
    ASSERT_EQ(GoOnline("recpt"), "") << Errors.toStdString();
    // No toolbar row means the trigger did not fire during the header's insert. The second check
    // is needed because a trigger left switched off would pass the first one too; PostgreSQL marks
    // an enabled trigger with O.
    EXPECT_EQ(DefScalar("select count(*) from qvtoolbar"), "0");
    EXPECT_EQ(DefScalar("select count(*) from pg_trigger where tgname = 'insert_toolbar' and tgenabled = 'O'"), "1");
}

TEST_P(Convert, TrackedUsersAndFieldsBecomeRowsOfTheHeadersGrid)
{
    StoreText("trk", "<trk name=\"trk\" caption=\"Tracked\"><trk cat=\"tstruct\"><a1>trk</a1><a2>Tracked</a2>"
                     "<a6 track=\"t\" tchng=\"y\" ausers=\"t\" aflds=\"f\"><a21><u>admin</u><u>clerk</u><u>boss</u></a21>"
                     "<a22><f>f1</f></a22></a6></trk>"
                     "<dc1 cat=\"dc\"><a1>dc1</a1><a2>Head</a2><a3>1</a3><a5>trk</a5><a6>False</a6></dc1>"
                     "<f1 cat=\"field\"><a1>f1</a1><a2>F1</a2><a3>Character</a3><a4>5</a4><a5>0</a5><a6>Accept</a6>"
                     "<a12>True</a12></f1></trk>");
    ASSERT_EQ(GoOnline("trk"), "") << Errors.toStdString();
    const QList<QStringList> head =
        DefSelect("select ttrackchanges, trackchangesmadeby, trackchangesfield from qvpdef_tstruct");
    // front() on an empty list is undefined in Qt, so the test has to stop here when there is no
    // row.
    ASSERT_EQ(head.size(), 1);
    const QList<QStringList> rows = DefSelect(
        "select tstruct_mst_detailsrow, mastertransid, selected_user, fields from tstruct_mst_details order by 1");
    EXPECT_EQ(head.front(), (QStringList{"T", "Selected Users", "Selected Fields"}));
    // Users and fields are laid side by side, not combined: the three users take a row each, and
    // the single field shares row 1 with admin, leaving null in the other two.
    EXPECT_EQ(rows, (QList<QStringList>{{"1", "trk", "admin", "f1"}, {"2", "trk", "clerk", "<null>"},
                                        {"3", "trk", "boss", "<null>"}}));
    // The grid rows go with their structure's deletes.
    ASSERT_EQ(GoOnline("trk"), "") << Errors.toStdString();
    // The count stays at 3; had the old grid rows been left behind by the second conversion it
    // would be 6.
    EXPECT_EQ(DefSelect("select count(*) from tstruct_mst_details").front().front(), QString::number(rows.size()));
}

TEST_P(Convert, GenMapsFillGridsAndScriptsOfTheCaseTable)
{
    StoreFixture("recpt", "recpt");
    StoreText("gm", kMaps);
    ClassicSave("recpt");
    ClassicSave("gm");
    ASSERT_EQ(GoOnline("gm"), "") << Errors.toStdString();
    // value(0) answers an empty row when the map is not found, so a missing record shows up as a
    // failed comparison instead of an access beyond the list.
    const auto gm = [this](const char* name, const char* columns) {
        return DefSelect("select " + QLatin1String(columns) + " from qvpdef_genmap where name = '" + QLatin1String(name) + "'")
            .value(0);
    };
    // dc2 is a grid (a6 True), hence one transaction for every row. The blanks around cust are
    // dropped, a17 True with a18 False gives "On approve only", dupchk is the structure's name
    // followed by the map's, and the group field is that of the last map line, g4.
    EXPECT_EQ(gm("gmap12", "ctgm, dcselect, dcname, basedondc, posttype, controlfieldnameddl, controlfieldname, active, "
                           "onapprove, onreject, postevent, dupchk, targettrasid, groupfield"),
              (QStringList{"2", "Lines(dc2)", "dc2", "dc2", "Post one transaction for every row in dc2", "Customer-(cust)",
                           "cust", "T", "T", "F", "On approve only", "gmgmap12", "RECPT", "g4"}));
    // The map says RECPT and the structure is recpt: the caption is found regardless of case,
    // while targettrasid above keeps the map's spelling.
    EXPECT_EQ(gm("gmap12", "targettstruct"), QStringList{IsPg() ? "Receipt-(recpt)" : "Receipt(recpt)"});
    // a59 and a9 hold the same three lines, x, an empty one and y. The purpose loses the empty
    // line, the script keeps it.
    EXPECT_EQ(gm("gmap12", "purpose, onpost"), (QStringList{"x\r\ny", "x\r\n\r\ny"}));
    // dc1 is no grid, so one transaction is posted in all. The unknown target nosuch stays a bare
    // name, without the label form, and with neither a17 nor a18 the event is Default.
    EXPECT_EQ(gm("gmap3", "dcselect, posttype, controlfieldnameddl, controlfieldname, targettstruct, postevent"),
              (QStringList{"Head(dc1)", "Post one transaction in target", "nofield-(nofield)", "nofield", "nosuch",
                           "Default"}));
    // gmap4 names no frame and no control field, and those columns stay null instead of empty.
    // Both a17 and a18 are True, which gives the combined event.
    EXPECT_EQ(gm("gmap4", "dcselect, posttype, controlfieldnameddl, controlfieldname, postevent, groupfield, purpose"),
              (QStringList{"<null>", "Post one transaction in target", "<null>", "<null>", "On Approve & reject", "<null>",
                           "<null>"}));
    // Only gmap12 has map lines, so the join needs no condition on the map. FIELD and field are
    // read alike, and ramt finds the caption Amount but is stored as written. cust is marked as a
    // key field (a17 True), the unknown nofld is not.
    EXPECT_EQ(DefSelect("select d.qvpdef_genmapdtlrow, sourcefrom, sourcedl, fsource, source, targetfielddl, targetfield, "
                        "issourcekeyfield, sourcedcasgridui, targetrow from qvpdef_genmapdtl d join qvpdef_genmap g "
                        "on g.qvpdef_genmapid = d.qvpdef_genmapid order by 1"),
              (QList<QStringList>{
                  {"1", "Field", "Customer-(cust)", "cust", "<null>", "Customer-(RCUST)", "RCUST", "T", "No", "1"},
                  {"2", "Grid Value", "Grid Value", "<null>", "10", "Amount-(RAMT)", "RAMT", "<null>", "Yes", "2"},
                  {"3", "Id", "Id", "<null>", "sourceid", "RSRC-(RSRC)", "RSRC", "<null>", "No", "3"},
                  {"4", "Field", "nofld-(nofld)", "nofld", "<null>", "Amount-(RAMT)", "ramt", "F", "No", "<null>"}}));
    // One row per control field, not per map line: c1 stands on the lines with target rows 1 and 2
    // and keeps the first, 1; c2 gets 3. The caption of c1 is empty, so its name serves as the
    // label.
    EXPECT_EQ(DefSelect("select qvpdef_genmaprowctrlrow, rowcontrolfield, rowcontrolfielddl, rtargetrow "
                        "from qvpdef_genmaprowctrl order by 1"),
              (QList<QStringList>{{"1", "c1", "c1-(c1)", "1"}, {"2", "c2", "Second-(c2)", "3"}}));

    const auto fg = [this](const char* name, const char* columns) {
        return DefSelect("select " + QLatin1String(columns) + " from qvpdef_fillgrid where name = '" + QLatin1String(name) + "'")
            .value(0);
    };
    // fillgrid12 has no a18 and no a8, so addrows and multiselect show their defaults. The group
    // field comes from the gfld attribute, and the tab inside the statement's second line is kept.
    EXPECT_EQ(fg("fillgrid12", "ctfg, caption, dcselect, sql_editor_sql, purpose, addrows, grpfield, multiselect, dupchk, type"),
              (QStringList{"12", "Twelve", "Lines(dc2)", "select a,\r\n\tb from t", "Fill\r\nlines",
                           "Add only when grid is empty", "qty", "F", "gmfillgrid12", "Fill Grid"}));
    EXPECT_EQ(fg("grid1", "ctfg, sql_editor_sql, addrows"), (QStringList{"<null>", "<null>", "Append rows to grid"}));
    EXPECT_EQ(fg("fillgridA", "ctfg, multiselect, sourcedc"), (QStringList{"3", "T", "dc1"}));
    // In a map line the element's name is the target and its text the source: qty with the text
    // quantity fills qty from quantity. The source caption comes from the cap attribute and is
    // null without it. grid1 has no map lines and so gives no rows.
    EXPECT_EQ(DefSelect("select g.name, htransid, sourcefield, sourcecaption, targetfield, targetfielddl from qvpdef_fillgriddtl d "
                        "join qvpdef_fillgrid g on g.qvpdef_fillgridid = d.qvpdef_fillgridid order by 1, qvpdef_fillgriddtlrow"),
              (QList<QStringList>{{"fillgrid12", "gm", "quantity", "<null>", "qty", "Quantity-(qty)"},
                                  {"fillgrid12", "gm", "price", "<null>", "rate", "Rate-(rate)"},
                                  {"fillgridA", "gm", "q", "Quantity", "qty", "Quantity-(qty)"}}));

    // script5 is absent because its parent is spelled Scripts: element names are matched by case
    // here, unlike the value TRUE of formcontrol, which counts as true. An empty script body is
    // stored as null, and a missing applyon leaves the Field part of fdetails empty.
    EXPECT_EQ(DefSelect("select name, ctflg, control_type, event, object, caption, exp_editor_script, active, type, ctdc, "
                        "fdetails from qvpdef_script order by name"),
              (QList<QStringList>{{"script1", "1", "T", "onsave", "amount", "First", "x = 1\r\ny\\z\tt", "T", "Qv Script",
                                   "400", "Scripts:Qv Script ,Event :onsave ,Field :amount,purpose:"},
                                  {"script12", "12", "F", "onload", "<null>", "Twelve", "<null>", "T", "Qv Script", "400",
                                   "Scripts:Qv Script ,Event :onload ,Field :,purpose:"}}));
}

TEST_P(Convert, AGenMapOnAFrameThatIsNoNumberChangesNothing)
{
    StoreFixture("recpt", "recpt");
    ASSERT_EQ(GoOnline("recpt"), "") << Errors.toStdString();
    // Only gmap3 holds this text. gmap12 comes before it and is sound, so the unchanged listing
    // also shows that nothing of the earlier map was kept.
    StoreText("gm", QString::fromUtf8(kMaps).replace("<a4>dc1</a4>", "<a4>dcX</a4>"));
    const QString before = KitListing();
    EXPECT_EQ(GoOnline("gm"), "Error in - gm: save genmaps - Error in - gmap3: 'X' is not a valid integer value");
    EXPECT_EQ(KitListing(), before);
}

TEST_P(Convert, FillGridFailuresNameTheirCaption)
{
    StoreFixture("recpt", "recpt");
    // A caption on the first map line only: the second line has none to read.
    StoreText("gm", QString::fromUtf8(kMaps).replace("<qty>quantity</qty>", "<qty cap=\"Qty\">quantity</qty>"));
    const QString before = KitListing();
    EXPECT_EQ(GoOnline("gm"), "Error in - gm: save fillgrids - Error in - Twelve: List index out of bounds (1)");
    EXPECT_EQ(KitListing(), before);
    // A second fill grid naming a frame the structure lacks.
    StoreText("gm", QString::fromUtf8(kMaps).replace("<a4>Short</a4><a6>dc2</a6>", "<a4>Short</a4><a6>dc7</a6>"));
    // Frame 7 is looked up at index 6, while the structure has two frames. The first grid, Twelve,
    // is sound in this text, so the message must name the second one, Short.
    EXPECT_EQ(GoOnline("gm"), "Error in - gm: save fillgrids - Error in - Short: List index out of bounds (6)");
    EXPECT_EQ(KitListing(), before);
}

// gtest expands the parameters when it is initialised, after all the tests have been registered,
// so the test written below this line runs for both servers too.
INSTANTIATE_TEST_SUITE_P(Servers, Convert, ::testing::Values("PG", "MY"));

} // namespace

// A gen map names its frame by the whole number after "dc": on frame 100 it is frame 100's, not
// frame 10's.
TEST_P(Convert, AGenMapOnFrameHundredIsThatFramesAndNotFrameTens)
{
    StoreFixture("recpt", "recpt");
    QString big = QStringLiteral("<big name=\"big\" caption=\"Big\"><big cat=\"tstruct\"><a1>big</a1><a2>Big</a2></big>");
    // Frame 100 alone is a grid. If its name were cut to dc10, both expected values would change:
    // the label to Frame10(dc10) and the post type to the one for a frame that is no grid. The
    // single arg(i) fills every %1 in the text.
    for (int i = 1; i <= 100; ++i)
        big += QStringLiteral("<dc%1 cat=\"dc\"><a1>dc%1</a1><a2>Frame%1</a2><a3>%1</a3><a5>bigt%1</a5><a6>%2</a6></dc%1>"
                              "<f%1 cat=\"field\"><a1>f%1</a1><a2>F%1</a2><a3>Character</a3><a4>5</a4><a5>0</a5>"
                              "<a6>Accept</a6><a12>True</a12></f%1>")
                   .arg(i)
                   .arg(i == 100 ? "True" : "False");
    big += QStringLiteral("<gmap1 cat=\"genmap\"><a1>gmap1</a1><a2>Last</a2><a3>recpt</a3><a4>dc100</a4><a6>False</a6>"
                          "</gmap1></big>");
    StoreText("big", big);
    // The structure tables hold frames up to 99: the big structure goes online without them.
    ClassicSave("recpt");
    ASSERT_EQ(GoOnline("big"), "") << Errors.toStdString();
    EXPECT_EQ(DefSelect("select dcselect, posttype from qvpdef_genmap where name = 'gmap1'").value(0),
              (QStringList{"Frame100(dc100)", "Post one transaction for every row in dc100"}));
}
