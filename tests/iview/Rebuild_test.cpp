// Rebuilding iview definitions from the iview tables on both servers: every column-to-code map,
// the attribute-only nodes, the dependants lists, the readers' failure rule and the save step;
// and the round trip of a full iview through the runtime tables.

#include "IviewFixture.h"
#include "IviewDocs.h"

#include "uCreateIviewStructure.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uIViewTables.h"
#include "uQvProvider.h"
#include "uViewDef.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// Shared helpers of the rebuild tests. Error holds the message of the latest Rebuild call only, so
// a test has to check it before it rebuilds again.
class RebuildTest : public IviewTest {
protected:
    // Makes a new builder for each call, so nothing but the database links two rebuilds. The
    // defaults stand for the runtime tables and no default page. The document is returned even
    // when storing it failed, which lets a test look at both the message and the nodes.
    IXMLDocument Rebuild(const QString& name, const QString& prefix = QString(),
                         const QString& service = "CreateStruct", const QString& defpg = "f")
    {
        TCreateIviewStructure r(store.get());
        r.TblPrefix = prefix;
        r.servicename = service;
        r.CreateAndSaveIviewStructure(name, defpg);
        Error = r.errormsg;
        return r.Document();
    }
    // Writes a document's definition into the runtime iview tables, from which Rebuild can then
    // read it. The ASSERT leaves this helper only: the calling test is marked as failed but runs
    // on.
    void StoreRows(const IXMLDocument& doc)
    {
        TIViewTables t(store.get());
        t.enode = doc->DocumentElement();
        t.InsertIntoIViewTables();
        ASSERT_EQ(t.ErrorMsg, "");
    }
    // Finds by name alone among the root's children. A missing node comes back as an empty one
    // that tests false, which the tests use to show that something was not built.
    static TXMLNode Node(const IXMLDocument& doc, const QString& name)
    {
        return doc->DocumentElement().ChildNodes().FindNode(name);
    }
    // A missing property and an empty one both read as "". Where the difference matters, the tests
    // look into Names or use HasAttribute instead.
    static QString P(const TXMLNode& node, const QString& code)
    {
        return node.ChildNodes().FindNode(code).Text();
    }
    static QStringList Names(const TXMLNode& node)
    {
        QStringList n;
        for (const TXMLNode& c : node.ChildNodes())
            n << c.NodeName();
        return n;
    }
    QString Error;
};

// With no rows in the iview tables the rebuild still succeeds and stores a definition, made of the
// template's iview node and two nodes that do not depend on rows.
TEST_P(RebuildTest, NoRowsGiveTheTemplateAndFixedNodes)
{
    const IXMLDocument doc = Rebuild("none");
    EXPECT_EQ(Error, "");
    const TXMLNode root = doc->DocumentElement();
    EXPECT_EQ(root.Attributes("pform"), "no");
    EXPECT_EQ(Names(root), QStringList({"iview", "comps", "hyperlinks"}));
    const TXMLNode iv = Node(doc, "iview");
    // "iView1" is the template's own text. It stays because there is no iviewmain row to replace
    // it, so the document does not carry the requested name "none" here.
    EXPECT_EQ(P(iv, "a0"), "iView1");
    EXPECT_EQ(P(iv, "a2"), "iView1");
    // The attributes must be absent, not just empty, since reading an absent attribute's text
    // would not show the difference.
    EXPECT_FALSE(iv.HasAttribute("parrange"));
    EXPECT_FALSE(iv.ChildNodes().FindNode("a3").HasAttribute("ptable"));
    // The single attribute is cat; those filled from an iviewcomps row, such as LocalNum, are not
    // made without one.
    EXPECT_EQ(Node(doc, "comps").AttributeCount(), 1);
    EXPECT_EQ(Node(doc, "hyperlinks").ChildNodes().Count(), 0);
    // An empty caption: the store takes the name.
    EXPECT_EQ(Value("select caption from iviews where name = :n", {"none"}), "none");
}

TEST_P(RebuildTest, CarriedOverNodesComeLast)
{
    const IXMLDocument previous =
        LoadXMLData(QStringLiteral("<root><actions cat=\"actions\"><a1>x</a1></actions><dtasks k=\"1\"/></root>"));
    const TXMLNode actions = previous->DocumentElement().ChildNodes().FindNode("actions");
    const TXMLNode dtasks = previous->DocumentElement().ChildNodes().FindNode("dtasks");
    // The first round hands over actions alone, the second both nodes, and the second is saved
    // over the definition stored by the first. Either way the carried nodes follow hyperlinks,
    // with actions before dtasks.
    for (const bool both : {false, true}) {
        TCreateIviewStructure r(store.get());
        r.servicename = "CreateStruct";
        r.actnode = actions;
        if (both)
            r.dtasknode = dtasks;
        r.CreateAndSaveIviewStructure("cv", "f");
        EXPECT_EQ(r.errormsg, "");
        EXPECT_EQ(Names(r.Document()->DocumentElement()),
                  both ? QStringList({"iview", "comps", "hyperlinks", "actions", "dtasks"})
                       : QStringList({"iview", "comps", "hyperlinks", "actions"}));
        EXPECT_EQ(Node(r.Document(), "actions").ChildNodes().FindNode("a1").Text(), "x");
    }
    // The previous document keeps its nodes.
    EXPECT_EQ(previous->DocumentElement().ChildNodes().Count(), 2);
}

