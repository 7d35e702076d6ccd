// Record editing through the dataset: pending values, the generated SQL of each form, and the
// write, find and delete routines, parameters, large columns and stored procedures against the
// real PostgreSQL (literal write form) and MariaDB (parameter form).

#include "DbTestSupport.h"

#include "DisplaySeparators.h"

#include "ClientDataSet.h"
#include "DateTime.h"
#include "Errors.h"
#include "Format.h"
#include "Streams.h"
#include "StringList.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDbDrivers.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uXDS.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

// A dataset without a server, for what is built before anything runs.
struct Offline {
    // Declared first and so destroyed last: the log folder outlives the members that may write to
    // it.
    QTemporaryDir logs;
    TGeneralFunctions gf;
    TConnection c;
    // A pointer, because the dataset may be built only after the connection and the settings it
    // refers to are filled in. As the last member it is also the first to be destroyed.
    std::unique_ptr<TXDS> q;
    explicit Offline(const QString& type = QStringLiteral("postgre"))
    {
        c.Driver = QStringLiteral("dbx");
        c.DbType = type;
        gf.DoDebug->Qvp_logfname = logs.filePath(QStringLiteral("session.log"));
        // The dataset puts its text, or a parameter marker, in the place of :value.
        gf.DbDateString = QStringLiteral("to_timestamp(':value','dd/mm/yyyy hh24:mi:ss')");
        // The prefix for text literals: with N a value x is written as N'x'. Tests that want bare
        // literals clear it.
        gf.MsSql_Unicode_Char = QStringLiteral("N");
        gf.LocDecimalSeparator = QStringLiteral(",");
        q = std::make_unique<TXDS>(QStringLiteral("q"), &c, &gf);
    }
};

// Expects an exact message, not just an exception type. The loop that runs once makes the macro a
// single statement, so it can stand in front of an else. The text argument is evaluated only when
// the statement raises.
#define EXPECT_THROW_MSG_DB(statement, text)                                                 \
    do {                                                                                     \
        try {                                                                                \
            statement;                                                                       \
            ADD_FAILURE() << "no error from " #statement;                                    \
        } catch (const EQvError& e) {                                                        \
            EXPECT_EQ(e.Message(), QString(text));                                           \
        }                                                                                    \
    } while (false)

// Gives a date the way the display shows it, which is the form Submit expects. It follows the
// current format settings, so it has to be called after they are set. The date is the whole part
// of the sum and the time its fraction.
QString DateText(int y, int m, int d, int hh, int mm, int ss)
{
    return DateTimeToStr(EncodeDate(y, m, d) + EncodeTime(hh, mm, ss, 0));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The list forms, without a server

// A date text submitted again is converted as the first time only while the database type and
// the date formats are those it was converted under.
TEST(EditLists, ARepeatedDateFollowsTheDatabaseTypeAndTheDateFormats)
{
    Offline o;
    TXDS& q = *o.q;
    const TScopedSlashDates slashes;
    TFormatSettings& fs = FormatSettings();
    // Chosen so that both formats can read it: 1 February as dd/mm/yyyy, 2 January as mm/dd/yyyy.
    // A conversion reused under the wrong format would therefore give a valid but different date.
    const QString text = QStringLiteral("01/02/2026 03:04:05");
    struct Case {
        const char* field;
        const char* dbtype;
        const char* dateFormat;
        const char* expected;
    };
    const Case cases[] = {
        {"a", "mysql", "dd/mm/yyyy", "2026-02-01 03:04:05"},
        {"b", "mysql", "dd/mm/yyyy", "2026-02-01 03:04:05"}, // the same again
        {"c", "mysql", "mm/dd/yyyy", "2026-01-02 03:04:05"}, // read under the new format
        {"d", "postgre", "mm/dd/yyyy", "02/01/2026 03:04:05"}, // the other type's form
        {"e", "mysql", "mm/dd/yyyy", "2026-01-02 03:04:05"},
    };
    // All rows use one dataset, since a remembered conversion has to be there to be reused
    // wrongly. Each row has its own field, so its value is the last in the list. In row d, 2
    // January comes out as 02/01/2026, because the postgre form puts the day first.
    for (const Case& c : cases) {
        o.c.DbType = QString::fromLatin1(c.dbtype);
        fs.ShortDateFormat = QString::fromLatin1(c.dateFormat);
        q.Submit(QString::fromLatin1(c.field), text, QStringLiteral("d"));
        EXPECT_EQ((*q.Vals)[q.Flds->Count() - 1], QString::fromLatin1(c.expected)) << c.field;
    }
}

// (The database's date text is written with the display's date separator: these lists are
// pinned with "/".)
TEST(EditLists, EachFormWritesEveryKindOfValue)
{
    const TScopedSlashDates slashes;
    Offline o;
    TXDS& q = *o.q;
    const QString date = DateText(2026, 12, 14, 10, 30, 0);
    // Seven submits give six columns: NAME replaces the value of Name and keeps its first place.
    // The empty values show the rules for each type letter: a number becomes 0, a date null.
    q.Submit("Name", "x", "c");
    q.Submit("NAME", "O'Brien", "C"); // one column, the later value and letter
    q.Submit("Amount", "1,5", "n");
    q.Submit("Zero", "", "n");
    q.Submit("Day", date, "D");
    q.Submit("NoDay", "", "d");
    q.Submit("Note", "", "c");
    ASSERT_EQ(q.Flds->Count(), 6);
    EXPECT_EQ((*q.Vals)[0], "O'Brien");
    EXPECT_EQ((*q.Vals)[3], "14/12/2026 10:30:00") << "stored as the database's date text";

    // Each list ends with a comma, which the statement builders have to take off. An empty text is
    // null in the insert list but N'' in the update list, so an update can blank a column without
    // making it null.
    q.GenerateLiteralLists();
    EXPECT_EQ(q.InsFields, "name,amount,zero,day,noday,note,");
    EXPECT_EQ(q.InsValues, "N'O''Brien',1.5,0,to_timestamp('14/12/2026 10:30:00','dd/mm/yyyy hh24:mi:ss'),null,null,");
    EXPECT_EQ(q.UpdFields, "name=N'O''Brien',amount=1.5,zero=0,day=to_timestamp('14/12/2026 10:30:00','dd/mm/yyyy "
                           "hh24:mi:ss'),noday=null,note=N'',");

    // A number typed with the display's decimal comma is kept with a point from its submission:
    // every list sends the server's form.
    q.GeneratePlainLists();
    // The plain form writes no N prefix and leaves the date without quotes or conversion.
    EXPECT_EQ(q.InsValues, "'O''Brien',1.5,0,14/12/2026 10:30:00,null,null,");
    EXPECT_EQ(q.UpdFields, "name='O''Brien',amount=1.5,zero=0,day=14/12/2026 10:30:00,noday=null,note='',");

    // Empty dates and texts are written as null in the statement and take no marker. Six columns
    // therefore have four bound values, and prmFields and pTypes hold four entries while FTypes
    // holds six.
    q.GenerateParamLists();
    EXPECT_EQ(q.InsValues, ":name,:amount,:zero,to_timestamp(:day,'dd/mm/yyyy hh24:mi:ss'),null,null,");
    EXPECT_EQ(q.UpdFields, "name=:name,amount= :amount,zero= :zero,day=to_timestamp(:day,'dd/mm/yyyy hh24:mi:ss'),"
                           "noday=null,note=null,");
    // The values are joined by ~@#~ and the list is closed by a backtick. The date is bound as
    // text, so its letter in pTypes is c, and the conversion stays in the SQL around its marker.
    EXPECT_EQ(q.prmFields, "O'Brien~@#~1.5~@#~0~@#~14/12/2026 10:30:00~@#~`");
    EXPECT_EQ(q.pTypes, "cnnc");
    EXPECT_EQ(q.FTypes, "cnnccc") << "date letters become text while not on a local database";
}

TEST(EditLists, ANumberIsWrittenAsItsPlainTextOrRefusedWhenItIsNone)
{
    Offline o; // the session's decimal separator is the comma
    TXDS& q = *o.q;
    struct Case {
        const char* Text;
        const char* Written; // nullptr: refused when submitted
    };
    // The text is checked and its comma turned into a point, but it is not reformatted: 007 keeps
    // its zeros, "5," becomes "5." and 1E-5 keeps its capital. Blanks around it are cut. A second
    // comma, a comma in the exponent or a digit outside ASCII makes it no number.
    const Case cases[] = {
        {"12", "12"},         {"-3,5", "-3.5"},       {"+,5", "+.5"},       {"5,", "5."},
        {"1e5", "1e5"},       {"1E-5", "1E-5"},       {"2,5e+3", "2.5e+3"}, {" 7 ", "7"},
        {"007", "007"},       {"-0", "-0"},           {"abc", nullptr},     {",", nullptr},
        {"1e", nullptr},      {"e5", nullptr},        {"--1", nullptr},     {"1,2,3", nullptr},
        {"1e5,5", nullptr},   {"+", nullptr},         {"1 2", nullptr},     {"\u0661", nullptr},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.Text); // the last: an Arabic-Indic digit
        SCOPED_TRACE(c.Text);
        // Starts each case with empty lists, so InsValues holds one value and its comma.
        q.ClearEdit();
        if (!c.Written) {
            // The refusal comes from Submit, before any SQL is built, so a bad number never
            // reaches a statement.
            EXPECT_THROW(q.Submit("Amount", text, "n"), EConvertError);
            continue;
        }
        q.Submit("Amount", text, "n");
        q.GenerateLiteralLists();
        EXPECT_EQ(q.InsValues, QString::fromLatin1(c.Written) + u',');
    }
}

