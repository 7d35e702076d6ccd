/*
 * Lays out tagged print text and draws it on a printer or a preview image in two passes over the
 * same tag code. In the layout pass, started by SetPreview, PrintString measures each line and
 * stores it in the spool file, with page number and page break records where a page fills up. The
 * drawing passes read the spool back and send it through ProcessLine again with PrintToCanvas on,
 * taking their page breaks from the records. Both passes share the cursor XPos/YPos, CanvasFont,
 * the captured header and footer texts and the column list, so ResetForPrint must run before each
 * drawing pass.
 */
#include "UPrintReport.h"

#include "DateTime.h"
#include "Errors.h"
#include "Format.h"
#include "TextForFiles.h"
#include "UPrintTags.h"
#include "uDBManager.h"
#include "uDisplayTypes.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"

#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>

#include <climits>
#include <cmath>

using namespace PrintTags;

namespace {

// Not owned: whoever sets it must keep the printer alive until it is replaced or set back to null.
QPrinter* gBorrowedPrinter = nullptr;

void InstallFontSubstitutes()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // The fonts the print texts name, on a system that has the DejaVu families.
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("DejaVu Sans"));
    QFont::insertSubstitution(QStringLiteral("ARIAL"), QStringLiteral("DejaVu Sans"));
    QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"));
    QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("DejaVu Sans Mono"));
    QFont::insertSubstitution(QStringLiteral("COURIER NEW"), QStringLiteral("DejaVu Sans Mono"));
    QFont::insertSubstitution(QStringLiteral("Times New Roman"), QStringLiteral("DejaVu Serif"));
}

// The value of a parameter whose name is searched in the upper-case copy, cut from the text as
// written (so the value keeps its case).
QString ValueKeepCase(const QString& params, const QString& name)
{
    // The name must be given in upper case. From "WIDTH=100;VALUE=Net Total;" the name VALUE
    // yields "Net Total". Blanks around the value are kept, so callers trim where they matter.
    const QString up = params.toUpper();
    const qsizetype at = up.indexOf(name);
    if (at < 0)
        return QString();
    const qsizetype eq = params.indexOf(u'=', at + name.size());
    if (eq < 0)
        return QString();
    // A value ends at the next ";" or, if there is none, at the closing brace. With neither the
    // parameter counts as missing.
    qsizetype end = params.indexOf(u';', eq + 1);
    if (end < 0)
        end = params.indexOf(u'}', eq + 1);
    if (end < 0)
        return QString();
    return params.mid(eq + 1, end - eq - 1);
}

}  // namespace

// A borrowed printer comes first. Otherwise one high-resolution printer is created on first use
// and kept for the rest of the run; it is never deleted.
QPrinter& ProgramPrinter()
{
    if (gBorrowedPrinter)
        return *gBorrowedPrinter;
    static QPrinter* printer = nullptr;
    if (!printer)
        printer = new QPrinter(QPrinter::HighResolution);
    return *printer;
}

void SetProgramPrinter(QPrinter* printer)
{
    gBorrowedPrinter = printer;
}

// dbMan may be null: then the registry options keep their defaults, and gf() returns null
// everywhere else.
TPrintReport::TPrintReport(TDBManager* dbMan) : dbm(dbMan)
{
    InstallFontSubstitutes();
    if (TGeneralFunctions* g = gf()) {
        PrintOnlypageNo = g->GetRegistry(QStringLiteral("printonlypageno")).toLower() == QStringLiteral("true");
        PageNoFix = g->GetRegistry(QStringLiteral("pagenofix")).toLower() == QStringLiteral("true");
    }
    CanvasFont = FFont;
}

TPrintReport::~TPrintReport()
{
    // A painter must end before its device goes away, and the device belongs to the caller.
    EndDevice();
}

TGeneralFunctions* TPrintReport::gf() const
{
    return dbm ? dbm->gf : nullptr;
}

void TPrintReport::Trace(const QString& s) const
{
    TGeneralFunctions* g = gf();
    if (g && g->DoDebug && g->DoDebug->Msg)
        g->DoDebug->Msg(s);
}

QString TPrintReport::SpoolPath() const
{
    TGeneralFunctions* g = gf();
    return (g ? g->StartPath : QString()) + QStringLiteral("Preview.txt");
}

// Lines are numbered and collected in memory; they reach the file with FlushSpool, which the
// layout pass calls at each page break.
void TPrintReport::AppendSpool(const QString& text)
{
    ++LineIdx;
    SrlPreview.append(SpoolLine(LineIdx, text));
}

void TPrintReport::FlushSpool()
{
    if (SrlPreview.isEmpty())
        return;
    if (!WriteLines(SpoolPath(), SrlPreview, true))
        throw EQvError(QStringLiteral("Unable to write to ") + SpoolPath());
    // Cleared only after a successful write, so a failed write does not lose the buffered lines.
    SrlPreview.clear();
}

// ---- Device ----------------------------------------------------------------------------------

void TPrintReport::BeginDevice(QPaintDevice* device, bool preview)
{
    EndDevice();
    FDevice = device;
    FPreview = preview;
    FPrinterDevice = dynamic_cast<QPrinter*>(device);
    FPainter = std::make_unique<QPainter>();
    if (!FPainter->begin(device))
        throw EQvError(QStringLiteral("The printer could not start the print job"));
    // From here on text is measured for this device. Without one, as in the layout pass, the
    // widths and heights come from the program printer.
    FMeasureDevice = device;
}

// May be called at any time, even twice: the painter is ended if it is active, and all device
// pointers go back to null.
void TPrintReport::EndDevice()
{
    if (FPainter && FPainter->isActive())
        FPainter->end();
    FPainter.reset();
    FDevice = nullptr;
    FPrinterDevice = nullptr;
    FMeasureDevice = nullptr;
}

void TPrintReport::ApplyFont()
{
    // Tags change only CanvasFont; the painter gets font and colour here, right before text is
    // drawn. This also replaces the black pen that a line or box has set.
    if (FPainter && FPainter->isActive()) {
        FPainter->setFont(CanvasFont.ToQFont());
        FPainter->setPen(TColorToQColor(CanvasFont.Color));
    }
}

int TPrintReport::TextWidth(const QString& s) const
{
    QPaintDevice* dev = FMeasureDevice ? FMeasureDevice : static_cast<QPaintDevice*>(&ProgramPrinter());
    return QFontMetrics(CanvasFont.ToQFont(), dev).horizontalAdvance(s);
}

int TPrintReport::TextHeightH() const
{
    QPaintDevice* dev = FMeasureDevice ? FMeasureDevice : static_cast<QPaintDevice*>(&ProgramPrinter());
    return QFontMetrics(CanvasFont.ToQFont(), dev).height();
}

int TPrintReport::CurrentFontHeight() const
{
    QPaintDevice* dev = FMeasureDevice ? FMeasureDevice : static_cast<QPaintDevice*>(&ProgramPrinter());
    const QFontMetrics fm(CanvasFont.ToQFont(), dev);
    // The preview adds the font's leading to the line height, the printer does not.
    return FPreview ? fm.height() + fm.leading() : fm.height();
}

// Scales a printer distance to the preview page and leaves it unchanged when printing. With a
// preview 864 wide for a printer page of 4800, 4 units become 0.72, rounded to 1.
int TPrintReport::Units(int n) const
{
    if (FPreview && PrinterPageWidth > 0)
        return int(std::lround(double(PgWidth) * n / PrinterPageWidth));
    return n;
}

void TPrintReport::DrawText(int x, int y, const QString& text)
{
    if (!PrintToCanvas || DrawOff || !FPainter || !FPainter->isActive())
        return;
    // A control character (of a header, a footer or a table cell) would be drawn as a box.
    const QString s = BlankControlCharacters(text);
    ApplyFont();
    const QFontMetrics fm(CanvasFont.ToQFont(), FDevice);
    // A white background is not filled, so text does not wipe out rules that lie beneath it.
    if ((BrushColor & 0xFFFFFF) != 0xFFFFFF)
        FPainter->fillRect(QRect(x, y, fm.horizontalAdvance(s), fm.height()), TColorToQColor(BrushColor));
    // y is the top of the line, but QPainter places text by its baseline, hence the added ascent.
    FPainter->drawText(x, y + fm.ascent(), s);
}

