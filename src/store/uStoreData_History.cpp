// The amendment history of a tracked structure: the tagged amendment list stored in one row per
// record (newest amendment first), or one row per changed field and save.
#include "uStoreData.h"
#include "uStoreDataPrivate.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "Streams.h"
#include "StringList.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uStructDef.h"
#include "uXDS.h"

#include <algorithm>

using namespace storedata;

namespace {

// Records what a save changed, in one of two shapes that both compare Value with OldValue across
// FieldList. For the tagged list, MakeList fills tracklist through AddTrackEntry, then
// SaveHistoryToTable puts the stored text behind it and writes the whole back, so MakeList has to
// run first. For the row shape, PrepareHistoryDetails picks the fields and WriteHistoryRow posts a
// row for each. Both shapes work on LastSavedRecordId, which must be set beforehand, and take
// GetLastModNo plus one as the amendment number.
const QString kN = QStringLiteral("n");
const QString kC = QStringLiteral("c");

// Empty text counts as 0, so "" equals "0" and "5" equals "5.00". Text that does not parse makes
// the result false, even when both sides are the same.
bool SameNumber(const QString& a, const QString& b)
{
    double x = 0, y = 0;
    const bool okA = a.isEmpty() || TryStrToFloat(a, x);
    const bool okB = b.isEmpty() || TryStrToFloat(b, y);
    return okA && okB && x == y;
}

// Matches the table's own row counter without regard to case: for table "Items" that is
// "itemsrow". Such a field is kept out of the history.
bool IsRowNumberField(const TFieldRec& r)
{
    return LowerCase(r.FieldName) == LowerCase(r.TableName + QStringLiteral("row"));
}

// The text's lines, one item each ("" stays one empty line).
QStringList Lines(const QString& text)
{
    QString s = text;
    // The pair goes first; replacing a lone "\r" before it would turn each "\r\n" into two breaks
    // and add empty lines.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s.split(QLatin1Char('\n'));
}

} // namespace

// The name is joined into SQL text by the callers and cannot be a parameter there, so prefix and
// name are checked before it is handed out.
QString TStoreData::HistoryTable() const
{
    const QString name = fTransType + QStringLiteral("history");
    CheckSchemaPrefix(fCompanyName);
    CheckName(name, "table");
    return fCompanyName + name;
}

// A field without a table is never tracked. TrackAllFields overrides the lists, and this object's
// own list, when set, replaces the structure's instead of adding to it. With no list at all
// nothing is tracked.
bool TStoreData::IsTracked(const TFieldRec& r) const
{
    if (r.TableName.isEmpty())
        return false;
    if (structdef->TrackAllFields)
        return true;
    const TStringList* list = TrackFieldsList ? TrackFieldsList : structdef->TrackFieldsList.get();
    return list && list->IndexOf(LowerCase(r.FieldName)) >= 0;
}

// True only if the field exists and holds something other than "t" or "yes"; an empty value
// therefore turns tracking off, while a structure without the field keeps it on.
bool TStoreData::TransAmendedOff()
{
    const int i = GetFieldIndex(QStringLiteral("TransAmended"), 1);
    if (i < 0)
        return false;
    const QString v = LowerCase(FieldList[size_t(i)]->Value);
    return v != QLatin1String("t") && v != QLatin1String("yes");
}

void TStoreData::MakeList(bool TransDeleted)
{
    Q_UNUSED(TransDeleted);
    if (!TrackChanges)
        return;
    const QString dateLine = ServerNowText() + QLatin1Char(',') + UserName;
    // Tested before UndoAmendment, so a new transaction gets its "<nt>" block even while an
    // amendment is being undone.
    if (NewTrans) {
        tracklist->Add(QStringLiteral("<d>"));
        tracklist->Add(dateLine);
        tracklist->Add(QStringLiteral("<nt>"));
        return;
    }
    if (UndoAmendment)
        return;
    Trace(QStringLiteral(">>Saving to history table."));
    if (TransAmendedOff())
        return;
    bool started = false;
    for (int i = 0; i < int(FieldList.size()); ++i) {
        const TFieldRec& r = *FieldList[size_t(i)];
        // A detail structure skips the tracked-field test and takes every changed field that has a
        // table.
        if (!DetailStruct && !IsTracked(r))
            continue;
        if (DetailStruct && r.TableName.isEmpty())
            continue;
        // Numbers that differ only in spelling, such as "5" and "5.00", are made equal here so
        // that the next test sees no change. A row number of -1 marks a deleted row, which is
        // listed even if its values are equal.
        const QString compare = r.DataType == QLatin1String("n") && SameNumber(r.Value, r.OldValue) ? r.Value : r.OldValue;
        if (r.Value == compare && r.RowNo != -1)
            continue;
        // AddTrackEntry makes the same test, but it is needed here too: otherwise a skipped field
        // could leave a date header with no entry below it.
        const pFld f = structdef->GetField(r.FieldName);
        if (!f || IsRowNumberField(r))
            continue;
        // The header is written once, before the first entry, and only into an empty list. A list
        // shared through SetChildTrackListToParent may already hold the parent's header and
        // entries.
        if (!started && tracklist->Count() == 0) {
            tracklist->Add(QStringLiteral("<d>"));
            tracklist->Add(dateLine);
        }
        started = true;
        AddTrackEntry(i);
    }
}

