// Number texts, rounding, serial numbers, database date texts and fixed words of the session's
// settings object.

#include "QStringPrint.h"
#include "uGeneralFunctions.h"
#include "uStoredDates.h"

#include "DateTime.h"
#include "Errors.h"
#include "FieldTypes.h"
#include "Format.h"
#include "TestServers.h"
#include "TextUtils.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTime>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <iterator>
#include <optional>


namespace {

// Converts to UTF-8 std::string, so that an expectation can compare a QString with a plain C
// string and a failure prints readable text.
std::string S(const QString& s)
{
    return s.toStdString();
}

// The message of the EConvertError that f raises, or nullopt when it raises none.
std::optional<QString> ConvertErrorOf(const std::function<void()>& f)
{
    // Only EConvertError is caught. Another exception type passes through and fails the test, and
    // a call that raises nothing returns nullopt, which compares unequal to any expected message.
    try {
        f();
    } catch (const EConvertError& e) {
        return e.Message();
    }
    return std::nullopt;
}

// Every test starts from the invariant process settings (dd/mm/yyyy, "/", ":", ".", ",") and a
// session created under them; whatever a test changes in the process settings or the default
// locale is put back.
class ValuesTest : public ::testing::Test {
protected:
    // The copy is taken in the initializer list, before the body overwrites the process settings.
    // SavedLocale needs no initializer because a default-constructed QLocale takes the default
    // locale in force at that moment.
    ValuesTest() : SavedSettings(FormatSettings())
    {
        FormatSettings() = TFormatSettings::Invariant();
        // The session comes after the settings are reset because it takes values from them when it
        // is created: a session built under "." has a DummyDate of "01.01.1900".
        gf = std::make_unique<TGeneralFunctions>();
    }
    ~ValuesTest() override
    {
        // The session is destroyed first, while the settings it worked with still hold; only then
        // do the process settings and the default locale go back.
        gf.reset();
        FormatSettings() = SavedSettings;
        QLocale::setDefault(SavedLocale);
    }

    TFormatSettings SavedSettings;
    QLocale SavedLocale;
    std::unique_ptr<TGeneralFunctions> gf;
};

// ---------------------------------------------------------------------------------------------
// Number text

TEST_F(ValuesTest, InsertCommasGroupsInMillionsOrLakhs)
{
    // With Millions the integer digits are grouped by threes. Without it the last three digits
    // form one group and the digits before them go by twos, so 1234567 becomes 1,234,567 or
    // 12,34,567. A minus sign is not counted as a digit: -1234 gives -1,234, and -123.45 gains no
    // separator. Surrounding blanks are dropped.
    struct Case {
        bool Millions;
        const char* Dec;
        const char* Thou;
        const char* In;
        const char* Out;
    } const Cases[] = {
        {true, ".", ",", "1234567.891", "1,234,567.891"},
        {false, ".", ",", "1234567.891", "12,34,567.891"},
        {true, ".", ",", "123456789", "123,456,789"},
        {false, ".", ",", "123456789", "12,34,56,789"},
        {false, ".", ",", "1234567890123", "12,34,56,78,90,123"},
        {true, ".", ",", "1234567890123", "1,234,567,890,123"},
        {true, ".", ",", "-1234", "-1,234"},
        {false, ".", ",", "-1234", "-1,234"},
        {false, ".", ",", "-1234567.5", "-12,34,567.5"},
        {true, ".", ",", "123", "123"},
        {false, ".", ",", "-123.45", "-123.45"},
        {true, ".", ",", "1,234", "1,234"},
        {true, ".", ",", "12345", "12,345"},
        {false, ".", ",", "12345", "12,345"},
        {false, ".", ",", "123456", "1,23,456"},
        // Already grouped the other way: separators are removed first, then regrouped.
        {true, ".", ",", "-12,34,567.5", "-1,234,567.5"},
        {false, ".", ",", "1,234,567", "12,34,567"},
        {true, ".", ",", "  1234  ", "1,234"},
        // Only the integer digits are grouped; the fraction is left alone.
        {true, ".", ",", "1234.56789", "1,234.56789"},
        // The session's separators, not the process settings.
        {true, ",", ".", "1234567,89", "1.234.567,89"},
        {false, ",", ".", "1.234.567,89", "12.34.567,89"},
        {false, ",", " ", "1234567", "12 34 567"},
        // No character is checked for being a digit.
        {false, ".", ",", "abcdef", "a,bc,def"},
        {true, ".", ",", "", ""},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(std::string(c.In) + (c.Millions ? " millions" : " lakhs"));
        // All three session fields are set on every pass, so no row inherits the grouping or
        // separators of the row before it.
        gf->Millions = c.Millions;
        gf->LocDecimalSeparator = QString::fromLatin1(c.Dec);
        gf->LocThousandSeparator = QString::fromLatin1(c.Thou);
        EXPECT_EQ(S(gf->InsertCommas(QString::fromLatin1(c.In))), c.Out);
        // InsertSeparator has to give the same text as InsertCommas for every row, so a change to
        // one of them must be carried over to the other.
        EXPECT_EQ(S(gf->InsertSeparator(QString::fromLatin1(c.In))), c.Out);
    }
}

// FormatValue works on characters, not on a number. It looks for the session's decimal separator,
// then cuts what follows it to Declen characters or pads it with zeros.
TEST_F(ValuesTest, FormatValueCutsOrPadsTheFraction)
{
    // A text without a separator gets one and then exactly Declen zeros: "5" to 8 gives eight. An
    // existing fraction gains five at most, so "1.5" to 8 ends with six decimals. Declen 0 changes
    // nothing, not even "5.123". With "," as separator, "5.1" has no fraction, so the whole text
    // is kept and ",00" is added. An empty text stays empty.
    struct Case {
        const char* Dec;
        const char* In;
        int Declen;
        const char* Out;
    } const Cases[] = {
        {".", "5", 2, "5.00"},
        {".", "5", 1, "5.0"},
        {".", "5.1", 3, "5.100"},
        {".", "5.12345", 2, "5.12"},
        // Cut, never rounded.
        {".", "5.999", 2, "5.99"},
        {".", "-0.126", 2, "-0.12"},
        // At most five zeros are added to an existing fraction.
        {".", "1.5", 8, "1.500000"},
        {".", "5", 8, "5.00000000"},
        {".", "5", 0, "5"},
        {".", "5.123", 0, "5.123"},
        {".", "", 2, ""},
        {".", "5.", 2, "5.00"},
        // The session's decimal separator decides what the fraction is.
        {",", "5,1", 2, "5,10"},
        {",", "5", 2, "5,00"},
        {",", "5.1", 2, "5.1,00"},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(std::string(c.In) + " to " + std::to_string(c.Declen));
        gf->LocDecimalSeparator = QString::fromLatin1(c.Dec);
        EXPECT_EQ(S(gf->FormatValue(QString::fromLatin1(c.In), c.Declen)), c.Out);
    }
}

TEST_F(ValuesTest, StrToIntZReadsIntegersWithoutThousandsSeparators)
{
    // Blank text counts as 0. Separators are dropped wherever they stand, so "-1,23,456" is read
    // as -123456. Leading blanks and a sign are accepted, but a trailing blank is an error, as "12
    // " shows below.
    struct Case {
        const char* In;
        int Out;
    } const Cases[] = {
        {"", 0}, {"   ", 0}, {"\t", 0}, {" 12", 12}, {"-12", -12}, {"+7", 7},
        {"1,234", 1234}, {"-1,23,456", -123456}, {"007", 7},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.In);
        EXPECT_EQ(gf->strtointz(QString::fromLatin1(c.In)), c.Out);
    }

    // The failure names the text as the caller gave it.
    const char* const Bad[] = {"12 ", "1.5", "abc", "1,2x", "- 1"};
    for (const char* b : Bad) {
        SCOPED_TRACE(b);
        // The text is kept in a variable because it is needed twice, for the call and for the
        // expected message. For "1,2x" the message must still show the comma, although separators
        // are removed before the number is read.
        const QString In = QString::fromLatin1(b);
        EXPECT_EQ(ConvertErrorOf([&] { gf->strtointz(In); }),
                  QStringLiteral("'%1' is not a valid integer value").arg(In));
    }
}