void TPrintReport::DrawLine(QPoint a, QPoint b, int width)
{
    if (!PrintToCanvas || DrawOff || !FPainter || !FPainter->isActive())
        return;
    // Qt takes width 0 as a hairline of one device pixel at any scale, so the width is held at 1
    // or more.
    FPainter->setPen(QPen(Qt::black, std::max(1, width)));
    FPainter->drawLine(a, b);
}

void TPrintReport::DrawBox(QPoint a, QPoint b, int width)
{
    if (!PrintToCanvas || DrawOff || !FPainter || !FPainter->isActive())
        return;
    FPainter->setPen(QPen(Qt::black, std::max(1, width)));
    // Drawn as four separate lines, so the inside stays unfilled and the two corners may come in
    // any order.
    FPainter->drawLine(a.x(), a.y(), a.x(), b.y());
    FPainter->drawLine(a.x(), a.y(), b.x(), a.y());
    FPainter->drawLine(a.x(), b.y(), b.x(), b.y());
    FPainter->drawLine(b.x(), a.y(), b.x(), b.y());
}

// ---- Page setup --------------------------------------------------------------------------------

int TPrintReport::HorzUnits(double x) const
{
    // Cuts off the fraction: 0.35 inch at 108 dots per inch is 37.8 and gives 37.
    return int(float(x) * float(PixelsPerInchHorizontal));
}

int TPrintReport::VertUnits(double x) const
{
    return int(float(x) * float(PixelsPerInchVertical));
}

void TPrintReport::InitPrinter()
{
    // Page layout: the device's page, or page_width/page_height when set.
    QPaintDevice* dev = FMeasureDevice ? FMeasureDevice : static_cast<QPaintDevice*>(&ProgramPrinter());
    QPrinter& printer = ProgramPrinter();
    const int printerRes = printer.resolution();
    const QRect printerRect = printer.pageLayout().paintRectPixels(printerRes);
    // This stays in printer dots even for a preview, because it is the base from which Units and
    // the column widths are scaled.
    PrinterPageWidth = page_width ? page_width : printerRect.width();
    if (FPreview) {
        // In a preview, zoom is the number of pixels per inch and the page is the size of the
        // image.
        PixelsPerInchHorizontal = zoom;
        PixelsPerInchVertical = zoom;
        PgWidth = dev->width();
        PgHght = dev->height();
    } else {
        // The sizes read from the printer are stored in page_height and page_width, so later calls
        // use them again even if the program printer has changed since.
        if (page_height == 0)
            page_height = printerRect.height();
        if (page_width == 0)
            page_width = printerRect.width();
        PgHght = page_height;
        PgWidth = page_width;
        PixelsPerInchHorizontal = dev->logicalDpiX();
        PixelsPerInchVertical = dev->logicalDpiY();
        if (dynamic_cast<QPrinter*>(dev)) {
            PixelsPerInchHorizontal = static_cast<QPrinter*>(dev)->resolution();
            PixelsPerInchVertical = PixelsPerInchHorizontal;
        }
    }
    // A device that reports no resolution is taken as 96 dots per inch, which also keeps the
    // divisions below from dividing by zero.
    if (PixelsPerInchHorizontal <= 0)
        PixelsPerInchHorizontal = 96;
    if (PixelsPerInchVertical <= 0)
        PixelsPerInchVertical = 96;
    FMinMarginLeftInches = 0;
    FMinMarginRightInches = float(PgWidth) / float(PixelsPerInchHorizontal);
    FMinMarginTopInches = 0.2f;
    FMinMarginBottomInches = float(PgHght) / float(PixelsPerInchVertical);
    // All four margins are positions measured from the page's left or top edge, not widths. They
    // start at the full page with 0.2 inch at the top, and the margin setters move them inwards.
    FLeftMargin = HorzUnits(0);
    FRightMargin = HorzUnits(FMinMarginRightInches);
    FBottomMargin = VertUnits(FMinMarginBottomInches);
    FTopMargin = VertUnits(0.2);
    // Each call ends in layout mode, so a drawing pass must set PrintToCanvas again afterwards.
    PrintToCanvas = false;
    InitReportPageno();
}

void TPrintReport::InitReportPageno()
{
    TGeneralFunctions* g = gf();
    if (!g)
        return;
    bool ok = false;
    const int n = g->GetGlobalProperty(QStringLiteral("startpgno")).trimmed().toInt(&ok);
    // Holds the offset before the first page: a start number of 5 is kept as 4. Empty, non-numeric
    // or non-positive values leave it unchanged.
    if (ok && n > 0)
        IniFilePgno = n - 1;
}

// FFont is the base font that ResetForPrint returns to; CanvasFont is the working copy that the
// tags change.
void TPrintReport::SetFont(const TFont& f)
{
    FFont = f;
    CanvasFont = f;
}

// Starts the layout pass and must run before the first PrintString. Layout is done in printer
// units whatever the argument, which only picks 0 or 1 as the first page number; PageNoFix forces
// 1.
void TPrintReport::SetPreview(bool flag)
{
    FPreview = false;
    zoom = 108;
    InitPrinter();
    QFile f(SpoolPath());
    // Truncating drops the previous report's lines, since FlushSpool adds to the end of the file.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EQvError(QStringLiteral("Unable to create ") + SpoolPath());
    f.close();
    SrlPreview.clear();
    // The opening page record gives page one an entry in the page index. The drawing passes skip
    // it, because a device starts with a page already open.
    AppendSpool(QStringLiteral("{/NEWPAGE}"));
    FlushSpool();
    SpoolOpen = true;
    PgNo = flag ? 0 : 1;
    if (PageNoFix)
        PgNo = 1;
    XPos = FLeftMargin;
    YPos = FTopMargin;
    LastYPos = YPos;
}

void TPrintReport::SetLeftMargin(float x)
{
    // The layout pass records the margin so that the drawing passes can set it again; with
    // PrintToCanvas on, nothing more is written to the spool.
    if (!PrintToCanvas)
        AppendSpool(QStringLiteral("{/LEFTMARGIN VALUE = ") + InchesText(x) + u'}');
    // The margin is reduced by 0.15 inch and held at the minimum: 0.1 gives -0.05 and so becomes
    // 0. The cursor moves along, so this belongs before the text of a line.
    const float v = float(double(x) - 0.15);
    FLeftMargin = v > FMinMarginLeftInches ? HorzUnits(v) : HorzUnits(FMinMarginLeftInches);
    XPos = FLeftMargin;
}

void TPrintReport::SetRightMargin(float x)
{
    if (!PrintToCanvas)
        AppendSpool(QStringLiteral("{/RIGHTMARGIN VALUE = ") + InchesText(x) + u'}');
    // Subtracts from the current position, so repeated calls add up until InitPrinter sets the
    // margin back to the page edge.
    FRightMargin -= HorzUnits(x);
}

void TPrintReport::SetTopMargin(float x)
{
    if (!PrintToCanvas)
        AppendSpool(QStringLiteral("{/TOPMARGIN VALUE = ") + InchesText(x) + u'}');
    // Works as for the left side, with 0.3 inch taken off and 0.2 inch as the least: a margin of
    // 0.4 ends up at 0.2. The cursor jumps to the top of the page.
    const float v = float(double(x) - 0.3);
    FTopMargin = v > FMinMarginTopInches ? VertUnits(v) : VertUnits(FMinMarginTopInches);
    YPos = FTopMargin;
    LastYPos = FTopMargin;
}

void TPrintReport::SetBottomMargin(float x)
{
    if (!PrintToCanvas)
        AppendSpool(QStringLiteral("{/BOTTOMMARGIN VALUE = ") + InchesText(x) + u'}');
    FBottomMargin -= VertUnits(x);
}

bool TPrintReport::IsMarginTag(const QString& name)
{
    return name == QLatin1String("{/LEFTMARGIN") || name == QLatin1String("{/RIGHTMARGIN")
           || name == QLatin1String("{/TOPMARGIN") || name == QLatin1String("{/BOTTOMMARGIN");
}

