/*
 * Turns tagged print text into fixed-width lines with ESC codes for an 8-bit printer. PrintString
 * splits the text into words and tags, and DosProcessTag carries out the tags; both build the
 * current line in PrintText, which WriteRaw converts, counts and buffers for the line file. Page
 * and table headers are first captured as tagged text in HeaderString and THString and replayed
 * when a page or table begins. LinesPrinted, FLpp and SendTotal together decide where a page ends.
 * StartPrint or SaveToFile has to finish the line file before StartPrintDosFile copies it, behind
 * a printer set-up line, to the file that is printed and that the preview reads.
 */
#include "UDosPrint.h"

#include "Cp1252.h"
#include "Errors.h"
#include "TextForFiles.h"
#include "UDirectPrint.h"
#include "UPrintTags.h"
#include "uDBManager.h"
#include "uDisplayTypes.h"
#include "uGeneralFunctions.h"
#include "uIniFile.h"

#include <QFile>

using namespace PrintTags;

namespace {

// Printer codes are kept as the characters Windows-1252 gives those bytes, so that ToCp1252 in
// WriteRaw turns them back into the same bytes. Codes below 128 stay the same character; 196, for
// instance, travels as U+00C4 and is written as 196 again.
QString Bytes(std::initializer_list<int> b)
{
    QString s;
    for (int v : b)
        s += QChar(Cp1252ToUnicode(static_cast<unsigned char>(v)));
    return s;
}

const QString kBoldOn = Bytes({27, 69});
const QString kItalicOn = Bytes({27, 52});
const QString kItalicOff = Bytes({27, 53});
const QString kUnderOn = Bytes({27, 45, 49});
const QString kUnderOff = Bytes({27, 45, 48});
const QString kSI = Bytes({15});

// The characters of a line that print (control codes and ESC sequences not counted).
int VisibleLength(QStringView s)
{
    int n = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const ushort c = s[i].unicode();
        if (c == 27) {
            const QChar k = i + 1 < s.size() ? s[i + 1] : QChar();
            // After ESC one character is skipped, or two for the commands that carry an argument.
            // ESC - 1 A counts as 1: i moves from 0 to 2, the loop steps to 3, and only the A is
            // counted. An ESC at the very end simply ends the loop.
            i += (k == u'-' || k == u'J' || k == u'j' || k == u'C') ? 2 : 1;
            continue;
        }
        if (c < 32)
            continue;
        ++n;
    }
    return n;
}

// Value of a keyword searched without regard to case, cut from the text as written, trimmed.
QString ValueCI(const QString& params, const QString& name)
{
    // The name has to be given in upper case, as only the text is folded for the search.
    // ParamValue then gets the keyword in the spelling found in the text, so the value keeps its
    // own upper and lower case.
    const qsizetype at = params.toUpper().indexOf(name);
    if (at < 0)
        return QString();
    return ParamValue(params.mid(at), name.isEmpty() ? name : params.mid(at, name.size())).trimmed();
}

}  // namespace

QString TDosPrint::NormalPrefix()
{
    static const QString prefix = Bytes({27, 70, 27, 72, 20, 18});
    return prefix;
}

// Put in front of lines as they are written, so that each one sets its own character width.
QString TDosPrint::ModePrefix() const
{
    return CondensedMode ? kSI : NormalPrefix();
}

TDosPrint::TDosPrint(TDBManager* dbMan) : TPrintReport(dbMan)
{
    // Margins and page size are counted in columns and lines here, not in inches or pixels:
    // AddWord wraps at FRightMargin columns and WriteLine turns the page after FBottomMargin
    // lines.
    FPageWidth = 80;
    PgWidth = 80;
    FPageHeight = 0;
    PgHght = 66;
    FLeftMargin = 0;
    FRightMargin = 80;
    FTopMargin = 0;
    FBottomMargin = 66;
    FMinMarginTopInches = 0;
    PixelsPerInchHorizontal = 0;
    PixelsPerInchVertical = 0;
    FWordWrap = true;
    LinesPrinted = 0;
    NewPg = true;
    PagenoWritten = false;
    PgNo = 0;
    PrintPgno = true;
    PrintLogo = true;
}

TDosPrint::~TDosPrint()
{
    // An exception leaving a destructor would end the program, so a failure to write the ini file
    // is swallowed and the output is still closed.
    try {
        ResetIniPageNo();
    } catch (...) {
    }
    CloseOutput();
}

