/*
 * Builds iview definition documents in memory for the tests. A node made from a catalogue section
 * starts with that section's property codes and default texts; the caller then overwrites single
 * codes and hangs further attributes and children on it. The small document, a root with one iview
 * node, is the base of the full one, which adds components, SQL, parameters, columns, subtotals,
 * hyperlinks and a button. Nodes act as handles into their document, so writing through a const
 * node still changes it. The catalogue document is shared between calls and is only read here.
 */
#include "IviewDocs.h"

#include "uiViewXML.h"

namespace {

// Built on the first call and kept in a local static, so later calls reuse one document. Copy from
// it and leave it unedited: a change would show up in the defaults of nodes made afterwards.
const IXMLDocument& Catalogue()
{
    static const IXMLDocument doc = [] {
        TiViewXML t;
        return t.ConstructXML();
    }();
    return doc;
}

} // namespace

// A code that the node lacks goes to its end, so it may stand outside the catalogue's order of
// codes.
void Set(const TXMLNode& node, const QString& code, const QString& value)
{
    TXMLNode e = node.ChildNodes().FindNode(code);
    if (!e)
        e = node.AddChild(code);
    e.SetText(value);
}

TXMLNode AddNode(const IXMLDocument& doc, const QString& section, const QString& name, const QString& cat)
{
    const TXMLNode n = doc->DocumentElement().AddChild(name);
    n.SetAttributes("cat", cat);
    const TXMLNode s = Catalogue()->DocumentElement().ChildNodes().FindNode(section);
    // Copies one level, the name and text of each property; attributes and nested children of a
    // catalogue entry are not carried over.
    for (const TXMLNode& p : s.ChildNodes()) {
        const TXMLNode e = n.AddChild(p.NodeName());
        // A property with an empty default still gets its element, so a later lookup by code finds
        // it.
        if (!p.Text().isEmpty())
            e.SetText(p.Text());
    }
    return n;
}

IXMLDocument NewIview(const QString& name, const QString& caption)
{
    IXMLDocument doc = LoadXMLData(QStringLiteral("<root/>"));
    doc->DocumentElement().SetAttributes("name", name);
    doc->DocumentElement().SetAttributes("caption", caption);
    const TXMLNode iv = AddNode(doc, "iview", "iview", "iview");
    Set(iv, "a0", name);
    Set(iv, "a2", caption);
    return doc;
}

