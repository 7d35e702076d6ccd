/*
 * Feeds tables of literal rows through the string helpers and compares each result with the text,
 * position or sign written in the same row. Inputs become QString through Q and results return as
 * UTF-8 through U; U+0000 and lone surrogate halves are built from QChar beside the tables. The
 * rows fix conventions that callers depend on: positions count from 1, 0 means not found, and
 * out-of-range arguments are clamped or ignored rather than failing. AnsiExtractQuotedStr differs,
 * since its index counts from 0. The tests share no state, so their order does not matter.
 */
#include "TextUtils.h"

#include <gtest/gtest.h>

#include <QString>

#include <string>

namespace {

// QStrings compared as UTF-8 so that failures print readable text.
std::string U(const QString& s)
{
    // The std::string keeps its full length, so a stray U+0000 in a result makes the comparison
    // with a literal fail instead of cutting it short. A null and an empty QString both give "",
    // so the tables do not tell them apart.
    return s.toStdString();
}

QString Q(const char* utf8)
{
    // Reads up to the terminating zero byte, so a table row cannot carry U+0000.
    return QString::fromUtf8(utf8);
}

} // namespace

TEST(TextUtils, Trim)
{
    struct Case {
        const char* In;
        const char* Both;
        const char* Left;
        const char* Right;
    };
    // Everything up to and including the space (0x20) counts as blank, so \x01 and \x1F go while
    // the space inside "a b" stays. The DEL literals are split because 'a' is a hex digit and
    // "\x7Fa" would be read as one escape.
    const Case cases[] = {
        {"", "", "", ""},
        {"abc", "abc", "abc", "abc"},
        {"  abc  ", "abc", "abc  ", "  abc"},
        {"\t\r\n a b \x01\x1F", "a b", "a b \x01\x1F", "\t\r\n a b"},
        {"   ", "", "", ""},
        {"\x7F" "a" "\x7F", "\x7F" "a" "\x7F", "\x7F" "a" "\x7F", "\x7F" "a" "\x7F"}, // DEL stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.In);
        EXPECT_EQ(U(Trim(Q(c.In))), c.Both);
        EXPECT_EQ(U(TrimLeft(Q(c.In))), c.Left);
        EXPECT_EQ(U(TrimRight(Q(c.In))), c.Right);
    }
    // #0 is trimmed too.
    const QString withNul = QString(QChar(0)) + QStringLiteral("x") + QChar(0);
    // Both ends held U+0000 and the x between them must survive alone.
    EXPECT_EQ(U(Trim(withNul)), "x");
    // No-break space (U+00A0) is not a blank for Trim.
    EXPECT_EQ(U(Trim(Q("\u00A0x"))), "\u00A0x");
}

TEST(TextUtils, CaseConversion)
{
    // Upper and Lower are the ASCII-only results, AnsiUpper and AnsiLower those that also fold
    // letters beyond ASCII.
    struct Case {
        const char* In;
        const char* Upper;
        const char* Lower;
        const char* AnsiUpper;
        const char* AnsiLower;
    };
    // The row "éa" shows the difference: UpperCase changes just the a, giving "éA", while
    // AnsiUpperCase gives "ÉA". Letters whose full uppercase would be longer, such as ß, come back
    // unchanged.
    const Case cases[] = {
        {"", "", "", "", ""},
        {"abc XYZ 123_!", "ABC XYZ 123_!", "abc xyz 123_!", "ABC XYZ 123_!", "abc xyz 123_!"},
        {"éa", "éA", "éa", "ÉA", "éa"},
        {"ÉA", "ÉA", "Éa", "ÉA", "éa"},
        // One character for one: no letter grows into two.
        {"straße", "STRAßE", "straße", "STRAßE", "straße"},
        {"ŉ ǰ ﬁ", "ŉ ǰ ﬁ", "ŉ ǰ ﬁ", "ŉ ǰ ﬁ", "ŉ ǰ ﬁ"},
        {"ÿ", "ÿ", "ÿ", "Ÿ", "ÿ"},
        {"Ωμέγα", "Ωμέγα", "Ωμέγα", "ΩΜΈΓΑ", "ωμέγα"},
        // Outside the 16-bit range (Deseret letters), and a lone surrogate left alone.
        {"\U00010428\U00010400", "\U00010428\U00010400", "\U00010428\U00010400",
         "\U00010400\U00010400", "\U00010428\U00010428"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.In);
        EXPECT_EQ(U(UpperCase(Q(c.In))), c.Upper);
        EXPECT_EQ(U(LowerCase(Q(c.In))), c.Lower);
        EXPECT_EQ(U(AnsiUpperCase(Q(c.In))), c.AnsiUpper);
        EXPECT_EQ(U(AnsiLowerCase(Q(c.In))), c.AnsiLower);
    }
}