TEST_P(RebuildTest, ColumnToCodeMaps)
{
    // The flag columns hold different spellings on purpose. Only 'T' and 't' count as true:
    // grand_total 'T' gives a11 "True", while 'F', 'Y', '1', 'x' and an empty text in other flags
    // all give "False".
    DbAdmin->Exec("insert into iviewmain (iname, caption, grand_total, row_seperator, display_params, hide_firstcol, "
                  "hide_column_lines, sh_graph, fittopage, details_in_footer, print_logo, page_size, open_form, "
                  "parrange, ptable, load_tstruct, viewtype) values ('m1', 'Main', 'T', 't', 'F', 'Y', '1', '', 'T', "
                  "'t', 'x', 10, '20', 2, 'pt', 'ls', 'Interactive')");
    // In set_cellfont an entry reads text~style and ends with @#. The value for c1 has an empty
    // entry after Total, which ends the list, so Sum is dropped and one child is left; c2 lacks
    // the gap and gives two. The datatypes mix cases because the mapping depends on case.
    DbAdmin->Exec("insert into iviewcols (iname, f_name, colcat, datatype, query_name, set_cellfont, ordno, hidden, "
                  "group_no, group_heading) values ('m1', 'c1', 'column', 'D', 'q1', 'Total~bold@#@#Sum~italic@#', 1, "
                  "'t', 3, 'G'), ('m1', 'c2', 'querycol', 'd', '', 'Total~bold@#Sum~italic@#', 2, 'T', null, null), "
                  "('m1', 'c3', 'querycol', 'C', 'q2', null, 3, 'F', null, null), ('m1', 'c4', 'column', 'N', '', "
                  "null, 4, null, null, null), ('m1', 'c5', 'querycol', null, null, null, 5, null, null, null)");
    // ordno and pord run in opposite directions, so that a mix-up shows: p1 is first by ordno, yet
    // its ord attribute must be "4", taken from pord.
    DbAdmin->Exec("insert into iviewparams (iname, pname, dtype, suggestive, picklist_cols, value, pord, ordno) values "
                  "('m1', 'p1', 'D', 't', '1~Name@#2~Code@#', 'v1', 4, 1), ('m1', 'p2', 'C', 'F', '', null, 3, 2), "
                  "('m1', 'p3', 'd', null, null, null, 2, 3)");
    const IXMLDocument doc = Rebuild("m1");
    EXPECT_EQ(Error, "");
    const TXMLNode iv = Node(doc, "iview");
    EXPECT_EQ(iv.Attributes("parrange"), "2");
    EXPECT_EQ(iv.ChildNodes().FindNode("a3").Attributes("ptable"), "pt");
    EXPECT_EQ(P(iv, "a3"), "ls");
    struct {
        const char* code;
        const char* value;
    } const main[] = {{"a0", "m1"}, {"a2", "Main"}, {"a11", "True"}, {"a10", "True"}, {"a57", "False"},
                      {"a63", "False"}, {"a64", "False"}, {"a65", "False"}, {"a66", "True"}, {"b35", "True"},
                      {"a33", "False"}, {"a51", "20"}, {"b38", "Interactive"}, {"b39", ""}, {"a4", ""}};
    for (const auto& m : main)
        EXPECT_EQ(P(iv, m.code), m.value) << m.code;
    QStringList ivcodes = Names(iv);
    // open_form holds 20 and page_size 10. The expected a51 is "20", and the code may stand only
    // once in the node.
    EXPECT_EQ(ivcodes.count("a51"), 1);
    EXPECT_EQ(ivcodes.mid(ivcodes.size() - 2), QStringList({"a65", "a66"}));

    const TXMLNode c1 = Node(doc, "c1");
    EXPECT_EQ(P(c1, "a4"), "Date/Time");
    EXPECT_EQ(P(c1, "a21"), "True");
    EXPECT_EQ(P(c1, "a61"), "3");
    EXPECT_EQ(P(c1, "a62"), "G");
    // The place of a1, the query name, depends on the column's kind. For c1, of kind column, it
    // comes last, and c4 of the same kind with an empty query has none. For c2, a querycol, it
    // stands at index 2 although its query name is empty.
    EXPECT_EQ(Names(c1).last(), "a1");
    EXPECT_EQ(P(c1, "a1"), "q1");
    const TXMLNode a22 = c1.ChildNodes().FindNode("a22");
    ASSERT_EQ(a22.ChildNodes().Count(), 1);
    EXPECT_EQ(a22.ChildNodes().Nodes(0).Text(), "Total");
    EXPECT_EQ(a22.ChildNodes().Nodes(0).Attributes("textstyle"), "bold");
    const TXMLNode c2 = Node(doc, "c2");
    // A lower-case 'd' is no date: it falls through to "Numeric", as does the null datatype of c5.
    // Upper-case 'D' gives "Date/Time" and 'C' gives "Character".
    EXPECT_EQ(P(c2, "a4"), "Numeric");
    EXPECT_EQ(c2.ChildNodes().FindNode("a22").ChildNodes().Count(), 2);
    EXPECT_EQ(c2.ChildNodes().FindNode("a22").ChildNodes().Nodes(1).Attributes("textstyle"), "italic");
    EXPECT_EQ(Names(c2).indexOf("a1"), 2);
    EXPECT_EQ(P(Node(doc, "c3"), "a4"), "Character");
    EXPECT_EQ(Names(Node(doc, "c4")).indexOf("a1"), -1);
    EXPECT_EQ(P(Node(doc, "c5"), "a4"), "Numeric");
    EXPECT_EQ(P(Node(doc, "c5"), "a21"), "False");

    const TXMLNode p1 = Node(doc, "p1");
    EXPECT_EQ(p1.Attributes("ord"), "4");
    EXPECT_EQ(P(p1, "a4"), "Date/Time");
    EXPECT_EQ(p1.ChildNodes().FindNode("a6").Attributes("sugg"), "True");
    EXPECT_EQ(P(p1, "a56"), "v1");
    const TXMLNode a16 = p1.ChildNodes().FindNode("a16");
    // The picklist text "1~Name@#2~Code@#" becomes two children, each with the number before the
    // tilde in ci and the caption after it in cn.
    ASSERT_EQ(a16.ChildNodes().Count(), 2);
    EXPECT_EQ(a16.ChildNodes().Nodes(1).Attributes("ci"), "2");
    EXPECT_EQ(a16.ChildNodes().Nodes(1).Attributes("cn"), "Code");
    EXPECT_EQ(P(Node(doc, "p2"), "a4"), "Character");
    EXPECT_EQ(P(Node(doc, "p3"), "a4"), "Numeric");
    EXPECT_EQ(Node(doc, "p3").ChildNodes().FindNode("a16").ChildNodes().Count(), 0);
}