TEST_F(ValuesTest, StrToFloatZReadsWithTheProcessDecimalSeparator)
{
    // Blanks are accepted on both sides here, unlike in strtointz, and an exponent is read too.
    // The position of a thousands separator is not checked: "12,34,567.25" loses its commas and
    // becomes 1234567.25.
    struct Case {
        const char* In;
        double Out;
    } const Cases[] = {
        {"", 0}, {"    ", 0}, {"1,234.5", 1234.5}, {" -2.25 ", -2.25}, {"1.5E3", 1500},
        {"12,34,567.25", 1234567.25}, {"-0.001", -0.001}, {"7", 7},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.In);
        EXPECT_DOUBLE_EQ(gf->strtofloatz(QString::fromLatin1(c.In)), c.Out);
    }

    const char* const Bad[] = {"1.2.3", "12a", "1,2x", "abc"};
    for (const char* b : Bad) {
        SCOPED_TRACE(b);
        const QString In = QString::fromLatin1(b);
        EXPECT_EQ(ConvertErrorOf([&] { gf->strtofloatz(In); }),
                  QStringLiteral("'%1' is not a valid floating point value").arg(In));
    }
}

// Two sources meet in strtofloatz: the session's LocThousandSeparator says what to remove, and the
// process DecimalSeparator says where the fraction begins. Code that changes one of them must keep
// the other in step.
TEST_F(ValuesTest, StrToFloatZRemovesSessionThousandsButReadsProcessDecimals)
{
    // A continental session: "." groups thousands, "," marks decimals, and the process settings
    // agree.
    gf->LocThousandSeparator = QStringLiteral(".");
    gf->LocDecimalSeparator = QStringLiteral(",");
    FormatSettings().DecimalSeparator = u',';
    FormatSettings().ThousandSeparator = u'.';
    // The "." is removed first, leaving "1234,5", and the process "," then marks the fraction.
    EXPECT_DOUBLE_EQ(gf->strtofloatz(QStringLiteral("1.234,5")), 1234.5);

    // The session's decimal separator plays no part in reading: with the process settings on
    // "." the same text loses its "." and then fails on the ",".
    FormatSettings().DecimalSeparator = u'.';
    FormatSettings().ThousandSeparator = u',';
    EXPECT_EQ(ConvertErrorOf([&] { gf->strtofloatz(QStringLiteral("1.234,5")); }),
              QStringLiteral("'1.234,5' is not a valid floating point value"));
    // There is no thousands separator to remove here, so this failure comes from the process
    // decimal separator alone. The session's "," does not help.
    EXPECT_EQ(ConvertErrorOf([&] { gf->strtofloatz(QStringLiteral("2,5")); }),
              QStringLiteral("'2,5' is not a valid floating point value"));
}

TEST_F(ValuesTest, StrToDtZReadsDatesAndDefaultsToTheDummyDate)
{
    // An empty or blank text gives 1 January 1900 instead of an error, so a caller cannot tell a
    // missing date from one typed as 01/01/1900.
    EXPECT_EQ(gf->strtodtz(QString()), EncodeDate(1900, 1, 1));
    EXPECT_EQ(gf->strtodtz(QStringLiteral("   ")), EncodeDate(1900, 1, 1));
    EXPECT_EQ(gf->strtodtz(QStringLiteral("15/01/2024")), EncodeDate(2024, 1, 15));
    // A TDateTime counts days, with the time as a fraction of a day. The sum may differ in its
    // last bits from the value that was read, hence the floating-point comparison.
    EXPECT_DOUBLE_EQ(gf->strtodtz(QStringLiteral("15/01/2024 09:30:05")),
                     EncodeDate(2024, 1, 15) + EncodeTime(9, 30, 5, 0));

    // A day the month does not have and an hour beyond the clock both fail. Neither rolls over
    // into the next month or day.
    const char* const Bad[] = {"31/02/2024", "abc", "15/01/2024 25:00"};
    for (const char* b : Bad) {
        SCOPED_TRACE(b);
        const QString In = QString::fromLatin1(b);
        EXPECT_EQ(ConvertErrorOf([&] { gf->strtodtz(In); }),
                  QStringLiteral("'%1' is not a valid date and time").arg(In));
    }
}

TEST_F(ValuesTest, StrToDtZEmptyIsFirstJanuary1900UnderAnySeparator)
{
    FormatSettings().DateSeparator = u'.';
    // A second session is needed because gf was created while the separator was still "/". The
    // dummy date text and the reading of an empty date must agree under the new separator as well.
    TGeneralFunctions Dotted;
    EXPECT_EQ(S(Dotted.DummyDate), "01.01.1900");
    EXPECT_EQ(Dotted.strtodtz(QString()), EncodeDate(1900, 1, 1));
    EXPECT_EQ(Dotted.strtodtz(QStringLiteral("15.01.2024")), EncodeDate(2024, 1, 15));
}

TEST_F(ValuesTest, IsnumeralAcceptsOnlyDigits)
{
    // An empty text passes, because it holds no character that is not a digit. A caller about to
    // convert the text has to test for empty separately. Signs, separators and blanks all fail.
    struct Case {
        const char* In;
        bool Out;
    } const Cases[] = {
        {"", true}, {"0123456789", true}, {"-1", false}, {"+1", false}, {"1.5", false},
        {"1,000", false}, {" 1", false}, {"1 ", false}, {"12a", false},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.In);
        EXPECT_EQ(gf->Isnumeral(QString::fromLatin1(c.In)), c.Out);
    }
    // QChar::isDigit would accept this character, so the check must compare with "0" to "9" and
    // not ask Unicode.
    EXPECT_FALSE(gf->Isnumeral(QStringLiteral("\u0661"))); // an Arabic-Indic one is no digit here
}

// The answer is the text "T" or "F", not a bool, so it must be compared as text: both answers are
// non-empty strings.
TEST_F(ValuesTest, IsEmptyValueKnowsNullAndTheEmptyDateMask)
{
    // The value is trimmed and compared with NULL in any case, whatever the type. The mask counts
    // only for type "d" or "D", and only with two blanks between its separators: "/  /" is empty
    // and "/ /" is not. The dummy date 01/01/1900 counts as a real value here.
    struct Case {
        const char* Value;
        const char* Type;
        const char* Out;
    } const Cases[] = {
        {"", "c", "T"},           {"   ", "n", "T"},      {" NULL ", "c", "T"},
        {"Null", "n", "T"},       {"nul", "c", "F"},      {"0", "n", "F"},
        {"/  /", "D", "T"},       {"/  /", "d", "T"},     {"/  /", "c", "F"},
        {"/ /", "d", "F"},        {"01/01/1900", "d", "F"}, {"x", "", "F"},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(std::string("'") + c.Value + "' " + c.Type);
        EXPECT_EQ(S(gf->IsEmptyValue(QString::fromLatin1(c.Value), QString::fromLatin1(c.Type))), c.Out);
    }

    // The mask follows the session's date separator.
    gf->ShortDateFormat.DateSeparator = u'.';
    EXPECT_EQ(S(gf->IsEmptyValue(QStringLiteral(".  ."), QStringLiteral("d"))), "T");
    EXPECT_EQ(S(gf->IsEmptyValue(QStringLiteral("/  /"), QStringLiteral("d"))), "F");
}

TEST_F(ValuesTest, GetNumericVerNoPadsFourParts)
{
    struct Case {
        const char* In;
        double Out;
    } const Cases[] = {
        {"7.4.3.0", 7040300},     {"10.2", 10020000},     {"10.12.345.6", 101234506},
        {"1.2.3.4.5", 1020304},   {"9", 9000000},         {"", 0},
        {"11.0.0.12", 11000012},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.In);
        EXPECT_DOUBLE_EQ(gf->GetNumericVerNo(QString::fromLatin1(c.In)), c.Out);
    }
    // The message shows the padded text, "07", "0a", "00" and "00" joined, and not the version the
    // caller passed.
    EXPECT_EQ(ConvertErrorOf([&] { gf->GetNumericVerNo(QStringLiteral("7.a")); }),
              QStringLiteral("'070a0000' is not a valid floating point value"));
}

