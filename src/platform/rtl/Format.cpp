#include "Format.h"

#include "Errors.h"

#include <QDate>
#include <QLocale>
#include <QMetaType>
#include <QTime>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

// ---------------------------------------------------------------------------------------------
// Format records

TFormatSettings TFormatSettings::Invariant()
{
    return TFormatSettings();
}

TFormatSettings& FormatSettings()
{
    static TFormatSettings Settings = TFormatSettings::Invariant();
    return Settings;
}

void InitFormatSettingsFromLocale()
{
    InitFormatSettingsFromLocale(QLocale::system());
}

void InitFormatSettingsFromLocale(const QLocale& Locale)
{
    FormatSettings() = TFormatSettings::FromLocale(Locale);
}

void KeepCNumbersInTheCLibrary()
{
    std::setlocale(LC_NUMERIC, "C");
}

namespace {

// Templates of the currency placements: '$' stands for the currency string, '1' for the amount.
const char* const PosCurrTemplates[4] = {"$1", "1$", "$ 1", "1 $"};
const char* const NegCurrTemplates[16] = {"($1)", "-$1",  "$-1",  "$1-",  "(1$)", "-1$",
                                          "1-$",  "1$-",  "-1 $", "-$ 1", "1 $-", "$ 1-",
                                          "$ -1", "1- $", "($ 1)", "(1 $)"};

bool IsAsciiLetter(QChar C)
{
    const char16_t U = C.unicode();
    return (U >= u'a' && U <= u'z') || (U >= u'A' && U <= u'Z');
}

bool IsAsciiDigit(QChar C)
{
    return C.unicode() >= u'0' && C.unicode() <= u'9';
}

char16_t AsciiUpper(QChar C)
{
    const char16_t U = C.unicode();
    return U >= u'a' && U <= u'z' ? char16_t(U - 32) : U;
}

void AppendQuoted(QString& Out, const QString& Text)
{
    if (Text.isEmpty())
        return;
    const QChar Quote = Text.contains(u'"') ? u'\'' : u'"';
    Out += Quote;
    Out += Text;
    Out += Quote;
}

// Rewrites a Qt date/time pattern in the letters of FormatDateTime: M becomes m, minutes become
// n so that they cannot be read as months, AP becomes ampm, the separator becomes '/' or ':'
// (so that it follows the record's separator), other text is quoted. Time-zone fields are
// dropped: the values carry no zone.
QString QtPatternToFormat(const QString& Pattern, QChar Separator, QChar SeparatorToken)
{
    QString Out;
    const qsizetype N = Pattern.size();
    qsizetype I = 0;
    while (I < N) {
        const QChar C = Pattern[I];
        if (C == u'\'') {
            if (I + 1 < N && Pattern[I + 1] == u'\'') {
                AppendQuoted(Out, QStringLiteral("'"));
                I += 2;
                continue;
            }
            QString Text;
            ++I;
            while (I < N) {
                if (Pattern[I] == u'\'') {
                    if (I + 1 < N && Pattern[I + 1] == u'\'') {
                        Text += u'\'';
                        I += 2;
                        continue;
                    }
                    ++I;
                    break;
                }
                Text += Pattern[I++];
            }
            AppendQuoted(Out, Text);
            continue;
        }
        if (C.isLetter()) {
            qsizetype Count = 1;
            while (I + Count < N && Pattern[I + Count] == C)
                ++Count;
            switch (C.unicode()) {
            case u'd':
                Out += QString(std::min<qsizetype>(Count, 4), u'd');
                break;
            case u'M':
            case u'L':
                Out += QString(std::min<qsizetype>(Count, 4), u'm');
                break;
            case u'y':
                Out += Count == 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
                break;
            case u'h':
            case u'H':
                Out += Count == 1 ? QStringLiteral("h") : QStringLiteral("hh");
                break;
            case u'm':
                Out += Count == 1 ? QStringLiteral("n") : QStringLiteral("nn");
                break;
            case u's':
                Out += Count == 1 ? QStringLiteral("s") : QStringLiteral("ss");
                break;
            case u'z':
                Out += Count == 1 ? QStringLiteral("z") : QStringLiteral("zzz");
                break;
            case u'a':
            case u'A':
                Out += QStringLiteral("ampm");
                if (Count == 1 && I + 1 < N && (Pattern[I + 1] == u'p' || Pattern[I + 1] == u'P'))
                    ++Count;
                break;
            case u't':
                break;
            default:
                AppendQuoted(Out, Pattern.mid(I, Count));
                break;
            }
            I += Count;
            continue;
        }
        if (C == Separator)
            Out += SeparatorToken;
        else if (C == u'/' || C == u':' || C == u'"')
            AppendQuoted(Out, QString(C));
        else
            Out += C;
        ++I;
    }
    return Out.trimmed();
}

// The fields of a Qt date or time pattern, each kind once in the order of its first place:
// 'd' the day of the month (a weekday name is none), 'M' the month, 'y' the year; 'h' the hour,
// 'm' the minutes, 's' the seconds. Separator is the first mark between the first two fields:
// not a letter or digit, not a blank, not quoted, not one of the invisible direction marks of
// right-to-left locales; null when there is none. AmPm: a time pattern shows the AM/PM mark.
struct TPatternFields {
    struct TField {
        char16_t Kind;
        qsizetype Count;
    };
    QList<TField> Fields;
    bool AmPm = false;
    QChar Separator;

    qsizetype Count(char16_t Kind) const
    {
        for (const TField& F : Fields)
            if (F.Kind == Kind)
                return F.Count;
        return 0;
    }
};

TPatternFields ScanPatternFields(const QString& Pattern, bool Time)
{
    TPatternFields Out;
    bool Quoted = false;
    const qsizetype N = Pattern.size();
    for (qsizetype I = 0; I < N;) {
        const QChar C = Pattern[I];
        if (C == u'\'') {
            Quoted = !Quoted;
            ++I;
            continue;
        }
        if (!Quoted && IsAsciiLetter(C)) {
            qsizetype Count = 1;
            while (I + Count < N && Pattern[I + Count] == C)
                ++Count;
            char16_t Kind = 0;
            switch (C.unicode()) {
            case u'd':
                Kind = !Time && Count <= 2 ? u'd' : 0;
                break;
            case u'M':
            case u'L':
                Kind = Time ? 0 : u'M';
                break;
            case u'y':
                Kind = Time ? 0 : u'y';
                break;
            case u'h':
            case u'H':
            case u'k':
            case u'K':
                Kind = Time ? u'h' : 0;
                break;
            case u'm':
                Kind = Time ? u'm' : 0;
                break;
            case u's':
                Kind = Time ? u's' : 0;
                break;
            case u'a':
            case u'A':
                if (Time)
                    Out.AmPm = true;
                if (Count == 1 && I + 1 < N && (Pattern[I + 1] == u'p' || Pattern[I + 1] == u'P'))
                    ++Count;
                break;
            default:
                break;
            }
            if (Kind && Out.Count(Kind) == 0)
                Out.Fields.append({Kind, Count});
            I += Count;
            continue;
        }
        if (!Quoted && Out.Fields.size() == 1 && Out.Separator.isNull() && !C.isLetterOrNumber()
            && !C.isSpace() && C.category() != QChar::Other_Format)
            Out.Separator = C;
        ++I;
    }
    return Out;
}

QString NumericTimeFormat(const QString& Pattern, QChar& Separator)
{
    const TPatternFields P = ScanPatternFields(Pattern, true);
    Separator = P.Separator.isNull() ? QChar(u':') : P.Separator;
    if (P.Count(u'h') == 0 || P.Count(u'm') == 0)
        return QStringLiteral("hh:nn:ss");
    QString Out = P.Count(u'h') >= 2 ? QStringLiteral("hh:nn") : QStringLiteral("h:nn");
    if (P.Count(u's') > 0)
        Out += QStringLiteral(":ss");
    // FormatDateTime writes hours of the 12-hour clock only where the mark follows them, so the
    // mark goes last wherever the locale shows it.
    if (P.AmPm)
        Out += QStringLiteral(" ampm");
    return Out;
}

} // namespace

QString NumericShortDateFormat(const QString& Pattern, QChar& Separator)
{
    const TPatternFields P = ScanPatternFields(Pattern, false);
    Separator = P.Separator.isNull() ? QChar(u'/') : P.Separator;
    if (P.Count(u'd') == 0 || P.Count(u'M') == 0 || P.Count(u'y') == 0)
        return QStringLiteral("dd/mm/yyyy");
    // A month name gives way to two-digit day and month; digits keep the locale's widths.
    const bool Digits = P.Count(u'M') <= 2;
    QStringList Parts;
    for (const TPatternFields::TField& F : P.Fields) {
        if (F.Kind == u'y')
            Parts << QStringLiteral("yyyy");
        else
            Parts << QString(Digits ? F.Count : 2, F.Kind == u'd' ? u'd' : u'm');
    }
    return Parts.join(u'/');
}

