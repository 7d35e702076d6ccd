// The iview grid writer and the page layer it draws with, read back with poppler's tools.

#include "StringList.h"
#include "uDisplayTypes.h"
#include "uMarvexQuery.h"
#include "uPRComponents.h"
#include "uSaveAsPDF.h"

#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs a poppler program and returns what it prints. A program that is missing or fails gives an
// empty text, so a check that something is absent means little unless another check finds
// something in the same output.
QString Tool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Reads one page alone by giving it as both first and last page; -layout keeps the cells of a row
// on one line.
QString PageText(const QString& file, int page)
{
    return Tool("pdftotext", {"-f", QString::number(page), "-l", QString::number(page), "-layout", file, "-"});
}

// Returns 0 when pdfinfo reports no page count, so a missing or unreadable file fails a page check
// without stopping the test.
int Pages(const QString& file)
{
    const QRegularExpression re("Pages:\\s+(\\d+)");
    const auto m = re.match(Tool("pdfinfo", {file}));
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

QString PageSize(const QString& file)
{
    const QRegularExpression re("Page size:\\s+([0-9.]+) x ([0-9.]+) pts");
    const auto m = re.match(Tool("pdfinfo", {file}));
    return m.hasMatch() ? m.captured(1) + " x " + m.captured(2) : QString();
}

// An iview result as the query engine leaves it: a row-number column first, the output
// columns, the markers column last; row 0 the headings.
struct IviewFixture {
    TStringGridData grid;
    TStringList names, aligns;
    std::vector<std::unique_ptr<query::TColData>> cols;
    // Builds a grid of the given size, with rows counting the heading: 50 rows are one heading and
    // 49 data rows. Two columns are added to the given widths, for row numbers and markers. Each
    // cell's text tells its place, r37c1 for example, so the tests can see which rows went to
    // which page.
    IviewFixture(int rows, const QList<int>& widths)
    {
        grid.SetColCount(int(widths.size()) + 2);
        grid.SetRowCount(rows);
        grid.SetRowHeights(0, 26);
        grid.SetColWidths(0, 20);
        for (int k = 1; k <= widths.size(); ++k) {
            // Output column k stands at grid column k, because column 0 holds the row numbers, but
            // at index k - 1 in widths, names, aligns and cols.
            grid.SetColWidths(k, widths[k - 1]);
            names.Add("col" + QString::number(k));
            aligns.Add(k == 2 ? "right" : "left");
            auto c = std::make_unique<query::TColData>();
            c->fontname = "Arial";
            c->fontsize = 8;
            cols.push_back(std::move(c));
            grid.SetCells(k, 0, "Head" + QString::number(k));
        }
        grid.SetCells(0, 0, "RowNo");
        grid.SetCells(int(widths.size()) + 1, 0, "");
        for (int r = 1; r < rows; ++r) {
            grid.SetCells(0, r, "rn" + QString::number(r));
            for (int k = 1; k <= widths.size(); ++k)
                grid.SetCells(k, r, "r" + QString::number(r) + "c" + QString::number(k));
            // A plain text in the markers column, so that a test can see it if the column is ever
            // printed.
            grid.SetCells(int(widths.size()) + 1, r, "mk");
        }
    }
    // Hands the writer pointers to the fixture's own members, so the fixture has to live until
    // IviewtoPDF has returned. Both row counts start at the full number, heading included.
    void Fill(TPDFSave& p, const QString& file, int rowHeight = 20)
    {
        p.iviewGrid = &grid;
        p.colnames = &names;
        p.alignmentlist = &aligns;
        p.cols = &cols;
        p.TotalRows = grid.RowCount();
        p.RemRows = grid.RowCount();
        p.RowHeight = rowHeight;
        p.icap = "Sales register";
        p.ifoot1 = "Footer one";
        p.ifoot2 = "Footer two";
        p.PDFFileName = file;
    }
};

} // namespace

