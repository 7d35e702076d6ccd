// TGetDependencies: what a structure served to web and mobile clients carries besides the
// dependency graph: the web-service version check, the form-load, web-service and non-save
// field lists, the parents each field's dependents need (a66), each grid frame's parent list
// (plist), and the structure JSON. The JSON and the wsflds text are written as plain text,
// byte for byte as the web service reads them: values unescaped, every object followed by a
// comma, the text left open.
#include "uGetDependencies.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uStructDef.h"
#include "uXDS.h"

#include <exception>

namespace {

// The version from which a structure gets the web-service annotations (10.3).
constexpr double kWsVersion = 10030000;

// The list must be in the form these members are built in, a comma before each entry: in
// ",dc12,dc3" the entry "dc3" is found and "dc1" is not. An entry without its leading comma is
// missed, so the tests must run before SetWsFields strips those commas.
bool IsWholeEntry(const QString& list, const QString& entry)
{
    return (list + QLatin1Char(',')).contains(QLatin1Char(',') + entry + QLatin1Char(','));
}

QString Flag(bool b)
{
    return b ? QStringLiteral("T") : QStringLiteral("F");
}

// "key":"value", as the web service reads it: the value exactly as it stands.
QString Pair(const char* key, const QString& value)
{
    return QLatin1Char('"') + QLatin1String(key) + QStringLiteral("\":\"") + value + QLatin1Char('"');
}

// An element's text: its value, or the values of its child nodes joined by ",".
QString NodeText(const TXMLNode& node)
{
    // A missing node reads as empty text, so callers can pass the result of FindNode without a
    // test of their own.
    if (!node)
        return QString();
    QStringList parts;
    for (const TXMLNode& c : node.ChildNodes()) {
        if (c.NodeType() == ntElement) {
            try {
                // The text of a simple element comes through the other branch, as the value of its
                // text node. This branch serves elements that hold a list: children with the
                // values A and B give "A,B".
                parts << c.Text();
            } catch (const std::exception&) {
                parts << QString(); // an element holding elements has no value
            }
        } else {
            parts << c.NodeValue();
        }
    }
    return parts.join(QLatin1Char(','));
}

void SetNodeText(const TXMLNode& node, const QString& text)
{
    // The old content goes first, so the new text replaces it. With an empty text the element
    // stays, without any child.
    node.ChildNodes().Clear();
    if (!text.isEmpty())
        node.SetText(text);
}

// The non-empty comma items of a text as a string list reads them.
QStringList CommaItems(const QString& text)
{
    // Empty items are dropped here and reading goes on, so "a,,b" gives a and b. The GetNthString
    // loops in this file differ: they end at the first empty item.
    TStringList list;
    list.SetCommaText(text);
    QStringList out;
    for (int i = 0; i < list.Count(); ++i)
        if (!list.Strings(i).isEmpty())
            out << list.Strings(i);
    return out;
}

void AddMissing(TStringList& list, const QString& item)
{
    if (list.IndexOf(item) < 0)
        list.Add(item);
}

} // namespace

// False only when a row for the structure was read and its version is below kWsVersion. No table,
// no row and a failing query give true.
bool TGetDependencies::CheckWsVersion(const QString& transid)
{
    const TGeneralFunctions* gf = Qvp->dbm->gf;
    try {
        // q is shared by the whole object, so it is closed before its command text is replaced,
        // and again on the way out.
        q->close();
        // Without the table the steps run; where the catalogue says so, no probe of it is made.
        const std::optional<bool> table = Qvp->CatalogueTableFound(QStringLiteral("QVPWS_CONFIG"));
        if (table && !*table)
            return true;
        q->CDS->SetCommandText(QStringLiteral("Select transid , versionno  from QVPWS_CONFIG where ") + gf->SQLLower
                               + QStringLiteral("(transid) = :transid"));
        // Lower-cased to match the lower-cased column in the condition, which makes the match
        // independent of case.
        q->AssignParam(0, LowerCase(transid), QStringLiteral("c"));
        q->open();
        bool run = true;
        if (!q->CDS->Eof())
            run = gf->GetNumericVerNo(q->CDS->FieldByName(QStringLiteral("versionno"))->AsString()) >= kWsVersion;
        q->close();
        return run;
    } catch (const std::exception&) {
        // Without the table (or any readable row) the steps run.
        try {
            // A failing close is swallowed so that it cannot replace the answer with an exception.
            q->close();
        } catch (...) {
        }
        return true;
    }
}