// Expects a name that IsMarginTag accepts; any other name would end up as a bottom margin.
void TPrintReport::SetTagMargin(const QString& name, float inches)
{
    if (name == QLatin1String("{/LEFTMARGIN"))
        SetLeftMargin(inches);
    else if (name == QLatin1String("{/RIGHTMARGIN"))
        SetRightMargin(inches);
    else if (name == QLatin1String("{/TOPMARGIN"))
        SetTopMargin(inches);
    else
        SetBottomMargin(inches);
}

bool TPrintReport::CheckEOP()
{
    // Reserves a tenth of the height, 10 units and one row. With a bottom margin of 1000 and a row
    // height of 20 the limit is 870, less FooterHeight when there is a page footer.
    int limit = FBottomMargin - int(std::lround(FBottomMargin * 0.1)) - 10 - TRFontHeight;
    if (PgFooter)
        limit -= FooterHeight;
    return YPos > limit;
}

std::function<void(TPrintReport&)> TPrintReport::PreviewHook;

void TPrintReport::ShowForm()
{
    // The preview lives in the widgets library; without it the spool is only completed.
    CompleteSpool();
    if (PreviewHook)
        PreviewHook(*this);
}

// ---- Layout pass -------------------------------------------------------------------------------

void TPrintReport::PrintString(const QString& line)
{
    // A control character of the data would be drawn as the font's box (and measured as one): it
    // is a blank, on the page and in the spool, as the text print has it.
    const QString Str = BlankControlCharacters(line);
    const QString up = Str.toUpper();
    if (up.contains(QStringLiteral("{/ENDOFFILE}"))) {
        // The end record is processed before it is stored: CheckReportEnd may add a page break for
        // the report footer, and that break must come before the end record in the spool.
        ProcessLine(Str);
        AppendSpool(Str);
        return;
    }
    // Other lines are stored first, so a page break caused by a line is recorded after it, and the
    // drawing passes meet both in the same order.
    AppendSpool(Str);
    if (up.contains(QStringLiteral("{/NEWPAGE}"))) {
        XPos = FLeftMargin;
        YPos = FTopMargin;
        PrintHeaders();
        return;
    }
    ProcessLine(Str);
}

void TPrintReport::ProcessLine(const QString& Str)
{
    // Must come first: NewLine moves down by MaxFontHeight, which is set here for the line.
    MeasureLineHeight(Str.trimmed());
    // NewPage only sets NewPg; the headers are printed when the next line arrives, so a break with
    // nothing after it leaves no page with just a header.
    if (NewPg && !HeaderString.isEmpty())
        PrintHeaders();
    if (Str.toUpper().contains(QStringLiteral("/PAGENO="))) {
        ReadPageNoTag(Str);
        return;
    }
    QString word;
    const qsizetype n = Str.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = Str[i];
        // Taken before CollectTag moves i to the end of a tag. A line that ends in a tag therefore
        // gets no line break: "Total{/BoldEnd}" leaves the cursor behind the word, while "Total"
        // moves to the next line.
        const bool last = i == n - 1;
        QString* capture = nullptr;
        QString endWord;
        if (Header)
            capture = &HeaderString, endWord = QStringLiteral("PHEND");
        else if (PageFooter)
            capture = &FooterString, endWord = QStringLiteral("PFEND");
        else if (ReportFooter)
            capture = &RepFooterString, endWord = QStringLiteral("RFEND");
        // Between its start and end tags a header or footer is only collected, not printed. Its
        // tags are stored unprocessed, except that the end tag also runs to clear the section
        // flag. Line ends become "{/NewLine}", so that a replay breaks in the same places.
        if (capture) {
            if (c == u'{') {
                const QString tag = CollectTag(Str, i);
                if (tag.contains(endWord, Qt::CaseInsensitive))
                    ProcessTag(tag);
                *capture += tag;
            } else if (last) {
                *capture += c;
                *capture += QStringLiteral("{/NewLine}");
            } else {
                *capture += c;
            }
            continue;
        }
        // The table head is collected in the same way into THString. Its line ends are kept only
        // while there are no columns, as column captions are placed by their cells.
        if (TableHeader) {
            if (c == u'{') {
                const QString tag = CollectTag(Str, i);
                if (tag.contains(QStringLiteral("THEND"), Qt::CaseInsensitive))
                    ProcessTag(tag);
                THString += tag;
            } else if (last) {
                THString += c;
                if (ColList.empty() && ColIndex == 0)
                    THString += QStringLiteral("{/NewLine}");
            } else {
                THString += c;
            }
            continue;
        }
        if (c == u'{') {
            if (!word.isEmpty())
                PrintWord(word);
            word.clear();
            ProcessTag(CollectTag(Str, i));
        } else if (c == u'\t') {
            word += QStringLiteral("  ");
            PrintWord(word);
            word.clear();
        } else if (last) {
            word += c;
            PrintWord(word);
            word.clear();
            NewLine();
        } else if (c == u' ') {
            // The blank stays with the word before it, so it counts in the width that decides on
            // wrapping.
            word += c;
            PrintWord(word);
            word.clear();
        } else {
            word += c;
        }
    }
}

void TPrintReport::MeasureFontHeight()
{
    FontHeight = CurrentFontHeight();
    // Replaces the maximum found by MeasureLineHeight, so after a printed word NewLine advances by
    // that word's font height. PrevFontHeight only grows, and the end of a vertical line uses it.
    MaxFontHeight = FontHeight;
    PrevFontHeight = std::max(PrevFontHeight, FontHeight);
}

// Finds the tallest font of a line without printing: font start tags are applied for the
// measurement and CanvasFont is put back at the end. Column tags are skipped because their fonts
// belong to the cells. An empty text leaves the height at 0.
void TPrintReport::MeasureLineHeight(const QString& s)
{
    MaxFontHeight = 0;
    const TFont keep = CanvasFont;
    if (s.isEmpty())
        return;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u'{') {
            const QString tag = CollectTag(s, i);
            if (tag.contains(QStringLiteral("TCOL")))
                continue;
            if (tag.contains(QStringLiteral("FONTSTART"), Qt::CaseInsensitive))
                ProcessTag(tag);
            continue;
        }
        MaxFontHeight = std::max(MaxFontHeight, CurrentFontHeight());
    }
    if (MaxFontHeight == 0)
        MaxFontHeight = CurrentFontHeight();
    CanvasFont = keep;
}

void TPrintReport::PrintWord(const QString& w)
{
    MeasureFontHeight();
    const int width = TextWidth(w);
    // A word that would cross the right margin moves whole to the next line. One wider than the
    // line is not split and runs past the margin. NewLine may also change the page, so the
    // position is read only afterwards.
    if (FWordWrap && XPos + width > FRightMargin)
        NewLine();
    DrawText(XPos, YPos, w);
    XPos += width;
    LastYPos = YPos;
}

void TPrintReport::NewLine()
{
    XPos = FLeftMargin;
    YPos += MaxFontHeight;
    if (YPos > FBottomMargin - MaxFontHeight) {
        // Only the layout pass breaks pages here. While drawing, the breaks come from the spool's
        // records, and a second decision could split the pages differently. The lock keeps a
        // footer measurement from starting a page.
        if (PrintToCanvas || FMeasuringLock)
            return;
        NewPage();
        LinesPrinted = 0;
    }
    ++LinesPrinted;
}

// Moves down two heights of the font last used for printing, with the same rule for page breaks as
// NewLine.
void TPrintReport::SkipLine()
{
    XPos = FLeftMargin;
    YPos += 2 * FontHeight;
    if (YPos > FBottomMargin && !PrintToCanvas && !FMeasuringLock) {
        NewPage();
        LinesPrinted = 0;
    }
    ++LinesPrinted;
}