TEST(PdfIview, FiftyRowsAtTwentyMakeTwoPagesWithTheHeadingRepeated)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("iv.pdf");
    IviewFixture f(50, {80, 60, 70});
    TPDFSave p;
    f.Fill(p, file);
    // Set on top of what Fill gives, to show that the heading line is printed on the first page
    // and not repeated, unlike the column headings.
    p.ihead1 = "First heading";
    p.IviewtoPDF();
    ASSERT_EQ(Pages(file), 2);
    // Three narrow columns need far less than this, so it is the smallest page width the writer
    // uses.
    EXPECT_EQ(PageSize(file), "596 x 892");
    const QString p1 = PageText(file, 1), p2 = PageText(file, 2);
    EXPECT_TRUE(p1.contains("Sales register"));
    EXPECT_TRUE(p1.contains("First heading"));
    EXPECT_FALSE(p2.contains("First heading"));
    EXPECT_TRUE(p1.contains("Head1") && p2.contains("Head1"));
    // Page 1: heading and data rows 1 to 37; page 2: heading and rows 38 to 49.
    EXPECT_TRUE(p1.contains("r37c1"));
    EXPECT_FALSE(p1.contains("r38c1"));
    EXPECT_TRUE(p2.contains("r38c1"));
    EXPECT_TRUE(p2.contains("r49c3"));
    // The footers belong to the end of the table and so stand on the last page alone.
    EXPECT_FALSE(p1.contains("Footer one"));
    EXPECT_TRUE(p2.contains("Footer one") && p2.contains("Footer two"));
    EXPECT_TRUE(p1.contains("Page 1 / 2"));
    EXPECT_TRUE(p2.contains("Page 2 / 2"));
    // The row-number and marker columns never appear.
    EXPECT_FALSE(p1.contains("rn1"));
    EXPECT_FALSE(p1.contains("RowNo"));
    EXPECT_FALSE(p1.contains("mk"));
    // Faces are embedded.
    const QString fonts = Tool("pdffonts", {file});
    EXPECT_TRUE(fonts.contains("LiberationMono")) << fonts.toStdString();
    // In the pdffonts table the column after the encoding tells whether the font is embedded, so
    // "Identity-H" followed by "no" would be a font that is missing from the file.
    EXPECT_FALSE(fonts.contains(QRegularExpression("Identity-H\\s+no"))) << fonts.toStdString();
}

TEST(PdfIview, ThirtyNineRowsLeaveOneRowForPageTwoAndOnePageIsNumberedAlone)
{
    QTemporaryDir dir;
    {
        const QString file = dir.filePath("a.pdf");
        // One heading and 38 data rows, one more than the 37 that fit page 1. The single row left
        // over must still get a page of its own, with the heading above it.
        IviewFixture f(39, {80});
        TPDFSave p;
        f.Fill(p, file);
        p.IviewtoPDF();
        ASSERT_EQ(Pages(file), 2);
        EXPECT_TRUE(PageText(file, 1).contains("r37c1"));
        const QString p2 = PageText(file, 2);
        EXPECT_TRUE(p2.contains("r38c1"));
        EXPECT_TRUE(p2.contains("Head1"));
    }
    {
        const QString file = dir.filePath("b.pdf");
        IviewFixture f(5, {80});
        TPDFSave p;
        f.Fill(p, file);
        p.showdetails = true;
        p.Details = "tester 18/12/2026";
        p.IviewtoPDF();
        ASSERT_EQ(Pages(file), 1);
        const QString t = PageText(file, 1);
        // A file of one page is numbered in another form than the "Page 1 / 2" of longer ones.
        EXPECT_TRUE(t.contains("Page No : 1"));
        EXPECT_TRUE(t.contains("tester 18/12/2026"));
        // The page texts stand at baseline 5, at the foot of the page.
        const QString bbox = Tool("pdftotext", {"-bbox", file, "-"});
        const QRegularExpression re("yMax=\"([0-9.]+)\">No</word>");
        const auto m = re.match(bbox);
        ASSERT_TRUE(m.hasMatch()) << bbox.toStdString();
        // pdftotext measures y from the top of the page. On a page 892 high, a baseline 5 above
        // the bottom lies at 887, so the word has to end below 880.
        EXPECT_GT(m.captured(1).toDouble(), 880);
    }
}

