/*
 * Converts a QVariant of whatever content to one requested type, and date-times and byte arrays to
 * and from text. The reading functions look at the meta type id and try the known forms in turn.
 * Signed 64-bit overflow is handled in IntegerOf, Qt date forms in QtDateTimeOf and rounding in
 * RoundToInt64, so the readers share these rules. No state is kept: what a double or a text means
 * comes from the DataType argument. Null is for the caller to test first, as TField and TParam do
 * before they read.
 */
#include "DataValue.h"

#include "Cp1252.h"
#include "Errors.h"
#include "Format.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>
#include <limits>

namespace DataValue {

namespace {

bool IsFloatMetaType(int Id)
{
    return Id == QMetaType::Double || Id == QMetaType::Float;
}

// Refuses unsigned values above 2^63-1, which a plain cast would turn negative:
// 18446744073709551615 would come out as -1.
qint64 IntegerOf(const QVariant& V)
{
    if (V.metaType().id() == QMetaType::ULongLong || V.metaType().id() == QMetaType::ULong) {
        const quint64 U = V.toULongLong();
        if (U > quint64(std::numeric_limits<qint64>::max()))
            throw EConvertError(
                QStringLiteral("'%1' is not a valid integer value").arg(UIntToStr(U)));
        return qint64(U);
    }
    return V.toLongLong();
}

// A date-time held by a QDateTime, QDate or QTime.
bool QtDateTimeOf(const QVariant& V, TDateTime& Value)
{
    // The result tells whether V held a date form at all; Value is left untouched when it did not.
    switch (V.metaType().id()) {
    case QMetaType::QDateTime:
        Value = QDateTimeToDateTime(V.toDateTime());
        return true;
    case QMetaType::QDate:
        Value = QDateToDateTime(V.toDate());
        return true;
    case QMetaType::QTime: {
        const QTime T = V.toTime();
        // A time is the fraction of a day, so 18:00 gives 0.75. An invalid QTime counts as
        // midnight.
        Value = T.isValid() ? double(T.msecsSinceStartOfDay()) / MSecsPerDay : 0.0;
        return true;
    }
    default:
        return false;
    }
}

// The value is shown through ToText with ftUnknown, so a date in the message appears in its own
// text form whatever the column type was.
[[noreturn]] void CannotConvert(const QVariant& V, const char* What)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid %2")
                            .arg(ToText(V, ftUnknown), QLatin1String(What)));
}

} // namespace

void IntegerRange(TFieldType DataType, qint64& Min, qint64& Max)
{
    switch (DataType) {
    case ftSmallint:
        Min = -32768;
        Max = 32767;
        break;
    case ftWord:
        Min = 0;
        Max = 65535;
        break;
    case ftShortint:
        Min = -128;
        Max = 127;
        break;
    case ftByte:
        Min = 0;
        Max = 255;
        break;
    case ftLongWord:
        Min = 0;
        Max = 4294967295LL;
        break;
    case ftLargeint:
        Min = std::numeric_limits<qint64>::min();
        Max = std::numeric_limits<qint64>::max();
        break;
    // ftInteger and ftAutoInc land here, as does any type that is not an integer column.
    default:
        Min = std::numeric_limits<int>::min();
        Max = std::numeric_limits<int>::max();
        break;
    }
}

bool IsDateTimeType(TFieldType DataType)
{
    // The table in ValueKindOf decides, so a date type added there is recognised here too.
    return ValueKindOf(DataType) == TValueKind::vkDateTime;
}

bool IsWideTextType(TFieldType DataType)
{
    return DataType == ftWideString || DataType == ftFixedWideChar || DataType == ftWideMemo;
}

QString DateTimeText(TDateTime Value, TFieldType DataType)
{
    switch (DataType) {
    case ftDate:
        return DateToStr(Value);
    case ftTime:
        return TimeToStr(Value);
    default:
        return DateTimeToStr(Value);
    }
}

TDateTime TextToDateTime(const QString& Text, TFieldType DataType)
{
    switch (DataType) {
    case ftDate:
        return StrToDate(Text);
    case ftTime:
        return StrToTime(Text);
    default:
        return StrToDateTime(Text);
    }
}

