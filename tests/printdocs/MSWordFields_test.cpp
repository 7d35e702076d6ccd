// The field list of a Word print: records by name and row, printable values, totals and the
// number form.

#include "WordPrintFixture.h"

#include "Format.h"
#include "uMSWord.h"

namespace {

// Checks how TMSWord stores and prints field values, without writing a document. The tests load
// records with AddToList by name and row, then read them back through GetRowValue, GetTotal or
// GetFieldValue. Those reads share state in W: the type and decimals of the field last read, and a
// use count per field that picks the row. The order of calls inside a test therefore matters.
class WordFields : public WordPrintTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because W borrows raw pointers to the Session and
        // Parser held by the fixture.
        WordPrintTest::SetUp();
        W.dbm = Session.get();
        W.parser = Parser.get();
    }
    TMSWord W;
};

struct FormatCase {
    double x;
    int decimals;
    const char* expected;
};

TEST_F(WordFields, FormatNumberCutsAndPads)
{
    // Surplus digits are cut toward zero, not rounded: 2.56789 with 2 gives 2.56 and -1.25 with 1
    // gives -1.2. Zero decimals leave the number's own fraction, so 2.5 stays 2.5, while -1 drops
    // it and gives 2.
    const FormatCase cases[] = {{2.5, 3, "2.500"}, {2.56789, 2, "2.56"}, {7, 2, "7.00"},   {2.5, -1, "2"},
                                {2.5, 0, "2.5"},   {7, -1, "7"},         {-1.25, 1, "-1.2"}, {0.1, 4, "0.1000"}};
    for (const auto& c : cases)
        EXPECT_EQ(TMSWord::FormatNumber(c.x, c.decimals), c.expected) << c.x << " " << c.decimals;
}

// Names are trimmed and lower-cased, so both adds reach the same record of row 1. The second add
// changes the value alone; its comma is removed because the record is still of type n.
TEST_F(WordFields, TheFirstTypeAndDecimalsStayAndTheLastValueWins)
{
    W.AddToList(" Amount ", 1, "N", "1,234.50", 2);
    W.AddToList("amount", 1, "c", "2,000", 5);
    ASSERT_EQ(W.FieldListA().size(), 1u);
    const auto* r = W.FieldListA()[0];
    EXPECT_EQ(r->FieldName, "amount");
    EXPECT_EQ(r->DataType, "n");
    EXPECT_EQ(r->Decimals, 2);
    EXPECT_EQ(r->Value, "2000");
    EXPECT_EQ(W.fnames, QStringList({"amount"}));
}

TEST_F(WordFields, NumbersGetSeparatorsOnlyWhenTheCurrencySeparatorIsADotAndTheNameIsNotListed)
{
    W.AddToList("amount", 1, "n", "1,234.50", 2);
    // Reading a value also sets FieldDataType and FieldDecimal, which the next two checks rely on.
    EXPECT_EQ(W.GetRowValue("amount", 1), "1,234.50");
    EXPECT_EQ(W.FieldDataType, "n");
    EXPECT_EQ(W.FieldDecimal, 2);
    W.NoCommas = ",amount,";
    EXPECT_EQ(W.GetRowValue("amount", 1), "1234.50");
    W.NoCommas.clear();
    Session->gf->CurrencySeparator = ",";
    EXPECT_EQ(W.GetRowValue("amount", 1), "1234.50");
    EXPECT_EQ(W.GetRowValue("missing", 1), "");
    // A name without a record resets the type to c, so the n of the previous read does not linger.
    EXPECT_EQ(W.FieldDataType, "c");
}

// A whole number's text is printed without being read as a number; it must print as the number
// would. Texts of every form against FormatNumber of their value, with the separators added.
TEST_F(WordFields, WholeNumbersPrintAsTheirValuesWouldInEveryForm)
{
    const char* values[] = {"0",     "7",        "-12",     "999",  "1000",    "123456789012345", "1234567890123456",
                            "-0",    "007",      "12.50",   "-3.0", "1e3",     " 42",              "42 ",
                            "+5",    "999999999999999", "-100000", "10",   "0.0"};
    for (const char* v : values) {
        for (const int decimals : {0, 2, -1}) {
            // A fresh object for each pair, since adding the same name and row again would keep
            // the first decimals.
            TMSWord w;
            w.dbm = Session.get();
            w.AddToList("n", 1, "n", v, decimals);
            double parsed = 0;
            if (!TryStrToFloat(QString(v), parsed))
                continue; // a text the number reading refuses is refused either way
            // For example, 1000 with 2 decimals becomes 1000.00 and then 1,000.00.
            const QString expected = Session->gf->InsertSeparator(TMSWord::FormatNumber(parsed, decimals));
            EXPECT_EQ(w.GetRowValue("n", 1), expected) << v << " " << decimals;
        }
    }
}

