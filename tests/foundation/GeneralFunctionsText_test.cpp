// Text helpers of the settings object: list items, replacing, padding, quoting and the XML node
// lookups.

#include "uGeneralFunctions.h"

#include "Errors.h"
#include "StringList.h"
#include "XmlDoc.h"

#include <gtest/gtest.h>

#include <QString>

#include <climits>
#include <string>
#include <vector>

namespace {

// QStrings compared as UTF-8 so that failures print readable text.
std::string U(const QString& s)
{
    // toStdString() gives UTF-8, so the comparison with the plain literals below holds only while
    // this source is saved and compiled as UTF-8.
    return s.toStdString();
}

// Counterpart of U(). Decoding turns "€", three bytes in the literal, into a single UTF-16 unit,
// which is what lets a one-QChar separator or fill character such as u'€' match it.
QString Q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Copies the list into a vector, so that one EXPECT_EQ checks count, order and text together and
// prints the whole list on failure. An empty list and a list holding one empty string stay
// different results.
std::vector<std::string> Items(const TStringList& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i)
        out.push_back(U(list.Strings(i)));
    return out;
}

// GoogleTest builds a new fixture for each TEST_F, so a separator field changed in one test does
// not reach the next. Within a test the object is shared by all rows of a table.
class GeneralFunctionsText : public ::testing::Test {
protected:
    TGeneralFunctions gf;
};

// ---- Items of separated lists -------------------------------------------------------------

TEST_F(GeneralFunctionsText, GetNthStringCommaTakesItemsAsTheyStand)
{
    struct Case {
        const char* Src;
        int Pos;
        const char* Want;
    };
    // Pos counts from 1. "a,,b c" has three items, and positions 4, 0 and -1 give the same '' as
    // the empty item 2, so a caller cannot tell a missing item from an empty one by the result
    // alone.
    const Case cases[] = {
        {"a,,b c", 1, "a"},
        {"a,,b c", 2, ""},
        {"a,,b c", 3, "b c"},
        {"a,,b c", 4, ""},
        {"a,,b c", 0, ""},
        {"a,,b c", -1, ""},
        {"", 1, ""},
        {"", 0, ""},
        {",a", 1, ""},
        {",a", 2, "a"},
        {"a,", 2, ""},
        {"a,", 3, ""},
        {" a , b ", 2, " b "},  // no trimming
        {"'x,y',z", 1, "'x"},   // quotes mean nothing
        {"f(a,b),c", 2, "b)"},  // nor do brackets
        {"only", 1, "only"},
        {"only", 2, ""},
    };
    for (const Case& c : cases) {
        // Names the row in any failure message. The EXPECT checks do not stop the loop, so one run
        // reports every failing row.
        SCOPED_TRACE(std::string(c.Src) + " @ " + std::to_string(c.Pos));
        EXPECT_EQ(U(gf.GetNthString(Q(c.Src), c.Pos)), c.Want);
        // The comma form is the character form with ','.
        EXPECT_EQ(U(gf.GetNthString(Q(c.Src), c.Pos, QChar(u','))), c.Want);
    }
}

TEST_F(GeneralFunctionsText, GetNthStringCharacterSeparator)
{
    EXPECT_EQ(U(gf.GetNthString(Q("a;b,c;d"), 2, QChar(u';'))), "b,c");
    EXPECT_EQ(U(gf.GetNthString(Q("a|b|c"), 3, QChar(u'|'))), "c");
    EXPECT_EQ(U(gf.GetNthString(Q("a|b|c"), 4, QChar(u'|'))), "");
    // A separator beyond ASCII cuts by character, not by byte: the items are "é", "x" and "ü".
    EXPECT_EQ(U(gf.GetNthString(Q("é€x€ü"), 2, QChar(u'€'))), "x");
}

