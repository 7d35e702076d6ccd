// The default toolbar, the menu page and its order, and the default list view of a built structure.

#include "uCreateStructure.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "StringList.h"
#include "uAutoPageCreate.h"
#include "uDBManager.h"
#include "uFrameSQL.h"
#include "uGeneralFunctions.h"
#include "uImportDiff.h"
#include "uListView.h"
#include "uQvProvider.h"
#include "uStructDef.h"
#include "uStructXMLInternal.h"
#include "uTasks.h"
#include "uXDS.h"

using namespace structxml;

namespace {

// Reads the text of the direct child called code. A missing child and an empty one both give an
// empty string, so callers test values such as "False" explicitly and treat absence as no match.
QString Code(const TXMLNode& node, const char* code)
{
    const TXMLNode c = node.ChildNodes().FindNode(QLatin1String(code));
    return c ? c.Text() : QString();
}

} // namespace

// Appends one button node to cnode, which must already point at the components node. The btn
// attribute of cnode is the running count: with btn="4" the new node is btn5, and the attribute is
// then rewritten as "5" so that the next call continues from there.
void TCreateStructure::AddToolbarButton(const QString& img, const QString& hint, const QString& task, int left)
{
    const int n = Qvp->dbm->gf->strtointz(cnode.Attributes(QStringLiteral("btn"))) + 1;
    const TXMLNode b = cnode.AddChild(QStringLiteral("btn") + QString::number(n));
    // The four record moves go under the parent x__heading, while the other tasks go under
    // x__toolbar.
    const bool heading = task == u"gofirst" || task == u"goprior" || task == u"gonext" || task == u"golast";
    const bool list = task == u"listview";
    // The list view button differs from the others in three values: it has a caption, its sname is
    // the plain FName instead of "t" plus FName, and its tlhw ends in 75. With left 179 an
    // ordinary button gets "4,179,26,28"; the list view with left 577 gets "4,577,26,75".
    const std::pair<const char*, QString> attrs[] = {
        {"cat", QStringLiteral("btn")},
        {"parent", heading ? QStringLiteral("x__heading") : QStringLiteral("x__toolbar")},
        {"caption", list ? QStringLiteral("List View") : QString()},
        {"sname", list ? FName : QStringLiteral("t") + FName},
        {"tlhw", QStringLiteral("4,") + QString::number(left) + (list ? QStringLiteral(",26,75") : QStringLiteral(",26,28"))},
        {"flat", QStringLiteral("True")},
        {"img", img},
        {"position", QString()},
        {"container", QString()},
        {"action", QString()},
        {"hint", hint},
        {"task", task},
        {"scut", QStringLiteral("Ctrl+") + tasks->TStructShortCutKey(task).trimmed()},
        {"def", QString()},
        {"font", QStringLiteral("Tahoma,8,clBlack,ffff")}};
    for (const auto& [name, value] : attrs)
        b.SetAttributes(QLatin1String(name), value);
    cnode.SetAttributes(QStringLiteral("btn"), QString::number(n));
}

// Points the shared member cnode at comps before the loop, because AddToolbarButton takes its
// target from there and not from a parameter.
void TCreateStructure::AddDefaultToolbar(const TXMLNode& comps)
{
    cnode = comps;
    // The count is set to zero only when it is absent, so existing buttons keep their names. From
    // "0" the fourteen buttons become btn1 to btn14; from "3" they become btn4 to btn17.
    if (!comps.HasAttribute(QStringLiteral("btn")))
        comps.SetAttributes(QStringLiteral("btn"), QStringLiteral("0"));
    const struct {
        const char *task, *img, *hint;
        int left;
    } buttons[] = {{"gofirst", "gofirst.bmp", "First", 179},  {"goprior", "goprior.bmp", "Previous", 211},
                   {"gonext", "gonext.bmp", "Next", 243},     {"golast", "golast.bmp", "Last", 275},
                   {"new", "new.bmp", "New", 353},            {"save", "save.bmp", "Save", 381},
                   {"search", "search.bmp", "Search", 409},   {"remove", "remove.bmp", "Remove", 437},
                   {"print", "print.bmp", "Print", 465},      {"preview", "preview.bmp", "Preview", 493},
                   {"attach", "attach.bmp", "Attach", 521},   {"pdf", "pdf.bmp", "PDF", 549},
                   {"listview", "", "List View", 577},        {"tasks", "tasks.bmp", "Tasks", 652}};
    for (const auto& b : buttons)
        AddToolbarButton(QLatin1String(b.img), QLatin1String(b.hint), QLatin1String(b.task), b.left);
}

