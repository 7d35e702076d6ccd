// An iview grid as a document table, and bulk printing of one template for many records.

#include "WordPrintFixture.h"

#include "DocxDocument.h"
#include "uDisplayTypes.h"
#include "uMSWord.h"

#include <zip.h>

#include <array>

using namespace docxfix;

namespace {

// Drives TMSWord along its two routes to a document: a grid held in memory copied out by
// CopyIViewToWord, and one template filled record after record between StartBulkPrint and
// EndBulkPrint. The tests set public fields on W, run the job and then read the written file back,
// through qvdocx or as the raw bytes of a part. In bulk jobs a record is nothing but the variables
// registered on Parser, so they have to be registered before the DoBulkPrint that prints them.
class WordGrid : public WordPrintTest {
protected:
    void SetUp() override
    {
        // The base class goes first because Session, used on the next line, has to exist by then.
        WordPrintTest::SetUp();
        W.dbm = Session.get();
        // Heading row, a data row, a sub-total with and without a colour tag, an empty tag, the
        // grand total.
        SG.SetColCount(5);
        SG.SetRowCount(6);
        SG.SetFixedRows(1);
        const char* cells[6][3] = {{"Name", "Hidden", "Amount"}, {"a", "x", "1"},  {"sub", "x", "2"},
                                   {"sub2", "x", "3"},           {"e", "x", "4"},  {"total", "x", "10"}};
        const char* tags[6] = {"", "[v]", "[b][T][ST][TC clNavy TC]", "[b][T][ST]", "[b][T][ST][TC  TC]", "[b][GT][ST]"};
        for (int r = 0; r < 6; ++r) {
            // The three data columns land in grid columns 1 to 3 and the row's tag in column 4.
            // Column 0 is left unset, which is why the grid has five columns for four texts per
            // row.
            for (int c = 0; c < 3; ++c)
                SG.SetCells(c + 1, r, cells[r][c]);
            SG.SetCells(4, r, tags[r]);
        }
        SG.SetColWidths(1, 100);
        // A width of 0 is what hides a column. Column 2 is filled like the others, yet the
        // expected rows have two cells and the word "Hidden" must not reach the document.
        SG.SetColWidths(2, 0);
        SG.SetColWidths(3, 80);
        // W works on the fixture's own grid through a pointer. SG is declared before W and so
        // outlives it.
        W.SG = &SG;
        W.ColNames = {"name", "hidden", "amount"};
        // There is one alignment for each data column, the hidden one included, so the visible
        // pair takes entries 0 and 2: Left and Right.
        W.AlignList = {"Left", "Right", "Right"};
        W.ForMail = true;
        W.SaveFile = HomePath("sales");
    }
    // Colour (w:color) and justification (w:jc) of each cell, row by row.
    QStringList CellFormats()
    {
        // Each cell gives "justification/colour", with "/b" added when bold, for example
        // "left/000080". Only the first paragraph and its first run are looked at. pugixml returns
        // an empty text for a missing node or attribute, so a cell without a colour gives "left/"
        // and needs no special case.
        qvdocx::TDocxDocument d;
        d.Load(HomePath("sales.doc"));
        QStringList out;
        for (const auto& tr : qvdocx::Rows(qvdocx::Tables(d.Body())[0])) {
            QStringList row;
            for (const auto& tc : qvdocx::Cells(tr)) {
                const pugi::xml_node p = tc.child("w:p");
                row << QString::fromUtf8(p.child("w:pPr").child("w:jc").attribute("w:val").value()) + u'/' +
                           QString::fromUtf8(p.child("w:r").child("w:rPr").child("w:color").attribute("w:val").value()) +
                           (p.child("w:r").child("w:rPr").child("w:b") ? "/b" : "");
            }
            out << row.join(',');
        }
        return out;
    }
    TStringGridData SG;
    TMSWord W;
};

TEST_F(WordGrid, ColumnsAlignColoursAndHiddenColumns)
{
    W.Head1 = "Sales";
    W.HdrAlign = "Left";
    // Foot3 is filled only to show, further down, that its text stays out of the document.
    W.Foot3 = "never";
    W.CopyIViewToWord();
    ASSERT_TRUE(QFile::exists(HomePath("sales.doc")));
    EXPECT_EQ(W.PrvFile, HomePath("sales.doc"));
    // Heading cells are centred and bold whatever AlignList says. Below them, clNavy in the tag
    // gives 000080, a sub-total without a colour tag gives 800000, an empty colour tag gives no
    // colour at all, and the [GT] row gives 008000.
    const QStringList expected{"center//b,center//b", "left/,right/", "left/000080,right/000080",
                               "left/800000,right/800000", "left/,right/", "left/008000,right/008000"};
    EXPECT_EQ(CellFormats(), expected);
    const QString text = BodyText(HomePath("sales.doc"));
    EXPECT_TRUE(text.startsWith("Sales\n")) << text.toStdString();
    EXPECT_FALSE(text.contains("never"));
    EXPECT_FALSE(text.contains("Hidden"));
}

TEST_F(WordGrid, FileNamesForMailAndForAPlainSave)
{
    // With no SaveFile, the mail name is built from TransDesc: "stock" becomes stock.doc.
    W.SaveFile.clear();
    W.TransDesc = "stock";
    W.CopyIViewToWord();
    EXPECT_TRUE(QFile::exists(HomePath("stock.doc")));
    // Outside mail the name is used exactly as given, with no extension added, so the check for a
    // docx has to look at the content and not at the name.
    W.ForMail = false;
    W.SaveFile = HomePath("plain");
    W.CopyIViewToWord();
    EXPECT_TRUE(QFile::exists(HomePath("plain")));
    EXPECT_TRUE(qvdocx::TDocxDocument::IsDocx(HomePath("plain")));
}

TEST_F(WordGrid, AShortAlignListIsLoggedAndWritesNoFile)
{
    // One alignment for three columns makes the copy fail. The call still returns normally: the
    // failure shows only in the log and in the absent file, while Errstr stays empty.
    W.AlignList = {"Left"};
    W.CopyIViewToWord();
    EXPECT_FALSE(QFile::exists(HomePath("sales.doc")));
    EXPECT_TRUE(LogText().contains("LOG\\uMSWord\\ClearObjs - ")) << LogText().toStdString();
    EXPECT_EQ(W.Errstr, "");
}

TEST_F(WordGrid, DetailsGoToThePageFooter)
{
    W.showdetails = true;
    W.Details = "Printed by test";
    W.Foot1 = "End";
    W.CopyIViewToWord();
    qvdocx::TDocxDocument d;
    d.Load(HomePath("sales.doc"));
    // Details belong to the footer part and not to the body, whose last text remains Foot1.
    EXPECT_EQ(d.PrimaryFooterText(), "Printed by test");
    EXPECT_TRUE(BodyText(HomePath("sales.doc")).endsWith("End"));
}

class WordBulk : public WordPrintTest {
protected:
    void SetUp() override
    {
        WordPrintTest::SetUp();
        W.dbm = Session.get();
        W.parser = Parser.get();
        Tmpl = HomePath("bulk.docx");
        // The placeholder ~custname is spread over two runs of one paragraph, so it can be matched
        // only across the run boundary.
        WriteDocx(Tmpl, P(QStringList{"Dear ~cust", "name"}) + P("Amount ~amount"));
    }
    // Registering a name again replaces its value, so a call to this between two DoBulkPrint calls
    // is what moves the job on to the next record.
    void Record(const QString& name, const QString& amount)
    {
        Parser->RegisterVar("custname", u'c', name);
        Parser->RegisterVar("amount", u'n', amount);
    }
    TMSWord W;
    QString Tmpl;
};

TEST_F(WordBulk, ThreeRecordsGoIntoOneDocumentAfterPageBreaksAndThePreviewIsFormsOnly)
{
    ASSERT_TRUE(W.StartBulkPrint(Tmpl, false));
    for (const auto& [n, a] : {std::pair{"Ann", "10"}, {"Bob", "1,200"}, {"Cy", "3"}}) {
        Record(n, a);
        ASSERT_TRUE(W.DoBulkPrint()) << W.PrintJobException.toStdString();
    }
    // The preview is asked for while the job is still open, and EndBulkPrint follows it.
    ASSERT_TRUE(W.PreviewBulkPrintDoc());
    W.EndBulkPrint();
    const QString file = HomePath("Prv7bulk.docx");
    // The empty line between two letters is the paragraph that carries the page break. Three
    // records need two breaks: none comes before the first or after the last.
    EXPECT_EQ(BodyText(file), "Dear Ann\nAmount 10\n\nDear Bob\nAmount 1,200\n\nDear Cy\nAmount 3");
    EXPECT_EQ(PartBytes(file, "word/document.xml").count("w:type=\"page\""), 2);
    // In WordprocessingML this edit value limits changes to form fields.
    EXPECT_TRUE(PartBytes(file, "word/settings.xml").contains("w:edit=\"forms\""));
    EXPECT_EQ(Opened, QStringList({file}));
}

// Each record takes the evaluator's variables as they are at its turn: new variables and new
// values, whether or not the names are those of the record before (a number keeps its type).
TEST_F(WordBulk, EachRecordTakesTheVariablesAsTheyAreAtItsTurn)
{
    WriteDocx(Tmpl, P("Dear ~custname") + P("Amount ~amount") + P("Note ~note"));
    Parser->RegisterVar("note", u'c', "first");
    ASSERT_TRUE(W.StartBulkPrint(Tmpl, false));
    Record("Ann", "10");
    ASSERT_TRUE(W.DoBulkPrint());
    Record("Bob", "2,000");
    // No placeholder uses this variable. It changes the set of known variables in the middle of
    // the job, which must not disturb the fields that are used.
    Parser->RegisterVar("extra", u'c', "x");
    Parser->RegisterVar("note", u'c', "second");
    ASSERT_TRUE(W.DoBulkPrint());
    // Note is not registered again, so this record prints "second" once more. Amount arrives as
    // text but stays a number: "1,2,00" loses its commas, becomes 1200 and prints as 1,200.
    Parser->RegisterVar("custname", u'c', "Cy");
    Parser->RegisterVar("qty", u'n', "3");
    Parser->RegisterVar("amount", u'c', "1,2,00");
    ASSERT_TRUE(W.DoBulkPrint());
    Parser->RegisterVar("custname", u'c', "Di");
    // The comma counts as a separator wherever it stands, so "7,7" is 77 and not a decimal.
    Parser->RegisterVar("amount", u'c', "7,7");
    Parser->RegisterVar("note", u'c', "last");
    ASSERT_TRUE(W.DoBulkPrint());
    Record("Ed", "1,2,00");
    ASSERT_TRUE(W.DoBulkPrint());
    W.EndBulkPrint();
    EXPECT_EQ(BodyText(HomePath("Prv7bulk.docx")).toStdString(), "Dear Ann\nAmount 10\nNote first\n\n"
                                                    "Dear Bob\nAmount 2,000\nNote second\n\n"
                                                    "Dear Cy\nAmount 1,200\nNote second\n\n"
                                                    "Dear Di\nAmount 77\nNote last\n\n"
                                                    "Dear Ed\nAmount 1,200\nNote last");
}

// A number's separators are taken out anew whenever its text or the session's thousands
// separator differs from the record before, and not otherwise.
TEST_F(WordBulk, ANumberIsReadAgainWhenItsTextOrTheSeparatorChanges)
{
    ASSERT_TRUE(W.StartBulkPrint(Tmpl, false));
    // Ann and Bob share one text, Cy brings a new one and Di returns to the first, so a value kept
    // from the record before is right for Bob only.
    for (const auto& [n, a] : {std::pair{"Ann", "1,000"}, {"Bob", "1,000"}, {"Cy", "2,500"}, {"Di", "1,000"}}) {
        Record(n, a);
        ASSERT_TRUE(W.DoBulkPrint()) << W.PrintJobException.toStdString();
    }
    Session->gf->LocThousandSeparator = "'";
    Record("Ed", "1'000");
    ASSERT_TRUE(W.DoBulkPrint()) << W.PrintJobException.toStdString();
    // The amount's text stays "1'000" and only the separator changes. Comparing texts alone would
    // miss this, and the number would keep the grouping of the record before.
    Session->gf->LocThousandSeparator = ",";
    Record("Fy", "1'000");
    ASSERT_TRUE(W.DoBulkPrint()) << W.PrintJobException.toStdString();
    W.EndBulkPrint();
    const QString file = HomePath("Prv7bulk.docx");
    EXPECT_EQ(BodyText(file).toStdString(), "Dear Ann\nAmount 1,000\n\nDear Bob\nAmount 1,000\n\n"
                                            "Dear Cy\nAmount 2,500\n\nDear Di\nAmount 1,000\n\n"
                                            "Dear Ed\nAmount 1'000\n\nDear Fy\nAmount 1,000");
}

// The document exists from the first record on; however few records it holds, what the end
// leaves is compressed like any other saved document.
TEST_F(WordBulk, TheFirstRecordIsSavedAtOnceAndTheEndWritesTheDocumentCompressed)
{
    // The compression of the main part, -1 when the file cannot be read.
    auto method = [](const QString& file) {
        // The value also stays at -1 when the archive opens but has no main part.
        int m = -1;
        int error = 0;
        zip_t* z = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &error);
        if (!z)
            return m;
        zip_stat_t st;
        if (zip_stat(z, "word/document.xml", 0, &st) == 0)
            m = st.comp_method;
        // Discarding frees the handle without writing anything, which suits an archive that was
        // opened only to be read.
        zip_discard(z);
        return m;
    };
    const QString file = HomePath("Prv7bulk.docx");
    // Both passes use the same object and the same output file, so the second also shows that a
    // new job starts from an empty document and keeps nothing of the one before.
    for (const int records : {1, 2}) {
        SCOPED_TRACE(records);
        ASSERT_TRUE(W.StartBulkPrint(Tmpl, false));
        Record("Ann", "10");
        ASSERT_TRUE(W.DoBulkPrint());
        // This is read before EndBulkPrint, so the first record must already be on disk as a
        // readable document.
        EXPECT_EQ(BodyText(file), "Dear Ann\nAmount 10");
        if (records == 2) {
            Record("Bob", "20");
            ASSERT_TRUE(W.DoBulkPrint());
        }
        W.EndBulkPrint();
        EXPECT_EQ(BodyText(file), records == 1 ? "Dear Ann\nAmount 10" : "Dear Ann\nAmount 10\n\nDear Bob\nAmount 20");
        EXPECT_EQ(method(file), ZIP_CM_DEFLATE);
    }
}

