#pragma once
// The arithmetic of the numeric operators on operands that carry their numbers, inline for the
// evaluation loops of UParse.cpp and UParse_Prepare.cpp. Operate keeps every other case.

#include "UParse.h"
#include "UParseNumbers.h"

#include "Format.h"

#include <cmath>

// The result x of an arithmetic operator ("+" or "-": the general format; "*" or "/": the mask),
// left in L: kept as its value when the next operator may read that instead of the text (the
// value the text reads back as), else as the text. The final result of a list is kept as it is,
// and formatted when its text is taken, as it would be formatted here.
// Whether the result x of an arithmetic operator may be kept as a number between operators:
// its text ("+", "-": General) reads back as GeneralNumberValue(x). (Beyond 1e308 the 15 digits
// of the text may lie outside the range of a double; the mask rounds values whose digits reach
// beyond its decimals.)
inline bool TEVAL::KeepsNumber(bool General, double x) const
{
    return FNumbersPlain && (General ? std::fabs(x) < 1e308 : std::isfinite(x) && qveval::MaskKeepsValue(x));
}

inline void TEVAL::SetArithmetic(char16_t Op, TOperand& L, double x, bool Last)
{
    const bool general = Op == u'+' || Op == u'-';
    L.Ref = nullptr;
    L.VarIndex = -1;
    L.NumKnown = false;
    L.NumKind = general ? TOperand::nkGeneral : TOperand::nkMask;
    if (Last) {
        L.Num = x;
        L.HasText = false;
        return;
    }
    if (KeepsNumber(general, x)) {
        L.Num = qveval::GeneralNumberValue(x);
        L.HasText = false;
        return;
    }
    L.NumKind = TOperand::nkText;
    L.HasText = true;
    if (general)
        qveval::GeneralNumberText(x, *FFormat, L.Text);
    else
        qveval::MaskNumberText(x, *FFormat, L.Text);
}

// L Op R of a numeric operation when both operands carry their numbers and Op is "+", "-", "*"
// or "/" with a divisor other than 0: the result is left in L and true returned, as Operate
// would leave it. False leaves everything to Operate. (Such operands are never the empty
// marker, and their numbers are what their texts read as.)
Q_ALWAYS_INLINE bool TEVAL::OperateKnownNumbers(char16_t Op, TOperand& L, TOperand& R, bool Last)
{
    if ((L.NumKind == TOperand::nkText && !L.NumKnown) || (R.NumKind == TOperand::nkText && !R.NumKnown))
        return false;
    double x;
    switch (Op) {
    case u'+': x = L.Num + R.Num; break;
    case u'-': x = L.Num - R.Num; break;
    case u'*': x = L.Num * R.Num; break;
    case u'/':
        if (R.Num == 0)
            return false;
        x = L.Num / R.Num;
        break;
    default: return false;
    }
    ExpressionType = u'n';
    SetArithmetic(Op, L, x, Last);
    return true;
}
