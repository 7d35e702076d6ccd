/*
 * Draws text, rules and pictures onto pages and writes the pages into one PDF through a single
 * QPainter. TPReport::Print opens that painter on the first page; TPRPage::Draw then gives each
 * visible panel its origin, and containers pass absolute positions down to their children, so the
 * painter itself is not translated. Faces are mapped to Liberation fonts in PdfFont, which both
 * measuring and drawing use. Calls run BeginDoc, Print for each page, then EndDoc, which moves the
 * finished file to its final name; Abort or the destructor drops an unfinished one.
 */
#include "uPRComponents.h"

#include "Errors.h"
#include "TextForFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPageSize>
#include <QPdfWriter>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

QString PdfFormFontFace(const QString& fontKey)
{
    if (fontKey.compare(QLatin1String("fnfixedwidth"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Courier New");
    if (fontKey.compare(QLatin1String("fntimesroman"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Times New Roman");
    return QStringLiteral("Arial");
}

QString LiberationFace(const QString& windowsFace)
{
    // Surrounding blanks and case are ignored, so " ARIAL " also becomes Liberation Sans. The
    // faces returned here are the ones CheckPlatform requires, so the two lists must change
    // together.
    const QString k = windowsFace.trimmed().toLower();
    if (k == QLatin1String("arial"))
        return QStringLiteral("Liberation Sans");
    if (k == QLatin1String("times new roman"))
        return QStringLiteral("Liberation Serif");
    if (k == QLatin1String("courier new"))
        return QStringLiteral("Liberation Mono");
    return windowsFace;
}

QFont PdfFont(const QString& windowsFace, double pointSize, bool bold, bool italic)
{
    QFont f(LiberationFace(windowsFace));
    // Qt rejects a point size of zero or less, so such a size becomes 8.
    f.setPointSizeF(pointSize > 0 ? pointSize : 8);
    f.setBold(bold);
    f.setItalic(italic);
    // Measurements must not depend on the screen: no hinting, fractional widths.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::ForceOutline);
    return f;
}

// ---- Names ----------------------------------------------------------------------------------

void TPRNames::Register(const QString& name)
{
    // Unnamed components are not recorded, so there can be several of them.
    if (name.isEmpty())
        return;
    static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!ident.match(name).hasMatch())
        throw EQvError(QStringLiteral("'%1' is not a valid component name").arg(name));
    // The key is the lower-case name: after "Title", a later "TITLE" raises. Both checks come
    // before the insert, so a refused name leaves the set unchanged, and Add, which registers
    // first, then creates no component.
    const QString k = name.toLower();
    if (FNames.contains(k))
        throw EQvError(QStringLiteral("A component named %1 already exists").arg(name));
    FNames.insert(k);
}

// ---- Containers -----------------------------------------------------------------------------

void TPRContainer::BringToFront(TPRControl* c)
{
    auto it = std::find_if(FChildren.begin(), FChildren.end(), [c](const auto& p) { return p.get() == c; });
    if (it == FChildren.end())
        return;
    // The pointer is moved out before the erase, which would otherwise destroy the component. The
    // component keeps its address, so pointers to it stay valid.
    auto keep = std::move(*it);
    FChildren.erase(it);
    FChildren.push_back(std::move(keep));
}

// Searches direct children only, in drawing order, and returns null when none matches.
TPRControl* TPRContainer::FindChild(const QString& name) const
{
    for (const auto& c : FChildren)
        if (c->Name.compare(name, Qt::CaseInsensitive) == 0)
            return c.get();
    return nullptr;
}

void TPRContainer::DrawChildren(QPainter& p, double x, double y)
{
    // A handler may bring a child to the front while the row is drawn: walk a snapshot.
    std::vector<TPRControl*> order;
    order.reserve(FChildren.size());
    for (const auto& c : FChildren)
        order.push_back(c.get());
    // Visible is read when the child's turn comes, so a handler run by an earlier child can still
    // hide or show a later one. The snapshot holds plain pointers: a child must not be freed while
    // the row is drawn.
    for (TPRControl* c : order)
        if (c->Visible)
            c->Draw(p, x + c->Left, y + c->Top);
}

void TPRContainer::Draw(QPainter& p, double x, double y)
{
    DrawChildren(p, x, y);
}

// ---- Texts ----------------------------------------------------------------------------------

QFont TPRTextControl::Font() const
{
    return PdfFont(FontName, FontSize, FontBold, FontItalic);
}

// The attributes the font was built from, the font, and the metrics for one device.
struct TPRTextControl::TFontCache {
    QString name;
    double size = 0;
    bool bold = false, italic = false;
    QFont font;
    const QPaintDevice* device = nullptr;
    std::optional<QFontMetricsF> metrics;
};

const QFont& TPRTextControl::CachedFont() const
{
    if (!FCache)
        FCache = std::make_shared<TFontCache>();
    TFontCache& c = *FCache;
    // A null cached name marks a cache not filled yet, so the first call builds the font even if
    // the other attributes equal the cache's defaults.
    if (c.name != FontName || c.size != FontSize || c.bold != FontBold || c.italic != FontItalic || c.name.isNull()) {
        c.name = FontName.isNull() ? QStringLiteral("") : FontName;
        c.size = FontSize;
        c.bold = FontBold;
        c.italic = FontItalic;
        c.font = Font();
        // Metrics belong to the old font; Metrics builds them again on its next call.
        c.metrics.reset();
    }
    return c.font;
}

const QFontMetricsF& TPRTextControl::Metrics(const QPaintDevice* device) const
{
    // Must come first: it creates FCache and drops the metrics when an attribute has changed.
    const QFont& f = CachedFont();
    TFontCache& c = *FCache;
    if (!c.metrics || c.device != device) {
        c.metrics.emplace(f, device);
        c.device = device;
    }
    return *c.metrics;
}

QStringList TPRText::Lines() const
{
    // Every carriage return and every line feed starts a line, so CR LF leaves an empty one (a
    // paragraph break) and a lone CR or LF a plain break.
    static const QRegularExpression breaks(QStringLiteral("[\r\n]"));
    const QStringList paras = Text.split(breaks);
    // Without wrapping, or without a positive width to wrap to, each paragraph is one line however
    // long.
    if (!WordWrap || Width <= 0)
        return paras;
    // Measuring on a fixed image lets the lines be known before any document is open, on the same
    // scale of one unit per point that the PDF writer uses.
    static const QImage device = [] {
        QImage i(1, 1, QImage::Format_RGB32);
        i.setDotsPerMeterX(2835); // 72 dpi: one pixel is one point
        i.setDotsPerMeterY(2835);
        return i;
    }();
    const QFontMetricsF fm(Font(), &device);
    QStringList out;
    for (const QString& para : paras) {
        QString line;
        const QStringList words = para.split(u' ');
        for (int w = 0; w < words.size(); ++w) {
            // Only the first word is joined without a blank. A paragraph that starts with a blank
            // splits into an empty first word, so " a" keeps its indent.
            const QString cand = line.isEmpty() && w == 0 ? words[w] : line + u' ' + words[w];
            // Breaks only when the line already holds something, so a word wider than the box gets
            // a line of its own and is not split. If "aa bb" fits and "aa bb cc" does not, the
            // lines are "aa bb" and "cc".
            if (!line.isEmpty() && fm.horizontalAdvance(cand) > Width) {
                out << line;
                line = words[w];
            } else {
                line = cand;
            }
        }
        // Runs for an empty paragraph too, so "a", CR, LF, "b" gives three lines: "a", an empty
        // one and "b".
        out << line;
    }
    return out;
}

void TPRText::Draw(QPainter& p, double x, double y)
{
    p.setFont(CachedFont());
    p.setPen(FontColor);
    const QFontMetricsF& fm = Metrics(p.device());
    // drawText takes the baseline, so the first line lies one ascent below the top. Height is not
    // consulted: the lines run on past the box if there are more than it holds.
    double base = y + fm.ascent();
    for (const QString& line : Lines()) {
        if (!line.isEmpty())
            p.drawText(QPointF(x, base), BlankControlCharacters(line));
        // Empty lines draw nothing but still take their height.
        base += fm.height();
    }
}

void TPRLabel::Draw(QPainter& p, double x, double y)
{
    if (Caption.isEmpty())
        return;
    p.setFont(CachedFont());
    p.setPen(FontColor);
    const QFontMetricsF& fm = Metrics(p.device());
    // A control character of the caption would be drawn as a box: it is a blank.
    const QString caption = BlankControlCharacters(Caption);
    const double w = fm.horizontalAdvance(caption);
    // With x 100, Width 80 and a text 30 wide, the text starts at 150 when right-aligned and at
    // 125 when centred. A text 100 wide, right-aligned, starts at 80, left of the box.
    double tx = x;
    if (Alignment == TPRAlignment::Right)
        tx = x + Width - w;
    else if (Alignment == TPRAlignment::Center)
        tx = x + (Width - w) / 2;
    // Only a text that passes its box needs the clip.
    const bool clip = Clipping && (w > Width || fm.height() > Height || tx < x);
    if (clip) {
        // Saved so that the clip ends with this label and does not cut what is drawn next.
        p.save();
        p.setClipRect(QRectF(x, y, Width, Height), Qt::IntersectClip);
    }
    p.drawText(QPointF(tx, y + fm.ascent()), caption);
    if (clip)
        p.restore();
}

// ---- Shapes and pictures --------------------------------------------------------------------

void TPRRect::Draw(QPainter& p, double x, double y)
{
    if (LineStyle == 5)
        return;
    static const Qt::PenStyle styles[] = {Qt::SolidLine,      Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                          Qt::DashDotDotLine, Qt::NoPen,    Qt::SolidLine};
    QPen pen(LineColor);
    // A style outside 0 to 6 is drawn solid, which also keeps the index inside the table.
    pen.setStyle(LineStyle >= 0 && LineStyle <= 6 ? styles[LineStyle] : Qt::SolidLine);
    // Width 0 is the thinnest line the viewer can show.
    pen.setWidthF(LineWidth > 0 ? LineWidth : 0);
    pen.setCosmetic(LineWidth <= 0);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // A box one unit high or wide is a rule: one line along its top or left edge.
    if (Height <= 1) {
        p.drawLine(QPointF(x, y), QPointF(x + Width, y));
        return;
    }
    if (Width <= 1) {
        p.drawLine(QPointF(x, y), QPointF(x, y + Height));
        return;
    }
    if (LineWidth <= 0) {
        // Hairline edges as lines on the box's first and last unit (as a frame of the designs'
        // screen coordinates), so that a rule and the edge of a box at the same place fall on the
        // same device pixels and the later one covers the earlier.
        const double r = x + Width - 1, btm = y + Height - 1;
        // Each edge runs left to right or top to bottom, the same direction as the rules above.
        // With x 10 and Width 100 the right edge is at 109.
        const QPointF a(x, y), b(r, y), c(r, btm), d(x, btm);
        const QLineF edges[] = {{a, b}, {b, c}, {d, c}, {a, d}};
        p.drawLines(edges, 4);
        return;
    }
    QRectF r(x, y, Width, Height);
    {
        // The outline lies inside the box, as a frame does.
        const double h = LineWidth / 2;
        // The pen is centred on the rectangle, so it moves in by half the line width: with
        // LineWidth 2 and a box from 0 to 100, the path runs from 1 to 99 and the ink from 0 to
        // 100.
        r.adjust(h, h, -h, -h);
    }
    p.drawRect(r);
}

void TPRImage::LoadFromFile(const QString& path)
{
    // Cleared first, so a load that raises leaves no earlier picture behind.
    Picture = QImage();
    QFileInfo fi(path);
    // Only an existing file of size zero counts as an empty picture; a missing file goes on to the
    // reader and raises.
    if (fi.exists() && fi.size() == 0)
        return;
    QImageReader r(path);
    // Applies the orientation stored in the picture's metadata, such as that of a photo taken
    // sideways.
    r.setAutoTransform(true);
    QImage img = r.read();
    if (img.isNull())
        throw EQvError(QStringLiteral("Unable to load the picture %1: %2").arg(path, r.errorString()));
    Picture = img;
}

void TPRImage::Draw(QPainter& p, double x, double y)
{
    if (Picture.isNull() || Width <= 0 || Height <= 0)
        return;
    p.drawImage(QRectF(x, y, Width, Height), Picture);
}

// ---- Panels and pages -----------------------------------------------------------------------

void TPRGridPanel::Draw(QPainter& p, double x, double y)
{
    // Fired before the row height is worked out, so the handler can still set RowCount and Height.
    if (BeforePrint)
        BeforePrint(this);
    // Height 120 with 4 rows gives a pitch of 30 and rows at 0, 30, 60 and 90 below y. With no
    // rows nothing is drawn, yet BeforePrint and AfterPrint still fire.
    const double pitch = RowCount > 0 ? Height / RowCount : 0;
    for (int r = 0; r < RowCount; ++r) {
        if (BeforePrintChild)
            BeforePrintChild(this, r);
        DrawChildren(p, x, y + r * pitch);
        if (AfterPrintChild)
            AfterPrintChild(this, r);
    }
    if (AfterPrint)
        AfterPrint(this);
}

void TPRCanvas::TextOut(double x, double y, const QString& text)
{
    // PDF counts y upwards and the painter downwards: on a page 792 high, y 72 is drawn at 720
    // from the top.
    FP.drawText(QPointF(x, FHeight - y), BlankControlCharacters(text));
}

TPRLayoutPanel* TPRPage::AddPanel()
{
    Panels.push_back(std::make_unique<TPRLayoutPanel>(this));
    return Panels.back().get();
}

TPRLayoutPanel* TPRPage::Panel(const QString& name) const
{
    for (const auto& p : Panels)
        if (p->Name.compare(name, Qt::CaseInsensitive) == 0)
            return p.get();
    return nullptr;
}

void TPRPage::RemovePanel(TPRLayoutPanel* panel)
{
    std::erase_if(Panels, [panel](const auto& p) { return p.get() == panel; });
}

void TPRPage::Draw(QPainter& p)
{
    // Two cursors that close in on each other: top panels stack downwards, bottom panels upwards.
    // With Height 792 and MarginBottom 36, a first bottom panel 50 high starts at 706 and a next
    // one 20 high at 686, above it.
    double top = MarginTop, bottom = Height - MarginBottom;
    const double innerW = Width - MarginLeft - MarginRight;
    for (const auto& pnl : Panels) {
        // A hidden panel takes no space either, so the next ones close the gap.
        if (!pnl->Visible)
            continue;
        switch (pnl->Align) {
        case TPRPanelAlign::Top:
            pnl->Draw(p, MarginLeft, top);
            // Read after drawing, so a height changed by a handler during the draw moves the
            // panels that follow.
            top += pnl->Height;
            break;
        case TPRPanelAlign::Bottom:
            bottom -= pnl->Height;
            pnl->Draw(p, MarginLeft, bottom);
            break;
        case TPRPanelAlign::None:
            pnl->Draw(p, pnl->Left, pnl->Top);
            break;
        }
    }
    (void)innerW;
}

TPRPage* TPRPageOwner::AddPage()
{
    // Pages are held by pointer, so the returned address, which panels keep as their Page,
    // survives later additions.
    FPages.push_back(std::make_unique<TPRPage>());
    return FPages.back().get();
}

TPRPage* TPRPageOwner::Page(const QString& name) const
{
    for (const auto& p : FPages)
        if (p->Name.compare(name, Qt::CaseInsensitive) == 0)
            return p.get();
    return nullptr;
}

// ---- The report -----------------------------------------------------------------------------

struct TPReport::TDoc {
    QString temp;
    std::unique_ptr<QPdfWriter> writer;
    std::unique_ptr<QPainter> painter;
    // True until the painter has begun on the writer; EndDoc then knows there is no document to
    // keep.
    bool first = true;
};

TPReport::TPReport(TPRPage* owner) : Owner(owner) {}

TPReport::~TPReport()
{
    Abort();
}

void TPReport::CheckPlatform()
{
    // Looked up once per process: fonts installed later are noticed only after a restart.
    static const bool fontsOk = [] {
        const QStringList fams = QFontDatabase::families();
        for (const char* f : {"Liberation Sans", "Liberation Serif", "Liberation Mono"})
            if (!fams.contains(QString::fromLatin1(f), Qt::CaseInsensitive))
                return false;
        return true;
    }();
    if (!fontsOk)
        throw EQvError(QStringLiteral("The Liberation fonts are not installed (package fonts-liberation2 or fonts-liberation): "
                                      "PDF output needs Liberation Sans, Serif and Mono"));
    // Pictures enter the PDF as JPEG streams written by Qt's image writer.
    if (!QImageWriter::supportedImageFormats().contains("jpeg"))
        throw EQvError(QStringLiteral("The JPEG image writer is not available: PDF output needs it"));
}

void TPReport::BeginDoc()
{
    // Comes before Abort, so a missing font raises without dropping a document already in
    // progress.
    CheckPlatform();
    Abort();
    FDoc = std::make_unique<TDoc>();
    // FileName must be set by now: "out.pdf" is written as "out.pdf.part". The file itself is
    // opened by the first Print.
    FDoc->temp = FileName + QStringLiteral(".part");
    PageNumber = 0;
}

void TPReport::Print(TPRPage* page)
{
    if (!FDoc)
        BeginDoc();
    // Raised before drawing, so handlers already see the number of the page they are on.
    ++PageNumber;
    // ExactMatch keeps the given size instead of snapping to a near standard one.
    const QPageSize size(QSizeF(page->Width, page->Height), QPageSize::Point, QString(), QPageSize::ExactMatch);
    if (FDoc->first) {
        QFile::remove(FDoc->temp);
        FDoc->writer = std::make_unique<QPdfWriter>(FDoc->temp);
        // Makes one painter unit one point. Resolution, size and margins are set before the
        // painter begins, as the first page takes its layout then.
        FDoc->writer->setResolution(72);
        FDoc->writer->setPageSize(size);
        FDoc->writer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        FDoc->writer->setCreator(QStringLiteral("Quvera"));
        FDoc->painter = std::make_unique<QPainter>();
        if (!FDoc->painter->begin(FDoc->writer.get()))
            throw EQvError(QStringLiteral("Unable to write the PDF file ") + FileName);
        FDoc->first = false;
    } else {
        // The size applies from the next page on, so it is set before newPage.
        FDoc->writer->setPageSize(size);
        FDoc->writer->newPage();
    }
    QPainter& p = *FDoc->painter;
    p.save();
    page->Draw(p);
    if (page->OnPrintPage) {
        TPRCanvas canvas(p, page->Height);
        // Components leave their own font and pen on the painter, so the event starts from a known
        // Arial 10 in black.
        p.setFont(PdfFont(QStringLiteral("Arial"), 10));
        p.setPen(Qt::black);
        page->OnPrintPage(page, canvas);
    }
    p.restore();
}

void TPReport::EndDoc()
{
    if (!FDoc)
        return;
    // Taken out of the report first, so however this ends, by return or by exception, no document
    // stays open.
    std::unique_ptr<TDoc> doc = std::move(FDoc);
    if (doc->first) {
        // No page was printed: no document.
        QFile::remove(doc->temp);
        return;
    }
    bool ok = true;
    if (doc->painter)
        ok = doc->painter->end();
    // The painter goes before its device, and the writer before the rename, so that the file is
    // complete and closed.
    doc->painter.reset();
    doc->writer.reset();
    if (!ok || !QFileInfo(doc->temp).isFile()) {
        QFile::remove(doc->temp);
        throw EQvError(QStringLiteral("Unable to write the PDF file ") + FileName);
    }
    // QFile::rename does not overwrite, so an existing file of that name has to go first.
    QFile::remove(FileName);
    if (!QFile::rename(doc->temp, FileName)) {
        QFile::remove(doc->temp);
        throw EQvError(QStringLiteral("Unable to write the PDF file ") + FileName);
    }
}

// Does nothing without an open document, so BeginDoc and the destructor can call it at any time.
// The painter ends before the writer is freed, and the partial file is removed last.
void TPReport::Abort()
{
    if (!FDoc)
        return;
    if (FDoc->painter && FDoc->painter->isActive())
        FDoc->painter->end();
    FDoc->painter.reset();
    FDoc->writer.reset();
    QFile::remove(FDoc->temp);
    FDoc.reset();
}