TEST(EditLists, ASubmittedColumnIsMatchedIgnoringCaseWhateverItsLetters)
{
    Offline o;
    TXDS& q = *o.q;
    struct Case {
        const char* Why;
        QStringList Names; // submitted in order, each with its position as value
        QStringList Columns; // names are stored lower-cased in ASCII only
        QStringList Values;
    };
    // Each value is the position of the submit, so the result shows which one won. In the first
    // row a is submitted at 0 and 4, b at 1 and 3, giving 4, 3, 2. The first spelling names the
    // column: æRØ finds Ærø but does not rename it. The long s matches s by case folding alone,
    // which a comparison of lower-cased names would miss.
    const Case cases[] = {
        {"plain names", {"a", "B", "c", "b", "A"}, {"a", "b", "c"}, {"4", "3", "2"}},
        {"a letter outside ASCII first", {"Ærø", "x", "æRØ", "X"}, {"Ærø", "x"}, {"2", "3"}},
        {"one folded only by case folding", {"ſ", "s", "S"}, {"ſ"}, {"2"}},
        {"plain names after one outside ASCII", {"k", "é", "K", "É"}, {"k", "é"}, {"2", "3"}},
    };
    for (const Case& c : cases) {
        q.ClearEdit();
        for (int i = 0; i < c.Names.size(); ++i)
            q.Submit(c.Names[i], QString::number(i), "c");
        QStringList columns, values;
        for (int i = 0; i < q.Flds->Count(); ++i) {
            columns << (*q.Flds)[i];
            values << (*q.Vals)[i];
        }
        EXPECT_EQ(columns, c.Columns) << c.Why;
        EXPECT_EQ(values, c.Values) << c.Why;
    }
    // Many columns, each submitted twice: one entry each, with the later value.
    q.ClearEdit();
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 200; ++i)
            q.Submit(QStringLiteral("Col%1").arg(i), QStringLiteral("%1.%2").arg(round).arg(i), "c");
    // The second round must find each of the 200 columns again, so the count does not grow. Values
    // are round.column: the last column ends with 1.199.
    ASSERT_EQ(q.Flds->Count(), 200);
    EXPECT_EQ((*q.Flds)[199], "col199");
    EXPECT_EQ((*q.Vals)[0], "1.0");
    EXPECT_EQ((*q.Vals)[199], "1.199");
}

TEST(EditLists, GeneratorsReturnTextAndExecuteNothing)
{
    Offline o;
    TXDS& q = *o.q;
    // Append selects the insert form and Edit the update form. Both also drop pending values: b,
    // submitted for the insert, is not in the updates below.
    q.Append("t");
    q.Submit("a", "x", "c");
    q.Submit("b", "1,5", "n");
    EXPECT_EQ(q.GenerateInsertQuery("t"), "insert into t (a,b) values (N'x',1.5);") << "numbers in the server's form";
    // An empty condition gives an update without a where part, which changes the whole table.
    q.Edit("t", "");
    q.Submit("a", "x", "c");
    EXPECT_EQ(q.GenerateInsertQuery("t"), "update t set a=N'x'");
    q.Edit("t", "id=1");
    q.Submit("a", "x", "c");
    EXPECT_EQ(q.GenerateInsertQuery("t"), "update t set a=N'x' where id=1");

    // Without the prefix the values are written bare, as a bulk load needs them.
    o.gf.MsSql_Unicode_Char.clear();
    q.ClearEdit();
    q.Submit("a", "x", "c");
    q.Submit("b", "", "n");
    q.Submit("c", "", "d");
    // The CSV form returns the column list; the line of values is fetched afterwards from
    // InsertedValues. The table name given here does not show in either.
    EXPECT_EQ(q.GenerateInsertQuery_csv("ignored"), "a,b,c");
    EXPECT_EQ(q.InsertedValues(), "x|0|null");
}

