// The evaluator's own number conversions give what the format module gives: read the same
// value from a text, write the same text for a value.

#include "UParseNumbers.h"

#include "Errors.h"
#include "Format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <random>
#include <vector>

namespace {

// Checks the evaluator's quick conversions in qveval against FloatToStr, FormatFloat,
// TryStrToFloat and StrToFloat, which serve as the reference. Values go out as general text and as
// mask text, and plain texts are read back into doubles, with the sign of zero compared as well.
// The tests change the decimal separator in the global FormatSettings, so the fixture starts each
// one from the invariant settings and puts the earlier ones back afterwards.
class NumbersTest : public ::testing::Test {
protected:
    // The member is initialised before the body runs, so Saved holds the settings from before the
    // invariant ones replace them.
    NumbersTest() : Saved(FormatSettings()) { FormatSettings() = TFormatSettings::Invariant(); }
    ~NumbersTest() override { FormatSettings() = Saved; }

    // Values of every kind the operators meet: amounts, binary fractions, tiny and huge values.
    static std::vector<double> SampleValues()
    {
        std::vector<double> v = {0.0,
                                 -0.0,
                                 1,
                                 -1,
                                 0.1,
                                 0.1 + 0.2,
                                 0.1 * 3,
                                 1.0 / 3,
                                 2.0 / 3,
                                 549.25,
                                 -6.5,
                                 1e-3,
                                 1.5e-4,
                                 1e-5,
                                 9.99999e-6,
                                 1.2345e-7,
                                 1e-22,
                                 1e-23,
                                 123456789012345.0,
                                 999999999999999.0,
                                 1e15,
                                 1234567890123456.0,
                                 1e16,
                                 1e20,
                                 1.7976931348623157e308,
                                 4.9e-324,
                                 0.999999999999999944,
                                 9.9999999999999995,
                                 0.05,
                                 2.675,
                                 1.005};
        // The fixed seed gives the same values on every run of a build, so a failing value can be
        // met again.
        std::mt19937_64 rng(20240601);
        std::uniform_int_distribution<int> exponent(-24, 24);
        std::uniform_real_distribution<double> mantissa(-10, 10);
        std::uniform_int_distribution<long long> cents(-100000000, 100000000);
        for (int i = 0; i < 4000; ++i) {
            // Drawing the exponent separately spreads the values over some 48 powers of ten; a
            // plain uniform range would hardly ever give a tiny one.
            v.push_back(mantissa(rng) * std::pow(10.0, exponent(rng)));
            v.push_back(double(cents(rng)) / 100);
            v.push_back(double(cents(rng)) / 100 * 3 + double(cents(rng)) / 1000);
            // Most sevenths have no finite decimal form, so their texts depend on rounding at the
            // last digit shown.
            v.push_back(double(cents(rng)) / 7);
        }
        return v;
    }

