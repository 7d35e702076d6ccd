// The HTML family: one complete page per run, built in string lists while the rows arrive and
// joined when the data ends; then saved as an 8-bit file, stored in a table, or left in HTML.
// A caller that wants only the file has the rows written to it as they are made instead.
#include "uMarvexQuery.h"
#include "uMarvexQueryInternal.h"

#include "ClientDataSet.h"
#include "Cp1252.h"
#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "Streams.h"
#include "TextForFiles.h"
#include "UMarvexEVAL.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDisplayTypes.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uQvProviderDdl.h"
#include "uQvProviderInternal.h"
#include "uXDS.h"

#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <initializer_list>

using namespace query;

namespace {

const QString HtmlHeadColor = QStringLiteral("#55519A");
const QString HtmlHeadFontColor = QStringLiteral("#FFFFFF");
// FlipHtmlRow picks between this colour and the next: colchar "e" gives the even one.
const QString HtmlEvenRowColor = QStringLiteral("#D9E3FC");
const QString HtmlOddRowColor = QStringLiteral("#F1F1FF");

// The 23 number-format rules of the page head, with the application's separators.
QString NumberFormatRules(const QString& D, const QString& T)
{
    QString out;
    // A rule's name is an id as AppendHtmlNumberId builds it: x, then c when grouped, b when
    // bracketed, the number of decimals and dec. A change to the naming has to be made in both
    // places, or the cells lose their format in a spreadsheet.
    auto rule = [&out](const QString& cls, const QString& fmt) {
        out += QStringLiteral(" #") + cls + QStringLiteral(" {mso-number-format:\"") + fmt + QStringLiteral("\";}");
    };
    auto zeros = [](int n) { return QString(n, u'0'); };
    const QString grouped = QStringLiteral("\\#\\") + T + QStringLiteral("\\#\\#0");
    for (int n = 1; n <= 5; ++n)
        rule(QStringLiteral("x%1dec").arg(n), QStringLiteral("0\\") + D + zeros(n));
    rule(QStringLiteral("xc0dec"), grouped);
    for (int n = 1; n <= 5; ++n)
        rule(QStringLiteral("xc%1dec").arg(n), grouped + QStringLiteral("\\") + D + zeros(n));
    rule(QStringLiteral("xb0dec"), QStringLiteral("0\\;\\(0\\)"));
    for (int n = 1; n <= 5; ++n) {
        const QString x = QStringLiteral("0\\") + D + zeros(n);
        rule(QStringLiteral("xb%1dec").arg(n), x + (n == 1 ? QStringLiteral("\\;\\(") : QStringLiteral(";\\(")) + x + QStringLiteral("\\)"));
    }
    rule(QStringLiteral("xcb0dec"), grouped + QStringLiteral("\\;\\(") + grouped + QStringLiteral("\\)"));
    for (int n = 1; n <= 5; ++n) {
        const QString x = grouped + QStringLiteral("\\") + D + zeros(n);
        rule(QStringLiteral("xcb%1dec").arg(n), x + (n == 1 ? QStringLiteral("\\;\\(") : QStringLiteral(";\\(")) + x + QStringLiteral("\\)"));
    }
    return out;
}

// The parts joined with one allocation.
QString Cat(std::initializer_list<QStringView> parts)
{
    qsizetype n = 0;
    for (const QStringView p : parts)
        n += p.size();
    QString s;
    s.reserve(n);
    for (const QStringView p : parts)
        s.append(p);
    return s;
}

// The last line gets its CR LF as well, so blocks joined here can be put one after another without
// a separator. The first loop adds up the exact size, so the text is allocated once.
QString Joined(const QStringList& l)
{
    qsizetype n = 0;
    for (const QString& e : l)
        n += e.size() + 2;
    QString s;
    s.reserve(n);
    for (const QString& e : l) {
        s += e;
        s += QLatin1String("\r\n");
    }
    return s;
}

// Whether one of the four UTF-16 units of x is 0 (x's units are all below 0x80).
inline bool HasZeroUnit(std::uint64_t x)
{
    // Taking 1 from each unit turns a zero unit into FFFF, whose top bit is set, while a unit such
    // as 0041 becomes 0040 without it. The borrow of a zero can upset the unit above it, but by
    // then the answer is yes anyway.
    return ((x - 0x0001000100010001ULL) & ~x & 0x8000800080008000ULL) != 0;
}

// The page as Windows-1252 bytes; a character the code page lacks becomes a character
// reference, so the page stays 8-bit and loses nothing. U+0000 and the controls U+0080-U+009F
// are left out: the one cuts the page for many readers, and every HTML reader shows the others
// (as bytes or as references) as Windows-1252's characters, other text than the value held;
// nuls counts the U+0000 left out. A page runs to many megabytes: ASCII is copied straight, and
// only the other characters go through the code page.
void AppendPageBytes(QByteArray& out, const QString& l, qsizetype& nuls)
{
    const char16_t* u = reinterpret_cast<const char16_t*>(l.constData());
    const qsizetype size = l.size();
    qsizetype at = out.size();
    // Room for one byte per character and the line end. That is enough until a character reference
    // is written, which makes more room itself; the last resize cuts the rest off.
    out.resize(at + size + 2);
    char* p = out.data();
    for (qsizetype i = 0; i < size; ++i) {
        // runs of ASCII eight characters at a time
        while (i + 8 <= size) {
            std::uint64_t a, b;
            std::memcpy(&a, u + i, sizeof a);
            std::memcpy(&b, u + i + 4, sizeof b);
            // A unit of 80 hex or more or a zero among the eight sends the loop to the single
            // steps below. These deal with one character, after which blocks of eight are tried
            // again.
            if (((a | b) & 0xFF80FF80FF80FF80ULL) || HasZeroUnit(a) || HasZeroUnit(b))
                break;
            for (int k = 0; k < 8; ++k)
                p[at + k] = char(u[i + k]);
            at += 8;
            i += 8;
        }
        if (i == size)
            break;
        const char16_t ch = u[i];
        if (ch == 0) {
            ++nuls;
            continue;
        }
        if (ch < 0x80) {
            p[at++] = char(ch);
            continue;
        }
        // Left out without being counted; nuls stands for the U+0000 alone.
        if (ch <= 0x9F)
            continue;
        const int b = UnicodeToCp1252(ch);
        if (b >= 0) {
            p[at++] = char(b);
            continue;
        }
        uint cp = ch;
        // A surrogate pair is one character and becomes one reference: U+1F600 is written as
        // number 128512. The extra step of i takes the second half with it.
        if (QChar::isHighSurrogate(ch) && i + 1 < size && QChar::isLowSurrogate(u[i + 1])) {
            cp = QChar::surrogateToUcs4(ch, u[i + 1]);
            ++i;
        }
        const QByteArray ref = "&#" + QByteArray::number(cp) + ';';
        // the reference is longer than the character; room for the rest of the line too
        out.resize(std::max(out.size(), at + ref.size() + (size - i) + 2));
        // The resize may have moved the buffer, so the pointer is fetched again before it is used.
        p = out.data();
        std::memcpy(p + at, ref.constData(), std::size_t(ref.size()));
        at += ref.size();
    }
    p[at++] = '\r';
    p[at++] = '\n';
    out.resize(at);
}

// Converts the lines in order and adds what was left out to nuls. One byte per character is
// reserved, and references can make the result longer than that.
QByteArray PageBytes(const QStringList& lines, qsizetype& nuls)
{
    qsizetype n = 0;
    for (const QString& l : lines)
        n += l.size() + 2;
    QByteArray out;
    out.reserve(n);
    for (const QString& l : lines)
        AppendPageBytes(out, l, nuls);
    return out;
}

} // namespace

// The page as it goes to its file: each line (or block of lines) with its CR LF, as 8-bit bytes
// in pieces of about a megabyte. A failed write is kept and reported when the page is committed,
// as a failed write of the whole page is.
struct TMarvexQuery::THtmlStream {
    static constexpr qsizetype kPiece = qsizetype(1) << 20;
    explicit THtmlStream(const QString& path) : File(path)
    {
        // QSaveFile writes to a temporary file and puts it in place of the target on commit, so a
        // page given up half-way leaves an earlier file as it was. A failed open makes Add do
        // nothing and shows as a failed Commit.
        Ok = File.open(QIODevice::WriteOnly);
        // Twice the piece size, since a piece is written out after it passes the limit: the line
        // that takes it over still fits without a new allocation, as long as it is no longer than
        // a piece.
        Piece.reserve(2 * kPiece);
    }
    void Add(const QString& line)
    {
        if (!Ok)
            return;
        if (!Started) {
            // the page's head comes first: it names the 8-bit charset of the file
            Started = true;
            AppendPageBytes(Piece, WithCharsetMeta(line, QStringLiteral("windows-1252")), Nuls);
        } else {
            AppendPageBytes(Piece, line, Nuls);
        }
        if (Piece.size() >= kPiece)
            Flush();
    }
    // Bytes written in place at the end of the piece (none once a write failed), then Filled.
    QByteArray* Bytes() { return Ok ? &Piece : nullptr; }
    // To be called after writing through Bytes, which bypasses the size check in Add. Without it
    // the piece would grow until the commit.
    void Filled()
    {
        if (Piece.size() >= kPiece)
            Flush();
    }
    void Flush()
    {
        // Once Ok is false no more is written, and the piece is emptied either way so that it does
        // not pile up after a failure.
        if (Ok && !Piece.isEmpty())
            Ok = File.write(Piece) == Piece.size();
        Piece.resize(0);
    }
    // Writes the last piece first. If one write failed, the commit is not even tried and the
    // target file stays untouched.
    bool Commit()
    {
        Flush();
        return Ok && File.commit();
    }
    QSaveFile File;
    QByteArray Piece;
    bool Ok = false;
    bool Started = false;
    qsizetype Nuls = 0; // U+0000 left out of the page
};

QString TMarvexQuery::WithCharsetMeta(const QString& page, const QString& charset)
{
    // The tag goes right behind the six characters of the head tag. A page without that tag, or
    // with "charset=" anywhere in it, is returned as it came, so a second call adds nothing.
    const qsizetype head = page.indexOf(QLatin1String("<head>"), 0, Qt::CaseInsensitive);
    if (head < 0 || page.contains(QLatin1String("charset="), Qt::CaseInsensitive))
        return page;
    QString out = page;
    out.insert(head + 6, QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=") + charset
                             + QStringLiteral("\">"));
    return out;
}

namespace {

// The value of the character references and the markup of a cell's HTML.
QString PageCellValue(QStringView html)
{
    // A cell that is nothing but a non-breaking blank is how CopyNewValuesToHTML writes an empty
    // value, so it reads back as empty. Inside a longer text the same reference becomes an
    // ordinary blank.
    if (html == u"&nbsp;")
        return QString();
    QString out;
    out.reserve(html.size());
    const qsizetype n = html.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = html[i];
        if (c == u'<') {
            // A "<" that no ">" follows is not a tag; the rest of the cell is taken as text.
            const qsizetype end = html.indexOf(u'>', i);
            if (end < 0) {
                out += html.mid(i);
                break;
            }
            const QStringView tag = html.mid(i + 1, end - i - 1).trimmed();
            // A line break in its forms br, br/ and br with attributes becomes a line feed. The
            // third character is checked so that a longer tag name beginning with br does not
            // count. Other tags are dropped and their content stays.
            if (tag.startsWith(QLatin1String("br"), Qt::CaseInsensitive)
                && (tag.size() == 2 || tag[2] == u'/' || tag[2].isSpace()))
                out += u'\n';
            i = end;
            continue;
        }
        if (c == u'&') {
            const qsizetype end = html.indexOf(u';', i);
            // The semicolon has to come within ten characters after the ampersand and a name must
            // lie between them; otherwise the ampersand is ordinary text, as in "R&D; sales" where
            // the name is unknown.
            if (end > i + 1 && end - i <= 10) {
                const QStringView name = html.mid(i + 1, end - i - 1);
                char32_t code = 0;
                if (name.startsWith(u'#')) {
                    bool ok = false;
                    // Both the hexadecimal and the decimal form are read: x41 and 65 are each the
                    // letter A. Zero, numbers above 10FFFF and unreadable ones leave code at 0,
                    // and the reference is then copied character by character.
                    const uint v = name.size() > 1 && (name[1] == u'x' || name[1] == u'X') ? name.mid(2).toUInt(&ok, 16)
                                                                                             : name.mid(1).toUInt(&ok, 10);
                    code = ok && v > 0 && v <= 0x10FFFF ? char32_t(v) : 0;
                } else if (name == u"lt") {
                    code = u'<';
                } else if (name == u"gt") {
                    code = u'>';
                } else if (name == u"amp") {
                    code = u'&';
                } else if (name == u"quot") {
                    code = u'"';
                } else if (name == u"apos") {
                    code = u'\'';
                } else if (name == u"nbsp") {
                    code = u' ';
                }
                if (code) {
                    out += QString::fromUcs4(&code, 1);
                    i = end;
                    continue;
                }
            }
        }
        out += c;
    }
    return out;
}

} // namespace

