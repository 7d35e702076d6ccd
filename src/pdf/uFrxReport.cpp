/*
 * Turns a report design held as XML into pages of positioned items and writes those pages as PDF,
 * RTF, HTML, XLSX, DOCX, dot-matrix text or printer output. Loading checks the design and keeps
 * its XML; the components are built from it when first asked for. Preparing then runs the queries,
 * walks the bands row by row and appends text and image items, measured in points from the paper's
 * corner, to PreparedPages. Printing and the export filters work from these prepared pages, so a
 * prepare has to come first. Load, prepare and export catch exceptions, put their text in Errors
 * and answer false.
 */
#include "uFrxReport.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "XmlDoc.h"
#include "XmlRaw.h"
#include "uConnect.h"
#include "uGeneralFunctions.h"
#include "uXDS.h"

#include "Cp1252.h"
#include "DocxDocument.h"
#include "Spreadsheet.h"
#include "TextForFiles.h"

#include <QBuffer>
#include <QPdfWriter>
#include <QPrinter>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>

namespace {

// Matches dataset."field" with blanks allowed around it: capture 1 is the dataset, capture 2 the
// field. A quote inside the field name is doubled and stays doubled in the capture, so callers
// halve it: Orders."Net ""A""" captures Net ""A"", which they turn into Net "A".
const QString kMemoField = QStringLiteral("^\\s*([A-Za-z0-9_]+)\\.\"((?:[^\"]|\"\")+)\"\\s*$");

struct TKindName {
    const char* tag;
    TfrxKind kind;
};
// The elements a design may use. A tag that is neither here nor structural makes WalkDesign raise,
// so a new kind needs its entry here as well as its handling in IsBand or LayoutPage.
const TKindName kKinds[] = {
    {"TfrxReport", TfrxKind::Report},           {"TfrxDataPage", TfrxKind::DataPage},
    {"TfrxReportPage", TfrxKind::ReportPage},   {"TfrxDBXQuery", TfrxKind::DBXQuery},
    {"TfrxADOQuery", TfrxKind::ADOQuery},       {"TfrxDBDataset", TfrxKind::DBDataset},
    {"TfrxReportTitle", TfrxKind::ReportTitle}, {"TfrxPageHeader", TfrxKind::PageHeader},
    {"TfrxMasterData", TfrxKind::MasterData},   {"TfrxDetailData", TfrxKind::DetailData},
    {"TfrxPageFooter", TfrxKind::PageFooter},   {"TfrxReportSummary", TfrxKind::ReportSummary},
    {"TfrxMemoView", TfrxKind::MemoView},       {"TfrxPictureView", TfrxKind::PictureView},
};

// Elements of the design that carry no component of their own.
bool IsStructural(const QString& tag)
{
    return tag == QLatin1String("Datasets") || tag == QLatin1String("Variables") || tag == QLatin1String("Parameters")
           || tag == QLatin1String("item");
}

// The names are looked up trimmed and in lower case, so the keys must be lower case. An unknown
// name gives ftUnknown, whose values RunQuery binds as text.
TFieldType ParamType(const QString& s)
{
    static const QMap<QString, TFieldType> m = {
        {"ftstring", ftString},     {"ftwidestring", ftWideString}, {"ftinteger", ftInteger},
        {"ftsmallint", ftSmallint}, {"ftlargeint", ftLargeint},     {"ftfloat", ftFloat},
        {"ftcurrency", ftCurrency}, {"ftbcd", ftBCD},               {"ftfmtbcd", ftFMTBcd},
        {"ftdate", ftDate},         {"fttime", ftTime},             {"ftdatetime", ftDateTime},
        {"fttimestamp", ftTimeStamp}, {"ftboolean", ftBoolean}};
    return m.value(s.trimmed().toLower(), ftUnknown);
}

// These kinds are what LayoutPage collects from a page's children; a child of any other kind
// directly on the page is not laid out.
bool IsBand(TfrxKind k)
{
    return k == TfrxKind::ReportTitle || k == TfrxKind::PageHeader || k == TfrxKind::MasterData
           || k == TfrxKind::DetailData || k == TfrxKind::PageFooter || k == TfrxKind::ReportSummary;
}

constexpr double kPxToPt = 0.75;           // design units are 96 to the inch
// 25.4 mm to the inch and 72 points to the inch: an A4 width of 210 mm becomes 595.28 points.
constexpr double kMmToPt = 72.0 / 25.4;

// The number holds red in its lowest byte, then green, then blue: 255 is pure red and 16711680
// pure blue. Empty, non-numeric and negative values give black.
QColor DelphiColor(const QString& s)
{
    if (s.trimmed().isEmpty())
        return Qt::black;
    bool ok = false;
    const qlonglong v = s.trimmed().toLongLong(&ok);
    if (!ok || v < 0)
        return Qt::black;
    return QColor(int(v & 0xff), int((v >> 8) & 0xff), int((v >> 16) & 0xff));
}

// Items are painted in stored order, so a later one covers an earlier one. Rectangles and font
// sizes are in points, so the caller must have a painter whose unit is one point: PdfBytes sets 72
// dpi, Print scales.
void DrawItems(QPainter& p, const TfrxPreparedPage& page)
{
    for (const TPRItem& it : page.Items) {
        if (it.kind == TPRItem::Text) {
            p.setFont(PdfFont(it.fontFace, it.fontSize, it.bold, it.italic));
            p.setPen(it.color);
            // Line feeds break the box's lines; other control characters would be boxes.
            p.drawText(it.rect, it.alignment | Qt::TextWordWrap, BlankControlCharacters(it.text, true));
        } else if (it.kind == TPRItem::Image) {
            if (!it.image.isNull())
                p.drawImage(it.rect, it.image);
        } else {
            // A pen of width 0 is cosmetic: the outline stays one device pixel wide whatever scale
            // the painter has.
            p.setPen(QPen(it.color, 0));
            p.drawRect(it.rect);
        }
    }
}

} // namespace

// ---- Components -----------------------------------------------------------------------------

TfrxComponent::TfrxComponent() = default;
TfrxComponent::~TfrxComponent() = default;

// Names are compared with case. A missing attribute gives a null string, which isEmpty() treats
// like one that is present but empty.
QString TfrxComponent::Attr(const QString& name) const
{
    for (const auto& [k, v] : Attrs)
        if (k == name)
            return v;
    return QString();
}

// Changes the value in place or appends it, so a name stays unique. Just the attribute list
// changes: Name, SQL, Text and the other members copied from it while building keep their values.
// LayoutPage reads positions and fonts from the attributes, so those changes show at the next
// prepare.
void TfrxComponent::SetAttr(const QString& name, const QString& value)
{
    for (auto& [k, v] : Attrs)
        if (k == name) {
            v = value;
            return;
        }
    Attrs.emplace_back(name, value);
}