TEST_F(GeneralFunctionsText, GetNthStringTextSeparator)
{
    struct Case {
        const char* Src;
        int Pos;
        const char* Sep;
        const char* Want;
    };
    // For "a;;;b" the first ";;" covers the first two semicolons and the scan goes on at the
    // third, so item 2 is ";b". "abcab" cut at "ab" has three items, '', "c" and '', the last one
    // standing behind the closing separator.
    const Case cases[] = {
        {"a;;b", 2, ";;", "b"},
        {"a;;b", 1, ";;", "a"},
        {"a;;b", 3, ";;", ""},
        {"a;b", 2, ";", "b"},     // one character: the character form
        {"a;;;b", 2, ";;", ";b"}, // occurrences never overlap, the scan goes on behind one
        {"a;", 1, ";;", "a;"},    // a partial separator is ordinary text
        {"abcab", 1, "ab", ""},
        {"abcab", 2, "ab", "c"},
        {"abcab", 3, "ab", ""},
        {"abcab", 4, "ab", ""},
        {"a;;b", 1, "", ""},      // an empty separator gives ''
        {"a;;b", 0, ";;", ""},
        {"", 1, ";;", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Src) + " @ " + std::to_string(c.Pos) + " sep " + c.Sep);
        EXPECT_EQ(U(gf.GetNthString(Q(c.Src), c.Pos, Q(c.Sep))), c.Want);
    }
}

// Both methods count separators, not items: "a,b,,c," holds four commas but five items, and an
// empty text gives 0 just like a text without any separator.
TEST_F(GeneralFunctionsText, SeparatorCounts)
{
    EXPECT_EQ(gf.GetSeperatorCount(Q("a;b;;c"), QChar(u';')), 3);
    EXPECT_EQ(gf.GetSeperatorCount(Q("abc"), QChar(u';')), 0);
    EXPECT_EQ(gf.GetSeperatorCount(Q(""), QChar(u';')), 0);
    EXPECT_EQ(gf.CountNumberOfComma(Q("a,b,,c,")), 4);
    EXPECT_EQ(gf.CountNumberOfComma(Q("")), 0);
    EXPECT_EQ(gf.CountNumberOfComma(Q("a;b")), 0);
}

TEST_F(GeneralFunctionsText, PosOfLastSeperator)
{
    struct Case {
        const char* Str;
        const char* Sep;
        int Want;
    };
    // Want is a position counted from 1, which leaves 0 free to mean "not found". In "a/b/c" the
    // last slash is the fourth character, hence 4; a lone "/" gives 1.
    const Case cases[] = {
        {"a/b/c", "/", 4},
        {"a/b/c", "//", 0}, // only a one-character separator can match
        {"a//b", "//", 0},
        {"a/b/c", "", 0},
        {"abc", "/", 0},
        {"", "/", 0},
        {"/", "/", 1},
        {"ab/", "/", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Str) + " sep " + c.Sep);
        EXPECT_EQ(gf.PosOfLastSeperator(Q(c.Str), Q(c.Sep)), c.Want);
    }
}

TEST_F(GeneralFunctionsText, SubStringOccurences)
{
    struct Case {
        const char* Sub;
        const char* Src;
        bool CaseSensitive;
        int Want;
    };
    // After a match the search goes on behind it: "aaaa" gives 2 for "aa", while the third "a" of
    // "aaa" is left without a partner. An empty search text counts as 0 occurrences, even in an
    // empty source.
    const Case cases[] = {
        {"aa", "aaaa", true, 2},
        {"aa", "aaa", true, 1}, // non-overlapping
        {"A", "banana", false, 3},
        {"A", "banana", true, 0},
        {"AN", "bAnanA", false, 2},
        {"", "abc", true, 0},
        {"", "", false, 0},
        {"abc", "", true, 0},
        {"É", "é", false, 0}, // only A..Z change case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Sub) + " in " + c.Src + (c.CaseSensitive ? " cs" : " ci"));
        EXPECT_EQ(gf.SubStringOccurences(Q(c.Sub), Q(c.Src), c.CaseSensitive), c.Want);
    }
}

