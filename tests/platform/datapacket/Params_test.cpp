/*
 * Checks how SQL text becomes a parameter list and how the parameters hold their values. ParseSQL
 * gives two results that must agree: the text with a question mark for each marker, and the list
 * of names in the same order. A dataset's command text feeds the same kind of list and carries
 * values over when the text changes. The remaining tests cover name lookup, typed setters,
 * conversions on reading, and copying between lists.
 */
#include "TestData.h"

#include "DateTime.h"
#include "Errors.h"

#include <QDate>
#include <QDateTime>

#include <vector>

namespace {

using Params = DataPacketTest;

// Keeps order, repeats and the stored spelling, so comparing the result is strict about case
// although lookup by name is not.
std::vector<QString> NamesOf(const TParams& P)
{
    std::vector<QString> Names;
    for (int I = 0; I < P.Count(); ++I)
        Names.push_back(P[I].Name());
    return Names;
}

} // namespace

TEST_F(Params, ParseSQLFindsMarkersOutsideLiteralsAndComments)
{
    struct Case {
        const char* SQL;
        std::vector<QString> Names;
        const char* Positional;
    };
    // A name used twice gives two entries, so entry i belongs to the i-th question mark. A dollar
    // literal ends only at its own tag: inside $body$ the $x$ pair and its :b are plain text. In
    // a$x$ the dollar follows a letter and opens nothing; otherwise the literal would run to the
    // later $x$ and swallow :b. A literal that is never closed reaches to the end of the text, so
    // the markers in it do not count.
    const Case Cases[] = {
        {"select * from t where a = :a and b=:B", {"a", "B"},
         "select * from t where a = ? and b=?"},
        {"where x = ':no' and y = \"c:d\" and z = `e:f` and w = :w", {"w"},
         "where x = ':no' and y = \"c:d\" and z = `e:f` and w = ?"},
        {"select a::int from t where b = :b", {"b"}, "select a::int from t where b = ?"},
        {"where a = :a or b = :a", {"a", "a"}, "where a = ? or b = ?"},
        {"-- :c is gone\nwhere d = :d", {"d"}, "-- :c is gone\nwhere d = ?"},
        {"/* :e */ f = :f_1", {"f_1"}, "/* :e */ f = ?"},
        {"begin x := 1; end", {}, "begin x := 1; end"},
        {"where n = :\"my name\" and m in (:m1,:m2)", {"my name", "m1", "m2"},
         "where n = ? and m in (?,?)"},
        {"where s = 'it''s :x' and t = :t", {"t"}, "where s = 'it''s :x' and t = ?"},
        {"where p = :1", {"1"}, "where p = ?"},
        {"unterminated ':x", {}, "unterminated ':x"},
        {"ends with :", {}, "ends with :"},
        {"do $$ begin x := :no; end $$; select :y", {"y"}, "do $$ begin x := :no; end $$; select ?"},
        {"create function f() as $body$ select ':a'; $x$ :b $x$ $body$ where :c",
         {"c"}, "create function f() as $body$ select ':a'; $x$ :b $x$ $body$ where ?"},
        {"select $1, a$b, :p from t", {"p"}, "select $1, a$b, ? from t"},
        {"select a$x$ from t where b = :b and c = $x$", {"b"}, "select a$x$ from t where b = ? and c = $x$"},
        {"unterminated $q$ :x", {}, "unterminated $q$ :x"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.SQL);
        TParams P;
        EXPECT_EQ(P.ParseSQL(QString::fromLatin1(C.SQL), true), QString::fromLatin1(C.Positional));
        EXPECT_EQ(NamesOf(P), C.Names);
        for (int I = 0; I < P.Count(); ++I) {
            // The text tells nothing about types, so each parameter starts as an input of unknown
            // type, and a later value can decide the type.
            EXPECT_EQ(P[I].ParamType(), ptInput);
            EXPECT_EQ(P[I].DataType(), ftUnknown);
        }
        // With false as the second argument the parse must leave the list empty, even for texts
        // that hold markers.
        TParams NotCreated;
        NotCreated.ParseSQL(QString::fromLatin1(C.SQL), false);
        EXPECT_EQ(NotCreated.Count(), 0);
    }
}

