// The default list view of a structure: building, storing with its private copies, removing.

#include "uListView.h"

#include "ClientDataSet.h"
#include "StringList.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uIViewTables.h"
#include "uQvProvider.h"
#include "uStructXMLInternal.h"
#include "uXDS.h"
#include "uiViewXML.h"

#include <QFile>

using namespace structxml;

namespace {

// An empty parent yields an empty node, so lookups can be nested, as in Find(Find(root, "row1"),
// "a2"), with one test at the end covering a gap at either level.
TXMLNode Find(const TXMLNode& parent, const QString& name)
{
    return parent ? parent.ChildNodes().FindNode(name) : TXMLNode();
}

// The child of that name, added when missing.
TXMLNode Need(const TXMLNode& parent, const QString& name)
{
    TXMLNode n = Find(parent, name);
    return n ? n : parent.AddChild(name);
}

void SetCode(const TXMLNode& node, const char* code, const QString& value)
{
    Need(node, QLatin1String(code)).SetText(value);
}

bool IsIdentChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

} // namespace

// The template document stays in dxml because CopyTemplate reads its root on later calls. enode is
// still empty here; Init derives it from xml.
TListView::TListView()
{
    TiViewXML t;
    dxml = t.ConstructXML();
    dnode = dxml->DocumentElement();
}

TListView::~TListView() = default;

// Copies the names and texts of the template's child elements, one level deep and without
// attributes. It adds children without looking for existing ones, so it must run on a node just
// created and before any SetCode; in the other order a code would appear twice. An unknown kind
// copies nothing.
TXMLNode TListView::CopyTemplate(const QString& kind, const TXMLNode& to) const
{
    const TXMLNode tpl = Find(dnode, kind);
    if (tpl)
        for (const TXMLNode& c : tpl.ChildNodes())
            if (c.NodeType() == ntElement)
                to.AddChild(c.NodeName()).SetText(c.Text());
    return to;
}

// Compares the name with the hint and the task of the structure's components, ignoring case.
// Without a comps node the answer is false.
bool TListView::HasButton(const QString& btnName) const
{
    if (!compnode)
        return false;
    const QString b = btnName.toLower();
    for (const TXMLNode& c : compnode.ChildNodes())
        if (c.NodeType() == ntElement
            && (c.Attributes(QStringLiteral("hint")).toLower() == b || c.Attributes(QStringLiteral("task")).toLower() == b))
            return true;
    return false;
}

void TListView::AddButton(const TXMLNode& comps, int slot, const char* hint, const char* img, const char* task) const
{
    const TXMLNode b = comps.AddChild(QStringLiteral("btn") + QString::number(slot));
    const std::pair<const char*, QString> attrs[] = {
        {"caption", QString()},           {"flat", QStringLiteral("True")},    {"hint", QLatin1String(hint)},
        {"img", QLatin1String(img)},      {"position", QStringLiteral("Left")}, {"sname", QString()},
        {"container", QString()},         {"action", QString()},               {"task", QLatin1String(task)},
        {"def", QStringLiteral("right")}, {"cat", QStringLiteral("btn")},      {"parent", QStringLiteral("btnPanel")},
        {"tlhw", QStringLiteral("7,1,20,20")}, {"font", QStringLiteral("Tahoma,8,clWindowText,ffff")}};
    for (const auto& [n, v] : attrs)
        b.SetAttributes(QLatin1String(n), v);
}