// Every record of a job is written as the same record alone in a job writes it, after its page
// break: placeholders split over runs, two in one run, in a table that is no grid, a total, the
// page number, an unknown name, and values holding markup, control characters, a NUL (which
// cuts its text) and a lone surrogate.
TEST_F(WordBulk, EachRecordIsWrittenAsTheSameRecordAloneWouldBe)
{
    WriteDocx(Tmpl, P(QStringList{"Dear ~cust", "name", " & co"}) + "<w:p><w:r><w:t>~a~b and ~unknown</w:t></w:r></w:p>" +
                        "<w:p><w:r><w:t>Total ~#amount on ~pageno</w:t></w:r></w:p>" +
                        Tbl({Tr({Tc("~custname"), Tc("~amount")})}) + P("fixed ~"));
    const QString file = HomePath("Prv7bulk.docx");
    // The order in each entry is custname, a, b, amount.
    const std::vector<std::array<QString, 4>> records = {
        {"Ann", "x", "y", "10"},
        {"B & <o> \"b\" 'q'", "\t\n", QString(QChar(1)), "1,200"},
        {QString::fromLatin1("Nul\0cut", 7), "p", "q", "3"},
        {"Cy", QString::fromLatin1("a\0b", 3), "r", "4"},
        {"Di", "s", QString(QChar(0xD800)) + u't', "5"},
        {QString::fromUtf8("é€😀"), "", "", ""},
        {"]]>", "~b", "~a", "7"},
    };
    auto record = [&](const std::array<QString, 4>& r) {
        Record(r[0], r[3]);
        Parser->RegisterVar("a", u'c', r[1]);
        Parser->RegisterVar("b", u'c', r[2]);
    };
    // The main part's text before the body's content, the content, and what follows it.
    auto cut = [](const QByteArray& part) {
        // The 8 is the length of "<w:body>", so the content starts just after the tag. The last
        // w:sectPr holds the section settings of the whole body and goes with the tail. Joined in
        // order, the three pieces give the part back unchanged.
        const qsizetype from = part.indexOf("<w:body>") + 8, to = part.lastIndexOf("<w:sectPr");
        return std::array<QByteArray, 3>{part.left(from), part.mid(from, to - from), part.mid(to)};
    };
    QByteArray expected;
    std::array<QByteArray, 3> first;
    // Each record is first printed in a job of its own. The head and tail are kept from the first
    // of these jobs, and every later record's content is preceded by the page break paragraph that
    // the joint job is expected to write.
    for (std::size_t i = 0; i < records.size(); ++i) {
        ASSERT_TRUE(W.StartBulkPrint(Tmpl, false));
        record(records[i]);
        ASSERT_TRUE(W.DoBulkPrint()) << W.PrintJobException.toStdString();
        W.EndBulkPrint();
        const auto alone = cut(PartBytes(file, "word/document.xml"));
        if (i == 0)
            first = alone;
        else
            expected += "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
        expected += alone[1];
    }
    ASSERT_TRUE(W.StartBulkPrint(Tmpl, false));
    for (const auto& r : records) {
        record(r);
        ASSERT_TRUE(W.DoBulkPrint()) << W.PrintJobException.toStdString();
    }
    W.EndBulkPrint();
    // The comparison is byte for byte, so even a different split into runs or another way of
    // escaping a character would fail it.
    EXPECT_EQ(PartBytes(file, "word/document.xml").toStdString(), (first[0] + expected + first[2]).toStdString());
    // A total before any use of its field is empty.
    EXPECT_TRUE(BodyText(file).startsWith("Dear Ann & co\nxy and \nTotal  on 1\nAnn\n10\nfixed ~\n\n"
                                          "Dear B & <o> \"b\" 'q' & co\n and \n"));
    EXPECT_EQ(XmlPartsProblems(file), "");
}