QVariant DateTimeToVariant(TDateTime Value, TFieldType DataType)
{
    switch (DataType) {
    case ftDate:
        return QVariant(DateTimeToQDate(Value));
    case ftTime: {
        int H, M, S, MS;
        DecodeTime(Value, H, M, S, MS);
        return QVariant(QTime(H, M, S, MS));
    }
    default:
        return QVariant(DateTimeToQDateTime(Value));
    }
}

QString BytesToText(const QByteArray& Bytes, TFieldType DataType)
{
    // The column type alone tells the encoding; the bytes carry no mark of it.
    if (!IsWideTextType(DataType))
        return FromCp1252(Bytes);
    // Two bytes make one UTF-16 unit, so an odd last byte is dropped: 5 bytes give 2 characters.
    QString Text(Bytes.size() / 2, Qt::Uninitialized);
    // The low byte comes first: 0x41 0x04 gives U+0441. The quint8 casts matter, since a negative
    // char would be sign-extended and fill the high bits.
    for (qsizetype I = 0; I < Text.size(); ++I)
        Text[I] = QChar(char16_t(quint8(Bytes[2 * I]) | (quint8(Bytes[2 * I + 1]) << 8)));
    return Text;
}

QByteArray TextToBytes(const QString& Text, TFieldType DataType)
{
    if (!IsWideTextType(DataType))
        return ToCp1252(Text);
    // Works on UTF-16 units, so a character outside the basic plane takes four bytes, and
    // BytesToText rebuilds the same pair.
    QByteArray Bytes(Text.size() * 2, Qt::Uninitialized);
    for (qsizetype I = 0; I < Text.size(); ++I) {
        const char16_t C = Text[I].unicode();
        Bytes[2 * I] = char(C & 0xFF);
        Bytes[2 * I + 1] = char(C >> 8);
    }
    return Bytes;
}

QString ToText(const QVariant& V, TFieldType DataType)
{
    const int Id = V.metaType().id();
    if (Id == QMetaType::QString)
        return V.toString();
    if (Id == QMetaType::Bool)
        return V.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    // Unsigned 64-bit values are taken before the signed branch, where those above 2^63-1 would
    // print as negative numbers.
    if (Id == QMetaType::ULongLong || Id == QMetaType::ULong)
        return UIntToStr(V.toULongLong());
    if (IsIntegerMetaType(Id))
        return IntToStr(V.toLongLong());
    // A double does not show whether it is a date; only DataType tells 1.5 the number from 1.5 the
    // day count.
    if (IsFloatMetaType(Id))
        return IsDateTimeType(DataType) ? DateTimeText(V.toDouble(), DataType)
                                        : FloatToStr(V.toDouble());
    TDateTime DT;
    if (QtDateTimeOf(V, DT)) {
        // A Qt date in a column of another type picks its own format: a QTime prints as a time, a
        // QDate or QDateTime as a date-time.
        if (!IsDateTimeType(DataType))
            DataType = Id == QMetaType::QTime ? ftTime : ftDateTime;
        return DateTimeText(DT, DataType);
    }
    if (Id == QMetaType::QByteArray)
        return BytesToText(V.toByteArray(), DataType);
    return V.toString();
}

qint64 RoundToInt64(double Value)
{
    // nearbyint follows the current rounding mode, by default half to even: 2.5 gives 2 and 3.5
    // gives 4. The range is tested after rounding, because the rounded value is what gets cast.
    const double R = std::nearbyint(Value);
    // 2^63 is exact in a double; every double below it converts without overflow.
    if (!std::isfinite(R) || R < -9223372036854775808.0 || R >= 9223372036854775808.0)
        throw EConvertError(
            QStringLiteral("'%1' is not a valid integer value").arg(FloatToStr(Value)));
    return qint64(R);
}