// Needs xml, orgNode, uname, caption and ForListView set beforehand. For a user other than "all"
// it sets enode and compnode and returns, adding neither toolbar nor tasks.
void TListView::Init()
{
    enode = xml->DocumentElement();
    compnode = Find(orgNode, QStringLiteral("comps"));
    if (uname != u"all")
        return;
    // An existing toolbar is left alone, so a stored view keeps its buttons and heading.
    if (!Find(enode, QStringLiteral("comps"))) {
        cnode = enode.AddChild(QStringLiteral("comps"));
        cnode.SetAttributes(QStringLiteral("cat"), QStringLiteral("comps"));
        cnode.SetAttributes(QStringLiteral("LocalNum"), QStringLiteral("9"));
        QString headFont = QStringLiteral("Tahoma,12,clWindowText,tfff");
        QString headParent = QStringLiteral("pnlButton");
        if (ForListView) {
            cnode.SetAttributes(QStringLiteral("btn"), QStringLiteral("8"));
            struct Slot {
                const char *cond, *hint, *img, *task;
            };
            const Slot buttonSlots[] = {{"Tasks", "Tasks", "tasks.bmp", "tasks"},
                                  {nullptr, "Find", "find.bmp", "find"},
                                  {"Print", "Print", "print.bmp", "print"},
                                  {nullptr, "Page Setup / Printer Setting", "printersetting.bmp", "printersetting"},
                                  {"Preview", "Preview", "preveiw.bmp", "preview"},
                                  {nullptr, "View", "view.bmp", "view"},
                                  {"Remove", "Delete", "delete.bmp", "delete"},
                                  {"New", "New", "new.bmp", "new"}};
            // An entry with a null cond is added without asking the structure; the null test comes
            // first so that HasButton never gets a null name. Slot numbers follow the table, not
            // the number of buttons added: a structure without comps gets btn2, btn4 and btn6.
            for (int i = 0; i < 8; ++i)
                if (!buttonSlots[i].cond || HasButton(QLatin1String(buttonSlots[i].cond)))
                    AddButton(cnode, i + 1, buttonSlots[i].hint, buttonSlots[i].img, buttonSlots[i].task);
            headParent = QStringLiteral("PnlButton");
            const TXMLNode head = Find(compnode, QStringLiteral("x__headtext"));
            if (head && !head.Attributes(QStringLiteral("font")).isEmpty())
                headFont = head.Attributes(QStringLiteral("font"));
        } else {
            cnode.SetAttributes(QStringLiteral("btn"), QStringLiteral("6"));
            AddButton(cnode, 1, "Print", "print.bmp", "print");
            AddButton(cnode, 2, "Preview", "preveiw.bmp", "preview");
            AddButton(cnode, 3, "Page Setup / Printer Setting", "printersetting.bmp", "printersetting");
            AddButton(cnode, 4, "View", "view.bmp", "view");
            AddButton(cnode, 5, "Find", "find.bmp", "find");
            AddButton(cnode, 6, "Tasks", "tasks.bmp", "tasks");
        }
        const TXMLNode head = cnode.AddChild(QStringLiteral("x__head"));
        head.SetAttributes(QStringLiteral("caption"), caption);
        head.SetAttributes(QStringLiteral("cat"), QStringLiteral("txt"));
        head.SetAttributes(QStringLiteral("parent"), headParent);
        head.SetAttributes(QStringLiteral("align"), QStringLiteral("none"));
        head.SetAttributes(QStringLiteral("def"), QStringLiteral("left"));
        head.SetAttributes(QStringLiteral("tlhw"), QStringLiteral("7,5,24,75"));
        head.SetAttributes(QStringLiteral("font"), headFont);
    }
    // A list view takes its task text from the structure on each run, so changed tasks reach a
    // stored view. If the structure has no dtasks node, the view's own stays as it was.
    if (ForListView) {
        const TXMLNode org = Find(orgNode, QStringLiteral("dtasks"));
        if (org) {
            TXMLNode d = Find(enode, QStringLiteral("dtasks"));
            if (!d) {
                d = enode.AddChild(QStringLiteral("dtasks"));
                d.SetAttributes(QStringLiteral("cat"), QStringLiteral("dtasks"));
            }
            d.SetText(org.Text());
        }
    } else if (!Find(enode, QStringLiteral("dtasks"))) {
        enode.AddChild(QStringLiteral("dtasks")).SetAttributes(QStringLiteral("cat"), QStringLiteral("dtasks"));
    }
}

