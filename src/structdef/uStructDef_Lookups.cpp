// TStructDef: the readers that turn property texts of field elements into the lists the engine
// consults at run time (mode of entry, dependents and parents, detail structures, pick lists,
// hyperlinks, labels, "old" fields, the table list), and the plain lookups over a loaded
// structure.
#include "uStructDef.h"

#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uStructDefProps.h"

#include <limits>

using namespace StructDefProps;

namespace {

constexpr int kRest = std::numeric_limits<int>::max();

// Lists inside property texts end at their first empty item.
template <typename F>
void ForEachItem(const TGeneralFunctions& gf, const QString& list, QChar separator, F&& f)
{
    for (int n = 1;; ++n) {
        const QString item = gf.GetNthString(list, n, separator);
        if (item.isEmpty())
            return;
        f(item, n);
    }
}

// The line named key gets the value: a new line key=value, or ",value" after the one there.
void AddToNamedLine(TStringList& list, const QString& key, const QString& value)
{
    const int i = list.IndexOfName(key);
    if (i < 0)
        list.Add(key + QLatin1Char('=') + value);
    else
        list.SetValueFromIndex(i, list.ValueFromIndex(i) + QLatin1Char(',') + value);
}

void AddOnce(TStringList& list, const QString& s)
{
    if (list.IndexOf(s) < 0)
        list.Add(s);
}

int PosText(const QString& sub, const QString& s)
{
    return int(s.indexOf(sub, 0, Qt::CaseInsensitive)) + 1;
}

} // namespace

// ---- Mode of entry ---------------------------------------------------------------------------

void TStructDef::ConvertModeOfEntry(TFld& f) const
{
    QString& m = f.ModeofEntry;
    if (m == QLatin1String("to be entered"))
        m = QStringLiteral("accept");
    else if (m == QLatin1String("to be calculated"))
        m = QStringLiteral("calculate");
    else if (m == QLatin1String("from list"))
        m = QStringLiteral("select");
    else if (f.SourceKey)
        m = QStringLiteral("select");
    else if (m.left(5) == QLatin1String("from "))
        m = QStringLiteral("fill");
}

// ---- Dependents and parents ------------------------------------------------------------------

