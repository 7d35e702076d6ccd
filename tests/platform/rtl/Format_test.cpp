/*
 * Checks the conversion of numbers, amounts, dates and times to text and back under different
 * format settings. Most tests are tables that run a text or value under two opposed records,
 * DotSettings and CommaSettings, so a separator fixed in the code instead of taken from the record
 * fails in one of them. Reading is tested both on single texts and on what the writing side
 * produced, and refused texts have to leave the output untouched and raise EConvertError with an
 * exact message. The last group covers the process-wide record and records made from locales;
 * tests that change the process-wide one hold a ProcessSettingsGuard.
 */
#include "Format.h"

#include "Errors.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// "." decimals, "," thousands, dd/mm/yyyy with '/' and ':'.
TFormatSettings DotSettings()
{
    // A new record and not FormatSettings(), so these expectations do not depend on the machine's
    // locale or on a test that changes the process-wide record.
    return TFormatSettings::Invariant();
}

// "," decimals, "." thousands, mm/dd/yyyy with '-' between the fields, '.' between hours and
// minutes, a 12-hour clock and the currency after the amount.
TFormatSettings CommaSettings()
{
    // Month and day names stay as a default-constructed record has them; the date tests expect
    // English names such as "Nov" and "Friday" from it.
    TFormatSettings S;
    S.DecimalSeparator = u',';
    S.ThousandSeparator = u'.';
    S.DateSeparator = u'-';
    S.TimeSeparator = u'.';
    // The '/' is a placeholder for DateSeparator and not a literal, so with '-' set above, 5
    // January 2024 is written 01-05-2024. The ':' in time formats stands for TimeSeparator in the
    // same way.
    S.ShortDateFormat = QStringLiteral("mm/dd/yyyy");
    S.LongDateFormat = QStringLiteral("mmmm d, yyyy");
    // The word ampm writes TimeAMString or TimePMString, here in lower case, and turns the hour
    // before it into a 12-hour one: 15:30 becomes "3.30 pm".
    S.ShortTimeFormat = QStringLiteral("h:nn ampm");
    S.LongTimeFormat = QStringLiteral("h:nn:ss ampm");
    S.TimeAMString = QStringLiteral("am");
    S.TimePMString = QStringLiteral("pm");
    S.CurrencyString = QStringLiteral("EUR");
    // 3 puts the currency after the amount with a blank between, and 8 below does the same with
    // the minus in front: "1.234,50 EUR" and "-1.234,50 EUR". EveryCurrencyPlacement lists the
    // text for the other numbers.
    S.CurrencyFormat = 3;
    S.NegCurrFormat = 8;
    return S;
}

TDateTime DT(int Y, int M, int D, int H = 0, int N = 0, int S = 0, int MS = 0)
{
    // The two parts must go through ComposeDateTime because a day before 30 December 1899 has its
    // time subtracted; a plain sum would give another time of day.
    return ComposeDateTime(EncodeDate(Y, M, D), EncodeTime(H, N, S, MS));
}

// Runs the call and demands both the exception type and its exact text. Only EConvertError is
// caught, so an exception of another type leaves the function and GoogleTest reports it as a
// failure of the test.
template <typename F>
void ExpectConvertError(F&& Call, const QString& Message)
{
    try {
        Call();
        ADD_FAILURE() << "no exception, expected: " << Message.toStdString();
    } catch (const EConvertError& E) {
        EXPECT_EQ(E.Message(), Message);
    }
}

// A text that the case expects to be rejected.
const char* const Invalid = nullptr;

// Keeps the process-wide record as the test found it.
class ProcessSettingsGuard {
public:
    // Restoring in the destructor also covers an assertion that leaves the test early. The guard
    // therefore has to be created before the first change to FormatSettings(), or it would keep
    // the changed record.
    ProcessSettingsGuard() : Saved(FormatSettings()) {}
    ~ProcessSettingsGuard() { FormatSettings() = Saved; }

private:
    // Held by value: a reference would follow the changes, and the destructor would assign the
    // record to itself.
    TFormatSettings Saved;
};

} // namespace

// ---------------------------------------------------------------------------------------------

TEST(FormatFloatToStr, ShortestTextUpToFifteenDigits)
{
    struct Case {
        double Value;
        const char* Dot;
        const char* Comma;
    };
    // At most fifteen significant digits are written and trailing zeros dropped, so 0.1 + 0.2
    // gives "0.3". Plain notation runs from 0.0001 up to below 10^15, and outside it the exponent
    // form is used. The choice follows the rounded digits: 999999999999999.9 rounds up to 10^15
    // and is therefore written "1E15". No thousands separators appear, even under the comma
    // settings, and negative zero loses its sign.
    const Case Cases[] = {
        {0, "0", "0"},
        {-0.0, "0", "0"},
        {1, "1", "1"},
        {-0.5, "-0.5", "-0,5"},
        {1.0 / 3, "0.333333333333333", "0,333333333333333"},
        {2.0 / 3, "0.666666666666667", "0,666666666666667"},
        {0.1 + 0.2, "0.3", "0,3"},
        {123.456, "123.456", "123,456"},
        {1234567.5, "1234567.5", "1234567,5"},
        {123456789012345, "123456789012345", "123456789012345"},
        // Whole numbers below 10^15, as record ids and counters are.
        {7, "7", "7"},
        {10, "10", "10"},
        {1000012000001, "1000012000001", "1000012000001"},
        {100000000000000, "100000000000000", "100000000000000"},
        {999999999999999, "999999999999999", "999999999999999"},
        {-42, "-42", "-42"},
        {1e15, "1E15", "1E15"},
        {1234567890123456, "1.23456789012346E15", "1,23456789012346E15"},
        {999999999999999.9, "1E15", "1E15"},
        {0.0001, "0.0001", "0,0001"},
        {0.000123, "0.000123", "0,000123"},
        {0.00001, "1E-5", "1E-5"},
        {0.0000123, "1.23E-5", "1,23E-5"},
        {1.5e20, "1.5E20", "1,5E20"},
        {-1.5e-7, "-1.5E-7", "-1,5E-7"},
        {1e100, "1E100", "1E100"},
        // Sixteen digits or more are rounded once, from the binary value: the shortest text of
        // these ends in 5, the binary value lies just below it.
        {9015126.659924785, "9015126.65992478", "9015126,65992478"},
        {-9015126.659924785, "-9015126.65992478", "-9015126,65992478"},
        {4366991.501553995, "4366991.50155399", "4366991,50155399"},
        {0.7345382189631005, "0.7345382189631", "0,7345382189631"},
        {0.06128130377811845, "0.0612813037781184", "0,0612813037781184"},
        {-8.473097733028045e17, "-8.47309773302804E17", "-8,47309773302804E17"},
        {6.418356565904605e21, "6.4183565659046E21", "6,4183565659046E21"},
        {-7.905320005883995e-8, "-7.90532000588399E-8", "-7,90532000588399E-8"},
        {7.350381515484785e-13, "7.35038151548478E-13", "7,35038151548478E-13"},
        // Exact halves go away from zero.
        {100000000000000.5, "100000000000001", "100000000000001"},
        {-100000000000000.5, "-100000000000001", "-100000000000001"},
        {1000000000000005, "1.00000000000001E15", "1,00000000000001E15"},
        // Fifteen digits or fewer are the shortest text, even where the binary value is not.
        {1.005, "1.005", "1,005"},
        {5e-324, "5E-324", "5E-324"},
        {1.7976931348623157e308, "1.79769313486232E308", "1,79769313486232E308"},
        {NaN, "NAN", "NAN"},
        {Inf, "INF", "INF"},
        {-Inf, "-INF", "-INF"},
    };
    const TFormatSettings Dot = DotSettings(), Comma = CommaSettings();
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Dot);
        EXPECT_EQ(FloatToStr(C.Value, Dot), QString::fromLatin1(C.Dot));
        EXPECT_EQ(FloatToStr(C.Value, Comma), QString::fromLatin1(C.Comma));
    }
}

TEST(FormatFloatToStrF, EachFloatFormat)
{
    struct Case {
        double Value;
        TFloatFormat Format;
        // Precision counts significant digits. Digits means decimals for ffFixed, ffNumber and
        // ffCurrency, but the least number of exponent digits for ffGeneral and ffExponent, as in
        // 1.5E-007 for 3.
        int Precision, Digits;
        const char* Dot;
        const char* Comma;
    };
    // Precision is applied before the decimals: 1.23456789 with 4 and 6 is first cut to 1.235 and
    // then filled up to 1.235000. Grouping follows the rounding, so 999.5 becomes 1,000. A larger
    // precision adds no digits the value does not need: 0.1 at 17 stays "0.1", while 0.1 + 0.2 at
    // 17 shows its full tail. ffFixed falls back to the exponent form for 1e20.
    const Case Cases[] = {
        {123.456, ffGeneral, 4, 0, "123.5", "123,5"},
        {123456, ffGeneral, 4, 0, "1.235E5", "1,235E5"},
        // 2.675 is 2.67499999... in binary.
        {2.675, ffGeneral, 3, 0, "2.67", "2,67"},
        {2.675, ffExponent, 3, 0, "2.67E+0", "2,67E+0"},
        {0.5, ffGeneral, 18, 0, "0.5", "0,5"},
        {0.1, ffGeneral, 17, 0, "0.1", "0,1"},
        {0.1 + 0.2, ffGeneral, 16, 0, "0.3", "0,3"},
        {0.1 + 0.2, ffGeneral, 17, 0, "0.30000000000000004", "0,30000000000000004"},
        {1.5e-7, ffGeneral, 15, 3, "1.5E-007", "1,5E-007"},
        {1234.5, ffExponent, 4, 2, "1.235E+03", "1,235E+03"},
        {0.000123, ffExponent, 3, 0, "1.23E-4", "1,23E-4"},
        {-5, ffExponent, 2, 1, "-5.0E+0", "-5,0E+0"},
        {0, ffExponent, 3, 2, "0.00E+00", "0,00E+00"},
        {1234.5678, ffFixed, 15, 2, "1234.57", "1234,57"},
        {0.5, ffFixed, 15, 0, "1", "1"},
        {-0.5, ffFixed, 15, 0, "-1", "-1"},
        {-0.001, ffFixed, 15, 2, "0.00", "0,00"},
        {1.23456789, ffFixed, 4, 6, "1.235000", "1,235000"},
        {9.996, ffFixed, 15, 2, "10.00", "10,00"},
        {1e20, ffFixed, 15, 2, "1E20", "1E20"},
        {1234.5678, ffNumber, 15, 2, "1,234.57", "1.234,57"},
        {-1234567.891, ffNumber, 15, 1, "-1,234,567.9", "-1.234.567,9"},
        {999.5, ffNumber, 15, 0, "1,000", "1.000"},
        {12, ffNumber, 15, 0, "12", "12"},
        {1234.5, ffCurrency, 15, 2, "$1,234.50", "1.234,50 EUR"},
        {-1234.5, ffCurrency, 15, 2, "($1,234.50)", "-1.234,50 EUR"},
        {0, ffCurrency, 15, 2, "$0.00", "0,00 EUR"},
        {NaN, ffFixed, 15, 2, "NAN", "NAN"},
        {-Inf, ffNumber, 15, 2, "-INF", "-INF"},
    };
    const TFormatSettings Dot = DotSettings(), Comma = CommaSettings();
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Dot);
        EXPECT_EQ(FloatToStrF(C.Value, C.Format, C.Precision, C.Digits, Dot),
                  QString::fromLatin1(C.Dot));
        EXPECT_EQ(FloatToStrF(C.Value, C.Format, C.Precision, C.Digits, Comma),
                  QString::fromLatin1(C.Comma));
    }
}

