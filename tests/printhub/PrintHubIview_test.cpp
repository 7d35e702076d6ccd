// Iview output files of print to file on both servers: the query engine's HTML turned into a
// workbook, a PDF of the result grid with headings that ask "getcell", a type that writes
// nothing, and multi-select parameters as selection tables.

#include "PrintHubTest.h"

#include "DisplaySeparators.h"
#include "IndependentReaders.h"
#include "Spreadsheet.h"
#include "uGeneralFunctions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>
#include <optional>

namespace {

class PrintIviewFiles : public PrintHubTest {
protected:
    void SetUp() override
    {
        PrintHubTest::SetUp();
        if (IsSkipped())
            return;
        // The group "w" is held by rows 2 and 5.
        DbAdmin->Exec("create table ivrows (k " + Num() + "(3), name varchar(20), grp varchar(5))");
        DbAdmin->Exec("insert into ivrows values (1, 'first', 'a'), (2, 'second', 'w'), (3, 'third', 'b'), "
                      "(4, 'fourth', 'c'), (5, 'fifth', 'w')");
    }
    QString Print(const QString& iview, const QString& type, const QString& params, const QString& out)
    {
        auto h = Hub();
        return h->QvPrint("iview", iview, params, "", "", type, "", out);
    }
    QString SelectionTable(const QString& param) const
    {
        return param + "selection" + QString::number(gf->SesCount);
    }
    static QString Layout(const QString& text) { return QString(text).replace(QRegularExpression("\\s+"), " "); }
};

} // namespace

TEST_P(PrintIviewFiles, ExcelWritesTheHtmlTableAsAWorkbook)
{
    StoreIview("ivx", "select k, name, grp from ivrows order by k", {"k", "name", "grp"});
    DbAdmin->Exec(QStringLiteral("update ivrows set name = 'caf\u00e9 \u00fcber' where k = 3"));
    const QString out = HomePath("x/r.xlsx");
    EXPECT_EQ(Print("ivx", "excel", "", out), out);
    EXPECT_FALSE(QFile::exists(HomePath("x/r.html"))) << "the query's HTML is deleted";
    const TSheetRows rows = ReadXlsxActiveSheet(out);
    EXPECT_TRUE(rows.contains(QStringList({"3", QStringLiteral("caf\u00e9 \u00fcber"), "b"})))
        << "accented letters of the page reach the workbook as they are";
    EXPECT_TRUE(rows.contains(QStringList({"2", "second", "w"}))) << rows.size();
    EXPECT_TRUE(rows.contains(QStringList({"5", "fifth", "w"})));

    // A value's line break, tab and blanks reach the workbook as they are, markup as text.
    const QString spaced = " <b>two</b>\nline\tx  "; // 20 characters, the column's width
    DbAdmin->Exec("update ivrows set name = '" + spaced + "' where k = 4");
    const QString again = HomePath("x/s.xlsx");
    EXPECT_EQ(Print("ivx", "excel", "", again), again);
    const TSheetRows spacedRows = ReadXlsxActiveSheet(again);
    EXPECT_TRUE(spacedRows.contains(QStringList({"4", spaced, "c"})))
        << [&] {
               QStringList all;
               for (const QStringList& r : spacedRows)
                   all << "[" + r.join("|") + "]";
               return all.join("\n").toStdString();
           }();

    // A workbook that cannot be written is the call's error, not a quietly empty name.
    QDir().mkpath(HomePath("y/r.xlsx"));
    const QString m = Raised([&] { Print("ivx", "excel", "", HomePath("y/r.xlsx")); });
    EXPECT_TRUE(m.startsWith("Error in QvPrint-Error in SaveHtmlAsExcel:")) << m.toStdString();
    EXPECT_TRUE(LogText().contains("\\uPrintDocs\\SaveHtmlAsExcel - ")) << LogText().toStdString();
}