TEST_P(RebuildTest, ColumnTextsKeepEveryCharacter)
{
    // Texts a column's properties may hold, each in the node as in its row: references, quotes,
    // blanks only, line ends, characters beyond ASCII; a list entry with the same.
    const QString caption = QString::fromUtf8("a&b<c>d \"q\" 'x' \xc3\xa9 \xe2\x82\xac");
    // Holds both kinds of line end. An XML parser turns a raw CR LF into a single LF, so the CR
    // has to be written as a character reference for this text to come back whole.
    const QString expression = QStringLiteral("x +\r\n  y\n");
    // The quotes in the caption are doubled for the SQL literal. The four texts go into one arg
    // call, which replaces the markers in one pass, so a percent sign inside one text could not be
    // taken for a later marker.
    DbAdmin->Exec(QStringLiteral("insert into iviewcols (iname, f_name, colcat, f_caption, expression, disp_expr, "
                                 "font, set_cellfont, ordno, column_width) values ('t1', 'c1', 'querycol', '%1', '%2', "
                                 "'   ', '%3', '%4', 1, 120)")
                      .arg(QString(caption).replace(u'\'', QStringLiteral("''")), expression,
                           QString::fromUtf8("\xe2\x82\xac&<"),
                           QString::fromUtf8("T&<\"\xc3\xa9~b\"&<@#x~@#")));
    const IXMLDocument doc = Rebuild("t1");
    EXPECT_EQ(Error, "");
    const TXMLNode c1 = Node(doc, "c1");
    EXPECT_EQ(P(c1, "a3"), caption);
    EXPECT_EQ(P(c1, "a6"), expression);
    // A text of three blanks must not be dropped as if it were empty or formatting white space.
    EXPECT_EQ(P(c1, "a18"), "   ");
    EXPECT_EQ(P(c1, "a9"), QString::fromUtf8("\xe2\x82\xac&<"));
    EXPECT_EQ(P(c1, "a17"), "120");
    const TXMLNode a22 = c1.ChildNodes().FindNode("a22");
    ASSERT_EQ(a22.ChildNodes().Count(), 2);
    EXPECT_EQ(a22.ChildNodes().Nodes(0).Text(), QString::fromUtf8("T&<\"\xc3\xa9"));
    EXPECT_EQ(a22.ChildNodes().Nodes(0).Attributes("textstyle"), "b\"&<");
    EXPECT_EQ(a22.ChildNodes().Nodes(1).Text(), "x");
    // The second list entry is "x~@#", with nothing after the tilde. Its textstyle must be present
    // and empty, and reading the value alone would not prove the attribute exists.
    EXPECT_TRUE(a22.ChildNodes().Nodes(1).HasAttribute("textstyle"));
    EXPECT_EQ(a22.ChildNodes().Nodes(1).Attributes("textstyle"), "");
    // The stored definition reads back the same.
    const IXMLDocument again = LoadXMLData(doc->XML());
    // Checks the written form as well: the document is turned into text and parsed again, so
    // escaping that is wrong on the way out would show here.
    EXPECT_EQ(P(Node(again, "c1"), "a3"), caption);
    EXPECT_EQ(P(Node(again, "c1"), "a6"), expression);
}

TEST_P(RebuildTest, ButtonKindsAndHyperlinks)
{
    DbAdmin->Exec("insert into iviewcomps (iname, localnum, abtn, vupd, pnl_height) values ('b1', 9, 6, 'T', 30)");
    // The four rows differ in name, caption, cat and order alone, so a difference in their
    // attributes can only come from the kind. The upper-case BTN matches no known kind and tests
    // that the comparison minds the case.
    DbAdmin->Exec("insert into iviewbuttons (iname, button_name, caption, cat, tlhw, bparent, font, hint, img, bfile, "
                  "ptype, bcolor, balign, ordno) values ('b1', 'k1', 'K1', 'btn', 't', 'p', 'f', 'h', 'i', 'bf', 'pt', "
                  "'bc', 'ba', 1), ('b1', 'k2', 'K2', 'img', 't', 'p', 'f', 'h', 'i', 'bf', 'pt', 'bc', 'ba', 2), "
                  "('b1', 'k3', 'K3', 'txt', 't', 'p', 'f', 'h', 'i', 'bf', 'pt', 'bc', 'ba', 3), "
                  "('b1', 'k4', 'K4', 'BTN', 't', 'p', 'f', 'h', 'i', 'bf', 'pt', 'bc', 'ba', 4)");
    DbAdmin->Exec("insert into iviewhyplink (iname, hypname, sname, hypsource, popup, hyprefresh, loadname, ordno) "
                  "values ('b1', 'h1', 'tso', 'c1', 'T', 'f', null, 1), ('b1', 'h2', 'iiv', 'c2', 'F', 'T', 'T', 2)");
    DbAdmin->Exec("insert into iviewhypparval (iname, hypname, field, parvalue) values ('b1', 'h1', 'f1', ':c1')");
    const IXMLDocument doc = Rebuild("b1");
    const TXMLNode comps = Node(doc, "comps");
    EXPECT_EQ(comps.Attributes("LocalNum"), "9");
    EXPECT_EQ(comps.Attributes("pnlheight"), "30");
    // Lists the attribute names in document order, so the checks below fail on a missing, extra or
    // misplaced attribute alike.
    const auto attrs = [](const TXMLNode& n) {
        QStringList a;
        for (int i = 0; i < n.AttributeCount(); ++i)
            a << n.AttributeName(i);
        return a;
    };
    EXPECT_EQ(attrs(comps.ChildNodes().FindNode("k1")),
              QStringList({"caption", "cat", "tlhw", "parent", "font", "def", "task", "action", "container", "sname",
                           "flat", "position", "img", "hint", "down"}));
    EXPECT_EQ(attrs(comps.ChildNodes().FindNode("k2")), QStringList({"caption", "cat", "tlhw", "parent", "hint", "file"}));
    EXPECT_EQ(attrs(comps.ChildNodes().FindNode("k3")),
              QStringList({"caption", "cat", "tlhw", "parent", "font", "def", "type", "align", "color"}));
    EXPECT_EQ(comps.ChildNodes().FindNode("k3").Attributes("type"), "pt");
    // An unknown kind keeps the four attributes that the other three kinds share and gets nothing
    // of its own.
    EXPECT_EQ(attrs(comps.ChildNodes().FindNode("k4")), QStringList({"caption", "cat", "tlhw", "parent"}));
    const TXMLNode links = Node(doc, "hyperlinks");
    EXPECT_EQ(Names(links), QStringList({"h1", "h2"}));
    const TXMLNode h1 = links.ChildNodes().Nodes(0);
    // popup 'T' gives "True", while hyprefresh 'f' and the null loadname both give "False"; the
    // attributes are there in each case.
    EXPECT_EQ(h1.Attributes("pop"), "True");
    EXPECT_EQ(h1.Attributes("refresh"), "False");
    EXPECT_EQ(h1.Attributes("load"), "False");
    ASSERT_EQ(h1.ChildNodes().Count(), 1);
    // The child is named by its position, p1, and the parameter's name goes into n. The second
    // hyperlink has no parameter rows and so stays without children.
    EXPECT_EQ(h1.ChildNodes().Nodes(0).NodeName(), "p1");
    EXPECT_EQ(h1.ChildNodes().Nodes(0).Attributes("n"), "f1");
    EXPECT_EQ(h1.ChildNodes().Nodes(0).Attributes("v"), ":c1");
    EXPECT_EQ(links.ChildNodes().Nodes(1).ChildNodes().Count(), 0);
}