TEST(FormatFloatToStrF, FixedFormOfTellsWhenItsTextsReadBack)
{
    // The fixed form with its two facts, over short and long decimals, halves, integers near
    // 2^53, tiny and huge values and raw bit patterns: Shortest exactly when FloatToStr's text
    // reads back as the value (and the fixed form of that text is then this one), Exact exactly
    // when the fixed text itself reads back as the value.
    std::vector<double> Values = {0.0, -0.0, 0.1, -0.125, 1.005, 2.675, 0.30000000000000004, 123456789012345.0,
                                  1234567890123456.0, 9007199254740993.0, 1e15, 1e20, 1.5e-7, 5e-324, -999.995,
                                  99999999999999.99, NaN, Inf, -Inf};
    // A fixed start gives the same sequence in each run, so a failure can be repeated. It must not
    // be zero, because the shifts and exclusive-ors below would then yield zero for ever.
    std::uint64_t Bits = 0x9E3779B97F4A7C15ULL;
    for (int I = 0; I < 3000; ++I) {
        Bits ^= Bits << 13;
        Bits ^= Bits >> 7;
        Bits ^= Bits << 17;
        double V;
        // Copying the bytes makes a double of any bit pattern, among them infinities, NaNs and
        // subnormal numbers that arithmetic would seldom produce.
        std::memcpy(&V, &Bits, sizeof V);
        Values.push_back(V);
        // a decimal of up to 17 digits with up to 6 decimals, as a database writes one
        const qint64 Digits = qint64(Bits % 100000000000000000ULL);
        // Up to 17 digits are divided by 10^0 to 10^6, and bit 60 picks the sign. Digits beyond
        // the fifteenth are what FloatToStr drops, so these values supply cases that do not read
        // back.
        Values.push_back(double(Digits) / std::pow(10.0, double(Bits % 7)) * ((Bits >> 60) & 1 ? -1 : 1));
    }
    for (const TFormatSettings& S : {DotSettings(), CommaSettings()})
        for (double V : Values)
            for (int D : {0, 2, 5, 18}) {
                SCOPED_TRACE(testing::Message() << V << " with " << D);
                TFixedFacts Facts;
                const QString Text = FixedFormOf(V, D, Facts, S);
                // Assertions end the test at the first mismatch. With over 6000 values, two
                // settings and four decimal counts, one error could otherwise print thousands of
                // failures.
                ASSERT_EQ(Text, FloatToStrF(V, ffFixed, 15, D, S));
                double Back = 0;
                // FloatToStr keeps fifteen digits, so 0.30000000000000004 is written "0.3" and
                // comes back as another double, which makes this false. For NaN and the infinities
                // the text itself is refused, so the comparison is not reached and the result is
                // false as well.
                const bool Reads = TryStrToFloat(FloatToStr(V, S), Back, S) && Back == V;
                ASSERT_EQ(Facts.Shortest, Reads);
                if (Facts.Shortest) {
                    // Back equals V here, yet the two may still differ in the sign of a zero,
                    // because -0.0 == 0.0 holds. The fixed text has to be the same for both.
                    ASSERT_EQ(FloatToStrF(Back, ffFixed, 15, D, S), Text);
                }
                double Fixed = 0;
                // The test for 'E' is needed because a huge value gets the exponent form even with
                // ffFixed; "1E20" reads back as the value but is not a fixed text. As an example
                // of the rest, -0.125 is exact with 5 decimals and not with 2.
                ASSERT_EQ(Facts.Exact, !Text.contains(u'E') && TryStrToFloat(Text, Fixed, S) && Fixed == V);
            }
}

TEST(FormatFloatToStrF, FloatTextValueIsWhatTheTextReadsBackAs)
{
    // Against the text read back, bit for bit: random bit patterns and decimals of every size,
    // running sums of cents (which drift off their decimals), values of few binary places,
    // powers of two and their neighbours
    // (where the 15-digit rounding and the shortest digits part), halves at the 15th digit, both
    // settings.
    std::vector<double> Values = {0.0, -0.0, 0.1, 1e-8, 9.99999999999999e-9, 1e15, 999999999999999.9, 999999999999999.4,
                                  0.30000000000000004, 123456789012345.5, 1.000000000000005, 2.675, 5e-324};
    for (int E = -30; E <= 52; ++E) {
        // A power of two is where the spacing of doubles changes: the neighbour below is half as
        // far away as the one above. Both neighbours are tested along with the power and its
        // negative, over 2^-30 to 2^52.
        const double P = std::ldexp(1.0, E);
        for (double V : {P, std::nextafter(P, 0.0), std::nextafter(P, 2 * P), -P})
            Values.push_back(V);
    }
    double Sum = 0;
    for (int I = 1; I <= 3000; ++I) {
        // Each addition rounds, so the sum gradually leaves the nearest double of its two-decimal
        // amount, as a running total in a program does.
        Sum += I * 0.01;
        Values.push_back(Sum);
        // The factor brings the same sums down to small sizes. They run from 1e-9 to about 0.0045
        // and so cross 0.0001, where FloatToStr changes between the exponent and the plain form.
        Values.push_back(-Sum * 1e-7);
        // few binary places: halves, quarters and eighths up to the 15th digit and past it
        Values.push_back(I * 1.5);
        // Divides by 2^0 to 2^39, which is exact in binary but can need many decimal digits.
        Values.push_back(std::ldexp(double(I), -(I % 40)));
        // 2^49 has fifteen digits before the point, so the eighths lie wholly beyond the fifteenth
        // digit. Doubles of this size are 0.125 apart, which makes these consecutive values, with
        // exact halves among them.
        Values.push_back(std::ldexp(1.0, 49) + I * 0.125);
        // Whole numbers of fifteen digits just below 10^15, the upper end of the plain form; these
        // need no rounding.
        Values.push_back(999999999999999.0 - I);
    }
    std::uint64_t Bits = 0x9E3779B97F4A7C15ULL;
    for (int I = 0; I < 20000; ++I) {
        Bits ^= Bits << 13;
        Bits ^= Bits >> 7;
        Bits ^= Bits << 17;
        double V;
        std::memcpy(&V, &Bits, sizeof V);
        // NaN and the infinities are left out because their texts "NAN" and "INF" cannot be read
        // back, so the expected value below could not be formed.
        if (std::isfinite(V))
            Values.push_back(V);
        const qint64 Digits = qint64(Bits % 100000000000000000ULL);
        // Powers up to 10^22 are used since these are the whole powers of ten that a double holds
        // exactly, and they spread the values over many magnitudes.
        Values.push_back(double(Digits) / std::pow(10.0, double(Bits % 23)) * ((Bits >> 60) & 1 ? -1 : 1));
    }
    for (const TFormatSettings& S : {DotSettings(), CommaSettings()})
        for (double V : Values) {
            SCOPED_TRACE(testing::Message() << std::hexfloat << V);
            // The long way through the text defines the right answer; FloatTextValue has to give
            // the same number for the same settings.
            const double Want = StrToFloat(FloatToStr(V, S), S);
            const double Got = FloatTextValue(V, S);
            // The bits are compared because == treats 0.0 and -0.0 as equal. FloatToStr writes
            // -0.0 as "0", so the sign is lost on the way through the text, and FloatTextValue has
            // to lose it too.
            std::uint64_t A = 0, B = 0;
            std::memcpy(&A, &Want, sizeof A);
            std::memcpy(&B, &Got, sizeof B);
            ASSERT_EQ(A, B);
        }
    // NaN has a text but no number that the text reads back as, so the call raises like StrToFloat
    // on "NAN".
    EXPECT_THROW(FloatTextValue(NaN), EConvertError);
}

TEST(FormatFloatToStrF, EveryCurrencyPlacement)
{
    // The position in each array is the format number. The first array belongs to CurrencyFormat
    // and the second to NegCurrFormat, so reordering an entry changes what the test demands.
    const char* const Positive[4] = {"$1.50", "1.50$", "$ 1.50", "1.50 $"};
    const char* const Negative[16] = {"($1.50)", "-$1.50",  "$-1.50",  "$1.50-",
                                      "(1.50$)", "-1.50$",  "1.50-$",  "1.50$-",
                                      "-1.50 $", "-$ 1.50", "1.50 $-", "$ 1.50-",
                                      "$ -1.50", "1.50- $", "($ 1.50)", "(1.50 $)"};
    TFormatSettings S = DotSettings();
    for (int I = 0; I < 4; ++I) {
        SCOPED_TRACE(I);
        S.CurrencyFormat = I;
        EXPECT_EQ(FloatToStrF(1.5, ffCurrency, 15, 2, S), QString::fromLatin1(Positive[I]));
    }
    for (int I = 0; I < 16; ++I) {
        SCOPED_TRACE(I);
        // CurrencyFormat is still 3 from the loop above, and yet format 0 has to give "($1.50)": a
        // negative amount is laid out by NegCurrFormat alone, including the place of the currency.
        S.NegCurrFormat = I;
        EXPECT_EQ(FloatToStrF(-1.5, ffCurrency, 15, 2, S), QString::fromLatin1(Negative[I]));
    }
}