// Values holding U+FFFE and U+FFFF (both servers store them) and U+0000 (MariaDB does) reach the
// "excel" print without them: openpyxl reads the workbook whole, every row after theirs too.
TEST_P(PrintIviewFiles, ExcelOfValuesHoldingCharactersNoWorkbookHolds)
{
    StoreIview("ivx", "select k, name, grp from ivrows order by k", {"k", "name", "grp"});
    DbAdmin->Exec(QStringLiteral("update ivrows set name = 'a\uFFFEb' where k = 2"));
    DbAdmin->Exec(QStringLiteral("update ivrows set name = 'c\uFFFFd' where k = 3"));
    if (!Pg)
        DbAdmin->Exec("update ivrows set name = concat('e', char(0), 'f') where k = 4");
    const QString out = HomePath("x/odd.xlsx");
    EXPECT_EQ(Print("ivx", "excel", "", out), out);
    const QStringList want[] = {{"1", "first", "a"}, {"2", "ab", "w"}, {"3", "cd", "b"},
                                {"4", Pg ? "fourth" : "ef", "c"}, {"5", "fifth", "w"}};
    const TSheetRows rows = ReadXlsxActiveSheet(out);
    for (const QStringList& r : want)
        EXPECT_TRUE(rows.contains(r)) << r.join("|").toStdString();
    const QString missing = readers::MissingReader("openpyxl");
    if (!missing.isEmpty()) {
        if (!qgetenv("QV_OFFICE_SMOKE").isEmpty())
            ADD_FAILURE() << missing.toStdString();
        return;
    }
    bool ok = false;
    const QString read = readers::OpenpyxlRead(out, &ok);
    ASSERT_TRUE(ok) << read.toStdString();
    for (const QStringList& r : want)
        EXPECT_TRUE(read.contains("\"" + r[1] + "\", \"" + r[2] + "\"")) << r.join("|").toStdString() << " in "
                                                                         << read.toStdString();
}

// A numeric iview column with 2 decimals and digit groups is a number column of the workbook
// under either pair of the display's marks: openpyxl reads number cells whose format shows the
// decimals and groups the page shows, the grand total is a number cell as well, LibreOffice's sum
// of the column is the numbers' sum and the total's, and the headings stay text. A hidden numeric
// column before them moves nothing.
TEST_P(PrintIviewFiles, ExcelWritesANumericColumnAsNumbers)
{
    const QString missing = readers::MissingReader("openpyxl");
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    DbAdmin->Exec("create table ivnum (k " + Num() + "(3), item varchar(10), amount " + Num() + "(12,2), due date)");
    DbAdmin->Exec("insert into ivnum values (1, 'a', 2.25, '2026-12-29'), (2, 'b', 1234.5, '2027-01-05'), "
                  "(3, 'c', -0.13, null)");
    StoreIview("ivn", "select k, item, amount, due from ivnum order by k", {"k", "item", "amount", "due"}, {{"a11", "true"}},
               {{"k", {{"a4", "Numeric"}, {"a21", "true"}}},
                {"amount", {{"a4", "Numeric"}, {"a5", "2"}, {"a10", "true"}, {"a8", "true"}}},
                {"due", {{"a4", "Date"}}}});
    for (const bool dotGroups : {false, true}) {
        SCOPED_TRACE(dotGroups);
        std::optional<TScopedDotGroupSeparator> scope;
        if (dotGroups)
            scope.emplace(*gf);
        const QString out = HomePath(dotGroups ? "n/dot.xlsx" : "n/plain.xlsx");
        EXPECT_EQ(Print("ivn", "excel", "", out), out);
        bool ok = false;
        const QString read = readers::OpenpyxlCells(out, &ok);
        ASSERT_TRUE(ok) << read.toStdString();
        // column A's text -> column B (and C) as [type, value, format]
        QHash<QString, QJsonArray> byItem, dueByItem;
        for (const QJsonValue& row : QJsonDocument::fromJson(read.toUtf8()).array()) {
            const QJsonArray cells = row.toArray();
            if (cells.size() >= 2)
                byItem.insert(cells[0].toArray()[1].toString(), cells[1].toArray());
            if (cells.size() >= 3)
                dueByItem.insert(cells[0].toArray()[1].toString(), cells[2].toArray());
        }
        // The Date column is a column of date cells, shown as the display writes a date.
        const QJsonArray dueA = dueByItem.value("a"), dueB = dueByItem.value("b"), dueHead = dueByItem.value("ITEM");
        ASSERT_EQ(dueA.size(), 3) << read.toStdString();
        EXPECT_EQ(dueA[0].toString(), "d") << read.toStdString();
        EXPECT_EQ(dueA[1].toString(), "2026-12-29T00:00:00") << read.toStdString();
        EXPECT_EQ(dueB.at(1).toString(), "2027-01-05T00:00:00") << read.toStdString();
        EXPECT_EQ(dueA[2].toString().remove(u'\\'),
                  QString(FormatSettings().ShortDateFormat).replace(u'/', FormatSettings().DateSeparator))
            << read.toStdString();
        EXPECT_EQ(dueHead, QJsonArray({"s", "DUE", "General"})) << read.toStdString();
        EXPECT_EQ(byItem.value("ITEM"), QJsonArray({"s", "AMOUNT", "General"})) << read.toStdString();
        EXPECT_EQ(byItem.value("a"), QJsonArray({"n", 2.25, "0.00"})) << read.toStdString();
        EXPECT_EQ(byItem.value("b"), QJsonArray({"n", 1234.5, "#,##0.00"})) << read.toStdString();
        EXPECT_EQ(byItem.value("c"), QJsonArray({"n", -0.13, "0.00"})) << read.toStdString();
        EXPECT_EQ(byItem.value("Grand Total"), QJsonArray({"n", 1236.62, "#,##0.00"})) << read.toStdString();
        bool summed = false;
        const QString work = HomePath(dotGroups ? "n/sum-dot" : "n/sum-plain");
        QDir().mkpath(work);
        const QString sum = readers::LibreOfficeSum(out, "B1:B20", work, &summed);
        if (summed)
            EXPECT_EQ(sum, "2473.24");
        else if (!qgetenv("QV_OFFICE_SMOKE").isEmpty())
            ADD_FAILURE() << sum.toStdString();
    }
}

