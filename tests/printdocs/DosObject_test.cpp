// The text print-format engine: sections, tables, placeholders, totals and pages, byte for byte,
// and the hand-over of a printed document.

#include "WordPrintFixture.h"

#include "DefinitionText.h"

#include "Cp1252.h"
#include "Errors.h"
#include "StringList.h"
#include "uDosObject.h"
#include "uStoreData.h"
#include "uStructDef.h"

#include <QRegularExpression>
#include <QThread>

namespace {

QString Pad(const QString& s, int n) { return s.leftJustified(n); }
QString LPad(const QString& s, int n) { return s.rightJustified(n); }

const QString FF = QString(QChar(12));
const QString ESC = QString(QChar(27));

class TextFormat : public WordPrintTest {
protected:
    void SetUp() override
    {
        WordPrintTest::SetUp();
        Session->gf->MobileWSFlag = true;
        // Header fields sit under dc 1 and row fields under dc 2, the name the templates use as
        // their source. Only qty and amount are numeric, which decides their alignment.
        Doc = LoadXMLData(Definition(
            Dc(1, "<a5>t</a5>") + Field("custname") + Field("docno") + Field("docdate", "<a3>Date</a3>") +
                Field("note") + Dc(2, "<a5>g</a5><a6>True</a6>") + Field("itemname", "<a12>True</a12>") +
                Field("remark", "<a12>True</a12>") +
                Field("qty", "<a12>True</a12><a3>Numeric</a3>") + Field("amount", "<a12>True</a12><a3>Numeric</a3>"),
            "<a1>sinv</a1>"));
        // Built in order of dependence: the definition from the document, the stored data on the
        // definition, and then the engine, which gets a bare pointer to the data.
        Def = std::make_unique<TStructDef>(Store.get(), "sinv", "Invoice", QString(), Doc);
        Def->tables = "t,g";
        Sd = std::make_unique<TStoreData>(Def.get(), "sinv");
        Sd->SetPrimaryTableName("t");
        Sd->SubmitValue("custname", 1, "Acme Stores", "", 0, 0, 0);
        Sd->SubmitValue("docno", 1, "INV-7", "", 0, 0, 0);
        Sd->SubmitValue("docdate", 1, "17/12/2026", "", 0, 0, 0);
        D.dbm = Session.get();
        D.StoreData = Sd.get();
    }
    void TearDown() override
    {
        // The data goes before the definition it was built on, and both before the base takes down
        // what they use.
        Sd.reset();
        Def.reset();
        WordPrintTest::TearDown();
    }
    // Row numbers start at 1. The remark is left unset, so tests can submit it for single rows.
    void Rows(const QList<std::tuple<QString, QString, QString>>& rows)
    {
        int r = 0;
        for (const auto& [item, qty, amount] : rows) {
            ++r;
            Sd->SubmitValue("itemname", r, item, "", 0, 0, 0);
            Sd->SubmitValue("qty", r, qty, "", 0, 0, 0);
            Sd->SubmitValue("amount", r, amount, "", 0, 0, 0);
        }
    }
    // The saved file as lines (its bytes must be Windows-1252 lines ended by CR LF).
    QStringList Saved(const QString& file = QString())
    {
        QFile f(file.isEmpty() ? HomePath("dpfile.txt") : file);
        if (!f.open(QIODevice::ReadOnly))
            return {"<no file>"};
        const QByteArray bytes = f.readAll();
        EXPECT_TRUE(bytes.isEmpty() || bytes.endsWith("\r\n"));
        // No UTF-8 byte order mark may precede the text.
        EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
        QStringList lines = FromCp1252(bytes).split("\r\n");
        // The split leaves an empty piece after the final CR LF, which is no line. An empty file
        // gives that piece alone and so ends as an empty list.
        lines.removeLast();
        return lines;
    }
    // Preview is the default. PrepareDoc writes the file and Saved reads it under the name used
    // when no form name is set.
    QStringList Run(const QStringList& lines, bool print = false)
    {
        D.FormatLines = lines;
        D.PrintMode = print;
        D.PrepareDoc();
        return Saved();
    }
    // Two row lines inside the table give two rows a page, and {#amount} in the table's header and
    // footer carries the running total. The command block is written as decimal codes: #27 #71 is
    // ESC G, #27 #69 is ESC E.
    static QStringList Invoice()
    {
        return {"<commands>",
                "<ps>",
                "#27 #71 #27 #69",
                "</ps>",
                "</commands>",
                "<rh>",
                "Customer {custname            }",
                "</rh>",
                "<ph>",
                "Invoice {docno     }  Date {docdate   }",
                "</ph>",
                "<table name=items source=dc2>",
                "<th>",
                "Item                  Qty     Amount",
                "Brought forward         {#amount}",
                "</th>",
                "<td>",
                "{itemname          } {qty} {amount  }",
                "{itemname          } {qty} {amount  }",
                "</td>",
                "<tf>",
                "Carried forward         {#amount}",
                "</tf>",
                "</table>",
                "<pf>",
                "--------------------------------------",
                "</pf>"};
    }