namespace {

// Normalises a locale's currency text to a placement template ("$1", "-1 $", ...).
QString CurrencyTemplate(QString Text, const QString& Symbol, const QString& Amount,
                         const QString& Minus)
{
    Text.replace(QChar(0x00A0), u' ');
    Text.replace(QChar(0x202F), u' ');
    Text.replace(Amount, QStringLiteral("1"));
    if (!Symbol.isEmpty())
        Text.replace(Symbol, QStringLiteral("$"));
    if (!Minus.isEmpty())
        Text.replace(Minus, QStringLiteral("-"));
    return Text;
}

} // namespace

TFormatSettings TFormatSettings::FromLocale(const QLocale& Locale)
{
    TFormatSettings S;
    const QString Decimal = Locale.decimalPoint();
    if (!Decimal.isEmpty())
        S.DecimalSeparator = Decimal[0];
    const QString Group = Locale.groupSeparator();
    S.ThousandSeparator = Group.isEmpty() ? QChar() : Group[0];

    const QString ShortDate = Locale.dateFormat(QLocale::ShortFormat);
    const QString LongDate = Locale.dateFormat(QLocale::LongFormat);
    const QString ShortTime = Locale.timeFormat(QLocale::ShortFormat);
    const QString LongTime = Locale.timeFormat(QLocale::LongFormat);
    // The short date is read back as well as written (StrToDate): digits only, whatever the
    // locale shows in its own short form. The names stay with the long date.
    S.ShortDateFormat = NumericShortDateFormat(ShortDate, S.DateSeparator);
    S.LongDateFormat = QtPatternToFormat(LongDate, S.DateSeparator, u'/');
    // The times too: the default text of a date-time is the short date and the long time.
    QChar LongTimeSeparator;
    S.ShortTimeFormat = NumericTimeFormat(ShortTime, S.TimeSeparator);
    S.LongTimeFormat = NumericTimeFormat(LongTime, LongTimeSeparator);
    if (!Locale.amText().isEmpty())
        S.TimeAMString = Locale.amText();
    if (!Locale.pmText().isEmpty())
        S.TimePMString = Locale.pmText();

    for (int M = 1; M <= 12; ++M) {
        S.ShortMonthNames[M - 1] = Locale.monthName(M, QLocale::ShortFormat);
        S.LongMonthNames[M - 1] = Locale.monthName(M, QLocale::LongFormat);
    }
    // Qt counts Monday = 1 .. Sunday = 7; the record starts at Sunday.
    for (int D = 0; D < 7; ++D) {
        const int QtDay = D == 0 ? 7 : D;
        S.ShortDayNames[D] = Locale.dayName(QtDay, QLocale::ShortFormat);
        S.LongDayNames[D] = Locale.dayName(QtDay, QLocale::LongFormat);
    }

    S.CurrencyString = Locale.currencySymbol();
    const QString Positive = Locale.toCurrencyString(1.0);
    const qsizetype Point = Positive.indexOf(S.DecimalSeparator);
    int Decimals = 0;
    if (Point >= 0)
        while (Point + 1 + Decimals < Positive.size() && Positive[Point + 1 + Decimals].isDigit())
            ++Decimals;
    S.CurrencyDecimals = Decimals;
    const QString Amount = Locale.toString(1.0, 'f', Decimals);
    const QString PosTemplate =
        CurrencyTemplate(Positive, S.CurrencyString, Amount, Locale.negativeSign());
    const QString NegTemplate = CurrencyTemplate(Locale.toCurrencyString(-1.0), S.CurrencyString,
                                                 Amount, Locale.negativeSign());
    for (int I = 0; I < 4; ++I)
        if (PosTemplate == QLatin1String(PosCurrTemplates[I]))
            S.CurrencyFormat = I;
    for (int I = 0; I < 16; ++I)
        if (NegTemplate == QLatin1String(NegCurrTemplates[I]))
            S.NegCurrFormat = I;
    return S;
}

// ---------------------------------------------------------------------------------------------
// Decimal digits of a double

namespace {

// A finite value as decimal digits: Value = 0.Digits * 10^Exponent. Digits has no leading or
// trailing zeros; zero has no digits.
struct TDecimal {
    bool Negative = false;
    std::string Digits;
    int Exponent = 0;