// Adds the iview node without looking for an earlier one, so the definition must not have one yet.
// tname goes into the ptable attribute of a3, whose text is the view's name.
void TListView::ViewDefaultProperties(const QString& tname)
{
    pnode = enode.AddChild(QStringLiteral("iview"));
    pnode.SetAttributes(QStringLiteral("cat"), QStringLiteral("iview"));
    pnode.SetAttributes(QStringLiteral("block"), block);
    CopyTemplate(QStringLiteral("iview"), pnode);
    SetCode(pnode, "a0", name);
    SetCode(pnode, "a2", caption);
    if (!tname.isEmpty()) {
        SetCode(pnode, "a3", name);
        Need(pnode, QStringLiteral("a3")).SetAttributes(QStringLiteral("ptable"), tname);
    }
    SetCode(pnode, "a55", QStringLiteral("select row"));
    SetCode(pnode, "a15", QStringLiteral("IView"));
    SetCode(pnode, "a11", QStringLiteral("false"));
}

// Template values and width are written only when the column is created, so a width changed in a
// stored view survives later calls, while caption, type and decimals are refreshed.
void TListView::ViewDefaultColProperties(const QString& fname, const QString& fcaption, const QString& dType,
                                         const QString& width, const QString& deci, const QString& tname,
                                         const QString& acomma, const QString& ahide)
{
    pnode = Find(enode, fname);
    if (!pnode) {
        pnode = enode.AddChild(fname);
        pnode.SetAttributes(QStringLiteral("cat"), QStringLiteral("querycol"));
        CopyTemplate(QStringLiteral("querycol"), pnode);
        SetCode(pnode, "a17", width);
    }
    SetCode(pnode, "a2", fname);
    SetCode(pnode, "a3", fcaption);
    SetCode(pnode, "a1", QStringLiteral("Task1"));
    // The type shrinks to its lower-case first letter: "Numeric" becomes "n", which also brings
    // a10 and a14 below and keeps GetXML from linking the column.
    SetCode(pnode, "a4", dType.left(1).toLower());
    SetCode(pnode, "a5", deci);
    SetCode(pnode, "a58", tname);
    SetCode(pnode, "a59", fname);
    if (dType.left(1).toLower() == u"n") {
        SetCode(pnode, "a10", acomma);
        SetCode(pnode, "a14", QStringLiteral("Right"));
    }
    // Any other value, "true" included, leaves a21 as the template or the stored view has it.
    if (ahide == u"True")
        SetCode(pnode, "a21", ahide);
}

void TListView::ViewDefaultSqlProperties(const QString& sqlText)
{
    pnode = Find(enode, QStringLiteral("row1"));
    if (!pnode) {
        pnode = enode.AddChild(QStringLiteral("row1"));
        pnode.SetAttributes(QStringLiteral("cat"), QStringLiteral("sql"));
        CopyTemplate(QStringLiteral("sql"), pnode);
        SetCode(pnode, "a1", QStringLiteral("Task1"));
        SetCode(pnode, "a4", QStringLiteral("reportsql"));
    }
    SetCode(pnode, "a2", sqlText);
}

// Works in two passes: columns missing from flist go first, then those not mentioned in the SQL
// ahead of its first lower-case "where". recordid and wkstatus have the same cat and can go too;
// RecordidCol puts them back if called afterwards.
void TListView::ColumnsReset(const QString& sqlText)
{
    const auto prune = [&](const std::function<bool(const QString&)>& keep) {
        const TXMLNodeList kids = enode.ChildNodes();
        // Counts down because a deletion shifts the indexes of the nodes after it.
        for (int i = kids.Count() - 1; i >= 0; --i) {
            const TXMLNode c = kids[i];
            if (c.NodeType() == ntElement && c.Attributes(QStringLiteral("cat")) == u"querycol" && !keep(c.NodeName()))
                kids.Delete(i);
        }
    };
    prune([&](const QString& n) {
        if (!flist)
            return false;
        for (int i = 0; i < flist->Count(); ++i)
            if ((*flist)[i] == n)
                return true;
        return false;
    });
    QString kept = sqlText;
    // Conditions are cut off so that a field used just for filtering does not count as listed. In
    // "select a1.name from t a1 where a1.city = 'x'" the search ends before "where", so city is
    // dropped.
    const int w = kept.indexOf(QLatin1String("where"));
    if (w >= 0)
        kept = kept.left(w);
    prune([&](const QString& n) { return kept.contains(n); });
}

