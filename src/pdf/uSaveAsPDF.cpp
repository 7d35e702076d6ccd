/*
 * Lays the grid out as PDF pages first and prints them in a second pass. IviewtoPDF adds pages
 * until RemRows is used up; each page holds one table row of labels and rules plus a row count.
 * While printing, the grid panel's callbacks reuse that row: GridBeforePrint finds its parts by
 * name, GridBeforePrintChild loads them from iviewGrid and GridAfterPrintChild moves on. startPos,
 * the grid row being read, runs on across pages while srow restarts on each. As layout is finished
 * before printing starts, TOTAL_PAGES is final when PagePrint writes it.
 */
#include "uSaveAsPDF.h"

#include "Errors.h"
#include "uDBManager.h"
#include "uDisplayTypes.h"
#include "uGeneralFunctions.h"
#include "uMarvexQuery.h"
#include "uPRComponents.h"
#include "uQvProvider.h"
#include "StringList.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPageWidth = 596, kPageHeight = 892, kTableHeight = 762;

TPRAlignment LineAlignment(const QString& a)
{
    if (a == QLatin1String("left"))
        return TPRAlignment::Left;
    if (a == QLatin1String("right"))
        return TPRAlignment::Right;
    return TPRAlignment::Center;
}

// A name that cannot be turned into a colour costs only the colour: the exception ends here and
// the fallback is used.
QColor ColourOf(const QString& name, const QColor& fallback)
{
    try {
        return TColorToQColor(ColorToRGB(StringToColor(name)));
    } catch (const std::exception&) {
        return fallback;
    }
}

} // namespace

TPDFSave::TPDFSave()
{
    AOwner = std::make_unique<TPRPageOwner>();
    PRReport1 = std::make_unique<TPReport>();
    TOTAL_PAGES = 0;
    startPos = 0;
    showdetails = false;
}

TPDFSave::~TPDFSave() = default;

void TPDFSave::Advance(int by)
{
    PgbarPosition += by;
    if (pgbar)
        pgbar(PgbarPosition);
}

// The upper limit of 381 is half of kTableHeight, so a heading and one data row fit. With one row
// per page, CreatePDFPage would take a row off RemRows and add it back.
void TPDFSave::IviewtoPDF()
{
    // A row must leave room for data below the heading row, or the pages would never end.
    if (RowHeight < 1 || RowHeight > 381)
        throw EQvError(QStringLiteral("Iview PDF: row height %1 is outside 1 to 381").arg(RowHeight));
    if (!iviewGrid)
        throw EQvError(QStringLiteral("Iview PDF: no grid"));
    int n = 0;
    // RemRows includes the heading row, so 1 means no data is left. With RowHeight 20 a page takes
    // 38 rows (760 of 762): 101 leaves 63 + 1 repeated heading = 64, then 26 + 1 = 27, so three
    // pages carry 37 + 37 + 26 = 100 data rows.
    while (RemRows > 1) {
        ++n;
        CreatePDFPage(QStringLiteral("page") + QString::number(n));
    }
    // The footer has to be on the last page before PrintPDFPages writes it. When n is 0 no page
    // has that name and the call does nothing.
    createfooter(QStringLiteral("page") + QString::number(n));
    if (n > 0)
        PrintPDFPages();
}