// ---------------------------------------------------------------------------------------------
// Rounding

TEST_F(ValuesTest, RealRoundRoundsOnTheShownDigits)
{
    // The double nearest to 2.675 lies slightly below it, so plain binary rounding to two places
    // would give 2.67. The shortest text of the value is "2.675", and rounding on that gives 2.68.
    // Ties move away from zero on both sides. A negative D rounds in front of the decimal point:
    // 1250 to -2 gives 1300.
    struct Case {
        double In;
        int D;
        double Out;
    } const Cases[] = {
        // Binary values just below the tie still round up: the shown digits decide.
        {2.675, 2, 2.68},
        {1.005, 2, 1.01},
        {0.285, 2, 0.29},
        {8.345, 2, 8.35},
        {1.0049999, 2, 1.0},
        {1.015, 2, 1.02},
        {-1.005, 2, -1.01},
        {1.45, 1, 1.5},
        {2.674, 2, 2.67},
        {2.5, 0, 3},
        {3.5, 0, 4},
        {1234.5678, 2, 1234.57},
        {1234.5678, 0, 1235},
        {1250, -2, 1300},
        {1249, -2, 1200},
        {0, 2, 0},
        // Fewer shown decimals than asked for: the value stays as it is.
        {5, 2, 5},
        {2.5, 2, 2.5},
        {0.1, 5, 0.1},
        // Negative values round like their magnitude.
        {-2.675, 2, -2.68},
        {-2.674, 2, -2.67},
        {-2.679, 2, -2.68},
        {-2.5, 0, -3},
        {-1250, -2, -1300},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(std::to_string(c.In) + " to " + std::to_string(c.D));
        EXPECT_DOUBLE_EQ(gf->RealRound(c.In, c.D), c.Out);
    }
}

TEST_F(ValuesTest, PRoundLeavesShorterNumbersAlone)
{
    // Ties go away from zero, as in RealRound: 0.125 to 2 gives 0.13, where RoundEx gives 0.12. A
    // value with fewer decimals than D comes back unchanged.
    struct Case {
        double In;
        int D;
        double Out;
    } const Cases[] = {
        {2.5, 2, 2.5},     {2.675, 2, 2.68},   {1.23456, 3, 1.235},  {-1.23456, 3, -1.235},
        {-2.675, 2, -2.68}, {0.125, 2, 0.13},  {7, 0, 7},            {0.1, 5, 0.1},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(std::to_string(c.In) + " to " + std::to_string(c.D));
        EXPECT_DOUBLE_EQ(gf->PRound(c.In, c.D), c.Out);
    }
}

TEST_F(ValuesTest, RealRoundStillRoundsWhenTheSessionSeparatorIsNotInTheText)
{
    // The shortest text is written with the process "."; a session on "," finds no separator
    // and counts the whole text, which only adds precision.
    gf->LocDecimalSeparator = QStringLiteral(",");
    // Only the session's separator has changed, so the text of 2.675 still has a "." in it. The
    // results must match those of a session on ".".
    EXPECT_DOUBLE_EQ(gf->RealRound(2.675, 2), 2.68);
    EXPECT_DOUBLE_EQ(gf->RealRound(-2.675, 2), -2.68);
    // 12.5 goes to 13, away from zero. Rounding half to even would give 12, so this row also tells
    // the two rules apart.
    EXPECT_DOUBLE_EQ(gf->RealRound(12.5, 0), 13);
}

TEST_F(ValuesTest, RoundExTiesGoToEven)
{
    // 0.125 and 0.375 are exact in binary, so they are true ties: 12.5 hundredths go to 12 and
    // 37.5 to 38. Negative places work on whole tens or hundreds: 1250 is 12.5 hundreds and gives
    // 1200, 1350 gives 1400, and 1251 is past the tie and gives 1300.
    struct Case {
        double In;
        int Places;
        double Out;
    } const Cases[] = {
        {2.5, 0, 2},      {3.5, 0, 4},       {-2.5, 0, -2},     {-3.5, 0, -4},
        {2.4, 0, 2},      {0.125, 2, 0.12},  {0.375, 2, 0.38},  {0.5, 0, 0},
        {1250, -2, 1200}, {1350, -2, 1400},  {1251, -2, 1300},  {-1250, -2, -1200},
        {15, -1, 20},     {25, -1, 20},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(std::to_string(c.In) + " to " + std::to_string(c.Places));
        EXPECT_DOUBLE_EQ(gf->RoundEx(c.In, c.Places), c.Out);
    }
}

TEST_F(ValuesTest, RoundExTakesItsPowerOfTenInSinglePrecision)
{
    // 1E11 is not a single-precision number; the nearest one is 99999997952, and with it 1.5E-11
    // scales to just below 1.5 and rounds to one unit of that power.
    EXPECT_DOUBLE_EQ(gf->RoundEx(1.5e-11, 11), 1.0 / 99999997952.0);
    // Scaling up and down uses the same inexact factor, so it cancels out for a value that is
    // whole after scaling.
    EXPECT_DOUBLE_EQ(gf->RoundEx(1.0, 11), 1.0);
}

// ---------------------------------------------------------------------------------------------
// Serial numbers and time stamps

TEST_F(ValuesTest, SerialNumbersShareOneCounter)
{
    // A number is the session count padded to three digits followed by the serial padded to five:
    // 7 and 1 give "00700001". The counter is raised before use, so after a start at 0 the first
    // serial is 1.
    gf->SesCount = 7;
    gf->GlobalSerialNo = 0;
    EXPECT_EQ(S(gf->GetNumber()), "00700001");
    EXPECT_EQ(S(gf->GetNumber()), "00700002");
    // GenerateNumber builds the same digits but returns them as a number, so the leading zeros are
    // gone: "00700003" becomes 700003.
    EXPECT_DOUBLE_EQ(gf->GenerateNumber(), 700003);
    // Neither the name nor the 50 shows in the result. Gen_id takes the next value of the shared
    // counter, just like the calls above.
    EXPECT_DOUBLE_EQ(gf->Gen_id(QStringLiteral("anytable"), 50), 700004);
    EXPECT_DOUBLE_EQ(gf->GlobalSerialNo, 4);

    // The widths are minimums. After 99999 the serial has six digits and the text grows to "007"
    // and "100000". The same holds for a session count above 999, as "123400001" shows below.
    gf->GlobalSerialNo = 99999;
    EXPECT_EQ(S(gf->GetNumber()), "007100000");
    gf->GlobalSerialNo = 11;
    EXPECT_DOUBLE_EQ(gf->GenerateNumber(), 700012);

    gf->SesCount = 1234;
    gf->GlobalSerialNo = 0;
    EXPECT_EQ(S(gf->GetNumber()), "123400001");
    // With session 0 all leading digits are zeros, so only the serial remains in the number.
    gf->SesCount = 0;
    gf->GlobalSerialNo = 0;
    EXPECT_DOUBLE_EQ(gf->GenerateNumber(), 1);
}

// The 14 characters of the current second, "yyyymmddhhnnss".
QString StampOf(TDateTime t)
{
    // "nn" stands for the minutes, which keeps them apart from the month, "mm".
    return FormatDateTime(QStringLiteral("yyyymmddhhnnss"), t);
}

