// Template fills of fixed pages and auto-grow tables, written through the .docx layer.

#include "WordPrintFixture.h"

#include "DocxDocument.h"
#include "uDisplayTypes.h"
#include "uMSWord.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QRegularExpression>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace docxfix;

namespace {

// Fills small templates through FillDoc and reads the written document back as lines of text, raw
// XML or table cells. Each test loads records and sets options such as GridTables, AutoGrow or
// SaveFile before the call, because the fill reads them from the TMSWord object. Fixed grids
// spread their records over copies of the page, while auto-grow tables gain a row per record.
// Failures are read from PrintJobException. The last argument of FillDoc chooses printing through
// soffice instead of a preview or a saved file.
class WordFill : public WordPrintTest {
protected:
    void SetUp() override
    {
        WordPrintTest::SetUp();
        W.dbm = Session.get();
        W.parser = Parser.get();
    }
    // The amounts are ten times the row number, so n records add up to 5n(n+1); 25 records give
    // 3250. Rows count from 1, so the default longAt of 0 leaves every item short.
    void Records(int n, const QString& longRow = QString(), int longAt = 0)
    {
        for (int i = 1; i <= n; ++i) {
            W.AddToList("item", i, "c", i == longAt ? longRow : "item" + QString::number(i), 0);
            W.AddToList("amt", i, "n", QString::number(i * 10), 0);
        }
    }
    // The file name is the same on each call, so a later template replaces an earlier one; Output
    // depends on this name.
    QString Template(const QString& body, const QString& sect = QString())
    {
        const QString path = HomePath("tmpl.docx");
        WriteDocx(path, body, sect);
        return path;
    }
    // Where a fill without a SaveFile puts its result: the template's own file name behind a
    // prefix.
    QString Output() const { return HomePath("Prv7tmpl.docx"); }
    // Counts breaks, not pages: a document of three pages gives 2.
    int PageBreaks(const QString& file) const
    {
        return int(PartBytes(file, "word/document.xml").count("w:type=\"page\""));
    }
    // Each table cell gives a line of its own, and so does an empty cell, so expected lists read
    // row by row from left to right.
    QStringList Lines(const QString& file) const { return BodyText(file).split(u'\n'); }
    static QStringList DataRows(int n, int height = 0)
    {
        QStringList rows;
        for (int i = 0; i < n; ++i)
            rows << Tr({Tc("~item"), Tc("~amt")}, height);
        return rows;
    }
    TMSWord W;
};

TEST_F(WordFill, ATemplateWithoutPlaceholdersIsSavedUnchangedAndPreviewed)
{
    const QString t = Template(P("Hello") + Tbl({Tr({Tc("a"), Tc("b")})}));
    W.FillDoc(t, false);
    EXPECT_EQ(W.PrintJobException, "");
    EXPECT_EQ(BodyText(Output()), "Hello\na\nb");
    // The style part must come through byte for byte; the fill may only touch what it fills.
    EXPECT_EQ(PartBytes(Output(), "word/styles.xml"), PartBytes(t, "word/styles.xml"));
    EXPECT_EQ(Opened, QStringList({Output()}));
    EXPECT_FALSE(W.WordHeld());
}

TEST_F(WordFill, TwentyFiveRecordsInATenRowGridGiveThreePagesAndTheFooterOnce)
{
    W.GridTables = "1";
    Records(25);
    QStringList rows{Tr({Tc("Item"), Tc("Amt")})};
    rows << DataRows(10);
    // The page number placeholder is split into two pieces of text, as a word processor may store
    // it. It has to be found across the split, or "no" would remain after the number.
    const QString t = Template(P(QStringList{"Page ~page", "no"}) + Tbl(rows) + P("~footer") + P("Total ~#amt") +
                               P("~footerend"));
    W.FillDoc(t, false);
    ASSERT_EQ(W.PrintJobException, "");
    const QStringList lines = Lines(Output());
    // 25 records in ten rows make pages of 10, 10 and 5, so there are two breaks between them.
    EXPECT_EQ(PageBreaks(Output()), 2);
    EXPECT_EQ(lines.filter(QRegularExpression("^Page \\d$")), QStringList({"Page 1", "Page 2", "Page 3"}));
    EXPECT_EQ(lines.filter("Total").size(), 1);
    // The text between the footer marks appears once, with the sum of all records: 10 + 20 + ... +
    // 250 = 3250.
    EXPECT_TRUE(lines.contains("Total 3,250")) << lines.join('|').toStdString();
    EXPECT_TRUE(lines.contains("item25"));
    EXPECT_TRUE(lines.contains("250"));
    EXPECT_EQ(lines.filter(QRegularExpression("^item")).size(), 25);
    EXPECT_EQ(lines.filter("~").size(), 0);
}

TEST_F(WordFill, BroughtDownTotalsOpenTheNextPageWithTheirCaption)
{
    Parser->RegisterVar("PrintBDTotal", u'c', "T");
    Parser->RegisterVar("bdcaption", u'c', "B/F");
    // The caption goes into this column of the row, here the one that otherwise holds the item.
    Parser->RegisterVar("TotalCaptionColumn", u'c', "1");
    W.GridTables = "1";
    Records(5);
    QStringList rows{Tr({Tc("Item"), Tc("Amt")})};
    rows << DataRows(3) << Tr({Tc("Total"), Tc("~#amt")});
    W.FillDoc(Template(Tbl(rows)), false);
    ASSERT_EQ(W.PrintJobException, "");
    const QStringList lines = Lines(Output());
    // Page 1: three records and their total; page 2: the total brought down, two records, the total.
    const QStringList expected{"Item", "Amt", "item1", "10", "item2", "20", "item3", "30", "Total", "60",
                               "", "Item", "Amt", "B/F", "60", "item4", "40", "item5", "50", "Total", "150"};
    EXPECT_EQ(lines, expected) << lines.join('|').toStdString();
}

TEST_F(WordFill, WithoutGridTablesTablePlaceholdersResolveAsText)
{
    Records(2);
    W.FillDoc(Template(Tbl({Tr({Tc("~item"), Tc("~item")})})), false);
    // No table is named as a grid, so both cells count as plain text and print row 1, although a
    // second record exists.
    EXPECT_EQ(Lines(Output()), QStringList({"item1", "item1"}));
}

TEST_F(WordFill, APartialGridRepeatsOnlyItsRectangle)
{
    // Table 2, from row 3 and column 2 to row 8 and column 5: six rows for the six records. All of
    // these numbers count from 1.
    W.GridTables = "2(3 2 8 5)";
    for (int i = 1; i <= 6; ++i)
        for (const char* f : {"a", "b", "c", "d"})
            W.AddToList(f, i, "c", QString(f) + QString::number(i), 0);
    W.AddToList("label", 1, "c", "L", 0);
    QStringList rows{Tr({Tc("h"), Tc("h"), Tc("h"), Tc("h"), Tc("h")}), Tr({Tc("~label"), Tc(""), Tc(""), Tc(""), Tc("")})};
    for (int i = 0; i < 6; ++i)
        rows << Tr({Tc("~label"), Tc("~a"), Tc("~b"), Tc("~c"), Tc("~d")});
    W.FillDoc(Template(Tbl({Tr({Tc("~label")})}) + P("") + Tbl(rows)), false);
    ASSERT_EQ(W.PrintJobException, "");
    qvdocx::TDocxDocument d;
    d.Load(Output());
    // The list of tables counts from 0, so this is the second table, while Cell counts rows and
    // columns from 1.
    const auto t = qvdocx::Tables(d.Body())[1];
    EXPECT_EQ(qvdocx::CellText(qvdocx::Cell(t, 3, 2)), "a1");
    EXPECT_EQ(qvdocx::CellText(qvdocx::Cell(t, 8, 5)), "d6");
    // Column 1 lies outside the rectangle, so its label prints row 1 on every line instead of
    // moving on through the records.
    for (int k = 2; k <= 8; ++k)
        EXPECT_EQ(qvdocx::CellText(qvdocx::Cell(t, k, 1)), "L") << k;
    EXPECT_EQ(PageBreaks(Output()), 0);
}

TEST_F(WordFill, APartialGridWithANonNumberIsLoggedAndWritesNoFile)
{
    // The x stands where a column number belongs. The fill stops while reading the setting, before
    // a file is written, and still lets go of the document.
    W.GridTables = "2(3 x 8 5)";
    Records(1);
    W.FillDoc(Template(Tbl({Tr({Tc("a")})}) + P("") + Tbl({Tr({Tc("~item")})})), false);
    EXPECT_FALSE(W.PrintJobException.isEmpty());
    EXPECT_TRUE(LogText().contains("LOG\\uMSWord\\Init - ")) << LogText().toStdString();
    EXPECT_FALSE(QFile::exists(Output()));
    EXPECT_EQ(Recorder.Count(ukMessage), 1);
    EXPECT_FALSE(W.WordHeld());
}

TEST_F(WordFill, AWrappedRowTakesTheRoomOfTheRowsBelowIt)
{
    W.GridTables = "1";
    // Record 2 gets 39 characters, enough to wrap inside its cell.
    Records(3, QString("word ").repeated(8).trimmed(), 2);
    QStringList rows{Tr({Tc("Item"), Tc("Amt")})};
    rows << DataRows(8);
    W.FillDoc(Template(Tbl(rows)), false);
    ASSERT_EQ(W.PrintJobException, "");
    qvdocx::TDocxDocument d;
    d.Load(Output());
    const auto t = qvdocx::Tables(d.Body())[0];
    // The table began with nine rows, the heading and eight for data. The taller row is paid for
    // by removing rows below it, so the page does not grow and no break is needed.
    EXPECT_LT(qvdocx::Rows(t).size(), 9u);
    EXPECT_EQ(PageBreaks(Output()), 0);
    EXPECT_TRUE(Lines(Output()).contains("item3"));
}

// Ends the test program when a fill does not come back in time: a fill that never ends would
// otherwise hold the whole run.
class FillDeadline {
public:
    explicit FillDeadline(std::chrono::seconds limit)
        : watcher([this, limit] {
              std::unique_lock lock(m);
              // Returns false only when the limit passes with done still unset; an early wake-up
              // goes back to waiting.
              if (!cv.wait_for(lock, limit, [this] { return done; })) {
                  std::fprintf(stderr, "The fill did not end within %lld seconds\n", (long long)limit.count());
                  // Leaves at once without running destructors, since the main thread is still
                  // busy inside the fill.
                  std::_Exit(1);
              }
          })
    {
    }
    ~FillDeadline()
    {
        {
            // Setting the flag under the lock keeps the watcher from missing it between its test
            // and its wait. The join then has to come before the members it uses are destroyed.
            std::lock_guard lock(m);
            done = true;
        }
        cv.notify_one();
        watcher.join();
    }

private:
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    // Declared last, because members are built in this order and the thread uses the mutex, the
    // condition and the flag as soon as it starts.
    std::thread watcher;
};

TEST_F(WordFill, ARecordTallerThanThePageKeepsItsWholeValueAndTheFillGoesOn)
{
    struct Case {
        const char* name;
        int dataRows, width, longLength, records, longAt;
        bool totals;
    };
    const Case cases[] = {
        {"90 characters, 8 rows of 2000 twips", 8, 2000, 90, 10, 3, false},
        {"900 characters, 20 rows of 4000 twips", 20, 4000, 900, 30, 5, false},
        {"after the brought-down totals", 7, 2000, 90, 12, 3, true},
    };
    for (const Case& c : cases) {
        TMSWord w;
        w.dbm = Session.get();
        w.parser = Parser.get();
        // The variables go into the shared Parser and would still be set for any case placed after
        // this one.
        if (c.totals) {
            Parser->RegisterVar("PrintBDTotal", u'c', "T");
            Parser->RegisterVar("bdcaption", u'c', "B/F");
            Parser->RegisterVar("TotalCaptionColumn", u'c', "1");
        }
        w.GridTables = "1";
        w.SaveFile = HomePath(QString("tall%1.docx").arg(c.width + c.longLength));
        // The first word has 5 characters and each further one 6 with its space, so the value ends
        // at the first length not below the limit: 95 for 90, and 905 for 900.
        QString longValue;
        for (int i = 0; longValue.size() < c.longLength; ++i)
            longValue += (i ? " w" : "w") + QString::number(i % 10) + "xyz";
        for (int i = 1; i <= c.records; ++i) {
            w.AddToList("item", i, "c", i == c.longAt ? longValue : "item" + QString::number(i), 0);
            w.AddToList("amt", i, "n", QString::number(i * 10), 0);
        }
        QStringList rows{Tr({Tc("Item", c.width), Tc("Amt", c.width)})};
        for (int i = 0; i < c.dataRows; ++i)
            rows << Tr({Tc("~item", c.width), Tc("~amt", c.width)});
        if (c.totals)
            rows << Tr({Tc("Total", c.width), Tc("~#amt", c.width)});
        {
            // The block ends the deadline as soon as the fill returns, so the checks below are not
            // timed.
            FillDeadline deadline(std::chrono::seconds(60));
            w.FillDoc(Template(Tbl(rows)), false);
        }
        ASSERT_EQ(w.PrintJobException, "") << c.name;
        const QStringList lines = Lines(w.SaveFile);
        // The whole value must stand in one cell: a record too tall for the page is neither cut
        // nor split.
        EXPECT_TRUE(lines.contains(longValue)) << c.name;
        for (int i = 1; i <= c.records; ++i) {
            if (i != c.longAt) {
                EXPECT_TRUE(lines.contains("item" + QString::number(i))) << c.name << " item" << i;
            }
            EXPECT_TRUE(lines.contains(QString::number(i * 10))) << c.name << " amount " << i * 10;
        }
        // The long value starts with w, so the short items number one less than the records.
        EXPECT_EQ(lines.filter(QRegularExpression("^item\\d+$")).size(), c.records - 1) << c.name;
        EXPECT_EQ(lines.filter("~").size(), 0) << c.name << ": " << lines.join('|').toStdString();
        if (c.totals) {
            // The last total covers all pages: 12 records give 12 * 13 * 5 = 780.
            EXPECT_TRUE(lines.contains(QString::number(c.records * (c.records + 1) * 5))) << c.name;
        }
    }
}

TEST_F(WordFill, AutoGrowInsertsOneRowPerRecordAboveTheTotals)
{
    W.AutoGrow = true;
    W.GridTables = "1";
    Records(5);
    // The placeholder row serves as the pattern and is gone at the end; the totals row stays below
    // the records and sums them to 150.
    W.FillDoc(Template(Tbl({Tr({Tc("Item"), Tc("Amt")}), Tr({Tc("~item"), Tc("~amt")}),
                            Tr({Tc("Total"), Tc("~#amt")})})),
              false);
    ASSERT_EQ(W.PrintJobException, "");
    const QStringList expected{"Item", "Amt", "item1", "10", "item2", "20", "item3", "30",
                               "item4", "40", "item5", "50", "Total", "150"};
    EXPECT_EQ(Lines(Output()), expected);
}

TEST_F(WordFill, AutoGrowWithoutATotalsRowLosesThePlaceholderRow)
{
    W.AutoGrow = true;
    W.GridTables = "1";
    Records(2);
    W.FillDoc(Template(Tbl({Tr({Tc("Item"), Tc("Amt")}), Tr({Tc("~item"), Tc("~amt")})}) + P("end")), false);
    EXPECT_EQ(Lines(Output()), QStringList({"Item", "Amt", "item1", "10", "item2", "20", "end"}));
}

TEST_F(WordFill, AutoGrowWithoutRecordsEmptiesTheGridCells)
{
    W.AutoGrow = true;
    W.GridTables = "1";
    // The field list is not empty, but none of its names belongs to the grid. The heading cells
    // are emptied along with the placeholders, while the text after the table is still filled.
    W.AddToList("other", 1, "c", "x", 0);
    W.FillDoc(Template(Tbl({Tr({Tc("Item"), Tc("Amt")}), Tr({Tc("~item"), Tc("~amt")})}) + P("~other")), false);
    EXPECT_EQ(Lines(Output()), QStringList({"", "", "", "", "x"}));
}

TEST_F(WordFill, AutoGrowDropsBlankRowsOfItsGridsWhenTheFillStarts)
{
    W.AutoGrow = true;
    W.GridTables = "1";
    Records(1);
    // The second row holds an empty cell and one with a single space; both count as blank, so the
    // row goes.
    W.FillDoc(Template(Tbl({Tr({Tc("Item"), Tc("Amt")}), Tr({Tc(""), Tc(" ")}), Tr({Tc("~item"), Tc("~amt")})})),
              false);
    EXPECT_EQ(Lines(Output()), QStringList({"Item", "Amt", "item1", "10"}));
}

TEST_F(WordFill, AnExactHeightOverflowRepeatsThePageHeadAndCarriesTheTotalForward)
{
    Parser->RegisterVar("TotalCaptionColumn", u'c', "1");
    Parser->RegisterVar("cfcaption", u'c', "C/F");
    W.AutoGrow = true;
    // The page head is itself the first table, so the grid to grow is the second.
    W.GridTables = "2";
    W.PageHeadTable = "1";
    Records(5);
    const QString body = Tbl({Tr({Tc("HEAD")}, 500)}) + P("") +
                         Tbl({Tr({Tc("Item"), Tc("Amt")}, 1000), Tr({Tc("~item"), Tc("~amt")}, 1000),
                              Tr({Tc("Total"), Tc("~#amt")}, 1000)});
    // A page of 6000 less margins of 500 and 500 leaves 5000 twips. The head, the heading row,
    // five records and the total need 500 + 1000 + 5000 + 1000 = 7500, so a second page is
    // certain.
    W.FillDoc(Template(body, Section(6000, 500, 500)), false);
    ASSERT_EQ(W.PrintJobException, "");
    const QStringList lines = Lines(Output());
    EXPECT_GE(PageBreaks(Output()), 1);
    EXPECT_GE(lines.count("HEAD"), 2) << lines.join('|').toStdString();
    EXPECT_TRUE(lines.contains("C/F")) << lines.join('|').toStdString();
    EXPECT_EQ(lines.filter("~").size(), 0) << lines.join('|').toStdString();
    EXPECT_EQ(lines.filter(QRegularExpression("^item\\d$")).size(), 5) << lines.join('|').toStdString();
}

TEST_F(WordFill, ASaveFileIsWrittenAndNoPreviewOpens)
{
    W.SaveFile = HomePath("out.docx");
    Records(1);
    W.FillDoc(Template(P("~item")), false);
    EXPECT_EQ(BodyText(W.SaveFile), "item1");
    EXPECT_TRUE(Opened.isEmpty());
    EXPECT_FALSE(QFile::exists(Output()));
}

// Values pasted from elsewhere hold a word processor's manual line break (a vertical tab), tabs
// and other control characters: the filled document is well-formed for an independent reader,
// in fields of the text and of a table alike.
TEST_F(WordFill, ValuesWithControlCharactersGiveADocumentOtherProgramsRead)
{
    W.SaveFile = HomePath("out.docx");
    // Holds a vertical tab, a tab, two control characters that XML 1.0 does not allow even as
    // references, and a Windows line end.
    const QString pasted = QString("Line one") + QChar(0x0B) + "Line two\tcol" + QChar(0x01) + QChar(0x1F) + "\r\nend";
    W.AddToList("memo", 1, "c", pasted, 0);
    W.FillDoc(Template(P("~memo") + Tbl({Tr({Tc("~memo"), Tc("x")})})), false);
    EXPECT_EQ(W.PrintJobException, "");
    EXPECT_EQ(XmlPartsProblems(W.SaveFile), "");
    const QByteArray xml = PartBytes(W.SaveFile, "word/document.xml");
    EXPECT_FALSE(xml.contains("&#")) << xml.constData();
    // Each value brings two breaks, one from the vertical tab and one from the line end, and it
    // stands in two places.
    EXPECT_GE(xml.count("<w:br/>"), 4) << xml.constData();
    EXPECT_GE(xml.count("<w:tab/>"), 2) << xml.constData();
    // The text reader gives nothing for breaks and tabs, so the words run together; the control
    // characters are gone.
    EXPECT_TRUE(BodyText(W.SaveFile).contains("Line oneLine twocolend")) << BodyText(W.SaveFile).toStdString();
}

// A real soffice (libreoffice-writer-nogui): a template that is no Office Open XML is converted
// once, filled by our layer, and the filled document, converted to PDF, reads back by pdftotext.
TEST_F(WordFill, ATemplateInAnotherFormatIsConvertedBySofficeAndFilled)
{
    const QString office = uMSWord::TOfficeRun::Program();
    if (office.isEmpty())
        GTEST_SKIP() << "soffice is not installed (Debian package libreoffice-writer-nogui)";
    Records(1);
    const QString t = HomePath("tmpl.rtf");
    {
        QFile f(t);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 Item ~item end\\par}\n");
    }
    ASSERT_FALSE(qvdocx::TDocxDocument::IsDocx(t));
    W.FillDoc(t, false);
    ASSERT_EQ(W.PrintJobException, "");
    // The result keeps the template's ending although its content is now Office Open XML.
    const QString out = HomePath("Prv7tmpl.rtf");
    ASSERT_TRUE(qvdocx::TDocxDocument::IsDocx(out));
    EXPECT_TRUE(BodyText(out).contains("Item item1 end")) << BodyText(out).toStdString();
    // The copy gets the ending that matches its content, and the PDF takes its name from it.
    const QString filled = HomePath("filled.docx");
    ASSERT_TRUE(QFile::copy(out, filled));
    QProcess convert;
    // A profile folder of its own keeps this run apart from any other soffice of the same user.
    convert.start(office, {"--headless", "-env:UserInstallation=file://" + HomePath("profile"), "--convert-to", "pdf",
                           "--outdir", Home(), filled});
    ASSERT_TRUE(convert.waitForFinished(240000));
    ASSERT_TRUE(QFile::exists(HomePath("filled.pdf"))) << convert.readAllStandardError().toStdString();
    QProcess text;
    text.start("pdftotext", {HomePath("filled.pdf"), "-"});
    ASSERT_TRUE(text.waitForFinished(60000));
    EXPECT_TRUE(QString::fromUtf8(text.readAllStandardOutput()).contains("Item item1 end"));
}