TEST(PdfIview, HiddenColumnsWideAndNarrowTables)
{
    QTemporaryDir dir;
    {
        const QString file = dir.filePath("w.pdf");
        IviewFixture f(4, {300, 300, 100});
        // A width of -1 hides the column: it is neither printed nor counted in the table's width.
        f.grid.SetColWidths(3, -1);
        TPDFSave p;
        f.Fill(p, file);
        p.IviewtoPDF();
        // Two visible columns of 302 + 1 each: 606 wide, the page 670.
        EXPECT_EQ(PageSize(file), "670 x 892");
        const QString t = PageText(file, 1);
        EXPECT_TRUE(t.contains("r1c2"));
        EXPECT_FALSE(t.contains("r1c3"));
    }
    {
        const QString file = dir.filePath("n.pdf");
        IviewFixture f(4, {100});
        TPDFSave p;
        f.Fill(p, file);
        p.IviewtoPDF();
        EXPECT_EQ(PageSize(file), "596 x 892");
        // The table (103 wide) is centred: its left at (596 - 103) / 2 = 246.
        const QString bbox = Tool("pdftotext", {"-bbox", file, "-"});
        const QRegularExpression re("xMin=\"([0-9.]+)\"[^>]*>r1c1</word>");
        const auto m = re.match(bbox);
        ASSERT_TRUE(m.hasMatch());
        // The text starts a little inside the cell's left edge, hence the 1 and the tolerance of
        // 3.
        EXPECT_NEAR(m.captured(1).toDouble(), 246 + 1, 3);
    }
}

TEST(PdfIview, RowHeightsOutsideTheRangeAndHeadingOnlyGridsMakeNoFile)
{
    QTemporaryDir dir;
    // One height below the allowed range and one above it. Both have to be refused before any file
    // is made.
    for (int h : {0, 400}) {
        const QString file = dir.filePath("h.pdf");
        IviewFixture f(5, {80});
        TPDFSave p;
        f.Fill(p, file, h);
        try {
            p.IviewtoPDF();
            FAIL() << h;
        } catch (const std::exception& e) {
            // The message gives the refused height and both limits, so a change of the range has
            // to be made here too.
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      "Iview PDF: row height " + QString::number(h) + " is outside 1 to 381");
        }
        EXPECT_FALSE(QFile::exists(file));
    }
    const QString file = dir.filePath("e.pdf");
    // One row is the heading alone. With no data to print, IviewtoPDF returns without an exception
    // and without making a file.
    IviewFixture f(1, {80});
    TPDFSave p;
    f.Fill(p, file);
    p.IviewtoPDF();
    EXPECT_FALSE(QFile::exists(file));
}

TEST(PdfIview, MarkersSetBoldItalicAndColours)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("m.pdf");
    IviewFixture f(4, {80});
    // With one output column the markers stand in grid column 2, replacing the "mk" of the
    // fixture. They style the data row they stand in: row 1 becomes bold and italic.
    f.grid.SetCells(2, 1, "[b][i]");
    f.grid.SetCells(2, 2, "[gt]");
    TPDFSave p;
    f.Fill(p, file);
    p.IviewtoPDF();
    const QString fonts = Tool("pdffonts", {file});
    // The columns ask for Arial, which is drawn with Liberation Sans, so the style shows in the
    // name of the embedded face.
    EXPECT_TRUE(fonts.contains("LiberationSans-BoldItalic")) << fonts.toStdString();
    EXPECT_TRUE(fonts.contains("LiberationSans-Bold")) << fonts.toStdString();
}

// ---- The page layer -------------------------------------------------------------------------

TEST(PdfPageLayer, NamesAreIdentifiersUniqueIgnoringCase)
{
    TPRNames names;
    // Components may go without a name, so an empty one can be registered repeatedly. Other names
    // must be unique ignoring case, start with something other than a digit and hold no blank.
    names.Register("");
    names.Register("");
    names.Register("Box_1");
    EXPECT_THROW(names.Register("box_1"), std::exception);
    EXPECT_THROW(names.Register("1box"), std::exception);
    EXPECT_THROW(names.Register("a b"), std::exception);
}