TEST_F(ValuesTest, NowStringLayout)
{
    gf->SesCount = 7;
    gf->SiteNo = 1;
    gf->LenMaxSiteNo = 3;
    // A stamp from long ago forces the branch for a new second, and the counter is set to 41 so
    // that a restart at 1 cannot be confused with counting on to 42.
    gf->lastnowstring = QStringLiteral("19990101000000");
    gf->nownum = 41;
    // The clock may move on during the call, so the time is taken on both sides and the stamp may
    // match either one.
    const TDateTime Before = Now();
    const QString s = gf->NowString();
    const TDateTime After = Now();
    // The length is 14 for the second, 4 for the counter, 4 for the session and 3 for the site.
    // The test stops here on a mismatch because the slices below rely on these positions.
    ASSERT_EQ(s.size(), 25) << S(s);
    EXPECT_TRUE(s.left(14) == StampOf(Before) || s.left(14) == StampOf(After)) << S(s);
    // A new second restarts the counter.
    EXPECT_EQ(S(s.mid(14)), "00010007001");
    EXPECT_EQ(gf->nownum, 1);
    // Only the 14 characters of the second are remembered. The next call compares against them to
    // decide whether to count on or start again.
    EXPECT_EQ(gf->lastnowstring, s.left(14));

    // The session and site parts are padded, never cut.
    gf->SesCount = 123456;
    gf->SiteNo = 42;
    gf->LenMaxSiteNo = 1;
    // A cleared stamp equals no current second, so the counter starts at 1 again. The tail is then
    // "0001", "123456" and "42": the session outgrows its four characters and the site its one, so
    // the total length is not fixed.
    gf->lastnowstring.clear();
    EXPECT_EQ(S(gf->NowString().mid(14)), "000112345642");
}

TEST_F(ValuesTest, NowStringCountsWithinOneSecond)
{
    gf->SesCount = 7;
    gf->SiteNo = 1;
    gf->LenMaxSiteNo = 3;
    // Retry until both calls fall within the same second.
    bool Checked = false;
    // One pass could straddle a change of second, which restarts the counter, so up to 50 are
    // tried. Checked makes the test fail if none succeeded, instead of passing without having
    // compared anything.
    for (int attempt = 0; attempt < 50 && !Checked; ++attempt) {
        const QString a = gf->NowString();
        const QString b = gf->NowString();
        const QString c = gf->NowStringWithPriority(QStringLiteral("5"));
        // Comparing the first and the last stamp is enough, because the middle one was made
        // between them.
        if (a.left(14) != c.left(14))
            continue;
        EXPECT_EQ(b.mid(14, 4).toInt(), a.mid(14, 4).toInt() + 1);
        // The priority stamp shares the counter and puts its digits before the site number.
        EXPECT_EQ(c.mid(14, 4).toInt(), a.mid(14, 4).toInt() + 2);
        // Read it as session "0007", priority "005" and site "001".
        EXPECT_EQ(S(c.mid(18)), "0007005001");
        Checked = true;
    }
    EXPECT_TRUE(Checked);

    // Above 9999 the counter takes more digits.
    Checked = false;
    for (int attempt = 0; attempt < 50 && !Checked; ++attempt) {
        const QString a = gf->NowString();
        // The remembered second is left alone, so the next call counts on from 9999 to 10000. If
        // the second has changed meanwhile, the counter restarts and the pass is repeated.
        gf->nownum = 9999;
        const QString b = gf->NowString();
        if (a.left(14) != b.left(14))
            continue;
        // Read it as counter "10000", session "0007" and site "001". Because the counter can take
        // a fifth digit, code that cuts stamps at fixed positions holds only up to 9999 stamps a
        // second.
        EXPECT_EQ(S(b.mid(14)), "100000007001");
        Checked = true;
    }
    EXPECT_TRUE(Checked);
}

TEST_F(ValuesTest, NowStringWithPriorityPadsThePriority)
{
    gf->SesCount = 7;
    gf->SiteNo = 1;
    gf->LenMaxSiteNo = 3;
    gf->lastnowstring = QStringLiteral("19990101000000");
    const QString s = gf->NowStringWithPriority(QStringLiteral("12"));
    // The priority is padded to three digits: "0001", "0007", "012", "001". The longer "1234"
    // below is kept whole and lengthens the stamp by one character.
    EXPECT_EQ(S(s.mid(14)), "00010007012001");
    gf->lastnowstring.clear();
    EXPECT_EQ(S(gf->NowStringWithPriority(QStringLiteral("1234")).mid(14)), "000100071234001");
}

// ---------------------------------------------------------------------------------------------
// Dates and database texts

const TDateTime Midnight = EncodeDate(2024, 1, 15);
// Midnight and Morning share a date and differ in the day fraction, which is what separates the
// date-only forms from those with a time. Day 15 can be no month, so a swapped order shows at
// once.
const TDateTime Morning = EncodeDate(2024, 1, 15) + EncodeTime(9, 30, 5, 0);

TEST_F(ValuesTest, ConvertToDBDateTimePerDatabaseType)
{
    // "ms sql" puts the month first, "mysql" the year first, and both drop the time at midnight.
    // Any other key, including an unknown or empty one, falls through to day first with time and
    // raises no error. "mariadb" falls there too and does not share the "mysql" form.
    struct Case {
        const char* DbType;
        TDateTime Dt;
        const char* Out;
    } const Cases[] = {
        {"ms sql", Midnight, "01/15/2024"},
        {"ms sql", Morning, "01/15/2024 09:30:05"},
        {"mysql", Midnight, "2024-01-15"},
        {"mysql", Morning, "2024-01-15 09:30:05"},
        // Oracle and the other types always carry the time.
        {"oracle", Midnight, "15/01/2024 00:00:00"},
        {"oracle", Morning, "15/01/2024 09:30:05"},
        {"postgre", Midnight, "15/01/2024 00:00:00"},
        {"postgre", Morning, "15/01/2024 09:30:05"},
        {"access", Midnight, "15/01/2024 00:00:00"},
        {"mariadb", Morning, "15/01/2024 09:30:05"},
        // Keys are compared exactly.
        {"MySQL", Midnight, "15/01/2024 00:00:00"},
        {"", Midnight, "15/01/2024 00:00:00"},
        // One second after midnight is no longer a date.
        {"mysql", Midnight + EncodeTime(0, 0, 1, 0), "2024-01-15 00:00:01"},
        {"ms sql", EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 59, 0), "12/31/1999 23:59:59"},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(std::string(c.DbType) + " " + c.Out);
        EXPECT_EQ(S(gf->ConvertToDBDateTime(QString::fromLatin1(c.DbType), c.Dt)), c.Out);
    }
}

// A stamp is read in the form any server writes it, whatever server the session is on (a
// definition exported from another server carries that server's stamps), time kept; month first
// only for an MS SQL text.
TEST_F(ValuesTest, ReadStoredDateTimeReadsEveryServersStampWithItsTime)
{
    const TDateTime Evening = EncodeDate(2026, 12, 28) + EncodeTime(22, 54, 6, 0);
    const TDateTime Day = EncodeDate(2026, 12, 28);
    // A Read of nullopt means that the text must be refused. Day 28 can be no month, so the
    // day-first and month-first readings of these rows cannot be confused.
    struct Case {
        const char* DbType;
        const char* Stored;
        std::optional<TDateTime> Read;
    } const Cases[] = {
        {"mysql", "28/12/2026 22:54:06", Evening},   {"mysql", "2026-12-28 22:54:06", Evening},
        {"mysql", "2026-12-28", Day},                {"mysql", "28/12/2026", Day},
        {"postgre", "2026-12-28 22:54:06", Evening}, {"postgre", "28/12/2026 22:54:06", Evening},
        {"postgre", "2026-12-28T22:54:06", Evening}, {"mariadb", "2026-12-28 22:54:06", Evening},
        {"ms sql", "12/28/2026 22:54:06", Evening},  {"ms sql", "2026-12-28 22:54:06", Evening},
        // As earlier builds wrote them under a display with other separators.
        {"mysql", "28.12.2026 22:54:06", Evening},   {"mariadb", "28.12.2026 22.54.06", Evening},
        {"postgre", "28-12-2026 22:54:06", Evening}, {"postgre", "28.12.2026", Day},
        {"ms sql", "12.28.2026 22:54:06", Evening},  {"ms sql", "12-28-2026", Day},
        // Month first is no day-first text, nor the other way round.
        {"ms sql", "28/12/2026 22:54:06", std::nullopt}, {"mysql", "12/28/2026 22:54:06", std::nullopt},
        {"postgre", "", std::nullopt},                   {"postgre", "yesterday", std::nullopt},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(std::string(c.DbType) + " " + c.Stored);
        TDateTime t = 0;
        const bool read = ReadStoredDateTime(QString::fromLatin1(c.DbType), QString::fromLatin1(c.Stored), t);
        // The test stops on a mismatch, because the comparison below reads the expected optional
        // and that is allowed only when it holds a value.
        ASSERT_EQ(read, c.Read.has_value());
        // Both values are compared as texts under fixed settings. That checks them to the second
        // and ignores differences in the last bits of the day fraction.
        if (read)
            EXPECT_EQ(S(DateTimeToStr(t, TFormatSettings::Invariant())), S(DateTimeToStr(*c.Read, TFormatSettings::Invariant())));
    }
}