// Given the server's kind, markers are read as that server reads the text; a reader without
// one keeps the rules above.
TEST_F(Params, ParseSQLReadsAsTheGivenServerReadsTheText)
{
    struct Case {
        const char* SQL;
        std::optional<TDbKind> Kind;
        std::vector<QString> Names;
        const char* Positional;
    };
    // In E'a\':x' the Postgre reading takes \' as an escaped quote, so :x stays inside the
    // literal. With no kind given the quote closes the literal and :x is a marker. In e'a\\' the
    // backslash itself is escaped, so the quote closes and :y counts. The E must stand alone: in
    // xE it ends a longer word and escapes nothing. For MariaDb and MySql a # starts a comment up
    // to the line end, and for MariaDb two dashes start one only when a blank follows, so --:x
    // holds a marker.
    const Case Cases[] = {
        {"select E'a\\':x'", TDbKind::Postgre, {}, "select E'a\\':x'"},
        {"select e'a\\\\' , :y", TDbKind::Postgre, {"y"}, "select e'a\\\\' , ?"},
        {"select E'a\\':x'", std::nullopt, {"x"}, "select E'a\\'?'"},
        {"select E'a\\':x'", TDbKind::MariaDb, {"x"}, "select E'a\\'?'"},
        {"select xE'a\\':y'", TDbKind::Postgre, {"y"}, "select xE'a\\'?'"},
        {"select # :x\n:y", TDbKind::MariaDb, {"y"}, "select # :x\n?"},
        {"select # :x\n:y", TDbKind::MySql, {"y"}, "select # :x\n?"},
        {"select 5 # :x", TDbKind::Postgre, {"x"}, "select 5 # ?"},
        {"select # :x", std::nullopt, {"x"}, "select # ?"},
        {"select a::int, :b, :\"c d\" from t -- :e", TDbKind::Postgre, {"b", "c d"}, "select a::int, ?, ? from t -- :e"},
        {"do $$ :no $$; select :y", TDbKind::Postgre, {"y"}, "do $$ :no $$; select ?"},
        {"select 1 --:x\n", TDbKind::MariaDb, {"x"}, "select 1 --?\n"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.SQL);
        TParams P;
        EXPECT_EQ(P.ParseSQL(QString::fromLatin1(C.SQL), true, C.Kind), QString::fromLatin1(C.Positional));
        EXPECT_EQ(NamesOf(P), C.Names);
    }
}

TEST_F(Params, CommandTextRebuildsTheListAndKeepsValuesByName)
{
    TClientDataSet DS;
    DS.SetCommandText("select * from t where a = :a and b = :b");
    ASSERT_EQ(NamesOf(DS.Params()), (std::vector<QString>{"a", "b"}));
    DS.Params().ParamByName("a")->SetAsInteger(5);
    DS.Params().ParamByName("b")->SetAsString("x");
    TParam* A = DS.Params().FindParam("a");

    DS.SetCommandText("select * from t where a = :a and b = :b");
    EXPECT_EQ(DS.Params().FindParam("a"), A) << "the same text leaves the list alone";

    // Here c is new and starts null, while :A finds the old a regardless of case and takes over
    // its value 5 and its type. The list also keeps the old spelling "a", though the command text
    // keeps :A. The value of b is lost because no marker names it any more.
    DS.SetCommandText("select * from t where c = :c and a = :A");
    ASSERT_EQ(NamesOf(DS.Params()), (std::vector<QString>{"c", "a"}));
    EXPECT_TRUE(DS.Params()[0].IsNull());
    EXPECT_EQ(DS.Params()[1].AsInteger(), 5);
    EXPECT_EQ(DS.Params()[1].DataType(), ftInteger);
    EXPECT_EQ(DS.Params().FindParam("b"), nullptr);
    EXPECT_EQ(DS.CommandText(), "select * from t where c = :c and a = :A");

    DS.SetCommandText("delete from t");
    EXPECT_EQ(DS.Params().Count(), 0);
}

