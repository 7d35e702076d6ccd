// The text printers: ESC/P lines, pages, tables, the document printer's directives and commands,
// and raw printing through lp.

#include "PrintFixture.h"

#include "IndependentReaders.h"

#include "Cp1252.h"
#include "UDirectPrint.h"
#include "UDosPrint.h"
#include "UDosPrintDoc.h"
#include "UPrintTags.h"
#include "XmlDoc.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Turns raw printer bytes into the characters that stand for them in Windows-1252, so an expected
// string can be compared with printer text. Appending one QChar at a time keeps a zero byte, as in
// B({27, 106, 0}), where a C string literal would end.
QString B(std::initializer_list<int> bytes)
{
    QString s;
    for (int b : bytes)
        s += QChar(Cp1252ToUnicode(static_cast<unsigned char>(b)));
    return s;
}
// ESC F, ESC H, DC4 and DC2, which in ESC/P cancel bold, double strike, one-line double width and
// condensed print. The printer puts this sequence in front of each line it writes, and {/BOLDEND}
// produces the whole sequence too, not just the bold-off code.
const QString kNormal = B({27, 70, 27, 72, 20, 18});

// The using-declarations make these inherited members public, so the tests can call the cell
// writers and read the line counter directly.
struct TDosProbe : TDosPrint {
    using TDosPrint::TDosPrint;
    using TDosPrint::DosCenterCell;
    using TDosPrint::DosRightCell;
    using TDosPrint::LeftCell;
    using TDosPrint::LinesPrinted;
};

class DosPrint : public PrintTest {
protected:
    void SetUp() override
    {
        PrintTest::SetUp();
        // The session comes from the base SetUp, so the printer can be built only after it.
        P = std::make_unique<TDosProbe>(Session.get());
        P->FileSavePath = HomePath("lines.txt");
        P->SetLinesPerPage(62);
    }
    void TearDown() override
    {
        // The printer goes first: it was given the fixture's session, and its destructor still
        // writes the INI file in the home folder.
        P.reset();
        PrintTest::TearDown();
    }
    QStringList Lines()
    {
        // StartPrint also closes the open page, so the lines read back end with the page-number
        // line and a form feed even when the test printed a single word.
        P->StartPrint();
        return PrintTags::ReadLines(HomePath("lines.txt"));
    }
    std::unique_ptr<TDosProbe> P;
};

TEST_F(DosPrint, LinesPerPageRules)
{
    const struct {
        // 62 is kept, zero and negative values become 62, and the larger values lose five lines:
        // 66 gives 61 and 72 gives 67. The order matters: 0 follows 66, which left 61, so getting
        // 62 shows that a default is set and the previous value is not kept.
        int in, out;
    } cases[] = {{62, 62}, {66, 61}, {0, 62}, {-3, 62}, {72, 67}};
    for (const auto& c : cases) {
        P->SetLinesPerPage(c.in);
        EXPECT_EQ(P->LinesPerPage(), c.out) << c.in;
    }
}

TEST_F(DosPrint, CodesStayInTheBufferUntilALineEnds)
{
    P->SetWordWrap(false);
    P->PrintString("Total{/BOLDSTART}12{/BOLDEND}");
    // Tags are replaced as soon as the string is printed, but the leading reset sequence is not in
    // the buffer yet; it appears only in the line read from the file below.
    EXPECT_EQ(P->PrintText, "Total" + B({27, 69}) + "12" + kNormal);
    EXPECT_EQ(P->LinesPrinted, 0);
    P->PrintString("{/NEWLINE}");
    P->PrintString("A\tB");
    P->PrintString("x{abc}y");
    P->PrintString("");
    const QStringList l = Lines();
    ASSERT_GE(l.size(), 3);
    EXPECT_EQ(l[0], kNormal + "Total" + B({27, 69}) + "12" + kNormal);
    // A tab comes out as two spaces, and the unknown tag {abc} in the next line disappears without
    // leaving a gap.
    EXPECT_EQ(l[1], kNormal + "A  B");
    EXPECT_EQ(l[2], kNormal + "xy");
}