void TPrintReport::NewPage()
{
    if (FMeasuringLock)
        return;
    if (FPreview && PrintToCanvas && PrintPgno) {
        if (PgFooter)
            PrintPageFooter();
        PrintPageNumber();
    }
    if (!PrintToCanvas) {
        // The number record closes the page, and the page record behind it opens the next. With
        // SetPreview(true) and a start number of 5, page one is recorded as 0 + 4; PrintPageNumber
        // counts up once while printing and shows 5.
        AppendSpool(QStringLiteral("{/PAGENO=") + QString::number(PgNo + IniFilePgno) + u'}');
        AppendSpool(QStringLiteral("{/NEWPAGE}"));
        ++IndexPgNo;
        ++PgNo;
        FlushSpool();
    }
    if (!FPreview && PrintToCanvas) {
        if (PgFooter)
            PrintPageFooter();
        if (PrintPgno)
            PrintPageNumber();
        // With DrawOff set, the pages before a print range pass through here without using paper.
        // A device that is not paged, such as the preview image, gets no new page either.
        if (!DrawOff) {
            if (auto* paged = dynamic_cast<QPagedPaintDevice*>(FDevice))
                paged->newPage();
            ++PagesInRange;
        }
        // Tells FinishReport that the page now starting still needs its footer and number.
        PagenoWritten = false;
    }
    XPos = FLeftMargin;
    YPos = FTopMargin;
    NewPg = true;
}

void TPrintReport::PrintHeaders()
{
    // A header is printed only once its end tag has been collected, so a half-read header never
    // appears.
    if (HeaderString.contains(QStringLiteral("PHEND"), Qt::CaseInsensitive)) {
        PrintPageHeader();
        NewPg = false;
        YPos += Units(4);
        // FooterHeight takes the height of the page header just printed; the checks for a full
        // page keep that much room when there is a page footer.
        FooterHeight = YPos - FTopMargin;
    }
    if (!THString.isEmpty() && THString.contains(QStringLiteral("THEND"), Qt::CaseInsensitive)) {
        // The table break in ProcessTag saved this font; it is put back before the table head is
        // repeated.
        if (ChangeFont)
            CanvasFont = OldFont;
        if (Table) {
            const int ts = TrailingSpace;
            // TrailingSpace is meant for the data rows, so it is 0 while the head prints and is
            // restored afterwards.
            TrailingSpace = 0;
            PrintTableHeader();
            TrailingSpace = ts;
        }
        YPos += Units(4);
    }
}

void TPrintReport::ReplayBlock(const QString& block, const QString& endTag, bool pageHeader)
{
    if (pageHeader) {
        // When printing, NewPage has already put the cursor at the top. Blocks other than the page
        // header start 6 units below the text printed so far.
        if (FPreview) {
            XPos = FLeftMargin;
            YPos = FTopMargin;
        }
    } else {
        XPos = FLeftMargin;
        YPos += Units(6);
    }
    const TFont keep = CanvasFont;
    // Clears bold, italic and underline left over from the body, so that a block starts in plain
    // style.
    CanvasFont.Style = 0;
    MeasureLineHeight(block);
    const bool ended = WalkWordsAndTags(
        block, [this](const QString& w) { PrintWord(w); },
        [&](const QString& tag) {
            if (tag.toUpper().startsWith(endTag))
                return false;
            ProcessTag(tag);
            return true;
        });
    if (!ended) {
        CanvasFont = keep;
        if (pageHeader)
            NewPg = false;
    }
}

void TPrintReport::PrintPageHeader()
{
    ReplayBlock(HeaderString, QStringLiteral("{/PHEND"), true);
}

void TPrintReport::PrintPageFooter()
{
    ReplayBlock(FooterString, QStringLiteral("{/PFEND"), false);
}

void TPrintReport::PrintReportFooter()
{
    ReplayBlock(RepFooterString, QStringLiteral("{/RFEND"), false);
    // Keeps FinishReport from printing the footer a second time when CheckReportEnd has already
    // done it.
    RepFooterWritten = true;
}

void TPrintReport::PrintPageNumber()
{
    const TFont keep = CanvasFont;
    CanvasFont.Style = 0;
    YPos += Units(4);
    // A line made of one tag changes the font without moving the cursor, since a line ending in a
    // tag gets no line break.
    ProcessLine(QStringLiteral("{/FontStart FontName = Arial; FontSize = 8; FontColor = clBlack}"));
    ProcessLine(QStringLiteral("{/BoldStart}"));
    // The preview shows the number as recorded (not counted up first).
    if (!PageNoFix && !FPreview && PrintToCanvas)
        ++PgNo;
    // The page-number records already hold the start offset, so it is not added again.
    QString text;
    if (PrintOnlypageNo)
        text = QStringLiteral("Page : ") + QString::number(PgNo);
    else
        text = QStringLiteral("Page : ") + QString::number(PgNo) + QStringLiteral(" of ")
               + QString::number(PageCount());
    // With PageNoFix the count goes up after the text is built, because ResetForPrint then starts
    // at 1 instead of 0.
    if (PageNoFix)
        ++PgNo;
    MeasureLineHeight(text);
    if (PrintPgno) {
        // Fitting to the page uses size 4; otherwise a ratio scales a size of 10, so 0.8 gives 8.
        if (FitToPage)
            CanvasFont.Size = 4;
        else if (To_Be_Ratioed_by > 0)
            CanvasFont.Size = int(std::lround(To_Be_Ratioed_by * 10));
        CenterText(YPos, text);
    }
    ProcessLine(QStringLiteral("{/BoldEnd}"));
    ProcessLine(QStringLiteral("{/FontStart FontName = Courier New; FontSize = 7; FontColor = clBlack}"));
    // The detail line starts below the first table column, or at the left margin when no table has
    // been printed.
    const int x = ColList.empty() ? FLeftMargin : ColList.front().XPosition;
    TGeneralFunctions* g = gf();
    if (PrintLogo && g)
        PrintTextAt(x, YPos, g->AppTitle + DateTimeToStr(Now()));
    else if (PrintFooterDetails && g)
        PrintTextAt(x, YPos, g->username + u' ' + DateTimeToStr(Now()));
    CanvasFont = keep;
    PagenoWritten = true;
}

void TPrintReport::PrintPageNoTag()
{
    // Nothing is shown or counted in the layout pass. While drawing, the counter moves even if the
    // report has a single page and no text is printed.
    if (!PrintToCanvas)
        return;
    const TFont keep = CanvasFont;
    CanvasFont.Style = 0;
    ProcessLine(QStringLiteral("{/FontStart FontName = Arial; FontSize = 8; FontColor = clBlack}"));
    ProcessLine(QStringLiteral("{/BoldStart}"));
    if (!PageNoFix && !FPreview)
        ++PgNo;
    QString text;
    if (PageCount() > 1) {
        text = QStringLiteral("Page No: ") + QString::number(PgNo);
        if (!PrintOnlypageNo)
            text += QStringLiteral(" of ") + QString::number(PageCount());
    }
    if (PageNoFix)
        ++PgNo;
    MeasureLineHeight(text);
    if (!text.isEmpty())
        PrintWord(text);
    ProcessLine(QStringLiteral("{/BoldEnd}"));
    ProcessLine(QStringLiteral("{/FontStart FontName = Courier New; FontSize = 6; FontColor = clBlack}"));
    CanvasFont = keep;
}

void TPrintReport::ReadPageNoTag(const QString& line)
{
    // A fixed numbering ignores the recorded numbers. Otherwise "{/PAGENO=4}" sets PgNo to 4, or
    // to 3 with PrintFromFile; a record without a valid number changes nothing.
    if (PageNoFix)
        return;
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return;
    qsizetype close = line.indexOf(u'}', eq);
    if (close < 0)
        close = line.size();
    bool ok = false;
    const int n = line.mid(eq + 1, close - eq - 1).trimmed().toInt(&ok);
    if (!ok)
        return;
    PgNo = PrintFromFile ? n - 1 : n;
}

// Runs the collected footer through the normal printing code and takes the change in YPos as its
// height. Turning PrintToCanvas off stops the drawing but would allow page breaks in the spool, so
// the lock is needed as well. Cursor, font and mode are put back afterwards.
void TPrintReport::MeasureReportFooter()
{
    ReportFooterHeight = 0;
    const int y = YPos, x = XPos;
    const bool ptc = PrintToCanvas;
    PrintToCanvas = false;
    ++FMeasuringLock;
    const TFont keep = CanvasFont;
    CanvasFont.Style = 0;
    WalkWordsAndTags(
        RepFooterString, [this](const QString& w) { PrintWord(w); },
        [this](const QString& tag) {
            if (tag.toUpper().startsWith(QStringLiteral("{/RFEND")))
                return false;
            ProcessTag(tag);
            return true;
        });
    ReportFooterHeight = YPos - y;
    YPos = y;
    XPos = x;
    --FMeasuringLock;
    PrintToCanvas = ptc;
    CanvasFont = keep;
}