void TStructDef::LoadDependents(TFld& f, const TXMLNode& node)
{
    const TGeneralFunctions& gf = *GF();
    if (GetDependants) {
        const TXMLNode a58 = node.ChildNodes().FindNode(QStringLiteral("a58"));
        if (a58 && a58.IsTextElement()) {
            // Text form: kind letters directly followed by names.
            f.deps = std::make_unique<TStringList>();
            f.Dependents = std::make_unique<TStringList>();
            QString frameList;
            ForEachItem(gf, a58.Text(), QLatin1Char(','), [&](const QString& item, int n) {
                const QChar letter = item[0];
                QChar kind = letter;
                if (!ForDep) {
                    f.DependentTypes += letter;
                    f.Dependents->Add(Copy(item, 2, 100));
                    if (kind == u'd')
                        frameList += QLatin1Char(',') + Trim(Copy(item, 2, 3));
                    else if (kind != u'g')
                        AddDependentFields(f, Trim(Copy(item, 2, kRest)), n);
                    return;
                }
                const QString name = Trim(Copy(item, 2, 100));
                const int known = f.Dependents->IndexOf(name);
                if (known < 0) {
                    f.Dependents->Add(name);
                    f.DependentTypes += letter;
                } else if (f.DependentTypes.at(known) == u'e' && letter == u's') {
                    f.DependentTypes[known] = u's';
                    kind = u'g';
                }
                if (kind == u'd')
                    frameList += QLatin1Char(',') + name;
                else if (kind != u'g')
                    AddDependentFields(f, name, n);
            });
            if (!frameList.isEmpty()) {
                f.DepFrames = frameList.mid(1);
                AddPopParents(f.DepFrames, f.FieldName);
            }
        } else if (a58) {
            // Element form: one child per kind, each a list.
            const TXMLNodeList kinds = a58.ChildNodes();
            if (const TXMLNode sf = kinds.FindNode(QStringLiteral("sf"))) {
                f.DepFrames = sf.Text();
                AddPopParents(f.DepFrames, f.FieldName);
            }
            bool any = false;
            for (const char* k : {"e", "s", "f", "ag", "fg", "dc", "lbl"})
                any = any || kinds.FindNode(QLatin1String(k));
            if (!any)
                return; // nor are the parents read
            if (!f.deps)
                f.deps = std::make_unique<TStringList>();
            f.deps->Add(f.FieldName);
            const TXMLNode root = fXML ? fXML->DocumentElement() : TXMLNode();
            // The list grows while it is walked: every dependent reached is read in turn.
            for (int pos = 0; pos < f.deps->Count(); ++pos) {
                const TXMLNode element = root.ChildNodes().FindNode(f.deps->Strings(pos));
                const TXMLNode deps = element.ChildNodes().FindNode(QStringLiteral("a58"));
                if (!element || !deps)
                    continue;
                const TXMLNodeList lists = deps.ChildNodes();
                for (const char* k : {"e", "s", "f", "ag"})
                    AddDependentFields(f, lists.FindNode(QLatin1String(k)).Text(), pos);
                AddFillGridDependents(f, lists.FindNode(QStringLiteral("fg")).Text());
                AddDcDependents(f, lists.FindNode(QStringLiteral("dc")).Text(), pos);
                AddLabelDependents(f, Trim(lists.FindNode(QStringLiteral("lbl")).Text()));
            }
            f.deps->Delete(0);
        }
    }

    if (!gf.IsService)
        return;
    const TXMLNode a66 = node.ChildNodes().FindNode(QStringLiteral("a66"));
    if (!a66 || !a66.IsTextElement())
        return;
    // The field's own name comes first, then its parents, then "~" and names that are no parents.
    const QString text = a66.Text();
    const int tilde = Pos(QStringLiteral("~"), text);
    if (tilde > 0) {
        const QString part = Copy(text, 1, tilde - 1);
        ParentList->Add(f.FieldName + QLatin1Char('=') + Copy(part, Pos(QStringLiteral(","), part) + 1, kRest));
    } else if (const int comma = Pos(QStringLiteral(","), text); comma > 0) {
        ParentList->Add(f.FieldName + QLatin1Char('=') + Copy(text, comma + 1, kRest));
    }
}

void TStructDef::AddDependentFields(TFld& f, const QString& list, int level)
{
    ForEachItem(*GF(), list, QLatin1Char(','), [&](const QString& item, int) {
        const QString name = item.startsWith(QLatin1Char('#')) ? item.mid(1) : item;
        AddOnce(*f.deps, name);
        if (level == 0)
            AddToNamedLine(*ParentList, name, f.FieldName);
        // On demand this makes the dependent; in a full load it only looks.
        GetField(name);
    });
}

void TStructDef::AddFillGridDependents(TFld& f, const QString& list)
{
    ForEachItem(*GF(), list, QLatin1Char(','),
                [&](const QString& item, int) { AddOnce(*f.deps, QLatin1Char('#') + Trim(item)); });
}

void TStructDef::AddLabelDependents(TFld& f, const QString& list)
{
    ForEachItem(*GF(), list, QLatin1Char(','),
                [&](const QString& item, int) { AddOnce(*f.deps, QLatin1Char('~') + Trim(item)); });
}

void TStructDef::AddDcDependents(TFld& f, const QString& list, int level)
{
    ForEachItem(*GF(), list, QLatin1Char(','), [&](const QString& item, int) {
        AddOnce(*f.deps, QLatin1Char('$') + item);
        if (level == 0)
            AddToNamedLine(*ParentList, QStringLiteral("dc") + item, f.FieldName);
    });
}

void TStructDef::AddPopParents(const QString& frameList, const QString& fieldName)
{
    const TGeneralFunctions& gf = *GF();
    for (int n = 1;; ++n) {
        const QString item = Trim(gf.GetNthString(frameList, n));
        if (item.isEmpty())
            return;
        AddToNamedLine(*PopParentList, QLatin1Char('f') + item, fieldName);
    }
}