TEST_F(WordFill, PrintingWithoutSofficeIsRefusedNamingThePackage)
{
    // With no soffice to be found, the print must fail with a message that tells the user what to
    // install.
    NoOffice();
    Records(1);
    W.FillDoc(Template(P("~item")), true);
    EXPECT_TRUE(W.PrintJobException.contains("libreoffice-writer-nogui")) << W.PrintJobException.toStdString();
    EXPECT_FALSE(W.WordHeld());
}

TEST_F(WordFill, PrintingHandsTheFilledDocumentToSoffice)
{
    FakeProgram("soffice");
    Records(1);
    W.FillDoc(Template(P("~item")), true);
    EXPECT_EQ(W.PrintJobException, "");
    const QStringList runs = FakeRuns("soffice");
    ASSERT_EQ(runs.size(), 1);
    EXPECT_TRUE(runs[0].startsWith("--headless -env:UserInstallation=file://")) << runs[0].toStdString();
    // The -p option makes soffice print the file without showing it.
    EXPECT_TRUE(runs[0].contains(" -p ")) << runs[0].toStdString();
}

TEST_F(WordFill, AnIviewGridGivesItsRowsUpToTheLastDataRowSubTotalsIncluded)
{
    // Rows 1 to the last "[v]" row are taken as they stand: a sub-total between data rows is a row
    // of the fill, the grand total after the last data row is not.
    TStringGridData g;
    g.SetColCount(4);
    g.SetRowCount(6);
    const char* rows[][3] = {{"item", "amt", "[b][l]"},        {"a", "1,000", "0o[v][RC1RC]"},
                             {"Total", "1,000", "[b][T][ST]e"}, {"b", "2", "0e[V][RC2RC]"},
                             {"Grand Total", "1,002", "[b][GT]o"}, {"", "", ""}};
    // Column 0 of the grid stays empty; the values start at column 1, and column 3 holds the row
    // marks.
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 3; ++c)
            g.SetCells(c + 1, r, rows[r][c]);
    // W is given only the address, so the grid has to live until the fill returns.
    W.SG = &g;
    // The names and type letters follow the grid's columns: item is text and amt is a number.
    W.ColNames = QStringList({"item", "amt"});
    W.DataTypes = "cn";
    W.GridTables = "1";
    QStringList table{Tr({Tc("Item"), Tc("Amt")})};
    table << DataRows(5);
    W.FillDoc(Template(Tbl(table)), false);
    ASSERT_EQ(W.PrintJobException, "");
    const QStringList lines = Lines(Output());
    // The last row marked [v], in either case, is row 3, so rows 1 to 3 fill the table, sub-total
    // included.
    EXPECT_EQ(lines.mid(0, 8), QStringList({"Item", "Amt", "a", "1,000", "Total", "1,000", "b", "2"}))
        << lines.join('|').toStdString();
    EXPECT_FALSE(lines.contains("Grand Total"));
}