// Runs a query on the shared MXDS and returns the given column of the first row. An empty result
// means either no row or an empty column. A failure is kept, shortened, in errstr and thrown again
// as EQvError, so callers see one exception type.
QString TCreateStructure::LookupName(const QString& sql, const QStringList& values, const char* column)
{
    try {
        TClientDataSet& cds = OpenRows(*MXDS, sql, values);
        // The value is copied out before MXDS is closed, since cds refers to the rows that are
        // still open there.
        const QString v = cds.IsEmpty() ? QString() : Col(cds, column);
        MXDS->close();
        return v;
    } catch (const std::exception& e) {
        errstr = Cut199(ErrorMessage(e));
        throw EQvError(errstr);
    }
}

// Finds the pageid stored for a structure, or an empty string if there is none. Both sides of the
// comparison are lowered, so the letter case of transid does not matter.
QString TCreateStructure::PageIdOf(const QString& transid)
{
    return LookupName(QStringLiteral("select pageid from qvpdef_tstruct where ") + Qvp->dbm->gf->SQLLower
                          + QStringLiteral("(ntransid)=:t"),
                      {transid.toLower()}, "pageid");
}

// Looks for the page by its name in lower case: for FName "Inv" the argument is "pagetsinv", which
// matches a stored "PageTsInv". Errors are reported as in LookupName.
bool TCreateStructure::PageExists()
{
    try {
        TClientDataSet& cds = OpenRows(*MXDS, QStringLiteral("select name from qvpages where ") + Qvp->dbm->gf->SQLLower
                                                  + QStringLiteral("(name) = :n"),
                                       {QStringLiteral("pagets") + FName.toLower()});
        const bool found = !cds.IsEmpty();
        MXDS->close();
        return found;
    } catch (const std::exception& e) {
        errstr = Cut199(ErrorMessage(e));
        throw EQvError(errstr);
    }
}

// Turns menupos into FolderName, which CreateMenuPage uses as the parent and OrderMenuPage uses to
// pick the sibling pages. It therefore has to run before both. A menupos that matches no branch
// leaves the name empty.
void TCreateStructure::FindFolder()
{
    FolderName.clear();
    if (menupos == u"default") {
        FolderName = QStringLiteral("Default");
    } else if (menupos == u"add under") {
        FolderName = PageIdOf(FName);
    } else if (menupos == u"insert after" || menupos == u"insert before") {
        // The folder is the last but one level of the menu path: "Sales\Orders\Invoice" gives
        // "Orders". A path with a single level has no folder, and falls back to "Default" unless
        // the lookup still returns a name.
        const QStringList levels = menulist.split(QLatin1Char('\\'));
        const QString folder = levels.size() >= 2 ? levels[levels.size() - 2] : QString();
        const QString found = LookupName(QStringLiteral("select name from qvpages where ") + Qvp->dbm->gf->SQLLower
                                             + QStringLiteral("(caption)=:c"),
                                         {folder.toLower()}, "name");
        FolderName = folder.isEmpty() && found.isEmpty() ? QStringLiteral("Default") : found;
    }
}

// Removes the user access of a page under both of its names. For a tstruct called inv these are
// PageTsinv and ts_inv; for an iview they are PageIvinv and iv_inv. The same object serves both
// calls, so pname has to be set anew before each one.
void TCreateStructure::RemoveMenuPage(const QString& stype, const QString& name)
{
    TAutoPageCreate pc;
    pc.Qvp = Qvp;
    pc.dtopint = dtopint;
    pc.stype = stype;
    const bool iview = stype == u"iview";
    pc.pname = (iview ? QStringLiteral("PageIv") : QStringLiteral("PageTs")) + name;
    pc.RemoveUserAccess();
    pc.pname = (iview ? QStringLiteral("iv_") : QStringLiteral("ts_")) + name;
    pc.RemoveUserAccess();
}

