/*
 * Keeps a field's value in one stored form per kind of column and converts on the way in and out.
 * A setter runs the data set's CheckEditing, converts with ToStorage or a short form of it, and
 * hands the result to Store, which writes the edit buffer slot at FIndex and marks the data set
 * modified. A getter takes the value from Data, answers null with a zero or empty value, refuses
 * kinds that make no sense for the type, and leaves the rest to DataValue. The field definitions
 * that describe the columns are kept here too, with names unique regardless of case.
 */
#include "ClientDataSet.h"

#include "DataValue.h"
#include "Errors.h"
#include "Format.h"

#include <QDateTime>

#include <limits>
#include <utility>

using namespace DataValue;

// The kind decides the stored form: int, qlonglong, bool, double, QString or QByteArray. A type
// not listed is vkVariant, whose values are stored as given.
TValueKind ValueKindOf(TFieldType DataType)
{
    switch (DataType) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
    case ftMemo:
    case ftFmtMemo:
    case ftWideMemo:
    case ftOraClob:
    case ftGuid:
        return TValueKind::vkString;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftShortint:
    case ftByte:
        return TValueKind::vkInteger;
    case ftLargeint:
    // ftLongWord reaches 4294967295, too much for an int, so it shares the 64-bit kind. ftWord
    // ends at 65535 and stays with the int ones.
    case ftLongWord:
        return TValueKind::vkLargeInt;
    case ftBoolean:
        return TValueKind::vkBoolean;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
    case ftExtended:
    case ftSingle:
        return TValueKind::vkFloat;
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
    case ftOraTimeStamp:
        return TValueKind::vkDateTime;
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
    case ftStream:
        return TValueKind::vkBytes;
    default:
        return TValueKind::vkVariant;
    }
}

// ---------------------------------------------------------------------------------------------
// TFieldDef, TFieldDefs

TFieldDef::TFieldDef(QString Name, TFieldType DataType, int Size, bool Required)
    : FName(std::move(Name)), FDataType(DataType), FSize(Size), FRequired(Required)
{
}

void TFieldDefs::Add(const QString& Name, TFieldType DataType, int Size, bool Required)
{
    // Goes through the other overload so that its duplicate check applies here as well.
    Add(TFieldDef(Name, DataType, Size, Required));
}

void TFieldDefs::Add(const TFieldDef& Def)
{
    // IndexOf ignores case, so "Id" is refused when "ID" exists. The check runs before the append,
    // so a refused definition leaves the list as it was.
    if (IndexOf(Def.Name()) >= 0)
        throw EDatabaseError(QStringLiteral("Duplicate field name '%1'").arg(Def.Name()));
    FItems.append(Def);
}

// The reference points into FItems, so a later Add may leave it dangling.
TFieldDef& TFieldDefs::Items(int Index)
{
    if (Index < 0 || Index >= FItems.size())
        throw EDatabaseError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return FItems[Index];
}

const TFieldDef& TFieldDefs::Items(int Index) const
{
    if (Index < 0 || Index >= FItems.size())
        throw EDatabaseError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return FItems[Index];
}

// Gives -1 for an unknown name, which Add relies on for its duplicate test.
int TFieldDefs::IndexOf(const QString& Name) const
{
    for (qsizetype I = 0; I < FItems.size(); ++I)
        if (FItems[I].Name().compare(Name, Qt::CaseInsensitive) == 0)
            return int(I);
    return -1;
}

// ---------------------------------------------------------------------------------------------
// TField

namespace {

// The text types whose Size limits the length. Memos and GUIDs are not among them, so Store never
// cuts those.
bool IsSizedText(TFieldType DataType)
{
    return DataType == ftString || DataType == ftFixedChar || DataType == ftWideString ||
           DataType == ftFixedWideChar;
}

// A leading part of "True" or "False" in any case, or an integer text.
bool TextToBoolean(const QString& Text, bool& Value)
{
    static const QString TrueText = QStringLiteral("True");
    static const QString FalseText = QStringLiteral("False");
    // "f" and "FALS" match, while "Falsely" is longer and falls through. An empty text would match
    // here as false, so ToStorage turns it into null before calling.
    if (Text.size() <= FalseText.size() &&
        QStringView(FalseText).left(Text.size()).compare(Text, Qt::CaseInsensitive) == 0) {
        Value = false;
        return true;
    }
    if (Text.size() <= TrueText.size() &&
        QStringView(TrueText).left(Text.size()).compare(Text, Qt::CaseInsensitive) == 0) {
        Value = true;
        return true;
    }
    // "0" gives false, "1" and "-5" give true. Anything else, such as "yes", is reported as
    // unreadable through the return value.
    qint64 N;
    if (TryStrToInt64(Text, N)) {
        Value = N != 0;
        return true;
    }
    return false;
}

} // namespace

