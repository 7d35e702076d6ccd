// The page printer: tag reading, the spool file, margins, page breaks and numbers, tables,
// printing whole reports and ranges to PDF, saving, and the preview frame offscreen.

#include "PrintFixture.h"

#include "PrintPreview.h"
#include "UPrintReport.h"
#include "UPrintTags.h"
#include "XmlDoc.h"
#include "uDisplayTypes.h"

#include <QLocale>
#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Feeds tagged report lines to the page printer and checks what comes out: the spool file, the
// layout state, the text of the printed PDF and the preview frame. The probe adds no behaviour; it
// only makes inherited protected members reachable, so tests can read fonts, margins, positions
// and columns. The fixture builds a new report on the session for each test. The usual order is to
// switch to preview mode, print the lines, end them with {/ENDOFFILE}, and then complete the spool
// or print. Positions are in units of the 300 dpi PDF printer, and PDF text is read back through
// pdftotext.
struct TReportProbe : TPrintReport {
    using TPrintReport::TPrintReport;
    using TPrintReport::CanvasFont;
    using TPrintReport::BrushColor;
    using TPrintReport::ColList;
    using TPrintReport::FLeftMargin;
    using TPrintReport::FRightMargin;
    using TPrintReport::FTopMargin;
    using TPrintReport::PixelsPerInchHorizontal;
    using TPrintReport::PixelsPerInchVertical;
    using TPrintReport::ProcessTag;
    using TPrintReport::TH;
    using TPrintReport::XPos;
    using TPrintReport::YPos;
};

class PrintReport : public PrintTest {
protected:
    // The base runs first because the report is built on the session created there, with the PDF
    // printer already installed as the program's printer.
    void SetUp() override
    {
        PrintTest::SetUp();
        R = std::make_unique<TReportProbe>(Session.get());
    }
    // The report goes before the base tears down, as it was given a bare pointer to the session
    // that the base destroys.
    void TearDown() override
    {
        R.reset();
        PrintTest::TearDown();
    }
    // Reads the spool in file order and reduces each line to its text. The tests call
    // CompleteSpool first, so the file is finished when it is read.
    QStringList SpoolTexts() const
    {
        QStringList out;
        for (const QString& l : PrintTags::ReadLines(HomePath("Preview.txt")))
            out << PrintTags::SpoolText(l);
        return out;
    }
    // A report of lines long enough to take three pages.
    void ThreePages()
    {
        R->PrintPgno = true;
        R->SetPreview(true);
        for (int i = 1; i <= 190; ++i)
            R->PrintString(QStringLiteral("Line number %1 of the report").arg(i));
        // The end marker closes the input, but completing the spool is left to the caller, since
        // some tests go straight to printing or to the preview.
        R->PrintString("{/ENDOFFILE}");
    }
    std::unique_ptr<TReportProbe> R;
};

// Needs no fixture: these helpers work on strings alone, without a session or printer.
TEST(PrintTagsText, NamesValuesStylesAndColours)
{
    using namespace PrintTags;
    EXPECT_EQ(TagName("{/nEwLiNe}"), "{/NEWLINE");
    EXPECT_EQ(TagName("{/FontStart FontName = Arial}"), "{/FONTSTART");
    // Without a blank or closing brace after it the name has no end, so the result is empty rather
    // than a partial name.
    EXPECT_EQ(TagName("{/BOLDSTART"), "");
    EXPECT_EQ(ParamValue("FONTNAME = ARIAL; FONTSIZE = 8}", "FONTSIZE").trimmed(), "8");
    // The name is looked up as plain text, so the WIDTH inside the VALUE is found first. The next
    // equals sign is the one of ALIGN, and the value runs from there to the semicolon: " LEFT",
    // with its blank.
    EXPECT_EQ(ParamValue("VALUE = WIDTH x; ALIGN = LEFT; WIDTH = 5}", "WIDTH"), " LEFT");
    // A value must be closed by a semicolon or brace; here it runs to the end of the string and
    // counts as missing.
    EXPECT_EQ(ParamValue("FONTSIZE = 8", "FONTSIZE"), "");
    EXPECT_EQ(ParamFontStyle("FONTSTYLE = [FSBOLD,FSITALIC]}"), TGeneralFunctions::TFont::fsBold | TGeneralFunctions::TFont::fsItalic);
    EXPECT_EQ(ParamFontStyle("X}"), 0);
    EXPECT_EQ(ColourStartValue("{/COLOURSTART clWhite}"), "CLWHITE");
    EXPECT_EQ(ColourStartValue("{/COLOURSTART clRed}"), "CLRED");
    EXPECT_EQ(ReadColour("CLRED"), clRed);
    EXPECT_EQ(ReadColour("$FFFF00"), 0xFFFF00);
    // ReadColour wants the bare colour word. A brace left on it is a conversion error, which is
    // why ColourStartValue strips it first.
    EXPECT_THROW(ReadColour("CLRED}"), EConvertError);
}