// Adds one block: "<f>", the caption line, "<o>", the old value, "<n>", the new value. The caption
// line for Qty in grid row 3 reads "Qty,3,f", with "t" at the end for a deleted row.
void TStoreData::AddTrackEntry(int Index)
{
    const TFieldRec& r = *FieldList[size_t(Index)];
    const pFld f = structdef->GetField(r.FieldName);
    if (!f || IsRowNumberField(r))
        return;
    // A field outside a grid is given row 0. A deleted row has lost its number to the -1 mark, so
    // its former number is taken from OldRow.
    const int row = !f->AsGrid ? 0 : r.RowNo == -1 ? r.OldRow : r.RowNo;
    QString line = f->Caption + QLatin1Char(',') + IntToStr(row) + QLatin1Char(',')
                   + (r.RowNo == -1 ? QStringLiteral("t") : QStringLiteral("f"));
    if (DetailStruct)
        line += Parent_Row_Field_Caption;
    tracklist->Add(QStringLiteral("<f>"));
    tracklist->Add(line);
    tracklist->Add(QStringLiteral("<o>"));
    // Values pass through MaskedValue before they reach the history, as in WriteHistoryRow;
    // writing r.Value directly would bypass the masking.
    const QString oldValue = MaskedValue(r, r.OldValue);
    const QString newValue = MaskedValue(r, r.Value);
    if (f->DataType == QLatin1String("t"))
        for (const QString& l : Lines(oldValue))
            tracklist->Add(l);
    else
        tracklist->Add(oldValue);
    tracklist->Add(QStringLiteral("<n>"));
    if (r.DataType == QLatin1String("t"))
        for (const QString& l : Lines(newValue))
            tracklist->Add(l);
    else
        tracklist->Add(newValue);
}

// Returns 0 when the record has no history or no number that parses, so the first save becomes 1.
// It reuses the DQTrackFields query, so a caller must not have that query open.
int TStoreData::GetLastModNo(double RecordId)
{
    // modno is kept as text: the highest is found as a number, so 10 follows 9.
    TXDS& q = Kept(DQTrackFields);
    q.close();
    q.SetBuffered(true);
    q.CDS->SetCommandText(QStringLiteral("select modno as cnt from ") + HistoryTable()
                          + QStringLiteral(" where recordid=") + NumText(RecordId));
    q.open();
    int best = 0;
    TClientDataSet& cds = *q.CDS;
    for (cds.First(); !cds.Eof(); cds.Next())
        best = std::max(best, StrToIntDef(Trim(cds.FieldByName(QStringLiteral("cnt"))->AsString()), 0));
    q.close();
    return best;
}

