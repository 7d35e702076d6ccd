// The row pipeline, groups and totals, the sub-total file, the ledger lines and the XML the
// database builds.
#include "QueryFixture.h"

#include "DisplaySeparators.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "UMarvexEVAL.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uXDS.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <QFileInfo>

namespace {

// Runs the call and hands back the text of an EQvError; an empty string means that none was
// raised. Exceptions of other types pass through and fail the test.
QString Message(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EQvError& e) {
        return e.Message();
    }
    return QString();
}

// The default iview part, a11 set to true, adds the grand total; a test that passes an empty text
// for it gets footers without a "grand" line. The rows are read by id, so groups break in the
// order of insertion.
QString RegionCity(const QString& subtotals, const QString& iv = QStringLiteral("<a11>true</a11>"))
{
    return Definition({IviewEl(iv), SqlEl("s1", "select region, city, amount from sales order by id"), subtotals,
                       ColEl("region", "Character"), ColEl("city", "Character"),
                       ColEl("amount", "Numeric", 2, "<a8>true</a8>")});
}

// The page's texts of the rows, written here with a point: the display writes its own mark.
QStringList Shown(const QStringList& pointForms)
{
    QStringList out;
    for (const QString& s : pointForms)
        out << DisplayDecimal(s);
    return out;
}

// The amounts of the footers and the grand total, in order.
QStringList Totals(const TWriterLog& log)
{
    // Keeps the first two words of a footer line, which are "footer" and the level, and the text
    // after the last bar, which is the amount column. A line that starts with "footer 1 " and ends
    // in "|15" becomes "footer 1 15". The other columns are dropped, so these checks do not depend
    // on what a footer prints under region and city.
    QStringList out;
    for (const QString& l : log.lines)
        if (l.startsWith("footer") || l.startsWith("grand"))
            out.append((l.startsWith("grand") ? QStringLiteral("grand") : l.section(u' ', 0, 1)) + " "
                       + l.section(u'|', -1));
    return out;
}

} // namespace

// Adds nothing to the fixture; the name of its own lets this suite be instantiated separately at
// the end of the file.
class QueryRowsTest : public QueryTest {};

// Region is the outer level 0 and city the inner level 1. At a region break the inner footer has
// to come first: East closes with city B at 1 and then the region at 5 + 10 + 1 = 16.
TEST_P(QueryRowsTest, RegionAndCityFootersHeadersAndGrandTotal)
{
    CreateSales({{"East", "A", "5"}, {"East", "A", "10"}, {"East", "B", "1"}, {"West", "C", "2"}});
    auto q = NewQuery(RegionCity(SubtotalEl("st1", "region", "0") + SubtotalEl("st2", "city", "1")));
    q->Open("iv1", "");
    q->ExecuteQuery();
    // The last row closes both of its levels before the grand total is written: West gives 2 and
    // 2, then 16 + 2 = 18.
    EXPECT_EQ(Totals(Log), QStringList({"footer 1 15", "footer 1 1", "footer 0 16", "footer 1 2", "footer 0 2",
                                         "grand 18"}));
    // A header carries the values of the row that opens the new group. The first row of the run
    // writes none; the change from A to B inside East writes level 1 alone, and the change to West
    // writes level 0 before level 1.
    const QStringList heads = Log.Only("header");
    EXPECT_EQ(heads, Shown({"header 1 East|B|1.00", "header 0 West|C|2.00", "header 1 West|C|2.00"}));
    EXPECT_EQ(Log.lines.first(), "columns");
    EXPECT_EQ(Log.lines.at(1), "first");
}

// The level in the footer line follows the position of the sub-total among the definitions, not
// the number given there: a single definition numbered 1 prints as level 0.
TEST_P(QueryRowsTest, LevelsNumberedOneAreEachResetAtTheirBreak)
{
    CreateSales({{"East", "A", "5"}, {"East", "A", "10"}, {"West", "B", "2"}, {"West", "C", "4"}});
    auto one = NewQuery(RegionCity(SubtotalEl("st1", "region", "1"), ""));
    one->Open("iv1", "");
    one->ExecuteQuery();
    // West shows 2 + 4 = 6. A level that was not reset at its break would show 15 + 6 = 21.
    EXPECT_EQ(Totals(Log), QStringList({"footer 0 15", "footer 0 6"})); // no running sum
    Log.lines.clear();
    auto two = NewQuery(RegionCity(SubtotalEl("st1", "region", "1") + SubtotalEl("st2", "city", "1"), ""));
    two->Open("iv1", "");
    two->ExecuteQuery();
    EXPECT_EQ(Totals(Log), QStringList({"footer 1 15", "footer 0 15", "footer 1 2", "footer 1 4", "footer 0 6"}));
}

