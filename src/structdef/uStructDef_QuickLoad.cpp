// TStructDef: on-demand loading. The definition document stays as it is; frames and fields are
// made from it when they are asked for, and three lists parallel to frames and flds record
// which (CreatedDcs: the frames' a3 texts; CeatedFlds: the fields' lower-cased names;
// FldCreaedOrder: the positions of the fields' elements, ascending).
#include "uStructDef.h"

#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "TextUtils.h"
#include "UParse.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uStructDefProps.h"

using namespace StructDefProps;

namespace {

// The index of s in the list, compared exactly; -1 when absent or without a list.
int ExactIndex(const TStringList* list, const QString& s)
{
    if (!list)
        return -1;
    for (int i = 0; i < list->Count(); ++i)
        if (list->Strings(i) == s)
            return i;
    return -1;
}

} // namespace

TXMLNode TStructDef::RootChild(const QString& name) const
{
    if (!fXML || name.isEmpty())
        return {};
    return fXML->DocumentElement().ChildNodes().FindNode(name);
}

TXMLNode TStructDef::FindFieldElement(const QString& fieldname)
{
    if (!fXML || fieldname.isEmpty())
        return {};
    const TXMLNodeList children = fXML->DocumentElement().ChildNodes();
    if (const TXMLNode exact = children.FindNode(fieldname))
        return exact;
    const QString lower = LowerCase(fieldname);
    if (const TXMLNode lowered = children.FindNode(lower))
        return lowered;
    // The lower-cased names by position; made again when children were added since (the
    // hyperlink reader appends one).
    if (!tmpSXMLMade || tmpSXML.size() != children.Count()) {
        tmpSXML.clear();
        tmpSXML.reserve(children.Count());
        for (const TXMLNode& c : children)
            tmpSXML << (c.NodeType() == ntElement ? LowerCase(c.NodeName()) : QString());
        tmpSXMLMade = true;
    }
    const qsizetype i = tmpSXML.indexOf(lower);
    return i < 0 ? TXMLNode() : children.Nodes(int(i));
}

pFld TStructDef::GetField(const QString& fieldname)
{
    if (!quickload) {
        const int i = GetFieldIndex(fieldname);
        return i < 0 ? nullptr : flds[size_t(i)].get();
    }
    const QString key = LowerCase(fieldname);
    const int i = ExactIndex(CeatedFlds.get(), key);
    if (i >= 0)
        return i < int(flds.size()) ? flds[size_t(i)].get() : nullptr;
    // A field met again through its own dependents while it is being made is not made twice.
    if (FBuilding.contains(key))
        return nullptr;
    const TXMLNode node = FindFieldElement(fieldname);
    if (!node)
        return nullptr;
    SetCurrentDc(node.Attributes(QStringLiteral("dcno")));
    QuickLoadField(node);
    return fld;
}

void TStructDef::CreateSelectedFlds(const QString& act, const QString& sname, const QString& fldlist,
                                    const QString& visibleDCs, const QString& fglist, const QString& fillgriddc)
{
    const TXMLNode root = fXML ? fXML->DocumentElement() : TXMLNode();
    if (!root)
        throw EQvError(QStringLiteral("Structure \"%1\" holds no definition document to load fields from on demand")
                           .arg(Transid));
    if (!CeatedFlds || !CreatedDcs || !FldCreaedOrder)
        throw EQvError(QStringLiteral("Structure \"%1\" was not made for on-demand loading").arg(Transid));
    if (!Parser)
        throw EQvError(QStringLiteral("Structure \"%1\" has no evaluator (Parser) for fields made on demand").arg(Transid));

    GetDependants = false;
    TXMLNode props = RootChild(sname);
    if (!props)
        props = root.ChildNodes().Nodes(0);
    LoadStructProps(props);

    if (act == QLatin1String("fload")) {
        GetPList = true;
        ForDep = true;
        QuickLoadAllDcs();
        QuickLoadFldList(fldlist, visibleDCs, fglist);
    } else if (act == QLatin1String("dep")) {
        ForDep = true;
        GetDependants = true;
        QuickLoadAllDcs();
        QuickLoadFldList(fldlist, visibleDCs, fglist);
    } else if (act == QLatin1String("dcload")) {
        GetDependants = true;
        QuickLoadAllDcs();
        if (!fillgriddc.isEmpty())
            QuickLoadFgDcsForDcLoad(fldlist, QString(), fillgriddc, fglist);
        else if (!fglist.isEmpty())
            QuickLoadFgDcsForDcLoad(fldlist, visibleDCs, QString(), fglist);
    } else {
        QuickLoadAllDcs();
    }
    GetDependants = false;
    quickload = true;
}

