// Validating and saving through the data-entry form on both test servers, with the caller
// holding the database transaction.
#include "EntryServerTest.h"

#include "DisplaySeparators.h"
#include "Format.h"

namespace {

using DbCallSave = EntryServerTest;

// Saves Submit's default record: D1, 12.5 and the rows a/1, b/2, c/3. The counts rely on t and g
// being empty at the start.
TEST_P(DbCallSave, HeaderAndThreeRowsAreSavedAndTheStoreEmptied)
{
    auto f = MakeForm();
    Submit(*f);
    EXPECT_EQ(SaveThroughCaller(*f), "");
    EXPECT_EQ(f->ErrorStr, "");
    // The id is spliced into the queries below, so the test stops here if the save did not set
    // one.
    ASSERT_GT(f->LastSavedId, 0);
    EXPECT_EQ(Count("t"), "1");
    EXPECT_EQ(Count("g"), "3");
    EXPECT_EQ(DbAdmin->Scalar("select docno from t where tid=" + Id(f->LastSavedId)), "D1");
    EXPECT_EQ(Count("g", "item='c' and grow=3"), "1");
    // The new id is also published as the parser variable recordid, where expressions can read it
    // after the save.
    EXPECT_EQ(f->Parser->GetVarValue("recordid"), Id(f->LastSavedId));
    // LastSavedId belongs to the form and not to the store, so it is still readable after the
    // store has been emptied.
    EXPECT_EQ(f->StoreData->FieldCount(), 0) << "ClearFields empties the store after a save";
}

TEST_P(DbCallSave, ComputedFieldsAreFilledByTheValidationPass)
{
    auto f = MakeForm();
    // dbl has no column in t, so the store is the only place to check it and must not be cleared.
    f->ClearFields = false;
    // dbl is not submitted. The validation pass computes amt*2 from the default amount: 12.5 * 2 =
    // 25.
    Submit(*f, {"a"});
    SaveThroughCaller(*f);
    ASSERT_EQ(f->ErrorStr, "");
    EXPECT_EQ(f->StoreData->GetFieldValue("dbl", 1), "25");
}

// An application whose settings make "." the digit-group separator: its user types 12,5, the
// form computes with it, and the server stores 12.5 (both servers). The display's separators go
// back with the next session's settings, as they do here.
TEST_P(DbCallSave, ADecimalTypedWithTheDisplaysCommaIsStoredAsItsNumber)
{
    // Made before the form and the submit, so that the typed text is read with these separators.
    // The guard puts the old ones back when the test ends.
    const TScopedDotGroupSeparator dot(*Session->gf);
    ASSERT_EQ(FormatSettings().DecimalSeparator, u',');
    auto f = MakeForm();
    f->ClearFields = false;
    // The amount is given as literal text instead of Submit's default. Read as a decimal comma it
    // is 12.5 and dbl is 25; with the comma dropped as a group separator it would be 125 and dbl
    // 250.
    Submit(*f, {"a"}, "D1", "12,5");
    EXPECT_EQ(SaveThroughCaller(*f), "");
    ASSERT_EQ(f->ErrorStr, "");
    EXPECT_DOUBLE_EQ(DbAdmin->Scalar("select amt from t where tid=" + Id(f->LastSavedId)).toDouble(), 12.5);
    EXPECT_EQ(f->StoreData->GetFieldValue("dbl", 1), "25");
}

// One refused save. error is expected both as the returned text and in ErrorStr; an empty qty2
// means that the quantities Submit gives are used.
struct TFailCase {
    const char* name;
    QStringList items;
    QString docno, amt, qty2, error;
};

TEST_P(DbCallSave, ValidationFailuresWriteNothing)
{
    // Each case breaks one rule of the structure: an empty docno, an amount below zero, an empty
    // item, and a quantity of 150 against the expression qty < 100. The blank item still counts as
    // row 2 because it is submitted between a and c and has a quantity.
    const std::vector<TFailCase> cases = {
        {"empty header field", {"a", "b"}, "", "1", "", "Doc No cannot be left empty"},
        {"negative amount", {"a"}, "D1", "-3", "", "Amount cannot be negative"},
        {"empty grid field", {"a", "", "c"}, "D1", "1", "", "Item cannot be left empty in row 2"},
        {"validation expression", {"a", "b"}, "D1", "1", "150", "Qty is not valid in row 2"},
    };
    for (const TFailCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = MakeForm();
        Submit(*f, c.items, c.docno, c.amt);
        // Submit always sends the row number as quantity, so it cannot produce 150. The first form
        // is thrown away and the fields are sent one by one; pwd is left out, which its definition
        // allows.
        if (!c.qty2.isEmpty()) {
            // qty of row 2 again: a new form numbers from scratch, so submit the rows afresh.
            f = MakeForm();
            f->SubmitValue("docno", c.docno, "", 0, 0, 0);
            f->SubmitValue("amt", c.amt, "", 0, 0, 0);
            f->SubmitValue("item", "a", "", 0, 0, 0);
            f->SubmitValue("qty", "1", "", 0, 0, 0);
            f->SubmitValue("item", "b", "", 0, 0, 0);
            f->SubmitValue("qty", c.qty2, "", 0, 0, 0);
        }
        EXPECT_EQ(SaveThroughCaller(*f), c.error);
        EXPECT_EQ(f->ErrorStr, c.error);
        EXPECT_EQ(f->StoreData->FieldCount(), 0) << "a failed validation clears the store";
        // The tables are shared by all cases, so a zero here also covers the cases before it.
        EXPECT_EQ(Count("t"), "0");
        EXPECT_EQ(Count("g"), "0");
    }
}

TEST_P(DbCallSave, AFailedTransactionIsDescribedWithThePasswordMasked)
{
    auto f = MakeForm();
    // The amount of -1 is there only to make the validation fail, since the description is checked
    // after a refused save.
    Submit(*f, {"a"}, "D1", "-1");
    SaveThroughCaller(*f);
    EXPECT_TRUE(f->TransDetails.contains("docno = D1  ")) << f->TransDetails.toStdString();
    EXPECT_TRUE(f->TransDetails.contains("pwd = ****  "));
    EXPECT_FALSE(f->TLines->Text().contains("hush"));
    EXPECT_EQ(f->TLines->Strings(0), "sinv,tester,1,0");

    auto g = MakeForm();
    // ErrorDisplay chooses what is described and in which order. DocNo finds docno in spite of its
    // case, transid is accepted although it is no field of the structure, and pwd stays masked.
    // The quote in D'1 is doubled, giving 'D''1'.
    g->ErrorDisplay = "DocNo,transid,pwd";
    Submit(*g, {"a"}, "D'1", "-1");
    SaveThroughCaller(*g);
    EXPECT_EQ(g->TransDetails, ">>docno='D''1', transid='sinv', pwd='****'");
}

// The script's aftersavestatus decides the outcome once the record is written. A leading
// underscore makes the rest a message to return and the save stands, "T" is a silent success, and
// other text such as "bad" is thrown as an error.
TEST_P(DbCallSave, AfterSaveStatus)
{
    struct TCase {
        QString status, result, error;
        int rows;
    };
    const std::vector<TCase> cases = {
        {"_Saved as D1", "Saved as D1", "", 1},
        {"T", "", "", 1},
        {"bad", "", "bad", 0},
    };
    // Running total over the cases, as they share one database: 1 after the first, 2 after the
    // second, and still 2 after the failed one.
    int expected = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        auto f = MakeForm();
        // The script lines go into the structure that MakeForm has just built, and before the save
        // that evaluates them.
        f->structdef->ExprSetList->Add("{aftersave}");
        f->structdef->ExprSetList->Add("aftersavestatus := {" + c.status + "}");
        Submit(*f, {"a"});
        if (c.error.isEmpty()) {
            EXPECT_EQ(SaveThroughCaller(*f), c.result);
        } else {
            try {
                SaveThroughCaller(*f);
                ADD_FAILURE() << "no exception";
            } catch (const EDatabaseError& e) {
                EXPECT_EQ(e.Message(), c.error);
            }
        }
        expected += c.rows;
        EXPECT_EQ(Count("t"), QString::number(expected)) << "the caller's rollback leaves no row of a failed save";
    }
}