// Reads a finished page back into rows of cell values, in page order, heading and total rows
// included. valueRows, when given, gets one flag per row appended, so the caller should pass an
// empty list to keep the two in step.
QList<QStringList> TMarvexQuery::PageTableRows(const QString& page, QList<bool>* valueRows)
{
    // The content is matched up to the nearest closing tag, so a table inside a cell would end its
    // row early. The expressions are static and compiled once.
    static const QRegularExpression tr(QStringLiteral("<tr\\b([^>]*)>(.*?)</tr>"),
                                       QRegularExpression::CaseInsensitiveOption
                                           | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression td(QStringLiteral("<t[dh]\\b([^>]*)>(.*?)</t[dh]>"),
                                       QRegularExpression::CaseInsensitiveOption
                                           | QRegularExpression::DotMatchesEverythingOption);
    QList<QStringList> rows;
    for (auto r = tr.globalMatch(page); r.hasNext();) {
        const QRegularExpressionMatch rm = r.next();
        const QString row = rm.captured(2);
        QStringList cells;
        // A row of data is told by its markup: its tr has no align, as the heading row has, and
        // each of its cells carries a width and a text-align, as CopyNewValuesToHTML writes them.
        // Sub-total and advance cells have no width. A change to that cell markup has to be
        // followed here.
        bool values = !rm.capturedView(1).contains(QLatin1String("align="), Qt::CaseInsensitive);
        for (auto c = td.globalMatch(row); c.hasNext();) {
            const QRegularExpressionMatch cm = c.next();
            const QStringView open = cm.capturedView(1);
            values = values && open.contains(QLatin1String("width=\"")) && open.contains(QLatin1String("text-align:"));
            cells << PageCellValue(cm.capturedView(2));
        }
        rows << cells;
        // The grand total's numbers are read as a value row's, whatever the display groups with.
        if (valueRows)
            valueRows->append((values || IsGrandTotalRow(cells)) && !cells.isEmpty());
    }
    return rows;
}

// Describes how the page shows numbers and dates, for a reader that turns its cells back into
// values. Separators that are not set fall back to point and comma, the same defaults the page
// itself is made with.
TSheetNumbers TMarvexQuery::ShownNumbers() const
{
    TSheetNumbers n;
    const TGeneralFunctions& g = gf();
    n.DecimalMark = g.LocDecimalSeparator.isEmpty() ? QStringLiteral(".") : g.LocDecimalSeparator;
    n.GroupMark = g.LocThousandSeparator.isEmpty() ? QStringLiteral(",") : g.LocThousandSeparator;
    // The dates as the rows show them: in the process's form, which reads them back.
    n.DateMarks = FormatSettings();
    // With a pivot no column types are given, and both lists stay empty.
    if (pivot >= 0)
        return n;
    // Hidden columns have no cell in the page, so they are left out and entry n of both lists
    // belongs to the n-th cell of a row. A column beyond the end of ColTypes is neither number nor
    // date.
    for (std::size_t i = 0; i < Cols.size(); ++i)
        if (!Cols[i]->hidden) {
            const QChar type = qsizetype(i) < ColTypes.size() ? ColTypes.at(qsizetype(i)) : QChar();
            n.NumericColumns << (type == u'N');
            n.DateColumns << (type == u'D');
        }
    return n;
}

// The label is compared as a whole cell and in this spelling; DisplayGrandTotalHTML writes it, and
// the two must stay the same.
bool TMarvexQuery::IsGrandTotalRow(const QStringList& cells)
{
    return cells.contains(QStringLiteral("Grand Total"));
}

// There has to be an open stream: the pointer is used without a test.
void TMarvexQuery::StreamHtml(const QString& Line)
{
    FHtmlStream->Add(Line);
}

void TMarvexQuery::HtmlLog(const QString& routine, const QString& message) const
{
    if (!QvProvider)
        return;
    TGeneralFunctions& g = gf();
    if (g.DoDebug)
        g.DoDebug->Log(QStringLiteral("\\uMarvexQuery\\") + routine + QStringLiteral(" - ") + message);
}

// Switches colchar first and then picks the colour for the new value, so the caller gets the
// colour of the row it is about to write. A run that starts with an empty colchar begins with the
// odd colour.
void TMarvexQuery::FlipHtmlRow(QString& colour)
{
    colchar = colchar == QLatin1String("o") ? QStringLiteral("e") : QStringLiteral("o");
    colour = colchar == QLatin1String("e") ? HtmlEvenRowColor : HtmlOddRowColor;
}

void TMarvexQuery::AddHtmlBlock(const QString& Block)
{
    if (FHtmlStream) {
        FHtmlStream->Add(Block);
        return;
    }
    // Elements are kept to a few megabytes; a new one is reserved once, so a page of many rows
    // costs a few large allocations instead of one per row.
    constexpr qsizetype kElement = qsizetype(1) << 20;
    // A block joins the last element just when that element was begun here and nothing has been
    // appended to HTML since; otherwise the order of the page would change. The 2 is the CR LF
    // between the blocks, for the closing one is added by Joined or by the file's writer.
    if (HtmlBlockAt >= 0 && HtmlBlockAt == HTML.size() - 1 && HTML[HtmlBlockAt].size() + Block.size() + 2 <= kElement) {
        QString& e = HTML[HtmlBlockAt];
        e += QLatin1String("\r\n");
        e += Block;
        return;
    }
    QString e;
    e.reserve(std::max(kElement, Block.size()));
    e += Block;
    HTML.append(std::move(e));
    HtmlBlockAt = int(HTML.size()) - 1;
}

// Moves the data row still held in rowdataHtml into the page. Whatever is to stand below that row,
// such as a caption or sub-total row, has to call this before it adds its own lines.
void TMarvexQuery::MoveHtmlBlock()
{
    if (rowdataHtml.isEmpty())
        return;
    AddHtmlBlock(rowdataHtml);
    rowdataHtml.resize(0); // keeps its room for the next row
}

QString TMarvexQuery::GetHtmlNumberId(const QString& Value) const
{
    QString id;
    AppendHtmlNumberId(id, Value);
    return id;
}

// Builds the id that ties a cell to its number format in the page head. With the usual separators
// "1,234.50" gives xc2dec and "(1,234.50)" gives xcb2dec. Nothing checks that the text is a
// number: "abc" gets x0dec. A blank text gets no id. PutAsciiNumberId has to give the same result
// for plain ASCII.
void TMarvexQuery::AppendHtmlNumberId(QString& out, const QString& Value) const
{
    // blank: only a text that starts with a blank can be all blanks
    if (Value.isEmpty() || (Value.front().isSpace() && Value.trimmed().isEmpty()))
        return;
    const TGeneralFunctions& g = gf();
    static const QString comma = QStringLiteral(","), point = QStringLiteral(".");
    const QString& T = g.LocThousandSeparator.isEmpty() ? comma : g.LocThousandSeparator;
    const QString& D = g.LocDecimalSeparator.isEmpty() ? point : g.LocDecimalSeparator;
    const bool grouped = Value.contains(T);
    // without a separator in the text there is nothing to remove before the test
    const bool bracket = grouped ? g.RemoveSeparator(Value).startsWith(u'(') : Value.startsWith(u'(');
    out += QLatin1String(" id=x");
    if (grouped)
        out += u'c';
    if (bracket)
        out += u'b';
    const int p = int(Value.indexOf(D)) + 1;
    int N = 0;
    // The characters after the first decimal separator are counted, less the closing bracket: in
    // "(1,234.50)" three follow the point and N becomes 2.
    if (p > 0) {
        N = int(Value.size()) - p;
        if (N > 0 && bracket)
            --N;
    }
    // N is never negative: p is at most the size
    char16_t digits[12];
    int at = 12;
    // The digits are filled in from the end of the buffer. The test comes last so that 0 decimals
    // still gives one digit.
    do {
        digits[--at] = char16_t(u'0' + N % 10);
        N /= 10;
    } while (N > 0);
    out.append(reinterpret_cast<const QChar*>(digits + at), 12 - at);
    out += QLatin1String("dec ");
}

namespace {

// The texts of a column's data cells; they depend only on its colour, size, type and font
// flags, so every row of a column takes them from its memo, built again when those change.
// A column without a style of its own gets black ("ClBlack") the first time.
TColData::THtmlStyleMemo& HtmlStyleOf(TColData& c, bool noStyle)
{
    // The default is written into the column itself, so later calls find a colour there and the
    // comparison with the memo below holds.
    if (noStyle && c.fontcolor.isEmpty())
        c.fontcolor = QStringLiteral("ClBlack");
    TColData::THtmlStyleMemo& m = c.HtmlStyleMemo;
    // The texts are built again when colour, size or type differ from those they were made from. A
    // new property that goes into Style must be added to this test, or cells would keep the old
    // look.
    if (!m.Valid || m.FromSize != c.fontsize || m.FromColour != c.fontcolor || m.FromType != c.datatype) {
        m.FromColour = c.fontcolor;
        m.FromSize = c.fontsize;
        m.FromType = c.datatype;
        // A colour name with the prefix cl loses it for the page: "ClBlack" is written as "Black".
        // Another text is used unchanged.
        m.Colour = QStringView(c.fontcolor).left(2).compare(QLatin1String("cl"), Qt::CaseInsensitive) == 0 ? c.fontcolor.mid(2)
                                                                                                           : c.fontcolor;
        m.Size = c.fontsize != 0 ? QString::number(c.fontsize) : QString();
        const QString align = c.datatype == QLatin1String("n") ? QStringLiteral("right") : QStringLiteral("left");
        m.Style = QStringLiteral("style = \"font-family :Tahoma;color:") + m.Colour + QStringLiteral(";font-size:") + m.Size
                  + QStringLiteral("pt;text-align:") + align + QStringLiteral("\" ");
        // Unlike Style this text also closes the td tag with its last character, so the code that
        // writes number cells adds no ">" of its own.
        m.NumberStyle = QStringLiteral("style = \"font-family :Tahoma;color:") + m.Colour + QStringLiteral(";font-size:") + m.Size
                        + QStringLiteral("pt;text-align:right\">");
        m.Valid = true;
    }
    // The four font flags are packed into one number for a single comparison. Bold and italic give
    // 1 + 8 = 9, with b and i opened in that order and closed as i, then b.
    const int flags = (c.fontbold ? 1 : 0) | (c.fontstrike ? 2 : 0) | (c.fontunderline ? 4 : 0) | (c.fontitalic ? 8 : 0);
    if (m.FromFlags != flags) {
        m.FromFlags = flags;
        // opened in this order and closed the other way round
        m.Open = QString(c.fontbold ? QStringLiteral("<b>") : QString()) + (c.fontstrike ? QStringLiteral("<s>") : QString())
                 + (c.fontunderline ? QStringLiteral("<u>") : QString()) + (c.fontitalic ? QStringLiteral("<i>") : QString());
        m.Close = QString(c.fontitalic ? QStringLiteral("</i>") : QString()) + (c.fontunderline ? QStringLiteral("</u>") : QString())
                  + (c.fontstrike ? QStringLiteral("</s>") : QString()) + (c.fontbold ? QStringLiteral("</b>") : QString());
    }
    return m;
}

// The width as text, converted again when the width changes. The reference points into the
// column's memo, so it is good for as long as the column lives and its width stays.
const QString& HtmlWidthText(TColData& c)
{
    TColData::THtmlStyleMemo& m = c.HtmlStyleMemo;
    if (!m.WidthValid || m.FromWidth != c.width) {
        m.WidthValid = true;
        m.FromWidth = c.width;
        m.Width = QString::number(c.width);
    }
    return m.Width;
}

// A column whose cell style needs nothing evaluated: no conditional fonts, no font list.
bool PlainHtmlStyle(const TColData& c)
{
    return !c.cellFont && !c.font.startsWith(u'~');
}

} // namespace

// Fills the shared htmlfont and htmlSStyle members and HtmlFont from the column in ColData; the
// cell writers read them afterwards. ColData must therefore be set before the call, and a later
// call for another column replaces everything. Without a column the texts are left empty.
void TMarvexQuery::SetHtmlCellStyle()
{
    htmlfontcolor.clear();
    htmlfontface.clear();
    htmlfontsize.clear();
    htmlSStyle1.clear();
    htmlSStyle2.clear();
    htmlfontstyle.clear();
    if (!ColData)
        return;
    TColData& c = *ColData;
    // The result of GetTextStyle is used just to see whether the column has a style of its own. If
    // not, HtmlStyleOf may give it the default colour.
    const TColData::THtmlStyleMemo& m = HtmlStyleOf(c, GetTextStyle(c).isEmpty());
    htmlfontcolor = m.Colour;
    htmlfontface = QStringLiteral("Tahoma");
    htmlfontsize = m.Size;
    htmlSStyle1 = m.Open;
    htmlSStyle2 = m.Close;
    HtmlFont.Bold = c.fontbold;
    HtmlFont.StrikeOut = c.fontstrike;
    HtmlFont.Underline = c.fontunderline;
    HtmlFont.Italic = c.fontitalic;
    HtmlDATAAlignMent = c.datatype == QLatin1String("n") ? QStringLiteral("right") : QStringLiteral("left");
    htmlfontstyle = m.Style;
    HtmlFont.Name = htmlfontface;
    // A column without a font size leaves the size HtmlFont had, which the text measuring then
    // goes on using.
    if (!htmlfontsize.isEmpty())
        HtmlFont.Size = c.fontsize;
}

namespace {

// Sets the look of a heading cell in the same members that SetHtmlCellStyle fills for data cells.
// A heading therefore has to be written before the next data cell is styled, and the other way
// round.
void HeadingStyle(TMarvexQuery& q, const QString& align)
{
    q.htmlfontsize = QStringLiteral("11");
    q.htmlfontstyle = QStringLiteral("style = \"font-family :Tahoma;color:") + HtmlHeadFontColor + QStringLiteral(";font-size:")
                      + q.htmlfontsize + QStringLiteral("px;text-align:") + align + QStringLiteral("\" ");
    q.htmlSStyle1 = QStringLiteral("<b>");
    q.htmlSStyle2 = QStringLiteral("</b>");
}

} // namespace

// Breaks a text into lines and adds it as one cell with a br after each line. Returns the number
// of lines: 0 for a blank text, which still gets its cell, and 0 after an error, which is traced.
int TMarvexQuery::AddHtmlWrappedCell(QString Text, int Width, bool Evaluate)
{
    try {
        // Comes first because the measuring below uses HtmlFont, which this call sets from the
        // column.
        SetHtmlCellStyle();
        auto measure = [this](const QString& t) {
            // Without a measuring function the width is estimated as the number of characters
            // times a fixed character width.
            return HtmlTextWidth ? HtmlTextWidth(HtmlFont, t) : int(t.size()) * TStringGridData::FixedCharWidth;
        };
        if (Evaluate && ColData)
            Text = EvaluateDisplayExpression(ColData->displayexprn);
        QString R;
        int lines = 0;
        while (!Text.trimmed().isEmpty()) {
            if (Width <= 0)
                Width = 150;
            int n = int(Text.size());
            // Shortens the line by one character at a time until it is narrower than Width. If
            // nothing is left, ten characters are taken so that the text gets shorter with each
            // round and the loop ends.
            while (n > 0 && measure(Text.left(n)) >= Width)
                --n;
            if (n == 0)
                n = 10;
            // May take a ~ out of Text, so head and tail are cut after it. A ~ or carriage return
            // still inside head ends the line there, and the part behind it is put back before the
            // tail.
            n = int(WrapBreakPos(Text, n).size());
            QString head = Text.left(n);
            QString tail = Text.mid(n);
            int t = int(head.indexOf(u'~'));
            if (t >= 0) {
                tail = head.mid(t + 1) + tail;
                head = head.left(t);
            }
            t = int(head.indexOf(QChar(13)));
            if (t >= 0) {
                tail = head.mid(t + 1) + tail;
                head = head.left(t);
            }
            n = int(WrapBreakPos(head, n).size());
            R += head.left(n) + QStringLiteral("<br>");
            ++lines;
            Text = head.mid(n, 1000) + tail;
        }
        const QString width = ColData ? QString::number(ColData->width) : QStringLiteral("0");
        QString cell;
        // While CreateColumnsHTML runs, the cell is a heading: centred, bold and in the heading
        // colour. HeadingStyle replaces the column style set at the top, which up to here served
        // the measuring.
        if (IsColumnCreation) {
            HeadingStyle(*this, QStringLiteral("center"));
            cell = QStringLiteral(" <td width=\"") + width + QStringLiteral("\" height=\"") + rowheight + QStringLiteral("\"  ")
                   + htmlfontstyle + QStringLiteral(" ><b>") + R + QStringLiteral("</b></td>");
        } else {
            cell = QStringLiteral(" <td width=\"") + width + QStringLiteral("\" height=\"") + rowheight + QStringLiteral("\" ")
                   + htmlfontstyle + QStringLiteral(" >") + htmlSStyle1 + R + htmlSStyle2 + QStringLiteral("</td>");
        }
        AddRowHtmlLine(cell);
        return lines;
    } catch (const std::exception& e) {
        Trace(QStringLiteral("Error ") + ErrorMessage(e));
        return 0;
    }
}

// Opens the page head and leaves it open; AddHtmlPageHeading adds the closing tag and has to be
// called next. The rules are made with the separators the values are shown with, so that the ids
// of the cells find a matching format.
void TMarvexQuery::AddHtmlHeadStyles()
{
    const TGeneralFunctions& g = gf();
    const QString D = g.LocDecimalSeparator.isEmpty() ? QStringLiteral(".") : g.LocDecimalSeparator;
    const QString T = g.LocThousandSeparator.isEmpty() ? QStringLiteral(",") : g.LocThousandSeparator;
    ReportHeaderHtml.append(QStringLiteral("<html><head> <title>") + QueryCaption
                            + QStringLiteral("</title>  <style type=\"text/css\"> ") + NumberFormatRules(D, T)
                            + QStringLiteral(" table.myborder { border:1px solid blue;}</style>"));
}

void TMarvexQuery::AddHtmlPageHeading()
{
    ReportHeaderHtml.append(QStringLiteral("</head>"));
    // With a pivot the page runs InsertTableCellsForPivot when it is loaded. CloseHtmlPage writes
    // that script under the same condition, and the two must go together.
    const QString body = pivot < 0 ? QStringLiteral("<body>") : QStringLiteral("<body onload=\"InsertTableCellsForPivot()\">");
    ReportHeaderHtml.append(body);
    ReportHeaderHtml.append(QStringLiteral("<center><h3><font color=\"Blue\"><u>") + QueryCaption
                            + QStringLiteral("</u></font></h3></center>"));
    QString A = ChildText(XMaster, QStringLiteral("b36")).toLower().trimmed();
    if (A.isEmpty())
        A = QStringLiteral("center");
    struct TLine {
        const char* code;
        const char* open;
        const char* close;
    };
    // The tag name of the alignment is put in between: open starts behind it and close stops
    // before it. With "center" a title becomes a center element around an h4, and b36 can name
    // another tag instead. Titles without a text are left out.
    const TLine lines[] = {{"b9", "><h4><font color=\"Orange\">", "</font><font color=\"white\" >.</font></h4></"},
                           {"b10", "><h5><font color=\"Blue\">", "</font><font color=\"white\" >.</font></h5></"},
                           {"b11", "><h6><font color=\"Orange\">", "</font><font color=\"white\" >.</font></h6></"}};
    for (const TLine& l : lines) {
        QString text = ChildText(XMaster, QString::fromLatin1(l.code));
        if (text.isEmpty())
            continue;
        if (text.contains(u'{') && text.contains(u'}'))
            text = RePlaceCaptionHtml(QStringLiteral("headercaption"), text);
        ReportHeaderHtml.append(QStringLiteral("<") + A + QString::fromLatin1(l.open) + text + QString::fromLatin1(l.close) + A
                                + QStringLiteral(">"));
    }
    ReportHeaderHtml.append(body);
}

// Starts a page: resets what the last run left, fills the lists for the page head and the column
// heads and prepares the filter. The rows are added to HTML afterwards, and FinishHtmlPage puts
// the parts in order. When the page is streamed, the heads go to the file here instead.
void TMarvexQuery::CreateColumnsHTML()
{
    Trace(QStringLiteral("Creating Columns"));
    IsColumnCreation = true;
    // A stream left from a run that did not finish is dropped without a commit, so its file is not
    // put in place.
    FHtmlStream.reset();
    int C = 1;
    TotPivotRows = ActiveRow = LastActiveRow = FirstVisibleColNo = 0;
    OldValues.clear();
    AlignmentList.clear();
    HiColData.clear();
    RunningTotals.clear();
    HTML.clear();
    // Goes with clearing HTML: an old index could match the new list and join a block to an
    // element that is no block.
    HtmlBlockAt = -1;
    ReportHeaderHtml.clear();
    ReportColHtml.clear();
    ReportGrpHeadHtml.clear();
    rowdataHtml.clear();
    rfixedrow = 1;
    AddHtmlHeadStyles();
    AddHtmlPageHeading();
    int W = 0;
    for (const auto& c : Cols)
        W += c->width > 0 ? c->width : 150;
    // With a pivot the table is opened by AddHtmlGroupHeading instead, whose row stands above this
    // one in the finished page.
    if (pivot == -1)
        ReportColHtml.append(QStringLiteral(" <table id=\"viewtable\" border=\"1\" width =") + QString::number(W)
                             + QStringLiteral(" align=center class=myborder>"));
    ReportColHtml.append(QStringLiteral("<tr align=center bgcolor = \"") + HtmlHeadColor + QStringLiteral("\" >"));
    int L = 1, G = 0;
    for (const auto& c : Cols) {
        L = std::max(L, 1 + int(c->ColumnHeading.count(u'~')));
        if (c->groupno > 0)
            ++G;
    }
    rfixedrow = std::max(1, L);
    if (G > 0)
        ++rfixedrow;
    // A pivot gets a heading row above the captions even without groups, so rfixedrow is at least
    // 2 and FinishHtmlPage adds the group heading that opens the table.
    if (pivot >= 0 && G == 0)
        ++rfixedrow;
    for (const auto& cp : Cols) {
        TColData& c = *cp;
        ColData = &c;
        AlignmentList.append(c.alignment);
        HiColData.append(QString());
        // C is the column's 1-based place among all columns, hidden ones included; that is why it
        // is counted on before the hidden ones are skipped.
        if (c.RunningTotal)
            RunningTotals.append(QString::number(C));
        const QString caption = c.ColumnHeading.contains(u'{') ? RePlaceCaptionHtml(QStringLiteral("columncaption"), c.ColumnHeading)
                                                                : c.ColumnHeading;
        ++C;
        if (c.hidden)
            continue;
        HeadingStyle(*this, QStringLiteral("center"));
        // The wrapped cell is collected in rowdataHtml, the buffer of the data rows. It is moved
        // to the column heads and the buffer emptied, or the first data row would find a heading
        // cell waiting in it.
        if (rfixedrow > 1 && WordWrap && caption.contains(u'~')) {
            AddHtmlWrappedCell(caption, c.width, false);
            if (!rowdataHtml.isEmpty()) {
                ReportColHtml.append(rowdataHtml);
                rowdataHtml.resize(0);
            }
        } else {
            ReportColHtml.append(QStringLiteral(" <td width=\"") + QString::number(c.width) + QStringLiteral("\" height=\"") + rowheight
                                 + QStringLiteral("\" ") + htmlfontstyle + QStringLiteral(" >") + htmlSStyle1
                                 + (rfixedrow == 1 ? caption.trimmed() : caption) + htmlSStyle2 + QStringLiteral("</td>"));
        }
    }
    FilterExprn = -1;
    const QString a31 = ChildText(XMaster, QStringLiteral("a31"));
    if (!a31.trimmed().isEmpty())
        FilterExprn = parser->Prepare(a31);
    // With a pivot the heading row stays open, because AddColHTML appends a cell for each column
    // that turns up while the rows arrive. FinishHtmlPage closes it.
    if (pivot < 0)
        ReportColHtml.append(QStringLiteral("</tr>"));
    IsColumnCreation = false;
    // Without pivot columns the head is complete now and the rows can follow it into the file.
    if (StreamHtmlFile && SaveHtmlFile && !ToSaveHtmlInTable && pivot < 0) {
        FHtmlStream = std::make_shared<THtmlStream>(htmlFilePath);
        FHtmlStream->Add(Joined(ReportHeaderHtml));
        FHtmlStream->Add(Joined(ReportColHtml));
    }
}

// Adds the heading cell of the column last appended to Cols. It goes to the end of ReportColHtml,
// which works because a pivot's heading row is still open; a streamed page, whose heads are
// already in the file, has no pivot.
void TMarvexQuery::AddColHTML()
{
    if (Cols.empty())
        return;
    ColData = Cols.back().get();
    const TColData& c = *ColData;
    htmlfontsize = QStringLiteral("11");
    htmlfontstyle = QStringLiteral("style = \"font-family :Tahoma;color:") + HtmlHeadFontColor
                    + QStringLiteral(";font-size:11px;text-align:") + HtmlDATAAlignMent + QStringLiteral("\" ");
    htmlSStyle1 = QStringLiteral("<b>");
    htmlSStyle2 = QStringLiteral("</b>");
    ReportColHtml.append(QStringLiteral(" <td width=\"") + QString::number(c.width) + QStringLiteral("\" height=\"") + rowheight
                         + QStringLiteral("\" ") + htmlfontstyle + QStringLiteral(" ><b>") + c.ColumnHeading.trimmed()
                         + QStringLiteral("</b></td>"));
}

// Writes the row above the captions and opens the table. Neighbouring columns of one group share a
// cell. For group numbers 0, 0, 1, 1, 2 there is an empty cell for the first two columns, then a
// cell over two columns and one over a single column.
void TMarvexQuery::AddHtmlGroupHeading()
{
    ReportGrpHeadHtml.append(QStringLiteral(" <table id=\"viewtable\" border=\"1\" width = auto align=center class=myborder>"));
    ReportGrpHeadHtml.append(QStringLiteral("<tr align=center bgcolor = \"") + HtmlHeadColor + QStringLiteral("\" >"));
    HeadingStyle(*this, QStringLiteral("center"));
    int S = 0;
    bool leading = false;
    int runGroup = 0, K = 0;
    QString runCaption;
    // Ends the run of columns in hand, if there is one, and starts counting anew. It is called
    // when the group changes, when a column without a group follows, and once after the loop for
    // the last run.
    auto flush = [&] {
        if (runGroup > 0)
            ReportGrpHeadHtml.append(QStringLiteral(" <td colspan=\"") + QString::number(K) + QStringLiteral("\" height=\"") + rowheight
                                     + QStringLiteral("\" ") + htmlfontstyle + QStringLiteral(" ><b>") + runCaption
                                     + QStringLiteral("</b></td>"));
        runGroup = 0;
        K = 0;
    };
    for (const auto& cp : Cols) {
        const TColData& c = *cp;
        if (c.groupno <= 0) {
            // S counts the visible columns before the first group. Columns without a group further
            // right end the run but add no cell.
            if (!leading && !c.hidden)
                ++S;
            if (leading)
                flush();
            continue;
        }
        if (!leading) {
            ReportGrpHeadHtml.append(QStringLiteral(" <td span=\"") + QString::number(S) + QStringLiteral("\" height=\"") + rowheight
                                     + QStringLiteral("\" ") + htmlfontstyle + QStringLiteral(" ><b></b></td>"));
            leading = true;
        }
        if (c.groupno != runGroup) {
            flush();
            runGroup = c.groupno;
            // The caption comes from the first column of a run, hidden or not; the headings of the
            // others in the run are not looked at.
            runCaption = RePlaceCaptionHtml(QStringLiteral("groupcaption"), c.groupheading);
            ColData = cp.get();
        }
        // Hidden columns have no cell in the rows below, so they must not widen the group's cell
        // either.
        if (!c.hidden)
            ++K;
    }
    flush();
    ReportGrpHeadHtml.append(QStringLiteral("</tr>"));
}

// Ends the table and the page. In between come the pivot script and the report footer, a second
// table that needs the first one closed.
void TMarvexQuery::CloseHtmlPage()
{
    AddHtmlLine(QStringLiteral(" </table>"));
    // Rows written before a later pivot column appeared have fewer cells than newer ones. The
    // script appends empty cells to the rows after the first until they have as many as the
    // table's first row.
    if (pivot >= 0)
        AddHtmlLine(QStringLiteral(
            "<script> function InsertTableCellsForPivot() {  var text = \"\"; \tvar i,totaltdlength,trlength,tdlength,Celltobeinsert; "
            "\ttotaltdlength = document.getElementById('viewtable').rows[0].cells.length; "
            "\ttrlength = document.getElementById(\"viewtable\").getElementsByTagName(\"tr\").length; "
            "\tfor (i = 1; i < trlength; i++) \t{ \t\tvar row = document.getElementById('viewtable').rows[i]; "
            "\t\ttdlength = row.cells.length; \t\twhile (tdlength < totaltdlength) \t\t{         Celltobeinsert = tdlength;  "
            "        row.insertCell(Celltobeinsert);          tdlength = row.cells.length; \t\t} \t} } </script> "));
    AddHtmlReportFooter();
    AddHtmlLine(QStringLiteral("</body>"));
    AddHtmlLine(QStringLiteral("</html>"));
}

// The footer is a table of its own, as wide as the columns together, with the texts b15 and b16
// aligned as b37 says (centred if it is empty). With b35 "true" the user name and the database
// server's time follow.
void TMarvexQuery::AddHtmlReportFooter()
{
    QString FA = ChildText(XMaster, QStringLiteral("b37")).toLower().trimmed();
    if (FA.isEmpty())
        FA = QStringLiteral("center");
    const QString F1 = ChildText(XMaster, QStringLiteral("b15"));
    const QString F2 = ChildText(XMaster, QStringLiteral("b16"));
    int W = 0;
    for (const auto& c : Cols)
        W += c->width;
    const QString w = QString::number(W);
    AddHtmlLine(QStringLiteral("<table align=\"center\" border=\"0\" width=\"") + w + QStringLiteral("\" height=\"0\" >"));
    AddHtmlLine(QStringLiteral("<tr><td align=\"") + FA + QStringLiteral("\" width=\"") + w
                + QStringLiteral("\" height=\"24\"><h4><font color=\"Orange\">") + F1 + QStringLiteral("</font></h4></td></tr>"));
    AddHtmlLine(QStringLiteral("<tr><td align=\"") + FA + QStringLiteral("\" width=\"") + w
                + QStringLiteral("\" height=\"24\"><h5><font color=\"Blue\">") + F2 + QStringLiteral("</font></h5></td></tr>"));
    if (ChildText(XMaster, QStringLiteral("b35")).toLower() == QLatin1String("true")) {
        const QString U = gf().username + QStringLiteral(" ") + DateTimeToStr(QvProvider->dbm->GetServerDateTime());
        AddHtmlLine(QStringLiteral("<tr><td align=\"left\" width=\"") + w
                    + QStringLiteral("\" height=\"24\"><h5 align = \"Left\"><font color=\"Blue\">") + U
                    + QStringLiteral("</font></h5></td></tr>"));
    }
    AddHtmlLine(QStringLiteral("</table>"));
}

// Called once the rows are done. A streamed page needs just its end and the commit; otherwise the
// heads are put before the rows and the page is stored in the table, written to its file, or left
// in HTML for the caller. The table comes before the file when both are asked for.
void TMarvexQuery::FinishHtmlPage()
{
    CloseHtmlPage();
    if (FHtmlStream) {
        // The stream is taken out of the member before the commit, so that a commit that throws
        // leaves no open stream behind for the next run.
        const std::shared_ptr<THtmlStream> s = std::move(FHtmlStream);
        CommitHtmlFile(*s);
        return;
    }
    if (pivot >= 0)
        ReportColHtml.append(QStringLiteral("</tr>"));
    // The parts are put in front one by one, so the last inserted stands first: page head, group
    // heading, column heads, rows. Another order of these steps would mix up the page.
    HTML.insert(0, Joined(ReportColHtml));
    if (pivot >= 0 && rfixedrow > 1) {
        AddHtmlGroupHeading();
        HTML.insert(0, Joined(ReportGrpHeadHtml));
    }
    HTML.insert(0, Joined(ReportHeaderHtml));
    if (ToSaveHtmlInTable)
        SaveHtmlCodeInTable();
    else if (SaveHtmlFile)
        WriteHtmlFile();
}

void TMarvexQuery::WriteHtmlFile()
{
    // The bytes go out in pieces: the page is not held twice in memory.
    THtmlStream s(htmlFilePath);
    // The first element is the page head inserted by FinishHtmlPage. The stream adds the charset
    // tag to the first text it gets, so this order is needed for the file to name its charset.
    for (const QString& e : std::as_const(HTML))
        s.Add(e);
    CommitHtmlFile(s);
}

// The one place where a failed write, of a streamed or a whole page, becomes an error: it is
// logged and raised as EQvError with the file's own message. The characters left out are traced
// after a successful commit.
void TMarvexQuery::CommitHtmlFile(THtmlStream& s)
{
    if (!s.Commit()) {
        const QString msg = QStringLiteral("Unable to write the page to ") + htmlFilePath + QStringLiteral(": ") + s.File.errorString();
        HtmlLog(QStringLiteral("FinishHtmlPage"), msg);
        throw EQvError(msg);
    }
    TraceNulsLeftOut(htmlFilePath, s.Nuls);
}

void TMarvexQuery::TraceNulsLeftOut(const QString& page, qsizetype nuls) const
{
    if (nuls > 0)
        Trace(QStringLiteral("The page ") + page + QStringLiteral(": ")
              + CharactersLeftOut(nuls, QStringLiteral("U+0000 of its values")));
}

// Stores the finished page in HtmlTableName under its job id, creating the table when it is
// missing. The row is inserted without its page first, and the page is then written into it as a
// memo.
void TMarvexQuery::SaveHtmlCodeInTable()
{
    // A failed store is logged and raised, as a failed file write is: the job must not take the
    // page for stored.
    TDBManager* d = QvProvider->dbm;
    TGeneralFunctions& g = gf();
    bool started = false;
    try {
        // The table name and job id become part of the statement text further down, where the id
        // stands without quotes, so their form is tested before anything else. A job id is 1 to 10
        // digits: "42" passes, "42a" raises an error.
        QvProviderInternal::CheckSqlIdentifier(HtmlTableName, QStringLiteral("table"));
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,10}$"));
        if (!digits.match(HtmlJobId).hasMatch())
            throw EQvError(QStringLiteral("Invalid job id \"") + HtmlJobId + QStringLiteral("\": digits expected"));
        // The columns depend on the database type, and a type without a definition is an error.
        // This comes before the method starts a transaction of its own.
        if (!QvProvider->TableFound(HtmlTableName)) {
            const QString cols = QvProviderDdl::HtmlCodeTableColumns(d->Connection ? d->Connection->DbType : QString());
            if (cols.isEmpty())
                throw EQvError(QStringLiteral("No HTML table for the database type ")
                               + (d->Connection ? d->Connection->DbType : QString()));
            QvProvider->CreateTable(HtmlTableName, cols);
        }
        qsizetype nuls = 0;
        // The page is converted to its bytes and back, so that the table holds the same text as a
        // file would: characters outside Windows-1252 as references, controls left out. The ANSI
        // stream below can then carry it without loss.
        const QString page = FromCp1252(PageBytes(HTML, nuls));
        TraceNulsLeftOut(HtmlTableName + QStringLiteral(" (job ") + HtmlJobId + u')', nuls);
        // Inside a caller's transaction (the report job writes the page with its row's status)
        // the page is part of it; else it is one of its own.
        if (!d->InTransaction()) {
            d->StartTransaction(g.connectionname);
            // Set after the start has succeeded, so a failed start is not rolled back.
            started = true;
        }
        std::unique_ptr<TXDS> x(d->GetXDS(nullptr));
        x->Append(HtmlTableName);
        x->Submit(QStringLiteral("JobId"), HtmlJobId, QStringLiteral("c"));
        x->Submit(QStringLiteral("IviewName"), fQueryName, QStringLiteral("c"));
        x->Post();
        if (!page.isEmpty()) {
            // only the row just inserted has no page yet; earlier pages of the job stay
            TStringStream stm(page, TStreamEncoding::Ansi);
            d->WriteMemo(QStringLiteral("htmlcode"), HtmlTableName,
                         QStringLiteral("JobId = ") + HtmlJobId + QStringLiteral(" and htmlcode is null"), stm, false);
        }
        x->close();
        // A transaction of the caller is neither committed here nor rolled back below; the raised
        // error leaves that decision to the caller.
        if (started)
            d->Commit(g.connectionname);
    } catch (const std::exception& e) {
        if (started) {
            try {
                d->RollBack(g.connectionname);
            } catch (...) {
                // the store's own failure is the one reported
            }
        }
        const QString msg = ErrorMessage(e);
        Trace(QStringLiteral("Error in SaveHtmlCodeInTable : ") + msg);
        HtmlLog(QStringLiteral("SaveHtmlCodeInTable"), msg);
        throw EQvError(msg);
    }
}