    bool IsZero() const { return Digits.empty(); }
};

void StripTrailingZeros(TDecimal& D)
{
    while (!D.Digits.empty() && D.Digits.back() == '0')
        D.Digits.pop_back();
    if (D.Digits.empty())
        D.Exponent = 0;
}

// The digits of |Value| (finite, nonzero) in scientific form, correctly rounded to Precision
// digits after the first, or the shortest that read back as Value when Precision is -1; the
// result is the exponent E of Value = 0.Digits * 10^E. At most 781 digits: a double has at most
// 767 significant ones.
int ScientificDigits(double Value, int Precision, std::string& Digits)
{
    char Buffer[800];
    const double A = std::fabs(Value);
    const auto Res = Precision < 0
        ? std::to_chars(Buffer, Buffer + sizeof Buffer, A, std::chars_format::scientific)
        : std::to_chars(Buffer, Buffer + sizeof Buffer, A, std::chars_format::scientific,
                        std::min(Precision, 780));
    const char* P = Buffer;
    Digits.clear();
    for (; P < Res.ptr && *P != 'e'; ++P)
        if (*P != '.')
            Digits += *P;
    int Exponent = 0;
    std::from_chars(P + 1 + (P[1] == '+' ? 1 : 0), Res.ptr, Exponent);
    return Exponent + 1;
}

// The digits are those of the shortest text that reads back as the same double (at most 17
// significant digits), so that all rounding below works on the decimal value the number shows:
// 1.005 rounds to 1.01 and 2.675 to 2.68 although their binary values lie just below. This plays
// the part of the classic 18-digit decimal conversion of an extended value.
TDecimal ToDecimal(double Value)
{
    TDecimal D;
    D.Negative = std::signbit(Value) && Value != 0;
    if (Value == 0)
        return D;
    D.Exponent = ScientificDigits(Value, -1, D.Digits);
    StripTrailingZeros(D);
    return D;
}

// Keeps Count significant digits, rounding half away from zero.
void RoundToDigits(TDecimal& D, int Count)
{
    if (int(D.Digits.size()) <= Count)
        return;
    if (Count < 0) {
        D.Digits.clear();
        D.Exponent = 0;
        return;
    }
    const bool Up = D.Digits[std::size_t(Count)] >= '5';
    D.Digits.resize(std::size_t(Count));
    if (Up) {
        int I = Count - 1;
        while (I >= 0 && D.Digits[std::size_t(I)] == '9')
            D.Digits[std::size_t(I--)] = '0';
        if (I < 0) {
            D.Digits.insert(D.Digits.begin(), '1');
            ++D.Exponent;
        } else {
            ++D.Digits[std::size_t(I)];
        }
    }
    StripTrailingZeros(D);
}

// At most Precision significant digits and at most Decimals digits after the point.
void RoundDecimal(TDecimal& D, int Precision, int Decimals)
{
    if (D.IsZero())
        return;
    RoundToDigits(D, std::min(Precision, D.Exponent + Decimals));
}

// The digits of Value (finite) for a form with Precision significant digits: the shortest text
// when it has no more, else the binary value rounded once to Precision digits.
TDecimal SignificantDecimal(double Value, int Precision)
{
    TDecimal D = ToDecimal(Value);
    if (int(D.Digits.size()) > Precision) {
        char Digits[18];
        const int N = RoundedDigits(Value, Precision, Digits, D.Exponent);
        D.Digits.assign(Digits, std::size_t(N));
    }
    return D;
}

QString NonFiniteText(double Value)
{
    if (std::isnan(Value))
        return QStringLiteral("NAN");
    return Value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
}

// Digit i of the value (0 is the first significant digit), '0' past the last one.
char DigitAt(const TDecimal& D, int I)
{
    return I >= 0 && I < int(D.Digits.size()) ? D.Digits[std::size_t(I)] : '0';
}

// The integer digits of the value, at least "0".
QString IntegerDigits(const TDecimal& D)
{
    if (D.Exponent <= 0)
        return QStringLiteral("0");
    QString Out;
    Out.reserve(D.Exponent);
    for (int I = 0; I < D.Exponent; ++I)
        Out += QChar(DigitAt(D, I));
    return Out;
}

// Exactly Decimals digits after the point.
QString FractionDigits(const TDecimal& D, int Decimals)
{
    QString Out;
    Out.reserve(Decimals);
    for (int I = 0; I < Decimals; ++I)
        Out += QChar(DigitAt(D, D.Exponent + I));
    return Out;
}

QString ExponentText(int Exponent, bool PlusSign, int MinDigits)
{
    QString Out = Exponent < 0 ? QStringLiteral("-") : (PlusSign ? QStringLiteral("+") : QString());
    QString Number = QString::number(std::abs(Exponent));
    if (Number.size() < MinDigits)
        Number.prepend(QString(MinDigits - Number.size(), u'0'));
    return Out + Number;
}

// "d.dddE-x" with the significant digits the value has.
QString GeneralExponentForm(const TDecimal& D, int MinExpDigits, const TFormatSettings& FS)
{
    QString Out;
    if (D.Negative)
        Out += u'-';
    Out += QChar(D.Digits[0]);
    if (D.Digits.size() > 1) {
        Out += FS.DecimalSeparator;
        Out += QString::fromLatin1(D.Digits.data() + 1, qsizetype(D.Digits.size() - 1));
    }
    Out += u'E';
    Out += ExponentText(D.Exponent - 1, false, MinExpDigits);
    return Out;
}

// Plain digits with as many decimals as the value has. The general form takes it for exponents
// from -3 to the precision (at most 18), so it fits one buffer: sign, 18 whole digits, the
// separator and 18 + 3 decimals.
QString GeneralFixedForm(const TDecimal& D, QChar DecimalSeparator)
{
    const int Decimals = int(D.Digits.size()) - D.Exponent;
    if (D.Exponent > 18 || Decimals > 21) {
        QString Out;
        if (D.Negative)
            Out += u'-';
        Out += IntegerDigits(D);
        if (Decimals > 0) {
            Out += DecimalSeparator;
            Out += FractionDigits(D, Decimals);
        }
        return Out;
    }
    char16_t Buffer[48];
    int N = 0;
    if (D.Negative)
        Buffer[N++] = u'-';
    if (D.Exponent <= 0)
        Buffer[N++] = u'0';
    for (int I = 0; I < D.Exponent; ++I)
        Buffer[N++] = char16_t(DigitAt(D, I));
    if (Decimals > 0) {
        Buffer[N++] = DecimalSeparator.unicode();
        for (int I = 0; I < Decimals; ++I)
            Buffer[N++] = char16_t(DigitAt(D, D.Exponent + I));
    }
    return QString(reinterpret_cast<const QChar*>(Buffer), N);
}

QString ApplyCurrency(const QString& Amount, bool Negative, const TFormatSettings& FS)
{
    const char* Template = Negative ? NegCurrTemplates[std::clamp(FS.NegCurrFormat, 0, 15)]
                                    : PosCurrTemplates[std::clamp(FS.CurrencyFormat, 0, 3)];
    QString Out;
    for (const char* P = Template; *P; ++P) {
        if (*P == '$')
            Out += FS.CurrencyString;
        else if (*P == '1')
            Out += Amount;
        else
            Out += QLatin1Char(*P);
    }
    return Out;
}

// The fixed, number and currency forms of D (the value's shortest digits), which is rounded in
// place to at most Precision significant digits and Digits (0..18) decimals.
QString RoundedDecimalForm(TDecimal& D, TFloatFormat FloatFormat, int Precision, int Digits, const TFormatSettings& FS)
{
    RoundDecimal(D, Precision, Digits);
    // More integer digits than the precision can show: fall back to the exponent form.
    if (D.Exponent > Precision)
        return GeneralExponentForm(D, 0, FS);
    // A value that rounds to zero loses its sign.
    const bool Negative = D.Negative && !D.IsZero();
    // Sign, integer digits (at least "0", grouped but for ffFixed), separator and exactly
    // Digits decimals, in one buffer: at most 1 + 18 + 5 + 1 + 18 characters.
    char16_t Buffer[48];
    int N = 0;
    if (Negative && FloatFormat != ffCurrency)
        Buffer[N++] = u'-';
    const int Start = N;
    const int Whole = std::max(D.Exponent, 1);
    const bool Group = FloatFormat != ffFixed && !FS.ThousandSeparator.isNull();
    for (int I = 0; I < Whole; ++I) {
        Buffer[N++] = char16_t(D.Exponent <= 0 ? '0' : DigitAt(D, I));
        const int Left = Whole - 1 - I;
        if (Group && Left > 0 && Left % 3 == 0)
            Buffer[N++] = FS.ThousandSeparator.unicode();
    }
    if (Digits > 0) {
        Buffer[N++] = FS.DecimalSeparator.unicode();
        for (int I = 0; I < Digits; ++I)
            Buffer[N++] = char16_t(DigitAt(D, D.Exponent + I));
    }
    if (FloatFormat == ffCurrency)
        return ApplyCurrency(QString(reinterpret_cast<const QChar*>(Buffer + Start), N - Start), Negative, FS);
    return QString(reinterpret_cast<const QChar*>(Buffer), N);
}

} // namespace

QString FloatToStrF(double Value, TFloatFormat FloatFormat, int Precision, int Digits,
                    const TFormatSettings& AFormatSettings)
{
    if (!std::isfinite(Value))
        return NonFiniteText(Value);
    const TFormatSettings& FS = AFormatSettings;
    Precision = std::clamp(Precision, 1, 18);
    switch (FloatFormat) {
    case ffGeneral: {
        const TDecimal D = SignificantDecimal(Value, Precision);
        if (D.IsZero())
            return QStringLiteral("0");
        if (D.Exponent > Precision || D.Exponent < -3)
            return GeneralExponentForm(D, std::clamp(Digits, 0, 4), FS);
        return GeneralFixedForm(D, FS.DecimalSeparator);
    }
    case ffExponent: {
        const TDecimal D = SignificantDecimal(Value, Precision);
        QString Out;
        if (D.Negative && !D.IsZero())
            Out += u'-';
        Out += QChar(DigitAt(D, 0));
        if (Precision > 1) {
            Out += FS.DecimalSeparator;
            for (int I = 1; I < Precision; ++I)
                Out += QChar(DigitAt(D, I));
        }
        Out += u'E';
        Out += ExponentText(D.IsZero() ? 0 : D.Exponent - 1, true, std::clamp(Digits, 0, 4));
        return Out;
    }
    case ffFixed:
    case ffNumber:
    case ffCurrency: {
        TDecimal D = ToDecimal(Value);
        return RoundedDecimalForm(D, FloatFormat, Precision, std::clamp(Digits, 0, 18), FS);
    }
    }
    return QString();
}

QString FloatToStr(double Value, const TFormatSettings& AFormatSettings)
{
    // A whole number of at most 15 digits is its digits in the general form: record ids and
    // counters, written for every saved row, skip the decimal expansion.
    if (Value >= 1 && Value < 1e15 && Value == std::floor(Value))
        return QString::number(qint64(Value));
    return FloatToStrF(Value, ffGeneral, 15, 0, AFormatSettings);
}

QString FixedFormOf(double Value, int Digits, TFixedFacts& Facts, const TFormatSettings& AFormatSettings)
{
    Facts = TFixedFacts();
    if (!std::isfinite(Value))
        return NonFiniteText(Value);
    TDecimal D = ToDecimal(Value);
    const std::size_t Shortest = D.Digits.size();
    Facts.Shortest = Shortest <= 15;
    const QString Out = RoundedDecimalForm(D, ffFixed, 15, std::clamp(Digits, 0, 18), AFormatSettings);
    // Rounding away a digit always leaves fewer (a carry's new digit is followed by zeros, which
    // are stripped), so the same count means the text holds the shortest digits themselves.
    Facts.Exact = D.Digits.size() == Shortest && D.Exponent <= 15;
    return Out;
}

namespace {

constexpr std::array<unsigned __int128, 23> Pow10Wide()
{
    std::array<unsigned __int128, 23> P{};
    P[0] = 1;
    for (std::size_t I = 1; I < P.size(); ++I)
        P[I] = P[I - 1] * 10;
    return P;
}

} // namespace

