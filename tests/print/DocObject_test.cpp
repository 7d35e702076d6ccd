// The print-document engine: field list, preparation, template language, tables and totals,
// barcode data and the filled document, driven without the print hub.

#include "PrintFixture.h"

#include "DisplaySeparators.h"
#include "IndependentReaders.h"

#include "UDocObject.h"
#include "UDosPrintDoc.h"
#include "UPrintReport.h"
#include "UPrintTags.h"

namespace {

// A print engine that keeps the lines it is given.
class TLineSink : public TPrintReport {
public:
    explicit TLineSink(TDBManager* d) : TPrintReport(d) {}
    // Takes the place of printing, so a test sees the exact lines the document sends, control
    // lines included.
    void PrintString(const QString& s) override { Lines << s; }
    QStringList Lines;
};

// The documents are pinned in a display that writes "1,234.5", as the session's own separators
// (a session without a sign-in keeps "." and ",") already do, whatever the machine's locale.
class DocObject : public PrintTest {
protected:
    TScopedPointDisplay Display;
    void SetUp() override
    {
        PrintTest::SetUp();
        Sink = std::make_unique<TLineSink>(Session.get());
        Doc = std::make_unique<Tprintdocument>();
        // Document and sink hold raw pointers: the document to session and sink, the sink to the
        // session.
        Doc->dbm = Session.get();
        Doc->PR = Sink.get();
    }
    void TearDown() override
    {
        // Taken down in the reverse order of use: the document points to the sink, and both were
        // given the session that the base class holds.
        Doc.reset();
        Sink.reset();
        PrintTest::TearDown();
    }
    // The lines sent, without the end-of-file line, each with runs of blanks squeezed.
    QStringList Sent() const
    {
        QStringList out;
        // The end-of-file line occurs in an angle and a brace spelling, and both are dropped. As
        // simplified() also trims the ends, a test of exact widths has to look at Sink->Lines
        // instead.
        for (const QString& l : Sink->Lines)
            if (l != QStringLiteral("</ENDOFFILE>") && l != QStringLiteral("{/ENDOFFILE}"))
                out << l.simplified();
        return out;
    }
    // Fills the template as plain text and prepares the document. PrintType has to be set first,
    // as it decides which tags the lines carry. The fields must already be in the list.
    void Run(const QString& templ, const QString& type = QStringLiteral("D"))
    {
        Doc->PrintType = type;
        Doc->TmpRichEdit->SetPlainText(templ);
        Doc->PrepareDoc();
    }
    struct TField {
        QString Name, Value;
        bool InTable;
    };
    // The text printer's file of the template filled with fields of frame 1, as a service prints
    // it (print type "D"), written to the program folder's file of that name.
    QByteArray TextPrinterFile(const QString& templ, const QList<TField>& fields, const QString& name, bool autoGrow)
    {
        gf()->IsService = true;
        // Declared before the document that points to it, so it is destroyed after it.
        TDosPrintDoc dos(Session.get());
        Tprintdocument doc;
        doc.dbm = Session.get();
        doc.PR = &dos;
        doc.PrintType = "D";
        doc.AutoGrow = autoGrow;
        for (const TField& f : fields)
            doc.AddToList(1, f.Name, "c", 0, 0, f.Value, 1, f.InTable);
        doc.TmpRichEdit->SetPlainText(templ);
        doc.PrepareDoc();
        // PrepareDoc has by now handed the lines to the text printer; the name must be set before
        // StartPrint, which writes the file.
        dos.DosPrintFile = name;
        dos.StartPrint();
        return ReadFile(HomePath(name));
    }
    std::unique_ptr<TLineSink> Sink;
    std::unique_ptr<Tprintdocument> Doc;
};

TEST_F(DocObject, AddToListFormatsNumbersAndReplacesTheSameRow)
{
    // Width 10 with 2 decimals: "1234.5" becomes "1,234.50", eight characters, with two blanks in
    // front.
    Doc->AddToList(1, "amt", "n", 10, 2, "1234.5", 1, false);
    ASSERT_EQ(Doc->Fieldlist.size(), 1u);
    EXPECT_EQ(Doc->Fieldlist[0]->value, "  1,234.50");
    // Name and row decide what is the same entry, and the name is compared without case. The
    // existing entry takes over the new value, frame and table flag instead of a second one being
    // added.
    Doc->AddToList(2, "AMT", "c", 4, 0, "x", 1, true);
    ASSERT_EQ(Doc->Fieldlist.size(), 1u);
    EXPECT_EQ(Doc->Fieldlist[0]->value, "x");
    EXPECT_EQ(Doc->Fieldlist[0]->FrameNo, 2);
    EXPECT_FALSE(Doc->Fieldlist[0]->singular);
    // Row 2 is a new entry. An empty number stays empty and does not become 0.00, while text that
    // is no number raises, as the next check shows.
    Doc->AddToList(1, "amt", "n", 10, 2, "", 2, false);
    EXPECT_EQ(Doc->Fieldlist[1]->value, "");
    EXPECT_THROW(Doc->AddToList(1, "bad", "n", 10, 2, "12x", 1, false), EConvertError);
}

TEST_F(DocObject, NullSingularAndGridCounters)
{
    Doc->AddToList(1, "name", "c", 10, 0, "NULL", 1, false);
    Doc->AddToList(1, "one", "c", 10, 0, "S", 1, false);
    for (int r = 1; r <= 3; ++r)
        Doc->AddToList(2, "g", "c", 10, 0, QStringLiteral("g%1").arg(r), r, true);
    // The text NULL prints as a blank. A singular field gives its one value at each place it is
    // named, while a table field outside a table moves on one row with each use: g1, g2, g3.
    Run("[{name}]\n{one-} {one-} {one-}\n{g-} {g-} {g-}");
    EXPECT_EQ(Sent(), QStringList({"[ ]", "S S S", "g1 g2 g3"}));
}

TEST_F(DocObject, FittingNumbersTextsAndUnfittedPlaceholders)
{
    Doc->AddToList(1, "n", "n", 8, 2, "1234.5", 1, false);
    Doc->AddToList(1, "t", "c", 0, 0, "abcdefghijkl", 1, false);
    Doc->PrintType = "D";
    // The width of a placeholder is its whole length, braces included. "{n     }" is 8 wide and
    // just holds "1,234.50"; "{n  }" is 5 wide, so the number becomes stars, since a cut number
    // would read as another amount. A text is cut to "abcde", and a dash before the closing brace
    // turns fitting off.
    Doc->TmpRichEdit->SetPlainText("<{n     }>\n<{n  }>\n<{t  }>\n<{t-}>");
    Doc->PrepareDoc();
    EXPECT_EQ(Sink->Lines.mid(0, 4), QStringList({"<1,234.50>", "<*****>", "<abcde>", "<abcdefghijkl>"}));
}

TEST_F(DocObject, TaggedTextFontsRunsDirectivesAndEmptyLines)
{
    Doc->AddToList(1, "v", "c", 0, 0, "9", 1, false);
    Run("Total {v}\n\n{newpage}\na|b", "P");
    ASSERT_GE(Sink->Lines.size(), 4);
    // The value 9 is padded to the three characters of "{v}". The font tags stand where the font
    // is set for the first time; the later line "a|b" has the same font and carries none.
    EXPECT_EQ(Sink->Lines[0], "{/FontEnd}{/FontStart FontName = Arial; FontSize = 10; FontColor = clBlack}Total 9  ");
    EXPECT_EQ(Sink->Lines[1], "{/NewLine}");
    EXPECT_EQ(Sink->Lines[2], "{/NEWPAGE}");
    // The bar of the template becomes a column tag followed by a blank.
    EXPECT_EQ(Sink->Lines[3], "a{/TCol} b");
    EXPECT_EQ(Sink->Lines.last(), "</ENDOFFILE>");

    // Style runs of a formatted line.
    TCharFormat plain;
    TCharFormat bold = plain;
    bold.Style = TGeneralFunctions::TFont::fsBold;
    TRichLine line;
    line.Insert(0, "ab", bold);
    line.Insert(2, " c", plain);
    Tprintdocument d;
    d.PrepareDoc();  // resets the runs (no template, no engine)
    // Makes the plain format the current one, so the line needs no font tag and only the change of
    // style shows.
    d.Rfnt = plain;
    // Bold is closed before the first plain character, so the blank in front of "c" is outside it.
    EXPECT_EQ(d.LineToPrintText(line), "{/BoldStart}ab{/BoldEnd} c");
}

TEST_F(DocObject, NewPageDirectiveReachesTheTextPrinterAsADirectiveLine)
{
    Run("x\n{newpage}\ny");
    // With print type "D" the directive keeps the template's lower case and gets angle brackets;
    // with "P", in the test above, it is "{/NEWPAGE}".
    EXPECT_EQ(Sent(), QStringList({"x", "</newpage>", "y"}));
}

TEST_F(DocObject, MissingBlockEndsAreReportedAndTheBlockPrintsAsBody)
{
    Run("{PHStart}\nHead\nBody\n{commandstart}\n<pagestart>\n#27 #64");
    // The missing command end is reported before the missing page-header end, though the header
    // starts first in the template.
    EXPECT_EQ(Recorder.Texts(), QStringList({"{commandend} not found.", "{PHEnd} not found."}));
    // The header start still gives its tag line, the command start leaves an empty line, and the
    // lines after it are printed as they stand instead of being taken as printer commands.
    EXPECT_EQ(Sent(), QStringList({"</PHStart>", "Head", "Body", "", "<pagestart>", "#27 #64"}));
}

TEST_F(DocObject, LongTextsWrapOntoAddedRows)
{
    Doc->AddToList(1, "desc", "c", 0, 0, "alpha beta, gamma delta epsilo", 1, true);
    Doc->AddToList(1, "qty", "c", 0, 0, "1", 1, true);
    Doc->AddToList(1, "desc", "c", 0, 0, "next", 2, true);
    Doc->AddToList(1, "qty", "c", 0, 0, "2", 2, true);
    // Wrapping needs added rows, and the table may only become longer than its template with this
    // on.
    Doc->AutoGrow = true;
    Run("{TABLESTART}\n{desc      }|{qty}\n{TableEnd}");
    // The bar just before the table end is the total line: it is printed even though no column is
    // totalled.
    EXPECT_EQ(Sent(), QStringList({"</TABLESTART>", "alpha beta, |1", "gamma delta |", "epsilo |", "next |2", "|",
                                   "</TableEnd>"}));
    // desc is 12 wide: cut at blanks or commas, each remainder on an added row.
    QStringList descs;
    for (const auto& r : Doc->Fieldlist)
        if (r->Fieldname == "desc")
            descs << QStringLiteral("%1:%2").arg(r->rowno).arg(r->value);
    EXPECT_EQ(descs, QStringList({"1:alpha beta, ", "2:gamma delta ", "3:epsilo", "4:next"}));
    QStringList qtys;
    for (const auto& r : Doc->Fieldlist)
        if (r->Fieldname == "qty")
            qtys << QStringLiteral("%1:%2").arg(r->rowno).arg(r->value);
    // Each added row gets an empty quantity, so every row keeps all columns, and the second record
    // moves from row 2 to row 4 with both its values.
    EXPECT_EQ(qtys, QStringList({"1:1", "2:", "3:", "4:2"}));
}

TEST_F(DocObject, GroupingMergesEqualRowsAndRenumbersSerials)
{
    // With the amounts 10, 20, 30 and 40, A stands in rows 1 and 3, so equal values are merged
    // even when another group lies between them.
    const char* groups[] = {"A", "B", "A", "C"};
    for (int r = 1; r <= 4; ++r) {
        Doc->AddToList(2, "grp", "c", 0, 0, groups[r - 1], r, true);
        Doc->AddToList(2, "amt", "n", 8, 2, QString::number(r * 10), r, true);
        Doc->AddToList(2, "s.no", "c", 0, 0, QString::number(r), r, true);
    }
    Doc->GroupFieldName = "grp";
    Doc->groupframeno = 2;
    // Names the column that is added up when rows merge.
    Doc->sumlist << "amt";
    Doc->GroupRows();
    Doc->PackFieldList();
    QStringList rows;
    for (const auto& r : Doc->Fieldlist)
        rows << QStringLiteral("%1 %2=%3").arg(r->rowno).arg(r->Fieldname, r->value.trimmed());
    // A gives 10 + 30 = 40 and keeps its place as first group. The serial numbers are made anew: C
    // had 4 and now has 3, with no gap left by the merged row.
    EXPECT_EQ(rows, QStringList({"1 amt=40.00", "1 grp=A", "1 s.no=1", "2 amt=20.00", "2 grp=B", "2 s.no=2",
                                 "3 amt=40.00", "3 grp=C", "3 s.no=3"}));
}

TEST_F(DocObject, GroupingWithoutRecordsInItsFrameDoesNotStart)
{
    Doc->AddToList(1, "grp", "c", 0, 0, "A", 1, true);
    Doc->AddToList(1, "grp", "c", 0, 0, "A", 2, true);
    Doc->GroupFieldName = "grp";
    // Both records are in frame 1, so nothing matches frame 5 and the two equal rows stay unmerged
    // with their numbers.
    Doc->groupframeno = 5;
    Doc->GroupRows();
    EXPECT_EQ(Doc->Fieldlist.size(), 2u);
    EXPECT_EQ(Doc->Fieldlist[1]->rowno, 2);
}

TEST_F(DocObject, RepeatedValuesOfNoRepeatColumnsAreBlanked)
{
    const char* v[] = {"X", "X", "Y"};
    for (int r = 1; r <= 3; ++r)
        Doc->AddToList(1, "c", "c", 0, 0, v[r - 1], r, true);
    Doc->SlRepeatFields << "c";
    // Only the repeated value is emptied; the row stays, so its other columns would still print.
    Doc->SuppressRepeats();
    EXPECT_EQ(Doc->Fieldlist[0]->value, "X");
    EXPECT_EQ(Doc->Fieldlist[1]->value, "");
    EXPECT_EQ(Doc->Fieldlist[2]->value, "Y");
}

// Adds a standard set of rows to the document fixture: one singular title in frame 1 and a table
// of items and amounts in frame 2.
class DocTables : public DocObject {
protected:
    // The amounts are 10, 20, 30 and so on, which makes totals easy to follow. The T in the type
    // marks a column to be totalled; with plain "n" it is formatted but not summed.
    void Rows(int n, const QString& amtType = "nT")
    {
        Doc->AddToList(1, "title", "c", 0, 0, "T1", 1, false);
        for (int r = 1; r <= n; ++r) {
            Doc->AddToList(2, "item", "c", 0, 0, QStringLiteral("i%1").arg(r), r, true);
            Doc->AddToList(2, "amt", amtType, 8, 2, QString::number(r * 10), r, true);
        }
    }
    // Three lines between table start and end, so a page has room for three rows before its total
    // line. The texts row2 and row3 only hold the places and are not printed.
    const QString Fixed = "Head {title}\n{TABLESTART}\n{item      }|{amt     }\nrow2\nrow3\n{TABLEEND}\nEnd";
};

TEST_F(DocTables, FixedTableContinuesWithCarriedAndBroughtTotals)
{
    Rows(5);
    Run(Fixed);
    // Page one is full with 10 + 20 + 30 = 60, which is carried forward, and the whole template
    // starts again, heading included. The brought-down line uses one of the three row lines, so
    // page two has room for two more records and ends with 60 + 40 + 50 = 150.
    EXPECT_EQ(Sent(), QStringList({"Head T1", "</TABLESTART>", "i1 | 10.00", "i2 | 20.00", "i3 | 30.00",
                                   "TOTAL C/F | 60.00", "</TableEnd>", "End", "Head T1", "</TABLESTART>",
                                   "TOTAL B/D | 60.00", "i4 | 40.00", "i5 | 50.00", "TOTAL | 150.00",
                                   "</TableEnd>", "End"}));
}

TEST_F(DocTables, FixedTableWithFourRowsLeavesTheLastRowLineEmpty)
{
    Rows(4);
    Run(Fixed);
    // The first eight lines are page one. On page two the brought-down line and i4 use two of the
    // three row lines; the third is printed empty to keep the table's height, and the total is 60
    // + 40 = 100.
    EXPECT_EQ(Sent().mid(8), QStringList({"Head T1", "</TABLESTART>", "TOTAL B/D | 60.00", "i4 | 40.00", "|",
                                          "TOTAL | 100.00", "</TableEnd>", "End"}));
}

TEST_F(DocTables, GrowTableAndItsTotalInOnePass)
{
    Rows(5);
    Doc->AutoGrow = true;
    // The single row line is repeated for each record, so there is no page change, no carried
    // total and only one total of 150.
    Run("{TABLESTART}\n{item      }|{amt     }\n{TableEnd}");
    EXPECT_EQ(Sent(), QStringList({"</TABLESTART>", "i1 | 10.00", "i2 | 20.00", "i3 | 30.00", "i4 | 40.00",
                                   "i5 | 50.00", "TOTAL | 150.00", "</TableEnd>"}));
}

TEST_F(DocTables, TablesWithoutTotalledColumnsAndNarrowCaptions)
{
    Rows(2, "n");
    Doc->AutoGrow = true;
    Run("{TABLESTART}\n{item}|{amt     }\n{TableEnd}");
    // Index 3 is the total line, after the table start and two rows. Without a totalled column it
    // has neither caption nor amount.
    EXPECT_EQ(Sent().mid(3, 1), QStringList({"|"}));

    Sink->Lines.clear();
    // A new document starts without the fields of the first run; the sink is kept and was cleared
    // above.
    Doc = std::make_unique<Tprintdocument>();
    Doc->dbm = Session.get();
    Doc->PR = Sink.get();
    for (int r = 1; r <= 2; ++r) {
        Doc->AddToList(2, "i", "c", 0, 0, QStringLiteral("i%1").arg(r), r, true);
        Doc->AddToList(2, "amt", "nT", 8, 2, QString::number(r * 10), r, true);
    }
    Doc->AutoGrow = true;
    Run("{TABLESTART}\n{i }|{amt     }\n{TableEnd}");
    // "{i }" is four characters wide, too narrow for TOTAL, so the caption is shortened to TOT;
    // the sum is 10 + 20 = 30.
    EXPECT_EQ(Sent().mid(3, 1), QStringList({"TOT | 30.00"}));
}

TEST_F(DocTables, TotalCaptionColumnAndEmptyNumericTotals)
{
    Doc->AddToList(2, "item", "c", 0, 0, "a", 1, true);
    // The "c t" type marks the column that takes the caption, which would otherwise stand in the
    // first column.
    Doc->AddToList(2, "cap", "c t", 0, 0, "", 1, true);
    Doc->AddToList(2, "amt", "nT", 8, 2, "", 1, true);
    Doc->AddToList(2, "q", "nT", 8, 2, "5", 1, true);
    Doc->AutoGrow = true;
    Run("{TABLESTART}\n{item}|{cap    }|{amt  }|{q     }\n{TableEnd}");
    // A totalled column whose values are all empty has an empty total, not 0.00, while the column
    // beside it still gives 5.00.
    EXPECT_EQ(Sent().mid(2, 1), QStringList({"|TOTAL | | 5.00"}));
}

TEST_F(DocTables, SingleTablePrintFillsTheSecondTableAfterTheFirstTotal)
{
    Doc->AddToList(2, "a", "nT", 6, 0, "1", 1, true);
    Doc->AddToList(3, "b", "nT", 6, 0, "7", 1, true);
    // The two tables have one row each: 1 in frame 2 and 7 in frame 3.
    Doc->SingleTablePrint = true;
    Doc->AutoGrow = true;
    Run("{TABLESTART}\n{a     }\n{TableEnd}\n{TABLESTART}\n{b     }\n{TableEnd}");
    // The second table's value comes after the first table's grand total; as the table number
    // moves on with that total, grand totals of single-table prints stay empty.
    EXPECT_EQ(Sent(), QStringList({"</TABLESTART>", "1", "", "</TableEnd>", "</TABLESTART>", "7", "",
                                   "</TableEnd>"}));
}

TEST_F(DocTables, TextPrintTypeRowsCarryNoRowTags)
{
    Rows(1);
    Doc->AutoGrow = true;
    Run("{TABLESTART}\n{item      }|{amt     }\n{TableEnd}");
    for (const QString& l : Sink->Lines) {
        // Compared without case, so a row tag in any mix of capitals would be found.
        EXPECT_FALSE(l.contains("TRStart", Qt::CaseInsensitive)) << l.toStdString();
        EXPECT_FALSE(l.contains("TR-End", Qt::CaseInsensitive)) << l.toStdString();
    }
    Sink->Lines.clear();
    Doc = std::make_unique<Tprintdocument>();
    Doc->dbm = Session.get();
    Doc->PR = Sink.get();
    Rows(1);
    Doc->AutoGrow = true;
    Run("{TABLESTART}\n{item      }|{amt     }\n{TableEnd}", "P");
    EXPECT_TRUE(Sink->Lines.value(1).contains("{/TRSTART}")) << Sink->Lines.value(1).toStdString();
    EXPECT_TRUE(Sink->Lines.value(1).endsWith("{/TREND}"));
}

TEST_F(DocObject, BarcodeDataBlocksAndTheMark)
{
    for (int r = 1; r <= 3; ++r)
        Doc->AddToList(1, "code", "n", 8, 0, QString::number(1000 * r), r, true);
    Doc->AddToList(1, "name", "c", 0, 0, "N", 1, false);
    // Lines outside the table marks are written once, those between them once per row.
    Doc->BarCodeFormat = QStringList({"head {name} {code}", "{tablestart}", "C={code};", "{tableend}", "tail"});
    Doc->BarCodeDataSaveFile = HomePath("bc_");
    Doc->Fname = "data.txt";
    // The placeholder is replaced by the spaced-out mark that PrintToPrinter later looks for to
    // place the picture.
    Doc->TmpRichEdit->SetPlainText("x {BarCode} y");
    Doc->SaveBarCodeFile();
    EXPECT_TRUE(Doc->HasBarCode);
    EXPECT_EQ(Doc->TmpRichEdit->Lines[0].Text, "x B a r C o d e y");
    // "{code}" stays as it is in the head, because code is a table field and the head is filled
    // with singular fields only. Inside the block each of the three rows gives a line, without
    // padding to the width of 8.
    EXPECT_EQ(Doc->BarCodeData, QStringList({"head N {code}", "C=1000;", "C=2000;", "C=3000;", "tail"}));
    EXPECT_TRUE(Doc->BarCodeFileCreated);
    // The file name is the BarCodeDataSaveFile prefix followed by Fname, here bc_ and data.txt.
    EXPECT_EQ(PrintTags::ReadLines(HomePath("bc_data.txt")), Doc->BarCodeData);
}

TEST_F(DocObject, TextDocumentIsSavedUnderTheProgramFolder)
{
    Doc->DosPrint = true;
    Run("line one");
    // Without a form name the file is dpfile.txt, and unlike in Sent() the end-of-file line is
    // part of what is compared.
    EXPECT_EQ(PrintTags::ReadLines(HomePath("dpfile.txt")), QStringList({"line one", "</ENDOFFILE>"}));
    gf()->IsService = true;
    // As a service the form name becomes the file name, so one with path parts is refused with an
    // error rather than leading out of the program folder.
    Doc->FormName = "../evil";
    // Empties the collected lines, so the next run does not start with those of the run before.
    Doc->lstTemp.clear();
    Doc->TmpRichEdit->SetPlainText("x");
    EXPECT_THROW(Doc->PrepareDoc(), EQvError);
    Doc->FormName = "Invoice";
    Doc->lstTemp.clear();
    Doc->TmpRichEdit->SetPlainText("x");
    Doc->PrepareDoc();
    EXPECT_TRUE(QFile::exists(HomePath("Invoice.txt")));
}

// The text printer's file of a document whose field values hold control characters: each
// becomes one blank, so the file is the one the same values with blanks give (the printer's own
// codes and the lines unchanged, the widths kept), and every line ends with CR LF.
TEST_F(DocObject, ControlCharactersOfAValueReachThePrinterFileAsBlanks)
{
    const QString hostile = QString("a") + QChar(0x0C) + "b" + QChar(0x1B) + "@c\nd" + QChar(0x0E) + QChar(0x0F)
                            + QChar(0x12) + QChar(0x14) + "\r" + QChar(0x7F) + QChar(0x01) + "e\tf";
    QString blanked = hostile;
    for (QChar& c : blanked)
        if ((c.unicode() < 0x20 && c != u'\t') || c.unicode() == 0x7F)
            c = u' ';
    const auto printed = [&](const QString& value, const QString& name) {
        // The value is printed once cut to the width of its placeholder and once unfitted, as the
        // two are separate paths.
        return TextPrinterFile("Head\n[{memo                   }]\n{wide-}|\nTail",
                               {{"memo", value, false}, {"wide", value, false}}, name, false);
    };
    const QByteArray withControls = printed(hostile, "hostile.txt");
    const QByteArray withBlanks = printed(blanked, "blanks.txt");
    EXPECT_EQ(withControls, withBlanks);
    // The seven control characters between "d" and "e" give seven blanks: one for each, none
    // dropped and none merged.
    EXPECT_TRUE(withControls.contains("[a b @c d       e")) << withControls.toStdString();
    // With the next line this shows that no CR or LF stands alone: each count equals that of the
    // pairs.
    EXPECT_EQ(withControls.count("\r\n"), withControls.count('\n'));
    EXPECT_EQ(withControls.count("\r\n"), withControls.count('\r'));
    // The file may hold form feeds of its own. A harmless value gives their number, and the one in
    // the hostile value must not add to it.
    EXPECT_EQ(withControls.count('\x0C'), printed("x", "plain.txt").count('\x0C'));
}

// A long value of a table is wrapped by the width it is printed with: its control characters
// are blanks on the page, so it takes as many added rows as its blanked twin, breaking where the
// twin breaks.
TEST_F(DocObject, ATableValueWithControlCharactersWrapsAsItsBlankedTwin)
{
    QString hostile;
    // Gives 32 short words, each followed by a control character, so a row can only break well if
    // these count as blanks.
    for (int i = 0; i < 32; ++i)
        hostile += QStringLiteral("w%1").arg(i % 10) + QChar(i % 2 ? 0x01 : 0x1B);
    hostile += "end";
    QString blanked = hostile;
    for (QChar& c : blanked)
        if (c.unicode() < 0x20)
            c = u' ';
    const auto printed = [&](const QString& value, const QString& name) {
        // "{desc  }" is 8 wide, far less than the 99 characters of the value, so many rows are
        // added.
        return TextPrinterFile("Head\n{TABLESTART}\n{desc  }|{qty}\n{TableEnd}\nTail",
                               {{"desc", value, true}, {"qty", "1", true}}, name, true);
    };
    const QByteArray withControls = printed(hostile, "hostile.txt");
    const QByteArray withBlanks = printed(blanked, "blanks.txt");
    // Equal files mean the same breaks and the same number of rows, not just the same words.
    EXPECT_EQ(withControls, withBlanks);
    EXPECT_TRUE(withControls.contains("w0 w1 ")) << withControls.toStdString();
}

// The text printer's file is Windows-1252 for an 8-bit printer: a value's U+0081, U+008D,
// U+008F, U+0090 and U+009D, whose bytes the code page leaves undefined, are left out before the
// value is fitted, so the file is the one the value without them gives (the fields keep their
// widths, in a table too), and iconv and Python's cp1252 read it; other characters of the code
// page stay.
TEST_F(DocObject, UndefinedBytesOfTheCodePageAreLeftOutOfTheTextPrintersFile)
{
    const QString undefined = QString(QChar(0x81)) + QChar(0x8D) + QChar(0x8F) + QChar(0x90) + QChar(0x9D);
    // The characters stand inside a word and after a blank. With all of them removed the value is
    // exactly the twin.
    const QString value = "Zo" + undefined + QString::fromUtf8("ë € ") + QChar(0x8D) + "end";
    const QString twin = QString::fromUtf8("Zoë € end");
    const auto printed = [&](const QString& v, const QString& name) {
        // The value is printed in a fixed field and, doubled, in a table column 10 wide where it
        // has to wrap. Removing the characters only after fitting would leave the fields too short
        // and move the breaks.
        return TextPrinterFile("Head\n[{memo              }]\n{TABLESTART}\n{desc    }|{qty}\n{TableEnd}\nTail",
                               {{"memo", v, false}, {"desc", v + " " + v, true}, {"qty", "1", true}}, name, true);
    };
    const QByteArray withUndefined = printed(value, "undefined.txt");
    EXPECT_EQ(withUndefined, printed(twin, "twin.txt"));
    // In Windows-1252 the e with diaeresis is 0xEB and the euro sign 0x80, so characters that have
    // a byte are kept.
    EXPECT_TRUE(withUndefined.contains("[Zo\xEB \x80 end")) << withUndefined.toStdString();
    EXPECT_EQ(readers::Cp1252Problems(withUndefined), "");
}

TEST_F(DocObject, RtfTemplatesGiveFontsColoursAndStyles)
{
    TRichText t;
    t.LoadRtf("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}{\\colortbl;\\red255\\green0\\blue0;}"
              "\\f0\\fs20 a\\b b\\b0\\par \\f1\\fs24\\cf1 \\'e9\\u8364?\\tab x\\par}");
    // The \par at the very end closes the second line and does not open an empty third one.
    ASSERT_EQ(t.LineCount(), 2);
    EXPECT_EQ(t.Lines[0].Text, "ab");
    EXPECT_EQ(t.Lines[0].Formats[0].Name, "Arial");
    // RTF gives sizes in half points, so \fs20 is 10 and \fs24 below is 12.
    EXPECT_EQ(t.Lines[0].Formats[0].Size, 10);
    EXPECT_EQ(t.Lines[0].Formats[1].Style, TGeneralFunctions::TFont::fsBold);
    EXPECT_EQ(t.Lines[1].Text, QString::fromUtf8("é€\tx"));
    EXPECT_EQ(t.Lines[1].Formats[0].Name, "Courier New");
    EXPECT_EQ(t.Lines[1].Formats[0].Size, 12);
    // Colour 1 is pure red; colours are held with red in the lowest byte, so it is 0x0000FF. Entry
    // 0 is the empty one before the first semicolon.
    EXPECT_EQ(t.Lines[1].Formats[0].Color, 0x0000FF);
}

}  // namespace