// ---- Rows, headings and totals ----------------------------------------------------------------

void TMarvexQuery::CopyNewValuesToHTML()
{
    // The row is built in rowdataHtml and stays there until the next row, a caption, a sub-total
    // or an advance line moves it into the page. This delay lets a pivot row be built again as
    // more of its records arrive. An error is traced and not passed on.
    try {
        QString W;
        if (pivot < 0 || pivotchanged)
            ++TotPivotRows;
        // In a pivot, a record with the key of the one before belongs to the same row, so
        // ActiveRow goes back to that row.
        if (pivot > 0 && !pivotchanged && LastActiveRow != 0)
            ActiveRow = LastActiveRow;
        QString colour;
        FlipHtmlRow(colour);
        // A different row number means the held row is complete and goes to the page. With the
        // same number, a pivot row that has gained values, the held text is dropped and replaced
        // by the one built now.
        if (LastActiveRow != ActiveRow && !rowdataHtml.isEmpty()) {
            AddHtmlBlock(rowdataHtml);
            DispHeadHtml = false;
        }
        rowdataHtml.resize(0);
        rowdataHtml += QLatin1String("<tr bgcolor = \"");
        rowdataHtml += colour;
        rowdataHtml += QLatin1String("\">\r\n");
        htmlSStyle1.clear();
        htmlSStyle2.clear();
        // A cell of a plain style takes its texts from the column's memo; the style state is
        // set once, at the end, for the last cell styled so (as styling every cell leaves it).
        TColData* lastPlain = nullptr;
        struct TLastStyle {
            TMarvexQuery& q;
            TColData*& last;
            ~TLastStyle()
            {
                // Runs when the block is left, by an error too. ColData is switched to that column
                // just for the call and put back, so code after the row finds the column it left
                // there.
                if (!last)
                    return;
                TColData* const current = q.ColData;
                q.ColData = last;
                q.SetHtmlCellStyle();
                q.ColData = current;
            }
        } lastStyle{*this, lastPlain};
        for (int i = 0; i < int(Cols.size()); ++i) {
            TColData& c = *Cols[std::size_t(i)];
            if (c.hidden)
                continue;
            ColData = &c;
            if (c.displayexprn >= 0)
                Trace(c.columnname + QStringLiteral("- evaluating dDisplay expression"));
            const QString nv = i < NewValues.size() ? NewValues[i] : QString();
            QString value;
            const bool numeric = c.datatype == QLatin1String("n");
            if (numeric) {
                // A value made as the fixed form of a number it reads back as (TNumText) is that
                // number, and formatting it again with the same decimals gives the value itself;
                // a text over 20 characters is cut before it is read, and a factor changes it.
                const TNumText* made = std::size_t(i) < FRowNum.size() && FRowNum[std::size_t(i)].FixedDigits == c.decimals
                                               && nv.size() <= 20 && (!c.SetFactor || Factor == 0 || Factor == 1)
                                               && FRowNum[std::size_t(i)].Holds(nv)
                                           ? &FRowNum[std::size_t(i)]
                                           : nullptr;
                double v = 0;
                try {
                    // A value that made vouches for needs no parsing. The others are read from
                    // their text, and one that cannot be read is logged and shown as 0 so that the
                    // row goes on.
                    v = made ? made->Value : LeadingNumber(nv);
                } catch (const std::exception& e) {
                    HtmlLog(QStringLiteral("CopyNewValuesToGrid"), ErrorMessage(e));
                    v = 0;
                }
                if (!(c.ZeroOff && v == 0)) {
                    if (c.SetFactor && Factor != 0)
                        v /= Factor;
                    value = FormatValue(made ? nv : RowFixed(nv, v, c.decimals, c.SetFactor && Factor != 0), c.decimals, c.applycomma);
                    if (c.displayexprn >= 0) {
                        // The variable has to hold the formatted value before the expression runs,
                        // since the expression may read the column by its variable.
                        parser->SetVarValue(c.VIndex, TypeLetter(c.datatype), value);
                        value = EvaluateDisplayExpression(c.displayexprn);
                    }
                    // The number is replaced by the text GetWFString has for it. W is filled when
                    // the last text column written was wkid; if the query has such a column and W
                    // is empty, the cell stays empty.
                    if (c.columnname == QLatin1String("app_desc") && !value.isEmpty())
                        value = WkidFound && W.isEmpty() ? QString() : gf().GetWFString(StrToInt(value));
                }
            } else {
                // A repeated value is shown as an empty cell, except right after a sub-total,
                // where it is written again. W keeps its old value in that case.
                if (c.norepeat && i < OldValues.size() && OldValues[i] == nv && !SubTotalPrinted) {
                    value.clear();
                } else {
                    WordWrap = false;
                    value = nv;
                    W = c.columnname == QLatin1String("wkid") ? value : QString();
                }
            }
            // the style of the column in hand (a display expression may have moved ColData)
            const TColData::THtmlStyleMemo* memo = nullptr;
            if (ColData && PlainHtmlStyle(*ColData)) {
                memo = &HtmlStyleOf(*ColData, true);
                if (!memo->Size.isEmpty())
                    HtmlFont.Size = ColData->fontsize;
                lastPlain = ColData;
            } else {
                SetHtmlCellStyle();
                // SetHtmlCellStyle has just set the whole style state, so at this point nothing is
                // left for the end of the row. A later plain column sets lastPlain again.
                lastPlain = nullptr;
            }
            if (!numeric) {
                // Keeps the longest text of a column, measured before escaping, so that "&" counts
                // as one character. An empty value counts as "W". FastHtmlRow keeps the same
                // record and must stay in step.
                const QString t = value.isEmpty() ? QStringLiteral("W") : value;
                if (i < HiColData.size() && t.size() > HiColData[i].trimmed().size())
                    HiColData[i] = t;
            }
            value = value.isEmpty() ? QStringLiteral("&nbsp;") : HtmlEscape(value);
            // one cell, one line, written straight into the row's block
            rowdataHtml += QLatin1String(" <td ");
            // The id is made from the escaped text, as FastHtmlRow makes it. An empty value is by
            // now a non-breaking blank and gets x0dec.
            AppendHtmlNumberId(rowdataHtml, value);
            const QString& width = HtmlWidthText(c);
            const QString& open = memo ? memo->Open : htmlSStyle1;
            const QString& close = memo ? memo->Close : htmlSStyle2;
            // The number style ends with the ">" of the td tag, while the text style does not and
            // has it added as a part of its own.
            if (numeric) {
                // the style built for ColData (its memo holds it)
                const QString style = ColData ? ColData->HtmlStyleMemo.NumberStyle
                                              : Cat({u"style = \"font-family :", htmlfontface, u";color:", htmlfontcolor,
                                                     u";font-size:", htmlfontsize, u"pt;text-align:right\">"});
                for (const QStringView p : {QStringView(u" width=\""), QStringView(width),
                                            QStringView(u"\" height=\""), QStringView(rowheight), QStringView(u"\"   "),
                                            QStringView(style), QStringView(open), QStringView(value),
                                            QStringView(close), QStringView(u"</td>\r\n")})
                    rowdataHtml.append(p);
            } else {
                for (const QStringView p : {QStringView(u" width=\""), QStringView(width),
                                            QStringView(u"\" height=\""), QStringView(rowheight), QStringView(u"\"   "),
                                            QStringView(memo ? memo->Style : htmlfontstyle), QStringView(u">"), QStringView(open),
                                            QStringView(value), QStringView(close), QStringView(u"</td>\r\n")})
                    rowdataHtml.append(p);
            }
        }
        rowdataHtml += QLatin1String("</tr>\r\n");
        LastActiveRow = ActiveRow;
    } catch (const std::exception& e) {
        Trace(QStringLiteral("Error ") + ErrorMessage(e));
    }
}