double FloatTextValue(double Value, const TFormatSettings& AFormatSettings)
{
    if (Value == 0)
        return 0.0;
    const double A = std::fabs(Value);
    if (std::isfinite(Value) && A >= 1e-8 && A < 1e15) {
        // A = M * 2^-S exactly; N is A * 10^K rounded, halves up, to an integer of 15 digits:
        // M * 10^K stays below 2^127 for K up to 22, and S is 3 to 79 in this range.
        static constexpr std::array<unsigned __int128, 23> Wide = Pow10Wide();
        static constexpr double Pow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                           1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        constexpr unsigned __int128 Low = 100000000000000ULL, High = 1000000000000000ULL;
        // A is normal here: M is its 53-bit significand, and A lies in [2^(E-1), 2^E)
        std::uint64_t Bits = 0;
        std::memcpy(&Bits, &A, sizeof Bits);
        const std::uint64_t Significand = (Bits & ((std::uint64_t(1) << 52) - 1)) | (std::uint64_t(1) << 52);
        const int E = int(Bits >> 52) - 1022;
        const int S = 53 - E;
        // A's exact decimal digits: its integer digits and one decimal for each binary place after
        // the point. At most 15 of them: those are at least the shortest digits, and read back.
        const int Places = S - std::countr_zero(Significand);
        if (Places <= 0 || (E > 0 ? int(E * 0.30102999566398120) + 1 : 0) + Places <= 15)
            return Value;
        const unsigned __int128 M = Significand;
        // A lies in [2^(E-1), 2^E): its decimal exponent is this or one more
        int K = 14 - int(std::floor((E - 1) * 0.30102999566398120));
        for (int Try = 0; Try < 3 && K >= 0 && K <= 22; ++Try) {
            const unsigned __int128 P = M * Wide[std::size_t(K)];
            const unsigned __int128 Floor = P >> S;
            if (Floor >= High) {
                --K;
                continue;
            }
            if (Floor < Low) {
                ++K;
                continue;
            }
            const auto N = static_cast<std::uint64_t>((P + (static_cast<unsigned __int128>(1) << (S - 1))) >> S);
            // both exact, so the quotient is the double nearest to N * 10^-K, as the reader gives
            const double D = double(N) / Pow10[K];
            if (D == A)
                return Value;
            // the text holds the shortest digits when they are 15 or fewer, which read back as
            // Value (rounded to 15 digits they may not, next to a power of two)
            char B[32];
            const auto R = std::to_chars(B, B + sizeof B, A, std::chars_format::scientific);
            int Digits = 0;
            for (const char* C = B; C < R.ptr && *C != 'e'; ++C)
                Digits += *C >= '0' && *C <= '9';
            if (Digits <= 15)
                return Value;
            return Value < 0 ? -D : D;
        }
    }
    return StrToFloat(FloatToStr(Value, AFormatSettings), AFormatSettings);
}

int RoundedDigits(double Value, int Count, char* Digits, int& Exponent)
{
    Count = std::clamp(Count, 1, 18);
    // Four digits more than asked, correctly rounded by the library, decide the rounding unless
    // they read exactly 5000: the library may have rounded to that from either side, or it is an
    // exact half. Then the exact expansion decides.
    std::string All;
    Exponent = ScientificDigits(Value, Count + 3, All);
    if (All.compare(std::size_t(Count), 4, "5000") == 0)
        Exponent = ScientificDigits(Value, 780, All);
    // Halves go away from zero: a 5 and anything after it rounds up.
    const bool Up = All[std::size_t(Count)] >= '5';
    All.resize(std::size_t(Count));
    if (Up) {
        int I = Count - 1;
        while (I >= 0 && All[std::size_t(I)] == '9')
            All[std::size_t(I--)] = '0';
        if (I < 0) {
            All.insert(All.begin(), '1');
            All.pop_back();
            ++Exponent;
        } else {
            ++All[std::size_t(I)];
        }
    }
    while (All.size() > 1 && All.back() == '0')
        All.pop_back();
    std::copy(All.begin(), All.end(), Digits);
    return int(All.size());
}

bool TryFloatToCurr(double Value, qint64& Units)
{
    if (!std::isfinite(Value))
        return false;
    if (Value == 0) {
        Units = 0;
        return true;
    }
    // |Value| = Mantissa * 2^-Shift exactly, so |Value| * 10000 = Mantissa * 10000 * 2^-Shift,
    // a 67-bit integer shifted right: rounded here without any floating-point step.
    int Exp = 0;
    const double Fraction = std::frexp(std::fabs(Value), &Exp);
    const int Shift = 53 - Exp;
    // 2^53 and more is far beyond the range.
    if (Shift <= 0)
        return false;
    using U128 = unsigned __int128;
    const U128 Scaled = U128(quint64(std::ldexp(Fraction, 53))) * 10000u;
    U128 Quotient = 0;
    if (Shift < 100) {
        Quotient = Scaled >> Shift;
        const U128 Rest = Scaled - (Quotient << Shift);
        const U128 Half = U128(1) << (Shift - 1);
        if (Rest > Half || (Rest == Half && (Quotient & 1) != 0))
            ++Quotient;
    }
    const U128 Limit = U128(std::numeric_limits<qint64>::max()) + (Value < 0 ? 1 : 0);
    if (Quotient > Limit)
        return false;
    Units = Value < 0 ? qint64(-Quotient) : qint64(Quotient);
    return true;
}

double CurrToFloat(qint64 Units)
{
    constexpr qint64 Exact = qint64(1) << 53;
    if (Units >= -Exact && Units <= Exact)
        return double(Units) / 10000.0;
    // Beyond 2^53 the integer itself would be rounded before the division.
    const std::string Text = std::to_string(Units) + "e-4";
    double Result = 0;
    std::from_chars(Text.data(), Text.data() + Text.size(), Result);
    return Result;
}

namespace {

qint64 CurrUnits(double Value)
{
    qint64 Units = 0;
    if (!TryFloatToCurr(Value, Units))
        throw EConvertError(std::isnan(Value) ? QStringLiteral("Invalid floating point operation")
                                              : QStringLiteral("Floating point overflow"));
    return Units;
}

} // namespace

double RoundCurr(double Value)
{
    return CurrToFloat(CurrUnits(Value));
}

QString CurrToStr(double Value, const TFormatSettings& AFormatSettings)
{
    const qint64 Units = CurrUnits(Value);
    const quint64 Magnitude = Units < 0 ? quint64(0) - quint64(Units) : quint64(Units);
    // Written backwards into one buffer (totals call this for every row): at most 15 whole
    // digits, the separator, 4 decimals and the sign.
    char16_t Buffer[24];
    int At = 24;
    quint64 Fraction = Magnitude % 10000u;
    if (Fraction != 0) {
        int Places = 4;
        while (Fraction % 10 == 0) {
            Fraction /= 10;
            --Places;
        }
        for (int I = 0; I < Places; ++I, Fraction /= 10)
            Buffer[--At] = char16_t(u'0' + Fraction % 10);
        Buffer[--At] = AFormatSettings.DecimalSeparator.unicode();
    }
    quint64 Whole = Magnitude / 10000u;
    do {
        Buffer[--At] = char16_t(u'0' + Whole % 10);
        Whole /= 10;
    } while (Whole != 0);
    if (Units < 0)
        Buffer[--At] = u'-';
    return QString(reinterpret_cast<const QChar*>(Buffer + At), 24 - At);
}

// ---------------------------------------------------------------------------------------------
// FormatFloat

