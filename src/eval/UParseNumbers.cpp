#include "UParseNumbers.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace qveval {

const QString kPlainNumberMask = QStringLiteral("0.######################");

namespace {

// A finite value as 0.d1d2...dn x 10^Exp with the digits of its shortest round-trip text (or,
// after FifteenDigits, of its 15-digit text), the same digits the format module works from.
struct TDigits {
    char D[32];
    int N = 0;
    int Exp = 0;
    bool Negative = false;
};

const double kPow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                           1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Finds a decimal m / 10^k (m below 10^15, k at most 8) that reads back as the value. Such a
// decimal is the value's shortest text: two different decimals of 15 digits or fewer never read
// back as the same double. Amounts of a few decimals are found this way without the general
// conversion.
// nearbyint in the default rounding mode, without the library call: below 2^52 adding and
// taking away 2^52 rounds to an integer, half to even; from there on every double is one.
inline double RoundToInteger(double V)
{
    constexpr double kTwo52 = 4503599627370496.0;
    return V < kTwo52 ? (V + kTwo52) - kTwo52 : V;
}

bool ShortDecimal(double A, quint64& M, int& K)
{
    if (!(A < 1e15))
        return false;
    for (int k = 0; k <= 8; ++k) {
        const double t = RoundToInteger(A * kPow10[k]);
        if (t >= 1e15)
            return false;
        // Both m and 10^k are exact doubles, so the division is the correctly rounded value of
        // the decimal, as reading its text gives it.
        if (t / kPow10[k] == A) {
            M = quint64(t);
            K = k;
            return true;
        }
    }
    return false;
}

void ShortestDigits(double Value, TDigits& R)
{
    R.Negative = std::signbit(Value) && Value != 0;
    R.N = 0;
    R.Exp = 0;
    if (Value == 0)
        return;
    quint64 M = 0;
    int K = 0;
    if (ShortDecimal(std::fabs(Value), M, K)) {
        char Buffer[24] = {};
        const auto Res = std::to_chars(Buffer, Buffer + sizeof Buffer, M);
        const int Len = int(Res.ptr - Buffer);
        std::memcpy(R.D, Buffer, std::size_t(Len));
        R.N = Len;
        R.Exp = Len - K;
    } else {
        char Buffer[64];
        const auto Res =
            std::to_chars(Buffer, Buffer + sizeof Buffer, std::fabs(Value), std::chars_format::scientific);
        const char* P = Buffer;
        while (P < Res.ptr && *P != 'e') {
            if (*P != '.')
                R.D[R.N++] = *P;
            ++P;
        }
        int E = 0;
        std::from_chars(P + 1 + (P[1] == '+' ? 1 : 0), Res.ptr, E);
        R.Exp = E + 1;
    }
    while (R.N > 0 && R.D[R.N - 1] == '0')
        --R.N;
    if (R.N == 0)
        R.Exp = 0;
}

// The digits of the text with 15 significant digits, as the format module finds them: the
// shortest ones when they fit, else the binary value rounded once to 15.
void FifteenDigits(double Value, TDigits& R)
{
    ShortestDigits(Value, R);
    if (R.N > 15)
        R.N = RoundedDigits(Value, 15, R.D, R.Exp);
}

// Sign, integer digits (at least "0"), then the decimals when there are any; written over
// Text, whose storage is reused when it is large enough and not shared.
void FixedText(const TDigits& R, QChar DecimalSeparator, QString& Text)
{
    const int IntCount = R.Exp > 0 ? R.Exp : 1;
    const int Decimals = R.N - R.Exp;
    const int Len = (R.Negative ? 1 : 0) + IntCount + (Decimals > 0 ? 1 + Decimals : 0);
    Text.resize(Len);
    char16_t* Out = reinterpret_cast<char16_t*>(Text.data());
    if (R.Negative)
        *Out++ = u'-';
    if (R.Exp <= 0) {
        *Out++ = u'0';
    } else {
        for (int I = 0; I < R.Exp; ++I)
            *Out++ = I < R.N ? char16_t(R.D[I]) : u'0';
    }
    if (Decimals > 0) {
        *Out++ = DecimalSeparator.unicode();
        for (int I = 0; I < Decimals; ++I) {
            const int Idx = R.Exp + I;
            *Out++ = Idx >= 0 && Idx < R.N ? char16_t(R.D[Idx]) : u'0';
        }
    }
}

// The K decimals of M (with the zeros in front of a value below 1), the separator when there
// are decimals, then the integer digits or "0", written backwards before P.
// "00" to "99".
const char kDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                           "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                           "8081828384858687888990919293949596979899";

// The decimal digits of V, written backwards before End, two at a time; their number.
template <typename T>
inline int WriteDigits(T V, char16_t* End)
{
    char16_t* P = End;
    while (V >= 100) {
        const unsigned R = unsigned(V % 100) * 2;
        V /= 100;
        *--P = char16_t(kDigitPairs[R + 1]);
        *--P = char16_t(kDigitPairs[R]);
    }
    if (V >= 10) {
        *--P = char16_t(kDigitPairs[V * 2 + 1]);
        *--P = char16_t(kDigitPairs[V * 2]);
    } else {
        *--P = char16_t(u'0' + V);
    }
    return int(End - P);
}

// Count decimal digits of V (below 10^Count), zeros in front, written backwards before End.
Q_ALWAYS_INLINE void WritePaddedDigits(quint32 V, int Count, char16_t* End)
{
    char16_t* P = End;
    for (; Count >= 2; Count -= 2) {
        const unsigned R = (V % 100) * 2;
        V /= 100;
        *--P = char16_t(kDigitPairs[R + 1]);
        *--P = char16_t(kDigitPairs[R]);
    }
    if (Count > 0)
        *--P = char16_t(u'0' + V);
}

// The text of a value below 10^7 in magnitude whose shortest text has at most 8 decimals (0
// included): amounts and ids, nearly every value the operators meet. Written as ShortFixedText
// writes it, in one step: when m / 10^k (k <= 8) is the value's shortest text, m * 10^(8-k) is
// below 10^15 and reads back as the value, so Value * 10^8 rounds to that integer (its error is
// far below a half) and the division checks it; the decimals are then its last 8 digits
// without their trailing zeros. False for other values, and, when General is set, for values
// below 1e-4, which the general format writes with an exponent.
Q_ALWAYS_INLINE bool AmountText(double Value, QChar DecimalSeparator, bool General, QString& Text)
{
    const double A = Value < 0 ? -Value : Value;
    if (!(A < 1e7))
        return false;
    // A * 10^8 is below 10^15, so below 2^52: adding and taking away 2^52 rounds it.
    constexpr double kTwo52 = 4503599627370496.0;
    const double T = (A * 1e8 + kTwo52) - kTwo52;
    if (T / 1e8 != A)
        return false;
    const quint64 M = quint64(qint64(T));
    if (General && M < 10000 && M != 0)
        return false;
    const quint32 Whole = quint32(M / 100000000u);
    quint32 Frac = quint32(M % 100000000u);
    int K = 0;
    if (Frac % 1000000 == 0) {
        // No decimals, or one or two, as amounts mostly have.
        if (Frac != 0) {
            Frac /= 1000000;
            K = 2;
            if (Frac % 10 == 0) {
                Frac /= 10;
                K = 1;
            }
        }
    } else {
        K = 8;
        if (Frac % 10000 == 0) {
            Frac /= 10000;
            K -= 4;
        }
        if (Frac % 100 == 0) {
            Frac /= 100;
            K -= 2;
        }
        if (Frac % 10 == 0) {
            Frac /= 10;
            K -= 1;
        }
    }
    const int WholeDigits = Whole < 100     ? (Whole < 10 ? 1 : 2)
                            : Whole < 10000 ? (Whole < 1000 ? 3 : 4)
                                            : (Whole < 100000 ? 5 : Whole < 1000000 ? 6 : 7);
    const bool Negative = Value < 0;
    const int Size = (Negative ? 1 : 0) + WholeDigits + (K > 0 ? 1 + K : 0);
    if (Text.size() != Size || !Text.isDetached())
        Text.resize(Size);
    // (Detached now, so its characters are written without asking again.)
    char16_t* const Begin = Text.data_ptr().data();
    char16_t* End = Begin + Size;
    if (K > 0) {
        if (K == 2) {
            End[-1] = char16_t(kDigitPairs[Frac * 2 + 1]);
            End[-2] = char16_t(kDigitPairs[Frac * 2]);
        } else {
            WritePaddedDigits(Frac, K, End);
        }
        End -= K;
        *--End = DecimalSeparator.unicode();
    }
    WriteDigits<quint32>(Whole, End);
    if (Negative)
        *Begin = u'-';
    return true;
}

// The text of a nonzero finite value that is a short decimal (see ShortDecimal), as FixedText
// writes it from the value's digits; false for other values, and, when General is set, for
// values below 1e-4, which the general format writes with an exponent.
bool ShortFixedText(double Value, QChar DecimalSeparator, bool General, QString& Text)
{
    quint64 M = 0;
    int K = 0;
    if (!ShortDecimal(std::fabs(Value), M, K) || M == 0)
        return false;
    // The smallest scale was found, so the last digit is not a zero when there are decimals.
    // Amounts fit 32 bits, whose divisions are cheaper.
    char16_t Buffer[20];
    char16_t* const End = Buffer + 20;
    const int Len = M <= 0xFFFFFFFFu ? WriteDigits<quint32>(quint32(M), End) : WriteDigits<quint64>(M, End);
    const char16_t* D = End - Len;
    const int Exp = Len - K;
    if (General && Exp < -3)
        return false;
    const bool Negative = Value < 0;
    const int IntCount = Exp > 0 ? Exp : 1;
    const int Size = (Negative ? 1 : 0) + IntCount + (K > 0 ? 1 + K : 0);
    if (Text.size() != Size || !Text.isDetached())
        Text.resize(Size);
    char16_t* Out = reinterpret_cast<char16_t*>(Text.data());
    const char16_t Separator = DecimalSeparator.unicode();
    if (Negative)
        *Out++ = u'-';
    if (Exp <= 0) {
        // 0, the separator, the zeros in front of the digits, the digits.
        *Out++ = u'0';
        *Out++ = Separator;
        for (int I = Exp; I < 0; ++I)
            *Out++ = u'0';
        for (int I = 0; I < Len; ++I)
            *Out++ = D[I];
        return true;
    }
    for (int I = 0; I < Exp; ++I)
        *Out++ = D[I];
    if (K > 0) {
        *Out++ = Separator;
        for (int I = Exp; I < Len; ++I)
            *Out++ = D[I];
    }
    return true;
}

} // namespace

