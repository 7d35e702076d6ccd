// Reading the definition: node lists, iview properties, page size, column lists, hyperlink and
// pivot columns, sub-total columns, columns kept out of view and the expression sets.
#include "uMarvexQuery.h"
#include "uMarvexQueryInternal.h"

#include "Errors.h"
#include "StringList.h"
#include "UMarvexEVAL.h"
#include "UserInterface.h"
#include "uDBManager.h"
#include "uDisplayTypes.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uValueStock.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

using namespace query;

// Both names are set before OpenTables, which passes them to the store, and LoadExprSets comes
// last because it reads the XMaster node that OpenTables finds. Unlike SetQueryName, this reads
// the definition again even when the name has not changed.
void TMarvexQuery::Open(const QString& pName, const QString& pCaption)
{
    fQueryName = pName;
    fQueryCaption = pCaption;
    parser->qvp = QvProvider;
    parser->valuestock->SetQueryMode(true);
    Trace(QStringLiteral("Reading definition ") + pName + QStringLiteral("-") + pCaption);
    OpenTables();
    LoadExprSets();
}

// Setting the name already held does nothing, so a repeated assignment costs no reload and keeps
// the caption given to Open. A new name also becomes the caption.
void TMarvexQuery::SetQueryName(const QString& Value)
{
    if (Value == fQueryName)
        return;
    fQueryCaption = Value;
    fQueryName = Value;
    parser->qvp = QvProvider;
    parser->valuestock->SetQueryMode(true);
    Trace(QStringLiteral(">>Reading defintion - ") + Value);
    OpenTables();
    LoadExprSets();
}

// OpenTables appends to the node lists, so without this a second reading would hold every sql,
// parameter and sub-total node twice.
void TMarvexQuery::ClearNodeLists()
{
    XSQLs.clear();
    XTotals.clear();
    XBalances.clear();
    XParams.clear();
}