namespace {

struct TMaskSection {
    int DigitCount = 0;    // '0' and '#' placeholders
    int DecimalIndex = -1; // placeholders before the decimal point
    int FirstZero = -1;    // index of the first '0': integer places from here on show 0
    int LastZero = 0;      // one past the last '0': decimal places before it show 0
    bool Thousands = false;
    bool Scientific = false;
};

// Index just past a literal that starts with a quote at I (or the end of an unclosed one).
qsizetype SkipQuoted(const QString& S, qsizetype I)
{
    const QChar Quote = S[I];
    const qsizetype Close = S.indexOf(Quote, I + 1);
    return Close < 0 ? S.size() : Close + 1;
}

bool IsExponentAt(const QString& S, qsizetype I)
{
    return (S[I] == u'E' || S[I] == u'e') && I + 1 < S.size()
           && (S[I + 1] == u'+' || S[I + 1] == u'-');
}

QStringList SplitSections(const QString& Mask)
{
    QStringList Sections;
    QString Current;
    qsizetype I = 0;
    while (I < Mask.size()) {
        const QChar C = Mask[I];
        if (C == u'\'' || C == u'"') {
            const qsizetype Next = SkipQuoted(Mask, I);
            Current += Mask.mid(I, Next - I);
            I = Next;
            continue;
        }
        if (C == u';') {
            Sections << Current;
            Current.clear();
            if (Sections.size() == 3)
                break;
        } else {
            Current += C;
        }
        ++I;
    }
    if (Sections.size() < 3)
        Sections << Current;
    return Sections;
}

TMaskSection ScanSection(const QString& Mask, const TFormatSettings& FS)
{
    TMaskSection S;
    qsizetype I = 0;
    while (I < Mask.size()) {
        const QChar C = Mask[I];
        if (C == u'\'' || C == u'"') {
            I = SkipQuoted(Mask, I);
            continue;
        }
        if (C == u'0') {
            if (S.FirstZero < 0)
                S.FirstZero = S.DigitCount;
            ++S.DigitCount;
            S.LastZero = S.DigitCount;
        } else if (C == u'#') {
            ++S.DigitCount;
        } else if (C == u'.') {
            if (S.DecimalIndex < 0)
                S.DecimalIndex = S.DigitCount;
        } else if (C == u',') {
            if (S.DecimalIndex < 0 && !FS.ThousandSeparator.isNull())
                S.Thousands = true;
        } else if (!S.Scientific && IsExponentAt(Mask, I)) {
            S.Scientific = true;
            I += 2;
            while (I < Mask.size() && Mask[I] == u'0')
                ++I;
            continue;
        }
        ++I;
    }
    if (S.DecimalIndex < 0)
        S.DecimalIndex = S.DigitCount;
    if (S.FirstZero < 0)
        S.FirstZero = S.DigitCount;
    if (S.Scientific)
        S.Thousands = false;
    return S;
}

// Rounds the value for a section; returns the exponent printed by a scientific section.
int RoundForSection(TDecimal& D, const TMaskSection& S)
{
    if (S.Scientific) {
        RoundToDigits(D, std::max(S.DigitCount, 1));
        return D.IsZero() ? 0 : D.Exponent - S.DecimalIndex;
    }
    RoundDecimal(D, 18, S.DigitCount - S.DecimalIndex);
    return 0;
}

QString RenderSection(const QString& Mask, const TMaskSection& S, const TDecimal& D,
                      int SciExponent, bool Minus, const TFormatSettings& FS)
{
    // The digits left and right of the point as the section shows them.
    QString IntDigits, FracDigits;
    if (!D.IsZero()) {
        const int IntCount = S.Scientific ? S.DecimalIndex : std::max(D.Exponent, 0);
        const int Shift = S.Scientific ? 0 : D.Exponent - IntCount; // <= 0: leading zeros
        for (int I = 0; I < IntCount; ++I)
            IntDigits += QChar(DigitAt(D, I));
        const int Last = int(D.Digits.size()) - Shift;
        for (int I = IntCount; I < Last; ++I)
            FracDigits += QChar(DigitAt(D, I + Shift));
    }
    const int IntCount = int(IntDigits.size());

    QString Out;
    if (Minus)
        Out += u'-';
    bool PointWritten = false;
    int Placeholder = 0;
    auto PutInteger = [&](QChar Digit, int Place) {
        Out += Digit;
        if (S.Thousands && Place > 1 && (Place - 1) % 3 == 0)
            Out += FS.ThousandSeparator;
    };
    bool ExponentDone = false;
    qsizetype I = 0;
    while (I < Mask.size()) {
        const QChar C = Mask[I];
        if (C == u'\'' || C == u'"') {
            const qsizetype Close = Mask.indexOf(C, I + 1);
            const qsizetype End = Close < 0 ? Mask.size() : Close;
            Out += QStringView(Mask).mid(I + 1, End - I - 1);
            I = Close < 0 ? Mask.size() : Close + 1;
            continue;
        }
        if (C == u'0' || C == u'#') {
            // More integer digits than placeholders: they all go at the first placeholder.
            if (Placeholder == 0)
                for (int K = 0; K < IntCount - S.DecimalIndex; ++K)
                    PutInteger(IntDigits[K], IntCount - K);
            if (Placeholder < S.DecimalIndex) {
                const int Place = S.DecimalIndex - Placeholder;
                if (Place <= IntCount)
                    PutInteger(IntDigits[IntCount - Place], Place);
                else if (Placeholder >= S.FirstZero)
                    PutInteger(u'0', Place);
            } else {
                const int Pos = Placeholder - S.DecimalIndex;
                QChar Digit;
                if (Pos < FracDigits.size())
                    Digit = FracDigits[Pos];
                else if (Placeholder < S.LastZero)
                    Digit = u'0';
                if (!Digit.isNull()) {
                    if (!PointWritten) {
                        Out += FS.DecimalSeparator;
                        PointWritten = true;
                    }
                    Out += Digit;
                }
            }
            ++Placeholder;
            ++I;
            continue;
        }
        if (S.Scientific && !ExponentDone && IsExponentAt(Mask, I)) {
            ExponentDone = true;
            const bool Plus = Mask[I + 1] == u'+';
            Out += C;
            I += 2;
            int Zeros = 0;
            while (I < Mask.size() && Mask[I] == u'0') {
                ++Zeros;
                ++I;
            }
            Out += ExponentText(SciExponent, Plus, std::min(Zeros, 4));
            continue;
        }
        if (C != u'.' && C != u',')
            Out += C;
        ++I;
    }
    return Out;
}

} // namespace

QString FormatFloat(const QString& AFormat, double Value, const TFormatSettings& AFormatSettings)
{
    const TFormatSettings& FS = AFormatSettings;
    if (!std::isfinite(Value))
        return NonFiniteText(Value);
    const QStringList Sections = SplitSections(AFormat);
    auto Usable = [&](int Index) { return Index < Sections.size() && !Sections[Index].isEmpty(); };

    int Section = 0;
    if (Value < 0 && Usable(1))
        Section = 1;
    else if (Value == 0 && Usable(2))
        Section = 2;
    if (Sections[Section].isEmpty())
        return FloatToStrF(Value, ffGeneral, 15, 0, FS);

    TMaskSection S = ScanSection(Sections[Section], FS);
    TDecimal D = ToDecimal(Value);
    int SciExponent = RoundForSection(D, S);
    if (D.IsZero()) {
        // A value that rounds to nothing is shown as zero, with the zero section when there is
        // one, and without a sign.
        D = TDecimal();
        const int ZeroSection = Usable(2) ? 2 : 0;
        if (ZeroSection != Section) {
            Section = ZeroSection;
            if (Sections[Section].isEmpty())
                return FloatToStrF(0, ffGeneral, 15, 0, FS);
            S = ScanSection(Sections[Section], FS);
        }
        SciExponent = 0;
    }
    // A negative section writes its own sign (or brackets).
    const bool Minus = D.Negative && Section == 0;
    return RenderSection(Sections[Section], S, D, SciExponent, Minus, FS);
}

QString FormatCurr(const QString& AFormat, double Value, const TFormatSettings& AFormatSettings)
{
    return FormatFloat(AFormat, RoundCurr(Value), AFormatSettings);
}

// ---------------------------------------------------------------------------------------------
// Format

