// Field values: the writers that put values into FieldList and the readers that find them.
#include "uStoreData.h"
#include "uStoreDataPrivate.h"

#include "DateTime.h"
#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "TextUtils.h"
#include "uGeneralFunctions.h"
#include "uStructDef.h"

#include <algorithm>

using namespace storedata;

namespace {

// A date before 1901 stands for no date; a text that is no date raises the parser's error. A
// text of separators and blanks is the empty date the writers store, not a failure.
QString CheckedDate(const QString& Value)
{
    // With the separators turned into blanks, an unfilled mask such as "  /  /    " trims to
    // nothing and counts as empty, so it does not reach the parser, which would raise an error.
    QString blank = Value;
    blank.replace(FormatSettings().DateSeparator, QLatin1Char(' '));
    if (Trim(blank).isEmpty())
        return QString();
    const TDateTime d = StrToDateTime(Value);
    int y = 0, m = 0, day = 0;
    DecodeDate(d, y, m, day);
    // A date that passes is returned as the text that came in, not reformatted. A day in 1900
    // gives an empty string, while one in 1901 is kept.
    return y <= 1900 ? QString() : Value;
}

// A one-letter type code as a text over static letters, which entries share without counting
// references; any other code as it is.
QString SharedTypeCode(const QString& type)
{
    static constexpr char16_t kLetters[] = u"abcdefghijklmnopqrstuvwxyz";
    if (type.size() != 1 || type.at(0) < u'a' || type.at(0) > u'z')
        return type;
    // fromRawData does not copy, so the text must outlive every entry that uses it; the static
    // array does. "d" points at the fourth letter.
    return QString::fromRawData(reinterpret_cast<const QChar*>(kLetters + (type.at(0).unicode() - u'a')), 1);
}

} // namespace

// The primary table is tested first, so its entries get 'a' even if their frame is listed in
// SubFrames. Other entries get 'x' in a listed frame and 'b' elsewhere.
char TStoreData::PrimaryCode(const QString& table, int FrameNo) const
{
    if (SameText(table, fPrimaryTableName))
        return 'a';
    return SubFrames->IndexOf(IntToStr(FrameNo)) >= 0 ? 'x' : 'b';
}

// Fills the parts of an entry that all writers share. The value, the field pointer and the order
// are left to the caller, and type must already be in lower case.
std::unique_ptr<TFieldRec> TStoreData::NewEntry(const QString& FieldName, const QString& type,
                                                const QString& TableName, const QString& OldValue, int RowNo,
                                                double OldIdValue, int FrameNo, double RecordId, bool SourceKey) const
{
    auto r = std::make_unique<TFieldRec>();
    r->DataType = type;
    r->FrameNo = FrameNo;
    r->RecordId = RecordId;
    r->FieldName = FieldName;
    r->TableName = UpperCase(TableName);
    r->RowNo = RowNo;
    r->SourceKey = SourceKey;
    r->PrimaryTable = PrimaryCode(TableName, FrameNo);
    // An empty old number becomes "0", just as ApplyValueRules does for the new value, so a number
    // left blank does not look changed.
    r->OldValue = type == QLatin1String("n") && OldValue.isEmpty() ? QStringLiteral("0") : OldValue;
    r->OldIdValue = OldIdValue;
    return r;
}

bool TStoreData::IsBlankDate(const QString& Value) const
{
    QString s = Value;
    s.replace(FormatSettings().DateSeparator, QLatin1Char(' '));
    return Trim(s).isEmpty();
}

void TStoreData::ApplyValueRules(TFieldRec& r, QString Value, bool setZero)
{
    // A blank date is stored as an empty string, and other non-numbers are stored as given.
    // Numbers lose their commas, and an empty one becomes "0".
    if (r.DataType == QLatin1String("d") && IsBlankDate(Value)) {
        r.Value.clear();
    } else if (r.DataType != QLatin1String("n")) {
        r.Value = std::move(Value);
    } else if (!Value.isEmpty()) {
        r.Value = GF()->RemoveCommas(Value);
        // ZeroValue tells a typed number from a blank that was filled with "0": both may hold "0",
        // but only the typed one sets the flag. Callers that pass setZero as false leave the flag
        // alone.
        if (setZero)
            r.ZeroValue = true;
    } else {
        r.Value = QStringLiteral("0");
        if (setZero)
            r.ZeroValue = false;
    }
}

