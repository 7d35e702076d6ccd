// The Office Open XML layer: packages kept byte for byte, blank texts kept, placeholders found
// across runs, tables and rows, and the estimated page layout.

#include "DocxDocument.h"
#include "DocxFixture.h"
#include "Errors.h"
#include "TestHome.h"

#include <QFile>
#include <QFileInfo>

#include <functional>
#include <tuple>
#include <zip.h>

using namespace qvdocx;
using namespace docxfix;

namespace {

class DocxLayer : public TempHomeTest {};

TEST_F(DocxLayer, UnchangedPartsAreKeptByteForByteAndTheSaveReplacesTheFileWhole)
{
    const QString in = HomePath("in.docx"), out = HomePath("out.docx");
    WriteDocx(in, P("Hello"));
    TDocxDocument d;
    d.Load(in);
    d.SaveAs(out);
    for (const char* part : {"[Content_Types].xml", "_rels/.rels", "word/_rels/document.xml.rels", "word/styles.xml"})
        EXPECT_EQ(PartBytes(out, part), PartBytes(in, part)) << part;
    EXPECT_EQ(BodyText(out), "Hello");
    EXPECT_FALSE(QFile::exists(out + ".part"));
    EXPECT_TRUE(TDocxDocument::IsDocx(out));
}

TEST_F(DocxLayer, BlankTextsAreContentAndSurviveALoadAndASave)
{
    const QString in = HomePath("in.docx"), out = HomePath("out.docx");
    WriteDocx(in, P(QStringList{"a", " ", "b"}));
    TDocxDocument d;
    d.Load(in);
    EXPECT_EQ(ParagraphText(FirstParagraph(d.Body())), "a b");
    d.SaveAs(out);
    EXPECT_EQ(BodyText(out), "a b");
}

TEST_F(DocxLayer, APlaceholderSplitOverRunsIsFoundAndReplacedInTheFirstRun)
{
    const QString in = HomePath("in.docx");
    WriteDocx(in, P(QStringList{"Dear ~na", "me, and ~#amt"}));
    TDocxDocument d;
    d.Load(in);
    TMatch m;
    ASSERT_TRUE(FindPlaceholder(d.Body(), {}, m));
    EXPECT_EQ(m.Text, "~name");
    const int end = ReplaceInParagraph(m.Start.Para, m.Start.Offset, m.End.Offset, "Ann");
    EXPECT_EQ(ParagraphText(m.Start.Para), "Dear Ann, and ~#amt");
    ASSERT_TRUE(FindPlaceholder(d.Body(), {m.Start.Para, end}, m));
    EXPECT_EQ(m.Text, "~#amt");
    EXPECT_FALSE(FindPlaceholder(d.Body(), m.End, m));
    // The replacement took the first run: the second keeps only what followed.
    const pugi::xml_node r2 = FirstParagraph(d.Body()).child("w:r").next_sibling("w:r");
    EXPECT_STREQ(r2.child("w:t").text().get(), ", and ~#amt");
}

// The search goes through paragraphs without a tilde, into runs held by other elements and into
// table cells, in story order; a tilde takes any characters up to the next end of a word.
TEST_F(DocxLayer, PlaceholdersAreFoundInStoryOrderWhereverTheirRunsAre)
{
    const QString in = HomePath("in.docx");
    WriteDocx(in, P("no mark here") + "<w:p><w:hyperlink><w:r><w:t>see ~lin</w:t></w:r></w:hyperlink><w:r><w:t>k</w:t></w:r></w:p>" +
                      P("a ~ b") + P("end ~") + "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>x</w:t></w:r></w:p></w:tc><w:tc>" + P("cell ~qty") +
                      "</w:tc></w:tr></w:tbl>" + P("~éa"));
    TDocxDocument d;
    d.Load(in);
    QStringList found;
    TMatch m;
    for (TPos from; FindPlaceholder(d.Body(), from, m); from = m.End)
        found << m.Text;
    EXPECT_EQ(found, QStringList({"~link", "~ b", "~qty", "~éa"}));
}

TEST_F(DocxLayer, ASearchFromAnElementWithNothingBeforeItFindsWhatASearchFromTheStartFinds)
{
    const QString in = HomePath("in.docx");
    const QString inner = "<w:tbl><w:tr><w:tc>" + P("deep") + "</w:tc></w:tr></w:tbl>";
    WriteDocx(in, P("no mark") +
                      Tbl({Tr({Tc("x"), Tc("y")}), "<w:tr><w:tc>" + inner + P("z") + "</w:tc></w:tr>",
                           Tr({Tc("cell ~qty"), Tc("~more")})}) +
                      P("~after"));
    TDocxDocument d;
    d.Load(in);
    const pugi::xml_node body = d.Body();
    const pugi::xml_node table = Tables(body)[0];
    const auto rows = Rows(table);
    const pugi::xml_node nested = rows[1].child("w:tc").child("w:tbl");
    TMatch whole;
    ASSERT_TRUE(FindPlaceholder(body, {}, whole));
    ASSERT_EQ(whole.Text, "~qty");
    // Every place the story before holds no placeholder: the body's elements, rows, a table
    // inside a cell and its row, a paragraph.
    const std::vector<std::pair<const char*, pugi::xml_node>> starts{
        {"first paragraph", FirstParagraph(body)}, {"table", table},   {"first row", rows[0]},
        {"second row", rows[1]},                   {"nested table", nested}, {"nested row", nested.child("w:tr")},
        {"row of the match", rows[2]}};
    for (const auto& [name, node] : starts) {
        TMatch m;
        ASSERT_TRUE(FindPlaceholderFrom(body, node, m)) << name;
        EXPECT_EQ(m.Text, whole.Text) << name;
        EXPECT_EQ(m.Start.Para, whole.Start.Para) << name;
        EXPECT_EQ(m.Start.Offset, whole.Start.Offset) << name;
    }
    // After the match's row the search goes on at the body's next element; a node outside the
    // body, or none, is a search from the start.
    TMatch m;
    ASSERT_TRUE(FindPlaceholderFrom(body, table.next_sibling(), m));
    EXPECT_EQ(m.Text, "~after");
    pugi::xml_document other;
    other.append_child("w:p");
    ASSERT_TRUE(FindPlaceholderFrom(body, other.first_child(), m));
    EXPECT_EQ(m.Text, "~qty");
    ASSERT_TRUE(FindPlaceholderFrom(body, pugi::xml_node(), m));
    EXPECT_EQ(m.Text, "~qty");
    EXPECT_FALSE(HoldsPlaceholder(rows[0]));
    EXPECT_FALSE(HoldsPlaceholder(rows[1]));
    EXPECT_TRUE(HoldsPlaceholder(rows[2]));
    EXPECT_FALSE(HoldsPlaceholder(body.child("w:sectPr")));
}

TEST_F(DocxLayer, RowHeightsComeFromTheFontSizesAndWidthsOfTheirCells)
{
    const QString in = HomePath("in.docx");
    const auto run = [](const QString& props, const QString& text) {
        return "<w:r>" + props + "<w:t>" + text + "</w:t></w:r>";
    };
    const QString longText = QString("word ").repeated(30);
    struct Case {
        const char* name;
        QString row;
        double height; // twips
    };
    // A line is 1.15 times the font size; the size of the first run that has one, else the
    // paragraph's, else 11 points; text wraps within the cell's width.
    const std::vector<Case> cases{
        {"no size", Tr({Tc("a")}), 11 * 20 * 1.15},
        {"run size", "<w:tr><w:tc><w:p>" + run("", "a") + run("<w:rPr><w:sz w:val=\"40\"/></w:rPr>", "b") +
                         "</w:p></w:tc></w:tr>",
         20 * 20 * 1.15},
        {"paragraph size",
         "<w:tr><w:tc><w:p><w:pPr><w:rPr><w:sz w:val=\"30\"/></w:rPr></w:pPr>" + run("", "a") + "</w:p></w:tc></w:tr>",
         15 * 20 * 1.15},
        {"tallest cell", Tr({Tc("a"), "<w:tc><w:p>" + run("<w:rPr><w:sz w:val=\"28\"/></w:rPr>", "b") + "</w:p></w:tc>"}),
         14 * 20 * 1.15},
        {"given height", "<w:tr><w:trPr><w:trHeight w:val=\"900\"/></w:trPr>" + Tc("a") + "</w:tr>", 900},
        {"exact height", Tr({Tc(longText, 1000)}, 300), 300},
        // 110 twips a character at 11 points: one word of "word " a line in 1000 twips.
        {"narrow cell wraps", Tr({Tc(longText, 1000)}), 11 * 20 * 1.15 * 30},
        {"percent width takes the page's share",
         "<w:tr><w:tc><w:tcPr><w:tcW w:w=\"50\" w:type=\"pct\"/></w:tcPr>" + P(longText) + "</w:tc>" + Tc("b") +
             "</w:tr>",
         11 * 20 * 1.15 * 4},
        {"width not in digits", "<w:tr><w:tc><w:tcPr><w:tcW w:w=\" 1e3\" w:type=\"dxa\"/></w:tcPr>" + P(longText) +
                                    "</w:tc></w:tr>",
         11 * 20 * 1.15 * 30},
        {"two paragraphs", "<w:tr><w:tc>" + P("a") + P("b") + "</w:tc></w:tr>", 11 * 20 * 1.15 * 2},
    };
    QStringList rows;
    for (const Case& c : cases)
        rows << c.row;
    WriteDocx(in, Tbl(rows));
    TDocxDocument d;
    d.Load(in);
    const auto trs = Rows(Tables(d.Body())[0]);
    ASSERT_EQ(trs.size(), cases.size());
    const TPageSetup page = PageSetupOf(d.SectPr());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_NEAR(RowHeightTwips(trs[i], page), cases[i].height, 0.01) << cases[i].name;
}

TEST_F(DocxLayer, TheFooterBlockGoesWithTheTablesInsideIt)
{
    const QString in = HomePath("in.docx");
    WriteDocx(in, P("top") + P("~footer") + Tbl({Tr({Tc("x")})}) + P("Total ~footerend after") + P("end"));
    TDocxDocument d;
    d.Load(in);
    TMatch m;
    ASSERT_TRUE(FindFooterBlock(d.Body(), m));
    DeleteBlock(d.Body(), m);
    EXPECT_TRUE(Tables(d.Body()).empty());
    QStringList texts;
    for (pugi::xml_node p = FirstParagraph(d.Body()); p; p = NextParagraph(d.Body(), p))
        texts << ParagraphText(p);
    EXPECT_EQ(texts, QStringList({"top", "", " after", "end"}));
}

TEST_F(DocxLayer, TablesRowsCellsAndHeightRules)
{
    const QString in = HomePath("in.docx");
    WriteDocx(in, Tbl({Tr({Tc("h1"), Tc("h2")}), Tr({Tc("~a"), Tc("~b")}, 400)}));
    TDocxDocument d;
    d.Load(in);
    const auto tables = Tables(d.Body());
    ASSERT_EQ(tables.size(), 1u);
    const pugi::xml_node t = tables[0];
    EXPECT_EQ(ColumnCount(t), 2);
    EXPECT_EQ(CellText(Cell(t, 2, 2)), "~b");
    EXPECT_FALSE(Cell(t, 3, 1));
    EXPECT_EQ(RowHeightRule(Rows(t)[0]), 0);
    EXPECT_EQ(RowHeightRule(Rows(t)[1]), 2);
    const pugi::xml_node copy = InsertRowBefore(Rows(t)[1]);
    SetCellText(Cell(t, 2, 1), "x");
    EXPECT_EQ(Rows(t).size(), 3u);
    EXPECT_EQ(Rows(t)[1], copy);
    EXPECT_EQ(CellText(Cell(t, 3, 1)), "~a");
    EXPECT_EQ(TableIndex(d.Body(), t), 1);
}

TEST_F(DocxLayer, ExactRowsPaginateFromPageSizeAndMarginsAndBreaksStartPages)
{
    const QString in = HomePath("in.docx");
    QStringList rows;
    for (int i = 0; i < 12; ++i)
        rows << Tr({Tc(QString::number(i))}, 1000);
    // 6000 twips high, 500 margins: 5 rows of 1000 fit a page.
    WriteDocx(in, Tbl(rows) + PageBreak() + P("last"), Section(6000, 500, 500));
    TDocxDocument d;
    d.Load(in);
    const TLayout l(d.Body());
    const pugi::xml_node t = Tables(d.Body())[0];
    EXPECT_EQ(l.StartPage(t), 1);
    EXPECT_EQ(l.EndPage(t), 3);
    EXPECT_EQ(l.EndPage(Rows(t)[5]), 2);
    EXPECT_EQ(l.Pages(), 4);
}

// A measure with a fraction is read with its point under every locale: the program's start puts
// the C library's number conversions back to "C" (the twin of this test runs under a locale whose
// decimal mark is a comma).
TEST_F(DocxLayer, FractionalMeasuresReadWithTheirPointUnderEveryLocale)
{
    const QString in = HomePath("in.docx");
    WriteDocx(in, P("a"),
              "<w:sectPr><w:pgSz w:w=\"11906.5\" w:h=\"6000.25\"/><w:pgMar w:top=\"500.5\" w:right=\"1440.75\" "
              "w:bottom=\"720.5\" w:left=\"1440.25\"/></w:sectPr>");
    TDocxDocument d;
    d.Load(in);
    const TPageSetup page = PageSetupOf(d.SectPr());
    EXPECT_EQ(page.Width, 11906.5);
    EXPECT_EQ(page.Height, 6000.25);
    EXPECT_EQ(page.Top, 500.5);
    EXPECT_EQ(page.Bottom, 720.5);
    EXPECT_EQ(page.Left, 1440.25);
    EXPECT_EQ(page.Right, 1440.75);
}

TEST_F(DocxLayer, LongTextWrapsIntoMoreLinesInANarrowCell)
{
    const QString in = HomePath("in.docx");
    WriteDocx(in, Tbl({Tr({Tc("short", 3000)}), Tr({Tc(QString("word ").repeated(40), 3000)})}));
    TDocxDocument d;
    d.Load(in);
    const auto rows = Rows(Tables(d.Body())[0]);
    const TPageSetup page = PageSetupOf(d.SectPr());
    EXPECT_EQ(RowLines(rows[0], page), 1);
    EXPECT_GT(RowLines(rows[1], page), 3);
}

TEST_F(DocxLayer, AFileThatIsNoPackageIsRefusedNamingIt)
{
    const QString in = WriteHomeFile("plain.doc", "not a zip");
    TDocxDocument d;
    try {
        d.Load(in);
        FAIL();
    } catch (const EQvError& e) {
        EXPECT_TRUE(e.Message().contains(in));
    }
    EXPECT_FALSE(TDocxDocument::IsDocx(in));
}

// Adds (or replaces) parts of a package, compressed as libzip stores them by default.
void AddParts(const QString& path, const std::vector<std::pair<const char*, QByteArray>>& parts)
{
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), 0, &error);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, bytes] : parts) {
        zip_source_t* src = zip_source_buffer(z, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        ASSERT_GE(zip_file_add(z, name, src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE), 0);
    }
    ASSERT_EQ(zip_close(z), 0); // the buffers are read here, while they still live
}