// A numeric(20,0) column of more than 15 digits: the page, the PDF and the HTML show each value's
// digits in full (as many as the number the row holds carries: 12345678901234567890 is held as
// the double next to it, whose shortest digits are 12345678901234567 and three zeros), never the
// exponent form; the workbook's cells of the column are number cells, which a sum takes in. (No
// grand total: a total is kept as a currency amount, whose range these values are beyond.)
TEST_P(PrintIviewFiles, ANumberOfMoreThanFifteenDigitsIsShownInFullAndIsANumberCell)
{
    DbAdmin->Exec("create table ivbig (k " + Num() + "(3), item varchar(10), amount " + Num() + "(20,0))");
    DbAdmin->Exec("insert into ivbig values (1, 'a', 100000000000000000), (2, 'b', 12345678901234567890), "
                  "(3, 'c', -12345678901234567890), (4, 'd', 7)");
    StoreIview("ivb", "select k, item, amount from ivbig order by k", {"k", "item", "amount"}, {{"a11", "false"}},
               {{"k", {{"a4", "Numeric"}, {"a21", "true"}}}, {"amount", {{"a4", "Numeric"}, {"a5", "0"}}}});
    const QStringList shown{"100000000000000000", "12345678901234567000", "-12345678901234567000"};
    for (const QString& type : {QStringLiteral("html"), QStringLiteral("PDF")}) {
        SCOPED_TRACE(type.toStdString());
        const QString out = HomePath("big/r." + type.toLower());
        EXPECT_EQ(Print("ivb", type, "", out), out);
        QString text;
        if (type == "PDF") {
            text = Layout(Pdftotext(out));
        } else {
            QFile f(out);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            text = QString::fromUtf8(f.readAll());
        }
        for (const QString& v : shown)
            EXPECT_TRUE(text.contains(">" + v + "<") || text.contains(" " + v + " ")) << v.toStdString() << "\n"
                                                                                     << text.toStdString();
        EXPECT_FALSE(text.contains("E17") || text.contains("E19") || text.contains("E+")) << text.toStdString();
    }
    const QString missing = readers::MissingReader("openpyxl");
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    const QString out = HomePath("big/r.xlsx");
    EXPECT_EQ(Print("ivb", "excel", "", out), out);
    bool ok = false;
    const QString read = readers::OpenpyxlCells(out, &ok);
    ASSERT_TRUE(ok) << read.toStdString();
    QHash<QString, QJsonArray> byItem;
    for (const QJsonValue& row : QJsonDocument::fromJson(read.toUtf8()).array()) {
        const QJsonArray cells = row.toArray();
        if (cells.size() >= 2)
            byItem.insert(cells[0].toArray()[1].toString(), cells[1].toArray());
    }
    const struct {
        const char* item;
        double value;
    } cells[] = {{"a", 1e17}, {"b", 12345678901234567890.0}, {"c", -12345678901234567890.0}, {"d", 7}};
    for (const auto& c : cells) {
        SCOPED_TRACE(c.item);
        const QJsonArray cell = byItem.value(c.item);
        ASSERT_EQ(cell.size(), 3) << read.toStdString();
        EXPECT_EQ(cell[0].toString(), "n") << read.toStdString();
        // (the workbook writes a number with 16 significant digits, one more than a sheet shows)
        EXPECT_NEAR(cell[1].toDouble(), c.value, std::fabs(c.value) * 1e-15) << read.toStdString();
    }
    bool summed = false;
    const QString work = HomePath("big/sum");
    QDir().mkpath(work);
    const QString sum = readers::LibreOfficeSum(out, "B2:B5", work, &summed);
    if (summed)
        EXPECT_NEAR(sum.toDouble(), 1e17, 1e3) << sum.toStdString() << ": the four values' sum (7 alone without the long ones)";
    else if (!qgetenv("QV_OFFICE_SMOKE").isEmpty())
        ADD_FAILURE() << sum.toStdString();
}