void TPrintReport::CheckReportEnd(bool drawing)
{
    if (!drawing) {
        // In the layout pass a footer that does not fit gets a page of its own through a page
        // record. The flush writes that record at once.
        if (FBottomMargin - YPos < ReportFooterHeight) {
            AppendSpool(QStringLiteral("{/NEWPAGE}"));
            FlushSpool();
            XPos = FLeftMargin;
            YPos = FTopMargin;
            NewPg = true;
        }
        return;
    }
    // While drawing, the footer prints only if it leaves some space: a height of 100 needs more
    // than 100 units above the bottom margin.
    if (RepFooter && ReportFooterHeight < FBottomMargin - YPos)
        PrintReportFooter();
}

void TPrintReport::FinishReport()
{
    // A report that is not to print its report footer gets none at its end.
    if (RepFooter && !RepFooterWritten) {
        if (YPos < FBottomMargin - ReportFooterHeight) {
            PrintReportFooter();
        } else {
            ProcessLine(QStringLiteral("{/NEWPAGE}"));
            PrintPageHeader();
            PrintReportFooter();
            PrintPageFooter();
        }
    }
    // The last page has no page record after it, so its footer and number are printed here unless
    // PrintPageNumber has already run for it.
    if (!PagenoWritten) {
        if (PgFooter) {
            // Pushes the footer down towards the bottom but never up into the text. With a margin
            // of 1000, a line height of 20 and a footer height of 60 the target is 840: text
            // ending at 700 moves to 840, text ending at 900 stays.
            YPos = std::max(YPos, FBottomMargin - 5 * MaxFontHeight - FooterHeight);
            PrintPageFooter();
        }
        if (PrintPgno)
            PrintPageNumber();
    }
}

void TPrintReport::PrintTextAt(int x, int y, const QString& text)
{
    if (x < 0)
        x = FLeftMargin;
    // Row text is printed through here, so TRFontHeight grows to the tallest cell of the row.
    MeasureRowHeight();
    MeasureFontHeight();
    DrawText(x, y, text);
    // XPos advances from where it was, not from x; code that needs an exact place passes x itself.
    XPos += TextWidth(text);
    LastYPos = YPos;
}

void TPrintReport::CenterText(int y, const QString& text)
{
    // With a page width of 4800, a left margin of 100 and a text 400 wide, the text starts at 2400
    // + 100 - 200 = 2300.
    PrintTextAt(PgWidth / 2 + FLeftMargin - TextWidth(text) / 2, y, text);
}

void TPrintReport::RightAlignText(int y, const QString& text)
{
    PrintTextAt(FLeftMargin + PgWidth - TextWidth(text) - 60, y, text);
}

// ---- Tags --------------------------------------------------------------------------------------