// The sums are kept to four decimals, and a tie goes to the even digit: 0.03125 gives 0.0312 and
// 0.09375 gives 0.0938. Both values are exact in binary (1/32 and 3/32), so the ties are real ones
// and not a result of floating-point noise.
TEST_P(QueryRowsTest, LevelTotalsRoundToFourDecimalsAsCurrency)
{
    Exec("create table sales (id numeric(5), region varchar(5), city varchar(5), amount numeric(12,5))");
    Exec("insert into sales values (1,'a','x',0.1), (2,'a','x',0.2), (3,'b','x',0.03125), (4,'c','x',0.09375)");
    auto q = NewQuery(Definition({IviewEl("<a11>true</a11>"), SqlEl("s1", "select region, city, amount from sales order by id"),
                                  SubtotalEl("st1", "region", "0"), ColEl("region", "Character"),
                                  ColEl("city", "Character"), ColEl("amount", "Numeric", 5, "<a8>true</a8>")}));
    q->Open("iv1", "");
    q->ExecuteQuery();
    EXPECT_EQ(Totals(Log), Shown({"footer 0 0.3", "footer 0 0.0312", "footer 0 0.0938", "grand 0.425"}));
    // The row itself keeps its five decimals; the rounding belongs to the totals.
    EXPECT_EQ(Log.Only("row").at(2), DisplayDecimal("row b|x|0.03125"));
}

// The totals follow their text rule row by row: a level total is the currency sum of its text and
// the row's value, the grand total the 15-digit text of the sum of its text and the value. With
// values of up to 16 digits the grand total's text is rounded along the way, and the next row
// adds to the rounded text, not to the exact sum.
TEST_P(QueryRowsTest, TotalsAddToTheirTextsRowByRow)
{
    Exec("create table sales (id numeric(5), region varchar(5), city varchar(5), amount numeric(17,5))");
    // The amounts are computed, not random, so a failure can be repeated. Seven rows in a row
    // share a region: i / 7 gives r0 to r8, and the last region has the four rows left over.
    for (int i = 0; i < 60; ++i) {
        // Counts in units of 0.00001. For i = 0 the product is 7780034640107, which makes u
        // -992219965359893 and the text -9922199653.59893.
        const qint64 u = (qint64(i + 1) * 982451653LL * 7919LL) % 2000000000000000LL - 1000000000000000LL;
        const qint64 a = u < 0 ? -u : u;
        // The sign is written apart from the digits, since the whole part of a value between -1
        // and 0 is a plain 0 and would lose it. The fraction is padded to five digits, so that 123
        // units give 0.00123 and not 0.123.
        const QString text = QStringLiteral("%1%2.%3").arg(u < 0 ? "-" : "").arg(a / 100000).arg(a % 100000, 5, 10, QLatin1Char('0'));
        Exec(QStringLiteral("insert into sales values (%1, 'r%2', 'x', %3)").arg(i + 1).arg(i / 7).arg(text));
    }
    auto q = NewQuery(Definition({IviewEl("<a11>true</a11>"), SqlEl("s1", "select region, city, amount from sales order by id"),
                                  SubtotalEl("st1", "region", "0"), ColEl("region", "Character"),
                                  ColEl("city", "Character"), ColEl("amount", "Numeric", 5, "<a8>true</a8>")}));
    q->Open("iv1", "");
    q->ExecuteQuery();
    // The blank texts count as zero here, so the expected totals can be worked out from the row
    // lines as they were written.
    auto num = [](const QString& s) { return s.trimmed().isEmpty() ? 0.0 : StrToFloat(s); };
    QStringList expected;
    // The running totals are held as text on purpose. Keeping them as doubles would skip the
    // rounding between rows that this test is about.
    QString level = "0", grand = "0", region;
    double exact = 0;
    for (const QString& row : Log.Only("row")) {
        // Cuts off the four characters of "row " and splits the columns. The size is asserted
        // before f[0] and f[2] are read.
        const QStringList f = row.mid(4).split(u'|');
        ASSERT_EQ(f.size(), 3);
        // A change of region closes the old group before the new row is added; the empty start
        // value keeps the first row from producing a footer.
        if (!region.isEmpty() && f[0] != region) {
            expected << "footer 0 " + level;
            level = "0";
        }
        region = f[0];
        level = CurrToStr(num(level) + num(f[2]));
        grand = FloatToStr(num(grand) + num(f[2]));
        // A plain sum without rounding between the rows, kept beside the other two to show that
        // the data does make a difference.
        exact += num(f[2]);
    }
    // No further row follows to cause a break, so the last group is closed here, ahead of the
    // grand total.
    expected << "footer 0 " + level << "grand " + grand;
    EXPECT_EQ(Totals(Log), expected);
    EXPECT_NE(grand, FloatToStr(exact)); // the rounded texts did take part
}