// The five C1 controls of the bytes Windows-1252 leaves undefined are left out of the text (the
// printer's own codes are none of them), so the line file is Windows-1252 that iconv and Python
// read.
TEST_F(DosPrint, UndefinedBytesOfTheCodePageAreLeftOut)
{
    P->SetWordWrap(false);
    // The five characters are spread over both sides of a bold code, so the text before a tag and
    // the text after it are both checked.
    P->PrintString(QString("a") + QChar(0x81) + QChar(0x8D) + "b{/BOLDSTART}" + QChar(0x8F) + QChar(0x90) + QChar(0x9D) + "c");
    P->PrintString("");
    const QStringList l = Lines();
    ASSERT_GE(l.size(), 1);
    EXPECT_EQ(l[0], kNormal + "ab" + B({27, 69}) + "c");
    EXPECT_EQ(readers::Cp1252Problems(ReadFile(HomePath("lines.txt"))), "");
}

TEST_F(DosPrint, WordWrapBreaksAtTheRightMarginNotAtEveryWord)
{
    P->SetPageWidth(80);
    QString longLine;
    for (int i = 0; i < 30; ++i)
        longLine += "word ";
    P->PrintString("{/BOLDSTART}" + longLine.trimmed());
    const QStringList l = Lines();
    // Each "word " takes 5 columns, so 16 of them fill the 80 exactly. The two bytes of the bold
    // code must not count towards the width, or only 15 words would fit.
    EXPECT_EQ(l[0], kNormal + B({27, 69}) + QString("word ").repeated(16));
    // The other 14 words, the last without its trimmed space. Bold is not switched on again after
    // the break, so the reset in front of the line ends it.
    EXPECT_EQ(l[1], kNormal + QString("word ").repeated(13) + "word");
}

TEST_F(DosPrint, PageEndPadsWritesTheFooterAndAFormFeed)
{
    P->SetWordWrap(false);
    for (int i = 0; i < 10; ++i)
        P->PrintString(QStringLiteral("line %1").arg(i));
    P->PrintString("{/NEWPAGE}");
    const QStringList l = PrintTags::ReadLines(HomePath("lines.txt"));
    P->StartPrint();
    const QStringList all = PrintTags::ReadLines(HomePath("lines.txt"));
    // With 62 lines per page, the file holds 10 text lines, 55 blank ones, the page-number line
    // and the form feed: 67 entries, the last at index 66.
    ASSERT_GE(all.size(), 67);
    // A padding line may carry the reset sequence once or twice; what counts is that it has no
    // text.
    for (int i = 10; i < 65; ++i)
        EXPECT_TRUE(all[i] == kNormal || all[i] == kNormal + kNormal) << i;
    EXPECT_EQ(all[65], kNormal + kNormal + QString(35, ' ') + "Page No : 1" + QString(35, ' '));
    EXPECT_EQ(all[66], QString(QChar(12)));
    Q_UNUSED(l);
}

TEST_F(DosPrint, PageNumberOffsetAndSwitchedOffNumbers)
{
    // The stored number is an offset added to the page count, so the first page prints as 5.
    P->IniFilePgno = 4;
    P->PrintString("x");
    QStringList l = Lines();
    EXPECT_TRUE(l[l.size() - 2].contains("Page No : 5"));

    auto q = std::make_unique<TDosProbe>(Session.get());
    q->FileSavePath = HomePath("lines2.txt");
    q->PrintPgno = false;
    q->PrintString("x");
    q->StartPrint();
    l = PrintTags::ReadLines(HomePath("lines2.txt"));
    // Switching the numbers off empties the footer line but does not remove it, so the form feed
    // stays the last line.
    EXPECT_EQ(l[l.size() - 2], kNormal);
    EXPECT_EQ(l.last(), QString(QChar(12)));
}