// ---- Streamed rows from the driver's bytes ----------------------------------------------------

namespace {

// A line's page bytes without the line end.
void AppendTextBytes(QByteArray& out, const QString& s, qsizetype& nuls)
{
    AppendPageBytes(out, s, nuls);
    // AppendPageBytes ends what it writes with CR LF; these two bytes are taken off again.
    out.chop(2);
}

QByteArray TextBytes(const QString& s)
{
    QByteArray b;
    qsizetype nuls = 0; // the fixed parts of a row's cells are markup
    AppendTextBytes(b, s, nuls);
    return b;
}

bool AsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The fixed text FixedFormOf gives a number with Digits decimals, made from the server's decimal
// text of that number (a sign, digits, and optionally a point and digits), and the number the text
// reads as. Only where the fixed form needs no rounding and is the number's own digits: at most 15
// significant and 15 integer digits, at most Digits decimals (then the text reads back as the
// number exactly). Out takes at most 33 characters; Digits is 0 to 15.
bool FixedFromDecimalText(const char* s, int n, int Digits, char sep, char* out, int& outLen, double& x)
{
    // A false result is no error: it means the text is not of the simple kind and the row has to
    // go the usual way. Nothing may be read from out, outLen or x then.
    if (n <= 0 || n >= 40)
        return false;
    const bool neg = s[0] == '-';
    int i = neg ? 1 : 0;
    const int intStart = i;
    while (i < n && s[i] >= '0' && s[i] <= '9')
        ++i;
    const int intEnd = i;
    if (intEnd == intStart)
        return false;
    int fracStart = i, fracEnd = i;
    if (i < n) {
        if (s[i] != '.')
            return false;
        fracStart = ++i;
        while (i < n && s[i] >= '0' && s[i] <= '9')
            ++i;
        fracEnd = i;
        // Digits are needed on both sides of a point and nothing may follow them. "12.", ".5",
        // "1e5" and "+5" are all refused.
        if (i != n || fracEnd == fracStart)
            return false;
    }
    // Zeros that add nothing are passed over at both ends: for "007.50" one integer digit and one
    // decimal remain. A decimal beyond Digits that is not a zero would need rounding, so "1.255"
    // with two digits is refused but "1.250" is taken.
    int a = intStart;
    while (a < intEnd && s[a] == '0')
        ++a;
    int b = fracEnd;
    while (b > fracStart && s[b - 1] == '0')
        --b;
    const int intDigits = intEnd - a, fracDigits = b - fracStart;
    if (intDigits > 15 || fracDigits > Digits)
        return false;
    int sig = intDigits + fracDigits; // at least the significant digits
    // With no integer digits the zeros behind the point are not significant either: "0.0012" has
    // four decimals but sig is 2.
    if (intDigits == 0) {
        int z = fracStart;
        while (z < b && s[z] == '0')
            ++z;
        sig = b - z;
    }
    if (sig > 15)
        return false;
    // the digits as a whole number of at most 15 digits, exact in a double, and so is 10^fracDigits:
    // their quotient is the double nearest to the decimal, as the reader makes it
    std::uint64_t whole = 0;
    // For "7.50" whole becomes 75 and is divided by 10, since the last zero was cut. The limit of
    // 15 digits also keeps the index into the powers of ten within the table.
    for (int k = a; k < intEnd; ++k)
        whole = whole * 10 + std::uint64_t(s[k] - '0');
    for (int k = fracStart; k < b; ++k)
        whole = whole * 10 + std::uint64_t(s[k] - '0');
    static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    x = double(whole) / kPow10[fracDigits];
    if (neg)
        x = -x;
    // "-0.00" counts as zero: the number loses its sign and the text is "0.00".
    const bool zero = intDigits == 0 && sig == 0;
    if (zero)
        x = 0.0; // no sign, as the fixed form of a zero has none
    int k = 0;
    if (neg && !zero)
        out[k++] = '-';
    if (intDigits == 0)
        out[k++] = '0';
    std::memcpy(out + k, s + a, std::size_t(intDigits));
    k += intDigits;
    if (Digits > 0) {
        out[k++] = sep;
        std::memcpy(out + k, s + fracStart, std::size_t(fracDigits));
        k += fracDigits;
        // Fills up the decimals that were cut or not there: "-7.5" with two digits is written as
        // "-7.50".
        for (int d = fracDigits; d < Digits; ++d)
            out[k++] = '0';
    }
    outLen = k;
    return true;
}

// InsertCommas of a fixed text: the last three integer digits are one group, the digits before
// them go in threes (millions) or twos (the lakh grouping). Writes at p, at most 2n characters.
char* PutGrouped(char* p, const char* s, int n, char T, bool millions)
{
    int i = 0;
    if (n > 0 && s[0] == '-') {
        *p++ = '-';
        i = 1;
    }
    int m = 0;
    while (i + m < n && s[i + m] != '.')
        ++m;
    // Fewer than four integer digits need no separator and the text is copied as it is.
    // FastHtmlRow makes the same test for the c of the id, and the two have to agree.
    if (m < 4) {
        std::memcpy(p, s + i, std::size_t(n - i));
        return p + (n - i);
    }
    const int g = millions ? 3 : 2;
    const int head = m - 3;
    // The first group takes what is left over, or a full group if nothing is. For 1234567 head is
    // 4: in threes the first group is 1 and the result 1,234,567; in twos it is 2 and the result
    // 12,34,567.
    int first = head % g;
    if (first == 0)
        first = g;
    std::memcpy(p, s + i, std::size_t(first));
    p += first;
    for (int k = first; k < head; k += g) {
        *p++ = T;
        std::memcpy(p, s + i + k, std::size_t(g));
        p += g;
    }
    *p++ = T;
    // Copies the last three integer digits together with the point and decimals, if any.
    std::memcpy(p, s + i + head, std::size_t(n - i - head));
    return p + (n - i - head);
}

// AppendHtmlNumberId of an ASCII text with a one-character thousands separator T and decimal
// separator D; writes at p, at most 40 characters.
char* PutAsciiNumberId(char* p, const char* v, qsizetype m, char T, char D)
{
    if (m == 0)
        return p;
    // A text of blanks alone gets no id, as an empty one does not. Only a text that begins with a
    // blank has to be looked through.
    if (AsciiSpace(v[0])) {
        qsizetype k = 1;
        while (k < m && AsciiSpace(v[k]))
            ++k;
        if (k == m)
            return p;
    }
    const bool grouped = std::memchr(v, T, std::size_t(m)) != nullptr;
    qsizetype f = 0;
    // The usual way removes the separators before it looks for a bracket. Stepping over those at
    // the start comes to the same, since just the first remaining character matters.
    if (grouped)
        while (f < m && v[f] == T)
            ++f;
    const bool bracket = f < m && v[f] == '(';
    std::memcpy(p, " id=x", 5);
    p += 5;
    if (grouped)
        *p++ = 'c';
    if (bracket)
        *p++ = 'b';
    const void* dot = std::memchr(v, D, std::size_t(m));
    // Counts the characters after the first decimal separator, and one less for a bracketed text
    // because of its closing bracket.
    qsizetype N = dot ? m - (static_cast<const char*>(dot) - v + 1) : 0;
    if (N > 0 && bracket)
        --N;
    p = std::to_chars(p, p + 24, N).ptr;
    std::memcpy(p, "dec ", 4);
    return p + 4;
}

char* Put(char* p, const QByteArray& b)
{
    std::memcpy(p, b.constData(), std::size_t(b.size()));
    return p + b.size();
}

template <std::size_t N>
char* Put(char* p, const char (&text)[N])
{
    // N counts the closing zero of the literal, which must not get into the page.
    std::memcpy(p, text, N - 1);
    return p + (N - 1);
}

} // namespace

