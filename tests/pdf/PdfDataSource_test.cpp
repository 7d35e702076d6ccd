// Data sources of PDF print forms on both servers: result lines, wrapped texts, number texts,
// filler lines, name-value sources, parameters, placeholders and failures.

#include "PdfServerTest.h"

namespace {

// The grid of the forms below, without its column widths and names.
const QString kGrid = QStringLiteral("cols=\"3\" coltypes=\"c,c,n,\" fontsize=\"10\" fontname=\"fnArial\" ");

// A form with one grid bound to source "items" and the given sources; attrs go on the grid
// (column names and widths default to code, name, amt at 80, 300, 60).
QString Form(const QString& sqls, QString gridAttrs, const QString& namevalue = QString())
{
    // A caller that gives its own colnames replaces the default as a whole. Adding the default
    // regardless would put the attribute on the element twice, which is not well-formed XML.
    if (!gridAttrs.contains("colnames="))
        gridAttrs += " colnames=\"code,name,amt,\"";
    if (!gridAttrs.contains("colwidths="))
        gridAttrs += " colwidths=\"80,300,60,\"";
    // The grid is bound to "items" alone; sources of other names have no grid, so nothing asks for
    // filler lines for them. The namevalue element is left out entirely when there is nothing to
    // put in it.
    return "<form name=\"f\"><page><controls height=\"500\"><p1>"
           "<g name=\"g1\" type=\"grid\" datasource=\"items\" " + kGrid
           + gridAttrs + "/></p1></controls></page><datasource><sqls>" + sqls + "</sqls>"
           + (namevalue.isEmpty() ? QString() : "<namevalue>" + namevalue + "</namevalue>") + "</datasource></form>";
}

} // namespace

class PdfDataSourceTest : public PdfServerTest {
protected:
    // Builds an engine on the fixture's session and store, passed as plain pointers. Each test
    // holds the engine in a local variable, so it is gone before the fixture's members are.
    std::unique_ptr<TPDFPrint> Engine(const QString& form)
    {
        auto p = std::make_unique<TPDFPrint>(Session.get());
        p->PDFXML = LoadXMLData(form);
        p->storedata = Store.get();
        return p;
    }
    // Copies the result lines into a QStringList, so that a whole run can be compared at once and
    // a mismatch prints every line.
    QStringList Lines(TPDFPrint& p)
    {
        QStringList r;
        for (int i = 0; i < p.FromSQLResultSet->Count(); ++i)
            r << p.FromSQLResultSet->Strings(i);
        return r;
    }
    // Gives the i-th source element of the engine's live document, so counts written to it by
    // ExecuteDataSource can be read back. The index counts child nodes, which works because Form
    // puts no text between the sources.
    TXMLNode Source(TPDFPrint& p, int i)
    {
        return PdfChild(PdfChild(p.PDFXML->DocumentElement(), "datasource"), "sqls").ChildNodes()[i];
    }
};