// The kind is worked out once from the definition, and the later conversions and access checks go
// by it.
TField::TField(TClientDataSet* DataSet, const TFieldDef& Def, int Index)
    : FDataSet(DataSet), FDef(Def), FKind(ValueKindOf(Def.DataType())), FIndex(Index)
{
    // The one type ToStorage hands back as it is (a kind that converts every value has none).
    switch (FKind) {
    // ToStorage returns a QString unchanged; cutting it to Size is left to Store.
    case TValueKind::vkString:
        FStoredType = QMetaType::QString;
        break;
    case TValueKind::vkInteger:
        // The narrower types name no stored type, because an int must still pass their range
        // check: 40000 is an int but no ftSmallint.
        if (DataType() == ftInteger || DataType() == ftAutoInc)
            FStoredType = QMetaType::Int;
        break;
    case TValueKind::vkLargeInt:
        // ftLongWord is left out for the same reason: a qlonglong may be negative or exceed its
        // range.
        if (DataType() == ftLargeint)
            FStoredType = QMetaType::LongLong;
        break;
    case TValueKind::vkBoolean:
        FStoredType = QMetaType::Bool;
        break;
    case TValueKind::vkFloat:
        FStoredType = QMetaType::Double;
        break;
    case TValueKind::vkDateTime:
        // For ftDate and ftTime a double still has to lose its time or its date part, so it cannot
        // be taken as it is.
        if (DataType() != ftDate && DataType() != ftTime)
            FStoredType = QMetaType::Double;
        break;
    case TValueKind::vkBytes:
        FStoredType = QMetaType::QByteArray;
        break;
    case TValueKind::vkVariant:
        FStoredType = kAnyStoredType;
        break;
    }
}

// Hands out a reference to the data set's own value, not a copy, so it should not be kept across
// changes to the data set.
const QVariant& TField::Data() const
{
    return FDataSet->FieldData(FIndex);
}

// The last step of the setters. It expects CheckEditing to have run and Value to be in stored form
// already. FModified is set even when the new value equals the old one.
void TField::Store(QVariant Value)
{
    // Too long a text is cut without an error: with Size 5, "Database" is stored as "Datab". Size
    // 0 means no limit, and a null value fails the QString test and is stored unchanged.
    if (FKind == TValueKind::vkString && Size() > 0 && IsSizedText(DataType()) &&
        Value.metaType().id() == QMetaType::QString) {
        const QString Text = Value.toString();
        if (Text.size() > Size())
            Value = QVariant(Text.left(Size()));
    }
    FDataSet->FEditBuffer[FIndex] = std::move(Value);
    FDataSet->FModified = true;
}

// Throws on every call, so callers have no return or break after it.
void TField::AccessError(const char* TypeName) const
{
    throw EDatabaseError(QStringLiteral("Cannot access field '%1' as type %2")
                             .arg(FieldName(), QLatin1String(TypeName)));
}

QVariant TField::IntegerToStorage(qint64 Value) const
{
    qint64 Min, Max;
    IntegerRange(DataType(), Min, Max);
    // Tested before the cast below, which would otherwise wrap: 70000 for ftWord raises an error
    // instead of being stored.
    if (Value < Min || Value > Max)
        throw EDatabaseError(
            QStringLiteral("%1 is not a valid value for field '%2'. The allowed range is %3 to %4")
                .arg(Value)
                .arg(FieldName())
                .arg(Min)
                .arg(Max));
    // The result type follows the kind, so an ftByte column also holds an int and an ftLongWord
    // column a qlonglong.
    if (FKind == TValueKind::vkInteger)
        return QVariant(int(Value));
    return QVariant(qlonglong(Value));
}

