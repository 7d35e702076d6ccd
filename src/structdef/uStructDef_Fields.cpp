// TStructDef: the field loader, which turns one field element into a TFld record of the current
// frame, the value-list datasets of select fields with their cache files, and the test that
// keeps a field's list out of the local dataset.
#include "uStructDef.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "PrivateFile.h"
#include "Format.h"
#include "StringList.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"
#include "uStructDefProps.h"
#include "uXDS.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <array>

#include <exception>

using namespace StructDefProps;

namespace {

const QString kSelect = QStringLiteral("select");
// The optional parameter of a cached value list that records the list it was built from.
const QString kListDigestParam = QStringLiteral("QvListDigest");

// The whole pattern must equal a keyword, letter case aside: "IsEmail" matches, "isemail(x)" does
// not. ReadField uses the answer to tell a keyword from a pattern text it must keep as written.
bool IsKeywordPattern(const QString& pattern)
{
    static const char* const kPatterns[] = {"isalpha", "isnumeric", "isemail", "isalphanumeric", "isphone", "isurl"};
    const QString p = LowerCase(pattern);
    for (const char* k : kPatterns)
        if (p == QLatin1String(k))
            return true;
    return false;
}

// The match is exact, letter case included. Any other text, such as "check box", gives an empty
// string, which ReadField treats as having no special component.
QString ComponentTypeOf(const QString& ctype)
{
    if (ctype == QLatin1String("Check list"))
        return QStringLiteral("cl");
    if (ctype == QLatin1String("Check box"))
        return QStringLiteral("cb");
    if (ctype == QLatin1String("Radio group"))
        return QStringLiteral("rg");
    if (ctype == QLatin1String("Radio button"))
        return QStringLiteral("rb");
    return QString();
}

// Text and comment nodes do not count, so an element holding only white space between its tags is
// still seen as having no list.
bool HasChildElement(const TXMLNode& node)
{
    for (const TXMLNode& c : node.ChildNodes())
        if (c.NodeType() == ntElement)
            return true;
    return false;
}

// A digest of the values in order; each value is preceded by its length, so no two lists give
// the same input.
QString ListDigest(const QStringList& values)
{
    // The length and the colon keep the borders between values in the hash: "ab","c" is fed in as
    // "2:ab1:c" and "a","bc" as "1:a2:bc", though both join to "abc". Order counts too, so a
    // reordered list gets another digest.
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const QString& v : values) {
        h.addData(QByteArray::number(v.size()));
        h.addData(QByteArrayView(":"));
        h.addData(v.toUtf8());
    }
    return QString::fromLatin1(h.result().toHex());
}

// A field's type letter and mode of entry take a handful of values: each field holds the one
// text kept here for its value instead of a copy of its own, so a big structure does not spread
// thousands of copies of the same letter or word over the memory its readers walk. A value that
// is none of these is kept as it is.
template <size_t N>
QString KnownText(const QString& s, const std::array<QString, N>& known)
{
    // Returning k rather than s is the point: QString shares its data on copy, so the caller ends
    // up holding the array's text and its own copy can be released.
    for (const QString& k : known)
        if (k == s)
            return k;
    return s;
}

QString TypeLetterText(const QString& s)
{
    // Being static, the array is built on the first call and lives on, so every field that gets
    // one of these letters shares the same data.
    static const std::array<QString, 5> kLetters = {QStringLiteral("c"), QStringLiteral("n"), QStringLiteral("d"),
                                                    QStringLiteral("t"), QStringLiteral("i")};
    return KnownText(s, kLetters);
}

QString ModeOfEntryText(const QString& s)
{
    static const std::array<QString, 5> kModes = {QStringLiteral("accept"), QStringLiteral("calculate"),
                                                  QStringLiteral("autogenerate"), QStringLiteral("select"),
                                                  QStringLiteral("fill")};
    return KnownText(s, kModes);
}