    IXMLDocument Doc;
    std::unique_ptr<TStructDef> Def;
    std::unique_ptr<TStoreData> Sd;
    TDosObject D;
};

TEST_F(TextFormat, TheInvoiceOfFiveRowsPrintsOnThreePages)
{
    Rows({{"Apples", "1", "10.5"}, {"Pears", "2", "2"}, {"Plums", "3", "3"}, {"Figs", "4", "4"}, {"Kiwis", "5", "5"}});
    const QStringList out = Run(Invoice(), true);
    const QString pageStart = ESC + "C" + QChar(66);
    const QString bold = ESC + "G" + ESC + "E";
    // A placeholder's width includes its braces: {docno     } is 12 columns. The total takes 8,
    // from its # sign to the end of the line.
    auto page = [&](const QString& bf, const QStringList& rows, const QString& cf) {
        return QStringList{pageStart, bold, "Invoice " + Pad("INV-7", 12) + "  Date " + Pad("17/12/2026", 12),
                           "Item                  Qty     Amount", "Brought forward         " + LPad(bf, 8)}
               + rows + QStringList{"Carried forward         " + LPad(cf, 8), "--------------------------------------"};
    };
    auto row = [](const QString& item, const QString& qty, const QString& amount) {
        return Pad(item, 20) + " " + LPad(qty, 5) + " " + LPad(amount, 10);
    };
    // The customer line comes once, before the first page's start code. The totals carry over:
    // 10.5 + 2 = 12.5, then 3 and 4 make 19.5, then 5 makes 24.5. The last page has one row, and
    // its second slot stays as an empty line.
    QStringList expected{"Customer " + Pad("Acme Stores", 22)};
    expected << page("0", {row("Apples", "1", "10.5"), row("Pears", "2", "2")}, "12.5") << ""
             << "Page No 1/3" << FF << page("12.5", {row("Plums", "3", "3"), row("Figs", "4", "4")}, "19.5") << ""
             << "Page No 2/3" << FF << page("19.5", {row("Kiwis", "5", "5"), ""}, "24.5") << "" << "Page No 3/3"
             << FF << "";
    EXPECT_EQ(out, expected) << out.join("|\n").toStdString();
}

TEST_F(TextFormat, PreviewHasNoCommandsAndNoPreOrPostTemplateLines)
{
    Rows({{"Apples", "1", "10.5"}});
    // The keyword is wrapped in control characters 14 and 15 and must still be recognised.
    QStringList lines{"pre line", QString(QChar(14)) + "<ph>" + QChar(15)};
    lines << "head" << "</ph>" << "after all";
    lines.prepend("<commands>");
    lines.insert(1, "#27 #40");
    lines.insert(2, "</commands>");
    const QStringList out = Run(lines, false);
    EXPECT_EQ(out, QStringList({"head", "", "Page No 1/1", FF, ""}));
    TDosObject printed;
    printed.dbm = Session.get();
    printed.StoreData = Sd.get();
    printed.FormatLines = QStringList{"pre", "<ph>", "head", "</ph>", "post"};
    printed.PrintMode = true;
    printed.PrepareDoc();
    // Printing keeps what preview drops: the line before the template precedes the page start, and
    // the line after it follows the page number but comes before the form feed.
    EXPECT_EQ(Saved(), QStringList({"pre", ESC + "C" + QChar(66), "head", "", "Page No 1/1", "post", FF, ""}));
}

TEST_F(TextFormat, KeywordsStandAloneInAnyCaseAndWithBlanks)
{
    const QStringList out = Run({"<ph>", "a", "  </PH>  ", "<pf> footer", "x"});
    // "<pf> footer" is no keyword: an ordinary line after the header, kept only when printing.
    EXPECT_EQ(out, QStringList({"a", "", "Page No 1/1", FF, ""}));
}

TEST_F(TextFormat, FieldsTakeThePlaceholdersWidthAndAlignByType)
{
    Rows({{"ab", "7", "1"}});
    const QStringList out = Run({"<table name=t source=dc2>", "[{qty}][{itemname}]", "</table>"});
    // The braces count towards the width, so {qty} has 5 columns and {itemname} has 10. The number
    // goes to the right and the text to the left.
    EXPECT_EQ(out.first(), "[    7][ab        ]");
}

TEST_F(TextFormat, LongValuesWrapInTheirColumnAndALongWordStaysWhole)
{
    Rows({{"abcd efgh ijkl", "1", "1"}, {"longerthanfield", "1", "1"}});
    const QStringList out =
        Run({"<table name=t source=dc2>", "> {itemname} <", "> {itemname} <", "> {itemname} <", "</table>"});
    // 10 columns: "abcd efgh " and "ijkl" padded under it; the rest of the line follows the
    // last part.
    EXPECT_EQ(out.mid(0, 3), QStringList({"> abcd efgh ", "  ijkl       <", "> longerthanfield <"}))
        << out.join("|").toStdString();
}

TEST_F(TextFormat, AWordPerLineInANarrowField)
{
    Sd->SubmitValue("note", 1, "abcd efgh ijkl", "", 0, 0, 0);
    const QStringList out = Run({"<ph>", "N:{note}", "</ph>"});
    // {note} is 6 columns wide and two words with a blank need 9, so each word gets its own line.
    // Later lines are indented by the two columns of "N:" to stay under the field.
    EXPECT_EQ(out.mid(0, 3), QStringList({"N:abcd  ", "  efgh  ", "  ijkl  "}));
}

TEST_F(TextFormat, TotalsRunOverTheDocumentAndTakeTheirWidthFromTheLineEnd)
{
    Rows({{"a", "1", "10.5"}, {"b", "1", "2"}});
    // The first occurrence gives the width: from the "#" to the end of its line, blanks included.
    const QStringList out = Run({"<table name=t source=dc2>", "<th>", "BF {#amount}   ", "</th>", "{amount  }",
                                 "{amount  }", "<tf>", "Total {#amount}", "</tf>", "</table>"});
    // In the header the width is the 8 characters from the # sign plus 3 blanks, 11 in all. The
    // footer reuses 11, although its own placeholder has no blanks after it.
    EXPECT_EQ(out, QStringList({"BF " + LPad("0", 11), LPad("10.5", 10), LPad("2", 10), "Total " + LPad("12.5", 11),
                                "", "Page No 1/1", FF, ""}))
        << out.join("|").toStdString();
}

TEST_F(TextFormat, ABlankValueCountsZeroAndDoesNotTakeTheNextFieldsNumber)
{
    Rows({{"a", "5", ""}, {"b", "7", ""}});
    Sd->SubmitValue("remark", 2, "3", "", 0, 0, 0);
    const QStringList out = Run({"<table name=t source=dc2>", "{remark  } {qty}", "{remark  } {qty}", "<tf>",
                                 "T {#remark}", "</tf>", "</table>"});
    // The first remark is blank and counts 0, the second is 3, so the total is 3. Had the blank
    // taken the neighbouring quantity 5, the total would be 8.
    EXPECT_EQ(out.mid(0, 3), QStringList({Pad("", 10) + " " + LPad("5", 5), Pad("3", 10) + " " + LPad("7", 5),
                                          "T " + LPad("3", 8)}))
        << out.join("|").toStdString();
}

TEST_F(TextFormat, FixedPagesOfTwoSlotsForFiveRowsWithAndWithoutAutoSize)
{
    Rows({{"a", "1", "1"}, {"b", "1", "1"}, {"c", "1", "1"}, {"d", "1", "1"}, {"e", "1", "1"}});
    const QStringList tmpl{"<table name=t source=dc2>", "{itemname}", "{itemname}", "</table>"};
    QStringList out = Run(tmpl);
    // Five rows in two slots need three pages, and the free slot on the last page is printed as an
    // empty line so that the page keeps its height.
    EXPECT_EQ(out, QStringList({"a         ", "b         ", "", "Page No 1/3", FF, "c         ", "d         ", "",
                                "Page No 2/3", FF, "e         ", "", "", "Page No 3/3", FF, ""}));
    TDosObject sized;
    sized.dbm = Session.get();
    sized.StoreData = Sd.get();
    sized.AutoSize = true;
    sized.FormatLines = tmpl;
    sized.PrepareDoc();
    out = Saved();
    // The first two pages fill ten lines, so index 10 is the start of page 3. With AutoSize the
    // unused slot is gone, and the blank before the page number follows the row directly.
    EXPECT_EQ(out.mid(10), QStringList({"e         ", "", "Page No 3/3", FF, ""}));
}

TEST_F(TextFormat, AutoGrowBreaksThePageAtSixtyOfSixtySixLines)
{
    QList<std::tuple<QString, QString, QString>> rows;
    for (int i = 1; i <= 70; ++i)
        rows.append({"r" + QString::number(i), "1", "1"});
    Rows(rows);
    D.AutoGrow = true;
    const QStringList out =
        Run({"<ph>", "H", "</ph>", "<table name=t source=dc2>", "<th>", "TH", "</th>", "{itemname}", "<tf>", "TF",
             "</tf>", "</table>", "<pf>", "F", "</pf>"});
    // Page 1: H, TH, then rows until lines + TF + F reach 60.
    const int firstBreak = int(out.indexOf("Page No 1/2"));
    // The checks below index backwards from this line, and a missing one would give -1, so the
    // test must stop here.
    ASSERT_GT(firstBreak, 0) << out.join("|").toStdString();
    EXPECT_EQ(out[firstBreak - 2], "F");
    EXPECT_EQ(out[firstBreak - 3], "TF");
    EXPECT_EQ(out.mid(0, 2), QStringList({"H", "TH"}));
    // The blank line, F and TF stand between the last row and the page number, which puts the row
    // four lines above. Row 58 then opens page 2 under the repeated header lines.
    EXPECT_EQ(out[firstBreak - 4].trimmed(), "r57");
    EXPECT_EQ(out[firstBreak + 1], FF);
    EXPECT_EQ(out.mid(firstBreak + 2, 3), QStringList({"H", "TH", "r58       "}));
    EXPECT_EQ(out.mid(out.size() - 6), QStringList({"TF", "F", "", "Page No 2/2", FF, ""}));
    // The page total is known only at the end, so its placeholder must have been replaced on the
    // earlier pages too.
    EXPECT_FALSE(out.join("").contains("&totalpages"));
}

TEST_F(TextFormat, ATableWithoutASourceIsShownToAUserAndOnlyLoggedWithoutOne)
{
    Run({"<table name=lines>", "x", "</table>"});
    EXPECT_EQ(Recorder.Texts(ukMessage), QStringList({"Table must have source"}));
    Recorder.Clear();
    // As a service there is no one to show a message to. The incomplete table then raises none,
    // and the file is still written, here named after the form.
    Session->gf->IsService = true;
    TDosObject service;
    service.dbm = Session.get();
    service.formname = "invoice";
    service.FormatLines = {"<table source=dc2>", "x", "</table>"};
    service.PrepareDoc();
    EXPECT_EQ(Recorder.Count(ukMessage), 0);
    EXPECT_TRUE(QFile::exists(HomePath("invoice.txt")));
    TDosObject bad;
    bad.dbm = Session.get();
    // The form name becomes a file name, so one with a path in it, which would lead out of the
    // folder, is refused with an exception.
    bad.formname = "../x";
    bad.FormatLines = {"<ph>", "a", "</ph>"};
    EXPECT_THROW(bad.PrepareDoc(), EQvError);
}

TEST_F(TextFormat, SourceAndNameMayComeInEitherOrder)
{
    Rows({{"a", "1", "1"}});
    Run({"<table source=dc2 name=Lines>", "{itemname}", "</table>"});
    ASSERT_EQ(D.pTableList.size(), 1u);
    // The name is stored in lower case, whatever its spelling in the template.
    EXPECT_EQ(D.pTableList[0]->name, "lines");
    EXPECT_EQ(D.pTableList[0]->source, "dc2");
}

TEST_F(TextFormat, ATableWithNeitherDataNorMergeLinesIsRefused)
{
    D.FormatLines = {"<table name=t source=dc2>", "</table>"};
    // Called directly, not through Run, because the exception is the result and no output file may
    // be left behind.
    EXPECT_THROW(D.PrepareDoc(), EQvError);
    EXPECT_FALSE(QFile::exists(HomePath("dpfile.txt")));
}

TEST_F(TextFormat, TheBraceRuleLeavesABrokenPlaceholderLiteral)
{
    const QStringList out = Run({"<ph>", "a } b {docno", "</ph>"});
    EXPECT_EQ(out.first(), "a } b {docno");
}

class TextOutput : public WordPrintTest {
protected:
    void SetUp() override
    {
        WordPrintTest::SetUp();
        D.dbm = Session.get();
    }
    QStringList FileLines(const QString& name)
    {
        TStringList l;
        l.LoadFromFile(HomePath(name));
        QStringList out;
        for (int i = 0; i < l.Count(); ++i)
            out << l[i];
        return out;
    }
    TDosObject D;
};

TEST_F(TextOutput, TheLocalBatchKeepsItsFormWithTheNewJobFile)
{
    WriteHomeFile("Handle.bat", "@echo off\r\nCOPY dpfile3.txt lpt1\r\nexit\r\n");
    // The returned name is the batch to run. Only the line with the print command is replaced; a
    // copy command keeps its verb and port and gets the new job number.
    EXPECT_EQ(D.ModifyHandleFile(41), "Handle.bat");
    EXPECT_EQ(FileLines("Handle.bat"), QStringList({"@echo off", "copy DPfile41.txt lpt1", "exit"}));
    WriteHomeFile("Handle.bat", "@echo off\r\nprint it\r\n");
    D.ModifyHandleFile(5);
    // A line that is no known command form is replaced by the default one, which types the file to
    // the printer.
    EXPECT_EQ(FileLines("Handle.bat")[1], "type DPfile5.txt >prn");
}

TEST_F(TextOutput, TheNetworkBatchNamesTheComputerAndShare)
{
    WriteHomeFile("Handle.bat", "@echo off\r\ntype dpfile1.txt >prn\r\n");
    WriteHomeFile("HandleNetworkPrint.bat", "@echo off\r\nold\r\n");
    WriteHomeFile("PrinterDetails.txt", "only one line\r\n");
    // One line gives a computer without a share, so the details do not count and the local batch
    // is used, without a message.
    EXPECT_EQ(D.ModifyHandleFile(3), "Handle.bat");
    WriteHomeFile("PrinterDetails.txt", "host-1.lan\r\nLaser_2\r\n");
    EXPECT_EQ(D.ModifyHandleFile(3), "HandleNetworkPrint.bat");
    // The doubled backslashes in the literal stand for single ones. The network command needs the
    // full path of the job, where the local one has just its name.
    EXPECT_EQ(FileLines("HandleNetworkPrint.bat")[1], "print /d:\\\\host-1.lan\\Laser_2 " + HomePath("DPfile3.txt"));
    WriteHomeFile("PrinterDetails.txt", "a;b\r\nshare\r\n");
    // An empty result means that no batch should run: a computer name with a semicolon is refused,
    // and so is a blank one below. Both tell the user, hence two messages.
    EXPECT_EQ(D.ModifyHandleFile(3), "");
    WriteHomeFile("PrinterDetails.txt", " \r\nshare\r\n");
    EXPECT_EQ(D.ModifyHandleFile(3), "");
    EXPECT_EQ(Recorder.Texts(ukMessage).size(), 2);
    EXPECT_TRUE(Recorder.Texts(ukMessage)[1].startsWith("Please provide the computer name"));
}

TEST_F(TextOutput, PrintHandsTheJobToLpOrSmbclientWithoutAShell)
{
    FakeProgram("lp");
    FakeProgram("smbclient");
    WriteHomeFile("Handle.bat", "@echo off\r\ntype dpfile1.txt >prn\r\n");
    D.PrintString = {"line 1", "line 2"};
    // With only the local batch present the job goes to lp. Once the network batch and the printer
    // details exist, the second call goes to smbclient.
    D.Print();
    WriteHomeFile("HandleNetworkPrint.bat", "@echo off\r\nold\r\n");
    WriteHomeFile("PrinterDetails.txt", "host\r\nshare\r\n");
    D.Print();
    // Both are detached: wait for their records.
    for (int i = 0; i < 600 && (FakeRuns("lp").isEmpty() || FakeRuns("smbclient").isEmpty()); ++i)
        QThread::msleep(100);
    const QStringList lp = FakeRuns("lp"), smb = FakeRuns("smbclient");
    ASSERT_EQ(lp.size(), 1);
    ASSERT_EQ(smb.size(), 1);
    // The pattern is anchored at both ends, so an extra argument would fail. The folder is escaped
    // because a path may hold characters that are special in a pattern.
    EXPECT_TRUE(QRegularExpression("^-o raw " + QRegularExpression::escape(Home()) + "/dpfile\\d+\\.txt$").match(lp[0]).hasMatch())
        << lp[0].toStdString();
    // Here the job is given by its bare file name, without the folder.
    EXPECT_TRUE(QRegularExpression("^//host/share -N -c print dpfile\\d+\\.txt$").match(smb[0]).hasMatch())
        << smb[0].toStdString();
}

TEST_F(TextOutput, ThePreviewFilterDropsTheControlSequences)
{
    const QString line = QString(QChar(14)) + ESC + "G" + ESC + "E" + "text" + QChar(15) + ESC + "H" + QChar(20) +
                         QChar(18) + "!";
    // ESC takes the character after it along, so G, E and H vanish with it. The codes 14, 15, 18
    // and 20 stand alone and take nothing, so the "!" after 18 survives.
    EXPECT_EQ(TDosObject::RemoveSplCharInPreview(line), "text!");
}

} // namespace