// With a7 naming region, the rows of a region are folded into one. East adds 10 + 20.5 and the
// empty amount adds nothing. The blank city of the first row gives way to A from the second, and B
// from the third does not replace it.
TEST_P(QueryRowsTest, GroupRowsSumAsCurrency)
{
    CreateSales({{"East", "", "10"}, {"East", "A", "20.5"}, {"East", "B", ""}, {"West", "C", "1"}});
    auto q = NewQuery(Definition({IviewEl("<a7>region</a7>"), SqlEl("s1", "select region, city, amount from sales order by id"),
                                  ColEl("region", "Character"), ColEl("city", "Character"),
                                  ColEl("amount", "Numeric", 2, "<a8>true</a8>")}));
    q->Open("iv1", "");
    q->ExecuteQuery();
    // The folded amounts appear without padding, 30.5 and 1, although the column is defined with
    // two decimals.
    EXPECT_EQ(Log.Only("row"), Shown({"row East|A|30.5", "row West|C|1"}));
}

TEST_P(QueryRowsTest, HiddenRowsDecideAloneElseTheFilters)
{
    CreateSales({{"East", "A", "1"}, {"West", "B", "2"}, {"East", "C", "3"}});
    // The query holds a plain pointer to this list, so the list is declared first and outlives it.
    TStringList hidden;
    auto q = NewQuery(RegionCity(QString(), ""));
    q->HiddenRows = &hidden; // a run starts with the list cleared; a re-display uses it
    q->Open("iv1", "");
    q->ExecuteQuery();
    // Rows are hidden by their number, counted from 1; "2" is the West row. The entry has to be
    // added after ExecuteQuery, because the run would clear it.
    hidden.Add("2");
    q->DynamicFilterExprn = "{f}"; // not looked at while rows are hidden
    Log.lines.clear();
    q->ShowReport();
    EXPECT_EQ(Log.Only("row"), Shown({"row East|A|1.00", "row East|C|3.00"}));

    struct Case {
        const char* filter;
        bool dynamic;
        int rows;
    };
    // The two filters differ on a result that is neither true nor false. The fixed filter drops a
    // row on a false result, so {x} keeps the three rows; the dynamic one wants a true result, so
    // {x} keeps none. The last case is worked out row by row and keeps the two East rows.
    const Case cases[] = {{"{F}", false, 0}, {"{t}", false, 3}, {"{x}", false, 3}, {"{t}", true, 3},
                          {"{x}", true, 0}, {"iif(region = {East}, {t}, {f})", true, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        Log.lines.clear();
        auto f = NewQuery(RegionCity(QString(), ""));
        f->Open("iv1", "");
        // The dynamic filter is handed over as plain text, while the fixed one is first prepared
        // by the parser of the same query, which is why both are set after Open.
        if (c.dynamic)
            f->DynamicFilterExprn = c.filter;
        else
            f->FilterExprn = f->parser->Prepare(c.filter);
        f->ExecuteQuery();
        EXPECT_EQ(Log.Only("row").size(), c.rows);
    }
}

// The database column is plain text, but the definition calls it a date, so the conversion takes
// place in the query and not on the server.
TEST_P(QueryRowsTest, UnreadableDateIsLoggedAndConverted)
{
    Exec("create table d (id numeric(3), dt varchar(20))");
    Exec("insert into d values (1, 'not a date'), (2, '')");
    auto q = NewQuery(Definition({IviewEl(), SqlEl("s1", "select dt from d order by id"), ColEl("dt", "Date/Time")}));
    q->Open("iv1", "");
    q->ExecuteQuery();
    // A text that is no date does not end the run; the log entry is what shows that it was met,
    // and the row is still written.
    EXPECT_TRUE(LogText().contains("\\uMarvexQuery\\ColumnValue - ")) << LogText().toStdString();
    EXPECT_EQ(Log.Only("row").size(), 2);
    // An empty text gives an empty column: nothing follows the blank after "row".
    EXPECT_EQ(Log.Only("row").at(1), "row ");
}

// The condition in a6 is worked out for each row and reads another column of that row. Where it is
// false, a character column is left empty and a numeric one shows a bare 0, without the two
// decimals that the East row has.
TEST_P(QueryRowsTest, ConditionOnAQueryColumn)
{
    CreateSales({{"East", "A", "5"}, {"West", "B", "7"}});
    auto q = NewQuery(Definition({IviewEl(), SqlEl("s1", "select region, city, amount from sales order by id"),
                                  ColEl("region", "Character"),
                                  ColEl("city", "Character", 0, "<a6>iif(region = {East}, {t}, {f})</a6>"),
                                  ColEl("amount", "Numeric", 2, "<a6>iif(region = {East}, {t}, {f})</a6>")}));
    q->Open("iv1", "");
    q->ExecuteQuery();
    EXPECT_EQ(Log.Only("row"), Shown({"row East|A|5.00", "row West||0"}));
}

// The rows of the two selects are paired on code and bcode without regard to case, so k1 meets K1.
// Both selects are ordered by that key, the second through lower(), which puts K1 where k1 would
// stand.
TEST_P(QueryRowsTest, TwoSqlsMergedOnTheirRelation)
{
    Exec("create table a (code varchar(5), name varchar(10))");
    Exec("create table b (code varchar(5), qty numeric(5))");
    Exec("insert into a values ('k1', 'one'), ('k2', 'two'), ('k4', 'four')");
    Exec("insert into b values ('K1', 10), ('k3', 30), ('k4', 40)");
    auto q = NewQuery(Definition({IviewEl(), SqlEl("s1", "select code, name from a order by code", "ReportSql", "<a3>code</a3>"),
                                  SqlEl("s2", "select code as bcode, qty from b order by lower(code)", "ReportSql",
                                        "<a3>bcode</a3>"),
                                  ColEl("code", "Character"), ColEl("name", "Character"),
                                  ColEl("qty", "Numeric", 0, QString(), "s2")}));
    q->Open("iv1", "");
    q->ExecuteQuery();
    // k2 has no partner in b and its quantity shows 0. k3 has none in a, so code and name stay
    // empty and the key itself does not appear in the line. k4 pairs again, which shows that the
    // walk is back in step after the two gaps.
    EXPECT_EQ(Log.Only("row"), QStringList({"row k1|one|10", "row k2|two|0", "row ||30", "row k4|four|40"}));
}

// The select gives its pv column the name pivot, which marks the values to be turned into columns.
// Eight different values give eight added columns.
TEST_P(QueryRowsTest, PivotColumnsAndHeadings)
{
    Exec("create table p (id numeric(3), region varchar(5), pv varchar(10), amount numeric(5))");
    QStringList values;
    for (int i = 1; i <= 8; ++i)
        values << QStringLiteral("(%1, 'r', 'v%1', %1)").arg(i);
    Exec("insert into p values " + values.join(", "));
    auto q = NewQuery(Definition({IviewEl(), SqlEl("s1", "select region, pv as pivot, amount from p order by id"),
                                  ColEl("region", "Character"), ColEl("pivot", "Character"),
                                  ColEl("amount", "Numeric", 0, "<a8>true</a8>")}));
    q->Open("iv1", "");
    // The position counts from 0, after region, and is already known once Open returns.
    EXPECT_EQ(q->pivot, 1);
    q->ExecuteQuery();
    const QStringList added = Log.Only("addcol");
    ASSERT_EQ(added.size(), 8);
    // The numbers go on from the three defined columns, so the seventh added column has number 9
    // and the eighth 10. The second is written 010, with a leading zero that 9 does not get; both
    // forms are part of the column name.
    EXPECT_EQ(added.at(6), "addcol p_v_9_amount");
    EXPECT_EQ(added.at(7), "addcol p_v_010_amount");

    Exec("delete from p");
    Exec("insert into p values (1, 'r', 'Q1^Jan', 5)");
    auto h = NewQuery(Definition({IviewEl(), SqlEl("s1", "select region, pv as pivot, amount from p order by id"),
                                  ColEl("region", "Character"), ColEl("pivot", "Character"), ColEl("amount", "Numeric")}));
    h->Open("iv1", "");
    h->ExecuteQuery();
    // The caret splits a pivot value in two: in Q1^Jan the part before it becomes the group
    // heading and the part after it the heading of the column.
    EXPECT_EQ(h->Cols.back()->ColumnHeading, "Jan");
    EXPECT_EQ(h->Cols.back()->groupheading, "Q1");
}

TEST_P(QueryRowsTest, CopyTablesStopAtAnEmptyItem)
{
    CreateSales({{"East", "A", "5"}});
    auto q = NewQuery(RegionCity(QString(), ""));
    q->Open("iv1", "");
    q->parser->RegisterVar("CopyTableName", u'c', "SALES,,ITEMS");
    q->ExecuteQuery();
    // The list is read up to the empty item between the two commas, so ITEMS is not reached.
    ASSERT_EQ(q->CopyTables.size(), 1u);
    // Without a variable naming the key columns, the condition falls back to the table name
    // followed by ID, compared with 0.
    EXPECT_EQ(q->CopyTables[0]->CDS->CommandText(), "SELECT * FROM SALES WHERE SALESID = 0");
    auto r = NewQuery(RegionCity(QString(), ""));
    r->Open("iv1", "");
    r->parser->RegisterVar("CopyTableName", u'c', "sales");
    // The variable called after the table with _ID added lists the key columns. Each gets a
    // numbered parameter, and the names come out in upper case.
    r->parser->RegisterVar("sales_ID", u'c', "region,city");
    r->ExecuteQuery();
    EXPECT_EQ(r->CopyTables[0]->CDS->CommandText(), "SELECT * FROM SALES WHERE REGION = :v1 AND CITY = :v2");
    auto bad = NewQuery(RegionCity(QString(), ""));
    bad->Open("iv1", "");
    bad->parser->RegisterVar("CopyTableName", u'c', "sales;drop");
    EXPECT_FALSE(Message([&] { bad->ExecuteQuery(); }).isEmpty());
    // The two rows are the one from q and the one from r; the refused table name stopped the third
    // run before it wrote a row.
    EXPECT_TRUE(Log.Only("row").size() == 2);
}

TEST_P(QueryRowsTest, SecondPageContinuesFromTheSubTotalFile)
{
    // A comma, quotes and a line break together: a value that a file of lines and comma-separated
    // items can give back only if it is quoted.
    const QString odd = "a,\"b\"\r\nc";
    Exec("create table sales (id numeric(10), region varchar(20), city varchar(20), amount numeric(12,2))");
    Exec("insert into sales values (1, 'x', 'c', 1), (2, 'x', 'c', 2), (3, '" + odd + "', 'c', 4), (4, '" + odd
         + "', 'c', 8), (5, 'z', 'c', 16)");
    TGeneralFunctions& gf = *dbm->gf;
    // The a51 value sets the page size to 3, so the second region is cut in two: its row with 4
    // ends page 1 and its row with 8 starts page 2.
    const QString def = Definition({IviewEl("<a11>true</a11><a51>3</a51>"),
                                    SqlEl("s1", "select region, city, amount from sales order by id"),
                                    SubtotalEl("st1", "region", "0"), ColEl("region", "Character"),
                                    ColEl("city", "Character"), ColEl("amount", "Numeric", 2, "<a8>true</a8>")});
    // The page number is session state and is set before the query is built. Page 1 has to run
    // first, because it writes the file that page 2 starts from.
    gf.pagination_pageno = 1;
    auto p1 = NewQuery(def);
    p1->Open("iv1", "");
    p1->ExecuteQuery();
    // a page ends with its own closing sub-total
    EXPECT_EQ(Totals(Log), QStringList({"footer 0 3", "footer 0 4"}));
    EXPECT_TRUE(QFileInfo::exists(Home() + "/Params/app/iv1.lst"));
    Log.lines.clear();
    gf.pagination_pageno = 2;
    // A new query object has no memory of the first page; what it knows of the earlier rows comes
    // from the file and the session.
    auto p2 = NewQuery(def);
    p2->Open("iv1", "");
    p2->ExecuteQuery();
    // the odd value read back from the file makes no break at the top of the page; the grand
    // total goes on from the first page
    EXPECT_EQ(Totals(Log), QStringList({"footer 0 8", "footer 0 16", "grand 31"}));
    // One past the fifth and last row, so the count of rows also goes on from page 1 instead of
    // starting again.
    EXPECT_EQ(p2->DbRow, 6);
}

TEST_P(QueryRowsTest, SubTotalFileValuesWithLineBreaksComeBackWhole)
{
    // Group values whose second lines look like the file's own entries.
    const struct {
        const char* what;
        // In the first case a reader that took the second line for an entry would start the grand
        // total at 1000 instead of 1 + 2 + 4 = 7. The second would change the row number, and the
        // third leaves a quote open.
        QString odd;
    } cases[] = {{"a grand total line", "p\r\ng=1000"},
                 {"a list line and a quote", "q \"\r\ns0=x\r\nDbRow=1"},
                 {"a value of the running group", "g=5\r\nr=\""}};
    TGeneralFunctions& gf = *dbm->gf;
    Exec("create table sales (id numeric(10), region varchar(40), city varchar(20), amount numeric(12,2))");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString odd = QString(c.odd).replace("'", "''");
        // The table is made once and refilled for each case; page 1 then writes the file anew for
        // the values of this case.
        Exec("delete from sales");
        Exec("insert into sales values (1, 'x', 'c', 1), (2, 'x', 'c', 2), (3, '" + odd + "', 'c', 4), (4, '" + odd
             + "', 'c', 8), (5, 'z', 'c', 16)");
        const QString def = Definition({IviewEl("<a11>true</a11><a51>3</a51>"),
                                        SqlEl("s1", "select region, city, amount from sales order by id"),
                                        SubtotalEl("st1", "region", "0"), ColEl("region", "Character"),
                                        ColEl("city", "Character"), ColEl("amount", "Numeric", 2, "<a8>true</a8>")});
        Log.lines.clear();
        gf.pagination_pageno = 1;
        auto p1 = NewQuery(def);
        p1->Open("iv1", "");
        p1->ExecuteQuery();
        EXPECT_EQ(Totals(Log), QStringList({"footer 0 3", "footer 0 4"}));
        Log.lines.clear();
        gf.pagination_pageno = 2;
        auto p3 = NewQuery(def);
        p3->Open("iv1", "");
        // A misread file may also show as an exception, which is reported here under the name of
        // the case.
        ASSERT_NO_THROW(p3->ExecuteQuery());
        EXPECT_EQ(Totals(Log), QStringList({"footer 0 8", "footer 0 16", "grand 31"}));
        EXPECT_EQ(p3->DbRow, 6);
    }
}