void TStoreData::AddDataRowsIndex(int index, bool appended)
{
    // DataRows holds positions in FieldList, written as decimal text. GetFieldRec finds a field's
    // rows through it, so a list that misses an entry hides that entry from it.
    TFieldRec& r = *FieldList[size_t(index)];
    if (!r.fld || !r.fld->DataRows)
        return;
    const QString text = IntToStr(index);
    // A new last entry cannot be listed yet: every removal or reordering rebuilds the lists.
    if (appended || r.fld->DataRows->IndexOf(text) < 0)
        r.fld->DataRows->Add(text);
}

void TStoreData::SetFieldValue(const QString& FieldName, const QString& DataType, const QString& TableName,
                               const QString& Value, const QString& OldValue, int RowNo, double IdValue,
                               double OldIdValue, int FrameNo, double Recordid, bool SourceKey)
{
    // Writes a value into the entry with the same field, row and table, or adds one. An entry that
    // already exists keeps its OldValue, OldIdValue and RecordId; those arguments count only for a
    // new entry.
    const QString type = LowerCase(DataType);
    QString value = Value;
    if (type == QLatin1String("d"))
        value = CheckedDate(value);
    if (type == QLatin1String("i"))
        return;
    int index = -1;
    bool appended = false;
    // Row -1 is not looked up, so each such call adds another entry.
    if (RowNo != -1)
        if (const std::vector<int>* hits = IndexedEntries(FieldName, RowNo))
            for (int i : *hits)
                if (SameText(FieldList[size_t(i)]->TableName, TableName)) {
                    index = i;
                    break;
                }
    if (index < 0) {
        auto r = NewEntry(FieldName, type, TableName, OldValue, RowNo, OldIdValue, FrameNo, Recordid, SourceKey);
        r->fld = structdef->GetField(FieldName);
        r->Orders = r->fld ? r->fld->orderno : 0;
        // The field pointer is copied because r is moved into the list on the next line.
        const pFld f = r->fld;
        index = AppendEntry(std::move(r));
        appended = true;
        // A new entry in a grid marks its row as inserted. With quickload on, an empty value does
        // so only for a numeric field.
        if (f && f->AsGrid && (!structdef->quickload || !value.isEmpty() || type == QLatin1String("n")))
            NoteInsertedRow(f->FrameNo, RowNo);
    }
    TFieldRec& r = *FieldList[size_t(index)];
    const QString previous = r.Value;
    ApplyValueRules(r, value, true);
    if (webdata)
        r.webvalue = value;
    // A value set automatically loses that mark once a different value is written; writing the
    // same value again keeps it.
    if (r.AutoValue && r.Value != previous)
        r.AutoValue = false;
    r.ClientNotify = ClientNotify;
    r.IdValue = IdValue;
    r.OldRow = 0;
    AddDataRowsIndex(index, appended);
    if (!Trim(Value).isEmpty() && RowNo > 0 && SameText(FieldName, QStringLiteral("qvpcurrencydec")))
        ApplyCurrencyDecimals(Value, RowNo);
}

void TStoreData::SetRecFieldValue(const QString& FieldName, const QString& DataType, const QString& TableName,
                                  const QString& Value, const QString& OldValue, int RowNo, double IdValue,
                                  double OldIdValue, int FrameNo, double RecordId, bool SourceKey)
{
    // Finds the entry by record id instead of row, so the row number may have changed since it was
    // written. A RecordId of 0 matches nothing and adds an entry.
    const QString type = LowerCase(DataType);
    int index = GetRecIndex(FieldName, TableName, RecordId);
    if (index < 0) {
        auto r = NewEntry(FieldName, type, TableName, OldValue, RowNo, OldIdValue, FrameNo, 0, SourceKey);
        r->Orders = FieldOrder;
        index = AppendEntry(std::move(r));
    }
    TFieldRec& r = *FieldList[size_t(index)];
    ApplyValueRules(r, Value, false);
    r.IdValue = IdValue;
    r.OldRow = 0;
    // The index finds entries by field name and row, so a changed row number makes it stale.
    if (r.RowNo != RowNo) {
        r.RowNo = RowNo;
        InvalidateIndex();
    }
}