TEST_P(PdfDataSourceTest, RecordsBecomeFirstAndContinuationLines)
{
    Item(1, "A1", "Widget", "12");
    // The servers join strings differently; either statement stores the same text, "one", a line
    // break and "two".
    DbAdmin->Exec(Pg ? "update items set memo = 'one' || chr(13) || chr(10) || 'two' where id = 1"
                     : "update items set memo = concat('one', char(13), char(10), 'two') where id = 1");
    Item(2, "B2", "Gadget", "12.5");
    Item(3, "C3", "", "12.345");
    Item(4, "D4", "Thing");
    auto p = Engine(Form("<s name=\"items\">select code, memo, amt from items order by id</s>",
                         "colnames=\"code,memo,amt,\" showtitle=\"false\""));
    p->ExecuteDataSource();
    // Numbers as the display writes them.
    EXPECT_EQ(Lines(*p), QStringList({"items,T,$$code__A1$$memo__one$$amt__" + DisplayDecimal("12.00") + "$$$$",
                                      "items,F,$$code__$$memo__two$$amt__$$$$",
                                      "items,T,$$code__B2$$memo__$$amt__" + DisplayDecimal("12.50") + "$$$$",
                                      "items,T,$$code__C3$$memo__$$amt__" + DisplayDecimal("12.345") + "$$$$",
                                      "items,T,$$code__D4$$memo__$$amt__" + DisplayDecimal("0.00") + "$$$$"}));
    // Four records and one continuation line make 5 rows. With showtitle off there are no title
    // lines, so trcount is 0 and srows, the sum of the two, is 5 as well.
    EXPECT_EQ(Source(*p, 0).Attributes("rows"), "5");
    EXPECT_EQ(Source(*p, 0).Attributes("trcount"), "0");
    EXPECT_EQ(Source(*p, 0).Attributes("srows"), "5");
    // This counts records, not lines: the continuation line of A1 is not in it.
    EXPECT_EQ(p->sqlresultsetrows, 4);
    // The grid takes the counts of its source.
    const TXMLNode g = PdfChild(PdfChild(PdfChild(PdfChild(p->PDFXML->DocumentElement(), "page"), "controls"), "p1"), "g");
    EXPECT_EQ(g.Attributes("rows"), "5");
    // Several lines hold an amt; the value given is that of the first.
    EXPECT_EQ(p->GetSourceSQLValue("amt", "items"), DisplayDecimal("12.00"));
}

// A number column's text is the display's, and its padding takes the display's decimal mark, so
// a column sum reads it back with its value.
TEST_P(PdfDataSourceTest, NumbersArePaddedWithTheDisplaysDecimalMark)
{
    // While this object lives, numbers are displayed with a comma as the decimal mark. It has to
    // be in force before ExecuteDataSource writes the texts and still when SumSourceColumn reads
    // them back.
    TScopedDotGroupSeparator comma(*gf);
    Item(1, "A1", "Widget", "12");
    Item(2, "B2", "Gadget", "12.5");
    // Here amt is the second column, where the form's coltypes has c, and its texts are still
    // padded to two decimals.
    auto p = Engine(Form("<s name=\"items\">select code, amt from items order by id</s>",
                         "colnames=\"code,amt,\" showtitle=\"false\""));
    p->ExecuteDataSource();
    EXPECT_EQ(Lines(*p), QStringList({"items,T,$$code__A1$$amt__12,00$$$$", "items,T,$$code__B2$$amt__12,50$$$$"}));
    // 12,00 and 12,50 add up to 24,5: the sum is written without the padding that the lines have.
    EXPECT_EQ(p->SumSourceColumn("amt", "items"), "24,5");
}

TEST_P(PdfDataSourceTest, LongTextsWrapToTheColumnWidth)
{
    Item(1, "A1", "alpha beta gamma delta epsilon zeta eta theta iota kappa");
    // Narrows the name column to 60, so that the ten words cannot stand on one line.
    auto p = Engine(Form("<s name=\"items\">select code, name from items</s>",
                         "colwidths=\"80,60,60,\" showtitle=\"false\""));
    p->ExecuteDataSource();
    const QStringList lines = Lines(*p);
    // More than two lines are required, so the loop below sees at least two continuation lines.
    ASSERT_GT(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("items,T,$$code__A1$$name__alpha"));
    QStringList words;
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            EXPECT_TRUE(lines[i].startsWith("items,F,$$code__$$name__")) << lines[i].toStdString();
        }
        // Cuts the name out of a line: the part after "name__" up to the next "$$". Trimming lets
        // the words be joined with single blanks whatever the wrap leaves at a line's end.
        words << lines[i].section("name__", 1).section("$$", 0, 0).trimmed();
    }
    // The wrap may neither lose, repeat nor split a word.
    EXPECT_EQ(words.join(' '), "alpha beta gamma delta epsilon zeta eta theta iota kappa");
    EXPECT_EQ(Source(*p, 0).Attributes("rows"), QString::number(lines.size()));
}

