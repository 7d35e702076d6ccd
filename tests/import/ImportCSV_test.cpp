// Delimited text into transactions of the "sales" fixture on both servers: grouping, the
// reading rules, the validation pass and its question, the report and the log row.
#include "ImportServerTest.h"

#include "Cp1252.h"
#include "DisplaySeparators.h"
#include "Format.h"
#include "uDoDebug.h"

#include <QFile>

namespace {

// Each test writes a small delimited file, passes it to ReadFromCSV and checks the outcome in the
// stored rows, in the counters left on the import object or in the report file. Options and the
// user's queued answer have to be set before that call, since they are used while it runs. The
// texts after the structure name are the group field, the key field and the header-line option; an
// empty one leaves that feature out. Tests that loop over cases empty the tables and take a new
// import object each round, so no row or counter carries over.
class ImportCSV : public ImportServerTest {
protected:
    // Empties only the transaction tables, so that Rows() counts the current round alone. The log
    // tables keep their rows: a loop that reads importdataexceptions has to empty it itself.
    void Clean()
    {
        DbAdmin->Exec("delete from salehdr");
        DbAdmin->Exec("delete from saledtl");
        DbAdmin->Exec("delete from rcpthdr");
    }
};

// With CUSTNAME as the group field, three Acme lines and two Bolt lines give 2 headers and 5
// detail rows, and Acme's highest grid row is 3. The report counts in two units: "from File"
// counts lines (5), "imported" counts transactions (2).
TEST_P(ImportCSV, GroupedLinesMakeOneTransactionPerGroupWithTheSummaryByteForByte)
{
    auto imp = NewImport();
    const QString file = WriteText("orders.csv", {Line("Acme", "a1"), Line("Acme", "a2"), Line("Acme", "a3"),
                                                  Line("Bolt", "b1"), Line("Bolt", "b2")});
    imp->ReadFromCSV(file, "sales", "CUSTNAME", "", "");
    EXPECT_EQ(Rows("salehdr"), 2) << ReportLines(imp->ReportFile).join("\n").toStdString();
    EXPECT_EQ(Rows("saledtl"), 5);
    EXPECT_EQ(DbAdmin->Scalar("select max(saledtlrow) from saledtl d, salehdr h where d.salehdrid = h.salehdrid and "
                              "h.custname = 'Acme'")
                  .toInt(),
              3);
    // The file's date, written as the display writes it, is the day it names.
    EXPECT_TRUE(DbAdmin->Scalar("select orddate from salehdr where custname = 'Acme'").startsWith("2026-02-01"))
        << DbAdmin->Scalar("select orddate from salehdr where custname = 'Acme'").toStdString();
    // Compared as raw bytes, not as split lines, so the CR LF line ends, the order of the lines
    // and the absence of a Details part after a run without errors are fixed too.
    EXPECT_EQ(ReportBytes(imp->ReportFile), QByteArray("Summary\r\n---------------\r\nNo of Records from File : 5\r\n"
                                                       "No of Records imported : 2\r\nNo of Records Updated : 0\r\n"
                                                       "No of Records not imported : 0\r\n"));
    // The log table's column has another name on MariaDB, where INFILE is a reserved word.
    const QString infile = Pg ? "infile" : "inptfile";
    EXPECT_EQ(DbAdmin->Scalar("select recordcount from importdatadetails").toInt(), 5);
    EXPECT_EQ(DbAdmin->Scalar("select success from importdatadetails").toInt(), 2);
    EXPECT_EQ(DbAdmin->Scalar("select " + infile + " from importdatadetails").toInt(), 0);
}

// An application whose settings make "." the digit-group separator imports decimals written as
// its users write them, with a comma (quoted in the file): the server stores the number, never
// the display's text (both servers).
TEST_P(ImportCSV, DecimalsImportWhenTheDisplayWritesThemWithAComma)
{
    // The changed separators have to last through the import below, so this object lives to the
    // end of the test. The assertion after it stops the test if the decimal separator is not a
    // comma, because the amounts would then prove nothing.
    const TScopedDotGroupSeparator dot(*Provider->dbm->gf);
    ASSERT_EQ(FormatSettings().DecimalSeparator, u',');
    auto imp = NewImport();
    imp->texttype = false;
    imp->Qcsv = "yes";
    const auto line = [](const char* customer, const char* amount) {
        // The placeholders stand in column order, not in number order: customer, region, date,
        // address, amount. The quotes around each value keep the comma of an amount such as 2,25
        // from splitting it into two columns.
        return QStringLiteral("\"%1\",\"0\",\"%3\",\"Main street 1\",\"%2\",\"Open\",\"i1\",\"1\",\"10\"")
            .arg(QLatin1String(customer), QLatin1String(amount), DisplayDate("01/02/2026"));
    };
    // "2,25" has to be stored as 2.25. "1.007,5" has both separators: the dot only groups digits
    // and the comma starts the decimals, which gives 1007.5.
    imp->ReadFromCSV(WriteText("decimals.csv", {line("Acme", "2,25"), line("Bolt", "1.007,5")}), "sales", "", "", "");
    ASSERT_EQ(Rows("salehdr"), 2) << ReportLines(imp->ReportFile).join("\n").toStdString();
    EXPECT_DOUBLE_EQ(DbAdmin->Scalar("select amount from salehdr where custname = 'Acme'").toDouble(), 2.25);
    EXPECT_DOUBLE_EQ(DbAdmin->Scalar("select amount from salehdr where custname = 'Bolt'").toDouble(), 1007.5);
}

TEST_P(ImportCSV, TheReadingRulesAsATable)
{
    // headers is the number of transactions expected in salehdr, fromFile the number of lines the
    // report must count as records. They differ when lines are grouped, or could differ when a
    // line is blank, skipped or a heading.
    struct TCase {
        const char* name;
        QStringList lines;
        QString group, hline;
        int skip;
        int headers, fromFile;
        bool chkhdr;
    };
    // In the blank-line case four lines are given: A, blank, A, B. The blank one is not counted
    // and does not end A's group, so 3 records make 2 transactions. Without a group field each
    // line is its own transaction, even when the customer repeats: five lines give 5. Header lines
    // and skipped lines are left out of both counts.
    const TCase cases[] = {
        {"no group field", {Line("A", "1"), Line("A", "2"), Line("B", "3"), Line("B", "4"), Line("C", "5")}, "", "", 0, 5, 5, false},
        {"blank line in a group", {Line("A", "1"), "  ", Line("A", "2"), Line("B", "3")}, "CUSTNAME", "", 0, 2, 3, false},
        {"header line", {"customer,region", Line("A", "1"), Line("B", "2")}, "", "hline", 0, 2, 2, false},
        {"two lines skipped", {"x", "y", Line("A", "1"), Line("B", "2")}, "", "", 2, 2, 2, false},
        {"header row read first", {"customer,region", Line("A", "1")}, "", "", 0, 1, 1, true},
    };
    for (const TCase& c : cases) {
        Clean();
        auto imp = NewImport();
        imp->SkipLines = c.skip;
        imp->chkhdrrow = c.chkhdr;
        imp->ReadFromCSV(WriteText("case.csv", c.lines), "sales", c.group, "", c.hline);
        EXPECT_EQ(Rows("salehdr"), c.headers) << c.name;
        EXPECT_EQ(imp->errLine, 0) << c.name;
        const QStringList report = ReportLines(imp->ReportFile);
        // value() returns an empty string past the end of the list, so a report that is too short
        // shows as a failed comparison with the case's name and does not stop the run.
        EXPECT_EQ(report.value(2), "No of Records from File : " + QString::number(c.fromFile)) << c.name;
        EXPECT_EQ(report.value(3), "No of Records imported : " + QString::number(c.headers)) << c.name;
    }
    // The blank line used no grid row: A has rows 1 and 2.
}

// A file without a byte-order mark is UTF-8 when all its bytes are valid UTF-8, else
// Windows-1252, whatever its first lines hold; a mark still decides.
TEST_P(ImportCSV, AFileWithoutAMarkIsUtf8WhenAllOfItIsValidUtf8)
{
    const QString names[] = {QStringLiteral("Müller"), QStringLiteral("Zoë")};
    struct TCase {
        const char* name;
        QByteArray prefix;
        bool utf8;
        int plainLines;
    };
    // The last case puts the first non-ASCII byte after 300 lines that are valid in both
    // encodings, so a decision taken from the beginning of the file would choose UTF-8 and spoil
    // the names. In Windows-1252 the letter ü is the single byte FC, which can never occur in
    // UTF-8.
    const TCase cases[] = {{"UTF-8 without a mark", "", true, 0},
                           {"UTF-8 with its mark", "\xEF\xBB\xBF", true, 0},
                           {"Windows-1252", "", false, 0},
                           {"Windows-1252 after 300 plain lines", "", false, 300}};
    for (const TCase& c : cases) {
        Clean();
        QByteArray bytes = c.prefix;
        // Each plain line has its own customer, so with CUSTNAME as the group field it makes its
        // own transaction: the last case expects 300 + 2 headers.
        for (int i = 0; i < c.plainLines; ++i)
            bytes += ToCp1252(Line("Plain" + QString::number(i), "p")) + "\r\n";
        for (const QString& n : names) {
            const QString line = Line(n, "i");
            bytes += (c.utf8 ? line.toUtf8() : ToCp1252(line)) + "\r\n";
        }
        QFile f(HomePath("enc.csv"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        // Closing writes out what is still buffered; the import opens the file by its name and
        // must find all the bytes there.
        f.close();
        auto imp = NewImport();
        imp->ReadFromCSV(HomePath("enc.csv"), "sales", "CUSTNAME", "", "");
        EXPECT_EQ(imp->errLine, 0) << c.name;
        EXPECT_EQ(DbAdmin->Scalar("select count(*) from salehdr where custname in ('Müller', 'Zoë')"), "2") << c.name;
        EXPECT_EQ(Rows("salehdr"), c.plainLines + 2) << c.name;
    }
}

TEST_P(ImportCSV, QuotedTextKeepsTheSeparatorInsideAValue)
{
    auto imp = NewImport();
    // Turning texttype off and Qcsv on selects the quoted reading. In the address the comma is
    // part of the value and each doubled quote stands for one, so the file's "Hall 1, ""east""" is
    // stored as Hall 1, "east".
    imp->texttype = false;
    imp->Qcsv = "yes";
    imp->ReadFromCSV(WriteText("q.csv", {"\"Acme\",\"0\",\"" + DisplayDate("01/02/2026") + "\",\"Hall 1, \"\"east\"\"\",\"30\",\"Open\",\"i1\",\"1\",\"10\""}),
                     "sales", "", "", "");
    ASSERT_EQ(Rows("salehdr"), 1) << ReportLines(imp->ReportFile).join("\n").toStdString();
    EXPECT_EQ(DbAdmin->Scalar("select deladdr from salehdr"), "Hall 1, \"east\"");
}

TEST_P(ImportCSV, AnExpressionEntryUsesTheColumnsTakenBeforeIt)
{
    auto imp = NewImport();
    // Index 6 is the mapping of the seventh column, the item. The leading plus makes the entry an
    // expression instead of a column reference: col_1 gives Acme, {x} gives the text x, and the
    // item becomes Acmex. The line's own item, "ignored", is not used.
    imp->CSFList.replace(6, "ITEM=+col_1 + {x}");
    imp->ReadFromCSV(WriteText("e.csv", {Line("Acme", "ignored")}), "sales", "", "", "");
    EXPECT_EQ(DbAdmin->Scalar("select item from saledtl"), "Acmex");
}

// The second line has no customer, so the validation pass finds one good and one bad record before
// anything is stored. The same file is then run three ways: refused by the user, accepted by the
// user, and with no user to ask.
TEST_P(ImportCSV, ValidationErrorsAskTheUserAndNoImportsNothing)
{
    const QString file = WriteText("bad.csv", {Line("Acme", "a1"), Line("", "b1")});
    auto imp = NewImport();
    // The answer has to be queued before the import starts, because the question comes up inside
    // ReadFromCSV.
    UIRec().QueueAnswer(mrNo);
    imp->ReadFromCSV(file, "sales", "", "", "");
    EXPECT_EQ(UIRec().Texts(), QStringList{"Error in one or more records. Do you want to import other records?"});
    EXPECT_TRUE(imp->ErrinRec);
    EXPECT_EQ(Rows("salehdr"), 0);
    const QStringList report = ReportLines(imp->ReportFile);
    ASSERT_GE(report.size(), 7);
    EXPECT_EQ(report.mid(0, 5), (QStringList{"Summary", "---------------", "No of Records from File : 2",
                                             "No of Records Validated : 1", "No of Error Records (not Validated) : 1"}));
    EXPECT_EQ(report.value(5), "Details");
    // The summary of a refused run takes five lines, then come the Details heading and its
    // underline, so the first error entry starts at index 7. Its number is the record's place in
    // the file, here 2.
    EXPECT_EQ(report.value(7), "Error at record no : 2");
    EXPECT_TRUE(report.contains("Error Message : Customer cannot be left empty"));

    // Yes imports the valid line; without a user the run ends before anything is imported.
    auto yes = NewImport();
    UIRec().QueueAnswer(mrYes);
    yes->ReadFromCSV(file, "sales", "", "", "");
    EXPECT_EQ(Rows("salehdr"), 1);
    EXPECT_EQ(yes->sucLine, 1);
    EXPECT_EQ(yes->errLine, 1);
    auto remote = NewImport();
    // With remoteUse set, the question becomes an exception with the first sentence of its text.
    // The one row counted afterwards is the one the accepted run stored, so this run added
    // nothing.
    remote->remoteUse = true;
    try {
        remote->ReadFromCSV(file, "sales", "", "", "");
        FAIL() << "no exception without a user";
    } catch (const EQvError& e) {
        EXPECT_EQ(e.Message(), "Error in one or more records");
    }
    EXPECT_EQ(Rows("salehdr"), 1);
}

// One object is used twice on purpose: errLine goes from 1 back to 0 and sucLine counts only the
// second file, so the counters start afresh with each call. Validation is off, so the first file
// fails while saving and no question is asked.
TEST_P(ImportCSV, ASecondFileImportsAfterAFailingFirst)
{
    auto imp = NewImport();
    imp->ValidateBeforeImpFlag = false;
    imp->remoteUse = true;
    imp->ReadFromCSV(WriteText("f1.csv", {Line("", "a1")}), "sales", "", "", "");
    EXPECT_EQ(imp->errLine, 1);
    EXPECT_EQ(imp->errorrows, ",1");
    imp->ReadFromCSV(WriteText("f2.csv", {Line("Bolt", "b1")}), "sales", "", "", "");
    EXPECT_EQ(imp->errLine, 0);
    EXPECT_EQ(imp->sucLine, 1);
    EXPECT_EQ(Rows("salehdr"), 1);
}

// A date the display cannot read is a value the engine refuses: its line is reported and left
// out, and the lines around it import.
TEST_P(ImportCSV, ADateTheDisplayCannotReadIsARefusedValueOfItsLine)
{
    QString bad = Line("Bolt", "b1");
    bad.replace(DisplayDate("01/02/2026"), "31-31-2026");
    // Both ways must end alike: found while importing, or found by the validation pass and passed
    // over after a Yes. Only the second way asks a question, so only then is an answer queued.
    // Acme and Cord are stored, Bolt is not.
    for (const bool validateFirst : {false, true}) {
        Clean();
        auto imp = NewImport();
        imp->ValidateBeforeImpFlag = validateFirst;
        if (validateFirst)
            UIRec().QueueAnswer(mrYes);
        imp->ReadFromCSV(WriteText("d.csv", {Line("Acme", "a1"), bad, Line("Cord", "c1")}), "sales", "", "", "");
        EXPECT_EQ(Rows("salehdr"), 2) << validateFirst;
        EXPECT_EQ(Rows("salehdr", "custname = 'Bolt'"), 0) << validateFirst;
        EXPECT_EQ(imp->errLine, 1) << validateFirst;
        const QStringList report = ReportLines(imp->ReportFile);
        EXPECT_EQ(report.value(3), "No of Records imported : 2") << validateFirst;
        EXPECT_TRUE(report.contains("Error Message : '31-31-2026' is not a valid date and time"))
            << report.join("\n").toStdString();
    }
}

// The record without a customer stands between two good ones, so both the row saved before it and
// the one saved after it must survive its rollback. That leaves 2 headers and 1 error for either
// value of SkipLines.
TEST_P(ImportCSV, AFailedSaveIsRolledBackAloneAndTheHeadingFollowsSkipLines)
{
    for (const int skip : {0, 2}) {
        Clean();
        QStringList lines;
        for (int i = 0; i < skip; ++i)
            lines << "lead";
        lines << Line("Acme", "a1") << Line("", "x") << Line("Bolt", "b1");
        auto imp = NewImport();
        imp->ValidateBeforeImpFlag = false;
        imp->SkipLines = skip;
        imp->ReadFromCSV(WriteText("s.csv", lines), "sales", "", "", "");
        EXPECT_EQ(Rows("salehdr"), 2) << skip;
        EXPECT_EQ(imp->errLine, 1);
        const QStringList report = ReportLines(imp->ReportFile);
        const int at = report.indexOf("Details");
        ASSERT_GE(at, 0) << skip;
        // The entry begins two lines after the Details heading, past its underline, and is eight
        // lines long, the last being a single space.
        const QStringList block = report.mid(at + 2, 8);
        // The bad record is the second one after the skipped lines. The expected number is 2 with
        // nothing skipped and 3 with two lines skipped, and the exception table has to carry the
        // same number as the report.
        EXPECT_EQ(block.value(0), "Error at Transactions no : " + QString::number(skip == 0 ? 2 : 3)) << skip;
        EXPECT_EQ(block.value(1), "Row No : 1");
        EXPECT_EQ(block.value(2), "Field : CUSTNAME");
        EXPECT_EQ(block.value(4), "Reason : Invalid data");
        EXPECT_EQ(block.value(5), "Error Message : Customer cannot be left empty");
        EXPECT_EQ(block.value(6), "Error Data :" + Line("", "x"));
        EXPECT_EQ(block.value(7), " ");
        EXPECT_EQ(DbAdmin->Scalar("select errormsg from importdataexceptions where recordno = "
                                  + QString::number(skip == 0 ? 2 : 3)),
                  "Customer cannot be left empty");
        // Clean() does not touch this table, so the rows of this round are removed here before the
        // next one reads it.
        DbAdmin->Exec("delete from importdataexceptions");
    }
}

TEST_P(ImportCSV, AnExistingKeyIsUpdatedAndCountedAsUpdated)
{
    // Stores the record that the second import has to find by its key. The key field CUSTNAME
    // matches Acme, so the amount becomes 45 in the same row, and the record counts under
    // UpdatedCount and not under sucLine.
    NewImport()->ReadFromCSV(WriteText("a.csv", {Line("Acme", "a1")}), "sales", "", "", "");
    ASSERT_EQ(Rows("salehdr"), 1);
    auto imp = NewImport();
    imp->ReadFromCSV(WriteText("b.csv", {Line("Acme", "a1", "45")}), "sales", "", "CUSTNAME", "");
    EXPECT_EQ(Rows("salehdr"), 1);
    EXPECT_EQ(DbAdmin->Scalar("select amount from salehdr").toDouble(), 45);
    EXPECT_EQ(imp->UpdatedCount(), 1);
    EXPECT_EQ(imp->sucLine, 0);
    EXPECT_EQ(ReportLines(imp->ReportFile).value(4), "No of Records Updated : 1");
    // A key value that would widen a text condition matches nothing: the record is new.
    auto odd = NewImport();
    odd->ReadFromCSV(WriteText("c.csv", {Line("x' or '1'='1", "a1")}), "sales", "", "CUSTNAME", "");
    EXPECT_EQ(odd->UpdatedCount(), 0);
    EXPECT_EQ(Rows("salehdr"), 2);
    // Acme's amount is read again because a condition that matched every row would have
    // overwritten it. It is still 45, and the odd name has become a second header.
    EXPECT_EQ(DbAdmin->Scalar("select amount from salehdr where custname = 'Acme'").toDouble(), 45);
}

TEST_P(ImportCSV, AFieldTheStructureLacksEndsTheImport)
{
    auto imp = NewImport();
    // The added entry takes its value from an existing column, so the unknown target field is the
    // only thing wrong. Without the validation pass this raises and ends the whole run; it is not
    // reported as a bad line.
    imp->CSFList << "NOSUCH=col_1";
    imp->ValidateBeforeImpFlag = false;
    try {
        imp->ReadFromCSV(WriteText("n.csv", {Line("Acme", "a1")}), "sales", "", "", "");
        FAIL() << "no exception";
    } catch (const EQvError& e) {
        EXPECT_EQ(e.Message(), "NOSUCH not found in structure");
    }
    // The validation pass only shows it to a user.
    auto shown = NewImport();
    shown->CSFList << "NOSUCH=col_1";
    UIRec().QueueAnswer(mrNo);
    // Whether the run also raises after the No does not matter here, so an exception is dropped
    // and only the message shown to the user is checked.
    try {
        shown->ReadFromCSV(WriteText("n.csv", {Line("Acme", "a1")}), "sales", "", "", "");
    } catch (const EQvError&) {
    }
    EXPECT_TRUE(UIRec().Texts().contains("NOSUCH not found in structure"));
}

TEST_P(ImportCSV, AKeyFieldThatIsNoFieldReachesNoStatement)
{
    auto imp = NewImport();
    imp->ValidateBeforeImpFlag = false;
    // The key text names no field of the structure, so no existing record is looked up with it:
    // nothing is updated and the line is stored as a new transaction.
    imp->ReadFromCSV(WriteText("k.csv", {Line("Acme", "a1")}), "sales", "", "CUSTNAME; drop table customer", "");
    EXPECT_EQ(imp->UpdatedCount(), 0);
    EXPECT_EQ(Rows("customer"), 0) << "the table is still there";
    EXPECT_EQ(Rows("salehdr"), 1);
}

TEST_P(ImportCSV, ARefusedValueOfOneGroupLeavesTheNextGroupClean)
{
    auto imp = NewImport();
    // Maps a tenth column, which is why each line gets one more separator. Only the first line of
    // group A has a value there, the x that is not a decimal.
    imp->CSFList << "QvpCurrencyDec=col_10";
    imp->ValidateBeforeImpFlag = false;
    imp->ReadFromCSV(WriteText("r.csv", {Line("A", "a1") + ",x", Line("A", "a2") + ",", Line("B", "b1") + ",",
                                         Line("B", "b2") + ","}),
                     "sales", "CUSTNAME", "", "");
    // Errors are counted by group, not by line: the bad value in one line of A drops both of A's
    // lines and counts once. B's two lines are stored as one transaction, so sucLine is 1 with 2
    // detail rows.
    EXPECT_EQ(imp->errLine, 1);
    EXPECT_EQ(imp->sucLine, 1);
    ASSERT_EQ(Rows("salehdr"), 1);
    EXPECT_EQ(DbAdmin->Scalar("select custname from salehdr"), "B");
    EXPECT_EQ(Rows("saledtl"), 2) << "nothing of group A reached B";
    EXPECT_EQ(Rows("saledtl", "item like 'a%'"), 0);
    const QStringList report = ReportLines(imp->ReportFile);
    EXPECT_TRUE(report.contains("Error at Transactions no : 1"));
    EXPECT_TRUE(report.contains("Field : QvpCurrencyDec"));
    EXPECT_TRUE(report.contains("Value : x"));
    EXPECT_TRUE(report.contains("Error Message : QvpCurrencyDec field is having invalid decimal value"));
}

INSTANTIATE_TEST_SUITE_P(Servers, ImportCSV, ::testing::Values("PG", "MY"));

} // namespace