TEST_F(WordBulk, PrintModeGivesOnePrintRunPerRecordAndNoFile)
{
    FakeProgram("soffice");
    // The variable is read by StartBulkPrint, so it has to be registered before that call.
    Parser->RegisterVar("showprintdialog", u'c', "T");
    ASSERT_TRUE(W.StartBulkPrint(Tmpl, true));
    EXPECT_TRUE(W.ShowPrintDialog);
    for (const char* n : {"Ann", "Bob", "Cy"}) {
        Record(n, "1");
        ASSERT_TRUE(W.DoBulkPrint());
    }
    W.EndBulkPrint();
    EXPECT_EQ(FakeRuns("soffice").size(), 3);
    EXPECT_FALSE(QFile::exists(HomePath("Prv7bulk.docx")));
    EXPECT_TRUE(Opened.isEmpty());
}

TEST_F(WordBulk, AnUnopenableTemplateFailsTheStartAndEveryRecord)
{
    EXPECT_FALSE(W.StartBulkPrint(HomePath("missing.docx"), false));
    EXPECT_FALSE(W.PrintJobException.isEmpty());
    EXPECT_FALSE(W.DoBulkPrint());
    EXPECT_FALSE(W.DoBulkPrint());
    // One message comes from the failed start and one from each of the two records tried after it.
    EXPECT_EQ(Recorder.Count(ukMessage), 3);
    EXPECT_FALSE(W.WordHeld());
}

TEST_F(WordBulk, SettingsAreReadOnceAtTheStart)
{
    Parser->RegisterVar("nocommas", u'c', "amount,qty");
    Parser->RegisterVar("TotalCaptionColumn", u'c', "");
    // This setting is a field of W and not a variable. StartBulkPrint rewrites it in place, so it
    // has to be set beforehand.
    W.GridTables = "1";
    ASSERT_TRUE(W.StartBulkPrint(Tmpl, false));
    // The lists get a comma at both ends, so a whole name can be searched for as ",qty," without
    // matching part of a longer one.
    EXPECT_EQ(W.NoCommas, ",amount,qty,");
    EXPECT_EQ(W.CapCol, -1);
    EXPECT_EQ(W.GridTables, ",1,");
    W.EndBulkPrint();
}

} // namespace