TEST_P(RebuildTest, DesignerHyperlinkParameters)
{
    CreateDesignerTables();
    DbAdmin->Exec("insert into zir_iviewhyplink (iname, hypname, sname, hypsource, popup, ordno) values "
                  "('z1', 'h1', 'tso', 'c1', 'T', 1), ('z1', 'h2', ':dyn', 'c2', 'F', 2), ('z1', 'h3', 'iiv', 'c3', 'F', 3)");
    // The designer table has two columns for a parameter's name. h1 fills pfield; h2, whose sname
    // starts with a colon, leaves it null and fills pfield_dhl, and d1 must then end up in n. h3
    // has no parameter rows.
    DbAdmin->Exec("insert into zir_iviewhypparval (hiname, hhypname, pfield, pfield_dhl, pvalue) values "
                  "('z1', 'h1', 'f1', null, 'v1'), ('z1', 'h2', null, 'd1', 'v2')");
    const IXMLDocument doc = Rebuild("z1", "zir_", "CreateStruct");
    EXPECT_EQ(Error, "");
    const TXMLNode links = Node(doc, "hyperlinks");
    ASSERT_EQ(links.ChildNodes().Count(), 3);
    EXPECT_EQ(links.ChildNodes().Nodes(0).ChildNodes().Nodes(0).Attributes("n"), "f1");
    EXPECT_EQ(links.ChildNodes().Nodes(1).ChildNodes().Nodes(0).Attributes("n"), "d1");
    EXPECT_EQ(links.ChildNodes().Nodes(1).ChildNodes().Nodes(0).Attributes("v"), "v2");
    EXPECT_EQ(links.ChildNodes().Nodes(2).ChildNodes().Count(), 0);
}

TEST_P(RebuildTest, DependantsForwardsAndReversed)
{
    // Both rounds use the same three parameters, with ordno turned round in the second. P1 then
    // comes last, so SQL that refers to a parameter placed later in the document must still be
    // matched to it. Separate iview names keep the rows of the two rounds apart.
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        const QString name = reversed ? "dr" : "df";
        // The stored deps value 'stale' must not reach the document, since the lists are worked
        // out from the SQL texts. P3 names P1 twice and also an unknown :nosuch, to test both
        // cases.
        DbAdmin->Exec("insert into iviewparams (iname, pname, scripttext, ordno, deps) values "
                      "('" + name + "', 'P1', null, " + (reversed ? "3" : "1") + ", 'stale'), "
                      "('" + name + "', 'P2', 'select x from t where a = :P1', 2, null), "
                      "('" + name + "', 'P3', 'select y from t where a = :P1 and b = :P2 and c = :nosuch and d = :P1', "
                      + (reversed ? "1" : "3") + ", null)");
        const IXMLDocument doc = Rebuild(name);
        const auto deps = [&](const char* p) {
            return Node(doc, p).ChildNodes().FindNode("a15").ChildNodes().FindNode("s").Text();
        };
        // The lists follow the document order of the dependants.
        EXPECT_EQ(deps("P1"), reversed ? "P3,P2" : "P2,P3");
        EXPECT_EQ(deps("P2"), "P3");
        // Nothing depends on P3, so its a15 gets no s child at all, not an empty one.
        EXPECT_FALSE(Node(doc, "P3").ChildNodes().FindNode("a15").ChildNodes().FindNode("s"));
        EXPECT_EQ(Node(doc, "P2").ChildNodes().FindNode("a11").Attributes("pcount"), "1");
        // P3 has four references in its SQL: P1, P2, nosuch and P1 again. Repeats and unknown
        // names are left out, which makes the count 2.
        EXPECT_EQ(Node(doc, "P3").ChildNodes().FindNode("a11").Attributes("pcount"), "2");
        // P1 has no SQL, and then the attribute is missing; it is not "0".
        EXPECT_FALSE(Node(doc, "P1").ChildNodes().FindNode("a11").HasAttribute("pcount"));
    }
}

TEST_P(RebuildTest, AFailingReaderLogsOneLineAndTheRestBuilds)
{
    DbAdmin->Exec("insert into iviewmain (iname, caption) values ('f1', 'F one')");
    // "a b" cannot be an element name because of its blank. The parameter reader stops at that
    // row: ok1 is kept and ok2 is never reached. The subtotal row below shows that the next reader
    // still runs.
    DbAdmin->Exec("insert into iviewparams (iname, pname, ordno) values ('f1', 'ok1', 1), ('f1', 'a b', 2), "
                  "('f1', 'ok2', 3)");
    DbAdmin->Exec("insert into iviewsubtotals (iname, key_column, ordno) values ('f1', 'k', 1)");
    const IXMLDocument doc = Rebuild("f1");
    // A failing reader is reported in the log only. errormsg stays empty, and the definition is
    // stored with what could be built.
    EXPECT_EQ(Error, "");
    EXPECT_TRUE(Node(doc, "ok1"));
    EXPECT_FALSE(Node(doc, "ok2"));
    EXPECT_TRUE(Node(doc, "kst"));
    EXPECT_EQ(LogText().count("\\uCreateIviewStructure\\AddParamNodes - "), 1);

    // Now the query itself fails, not a single row. The outcome must be the same: one log line
    // from this reader, while the nodes made after it are still built.
    DbAdmin->Exec("drop table iviewcols");
    const IXMLDocument again = Rebuild("f1");
    EXPECT_EQ(Error, "");
    EXPECT_EQ(LogText().count("\\uCreateIviewStructure\\AddColumnNodes - "), 1);
    EXPECT_TRUE(Node(again, "kst"));
    EXPECT_TRUE(Node(again, "hyperlinks"));
    // Both rebuilds stored under the same name, and the second replaced the first instead of
    // adding a row.
    EXPECT_EQ(Count("select * from iviews where name = :n", {"f1"}), 1);
}