TEST_P(DbCallSave, ASaveOutsideATransactionIsRefusedExceptOnMySql)
{
    auto f = MakeForm();
    Submit(*f, {"a"});
    // Validation is run on its own and must pass first, so that a refusal below can only come from
    // SaveData. SaveThroughCaller is of no use here because it opens a transaction.
    f->DataValidate("s", true);
    ASSERT_EQ(f->ErrorStr, "");
    if (Pg) {
        try {
            f->SaveData();
            ADD_FAILURE() << "no exception";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), "Database issue. Please resave the transaction.");
        }
    } else {
        // The MariaDB test server goes by the type name "mysql", and there the save is accepted
        // without an open transaction.
        EXPECT_EQ(Session->Connection->DbType, "mysql");
        EXPECT_NO_THROW(f->SaveData());
    }
}

// Adds the two tables of a tree called "acc" to the entry fixture. The form derives their names
// from the tree attribute, acc giving acctree and acctreelink, so the names here must follow that
// pattern. primaryfield makes docno the name of the node.
class DbCallTree : public EntryServerTest {
protected:
    void CreateTables() override
    {
        EntryServerTest::CreateTables();
        const QString n = Num();
        DbAdmin->Exec("create table acctree (acctreeid " + n + "(16), name varchar(30), transid varchar(20), "
                      "transdesc varchar(30), treeorder varchar(10), treelevel varchar(10), transidname varchar(30), "
                      "parent varchar(20), gori varchar(1), ptable varchar(30), pfield varchar(30), recordid "
                      "varchar(20))");
        DbAdmin->Exec("create table acctreelink (childid " + n + "(16), parentid " + n + "(16))");
    }
    const QString tree = QStringLiteral(" tree=\"acc\" primaryfield=\"docno\"");
};

