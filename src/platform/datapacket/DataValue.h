#pragma once
// Conversions between the QVariants that fields and parameters hold and the typed values their
// accessors give, shared by TField, TParam and the searches of TClientDataSet. Texts go through
// the process-wide format settings. A conversion that fails raises EConvertError.

#include "ClientDataSet.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace DataValue {

// Null: an invalid QVariant or one holding a null value (as QSqlQuery gives for SQL NULL).
inline bool IsNull(const QVariant& V)
{
    return !V.isValid() || V.isNull();
}

bool IsDateTimeType(TFieldType DataType);
// The values an integer column holds (ftSmallint -32768..32767, ftWord 0..65535, ...).
void IntegerRange(TFieldType DataType, qint64& Min, qint64& Max);
// ftWideString, ftFixedWideChar, ftWideMemo: their bytes are UTF-16LE, other texts' bytes
// Windows-1252.
bool IsWideTextType(TFieldType DataType);

// DateToStr for ftDate, TimeToStr for ftTime, DateTimeToStr otherwise.
QString DateTimeText(TDateTime Value, TFieldType DataType);
// StrToDate for ftDate, StrToTime for ftTime, StrToDateTime otherwise.
TDateTime TextToDateTime(const QString& Text, TFieldType DataType);
// QDate for ftDate, QTime for ftTime, QDateTime otherwise.
QVariant DateTimeToVariant(TDateTime Value, TFieldType DataType);

QString BytesToText(const QByteArray& Bytes, TFieldType DataType);
QByteArray TextToBytes(const QString& Text, TFieldType DataType);

// Reads of a non-null value. DataType tells how a double is meant (a TDateTime for the date
// types) and which text a date gives.
QString ToText(const QVariant& V, TFieldType DataType);
qint64 ToInt64(const QVariant& V);
int ToInt32(const QVariant& V);
double ToDouble(const QVariant& V);
TDateTime ToDateTime(const QVariant& V, TFieldType DataType);
// A text is True when it starts with T, t, Y or y.
bool ToBool(const QVariant& V);
QByteArray ToBytes(const QVariant& V, TFieldType DataType);

// Round half to even, as integer reads of floats do; EConvertError outside the 64-bit range.
qint64 RoundToInt64(double Value);

} // namespace DataValue