TEST_F(GeneralFunctionsText, SplitString)
{
    struct Case {
        const char* S;
        const char* Delim;
        std::vector<std::string> Want;
    };
    // An empty text gives a list without items, while a lone "," gives one empty item. Unlike
    // GetNthString with a text separator, a delimiter of two characters leaves the text whole,
    // even where one of its characters occurs.
    const Case cases[] = {
        {"a,,b,", ",", {"a", "", "b"}}, // inner empty items kept, a trailing delimiter adds none
        {"a,b", ",;", {"a,b"}},         // a longer delimiter never cuts
        {"a,b", "", {"a,b"}},
        {"", ",", {}},
        {"", "", {}},
        {",", ",", {""}},
        {",a", ",", {"", "a"}},
        {"a;b c", ";", {"a", "b c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.S) + " at " + c.Delim);
        // The returned list belongs to the caller; here it is freed at the end of each round.
        const std::unique_ptr<TStringList> list = gf.SplitString(Q(c.S), Q(c.Delim));
        // ASSERT leaves the test at once, because the next line dereferences the pointer.
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(Items(*list), c.Want);
    }
}

TEST_F(GeneralFunctionsText, GetQuotedStr)
{
    struct Case {
        const char* Src;
        const char* Delim;
        const char* Want;
    };
    // Each item has its quotes doubled and is then put in quotes. The source "''" is one item of
    // two quotes: doubled they are four, and the enclosing pair makes six. As the first empty item
    // ends the work, ",a" gives '' although "a" follows.
    const Case cases[] = {
        {"a,,b", "", "'a'"},              // stops at the first empty item; '' means ","
        {"x;y's", ";", "'x','y''s'"},     // joined with "," whatever the delimiter
        {"a;;b;;c", ";;", "'a','b','c'"},
        {",a", ",", ""},
        {"", ",", ""},
        {"a\\b,it's", ",", "'a\\b','it''s'"}, // a backslash is ordinary text
        {"''", ",", "''''''"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Src) + " delim " + c.Delim);
        EXPECT_EQ(U(gf.GetQuotedStr(Q(c.Src), Q(c.Delim))), c.Want);
    }
}

TEST_F(GeneralFunctionsText, GetValueBetweenCurlyBraces)
{
    struct Case {
        const char* In;
        const char* Want;
    };
    // A comma goes in only when the result already holds text. "{a}{}{c}" grows from "a" to "a,"
    // to "a,,c", while the empty first pair of "{}{b}" leaves nothing to separate. A pair runs
    // from the first "{" to the next "}", so "{a{b}c}" gives "a{b" and the remaining "c}" has no
    // opening brace.
    const Case cases[] = {
        {"Total {amt} of {qty}", "amt,qty"},
        {"{}{b}", "b"},      // an empty first pair adds no comma
        {"{a}{}{c}", "a,,c"}, // a later empty pair does
        {"no braces", ""},
        {"{open", ""},
        {"}{a}", "a"},       // "}" before "{" gives nothing and is dropped
        {"{a{b}c}", "a{b"},
        {"{x}}", "x"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.In);
        EXPECT_EQ(U(gf.getValueBetweenCurlyBraces(Q(c.In))), c.Want);
    }
}

TEST_F(GeneralFunctionsText, GetValueFromStringList)
{
    struct Case {
        const char* In;
        const char* Side;
        const char* Want;
    };
    // The first "=" divides the text and later ones belong to the value, so "a=b=c" gives "a" and
    // "b=c". Both sides are trimmed. Without "=" the whole text counts as the right side and the
    // left is ''. A side other than "l" or "r" gives ''.
    const Case cases[] = {
        {" name = value ", "r", "value"},
        {" name = value ", "l", "name"},
        {"a=b=c", "r", "b=c"},
        {"a=b=c", "l", "a"},
        {" novalue ", "r", "novalue"},
        {" novalue ", "l", ""},
        {"=v", "l", ""},
        {"a=b", "R", ""}, // the side is compared case-sensitively
        {"a=b", "L", ""},
        {"a=b", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.In) + " side " + c.Side);
        EXPECT_EQ(U(gf.GetValueFromStringList(Q(c.In), Q(c.Side))), c.Want);
    }
}

// ---- Replacing and removing ------------------------------------------------------------------

