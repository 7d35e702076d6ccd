/*
 * Checks how a column converts what is written to it and what it gives back through the typed
 * getters, as text, number, date, bytes or QVariant. The fixture opens one dataset and leaves a
 * new row in insert state, so the setters work on its edit buffer and the tests never post. Text
 * that does not parse raises EConvertError, while an access the column type has no meaning for, or
 * a number outside the column's range, raises EDatabaseError. Null is kept apart from an empty
 * text or blob throughout.
 */
#include "TestData.h"

#include "Cp1252.h"
#include "DateTime.h"
#include "Errors.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace {

// One column of every kind the conversions distinguish.
class Fields : public DataPacketTest {
protected:
    void SetUp() override
    {
        DataPacketTest::SetUp();
        // The columns have to be defined before CreateDataSet, which builds the fields from these
        // definitions.
        TFieldDefs& D = DS.FieldDefs();
        D.Add("str", ftString, 20);
        D.Add("wide", ftWideString, 20);
        D.Add("int", ftInteger);
        D.Add("small", ftSmallint);
        D.Add("word", ftWord);
        D.Add("big", ftLargeint);
        D.Add("flag", ftBoolean);
        D.Add("num", ftFloat);
        D.Add("money", ftCurrency);
        D.Add("day", ftDate);
        D.Add("clock", ftTime);
        D.Add("stamp", ftDateTime);
        D.Add("memo", ftMemo);
        D.Add("wmemo", ftWideMemo);
        D.Add("blob", ftBlob);
        DS.CreateDataSet();
        // Setters are refused in browse mode, so the row stays in insert state for the whole test.
        // It also starts with all fields null, which the null test relies on.
        DS.Append();
    }

    // Looks the field up by column name on each call, so the tests can switch columns without
    // holding pointers.
    TField* F(const char* Name) { return DS.FieldByName(QString::fromLatin1(Name)); }

    // GoogleTest creates a new fixture object for each test, so values written in one test are not
    // seen by another.
    TClientDataSet DS;
};

} // namespace

TEST_F(Fields, TextWrittenAndReadBackPerColumnType)
{
    // AsString is the text the column gives back, which may differ from the input: " -7" loses its
    // blank, "$1F" is read as hexadecimal and comes back as "31", and "t" becomes "True". Dates
    // count as days, with the time as a fraction: 13:45:10 is 49510 seconds, and 49510 / 86400 is
    // about 0.573.
    struct Case {
        const char* Field;
        const char* Text;
        const char* AsString;
        double AsFloat;
    };
    const Case Cases[] = {
        {"str", "hello", "hello", 0},
        {"int", "42", "42", 42},
        {"int", " -7", "-7", -7},
        {"int", "$1F", "31", 31},
        {"small", "-32768", "-32768", -32768},
        {"big", "9007199254740993", "9007199254740993", 9007199254740992.0},
        {"num", "2.5", "2.5", 2.5},
        {"num", "-1E-7", "-1E-7", -1e-7},
        {"num", "1E15", "1E15", 1e15},
        {"money", "12.3456", "12.3456", 12.3456},
        {"flag", "t", "True", 1},
        {"flag", "FALSE", "False", 0},
        {"flag", "1", "True", 1},
        {"flag", "0", "False", 0},
        {"day", "05/03/2024", "05/03/2024", 45356},
        {"stamp", "05/03/2024 13:45:10", "05/03/2024 13:45:10", 45356 + (13 * 3600 + 45 * 60 + 10) / 86400.0},
        {"stamp", "05/03/2024", "05/03/2024", 45356},
        {"clock", "13:45:10", "13:45:10", (13 * 3600 + 45 * 60 + 10) / 86400.0},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Field << " <- '" << C.Text << "'");
        TField* Fld = F(C.Field);
        Fld->SetAsString(QString::fromLatin1(C.Text));
        EXPECT_FALSE(Fld->IsNull());
        EXPECT_EQ(Fld->AsString(), QString::fromLatin1(C.AsString));
        // Text columns are left out because "hello" has no numeric reading and AsFloat would raise
        // an error; the 0 in that row is just a filler.
        if (Fld->Kind() != TValueKind::vkString) {
            EXPECT_DOUBLE_EQ(Fld->AsFloat(), C.AsFloat);
        }
    }
    // The value is 2^53 + 1, which a double cannot hold. AsFloat therefore gives 9007199254740992
    // in the table above, while AsLargeInt must return the last digit intact.
    F("big")->SetAsString("9007199254740993");
    EXPECT_EQ(F("big")->AsLargeInt(), 9007199254740993LL) << "64-bit integers stay exact";
}