namespace {

bool IsIntegerArg(const QVariant& V)
{
    return IsIntegerMetaType(V.metaType().id());
}

bool IsUnsignedArg(const QVariant& V)
{
    switch (V.metaType().id()) {
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool IsFloatArg(const QVariant& V)
{
    const int Id = V.metaType().id();
    return Id == QMetaType::Double || Id == QMetaType::Float;
}

bool IsStringArg(const QVariant& V)
{
    const int Id = V.metaType().id();
    return Id == QMetaType::QString || Id == QMetaType::QChar || Id == QMetaType::QByteArray;
}

QString PadDigits(QString Digits, int Precision)
{
    if (Digits.size() < Precision)
        Digits.prepend(QString(Precision - Digits.size(), u'0'));
    return Digits;
}

[[noreturn]] void FormatError(const QString& AFormat)
{
    throw EConvertError(
        QStringLiteral("Format '%1' invalid or incompatible with argument").arg(AFormat));
}

} // namespace

QString Format(const QString& AFormat, const QVariantList& Args,
               const TFormatSettings& AFormatSettings)
{
    const TFormatSettings& FS = AFormatSettings;
    QString Out;
    qsizetype ArgIndex = 0;
    auto NextArg = [&]() -> const QVariant& {
        if (ArgIndex < 0 || ArgIndex >= Args.size())
            FormatError(AFormat);
        return Args[ArgIndex++];
    };
    // Digits, or '*' for the next argument, which must be an integer.
    auto ReadNumber = [&](qsizetype& I, int& Number) {
        if (I < AFormat.size() && AFormat[I] == u'*') {
            const QVariant& A = NextArg();
            if (!IsIntegerArg(A))
                FormatError(AFormat);
            Number = A.toInt();
            ++I;
            return;
        }
        Number = 0;
        while (I < AFormat.size() && IsAsciiDigit(AFormat[I]))
            Number = std::min(Number * 10 + (AFormat[I++].unicode() - u'0'), 1 << 20);
    };

    const qsizetype N = AFormat.size();
    qsizetype I = 0;
    while (I < N) {
        if (AFormat[I] != u'%') {
            Out += AFormat[I++];
            continue;
        }
        ++I;
        if (I < N && AFormat[I] == u'%') {
            Out += u'%';
            ++I;
            continue;
        }
        // [index:] selects the argument; the following ones continue from there.
        {
            qsizetype J = I;
            int Index = 0;
            while (J < N && IsAsciiDigit(AFormat[J]))
                Index = std::min(Index * 10 + (AFormat[J++].unicode() - u'0'), 1 << 20);
            if (J > I && J < N && AFormat[J] == u':') {
                ArgIndex = Index;
                I = J + 1;
            }
        }
        bool Left = false;
        if (I < N && AFormat[I] == u'-') {
            Left = true;
            ++I;
        }
        int Width = 0;
        ReadNumber(I, Width);
        int Precision = -1;
        if (I < N && AFormat[I] == u'.') {
            ++I;
            ReadNumber(I, Precision);
        }
        if (I >= N)
            FormatError(AFormat);
        const char16_t Type = AsciiUpper(AFormat[I++]);
        const QVariant& A = NextArg();
        QString Text;
        switch (Type) {
        case u'D':
        case u'U':
        case u'X': {
            if (!IsIntegerArg(A))
                FormatError(AFormat);
            bool Negative = false;
            quint64 Magnitude;
            if (IsUnsignedArg(A)) {
                Magnitude = A.toULongLong();
            } else {
                const qint64 V = A.toLongLong();
                if (Type == u'D') {
                    Negative = V < 0;
                    Magnitude = Negative ? quint64(0) - quint64(V) : quint64(V);
                } else {
                    // Unsigned and hexadecimal views of a negative value use the argument's width.
                    Magnitude = quint64(V);
                    if (A.metaType().sizeOf() < 8)
                        Magnitude &= (quint64(1) << (8 * A.metaType().sizeOf())) - 1;
                }
            }
            Text = Type == u'X' ? QString::number(Magnitude, 16).toUpper()
                                : QString::number(Magnitude);
            Text = PadDigits(Text, Precision);
            if (Negative)
                Text.prepend(u'-');
            break;
        }
        case u'E':
        case u'F':
        case u'G':
        case u'N':
        case u'M': {
            if (!IsFloatArg(A))
                FormatError(AFormat);
            const double V = A.toDouble();
            switch (Type) {
            case u'E':
                Text = FloatToStrF(V, ffExponent, Precision < 0 ? 15 : Precision, 3, FS);
                break;
            case u'F':
                Text = FloatToStrF(V, ffFixed, 18, Precision < 0 ? 2 : Precision, FS);
                break;
            case u'G':
                Text = FloatToStrF(V, ffGeneral, Precision < 0 ? 15 : Precision, 0, FS);
                break;
            case u'N':
                Text = FloatToStrF(V, ffNumber, 18, Precision < 0 ? 2 : Precision, FS);
                break;
            default:
                Text = FloatToStrF(V, ffCurrency, 18,
                                   Precision < 0 ? FS.CurrencyDecimals : Precision, FS);
                break;
            }
            break;
        }
        case u'S':
            if (!IsStringArg(A))
                FormatError(AFormat);
            Text = A.toString();
            if (Precision >= 0 && Text.size() > Precision)
                Text.truncate(Precision);
            break;
        default:
            FormatError(AFormat);
        }
        if (Text.size() < Width) {
            const QString Pad(Width - Text.size(), u' ');
            Text = Left ? Text + Pad : Pad + Text;
        }
        Out += Text;
    }
    return Out;
}

// ---------------------------------------------------------------------------------------------
// FormatDateTime

namespace {

struct TDateParts {
    int Year = 0, Month = 0, Day = 0, Hour = 0, Min = 0, Sec = 0, MSec = 0, DayOfWeek = 0;
};

void AppendNumber(QString& Out, int Value, int Digits)
{
    Out += PadDigits(QString::number(Value), Digits);
}

// Whether an h at this point is on the 12-hour clock: an am/pm specifier follows before the
// next hour specifier.
bool Uses12HourClock(const QString& F, qsizetype From)
{
    bool Quoted = false;
    QChar Quote;
    for (qsizetype I = From; I < F.size(); ++I) {
        const QChar C = F[I];
        if (Quoted) {
            if (C == Quote)
                Quoted = false;
            continue;
        }
        if (C == u'\'' || C == u'"') {
            Quoted = true;
            Quote = C;
            continue;
        }
        if (C == u'h' || C == u'H')
            return false;
        if (C == u'a' || C == u'A') {
            const QStringView Rest = QStringView(F).mid(I);
            return Rest.startsWith(u"am/pm", Qt::CaseInsensitive)
                   || Rest.startsWith(u"a/p", Qt::CaseInsensitive)
                   || Rest.startsWith(u"ampm", Qt::CaseInsensitive);
        }
    }
    return false;
}

void AppendDateTime(QString& Out, const QString& F, const TDateParts& P, const TFormatSettings& FS,
                    int Depth)
{
    const qsizetype N = F.size();
    char16_t LastToken = u' ';
    qsizetype I = 0;
    // Nested formats (c, ddddd, t ...) may themselves hold such specifiers; two levels suffice
    // and stop a format that refers to itself.
    auto Nested = [&](const QString& Inner) {
        if (Depth < 2)
            AppendDateTime(Out, Inner, P, FS, Depth + 1);
    };
    while (I < N) {
        const QChar Starter = F[I];
        char16_t Token = AsciiUpper(Starter);
        if (IsAsciiLetter(Starter)) {
            if (Token == u'M' && LastToken == u'H')
                Token = u'N';
            LastToken = Token;
        }
        qsizetype Count = 1;
        while (I + Count < N && F[I + Count] == Starter)
            ++Count;
        switch (Token) {
        case u'Y':
            if (Count <= 2)
                AppendNumber(Out, P.Year % 100, 2);
            else
                AppendNumber(Out, P.Year, 4);
            break;
        case u'M':
            if (Count <= 2)
                AppendNumber(Out, P.Month, int(Count));
            else if (P.Month >= 1)
                Out += Count == 3 ? FS.ShortMonthNames[P.Month - 1]
                                  : FS.LongMonthNames[P.Month - 1];
            break;
        case u'D':
            if (Count <= 2)
                AppendNumber(Out, P.Day, int(Count));
            else if (Count <= 4) {
                if (P.DayOfWeek >= 1)
                    Out += Count == 3 ? FS.ShortDayNames[P.DayOfWeek - 1]
                                      : FS.LongDayNames[P.DayOfWeek - 1];
            } else if (Count == 5)
                Nested(FS.ShortDateFormat);
            else
                Nested(FS.LongDateFormat);
            break;
        case u'H': {
            int H = P.Hour;
            if (Uses12HourClock(F, I + Count)) {
                if (H == 0)
                    H = 12;
                else if (H > 12)
                    H -= 12;
            }
            AppendNumber(Out, H, int(std::min<qsizetype>(Count, 2)));
            break;
        }
        case u'N':
            AppendNumber(Out, P.Min, int(std::min<qsizetype>(Count, 2)));
            break;
        case u'S':
            AppendNumber(Out, P.Sec, int(std::min<qsizetype>(Count, 2)));
            break;
        case u'Z':
            AppendNumber(Out, P.MSec, int(std::min<qsizetype>(Count, 3)));
            break;
        case u'T':
            Nested(Count == 1 ? FS.ShortTimeFormat : FS.LongTimeFormat);
            break;
        case u'C':
            Nested(FS.ShortDateFormat);
            if (P.Hour != 0 || P.Min != 0 || P.Sec != 0 || P.MSec != 0) {
                Out += u' ';
                Nested(FS.LongTimeFormat);
            }
            break;
        case u'A': {
            const QStringView Rest = QStringView(F).mid(I);
            const bool PM = P.Hour >= 12;
            if (Rest.startsWith(u"am/pm", Qt::CaseInsensitive)) {
                // The letters are copied from the format, so their case follows it.
                Out += Rest.mid(PM ? 3 : 0, 2);
                Count = 5;
            } else if (Rest.startsWith(u"a/p", Qt::CaseInsensitive)) {
                Out += Rest[PM ? 2 : 0];
                Count = 3;
            } else if (Rest.startsWith(u"ampm", Qt::CaseInsensitive)) {
                Out += PM ? FS.TimePMString : FS.TimeAMString;
                Count = 4;
            } else {
                Out += Starter;
                Count = 1;
            }
            break;
        }
        case u'/':
            Count = 1;
            if (!FS.DateSeparator.isNull())
                Out += FS.DateSeparator;
            break;
        case u':':
            Count = 1;
            if (!FS.TimeSeparator.isNull())
                Out += FS.TimeSeparator;
            break;
        case u'\'':
        case u'"': {
            const qsizetype Close = F.indexOf(Starter, I + 1);
            const qsizetype End = Close < 0 ? N : Close;
            Out += QStringView(F).mid(I + 1, End - I - 1);
            Count = (Close < 0 ? N : Close + 1) - I;
            break;
        }
        default:
            Out += Starter;
            Count = 1;
            break;
        }
        I += Count;
    }
}

} // namespace

QString FormatDateTime(const QString& AFormat, TDateTime DateTime,
                       const TFormatSettings& AFormatSettings)
{
    TDateParts P;
    DecodeDateTime(DateTime, P.Year, P.Month, P.Day, P.Hour, P.Min, P.Sec, P.MSec);
    P.DayOfWeek = P.Year > 0 ? DayOfWeek(DateTime) : 0;
    QString Out;
    AppendDateTime(Out, AFormat.isEmpty() ? QStringLiteral("c") : AFormat, P, AFormatSettings, 0);
    return Out;
}

QString DateToStr(TDateTime DateTime, const TFormatSettings& AFormatSettings)
{
    return FormatDateTime(AFormatSettings.ShortDateFormat, DateTime, AFormatSettings);
}

QString TimeToStr(TDateTime DateTime, const TFormatSettings& AFormatSettings)
{
    return FormatDateTime(AFormatSettings.LongTimeFormat, DateTime, AFormatSettings);
}

QString DateTimeToStr(TDateTime DateTime, const TFormatSettings& AFormatSettings)
{
    return FormatDateTime(QStringLiteral("c"), DateTime, AFormatSettings);
}

// ---------------------------------------------------------------------------------------------
// Text to numbers

bool TryStrToFloat(const QString& S, double& Value, const TFormatSettings& AFormatSettings)
{
    const qsizetype N = S.size();
    qsizetype I = 0;
    while (I < N && S[I] == u' ')
        ++I;
    // The text is rebuilt in the form the standard reader takes: "-ddd.ddde-dd".
    std::string Text;
    if (I < N && (S[I] == u'+' || S[I] == u'-')) {
        if (S[I] == u'-')
            Text += '-';
        ++I;
    }
    // Where the first significant digit stands, to tell an overflow from an underflow.
    int IntDigits = 0, LeadingFracZeros = 0;
    bool Significant = false;
    std::string Whole, Fraction;
    while (I < N && IsAsciiDigit(S[I])) {
        Whole += char(S[I].unicode());
        if (S[I] != u'0')
            Significant = true;
        if (Significant)
            ++IntDigits;
        ++I;
    }
    if (I < N && S[I] == AFormatSettings.DecimalSeparator) {
        ++I;
        while (I < N && IsAsciiDigit(S[I])) {
            Fraction += char(S[I].unicode());
            if (S[I] != u'0')
                Significant = true;
            else if (!Significant)
                ++LeadingFracZeros;
            ++I;
        }
    }
    if (Whole.empty() && Fraction.empty())
        return false;
    Text += Whole.empty() ? std::string("0") : Whole;
    if (!Fraction.empty())
        Text += '.' + Fraction;
    long long Exponent = 0;
    if (I < N && (S[I] == u'e' || S[I] == u'E')) {
        Text += 'e';
        ++I;
        if (I < N && (S[I] == u'+' || S[I] == u'-')) {
            Text += char(S[I].unicode());
            if (S[I] == u'-')
                Exponent = -1;
            ++I;
        }
        const qsizetype ExpStart = I;
        long long ExpValue = 0;
        while (I < N && IsAsciiDigit(S[I])) {
            Text += char(S[I].unicode());
            ExpValue = std::min<long long>(ExpValue * 10 + (S[I].unicode() - u'0'), 1000000);
            ++I;
        }
        if (I == ExpStart)
            return false;
        Exponent = Exponent < 0 ? -ExpValue : ExpValue;
    }
    while (I < N && S[I] == u' ')
        ++I;
    if (I != N)
        return false;
    double Result = 0;
    const auto Res = std::from_chars(Text.data(), Text.data() + Text.size(), Result);
    if (Res.ptr != Text.data() + Text.size())
        return false;
    if (Res.ec == std::errc::result_out_of_range) {
        const long long Magnitude =
            Exponent + (IntDigits > 0 ? IntDigits : -LeadingFracZeros);
        if (Magnitude > 0)
            return false;
        Result = Text[0] == '-' ? -0.0 : 0.0;
    } else if (Res.ec != std::errc()) {
        return false;
    }
    Value = Result;
    return true;
}

double StrToFloat(const QString& S, const TFormatSettings& AFormatSettings)
{
    double Result;
    if (!TryStrToFloat(S, Result, AFormatSettings))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(S));
    return Result;
}

double StrToFloatDef(const QString& S, double Default, const TFormatSettings& AFormatSettings)
{
    double Result;
    return TryStrToFloat(S, Result, AFormatSettings) ? Result : Default;
}

bool TryStrToCurr(const QString& S, double& Value, const TFormatSettings& AFormatSettings)
{
    double Result;
    qint64 Units = 0;
    if (!TryStrToFloat(S, Result, AFormatSettings) || !TryFloatToCurr(Result, Units))
        return false;
    Value = CurrToFloat(Units);
    return true;
}

double StrToCurr(const QString& S, const TFormatSettings& AFormatSettings)
{
    double Result;
    if (!TryStrToCurr(S, Result, AFormatSettings))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(S));
    return Result;
}