// The headings are read after the run, so "getcell" answers from the result grid: the first of
// the rows 2 and 5 that hold the searched value, and nothing when no row holds it.
TEST_P(PrintIviewFiles, PdfOfTheGridWithGetcellHeadings)
{
    StoreIview("ivp", "select k, name, grp from ivrows order by k", {"k", "name", "grp"},
               {{"b9", "Found{getcell(c, r, v)}end"}, {"b10", "None{getcell(c, r, nv)}here"}, {"b35", "TRUE"}});
    const QString out = HomePath("p/r.pdf");
    EXPECT_EQ(Print("ivp", "PDF", "c(c)=name~r(c)=grp~v(c)= w ~nv(c)=zz", out), out);
    const QString text = Layout(Pdftotext(out));
    EXPECT_TRUE(text.contains("Found second end")) << text.toStdString();
    EXPECT_TRUE(text.contains("None here")) << text.toStdString();
    EXPECT_TRUE(text.contains("fourth")) << "the grid's rows are in the file";
    EXPECT_TRUE(Traced("PDF file is generated"));
}

TEST_P(PrintIviewFiles, AnOtherTypeListsItsNameAndWritesNothing)
{
    StoreIview("ivc", "select k, name, grp from ivrows order by k", {"k", "name", "grp"});
    const QString out = HomePath("c/list.csv");
    EXPECT_EQ(Print("ivc", "csv", "", out), out);
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_TRUE(QDir(HomePath("c")).entryList(QDir::Files).isEmpty());
}

