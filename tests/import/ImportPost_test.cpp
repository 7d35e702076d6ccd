// Posting query results and view rows into the "sales" fixture on both servers: grouping, the
// caller's transaction, reposts of a source record, the scheduler log and the view-row post.
#include "ImportServerTest.h"

#include "uEntryServices.h"
#include "uValidate.h"

namespace {

// Posts rows of a SQL query, or rows handed over by callbacks, and checks the stored transactions,
// the counters and the report files. The source rows lie in src and are read back in the order of
// ord, so transaction numbers and groups are predictable. A TValidate stands for the calling form;
// the import keeps a pointer to it, so it has to be declared first and live longer. Where a test
// opens a transaction, the test also ends it, and the log tables must exist by then.
class ImportPost : public ImportServerTest {
protected:
    void CreateTables() override
    {
        ImportServerTest::CreateTables();
        // All columns but ord are text, so dates and amounts reach the import as written and it
        // has to convert them itself. Num() gives the number type of the server under test.
        DbAdmin->Exec("create table src (custname varchar(40), region varchar(4), orddate varchar(10), deladdr "
                      "varchar(40), amount varchar(10), status varchar(10), item varchar(20), qty varchar(5), rate "
                      "varchar(5), ordno varchar(20), ord " + Num() + "(5))");
    }
    // Only the customer and the item vary; the other values are valid, so an empty customer is the
    // one reason a row can fail. The values go into the statement as they are and must not contain
    // a single quote.
    void AddSource(int ord, const QString& customer, const QString& item)
    {
        DbAdmin->Exec("insert into src values ('" + customer + "', '0', '" + DisplayDate("01/02/2026") + "', 'Main street 1', '30', 'Open', '"
                      + item + "', '1', '10', 'SO1', " + QString::number(ord) + ")");
    }
    static QString Query()
    {
        return "select custname, region, orddate, deladdr, amount, status, item, qty, rate, ordno from src order by "
               "ord";
    }
    // A post on behalf of a form: every column to the field of its name.
    std::unique_ptr<TImport> FormPost(TValidate& v)
    {
        auto imp = NewImport(false);
        imp->AsUserDefinedTask = true;
        imp->MainValidate = &v;
        return imp;
    }
    QString PostReport() const { return HomePath("salespost_S1.txt"); }
};

TEST_P(ImportPost, FiveRowsInTwoGroupsPostTwoTransactions)
{
    // The running ord keeps Acme's three rows together and before Bolt's two. Grouped by custname
    // they make 2 transactions, and Acme's highest grid row is 3.
    int ord = 0;
    for (const char* it : {"a1", "a2", "a3"})
        AddSource(++ord, "Acme", it);
    for (const char* it : {"b1", "b2"})
        AddSource(++ord, "Bolt", it);
    TValidate v(Provider.get());
    auto imp = FormPost(v);
    imp->ReadFromSqlResult(Query(), "sales", "custname", "", 0);
    EXPECT_EQ(Rows("salehdr"), 2);
    EXPECT_EQ(DbAdmin->Scalar("select max(saledtlrow) from saledtl d, salehdr h where d.salehdrid = h.salehdrid and "
                              "h.custname = 'Acme'")
                  .toInt(),
              3);
    const QStringList report = ReportLines(PostReport());
    EXPECT_EQ(report.mid(0, 6), (QStringList{"Summary", "---------------", "No of Records from SQL Result : 5",
                                             "No of Records imported : 2", "No of Records Updated : 0",
                                             "No of Records not imported : 0"}));
    // mid(6) takes everything up to the end of the report, so the comparison also shows that no
    // error entry follows the heading of the SQL post.
    EXPECT_EQ(report.mid(6), (QStringList{"Details", "-----------", "", "Executing from SQLPost.", QString(25, '=')}));
}

TEST_P(ImportPost, InsideTheCallersTransactionAFailureRaisesUnlessThePostGoesOn)
{
    AddSource(1, "Acme", "a1");
    AddSource(2, "", "x1");
    AddSource(3, "Bolt", "b1");
    const QString conn = Session->Connection->ConnectionName;
    {
        // The log tables exist before: creating a table ends an open transaction on MariaDB.
        TValidate v(Provider.get());
        // The condition 1=2 yields no rows, so this run creates the log tables and posts nothing.
        FormPost(v)->ReadFromSqlResult("select custname from src where 1=2", "sales", "", "", 0);
    }
    struct TCase {
        bool actSqlpost, breakonerror, raises;
    };
    // The failure is passed on to the caller except when actSqlpost is set and breakonerror is
    // not. That case has to stay last: it commits two rows, and the raising cases expect an empty
    // table after their rollback.
    for (const TCase c : {TCase{false, false, true}, TCase{true, true, true}, TCase{true, false, false}}) {
        TValidate v(Provider.get());
        auto imp = FormPost(v);
        imp->actSqlpost = c.actSqlpost;
        imp->breakonerror = c.breakonerror;
        Session->StartTransaction(conn);
        QString raised;
        try {
            imp->ReadFromSqlResult(Query(), "sales", "", "", 0);
        } catch (const EQvError& e) {
            raised = e.Message();
        }
        if (c.raises) {
            EXPECT_EQ(raised, "Customer cannot be left empty");
            EXPECT_EQ(imp->errLine, 0) << "the failure is not counted";
            // Acme was posted before the row without a customer failed, so it is counted although
            // the caller's rollback then removes it. When the post goes on, Bolt follows: 2
            // successes and 1 error.
            EXPECT_EQ(imp->sucLine, 1);
            Session->RollBack(conn);
            EXPECT_EQ(Rows("salehdr"), 0) << "the caller's rollback leaves no row";
        } else {
            EXPECT_EQ(raised, "");
            EXPECT_EQ(imp->errLine, 1);
            EXPECT_EQ(imp->sucLine, 2);
            Session->Commit(conn);
            EXPECT_EQ(Rows("salehdr"), 2);
            EXPECT_TRUE(ReportLines(PostReport()).contains("Error at Transactions no : 2"));
        }
    }
}

TEST_P(ImportPost, ARepostRemovesWhatTheSourceLostAndACancelledSourceCancels)
{
    AddSource(1, "Acme", "a1");
    AddSource(2, "Bolt", "b1");
    AddSource(3, "Cord", "c1");
    TValidate v(Provider.get());
    auto first = FormPost(v);
    // PrimaryId and SQLName are stored with each transaction as sourceid and mapname. A later post
    // with the same pair finds its earlier transactions by them, so all three posts here must use
    // 7 and p1.
    first->PrimaryId = 7;
    first->SQLName = "p1";
    first->ReadFromSqlResult(Query(), "sales", "", "custname", 0);
    ASSERT_EQ(Rows("salehdr", "sourceid = 7 and mapname = 'p1'"), 3);

    DbAdmin->Exec("delete from src where custname = 'Bolt'");
    auto again = FormPost(v);
    again->PrimaryId = 7;
    again->SQLName = "p1";
    again->ReadFromSqlResult(Query(), "sales", "", "custname", 0);
    EXPECT_EQ(Rows("salehdr"), 2);
    EXPECT_EQ(Rows("salehdr", "custname = 'Bolt'"), 0) << "the vanished key is deleted";
    // Acme and Cord are still in the source and match by custname, so they are updated; Bolt is
    // gone from it and its transaction is deleted.
    EXPECT_EQ(again->UpdatedCount(), 2);

    // The form's record cancelled: its posted transactions are cancelled and nothing is posted.
    TDbCall form;
    form.qvprovider = Provider.get();
    form.Dbm = Session.get();
    form.Settransid("sales");
    form.StoreData->CancelledTrans = true;
    form.StoreData->CancelRemarks = "gone";
    v.SetStoreData(form.StoreData.get());
    // One source row is removed so that both outcomes show in a single run: Cord, without a source
    // row, is deleted, while Acme, which still has one, is kept and gets the form's cancel
    // remarks.
    DbAdmin->Exec("delete from src where custname = 'Cord'");
    auto cancelled = FormPost(v);
    cancelled->PrimaryId = 7;
    cancelled->SQLName = "p1";
    cancelled->ReadFromSqlResult(Query(), "sales", "", "custname", 0);
    EXPECT_EQ(Rows("salehdr", "custname = 'Cord'"), 0) << "no source row: deleted";
    EXPECT_EQ(DbAdmin->Scalar("select cancelremarks from salehdr where custname = 'Acme'"), "gone");
    EXPECT_EQ(cancelled->curLine, 0) << "nothing posted";
    // The form is declared after v and is destroyed before it, so v must let go of the form's data
    // here.
    v.SetStoreData(nullptr);
}

TEST_P(ImportPost, AScheduledPostAppendsToTheSchedulerLog)
{
    AddSource(1, "Acme", "a1");
    for (int run = 1; run <= 2; ++run) {
        TValidate v(Provider.get());
        auto imp = FormPost(v);
        imp->isScheduled = true;
        imp->schActName = "nightly";
        imp->ReadFromSqlResult(Query(), "sales", "", "", 0);
    }
    const QStringList log = ReportLines(HomePath("QveLog/autolog.txt"));
    // Each run writes 14 lines and the second must add to the file, not replace it, so run 1
    // starts at index 0 and run 2 at index 14. Without a key field the second run posts the same
    // row as new, and both parts report 1 imported.
    ASSERT_EQ(log.size(), 2 * 14);
    for (int run = 0; run < 2; ++run) {
        const QStringList part = log.mid(run * 14, 14);
        EXPECT_EQ(part.value(0), "");
        EXPECT_EQ(part.value(1), "");
        EXPECT_EQ(part.value(3), "Executing the action nightly from scheduler");
        EXPECT_EQ(part.value(4), QString(56, '='));
        EXPECT_EQ(part.value(6), "Executing from SQLPost.");
        EXPECT_EQ(part.value(8), "Summary");
        EXPECT_EQ(part.value(10), "No of Records from SQL Result : 1");
        EXPECT_EQ(part.value(11), "No of Records imported : 1");
    }
    EXPECT_FALSE(log.contains("Details"));
}

TEST_P(ImportPost, ViewRowsAreGroupedOnlyByConsecutiveValues)
{
    const QStringList cols{"custname", "region", "orddate", "deladdr", "amount", "status", "item", "qty", "rate", "ordno"};
    const QList<QStringList> rows{{"A", "0", DisplayDate("01/02/2026"), "x", "30", "Open", "i1", "1", "10", "SO1"},
                                  {"B", "0", DisplayDate("01/02/2026"), "x", "30", "Open", "i2", "1", "10", "SO1"},
                                  {"A", "0", DisplayDate("01/02/2026"), "x", "30", "Open", "i3", "1", "10", "SO1"}};
    QList<int> asked;
    auto imp = NewImport(false);
    imp->GetColNames = [&] { return cols.join(','); };
    // Rows are asked for by number, starting at 1. For a number past the last row the callback
    // leaves both lists as they are, and that ends the reading: three rows lead to four calls.
    imp->GetIViewRow = [&](int row, QStringList& c, QStringList& v) {
        asked << row;
        if (row <= rows.size()) {
            c = cols;
            v = rows[row - 1];
        }
    };
    imp->ReadFromIviewRows("sales", "custname", "", "");
    EXPECT_EQ(asked, (QList<int>{1, 2, 3, 4}));
    // The two A rows are not neighbours, so they stay apart: A, B, A gives 3 transactions, not 2.
    EXPECT_EQ(Rows("salehdr"), 3);
    const QStringList report = ReportLines(HomePath("salespost.txt"));
    EXPECT_EQ(report.mid(0, 9), (QStringList{"", "Executing PostFromIView.", QString(24, '='), "Summary",
                                             "---------------", "No of Records from IView : 3",
                                             "No of Records imported : 3", "No of Records Updated : 0",
                                             "No of Records not imported : 0"}));

    // A source the rows lack ends the run with a message, nothing raised.
    auto missing = NewImport(false);
    // The copied callback refers to the lists of this test, which outlive all three imports. Here
    // the last argument maps CUSTNAME to a column the rows do not have. The import after it has
    // neither a mapping nor column names, which ends with a message of its own.
    missing->GetIViewRow = imp->GetIViewRow;
    missing->ReadFromIviewRows("sales", "", "", "CUSTNAME=nosuch");
    EXPECT_TRUE(UIRec().Texts().contains("'nosuch' not found in structure"));
    auto none = NewImport(false);
    none->GetColNames = [] { return QString(); };
    none->GetIViewRow = imp->GetIViewRow;
    none->ReadFromIviewRows("sales", "", "", "");
    EXPECT_TRUE(UIRec().Texts().contains("Source/Target mapping not defined"));
}

TEST_P(ImportPost, AStructureNameThatIsNoFileNameMakesNoReport)
{
    AddSource(1, "Acme", "a1");
    TValidate v(Provider.get());
    auto imp = FormPost(v);
    // The report's name is built from the structure name, so "../x" would put the file outside the
    // home folder. That the log table is missing afterwards shows the run ended before its first
    // step in the database.
    imp->ReadFromSqlResult(Query(), "../x", "", "", 0);
    EXPECT_FALSE(QFile::exists(Home() + "/../xpost_S1.txt"));
    EXPECT_EQ(Rows("salehdr"), 0);
    EXPECT_FALSE(Provider->TableFound("importdatadetails")) << "refused before any statement";
}

TEST_P(ImportPost, AFormsPostJoinsTheFormsTransactionAndNamesItsFailure)
{
    AddSource(1, "Acme", "a1");
    AddSource(2, "", "x1");
    {
        TValidate v(Provider.get());
        FormPost(v)->ReadFromSqlResult("select custname from src where 1=2", "sales", "", "", 0);
    }
    // Sets the factories through which a form and a new action engine get their import. They are
    // shared by the whole program, so they are cleared again after the post and other tests start
    // without them.
    InstallDataImport();
    {
        TDoCoreAction engine(Provider.get());
        EXPECT_TRUE(bool(engine.DataImportFactory)) << "a new action engine posts through the import";
    }
    TDbCall form;
    form.qvprovider = Provider.get();
    form.Dbm = Session.get();
    form.Settransid("sales");
    form.BreakOnError = true;
    const QString conn = Session->Connection->ConnectionName;
    Session->StartTransaction(conn);
    // With BreakOnError set, the form returns the failure as text beginning with @error* instead
    // of raising it. Acme had been posted by then, inside the transaction opened above, and goes
    // with the rollback.
    const QString result = form.SQLPost(Query(), "sales", "", "", "p1");
    Session->RollBack(conn);
    ImportFactory() = nullptr;
    TDoCoreAction::DefaultDataImportFactory() = nullptr;
    EXPECT_EQ(result, "@error*Customer cannot be left empty in sales tstruct. Please verify this definition to rectify "
                      "the issue...");
    EXPECT_EQ(Rows("salehdr"), 0) << "the form's rollback takes the posted row with it";
}

INSTANTIATE_TEST_SUITE_P(Servers, ImportPost, ::testing::Values("PG", "MY"));

} // namespace