// What FastHtmlRow keeps from row to row. The markup of a cell does not change within a column, so
// it is turned into bytes once; for each row just the id and the text are new. Cols runs parallel
// to the query's columns, with Field -1 for a hidden text column, which is not read.
struct TMarvexQuery::TFastHtml {
    struct TCol {
        int Field = -1;
        // Numeric columns are read even when they are not visible, because their numbers still go
        // into the grand totals.
        bool Visible = false, Numeric = false, Comma = false, ZeroOff = false;
        int Decimals = 0;
        // the cell's bytes after its id and after its text; a number's id after "x" or "xc"
        QByteArray Prefix, Suffix, DecimalsId;
        // the row's number: its fixed text, and the number
        char Fixed[40];
        int FixedLen = 0;
        // the text, for a text column
        const char* Data = nullptr;
        // Data and Size point at the driver's bytes of the current record and are used up before
        // NextRecord is called.
        int Size = 0;
        // the trimmed size of the column's HiColData
        qsizetype HiTrimmed = 0;
    };
    std::vector<TCol> Cols;
    std::vector<int> NumericCols;
    std::vector<double> Nums;
    QByteArray Text;
    // the room a row takes but for its texts
    qsizetype RowRoom = 0;
    // RecordNo after the last row written so
    int AfterRecord = -1;
    char Thousand = ',', Decimal = '.';
    bool Millions = false, Ready = false;
};

