// The transaction-data family: totals, classified sums, greatest and smallest rows, values, ids,
// rows, row counts and loaded values, read from the structure rows, else from the transaction
// store, else (GetValue only) from the host.

#include "UMarvexEVAL.h"
#include "UMarvexEVALPrivate.h"

#include "Errors.h"
#include "TextUtils.h"

#include <functional>
#include <limits>

using namespace qvmarvex;

namespace {

// The row number and the value of one row entry ("row=value"); the row is 0 when the name is no
// number.
struct TRowEntry {
    int Row = 0;
    QString Value;
};

// Cuts at the first "=", so a value may hold more of them: "3=12.50" gives row 3 and "12.50",
// "2=a=b" gives row 2 and "a=b". An entry without "=" is read as a row number with an empty value,
// and "abc=5" gives row 0 with "5".
TRowEntry SplitEntry(const QString& entry)
{
    TRowEntry r;
    const qsizetype eq = entry.indexOf(u'=');
    // A view spares a copy of the row part; it points into entry, which outlives it here.
    const QStringView name = eq < 0 ? QStringView(entry) : QStringView(entry).left(eq);
    bool ok = false;
    const int row = name.toInt(&ok);
    r.Row = ok ? row : 0;
    if (eq >= 0)
        r.Value = entry.mid(eq + 1);
    return r;
}

// The row part alone.
int EntryRow(const QString& entry)
{
    // Same row rule as SplitEntry, but the value is never copied, which suits callers that only
    // count rows.
    const qsizetype eq = entry.indexOf(u'=');
    bool ok = false;
    const int row = (eq < 0 ? QStringView(entry) : QStringView(entry).left(eq)).toInt(&ok);
    return ok ? row : 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Total

double TMarvexEVAL::Total(const QString& PFieldName)
{
    const QString name = Trim(PFieldName);
    RecordName(name);
    // The structure wins when both flags are set. The choice goes by the flag and not by the
    // binding: with WorkOnStructDef set and no structure bound the answer is 0, and the store is
    // not tried. The other two-source reads of this family choose the same way.
    if (WorkOnStructDef)
        return TotalFromSDef(name);
    if (WorkOnStoreData)
        return TotalFromSD(name);
    return 0;
}

// Walks the whole store once and adds up the entries of the field. A text that AsReal can't read
// raises out of the loop, so the caller gets no partial total.
double TMarvexEVAL::TotalFromSD(const QString& PFieldName)
{
    if (!fStoreData)
        return 0;
    // NameIs folds only its first argument, so the name must be lowered before the loop; with
    // "Amount" left as it is, no entry would ever match.
    const QString name = LowerCase(PFieldName);
    double total = 0;
    const int n = fStoreData->FieldCount();
    for (int i = 0; i < n; ++i) {
        const TEvalFieldRec* rec = fStoreData->FieldAt(i);
        // Deleted rows carry row -1 and are left out by the row test. The empty test has to come
        // before AsReal, which is meant for number texts.
        if (rec->RowNo > 0 && !rec->Value.isEmpty() && NameIs(rec->FieldName, name))
            total += AsReal(rec->Value);
    }
    return total;
}

// Reads only the row=value list. A non-grid field keeps its value in FieldValue, so it adds
// nothing here.
double TMarvexEVAL::TotalFromSDef(const QString& PFieldName)
{
    if (!fStructDef)
        return 0;
    const TEvalFld* fld = fStructDef->GetField(LowerCase(PFieldName));
    if (!fld)
        return 0;
    double total = 0;
    // fld is const, so this takes the const access of TLazyList: a list not made yet reads as the
    // shared empty one, and a mere total allocates nothing.
    const TStringList& list = *fld->FieldValList;
    for (int i = 0; i < list.Count(); ++i) {
        const TRowEntry e = SplitEntry(list[i]);
        // An empty cell adds nothing.
        if (!e.Value.isEmpty())
            total += AsReal(e.Value);
    }
    return total;
}

// ---------------------------------------------------------------------------------------------
// Sum and SumTill

double TMarvexEVAL::Sum(const QString& ClassificationFld, const QString& ClassificationValue,
                        const QString& CumulationFld)
{
    const QString cls = Trim(ClassificationFld);
    const QString cum = Trim(CumulationFld);
    RecordName(cls);
    RecordName(cum);
    if (WorkOnStructDef)
        return SumFromSDef(cls, ClassificationValue, cum);
    if (WorkOnStoreData)
        return SumFromSD(cls, ClassificationValue, cum);
    return 0;
}

// The variant for a parent row is answered by the host's OnSubSum alone. Without a handler, or
// with parent row -1, it gives 0 and never falls back to the structure or the store.
double TMarvexEVAL::Sum(const QString& ClassificationFld, const QString& ClassificationValue,
                        const QString& CumulationFld, int ParentRowNo)
{
    const QString cls = Trim(ClassificationFld);
    const QString cum = Trim(CumulationFld);
    RecordName(cls);
    RecordName(cum);
    if (ParentRowNo != -1 && OnSubSum)
        return OnSubSum(cls, ClassificationValue, cum, ParentRowNo);
    return 0;
}

double TMarvexEVAL::SumFromSD(const QString& ClassificationFld, const QString& ClassificationValue,
                              const QString& CumulationFld)
{
    // A plain sum is a sum up to the greatest int, a limit no row number can pass, so both share
    // one loop and one set of rules.
    return SumTillFromSD(ClassificationFld, ClassificationValue, CumulationFld, std::numeric_limits<int>::max());
}

double TMarvexEVAL::SumTill(const QString& ClassificationFld, const QString& ClassificationValue,
                            const QString& CumulationFld, int Rowno)
{
    RecordName(ClassificationFld);
    RecordName(CumulationFld);
    if (WorkOnStructDef)
        return SumTillFromSDef(ClassificationFld, ClassificationValue, CumulationFld, Rowno);
    if (WorkOnStoreData)
        return SumTillFromSD(ClassificationFld, ClassificationValue, CumulationFld, Rowno);
    return 0;
}

// Served by OnSubSumTill only; -1 for either row means there is no such row and gives 0 without
// asking the host.
double TMarvexEVAL::SumTill(const QString& ClassificationFld, const QString& ClassificationValue,
                            const QString& CumulationFld, int Rowno, int ParentRowNo)
{
    RecordName(ClassificationFld);
    RecordName(CumulationFld);
    if (Rowno != -1 && ParentRowNo != -1 && OnSubSumTill)
        return OnSubSumTill(ClassificationFld, ClassificationValue, CumulationFld, Rowno, ParentRowNo);
    return 0;
}

// Finds the entries of the classification field that hold the wanted value and adds the cumulation
// field's value of the same row. With "A" in rows 1, 3 and 5, amounts 10, 20 and 40 and RowNo 3,
// the result is 30, as the limit row itself counts.
double TMarvexEVAL::SumTillFromSD(const QString& ClassificationFld, const QString& ClassificationValue,
                                  const QString& CumulationFld, int RowNo)
{
    if (!fStoreData)
        return 0;
    const QString cls = LowerCase(ClassificationFld);
    double total = 0;
    const int n = fStoreData->FieldCount();
    for (int i = 0; i < n; ++i) {
        const TEvalFieldRec* rec = fStoreData->FieldAt(i);
        // The cheap row tests come first and the name test last. The value must match exactly,
        // including case, while the field name ignores case.
        if (rec->RowNo <= 0 || rec->RowNo > RowNo || rec->Value != ClassificationValue ||
            !NameIs(rec->FieldName, cls))
            continue;
        // This lookup scans for the first entry with that name and row, so it runs only for rows
        // that passed the tests above. A row without an amount entry adds nothing.
        const int k = fStoreData->GetFieldIndex(CumulationFld, rec->RowNo);
        if (k < 0)
            continue;
        const QString& amount = fStoreData->FieldAt(k)->Value;
        if (!amount.isEmpty())
            total += AsReal(amount);
    }
    return total;
}

double TMarvexEVAL::SumFromSDef(const QString& ClassificationFld, const QString& ClassificationValue,
                                const QString& CumulationFld)
{
    return SumTillFromSDef(ClassificationFld, ClassificationValue, CumulationFld, std::numeric_limits<int>::max());
}

// The structure's counterpart of SumTillFromSD, with the same inclusive row limit. Both fields
// must exist, or the result is 0.
double TMarvexEVAL::SumTillFromSDef(const QString& ClassificationFld, const QString& ClassificationValue,
                                    const QString& CumulationFld, int Rowno)
{
    if (!fStructDef)
        return 0;
    TEvalFld* cls = fStructDef->GetField(LowerCase(ClassificationFld));
    TEvalFld* cum = fStructDef->GetField(LowerCase(CumulationFld));
    if (!cls || !cum)
        return 0;
    double total = 0;
    // cls is not const because GetField returns it so; without as_const the dereference would make
    // the list and turn this read into a write on the field record.
    const TStringList& list = *std::as_const(cls->FieldValList);
    for (int i = 0; i < list.Count(); ++i) {
        const TRowEntry e = SplitEntry(list[i]);
        if (e.Row <= 0 || e.Row > Rowno || e.Value != ClassificationValue)
            continue;
        // Asked through the structure, not through the cumulation field's own list, so a non-grid
        // cumulation field works too: its single value is then added once for each matching row.
        const QString amount = fStructDef->GetFieldValue(cum, e.Row);
        if (!amount.isEmpty())
            total += AsReal(amount);
    }
    return total;
}

// ---------------------------------------------------------------------------------------------
// GetMax and GetMin

int TMarvexEVAL::GetMax(const QString& pFieldName)
{
    RecordName(pFieldName);
    if (WorkOnStructDef)
        return GetMaxFromSDef(pFieldName);
    if (WorkOnStoreData)
        return GetMaxFromSD(pFieldName);
    return -1;
}

int TMarvexEVAL::GetMaxFromSD(const QString& pFieldName)
{
    // The routine name only labels the failures that are logged while values are converted.
    return ExtremeRowFromSD(pFieldName, true, QStringLiteral("GetMaxFromSD"));
}

int TMarvexEVAL::GetMaxFromSDef(const QString& pFieldName)
{
    return ExtremeRowFromSDef(pFieldName, true, QStringLiteral("GetMaxFromSDef"));
}

int TMarvexEVAL::GetMin(const QString& pFieldName)
{
    RecordName(pFieldName);
    if (WorkOnStructDef)
        return GetMinFromSDef(pFieldName);
    if (WorkOnStoreData)
        return GetminFromSD(pFieldName);
    return -1;
}

int TMarvexEVAL::GetminFromSD(const QString& pFieldName)
{
    return ExtremeRowFromSD(pFieldName, false, QStringLiteral("GetminFromSD"));
}

int TMarvexEVAL::GetMinFromSDef(const QString& pFieldName)
{
    return ExtremeRowFromSDef(pFieldName, false, QStringLiteral("GetMinFromSDef"));
}

namespace {

// The running extreme of GetMax (greatest, starting from 0 and the empty text, so only values
// above those count) or GetMin (smallest, the first value always taken).
class TExtreme {
public:
    TExtreme(bool Max, const std::function<void(const QString&)>& Log) : FMax(Max), FLog(Log) {}
    // Compares one value with the running extreme and remembers its row if it wins. Comparisons
    // are strict, so the earliest of equal values stays: 5, 9, 9 in rows 1 to 3 gives row 2 for
    // the greatest and row 1 for the smallest.
    void Offer(int Row, const QString& Value, bool Numeric)
    {
        bool take = false;
        if (Numeric) {
            double v = 0;
            try {
                v = AsReal(Value);
            } catch (const EQvError& e) {
                // The failure is logged and not passed on, so one unreadable cell doesn't end the
                // search. v is still 0 then, and the cell competes as 0.
                FLog(e.Message());
            }
            // FNum starts at 0, so a field with only zero or negative numbers yields no greatest
            // row and Result stays -1. The smallest needs FFirst, or a first value of 7 would lose
            // to that starting 0.
            take = FMax ? v > FNum : (FFirst || v < FNum);
            if (take)
                FNum = v;
        } else {
            const int c = CompareStr(Value, FText);
            take = FMax ? c > 0 : (FFirst || c < 0);
            if (take)
                FText = Value;
        }
        if (take)
            Result = Row;
        FFirst = false;
    }
    int Result = -1;

private:
    bool FMax;
    bool FFirst = true;
    double FNum = 0;
    QString FText;
    const std::function<void(const QString&)>& FLog;
};

} // namespace

// Returns the row number held by the winning entry, not its index in the store; -1 when no entry
// with a value qualifies.
int TMarvexEVAL::ExtremeRowFromSD(const QString& pFieldName, bool Max, const QString& Routine)
{
    if (!fStoreData)
        return -1;
    const QString name = LowerCase(pFieldName);
    // TExtreme keeps a reference to this function object, so it must be a named local that lives
    // as long as x. A lambda passed directly would be converted to a temporary that is gone before
    // the first Offer.
    const std::function<void(const QString&)> log = [&](const QString& m) { LogFailure(Routine, m); };
    TExtreme x(Max, log);
    const int n = fStoreData->FieldCount();
    for (int i = 0; i < n; ++i) {
        const TEvalFieldRec* rec = fStoreData->FieldAt(i);
        if (rec->RowNo <= 0 || rec->Value.isEmpty() || !NameIs(rec->FieldName, name))
            continue;
        // The type is taken from each entry, as the store keeps it per record; numbers compare by
        // size, other types as text, where "10" sorts before "9".
        x.Offer(rec->RowNo, rec->Value, LowerCase(rec->DataType) == QLatin1String("n"));
    }
    return x.Result;
}

int TMarvexEVAL::ExtremeRowFromSDef(const QString& pFieldName, bool Max, const QString& Routine)
{
    if (!fStructDef)
        return -1;
    const TEvalFld* fld = fStructDef->GetField(LowerCase(pFieldName));
    if (!fld)
        return -1;
    // One definition covers all rows here, so the type is settled once before the loop.
    const bool numeric = fld->DataType == QLatin1String("n");
    const std::function<void(const QString&)> log = [&](const QString& m) { LogFailure(Routine, m); };
    TExtreme x(Max, log);
    const TStringList& list = *fld->FieldValList;
    for (int i = 0; i < list.Count(); ++i) {
        const TRowEntry e = SplitEntry(list[i]);
        if (e.Row > 0 && !e.Value.isEmpty())
            x.Offer(e.Row, e.Value, numeric);
    }
    return x.Result;
}

// ---------------------------------------------------------------------------------------------
// GetValue

QString TMarvexEVAL::GetValue(const QString& pFieldname, int RowNo)
{
    RecordName(pFieldname);
    // Row -1 marks a deleted or absent row, so it reads as empty before any source is asked.
    if (RowNo == -1)
        return QString();
    if (WorkOnStructDef)
        return GetValueFromSDef(pFieldname, RowNo);
    if (WorkOnStoreData)
        return GetValueFromSD(pFieldname, RowNo);
    QString value;
    double id = 0;
    // Reached only when neither source flag is set. The handler fills value and id by reference;
    // the id is dropped, and without a handler the value stays empty.
    if (OnGetValue)
        OnGetValue(pFieldname, RowNo, value, id);
    return value;
}

QString TMarvexEVAL::GetValue(const QString& pFieldname, int RowNo, int ParentRowNo)
{
    RecordName(pFieldname);
    if (RowNo > 0 && ParentRowNo > 0 && OnGetSubValue)
        return OnGetSubValue(pFieldname, RowNo, ParentRowNo);
    return QString();
}

// Picks the store first, then the entry, and leaves the field's width and decimals in FieldWidth
// and FieldDec as a side effect.
QString TMarvexEVAL::GetValueFromSD(const QString& pFieldname, int RowNo)
{
    IEvalStoreData* store = fStoreData;
    QString name = pFieldname;
    if (wStoreData) {
        // While another transaction is open, "parent." names the main one's fields; the stores
        // hold the names without the prefix.
        if (LowerCase(pFieldname.left(7)) == QLatin1String("parent.")) {
            name = pFieldname.mid(7);
        } else {
            // A name without the prefix belongs to the transaction opened last, so "qty" reads
            // wStoreData and "parent.qty" reads "qty" from fStoreData.
            store = wStoreData;
        }
    }
    if (!store)
        return QString();
    const int k = store->GetFieldIndex(name, RowNo);
    if (k < 0)
        return QString();
    const TEvalFieldRec* rec = store->FieldAt(k);
    QString result = rec->Value;
    // An entry that exists but is empty reads as "0" for a numeric field. A missing entry has
    // already returned empty above, so callers can tell the two apart.
    if (result.isEmpty() && LowerCase(rec->DataType) == QLatin1String("n"))
        result = QStringLiteral("0");
    // The definition comes from the store that was read, which may not be the main one. If it has
    // no structure or no such field, FieldWidth and FieldDec keep their earlier values.
    if (IEvalStructRows* sd = store->EvalStructDef())
        if (const TEvalFld* fld = sd->GetField(name)) {
            FieldWidth = fld->Width;
            FieldDec = fld->Dec;
        }
    return result;
}

// For a non-grid field the row makes no difference, since GetFieldValue then answers FieldValue.
// An unknown field returns empty and leaves FieldWidth and FieldDec untouched.
QString TMarvexEVAL::GetValueFromSDef(const QString& pFieldname, int RowNo)
{
    if (!fStructDef)
        return QString();
    TEvalFld* fld = fStructDef->GetField(LowerCase(pFieldname));
    if (!fld)
        return QString();
    QString result = fStructDef->GetFieldValue(fld, RowNo);
    if (result.isEmpty() && fld->DataType == QLatin1String("n"))
        result = QStringLiteral("0");
    FieldWidth = fld->Width;
    FieldDec = fld->Dec;
    return result;
}

// ---------------------------------------------------------------------------------------------
// GetId, GetRow, GetRowCount, GetOld, GetOldId

double TMarvexEVAL::GetId(const QString& pFieldName, int RowNo)
{
    RecordName(pFieldName);
    if (RowNo == -1)
        return 0;
    if (WorkOnStructDef)
        return GetIdFromSDef(pFieldName, RowNo);
    if (WorkOnStoreData)
        return GetIdFromSD(pFieldName, RowNo);
    return 0;
}

double TMarvexEVAL::GetIdFromSD(const QString& pFieldname, int RowNo)
{
    if (!fStoreData)
        return 0;
    const int k = fStoreData->GetFieldIndex(pFieldname, RowNo);
    if (k < 0)
        return 0;
    const TEvalFieldRec* rec = fStoreData->FieldAt(k);
    // This text in the value is a marker for the source transaction's record, whose id the store
    // holds itself; the entry's own IdValue is not used then. The match is exact, in lower case.
    if (rec->Value == QLatin1String("sourcerecordid"))
        return fStoreData->GetPublicSourceId();
    return rec->IdValue;
}

double TMarvexEVAL::GetIdFromSDef(const QString& pFieldName, int RowNo)
{
    if (!fStructDef)
        return 0;
    return fStructDef->GetIDValue(LowerCase(pFieldName), RowNo);
}

int TMarvexEVAL::GetRow(const QString& pFieldName, const QString& Fieldvalue)
{
    RecordName(pFieldName);
    if (WorkOnStructDef)
        return GetRowFromSDef(pFieldName, Fieldvalue);
    if (WorkOnStoreData)
        return GetRowFromSD(pFieldName, Fieldvalue);
    return -1;
}

// Only the host can search within a parent row; -1 when it set no handler.
int TMarvexEVAL::GetRow(const QString& pFieldName, const QString& Fieldvalue, int ParentRowNo)
{
    RecordName(pFieldName);
    return OnGetSubRow ? OnGetSubRow(pFieldName, Fieldvalue, ParentRowNo) : -1;
}

// Gives the first match in store order, which need not be the lowest row. Fieldvalue is compared
// exactly, and an empty one finds the first empty entry.
int TMarvexEVAL::GetRowFromSD(const QString& pFieldName, const QString& Fieldvalue)
{
    if (!fStoreData)
        return -1;
    const QString name = LowerCase(pFieldName);
    const int n = fStoreData->FieldCount();
    for (int i = 0; i < n; ++i) {
        const TEvalFieldRec* rec = fStoreData->FieldAt(i);
        if (rec->RowNo > 0 && rec->Value == Fieldvalue && NameIs(rec->FieldName, name))
            return rec->RowNo;
    }
    return -1;
}

// Searches in list order, with the same exact comparison as the store variant.
int TMarvexEVAL::GetRowFromSDef(const QString& pFieldName, const QString& Fieldvalue)
{
    if (!fStructDef)
        return -1;
    const TEvalFld* fld = fStructDef->GetField(LowerCase(pFieldName));
    if (!fld)
        return -1;
    const TStringList& list = *fld->FieldValList;
    for (int i = 0; i < list.Count(); ++i) {
        const TRowEntry e = SplitEntry(list[i]);
        if (e.Row > 0 && e.Value == Fieldvalue)
            return e.Row;
    }
    return -1;
}

int TMarvexEVAL::GetRowCount(const QString& pFieldName)
{
    RecordName(pFieldName);
    if (WorkOnStructDef)
        return GetRowCountFromSDef(pFieldName);
    if (WorkOnStoreData)
        return GetRowCountFromSD(pFieldName);
    return 0;
}

// Counts entries, not distinct rows, and includes those with an empty value.
int TMarvexEVAL::GetRowCountFromSD(const QString& pFieldName)
{
    if (!fStoreData)
        return 0;
    const QString name = LowerCase(pFieldName);
    int count = 0;
    const int n = fStoreData->FieldCount();
    for (int i = 0; i < n; ++i) {
        const TEvalFieldRec* rec = fStoreData->FieldAt(i);
        if (rec->RowNo > 0 && NameIs(rec->FieldName, name))
            ++count;
    }
    return count;
}

// Entries whose row part is no number or not above 0 are left out; only the row is parsed, as the
// values don't matter for the count.
int TMarvexEVAL::GetRowCountFromSDef(const QString& pFieldName)
{
    if (!fStructDef)
        return 0;
    const TEvalFld* fld = fStructDef->GetField(LowerCase(pFieldName));
    if (!fld)
        return 0;
    int count = 0;
    const TStringList& list = *fld->FieldValList;
    for (int i = 0; i < list.Count(); ++i)
        if (EntryRow(list[i]) > 0)
            ++count;
    return count;
}

// Old values are read from the store whatever the source flags say; without a store the result is
// empty.
QString TMarvexEVAL::GetOld(const QString& pFieldName, int RowNo)
{
    RecordName(pFieldName);
    return fStoreData ? fStoreData->GetOldValue(pFieldName, RowNo) : QString();
}

double TMarvexEVAL::GetOldId(const QString& pFieldName, int RowNo)
{
    RecordName(pFieldName);
    if (!fStoreData)
        return 0;
    const int k = fStoreData->GetFieldIndex(pFieldName, RowNo);
    // A missing entry gives 0, the same as an entry whose old id is 0.
    return k < 0 ? 0 : fStoreData->FieldAt(k)->OldIdValue;
}