// Sorts one field into the lists that SetWsFields later joins. For a field qty in frame 2 the
// entries are ",dc2`qty" in webserviceflds and ",qty" in the other lists; the leading comma is
// what IsWholeEntry relies on.
void TGetDependencies::AddFormLoadField(const TFld& f)
{
    const TGeneralFunctions* gf = Qvp->dbm->gf;
    const QString dcEntry = QLatin1Char(',') + QStringLiteral("dc") + IntToStr(f.FrameNo) + QLatin1Char('`') + f.FieldName;
    const QString nameEntry = QLatin1Char(',') + f.FieldName;
    const QString& moe = f.ModeofEntry;
    const bool hasExp = !Trim(f.cexp).isEmpty();
    // The first matching branch decides, so the order counts: a field of type "i" goes into
    // webserviceflds whatever its mode of entry. Only the accept and select branches set
    // callformload; a field listed for its fill link or its expression does not.
    if (f.DataType == QLatin1String("i")) {
        webserviceflds += dcEntry;
    } else if (moe == QLatin1String("accept") && f.QSelect && f.Autoselect) {
        callformload = true;
        formloadflds += nameEntry;
        if (f.HasParams)
            webserviceflds += dcEntry;
    } else if (moe == QLatin1String("select") && !f.FromList && (f.Autoselect || !f.ComponentType.isEmpty())) {
        formloadflds += nameEntry;
        callformload = true;
        if (f.QSelect && (f.HasParams || (f.Autoselect && hasExp)))
            webserviceflds += dcEntry;
    } else if (moe == QLatin1String("fill")) {
        // The index is negative when LinkField names no field; such a fill field is not listed.
        // Otherwise the link field's Autoselect decides, not the field's own.
        const int link = sdef->GetFieldIndex(f.LinkField);
        if (link >= 0 && sdef->flds[size_t(link)]->Autoselect)
            formloadflds += nameEntry;
    } else if (moe != QLatin1String("autogenerate")) {
        // Accept and select fields that failed the tests above arrive here too, such as a select
        // field with FromList set, and are listed when they have an expression.
        if (hasExp)
            formloadflds += nameEntry;
    }
    if (f.DataType == QLatin1String("i") || !f.SaveValue)
        nonsaveflds += nameEntry;

    // Done for every field, whichever branch it took. A parent is added only if neither list holds
    // it at this moment, so the order in which fields are passed in affects fldswithoutexp.
    const QString parents = Trim(sdef->GetParents(f.FieldName));
    for (int n = 1;; ++n) {
        const QString item = gf->GetNthString(parents, n);
        if (item.isEmpty())
            break;
        if (!IsWholeEntry(formloadflds, item) && !IsWholeEntry(fldswithoutexp, item))
            fldswithoutexp += QLatin1Char(',') + item;
    }
}

void TGetDependencies::FillGridFormLoad(int index)
{
    const TFg& g = *sdef->fgs[size_t(index)];
    // A grid counts when it shows by itself, or when it is a firmly bound single-select grid with
    // AddRows equal to 1. Its target frame is also noted in formloadpopdcs, which PopGridFormLoad
    // reads.
    if (g.AutoShow || (!g.MultiSelect && g.AddRows == 1 && g.firmbind)) {
        const QString dc = QStringLiteral("dc") + IntToStr(g.TargetFrame);
        formloadfgs += QLatin1Char(',') + dc + QLatin1Char('`') + g.fname;
        formloadpopdcs += QLatin1Char(',') + dc;
    }
}

void TGetDependencies::PopGridFormLoad(int index)
{
    const TPopgrid& pg = *sdef->popgrids[size_t(index)];
    const QString dc = QStringLiteral("dc") + IntToStr(pg.FrameNo);
    // Listed only when a fill grid already noted for form load targets this frame. The fill grids
    // must therefore have gone through FillGridFormLoad first.
    if (IsWholeEntry(formloadpopdcs, dc))
        formloadfgs += QLatin1Char(',') + dc + QLatin1Char('`') + pg.popname;
}