// Sets the unpacked size that the local and the central header state for a part.
void StateSize(const QString& path, const QByteArray& part, quint32 size)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    for (const auto& [signature, nameAt, sizeAt] : {std::tuple{QByteArray("PK\x03\x04"), 30, 22},
                                                   std::tuple{QByteArray("PK\x01\x02"), 46, 24}}) {
        qsizetype at = -1;
        while ((at = bytes.indexOf(signature, at + 1)) >= 0 && bytes.mid(at + nameAt, part.size()) != part) {
        }
        ASSERT_GE(at, 0) << part.toStdString();
        for (int i = 0; i < 4; ++i)
            bytes[at + sizeAt + i] = char((size >> (8 * i)) & 0xFF);
    }
    f.seek(0);
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A few kilobytes of package can state or unpack to gigabytes: a part or a whole package beyond
// its limit is refused with the file named, whether the stated sizes tell the truth or not, and
// before a lying stated size is taken for memory.
TEST_F(DocxLayer, PackagesThatUnpackBeyondTheLimitsAreRefusedNamingTheFile)
{
    const QString in = HomePath("bomb.docx");
    TDocxLimits low;
    low.MaxPartBytes = 1024 * 1024;
    low.MaxDocumentBytes = 1536 * 1024;
    const QByteArray big(2 * 1024 * 1024, ' '), half(800 * 1024, ' ');
    const QString partTooLarge = "The part word/media/big.bin of the document " + in
                                 + " unpacks to more than 1048576 bytes, which is more than can be read.";
    const QString documentTooLarge =
        "The document " + in + " unpacks to more than 1572864 bytes, which is more than can be read.";
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, QByteArray>> parts;
        quint32 stated; // 0: as written
        TDocxLimits limits;
        QString error;
    } cases[] = {
        {"a part beyond its limit", {{"word/media/big.bin", big}}, 0, low, partTooLarge},
        {"a part beyond its limit stating a small size", {{"word/media/big.bin", big}}, 1000, low, partTooLarge},
        {"parts together beyond the document's limit",
         {{"word/media/a.bin", half}, {"word/media/b.bin", half}}, 0, low, documentTooLarge},
        {"parts together beyond the document's limit stating small sizes",
         {{"word/media/a.bin", half}, {"word/media/b.bin", half}}, 10, low, documentTooLarge},
        {"a small part stating 4 GB", {{"word/media/big.bin", "tiny"}}, 0xFFFFFFF0u, TDocxLimits(),
         "The part word/media/big.bin of the document " + in
             + " unpacks to more than 536870912 bytes, which is more than can be read."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteDocx(in, P("Hello"));
        AddParts(in, c.parts);
        if (c.stated)
            for (const auto& part : c.parts)
                StateSize(in, part.first, c.stated);
        ASSERT_LT(QFileInfo(in).size(), 64 * 1024);
        TDocxDocument d;
        try {
            d.Load(in, c.limits);
            ADD_FAILURE() << "loaded";
        } catch (const EQvError& e) {
            EXPECT_EQ(e.Message(), c.error);
        }
    }

    // A package within the limits loads whole, its parts kept as they were.
    WriteDocx(in, P("Hello"));
    AddParts(in, {{"word/media/a.bin", half}, {"word/media/b.bin", QByteArray(700 * 1024, 'b')}});
    TDocxDocument d;
    d.Load(in, low);
    EXPECT_EQ(ParagraphText(FirstParagraph(d.Body())), "Hello");
    d.SaveAs(HomePath("out.docx"));
    EXPECT_EQ(PartBytes(HomePath("out.docx"), "word/media/b.bin"), QByteArray(700 * 1024, 'b'));
}