// The columns go into the document in large written pieces; a column that cannot be a node ends
// the reader there, with every column before it in the document, in order, each as a rebuild of
// it alone makes it, and the readers after it still run.
TEST_P(RebuildTest, AColumnThatCannotBeANodeKeepsEveryColumnBeforeIt)
{
    const bool Pg = IsPg();
    const int before = 400; // several pieces of written columns
    QStringList rows;
    // Every seventh column gets a cat with characters that need escaping in an attribute (c7, c14
    // and so on), and each caption has some for an element's text.
    for (int i = 1; i <= before; ++i)
        rows << QStringLiteral("('f3', 'c%1', '%2', 'Cap %1 &<\"', 'x%1 * 2', %1)")
                    .arg(i)
                    .arg(i % 7 ? QStringLiteral("querycol") : QStringLiteral("q&\"<"));
    // The bad name takes place 402 and "after" place 403. Place 401 is left free for the row that
    // only MariaDB gets, which then fails first.
    rows << QStringLiteral("('f3', 'a b', 'querycol', 'bad', '', %1)").arg(before + 2)
         << QStringLiteral("('f3', 'after', 'querycol', 'after', '', %1)").arg(before + 3);
    const QString columns = QStringLiteral("iname, f_name, colcat, f_caption, expression, ordno");
    DbAdmin->Exec(QStringLiteral("insert into iviewcols (%1) values ").arg(columns) + rows.join(u','));
    if (!Pg) {
        // MariaDB holds U+0000 in a text: its list raises part way, after its node is made, which
        // then comes right after the columns before it
        DbAdmin->Exec(QStringLiteral("insert into iviewcols (%1, set_cellfont) values ('f3', 'nul', 'querycol', "
                                     "'nul', '', %2, concat('a~b@#c', char(0), 'd~e@#'))")
                          .arg(columns)
                          .arg(before + 1));
    }
    DbAdmin->Exec("insert into iviewsubtotals (iname, key_column, ordno) values ('f3', 'k', 1)");
    const IXMLDocument doc = Rebuild("f3");
    EXPECT_EQ(Error, "");
    // One line on both servers, though the cause differs: the column named "a b" on PostgreSQL,
    // the U+0000 on MariaDB, where "a b" is no longer reached.
    EXPECT_EQ(LogText().count("\\uCreateIviewStructure\\AddColumnNodes - "), 1);
    QStringList names;
    // The built columns are found by their first letter. comps starts with c as well, so it is
    // taken out by its cat.
    for (const TXMLNode& c : doc->DocumentElement().ChildNodes())
        if (c.NodeName().startsWith(u'c') && c.Attributes("cat") != "comps")
            names << c.NodeName();
    // Has to be an ASSERT, because the loop after it indexes names up to this size.
    ASSERT_EQ(names.size(), before);
    for (int i = 1; i <= before; ++i)
        ASSERT_EQ(names[i - 1], QStringLiteral("c%1").arg(i));
    EXPECT_FALSE(Node(doc, "after"));
    // What follows the last good column tells how the reader ended. On PostgreSQL it is kst from
    // the next reader, so the bad row left nothing behind; on MariaDB it is the half-made nul.
    const TXMLNode next = Node(doc, QStringLiteral("c%1").arg(before)).NextSibling();
    if (!Pg) {
        // the entry before U+0000, and the failing entry's element left without its text
        const TXMLNode list = next.ChildNodes().FindNode("a22");
        ASSERT_EQ(list.ChildNodes().Count(), 2);
        EXPECT_EQ(list.ChildNodes().Nodes(0).Text(), "a");
        EXPECT_EQ(list.ChildNodes().Nodes(1).Text(), "");
    }
    EXPECT_EQ(next.NodeName(), Pg ? "kst" : "nul");
    EXPECT_TRUE(Node(doc, "kst"));
    EXPECT_TRUE(Node(doc, "hyperlinks"));
    // Picks the first column, one with escaped characters in its cat, and the last. Each row is
    // copied to an iview of its own and rebuilt there, and both results must have the same XML, so
    // writing in pieces may not change a column.
    for (const int i : {1, 7, before}) {
        SCOPED_TRACE(i);
        const QString alone = QStringLiteral("one%1").arg(i);
        DbAdmin->Exec(QStringLiteral("insert into iviewcols (%1) select '%2', f_name, colcat, f_caption, expression, "
                                     "ordno from iviewcols where iname = 'f3' and f_name = 'c%3'")
                          .arg(columns, alone)
                          .arg(i));
        const IXMLDocument one = Rebuild(alone);
        EXPECT_EQ(Error, "");
        const QString name = QStringLiteral("c%1").arg(i);
        ASSERT_TRUE(Node(one, name));
        EXPECT_EQ(Node(doc, name).XML(), Node(one, name).XML());
    }
    EXPECT_EQ(Node(doc, "c7").Attributes("cat"), "q&\"<");
    EXPECT_EQ(P(Node(doc, "c7"), "a3"), "Cap 7 &<\"");
}

// Asks for everything a save can write: a default page through "t", and runtime rows through the
// designer prefix with the _zir service. The zero counts therefore show that the failed store
// stopped these steps, not that they were never due.
TEST_P(RebuildTest, AFailingStoreWritesNothingElse)
{
    CreateDesignerTables();
    // The designer table takes captions up to 250 characters, so this one of 60 gets in and the
    // failure comes only when the definition is stored.
    DbAdmin->Exec("insert into zir_iviewmain (iname, caption) values ('s1', '" + QString(60, 'c') + "')");
    Rebuild("s1", "zir_", "CreateStruct_zir", "t");
    EXPECT_NE(Error, "");
    EXPECT_EQ(Count("select * from qvuseraccess"), 0);
    EXPECT_EQ(Count("select * from qvpages"), 0);
    EXPECT_EQ(Count("select * from iviewmain"), 0);
}

TEST_P(RebuildTest, TheSaveStep)
{
    CreateDesignerTables();
    DbAdmin->Exec("insert into zir_iviewmain (iname, caption) values ('n1', 'New one'), ('n2', 'Two'), ('n3', 'Three')");
    // The page is made for "TRUE" and for "t", so the case does not matter; "yes" and the empty
    // text count as no.
    struct {
        const char* defpg;
        bool page;
    } const pages[] = {{"TRUE", true}, {"t", true}, {"f", false}, {"", false}, {"yes", false}};
    int i = 0;
    for (const auto& c : pages) {
        SCOPED_TRACE(c.defpg);
        // A new name for each case, d1 to d5. Access rows and pages come with the first store of a
        // definition only, so using one name again would spoil the later cases.
        const QString name = QString("d%1").arg(++i);
        DbAdmin->Exec("insert into iviewmain (iname, caption) values ('" + name + "', 'Cap " + name + "')");
        Rebuild(name, "", "CreateStruct", c.defpg);
        EXPECT_EQ(Error, "");
        EXPECT_EQ(Count("select * from qvpages where name = :n", {"PageIv" + name}), c.page ? 1 : 0);
        // The session's user also has the role default, and that one gets no access row.
        EXPECT_EQ(Select("select rname, stype, blobno from qvuseraccess where sname = :n order by rname", {name}),
                  QList<QStringList>({{"admin", "i", "1"}, {"sales", "i", "1"}}));
    }
    // Stored already: no access rows, no page.
    DbAdmin->Exec("delete from qvuseraccess");
    // d1 was stored in the loop above. Its access rows were deleted first, so a count of zero
    // proves that this second save wrote none.
    Rebuild("d1", "", "CreateStruct", "t");
    EXPECT_EQ(Count("select * from qvuseraccess"), 0);
    // The runtime rows are written for the designer prefix with another service only.
    Rebuild("n1", "zir_", "CreateStruct_zir");
    EXPECT_EQ(Value("select caption from iviewmain where iname = :n", {"n1"}), "New one");
    Rebuild("n2", "zir_", "CreateStruct");
    EXPECT_EQ(Count("select * from iviewmain where iname = :n", {"n2"}), 0);
    // Empty prefix with the other service: the one row counted is the row the loop inserted, so
    // the runtime tables were not written over themselves.
    Rebuild("d1", "", "CreateStruct_zir");
    EXPECT_EQ(Count("select * from iviewmain where iname = :n", {"d1"}), 1);
    // A prefix other than the two is refused before any query.
    Rebuild("n3", "x; drop table iviews --", "CreateStruct_zir");
    EXPECT_NE(Error, "");
    EXPECT_EQ(Count("select * from iviews where name = :n", {"n3"}), 0);
}