// Rewrites each a66 in place while walking the fields in order, so a dependent standing earlier in
// the list is read in its extended form and a later one as it was before the walk. DCP gathers the
// parent names of the current frame and is written out at the frame's last field, which requires
// the fields of a frame to stand together.
void TGetDependencies::WalkParentLists(bool forWebService)
{
    const TGeneralFunctions* gf = Qvp->dbm->gf;
    const bool json = forWebService && gf->MobileWSFlag;
    const TXMLNode root = xml->DocumentElement();
    const TXMLNodeList children = root.ChildNodes();
    TStringList DCP, L1, L2;
    int lastFrame = 0;
    const int count = int(sdef->flds.size());
    for (int i = 0; i < count; ++i) {
        const TFld& f = *sdef->flds[size_t(i)];
        // lastFrame starts at 0, so the first field of frame 1 already counts as a change and the
        // frame's object comes before those of its fields.
        if (forWebService && f.FrameNo != lastFrame) {
            if (json)
                AddDcJson(f.FrameNo - 1);
            lastFrame = f.FrameNo;
        }
        const TXMLNode e = children.FindNode(f.FieldName);
        const TXMLNode a58 = e ? e.ChildNodes().FindNode(QStringLiteral("a58")) : TXMLNode();
        QString depText = NodeText(a58);
        // Each name in the plist attribute is put in front of the dependents as an "s" item. With
        // the text "eamt" and the plist "x,y" the result is "sy,sx,eamt": the added names end up
        // in reverse order.
        if (forWebService && a58 && a58.HasAttribute(QStringLiteral("plist"))) {
            const QString v = a58.Attributes(QStringLiteral("plist"));
            if (!v.contains(QLatin1Char(','))) {
                if (!v.isEmpty())
                    depText = QLatin1Char('s') + v + QLatin1Char(',') + depText;
            } else {
                for (int n = 1;; ++n) {
                    const QString item = gf->GetNthString(v, n);
                    if (item.isEmpty())
                        break;
                    depText = QLatin1Char('s') + item + QLatin1Char(',') + depText;
                }
            }
        }

        const TXMLNode a66 = e ? e.ChildNodes().FindNode(QStringLiteral("a66")) : TXMLNode();
        QString parText;
        // The web-service pass works on fields that carry an a66; the frame lists walk them all.
        if (a66 || !forWebService) {
            parText = NodeText(a66);
            // True for a field whose value is worked out from others, by a query with parameters
            // or by an expression.
            const bool feeds = (f.QSelect && f.HasParams) || !Trim(f.cexp).isEmpty();
            bool toDCP = false;
            if (f.AsGrid) {
                if (forWebService && !feeds) {
                    // Its dependents and their parents go into the frame's list, its own do not.
                    toDCP = true;
                } else if (feeds) {
                    toDCP = forWebService ? !parText.isEmpty() : true;
                    QString own = parText;
                    // A "~" parts a field's own parents from those its dependents bring. As a
                    // comma it lets both halves be read as one list.
                    own.replace(QLatin1Char('~'), QLatin1Char(','));
                    for (const QString& item : CommaItems(own))
                        AddMissing(DCP, item);
                }
            }
            parText = parText.isEmpty() ? f.FieldName : f.FieldName + QLatin1Char(',') + parText;
            // L1 holds the names already known, the field itself included, and L2 those gained
            // from the dependents. Since L1 starts with the field's name, a field never gains
            // itself.
            L1.SetCommaText(parText);
            L2.Clear();
            for (int n = 1;; ++n) {
                const QString item = gf->GetNthString(depText, n);
                if (item.isEmpty())
                    break;
                // Drops the letter for the kind of dependent: "eamt" gives amt, and "gdc3" gives
                // dc3, which the fill grid branch below resolves.
                const QString name = item.mid(1);
                QString pd;
                const TXMLNode de = name.isEmpty() ? TXMLNode() : children.FindNode(name);
                const TXMLNode da66 = de ? de.ChildNodes().FindNode(QStringLiteral("a66")) : TXMLNode();
                if (da66) {
                    // The web-service pass counts the dependent itself as a gained name; the frame
                    // lists take only its parents.
                    pd = forWebService ? name + QLatin1Char(',') + NodeText(da66) : NodeText(da66);
                } else if (name.startsWith(QLatin1String("dc")) && name.size() > 2) {
                    int frame = 0;
                    if (TryStrToInt(name.mid(2), frame))
                        for (const auto& g : sdef->fgs)
                            if (g->TargetFrame == frame) {
                                // The first fill grid into that frame decides; later ones with the
                                // same target are not looked at here.
                                pd = g->ParamNames;
                                break;
                            }
                }
                if (pd.isEmpty())
                    continue;
                pd.replace(QLatin1Char('~'), QLatin1Char(','));
                for (const QString& p : CommaItems(pd)) {
                    // Example for the web-service pass: qty has the a66 "price" and the dependent
                    // amt, whose a66 is "qty,price,tax". L1 starts as qty,price, the names amt and
                    // tax are new, and the a66 of qty becomes "qty,price~amt,tax".
                    if (L1.IndexOf(p) < 0) {
                        L1.Add(p);
                        L2.Add(p);
                    }
                    // Outside the test on L1, because a name this field already knows may still be
                    // new to the frame.
                    if (toDCP)
                        AddMissing(DCP, p);
                }
            }
            if (L2.Count() > 0)
                parText += QLatin1Char('~') + L2.CommaText();
            if (a66)
                SetNodeText(a66, parText);
        }

        const bool lastOfFrame = i == count - 1 || sdef->flds[size_t(i + 1)]->FrameNo != f.FrameNo;
        if (lastOfFrame) {
            // The parameters of the grids that fill this frame must join before the list is
            // written. A frame that ends up with no names gets no plist written.
            AddGridFillParams(f.FrameNo, DCP);
            if (DCP.Count() > 0) {
                const TXMLNode dc = children.FindNode(QStringLiteral("dc") + IntToStr(f.FrameNo));
                if (dc)
                    dc.SetAttributes(QStringLiteral("plist"), DCP.CommaText());
            }
            DCP.Clear();
        }

        // Comes last because it needs the finished texts: depText with the added "s" items and
        // parText with the gained parents. A field without an a66 is given empty parentflds.
        if (json) {
            QString fldvalue;
            const TXMLNode a7 = e ? e.ChildNodes().FindNode(QStringLiteral("a7")) : TXMLNode();
            const TXMLNode a25 = a7 ? a7.ChildNodes().FindNode(QStringLiteral("a25")) : TXMLNode();
            if (f.FromList && a25)
                fldvalue = NodeText(a25);
            AddFieldJson(i + 1, f, depText, parText, fldvalue);
        }
    }
}