void TStructDef::QuickLoadAllDcs()
{
    // dc1, dc2, ... up to the first number without an element.
    for (int n = 1;; ++n) {
        const TXMLNode dc = RootChild(QStringLiteral("dc") + IntToStr(n));
        if (!dc)
            return;
        QuickLoadDC(dc);
        for (TXMLNode c = dc.NextSibling(); c; c = c.NextSibling()) {
            if (c.NodeType() == ntElement && c.Attributes(QStringLiteral("cat")) == QLatin1String("field")) {
                QuickLoadField(c);
                break;
            }
        }
    }
}

void TStructDef::QuickLoadFldList(const QString& fldlist, const QString& visibleDCs, const QString& fglist)
{
    const TGeneralFunctions& gf = *GF();
    QString done; // the frames handled, each followed by ","
    int i = 1;
    bool fillGridsWalked = false;
    for (int n = 1;; ++n) {
        const QString piece = gf.GetNthString(fldlist, n);
        if (piece.isEmpty())
            break;
        const TXMLNode node = RootChild(piece);
        if (!node)
            continue;
        const QString d = node.Attributes(QStringLiteral("dcno"));
        if (!done.contains(QStringLiteral("dc") + d + QLatin1Char(','))) {
            const int last = StrToInt(d);
            for (; i <= last; ++i) {
                const QString dc = QStringLiteral("dc") + IntToStr(i);
                QString r;
                if (!visibleDCs.isEmpty() && !fglist.isEmpty() && visibleDCs.contains(dc) && fglist.contains(dc)) {
                    r = QuickLoadFgDcs(fldlist, QString(), dc, fglist);
                    fillGridsWalked = true;
                }
                if (!r.isEmpty()) {
                    done += r + QLatin1Char(',');
                } else {
                    QuickLoadDC(RootChild(dc));
                    done += dc + QLatin1Char(',');
                }
            }
        }
        SetCurrentDc(d);
        if (GetPList)
            QuickLoadParents();
        QuickLoadField(node);
    }
    if (!fillGridsWalked)
        QuickLoadFgDcs(fldlist, visibleDCs, QString(), fglist);
}

QString TStructDef::QuickLoadFgDcs(const QString& fldlist, const QString& visibleDCs, const QString& dcname,
                                   const QString& fglist)
{
    const TGeneralFunctions& gf = *GF();
    QString result;
    for (int n = 1;; ++n) {
        const QString entry = gf.GetNthString(fglist, n);
        if (entry.isEmpty())
            break;
        const qsizetype accent = entry.indexOf(QChar(0x60));
        const QString frame = accent < 0 ? QString() : entry.left(accent);
        const QString grid = accent < 0 ? entry : entry.mid(accent + 1);
        const QString no = frame.mid(2);
        if (frame == dcname) {
            SetCurrentDc(no);
            QuickLoadDcFlds(no, fldlist);
            if (frame != grid) {
                LoadFillGrid(RootChild(grid));
                QuickLoadFgMapFlds();
            }
            result += QLatin1Char(',') + frame + QLatin1Char(',');
            break;
        }
        if (visibleDCs.contains(QLatin1Char('\'') + frame + QLatin1Char('\''))) {
            SetCurrentDc(no);
            QuickLoadDcFlds(no, fldlist);
            LoadFillGrid(RootChild(grid));
            QuickLoadFgMapFlds();
            result += QLatin1Char(',') + frame + QStringLiteral(",,");
        }
    }
    return result;
}

QString TStructDef::QuickLoadFgDcsForDcLoad(const QString& fldlist, const QString& visibleDCs,
                                            const QString& fillgriddc, const QString& fglist)
{
    const QString result = QuickLoadFgDcs(fldlist, visibleDCs, fillgriddc, fglist);
    if (result.isEmpty() && !fldlist.isEmpty()) {
        const QString no = fillgriddc.mid(2);
        SetCurrentDc(no);
        QuickLoadDcFlds(no, fldlist);
    }
    return result;
}

void TStructDef::QuickLoadDcFlds(const QString& dcno, const QString& fldlist)
{
    if (const TXMLNode dc = RootChild(QStringLiteral("dc") + dcno)) {
        for (TXMLNode c = dc.NextSibling(); c; c = c.NextSibling()) {
            if (c.Attributes(QStringLiteral("dcno")) != dcno)
                break;
            QuickLoadField(c);
        }
    }
    if (ForDep)
        return;
    const TGeneralFunctions& gf = *GF();
    for (int n = 1;; ++n) {
        const QString piece = gf.GetNthString(fldlist, n);
        if (piece.isEmpty())
            break;
        if (const TXMLNode node = RootChild(piece)) {
            SetCurrentDc(node.Attributes(QStringLiteral("dcno")));
            QuickLoadField(node);
        }
    }
}

