// Iviews created from SQL on both servers: the designer rows of a new iview, bringing an existing
// one in line with new texts, the failures that store nothing, the caller's transaction, the
// designer rebuild, and the document route.

#include "IviewFixture.h"

#include "uCreateIview.h"
#include "uCreateIviewStructure.h"
#include "uDoCoreAction.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uIViewTables.h"
#include "uQvProvider.h"
#include "uXDS.h"
#include "Errors.h"

#include <gtest/gtest.h>

namespace {

// Runs both ways of making an iview from an SQL text and checks what lands in the database. SetUp
// adds two plain tables for the SQL to read, Create takes the designer way through CreateIview and
// returns its error text, empty on success, and the document tests call CreateIviewXML themselves.
// Results are read back with Select, Value and Count, so a test compares stored rows and not the
// state of the creating object. The tables are shared by the calls within a test, which is how the
// tests for a second create and for leftovers work.
class CreateIviewTest : public IviewTest {
protected:
    void SetUp() override
    {
        IviewTest::SetUp();
        // A fatal failure or a skip in the base SetUp leaves just that function, so it has to be
        // asked for here before DbAdmin is used.
        if (HasFatalFailure() || IsSkipped())
            return;
        CreateDesignerTables();
        // No test puts a row in emp: the iview's columns come from the shape of the result, so an
        // empty table is enough. Its types cover number, text and date.
        DbAdmin->Exec("create table emp (empno integer, ename varchar(30), salary numeric(10,2), branch varchar(10), "
                      "joined date)");
        // A witness table: a row in it, or its loss, shows whether a statement beside the iview's
        // own took effect.
        DbAdmin->Exec("create table marks (id integer)");
    }
    QString Create(const QString& name, const QString& sql, const QString& params, const QString& caption = "Emps")
    {
        // A new object per call, so a second create of the same name can learn about the first one
        // from the database alone.
        TCreateIview c(store.get());
        return c.CreateIview(name, caption, sql, params);
    }
};

// The binds stand in the order branch, fromdate, while the tests pass the parameters as fromdate,
// branch. The expected numbers therefore show that the order comes from the parameter text and not
// from the SQL.
const char* const kSql = "select empno, ename, salary from emp where branch = :branch and joined > :fromdate";

TEST_P(CreateIviewTest, NewIviewRows)
{
    ASSERT_EQ(Create("empiv", kSql, "fromdate=d,branch=c"), "");
    // The iview's name is stored in header1 here, which is why a later test looks for a refused
    // iview by that column.
    EXPECT_EQ(Select("select header1, dblclick, viewtype, caching_type, grand_total, printpage_total, parrange, "
                     "caption, createdby, cancel from zir_iviewmain"),
              QList<QStringList>({{"empiv", "select row", "Classic", "None", "F", "T", "1", "Emps", "tester", "F"}}));
    EXPECT_EQ(Select("select localnum, abtn from zir_iviewcomps"), QList<QStringList>({{"9", "6"}}));
    // The iview's caption reaches the toolbar through the seventh row, x__head, while the six
    // buttons have blank captions.
    EXPECT_EQ(Select("select button_name, ordno, cat, bparent, caption from zir_iviewbuttons order by ordno"),
              QList<QStringList>({{"btn1", "1", "btn", "btnPanel", ""},
                                  {"btn2", "2", "btn", "btnPanel", ""},
                                  {"btn3", "3", "btn", "btnPanel", ""},
                                  {"btn4", "4", "btn", "btnPanel", ""},
                                  {"btn5", "5", "btn", "btnPanel", ""},
                                  {"btn6", "6", "btn", "btnPanel", ""},
                                  {"x__head", "7", "txt", "pnlButton", "Emps"}}));
    // The stored script is the text as given, binds included, with one line end added.
    EXPECT_EQ(Select("select sname, scripttext, type, task from zir_iviewsql"),
              QList<QStringList>({{"row1", QString(kSql) + "\r\n", "reportsql", "Task1"}}));
    EXPECT_EQ(Select("select pname, dtype, ordno, pord, moe, pcaption, suggestive, clrcache from zir_iviewparams "
                     "order by ordno"),
              QList<QStringList>({{"fromdate", "D", "1", "1", "Accept", "fromdate", "F", "F"},
                                  {"branch", "C", "2", "2", "Accept", "branch", "F", "F"}}));
    // The types come from the result: integer and numeric both give N and Right, varchar gives C
    // and Left. Each column starts with the iview's caption as its own.
    EXPECT_EQ(Select("select f_name, ordno, datatype, alignment, query_name, icaption from zir_iviewcols order by ordno"),
              QList<QStringList>({{"empno", "1", "N", "Right", "Task1", "Emps"},
                                  {"ename", "2", "C", "Left", "Task1", "Emps"},
                                  {"salary", "3", "N", "Right", "Task1", "Emps"}}));
    // One record id per row, all distinct.
    EXPECT_EQ(Count("select distinct zir_iviewbuttonsid from zir_iviewbuttons"), 7);
}

TEST_P(CreateIviewTest, AnExistingIviewFollowsTheTexts)
{
    ASSERT_EQ(Create("empiv", kSql, "fromdate=d,branch=c"), "");
    // The second text keeps empno, ename and branch, drops salary and fromdate, and adds joined
    // and region. The changes in type for branch and in caption are there to show what a kept row
    // ignores.
    ASSERT_EQ(Create("empiv", "select empno, ename, joined from emp where empno > :branch and joined > :region",
                     "branch=n,region=d", "Other"),
              "");
    // branch keeps its row, so its type stays C although the new text says n. region gets 3 and
    // not its place 2 in the text: numbering goes on from the highest old number, and the 1 freed
    // by fromdate is not used again.
    EXPECT_EQ(Select("select pname, dtype, ordno from zir_iviewparams order by ordno"),
              QList<QStringList>({{"branch", "C", "2"}, {"region", "D", "3"}}));
    // joined gets 4, as salary held 3 before it was dropped. The new caption reaches this new row,
    // while the kept columns stay with "Emps".
    EXPECT_EQ(Select("select f_name, ordno, datatype, icaption from zir_iviewcols order by ordno"),
              QList<QStringList>({{"empno", "1", "N", "Emps"}, {"ename", "2", "C", "Emps"}, {"joined", "4", "D", "Other"}}));
    EXPECT_EQ(Value("select caption from zir_iviewmain"), "Emps");
    // Still seven: the second create adds no second toolbar.
    EXPECT_EQ(Count("select * from zir_iviewbuttons"), 7);
    EXPECT_TRUE(Value("select scripttext from zir_iviewsql").startsWith("select empno, ename, joined"));
}

TEST_P(CreateIviewTest, FailuresStoreNothing)
{
    // The case needs a result column without a usable name. PostgreSQL calls count(*) plainly
    // "count", so an arithmetic expression, named "?column?", is used there; MariaDB names the
    // column after its text, "count(*)".
    const QString unaliased = IsPg() ? "select salary * 2 from emp" : "select count(*) from emp";
    struct {
        // An empty message stands for any error text, as the wording may be the server's. The
        // cases are an unclosed filter, an unknown column, a trailing comma, a parameter without a
        // type, an unnamed column and a second statement.
        QString sql, params, message;
    } const cases[] = {
        {"select empno from emp {DynamicFilter x", "", "Invalid SQL"},
        {"select nosuch from emp", "", ""},
        {"select empno from emp where branch = :branch", "branch=c,", ""},
        {"select empno from emp where branch = :branch", "branch", ""},
        {unaliased, "", ""},
        {"select empno from emp; drop table marks", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql.toStdString() + " / " + c.params.toStdString());
        // The cases share one name and nothing is cleared between them, so rows left by one case
        // would also fail the counts of the next.
        const QString result = Create("bad", c.sql, c.params);
        EXPECT_NE(result, "");
        if (!c.message.isEmpty()) {
            EXPECT_EQ(result, c.message);
        }
        EXPECT_EQ(Count("select * from zir_iviewmain"), 0);
        EXPECT_EQ(Count("select * from zir_iviewbuttons"), 0);
        EXPECT_EQ(Count("select * from zir_iviewparams"), 0);
    }
    // The last case tries to drop this table, so it has to be there still to be queried.
    EXPECT_EQ(Count("select * from marks"), 0);
    // Read once after the loop, so these two checks show that some case logged under each name,
    // not which one.
    EXPECT_TRUE(LogText().contains("\\uCreateIView\\ExecuteIviewSQL - "));
    EXPECT_TRUE(LogText().contains("\\uCreateIView\\CreateIview - "));
}

// A ";" is a second statement only where the server reads code: PostgreSQL's dollar-quoted texts
// and nested comments hold one, MariaDB runs what an executable comment holds.
TEST_P(CreateIviewTest, OneStatementAsEachServerReadsIt)
{
    struct {
        const char* sql;
        // The two flags are compared per server. For example, "$$a;b$$" is one text on PostgreSQL,
        // but on MariaDB its semicolon ends the statement. In E'it\'s' the escaped quote must not
        // close the text: read that way, the quote after s would open a new text and hide the
        // semicolon before the delete.
        bool pg, my; // accepted
    } const cases[] = {
        {"select 'it''s;' as a, empno from emp", true, true},
        {"select empno /* ; it's */ from emp", true, true},
        {"select empno from emp -- ; it's\n", true, true},
        {"select $$a;b$$ as x, empno from emp", true, false},
        {"select $q$it's; $$ $q$ as x, empno from emp", true, false},
        {"select empno /* a /* b */ ; */ from emp", true, false},
        {"select empno from emp /*! ; delete from marks */", true, false},
        {"select E'it\\'s; x' as a, empno from emp", true, false},
        {"select E'it\\'s' as a, empno from emp; delete from marks", false, false},
        {"select empno from emp; delete from marks", false, false},
        {"select $$it's$$ as x, empno from emp; delete from marks", false, false},
    };
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        // A name per case, since accepted cases leave their iviews behind; the count for a refused
        // case then looks at its own name alone.
        const QString name = "one" + QString::number(++k);
        const QString result = Create(name, QString::fromUtf8(c.sql), "");
        if (IsPg() ? c.pg : c.my) {
            EXPECT_EQ(result, "");
        } else {
            EXPECT_NE(result, "");
            EXPECT_EQ(Count("select * from zir_iviewmain where header1 = '" + name + "'"), 0);
        }
    }
    EXPECT_TRUE(LogText().contains("The iview's SQL must be one statement"));
}

TEST_P(CreateIviewTest, DynamicFilterIsRemovedForTheRunOnly)
{
    // The text around the filter must be valid without it: what runs ends in "where 1 = 1 ", while
    // the stored script keeps the braces.
    const QString sql = "select empno from emp where 1 = 1 {DynamicFilter branch}";
    ASSERT_EQ(Create("dyn", sql, ""), "");
    EXPECT_EQ(Value("select scripttext from zir_iviewsql"), sql + "\r\n");
    // The marker is found in any letter case and cut from brace to brace. The blanks on both sides
    // of the first one stay, hence the two blanks between a and b.
    EXPECT_EQ(TCreateIview::ChangeSQLForDynamicFilter("a {dynamicfilter x} b {DYNAMICFILTER y}c"), "a  b c");
    // The brace in front of the marker does not count as its end, so the filter is unclosed and
    // the call throws.
    EXPECT_THROW(TCreateIview::ChangeSQLForDynamicFilter("a } {dynamicfilter x"), EQvError);
}

TEST_P(CreateIviewTest, InsideTheCallersTransaction)
{
    dbm->StartTransaction("app");
    std::unique_ptr<TXDS> x(dbm->GetXDS(nullptr));
    x->SetSqlText("insert into marks (id) values (1)");
    x->execsql();
    // PostgreSQL refuses further statements in a transaction after an error until something is
    // rolled back. The steps below can work only if the failed create undoes its own part and
    // leaves the caller's transaction open.
    EXPECT_NE(Create("bad", "select nosuch from emp", ""), "");
    EXPECT_TRUE(dbm->InTransaction());
    ASSERT_EQ(Create("good", "select empno from emp", ""), "");
    EXPECT_TRUE(dbm->InTransaction());
    x->SetSqlText("insert into marks (id) values (2)");
    x->execsql();
    dbm->Commit("app");
    // Both rows count: the first was written before the failure, so undoing the failed create must
    // not reach back to it.
    EXPECT_EQ(Count("select * from marks"), 2);
    EXPECT_EQ(Select("select iname from zir_iviewmain"), QList<QStringList>({{"good"}}));
}

TEST_P(CreateIviewTest, DesignerRebuildWritesTheRuntimeRows)
{
    ASSERT_EQ(Create("empiv", kSql, "fromdate=d,branch=c"), "");
    TCreateIviewStructure r(store.get());
    r.TblPrefix = "zir_";
    r.servicename = "CreateStruct_zir";
    r.CreateAndSaveIviewStructure("empiv", "t");
    ASSERT_EQ(r.errormsg, "");
    const char* const tables[] = {"iviewmain", "iviewcols", "iviewbuttons", "iviewcomps", "iviewparams", "iviewsql"};
    QList<QList<QStringList>> rows;
    // Sorting by the first two columns gives the snapshots a fixed order, so they can be compared
    // with a later read.
    for (const char* t : tables)
        rows << Select(QString("select * from ") + t + " order by 1, 2");
    // The indexes follow the order of the table list: 1 is iviewcols with three result columns, 2
    // is iviewbuttons with six buttons and the caption row. Reordering the list breaks these two
    // checks.
    EXPECT_EQ(rows[1].size(), 3);
    EXPECT_EQ(rows[2].size(), 7);
    TIViewTables again(store.get());
    // The node belongs to the document held by r, so r has to outlive this store. Writing the
    // rebuilt document once more must give the rows of the snapshot.
    again.enode = r.Document()->DocumentElement();
    again.InsertIntoIViewTables();
    for (int i = 0; i < int(std::size(tables)); ++i)
        EXPECT_EQ(Select(QString("select * from ") + tables[i] + " order by 1, 2"), rows[i]) << tables[i];
    EXPECT_EQ(Count("select * from qvpages where name = :n", {"PageIvempiv"}), 1);
}

TEST_P(CreateIviewTest, TheDocumentRoute)
{
    TCreateIview c(store.get());
    ASSERT_EQ(c.CreateIviewXML("xiv", "X one", kSql, "fromdate=d,branch=c", "True"), "");
    const IXMLDocument doc = store->GetStructure("iviews", "xiv", "", "");
    QStringList names;
    for (const TXMLNode& n : doc->DocumentElement().ChildNodes())
        names << n.NodeName() + ":" + n.Attributes("cat") + ":" + n.Attributes("ord");
    // An attribute that is not set reads as empty text, so the last part is blank for all but the
    // parameters, which are numbered from 1 in the order of their text.
    EXPECT_EQ(names, QStringList({"iview:iview:", "comps:comps:", "row1:sql:", "fromdate:params:1", "branch:params:2",
                                  "empno:querycol:", "ename:querycol:", "salary:querycol:"}));
    EXPECT_EQ(Select("select rname from qvuseraccess where sname = :n order by rname", {"xiv"}),
              QList<QStringList>({{"admin"}, {"sales"}}));
    EXPECT_EQ(Count("select * from qvpages where name = :n", {"PageIvxiv"}), 1);
    EXPECT_EQ(Count("select * from iviewcols where iname = :n", {"xiv"}), 3);

    TCreateIview again(store.get());
    // Unlike the designer rows, an existing document takes the new caption, numbers the parameters
    // by their place in the new text, so region is 2, and keeps fromdate although the new text no
    // longer names it.
    ASSERT_EQ(again.CreateIviewXML("xiv", "X two", "select empno, joined from emp", "branch=c,region=d", "t"), "");
    const IXMLDocument doc2 = store->GetStructure("iviews", "xiv", "", "");
    const TXMLNode root = doc2->DocumentElement();
    EXPECT_EQ(root.ChildNodes().FindNode("iview").ChildNodes().FindNode("a2").Text(), "X two");
    const TXMLNode a2 = root.ChildNodes().FindNode("row1").ChildNodes().FindNode("a2");
    // One child means that the old SQL line was replaced; a new line added after it would give
    // two.
    ASSERT_EQ(a2.ChildNodes().Count(), 1);
    EXPECT_EQ(a2.ChildNodes().Nodes(0).Text(), "select empno, joined from emp");
    EXPECT_EQ(root.ChildNodes().FindNode("region").Attributes("ord"), "2");
    EXPECT_TRUE(root.ChildNodes().FindNode("fromdate"));
    EXPECT_TRUE(root.ChildNodes().FindNode("joined"));
    // Access rows and the page are not doubled by the second store.
    EXPECT_EQ(Count("select * from qvuseraccess where sname = :n", {"xiv"}), 2);
    EXPECT_EQ(Count("select * from qvpages"), 1);
}

TEST_P(CreateIviewTest, TheActionEnginesDeleteIviewRemovesWhatTheDocumentRouteMade)
{
    for (const char* name : {"xiv", "keep"}) {
        // Both iviews come from the same texts, so the name is all that tells their rows apart
        // when one is deleted.
        TCreateIview c(store.get());
        ASSERT_EQ(c.CreateIviewXML(name, "X", kSql, "fromdate=d,branch=c", "True"), "");
    }
    const auto counts = [this](const QString& name) {
        // Counting distinct names gives 1 for a stored document however many rows it takes up.
        return QList<int>{Count("select distinct name from iviews where name = :n", {name}),
                          Count("select * from qvuseraccess where sname = :n", {name}),
                          Count("select * from qvpages where name = :n", {"PageIv" + name}),
                          Count("select * from iviewcols where iname = :n", {name})};
    };
    // The parentheses keep the commas in the braces from being read as macro arguments. The
    // numbers are one document, two roles, one page and three columns.
    ASSERT_EQ(counts("xiv"), (QList<int>{1, 2, 1, 3}));
    TDoCoreAction engine(store.get());
    EXPECT_EQ(engine.DeleteIview("xiv"), "") << LogText().toStdString();
    EXPECT_EQ(counts("xiv"), (QList<int>{0, 0, 0, 0}));
    EXPECT_EQ(counts("keep"), (QList<int>{1, 2, 1, 3})) << "another iview is left alone";
}

TEST_P(CreateIviewTest, TheDocumentRouteStoresNothingForAFailingSql)
{
    TCreateIview c(store.get());
    EXPECT_NE(c.CreateIviewXML("xbad", "X", "select nosuch from emp", "", "t"), "");
    EXPECT_EQ(Count("select * from iviews"), 0);
    EXPECT_EQ(Count("select * from qvuseraccess"), 0);
}

TEST_P(CreateIviewTest, TheDocumentRoutesEdgeCases)
{
    struct {
        const char* name;
        const char* defpage;
        // Whether a page is expected: "T" and "TRUE" ask for one, "yes" and an empty text do not.
        bool page;
    } const pages[] = {{"x1", "T", true}, {"x2", "TRUE", true}, {"x3", "yes", false}, {"x4", "", false}};
    for (const auto& c : pages) {
        TCreateIview x(store.get());
        ASSERT_EQ(x.CreateIviewXML(c.name, "X", "select empno from emp", "", c.defpage), "");
        EXPECT_EQ(Count("select * from qvpages where name = :n", {QString("PageIv") + c.name}), c.page ? 1 : 0)
            << c.defpage;
    }
    dbm->gf->userroles = "a,,b";
    TCreateIview roles(store.get());
    ASSERT_EQ(roles.CreateIviewXML("x5", "X", "select empno from emp", "", "f"), "");
    // Roles are taken up to the first empty entry, so "a,,b" gives access to a and none to b.
    EXPECT_EQ(Select("select rname from qvuseraccess where sname = :n", {"x5"}), QList<QStringList>({{"a"}}));
    // An entry named like an element of the document is skipped but counted; a result column
    // named like a parameter element gets no column element.
    TCreateIview named(store.get());
    // Just branch is bound in the SQL; the other two entries are there for their names. iview uses
    // up number 1, so ename gets 2 and branch 3.
    ASSERT_EQ(named.CreateIviewXML("x6", "X", "select empno, ename from emp where branch = :branch",
                                   "iview=c,ename=c,branch=c", "f"),
              "");
    const IXMLDocument doc = store->GetStructure("iviews", "x6", "", "");
    const TXMLNode root = doc->DocumentElement();
    EXPECT_EQ(root.ChildNodes().FindNode("iview").Attributes("cat"), "iview");
    EXPECT_EQ(root.ChildNodes().FindNode("ename").Attributes("cat"), "params");
    EXPECT_EQ(root.ChildNodes().FindNode("ename").Attributes("ord"), "2");
    EXPECT_EQ(root.ChildNodes().FindNode("branch").Attributes("ord"), "3");
    EXPECT_EQ(root.ChildNodes().FindNode("empno").Attributes("cat"), "querycol");
    // ename stays a parameter element, which leaves empno as the one column row and ename and
    // branch as the two parameter rows.
    EXPECT_EQ(Count("select * from iviewcols where iname = :n", {"x6"}), 1);
    EXPECT_EQ(Count("select * from iviewparams where iname = :n", {"x6"}), 2);
}

INSTANTIATE_TEST_SUITE_P(Servers, CreateIviewTest, ::testing::Values("PG", "MY"));

} // namespace