// A cell takes the column width plus two characters: width 5 gives 7. Text starts after one blank
// at the earliest and is cut at width plus one, so "abcdef" in width 4 becomes " abcde" whatever
// the alignment.
TEST_F(DosPrint, CellsInWidthFive)
{
    const struct {
        int kind;
        int w;
        QString text, out;
    } cases[] = {
        {0, 5, "abc", " abc   "}, {1, 5, "abc", "    abc"}, {2, 5, "abc", "   abc "},
        {0, 4, "abcdef", " abcde"}, {1, 4, "abcdef", " abcde"}, {2, 4, "abcdef", " abcde"},
    };
    for (const auto& c : cases) {
        // The cell writers append to PrintText, so it is emptied to compare one cell at a time.
        P->PrintText.clear();
        if (c.kind == 0)
            P->LeftCell(c.w, c.text);
        else if (c.kind == 1)
            P->DosRightCell(c.w, c.text);
        else
            P->DosCenterCell(c.w, c.text);
        EXPECT_EQ(P->PrintText, c.out) << c.kind << " " << c.text.toStdString();
    }
}

TEST_F(DosPrint, TableRulesInBothCharacterSets)
{
    const QString header = "{/THSTART}{/TCOL WIDTH=5; ALIGN=LEFT; VALUE=Ab}{/TCOL WIDTH=3; ALIGN=RIGHT; VALUE=C}"
                           "{/TCOL}{/TCOLEND LINE=FALSE}{/THEND}";
    for (bool graphic : {true, false}) {
        auto p = std::make_unique<TDosProbe>(Session.get());
        p->FileSavePath = HomePath(graphic ? "g.txt" : "p.txt");
        p->SetLinesPerPage(62);
        // Set before the header is printed, because the header already draws the top rule.
        p->EnableGraphicChar = graphic;
        p->SetWordWrap(false);
        p->PrintString(header);
        p->PrintString("{/TABLESTART}");
        p->PrintString("{/TRSTART}{/TD VALUE=abc}{/TD VALUE=7}{/TD VALUE=extra}{/TREND LINE = FALSE}");
        p->PrintString("{/REPORTEND}{/TABLEEND}");
        p->StartPrint();
        const QStringList l = PrintTags::ReadLines(p->FileSavePath);
        const QString bold = B({27, 69});
        auto c = [graphic](int code, char plain) { return graphic ? B({code}) : QString(QLatin1Char(plain)); };
        const QString run = c(196, '-');
        // A rule has one corner or junction and then width plus one dashes, so it lines up with
        // the cells: 1 + 6 for width 5 and 1 + 4 for width 3.
        EXPECT_EQ(l[0], kNormal + kNormal + bold + c(218, '|') + run.repeated(6) + kNormal + bold + c(194, '|')
                            + run.repeated(4) + kNormal + bold + c(191, '|'));
        // Headings are centred whatever ALIGN says; it takes effect in the rows below, where "abc"
        // stands left and "7" right.
        EXPECT_EQ(l[1], kNormal + kNormal + bold + "   Ab  " + kNormal + bold + "   C " + kNormal + "  ");
        // The third column has no width, so the value "extra" is not printed.
        EXPECT_EQ(l[2], kNormal + B({27, 70}) + kNormal + " abc   " + "    7" + " ");
        EXPECT_EQ(l[3], kNormal + " ");
        EXPECT_EQ(l[4], kNormal + c(192, '|') + run.repeated(6) + c(193, '|') + run.repeated(4) + c(217, '|'));
    }
}