// The same unknown column is met in two places, with two messages. With two rows it is found while
// the query looks for a break between them.
TEST_P(QueryRowsTest, SubTotalFailures)
{
    CreateSales({{"East", "A", "5"}, {"West", "B", "7"}});
    auto q = NewQuery(RegionCity(SubtotalEl("st1", "nosuch", "0") + SubtotalEl("st2", "region", "1")));
    q->Open("iv1", "");
    EXPECT_EQ(Message([&] { q->ExecuteQuery(); }), "Invalid Column Name :  nosuch");
    // With East left alone there is no second row to compare, so the name is first missed when the
    // closing sub-total is written.
    Exec("delete from sales where region = 'West'");
    auto last = NewQuery(RegionCity(SubtotalEl("st1", "nosuch", "0")));
    last->Open("iv1", "");
    EXPECT_EQ(Message([&] { last->ExecuteQuery(); }), "Subtotal column nosuch not Found");
}

// Nothing is run here and no sales table is made: Open is enough to load the columns and the
// sub-total definitions.
TEST_P(QueryRowsTest, SubTotalDefinitionsAddAndDelete)
{
    auto q = NewQuery(RegionCity(SubtotalEl("st1", "region", "0")));
    q->Open("iv1", "");
    IXMLDocument other = Xml("<x><a1>city</a1></x>");
    q->DeleteFromXTotals(other->DocumentElement()); // not one of them: nothing removed
    EXPECT_EQ(q->XTotals.size(), 1u);
    q->AddtoXTotals(other->DocumentElement());
    // The city definition joins the region one from the iview, and both are now listed as total
    // columns.
    EXPECT_EQ(q->GetTolCols()->Count(), 2);
    // The first argument is the position of the definition, counted from 0. The switch changes its
    // active attribute and leaves the entry in the list.
    q->ActivateTotal("0", "F");
    EXPECT_EQ(q->XTotals[0].Attributes("active"), "F");
    // Column names are compared without regard to case.
    q->HideColumn("CITY");
    EXPECT_TRUE(q->GetColData("city")->hidden);
    // the same through the evaluator's functions, which the engine answers
    q->parser->Evaluate("hidecolumn({amount})");
    EXPECT_TRUE(q->GetColData("amount")->hidden);
    q->parser->Evaluate("activatetotal({0}, {T})");
    EXPECT_EQ(q->XTotals[0].Attributes("active"), "T");
    // An unknown name is passed over: nothing is raised and the other columns stay as they were.
    q->HideColumn("nosuch");
    EXPECT_FALSE(q->GetColData("region")->hidden);
}

