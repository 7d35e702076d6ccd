/*
 * Turns a stream of text lines into a finished page list and prints it. PrintString keeps a raw
 * copy of each line, lets ScanDirectives set the section flags, then files the line by those
 * flags: into a header or footer list, into the page list, or both. Inside a table the printed
 * lines are counted, and a nearly full page makes the next text line end with the footers, a page
 * break and the repeated headers. StartPrint must come last: it places the report footer, settles
 * the closing form feed, writes the list to a file and hands that to DirectPrint.
 */
#include "UDosPrintDoc.h"

#include "Cp1252.h"
#include "Errors.h"
#include "UDirectPrint.h"
#include "UPrintTags.h"
#include "UserInterface.h"
#include "uGeneralFunctions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace {

// Builds a three-character command: ESC, a code and one argument. The bytes go through the
// Windows-1252 mapping because the page list holds text, one character per byte. The argument
// keeps its low eight bits, so 300 is sent as 44.
QString Esc(int a, int n)
{
    QString s;
    s += QChar(27);
    s += QChar(Cp1252ToUnicode(static_cast<unsigned char>(a)));
    s += QChar(Cp1252ToUnicode(static_cast<unsigned char>(n & 0xFF)));
    return s;
}

// An empty or non-numeric text throws EConvertError, so a faulty number in a directive or a
// command block stops the print instead of counting as 0.
int ReadWhole(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text.trimmed()));
    return v;
}

}  // namespace

TDosPrintDoc::TDosPrintDoc(TDBManager* dbMan) : TDosPrint(dbMan) {}

TDosPrintDoc::~TDosPrintDoc() = default;

// Each call uses up a page number, so callers check PgNoWritten first; a second call on the same
// page would number the following pages one too high.
QString TDosPrintDoc::PageNoText()
{
    ++DocPgNo;
    return QStringLiteral("Page No ") + QString::number(DocPgNo);
}

void TDosPrintDoc::ScanDirectives(const QString& s)
{
    qsizetype i = 0;
    // The first "</" starts the directive part of the line.
    for (;;) {
        // A "<" without a "/" after it is ordinary text: the search goes on behind it, and a line
        // without "</" leaves every flag as it was.
        i = s.indexOf(u'<', i);
        if (i < 0 || i + 1 >= s.size())
            return;
        if (s[i + 1] == u'/')
            break;
        i += 2;
    }
    qsizetype start = i;
    for (;;) {
        const qsizetype close = s.indexOf(u'>', start);
        if (close < 0)
            return;
        // From the first "</" on, each piece up to the next ">" is one segment. The next segment
        // begins right after that ">", so several directives on one line are handled in order, and
        // a tail without ">" is ignored.
        ProcessDirective(s.mid(start, close - start + 1));
        start = close + 1;
    }
}