TEST_F(DosPrint, DosFileAndBatchlessPrintingThroughLp)
{
    // A recording lp first on PATH: its arguments and the bytes it was given.
    const QString bin = HomePath("bin");
    QDir().mkpath(bin);
    const QString lp = bin + "/lp";
    QFile f(lp);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // printf repeats its format for each argument, giving one line per argument. The loop leaves
    // the last argument in $last, which is the file to print, and its bytes are copied for
    // comparison.
    f.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$LP_RECORD\"\nfor a; do last=\"$a\"; done\ncat \"$last\" > \"$LP_RECORD.bytes\"\n");
    f.close();
    // Without the execute permission the PATH search would pass over this script and could find a
    // real lp.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", bin.toUtf8() + ":" + oldPath);
    qputenv("LP_RECORD", HomePath("rec").toUtf8());

    P->SetWordWrap(false);
    P->PrintString("hello");
    P->StartPrint();
    P->DosPrintFile = "out.txt";
    P->StartPrintDosFile();
    EXPECT_EQ(PrintTags::ReadLines(HomePath("rec")), QStringList({"-o", "raw", "--", HomePath("out.txt")}));
    const QByteArray bytes = ReadFile(HomePath("rec.bytes"));
    // The file opens with a line of its own, the reset sequence and ESC P, before the printed
    // lines. Lines end in CR LF.
    EXPECT_TRUE(bytes.startsWith("\x1b\x46\x1b\x48\x14\x12\x1b\x50\r\n\x1b\x46\x1b\x48\x14\x12hello\r\n"));

    // The local setting names a queue, or a path the bytes are written to.
    IXMLDocument props = LoadXMLData(QStringLiteral("<root><dosprinter>shop_printer</dosprinter></root>"));
    gf()->LocalProps = props->DocumentElement();
    P->StartPrintDosFile();
    EXPECT_EQ(PrintTags::ReadLines(HomePath("rec")), QStringList({"-d", "shop_printer", "-o", "raw", "--", HomePath("out.txt")}));
    IXMLDocument props2 = LoadXMLData("<root><dosprinter>" + HomePath("device") + "</dosprinter></root>");
    gf()->LocalProps = props2->DocumentElement();
    P->StartPrintDosFile();
    EXPECT_EQ(ReadFile(HomePath("device")), ReadFile(HomePath("out.txt")));
    IXMLDocument props3 = LoadXMLData(QStringLiteral("<root><dosprinter>-x</dosprinter></root>"));
    gf()->LocalProps = props3->DocumentElement();
    // The earlier prints left a record, so it is removed first; otherwise its absence could not
    // show that lp was not started.
    QFile::remove(HomePath("rec"));
    EXPECT_THROW(P->StartPrintDosFile(), EQvError);
    EXPECT_FALSE(QFile::exists(HomePath("rec")));
    // Cleared while the documents above still exist, so the setting does not outlast them.
    gf()->LocalProps = TXMLNode();

    // File names stay inside the program folder; nothing reaches a shell. The canary lies in a
    // folder of this test's own, so a file another program left in /tmp cannot decide the test.
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString canary = outside.filePath("x");
    const QString upward = QDir(Home()).relativeFilePath(canary);
    ASSERT_TRUE(upward.startsWith("../")) << upward.toStdString();
    // A shell command behind a file name, a relative path leading upwards and an absolute path
    // must each be refused.
    for (const QString& bad : {"a.txt & touch " + canary, upward, canary}) {
        P->DosPrintFile = bad;
        EXPECT_THROW(P->StartPrintDosFile(), EQvError) << bad.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(canary));

    // A network printer from PrinterDetails.txt, and its two messages.
    TDosPrintDoc doc(Session.get());
    doc.PrintString("body");
    doc.PrintString("</ENDOFFILE>");
    // The first line is the host, passed as -h, and the second the share, passed as -d.
    WriteHomeFile("PrinterDetails.txt", "printhost\r\nshare1\r\n");
    doc.StartPrint();
    EXPECT_EQ(PrintTags::ReadLines(HomePath("rec")),
              QStringList({"-h", "printhost", "-d", "share1", "-o", "raw", "--", doc.PageListFile}));
    EXPECT_TRUE(QFileInfo(doc.PageListFile).fileName().startsWith("dpfile"));
    // A host line holding just a blank counts as missing. This and the empty share below produce a
    // message, not an exception.
    WriteHomeFile("PrinterDetails.txt", " \r\nshare1\r\n");
    TDosPrintDoc doc2(Session.get());
    doc2.PrintString("x");
    doc2.StartPrint();
    WriteHomeFile("PrinterDetails.txt", "host\r\n\r\n");
    TDosPrintDoc doc3(Session.get());
    doc3.PrintString("x");
    doc3.StartPrint();
    EXPECT_EQ(Recorder.Texts(),
              QStringList({"Please provide the computer name or the IP address where the printer is located in the "
                           "file 'PrinterDetails.txt'",
                           "Please provide the share name of the printer in the file ''PrinterDetails.txt'"}));
    // A host that begins with a dash could be read by lp as an option, so it raises an error like
    // the queue name "-x" above.
    WriteHomeFile("PrinterDetails.txt", "-evil\r\nq\r\n");
    TDosPrintDoc doc4(Session.get());
    doc4.PrintString("x");
    EXPECT_THROW(doc4.StartPrint(), EQvError);
    qputenv("PATH", oldPath);
}