IXMLDocument FullIview(const QString& name)
{
    IXMLDocument doc = NewIview(name, "Employees");
    const TXMLNode root = doc->DocumentElement();
    const TXMLNode iv = root.ChildNodes().FindNode("iview");
    // The blanks are there to be lost: the comparison trims this value and expects the rebuilt
    // attribute to be "3".
    iv.SetAttributes("parrange", " 3 ");
    Set(iv, "a3", "emp");
    iv.ChildNodes().FindNode("a3").SetAttributes("ptable", "emptab");
    Set(iv, "a4", "2");
    Set(iv, "a11", "True");
    Set(iv, "a51", "25");
    Set(iv, "b9", "Head one");
    Set(iv, "a65", "True");
    Set(iv, "a66", "False");
    Set(iv, "b36", "Right");

    const TXMLNode comps = root.AddChild("comps");
    comps.SetAttributes("cat", "comps");
    comps.SetAttributes("LocalNum", "9");
    comps.SetAttributes("btn", "6");
    comps.SetAttributes("vupd", "T");
    comps.SetAttributes("pnlheight", "30");
    const TXMLNode btn = comps.AddChild("btn1");
    // Only the first entry spells out std::pair. It fixes the element type of the list, and the
    // plain braces after it convert to that type.
    for (const auto& [a, v] : {std::pair{"caption", ""}, {"cat", "btn"}, {"tlhw", "7,1,20,20"}, {"parent", "btnPanel"},
                               {"font", "Tahoma,8"}, {"def", "right"}, {"task", "print"}, {"action", "act"},
                               {"container", "c1"}, {"sname", "s1"}, {"flat", "True"}, {"position", "Left"},
                               {"img", "print.bmp"}, {"hint", "Print"}, {"down", "False"}})
        btn.SetAttributes(a, v);
    const TXMLNode img = comps.AddChild("img1");
    for (const auto& [a, v] : {std::pair{"caption", "Logo"}, {"cat", "img"}, {"tlhw", "1,2,3,4"}, {"parent", "p"},
                               {"hint", "The logo"}, {"file", "logo.png"}})
        img.SetAttributes(a, v);
    const TXMLNode txt = comps.AddChild("x__head");
    for (const auto& [a, v] : {std::pair{"caption", "Employees"}, {"cat", "txt"}, {"tlhw", "7,5,24,75"},
                               {"parent", "pnlButton"}, {"font", "Tahoma,12"}, {"def", "left"}, {"align", "none"}})
        txt.SetAttributes(a, v);

    const TXMLNode q1 = AddNode(doc, "sql", "row1", "sql");
    Set(q1, "a1", "Task1");
    Set(q1, "a4", "reportsql");
    // The statement is split over l0 and l1, while a rebuild may hold it otherwise; JoinedSql
    // brings both forms to one text before comparing.
    const TXMLNode a2 = q1.ChildNodes().FindNode("a2");
    a2.AddChild("l0").SetText("select empno, ename, salary");
    a2.AddChild("l1").SetText("from emp where branch = :branch");
    const TXMLNode e1 = AddNode(doc, "sql", "ex1", "expr");
    Set(e1, "a1", "Exp1");
    Set(e1, "a2", "salary * 2");

    const TXMLNode p1 = AddNode(doc, "params", "branch", "params");
    p1.SetAttributes("ord", "1");
    Set(p1, "a0", "branch");
    Set(p1, "a1", "Task1");
    Set(p1, "a2", "Branch");
    Set(p1, "a4", "Character");
    Set(p1, "a6", "'main'");
    p1.ChildNodes().FindNode("a6").SetAttributes("sugg", "True");
    Set(p1, "a11", "select name from branches");
    Set(p1, "a67", "120");
    Set(p1, "a68", "True");
    const TXMLNode a16 = p1.AddChild("a16");
    const TXMLNode l1 = a16.AddChild("l");
    l1.SetAttributes("ci", "1");
    l1.SetAttributes("cn", "Name");
    const TXMLNode l2 = a16.AddChild("l");
    l2.SetAttributes("ci", "2");
    l2.SetAttributes("cn", "Code");
    const TXMLNode p2 = AddNode(doc, "params", "region", "params");
    p2.SetAttributes("ord", "2");
    Set(p2, "a0", "region");
    Set(p2, "a1", "Task1");
    Set(p2, "a2", "Region");
    Set(p2, "a4", "Date/Time");
    // Naming :branch here makes region a dependant of branch, which the round trip expects to find
    // in a15 of branch.
    Set(p2, "a11", "select r from regions where b = :branch");

    const TXMLNode c1 = AddNode(doc, "querycol", "empno", "querycol");
    Set(c1, "a1", "Task1");
    Set(c1, "a2", "empno");
    Set(c1, "a3", "Emp no");
    Set(c1, "a61", "2");
    Set(c1, "a62", "By number");
    const TXMLNode a22 = c1.ChildNodes().FindNode("a22");
    const TXMLNode s1 = a22.AddChild("s");
    s1.SetAttributes("textstyle", "bold");
    s1.SetText("empno > 10");
    const TXMLNode c2 = AddNode(doc, "column", "ename", "column");
    Set(c2, "a2", "ename");
    Set(c2, "a3", "Name");
    Set(c2, "a7", "True");

    // A rebuilt subtotal node is named by its key column plus "st" (key k gives kst), so key empno
    // needs the name empnost to be matched.
    const TXMLNode st = AddNode(doc, "subtotals", "empnost", "subtotals");
    st.SetAttributes("totalontop", "True");
    Set(st, "a1", "empno");
    Set(st, "a4", "Header");
    st.ChildNodes().FindNode("a4").SetAttributes("fcolor", "clRed");
    Set(st, "a5", "Footer");
    st.ChildNodes().FindNode("a5").SetAttributes("fcolor", "clBlue");

    const TXMLNode hl = root.AddChild("hyperlinks");
    hl.SetAttributes("cat", "hyperlinks");
    const TXMLNode h1 = hl.AddChild("h1");
    h1.SetAttributes("sname", "tsorder");
    h1.SetAttributes("source", "empno");
    h1.SetAttributes("pop", "True");
    h1.SetAttributes("refresh", "False");
    h1.SetAttributes("load", "False");
    const TXMLNode hp1 = h1.AddChild("p1");
    hp1.SetAttributes("n", "empid");
    hp1.SetAttributes("v", ":empno");
    const TXMLNode hp2 = h1.AddChild("p2");
    hp2.SetAttributes("n", "branch");
    hp2.SetAttributes("v", ":branch");
    const TXMLNode h2 = hl.AddChild("h2");
    h2.SetAttributes("sname", "iother");
    h2.SetAttributes("source", "ename");
    h2.SetAttributes("pop", "False");
    h2.SetAttributes("refresh", "True");
    h2.SetAttributes("load", "True");

    // Present to show a loss: the round trip expects no buttons node after the rebuild.
    AddNode(doc, "buttons", "b1", "buttons");
    return doc;
}