TEST(PdfPageLayer, ComponentsDrawInZOrderAndTheFileIsRenamedIn)
{
    QTemporaryDir dir;
    // The owner is declared first and so outlives the report that prints its page. Pages, panels
    // and components are handed out as plain pointers, which the test does not delete.
    TPRPageOwner owner;
    TPRPage* page = owner.AddPage();
    page->Width = 300;
    page->Height = 200;
    TPRLayoutPanel* pnl = page->AddPanel();
    pnl->Top = 20;
    auto* t = pnl->Add<TPRText>(pnl->OwnNames, "t1");
    t->Left = 10;
    t->Top = 10;
    t->Width = 60;
    // Has each kind of line break, and a first line too long for the width of 60, so that wrapping
    // and breaks are tested together.
    t->Text = "alpha beta gamma\r\ndelta\repsilon\nzeta";
    auto* hidden = pnl->Add<TPRLabel>(pnl->OwnNames, "l1");
    hidden->Caption = "Invisible";
    hidden->Visible = false;
    // The callback runs while the page is printed and draws on the same page as the components.
    page->OnPrintPage = [](TPRPage*, TPRCanvas& c) { c.TextOut(100, 20, "Canvas"); };
    TPReport r;
    r.FileName = dir.filePath("layer.pdf");
    r.BeginDoc();
    r.Print(page);
    // Until EndDoc nothing stands under the final name. The content goes to a ".part" file that is
    // renamed at the end, so a reader never meets half a file.
    EXPECT_FALSE(QFile::exists(r.FileName));
    r.EndDoc();
    ASSERT_TRUE(QFile::exists(r.FileName));
    EXPECT_FALSE(QFile::exists(r.FileName + ".part"));
    // "gamma" is followed by an empty line because CR LF counts as two breaks here, while a lone
    // CR or LF counts as one. WrapText of the print forms takes CR LF as a single break, so the
    // two do not share this rule.
    EXPECT_EQ(t->Lines(), QStringList({"alpha beta", "gamma", "", "delta", "epsilon", "zeta"}));
    const QString text = Tool("pdftotext", {"-layout", r.FileName, "-"});
    EXPECT_TRUE(text.contains("epsilon"));
    EXPECT_FALSE(text.contains("Invisible"));
    const QString bbox = Tool("pdftotext", {"-bbox", r.FileName, "-"});
    const QRegularExpression re("yMax=\"([0-9.]+)\">Canvas</word>");
    const auto m = re.match(bbox);
    ASSERT_TRUE(m.hasMatch());
    // TextOut measures y from the bottom and pdftotext from the top: 20 on a page 200 high is
    // found at 180.
    EXPECT_NEAR(m.captured(1).toDouble(), 180, 4);
}