// An lp that does not finish in time is stopped and the print fails with its message; one that
// fails says why; one that finishes is a print.
TEST_F(DosPrint, AnLpThatHangsOrFailsIsAFailedPrint)
{
    const QString bin = HomePath("bin");
    QDir().mkpath(bin);
    const QByteArray oldPath = qgetenv("PATH");
    // The destructor restores PATH even when an ASSERT leaves the test early.
    struct TRestorePath {
        QByteArray path;
        ~TRestorePath() { qputenv("PATH", path); }
    } restore{oldPath};
    qputenv("PATH", bin.toUtf8() + ":" + oldPath);
    struct Case {
        const char* name;
        const char* script;
        QString error; // empty: printed
        // The wait given to lp: short only where lp never ends, so that a busy machine's slow
        // start of a shell is never taken for a hang.
        int waitMs;
    };
    const QList<Case> cases = {
        {"hangs", "#!/bin/sh\nexec sleep 30\n", "Printing failed: lp did not finish within 0.5 seconds", 500},
        {"fails", "#!/bin/sh\necho 'lp: The printer or class does not exist.'\nexit 1\n",
         "Printing failed: lp: The printer or class does not exist.", 60000},
        {"prints", "#!/bin/sh\necho 'request id is q-1 (1 file(s))'\n", "", 60000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile f(bin + "/lp");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.script);
        // Closing writes out the buffered script, and Linux will not execute a file that is still
        // open for writing.
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QElapsedTimer t;
        t.start();
        QString error;
        try {
            // The scripts ignore their arguments, so an empty host, an empty queue and a bare file
            // name are enough.
            DirectPrint::RunLp(DirectPrint::LpArguments(QString(), QString(), HomePath("job.txt")), c.waitMs);
        } catch (const EQvError& e) {
            error = e.Message();
        }
        EXPECT_EQ(error, c.error);
        // A hanging lp is stopped at its wait, not after its own 30 seconds.
        EXPECT_LT(t.elapsed(), 25000);
    }
}

TEST_F(DosPrint, AlignedTextMarginsAndCellsPastTheColumns)
{
    P->SetWordWrap(false);
    P->PrintString("{/LEFTMARGIN VALUE = 2.5}{/ALIGN = CENTER; VALUE = Hi}{/NEWLINE}");
    P->PrintString("{/ALIGN = right; VALUE = End}{/NEWLINE}");
    P->PrintString("{/THSTART}{/TCOL WIDTH=3; ALIGN=LEFT}{/TCOL}{/TCOLEND}{/THEND}");
    P->PrintString("{/TABLESTART}");
    P->PrintString("{/TRSTART}{/TD VALUE=a}{/TD VALUE=b}{/TD VALUE=c}{/TREND LINE=FALSE}");
    const QStringList l = Lines();
    // 39 blanks are (80 - 2) / 2, so the left margin of 2.5 does not shift centred text. Right
    // alignment below fills 77 + 3 = 80 columns.
    EXPECT_EQ(l[0], kNormal + kNormal + QString(39, ' ') + "Hi" + QString(40, ' '));
    EXPECT_EQ(l[1], kNormal + QString(77, ' ') + "End");
    // The header takes the two lines before this row. Neither "b", in a column without a width,
    // nor "c", past the last column, prints any text.
    EXPECT_EQ(l[4], kNormal + B({27, 70}) + kNormal + " a   " + " ");
}

TEST_F(DosPrint, TheIniPageNumberIsResetOnDestruction)
{
    // Destroying the printer is what writes the INI entry. TearDown then resets an empty pointer,
    // which does nothing.
    P.reset();
    EXPECT_TRUE(ReadFile(HomePath("MARVEX5RM.INI")).contains("startingpageno=0"));
}

class DosPrintDocTest : public PrintTest {
protected:
    void SetUp() override
    {
        PrintTest::SetUp();
        // These tests mostly read PrintPgStrList, where the document printer collects its output
        // before StartPrint sends it.
        D = std::make_unique<TDosPrintDoc>(Session.get());
    }
    void TearDown() override
    {
        D.reset();
        PrintTest::TearDown();
    }
    std::unique_ptr<TDosPrintDoc> D;
};