void TPDFSave::CreatePDFPage(const QString& pageName)
{
    TPRPage* page = AOwner->AddPage();
    AOwner->Names.Register(pageName);
    page->Name = pageName;
    page->MarginTop = 10;
    page->MarginLeft = 32;
    page->MarginBottom = 10;
    page->MarginRight = 32;
    page->Width = kPageWidth;
    page->Height = kPageHeight;
    page->OnPrintPage = [this](TPRPage* p, TPRCanvas& c) { PagePrint(p, c); };

    TPRLayoutPanel* hp = page->AddPanel();
    hp->Name = pageName + QStringLiteral("_hpnl");
    AOwner->Names.Register(hp->Name);
    hp->Visible = true;
    hp->Height = 78;
    hp->Width = page->Width - page->MarginLeft - page->MarginRight;
    hp->Align = TPRPanelAlign::Top;
    ++TOTAL_PAGES;
    if (TOTAL_PAGES == 1)
        CreateHeaderLines(hp);
    Advance(2);

    // The table sits on the page itself, placed from its corner.
    TPRLayoutPanel* base = page->AddPanel();
    base->Width = page->Width;
    base->Height = page->Height;
    TPRGridPanel* gp = base->Add<TPRGridPanel>(AOwner->Names, pageName + QStringLiteral("_gpnl"));
    gp->Top = 89;
    gp->Left = 32;
    gp->Width = 574;
    gp->Visible = true;
    gp->BeforePrint = [this](TPRGridPanel* g) { GridBeforePrint(g); };
    gp->BeforePrintChild = [this](TPRGridPanel* g, int) { GridBeforePrintChild(g); };
    gp->AfterPrintChild = [this](TPRGridPanel* g, int) { GridAfterPrintChild(g); };
    PgbarMax = RemRows;
    Advance(3);

    // r becomes the number of whole rows within kTableHeight, or RemRows if fewer are left. With
    // RowHeight 100, 7 rows make 700 and an eighth would make 800.
    int r = 0;
    for (int i = 1; i <= RemRows; ++i) {
        if (i * RowHeight > kTableHeight)
            break;
        r = i;
    }
    Advance(r);
    RemRows -= r;
    if (RemRows >= 1)
        ++RemRows; // the heading row the next page repeats
    gp->Height = r * RowHeight;
    gp->RowCount = r;

    // One table row: rules around and between the cells.
    TPRRect* top = gp->Add<TPRRect>(gp->OwnNames, gp->Name + QStringLiteral("_t"));
    top->Height = 1;
    TPRRect* left = gp->Add<TPRRect>(gp->OwnNames, QString());
    left->Width = 1;
    left->Height = RowHeight + 1;
    // x is where the next label starts, width the running table width. Columns of 50 and 80 give
    // labels at 1 and 53 with widths 52 and 82, rules at 52 and 134, and a table width of 53 + 83
    // = 136, so the right edge is at 135.
    int x = 1, width = 0;
    TPRLabel* lastLabel = nullptr;
    TPRRect* lastRule = nullptr;
    for (int k = 1; k <= iviewGrid->ColCount() - 2; ++k) {
        if (iviewGrid->ColWidths(k) < 0)
            continue;
        if (!colnames || k - 1 >= colnames->Count())
            throw EQvError(QStringLiteral("Iview PDF: no column name for column %1").arg(k));
        TPRLabel* l = gp->Add<TPRLabel>(gp->OwnNames, colnames->Strings(k - 1));
        l->Top = 0;
        l->Left = x;
        l->Width = iviewGrid->ColWidths(k) + 2;
        l->Height = RowHeight - 1;
        l->Clipping = true;
        l->FontSize = 8;
        l->FontName = QStringLiteral("Courier New");
        TPRRect* rule = gp->Add<TPRRect>(gp->OwnNames, QString());
        rule->Left = l->Left + l->Width - 1;
        rule->Top = 0;
        rule->Width = 1;
        rule->Height = l->Height + 2;
        width += int(l->Width) + 1;
        x = int(l->Left + l->Width);
        lastLabel = l;
        lastRule = rule;
    }
    gp->Width = width;
    // A table wider than the page widens the page by two margins of 32 and keeps its left edge at
    // 32, as centred is then below 1. A table of 136 starts at (596 - 136) / 2 = 230.
    if (width > kPageWidth)
        page->Width = width + 64;
    const int centred = int(std::trunc((kPageWidth - width) / 2));
    if (centred >= 1)
        gp->Left = centred;
    top->Width = width - 1;
    // The right edge gets its own rule below, so the rule after the last column is turned into the
    // bottom edge. GridBeforePrint finds it by the "_b" name.
    if (lastRule) {
        gp->OwnNames.Register(gp->Name + QStringLiteral("_b"));
        lastRule->Name = gp->Name + QStringLiteral("_b");
        lastRule->Left = 0;
        lastRule->Top = RowHeight;
        lastRule->Width = width - 1;
        lastRule->Height = 1;
    }
    TPRRect* right = gp->Add<TPRRect>(gp->OwnNames, QString());
    right->Left = width - 1;
    right->Top = 0;
    right->Width = 1;
    right->Height = (lastLabel ? lastLabel->Height : 0) + 2;
}

