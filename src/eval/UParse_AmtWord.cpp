// Amounts in words, in the lakh and crore system or, with the session set to millions, in the
// thousand, million, billion and trillion system. The blanks between the words are part of the
// printed text.

#include "UParse.h"

#include "Format.h"
#include "TextUtils.h"
#include "uGeneralFunctions.h"

#include <cmath>

namespace {

const char* const kOnes[20] = {"",         "One ",     "Two ",       "Three ",    "Four ",
                               "Five ",    "Six ",     "Seven ",     "Eight ",    "Nine ",
                               "Ten ",     "Eleven ",  "Twelve ",    "Thirteen ", "Fourteen ",
                               "Fifteen ", "Sixteen ", "Seventeen ", "Eighteen ", "Nineteen "};
const char* const kTens[10] = {"", "", "Twenty ", "Thirty ", "Forty ", "Fifty ", "Sixty ", "Seventy ", "Eighty ",
                               "Ninety "};
// By the number of digits after a group's first digit.
const char* const kScale[9] = {"", "", "Hundred ", "Thousand ", "Thousand ", "Lakh", "Lakh", "Crore", "Crore"};
const char* const kMillionScale[4] = {"Trillion", "Billion", "Million", "Thousand"};

// The digits of the integer part of a number text ("-123.45" -> "123"); negative tells the sign.
QString IntegerDigits(const QString& s, bool& negative)
{
    qsizetype i = 0;
    negative = false;
    if (i < s.size() && s[i] == u'-') {
        negative = true;
        ++i;
    }
    const qsizetype start = i;
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9')
        ++i;
    const QString digits = s.mid(start, i - start);
    return digits.isEmpty() ? QStringLiteral("0") : digits;
}

bool IsZeroDigits(const QString& s)
{
    for (QChar c : s)
        if (c != u'0')
            return false;
    return true;
}

} // namespace

QString TEVAL::LakhWords(const QString& s) const
{
    const int len = int(s.size());
    if (len > 9) {
        // Beyond the crores the digits above the last seven count crores themselves.
        const QString high = s.left(len - 7);
        const QString low = s.right(7);
        QString words = LakhWords(high);
        if (!words.isEmpty()) {
            bool one = true;
            const qint64 value = high.toLongLong(&one);
            words += QStringLiteral("Crore") + (value == 1 ? QStringLiteral(" ") : QStringLiteral("s "));
        }
        return words + LakhWords(low);
    }

    // The groups from the left: pairs, except the hundreds digit, which stands alone.
    struct TGroup {
        int Start, Length;
    };
    TGroup groups[6];
    int count = 0;
    if (len <= 2) {
        groups[count++] = {0, len};
    } else {
        const int head = len - 3; // digits above the hundreds
        int at = 0;
        if (head % 2 == 1) {
            groups[count++] = {0, 1};
            at = 1;
        }
        for (; at < head; at += 2)
            groups[count++] = {at, 2};
        groups[count++] = {len - 3, 1};
        groups[count++] = {len - 2, 2};
    }

    QString result;
    bool afterHundreds = false;
    for (int g = 0; g < count; ++g) {
        const QString part = s.mid(groups[g].Start, groups[g].Length);
        const int n = part.toInt();
        if (n == 0)
            continue;
        const int after = len - groups[g].Start - 1;
        if (afterHundreds && !gf->Millions)
            result += QStringLiteral(" and ");
        if (n < 20) {
            result += QLatin1String(kOnes[n]);
        } else {
            result += QLatin1String(kTens[n / 10]);
            if (n % 10 != 0)
                result += QLatin1String(kOnes[n % 10]);
        }
        result += QLatin1String(kScale[after]);
        if (after >= 5)
            result += n == 1 ? QStringLiteral(" ") : QStringLiteral("s ");
        afterHundreds = after == 2;
    }
    return result;
}

QString TEVAL::MillionWords(const QString& s) const
{
    double a = StrToCurr(s, FormatSettings());
    QString result;
    double divisor = 1e12;
    for (int level = 1; level <= 4; ++level) {
        if (a / divisor > 0) {
            const double g = std::trunc(a / divisor);
            const QString gt = CurrToStr(g);
            a = a - g * divisor;
            result += QStringLiteral(" ") + LakhWords(gt);
            const QString plural = level == 4 || g == 1 ? QStringLiteral(" ") : QStringLiteral("s");
            if (gt != QLatin1String("0"))
                result += QStringLiteral(" ") + QLatin1String(kMillionScale[level - 1]) + plural;
        }
        divisor /= 1000;
    }
    result += QStringLiteral(" ") + LakhWords(CurrToStr(a));
    return result;
}

QString TEVAL::AmtWord(double Act_Num)
{
    // The rupees are taken from the amount as rounded to two decimals, like the paise: 99.999
    // is 100 rupees, not 99 rupees and no paise.
    const QString s = Trim(Format(QStringLiteral("%16.2f"), {Act_Num}));
    QString paise;
    const QString& sep = gf->LocDecimalSeparator;
    const int at = sep.isEmpty() ? 0 : Pos(sep, s);
    if (at > 0)
        paise = Copy(s, at + int(sep.size()), 2);
    bool negative = false;
    const QString rupees = IntegerDigits(s, negative);

    const QString words = gf->Millions ? MillionWords(rupees) : LakhWords(rupees);
    QString text;
    if (!words.isEmpty())
        text = QStringLiteral("Rupees") + QStringLiteral(" ") + words;
    const QString pw = LakhWords(paise);
    if (!text.isEmpty() && !pw.isEmpty())
        text = text + QStringLiteral(" and ") + QStringLiteral("Paise") + QStringLiteral(" ") + pw;
    else if (!pw.isEmpty())
        text = QStringLiteral("Paise ") + pw;
    if (text.isEmpty())
        return QString();
    if (negative && !(IsZeroDigits(rupees) && IsZeroDigits(paise)))
        text = QStringLiteral("Minus ") + text;
    return text + QStringLiteral(" only");
}

QString TEVAL::CurrAmtWord(double Act_Num, const QString& CurcyName, const QString& SubCurcyName, bool MRep,
                           int DecWidth)
{
    // As in AmtWord, the units come from the amount rounded to the sub-unit digits.
    const QString s = Trim(Format(QStringLiteral("%16.") + IntToStr(DecWidth) + QStringLiteral("f"), {Act_Num}));
    QString sub = QStringLiteral("0");
    const QString& sep = gf->LocDecimalSeparator;
    const int at = sep.isEmpty() ? 0 : Pos(sep, s);
    if (at > 0)
        sub = Copy(s, at + int(sep.size()), DecWidth);
    bool negative = false;
    const QString units = IntegerDigits(s, negative);

    const QString words = gf->Millions || MRep ? Trim(MillionWords(units)) : Trim(LakhWords(units));
    QString text;
    if (!words.isEmpty())
        text = Trim(CurcyName) + QStringLiteral(" ") + words;
    const QString sw = Trim(LakhWords(sub));
    if (!text.isEmpty() && !sw.isEmpty())
        text = text + QStringLiteral(" and ") + SubCurcyName + QStringLiteral(" ") + sw;
    else if (!sw.isEmpty())
        text = SubCurcyName + QStringLiteral(" ") + sw;
    if (text.isEmpty())
        return QString();
    if (negative && !(IsZeroDigits(units) && IsZeroDigits(sub)))
        text = QStringLiteral("Minus ") + text;
    return text + QStringLiteral(" only");
}
