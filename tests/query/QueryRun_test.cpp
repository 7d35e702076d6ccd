// The run: its order and failures, paging, parameters, brace placeholders, selection tables.
#include "QueryFixture.h"

#include "Errors.h"
#include "StringList.h"
#include "UMarvexEVAL.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The default a51 gives a page of 50 rows. Pass an empty text for a view without a page size of
// its own.
QString SalesView(const QString& ivExtra = QStringLiteral("<a51>50</a51>"), const QString& sql =
                  QStringLiteral("select id, region, amount from sales order by id"))
{
    return Definition({IviewEl(ivExtra), SqlEl("s1", sql), ColEl("id", "Numeric"), ColEl("region", "Character"),
                       ColEl("amount", "Numeric", 2)});
}

// An empty result means that no EQvError came; a test that expects a failure therefore compares
// the text or checks that it is not empty.
QString Message(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EQvError& e) {
        return e.Message();
    }
    return QString();
}

// Parameters as a caller gives them in its value list, processed by the run.
void Given(TMarvexQuery& q, IXMLDocument& holder, const QList<QPair<QString, QString>>& values)
{
    // The values are escaped because they stand in XML attributes; a quote or an angle bracket in
    // a test value would otherwise break the list before the query sees it.
    QString x = "<p>";
    for (const auto& v : values)
        x += QStringLiteral("<v param=\"%1\" value=\"%2\" datatype=\"c\"/>").arg(v.first, v.second.toHtmlEscaped());
    // The caller supplies the holder, so the document whose node the query reads stays alive after
    // this function returns.
    holder = Xml(x + "</p>");
    q.paramvalues = holder->DocumentElement();
    // Not yet given, but already accepted: the run itself has to take the values from the list,
    // and nobody is asked for them.
    q.ParamsGiven = false;
    q.FromLoadIview = false;
    q.ParamsAccepted = true;
}

} // namespace

class QueryRunTest : public QueryTest {
protected:
    // Odd rows are East and even rows West, and the amounts run from 1 to n, so a row can be told
    // by its number.
    void Sales(int n)
    {
        QList<QStringList> rows;
        for (int i = 1; i <= n; ++i)
            rows.append({i % 2 ? "East" : "West", "c", QString::number(i)});
        CreateSales(rows);
    }
};

// A value other than T becomes the message of the failure. As the table is missing, getting
// exactly "x" back proves that the check comes before the SQL.
TEST_P(QueryRunTest, ProceedStatusStopsBeforeAnySql)
{
    auto q = NewQuery(SalesView()); // no sales table: an SQL run would fail otherwise
    q->Open("iv1", "");
    q->parser->RegisterVar("ProceedStatus", u'c', "x");
    EXPECT_EQ(Message([&] { q->ExecuteQuery(); }), "x");
    EXPECT_TRUE(Log.Only("row").isEmpty());
    Sales(2);
    auto ok = NewQuery(SalesView());
    ok->Open("iv1", "");
    // T lets the run go on. The two rows counted below come from this query, since the first one
    // wrote none.
    ok->parser->RegisterVar("ProceedStatus", u'c', "T");
    EXPECT_TRUE(ok->ExecuteQuery());
    EXPECT_EQ(Log.Only("row").size(), 2);
}

TEST_P(QueryRunTest, FailedSqlIsLoggedAndRaised)
{
    auto q = NewQuery(SalesView()); // no sales table
    q->Open("iv1", "");
    // The raised text is kept to compare it with the log, which has to hold the same message
    // behind the user and the method.
    const QString m = Message([&] { q->ExecuteQuery(); });
    EXPECT_FALSE(m.isEmpty());
    EXPECT_TRUE(LogText().contains(">>t :tester\\uMarvexQuery\\ShowReport :" + m)) << LogText().toStdString();
}

TEST_P(QueryRunTest, CancelRestoresThePageSizeAndReturnsFalse)
{
    Sales(3);
    auto q = NewQuery(Definition({IviewEl("<a51>50</a51><a57>true</a57>"), SqlEl("s1", "select id from sales"),
                                  ColEl("id", "Numeric"), ParamEl("p1", "Character")}));
    q->ParamsGiven = false;
    q->FromLoadIview = false;
    // Stands in for a user who closes the parameter dialog: the run calls it because the
    // parameters are neither given nor loaded.
    q->EnterParams = [&] { q->Cancelled = true; };
    q->Open("iv1", "");
    // Set after Open, so 33 is what the run finds when it starts. It differs from the view's own
    // 50, which shows that the old size is put back and not the view's.
    dbm->gf->pagination_pagesize = 33;
    dbm->gf->pagination_totalrows = 9;
    EXPECT_FALSE(q->ExecuteQuery());
    EXPECT_EQ(dbm->gf->pagination_pagesize, 33);
    // Unlike the page size, the row total is not restored but cleared.
    EXPECT_EQ(dbm->gf->pagination_totalrows, 0);
    // The flag is cleared again, so it does not linger after the run that it ended.
    EXPECT_FALSE(q->Cancelled);
    EXPECT_TRUE(Log.lines.isEmpty());
}

TEST_P(QueryRunTest, ReportEventsByName)
{
    Sales(1);
    auto q = NewQuery(SalesView());
    QStringList events;
    // The list is captured by reference and outlives the query. Each entry is the event name, a
    // slash and the column, which is empty for events of the report or the row.
    q->OnReportEvent = [&](const QString& e, const QString& c) { events << e + "/" + c; };
    q->Open("iv1", "");
    q->ExecuteQuery();
    // The order is part of the contract: the report events come first, then the row and then its
    // first column.
    EXPECT_EQ(events.mid(0, 4),
              QStringList({"beforestartreport/", "beforeprintreport/", "beforeprintrow/", "beforeprintcol/id"}));
    EXPECT_TRUE(events.contains("beforeprintcol/region"));
    EXPECT_TRUE(events.contains("beforedisplaycol/amount"));
    // sub-total and grand-total events, with the blank before the level number
    Exec("insert into sales values (2, 'West', 'c', 4)");
    // The inserted West row makes a second region, so the next run has one break and one closing
    // sub-total.
    events.clear();
    auto t = NewQuery(Definition({IviewEl("<a11>true</a11>"), SqlEl("s1", "select id, region, amount from sales order by id"),
                                  SubtotalEl("st1", "region", "7"), ColEl("id", "Numeric"), ColEl("region", "Character"),
                                  ColEl("amount", "Numeric", 2)}));
    t->OnReportEvent = [&](const QString& e, const QString& c) { events << e + "/" + c; };
    t->Open("iv1", "");
    t->ExecuteQuery();
    // The event before a sub-total has the level in its name, and the one after it passes the
    // defined number, here 7, as its argument. The closing sub-total is followed directly by the
    // grand-total event, with no event after it.
    EXPECT_EQ(events.filter(QRegularExpression("^(beforeprintst|afterprintst|beforeprintgt)")),
              QStringList({"beforeprintst 1/", "afterprintst/7", "beforeprintst 1/", "beforeprintgt/"}));
}

// 120 rows in pages of 50 give 50, 50 and 20.
TEST_P(QueryRunTest, PagedRunCountsOnFirstPageOnly)
{
    Sales(120);
    TGeneralFunctions& gf = *dbm->gf;
    ASSERT_FALSE(gf.IViewSQLPagination); // a session's first iview: paged all the same
    const int expected[] = {50, 50, 20};
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        Log.lines.clear();
        gf.pagination_pageno = page;
        // Page 1 starts without a total and has to count. Later pages bring the 120 along, as a
        // caller that remembers it would.
        gf.pagination_totalrows = page == 1 ? 0 : 120;
        auto q = NewQuery(SalesView());
        q->Open("iv1", "");
        q->ExecuteQuery();
        EXPECT_EQ(Log.Only("row").size(), expected[page - 1]);
        EXPECT_EQ(gf.pagination_totalrows, 120);
        // On the later pages this is the number of rows fetched, which shows that no count was run
        // there.
        EXPECT_EQ(q->TotRecCount, page == 1 ? 120 : expected[page - 1]);
        // The first ids are 1, 51 and 101, so the pages neither overlap nor leave a gap.
        EXPECT_EQ(Log.Only("row").first().section(u'|', 0, 0), "row " + QString::number((page - 1) * 50 + 1));
    }
}

// The caller wants the count alone. The run stores it in the session and then ends by raising the
// marker text, so here the exception is the expected way out.
TEST_P(QueryRunTest, TotalRowsOnlyStopsWithTheCount)
{
    Sales(7);
    dbm->gf->GetTotalRowsForWeb = true;
    auto q = NewQuery(SalesView());
    q->Open("iv1", "");
    EXPECT_EQ(Message([&] { q->ExecuteQuery(); }), "<totalrows>");
    EXPECT_EQ(dbm->gf->pagination_totalrows, 7);
}

TEST_P(QueryRunTest, ListViewPageThreeRunsNoCount)
{
    Sales(120);
    TGeneralFunctions& gf = *dbm->gf;
    gf.IsService = true; // a list view outside the iview paging
    gf.pagination_pageno = 3;
    gf.pagination_pagesize = 50;
    // A value that no count could give; finding it unchanged shows that the total was not touched.
    gf.pagination_totalrows = -1;
    // The view brings no page size, so the 50 from the session applies, and page 3 holds rows 101
    // to 120.
    auto q = NewQuery(SalesView(""));
    q->purpose = "list";
    q->Open("iv1", "");
    q->ExecuteQuery();
    EXPECT_EQ(gf.pagination_totalrows, -1); // no count query
    EXPECT_EQ(Log.Only("row").size(), 20);
}

// A lower-case f, once trimmed, turns the paging off and brings all 60 rows. F and False are not
// taken as that switch, so the page of 50 remains.
TEST_P(QueryRunTest, SqlPaginationSwitchIsTrimmedAndCaseSensitive)
{
    Sales(60);
    for (const char* v : {" f ", "F", "False"}) {
        SCOPED_TRACE(v);
        Log.lines.clear();
        auto q = NewQuery(SalesView());
        q->Open("iv1", "");
        q->parser->RegisterVar("qvp_sqlpagination", u'c', v);
        q->ExecuteQuery();
        // The Latin-1 wrapper compares the characters; comparing the two char pointers would
        // compare addresses.
        EXPECT_EQ(Log.Only("row").size(), QLatin1String(v) == QLatin1String(" f ") ? 60 : 50);
    }
}

// The display columns are worked out by a direct call, so no table is needed. Names match without
// regard to case.
TEST_P(QueryRunTest, HiddenColumnsByName)
{
    auto q = NewQuery(SalesView());
    q->Open("iv1", "");
    q->parser->RegisterVar("qvhiddencolumn", u'c', "ID, amount,REGION");
    q->ProcessDisplayColumns();
    EXPECT_TRUE(q->GetColData("id")->hidden);
    EXPECT_FALSE(q->GetColData("amount")->hidden); // the blank belongs to the name
    EXPECT_TRUE(q->GetColData("region")->hidden);
}

// ---- Parameters --------------------------------------------------------------------------------

TEST_P(QueryRunTest, ParameterSources)
{
    Sales(4);
    // Cleared before tracing starts, so the trace entry looked for below has to come from this
    // run.
    Trace.clear();
    Tracing();
    // Knows fromparent and nothing else. The first query is not linked to it, the second one is.
    TMarvexEVAL parent(store.get());
    parent.RegisterVar("fromparent", u'c', "P");
    // Escaped because the statement contains a less-than sign and goes into the XML of the
    // definition.
    const QString sqlParam = Esc("select max(region) from sales where id < :lim");
    // The order of the parameters matters: lim stands before acc and noacc, whose SQL uses it.
    // Those two share the same SQL and differ in a13 alone: accept takes the value from the SQL,
    // select leaves it empty without an entry in the list.
    auto q = NewQuery(Definition({IviewEl(), SqlEl("s1", "select id from sales where id < :lim"), ColEl("id", "Numeric"),
                                  ParamEl("fromparent", "Character"), ParamEl("given", "Character"),
                                  ParamEl("lim", "Numeric"), ParamEl("expr", "Numeric", "<a6>1 + 2</a6>"),
                                  ParamEl("acc", "Character", "<a11>" + sqlParam + "</a11><a13>accept</a13>"),
                                  ParamEl("noacc", "Character", "<a11>" + sqlParam + "</a11><a13>select</a13>"),
                                  ParamEl("nullword", "Character"), ParamEl("upnull", "Character"),
                                  ParamEl("qty", "Numeric"),
                                  ParamEl("saved", "Character", "<a12>true</a12>")}));
    IXMLDocument given = Xml("<p><a param=\"given\" value=\"G\" datatype=\"Character\"/>"
                                     "<b param=\"lim\" value=\"3\" datatype=\"Numeric\"/>"
                                     "<c param=\"nullword\" value=\"null\" datatype=\"c\"/>"
                                     "<d param=\"upnull\" value=\"NULL\" datatype=\"c\"/>"
                                     "<e param=\"qty\" value=\"10\" datatype=\"n\"/>"
                                     "<f param=\"saved\" value=\"kept\" datatype=\"c\"/></p>");
    q->paramvalues = given->DocumentElement();
    q->ParamsGiven = false;
    q->FromLoadIview = false;
    q->ParamsAccepted = true;
    q->Open("iv1", "");
    q->ExecuteQuery();
    EXPECT_EQ(q->parser->GetVarValue("fromparent"), ""); // without a parent the given list is read
    EXPECT_EQ(q->parser->GetVarValue("given"), "G");
    EXPECT_EQ(q->parser->GetVarValue("expr"), "3");
    EXPECT_EQ(q->parser->GetVarValue("acc"), "West"); // rows 1, 2: max is West
    EXPECT_EQ(q->parser->GetVarValue("noacc"), "");
    // The lower-case word null stands for an empty value, while NULL in capitals is kept as
    // ordinary text.
    EXPECT_EQ(q->parser->GetVarValue("nullword"), "");
    EXPECT_EQ(q->parser->GetVarValue("upnull"), "NULL");
    EXPECT_TRUE(Trace.contains("qty[N]=10"));
    EXPECT_EQ(Log.Only("row").size(), 2); // :lim bound to 3
    // The a12 flag makes the query keep the value in its own XML, under the iview's name and the
    // parameter's name.
    EXPECT_EQ(q->xml->DocumentElement().ChildNodes().FindNode("iv1").ChildNodes().FindNode("saved").Text(), "kept");

    // a parent evaluator wins over the given values, also when it has none
    auto p = NewQuery(Definition({IviewEl(), ColEl("id", "Numeric"), ParamEl("fromparent", "Character"),
                                  ParamEl("given", "Character")}));
    // With a parent set, the list is not used as a second source: given stays empty although the
    // list holds G for it.
    p->ParentParser = &parent;
    p->paramvalues = given->DocumentElement();
    p->ParamsGiven = false;
    p->FromLoadIview = false;
    p->ParamsAccepted = true;
    p->Open("iv1", "");
    p->ExecuteQuery();
    EXPECT_EQ(p->parser->GetVarValue("fromparent"), "P");
    EXPECT_EQ(p->parser->GetVarValue("given"), "");
}

TEST_P(QueryRunTest, BracePlaceholdersTakeNamesOnly)
{
    Sales(2);
    IXMLDocument holder;
    // With the values filled in, this reads "select t.amount from sales t order by t.id". A
    // placeholder may stand for a column or for a table with its alias.
    auto q = NewQuery(Definition({IviewEl(), SqlEl("s1", "select {col} from {tab} order by t.id"),
                                  ColEl("col", "Character"), ParamEl("col", "Character"), ParamEl("tab", "Character")}));
    Given(*q, holder, {{"col", "t.amount"}, {"tab", "sales t"}});
    q->Open("iv1", "");
    q->ExecuteQuery();
    EXPECT_EQ(Log.Only("row"), QStringList({"row 1", "row 2"}));
    // The column defined as col takes the name that the placeholder brought, without the alias in
    // front; otherwise it would not match the column of the result.
    EXPECT_EQ(q->ColNames, QStringList({"amount"}));
    EXPECT_EQ(q->Cols[0]->columnname, "amount");

    // A second statement, a comment, a sub-select and a quote: each goes beyond a name and is
    // refused before the SQL runs.
    for (const char* bad : {"x; drop table sales", "t.amount --", "(select 1)", "a'b"}) {
        SCOPED_TRACE(bad);
        auto b = NewQuery(Definition({IviewEl(), SqlEl("s1", "select {col} from sales"), ColEl("col", "Character"),
                                      ParamEl("col", "Character")}));
        Given(*b, holder, {{"col", bad}});
        b->Open("iv1", "");
        EXPECT_EQ(Message([&] { b->ExecuteQuery(); }), "Invalid SQL");
    }
    // A brace without a partner is refused as well, even inside a quoted text.
    auto lone = NewQuery(Definition({IviewEl(), SqlEl("s1", "select id from sales where region <> '{'"),
                                     ColEl("id", "Numeric")}));
    lone->Open("iv1", "");
    EXPECT_EQ(Message([&] { lone->ExecuteQuery(); }), "Invalid SQL");
    EXPECT_TRUE(TableExists("sales"));
    // replaced text is not scanned again
    auto once = NewQuery(Definition({IviewEl(), SqlEl("s1", "select {a} from sales"), ColEl("id", "Numeric"),
                                     ParamEl("a", "Character")}));
    Given(*once, holder, {{"a", "id"}});
    once->Open("iv1", "");
    // The two rows of the first query are still in the log and would be counted too.
    Log.lines.clear();
    once->ExecuteQuery();
    EXPECT_EQ(Log.Only("row").size(), 2);
}

// Accepted are an empty text, plain numbers and lists of names, each with an optional prefix and
// one alias. A third word, a fourth name part, a line break inside or an exponent is refused;
// blanks around the value do no harm.
TEST(QueryMacroValues, Shapes)
{
    for (const char* ok : {"", "12", "1.5", "amount", "t.amount", "sales t", "a, b.c, d e", " x "})
        EXPECT_TRUE(TMarvexQuery::IsSafeMacroValue(ok)) << ok;
    for (const char* bad : {"x;", "a--", "(select 1)", "a b c", "a.b.c.d", "'x'", "a\nb", "1e5"})
        EXPECT_FALSE(TMarvexQuery::IsSafeMacroValue(bad)) << bad;
}

// ---- Selection tables ----------------------------------------------------------------------------

TEST_P(QueryRunTest, SelectionTableLimitsTheRowsAndIsDroppedWithTheQuery)
{
    Exec("create table cust (code varchar(10))");
    Exec("insert into cust values ('A'), ('B'), ('C')");
    Exec("create table custselection7 (selection varchar(10) primary key)");
    Exec("insert into custselection7 values ('A'), ('B')");
    {
        // The multi-select parameter cust leads to custselection7, whose name replaces
        // qvpselectionc in the SQL. C is not in that table and drops out. The inner block ends the
        // query's life before the last check.
        auto q = NewQuery(Definition({IviewEl(), SqlEl("s1", "select code from cust where code in (select selection "
                                                             "from qvpselectionc) order by code"),
                                      ColEl("code", "Character"), ParamEl("cust", "Character", "<a13>multi select</a13>")}));
        q->Open("iv1", "");
        q->ExecuteQuery();
        EXPECT_EQ(Log.Only("row"), QStringList({"row A", "row B"}));
        // After the run the session no longer lists the table although it still exists: from here
        // on the query has to drop it.
        EXPECT_TRUE(dbm->gf->selectTable.isEmpty());
        EXPECT_TRUE(TableExists("custselection7"));
    }
    EXPECT_FALSE(TableExists("custselection7"));
}

TEST_P(QueryRunTest, OnlySelectionTablesOfTheSessionAreUsedOrDropped)
{
    Exec("create table users (selection varchar(10))");
    Exec("create table custselection7 (selection varchar(10))");
    {
        auto q = NewQuery(Definition({IviewEl(), SqlEl("s1", "select selection from qvpselectionc"),
                                      ColEl("selection", "Character")}));
        q->Open("iv1", "");
        // The list holds a table that is no selection table, the same table twice and a trailing
        // comma.
        dbm->gf->selectTable = "users,custselection7,custselection7,";
        q->ExecuteQuery();
    }
    // The name was in the list, yet the table stays and the log says why; the real selection table
    // is dropped when the query goes.
    EXPECT_TRUE(TableExists("users"));
    EXPECT_FALSE(TableExists("custselection7"));
    EXPECT_TRUE(LogText().contains("\"users\" is not a selection table")) << LogText().toStdString();
    EXPECT_FALSE(LogText().contains("DropTempSelTables - ") && !LogText().contains("\"users\""));
}

// Tables are handed out by position and not by the last letter of the placeholder, and case is
// ignored. The first pass gives t1 and t2 to the two c forms; the next starts again at t1 for the
// n form and gives t2 to the d form.
TEST(QuerySelectionText, TwoPassSubstitution)
{
    const QString sql = "select a from qvpselectionc x, QvpSelectionC y where b in (select selection from "
                        "qvpselectionn) and c in (select selection from qvpselectiond)";
    // three "select ": three passes, each starting again with the first table
    EXPECT_EQ(TMarvexQuery::SubstituteSelectionTables(sql, {"t1", "t2"}),
              "select a from t1 x, t2 y where b in (select selection from t1) and c in (select selection from t2)");
    // Without a "select " in the text there is no pass, and the placeholder stays as it is.
    EXPECT_EQ(TMarvexQuery::SubstituteSelectionTables("exec proc qvpselectionc", {"t1"}), "exec proc qvpselectionc");
}

// Each parameterised test runs once for each server; the two plain TESTs work on text alone and
// run once.
INSTANTIATE_TEST_SUITE_P(Servers, QueryRunTest, ::testing::Values("PG", "MY"));