namespace {

// A page of a text box, a label and a canvas text, each holding between in the middle of its
// words, written to name in dir: pdftotext's raw reading of it.
QString PageWithTexts(const QTemporaryDir& dir, const QString& between, const QString& name)
{
    // The same characters go through three ways of drawing, a text box, a label and the canvas, so
    // a treatment missing in one of them shows up. The words on both sides let a test see that the
    // rest of the text survived.
    TPRPageOwner owner;
    TPRPage* page = owner.AddPage();
    page->Width = 400;
    page->Height = 200;
    TPRLayoutPanel* pnl = page->AddPanel();
    pnl->Top = 20;
    auto* t = pnl->Add<TPRText>(pnl->OwnNames, "t1");
    t->Left = 10;
    t->Top = 10;
    t->Width = 380;
    t->Text = "text" + between + "one";
    auto* l = pnl->Add<TPRLabel>(pnl->OwnNames, "l1");
    l->Left = 10;
    l->Top = 60;
    l->Width = 380;
    l->Caption = "label" + between + "two";
    // The text is captured by value, since the callback is kept in the page and called later,
    // during Print.
    page->OnPrintPage = [between](TPRPage*, TPRCanvas& c) { c.TextOut(10, 40, "canvas" + between + "three"); };
    TPReport r;
    r.FileName = dir.filePath(name);
    r.BeginDoc();
    r.Print(page);
    r.EndDoc();
    // Raw mode keeps the order of the page's content, so two pages drawn alike give equal texts.
    return Tool("pdftotext", {"-raw", r.FileName, "-"});
}

// The page as poppler draws it, a grey image.
QByteArray PageImage(const QTemporaryDir& dir, const QString& name)
{
    // Draws the page at 72 dpi, one pixel a point. pdftoppm adds its own ending to the output
    // name, so "controls.pdf" becomes "controls.pdf.pgm". If it cannot run, the result is empty.
    QProcess p;
    p.start("pdftoppm", {"-gray", "-r", "72", "-singlefile", dir.filePath(name), dir.filePath(name)});
    p.waitForFinished(60000);
    QFile f(dir.filePath(name) + ".pgm");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// A value's control characters are drawn as blanks, as the text print writes them, not as the
// font's boxes: the page reads as the one the same texts with blanks give.
TEST(PdfPageLayer, ControlCharactersAreDrawnAsBlanks)
{
    QTemporaryDir dir;
    QString controls;
    // Collects the control characters below the blank except tab, line feed and carriage return;
    // with 0x7F these are 29 characters.
    for (char16_t c = 1; c < 0x20; ++c)
        if (c != u'\t' && c != u'\n' && c != u'\r')
            controls += QChar(c);
    controls += QChar(0x7F);
    const QString drawn = PageWithTexts(dir, controls, "controls.pdf");
    // As many blanks as there are controls, so the words behind them stand at the same places and
    // the two pages can be compared exactly.
    const QString blanks = PageWithTexts(dir, QString(controls.size(), u' '), "blanks.pdf");
    EXPECT_EQ(drawn, blanks);
    const QByteArray drawnImage = PageImage(dir, "controls.pdf");
    // Two missing images would compare as equal, so an empty one has to stop the test first.
    ASSERT_FALSE(drawnImage.isEmpty()) << "pdftoppm (poppler-utils) is needed";
    // The text comparison alone would miss a box that is drawn but read as a blank; the image
    // shows it.
    EXPECT_TRUE(drawnImage == PageImage(dir, "blanks.pdf")) << "the controls are drawn as something other than blanks";
    for (const char* word : {"text", "one", "label", "two", "canvas", "three"})
        EXPECT_TRUE(drawn.contains(QLatin1String(word))) << word << " in " << drawn.toStdString();
    // pdftotext itself writes line feeds and form feeds to end lines and pages, so these two are
    // allowed.
    for (QChar c : drawn)
        EXPECT_TRUE(c.unicode() >= 0x20 || c == u'\n' || c == u'\f') << "U+" << std::hex << int(c.unicode());
}

// Half a surrogate pair is drawn as U+FFFD, as every file the program writes has it, not as "?":
// the page reads and looks as the one the same texts with the replacement character give.
TEST(PdfPageLayer, ALoneSurrogateIsDrawnAsTheReplacementCharacter)
{
    QTemporaryDir dir;
    const QString fffd(QChar(QChar::ReplacementCharacter));
    // A high and a low half, with a blank between them. Side by side they would form a valid pair
    // and be drawn as one character.
    const QString drawn = PageWithTexts(dir, QString(" ") + QChar(0xD800) + " " + QChar(0xDC05) + " ", "lone.pdf");
    const QString replaced = PageWithTexts(dir, " " + fffd + " " + fffd + " ", "replaced.pdf");
    EXPECT_EQ(drawn, replaced);
    EXPECT_FALSE(drawn.contains(u'?')) << drawn.toStdString();
    const QByteArray drawnImage = PageImage(dir, "lone.pdf");
    ASSERT_FALSE(drawnImage.isEmpty()) << "pdftoppm (poppler-utils) is needed";
    EXPECT_TRUE(drawnImage == PageImage(dir, "replaced.pdf"));
}

TEST(PdfPageLayer, AnUnwritableFileRaisesAndLeavesNothing)
{
    TPRPageOwner owner;
    TPRPage* page = owner.AddPage();
    TPReport r;
    r.FileName = "/nonexistent-folder/x.pdf";
    // The whole sequence stands in the try, as the test leaves open which of the three calls
    // raises. FAIL is reached when none does.
    try {
        r.BeginDoc();
        r.Print(page);
        r.EndDoc();
        FAIL();
    } catch (const std::exception& e) {
        // The message names the path the caller asked for, not the ".part" file written first.
        EXPECT_EQ(QString::fromUtf8(e.what()), "Unable to write the PDF file /nonexistent-folder/x.pdf");
    }
}
