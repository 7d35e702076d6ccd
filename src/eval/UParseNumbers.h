#pragma once
// The number conversions of the expression operators, done without the detours of the general
// format routines. Each gives exactly what the format module gives for the same value and
// settings (and falls back to it for the rare forms it does not handle itself): evaluating a
// prepared expression spends most of its time turning numbers into text and back.

#include "Format.h"

#include <QString>

namespace qveval {

// The value of a text made only of an optional leading '-', decimal digits (at least one) and at
// most one decimal separator, as StrToFloat reads it. False for any other text (the caller then
// takes the general route) and for values out of range.
bool ParsePlainNumber(const QString& S, QChar DecimalSeparator, double& Value);

// FloatToStr(Value, FS).
QString GeneralNumberText(double Value, const TFormatSettings& FS);
// The same text written over Text, reusing its storage when it is not shared.
void GeneralNumberText(double Value, const TFormatSettings& FS, QString& Text);

// FormatFloat("0.######################", V, FS) of the Value rounded to 15 significant digits
// (V = GeneralNumberValue(Value)): plain digits, at most 22 decimals. A double carries 15
// meaningful decimal digits; the digits after them are the noise of binary fractions
// (0.1 * 3 is 0.30000000000000004 as a double) and are not shown.
QString MaskNumberText(double Value, const TFormatSettings& FS);
void MaskNumberText(double Value, const TFormatSettings& FS, QString& Text);

// The value that the text of GeneralNumberText(Value) reads back as: Value itself when its
// shortest digits fit the 15 significant digits of that text, else Value rounded to them. For a
// finite value only.
double GeneralNumberValueOf(double Value);
Q_ALWAYS_INLINE double GeneralNumberValue(double Value)
{
    // Most values are amounts: below 10^7 with at most 8 decimals, a decimal of fewer than 15
    // digits whose value this is. Reading back m / 10^8 (both exact doubles) gives Value
    // exactly when such a decimal is Value's shortest text.
    const double a = Value < 0 ? -Value : Value;
    if (a < 1e7 && a != 0) {
        constexpr double kTwo52 = 4503599627370496.0;
        const double t = (a * 1e8 + kTwo52) - kTwo52;
        if (t / 1e8 == a)
            return Value;
    }
    return GeneralNumberValueOf(Value);
}

// True when the text of MaskNumberText(Value) reads back as GeneralNumberValue(Value): the mask
// rounds further only values whose digits reach beyond its 22 decimals.
inline bool MaskKeepsValue(double Value)
{
    const double a = Value < 0 ? -Value : Value;
    return a == 0 || (a >= 1e-5 && a <= 1e300);
}

// The mask above.
extern const QString kPlainNumberMask;

} // namespace qveval