// A text equal to the one the field before holds takes that field's copy: the widths, sources
// and conditions a structure repeats from field to field are then kept once, not once a field.
void ShareWithPrevious(QString& text, const QString& previous)
{
    // The cheap tests come first: an empty text has nothing to save, different sizes cannot be
    // equal, and equal data pointers mean the text is shared already. constData is used because a
    // non-const data() call could detach the string and make the very copy this avoids.
    if (!text.isEmpty() && text.size() == previous.size() && text.constData() != previous.constData()
        && text == previous)
        text = previous;
}

// Turns the exception of CheckedBaseName into a yes or no, so a caller can go without a file
// instead of failing. Only EQvError means "no"; any other exception passes through.
bool IsPlainName(const QString& name)
{
    try {
        QvProviderInternal::CheckedBaseName(name, QStringLiteral("name"));
        return true;
    } catch (const EQvError&) {
        return false;
    }
}

} // namespace

// Adds one field to the current frame: ReadField fills a new record, then the frame and structure
// counters move and the record joins flds. The counters below are changed only after ReadField has
// succeeded, so a field that raises is not counted.
void TStructDef::xloadfield(const TXMLNode& node)
{
    if (!frm)
        throw EQvError(QStringLiteral("the field comes before the first frame (dc element) of the definition"));
    // This writes to the definition element itself, so in a service the loaded document changes as
    // it is read.
    if (GF()->IsService)
        node.SetAttributes(QStringLiteral("dcno"), IntToStr(frm->FrameNo));

    // fld points at the record while it is being read and stays valid after the move into flds,
    // because moving a unique_ptr hands over ownership and leaves the object where it is.
    auto made = std::make_unique<TFld>();
    fld = made.get();
    try {
        ReadField(*made, node, false);
    } catch (...) {
        // The record is destroyed as the exception leaves, so fld must not go on pointing at it.
        fld = nullptr;
        throw;
    }
    TFld& f = *made;
    // A StartIndex of -1 means the frame has no field yet. fcount is raised only at the end, so
    // here it still is the number this field gets: with 5 fields loaded before, the frame starts
    // at 5.
    if (frm->StartIndex == -1)
        frm->StartIndex = fcount;
    ++frm->FieldCount;
    if (LowerCase(f.FieldName.left(3)) == QLatin1String("old"))
        oldfieldslist += f.FieldName + QLatin1Char(',');
    flds.push_back(std::move(made));
    // Counted after the push, so LastFieldNo is a position from 1, unlike the StartIndex taken
    // from fcount. Read-only, hidden and image fields leave it at the last field a user can enter.
    if (!f.readonly && !f.hidden && f.DataType != QLatin1String("i")) {
        LastFieldNo = int(flds.size());
        frm->LastFieldNo = LastFieldNo;
    }
    ++fcount;
}

