// The list view SQL on both servers: the statement of the example, joins that keep records
// without frame rows, search values, the condition text of search rows, placeholders.

#include "StructXMLTestSupport.h"

#include "Errors.h"
#include "StringList.h"
#include "UParse.h"
#include "XmlDoc.h"
#include "uDBManager.h"
#include "uFrameSQL.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uStructDef.h"

namespace {

// Runs its tests on an application with the designer's views. Sales creates the two tables by
// plain SQL and hands back the structure that describes them. The test has to hold that structure
// in a local, because each TFrameSQL is given only the raw pointer.
class FrameSQL : public StructXMLTest {
protected:
    // Structure "sales": dc1 table sales (docno, docdate, qty), dc2 table salesdet (item).
    std::unique_ptr<TStructDef> Sales(TTransferApp& app)
    {
        // The document below only describes the tables, so they are created here by hand. Column
        // names and types must agree with it, or the built statements would fail when the tests
        // run them.
        ExecOn(*app.Dbm, "create table sales (salesid numeric(15), transid varchar(5), wkid varchar(10), "
                         "app_desc varchar(10), cancel varchar(1), cancelremarks varchar(50), modifiedon date, "
                         "docno varchar(20), docdate date, qty numeric(10,2))");
        ExecOn(*app.Dbm, "create table salesdet (salesid numeric(15), salesdetid numeric(15), item varchar(20))");
        // Nodes are read in order: docno, docdate and qty follow dc1 and so belong to table sales,
        // while item follows dc2 and belongs to salesdet. The a3 type decides how a search value
        // is checked and written.
        const IXMLDocument doc = LoadXMLData(QStringLiteral(
            "<root><sales cat=\"tstruct\"><a1>sales</a1><a2>Sales</a2></sales>"
            "<dc1 cat=\"dc\"><a1>dc1</a1><a3>1</a3><a5>sales</a5><a6>False</a6></dc1>"
            "<docno cat=\"field\"><a1>docno</a1><a2>Doc No</a2><a3>Character</a3><a4>20</a4><a5>0</a5><a6>Accept</a6><a12>True</a12></docno>"
            "<docdate cat=\"field\"><a1>docdate</a1><a2>Date</a2><a3>Date/Time</a3><a4>10</a4><a5>0</a5><a6>Accept</a6><a12>True</a12></docdate>"
            "<qty cat=\"field\"><a1>qty</a1><a2>Qty</a2><a3>Numeric</a3><a4>10</a4><a5>2</a5><a6>Accept</a6><a12>True</a12></qty>"
            "<dc2 cat=\"dc\"><a1>dc2</a1><a3>2</a3><a5>salesdet</a5><a6>True</a6></dc2>"
            "<item cat=\"field\"><a1>item</a1><a2>Item</a2><a3>Character</a3><a4>20</a4><a5>0</a5><a6>Accept</a6><a12>True</a12></item>"
            "</root>"));
        // The trailing blank is carried into the statement, which is why the expected texts have
        // two blanks in "a1.modifiedon  desc" and one before the bracket in "max(modifiedon )".
        app.Dbm->gf->listvieworderby = "modifiedon ";
        return std::make_unique<TStructDef>(app.Store.get(), "sales", "", "", doc);
    }
};

TEST_P(FrameSQL, ListStatementOfTheExampleAndItsJoins)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    TTransferApp* app = App(server);
    ASSERT_TRUE(app);
    auto s = Sales(*app);
    TStringList fields;
    fields.Add("docno");
    fields.Add("docdate");
    // An empty search field and value mean no search condition, so only the transid condition
    // remains.
    TFrameSQL f(s.get(), &fields, "", "");
    f.ForListView = true;
    const QString sql = f.FrameListSQL();
    // The comparison is exact, blanks included. {viewfilter} stays in the text because this
    // builder has no Parser; the caller has to replace it before the statement can run.
    EXPECT_EQ(sql, "select a1.salesid recordid,a1.wkid,a1.app_desc,a1.cancel ,a1.cancelremarks , a1.docno, a1.docdate "
                   "from sales a1 where a1.transid='sales' {viewfilter}  order by a1.modifiedon  desc");