// Reads the value and changes nothing in the data set, so a conversion that throws leaves the edit
// buffer and FModified as they were. The different forms of null all become an invalid QVariant.
QVariant TField::ToStorage(const QVariant& Value) const
{
    if (DataValue::IsNull(Value))
        return QVariant();
    const int Id = Value.metaType().id();
    const bool IsText = Id == QMetaType::QString;
    switch (FKind) {
    case TValueKind::vkString:
        return IsText ? Value : QVariant(ToText(Value, DataType()));
    case TValueKind::vkInteger:
    case TValueKind::vkLargeInt:
        // Only types whose range equals that of the C++ type may skip IntegerToStorage.
        if (Id == QMetaType::Int && (DataType() == ftInteger || DataType() == ftAutoInc))
            return Value;
        if (Id == QMetaType::LongLong && DataType() == ftLargeint)
            return Value;
        if (IsText) {
            const QString Text = Value.toString();
            // Clearing an edit box gives an empty text, which means null for numbers, booleans and
            // dates. Text columns keep it as an empty text.
            if (Text.isEmpty())
                return QVariant();
            return IntegerToStorage(FKind == TValueKind::vkInteger ? qint64(StrToInt(Text))
                                                                   : StrToInt64(Text));
        }
        // Floats are rounded by ToInt64, half to even by default, so 2.5 is stored as 2; the range
        // check comes after.
        return IntegerToStorage(ToInt64(Value));
    case TValueKind::vkBoolean:
        if (Id == QMetaType::Bool)
            return Value;
        if (IsText) {
            const QString Text = Value.toString();
            if (Text.isEmpty())
                return QVariant();
            bool B;
            if (!TextToBoolean(Text, B))
                throw EConvertError(QStringLiteral("'%1' is not a valid boolean value for field '%2'")
                                        .arg(Text, FieldName()));
            return QVariant(B);
        }
        return QVariant(ToBool(Value));
    case TValueKind::vkFloat:
        if (Id == QMetaType::Double)
            return Value;
        if (IsText && Value.toString().isEmpty())
            return QVariant();
        return QVariant(ToDouble(Value));
    case TValueKind::vkDateTime: {
        if (IsText && Value.toString().isEmpty())
            return QVariant();
        // A double is taken as a TDateTime already; any other form is converted by the column
        // type.
        const TDateTime DT = Id == QMetaType::Double ? Value.toDouble()
                                                     : ToDateTime(Value, DataType());
        // The part the column does not hold is removed on storing, so equal dates compare equal:
        // 45000.75 is kept as 45000 in ftDate and as 0.75 in ftTime.
        if (DataType() == ftDate)
            return QVariant(DateOf(DT));
        if (DataType() == ftTime)
            return QVariant(TimeOf(DT));
        return QVariant(DT);
    }
    case TValueKind::vkBytes:
        return Id == QMetaType::QByteArray ? Value : QVariant(ToBytes(Value, DataType()));
    case TValueKind::vkVariant:
        break;
    }
    return Value;
}

QVariant TField::FromStorage(const QVariant& Stored) const
{
    if (DataValue::IsNull(Stored))
        return QVariant();
    // Dates are stored as doubles but leave as QDate, QTime or QDateTime, so that a caller can
    // tell them from numbers.
    if (FKind == TValueKind::vkDateTime)
        return DateTimeToVariant(Stored.toDouble(), DataType());
    return Stored;
}

bool TField::IsNull() const
{
    // Qualified because the member of the same name hides the function that the using directive
    // brings in.
    return DataValue::IsNull(Data());
}

void TField::Clear()
{
    FDataSet->CheckEditing();
    Store(QVariant());
}

QVariant TField::Value() const
{
    return FromStorage(Data());
}

void TField::SetValue(const QVariant& Value)
{
    FDataSet->CheckEditing();
    // ToStorage finishes before Store begins, so a refused value does not touch the buffer.
    Store(ToStorage(Value));
}

QString TField::AsString() const
{
    return StoredText(Data());
}

// Formats a stored value the caller supplies, so a value can be shown as this column's text
// without being the field's current one.
QString TField::StoredText(const QVariant& Stored) const
{
    return DataValue::IsNull(Stored) ? QString() : ToText(Stored, DataType());
}

void TField::SetAsString(const QString& Value)
{
    FDataSet->CheckEditing();
    // The text is parsed by column kind, so "abc" in an integer column raises an error.
    Store(ToStorage(QVariant(Value)));
}

int TField::AsInteger() const
{
    const QVariant& D = Data();
    // Null is answered before the kind is checked, so a null date or bytes field reads as 0
    // without an error. The other typed getters use the same order.
    if (DataValue::IsNull(D))
        return 0;
    if (FKind == TValueKind::vkDateTime || FKind == TValueKind::vkBytes)
        AccessError("Integer");
    return ToInt32(D);
}

void TField::SetAsInteger(int Value)
{
    FDataSet->CheckEditing();
    if (FKind == TValueKind::vkDateTime || FKind == TValueKind::vkBytes)
        AccessError("Integer");
    Store(ToStorage(QVariant(Value)));
}