TEST_F(PrintReport, FontColourAndStyleTags)
{
    R->SetPreview(true);
    R->ProcessTag("{/FontStart FontName = Arial; FontSize = 8; FontColor = clBlack}");
    EXPECT_EQ(R->CanvasFont.Name, "ARIAL");
    EXPECT_EQ(R->CanvasFont.Size, 8);
    EXPECT_EQ(R->CanvasFont.Color, clBlack);
    R->ProcessTag("{/FONTSTART FONTSIZE = 8");
    EXPECT_EQ(R->CanvasFont.Size, 8);
    // The unclosed tag above asked for the size already set, so it could not show whether it was
    // ignored. Moving to 12 first makes the difference visible.
    R->ProcessTag("{/FONTSTART FONTSIZE = 12}");
    R->ProcessTag("{/FONTSTART FONTSIZE = 8");
    EXPECT_EQ(R->CanvasFont.Size, 12);
    R->ProcessTag("{/COLOURSTART clWhite}");
    EXPECT_EQ(R->BrushColor, clWhite);
    R->ProcessTag("{/COLOURSTART clRed}");
    EXPECT_EQ(R->BrushColor, clRed);
    R->ProcessTag("{/COLOUREND}");
    EXPECT_EQ(R->BrushColor, clWhite);
    R->ProcessTag("{/boldstart}");
    EXPECT_TRUE(R->CanvasFont.HasStyle(TGeneralFunctions::TFont::fsBold));
    // A size that is no number throws, unlike an unclosed tag, which leaves the font as it was.
    EXPECT_THROW(R->ProcessTag("{/FONTSTART FONTSIZE = x}"), EConvertError);
}

TEST_F(PrintReport, MarginsInWholeDeviceUnits)
{
    R->SetPreview(true);
    ASSERT_EQ(R->PixelsPerInchHorizontal, 300);
    // The margin is less than the plain product of inches and resolution: 0.1 inch gives 0 and not
    // 30, 1.15 inch gives 300 and not 345. It does not go below zero here.
    R->SetLeftMargin(0.1f);
    EXPECT_EQ(R->FLeftMargin, 0);
    R->SetLeftMargin(1.15f);
    EXPECT_EQ(R->FLeftMargin, 300);
    R->SetTopMargin(0.4f);
    EXPECT_EQ(R->FTopMargin, 60);
    const int right = R->FRightMargin;
    // The right margin is a position that moves inwards from where it stands. Each call takes 0.5
    // * 300 = 150 units off, so two equal calls move it by 300; calling again is not harmless
    // repetition.
    R->SetRightMargin(0.5f);
    R->SetRightMargin(0.5f);
    EXPECT_EQ(R->FRightMargin, right - 300);
    R->PrintString("{/ENDOFFILE}");
    R->CompleteSpool();
    // The tags write the locale's decimal mark.
    const QString mark = QLocale().decimalPoint();
    const auto tag = [&](const char* name, const char* inches) {
        return QStringLiteral("{/%1 VALUE = %2}").arg(QLatin1String(name), QString::fromLatin1(inches).replace(u'.', mark));
    };
    // The spool keeps the inches as requested, not the computed units, and keeps both right margin
    // tags. A page start comes first, and the end marker is not among the lines read back.
    EXPECT_EQ(SpoolTexts(), QStringList({"{/NEWPAGE}", tag("LEFTMARGIN", "0.1"), tag("LEFTMARGIN", "1.15"),
                                         tag("TOPMARGIN", "0.4"), tag("RIGHTMARGIN", "0.5"), tag("RIGHTMARGIN", "0.5")}));
}