// Rows of a bulk write, one after the other on one dataset: whether a row repeats the last row's
// columns, reorders them, repeats a name in other letters or adds one, its columns and its CSV
// line are what the row alone gives.
TEST(EditLists, EachRowOfABulkWriteGivesItsOwnColumnsAndLine)
{
    Offline o;
    o.gf.MsSql_Unicode_Char.clear();
    TXDS& q = *o.q;
    struct Case {
        const char* Why;
        QList<QStringList> Submits; // name, value, type
        const char* Fields;
        const char* Line;
    };
    // Fields are separated by | and put in double quotes when they hold a separator, a quote or a
    // line break, with inner quotes doubled. The word null as text is quoted too, because a bare
    // null stands for a missing value. In the last row b is submitted as 1 and then 9, so the line
    // is 9|0|5 with b still in first place.
    const Case cases[] = {
        {"a first row", {{"a", "x", "c"}, {"B", " 7 ", "n"}, {"c", "", "d"}}, "a,b,c", "x|7|null"},
        {"the same columns", {{"a", "y", "c"}, {"b", "", "n"}, {"C", "", "c"}}, "a,b,c", "y|0|null"},
        {"a name again in other letters",
         {{"a", "1", "c"}, {"b", "2", "c"}, {"A", "3", "c"}, {"c", "4", "c"}},
         "a,b,c",
         "3|2|4"},
        {"reordered", {{"b", "p|q", "c"}, {"a", "say \"hi\"", "c"}}, "b,a", "\"p|q\"|\"say \"\"hi\"\"\""},
        {"one more", {{"b", "null", "c"}, {"a", "two\nlines", "c"}, {"d", "x\ry", "c"}}, "b,a,d",
         "\"null\"|\"two\nlines\"|\"x\ry\""},
        {"fewer", {{"b", "1", "c"}}, "b", "1"},
        {"back to more", {{"b", "1", "c"}, {"a", "", "n"}, {"d", "\t5\t", "n"}, {"b", "9", "c"}}, "b,a,d", "9|0|5"},
    };
    for (const Case& c : cases) {
        // The dataset is kept on purpose: anything remembered from the row before must not show in
        // this one.
        q.ClearEdit();
        for (const QStringList& s : c.Submits)
            q.Submit(s[0], s[1], s[2]);
        EXPECT_EQ(q.GenerateInsertQuery_csv("t"), QString::fromUtf8(c.Fields)) << c.Why;
        EXPECT_EQ(q.InsertedFields(), QString::fromUtf8(c.Fields)) << c.Why;
        EXPECT_EQ(q.InsertedValues(), QString::fromUtf8(c.Line)) << c.Why;
    }
}

TEST(EditLists, ValuesThatEndTheOldSeparatedListStillBind)
{
    Offline o("mysql");
    TXDS& q = *o.q;
    // The first value equals the closing mark of prmFields and the second contains its separator.
    // Splitting that text would damage both, so binding depends on prmList, which keeps the values
    // as separate entries.
    q.Submit("a", "`", "c");
    q.Submit("b", "x~@#~y", "c");
    q.GenerateParamLists();
    EXPECT_EQ(q.prmList, QStringList({"`", "x~@#~y"}));
}

TEST(EditLists, BadInputRaisesAndRecordsNothing)
{
    struct Case {
        const char* value;
        const char* type;
    };
    // Numbers are written into literal SQL without quotes, so a text such as 1;drop table t has to
    // fail in Submit. The type letter works in either case.
    const Case cases[] = {
        {"abc", "n"}, {"1;drop table t", "n"}, {"1,5,0", "n"}, {"12abc", "N"}, {"not a date", "d"}, {"32/13/2026", "D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Offline o;
        EXPECT_THROW(o.q->Submit("col", c.value, c.type), EConvertError);
        // A refused value must leave no column behind, or the next Post would write a half-made
        // entry.
        EXPECT_EQ(o.q->Flds->Count(), 0);
    }
    Offline o;
    // A decimal point is accepted next to the session's comma, as .5 shows.
    for (const char* good : {"12", "-1,25", " 3 ", "1e3", ".5"}) {
        SCOPED_TRACE(good);
        EXPECT_NO_THROW(o.q->Submit("col", good, "n"));
    }
}

TEST(AdoStoredProcedures, SqlServerOutputsComeBackAsTheBatchsLastResult)
{
    // The arguments are the name, the number of inputs, and for each output its type, length,
    // precision and scale. The length counts bytes: nvarchar takes two per character, so 80
    // becomes nvarchar(40). A length of -1 means max. NOCOUNT keeps row counts from arriving as
    // results ahead of the final select.
    EXPECT_EQ(TXDS::MsSqlProcedureBatch("dbo.qv_calc", 2,
                                        {{"int", 4, 10, 0}, {"NVARCHAR", 80, 0, 0}, {"decimal", 9, 12, 4},
                                         {"varbinary", -1, 0, 0}}),
              "SET NOCOUNT ON; DECLARE @qvout1 int, @qvout2 nvarchar(40), @qvout3 decimal(12,4), @qvout4 varbinary(max);"
              " EXEC dbo.qv_calc :qvin1, :qvin2, @qvout1 OUTPUT, @qvout2 OUTPUT, @qvout3 OUTPUT, @qvout4 OUTPUT;"
              " SELECT @qvout1, @qvout2, @qvout3, @qvout4;");
    // Without outputs there is nothing to declare and no select at the end, and without inputs no
    // markers.
    EXPECT_EQ(TXDS::MsSqlProcedureBatch("qv_run", 1, {}), "SET NOCOUNT ON; EXEC qv_run :qvin1;");
    EXPECT_EQ(TXDS::MsSqlProcedureBatch("qv_run", 0, {}), "SET NOCOUNT ON; EXEC qv_run;");
    // The type name is written into the batch as text, so anything but a plain type is refused.
    EXPECT_THROW(TXDS::MsSqlProcedureBatch("p", 0, {{"int; drop table t", 0, 0, 0}}), EDatabaseError);
}

TEST(AdoStoredProcedures, OutputsAreRefusedWhereODBCCannotReturnThem)
{
    // The dataset inside Offline was built while the driver was dbx. A second one is made after
    // the switch to ado, so that it starts out on that driver.
    Offline o(QStringLiteral("oracle"));
    o.c.Driver = QStringLiteral("ado");
    TXDS q(QStringLiteral("ado"), &o.c, &o.gf);
    try {
        // Inputs are a list in which each value ends with ~, outputs a comma-separated list of
        // names.
        q.StoredProcExec("qv_calc", "1~2~", "s,p");
        ADD_FAILURE() << "ran";
    } catch (const EQvError& e) {
        EXPECT_EQ(e.Message(), "Stored procedure outputs cannot be read on oracle through ODBC");
    }
    // The procedure name becomes part of the SQL, so it is checked even when no outputs are asked
    // for.
    EXPECT_THROW(q.StoredProcExec("qv_calc; drop table t", "", ""), EDatabaseError);
}

TEST(DbxStoredProcedures, OracleOutputsAreRefusedBeforeAnythingRuns)
{
    // Oracle's dbExpress connection is ODBC as well: no MariaDB catalogue or session variables.
    Offline o(QStringLiteral("oracle"));
    try {
        o.q->StoredProcExec("qv_calc", "1~2~", "s,p");
        ADD_FAILURE() << "ran";
    } catch (const EQvError& e) {
        EXPECT_EQ(e.Message(), "Stored procedure outputs cannot be read on oracle through ODBC");
    }
    // The refusal is logged as well as raised, under the routine that made it.
    QFile log(o.gf.DoDebug->Qvp_logfname);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("\\uXDS\\DStoredProcExec - Stored procedure outputs cannot be read"));
}

