// The structure builder's run: header and DC nodes, the import, the checks. Field, fill-grid and
// map nodes are in uCreateStructure_Elements.cpp, the toolbar, page and list view in
// uCreateStructure_Page.cpp.

#include "uCreateStructure.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "StringList.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uImportDiff.h"
#include "uImportStructDef.h"
#include "uPropsXML.h"
#include "uQvProvider.h"
#include "uStructXMLInternal.h"
#include "uTasks.h"
#include "uXDS.h"

#include <QFile>

using namespace structxml;

// Builds the xml definition of one structure from the designer's views and passes it to the
// import. A caller sets the nodes to carry over, calls CheckFieldExists and then SaveStructure,
// which adds the header, the DCs and the page parts to one root, enode, before ImportStructure
// runs on a copy. The header step comes first because it also reads the settings that steer the
// later ones. MXDS and DXDS are shared by the methods, so rows are read out before the next query
// on the same dataset. The build steps throw, and SaveStructure turns that into errormsg.
TCreateStructure::TCreateStructure(TQvProvider* Qvpro)
    : Qvp(Qvpro), gensrclist(std::make_unique<TStringList>()), gentarlist(std::make_unique<TStringList>()),
      RowCtrlFlds(std::make_unique<TStringList>()), DynamicList(std::make_unique<TStringList>()),
      tasks(std::make_unique<TTasks>(Qvpro))
{
    MXDS = NewBufferedXDS(Qvp);
    DXDS = NewBufferedXDS(Qvp);
}

// A step that throws skips its own close, so a dataset can still be open here.
TCreateStructure::~TCreateStructure()
{
    if (MXDS)
        MXDS->close();
    if (DXDS)
        DXDS->close();
}

// Adds an element under enode and gives it the catalogue's child elements as defaults, names and
// texts only, one level deep. The builders then overwrite the values they know, and what they
// leave alone keeps the catalogue's text. A null catalogue gives an element without children.
TXMLNode TCreateStructure::NewElement(const QString& name, const TXMLNode& catalogue, const char* cat)
{
    const TXMLNode n = enode.AddChild(name);
    if (catalogue)
        for (const TXMLNode& c : catalogue.ChildNodes())
            if (c.NodeType() == ntElement)
                n.AddChild(c.NodeName()).SetText(c.Text());
    n.SetAttributes(QStringLiteral("cat"), QLatin1String(cat));
    return n;
}

namespace {

// Finds or creates, so that Set replaces a default copied by NewElement instead of adding a second
// child of the same name.
TXMLNode Need(const TXMLNode& parent, const QString& name)
{
    const TXMLNode n = parent.ChildNodes().FindNode(name);
    return n ? n : parent.AddChild(name);
}

void Set(const TXMLNode& node, const char* code, const QString& value) { Need(node, QLatin1String(code)).SetText(value); }

// Items of a comma list from the first up to the first empty one, as children l1, l2, ...
void AddItems(const TXMLNode& node, const QString& list)
{
    // "a,b,,c" gives l1 = a and l2 = b; c is not reached. An empty list splits into one empty item
    // and so adds nothing.
    const QStringList items = list.split(QLatin1Char(','));
    for (int i = 0; i < items.size() && !items[i].isEmpty(); ++i)
        node.AddChild(QStringLiteral("l") + QString::number(i + 1)).SetText(items[i]);
}

} // namespace

// Receives the log lines of the import and recognises a failure by the text of the line. The line
// has to start with FName in the same case, so FName must not change while the import runs. Only
// the first failure is kept, as later ones may merely follow from it.
void TCreateStructure::WriteImportLog(const QString& s)
{
    const QString failed = FName + QStringLiteral(".trnImport Failed. Error: ");
    // Drops the name and the four characters of ".trn": for FName "inv", "inv.trnImport Failed.
    // Error: x" becomes "Import Failed. Error: x".
    if (s.startsWith(failed) && importError.isEmpty())
        importError = s.mid(FName.size() + 4);
    if (f1 && f1->isOpen()) {
        f1->write((s + QStringLiteral("\r\n")).toUtf8());
        // Flushed line by line, so the log is up to date even if the run breaks off.
        f1->flush();
    }
}