// Creates the two built-in columns when missing and resets their codes otherwise; an existing one
// keeps its a17.
void TListView::RecordidCol()
{
    const auto column = [&](const char* colName) {
        TXMLNode n = Find(enode, QLatin1String(colName));
        if (!n) {
            n = enode.AddChild(QLatin1String(colName));
            n.SetAttributes(QStringLiteral("cat"), QStringLiteral("querycol"));
            CopyTemplate(QStringLiteral("querycol"), n);
            SetCode(n, "a17", QStringLiteral("120"));
        }
        return n;
    };
    TXMLNode r = column("recordid");
    SetCode(r, "a2", QStringLiteral("recordid"));
    SetCode(r, "a3", QStringLiteral("recordid"));
    SetCode(r, "a1", QStringLiteral("Task1"));
    SetCode(r, "a4", QStringLiteral("n"));
    SetCode(r, "a10", QStringLiteral("false"));
    SetCode(r, "a21", QStringLiteral("true"));
    // The node is looked up as wkstatus although a2 names app_desc. Its type "n" keeps GetXML from
    // linking it.
    TXMLNode k = column("wkstatus");
    SetCode(k, "a2", QStringLiteral("app_desc"));
    SetCode(k, "a3", QStringLiteral("Workflow Status"));
    SetCode(k, "a1", QStringLiteral("Task1"));
    SetCode(k, "a4", QStringLiteral("n"));
    const bool wflow = orgNode && orgNode.Attributes(QStringLiteral("wflow")) == u"T";
    SetCode(k, "a21", wflow ? QStringLiteral("false") : QStringLiteral("true"));
}

// The ord attribute and the template values are written once, so an existing parameter keeps its
// position even if ordno differs.
void TListView::ViewDefaultParamProperties(const QString& pname, const QString& pcaption, const QString& pType,
                                           int ordno)
{
    pnode = Find(enode, pname);
    if (!pnode) {
        pnode = enode.AddChild(pname);
        pnode.SetAttributes(QStringLiteral("cat"), QStringLiteral("params"));
        pnode.SetAttributes(QStringLiteral("ord"), QString::number(ordno));
        CopyTemplate(QStringLiteral("params"), pnode);
    }
    SetCode(pnode, "a2", pcaption);
    SetCode(pnode, "a0", pname);
    SetCode(pnode, "a1", QStringLiteral("Task1"));
    SetCode(pnode, "a4", pType);
}