double StrToCurrDef(const QString& S, double Default, const TFormatSettings& AFormatSettings)
{
    double Result;
    return TryStrToCurr(S, Result, AFormatSettings) ? Result : Default;
}

namespace {

// Integer text of Bits (32 or 64) bits. A decimal text must fit the signed range; a hexadecimal
// one may use every bit and is then read as the two's complement.
bool ParseInteger(const QString& S, int Bits, qint64& Value)
{
    const qsizetype N = S.size();
    qsizetype I = 0;
    while (I < N && S[I] == u' ')
        ++I;
    bool Negative = false;
    if (I < N && (S[I] == u'+' || S[I] == u'-')) {
        Negative = S[I] == u'-';
        ++I;
    }
    bool Hex = false;
    if (I < N && (S[I] == u'$' || S[I] == u'x' || S[I] == u'X')) {
        Hex = true;
        ++I;
    } else if (I + 1 < N && S[I] == u'0' && (S[I + 1] == u'x' || S[I + 1] == u'X')) {
        Hex = true;
        I += 2;
    }
    const quint64 Limit = Hex ? (Bits == 64 ? ~quint64(0) : (quint64(1) << Bits) - 1)
                              : (quint64(1) << (Bits - 1)) - (Negative ? 0 : 1);
    const quint64 Base = Hex ? 16 : 10;
    quint64 Magnitude = 0;
    const qsizetype Start = I;
    for (; I < N; ++I) {
        const char16_t C = S[I].unicode();
        quint64 Digit;
        if (C >= u'0' && C <= u'9')
            Digit = C - u'0';
        else if (Hex && C >= u'a' && C <= u'f')
            Digit = C - u'a' + 10;
        else if (Hex && C >= u'A' && C <= u'F')
            Digit = C - u'A' + 10;
        else
            return false;
        if (Magnitude > (Limit - Digit) / Base)
            return false;
        Magnitude = Magnitude * Base + Digit;
    }
    if (I == Start)
        return false;
    const quint64 Word = Negative ? quint64(0) - Magnitude : Magnitude;
    Value = Bits == 32 ? qint64(qint32(quint32(Word))) : qint64(Word);
    return true;
}

} // namespace

bool TryStrToInt(const QString& S, int& Value)
{
    qint64 Result;
    if (!ParseInteger(S, 32, Result))
        return false;
    Value = int(Result);
    return true;
}