TEST_F(ValuesTest, ConvertToDBDateTimeWritesTheServersSeparatorsUnderEveryDisplay)
{
    // A display that writes "15-01-2024" or "15.01.2024 09.30.05" changes nothing: the text is
    // stored and read back by other machines and the servers' date templates.
    for (const auto& [date, time] : {std::pair{u'-', u':'}, std::pair{u'.', u'.'}}) {
        // In a date pattern "/" and ":" stand for the separators of the settings in use, so a
        // conversion that relied on the process settings would write "15-01-2024" here.
        // ConvertDateTime does follow them, as its apostrophe case shows.
        FormatSettings().DateSeparator = date;
        FormatSettings().TimeSeparator = time;
        EXPECT_EQ(S(gf->ConvertToDBDateTime(QStringLiteral("oracle"), Midnight)), "15/01/2024 00:00:00");
        EXPECT_EQ(S(gf->ConvertToDBDateTime(QStringLiteral("postgre"), Morning)), "15/01/2024 09:30:05");
        EXPECT_EQ(S(gf->ConvertToDBDateTime(QStringLiteral("ms sql"), Midnight)), "01/15/2024");
        EXPECT_EQ(S(gf->ConvertToDBDateTime(QStringLiteral("ms sql"), Morning)), "01/15/2024 09:30:05");
        EXPECT_EQ(S(gf->ConvertToDBDateTime(QStringLiteral("mysql"), Midnight)), "2024-01-15");
        EXPECT_EQ(S(gf->ConvertToDBDateTime(QStringLiteral("mysql"), Morning)), "2024-01-15 09:30:05");
        TDateTime back;
        // The text must survive the way out and back under the same unusual display, because
        // ReadStoredDateTime reads what ConvertToDBDateTime wrote.
        ASSERT_TRUE(ReadStoredDateTime(QStringLiteral("postgre"), gf->ConvertToDBDateTime(QStringLiteral("postgre"), Morning), back));
        EXPECT_EQ(back, Morning);
    }

    // The session's own record plays no part.
    FormatSettings() = TFormatSettings::Invariant();
    gf->ShortDateFormat.DateSeparator = u'.';
    EXPECT_EQ(S(gf->ConvertToDBDateTime(QStringLiteral("oracle"), Midnight)), "15/01/2024 00:00:00");
}

TEST_F(ValuesTest, ConvertToDBDateTimeDateOnlyNeedsAShortDefaultText)
{
    // "15/Jan/2024" has eleven characters, so midnight no longer counts as a date only.
    FormatSettings().ShortDateFormat = QStringLiteral("dd/mmm/yyyy");
    // The length of the process's default date text decides between the short and the long form:
    // "15/01/2024" has ten characters and still counts as a date only. The digits keep the
    // server's own form, and only the time is added.
    EXPECT_EQ(S(gf->ConvertToDBDateTime(QStringLiteral("mysql"), Midnight)), "2024-01-15 00:00:00");
    EXPECT_EQ(S(gf->ConvertToDBDateTime(QStringLiteral("ms sql"), Midnight)), "01/15/2024 00:00:00");
}

// ConvertToDBDateTime returns bare text. ConvertDateTime returns an expression with its own
// quotes, ready to stand in a statement, so its result must not be quoted again.
TEST_F(ValuesTest, ConvertDateTimeBuildsSqlExpressions)
{
    // For Oracle the time is left out at midnight while the mask still names it; to_date then
    // takes 00:00:00. Oracle also accepts "/" in the text where the mask has "-". The "mysql" form
    // keeps the time at midnight, unlike ConvertToDBDateTime.
    struct Case {
        const char* DbType;
        TDateTime Dt;
        const char* Out;
    } const Cases[] = {
        {"oracle", Morning, "to_date('15/01/2024 09:30:05','dd-mm-yyyy hh24:mi:ss')"},
        {"oracle", Midnight, "to_date('15/01/2024','dd-mm-yyyy hh24:mi:ss')"},
        {"ms sql", Morning,
         "(CONVERT(VARCHAR(23), '15/01/2024 09:30:05', 103) + ' ' + CONVERT(VARCHAR(23),'15/01/2024 "
         "09:30:05', 108))"},
        {"mysql", Morning, "'2024/01/15 09:30:05'"},
        {"mysql", Midnight, "'2024/01/15 00:00:00'"},
        {"postgre", Morning, "'15/01/2024 09:30:05'"},
        {"access", Midnight, "'15/01/2024 00:00:00'"},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.DbType);
        EXPECT_EQ(S(gf->ConvertDateTime(QString::fromLatin1(c.DbType), c.Dt)), c.Out);
    }

    // Apostrophes inside the text are doubled.
    FormatSettings().DateSeparator = u'\'';
    // The date text is 15'01'2024 before quoting. A single apostrophe inside it would end the SQL
    // literal early.
    EXPECT_EQ(S(gf->ConvertDateTime(QStringLiteral("postgre"), Morning)), "'15''01''2024 09:30:05'");
    EXPECT_EQ(S(gf->ConvertDateTime(QStringLiteral("oracle"), Midnight)),
              "to_date('15''01''2024','dd-mm-yyyy hh24:mi:ss')");
}

TEST_F(ValuesTest, SQLTrimLowerOpensTheExpression)
{
    // The result is only the opening, with two parentheses left open. The caller adds the column
    // and closes both.
    EXPECT_EQ(S(gf->SQLTrimLower(QStringLiteral("access"))), "LCase(Trim(");
    // "Access" with a capital is among them because the key is compared exactly, so it gets the
    // general form.
    for (const char* t : {"oracle", "ms sql", "mysql", "postgre", "mariadb", "Access"}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(S(gf->SQLTrimLower(QString::fromLatin1(t))), "Lower(Trim(");
    }
}

TEST_F(ValuesTest, ToShortDateFormatReadsWhatEachDatabaseReturns)
{
    gf->ShortDateFormat.ShortDateFormat = QStringLiteral("dd/MM/yyyy");
    // The key sets the order of the parts: year first for "mysql", month first for "ms sql", day
    // first for "oracle" and "postgre". Parts may be split by "-", "/" or ".", and the month may
    // be a short name. A key outside these four, such as "mariadb" or "Oracle", gives an empty
    // text and no error.
    struct Case {
        const char* DbType;
        const char* In;
        const char* Out;
    } const Cases[] = {
        {"mysql", "2024-01-15", "15/01/2024"},
        {"mysql", "2024/1/5", "05/01/2024"},
        {"ms sql", "01/15/2024", "15/01/2024"},
        {"oracle", "15-Jan-2024", "15/01/2024"},
        {"oracle", "15-Dec-99", "15/12/0099"},
        {"postgre", "15.01.2024", "15/01/2024"},
        {"postgre", "29/02/2024", "29/02/2024"},
        // The rest of the text after the third part is ignored.
        {"oracle", "15-01-2024/garbage", "15/01/2024"},
        {"ms sql", "01/15/2024.123", "15/01/2024"},
        // A two-digit year stays a year below 100.
        {"mysql", "24-1-5", "05/01/0024"},
        {"access", "2024-01-15", ""},
        {"mariadb", "2024-01-15", ""},
        {"Oracle", "15-01-2024", ""},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(std::string(c.DbType) + " " + c.In);
        EXPECT_EQ(S(gf->ToShortDateFormat(QString::fromLatin1(c.DbType), QString::fromLatin1(c.In))), c.Out);
    }
}