TEST(EditDateParams, OnlyWholeNamesAreWrapped)
{
    struct Case {
        const char* mode;
        const char* sql;
        const char* name;
        const char* expected;
    };
    // Finding the marker takes more than a text search. :d1 is also the start of :d10, and x::d1
    // is a PostgreSQL cast. A marker already inside to_timestamp must not be wrapped again, even
    // when its format differs from the session's. In plain mode the line break is also turned into
    // a blank.
    const Case cases[] = {
        {"8909mode", "select * from t where a >= :d1 and b < :d10", "d1",
         "select * from t where a >= to_timestamp(:d1,'dd/mm/yyyy hh24:mi:ss') and b < :d10"},
        {"8909mode", "select * from t where a >= to_timestamp(:d1,'dd/mm/yyyy hh24:mi:ss')", "d1",
         "select * from t where a >= to_timestamp(:d1,'dd/mm/yyyy hh24:mi:ss')"},
        {"8909mode", "select x::d1 from t where a = :d1", "d1",
         "select x::d1 from t where a = to_timestamp(:d1,'dd/mm/yyyy hh24:mi:ss')"},
        {"plain", "select *\r\nfrom t where a >= :dfrom and b = :dfromx", "dfrom",
         "select * from t where a >= to_timestamp(:dfrom,'dd/mm/yyyy hh24:mi:ss') and b = :dfromx"},
        {"plain", "select * from t where a >= to_timestamp(:d,'dd/mm/yyyy') ", "d",
         "select * from t where a >= to_timestamp(:d,'dd/mm/yyyy') "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        Offline o;
        o.gf.datemode = QString::fromLatin1(c.mode);
        EXPECT_EQ(o.q->WrapDateParam(c.sql, c.name), c.expected);
    }
    Offline o;
    o.gf.datemode = "plain";
    const QString once = o.q->WrapDateParam("where a = :d", "d");
    EXPECT_EQ(o.q->WrapDateParam(once, "d"), once) << "a second binding leaves the statement";
    // The wrapped names are kept with a comma on both sides, so a whole name can be found in the
    // list. The second call has not added :d again.
    EXPECT_EQ(o.q->qvp_dateparams, ",:d,");
}

// ---------------------------------------------------------------------------------------------
// Against the servers

namespace {

// Runs each test on PostgreSQL and on MariaDB. Every test gets a new database with a table t and a
// routine qv_calc, and writes through Q, the dataset under test. Results are read back through
// DbAdmin, so a mistake in the dataset's reading cannot hide one in its writing.
class EditOnServer : public DbOnServerTest, public ::testing::WithParamInterface<const char*> {
protected:
    // Compares the characters; the parameter is a plain char pointer, and comparing pointers would
    // not do.
    bool Pg() const { return QLatin1String(GetParam()) == QLatin1String("PG"); }

    void SetUp() override
    {
        DbHomeTest::SetUp();
        QV_REQUIRE_SERVER(server, GetParam());
        // MariaDB needs utf8mb4 because the texts include an emoji, which takes four bytes in
        // UTF-8.
        CreateTestDatabase(server, GetParam(), "qvedit", Pg() ? QString() : QStringLiteral(" character set utf8mb4"));
        if (Pg()) {
            // Both servers get the same column names with matching types, so the tests can share
            // their SQL. qv_calc is a function with out parameters on PostgreSQL and a procedure
            // on MariaDB, and returns sum and product on both.
            DbAdmin->Exec("create table t (id int primary key, name varchar(200), amount numeric(12,4), "
                          "d timestamp, note text, b bytea)");
            DbAdmin->Exec("create function qv_calc(a int, b int, out s int, out p int) as "
                          "$$ select a + b, a * b $$ language sql");
        } else {
            DbAdmin->Exec("create table t (id int primary key, name varchar(200), amount decimal(12,4), "
                          "d datetime, note longtext, b longblob)");
            DbAdmin->Exec("create procedure qv_calc(in a int, in b int, out s int, out p int) "
                          "begin set s = a + b; set p = a * b; end");
        }
        // The login has to be written before ConnectAppSession, which connects with it.
        WriteAppLogin(Server, GetParam(), *Admin, Db, "Edit-pw1", User);
        // Connection numbers and the settings row are not what these tests look at.
        Dbm = ConnectAppSession(GetParam());
        ASSERT_TRUE(Dbm->ErrorStr.isEmpty()) << Dbm->ErrorStr.toStdString();
        // GetXDS hands over a plain pointer that the test owns from here on.
        Q.reset(Dbm->GetXDS(nullptr));
    }

    void TearDown() override
    {
        // The dataset works on the session's connection, so it goes first, then the session, and
        // the base class clears up last.
        Q.reset();
        Dbm.reset();
        DbOnServerTest::TearDown();
    }

    QString Value(const QString& col, int id)
    {
        // The column text is put into the statement as it stands, so pass a column name from the
        // test, not data.
        return DbAdmin->Scalar(QStringLiteral("select %1 from t where id = %2").arg(col).arg(id));
    }

    QString IsNull(const QString& col, int id)
    {
        // The answer is a word because Scalar returns text, in which null and an empty string
        // would look alike.
        return DbAdmin->Scalar(
            QStringLiteral("select case when %1 is null then 'null' else 'set' end from t where id = %2").arg(col).arg(id));
    }

    std::unique_ptr<TDBManager> Dbm;
    std::unique_ptr<TXDS> Q;
};

} // namespace

TEST_P(EditOnServer, TextsRoundTripExactly)
{
    // Each text breaks something when it is escaped wrongly: a quote, a trailing backslash,
    // characters of several bytes, a statement of its own, blanks at the ends.
    const QString texts[] = {
        "O'Brien", "back\\slash\\", "Ünïcødé € 漢字 😀", "'); delete from t; --", "a\"b", "  blanks  ", "x''y",
    };
    int id = 0;
    for (const QString& s : texts) {
        SCOPED_TRACE(s.toStdString());
        ++id;
        Q->Append("t");
        Q->Submit("id", QString::number(id), "n");
        Q->Submit("name", s, "c");
        Q->Submit("note", s, "c");
        Q->Post();
        EXPECT_EQ(Value("name", id), s);
        Q->Edit("t", QStringLiteral("id = %1").arg(id));
        Q->Submit("note", s + s, "c");
        Q->Post();
        EXPECT_EQ(Value("note", id), s + s);
    }
    // The row count shows that the delete statement in one of the texts was stored and not run.
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from t"), QString::number(id));
}

TEST_P(EditOnServer, NumbersDatesEmptiesAndNulls)
{
    Dbm->gf->LocDecimalSeparator = ",";
    struct Case {
        const char* amount;
        double expected;
    };
    // An empty number is stored as 0, not null, unlike the empty text and date beside it.
    const Case cases[] = {{"1,5", 1.5}, {"-12,25", -12.25}, {"", 0}, {"7", 7}};
    int id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        ++id;
        Q->Append("t");
        Q->Submit("id", QString::number(id), "n");
        Q->Submit("amount", c.amount, "n");
        Q->Submit("name", "", "c");
        Q->Submit("d", "", "d");
        Q->Post();
        EXPECT_DOUBLE_EQ(Value("amount", id).toDouble(), c.expected);
        EXPECT_EQ(IsNull("name", id), "null") << "an empty text inserts null";
        EXPECT_EQ(IsNull("d", id), "null");
    }

    const QString when = DateText(2026, 12, 14, 10, 30, 5);
    Q->Edit("t", "id = 1");
    Q->Submit("d", when, "d");
    Q->Submit("name", "", "c");
    Q->Post();
    // The date text may come with a T or with a fraction of a second, so it is brought to one form
    // and cut to its 19 characters.
    EXPECT_EQ(Value("d", 1).replace("T", " ").left(19), "2026-12-14 10:30:05");
    EXPECT_EQ(IsNull("name", 1), Pg() ? "set" : "null") << "literal updates write an empty text, bound ones null";

    // A date condition bound as a parameter.
    Q->SetSqlText("select id from t where d >= :dfrom");
    // Midnight of the same day, so the row of 10:30:05 qualifies. The other rows have a null date
    // and never match.
    Q->AssignParam(0, DateText(2026, 12, 14, 0, 0, 0), "d");
    Q->open();
    ASSERT_FALSE(Q->eof());
    EXPECT_EQ(Q->fieldbyname("id")->AsString(), "1");
    Q->close();
}

