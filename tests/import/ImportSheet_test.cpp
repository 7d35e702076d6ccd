// Worksheets into transactions of the "sales" fixture on both servers: a workbook written by the
// spreadsheet layer, read back as the action engine's worksheet dataset.
#include "ImportServerTest.h"

#include "Spreadsheet.h"
#include "uDoDebug.h"

namespace {

// Feeds worksheets to ReadFromExcel and checks the saved rows, the counters and the report. A test
// lists rows in the column order of Header; Sheet writes them to a workbook, reads it back and
// fills a dataset whose fields are named by the first row, and SheetImport maps structure fields
// to those names. Each run gets its own dataset and import object, while the tables keep their
// rows within a test, which the update test relies on. The whole suite runs once for each server.
class ImportSheet : public ImportServerTest {
protected:
    // The workbook's first sheet as the dataset the action engine hands over: columns named by
    // the first row.
    std::unique_ptr<TClientDataSet> Sheet(const TSheetRows& rows)
    {
        const QString path = HomePath("orders.xlsx");
        WriteXlsx(path, rows);
        const TSheetRows read = ReadXlsxSheet(path, 0);
        auto cds = std::make_unique<TClientDataSet>();
        for (const QString& h : read.first())
            cds->FieldDefs().Add(h, ftWideString);
        cds->CreateDataSet();
        // Row 0 gave the field names, so records start at 1.
        for (int r = 1; r < read.size(); ++r) {
            QVariantList values;
            // The header sets the width, and value(c) gives an empty text for a cell a shorter row
            // lacks, so each field still gets a value.
            for (int c = 0; c < read.first().size(); ++c)
                values.append(read[r].value(c));
            cds->AppendRecord(values);
        }
        // Appending moves the cursor, so it is put back on the first record before the handover.
        cds->First();
        return cds;
    }
    static QStringList Row(const QString& customer, const QString& item, const QString& address = "Main street 1")
    {
        return {customer, "0", DisplayDate("01/02/2026"), address, "30", "Open", item, "1", "10"};
    }
    std::unique_ptr<TImport> SheetImport()
    {
        auto imp = NewImport(false);
        // The right side is a sheet column's name here, not col_1 and so on. The plus sign marks
        // an expression, so ORDNO needs no column in the sheet.
        imp->CSFList = QStringList{"CUSTNAME=cust", "REGION=reg",    "ORDDATE=odate", "DELADDR=addr", "amount=amt",
                                   "STATUS=stat",   "ITEM=item",     "QTY=qty",       "RATE=rate",
                                   "ORDNO=+{SO1}"};
        return imp;
    }
    const QStringList Header{"cust", "reg", "odate", "addr", "amt", "stat", "item", "qty", "rate"};
};

TEST_P(ImportSheet, TheSameRowsAsTextGiveTheSameTransactions)
{
    auto sheet = Sheet({Header, Row("Acme", "a\u00a0one"), Row("Acme", "a2"), Row("Acme", "a3"),
                        Row("Bolt", "b1"), Row("Bolt", "b2")});
    auto imp = SheetImport();
    // Grouping by CUSTNAME joins the rows of a customer: three for Acme and two for Bolt make two
    // headers and five detail rows. The report below counts the two transactions, not the five
    // rows.
    imp->ReadFromExcel("orders.xlsx", "sales", "CUSTNAME", "", "hline", *sheet);
    EXPECT_EQ(Rows("salehdr"), 2);
    EXPECT_EQ(Rows("saledtl"), 5);
    EXPECT_EQ(Rows("saledtl", "item = 'a one'"), 1)
        << "a no-break space becomes a blank";
    EXPECT_EQ(ReportLines(imp->ReportFile),
              (QStringList{"Summary", "---------------", "No of Transactions from File : 2",
                           "No of Transactions imported : 2", "No of Transactions Updated : 0",
                           "No of Transactions not imported : 0"}));
}

TEST_P(ImportSheet, TheValidationPassCountsRowsAndStopsOnlyWhileTracing)
{
    // Groups A (valid), an empty customer (invalid), C (valid): three validations.
    const TSheetRows rows{Header, Row("A", "1"), Row("A", "2"), Row("", "3"), Row("C", "4")};
    // Untraced, all three groups are checked: A and C pass and the empty customer fails, giving 2
    // and 1. Traced, the pass ends at the failing group, so C is not reached and the figures are 1
    // and 1.
    for (const bool tracing : {false, true}) {
        auto sheet = Sheet(rows);
        auto imp = SheetImport();
        gf->DoDebug->filename = HomePath("trace.txt");
        gf->DoDebug->SetActive(tracing);
        // Queued before the run, because the question comes up inside ReadFromExcel.
        UIRec().QueueAnswer(mrNo);
        imp->ReadFromExcel("orders.xlsx", "sales", "CUSTNAME", "", "", *sheet);
        gf->DoDebug->SetActive(false);
        const QStringList report = ReportLines(imp->ReportFile);
        // The row total is 4 either way, even when the pass stops early; the validated figure
        // counts groups, so A's two rows add one.
        EXPECT_EQ(report.value(2), tracing ? "No of Records from File : 4" : "No of Records from File : 4") << tracing;
        EXPECT_EQ(report.value(3), tracing ? "No of Records Validated : 1" : "No of Records Validated : 2") << tracing;
        EXPECT_EQ(report.value(4), "No of Error Records (not Validated) : 1");
        EXPECT_EQ(Rows("salehdr"), 0) << "No imports nothing";
    }
}

TEST_P(ImportSheet, AnExistingKeyIsCountedAsUpdated)
{
    auto first = Sheet({Header, Row("Acme", "a1")});
    SheetImport()->ReadFromExcel("orders.xlsx", "sales", "", "", "", *first);
    ASSERT_EQ(Rows("salehdr"), 1);
    auto again = Sheet({Header, Row("Acme", "a9")});
    auto imp = SheetImport();
    // The fourth argument names the key field. It was empty in the first run, which added a
    // record; now CUSTNAME finds Acme's record, so the header count stays 1 and item a1 gives way
    // to a9.
    imp->ReadFromExcel("orders.xlsx", "sales", "", "CUSTNAME", "", *again);
    EXPECT_EQ(Rows("salehdr"), 1);
    EXPECT_EQ(imp->UpdatedCount(), 1);
    EXPECT_EQ(DbAdmin->Scalar("select item from saledtl"), "a9");
}

INSTANTIATE_TEST_SUITE_P(Servers, ImportSheet, ::testing::Values("PG", "MY"));

} // namespace