TEST_F(Fields, BadTextRaisesAConvertErrorAndKeepsTheOldValue)
{
    // The rows cover wrong syntax as well as well-formed values out of reach: 3000000000 is beyond
    // 32 bits, 31 February does not exist, and "1,5" fails because the decimal separator is a
    // point. The text "12.5" is refused by an integer column, although the number 12.5 would be
    // rounded.
    struct Case {
        const char* Field;
        const char* Text;
        const char* Message;
    };
    const Case Cases[] = {
        {"int", "12.5", "'12.5' is not a valid integer value"},
        {"int", "abc", "'abc' is not a valid integer value"},
        {"int", "3000000000", "'3000000000' is not a valid integer value"},
        {"big", "1e3", "'1e3' is not a valid integer value"},
        {"num", "1,5", "'1,5' is not a valid floating point value"},
        {"num", "x1", "'x1' is not a valid floating point value"},
        {"day", "31/02/2024", "'31/02/2024' is not a valid date"},
        {"clock", "25:00", "'25:00' is not a valid time"},
        {"stamp", "soon", "'soon' is not a valid date and time"},
        {"flag", "maybe", "'maybe' is not a valid boolean value for field 'flag'"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Field << " <- '" << C.Text << "'");
        TField* Fld = F(C.Field);
        // Clearing first makes the later null check meaningful: a value left by the previous case
        // would hide whether the failed write stored something.
        Fld->Clear();
        EXPECT_THROW_MSG(Fld->SetAsString(QString::fromLatin1(C.Text)), EConvertError,
                         QString::fromLatin1(C.Message));
        EXPECT_TRUE(Fld->IsNull());
    }
}

TEST_F(Fields, TextColumnReadAsOtherTypes)
{
    // AsBoolean does not raise an error for text it does not recognise: "12" and "2.5" read as
    // false. "T" and "yes" read as true.
    struct Case {
        const char* Text;
        int AsInteger;
        double AsFloat;
        bool AsBoolean;
    };
    const Case Cases[] = {
        {"12", 12, 12, false},  {"-3", -3, -3, false}, {"T", 0, 0, true},
        {"yes", 0, 0, true},    {"no", 0, 0, false},   {"2.5", 0, 2.5, false},
    };
    TField* Str = F("str");
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Text);
        Str->SetAsString(QString::fromLatin1(C.Text));
        EXPECT_EQ(Str->AsBoolean(), C.AsBoolean);
        // A zero in the table means that the getter is not tried, since "yes" or "no" is not a
        // number. For "2.5" only the float reading is checked.
        if (C.AsInteger != 0) {
            EXPECT_EQ(Str->AsInteger(), C.AsInteger);
        }
        if (C.AsFloat != 0) {
            EXPECT_DOUBLE_EQ(Str->AsFloat(), C.AsFloat);
        }
    }
    // The text is parsed on reading: the column holds a string and AsDateTime turns it into day
    // plus time fraction.
    Str->SetAsString("05/03/2024 10:30:00");
    EXPECT_DOUBLE_EQ(Str->AsDateTime(), EncodeDate(2024, 3, 5) + EncodeTime(10, 30, 0, 0));

    Str->SetAsString("abc");
    EXPECT_THROW_MSG(Str->AsInteger(), EConvertError, "'abc' is not a valid integer value");
    EXPECT_THROW_MSG(Str->AsLargeInt(), EConvertError, "'abc' is not a valid integer value");
    EXPECT_THROW_MSG(Str->AsFloat(), EConvertError, "'abc' is not a valid floating point value");
    EXPECT_THROW_MSG(Str->AsDateTime(), EConvertError, "'abc' is not a valid date and time");
    // An empty text is a value, not a null: it does not read as a number.
    Str->SetAsString("");
    EXPECT_FALSE(Str->IsNull());
    EXPECT_THROW_MSG(Str->AsInteger(), EConvertError, "'' is not a valid integer value");
}

// Getters that raise an error for a column holding a value, such as AsDateTime on "int" or AsBytes
// on "int", still return zero or empty for a null. The null test therefore has to come before the
// type test in them.
TEST_F(Fields, NullReadsAsEmptyZeroAndFalse)
{
    for (int I = 0; I < DS.FieldCount(); ++I) {
        TField* Fld = DS.Fields(I);
        SCOPED_TRACE(Fld->FieldName().toStdString());
        EXPECT_TRUE(Fld->IsNull());
        EXPECT_FALSE(Fld->Value().isValid());
        EXPECT_EQ(Fld->AsString(), QString());
        EXPECT_EQ(Fld->AsInteger(), 0);
        EXPECT_EQ(Fld->AsLargeInt(), 0);
        EXPECT_EQ(Fld->AsFloat(), 0.0);
        EXPECT_EQ(Fld->AsDateTime(), 0.0);
        EXPECT_FALSE(Fld->AsBoolean());
        EXPECT_TRUE(Fld->AsBytes().isEmpty());
    }
}