TEST_P(PdfDataSourceTest, FillerLinesReachTheFixedRowCount)
{
    for (int i = 1; i <= 12; ++i)
        Item(i, "C" + QString::number(i), "n");
    // Three records, fixedrows 10, no title lines: ten lines.
    auto p = Engine(Form("<s name=\"items\">select code from items where id &lt;= 3</s>",
                         "fixedrows=\"10\" showtitle=\"false\""));
    p->ExecuteDataSource();
    EXPECT_EQ(p->FromSQLResultSet->Count(), 10);
    // A filler line is marked T like a record's first line and has its columns empty.
    EXPECT_EQ(p->FromSQLResultSet->Strings(9), "items,T,$$code__$$$$");
    EXPECT_EQ(Source(*p, 0).Attributes("rows"), "10");
    // Twelve lines, fixedrows 10 and two title lines: up to the next multiple of 8, 16.
    auto q = Engine(Form("<s name=\"items\">select code from items</s>",
                         "fixedrows=\"10\" heading=\"Code,Long title,\" colwidths=\"80,30,\""));
    q->ExecuteDataSource();
    EXPECT_EQ(q->title_rows, 2);
    EXPECT_EQ(q->FromSQLResultSet->Count(), 16);
    EXPECT_EQ(Source(*q, 0).Attributes("rows"), "16");
    EXPECT_EQ(Source(*q, 0).Attributes("srows"), "18");
}

TEST_P(PdfDataSourceTest, AnEmptyUncountedSourceStillGetsItsFillerLines)
{
    // The source element carries no rows attribute and its query returns nothing.
    auto p = Engine(Form("<s name=\"items\">select code from items</s>", "fixedrows=\"5\" showtitle=\"false\""));
    p->ExecuteDataSource();
    EXPECT_EQ(p->FromSQLResultSet->Count(), 5);
    EXPECT_EQ(Source(*p, 0).Attributes("rows"), "5");
    // A source that fails is logged under this name and the run goes on, so the log is where such
    // a failure would show.
    EXPECT_FALSE(LogText().contains("ExecuteDataSource")) << LogText().toStdString();
}

TEST_P(PdfDataSourceTest, NameValueSourcesNeedTwoColumns)
{
    Item(1, "A1", "Widget");
    // The first column becomes the key and the second its value. The source with three columns
    // adds no line, and the log check below shows that this is not treated as a failure.
    auto p = Engine(Form("", "", "<n name=\"nv\">select code, name from items</n>"
                                 "<n name=\"three\">select code, name, id from items</n>"));
    p->ExecuteDataSource();
    EXPECT_EQ(Lines(*p), QStringList({"nv,A1__Widget$$$$"}));
    EXPECT_EQ(p->GetSQLValue("A1", 0), "Widget");
    EXPECT_FALSE(LogText().contains("ExecuteDataSource"));
}

TEST_P(PdfDataSourceTest, ParametersAndPlaceholdersComeFromTheRecord)
{
    Item(1, "A1", "Widget");
    // The code itself holds quotes and SQL words. It serves as a stored value for "quoted" and
    // comes back unchanged as a result of "number".
    Item(2, "x' or '1'='1", "Evil");
    Store->SubmitValue("docno", 1, "A1", "", 0, 0, 0);
    Store->SubmitValue("note", 1, "x' or '1'='1", "", 0, 0, 0);
    Store->SubmitValue("ctl", 1, "2", "", 0, 0, 0);
    // The four sources cover a :name parameter with a value, one without, a {name} placeholder
    // inside quotes and one outside them. The parameter without a value does not stop its query:
    // count(*) runs and gives 0.
    auto p = Engine(Form("<s name=\"items\">select code from items where code = :docno</s>"
                         "<s name=\"nofield\">select count(*) as n from items where code = :nosuch</s>"
                         "<s name=\"quoted\">select code from items where name = '{note}'</s>"
                         "<s name=\"number\">select code from items where id = {ctl}</s>",
                         "showtitle=\"false\""));
    p->ExecuteDataSource();
    EXPECT_EQ(Lines(*p), QStringList({"items,T,$$code__A1$$$$", "nofield,T,$$n__0$$$$", "number,T,$$code__x' or '1'='1$$$$"}));
    // The quoted value stays one literal and matches nothing.
    EXPECT_EQ(Source(*p, 2).Attributes("rows"), "0");
}

