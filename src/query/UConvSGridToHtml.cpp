/*
 * Turns a query's string grid into an HTML page and saves it as UTF-16 with the low byte first.
 * SaveAsHtmlFile measures the visible columns, lets WriteHead and WriteBody collect the page as a
 * list of lines (WriteBody calls WriteFooter), and then writes the bytes in one go. IsSendToXL
 * selects the layout: a web page with separate tables for headings, grid and footers, or a single
 * table for a spreadsheet. The last grid column holds a marker such as [v], [st] or [gt] that
 * tells what kind of row it is. The font of a cell is settled by Getcellfontstr and CellFontRules,
 * which pass results on through coldata and the column's own font fields, so their order of calls
 * matters.
 */
#include "UConvSGridToHtml.h"

#include "uMarvexQuery.h"

#include "Errors.h"
#include "StringList.h"
#include "TextForFiles.h"
#include "UMarvexEVAL.h"
#include "uDBManager.h"
#include "uDisplayTypes.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

using query::TColData;

namespace {

// The background of heading rows, and the two colours that alternate on the data rows of the web
// page.
const QString HeadColor = QStringLiteral("#55519A");
const QString BandA = QStringLiteral("#D9E3FC");
const QString BandB = QStringLiteral("#F1F1FF");

// Reads the letter for grid column k, where k starts at 1. With letters "LRC", k = 2 finds "R" and
// gives right; k = 4 lies past the end and falls back to left, as does an unknown letter.
QString AlignOf(const QString& letters, int k)
{
    const QString l = k - 1 < letters.size() ? letters.mid(k - 1, 1).toUpper() : QString();
    if (l == QLatin1String("R"))
        return QStringLiteral(" align=right");
    if (l == QLatin1String("C"))
        return QStringLiteral(" align=center");
    return QStringLiteral(" align=left");
}

// Keeps left and right, and turns anything else, including an empty setting, into center.
QString Word(const QString& a)
{
    const QString l = a.toLower();
    return l == QLatin1String("left") || l == QLatin1String("right") ? l : QStringLiteral("center");
}

// The cell text of the page: "<" and ">" as references; "&" is written as it stands.
QString CellText(const QString& s)
{
    // An empty cell gets a non-breaking space, so that it still has content for a browser to lay
    // out.
    if (s.isEmpty())
        return QStringLiteral("&nbsp;");
    QString out = s;
    out.replace(u'<', QLatin1String("&lt;"));
    out.replace(u'>', QLatin1String("&gt;"));
    return out;
}

} // namespace

TConvertStrGridToHTML::TConvertStrGridToHTML() = default;
TConvertStrGridToHTML::~TConvertStrGridToHTML() = default;

// The progress bar is optional, so callers can step without checking for it.
void TConvertStrGridToHTML::Step(int n)
{
    if (pgbar)
        pgbar->Position += n;
}