// Text is parsed as an integer, while floats and date-times are rounded, so a date-time at 18:00
// counts as the following day.
qint64 ToInt64(const QVariant& V)
{
    const int Id = V.metaType().id();
    if (Id == QMetaType::QString)
        return StrToInt64(V.toString());
    if (Id == QMetaType::Bool)
        return V.toBool() ? 1 : 0;
    if (IsIntegerMetaType(Id))
        return IntegerOf(V);
    if (IsFloatMetaType(Id))
        return RoundToInt64(V.toDouble());
    TDateTime DT;
    if (QtDateTimeOf(V, DT))
        return RoundToInt64(DT);
    if (Id == QMetaType::QByteArray)
        return StrToInt64(FromCp1252(V.toByteArray()));
    // Other meta types are left to Qt. Ok separates a real 0 from a failed conversion, which also
    // returns 0.
    bool Ok = false;
    const qint64 Result = V.toLongLong(&Ok);
    if (!Ok)
        CannotConvert(V, "integer value");
    return Result;
}

int ToInt32(const QVariant& V)
{
    if (V.metaType().id() == QMetaType::QString)
        return StrToInt(V.toString());
    // The wide result is checked before it is narrowed; 2147483648 would otherwise wrap to
    // -2147483648.
    const qint64 Result = ToInt64(V);
    if (Result < std::numeric_limits<int>::min() || Result > std::numeric_limits<int>::max())
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(Result));
    return int(Result);
}

double ToDouble(const QVariant& V)
{
    const int Id = V.metaType().id();
    if (Id == QMetaType::QString)
        return StrToFloat(V.toString());
    if (Id == QMetaType::Bool)
        return V.toBool() ? 1.0 : 0.0;
    // Integers beyond 2^53 may lose their last digits: 9007199254740993 becomes 9007199254740992.
    if (IsIntegerMetaType(Id))
        return double(IntegerOf(V));
    if (IsFloatMetaType(Id))
        return V.toDouble();
    TDateTime DT;
    if (QtDateTimeOf(V, DT))
        return DT;
    if (Id == QMetaType::QByteArray)
        return StrToFloat(FromCp1252(V.toByteArray()));
    bool Ok = false;
    const double Result = V.toDouble(&Ok);
    if (!Ok)
        CannotConvert(V, "floating point value");
    return Result;
}

TDateTime ToDateTime(const QVariant& V, TFieldType DataType)
{
    const int Id = V.metaType().id();
    if (Id == QMetaType::QString)
        return TextToDateTime(V.toString(), DataType);
    TDateTime DT;
    if (QtDateTimeOf(V, DT))
        return DT;
    // A plain number is taken as a TDateTime, a count of days with the time as its fraction.
    if (IsIntegerMetaType(Id))
        return double(IntegerOf(V));
    if (IsFloatMetaType(Id))
        return V.toDouble();
    if (Id == QMetaType::QByteArray)
        return TextToDateTime(FromCp1252(V.toByteArray()), DataType);
    // CannotConvert never returns, so no value is needed after it.
    CannotConvert(V, "date and time");
}

bool ToBool(const QVariant& V)
{
    const int Id = V.metaType().id();
    if (Id == QMetaType::Bool)
        return V.toBool();
    if (Id == QMetaType::QString || Id == QMetaType::QByteArray) {
        const QString S = Id == QMetaType::QString ? V.toString() : FromCp1252(V.toByteArray());
        // S[0] below needs at least one character.
        if (S.isEmpty())
            return false;
        const char16_t C = S[0].unicode();
        // Digits are not looked at, so the text "1" reads as false here, whereas TField::ToStorage
        // turns it into true when storing to a boolean column.
        return C == u'T' || C == u't' || C == u'Y' || C == u'y';
    }
    if (IsIntegerMetaType(Id))
        return IntegerOf(V) != 0;
    if (IsFloatMetaType(Id))
        return V.toDouble() != 0.0;
    TDateTime DT;
    if (QtDateTimeOf(V, DT))
        return DT != 0.0;
    return V.toBool();
}

QByteArray ToBytes(const QVariant& V, TFieldType DataType)
{
    const int Id = V.metaType().id();
    // Bytes pass through unchanged whatever DataType says; only a text is encoded by it.
    if (Id == QMetaType::QByteArray)
        return V.toByteArray();
    if (Id == QMetaType::QString)
        return TextToBytes(V.toString(), DataType);
    return ToCp1252(ToText(V, DataType));
}

} // namespace DataValue
