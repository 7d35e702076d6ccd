// The document level of PDF print forms and the pieces of the data sources that need no database:
// per-record copies, the result-line readers, the text helpers and the grid preparations.

#include "uPDFPrint.h"

#include "StringList.h"
#include "XmlDoc.h"

#include <gtest/gtest.h>

namespace {

// The form refers to sources in two ways, through datasource and through sourcesql, and hdr has an
// empty datasource; the copies treat these cases differently. The sources stand side by side
// without blanks, so they can be picked by child index.
const char* kForm = R"(<form name="inv">
<page>
 <pageheader height="20"/>
 <controls height="500">
  <first><t1 name="hdr" type="text" datasource="" top="1"/><g1 name="grid1" type="grid" datasource="items"/></first>
  <second><t2 name="tot" type="text" sourcesql="items2" top="1"/></second>
 </controls>
 <pagefooter height="20"/>
</page>
<datasource>
 <sqls><s name="items">select 1</s><s name="items2">select 2</s></sqls>
 <namevalue><n name="nv">select 1, 2</n></namevalue>
</datasource>
</form>)";

// Lists the child elements as tag/name. Text nodes are passed over, so the layout of the XML does
// not matter, and an element without a name shows as "first/".
QStringList Names(const TXMLNode& n)
{
    QStringList r;
    for (const TXMLNode& c : n.ChildNodes())
        if (c.NodeType() == ntElement)
            r << c.NodeName() + u'/' + c.Attributes(QStringLiteral("name"));
    return r;
}

} // namespace

TEST(PdfForm, CopyPagesForRecordsMakesOneCopyPerFurtherRecord)
{
    // No session is needed, since nothing in this file reaches the database.
    TPDFPrint p(nullptr);
    p.PDFXML = LoadXMLData(QString::fromUtf8(kForm));
    // Taken before the copying, which changes the document in place.
    const QString before = p.PDFXML->XML();
    for (const char* id : {"11", "12", "13"})
        p.pglist->Add(QString::fromLatin1(id));
    p.CopyPagesForRecords();
    const TXMLNode root = p.PDFXML->DocumentElement();
    const TXMLNode controls = PdfChild(PdfChild(root, "page"), "controls");
    // The form keeps its two blocks for record 11. Copies are tagged by the running count of
    // blocks: p3 and p4 belong to record 12, p5 and p6 to record 13.
    EXPECT_EQ(Names(controls), QStringList({"first/", "second/", "p3/", "p4/", "p5/", "p6/"}));
    EXPECT_EQ(PdfChild(controls, "p3").Attributes("recordid"), "12");
    EXPECT_EQ(PdfChild(controls, "p6").Attributes("recordid"), "13");
    const TXMLNode p3 = PdfChild(controls, "p3");
    const TXMLNode hdr = PdfChild(p3, "t1"), grid = PdfChild(p3, "g1");
    // Names get the prefix p_1 for the second record and p_2 for the third, so the numbers in the
    // prefix and in the block's tag are unrelated.
    EXPECT_EQ(hdr.Attributes("name"), "p_1hdr");
    // An empty datasource must stay empty: "p_1" alone would name a source that does not exist.
    // Without a source the control gets no recid either.
    EXPECT_EQ(hdr.Attributes("datasource"), "");
    EXPECT_FALSE(hdr.HasAttribute("recid"));
    EXPECT_EQ(grid.Attributes("datasource"), "p_1items");
    EXPECT_EQ(grid.Attributes("recid"), "12");
    EXPECT_EQ(PdfChild(PdfChild(controls, "p6"), "t2").Attributes("sourcesql"), "p_2items2");
    const TXMLNode sqls = PdfChild(PdfChild(root, "datasource"), "sqls");
    EXPECT_EQ(Names(sqls), QStringList({"s/items", "s/items2", "s/p_1items", "s/p_1items2", "s/p_2items", "s/p_2items2"}));
    // Index 4 is p_2items, the first source of the third record. Its recid tells the run which
    // record's values to use.
    EXPECT_EQ(sqls.ChildNodes()[4].Attributes("recid"), "13");
    EXPECT_EQ(Names(PdfChild(PdfChild(root, "datasource"), "namevalue")), QStringList({"n/nv", "n/p_1nv", "n/p_2nv"}));
    // The untouched copy stays as the form was.
    EXPECT_EQ(p.PDFPageXML->XML(), LoadXMLData(before)->XML());
}