// A page row can be made straight from the driver's bytes when the page streams from rows read
// forward and nothing but the page reads a row while they run: the conditions under which the
// grand totals are kept as numbers, plus no hidden rows, running totals, case folding, related
// queries or styles evaluated; every shown text column a text and every number column a decimal
// or integer of the driver's, the usual separators. The first and the last row go the usual way,
// so the values, variables and style state after the rows are theirs; so does any row whose
// bytes are not plain (a number to round, a text outside ASCII is converted as usual).
bool TMarvexQuery::FastHtmlRows()
{
    // FFastHtml exists just when all tests below have passed; FastHtmlRow takes its absence as a
    // no. The test is made anew for each run, since columns and settings may have changed.
    FFastHtml.reset();
    RawPageRows = 0;
    if (!FHtmlStream || !ShowAsHtml || FBoundFamily != TFamilyKind::HTML || fStringGrid || pivot >= 0 || QueryList.size() != 1
        || !MatchCase || !RunningTotals.isEmpty() || (HiddenRows && HiddenRows->Count() > 0) || !GrandTotalsUnread()
        || (!RelationFields.isEmpty() && !RelationFields.first().isEmpty()) || !validquerystr.startsWith(u'T'))
        return false;
    TXDS* ds = QueryList.front().get();
    if (!ds->Forward())
        return false;
    const TGeneralFunctions& g = gf();
    if (FormatSettings().DecimalSeparator != u'.' || g.LocDecimalSeparator != QLatin1String(".") || g.LocThousandSeparator.size() != 1)
        return false;
    const char16_t T = g.LocThousandSeparator.front().unicode();
    // The separator has to be one printable ASCII character that is neither a digit nor a letter
    // nor one that occurs in numbers or markup. A comma or an apostrophe passes, a point or a
    // non-breaking blank does not.
    if (T < 0x20 || T >= 0x7F || (T >= u'0' && T <= u'9') || (T >= u'A' && T <= u'Z') || (T >= u'a' && T <= u'z')
        || QStringView(u"&;#<>.-(").contains(QChar(T)))
        return false;
    for (const auto& c : Cols) {
        const bool numeric = c->datatype == QLatin1String("n");
        if (c->QIndex != 1 || c->RunningTotal || !PlainHtmlStyle(*c) || (!numeric && c->datatype != QLatin1String("c")))
            return false;
        // 0 to 15 decimals is the range FixedFromDecimalText works in. A Factor of 0 or 1 leaves
        // the numbers as they are; another would need the usual scaling.
        if (numeric
            && (c->decimals < 0 || c->decimals > 15 || (c->SetFactor && Factor != 0 && Factor != 1)
                || c->columnname == QLatin1String("app_desc")))
            return false;
        if (!numeric && !c->hidden && c->norepeat)
            return false;
    }
    FFastHtml = std::make_shared<TFastHtml>();
    FFastHtml->Thousand = char(T);
    FFastHtml->Millions = g.Millions;
    return true;
}