    // A frame field joins its table; a record without a frame row stays listed.
    ExecOn(*app->Dbm, "insert into sales (salesid, transid, docno) values (1, 'sales', 'A1')");
    // Record 2 gets no salesdet row. An inner join would list one record, the outer join lists
    // both.
    ExecOn(*app->Dbm, "insert into sales (salesid, transid, docno) values (2, 'sales', 'A2')");
    ExecOn(*app->Dbm, "insert into salesdet (salesid, salesdetid, item) values (1, 10, 'pen')");
    fields.Add("item");
    TFrameSQL j(s.get(), &fields, "", "");
    j.ForListView = true;
    QString joined = j.FrameListSQL();
    EXPECT_TRUE(joined.contains(" left outer join salesdet a2 on a1.salesid=a2.salesid")) << joined.toStdString();
    // The server cannot parse the placeholder, so it is taken out before the statement runs.
    joined.replace("{viewfilter}", "");
    EXPECT_EQ(RowsOf(*app->Dbm, joined).size(), 2) << joined.toStdString();

    // The time window runs as each server counts dates.
    for (const char* block : {"Month", "Week", "Day"}) {
        TFrameSQL w(s.get(), &fields, "", "");
        w.ForListView = true;
        w.block = block;
        QString t = w.FrameListSQL();
        // The window is counted back from the newest modifiedon in the table, not from today. Both
        // records have a null modifiedon, so no row can match; the test therefore checks only that
        // each server accepts the date arithmetic.
        EXPECT_TRUE(t.contains(" and a1.modifiedon  >= (select max(modifiedon ) from sales")) << t.toStdString();
        t.replace("{viewfilter}", "");
        EXPECT_NO_THROW(RowsOf(*app->Dbm, t)) << t.toStdString();
    }
}

TEST_P(FrameSQL, SearchValuesAreChecked)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    TTransferApp* app = App(server);
    ASSERT_TRUE(app);
    auto s = Sales(*app);
    TStringList fields;
    fields.Add("docno");
    fields.Add("qty");
    // Values arrive as the search box form, quoted and between percent signs. docdate is not among
    // the listed fields, yet its value is still checked as a date, so the check does not depend on
    // the column being shown.
    const struct {
        const char *field, *value, *message;
    } bad[] = {{"qty", "'%abc%'", "Incorrect numeric value has been entered for search value."},
               {"docdate", "'%31/02/x%'", "Incorrect date value has been entered for search value."}};
    for (const auto& c : bad) {
        TFrameSQL f(s.get(), &fields, c.field, c.value);
        f.ForListView = true;
        try {
            f.FrameListSQL();
            // Reached only when the builder accepted the value. The message text matters here, so
            // the exception is caught by hand rather than with EXPECT_THROW.
            ADD_FAILURE() << "no failure for " << c.value;
        } catch (const std::exception& e) {
            EXPECT_EQ(ErrorMessage(e), c.message);
        }
    }
    ExecOn(*app->Dbm, "insert into sales (salesid, transid, docno, qty) values (1, 'sales', 'Abc', 5)");
    ExecOn(*app->Dbm, "insert into sales (salesid, transid, docno, qty) values (2, 'sales', 'xyz', 7)");
    // For a numeric field the quotes and percent signs are dropped and the search becomes an
    // equality: '%5%' gives "a1.qty = 5", which finds the record with 5 and not the one with 7.
    // The list is then ordered by the searched field.
    TFrameSQL n(s.get(), &fields, "qty", "'%5%'");
    QString q = n.FrameListSQL();
    EXPECT_TRUE(q.contains(" a1.qty = 5 {viewfilter}  order by a1.qty")) << q.toStdString();
    q.replace("{viewfilter}", "");
    EXPECT_EQ(RowsOf(*app->Dbm, q).size(), 1);
    // A text search ignores case on both servers: '%ab%' must find "Abc". PostgreSQL compares like
    // patterns case-sensitively, so the builder has to level the case itself.
    TFrameSQL c(s.get(), &fields, "docno", "'%ab%'");
    QString l = c.FrameListSQL();
    l.replace("{viewfilter}", "");
    EXPECT_EQ(RowsOf(*app->Dbm, l).size(), 1) << l.toStdString();
}