void TDosPrintDoc::ProcessDirective(const QString& seg)
{
    QString name;
    QString params;
    const qsizetype blank = seg.indexOf(u' ');
    if (blank >= 0) {
        name = seg.left(blank).trimmed().toUpper();
        // The parameters keep their closing ">": "</LINESPERPAGE 66,Z10>" gives the name
        // "</LINESPERPAGE" and the parameters "66,Z10>". ApplyLinesPerPage cuts the rest off.
        params = seg.mid(blank + 1);
    } else {
        const qsizetype gt = seg.indexOf(u'>');
        name = seg.left(gt < 0 ? seg.size() : gt).trimmed().toUpper();
    }
    // A segment may hold text before its "</": the name is taken from the "</" on.
    const qsizetype lt = name.indexOf(QStringLiteral("</"));
    if (lt > 0)
        name = name.mid(lt);
    static const QStringList known = {
        QStringLiteral("</PHSTART"), QStringLiteral("</PHEND"), QStringLiteral("</PFSTART"), QStringLiteral("</PFEND"),
        QStringLiteral("</THSTART"), QStringLiteral("</THEND"), QStringLiteral("</TFSTART"), QStringLiteral("</TFEND"),
        QStringLiteral("</RFSTART"), QStringLiteral("</RFEND"), QStringLiteral("</TABLESTART"),
        QStringLiteral("</TABLEEND"), QStringLiteral("</NOPAGESKIP"), QStringLiteral("</NEWPAGE"),
        QStringLiteral("</LINESPERPAGE"), QStringLiteral("</PAGENO")};
    // An unknown name does not set StartDirectiveFound, so PrintString treats its line as text.
    // That is how "</ENDOFFILE>" gets into the page list, from which FinishDocument takes it out
    // again.
    if (!known.contains(name))
        return;
    // This returns before StartDirectiveFound is set, so PrintString carries on with the same line
    // and can put the page number in its place.
    if (name == QStringLiteral("</PAGENO")) {
        PgNoTagFound = true;
        WritePgNo = true;
        return;
    }
    StartDirectiveFound = true;
    if (name == QStringLiteral("</PHSTART"))
        PgHeader = true;
    else if (name == QStringLiteral("</PHEND"))
        PgHeader = false;
    else if (name == QStringLiteral("</PFSTART"))
        DocPgFooter = true;
    else if (name == QStringLiteral("</PFEND"))
        DocPgFooter = false;
    else if (name == QStringLiteral("</THSTART"))
        TabHeader = true;
    else if (name == QStringLiteral("</THEND"))
        TabHeader = false;
    else if (name == QStringLiteral("</TFSTART"))
        TabFooter = true;
    else if (name == QStringLiteral("</TFEND"))
        TabFooter = false;
    else if (name == QStringLiteral("</RFSTART"))
        DocRepFooter = true;
    else if (name == QStringLiteral("</RFEND"))
        DocRepFooter = false;
    else if (name == QStringLiteral("</TABLESTART"))
        DocTable = true;
    else if (name == QStringLiteral("</TABLEEND")) {
        DocTable = false;
        // The table's end prints both stored footers at once. DocTable is already false here, so
        // the lines that follow are no longer checked for a full page.
        AddList(TFStrList);
        AddList(PFStrList);
    } else if (name == QStringLiteral("</NOPAGESKIP"))
        PageSkip = false;
    else if (name == QStringLiteral("</NEWPAGE"))
        EjectPage();
    else if (name == QStringLiteral("</LINESPERPAGE"))
        ApplyLinesPerPage(params);
}

// A line with a known directive other than the page number is not printed itself. Page header,
// table header and table footer lines are both stored for later pages and printed now; page footer
// and report footer lines are only stored. If several section flags are set, the first branch in
// the chain takes the line.
void TDosPrintDoc::PrintString(const QString& Str)
{
    TempStrList.append(Str);
    ScanDirectives(Str);
    if (StartDirectiveFound) {
        StartDirectiveFound = false;
        return;
    }
    if (PgHeader) {
        PHStrList.append(Str);
        AddPrinted(Str);
    } else if (DocPgFooter) {
        PFStrList.append(Str);
    } else if (TabHeader) {
        THStrList.append(Str);
        AddPrinted(Str);
    } else if (TabFooter) {
        TFStrList.append(Str);
        AddPrinted(Str);
    } else if (PgNoTagFound && !PgNoWritten) {
        // The number line is appended directly and not through AddPrinted, so it does not count
        // towards DocLinesPrinted.
        PrintPgStrList.append(PageNoText());
        PgNoWritten = true;
        PgNoTagFound = false;
    } else if (DocRepFooter) {
        RFStrList.append(Str);
    } else {
        AddPrinted(Str);
    }
    // SendTotal was set while an earlier line was handled. The current line is already in the page
    // list, so it becomes the last body line above the footers.
    if (SendTotal)
        ContinueOnNewPage();
    else if (DocTable)
        CheckPageFullDoc();
}

void TDosPrintDoc::CheckPageFullDoc()
{
    if (DocLinesPrinted > DocLinesPerPage - int(PFStrList.size()) - int(TFStrList.size()) - 6)
        SendTotal = true;
}

// The order matters: footers close the old page, EjectPage ends it and clears PgNoWritten, and
// then the page header, a new number and, inside a table, the table header open the next page.
// Clearing SendTotal at the end prevents another break on the next line.
void TDosPrintDoc::ContinueOnNewPage()
{
    AddList(TFStrList);
    AddList(PFStrList);
    EjectPage();
    DocLinesPrinted = 0;
    AddList(PHStrList);
    if (WritePgNo && !PgNoWritten) {
        PrintPgStrList.append(PageNoText());
        PgNoWritten = true;
    }
    if (DocTable)
        AddList(THStrList);
    SendTotal = false;
}