namespace {

TEST_F(DocObject, FilledDocumentPrintsPerCharacterOnTheProgramPrinter)
{
    TCharFormat small;
    small.Size = 8;
    TCharFormat big = small;
    big.Size = 20;
    big.Style = TGeneralFunctions::TFont::fsBold;
    // One line with two sizes and a style change, so its characters cannot all be printed with a
    // single font.
    TRichLine mixed;
    mixed.Insert(0, "Small", small);
    mixed.Insert(5, "BIG", big);
    // The third line is the spaced-out mark for the barcode picture; the line after it shows that
    // printing goes on below the picture.
    Doc->MainRichEdit->Lines = {mixed, TRichLine("", small), TRichLine("B a r C o d e", small),
                                TRichLine("After the picture", small)};
    QImage img(40, 10, QImage::Format_RGB32);
    img.fill(Qt::black);
    Doc->ImgBc = img;
    Doc->PrintToPrinter();
    // Printing empties the filled document, so it cannot be printed twice from the same content.
    EXPECT_TRUE(Doc->MainRichEdit->IsEmpty());
    EXPECT_TRUE(QFile::exists(HomePath("BarCode.Bmp")));
    const QString text = PdfText(HomePath("out.pdf"));
    EXPECT_TRUE(text.contains("After the picture")) << text.toStdString();
    EXPECT_TRUE(text.contains("S")) << text.toStdString();
}

TEST_F(DocObject, DocumentThroughThePageprinterToPdf)
{
    TPrintReport pr(Session.get());
    // Replaces the sink of the fixture, which is why its list must still be empty after the run.
    Doc->PR = &pr;
    pr.PrintPgno = true;
    pr.SetPreview(true);
    Doc->AddToList(1, "cust", "c", 0, 0, "Acme Ltd", 1, false);
    for (int r = 1; r <= 3; ++r) {
        Doc->AddToList(2, "item", "c", 0, 0, QStringLiteral("Widget%1").arg(r), r, true);
        Doc->AddToList(2, "amt", "nT", 8, 2, QString::number(r * 5), r, true);
    }
    Doc->AutoGrow = true;
    Run("Invoice for {cust       }\n{TABLESTART}\n{item      }  {amt     }\n{TableEnd}\nThank you", "P");
    EXPECT_EQ(Sink->Lines, QStringList());
    // The prepared lines are also kept in the document, where the end-of-file line has the brace
    // spelling.
    EXPECT_EQ(Doc->lstTemp.last(), "{/ENDOFFILE}");
    // The PDF is read only after this call; until then the lines have merely been handed to the
    // engine.
    pr.StartPrint();
    const QString text = PdfText(HomePath("out.pdf"));
    // The amounts are 5, 10 and 15, so 15.00 is the last row and 30.00 can only come from the
    // total.
    for (const char* s : {"Invoice for Acme Ltd", "Widget1", "Widget3", "15.00", "TOTAL", "30.00", "Thank you"})
        EXPECT_TRUE(text.contains(QLatin1String(s))) << s << "\n" << text.toStdString();
}

}  // namespace