TEST_F(DocxLayer, AnEmptyDocumentAndFormsProtectionAndAFooter)
{
    const QString out = HomePath("new.docx");
    TDocxDocument d;
    d.NewEmpty();
    d.SetPrimaryFooter("page text");
    d.ProtectForms();
    d.SaveAs(out);
    TDocxDocument r;
    r.Load(out);
    EXPECT_TRUE(r.IsProtectedForms());
    EXPECT_EQ(r.PrimaryFooterText(), "page text");
    EXPECT_TRUE(PartBytes(out, "word/settings.xml").contains("w:edit=\"forms\""));
    EXPECT_TRUE(PartBytes(out, "[Content_Types].xml").contains("/word/settings.xml"));
}

// A document gathered from others as written text is saved as the same bytes as one gathered by
// copying their trees, with and without final section properties, and keeps them over saves.
TEST_F(DocxLayer, ContentAddedAsTextIsSavedAsTheSameBytesAsPastedContent)
{
    const QString part = HomePath("part.docx");
    WriteDocx(part, P(QStringList{"Dear ", " ", "A & <B> \"q\""}) + Tbl({Tr({Tc("x"), Tc("")})}) + P(""));
    TDocxDocument other;
    other.Load(part);
    for (const bool withSection : {true, false}) {
        SCOPED_TRACE(withSection ? "with section properties" : "without");
        TDocxDocument first;
        if (withSection)
            first.Load(part);
        else
            first.NewEmpty();
        TDocxDocument pasted(first), later(first);
        for (int i = 0; i < 3; ++i) {
            pasted.AppendBreakParagraph("page");
            pasted.PasteContentOf(other);
            later.AppendBreakParagraphLater("page");
            later.AppendContentLater(other);
        }
        const QString a = HomePath("pasted.docx"), b = HomePath("later.docx"), c = HomePath("again.docx");
        pasted.SaveAs(a);
        later.SaveAs(b);
        EXPECT_EQ(PartBytes(b, "word/document.xml"), PartBytes(a, "word/document.xml"));
        // Not in the tree, and written again by a later save and by a copy.
        EXPECT_EQ(ParagraphText(FirstParagraph(later.Body())), ParagraphText(FirstParagraph(first.Body())));
        later.ProtectForms();
        TDocxDocument copy(later);
        copy.SaveAs(c);
        EXPECT_EQ(PartBytes(c, "word/document.xml"), PartBytes(a, "word/document.xml"));
        EXPECT_EQ(BodyText(c).count("A & <B> \"q\""), withSection ? 4 : 3);
    }
}

