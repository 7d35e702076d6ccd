// Submitting values, finding, loading, cancelling, copying and deleting transactions through
// the data-entry form on both test servers.
#include "EntryServerTest.h"

#include "UserInterface.h"
#include "uProvideLink.h"

#include <functional>

namespace {

using DbCallRecords = EntryServerTest;

// All cases go through one form in sequence, so each expected row depends on the cases before it.
// Submitting a grid field again opens its next row, while a field outside grids stays in row 1.
TEST_P(DbCallRecords, SubmittedValuesAreNumberedIntoRows)
{
    auto f = MakeForm();
    struct TCase {
        QString name, value;
        int row;
    };
    // The docno entries between the items show that another field does not disturb the count: item
    // goes a to 1, b to 2, and c still gets 3 after D1. A name the structure does not know reports
    // row 1.
    const std::vector<TCase> cases = {
        {"item", "a", 1}, {"item", "b", 2}, {"docno", "D1", 1}, {"item", "c", 3},
        {"docno", "D2", 1}, {"gid", "7", 1}, {"gid", "8", 2}, {"nosuch", "x", 1},
    };
    for (const TCase& c : cases) {
        f->SubmitValue(c.name, c.value, "", 0, 0, 0);
        EXPECT_EQ(f->LastRowNo, c.row) << c.name.toStdString() << "=" << c.value.toStdString();
    }
    EXPECT_EQ(f->StoreData->GetFieldValue("item", 3), "c");
    EXPECT_EQ(f->StoreData->GetFieldValue("docno", 1), "D2") << "a field outside grids is overwritten";
    EXPECT_EQ(f->StoreData->GetFieldValue("gid", 2), "8") << "a table's id is stored as a value";
    // A submitted value reaches the parser's variables as well as the store, and there too the
    // later D2 replaces D1.
    EXPECT_EQ(f->Parser->GetVarValue("docno"), "D2");
}

// Trimming compares two row counts per frame: maxrows, taken at load, and NewMaxRows, counted from
// what is submitted afterwards. With 5 loaded and 3 submitted, rows 4 and 5 are deleted by the
// save.
TEST_P(DbCallRecords, LoadedGridRowsNotSubmittedAgainAreDeleted)
{
    auto f = MakeForm();
    Submit(*f, {"a", "b", "c", "d", "e"});
    SaveThroughCaller(*f);
    const double id = f->LastSavedId;
    ASSERT_EQ(Count("g"), "5");

    // A separate form is used so that its rows come from the database and not from the earlier
    // submit.
    auto l = MakeForm();
    l->LoadData(id);
    EXPECT_EQ(l->maxrows->CommaText(), "*,5");
    EXPECT_EQ(l->NewMaxRows->CommaText(), "*,0");
    EXPECT_EQ(l->StoreData->GetFieldValue("item", 5), "e");
    // The stored amount 12.5 is doubled to 25 while loading.
    EXPECT_EQ(l->StoreData->GetFieldValue("dbl", 1), "25") << "the load-mode pass computes what is not stored";
    Submit(*l, {"a", "b", "x"});
    EXPECT_EQ(l->NewMaxRows->CommaText(), "*,3");
    SaveThroughCaller(*l);
    ASSERT_EQ(l->ErrorStr, "");
    EXPECT_EQ(Count("t"), "1");
    EXPECT_EQ(Count("g"), "3");
    // The third submitted row takes the place of the loaded c, so x is stored under row number 3.
    EXPECT_EQ(Count("g", "item='x' and grow=3"), "1");
    EXPECT_EQ(l->maxrows->Count(), 0) << "a second trim has nothing to do";
}

// A master-detail map on the grid: each row adds its qty to the stock of the item master row
// its item names.
const char* const GridStockMap = "<md1 cat=\"mdmap\"><a1>md1</a1><a3>item</a3><a4>stock</a4><a5>qty</a5><a6>itemcode"
                                 "</a6><a7>item</a7><a8>itemmaster</a8><a9>Add</a9><a14>2</a14><a16>False</a16></md1>";

// A deleted grid row must also undo what it added to the item master, even when the form that
// deletes it never saved before and has built no map objects yet. Both ways of saving are run
// through the same steps.
TEST_P(DbCallRecords, TrimmedRowsOfAFreshlyLoadedFormTakeBackTheirMasterShare)
{
    const QStringList items = {"a", "b", "c", "d", "e"};
    // Saved through the form's own validate-and-save, and through the separate validation and
    // save the request handlers use.
    const std::vector<std::pair<const char*, std::function<void(TDbCall&)>>> paths = {
        {"ValidateAndSave", [&](TDbCall& l) { SaveThroughCaller(l); }},
        {"ValidateData+SaveData", [&](TDbCall& l) {
             // A failed ASSERT returns from this lambda only, so the save below is skipped but the
             // test itself goes on to its later checks.
             ASSERT_EQ(l.ValidateData(), "");
             // SaveData runs inside a transaction that the test supplies, separate from the
             // validation before it.
             InTransaction([&] { l.SaveData(); });
         }},
    };
    // Gives each save path its own document number, D1 and then D2, so the record left by the
    // first path is not mistaken for the second one's.
    int run = 0;
    for (const auto& [name, save] : paths) {
        SCOPED_TRACE(name);
        const QString docno = "D" + QString::number(++run);
        // The stock is put back to 0 for every item, otherwise the shares added by the previous
        // path would still be counted.
        DbAdmin->Exec("delete from itemmaster");
        for (int i = 0; i < items.size(); ++i)
            DbAdmin->Exec("insert into itemmaster (itemmasterid, itemcode, stock, hi) values (" + QString::number(i + 1)
                          + ", '" + items[i] + "', 0, 0)");
        auto f = MakeForm(GridStockMap);
        Submit(*f, items, docno);
        SaveThroughCaller(*f);
        ASSERT_EQ(f->ErrorStr, "");
        const auto stock = [&](const QString& item) {
            return DbAdmin->Scalar("select stock from itemmaster where itemcode='" + item + "'").toDouble();
        };
        // The quantity equals the row number here, so e, in row 5, brings its stock to 5.
        ASSERT_EQ(stock("e"), 5) << "each saved row adds its qty";

        auto l = MakeForm(GridStockMap);
        ASSERT_FALSE(l->MDMap) << "a fresh form has no map objects before its first save";
        l->LoadData(f->LastSavedId);
        Submit(*l, {"a", "b", "c"}, docno);
        save(*l);
        ASSERT_EQ(l->ErrorStr, "");
        EXPECT_EQ(Count("g", "item in ('d','e')"), "0");
        // Rows a to c are submitted again with unchanged quantities and keep stocks 1, 2 and 3.
        // Rows d and e are trimmed, which takes 4 - 4 and 5 - 5 back to 0.
        for (int i = 0; i < items.size(); ++i)
            EXPECT_EQ(stock(items[i]), i < 3 ? i + 1 : 0) << items[i].toStdString()
                                                          << ": a trimmed row takes its share back";
    }
}

// Fields are separated by commas, values by a tilde, and the types string has one letter per
// field: c for text, n for a number, d for a date. A search that finds nothing gives 0, and so
// does an empty field list.
TEST_P(DbCallRecords, RecordIdsAreFoundWithBoundValues)
{
    auto f = MakeForm();
    Submit(*f, {"a"});
    SaveThroughCaller(*f);
    const double id = f->LastSavedId;
    struct TCase {
        QString fields, values, types;
        double expected;
    };
    // Numbers and dates as the display writes them.
    const std::vector<TCase> cases = {
        {"docno", "D1", "c", id},
        {"docno,amt", "D1~" + DisplayDecimal("12.5"), "cn", id},
        {"docno,amt", "D1~" + DisplayDecimal("12.6"), "cn", 0},
        {"docno", "x' or '1'='1", "c", 0},
        {"docno,createdon", "D1~" + DisplayDate("01/01/1990"), "cd", 0},
        {"", "D1", "c", 0},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(f->GetRecordId(c.fields, c.values, c.types), c.expected) << c.fields.toStdString() << " "
                                                                           << c.values.toStdString();
    // A value marked n has to convert to a number before the query is run, so this text ends in a
    // conversion error instead of a result of 0. A field name that is no plain name is refused in
    // the next check with a different exception type.
    EXPECT_THROW(f->GetRecordId("docno,amt", "D1~1 or 1=1", "cn"), EConvertError)
        << "a value that is no number is refused, not spliced";
    EXPECT_THROW(f->GetRecordId("docno;drop", "D1", "c"), EQvError);
    // Without a types argument the search still treats the quote characters as part of the value.
    EXPECT_EQ(f->GetRecordId("docno", "D1"), id);
    EXPECT_EQ(f->GetRecordId("docno", "x' or '1'='1"), 0);
    EXPECT_TRUE(f->IsRecFound(id));
    EXPECT_FALSE(f->IsRecFound(0));
    // One transaction has been saved, so the following id belongs to no record.
    EXPECT_FALSE(f->IsRecFound(id + 1));
    // IsFound takes the field name alone and searches for the value last submitted for it, so the
    // form must be given a docno first.
    f->SubmitValue("docno", "D1", "", 0, 0, 0);
    EXPECT_TRUE(f->IsFound("docno"));
    f->SubmitValue("docno", "x' or '1'='1", "", 0, 0, 0);
    EXPECT_FALSE(f->IsFound("docno"));
    EXPECT_FALSE(f->IsFound(""));
}

// Each step uses a new form on the same record: cancel, cancel again, then copy. The copy is made
// from the cancelled record, and must not inherit its cancelled state.
TEST_P(DbCallRecords, CancelTwiceThenCopyIntoANewTransaction)
{
    auto f = MakeForm();
    Submit(*f);
    SaveThroughCaller(*f);
    const double id = f->LastSavedId;

    auto c = MakeForm();
    InTransaction([&] { c->CancelTransaction(id, "wrong party"); });
    EXPECT_EQ(DbAdmin->Scalar("select cancel from t"), "T");
    EXPECT_EQ(DbAdmin->Scalar("select cancelremarks from t"), "wrong party");
    // Kept by the genmap poster once its documents are cancelled, for the cancels that follow.
    EXPECT_EQ(c->ProvideLink->CancelRemarks, "wrong party");
    // The flag is down again once the cancel is done, although the remark stays on the same
    // object.
    EXPECT_FALSE(c->ProvideLink->CancelTrans);
    auto again = MakeForm();
    EXPECT_NO_THROW(InTransaction([&] { again->CancelTransaction(id, "again"); }));
    EXPECT_EQ(DbAdmin->Scalar("select cancelremarks from t"), "wrong party") << "an already cancelled record is left";

    auto copy = MakeForm();
    // Lowered first, so that finding it raised afterwards proves that the copy call did it. The
    // flag belongs to the session's shared object and not to the form.
    Session->gf->CopyTrans = false;
    copy->CopyTrans(id);
    EXPECT_TRUE(Session->gf->CopyTrans);
    EXPECT_EQ(copy->StoreData->GetFieldValue("item", 3), "c");
    // The new number tells the copy from its source in the counts below: two headers, and three
    // grid rows for each, six in all.
    copy->SubmitValue("docno", "D2", "", 0, 0, 0);
    SaveThroughCaller(*copy);
    ASSERT_EQ(copy->ErrorStr, "");
    EXPECT_NE(copy->LastSavedId, id);
    EXPECT_EQ(Count("t"), "2");
    EXPECT_EQ(Count("g"), "6");
    EXPECT_EQ(Count("g", "tid=" + Id(copy->LastSavedId)), "3") << "the copy's rows have new records";
    EXPECT_EQ(Count("t", "docno='D2' and cancel='F'"), "1");
}

// The header and its grid rows must both go. The form that did the delete is then filled again, so
// that NewTrans has something to empty.
TEST_P(DbCallRecords, DeleteRemovesTheRecordAndNewTransEmptiesTheForm)
{
    auto f = MakeForm();
    Submit(*f);
    SaveThroughCaller(*f);
    const double id = f->LastSavedId;
    auto d = MakeForm();
    InTransaction([&] { d->DeleteData(id); });
    EXPECT_EQ(Count("t"), "0");
    EXPECT_EQ(Count("g"), "0");

    Submit(*d);
    d->NewTrans();
    EXPECT_EQ(d->StoreData->FieldCount(), 0);
    // The parser's record id goes back to 0, the state of a transaction not saved yet.
    EXPECT_EQ(d->Parser->GetVarValue("recordid"), "0");
    EXPECT_TRUE(Session->gf->NewTrans);
    TDbCall bare;
    EXPECT_NO_THROW(bare.NewTrans()) << "a form without a structure has nothing to empty";
}

// A failure is reported in three places: the returned text starting with @error*, the session's
// ErrorInActionExecution, and the log. A caller has to look at the result, since SQLPost throws
// nothing here.
TEST_P(DbCallRecords, SqlPostWithoutTheDataImportReportsItsFailure)
{
    auto f = MakeForm();
    Session->gf->ErrorInActionExecution.clear();
    // Blank SQL counts as nothing to do, so it returns an empty result and leaves the error text
    // empty.
    EXPECT_EQ(f->SQLPost("  ", "other", "", "", "q"), "");
    EXPECT_EQ(Session->gf->ErrorInActionExecution, "");
    const QString r = f->SQLPost("select 1", "other", "", "", "q");
    EXPECT_EQ(r, "@error*The data import is not available in other tstruct. Please verify this definition to rectify "
                 "the issue...");
    EXPECT_EQ(Session->gf->ErrorInActionExecution, "Result of SQLPost = " + r);
    EXPECT_TRUE(LogText().contains("\\uDbcall\\SQLPost - The data import is not available"));
    EXPECT_EQ(f->ExecuteAction("After DBLoad", ""), "") << "no action engine: nothing runs";
    // The exception is caught by hand because its message is compared too, which a plain check of
    // the type would not do.
    try {
        f->DoFill("<fill/>");
        ADD_FAILURE() << "no exception";
    } catch (const EQvError& e) {
        EXPECT_EQ(e.Message(), "Fill tasks are not supported");
    }
}

// The destructor reports each member as it goes, which makes the order of freeing visible. The
// order matters to anyone moving members, as the expected list is compared in full.
TEST_P(DbCallRecords, TheGraphIsFreedInOrderAndASecondStructureReplacesTheFirst)
{
    QStringList lines;
    {
        // The inner block ends the form's life before the comparison. The list of lines is
        // declared outside it because the destructor still writes to it.
        TDbCall bare;
        bare.qvprovider = Provider.get();
        bare.Dbm = Session.get();
        bare.OnTraceLine = [&](const QString& l) { lines << l; };
    }
    const QStringList expected = {"Freeing Store data", "Freeing DD Map", "Freeing Provide Link", "Freeing Validate",
                                  "Freeing Parser", "Freeing Poststr", "Freeing Maxrows", "Freeing Fnames",
                                  "Freeing NewMaxRows", "Freeing tlines", "Freeing workquery", "Freeing Struct",
                                  "Freeing EventList", "Freeing Tree Obj", "Freeing Workflow Obj",
                                  "Freeing DbCall Completed"};
    EXPECT_EQ(lines, expected);

    auto f = MakeForm();
    EXPECT_FALSE(f->WorkFlow->Active) << "without a workflow run time nothing is under workflow";
    EXPECT_EQ(f->FrameNames, "dc1,dc2");
    // Kept as a bare address for comparison: if Settransid had rebuilt the structure, the form
    // would point to another object.
    TStructDef* first = f->structdef.get();
    f->Settransid("sinv");
    EXPECT_EQ(f->structdef.get(), first) << "the same transid builds nothing";
    f->Settransid("");
    EXPECT_EQ(f->structdef.get(), first);
    // Lines traced while the form was in use are dropped, so the check below sees the lines of the
    // destructor.
    lines.clear();
    f->OnTraceLine = [&](const QString& l) { lines << l; };
    f.reset();
    EXPECT_TRUE(lines.contains("Done - Workflow Obj"));
}

// Each r element is one transaction, and a bad one does not stop those after it. P1 and P3 are
// saved, P2 fails validation on its negative amount, and the empty element is neither saved nor
// counted as a failure.
TEST_P(DbCallRecords, PostXmlCommitsEachValidRecordAndReportsTheOthers)
{
    TDbCall f;
    f.qvprovider = Provider.get();
    f.Dbm = Session.get();
    f.sxml = LoadXMLData(Definition(EntryElements(), QStringLiteral("<a1>sinv</a1>")));
    // The leading blanks check that the text is still taken as XML and not as a file name. DOCNO
    // in capitals must match the field docno, and the second item element opens grid row 2.
    const QString xml = "  <data>"
                        "<r><DOCNO>P1</DOCNO><amt>1</amt><item>a</item><qty>1</qty><item>b</item><qty>2</qty></r>"
                        "<r><docno>P2</docno><amt>-1</amt><item>a</item><qty>1</qty></r>"
                        "<r/>"
                        "<r><docno>P3</docno><amt>3</amt><item>c</item><qty>3</qty></r>"
                        "</data>";
    EXPECT_EQ(f.PostXML(xml, "sinv"), "1 record(s) not committed. Last error: Amount cannot be negative");
    EXPECT_EQ(Count("t"), "2");
    EXPECT_EQ(Count("t", "docno='P2'"), "0");
    // Two rows come from P1 and one from P3.
    EXPECT_EQ(Count("g"), "3");
    EXPECT_EQ(Count("g", "item='b' and grow=2"), "1");

    // A key element finds the stored record, which is updated instead of added.
    EXPECT_EQ(f.PostXML("<data><r><docno>P3</docno><amt>4</amt><item>c</item><qty>5</qty></r></data>", "sinv"),
              "Transactions commited");
    // Still two records: the repeated docno P3 led to an update, which the new amount 4 confirms.
    EXPECT_EQ(Count("t"), "2");
    EXPECT_EQ(DbAdmin->Scalar("select amt from t where docno='P3'").toDouble(), 4);
    EXPECT_EQ(f.PostXML("<data><r/></data>", "sinv"), "Transactions commited");

    // The recorder stands in for the user interface within this scope, so the message about the
    // missing file can be read back. The call itself returns an empty string.
    TRecorderUI rec;
    TScopedUI scope(rec);
    EXPECT_EQ(f.PostXML(HomePath("missing.xml"), "sinv"), "");
    EXPECT_EQ(rec.Texts(), QStringList{"XML Source file not found....."});
}

// Each known action adds one letter and a tilde whatever its case, with v for review and t for
// return. An unknown action such as other adds nothing.
TEST(DbCallApproval, ButtonTextFollowsTheActionList)
{
    EXPECT_EQ(TDbCall::ButtonText({"approve", "Review"}), "a~v~");
    EXPECT_EQ(TDbCall::ButtonText({"REJECT", "other", "return"}), "r~t~");
    EXPECT_EQ(TDbCall::ButtonText({}), "");
}

// The backslashes and the quote in the path must be escaped to keep the JSON readable. The text is
// compared after one command, with the object and the list still open.
TEST(DbCallCommands, FileNamesAreEscapedInTheCommandList)
{
    TDbCall f;
    f.createcmdnode("openfile", "C:\\out\\a\"b.txt");
    EXPECT_EQ(f.cmdnode, "{\"command\":[{\"cmd\":\"openfile\",\"cmdval\":\"C:\\\\out\\\\a\\\"b.txt\"");
}

// Runs every TEST_P above once per server. The two plain TEST cases need no server and run once.
INSTANTIATE_TEST_SUITE_P(Servers, DbCallRecords, ::testing::Values("PG", "MY"));

} // namespace