// Covers the half of the work that only builds. It must give the same nodes as a full rebuild and
// leave the iviews and access tables empty.
TEST_P(RebuildTest, BuildingAloneStoresNothing)
{
    DbAdmin->Exec("insert into iviewmain (iname, caption) values ('b1', 'Built')");
    DbAdmin->Exec("insert into iviewcols (iname, f_name, colcat, ordno, datatype) values ('b1', 'c1', 'querycol', 1, 'C')");
    TCreateIviewStructure built(store.get());
    built.servicename = "CreateStruct";
    built.BuildIviewStructure("b1");
    EXPECT_EQ(built.errormsg, "");
    EXPECT_EQ(Names(built.Document()->DocumentElement()), QStringList({"iview", "comps", "c1", "hyperlinks"}));
    EXPECT_EQ(P(Node(built.Document(), "c1"), "a4"), "Character");
    EXPECT_EQ(Count("select * from iviews"), 0);
    EXPECT_EQ(Count("select * from qvuseraccess"), 0);
    // The document is the one the full rebuild goes on to store, before the store stamps it.
    const QString text = built.Document()->XML();
    const IXMLDocument stored = Rebuild("b1");
    EXPECT_EQ(Error, "");
    EXPECT_EQ(Count("select * from iviews where name = :n", {"b1"}), 1);
    const IXMLDocument again = LoadXMLData(text);
    EXPECT_EQ(Names(again->DocumentElement()), Names(stored->DocumentElement()));
    EXPECT_EQ(Node(again, "c1").XML(), Node(stored, "c1").XML());
    // A refused prefix ends it before any query.
    TCreateIviewStructure refused(store.get());
    refused.TblPrefix = "x";
    refused.BuildIviewStructure("b1");
    EXPECT_NE(refused.errormsg, "");
    // With a refused prefix there is no document at all, unlike a failed store, after which the
    // document can still be read.
    EXPECT_FALSE(refused.Document());
}

TEST_P(RebuildTest, StoredNameIsMatchedAsTheStoreMatchesIt)
{
    // The definition is stored as EmpIv and rebuilt as empiv. If the check for an existing
    // definition minded the case, the rebuild would look new and write access rows and, because of
    // "t", a page.
    store->SetStructure("iviews", "EmpIv", "Emp", NewIview("EmpIv", "Emp"), false);
    DbAdmin->Exec("insert into iviewmain (iname, caption) values ('empiv', 'Emp')");
    Rebuild("empiv", "", "CreateStruct", "t");
    EXPECT_EQ(Error, "");
    EXPECT_EQ(Count("select * from qvuseraccess"), 0);
    EXPECT_EQ(Count("select * from qvpages"), 0);
}

TEST_P(RebuildTest, NamesWithQuotesAndBackslashesTouchOnlyTheirRows)
{
    const QString quote = "q'x", both = "q'\\x";
    // The same name, q'\x, as a literal for each server. Both double the quote, but MariaDB also
    // reads a backslash as an escape, so it has to be doubled there.
    const QString lit = IsPg() ? "'q''\\x'" : "'q''\\\\x'";
    // The row named q is what a lookup would hit if the name were cut off at the quote. The column
    // names c1, c2 and c3 then tell whose rows were read.
    DbAdmin->Exec("insert into iviewmain (iname, caption) values ('q''x', 'Quote'), (" + lit + ", 'Both'), ('q', 'Plain')");
    DbAdmin->Exec("insert into iviewcols (iname, f_name, colcat, ordno) values ('q''x', 'c1', 'querycol', 1), (" + lit
                  + ", 'c3', 'querycol', 1), ('q', 'c2', 'querycol', 1)");
    // Makes sure the literal went in as the intended name; otherwise the checks further down would
    // say nothing about backslashes.
    ASSERT_EQ(Value("select caption from iviewmain where iname = :n", {both}), "Both");
    const IXMLDocument doc = Rebuild(quote, "", "CreateStruct", "f");
    EXPECT_EQ(Error, "");
    EXPECT_TRUE(Node(doc, "c1"));
    EXPECT_FALSE(Node(doc, "c2"));
    EXPECT_FALSE(Node(doc, "c3"));
    // Two rows, one for each of the roles admin and sales.
    EXPECT_EQ(Count("select * from qvuseraccess where sname = :n", {quote}), 2);
    EXPECT_EQ(Count("select * from iviews where name = :n", {quote}), 1);
    // The store keeps no definition whose name is no plain file name; the rebuild read only the
    // iview's own rows and writes nothing after the refused store.
    const IXMLDocument other = Rebuild(both, "", "CreateStruct", "f");
    EXPECT_TRUE(Node(other, "c3"));
    EXPECT_FALSE(Node(other, "c1"));
    EXPECT_NE(Error, "");
    EXPECT_EQ(Count("select * from qvuseraccess where sname = :n", {both}), 0);
}

// ---- The round trip -----------------------------------------------------------------------------

// Codes a store and a rebuild do not carry: the rebuilt node has them empty or not at all.
const QSet<QString> kLostIviewCodes = {"b19", "b20", "a24", "a25", "a27", "b27", "b28", "b29", "b30"};

// Declared ahead because the two functions call each other, down through nested properties.
void CompareChildren(const TXMLNode& o, const TXMLNode& r, const QString& where);