TEST_F(WordFields, NoCommasNamesAFieldOnlyBetweenCommas)
{
    W.AddToList("amt", 1, "n", "1234", 0);
    W.AddToList("amt2", 1, "n", "1234", 0);
    struct Case {
        const char* list;
        const char* amt;
        const char* amt2;
    };
    // The name must stand between two commas in the same case. So ",amt2," does not touch amt,
    // "amt," lacks its leading comma and ",AMT," differs in case.
    const Case cases[] = {{"", "1,234", "1,234"},          {",amt,", "1234", "1,234"},   {",amt2,", "1,234", "1234"},
                          {"amt,", "1,234", "1,234"},      {",amt", "1,234", "1,234"},   {",x,amt,", "1234", "1,234"},
                          {",amt,amt2,", "1234", "1234"},  {",amt2,amt,", "1234", "1234"}, {",,", "1,234", "1,234"},
                          {",am,", "1,234", "1,234"},      {",AMT,", "1,234", "1,234"}};
    for (const auto& c : cases) {
        W.NoCommas = c.list;
        EXPECT_EQ(W.GetRowValue("amt", 1), c.amt) << c.list;
        EXPECT_EQ(W.GetRowValue("amt2", 1), c.amt2) << c.list;
    }
}

TEST_F(WordFields, TotalsTakeTheLargestDecimalsAndAZeroSumPrintsNothing)
{
    W.AddToList("amt", 1, "n", "1000.5", 1);
    W.AddToList("amt", 2, "n", "", 3);
    W.AddToList("amt", 3, "n", "2", 0);
    W.AddToList("amt", 4, "n", "7", 0);
    // Rows 1 to 3 are summed: 1000.5 + 0 for the empty text + 2 = 1002.5, printed with the 3
    // decimals of row 2. Row 4 lies past the limit, so its 7 is left out.
    EXPECT_EQ(W.GetTotal("amt", 3), "1,002.500");
    W.AddToList("zero", 1, "n", "5", 0);
    W.AddToList("zero", 2, "n", "-5", 0);
    EXPECT_EQ(W.GetTotal("zero", 2), "");
    W.AddToList("bad", 1, "c", "x", 0);
    W.AddToList("bad", 2, "c", "4", 0);
    // The text x cannot be read as a number: it is logged and adds nothing, and the sum goes on to
    // 4.
    EXPECT_EQ(W.GetTotal("bad", 2), "4");
    EXPECT_TRUE(LogText().contains("LOG\\uMSWord\\GetTotal - ")) << LogText().toStdString();
}

TEST_F(WordFields, OutsideATableEveryUsePrintsRowOneAndStillCounts)
{
    for (int row = 1; row <= 3; ++row)
        W.AddToList("item", row, "c", "i" + QString::number(row), 0);
    W.InTable = false;
    EXPECT_EQ(W.GetFieldValue("item"), "i1");
    EXPECT_EQ(W.GetFieldValue("item"), "i1");
    EXPECT_EQ(W.GetUsedCount("item"), 2);
    W.InTable = true;
    // The two uses outside the table were counted, so this third use takes row 3.
    EXPECT_EQ(W.GetFieldValue("item"), "i3");
    EXPECT_EQ(W.GetFieldValue(""), "");
    // A name with no record falls back to the parser's variable, and then to an empty text.
    Parser->RegisterVar("company", u'c', "Acme");
    EXPECT_EQ(W.GetFieldValue("company"), "Acme");
    EXPECT_EQ(W.GetFieldValue("nothing"), "");
}

TEST_F(WordFields, ARunningTotalSumsTheRowsPrintedSoFar)
{
    for (int row = 1; row <= 3; ++row)
        W.AddToList("qty", row, "n", QString::number(row * 10), 0);
    W.InTable = true;
    W.GetFieldValue("qty");
    W.GetFieldValue("qty");
    // Two uses of qty have been counted, so the # form sums rows 1 and 2: 10 + 20 = 30. The third
    // row is not yet printed and stays out.
    EXPECT_EQ(W.GetFieldValue("#qty"), "30");
    EXPECT_EQ(W.FieldDataType, "n");
}

} // namespace