void TDosPrint::ResetIniPageNo()
{
    TGeneralFunctions* g = gf();
    // The file name is appended to StartPath as it stands, so StartPath has to end with its
    // separator. With no StartPath nothing is written.
    if (!g || g->StartPath.isEmpty())
        return;
    TIniFile ini(g->StartPath + QStringLiteral("MARVEX5RM.INI"));
    ini.WriteString(QStringLiteral("marvex5rm"), QStringLiteral("startingpageno"), QStringLiteral("0"));
}

void TDosPrint::OpenLineFile()
{
    // The file is created by the first line written, and the default name stays in FileSavePath
    // for StartPrintDosFile to read. After CloseOutput the flag is false again, so a later write
    // would truncate the file and start it over.
    if (LineFileOpen)
        return;
    if (FileSavePath.isEmpty())
        FileSavePath = (gf() ? gf()->StartPath : QString()) + QStringLiteral("DosLines.txt");
    LineFile.setFileName(FileSavePath);
    if (!LineFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EQvError(QStringLiteral("Unable to create ") + FileSavePath);
    LineFileOpen = true;
}

void TDosPrint::CloseOutput()
{
    if (LineFileOpen) {
        // The destructor comes through here, so write errors are dropped. Callers that must learn
        // of a failed write call FlushLines themselves first.
        try {
            FlushLines();
        } catch (...) {
        }
        LineFile.close();
        LineFileOpen = false;
    }
    ColList.clear();
    VLineList.clear();
    HLineList.clear();
}

// Each call makes one line in the file and adds one to LinesPrinted, whatever the text holds. The
// argument may be PrintText itself, which is why PrintText is cleared only at the end, after the
// conversion.
void TDosPrint::WriteRaw(const QString& line)
{
    OpenLineFile();
    FOutBuf += ToCp1252(line);
    FOutBuf += "\r\n";
    if (FOutBuf.size() > 65536)
        FlushLines();
    ++LinesPrinted;
    PrintText.clear();
}

void TDosPrint::FlushLines()
{
    if (FOutBuf.isEmpty())
        return;
    // The buffer is emptied only after a complete write; when this throws, the lines are still in
    // FOutBuf.
    if (LineFile.write(FOutBuf) != FOutBuf.size())
        throw EQvError(QStringLiteral("Unable to write to ") + FileSavePath);
    FOutBuf.clear();
}

void TDosPrint::WriteLine()
{
    PrintText.prepend(ModePrefix());
    WriteRaw(PrintText);
    // WriteRaw has already counted this line, so with a bottom margin of 66 the page turns on the
    // 67th. Table rows go straight to WriteRaw and turn their page in the {/TREND} branch instead.
    if (LinesPrinted > FBottomMargin) {
        DosNewPage();
        LinesPrinted = 0;
    }
}

void TDosPrint::AddWord(QStringView w)
{
    // Wrapping at the right margin in columns; control codes take no column.
    // The raw lengths bound the printing ones, so most words need no count at all.
    if (FWordWrap && PrintText.size() + w.size() > FRightMargin) {
        const int have = VisibleLength(PrintText);
        // PrintString sends a word with its trailing space, and that space counts: 77 columns plus
        // "abc " make 81, so at a margin of 80 the line is written first. On a line with nothing
        // visible yet the word is added whatever its length, as wrapping would only leave an empty
        // line; words are not split.
        if (have > 0 && have + VisibleLength(w) > FRightMargin)
            WriteLine();
    }
    PrintText += w;
}

bool TDosPrint::CheckEOP()
{
    // Tells whether one more line would pass FLpp: with FLpp 60, 59 lines give false and 60 give
    // true. SendTotal then makes the next {/TREND} close the table and turn the page.
    if (LinesPrinted + 1 <= FLpp)
        return false;
    SendTotal = true;
    return true;
}

void TDosPrint::SetLeftMargin(float x)
{
    // The margin is x less 0.15 inches, but not below the minimum: 0.5 becomes 0.35 before it is
    // converted to columns. It replaces the old margin.
    const float v = float(double(x) - 0.15);
    FLeftMargin = v > FMinMarginLeftInches ? HorzUnits(v) : HorzUnits(FMinMarginLeftInches);
}

void TDosPrint::SetRightMargin(float x)
{
    // Taken off the present right edge, not set anew, so repeated calls add up. SetBottomMargin
    // works the same way on the lines.
    FRightMargin -= HorzUnits(x);
}

void TDosPrint::SetTopMargin(float x)
{
    const float v = float(double(x) - 0.3);
    FTopMargin = v > FMinMarginTopInches ? VertUnits(v) : VertUnits(FMinMarginTopInches);
}

void TDosPrint::SetBottomMargin(float x)
{
    FBottomMargin -= VertUnits(x);
}

void TDosPrint::PrintString(const QString& text)
{
    // The line file is Windows-1252 for an 8-bit printer: the five C1 controls of the bytes the
    // code page leaves undefined are left out of the text before it is measured and wrapped
    // (the printer's own codes, added here, are none of them).
    const QString Str = WithoutCp1252UndefinedSlots(text);
    // Headers come out only at the start of a call. When the page turns in the middle of a text,
    // the rest of that text is printed first and the headers follow with the next PrintString.
    if (NewPg && !HeaderString.isEmpty())
        DosPrintHeaders();
    const qsizetype n = Str.size();
    qsizetype wordStart = 0;  // the pending word is Str[wordStart, i)
    // Sends the pending word but leaves wordStart alone; each caller moves it past the character
    // it has dealt with.
    auto flushWord = [&](qsizetype end) {
        if (end > wordStart)
            AddWord(QStringView(Str).mid(wordStart, end - wordStart));
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = Str[i];
        const bool last = i == n - 1;
        // Between the page header tags nothing prints; text and tags are stored for replay. The
        // code counts on CollectTag leaving i on the tag's last character, so that i + 1 is the
        // first one after it.
        if (Header) {
            if (c == u'{') {
                const QString tag = CollectTag(Str, i);
                // The end tag is acted on to leave capture mode and is stored as well, since
                // DosPrintHeaders replays only a header that contains it.
                if (tag.contains(QStringLiteral("PHEND"), Qt::CaseInsensitive))
                    DosProcessTag(tag);
                HeaderString += tag;
            } else {
                HeaderString += c;
                // The replay sees one continuous string, so the line end that the end of a text
                // normally means has to be stored as a tag.
                if (last)
                    HeaderString += QStringLiteral("{/NewLine}");
            }
            wordStart = i + 1;
            continue;
        }
        // The table header is captured the same way but without line ends; on replay {/TCOLEND}
        // writes the caption line.
        if (TableHeader) {
            if (c == u'{') {
                const QString tag = CollectTag(Str, i);
                if (tag.contains(QStringLiteral("THEND"), Qt::CaseInsensitive))
                    DosProcessTag(tag);
                THString += tag;
            } else {
                THString += c;
            }
            wordStart = i + 1;
            continue;
        }
        if (c == u'{') {
            flushWord(i);
            // The bold tags, most of a text's tags, without building the tag text.
            const qsizetype close = Str.indexOf(u'}', i);
            const QStringView view = close < 0 ? QStringView() : QStringView(Str).mid(i, close - i + 1);
            if (view.compare(QLatin1String("{/BOLDSTART}"), Qt::CaseInsensitive) == 0) {
                PrintText += kBoldOn;
                i = close;
            } else if (view.compare(QLatin1String("{/BOLDEND}"), Qt::CaseInsensitive) == 0) {
                PrintText += NormalPrefix();
                i = close;
            } else {
                DosProcessTag(CollectTag(Str, i));
            }
            wordStart = i + 1;
        } else if (c == u'\t') {
            // A tab becomes two spaces that belong to the word before it, so they wrap with that
            // word; there are no tab stops.
            AddWord(Str.mid(wordStart, i - wordStart) + QStringLiteral("  "));
            wordStart = i + 1;
            if (last)
                WriteLine();
        } else if (last) {
            // A text ending in a plain character ends the line. A text ending in a tag leaves
            // PrintText open, and the next call continues the same line.
            flushWord(i + 1);
            wordStart = i + 1;
            WriteLine();
        } else if (c == u' ') {
            flushWord(i + 1);
            wordStart = i + 1;
        }
    }
}

// Replays a captured header through the same word wrapping and tag handling as body text, up to
// stopTag. The comparison is by prefix on the upper-cased tag, so stopTag is given in upper case
// without its brace. With processStop the stop tag itself is carried out too.
void TDosPrint::ReadLineLikeBody(const QString& s, const QString& stopTag, bool processStop)
{
    const bool stopped = WalkWordsAndTags(
        s, [this](const QString& w) { AddWord(w); },
        [&](const QString& tag) {
            if (!stopTag.isEmpty() && tag.toUpper().startsWith(stopTag)) {
                if (processStop)
                    DosProcessTag(tag);
                return false;
            }
            DosProcessTag(tag);
            return true;
        });
    if (stopped)
        return;
    if (stopTag == QStringLiteral("{/PHEND")) {
        PrintText += NormalPrefix();
        NewPg = false;
    }
}

void TDosPrint::DosPrintHeaders()
{
    if (HeaderString.contains(QStringLiteral("PHEND"), Qt::CaseInsensitive)) {
        DosPrintPageHeader();
        NewPg = false;
    }
    if (THString.contains(QStringLiteral("THEND"), Qt::CaseInsensitive)) {
        if (ChangeFont)
            ChangeFont = false;
        DosPrintTableHeader();
    }
}

void TDosPrint::DosPrintPageHeader()
{
    if (Tableheaderbold)
        PrintText += CondensedMode ? Bytes({27, 69, 15, 20}) : kBoldOn;
    ReadLineLikeBody(HeaderString, QStringLiteral("{/PHEND"), false);
}

void TDosPrint::DosCenterText(const QString& text)
{
    // With PgWidth 80, no left margin and 11 characters in normal mode, c is 40, s is 40 - 5 = 35
    // leading spaces, and r is 80 - 46 + 1 = 35 trailing ones. Condensed mode moves the centre to
    // column 70, as more characters fit the same paper. A text too wide for the page gets no
    // padding.
    int c;
    if (CondensedMode) {
        PrintText += kSI;
        c = PgWidth == 80 ? (PgWidth + 60) / 2 : (PgWidth + 100) / 2;
    } else {
        PrintText += NormalPrefix();
        c = PgWidth / 2;
    }
    const int len = int(text.size());
    const int s = c + FLeftMargin - len / 2;
    if (s >= 1)
        PrintText += QString(s, u' ');
    PrintText += text;
    const int r = PgWidth - (s + len) + 1;
    if (r >= 1)
        PrintText += QString(r, u' ');
}

void TDosPrint::DosRightAlignText(const QString& text)
{
    // A 10-character text on 80 columns with no left margin gets 70 spaces before it. The count
    // ignores what PrintText already holds, so the text lines up only at the start of a line.
    const int n = FLeftMargin + PgWidth - int(text.size());
    if (n >= 1)
        PrintText += QString(n, u' ');
    PrintText += text;
}

void TDosPrint::DosNewPage()
{
    // Fills the page up to FLpp + 3 lines so that the footer falls in the same place: with FLpp 60
    // and 40 lines printed, the first line written carries the closing rule of the table and blank
    // ones follow up to 63. Unwritten PrintText is dropped, so a line has to be written before the
    // page turns.
    if (LinesPrinted < FLpp + 3) {
        PrintText.clear();
        if (!TablelastRowPrinted)
            AddRule(2);
        WriteRaw(ModePrefix() + PrintText);
        while (LinesPrinted < FLpp + 3)
            WriteRaw(ModePrefix());
    }
    if (!PagenoWritten)
        WritePageFooter();
    TablelastRowPrinted = false;
    PrintText.clear();
    LinesPrinted = 0;
    // With NewPg the next PrintString prints the headers again.
    TColLine = true;
    PagenoWritten = false;
    NewPg = true;
}

void TDosPrint::WritePageFooter()
{
    ++PgNo;
    const QString text = QStringLiteral("Page No : ") + QString::number(PgNo + IniFilePgno);
    if (PrintPgno)
        DosCenterText(text);
    // The footer and the form feed (12) are not body lines, so the count is put back after them.
    // The page number grows even when PrintPgno is off, and IniFilePgno is added to it: page 1
    // with an offset of 4 prints as 5.
    const int counted = LinesPrinted;
    const QString keep = PrintText;
    WriteRaw(ModePrefix() + PrintText);
    WriteRaw(QString(QChar(12)));
    LinesPrinted = counted;
    PrintText = keep;
    PagenoWritten = true;
}

void TDosPrint::AddRule(int kind)
{
    // Each row holds the left end, the inner junction and the right end of one kind of rule. The
    // last column of ColList gives only the right end, so it stands for the closing border: in
    // plain characters, widths 5, 8 and 0 give a bar and 6 dashes, a bar and 9 dashes, and a bar.
    static const int chars[3][3] = {{218, 194, 191}, {195, 197, 180}, {192, 193, 217}};
    auto ch = [this](int code, char plain) {
        return EnableGraphicChar ? QString(QChar(Cp1252ToUnicode(static_cast<unsigned char>(code)))) : QString(QLatin1Char(plain));
    };
    const QString run = ch(196, '-');
    PrintText += ModePrefix();
    const int count = int(ColList.size());
    for (int i = 0; i < count; ++i) {
        const int w = ColList[size_t(i)].Width;
        if (i == 0)
            PrintText += ch(chars[kind][0], '|') + run.repeated(w + 1);
        else if (i == count - 1)
            PrintText += ch(chars[kind][2], '|');
        else
            PrintText += ch(chars[kind][1], '|') + run.repeated(w + 1);
    }
}

void TDosPrint::LeftCell(int w, const QString& t)
{
    // A cell is the border and w + 1 columns, the same as the runs in AddRule, so borders line up.
    // With w 5, "abc" gets 3 spaces, while "abcdefgh" is cut to "abcdef".
    const int L = int(t.size());
    PrintText += VlineChar;
    PrintText += L < w ? t : t.left(w + 1);
    if (w - L + 1 > 0)
        PrintText += QString(w - L + 1, u' ');
}

void TDosPrint::DosRightCell(int w, const QString& t)
{
    const int L = int(t.size());
    // Text wider than the column goes to LeftCell, which cuts it to w + 1 characters.
    if (L > w) {
        LeftCell(w, t);
        return;
    }
    PrintText += VlineChar;
    PrintText += QString(w - L + 1, u' ');
    PrintText += t;
}

void TDosPrint::DosCenterCell(int w, const QString& t)
{
    const int L = int(t.size());
    if (L > w - 1) {
        LeftCell(w, t);
        return;
    }
    // An odd width puts the spare column in front: w 5 with "ab" gives 2 spaces, the text and 2
    // spaces; w 10 with "abc" gives 4, 3 and 4. Both fill w + 1 columns.
    int lead = w / 2 - L / 2;
    if (w % 2 == 1)
        ++lead;
    PrintText += VlineChar;
    PrintText += QString(lead, u' ');
    PrintText += t;
    const int r = w - lead - L + 1;
    if (r > 0)
        PrintText += QString(r, u' ');
}

void TDosPrint::PrintTableTopBorder()
{
    const QString& s = THString;
    for (qsizetype i = 0; i + 1 < s.size(); ++i) {
        if (s[i] != u'{')
            continue;
        const QString tag = CollectTag(s, i);
        // Every column tag takes part in the border, also one that follows another tag directly.
        if (tag.startsWith(QStringLiteral("{/TCOL ")) || tag.startsWith(QStringLiteral("{/TCOL}")))
            DosProcessTag(tag);
    }
    // The column tags are run twice. While TColLine was set they drew the border; from here on the
    // same tags, replayed by DosPrintTableHeader, print the captions and fill ColList, counting
    // from 0 again.
    ColIndex = 0;
    TColLine = false;
}

void TDosPrint::DosPrintTableHeader()
{
    // The replay pushes every column anew, so the old ones have to go first. {/THEND} is carried
    // out at the end because {/TCOL} sets TableHeader; left set, it would make PrintString capture
    // the table's rows as header text.
    ColList.clear();
    ColIndex = 0;
    TColLine = true;
    PrintTableTopBorder();
    WriteRaw(ModePrefix() + PrintText);
    ReadLineLikeBody(THString, QStringLiteral("{/THEND"), true);
}

void TDosPrint::DosProcessTag(const QString& tag)
{
    // Back to 1 with every tag that comes here, so a THICKNESS holds only until the next one.
    LineWidth = 1;
    const QString name = TagName(tag);
    // The style tags are most of a text's tags: answered before the general reading.
    if (name.size() < 3 || name[0] != u'{' || name[1] != u'/')
        return;
    if (name == QLatin1String("{/BOLDSTART")) {
        PrintText += kBoldOn;
        return;
    }
    if (name == QLatin1String("{/BOLDEND")) {
        PrintText += NormalPrefix();
        return;
    }
    const QString params = TagParams(tag);
    // Keywords and fixed values are read from the upper-cased copy; text that gets printed comes
    // from params through ValueCI and keeps its case.
    const QString up = params.toUpper();
    if (name == QStringLiteral("{/BOLDSTART")) {
        PrintText += kBoldOn;
    } else if (name == QStringLiteral("{/BOLDEND")) {
        PrintText += NormalPrefix();
    } else if (name == QStringLiteral("{/ITALICSTART")) {
        PrintText += kItalicOn;
    } else if (name == QStringLiteral("{/ITALICEND")) {
        PrintText += kItalicOff;
    } else if (name == QStringLiteral("{/UNDERLINESTART")) {
        PrintText += kUnderOn;
    } else if (name == QStringLiteral("{/UNDERLINEEND")) {
        PrintText += kUnderOff;
    } else if (name == QStringLiteral("{/NEWLINE")) {
        WriteLine();
    } else if (name == QStringLiteral("{/NEWPAGE")) {
        DosNewPage();
    } else if (name == QStringLiteral("{/PHSTART")) {
        Header = true;
    } else if (name == QStringLiteral("{/PHEND")) {
        Header = false;
    } else if (name == QStringLiteral("{/ALIGN")) {
        const qsizetype eq = up.indexOf(u'=');
        QString align;
        if (eq >= 0) {
            // The value ends at the semicolon, else at the brace, else at the end of the text, so
            // "=center;" gives CENTER.
            qsizetype end = up.indexOf(u';', eq + 1);
            if (end < 0)
                end = up.indexOf(u'}', eq + 1);
            if (end < 0)
                end = up.size();
            align = up.mid(eq + 1, end - eq - 1).trimmed();
        }
        const QString text = ValueCI(params, QStringLiteral("VALUE"));
        if (align == QStringLiteral("LEFT"))
            PrintText += text;
        else if (align == QStringLiteral("RIGHT"))
            DosRightAlignText(text);
        else if (align == QStringLiteral("CENTER"))
            DosCenterText(text);
    } else if (IsMarginTag(name)) {
        SetTagMargin(name, float(ReadInches(ValueCI(params, QStringLiteral("VALUE")))));
    } else if (name == QStringLiteral("{/COLOURSTART")) {
        PrevColor = ColorToString(BrushColor);
        BrushColor = ReadColour(ColourStartValue(tag));
    } else if (name == QStringLiteral("{/HLINESTART") || name == QStringLiteral("{/VLINESTART")) {
        const QString t = ParamValue(up, QStringLiteral("THICKNESS")).trimmed();
        if (!t.isEmpty())
            LineWidth = ReadInt(t);
    } else if (name == QStringLiteral("{/HLINEEND") || name == QStringLiteral("{/VLINEEND")) {
        QStringList& l = name == QStringLiteral("{/HLINEEND") ? HLineList : VLineList;
        if (!l.isEmpty())
            l.removeFirst();
    } else if (name == QStringLiteral("{/THSTART")) {
        TableHeader = true;
        ColIndex = 0;
        // A new header replaces the previous one (a second table must not repeat the first).
        THString.clear();
        const QString w = ParamValue(up, QStringLiteral("TABLEWIDTH")).trimmed();
        if (!w.isEmpty())
            TableCharWidth = ReadInt(w);
    } else if (name == QStringLiteral("{/THEND")) {
        TableHeader = false;
    } else if (name == QStringLiteral("{/TABLESTART")) {
        Table = true;
        // The header has to be captured before this tag. With an empty THString no border is drawn
        // and {/TREND} writes no row.
        if (!THString.isEmpty()) {
            DosPrintTableHeader();
            const QString b = ParamValue(up, QStringLiteral("BORDER")).trimmed();
            if (!b.isEmpty())
                TableThickness = ReadInt(b);
            TableType = ParamValue(up, QStringLiteral("TYPE")).trimmed();
        }
    } else if (name == QStringLiteral("{/TABLEEND")) {
        Table = false;
    } else if (name == QStringLiteral("{/TCOLEND")) {
        WriteRaw(ModePrefix() + PrintText);
        const QString line = ValueCI(params, QStringLiteral("LINE"));
        // WriteRaw has just emptied PrintText, so this code heads the next line, be it the rule or
        // the first row.
        PrintText += Bytes({27, 70});
        if (line == QStringLiteral("TRUE")) {
            AddRowSeparator(true);
            WriteRaw(PrintText);
        }
    } else if (name == QStringLiteral("{/TCOL")) {
        TableHeader = true;
        PrintText += ModePrefix();
        const QString ws = ParamValue(up, QStringLiteral("WIDTH")).trimmed();
        const int w = ws.isEmpty() ? 0 : ReadInt(ws);
        if (TColLine) {
            if (Tableheaderbold)
                PrintText += kBoldOn;
            const QString run = EnableGraphicChar ? QString(QChar(Cp1252ToUnicode(196))) : QStringLiteral("-");
            auto ch = [this](int code) {
                return EnableGraphicChar ? QString(QChar(Cp1252ToUnicode(static_cast<unsigned char>(code)))) : QStringLiteral("|");
            };
            // The closing column is known here by its missing WIDTH, in AddRule by being last. The
            // two agree when the last column tag is the one without a width.
            if (ColIndex == 0)
                PrintText += ch(218) + run.repeated(w + 1);
            else if (ws.isEmpty())
                PrintText += ch(191);
            else
                PrintText += ch(194) + run.repeated(w + 1);
            ++ColIndex;
        } else {
            TColumnInfoRecord rec;
            rec.Index = ColIndex;
            const QString fn = ParamValue(up, QStringLiteral("FONTNAME")).trimmed();
            const QString fs = ParamValue(up, QStringLiteral("FONTSIZE")).trimmed();
            const QString fc = ParamValue(up, QStringLiteral("FONTCOLOR")).trimmed();
            if (!fn.isEmpty())
                rec.Font.Name = fn;
            if (!fs.isEmpty())
                rec.Font.Size = ReadInt(fs);
            if (!fc.isEmpty())
                rec.Font.Color = ReadColour(fc);
            rec.Font.Style = ParamFontStyle(up);
            rec.Alignment = ParamValue(up, QStringLiteral("ALIGN")).trimmed();
            rec.Width = w;
            rec.Line = ValueCI(params, QStringLiteral("VLINE")).toUpper() != QStringLiteral("FALSE");
            // Cells have no column name: {/TD} takes its column by position, so the order of these
            // tags is the order of the cells.
            ColList.push_back(rec);
            const QString caption = ValueCI(params, QStringLiteral("VALUE"));
            if (caption.isEmpty()) {
                PrintText += VlineChar;
                PrintText += QString(w + 1, u' ');
            } else {
                if (Tableheaderbold)
                    PrintText += kBoldOn;
                DosCenterCell(w, caption);
            }
            ++ColIndex;
        }
    } else if (name == QStringLiteral("{/TRSTART")) {
        PrintText += ModePrefix();
        if (!THString.isEmpty())
            TableDataIndex = 0;
        if (ChangeFont)
            ChangeFont = false;
    } else if (name == QStringLiteral("{/TD")) {
        const bool hasCol = TableDataIndex >= 0 && size_t(TableDataIndex) < ColList.size();
        if (!hasCol) {
            // More cells than column tags: skipped.
            Trace(QStringLiteral("TDosPrint: cell %1 has no column, skipped").arg(TableDataIndex + 1));
            ++TableDataIndex;
            return;
        }
        const TColumnInfoRecord& col = ColList[size_t(TableDataIndex)];
        const QString text = ValueCI(params, QStringLiteral("VALUE"));
        // A FONTSTYLE in the cell replaces the column's style. The codes go in ahead of the cell,
        // so that its padding is worked out from the text alone.
        if (!params.contains(QStringLiteral("FONTSTYLE"))) {
            if (col.Font.HasStyle(TFont::fsBold))
                PrintText += kBoldOn;
            else if (col.Font.HasStyle(TFont::fsItalic))
                PrintText += kItalicOn;
            else if (col.Font.HasStyle(TFont::fsUnderline))
                PrintText += kUnderOn;
        } else if (ParamValue(params, QStringLiteral("FONTSTYLE")).toUpper().contains(QStringLiteral("FSBOLD"))) {
            PrintText += CondensedMode ? Bytes({27, 71, 27, 69, 15}) : kBoldOn;
        }
        if (TableHeader) {
            if (Tableheaderbold)
                PrintText += kBoldOn;
            DosCenterCell(col.Width, text);
        } else if (!THString.isEmpty()) {
            const QString a = col.Alignment.toUpper();
            if (a == QStringLiteral("LEFT"))
                LeftCell(col.Width, text);
            else if (a == QStringLiteral("RIGHT"))
                DosRightCell(col.Width, text);
            else if (a == QStringLiteral("CENTER"))
                DosCenterCell(col.Width, text);
        }
        ++TableDataIndex;
    } else if (name == QStringLiteral("{/TREND")) {
        if (!THString.isEmpty()) {
            TableDataIndex = 0;
            bool sep = ParamValue(params, QStringLiteral("LINE")).trimmed().toUpper() != QStringLiteral("FALSE");
            PrintText += VlineChar;
            if (CondensedMode)
                WriteRaw(kSI + PrintText + NormalPrefix());
            else
                WriteRaw(NormalPrefix() + PrintText);
            // SendTotal marks this as the last row of the page: it gets the closing rule in place
            // of a separator, even with LINE=FALSE, and the page turns below.
            if (SendTotal) {
                sep = true;
                if (!TablelastRowPrinted)
                    AddTableBottom(true);
            } else if (sep) {
                AddRowSeparator(true);
            }
            if (sep)
                WriteRaw(PrintText);
        }
        if (SendTotal) {
            ChangeFont = true;
            DosNewPage();
            SendTotal = false;
        } else {
            // The flag takes effect one row later. With FLpp 60, a row that ends at 61 sets it;
            // the two writes of the next row, its line and the closing rule, bring the count to
            // 63, the FLpp + 3 at which DosNewPage has nothing left to fill.
            SendTotal = LinesPrinted > FLpp;
        }
    } else if (name == QStringLiteral("{/REPORTEND")) {
        if (!THString.isEmpty()) {
            PrintText += VlineChar;
            WriteRaw(ModePrefix() + PrintText);
            if (!TablelastRowPrinted)
                AddTableBottom(true);
            WriteRaw(PrintText);
        }
    }
}

void TDosPrint::StartPrint()
{
    if (!PagenoWritten)
        WritePageFooter();
    // CloseOutput swallows write errors, so flushing here first lets a failed write reach the
    // caller.
    if (LineFileOpen)
        FlushLines();
    CloseOutput();
}

void TDosPrint::SaveToFile(const QString&)
{
    // The argument is not used: the lines are already in FileSavePath. This adds the last footer
    // if it is still due and a marker line that is not counted.
    if (!PagenoWritten)
        WritePageFooter();
    const int counted = LinesPrinted;
    WriteRaw(QStringLiteral("dosfile savedsuccessfully"));
    LinesPrinted = counted;
    FlushLines();
    CloseOutput();
}

void TDosPrint::ShowForm()
{
    BuildDosPageIndex();
    if (PreviewHook)
        PreviewHook(*this);
}

void TDosPrint::StartPrintDosFile()
{
    const QString dos = DirectPrint::FileUnderStartPath(gf(), DosPrintFile);
    QFile in(FileSavePath);
    if (FileSavePath.isEmpty() || !in.open(QIODevice::ReadOnly))
        throw EQvError(QStringLiteral("Unable to read ") + FileSavePath);
    // Only what has reached the disk is copied, so StartPrint or SaveToFile must have run; lines
    // still in FOutBuf would be missing. The bytes are already in the printer's form and are not
    // converted again.
    const QByteArray body = in.readAll();
    QFile out(dos);
    const QByteArray init = CondensedMode ? QByteArray("\x1b\x46\x1b\x48\x14\x12\x0f") : QByteArray("\x1b\x46\x1b\x48\x14\x12\x1b\x50");
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(init + "\r\n" + body) < 0)
        throw EQvError(QStringLiteral("Unable to write to ") + dos);
    // Closed before printing, so that buffered bytes are in the file when it is sent.
    out.close();
    EndPrintProcess();
}