// ---- Detail structure, pick lists, hyperlinks --------------------------------------------------

void TStructDef::LoadDetailStructure(TFld& f, const TXMLNode& node)
{
    const TXMLNode a60 = node.ChildNodes().FindNode(QStringLiteral("a60"));
    const TXMLNode a61 = a60.ChildNodes().FindNode(QStringLiteral("a61"));
    if (!a60 || !a61)
        return;
    f.DetTransid = Trim(a61.Text());
    const QString frame = IntToStr(f.FrameNo);
    if (!(QLatin1Char(',') + MastFrameNos + QLatin1Char(',')).contains(QLatin1Char(',') + frame + QLatin1Char(',')))
        MastFrameNos += QLatin1Char(',') + frame;
    if (const TXMLNode a62 = a60.ChildNodes().FindNode(QStringLiteral("a62"))) {
        if (a62.HasAttribute(QStringLiteral("cond")))
            f.DetCondition = a62.Attributes(QStringLiteral("cond"));
        bool hasElements = false;
        for (const TXMLNode& c : a62.ChildNodes())
            hasElements = hasElements || c.NodeType() == ntElement;
        if (hasElements) {
            f.detmap = std::make_unique<TStringList>();
            for (const TXMLNode& c : a62.ChildNodes())
                if (c.NodeType() == ntElement)
                    f.detmap->Add(Trim(c.NodeName() + QLatin1Char('=') + c.Attributes(QStringLiteral("tfld"))));
        }
    }
    if (!f.DetTransid.isEmpty())
        HasDetStruct = true;
}

void TStructDef::LoadDynamicFilter(TFld& f)
{
    QString text = f.SQL ? f.SQL->Text() : QString();
    const QString word = QStringLiteral("dynamicfilter");
    f.txtSelection = PosText(word, text) > 0;
    if (!f.txtSelection)
        return;
    if (PosText(QStringLiteral("dynamicfilterword"), text) > 0)
        f.WordSearch = true;
    f.pickfields = std::make_unique<TStringList>();
    f.pickcaptions = std::make_unique<TStringList>();

    // Each placeholder is "{dynamicfilter columns~captions}" (or "{dynamicfilterword ...}").
    QString columns, captions;
    bool first = true;
    for (int p = PosText(word, text); p > 0; p = PosText(word, text)) {
        const int q = Pos(QStringLiteral("}"), Copy(text, p, kRest));
        if (q == 0) {
            Delete(text, 1, p);
            continue;
        }
        QString placeholder = Trim(Copy(text, p - 1, q));
        Delete(placeholder, 1, PosText(QStringLiteral("dynamicfilterword"), placeholder) > 0 ? 18 : 14);
        const int tilde = Pos(QStringLiteral("~"), placeholder);
        if (tilde > 0) {
            const QString cols = Trim(Copy(placeholder, 1, tilde - 1));
            f.pickfields->Add(cols);
            if (first) {
                columns = cols;
                captions = Trim(Copy(placeholder, tilde + 1, kRest));
                first = false;
            }
        }
        Delete(text, 1, p + q - 1);
    }
    const TGeneralFunctions& gf = *GF();
    ForEachItem(gf, columns, QLatin1Char(','), [&](const QString& column, int n) {
        const QString caption = gf.GetNthString(captions, n);
        f.pickcaptions->Add(caption.isEmpty() ? column : caption);
    });
}

void TStructDef::LoadPickField(TFld& f)
{
    const QString sql = f.SQL ? f.SQL->Text() : QString();
    if (PosText(QStringLiteral("dynamicfilter"), sql) > 0)
        return;
    f.pickfields = std::make_unique<TStringList>();
    f.pickcaptions = std::make_unique<TStringList>();
    TGeneralFunctions& gf = *GF();

    QString s = StringReplace(Trim(LowerCase(sql)), QStringLiteral("  "), QStringLiteral(" "), rfReplaceAll);
    Delete(s, 1, 7); // "select "
    const QString item = Trim(gf.GetNthString(s, 1)) + QLatin1Char(' ');
    QString column = gf.GetNthString(item, 1, QLatin1Char(' '));
    if (gf.IsKeyword(column))
        column = Trim(gf.GetNthString(item, 2, QLatin1Char(' ')));
    if (const int as = Pos(QStringLiteral(" as "), column); as > 0)
        column = Copy(column, 1, as - 1);
    else if (const int blank = Pos(QStringLiteral(" "), column); blank > 0)
        column = Copy(column, 1, blank - 1);
    ForEachItem(gf, column, QLatin1Char(','), [&](const QString& c, int) { f.pickfields->Add(c); });
}