TEST_P(EditOnServer, FindDeleteAndAddOrEdit)
{
    // Pending values come first here, without Append or Edit: AddOrEdit decides by its condition
    // whether they are inserted or update the row. The first call inserts, the second updates, so
    // one row remains.
    Q->Submit("id", "1", "n");
    Q->Submit("name", "first", "c");
    Q->AddOrEdit("t", "id = 1");
    EXPECT_TRUE(Q->FindRecord("t", "id = 1"));
    Q->Submit("name", "second", "c");
    Q->AddOrEdit("t", "id = 1");
    EXPECT_EQ(Value("name", 1), "second");
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from t"), "1");
    Q->DeleteRecord("t", "id = 1");
    EXPECT_FALSE(Q->FindRecord("t", "id = 1"));
    // An empty condition is refused in a find, whereas Edit takes it to mean the whole table.
    EXPECT_THROW(Q->FindRecord("t", ""), EDatabaseError) << "a find needs its condition";

    // A second Post after an Append writes nothing; an Edit without a condition updates all.
    Q->Append("t");
    Q->Submit("id", "2", "n");
    Q->Post();
    EXPECT_NO_THROW(Q->Post());
    DbAdmin->Exec("insert into t (id) values (3)");
    Q->Edit("t", "");
    Q->Submit("name", "all", "c");
    Q->Post();
    // Rows 2 and 3 are the table's whole content by now, so 2 means that all were updated.
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from t where name = 'all'"), "2");
}

TEST_P(EditOnServer, WhereValuesBindAsParameters)
{
    // Pasted into the condition this would match every row. Bound as a value it matches none.
    const QString hostile = "x' or '1'='1";
    DbAdmin->Exec("insert into t (id, name) values (1, 'O''Brien'), (2, 'x'), (3, 'other')");
    // Both ways of writing go through the same steps, so the block must leave the rows as it found
    // them for the second round.
    for (bool buffered : {false, true}) {
        SCOPED_TRACE(buffered ? "buffered" : "plain");
        std::unique_ptr<TXDS> q(Dbm->GetXDS(nullptr));
        if (buffered)
            q->SetBuffered(true);
        EXPECT_TRUE(q->FindRecord("t", "name = :name", {{"name", "O'Brien"}}));
        // The value is given as NAME for the marker :name: names match regardless of case. If they
        // did not, this call would raise instead of returning false.
        EXPECT_FALSE(q->FindRecord("t", "name = :name", {{"NAME", hostile}})) << "a value never becomes SQL";
        // Values are matched by name, not by position: n comes first in the list but second in the
        // condition.
        EXPECT_TRUE(q->FindRecord("t", "id = :id and name = :n", {{"n", "x"}, {"id", "2"}}));

        // The set list binds the column "name" too: the where value goes to the where marker.
        q->Edit("t", "name = :name", {{"name", "O'Brien"}});
        q->Submit("name", "renamed'", "c");
        q->Post();
        EXPECT_EQ(Value("name", 1), "renamed'");
        EXPECT_EQ(Value("name", 2), "x");
        // Takes the first edit back, with the quote now in the condition's value.
        q->Edit("t", "name = :name", {{"name", "renamed'"}});
        q->Submit("name", "O'Brien", "c");
        q->Post();
        EXPECT_EQ(Value("name", 1), "O'Brien");

        q->DeleteRecord("t", "name = :name", {{"name", hostile}});
        EXPECT_EQ(DbAdmin->Scalar("select count(*) from t"), "3");
        // A marker without a value stops the delete before it runs; the count below confirms that
        // no row is gone.
        EXPECT_THROW_MSG_DB(q->DeleteRecord("t", "id = :id", {{"other", "1"}}),
                            "No value for the parameter ':id' of the where condition");
        EXPECT_EQ(DbAdmin->Scalar("select count(*) from t"), "3");
    }
    Q->DeleteRecord("t", "id = :id", {{"id", "3"}});
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from t"), "2");
    // The text form keeps working after a bound call, also with a colon inside a literal.
    EXPECT_FALSE(Q->FindRecord("t", "name = 'a:b'"));
    // Row 2 exists, so the pending values update it. The id is both submitted and used in the
    // condition.
    Q->Submit("id", "2", "n");
    Q->Submit("name", "kept", "c");
    Q->AddOrEdit("t", "id = :id", {{"id", "2"}});
    EXPECT_EQ(Value("name", 2), "kept");
}