void TStoreData::SetSubmitted(TFieldRec& e, QString value, double IdValue)
{
    // The web value is copied before the rules run, so it keeps the text as it came, before commas
    // are removed or a blank number becomes "0".
    if (webdata)
        e.webvalue = value;
    ApplyValueRules(e, std::move(value), true);
    e.ClientNotify = ClientNotify;
    e.IdValue = IdValue;
    e.OldRow = 0;
}

void TStoreData::DirectSubmitValue(pFld fld, const QString& Value, const QString& OldValue, int RowNo, double IdValue,
                                   double OldIdValue, double RecordId)
{
    if (!fld)
        return;
    const QString type = LowerCase(fld->DataType);
    QString value = Value;
    if (type == QLatin1String("d"))
        value = CheckedDate(value);
    if (type == QLatin1String("i"))
        return;
    // Unlike SetFieldValue, this adds an entry without looking for an existing one. The caller
    // must know that the field has no entry for this row yet, or there will be two.
    auto r = NewEntry(fld->FieldName, type, fld->Tablename, OldValue, RowNo, OldIdValue, fld->FrameNo, RecordId,
                      fld->SourceKey);
    r->fld = fld;
    r->Orders = fld->orderno;
    const int index = AppendEntry(std::move(r));
    SetSubmitted(*FieldList[size_t(index)], value, IdValue);
    AddDataRowsIndex(index, true);
}

// Works out once per field what BulkSubmitValue needs for every row: type, table name and primary
// code. A null field gives a result that BulkSubmitValue ignores.
TStoreData::TBulkField TStoreData::BulkField(pFld fld) const
{
    TBulkField f;
    if (!fld)
        return f;
    f.fld = fld;
    f.type = SharedTypeCode(LowerCase(fld->DataType));
    f.table = UpperCase(fld->Tablename);
    f.primary = PrimaryCode(fld->Tablename, fld->FrameNo);
    return f;
}

void TStoreData::BulkSubmitValue(const TBulkField& f, QString Value, const QString& OldValue, int RowNo,
                                 double IdValue, double OldIdValue, double RecordId)
{
    // The same entry DirectSubmitValue makes; only the index and DataRows are left to the sort.
    if (!f.fld || f.type == QLatin1String("i"))
        return;
    const pFld fld = f.fld;
    // The date is checked before an entry is taken from the pool, so an invalid one leaves the
    // list as it was.
    QString value = f.type == QLatin1String("d") ? CheckedDate(Value) : std::move(Value);
    TFieldRec& e = AppendPooledEntry();
    e.DataType = f.type;
    e.FrameNo = fld->FrameNo;
    e.RecordId = RecordId;
    e.FieldName = fld->FieldName;
    e.TableName = f.table;
    e.RowNo = RowNo;
    e.SourceKey = fld->SourceKey;
    e.PrimaryTable = f.primary;
    e.OldValue = f.type == QLatin1String("n") && OldValue.isEmpty() ? QStringLiteral("0") : OldValue;
    e.OldIdValue = OldIdValue;
    e.fld = fld;
    e.Orders = fld->orderno;
    // The index no longer covers the list. DataRows is not extended here either, so AfterSort has
    // to run before rows are looked up through it.
    FIndexValid = false;
    try {
        SetSubmitted(e, std::move(value), IdValue);
    } catch (...) {
        FieldList.pop_back(); // a value that fails leaves no entry
        throw;
    }
}