TEST_P(QueryRowsTest, LedgerDetailLines)
{
    Exec("create table trans1 (trans1id numeric(16))");
    Exec("create table trans2 (trans1id numeric(16), mid numeric(16), dbamount numeric(12,2), cramount numeric(12,2), "
         "dbcr varchar(2))");
    Exec("create table master (masterid numeric(16), mname varchar(30))");
    Exec("insert into trans1 values (11), (12)");
    Exec("insert into master values (1, 'O''Ne\\il'), (2, 'Bank'), (3, 'Cash')");
    // MySQL reads a backslash in a literal as an escape and would store the name without it, so
    // there it is written again with the backslash doubled. PostgreSQL keeps it as it stands.
    if (!IsPg())
        Exec("update master set mname = 'O''Ne\\\\il' where masterid = 1");
    Exec("insert into trans2 values (11, 1, 100, 0, 'Db'), (11, 2, 0, 100, 'Cr'), (12, 3, 5, 0, 'Db')");
    // Makes sure that both servers hold the same name before the query has to match it. The quote
    // and the backslash are there to test how the name is put into the SQL.
    ASSERT_EQ(Value("select mname from master where masterid = 1"), "O'Ne\\il");
    auto q = NewQuery(QString());
    QString out;
    // Voucher 11 has two lines. The one of the party passed in is left out, which leaves the other
    // side of the entry, Bank with 100 Cr.
    q->GetLedgerDetails("R1", 0, "", 0, "", "paid", 11, "O'Ne\\il", out);
    EXPECT_EQ(out, "Ref. No: R1              Ref Dt.:~paid~~Bank 100 Cr");
    QString none;
    // No lines exist for 13, so the result stays empty and no separators are written.
    q->GetLedgerDetails("", 0, "", 0, "", "", 13, "x", none);
    EXPECT_EQ(none, "");
    QString chq;
    // The name matches no party of voucher 12, so its single line is kept. A cheque number brings
    // the cheque heading, and an empty date leaves nothing after its label.
    q->GetLedgerDetails("", 0, "C9", 0, "SBI", "", 12, "nobody", chq);
    EXPECT_EQ(chq, "Chq. No: C9              Chq Dt.: Bank :SBI~~Cash 5 Db");
    // A reference to the global settings, with a copy beside it. The settings are put back before
    // the check, so a failed check does not leave a decimal comma for later tests.
    TFormatSettings& fs = FormatSettings();
    const TFormatSettings saved = fs;
    fs.DecimalSeparator = u',';
    QString comma;
    q->GetLedgerDetails("", 0, "", 0, "", "", 12, "nobody", comma);
    fs = saved;
    EXPECT_TRUE(comma.contains("Cash")) << comma.toStdString();
}

