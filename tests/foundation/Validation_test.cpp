// Input validation helpers of the settings object: the keyword validators and file-name masks
// of CheckMatch, the e-mail, character-set and name checks, the reserved words and the default
// column names.

#include "uGeneralFunctions.h"

#include "Errors.h"
#include "StringList.h"

#include <gtest/gtest.h>

#include <QString>

#include <string>

namespace {

// Gives UTF-8 text, which the test framework can compare with plain literals and print when a
// check fails.
std::string U(const QString& s)
{
    return s.toStdString();
}

// The tables spell letters outside ASCII as UTF-8 bytes, so "\xC3\xA9" becomes the single
// character é here.
QString Q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Every test gets its own TGeneralFunctions. That matters because CheckMatch leaves its message in
// MatchErrorStr and IsKeyword keeps the list it builds, so a shared object would carry state from
// one test into the next.
class GeneralFunctionsValidation : public ::testing::Test {
protected:
    TGeneralFunctions gf;
};

// ---- CheckMatch: keyword validators -------------------------------------------------------

TEST_F(GeneralFunctionsValidation, CheckMatchKeywordValidators)
{
    // The messages are compared in full, so a changed wording in CheckMatch has to be changed here
    // as well.
    const char* const kEmail = "Invalid email address";
    const char* const kAlpha = "Only characters are allowed";
    const char* const kNumeric = "Only numbers are allowed";
    const char* const kAlnum = "Only alphanumeric characters are allowed";
    const char* const kPhone = "Please enter a valid PhoneNumber";
    const char* const kInit = "First character of each word should be in Caps";
    const char* const kCaps = "Only Uppercase characters are allowed";
    const char* const kSmall = "Only Lowercase characters are allowed";
    struct Case {
        const char* Match;
        const char* Value;
        bool Want;
        const char* Msg; // MatchErrorStr afterwards
    };
    // The keyword itself is matched without regard to case, as the ISEMAIL, IsEmail and Small rows
    // show. For initcaps, a word is tested when a blank follows it: "Hello " passes because
    // nothing is tested after its last blank, while "Hello  " fails because the second blank ends
    // an empty word. The phone rows show that the area part may be left out, but that 12-3456-7890
    // is not regrouped into a valid number.
    const Case cases[] = {
        // e-mail: dots, underscores and hyphens on both sides; the top-level part 2..4 letters
        {"isemail", "john.doe_x-y@mail-srv.my_co.com", true, ""},
        {"ISEMAIL", "a@b.info", true, ""},
        {"IsEmail", "a@b.co", true, ""},
        {"isemail", "a@b.c", false, kEmail},
        {"isemail", "a@b.museum", false, kEmail},
        {"isemail", "a@b.c1m", false, kEmail},
        {"isemail", "a@bcom", false, kEmail},
        {"isemail", "@b.com", false, kEmail},
        {"isemail", "a b@c.com", false, kEmail},
        {"isemail", "", false, kEmail},
        // alpha: letters and blanks only
        {"isalpha", "Hello World", true, ""},
        {"isalpha", "abc1", false, kAlpha},
        {"isalpha", "caf\xC3\xA9", false, kAlpha},
        {"isalpha", "", false, kAlpha},
        // numeric
        {"isnumeric", "0123", true, ""},
        {"isnumeric", "12a", false, kNumeric},
        {"isnumeric", "-12", false, kNumeric},
        {"isnumeric", "", false, kNumeric},
        // alphanumeric: the pattern allows an empty match, which does not count
        {"isalphanumeric", "abc123", true, ""},
        {"isalphanumeric", "abc 123", false, kAlnum},
        {"isalphanumeric", "", false, kAlnum},
        {"isalphanumeric", "\n", false, kAlnum},
        // phone
        {"isphone", "(123) 456-7890", true, ""},
        {"isphone", "123-456-7890", true, ""},
        {"isphone", "1234567890", true, ""},
        {"isphone", "456 7890", true, ""},
        {"isphone", "12-3456-7890", false, kPhone},
        {"isphone", "+1 123 456 7890", false, kPhone},
        // \d is the ASCII digits only: Arabic-Indic digits fail
        {"isphone", "\xD9\xA1\xD9\xA2\xD9\xA3\xD9\xA4\xD9\xA5\xD9\xA6\xD9\xA7", false, kPhone},
        {"isphone", "", false, kPhone},
        // initial capitals: every word in front of a blank counts, even an empty one
        {"initcaps", "Hello World", true, ""},
        {"initcaps", "Hello ", true, ""},
        {"initcaps", "\xC3\x89lan", true, ""},
        {"initcaps", "A1 B2", true, ""},
        {"initcaps", "Hello world", false, kInit},
        {"initcaps", "Hello  World", false, kInit},
        {"initcaps", " Hello", false, kInit},
        {"initcaps", "Hello  ", false, kInit},
        {"initcaps", "1Hello", false, kInit},
        {"initcaps", "", true, ""},
        // caps and small
        {"caps", "ABC DEF", true, ""},
        {"caps", "ABC1", false, kCaps},
        {"caps", "ABc", false, kCaps},
        {"caps", "", false, kCaps},
        {"Small", "abc def", true, ""},
        {"small", "abc.", false, kSmall},
        {"small", "abC", false, kSmall},
    };
    for (const Case& c : cases) {
        // All rows run through the same two checks, so the trace is what tells which row failed.
        SCOPED_TRACE(std::string(c.Match) + " / " + c.Value);
        EXPECT_EQ(gf.CheckMatch(Q(c.Match), Q(c.Value)), c.Want);
        // Read after the call, because CheckMatch reports the reason only through this member and
        // the next call overwrites it.
        EXPECT_EQ(U(gf.MatchErrorStr), c.Msg);
    }
}

// "123\r\n" passes because the pair counts as one line ending. In "123\n\n" one ending is still
// left between the digits and the place where "$" may match, and in "\n123" the ending stands in
// front, where none is allowed.
TEST_F(GeneralFunctionsValidation, CheckMatchEndOfValueAllowsOneFinalLineEnding)
{
    // "$" also matches in front of one line ending at the very end, whichever line ending it is.
    struct Case {
        // Value is a QString here because one row holds U+2028, the line separator, which is
        // written as UTF-16.
        const char* Match;
        QString Value;
        bool Want;
    };
    const Case cases[] = {
        {"isnumeric", QStringLiteral("123\n"), true},
        {"isnumeric", QStringLiteral("123\r\n"), true},
        {"isnumeric", QStringLiteral("123\r"), true},
        {"isnumeric", QString::fromUtf16(u"123\u2028"), true},
        {"caps", QStringLiteral("ABC\r"), true},
        {"isemail", QStringLiteral("a@b.com\r\n"), true},
        {"isnumeric", QStringLiteral("123\n\n"), false},
        {"isnumeric", QStringLiteral("12\n3"), false},
        {"isnumeric", QStringLiteral("\n123"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Match) + " / " + U(c.Value.toHtmlEscaped()));
        EXPECT_EQ(gf.CheckMatch(Q(c.Match), c.Value), c.Want);
    }
}

TEST_F(GeneralFunctionsValidation, CheckMatchEmptiesTheMessageOnEveryCall)
{
    // The order of the calls is the point: the first leaves a message, and the successful second
    // one has to remove it.
    EXPECT_FALSE(gf.CheckMatch(QStringLiteral("isnumeric"), QStringLiteral("12a")));
    EXPECT_EQ(U(gf.MatchErrorStr), "Only numbers are allowed");
    EXPECT_TRUE(gf.CheckMatch(QStringLiteral("isnumeric"), QStringLiteral("12")));
    EXPECT_EQ(U(gf.MatchErrorStr), "");

    // A failed mask must not leave a keyword message behind: the caller reads an empty message
    // as "the mask failed".
    EXPECT_FALSE(gf.CheckMatch(QStringLiteral("caps"), QStringLiteral("abc")));
    // Three question marks take exactly three characters, so "abcd" fails. The call before it left
    // the uppercase message, which would still be there if the mask branch did not clear it.
    EXPECT_FALSE(gf.CheckMatch(QStringLiteral("???"), QStringLiteral("abcd")));
    EXPECT_EQ(U(gf.MatchErrorStr), "");
}

// ---- CheckMatch: file-name masks ------------------------------------------------------------

TEST_F(GeneralFunctionsValidation, CheckMatchFileNameMasks)
{
    struct Case {
        const char* Mask;
        const char* Value;
        bool Want;
    };
    // A mask has to cover the whole value: "*" takes any run, also none, "?" takes one character,
    // and a set in brackets takes one character, negated by a leading "!". So "[!a-c]x" fails on
    // "x", because the set uses up the only character. A star may have to try again: for "*x?z" on
    // "xxyz" it must take the first x, since starting at once leads to y where z is needed.
    // Outside a set, "]" and "-" stand for themselves, and "*.*" demands a real dot.
    const Case cases[] = {
        {"A*.TXT", "abc.txt", true},
        {"a*.txt", "ABC.TXT", true},
        {"A*.TXT", "abc.txt.bak", false},
        {"???", "abc", true},
        {"???", "abcd", false},
        {"???", "ab", false},
        {"*", "", true},
        {"*", "anything at all", true},
        {"", "", true},
        {"", "a", false},
        {"a*", "a", true},
        {"*a", "bba", true},
        {"*a", "bab", false},
        {"a*b*c", "abcbc", true},
        {"a*b*c", "abcb", false},
        {"a**b", "axyb", true},
        {"*.*", "abc", false},
        {"*x?z", "xxyz", true},
        {"[a-c]x", "Bx", true},
        {"[a-c]x", "dx", false},
        {"[A-C]x", "bx", true},
        {"[!a-c]x", "bx", false},
        {"[!a-c]x", "dx", true},
        {"[!a-c]x", "x", false},
        {"[xyz0-9]", "5", true},
        {"[xyz0-9]", "Y", true},
        {"[xyz0-9]", "w", false},
        {"x]y", "x]y", true},
        {"a-b", "a-b", true},
        // only a..z ignore case
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\xA9", false},
        {"\xC3\x89t\xC3\xA9", "\xC3\x89T\xC3\xA9", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Mask) + " / " + c.Value);
        EXPECT_EQ(gf.CheckMatch(Q(c.Mask), Q(c.Value)), c.Want);
        // Masks set no message whether they match or not, which lets a caller tell a failed mask
        // from a failed keyword.
        EXPECT_EQ(U(gf.MatchErrorStr), "");
    }
}

// A malformed mask is an error of the caller and raises EQvError, unlike a value that merely does
// not match, which gives false.
TEST_F(GeneralFunctionsValidation, CheckMatchMalformedMaskRaises)
{
    // Three kinds of fault are covered: a set without its closing bracket, a set with nothing in
    // it, and a range that lacks its first or last character.
    const char* const masks[] = {"[abc", "[", "x[!", "[]", "[!]", "[-a]", "[a-]", "*.[txt"};
    for (const char* mask : masks) {
        SCOPED_TRACE(mask);
        // Raised whatever the value is, also for a value the mask could never reach.
        EXPECT_THROW(gf.CheckMatch(Q(mask), QString()), EQvError);
        // "zzzz" already differs from "x[!" at its first character, so the mask must be checked as
        // a whole and not just as far as the comparison gets.
        EXPECT_THROW(gf.CheckMatch(Q(mask), QStringLiteral("zzzz")), EQvError);
        EXPECT_EQ(U(gf.MatchErrorStr), "");
    }
    // The text of the error is checked too, so the exception has to be caught here. Positions
    // count from 1: 'a[bc' has four characters, and the missing bracket is noticed at 5, just past
    // the end.
    try {
        gf.CheckMatch(QStringLiteral("a[bc"), QStringLiteral("ab"));
        FAIL() << "no error";
    } catch (const EQvError& e) {
        EXPECT_EQ(U(e.Message()), "'a[bc' is an invalid mask at (5)");
    }
}

// ---- Character-set checks ---------------------------------------------------------------------

TEST_F(GeneralFunctionsValidation, IsValidEmailid)
{
    struct Case {
        const char* Mail;
        bool Want;
    };
    // The length limit applies to the domain alone: "b.cd" has exactly four characters and passes,
    // "b.c" has three and fails. "bcd.e" is long enough but fails on its one-character last part.
    // Two dots in a row are refused on both sides of the "@", and so is a second "@". Blanks are
    // dropped only around the parts; inside a part they make the address invalid.
    const Case cases[] = {
        {"john.doe@example.com", true},
        {"John.Doe@Example.COM", true},   // parts are tested lower-cased
        {"a-b_c@d-e.fg", true},
        {"  a@bc.de  ", true},            // blanks around the parts are stripped
        {"a@b.cd", true},
        {"a@b.c", false},                 // domain under 4 characters
        {"a@bcd.e", false},               // ends in a dot and one character
        {"a@bcde.", false},               // ends in a dot
        {"a@.bcde", false},               // begins with a dot
        {"a@bcde", false},                // no dot in the domain
        {"a..b@cde.fg", false},
        {"a@cde..fg", false},
        {"a@b@cde.fg", false},
        {"a b@cde.fg", false},
        {"a@cd e.fg", false},
        {"a+b@cde.fg", false},
        {"caf\xC3\xA9@cde.fg", false},
        {"abc.de", false},                // no "@"
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Mail);
        EXPECT_EQ(gf.IsValidEmailid(Q(c.Mail)), c.Want);
    }
}

// Blanks, tabs and line ends around the text do not count, while a blank inside it fails. A text
// of blanks alone passes, as nothing is left to object to, so a caller that needs a value has to
// test for that separately.
TEST_F(GeneralFunctionsValidation, IsAlphaNumericOneArgument)
{
    struct Case {
        QString S;
        bool Want;
    };
    // Letters are the ASCII ones only: é and the full-width A are refused although Unicode classes
    // both as letters.
    const Case cases[] = {
        {QStringLiteral("  abc_9  "), true},
        {QStringLiteral("ABCxyz019_"), true},
        {QStringLiteral("\tabc\r\n"), true},
        {QStringLiteral(""), true},
        {QStringLiteral("    "), true},
        {QStringLiteral("a-b"), false},
        {QStringLiteral("a b"), false},
        {QStringLiteral("a.b"), false},
        {QString::fromUtf16(u"\u00e9"), false},
        {QString::fromUtf16(u"\uFF21"), false}, // full-width A
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U(c.S));
        EXPECT_EQ(gf.IsAlphaNumeric(c.S), c.Want);
    }
}

// Only the tested text is lower-cased, not the set. "ABC" therefore passes with the set "abc", but
// "abc" fails with the set "ABC", and an uppercase letter in a set can never match.
TEST_F(GeneralFunctionsValidation, IsAlphaNumericWithOwnSet)
{
    struct Case {
        const char* S;
        const char* Set;
        bool Want;
    };
    // The row of three blanks passes with the set "x" because the outer blanks are removed first,
    // just as in the form without a set.
    const Case cases[] = {
        {"ABC", "abc", true},     // lower-cased before the test
        {"  cab ", "abc", true},
        {"abcd", "abc", false},
        {"abc", "ABC", false},    // the set itself is taken as it is
        {"a-1", "a1-", true},
        {"", "", true},
        {"   ", "x", true},
        {"x", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.S) + " / " + c.Set);
        EXPECT_EQ(gf.IsAlphaNumeric(Q(c.S), Q(c.Set)), c.Want);
    }
}

// Asks for a mixture, as a password rule might: at least one digit and at least one other allowed
// character. Unlike IsAlphaNumeric, it refuses a text of blanks alone.
TEST_F(GeneralFunctionsValidation, AlphaNumericCheck)
{
    struct Case {
        const char* S;
        bool Want;
    };
    // " x9 " passes and "ab c1" fails, so blanks are dropped at the ends but not accepted inside.
    const Case cases[] = {
        {"Abc#1", true},
        {"a1", true},
        {" x9 ", true},
        {"#1", true},      // "#" counts as a non-digit
        {"abc", false},    // no digit
        {"123", false},    // no non-digit
        {"ab c1", false},  // inner blank
        {"ab.c1", false},  // "." is not allowed
        {"ab/1", false},
        {"", false},
        {"   ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.S);
        EXPECT_EQ(gf.AlphaNumericCheck(Q(c.S)), c.Want);
    }
}

// ---- Names ---------------------------------------------------------------------------------------

TEST_F(GeneralFunctionsValidation, IsValidName)
{
    // Want is the complaint that isValidName returns; an empty text means that the name is
    // accepted.
    struct Case {
        const char* Name;
        const char* Want;
    };
    // Just one complaint is returned, so the order of the checks is visible to callers. "1 b" and
    // "1-b" both begin with a digit, yet they report the blank and the special character; the
    // digit is named only when the rest of the name is in order. Blanks are not trimmed, which is
    // why " ab" is refused.
    const Case cases[] = {
        {"my.field", ""},
        {"field_1", ""},
        {"_x", ""},
        {"1abc", "Should not begin with number."},
        {".abc", ""}, // the dot passes as a letter, also in front
        {"a b", "Space not allowed."},
        {" ab", "Space not allowed."},
        {"a-b", "Special characters not allowed."},
        {"1-b", "Special characters not allowed."}, // checked before the leading digit
        {"1 b", "Space not allowed."},
        {"caf\xC3\xA9", "Special characters not allowed."},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The form without a length sets no limit of its own that these names could reach.
        EXPECT_EQ(U(gf.isValidName(Q(c.Name))), c.Want);
        // With room enough the second form says the same.
        EXPECT_EQ(U(gf.isValidName(Q(c.Name), 100)), c.Want);
    }
}

TEST_F(GeneralFunctionsValidation, IsValidNameWithLength)
{
    struct Case {
        const char* Name;
        int Allowed;
        const char* Want;
    };
    // The limit is inclusive: with 5 allowed, the five characters of "abcde" pass and the six of
    // "abcdef" do not. Dots count like other characters, so "a.b.c.d" has seven. Length is tested
    // last, as "1abcdef" is too long for 3 but still reports its leading digit.
    const Case cases[] = {
        {"abcdef", 5, "Should not allow more than 5 characters"},
        {"abcde", 5, ""},
        {"ab.de", 5, ""},
        {"a.b.c.d", 5, "Should not allow more than 5 characters"},
        {"abc", 0, "Should not allow more than 0 characters"},
        {"1abcdef", 3, "Should not begin with number."}, // the earlier complaint wins
        {"a b c d", 3, "Space not allowed."},
    };
    for (const Case& c : cases) {
        // The limit is part of the trace because "abcdef" and "abcde" are only meaningful together
        // with it.
        SCOPED_TRACE(std::string(c.Name) + " / " + std::to_string(c.Allowed));
        EXPECT_EQ(U(gf.isValidName(Q(c.Name), c.Allowed)), c.Want);
    }
}

// The whole name has to match, without regard to case.
TEST_F(GeneralFunctionsValidation, IsDefaultFldName)
{
    const char* const names[] = {"cancel",     "sourceid",  "mapname",   "username",  "modifiedon",
                                 "createdby",  "createdon", "wkid",      "app_level", "app_desc",
                                 "app_slevel", "cancelremarks", "wfroles", "CreatedOn", "WFROLES"};
    for (const char* n : names) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(gf.IsDefaultFldName(Q(n)));
    }
    // Near misses: "created" and "app" are only beginnings of listed names, "cancelled" goes
    // beyond one, and " wkid" shows that blanks are not trimmed.
    const char* const others[] = {"created", "app", "cancelled", "", " wkid", "amount"};
    for (const char* n : others) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(gf.IsDefaultFldName(Q(n)));
    }
}

// ---- Reserved words ------------------------------------------------------------------------------

TEST_F(GeneralFunctionsValidation, IsKeywordKnowsEveryWord)
{
    // A copy of the expected words, kept apart from the list in the class, so that a word lost
    // there fails here. A new reserved word needs an entry here and a new number in the assertion
    // below.
    const char* const words[] = {
        "ADD", "ALTER", "AND", "ANY", "AS", "ASC", "AUDIT", "BETWEEN", "BY", "CHAR", "CHECK", "CLUSTER", "COLUMN",
        "COMMENT", "COMPRESS", "CONNECT", "CREATE", "CURRENT", "DATE", "DECIMAL", "DEFAULT", "DELETE", "DESC",
        "DISTINCT", "DROP", "ELSE", "EXCLUSIVE", "EXISTS", "FILE", "FLOAT", "FOR", "FROM", "GRANT", "GROUP",
        "HAVING", "IDENTIFIED", "IMMEDIATE", "IN", "INCREMENT", "INDEX", "INITIAL", "INSERT", "INTEGER",
        "INTERSECT", "INTO", "IS", "LEVEL", "LIKE", "LOCK", "LONG", "MAXEXTENTS", "MINUS", "MODE", "MODIFY",
        "NOAUDIT", "NOCOMPRESS", "NOT", "NOWAIT", "NULL", "NUMBER", "OF", "OFFLINE", "OPTION", "OR", "ORDER",
        "PCTFREE", "PRIOR", "PRIVILEGES", "PUBLIC", "RAW", "RENAME", "RESOURCE", "REVOKE", "ROW", "ROWID",
        "ROWLABEL", "ROWNUM", "ROWS", "SELECT", "SESSION", "SET", "SHARE", "SIZE", "SMALLINT", "START",
        "SUCCESSFUL", "SYNONYM", "SYSDATE", "TABLE", "THEN", "TO", "TRIGGER", "UID", "UNION", "UNIQUE", "USER",
        "VALIDATE", "VALUES", "VARCHAR", "VARCHAR2", "VIEW", "WHENEVER", "WHERE", "WITH", "UPDATE", "FIELD",
        "TAB", "DATABASE", "VALUE", "JOINT", "PASSWORD", "NO", "FieldChanged", "GetRCell", "Upper", "Lower",
        "DTOC", "CTOD", "RND", "ROUND", "STUFF", "IIF", "AmtWord", "Val", "STR", "SUBSTR", "Convert",
        "RevConvert", "Encode", "Decode", "HashChar", "MandY", "DaysElapsed", "TimeElapsed", "AddToTime",
        "AddToDate", "AddToMonth", "IsEmptyValue", "LastDayOfMonth", "ValidEncodeDate", "Eval", "IsEmpty", "Abs",
        "MakeDate", "FormatDateTime", "Time", "DayofDate", "MonthofDate", "YearofDate", "Gen_id", "Total", "Sum",
        "GetMax", "GetValue", "GetId", "GetRow", "GetRowCount", "GetCostRate", "GetAdjustedAmount", "SumTill",
        "GetCell", "GETINTEGER", "Power", "CreatedBy", "CreatedOn", "QvpCeil", "QvpFloor", "Days360", "data"};
    // Fails the build when a word is dropped from this table by accident, which would otherwise
    // just shrink the test. The count is used again below as the least size of the real list.
    static_assert(sizeof(words) / sizeof(words[0]) == 169);
    for (const char* w : words) {
        SCOPED_TRACE(w);
        // Each word is tried as written, in lower case and in upper case, since names such as
        // "GetRCell" are listed in mixed case but must be found in any.
        const QString word = Q(w);
        EXPECT_TRUE(gf.IsKeyword(word));
        EXPECT_TRUE(gf.IsKeyword(word.toLower()));
        EXPECT_TRUE(gf.IsKeyword(word.toUpper()));
    }
    // No item holds a blank (the phrase ORDER BY was split), and duplicates are allowed.
    ASSERT_TRUE(gf.srlKeyWords);
    // A lower bound and not an equality, because repeated words in the real list add to its count
    // without doing harm.
    EXPECT_GE(gf.srlKeyWords->Count(), 169);
    for (int i = 0; i < gf.srlKeyWords->Count(); ++i)
        EXPECT_FALSE(gf.srlKeyWords->Strings(i).contains(u' ')) << U(gf.srlKeyWords->Strings(i));
}

// The lookup compares whole texts and trims nothing, so " select" and "selects" are not found.
// "order by" fails although both of its words are reserved, because they are separate items.
TEST_F(GeneralFunctionsValidation, IsKeywordRejectsOtherTexts)
{
    // "ON" and "ALL" are SQL words that the list does not hold; adding them to it would make this
    // test fail.
    const char* const texts[] = {"order by", "amount", "", " select", "select ", "ON", "ALL", "selects",
                                 "ORDER,BY", "getrcell2"};
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        EXPECT_FALSE(gf.IsKeyword(Q(t)));
    }
    // The same object still finds real words after the failed lookups, in lower and mixed case.
    EXPECT_TRUE(gf.IsKeyword(QStringLiteral("select")));
    EXPECT_TRUE(gf.IsKeyword(QStringLiteral("Order")));
    EXPECT_TRUE(gf.IsKeyword(QStringLiteral("getrcell")));
}

// The list is created by the first IsKeyword call and then kept, so the pointer is null until that
// call. The check for null has to stay the first statement.
TEST_F(GeneralFunctionsValidation, IsKeywordBuildsItsListOnce)
{
    EXPECT_FALSE(gf.srlKeyWords);
    EXPECT_TRUE(gf.IsKeyword(QStringLiteral("distinct")));
    ASSERT_TRUE(gf.srlKeyWords);
    // Only the address is kept, to be compared after the next call; the member goes on owning the
    // list.
    const TStringList* first = gf.srlKeyWords.get();
    const int count = first->Count();
    // The list stays in the order in which it was filled, and ignoring case is what lets
    // "distinct" find DISTINCT.
    EXPECT_FALSE(first->Sorted());
    EXPECT_FALSE(first->CaseSensitive());
    // A word that is not found is the case in which a rebuild or an added item would show, so the
    // address and the count are checked after it.
    EXPECT_FALSE(gf.IsKeyword(QStringLiteral("amount")));
    EXPECT_EQ(gf.srlKeyWords.get(), first);
    EXPECT_EQ(gf.srlKeyWords->Count(), count);
}

// ---- The text helper that relies on the identifier test --------------------------------------------

TEST_F(GeneralFunctionsValidation, ReplaceSpecialCharsKeepsWhatTheIdentifierTestPasses)
{
    // Mixes characters that must stay with ones that must go: a hyphen, a blank, an exclamation
    // mark, an accented letter and two control characters.
    const QString sample = QString::fromUtf16(u"a-b_c 9!\u00e9\t\x01Z");
    QString want;
    for (const QChar c : sample) {
        // The blank needs its own test, because IsAlphaNumeric passes a text made of just a blank.
        // The tab and the \x01 character pass it in the same way, and they are not excluded here,
        // so they stay in the result.
        if (c != u' ' && gf.IsAlphaNumeric(QString(c)))
            want += c;
    }
    EXPECT_EQ(U(gf.ReplaceSpecialChars(sample)), U(want));
    // Pins the expected text itself. Without this line, a change in IsAlphaNumeric would alter
    // both sides of the comparison above alike and could go unnoticed.
    EXPECT_EQ(U(want), U(QString::fromUtf16(u"ab_c9\t\x01Z")));
}

} // namespace
