// Iviews of a PostgreSQL or MariaDB source application converted into designer records of the
// PostgreSQL definition application, end to end through the iview converter.
#include "OnlineFixture.h"

#include "IviewDocs.h"
#include "StringList.h"
#include "uCreateIviewStructure.h"
#include "uIViewTables.h"
#include "uIviewOnline.h"
#include "uStructInTable.h"
#include "uStructOnline.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include <functional>
#include <tuple>
#include <vector>

namespace {

// The listings for the golden file and for the rollback tests cover just these tables. A table
// that the conversion starts to write has to be added here, or a change in it goes unnoticed.
const QStringList kIviewTables = {"zir_iviews",      "zir_iviewmain",          "zir_iviewsql",       "zir_iviewparams",
                                  "zir_iviewcols",   "zir_iviewsubtotalshdrs", "zir_iviewsubtotals", "zir_iviewhyplink",
                                  "zir_iviewhypparval", "zir_iviewcformat",    "zir_iviewcformatdtl", "zir_iviewcolsmerge",
                                  "zir_iviewscripts", "qvaction",              "qvtoolbar"};

void AddText(const TXMLNode& parent, const QString& name, const QString& text)
{
    parent.AddChild(name).SetText(text);
}

// The round-trip iview with scripts, actions, a script button, a second column with two
// conditions and a dynamic hyperlink in a second container.
IXMLDocument EveryKind(const QString& name)
{
    // FullIview() must supply the nodes looked up by name below: iview, row1 with its a2, comps,
    // and ename with its a22.
    IXMLDocument doc = FullIview(name);
    const TXMLNode root = doc->DocumentElement();
    const TXMLNode iv = root.ChildNodes().FindNode("iview");
    // In the document this is \\srv\printer. The backslashes must come through storing and the SQL
    // script unchanged, as must those in a13, the query line and script2.
    Set(iv, "a38", "\\\\srv\\printer");
    Set(iv, "a13", "C:\\reports\\emp");
    // An empty view type, which the conversion stores as "Classic".
    Set(iv, "b38", "");
    const TXMLNode q1 = root.ChildNodes().FindNode("row1");
    q1.ChildNodes().FindNode("a2").AddChild("l2").SetText("and path like 'a\\b'");
    // The name gives order number 12. As script is TRUE, the action scr1 ends up in the toolbar's
    // scripts column.
    const TXMLNode btn = root.ChildNodes().FindNode("comps").AddChild("btn12");
    btn.SetAttributes("cat", "btn");
    btn.SetAttributes("caption", "Run");
    btn.SetAttributes("script", "TRUE");
    btn.SetAttributes("action", "scr1");
    btn.SetAttributes("position", "Footer");
    const TXMLNode ename = root.ChildNodes().FindNode("ename");
    Set(ename, "a12", "clRed");
    Set(ename, "a18", "line one\r\nline \\ two");
    // A number in a61 together with a heading in a62 makes a merge row; the test of the property
    // cases shows that an empty heading makes none.
    Set(ename, "a61", "2");
    Set(ename, "a62", "By number");
    // The two conditions become one text, each as condition, ~, style and the end mark @#: "ename
    // = 'x'~italic@#ename = 'y'~@#". The second has no style, which leaves nothing between ~ and
    // @#.
    const TXMLNode a22 = ename.ChildNodes().FindNode("a22");
    const TXMLNode c1 = a22.AddChild("c");
    c1.SetText("ename = 'x'");
    c1.SetAttributes("textstyle", "italic");
    a22.AddChild("c").SetText("ename = 'y'");
    // The node has the same cat as the container from FullIview(), so code that stops at the first
    // one misses the link dyn.
    const TXMLNode hl2 = root.AddChild("hyperlinks");
    hl2.SetAttributes("cat", "hyperlinks");
    const TXMLNode h3 = hl2.AddChild("dyn");
    // The leading colon marks the target as dynamic. Such a link is stored with an empty type and
    // the flag T, and its parameter name goes to pfield_dhl instead of pfield.
    h3.SetAttributes("sname", ":target");
    h3.SetAttributes("source", "ename");
    const TXMLNode hp = h3.AddChild("p1");
    hp.SetAttributes("n", "code");
    hp.SetAttributes("v", "ename");
    const TXMLNode scripts = root.AddChild("scripts");
    scripts.SetAttributes("cat", "actions");
    // The first element spells out std::tuple and so fixes the element type for the second. The
    // umlaut checks that text outside ASCII survives.
    for (const auto& [n, cap, line] : {std::tuple{"script1", "On load", "x := 1"}, {"script2", "Umsätze", "y := 'a\\b'"}}) {
        const TXMLNode s = scripts.AddChild(n);
        s.SetAttributes("cap", cap);
        s.SetAttributes("apply", "onload");
        const TXMLNode lines = s.AddChild("a").AddChild("b").AddChild("c");
        AddText(lines, "l", line);
        AddText(lines, "l", "z := 2");
    }
    const TXMLNode actions = root.AddChild("actions");
    const TXMLNode act = actions.AddChild("act1");
    act.SetAttributes("type", "onsave");
    AddText(act, "step1", "open");
    return doc;
}

// The value the rebuild from the designer tables gives for a source value where one side changes
// it by design: the conversion stores an empty view type as "Classic", the colour and font
// defaults as empty and a subtotal's caption column in lower case.
QString RoundTripExpected(const QString& cat, const QString& code, const QString& source)
{
    // An empty b38 is expected as "Classic"; a filled one stays as it is.
    if (cat == u"iview" && code == u"b38")
        return source.isEmpty() ? QStringLiteral("Classic") : source;
    // The colour is compared without regard to case, so Clwindow also becomes empty, while the
    // font must match to the letter. Other colours and fonts pass through.
    if (cat == u"querycol" || cat == u"column") {
        if (code == u"a12" && source.toLower() == u"clwindow")
            return QString();
        if (code == u"a9" && source == u"[Arial,8,clBlack,,False,False,False,False]")
            return QString();
    }
    if (cat == u"subtotals" && code == u"a12")
        return source.toLower();
    return source;
}

// A parameter's dependants as the rebuild recomputes them: the parameters whose SQL names it.
QString Dependants(const TXMLNode& root, const QString& param)
{
    // The word boundary keeps :branch from being found inside :branchcode, and escape() keeps
    // special characters in a name from acting as pattern. Case does not matter.
    const QRegularExpression ref(":" + QRegularExpression::escape(param) + "\\b",
                                 QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    for (const TXMLNode& x : root.ChildNodes())
        if (x.Attributes("cat") == u"params" && x.ChildNodes().FindNode("a11").Text().contains(ref))
            out << x.NodeName();
    // Names are joined in document order without blanks; no dependants give an empty string.
    return out.join(',');
}

// The tests store an iview document in the source, convert it with GoOnline() and compare the
// designer tables, either value by value through Value() or as a whole listing. EveryKind() is the
// shared rich document and NewIview() the bare one.
class IviewOnline : public OnlineTest {
protected:
    // Storing under a name already in use takes the place of the earlier document; the rollback
    // test relies on this to bring in its broken versions.
    void StoreIview(const QString& name, const IXMLDocument& doc)
    {
        SrcStore->SetStructure(QStringLiteral("iviews"), name, doc->DocumentElement().Attributes(QStringLiteral("caption")),
                               doc, false);
    }
    // Answers the error text, empty on success. Without a menu the iview gets the position
    // "Default".
    QString GoOnline(const QString& name, const TStringList* menu = nullptr)
    {
        return ConvertIviewOnline(SrcStore.get(), DefStore.get(), menu, name);
    }
    // Table, column and condition are pasted into the statement as they are, so column may be an
    // expression joining several fields. In PostgreSQL || with a NULL gives NULL, which is why the
    // calls wrap fields that may be empty in coalesce.
    QString Value(const QString& table, const QString& column, const QString& where = QStringLiteral("1=1"))
    {
        return DefScalar("select " + column + " from " + table + " where " + where);
    }
    // The file is trimmed when read but the listing is not, so a listing must not begin or end
    // with white space. An ASSERT in here leaves only this helper; the test goes on.
    void ExpectGolden(const QString& file, const QString& actual)
    {
        const QString path = QStringLiteral(QV_ONLINE_GOLDEN_DIR) + "/" + file;
        // With QV_UPDATE_GOLDEN=1 the file is written first and then compared with itself, so such
        // a run passes whatever the listing holds. The block closes the output file, and so
        // flushes it, before it is opened for reading.
        if (qEnvironmentVariableIntValue("QV_UPDATE_GOLDEN") == 1) {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(actual.toUtf8() + "\n");
        }
        QFile in(path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << path.toStdString();
        // Split into lines, so that a failure names the lines that differ instead of two long
        // texts.
        EXPECT_EQ(actual.split('\n'), QString::fromUtf8(in.readAll()).trimmed().split('\n'));
    }
};

TEST_P(IviewOnline, EveryNodeKindBecomesDesignerRecordsAsTheGoldenListing)
{
    // The hyperlink h2 points to this iview, and its stored target "Other list(other)" needs the
    // caption, so other has to exist before emps is converted.
    StoreIview("other", NewIview("other", "Other list"));
    StoreIview("emps", EveryKind("emps"));
    TStringList menu;
    // The key is i and the iview's name; the value has three parts divided by ~~. The middle part
    // returns below as the menulist \\Reports, and the position is expected as "Add Under".
    menu.Add("iemps=PageIvemps~~\\\\Reports~~A");
    EXPECT_EQ(GoOnline("emps", &menu), "");
    // Both source servers are compared with this one file, so they must yield the same rows. An
    // update run keeps what the last server wrote, and a difference between the two shows only in
    // a later run without the update.
    ExpectGolden(QStringLiteral("iview_listing.txt"), KitListing(kIviewTables));

    // The values the review named, spelled out.
    EXPECT_EQ(Value("zir_iviews", "sql_editor_iviewsql"),
              "select empno, ename, salary\r\nfrom emp where branch = :branch\r\nand path like 'a\\b'\r\n");
    EXPECT_EQ(Value("zir_iviews", "paramscal"), "branch,region");
    EXPECT_EQ(Value("zir_iviews", "def_table_params"), "branch=Character,region=Date/Time");
    EXPECT_EQ(Value("zir_iviews", "menuposition"), "Add Under");
    EXPECT_EQ(Value("zir_iviews", "menulist"), "\\\\Reports");
    EXPECT_EQ(Value("zir_iviewmain", "printer_name"), "\\\\srv\\printer");
    EXPECT_EQ(Value("zir_iviewmain", "folder"), "C:\\reports\\emp");
    EXPECT_EQ(Value("zir_iviewmain", "viewtype"), "Classic");
    EXPECT_EQ(Value("zir_iviewmain", "parrange"), "3");
    EXPECT_EQ(Value("zir_iviewmain", "details_in_footer"), "F");
    EXPECT_EQ(Value("zir_iviewmain", "ptable"), "emptab");
    // The query and the expression share one table and one count: sql is 1 and expr is 2.
    EXPECT_EQ(Value("zir_iviewsql", "string_agg(cat || ':' || ordno::int, ',' order by ordno)"), "sql:1,expr:2");
    // Each choice is its number, ~, its caption and the end mark @#.
    EXPECT_EQ(Value("zir_iviewparams", "picklist_cols", "pname = 'branch'"), "1~Name@#2~Code@#");
    // The dash shows that param_width is NULL while the pixel width is kept as 325.
    EXPECT_EQ(Value("zir_iviewparams", "pixelwidth || '/' || coalesce(param_width, '-')", "pname = 'region'"), "325/-");
    EXPECT_EQ(Value("zir_iviewparams", "dtype || clrcache || suggestive", "pname = 'branch'"), "CTT");
    EXPECT_EQ(Value("zir_iviewcols", "coalesce(color, '') || '|' || colcat || '|' || ordno::int", "f_name = 'ename'"),
              "clRed|column|2");
    EXPECT_EQ(Value("zir_iviewcols", "disp_expr", "f_name = 'ename'"), "line one\r\nline \\ two");
    EXPECT_EQ(Value("zir_iviewcols", "set_cellfont", "f_name = 'ename'"), "ename = 'x'~italic@#ename = 'y'~@#");
    // coalesce gives <empty> for NULL only; a stored empty string would come back empty and fail
    // the test.
    EXPECT_EQ(Value("zir_iviewcols", "coalesce(color, '<empty>')", "f_name = 'empno'"), "<empty>");
    EXPECT_EQ(Value("zir_iviewhyplink", "type || '|' || coalesce(structname, '')", "hypname = 'h2'"), "iview|Other list(other)");
    EXPECT_EQ(Value("zir_iviewhyplink", "coalesce(structname, '<empty>')", "hypname = 'h1'"), "<empty>");
    EXPECT_EQ(Value("zir_iviewhyplink", "coalesce(type, '') || '|' || structname || '|' || isdynamichl || ordno::int",
                    "hypname = 'dyn'"),
              "|:target|T1");
    // The parameter's value ename is stored as :ename, and the plain pfield stays empty because
    // the link is dynamic.
    EXPECT_EQ(Value("zir_iviewhypparval", "pfield_dhl || '|' || parvalue || '|' || coalesce(pfield, '')", "hhypname = 'dyn'"),
              "code|:ename|");
    EXPECT_EQ(Value("zir_iviewcolsmerge", "count(*)"), "2");
    EXPECT_EQ(Value("zir_iviewscripts", "exp_editor_script", "name = 'script2'"), "y := 'a\\b'\r\nz := 2");
    EXPECT_EQ(Value("zir_iviewscripts", "caption", "name = 'script2'"), "Umsätze");
    EXPECT_EQ(Value("qvtoolbar", "scripts || '|' || footer || '|' || ordno", "key = 'btn12'"), "scr1|true|12");
    EXPECT_EQ(Value("qvaction", "structname || '|' || structtype"), "emps|onsave");

    // A second conversion replaces the rows instead of adding to them.
    EXPECT_EQ(GoOnline("emps", &menu), "");
    // Adding instead of replacing would give 4 here, as would the merge rows in the next check.
    EXPECT_EQ(Value("zir_iviewcols", "count(*)"), "2");
    EXPECT_EQ(Value("zir_iviewcolsmerge", "count(*)"), "2");
}

TEST_P(IviewOnline, CasesOfThePropertyConversions)
{
    IXMLDocument doc = NewIview("cases", "Cases");
    const TXMLNode root = doc->DocumentElement();
    const TXMLNode iv = root.ChildNodes().FindNode("iview");
    // The flags come in different spellings; four stored flags are checked below in one string.
    Set(iv, "a11", "TRUE");
    Set(iv, "a57", "yes");
    Set(iv, "a63", "true");
    // An iview saved before these properties came (the print settings b18 to b23 among them).
    for (const char* absent : {"b35", "b36", "b37", "b38", "b39", "a65", "a66", "b18", "b21", "b22", "b23"})
        if (const TXMLNode e = iv.ChildNodes().FindNode(absent))
            iv.ChildNodes().Remove(e);
    // A subtotal without a18 and a7 must still convert. This differs from a55 of the iview node,
    // whose absence is an error in the rollback test.
    const TXMLNode st = AddNode(doc, "subtotals", "s1", "subtotals");
    Set(st, "a12", "Amount");
    for (const char* absent : {"a18", "a7"})
        if (const TXMLNode e = st.ChildNodes().FindNode(absent))
            st.ChildNodes().Remove(e);
    const TXMLNode c = AddNode(doc, "column", "amt", "column");
    Set(c, "a2", "amt");
    // Mixed case on purpose: the default colour must be recognised and stored as NULL.
    Set(c, "a12", "Clwindow");
    Set(c, "a61", "3");
    // The number 3 in a61 without a heading must not make a merge row.
    Set(c, "a62", "");
    StoreIview("cases", doc);
    EXPECT_EQ(GoOnline("cases"), "");
    EXPECT_EQ(Value("zir_iviewmain", "grand_total || display_params || hide_firstcol || details_in_footer"), "TFTF");
    // Five dashes stand for five NULL columns; a field stored as an empty string would add nothing
    // and shorten the result.
    EXPECT_EQ(Value("zir_iviewmain", "coalesce(viewtype, '-') || coalesce(caching_type, '-') || coalesce(header_align, '-') "
                                     "|| coalesce(sh_graph, '-') || coalesce(fittopage, '-')"),
              "-----");
    // The four fields add nothing and the window count adds the number of rows, so "1" says that
    // they are all empty and that exactly one row was written.
    EXPECT_EQ(Value("zir_iviewmain", "coalesce(no_of_copies, '') || coalesce(orientation, '') || coalesce(source_key, '') "
                                     "|| coalesce(paper_size, '') || count(*) over ()"),
              "1");
    EXPECT_EQ(Value("zir_iviews", "menuposition || '|' || coalesce(menulist, '') || '|' || pagecreate"), "Default||N");
    // Read in pieces: the caption amount in lower case, three pairs of No and F for spacing, page
    // skip and total on top, and the order number 1.
    EXPECT_EQ(Value("zir_iviewsubtotals", "caption || line_spaceui || line_space || pageskipui || pageskip || total_ontopui "
                                          "|| total_ontop || ordno::int"),
              "amountNoFNoFNoF1");
    EXPECT_EQ(Value("zir_iviewcols", "coalesce(color, '<empty>')"), "<empty>");
    EXPECT_EQ(Value("zir_iviewcolsmerge", "count(*)"), "0");
    // NewIview() brings neither a query nor parameters, so these tables stay empty.
    EXPECT_EQ(Value("zir_iviewsql", "count(*)"), "0");
    EXPECT_EQ(Value("zir_iviewparams", "count(*)"), "0");
}

TEST_P(IviewOnline, AFailingStepRollsTheWholeIviewBackAndKeepsItsEarlierRows)
{
    StoreIview("emps", EveryKind("emps"));
    // A good conversion comes first, so that there are earlier rows which a failed one could lose.
    ASSERT_EQ(GoOnline("emps"), "");
    const QString before = KitListing(kIviewTables);

    // change breaks a fresh document in one place, and error is the start of the expected message.
    // Where the database itself refuses the value, only the part before its own wording is given.
    struct Case {
        const char* what;
        std::function<void(const IXMLDocument&)> change;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"missing a55",
         [](const IXMLDocument& d) {
             const TXMLNode iv = d->DocumentElement().ChildNodes().FindNode("iview");
             // a55 is required, so the conversion raises by itself here, before any question of
             // what the database accepts.
             iv.ChildNodes().Remove(iv.ChildNodes().FindNode("a55"));
         },
         "Error in - emps: The property a55 of \"iview\" is missing"},
        {"merge insert failing on the second column",
         [](const IXMLDocument& d) { Set(d->DocumentElement().ChildNodes().FindNode("ename"), "a61", QString(20, u'9')); },
         "Error in - emps: "},
        {"missing parameter element",
         [](const IXMLDocument& d) {
             const TXMLNode p = d->DocumentElement().ChildNodes().FindNode("region");
             p.ChildNodes().Remove(p.ChildNodes().FindNode("a13"));
         },
         "Error in - emps: The property a13 of \"region\" is missing"},
    };
    for (const Case& c : cases) {
        // A new document for each case, so that the breaks do not add up.
        IXMLDocument doc = EveryKind("emps");
        c.change(doc);
        StoreIview("emps", doc);
        const QString err = GoOnline("emps");
        EXPECT_TRUE(err.startsWith(QLatin1String(c.error))) << c.what << ": " << err.toStdString();
        // Since the rows are unchanged after a failure, the same listing serves the next case too.
        // It also proves that the deletion of the old rows was undone.
        EXPECT_EQ(KitListing(kIviewTables), before) << c.what;
    }
}

TEST_P(IviewOnline, AStatementFailingInTheScriptRollsBackAndIsListed)
{
    StoreIview("emps", EveryKind("emps"));
    ASSERT_EQ(GoOnline("emps"), "");
    const QString before = KitListing(kIviewTables);
    // The parameters branch and region have 6 characters and break the rule. "not valid" leaves
    // the rows already there unchecked, so the constraint can be added at all, while the inserts
    // of the next conversion are refused.
    DefAdmin->Exec("alter table zir_iviewparams add constraint short_pname check (length(pname) < 6) not valid");
    const QString err = GoOnline("emps");
    // The constraint's name in the answer shows that the server's own message gets through.
    EXPECT_TRUE(err.contains("short_pname")) << err.toStdString();
    EXPECT_EQ(KitListing(kIviewTables), before);
}

TEST_P(IviewOnline, AFailingDeleteIsReportedAndTheSaveGoesOn)
{
    IXMLDocument doc = NewIview("plain", "Plain");
    StoreIview("plain", doc);
    // The conversion first deletes the iview's rows from its tables, and that now fails for this
    // one. The plain iview has no merged columns, so nothing has to be inserted there.
    DefAdmin->Exec("drop table zir_iviewcolsmerge");
    // The failed delete leaves the answer empty and appears only in the log, unlike a failed
    // insert, which undoes the iview.
    EXPECT_EQ(GoOnline("plain"), "");
    EXPECT_EQ(Value("zir_iviews", "captitle"), "Plain(plain)");
    EXPECT_TRUE(LogText().contains("\\uIViewTables\\DeleteFromZIRTbl - ")) << LogText().toStdString();
}

// The property codes a source gives and the rebuild from the designer tables compares against:
// every property of every node both sides map, with the forms the rebuild writes (an empty number
// comes back "0", an empty flag "False", SQL lines as l0, l1, ...).
QStringList RoundTripDifferences(const IXMLDocument& original, const IXMLDocument& rebuilt, int& compared)
{
    // The walk goes over the source's nodes and looks for each in the rebuilt document, so a node
    // that only the rebuild has is not reported. compared is added to, not set, and the caller
    // starts it at 0.
    QStringList out;
    const TXMLNode rroot = rebuilt->DocumentElement();
    // Line elements are reduced to their texts, since their names may differ: the source can call
    // a line l2 where the rebuild has another number. Text without elements counts as a single
    // line.
    const auto lines = [](const TXMLNode& a2) {
        QStringList l;
        bool elements = false;
        for (const TXMLNode& c : a2.ChildNodes())
            if (c.NodeType() == ntElement) {
                elements = true;
                l << c.Text();
            }
        return elements ? l : QStringList{a2.Text()};
    };
    for (const TXMLNode& o : original->DocumentElement().ChildNodes()) {
        const QString cat = o.Attributes("cat"), name = o.NodeName();
        if (cat == u"hyperlinks") {
            for (const TXMLNode& h : o.ChildNodes()) {
                TXMLNode rh;
                // The link is searched for in all the rebuilt containers and the first hit is
                // kept, because the rebuild need not divide links among containers as the source
                // does.
                for (const TXMLNode& links : rroot.ChildNodes())
                    if (links.Attributes("cat") == u"hyperlinks" && !rh)
                        rh = links.ChildNodes().FindNode(h.NodeName());
                if (!rh) {
                    out << "hyperlink " + h.NodeName() + " missing";
                    continue;
                }
                // Only attributes the source has are compared, but compared rises for the absent
                // ones too.
                for (const char* a : {"sname", "source", "pop", "refresh", "load"}) {
                    ++compared;
                    if (h.HasAttribute(a) && rh.Attributes(a) != h.Attributes(a))
                        out << h.NodeName() + "@" + a + ": " + rh.Attributes(a) + " != " + h.Attributes(a);
                }
                // Parameters are compared in order as pairs such as code=ename; their node names
                // do not matter.
                QStringList op, rp;
                for (const TXMLNode& p : h.ChildNodes())
                    op << p.Attributes("n") + "=" + p.Attributes("v");
                for (const TXMLNode& p : rh.ChildNodes())
                    rp << p.Attributes("n") + "=" + p.Attributes("v");
                ++compared;
                if (op != rp)
                    out << h.NodeName() + " parameters: " + rp.join(',') + " != " + op.join(',');
            }
            continue;
        }
        // Other kinds, such as scripts, buttons and actions, are left out of the comparison; the
        // listings cover them.
        if (cat != u"iview" && cat != u"sql" && cat != u"expr" && cat != u"params" && cat != u"querycol"
            && cat != u"column" && cat != u"subtotals")
            continue;
        TXMLNode r;
        // Name and cat must both match, as nodes of different kinds could share a name.
        for (const TXMLNode& c : rroot.ChildNodes())
            if (c.NodeName() == name && c.Attributes("cat") == cat)
                r = c;
        if (!r) {
            out << name + " (" + cat + ") missing";
            continue;
        }
        for (const char* a : {"ord", "totalontop"})
            if (o.HasAttribute(a)) {
                ++compared;
                if (r.Attributes(a) != o.Attributes(a))
                    out << name + "@" + a + ": " + r.Attributes(a) + " != " + o.Attributes(a);
            }
        if (o.HasAttribute("parrange")) {
            ++compared;
            // Blanks around the source's value do not count as a difference.
            if (r.Attributes("parrange") != o.Attributes("parrange").trimmed())
                out << name + "@parrange: " + r.Attributes("parrange");
        }
        for (const TXMLNode& p : o.ChildNodes()) {
            const QString code = p.NodeName();
            const TXMLNode rp = r.ChildNodes().FindNode(code);
            const QString where = name + "/" + code + ": ";
            ++compared;
            if (!rp) {
                out << where + "missing";
                continue;
            }
            // The source's own list of dependants is not used. The rebuild works it out from the
            // SQL of the parameters, so the expectation is worked out the same way.
            if (cat == u"params" && code == u"a15") {
                const QString deps = rp.ChildNodes().FindNode("s").Text(),
                              expected = Dependants(original->DocumentElement(), name);
                if (deps != expected)
                    out << where + deps + " != " + expected;
                continue;
            }
            if (code == u"a2" && (cat == u"sql" || cat == u"expr")) {
                if (lines(rp) != lines(p))
                    out << where + lines(rp).join('|') + " != " + lines(p).join('|');
                continue;
            }
            // Child elements become texts with their filled attributes in brackets. The conditions
            // of ename give "ename = 'x'[textstyle=italic]" and "ename = 'y'[]". Leaving out empty
            // attributes makes an empty one equal to a missing one.
            QStringList ol, rl;
            for (const TXMLNode& c : p.ChildNodes())
                if (c.NodeType() == ntElement) {
                    QStringList attrs;
                    for (int i = 0; i < c.AttributeCount(); ++i)
                        if (!c.AttributeValue(i).isEmpty())
                            attrs << c.AttributeName(i) + "=" + c.AttributeValue(i);
                    ol << c.Text() + "[" + attrs.join(',') + "]";
                }
            for (const TXMLNode& c : rp.ChildNodes())
                if (c.NodeType() == ntElement) {
                    QStringList attrs;
                    for (int i = 0; i < c.AttributeCount(); ++i)
                        if (!c.AttributeValue(i).isEmpty())
                            attrs << c.AttributeName(i) + "=" + c.AttributeValue(i);
                    rl << c.Text() + "[" + attrs.join(',') + "]";
                }
            // As soon as one side has child elements the lists decide, so elements missing on the
            // other side are reported rather than passed over as text.
            if (!ol.isEmpty() || !rl.isEmpty()) {
                if (ol != rl)
                    out << where + rl.join('|') + " != " + ol.join('|');
                continue;
            }
            for (int i = 0; i < p.AttributeCount(); ++i)
                if (rp.Attributes(p.AttributeName(i)) != p.AttributeValue(i))
                    out << where + "@" + p.AttributeName(i) + " " + rp.Attributes(p.AttributeName(i)) + " != "
                               + p.AttributeValue(i);
            const QString ov = RoundTripExpected(cat, code, p.Text()), rv = rp.Text();
            // A value expected to be empty may come back as 0 or False, since the tables hold
            // numbers and flags. A filled value has to match exactly.
            if (rv == ov || (ov.isEmpty() && (rv == u"0" || rv == u"False")))
                continue;
            out << where + rv + " != " + ov;
        }
    }
    return out;
}

TEST_P(IviewOnline, TheRebuildFromTheDesignerTablesGivesTheSourcesValues)
{
    const IXMLDocument original = EveryKind("emps");
    // Each data type word once (Numeric and Character are the fixture's), and a caption column
    // written in capitals.
    const TXMLNode hired = AddNode(original, "column", "hired", "column");
    Set(hired, "a2", "hired");
    Set(hired, "a3", "Hired on");
    Set(hired, "a4", "Date/Time");
    // The capital letter matters: the conversion stores the caption column as amount, and
    // RoundTripExpected() lowers the source's value to match.
    Set(original->DocumentElement().ChildNodes().FindNode("empnost"), "a12", "Amount");
    StoreIview("other", NewIview("other", "Other list"));
    StoreIview("emps", original);
    ASSERT_EQ(GoOnline("emps"), "");
    TCreateIviewStructure r(DefStore.get());
    // The same prefix as the tables the conversion has just filled, so the rebuild reads those.
    r.TblPrefix = "zir_";
    r.servicename = "CreateStruct";
    r.CreateAndSaveIviewStructure("emps", "f");
    EXPECT_EQ(r.errormsg, "");
    // An empty errormsg is not enough, because a step of the rebuild may report its failure only
    // in the log.
    EXPECT_FALSE(LogText().contains("\\uCreateIviewStructure\\")) << LogText().toStdString();
    int compared = 0;
    const QStringList differences = RoundTripDifferences(original, r.Document(), compared);
    EXPECT_TRUE(differences.isEmpty()) << differences.join('\n').toStdString();
    // Guards against an empty success: with no nodes matched there would be no differences either.
    EXPECT_GT(compared, 100);
}

// The golden listing of a whole source: the iview of every node kind with scripts, buttons and
// actions, and the structures of the fixtures with select fields, every kit table of both sides.
TEST_P(IviewOnline, StructuresWithSelectFieldsAndTheIviewAsTheSourcesGoldenListing)
{
    StoreIview("other", NewIview("other", "Other list"));
    StoreIview("emps", EveryKind("emps"));
    StoreFixture("recpt", "recpt");
    // recpt comes from a fixture file and picks from a text constant; both pass through
    // ClassicSave() before they go online.
    StoreText("picks", kSelectFieldsStructure);
    for (const char* n : {"recpt", "picks"})
        ClassicSave(QString::fromLatin1(n));
    for (const char* n : {"recpt", "picks"}) {
        TstructInTable w(SrcStore.get());
        // online is not named again, but it is built on w and stays alive until Structwise() has
        // returned.
        TStructOnline online(w, SrcStore.get());
        w.ForZIR = true;
        w.defQvp = DefStore.get();
        w.Structwise(QString::fromLatin1(n));
        EXPECT_EQ(w.ErrMsg, "") << n << w.ConvErrList->Text().toStdString();
    }
    EXPECT_EQ(GoOnline("emps"), "");
    QStringList tables;
    for (const char* t : kKitTables)
        tables << QLatin1String(t);
    tables << "qvpdef_selectfield" << "qvpdef_selectlist" << kIviewTables;
    // The lists may overlap; a table named in more than one is listed once, at its first place.
    tables.removeDuplicates();
    // One file for each source server, source_listing.PG.txt and source_listing.MY.txt, so the
    // rows may differ between the two, unlike in the iview listing.
    ExpectGolden(QStringLiteral("source_listing.") + GetParam() + ".txt", KitListing(tables));
}

INSTANTIATE_TEST_SUITE_P(Servers, IviewOnline, ::testing::Values("PG", "MY"));

} // namespace