// FindAndReplace never searches what it inserted; ReplaceStr starts again until nothing is left.
TEST_F(GeneralFunctionsText, FindAndReplaceAgainstReplaceStr)
{
    struct Case {
        const char* S;
        const char* Find;
        const char* Repl;
        const char* WantFind;
        const char* WantRepl;
    };
    // The two differ when a replacement forms a new match. For "aaab" with "ab" -> "b",
    // FindAndReplace makes one replacement and returns "aab"; ReplaceStr goes on through "aab" and
    // "ab" to "b". An empty search text leaves the source unchanged in both.
    const Case cases[] = {
        {"aaa", "aa", "b", "ba", "ba"},
        {"aabb", "ab", "", "ab", ""},
        {"aaab", "ab", "b", "aab", "b"},
        {"xaby", "ab", "", "xy", "xy"},
        {"abc", "z", "y", "abc", "abc"},
        {"abc", "", "y", "abc", "abc"},
        {"", "a", "b", "", ""},
        {"a\\b'c", "'", "''", "a\\b''c", "a\\b''c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.S) + " / " + c.Find + " -> " + c.Repl);
        EXPECT_EQ(U(gf.FindAndReplace(Q(c.S), Q(c.Find), Q(c.Repl))), c.WantFind);
        EXPECT_EQ(U(gf.ReplaceStr(Q(c.S), Q(c.Find), Q(c.Repl))), c.WantRepl);
    }
}

TEST_F(GeneralFunctionsText, FindAndReplaceDoesNotRescanInsertedText)
{
    EXPECT_EQ(U(gf.FindAndReplace(Q("a.b.c"), Q("."), Q(".."))), "a..b..c");
}

// Rescanning a replacement that holds the searched text would never end; the call must still
// return, with each original occurrence replaced once.
TEST_F(GeneralFunctionsText, ReplaceStrEndsWhenReplacementHoldsTheSearchedText)
{
    EXPECT_EQ(U(gf.ReplaceStr(Q("a.b.c"), Q("."), Q(".."))), "a..b..c");
    EXPECT_EQ(U(gf.ReplaceStr(Q("xabx"), Q("ab"), Q("abab"))), "xababx");
}

// Occurrences formed with the text before the replacement must be found again.
TEST_F(GeneralFunctionsText, ReplaceStrFindsOccurrencesFormedBeforeTheReplacement)
{
    // Each removal brings the next "a" and "b" together, so four rounds empty the text. Going on
    // behind the place of the last replacement would miss these matches.
    EXPECT_EQ(U(gf.ReplaceStr(Q("aaaabbbb"), Q("ab"), Q(""))), "");
    // Three rounds: "xxxyy", "xxyy", "xyy", "yy". The new match starts one character before the
    // inserted "y", so the search has to step back.
    EXPECT_EQ(U(gf.ReplaceStr(Q("xxxyy"), Q("xy"), Q("y"))), "yy");
    // Here the match starts with the inserted text itself: "abcbc" becomes "abc", which is found
    // again and becomes "a".
    EXPECT_EQ(U(gf.ReplaceStr(Q("abcbc"), Q("abc"), Q("a"))), "a");
}

TEST_F(GeneralFunctionsText, RemoveCommasAndRemoveSeparatorUseTheThousandSeparator)
{
    struct Case {
        const char* Sep;
        const char* In;
        const char* Want;
    };
    // In the last row each occurrence of ", " loses its comma only; the blank that stays no longer
    // matches, so "1, 000, 5" ends as "1 000 5". An empty separator removes nothing.
    const Case cases[] = {
        {",", "1,234,567.50", "1234567.50"},
        {".", "1.234.567,5", "1234567,5"},
        {"", "1,234", "1,234"},
        {",", "", ""},
        {", ", "1, 000, 5", "1 000 5"}, // one character at each first occurrence
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("sep '") + c.Sep + "' " + c.In);
        // The separator is not an argument: both methods read it from this field, so it has to be
        // set before the calls of each row.
        gf.LocThousandSeparator = Q(c.Sep);
        EXPECT_EQ(U(gf.RemoveCommas(Q(c.In))), c.Want);
        EXPECT_EQ(U(gf.RemoveSeparator(Q(c.In))), c.Want);
    }
}

TEST_F(GeneralFunctionsText, CharacterRemovers)
{
    EXPECT_EQ(U(gf.RemoveSpecificChar(QChar(u'x'), Q("xaxbxcx"))), "abc");
    EXPECT_EQ(U(gf.RemoveSpecificChar(QChar(u'€'), Q("1€2€"))), "12");
    // Both signs of "&&" go, with no special meaning for the pair. The blanks on either side of it
    // stay, which is why the result holds two in a row.
    EXPECT_EQ(U(gf.RemoveAmpherSand(Q("&File && Edit"))), "File  Edit");
    EXPECT_EQ(U(gf.RemoveSlash(Q("/a/b//c/"))), "abc");
    EXPECT_EQ(U(gf.RemoveSlash(Q("a\\b"))), "a\\b");
    EXPECT_EQ(U(gf.RemoveSpace(Q(" a b "))), "ab");
    EXPECT_EQ(U(gf.RemoveSpace(Q("a\tb\n c"))), "a\tb\nc"); // only blanks go
}

