// The parsed iview model: one document with every node kind read field by field, a table of the
// conversions, the column variables and expressions in the model's evaluator, and loading a
// stored iview on both servers.

#include "IviewFixture.h"

#include "Errors.h"
#include "OfflineSessionTest.h"
#include "UMarvexEVAL.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uViewDef.h"

#include <gtest/gtest.h>

namespace {

// Base for the tests that need nothing stored: the model is built straight from an XML string,
// with the offline session supplying Store and Session. Tests that load a saved iview by name use
// ViewDefLoadTest instead.
class ViewDefTest : public OfflineSessionTest {
protected:
    // Wraps the body in a root element, so a test can pass several sibling nodes or none. The name
    // iv1 and caption "Cap 1" show through only when the body has no iview node, which
    // MainFieldConversions relies on.
    std::unique_ptr<TViewDef> Parse(const QString& body)
    {
        return std::make_unique<TViewDef>(Store.get(), "iv1", "Cap 1", "", LoadXMLData("<root>" + body + "</root>"));
    }
    // A column node of the given cat holding the required numbers, with more properties after.
    static QString Column(const QString& name, const QString& more, const QString& cat = "querycol")
    {
        // The name serves as both the tag and the a2 text, so it has to be a legal XML tag. The a5
        // and a17 integers are always supplied because a column lacking them makes the parse
        // throw.
        return "<" + name + " cat=\"" + cat + "\"><a2>" + name + "</a2><a4>Numeric</a4><a5>2</a5><a17>80</a17>" + more
               + "</" + name + ">";
    }
};

// Flags are spelled True, TRUE and true on purpose, since node kinds differ in which spellings
// they accept. The two columns are kept apart by subtotal and button nodes to show that numbering
// counts columns only.
const char* const kEveryKind = R"(
<iview cat="iview"><a0>emp</a0><a2>Employees ä€</a2><a3 ptable="emp">emps</a3><a4>3</a4><a5>True</a5>
 <a8>40</a8><a9>[Tahoma,9,clBlack,,True,False,False,False]</a9><a11>True</a11><a26>x</a26><a27>r</a27>
 <b27>b</b27><a24>l</a24><a25>t</a25><a32>2</a32><a37>tr1</a37><a51>25</a51><a55>select row</a55>
 <a60>3</a60><a65>True</a65><b19>w</b19><b20>h</b20><b28>p</b28><b29>o</b29><b30>c</b30><a21>True</a21></iview>
<comps cat="comps" LocalNum="9"/>
<q1 cat="sql"><a1>Task1</a1><a2><l0>select a</l0><l1>from t</l1></a2><a3>rel</a3><a4>ReportSQL</a4>
 <a5>pf</a5><a6>sf</a6></q1>
<p1 cat="params" ord="1"><a0>p1</a0><a1>Task1</a1><a2>From</a2><a4>Date/Time</a4><a5>x</a5>
 <a6 sugg="True">exp1</a6><a9>True</a9><a10>v1</a10><a11>select 1</a11><a12>true</a12><a13>accept</a13>
 <a14>True</a14><a15><s>p2</s></a15><a21>True</a21><a56>pv</a56></p1>
<c1 cat="querycol"><a1>Task1</a1><a2>c1</a2><a3>Head 1</a3><a4>Date/Time</a4><a5>2</a5><a6>c1 + 1</a6>
 <a7>TRUE</a7><a8>true</a8><a9>~[Tahoma,9,clBlack,,True,False,False,False]</a9><a10>True</a10><a11>False</a11>
 <a12>Clwindow</a12><a13>true</a13><a14>Right</a14><a15>True</a15><a16>True</a16><a17>90</a17><a18>c1 * 2</a18>
 <a19>True</a19><a21>true</a21><a53>bf</a53><a54>ck</a54><a55>dc</a55><a58>tb</a58><a59>sn</a59><a61>4</a61>
 <a62>gh</a62><a22><s textstyle="bold">c1 > 0</s></a22></c1>
<st1 cat="subtotals" totalontop="True"><a1>c1</a1><a12>True</a12><a4>H</a4><a5>F</a5><a13>2</a13><a18>True</a18>
 <a7>True</a7><a10>op</a10><a11>cl</a11><adv>x</adv></st1>
<b1 cat="buttons"><a2>Go</a2><a21>True</a21><a3>d</a3><a15>True</a15><a5>True</a5></b1>
<c2 cat="column"><a1>Task1</a1><a2>c2</a2><a4>Character</a4><a5>0</a5><a17>80</a17><a9></a9></c2>
)";