TEST(FormatFormatFloat, MaskRules)
{
    struct Case {
        // Up to three sections split by ';' serve positive, negative and zero values. The section
        // is chosen after rounding: 0.4 under "#,##0;(#,##0);zero" rounds to 0 and gives "zero".
        // An empty negative section falls back to the first one with a minus, and an empty first
        // section writes the value as the empty mask does. A ';' inside quotes does not split.
        const char* Mask;
        double Value;
        const char* Dot;
        const char* Comma;
    };
    // A mask rounds the decimal digits and not the binary value, so 2.675 under "0.00" gives 2.68,
    // whereas FloatToStrF with three digits gives 2.67. '0' forces a digit and '#' shows one only
    // if needed, which is why "#.##" writes nothing for 0 and ".5" for 0.5. In scientific masks
    // the digits before the point shift the exponent: 12345 under "##0.0E+0" has four digits,
    // 1235, placed as 123.5E+2.
    const Case Cases[] = {
        // Rounding is half away from zero on the decimal digits the value shows.
        {"0.00", 0.125, "0.13", "0,13"},
        {"0", 2.5, "3", "3"},
        {"0", -2.5, "-3", "-3"},
        {"0", 0.5, "1", "1"},
        {"0.00", 1.005, "1.01", "1,01"},
        {"0.00", 2.675, "2.68", "2,68"},
        {"0.00", -2.675, "-2.68", "-2,68"},
        {"0.00", 9.999, "10.00", "10,00"},
        // A value that rounds to zero loses its sign.
        {"0", -0.4, "0", "0"},
        {"0.00", -1e-10, "0.00", "0,00"},
        {"#,##0.00", 1234567.891, "1,234,567.89", "1.234.567,89"},
        {"#,##0.00", -1234.5, "-1,234.50", "-1.234,50"},
        {"#,##0.00", 0, "0.00", "0,00"},
        {"#,##0", 999.5, "1,000", "1.000"},
        {"#,##0", 123, "123", "123"},
        // The placement of ',' does not matter, only that it stands before the point.
        {"0,000", 5, "0,005", "0.005"},
        {"#,#", 1234567, "1,234,567", "1.234.567"},
        {"0.00,", 1234.5, "1234.50", "1234,50"},
        {"0.######", 1.5, "1.5", "1,5"},
        {"0.######", 1.23456789, "1.234568", "1,234568"},
        {"0.######", 2, "2", "2"},
        {"0.##", 0.004, "0", "0"},
        {"0.0#", 1.5, "1.5", "1,5"},
        {"0.0#", 1.456, "1.46", "1,46"},
        {"#.##", 0, "", ""},
        {"#.##", 0.5, ".5", ",5"},
        {"#.##", 12.345, "12.35", "12,35"},
        {"#", 0.4, "", ""},
        {"000", 7, "007", "007"},
        {"000", 1234, "1234", "1234"},
        {"000", -7, "-007", "-007"},
        {".00", 1.5, "1.50", "1,50"},
        // Sections: positive;negative;zero. A negative section writes its own sign.
        {"#,##0;(#,##0);zero", 1234, "1,234", "1.234"},
        {"#,##0;(#,##0);zero", -1234, "(1,234)", "(1.234)"},
        {"#,##0;(#,##0);zero", 0, "zero", "zero"},
        {"#,##0;(#,##0);zero", 0.4, "zero", "zero"},
        {"#,##0;(#,##0);zero", -0.4, "zero", "zero"},
        {"0.0;(0.0)", -0.01, "0.0", "0,0"},
        {"0.0;;zero", -1.25, "-1.3", "-1,3"},
        {"0.0;;zero", 0, "zero", "zero"},
        {"0;-0;", 0, "0", "0"},
        {";(0)", 5, "5", "5"},
        {";(0)", -5, "(5)", "(5)"},
        {"", 1.5, "1.5", "1,5"},
        {"", 1e20, "1E20", "1E20"},
        // Scientific notation: E+ always writes the sign, E- only a minus.
        {"0.00E+00", 12345, "1.23E+04", "1,23E+04"},
        {"0.00E-00", 12345, "1.23E04", "1,23E04"},
        {"0.00e+0", 0.000123, "1.23e-4", "1,23e-4"},
        {"00.0E+0", 12345, "12.3E+3", "12,3E+3"},
        {"##0.0E+0", 12345, "123.5E+2", "123,5E+2"},
        {"0.00E+00", 0, "0.00E+00", "0,00E+00"},
        {"0.00E+00", -0.5, "-5.00E-01", "-5,00E-01"},
        // Literals.
        {"'$'#,##0.00", 1234.5, "$1,234.50", "$1.234,50"},
        {"\"Total: \"0", 5, "Total: 5", "Total: 5"},
        {"0' kg'", 12, "12 kg", "12 kg"},
        {"0 kg", 12, "12 kg", "12 kg"},
        {"'0.#;'0", 3, "0.#;3", "0.#;3"},
        {"$0.00", -5, "-$5.00", "-$5,00"},
        {"0.0", NaN, "NAN", "NAN"},
        {"0.0", -Inf, "-INF", "-INF"},
    };
    const TFormatSettings Dot = DotSettings(), Comma = CommaSettings();
    for (const Case& C : Cases) {
        // Several rows share a mask, so the label names the value too.
        SCOPED_TRACE(testing::Message() << "mask \"" << C.Mask << "\" value " << C.Value);
        EXPECT_EQ(FormatFloat(QString::fromLatin1(C.Mask), C.Value, Dot),
                  QString::fromLatin1(C.Dot));
        EXPECT_EQ(FormatFloat(QString::fromLatin1(C.Mask), C.Value, Comma),
                  QString::fromLatin1(C.Comma));
    }
}

TEST(FormatCurrency, CurrToStrKeepsFourDecimals)
{
    // The binary value times 10000, rounded to the nearest integer, halves to even.
    struct Case {
        double Value;
        const char* Dot;
        const char* Comma;
    };
    // An amount is a whole number of ten-thousandths: 1.23456 * 10000 is 12345.6, which rounds to
    // 12346 and is written "1.2346". This differs from the masks, which round halves away from
    // zero on the decimal digits. The count has to fit a signed 64-bit integer, which puts the
    // limit at 922337203685477.5807. Trailing zeros are dropped, and an amount that rounds to
    // nothing is a plain "0" without a sign.
    const Case Cases[] = {
        {0, "0", "0"},
        {-0.0, "0", "0"},
        {1.5, "1.5", "1,5"},
        {1.23456, "1.2346", "1,2346"},
        {-1.23456, "-1.2346", "-1,2346"},
        // Just below the half: 0.000149999..., 0.000349999..., 2.0000499999...
        {0.00015, "0.0001", "0,0001"},
        {0.00035, "0.0003", "0,0003"},
        {2.00005, "2", "2"},
        {-2.00005, "-2", "-2"},
        // Just above it: 0.000250000...05, 1.234550000...04, 1.000050000...01
        {0.00025, "0.0003", "0,0003"},
        {1.23455, "1.2346", "1,2346"},
        {-1.23455, "-1.2346", "-1,2346"},
        {1.00005, "1.0001", "1,0001"},
        {-0.00005, "-0.0001", "-0,0001"},
        {-0.00004, "0", "0"},
        {0.000025, "0", "0"},
        // Exact halves (312.5 and 937.5 ten-thousandths) go to the even neighbour.
        {0.03125, "0.0312", "0,0312"},
        {0.09375, "0.0938", "0,0938"},
        {-0.03125, "-0.0312", "-0,0312"},
        {-0.09375, "-0.0938", "-0,0938"},
        {9015126.659924785, "9015126.6599", "9015126,6599"},
        {1234567.8, "1234567.8", "1234567,8"},
        {123456789012.3456, "123456789012.3456", "123456789012,3456"},
        {-123456789012.3456, "-123456789012.3456", "-123456789012,3456"},
        // Never the exponent form, never thousands separators.
        {1e14, "100000000000000", "100000000000000"},
        {922337203685477.5, "922337203685477.5", "922337203685477,5"},
        {-922337203685477.5, "-922337203685477.5", "-922337203685477,5"},
        {0.00001, "0", "0"},
        {1e-300, "0", "0"},
    };
    const TFormatSettings Dot = DotSettings(), Comma = CommaSettings();
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Dot);
        EXPECT_EQ(CurrToStr(C.Value, Dot), QString::fromLatin1(C.Dot));
        EXPECT_EQ(CurrToStr(C.Value, Comma), QString::fromLatin1(C.Comma));
    }
}

TEST(FormatCurrency, AmountsNoCurrencyValueHoldsRaise)
{
    const TFormatSettings Dot = DotSettings();
    const QString Overflow = QStringLiteral("Floating point overflow");
    // The double nearest to the largest amount, 922337203685477.5807, is 922337203685477.625.
    const double Beyond[] = {922337203685477.5807, -922337203685477.625, 1e15, 1e300, Inf, -Inf};
    for (double V : Beyond) {
        SCOPED_TRACE(V);
        // The start value must survive a refused conversion, so that a caller does not take a
        // broken count for a result.
        qint64 Units = 7;
        EXPECT_FALSE(TryFloatToCurr(V, Units));
        EXPECT_EQ(Units, 7);
        // Both text functions turn the value into a count first and so raise the same overflow,
        // although FormatCurr also has a mask to apply.
        ExpectConvertError([&] { CurrToStr(V, Dot); }, Overflow);
        ExpectConvertError([&] { FormatCurr(QStringLiteral("0.00"), V, Dot); }, Overflow);
    }
    // NaN is no overflow and has its own message, unlike the infinities in the list above.
    ExpectConvertError([&] { CurrToStr(NaN, Dot); },
                       QStringLiteral("Invalid floating point operation"));
    ExpectConvertError([&] { RoundCurr(NaN); }, QStringLiteral("Invalid floating point operation"));
    double Value = 3;
    // "1e15" is a proper number but 10^19 ten-thousandths exceed 64 bits. On the reading side this
    // is reported as an invalid text, not as the overflow that CurrToStr raises for the same
    // number.
    EXPECT_FALSE(TryStrToCurr(QStringLiteral("1e15"), Value, Dot));
    EXPECT_EQ(Value, 3);
    ExpectConvertError([&] { StrToCurr(QStringLiteral("-1e15"), Dot); },
                       QStringLiteral("'-1e15' is not a valid floating point value"));
}

TEST(FormatCurrency, EveryUnitCountComesBackUnchanged)
{
    // A count of ten-thousandths made a double and back is the same count, and its text is the
    // count's digits with the separator four places from the end.
    const TFormatSettings Dot = DotSettings();
    std::vector<qint64> Counts;
    // Covers each amount from -2 to 2 in steps of a ten-thousandth, where rounding errors of the
    // division by 10000 would show up as a neighbouring count.
    for (qint64 U = -20000; U <= 20000; ++U)
        Counts.push_back(U);
    // Starts at 2^53 and shrinks to roughly a third each time; the added 7 varies the last digits.
    // Each stop is tested with both neighbours and its negative.
    for (qint64 Big = 9007199254740992; Big > 100000; Big = Big / 3 + 7)
        for (qint64 U : {Big - 1, Big, Big + 1, -Big})
            Counts.push_back(U);
    for (qint64 U : Counts) {
        SCOPED_TRACE(U);
        qint64 Back = 0;
        ASSERT_TRUE(TryFloatToCurr(CurrToFloat(U), Back));
        // Beyond 2^53 a double no longer holds every whole number. The first Big + 1 is such a
        // count, so for it only the success of the conversion is asserted.
        if (U >= -9007199254740992 && U <= 9007199254740992) {
            ASSERT_EQ(Back, U);
            // The magnitude is taken in unsigned arithmetic, where negation cannot overflow.
            const quint64 M = U < 0 ? quint64(0) - quint64(U) : quint64(U);
            QString Expected = QString::number(M / 10000);
            // Builds the expected text from integers alone, independent of floating point. For
            // 10050 the whole part is 1 and the rest 50, padded to "0050", which gives "1.0050"
            // and after the chopping "1.005".
            if (M % 10000 != 0) {
                Expected += u'.';
                Expected += QStringLiteral("%1").arg(M % 10000, 4, 10, QLatin1Char('0'));
                // The loop stops before the point, because a remainder other than zero has at
                // least one digit that is not '0'.
                while (Expected.endsWith(u'0'))
                    Expected.chop(1);
            }
            if (U < 0)
                Expected.prepend(u'-');
            ASSERT_EQ(CurrToStr(CurrToFloat(U), Dot), Expected);
        }
    }
}