void TStoreData::SubmitValue(const QString& FieldName, int RowNo, const QString& Value, const QString& OldValue,
                             double IdValue, double OldIdValue, double Recordid)
{
    SubmitValue(structdef->GetField(FieldName), FieldName, RowNo, Value, OldValue, IdValue, OldIdValue, Recordid);
}

void TStoreData::SubmitValue(pFld fp, const QString& FieldName, int RowNo, const QString& Value,
                             const QString& OldValue, double IdValue, double OldIdValue, double Recordid)
{
    // A field outside a grid has a single value, so it is stored in row 1 whatever row was asked
    // for.
    if (fp) {
        SetFieldValue(FieldName, fp->DataType, fp->Tablename, Value, OldValue, fp->AsGrid ? RowNo : 1, IdValue,
                      OldIdValue, fp->FrameNo, Recordid, fp->SourceKey);
        return;
    }
    // Without a field only the record id of one of the structure's tables is taken.
    const QString table = LowerCase(fCompanyName + FieldName.left(FieldName.size() - 2));
    if (FieldName.size() < 2 || !tables.contains(QLatin1Char(',') + table + QLatin1Char(',')))
        return;
    SetFieldValue(FieldName, QStringLiteral("n"), QString(), Value, QString(), RowNo, 0, 0, 0, 0, false);
}

void TStoreData::AddSubFormIdElement(const QString& Fieldname, const QString& DataType, const QString& Value,
                                     double IdValue, int FrameNo, int Rowno, bool SourceKey)
{
    // The count is taken before the loop because SetFieldValue may add entries at the end; those
    // must not be visited.
    const int count = int(FieldList.size());
    int last = 0;
    for (int i = 0; i < count; ++i) {
        const TFieldRec& r = *FieldList[size_t(i)];
        // Each row is handled once, at its first entry. Only row numbers above the last one
        // handled are taken, so the frame's entries must stand in rising row order.
        if (r.RowNo == -1 || r.FrameNo != FrameNo || r.ParentRowNo != Rowno || r.RowNo <= last)
            continue;
        const int row = r.RowNo, parent = r.ParentRowNo;
        last = row;
        SetFieldValue(Fieldname, DataType, QString(), Value, QString(), row, IdValue, 0, FrameNo, 0, SourceKey);
        // The new element gets the parent row of the entry it was found through, so that it
        // belongs to the same subform.
        SetParentRowNo(Fieldname, row, parent);
    }
}

bool TStoreData::CheckIdFieldChanged(const QString& idField, const QString& value, int FrameNo, int Rowno,
                                     double idvalue, bool Sourcekey)
{
    for (const auto& p : FieldList) {
        const TFieldRec& r = *p;
        // Only the entry's name is lower-cased here, so idField must be passed in lower case.
        if (r.RowNo == -1 || r.FrameNo != FrameNo || r.ParentRowNo != Rowno || LowerCase(r.FieldName) != idField)
            continue;
        // With a source key the ids decide; otherwise the texts are compared without regard to
        // case or outer blanks. One differing row is enough, and no matching row means no change.
        if (Sourcekey ? r.IdValue != idvalue : LowerCase(Trim(r.Value)) != LowerCase(Trim(value)))
            return true;
    }
    return false;
}

QString TStoreData::GetFieldValue(const QString& FieldName, int RowNo)
{
    // During a rapid import the values are read from the structure, not from FieldList, and
    // LastIdValue is left as it was.
    if (ForRapidImport)
        return structdef->GetFieldValue(FieldName, RowNo);
    const int i = GetFieldIndex(FieldName, RowNo);
    if (i < 0)
        return QString();
    // Besides returning the value, this leaves its id in LastIdValue. If the field is not found,
    // the id of an earlier call stays there.
    LastIdValue = FieldList[size_t(i)]->IdValue;
    return FieldList[size_t(i)]->Value;
}

QString TStoreData::GetOldValue(const QString& FieldName, int RowNo)
{
    const int i = GetFieldIndex(FieldName, RowNo);
    return i < 0 ? QString() : FieldList[size_t(i)]->OldValue;
}