TEST(TextUtils, AnsiCaseKeepsEveryLengthAndPosition)
{
    // Every code point in one text: each comes out as one character of the same number of
    // UTF-16 units, so positions found in one form hold in the other.
    QString all;
    // Starts at 1 and steps over the 2048 surrogate values, which are no characters by themselves.
    // The text ends up with 63487 single units and 1048576 pairs, 2160639 units in total.
    for (char32_t c = 1; c <= 0x10FFFF; ++c)
        if (c < 0xD800 || c > 0xDFFF)
            all += QString::fromUcs4(&c, 1);
    for (const QString& mapped : {AnsiUpperCase(all), AnsiLowerCase(all)}) {
        // Must be an ASSERT, because the loop below indexes both texts with the same i.
        ASSERT_EQ(mapped.size(), all.size());
        // Equal totals could hide one character growing while another shrinks. Comparing where the
        // surrogates stand shows that one-unit and two-unit characters keep their places.
        for (qsizetype i = 0; i < all.size(); ++i)
            ASSERT_EQ(mapped[i].isSurrogate(), all[i].isSurrogate()) << i;
    }
    // The a between the halves keeps them from forming a pair. The check below compares QStrings
    // directly, since UTF-8 cannot represent a lone half and U would lose which one it was.
    const QString lone = QString(QChar(0xD801)) + QStringLiteral("a") + QChar(0xDC00);
    EXPECT_EQ(AnsiUpperCase(lone), QString(QChar(0xD801)) + QStringLiteral("A") + QChar(0xDC00));
}

TEST(TextUtils, Comparisons)
{
    struct Case {
        const char* A;
        const char* B;
        int Text;     // sign of CompareText
        bool Same;    // SameText
        int AnsiText; // sign of AnsiCompareText
        bool AnsiSame;
        int Str; // sign of CompareStr
    };
    // In "Zeta" against "alpha" the folded comparison sees Z after A and gives 1, while CompareStr
    // compares the code units 0x5A and 0x61 and gives -1. For "abc" against "ABC" CompareStr is
    // positive because 0x61 is above 0x41.
    const Case cases[] = {
        {"", "", 0, true, 0, true, 0},
        {"abc", "ABC", 0, true, 0, true, 1},
        {"abc", "abd", -1, false, -1, false, -1},
        {"ab", "abc", -1, false, -1, false, -1},
        {"abc", "ab", 1, false, 1, false, 1},
        {"é", "É", 1, false, 0, true, 1},     // only ASCII folds in SameText
        {"_", "a", 1, false, -1, false, -1},  // Delphi folds to upper: '_' (0x5F) > 'A' (0x41)
        {"Zeta", "alpha", 1, false, 1, false, -1},
    };
    // Reduces a result to -1, 0 or 1, so the tests fix the order of two texts and leave the
    // magnitude of the returned number open.
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.A) + " / " + c.B);
        EXPECT_EQ(sign(CompareText(Q(c.A), Q(c.B))), c.Text);
        EXPECT_EQ(SameText(Q(c.A), Q(c.B)), c.Same);
        EXPECT_EQ(sign(AnsiCompareText(Q(c.A), Q(c.B))), c.AnsiText);
        EXPECT_EQ(AnsiSameText(Q(c.A), Q(c.B)), c.AnsiSame);
        EXPECT_EQ(sign(CompareStr(Q(c.A), Q(c.B))), c.Str);
    }
}

TEST(TextUtils, Pos)
{
    struct Case {
        const char* Sub;
        const char* S;
        int Offset;
        int Expected;
    };
    // The result counts from the start of S, not from Offset: "b" in "abcabc" from 3 is found at
    // 5. A match that begins exactly at Offset counts, as "b" from 2 shows.
    const Case cases[] = {
        {"b", "abcabc", 1, 2},
        {"b", "abcabc", 2, 2},
        {"b", "abcabc", 3, 5},
        {"b", "abcabc", 6, 0},
        {"c", "abcabc", 6, 6},
        {"abc", "abcabc", 1, 1},
        {"abc", "abcabc", 2, 4},
        {"x", "abc", 1, 0},
        {"", "abc", 1, 0},      // empty sub
        {"a", "", 1, 0},        // empty s
        {"a", "abc", 0, 0},     // offset < 1
        {"a", "abc", -5, 0},    // offset < 1
        {"c", "abc", 4, 0},     // offset beyond the length
        {"B", "abc", 1, 0},     // case sensitive
        {"abcd", "abc", 1, 0},  // longer than s
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Sub << " in " << c.S << " from " << c.Offset);
        EXPECT_EQ(Pos(Q(c.Sub), Q(c.S), c.Offset), c.Expected);
    }
    // Without an offset the search starts at the first character.
    EXPECT_EQ(Pos(QStringLiteral("c"), QStringLiteral("abc")), 3);
}