// A missing, empty or unreadable value gives def. The text is read with a decimal point whatever
// the system's locale is, so "2,5" gives def as well.
double TfrxComponent::Num(const QString& name, double def) const
{
    bool ok = false;
    const double v = Attr(name).trimmed().toDouble(&ok);
    return ok ? v : def;
}

// ---- Prepared pages -------------------------------------------------------------------------

void TfrxPreparedPages::SaveToFile(const QString& fileName) const
{
    // The element and attribute names written here are the ones LoadFromFile reads; change both
    // together.
    IXMLDocument doc = NewXMLDocument();
    TXMLNode root = doc->CreateDocumentElement(QStringLiteral("preparedreport"));
    for (const TfrxPreparedPage& pg : Pages) {
        TXMLNode pn = root.AddChild(QStringLiteral("page"));
        pn.SetAttributes(QStringLiteral("width"), QString::number(pg.Width));
        pn.SetAttributes(QStringLiteral("height"), QString::number(pg.Height));
        for (const TPRItem& it : pg.Items) {
            TXMLNode n = pn.AddChild(it.kind == TPRItem::Text ? QStringLiteral("text")
                                     : it.kind == TPRItem::Image ? QStringLiteral("image")
                                                                 : QStringLiteral("rect"));
            n.SetAttributes(QStringLiteral("x"), QString::number(it.rect.x()));
            n.SetAttributes(QStringLiteral("y"), QString::number(it.rect.y()));
            n.SetAttributes(QStringLiteral("w"), QString::number(it.rect.width()));
            n.SetAttributes(QStringLiteral("h"), QString::number(it.rect.height()));
            n.SetAttributes(QStringLiteral("font"), it.fontFace);
            n.SetAttributes(QStringLiteral("size"), QString::number(it.fontSize));
            // Bit 1 is bold and bit 2 italic, so 3 means both; the design's Font.Style is read
            // with the same two bits in LayoutPage.
            n.SetAttributes(QStringLiteral("style"), QString::number((it.bold ? 1 : 0) | (it.italic ? 2 : 0)));
            n.SetAttributes(QStringLiteral("color"), it.color.name());
            n.SetAttributes(QStringLiteral("align"), QString::number(it.alignment));
            // The picture is embedded as base64 of a PNG in the element's text, so the file needs
            // no second file beside it.
            if (it.kind == TPRItem::Image) {
                QByteArray png;
                QBuffer b(&png);
                b.open(QIODevice::WriteOnly);
                it.image.save(&b, "PNG");
                n.SetText(QString::fromLatin1(png.toBase64()));
            } else {
                n.SetText(it.text);
            }
        }
    }
    doc->SaveToFile(fileName);
}

void TfrxPreparedPages::LoadFromFile(const QString& fileName)
{
    // The document is read before the old pages are cleared: if reading throws, the pages held so
    // far stay as they were.
    IXMLDocument doc = LoadXMLDocument(fileName);
    Pages.clear();
    for (const TXMLNode& pn : doc->DocumentElement().ChildNodes()) {
        TfrxPreparedPage pg;
        pg.Width = pn.Attributes(QStringLiteral("width")).toDouble();
        pg.Height = pn.Attributes(QStringLiteral("height")).toDouble();
        for (const TXMLNode& n : pn.ChildNodes()) {
            TPRItem it;
            const QString k = n.NodeName();
            // A name other than image or rect is taken for text.
            it.kind = k == QLatin1String("image") ? TPRItem::Image : k == QLatin1String("rect") ? TPRItem::Rect : TPRItem::Text;
            it.rect = QRectF(n.Attributes(QStringLiteral("x")).toDouble(), n.Attributes(QStringLiteral("y")).toDouble(),
                             n.Attributes(QStringLiteral("w")).toDouble(), n.Attributes(QStringLiteral("h")).toDouble());
            it.fontFace = n.Attributes(QStringLiteral("font"));
            it.fontSize = n.Attributes(QStringLiteral("size")).toDouble();
            const int st = n.Attributes(QStringLiteral("style")).toInt();
            it.bold = st & 1;
            it.italic = st & 2;
            it.color = QColor(n.Attributes(QStringLiteral("color")));
            it.alignment = n.Attributes(QStringLiteral("align")).toInt();
            if (it.kind == TPRItem::Image)
                it.image.loadFromData(QByteArray::fromBase64(n.Text().toLatin1()), "PNG");
            else
                it.text = n.Text();
            pg.Items.push_back(std::move(it));
        }
        Pages.push_back(std::move(pg));
    }
}

namespace {

// The text items of a page grouped into rows (items whose tops lie within 1 point), top to bottom,
// each row left to right.
std::vector<std::vector<const TPRItem*>> TextRows(const TfrxPreparedPage& pg)
{
    // The rows point into pg.Items, so they are valid only while the page lives and its items do
    // not change.
    std::vector<const TPRItem*> items;
    for (const TPRItem& it : pg.Items)
        if (it.kind == TPRItem::Text)
            items.push_back(&it);
    std::stable_sort(items.begin(), items.end(), [](const TPRItem* a, const TPRItem* b) {
        if (std::abs(a->rect.top() - b->rect.top()) > 1)
            return a->rect.top() < b->rect.top();
        return a->rect.left() < b->rect.left();
    });
    std::vector<std::vector<const TPRItem*>> rows;
    for (const TPRItem* it : items) {
        // An item is measured against the first one of the row, not the one before it, so small
        // steps do not add up: with tops of 10, 10.8 and 11.5 in turn, the third is 1.5 away from
        // the first and starts a new row.
        if (rows.empty() || std::abs(rows.back().front()->rect.top() - it->rect.top()) > 1)
            rows.emplace_back();
        rows.back().push_back(it);
    }
    return rows;
}

} // namespace

// Pages count from 0. An item that holds line feeds stays within its row's one entry, feeds
// included.
QStringList TfrxPreparedPages::TextLines(int page) const
{
    QStringList out;
    for (const auto& row : TextRows(Pages.at(page))) {
        QStringList cells;
        for (const TPRItem* it : row)
            cells << it->text;
        out << cells.join(QLatin1Char(' '));
    }
    return out;
}

// ---- Exports --------------------------------------------------------------------------------

QString TfrxExportFilter::Target() const
{
    // An absolute name, or any name without a default path, is used as it is. Otherwise the two
    // are joined with one separator: "out" and "a.pdf" give "out/a.pdf". A path that already ends
    // in a slash or a backslash gets no second one.
    if (QFileInfo(FileName).isAbsolute() || DefaultPath.isEmpty())
        return FileName;
    QString d = DefaultPath;
    if (!d.endsWith(u'/') && !d.endsWith(u'\\'))
        d += u'/';
    return d + FileName;
}

namespace {

// Replaces an existing file. A failed open or a short write raises, which TfrxReport::Export turns
// into an entry in Errors.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw EQvError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, f.errorString()));
}