bool ParsePlainNumber(const QString& S, QChar DecimalSeparator, double& Value)
{
    const qsizetype N = S.size();
    if (N == 0 || N > 60)
        return false;
    const char16_t* P = reinterpret_cast<const char16_t*>(S.constData());
    const char16_t Sep = DecimalSeparator.unicode();
    // First pass: the shape of the text and its digits as an integer mantissa. A short decimal
    // is then one exact division, as the text reader would round it.
    qsizetype I = 0;
    const bool Negative = P[0] == u'-';
    if (Negative)
        ++I;
    quint64 Mantissa = 0;
    int Significant = 0, Decimals = 0, WholeDigits = 0, FractionDigits = 0;
    qsizetype PointAt = -1;
    for (; I < N; ++I) {
        const char16_t c = P[I];
        if (c >= u'0' && c <= u'9') {
            if (PointAt < 0)
                ++WholeDigits;
            else
                ++FractionDigits;
            if (Significant > 0 || c != u'0') {
                if (++Significant <= 19)
                    Mantissa = Mantissa * 10 + quint64(c - u'0');
            }
        } else if (c == Sep && PointAt < 0) {
            PointAt = I;
        } else {
            return false;
        }
    }
    if (WholeDigits == 0 && FractionDigits == 0)
        return false;
    Decimals = FractionDigits;
    if (Significant <= 15 && Decimals <= 22) {
        const double M = double(Mantissa) / kPow10[Decimals];
        Value = Negative ? -M : M;
        return true;
    }
    // Long texts: the standard reader, on the text in its own form.
    char Text[64];
    int L = 0;
    if (Negative)
        Text[L++] = '-';
    if (WholeDigits == 0)
        Text[L++] = '0';
    for (I = Negative ? 1 : 0; I < N; ++I) {
        if (P[I] == Sep && I == PointAt) {
            if (FractionDigits > 0)
                Text[L++] = '.';
            continue;
        }
        Text[L++] = char(P[I]);
    }
    double Result = 0;
    const auto Res = std::from_chars(Text, Text + L, Result);
    if (Res.ec != std::errc() || Res.ptr != Text + L)
        return false;
    Value = Result;
    return true;
}