// The entry still belongs to FieldList: the caller must not delete the pointer or use it after the
// entry is removed.
PFieldRec TStoreData::GetFieldRec(const QString& FieldName, int RowNo)
{
    const int i = GetFieldIndex(FieldName, RowNo);
    return i < 0 ? nullptr : FieldList[size_t(i)].get();
}

PFieldRec TStoreData::GetFieldRec(pFld fld, int RowNo)
{
    if (!fld || !fld->DataRows)
        return nullptr;
    const TStringList& rows = *std::as_const(fld->DataRows);
    for (int k = 0; k < rows.Count(); ++k) {
        const int i = StrToIntDef(rows.Strings(k), -1);
        // Text that is no number, or a position beyond the list, is skipped instead of being used
        // as an index.
        if (i >= 0 && i < int(FieldList.size()) && FieldList[size_t(i)]->RowNo == RowNo)
            return FieldList[size_t(i)].get();
    }
    return nullptr;
}

int TStoreData::GetFieldIndex(const QString& FieldName, int RowNo)
{
    // An empty store (the bulk path keeps its values elsewhere) answers without building a key.
    if (FieldList.empty())
        return -1;
    const std::vector<int>* hits = IndexedEntries(FieldName, RowNo);
    // The table plays no part: if several tables have this field in the same row, the first hit is
    // returned.
    return hits && !hits->empty() ? hits->front() : -1;
}

// Searches the list itself and ignores the row, so it also finds entries in row -1.
int TStoreData::GetFieldFirstIndex(const QString& FieldName)
{
    const QString name = LowerCase(FieldName);
    for (int i = 0; i < int(FieldList.size()); ++i)
        if (LowerCase(FieldList[size_t(i)]->FieldName) == name)
            return i;
    return -1;
}

int TStoreData::GetRecIndex(const QString& FieldName, const QString& TableName, double RecordId)
{
    // Id 0 stands for no record; without this test, unrelated entries that have no id yet would
    // match each other.
    if (RecordId == 0)
        return -1;
    const QString name = LowerCase(FieldName);
    for (int i = 0; i < int(FieldList.size()); ++i) {
        const TFieldRec& r = *FieldList[size_t(i)];
        if (r.RecordId == RecordId && LowerCase(r.FieldName) == name && SameText(r.TableName, TableName))
            return i;
    }
    return -1;
}

void TStoreData::ApplyCurrencyDecimals(const QString& Value, int RowNo)
{
    Q_UNUSED(RowNo);
    // Groups are separated by "~" and start with a number of decimals, followed by field names.
    // "2,amount,rate~3,qty" sets amount and rate to 2 decimals and qty to 3.
    const QStringList groups = Value.split(QLatin1Char('~'));
    for (const QString& g : groups) {
        const QStringList items = g.split(QLatin1Char(','));
        if (items.isEmpty() || Trim(items[0]).isEmpty())
            continue;
        int decimals = 0;
        if (!TryStrToInt(Trim(items[0]), decimals))
            throw EQvError(QStringLiteral("QvpCurrencyDec field is having invalid decimal value"));
        for (int k = 1; k < items.size(); ++k) {
            const pFld f = structdef->GetField(Trim(items[k]));
            if (!f)
                continue;
            // More decimals than the field's CurDec raise an error. Fields handled before it keep
            // their new setting.
            if (f->CurDec < decimals)
                throw EQvError(f->FieldName + QStringLiteral(" field should not have decimal value ")
                               + QStringLiteral(" greater than defined decimal value(") + IntToStr(f->CurDec)
                               + QStringLiteral(") in tstruct field properties."));
            // The display is told only about a real change, so repeating the same setting causes
            // no refresh.
            if (f->Dec != decimals) {
                f->Dec = decimals;
                if (RefreshCurrencyFld)
                    RefreshCurrencyFld(f);
            }
        }
    }
}