TEST(PdfForm, CopyPagesWithoutDataSourcesStillCopiesPages)
{
    TPDFPrint p(nullptr);
    // One block and no datasource element. The copy is tagged p2, and the copying must not create
    // the missing element.
    p.PDFXML = LoadXMLData(QStringLiteral("<f name=\"x\"><page><controls height=\"1\"><a><t name=\"c\"/></a></controls></page></f>"));
    p.pglist->Add("1");
    p.pglist->Add("2");
    p.CopyPagesForRecords();
    const TXMLNode controls = PdfChild(PdfChild(p.PDFXML->DocumentElement(), "page"), "controls");
    EXPECT_EQ(Names(controls), QStringList({"a/", "p2/"}));
    EXPECT_TRUE(PdfChild(p.PDFXML->DocumentElement(), "datasource").IsNull());
}

TEST(PdfForm, ElementLookupTakesTheFirstChildOfTheExactTag)
{
    IXMLDocument d = LoadXMLData(QStringLiteral("<r><Page a=\"1\"/><page a=\"2\"/><page a=\"3\"/><x><page a=\"4\"/></x></r>"));
    // "Page" differs in case and is passed over, so the first exact match has a="2". The fourth
    // one lies a level deeper and is not a child.
    EXPECT_EQ(PdfChild(d->DocumentElement(), "page").Attributes("a"), "2");
    // A missing tag gives a null node, which callers can test with IsNull.
    EXPECT_TRUE(PdfChild(d->DocumentElement(), "controls").IsNull());
}

TEST(PdfForm, CutAtWordEndAndIsAllDigits)
{
    TPDFPrint p(nullptr);
    struct Case {
        const char* text;
        int count;
        const char* result;
        bool found;
    } cases[] = {{"Long title", 6, "Long ", false}, {"abc", 3, "abc", true}, {"abcdef", 4, "abcd", false},
                 {" abcdef", 4, " abc", false},     {"ab,cdef", 5, "ab,", false}, {"a.b", 10, "a.b", true}};
    for (const Case& c : cases) {
        // found is a member and keeps its value between calls, so each case starts from false.
        p.found = false;
        EXPECT_EQ(p.CutAtWordEnd(QString::fromLatin1(c.text), c.count), QString::fromLatin1(c.result)) << c.text;
        EXPECT_EQ(p.found, c.found) << c.text;
    }
    EXPECT_TRUE(p.IsAllDigits(" 0123 "));
    // Blanks around the digits are allowed, and an empty text passes too; a caller that needs a
    // number has to check for empty itself.
    EXPECT_TRUE(p.IsAllDigits(""));
    EXPECT_FALSE(p.IsAllDigits("12a"));
    EXPECT_FALSE(p.IsAllDigits("1.5"));
}