TEST_F(WordFill, APrintStillRunningAfterTheTenWaitsIsLeftToFinishByItself)
{
    // A print that lasts past the ten waits of half a second (it ends only when the test lets
    // it): the fill returns after them with the message, and the print is not stopped.
    FakeProgram("soffice");
    const QString done = HomePath("printed"), go = HomePath("print-may-end");
    QFile script(HomePath("fakebin/soffice"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The script waits for the second file, at most 1200 times 0.1 second, and then writes the
    // first. The limit lets it end even if the test stops early.
    script.write(QStringLiteral("#!/bin/sh\ni=0\nwhile [ ! -e '%2' ] && [ $i -lt 1200 ]; do sleep 0.1; i=$((i+1)); done\n"
                                "echo printed > '%1'\n")
                     .arg(done, go)
                     .toUtf8());
    script.close();
    Records(1);
    QElapsedTimer t;
    t.start();
    W.FillDoc(Template(P("~item")), true);
    // Ten waits of 500 ms make 5000; the lower bound leaves room for timer inaccuracy.
    EXPECT_GE(t.elapsed(), 4500) << "the fill waited its ten half seconds";
    EXPECT_FALSE(QFile::exists(done)) << "the fill came back while the print still ran";
    // Creating the file is the signal that lets the script finish.
    QFile(go).open(QIODevice::WriteOnly);
    EXPECT_EQ(W.PrintJobException, "");
    EXPECT_TRUE(Recorder.Texts(ukMessage).contains("Press OK after the document has been printed."))
        << Recorder.Texts().join('|').toStdString();
    EXPECT_FALSE(W.WordHeld());
    for (int i = 0; i < 600 && !QFile::exists(done); ++i)
        QThread::msleep(100);
    EXPECT_TRUE(QFile::exists(done)) << "the print went on";
    // Its end is noticed by the event loop, which then frees what the print kept.
    for (int i = 0; i < 30; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        // processEvents does not carry out deleteLater requests by itself, so they are sent here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A table that runs over pages is filled page by page, each page's search starting again from the
// top: what a value or a caption brings (a "~" word) is filled there as a field, the rows keep
// their records' order, and nothing is left of a placeholder.
TEST_F(WordFill, AutoGrowOverPagesFillsThePlaceholdersItsValuesAndCaptionsBring)
{
    struct Case {
        const char* name;
        bool totals;    // a totals row below the placeholder row
        int tildeAt;    // the record whose item holds "~other"; 0 none
        QString caption; // the carried-forward caption
        bool pageHead;
        int captions; // lines that start with the caption
        int pages;    // page breaks
        int items;    // item lines
    };
    const std::vector<Case> cases{
        {"value at the end", false, 25, "", false, 0, 0, 59},
        {"value in the first record", false, 1, "", false, 0, 0, 59},
        {"no tilde", false, 0, "", false, 0, 0, 60},
        // Continued in place, the table has no totals row at a page's end: the caption has no row
        // of its own and no record's value gives way to it.
        {"caption with a field", true, 25, "C/F ~other", false, 0, 0, 59},
        {"caption", true, 0, "C/F", false, 0, 0, 60},
        {"page head", true, 25, "C/F ~other", true, 4, 4, 59},
    };
    for (const Case& c : cases) {
        TMSWord w;
        w.dbm = Session.get();
        w.parser = Parser.get();
        // Set again for each case, with empty texts where there is no caption, so nothing carries
        // over from the case before.
        Parser->RegisterVar("TotalCaptionColumn", u'c', c.caption.isEmpty() ? "" : "1");
        Parser->RegisterVar("cfcaption", u'c', c.caption);
        w.AutoGrow = true;
        // With a page head in front, the growing table becomes the second one.
        w.GridTables = c.pageHead ? "2" : "1";
        if (c.pageHead)
            w.PageHeadTable = "1";
        for (int i = 1; i <= 60; ++i) {
            // This value does not match the item pattern used below, so such a case counts 59
            // items instead of 60.
            w.AddToList("item", i, "c", i == c.tildeAt ? "a ~other b" : "item" + QString::number(i), 0);
            w.AddToList("amt", i, "n", QString::number(i * 10), 0);
        }
        w.AddToList("other", 1, "c", "OTHER", 0);
        QStringList rows{Tr({Tc("Item"), Tc("Amt")}), Tr({Tc("~item"), Tc("~amt")})};
        if (c.totals)
            rows << Tr({Tc("Total"), Tc("~#amt")});
        QString body = Tbl(rows) + P("after ~other");
        if (c.pageHead)
            body = Tbl({Tr({Tc("HEAD")})}) + P("") + body;
        // 5000 twips a page: about 19 rows of 11 points.
        w.SaveFile = HomePath(QString("grow%1.docx").arg(&c - cases.data()));
        // The fill must bring its own breaks only in the page head case: five pages, so four
        // breaks and four carried-forward captions.
        w.FillDoc(Template(body, Section(6000, 500, 500)), false);
        ASSERT_EQ(w.PrintJobException, "") << c.name;
        const QStringList lines = Lines(w.SaveFile);
        EXPECT_EQ(lines.filter("~").size(), 0) << c.name;
        EXPECT_TRUE(lines.contains("after OTHER")) << c.name;
        // The inserted value is searched again, so its own placeholder is replaced by the text of
        // row 1.
        EXPECT_EQ(lines.contains("a OTHER b"), c.tildeAt > 0) << c.name;
        // Each record once, in order; none of them written over by a caption.
        const QStringList items = lines.filter(QRegularExpression("^item\\d+$"));
        int last = 0;
        for (const QString& item : items) {
            const int n = item.mid(4).toInt();
            // Strictly greater, so a record printed twice fails as well as one out of order.
            EXPECT_GT(n, last) << c.name;
            last = n;
        }
        EXPECT_EQ(int(items.size()), c.items) << c.name;
        EXPECT_EQ(c.caption.isEmpty() ? 0 : int(lines.filter(QRegularExpression("^C/F")).size()), c.captions) << c.name;
        EXPECT_EQ(PageBreaks(w.SaveFile), c.pages) << c.name;
    }
}

} // namespace