void TStructDef::LoadHyperLink(TFld& f)
{
    const QString text = f.displaydetail ? f.displaydetail->Text() : QString();
    const int open = PosText(QStringLiteral("<h>"), text);
    if (open == 0 || !fXML)
        return;
    const int close = PosText(QStringLiteral("</h>"), text);
    QString definition = close > open + 2 ? Copy(text, open + 3, close - open - 3) : QString();
    definition = StringReplace(definition, QStringLiteral("\r\n"), QString(), rfReplaceAll);

    const TGeneralFunctions& gf = *GF();
    QString type, target, params;
    QString popup = QStringLiteral("True"), refresh = QStringLiteral("False"), load = QStringLiteral("False");
    const auto flag = [](const QString& v) {
        return LowerCase(v.left(1)) == QLatin1String("t") ? QStringLiteral("True") : QStringLiteral("False");
    };
    ForEachItem(gf, definition, QLatin1Char(','), [&](const QString& item, int) {
        const int eq = Pos(QStringLiteral("="), item);
        if (eq == 0)
            return;
        const QString key = LowerCase(Trim(Copy(item, 1, eq - 1)));
        const QString value = Copy(item, eq + 1, kRest);
        if (key == QLatin1String("type"))
            type = LowerCase(value.left(1));
        else if (key == QLatin1String("name"))
            target = value;
        else if (key == QLatin1String("param"))
            params = value;
        else if (key == QLatin1String("popup"))
            popup = flag(value);
        else if (key == QLatin1String("refresh"))
            refresh = flag(value);
        else if (key == QLatin1String("load"))
            load = flag(value);
    });

    const TXMLNode root = fXML->DocumentElement();
    TXMLNode links = root.ChildNodes().FindNode(QStringLiteral("hyperlinks"));
    if (!links) {
        links = root.AddChild(QStringLiteral("hyperlinks"));
        links.SetAttributes(QStringLiteral("cat"), QStringLiteral("hyperlinks"));
    }
    const QString name = QStringLiteral("dhl__") + f.FieldName;
    links.ChildNodes().Delete(name);
    const TXMLNode link = links.AddChild(name);
    link.SetAttributes(QStringLiteral("sname"), type + target);
    link.SetAttributes(QStringLiteral("source"), f.FieldName);
    link.SetAttributes(QStringLiteral("pop"), popup);
    link.SetAttributes(QStringLiteral("refresh"), refresh);
    link.SetAttributes(QStringLiteral("load"), load);
    ForEachItem(gf, params, QLatin1Char('~'), [&](const QString& item, int k) {
        const TXMLNode p = link.AddChild(QLatin1Char('p') + IntToStr(k));
        p.SetAttributes(QStringLiteral("n"), Trim(gf.GetNthString(item, 1, QLatin1Char('='))));
        p.SetAttributes(QStringLiteral("v"), Trim(gf.GetNthString(item, 2, QLatin1Char('='))));
    });
}

void TStructDef::AddToDynamicLabel(const QString& lblName)
{
    if ((QLatin1Char(',') + DynamicLabels + QLatin1Char(',')).contains(QLatin1Char(',') + lblName + QLatin1Char(',')))
        return;
    DynamicLabels = DynamicLabels.isEmpty() ? lblName : DynamicLabels + QLatin1Char(',') + lblName;
}

// ---- After the walk ----------------------------------------------------------------------------