TEST_P(DbCallTree, ADuplicateTreeNodeIsRefusedAndTheRollbackLeavesNoRow)
{
    auto f = MakeForm(QString(), tree);
    ASSERT_TRUE(f->TreeObj);
    EXPECT_EQ(f->TreeObj->TreeTable, "acctree");
    EXPECT_EQ(f->TreeObj->TreeLink, "acctreelink");
    Submit(*f, {"a"}, "Cash");
    SaveThroughCaller(*f);
    ASSERT_EQ(f->ErrorStr, "");
    EXPECT_EQ(Count("acctree", "name='Cash'"), "1");

    auto g = MakeForm(QString(), tree);
    // CASH differs from the stored Cash only in case and still counts as a duplicate.
    Submit(*g, {"a"}, "CASH");
    try {
        SaveThroughCaller(*g);
        ADD_FAILURE() << "no exception";
    } catch (const EQvError& e) {
        EXPECT_EQ(e.Message(), "Unable to Create Node");
    }
    // Header, grid row and node each stay at one, the first form's. The node is made inside the
    // caller's transaction, so its failure undoes the whole second record.
    EXPECT_EQ(Count("t"), "1");
    EXPECT_EQ(Count("g"), "1");
    EXPECT_EQ(Count("acctree"), "1");
}

TEST_P(DbCallTree, DeletingARecordRemovesItsNodeUnlessTheNodeHasChildren)
{
    auto f = MakeForm(QString(), tree);
    Submit(*f, {"a"}, "Cash");
    SaveThroughCaller(*f);
    ASSERT_EQ(f->ErrorStr, "");
    const double cash = f->LastSavedId;
    // The node's id is read by name because it is not the record id. It is kept as text since it
    // is only spliced into the statements below.
    const QString node = DbAdmin->Scalar("select acctreeid from acctree where name='Cash'");
    ASSERT_NE(node, Id(cash)) << "the node has an id of its own";

    // A child node under Cash, with its link row.
    DbAdmin->Exec("insert into acctree (acctreeid, name, parent, gori, recordid) values (900001, 'Till', " + node
                  + ", 'i', '900002')");
    DbAdmin->Exec("insert into acctreelink (childid, parentid) values (900001, " + node + ")");
    auto d = MakeForm(QString(), tree);
    try {
        // The refusal is thrown out of DeleteData, and InTransaction rolls back before passing it
        // on, which is why the record is still in t afterwards.
        InTransaction([&] { d->DeleteData(cash); });
        ADD_FAILURE() << "a node with children was deleted";
    } catch (const EQvError& e) {
        EXPECT_EQ(e.Message(), "Unable to delete Node. Children Exists");
    }
    EXPECT_EQ(Count("t"), "1");

    // Both the link and the child row go, so Cash has no children left by either table and the
    // same delete now succeeds.
    DbAdmin->Exec("delete from acctreelink");
    DbAdmin->Exec("delete from acctree where acctreeid=900001");
    auto e = MakeForm(QString(), tree);
    InTransaction([&] { e->DeleteData(cash); });
    EXPECT_EQ(Count("t"), "0");
    EXPECT_EQ(Count("acctree"), "0") << "the record's node goes with it";
}

TEST_P(DbCallSave, PostSaveNumbersAreDrawnIntoTheStoreAndTheSavedRow)
{
    auto f = MakeForm();
    // PostAutoGenNumbers is called after the save and writes into the store too, so the values
    // must still be there.
    f->ClearFields = false;
    Submit(*f, {"a"});
    SaveThroughCaller(*f);
    ASSERT_EQ(f->ErrorStr, "");
    const double id = f->LastSavedId;
    DbAdmin->Exec("insert into sequence values (1, 'INV/', 'sinv', 'docno', 'T', 'invoices', 41, '', 4)");
    gf->AutoGenData = std::make_unique<TAutoGenList>();
    // Adds one pending number for row 1 of the saved record; kind ends up in RType. The list takes
    // ownership of the record.
    const auto pending = [&](const char* field, const char* kind) {
        auto a = std::make_unique<TAutoGenRec>();
        a->Transid = QStringLiteral("sinv");
        a->FieldName = QString::fromLatin1(field);
        a->TableName = QStringLiteral("t");
        a->Prefix = QStringLiteral("INV/");
        a->RType = QString::fromLatin1(kind);
        a->RecordId = id;
        a->Rowno = 1;
        a->Active = true;
        gf->AutoGenData->push_back(std::move(a));
    };
    // Two numbers are pending under the same prefix, but only the one with an empty kind is drawn.
    // Had the "mod" one been drawn too, pwd would have changed and the counter would stand at 43,
    // not 42.
    pending("pwd", "mod");
    pending("docno", "");
    InTransaction([&] { f->PostAutoGenNumbers(); });
    EXPECT_EQ(DbAdmin->Scalar("select docno from t where tid=" + Id(id)), "INV/0041");
    EXPECT_EQ(f->StoreData->GetFieldValue("docno", 1), "INV/0041");
    EXPECT_EQ(DbAdmin->Scalar("select lastno from sequence").toDouble(), 42);
    EXPECT_EQ(DbAdmin->Scalar("select pwd from t where tid=" + Id(id)), "hush") << "a number of kind mod is not drawn here";
    gf->AutoGenData.reset();
}