// Clears the links other than selfhyp, including the hl__ ones GetXML adds, before copying the
// structure's, so repeated calls do not pile up links. The root is an argument because Propagate
// applies this to private copies too. With an empty source, an existing selfhyp stays unchanged.
void TListView::RefreshHyperlinks(const TXMLNode& root) const
{
    TXMLNode links = Find(root, QStringLiteral("hyperlinks"));
    if (links) {
        const TXMLNodeList kids = links.ChildNodes();
        for (int i = kids.Count() - 1; i >= 0; --i)
            if (kids[i].NodeName() != u"selfhyp")
                kids.Delete(i);
    } else {
        links = root.AddChild(QStringLiteral("hyperlinks"));
        links.SetAttributes(QStringLiteral("cat"), QStringLiteral("hyperlinks"));
    }
    if (const TXMLNode org = Find(orgNode, QStringLiteral("hyperlinks"))) {
        // Works on a clone so that shortening source below does not alter the structure itself.
        const TXMLNode copy = org.CloneNode(true);
        for (const TXMLNode& c : copy.ChildNodes()) {
            if (c.NodeType() != ntElement || c.Attributes(QStringLiteral("source")).isEmpty())
                continue;
            // Drops the first three characters, so "abccity" becomes "city", the form GetXML
            // compares with column names.
            c.SetAttributes(QStringLiteral("source"), c.Attributes(QStringLiteral("source")).mid(3));
            links.ChildNodes().Add(c.CloneNode(true));
        }
    }
    if (source.isEmpty())
        return;
    TXMLNode self = Find(links, QStringLiteral("selfhyp"));
    if (self)
        self.ChildNodes().Clear();
    else
        self = links.AddChild(QStringLiteral("selfhyp"));
    self.SetAttributes(QStringLiteral("sname"), QStringLiteral("t") + name);
    self.SetAttributes(QStringLiteral("source"), source);
    self.SetAttributes(QStringLiteral("pop"), QStringLiteral("false"));
    const TXMLNode p1 = self.AddChild(QStringLiteral("p1"));
    p1.SetAttributes(QStringLiteral("n"), ptable + QStringLiteral("id"));
    p1.SetAttributes(QStringLiteral("v"), QStringLiteral(":recordid"));
}

// Returns the view's own document, not a copy, after adding a record link to the columns that lack
// one. Numeric columns, recordid and columns already serving as a link's source are skipped. The
// refresh must come first, as it brings in the structure's links whose sources are collected next.
IXMLDocument TListView::GetXML()
{
    RefreshHyperlinks(enode);
    const TXMLNode links = Find(enode, QStringLiteral("hyperlinks"));
    QStringList sources;
    for (const TXMLNode& c : links.ChildNodes())
        sources << c.Attributes(QStringLiteral("source"));
    for (const TXMLNode& c : enode.ChildNodes()) {
        if (c.NodeType() != ntElement || c.Attributes(QStringLiteral("cat")) != u"querycol" || c.NodeName() == u"recordid")
            continue;
        const TXMLNode a4 = Find(c, QStringLiteral("a4"));
        if ((a4 && a4.Text() == u"n") || sources.contains(c.NodeName()))
            continue;
        const QString hl = QStringLiteral("hl__") + c.NodeName();
        if (Find(links, hl))
            continue;
        const TXMLNode h = links.AddChild(hl);
        h.SetAttributes(QStringLiteral("sname"), QStringLiteral("t") + name);
        h.SetAttributes(QStringLiteral("source"), c.NodeName());
        h.SetAttributes(QStringLiteral("pop"), QStringLiteral("false"));
        const TXMLNode p1 = h.AddChild(QStringLiteral("p1"));
        p1.SetAttributes(QStringLiteral("n"), ptable + QStringLiteral("id"));
        p1.SetAttributes(QStringLiteral("v"), QStringLiteral(":recordid"));
    }
    return xml;
}

// The suffix brings its own dot: name "inv" with ".all" gives inv.lviews.all. StartPath must end
// with a separator, since none is added here.
void TListView::DeleteCacheFile(const QString& suffix) const
{
    const TGeneralFunctions& gf = *Qvp->dbm->gf;
    const QString path = gf.StartPath + QStringLiteral("Structures/") + gf.AppName + QLatin1Char('/') + name
                         + QStringLiteral(".lviews") + suffix;
    if (QFile::exists(path))
        QFile::remove(path);
}