// Builds the menu page of the structure. FolderName must be settled first, because it decides
// whether the page gets a parent.
void TCreateStructure::CreateMenuPage()
{
    const bool exists = PageExists();
    if (exists)
        RemoveMenuPage(QStringLiteral("tstruct"), FName);
    // The user access of an existing page has already been removed at this point. Without accpage
    // the page itself is then left as it stands; with accpage it is built again. A page that does
    // not exist yet is built in both cases.
    if (!accpage && exists)
        return;
    TAutoPageCreate pc;
    pc.Qvp = Qvp;
    pc.stype = QStringLiteral("tstruct");
    pc.name = FName;
    pc.caption = FCaption;
    PageCaption = FCaption;
    // ParentName stays unset for the default folder, which also skips the import step further
    // down.
    if (!FolderName.toLower().contains(QLatin1String("default")))
        pc.ParentName = FolderName;
    pc.SavePageXML();
    // Only a page with a parent is handed to FImportDiff. SavePageXML runs first, and the root
    // attributes are then set on the document from GetPageXML before it is imported.
    if (!pc.ParentName.isEmpty()) {
        const IXMLDocument page = pc.GetPageXML();
        const TXMLNode root = page->DocumentElement();
        root.SetAttributes(QStringLiteral("name"), QStringLiteral("PageTs") + FName);
        root.SetAttributes(QStringLiteral("caption"), FCaption);
        root.SetAttributes(QStringLiteral("ptype"), QStringLiteral("p"));
        root.SetAttributes(QStringLiteral("pgtype"), QStringLiteral("t") + FName);
        FImportDiff->ImportAutoPage(FName, page);
    }
}

// Gives the page of the structure its order number among the pages with the same parent, after
// moving up the pages that stand in the way.
void TCreateStructure::OrderMenuPage()
{
    const QString L = Qvp->dbm->gf->SQLLower;
    const QString id = PageIdOf(FName);
    // The first letter of the page id selects the prefix and is then dropped: "tinv" becomes
    // "PageTsinv", and an id with another first letter becomes "PageIv" plus the rest.
    const QString anchor = QStringLiteral("Page") + (id.startsWith(QLatin1Char('t')) ? QStringLiteral("Ts") : QStringLiteral("Iv"))
                           + id.mid(1);
    const bool hasParent = FolderName.toLower() != u"default";
    const QString parent = hasParent ? FolderName.toLower() : QString();
    TClientDataSet& a =
        OpenRows(*MXDS, QStringLiteral("select ordno from qvpages where ") + L + QStringLiteral("(name)=:n"), {anchor.toLower()});
    // A missing anchor row counts as order number 0. With the anchor at 4, "insert after" makes b
    // 5, while the other positions keep 4.
    int b = a.IsEmpty() ? 0 : int(Col(a, "ordno").toDouble());
    MXDS->close();
    if (menupos == u"insert after")
        ++b;
    // Top-level pages have a null parent, which SQL cannot match with an equals sign. That form
    // has no :p parameter, so the argument list must be empty as well.
    const QString parentCond = hasParent ? L + QStringLiteral("(parent)=:p") : L + QStringLiteral("(parent) is null");
    const QStringList parentArg = hasParent ? QStringList{parent} : QStringList{};
    TClientDataSet& m = OpenRows(*MXDS, QStringLiteral("select max(ordno) cnt from qvpages where ") + parentCond, parentArg);
    const int max = int(Col(m, "cnt").toDouble());
    MXDS->close();
    TClientDataSet& pages = OpenRows(*MXDS,
                                     QStringLiteral("select name, ordno from qvpages where ") + parentCond
                                         + QStringLiteral(" and ordno >= ") + QString::number(b)
                                         + QStringLiteral(" and ordno < ") + QString::number(max)
                                         + QStringLiteral(" order by ordno"),
                                     parentArg);
    // The rows are collected first and MXDS is closed before the updates start, so no statement
    // changes the table while its rows are still being read.
    QList<QPair<QString, int>> moved;
    for (; !pages.Eof(); pages.Next())
        moved << qMakePair(Col(pages, "name"), int(Col(pages, "ordno").toDouble()));
    MXDS->close();
    for (const auto& [name, ordno] : moved)
        RunStatement(Qvp, QStringLiteral("update qvpages set ordno = ") + QString::number(ordno + 1)
                         + QStringLiteral(" where ") + L + QStringLiteral("(name) = :n"),
                     {name.toLower()});
    // The page takes number b only after the shift, so the pages moved above do not include it
    // under its new number.
    RunStatement(Qvp,
                 QStringLiteral("update qvpages set ordno = ") + QString::number(b) + QStringLiteral(" where ") + L
                     + QStringLiteral("(name)=:n"),
                 {QStringLiteral("pagets") + FName.toLower()});
}

void TCreateStructure::RemoveListView(const QString& name)
{
    TListView lv;
    lv.Qvp = Qvp;
    lv.name = name;
    lv.Remove();
}