// Fills f from its element, for the full loader (quick false) or the on-demand one (quick true),
// which skips numbering, value lists, detail structures and dataset names. frm must be set.
// Besides f it changes structure-wide state such as PrimaryFields, ImgFldList and stype, so
// reading a field is not free of side effects. The order matters: later steps use DataType,
// Caption, CustType, ModeofEntry and ComponentType set by earlier ones.
void TStructDef::ReadField(TFld& f, const TXMLNode& node, bool quick)
{
    TGeneralFunctions* gf = GF();
    const TPropIndex p(node);

    // The record starts with the lists the full loader creates; the on-demand loader leaves the
    // value and row lists out.
    f.PickListMode = plmNone;
    if (quick) {
        f.FieldValList.reset();
        f.OldFieldValList.reset();
        f.IDValList.reset();
        f.OldIDValList.reset();
        f.RecIDList.reset();
        f.OldRecIDList.reset();
        f.QParamvalues.reset();
        f.QParamNames.reset();
        f.LRUList.reset();
        f.FilterCols.reset();
        f.RapidQSelectCDSIndex = 0;
    }

    f.FieldName = p.Text(1);
    f.SaveValue = p.IsTrue(12);
    // A field that is not saved has no table, and for the same reason is never marked as
    // encrypted, whatever its attribute says.
    f.Tablename = f.SaveValue ? frm->TableName : QString();
    f.EncryptValue = f.SaveValue && node.Attributes(QStringLiteral("encrypted")) == QLatin1String("T");
    // Only the first letter is kept, in lower case: "Numeric" becomes "n". The tests for "i" below
    // rely on this form.
    f.DataType = TypeLetterText(LowerCase(p.Text(3)).left(1));
    f.Width = StrToInt(p.Text(4));
    f.Dec = StrToInt(p.Text(5));
    f.CurDec = f.Dec;
    f.Caption = p.Text(2);
    if (!quick) {
        // Taken before the asterisk is added below, so DefCaption keeps the caption as the
        // definition has it.
        f.DefCaption = f.Caption;
        if (f.Caption.contains(QLatin1Char('{')))
            AddToDynamicLabel(QStringLiteral("lbl") + f.FieldName);
    }

    f.FrameNo = frm->FrameNo;
    f.CustType = p.Text(69);
    if (quick)
        f.TableType = p.Text(70);

    f.Empty = p.IsTrue(9);
    // The asterisk marks a field that must be filled. A field without a caption gets none, so that
    // DispName can still fall back to the bare field name.
    if (!f.Empty && !f.Caption.isEmpty())
        f.Caption += QLatin1Char('*');

    // Images; the frame number is written in decimal without padding.
    const QString lowerName = LowerCase(f.FieldName);
    const QString dcPrefix = QStringLiteral("dc") + IntToStr(f.FrameNo);
    if (f.DataType != QLatin1String("i") && lowerName == dcPrefix + QStringLiteral("_image")) {
        ImgFldList->Add(f.FieldName + QStringLiteral("=c"));
        HasViewImgFlds = true;
    }
    if (f.DataType == QLatin1String("i")) {
        ImgFldList->Add(f.FieldName + QStringLiteral("=i"));
        if (!f.Empty)
            NoEmptyImgFlds += (NoEmptyImgFlds.isEmpty() ? QString() : QStringLiteral(",")) + f.FieldName;
        HasImage = true;
    }
    if (lowerName == dcPrefix + QStringLiteral("_imagepath"))
        HasImgPath = true;

    // The property says that duplicates are allowed, hence the negation: a missing one reads as
    // false and makes the field a no-duplicate one. Each name is added with a comma before it, so
    // PrimaryFields looks like ",code,name".
    f.NoDuplicate = !p.IsTrue(15);
    if (f.NoDuplicate)
        PrimaryFields += QLatin1Char(',') + f.FieldName;

    f.AsGrid = frm->AsGrid;
    f.ValExprn = -1;
    const TXMLNode validate = p.Node(14);
    try {
        f.cvalexp = validate.Text();
    } catch (const std::exception& e) {
        // An expression written as an element of its own keeps its text in the attribute.
        LogFailure(QStringLiteral("xloadfield"), ErrorMessage(e));
        f.cvalexp = validate.Attributes(QStringLiteral("expr"));
    }

    if (!quick) {
        // Only the full loader uses up these numbers; an on-demand field must not shift the order
        // of the fields loaded after it.
        f.orderno = fieldno++;
        f.contorderno = contFieldNo++;
    }

    f.hidden = p.IsTrue(8);
    f.readonly = p.IsTrue(10);
    // The frame stays read-only only while each field read is read-only. The first editable field
    // turns the flag off, and the test then keeps later fields from turning it on again.
    if (frm->ReadOnly)
        frm->ReadOnly = f.readonly;

    if (quick) {
        f.Tabstop = false;
    } else {
        // Without a setting of its own, a field is a tab stop exactly when it can be edited, so
        // readonly has to be read before this.
        const QString tab = p.Text(67);
        if (tab.isEmpty())
            f.Tabstop = !f.readonly;
        else
            f.Tabstop = SameText(tab, QStringLiteral("true"));
    }

    f.AllowChange = frm->AllowChange;
    f.SetCarry = p.IsTrue(11);
    f.ApplyComma = p.IsTrue(52);
    f.OnlyPositive = p.IsTrue(16);
    f.searchcol = 1;

    f.DispName = f.Caption.isEmpty() ? f.FieldName : f.Caption;

    // Looked up by name because TPropIndex holds only elements named "a" and a number.
    f.DisplayTotal = Prop(node, QStringLiteral("disptot")) == QLatin1String("True");
    f.ClientValidation = p.IsTrue(55);

    // These resets must stay ahead of LoadDependents and LoadDetailStructure; done later, they
    // would wipe out anything those two store in the same members.
    f.listvals.reset();
    f.deps.reset();
    f.detmap.reset();
    f.LinkField.clear();
    f.SourceField.clear();
    f.Sourcetable.clear();
    f.SourceTransid.clear();
    f.DetTransid.clear();
    f.DetCondition.clear();
    f.Suggestive = f.multiline = f.FromList = f.Refresh = f.Autoselect = f.HasParams = f.DynamicParams = false;
    f.DispField = f.IsBtnField = f.IsParentField = false;
    f.PopIndex = -1;

    f.Mask = p.Text(48);
    f.HasGridParents = f.RefreshOnChange = f.cl_multiselect = false;
    f.Dependents.reset();
    f.DependentTypes.clear();
    f.RefOnChngFlds.clear();
    f.Parser_Idx = quick ? 0 : -1;
    f.FieldValue.clear();
    f.OldFieldValue.clear();

    LoadDependents(f, node);
    if (!quick)
        LoadDetailStructure(f, node);

    // The validator keywords are kept only for the bulk save, which checks them itself.
    const QString pattern = p.Text(49);
    // A keyword survives only in a full load with bForRapidPost set; a pattern that is not a
    // keyword is kept in both modes.
    f.Pattern = IsKeywordPattern(pattern) && (quick || !qvprovider->bForRapidPost) ? QString() : pattern;
    f.Hint = p.Text(51);
    const QString pw = p.Text(50);
    // Only the low byte of the first character is kept; 0 stands for no password character.
    f.pwchar = pw.isEmpty() ? char(0) : char(pw[0].unicode() & 0xFF);

    // Lower case comes first, since the comparisons below are exact. The shared text is picked
    // after ConvertModeOfEntry, so that it matches the final value.
    f.ModeofEntry = LowerCase(p.Text(6));
    f.SourceKey = p.IsTrue(17);
    ConvertModeOfEntry(f);
    f.ModeofEntry = ModeOfEntryText(f.ModeofEntry);

    f.Exprn = -1;
    f.cexp = p.Text(13);

    // The mode-dependent properties sit one level deeper, inside this element. When it is missing
    // the index is simply empty, and the reads through d give empty text or false.
    const TXMLNode details = p.Node(7);
    const TPropIndex d(details);
    f.SequenceNode = TXMLNode();
    f.prefixflds.reset();

    if (f.ModeofEntry == QLatin1String("autogenerate")) {
        HasAutoGenFields = true;
        // fcount has not been raised for this field yet, so the entry carries the same number that
        // StartIndex would take: the first field of a structure gives "name=0" if counting starts
        // at 0.
        if (!quick)
            AutogenFields->Add(f.FieldName + QLatin1Char('=') + IntToStr(fcount));
        f.SequenceNode = d.Node(41);
        f.prefixflds = std::make_unique<TStringList>();
        for (const TXMLNode& part : f.SequenceNode.ChildNodes()) {
            const QString prefix = Trim(Prop(part, QStringLiteral("a53")));
            if (!prefix.isEmpty())
                f.prefixflds->Add(prefix);
        }
    }

    // Width and height are replaced only when the definition gives them; otherwise the record
    // keeps what it held.
    if (d.Node(20))
        f.sgwidth = d.Text(20);
    const QString height = d.Text(21);
    if (!height.isEmpty())
        f.sgheight = StrToInt(height);
    f.CField = d.Text(18);
    f.QSelect.reset();
    // stype outlives this call, so it is cleared to keep the previous field's kind from showing up
    // here. Later steps overrule earlier ones: "s" or "t" from the source, then "l" for a value
    // list, then "p" for a txt selection. The result goes to SelType below.
    stype.clear();

    if (f.ModeofEntry == kSelect) {
        const TXMLNode source = d.Node(26);
        f.SourceField = source.Text();
        f.SourceTransid = source.Attributes(QStringLiteral("cap"));
        if (f.AsGrid && !f.SourceField.isEmpty() && !f.SourceTransid.isEmpty())
            f.HasHyperLink = true;
        const QString kind = LowerCase(source.Attributes(QStringLiteral("stype")));
        if (!kind.isEmpty())
            stype = kind == QLatin1String("sql") ? QStringLiteral("s") : QStringLiteral("t");
        if (!f.SourceKey) {
            const QString col = source.Attributes(QStringLiteral("scol"));
            if (!col.isEmpty())
                f.searchcol = StrToInt(col);
        } else {
            f.Sourcetable = source.Attributes(QStringLiteral("table"));
        }
        const TXMLNode list = d.Node(25);
        // A value list takes precedence over the source's kind, and sets the search column to 0 in
        // place of the default 1 or the scol value.
        if (HasChildElement(list)) {
            stype = QStringLiteral("l");
            if (!quick)
                LoadValueList(f, list);
            f.searchcol = 0;
            f.FromList = true;
            f.Autoselect = d.IsTrue(23);
        }
    } else if (f.ModeofEntry == QLatin1String("fill")) {
        f.LinkField = d.Text(27);
        f.Sourcetable = d.Text(29);
        f.SourceField = d.Text(28);
        f.Suggestive = d.IsTrue(30);
    } else if (f.ModeofEntry == QLatin1String("accept")) {
        f.Suggestive = d.IsTrue(30);
    }

    const TXMLNode look = p.Node(31);
    f.Kind.clear();
    f.CommaSelection = false;
    if (!look) {
        f.FontStr.clear();
        f.ColorStr.clear();
        f.tlhw.clear();
        f.lbltlhw.clear();
    } else {
        // Without a ctype attribute ComponentType and Separator are left alone. A check list may
        // then replace the comma with a separator of its own, so the default must be set first.
        if (look.HasAttribute(QStringLiteral("ctype"))) {
            f.ComponentType = ComponentTypeOf(look.Attributes(QStringLiteral("ctype")));
            f.Separator = QStringLiteral(",");
        }
        if (f.ComponentType == QLatin1String("rg"))
            f.Kind = look.Attributes(QStringLiteral("type"));
        if (f.ComponentType == QLatin1String("cl")) {
            f.CommaSelection = true;
            const QString sep = look.Attributes(QStringLiteral("sep"));
            if (!sep.isEmpty())
                f.Separator = sep;
        }
        const QString font = look.Attributes(QStringLiteral("font"));
        // A font of three commas has all its parts empty and is stored as no font.
        f.FontStr = font == QLatin1String(",,,") ? QString() : font;
        f.ColorStr = look.Attributes(QStringLiteral("color"));
        if (!quick) {
            f.tlhw = look.Attributes(QStringLiteral("tlhw"));
            f.lbltlhw = look.Attributes(QStringLiteral("lbltlhw"));
        }
    }

    f.txtSelection = false;
    // An on-demand field gets no drop-down setting: it keeps the record's initial false.
    f.combobox = !quick;
    const TXMLNode select = d.Node(22);
    f.SQL.reset();
    if (select) {
        // The statement may be split over child nodes, one line each, or be the node's own value.
        // A blank value leaves SQL null, and the dataset part below is then skipped.
        if (select.HasChildNodes()) {
            f.SQL = std::make_unique<TStringList>();
            AddChildValues(select, *f.SQL);
        } else if (!Trim(select.NodeValue()).isEmpty()) {
            f.SQL = std::make_unique<TStringList>();
            f.SQL->Add(select.NodeValue());
        }
    }
    const QString sql = f.SQL ? f.SQL->Text() : QString();
    if (f.SQL && !Trim(sql).isEmpty()) {
        if (!quick && gf->QvpLocalDB)
            f.FilterCols->SetCommaText(select.Attributes(QStringLiteral("fcols")));
        // Takes the place of any dataset LoadValueList made for this field, so a statement wins
        // over a list of values.
        f.QSelect.reset(qvprovider->dbm->GetXDS(nullptr));
        f.QSelect->SetBuffered(true);
        if (!quick)
            f.QSelect->SetCDSName(SelectListName(&f));
        f.QSelect->CDS->SetCommandText(sql);
        // A brace or "(:" marks the parameters as dynamic without asking the dataset: "b in (:c)"
        // sets both flags. Otherwise, as with "b = :c", the dataset's own parameter count decides,
        // which is why the command text is set first.
        if (sql.contains(QLatin1Char('{')) || sql.contains(QLatin1String("(:"))) {
            f.HasParams = true;
            f.DynamicParams = true;
        } else {
            f.HasParams = f.QSelect->CDS->Params().Count() > 0;
            f.DynamicParams = false;
        }
        f.Autoselect = d.IsTrue(23);
        f.Refresh = d.IsTrue(24);
        if (gf->IsService && !f.ComponentType.isEmpty())
            f.FromList = false;
        // Three cases: "t" gives a txt selection, any other value a combo box, and no attribute
        // neither of them. A field without a statement does not get here and keeps the combobox
        // value set above.
        const bool hasTxt = select.HasAttribute(QStringLiteral("txt"));
        const QString txt = select.Attributes(QStringLiteral("txt"));
        f.txtSelection = hasTxt && txt == QLatin1String("t");
        if (!quick)
            f.combobox = hasTxt && txt != QLatin1String("t");
        if (f.txtSelection) {
            HasPickListFlds = true;
            stype = QStringLiteral("p");
            LoadDynamicFilter(f);
        } else if (gf->FastDataFlag && f.ModeofEntry == kSelect) {
            LoadPickField(f);
        }
        // Multiple selection applies only when the look element has not already chosen a
        // component.
        if (!quick && f.ComponentType.isEmpty()
            && select.Attributes(QStringLiteral("mulselect")) == QLatin1String("true"))
            f.ComponentType = QStringLiteral("multiselect");
    }
    f.SelType = stype;

    const TXMLNode search = p.Node(64);
    if (search && search.HasChildNodes()) {
        f.SearchSQL = std::make_unique<TStringList>();
        AddChildValues(search, *f.SearchSQL);
    }
    const TXMLNode display = p.Node(65);
    if (display && display.HasChildNodes()) {
        f.displaydetail = std::make_unique<TStringList>();
        AddChildValues(display, *f.displaydetail);
        LoadHyperLink(f);
    }

    // The new record is not in flds yet during a full load, so back() is the field before it. The
    // address test covers a record that is itself the last one, which has nothing to gain from
    // sharing with itself.
    if (!flds.empty() && flds.back() && flds.back().get() != &f) {
        const TFld& before = *flds.back();
        for (auto member : {&TFld::Tablename, &TFld::cvalexp, &TFld::Mask, &TFld::Pattern, &TFld::Hint,
                            &TFld::sgwidth, &TFld::CField, &TFld::SourceField, &TFld::SourceTransid,
                            &TFld::Sourcetable, &TFld::LinkField, &TFld::DetTransid, &TFld::DetCondition,
                            &TFld::DepFrames})
            ShareWithPrevious(f.*member, before.*member);
    }
}