// Removes the first match that ends at an identifier boundary. For city in "select a1.name,
// a1.cityname, a1.city from t a1", the match within a1.cityname is followed by "n" and skipped;
// the next is followed by a space and removed, leaving "select a1.name, a1.cityname from t a1".
QString TListView::DropSelectItem(const QString& sql, const QString& column)
{
    const QString item = QStringLiteral(", a1.") + column;
    int from = 0;
    for (;;) {
        const int at = sql.indexOf(item, from);
        if (at < 0)
            return sql;
        const int end = at + int(item.size());
        // The size test comes first because the item may end the text, where at(end) would be out
        // of range.
        if (end >= sql.size() || !IsIdentChar(sql.at(end))) {
            QString s = sql;
            s.remove(at, item.size());
            return s;
        }
        from = end;
    }
}

// Removes columns whose field has left the structure; new fields are not added to the copies.
// orgNode must hold the current structure, because a name not found there counts as gone.
void TListView::Propagate()
{
    auto x = NewBufferedXDS(Qvp);
    TClientDataSet& cds = OpenRows(*x, QStringLiteral("select username from lviews where name = :name and username <> 'all'"),
                                   {name});
    // The names are read out first so that the dataset is closed before the loop loads and stores
    // the copies.
    QStringList users;
    for (; !cds.Eof(); cds.Next())
        users << Col(cds, "username");
    x->close();
    for (const QString& u : users) {
        const IXMLDocument copy = Qvp->GetStructure(QStringLiteral("lviews"), name, caption, QString(), u);
        const TXMLNode root = copy->DocumentElement();
        // Taken before any change, so the comparison at the end notices removed columns and
        // altered links alike, and an unchanged copy is not stored again.
        const QString before = copy->XML();
        const TXMLNodeList kids = root.ChildNodes();
        const TXMLNode sqlNode = Find(Find(root, QStringLiteral("row1")), QStringLiteral("a2"));
        for (int i = kids.Count() - 1; i >= 0; --i) {
            const TXMLNode c = kids[i];
            // Copied out because the SQL edit needs the name after the node is deleted.
            const QString n = c.NodeName();
            // The built-in columns have no field of that name in the structure and stay.
            if (c.NodeType() != ntElement || c.Attributes(QStringLiteral("cat")) != u"querycol" || n == u"recordid"
                || n == u"wkstatus" || Find(orgNode, n))
                continue;
            kids.Delete(i);
            if (sqlNode && sqlNode.Text().contains(n))
                sqlNode.SetText(DropSelectItem(sqlNode.Text(), n));
        }
        RefreshHyperlinks(root);
        if (copy->XML() != before) {
            // Stored with its transid, the structure's name, as the common view is: the rows of
            // lviews are keyed by name, user and transid.
            Qvp->SetStructure(QStringLiteral("lviews"), name, caption, u, name, copy, false);
            DeleteCacheFile(QLatin1Char('.') + u);
        }
    }
}

// The refresh also drops hl__ links left by an earlier GetXML, so they are not stored. A view
// other than the common one is stored under gf.username, whatever uname holds.
void TListView::Save()
{
    TGeneralFunctions& gf = *Qvp->dbm->gf;
    RefreshHyperlinks(enode);
    if (uname == u"all") {
        Propagate();
        Qvp->SetStructure(QStringLiteral("lviews"), name, QString(), uname, name, xml, false);
        DeleteCacheFile(QStringLiteral(".all"));
        DeleteCacheFile(QLatin1Char('.') + gf.username);
    } else {
        Qvp->SetStructure(QStringLiteral("lviews"), name, caption, gf.username, xml, false);
    }
}

void TListView::Remove()
{
    TGeneralFunctions& gf = *Qvp->dbm->gf;
    // The statement has no user condition, so the private copies go together with the common view.
    RunStatement(Qvp, QStringLiteral("delete from lviews where name = :name"), {name});
    DeleteCacheFile(QLatin1Char('.') + gf.username);
    DeleteCacheFile(QStringLiteral(".all"));
}

void TListView::SaveIntoTable()
{
    TIViewTables t(Qvp);
    t.enode = enode;
    t.InsertIntoIViewTables();
}