TEST_P(EditOnServer, BeforePostRetriesOnlyLiteralWrites)
{
    DbAdmin->Exec("insert into t (id) values (1)");
    // Keeps submitting the taken id twice, then a free one.
    int calls = 0;
    // The hook runs before each attempt and may change the pending values. Attempts 1 and 2 submit
    // id 1, which is taken, and attempt 3 submits 2 and succeeds. That makes three calls and two
    // logged failures.
    Q->BeforePost = [&](TXDS* x) {
        ++calls;
        x->Submit("id", calls <= 2 ? "1" : "2", "n");
    };
    Q->Append("t");
    Q->Submit("name", "retried", "c");
    if (Pg()) {
        Q->Post();
        EXPECT_EQ(calls, 3);
        EXPECT_EQ(Value("name", 2), "retried");
        EXPECT_EQ(LogText().count("\\uXDS\\ainsert - "), 2);
    } else {
        EXPECT_THROW(Q->Post(), EDatabaseError) << "the bound form makes one attempt";
        EXPECT_EQ(calls, 1);
        // Two columns: the name from the test and the id added by the hook.
        EXPECT_EQ(Q->Flds->Count(), 2) << "a failed write keeps its pending values";
    }

    // A hook that never helps: nine attempts on the literal form.
    calls = 0;
    Q->BeforePost = [&](TXDS* x) {
        ++calls;
        x->Submit("id", "1", "n");
    };
    Q->Append("t");
    EXPECT_THROW(Q->Post(), EQvError);
    // The limit ends a hook that keeps offering the same taken key; the error is then raised to
    // the caller.
    EXPECT_EQ(calls, Pg() ? 9 : 1);
}

TEST_P(EditOnServer, LargeColumnsAreByteExact)
{
    DbAdmin->Exec("insert into t (id) values (1)");
    QByteArray big(5 * 1024 * 1024, Qt::Uninitialized);
    // The term i / 7 keeps the pattern from repeating every 256 bytes, so a lost or swapped block
    // shows. Byte 7, for instance, is (917 + 1) & 0xff = 150.
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char((i * 131 + i / 7) & 0xff);
    // An empty value, zero bytes that would end a C string, and 5 MiB, enough to need more than
    // one read or packet.
    const QByteArray blobs[] = {QByteArray(), QByteArray(30000, '\0'), big};
    for (const QByteArray& bytes : blobs) {
        SCOPED_TRACE(bytes.size());
        TStringStream in;
        in.Write(bytes);
        // The last argument marks the column as binary; the text columns below pass false.
        Q->WriteStream("b", "t", "id = 1", in, true);
        Q->SetSqlText("select b from t where id = 1");
        Q->open();
        // The open row is read twice, into a stream and into a file, so both readers are checked
        // against the same bytes.
        TStringStream out;
        Q->ReadStream("b", "tstructs", out);
        const QString file = HomePath("blob.bin");
        Q->ReadBlob("b", file);
        Q->close();
        // Compared as a condition, so that a failure does not print megabytes.
        EXPECT_TRUE(out.Bytes() == bytes);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll() == bytes);
    }

    // Text keeps its blanks and multibyte characters.
    const QString text = QStringLiteral(" ä€漢 ") + QString(20000, QChar(0x20AC)) + QStringLiteral(" end ");
    // The text has 20010 characters but 60015 bytes in UTF-8, so a length counted in the wrong
    // unit would cut it.
    TStringStream in;
    in.WriteString(text);
    Q->WriteStream("note", "t", "id = 1", in, false);
    EXPECT_EQ(Value("note", 1), text);
    Q->SetSqlText("select note from t where id = 1");
    Q->open();
    TStringStream out;
    Q->ReadStream("note", "t", out);
    Q->close();
    EXPECT_EQ(out.DataString(), text);

    // WriteMemo trims the file's text: the blanks and the line break around it are gone, while
    // WriteStream above kept its blanks.
    WriteHomeFile("memo.txt", QStringLiteral("  memo ü  \n").toUtf8());
    Q->WriteMemo("note", "t", "id = 1", HomePath("memo.txt"));
    EXPECT_EQ(Value("note", 1), "memo ü");
    EXPECT_THROW(Q->WriteMemo("note", "t", "", HomePath("memo.txt")), EDatabaseError) << "an empty condition";
}

TEST_P(EditOnServer, BoundTextsRoundTripExactly)
{
    // Bound text values: with quotes and backslashes, which the driver escapes, and without.
    DbAdmin->Exec("insert into t (id) values (1)");
    // The last text puts its one quote behind 120000 bytes of euro signs, so escaping has to work
    // far into a long value. QString() equals an empty text in the comparison, so the test does
    // not say whether null or an empty text is stored.
    const QString texts[] = {
        "O'Brien", "back\\slash\\", "'\\''", "plain", QString(), "  blanks \t\r\n\x01 ", "\"quoted\"",
        QStringLiteral("\u00fc\u20ac\u6f22 \U0001F600"), QString(40000, QChar(0x20AC)) + "'" + QString(10, u'x'),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.left(40).toStdString());
        TStringStream in;
        in.WriteString(text);
        Q->WriteStream("note", "t", "id = 1", in, false);
        EXPECT_EQ(Value("note", 1), text);
    }
}