// Uses a dataset of its own and leaves MXDS and DXDS alone. Both sides of the comparison are
// lowered, so the case of the name does not matter.
bool TCreateStructure::StructureExists(const QString& name)
{
    auto x = NewBufferedXDS(Qvp);
    TClientDataSet& cds = OpenRows(*x, QStringLiteral("select name from tstructs where ") + Qvp->dbm->gf->SQLLower
                                           + QStringLiteral("(name)=:name"),
                                   {name.toLower()});
    const bool found = !cds.IsEmpty();
    x->close();
    return found;
}

// Tells whether a DC of the structure FName has at least one field, fill grid, map or gen map. The
// union drops duplicates, so the count serves only as a test for more than zero.
bool TCreateStructure::DCHasElements(const QString& name)
{
    try {
        const QString L = Qvp->dbm->gf->SQLLower;
        TClientDataSet& cds = OpenRows(
            *DXDS,
            QStringLiteral("select count(*) cnt from (select transid, dcname from vw_field_informations"
                           " union select stransid, dcname from v_fillgrid"
                           " union select stransid, dcname from vw_mdmap"
                           " union select stransid, dcname from v_genmap) qvelements where ")
                + L + QStringLiteral("(transid)=:trnsid and dcname=:dcnme"),
            {FName.toLower(), name.toLower()});
        const bool has = Col(cds, "cnt").toDouble() > 0;
        DXDS->close();
        return has;
    } catch (const std::exception& e) {
        errstr = Cut199(ErrorMessage(e));
        throw EQvError(errstr);
    }
}

// Returns an empty string when each DC has an element, otherwise a message for the first that has
// none, in name order. A structure without DCs passes too; if its header row is also absent,
// BuildTStructNode reports that later.
QString TCreateStructure::CheckFieldExists(const QString& trnsid)
{
    QString result;
    // DCHasElements reads the structure's name from this field, so it must be set before the loop.
    FName = trnsid;
    TClientDataSet& cds = OpenRows(*MXDS, QStringLiteral("select name from vw_dc where ") + Qvp->dbm->gf->SQLLower
                                              + QStringLiteral("(transid)=:stransid order by name asc"),
                                   {trnsid.toLower()});
    QStringList names;
    for (; !cds.Eof(); cds.Next())
        names << Col(cds, "name");
    for (const QString& n : names)
        if (!DCHasElements(n)) {
            result = QStringLiteral("Unable to Create Structure - ") + n + QStringLiteral(" should have atleast one field");
            break;
        }
    MXDS->close();
    return result;
}

