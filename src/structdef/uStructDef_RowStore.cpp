// The bulk row store of a structure: per field the current and previous values, ids and record
// ids of one transaction, for a grid field as "row=text" lists, and the record-id list of the
// stored rows.
#include "uStructDef.h"

#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "TextUtils.h"
#include "uGeneralFunctions.h"

namespace {

// Numbers in the lists are written and read alike on every machine: the locale of the user
// must not turn 0.5 into "0,5" between a save and a load.
const TFormatSettings& StoreFormat()
{
    // Built once on first use and shared by RowNumText and RowTextNum, so a number is read back
    // with the same separators it was written with.
    static const TFormatSettings fmt = TFormatSettings::Invariant();
    return fmt;
}

// Whether the entry's row number (its text before "=") is the digits of row; no text is built,
// as a save looks up every field of every row.
bool IsEntryOfRow(const QString& entry, int row)
{
    // A 32-bit int has at most ten digits, so twelve places are enough. The digits go in lowest
    // first: row 12 is stored as '2', '1'.
    char16_t digits[12];
    int n = 0;
    // The row is widened to 64 bits before it is negated, because negating the smallest int would
    // overflow.
    unsigned v = row < 0 ? unsigned(-qint64(row)) : unsigned(row);
    // The body runs at least once, so row 0 gives the digit "0" instead of no digits.
    do {
        digits[n++] = char16_t(u'0' + v % 10);
        v /= 10;
    } while (v != 0);
    int pos = 0;
    if (row < 0) {
        if (entry.isEmpty() || entry.at(0) != u'-')
            return false;
        pos = 1;
    }
    // The "=" must follow the digits directly. For row 1 the entry "12=x" fails here, as position
    // 1 holds '2'. The size test comes first so that at() is not called past the end.
    if (entry.size() <= pos + n || entry.at(pos + n) != u'=')
        return false;
    // The digits were stored in reverse, so they are compared from the last one back.
    for (int i = 0; i < n; ++i)
        if (entry.at(pos + i) != QChar(digits[n - 1 - i]))
            return false;
    return true;
}

QString Entry(int row, const QString& text)
{
    return IntToStr(row) + QLatin1Char('=') + text;
}

int EntryRow(const QString& entry)
{
    const int eq = int(entry.indexOf(QLatin1Char('=')));
    return StrToInt(eq < 0 ? entry : entry.left(eq));
}

// Entry index of a list when it has one, else "".
QString ValueAt(const TStringList& list, int index)
{
    // Takes the -1 of RowEntryIndex as it comes, and also an index found in one list that lies
    // past the end of a shorter one.
    return index >= 0 && index < list.Count() ? TStructDef::RowEntryValue(list, index) : QString();
}

[[noreturn]] void IndexError(int index)
{
    throw EQvError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

} // namespace

QString TStructDef::RowNumText(double v)
{
    return FloatToStr(v, StoreFormat());
}

double TStructDef::RowTextNum(const QString& s)
{
    // Blank text counts as 0, so a row without an entry, which ValueAt gives as an empty string,
    // reads as id 0 without a conversion error.
    return Trim(s).isEmpty() ? 0.0 : StrToFloat(s, StoreFormat());
}

int TStructDef::RowEntryIndex(const TStringList& list, int RowNo)
{
    // Rows are mostly set in order, so the entry usually stands at RowNo - 1; rows are unique in a
    // list, so the hint finds the same entry the scan would.
    const int hint = RowNo - 1;
    if (hint >= 0 && hint < list.Count() && IsEntryOfRow(list[hint], RowNo))
        return hint;
    // Rows set out of order end up here: in "2=a", "1=b" row 1 is expected at index 0 but found at
    // index 1. The result is -1 when the list has no entry for the row.
    for (int i = 0; i < list.Count(); ++i)
        if (IsEntryOfRow(list[i], RowNo))
            return i;
    return -1;
}

// Splits at the first "=", so a text that holds the sign itself stays whole: "3=a=b" gives "a=b".
// The index is not checked here; ValueAt does that for its callers.
QString TStructDef::RowEntryValue(const TStringList& list, int index)
{
    const QString& e = list[index];
    const int eq = int(e.indexOf(QLatin1Char('=')));
    return eq < 0 ? QString() : e.mid(eq + 1);
}

pfrm TStructDef::FrameOfNo(int FrameNo) const
{
    // Frame numbers usually match their position plus one, so that slot is tried first. The number
    // is compared as well, and the scan below covers frames standing elsewhere. The result is null
    // for an unknown number and remains owned by frames.
    if (FrameNo >= 1 && FrameNo <= int(frames.size()) && frames[size_t(FrameNo - 1)]->FrameNo == FrameNo)
        return frames[size_t(FrameNo - 1)].get();
    for (const auto& f : frames)
        if (f->FrameNo == FrameNo)
            return f.get();
    return nullptr;
}

namespace {

pFld FieldAt(const TFldList& flds, int FldIdx)
{
    // A bad index raises an error instead of giving null, so the overloads taking an index fail
    // loudly where those taking a field pointer return an empty result.
    if (FldIdx < 0 || FldIdx >= int(flds.size()))
        IndexError(FldIdx);
    return flds[size_t(FldIdx)].get();
}

pfrm FrameAt(const TFrmList& frames, int frmno)
{
    // frmno counts from 1 and is taken as a position, unlike in FrameOfNo, which compares the
    // stored number. The error names the index counted from 0, so frmno 0 is reported as -1.
    if (frmno < 1 || frmno > int(frames.size()))
        IndexError(frmno - 1);
    return frames[size_t(frmno - 1)].get();
}

} // namespace

// ---- Values --------------------------------------------------------------------------------

void TStructDef::SetFieldValue(pFld TempFld, int RowNo, const QString& FVal, const QString& FOldVal, double IdValue,
                               double OldIdValue, double Recordid)
{
    if (!TempFld)
        return;
    TFld& f = *TempFld;
    // The single-value members are written before the grid test, so for a grid field they hold the
    // values of whichever row was set last.
    f.FieldValue = FVal;
    f.IDValue = IdValue;
    // Previous values and the record id are taken over during a load. A later edit changes the
    // current value and id and leaves what was loaded for comparison.
    if (Loading) {
        f.OldFieldValue = FOldVal;
        f.OldIDValue = OldIdValue;
        f.RecId = Recordid;
    }
    f.ValueSubmitted = true;
    const pfrm frame = FrameOfNo(f.FrameNo);
    // A field outside a grid has one value: RowNo is ignored and its frame counts one row.
    if (!f.AsGrid) {
        if (frame)
            frame->Rowcount = 1;
        return;
    }
    // The position found in FieldValList is used for the other five lists too, so entries of one
    // row are expected at the same index in them.
    const int k = RowEntryIndex(*f.FieldValList, RowNo);
    const QString id = RowNumText(IdValue), oldId = RowNumText(OldIdValue), rec = RowNumText(Recordid);
    // A row not yet held is appended to all six lists, whether loading or not, with the given
    // record id as both current and old one. Entries therefore stand in the order in which rows
    // were first set.
    if (k < 0) {
        f.FieldValList->Add(Entry(RowNo, FVal));
        f.OldFieldValList->Add(Entry(RowNo, FOldVal));
        f.IDValList->Add(Entry(RowNo, id));
        f.OldIDValList->Add(Entry(RowNo, oldId));
        f.RecIDList->Add(Entry(RowNo, rec));
        f.OldRecIDList->Add(Entry(RowNo, rec));
    } else {
        // For a row already held, an edit replaces the value and its id. The previous value,
        // previous id and record ids change during a load only.
        f.FieldValList->SetStrings(k, Entry(RowNo, FVal));
        f.IDValList->SetStrings(k, Entry(RowNo, id));
        if (Loading) {
            // A list made shorter by DeleteRow or InsertRow has no entry at k to replace.
            const auto put = [k, RowNo](TStringList& l, const QString& text) {
                if (k < l.Count())
                    l.SetStrings(k, Entry(RowNo, text));
            };
            put(*f.OldFieldValList, FOldVal);
            put(*f.OldIDValList, oldId);
            put(*f.RecIDList, rec);
            put(*f.OldRecIDList, rec);
        }
    }
    // The frame's count follows its longest field and does not shrink here: with Rowcount 2 a
    // third entry makes it 3, and a field with one entry leaves it at 3.
    if (frame && frame->Rowcount < f.FieldValList->Count())
        frame->Rowcount = f.FieldValList->Count();
}

void TStructDef::SetFieldValue(const QString& Fname, int RowNo, const QString& FVal, const QString& FOldVal,
                               double IdValue, double OldIdValue, double Recordid)
{
    // tmpfld is a shared member that keeps the last field looked up by name or index, which is why
    // these overloads are not const while those taking a field pointer are.
    tmpfld = GetField(Fname);
    SetFieldValue(tmpfld, RowNo, FVal, FOldVal, IdValue, OldIdValue, Recordid);
}

void TStructDef::SetFieldValue(int FldIdx, int RowNo, const QString& FVal, const QString& FOldVal, double IdValue,
                               double OldIdValue, double Recordid)
{
    tmpfld = FieldAt(flds, FldIdx);
    SetFieldValue(tmpfld, RowNo, FVal, FOldVal, IdValue, OldIdValue, Recordid);
}

QString TStructDef::GetFieldValue(pFld TempFld, int RowNo) const
{
    if (!TempFld)
        return QString();
    if (!TempFld->AsGrid)
        return TempFld->FieldValue;
    const TStringList& list = *std::as_const(TempFld->FieldValList);
    // A row that was not set and a row set to empty text both read as empty; IsFieldValExists
    // tells them apart.
    return ValueAt(list, RowEntryIndex(list, RowNo));
}

QString TStructDef::GetFieldValue(const QString& Fname, int RowNo)
{
    tmpfld = GetField(Fname);
    return GetFieldValue(tmpfld, RowNo);
}

QString TStructDef::GetFieldValue(int FldIdx, int RowNo)
{
    tmpfld = FieldAt(flds, FldIdx);
    return GetFieldValue(tmpfld, RowNo);
}

double TStructDef::GetIDValue(pFld TempFld, int RowNo) const
{
    if (!TempFld)
        return 0;
    if (!TempFld->AsGrid)
        return TempFld->IDValue;
    const TStringList& list = *std::as_const(TempFld->IDValList);
    // The row is looked up in the id list itself, not through its position in FieldValList. A
    // missing row gives -1, then empty text, then 0.
    return RowTextNum(ValueAt(list, RowEntryIndex(list, RowNo)));
}

double TStructDef::GetIDValue(const QString& Fname, int RowNo)
{
    tmpfld = GetField(Fname);
    return GetIDValue(tmpfld, RowNo);
}

double TStructDef::GetIDValue(int FldIdx, int RowNo)
{
    tmpfld = FieldAt(flds, FldIdx);
    return GetIDValue(tmpfld, RowNo);
}

double TStructDef::GetRecordId(pFld TempFld, int RowNo) const
{
    if (!TempFld)
        return 0;
    if (!TempFld->AsGrid)
        return TempFld->RecId;
    const TStringList& list = *std::as_const(TempFld->RecIDList);
    return RowTextNum(ValueAt(list, RowEntryIndex(list, RowNo)));
}

double TStructDef::GetRecordId(const QString& Fname, int RowNo)
{
    tmpfld = GetField(Fname);
    return GetRecordId(tmpfld, RowNo);
}

double TStructDef::GetRecordId(int FldIdx, int RowNo)
{
    tmpfld = FieldAt(flds, FldIdx);
    return GetRecordId(tmpfld, RowNo);
}

bool TStructDef::IsFieldValExists(pFld TempFld, int Rowno) const
{
    if (!TempFld)
        return false;
    // For a single value the flag tells whether it was set since the last ClearList. For a grid
    // field an entry with empty text, such as "2=", still counts as existing.
    if (!TempFld->AsGrid)
        return TempFld->ValueSubmitted;
    return RowEntryIndex(*std::as_const(TempFld->FieldValList), Rowno) >= 0;
}

bool TStructDef::IsFieldValExists(const QString& FName, int Rowno)
{
    tmpfld = GetField(FName);
    return IsFieldValExists(tmpfld, Rowno);
}

// ---- Rows ----------------------------------------------------------------------------------

int TStructDef::GetRowCount(int frmno) const
{
    return FrameAt(frames, frmno)->Rowcount;
}

// Empties the values so that another transaction can be stored. The field and frame definitions
// stay, and RecordIdList is not touched.
void TStructDef::ClearList()
{
    for (const auto& p : flds) {
        TFld& f = *p;
        f.ValueSubmitted = false;
        if (!f.AsGrid) {
            f.FieldValue.clear();
            f.OldFieldValue.clear();
            f.IDValue = f.OldIDValue = f.RecId = 0;
        } else {
            f.FieldValList->Clear();
            f.OldFieldValList->Clear();
            f.IDValList->Clear();
            f.OldIDValList->Clear();
            f.RecIDList->Clear();
            f.OldRecIDList->Clear();
        }
    }
    for (const auto& fr : frames)
        fr->Rowcount = 0;
}

void TStructDef::AddGridRow(int FrmNo)
{
    const pfrm frame = FrameAt(frames, FrmNo);
    // The count is read once before the loop, because SetFieldValue raises Rowcount with the first
    // grid field. With two rows, every field must get row 3; reading the count again would give
    // the second field row 4.
    const int r = frame->Rowcount;
    // A negative StartIndex ends the loop at once, and the test against flds keeps a frame's range
    // from running past the last field.
    for (int i = frame->StartIndex; i >= 0 && i < frame->StartIndex + frame->FieldCount && i < int(flds.size()); ++i)
        SetFieldValue(flds[size_t(i)].get(), r + 1, QString(), QString(), 0, 0, 0);
}

namespace {

// Renumbers every entry from position from on whose row is at least minRow by delta.
void Renumber(TStringList& list, int minRow, int delta)
{
    // The whole list is tested, since entries need not stand in row order. With minRow 2 and delta
    // 1, "1=a", "2=b", "3=c" becomes "1=a", "3=b", "4=c".
    for (int i = 0; i < list.Count(); ++i) {
        const int row = EntryRow(list[i]);
        if (row >= minRow)
            list.SetStrings(i, Entry(row + delta, TStructDef::RowEntryValue(list, i)));
    }
}

} // namespace

void TStructDef::InsertRow(int FrameNo, int Row)
{
    const pfrm frame = FrameAt(frames, FrameNo);
    if (!frame->AsGrid)
        return;
    for (int i = frame->StartIndex; i >= 0 && i < frame->StartIndex + frame->FieldCount && i < int(flds.size()); ++i) {
        TFld& f = *flds[size_t(i)];
        const int k = RowEntryIndex(*f.FieldValList, Row);
        const QString empty = IntToStr(Row) + QLatin1Char('=');
        if (k >= 0) {
            // Later rows are moved up before the new entry goes in. In the opposite order the new
            // entry would match Row as well and be renumbered with them.
            Renumber(*f.FieldValList, Row, 1);
            Renumber(*f.IDValList, Row, 1);
            Renumber(*f.RecIDList, Row, 1);
            f.FieldValList->Insert(k, empty);
            // The id list may be shorter than FieldValList; the smaller index then puts the entry
            // at its end.
            f.IDValList->Insert(std::min(k, f.IDValList->Count()), empty);
            // The new row has no record yet: it is written as a new row, and every later row
            // keeps the record it came from.
            f.RecIDList->Insert(std::min(k, f.RecIDList->Count()), empty + QLatin1Char('0'));
            if (frame->Rowcount < f.FieldValList->Count())
                frame->Rowcount = f.FieldValList->Count();
        } else if (Row == f.FieldValList->Count() + 1) {
            // A row directly after the last one is appended: with three entries that is row 4. For
            // other rows the field does not hold, nothing is inserted.
            f.FieldValList->Add(empty);
            f.IDValList->Add(empty);
            f.RecIDList->Add(empty + QLatin1Char('0'));
        }
    }
}

void TStructDef::DeleteRow(int FrameNo, int Row)
{
    const pfrm frame = FrameAt(frames, FrameNo);
    if (!frame->AsGrid)
        return;
    for (int i = frame->StartIndex; i >= 0 && i < frame->StartIndex + frame->FieldCount && i < int(flds.size()); ++i) {
        TFld& f = *flds[size_t(i)];
        const int k = RowEntryIndex(*f.FieldValList, Row);
        if (k < 0)
            continue;
        f.FieldValList->Delete(k);
        // The count drops with the first field that lost its entry. From 3 rows it goes to 2, and
        // further fields with two entries left do not lower it again.
        if (f.FieldValList->Count() < frame->Rowcount)
            frame->Rowcount = f.FieldValList->Count();
        if (k < f.IDValList->Count())
            f.IDValList->Delete(k);
        if (k < f.RecIDList->Count())
            f.RecIDList->Delete(k);
        // Renumbering follows the deletion. With rows 1, 2, 3 and row 2 deleted, row 3 becomes 2;
        // done earlier, two entries would carry the number 2.
        Renumber(*f.FieldValList, Row + 1, -1);
        Renumber(*f.IDValList, Row + 1, -1);
        Renumber(*f.RecIDList, Row + 1, -1);
    }
}

// ---- Record ids ----------------------------------------------------------------------------

double TStructDef::GetParentDocId(int FrameNo, int RowNo) const
{
    const int width = GF()->MaxRecid;
    // An entry has fixed columns: three characters for the frame, five for the row, then up to
    // width characters for the record id. "0010000215" is frame 1, row 2, id 15. Entries whose
    // number columns do not parse are skipped, the first match wins, and 0 means none was found.
    for (int i = 0; i < RecordIdList->Count(); ++i) {
        const QString& e = (*RecordIdList)[i];
        int fr = 0, row = 0;
        if (!TryStrToInt(Trim(e.mid(0, 3)), fr) || fr != FrameNo)
            continue;
        if (!TryStrToInt(Trim(e.mid(3, 5)), row) || row != RowNo)
            continue;
        return RowTextNum(Trim(e.mid(8, width)));
    }
    return 0;
}

double TStructDef::GetTableId(const QString& TblName) const
{
    for (const auto& fr : frames) {
        if (fr->TableName != TblName)
            continue;
        // Row 1 stands for the table. A frame without a positive id there does not end the search,
        // as another frame may use the same table.
        const double id = GetParentDocId(fr->FrameNo, 1);
        if (id > 0)
            return id;
    }
    return 0;
}

double TStructDef::GetRecId(int FrameNo, int Rowno) const
{
    // The first field of the frame that has a table name decides, even when its record id is 0.
    // Fields without a table are passed over.
    for (const auto& f : flds)
        if (f->FrameNo == FrameNo && !f->Tablename.isEmpty())
            return GetRecordId(f.get(), Rowno);
    return 0;
}

void TStructDef::GetFieldData(const QString& FieldName, int RowNo, pFieldData FieldData)
{
    if (!FieldData)
        return;
    TFieldData& d = *FieldData;
    // Sets all six members together, so nothing from an earlier use of the caller's record
    // remains, whichever case applies.
    const auto fill = [&d](const QString& value, const QString& oldValue, const QString& type, double id, double oldid,
                           const QString& table) {
        d.Value = value;
        d.OldValue = oldValue;
        d.datatype = type;
        d.id = id;
        d.oldid = oldid;
        d.table = table;
    };
    const QString zero = QStringLiteral("0");
    const QString lname = LowerCase(FieldName);
    // The special names are tested before the fields, so they win over a field of the same name.
    // In a new transaction the old value is 0 and the difference is 1; in an existing one both
    // values are 1 and the difference is 0.
    if (lname == QLatin1String("__autoinc")) {
        fill(QStringLiteral("1"), NewTrans ? zero : QStringLiteral("1"), QStringLiteral("n"), 0, 0, QString());
        return;
    }
    if (lname == QLatin1String("__autodec")) {
        fill(QStringLiteral("-1"), NewTrans ? zero : QStringLiteral("-1"), QStringLiteral("n"), 0, 0, QString());
        return;
    }
    // The primary table's name followed by "id" asks for the record id of the transaction itself:
    // for a table "orders" that is "ordersid", in upper or lower case.
    if (lname == LowerCase(PrimaryTable + QStringLiteral("id"))) {
        const QString v = RowNumText(PrimaryTableId);
        fill(v, NewTrans ? zero : v, QStringLiteral("n"), 0, 0, companyname + PrimaryTable);
        return;
    }
    const pFld f = GetField(FieldName);
    if (f && !f->AsGrid && f->ValueSubmitted) {
        fill(f->FieldValue, f->OldFieldValue, f->DataType, f->IDValue, f->OldIDValue, companyname + f->Tablename);
        return;
    }
    if (f && f->AsGrid) {
        const TFld& g = *f;
        int k = RowEntryIndex(*g.FieldValList, RowNo);
        // A row the field does not hold falls back to row 1, so asking for row 4 can return the
        // data of row 1.
        if (k < 0 && RowNo > 1)
            k = RowEntryIndex(*g.FieldValList, 1);
        if (k >= 0) {
            // A row made by InsertRow and not set since has no previous entries: they read empty.
            fill(ValueAt(*g.FieldValList, k), ValueAt(*g.OldFieldValList, k), g.DataType,
                 RowTextNum(ValueAt(*g.IDValList, k)), RowTextNum(ValueAt(*g.OldIDValList, k)),
                 companyname + g.Tablename);
            return;
        }
    }
    // Reached for an unknown field, a single value that was not set, and a grid field with neither
    // the asked row nor row 1.
    fill(QString(), QString(), QString(), 0, 0, QString());
}