namespace {

// The forms other than amounts (kept apart, so that an amount's text is written without the
// setup they need).
Q_NEVER_INLINE void GeneralNumberTextOther(double Value, const TFormatSettings& FS, QString& Text)
{
    if (!std::isfinite(Value)) {
        Text = FloatToStr(Value, FS);
        return;
    }
    if (Value != 0 && ShortFixedText(Value, FS.DecimalSeparator, true, Text))
        return;
    TDigits R;
    FifteenDigits(Value, R);
    if (R.N == 0) {
        Text = QStringLiteral("0");
        return;
    }
    if (R.Exp > 15 || R.Exp < -3) {
        Text = FloatToStr(Value, FS);
        return;
    }
    FixedText(R, FS.DecimalSeparator, Text);
}

} // namespace

void GeneralNumberText(double Value, const TFormatSettings& FS, QString& Text)
{
    if (!AmountText(Value, FS.DecimalSeparator, true, Text))
        GeneralNumberTextOther(Value, FS, Text);
}

QString GeneralNumberText(double Value, const TFormatSettings& FS)
{
    QString Text;
    GeneralNumberText(Value, FS, Text);
    return Text;
}

double GeneralNumberValueOf(double Value)
{
    if (Value == 0)
        return 0;
    quint64 M = 0;
    int K = 0;
    if (ShortDecimal(std::fabs(Value), M, K))
        return Value;
    TDigits R;
    ShortestDigits(Value, R);
    if (R.N <= 15)
        return Value;
    R.N = RoundedDigits(Value, 15, R.D, R.Exp);
    char Text[48];
    int L = 0;
    if (R.Negative)
        Text[L++] = '-';
    Text[L++] = '0';
    Text[L++] = '.';
    std::memcpy(Text + L, R.D, std::size_t(R.N));
    L += R.N;
    Text[L++] = 'e';
    const auto Res = std::to_chars(Text + L, Text + sizeof Text, R.Exp);
    L = int(Res.ptr - Text);
    double Result = 0;
    std::from_chars(Text, Text + L, Result);
    return Result;
}