QByteArray PdfBytes(const TfrxPreparedPages& pages, const QString& title)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    {
        QPdfWriter w(&buf);
        // At 72 dots to the inch a device unit equals a point, so DrawItems needs no scaling here.
        w.setResolution(72);
        w.setTitle(title);
        w.setCreator(QStringLiteral("Quvera Manager"));
        // The item rectangles already contain the design's margins; a margin of the writer would
        // shift them a second time.
        w.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter p;
        for (int i = 0; i < pages.Count(); ++i) {
            const TfrxPreparedPage& pg = pages.Pages[i];
            // The size must be set before begin or newPage, because it applies to the page started
            // next. ExactMatch keeps the design's own measures instead of snapping to a similar
            // standard paper.
            w.setPageSize(QPageSize(QSizeF(pg.Width, pg.Height), QPageSize::Point, QString(), QPageSize::ExactMatch));
            if (i == 0) {
                if (!p.begin(&w))
                    throw EQvError(QStringLiteral("Cannot start the PDF document"));
            } else {
                w.newPage();
            }
            DrawItems(p, pg);
        }
        // With no prepared pages the painter is still started, which gives a PDF with one blank
        // page instead of empty output.
        if (pages.Count() == 0 && !p.begin(&w))
            throw EQvError(QStringLiteral("Cannot start the PDF document"));
        // Ending the painter completes the document in the buffer; the enclosing block also
        // destroys painter and writer before the bytes are returned.
        p.end();
    }
    return bytes;
}

} // namespace

// Encrypts a PDF in memory with a user password (libqpdf); defined in uFrxPdfCrypt.cpp.
QByteArray EncryptPdf(const QByteArray& pdf, const QString& userPassword, const QString& ownerPassword);

void TfrxPDFExport::Write(const TfrxPreparedPages& pages)
{
    QByteArray pdf = PdfBytes(pages, QFileInfo(FileName).completeBaseName());
    // The user password alone decides on encryption: an owner password without one leaves the PDF
    // unencrypted.
    if (!UserPassword.isEmpty())
        pdf = EncryptPdf(pdf, UserPassword, OwnerPassword);
    WriteBytes(Target(), pdf);
}

void TfrxRTFExport::Write(const TfrxPreparedPages& pages)
{
    // A control character is no text of RTF: U+0000 is left out (as every writer leaves it out),
    // a tab is RTF's tab, and the others are written as the byte they stand for (\'hh), which
    // a reader keeps as that character.
    auto esc = [](const QString& s) {
        QByteArray o;
        for (const QChar c : s) {
            const char16_t u = c.unicode();
            // Backslash and braces are RTF's own syntax, so they are written with a backslash
            // before them.
            if (u == '\\' || u == '{' || u == '}') {
                o += '\\';
                o += char(u);
            } else if (u == '\n') {
                // The blank ends the control word and is swallowed by the reader. Without it a
                // following letter would be read as part of the word.
                o += "\\line ";
            } else if (u == '\r' || u == 0) {
            } else if (u == '\t') {
                o += "\\tab ";
            } else if (u < 0x20) {
                o += "\\'" + QByteArray::number(int(u), 16).rightJustified(2, '0');
            } else if (u < 128) {
                o += char(u);
            } else {
                o += "\\u" + QByteArray::number(qint16(u)) + '?';
            }
        }
        return o;
    };
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\r\n";
    for (int i = 0; i < pages.Count(); ++i) {
        if (i > 0)
            out += "\\page\r\n";
        // RTF output flows: the items of a row become one paragraph with tabs between them, and
        // their exact positions and font sizes are not carried over.
        for (const auto& row : TextRows(pages.Pages[i])) {
            bool first = true;
            for (const TPRItem* it : row) {
                if (!first)
                    out += "\\tab ";
                first = false;
                // The braces form a group, so bold ends with this item.
                out += it->bold ? "{\\b " + esc(it->text) + "}" : esc(it->text);
            }
            out += "\\par\r\n";
        }
    }
    out += "}\r\n";
    WriteBytes(Target(), out);
}

void TfrxHTMLExport::Write(const TfrxPreparedPages& pages)
{
    QString h = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title></head><body>\n")
                    .arg(QFileInfo(FileName).completeBaseName().toHtmlEscaped());
    // A page is a box with relative position, and its items are placed absolutely inside it, so
    // their points count from the page's corner and the pages stack below each other.
    for (const TfrxPreparedPage& pg : pages.Pages) {
        h += QStringLiteral("<div class=\"page\" style=\"position:relative;width:%1pt;height:%2pt;%3\">\n")
                 .arg(pg.Width)
                 .arg(pg.Height)
                 .arg(Background ? QStringLiteral("background:#fff;") : QString());
        for (const TPRItem& it : pg.Items) {
            const QString pos = QStringLiteral("position:absolute;left:%1pt;top:%2pt;width:%3pt;height:%4pt;")
                                    .arg(it.rect.x())
                                    .arg(it.rect.y())
                                    .arg(it.rect.width())
                                    .arg(it.rect.height());
            if (it.kind == TPRItem::Text) {
                const QString align = (it.alignment & Qt::AlignRight)     ? QStringLiteral("right")
                                      : (it.alignment & Qt::AlignHCenter) ? QStringLiteral("center")
                                                                          : QStringLiteral("left");
                // The item's text goes in with the last call, which fills its several markers in
                // one pass, so a "%1" inside a memo stays text and is not taken for a marker.
                h += QStringLiteral("<div style=\"%1font-family:'%2';font-size:%3pt;%4%5color:%6;text-align:%7\">%8</div>\n")
                         .arg(pos, it.fontFace.toHtmlEscaped())
                         .arg(it.fontSize)
                         .arg(it.bold ? QStringLiteral("font-weight:bold;") : QString(),
                              it.italic ? QStringLiteral("font-style:italic;") : QString(), it.color.name(), align,
                              it.text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
            } else if (it.kind == TPRItem::Image) {
                QByteArray png;
                QBuffer b(&png);
                b.open(QIODevice::WriteOnly);
                it.image.save(&b, "PNG");
                h += QStringLiteral("<img style=\"%1\" src=\"data:image/png;base64,%2\">\n")
                         .arg(pos, QString::fromLatin1(png.toBase64()));
            }
        }
        h += QStringLiteral("</div>\n");
    }
    h += QStringLiteral("</body></html>\n");
    // The control characters XML cannot hold (U+0000 among them, which cuts the page for many
    // readers) are left out, as the XML writer leaves them out.
    qsizetype leftOut = 0;
    h = WithoutMarkupForbidden(h, &leftOut);
    if (leftOut > 0 && Trace)
        Trace(QStringLiteral("The page ") + FileName + QStringLiteral(": ")
              + CharactersLeftOut(leftOut, QStringLiteral("(control characters, U+FFFE or U+FFFF) of its texts")));
    WriteBytes(Target(), h.toUtf8());
}

void TfrxXLSXExport::Write(const TfrxPreparedPages& pages)
{
    TSheetRows rows;
    // A field of a number kind is a number cell under any display: its text is the display's
    // ("2,25", "1.234,50", "1E-7"), which only the display's own reader takes for a number.
    TSheetNumbers numbers;
    // The marks must be the ones the field texts were formatted with, because the cell texts are
    // matched to a number display by them. An unset thousand separator is passed as an empty mark.
    numbers.DecimalMark = FormatSettings().DecimalSeparator;
    numbers.GroupMark = FormatSettings().ThousandSeparator.isNull() ? QString() : QString(FormatSettings().ThousandSeparator);
    for (int i = 0; i < pages.Count(); ++i) {
        if (i > 0 && ExportPageBreaks && EmptyLines) {
            rows << QStringList();
            // CellValues runs parallel to rows, row by row and cell by cell. The blank row between
            // pages needs its empty entry too, or the numbers below it would belong to the wrong
            // row.
            numbers.CellValues << QList<std::optional<double>>();
        }
        for (const auto& row : TextRows(pages.Pages[i])) {
            QStringList cells;
            QList<std::optional<double>> values;
            for (const TPRItem* it : row) {
                cells << it->text;
                // Empty unless LayoutPage found the memo to show exactly one numeric field that is
                // not null.
                values << it->number;
            }
            rows << cells;
            numbers.CellValues << values;
        }
    }
    WriteXlsx(Target(), rows, QString(), Trace, numbers);
}

void TfrxDocxExport::Write(const TfrxPreparedPages& pages)
{
    if (!Writer)
        throw EQvError(QStringLiteral("DOCX output is not available: the word-document layer is not bound."));
    Writer(pages, Target());
}

void WriteDocxPages(const TfrxPreparedPages& pages, const QString& fileName)
{
    qvdocx::TDocxDocument doc;
    doc.NewEmpty();
    pugi::xml_node body = doc.Body();
    // The new document's body is emptied first, so that it holds just the report's paragraphs and
    // the section settings appended last.
    body.remove_children();
    for (int i = 0; i < pages.Count(); ++i) {
        // The page break sits in a paragraph of its own between two pages; none is written before
        // the first page or after the last.
        if (i > 0)
            body.append_child("w:p").append_child("w:r").append_child("w:br").append_attribute("w:type") = "page";
        for (const auto& row : TextRows(pages.Pages[i])) {
            pugi::xml_node p = body.append_child("w:p");
            bool first = true;
            for (const TPRItem* it : row) {
                pugi::xml_node r = p.append_child("w:r");
                // The run properties must be the first child of a run, so bold is added before the
                // tab and the text.
                if (it->bold)
                    r.append_child("w:rPr").append_child("w:b");
                if (!first)
                    r.append_child("w:tab");
                first = false;
                // A line feed inside w:t does not break the line, so the text is split and the
                // parts are joined with w:br. Carriage returns go first, so "a\r\nb" gives two
                // parts and one break.
                const QStringList lines = QString(it->text).remove(u'\r').split(u'\n');
                for (int k = 0; k < lines.size(); ++k) {
                    if (k > 0)
                        r.append_child("w:br");
                    qvdocx::SetRunText(r.append_child("w:t"), lines[k]);
                }
            }
        }
    }
    // A report without text still gets one empty paragraph, so the body never consists of the
    // section settings alone.
    if (!body.first_child())
        body.append_child("w:p");
    // The page size of the first page (points to twips); half-inch margins.
    const TfrxPreparedPage first = pages.Count() > 0 ? pages.Pages.front() : TfrxPreparedPage();
    // WordprocessingML wants the section settings as the last child of the body, so this must come
    // after all paragraphs.
    pugi::xml_node sect = body.append_child("w:sectPr");
    pugi::xml_node size = sect.append_child("w:pgSz");
    // A point is 20 twips: an A4 width of 595.28 points becomes 11906.
    size.append_attribute("w:w") = int(std::lround(first.Width * 20));
    size.append_attribute("w:h") = int(std::lround(first.Height * 20));
    pugi::xml_node mar = sect.append_child("w:pgMar");
    for (const char* side : {"w:top", "w:right", "w:bottom", "w:left"})
        mar.append_attribute(side) = 720;
    doc.SaveAs(fileName);
}

QByteArray TfrxDotMatrixExport::Text(const TfrxPreparedPages& pages)
{
    QStringList out;
    for (const TfrxPreparedPage& pg : pages.Pages) {
        const int lines = std::max(1, int(std::lround(pg.Height / 12.0)));
        QStringList grid(lines);
        for (const TPRItem& it : pg.Items) {
            if (it.kind != TPRItem::Text)
                continue;
            int line = int(std::lround(it.rect.top() / 12.0));
            const int col = int(std::lround(it.rect.left() / 7.2));
            // Windows-1252 for an 8-bit printer: the five C1 controls of the bytes the code page
            // leaves undefined are left out before the text is placed.
            const QStringList parts = WithoutCp1252UndefinedSlots(it.text).split(QLatin1Char('\n'));
            for (const QString& part : parts) {
                // Text lines that would fall below the page's last grid line are dropped, so a
                // page never grows past its line count.
                if (line >= lines)
                    break;
                QString& l = grid[line];
                if (l.size() < col)
                    l += QString(col - l.size(), u' ');
                // A later item overwrites the columns it covers and keeps the rest: "XY" at column
                // 2 over "abcdef" gives "abXYef". The line is padded with blanks above, so that
                // left(col) is always col characters long.
                l = l.left(col) + part + l.mid(col + part.size());
                ++line;
            }
        }
        for (QString& l : grid) {
            // Trailing blanks go, but empty lines stay: a page must keep its full number of lines
            // for the next page to start at the right height on the paper.
            while (l.endsWith(u' '))
                l.chop(1);
            out << l;
        }
    }
    return ToCp1252(out.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

void TfrxDotMatrixExport::Write(const TfrxPreparedPages& pages)
{
    WriteBytes(Target(), Text(pages));
}

// ---- The report -----------------------------------------------------------------------------

TfrxReport::TfrxReport() = default;
TfrxReport::~TfrxReport() = default;

// FDataSets and FEnabledDataSets only borrow pointers into FObjects, so they are emptied before
// the objects are destroyed. Prepared pages and Errors are left alone; Load clears those itself.
void TfrxReport::Clear()
{
    FDesign.reset();
    FDataSets.clear();
    FEnabledDataSets.clear();
    FObjects.clear();
}

// Objects come in design order, a parent before its children, with added datasets at the end. The
// pointers are borrowed and end with Clear, the next load or the removal of the object.
std::vector<TfrxComponent*> TfrxReport::Components(TfrxKind kind) const
{
    Built();
    std::vector<TfrxComponent*> r;
    for (const auto& c : FObjects)
        if (c->Kind == kind)
            r.push_back(c.get());
    return r;
}

// Names are compared without case and the first match in that order wins; null when there is none.
// Like the other accessors it may trigger the building of the components.
TfrxComponent* TfrxReport::FindObject(const QString& name) const
{
    Built();
    for (const auto& c : FObjects)
        if (c->Name.compare(name, Qt::CaseInsensitive) == 0)
            return c.get();
    return nullptr;
}

// Takes the component out of the dataset links, the child lists and the dataset lists before the
// last statement destroys it. The caller's pointer is dead afterwards.
void TfrxReport::RemoveObject(TfrxComponent* c)
{
    Built();
    for (const auto& o : FObjects) {
        if (o->DataSet == c)
            o->DataSet = nullptr;
        auto& ch = o->Children;
        ch.erase(std::remove(ch.begin(), ch.end(), c), ch.end());
    }
    auto drop = [c](std::vector<TfrxComponent*>& v) { v.erase(std::remove(v.begin(), v.end(), c), v.end()); };
    drop(FDataSets);
    drop(FEnabledDataSets);
    FObjects.erase(std::remove_if(FObjects.begin(), FObjects.end(), [c](const auto& p) { return p.get() == c; }),
                   FObjects.end());
}

// Makes just the object: it is not entered in FDataSets, where FieldOf looks, and no band or memo
// is linked to it. Both are left to the caller. The design is built first, so its own objects
// stand before the added one.
TfrxComponent* TfrxReport::AddDataset(const QString& name, const QString& userName)
{
    Built();
    auto c = std::make_unique<TfrxComponent>();
    c->Kind = TfrxKind::DBDataset;
    c->ClassName = QStringLiteral("TfrxDBDataset");
    c->Name = name;
    c->UserName = userName;
    FObjects.push_back(std::move(c));
    return FObjects.back().get();
}

bool TfrxReport::LoadFromFile(const QString& fileName)
{
    return Load(fileName, nullptr);
}

bool TfrxReport::LoadFromFile(const QString& fileName, QByteArray content)
{
    return Load(fileName, &content);
}

// With null content the file is read; otherwise the bytes are moved into the parser, so the
// caller's buffer is used up. A failed load leaves the report empty, with the reason in Errors.
bool TfrxReport::Load(const QString& fileName, QByteArray* content)
{
    Errors.clear();
    Clear();
    PreparedPages.Clear();
    // Becomes true only when the XML cannot be read or its root is not a report. A well-formed
    // design that uses something unsupported fails with this still false, so callers can tell the
    // two apart.
    Malformed = false;
    FileName = fileName;
    const QString tname = QFileInfo(fileName).completeBaseName();
    try {
        IXMLDocument doc;
        try {
            doc = content ? LoadXMLDocument(fileName, std::move(*content)) : LoadXMLDocument(fileName);
        } catch (const std::exception&) {
            Malformed = true;
            throw;
        }
        const TXMLNode root = doc->DocumentElement();
        if (root.NodeName() != QLatin1String("TfrxReport")) {
            Malformed = true;
            throw EQvError(QStringLiteral("The report template \"%1\" is no report design.").arg(tname));
        }
        QString script = root.Attributes(QStringLiteral("ScriptText.Text"));
        // With all whitespace removed, an empty script body such as "begin", a line break and
        // "end." becomes "beginend." and counts as no script.
        script.remove(QRegularExpression(QStringLiteral("\\s")));
        if (!script.isEmpty() && script.compare(QLatin1String("beginend."), Qt::CaseInsensitive) != 0)
            throw EQvError(QStringLiteral("The report template \"%1\" has a script, which is not run.").arg(tname));
        // The load answers whether the design can be printed; its components are made when they
        // are first asked for (a design stored and read back is often not printed at all).
        WalkDesign(root, tname, false);
        // Kept only after the check has passed, so Built never meets a design that was refused.
        FDesign = doc;
        FDesignName = tname;
        return true;
    } catch (const std::exception& e) {
        Clear();
        Errors << ErrorMessage(e);
        return false;
    }
}

// Builds the components once, on the first access after a load; later calls return at once because
// FDesign is gone. An accessor that reads FObjects or the dataset lists has to call this first.
void TfrxReport::Built() const
{
    if (!FDesign)
        return;
    // Only the report itself holds a design not yet made into components.
    auto* self = const_cast<TfrxReport*>(this);
    // The local variable keeps the XML alive during the walk, while the member is emptied
    // beforehand so that the design cannot be built twice.
    const IXMLDocument doc = std::move(self->FDesign);
    self->FDesign.reset();
    self->WalkDesign(doc->DocumentElement(), FDesignName, true);
    // Names of datasets resolve to the queries and datasets of the design.
    for (const auto& c : FObjects)
        if (c->Kind == TfrxKind::DBXQuery || c->Kind == TfrxKind::ADOQuery || c->Kind == TfrxKind::DBDataset) {
            self->FDataSets.push_back(c.get());
            self->FEnabledDataSets.push_back(c.get());
        }
    // Links are made in a second pass because a band may name a query that stands later in the
    // design. Either the name or the user name matches, without case; if several datasets match,
    // the last one wins.
    for (const auto& c : FObjects)
        if (!c->DataSetName.isEmpty())
            for (TfrxComponent* d : FDataSets)
                if (d->Name.compare(c->DataSetName, Qt::CaseInsensitive) == 0
                    || d->UserName.compare(c->DataSetName, Qt::CaseInsensitive) == 0)
                    c->DataSet = d;
}

// One walk for both passes: checking (build false) raises what the design uses that the layer
// does not print; building makes the components, in design order.
void TfrxReport::WalkDesign(const TXMLNode& root, const QString& tname, bool build)
{
    static const QRegularExpression bracket(QStringLiteral("\\[([^\\]]*)\\]"));
    static const QRegularExpression fieldRef(kMemoField);
    // A memo's text may only hold literals and dataset fields. Most texts hold no bracket at all
    // and cost one look-up of the attribute.
    auto checkText = [&](const TXMLNode& memo) {
        // Searches the raw UTF-8 for a bracket without making a string of it. When there is one,
        // its whole content must be a field reference: [Orders."Total"] passes, [Page] is refused.
        // Resolve relies on this and treats each bracket as a field.
        const QByteArrayView text = memo.AttributeUtf8("Text");
        if (text.isEmpty() || !std::memchr(text.data(), '[', std::size_t(text.size())))
            return;
        auto it = bracket.globalMatch(QString::fromUtf8(text));
        while (it.hasNext()) {
            const auto m = it.next();
            if (!fieldRef.match(m.captured(1)).hasMatch())
                throw EQvError(QStringLiteral("The report template \"%1\" uses the expression %2 in %3, "
                                              "which is not supported.")
                                   .arg(tname, m.captured(0), QString::fromUtf8(memo.AttributeUtf8("Name"))));
        }
    };
    // A design repeats a few tags and attribute names many times: each is made a string
    // once (the tag and what it is, and the attribute names by their place in the element).
    std::string lastTag;
    QString tag;
    bool structural = false;
    const TKindName* k = nullptr;
    std::vector<std::pair<std::string, QString>> names;
    std::function<void(const TXMLNode&, TfrxComponent*)> walk = [&](const TXMLNode& n, TfrxComponent* parent) {
        for (const TXMLNode& e : n.ChildNodes()) {
            if (e.NodeType() != ntElement)
                continue;
            const char* rawTag = XmlNameUtf8(e);
            // The recursion below changes tag, structural and k, so each element compares its tag
            // anew and uses them before it descends. The null test covers the very first element,
            // when nothing is remembered yet.
            if (tag.isNull() || lastTag != rawTag) {
                lastTag = rawTag;
                tag = QString::fromUtf8(rawTag);
                structural = IsStructural(tag);
                k = nullptr;
                for (const TKindName& kn : kKinds)
                    if (tag == QLatin1String(kn.tag)) {
                        k = &kn; // the tags are distinct
                        break;
                    }
            }
            // Structural elements are not walked: nothing beneath them is checked or built, except
            // the parameters of a query, which are read here in the building pass.
            if (structural) {
                if (build && tag == QLatin1String("Parameters") && parent
                    && (parent->Kind == TfrxKind::DBXQuery || parent->Kind == TfrxKind::ADOQuery))
                    for (const TXMLNode& it : e.ChildNodes()) {
                        if (it.NodeType() != ntElement)
                            continue;
                        // Name, type and expression come from the design. The value is left unset;
                        // RunQuery binds empty text for it unless a value is set or the master row
                        // has a field of that name.
                        TfrxParam p;
                        p.Name = it.Attributes(QStringLiteral("Name"));
                        p.DataType = ParamType(it.Attributes(QStringLiteral("DataType")));
                        p.Expression = it.Attributes(QStringLiteral("Expression"));
                        parent->Params.push_back(p);
                    }
                continue;
            }
            // An unknown tag and a report nested in the report both end the load.
            if (!k || k->kind == TfrxKind::Report)
                throw EQvError(QStringLiteral("The report template \"%1\" uses %2, which is not supported.")
                                   .arg(tname, tag));
            if (!build) {
                if (k->kind == TfrxKind::MemoView)
                    checkText(e);
                // The parent matters only for building, so the checking pass hands down null.
                walk(e, nullptr);
                continue;
            }
            auto c = std::make_unique<TfrxComponent>();
            c->Kind = k->kind;
            c->ClassName = tag;
            c->Parent = parent;
            c->Attrs.reserve(std::size_t(e.AttributeCount()));
            const void* at = nullptr;
            const char* rawName = nullptr;
            const char* rawValue = nullptr;
            for (std::size_t a = 0; XmlNextAttribute(e, at, rawName, rawValue); ++a) {
                // The cache goes by position: elements of one kind usually list their attributes
                // in the same order, so names[a] mostly fits and its string is shared. On a
                // mismatch that one place is replaced.
                if (a == names.size())
                    names.emplace_back(rawName, QString::fromUtf8(rawName));
                else if (names[a].first != rawName)
                    names[a] = {rawName, QString::fromUtf8(rawName)};
                c->Attrs.emplace_back(names[a].second, QString::fromUtf8(rawValue));
            }
            c->Name = c->Attr(QStringLiteral("Name"));
            c->UserName = c->Attr(QStringLiteral("UserName"));
            // With the name as fallback, a dataset can be looked up by user name even if the
            // design gives none.
            if (c->UserName.isEmpty())
                c->UserName = c->Name;
            c->SQL = c->Attr(QStringLiteral("SQL.Text"));
            if (c->SQL.isEmpty())
                c->SQL = c->Attr(QStringLiteral("SQL"));
            c->DataSetName = c->Attr(QStringLiteral("DataSetName"));
            if (c->DataSetName.isEmpty())
                c->DataSetName = c->Attr(QStringLiteral("DataSet"));
            c->DataField = c->Attr(QStringLiteral("DataField"));
            c->Text = c->Attr(QStringLiteral("Text"));
            // Taken before the move, since c is null afterwards. FObjects owns the component;
            // Children and Parent borrow the address, which stays valid when the vector grows
            // because the vector holds pointers.
            TfrxComponent* raw = c.get();
            FObjects.push_back(std::move(c));
            if (parent)
                parent->Children.push_back(raw);
            walk(e, raw);
        }
    };
    // The root itself becomes no component, so top-level elements have a null parent.
    walk(root, nullptr);
}

// Opens the query and hands its rows to the component; other kinds are left as they are. The
// component changes only after the open has succeeded, so if that throws it keeps its former rows.
void TfrxReport::RunQuery(TfrxComponent& q, const TfrxComponent* master)
{
    if (q.Kind != TfrxKind::DBXQuery && q.Kind != TfrxKind::ADOQuery)
        return;
    auto x = std::make_unique<TXDS>(QStringLiteral("frx") + q.Name, Connection, gf);
    x->SetBuffered(true);
    TClientDataSet& cds = *x->CDS;
    cds.SetCommandText(q.SQL);
    for (int i = 0; i < cds.Params().Count(); ++i) {
        TParam* p = cds.Params().Items(i);
        const TfrxParam* qp = nullptr;
        for (const TfrxParam& c : q.Params)
            if (c.Name.compare(p->Name(), Qt::CaseInsensitive) == 0)
                qp = &c;
        // A field of the master's current row with the parameter's name comes first, then the
        // value set on the parameter, then empty text. With :ORDERID in a detail query and a
        // master row whose ORDERID is 7, "7" is bound.
        TField* mf = master && master->Rows ? master->Rows->FindField(p->Name()) : nullptr;
        if (mf) {
            p->SetAsString(mf->AsString());
        } else if (qp && qp->Value.isValid()) {
            // A double for a date type is a date-time number and is bound as a date-time; as text,
            // 45000.5 would reach the query as "45000.5".
            if ((qp->DataType == ftDateTime || qp->DataType == ftDate || qp->DataType == ftTimeStamp)
                && qp->Value.typeId() == QMetaType::Double)
                p->SetAsDateTime(qp->Value.toDouble());
            else
                p->SetAsString(qp->Value.toString());
        } else {
            p->SetAsString(QString());
        }
    }
    x->open();
    // The rows stay with the component; the dataset object is kept with them.
    q.OwnRows.reset();
    // Rows borrows the dataset inside x, so it is taken before x is moved. The assignment to Xds
    // then destroys the previous dataset, which Rows no longer points to.
    q.Rows = x->CDS.get();
    q.Xds = std::move(x);
    q.Active = true;
}

// Searches by user name or name without case and passes over datasets that are closed or at their
// end. A dataset that ForEachRow has walked through is at its end, so it gives no field until it
// is walked again.
TField* TfrxReport::FieldOf(const QString& dataset, const QString& field) const
{
    for (TfrxComponent* d : FDataSets)
        if ((d->UserName.compare(dataset, Qt::CaseInsensitive) == 0 || d->Name.compare(dataset, Qt::CaseInsensitive) == 0)
            && d->Rows && d->Rows->Active() && !d->Rows->Eof())
            return d->Rows->FindField(field);
    return nullptr;
}

QString TfrxReport::FieldText(const QString& dataset, const QString& field) const
{
    const TField* f = FieldOf(dataset, field);
    return f ? f->AsString() : QString();
}

// The field whose value is the memo's whole content, or null: [Orders."Total"] has one, "Total:
// [Orders."Total"]" has none. LayoutPage uses it to keep a number beside the text. The choice
// between DataField and text must stay the same as in Resolve.
TField* TfrxReport::ShownField(const TfrxComponent& memo) const
{
    QString dataset, field;
    if (!memo.DataField.isEmpty() && memo.DataSet) {
        dataset = memo.DataSet->UserName;
        field = memo.DataField;
    } else {
        static const QRegularExpression alone(QStringLiteral("^\\s*\\[([^\\]]*)\\]\\s*$"));
        static const QRegularExpression fieldRef(kMemoField);
        const auto m = alone.match(memo.Text);
        const auto f = m.hasMatch() ? fieldRef.match(m.captured(1)) : QRegularExpressionMatch();
        if (!f.hasMatch())
            return nullptr;
        dataset = f.captured(1);
        field = f.captured(2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    }
    return FieldOf(dataset, field);
}

QString TfrxReport::Resolve(const TfrxComponent& memo) const
{
    if (!memo.DataField.isEmpty() && memo.DataSet)
        return FieldText(memo.DataSet->UserName, memo.DataField);
    // Text without a bracket is literal. Carriage returns before line feeds go, because drawing
    // and exports break lines at the line feed.
    if (!memo.Text.contains(u'['))
        return QString(memo.Text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    static const QRegularExpression bracket(QStringLiteral("\\[([^\\]]*)\\]"));
    static const QRegularExpression fieldRef(kMemoField);
    QString out;
    // The end of the previous bracket: the literal text between two brackets is copied from here.
    // With N at 5, No. [A."N"]! gives "No. ", then "5", and the rest "!" after the loop.
    qsizetype last = 0;
    auto it = bracket.globalMatch(memo.Text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += memo.Text.mid(last, m.capturedStart() - last);
        const auto f = fieldRef.match(m.captured(1));
        out += FieldText(f.captured(1), f.captured(2).replace(QStringLiteral("\"\""), QStringLiteral("\"")));
        last = m.capturedEnd();
    }
    out += memo.Text.mid(last);
    return out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

namespace {

// Rows of a dataset that pass its filter, walked with the dataset's own cursor.
template <typename F>
void ForEachRow(TfrxComponent& d, F&& f)
{
    // The callback sees the row the cursor stands on. It must not run the query of this same
    // dataset again, because that would destroy the rows the loop still refers to. A dataset
    // without rows gives no call.
    if (!d.Rows)
        return;
    TClientDataSet& r = *d.Rows;
    for (r.First(); !r.Eof(); r.Next()) {
        if (!d.FilterField.isEmpty()) {
            TField* ff = r.FindField(d.FilterField);
            // Values are compared as text. If the filter field does not exist, no row passes.
            if (!ff || ff->AsString() != d.FilterValue)
                continue;
        }
        f();
    }
}

} // namespace

// Lays one report page out into as many prepared pages as its rows need. y is the top of the next
// band in points; print starts a new page when a band does not fit, while draw just places a
// band's children.
void TfrxReport::LayoutPage(TfrxComponent& page)
{
    double w = page.Num(QStringLiteral("PaperWidth"), 210) * kMmToPt;
    double h = page.Num(QStringLiteral("PaperHeight"), 297) * kMmToPt;
    const bool landscape = page.Attr(QStringLiteral("Orientation")).compare(QLatin1String("poLandscape"), Qt::CaseInsensitive) == 0;
    // The orientation decides, not the order in which the sides are stored: a landscape page
    // stored as 210 x 297 is turned, one stored as 297 x 210 stays.
    if (landscape != (w > h))
        std::swap(w, h);
    const double lm = page.Num(QStringLiteral("LeftMargin"), 10) * kMmToPt;
    const double tm = page.Num(QStringLiteral("TopMargin"), 10) * kMmToPt;
    const double bm = page.Num(QStringLiteral("BottomMargin"), 10) * kMmToPt;
    std::vector<TfrxComponent*> bands;
    for (TfrxComponent* c : page.Children)
        if (IsBand(c->Kind))
            bands.push_back(c);
    // The vertical order in the design sets the printing order and also which details belong to
    // which master. Bands with the same Top keep their design order.
    std::stable_sort(bands.begin(), bands.end(),
                     [](TfrxComponent* a, TfrxComponent* b) { return a->Num(QStringLiteral("Top")) < b->Num(QStringLiteral("Top")); });
    auto bandOf = [&](TfrxKind k) -> TfrxComponent* {
        for (TfrxComponent* b : bands)
            if (b->Kind == k)
                return b;
        return nullptr;
    };
    TfrxComponent* header = bandOf(TfrxKind::PageHeader);
    TfrxComponent* footer = bandOf(TfrxKind::PageFooter);
    const double footerH = footer ? footer->Num(QStringLiteral("Height")) * kPxToPt : 0;
    // The footer's height is reserved on each page from the start. On A4 with a 10 mm margin and a
    // footer of 40 units (30 points), data may reach down to 783.54 points.
    const double bottom = h - bm - footerH;
    double y = tm;
    TfrxPreparedPage* cur = nullptr;

    // Child positions are relative to the band and the left margin. Memos and pictures directly in
    // the band are drawn, other kinds are passed over. Field values come from the rows current at
    // this moment, so the cursors must stand right before the call.
    auto draw = [&](TfrxComponent& band, double top) {
        for (TfrxComponent* v : band.Children) {
            const QRectF r(lm + v->Num(QStringLiteral("Left")) * kPxToPt, top + v->Num(QStringLiteral("Top")) * kPxToPt,
                           v->Num(QStringLiteral("Width")) * kPxToPt, v->Num(QStringLiteral("Height")) * kPxToPt);
            TPRItem it;
            it.rect = r;
            if (v->Kind == TfrxKind::MemoView) {
                it.kind = TPRItem::Text;
                it.text = Resolve(*v);
                // The value is kept beside its text so that the XLSX export can write a number
                // cell; a null field keeps its text only.
                if (const TField* f = ShownField(*v); f && IsNumericFieldType(f->DataType()) && !f->IsNull())
                    it.number = f->AsFloat();
                it.fontFace = v->Attr(QStringLiteral("Font.Name")).isEmpty() ? QStringLiteral("Arial")
                                                                            : v->Attr(QStringLiteral("Font.Name"));
                double size = v->Num(QStringLiteral("Font.Size"), 0);
                if (size <= 0) {
                    // Without a positive size the height in design units is used, and its sign
                    // does not matter: the default of -13 gives 13 * 72 / 96 = 9.75 points.
                    const double fh = v->Num(QStringLiteral("Font.Height"), -13);
                    size = std::abs(fh) * 72.0 / 96.0;
                }
                it.fontSize = size;
                const int st = int(v->Num(QStringLiteral("Font.Style"), 0));
                it.bold = st & 1;
                it.italic = st & 2;
                it.color = DelphiColor(v->Attr(QStringLiteral("Font.Color")));
                const QString ha = v->Attr(QStringLiteral("HAlign"));
                it.alignment = (ha == QLatin1String("haRight")    ? Qt::AlignRight
                                : ha == QLatin1String("haCenter") ? Qt::AlignHCenter
                                                                  : Qt::AlignLeft)
                               | Qt::AlignTop;
            } else if (v->Kind == TfrxKind::PictureView) {
                it.kind = TPRItem::Image;
                const QString file = v->Attr(QStringLiteral("FileLink"));
                // A linked file takes precedence over the dataset field. If loading fails the
                // image stays null, which DrawItems passes over.
                if (!file.isEmpty()) {
                    it.image.load(file);
                } else if (v->DataSet && v->DataSet->Rows && !v->DataField.isEmpty()) {
                    if (TField* f = v->DataSet->Rows->FindField(v->DataField))
                        it.image.loadFromData(f->AsBytes());
                }
            } else {
                continue;
            }
            cur->Items.push_back(std::move(it));
        }
    };
    auto newPage = [&]() {
        // The footer of the page being left is drawn before cur moves on, with the rows as they
        // are now. On the first call there is no page to close.
        if (cur && footer)
            draw(*footer, bottom);
        PreparedPages.Pages.emplace_back();
        // Fetched anew after each append, since a growing list may move its pages and leave the
        // old pointer dangling.
        cur = &PreparedPages.Pages.back();
        cur->Width = w;
        cur->Height = h;
        y = tm;
        if (header) {
            draw(*header, y);
            y += header->Num(QStringLiteral("Height")) * kPxToPt;
        }
    };
    auto print = [&](TfrxComponent& band) {
        const double bh = band.Num(QStringLiteral("Height")) * kPxToPt;
        // The 0.01 point absorbs rounding of the unit conversions. A band already at the top
        // margin is not moved, because a new page would give it no more room; one taller than the
        // page is drawn past the bottom limit.
        if (y + bh > bottom + 0.01 && y > tm + 0.01)
            newPage();
        // Texts that follow pages: cur is always valid after newPage.
        draw(band, y);
        y += bh;
    };
    // Sets cur, which draw needs, so it must come before any band. A report without rows therefore
    // still has one page.
    newPage();
    if (TfrxComponent* title = bandOf(TfrxKind::ReportTitle))
        print(*title);
    for (size_t i = 0; i < bands.size(); ++i) {
        TfrxComponent* b = bands[i];
        if (b->Kind != TfrxKind::MasterData)
            continue;
        std::vector<TfrxComponent*> details;
        // The details of a master are the detail bands below it, up to the next master band.
        for (size_t j = i + 1; j < bands.size() && bands[j]->Kind != TfrxKind::MasterData; ++j)
            if (bands[j]->Kind == TfrxKind::DetailData)
                details.push_back(bands[j]);
        // A master band without a dataset is printed once, and its details are not.
        if (!b->DataSet) {
            print(*b);
            continue;
        }
        // A master query runs at most once in a prepare, as PrepareReport has reset Active; two
        // bands on the same query share its rows.
        if (!b->DataSet->Active)
            RunQuery(*b->DataSet, nullptr);
        ForEachRow(*b->DataSet, [&] {
            print(*b);
            for (TfrxComponent* d : details) {
                if (!d->DataSet)
                    continue;
                // A detail query is run again for each master row, with that row's fields as
                // parameters. A dataset that is no query keeps its rows and is narrowed by its
                // filter in ForEachRow.
                if (d->DataSet->Kind == TfrxKind::DBXQuery || d->DataSet->Kind == TfrxKind::ADOQuery)
                    RunQuery(*d->DataSet, b->DataSet);
                ForEachRow(*d->DataSet, [&] { print(*d); });
            }
        });
    }
    if (TfrxComponent* summary = bandOf(TfrxKind::ReportSummary))
        print(*summary);
    // newPage draws the footer only of pages it leaves, so the last page gets its footer here.
    if (footer)
        draw(*footer, bottom);
}

bool TfrxReport::PrepareReport(bool ClearLastReport)
{
    Errors.clear();
    // Without clearing, the new pages are appended to those already there, so several prepares can
    // make one document.
    if (ClearLastReport)
        PreparedPages.Clear();
    try {
        Built();
        // Marks the queries as not run, so that each prepare reads them again with the parameter
        // values set since.
        for (TfrxComponent* q : FDataSets)
            if (q->Kind == TfrxKind::DBXQuery || q->Kind == TfrxKind::ADOQuery)
                q->Active = false;
        for (TfrxComponent* page : Components(TfrxKind::ReportPage))
            LayoutPage(*page);
        return true;
    } catch (const std::exception& e) {
        Errors << ErrorMessage(e);
        return false;
    }
}

// Errors is not cleared here, so messages of an earlier step stay in front of a new one.
bool TfrxReport::Export(TfrxExportFilter& filter)
{
    try {
        filter.Write(PreparedPages);
        return true;
    } catch (const std::exception& e) {
        Errors << ErrorMessage(e);
        return false;
    }
}

bool TfrxReport::Print()
{
    QPrinter printer(QPrinter::HighResolution);
    // False tells the caller that the choice of printer was declined. A printer that does not
    // start gives true with an entry in Errors, so look at both. Without a ChoosePrinter callback
    // the default printer is used.
    if (ChoosePrinter && !ChoosePrinter(printer))
        return false;
    QPainter p;
    for (int i = 0; i < PreparedPages.Count(); ++i) {
        const TfrxPreparedPage& pg = PreparedPages.Pages[i];
        printer.setPageSize(QPageSize(QSizeF(pg.Width, pg.Height), QPageSize::Point));
        if (i == 0) {
            if (!p.begin(&printer)) {
                Errors << QStringLiteral("The printer could not be started.");
                return true;
            }
        } else {
            printer.newPage();
        }
        // Turns points into device dots: at 600 dpi the factor is 8.33, so 72 points become 600
        // dots. Save and restore keep the scale from multiplying with each page.
        const double s = printer.resolution() / 72.0;
        p.save();
        p.scale(s, s);
        DrawItems(p, pg);
        p.restore();
    }
    // Without prepared pages the painter was never started and must not be ended.
    if (p.isActive())
        p.end();
    return true;
}