TEST(FormatCurrency, FormatCurrAndStrToCurrRoundToFourDecimalsFirst)
{
    const TFormatSettings Dot = DotSettings(), Comma = CommaSettings();
    // The amount is 0.1235 once it is a currency value, so three decimals round up.
    EXPECT_EQ(FormatCurr(QStringLiteral("0.000"), 0.12345, Dot), QStringLiteral("0.124"));
    // Without the currency step the value goes straight from 0.12345 to three decimals and rounds
    // down, which shows that the difference to the line above comes from rounding twice.
    EXPECT_EQ(FormatFloat(QStringLiteral("0.000"), 0.12345, Dot), QStringLiteral("0.123"));
    EXPECT_EQ(FormatCurr(QStringLiteral("#,##0.00"), 1234.005, Dot), QStringLiteral("1,234.01"));
    // 0.00015 * 10000 lies just below 1.5, so the count is 1. The mask then sees 0.0001, where
    // rounding the decimal digits would have given 0.0002.
    EXPECT_EQ(FormatCurr(QStringLiteral("0.0000"), 0.00015, Dot), QStringLiteral("0.0001"));
    EXPECT_EQ(FormatCurr(QStringLiteral("0.0000"), -0.03125, Comma), QStringLiteral("-0,0312"));
    struct Case {
        const char* Text;
        double Value;
    };
    const Case Cases[] = {
        {" 1.23456 ", 1.2346},
        {"0.00015", 0.0001},
        {"0.00035", 0.0003},
        {"-0.03125", -0.0312},
        {"0.09375", 0.0938},
        {"922337203685477.5", 922337203685477.5},
        {"-922337203685477.5", -922337203685477.5},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Text);
        const QString Text = QString::fromLatin1(C.Text);
        QString CommaText = Text;
        // Each text has a point and no other separator, so the swap makes a valid comma text of
        // the same number.
        CommaText.replace(u'.', u',');
        // Exact equality is intended: the result has to be the very double that the four-decimal
        // literal stands for, not a close one.
        EXPECT_EQ(StrToCurr(Text, Dot), C.Value);
        EXPECT_EQ(StrToCurr(CommaText, Comma), C.Value);
        // In the comma settings the point is a thousands separator, which a number text may
        // not hold.
        double Value = 3;
        EXPECT_FALSE(TryStrToCurr(Text, Value, Comma));
    }
    EXPECT_DOUBLE_EQ(StrToCurrDef(QStringLiteral("x"), 7, Dot), 7);
    double Value = 3;
    EXPECT_FALSE(TryStrToCurr(QStringLiteral("1,5"), Value, Dot));
    // A refused text leaves the value from before the call, here as with overflow.
    EXPECT_EQ(Value, 3);
    ExpectConvertError([&] { StrToCurr(QStringLiteral("1.2.3"), Dot); },
                       QStringLiteral("'1.2.3' is not a valid floating point value"));
    EXPECT_EQ(RoundCurr(0.00035), 0.0003);
    EXPECT_EQ(RoundCurr(-0.09375), -0.0938);
}

// ---------------------------------------------------------------------------------------------

TEST(FormatFormat, Specifiers)
{
    struct Case {
        const char* Fmt;
        // The type stored in the variant decides, not just the value: an int of -1 under %x gives
        // eight F, a qint64 of -1 gives sixteen. A float is accepted where a double is.
        QVariantList Args;
        const char* Dot;
        const char* Comma;
    };
    // The number after the point means something different per specifier: least digits for %d and
    // %x ("-005"), most characters for %s ("ab"), decimals for %f, %n and %m, significant digits
    // for %e and %g. A width pads but does not cut. A '*' takes its number from the arguments, so
    // {5, 42} under "%*d|" pads 42 to five places. In "%1:s %0:s %s" the last specifier follows
    // index 0 and so takes argument 1 again. Left-over arguments are ignored.
    const Case Cases[] = {
        {"%d", {42}, "42", "42"},
        {"%5d|", {42}, "   42|", "   42|"},
        {"%-5d|", {42}, "42   |", "42   |"},
        {"%.3d", {-5}, "-005", "-005"},
        {"%d", {qint64(-9223372036854775807LL - 1)}, "-9223372036854775808",
         "-9223372036854775808"},
        {"%d", {quint64(18446744073709551615ULL)}, "18446744073709551615",
         "18446744073709551615"},
        {"%u", {-1}, "4294967295", "4294967295"},
        {"%x", {255}, "FF", "FF"},
        {"%.4x", {255}, "00FF", "00FF"},
        {"%x", {-1}, "FFFFFFFF", "FFFFFFFF"},
        {"%X", {qint64(-1)}, "FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF"},
        {"%s and %s", {"a", QStringLiteral("b")}, "a and b", "a and b"},
        {"%-10s|", {"abc"}, "abc       |", "abc       |"},
        {"%10s|", {"abc"}, "       abc|", "       abc|"},
        {"%.2s", {"abcdef"}, "ab", "ab"},
        {"%2s", {"abcdef"}, "abcdef", "abcdef"},
        {"%s", {QChar(u'z')}, "z", "z"},
        {"%f", {1.5}, "1.50", "1,50"},
        {"%.3f", {2.0 / 3}, "0.667", "0,667"},
        {"%8.2f|", {-3.14159}, "   -3.14|", "   -3,14|"},
        {"%.0f", {2.5}, "3", "3"},
        {"%f", {1234567.891}, "1234567.89", "1234567,89"},
        {"%f", {1.5f}, "1.50", "1,50"},
        {"%n", {1234567.891}, "1,234,567.89", "1.234.567,89"},
        {"%.0n", {-1234.5}, "-1,235", "-1.235"},
        {"%e", {1234.5}, "1.23450000000000E+003", "1,23450000000000E+003"},
        {"%.3e", {-0.0012345}, "-1.23E-003", "-1,23E-003"},
        {"%g", {0.5}, "0.5", "0,5"},
        {"%g", {1e20}, "1E20", "1E20"},
        {"%.3g", {1234.5}, "1.23E3", "1,23E3"},
        {"%m", {1234.5}, "$1,234.50", "1.234,50 EUR"},
        {"%.0m", {-2.5}, "($3)", "-3 EUR"},
        {"100%%", {}, "100%", "100%"},
        {"%D|%S|%F", {1, "x", 1.0}, "1|x|1.00", "1|x|1,00"},
        // An index picks the argument; the next specifier goes on from there.
        {"%1:s %0:s %s", {"a", "b"}, "b a b", "b a b"},
        {"%*d|", {5, 42}, "   42|", "   42|"},
        {"%-*d|", {4, 7}, "7   |", "7   |"},
        {"%.*f", {1, 2.25}, "2.3", "2,3"},
        {"no specifiers", {1, 2}, "no specifiers", "no specifiers"},
    };
    const TFormatSettings Dot = DotSettings(), Comma = CommaSettings();
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Fmt);
        EXPECT_EQ(Format(QString::fromLatin1(C.Fmt), C.Args, Dot), QString::fromLatin1(C.Dot));
        EXPECT_EQ(Format(QString::fromLatin1(C.Fmt), C.Args, Comma),
                  QString::fromLatin1(C.Comma));
    }
}

TEST(FormatFormat, MismatchesRaise)
{
    struct Case {
        const char* Fmt;
        QVariantList Args;
    };
    // No argument is converted to fit: %f refuses the integer 5, %d refuses "12" and true, and %s
    // takes no number. The other rows run out of arguments, point past the end, end before their
    // letter or use an unknown letter. In "%*d" with {5} the star consumes the single argument and
    // none is left for the number.
    const Case Cases[] = {
        {"%d", {1.5}},       {"%d", {"12"}},      {"%d", {true}},   {"%x", {2.0}},
        {"%s", {5}},         {"%s", {1.5}},       {"%s", {QVariant()}}, {"%f", {5}},
        {"%e", {"1.5"}},     {"%g", {qint64(1)}}, {"%d", {}},       {"%d %d", {1}},
        {"%", {1}},          {"abc %", {1}},      {"%q", {1}},      {"%5", {1}},
        {"%-", {1}},         {"%p", {1}},         {"%2:d", {1, 2}}, {"%*d", {"x", 1}},
        {"%*d", {5}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Fmt);
        const QString Fmt = QString::fromLatin1(C.Fmt);
        // The message quotes the whole format and not just the failing specifier, so Fmt is
        // inserted in full.
        ExpectConvertError([&] { Format(Fmt, C.Args, DotSettings()); },
                           QStringLiteral("Format '%1' invalid or incompatible with argument")
                               .arg(Fmt));
    }
}

// ---------------------------------------------------------------------------------------------

TEST(FormatFormatDateTime, Specifiers)
{
    // Day, month, hour, minute and second have one digit each and the milliseconds two, so padded
    // and unpadded specifiers give different texts: "9:7:3 45" against "09:07:03.045".
    const TDateTime A = DT(2024, 1, 5, 9, 7, 3, 45);      // Friday morning
    const TDateTime B = DT(2024, 11, 25, 15, 30);         // Monday afternoon
    // Hour 0 is the one that a 12-hour clock writes as 12.
    const TDateTime Midnight = DT(2024, 11, 25, 0, 15);   // a quarter past midnight
    struct Case {
        const char* Pattern;
        TDateTime Value;
        const char* Dot;
        const char* Comma;
    };
    // Only '/' and ':' are replaced by the settings' separators; '-' and '.' in a pattern are
    // literal, so "dd.mm.yyyy" looks alike under both. An m counts as the minute after an hour and
    // as the month elsewhere, as "mm hh mm" shows. The 12-hour clock applies to the hour nearest
    // before the am/pm mark: "hh 'x' h ampm" writes 15 and then 3. "am/pm" takes its letters from
    // the pattern, "ampm" from the settings. "c" leaves out a time of midnight, and an empty
    // pattern acts like "c".
    const Case Cases[] = {
        {"d/m/yy", A, "5/1/24", "5-1-24"},
        {"dd/mm/yyyy", A, "05/01/2024", "05-01-2024"},
        {"DD/MM/YYYY", A, "05/01/2024", "05-01-2024"},
        {"y yyy", A, "24 2024", "24 2024"},
        {"ddd dddd", A, "Fri Friday", "Fri Friday"},
        {"mmm mmmm", B, "Nov November", "Nov November"},
        {"MMM dd", B, "Nov 25", "Nov 25"},
        {"hh:nn:ss.zzz", A, "09:07:03.045", "09.07.03.045"},
        {"h:n:s z", A, "9:7:3 45", "9.7.3 45"},
        // m right after an hour is the minute, wherever the separator goes.
        {"hh:mm", A, "09:07", "09.07"},
        {"HH:MM", A, "09:07", "09.07"},
        {"h mm", A, "9 07", "9 07"},
        {"mm hh mm", A, "01 09 07", "01 09 07"},
        {"yyyy-mm-dd hh:mm:ss", A, "2024-01-05 09:07:03", "2024-01-05 09.07.03"},
        {"dd.mm.yyyy", A, "05.01.2024", "05.01.2024"},
        // A 12-hour clock when am/pm follows; the letters keep the case of the format.
        {"h:nn am/pm", A, "9:07 am", "9.07 am"},
        {"h:nn am/pm", B, "3:30 pm", "3.30 pm"},
        {"h:nn AM/PM", B, "3:30 PM", "3.30 PM"},
        {"h:nn Am/pM", B, "3:30 pM", "3.30 pM"},
        {"h:nn a/p", B, "3:30 p", "3.30 p"},
        {"h:nn A/P", A, "9:07 A", "9.07 A"},
        {"h:nn ampm", B, "3:30 PM", "3.30 pm"},
        {"hh am/pm", Midnight, "12 am", "12 am"},
        {"hh", B, "15", "15"},
        {"hh 'x' h ampm", B, "15 x 3 PM", "15 x 3 pm"},
        {"c", A, "05/01/2024 09:07:03", "01-05-2024 9.07.03 am"},
        {"c", DT(2024, 11, 25), "25/11/2024", "11-25-2024"},
        {"", B, "25/11/2024 15:30:00", "11-25-2024 3.30.00 pm"},
        {"ddddd", A, "05/01/2024", "01-05-2024"},
        {"dddddd", A, "05 January 2024", "January 5, 2024"},
        {"t", B, "15:30", "3.30 pm"},
        {"tt", B, "15:30:00", "3.30.00 pm"},
        {"'Day' d \"of\" mmmm", A, "Day 5 of January", "Day 5 of January"},
        {"'hh:mm' hh", A, "hh:mm 09", "hh:mm 09"},
        {"dd/mm/yyyy hh:nn", -1.25, "29/12/1899 06:00", "29-12-1899 06.00"},
        {"dd/mm/yyyy hh:nn", -0.5, "30/12/1899 12:00", "30-12-1899 12.00"},
        {"dd/mm/yyyy", 36526, "01/01/2000", "01-01-2000"},
        {"yyyy", DT(99, 3, 1), "0099", "0099"},
        {"x#!", A, "x#!", "x#!"},
    };
    const TFormatSettings Dot = DotSettings(), Comma = CommaSettings();
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Pattern);
        EXPECT_EQ(FormatDateTime(QString::fromLatin1(C.Pattern), C.Value, Dot),
                  QString::fromLatin1(C.Dot));
        EXPECT_EQ(FormatDateTime(QString::fromLatin1(C.Pattern), C.Value, Comma),
                  QString::fromLatin1(C.Comma));
    }
}