// The values fill one table the query reads in place of its "qvpselectionc"; the query engine
// drops the table when it is done.
TEST_P(PrintIviewFiles, MultiSelectValuesBecomeOneSelectionTable)
{
    StoreIview("ivs", "select k, name, grp from ivrows where name in (select selection from qvpselectionc) order by k",
               {"k", "name", "grp"});
    const QString table = SelectionTable("names");
    const auto shown = [&](const QString& params, const char* file) {
        Traces.clear();
        const QString out = HomePath("s/") + file;
        EXPECT_EQ(Print("ivs", "pdf", params, out), out);
        QStringList names;
        for (const char* n : {"first", "second", "third", "fourth", "fifth"})
            if (Pdftotext(out).contains(n))
                names << n;
        return names;
    };
    EXPECT_EQ(shown("names(c)=first|third|fifth", "r.pdf"), (QStringList{"first", "third", "fifth"}));
    EXPECT_EQ(Traces.count("create table " + table + " (selection varchar(200) primary key)"), 1);
    EXPECT_EQ(Traces.count("insert into " + table + " values (:s1),(:s2),(:s3)"), 1) << "one statement of three rows";
    EXPECT_EQ(Scalar("select count(*) from information_schema.tables where table_name = '" + table
                     + "' and table_schema = " + (Pg ? "current_schema()" : "database()")),
              "0");

    // A repeated value breaks the table's key: the insert's failure is the call's. The table it
    // leaves behind holds a value of that call, which the next selection does not show.
    const QString dup = Raised([&] { Print("ivs", "pdf", "names(c)=first|first", HomePath("s/d.pdf")); });
    EXPECT_TRUE(dup.startsWith("Error in QvPrint-")) << dup.toStdString();
    EXPECT_EQ(shown("names(c)=second|fourth", "n.pdf"), (QStringList{"second", "fourth"}));

    // A parameter name that is no plain identifier names no table.
    const QString before = gf->selectTable;
    const QString m = Raised([&] { Print("ivs", "pdf", "a;drop(c)=x|y", HomePath("s/b.pdf")); });
    EXPECT_TRUE(m.startsWith("Error in QvPrint-")) << m.toStdString();
    EXPECT_TRUE(m.contains("a;dropselection")) << m.toStdString();
    EXPECT_EQ(gf->selectTable, before);
    EXPECT_FALSE(QFile::exists(HomePath("s/b.pdf")));
}

// Many values go in by statements of many rows; a repeated value in a later statement leaves
// exactly the values before it in the table, and its own failure is raised.
TEST_P(PrintIviewFiles, SelectionTableOfManyValues)
{
    const QString table = SelectionTable("many");
    const auto values = [](int from, int to) {
        QStringList v;
        for (int i = from; i <= to; ++i)
            v << QString("v%1").arg(i, 4, 10, QChar('0'));
        return v;
    };
    const auto count = [&] { return Scalar("select count(*) from " + table).toInt(); };
    auto h = Hub();
    h->CreateSelectionTable("many", "C", values(1, 2500).join('|'));
    EXPECT_EQ(count(), 2500);
    EXPECT_EQ(Scalar("select min(selection) from " + table) + " " + Scalar("select max(selection) from " + table),
              "v0001 v2500");

    const QString m = Raised([&] {
        h->CreateSelectionTable("many", "C", (values(1, 1500) + QStringList{"v0003"} + values(1501, 1600)).join('|'));
    });
    EXPECT_FALSE(m.isEmpty()) << "the repeated value's failure is raised";
    EXPECT_EQ(count(), 1500) << "the values before the repeated one, none after it";
    EXPECT_EQ(Scalar("select count(*) from " + table + " where selection > 'v1500'"), "0");

    // An empty piece ends the values.
    h->CreateSelectionTable("many", "C", "a||b");
    EXPECT_EQ(Scalar("select " + QString(Pg ? "string_agg(selection, ',')" : "group_concat(selection)") + " from "
                     + table),
              "a");
    DbAdmin->Exec("drop table " + table);
}

TEST_P(PrintIviewFiles, AWordDocumentWithoutANameGoesToPrintJobs)
{
    StoreIview("ivw", "select k, name, grp from ivrows order by k", {"k", "name", "grp"});
    const QString r = Print("ivw", "worddoc", "", "");
    EXPECT_TRUE(r.startsWith(HomePath("PrintJobs/ivw_"))) << r.toStdString();
    EXPECT_TRUE(r.endsWith(".doc")) << r.toStdString();
    EXPECT_TRUE(QFile::exists(r));
    EXPECT_TRUE(Traced("Doc file is generated"));
}

INSTANTIATE_TEST_SUITE_P(Servers, PrintIviewFiles, ::testing::Values("PG", "MY"));
