// TStructDef: fill grids and pop grids read from their elements into TFg and TPopgrid records.
#include "uStructDef.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uXDS.h"
#include "uStructDefProps.h"

using namespace StructDefProps;

namespace {

int AddRowsMode(const QString& text)
{
    if (text == QLatin1String("Initialize grid and add"))
        return 2;
    if (text == QLatin1String("Append rows to grid") || text == QLatin1String("Append selected rows to grid"))
        return 3;
    return 1; // "Add only when grid is empty" and every text outside the list
}

} // namespace

void TStructDef::LoadFillGrid(const TXMLNode& node)
{
    if (!node)
        return;
    TGeneralFunctions* gf = qvprovider->dbm->gf;
    auto g = std::make_unique<TFg>();
    g->fname = node.NodeName();
    g->name = Prop(node, QStringLiteral("a4"));

    const TXMLNode sqlNode = node.ChildNodes().FindNode(QStringLiteral("a5"));
    TStringList lines;
    if (sqlNode && sqlNode.HasChildNodes())
        AddChildValues(sqlNode, lines);
    else if (!Trim(sqlNode.Text()).isEmpty())
        lines.Add(sqlNode.Text());
    const QString sql = lines.Text();
    if (lines.Count() > 0 && !Trim(sql).isEmpty()) {
        g->q.reset(qvprovider->dbm->GetXDS(nullptr));
        g->q->SetBuffered(true);
        g->q->SetCDSName(QStringLiteral("nolds_") + Transid + QStringLiteral("_") + g->fname);
        // The query is prepared only; the data-entry engine fills its parameters and opens it.
        g->q->CDS->SetCommandText(sql);
        if (sql.contains(QLatin1Char('{')) || sql.contains(QLatin1String("(:"))) {
            g->SQLText = g->q->CDS->CommandText();
            g->HasParams = true;
            g->DynamicParams = true;
        } else {
            g->HasParams = g->q->CDS->Params().Count() > 0;
        }
        g->ParamNames = sqlNode.Attributes(QStringLiteral("plist"));
    }

    g->FromIView = PropIsTrue(node, QStringLiteral("a2"));
    g->MultiSelect = PropIsTrue(node, QStringLiteral("a8"));
    g->AutoShow = PropIsTrue(node, QStringLiteral("a9"));
    g->ValidateRow = PropIsTrue(node, QStringLiteral("a11"));
    g->ExecuteOnSave = PropIsTrue(node, QStringLiteral("a13"));
    g->firmbind = PropIsTrue(node, QStringLiteral("a14"));
    g->SelectAllRows = PropIsTrue(node, QStringLiteral("a20"));

    // A frame is named "dc" and its number.
    g->TargetDcName = Prop(node, QStringLiteral("a6"));
    g->TargetFrame = gf->strtointz(g->TargetDcName.mid(2));
    g->SourceDcName = Prop(node, QStringLiteral("a10"));
    g->SourceFrame = gf->strtointz(g->SourceDcName.mid(2));

    g->SelectOn = Prop(node, QStringLiteral("a15"));
    g->cAddRows = Trim(Prop(node, QStringLiteral("a18")));
    if (g->cAddRows.isEmpty())
        g->cAddRows = QStringLiteral("Add only when grid is empty");
    g->AddRows = AddRowsMode(g->cAddRows);

    const QString footer = Prop(node, QStringLiteral("a16"));
    if (!Trim(footer).isEmpty())
        g->FooterStr = footer;
    g->VExp = Trim(Prop(node, QStringLiteral("a17")));

    const TXMLNode mapNode = node.ChildNodes().FindNode(QStringLiteral("a7"));
    g->Map = std::make_unique<TStringList>();
    g->Caps = std::make_unique<TStringList>();
    if (mapNode) {
        const bool hasWidth = mapNode.HasAttribute(QStringLiteral("width"));
        const QString width = mapNode.Attributes(QStringLiteral("width"));
        const TXMLNodeList lines = mapNode.ChildNodes();
        for (int i = 0; i < lines.Count(); ++i) {
            const TXMLNode line = lines.Nodes(i);
            if (line.NodeType() != ntElement)
                continue;
            const QString source = line.Text();
            g->Map->Add(line.NodeName() + QLatin1Char('=') + source);
            if (hasWidth)
                g->colwidths += width + QLatin1Char(',');
            if (line.HasAttribute(QStringLiteral("cap")))
                g->Caps->Add(source + QLatin1Char('=') + line.Attributes(QStringLiteral("cap")));
        }
        g->Groupfield = mapNode.Attributes(QStringLiteral("gfld"));
    }

    // fg refers to the record only once it is in fgs, so a load that stops part-way leaves fg
    // at the last complete fill grid instead of at a freed one.
    fgs.push_back(std::move(g));
    fg = fgs.back().get();
}