void TStructDef::CheckDependents()
{
    TGeneralFunctions* gf = GF();
    for (size_t i = 0; i < flds.size(); ++i) {
        const pFld parent = flds[i].get();
        if (!parent || !parent->Dependents)
            continue;
        for (int k = 0; k < parent->Dependents->Count(); ++k) {
            const QString name = parent->Dependents->Strings(k);
            const pFld dep = GetField(name);
            if (!dep) {
                if (gf->DoDebug && gf->DoDebug->Msg)
                    gf->DoDebug->Msg(QStringLiteral("Field ") + name + QStringLiteral(" dependent of ") + parent->FieldName
                                     + QStringLiteral(" is not found"));
                continue;
            }
            if (parent->AsGrid && parent->FrameNo == dep->FrameNo) {
                dep->HasGridParents = true;
                continue;
            }
            const int frame = dep->FrameNo - 1;
            if (frame < 0 || frame >= int(frames.size()))
                throw EQvError(QStringLiteral("List index out of bounds (%1)").arg(frame));
            if (frames[size_t(frame)]->Popup)
                dep->HasGridParents = true;
        }
    }
}

void TStructDef::LoadOldFields()
{
    ForEachItem(*GF(), oldfieldslist, QLatin1Char(','), [&](const QString& item, int) {
        if (GetField(Copy(item, 4, kRest)))
            oldfields->Add(item);
    });
    oldfieldslist.clear();
}

void TStructDef::BuildTableList()
{
    TStringList grids;
    for (const auto& f : frames) {
        const QString range = QLatin1Char(',') + IntToStr(f->FrameNo) + QLatin1Char(',') + IntToStr(f->StartIndex)
                              + QLatin1Char(',') + IntToStr(f->StartIndex + f->FieldCount - 1);
        if (f->AsGrid) {
            grids.Add(f->TableName + QStringLiteral("=G") + range);
            continue;
        }
        const QString line = f->TableName + QStringLiteral("=N") + range;
        const int first = TableList->IndexOfName(f->TableName);
        if (first < 0)
            TableList->Add(line);
        else
            TableList->Insert(first + 1, line);
    }
    TableList->AddStrings(grids);
}

// ---- Lookups -----------------------------------------------------------------------------------

pfrm TStructDef::GetFrame(const QString& framename) const
{
    const int no = StrToInt(Copy(framename, 3, kRest));
    for (const auto& f : frames)
        if (f->FrameNo == no)
            return f.get();
    return nullptr;
}

int TStructDef::GetFrameNo(const QString& fldname)
{
    const pFld f = GetField(fldname);
    return f ? f->FrameNo : -1;
}

int TStructDef::GetFirstFieldIndex(int Frameno) const
{
    for (size_t i = 0; i < flds.size(); ++i)
        if (flds[i]->FrameNo == Frameno)
            return int(i);
    return -1;
}

int TStructDef::GetLastFieldIndex(int Frameno) const
{
    int last = -1;
    for (size_t i = 0; i < flds.size(); ++i) {
        if (flds[i]->FrameNo > Frameno)
            break;
        if (flds[i]->FrameNo == Frameno)
            last = int(i);
    }
    return last;
}

QString TStructDef::GetFirstEnabledFldName(int Frameno) const
{
    for (const auto& f : flds)
        if (f->FrameNo == Frameno && !f->hidden && !f->readonly)
            return f->FieldName;
    return QString();
}

void TStructDef::SetLastEnabledFieldNo()
{
    for (int i = int(flds.size()) - 1; i >= 0; --i) {
        const TFld& f = *flds[size_t(i)];
        if (!f.hidden && !f.readonly && f.DataType != QLatin1String("i")) {
            LastFieldNo = i;
            return;
        }
    }
}

QString TStructDef::GetParents(const QString& fldname) const
{
    return ParentList->Values(fldname);
}

QString TStructDef::GetPopParents(int frmno) const
{
    return PopParentList->Values(QLatin1Char('f') + IntToStr(frmno));
}

int TStructDef::CompareDepOrdNo(pFld a, pFld b)
{
    if (a->DepOrdNo < b->DepOrdNo)
        return -1;
    return a->DepOrdNo > b->DepOrdNo ? 1 : 0;
}