TEST_F(ViewDefTest, EveryNodeKindFieldByField)
{
    // QString reads the literal as UTF-8, so the non-ASCII caption survives and can be compared
    // with the fromUtf8 text below.
    auto v = Parse(kEveryKind);
    EXPECT_EQ(v->Name, "emp");
    EXPECT_EQ(v->Caption, QString::fromUtf8("Employees ä€"));
    EXPECT_EQ(v->TransId, "tr1");
    EXPECT_EQ(v->LoadTStruct, "emps");
    EXPECT_EQ(v->TrailingSpace, 3);
    EXPECT_EQ(v->LinesPerPage, 40);
    EXPECT_EQ(v->Factor, 2);
    EXPECT_EQ(v->FixedRows, 3);
    EXPECT_TRUE(v->PrintPageTotal);
    EXPECT_TRUE(v->GrandTotal);
    EXPECT_TRUE(v->ShowGraph);
    EXPECT_FALSE(v->FitToPage);
    // The value comes from a27. The a26 node beside it holds x, and MainFieldConversions shows
    // that a26 alone leaves Right empty.
    EXPECT_EQ(v->Right, "r");
    EXPECT_EQ(v->Bottom, "b");
    EXPECT_EQ(v->Left, "l");
    EXPECT_EQ(v->Top, "t");
    EXPECT_EQ(v->PaperWidth, "w");
    EXPECT_EQ(v->PaperLength, "h");
    EXPECT_EQ(v->ShowPrinterDialog, "p");
    EXPECT_EQ(v->OpeningCaption, "o");
    EXPECT_EQ(v->ClosingCaption, "c");
    // Kept as text even though the node holds a number, so the comparison is with a string.
    EXPECT_EQ(v->OpenForm, "25");
    EXPECT_EQ(v->DBlClick, "select row");

    ASSERT_EQ(v->sqls.size(), 1u);
    // sql is a plain pointer to an entry that sqls owns, so it is usable only while that entry
    // lives.
    EXPECT_EQ(v->sql, v->sqls[0].get());
    EXPECT_EQ(v->sqls[0]->QueryName, "Task1");
    // Every line child ends with CR LF, the last one included, so two lines give two line ends.
    // SqlTextForms covers an a2 with direct text, which gets none.
    EXPECT_EQ(v->sqls[0]->SqlText, "select a\r\nfrom t\r\n");
    EXPECT_EQ(v->sqls[0]->RelationField, "rel");
    EXPECT_EQ(v->sqls[0]->SQLType, "ReportSQL");
    EXPECT_EQ(v->sqls[0]->PrimaryField, "pf");
    EXPECT_EQ(v->sqls[0]->SecondaryField, "sf");

    ASSERT_EQ(v->params.size(), 1u);
    const TParam& p = *v->params[0];
    EXPECT_EQ(p.Name, "p1");
    EXPECT_EQ(p.Caption, "From");
    EXPECT_EQ(p.Datatype, "Date/Time");
    // One a6 node fills both SourceField and Expression.
    EXPECT_EQ(p.SourceField, "exp1");
    EXPECT_EQ(p.Expression, "exp1");
    EXPECT_EQ(p.ParamValue, "pv");
    // The a5 text x is not a number and quietly becomes 0. Parameters are lenient here, whereas a
    // bad number in a column fails the whole parse.
    EXPECT_EQ(p.Decimals, 0);
    EXPECT_TRUE(p.MultiSelect);
    EXPECT_FALSE(p.SaveValue); // "true" is not "True"
    EXPECT_TRUE(p.DynamicParam);
    EXPECT_TRUE(p.Hidden);
    EXPECT_EQ(p.ModeOfEntry, "accept");
    ASSERT_TRUE(p.Deps);
    EXPECT_EQ(p.Deps.NodeName(), "a15");

    ASSERT_EQ(v->cols.size(), 2u);
    const TColData& c = *v->cols[0];
    EXPECT_EQ(c.columnname, "c1");
    EXPECT_EQ(c.QuerySQLName, "Task1");
    // Data types shrink to one letter: Date/Time gives d, Numeric gives n, and a column with no
    // type gives c.
    EXPECT_EQ(c.datatype, "d");
    EXPECT_EQ(c.ColumnHeading, "Head 1");
    EXPECT_EQ(c.columnno, 1);
    EXPECT_EQ(c.width, 90);
    EXPECT_EQ(c.decimals, 2);
    EXPECT_EQ(c.groupno, 4);
    // Parsing alone leaves QIndex at -1.
    EXPECT_EQ(c.QIndex, -1);
    EXPECT_EQ(c.Expr, "c1 + 1");
    EXPECT_EQ(c.DisplayExpr, "c1 * 2");
    // These are handles of prepared expressions, numbered from 0. The display expression in a18
    // gets 0 and the a6 expression gets 1, so a18 is prepared first although it stands later in
    // the node. Since 0 is a valid handle, absence has to be tested as -1.
    EXPECT_EQ(c.displayexprn, 0);
    EXPECT_EQ(c.exprid, 1);
    // Column flags ignore case: the node mixes TRUE, true and True and all of these come out set.
    // The iview, parameter and subtotal flags accept only True.
    EXPECT_TRUE(c.RunningTotal && c.displaytotal && c.norepeat && c.applycomma && c.colseperator && c.ZeroOff
                && c.ComputePost && c.hidden);
    EXPECT_FALSE(c.SetFactor);
    // The raw font text is kept because it starts with a tilde. Without one, font stays empty and
    // just the separate parts are filled, as ColumnConversions shows.
    EXPECT_EQ(c.font, "~[Tahoma,9,clBlack,,True,False,False,False]");
    EXPECT_EQ(c.fontname, "Tahoma");
    EXPECT_EQ(c.fontsize, 9);
    EXPECT_EQ(c.fontcolor, "clBlack");
    EXPECT_TRUE(c.fontbold);
    EXPECT_FALSE(c.fontitalic || c.fontunderline || c.fontstrike);
    EXPECT_EQ(c.alignment, "Right");
    EXPECT_EQ(c.colour, "Clwindow");
    EXPECT_EQ(c.click, "ck");
    EXPECT_EQ(c.dblclick, "dc");
    // The action name repeats the double-click text from a55.
    EXPECT_EQ(c.actname, "dc");
    EXPECT_EQ(c.beforefill, "bf");
    EXPECT_EQ(c.tablename, "tb");
    EXPECT_EQ(c.searchname, "sn");
    EXPECT_EQ(c.groupheading, "gh");
    ASSERT_TRUE(c.cellFont);
    EXPECT_EQ(c.cellFont.NodeName(), "a22");
    const TColData& c2 = *v->cols[1];
    // This node also has Task1 in a1, but a column of cat "column" does not take a query name from
    // it; a querycol does.
    EXPECT_EQ(c2.QuerySQLName, "");
    EXPECT_EQ(c2.columnno, 2);
    // An empty a9 falls back to size 8 with no font name.
    EXPECT_EQ(c2.fontsize, 8);
    EXPECT_EQ(c2.fontname, "");
    EXPECT_FALSE(c2.cellFont);
    EXPECT_EQ(c2.exprid, -1);
    EXPECT_EQ(c2.displayexprn, -1);

    ASSERT_EQ(v->subtotals.size(), 1u);
    const TSubTotal& s = *v->subtotals[0];
    EXPECT_EQ(s.BlockedColumn, "c1");
    // This field is text, so a node holding True yields that string and not a flag.
    EXPECT_EQ(s.CaptionColumn, "True");
    EXPECT_TRUE(s.LineSeperator);
    EXPECT_EQ(s.HeaderCaption, "H");
    EXPECT_EQ(s.FooterCaption, "F");
    EXPECT_EQ(s.TotalOrder, "2");
    // TotalOnTop is read from the totalontop attribute of the node, not from a child.
    EXPECT_TRUE(s.LineSpace && s.PageSkip && s.TotalOnTop);
    EXPECT_EQ(s.OPCaption, "op");
    EXPECT_EQ(s.ClCaption, "cl");
    ASSERT_TRUE(s.Advanced);

    ASSERT_EQ(v->buttons.size(), 1u);
    EXPECT_EQ(v->buttons[0]->Caption, "Go");
    EXPECT_TRUE(v->buttons[0]->Hidden && v->buttons[0]->OptionType && v->buttons[0]->OptionValue);
    EXPECT_EQ(v->buttons[0]->Details, "d");
}