// Runs the whole build. Exceptions from the steps inside the try end up in errormsg, so the caller
// has to read it; with a fresh builder for each structure, an empty errormsg means success.
void TCreateStructure::SaveStructure(const QString& stransid)
{
    WriteTraceLine(QStringLiteral("SaveStructure starts"));
    FName = stransid;
    {
        TPropsXML p;
        pxml = p.ConstructXML();
    }
    const TXMLNodeList cat = pxml->DocumentElement().ChildNodes();
    tsNode = cat.FindNode(QStringLiteral("tstruct"));
    dcNode = cat.FindNode(QStringLiteral("dc"));
    fldNode = cat.FindNode(QStringLiteral("field"));
    fgNode = cat.FindNode(QStringLiteral("fillgrid"));
    genNode = cat.FindNode(QStringLiteral("genmap"));
    mdNode = cat.FindNode(QStringLiteral("mdmap"));
    try {
        TGeneralFunctions& gf = *Qvp->dbm->gf;
        fxml = LoadXMLData(QStringLiteral("<root pform=\"no\"></root>"));
        enode = fxml->DocumentElement();
        // Must precede the rest: it sets CreateDefPage, layout, createlview, menupos and menulist,
        // and it ends the run if the structure has no header row.
        BuildTStructNode();
        BuildDCNodes();
        // The value is inverted: isacoretrans "yes" sets CreateDefPage and gives "n", anything
        // else gives "y".
        enode.SetAttributes(QStringLiteral("defpage"), CreateDefPage ? QStringLiteral("n") : QStringLiteral("y"));
        const QString now = gf.ConvertToDBDateTime(Qvp->dbm->Connection->DbType, Qvp->dbm->GetServerDateTime());
        // Only a structure not yet in tstructs gets the creation stamp; for one already there,
        // just the update stamp is written. The question is asked before the import, which would
        // change the answer.
        if (!StructureExists(FName)) {
            enode.SetAttributes(QStringLiteral("createdon"), now);
            enode.SetAttributes(QStringLiteral("createdby"), gf.username);
        }
        enode.SetAttributes(QStringLiteral("updatedon"), now);
        enode.SetAttributes(QStringLiteral("updatedby"), gf.username);
        if (compnode) {
            // A deep copy, since the node belongs to the document of the previous definition,
            // which must stay as it is.
            enode.ChildNodes().Add(compnode.CloneNode(true));
        } else {
            cnode = enode.AddChild(QStringLiteral("comps"));
            cnode.SetAttributes(QStringLiteral("cat"), QStringLiteral("comps"));
            const TXMLNode head = cnode.AddChild(QStringLiteral("x__headtext"));
            const std::pair<const char*, const char*> attrs[] = {
                {"t", "lbl"}, {"p", "x__heading"}, {"c", "Test11"}, {"tlhw", "5,3,19,56"}, {"color", ""},
                {"font", "Tahoma,12,tfff"}};
            for (const auto& [n, v] : attrs)
                head.SetAttributes(QLatin1String(n), QLatin1String(v));
            AddDefaultToolbar(cnode);
        }
        if (iframenode) {
            enode.ChildNodes().Add(iframenode.CloneNode(true));
        } else {
            const TXMLNode f = enode.AddChild(QStringLiteral("iframes"));
            f.SetAttributes(QStringLiteral("cat"), QStringLiteral("iframes"));
            const QString l = layout.toLower();
            // "Header Tabbed" becomes "single" and "Header Tabbed Footer" becomes "double"; other
            // layouts pass in lower case, such as the "default" that BuildTStructNode puts in for
            // an empty one.
            f.SetAttributes(QStringLiteral("layout"), l == u"header tabbed"          ? QStringLiteral("single")
                                                      : l == u"header tabbed footer" ? QStringLiteral("double")
                                                                                     : l);
        }
        for (const TXMLNode* n : {&actnode, &dtasknode, &hlinknode})
            if (*n)
                enode.ChildNodes().Add(n->CloneNode(true));
        // Needs the finished document. It throws when the import fails, and then the old list view
        // is not removed and the menu order is not touched.
        ImportStructure();
        RemoveListView(FName);
        if (createlview)
            CreateListView();
        // BuildTStructNode has already lowered menupos, so a plain comparison is enough.
        if (menupos == u"insert before" || menupos == u"insert after")
            OrderMenuPage();
    } catch (const std::exception& e) {
        errormsg = ErrorMessage(e);
    }
    WriteTraceLine(QStringLiteral("SaveStructure ends"));
}