void TPrintReport::ProcessTag(const QString& tag)
{
    LineWidth = 1;
    const QString name = TagName(tag);
    const QString params = TagParams(tag);
    // Parameter names, numbers and keywords are read from the upper-case copy; texts that get
    // printed come from params, so their case survives.
    const QString up = params.toUpper();
    auto point = [](const QString& entry) {
        const QStringList xy = entry.split(u',');
        return QPoint(xy.value(0).toInt(), xy.value(1).toInt());
    };
    // Start tags for lines and boxes store the cursor as "x,y", and the matching end tags turn it
    // back into a point.
    auto here = [this]() { return QString::number(XPos) + u',' + QString::number(YPos); };
    auto applyFontParams = [&](const QString& p, TFont& f) {
        const QString fn = ParamValue(p, QStringLiteral("FONTNAME")).trimmed();
        const QString fs = ParamValue(p, QStringLiteral("FONTSIZE")).trimmed();
        const QString fc = ParamValue(p, QStringLiteral("FONTCOLOR")).trimmed();
        // A parameter that is missing or empty leaves that part of the font as it is.
        if (!fn.isEmpty())
            f.Name = fn;
        if (!fs.isEmpty())
            f.Size = ReadInt(fs);
        if (!fc.isEmpty())
            f.Color = ReadColour(fc);
    };

    if (name == QStringLiteral("{/COLOURSTART")) {
        // There is room for one earlier colour only, so the end tag returns to the colour before
        // the latest start tag, not through several levels.
        PrevColor = ColorToString(BrushColor);
        BrushColor = ReadColour(ColourStartValue(tag));
    } else if (name == QStringLiteral("{/PAGENO")) {
        PrintPageNoTag();
    } else if (name == QStringLiteral("{/FONTSTART")) {
        applyFontParams(up, CanvasFont);
    } else if (name == QStringLiteral("{/COLOUREND")) {
        if (!PrevColor.isEmpty())
            BrushColor = ReadColour(PrevColor);
    } else if (name == QStringLiteral("{/FONTEND")) {
    } else if (name == QStringLiteral("{/HLINESTART")) {
        const QString t = ParamValue(up, QStringLiteral("THICKNESS")).trimmed();
        if (!t.isEmpty())
            LineWidth = ReadInt(t);
        HLineList.append(here());
    } else if (name == QStringLiteral("{/HLINEEND")) {
        if (!HLineList.isEmpty()) {
            // Starts are used up oldest first, and an end tag without a start draws nothing. The
            // line runs to the cursor, so it is level only if YPos has not changed in between.
            HLine = point(HLineList.takeFirst());
            DrawLine(HLine, QPoint(XPos, YPos), LineWidth);
        }
    } else if (name == QStringLiteral("{/VLINESTART")) {
        const QString t = ParamValue(up, QStringLiteral("THICKNESS")).trimmed();
        if (!t.isEmpty())
            LineWidth = ReadInt(t);
        VLineList.append(here());
    } else if (name == QStringLiteral("{/VLINEEND")) {
        if (!VLineList.isEmpty()) {
            Vline = point(VLineList.takeFirst());
            // Keeps the x of the start tag and reaches one line height below the cursor, so the
            // current text line is included.
            DrawLine(Vline, QPoint(Vline.x(), YPos + PrevFontHeight), LineWidth);
        }
    } else if (name == QStringLiteral("{/BOXSTART")) {
        const QString t = ParamValue(up, QStringLiteral("THICKNESS")).trimmed();
        if (!t.isEmpty())
            LineWidth = ReadInt(t);
        BoxList.append(here());
    } else if (name == QStringLiteral("{/BOXEND")) {
        // Searches from the newest corner back and takes the first one left of the cursor, which
        // lets boxes lie inside one another. Without such a corner nothing is drawn and the list
        // stays as it is.
        for (qsizetype k = BoxList.size() - 1; k >= 0; --k) {
            const QPoint c = point(BoxList[k]);
            if (c.x() < XPos) {
                Box = c;
                DrawBox(c, QPoint(XPos, YPos), LineWidth);
                BoxList.removeAt(k);
                break;
            }
        }
    } else if (name == QStringLiteral("{/PHSTART")) {
        Header = true;
    } else if (name == QStringLiteral("{/PHEND")) {
        Header = false;
    } else if (name == QStringLiteral("{/PFSTART")) {
        PageFooter = true;
        // PageFooter marks the time of collecting and ends with the end tag; PgFooter stays set
        // and means that the report has a page footer.
        PgFooter = true;
    } else if (name == QStringLiteral("{/PFEND")) {
        PageFooter = false;
    } else if (name == QStringLiteral("{/RFSTART")) {
        ReportFooter = true;
    } else if (name == QStringLiteral("{/RFEND")) {
        ReportFooter = false;
        // Measured as soon as the text is complete, because the check at the end of the report
        // compares the space left with this height.
        MeasureReportFooter();
    } else if (name == QStringLiteral("{/NEWLINE")) {
        NewLine();
    } else if (name == QStringLiteral("{/BOLDSTART")) {
        CanvasFont.SetStyle(TFont::fsBold, true);
    } else if (name == QStringLiteral("{/BOLDEND")) {
        CanvasFont.SetStyle(TFont::fsBold, false);
    } else if (name == QStringLiteral("{/ITALICSTART")) {
        CanvasFont.SetStyle(TFont::fsItalic, true);
    } else if (name == QStringLiteral("{/ITALICEND")) {
        CanvasFont.SetStyle(TFont::fsItalic, false);
    } else if (name == QStringLiteral("{/UNDERLINESTART")) {
        CanvasFont.SetStyle(TFont::fsUnderline, true);
    } else if (name == QStringLiteral("{/UNDERLINEEND")) {
        CanvasFont.SetStyle(TFont::fsUnderline, false);
    } else if (name == QStringLiteral("{/NEWPAGE")) {
        NewPage();
    } else if (name == QStringLiteral("{/SKIPLINE")) {
        SkipLine();
    } else if (name == QStringLiteral("{/ALIGN")) {
        // The alignment is the value of the tag's first "=".
        const qsizetype eq = tag.indexOf(u'=');
        QString align;
        if (eq >= 0) {
            qsizetype end = tag.indexOf(u';', eq + 1);
            if (end < 0)
                end = tag.indexOf(u'}', eq + 1);
            if (end < 0)
                end = tag.size();
            align = tag.mid(eq + 1, end - eq - 1).trimmed().toUpper();
        }
        const QString text = ValueKeepCase(params, QStringLiteral("VALUE")).trimmed();
        if (align == QStringLiteral("LEFT"))
            PrintTextAt(FLeftMargin, YPos, text);
        else if (align == QStringLiteral("RIGHT"))
            RightAlignText(YPos, text);
        else if (align == QStringLiteral("CENTER"))
            CenterText(YPos, text);
    } else if (name == QStringLiteral("{/THSTART")) {
        TableHeader = true;
        // A new table head replaces the earlier one; from now on ProcessLine collects the text up
        // to the end tag.
        THString.clear();
        ColIndex = 0;
        TRFontHeight = 0;
        const QString w = ParamValue(up, QStringLiteral("TABLEWIDTH")).trimmed();
        if (!w.isEmpty()) {
            int width = ReadInt(w);
            if (FPreview && PrinterPageWidth > 0)
                width = int(std::lround(double(width) * PgWidth / PrinterPageWidth));
            TH.setX(TableLeft(width));
        }
    } else if (name == QStringLiteral("{/THEND")) {
        TableHeader = false;
    } else if (name == QStringLiteral("{/TCOLEND")) {
        if (FPreview)
            YPos += TRFontHeight + Units(6) + Units(TrailingSpace);
        else
            YPos += TRFontHeight + TrailingSpace + 6;
        CanvasFont.SetStyle(TFont::fsBold, false);
        // The value is compared as written, so only FALSE in capitals leaves out the bottom rule
        // of the head; "false" still draws it.
        const QString line = ValueKeepCase(params, QStringLiteral("LINE")).trimmed();
        if (!ColList.empty())
            DrawHeaderRules(line != QStringLiteral("FALSE"));
    } else if (name == QStringLiteral("{/TCOL")) {
        TableHeader = true;
        TColumnInfoRecord rec;
        rec.Index = ColIndex;
        // Each column starts where the one before ends: from 100, widths of 200 and 300 put the
        // next columns at 300 and 600.
        rec.XPosition = ColList.empty() ? TH.x() : ColList.back().XPosition + ColList.back().Width;
        rec.YPosition = YPos;
        const QString w = ParamValue(up, QStringLiteral("WIDTH")).trimmed();
        if (!w.isEmpty()) {
            rec.Width = ReadInt(w);
            if (FPreview && PrinterPageWidth > 0)
                rec.Width = int(std::lround(double(rec.Width) * PgWidth / PrinterPageWidth));
        }
        rec.Alignment = ParamValue(up, QStringLiteral("ALIGN")).trimmed();
        applyFontParams(up, rec.Font);
        rec.Font.Style = ParamFontStyle(up);
        // The vertical rule is on unless the tag says FALSE.
        rec.Line = ParamValue(up, QStringLiteral("VLINE")).trimmed() != QStringLiteral("FALSE");
        ColList.push_back(rec);
        const QString caption = ValueKeepCase(params, QStringLiteral("VALUE"));
        if (!caption.isEmpty()) {
            const QString fn = ParamValue(up, QStringLiteral("FONTNAME")).trimmed();
            const QString fs = ParamValue(up, QStringLiteral("FONTSIZE")).trimmed();
            if (!fn.isEmpty())
                CanvasFont.Name = fn;
            if (!fs.isEmpty())
                CanvasFont.Size = ReadInt(fs);
            CanvasFont.Color = 0;
            CanvasFont.SetStyle(TFont::fsBold, true);
            CenterCell(ColIndex, YPos, caption);
        }
        ++ColIndex;
    } else if (name == QStringLiteral("{/TRSTART")) {
        TRFontHeight = 0;
        if (!THString.isEmpty()) {
            TableDataIndex = 0;
            XPos = FLeftMargin;
            YPos += Units(4);
        }
        if (ChangeFont) {
            CanvasFont = OldFont;
            ChangeFont = false;
        }
    } else if (name == QStringLiteral("{/TREND")) {
        // Without a table head a row is just a line of text: the cursor moves down one font height
        // and back to the left margin.
        if (THString.isEmpty()) {
            YPos += FontHeight + Units(4);
            XPos = FLeftMargin;
        } else {
            TableDataIndex = 0;
            if (ColList.empty())
                TRFontHeight = MaxFontHeight;
            if (FPreview)
                YPos += TRFontHeight + Units(6) + Units(TrailingSpace);
            else
                YPos += TRFontHeight + TrailingSpace + 6;
            // The parameter name must be written in capitals.
            const bool bottom = ParamValue(params, QStringLiteral("LINE")).trimmed().toUpper() != QStringLiteral("FALSE")
                                || SendTotal;
            if (!ColList.empty())
                DrawRowRules(bottom);
        }
        // The row before this one found the page nearly full, so the break comes after this row.
        // The font is saved because the headers of the next page change it.
        if (SendTotal) {
            OldFont = CanvasFont;
            ChangeFont = true;
            NewPage();
            SendTotal = false;
        } else if (!PrintToCanvas) {
            // Runs in the layout pass only; while drawing, the table breaks where the spool says.
            CheckPageFull();
        }
    } else if (name == QStringLiteral("{/TABLESTART")) {
        Table = true;
        if (!THString.isEmpty()) {
            const int ts = TrailingSpace;
            TrailingSpace = 0;
            PrintTableHeader();
            TrailingSpace = ts;
            const QString b = ParamValue(up, QStringLiteral("BORDER")).trimmed();
            if (!b.isEmpty())
                TableThickness = ReadInt(b);
            TableType = ParamValue(up, QStringLiteral("TYPE")).trimmed();
            TableStart = QPoint(XPos, YPos);
            YPos += Units(4);
        }
    } else if (name == QStringLiteral("{/TABLEEND")) {
        Table = false;
    } else if (IsMarginTag(name)) {
        SetTagMargin(name, float(ReadInches(ValueKeepCase(params, QStringLiteral("VALUE")))));
    } else if (name == QStringLiteral("{/REPORTEND")) {
        // Leaves the space of a last row and closes the table with its bottom rule.
        if (!THString.isEmpty()) {
            YPos += TRFontHeight + Units(6);
            if (!ColList.empty())
                DrawRowRules(true);
        }
    } else if (name == QStringLiteral("{/ENDOFFILE")) {
        if (!PrintToCanvas)
            CheckReportEnd(false);
    } else if (name == QStringLiteral("{/TD")) {
        // The extra cell is still counted, so the trace names each one by its number in the row,
        // starting at 1.
        if (TableDataIndex < 0 || size_t(TableDataIndex) >= ColList.size()) {
            // More cells than columns: the cell has no column to take its place from.
            Trace(QStringLiteral("TPrintReport: cell %1 has no column, skipped").arg(TableDataIndex + 1));
            ++TableDataIndex;
            return;
        }
        const TColumnInfoRecord& col = ColList[size_t(TableDataIndex)];
        XPos = col.XPosition + 10;
        const QString text = ValueKeepCase(params, QStringLiteral("VALUE"));
        const QString fn = ParamValue(params, QStringLiteral("FONTNAME")).trimmed();
        const QString fs = ParamValue(params, QStringLiteral("FONTSIZE")).trimmed();
        const QString fc = ParamValue(params, QStringLiteral("FONTCOLOR")).trimmed();
        const quint8 st = ParamFontStyle(params);
        // A cell's own settings win over those of its column. A style of 0 means none given, so a
        // cell cannot ask for plain text in a bold column.
        CanvasFont.Name = fn.isEmpty() ? col.Font.Name : fn;
        CanvasFont.Size = fs.isEmpty() ? col.Font.Size : ReadInt(fs);
        CanvasFont.Color = fc.isEmpty() ? col.Font.Color : ReadColour(fc);
        CanvasFont.Style = st ? st : col.Font.Style;
        const int i = TableDataIndex;
        if (TableHeader) {
            CanvasFont.SetStyle(TFont::fsBold, true);
            CanvasFont.Color = 0;
            CenterCell(i, YPos, text);
        } else if (!THString.isEmpty()) {
            // A body cell prints only if its column is aligned LEFT, RIGHT or CENTER; with any
            // other value the cell stays empty.
            const QString a = col.Alignment.toUpper();
            if (a == QStringLiteral("LEFT"))
                PrintTextAt(col.XPosition + 5, YPos, text);
            else if (a == QStringLiteral("RIGHT"))
                RightCell(i, YPos, text);
            else if (a == QStringLiteral("CENTER"))
                CenterCell(i, YPos, text);
        }
        ++TableDataIndex;
    }
}

