/*
 * Checks the conversion between Windows-1252 bytes and UTF-16 characters in both directions, one
 * character at a time with Cp1252ToUnicode and UnicodeToCp1252 and whole texts with FromCp1252 and
 * ToCp1252. The bytes 0x80 to 0x9F run through a table, the others are expected to keep their
 * value, and a pass over the 256 bytes joins the two. A character without a byte gives -1 from the
 * single conversion and a question mark in a text.
 */
#include "Cp1252.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

namespace {

struct HighCase {
    unsigned char Byte;
    char16_t Ch;
};

// The whole 0x80..0x9F block of Windows-1252, undefined slots as same-valued C1 controls.
const HighCase kHigh[] = {
    {0x80, 0x20AC}, {0x81, 0x0081}, {0x82, 0x201A}, {0x83, 0x0192}, {0x84, 0x201E},
    {0x85, 0x2026}, {0x86, 0x2020}, {0x87, 0x2021}, {0x88, 0x02C6}, {0x89, 0x2030},
    {0x8A, 0x0160}, {0x8B, 0x2039}, {0x8C, 0x0152}, {0x8D, 0x008D}, {0x8E, 0x017D},
    {0x8F, 0x008F}, {0x90, 0x0090}, {0x91, 0x2018}, {0x92, 0x2019}, {0x93, 0x201C},
    {0x94, 0x201D}, {0x95, 0x2022}, {0x96, 0x2013}, {0x97, 0x2014}, {0x98, 0x02DC},
    {0x99, 0x2122}, {0x9A, 0x0161}, {0x9B, 0x203A}, {0x9C, 0x0153}, {0x9D, 0x009D},
    {0x9E, 0x017E}, {0x9F, 0x0178},
};

} // namespace

TEST(Cp1252, HighBlockTable)
{
    for (const HighCase& c : kHigh) {
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << int(c.Byte));
        // The casts to int make a mismatch print as numbers; an unsigned char or char16_t would
        // print as a character.
        EXPECT_EQ(int(Cp1252ToUnicode(c.Byte)), int(c.Ch));
        EXPECT_EQ(UnicodeToCp1252(c.Ch), int(c.Byte));
        const QByteArray one(1, char(c.Byte));
        const QString s = FromCp1252(one);
        // An assertion, because s[0] below can be read only if the text holds a character.
        ASSERT_EQ(s.size(), 1);
        EXPECT_EQ(int(s[0].unicode()), int(c.Ch));
        EXPECT_EQ(ToCp1252(s), one);
    }
}

TEST(Cp1252, WellKnownCharacters)
{
    EXPECT_EQ(FromCp1252(QByteArray("\x80")), QString(QChar(0x20AC)));
    EXPECT_EQ(FromCp1252(QByteArray("\x9F")), QString(QChar(0x0178)));
    EXPECT_EQ(FromCp1252(QByteArray("\x85")), QString(QChar(0x2026)));
    EXPECT_EQ(FromCp1252(QByteArray("caf\xE9")), QStringLiteral("caf\u00E9"));
    // The blank after \x80 also ends the escape, which would otherwise swallow hexadecimal digits
    // that follow it.
    EXPECT_EQ(ToCp1252(QStringLiteral("\u20AC 10 \u2013 caf\u00E9")), QByteArray("\x80 10 \x96 caf\xE9"));
}

TEST(Cp1252, IdentityOutsideHighBlock)
{
    for (int b = 0; b < 256; ++b) {
        if (b >= 0x80 && b <= 0x9F)
            continue;
        EXPECT_EQ(int(Cp1252ToUnicode(static_cast<unsigned char>(b))), b) << "byte " << b;
        EXPECT_EQ(UnicodeToCp1252(char16_t(b)), b) << "char " << b;
    }
}

TEST(Cp1252, AllBytesRoundTrip)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = FromCp1252(all);
    ASSERT_EQ(text.size(), 256);
    // Byte 0 is part of the array, so lengths have to come from the sizes and not from a
    // terminating zero.
    EXPECT_EQ(ToCp1252(text), all);
    // And the other way: the 256 characters the bytes give are exactly the encodable ones.
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(UnicodeToCp1252(text[b].unicode()), b) << "byte " << b;
}

TEST(Cp1252, UnmappableCharactersBecomeQuestionMarks)
{
    struct Case {
        const char* Name;
        QString Text;
        QByteArray Expected;
    };
    const Case cases[] = {
        {"A macron", QStringLiteral("\u0100"), "?"},
        {"CJK", QStringLiteral("a\u4E2Db"), "a?b"},
        {"Greek", QStringLiteral("\u03A9"), "?"},
        {"C1 control with a character in the table", QString(QChar(0x80)), "?"},
        {"C1 control 0x9F", QString(QChar(0x9F)), "?"},
        {"surrogate pair is one character", QStringLiteral("x\U0001F600y"), "x?y"},
        {"lone high surrogate", QString(QChar(0xD800)) + QLatin1Char('z'), "?z"},
        {"lone low surrogate", QString(QChar(0xDC00)), "?"},
        {"BOM character", QString(QChar(0xFEFF)), "?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ToCp1252(c.Text), c.Expected);
    }
    EXPECT_EQ(UnicodeToCp1252(0x0100), -1);
    EXPECT_EQ(UnicodeToCp1252(0x2122), 0x99);
    EXPECT_EQ(UnicodeToCp1252(0xFFFF), -1);
}

TEST(Cp1252, EmptyAndPointerOverloads)
{
    EXPECT_TRUE(FromCp1252(QByteArray()).isEmpty());
    EXPECT_TRUE(ToCp1252(QString()).isEmpty());
    // The zero in the middle shows that the pointer overload goes by the length 3 passed to it.
    const char raw[] = {'a', '\0', '\x80'};
    const QString s = FromCp1252(raw, 3);
    ASSERT_EQ(s.size(), 3);
    EXPECT_EQ(s[1].unicode(), 0);
    EXPECT_EQ(s[2].unicode(), 0x20AC);
    EXPECT_EQ(ToCp1252(QStringView(s)), QByteArray(raw, 3));
}