// Writes the grid to FileName or throws EQvError. Exceptions derived from std::exception are
// traced with their own message where a trace is set up, and the caller gets one general message
// instead.
void TConvertStrGridToHTML::SaveAsHtmlFile(const QString& QName, const QString& FileName)
{
    QueryName = QName;
    // A caption set beforehand wins; the query name is the fallback.
    if (QueryCaption.isEmpty())
        QueryCaption = QName;
    try {
        // These checks stand inside the try, so a missing object is traced and reported in the
        // same way as a failed write.
        if (!iview || !QvProvider || !StringGrid)
            throw EQvError(QStringLiteral("The grid, its query and the definition store must be set"));
        // stbar is called without a further check in WriteHead, WriteBody and WriteFooter when
        // IsSendToXL is set.
        if (IsSendToXL && !stbar)
            throw EQvError(QStringLiteral("A status bar is needed in spreadsheet mode"));
        QStringList out;
        tColumns = 0;
        tWidth = 0;
        // Column 0 is not part of the page, and a negative width marks a hidden column. Widths of
        // 100, -1 and 50 from column 1 on give tWidth 150 and tColumns 2; the heading and footer
        // rows use these as their width and colspan.
        for (int k = 1; k < StringGrid->ColCount(); ++k)
            if (StringGrid->ColWidths(k) >= 0) {
                tWidth += StringGrid->ColWidths(k);
                ++tColumns;
            }
        if (pgbar) {
            pgbar->Max = StringGrid->RowCount();
            pgbar->Position += 3;
        }
        // The head comes first because it opens what the body closes: in spreadsheet mode the
        // table, and in both modes the html and body elements.
        WriteHead(out);
        Step(2);
        WriteBody(out);
        Step(2);
        // U+0000 of a value is left out (it cuts the page for many readers), with one trace line.
        QByteArray bytes("\xFF\xFE", 2);
        // Counts the code units left out, for the trace line after the file is written.
        qsizetype nuls = 0;
        for (const QString& l : out) {
            const QString line = l + QStringLiteral("\r\n");
            for (const QChar ch : line) {
                const char16_t u = ch.unicode();
                if (u == 0) {
                    ++nuls;
                    continue;
                }
                // Each UTF-16 unit goes out low byte first, to match the FF FE mark at the start:
                // "A" (U+0041) becomes 41 00. A character outside the basic plane is two units in
                // the QString and passes through as two.
                bytes += char(u & 0xFF);
                bytes += char(u >> 8);
            }
        }
        // QSaveFile writes to a temporary file and replaces the target on commit, so a failure
        // leaves an existing file as it was.
        QSaveFile f(FileName);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
            throw EQvError(QStringLiteral("Cannot write ") + FileName + QStringLiteral(": ") + f.errorString());
        // Reached only after a successful commit. The trace is optional, so each link on the way
        // to Msg is tested first.
        if (nuls > 0 && QvProvider->dbm && QvProvider->dbm->gf && QvProvider->dbm->gf->DoDebug
            && QvProvider->dbm->gf->DoDebug->Msg)
            QvProvider->dbm->gf->DoDebug->Msg(QStringLiteral("The page ") + FileName + QStringLiteral(": ")
                                              + CharactersLeftOut(nuls, QStringLiteral("U+0000 of its values")));
    } catch (const std::exception& e) {
        // QvProvider is tested again because its absence may be the very reason for the exception.
        if (QvProvider && QvProvider->dbm && QvProvider->dbm->gf && QvProvider->dbm->gf->DoDebug
            && QvProvider->dbm->gf->DoDebug->Msg)
            QvProvider->dbm->gf->DoDebug->Msg(ErrorMessage(e));
        throw EQvError(QStringLiteral("Unable to create a html file"));
    }
}