// ---- Tables ------------------------------------------------------------------------------------

int TPrintReport::TableLeft(int w) const
{
    // Centres the table with a slight shift to the left. For a page of 4800, a left margin of 100
    // and a width of 2000, the shift base is 240 and the left edge (4800 - 240) / 2 + 100 - 1000 =
    // 1380. Wider tables start at the left margin.
    if (w < PgWidth - FLeftMargin) {
        const int d = int(std::lround(PgWidth * 0.05));
        const int x = (PgWidth - d) / 2 + FLeftMargin - w / 2;
        return x < 0 ? FLeftMargin : x;
    }
    return FLeftMargin;
}

void TPrintReport::PrintTableHeader()
{
    TH.setY(YPos);
    YPos += Units(4);
    MeasureLineHeight(THString);
    // The columns are rebuilt from the stored head each time, so the column tags have to start
    // from an empty list. The walk stops at the end tag of the head.
    ColList.clear();
    ColIndex = 0;
    WalkWordsAndTags(
        THString, [this](const QString& w) { PrintWord(w); },
        [this](const QString& tag) {
            ProcessTag(tag);
            return TagName(tag) != QStringLiteral("{/THEND");
        });
}

// Needs at least one column. The horizontal rules end at the left edge of the last column, so that
// column's own rule closes the table on the right. LastTDYPos then marks where the rules of the
// first row begin.
void TPrintReport::DrawHeaderRules(bool bottom)
{
    const int left = ColList.front().XPosition;
    int right = left;
    for (const auto& c : ColList)
        right = std::max(right, c.XPosition);
    DrawLine(QPoint(left, TH.y()), QPoint(right, TH.y()), LineWidth);
    for (const auto& c : ColList)
        if (c.Line)
            DrawLine(QPoint(c.XPosition, TH.y()), QPoint(c.XPosition, YPos), LineWidth);
    if (bottom)
        DrawLine(QPoint(left, YPos), QPoint(right, YPos), LineWidth);
    LastTDYPos = YPos;
}

void TPrintReport::DrawRowRules(bool bottom)
{
    const int left = ColList.front().XPosition;
    int right = left;
    for (const auto& c : ColList)
        right = std::max(right, c.XPosition);
    // The vertical rules run from the end of the row before to the cursor, so YPos must already be
    // below the row.
    for (const auto& c : ColList)
        if (c.Line)
            DrawLine(QPoint(c.XPosition, LastTDYPos), QPoint(c.XPosition, YPos), LineWidth);
    if (bottom)
        DrawLine(QPoint(left, YPos), QPoint(right, YPos), LineWidth);
    LastTDYPos = YPos;
}

void TPrintReport::CenterCell(int i, int y, const QString& text)
{
    if (i < 0 || size_t(i) >= ColList.size())
        return;
    const auto& c = ColList[size_t(i)];
    // A text 80 wide in a column at 300 that is 200 wide starts at 100 + 300 - 40 = 360. A text
    // wider than the column is not cut and spills over both sides.
    PrintTextAt(c.Width / 2 + c.XPosition - TextWidth(text) / 2, y, text);
}

void TPrintReport::RightCell(int i, int y, const QString& text)
{
    if (i < 0 || size_t(i) >= ColList.size())
        return;
    const auto& c = ColList[size_t(i)];
    // Leaves 5 units to the column's right edge: the same text and column give 300 + 200 - 80 - 5
    // = 415.
    PrintTextAt(c.XPosition + c.Width - TextWidth(text) - 5, y, text);
}

void TPrintReport::MeasureRowHeight()
{
    int h;
    if (FPreview)
        h = TextHeightH();
    else
        h = int(std::lround(double(TextHeightH()) * row_height / 18));
    TRFontHeight = std::max({TRFontHeight, h, row_height});
}

// Reports that one more row may follow before the break. Without a page footer a tenth of the
// height is kept free: with a bottom margin of 1000, a row ending below 900 sets the flag.
void TPrintReport::CheckPageFull()
{
    if (PgFooter)
        SendTotal = YPos > FBottomMargin - FooterHeight;
    else
        SendTotal = YPos > FBottomMargin - int(std::lround(FBottomMargin * 0.1));
}

// ---- Drawing passes ----------------------------------------------------------------------------

void TPrintReport::CompleteSpool()
{
    // Runs once per spool; later calls return at once, so print and preview can both call it
    // first.
    if (!ToClose)
        return;
    FlushSpool();
    QStringList lines = ReadLines(SpoolPath());
    // The end record has done its work in the layout pass and is taken out, so a page record in
    // front of it becomes the last line, which the drawing passes recognise.
    if (!lines.isEmpty() && SpoolText(lines.last()).toUpper().contains(QStringLiteral("ENDOFFILE"))) {
        lines.removeLast();
        const QString tmp = gf()->StartPath + QStringLiteral("Preview1.txt");
        if (!WriteLines(tmp, lines))
            throw EQvError(QStringLiteral("Unable to write to ") + tmp);
        // QFile::rename does not overwrite, so the old spool has to go first.
        QFile::remove(SpoolPath());
        QFile::rename(tmp, SpoolPath());
    }
    ToClose = false;
    BuildPageIndex(lines);
}

void TPrintReport::BuildPageIndex(const QStringList& lines)
{
    SrlPgNo.clear();
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        if (SpoolText(lines[i]) == QStringLiteral("{/NEWPAGE}"))
            SrlPgNo.append(int(i + 1));
}

void TPrintReport::ReadSpool(QStringList& lines)
{
    QFile f(SpoolPath());
    if (!f.exists())
        throw EQvError(QStringLiteral("The spool file ") + SpoolPath() + QStringLiteral(" cannot be read"));
    lines = ReadLines(SpoolPath());
}

void TPrintReport::ResetForPrint()
{
    // Headers, footers and columns are collected anew while the spool is replayed; leftovers from
    // the layout pass would be printed twice.
    SrlPreview.clear();
    PreviewIdx = 0;
    FooterHeight = 0;
    HeaderString.clear();
    FooterString.clear();
    THString.clear();
    RepFooterString.clear();
    Header = TableHeader = Table = PageFooter = ReportFooter = false;
    ColList.clear();
    ColIndex = 0;
    HLineList.clear();
    VLineList.clear();
    BoxList.clear();
    ChangeFont = false;
    CanvasFont = FFont;
    BrushColor = 0xFFFFFF;
    SendTotal = false;
    NewPg = true;
    PgNo = PageNoFix ? 1 : 0;
    InitPrinter();
    XPos = FLeftMargin;
    YPos = FTopMargin;
    LastYPos = YPos;
    // Must stay after InitPrinter, which turns PrintToCanvas off.
    PrintToCanvas = true;
    PagenoWritten = RepFooterWritten = false;
    DrawOff = false;
    PagesInRange = 0;
}

void TPrintReport::StartPrint()
{
    PrintRangeOn(ProgramPrinter(), FromPageNo, ToPageNo);
}