void TGetDependencies::AddGridFillParams(int FrameNo, TStringList& list) const
{
    const TGeneralFunctions* gf = Qvp->dbm->gf;
    QString collected;
    for (const auto& g : sdef->fgs) {
        if (g->TargetFrame != FrameNo)
            continue;
        // A query with parameters contributes its parameter names. Any other grid with a map
        // contributes the value side of it, so "x=c" gives c.
        if (g->q && g->HasParams) {
            collected += g->ParamNames + QLatin1Char(',');
        } else if (g->Map) {
            for (int j = 0; j < g->Map->Count(); ++j)
                collected += g->Map->ValueFromIndex(j) + QLatin1Char(',');
        }
    }
    if (collected.isEmpty())
        return;
    // Removes the comma left after the last name.
    collected.chop(1);
    for (int n = 1;; ++n) {
        const QString item = gf->GetNthString(collected, n);
        if (item.isEmpty())
            break;
        AddMissing(list, item);
    }
}

void TGetDependencies::AddDcJson(int frameIndex)
{
    // The index is the field's FrameNo less one, so frames must stand in number order from 1. A
    // field with a frame number outside the list ends the walk with this exception.
    if (frameIndex < 0 || frameIndex >= int(sdef->frames.size()))
        throw EQvError(QStringLiteral("List index out of bounds (%1)").arg(frameIndex));
    const TFrm& fr = *sdef->frames[size_t(frameIndex)];
    StructJson += QLatin1Char('{') + Pair("dcname", QStringLiteral("dc") + IntToStr(fr.FrameNo)) + QLatin1Char(',')
                  + Pair("dc_caption", fr.caption) + QLatin1Char(',') + Pair("allowchange", Flag(fr.AllowChange))
                  + QLatin1Char(',') + Pair("allowempty", Flag(fr.AllowEmpty)) + QLatin1Char(',')
                  + Pair("asgrid", Flag(fr.AsGrid)) + QLatin1Char(',') + Pair("addrow", Flag(fr.AllowAddRow))
                  + QLatin1Char(',') + Pair("deleterow", Flag(fr.AllowDeleteRow)) + QStringLiteral("},");
}