    TFormatSettings Saved;
};

TEST_F(NumbersTest, WritingMatchesTheFormatModule)
{
    const std::vector<double> values = SampleValues();
    for (const char sep : {'.', ','}) {
        FormatSettings().DecimalSeparator = QChar(QLatin1Char(sep));
        const TFormatSettings& fs = FormatSettings();
        for (double x : values) {
            SCOPED_TRACE(testing::Message() << x << " with " << sep);
            // ASSERT ends the test at the first difference; with some 16000 values, EXPECT could
            // flood the output.
            ASSERT_EQ(qveval::GeneralNumberText(x, fs), FloatToStr(x, fs));
            // This is the double that the general text stands for, not x itself: 0.1 * 3 is
            // 0.30000000000000004, is written 0.3, and so must come back as exactly 0.3.
            const double rounded = qveval::GeneralNumberValue(x);
            // The value of the text FloatToStr writes (the largest values round beyond the range).
            double read = 0;
            // With 15 digits the largest double becomes 1.79769313486232E308, which is above the
            // range, so there is no value to compare with.
            if (!TryStrToFloat(FloatToStr(x, fs), read, fs))
                continue;
            ASSERT_EQ(rounded, read);
            // The mask is applied to the rounded value. Applied to x it could show digits that the
            // general text has already dropped.
            ASSERT_EQ(qveval::MaskNumberText(x, fs), FormatFloat(qveval::kPlainNumberMask, rounded, fs));
            // Where MaskKeepsValue says yes, the mask text must read back to the same double. For
            // 1e-23 the mask text is 0, so a yes there would fail. A no is not checked further.
            if (qveval::MaskKeepsValue(x)) {
                ASSERT_EQ(StrToFloat(qveval::MaskNumberText(x, fs), fs), rounded);
            }
        }
    }
    // Only the texts are compared here, since NaN is not equal even to itself.
    for (double x : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(qveval::GeneralNumberText(x, FormatSettings()), FloatToStr(x));
        EXPECT_EQ(qveval::MaskNumberText(x, FormatSettings()), FormatFloat(qveval::kPlainNumberMask, x));
    }
}

// Amounts and ids below 10^7 with up to 8 decimals are written in one step; the values around
// the edges of that step (digit counts, the 8th decimal, 10^7, the exponent form below 1e-4)
// and their neighbouring doubles, which take the general way, give what the format module
// gives.
TEST_F(NumbersTest, AmountsAndTheirEdgesMatchTheFormatModule)
{
    // From 1234567.5 to 1234567.0078125 the fraction is halved each time, which gives one to seven
    // decimals that are exact in binary. Others sit on both sides of a limit, such as 0.0001 and
    // 0.00009999.
    std::vector<double> values = {0.0,        -0.0,        1,           -1,          9,           10,
                                  99,         100,         12345,       999999,      1000000,     9999999,
                                  10000000,   10000001,    -9999999,    123456789,   2147483647,  4294967296.0,
                                  1e14,       999999999999999.0,        0.1,         0.12,        0.123,
                                  1.1234,     12.12345,    123.123456,  1234.1234567,
                                  12345.12345678,          0.123456789, 1.1234567891, 12.12345678912,
                                  123.123456789123,        1234.1234567891234,      0.123456789012345,
                                  9999999.99999999,        9999999.999999995,       9999999.9999999,
                                  0.99999999, 0.999999995, 0.999999999, 0.0001,     0.00010001,  0.00009999,
                                  0.0000999999, 0.00005,   0.00001,     1e-8,        1.5e-8,      5e-9,
                                  0.30000000000000004,     0.1 + 0.2,   1.005,       2.675,       549.25,
                                  -549.25,    -0.05,       -0.0001,     -0.00009999, 0.5,         1.5,
                                  2.5,        1234567.5,   1234567.25,  1234567.125, 1234567.0625,
                                  1234567.03125,           1234567.015625,          1234567.0078125};
    for (int k = 1; k <= 15; ++k) {
        const double p = std::pow(10.0, k);
        // For k = 3 this gives 999, 1000, 1001, 0.001, 0.005, 0.009, 0.999, 1.001, 7.999,
        // 1234567.001 and 123.456. Larger k passes the 8th decimal and 10^7.
        for (double x : {p - 1, p, p + 1, 1 / p, 5 / p, 9 / p, (p - 1) / p, 1 + 1 / p, 7 + (p - 1) / p,
                         1234567 + 1 / p, 123 + 456 / p}) {
            values.push_back(x);
            values.push_back(-x);
        }
    }
    // Every cent amount up to 1000 and a spread of larger ones, and their neighbours.
    for (int c = -100000; c <= 100000; ++c)
        values.push_back(double(c) / 100);
    // The step ends in 83, so the cents differ from one value to the next. The last amount is
    // 9999830.00, still below 10^7.
    for (long long c = 0; c < 1000000000LL; c += 999983)
        values.push_back(double(c) / 100);
    // The count is taken before the loop because the loop appends to the same vector; with
    // values.size() as the limit it would go on to neighbours of neighbours.
    const std::size_t base = values.size();
    // The first 200 values all get their neighbours, the long run of cent amounts just every 97th,
    // which keeps the test short.
    for (std::size_t i = 0; i < base; i += (i < 200 ? 1 : 97)) {
        values.push_back(std::nextafter(values[i], 1e300));
        values.push_back(std::nextafter(values[i], -1e300));
    }
    for (const char sep : {'.', ','}) {
        FormatSettings().DecimalSeparator = QChar(QLatin1Char(sep));
        const TFormatSettings& fs = FormatSettings();
        // Declared outside the loop so that it still holds the previous text. A short text written
        // after a longer one would show any characters left over.
        QString reused; // written over, as the evaluator reuses its storage
        for (double x : values) {
            // Neighbouring doubles look alike with fewer than 17 digits, and the message would not
            // tell which one failed.
            SCOPED_TRACE(testing::Message() << std::setprecision(17) << x << " with " << sep);
            ASSERT_EQ(qveval::GeneralNumberText(x, fs), FloatToStr(x, fs));
            qveval::GeneralNumberText(x, fs, reused);
            ASSERT_EQ(reused, FloatToStr(x, fs));
            const QString mask = FormatFloat(qveval::kPlainNumberMask, qveval::GeneralNumberValue(x), fs);
            ASSERT_EQ(qveval::MaskNumberText(x, fs), mask);
            qveval::MaskNumberText(x, fs, reused);
            ASSERT_EQ(reused, mask);
        }
    }
}

TEST_F(NumbersTest, ShownDigitsAreTheMeaningfulOnes)
{
    // The expected texts are written out here, so an error shared by the evaluator and the format
    // module would show. General text turns to the exponent form at 1e15, where the mask text
    // keeps plain digits. Negative zero loses its sign in both.
    const struct {
        double value;
        const char* general;
        const char* mask;
    } cases[] = {
        {0.1 * 3, "0.3", "0.3"},
        {1.0 / 3, "0.333333333333333", "0.333333333333333"},
        {1e15, "1E15", "1000000000000000"},
        {1.5e-7, "1.5E-7", "0.00000015"},
        {-2.5, "-2.5", "-2.5"},
        {-0.0, "0", "0"},
        {1e-23, "1E-23", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(qveval::GeneralNumberText(c.value, FormatSettings()), QString::fromLatin1(c.general));
        EXPECT_EQ(qveval::MaskNumberText(c.value, FormatSettings()), QString::fromLatin1(c.mask));
    }
}

TEST_F(NumbersTest, ReadingMatchesTheFormatModule)
{
    // 9007199254740993 is 2^53 + 1, which no double can hold, so the reader has to round as
    // StrToFloat does. The forms 1. and .5 count as plain numbers.
    std::vector<QString> texts = {QStringLiteral("0"),     QStringLiteral("-0"),      QStringLiteral("007"),
                                  QStringLiteral("12"),    QStringLiteral("-3.25"),   QStringLiteral("1."),
                                  QStringLiteral(".5"),    QStringLiteral("-.5"),     QStringLiteral("0.000001"),
                                  QStringLiteral("123456789012345"), QStringLiteral("1234567890123456"),
                                  QStringLiteral("12345678901234567890"), QStringLiteral("0.1234567890123456789"),
                                  QStringLiteral("9007199254740993"), QStringLiteral("0.30000000000000004")};
    for (double x : SampleValues()) {
        texts.push_back(FloatToStr(x));
        texts.push_back(FormatFloat(QStringLiteral("0.######################"), x));
        texts.push_back(FormatFloat(QStringLiteral("0.00"), x));
    }
    for (const QString& t : texts) {
        SCOPED_TRACE(t.toStdString());
        double fast = 0;
        if (t.contains(u'E'))
            continue; // exponent forms are not plain
        // Very long digit strings may be left to the general reader.
        const bool parsed = qveval::ParsePlainNumber(t, u'.', fast);
        if (t.size() <= 60) {
            ASSERT_TRUE(parsed);
        } else if (!parsed) {
            // A long text may be refused but not misread: if it is parsed, its value is compared
            // like the others.
            continue;
        }
        EXPECT_EQ(fast, StrToFloat(t));
        // 0 and -0 compare equal, so the check above would miss a lost sign in a text like -0.
        EXPECT_EQ(std::signbit(fast), std::signbit(StrToFloat(t)));
    }
    FormatSettings().DecimalSeparator = u',';
    double v = 0;
    ASSERT_TRUE(qveval::ParsePlainNumber(QStringLiteral("-1234,5"), u',', v));
    EXPECT_EQ(v, -1234.5);
    // With a decimal comma the point must make the reader refuse; stopping there and giving 1234
    // would be a wrong value.
    EXPECT_FALSE(qveval::ParsePlainNumber(QStringLiteral("1234.5"), u',', v));
}

TEST_F(NumbersTest, TextsThatAreNotPlainNumbersAreLeftToTheGeneralReader)
{
    // The last text is made of Arabic-Indic digits, which Unicode counts as digits but the plain
    // reader must not accept.
    for (const char* t : {"", "-", ".", "-.", "+1", "1e5", "1E5", " 1", "1 ", "1,000", "1.2.3", "--1", "(1)", "1-",
                          "abc", "0x10", "١٢"}) {
        SCOPED_TRACE(t);
        // A refused text must leave the output as it was, and 42 is a value none of these texts
        // could give.
        double v = 42;
        EXPECT_FALSE(qveval::ParsePlainNumber(QString::fromUtf8(t), u'.', v));
        EXPECT_EQ(v, 42);
    }
}

} // namespace