// The order of the steps matters. The root's children are sorted into XMaster and the node lists
// first, FillColNames then builds the columns from them, and the hyperlink, pivot and sub-total
// steps after it look columns up by name.
void TMarvexQuery::OpenTables()
{
    ClearNodeLists();
    TGeneralFunctions& g = gf();
    const bool list = purpose == QLatin1String("list");
    // The store is asked only when no document is held; one that is already set is read as it
    // stands.
    if (!xml) {
        if (!list)
            xml = QvProvider->GetStructure(QStringLiteral("iviews"), fQueryName, fQueryCaption, purpose);
        else {
            // the store reports a missing list view in its own words; a list view's caller gets
            // the one message for "no list view of that structure"
            try {
                if (!tname.isEmpty())
                    xml = QvProvider->GetStructure(QStringLiteral("lviews"), fQueryName, fQueryCaption, purpose,
                                                   g.username, tname);
                else
                    xml = QvProvider->GetStructure(QStringLiteral("lviews"), fQueryName, fQueryCaption, purpose,
                                                   g.username);
            } catch (const EDefinitionNotAvailable&) {
                xml.reset();
            }
            // An empty root stands in for a list view that was not found, so the check below ends
            // both cases, missing and childless, with the same message.
            if (!xml)
                xml = LoadXMLData(QStringLiteral("<root/>"));
        }
        // xml is reset before the throw. Otherwise the childless document would stay in place and
        // a later call would skip the store and read it.
        if (list && (!xml || !xml->DocumentElement() || !xml->DocumentElement().HasChildNodes())) {
            xml.reset();
            throw EQvError(QStringLiteral("Parent List View not found for the structure [") + fQueryName
                           + QStringLiteral("]. Please check structure definition"));
        }
        if (!xml)
            throw EQvError(QStringLiteral("iviews [") + fQueryName + QStringLiteral("] is not available"));
        // Outside service mode the provider's own name and caption replace those asked for. The
        // page size file and the .niv file are then looked up under the replaced name.
        if (!g.IsService) {
            fQueryName = QvProvider->GetStructName;
            fQueryCaption = QvProvider->GetStructCaption;
        }
    }
    const TXMLNode root = xml->DocumentElement();
    cnode = root.ChildNodes().FindNode(QStringLiteral("comps"));
    if (cnode) {
        if (btnaccessnode && cnode.HasChildNodes())
            ApplyButtonAccess();
    } else {
        // A definition without a comps node gets an empty one, so cnode is valid from here on
        // whichever way the test went.
        cnode = root.AddChild(QStringLiteral("comps"));
        cnode.SetAttributes(QStringLiteral("cat"), QStringLiteral("comps"));
        cnode.SetAttributes(QStringLiteral("localnum"), QStringLiteral("0"));
    }
    actnode = root.ChildNodes().FindNode(QStringLiteral("actions"));
    eNode = root;
    // Reset first, so that a definition without hyperlinks does not keep the node of the one read
    // before.
    hnode = TXMLNode();
    HLinkColColor = parser->GetVarValue(QStringLiteral("Qvp_HyperLinkColColor")).trimmed();
    for (TXMLNode x : root.ChildNodes()) {
        if (x.NodeType() != ntElement)
            continue;
        xNode = x;
        const QString cat = x.Attributes(QStringLiteral("cat"));
        if (cat == QLatin1String("hyperlinks") || x.NodeName() == QLatin1String("hyperlinks"))
            hnode = x;
        if (cat == QLatin1String("iview")) {
            XMaster = x;
            if (x.HasAttribute(QStringLiteral("block")))
                block = x.Attributes(QStringLiteral("block"));
            QueryMasterName = ChildText(x, QStringLiteral("a0"));
            QueryCaption = ChildText(x, QStringLiteral("a2"));
            if (QueryCaption.isEmpty())
                QueryCaption = fQueryCaption;
            if (IsTrueText(ChildText(x, QStringLiteral("a11"))))
                GTotal = true;
            hideFirstCol = IsTrueText(ChildText(x, QStringLiteral("a63")));
            hideColLines = IsTrueText(ChildText(x, QStringLiteral("a64")));
            // An empty a60 gives one fixed row. SetPivotProps can raise this to 2 later, so it has
            // to run after this loop.
            const QString a60 = ChildText(x, QStringLiteral("a60"));
            rfixedrow = a60.isEmpty() ? 1 : WholeNumber(a60);
            rowseparator = IsTrueText(ChildText(x, QStringLiteral("a10"))) || purpose == QLatin1String("list");
            // Text and presence are passed separately because an absent a51 and an empty one lead
            // to different page sizes.
            ApplyPageSizeRule(ChildText(x, QStringLiteral("a51")), HasChild(x, QStringLiteral("a51")));
            rowheight = ChildText(x, QStringLiteral("a50"));
        } else if (cat == QLatin1String("sql") || cat == QLatin1String("expr")) {
            XSQLs.push_back(x);
        } else if (cat == QLatin1String("params")) {
            XParams.push_back(x);
        } else if (cat == QLatin1String("subtotals")) {
            XTotals.push_back(x);
        }
    }
    displayParamWin = false;
    Default_displayParamWin = false;
    if (IsTrueText(ChildText(XMaster, QStringLiteral("a57")))) {
        displayParamWin = true;
        Default_displayParamWin = true;
    }
    // When the parent's variables say the parameters were given, they count as accepted and
    // InitParamValues leaves them alone. A definition that asks for the parameter window through
    // a57 overrides this.
    if (ParentParser && ParentParser->GetVarValue(QStringLiteral("paramgiven")) == QLatin1String("yes")
        && !Default_displayParamWin)
        ParamsAccepted = true;
    XFontColor = root.ChildNodes().FindNode(QStringLiteral("fontcolor"));
    xRunTimePopup = root.ChildNodes().FindNode(QStringLiteral("popupmenu"));
    XSplView = root.ChildNodes().FindNode(QStringLiteral("splview"));
    // Mobile web-service mode is not served by this program (the flag stays false).
    if (LoadColumnDetailsFromFile)
        LoadColumnDetailsFromFile();
    // From here on the steps work on Cols. FillColNames must come first, since the lookups that
    // follow would find no column, or those of an earlier definition.
    FillColNames();
    SetHlinkColumns();
    SetPivotProps();
    // Just the exact lower-case text "true" switches this on. MatchRelationRows then compares
    // relation keys with their case kept.
    AbsCheck = HasChild(XMaster, QStringLiteral("a41")) && ChildText(XMaster, QStringLiteral("a41")) == QLatin1String("true");
    FillTotCols();
    NotInView.clear();
    // Both names become part of a path, so a name that fails the test leaves NotInView empty.
    // There is no separator between them: application "crm" and query "orders" give
    // Views/crmorders.niv.
    if (IsSafePathPart(fQueryName) && IsSafePathPart(g.AppName)) {
        const QString niv = g.StartPath + QStringLiteral("Views/") + g.AppName + fQueryName + QStringLiteral(".niv");
        if (QFileInfo::exists(niv)) {
            TStringList l;
            l.LoadFromFile(niv);
            for (int i = 0; i < l.Count(); ++i)
                NotInView.append(l[i]);
        }
    }
}