void TDosPrintDoc::EjectPage()
{
    // deltill is the list size right after the form feed, before any page-start commands.
    // StartPrint cuts back to it when no page follows; -1 means that this call added no form feed.
    deltill = -1;
    if (PageSkip) {
        ProcessCommand(QStringLiteral("<pageend>"));
        if (suppressNewPage) {
            PrintPgStrList.append(QString());
        } else {
            PrintPgStrList.append(QString(QChar(12)));
            deltill = int(PrintPgStrList.size());
            ProcessCommand(QStringLiteral("<pagestart>"));
        }
    }
    // Saves the line count of the page being closed, as FinishDocument needs it to judge whether
    // the report footer still fits there.
    oldLinesPrinted = DocLinesPrinted;
    DocLinesPrinted = 0;
    PgNoWritten = false;
}

void TDosPrintDoc::ApplyLinesPerPage(const QString& params)
{
    QString p = params;
    const qsizetype gt = p.indexOf(u'>');
    if (gt >= 0)
        p.truncate(gt);
    p = p.trimmed();
    const QStringList items = p.split(u',');
    // With "66,Z10,z5" the page length is 66, forcount 10 and revcount 5: an upper-case Z sets the
    // first, a lower-case z the second. An empty first item throws.
    const int n = ReadWhole(items.value(0));
    DocLinesPerPage = n;
    PrintPgStrList.append(Esc(67, n));
    forcount = 0;
    revcount = 0;
    auto feed = [this](const QString& item, bool setZero) {
        const QString it = item.trimmed();
        if (it.isEmpty())
            return;
        // Only the second item can switch zerodir on, and nothing in this class switches it off
        // again. While it is on, a directive with a second item also sends ESC 106 with revcount,
        // which is 0 if no "z" item was given.
        if (setZero && (it.startsWith(u'z') || it.startsWith(u'Z')))
            zerodir = true;
        if (it.startsWith(u'Z'))
            forcount = ReadWhole(it.mid(1, 100));
        else if (it.startsWith(u'z'))
            revcount = ReadWhole(it.mid(1, 100));
    };
    if (!items.value(1).trimmed().isEmpty()) {
        feed(items.value(1), true);
        feed(items.value(2), false);
        if (zerodir)
            PrintPgStrList.append(Esc(106, revcount));
    }
}

void TDosPrintDoc::RevPos()
{
    PrintPgStrList.append(Esc(74, forcount));
}

// Appends the command lines of one block. A line starting with "<" opens a block and ends the one
// before, and "{commandend}" ends the search. evnt must be lower case because it is compared with
// a lowered line. The result tells whether a line was added; without Commands it is false.
bool TDosPrintDoc::ProcessCommand(const QString& evnt)
{
    if (!Commands)
        return false;
    bool inBlock = false;
    bool added = false;
    for (const QString& raw : *Commands) {
        const QString line = raw.trimmed().toLower();
        if (line == QStringLiteral("{commandend}"))
            break;
        if (line.startsWith(u'<')) {
            inBlock = line == evnt;
            continue;
        }
        if (!inBlock || raw.isEmpty())
            continue;
        QString out;
        // "#27 E" becomes byte 27 followed by "E": a "#" token is a decimal byte value, any other
        // token is copied, and the blanks between them are dropped. Two blanks in a row give an
        // empty token, which ends the line's codes.
        for (const QString& tok : raw.split(u' ')) {
            if (tok.isEmpty())
                break;
            if (tok.startsWith(u'#')) {
                const int code = ReadWhole(tok.mid(1, 10));
                out += QChar(Cp1252ToUnicode(static_cast<unsigned char>(code & 0xFF)));
            } else {
                out += tok;
            }
        }
        PrintPgStrList.append(out);
        added = true;
    }
    return added;
}