// The caption is centred whatever HdrAlign says. An empty heading line leaves no gap, because top
// grows by 15 only for lines that are set: 27, 42 and 57 for all three, but 27 for ihead3 alone.
void TPDFSave::CreateHeaderLines(TPRLayoutPanel* panel)
{
    auto line = [&](const QString& suffix, const QString& text, double size, bool bold, double top, double width,
                    TPRAlignment al) {
        TPRLabel* l = panel->Add<TPRLabel>(panel->OwnNames, panel->Name + suffix);
        l->FontColor = Qt::black;
        l->FontName = QStringLiteral("Arial");
        l->FontSize = size;
        l->FontBold = bold;
        l->Caption = text;
        l->Alignment = al;
        l->Width = width;
        l->Top = top;
        l->Height = size + 4;
    };
    line(QStringLiteral("_ivcap"), icap, 12, true, 0, 574, TPRAlignment::Center);
    const TPRAlignment al = LineAlignment(HdrAlign);
    int top = 12;
    if (!ihead1.isEmpty()) {
        top += 15;
        line(QStringLiteral("_head1"), ihead1, 10, true, top, panel->Width, al);
    }
    if (!ihead2.isEmpty()) {
        top += 15;
        line(QStringLiteral("_head2"), ihead2, 9, false, top, panel->Width, al);
    }
    if (!ihead3.isEmpty()) {
        top += 15;
        line(QStringLiteral("_head3"), ihead3, 9, true, top, panel->Width, al);
    }
}

void TPDFSave::createfooter(const QString& pageName)
{
    TPRPage* page = AOwner->Page(pageName);
    if (!page)
        return;
    Fpnl = page->AddPanel();
    Fpnl->Name = pageName + QStringLiteral("_fpnl");
    AOwner->Names.Register(Fpnl->Name);
    Fpnl->Visible = true;
    Fpnl->Height = 78;
    Fpnl->Align = TPRPanelAlign::Bottom;
    Fpnl->Width = page->Width;
    CreateFooterLines(Fpnl);
    Advance(2);
}

// Unlike the heading lines these have fixed places: ifoot2 stays at 62 when ifoot1 is empty, and
// ends at 75 within the panel's 78.
void TPDFSave::CreateFooterLines(TPRLayoutPanel* panel)
{
    const TPRAlignment al = LineAlignment(FtrAlign);
    auto line = [&](const QString& suffix, const QString& text, bool bold, double top) {
        TPRLabel* l = panel->Add<TPRLabel>(panel->OwnNames, panel->Name + suffix);
        l->FontColor = Qt::black;
        l->FontName = QStringLiteral("Arial");
        l->FontSize = 9;
        l->FontBold = bold;
        l->Caption = text;
        l->Top = top;
        l->Width = panel->Width;
        l->Height = 13;
        l->Alignment = al;
    };
    if (!ifoot1.isEmpty())
        line(QStringLiteral("_foot1"), ifoot1, true, 48);
    if (!ifoot2.isEmpty())
        line(QStringLiteral("_foot2"), ifoot2, false, 62);
}

// A failure at any step aborts the begun document before the exception goes on to the caller.
void TPDFSave::PrintPDFPages()
{
    PRReport1->FileName = PDFFileName;
    try {
        PRReport1->BeginDoc();
        for (const auto& p : AOwner->Pages())
            PRReport1->Print(p.get());
        PRReport1->EndDoc();
    } catch (...) {
        PRReport1->Abort();
        throw;
    }
}

// ---- Printing the table ---------------------------------------------------------------------

void TPDFSave::GridBeforePrint(TPRGridPanel* panel)
{
    // srow counts rows within the page and restarts at the heading. startPos is left alone, as it
    // carries the place in the grid over from the previous page.
    srow = 1;
    erow = panel->RowCount;
    // max keeps a grid of fewer than two columns from becoming a huge size_t. Hidden columns were
    // given no label, so their entries stay null.
    FRowLabels.assign(size_t(std::max(0, iviewGrid->ColCount() - 2)), nullptr);
    for (int k = 1; k <= iviewGrid->ColCount() - 2; ++k)
        if (colnames && k - 1 < colnames->Count())
            FRowLabels[size_t(k - 1)] = dynamic_cast<TPRLabel*>(panel->FindChild(colnames->Strings(k - 1)));
    FTopRule = dynamic_cast<TPRRect*>(panel->FindChild(panel->Name + QStringLiteral("_t")));
    FBottomRule = dynamic_cast<TPRRect*>(panel->FindChild(panel->Name + QStringLiteral("_b")));
}