// A form cut at marked texts, filled with texts, writes the bytes the tree filled with those
// texts writes: markup and control characters escaped alike, whatever the runs and cells.
TEST_F(DocxLayer, AFormFilledWithTextsWritesWhatTheTreeFilledWithThemWrites)
{
    const QString in = HomePath("in.docx");
    WriteDocx(in, P(QStringList{"A ~x", "y & z"}) + "<w:p><w:r><w:t>~p~q</w:t></w:r></w:p>" + Tbl({Tr({Tc("~c")})}) +
                      P("fixed ~"));
    // Fills the placeholders of `d` in order with the texts; answers how many it filled.
    auto fill = [](TDocxDocument& d, const std::function<QString(int)>& text) {
        int k = 0;
        TMatch m;
        for (TPos from; FindPlaceholder(d.Body(), from, m); ++k)
            from = {m.Start.Para, ReplaceInParagraph(m.Start.Para, m.Start.Offset, m.End.Offset, text(k))};
        return k;
    };
    TDocxDocument marked;
    marked.Load(in);
    TContentForm form;
    ASSERT_EQ(fill(marked, [](int k) { return TContentForm::Marker(k); }), 4);
    ASSERT_TRUE(form.Make(marked, 4));
    EXPECT_EQ(form.Slots(), 4);
    const std::vector<std::vector<QString>> cases = {
        {"Ann", "1", "2", "3"},
        {"A & <B> \"q\" 'x'", "\"\"", "x", "]]>"},
        {"", "", "", ""},
        {QString::fromUtf8("é€😀"), QString(QChar(0xE000)), "~y", "a~b"},
    };
    for (const auto& texts : cases) {
        SCOPED_TRACE(texts[0].toStdString());
        TDocxDocument tree;
        tree.Load(in);
        ASSERT_EQ(fill(tree, [&](int k) { return texts[std::size_t(k)]; }), 4);
        for (const QString& t : texts)
            EXPECT_TRUE(TContentForm::Fits(t));
        TDocxDocument a, b;
        a.NewEmpty();
        b.NewEmpty();
        a.AppendContentLater(tree);
        b.AppendFormLater(form, texts);
        a.SaveAs(HomePath("a.docx"));
        b.SaveAs(HomePath("b.docx"));
        EXPECT_EQ(PartBytes(HomePath("b.docx"), "word/document.xml"), PartBytes(HomePath("a.docx"), "word/document.xml"));
    }
    // Tabs, breaks and what XML cannot hold are elements of their own or left out: the tree
    // writes those.
    for (const QString& t : {QString::fromLatin1("a\0b", 3), QString("a\tb"), QString("a\nb"), QString("a\vb"),
                             QString(QChar(1)) + QChar(31) + u'x', QString(QChar(0xFFFE))})
        EXPECT_FALSE(TContentForm::Fits(t)) << t.toStdString();
    EXPECT_FALSE(TContentForm::Fits(QString(QChar(0xD800)) + u'a'));
    // Not a form: fewer, more or other markers than slots, a marker held by the document's own
    // text, or a CDATA section.
    EXPECT_FALSE(form.Make(marked, 3));
    EXPECT_FALSE(form.Make(marked, 5));
    for (const QString& body : {P(TContentForm::Marker(0) + TContentForm::Marker(1)), P(TContentForm::Marker(1)),
                                P(QString(QChar(0xE000)) + " own") + P(TContentForm::Marker(0)),
                                "<w:p><w:r><w:t><![CDATA[x]]></w:t></w:r></w:p>" + P(TContentForm::Marker(0))}) {
        WriteDocx(in, body);
        TDocxDocument d;
        d.Load(in);
        EXPECT_FALSE(form.Make(d, 1)) << body.toStdString();
    }
    WriteDocx(in, P("plain"));
    TDocxDocument none;
    none.Load(in);
    EXPECT_TRUE(form.Make(none, 0));
}