TEST_P(FrameSQL, ConditionTextOfSearchRows)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    TTransferApp* app = App(server);
    ASSERT_TRUE(app);
    auto s = Sales(*app);
    // The condition text needs the structure for the field types but no list of shown fields,
    // hence the null pointer.
    TFrameSQL f(s.get(), nullptr, "", "");
    TStringList rows;
    // A row is connector, field, operator and value, separated by $$, with a second value for
    // between. The first row has nothing to connect to, so its connector is empty.
    rows.Add("$$docno$$=$$A'1");
    rows.Add("and$$qty$$between$$1$$9");
    rows.Add("or$$docno$$starts with$$X");
    const QString L = app->Dbm->gf->SQLLower;
    // An "or" row closes the group before it and opens a new one, so the first two rows are joined
    // by and inside their own brackets. Text values are lowered to match the lowered column and a
    // quote is doubled: A'1 becomes 'a''1'. Numbers are written without quotes.
    EXPECT_EQ(f.GetConditionString(rows), "((" + L + "(docno) = 'a''1' and (qty between 1 and 9)) or (" + L +
                                              "(docno) like 'x%'))");
    TStringList one;
    // This operator gives an empty condition rather than an exception, unlike the unknown field
    // below.
    one.Add("$$docno$$contains$$x");
    EXPECT_EQ(f.GetConditionString(one), "");
    TStringList bad;
    bad.Add("$$nosuch$$=$$1");
    EXPECT_THROW(f.GetConditionString(bad), EQvError);
    // A number goes into the statement without quotes, so the whole value has to be numeric; the
    // leading 1 is not enough.
    TStringList notNumber;
    notNumber.Add("$$qty$$=$$1;drop table sales");
    EXPECT_THROW(f.GetConditionString(notNumber), EQvError);
    // The condition runs against the table.
    const QString where = f.GetConditionString(rows);
    EXPECT_NO_THROW(RowsOf(*app->Dbm, "select salesid from sales a1 where " + where));
}

TEST_P(FrameSQL, PlaceholdersTakeTheEvaluatorsValues)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    TTransferApp* app = App(server);
    ASSERT_TRUE(app);
    auto s = Sales(*app);
    TFrameSQL f(s.get(), nullptr, "", "");
    EXPECT_EQ(f.FillCompanyParams(""), "");
    // Without a Parser an unknown {name} becomes nothing, while :list becomes a quoted blank so
    // that the brackets of the in-list are not left empty.
    EXPECT_EQ(f.FillCompanyParams("select 1 from x where a = {nosuch} and b in (:list)"),
              "select 1 from x where a =  and b in (' ')");
    // A brace that is never closed raises an error instead of passing through as text.
    EXPECT_THROW(f.FillCompanyParams("select {open"), EDatabaseError);

    TEVAL parser(app->Dbm->gf, app->Store.get());
    // A number as the display writes it ("1,234.5", "1.234,5" under a decimal comma) goes into the
    // statement in the server's form.
    const TGeneralFunctions& g = *app->Dbm->gf;
    // The value is put together from the session's own separators, so the test holds under any
    // locale: "1,234.5" or "1.234,5" both have to come out as 1234.5.
    parser.RegisterVar("amt", 'N', "1" + g.LocThousandSeparator + "234" + g.LocDecimalSeparator + "5");
    parser.RegisterVar("none", 'N', "");
    parser.RegisterVar("brace", 'c', "{x}");
    parser.RegisterVar("list", 'c', "'a','b'");
    f.Parser = &parser;
    // Four rules in one text: blanks inside the braces are ignored, an empty number becomes 0, an
    // inserted value is not searched for placeholders again (so {x} survives), and :list is
    // inserted with the quotes it already has.
    EXPECT_EQ(f.FillCompanyParams("a={ amt } b={none} c='{brace}' d in (:list)"), "a=1234.5 b=0 c='{x}' d in ('a','b')");
    // With an evaluator whose view filter is empty, the list statement carries no placeholder.
    TStringList fields;
    fields.Add("docno");
    TFrameSQL l(s.get(), &fields, "", "");
    l.ForListView = true;
    l.Parser = &parser;
    EXPECT_EQ(l.FrameListSQL(), "select a1.salesid recordid,a1.wkid,a1.app_desc,a1.cancel ,a1.cancelremarks , a1.docno "
                                "from sales a1 where a1.transid='sales' order by a1.modifiedon  desc");
}

