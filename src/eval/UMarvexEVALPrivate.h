#pragma once
// Argument and result conversions shared by the files of the platform evaluator.

#include "UParseNumbers.h"

#include "ClientDataSet.h"
#include "Format.h"

#include <QString>

namespace qvmarvex {

inline int AsInt(const QString& s)
{
    return StrToInt(s);
}

inline double AsReal(const QString& s)
{
    const TFormatSettings& fs = FormatSettings();
    double value = 0;
    if (qveval::ParsePlainNumber(s, fs.DecimalSeparator, value))
        return value;
    return StrToFloat(s, fs);
}

inline double AsDateTime(const QString& s)
{
    return StrToDateTime(s, FormatSettings());
}

inline QString RealText(double value)
{
    return qveval::GeneralNumberText(value, FormatSettings());
}

// Whether a field name equals a lower-cased name, A to Z folded, without making a copy.
inline bool NameIs(const QString& FieldName, const QString& LowerName)
{
    const qsizetype n = FieldName.size();
    if (n != LowerName.size())
        return false;
    const QChar* a = FieldName.constData();
    const QChar* b = LowerName.constData();
    for (qsizetype i = 0; i < n; ++i) {
        char16_t c = a[i].unicode();
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
        if (c != b[i].unicode())
            return false;
    }
    return true;
}

// A column's value of the current row as text; null gives empty.
inline QString CellText(const TField* f)
{
    return f->IsNull() ? QString() : f->AsString();
}

} // namespace qvmarvex