// A text pasted from elsewhere holds tabs, line breaks (a word processor's manual one pastes as a
// vertical tab) and other control characters: the document keeps tabs and breaks as a word
// processor writes them, leaves out what XML cannot hold, and stays readable by other programs.
TEST_F(DocxLayer, TabsAndLineBreaksOfATextAreElementsAndWhatXmlCannotHoldIsLeftOut)
{
    const QString in = HomePath("in.docx"), out = HomePath("out.docx");
    struct Case {
        const char* name;
        QString text;
        QString paragraphText; // the text of the paragraph, "~next" after the value
        const char* runXml;     // the run's bytes from the end of its first text on
    };
    const QChar vt(0x0B), soh(0x01), us(0x1F), ff(0x0C);
    const std::vector<Case> cases = {
        {"vertical tab", QString("a") + vt + "b", "ab~next",
         "a</w:t><w:br/><w:t xml:space=\"preserve\">b~next</w:t></w:r>"},
        {"tab", "a\tb", "ab~next", "a</w:t><w:tab/><w:t xml:space=\"preserve\">b~next</w:t></w:r>"},
        {"CR LF, LF, CR", "a\r\nb\nc\rd", "abcd~next",
         "a</w:t><w:br/><w:t xml:space=\"preserve\">b</w:t><w:br/><w:t xml:space=\"preserve\">c</w:t><w:br/>"
         "<w:t xml:space=\"preserve\">d~next</w:t></w:r>"},
        {"others left out", QString("a") + soh + "b" + us + ff + QChar(0xFFFF) + "c", "abc~next", "abc~next</w:t></w:r>"},
        {"break at the end", QString("a") + vt, "a~next",
         "a</w:t><w:br/><w:t xml:space=\"preserve\">~next</w:t></w:r>"},
        // Half a surrogate pair is the replacement character, as a reader shows it, not "?".
        {"lone surrogates", QString("a") + QChar(0xD800) + "b" + QChar(0xDC00), QString::fromUtf8("a\uFFFDb\uFFFD~next"),
         "a\xEF\xBF\xBD" "b\xEF\xBF\xBD~next</w:t></w:r>"},
        {"lone surrogate beside a tab", QString("a\t") + QChar(0xDBFF), QString::fromUtf8("a\uFFFD~next"),
         "a</w:t><w:tab/><w:t xml:space=\"preserve\">\xEF\xBF\xBD~next</w:t></w:r>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteDocx(in, P("~value~next"));
        TDocxDocument d;
        d.Load(in);
        TMatch m;
        ASSERT_TRUE(FindPlaceholder(d.Body(), TPos(), m));
        ASSERT_EQ(m.Text, "~value");
        const int end = ReplaceInParagraph(m.Start.Para, m.Start.Offset, m.End.Offset, c.text);
        EXPECT_EQ(ParagraphText(m.Start.Para), c.paragraphText);
        // The search goes on where the value ends and finds the next placeholder.
        ASSERT_TRUE(FindPlaceholder(d.Body(), {m.Start.Para, end}, m));
        EXPECT_EQ(m.Text, "~next");
        d.SetPrimaryFooter(c.text);
        d.SaveAs(out);
        EXPECT_EQ(XmlPartsProblems(out), "");
        const QByteArray xml = PartBytes(out, "word/document.xml");
        EXPECT_FALSE(xml.contains("&#")) << xml.constData();
        EXPECT_TRUE(xml.contains(c.runXml)) << xml.constData();
    }
}

} // namespace