TEST_F(Fields, EmptyTextClearsANonTextColumn)
{
    for (const char* Name : {"int", "big", "flag", "num", "day", "stamp"}) {
        SCOPED_TRACE(Name);
        // A value is written first so that the null seen afterwards can only come from the empty
        // text. The number 1 is accepted by all these columns, the date ones taking it as a day
        // count.
        F(Name)->SetValue(1);
        F(Name)->SetAsString("");
        EXPECT_TRUE(F(Name)->IsNull());
    }
    // A text column is the exception, since an empty string is a valid value there and must not
    // turn into null.
    F("str")->SetAsString("");
    EXPECT_FALSE(F("str")->IsNull());
}

TEST_F(Fields, TypedWritesConvertToTheColumn)
{
    // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. Reading a float
    // column as an integer rounds 2.5 the same way further down.
    F("int")->SetAsFloat(2.5);
    EXPECT_EQ(F("int")->AsInteger(), 2) << "half to even";
    F("int")->SetAsFloat(3.5);
    EXPECT_EQ(F("int")->AsInteger(), 4);
    F("int")->SetAsFloat(-2.5);
    EXPECT_EQ(F("int")->AsInteger(), -2);
    F("int")->SetAsBoolean(true);
    EXPECT_EQ(F("int")->AsInteger(), 1);

    F("num")->SetAsFloat(2.5);
    EXPECT_EQ(F("num")->AsInteger(), 2);
    F("num")->SetAsInteger(7);
    EXPECT_EQ(F("num")->AsString(), "7");

    F("str")->SetAsInteger(42);
    EXPECT_EQ(F("str")->AsString(), "42");
    F("str")->SetAsFloat(0.1);
    EXPECT_EQ(F("str")->AsString(), "0.1");
    // SetAsBoolean writes the short form "T" or "F" into a text column, while SetValue with a bool
    // writes "True". Code comparing the stored text must know which of the two was used.
    F("str")->SetAsBoolean(true);
    EXPECT_EQ(F("str")->AsString(), "T");
    F("str")->SetAsBoolean(false);
    EXPECT_EQ(F("str")->AsString(), "F");
    F("str")->SetAsDateTime(EncodeDate(2024, 3, 5) + EncodeTime(8, 5, 0, 0));
    EXPECT_EQ(F("str")->AsString(), "05/03/2024 08:05:00");

    // Any nonzero number counts as true, but the number itself is not kept: 5 reads back as 1.
    F("flag")->SetAsInteger(5);
    EXPECT_TRUE(F("flag")->AsBoolean());
    EXPECT_EQ(F("flag")->AsInteger(), 1);

    // The time is past noon on purpose. Its fraction is about 0.77, so a date column that rounded
    // instead of cutting off the time would end up on 6 March.
    const TDateTime Moment = EncodeDate(2024, 3, 5) + EncodeTime(18, 30, 15, 250);
    F("day")->SetAsDateTime(Moment);
    EXPECT_EQ(F("day")->AsDateTime(), EncodeDate(2024, 3, 5)) << "a date column keeps the day";
    F("clock")->SetAsDateTime(Moment);
    EXPECT_DOUBLE_EQ(F("clock")->AsDateTime(), EncodeTime(18, 30, 15, 250));
    // The 250 milliseconds stay in the value, as the comparison above shows, but the text stops at
    // whole seconds.
    EXPECT_EQ(F("clock")->AsString(), "18:30:15");
    F("stamp")->SetAsDateTime(Moment);
    EXPECT_DOUBLE_EQ(F("stamp")->AsDateTime(), Moment);
    EXPECT_DOUBLE_EQ(F("stamp")->AsFloat(), Moment);
}