TEST(PdfForm, ValueReadersWalkTheResultLines)
{
    TPDFPrint p(nullptr);
    p.FromSQLResultSet->Add("items2,T,$$code__B1$$name__second$$$$");
    p.FromSQLResultSet->Add("items,T,$$code__A1$$name__first$$$$");
    p.FromSQLResultSet->Add("nv,key__val$$$$");
    p.FromSQLResultSet->Add("nv,k,x__y$$$$");
    // The column name is matched ignoring case, and the first line that has the column wins:
    // items2 was added first, so its name is returned.
    EXPECT_EQ(p.GetSQLValue("NAME", 0), "second");
    EXPECT_EQ(p.GetSQLValue("key", 0), "val");
    EXPECT_EQ(p.GetSQLValue("k", 0), "");      // a key holding a comma is never found
    EXPECT_EQ(p.GetSQLValue("missing", 0), "");
    // items also matches the lines of items2, which come first here.
    EXPECT_EQ(p.GetSourceSQLValue("code", "items"), "B1");
    // With the comma the text can match only the full name, so the items2 line is passed over.
    EXPECT_EQ(p.GetSourceSQLValue("code", "items,"), "A1");
    // The last pair of a line is read only because of the closing "$$".
    TPDFPrint q(nullptr);
    q.FromSQLResultSet->Add("s,T,$$a__1$$b__2$$");
    EXPECT_EQ(q.GetSQLValue("a", 0), "1");
    EXPECT_EQ(q.GetSQLValue("b", 0), "");
}

TEST(PdfForm, WrapTextEndsEveryLineWithATilde)
{
    TPDFPrint p(nullptr);
    const QString w = p.WrapText("one two three four five six seven", "Arial", 60, 10);
    EXPECT_TRUE(w.endsWith('~'));
    // The closing tilde would leave an empty last part, which SkipEmptyParts drops.
    const QStringList lines = w.split('~', Qt::SkipEmptyParts);
    EXPECT_GT(lines.size(), 1);
    // The blank at which a line breaks is dropped, so joining with blanks restores the text.
    EXPECT_EQ(lines.join(' '), "one two three four five six seven");
    EXPECT_EQ(p.WrapText("short", "Arial", 200, 0), "short~");
}