int StrToInt(const QString& S)
{
    int Result;
    if (!TryStrToInt(S, Result))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(S));
    return Result;
}

int StrToIntDef(const QString& S, int Default)
{
    int Result;
    return TryStrToInt(S, Result) ? Result : Default;
}

bool TryStrToInt64(const QString& S, qint64& Value)
{
    return ParseInteger(S, 64, Value);
}

qint64 StrToInt64(const QString& S)
{
    qint64 Result;
    if (!TryStrToInt64(S, Result))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(S));
    return Result;
}

qint64 StrToInt64Def(const QString& S, qint64 Default)
{
    qint64 Result;
    return TryStrToInt64(S, Result) ? Result : Default;
}

QString IntToStr(qint64 Value)
{
    return QString::number(Value);
}

QString UIntToStr(quint64 Value)
{
    return QString::number(Value);
}

QString UIntToHex(quint64 Value, int Digits)
{
    return PadDigits(QString::number(Value, 16).toUpper(), Digits);
}

// ---------------------------------------------------------------------------------------------
// Text to dates and times

namespace {

enum class TDateOrder { MDY, DMY, YMD };

// The order is that of the first field of the short date format.
TDateOrder GetDateOrder(const QString& Format)
{
    for (QChar C : Format) {
        switch (AsciiUpper(C)) {
        case u'Y':
            return TDateOrder::YMD;
        case u'M':
            return TDateOrder::MDY;
        case u'D':
            return TDateOrder::DMY;
        default:
            break;
        }
    }
    return TDateOrder::MDY;
}

class TDateScanner {
public:
    TDateScanner(const QString& S, const TFormatSettings& FS) : S(S), FS(FS) {}

    bool AtEnd() const { return Pos >= S.size(); }
    void Reset() { Pos = 0; }

    void ScanBlanks()
    {
        while (Pos < S.size() && S[Pos] == u' ')
            ++Pos;
    }

    // Up to four digits after blanks.
    bool ScanNumber(int& Number, int& Length)
    {
        ScanBlanks();
        const qsizetype Start = Pos;
        Number = 0;
        while (Pos < S.size() && IsAsciiDigit(S[Pos]) && Number < 1000) {
            Number = Number * 10 + (S[Pos].unicode() - u'0');
            ++Pos;
        }
        Length = int(Pos - Start);
        return Length > 0;
    }

    bool ScanChar(QChar C)
    {
        ScanBlanks();
        if (Pos < S.size() && S[Pos] == C) {
            ++Pos;
            return true;
        }
        return false;
    }

    bool ScanString(const QString& Symbol)
    {
        if (Symbol.isEmpty())
            return false;
        ScanBlanks();
        if (QStringView(S).mid(Pos, Symbol.size()).compare(Symbol, Qt::CaseInsensitive) == 0) {
            Pos += Symbol.size();
            return true;
        }
        return false;
    }

    bool ScanDate(TDateTime& Value)
    {
        int N1 = 0, N2 = 0, N3 = 0, L1 = 0, L2 = 0, L3 = 0;
        if (!(ScanNumber(N1, L1) && ScanChar(FS.DateSeparator) && ScanNumber(N2, L2)))
            return false;
        int Y = 0, M = 0, D = 0;
        const TDateOrder Order = GetDateOrder(FS.ShortDateFormat);
        if (ScanChar(FS.DateSeparator)) {
            if (!ScanNumber(N3, L3))
                return false;
            int YearLength;
            switch (Order) {
            case TDateOrder::MDY:
                Y = N3, M = N1, D = N2, YearLength = L3;
                break;
            case TDateOrder::DMY:
                Y = N3, M = N2, D = N1, YearLength = L3;
                break;
            default:
                Y = N1, M = N2, D = N3, YearLength = L1;
                break;
            }
            if (YearLength <= 2) {
                const int CenturyBase = QDate::currentDate().year() - FS.TwoDigitYearCenturyWindow;
                Y += CenturyBase / 100 * 100;
                if (FS.TwoDigitYearCenturyWindow > 0 && Y < CenturyBase)
                    Y += 100;
            }
        } else {
            Y = QDate::currentDate().year();
            if (Order == TDateOrder::DMY)
                D = N1, M = N2;
            else
                M = N1, D = N2;
        }
        ScanChar(FS.DateSeparator);
        ScanBlanks();
        return TryEncodeDate(Y, M, D, Value);
    }

    bool ScanAmPm(int& BaseHour)
    {
        if (ScanString(FS.TimeAMString) || ScanString(QStringLiteral("AM")))
            BaseHour = 0;
        else if (ScanString(FS.TimePMString) || ScanString(QStringLiteral("PM")))
            BaseHour = 12;
        else
            return false;
        return true;
    }

    bool ScanTime(TDateTime& Value)
    {
        int BaseHour = -1;
        if (ScanAmPm(BaseHour))
            ScanBlanks();
        int Hour, Min = 0, Sec = 0, MSec = 0, L;
        if (!ScanNumber(Hour, L))
            return false;
        if (ScanChar(FS.TimeSeparator)) {
            if (!ScanNumber(Min, L))
                return false;
            if (ScanChar(FS.TimeSeparator)) {
                if (!ScanNumber(Sec, L))
                    return false;
                // The digits after the decimal separator count as milliseconds as written.
                if (ScanChar(FS.DecimalSeparator) && !ScanNumber(MSec, L))
                    return false;
            }
        }
        if (BaseHour < 0)
            ScanAmPm(BaseHour);
        if (BaseHour >= 0) {
            if (Hour == 0 || Hour > 12)
                return false;
            if (Hour == 12)
                Hour = 0;
            Hour += BaseHour;
        }
        ScanBlanks();
        return TryEncodeTime(Hour, Min, Sec, MSec, Value);
    }

private:
    const QString& S;
    const TFormatSettings& FS;
    qsizetype Pos = 0;
};

} // namespace

bool TryStrToDate(const QString& S, TDateTime& Value, const TFormatSettings& AFormatSettings)
{
    TDateScanner Scanner(S, AFormatSettings);
    TDateTime Result;
    if (!Scanner.ScanDate(Result) || !Scanner.AtEnd())
        return false;
    Value = Result;
    return true;
}

TDateTime StrToDate(const QString& S, const TFormatSettings& AFormatSettings)
{
    TDateTime Result;
    if (!TryStrToDate(S, Result, AFormatSettings))
        throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(S));
    return Result;
}

TDateTime StrToDateDef(const QString& S, TDateTime Default, const TFormatSettings& AFormatSettings)
{
    TDateTime Result;
    return TryStrToDate(S, Result, AFormatSettings) ? Result : Default;
}

bool TryStrToTime(const QString& S, TDateTime& Value, const TFormatSettings& AFormatSettings)
{
    TDateScanner Scanner(S, AFormatSettings);
    TDateTime Result;
    if (!Scanner.ScanTime(Result) || !Scanner.AtEnd())
        return false;
    Value = Result;
    return true;
}

TDateTime StrToTime(const QString& S, const TFormatSettings& AFormatSettings)
{
    TDateTime Result;
    if (!TryStrToTime(S, Result, AFormatSettings))
        throw EConvertError(QStringLiteral("'%1' is not a valid time").arg(S));
    return Result;
}

TDateTime StrToTimeDef(const QString& S, TDateTime Default, const TFormatSettings& AFormatSettings)
{
    TDateTime Result;
    return TryStrToTime(S, Result, AFormatSettings) ? Result : Default;
}

bool TryStrToDateTime(const QString& S, TDateTime& Value, const TFormatSettings& AFormatSettings)
{
    TDateScanner Scanner(S, AFormatSettings);
    TDateTime DatePart = 0, TimePart = 0;
    if (Scanner.ScanDate(DatePart)
        && (Scanner.AtEnd() || (Scanner.ScanTime(TimePart) && Scanner.AtEnd()))) {
        Value = ComposeDateTime(DatePart, TimePart);
        return true;
    }
    return TryStrToTime(S, Value, AFormatSettings);
}

TDateTime StrToDateTime(const QString& S, const TFormatSettings& AFormatSettings)
{
    TDateTime Result;
    if (!TryStrToDateTime(S, Result, AFormatSettings))
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(S));
    return Result;
}

TDateTime StrToDateTimeDef(const QString& S, TDateTime Default,
                           const TFormatSettings& AFormatSettings)
{
    TDateTime Result;
    return TryStrToDateTime(S, Result, AFormatSettings) ? Result : Default;
}

bool IsIntegerMetaType(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}