namespace {

Q_NEVER_INLINE void MaskNumberTextOther(double Value, const TFormatSettings& FS, QString& Text)
{
    if (!std::isfinite(Value)) {
        Text = FormatFloat(kPlainNumberMask, Value, FS);
        return;
    }
    if (Value != 0 && ShortFixedText(Value, FS.DecimalSeparator, false, Text))
        return;
    TDigits R;
    FifteenDigits(Value, R);
    if (R.N == 0) {
        Text = QStringLiteral("0");
        return;
    }
    // Values whose digits reach beyond the 22 decimals are rounded by the mask itself, and very
    // long integers do not fit the buffer: those go the general way.
    if (R.N > R.Exp + 22 || R.Exp > 300) {
        Text = FormatFloat(kPlainNumberMask, GeneralNumberValue(Value), FS);
        return;
    }
    FixedText(R, FS.DecimalSeparator, Text);
}

} // namespace

void MaskNumberText(double Value, const TFormatSettings& FS, QString& Text)
{
    if (!AmountText(Value, FS.DecimalSeparator, false, Text))
        MaskNumberTextOther(Value, FS, Text);
}

QString MaskNumberText(double Value, const TFormatSettings& FS)
{
    QString Text;
    MaskNumberText(Value, FS, Text);
    return Text;
}

} // namespace qveval