TEST_F(ViewDefTest, MainFieldConversions)
{
    struct TCase {
        const char* body;
        std::function<void(const TViewDef&)> check;
    };
    // Number texts in the main node never fail the parse. A bad a4 or a8 gives 0 and a bad or
    // empty a32 gives a factor of 1, so a later division or multiplication by it changes nothing.
    const TCase cases[] = {
        {"<iview cat=\"iview\"><a5>true</a5></iview>", [](const TViewDef& v) { EXPECT_FALSE(v.PrintPageTotal); }},
        {"<iview cat=\"iview\"><a4>x</a4></iview>", [](const TViewDef& v) { EXPECT_EQ(v.TrailingSpace, 0); }},
        {"<iview cat=\"iview\"><a32/></iview>", [](const TViewDef& v) { EXPECT_EQ(v.Factor, 1); }},
        {"<iview cat=\"iview\"></iview>", [](const TViewDef& v) {
             // An iview node without a60 means one fixed row, while a document with no iview node
             // at all leaves the count at 0.
             EXPECT_EQ(v.FixedRows, 1);
             EXPECT_EQ(v.LinesPerPage, 0);
             // The node overwrites the constructor's name and caption even when it lacks a37 and
             // a2, so both end up empty here.
             EXPECT_EQ(v.TransId, "");
             EXPECT_EQ(v.Caption, "");
         }},
        {"<iview cat=\"iview\"><a26>x</a26></iview>", [](const TViewDef& v) { EXPECT_EQ(v.Right, ""); }},
        {"<iview cat=\"iview\"><a4>5</a4><a8>z</a8><a32>q</a32><a60>7</a60></iview>", [](const TViewDef& v) {
             EXPECT_EQ(v.TrailingSpace, 5);
             EXPECT_EQ(v.LinesPerPage, 0);
             EXPECT_EQ(v.Factor, 1);
             EXPECT_EQ(v.FixedRows, 7);
         }},
        // Without an iview node the constructor's name and caption stay.
        {"<x cat=\"comps\"/><h cat=\"hyperlinks\"/><e cat=\"expr\"/><n/>", [](const TViewDef& v) {
             EXPECT_EQ(v.TransId, "iv1");
             EXPECT_EQ(v.Caption, "Cap 1");
             EXPECT_EQ(v.FixedRows, 0);
             EXPECT_TRUE(v.sqls.empty() && v.cols.empty());
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.body);
        // The model is a temporary that lives until check returns, so a check must not keep a
        // reference to it.
        c.check(*Parse(QString::fromUtf8(c.body)));
    }
}

TEST_F(ViewDefTest, ColumnConversions)
{
    struct TCase {
        QString more;
        std::function<void(const TColData&)> check;
    };
    const TCase cases[] = {
        {"<a9>[Arial,8,clBlack,,False,False,False,False]</a9>", [](const TColData& c) {
             // The font list reads name, size, colour, an unused-looking blank, then the style
             // flags, of which bold is the first.
             EXPECT_EQ(c.fontname, "Arial");
             EXPECT_EQ(c.fontsize, 8);
             EXPECT_EQ(c.fontcolor, "clBlack");
             EXPECT_EQ(c.font, "");
             EXPECT_FALSE(c.fontbold || c.fontitalic || c.fontunderline || c.fontstrike);
         }},
        {"<a9>[Arial,10,clRed,,False,True,True,True]</a9>", [](const TColData& c) {
             EXPECT_EQ(c.fontsize, 10);
             EXPECT_TRUE(c.fontitalic && c.fontunderline && c.fontstrike);
         }},
        {"<a9>  </a9>", [](const TColData& c) {
             EXPECT_EQ(c.fontsize, 8);
             EXPECT_EQ(c.fontname, "");
         }},
        {"<a18>   </a18><a6> </a6>", [](const TColData& c) {
             // An expression of blanks counts as none: it is not prepared, and the stored text is
             // empty as well.
             EXPECT_EQ(c.displayexprn, -1);
             EXPECT_EQ(c.exprid, -1);
             EXPECT_EQ(c.DisplayExpr, "");
             EXPECT_EQ(c.Expr, "");
         }},
        {"<a61></a61>", [](const TColData& c) { EXPECT_EQ(c.groupno, 0); }},
        {"<a22/>", [](const TColData& c) { EXPECT_FALSE(c.cellFont); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.more.toStdString());
        auto v = Parse(Column("x", c.more));
        // A failed ASSERT returns from the whole test, so later cases are skipped, but it keeps
        // cols[0] from being read on an empty list.
        ASSERT_EQ(v->cols.size(), 1u);
        c.check(*v->cols[0]);
    }
}

TEST_F(ViewDefTest, ColumnTextsThatAreNoIntegersFailTheParse)
{
    // The rows are written out in full because Column would supply a valid a5 and a17. They cover
    // a non-numeric group number, an empty width, missing decimals, a non-numeric font size and an
    // expression that cannot be prepared. An empty a61 is different: it is accepted as 0.
    const QString bad[] = {
        "<x cat=\"querycol\"><a2>x</a2><a4>Numeric</a4><a5>2</a5><a17>80</a17><a61>x</a61></x>",
        "<x cat=\"querycol\"><a2>x</a2><a4>Numeric</a4><a5>2</a5><a17></a17></x>",
        "<x cat=\"querycol\"><a2>x</a2><a4>Numeric</a4><a17>80</a17></x>",
        "<x cat=\"querycol\"><a2>x</a2><a4>Numeric</a4><a5>2</a5><a17>80</a17><a9>[Arial,big,clBlack]</a9></x>",
        "<x cat=\"querycol\"><a2>x</a2><a4>Numeric</a4><a5>2</a5><a17>80</a17><a6>upper(</a6></x>",
    };
    for (const QString& body : bad) {
        SCOPED_TRACE(body.toStdString());
        // The error leaves the constructor, so a caller gets either a complete model or none.
        EXPECT_THROW(Parse(body), EQvError);
    }
}

TEST_F(ViewDefTest, SqlTextForms)
{
    // Three forms: direct text arrives trimmed, a missing a2 gives empty text, and even a single
    // line child gets its CR LF.
    auto v = Parse("<a cat=\"sql\"><a2>  select 1  </a2></a><b cat=\"sql\"><a1>q</a1></b>"
                   "<c cat=\"sql\"><a2><l0>x</l0></a2></c>");
    ASSERT_EQ(v->sqls.size(), 3u);
    EXPECT_EQ(v->sqls[0]->SqlText, "select 1");
    EXPECT_EQ(v->sqls[1]->SqlText, "");
    EXPECT_EQ(v->sqls[2]->SqlText, "x\r\n");
}

TEST_F(ViewDefTest, SubtotalAndParamFlagsNeedTheExactText)
{
    // Lower-case true and upper-case TRUE both leave the flag off. The empty a15 in the parameter
    // also gives no Deps node, so testing Deps tells whether there is something to read.
    auto v = Parse("<s cat=\"subtotals\" totalontop=\"true\"><a12>true</a12><a15/></s>"
                   "<p cat=\"params\"><a15/><a21>TRUE</a21><a5>4</a5></p>");
    EXPECT_FALSE(v->subtotals[0]->LineSeperator);
    EXPECT_FALSE(v->subtotals[0]->TotalOnTop);
    EXPECT_FALSE(v->subtotals[0]->Advanced);
    EXPECT_FALSE(v->params[0]->Hidden);
    EXPECT_FALSE(v->params[0]->Deps);
    EXPECT_EQ(v->params[0]->Decimals, 4);
}

TEST_F(ViewDefTest, ColumnVariablesAndNumbers)
{
    // Parameter, sql and noc nodes sit between the columns and must not use up a number. The nam
    // column is written by hand because Column always adds a data type.
    auto v = Parse("<p cat=\"params\"/>" + Column("amt", "<a6>amt * 2</a6>") + "<q cat=\"sql\"/>"
                   + Column("qty", "", "column") + "<n cat=\"noc\"><a4>Character</a4></n>"
                   + "<x cat=\"querycol\"><a2>nam</a2><a5>0</a5><a17>80</a17></x>" + Column("amt", ""));
    ASSERT_EQ(v->cols.size(), 4u);
    EXPECT_EQ(v->cols[0]->columnno, 1);
    EXPECT_EQ(v->cols[1]->columnno, 2);
    EXPECT_EQ(v->cols[2]->columnno, 3);
    EXPECT_EQ(v->cols[3]->columnno, 4);
    TEVAL& e = *v->Evaluator();
    // Each new column name registers 13 variables in this order: the name, its group and total
    // variables, then tot1 to tot10. The next new column therefore starts 13 places on.
    QStringList expected = {"amt", "groupamt", "totamt"};
    for (int i = 1; i <= 10; ++i)
        expected << QStringLiteral("tot%1amt").arg(i);
    // The evaluator's own variables come first.
    const int base = v->cols[0]->VIndex;
    EXPECT_EQ(e.Varlist().mid(base, 13), expected);
    EXPECT_EQ(v->cols[1]->VIndex, base + 13);
    // Same-named columns share their variable.
    EXPECT_EQ(v->cols[3]->VIndex, base);
    // A column without a data type has character variables.
    EXPECT_EQ(v->cols[2]->datatype, "c");
    // The type string holds one letter per variable in the same order as the variable list, so
    // VIndex is an index into both.
    EXPECT_EQ(e.VarTypeStr().mid(v->cols[2]->VIndex, 1), "c");
    EXPECT_EQ(e.VarTypeStr().mid(base, 1), "n");
    EXPECT_EQ(v->cols[0]->exprid, 0);
    // A numeric column variable reads 0 before any row has set it.
    EXPECT_EQ(e.GetVarValue("amt"), "0");
}

// The model's evaluator is the platform one: a column expression may call a platform function.
TEST_F(ViewDefTest, ColumnExpressionsRunOnThePlatformEvaluator)
{
    auto v = Parse(Column("amt", "") + Column("part", "<a6>getinteger(amt / 3)</a6>"));
    TMarvexEVAL& e = *v->Evaluator();
    const int handle = v->cols[1]->exprid;
    ASSERT_GE(handle, 0);
    // The expression was prepared during the parse, yet it sees a value registered afterwards. 7 /
    // 3 is 2.33 and getinteger cuts it to 2.
    e.RegisterVar("amt", u'n', "7");
    ASSERT_TRUE(e.EvalPrepared(handle)) << e.ErrorMsg.toStdString();
    EXPECT_EQ(e.Value, "2");
}

TEST_F(ViewDefTest, FontCharacterSetTakesHeadingsFromTheFontDataset)
{
    // Set before Parse because headings are read while the model is built. Surrounding blanks do
    // not matter, and a value of blanks alone counts as no character set, as the second half
    // shows.
    Session->gf->AppFontCharSet = "  Arabic ";
    auto v = Parse(Column("x", "<a3>Heading</a3>"));
    // The font dataset is made but never filled, so the heading is empty.
    EXPECT_EQ(v->cols[0]->ColumnHeading, "");
    Session->gf->AppFontCharSet = "  ";
    EXPECT_EQ(Parse(Column("x", "<a3>Heading</a3>"))->cols[0]->ColumnHeading, "Heading");
}

// ---- Loading the stored iview, on both servers ------------------------------------------------

class ViewDefLoadTest : public IviewTest {};

TEST_P(ViewDefLoadTest, LoadsByNameAndReportsAMissingIview)
{
    // Saved as EmpIv but requested below as empiv, so the lookup has to ignore case and the model
    // has to take the stored spelling.
    store->SetStructure("iviews", "EmpIv", "Emp caption",
                        LoadXMLData(QStringLiteral("<root><iview cat=\"iview\"><a0>EmpIv</a0><a2>Emp caption</a2>"
                                                   "<a37>EmpIv</a37></iview></root>")),
                        false);
    // With no document passed, the constructor fetches the structure from the store itself.
    TViewDef v(store.get(), "empiv", "", "");
    EXPECT_EQ(v.Name, "EmpIv");
    EXPECT_EQ(v.Caption, "Emp caption");
    EXPECT_EQ(v.TransId, "EmpIv");
    try {
        // A try block is used because the message is checked too: it must quote the name as
        // requested. The failure line below runs only if the constructor does not throw.
        TViewDef missing(store.get(), "nosuch", "", "");
        ADD_FAILURE() << "no failure";
    } catch (const EQvError& e) {
        EXPECT_EQ(e.Message(), "iviews [nosuch] is not available...");
    }
}

// Runs the load test once for each server parameter, and both must give the same names and the
// same error text.
INSTANTIATE_TEST_SUITE_P(Servers, ViewDefLoadTest, ::testing::Values("PG", "MY"));

} // namespace