TEST_F(ValuesTest, ToShortDateFormatWritesWithTheSessionRecord)
{
    gf->ShortDateFormat.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    // The "/" in the pattern is replaced by the record's separator, so the result has dots. The
    // "-" in the next pattern is a literal character and stays.
    gf->ShortDateFormat.DateSeparator = u'.';
    EXPECT_EQ(S(gf->ToShortDateFormat(QStringLiteral("mysql"), QStringLiteral("2024-01-15"))), "15.01.2024");
    gf->ShortDateFormat.ShortDateFormat = QStringLiteral("yyyy-mm-dd");
    EXPECT_EQ(S(gf->ToShortDateFormat(QStringLiteral("oracle"), QStringLiteral("15/01/2024"))), "2024-01-15");

    // Month names come from the session's record and must match exactly.
    gf->ShortDateFormat.ShortMonthNames[0] = QStringLiteral("Jän");
    EXPECT_EQ(S(gf->ToShortDateFormat(QStringLiteral("oracle"), QStringLiteral("15-Jän-2024"))), "2024-01-15");
    EXPECT_EQ(ConvertErrorOf([&] { gf->ToShortDateFormat(QStringLiteral("oracle"), QStringLiteral("15-Jan-2024")); }),
              QStringLiteral("Invalid argument to date encode"));
}

TEST_F(ValuesTest, ToShortDateFormatFailures)
{
    // Two messages tell the causes apart. A part that was read but is no number is named in the
    // integer message. An unknown month name, a missing part or an impossible date fails later,
    // when the date is built. So "2024-01-" fails in the date, while the extra "/" in "2024-01-/"
    // closes an empty day that fails as a number.
    struct Case {
        const char* DbType;
        const char* In;
        const char* Error;
    } const Cases[] = {
        {"oracle", "15-jan-2024", "Invalid argument to date encode"},
        {"oracle", "15-Foo-2024", "Invalid argument to date encode"},
        {"mysql", "2024-01-xx", "'xx' is not a valid integer value"},
        {"oracle", "5a-01-2024", "'5a' is not a valid integer value"},
        // The third part ends with the text; with nothing in it no day is read.
        {"mysql", "2024-01-", "Invalid argument to date encode"},
        {"mysql", "2024-01-/", "'' is not a valid integer value"},
        {"ms sql", "02/30/2024", "Invalid argument to date encode"},
        {"postgre", "15/00/2024", "Invalid argument to date encode"},
        // A time after the day is part of the day's text, which then is no number.
        {"mysql", "2024-01-15 10:20:30", "'15 10:20:30' is not a valid integer value"},
        {"oracle", "15/01", "Invalid argument to date encode"},
        {"oracle", "", "Invalid argument to date encode"},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(std::string(c.DbType) + " " + c.In);
        EXPECT_EQ(ConvertErrorOf([&] {
                      gf->ToShortDateFormat(QString::fromLatin1(c.DbType), QString::fromUtf8(c.In));
                  }),
                  QString::fromLatin1(c.Error));
    }
}

TEST_F(ValuesTest, GetFormatedDateReadsYyyymmdd)
{
    // The text is cut by position into four, two and two characters, and the rest is ignored:
    // "20240229xyz" is read as 29 February 2024. The result is written with the process settings,
    // as the "-" case below shows.
    EXPECT_EQ(S(gf->GetFormatedDate(QStringLiteral("20240115"))), "15/01/2024");
    EXPECT_EQ(S(gf->GetFormatedDate(QStringLiteral("20240229xyz"))), "29/02/2024");
    FormatSettings().DateSeparator = u'-';
    EXPECT_EQ(S(gf->GetFormatedDate(QStringLiteral("19991231"))), "31-12-1999");

    // The message names only the slice that failed, "AB" for "2024AB15". An empty text fails on
    // its empty first slice. A day or month out of range passes the number step and fails when the
    // date is built.
    struct Case {
        const char* In;
        const char* Error;
    } const Bad[] = {
        {"2024AB15", "'AB' is not a valid integer value"},
        {"", "'' is not a valid integer value"},
        {"20241301", "Invalid argument to date encode"},
        {"20230229", "Invalid argument to date encode"},
        {"20240100", "Invalid argument to date encode"},
    };
    for (const Case& c : Bad) {
        SCOPED_TRACE(c.In);
        EXPECT_EQ(ConvertErrorOf([&] { gf->GetFormatedDate(QString::fromLatin1(c.In)); }),
                  QString::fromLatin1(c.Error));
    }
}

TEST_F(ValuesTest, GetAutoFilledDateCompletesFromToday)
{
    // The expected dates are built from today's parts, since missing parts are filled from the
    // current date.
    int Y, M, D;
    DecodeDate(Date(), Y, M, D);
    gf->ShortDateFormat.ShortDateFormat = QStringLiteral("dd/MM/yyyy");

    // The order is day, month, year. "5/2/23" gets the century and becomes 5 February 2023. A
    // month above 12 is replaced by the current one, so "15/13" gives the 15th of this month.
    struct Case {
        const char* In;
        TDateTime Out;
    } const Cases[] = {
        {"5", EncodeDate(Y, M, 5)},
        {"5/2", EncodeDate(Y, 2, 5)},
        {"5/2/23", EncodeDate(2023, 2, 5)},
        {"05/02/2023", EncodeDate(2023, 2, 5)},
        {"15/13", EncodeDate(Y, M, 15)},
        // Any mark other than a digit ends a part.
        {"5-2", EncodeDate(Y, 2, 5)},
        {"5a2b23", EncodeDate(2023, 2, 5)},
        {"", EncodeDate(Y, M, D)},
        // A part left empty takes today's value.
        {"/3", EncodeDate(Y, 3, D)},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.In);
        EXPECT_EQ(gf->GetAutoFilledDate(QString::fromLatin1(c.In)), c.Out);
    }

    // A day beyond the month becomes today's day, which itself may not fit February.
    if (D <= DaysInAMonth(Y, 2))
        EXPECT_EQ(gf->GetAutoFilledDate(QStringLiteral("31/2")), EncodeDate(Y, 2, D));
    else
        EXPECT_EQ(ConvertErrorOf([&] { gf->GetAutoFilledDate(QStringLiteral("31/2")); }),
                  QStringLiteral("Invalid argument to date encode"));
    // A month of 0 cannot be built.
    EXPECT_EQ(ConvertErrorOf([&] { gf->GetAutoFilledDate(QStringLiteral("5/0")); }),
              QStringLiteral("Invalid argument to date encode"));
}

TEST_F(ValuesTest, GetAutoFilledDateCutsTheLocalePatternAtSlashOrSeparator)
{
    int Y, M, D;
    DecodeDate(Date(), Y, M, D);
    // A locale's pattern keeps "/" for its separator; the parts are still two, two and four
    // characters, so a two-digit year gets its century.
    gf->ShortDateFormat.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    // The pattern holds "/" while the separator is ".", so the pattern has to be cut at either
    // one. If it were cut at "." only, the four-character year part would not be found and "23"
    // would not become 2023.
    gf->ShortDateFormat.DateSeparator = u'.';
    EXPECT_EQ(gf->GetAutoFilledDate(QStringLiteral("5.2.23")), EncodeDate(2023, 2, 5));
    EXPECT_EQ(gf->GetAutoFilledDate(QStringLiteral("5.2")), EncodeDate(Y, 2, 5));

    gf->ShortDateFormat.ShortDateFormat = QStringLiteral("dd.mm.yyyy");
    EXPECT_EQ(gf->GetAutoFilledDate(QStringLiteral("7.11.24")), EncodeDate(2024, 11, 7));

    // The first part is the day whatever the locale's order.
    gf->ShortDateFormat.ShortDateFormat = QStringLiteral("mm/dd/yyyy");
    gf->ShortDateFormat.DateSeparator = u'/';
    // The process pattern is switched to month first as well, so neither record says day first.
    // "5" must still mean the fifth of this month and not May.
    FormatSettings().ShortDateFormat = QStringLiteral("mm/dd/yyyy");
    EXPECT_EQ(gf->GetAutoFilledDate(QStringLiteral("5")), EncodeDate(Y, M, 5));
}