void TPrintReport::PrintRange(int FromPage, int ToPage)
{
    PrintRangeOn(ProgramPrinter(), FromPage, ToPage);
}

void TPrintReport::PrintRangeOn(QPaintDevice& device, int FromPage, int ToPage)
{
    CompleteSpool();
    QStringList lines;
    ReadSpool(lines);
    BuildPageIndex(lines);
    DrawPages(device, FromPage, ToPage, false);
}

void TPrintReport::DrawPages(QPaintDevice& device, int FromPage, int ToPage, bool preview)
{
    QStringList lines;
    ReadSpool(lines);
    BeginDevice(&device, preview);
    // Needs the device from BeginDevice, because the page size and margins are worked out from it.
    ResetForPrint();
    BuildPageIndex(lines);
    const int count = PageCount();
    const qsizetype last = lines.size() - 1;
    // No limits, or limits that cover all pages, count as a full print.
    const bool range = (FromPage > 0 || ToPage > 0) && !(FromPage == 1 && ToPage == count);
    if (!range) {
        for (qsizetype k = 0; k <= last; ++k) {
            const QString text = SpoolText(lines[k]);
            if (k == 0 && text.trimmed() == QStringLiteral("{/NEWPAGE}"))
                continue;
            // A page record at the very end would add an empty page; the report footer is tried
            // instead, and the loop ends.
            if (k == last && text.toUpper().contains(QStringLiteral("NEWPAGE"))) {
                CheckReportEnd(true);
                break;
            }
            ProcessLine(text);
        }
        FinishReport();
        NewPg = false;
        EndDevice();
        return;
    }
    // Limits are corrected, not refused: a start below 1 becomes 1, and an end that is missing,
    // too small or too large becomes the last page.
    if (FromPage < 1)
        FromPage = 1;
    if (ToPage < FromPage || ToPage > count)
        ToPage = count;
    if (!PrintFromFile)
        IniFilePgno = 0;
    PgNo = FromPage;
    // With records at 1, 41 and 81, printing page 2 alone gives start 41 and stop 81, so the lines
    // at indexes 41 to 79 are drawn.
    const int start = SrlPgNo.value(FromPage - 1, 1);
    // The last page prints to its end.
    const int stop = ToPage < count ? SrlPgNo.value(ToPage, INT_MAX) : INT_MAX;
    if (FromPage == 1) {
        for (qsizetype k = 0; k <= last; ++k) {
            const QString text = SpoolText(lines[k]);
            if (int(k + 1) == stop) {
                // The record at the range's end is processed so that the last page gets its footer
                // and number.
                ProcessLine(QStringLiteral("{/NEWPAGE}"));
                EndDevice();
                return;
            }
            if (k == 0 && text.trimmed() == QStringLiteral("{/NEWPAGE}"))
                continue;
            ProcessLine(text);
        }
        EndDevice();
        return;
    }
    // The pages before the range set up headers, fonts and margins: up to the first table start
    // with drawing on (its head prints at the top of the first page), or, without one, every
    // earlier page with drawing off.
    qsizetype tableStart = -1;
    for (qsizetype k = 0; k <= last; ++k)
        if (SpoolText(lines[k]).trimmed().toUpper() == QStringLiteral("{/TABLESTART}")) {
            tableStart = k;
            break;
        }
    if (tableStart >= 0 && tableStart < start) {
        for (qsizetype k = 0; k <= tableStart; ++k) {
            const QString text = SpoolText(lines[k]);
            if (k == 0 && text.trimmed() == QStringLiteral("{/NEWPAGE}"))
                continue;
            ProcessLine(text);
        }
    } else {
        DrawOff = true;
        // These lines still run through ProcessLine, because headers, fonts, margins and columns
        // set on earlier pages apply to the range as well.
        for (qsizetype k = 1; k < start && k <= last; ++k)
            ProcessLine(SpoolText(lines[k]));
        DrawOff = false;
        XPos = FLeftMargin;
        YPos = FTopMargin;
        NewPg = true;
        // One less than the first page, because the page number is counted up just before it is
        // printed.
        PgNo = FromPage - 1;
        PagenoWritten = false;
    }
    for (qsizetype k = 0; k <= last; ++k) {
        const QString text = SpoolText(lines[k]);
        if (int(k + 1) == stop) {
            FinishReport();
            EndDevice();
            return;
        }
        if (k == last && text.toUpper().contains(QStringLiteral("NEWPAGE"))) {
            CheckReportEnd(true);
            EndDevice();
            return;
        }
        if (k == 0 && text.trimmed() == QStringLiteral("{/NEWPAGE}"))
            continue;
        if (int(k + 1) > start) {
            ProcessLine(text);
            if (k == last)
                FinishReport();
        }
    }
    EndDevice();
}

QImage TPrintReport::DrawPreviewPage(int index)
{
    CompleteSpool();
    QPrinter& printer = ProgramPrinter();
    const QRectF inches = printer.pageLayout().paintRect(QPageLayout::Inch);
    // The image covers the printable area at zoom pixels per inch: 8 inches at 108 are 864 pixels.
    QImage img(int(std::lround(inches.width() * zoom)), int(std::lround(inches.height() * zoom * PreviewBottomMargin)),
               QImage::Format_RGB32);
    // Gives the image the same resolution, so that point sizes of fonts fit the page: 108 per inch
    // are 4252 dots per metre.
    img.setDotsPerMeterX(int(std::lround(zoom / 0.0254)));
    img.setDotsPerMeterY(int(std::lround(zoom / 0.0254)));
    img.fill(Qt::white);
    QStringList lines;
    ReadSpool(lines);
    BeginDevice(&img, true);
    ResetForPrint();
    FPreview = true;
    InitPrinter();
    PrintToCanvas = true;
    XPos = FLeftMargin;
    YPos = FTopMargin;
    BuildPageIndex(lines);
    // An index outside the report shows the first or the last page.
    PreviewIdx = std::clamp(index, 0, std::max(0, PageCount() - 1));
    const int start = SrlPgNo.value(PreviewIdx, 1);
    const int stop = SrlPgNo.value(PreviewIdx + 1, INT_MAX);
    const qsizetype last = lines.size() - 1;
    PgNo = PageNoFix ? 1 : 0;
    DrawOff = true;
    // The earlier pages are replayed without drawing, so the page shown has the headers, fonts and
    // columns that are in force there.
    for (qsizetype k = 1; k < start && k <= last; ++k)
        ProcessLine(SpoolText(lines[k]));
    DrawOff = false;
    XPos = FLeftMargin;
    YPos = FTopMargin;
    NewPg = true;
    PgNo = PreviewIdx + 1;
    // Printed here so that the page starts with its header even before its first line; with a
    // complete page header this also clears NewPg, and the first line does not print it again.
    if (!HeaderString.isEmpty())
        PrintHeaders();
    for (qsizetype k = start; k <= last && int(k + 1) < stop; ++k) {
        const QString text = SpoolText(lines[k]);
        if (k == last && text.toUpper().contains(QStringLiteral("NEWPAGE")))
            break;
        ProcessLine(text);
    }
    // The loop stops before the page record that would normally draw the footer and number, so
    // they are added here; the last page is completed by FinishReport.
    if (stop == INT_MAX)
        FinishReport();
    else if (PrintPgno) {
        if (PgFooter)
            PrintPageFooter();
        PrintPageNumber();
    }
    EndDevice();
    // Back to printer units, so that later measuring outside a preview is not scaled.
    FPreview = false;
    return img;
}

void TPrintReport::SaveToFile(const QString& SaveToFilePath)
{
    FlushSpool();
    QStringList lines = ReadLines(SpoolPath());
    QString trailer = QStringLiteral("printreportfile savedsuccessfully ");
    // The trailer line carries the two print options as marks: one character for page numbers,
    // another for the logo. It is added to the saved copy only, and the spool stays unchanged.
    if (PrintPgno)
        trailer += QChar(0x00BF);
    if (PrintLogo)
        trailer += QChar(0x00B6);
    lines.append(trailer);
    if (!WriteLines(SaveToFilePath, lines))
        throw EQvError(QStringLiteral("Unable to write to ") + SaveToFilePath);
}