TEST(TextUtils, Copy)
{
    struct Case {
        const char* S;
        int Index;
        int Count;
        const char* Expected;
    };
    // The count is clamped to what remains, so index 4 with count 100 gives the three characters
    // "def". An index below 1 is moved to 1 without shortening the count: -3 with count 2 still
    // gives "ab".
    const Case cases[] = {
        {"abcdef", 1, 3, "abc"},
        {"abcdef", 2, 3, "bcd"},
        {"abcdef", 4, 100, "def"},    // count clamped
        {"abcdef", 6, 1, "f"},
        {"abcdef", 7, 1, ""},         // beyond the length
        {"abcdef", 0, 2, "ab"},       // index < 1 counts as 1
        {"abcdef", -3, 2, "ab"},
        {"abcdef", 2, 0, ""},         // count <= 0
        {"abcdef", 2, -1, ""},
        {"", 1, 1, ""},
        {"abcdef", 1, 6, "abcdef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.S << " " << c.Index << " " << c.Count);
        EXPECT_EQ(U(Copy(Q(c.S), c.Index, c.Count)), c.Expected);
    }
    EXPECT_EQ(U(Copy(QStringLiteral("abcdef"), 3)), "cdef"); // default count: to the end
}

TEST(TextUtils, Delete)
{
    struct Case {
        const char* S;
        int Index;
        int Count;
        const char* Expected;
    };
    // Unlike Copy, an index below 1 is not moved to 1: Delete at 0 with count 2 leaves "abcdef"
    // whole, where Copy gives "ab".
    const Case cases[] = {
        {"abcdef", 1, 2, "cdef"},
        {"abcdef", 3, 2, "abef"},
        {"abcdef", 5, 100, "abcd"},   // count clamped
        {"abcdef", 6, 1, "abcde"},
        {"abcdef", 7, 1, "abcdef"},   // beyond the length: nothing
        {"abcdef", 0, 2, "abcdef"},   // index < 1: nothing
        {"abcdef", -1, 2, "abcdef"},
        {"abcdef", 2, 0, "abcdef"},   // count <= 0: nothing
        {"abcdef", 2, -4, "abcdef"},
        {"", 1, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.S << " " << c.Index << " " << c.Count);
        // Delete changes its argument in place, so every row needs a fresh variable of its own.
        QString s = Q(c.S);
        Delete(s, c.Index, c.Count);
        EXPECT_EQ(U(s), c.Expected);
    }
}

TEST(TextUtils, Insert)
{
    struct Case {
        const char* Sub;
        const char* S;
        int Index;
        const char* Expected;
    };
    // The index names the character before which the text goes, so 2 puts "XY" between a and b.
    // Out-of-range values go to the nearer end and the text is still inserted, whereas Delete does
    // nothing.
    const Case cases[] = {
        {"XY", "abc", 1, "XYabc"},
        {"XY", "abc", 2, "aXYbc"},
        {"XY", "abc", 3, "abXYc"},
        {"XY", "abc", 4, "abcXY"},    // just past the end appends
        {"XY", "abc", 100, "abcXY"},  // beyond appends
        {"XY", "abc", 0, "XYabc"},    // < 1 inserts at the front
        {"XY", "abc", -7, "XYabc"},
        {"XY", "", 5, "XY"},
        {"", "abc", 2, "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Sub << " into " << c.S << " at " << c.Index);
        QString s = Q(c.S);
        // The text to insert comes first and the changed string second; swapping them would not
        // compile here, because Q returns a temporary.
        Insert(Q(c.Sub), s, c.Index);
        EXPECT_EQ(U(s), c.Expected);
    }
}

TEST(TextUtils, StringReplace)
{
    struct Case {
        const char* S;
        const char* Old;
        const char* New;
        TReplaceFlags Flags;
        const char* Expected;
    };
    // Without rfReplaceAll one match is replaced, and rfIgnoreCase decides which is first: in
    // "aXbxc" it is the x at position 4, or the X at 2 when case is ignored. The flags can be
    // joined with | or listed in braces.
    const Case cases[] = {
        {"a-b-c", "-", "+", {}, "a+b-c"},
        {"a-b-c", "-", "+", rfReplaceAll, "a+b+c"},
        {"aXbxc", "x", "_", {}, "aXb_c"},
        {"aXbxc", "x", "_", rfIgnoreCase, "a_bxc"},
        {"aXbxc", "x", "_", rfReplaceAll | rfIgnoreCase, "a_b_c"},
        {"ÉtÉ été", "é", "e", {rfReplaceAll, rfIgnoreCase}, "ete ete"},
        {"aaa", "a", "aa", rfReplaceAll, "aaaaaa"},   // no rescan of the replacement
        {"aaaa", "aa", "b", rfReplaceAll, "bb"},      // left to right, non-overlapping
        {"abc", "", "x", rfReplaceAll, "abc"},        // empty pattern: unchanged
        {"abc", "z", "x", rfReplaceAll, "abc"},
        {"abc", "b", "", rfReplaceAll, "ac"},
        {"", "a", "b", rfReplaceAll, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.S << " " << c.Old << " -> " << c.New);
        EXPECT_EQ(U(StringReplace(Q(c.S), Q(c.Old), Q(c.New), c.Flags)), c.Expected);
    }
}

TEST(TextUtils, Quoting)
{
    EXPECT_EQ(U(QuotedStr(QStringLiteral("it's"))), "'it''s'");
    EXPECT_EQ(U(QuotedStr(QString())), "''");
    // Two quotes are doubled to four and the enclosing pair makes six.
    EXPECT_EQ(U(QuotedStr(QStringLiteral("''"))), "''''''");
    EXPECT_EQ(U(AnsiQuotedStr(QStringLiteral("say \"hi\""), QLatin1Char('"'))),
              "\"say \"\"hi\"\"\"");
    EXPECT_EQ(U(AnsiQuotedStr(QStringLiteral("a|b"), QLatin1Char('|'))), "|a||b|");
    // Quotes at either end and runs without any are copied whole around the doubled quotes.
    EXPECT_EQ(U(QuotedStr(QStringLiteral("'a"))), "'''a'");
    EXPECT_EQ(U(QuotedStr(QStringLiteral("a'"))), "'a'''");
    EXPECT_EQ(U(QuotedStr(QStringLiteral("abc"))), "'abc'");
    EXPECT_EQ(U(QuotedStr(QStringLiteral("a'b''c"))), "'a''b''''c'");

    struct Case {
        const char* S;
        const char* Expected;
    };
    // A doubled quote stands for one literal quote and does not close the text, which is why
    // "'a''b" counts as unterminated. Reading stops at the first single closing quote, so "'a'b"
    // gives "a".
    const Case dequoted[] = {
        {"'abc'", "abc"},
        {"'it''s'", "it's"},
        {"''", ""},
        {"'", ""},
        {"abc", "abc"},       // not quoted: itself
        {"", ""},
        {"'abc", "'abc"},     // unterminated and not ending with the quote: itself
        {"abc'", "abc'"},
        {"'a'b", "a"},        // text after the closing quote dropped
        {"''''", "'"},
        {"'a''b", "'a''b"},   // unterminated: itself
        {"\"x\"", "\"x\""},   // another quote character is not a quote
    };
    for (const Case& c : dequoted) {
        SCOPED_TRACE(c.S);
        EXPECT_EQ(U(AnsiDequotedStr(Q(c.S), QLatin1Char('\''))), c.Expected);
    }

    // AnsiExtractQuotedStr moves the index past the quoted part.
    const QString text = QStringLiteral("x'a''b'c");
    // The index counts from 0, so 1 is the opening quote after x. The closing quote is at 6 and
    // the index ends at 7, on the c.
    qsizetype index = 1;
    EXPECT_EQ(U(AnsiExtractQuotedStr(text, index, QLatin1Char('\''))), "a'b");
    EXPECT_EQ(index, 7);
    // At 0 stands the x, which is no quote: the result is empty and the index does not move.
    index = 0;
    EXPECT_EQ(U(AnsiExtractQuotedStr(text, index, QLatin1Char('\''))), "");
    EXPECT_EQ(index, 0);
    // Without a closing quote the rest of the text is taken and the index ends at 5, the length.
    // AnsiDequotedStr instead gives such a text back with its quote.
    index = 1;
    EXPECT_EQ(U(AnsiExtractQuotedStr(QStringLiteral("x'abc"), index, QLatin1Char('\''))), "abc");
    EXPECT_EQ(index, 5);
}

TEST(TextUtils, StringOfCharAndLastDelimiter)
{
    EXPECT_EQ(U(StringOfChar(QLatin1Char('-'), 3)), "---");
    EXPECT_EQ(U(StringOfChar(QLatin1Char('-'), 0)), "");
    EXPECT_EQ(U(StringOfChar(QLatin1Char('-'), -2)), "");

    struct Case {
        const char* Delims;
        const char* S;
        int Expected;
    };
    // Delims is a set of characters, not a sequence: with "./" the dot at 11 of "dir.x/file.txt"
    // wins over the slash at 6.
    const Case cases[] = {
        {"/", "a/b/c", 4},
        {"./", "dir.x/file.txt", 11},
        {"./", "dir.x/file", 6},
        {"/", "abc", 0},
        {"/", "", 0},
        {"", "a/b", 0},
        {"/", "/", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Delims << " in " << c.S);
        EXPECT_EQ(LastDelimiter(Q(c.Delims), Q(c.S)), c.Expected);
    }
}

TEST(TextUtils, PathDelimiters)
{
    EXPECT_EQ(U(IncludeTrailingPathDelimiter(QStringLiteral("/a/b"))), "/a/b/");
    EXPECT_EQ(U(IncludeTrailingPathDelimiter(QStringLiteral("/a/b/"))), "/a/b/");
    EXPECT_EQ(U(IncludeTrailingPathDelimiter(QString())), "/");
    EXPECT_EQ(U(ExcludeTrailingPathDelimiter(QStringLiteral("/a/b/"))), "/a/b");
    EXPECT_EQ(U(ExcludeTrailingPathDelimiter(QStringLiteral("/a/b"))), "/a/b");
    EXPECT_EQ(U(ExcludeTrailingPathDelimiter(QStringLiteral("/a//"))), "/a/");
    // One delimiter is removed even when it is the root itself, which leaves an empty path.
    // ExtractFileDir treats the root differently and keeps "/".
    EXPECT_EQ(U(ExcludeTrailingPathDelimiter(QStringLiteral("/"))), "");
    EXPECT_EQ(U(ExcludeTrailingPathDelimiter(QString())), "");
}

TEST(TextUtils, FileNameParts)
{
    struct Case {
        const char* Path;
        const char* Name;
        const char* FilePath;
        const char* Dir;
        const char* Ext;
        const char* Changed; // ChangeFileExt(path, ".new")
    };
    // The extension starts at the last dot of the name part, so the dot in "/home/u.d/noext" does
    // not count and ".bashrc" is all extension. FilePath keeps the trailing slash and Dir drops
    // it, except for the root.
    const Case cases[] = {
        {"/home/u/report.txt", "report.txt", "/home/u/", "/home/u", ".txt", "/home/u/report.new"},
        {"/home/u/archive.tar.gz", "archive.tar.gz", "/home/u/", "/home/u", ".gz",
         "/home/u/archive.tar.new"},
        {"/home/u.d/noext", "noext", "/home/u.d/", "/home/u.d", "", "/home/u.d/noext.new"},
        {"file.xml", "file.xml", "", "", ".xml", "file.new"},
        {"file", "file", "", "", "", "file.new"},
        {"/dir/", "", "/dir/", "/dir", "", "/dir/.new"},
        {"/file", "file", "/", "/", "", "/file.new"},
        {".bashrc", ".bashrc", "", "", ".bashrc", ".new"},
        {"name.", "name.", "", "", ".", "name.new"},
        {"", "", "", "", "", ".new"},
        {"C:\\dir\\f.txt", "C:\\dir\\f.txt", "", "", ".txt", "C:\\dir\\f.new"}, // '\' is plain
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        const QString p = Q(c.Path);
        EXPECT_EQ(U(ExtractFileName(p)), c.Name);
        EXPECT_EQ(U(ExtractFilePath(p)), c.FilePath);
        EXPECT_EQ(U(ExtractFileDir(p)), c.Dir);
        EXPECT_EQ(U(ExtractFileExt(p)), c.Ext);
        EXPECT_EQ(U(ChangeFileExt(p, QStringLiteral(".new"))), c.Changed);
    }
    // An empty extension removes the old one together with its dot.
    EXPECT_EQ(U(ChangeFileExt(QStringLiteral("a/b.txt"), QString())), "a/b");
}