// The same labels serve every row of the page, so each style property is set anew here; otherwise
// a row would inherit the look of the one before.
void TPDFSave::GridBeforePrintChild(TPRGridPanel* /*panel*/)
{
    TGeneralFunctions* gf = Qvp && Qvp->dbm ? Qvp->dbm->gf : nullptr;
    // A heading takes its marker from grid row 0, because from the second page on startPos already
    // points at the next data row.
    const int markerRow = srow == 1 ? 0 : startPos;
    const QString markerText = iviewGrid->Cells(iviewGrid->ColCount() - 1, markerRow);
    const QString marker = markerText.toLower();
    for (int k = 1; k <= iviewGrid->ColCount() - 2 && size_t(k - 1) < FRowLabels.size(); ++k) {
        TPRLabel* l = FRowLabels[size_t(k - 1)];
        if (!l)
            continue;
        l->Width = iviewGrid->ColWidths(k);
        QColor colour = Qt::black;
        double size = 8;
        bool bold = true, italic = false;
        if (srow == 1) {
            l->Alignment = TPRAlignment::Center;
            l->FontName = QStringLiteral("Courier New");
            l->Caption = iviewGrid->Cells(k, 0);
        } else {
            const QString al = alignmentlist && k - 1 < alignmentlist->Count() ? alignmentlist->Strings(k - 1).toLower()
                                                                              : QString();
            l->Alignment = al == QLatin1String("center")  ? TPRAlignment::Center
                           : al == QLatin1String("right") ? TPRAlignment::Right
                                                          : TPRAlignment::Left;
            const query::TColData* cd = cols && size_t(k - 1) < cols->size() ? (*cols)[size_t(k - 1)].get() : nullptr;
            bold = false;
            if (cd) {
                QString fc = cd->fontcolor;
                if (fc.contains(u'~'))
                    fc = fc.mid(1);
                colour = fc.isEmpty() ? QColor(Qt::black) : ColourOf(fc, Qt::black);
                size = cd->fontsize;
                bold = cd->fontbold;
                italic = cd->fontitalic;
                const QString fn = cd->fontname.toLower();
                l->FontName = fn == QLatin1String("arial")             ? QStringLiteral("Arial")
                              : fn == QLatin1String("times new roman") ? QStringLiteral("Times New Roman")
                                                                       : QStringLiteral("Courier New");
            } else {
                l->FontName = QStringLiteral("Courier New");
            }
            l->Caption = iviewGrid->Cells(k, startPos);
        }
        // The style markers of the row.
        if (marker.contains(QLatin1String("[b]")) || marker.contains(QLatin1String("[bu]")))
            bold = true;
        if (marker.contains(QLatin1String("[i]")))
            italic = true;
        // The first colour marker matched in this order overrides the column's colour, while bold
        // and italic markers combine with it. Matching ignores case, but SubTotalColour gets the
        // text as written.
        if (marker.contains(QLatin1String("[l]"))) {
            colour = Qt::black;
        } else if (marker.contains(QLatin1String("[bt]")) || marker.contains(QLatin1String("[cb]"))) {
            colour = QColor(0x80, 0, 0);
            l->FontName = QStringLiteral("Arial");
        } else if (marker.contains(QLatin1String("[st]"))) {
            const QString name = gf ? gf->SubTotalColour(markerText) : QString();
            colour = name.isEmpty() ? QColor(0x80, 0, 0) : ColourOf(name, QColor(0x80, 0, 0));
            l->FontName = QStringLiteral("Arial");
        } else if (marker.contains(QLatin1String("[gt]"))) {
            colour = QColor(0, 0x80, 0);
            l->FontName = QStringLiteral("Arial");
        }
        l->FontColor = colour;
        l->FontSize = size;
        l->FontBold = bold;
        l->FontItalic = italic;
    }
    // Both horizontal rules start white, which does not show on white paper. Black is set above
    // the heading, above the first data row and below the last of three or more rows; the rows
    // between have no lines across.
    TPRRect* t = FTopRule;
    TPRRect* b = FBottomRule;
    if (t)
        t->LineColor = Qt::white;
    if (b)
        b->LineColor = Qt::white;
    if (srow == 1 || srow == 2) {
        if (t)
            t->LineColor = Qt::black;
    } else if (srow == erow && b) {
        b->LineColor = Qt::black;
    }
}

// The first heading moves startPos from 0 to 1; later headings leave it. If page one printed data
// rows 1 to 37, startPos is 38 at the second heading and still 38 for the row after it.
void TPDFSave::GridAfterPrintChild(TPRGridPanel* /*panel*/)
{
    if (srow > 1 || startPos == 0)
        ++startPos;
    ++srow;
}

// A single page reads "Page No : 1"; the second of three reads "Page 2 / 3".
void TPDFSave::PagePrint(TPRPage* page, TPRCanvas& canvas)
{
    const int n = PRReport1->PageNumber;
    const QString text = TOTAL_PAGES < 2 ? QStringLiteral("Page No : ") + QString::number(n)
                                         : QStringLiteral("Page ") + QString::number(n) + QStringLiteral(" / ")
                                               + QString::number(TOTAL_PAGES);
    if (showdetails)
        canvas.TextOut(page->Width / 12, 5, Details);
    canvas.TextOut(page->Width / 2, 5, text);
}