TEST_F(Fields, IntegerColumnsCheckTheirRange)
{
    // A number out of range raises EDatabaseError with the field name and its limits, unlike the
    // text "3000000000", which raises EConvertError in the same integer column.
    struct Case {
        const char* Field;
        qint64 Value;
        const char* Message;
    };
    const Case Cases[] = {
        {"small", 40000,
         "40000 is not a valid value for field 'small'. The allowed range is -32768 to 32767"},
        {"word", -1, "-1 is not a valid value for field 'word'. The allowed range is 0 to 65535"},
        {"int", 3000000000LL,
         "3000000000 is not a valid value for field 'int'. The allowed range is -2147483648 to "
         "2147483647"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Field);
        // SetAsLargeInt is used so that 3000000000 reaches the column unchanged; an int argument
        // could not carry it.
        EXPECT_THROW_MSG(F(C.Field)->SetAsLargeInt(C.Value), EDatabaseError,
                         QString::fromLatin1(C.Message));
    }
    // The upper limit itself is accepted, so the range includes both ends.
    F("word")->SetAsInteger(65535);
    EXPECT_EQ(F("word")->AsInteger(), 65535);
    F("big")->SetAsLargeInt(3000000000LL);
    // Reading a 64-bit value that does not fit an int raises an error instead of cutting off bits,
    // and the field keeps its value for AsLargeInt.
    EXPECT_THROW_MSG(F("big")->AsInteger(), EConvertError,
                     "'3000000000' is not a valid integer value");
    EXPECT_EQ(F("big")->AsLargeInt(), 3000000000LL);
}

TEST_F(Fields, AccessWithoutMeaningNamesFieldAndType)
{
    // The fields need values first, because a null would return zero without reaching the type
    // check.
    F("day")->SetAsString("05/03/2024");
    F("int")->SetAsInteger(1);
    F("blob")->SetAsBytes("x");
    F("flag")->SetAsBoolean(true);
    EXPECT_THROW_MSG(F("day")->AsInteger(), EDatabaseError,
                     "Cannot access field 'day' as type Integer");
    EXPECT_THROW_MSG(F("day")->AsBoolean(), EDatabaseError,
                     "Cannot access field 'day' as type Boolean");
    EXPECT_THROW_MSG(F("int")->AsDateTime(), EDatabaseError,
                     "Cannot access field 'int' as type DateTime");
    EXPECT_THROW_MSG(F("flag")->AsDateTime(), EDatabaseError,
                     "Cannot access field 'flag' as type DateTime");
    EXPECT_THROW_MSG(F("blob")->AsFloat(), EDatabaseError,
                     "Cannot access field 'blob' as type Float");
    EXPECT_THROW_MSG(F("int")->AsBytes(), EDatabaseError,
                     "Cannot access field 'int' as type Bytes");
    // Writes are checked by the same rule and message as reads: a date column refuses an integer
    // even though it accepts the number 1 through SetValue.
    EXPECT_THROW_MSG(F("day")->SetAsInteger(1), EDatabaseError,
                     "Cannot access field 'day' as type Integer");
    EXPECT_THROW_MSG(F("int")->SetAsDateTime(1), EDatabaseError,
                     "Cannot access field 'int' as type DateTime");
    EXPECT_THROW_MSG(F("num")->SetAsBytes("1"), EDatabaseError,
                     "Cannot access field 'num' as type Bytes");
    EXPECT_EQ(F("day")->AsString(), "05/03/2024") << "a refused write changes nothing";
}

TEST_F(Fields, BlobAndMemoBytesAndText)
{
    // The length is given because the data contains a zero byte, at which a plain C string would
    // end.
    const QByteArray Bytes("\x80\xE9\x00z", 4);
    F("blob")->SetAsBytes(Bytes);
    EXPECT_EQ(F("blob")->AsBytes(), Bytes);
    // Blob bytes are read as Windows-1252 text: 80 is the euro sign and E9 is e with an acute
    // accent. The zero character is added separately, since fromUtf8 on a C string would stop
    // there.
    EXPECT_EQ(F("blob")->AsString(), QString::fromUtf8("\u20AC\u00E9") + QChar(0) + u'z');
    F("blob")->SetAsString(QString::fromUtf8("\u20AC1"));
    // The literal is split in two because "\x801" would be taken as a single hexadecimal escape.
    EXPECT_EQ(F("blob")->AsBytes(), QByteArray("\x80" "1"));
    F("blob")->SetAsBytes(QByteArray(""));
    EXPECT_FALSE(F("blob")->IsNull()) << "an empty blob is not a null";

    const QString Text = QString::fromUtf8("caf\u00E9 \u20AC");
    F("memo")->SetAsString(Text);
    EXPECT_EQ(F("memo")->AsBytes(), ToCp1252(Text));
    F("wmemo")->SetAsString(QString::fromUtf8("a\u0100"));
    // Wide columns give two bytes per character, low byte first: "a" is 61 00 and U+0100 is 00 01.
    EXPECT_EQ(F("wmemo")->AsBytes(), QByteArray("a\x00\x00\x01", 4)) << "UTF-16LE";
    F("wide")->SetAsBytes(QByteArray("h\x00i\x00", 4));
    EXPECT_EQ(F("wide")->AsString(), "hi");
    F("memo")->SetAsBytes(QByteArray("\xE9t\xE9"));
    EXPECT_EQ(F("memo")->AsString(), QString::fromUtf8("\u00E9t\u00E9"));
}