int TStructDef::LoadPopGrid(const TXMLNode& node)
{
    const TXMLNode pop = node.ChildNodes().FindNode(QStringLiteral("a9"));
    if (!pop || pop.Attributes(QStringLiteral("pop")) != QLatin1String("t"))
        return -1;
    auto p = std::make_unique<TPopgrid>();
    p->popname = pop.NodeName();
    p->FrameNo = StrToInt(Prop(node, QStringLiteral("a3")));

    const TXMLNodeList props = pop.ChildNodes();
    p->Heading = props.FindNode(QStringLiteral("a18")).Text();
    p->Parent = props.FindNode(QStringLiteral("a19")).Text();
    p->ParentFrameNo = StrToInt(p->Parent.mid(2, 3));
    p->ParentField = props.FindNode(QStringLiteral("a20")).Text();
    p->Popcond = props.FindNode(QStringLiteral("a23")).Attributes(QStringLiteral("cond"));
    p->ShowButtons = props.FindNode(QStringLiteral("a21")).Text();
    p->AutoShow = props.FindNode(QStringLiteral("a22")).Text() == QLatin1String("True");

    const TXMLNode autoFill = props.FindNode(QStringLiteral("a24"));
    p->FirmBind = autoFill.Attributes(QStringLiteral("firm")) == QLatin1String("t");
    p->AutoFillFld = autoFill.Attributes(QStringLiteral("auto")) == QLatin1String("t");
    p->keyCols = autoFill.Attributes(QStringLiteral("kcol"));
    if (autoFill && autoFill.HasChildNodes()) {
        p->AutoFill = std::make_unique<TStringList>();
        AddChildValues(autoFill, *p->AutoFill);
    }

    const TXMLNode display = props.FindNode(QStringLiteral("a25"));
    p->DispField = display.Attributes(QStringLiteral("disp"));
    p->SumFormat = display.Attributes(QStringLiteral("sum"));
    p->Delimiter = display.Attributes(QStringLiteral("deli"));

    popgrids.push_back(std::move(p));
    popgrid = popgrids.back().get();
    const int index = int(popgrids.size()) - 1;

    TGeneralFunctions* gf = qvprovider->dbm->gf;
    for (int i = 1;; ++i) {
        const QString name = Trim(gf->GetNthString(popgrid->ParentField, i));
        if (name.isEmpty())
            break;
        if (const pFld f = GetField(name)) {
            f->PopIndex = index;
            f->IsParentField = true;
        }
    }
    if (const pFld f = GetField(popgrid->DispField)) {
        f->PopIndex = index;
        f->DispField = true;
    }
    if (const pFld f = GetField(popgrid->ShowButtons)) {
        f->PopIndex = index;
        f->IsBtnField = true;
        popgrid->PopAt = f->orderno;
        const int parent = popgrid->ParentFrameNo - 1;
        if (parent < 0 || parent >= int(frames.size()))
            throw EQvError(QStringLiteral("List index out of bounds (%1)").arg(parent));
        frames[size_t(parent)]->PopParent = index;
    }
    return index;
}

pfg TStructDef::CreateFgsInActions(const QString& fgname)
{
    try {
        if (!fXML)
            return nullptr;
        const TXMLNode node = fXML->DocumentElement().ChildNodes().FindNode(fgname);
        if (!node)
            return nullptr;
        LoadFillGrid(node);
        // On demand the fields the map fills may not be made yet.
        QuickLoadFgMapFlds();
        return fg;
    } catch (...) {
        return nullptr;
    }
}