// Picks the page size from the first source that applies: -1 or an absent a51 means 0 with a full
// fetch; a service caller takes a51 alone; otherwise the user's page size file, a51, the local
// properties and finally 500 are tried in that order.
void TMarvexQuery::ApplyPageSizeRule(const QString& a51, bool hasA51)
{
    TGeneralFunctions& g = gf();
    if (a51 == QLatin1String("-1")) {
        pagesize = 0;
        fetch_fullrec = true;
        return;
    }
    if (g.IsService) {
        // With an empty a51 a service caller keeps the page size it already had.
        if (!a51.isEmpty())
            pagesize = WholeNumber(a51);
        return;
    }
    if (!hasA51) {
        pagesize = 0;
        fetch_fullrec = true;
        return;
    }
    QString v;
    if (IsSafePathPart(fQueryName) && IsSafePathPart(g.AppName)) {
        const QString file = g.QuveraPath + QStringLiteral("Params/") + g.AppName + QStringLiteral("/") + fQueryName
                             + QStringLiteral("pagesize.txt");
        if (QFileInfo::exists(file)) {
            QFile f(file);
            if (!f.open(QIODevice::ReadOnly)) {
                // Told to the user; the rule goes on as if the file said nothing.
                ShowMessage(f.errorString());
            } else {
                QTextStream ts(&f);
                const QString line = ts.readLine();
                // The value is the text between the first and second equals signs of the first
                // line: "rows=250=x" gives 250, and "rows=All" gives 0. A line without an equals
                // sign leaves v empty.
                const qsizetype eq = line.indexOf(u'=');
                if (eq >= 0) {
                    v = line.mid(eq + 1);
                    const qsizetype eq2 = v.indexOf(u'=');
                    if (eq2 >= 0)
                        v = v.left(eq2);
                    if (v == QLatin1String("All"))
                        v = QStringLiteral("0");
                }
            }
        }
    }
    // v is also empty here when the file is missing, could not be opened or has nothing after its
    // equals sign, so all of these fall back in the same way.
    if (v.isEmpty()) {
        if (!a51.isEmpty())
            v = a51;
        else if (g.LocalProps && g.LocalProps.ChildNodes().FindNode(QStringLiteral("pagesize")))
            v = ChildText(g.LocalProps, QStringLiteral("pagesize"));
        else
            v = QStringLiteral("500");
    }
    if (v.isEmpty())
        v = QStringLiteral("0");
    pagesize = WholeNumber(v);
}

// Rebuilds the column lists from the definition's column nodes. XCol and QColNo are set before
// LoadColData runs for a node, and the numbers count from 1 in the order the nodes are taken.
void TMarvexQuery::FillColNames()
{
    ColNames.clear();
    ColTypes.clear();
    Cols.clear();
    totColWidth = 0;
    int c = 1;
    auto take = [&](const TXMLNode& x, const QString& cat) {
        XCol = x;
        QColNo = c;
        // Names are kept in lower case; FillDynamicParams relies on this when it searches the list
        // for a lower-cased placeholder name.
        ColNames.append(ChildText(x, QStringLiteral("a2")).toLower());
        ColTypes.append(ChildText(x, QStringLiteral("a4")).left(1).toUpper());
        LoadColData(cat);
        ++c;
    };
    if (!bColDetFromFile || !slColWidth) {
        for (TXMLNode x : eNode.ChildNodes()) {
            const QString cat = x.Attributes(QStringLiteral("cat"));
            if (cat == QLatin1String("querycol") || cat == QLatin1String("column"))
                take(x, cat);
        }
    } else {
        // Here the width list sets both the order and the choice of columns. A column it does not
        // name is left out, and a name without a node is skipped without using up a column number.
        for (int i = 0; i < slColWidth->Count(); ++i) {
            const TXMLNode x = eNode.ChildNodes().FindNode(slColWidth->Names(i));
            if (x)
                take(x, x.Attributes(QStringLiteral("cat")));
        }
    }
}