// Courier New is drawn by Liberation Mono, 8 px a character at 10 pt: a width of 40 takes up to
// 44 px (the width and a tenth of it per point), five characters.
TEST(PdfForm, WrapTextBreaksAtBlanksAndLongWordsByCharacters)
{
    TPDFPrint p(nullptr);
    // At five characters a line, "ab cd ef" breaks after "ab cd", and "abcdefg hi" gives "abcde"
    // and then "fg hi", since the rest of a split word goes on with the next one. Blanks at a
    // break and at the end of the text disappear; leading ones stay. CR LF is one break, a lone CR
    // or LF is one too, and an empty line leaves a bare tilde.
    const struct {
        const char* text;
        const char* wrapped;
    } cases[] = {
        {"abcde", "abcde~"},
        {"abcdef", "abcde~f~"},
        {"aaaaaaaaaaaa", "aaaaa~aaaaa~aa~"},
        {"ab  cd", "ab~cd~"},
        {"  ab", "  ab~"},
        {"ab cd ef", "ab cd~ef~"},
        {"abcdefg hi", "abcde~fg hi~"},
        {"abc\r\n\r\nde", "abc~~de~"},
        {"abc\rde\n", "abc~de~~"},
        {"", "~"},
        {"ab   ", "ab~"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(p.WrapText(QString::fromLatin1(c.text), "Courier New", 40, 10), QString::fromLatin1(c.wrapped)) << c.text;
}

TEST(PdfForm, MeasuredWidthUsesTheMappedFaceAndAQuarterMore)
{
    const int w = TPDFPrint::MeasuredWidth("WWWW", "Courier New", 10);
    // Liberation Mono at 10 pt on 96 dpi: about 8 px per character, 32 px, plus a quarter.
    EXPECT_NEAR(w, 40, 1);
    // Twice the characters measure twice the width; the tolerance of 2 takes up rounding.
    EXPECT_NEAR(TPDFPrint::MeasuredWidth("WWWWWWWW", "Courier New", 10), 2 * w, 2);
    // Face names and the form's font codes are both looked up ignoring case, and an unknown code
    // falls back to Arial.
    EXPECT_EQ(LiberationFace("arial"), "Liberation Sans");
    EXPECT_EQ(LiberationFace("Times New Roman"), "Liberation Serif");
    EXPECT_EQ(PdfFormFontFace("FNFIXEDWIDTH"), "Courier New");
    EXPECT_EQ(PdfFormFontFace("fnOther"), "Arial");
}

TEST(PdfForm, GridHeadingColumnsAndRowCounts)
{
    TPDFPrint p(nullptr);
    p.PDFXML = LoadXMLData(QStringLiteral(
        "<f name=\"x\"><page><controls height=\"500\"><a>"
        "<g name=\"g1\" type=\"grid\" datasource=\"Items\" cols=\"2\" colnames=\"code,name,\" colwidths=\"60,30,\" "
        "coltypes=\"c,n,\" heading=\"Code,Long title,\" fontsize=\"13\" fontname=\"fnArial\" fixedrows=\"10\"/>"
        "<g name=\"g2\" type=\"grid\" datasource=\"other\" heading=\"\" colwidths=\"\" fontsize=\"10\" showtitle=\"false\" "
        "footline=\"false\"/>"
        "</a></controls></page><datasource><sqls><s name=\"items\" rows=\"12\" trcount=\"2\" srows=\"14\"/>"
        "<s name=\"OTHER\" rows=\"\" trcount=\"\"/></sqls></datasource></f>"));
    // The grid's datasource is lower-cased and compared with the name as given.
    p.BuildGridHeading("Items");
    EXPECT_EQ(p.grid_titles->Count(), 0);
    p.BuildGridHeading("items");
    EXPECT_EQ(p.fixedrows, 10);
    // "Long title" is too wide for 30 and breaks into "Long " and "title". The taller heading
    // decides, so both columns get two lines; Code has no second part and its cell is filled with
    // eieie.
    EXPECT_EQ(p.title_rows, 2);
    ASSERT_EQ(p.grid_titles->Count(), 2);
    EXPECT_EQ(p.grid_titles->Strings(0), "items,T$$Code$$Long $$");
    EXPECT_EQ(p.grid_titles->Strings(1), "items,F$$eieie$$title$$");
    EXPECT_EQ(p.grid_foot->Strings(0), "items,T$$");
    p.BuildGridHeading("other");
    // An empty heading with showtitle off gives no title rows but still adds a line to
    // grid_titles. Both lists grow with each call, so this grid's entries follow those of the
    // first.
    EXPECT_EQ(p.title_rows, 0);
    EXPECT_EQ(p.grid_titles->Strings(2), "other,T$$");
    EXPECT_EQ(p.grid_foot->Strings(1), "other,F$$");
    const TXMLNode g1 = PdfChild(PdfChild(PdfChild(PdfChild(p.PDFXML->DocumentElement(), "page"), "controls"), "a"), "g");
    // Neither attribute is in the form; BuildGridHeading writes them to the grid.
    EXPECT_EQ(g1.Attributes("headline"), "true");
    EXPECT_EQ(g1.Attributes("showtitle"), "true");

    auto cols = p.GetGridColumnList("items");
    QStringList got;
    for (int i = 0; i < cols->Count(); ++i)
        got << cols->Strings(i);
    // One entry a column with name, width and type, then the two font entries, which a reader must
    // not take for columns.
    EXPECT_EQ(got, QStringList({"code,60,c", "name,30,n", "fontsize,13", "fontname,fnArial"}));
    // An unknown source gives an empty list, not a null one.
    EXPECT_EQ(p.GetGridColumnList("none")->Count(), 0);

    p.SetGridRowCounts();
    // The grid's rows include the title lines: 12 lines and 2 title lines make 14.
    EXPECT_EQ(g1.Attributes("rows"), "14");
    EXPECT_EQ(g1.Attributes("trcount"), "2");
    EXPECT_EQ(g1.Attributes("srows"), "14");
    const TXMLNode g2 = g1.NextSibling();
    // Empty counts must end as the number 0 and not as empty text.
    EXPECT_EQ(g2.Attributes("rows"), "0");
}