void TDosPrintDoc::FinishDocument()
{
    const QString endMark = QStringLiteral("</ENDOFFILE>");
    if (RFStrList.isEmpty()) {
        if (!TempStrList.isEmpty() && TempStrList.last() == endMark && !PrintPgStrList.isEmpty())
            PrintPgStrList.removeLast();
        return;
    }
    // Zero means that no page with counted lines has been closed yet, so the current page's own
    // count is used.
    if (oldLinesPrinted == 0)
        oldLinesPrinted = DocLinesPrinted;
    if (!TempStrList.isEmpty() && TempStrList.last() == endMark) {
        TempStrList.removeLast();
        if (!PrintPgStrList.isEmpty())
            PrintPgStrList.removeLast();
        // A closing "</NEWPAGE>" is undone so that the report footer can stand on the last page.
        // First the ESC lines of the page start go, then the page break entry in front of them.
        if (!TempStrList.isEmpty() && TempStrList.last().trimmed().toUpper() == QStringLiteral("</NEWPAGE>")) {
            TempStrList.removeLast();
            while (!PrintPgStrList.isEmpty() && PrintPgStrList.last().startsWith(QChar(27)))
                PrintPgStrList.removeLast();
            if (!PrintPgStrList.isEmpty())
                PrintPgStrList.removeLast();
        }
    }
    // With 60 lines printed and 5 footer lines, 65 is below 72 and the footer stays on the page,
    // followed by the page footer. With 12 footer lines the sum is 72, which no longer fits, and a
    // new page is begun.
    if (oldLinesPrinted + int(RFStrList.size()) < DocLinesPerPage) {
        AddList(RFStrList);
        AddList(PFStrList);
    } else {
        ContinueOnNewPage();
        AddList(RFStrList);
    }
}

void TDosPrintDoc::StartPrint()
{
    FinishDocument();
    for (QString& l : PrintPgStrList)
        if (l == QStringLiteral("</ENDOFFILE>"))
            l.clear();
    const bool noCommands = !Commands || Commands->isEmpty();
    if (noCommands) {
        if (PrintPgStrList.isEmpty() || PrintPgStrList.last() != QString(QChar(12)))
            EjectPage();
    } else {
        bool formFeed = false;
        // Looks back from the end for a form feed, dropping ESC lines on the way, since they would
        // set up a page that never comes. The first empty or ordinary line ends the search, and
        // entry 0 is never touched.
        for (qsizetype i = PrintPgStrList.size() - 1; i >= 1; --i) {
            const QString& l = PrintPgStrList[i];
            if (l == QString(QChar(12))) {
                formFeed = true;
                break;
            }
            if (l.isEmpty() || !l.startsWith(QChar(27)))
                break;
            PrintPgStrList.removeAt(i);
        }
        if (!formFeed) {
            EjectPage();
            // EjectPage has just added the page-start commands behind its form feed; cutting back
            // to deltill leaves the form feed as the last entry.
            if (deltill >= 0)
                while (PrintPgStrList.size() > deltill)
                    PrintPgStrList.removeLast();
        }
    }
    TGeneralFunctions* g = gf();
    // A service only writes the page list to its file under the start path and sends nothing to a
    // printer.
    if (g && g->IsService) {
        const QString target = DirectPrint::FileUnderStartPath(g, DosPrintFile);
        if (!PrintTags::WriteLines(target, PrintPgStrList))
            throw EQvError(QStringLiteral("Unable to write to ") + target);
        return;
    }
    const QString start = g ? g->StartPath : QString();
    if (!PrintTags::WriteLines(start + QStringLiteral("DPFile1.txt"), TempStrList))
        throw EQvError(QStringLiteral("Unable to write to ") + start + QStringLiteral("DPFile1.txt"));
    // A page-list file of its own for every print, in one spelling.
    QString name;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        name = QStringLiteral("dpfile") + QString::number(QRandomGenerator::global()->bounded(0, 99))
               + QStringLiteral("_") + QString::number(QRandomGenerator::global()->generate() % 100000) + QStringLiteral(".txt");
        if (!QFileInfo::exists(start + name))
            break;
    }
    PageListFile = start + name;
    if (!PrintTags::WriteLines(PageListFile, PrintPgStrList))
        throw EQvError(QStringLiteral("Unable to write to ") + PageListFile);
    const QStringList details = PrintTags::ReadLines(start + QStringLiteral("PrinterDetails.txt"));
    // Line one names the computer and line two the share. With fewer than two lines the job goes
    // to the local printer; a blank entry shows a message and ends without printing, though the
    // page-list file is already written.
    if (details.size() > 1) {
        if (details[0].trimmed().isEmpty()) {
            ShowMessage(QStringLiteral("Please provide the computer name or the IP address where the printer is located in "
                                       "the file 'PrinterDetails.txt'"));
            return;
        }
        if (details[1].trimmed().isEmpty()) {
            ShowMessage(QStringLiteral("Please provide the share name of the printer in the file ''PrinterDetails.txt'"));
            return;
        }
        DirectPrint::PrintNetwork(details[0].trimmed(), details[1].trimmed(), PageListFile);
        return;
    }
    DirectPrint::PrintLocal(g, PageListFile);
}