TEST(FormatFormatDateTime, SelfReferringFormatsStop)
{
    TFormatSettings S = DotSettings();
    // ddddd stands for the short date format itself, so this format contains itself;
    // LongTimeFormat does the same through "c", which expands to the short date, a blank and the
    // long time.
    S.ShortDateFormat = QStringLiteral("[ddddd]");
    S.LongTimeFormat = QStringLiteral("<c>");
    // The nesting ends after two levels instead of recursing for ever.
    EXPECT_EQ(FormatDateTime(QStringLiteral("ddddd"), DT(2024, 1, 5, 9), S),
              QStringLiteral("[[]]"));
    // The outer c writes the date "[[]]", then the time "<c>". That inner c is one level down, so
    // its date has one level left and gives "[]", and its time "<c>" expands to a lone blank in "<
    // >".
    EXPECT_EQ(FormatDateTime(QStringLiteral("c"), DT(2024, 1, 5, 9), S),
              QStringLiteral("[[]] <[] < >>"));
}

TEST(FormatDateTimeToStr, DefaultTexts)
{
    struct Case {
        TDateTime Value;
        const char* Date;
        const char* Time;
        const char* DateTime;
    };
    // A date-time at midnight has no time in its text, and the decision is made on the value, not
    // on the text: one millisecond past midnight is shown as 00:00:00. TimeToStr on its own writes
    // midnight in full.
    const Case Cases[] = {
        {DT(2024, 1, 15), "15/01/2024", "00:00:00", "15/01/2024"},
        {DT(2024, 1, 15, 9, 30, 5), "15/01/2024", "09:30:05", "15/01/2024 09:30:05"},
        // Any time of day other than exactly midnight is shown.
        {DT(2024, 1, 15, 0, 0, 0, 1), "15/01/2024", "00:00:00", "15/01/2024 00:00:00"},
        {-1.25, "29/12/1899", "06:00:00", "29/12/1899 06:00:00"},
        {0, "30/12/1899", "00:00:00", "30/12/1899"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.DateTime);
        EXPECT_EQ(DateToStr(C.Value, DotSettings()), QString::fromLatin1(C.Date));
        EXPECT_EQ(TimeToStr(C.Value, DotSettings()), QString::fromLatin1(C.Time));
        EXPECT_EQ(DateTimeToStr(C.Value, DotSettings()), QString::fromLatin1(C.DateTime));
    }
    // Uses the long time format, with seconds, on a 12-hour clock, and the separators of the comma
    // record.
    EXPECT_EQ(DateTimeToStr(DT(2024, 1, 15, 21, 5), CommaSettings()),
              QStringLiteral("01-15-2024 9.05.00 pm"));
}

// ---------------------------------------------------------------------------------------------

TEST(FormatStrToFloat, AcceptedAndRejectedTexts)
{
    struct Case {
        // The four fields after the text give the outcome under each record, because a text may be
        // valid in one and not in the other: "1.5" is refused when ',' is the decimal separator,
        // while "1e3" holds no separator and is accepted by both.
        const char* Text;
        bool DotOk;
        double DotValue;
        bool CommaOk;
        double CommaValue;
    };
    // Blanks around the number are allowed, a tab or a blank inside is not. A digit is needed on
    // one side of the separator at least, so ".5" and "5." pass and "." does not. Too small a
    // number becomes 0, but one too large is refused. "INF" is refused although FloatToStr writes
    // it, so infinities do not make the round trip.
    const Case Cases[] = {
        {"1.5", true, 1.5, false, 0},
        {"1,5", false, 0, true, 1.5},
        {"  -12.25  ", true, -12.25, false, 0},
        {"  -12,25  ", false, 0, true, -12.25},
        {"+7", true, 7, true, 7},
        {"1e3", true, 1000, true, 1000},
        {"1.5E-2", true, 0.015, false, 0},
        {"2,5e+2", false, 0, true, 250},
        {".5", true, 0.5, false, 0},
        {"5.", true, 5, false, 0},
        {"007", true, 7, true, 7},
        {"1e-400", true, 0, true, 0},
        {"0.1", true, 0.1, false, 0},
        // No thousands separators, no hexadecimal, no other blanks.
        {"1,234.5", false, 0, false, 0},
        {"1.234,5", false, 0, false, 0},
        {"0x10", false, 0, false, 0},
        {"", false, 0, false, 0},
        {"   ", false, 0, false, 0},
        {"abc", false, 0, false, 0},
        {".", false, 0, false, 0},
        {"-", false, 0, false, 0},
        {"1e", false, 0, false, 0},
        {"1e+", false, 0, false, 0},
        {"e5", false, 0, false, 0},
        {"- 1", false, 0, false, 0},
        {"1 2", false, 0, false, 0},
        {"1.2.3", false, 0, false, 0},
        {"\t1", false, 0, false, 0},
        {"1e400", false, 0, false, 0},
        {"INF", false, 0, false, 0},
    };
    const TFormatSettings Dot = DotSettings(), Comma = CommaSettings();
    for (const Case& C : Cases) {
        SCOPED_TRACE(testing::Message() << "\"" << C.Text << "\"");
        const QString Text = QString::fromLatin1(C.Text);
        const std::pair<const TFormatSettings*, std::pair<bool, double>> Runs[] = {
            {&Dot, {C.DotOk, C.DotValue}}, {&Comma, {C.CommaOk, C.CommaValue}}};
        for (const auto& [Settings, Expected] : Runs) {
            SCOPED_TRACE(Settings == &Dot ? "dot" : "comma");
            // No accepted row gives 99, so both a missing write on success and an unwanted write
            // on failure are noticed.
            double Value = 99;
            EXPECT_EQ(TryStrToFloat(Text, Value, *Settings), Expected.first);
            if (Expected.first) {
                EXPECT_DOUBLE_EQ(Value, Expected.second);
                EXPECT_DOUBLE_EQ(StrToFloat(Text, *Settings), Expected.second);
            } else {
                EXPECT_EQ(Value, 99);
                EXPECT_EQ(StrToFloatDef(Text, -1, *Settings), -1);
                ExpectConvertError(
                    [&] { StrToFloat(Text, *Settings); },
                    QStringLiteral("'%1' is not a valid floating point value").arg(Text));
            }
        }
    }
}

TEST(FormatStrToFloat, ReadsBackWhatFloatToStrWrites)
{
    const double Values[] = {0.1, -2.5, 1.0 / 3, 123456789.125, 1.5e-7, 6.02214076e23, -1e-300};
    for (const TFormatSettings& S : {DotSettings(), CommaSettings()})
        for (double V : Values) {
            SCOPED_TRACE(V);
            // Fifteen digits keep a number to within 5 parts in 10^15, so equality cannot be asked
            // of 1.0 / 3. The tolerance is twice that and scales with the value, which keeps it
            // meaningful for -1e-300 as well.
            EXPECT_NEAR(StrToFloat(FloatToStr(V, S), S), V, std::fabs(V) * 1e-14);
        }
}

TEST(FormatStrToInt, AcceptedAndRejectedTexts)
{
    struct Case {
        const char* Text;
        bool Ok;
        int Value;
    };
    // Blanks may lead but not follow, so "  42" passes and "42 " fails. '$', "0x" and "x" start a
    // hexadecimal number, and a sign may stand before them. Decimal texts are held to the signed
    // range, while hexadecimal ones give the bit pattern: "2147483648" is refused, but "$80000000"
    // is the lowest int. A ninth significant digit is too many. The lowest int is written as a
    // subtraction because 2147483648 is not an int literal.
    const Case Cases[] = {
        {"123", true, 123},
        {"  42", true, 42},
        {"+5", true, 5},
        {"-17", true, -17},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"$FF", true, 255},
        {"$ff", true, 255},
        {"0x1f", true, 31},
        {"0X1F", true, 31},
        {"x10", true, 16},
        {"-$10", true, -16},
        // Hexadecimal may fill the 32 bits.
        {"$FFFFFFFF", true, -1},
        {"$80000000", true, -2147483647 - 1},
        {"0007", true, 7},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"$100000000", false, 0},
        {"42 ", false, 0},
        {"", false, 0},
        {" ", false, 0},
        {"-", false, 0},
        {"1.0", false, 0},
        {"1e3", false, 0},
        {"abc", false, 0},
        {"0x", false, 0},
        {"$", false, 0},
        {"$G", false, 0},
        {"1,000", false, 0},
        {"- 1", false, 0},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(testing::Message() << "\"" << C.Text << "\"");
        const QString Text = QString::fromLatin1(C.Text);
        // A value no row expects, which a refused text must leave standing.
        int Value = 99;
        EXPECT_EQ(TryStrToInt(Text, Value), C.Ok);
        if (C.Ok) {
            EXPECT_EQ(Value, C.Value);
            EXPECT_EQ(StrToInt(Text), C.Value);
        } else {
            EXPECT_EQ(Value, 99);
            EXPECT_EQ(StrToIntDef(Text, -3), -3);
            ExpectConvertError([&] { StrToInt(Text); },
                               QStringLiteral("'%1' is not a valid integer value").arg(Text));
        }
    }
}

TEST(FormatStrToInt, SixtyFourBitTexts)
{
    struct Case {
        const char* Text;
        bool Ok;
        qint64 Value;
    };
    // The width decides the sign of hexadecimal texts: "$FFFFFFFF" is 4294967295 here but -1 in
    // StrToInt, and sixteen F are needed to get -1. A 1 followed by sixteen zeros needs 65 bits
    // and is refused.
    const Case Cases[] = {
        {"9223372036854775807", true, 9223372036854775807LL},
        {"-9223372036854775808", true, -9223372036854775807LL - 1},
        {"2147483648", true, 2147483648LL},
        {"$FFFFFFFF", true, 4294967295LL},
        {"$FFFFFFFFFFFFFFFF", true, -1},
        {" -0x10", true, -16},
        {"9223372036854775808", false, 0},
        {"$10000000000000000", false, 0},
        {"99999999999999999999", false, 0},
        {"12a", false, 0},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Text);
        const QString Text = QString::fromLatin1(C.Text);
        qint64 Value = 99;
        EXPECT_EQ(TryStrToInt64(Text, Value), C.Ok);
        if (C.Ok) {
            EXPECT_EQ(Value, C.Value);
            EXPECT_EQ(StrToInt64(Text), C.Value);
        } else {
            EXPECT_EQ(Value, 99);
            EXPECT_EQ(StrToInt64Def(Text, -3), -3);
            ExpectConvertError([&] { StrToInt64(Text); },
                               QStringLiteral("'%1' is not a valid integer value").arg(Text));
        }
    }
}