TEST_P(EditOnServer, StoredProcedureOutputsInOrder)
{
    // With inputs 2 and 3 the sum is 5 and the product 6. The result lists the outputs as
    // name=value, each closed by ~, in the order they were asked for.
    EXPECT_EQ(Q->StoredProcExec("qv_calc", "2~3~", "s,p"), "s=5~p=6~");
    EXPECT_EQ(Q->StoredProcExec("qv_calc", "4~5~", "s"), "s=9~");
    // Inputs end at an empty piece: only 1 is passed. PostgreSQL knows no such function; on
    // MariaDB the outputs are the parameters after it (b, s), unset by the call.
    if (Pg())
        EXPECT_THROW(Q->StoredProcExec("qv_calc", "1~~2~", "s,p"), EDatabaseError);
    else
        EXPECT_EQ(Q->StoredProcExec("qv_calc", "1~~2~", "s,p"), "s=~p=~");
    EXPECT_THROW(Q->StoredProcExec("qv_calc(1,2); --", "", ""), EDatabaseError);
    // A trailing line break is tested by itself, because a pattern that ends in $ would let it
    // through.
    EXPECT_THROW(Q->StoredProcExec("qv_calc\n", "2~3~", "s"), EDatabaseError);
    EXPECT_TRUE(LogText().contains("\\uXDS\\DStoredProcExec - Invalid stored procedure name"));
}

TEST_P(EditOnServer, NumbersBoundByPositionParseOrBecomeZero)
{
    // The table is empty, so the count is 0 for any values. What matters is that the statement
    // runs and what is logged: "abc" leaves one entry, the empty text none.
    Q->SetSqlText("select count(*) as n from t where id = :a or :b = 0");
    Q->AssignParam(0, "abc", "N");
    Q->AssignParam(1, "", "n");
    Q->open();
    EXPECT_EQ(Q->fieldbyname("n")->AsString(), "0");
    Q->close();
    EXPECT_EQ(LogText().count("\\uXDS\\DAssignParam - "), 1);
}

TEST_P(EditOnServer, BufferedWritesBindThroughTheClientDataset)
{
    Q->SetBuffered(true);
    // Switching to buffered mode exchanges the insert routine behind Post; this makes sure the
    // test really runs cinsert.
    ASSERT_TRUE(Q->XInsert == &TXDS::cinsert);
    Q->Append("t");
    Q->Submit("id", "1", "n");
    Q->Submit("name", "it's ü", "c");
    Q->Submit("amount", "2.25", "n");
    Q->Submit("d", DateText(2026, 1, 2, 3, 4, 5), "d");
    Q->Post();
    EXPECT_EQ(Value("name", 1), "it's ü");
    EXPECT_DOUBLE_EQ(Value("amount", 1).toDouble(), 2.25);
    EXPECT_EQ(Value("d", 1).replace("T", " ").left(19), "2026-01-02 03:04:05");
    Q->Edit("t", "id = 1");
    Q->Submit("name", "x", "c");
    Q->Post();
    EXPECT_EQ(Value("name", 1), "x");
    Q->Append("t");
    Q->Submit("id", "1", "n");
    EXPECT_THROW(Q->Post(), EDatabaseError) << "a duplicate key is not a lost connection";
    // The entry names cinsert, so the failure came from the buffered routine.
    EXPECT_TRUE(LogText().contains("\\uXDS\\cinsert - "));
}

TEST_P(EditOnServer, RepeatedWritesReuseOnePreparedStatementOnlyWhileItIsValid)
{
    auto kept = [&] { return Dbm->Connection->dbx->KeptStatementCount(); };
    // Submits the same columns in the same order each time, so on MariaDB each call gives the same
    // statement text. That text is what lets a prepared statement be used again.
    auto post = [&](int id, const QString& name) {
        Q->Append("t");
        Q->Submit("id", QString::number(id), "n");
        Q->Submit("name", name, "c");
        Q->Submit("amount", "1.5", "n");
        Q->Post();
    };
    // Returns the error text, or an empty string when the write went through.
    auto failure = [&](int id) {
        try {
            post(id, "dup");
        } catch (const EDatabaseError& e) {
            return e.Message();
        }
        return QString();
    };
    // What the server counted for this session: a prepare per new statement, none per row.
    auto prepares = [&] {
        // Uses a dataset of its own, so the one under test keeps its state. PostgreSQL has no such
        // counter and answers a constant 0.
        std::unique_ptr<TXDS> s(Dbm->GetXDS(nullptr));
        s->SetSqlText(Pg() ? "select 0 as n"
                           : "select variable_value as n from information_schema.session_status "
                             "where variable_name = 'COM_STMT_PREPARE'");
        s->open();
        return s->fieldbyname("n")->AsInteger();
    };
    // The counter covers the whole session, including what connecting prepared, so tests look at
    // the difference.
    const int before = prepares();
    for (int id = 1; id <= 3; ++id)
        post(id, QStringLiteral("n'%1").arg(id));
    EXPECT_EQ(Value("name", 3), "n'3");
    if (Pg()) {
        EXPECT_EQ(kept(), 0) << "the literal form prepares nothing";
        // The remaining steps are about kept statements, which the literal form does not have.
        return;
    }
    EXPECT_EQ(kept(), 1);
    EXPECT_EQ(prepares() - before, 1);

    // A failed run raises as before and leaves the next run of the same text working.
    const QString duplicate = failure(3);
    EXPECT_TRUE(duplicate.contains("Duplicate entry")) << duplicate.toStdString();
    post(4, "after a failure");
    EXPECT_EQ(Value("name", 4), "after a failure");

    // A reconnect is a new server session: nothing prepared in the old one is run again.
    ASSERT_TRUE(Dbm->ReConnectToDatabase());
    // The statements belong to the old server session, so the list has to be emptied on reconnect.
    EXPECT_EQ(kept(), 0);
    post(5, "after a reconnect");
    EXPECT_EQ(Value("name", 5), "after a reconnect");

    // The table changes under the kept statement: the values still land in their columns, and
    // a table that is gone fails as a fresh statement does.
    DbAdmin->Exec("alter table t add column extra int default 7 first, modify name varchar(300)");
    // The new column comes first and moves the others by one. Values bound by position in the
    // table would land in the wrong columns.
    post(6, "after an alter");
    EXPECT_EQ(Value("name", 6), "after an alter");
    EXPECT_EQ(Value("extra", 6), "7");
    DbAdmin->Exec("rename table t to t_old");
    const QString gone = failure(7);
    EXPECT_TRUE(gone.contains("doesn't exist")) << gone.toStdString();
    DbAdmin->Exec("create table t (name varchar(200), amount decimal(12,4), id int primary key)");
    // The new table has the same name but another column order and no extra column, so nothing
    // learned from the old one may be used.
    post(7, "in the new table");
    EXPECT_EQ(Value("name", 7), "in the new table");
    EXPECT_DOUBLE_EQ(Value("amount", 7).toDouble(), 1.5);

    // Each text has its statement; only a few are kept.
    for (int id = 1; id <= TSqlConnection::kKeptStatements + 2; ++id) {
        // The condition is written as text, so each id makes a different statement. The first one
        // hits row 7, the others match no row. With two more texts than the limit the count must
        // stop at kKeptStatements.
        Q->Edit("t", QStringLiteral("id = %1").arg(id == 1 ? 7 : 1000 + id));
        Q->Submit("name", QStringLiteral("edit %1").arg(id), "c");
        Q->Post();
    }
    EXPECT_EQ(Value("name", 7), "edit 1");
    EXPECT_EQ(kept(), TSqlConnection::kKeptStatements);
}