// Matches access entries to buttons by node name: "h" takes the button out of comps, "d" marks it
// with dis="yes", and other values leave it as it is. The loop walks the access nodes, so removing
// a child of cnode does not disturb it.
void TMarvexQuery::ApplyButtonAccess()
{
    for (TXMLNode b : btnaccessnode.ChildNodes()) {
        if (!b.HasAttribute(QStringLiteral("a")))
            continue;
        const QString a = b.Attributes(QStringLiteral("a"));
        const TXMLNode c = cnode.ChildNodes().FindNode(b.NodeName());
        if (!c)
            continue;
        if (a == QLatin1String("h"))
            cnode.ChildNodes().Remove(c);
        else if (a == QLatin1String("d"))
            c.SetAttributes(QStringLiteral("dis"), QStringLiteral("yes"));
    }
}

// Stores the columns that start sub-totals as numbers in text form, counted from 1. A sub-total
// whose a1 names no known column is left out.
void TMarvexQuery::FillTotCols()
{
    TotCols->Clear();
    for (const TXMLNode& t : XTotals) {
        XTotal = t;
        const int c = GetColNo(ChildText(t, QStringLiteral("a1")));
        if (c > 0)
            TotCols->Add(QString::number(c));
    }
}

// Splits a6 into trimmed lines. Lines that begin with a brace are lower-cased while the others
// keep their case, and blank lines stay in the list as empty entries.
void TMarvexQuery::LoadExprSets()
{
    ExprSetList.clear();
    TStringList lines;
    lines.SetText(ChildText(XMaster, QStringLiteral("a6")));
    for (int i = 0; i < lines.Count(); ++i) {
        QString l = lines[i].trimmed();
        if (l.startsWith(u'{'))
            l = l.toLower();
        ExprSetList.append(l);
    }
}

void TMarvexQuery::SetPivotProps()
{
    pivot = GetColNo(QStringLiteral("pivot"));
    if (pivot == -1)
        pivot = GetColNo(QStringLiteral("pivotcol"));
    if (pivot == -1)
        return;
    // GetColNo counts from 1, while pivot is an index into Cols from here on, with -1 for a report
    // without a pivot.
    pivot = pivot - 1;
    bPerfData = false;
    // Both lists share one index, a pivot value and the first column of its block, so they must be
    // emptied together.
    if (pivotvals) {
        pivotvals->clear();
        valcols->clear();
    } else {
        pivotvals = std::make_unique<QStringList>();
        valcols = std::make_unique<QStringList>();
    }
    // Fixed before any pivot value adds columns, so it keeps marking the last column of the
    // definition. With five columns and the pivot third, pivot is 2 and LastDataCol is 4; the
    // difference of 2 calls for a second heading row.
    LastDataCol = int(Cols.size()) - 1;
    if (LastDataCol - pivot >= 1) {
        if (fStringGrid)
            fStringGrid->SetRowCount(fStringGrid->RowCount() + 1);
        rfixedrow = 2;
    }
    // One pivot row is gathered from many result rows, so cutting the result into SQL pages would
    // split it.
    gf().IViewSQLPagination = false;
}

// Links a column to its companion by name: if "custname_hlink" sits at index 4, the column
// "custname" gets HlinkColNo 4, counted from 0. A companion without a matching column is ignored.
void TMarvexQuery::SetHlinkColumns()
{
    for (int i = 0; i < int(Cols.size()); ++i) {
        const QString name = Cols[i]->columnname;
        if (!name.toLower().endsWith(QLatin1String("_hlink")))
            continue;
        const QString linked = name.left(name.toLower().indexOf(QLatin1String("_hlink")));
        if (TColData* c = GetColData(linked))
            c->HlinkColNo = i;
    }
}

bool TMarvexQuery::HasWkidColumn() const
{
    return GetColData(QStringLiteral("wkid")) != nullptr;
}