void TGetDependencies::AddFieldJson(int sno, const TFld& f, const QString& depflds, const QString& parentflds,
                                    const QString& fldvalue)
{
    // The component type wins, then "s" for a select field, then the plain data type. The
    // unchanged data type is still sent as fld_type.
    QString dataType = f.ComponentType;
    if (dataType.isEmpty())
        dataType = f.ModeofEntry == QLatin1String("select") ? QStringLiteral("s") : f.DataType;
    QStringList pairs;
    pairs << Pair("sno", IntToStr(sno)) << Pair("dcname", QStringLiteral("dc") + IntToStr(f.FrameNo))
          << Pair("fld_name", f.FieldName) << Pair("fld_caption", f.Caption) << Pair("fld_type", f.DataType)
          << Pair("data_type", dataType) << Pair("fld_decimal", IntToStr(f.Dec));
    // fld_value and, further down, fldsql are left out when there is nothing to send, while the
    // other keys are present even with an empty value.
    if (!fldvalue.isEmpty())
        pairs << Pair("fld_value", fldvalue);
    pairs << Pair("hidden", Flag(f.hidden)) << Pair("readonly", Flag(f.readonly));
    if (f.SQL)
        pairs << Pair("fldsql", Trim(f.SQL->Text()));
    // The cast to uchar keeps a character above 127 from turning negative where char is signed:
    // byte 0xA5 becomes code 165. A zero or a blank gives an empty value.
    const QString pw = f.pwchar ? Trim(QString(QChar(uchar(f.pwchar)))) : QString();
    pairs << Pair("srcfld", Trim(f.SourceField)) << Pair("expression", Trim(f.cexp))
          << Pair("data_width", IntToStr(f.Width)) << Pair("allowchange", Flag(f.AllowChange))
          << Pair("allowempty", Flag(f.Empty)) << Pair("password_char", pw) << Pair("setcarry", Flag(f.SetCarry))
          << Pair("modeofentry", f.ModeofEntry) << Pair("depflds", depflds) << Pair("parentflds", parentflds);
    StructJson += QLatin1Char('{') + pairs.join(QLatin1Char(',')) + QStringLiteral("},");
}

// Can only switch callformload on. One action applied on form load or data load is enough, and the
// texts must match exactly, case included.
void TGetDependencies::CheckFormLoadActions()
{
    const TXMLNode actions = xml->DocumentElement().ChildNodes().FindNode(QStringLiteral("actions"));
    if (!actions)
        return;
    for (const TXMLNode& a : actions.ChildNodes()) {
        if (a.NodeType() != ntElement)
            continue;
        const QString apply = a.Attributes(QStringLiteral("apply"));
        if (apply == QLatin1String("On Form Load") || apply == QLatin1String("On Data Load")) {
            callformload = true;
            return;
        }
    }
}

void TGetDependencies::SetWsFields()
{
    // Must come first, since callformload is the first part of the text built next.
    CheckFormLoadActions();
    QString text = callformload ? QStringLiteral("true") : QStringLiteral("false");
    // The lists are joined before the one leading comma is cut, so it works even if the first is
    // empty. With ",a,b" and ",c", a grid g for frame 3 and a web-service field a in frame 1, the
    // text is "true~a,b,c~dc3`g~dc1`a".
    text += QLatin1Char('~') + (formloadflds + fldswithoutexp).mid(1);
    formloadfgs = formloadfgs.mid(1);
    webserviceflds = webserviceflds.mid(1);
    nonsaveflds = nonsaveflds.mid(1);
    text += QLatin1Char('~') + formloadfgs + QLatin1Char('~') + webserviceflds;
    // The attributes go onto the first child node of the root, found by position and not by name.
    const TXMLNode props = xml->DocumentElement().ChildNodes().Nodes(0);
    props.SetAttributes(QStringLiteral("wsflds"), text);
    if (!nonsaveflds.isEmpty())
        props.SetAttributes(QStringLiteral("nonsaveflds"), nonsaveflds);
    if (Qvp->dbm->gf->MobileWSFlag)
        StructJson += QLatin1Char('{') + Pair("wsflds", text) + QStringLiteral("},");
}

QString TGetDependencies::GetDCParentList(int FrameNo)
{
    // Checked before the walk, so a wrong number leaves the document untouched.
    if (FrameNo < 1 || FrameNo > int(sdef->frames.size()))
        throw EQvError(QStringLiteral("List index out of bounds (%1)").arg(FrameNo - 1));
    // Covers every frame, not just the one asked for, and changes the document on each call.
    WalkParentLists(false);
    const TXMLNode dc = xml->DocumentElement().ChildNodes().FindNode(QStringLiteral("dc") + IntToStr(FrameNo));
    return dc && dc.HasAttribute(QStringLiteral("plist")) ? dc.Attributes(QStringLiteral("plist")) : QString();
}