// A write run by execsql again and again with other values (the session's counter update once a
// save) is prepared once on MariaDB; a failure raises and the next run works; other statements
// are not kept.
TEST_P(EditOnServer, RepeatedParameterWritesOfExecsqlArePreparedOnce)
{
    auto prepares = [&] {
        std::unique_ptr<TXDS> s(Dbm->GetXDS(nullptr));
        s->SetSqlText(Pg() ? "select 0 as n"
                           : "select variable_value as n from information_schema.session_status "
                             "where variable_name = 'COM_STMT_PREPARE'");
        s->open();
        return s->fieldbyname("n")->AsInteger();
    };
    auto kept = [&] { return Dbm->Connection->dbx->KeptStatementCount(); };
    DbAdmin->Exec("insert into t (id, name) values (1, 'a'), (2, 'b')");
    std::unique_ptr<TXDS> w(Dbm->GetXDS(nullptr));
    const auto run = [&](const QString& name, int id) {
        // The text is set again on each run, as callers do. The statement is kept by its text, so
        // this must not lead to another prepare.
        w->SetSqlText("update t set name = :n where id = :i");
        w->parambyname("n")->SetAsString(name);
        w->parambyname("i")->SetAsInteger(id);
        w->execsql();
    };
    const int before = prepares();
    // The session may already keep statements from connecting, so the count is compared with this
    // start value.
    const int keptBefore = kept();
    for (int round = 1; round <= 3; ++round)
        run(QStringLiteral("r%1").arg(round), 1 + round % 2);
    // Rounds 1, 2 and 3 write to ids 2, 1 and 2, so row 1 ends with r2 and row 2 with r3.
    EXPECT_EQ(Value("name", 1), "r2");
    EXPECT_EQ(Value("name", 2), "r3");
    if (!Pg()) {
        EXPECT_EQ(prepares() - before, 1);
        EXPECT_EQ(kept(), keptBefore + 1);
    }
    // A value the column cannot take fails as before, and the next run stores.
    DbAdmin->Exec(Pg() ? "alter table t add constraint shortname check (length(name) < 5)"
                       : "alter table t add constraint shortname check (char_length(name) < 5)");
    // Twelve characters break the limit of four. The names stored so far are short enough for the
    // constraint to be added.
    EXPECT_THROW(run("far too long", 1), EDatabaseError);
    run("ok", 1);
    EXPECT_EQ(Value("name", 1), "ok");
    // A select run by execsql is no kept write.
    const int keptNow = kept();
    w->SetSqlText("select name from t where id = :i");
    w->parambyname("i")->SetAsInteger(1);
    w->execsql();
    EXPECT_EQ(kept(), keptNow);
}

TEST_P(EditOnServer, RepeatedFindsAndDeletesReuseOnePreparedStatementOnlyWhileItIsValid)
{
    auto prepares = [&] {
        std::unique_ptr<TXDS> s(Dbm->GetXDS(nullptr));
        s->SetSqlText(Pg() ? "select 0 as n"
                           : "select variable_value as n from information_schema.session_status "
                             "where variable_name = 'COM_STMT_PREPARE'");
        s->open();
        return s->fieldbyname("n")->AsInteger();
    };
    // The id changes in the bound value alone, so each find has the same statement text.
    auto find = [&](const QString& id) { return Q->FindRecord("t", "id = :id", {{"id", id}}); };
    auto failure = [&](const std::function<void()>& work) {
        try {
            work();
        } catch (const EDatabaseError& e) {
            return e.Message();
        }
        return QString();
    };
    // This row is written before the counter is read, so the prepare of its insert is not counted.
    Q->Append("t");
    Q->Submit("id", "1", "n");
    Q->Submit("name", "one", "c");
    Q->Post();
    const int before = prepares();
    // Found and not found alternate on the same statement text.
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(find("1"));
        EXPECT_FALSE(find("2"));
    }
    // Neither id exists, so the row stays for the steps below, and both deletes share one text.
    Q->DeleteRecord("t", "id = :id", {{"id", "9"}});
    Q->DeleteRecord("t", "id = :id", {{"id", "8"}});
    if (!Pg()) {
        EXPECT_EQ(prepares() - before, 2) << "one prepare for the find, one for the delete";
    }

    // The table's columns change under the kept find: it still answers by its condition.
    DbAdmin->Exec(Pg() ? "alter table t add column extra int default 7"
                       : "alter table t add column extra int default 7 first");
    EXPECT_TRUE(find("1"));
    EXPECT_FALSE(find("2"));

    // A table that is gone fails as a fresh statement does, and a new one is found afresh.
    DbAdmin->Exec(Pg() ? "alter table t rename to t_old" : "rename table t to t_old");
    // A missing table must raise. A plain false would look like a record that is not there.
    const QString gone = failure([&] { find("1"); });
    EXPECT_FALSE(gone.isEmpty());
    const QString goneDelete = failure([&] { Q->DeleteRecord("t", "id = :id", {{"id", "1"}}); });
    EXPECT_FALSE(goneDelete.isEmpty());
    DbAdmin->Exec("create table t (name varchar(200), amount decimal(12,4), id int primary key)");
    // The new table is empty, so finding row 1 here would mean an answer from the old one.
    EXPECT_FALSE(find("1"));
    DbAdmin->Exec("insert into t (id, name) values (1, 'again')");
    EXPECT_TRUE(find("1"));
    Q->DeleteRecord("t", "id = :id", {{"id", "1"}});
    EXPECT_FALSE(find("1"));
}

// The parameter becomes the suffix of the test name, so one server's tests can be picked with a
// filter on PG or MY.
INSTANTIATE_TEST_SUITE_P(Servers, EditOnServer, ::testing::Values("PG", "MY"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });
