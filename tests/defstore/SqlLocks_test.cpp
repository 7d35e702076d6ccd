// SQL results as XML, structure locks and the session utilities of the store, against the
// PostgreSQL and MariaDB of scripts/test-servers.

#include "StoreFixture.h"

#include "Errors.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"

namespace {

// Adds a table t with the ids 5, 10 and 20. Row 10 has a null name and row 20 a null date and
// price, which gives the tests nulls of several types.
class SqlTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // A skip in the base SetUp returns from that function only. Without this check the lines
        // below would use DbAdmin before it was made.
        if (IsSkipped())
            return;
        // The statements differ in the names of the floating point and date types; float in
        // PostgreSQL is the same double precision as double in MariaDB.
        DbAdmin->Exec(IsPg() ? "create table t (id integer, amount float, name varchar(20), d timestamp, price "
                               "numeric(10,2))"
                             : "create table t (id integer, amount double, name varchar(20), d datetime, price "
                               "numeric(10,2))");
        DbAdmin->Exec("insert into t values (5, 1.5, 'five', '2024-03-01 10:00:00', 1.25), "
                      "(10, 2.5, null, '2024-03-02 11:00:00', 2.50), (20, 3.5, 'twenty', null, null)");
    }

    // The id texts of the rows in the data element, in document order, so a query needs an order
    // by for a stable comparison.
    static QStringList Ids(const IXMLDocument& d)
    {
        QStringList ids;
        const TXMLNode data = d->DocumentElement().ChildNodes().FindNode("data");
        for (const TXMLNode& row : data.ChildNodes())
            ids << row.ChildNodes().FindNode("id").Text();
        return ids;
    }
};

} // namespace

// Each test runs once per server; the fixture reads the parameter through IsPg and picks its SQL
// by it.
INSTANTIATE_TEST_SUITE_P(Servers, SqlTest, ::testing::Values("PG", "MY"));

TEST_P(SqlTest, AQueryGivesTheSchemaWithTypeLettersAndTheRows)
{
    // The value 6 is bound to :a as a number, which leaves out row 5 and keeps rows 10 and 20.
    IXMLDocument d = store->ExecSQL("select id, amount, name, d, price from t where id > :a order by id", "6", "n",
                                    true);
    const TXMLNode root = d->DocumentElement();
    ASSERT_EQ(root.ChildNodes().Count(), 2);
    const TXMLNode schema = root.ChildNodes().Nodes(0);
    EXPECT_EQ(schema.NodeName(), "schema");
    QStringList types;
    for (const TXMLNode& c : schema.ChildNodes())
        types << c.NodeName() + ":" + c.Attributes("type");
    // Exact decimals arrive as high-precision BCD: "c".
    EXPECT_EQ(types, QStringList({"id:n", "amount:n", "name:c", "d:d", "price:c"}));
    // A schema element carries its type as an attribute and has no content of its own.
    EXPECT_FALSE(schema.ChildNodes().Nodes(0).HasChildNodes());
    const TXMLNode data = root.ChildNodes().Nodes(1);
    EXPECT_EQ(data.NodeName(), "data");
    ASSERT_EQ(data.ChildNodes().Count(), 2);
    const TXMLNode first = data.ChildNodes().Nodes(0);
    EXPECT_EQ(first.NodeName(), "row");
    // Row 10 has a null name and still gives five elements, so a reader can rely on finding each
    // selected column.
    EXPECT_EQ(first.ChildNodes().Count(), 5);
    EXPECT_EQ(first.ChildNodes().FindNode("id").Text(), "10");
    EXPECT_EQ(first.ChildNodes().FindNode("name").Text(), "") << "a null is an empty element";
    EXPECT_FALSE(first.ChildNodes().FindNode("name").HasChildNodes());
    EXPECT_EQ(data.ChildNodes().Nodes(1).ChildNodes().FindNode("name").Text(), "twenty");

    // With the last argument false the data element is left out altogether. With true and no
    // matching row it is there but empty, so the two cases can be told apart.
    IXMLDocument schemaOnly = store->ExecSQL("select id from t", "", "", false);
    EXPECT_EQ(schemaOnly->XML(), "<root><schema><id type=\"n\"/></schema></root>");
    IXMLDocument noRows = store->ExecSQL("select id from t where id < 0", "", "", true);
    EXPECT_EQ(noRows->XML(), "<root><schema><id type=\"n\"/></schema><data/></root>");
}

TEST_P(SqlTest, ValuesBindByPositionUntilTheFirstEmptyOne)
{
    const QString sql = "select id from t where id = :a or id = :b order by id";
    // The letters run parallel to the values: "10,20" with "nn" binds 10 to :a and 20 to :b, both
    // as numbers.
    EXPECT_EQ(Ids(store->ExecSQL(sql, "10,20", "nn", true)), QStringList({"10", "20"}));
    // Binding stops at the gap between the commas: :a gets 10, the 20 behind the gap is never
    // reached, and only row 10 matches.
    EXPECT_EQ(Ids(store->ExecSQL(sql, "10,,20", "nnn", true)), QStringList({"10"}));
    EXPECT_EQ(Ids(store->ExecSQL("select id from t where name = :n", "five", "c", true)), QStringList({"5"}));
}

TEST_P(SqlTest, OtherStatementsAreExecutedAndGiveABareRoot)
{
    // The first value goes with c and the second with n, so :n gets the text "changed" and :i the
    // number 5.
    IXMLDocument d = store->ExecSQL("update t set name = :n where id = :i", "changed,5", "cn", true);
    EXPECT_EQ(d->XML(), "<root/>");
    EXPECT_EQ(DbAdmin->Scalar("select name from t where id = 5"), "changed");
    // Only "select " followed by a blank, in any case, is a query.
    EXPECT_EQ(store->ExecSQL("SELECT id FROM t", "", "", false)->DocumentElement().ChildNodes().Count(), 1);
    // A blank in front, or a line break instead of the blank after the word, makes the text an
    // ordinary statement: it runs without error and its rows are not returned.
    EXPECT_EQ(store->ExecSQL(" select id from t", "", "", true)->XML(), "<root/>");
    EXPECT_EQ(store->ExecSQL("select\nid from t", "", "", true)->XML(), "<root/>");
    EXPECT_THROW(store->ExecSQL("select nothing from nowhere", "", "", true), EQvError);
}

TEST_P(SqlTest, GetOneRecordGivesEveryRowAndGetParamTheNames)
{
    // Despite the name all three rows come back, directly under the root with no schema or data
    // element around them.
    IXMLDocument d = store->GetOneRecord("select id, name from t order by id", "", "", "ignored");
    const TXMLNode root = d->DocumentElement();
    ASSERT_EQ(root.ChildNodes().Count(), 3);
    EXPECT_EQ(root.ChildNodes().Nodes(0).NodeName(), "row");
    EXPECT_EQ(root.ChildNodes().Nodes(2).ChildNodes().FindNode("name").Text(), "twenty");
    EXPECT_EQ(store->GetOneRecord("select id from t where id < :x", "0", "n", "")->XML(), "<root/>");
    // The parameter names become empty elements in the order they appear in the statement; no
    // values are needed.
    EXPECT_EQ(store->GetParam("select id from t where id = :a and name = :b")->XML(), "<root><a/><b/></root>");
}

TEST_P(SqlTest, ALockIsSeenByASecondSessionAndReleasedByItsNumber)
{
    // The lock's owner is a connection number, so the test needs two sessions whose numbers
    // differ.
    auto second = NewAppSession();
    TQvProvider other(second.get());
    ASSERT_NE(dbm->gf->SesCount, second->gf->SesCount);
    // StructLocked also takes the lock: false means it was free and is now held by the caller,
    // true means it was held already.
    EXPECT_FALSE(store->StructLocked("tOrders"));
    EXPECT_FALSE(store->StructLocked("tItems"));
    EXPECT_TRUE(store->StructLocked("tOrders")) << "also from the same session";
    EXPECT_TRUE(other.StructLocked("tOrders"));
    EXPECT_EQ(DbAdmin->Scalar("select cno from structlock where sname = 'tOrders'"),
              QString::number(dbm->gf->SesCount));
    // Locks are released by the number passed, not by the session that calls: the second session
    // frees both locks of the first here. The next two calls then take tOrders for the second
    // session and tItems for the first.
    other.UnLockAllStructs(QString::number(dbm->gf->SesCount));
    EXPECT_FALSE(other.StructLocked("tOrders"));
    EXPECT_FALSE(store->StructLocked("tItems"));
    other.UnLockStruct("tOrders");
    EXPECT_FALSE(store->StructLocked("tOrders"));
    // The name has 37 characters. When the lock row cannot be written the answer is true, the same
    // as for a lock held by another.
    EXPECT_TRUE(store->StructLocked("tThisNameIsLongerThanTwentyCharacters")) << "refused by the column";
}

TEST_P(SqlTest, ChangingStatementsAreReportedWhileSwitchedOn)
{
    QStringList seen;
    // The text is trimmed so that blanks or line ends around the reported statement do not matter
    // to the comparison.
    store->UpdateChanges = [&seen](const QString& sql) { seen << sql.trimmed(); };
    store->SetUpdateChanges(true);
    store->ExecSQL("update t set name = 'x' where id = 5", "", "", false);
    store->SetUpdateChanges(false);
    // This statement runs like the first but after the switch is off, so it must not appear in the
    // list.
    store->ExecSQL("update t set name = 'y' where id = 5", "", "", false);
    EXPECT_EQ(seen, QStringList({"update t set name = 'x' where id = 5"}));
}

TEST_P(SqlTest, PlaceholdersAnswerNothing)
{
    // The record id can be given as a number or as text; both overloads give the same answer.
    EXPECT_FALSE(store->CheckExistanceInTransControl(1.0, "t"));
    EXPECT_FALSE(store->CheckExistanceInTransControl("1", "t"));
    EXPECT_FALSE(store->GetUsers());
    EXPECT_FALSE(store->CheckStructureAccess("a", "b"));
    // ViewAttachments reads the structure's attachment table ("a" + "attach"), which is missing.
    EXPECT_ANY_THROW(store->ViewAttachments("s", "a", "1", "f"));
    // This is the overload with three arguments, which answers false; the overloads that store
    // pictures are tested with the file tables.
    EXPECT_FALSE(store->SaveImage("a", "b", 1.0));
    // Meant for Oracle: elsewhere its statement fails, which it only traces.
    EXPECT_NO_THROW(store->KillInactiveSession());
}