TEST_P(DbCallSave, ScriptCursorsBindTheFieldsOfTheActiveRow)
{
    auto f = MakeForm();
    Submit(*f);
    SaveThroughCaller(*f);
    ASSERT_EQ(f->ErrorStr, "");
    // The first form put a/1, b/2 and c/3 into g. The second is only filled and not saved: it
    // supplies the active row from which :item is bound.
    auto g = MakeForm();
    Submit(*g, {"a", "b", "c"});
    // Row 2 of the form holds item b, so the query finds the saved row with quantity 2.
    g->Validate->ActualRowNo = 2;
    TEVAL& p = *g->Parser;
    ASSERT_TRUE(p.Evaluate("firesql({q1}, {select qty from g where item = :item})")) << p.ErrorMsg.toStdString();
    ASSERT_TRUE(p.Evaluate("sqlget({q1}, {qty})"));
    EXPECT_EQ(p.Value.toDouble(), 2) << "item of row 2 is b";
    ASSERT_TRUE(p.Evaluate("sqlreccount({q1})"));
    EXPECT_EQ(p.Value, "1");
    ASSERT_TRUE(p.Evaluate("findrecord({q1}, {qty}, {2})"));
    EXPECT_EQ(p.Value, "T");
    // A value that is not found is an ordinary answer, "F", and the evaluation itself still
    // succeeds.
    ASSERT_TRUE(p.Evaluate("findrecord({q1}, {qty}, {5})"));
    EXPECT_EQ(p.Value, "F");
    // The same name runs again on another row.
    g->Validate->ActualRowNo = 3;
    ASSERT_TRUE(p.Evaluate("firesql({q1}, {select qty from g where item = :item})"));
    ASSERT_TRUE(p.Evaluate("sqlget({q1}, {qty})"));
    EXPECT_EQ(p.Value.toDouble(), 3);
}

TEST_P(DbCallSave, SetSequenceChoosesTheSequenceOfTheFieldsNumbers)
{
    // Two sequences for the same field: A/ is the active one at 5, B/ is inactive at 20. Numbers
    // are padded to three digits, hence A/005 and B/020.
    DbAdmin->Exec("insert into sequence values (1, 'A/', 'sinv', 'docno', 'T', 'main', 5, '', 3), "
                  "(2, 'B/', 'sinv', 'docno', 'F', 'branch', 20, '', 3)");
    auto f = MakeForm();
    TEVAL& p = *f->Parser;
    // Only looks at the next number: the last check of this test gets A/005 again, so the counter
    // has not moved.
    EXPECT_EQ(f->StoreData->GetLastNo("docno", true), "A/005");
    ASSERT_TRUE(p.Evaluate("setsequence({docno}, {b/})"));
    EXPECT_EQ(p.Value, "T");
    EXPECT_EQ(f->StoreData->GetLastNo("docno", true), "B/020") << "prefixes compared without case";
    ASSERT_TRUE(p.Evaluate("setextsequence({other}, {docno}, {A/})"));
    EXPECT_EQ(f->StoreData->GetLastNo("docno", true), "B/020") << "another structure's numbers are not this form's";
    // SINV matches the form's own structure without regard to case, whereas "other" above was
    // ignored.
    ASSERT_TRUE(p.Evaluate("setextsequence({SINV}, {docno}, {})"));
    EXPECT_EQ(f->StoreData->GetLastNo("docno", true), "A/005") << "an empty prefix: the active sequence again";
}

// A TEST_P body runs only through an instantiation of its own suite, so the tree fixture needs its
// own line.
INSTANTIATE_TEST_SUITE_P(Servers, DbCallSave, ::testing::Values("PG", "MY"));
INSTANTIATE_TEST_SUITE_P(Servers, DbCallTree, ::testing::Values("PG", "MY"));

} // namespace