void TStoreData::SaveHistoryToTable(bool TransDeleted)
{
    // A detail structure writes no row of its own.
    if (DetailStruct || !TrackChanges)
        return;
    const QString table = HistoryTable();
    const int modno = GetLastModNo(LastSavedRecordId);
    const QString where = QStringLiteral("recordid=") + NumText(LastSavedRecordId);
    TXDS& h = Kept(historytable);
    if (h.FindRecord(table, where)) {
        TStringStream stm;
        Session()->ReadMemo(QStringLiteral("ChangedValue"), table, QStringLiteral("recordid=:recid"),
                            NumText(LastSavedRecordId), kN, stm);
        const QString stored = stm.DataString();
        if (!stored.isEmpty()) {
            QStringList lines = Lines(stored);
            // Every stored line ends in "\r\n", so "a\r\nb\r\n" splits into "a", "b" and "".
            // Without dropping the last item each save would add one more blank line.
            if (!lines.isEmpty() && lines.back().isEmpty())
                lines.removeLast();
            // The stored lines go behind this save's entries, which keeps the newest first. From
            // here on tracklist holds the full history, so a second call without clearing it would
            // store the old lines twice.
            for (const QString& l : lines)
                tracklist->Add(l);
        }
        h.Edit(table, where);
    } else {
        h.Append(table);
    }
    // The row is posted and its number raised even if no field changed.
    h.Submit(QStringLiteral("recordid"), NumText(LastSavedRecordId), kN);
    h.Submit(QStringLiteral("modno"), IntToStr(modno + 1), kC);
    h.Submit(QStringLiteral("transdeleted"), TransDeleted ? QStringLiteral("t") : QStringLiteral("f"), kC);
    h.Post();
    if (tracklist->Count() > 0) {
        QString text;
        for (int i = 0; i < tracklist->Count(); ++i)
            text += tracklist->Strings(i) + QStringLiteral("\r\n");
        TStringStream stm(text, TStreamEncoding::UTF8);
        // The memo is addressed by the where clause, so a new row has to be posted before its text
        // can be written.
        Session()->WriteMemo(QStringLiteral("ChangedValue"), table, where, stm, false);
    }
}

void TStoreData::PrepareHistoryDetails(bool TransDeleted)
{
    if (!TrackChanges)
        return;
    if (NewTrans) {
        WriteHistoryRow(-1, GetLastModNo(LastSavedRecordId), TransDeleted);
        return;
    }
    if (UndoAmendment)
        return;
    Trace(QStringLiteral(">>Saving to history table."));
    {
        TXDS& q = Kept(DQTrackFields);
        q.close();
        q.SetBuffered(true);
        // Run only for the column sizes. A column that is not found gives size 0, which
        // WriteHistoryRow takes as no limit.
        q.CDS->SetCommandText(QStringLiteral("select * from ") + HistoryTable() + QStringLiteral(" where recordid=0"));
        q.open();
        const auto size = [&q](const char* column) {
            const TField* f = q.CDS->FindField(QLatin1String(column));
            return f ? f->Size() : 0;
        };
        newvaluesize = size("newvalue");
        oldvaluesize = size("oldvalue");
        q.close();
    }
    if (TransAmendedOff())
        return;
    // Read once before the loop so that all rows of a save share one number; reading it per field
    // would count the rows just posted.
    const int modno = GetLastModNo(LastSavedRecordId);
    for (int i = 0; i < int(FieldList.size()); ++i) {
        const TFieldRec& r = *FieldList[size_t(i)];
        if (!IsTracked(r))
            continue;
        // Deleting the transaction writes every tracked field, changed or not. A deleted row is
        // written only where it had a value: an old "" or a numeric "0.00" is passed over.
        bool write = TransDeleted;
        if (!write) {
            if (r.RowNo == -1)
                write = !r.OldValue.isEmpty()
                        && !(r.DataType == QLatin1String("n") && SameNumber(r.OldValue, QStringLiteral("0")));
            else if (r.DataType == QLatin1String("n"))
                write = !SameNumber(r.Value, r.OldValue);
            else
                write = r.Value != r.OldValue;
        }
        if (write)
            WriteHistoryRow(i, modno, TransDeleted);
    }
}