// Writes the header element from the structure's row in vw_tstructs and keeps the settings
// SaveStructure needs later. A missing row is an error, because nothing could be built without it.
void TCreateStructure::BuildTStructNode()
{
    try {
        TClientDataSet& r = OpenRows(*DXDS, QStringLiteral("select * from vw_tstructs where ") + Qvp->dbm->gf->SQLLower
                                                + QStringLiteral("(transid)=:ntransid"),
                                     {FName.toLower()});
        if (r.IsEmpty())
            throw EQvError(QStringLiteral("No records found"));
        const TXMLNode h = NewElement(FName, tsNode, "tstruct");
        Set(h, "a1", FName);
        FCaption = Col(r, "caption");
        Set(h, "a2", FCaption);
        Set(h, "a4", Col(r, "savecontrol"));
        Set(h, "a5", Col(r, "deletecontrol"));
        const TXMLNode a6 = Need(h, QStringLiteral("a6"));
        layout = Col(r, "layouttype");
        if (layout.isEmpty())
            layout = QStringLiteral("default");
        // Without tracking, a6 is just "False". With it, a6 carries attributes, and users or
        // fields are listed only if not all of them are tracked: a selectuserlist of "u1,u2" gives
        // a21 the children l1 = u1 and l2 = u2.
        if (Col(r, "trackchanges").toLower() != u"true") {
            a6.SetText(QStringLiteral("False"));
        } else {
            a6.SetAttributes(QStringLiteral("tchng"), QStringLiteral("y"));
            a6.SetAttributes(QStringLiteral("track"), QStringLiteral("t"));
            if (Col(r, "trackchangesmadeby").toLower() == u"all users")
                a6.SetAttributes(QStringLiteral("ausers"), QStringLiteral("t"));
            else
                AddItems(a6.AddChild(QStringLiteral("a21")), Col(r, "selectuserlist"));
            if (Col(r, "trackchangesfield").toLower() == u"all fields")
                a6.SetAttributes(QStringLiteral("aflds"), QStringLiteral("t"));
            else
                AddItems(a6.AddChild(QStringLiteral("a22")), Col(r, "selectfieldlist"));
        }
        Set(h, "a18", Flag(Col(r, "attachment")));
        const QString lv = Flag(Col(r, "listview"));
        Set(h, "a20", lv);
        createlview = lv == u"True";
        const QString wf = Flag(Col(r, "workflow"));
        Set(h, "a25", wf);
        // The workflow flag is stored twice, as a25 of the header and as T or F on the root.
        enode.SetAttributes(QStringLiteral("wflow"), wf == u"True" ? QStringLiteral("T") : QStringLiteral("F"));
        Set(h, "a24", Col(r, "schema"));
        Set(h, "a59", Col(r, "purpose").trimmed());
        CreateDefPage = Col(r, "isacoretrans").toLower() == u"yes";
        menupos = Col(r, "menuposition").toLower();
        menulist = Col(r, "menulist").toLower();
        accpage = !CreateDefPage;
        // r is the dataset behind DXDS, so every column has to be read before this close.
        DXDS->close();
        FindFolder();
    } catch (const std::exception& e) {
        errstr = Cut199(ErrorMessage(e));
        throw EQvError(errstr);
    }
}

// Adds one element for each DC in name order and after each one runs the four builders for its
// contents. The rows are first copied into a vector and MXDS is closed, so no query stays open
// while those builders run.
void TCreateStructure::BuildDCNodes()
{
    QString current;
    try {
        TClientDataSet& r = OpenRows(*MXDS, QStringLiteral("select * from vw_dc where ") + Qvp->dbm->gf->SQLLower
                                                + QStringLiteral("(transid)=:stransid order by name asc"),
                                     {FName.toLower()});
        struct Row {
            QString name, caption, tablename, asgrid, allowchange, adddcrows, deletedcrows, allowempty, purpose;
        };
        std::vector<Row> rows;
        for (; !r.Eof(); r.Next())
            rows.push_back({Col(r, "name"), Col(r, "caption"), Col(r, "tablename"), Col(r, "asgrid"),
                            Col(r, "allowchange"), Col(r, "adddcrows"), Col(r, "deletedcrows"), Col(r, "allowempty"),
                            Col(r, "purpose")});
        MXDS->close();
        for (const Row& d : rows) {
            // Remembered for the catch below, which puts the DC's name in front of the error text.
            current = d.name;
            const TXMLNode n = NewElement(d.name, dcNode, "dc");
            Set(n, "a1", d.name);
            Set(n, "a2", d.caption);
            // The DC's number is its name without the first two characters: "dc12" gives "12". It
            // does not depend on the row's position.
            Set(n, "a3", d.name.mid(2));
            Set(n, "a5", d.tablename);
            Set(n, "a6", Flag(d.asgrid));
            Set(n, "a7", Flag(d.allowchange));
            Set(n, "a26", Flag(d.adddcrows));
            Set(n, "a27", Flag(d.deletedcrows));
            Set(n, "a9", QStringLiteral("False"));
            Set(n, "a17", Flag(d.allowempty));
            Set(n, "a59", d.purpose.trimmed());
            BuildFieldNodes(d.name);
            BuildFillGridNodes(d.name);
            BuildGenMapNodes(d.name);
            BuildMDMapNodes(d.name);
        }
    } catch (const std::exception& e) {
        errstr = Cut199(ErrorMessage(e));
        throw EQvError(current + QStringLiteral(" - ") + errstr);
    }
}