TEST_F(PrintReport, SpoolLinesLineEndsAndTheSavedCopy)
{
    R->PrintPgno = true;
    R->PrintLogo = true;
    R->SetPreview(true);
    R->PrintString("Total {/BOLDSTART}99{/BOLDEND}");
    R->PrintString("Next");
    R->PrintString("{/PAGENO=7} ignored");
    R->PrintString("{/ENDOFFILE}");
    R->SaveToFile(HomePath("saved.txt"));
    const QByteArray saved = ReadFile(HomePath("saved.txt"));
    // Each line is its number, the byte BF, the text and CR LF; the closing line has no number.
    // When editing the literal, note that a C++ hex escape swallows any hex digits after it, so
    // text starting with 0-9 or A-F must go into a separate literal.
    EXPECT_EQ(saved, QByteArray("1\xBF{/NEWPAGE}\r\n2\xBFTotal {/BOLDSTART}99{/BOLDEND}\r\n3\xBFNext\r\n"
                                "4\xBF{/PAGENO=7} ignored\r\n5\xBF{/ENDOFFILE}\r\n"
                                "printreportfile savedsuccessfully \xBF\xB6\r\n"));
    R->CompleteSpool();
    EXPECT_EQ(R->PageCount(), 1);
    // Page start, two text lines and the page number line. Turning on page numbers and the logo
    // adds no line of its own to the spool.
    EXPECT_EQ(SpoolTexts().size(), 4);
}

TEST_F(PrintReport, LineEndsJoinPrintedLines)
{
    R->SetPreview(true);
    const int y0 = R->YPos;
    R->PrintString("Total {/BOLDSTART}99{/BOLDEND}");
    // A line that ends in a tag leaves the vertical position where it was; the move down shows up
    // after the next line.
    EXPECT_EQ(R->YPos, y0);
    R->PrintString("Next");
    const int y1 = R->YPos;
    EXPECT_GT(y1, y0);
    R->PrintString("Total 99");
    R->PrintString("Next");
    EXPECT_GT(R->YPos, y1);
}

TEST_F(PrintReport, LayoutBreaksPagesAndPrintsNumberedPages)
{
    ThreePages();
    R->CompleteSpool();
    ASSERT_EQ(R->PageCount(), 3);
    const QStringList s = SpoolTexts();
    // Page numbers in the spool count from 0, while the printed ones count from 1.
    EXPECT_TRUE(s.contains("{/PAGENO=0}"));
    EXPECT_TRUE(s.contains("{/PAGENO=1}"));
    R->StartPrint();
    const QString text = PdfText(HomePath("out.pdf"));
    // pdftotext ends each page with a form feed, so their count is the number of pages.
    EXPECT_EQ(text.count(QChar(12)), 3) << text.toStdString();
    EXPECT_TRUE(text.contains("Page : 1 of 3"));
    EXPECT_TRUE(text.contains("Page : 2 of 3"));
    EXPECT_TRUE(text.contains("Page : 3 of 3"));
    EXPECT_TRUE(text.contains("Line number 190 of the report"));
}