// ---- XML the database builds -----------------------------------------------------------------------

TEST(QueryXmlText, Wrappers)
{
    // SQL Server does not accept a bare ORDER BY inside a derived table, so it moves outside.
    // There the aliases a and b are no longer visible, and a.id has to become id.
    EXPECT_EQ(TMarvexQuery::MsSqlXmlWrapper("select a.id, b.name from a join b on a.id = b.aid order by a.id", false),
              "select cast(( select * from ( select a.id, b.name from a join b on a.id = b.aid  ) QvXML order by id "
              "for xml raw, root('rowdata')) as text) as xmlcol ");
    // Each column of the order list loses its prefix by itself, and the direction stays with its
    // column.
    EXPECT_EQ(TMarvexQuery::MsSqlXmlWrapper("select x from t order by a.name desc, b.code", false),
              "select cast(( select * from ( select x from t  ) QvXML order by name desc, code for xml raw, "
              "root('rowdata')) as text) as xmlcol ");
    const QString fromdate = "select fromdate from t order by fromdate";
    EXPECT_EQ(TMarvexQuery::MsSqlXmlWrapper(fromdate, false),
              "select cast(( select * from ( " + fromdate + " ) QvXML  for xml raw, root('rowdata')) as text) as xmlcol ");
    // an ORDER BY followed by a "where" belongs to a sub-query
    EXPECT_EQ(TMarvexQuery::LastOrderByPos("order by", "select a from (select b from c order by b) x where x.b > 1"), 0);
    // Positions count from 1, so 0 is free to mean that nothing was found: sixteen characters
    // stand before the word "order".
    EXPECT_EQ(TMarvexQuery::LastOrderByPos("order by", "select a from t order by a"), 17);
    // an occurrence ending at the last character is not seen
    EXPECT_EQ(TMarvexQuery::LastOrderByPos("order by", "select a from t order by"), 0);
    // With true the statement goes straight into the cast, without the inner select around it.
    EXPECT_EQ(TMarvexQuery::MsSqlXmlWrapper("select 1", true),
              "select cast(( select 1 for xml raw, root('rowdata')) as text) as xmlcol ");
    // The column list is passed in because XMLATTRIBUTES needs the columns by name.
    EXPECT_EQ(TMarvexQuery::OracleXmlWrapper("select a from t", "a,b", true),
              "select (XMLELEMENT(\"rowdata\",XMLAGG (XMLELEMENT(\"row\", XMLATTRIBUTES(a,b)) ))).getClobVal() as "
              "xmlcol from ( select a from t ) QvXML ");
}

