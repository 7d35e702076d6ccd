// Saving, loading, deleting and cancelling a transaction on both test servers.
#include "StoreServerTest.h"

namespace {

using StoreSaveLoad = StoreServerTest;

// Three stages share one record: a new save checked in the tables through DbAdmin, a load into a
// second store, and a save of that loaded store. The second store starts empty, so what it returns
// must have come from the database and not from the entries of the first.
TEST_P(StoreSaveLoad, SaveAndReloadGiveEqualValuesIdsAndRows)
{
    auto d = MakeDef();
    auto s = MakeStore(*d);
    Fill(*s, {"a", "b", "c"});
    const double tid = Save(*s);
    ASSERT_GT(tid, 0);
    EXPECT_TRUE(s->NewTrans);
    EXPECT_EQ(s->PrimaryTableId, 0) << "a new transaction's ids reach only the entries";
    EXPECT_EQ(s->GetFieldRec("docno", 1)->RecordId, tid);
    // Kept as the reference for row 2: the table row, the sub-form's parent link, the loaded entry
    // and the saved-again entry are all compared with this id.
    const double g2 = s->GetFieldRec("item", 2)->RecordId;
    EXPECT_GT(g2, 0);
    EXPECT_EQ(Count("t"), "1");
    EXPECT_EQ(Count("g"), "3");
    EXPECT_EQ(Count("s"), "3");
    EXPECT_EQ(DbAdmin->Scalar("select grow from g where gid=" + Id(g2)), "2");
    EXPECT_EQ(DbAdmin->Scalar("select createdby from t"), "tester");
    EXPECT_EQ(DbAdmin->Scalar("select cancel from t"), "F");
    // The sub-form row of grid row 2 points at grid row 2's record.
    EXPECT_EQ(Count("s", "parentrecordid=" + Id(g2) + " and bno='b2'"), "1");

    auto l = MakeStore(*d);
    l->LoadTrans(tid);
    EXPECT_EQ(l->LastSavedRecordId, tid);
    EXPECT_TRUE(l->EntryDocLoaded);
    EXPECT_EQ(l->GetFieldValue("docno", 1), "D1");
    // The amount comes back in the display's notation, so the expected text goes through
    // DisplayDecimal instead of being the literal 12.5.
    EXPECT_EQ(l->GetFieldValue("amt", 1), DisplayDecimal("12.5"));
    EXPECT_EQ(l->GetOldValue("amt", 1), DisplayDecimal("12.5"));
    EXPECT_EQ(l->GetFieldValue("pwd", 1), "hush");
    EXPECT_EQ(l->RowCount(2), 3);
    EXPECT_EQ(l->GetFieldValue("item", 3), "c");
    EXPECT_EQ(l->GetFieldValue("qty", 2), "2");
    EXPECT_EQ(l->GetFieldRec("item", 2)->RecordId, g2);
    EXPECT_EQ(l->GetParentDocId(2, 2), g2);
    // For the header frame the lookup gives the transaction's own id, while frame 2 row 2 above
    // gives the grid record's id.
    EXPECT_EQ(l->GetParentDocId(1, 1), tid);
    EXPECT_EQ(l->GetFieldRec("bno", 2)->ParentRowNo, 2);
    EXPECT_EQ(l->GetFieldValue("oldqty", 2), "2") << "old + a field name takes that field's loaded value";
    // Table g has no oldqty column, yet the load must create an entry for it in each grid row; row
    // 3 shows that this reaches the last one.
    EXPECT_GE(l->GetFieldIndex("oldqty", 3), 0);
    EXPECT_EQ(l->CreatedBy, "tester");
    EXPECT_FALSE(l->Cancelled);

    // Saved again unchanged: updates only, same records.
    Save(*l);
    // The counts stay at 1, 3 and 3. Had the loaded rows been inserted again, they would have
    // doubled, since the tables have no key to refuse them.
    EXPECT_FALSE(l->NewTrans);
    EXPECT_EQ(Count("t"), "1");
    EXPECT_EQ(Count("g"), "3");
    EXPECT_EQ(Count("s"), "3");
    EXPECT_EQ(l->GetFieldRec("item", 2)->RecordId, g2);
}

// Rows 1 to 4 hold a, b, c, e. With b removed, c moves from row 3 to 2 and e from 4 to 3, and the
// records left must be renumbered in the table while keeping their ids.
TEST_P(StoreSaveLoad, DeletingGridRowTwoOfFourRemovesJustThatRecord)
{
    auto d = MakeDef();
    auto s = MakeStore(*d);
    Fill(*s, {"a", "b", "c", "e"}, false);
    const double tid = Save(*s);
    auto l = MakeStore(*d);
    l->LoadTrans(tid);
    // Both ids are read before DeleteRow, because afterwards row 2 means a different record.
    const double g2 = l->GetParentDocId(2, 2);
    const double g3 = l->GetParentDocId(2, 3);
    l->DeleteRow(2, 2);
    Save(*l);
    EXPECT_EQ(Count("g"), "3");
    EXPECT_EQ(Count("g", "gid=" + Id(g2)), "0");
    EXPECT_EQ(DbAdmin->Scalar("select grow from g where gid=" + Id(g3)), "2");
    EXPECT_EQ(DbAdmin->Scalar("select item from g where grow=3"), "e");
    for (int i = 0; i < l->FieldCount(); ++i)
        EXPECT_NE(l->FieldAt(i)->RowNo, -1) << "EndSave drops the deleted entries";
}

// The store is loaded twice on purpose. The id list has 1 + 2 + 2 = 5 entries at first and 1 + 3 +
// 1 = 5 after the outside change, so neither its length nor its first entry reveals that the
// positions found earlier are out of date.
TEST_P(StoreSaveLoad, AReloadOfTheSameLengthFindsTheRowsAtTheirNewPlaces)
{
    auto d = MakeDef();
    auto s = MakeStore(*d);
    Fill(*s, {"a", "b"});
    const double tid = Save(*s);
    auto l = MakeStore(*d);
    l->LoadTrans(tid);
    const double s2 = l->GetParentDocId(3, 2);
    ASSERT_GT(s2, 0);
    ASSERT_EQ(l->RecordIdList->Count(), 5) << "header, two grid rows, two sub-form rows";

    // Elsewhere the transaction lost a sub-form row and gained a grid row: as many entries, the
    // same first one, other places.
    DbAdmin->Exec("delete from s where sid=" + Id(s2));
    // The new grid row gets an id chosen here, so that the checks below can name it, and has no
    // sub-form row of its own.
    DbAdmin->Exec("insert into g (gid, tid, grow, item, qty) values (900001, " + Id(tid) + ", 3, 'c', 3)");
    l->LoadTrans(tid);
    ASSERT_EQ(l->RecordIdList->Count(), 5);
    // The lookup is checked both ways, from row to id and from id to row; for a row or an id that
    // is gone, both answer 0.
    EXPECT_EQ(l->GetParentDocId(2, 3), 900001);
    EXPECT_EQ(l->GetParentRowNo(2, 900001), 3);
    EXPECT_EQ(l->GetParentDocId(3, 2), 0) << "the removed sub-form row is gone";
    EXPECT_EQ(l->GetParentRowNo(3, s2), 0);
}

// Each case alters a filled, unsaved store in setup, runs one action and compares the whole
// message. Saving consults ControlField, while deleting and cancelling consult DeleteControl.
TEST_P(StoreSaveLoad, RefusalTexts)
{
    auto d = MakeDef();
    struct Case {
        const char* what;
        std::function<void(TStoreData&)> setup;
        std::function<void(TStoreData&)> act;
        const char* message;
    };
    const auto save = [](TStoreData& s) { s.StoreTrans(); };
    // The id is read when the action runs, so the "delete exported" case passes the 5 that its
    // setup assigned.
    const auto del = [](TStoreData& s) { s.DeleteTrans(s.PrimaryTableId); };
    const auto cancel = [](TStoreData& s) { s.CancelTrans("r"); };
    // A control value can be turned into a fixed sentence or shown as it is: deleting with "F"
    // gives the sentence and with "Locked" gives "Locked". Cancelling does not pass the text on,
    // so "x" gives its fixed sentence. A missing control entry and an empty one are both reported
    // as an invalid control field.
    const Case cases[] = {
        {"approved", [](TStoreData& s) { s.Approval = 2; s.ApprovalNo = 1; }, save,
         "Transaction has been approved by higher authority. Cannot change"},
        {"no control entry", [](TStoreData& s) { s.ControlField = "nosuch"; }, save, "Invalid control field"},
        {"empty control", [](TStoreData& s) { s.ControlField = "ctl"; s.SubmitValue("ctl", 1, "", "", 0, 0, 0); },
         save, "Invalid control field"},
        {"control text", [](TStoreData& s) { s.ControlField = "ctl"; s.SubmitValue("ctl", 1, "Not now", "", 0, 0, 0); },
         save, "Not now"},
        {"exported", [](TStoreData& s) { s.PrimaryTableId = 5; s.SetFieldValue("qvp_parentcontrol", "n", "", "1", "", 1, 0, 0, 1, 0, false); },
         save, "Transaction has been exported. Cannot change"},
        {"delete approved", [](TStoreData& s) { s.Approval = 2; }, del,
         "EntryDoc has been approved by higher authority. Cannot delete"},
        {"delete no control", [](TStoreData& s) { s.DeleteControl = "nosuch"; }, del, "Invalid control field"},
        {"delete f", [](TStoreData& s) { s.DeleteControl = "ctl"; s.SubmitValue("ctl", 1, "F", "", 0, 0, 0); }, del,
         "Deleting this document is not allowed."},
        {"delete text", [](TStoreData& s) { s.DeleteControl = "ctl"; s.SubmitValue("ctl", 1, "Locked", "", 0, 0, 0); },
         del, "Locked"},
        {"delete exported", [](TStoreData& s) { s.PrimaryTableId = 5; s.SetFieldValue("qvp_parentcontrol", "n", "", "2", "", 1, 0, 0, 1, 0, false); },
         del, "Transaction has been exported. Cannot Delete/Cancel."},
        {"cancel f", [](TStoreData& s) { s.DeleteControl = "ctl"; s.SubmitValue("ctl", 1, "x", "", 0, 0, 0); }, cancel,
         "Cancelling this document is not allowed."},
        {"load improper", [](TStoreData&) {}, [](TStoreData& s) { s.LoadTrans(987654); },
         "Data stored in t is improper. Cannot load transaction"},
    };
    for (const Case& c : cases) {
        // A new store for each case keeps the approval, control or export state of one case out of
        // the next.
        auto s = MakeStore(*d);
        Fill(*s);
        c.setup(*s);
        try {
            c.act(*s);
            // ADD_FAILURE records the failure without leaving the loop, so the remaining cases
            // still run.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const EQvError& e) {
            EXPECT_EQ(e.Message(), c.message) << c.what;
        }
    }
    EXPECT_EQ(Count("t"), "0") << "the checks raise before anything is written";
    EXPECT_EQ(Count("g"), "0");
}

// CanDeleteTrans returns its answer as text instead of raising: empty means the delete may go on,
// anything else is the reason against it. With no DeleteControl named, the entry "x" is ignored.
TEST_P(StoreSaveLoad, DeleteControlOfCanDeleteTrans)
{
    auto d = MakeDef();
    struct Case {
        const char* control;
        // A null pointer and "" are separate cases, no entry at all and an entry without a value,
        // though both give the same refusal.
        const char* value; // nullptr: no entry
        const char* result;
    };
    const Case cases[] = {
        {"", "x", ""},
        {"ctl", nullptr, "Invalid value in delete control field"},
        {"ctl", "", "Invalid value in delete control field"},
        {"ctl", "T", ""},
        {"ctl", "F", "F"},
        {"ctl", "Locked", "Locked"},
    };
    for (const Case& c : cases) {
        auto s = MakeStore(*d);
        s->DeleteControl = c.control;
        s->DataValidate = false; // CanDeleteTrans does not look at it
        if (c.value)
            s->SubmitValue("ctl", 1, c.value, "", 0, 0, 0);
        EXPECT_EQ(s->CanDeleteTrans(), c.result) << c.control << " " << (c.value ? c.value : "none");
    }
}

// The second transaction, with its single row z, shows that the delete is limited to one id: the
// counts fall from 2, 3 and 3 to 1 in each table.
TEST_P(StoreSaveLoad, DeleteRemovesEveryTableOfTheTransaction)
{
    auto d = MakeDef();
    auto s = MakeStore(*d);
    Fill(*s);
    const double tid = Save(*s);
    auto other = MakeStore(*d);
    Fill(*other, {"z"});
    Save(*other);
    auto l = MakeStore(*d);
    l->LoadTrans(tid);
    const QString conn = Session->Connection->ConnectionName;
    // DeleteTrans is called directly and not through Save, so the test has to open and commit the
    // database transaction itself.
    Session->StartTransaction(conn);
    l->DeleteTrans(tid);
    Session->Commit(conn);
    EXPECT_TRUE(l->Deleted);
    EXPECT_EQ(Count("t"), "1");
    EXPECT_EQ(Count("g"), "1");
    EXPECT_EQ(Count("s"), "1");
    EXPECT_EQ(Count("t", "tid=" + Id(tid)), "0");
}

// Tables g and s have no cancel columns, so only t can take the mark; the cancellation must still
// succeed and leave a log entry.
TEST_P(StoreSaveLoad, CancellationWithCancelColumnsOnThePrimaryTableOnly)
{
    auto d = MakeDef();
    auto s = MakeStore(*d);
    Fill(*s);
    const double tid = Save(*s);
    auto l = MakeStore(*d);
    l->LoadTrans(tid);
    const QString conn = Session->Connection->ConnectionName;
    Session->StartTransaction(conn);
    l->CancelTrans("wrong customer");
    // The caller's transaction goes on after the skipped tables.
    l->SubmitValue("docno", 1, "D1x", "", 0, 0, 0);
    l->DataValidate = false;
    // PostgreSQL refuses further statements in a transaction after one has failed, until a
    // rollback, at least to a savepoint. Storing D1x here shows that the transaction is still
    // usable after the cancellation.
    l->StoreTrans();
    Session->Commit(conn);
    EXPECT_TRUE(l->CancelledTrans);
    EXPECT_EQ(DbAdmin->Scalar("select cancel from t"), "T");
    EXPECT_EQ(DbAdmin->Scalar("select cancelremarks from t"), "wrong customer");
    EXPECT_EQ(DbAdmin->Scalar("select docno from t"), "D1x");
    EXPECT_TRUE(LogText().contains("\\uStoreData\\CancelTrans - ")) << LogText().toStdString();

    auto c = MakeStore(*d);
    c->LoadTrans(tid);
    // CancelledTrans above belongs to the store that did the cancelling; Cancelled is what another
    // store finds when it loads the record.
    EXPECT_TRUE(c->Cancelled);
    EXPECT_EQ(c->CancelRemarks, "wrong customer");
}

// The sequence row starts at 7 with four digits and the prefix INV, so the first save writes
// INV0007 in place of the D1 from Fill. The counter then stands at 8, which makes lastno the next
// number to hand out.
TEST_P(StoreSaveLoad, AutoNumbersAndSpecialValues)
{
    DbAdmin->Exec("insert into sequence (sequenceid, prefix, transtype, fieldname, activesequence, lastno, noofdigits) "
                  "values (1, 'INV', 'sinv', 'docno', 'T', 7, 4)");
    auto d = MakeDef();
    d->HasAutoGenFields = true;
    auto s = MakeStore(*d);
    // The item text is itself the special word. Its stored value 0 agrees with PrimaryTableId,
    // which stays 0 for a new transaction.
    Fill(*s, {"primaryrecordid"}, false);
    const double tid = Save(*s);
    EXPECT_EQ(DbAdmin->Scalar("select docno from t"), "INV0007");
    EXPECT_EQ(DbAdmin->Scalar("select lastno from sequence"), Pg ? "8" : "8");
    EXPECT_EQ(DbAdmin->Scalar("select item from g"), "0") << "the word is written as the id";
    // An existing record keeps its number.
    auto l = MakeStore(*d);
    l->LoadTrans(tid);
    Save(*l);
    EXPECT_EQ(DbAdmin->Scalar("select docno from t"), "INV0007");
    // A new one listed in NoAutoGenStr keeps the given value.
    auto n = MakeStore(*d);
    Fill(*n, {"x"}, false);
    n->SubmitValue("docno", 1, "MANUAL", "", 0, 0, 0);
    // The field name stands between semicolons, and without this entry the new record would be
    // numbered from the sequence like the first one.
    n->NoAutoGenStr = ";docno;";
    Save(*n);
    EXPECT_EQ(Count("t", "docno='MANUAL'"), "1");
}

// Every test above runs once per value; SetUp reads the value to choose the server and the SQL
// types.
INSTANTIATE_TEST_SUITE_P(Servers, StoreSaveLoad, ::testing::Values("PG", "MY"));

} // namespace