TEST_F(ValuesTest, GetDayOfGivesShortEnglishNames)
{
    const char* const Names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        // 14 January 2024 was a Sunday.
        EXPECT_EQ(S(gf->GetDayOf(EncodeDate(2024, 1, 14 + i) + 0.75)), Names[i]);
    }
    EXPECT_EQ(S(gf->GetDayOf(EncodeDate(2024, 1, 15))), "Mon");
    EXPECT_EQ(S(gf->GetDayOf(EncodeDate(1900, 1, 1))), "Mon");
    // The names do not follow the locale.
    gf->ShortDateFormat.ShortDayNames[1] = QStringLiteral("Mo");
    // Both the session's record and the process settings get another name for Monday at index 1,
    // so the last check would fail if either were used.
    FormatSettings().ShortDayNames[1] = QStringLiteral("Mo");
    EXPECT_EQ(S(gf->GetDayOf(EncodeDate(2024, 1, 15))), "Mon");
}

// Sets TZ for one test and puts the old value back.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz)
    {
        // The old value is copied into a string before setenv runs, because the pointer from
        // getenv may no longer be valid after TZ is changed.
        const char* old = std::getenv("TZ");
        if (old)
            Old = std::string(old);
        setenv("TZ", tz, 1);
        // tzset makes the C library read TZ again. The environment belongs to the whole process,
        // so the new zone applies everywhere until the destructor runs.
        tzset();
    }
    ~ScopedTimeZone()
    {
        // If TZ was not set before, it is removed again. Setting it to an empty text would not be
        // the same, because an empty TZ selects UTC instead of the system's zone.
        if (Old)
            setenv("TZ", Old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> Old;
};

TEST_F(ValuesTest, LocaleToGMTAndBackUseTheCurrentBias)
{
    const TDateTime Noon = EncodeDate(2024, 1, 15) + 0.5;
    // TZ texts count hours west of Greenwich, so "IST-5:30" is ahead of UTC and its bias is -330.
    // The last zone has daylight time from day 0 at 00:00 until 25:00 on day 365, past the end of
    // the year, which gives 300 - 60 = 240. No zone here changes during the year, so the results
    // do not depend on the day of the run.
    struct Case {
        const char* Tz;
        int BiasMinutes; // UTC = local + bias
    } const Cases[] = {
        {"UTC0", 0},
        {"IST-5:30", -330},
        {"EST5", 300},
        // Daylight time all year round: the daylight bias is in force.
        {"EST5EDT,0/0,J365/25", 240},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.Tz);
        ScopedTimeZone Tz(c.Tz);
        const TDateTime Gmt = gf->LocaleToGMT(Noon);
        // A day has 1440 minutes, so a bias of -330 moves noon back to 06:30. The tolerance of
        // 1e-9 days is below a tenth of a millisecond and only absorbs floating-point error.
        EXPECT_NEAR(Gmt, Noon + c.BiasMinutes / 1440.0, 1e-9);
        EXPECT_NEAR(gf->GMTToLocale(Gmt), Noon, 1e-9);
        EXPECT_NEAR(gf->GMTToLocale(Noon), Noon - c.BiasMinutes / 1440.0, 1e-9);
    }
    {
        ScopedTimeZone Tz("IST-5:30");
        EXPECT_EQ(S(FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn"), gf->LocaleToGMT(Noon))), "15/01/2024 06:30");
    }
}

TEST_F(ValuesTest, QvpGetLocaleInfoTakesTheLocaleSeparators)
{
    // QvpGetLocaleInfo reads the default locale, so it is set first. The fixture's destructor puts
    // the old one back.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    gf->QvpGetLocaleInfo();
    EXPECT_EQ(S(gf->LocDecimalSeparator), ",");
    EXPECT_EQ(S(gf->LocThousandSeparator), ".");
    // Without a demand of the application the process settings stay as they are.
    EXPECT_EQ(FormatSettings().DecimalSeparator, QChar(u'.'));
    EXPECT_EQ(FormatSettings().ThousandSeparator, QChar(u','));

    // The application asks for what the locale has anyway: nothing changes either.
    gf->CurrencySeparator = QStringLiteral(".");
    gf->QvpGetLocaleInfo();
    EXPECT_EQ(S(gf->LocDecimalSeparator), ",");
    EXPECT_EQ(S(gf->LocThousandSeparator), ".");
    EXPECT_EQ(FormatSettings().DecimalSeparator, QChar(u'.'));
}

TEST_F(ValuesTest, QvpGetLocaleInfoAppliesTheApplicationsSeparator)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // US English groups with ",", so asking for "." is a real change: "." becomes the thousands
    // separator and "," takes over as the decimal separator, in the session and in the process
    // settings alike.
    gf->CurrencySeparator = QStringLiteral(".");
    gf->QvpGetLocaleInfo();
    EXPECT_EQ(S(gf->LocThousandSeparator), ".");
    EXPECT_EQ(S(gf->LocDecimalSeparator), ",");
    EXPECT_EQ(FormatSettings().ThousandSeparator, QChar(u'.'));
    EXPECT_EQ(FormatSettings().DecimalSeparator, QChar(u','));
    // The rest of the process settings is the locale's.
    const TFormatSettings Us = TFormatSettings::FromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(FormatSettings().ShortDateFormat, Us.ShortDateFormat);
    EXPECT_EQ(FormatSettings().DateSeparator, Us.DateSeparator);
    // Typed and read numbers now agree with each other.
    gf->Millions = true;
    EXPECT_EQ(S(gf->InsertCommas(QStringLiteral("1234567,5"))), "1.234.567,5");
    // The session's "." is removed and the process "," marks the fraction. This works only because
    // both were set together; had the session alone changed, the text would be refused.
    EXPECT_DOUBLE_EQ(gf->strtofloatz(QStringLiteral("1.234.567,5")), 1234567.5);

    // The second demand runs the other way and starts from the settings the first one left behind.
    // The result must follow the new locale and demand, not the earlier call.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    gf->CurrencySeparator = QStringLiteral(",");
    gf->QvpGetLocaleInfo();
    EXPECT_EQ(S(gf->LocThousandSeparator), ",");
    EXPECT_EQ(S(gf->LocDecimalSeparator), ".");
    EXPECT_EQ(FormatSettings().ThousandSeparator, QChar(u','));
    EXPECT_EQ(FormatSettings().DecimalSeparator, QChar(u'.'));
}

// ---------------------------------------------------------------------------------------------
// Fixed words

TEST_F(ValuesTest, GetDataTypeCoversEveryFieldType)
{
    // "Unknown" and an empty text are different answers: some types are given the word, while
    // others, such as ftBoolean and ftLongWord, have none. Code that tests for "Unknown" alone
    // misses the second group.
    struct Case {
        TFieldType Type;
        const char* Word;
    } const Cases[] = {
        {ftUnknown, "Unknown"},     {ftString, "Character"},    {ftSmallint, "Numeric"},
        {ftInteger, "Numeric"},     {ftWord, "Numeric"},        {ftBoolean, ""},
        {ftFloat, "Numeric"},       {ftCurrency, "Numeric"},    {ftBCD, "Numeric"},
        {ftDate, "Date"},           {ftTime, "Date"},           {ftDateTime, "Date"},
        {ftBytes, "Numeric"},       {ftVarBytes, "Numeric"},    {ftAutoInc, "Numeric"},
        {ftBlob, "Image"},          {ftMemo, "Text"},           {ftGraphic, "Image"},
        {ftFmtMemo, "Text"},        {ftParadoxOle, "Unknown"},  {ftDBaseOle, "Unknown"},
        {ftTypedBinary, "Unknown"}, {ftCursor, "Unknown"},      {ftFixedChar, "Character"},
        {ftWideString, "Character"}, {ftLargeint, "Numeric"},   {ftADT, "Unknown"},
        {ftArray, "Unknown"},       {ftReference, "Unknown"},   {ftDataSet, "Unknown"},
        {ftOraBlob, "Image"},       {ftOraClob, "Text"},        {ftVariant, "Unknown"},
        {ftInterface, "Unknown"},   {ftIDispatch, "Unknown"},   {ftGuid, "Unknown"},
        {ftTimeStamp, "Date"},      {ftFMTBcd, "Numeric"},      {ftFixedWideChar, ""},
        {ftWideMemo, "Text"},       {ftOraTimeStamp, ""},       {ftOraInterval, ""},
        {ftLongWord, ""},           {ftShortint, ""},           {ftByte, ""},
        {ftExtended, ""},           {ftConnection, ""},         {ftParams, ""},
        {ftStream, ""},             {ftTimeStampOffset, ""},    {ftObject, ""},
        {ftSingle, ""},
    };
    // ftSingle closes the table, so with numbering from 0 the row count must be one more than its
    // value. Leaving out a row, or adding a type before ftSingle without a row, stops the test
    // here.
    ASSERT_EQ(std::size(Cases), size_t(ftSingle) + 1);
    for (const Case& c : Cases) {
        SCOPED_TRACE(int(c.Type));
        EXPECT_EQ(S(gf->GetDataType(c.Type)), c.Word);
    }
}

TEST_F(ValuesTest, WorkflowWordsBothWays)
{
    // The states run from 0 to 5 and then jump to 9. "Approve" is 4 and "Approved" is 1, so the
    // whole word has to be compared, not its beginning. Letter case does not matter when a word is
    // read.
    struct Case {
        int State;
        const char* Word;
    } const Cases[] = {
        {0, "Created"}, {1, "Approved"}, {2, "Review"}, {3, "Return"},
        {4, "Approve"}, {5, "Rejected"}, {9, "Orphan"},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.Word);
        EXPECT_EQ(S(gf->GetWFString(c.State)), c.Word);
        EXPECT_EQ(gf->GetWFInt(QString::fromLatin1(c.Word)), c.State);
        EXPECT_EQ(gf->GetWFInt(QString::fromLatin1(c.Word).toUpper()), c.State);
    }
    for (int n : {-1, 6, 7, 8, 10, 100}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(S(gf->GetWFString(n)), "");
    }
    // "REJECT" is accepted as a second word for 5, while GetWFString always writes "Rejected".
    // Turning the word into a number and back can therefore change it.
    EXPECT_EQ(gf->GetWFInt(QStringLiteral("REJECT")), 5);
    // -2 means that the word is not known. It is no state in the table, and GetWFString gives an
    // empty text for numbers it does not know. Words are not trimmed, so a leading blank is enough
    // to miss.
    EXPECT_EQ(gf->GetWFInt(QStringLiteral("done")), -2);
    EXPECT_EQ(gf->GetWFInt(QString()), -2);
    EXPECT_EQ(gf->GetWFInt(QStringLiteral(" approved")), -2);
}