// A line's control characters are drawn on the PDF page as blanks, not as the font's boxes: the
// page is drawn as the one the same line with blanks gives.
TEST_F(PrintReport, ControlCharactersOfALineAreDrawnAsBlanks)
{
    // Codes 1 to 31 without tab, line feed and carriage return, plus 127: 29 characters, matched
    // later by 29 blanks.
    QString controls;
    for (char16_t c = 1; c < 0x20; ++c)
        if (c != u'\t' && c != u'\n' && c != u'\r')
            controls += QChar(c);
    controls += QChar(0x7F);
    // Prints one line on a fresh report and returns the page as a grey image, or nothing if the
    // converter made no file.
    const auto page = [&](const QString& between, const QString& name) {
        R = std::make_unique<TReportProbe>(Session.get());
        R->SetPreview(true);
        R->PrintString("before" + between + "after");
        R->PrintString("{/ENDOFFILE}");
        R->StartPrint();
        const QString pdf = HomePath(name + ".pdf");
        // QFile::rename does not overwrite, so an older file of that name has to go first. The
        // rename also keeps the first PDF from being replaced by the second run.
        QFile::remove(pdf);
        EXPECT_TRUE(QFile::rename(HomePath("out.pdf"), pdf));
        QProcess p;
        // With -singlefile the image name gets no page number, so the file is found as the name
        // plus .pgm.
        p.start("pdftoppm", {"-gray", "-r", "72", "-singlefile", pdf, HomePath(name)});
        p.waitForFinished(60000);
        QFile f(HomePath(name + ".pgm"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray drawn = page(controls, "controls");
    ASSERT_FALSE(drawn.isEmpty()) << "pdftoppm (poppler-utils) is needed";
    // Compared inside EXPECT_TRUE, so a mismatch does not dump two images into the log.
    EXPECT_TRUE(drawn == page(QString(controls.size(), u' '), "blanks"));
    // Two blank pages would also be equal; finding the word shows that the line was really drawn.
    EXPECT_TRUE(PdfText(HomePath("controls.pdf")).contains("before")) << PdfText(HomePath("controls.pdf")).toStdString();
}

TEST_F(PrintReport, RangesFromTheSecondPagePrintOnlyThoseToTheEnd)
{
    ThreePages();
    R->CompleteSpool();
    R->PrintRange(2, 3);
    const QString text = PdfText(HomePath("out.pdf"));
    EXPECT_EQ(text.count(QChar(12)), 2) << text.toStdString();
    EXPECT_FALSE(text.contains("Line number 1 of the report"));
    EXPECT_TRUE(text.contains("Line number 190 of the report"));

    // The same report prints a second range without being built again, into the same output file.
    R->PrintRange(1, 2);
    const QString first = PdfText(HomePath("out.pdf"));
    EXPECT_TRUE(first.contains("Line number 1 of the report"));
    EXPECT_FALSE(first.contains("Line number 190 of the report"));
}

TEST_F(PrintReport, StartPageNumberIsAddedOnce)
{
    IXMLDocument props = LoadXMLData(QStringLiteral("<root><printonlypageno>TRUE</printonlypageno></root>"));
    gf()->LocalProps = props->DocumentElement();
    IXMLDocument glob = LoadXMLData(QStringLiteral("<root><startpgno>5</startpgno></root>"));
    gf()->GlobalProps = glob->DocumentElement();
    // The report from SetUp was made without these properties, so it is replaced once they are in
    // place.
    R = std::make_unique<TReportProbe>(Session.get());
    ThreePages();
    R->StartPrint();
    const QString text = PdfText(HomePath("out.pdf"));
    // Starting at 5 adds 4 to the pages 1 to 3, giving 5, 6 and 7. Adding it twice would give 9,
    // 10 and 11, which the last check excludes.
    EXPECT_TRUE(text.contains("Page : 5")) << text.toStdString();
    EXPECT_TRUE(text.contains("Page : 7"));
    EXPECT_FALSE(text.contains("Page : 9"));
}

TEST_F(PrintReport, TablesColumnsCellsAndExtraCells)
{
    R->SetPreview(true);
    R->PrintString("{/THSTART}");
    R->PrintString("{/TCOL WIDTH = 600; ALIGN = LEFT; VALUE = Name}{/TCOL WIDTH = 450; ALIGN = RIGHT; VALUE = Qty}{/TCOL}"
                   "{/TCOLEND}{/THEND}");
    R->PrintString("{/TABLESTART}");
    // The tag without attributes still makes a column. The count is asserted because the next
    // lines index the list.
    ASSERT_EQ(R->ColList.size(), 3u);
    const int x = R->TH.x();
    // A column starts where the widths before it end: 600 for the second, 600 + 450 = 1050 for the
    // third.
    EXPECT_EQ(R->ColList[1].XPosition, x + 600);
    EXPECT_EQ(R->ColList[2].XPosition, x + 1050);
    // Four cells meet three columns. "none" falls into the column without a width and does not
    // reach the PDF; the fourth cell has no column, and the row must still print.
    R->PrintString("{/TRSTART}{/TD VALUE = Apples}{/TD VALUE = 12.50;fontstyle = fsBold}{/TD VALUE = none}{/TD VALUE = x}{/TREND}");
    R->PrintString("{/REPORTEND}{/TABLEEND}");
    // An unknown alignment drops its text instead of falling back to a default one.
    R->PrintString("{/ALIGN = center; VALUE = Invoice}{/ALIGN = middle; VALUE = Nothing}");
    R->PrintString("{/ENDOFFILE}");
    R->StartPrint();
    const QString text = PdfText(HomePath("out.pdf"));
    EXPECT_TRUE(text.contains("Name"));
    EXPECT_TRUE(text.contains("Apples"));
    EXPECT_TRUE(text.contains("12.50"));
    EXPECT_TRUE(text.contains("Invoice"));
    EXPECT_FALSE(text.contains("Nothing"));
    EXPECT_FALSE(text.contains("none"));
}

TEST_F(PrintReport, HeadersFootersAndTheReportFooterOnEveryPage)
{
    R->PrintPgno = true;
    R->SetPreview(true);
    R->PrintString("{/PHSTART}");
    R->PrintString("Company Header");
    R->PrintString("{/PHEND}");
    // The report footer is given before the rows, yet its text appears once in the whole PDF,
    // while the page header appears once per page.
    R->PrintString("{/RFSTART}");
    R->PrintString("Closing words");
    R->PrintString("{/RFEND}");
    for (int i = 1; i <= 200; ++i)
        R->PrintString(QStringLiteral("Row %1").arg(i));
    R->PrintString("{/ENDOFFILE}");
    R->StartPrint();
    const QString text = PdfText(HomePath("out.pdf"));
    const int pages = int(text.count(QChar(12)));
    EXPECT_GE(pages, 2);
    EXPECT_EQ(int(text.count("Company Header")), pages);
    EXPECT_EQ(int(text.count("Closing words")), 1);
}

TEST_F(PrintReport, PreviewFramePagesAndMessages)
{
    ThreePages();
    QWidget host;
    host.setLayout(new QVBoxLayout);
    TPrintPreviewFrame frame(*R, &host);
    const int pages = R->PageCount();
    ASSERT_GE(pages, 3);
    EXPECT_EQ(frame.CmbPgNo->count(), pages);
    EXPECT_EQ(frame.BtnFirst->text(), "&First Page");
    EXPECT_EQ(frame.LblGoToPage->text(), " Go To Page ");
    EXPECT_EQ(frame.TopPanel->text(), "Preview");
    // Device units divided by 300 are inches, shown at 108 pixels an inch; the tolerance covers
    // rounding to whole pixels.
    EXPECT_NEAR(frame.PageImage().width(), R->page_width / 300.0 * 108, 1.0);
    // From index 0, First and Prev both report the first page, and Next moves to index 1 silently.
    // Last goes to the end, Next there reports the last page, and choosing the page already shown
    // reports the same page.
    frame.FirstPageClick();
    frame.PrevPageClick();
    frame.NextPageClick();
    EXPECT_EQ(frame.PreviewIdx(), 1);
    frame.LastPageClick();
    frame.NextPageClick();
    frame.PageNoChange(QString::number(pages));
    EXPECT_EQ(Recorder.Texts(), QStringList({" This is the First Page", " This is the First Page", " This is the Last Page",
                                             " This is the Same Page"}));
    // Different pages draw different images.
    frame.PageNoChange("1");
    const QImage one = frame.PageImage();
    frame.NextPageClick();
    EXPECT_NE(one, frame.PageImage());
}

}  // namespace

namespace {

TEST_F(PrintReport, ShowFormBuildsTheFrameInTheCallersPanel)
{
    ThreePages();
    QWidget host;
    host.setLayout(new QVBoxLayout);
    InstallPrintPreviews();
    R->ClientPanel = &host;
    R->ShowForm();
    // The hook is static and would otherwise stay installed for tests that run later in the same
    // process.
    TPrintReport::PreviewHook = nullptr;
    auto* frame = host.findChild<TPrintPreviewFrame*>();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->CmbPgNo->count(), R->PageCount());
    EXPECT_EQ(frame->PreviewIdx(), 0);
}

}  // namespace