TEST_F(DosPrintDocTest, LinesPerPageAndFeeds)
{
    D->PrintString("</LINESPERPAGE 66,Z12>");
    // The letter's case matters: "Z12" is not taken as a feed and gives 0, while "z12" below gives
    // 12.
    EXPECT_EQ(D->PrintPgStrList, QStringList({B({27, 67, 66}), B({27, 106, 0})}));
    EXPECT_EQ(D->DocLinesPerPage, 66);
    D->PrintPgStrList.clear();
    D->PrintString("</LINESPERPAGE 66,z12>");
    EXPECT_EQ(D->PrintPgStrList, QStringList({B({27, 67, 66}), B({27, 106, 12})}));
    EXPECT_THROW(D->PrintString("</LINESPERPAGE x>"), EConvertError);
}

TEST_F(DosPrintDocTest, CommandBlocksAndSilentPageBreaks)
{
    const QStringList cmds = {"{commandstart}", "<pagestart>", "#27 #64", " starts blank", "<pageend>", "E", "{commandend}"};
    D->Commands = &cmds;
    D->PrintString("a");
    D->PrintString("</NEWPAGE>");
    // The page-end command comes before the form feed and the page-start codes after it; the first
    // page got none. "#27 #64" is read as decimal codes and joined into one string, and the text
    // of the entry that starts with a blank is not sent.
    EXPECT_EQ(D->PrintPgStrList, QStringList({"a", "E", QString(QChar(12)), B({27, 64}), ""}));
    D->PrintPgStrList.clear();
    D->PrintString("</NOPAGESKIP>");
    D->PrintString("</NEWPAGE>");
    // After NOPAGESKIP a page break adds nothing at all, neither the form feed nor the command
    // blocks.
    EXPECT_TRUE(D->PrintPgStrList.isEmpty());
}

TEST_F(DosPrintDocTest, HeadersFootersAndOverflowInTables)
{
    D->PrintString("</PHSTART>");
    D->PrintString("Head");
    D->PrintString("</PHEND>");
    D->PrintString("</PFSTART>");
    D->PrintString("Foot");
    D->PrintString("</PFEND>");
    D->PrintString("</TABLESTART>");
    int formFeedAt = -1;
    for (int i = 1; i <= 70; ++i) {
        D->PrintString(QStringLiteral("r%1").arg(i));
        if (formFeedAt < 0 && D->PrintPgStrList.contains(QString(QChar(12))))
            formFeedAt = i;
    }
    // 72 lines less one footer line less 6: the 66th counted line sets the flag, the next breaks.
    EXPECT_EQ(formFeedAt, 66);
    const qsizetype ff = D->PrintPgStrList.indexOf(QString(QChar(12)));
    EXPECT_EQ(D->PrintPgStrList[0], "Head");
    EXPECT_EQ(D->PrintPgStrList[ff - 1], "Foot");
    EXPECT_EQ(D->PrintPgStrList[ff + 1], "Head");
    D->PrintString("</TABLEEND>");
    // Ending the table writes the footer of the last page, which never filled up.
    EXPECT_EQ(D->PrintPgStrList.last(), "Foot");
}

TEST_F(DosPrintDocTest, PageNumberLinesAndTheEndOfTheDocument)
{
    D->PrintString("</PAGENO>");
    D->PrintString("anything");
    D->PrintString("again </PAGENO>");
    // A directive is recognised at the start of a string; in "again </PAGENO>" it stays ordinary
    // text.
    EXPECT_EQ(D->PrintPgStrList, QStringList({"Page No 1", "anything", "again </PAGENO>"}));
    D->PrintString("</ENDOFFILE>");
    // With this flag set, StartPrint leaves the result in DosPrintFile under the home folder.
    // ENDOFFILE has added the closing form feed that the list above did not have yet.
    gf()->IsService = true;
    D->DosPrintFile = "svc.txt";
    D->StartPrint();
    EXPECT_EQ(PrintTags::ReadLines(HomePath("svc.txt")), QStringList({"Page No 1", "anything", "again </PAGENO>", QString(QChar(12))}));
}

}  // namespace