TEST(FormatIntToStr, DecimalAndHexadecimal)
{
    EXPECT_EQ(IntToStr(0), QStringLiteral("0"));
    EXPECT_EQ(IntToStr(-5), QStringLiteral("-5"));
    EXPECT_EQ(IntToStr(qint64(-9223372036854775807LL - 1)),
              QStringLiteral("-9223372036854775808"));
    EXPECT_EQ(UIntToStr(18446744073709551615ULL), QStringLiteral("18446744073709551615"));
    struct Case {
        QString Got;
        const char* Expected;
    };
    // The second argument is a least number of digits, not a limit. Negative numbers are written
    // in the width of the argument's type, so -1 gives four F as a short, eight as an int and
    // sixteen as a qint64; changing a caller's type therefore changes the text. Without a count an
    // int is filled to eight digits.
    const Case Cases[] = {
        {IntToHex(255, 4), "00FF"},
        {IntToHex(255, 1), "FF"},
        {IntToHex(0, 0), "0"},
        {IntToHex(0x1234ABCD, 0), "1234ABCD"},
        {IntToHex(-1, 2), "FFFFFFFF"},
        {IntToHex(qint64(-1), 2), "FFFFFFFFFFFFFFFF"},
        {IntToHex(short(-1), 2), "FFFF"},
        {IntToHex(qint64(0xABC), 8), "00000ABC"},
        {IntToHex(7), "00000007"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Expected);
        EXPECT_EQ(C.Got, QString::fromLatin1(C.Expected));
    }
}

// ---------------------------------------------------------------------------------------------

TEST(FormatStrToDate, FieldOrderAndSeparatorOfTheSettings)
{
    // A text without a year is read as a date of the current year, so the expected values have to
    // be worked out when the test runs.
    const int ThisYear = QDate::currentDate().year();
    struct Case {
        const char* Text;
        TDateTime Dot;   // -1e9: rejected
        TDateTime Comma;
    };
    // The marker has to lie outside the valid dates, because small and negative numbers are real
    // results here: -1 is 29 December 1899 and 0 the day after.
    const TDateTime No = -1e9;
    // The order of the fields comes from ShortDateFormat, so "5/2/2024" is 5 February and
    // "5-2-2024" under the comma record is 2 May. One separator may trail a complete date, but
    // "15/01/" fails. Blanks may surround the fields. Nothing is rearranged to make a text fit:
    // "2024/01/15" has 2024 in the place of the day and is refused. A time after the date belongs
    // to StrToDateTime.
    const Case Cases[] = {
        {"15/01/2024", DT(2024, 1, 15), No},
        {"01-15-2024", No, DT(2024, 1, 15)},
        {"5/2/2024", DT(2024, 2, 5), No},
        {"5-2-2024", No, DT(2024, 5, 2)},
        {" 5 / 2 / 2024 ", DT(2024, 2, 5), No},
        {"15/01/2024/", DT(2024, 1, 15), No},
        {"29/02/2024", DT(2024, 2, 29), No},
        {"02-29-2000", No, DT(2000, 2, 29)},
        {"29/02/2000", DT(2000, 2, 29), No},
        {"29/12/1899", -1, No},
        {"30/12/1899", 0, No},
        {"01/01/0001", DT(1, 1, 1), No},
        {"15/01/24", DT(2024, 1, 15), No},
        {"15/01", DT(ThisYear, 1, 15), No},
        {"01-15", No, DT(ThisYear, 1, 15)},
        {"29/02/2023", No, No},
        {"29/02/1900", No, No},
        {"02-29-1900", No, No},
        {"31/04/2024", No, No},
        {"00/01/2024", No, No},
        {"15/13/2024", No, No},
        {"2024/01/15", No, No},
        {"15/01/2024 10:30", No, No},
        {"15/01/2024x", No, No},
        {"15.01.2024", No, No},
        {"15", No, No},
        {"15/", No, No},
        {"15/01/", No, No},
        {"/01/2024", No, No},
        {"", No, No},
        {"abc", No, No},
        {"15/01/20245", No, No},
    };
    const TFormatSettings Dot = DotSettings(), Comma = CommaSettings();
    for (const Case& C : Cases) {
        SCOPED_TRACE(testing::Message() << "\"" << C.Text << "\"");
        const QString Text = QString::fromLatin1(C.Text);
        const std::pair<const TFormatSettings*, TDateTime> Runs[] = {{&Dot, C.Dot},
                                                                     {&Comma, C.Comma}};
        for (const auto& [Settings, Expected] : Runs) {
            SCOPED_TRACE(Settings == &Dot ? "dd/mm/yyyy" : "mm-dd-yyyy");
            TDateTime Value = 123;
            EXPECT_EQ(TryStrToDate(Text, Value, *Settings), Expected != No);
            if (Expected != No) {
                EXPECT_EQ(Value, Expected);
                EXPECT_EQ(StrToDate(Text, *Settings), Expected);
            } else {
                // The preset 123 has to be untouched after a refusal.
                EXPECT_EQ(Value, 123);
                EXPECT_EQ(StrToDateDef(Text, 7, *Settings), 7);
                ExpectConvertError([&] { StrToDate(Text, *Settings); },
                                   QStringLiteral("'%1' is not a valid date").arg(Text));
            }
        }
    }
}

TEST(FormatStrToDate, YearFirstFormats)
{
    TFormatSettings S = DotSettings();
    // Only the order of the letters changes; the separator still comes from the record and is '/'.
    S.ShortDateFormat = QStringLiteral("yyyy/mm/dd");
    EXPECT_EQ(StrToDate(QStringLiteral("2024/01/15"), S), DT(2024, 1, 15));
    // With the year first, 24 is taken as a short year and completed to 2024, not as a day.
    EXPECT_EQ(StrToDate(QStringLiteral("24/1/15"), S), DT(2024, 1, 15));
    // Without a year the text is month and day.
    EXPECT_EQ(StrToDate(QStringLiteral("1/15"), S), DT(QDate::currentDate().year(), 1, 15));
    TDateTime Value = 0;
    // Under this order 15 would be the year and 2024 the day, so the text is refused.
    EXPECT_FALSE(TryStrToDate(QStringLiteral("15/01/2024"), Value, S));
}

TEST(FormatStrToDate, TwoDigitYearWindow)
{
    const int ThisYear = QDate::currentDate().year();
    TFormatSettings S = DotSettings();
    struct Case {
        int Window;
        // Only Year % 100 reaches the text. ThisYear + 50 and ThisYear - 50 differ by 100 and so
        // type the same two digits, which is how the rows probe both ends of the window.
        int Year;      // the full year whose last two digits are typed
        int Expected;
    };
    // A window of n covers the hundred years that begin n years back. If the current year were
    // 2024, window 50 would run from 1974 to 2073, so 74 would mean 1974 and 73 would mean 2073;
    // window 10 would run from 2014 to 2113.
    const Case Cases[] = {
        // Window 50: from 50 years back (inclusive) to 49 years ahead.
        {50, ThisYear, ThisYear},
        {50, ThisYear + 1, ThisYear + 1},
        {50, ThisYear + 49, ThisYear + 49},
        {50, ThisYear - 49, ThisYear - 49},
        {50, ThisYear - 50, ThisYear - 50},
        {50, ThisYear + 50, ThisYear - 50},
        {10, ThisYear + 89, ThisYear + 89},
        {10, ThisYear - 11, ThisYear + 89},
        // Window 0: the century of the current year.
        {0, ThisYear / 100 * 100 + 5, ThisYear / 100 * 100 + 5},
        {0, ThisYear / 100 * 100 + 99, ThisYear / 100 * 100 + 99},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(testing::Message() << "window " << C.Window << " year " << C.Year);
        S.TwoDigitYearCenturyWindow = C.Window;
        // Padded to two digits, so the year 2005 is typed as "05" and not as a single digit.
        const QString Text = QStringLiteral("10/06/%1").arg(C.Year % 100, 2, 10, QLatin1Char('0'));
        EXPECT_EQ(StrToDate(Text, S), DT(C.Expected, 6, 10));
    }
    // Three or four digits are taken as written.
    S.TwoDigitYearCenturyWindow = 50;
    // A third digit switches the window off, so "024" is the year 24 although "24" would be
    // completed to a full year.
    EXPECT_EQ(StrToDate(QStringLiteral("10/06/024"), S), DT(24, 6, 10));
    EXPECT_EQ(StrToDate(QStringLiteral("10/06/0024"), S), DT(24, 6, 10));
}

TEST(FormatStrToTime, AcceptedAndRejectedTexts)
{
    struct Case {
        const char* Text;
        // Points at one of the two records below, which are declared before the table so that
        // their addresses can be stored in it.
        const TFormatSettings* Settings;
        bool Ok;
        int H, N, S, MS;
    };
    const TFormatSettings Dot = DotSettings(), Comma = CommaSettings();
    // With a mark for morning or afternoon the hour must be 1 to 12: "12:00 AM" is hour 0, "12:00
    // pm" stays 12, and both "13:00 PM" and "0:30 AM" are refused. The mark may come first, may
    // touch the digits, and its case does not matter. The digits after the decimal separator are a
    // count, not a fraction: ".5" is 5 milliseconds, not 500. Under the comma record '.' separates
    // the time fields and ',' the milliseconds.
    const Case Cases[] = {
        {"10:30", &Dot, true, 10, 30, 0, 0},
        {" 10:30:15 ", &Dot, true, 10, 30, 15, 0},
        {"9", &Dot, true, 9, 0, 0, 0},
        {"10:30 PM", &Dot, true, 22, 30, 0, 0},
        {"10:30pm", &Dot, true, 22, 30, 0, 0},
        {"12:00 AM", &Dot, true, 0, 0, 0, 0},
        {"12:00 pm", &Dot, true, 12, 0, 0, 0},
        {"PM 3:15", &Dot, true, 15, 15, 0, 0},
        // Digits after the decimal separator are milliseconds as written.
        {"10:30:15.250", &Dot, true, 10, 30, 15, 250},
        {"10:30:15.5", &Dot, true, 10, 30, 15, 5},
        {"23:59:59", &Dot, true, 23, 59, 59, 0},
        {"10.30", &Comma, true, 10, 30, 0, 0},
        {"10.30.15,250", &Comma, true, 10, 30, 15, 250},
        {"3.15 pm", &Comma, true, 15, 15, 0, 0},
        {"3.15 PM", &Comma, true, 15, 15, 0, 0},
        {"13:00 PM", &Dot, false, 0, 0, 0, 0},
        {"0:30 AM", &Dot, false, 0, 0, 0, 0},
        {"24:00", &Dot, false, 0, 0, 0, 0},
        {"10:60", &Dot, false, 0, 0, 0, 0},
        {"10:30:60", &Dot, false, 0, 0, 0, 0},
        {"10:", &Dot, false, 0, 0, 0, 0},
        {"10:30:", &Dot, false, 0, 0, 0, 0},
        {"10:30 XM", &Dot, false, 0, 0, 0, 0},
        {"10:30", &Comma, false, 0, 0, 0, 0},
        {"abc", &Dot, false, 0, 0, 0, 0},
        {"", &Dot, false, 0, 0, 0, 0},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(testing::Message() << "\"" << C.Text << "\"");
        const QString Text = QString::fromLatin1(C.Text);
        // A time of day lies below 1, so 3 cannot be the result of a successful read.
        TDateTime Value = 3;
        EXPECT_EQ(TryStrToTime(Text, Value, *C.Settings), C.Ok);
        if (C.Ok) {
            EXPECT_DOUBLE_EQ(Value, EncodeTime(C.H, C.N, C.S, C.MS));
            EXPECT_DOUBLE_EQ(StrToTime(Text, *C.Settings), Value);
        } else {
            EXPECT_EQ(Value, 3);
            EXPECT_EQ(StrToTimeDef(Text, 0.5, *C.Settings), 0.5);
            ExpectConvertError([&] { StrToTime(Text, *C.Settings); },
                               QStringLiteral("'%1' is not a valid time").arg(Text));
        }
    }
}

