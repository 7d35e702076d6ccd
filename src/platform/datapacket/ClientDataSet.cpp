/*
 * Keeps a table of rows in memory with a cursor and one edit buffer. Edit, Insert and Append
 * prepare FEditBuffer and change FState; Post moves the buffer into FRows and Cancel drops it.
 * Moves and searches first call CheckBrowseMode, which ends an open edit. FCurrent is -1 while no
 * row is stored. Bulk loading calls SetFieldsFrom, then AppendRow or AppendStoredRow, which go
 * past the buffer. Cells may stay pending on FDeferred until a read settles them, so code that
 * hands out stored cells has to settle them first.
 */
#include "ClientDataSet.h"

#include "DataValue.h"
#include "Errors.h"
#include "TextUtils.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace {

const QVariant& NullValue()
{
    static const QVariant Null;
    return Null;
}

[[noreturn]] void IndexError(qsizetype Index)
{
    throw EDatabaseError(QStringLiteral("List index out of bounds (%1)").arg(Index));
}

bool IsListVariant(const QVariant& V)
{
    const int Id = V.metaType().id();
    return Id == QMetaType::QVariantList || Id == QMetaType::QStringList;
}

// A search key in the stored form of its column.
struct TKey {
    const TField* Field;
    QVariant Value;
};