// Compares one property of the original with its rebuilt partner. The attributes are walked from
// the original's side, so an extra one in the rebuilt node is accepted. The ASSERT on a missing
// partner ends this call only, and the caller goes on with the next property.
void CompareProperty(const TXMLNode& o, const TXMLNode& r, const QString& where)
{
    SCOPED_TRACE(where.toStdString());
    ASSERT_TRUE(r) << "missing";
    for (int i = 0; i < o.AttributeCount(); ++i)
        EXPECT_EQ(r.Attributes(o.AttributeName(i)), o.AttributeValue(i)) << o.AttributeName(i).toStdString();
    // An element among the children means that the property is a list or a structure; it is then
    // compared child by child. A property with text alone goes on to the text comparison.
    bool elements = false;
    for (const TXMLNode& c : o.ChildNodes())
        elements = elements || c.NodeType() == ntElement;
    if (elements) {
        CompareChildren(o, r, where);
        return;
    }
    const QString ov = o.Text(), rv = r.Text();
    // Empty numbers come back "0" and empty flags "False".
    if (ov.isEmpty() && (rv == u"0" || rv == u"False"))
        return;
    EXPECT_EQ(rv, ov);
}

// Pairs the children by position, so the order counts. The ASSERT on the number keeps the loop
// from indexing past the rebuilt list.
void CompareChildren(const TXMLNode& o, const TXMLNode& r, const QString& where)
{
    const TXMLNodeList oc = o.ChildNodes(), rc = r.ChildNodes();
    ASSERT_EQ(rc.Count(), oc.Count()) << where.toStdString();
    for (int i = 0; i < oc.Count(); ++i)
        CompareProperty(oc.Nodes(i), rc.Nodes(i), where + "/" + oc.Nodes(i).NodeName());
}

// Brings the two ways of holding SQL to one text. Lines A and B in l0 and l1 give "A\nB\n", and a
// single text "A\nB" gets a closing line end and gives the same.
QString JoinedSql(const TXMLNode& a2)
{
    QString t;
    if (a2.ChildNodes().FindNode("l0")) {
        for (const TXMLNode& l : a2.ChildNodes())
            t += l.Text() + "\n";
    } else {
        t = a2.Text() + "\n";
    }
    return t;
}

// Walks the original and looks up each node in the rebuilt document, so nodes that only the
// rebuilt one has go unnoticed. The kinds that keep their data in attributes or in unordered parts
// have their own branches; the rest go through their properties one by one.
void CompareDocuments(const IXMLDocument& original, const IXMLDocument& rebuilt)
{
    const TXMLNode oroot = original->DocumentElement(), rroot = rebuilt->DocumentElement();
    EXPECT_EQ(rroot.Attributes("pform"), "no");
    for (const TXMLNode& o : oroot.ChildNodes()) {
        const QString cat = o.Attributes("cat"), name = o.NodeName();
        if (cat == u"buttons") {
            EXPECT_FALSE(rroot.ChildNodes().FindNode(name)) << "buttons nodes are not rebuilt";
            continue;
        }
        // Name and cat together identify a node, since nodes of different kinds share the root's
        // list and may have the same name. r stays empty when there is no match, and the ASSERT
        // below reports that.
        TXMLNode r;
        for (const TXMLNode& c : rroot.ChildNodes())
            if (c.NodeName() == name && c.Attributes("cat") == cat)
                r = c;
        ASSERT_TRUE(r) << name.toStdString();
        for (int i = 0; i < o.AttributeCount(); ++i) {
            const QString a = o.AttributeName(i);
            // The original holds " 3 ", the rebuilt node "3".
            if (a == u"parrange")
                EXPECT_EQ(r.Attributes(a), o.AttributeValue(i).trimmed());
            else
                EXPECT_EQ(r.Attributes(a), o.AttributeValue(i)) << name.toStdString() << " @" << a.toStdString();
        }
        if (cat == u"comps") {
            ASSERT_EQ(r.ChildNodes().Count(), o.ChildNodes().Count());
            for (const TXMLNode& b : o.ChildNodes()) {
                const TXMLNode rb = r.ChildNodes().FindNode(b.NodeName());
                ASSERT_TRUE(rb) << b.NodeName().toStdString();
                for (int i = 0; i < b.AttributeCount(); ++i) {
                    const QString a = b.AttributeName(i);
                    // For a text component these three attributes are not compared; the others
                    // must come back unchanged.
                    if (b.Attributes("cat") == u"txt" && (a == u"hint" || a == u"type" || a == u"color"))
                        continue;
                    EXPECT_EQ(rb.Attributes(a), b.AttributeValue(i)) << b.NodeName().toStdString() << " @" << a.toStdString();
                }
            }
            continue;
        }
        if (cat == u"hyperlinks") {
            ASSERT_EQ(r.ChildNodes().Count(), o.ChildNodes().Count());
            for (const TXMLNode& h : o.ChildNodes()) {
                const TXMLNode rh = r.ChildNodes().FindNode(h.NodeName());
                ASSERT_TRUE(rh);
                for (const char* a : {"sname", "source", "pop", "refresh", "load"})
                    EXPECT_EQ(rh.Attributes(a), h.Attributes(a));
                // Parameters are compared as a set of "n=v" texts, such as "empid=:empno", because
                // their order, and with it the numbering p1, p2, need not survive the tables.
                QSet<QString> op, rp;
                for (const TXMLNode& p : h.ChildNodes())
                    op << p.Attributes("n") + "=" + p.Attributes("v");
                for (const TXMLNode& p : rh.ChildNodes())
                    rp << p.Attributes("n") + "=" + p.Attributes("v");
                EXPECT_EQ(rp, op) << h.NodeName().toStdString();
            }
            continue;
        }
        for (const TXMLNode& p : o.ChildNodes()) {
            const QString code = p.NodeName();
            const QString where = name + "/" + code;
            const TXMLNode rp = r.ChildNodes().FindNode(code);
            // Expecting "" here, where skipping would do, makes the test fail as soon as one of
            // these codes does come through, so that the list stays true.
            if (cat == u"iview" && kLostIviewCodes.contains(code)) {
                EXPECT_EQ(rp.Text(), "") << where.toStdString();
                continue;
            }
            if (cat == u"params" && code == u"a15")
                continue; // recomputed
            if ((cat == u"sql" || cat == u"expr") && code == u"a2") {
                EXPECT_EQ(JoinedSql(rp), JoinedSql(p)) << where.toStdString();
                continue;
            }
            // Only the text is compared, as a rebuild sets pcount on this node from the references
            // it finds in the SQL.
            if (cat == u"params" && code == u"a11") {
                EXPECT_EQ(rp.Text(), p.Text()) << where.toStdString();
                continue;
            }
            CompareProperty(p, rp, where);
        }
    }
}