void TStoreData::AfterSort()
{
    // Sorting moves entries, so the positions in DataRows and in the index are both out of date.
    // The lists are emptied first, or the old positions would remain beside the new ones.
    ClearDataRows();
    InvalidateIndex();
    // The index texts of the first entries are made once per thread and shared: a rebuild lists
    // every entry.
    constexpr int kKeptTexts = 65536;
    thread_local std::vector<QString> texts;
    const int count = int(FieldList.size());
    const int kept = std::min(count, kKeptTexts);
    // The kept texts grow to the largest count seen so far and do not shrink. With 70000 entries
    // the first 65536 texts are shared and the other 4464 are made anew on each rebuild.
    if (int(texts.size()) < kept) {
        texts.reserve(size_t(kept));
        for (int i = int(texts.size()); i < kept; ++i)
            texts.push_back(IntToStr(i));
    }
    for (int i = 0; i < count; ++i) {
        const TFieldRec& r = *FieldList[size_t(i)];
        if (r.fld && r.fld->DataRows)
            r.fld->DataRows->Add(i < kept ? texts[size_t(i)] : IntToStr(i));
    }
}

void TStoreData::ClearDataRows()
{
    if (!structdef)
        return;
    for (const auto& f : structdef->flds)
        if (f->DataRows)
            f->DataRows->Clear();
}

double TStoreData::GetFrameRowRecordId(int FrameNo, int RowNo)
{
    // Entries without a table name, such as the id elements added for subforms, are skipped. The
    // first entry with a table decides, even if its id is 0.
    for (const auto& p : FieldList)
        if (p->FrameNo == FrameNo && p->RowNo == RowNo && !p->TableName.isEmpty())
            return p->RecordId;
    return 0;
}

double TStoreData::GetTableRecordId(const QString& TableName)
{
    // Several frames may share one table; the first whose row 1 gives an id above 0 decides, and 0
    // means that none did.
    for (const auto& fr : structdef->frames) {
        if (!SameText(fr->TableName, TableName))
            continue;
        const double id = GetParentDocId(fr->FrameNo, 1);
        if (id > 0)
            return id;
    }
    return 0;
}

void TStoreData::GetFieldData(const QString& FieldName, int RowNo, TFieldData* FieldData)
{
    if (!FieldData)
        return;
    TFieldData& d = *FieldData;
    // The result is cleared first, so a field that is not found gives blanks and not what the
    // caller's structure held before.
    d = TFieldData();
    const QString name = LowerCase(FieldName);
    const QString zero = QStringLiteral("0");
    // Two built-in names act as fields with the constant values 1 and -1. For a new record the old
    // value is 0, so the difference is 1 or -1; for an existing one old and new are equal and the
    // difference is 0.
    if (name == QLatin1String("__autoinc") || name == QLatin1String("__autodec")) {
        d.Value = name == QLatin1String("__autoinc") ? QStringLiteral("1") : QStringLiteral("-1");
        d.OldValue = NewTrans ? zero : d.Value;
        d.datatype = QStringLiteral("n");
        return;
    }
    // The primary table's id is answered from PrimaryTableId, without looking for an entry in
    // FieldList.
    if (name == LowerCase(fPrimaryTableName + QStringLiteral("id"))) {
        d.Value = NumText(PrimaryTableId);
        d.OldValue = NewTrans ? zero : d.Value;
        d.datatype = QStringLiteral("n");
        d.table = fCompanyName + fPrimaryTableName;
        return;
    }
    int i = GetFieldIndex(FieldName, RowNo);
    // A field without an entry in the asked row is read from row 1, where SubmitValue puts fields
    // outside a grid. This lets a grid row use header values.
    if (i < 0 && RowNo > 1)
        i = GetFieldIndex(FieldName, 1);
    if (i < 0)
        return;
    const TFieldRec& r = *FieldList[size_t(i)];
    d.Value = r.Value;
    d.OldValue = r.OldValue;
    d.datatype = r.DataType;
    d.id = r.IdValue;
    d.oldid = r.OldIdValue;
    d.table = r.TableName.isEmpty() ? QString() : fCompanyName + r.TableName;
}