void TDosPrint::EndPrintProcess()
{
    DirectPrint::PrintLocal(gf(), DirectPrint::FileUnderStartPath(gf(), DosPrintFile));
}

// ---- Text preview ------------------------------------------------------------------------------

QString TDosPrint::DosFilePath() const
{
    return DirectPrint::FileUnderStartPath(gf(), DosPrintFile);
}

void TDosPrint::BuildDosPageIndex()
{
    DosPgIndex.clear();
    DosPgIndex.append(QStringLiteral("1"));
    const QString path = DosFilePath();
    if (!QFile::exists(path))
        throw EQvError(QStringLiteral("The file ") + path + QStringLiteral(" cannot be read"));
    const QStringList lines = ReadLines(path);
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].toUpper().contains(PgSkipChar))
            DosPgIndex.append(QString::number(i + 1));
    SrlPrinterChars.clear();
    // The order matters: the normal prefix begins with the same two bytes as the later {27, 70}.
    // If those were removed first, the prefix would no longer match and its remaining codes would
    // show in the preview.
    SrlPrinterChars << NormalPrefix() << kSI << kBoldOn << Bytes({27, 70}) << Bytes({27, 71});
}

QStringList TDosPrint::DosPreviewPage(int k) const
{
    const QStringList lines = ReadLines(DosFilePath());
    qsizetype i = 0;
    // k counts from 0, and BuildDosPageIndex must have run to fill the index and the list of
    // codes. A k past the end reads an empty string, which toInt makes 0, so the first page is
    // shown.
    if (k > 0)
        i = DosPgIndex.value(k).toInt();
    QStringList shown;
    for (; i < lines.size(); ++i) {
        const QString& l = lines[i];
        if (l.toUpper().contains(PgSkipChar) || i == lines.size() - 1)
            break;
        QString s = l;
        for (const QString& code : SrlPrinterChars)
            s.replace(code, QString());
        shown.append(QStringLiteral("  ") + Cp437Glyphs(s));
    }
    return shown;
}

QString TDosPrint::Cp437Glyphs(const QString& bytes)
{
    // Indexed by byte - 128, so it needs exactly 128 entries in code page 437 order. A ruled
    // line's 196 arrives as U+00C4, goes back to byte 196 and takes entry 68, U+2500, the
    // horizontal line; anything below 128 is kept as it is.
    static const char16_t kHigh[128] = {
        0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
        0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
        0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
        0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
        0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
        0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
        0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
        0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
        0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
        0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
    QString out;
    out.reserve(bytes.size());
    for (QChar c : bytes) {
        const int b = UnicodeToCp1252(c.unicode());
        if (b >= 128)
            out += QChar(kHigh[b - 128]);
        else
            out += c;
    }
    return out;
}