// A negative Index writes the single row that marks a new transaction, without field columns.
// ModNo is the last number used, not the new one; one is added here.
void TStoreData::WriteHistoryRow(int Index, int ModNo, bool TransDeleted)
{
    TXDS& h = Kept(historytable);
    const QString table = HistoryTable();
    const QString now = ServerNowText();
    const QString f = QStringLiteral("f");
    if (Index < 0) {
        h.Append(table);
        h.Submit(QStringLiteral("MODIFIEDDATE"), now, QStringLiteral("d"));
        h.Submit(QStringLiteral("recordid"), NumText(LastSavedRecordId), kN);
        h.Submit(QStringLiteral("USERNAME"), UserName, kC);
        h.Submit(QStringLiteral("tablerecid"), NumText(LastSavedRecordId), kN);
        h.Submit(QStringLiteral("newtrans"), QStringLiteral("t"), kC);
        h.Submit(QStringLiteral("canceltrans"), f, kC);
        h.Submit(QStringLiteral("cancelremarks"), QString(), kC);
        h.Submit(QStringLiteral("modno"), IntToStr(ModNo + 1), kC);
        h.Submit(QStringLiteral("transdeleted"), TransDeleted ? QStringLiteral("t") : f, kC);
        h.Post();
        return;
    }
    const TFieldRec& r = *FieldList[size_t(Index)];
    if (IsRowNumberField(r))
        return;
    const bool grid = r.fld && r.fld->AsGrid;
    const int row = !grid ? 0 : r.RowNo == -1 ? r.OldRow : r.RowNo;
    // Cuts a value to the column size found by PrepareHistoryDetails, so an overlong value loses
    // its end instead of overrunning the column.
    const auto cut = [](const QString& v, int size) { return size > 0 && v.size() > size ? v.left(size) : v; };
    h.Append(table);
    h.Submit(QStringLiteral("MODIFIEDDATE"), now, QStringLiteral("d"));
    h.Submit(QStringLiteral("recordid"), NumText(LastSavedRecordId), kN);
    h.Submit(QStringLiteral("USERNAME"), UserName, kC);
    h.Submit(QStringLiteral("fieldname"), r.FieldName, kC);
    h.Submit(QStringLiteral("frameno"), IntToStr(r.FrameNo), kN);
    // A negative parent row means the link is gone, so the former parent row is stored.
    h.Submit(QStringLiteral("parentrow"), IntToStr(r.ParentRowNo < 0 ? r.OldParentRow : r.ParentRowNo), kN);
    h.Submit(QStringLiteral("tablerecid"), NumText(r.RecordId), kN);
    h.Submit(QStringLiteral("idvalue"), NumText(r.IdValue), kN);
    h.Submit(QStringLiteral("oldidvalue"), NumText(r.OldIdValue), kN);
    h.Submit(QStringLiteral("rowno"), IntToStr(row), kN);
    h.Submit(QStringLiteral("newvalue"), cut(MaskedValue(r, r.Value), newvaluesize), kC);
    h.Submit(QStringLiteral("oldvalue"), cut(MaskedValue(r, r.OldValue), oldvaluesize), kC);
    h.Submit(QStringLiteral("delflag"), r.RowNo == -1 ? QStringLiteral("t") : f, kC);
    h.Submit(QStringLiteral("newtrans"), f, kC);
    h.Submit(QStringLiteral("canceltrans"), f, kC);
    h.Submit(QStringLiteral("cancelremarks"), QString(), kC);
    h.Submit(QStringLiteral("modno"), IntToStr(ModNo + 1), kC);
    h.Submit(QStringLiteral("transdeleted"), TransDeleted ? QStringLiteral("t") : f, kC);
    h.Post();
}

// Frees the own list before taking the parent's and gives up ownership, so the parent's list must
// outlive its use here.
void TStoreData::SetChildTrackListToParent(TStringList* cTrackList)
{
    if (FOwnTrackList)
        delete tracklist;
    tracklist = cTrackList;
    FOwnTrackList = false;
}

void TStoreData::SaveCancelHistory(int Cancel, const QString& Remark)
{
    Q_UNUSED(Cancel);
    // With track_chng a cancellation becomes a row of its own; otherwise it becomes a block in the
    // tagged list.
    if (structdef->track_chng) {
        TXDS& h = Kept(historytable);
        const QString table = HistoryTable();
        h.Append(table);
        h.Submit(QStringLiteral("MODIFIEDDATE"), ServerNowText(), QStringLiteral("d"));
        h.Submit(QStringLiteral("recordid"), NumText(LastSavedRecordId), kN);
        h.Submit(QStringLiteral("USERNAME"), UserName, kC);
        h.Submit(QStringLiteral("newtrans"), QStringLiteral("f"), kC);
        h.Submit(QStringLiteral("canceltrans"), QStringLiteral("t"), kC);
        h.Submit(QStringLiteral("cancelremarks"), Remark, kC);
        h.Submit(QStringLiteral("modno"), IntToStr(GetLastModNo(LastSavedRecordId) + 1), kC);
        h.Submit(QStringLiteral("transdeleted"), QStringLiteral("f"), kC);
        h.Post();
        return;
    }
    // Entries left from an earlier step are dropped so the block holds only the remark;
    // SaveHistoryToTable reads the stored history back in behind it.
    tracklist->Clear();
    tracklist->Add(QStringLiteral("<d>"));
    tracklist->Add(ServerNowText() + QLatin1Char(',') + UserName);
    tracklist->Add(Remark);
    SaveHistoryToTable(false);
}