TEST(FormatStrToDateTime, DateThenOptionalTime)
{
    // Far outside the valid dates, since -1.25 and the pure time near 0.4375 are real results in
    // this table.
    const TDateTime No = -1e9;
    struct Case {
        const char* Text;
        TDateTime Dot;
        TDateTime Comma;
    };
    // A text with just a time is accepted and falls on day 0, so "10:30" equals EncodeTime(10, 30,
    // 0, 0). A date before the epoch has its time subtracted: "29/12/1899 06:00" is -1 - 0.25. One
    // bad part refuses the whole text, as with hour 25 or 31 February, and nothing may follow the
    // time.
    const Case Cases[] = {
        {"15/01/2024 10:30", DT(2024, 1, 15, 10, 30), No},
        {"01-15-2024 10.30", No, DT(2024, 1, 15, 10, 30)},
        {"15/01/2024", DT(2024, 1, 15), No},
        {"15/01/2024 10:30:15 PM", DT(2024, 1, 15, 22, 30, 15), No},
        {"01-15-2024 10.30.15 pm", No, DT(2024, 1, 15, 22, 30, 15)},
        {"10:30", EncodeTime(10, 30, 0, 0), No},
        {"29/12/1899 06:00", -1.25, No},
        {"15/01 08:00", DT(QDate::currentDate().year(), 1, 15, 8), No},
        {"15/01/2024 25:00", No, No},
        {"15/01/2024 10:30 x", No, No},
        {"15/01/2024x", No, No},
        {"31/02/2024 10:30", No, No},
        {"", No, No},
        {"x", No, No},
    };
    const TFormatSettings Dot = DotSettings(), Comma = CommaSettings();
    for (const Case& C : Cases) {
        SCOPED_TRACE(testing::Message() << "\"" << C.Text << "\"");
        const QString Text = QString::fromLatin1(C.Text);
        const std::pair<const TFormatSettings*, TDateTime> Runs[] = {{&Dot, C.Dot},
                                                                     {&Comma, C.Comma}};
        for (const auto& [Settings, Expected] : Runs) {
            SCOPED_TRACE(Settings == &Dot ? "dot" : "comma");
            TDateTime Value = 123;
            EXPECT_EQ(TryStrToDateTime(Text, Value, *Settings), Expected != No);
            if (Expected != No) {
                EXPECT_DOUBLE_EQ(Value, Expected);
                EXPECT_DOUBLE_EQ(StrToDateTime(Text, *Settings), Expected);
            } else {
                EXPECT_EQ(Value, 123);
                EXPECT_EQ(StrToDateTimeDef(Text, 7, *Settings), 7);
                ExpectConvertError([&] { StrToDateTime(Text, *Settings); },
                                   QStringLiteral("'%1' is not a valid date and time").arg(Text));
            }
        }
    }
}

TEST(FormatStrToDateTime, ReadsBackWhatDateTimeToStrWrites)
{
    // Whole seconds only, because the long time formats of both records stop at seconds and would
    // lose milliseconds. The values include midnight, whose text has no time, an afternoon hour
    // that the comma record writes with "pm", and a day before the epoch.
    const TDateTime Values[] = {DT(2024, 1, 15), DT(2024, 2, 29, 23, 59, 59), DT(1899, 12, 29, 6),
                                DT(1999, 12, 31, 12, 0, 1)};
    for (const TFormatSettings& S : {DotSettings(), CommaSettings()})
        for (TDateTime V : Values) {
            SCOPED_TRACE(DateTimeToStr(V, S).toStdString());
            EXPECT_DOUBLE_EQ(StrToDateTime(DateTimeToStr(V, S), S), V);
        }
}

// ---------------------------------------------------------------------------------------------

TEST(FormatSettingsRecord, ProcessWideRecordIsTheDefault)
{
    ProcessSettingsGuard Guard;
    // FormatSettings() returns the record itself, so this assignment changes the result of each
    // later call that passes no settings, until the guard restores it.
    FormatSettings() = CommaSettings();
    EXPECT_EQ(FloatToStr(1.5), QStringLiteral("1,5"));
    EXPECT_EQ(FormatFloat(QStringLiteral("#,##0.00"), 1234.5), QStringLiteral("1.234,50"));
    EXPECT_EQ(Format(QStringLiteral("%.1f"), {2.25}), QStringLiteral("2,3"));
    EXPECT_EQ(DateToStr(DT(2024, 1, 15)), QStringLiteral("01-15-2024"));
    EXPECT_EQ(StrToFloat(QStringLiteral("2,5")), 2.5);
    EXPECT_EQ(StrToDate(QStringLiteral("01-15-2024")), DT(2024, 1, 15));
    // A session's own copy is not touched by the process-wide record.
    const TFormatSettings Session = DotSettings();
    EXPECT_EQ(FloatToStr(1.5, Session), QStringLiteral("1.5"));
    // Invariant() does not read the process-wide record, which uses ',' at this point.
    EXPECT_EQ(TFormatSettings::Invariant().DecimalSeparator, u'.');
}

TEST(FormatSettingsRecord, InvariantDefaults)
{
    const TFormatSettings S = TFormatSettings::Invariant();
    EXPECT_EQ(S.DateSeparator, u'/');
    EXPECT_EQ(S.TimeSeparator, u':');
    EXPECT_EQ(S.DecimalSeparator, u'.');
    EXPECT_EQ(S.ThousandSeparator, u',');
    EXPECT_EQ(S.ShortDateFormat, QStringLiteral("dd/mm/yyyy"));
    EXPECT_EQ(S.LongTimeFormat, QStringLiteral("hh:nn:ss"));
    // Months are stored from index 0, so January is 0 and December 11. Days start with Sunday at
    // 0, one less than the number DayOfWeek gives.
    EXPECT_EQ(S.ShortMonthNames[0], QStringLiteral("Jan"));
    EXPECT_EQ(S.LongMonthNames[11], QStringLiteral("December"));
    EXPECT_EQ(S.ShortDayNames[0], QStringLiteral("Sun"));
    EXPECT_EQ(S.LongDayNames[6], QStringLiteral("Saturday"));
}

TEST(FormatSettingsRecord, FromLocaleFollowsTheLocale)
{
    struct Case {
        QLocale Locale;
        QChar Decimal, Thousand, DateSep, TimeSep;
        int CurrencyFormat, NegCurrFormat;
    };
    // The group separators of French and Finnish are the no-break spaces U+202F and U+00A0, which
    // are not equal to an ordinary blank. The currency numbers are those of
    // EveryCurrencyPlacement: 0 and 0 give "$1.50" and "($1.50)", 3 and 8 give "1.50 $" and "-1.50
    // $", and 15 puts the negative amount in parentheses with the currency after it.
    const Case Cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), u'.', u',', u'/', u':', 0, 0},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), u'.', u',', u'/', u':', 0, 0},
        {QLocale(QLocale::German, QLocale::Germany), u',', u'.', u'.', u':', 3, 8},
        {QLocale(QLocale::French, QLocale::France), u',', QChar(0x202F), u'/', u':', 3, 15},
        {QLocale(QLocale::Finnish, QLocale::Finland), u',', QChar(0x00A0), u'.', u'.', 3, 8},
    };
    // The first date has single digits in day, month and hour, the second needs a 12-hour
    // conversion, and the third falls into hour 0 in another century.
    const TDateTime Dates[] = {DT(2024, 1, 5, 9, 7, 3), DT(2024, 11, 25, 15, 30, 59),
                               DT(1999, 12, 31, 0, 0, 1)};
    // Qt writes its own minus sign and no-break spaces where the record has '-' and blanks.
    auto Plain = [](QString Text, const QLocale& Locale) {
        Text.replace(Locale.negativeSign(), QStringLiteral("-"));
        Text.replace(QChar(0x00A0), u' ');
        Text.replace(QChar(0x202F), u' ');
        return Text;
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Locale.name().toStdString());
        const TFormatSettings S = TFormatSettings::FromLocale(C.Locale);
        EXPECT_EQ(S.DecimalSeparator, C.Decimal);
        EXPECT_EQ(S.ThousandSeparator, C.Thousand);
        EXPECT_EQ(S.DateSeparator, C.DateSep);
        EXPECT_EQ(S.TimeSeparator, C.TimeSep);
        EXPECT_EQ(S.CurrencyString, C.Locale.currencySymbol());
        EXPECT_EQ(S.CurrencyFormat, C.CurrencyFormat);
        EXPECT_EQ(S.NegCurrFormat, C.NegCurrFormat);
        EXPECT_EQ(S.CurrencyDecimals, 2);
        EXPECT_EQ(S.LongMonthNames[0], C.Locale.monthName(1, QLocale::LongFormat));
        EXPECT_EQ(S.ShortMonthNames[11], C.Locale.monthName(12, QLocale::ShortFormat));
        // Qt counts weekdays from Monday as 1 to Sunday as 7, while the record starts with Sunday.
        // So Qt's 7 goes to index 0 and its 1 to index 1.
        EXPECT_EQ(S.LongDayNames[0], C.Locale.dayName(7, QLocale::LongFormat));
        EXPECT_EQ(S.ShortDayNames[1], C.Locale.dayName(1, QLocale::ShortFormat));
        // Qt writes the month as M and the record as m, so a capital left over would mean a
        // pattern that was not converted.
        EXPECT_FALSE(S.ShortDateFormat.contains(u'M'));
        // The converted formats write what the locale writes, the short date with four-digit
        // years.
        QString ShortDate = C.Locale.dateFormat(QLocale::ShortFormat);
        // The record writes four-digit years, so the locale's pattern is widened before comparing.
        // The conditions around yy leave an existing yyyy alone; without them it would become
        // eight letters. German dd.MM.yy turns into dd.MM.yyyy.
        ShortDate.replace(QRegularExpression(QStringLiteral("(?<!y)yy(?!y)")), QStringLiteral("yyyy"));
        for (TDateTime V : Dates) {
            const QDateTime Q = DateTimeToQDateTime(V);
            EXPECT_EQ(FormatDateTime(S.ShortDateFormat, V, S), C.Locale.toString(Q.date(), ShortDate));
            EXPECT_EQ(FormatDateTime(S.LongDateFormat, V, S),
                      C.Locale.toString(Q.date(), QLocale::LongFormat));
            EXPECT_EQ(FormatDateTime(S.ShortTimeFormat, V, S),
                      C.Locale.toString(Q.time(), QLocale::ShortFormat));
            // Reads the locale's own text, unlike the comparisons above. Where it has two-digit
            // years, TwoDigitYearCenturyWindow has to find the right century, for 1999 as well as
            // for 2024.
            EXPECT_DOUBLE_EQ(StrToDate(C.Locale.toString(Q.date(), QLocale::ShortFormat), S),
                             DateOf(V));
        }
        // Both signs are needed, since positive and negative amounts are laid out by different
        // fields of the record.
        for (double Amount : {-1234.5, 1234.5})
            EXPECT_EQ(Plain(FloatToStrF(Amount, ffCurrency, 15, 2, S), C.Locale),
                      Plain(C.Locale.toCurrencyString(Amount), C.Locale));
        EXPECT_EQ(FloatToStrF(1234567.25, ffNumber, 15, 2, S),
                  C.Locale.toString(1234567.25, 'f', 2));
        // StrToFloat refuses thousands separators, so the text is made without them. The option is
        // set on a copy, which leaves the table's locale with its grouping.
        QLocale NoGroups = C.Locale;
        NoGroups.setNumberOptions(QLocale::OmitGroupSeparator);
        EXPECT_DOUBLE_EQ(StrToFloat(Plain(NoGroups.toString(-1234.25, 'f', 2), C.Locale), S),
                         -1234.25);
    }
}