// Sends the built document through the import and waits for its verdict, which arrives only
// through the log callback. Throws on failure, which SaveStructure turns into errormsg.
void TCreateStructure::ImportStructure()
{
    WriteTraceLine(QStringLiteral("ImportStructure Starts"));
    // The path is joined without a separator, so StartPath has to end with one. The file is
    // truncated at each run and holds only the latest log.
    f1 = std::make_unique<QFile>(Qvp->dbm->gf->StartPath + QStringLiteral("import.txt"));
    if (!f1->open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EQvError(QStringLiteral("Cannot create file ") + f1->fileName());
    // Closes the log on each way out, the throws included. f1 itself stays, which is why
    // WriteImportLog asks whether it is open.
    struct Closer {
        QFile* f;
        ~Closer() { f->close(); }
    } closer{f1.get()};
    WriteTraceLine(QStringLiteral("1"));
    // The import completes the document it is given (names, import dates, frame pages); it gets a
    // copy, so that the built document stays as built for the list view.
    const IXMLDocument idoc = LoadXMLData(fxml->XML());
    // Taken from the copy and not from fxml, so that changes made through this node reach the
    // document being imported.
    inode = idoc->DocumentElement().ChildNodes().FindNode(QStringLiteral("iframes"));
    FImportDiff = std::make_unique<TImportDiff>(Qvp, false);
    FImportStructDef = std::make_unique<TImportStructDef>(Qvp, false);
    if (inode) {
        FImportStructDef->servicename = servicename;
        FImportStructDef->layout = layout;
        FImportStructDef->inode = inode;
    }
    FImportStructDef->BindTo(*FImportDiff);
    SelectedTStruct = std::make_unique<TStringList>();
    SelectedPage = std::make_unique<TStringList>();
    // Only plain pointers are handed over; this object owns both lists and must keep them while
    // the import uses them.
    FImportDiff->SelectedTStruct = SelectedTStruct.get();
    FImportDiff->SelectedPage = SelectedPage.get();
    FImportDiff->CompareOnly = false;
    FImportDiff->CreateLog = false;
    FImportStructDef->CompareOnly = false;
    FImportStructDef->CreateLog = false;
    FImportDiff->WriteLog = [this](const QString& s) { WriteImportLog(s); };
    // Both importers report to the same function, so a failure logged by either is noticed.
    FImportStructDef->WriteLog = FImportDiff->WriteLog;
    FImportStructDef->AddedFrameNode = bool(iframenode);
    WriteTraceLine(QStringLiteral("2"));
    if (inode)
        FImportDiff->inode = inode;
    FImportDiff->servicename = servicename;
    // Cleared right before the import, because WriteImportLog keeps the first failure and an old
    // one would make this run count as failed.
    importError.clear();
    FImportDiff->ImportStructure(FName, idoc, QStringLiteral("trn"));
    WriteTraceLine(QStringLiteral("5"));
    // A failed import is the end of the run: no page, list view or order for a structure that
    // was not stored.
    if (!importError.isEmpty())
        throw EQvError(importError);
    if (!FolderName.isEmpty())
        CreateMenuPage();
    WriteTraceLine(QStringLiteral("ImportStructure Ends"));
}