// Writes one row straight from the driver's bytes and moves to the next record. On false the
// record has not been counted, written or left, and the caller has to take it through the usual
// steps. The tests and conversions therefore all come before the first change to the query's
// state.
bool TMarvexQuery::FastHtmlRow()
{
    if (!FFastHtml || FirstFlag || Endoffile || Tracing())
        return false;
    TXDS* ds = QueryList.front().get();
    const int at = ds->ForwardAt();
    // The last record is refused here, so that the usual way handles it and leaves its values and
    // style behind.
    if (at < 0 || at + 1 >= ds->ForwardRecordCount())
        return false;
    TFastHtml& F = *FFastHtml;
    if (!F.Ready) {
        // after the first row, which made the columns' styles
        F.Cols.assign(Cols.size(), TFastHtml::TCol());
        F.Nums.assign(Cols.size(), 0.0);
        for (int i = 0; i < int(Cols.size()); ++i) {
            TColData& c = *Cols[std::size_t(i)];
            TFastHtml::TCol& f = F.Cols[std::size_t(i)];
            f.Numeric = c.datatype == QLatin1String("n");
            f.Visible = !c.hidden;
            if (!f.Numeric && !f.Visible)
                continue;
            const TField* field = ColumnField(ds, i);
            const TXDS::TForwardRaw want = f.Numeric ? TXDS::TForwardRaw::Number : TXDS::TForwardRaw::Text;
            // A column whose field is missing or not of the expected raw kind ends the fast way
            // for the whole run, since the next row would fail just the same.
            if (!field || ds->ForwardRawKind(field->Index()) != want) {
                FFastHtml.reset();
                return false;
            }
            f.Field = field->Index();
            f.Decimals = c.decimals;
            // The fixed text of a column has the same number of decimals in each row, so this part
            // of the id can be made in advance: "2dec " for two decimals.
            f.DecimalsId = QByteArray::number(c.decimals) + "dec ";
            f.Comma = c.applycomma;
            f.ZeroOff = c.ZeroOff;
            if (!f.Visible)
                continue;
            const TColData::THtmlStyleMemo& m = HtmlStyleOf(c, true);
            const QString head = Cat({u" width=\"", HtmlWidthText(c), u"\" height=\"", rowheight, u"\"   "});
            f.Prefix = TextBytes(f.Numeric ? Cat({head, m.NumberStyle, m.Open}) : Cat({head, m.Style, u">", m.Open}));
            f.Suffix = TextBytes(m.Close + QStringLiteral("</td>\r\n"));
        }
        F.NumericCols.clear();
        for (int i = 0; i < int(F.Cols.size()); ++i)
            if (F.Cols[std::size_t(i)].Numeric)
                F.NumericCols.push_back(i);
        // 64 bytes cover the row's own tags, and 160 per shown column its td, its id and a number
        // or the blank of an empty cell. Texts are added per row. Since the writing below does not
        // check for the end, longer markup needs larger numbers here.
        F.RowRoom = 64;
        for (const TFastHtml::TCol& f : F.Cols)
            F.RowRoom += f.Visible ? f.Prefix.size() + f.Suffix.size() + 160 : 0;
        F.Ready = true;
    }
    // the row's bytes are read and its numbers made before anything changes
    for (TFastHtml::TCol& f : F.Cols) {
        if (!f.Numeric && !f.Visible)
            continue;
        const char* d = nullptr;
        int n = 0;
        if (!ds->ForwardRaw(f.Field, d, n))
            return false;
        if (!f.Numeric) {
            f.Data = d;
            // A null text has no bytes and is shown as an empty cell.
            f.Size = d ? n : 0;
            continue;
        }
        double& x = F.Nums[std::size_t(&f - F.Cols.data())];
        // a null is the number 0
        if (!FixedFromDecimalText(d ? d : "0", d ? n : 1, f.Decimals, '.', f.Fixed, f.FixedLen, x) || f.FixedLen > 20)
            return false;
    }
    // The last step that can refuse the row. It must come after the conversions, or a row that
    // then went the usual way would be in the totals twice.
    if (!AddToDeferredGrandTotals(F.NumericCols, F.Nums))
        return false;

    // the row as the usual steps leave it, but for what the last row sets again
    ActiveRow += 1;
    VActiveRow = ActiveRow;
    ++RecordNo;
    ++filterreccount;
    ++TotPivotRows;
    ValidRowFlag = true;
    SubTotalPrinted = false;
    QString colour;
    FlipHtmlRow(colour);
    // A row made the usual way may still be waiting in rowdataHtml and belongs above this one.
    if (!rowdataHtml.isEmpty()) {
        AddHtmlBlock(rowdataHtml);
        rowdataHtml.resize(0);
    }
    DispHeadHtml = false;
    // If the last row was not written here, the usual way may have put longer texts into
    // HiColData, and the sizes noted in F have to be read again.
    const bool fresh = F.AfterRecord != RecordNo - 1;
    F.AfterRecord = RecordNo;
    // After a failed write there is no buffer and the row is not written. The counters and the
    // record still move on, and the failure is reported at the commit.
    if (QByteArray* out = FHtmlStream->Bytes()) {
        // room for the row at the end of the piece: a text's bytes take at most 8 times its own
        // (a character reference for an undecodable byte)
        qsizetype room = F.RowRoom;
        for (const TFastHtml::TCol& f : F.Cols)
            room += f.Visible && !f.Numeric ? 8 * qsizetype(f.Size) : 0;
        const qsizetype start = out->size();
        out->resize(start + room);
        char* p = out->data() + start;
        p = Put(p, "<tr bgcolor = \"");
        for (const QChar ch : colour)
            *p++ = char(ch.unicode());
        p = Put(p, "\">\r\n");
        for (int i = 0; i < int(F.Cols.size()); ++i) {
            TFastHtml::TCol& f = F.Cols[std::size_t(i)];
            if (!f.Visible)
                continue;
            p = Put(p, " <td ");
            if (f.Numeric) {
                // A zero that is to be suppressed becomes the blank cell of the usual way, whose
                // id is x0dec whatever the column's decimals are.
                if (f.ZeroOff && F.Nums[std::size_t(i)] == 0) {
                    p = Put(p, " id=x0dec ");
                    p = Put(p, f.Prefix);
                    p = Put(p, "&nbsp;");
                } else {
                    // the id of a fixed text: grouped when a separator went in, its decimals
                    const char* const fixed = f.Fixed;
                    const char* const fixedEnd = fixed + f.FixedLen;
                    // Counts the integer digits without the sign: in "-1234.50" the point is at 5,
                    // less 1 for the sign is 4, so the number is grouped. "-123.00" gives 3 and is
                    // not.
                    const bool grouped = f.Comma && std::find(fixed, fixedEnd, '.') - fixed - (fixed[0] == '-') >= 4;
                    p = Put(p, " id=x");
                    if (grouped)
                        *p++ = 'c';
                    p = Put(p, f.DecimalsId);
                    p = Put(p, f.Prefix);
                    p = grouped ? PutGrouped(p, f.Fixed, f.FixedLen, F.Thousand, F.Millions) : std::copy(fixed, fixedEnd, p);
                }
                p = Put(p, f.Suffix);
                continue;
            }
            // the widest text of the column so far ("W" for an empty one), measured again after
            // a row of the usual way
            if (fresh && i < HiColData.size())
                f.HiTrimmed = HiColData[i].trimmed().size();
            // Plain ASCII can be escaped byte by byte. One byte outside it sends the text through
            // a string, the same escaping and the same id as in the usual way.
            bool ascii = true;
            for (int k = 0; k < f.Size && ascii; ++k)
                ascii = static_cast<unsigned char>(f.Data[k]) < 0x80;
            if (!ascii) {
                const QString nv = QString::fromUtf8(f.Data, f.Size);
                if (i < HiColData.size() && nv.size() > f.HiTrimmed) {
                    HiColData[i] = nv;
                    f.HiTrimmed = nv.trimmed().size();
                }
                const QString value = HtmlEscape(nv);
                QString id;
                AppendHtmlNumberId(id, value);
                F.Text.resize(0);
                AppendTextBytes(F.Text, id, FHtmlStream->Nuls);
                p = Put(p, F.Text);
                p = Put(p, f.Prefix);
                F.Text.resize(0);
                AppendTextBytes(F.Text, value, FHtmlStream->Nuls);
                p = Put(p, F.Text);
                p = Put(p, f.Suffix);
                continue;
            }
            // An empty text counts as one character, the "W" that stands for it. Comparing with
            // the noted size avoids trimming the column's text for each row.
            if (i < HiColData.size() && std::max(f.Size, 1) > f.HiTrimmed) {
                HiColData[i] = f.Size > 0 ? QString::fromLatin1(f.Data, f.Size) : QStringLiteral("W");
                f.HiTrimmed = HiColData[i].trimmed().size();
            }
            // the escaped text at the end of the room, then the id before it
            char* const text = out->data() + start + room - 5 * qsizetype(f.Size) - 8;
            char* t = text;
            if (f.Size == 0)
                t = Put(t, "&nbsp;");
            for (int k = 0; k < f.Size; ++k) {
                const char ch = f.Data[k];
                if (ch == '\0')
                    ++FHtmlStream->Nuls; // left out, as AppendPageBytes leaves it out
                else if (ch == '&')
                    t = Put(t, "&amp;");
                else if (ch == '<')
                    t = Put(t, "&lt;");
                else if (ch == '>')
                    t = Put(t, "&gt;");
                else
                    *t++ = ch;
            }
            p = PutAsciiNumberId(p, text, t - text, F.Thousand, '.');
            p = Put(p, f.Prefix);
            // The text moves down behind its id and prefix. Source and target can overlap, which
            // memmove allows and memcpy does not.
            std::memmove(p, text, std::size_t(t - text));
            p += t - text;
            p = Put(p, f.Suffix);
        }
        // the row's block ends with a line end of its own
        p = Put(p, "</tr>\r\n\r\n");
        // Cuts off the unused room before Filled, which may write the piece out; otherwise
        // leftover bytes would get into the file.
        out->resize(p - out->data());
        FHtmlStream->Filled();
    }
    LastActiveRow = ActiveRow;
    // From here on the pointers into the record's bytes are no longer to be used. Endoffile is set
    // from the data set as it stands after the step.
    NextRecord(ds);
    Endoffile = CdsEof(ds);
    ++DbRow;
    ++RawPageRows;
    return true;
}

// Writes a whole row with the caption K in column C and empty cells in the other visible columns;
// if C is hidden the caption does not appear. K goes into the page as it is, so values in it must
// have been escaped before. Width and font are those of the column ColData points to.
void TMarvexQuery::CaptionRowHTML(const QString& K, int C)
{
    QString colour;
    FlipHtmlRow(colour);
    // The data row still held belongs above the caption.
    MoveHtmlBlock();
    AddHtmlLine(QStringLiteral("<tr bgcolor = \"") + colour + QStringLiteral("\">"));
    for (int j = 1; j <= int(Cols.size()); ++j) {
        if (Cols[std::size_t(j - 1)]->hidden)
            continue;
        if (j == C) {
            SetHtmlCellStyle();
            htmlSStyle1 = QStringLiteral(" <b><u> ");
            htmlSStyle2 = QStringLiteral(" </b></u> ");
            htmlfontstyle = QStringLiteral("style = \"font-family :") + htmlfontface + QStringLiteral(";color:Maroon;font-size:")
                            + htmlfontsize + QStringLiteral("pt\" ");
            AddHtmlLine(QStringLiteral(" <td width=\"") + QString::number(ColData ? ColData->width : 0) + QStringLiteral("\" height=\"")
                        + rowheight + QStringLiteral("\"   ") + htmlfontstyle + QStringLiteral(">") + htmlSStyle1 + K + htmlSStyle2
                        + QStringLiteral("</td>"));
        } else {
            AddHtmlLine(QStringLiteral("<td></td>"));
        }
    }
    AddHtmlLine(QStringLiteral("</tr>"));
    DispHeadHtml = true;
}

namespace {

// A caption of the HTML family: macros expanded with their row values escaped.
struct TEscapeScope {
    explicit TEscapeScope(bool& flag) : FFlag(flag) { FFlag = true; }
    // Runs when an expansion throws too, so the flag does not stay on for captions of other
    // families. It is set to false, not to its former value, so these scopes must not be nested.
    ~TEscapeScope() { FFlag = false; }
    bool& FFlag;
};

} // namespace

// Writes the headers of the active levels ahead of the first row. That row's values are registered
// as variables first, since the captions may name them. If a caption expands to nothing, the
// level's advance lines are left out as well.
void TMarvexQuery::PrintFirstHeadingHTML()
{
    if (XTotals.empty())
        return;
    for (int i = 0; i < ColNames.size() && i < NewValues.size(); ++i)
        parser->RegisterVar(ColNames[i], i < ColTypes.size() ? ColTypes.at(i) : QChar(u'c'), NewValues[i]);
    for (int t = 0; t < int(XTotals.size()); ++t) {
        XTotal = XTotals[std::size_t(t)];
        if (!IsActive(XTotal))
            continue;
        totalontop = TotalOnTop(XTotal);
        int C = GetColNo(ChildText(XTotal, QStringLiteral("a12")));
        if (C == -1)
            C = 1;
        const QString a4 = ChildText(XTotal, QStringLiteral("a4"));
        if (!a4.trimmed().isEmpty()) {
            QString K = a4;
            if (K.contains(u'{')) {
                // The scope ends with the braces, so just this expansion escapes its values. The
                // caption's own text is left alone and may contain markup.
                TEscapeScope esc(FEscapeMacroValues);
                K = RePlaceCaption(QStringLiteral("headercaption"), a4);
            }
            if (K.isEmpty())
                continue;
            CaptionRowHTML(K, C);
            AddRows(1);
            if (totalontop)
                headrows.append(QString::number(t) + QStringLiteral("=") + QString::number(ActiveRow));
        }
        EvalAdvanceExprs(QStringLiteral("h"));
        DispAdvHeaderHTML();
    }
}