TEST_F(Fields, ValueGivesQtTypesAndSetValueConvertsAnyVariant)
{
    F("day")->SetAsString("05/03/2024");
    F("clock")->SetAsString("13:45:10");
    F("stamp")->SetAsString("05/03/2024 13:45:10");
    // Value turns the stored day number back into QDate, QTime or QDateTime according to the
    // column type.
    EXPECT_EQ(F("day")->Value(), QVariant(QDate(2024, 3, 5)));
    EXPECT_EQ(F("clock")->Value(), QVariant(QTime(13, 45, 10)));
    EXPECT_EQ(F("stamp")->Value(), QVariant(QDateTime(QDate(2024, 3, 5), QTime(13, 45, 10))));

    // Out is what the column gives back after converting In. 12.5 becomes 12 by rounding to even,
    // "tr" is accepted as a beginning of "true", 45356.75 loses its time in a date column, and a
    // date in a stamp column gets midnight.
    struct Case {
        const char* Field;
        QVariant In;
        QVariant Out;
    };
    const Case Cases[] = {
        {"int", QVariant(QStringLiteral("12")), QVariant(12)},
        {"int", QVariant(qlonglong(12)), QVariant(12)},
        {"int", QVariant(12.5), QVariant(12)},
        {"big", QVariant(7), QVariant(qlonglong(7))},
        {"num", QVariant(5), QVariant(5.0)},
        {"num", QVariant(QStringLiteral("2.25")), QVariant(2.25)},
        {"str", QVariant(true), QVariant(QStringLiteral("True"))},
        {"str", QVariant(7), QVariant(QStringLiteral("7"))},
        {"str", QVariant(2.5), QVariant(QStringLiteral("2.5"))},
        {"str", QVariant(QDate(2024, 3, 5)), QVariant(QStringLiteral("05/03/2024"))},
        {"flag", QVariant(QStringLiteral("tr")), QVariant(true)},
        {"flag", QVariant(0), QVariant(false)},
        {"day", QVariant(QDateTime(QDate(2024, 3, 5), QTime(9, 0))), QVariant(QDate(2024, 3, 5))},
        {"day", QVariant(45356.75), QVariant(QDate(2024, 3, 5))},
        {"stamp", QVariant(QDate(2024, 3, 5)), QVariant(QDateTime(QDate(2024, 3, 5), QTime(0, 0)))},
        {"blob", QVariant(QStringLiteral("ab")), QVariant(QByteArray("ab"))},
        {"int", QVariant(), QVariant()},
        {"str", QVariant(QMetaType::fromType<QString>()), QVariant()}, // a typed SQL NULL
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Field << " <- " << C.In.toString().toStdString());
        // Storing 1 first shows that a null input really clears the field. The typed null counts
        // as valid for QVariant and is only null by isNull, so testing isValid alone would store
        // an empty string.
        F(C.Field)->SetValue(1);
        F(C.Field)->SetValue(C.In);
        EXPECT_EQ(F(C.Field)->Value(), C.Out);
        EXPECT_EQ(F(C.Field)->IsNull(), !C.Out.isValid());
    }
    EXPECT_THROW(F("int")->SetValue(QVariant(QStringLiteral("x"))), EConvertError);
}

TEST_F(Fields, AsStringFollowsTheFormatSettings)
{
    // The settings are read when text is parsed and when it is produced, so the change takes
    // effect on fields that already exist. The other tests here expect a decimal point and
    // slashes.
    FormatSettings().DecimalSeparator = u',';
    FormatSettings().DateSeparator = u'.';
    // The slash in the format is a placeholder for DateSeparator, which is why the date is read
    // and written as 05.03.2024.
    FormatSettings().ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    F("num")->SetAsString("1,25");
    EXPECT_EQ(F("num")->AsFloat(), 1.25);
    EXPECT_EQ(F("num")->AsString(), "1,25");
    F("day")->SetAsString("05.03.2024");
    EXPECT_EQ(F("day")->AsString(), "05.03.2024");
    EXPECT_EQ(F("day")->AsDateTime(), EncodeDate(2024, 3, 5));
}