TEST_P(PdfDataSourceTest, APlaceholderOutsideQuotesMustBeANumberOrNameList)
{
    Item(1, "A1", "Widget");
    Store->SubmitValue("note", 1, "1 or 1=1", "", 0, 0, 0);
    auto p = Engine(Form("<s name=\"items\">select code from items where id = {note}</s>", ""));
    // A refused placeholder leaves ExecuteDataSource as an exception, unlike a query that the
    // server rejects, which is logged and passed over.
    try {
        p->ExecuteDataSource();
        FAIL() << "refused value was used";
    } catch (const EQvError& e) {
        EXPECT_TRUE(e.Message().contains("{note}")) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains("1 or 1=1"));
    }
    // The refusal comes before any result line is added.
    EXPECT_EQ(p->FromSQLResultSet->Count(), 0);
    Store->SubmitValue("note", 1, "1, 2,abc", "", 0, 0, 0);
    // A list of numbers and names, with blanks after its commas, passes outside quotes. A
    // placeholder without a value, here x written with blanks around it, becomes empty text and
    // its quotes stay.
    EXPECT_EQ(p->ReplaceSQLFields("in ({note}) and '{note}' and '{ x }'"), "in (1, 2,abc) and '1, 2,abc' and ''");
    // A brace that is never closed is no placeholder, and the text stays as it is.
    EXPECT_EQ(p->ReplaceSQLFields("a { b"), "a { b");
}

TEST_P(PdfDataSourceTest, AFailedSourceIsLoggedAndTheRunGoesOn)
{
    Item(1, "A1", "Widget");
    auto p = Engine(Form("<s name=\"bad\">select nosuchcolumn from items</s><s name=\"items\">select code from items</s>",
                         "showtitle=\"false\""));
    p->ExecuteDataSource();
    EXPECT_EQ(Lines(*p), QStringList({"items,T,$$code__A1$$$$"}));
    EXPECT_TRUE(LogText().contains("LOG\\uPDFPrint\\ExecuteDataSource - ")) << LogText().toStdString();
    // The failed source still gets its title line count, so a reader of the attribute finds a
    // number there.
    EXPECT_EQ(Source(*p, 0).Attributes("trcount"), "0");
}

TEST_P(PdfDataSourceTest, SourcesOfOtherRecordsLoadThemOnce)
{
    Item(1, "A1", "Widget");
    auto p = Engine(Form("<s name=\"items\">select code from items</s>", "showtitle=\"false\""));
    // Three ids for one form: the first belongs to the form's own pages, and the other two give
    // the copies p_1 and p_2.
    for (const char* id : {"5", "7", "7"})
        p->pglist->Add(id);
    QList<double> loads;
    // Only notes which record is asked for. It has to be set before the run, since the loads
    // happen inside ExecuteDataSource.
    p->SetStoreData = [&](double id) { loads << id; };
    p->PDFPageXML.reset();
    // Must come before ExecuteDataSource: it adds the p_1 and p_2 sources which the run then
    // reads.
    p->CopyPagesForRecords();
    p->ExecuteDataSource();
    // Both copies are for record 7 and share one load, after that of 5.
    EXPECT_EQ(loads, QList<double>({5, 7}));
    EXPECT_EQ(Lines(*p), QStringList({"items,T,$$code__A1$$$$", "p_1items,T,$$code__A1$$$$", "p_2items,T,$$code__A1$$$$"}));
}

// Each test above runs twice, once for each server. A new one needs SQL that both accept, or a
// branch on Pg as in the memo update.
INSTANTIATE_TEST_SUITE_P(Servers, PdfDataSourceTest, ::testing::Values("PG", "MY"));