// Compares what TViewDef makes of both documents. This adds to the document comparison: a
// difference let through there, such as "0" for an empty number, must not change the values read
// from it.
void CompareModels(const TViewDef& o, const TViewDef& r)
{
    EXPECT_EQ(r.Name, o.Name);
    EXPECT_EQ(r.Caption, o.Caption);
    EXPECT_EQ(r.LoadTStruct, o.LoadTStruct);
    EXPECT_EQ(r.TrailingSpace, o.TrailingSpace);
    EXPECT_EQ(r.LinesPerPage, o.LinesPerPage);
    EXPECT_EQ(r.Factor, o.Factor);
    EXPECT_EQ(r.FixedRows, o.FixedRows);
    EXPECT_EQ(r.GrandTotal, o.GrandTotal);
    EXPECT_EQ(r.PrintPageTotal, o.PrintPageTotal);
    EXPECT_EQ(r.ShowGraph, o.ShowGraph);
    EXPECT_EQ(r.FitToPage, o.FitToPage);
    EXPECT_EQ(r.OpenForm, o.OpenForm);
    EXPECT_EQ(r.ReportHeading1, o.ReportHeading1);
    EXPECT_EQ(r.HeadRowFont, o.HeadRowFont);
    EXPECT_EQ(r.DBlClick, o.DBlClick);
    // The ASSERTs on sizes protect the loops, which use one index for both lists. Columns must
    // therefore also come back in the same order.
    ASSERT_EQ(r.cols.size(), o.cols.size());
    for (std::size_t i = 0; i < o.cols.size(); ++i) {
        const TColData &a = *o.cols[i], &b = *r.cols[i];
        EXPECT_EQ(b.columnname, a.columnname);
        EXPECT_EQ(b.datatype, a.datatype);
        EXPECT_EQ(b.ColumnHeading, a.ColumnHeading);
        EXPECT_EQ(b.QuerySQLName, a.QuerySQLName);
        EXPECT_EQ(b.width, a.width);
        EXPECT_EQ(b.decimals, a.decimals);
        EXPECT_EQ(b.groupno, a.groupno);
        EXPECT_EQ(b.groupheading, a.groupheading);
        EXPECT_EQ(b.RunningTotal, a.RunningTotal);
        EXPECT_EQ(b.applycomma, a.applycomma);
        EXPECT_EQ(b.fontname, a.fontname);
        EXPECT_EQ(b.fontsize, a.fontsize);
        EXPECT_EQ(b.VIndex, a.VIndex);
        EXPECT_EQ(b.exprid, a.exprid);
        // Compares whether a cell font exists, not what it holds.
        EXPECT_EQ(bool(b.cellFont), bool(a.cellFont));
    }
    // For the SQL entries just the number is checked here; their texts are compared in the
    // documents.
    ASSERT_EQ(r.sqls.size(), o.sqls.size());
    ASSERT_EQ(r.params.size(), o.params.size());
    for (std::size_t i = 0; i < o.params.size(); ++i) {
        EXPECT_EQ(r.params[i]->Name, o.params[i]->Name);
        EXPECT_EQ(r.params[i]->Datatype, o.params[i]->Datatype);
        EXPECT_EQ(r.params[i]->Expression, o.params[i]->Expression);
        EXPECT_EQ(r.params[i]->SaveValue, o.params[i]->SaveValue);
    }
    ASSERT_EQ(r.subtotals.size(), o.subtotals.size());
    // Index 0 needs at least one subtotal on both sides, which FullIview provides with empnost.
    EXPECT_EQ(r.subtotals[0]->BlockedColumn, o.subtotals[0]->BlockedColumn);
    EXPECT_EQ(r.subtotals[0]->TotalOnTop, o.subtotals[0]->TotalOnTop);
    // The rebuilt document has no buttons node, so the model must have none either; the original's
    // buttons are left out of the comparison.
    EXPECT_TRUE(r.buttons.empty());
}

// Writes the full iview to the runtime tables, rebuilds it from them, and compares first the
// documents and then the models read from them.
TEST_P(RebuildTest, RoundTripThroughTheRuntimeTables)
{
    const IXMLDocument original = FullIview("rt1");
    StoreRows(original);
    const IXMLDocument rebuilt = Rebuild("rt1");
    EXPECT_EQ(Error, "");
    CompareDocuments(original, rebuilt);
    TViewDef a(store.get(), "rt1", "Employees", "", original);
    TViewDef b(store.get(), "rt1", "Employees", "", rebuilt);
    CompareModels(a, b);
    // The dependants are recomputed from the parameters' own SQL.
    EXPECT_EQ(Node(rebuilt, "branch").ChildNodes().FindNode("a15").ChildNodes().FindNode("s").Text(), "region");
}

TEST_P(RebuildTest, TheStoredTextIsTheRebuiltDocumentWholeAndInOrder)
{
    // The stored pieces, joined, are the stamped document's own text, for a new row and for a
    // save over it.
    StoreRows(FullIview("st1"));
    for (int run = 0; run < 2; ++run) { // new, then stored again over its row
        SCOPED_TRACE(run);
        const IXMLDocument rebuilt = Rebuild("st1");
        ASSERT_EQ(Error, "");
        QString stored;
        // A long definition is spread over several rows. Without the order by blobno the pieces
        // could be joined in the wrong order.
        for (const QStringList& row : Select("select props from iviews where name = :n order by blobno", {"st1"}))
            stored += row.value(0);
        // Checks the joined text against the document in both of its forms, UTF-8 bytes and
        // string, so a difference between the two would show as well.
        EXPECT_EQ(stored.toUtf8(), rebuilt->SaveToBytes());
        EXPECT_EQ(stored, rebuilt->XML());
        const TXMLNode root = rebuilt->DocumentElement();
        // The stamp must be on the returned document too, and not just in the stored text;
        // otherwise the comparisons above could not hold.
        EXPECT_FALSE(root.Attributes("updatedon").isEmpty());
        EXPECT_TRUE(stored.startsWith("<root pform=\"no\" name=\"st1\""));
    }
}

// Runs each test once per server. IsPg compares the parameter with "PG", and any other value takes
// the MariaDB branch.
INSTANTIATE_TEST_SUITE_P(Servers, RebuildTest, ::testing::Values("PG", "MY"));

} // namespace