// The server's own join and date forms whatever the spelling of its key, on the connection or as
// the remote type: "Postgre", a key with blanks, "MariaDB" used to take the where-join (an inner
// join that drops the record without a frame row) and Oracle's date arithmetic.
TEST_P(FrameSQL, AKeySpeltAnotherWayTakesItsOwnServersForms)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    TTransferApp* app = App(server);
    ASSERT_TRUE(app);
    auto s = Sales(*app);
    ExecOn(*app->Dbm, "insert into sales (salesid, transid, docno, modifiedon) values (1, 'sales', 'A1', " +
                          QString(app->Dbm->Connection->Kind() == TDbKind::Postgre ? "current_date" : "curdate()") + ")");
    ExecOn(*app->Dbm, "insert into sales (salesid, transid, docno) values (2, 'sales', 'A2')");
    ExecOn(*app->Dbm, "insert into salesdet (salesid, salesdetid, item) values (1, 10, 'pen')");
    TStringList fields;
    fields.Add("docno");
    fields.Add("item");
    // Read once before the loop changes DbType, so the expectations follow the server really
    // connected.
    const bool pg = app->Dbm->Connection->Kind() == TDbKind::Postgre;
    // The loop puts these back before each query, because RowsOf works on the same connection and
    // must not see the altered key.
    const QString stored = app->Dbm->Connection->DbType;
    const QString storedRemote = app->Dbm->gf->remotedbType;
    struct TCase {
        const char* own;    // the connection's type
        const char* remote; // the remote type
    };
    // The first two cases respell the connection's own type. In the last two that type is "x", so
    // the server can be told only from the remote type.
    const std::vector<TCase> cases = pg ? std::vector<TCase>{{"Postgre", ""}, {" postgre ", ""}, {"x", "Postgre"}, {"x", " postgre"}}
                                        : std::vector<TCase>{{"MySQL", ""}, {" mysql", ""}, {"x", "MariaDB"}, {"x", "mariadb"}};
    // Month is a window of 30 days; PostgreSQL takes the interval as a quoted text, MariaDB as a
    // bare number and unit.
    const QString window = pg ? " - interval '30 days'" : " - interval 30 day";
    for (const TCase& c : cases) {
        app->Dbm->Connection->DbType = c.own;
        app->Dbm->gf->remotedbType = c.remote;
        TFrameSQL f(s.get(), &fields, "", "");
        f.ForListView = true;
        f.block = "Month";
        QString sql = f.FrameListSQL();
        app->Dbm->Connection->DbType = stored;
        app->Dbm->gf->remotedbType = storedRemote;
        EXPECT_TRUE(sql.contains(" left outer join salesdet a2 on a1.salesid=a2.salesid")) << c.own << "|" << c.remote;
        EXPECT_TRUE(sql.contains(window)) << c.own << "|" << c.remote << ": " << sql.toStdString();
        // This builder has no time window, because record 2 has no modifiedon and a window would
        // drop it, hiding whether the join kept it. It is also made before the key changes, while
        // f is made after.
        TFrameSQL all(s.get(), &fields, "", "");
        all.ForListView = true;
        app->Dbm->Connection->DbType = c.own;
        app->Dbm->gf->remotedbType = c.remote;
        sql = all.FrameListSQL();
        app->Dbm->Connection->DbType = stored;
        app->Dbm->gf->remotedbType = storedRemote;
        sql.replace("{viewfilter}", "");
        EXPECT_EQ(RowsOf(*app->Dbm, sql).size(), 2) << c.own << "|" << c.remote << ": " << sql.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, FrameSQL, ::testing::ValuesIn(kStructXMLServers));

} // namespace