TEST_F(Params, LookupByNameAndPosition)
{
    TParams P;
    TParam* Code = P.CreateParam(ftString, "Code");
    P.CreateParam(ftInteger, "qty", ptOutput);
    EXPECT_EQ(P.Count(), 2);
    // The same pointer after a second CreateParam shows that adding a parameter does not move the
    // earlier ones.
    EXPECT_EQ(P.ParamByName("CODE"), Code);
    EXPECT_EQ(P.Items(1)->ParamType(), ptOutput);
    EXPECT_EQ(P.FindParam("none"), nullptr);
    EXPECT_THROW_MSG(P.ParamByName("Missing"), EDatabaseError, "Parameter 'Missing' not found");
    EXPECT_THROW_MSG(P.Items(2), EDatabaseError, "List index out of bounds (2)");
    EXPECT_THROW_MSG(P[-1], EDatabaseError, "List index out of bounds (-1)");
    P.Clear();
    EXPECT_EQ(P.Count(), 0);
}

TEST_F(Params, TypedSettersSetTheDataType)
{
    struct Case {
        std::function<void(TParam&)> Set;
        TFieldType Type;
        const char* AsString;
    };
    // 5 March 2024, whose day and month differ, so the expected texts show that the day is written
    // first.
    const TDateTime Day = EncodeDate(2024, 3, 5);
    const Case Cases[] = {
        {[](TParam& P) { P.SetAsString("abc"); }, ftString, "abc"},
        {[](TParam& P) { P.SetAsInteger(-12); }, ftInteger, "-12"},
        {[](TParam& P) { P.SetAsLargeInt(1LL << 40); }, ftLargeint, "1099511627776"},
        {[](TParam& P) { P.SetAsFloat(2.5); }, ftFloat, "2.5"},
        {[&](TParam& P) { P.SetAsDateTime(Day + EncodeTime(10, 0, 0, 0)); }, ftDateTime,
         "05/03/2024 10:00:00"},
        {[&](TParam& P) { P.SetAsDate(Day); }, ftDate, "05/03/2024"},
        {[](TParam& P) { P.SetAsBoolean(true); }, ftBoolean, "True"},
        {[](TParam& P) { P.SetAsBytes("ab"); }, ftVarBytes, "ab"},
        {[](TParam& P) { P.SetAsBlob("cd"); }, ftBlob, "cd"},
        {[](TParam& P) { P.SetAsMemo("long"); }, ftMemo, "long"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.AsString);
        // The parameter starts as ftCurrency, a type none of the setters gives, so a setter that
        // left the type alone would fail.
        TParam P("p", ftCurrency, ptInput);
        C.Set(P);
        EXPECT_EQ(P.DataType(), C.Type);
        EXPECT_EQ(P.AsString(), QString::fromLatin1(C.AsString));
        EXPECT_FALSE(P.IsNull());
        P.Clear();
        EXPECT_TRUE(P.IsNull());
        EXPECT_EQ(P.DataType(), C.Type) << "Clear keeps the type";
    }
}

TEST_F(Params, SetValueTakesTheTypeOnlyWhileUnknown)
{
    TParam P("p");
    P.SetValue(QVariant(QDate(2024, 3, 5)));
    EXPECT_EQ(P.DataType(), ftDate);
    EXPECT_EQ(P.AsString(), "05/03/2024");
    EXPECT_EQ(P.AsDateTime(), EncodeDate(2024, 3, 5));
    // The type is already ftDate, so the integer is stored without changing the type and without
    // being converted to a date.
    P.SetValue(QVariant(7));
    EXPECT_EQ(P.DataType(), ftDate);
    EXPECT_EQ(P.Value(), QVariant(7)) << "the value is kept as given";

    TParam N("n");
    // A null value says nothing about the type, so it stays unknown and the next value, a 64-bit
    // integer, still sets it.
    N.SetValue(QVariant());
    EXPECT_EQ(N.DataType(), ftUnknown);
    EXPECT_TRUE(N.IsNull());
    N.SetValue(QVariant(qlonglong(3)));
    EXPECT_EQ(N.DataType(), ftLargeint);
}