// What the record of a locale writes as a date it reads back, the short date in digits with a
// four-digit year: the locale of servers and containers (C, which C.UTF-8 names, with month names
// in its own short date "d MMM yyyy"), US English (M/d/yy, a 12-hour clock), British English and
// German (dd.MM.yy), and whatever the system gives this process.
TEST(FormatSettingsRecord, TheDatesALocaleRecordWritesReadBack)
{
    struct Case {
        QLocale Locale;
        // Null marks the system's locale, whose texts cannot be known in advance; for it just the
        // reading back is checked.
        const char* ShortDate;
        QChar DateSep;
        const char* DateTimeText; // of 6 May 2024 17:08:09
        const char* DummyDate;    // 1 January 1900
    };
    const Case Cases[] = {
        {QLocale::c(), "dd/mm/yyyy", u'/', "06/05/2024 17:08:09", "01/01/1900"},
        {QLocale(QStringLiteral("C.UTF-8")), "dd/mm/yyyy", u'/', "06/05/2024 17:08:09", "01/01/1900"},
        {QLocale(QStringLiteral("en_US")), "m/d/yyyy", u'/', "5/6/2024 5:08:09 PM", "1/1/1900"},
        {QLocale(QStringLiteral("en_GB")), "dd/mm/yyyy", u'/', "06/05/2024 17:08:09", "01/01/1900"},
        {QLocale(QStringLiteral("de_DE")), "dd/mm/yyyy", u'.', "06.05.2024 17:08:09", "01.01.1900"},
        {QLocale::system(), nullptr, QChar(), nullptr, nullptr},
    };
    // Date() and Now() are taken from the running clock, so the day tested changes from run to
    // run. The fixed values add 1 January 1900 at midnight and one second later, which differ in
    // whether a time is written.
    const TDateTime Values[] = {Date(), Now(), DT(2024, 5, 6, 17, 8, 9), DT(1900, 1, 1),
                                DT(1900, 1, 1, 0, 0, 1), DT(2026, 12, 27, 23, 59, 59)};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Locale.name().toStdString() + " " + C.Locale.dateFormat(QLocale::ShortFormat).toStdString());
        const TFormatSettings S = TFormatSettings::FromLocale(C.Locale);
        if (C.ShortDate) {
            EXPECT_EQ(S.ShortDateFormat.toStdString(), C.ShortDate);
            EXPECT_EQ(S.DateSeparator, C.DateSep);
            EXPECT_EQ(DateTimeToStr(DT(2024, 5, 6, 17, 8, 9), S).toStdString(), C.DateTimeText);
            EXPECT_EQ(DateToStr(DT(1900, 1, 1), S).toStdString(), C.DummyDate);
        }
        for (TDateTime V : Values) {
            // To the second: the long time has no milliseconds.
            const TDateTime Second = std::round(V * SecsPerDay) / SecsPerDay;
            // The date text is made from V and compared with DateOf(V), not with the value rounded
            // to seconds, because in the last half second of a day that rounding would move on to
            // the next date.
            const QString DateText = DateToStr(V, S);
            const QString Text = DateTimeToStr(Second, S);
            SCOPED_TRACE(Text.toStdString());
            TDateTime Back = -1;
            EXPECT_TRUE(TryStrToDate(DateText, Back, S) && Back == DateOf(V)) << DateText.toStdString();
            // Half a millisecond absorbs the error of dividing by the seconds of a day, but is far
            // too small to hide a lost second.
            EXPECT_TRUE(TryStrToDateTime(Text, Back, S) && std::abs(Back - Second) < 0.5 / MSecsPerDay);
            // Reads a 24-hour text under each record, also where the long time format writes a
            // 12-hour one: US English has to accept 17:08:09 as well as 5:08:09 PM.
            EXPECT_TRUE(TryStrToDateTime(FormatDateTime(S.ShortDateFormat + QStringLiteral(" hh:nn:ss"), Second, S), Back, S)
                        && std::abs(Back - Second) < 0.5 / MSecsPerDay);
        }
    }
    // Under a registration that runs this process under a locale (QV_TEST_LOCALE), that locale is
    // what the system gives the program, and the process record is made from it.
    const QString Named = qEnvironmentVariable("QV_TEST_LOCALE");
    // Without the variable this part is skipped, so an ordinary run does not depend on the
    // machine's locale.
    if (!Named.isEmpty()) {
        const QLocale Locale(Named);
        const QLocale System = QLocale::system();
        EXPECT_EQ(System.name().toStdString(), Locale.name().toStdString());
        EXPECT_EQ(System.dateFormat(QLocale::ShortFormat).toStdString(), Locale.dateFormat(QLocale::ShortFormat).toStdString());
        EXPECT_EQ(System.timeFormat(QLocale::LongFormat).toStdString(), Locale.timeFormat(QLocale::LongFormat).toStdString());
        const TFormatSettings Made = TFormatSettings::FromLocale(Locale);
        // Looks at the process record as it stands, without setting it here. The check therefore
        // relies on the earlier tests having restored it, which is what ProcessSettingsGuard is
        // for.
        EXPECT_EQ(FormatSettings().ShortDateFormat.toStdString(), Made.ShortDateFormat.toStdString());
        EXPECT_EQ(FormatSettings().LongTimeFormat.toStdString(), Made.LongTimeFormat.toStdString());
    }
}

// Every locale Qt knows: the dates and date-times its record writes read back.
TEST(FormatSettingsRecord, EveryLocaleReadsBackItsDates)
{
    // Whole seconds, because times are written to the second; the last value is midnight and
    // yields a text without a time.
    const TDateTime Values[] = {DT(2024, 5, 6, 7, 8, 9), DT(2026, 12, 27, 17, 30), DT(1900, 1, 1)};
    const QList<QLocale> Locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    // Guards the loop: with an empty or nearly empty list it would pass without having tested
    // anything.
    ASSERT_GT(Locales.size(), 100);
    for (const QLocale& L : Locales) {
        const TFormatSettings S = TFormatSettings::FromLocale(L);
        for (TDateTime V : Values) {
            TDateTime Back = -1;
            const QString DateText = DateToStr(V, S);
            const QString Text = DateTimeToStr(V, S);
            // Dates are whole numbers and compared exactly, while the date-time below needs a
            // tolerance for its fraction. The && keeps a failed read, which leaves Back as it was,
            // from counting as a match.
            EXPECT_TRUE(TryStrToDate(DateText, Back, S) && Back == DateOf(V))
                << L.name().toStdString() << " " << DateText.toStdString();
            EXPECT_TRUE(TryStrToDateTime(Text, Back, S) && std::abs(Back - V) < 0.5 / MSecsPerDay)
                << L.name().toStdString() << " " << Text.toStdString();
        }
    }
}

// The short date of a Qt pattern: digits in the pattern's order, four-digit years, one separator.
TEST(FormatSettingsRecord, NumericShortDateOfAPattern)
{
    struct Case {
        // Wide characters, since some patterns hold direction marks and quoted Cyrillic or Chinese
        // words that the Latin-1 texts of the other tables cannot carry.
        const char16_t* Pattern;
        const char* Format;
        char16_t Separator;
    };
    // The format is written with '/' whatever the pattern uses, because '/' is the placeholder;
    // the real character is returned apart. So "dd.MM.yy" gives "dd/mm/yyyy" and '.'. A blank or
    // comma between fields is not taken as a separator and leaves '/', as in "MMM d, yyyy". "MMMM
    // yyyy" lacks a day and so falls back to the day-first format, like the empty pattern.
    const Case Cases[] = {
        {u"dd/MM/yyyy", "dd/mm/yyyy", u'/'},
        {u"M/d/yy", "m/d/yyyy", u'/'},
        {u"dd.MM.yy", "dd/mm/yyyy", u'.'},
        {u"yyyy-MM-dd", "yyyy/mm/dd", u'-'},
        {u"yy. M. d.", "yyyy/m/d", u'.'},
        // Month names: digits in the same order, two of them for day and month.
        {u"d MMM yyyy", "dd/mm/yyyy", u'/'},
        {u"dd-MMM-yy", "dd/mm/yyyy", u'-'},
        {u"MMM d, yyyy", "mm/dd/yyyy", u'/'},
        {u"yyyy MMMM d", "yyyy/mm/dd", u'/'},
        // A weekday name is no field; quoted words and direction marks are no separator.
        {u"ddd dd/MM/yyyy", "dd/mm/yyyy", u'/'},
        {u"d.MM.yy 'г'.", "d/mm/yyyy", u'.'},
        {u"d‏/M‏/yyyy", "d/m/yyyy", u'/'},
        {u"yyyy'年'M'月'd'日'", "yyyy/m/d", u'/'},
        // No order to follow.
        {u"", "dd/mm/yyyy", u'/'},
        {u"MMMM yyyy", "dd/mm/yyyy", u'/'},
    };
    for (const Case& C : Cases) {
        const QString Pattern = QString::fromUtf16(C.Pattern);
        SCOPED_TRACE(Pattern.toStdString());
        // Starts out as a null character, which no row expects, so the call has to set it even
        // when it falls back.
        QChar Separator;
        EXPECT_EQ(NumericShortDateFormat(Pattern, Separator).toStdString(), C.Format);
        EXPECT_EQ(Separator, QChar(C.Separator));
    }
}

TEST(FormatSettingsRecord, InitFromLocaleSetsTheProcessRecord)
{
    // Has to come first, because both calls below overwrite the record that later tests use
    // through the default argument.
    ProcessSettingsGuard Guard;
    InitFormatSettingsFromLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(FloatToStr(1.5), QStringLiteral("1,5"));
    // Index 2 is March; the umlaut shows that the names come from the locale and keep characters
    // outside ASCII.
    EXPECT_EQ(FormatSettings().LongMonthNames[2], QStringLiteral("März"));
    // Without an argument the system's locale is used. This second call also shows that the record
    // is replaced and the German values do not linger.
    InitFormatSettingsFromLocale();
    EXPECT_EQ(FormatSettings().DecimalSeparator,
              TFormatSettings::FromLocale(QLocale::system()).DecimalSeparator);
}