TEST_F(ValuesTest, CharacterSetNumbers)
{
    // An unknown name gives 0, the same number as "ansi", so the result cannot show that a name
    // was not recognised. Letter case is ignored, but blanks are not trimmed: " oem" gives 0
    // instead of 255.
    struct Case {
        const char* Name;
        int Set;
    } const Cases[] = {
        {"ansi", 0},          {"default", 1},      {"symbol", 2},     {"mac", 77},
        {"shiftjis", 128},    {"hangeul", 129},    {"johab", 130},    {"gb2312", 134},
        {"chinesebig5", 136}, {"greek", 161},      {"turkish", 162},  {"vietnamese", 0},
        {"hebrew", 177},      {"arabic", 178},     {"baltic", 186},   {"russian", 204},
        {"Russian", 204},     {"THAI", 222},       {"easteurope", 238}, {"oem", 255},
        {"klingon", 0},       {"", 0},             {" oem", 0},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(int(gf->getcharacterset(QString::fromLatin1(c.Name))), c.Set);
    }
}

TEST_F(ValuesTest, BooleanWords)
{
    EXPECT_EQ(S(gf->Bool2Str(true)), "t");
    EXPECT_EQ(S(gf->Bool2Str(false)), "f");
    // Only the single letter "t", in either case, is true. "true" and "1" are read as false
    // without an error, so Str2Bool suits only texts in the form Bool2Str writes.
    struct Case {
        const char* In;
        bool Out;
    } const Cases[] = {
        {"t", true}, {"T", true}, {"true", false}, {"f", false}, {"", false}, {" t", false}, {"1", false},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.In);
        EXPECT_EQ(gf->Str2Bool(QString::fromLatin1(c.In)), c.Out);
    }
}

// ---------------------------------------------------------------------------------------------
// The date texts against the real servers

// Dates whose day is 12 or below catch a swapped day and month; 29 February and the last second
// of a day catch a wrong calendar or time.
const TDateTime ServerDates[] = {
    EncodeDate(2024, 1, 15),
    EncodeDate(2024, 1, 15) + EncodeTime(9, 30, 5, 0),
    EncodeDate(1999, 12, 1),
    EncodeDate(2023, 4, 3) + EncodeTime(8, 7, 6, 0),
    EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 59, 0),
    EncodeDate(1900, 1, 1),
};

// The server itself judges the text: each date is converted, sent as a quoted literal, cast by the
// server and read back. castSql must contain %1 where the literal goes.
void ExpectSameInstant(QSqlDatabase& db, const QString& castSql, const QString& dbtype, TGeneralFunctions& gf)
{
    for (TDateTime dt : ServerDates) {
        const QString text = gf.ConvertToDBDateTime(dbtype, dt);
        SCOPED_TRACE(S(dbtype + QStringLiteral(" ") + text));
        QSqlQuery q(db);
        // A failed assertion leaves only this helper. The calling test goes on and still closes
        // its connection.
        ASSERT_TRUE(q.exec(castSql.arg(QuotedStr(text)))) << S(q.lastError().text());
        ASSERT_TRUE(q.next());
        const QDateTime got = q.value(0).toDateTime();
        const QDateTime want = DateTimeToQDateTime(dt);
        // Date and time are compared separately as ISO texts, so a time zone attached to the
        // returned QDateTime plays no part and a failure shows which half is wrong.
        EXPECT_EQ(S(got.date().toString(Qt::ISODate)), S(want.date().toString(Qt::ISODate)));
        EXPECT_EQ(S(got.time().toString(Qt::ISODateWithMs)), S(want.time().toString(Qt::ISODateWithMs)));
    }
}

TEST_F(ValuesTest, ServerPostgreDateTextsReadBackAsTheSameInstant)
{
    QV_REQUIRE_SERVER(server, "PG");
    // Qt keeps connections in one list for the whole process, and adding a name already in use
    // replaces the older connection. A unique name avoids that.
    const QString name = UniqueTestName(QStringLiteral("values_pg"));
    {
        // The inner block ends the life of the connection object and its query before
        // removeDatabase is called. Qt warns that the connection is still in use when a copy of it
        // remains.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(server.Host);
        db.setPort(server.Port);
        db.setUserName(server.User);
        db.setPassword(server.Password);
        db.setDatabaseName(QStringLiteral("postgres"));
        ASSERT_TRUE(db.open()) << S(db.lastError().text());
        QSqlQuery set(db);
        // The "postgre" texts are day first. Under a month-first style the server would read
        // 03/04/2023 as 4 March and refuse 15/01/2024, so the order is set on this connection
        // before any date is sent.
        ASSERT_TRUE(set.exec(QStringLiteral("SET DateStyle TO 'ISO, DMY'"))) << S(set.lastError().text());
        ExpectSameInstant(db, QStringLiteral("select cast(%1 as timestamp)"), QStringLiteral("postgre"), *gf);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

TEST_F(ValuesTest, ServerMysqlDateTextsReadBackAsTheSameInstant)
{
    QV_REQUIRE_SERVER(server, "MY");
    const QString name = UniqueTestName(QStringLiteral("values_my"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMARIADB"), name);
        db.setHostName(server.Host);
        db.setPort(server.Port);
        db.setUserName(server.User);
        db.setPassword(server.Password);
        db.setDatabaseName(QStringLiteral("mysql"));
        ASSERT_TRUE(db.open()) << S(db.lastError().text());
        // The "mysql" texts put the year first, so no date order has to be set as for PostgreSQL.
        // At midnight only the date is sent, and the cast must supply 00:00:00.
        ExpectSameInstant(db, QStringLiteral("select cast(%1 as datetime)"), QStringLiteral("mysql"), *gf);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace
