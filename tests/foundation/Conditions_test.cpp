// Condition rows to expression text: single conditions as "T"/"F" expressions and as bracketed
// conditions, and condition sentences.

#include "uGeneralFunctions.h"

#include "Errors.h"

#include <gtest/gtest.h>

#include <QString>

#include <string>

namespace {

// Comparing as std::string lets a failed EXPECT_EQ print the text itself, and the comparison with
// a const char* goes by characters, not by pointer.
std::string U(const QString& s)
{
    return s.toStdString();
}

// The tables hold plain char literals, so their bytes are read as UTF-8 here before they reach the
// converters.
QString Q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Google Test builds a new fixture object for each test, so gf starts in its constructed state and
// nothing one test sets in it reaches the next.
class GeneralFunctionsConditions : public ::testing::Test {
protected:
    TGeneralFunctions gf;
};

// One condition and the text expected for it. The rows are filled by position, so the members must
// keep this order. V1 is the upper bound of the between rows.
struct RowCase {
    const char* Fld;
    const char* Type;
    const char* Op;
    const char* V;
    const char* V1;
    const char* Want;
};

std::string Trace(const RowCase& c)
{
    return std::string(c.Fld) + "; " + c.Type + "; " + c.Op + "; " + c.V + "; " + c.V1;
}

TEST_F(GeneralFunctionsConditions, ConvertToExpr)
{
    // An operand takes its form from the leading colon first and the type second. :lim loses its
    // colon and stands bare as lim; otherwise type n gives 100 as it is, type d gives
    // ctod({31/12/2023}), and other types give {North}. The or-equal operators are written as two
    // comparisons joined by |, so 100 with less than or equal to becomes (amount < 100) | (amount
    // = 100). Containing and the between rows of type c differ, as marked at their rows.
    const RowCase cases[] = {
        // the two compound comparisons: no blank before the first comma
        {"amount", "n", "Greater Than or Equal to", "100", "", "iif ((amount > 100) | (amount = 100), {T} , {F})"},
        {"amount", "n", "less than or equal to", "100", "", "iif ((amount < 100) | (amount = 100), {T} , {F})"},
        {"amount", "n", "less_than_or_equal_to", "100", "", "iif ((amount < 100) | (amount = 100), {T} , {F})"},
        {"amount", "n", "greater_than_or_equal_to", ":lim", "", "iif ((amount > lim) | (amount = lim), {T} , {F})"},
        {"dt", "d", "less than or equal to", "01/02/2024", "",
         "iif ((dt < ctod({01/02/2024})) | (dt = ctod({01/02/2024})), {T} , {F})"},
        // single comparisons, by type and reference
        {"region", "c", "equal to", "North", "", "iif (region = {North} , {T} , {F})"},
        {"region", "c", "equal to", ":homeregion", "", "iif (region = homeregion , {T} , {F})"},
        {"region", "c", "Equal_To", "North", "", "iif (region = {North} , {T} , {F})"},
        {"region", "x", "not equal to", "", "", "iif (region # {} , {T} , {F})"},
        {"region", "c", "not_equal_to", "S", "", "iif (region # {S} , {T} , {F})"},
        {"qty", "n", "less_than", "10", "", "iif (qty < 10 , {T} , {F})"},
        {"qty", "n", "less than", "10", "", "iif (qty < 10 , {T} , {F})"},
        {"qty", "n", "greater_than", "", "", "iif (qty >  , {T} , {F})"},
        {"qty", "n", "GREATER THAN", ":q", "", "iif (qty > q , {T} , {F})"},
        {"dt", "d", "greater than", "31/12/2023", "", "iif (dt > ctod({31/12/2023}) , {T} , {F})"},
        {"dt", "d", "equal to", ":today", "", "iif (dt = today , {T} , {F})"},
        {"dt", "D", "equal to", "x", "", "iif (dt = {x} , {T} , {F})"}, // the type is compared exactly
        // ranges: each bound by itself; text bounds without braces
        {"docdate", "d", "between", "01/04/2024", ":todate",
         "iif (((docdate > ctod({01/04/2024})) | (docdate = ctod({01/04/2024}))) & ((docdate < todate) | "
         "(docdate = todate)), {T} , {F})"},
        {"name", "c", "between", "A", "M", "iif (((name > A) | (name = A)) & ((name < M) | (name = M)), {T} , {F})"},
        {"n", "n", "Between", ":lo", "9", "iif (((n > lo) | (n = lo)) & ((n < 9) | (n = 9)), {T} , {F})"},
        // containing: always a literal
        {"name", "c", "containing", "ab", "", "iif ({ab} $ name , {T} , {F})"},
        {"name", "n", "containing", ":x", "", "iif ({:x} $ name , {T} , {F})"},
        // isempty
        {"remarks", "c", "isempty", "", "", "isemptyvalue (remarks , {c})"},
        {"remarks", "n", "IsEmpty", "ignored", "", "isemptyvalue (remarks , {n})"},
        // unknown operators
        {"qty", "n", "between_", "1", "2", ""},
        {"qty", "n", "containing_", "1", "", ""},
        {"qty", "n", "less  than", "1", "", ""},
        {"qty", "n", " less than", "1", "", ""},
        {"qty", "n", "", "1", "", ""},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(Trace(c));
        EXPECT_EQ(U(gf.ConvertToExpr(Q(c.Fld), Q(c.Type), Q(c.Op), Q(c.V), Q(c.V1))), c.Want);
    }
}

TEST_F(GeneralFunctionsConditions, GetCondStr)
{
    // The conditions ConvertToExpr builds, but without the iif and its {T} and {F} branches: qty
    // less than 10 gives (qty < 10). The isempty row is a function call and gets no brackets
    // around it. Letter case of the operator is ignored here too, as Greater Than Or Equal To
    // shows.
    const RowCase cases[] = {
        {"qty", "n", "less than or equal to", "10", "", "((qty < 10) | (qty = 10))"},
        {"qty", "n", "Greater Than Or Equal To", ":m", "", "((qty > m) | (qty = m))"},
        {"qty", "n", "less than", "10", "", "(qty < 10)"},
        {"qty", "n", "greater than", "10", "", "(qty > 10)"},
        {"region", "c", "equal to", "North", "", "(region = {North})"},
        {"region", "c", "not equal to", ":r", "", "(region # r)"},
        {"dt", "d", "equal to", "01/01/2024", "", "(dt = ctod({01/01/2024}))"},
        {"name", "c", "between", "A", ":z", "(((name > A) | (name = A)) & ((name < z) | (name = z)))"},
        {"dt", "d", "between", "1/1/24", "2/1/24",
         "(((dt > ctod({1/1/24})) | (dt = ctod({1/1/24}))) & ((dt < ctod({2/1/24})) | (dt = ctod({2/1/24}))))"},
        {"name", "c", "containing", "ab", "", "({ab} $ name)"},
        {"name", "c", "containing", ":x", "", "({:x} $ name)"},
        {"remarks", "c", "isempty", "", "", "isemptyvalue (remarks , {c})"},
        // only the words with blanks
        {"qty", "n", "less_than", "10", "", ""},
        {"qty", "n", "less_than_or_equal_to", "10", "", ""},
        {"qty", "n", "not_equal_to", "10", "", ""},
        {"qty", "n", "equal_to", "10", "", ""},
        {"qty", "n", "greater_than", "10", "", ""},
        {"qty", "n", "greater_than_or_equal_to", "10", "", ""},
        {"qty", "n", "contains", "10", "", ""},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(Trace(c));
        // The underscore spellings that ConvertToExpr accepts are expected to give an empty text
        // here without an error, so a caller has to tell an empty result from a condition.
        EXPECT_EQ(U(gf.GetCondStr(Q(c.Fld), Q(c.Type), Q(c.Op), Q(c.V), Q(c.V1))), c.Want);
    }
}

TEST_F(GeneralFunctionsConditions, ConvertToExprSet)
{
    // A sentence carries no type, so there is nothing to tell a number from text: the 5 of Qty
    // Less Than 5 is expected as {5}, where the typed rows above give a bare 10.
    struct Case {
        const char* Sentence;
        const char* Want;
    };
    // The phrase splits the sentence into a field part and a value. The field part keeps its
    // trailing blank and the operator brings its own, hence two blanks before the < in the Qty
    // rows; the value is trimmed, so Open with blanks around it gives {Open}. Between cuts its
    // value at the first comma: 1,2,3 gives the bounds 1 and 2,3, and without a comma both bounds
    // are empty. The result opens with the field part and a dash, but for Contains with the dash
    // alone.
    const Case cases[] = {
        {"Qty Less Than or Equal to 5", "Qty -iif ((Qty  < {5}) | (Qty  = {5}), {T} , {F})"},
        {"Qty Greater Than or Equal to :mn", "Qty -iif ((Qty  > mn) | (Qty  = mn), {T} , {F})"},
        {"Status Not Equal to :oldstatus", "Status -iif (Status  # oldstatus , {T} , {F})"},
        {"Status Equal to  Open  ", "Status -iif (Status  = {Open} , {T} , {F})"},
        {"Qty Less Than 5", "Qty -iif (Qty  < {5} , {T} , {F})"},
        {"Qty Greater Than 5", "Qty -iif (Qty  > {5} , {T} , {F})"},
        {"Qty Greater Than", "Qty -iif (Qty  > {} , {T} , {F})"},
        {"Amount Between 10,20",
         "Amount -iif (((Amount  > {10}) | (Amount  = {10})) & ((Amount  < {20}) | (Amount  = {20})), {T} , {F})"},
        {"Amount Between :lo,:hi",
         "Amount -iif (((Amount  > lo) | (Amount  = lo)) & ((Amount  < hi) | (Amount  = hi)), {T} , {F})"},
        {"Amount Between :lo, :hi", // H is not trimmed again, so its ":" stays
         "Amount -iif (((Amount  > lo) | (Amount  = lo)) & ((Amount  <  :hi) | (Amount  =  :hi)), {T} , {F})"},
        {"Amount Between 10, 20",
         "Amount -iif (((Amount  > {10}) | (Amount  = {10})) & ((Amount  < { 20}) | (Amount  = { 20})), {T} , {F})"},
        {"Amount Between 10",
         "Amount -iif (((Amount  > {}) | (Amount  = {})) & ((Amount  < {}) | (Amount  = {})), {T} , {F})"},
        {"Amount Between 1,2,3",
         "Amount -iif (((Amount  > {1}) | (Amount  = {1})) & ((Amount  < {2,3}) | (Amount  = {2,3})), {T} , {F})"},
        {"Name Contains ab", "-iif ({ab} $ Name  , {T} , {F})"},
        {"Name Contains :ab", "-iif ({:ab} $ Name  , {T} , {F})"},
        {"Remarks Is Empty", "Remarks -isemptyvalue (Remarks  , {})"},
        // the longer phrase wins over the shorter one inside it
        {"Qty Not Equal to 5", "Qty -iif (Qty  # {5} , {T} , {F})"},
        {"Qty Greater Than or Equal to 5", "Qty -iif ((Qty  > {5}) | (Qty  = {5}), {T} , {F})"},
        // later occurrences of the words in the value become the marker
        {"Code Equal to Equal to", "Code -iif (Code  = {=} , {T} , {F})"},
        // a "." of a qualified field name stays in the field part
        {"t.amount Between 1,2",
         "t.amount -iif (((t.amount  > {1}) | (t.amount  = {1})) & ((t.amount  < {2}) | (t.amount  = {2})), {T} , "
         "{F})"},
        {"t.name Contains a.b", "-iif ({a.b} $ t.name  , {T} , {F})"},
        {"t.remarks Is Empty", "t.remarks -isemptyvalue (t.remarks  , {})"},
        {"a=b Equal to 1", "a=b -iif (a=b  = {1} , {T} , {F})"},
        // case-sensitive words; nothing found gives ""
        {"Qty less than 5", ""},
        {"Qty LESS THAN 5", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Sentence);
        EXPECT_EQ(U(gf.ConvertToExprSet(Q(c.Sentence))), c.Want);
    }
}

// A value inside a {...} literal could end it early (the language has no escape) and turn the
// rest of the value into expression text; such a value is refused wherever a literal is built.
TEST_F(GeneralFunctionsConditions, BraceInsideALiteralIsRefused)
{
    // The brace is tried in several places that end up inside a literal: the value, either bound
    // of a date range, and the type, which isempty writes as {c}. The opening brace is refused
    // like the closing one. Want is unused in this table, since no text comes back.
    const RowCase rows[] = {
        {"region", "c", "equal to", "x} | {T", "", ""},
        {"region", "c", "less than or equal to", "a}", "", ""},
        {"region", "c", "not equal to", "{", "", ""},
        {"dt", "d", "equal to", "1/1/24}) | (1", "", ""},
        {"dt", "d", "between", "1/1/24", "2/1/24})", ""},
        {"dt", "d", "between", "{1/1/24", "2/1/24", ""},
        {"name", "c", "containing", "x} $ y", "", ""},
        {"name", "c", "containing", ":a}", "", ""},
        {"remarks", "c}", "isempty", "", "", ""},
    };
    for (const RowCase& c : rows) {
        SCOPED_TRACE(Trace(c));
        EXPECT_THROW(gf.ConvertToExpr(Q(c.Fld), Q(c.Type), Q(c.Op), Q(c.V), Q(c.V1)), EQvError);
        EXPECT_THROW(gf.GetCondStr(Q(c.Fld), Q(c.Type), Q(c.Op), Q(c.V), Q(c.V1)), EQvError);
    }
    // In a sentence both bounds of Between become literals, and so does a Contains value with a
    // leading colon, which is not taken as a reference there. In Amount Between 1,2} the brace
    // sits in the upper bound, in {1,2 in the lower one.
    const char* const sentences[] = {
        "Status Equal to x} | {T",
        "Qty Less Than or Equal to 5}",
        "Amount Between 1,2}",
        "Amount Between {1,2",
        "Name Contains :a}",
        "Name Contains {",
    };
    for (const char* s : sentences) {
        SCOPED_TRACE(s);
        EXPECT_THROW(gf.ConvertToExprSet(Q(s)), EQvError);
    }
    // EXPECT_THROW would discard the exception, and here its message is needed, so the call is
    // wrapped by hand. FAIL reports and leaves the test when nothing was thrown.
    try {
        gf.ConvertToExpr(QStringLiteral("region"), QStringLiteral("c"), QStringLiteral("equal to"),
                         QStringLiteral("a}b"), QString());
        FAIL() << "no error";
    } catch (const EQvError& e) {
        // The message has to contain the refused value; indexOf gives -1 when it does not, and the
        // full message is then printed.
        EXPECT_NE(e.Message().indexOf(QStringLiteral("a}b")), -1) << U(e.Message());
    }
}

} // namespace