void TStructDef::QuickLoadFgMapFlds()
{
    // Only a structure made for on-demand loading is missing the map's fields; a full load
    // holds them all.
    if (!fg || !CeatedFlds)
        return;
    for (int i = 0; i < fg->Map->Count(); ++i)
        QuickLoadField(RootChild(fg->Map->Names(i)));
}

void TStructDef::QuickLoadParents()
{
    if (!fld)
        return;
    const TGeneralFunctions& gf = *GF();
    const QString parents = ParentList->Values(fld->FieldName);
    for (int n = 1;; ++n) {
        const QString piece = gf.GetNthString(parents, n);
        if (piece.isEmpty())
            return;
        GetField(piece);
    }
}

void TStructDef::SetCurrentDc(const QString& dcno)
{
    const int i = ExactIndex(CreatedDcs.get(), dcno);
    if (i >= 0 && i < int(frames.size()))
        frm = frames[size_t(i)].get();
}

void TStructDef::QuickLoadDC(const TXMLNode& node)
{
    if (!node)
        return;
    const QString k = Prop(node, QStringLiteral("a3"));
    const int i = ExactIndex(CreatedDcs.get(), k);
    if (i >= 0 && i < int(frames.size())) {
        frm = frames[size_t(i)].get();
        return;
    }
    LoadDC(node);
    if (CreatedDcs)
        CreatedDcs->Add(k);
}

void TStructDef::QuickLoadField(const TXMLNode& node)
{
    fld = nullptr;
    if (!FldLoadedDuringStructLoad || !node || node.Attributes(QStringLiteral("cat")) != QLatin1String("field"))
        return;
    const QString name = Prop(node, QStringLiteral("a1"));
    const QString key = LowerCase(name);
    if (const int j = ExactIndex(CeatedFlds.get(), key); j >= 0 && j < int(flds.size())) {
        fld = flds[size_t(j)].get();
        return;
    }
    if (!CeatedFlds || !FldCreaedOrder)
        throw EQvError(QStringLiteral("Structure \"%1\" was not made for on-demand loading").arg(Transid));
    if (!Parser)
        throw EQvError(QStringLiteral("Structure \"%1\": the field \"%2\" cannot be made on demand without an "
                                      "evaluator (Parser)")
                           .arg(Transid, name));
    if (!frm)
        throw EQvError(QStringLiteral("Structure \"%1\": the field \"%2\" has no frame made before it").arg(Transid, name));

    const int N = fXML->DocumentElement().ChildNodes().IndexOf(node);
    const pfrm own = frm;
    auto made = std::make_unique<TFld>();
    fld = made.get();
    FBuilding << key;
    try {
        ReadField(*made, node, true);
    } catch (...) {
        FBuilding.removeOne(key);
        fld = nullptr;
        frm = own;
        throw;
    }
    FBuilding.removeOne(key);
    // Reading the field may have made others (its dependents), each in its own frame.
    frm = own;
    fld = made.get();
    TFld& f = *made;

    if (!f.readonly && !f.hidden)
        LastFieldNo = int(flds.size());
    if (LowerCase(f.FieldName.left(3)) == QLatin1String("old"))
        oldfieldslist += f.FieldName + QLatin1Char(',');
    Parser->RegisterVar(f.FieldName, f.DataType.isEmpty() ? QChar() : f.DataType[0], QString());
    if (!f.cexp.isEmpty())
        f.Exprn = Parser->Prepare(f.cexp);
    if (!f.cvalexp.isEmpty())
        f.ValExprn = Parser->Prepare(f.cvalexp);
    if (frm->StartIndex == -1)
        frm->StartIndex = fcount;
    f.orderno = N;
    if (priorfrmno != frm->FrameNo) {
        priorfrmno = frm->FrameNo;
        MakeProperStartIndex();
    }

    // In document order: after the element before it when that one is made, else before the
    // first field of a later element.
    int at = ExactIndex(FldCreaedOrder.get(), IntToStr(N - 1));
    if (at >= 0) {
        ++at;
    } else {
        at = FldCreaedOrder->Count();
        for (int j = 0; j < FldCreaedOrder->Count(); ++j) {
            if (StrToInt(FldCreaedOrder->Strings(j)) >= N) {
                at = j;
                break;
            }
        }
    }
    flds.insert(flds.begin() + at, std::move(made));
    FFieldIndex.Reset();
    CeatedFlds->Insert(at, key);
    FldCreaedOrder->Insert(at, IntToStr(N));
    ++frm->FieldCount;
    ++fcount;
}

void TStructDef::MakeProperStartIndex()
{
    int start = 0;
    for (size_t p = 1; p < frames.size(); ++p) {
        start += frames[p - 1]->FieldCount;
        frames[p]->StartIndex = start;
    }
}