qint64 TField::AsLargeInt() const
{
    const QVariant& D = Data();
    if (DataValue::IsNull(D))
        return 0;
    if (FKind == TValueKind::vkDateTime || FKind == TValueKind::vkBytes)
        AccessError("LargeInt");
    return ToInt64(D);
}

void TField::SetAsLargeInt(qint64 Value)
{
    FDataSet->CheckEditing();
    if (FKind == TValueKind::vkDateTime || FKind == TValueKind::vkBytes)
        AccessError("LargeInt");
    // The qlonglong variant is the form ToStorage passes unchanged for ftLargeint.
    Store(ToStorage(QVariant(qlonglong(Value))));
}

double TField::AsFloat() const
{
    const QVariant& D = Data();
    if (DataValue::IsNull(D))
        return 0.0;
    // The stored forms of the number columns are read directly: this is the read of every
    // row of a report's walk.
    switch (D.metaType().id()) {
    // The cast of constData is valid only because the meta type was matched first; it skips
    // QVariant's conversion.
    case QMetaType::Double:
        return *static_cast<const double*>(D.constData());
    case QMetaType::Int:
        return double(*static_cast<const int*>(D.constData()));
    default:
        break;
    }
    // A date column is not refused here: it holds a double and gives its day count.
    if (FKind == TValueKind::vkBytes)
        AccessError("Float");
    return ToDouble(D);
}

void TField::SetAsFloat(double Value)
{
    FDataSet->CheckEditing();
    if (FKind == TValueKind::vkBytes)
        AccessError("Float");
    Store(ToStorage(QVariant(Value)));
}

TDateTime TField::AsDateTime() const
{
    const QVariant& D = Data();
    if (DataValue::IsNull(D))
        return 0.0;
    switch (FKind) {
    case TValueKind::vkInteger:
    case TValueKind::vkLargeInt:
    case TValueKind::vkBoolean:
    case TValueKind::vkBytes:
        // AccessError throws, so these kinds do not run on into the default case.
        AccessError("DateTime");
    default:
        break;
    }
    if (D.metaType().id() == QMetaType::Double)
        return *static_cast<const double*>(D.constData());
    return ToDateTime(D, DataType());
}

void TField::SetAsDateTime(TDateTime Value)
{
    FDataSet->CheckEditing();
    switch (FKind) {
    case TValueKind::vkString:
        // Text columns keep the full date and time text in the process-wide format, which
        // AsDateTime has to parse back.
        Store(QVariant(DateTimeToStr(Value)));
        return;
    case TValueKind::vkDateTime:
    case TValueKind::vkFloat:
        Store(ToStorage(QVariant(Value)));
        return;
    case TValueKind::vkVariant:
        // A column without a fixed type keeps a QDateTime, since a bare double would no longer
        // show that it is a date.
        Store(QVariant(DateTimeToQDateTime(Value)));
        return;
    default:
        AccessError("DateTime");
    }
}

bool TField::AsBoolean() const
{
    const QVariant& D = Data();
    if (DataValue::IsNull(D))
        return false;
    if (FKind == TValueKind::vkDateTime || FKind == TValueKind::vkBytes)
        AccessError("Boolean");
    return ToBool(D);
}

void TField::SetAsBoolean(bool Value)
{
    FDataSet->CheckEditing();
    if (FKind == TValueKind::vkString) {
        // One letter fits a column of Size 1, and ToBool reads it back by its first character.
        Store(QVariant(Value ? QStringLiteral("T") : QStringLiteral("F")));
        return;
    }
    if (FKind == TValueKind::vkDateTime || FKind == TValueKind::vkBytes)
        AccessError("Boolean");
    Store(ToStorage(QVariant(Value)));
}

QByteArray TField::AsBytes() const
{
    const QVariant& D = Data();
    if (DataValue::IsNull(D))
        return QByteArray();
    switch (FKind) {
    case TValueKind::vkString:
    case TValueKind::vkBytes:
    case TValueKind::vkVariant:
        // A text is encoded by the column type: UTF-16LE for the wide types, Windows-1252
        // otherwise.
        return ToBytes(D, DataType());
    default:
        AccessError("Bytes");
    }
}

void TField::SetAsBytes(const QByteArray& Value)
{
    FDataSet->CheckEditing();
    switch (FKind) {
    case TValueKind::vkBytes:
    case TValueKind::vkVariant:
        Store(QVariant(Value));
        return;
    case TValueKind::vkString:
        // The reverse of AsBytes: the bytes are decoded by the column's encoding, and Store then
        // cuts the text by characters, not bytes.
        Store(QVariant(BytesToText(Value, DataType())));
        return;
    default:
        AccessError("Bytes");
    }
}