// For structure "ord" and field "status" the name is "ord_status"; fields kept out of the local
// dataset all share "nolds". CheckForNoLDS reads FieldName and CustType, so both must be set
// before this is called.
QString TStructDef::SelectListName(pFld f)
{
    return CheckForNoLDS(f) ? QStringLiteral("nolds") : Transid + QLatin1Char('_') + f->FieldName;
}

// Fills QSelect with the fixed values of a select field, either from a cache file whose digest
// matches or by building the rows and saving them for next time.
void TStructDef::LoadValueList(TFld& f, const TXMLNode& list)
{
    TGeneralFunctions* gf = GF();
    f.QSelect.reset(qvprovider->dbm->GetXDS(nullptr));
    TXDS& q = *f.QSelect;
    q.SetBuffered(true);
    q.SetCDSName(SelectListName(&f));

    QStringList values;
    for (const TXMLNode& item : list.ChildNodes())
        if (item.NodeType() == ntElement)
            values << item.Text();
    // Worked out before the cache is looked at, since it both decides whether the file is still
    // good and marks a new one.
    const QString digest = ListDigest(values);

    // The cache file is named by the structure and the field; a name that could reach another
    // folder gets no file, and the list is built every time.
    QString file;
    if (!gf->IsService && IsPlainName(gf->AppName) && IsPlainName(Transid) && IsPlainName(f.FieldName))
        file = QvProviderInternal::CacheFolder(*gf) + Transid + QLatin1Char('_') + f.FieldName
               + QStringLiteral(".cds");

    if (!file.isEmpty() && QFile::exists(file)) {
        // A file made from this very list serves it; one made from an earlier list, or one that
        // does not read, is built again.
        try {
            // A file without the digest parameter gives an empty text, which never equals a
            // digest, so it is rebuilt like an outdated one.
            q.CDS->LoadFromFile(file);
            if (q.CDS->GetOptionalParam(kListDigestParam).toString() == digest) {
                // The cache folder is the owner's only; a wider mode found is narrowed.
                QvProviderInternal::KeepCacheFolderPrivate(*gf, false);
                NarrowToOwner(file);
                return;
            }
        } catch (const std::exception& e) {
            if (gf->DoDebug && gf->DoDebug->Msg)
                gf->DoDebug->Msg(QStringLiteral("Select list cache ") + file + QStringLiteral(" is rebuilt: ")
                                 + ErrorMessage(e));
        }
        // Reached after a mismatch or a failed read; closing drops whatever was loaded, so the
        // build below starts afresh.
        q.CDS->Close();
    }

    // Opening this statement gives the dataset its columns. A row that comes with it is deleted,
    // so that it does not appear ahead of the values.
    q.CDS->SetCommandText(gf->nullcds);
    q.open();
    if (q.CDS->RecordCount() > 0)
        q.CDS->Delete();
    for (const QString& v : values)
        q.CDS->AppendRecord({v});
    if (!file.isEmpty()) {
        // The digest has to be in the dataset before it is saved, or the next load could not
        // recognise the file.
        q.CDS->SetOptionalParam(kListDigestParam, digest);
        QvProviderInternal::KeepCacheFolderPrivate(*gf, true);
        q.CDS->SaveToFile(file, dfBinary);
        NarrowToOwner(file);
    }
}