// Null matches only null, whatever the options, and loPartialKey has an effect on string columns
// alone.
bool KeyMatches(const TKey& Key, const QVariant& Stored, TLocateOptions Options)
{
    const bool KeyNull = DataValue::IsNull(Key.Value);
    if (DataValue::IsNull(Stored) || KeyNull)
        return DataValue::IsNull(Stored) && KeyNull;
    switch (Key.Field->Kind()) {
    case TValueKind::vkString: {
        const QString Text = Stored.toString();
        const QString KeyText = Key.Value.toString();
        const Qt::CaseSensitivity CS =
            Options.testFlag(loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
        if (Options.testFlag(loPartialKey))
            return Text.startsWith(KeyText, CS);
        return Text.compare(KeyText, CS) == 0;
    }
    case TValueKind::vkInteger:
        return Stored.toInt() == Key.Value.toInt();
    case TValueKind::vkLargeInt:
        return Stored.toLongLong() == Key.Value.toLongLong();
    case TValueKind::vkBoolean:
        return Stored.toBool() == Key.Value.toBool();
    case TValueKind::vkFloat:
        return Stored.toDouble() == Key.Value.toDouble();
    case TValueKind::vkDateTime:
        // Equal to the millisecond: a value that went through a QDateTime and back may differ
        // from the stored double in its last bits.
        return qRound64(Stored.toDouble() * MSecsPerDay) ==
               qRound64(Key.Value.toDouble() * MSecsPerDay);
    case TValueKind::vkBytes:
        return Stored.toByteArray() == Key.Value.toByteArray();
    case TValueKind::vkVariant:
        break;
    }
    return Stored == Key.Value;
}

// Field names as the field lists compare them, ignoring case, found without a walk of the names
// already taken. A name of ASCII characters only is looked up by its ASCII lower case, which is
// exactly that comparison for such names. A name with other characters is compared as
// QString::compare does, with every name taken: case folding can make such a name equal an ASCII
// one (the Kelvin sign and "k"). Result sets rarely have one, so the walk is rare.
class TFieldNames {
public:
    explicit TFieldNames(qsizetype Expected) { FAscii.reserve(Expected); }

    bool Contains(const QString& Name) const
    {
        if (IsAscii(Name)) {
            if (FAscii.contains(LowerCase(Name)))
                return true;
        } else {
            for (const QString& T : FAscii)
                if (T.compare(Name, Qt::CaseInsensitive) == 0)
                    return true;
        }
        for (const QString& T : FOther)
            if (T.compare(Name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }

    void Insert(const QString& Name)
    {
        if (IsAscii(Name))
            FAscii.insert(LowerCase(Name));
        else
            FOther.append(Name);
    }

private:
    static bool IsAscii(const QString& Name)
    {
        for (const QChar C : Name)
            if (C.unicode() >= 0x80)
                return false;
        return true;
    }

    QSet<QString> FAscii;
    QStringList FOther;
};


} // namespace

TClientDataSet::~TClientDataSet() = default;

// ---------------------------------------------------------------------------------------------
// Command text

void TClientDataSet::SetCommandText(const QString& Value)
{
    if (Value == FCommandText)
        return;
    FCommandText = Value;
    TParams Parsed;
    Parsed.ParseSQL(Value, true, FSqlKind);
    // The old parameters are still needed here as the source of values, so this has to come before
    // FParams is replaced.
    Parsed.AssignValues(FParams);
    FParams.Assign(Parsed);
}

void TClientDataSet::SetSqlKind(std::optional<TDbKind> Kind)
{
    if (Kind == FSqlKind)
        return;
    FSqlKind = Kind;
    // The kind affects how parameters are parsed, so the same text must be parsed again. It is
    // emptied first because SetCommandText returns early on unchanged text.
    const QString Text = std::exchange(FCommandText, QString());
    if (!Text.isEmpty())
        SetCommandText(Text);
}

// ---------------------------------------------------------------------------------------------
// States

void TClientDataSet::CheckActive() const
{
    if (FState == dsInactive)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TClientDataSet::CheckInactive() const
{
    if (FState != dsInactive)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
}

void TClientDataSet::CheckEditing() const
{
    if (FState != dsEdit && FState != dsInsert)
        throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
}

// Posts a changed edit and drops an untouched one. If Post raises for a missing required value,
// the dataset stays in its edit state and the caller's move does not take place.
void TClientDataSet::CheckBrowseMode()
{
    CheckActive();
    if (FState == dsEdit || FState == dsInsert) {
        if (FModified)
            Post();
        else
            Cancel();
    }
}

void TClientDataSet::BuildFields()
{
    const QList<TFieldDef>& Defs = FFieldDefs.List();
    if (Defs.isEmpty())
        throw EDatabaseError(QStringLiteral("No fields defined. Cannot create dataset"));
    // Unchanged definitions keep the present TField objects, so pointers to them stay valid when
    // the dataset is closed and opened again.
    bool Same = FFields.size() == size_t(Defs.size());
    for (qsizetype I = 0; Same && I < Defs.size(); ++I)
        Same = FFields[size_t(I)]->FDef == Defs[I];
    if (Same)
        return;
    // Names are checked before FFields is cleared, so a clash such as "Code" and "CODE" raises
    // with the old fields still in place.
    TFieldNames Names(Defs.size());
    for (const TFieldDef& D : Defs) {
        if (Names.Contains(D.Name()))
            throw EDatabaseError(QStringLiteral("Duplicate field name '%1'").arg(D.Name()));
        Names.Insert(D.Name());
    }
    FFields.clear();
    FFields.reserve(size_t(Defs.size()));
    for (qsizetype I = 0; I < Defs.size(); ++I)
        FFields.push_back(std::unique_ptr<TField>(new TField(this, Defs[I], int(I))));
}

// Sets the state of an open dataset without rows: no current row and both end flags true. Deferred
// values are dropped too, as no row is left to need them.
void TClientDataSet::OpenEmpty()
{
    DropDeferred();
    FRows.clear();
    FEditBuffer.clear();
    FCurrent = -1;
    FBof = FEof = true;
    FModified = false;
    FState = dsBrowse;
}

void TClientDataSet::CreateDataSet()
{
    CheckInactive();
    BuildFields();
    OpenEmpty();
}

void TClientDataSet::SetActive(bool Value)
{
    if (Value)
        Open();
    else
        Close();
}

void TClientDataSet::Open()
{
    if (Active())
        return;
    if (FFieldDefs.Count() == 0)
        throw EDatabaseError(QStringLiteral("Missing data provider or data packet"));
    BuildFields();
    OpenEmpty();
}

void TClientDataSet::Close()
{
    DropDeferred();
    // Swapping with an empty vector releases the row memory, whereas the clear in OpenEmpty keeps
    // the capacity for the next filling.
    std::vector<QVariantList>().swap(FRows);
    FEditBuffer.clear();
    FCurrent = -1;
    FBof = FEof = true;
    FModified = false;
    FState = dsInactive;
}

// ---------------------------------------------------------------------------------------------
// Fields

TField* TClientDataSet::Fields(int Index) const
{
    if (Index < 0 || size_t(Index) >= FFields.size())
        IndexError(Index);
    return FFields[size_t(Index)].get();
}

TField* TClientDataSet::FindField(const QString& Name) const
{
    // Case-insensitive equality folds code unit by code unit, so names of different lengths never
    // match; the length test spares the fold for nearly every field of a wide table.
    for (const auto& F : FFields)
        if (F->FieldName().size() == Name.size() && F->FieldName().compare(Name, Qt::CaseInsensitive) == 0)
            return F.get();
    return nullptr;
}

TField* TClientDataSet::FieldByName(const QString& Name) const
{
    TField* F = FindField(Name);
    if (!F)
        throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(Name));
    return F;
}

// During an edit or insert the buffer is read, so unposted values are seen. A closed dataset, one
// without rows, or a row with too few cells gives null. The reference points into the row, so it
// must not be kept past a change of that row.
const QVariant& TClientDataSet::FieldData(int Column) const
{
    const QVariantList* Row = nullptr;
    if (FState == dsEdit || FState == dsInsert)
        Row = &FEditBuffer;
    else if (FState == dsBrowse && FCurrent >= 0)
        Row = &FRows[size_t(FCurrent)];
    if (!Row || Column >= Row->size())
        return NullValue();
    const QVariant& Cell = (*Row)[Column];
    // The rows belong to this dataset, which converts a pending cell in place on its first read.
    SettleCell(const_cast<QVariant&>(Cell), Column);
    return Cell;
}

// Edit, Lookup and RowData call this before they copy or hand out a row. The smaller count keeps
// the loop inside both the row and the type list.
void TClientDataSet::SettleRow(const QVariantList& Row) const
{
    if (!FDeferred)
        return;
    QVariantList& Cells = const_cast<QVariantList&>(Row);
    const qsizetype Count = std::min(Cells.size(), qsizetype(FPendingTypes.size()));
    for (qsizetype I = 0; I < Count; ++I)
        SettleCell(Cells[I], int(I));
}

void TClientDataSet::SettleAll() const
{
    if (!FDeferred)
        return;
    for (const QVariantList& Row : FRows)
        SettleRow(Row);
    // Nothing is pending any more: the backend's buffers can go.
    const_cast<TClientDataSet*>(this)->DropDeferred();
}

void TClientDataSet::DropDeferred()
{
    FDeferred.reset();
    FPendingTypes.clear();
}

// Cells already in the rows belong to the earlier source, so SettleAll converts them before that
// source is replaced. The count is checked first, one type per field, so a refused call changes
// nothing.
void TClientDataSet::SetDeferred(std::shared_ptr<const TDeferredValues> Values, std::vector<int> PendingTypes)
{
    CheckActive();
    if (PendingTypes.size() != FFields.size())
        throw EDatabaseError(QStringLiteral("%1 pending types for %2 fields").arg(PendingTypes.size()).arg(FFields.size()));
    SettleAll();
    FDeferred = std::move(Values);
    FPendingTypes = std::move(PendingTypes);
}

// Trims the parts between semicolons and skips empty ones, so "A; B;" gives A and B in that order.
// Unknown names raise in FieldByName and a list without names raises here, so callers never get an
// empty result.
std::vector<TField*> TClientDataSet::FieldList(const QString& Names) const
{
    std::vector<TField*> Result;
    for (const QString& Part : Names.split(u';')) {
        const QString Name = Part.trimmed();
        if (!Name.isEmpty())
            Result.push_back(FieldByName(Name));
    }
    if (Result.empty())
        throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(Names));
    return Result;
}

// ---------------------------------------------------------------------------------------------
// Navigation

int TClientDataSet::RecordCount() const
{
    CheckActive();
    return int(FRows.size());
}

// Counts from 1, with 0 for a closed or empty dataset and -1 while a new row is not yet posted.
int TClientDataSet::RecNo() const
{
    if (FState == dsInactive)
        return 0;
    if (FState == dsInsert)
        return -1;
    return int(FCurrent + 1);
}

// A number out of range is ignored without an error, and the present row's number leaves FBof and
// FEof alone. Even then an open edit has been posted or dropped.
void TClientDataSet::SetRecNo(int Value)
{
    CheckBrowseMode();
    if (Value < 1 || size_t(Value) > FRows.size() || Value == FCurrent + 1)
        return;
    FCurrent = Value - 1;
    FBof = FEof = false;
}

bool TClientDataSet::IsEmpty() const
{
    return FState != dsInsert && FRows.empty();
}

void TClientDataSet::First()
{
    CheckBrowseMode();
    FCurrent = FRows.empty() ? -1 : 0;
    FBof = true;
    FEof = FRows.empty();
}

void TClientDataSet::Last()
{
    CheckBrowseMode();
    FCurrent = qsizetype(FRows.size()) - 1;
    FEof = true;
    FBof = FRows.empty();
}

void TClientDataSet::Next()
{
    MoveBy(1);
}

void TClientDataSet::Prior()
{
    MoveBy(-1);
}

// Returns how far the cursor really moved. With 5 rows and FCurrent 3, a distance of 3 aims at 6,
// stops at 4, sets FEof and returns 1. Landing exactly on the last row does not set FEof; the next
// step forward does, which ends a loop over Next.
int TClientDataSet::MoveBy(int Distance)
{
    CheckBrowseMode();
    if (Distance == 0 || (Distance > 0 && FEof) || (Distance < 0 && FBof))
        return 0;
    FBof = FEof = false;
    if (FRows.empty()) {
        FBof = FEof = true;
        return 0;
    }
    const qsizetype Last = qsizetype(FRows.size()) - 1;
    const qsizetype Target = FCurrent + Distance;
    const qsizetype From = FCurrent;
    if (Target > Last) {
        FCurrent = Last;
        FEof = true;
    } else if (Target < 0) {
        FCurrent = 0;
        FBof = true;
    } else {
        FCurrent = Target;
    }
    return int(FCurrent - From);
}

// ---------------------------------------------------------------------------------------------
// Editing

void TClientDataSet::StartInsert(qsizetype Position)
{
    // Append and Insert change these flags next, so Cancel needs the old ones. FCurrent and FRows
    // stay untouched until Post, so cancelling returns to the same row.
    FSavedBof = FBof;
    FSavedEof = FEof;
    FEditBuffer = QVariantList(qsizetype(FFields.size()));
    FInsertAt = Position;
    FModified = false;
    FState = dsInsert;
}

void TClientDataSet::Append()
{
    CheckBrowseMode();
    StartInsert(qsizetype(FRows.size()));
    FBof = false;
    FEof = true;
}

void TClientDataSet::Insert()
{
    CheckBrowseMode();
    // The new row goes in front of the current one; an empty dataset takes it at 0.
    StartInsert(FCurrent < 0 ? 0 : FCurrent);
    FBof = FEof = false;
}

void TClientDataSet::Edit()
{
    CheckActive();
    if (FState == dsEdit || FState == dsInsert)
        return;
    if (FRows.empty()) {
        Append();
        return;
    }
    // Settled before the copy, so the buffer and the stored row both start with final values and
    // nothing is converted twice.
    SettleRow(FRows[size_t(FCurrent)]);
    FEditBuffer = FRows[size_t(FCurrent)];
    FModified = false;
    FState = dsEdit;
}

void TClientDataSet::Post()
{
    CheckEditing();
    // The check runs before anything is stored, so a missing value leaves the buffer and state as
    // they were, ready to be completed. Auto-increment fields may stay null.
    for (const auto& F : FFields)
        if (F->Required() && F->DataType() != ftAutoInc &&
            DataValue::IsNull(FEditBuffer[F->Index()]))
            throw EDatabaseError(
                QStringLiteral("Field '%1' must have a value").arg(F->FieldName()));
    if (FState == dsInsert) {
        FRows.insert(FRows.begin() + FInsertAt, std::move(FEditBuffer));
        FCurrent = FInsertAt;
    } else {
        FRows[size_t(FCurrent)] = std::move(FEditBuffer);
    }
    FEditBuffer = QVariantList();
    FModified = false;
    FState = dsBrowse;
    FBof = FEof = false;
}

void TClientDataSet::Cancel()
{
    if (FState != dsEdit && FState != dsInsert)
        return;
    if (FState == dsInsert) {
        FBof = FSavedBof;
        FEof = FSavedEof;
    }
    FEditBuffer.clear();
    FModified = false;
    FState = dsBrowse;
}

// An unposted insert has no stored row, so deleting it just cancels. An edit loses its buffer and
// its stored row. The following row becomes current; after deleting the last of 3 rows FCurrent is
// 2 with only 2 rows left, so it moves to 1.
void TClientDataSet::Delete()
{
    CheckActive();
    if (FState == dsInsert) {
        Cancel();
        return;
    }
    if (FRows.empty())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    if (FState == dsEdit) {
        FEditBuffer.clear();
        FModified = false;
        FState = dsBrowse;
    }
    FRows.erase(FRows.begin() + FCurrent);
    if (FRows.empty()) {
        FCurrent = -1;
        FBof = FEof = true;
        return;
    }
    if (size_t(FCurrent) >= FRows.size())
        FCurrent = qsizetype(FRows.size()) - 1;
    FBof = FEof = false;
}

void TClientDataSet::AppendRecord(const QVariantList& Values)
{
    CheckActive();
    if (Values.size() > qsizetype(FFields.size()))
        throw EDatabaseError(QStringLiteral("%1 values for %2 fields")
                                 .arg(Values.size())
                                 .arg(FFields.size()));
    // Kept outside the try: Append may first post an earlier edit, and if that raises, the Cancel
    // below would throw that edit away.
    Append();
    try {
        for (qsizetype I = 0; I < Values.size(); ++I)
            FFields[size_t(I)]->SetValue(Values[I]);
        Post();
    } catch (...) {
        Cancel();
        throw;
    }
}

// Removes the rows but keeps the fields and stays open. Cancel comes first, so the state is browse
// before the rows go.
void TClientDataSet::EmptyDataSet()
{
    CheckActive();
    Cancel();
    DropDeferred();
    FRows.clear();
    FCurrent = -1;
    FBof = FEof = true;
}

// ---------------------------------------------------------------------------------------------
// Searching

qsizetype TClientDataSet::FindRow(const QString& KeyFields, const QVariant& KeyValues,
                                  TLocateOptions Options) const
{
    // Scans from the first row, wherever the cursor is, and gives the index of the first match or
    // -1 without moving the cursor. A single value serves one key field; several fields need a
    // list of exactly as many values.
    const std::vector<TField*> Fields = FieldList(KeyFields);
    QVariantList Values;
    if (IsListVariant(KeyValues))
        Values = KeyValues.toList();
    else
        Values.append(KeyValues);
    if (Values.size() != qsizetype(Fields.size()))
        throw EDatabaseError(QStringLiteral("%1 key values for %2 key fields")
                                 .arg(Values.size())
                                 .arg(Fields.size()));
    // Keys are converted once here rather than for each row. A null key stays an invalid QVariant,
    // which matches null cells.
    std::vector<TKey> Keys;
    Keys.reserve(Fields.size());
    for (size_t I = 0; I < Fields.size(); ++I) {
        const TField* F = Fields[I];
        const QVariant& V = Values[qsizetype(I)];
        QVariant Key;
        if (!DataValue::IsNull(V))
            Key = F->Kind() == TValueKind::vkString ? QVariant(DataValue::ToText(V, ftUnknown))
                                                    : F->ToStorage(V);
        Keys.push_back({F, std::move(Key)});
    }
    for (size_t Row = 0; Row < FRows.size(); ++Row) {
        const QVariantList& Data = FRows[Row];
        bool Match = true;
        for (const TKey& K : Keys) {
            const int Column = K.Field->Index();
            // Key columns alone are converted, and only until one fails to match, so a search
            // leaves the other pending cells as they are.
            if (Column < Data.size())
                SettleCell(const_cast<QVariant&>(Data[Column]), Column);
            if (!KeyMatches(K, Column < Data.size() ? Data[Column] : NullValue(), Options)) {
                Match = false;
                break;
            }
        }
        if (Match)
            return qsizetype(Row);
    }
    return -1;
}

bool TClientDataSet::Locate(const QString& KeyFields, const QVariant& KeyValues,
                            TLocateOptions Options)
{
    // An open edit is posted or dropped even when nothing is found afterwards. Without a match the
    // cursor stays where this call left it.
    CheckBrowseMode();
    const qsizetype Row = FindRow(KeyFields, KeyValues, Options);
    if (Row < 0)
        return false;
    FCurrent = Row;
    FBof = FEof = false;
    return true;
}

QVariant TClientDataSet::Lookup(const QString& KeyFields, const QVariant& KeyValues,
                                const QString& ResultFields)
{
    // Reads another row without moving the cursor to it. No match gives an invalid QVariant, one
    // result field its bare value, and several a list in the order named.
    CheckBrowseMode();
    const std::vector<TField*> Results = FieldList(ResultFields);
    const qsizetype Row = FindRow(KeyFields, KeyValues, {});
    if (Row < 0)
        return QVariant();
    const QVariantList& Data = FRows[size_t(Row)];
    SettleRow(Data);
    auto ValueOf = [&](const TField* F) {
        return F->FromStorage(F->Index() < Data.size() ? Data[F->Index()] : NullValue());
    };
    if (Results.size() == 1)
        return ValueOf(Results.front());
    QVariantList List;
    List.reserve(qsizetype(Results.size()));
    for (const TField* F : Results)
        List.append(ValueOf(F));
    return QVariant(List);
}

// ---------------------------------------------------------------------------------------------
// Fast filling and row storage

void TClientDataSet::SetFieldsFrom(const QList<TFieldDef>& Defs)
{
    Close();
    QList<TFieldDef> Unique;
    Unique.reserve(Defs.size());
    TFieldNames Names(Defs.size());
    auto Taken = [&](const QString& Name) { return Names.Contains(Name); };
    // Names that BuildFields would refuse are made distinct here, ignoring case. "ID", "id" and
    // "ID_1" become "ID", "id_1" and "ID_1_1", since the second has already taken the third's
    // name. An empty third name would become "COLUMN3".
    for (qsizetype I = 0; I < Defs.size(); ++I) {
        TFieldDef Def = Defs[I];
        if (Def.Name().isEmpty())
            Def.SetName(QStringLiteral("COLUMN%1").arg(I + 1));
        if (Taken(Def.Name())) {
            const QString Base = Def.Name();
            int N = 1;
            while (Taken(QStringLiteral("%1_%2").arg(Base).arg(N)))
                ++N;
            Def.SetName(QStringLiteral("%1_%2").arg(Base).arg(N));
        }
        Names.Insert(Def.Name());
        Unique.append(std::move(Def));
    }
    FFieldDefs.AssignDistinct(std::move(Unique));
    BuildFields();
    OpenEmpty();
}

void TClientDataSet::ReserveRows(qsizetype Count)
{
    if (Count > 0)
        FRows.reserve(size_t(Count));
}

// Goes past the edit buffer, so required fields are not checked and the cursor stays put, except
// that a first row becomes current. Short rows are padded with nulls; longer ones raise.
void TClientDataSet::AppendRow(QVariantList Values)
{
    CheckActive();
    if (FState != dsBrowse)
        throw EDatabaseError(QStringLiteral("Dataset not in browse mode"));
    const qsizetype Count = qsizetype(FFields.size());
    if (Values.size() > Count)
        throw EDatabaseError(
            QStringLiteral("%1 values for %2 fields").arg(Values.size()).arg(Count));
    if (Values.size() < Count)
        Values.resize(Count);
    QVariant* Data = Values.data();
    for (qsizetype I = 0; I < Count; ++I) {
        QVariant& V = Data[I];
        if (!V.isValid())
            continue;
        // A typed null is replaced by a plain invalid QVariant, so nulls added here are stored in
        // one form.
        if (V.isNull()) {
            V = QVariant();
            continue;
        }
        const TField& F = *FFields[size_t(I)];
        if (!F.IsStored(V))
            V = F.ToStorage(V);
    }
    FRows.push_back(std::move(Values));
    if (FCurrent < 0) {
        FCurrent = 0;
        FBof = true;
        FEof = false;
    }
}

// Stores the cells as given, without AppendRow's padding, null handling or conversion, so the
// caller must supply exactly one finished or pending cell per field.
void TClientDataSet::AppendStoredRow(QVariantList Values)
{
    CheckActive();
    if (FState != dsBrowse)
        throw EDatabaseError(QStringLiteral("Dataset not in browse mode"));
    const qsizetype Count = qsizetype(FFields.size());
    if (Values.size() != Count)
        throw EDatabaseError(
            QStringLiteral("%1 values for %2 fields").arg(Values.size()).arg(Count));
    FRows.push_back(std::move(Values));
    // FCurrent may be -1 only while there are no rows. Without this step Edit and Delete would use
    // -1 as an index once a row exists.
    if (FCurrent < 0) {
        FCurrent = 0;
        FBof = true;
        FEof = false;
    }
}

// Index counts from 0, unlike RecNo. Values in an open edit are not seen, as the stored row is
// read. The reference points into FRows and must not be kept once rows are added or removed.
const QVariantList& TClientDataSet::RowData(int Index) const
{
    if (Index < 0 || size_t(Index) >= FRows.size())
        IndexError(Index);
    SettleRow(FRows[size_t(Index)]);
    return FRows[size_t(Index)];
}