TEST_F(Params, ReadsConvertAndNullReadsAsZero)
{
    TParam P("p");
    EXPECT_EQ(P.AsString(), QString());
    EXPECT_EQ(P.AsInteger(), 0);
    EXPECT_EQ(P.AsFloat(), 0.0);
    EXPECT_EQ(P.AsDateTime(), 0.0);
    EXPECT_FALSE(P.AsBoolean());

    P.SetAsString("42");
    EXPECT_EQ(P.AsInteger(), 42);
    EXPECT_EQ(P.AsLargeInt(), 42);
    EXPECT_EQ(P.AsFloat(), 42.0);
    P.SetAsString("05/03/2024 10:30:00");
    EXPECT_DOUBLE_EQ(P.AsDateTime(), EncodeDate(2024, 3, 5) + EncodeTime(10, 30, 0, 0));
    P.SetAsString("T");
    EXPECT_TRUE(P.AsBoolean());
    P.SetAsString("x");
    // Text that cannot be converted raises instead of reading as 0, so a zero stands for a null or
    // a real zero and not for a bad value.
    EXPECT_THROW_MSG(P.AsInteger(), EConvertError, "'x' is not a valid integer value");
    EXPECT_THROW_MSG(P.AsFloat(), EConvertError, "'x' is not a valid floating point value");

    P.SetAsFloat(2.5);
    // The fraction is dropped: 2.5 reads as 2.
    EXPECT_EQ(P.AsInteger(), 2);
    P.SetAsDateTime(EncodeDate(2024, 3, 5) + EncodeTime(10, 30, 0, 0));
    // The value is held as a QDateTime, not as the number that was passed in, so AsDateTime has to
    // convert it back. The comparison below therefore allows for rounding in the last digits.
    EXPECT_EQ(P.Value(), QVariant(QDateTime(QDate(2024, 3, 5), QTime(10, 30))));
    EXPECT_DOUBLE_EQ(P.AsDateTime(), EncodeDate(2024, 3, 5) + EncodeTime(10, 30, 0, 0));
}

TEST_F(Params, AssignCopiesAndAssignValuesMatchesNames)
{
    TParams Source;
    Source.CreateParam(ftInteger, "A")->SetAsInteger(1);
    Source.CreateParam(ftString, "b")->SetAsString("two");

    TParams Copy;
    Copy.CreateParam(ftString, "old");
    // Assign replaces the whole list, so "old" is gone afterwards.
    Copy.Assign(Source);
    ASSERT_EQ(NamesOf(Copy), (std::vector<QString>{"A", "b"}));
    // Changing the source after the copy shows that the two share no values. The 9 is also what
    // AssignValues hands on below.
    Source[0].SetAsInteger(9);
    EXPECT_EQ(Copy[0].AsInteger(), 1) << "a copy, not shared";

    TParams Target;
    Target.CreateParam(ftUnknown, "a");
    Target.CreateParam(ftUnknown, "c");
    Target.CreateParam(ftUnknown, "a");
    // Values go by name, ignoring case: both parameters named a take the 9 and the integer type
    // from A, as a statement that uses one name twice needs. The c has no match and stays null,
    // and b from the source is not added, so the count stays 3.
    Target.AssignValues(Source);
    EXPECT_EQ(Target[0].AsInteger(), 9);
    EXPECT_EQ(Target[0].DataType(), ftInteger);
    EXPECT_TRUE(Target[1].IsNull());
    EXPECT_EQ(Target[2].AsInteger(), 9) << "every parameter of the name";
    EXPECT_EQ(Target.Count(), 3);
}