// Writes the document head, the caption and up to three heading lines. In spreadsheet mode it
// leaves its table open, and WriteBody adds the grid rows to that table.
void TConvertStrGridToHTML::WriteHead(QStringList& out)
{
    out.append(QStringLiteral("<html><head><style type=\"text/css\"> table ")
               + QStringLiteral("{border-collapse: collapse;border-spacing:0;}td {min-width: 2px;border-color: #000000;}")
               + QStringLiteral(" .highlight ") + QStringLiteral("td {border-right: 2px solid #FFFFFF;") + QStringLiteral(" ")
               + QStringLiteral("border-top: 0px solid #FFFFFF;border-bottom: 0px solid #FFFFFF;}")
               + QStringLiteral(" td + td {border-left:0;}</style><title>") + QueryCaption + QStringLiteral("</title></head><body >"));
    Step(1);
    const QString w = QString::number(tWidth), n = QString::number(tColumns);
    const QString A = Word(HdrAlign);
    // In spreadsheet mode one table holds caption, headings, grid and footers, so it is opened
    // before the first of them and closed at the end of WriteBody.
    if (IsSendToXL) {
        stbar(QStringLiteral("Exporting headers..."));
        out.append(QStringLiteral(R"(<table align="center" border="1" cellpadding=\"0\" cellspacinxg=\"0\" width=\"100%\" height="0"  style=\"border-collapse: collapse;\">)"));
    }
    // The view's caption decides only whether a caption appears, together with a switch that must
    // be exactly "true" or "t" in lower case. The text written is this object's QueryCaption.
    const QString caption = iview->QueryCaption;
    if (!caption.isEmpty() && (XlExpWithCaption == QLatin1String("true") || XlExpWithCaption == QLatin1String("t"))) {
        if (IsSendToXL)
            out.append(QStringLiteral(R"(<tr><td align="center" width=")") + w + QStringLiteral(R"(" height="24" colspan=")") + n
                       + QStringLiteral(R"(" )") + QStringLiteral(R"( style="color:blue;font-family:Calibri;font-size:16px" )")
                       + QStringLiteral(" >") + QStringLiteral("<b>") + QueryCaption + QStringLiteral("</b>") + QStringLiteral("</td></tr>"));
        else
            out.append(QStringLiteral(R"(<center><h3 ><font color="Blue"><u>)") + QueryCaption + QStringLiteral("</u></font></h3>"));
    }
    if (IsSendToXL) {
        const QString styles[] = {QStringLiteral(R"( style="color:blue;font-family:Calibri;font-size:16px" )"),
                                  QStringLiteral(R"( style="color:orange;font-family:Calibri;font-size:13px" )"),
                                  QStringLiteral(R"( style="color:orange;font-family:Calibri;font-size:12px" )")};
        const QString heads[] = {Heading1, Heading2, Heading3};
        // Blank headings are left out. The colspan makes each remaining one run across the visible
        // columns of the grid that follows in the same table.
        for (int i = 0; i < 3; ++i)
            if (!heads[i].trimmed().isEmpty())
                out.append(QStringLiteral(R"(<tr><td align=")") + A + QStringLiteral(R"(" width=")") + w
                           + QStringLiteral(R"(" height="24" colspan=")") + n + QStringLiteral(R"(" )") + styles[i] + QStringLiteral(" >")
                           + QStringLiteral("<b>") + heads[i] + QStringLiteral("</b>") + QStringLiteral("</td></tr>"));
        // Returns with the table still open for the grid rows.
        return;
    }
    // The web page puts the headings in a table of their own, as wide as the grid and closed
    // below.
    out.append(QStringLiteral(R"(<table align="center" border="0" width=")") + w + QStringLiteral(R"(" height="0" >)"));
    const QString lead = QStringLiteral(R"(<tr><td align=")") + A + QStringLiteral(R"(" width=")") + w
                         + QStringLiteral(R"(" height="24" colspan=")") + n;
    // The first heading row is written even when it is blank, unlike the second and third.
    out.append(lead + QStringLiteral(R"("><h4><font color="Orange">)") + Heading1 + QStringLiteral("</font></h4></td></tr>"));
    if (!Heading2.trimmed().isEmpty())
        out.append(lead + QStringLiteral(R"("><h5><font color="Blue">)") + Heading2 + QStringLiteral("</font></h5></td></tr>"));
    if (!Heading3.trimmed().isEmpty())
        out.append(lead + QStringLiteral(R"("><h6><font color="Orange">)") + Heading3 + QStringLiteral("</font></h6></td></tr>"));
    out.append(QStringLiteral("</table>"));
}

// Applies the column's font conditions to the cell at column k, row r, and leaves the outcome in
// C's font fields. The first condition that holds wins. Returns "~" when a condition or the
// column's base font was applied, and an empty string for an empty cell, for no conditions, or for
// a column without a base font when none holds.
QString TConvertStrGridToHTML::CellFontRules(TColData& C, int k, int r)
{
    if (StringGrid->Cells(k, r).isEmpty())
        return QString();
    TGeneralFunctions& g = *QvProvider->dbm->gf;
    // The row is registered with the view before the parser runs, as the conditions are evaluated
    // for this row.
    iview->RegisterRow(r);
    QString result;
    for (const TXMLNode& cond : C.cellFont.ChildNodes()) {
        // Text and comment nodes between the conditions are not conditions and are passed over.
        if (cond.NodeType() != ntElement)
            continue;
        iview->parser->Evaluate(cond.Text());
        if (iview->parser->Value.toUpper() == QLatin1String("T")) {
            // The style is a comma list of name, bold, italic, underline and colour.
            // "Arial,t,f,t,clRed" gives Arial, bold, underlined, red and not italic. Size and
            // strikeout are not part of it and keep their values.
            const QString ts = cond.Attributes(QStringLiteral("textstyle"));
            C.fontname = g.GetNthString(ts, 1);
            C.fontbold = g.GetNthString(ts, 2) == QLatin1String("t");
            C.fontitalic = g.GetNthString(ts, 3) == QLatin1String("t");
            C.fontunderline = g.GetNthString(ts, 4) == QLatin1String("t");
            C.fontcolor = g.GetNthString(ts, 5);
            return QStringLiteral("~");
        }
        // A condition that fails puts the column back to its base look. Without this, the style of
        // an earlier row would stay in C, which is shared by the column's rows.
        if (C.font.isEmpty()) {
            C.fontname.clear();
            C.fontcolor.clear();
            C.fontbold = C.fontstrike = C.fontunderline = C.fontitalic = false;
            C.fontsize = 8;
        } else {
            // The base font string loses its first character, its first item one more, and item 8
            // its last; item 4 is not read. So "~{Arial,10,clRed,0,true,false,false,false}" gives
            // Arial, size 10, clRed and bold, with italic, underline and strikeout off.
            const QString f = C.font.mid(1);
            C.fontname = g.GetNthString(f, 1).mid(1);
            C.fontsize = g.GetNthString(f, 2).toInt();
            C.fontcolor = g.GetNthString(f, 3);
            C.fontbold = g.GetNthString(f, 5).toLower() == QLatin1String("true");
            C.fontitalic = g.GetNthString(f, 6).toLower() == QLatin1String("true");
            C.fontunderline = g.GetNthString(f, 7).toLower() == QLatin1String("true");
            const QString s8 = g.GetNthString(f, 8);
            C.fontstrike = s8.left(s8.size() - 1).toLower() == QLatin1String("true");
            result = QStringLiteral("~");
        }
    }
    return result;
}

// Returns colour, bold flag and size as one comma list, for example "maroon,T,8", which WriteBody
// splits again. A position outside the grid or the query's columns gives ",,0". Column cl counts
// from 1, so it maps to Cols[cl - 1].
QString TConvertStrGridToHTML::Getcellfontstr(int cl, int rw)
{
    QString colour, bold;
    int size = 0;
    if (StringGrid && rw >= 0 && rw < StringGrid->RowCount() && iview && cl >= 1 && cl <= int(iview->Cols.size())) {
        TGeneralFunctions& g = *QvProvider->dbm->gf;
        TColData& C = *iview->Cols[std::size_t(cl - 1)];
        // Also remembered in coldata, the column from which NumberFormat takes its type and
        // decimals.
        coldata = &C;
        colour = C.fontcolor;
        size = C.fontsize;
        // The marker in the last grid column tells the kind of row; it is lowered to match the
        // tests below.
        QString m = StringGrid->Cells(StringGrid->ColCount() - 1, rw).toLower();
        // Heading rows get no colour from here, as WriteBody sets their look itself.
        if (rw < StringGrid->FixedRows()) {
            colour.clear();
        } else {
            if (m.contains(QLatin1String("[v]"))) {
                // For a value row, m changes from the marker to the rule result or the base font
                // string, so the marker tests further down normally find nothing and the column's
                // colour stays. When that result is empty, the marker is put back.
                m = C.cellFont ? CellFontRules(C, cl, rw) : C.font;
                if (m.isEmpty())
                    m = StringGrid->Cells(StringGrid->ColCount() - 1, rw).toLower();
                // Read again because CellFontRules may have changed it. Size and bold are read
                // after that call for the same reason.
                colour = C.fontcolor;
            } else {
                colour.clear();
            }
            size = C.fontsize;
            if (C.fontbold)
                bold = QStringLiteral("T");
            // The first matching marker wins, in this order: [l], then [bt] or [cb], then [st],
            // then [gt].
            if (m.contains(QLatin1String("[l]")))
                colour = QStringLiteral("black");
            else if (m.contains(QLatin1String("[bt]")) || m.contains(QLatin1String("[cb]")))
                colour = QStringLiteral("maroon");
            else if (m.contains(QLatin1String("[st]"))) {
                // A subtotal can name its own colour in the marker; a name that IdentToColor does
                // not know falls back to maroon.
                TColor c = 0;
                const QString name = g.SubTotalColour(m);
                colour = IdentToColor(name, c) ? g.ColorToHtml(c) : g.ColorToHtml(clMaroon);
            } else if (m.contains(QLatin1String("[gt]")))
                colour = QStringLiteral("Green");
        }
        // Drops the prefix of a named colour, so "clRed" becomes "Red", a name HTML understands.
        if (colour.startsWith(QLatin1String("cl")))
            colour = colour.mid(2);
    }
    return colour + QStringLiteral(",") + bold + QStringLiteral(",") + QString::number(size);
}

// Builds the mso-number-format style that tells a spreadsheet how to treat the cell. It relies on
// coldata being set for the current column; with none it returns nothing and the cell has no
// format.
QString TConvertStrGridToHTML::NumberFormat(const QString& text) const
{
    if (!coldata)
        return QString();
    const TGeneralFunctions& g = *QvProvider->dbm->gf;
    const QString type = coldata->datatype.toLower();
    QString format;
    if (type == QLatin1String("d"))
        format = QStringLiteral("Short Date");
    else if (type != QLatin1String("n"))
        format = QStringLiteral("\\@");
    else {
        QString t;
        // With 2 decimals and "." as separator, t is \#0\.00. With applycomma and "," the whole
        // format becomes \#\,\###\#0\.00, and without it \#\#0\.00. With no decimals t stays
        // empty.
        if (coldata->decimals > 0)
            t = QStringLiteral("\\#0\\") + g.LocDecimalSeparator + QString(coldata->decimals, u'0');
        // A value that starts with "(" is a negative in brackets. The format then gets a second
        // section after ";", the one a spreadsheet uses for negatives, so the brackets are shown
        // again.
        const bool neg = g.RemoveSeparator(text).startsWith(u'(');
        if (coldata->applycomma) {
            format = QStringLiteral("\\#\\") + g.LocThousandSeparator + QStringLiteral("\\###") + t;
            if (neg)
                format += QStringLiteral(";(\\#\\") + g.LocThousandSeparator + QStringLiteral("\\###") + t + QStringLiteral(")");
        } else {
            format = QStringLiteral("\\#") + t;
            if (neg)
                format += QStringLiteral(";(\\#") + t + QStringLiteral(")");
        }
    }
    return QStringLiteral(" style = \"mso-number-format:") + format + QStringLiteral("\" ");
}

// Writes the top heading row of a pivot grid and joins neighbouring columns that share a group
// heading. Headings "A", "A", none, "B" give a cell over two columns, a single cell with the
// grid's own text, and a cell for "B". ColumnsDatatype must be filled before the call, since
// AlignOf reads it.
void TConvertStrGridToHTML::WritePivotRow(QStringList& out)
{
    TStringGridData& G = *StringGrid;
    const QString rh = QString::number(G.RowHeights(0));
    out.append(QStringLiteral("<tr bgcolor=") + HeadColor + QStringLiteral(">"));
    int count = 0;
    QString pending;
    // Writes the collected group as one cell and starts afresh. It does nothing when no columns
    // are waiting, so it can be called at any boundary.
    auto flush = [&] {
        if (count > 0)
            out.append(QStringLiteral(R"( <td colspan=")") + QString::number(count) + QStringLiteral(R"(" height=")") + rh
                       + QStringLiteral(R"(" )") + QStringLiteral(" align=center") + QStringLiteral(R"(><font color="#FFFFFF" face=")")
                       + G.FontName + QStringLiteral(R"(" size = 1><b>)") + (pending.isEmpty() ? QStringLiteral("&nbsp;") : pending)
                       + QStringLiteral("</b></font></td>"));
        count = 0;
        pending.clear();
    };
    for (int i = 0; i < int(iview->Cols.size()); ++i) {
        const TColData& c = *iview->Cols[std::size_t(i)];
        // A hidden column is passed over without ending the group around it.
        if (c.hidden)
            continue;
        // Grid column 0 does not belong to the query, so the grid column is one above the index in
        // Cols.
        const int k = i + 1;
        if (!c.groupheading.isEmpty()) {
            // A different heading ends the current group; the same one only makes it wider.
            if (count > 0 && pending != c.groupheading)
                flush();
            pending = c.groupheading;
            ++count;
            continue;
        }
        // The waiting group lies to the left of this column, so it has to be written first.
        flush();
        const QString text = G.Cells(k, 0);
        out.append(QStringLiteral(R"( <td width=")") + QString::number(c.width) + QStringLiteral(R"(" height=")") + rh
                   + QStringLiteral(R"(" )") + AlignOf(ColumnsDatatype, k) + QStringLiteral(R"(><font color="#FFFFFF" face=")")
                   + G.FontName + QStringLiteral(R"(" size = 1><b>)") + (text.isEmpty() ? QStringLiteral("&nbsp;") : text)
                   + QStringLiteral("</b></font></td>"));
    }
    // A group that reaches the last column has no following column to end it.
    flush();
    out.append(QStringLiteral(" </tr>"));
}

// Writes the grid rows, then the footers and the end of the document. For each cell the look is
// built up in layers: defaults, cell rules, column font, heading style, and finally the marker
// style, with later layers replacing earlier ones.
void TConvertStrGridToHTML::WriteBody(QStringList& out)
{
    TStringGridData& G = *StringGrid;
    // Takes the first letter of each alignment, so "Left", "Right" adds "LR", one letter per query
    // column for AlignOf.
    for (const QString& a : iview->AlignmentList)
        ColumnsDatatype += a.left(1);
    const int last = G.ColCount() - 1;
    // In spreadsheet mode the table opened by WriteHead is still open and takes the rows.
    if (!IsSendToXL)
        out.append(QStringLiteral(R"( <table align="center" border=")") + QString::number(BorderSize) + QStringLiteral(R"(" width=")")
                   + QString::number(tWidth) + QStringLiteral(R"(" height=")") + QStringLiteral("0") + QStringLiteral(R"(">)"));
    int first = 0;
    // The pivot row stands in for grid row 0, so the loop then begins at row 1.
    if (pivot >= 0) {
        WritePivotRow(out);
        first = 1;
    }
    Step(5);
    bool bandA = true;
    for (int r = first; r < G.RowCount(); ++r) {
        Step(2);
        if (IsSendToXL)
            stbar(QStringLiteral("Exporting row ") + QString::number(r + 1) + QStringLiteral(" of ") + QString::number(G.RowCount())
                  + QStringLiteral(". (Rowcount includes header row and total rows.)"));
        const bool heading = r < G.FixedRows();
        if (IsSendToXL)
            out.append(QStringLiteral("<tr>"));
        else if (heading) {
            out.append(QStringLiteral("<tr bgcolor=") + HeadColor + QStringLiteral(R"( class="highlight">)"));
            // Heading rows restart the banding, so the first data row after them has the first
            // colour.
            bandA = true;
        } else {
            out.append(QStringLiteral("<tr bgcolor=") + (bandA ? BandA : BandB) + QStringLiteral(">"));
            bandA = !bandA;
        }
        // Raised to upper case for the tests below, whereas Getcellfontstr lowers the same marker
        // for its own.
        const QString marker = G.Cells(last, r).toUpper();
        const QString rh = QString::number(G.RowHeights(r));
        // Only the top heading row can hold group captions, and only when the view has group
        // headers.
        const bool groupRow = heading && r == 0 && iview->bGroupHeader;
        int gCount = 0, gNo = 0;
        QString gCaption, gColour, gSize, gOpen, gClose;
        // Writes the group collected so far as one cell, and nothing when none is open. The
        // variant for the end of the row also gives the cell a width and height.
        auto writeGroup = [&](bool atEnd) {
            if (gCount <= 0)
                return;
            if (atEnd)
                out.append(QStringLiteral("<td colspan = ") + QString::number(gCount) + QStringLiteral(R"(" width=")")
                           + QString::number(G.DefaultColWidth) + QStringLiteral(R"(" height=")") + rh
                           + QStringLiteral(R"(" align=center><font color=")") + gColour + QStringLiteral(R"(" face=")") + G.FontName
                           + QStringLiteral(R"(" style = "font-size:)") + gSize + QStringLiteral(R"(px" + SStyle1 +>)") + gOpen + gCaption
                           + gClose + QStringLiteral("</font></td>"));
            else
                out.append(QStringLiteral("<td colspan = ") + QString::number(gCount) + QStringLiteral(R"( align=center><font color=")")
                           + gColour + QStringLiteral(R"(" face=")") + G.FontName + QStringLiteral(R"(" style = "font-size:)") + gSize
                           + QStringLiteral(R"(px" + SStyle1 +>)") + gOpen + gCaption + gClose + QStringLiteral("</font></td>"));
        };
        for (int k = 1; k <= last; ++k) {
            Step(2);
            // Hidden columns produce no cell, which keeps the row in step with tColumns.
            if (G.ColWidths(k) == -1)
                continue;
            // Grid columns beyond the query's own, such as the marker column, have no column data,
            // so C may be null from here on.
            TColData* C = k <= int(iview->Cols.size()) ? iview->Cols[std::size_t(k - 1)].get() : nullptr;
            coldata = C;
            // In spreadsheet mode an empty name and size 0 mean "not set yet" and are filled from
            // the column below. The web page starts from the grid's font and 11 pixels.
            QString name = IsSendToXL ? QString() : G.FontName;
            int size = IsSendToXL ? 0 : 11;
            QString open, close, colour;
            const QString align = heading ? QStringLiteral(" align=center") : AlignOf(ColumnsDatatype, k);
            QString text = G.Cells(k, r);
            // The spreadsheet needs this call only for columns with font rules; without rules the
            // column's own font fields are enough. The call also refreshes those fields for this
            // row, so it has to come before they are read.
            if (!heading && C && (!IsSendToXL || C->cellFont)) {
                const QString f = Getcellfontstr(k, r);
                if (!f.trimmed().isEmpty()) {
                    const TGeneralFunctions& g = *QvProvider->dbm->gf;
                    colour = g.GetNthString(f, 1);
                    if (!g.GetNthString(f, 2).isEmpty()) {
                        open = QStringLiteral("<b>");
                        close = QStringLiteral("</b>");
                    }
                    const int s = g.GetNthString(f, 3).toInt();
                    // Sizes above 8 become that number plus 3 in pixels, so 10 gives 13. Smaller
                    // sizes and 0 give 11.
                    size = s > 8 ? s + 3 : 11;
                }
            }
            // Fills what is still unset from the column's font, so a colour or bold found by the
            // rules is kept.
            if (IsSendToXL && C) {
                if (name.isEmpty())
                    name = C->fontname;
                if (colour.isEmpty())
                    colour = C->fontcolor;
                if (size <= 0)
                    size = C->fontsize > 8 ? C->fontsize + 3 : 11;
                if (open.isEmpty() && C->fontbold) {
                    open = QStringLiteral("<b>");
                    close = QStringLiteral("</b>");
                }
                // Opening tags are appended and closing tags put in front, which keeps them
                // nested: bold, underline and italic give <b><u><i> and </i></u></b>.
                if (C->fontunderline) {
                    open += QStringLiteral("<u>");
                    close.prepend(QStringLiteral("</u>"));
                }
                if (C->fontitalic) {
                    open += QStringLiteral("<i>");
                    close.prepend(QStringLiteral("</i>"));
                }
                if (C->fontstrike) {
                    open += QStringLiteral("<strike>");
                    close.prepend(QStringLiteral("</strike>"));
                }
            }
            // Headings replace the column's look. The spreadsheet colour is a name here and is
            // converted further down with the others.
            if (heading) {
                if (IsSendToXL) {
                    name = QStringLiteral("Calibri");
                    colour = QStringLiteral("clBlack");
                    size = 12;
                } else {
                    colour = QStringLiteral("#FFFFFF");
                }
                open = QStringLiteral("<b>");
                close = QStringLiteral("</b>");
            }
            // Comes after the other layers so that total rows look the same in each column. [GT]
            // is tested first and wins if a row carries several markers.
            if (marker.contains(QLatin1String("[U]")) || marker.contains(QLatin1String("[GT]")) || marker.contains(QLatin1String("[ST]"))) {
                if (marker.contains(QLatin1String("[GT]"))) {
                    open = QStringLiteral("<b>");
                    close = QStringLiteral("</b>");
                    colour = IsSendToXL ? QStringLiteral("Clgreen") : QStringLiteral("green");
                } else {
                    open = QStringLiteral("<b><u>");
                    close = QStringLiteral("</u></b>");
                    colour = IsSendToXL ? QStringLiteral("Clmaroon") : QStringLiteral("maroon");
                }
            }
            // The spreadsheet gets its colours as HTML codes. Getcellfontstr has cut the "cl"
            // prefix, so it is put back for the lookup: "Maroon" is looked up as "clMaroon". When
            // the name is unknown, the original text goes to StringToColor.
            if (IsSendToXL && !colour.trimmed().isEmpty()) {
                QString cname = colour.toLower().startsWith(QLatin1String("cl")) ? colour : QStringLiteral("cl") + colour;
                TColor cv = 0;
                if (!IdentToColor(cname, cv))
                    cv = StringToColor(colour);
                colour = QvProvider->dbm->gf->ColorToHtml(cv).toUpper();
            }
            text = CellText(text);
            const QString sz = QString::number(size);
            // Data cells are finished here; what follows in the loop deals with headings only. The
            // number format is added for the spreadsheet alone.
            if (!heading) {
                out.append(QStringLiteral(" <td ") + (IsSendToXL ? NumberFormat(text) : QString()) + QStringLiteral(R"( width=")")
                           + QString::number(G.ColWidths(k)) + QStringLiteral(R"(" height=")") + rh + QStringLiteral(R"(" )") + align
                           + QStringLiteral(" nowrap ") + QStringLiteral(R"(><font color=")") + colour + QStringLiteral(R"(" face=")") + name
                           + QStringLiteral(R"(" style = "font-size:)") + sz + QStringLiteral(R"(px">)") + open + text + close
                           + QStringLiteral("</font></td>"));
                continue;
            }
            // Neighbouring headings with the same group number share one cell. For group numbers
            // 1, 1, 2 the third column writes a cell over two columns and starts a new count at 1.
            // The old group is written before the variables below take the new column's caption
            // and style.
            if (groupRow && C && C->groupno > 0) {
                if (gCount > 0 && gNo != C->groupno) {
                    writeGroup(false);
                    gCount = 1;
                } else {
                    ++gCount;
                }
                gNo = C->groupno;
                gCaption = iview->RePlaceCaptionHtml(QStringLiteral("groupcaption"), C->groupheading);
                gColour = colour;
                gSize = sz;
                gOpen = open;
                gClose = close;
                continue;
            }
            // An ungrouped heading ends the open group, which has to be written before this
            // column's own cell to keep the order from left to right.
            if (groupRow) {
                writeGroup(false);
                gCount = 0;
                gCaption.clear();
            }
            out.append(QStringLiteral(R"( <td width=")") + QString::number(G.ColWidths(k)) + QStringLiteral(R"(" height=")") + rh
                       + QStringLiteral(R"(" )") + align + QStringLiteral(" nowrap ") + QStringLiteral(R"(><font color=")") + colour
                       + QStringLiteral(R"(" face=")") + name + QStringLiteral(R"(" style = "font-size:)") + sz + QStringLiteral(R"(px">)")
                       + open + text + close + QStringLiteral("</font></td>"));
        }
        // Writes a group that runs up to the last visible column, where no later heading could end
        // it.
        if (groupRow)
            writeGroup(true);
        out.append(QStringLiteral(" </tr>"));
    }
    // The web page closes the grid table before the footers, which have their own. The spreadsheet
    // table is closed after them, because there the footers are rows of the same table.
    if (!IsSendToXL)
        out.append(QStringLiteral(" </table>"));
    WriteFooter(out);
    if (IsSendToXL)
        out.append(QStringLiteral(" </table>"));
    Step(2);
    out.append(QStringLiteral("</body>"));
    out.append(QStringLiteral("</html>"));
}

// Writes the footer lines and, when showdetails is set, the details. The footers follow FtrAlign,
// while the details are left-aligned in both layouts.
void TConvertStrGridToHTML::WriteFooter(QStringList& out)
{
    const QString w = QString::number(tWidth), n = QString::number(tColumns);
    const QString F = Word(FtrAlign);
    const QString lead = QStringLiteral(R"(<tr><td align=")") + F + QStringLiteral(R"(" width=")") + w
                         + QStringLiteral(R"(" height="24" colspan=")") + n;
    const QString detailLead = QStringLiteral(R"(<tr><td align="left" width=")") + w + QStringLiteral(R"(" height="24" colspan=")") + n;
    if (IsSendToXL) {
        stbar(QStringLiteral("Exporting footers..."));
        // Blank footers are left out, so they add no empty rows below the grid.
        if (!Footer1.trimmed().isEmpty())
            out.append(lead + QStringLiteral(R"(" )") + QStringLiteral(R"( style="color:orange;font-family:Calibri;font-size:16px" )")
                       + QStringLiteral("><b>") + Footer1 + QStringLiteral("</b></td></tr>"));
        if (!Footer2.trimmed().isEmpty())
            out.append(lead + QStringLiteral(R"(" )") + QStringLiteral(R"( style="color:blue;font-family:Calibri;font-size:13px" )")
                       + QStringLiteral(">") + QStringLiteral("<b>") + Footer2 + QStringLiteral("</b>") + QStringLiteral("</td></tr>"));
        if (showdetails)
            out.append(detailLead + QStringLiteral(R"(" )") + QStringLiteral(R"( style="color:blue;font-family:Calibri;font-size:13px" )")
                       + QStringLiteral(">") + Details + QStringLiteral("</td></tr>"));
        // The table stays open here; WriteBody closes it after this call.
        return;
    }
    // On the web page the footers get a separate table, as wide as the grid, which is closed below
    // even when no row was added.
    out.append(QStringLiteral(R"(<table align="center" border="0" width=")") + w + QStringLiteral(R"(" height="0" >)"));
    if (!Footer1.trimmed().isEmpty())
        out.append(lead + QStringLiteral(R"("><h4><font color="Orange">)") + Footer1 + QStringLiteral("</font></h4></td></tr>"));
    if (!Footer2.trimmed().isEmpty())
        out.append(lead + QStringLiteral(R"("><h5><font color="Blue">)") + Footer2 + QStringLiteral("</font></h5></td></tr>"));
    if (showdetails)
        out.append(detailLead + QStringLiteral(R"("><h5 align = "Left"><font color="Blue">)") + Details
                   + QStringLiteral("</font></h5></td></tr>"));
    out.append(QStringLiteral("</table>"));
}
