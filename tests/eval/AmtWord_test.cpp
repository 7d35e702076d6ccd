// Amounts in words in the lakh and the million systems, with the blanks the printed text has.

#include "EvalTestSupport.h"

namespace {

using AmtWordTest = EvalTest;

// The text is compared whole, so the doubled blanks before "and" and "only" are part of what is
// expected.
struct WordsCase {
    double amount;
    const char* words;
};

// The number is cut at 10000000, 100000 and 1000: 123456789 gives 12 crores, 34 lakhs, 56 thousand
// and 789. Within the rupees "and" follows only a hundreds word, so 1005 reads "One Thousand
// Five". Zero, and an amount that rounds to zero such as 0.004, give an empty text.
TEST_F(AmtWordTest, LakhSystem)
{
    gf->Millions = false;
    const WordsCase cases[] = {
        {123.45, "Rupees One Hundred  and Twenty Three  and Paise Forty Five  only"},
        {0.5, "Paise Fifty  only"},
        {0, ""},
        {0.004, ""},
        {1, "Rupees One  only"},
        {19, "Rupees Nineteen  only"},
        {20, "Rupees Twenty  only"},
        {100, "Rupees One Hundred  only"},
        {101, "Rupees One Hundred  and One  only"},
        {1005, "Rupees One Thousand Five  only"},
        {12345, "Rupees Twelve Thousand Three Hundred  and Forty Five  only"},
        {105000, "Rupees One Lakh Five Thousand  only"},
        {2500000, "Rupees Twenty Five Lakhs  only"},
        {10000000, "Rupees One Crore  only"},
        {123456789, "Rupees Twelve Crores Thirty Four Lakhs Fifty Six Thousand Seven Hundred  and Eighty Nine  only"},
        // Rounded to two decimals before the rupees are taken.
        {99.999, "Rupees One Hundred  only"},
        {99.994, "Rupees Ninety Nine  and Paise Ninety Nine  only"},
        {10.05, "Rupees Ten  and Paise Five  only"},
        // Beyond the crores the crores are counted in words themselves.
        {1234567890, "Rupees One Hundred  and Twenty Three Crores Forty Five Lakhs Sixty Seven Thousand Eight Hundred  "
                     "and Ninety  only"},
        {-12.5, "Minus Rupees Twelve  and Paise Fifty  only"},
    };
    for (const WordsCase& c : cases) {
        // Names the row in a failure message, as all rows share the check below.
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(e->AmtWord(c.amount), QString::fromLatin1(c.words));
    }
    EXPECT_EQ(Eval(QStringLiteral("amtword(123.45)")),
              QStringLiteral("Rupees One Hundred  and Twenty Three  and Paise Forty Five  only"));
    // Read right after the evaluation it belongs to; u'c' marks a character result.
    EXPECT_EQ(e->ExpressionType, u'c');
}

// Groups of three digits: 1234567 gives 1 million, 234 thousand and 567. The run of blanks after
// "Rupees" shrinks as the highest group rises, from six at 123 to four at a million and three at a
// billion. Here no "and" follows the hundreds; it only joins the paise.
TEST_F(AmtWordTest, MillionSystem)
{
    gf->Millions = true;
    const WordsCase cases[] = {
        {123, "Rupees      One Hundred Twenty Three  only"},
        {123.45, "Rupees      One Hundred Twenty Three  and Paise Forty Five  only"},
        {1000000, "Rupees    One  Million   only"},
        {2500000, "Rupees    Two  Millions Five Hundred  Thousand   only"},
        {1234567, "Rupees    One  Million  Two Hundred Thirty Four  Thousand  Five Hundred Sixty Seven  only"},
        {3000000000.0, "Rupees   Three  Billions  only"},
    };
    for (const WordsCase& c : cases) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(e->AmtWord(c.amount), QString::fromLatin1(c.words));
    }
}

TEST_F(AmtWordTest, OtherCurrencies)
{
    // The session stays on lakhs, so the last row gets its millions from the mrep argument alone.
    gf->Millions = false;
    const struct {
        double amount;
        const char* currency;
        const char* sub;
        bool mrep;
        // Sets both the rounding and the size of the sub unit: .5 is 50 Cents with 2 decimals and
        // 500 Fils with 3, while with 0 the amount 12.5 rounds up to 13 Euro.
        int decimals;
        const char* words;
    } cases[] = {
        {1250.5, " Dollars ", "Cents", false, 2, "Dollars One Thousand Two Hundred  and Fifty and Cents Fifty only"},
        {0.25, "Dollars", "Cents", false, 2, "Cents Twenty Five only"},
        {12.5, "Dinars", "Fils", false, 3, "Dinars Twelve and Fils Five Hundred only"},
        {12.5, "Euro", "Cent", false, 0, "Euro Thirteen only"},
        {0, "Euro", "Cent", false, 2, ""},
        // The million system for the units, still with " and " after a hundreds digit.
        {2500123, "Dollars", "Cents", true, 2,
         "Dollars Two  Millions Five Hundred  Thousand  One Hundred  and Twenty Three only"},
    };
    for (const auto& c : cases) {
        // The words name the row, since 12.5 occurs twice among the amounts.
        SCOPED_TRACE(c.words);
        EXPECT_EQ(e->CurrAmtWord(c.amount, QString::fromLatin1(c.currency), QString::fromLatin1(c.sub), c.mrep,
                                 c.decimals),
                  QString::fromLatin1(c.words));
    }
    // An empty style flag is false; one starting with t or T is true.
    EXPECT_EQ(Eval(QStringLiteral("curramtword(2500123, {USD}, {c}, {}, 2)")),
              QStringLiteral("USD Twenty Five Lakhs One Hundred  and Twenty Three only"));
    EXPECT_EQ(Eval(QStringLiteral("curramtword(2500123, {USD}, {c}, {True}, 2)")),
              QStringLiteral("USD Two  Millions Five Hundred  Thousand  One Hundred  and Twenty Three only"));
}

TEST_F(AmtWordTest, SessionDecimalSeparatorFindsTheFraction)
{
    // The fraction is found by the session's separator; without it in the number text there are
    // no paise.
    gf->LocDecimalSeparator = QStringLiteral(",");
    // The number text is still written with the separator of FormatSettings, so the comma is not
    // found in it and the 45 paise drop out without an error.
    EXPECT_EQ(e->AmtWord(123.45), QStringLiteral("Rupees One Hundred  and Twenty Three  only"));
    // Now the number text has the comma too, and the fraction is found again.
    FormatSettings().DecimalSeparator = u',';
    EXPECT_EQ(e->AmtWord(123.45), QStringLiteral("Rupees One Hundred  and Twenty Three  and Paise Forty Five  only"));
}

} // namespace