TEST_F(GeneralFunctionsText, RemoveExtraSpacesAndTrimToSingleSpace)
{
    struct Case {
        const char* In;
        const char* Want;
    };
    // The ends are trimmed of all white space, but only runs of blanks shrink inside. In the third
    // row the tab divides the inner gap into two runs of two blanks, and each becomes one.
    const Case cases[] = {
        {"  a   b  ", "a b"},
        {"a b", "a b"},
        {"\ta  \t  b\n", "a \t b"}, // tabs are trimmed at the ends but are no blanks inside
        {"   ", ""},
        {"", ""},
        {"a    b    c", "a b c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.In);
        EXPECT_EQ(U(gf.RemoveExtraSpaces(Q(c.In))), c.Want);
        EXPECT_EQ(U(gf.TrimToSingleSpace(Q(c.In))), c.Want);
    }
}

TEST_F(GeneralFunctionsText, RemoveDynamicFilterCBraces)
{
    struct Case {
        const char* In;
        const char* Want;
    };
    // Only the start "{dynamicfilter" is compared, in any case, so "{dynamicfilterx}" is removed
    // as well. The blanks around a removed part stay, hence the two blanks in the first row. The
    // text made by a removal is not searched from its beginning again, or the row with the nested
    // filter would end empty.
    const Case cases[] = {
        {"where {DynamicFilter a=1} and X", "where  and X"},
        {"A{dynamicfilter x}B{DYNAMICFILTER y}C", "ABC"},
        {"{dynamicfilterx} {other}", " {other}"},
        {"a {dynamicfilter b", "a {dynamicfilter b"},           // unclosed: kept
        {"{dynamicfilter x} {dynamicfilter y", " {dynamicfilter y"},
        {"a} {dynamicfilter b", "a} {dynamicfilter b"},         // a "}" before it does not close it
        {"{dynamic{dynamicfilter x}filter y}", "{dynamicfilter y}"}, // the two sides do not join
        {"{dynamicfilter a {b} c}", " c}"},                     // ends at the first "}"
        {"no filter", "no filter"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.In);
        EXPECT_EQ(U(gf.RemoveDynamicFilterCBraces(Q(c.In))), c.Want);
    }
}

TEST_F(GeneralFunctionsText, ReplaceSpecialChars)
{
    struct Case {
        const char* In;
        const char* Want;
    };
    // Characters outside A..Z, a..z, 0..9 and "_" are dropped, not exchanged for another: "a-b_c
    // 9!" loses "-", the blank and "!". The control characters in the fourth row are the
    // exception.
    const Case cases[] = {
        {"a-b_c 9!", "ab_c9"},
        {"Zz09_", "Zz09_"},
        {"éx€ü", "x"},          // letters beyond ASCII go
        {"a\tb\x01", "a\tb\x01"}, // control characters trim to nothing, so they pass
        {"   ", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.In);
        EXPECT_EQ(U(gf.ReplaceSpecialChars(Q(c.In))), c.Want);
    }
}

TEST_F(GeneralFunctionsText, ReplaceInvalidFileNameChars)
{
    struct Case {
        const char* In;
        const char* Want;
    };
    // The tokens hold only letters and "~", so no replacement creates a character that another one
    // would have to replace. A "~" in the source is not escaped: "/" and "~fsl~" give the same
    // result, so a name cannot be turned back with certainty.
    const Case cases[] = {
        {"a/b:c", "a~fsl~b~cln~c"},
        {"/\\:*?\"<>|", "~fsl~~bsl~~cln~~ast~~que~~dq~~lt~~gt~~pipe~"},
        {"a\\\\b", "a~bsl~~bsl~b"},
        {"plain name.txt", "plain name.txt"},
        {"~fsl~", "~fsl~"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.In);
        EXPECT_EQ(U(gf.ReplaceInvalidFileNameChars(Q(c.In))), c.Want);
    }
}

TEST_F(GeneralFunctionsText, FormatXmlString)
{
    // "&" has to be replaced before the quotes or in the same pass; done after them, it would turn
    // "&apos;" into "&amp;apos;". "<" and ">" pass unchanged.
    EXPECT_EQ(U(gf.FormatXmlString(Q("a&b'c\"d<e>"))), "a&amp;b&apos;c&quot;d<e>");
    EXPECT_EQ(U(gf.FormatXmlString(Q("&amp;"))), "&amp;amp;"); // escaped again
    EXPECT_EQ(U(gf.FormatXmlString(Q("''"))), "&apos;&apos;");
    EXPECT_EQ(U(gf.FormatXmlString(Q(""))), "");
}

TEST_F(GeneralFunctionsText, DoubleQuotedStr)
{
    // Inner quotes are doubled first and the enclosing pair is added afterwards, so the text ends
    // in three quotes: two for the inner one and one that closes.
    EXPECT_EQ(U(gf.DoubleQuotedStr(Q("say \"hi\""))), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(U(gf.DoubleQuotedStr(Q(""))), "\"\"");
    EXPECT_EQ(U(gf.DoubleQuotedStr(Q("a\\b'c"))), "\"a\\b'c\"");
}

// ---- Padding, repeating and masks ----------------------------------------------------------

TEST_F(GeneralFunctionsText, Padding)
{
    struct Case {
        const char* S;
        int Max;
        char16_t C;
        const char* WantRight;
        const char* WantLeft;
    };
    // Max is the length to reach, not a limit: "7" to 3 gets two zeros, and a text already that
    // long, or a Max of 0 or less, comes back unchanged. Pad and RightPad share one expected
    // column because both fill at the end.
    const Case cases[] = {
        {"7", 3, u'0', "700", "007"},
        {"12345", 3, u'0', "12345", "12345"}, // never cut
        {"abc", 3, u'x', "abc", "abc"},
        {"", 3, u'0', "000", "000"},
        {"abcd", 2, u'x', "abcd", "abcd"},
        {"ab", 0, u'x', "ab", "ab"},
        {"ab", -4, u'x', "ab", "ab"},
        {"a", 3, u'€', "a€€", "€€a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.S) + " to " + std::to_string(c.Max));
        EXPECT_EQ(U(gf.Pad(Q(c.S), c.Max, QChar(c.C))), c.WantRight);
        EXPECT_EQ(U(gf.RightPad(Q(c.S), c.Max, QChar(c.C))), c.WantRight);
        EXPECT_EQ(U(gf.LeftPad(Q(c.S), c.Max, QChar(c.C))), c.WantLeft);
    }
}

TEST_F(GeneralFunctionsText, RepeatStringAndAddString)
{
    struct Case {
        const char* S;
        int N;
        const char* Want;
    };
    const Case cases[] = {
        {"ab", 3, "ababab"}, {"ab", 1, "ab"}, {"ab", 0, ""}, {"ab", -2, ""}, {"", 5, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.S) + " x " + std::to_string(c.N));
        EXPECT_EQ(U(gf.RepeatString(Q(c.S), c.N)), c.Want);
        EXPECT_EQ(U(gf.AddString(Q(c.S), c.N)), c.Want);
    }
}

TEST_F(GeneralFunctionsText, MakeFormatString)
{
    struct Case {
        int Width;
        int Decimals;
        const char* Sep;
        const char* Want;
    };
    // With decimals, Width counts the whole mask: 10,2 leaves 10 - 2 - 2 = 6 "#" before "0.00",
    // ten characters in all. When nothing is left for "#", the "0.00" still stands, so 3,2 gives a
    // mask of four characters. Without decimals the mask is Width times "#", with no "0".
    const Case cases[] = {
        {10, 2, ".", "######0.00"},
        {5, 0, ".", "#####"},
        {3, 2, ".", "0.00"},  // 3 - 2 - 2 is below 1
        {4, 2, ".", "0.00"},
        {5, 2, ".", "#0.00"},
        {6, 1, ",", "###0,0"}, // the session's decimal separator
        {0, 0, ".", ""},
        {-3, 0, ".", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Width) + "," + std::to_string(c.Decimals) + " sep " + c.Sep);
        gf.LocDecimalSeparator = Q(c.Sep);
        EXPECT_EQ(U(gf.MakeFormatString(c.Width, c.Decimals)), c.Want);
    }
}

// The check number's table: divisors 13, 11, 7, 5, 3 (in that order) take 6, 5, 4, 3, 2 off; a
// total none divides loses 1; nothing goes below 0.
TEST_F(GeneralFunctionsText, ConvertCRCNo)
{
    struct Case {
        int Total;
        int Want;
    };
    // Only one deduction is made: 26 is 2 * 13 and gives 26 - 6 = 20. Different totals can share a
    // result, as 10, 9 and 8 all give 7. INT_MIN is a power of two that no divisor fits, and
    // taking 1 off would leave the range of int, so the lower bound must hold without that
    // subtraction. INT_MAX is prime and simply loses 1.
    const Case cases[] = {
        {26, 20},
        {22, 17},
        {14, 10},
        {10, 7},
        {9, 7},
        {8, 7},
        {143, 137}, // 13 and 11 both divide: the first in the list counts
        {65, 59},   // 13 before 5
        {15, 12},   // 5 before 3
        {2, 1},
        {1, 0},
        {3, 1},
        {0, 0},     // 0 - 6 becomes 0
        {-22, 0},
        {INT_MIN, 0},
        {INT_MAX, INT_MAX - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Total);
        EXPECT_EQ(gf.ConvertCRCNo(c.Total), c.Want);
    }
}

// ---- XML node lookups -------------------------------------------------------------------

TEST_F(GeneralFunctionsText, SeekNodeByAttribute)
{
    const IXMLDocument doc = LoadXMLData(Q("<root>"
                                          "<field name=\"a\">1</field>"
                                          "<field>x</field>"
                                          "<item name=\"b\"/>"
                                          "<field name=\"b\" cat=\"x\">first b</field>"
                                          "<field name=\"b\" title=\"\">second b</field>"
                                          "<group><field name=\"c\"/></group>"
                                          "</root>"));
    const TXMLNode root = doc->DocumentElement();

    // Two <field> children carry name "b"; the first in document order is the one returned.
    TXMLNode n = gf.SeekNode(root, Q("field"), Q("name"), Q("b"));
    // Stops the test on a null node, as its text is read next.
    ASSERT_FALSE(n.IsNull());
    EXPECT_EQ(U(n.Text()), "first b"); // the <item> of that name is passed over

    // A child without the attribute reads it as '' but is still passed over.
    n = gf.SeekNode(root, Q("field"), Q("title"), Q(""));
    ASSERT_FALSE(n.IsNull());
    EXPECT_EQ(U(n.Text()), "second b");

    EXPECT_TRUE(gf.SeekNode(root, Q("field"), Q("name"), Q("B")).IsNull());      // case-sensitive value
    EXPECT_TRUE(gf.SeekNode(root, Q("Field"), Q("name"), Q("b")).IsNull());      // case-sensitive name
    EXPECT_TRUE(gf.SeekNode(root, Q("field"), Q("name"), Q("c")).IsNull());      // direct children only
    // A null parent gives a null node instead of an error, so the result of a failed lookup can be
    // passed on as a parent.
    EXPECT_TRUE(gf.SeekNode(TXMLNode(), Q("field"), Q("name"), Q("b")).IsNull());
}

TEST_F(GeneralFunctionsText, SeekNodeByValue)
{
    // The <c> child holds an element, and reading the text of such a child raises, as the next
    // test shows for <a>. The lookup therefore has to compare the name before it reads the text.
    const IXMLDocument doc = LoadXMLData(Q("<root><c><x/></c><a>1</a><b>2</b><a>2</a><a/></root>"));
    const TXMLNode root = doc->DocumentElement();

    const TXMLNode n = gf.SeekNode(root, Q("a"), Q("2"));
    ASSERT_FALSE(n.IsNull());
    // Indexes count from 0 over all children: c, a, b, a, a. The second <a> is therefore 3 and the
    // empty one 4.
    EXPECT_EQ(root.ChildNodes().IndexOf(n), 3);
    // An empty element reads as ''.
    EXPECT_EQ(root.ChildNodes().IndexOf(gf.SeekNode(root, Q("a"), Q(""))), 4);
    EXPECT_TRUE(gf.SeekNode(root, Q("a"), Q("3")).IsNull());
    EXPECT_TRUE(gf.SeekNode(TXMLNode(), Q("a"), Q("1")).IsNull());
}

TEST_F(GeneralFunctionsText, SeekNodeByValueRaisesOnAChildHoldingElements)
{
    // The second <a> would match, but the first one has the right name and is read before it, so
    // the error comes first.
    const IXMLDocument doc = LoadXMLData(Q("<root><a><x/></a><a>2</a></root>"));
    try {
        gf.SeekNode(doc->DocumentElement(), Q("a"), Q("2"));
        // Reached only when the call returns normally. An exception of another type passes the
        // catch below and GoogleTest reports it as a failure.
        FAIL() << "no error raised";
    } catch (const EQvError& e) {
        EXPECT_TRUE(e.Message().contains(Q("does not contain a single text node"))) << U(e.Message());
        EXPECT_TRUE(e.Message().contains(Q("\"a\""))) << U(e.Message());
    }
}

TEST_F(GeneralFunctionsText, FindNodeIgnoresCaseAndNeverCreates)
{
    // The <props/> inside <x> comes first in the document but is no direct child, so it must not
    // be found.
    const IXMLDocument doc = LoadXMLData(Q("<root><x><props/></x><Props>1</Props><props>2</props></root>"));
    const TXMLNode root = doc->DocumentElement();

    // Document order decides, not the closer spelling: "props" also gets the <Props> element with
    // text "1", although an exact <props> follows. SeekNode, by contrast, compares names exactly.
    for (const char* name : {"props", "PROPS", "Props"}) {
        SCOPED_TRACE(name);
        const TXMLNode n = gf.FindNode(root, Q(name));
        ASSERT_FALSE(n.IsNull());
        EXPECT_EQ(U(n.Text()), "1");
    }
    EXPECT_TRUE(gf.FindNode(root, Q("missing")).IsNull());
    // Still the three children of the source: the failed lookup above added no "missing" element.
    EXPECT_EQ(root.ChildNodes().Count(), 3);
    EXPECT_TRUE(gf.FindNode(TXMLNode(), Q("props")).IsNull());
}

TEST_F(GeneralFunctionsText, WriteNodeChangesTheOneChildOrAppendsIt)
{
    const IXMLDocument doc = LoadXMLData(Q("<root><first/><x><name>deep</name></x></root>"));
    const TXMLNode root = doc->DocumentElement();

    // The root has no direct child "name" yet, so this call appends one behind <first> and <x>.
    // The next call finds it and replaces its text, which is why both return the same node.
    const TXMLNode a = gf.writenode(root, Q("name"), Q("one"));
    const TXMLNode b = gf.writenode(root, Q("name"), Q("two & <three>"));
    EXPECT_TRUE(a == b);
    EXPECT_EQ(root.ChildNodes().Count(), 3);
    EXPECT_EQ(root.ChildNodes().IndexOf(b), 2); // appended at the end, not found deeper
    // The value is stored as text and not parsed as markup, so "&" and "<" are passed unescaped
    // and read back unchanged.
    EXPECT_EQ(U(b.Text()), "two & <three>");
    EXPECT_EQ(U(root.ChildNodes().Nodes(1).XML()), "<x><name>deep</name></x>");

    // The library's lookup is exact: another case is another child.
    gf.writenode(root, Q("Name"), Q("other"));
    // "Name" did not match "name", so a fourth child was added and b kept its text.
    EXPECT_EQ(root.ChildNodes().Count(), 4);
    EXPECT_EQ(U(b.Text()), "two & <three>");

    // An empty value leaves the element empty.
    gf.writenode(root, Q("name"), Q(""));
    EXPECT_EQ(U(b.Text()), "");
    // Not even an empty text node stays behind.
    EXPECT_FALSE(b.HasChildNodes());

    // With a null parent there is nothing to append to, and the caller gets a null node back.
    EXPECT_TRUE(gf.writenode(TXMLNode(), Q("name"), Q("v")).IsNull());
}

} // namespace