// Builds and saves the default list view called "all". The order matters: the sort column is set
// first, then the fields are gathered, then the statement is framed from them, and the columns are
// reset from that statement before saving.
void TCreateStructure::CreateListView()
{
    TGeneralFunctions& gf = *Qvp->dbm->gf;
    // The sort column lives in the shared general functions object, where TFrameSQL reads it for
    // the time window and the final order by. It must be set before FrameListSQL runs. A non-empty
    // orderby in the local properties replaces the default.
    gf.listvieworderby = QStringLiteral("modifiedon ");
    if (gf.LocalProps) {
        const TXMLNode o = gf.LocalProps.ChildNodes().FindNode(QStringLiteral("orderby"));
        if (o && !o.Text().isEmpty())
            gf.listvieworderby = o.Text();
    }
    // The primary table name comes from dc1, so without that node there is nothing to select from
    // and the method stops before it builds the view.
    const TXMLNode dc1 = enode.ChildNodes().FindNode(QStringLiteral("dc1"));
    if (!dc1)
        throw EQvError(QStringLiteral("The list view of ") + FName + QStringLiteral(" needs the DC dc1"));
    // This list is lent by address to both the statement builder and the list view. It is declared
    // before lv, so it is destroyed after it.
    TStringList viewFields;
    TStructDef model(Qvp, FName, QString(), QString(), fxml);
    TListView lv;
    lv.Qvp = Qvp;
    lv.name = FName;
    lv.uname = QStringLiteral("all");
    lv.caption = FCaption;
    lv.xml = LoadXMLData(QStringLiteral("<root></root>"));
    const TXMLNode root = lv.xml->DocumentElement();
    root.SetAttributes(QStringLiteral("attach"), model.attach ? QStringLiteral("t") : QStringLiteral("f"));
    root.SetAttributes(QStringLiteral("track"), model.track ? QStringLiteral("t") : QStringLiteral("f"));
    root.SetAttributes(QStringLiteral("pform"),
                       enode.Attributes(QStringLiteral("pform")) == u"yes" ? QStringLiteral("t") : QStringLiteral("f"));
    // Parsing the serialized text gives the list view a tree of its own, so changes made through
    // orgNode do not reach fxml.
    const IXMLDocument orgCopy = LoadXMLData(fxml->XML());
    lv.orgNode = orgCopy->DocumentElement();
    lv.Init();
    const QString ptable = Code(dc1, "a5");
    lv.ptable = ptable;
    lv.ViewDefaultProperties(ptable);
    // The first DC's fields (and those of dc10 to dc19, which come before dc2 by name).
    QList<TXMLNode> fields;
    for (const TXMLNode& c : enode.ChildNodes()) {
        if (c.NodeName() == u"dc2")
            break;
        if (c.NodeType() == ntElement && c.Attributes(QStringLiteral("cat")) == u"field")
            fields << c;
    }
    // Looks for the first field that is generated automatically and has a8 set to "False". If
    // there is one, its a1 text becomes the source of the view.
    QString candidate;
    for (const TXMLNode& f : fields)
        // The field step writes the mode in lower case ("autogenerate"); the letter case is ignored.
        if (Code(f, "a6").compare(QLatin1String("AutoGenerate"), Qt::CaseInsensitive) == 0 && Code(f, "a8") == u"False") {
            candidate = Code(f, "a1");
            break;
        }
    // Fields with a12 "False", images and the field viewfilter get no column. Each remaining field
    // is added to the list and given default column properties.
    for (const TXMLNode& f : fields) {
        const QString name = f.NodeName();
        if (Code(f, "a12") == u"False" || Code(f, "a3") == u"Image" || name.toLower() == u"viewfilter")
            continue;
        viewFields.Add(name);
        lv.ViewDefaultColProperties(name, Code(f, "a2"), Code(f, "a3"), QStringLiteral("80"), Code(f, "a5"), ptable,
                                    Code(f, "a52"), Code(f, "a8"));
        // A candidate wins over everything else. Without one, the first listed field with both a8
        // and a17 "False" becomes the source, and later fields leave it alone because source is no
        // longer empty.
        if (!candidate.isEmpty())
            lv.source = candidate;
        else if (lv.source.isEmpty() && Code(f, "a8") == u"False" && Code(f, "a17") == u"False")
            lv.source = name;
    }
    QString sql;
    {
        // No search field is passed, so the statement ends with the default descending order that
        // ForListView asks for.
        TFrameSQL fs(&model, &viewFields, QString(), QString());
        fs.Qvp = Qvp;
        fs.block = lv.block;
        fs.ForListView = true;
        sql = fs.FrameListSQL();
    }
    lv.ViewDefaultSqlProperties(sql);
    // The view gets its field list before ColumnsReset and RecordidCol are called, and Save comes
    // last so that it follows all the settings.
    lv.flist = &viewFields;
    lv.ColumnsReset(sql);
    lv.RecordidCol();
    lv.Save();
}