// Tests the field name's prefix, then its CustType, then the configuration rows, and stops at the
// first that applies. Without a local database or a field the answer is false.
bool TStructDef::CheckForNoLDS(pFld tmpfld)
{
    TGeneralFunctions* gf = GF();
    const auto trace = [gf](const char* line) {
        if (gf->DoDebug && gf->DoDebug->Msg)
            gf->DoDebug->Msg(QLatin1String(line));
    };
    trace("CheckForNoLDS starts");
    if (!gf->QvpLocalDB || !tmpfld)
        return false;
    bool result = false;
    if (LowerCase(tmpfld->FieldName).startsWith(QLatin1String("nolds"))) {
        result = true;
    } else if (LowerCase(tmpfld->CustType) == QLatin1String("nolds")) {
        result = true;
    } else if (gf->LDS_Config_CDS && gf->LDS_Config_CDS->Active() && gf->LDS_Config_CDS->RecordCount() > 0) {
        // The rows are tested directly: the names never become the text of a filter.
        const TClientDataSet& config = *gf->LDS_Config_CDS;
        // Both columns must exist before any row is read, as their indexes pick the values out of
        // the row. The loop ends at the first row that names this field and this structure
        // together.
        const TField* field = config.FindField(QStringLiteral("sfield"));
        const TField* structure = config.FindField(QStringLiteral("structname"));
        if (field && structure) {
            for (int i = 0; i < config.RecordCount() && !result; ++i) {
                const QVariantList& row = config.RowData(i);
                result = LowerCase(row.value(field->Index()).toString()) == tmpfld->FieldName
                         && LowerCase(row.value(structure->Index()).toString()) == Transid;
            }
        }
    }
    trace("CheckForNoLDS ends");
    return result;
}