TEST_P(QueryRowsTest, DatabaseXmlIntoData)
{
    // Builds a fresh query for each part, with a header row of two data columns, code and name,
    // between rowno and qvrowtype. Those outer two are absent from the empty row that is expected
    // below.
    auto make = [&] {
        auto q = NewQuery(QString());
        q->Data = Xml("<data><headrow><rowno/><code/><name/><qvrowtype/></headrow></data>");
        return q;
    };
    TGeneralFunctions& gf = *dbm->gf;
    // The total belongs to the session and is shared by the queries of this test, so it is set
    // back before each fill that is checked.
    gf.pagination_totalrows = 0;
    auto empty = make();
    // An empty text counts as a result without rows: the counts are 0, and one row with empty
    // attributes still names the columns.
    empty->FillXMLFromText("");
    EXPECT_EQ(empty->Data->DocumentElement().XML(),
              "<data perfxml=\"true\"><headrow reccount=\"0\" totalrows=\"0\" datarows=\"0\"><rowno/><code/><name/>"
              "<qvrowtype/></headrow><rowdata><row code=\"\" name=\"\"/></rowdata></data>");
    gf.pagination_totalrows = 0;
    auto upper = make();
    upper->FillXMLFromText("<rowdata><row CODE=\"1\"/><row CODE=\"2\" NAME=\"b\"/></rowdata>");
    const TXMLNode rd = upper->Data->DocumentElement().ChildNodes().FindNode("rowdata");
    // The first data row has no NAME, since a NULL is left out of its attributes. The empty row in
    // front gathers the names from the later rows as well, in the case the database used.
    EXPECT_EQ(rd.ChildNodes().Nodes(0).XML(), "<row CODE=\"\" NAME=\"\"/>"); // a NULL column still listed
    // The empty row and the two data rows; reccount counts the data rows alone and stays at 2.
    EXPECT_EQ(rd.ChildNodes().Count(), 3);
    EXPECT_EQ(upper->Data->DocumentElement().ChildNodes().FindNode("headrow").Attributes("reccount"), "2");
    auto bad = make();
    EXPECT_THROW(bad->FillXMLFromText("<rowdata><row"), EQvError);
}

// Runs the parameterised tests once against PostgreSQL and once against MySQL. The wrapper test is
// a plain TEST, as it works on text and needs no server.
INSTANTIATE_TEST_SUITE_P(Servers, QueryRowsTest, ::testing::Values("PG", "MY"));