// The header of one level when its group changes. In contrast to PrintFirstHeadingHTML, the
// expressions run before the caption is expanded, and the advance lines are written even if the
// caption comes out empty.
void TMarvexQuery::DisplayHeaderHTML(int totcnt)
{
    EvalAdvanceExprs(QStringLiteral("h"));
    int C = GetColNo(ChildText(XTotal, QStringLiteral("a12")));
    if (C == -1)
        C = 1;
    const QString a4 = ChildText(XTotal, QStringLiteral("a4"));
    if (!a4.trimmed().isEmpty()) {
        QString K = a4;
        if (K.contains(u'{')) {
            TEscapeScope esc(FEscapeMacroValues);
            K = RePlaceCaption(QStringLiteral("headercaption"), a4);
        }
        if (!K.isEmpty()) {
            AddRows(1);
            CaptionRowHTML(K, C);
            if (totalontop)
                headrows.append(QString::number(totcnt) + QStringLiteral("=") + QString::number(ActiveRow));
        }
    }
    DispAdvHeaderHTML();
}

// Writes the sub-total row of level totcnt. Cells can only be added from left to right, so each
// totalled column fills the gap since the one before it. With totals in columns 3 and 5 and the
// caption in 1, the first round writes caption, empty cell and total, the second an empty cell and
// a total.
void TMarvexQuery::DisplayFooterHTML(int totcnt)
{
    QString K;
    if (!FooterCaption(K, true))
        return;
    QString colour;
    FlipHtmlRow(colour);
    MoveHtmlBlock();
    AddHtmlLine(QStringLiteral("<tr bgcolor = \"") + colour + QStringLiteral("\">"));
    int P = 1;
    TStringList* totals = LevelTotals(totcnt);
    for (int i = 1; i <= int(Cols.size()); ++i) {
        TColData& c = *Cols[std::size_t(i - 1)];
        if (c.hidden || !c.displaytotal || c.datatype != QLatin1String("n"))
            continue;
        // AddRows is called once, by the first totalled column; TotalPrinted keeps the next ones
        // from adding a row again.
        if (!TotalPrinted && !totalontop)
            AddRows(1);
        TotalPrinted = true;
        const QString total = totals && i - 1 < totals->Count() ? totals->Strings(i - 1) : QString();
        double z = 0;
        try {
            z = RoundCurr(LeadingNumber(total));
        } catch (const std::exception& e) {
            HtmlLog(QStringLiteral("DisplayFooter"), ErrorMessage(e));
            z = 0;
        }
        QString T;
        if (!(c.ZeroOff && z == 0)) {
            T = c.SetFactor && Factor != 0 ? CurrToStr(RoundCurr(RoundCurr(StrToFloat(total)) / Factor)) : total;
            if (c.displayexprn < 0)
                T = FormatValue(T, c.decimals, c.applycomma);
            else {
                parser->SetVarValue(c.VIndex, u'n', T);
                T = EvaluateDisplayExpression(c.displayexprn);
            }
        }
        T = HtmlEscape(T);
        ColData = &c;
        if (totalontop) {
            // The newest entry of this level in headrows is looked for from the end. The cell is
            // written if there is one; without a noted header the total has no cell.
            for (int h = headrows.size() - 1; h >= 0; --h)
                if (headrows[h].section(u'=', 0, 0).toInt() == totcnt) {
                    SetHtmlCellStyle();
                    AddHtmlLine(QStringLiteral(" <td ") + GetHtmlNumberId(T) + QStringLiteral(" height=\"") + rowheight
                                + QStringLiteral("\"   ") + htmlfontstyle + QStringLiteral("><b>") + T + QStringLiteral("</b></td>"));
                    break;
                }
            continue;
        }
        int C = GetColNo(ChildText(XTotal, QStringLiteral("a12")));
        if (C == -1)
            C = 1;
        SetHtmlCellStyle();
        for (int j = P; j <= i; ++j) {
            const TColData& cj = *Cols[std::size_t(j - 1)];
            if (cj.hidden)
                continue;
            // The caption has precedence in its column: if that column is totalled too, the
            // caption stands there in place of the total, under the id made for the total. The
            // total itself is written where j reaches i, and the remaining columns get empty
            // cells.
            if (j == C && !cj.displaytotal)
                AddHtmlLine(QStringLiteral(" <td  height=\"") + rowheight + QStringLiteral("\"   ") + htmlfontstyle + QStringLiteral("><b>") + K
                            + QStringLiteral("</b> </td>"));
            else if (j == C)
                AddHtmlLine(QStringLiteral(" <td ") + GetHtmlNumberId(T) + QStringLiteral(" height=\"") + rowheight
                            + QStringLiteral("\"   style = \"font-family :") + htmlfontface + QStringLiteral(";color:Maroon;font-size:")
                            + htmlfontsize + QStringLiteral("pt;text-align:left\" ><b>") + K + QStringLiteral("</b></td>"));
            else if (j == i)
                AddHtmlLine(QStringLiteral(" <td ") + GetHtmlNumberId(T) + QStringLiteral(" height=\"") + rowheight
                            + QStringLiteral("\"   style = \"font-family :") + htmlfontface + QStringLiteral(";color:Maroon;font-size:")
                            + htmlfontsize + QStringLiteral("pt;text-align:right\" ><b>") + T + QStringLiteral("</b></td>"));
            else
                AddHtmlLine(QStringLiteral("<td></td>"));
        }
        // The next totalled column goes on right after this one, so no column gets two cells.
        P = i + 1;
    }
    AddHtmlLine(QStringLiteral("</tr>"));
    if (totalontop || TotalPrinted)
        DispAdvFooter();
}

// Writes the grand total row with the same left-to-right filling as the footers. Switched off by
// an empty or "false" a11 or by the variable displaytotal with "F".
void TMarvexQuery::DisplayGrandTotalHTML()
{
    const QString A = ChildText(XMaster, QStringLiteral("a11")).toLower();
    if (A.isEmpty() || A == QLatin1String("false"))
        return;
    if (parser->GetVarValue(QStringLiteral("displaytotal")).toUpper() == QLatin1String("F"))
        return;
    QString colour;
    FlipHtmlRow(colour);
    AddHtmlLine(QStringLiteral("<tr bgcolor = \"") + colour + QStringLiteral("\">"));
    int P = 1;
    bool labelled = false;
    for (int i = 1; i <= int(Cols.size()); ++i) {
        TColData& c = *Cols[std::size_t(i - 1)];
        if (!c.displaytotal || c.datatype != QLatin1String("n"))
            continue;
        const QString e = i - 1 < Grandtotals->Count() ? Grandtotals->Strings(i - 1) : QString();
        // An empty total counts as 0, since StrToFloat is not given an empty text.
        const double v = RoundCurr(e.trimmed().isEmpty() ? 0 : StrToFloat(e));
        // the total is divided for factor columns only, as their rows and footers are
        const QString shown = CurrToStr(RoundCurr(c.SetFactor && Factor != 0 ? v / Factor : v));
        // The shown total becomes the column's variable before the display expression is
        // evaluated, so the expression works on the total and not on the last row's value.
        parser->RegisterVar(c.columnname, TypeLetter(c.datatype), shown);
        QString T = c.displayexprn < 0 ? FormatValue(shown, c.decimals, c.applycomma) : EvaluateDisplayExpression(c.displayexprn);
        if (c.ZeroOff) {
            try {
                if (StrToInt(T) == 0)
                    T.clear();
            } catch (const std::exception& ex) {
                HtmlLog(QStringLiteral("DisplayGrandTotal"), ErrorMessage(ex));
            }
        }
        T = HtmlEscape(T);
        for (int j = P; j <= i; ++j) {
            TColData& cj = *Cols[std::size_t(j - 1)];
            if (cj.hidden)
                continue;
            // The label goes into the first visible cell that belongs to a column other than a
            // number, or that is reached while the total in hand is empty. labelled keeps it to
            // one cell. If there is no such cell, the row has no label, and IsGrandTotalRow will
            // not recognise it.
            if (!labelled && (T.isEmpty() || cj.datatype != QLatin1String("n"))) {
                ColData = &cj;
                SetHtmlCellStyle();
                htmlfontstyle = QStringLiteral("style = \"font-family :") + htmlfontface + QStringLiteral(";color:Green;font-size:")
                                + htmlfontsize + QStringLiteral("pt\" ");
                AddHtmlLine(QStringLiteral(" <td  height=\"") + rowheight + QStringLiteral("\"   ") + htmlfontstyle
                            + QStringLiteral("><b>Grand Total</b></td>"));
                labelled = true;
            } else if (j == i) {
                ColData = &c;
                SetHtmlCellStyle();
                htmlfontstyle = QStringLiteral("style = \"font-family :") + htmlfontface + QStringLiteral(";color:Green;font-size:")
                                + htmlfontsize + QStringLiteral("pt;text-align:right;\" ");
                AddHtmlLine(QStringLiteral(" <td ") + GetHtmlNumberId(T) + QStringLiteral(" height=\"") + rowheight + QStringLiteral("\"   ")
                            + htmlfontstyle + QStringLiteral("><b>") + T + QStringLiteral("</b></td>"));
            } else {
                AddHtmlLine(QStringLiteral("<td></td>"));
            }
        }
        P = i + 1;
    }
    AddHtmlLine(QStringLiteral("</tr>"));
}

// Each element under n becomes a row of its own with the next row colour, and each element in it
// that names a column becomes a cell. Cells are written in the order of the elements, without
// empty cells for the columns between them.
void TMarvexQuery::DispAdvLineHTML(const TXMLNode& n)
{
    // The data row still pending goes first: without a caption or sub-total row before them, the
    // next group's advance lines would come above the last row of the group before.
    MoveHtmlBlock();
    for (const TXMLNode& L : n.ChildNodes()) {
        if (L.NodeType() != ntElement)
            continue;
        AddRows(1);
        QString colour;
        FlipHtmlRow(colour);
        AddHtmlLine(QStringLiteral("<tr bgcolor = \"") + colour + QStringLiteral("\">"));
        for (const TXMLNode& E : L.ChildNodes()) {
            if (E.NodeType() != ntElement)
                continue;
            const int C = GetColNo(E.NodeName());
            if (C == -1)
                continue;
            const TColData& c = *Cols[std::size_t(C - 1)];
            QString v = E.Text();
            // A text such as ":qty" stands for the variable qty, as EvalAdvanceExprs or the row's
            // registration left it. Other texts are shown as they are.
            if (v.startsWith(u':'))
                v = parser->GetVarValue(v.mid(1));
            if (c.datatype == QLatin1String("n"))
                v = AdvanceLineNumber(c, v, [&](const QString& m) {
                    HtmlLog(QStringLiteral("DispAdvLine"), m);
                });
            // Escaped before the id is made, as in the data rows, and after the number has been
            // formatted.
            v = HtmlEscape(v);
            AddHtmlLine(QStringLiteral(" <td ") + GetHtmlNumberId(v) + QStringLiteral(" height=\"") + rowheight + QStringLiteral("\"  >") + v
                        + QStringLiteral("</td>"));
        }
        AddHtmlLine(QStringLiteral("</tr>"));
    }
}

// Writes the header's advance lines of the current total and closes them with a row holding one
// empty cell. A total without such lines adds neither.
void TMarvexQuery::DispAdvHeaderHTML()
{
    const TXMLNode adv = XTotal ? XTotal.ChildNodes().FindNode(QStringLiteral("adv")) : TXMLNode();
    const TXMLNode h = adv ? adv.ChildNodes().FindNode(QStringLiteral("header")) : TXMLNode();
    if (!h)
        return;
    DispAdvLineHTML(h);
    Trace(QStringLiteral("DispAdvHeader"));
    QString colour;
    FlipHtmlRow(colour);
    AddHtmlLine(QStringLiteral("<tr bgcolor = \"") + colour + QStringLiteral("\">"));
    AddHtmlLine(QStringLiteral(" <td  height=\"") + rowheight + QStringLiteral("\" ><font color = \"Green\"><b></b> </font> </td>"));
    AddHtmlLine(QStringLiteral("</tr>"));
}
