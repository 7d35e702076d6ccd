// The output families: the string grid, XML, HTML, JSON and web JSON writers, captions and value
// formats, cell access, the page store and the grid-to-HTML writer.
#include "QueryFixture.h"

#include "IndependentReaders.h"

#include "Cp1252.h"
#include "Errors.h"
#include "StringList.h"
#include "UConvSGridToHtml.h"
#include "UMarvexEVAL.h"
#include "uDBManager.h"
#include "uDisplayTypes.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uQvProviderDdl.h"
#include "uXDS.h"

#include "ClientDataSet.h"
#include "Format.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>

#include <optional>

namespace {

// Turns an expected EQvError into text that a test can compare. A null string means that f ended
// without one, so tests ask isEmpty() for "no error". Only EQvError is caught: an exception of
// another type passes through and fails the test in the framework.
QString Message(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EQvError& e) {
        return e.Message();
    }
    return QString();
}

// The node name fills both the opening and the closing tag, and attrs lands directly behind
// cat="subtotals", so it must bring its own leading blank, as in " totalontop=\"True\"".
// Sub("st1", "region", "0", "<a12>region</a12>") gives an st1 element with a1 region, a13 0 and
// then a12. The five texts are put in by one arg() call, so a percent sign inside extra is not
// taken for a placeholder.
QString Sub(const QString& node, const QString& column, const QString& order, const QString& extra = QString(),
            const QString& attrs = QString())
{
    return QStringLiteral("<%1 cat=\"subtotals\"%5><a1>%2</a1><a13>%3</a13>%4</%1>").arg(node, column, order, extra, attrs);
}

// The definition most tests start from. The defaults (a11 on the view, a8 on amount) give a grand
// total row; passing "" for both leaves the data rows and any sub-totals. Rows come in id order,
// so the order of a test's inserts is the order of its output. Several tests edit the returned
// text with replace(), which does nothing when the tags differ by one character, so the exact text
// written by the element helpers matters to them.
QString RegionCity(const QString& subtotals, const QString& iv = QStringLiteral("<a11>true</a11>"),
                   const QString& amountExtra = QStringLiteral("<a8>true</a8>"))
{
    return Definition({IviewEl(iv), SqlEl("s1", "select region, city, amount from sales order by id"), subtotals,
                       ColEl("region", "Character"), ColEl("city", "Character"), ColEl("amount", "Numeric", 2, amountExtra)});
}

// The marker column of a grid, row by row.
QStringList Markers(const TStringGridData& g)
{
    // The fixed rows are included, so entry r belongs to grid row r: entry 0 is the heading row's
    // marker. After a finished run the last entry is empty, because the grid ends in one row that
    // nothing was written to.
    QStringList out;
    for (int r = 0; r < g.RowCount(); ++r)
        out << g.Cells(g.ColCount() - 1, r);
    return out;
}

// Columns 1 .. last-1 of a row joined by "|".
QString RowText(const TStringGridData& g, int r)
{
    // Column 0 and the marker column stay out. Empty cells keep their place between the bars, so a
    // footer with a caption, no city and a sum reads "Total||22.34".
    QStringList v;
    for (int c = 1; c < g.ColCount() - 1; ++c)
        v << g.Cells(c, r);
    return v.join(u'|');
}

// A file that cannot be opened gives an empty string, so a later contains() check fails with a
// message instead of stopping the program. The default decoding is for the report page, which is
// written in Windows-1252; utf16 is for the page that the grid writer saves.
QString FileText(const QString& path, bool utf16 = false)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray b = f.readAll();
    // The first two bytes are the byte order mark and are no part of the text, and two bytes make
    // one unit, hence the 2 in the offset and the halved size.
    if (utf16)
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(b.constData() + 2), (b.size() - 2) / 2);
    return FromCp1252(b);
}

// The golden text file of tests/query/golden: written by QV_UPDATE_GOLDEN=1, else compared line
// by line.
void ExpectGolden(const QString& file, const QString& actual)
{
    const QString path = QStringLiteral(QV_QUERY_GOLDEN_DIR "/") + file;
    // An update run writes the file and then falls through to the comparison, which reads back
    // what was just written. Both server instances of a test use the same file name, so in a
    // normal run the one golden text holds PostgreSQL and MariaDB to the same output.
    if (qEnvironmentVariableIntValue("QV_UPDATE_GOLDEN") == 1) {
        QFile out(path);
        // A failed ASSERT in a helper returns from the helper alone; the calling test goes on with
        // its next statement.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        out.write(actual.toUtf8() + "\n");
    }
    // The writing QFile went out of scope with the block above, which closed and flushed it.
    // Opening the file for reading while the writer was still alive could find it empty or cut
    // short.
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << path.toStdString();
    // Only the file's side is trimmed, which takes off the line feed added on writing. The actual
    // text must therefore neither begin nor end with white space. Comparing lists of lines lets a
    // failure name the lines that differ.
    EXPECT_EQ(actual.split(u'\n'), QString::fromUtf8(in.readAll()).trimmed().split(u'\n'));
}

// A document as indented lines, one element a line, so a golden file shows where it differs.
QString Indented(const TXMLNode& n, int depth = 0)
{
    // Calls itself once for each child element, two blanks deeper a level. Attributes keep the
    // order of the document, and names and values are written without escaping: the result is
    // meant for comparing, not for parsing again.
    QString line = QString(depth * 2, u' ') + u'<' + n.NodeName();
    for (int i = 0; i < n.AttributeCount(); ++i)
        line += u' ' + n.AttributeName(i) + QStringLiteral("=\"") + n.AttributeValue(i) + u'"';
    // Child elements decide the form. A node without any is written on one line with its text, so
    // an empty city becomes <city></city>. A node with some is spread over lines, and text
    // standing beside its child elements does not appear in the result.
    bool elements = false;
    for (const TXMLNode& c : n.ChildNodes())
        elements = elements || c.NodeType() == ntElement;
    if (!elements)
        return line + u'>' + n.Text() + QStringLiteral("</") + n.NodeName() + u'>';
    QStringList out{line + u'>'};
    for (const TXMLNode& c : n.ChildNodes())
        if (c.NodeType() == ntElement)
            out << Indented(c, depth + 1);
    out << QString(depth * 2, u' ') + QStringLiteral("</") + n.NodeName() + u'>';
    return out.join(u'\n');
}

// Sales by region and month with the month as the pivot column: the amounts become one column
// per month, a region's months continue its row.
QString PivotDefinition(const QString& subtotals)
{
    // The alias pivot is what makes the month the pivot column. The order by keeps the records of
    // a region and city together, so that later months can continue the row already begun. Months
    // sort as text, Feb before Jan before Mar, and the insert order has no effect here, unlike in
    // RegionCity.
    return Definition({IviewEl("<a11>true</a11>"),
                       SqlEl("s1", "select region, city, mon as pivot, amount from sales order by region, city, mon"),
                       subtotals, ColEl("region", "Character"), ColEl("city", "Character"), ColEl("pivot", "Character"),
                       ColEl("amount", "Numeric", 2, "<a8>true</a8>")});
}

} // namespace

// Each test runs once per server. The helpers build on one another: Plain makes a query that is
// ready to open, while GridRun and HtmlFileRun also pick an output, open it and run it. The
// outputs share the session dbm, whose gf holds paging, number and language settings that a test
// may change before the run.
class QueryOutputsTest : public QueryTest {
protected:
    void SetUp() override
    {
        QueryTest::SetUp();
        // A skip raised in the base class's SetUp ends only that function, so it has to be asked
        // for here before the session is touched.
        if (IsSkipped())
            return;
        // These outputs are pinned in a display that writes "1,234.5": the session's separators
        // and the process-wide format record alike, whatever the machine's locale.
        dbm->gf->LocDecimalSeparator = ".";
        dbm->gf->LocThousandSeparator = ",";
        // The copy is taken before the first change, so TearDown can put back the whole record,
        // not just the two separators.
        SavedSettings = FormatSettings();
        FormatSettings().DecimalSeparator = u'.';
        FormatSettings().ThousandSeparator = u',';
        // Selects digit groups of three: with true -1234567 is shown as -1,234,567, with false as
        // -12,34,567. Tests that need the other grouping change it themselves.
        dbm->gf->Millions = true;
        dbm->gf->Applanguage = "english";
    }
    void TearDown() override
    {
        // The record belongs to the process, so separators left behind would reach the tests that
        // run after this one. TearDown also runs after a skipped SetUp; nothing was saved then and
        // nothing is put back.
        if (SavedSettings)
            FormatSettings() = *SavedSettings;
        QueryTest::TearDown();
    }
    // Empty until SetUp has got past the skip check, which is how TearDown knows whether there is
    // something to restore.
    std::optional<TFormatSettings> SavedSettings;
    // A query with the real writers (no recorder).
    std::unique_ptr<TMarvexQuery> Plain(const QString& definition)
    {
        // The query gets plain pointers to the fixture's store and session, so it must be gone
        // before they are. ParamsGiven and FromLoadIview let ExecuteQuery go straight to the data;
        // the heading colour test sets both back to false to reach the parameter step. Neither a
        // grid nor another output is chosen here: left like this, the run fills the XML data.
        auto q = std::make_unique<TMarvexQuery>(store.get());
        q->dbm = dbm.get();
        q->xml = LoadXMLData(definition);
        q->ParamsGiven = true;
        q->FromLoadIview = true;
        return q;
    }
    // An HTML run into the page file at path, streamed or built whole.
    std::unique_ptr<TMarvexQuery> HtmlFileRun(const QString& definition, bool stream, const QString& path)
    {
        // The output is chosen in full before Open. The finished query is returned because the
        // callers compare what it still holds after the run: HTML, the grand totals, the variables
        // and the count of rows made from raw bytes.
        auto q = Plain(definition);
        q->ShowAsHtml = true;
        q->StreamHtmlFile = stream;
        q->htmlFilePath = path;
        q->SetStringGrid(nullptr);
        q->Open("iv1", "");
        q->ExecuteQuery();
        return q;
    }
    // The sales table with room for long cities.
    void CreateWideSales(const QList<QStringList>& rows)
    {
        // Ids count up from 1 in list order, which is the order RegionCity reads. The texts are
        // put between quotes as they are, so they may not hold an apostrophe, and the amount
        // stands without quotes, so it must be a number: a row meant to be empty passes "0".
        Exec("create table sales (id numeric(10), region varchar(20), city varchar(100), amount numeric(12,2))");
        int id = 0;
        for (const QStringList& r : rows)
            Exec(QStringLiteral("insert into sales values (%1, '%2', '%3', %4)").arg(++id).arg(r[0], r[1], r[2]));
    }
    std::unique_ptr<TMarvexQuery> GridRun(const QString& definition, TStringGridData& grid)
    {
        // The query works on the caller's grid. As the grid is an argument, callers declare it
        // before the query, and it is therefore destroyed after it.
        auto q = Plain(definition);
        q->SetStringGrid(&grid);
        q->Open("iv1", "");
        q->ExecuteQuery();
        return q;
    }
};

// ---- Grid ------------------------------------------------------------------------------------

TEST_P(QueryOutputsTest, GridOneFixedRowCaptionsMarkersAndBands)
{
    CreateSales({{"East", "A", "5"}, {"West", "B", "7"}});
    TStringGridData g;
    auto q = GridRun(RegionCity("", "", ""), g);
    EXPECT_EQ(g.FixedRows(), 1);
    EXPECT_EQ(RowText(g, 0), "region|city|amount");
    // A marker begins with the line number inside the record, 0 for its first line, then o or e
    // for the alternating colour. [v] stands on data rows, with the record's number between the RC
    // marks. The grid has five columns here: 0, the three of the view, and the markers in column
    // 4.
    EXPECT_EQ(Markers(g), QStringList({"[b][l]", "0o[v][RC1RC]", "0e[v][RC2RC]", ""}));
    EXPECT_EQ(RowText(g, 1), "East|A|5.00");
    EXPECT_EQ(RowText(g, 2), "West|B|7.00");
    EXPECT_EQ(q->ActiveRow, 2);
    EXPECT_EQ(g.ColWidths(0), 22);
    EXPECT_EQ(g.ColWidths(4), -1);
}

TEST_P(QueryOutputsTest, GridTwoTildesGiveThreeOrFourFixedRows)
{
    CreateSales({{"East", "A", "5"}});
    // The caption has three parts, so the heading needs three rows, one part in each. The amount
    // column is written out by hand to carry a caption that differs from its field name; the same
    // definition is used again below with a group number added.
    const QString plain = Definition({IviewEl(), SqlEl("s1", "select region, city, amount from sales"),
                                      ColEl("region", "Character"), ColEl("city", "Character"),
                                      "<amount cat=\"querycol\"><a1>s1</a1><a2>amount</a2><a3>Net~Sale~Amount</a3><a4>Numeric</a4>"
                                      "<a5>0</a5><a17>150</a17></amount>"});
    TStringGridData g;
    auto q = GridRun(plain, g);
    EXPECT_EQ(q->rfixedrow, 3);
    EXPECT_EQ(g.FixedRows(), 3);
    EXPECT_EQ(g.Cells(3, 0), "Net");
    EXPECT_EQ(g.Cells(3, 1), "Sale");
    EXPECT_EQ(g.Cells(3, 2), "Amount");
    EXPECT_EQ(q->XMaster.ChildNodes().FindNode("a60").Text(), "3");

    QString grouped = plain;
    // A group number on one column is enough to add a row for group headings above the captions.
    // The three parts of the amount caption move down by one, from rows 0 to 2 to rows 1 to 3.
    grouped.replace("<a3>region</a3>", "<a3>region</a3><a61>1</a61>");
    TStringGridData g2;
    auto q2 = GridRun(grouped, g2);
    EXPECT_EQ(q2->rfixedrow, 4);
    EXPECT_EQ(g2.Cells(3, 1), "Net");
    EXPECT_EQ(g2.Cells(3, 3), "Amount");
}

TEST_P(QueryOutputsTest, GridWrapsALongValueAndTakesBackAnEmptyRow)
{
    CreateWideSales({{"East", "Alpha beta gamma delta epsilon", "5"}, {"", "", "0"}, {"West", "B", "2"}});
    // Narrows city from 80 to 70 pixels. The search text spells out all tags from the field name
    // to the width, because a17 alone would match the other columns as well. If it found nothing,
    // the width would stay 80 and the line breaks checked below would come out elsewhere.
    QString def = RegionCity("", "", "");
    def.replace("<a2>city</a2><a3>city</a3><a4>Character</a4><a5>0</a5><a17>80</a17>",
                "<a2>city</a2><a3>city</a3><a4>Character</a4><a5>0</a5><a17>70</a17>");
    TStringGridData g;
    auto q = GridRun(def, g);
    const QStringList m = Markers(g);
    // QList::at must not be called past the end, so the size is settled first; a failure ends the
    // test here.
    ASSERT_GE(m.size(), 4);
    EXPECT_EQ(m.at(1), "0o[v][RC1RC]");
    EXPECT_EQ(m.at(2), "1o");
    // 70 pixels less two "A" widths leave 56: eight characters a line
    EXPECT_EQ(g.Cells(2, 1), "Alpha ");
    // The rest after "Alpha " is cut by the same rule: its first eight characters are "beta gam",
    // the last blank among them follows "beta", and the blank stays with the piece.
    EXPECT_EQ(g.Cells(2, 2), "beta ");
    // the empty second row is taken back: the next data row follows the wrapped one
    int data = 0;
    for (const QString& s : m)
        if (s.contains("[v]"))
            ++data;
    EXPECT_EQ(data, 2);
    EXPECT_TRUE(m.last().isEmpty());
    // The record numbers count the records read, not the rows kept. The empty second record was
    // taken back, yet West still carries number 3. It is the last row written, just above the
    // unused one.
    EXPECT_TRUE(m.at(m.size() - 2).contains("[RC3RC]"));
    EXPECT_EQ(g.Cells(1, q->ActiveRow), "West");
}

TEST_P(QueryOutputsTest, GridFactorColumnsDivideRowsFootersAndGrandTotal)
{
    CreateSales({{"East", "A", "12340"}, {"East", "B", "10000"}});
    TStringGridData g;
    // The divisor 1000 is the view's a32, and it applies to a column only through that column's
    // own a11. The same tag a11 on the view asks for the grand total row, so the two uses must not
    // be mixed up. 12340 / 1000 gives 12.34 and 10000 / 1000 gives 10.00.
    const QString def = RegionCity(Sub("st1", "region", "0", "<a5>Total</a5><a12>region</a12>"), "<a11>true</a11><a32>1000</a32>",
                                   "<a8>true</a8><a11>true</a11>");
    auto q = Plain(def);
    q->SetStringGrid(&g);
    q->Open("iv1", "");
    q->ExecuteQuery();
    EXPECT_EQ(g.Cells(3, 1), "12.34");
    EXPECT_EQ(g.Cells(3, 2), "10.00");
    // footer and grand total: 22340 / 1000
    QStringList texts;
    // All rows are collected and the totals are looked up by their text, so the check does not
    // depend on how many rows stand before them.
    for (int r = 1; r < g.RowCount(); ++r)
        texts << RowText(g, r);
    EXPECT_TRUE(texts.contains("Total||22.34")) << texts.join("\n").toStdString();
    EXPECT_TRUE(texts.contains("Grand Total||22.34")) << texts.join("\n").toStdString();
}

TEST_P(QueryOutputsTest, GridFootersHeadersBreaksAndGrandTotal)
{
    CreateSales({{"East", "A", "5"}, {"East", "B", "1"}, {"West", "C", "2"}});
    // st1 has order 0 and is the outer group, st2 has order 1 and lies inside it. Only st1 has a
    // heading caption, so a new city writes no heading row.
    const QString def = RegionCity(Sub("st1", "region", "0", "<a4>{region}</a4><a5>Total {region}</a5><a12>region</a12>")
                                   + Sub("st2", "city", "1", "<a5>City {city}</a5><a12>city</a12>"));
    TStringGridData g;
    auto q = GridRun(def, g);
    QStringList lines;
    for (int r = 1; r < g.RowCount() - 1; ++r)
        lines << RowText(g, r) + " " + g.Cells(g.ColCount() - 1, r);
    // When West follows East B, the inner footer for city B comes first, then the region footer
    // with 5 + 1 = 6.00, and only then the heading for West. At the end both footers of the last
    // group precede the grand total 8.00. The o and e letters alternate over all written rows,
    // headings and footers included. The doubled blanks come from the caption macros, which put a
    // blank on both sides of a value.
    EXPECT_EQ(lines, QStringList({"East|| [b][u][TP][ST]o", "East|A|5.00 0e[v][RC1RC]", "|City  A |5.00 [b][T][ST]o",
                                   "East|B|1.00 0e[v][RC2RC]", "|City  B |1.00 [b][T][ST]o",
                                   "Total  East ||6.00 [b][T][ST]e", "West|| [b][u][TP][ST]o",
                                   "West|C|2.00 0e[v][RC3RC]", "|City  C |2.00 [b][T][ST]o",
                                   "Total  West ||2.00 [b][T][ST]e", "Grand Total||8.00 [b][GT]o"}))
        << lines.join("\n").toStdString();
}

TEST_P(QueryOutputsTest, GridFooterZeroCaptionDisplayTotalFAndTotalOnTop)
{
    CreateSales({{"East", "A", "5"}, {"West", "C", "2"}});
    TStringGridData g;
    // The caption "0" switches the footer off: the sub-total is defined and the group does change,
    // but no row with the footer marker [T] appears.
    auto q = GridRun(RegionCity(Sub("st1", "region", "0", "<a5>0</a5><a12>region</a12>"), ""), g);
    for (int r = 1; r < g.RowCount(); ++r)
        EXPECT_FALSE(g.Cells(g.ColCount() - 1, r).contains("[T]"));

    TStringGridData g2;
    // With totalontop the group's sum stands in its heading row, above the rows it adds up, and
    // the footer is dropped although its caption "Total" is given. East's heading therefore
    // already shows 5.00.
    auto q2 = Plain(RegionCity(Sub("st1", "region", "0", "<a4>{region}</a4><a5>Total</a5><a12>region</a12>",
                                   " totalontop=\"True\"")));
    q2->SetStringGrid(&g2);
    q2->Open("iv1", "");
    q2->ExecuteQuery();
    QStringList lines;
    for (int r = 1; r < g2.RowCount() - 1; ++r)
        lines << RowText(g2, r);
    EXPECT_EQ(lines, QStringList({"East||5.00", "East|A|5.00", "West||2.00", "West|C|2.00", "Grand Total||7.00"}))
        << lines.join("\n").toStdString();

    TStringGridData g3;
    auto q3 = Plain(RegionCity(Sub("st1", "region", "0", "<a5>Total</a5><a12>region</a12>")));
    // Registered before Open and still in force during the run. The value F suppresses the footers
    // and the grand total alike, although the definition asks for both.
    q3->parser->RegisterVar("displaytotal", 'c', "F");
    q3->SetStringGrid(&g3);
    q3->Open("iv1", "");
    q3->ExecuteQuery();
    for (int r = 1; r < g3.RowCount(); ++r) {
        EXPECT_FALSE(g3.Cells(g3.ColCount() - 1, r).contains("[T]"));
        EXPECT_FALSE(g3.Cells(g3.ColCount() - 1, r).contains("[GT]"));
    }
}

TEST_P(QueryOutputsTest, ShowMoreAppendsTheNextPageAndSelectsItsLastRow)
{
    CreateSales({{"East", "A", "1"}, {"East", "B", "2"}, {"West", "C", "3"}, {"West", "D", "4"}, {"West", "E", "5"}});
    TGeneralFunctions& gf = *dbm->gf;
    gf.pagination_pageno = 1;
    TStringGridData g;
    auto q = GridRun(RegionCity("", "<a51>2</a51>"), g);
    // a paged copy selects the first data row
    EXPECT_EQ(q->ActiveRow, 2);
    // Two different positions: ActiveRow is the last row filled, 2, while the grid's selection
    // goes to the first data row, 1.
    EXPECT_EQ(g.Row, 1);
    EXPECT_EQ(g.Col, q->FirstVisibleColNo);
    gf.pagination_pageno = 2;
    // Moves the selection off the column that is expected later, so that the final check shows
    // ShowMore setting it to 1 and not merely leaving it there.
    g.Col = 0;
    q->ShowMore();
    // With two records a page, page 2 holds records 3 and 4. They are appended below rows 1 and 2,
    // not written over them; the fifth record waits for page 3. ShowMore selects the last row it
    // added, where the first page selected its first.
    EXPECT_EQ(RowText(g, 3), "West|C|3.00");
    EXPECT_EQ(RowText(g, 4), "West|D|4.00");
    EXPECT_EQ(q->ActiveRow, 4);
    EXPECT_EQ(g.Row, 4);
    EXPECT_EQ(g.Col, 1);
}

TEST_P(QueryOutputsTest, GridHeadingColourIsSetAlsoWhenTheGridIsNotCleared)
{
    // A cancelled parameter step ends the run before the columns are made, which would clear the
    // grid and colour it: only the report initialisation colours it then.
    CreateSales({{"East", "A", "1"}});
    dbm->gf->GridHead = "clRed";
    for (const bool direct : {false, true}) {
        SCOPED_TRACE(direct);
        TStringGridData g;
        auto q = Plain(Definition({IviewEl("<a57>true</a57>"), SqlEl("s1", "select region from sales"),
                                   ColEl("region", "Character"), ParamEl("p1", "Character")}));
        q->DirectView = direct;
        // Undoes the two settings made by Plain, so that the run has to ask for parameter p1 and
        // calls EnterParams.
        q->ParamsGiven = false;
        q->FromLoadIview = false;
        // Takes the place of a user who closes the parameter step. Setting Cancelled is all that
        // is needed to end the run before any column is made.
        q->EnterParams = [&] { q->Cancelled = true; };
        q->SetStringGrid(&g);
        q->Open("iv1", "");
        // Planted after Open and before the run, the text tells whether ExecuteQuery cleared the
        // grid. With DirectView the cell survives, without it the cell is emptied; the heading
        // colour must be red in both cases.
        g.SetCells(1, 2, "kept");
        q->ExecuteQuery();
        EXPECT_EQ(g.FixedColor, clRed);
        EXPECT_EQ(g.Cells(1, 2), direct ? "kept" : "");
    }
}

TEST_P(QueryOutputsTest, GridPositionOfTheLevelAfterTheCopy)
{
    // A pivot run: the paged copy's own selection of the first row does not follow.
    Exec("create table sales (id numeric(10), region varchar(20), city varchar(20), mon varchar(3), amount numeric(12,2))");
    Exec("insert into sales values (1, 'East', 'A', 'Jan', 5), (2, 'East', 'B', 'Feb', 3), (3, 'West', 'C', 'Jan', 2)");
    // LevelList holds one "row,column" entry for each level, counted from 0: level 1 of {"9,9",
    // "2,3"} selects row 2, column 3. With no entry for the level the selection stays where it
    // was. An entry whose row is not a number leaves it there too, and writes one log line.
    struct Case {
        QStringList levels;
        int level, row, col;
        bool logged;
    } cases[] = {
        {{"9,9", "2,3"}, 1, 2, 3, false},
        {{"2,3"}, 1, 7, 7, false}, // no entry for the level: the grid keeps its cell
        {{}, 0, 7, 7, false},
        {{"x,3"}, 0, 7, 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levels.join(";").toStdString());
        Log.lines.clear();
        TStringGridData g;
        auto q = Plain(PivotDefinition(QString()));
        q->LevelList = c.levels;
        q->Level = c.level;
        q->SetStringGrid(&g);
        q->Open("iv1", "");
        // Makes sure this really is a pivot run. In a plain paged run the copy selects the first
        // data row itself, which would hide what the level entry did.
        ASSERT_GE(q->pivot, 0);
        // None of the entries asks for cell 7,7, so finding it after the run means that the
        // selection was not touched. It is set after Open, which leaves ExecuteQuery as the only
        // step that could move it.
        g.Row = g.Col = 7;
        const QString line = "\\uMarvexQuery\\CopyToGrid - ";
        // Lines are counted before and after the run, so that only those written by ExecuteQuery
        // itself are judged.
        const qsizetype before = LogText().count(line);
        q->ExecuteQuery();
        EXPECT_EQ(g.Row, c.row);
        EXPECT_EQ(g.Col, c.col);
        EXPECT_EQ(LogText().count(line) - before, c.logged ? 1 : 0) << LogText().toStdString();
    }
}

TEST_P(QueryOutputsTest, RefreshedPivotGridIsAFreshRunWithMarkedHeadings)
{
    Exec("create table sales (id numeric(10), region varchar(20), city varchar(20), mon varchar(3), amount numeric(12,2))");
    Exec("insert into sales values (1, 'East', 'A', 'Jan', 5), (2, 'East', 'B', 'Feb', 3), (3, 'West', 'C', 'Mar', 2)");
    // Reduces a grid to lines that can be compared: first its size and fixed rows, as in "6x4/1",
    // then every cell with its column's width behind an @. A wrong width, a left-over column or a
    // shifted row each shows up as a difference.
    const auto snapshot = [](const TStringGridData& g) {
        QStringList out{QString::number(g.ColCount()) + "x" + QString::number(g.RowCount()) + "/"
                        + QString::number(g.FixedRows())};
        for (int r = 0; r < g.RowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < g.ColCount(); ++c)
                cells << g.Cells(c, r) + "@" + QString::number(g.ColWidths(c));
            out << cells.join(u'|');
        }
        return out;
    };
    TStringGridData fresh;
    auto f = GridRun(PivotDefinition(QString()), fresh);
    TStringGridData g;
    auto q = GridRun(PivotDefinition(QString()), g);
    q->RefreshView();
    // Removing the pivot columns marks every heading row, which a fresh run leaves unmarked below
    // the first.
    for (int r = 0; r < fresh.FixedRows(); ++r)
        fresh.SetCells(fresh.ColCount() - 1, r, "[b][l]");
    // If the month columns of the first run had survived RefreshView, or had been added a second
    // time, the column count in the first line would already differ.
    EXPECT_EQ(snapshot(g), snapshot(fresh));
    EXPECT_EQ(q->ActiveRow, f->ActiveRow);
}

// The function returns the first line's piece and may change the text it was given, so both are
// checked.
TEST_P(QueryOutputsTest, WrapBreakPosRules)
{
    struct Case {
        QString text;
        int count;
        QString piece, after;
    };
    // A text that fits is returned whole, with its tilde. Otherwise a tilde within reach wins and
    // is taken out of the text: "Net~Amount" at 5 gives "Net" and leaves "NetAmount", so stepping
    // on by three characters lands on "Amount". Without a tilde the last blank or comma within the
    // count ends the piece and stays in it: of "alpha be" only "alpha " is taken. With none of
    // these the cut is made at the count, "abcde".
    const Case cases[] = {
        {"short", 10, "short", "short"},
        {"Net~Amount", 20, "Net~Amount", "Net~Amount"},
        {"Net~Amount", 5, "Net", "NetAmount"},
        {"alpha beta gamma", 8, "alpha ", "alpha beta gamma"},
        {"abcdefghijkl", 5, "abcde", "abcdefghijkl"},
        {"a,bcdefg", 5, "a,", "a,bcdefg"},
    };
    for (const Case& c : cases) {
        // A copy for each case, because the parameter is a reference to a text that the call may
        // alter, while the table is constant.
        QString t = c.text;
        EXPECT_EQ(TMarvexQuery::WrapBreakPos(t, c.count), c.piece) << c.text.toStdString();
        EXPECT_EQ(t, c.after);
    }
}

// ---- Captions, formats, cells -------------------------------------------------------------------

TEST_P(QueryOutputsTest, CaptionMacros)
{
    CreateSales({{"Delhi", "A", "5"}});
    auto q = Plain(RegionCity(""));
    q->Open("iv1", "");
    // The values stand in column order. NewValues belongs to the record just read and OldValues to
    // the one before it. A footer is written when the next group's first record has already
    // arrived, so footer captions take OldValues (Pune) and header captions NewValues (Delhi).
    q->NewValues = QStringList({"Delhi", "A", "5"});
    q->OldValues = QStringList({"Pune", "B", "1"});
    q->parser->RegisterVar("rate", 'n', "7");
    struct Case {
        const char* heading;
        QString caption, want;
    };
    // A caption that is nothing but one macro becomes the bare value. Inside other text the value
    // gets a blank on both sides, which gives the doubled blanks seen in many expected rows. A
    // brace that is never closed stays as written, and a name that is neither a column nor a
    // variable is shown without its braces.
    const Case cases[] = {
        {"headercaption", "{region}", "Delhi"},
        {"headercaption", "Total of {region}", "Total of  Delhi "},
        {"footercaption", "Total of {region}", "Total of  Pune "},
        {"columncaption", "Rate {rate}", "Rate  7 "},
        {"headercaption", "{region} and {city}", " Delhi  and  A "},
        {"headercaption", "{factor}", " in Actuals"},
        {"headercaption", "plain", "  plain"},
        {"headercaption", "{a", "{a"},
        {"headercaption", "x {region} {a", "x  Delhi  {a"},
        {"columncaption", "{nosuchvar}", "nosuchvar"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(q->RePlaceCaption(c.heading, c.caption), c.want) << c.caption.toStdString();
    q->Factor = 1000;
    EXPECT_EQ(q->RePlaceCaption("headercaption", "{factor}"), " in 1000's");
    // The text behind a macro is limited to 100 characters: of the 150 letters z 100 remain, while
    // the 151 characters in front of the macro are kept in full.
    EXPECT_EQ(q->RePlaceCaption("headercaption", "x" + QString(150, u'y') + "{region}" + QString(150, u'z')),
              "x" + QString(150, u'y') + " Delhi " + QString(100, u'z'));
    // a value holding a macro is shown as it is, never evaluated
    q->NewValues[0] = "{username}";
    EXPECT_EQ(q->RePlaceCaption("headercaption", "City {region}"), "City  {username} ");
    // While build is set, captions come back with their macros unresolved.
    q->build = true;
    EXPECT_EQ(q->RePlaceCaption("headercaption", "{region}"), "{region}");
}

TEST_P(QueryOutputsTest, FormatValueTable)
{
    auto q = Plain(RegionCity(""));
    struct Case {
        QString v;
        int dec;
        bool commas, millions;
        QString want;
    };
    // Missing decimals are filled with zeros, and surplus ones are cut here, not rounded: 1234.567
    // gives 1,234.56. With 0 decimals 7.5 is left as it is. Separators already in the value are
    // removed first, so "1,234" gives 1234.00. Empty text and text that is no number come back
    // unchanged.
    const Case cases[] = {
        {"", 2, false, true, ""},
        {"1234.5", 2, false, true, "1234.50"},
        {"1234.567", 2, true, true, "1,234.56"},
        {"-1234567", 0, true, false, "-12,34,567"},
        {"-1234567", 0, true, true, "-1,234,567"},
        {"7.5", 0, false, true, "7.5"},
        {"1,234", 2, false, true, "1234.00"},
        {"12", 2, false, true, "12.00"},
        {"abc", 2, false, true, "abc"},
    };
    for (const Case& c : cases) {
        dbm->gf->Millions = c.millions;
        EXPECT_EQ(q->FormatValue(c.v, c.dec, c.commas), c.want) << c.v.toStdString();
    }
    EXPECT_TRUE(LogText().contains(">>t :tester\\uMarvexQuery\\FormatValue - ")) << LogText().toStdString();
}

TEST_P(QueryOutputsTest, GetRCellAndGetCellOnAllThreeSources)
{
    CreateSales({{"East", "A", "1234"}, {"West", "B", "2"}});
    // The amount column is given thousands separators, which the outputs show. The cell functions
    // must still return 1234.00 without a comma, whichever output the value is read from.
    const QString def = RegionCity(Sub("st1", "region", "0", "<a5>Total</a5><a4>{region}</a4><a12>region</a12>")).replace(
        "<a8>true</a8>", "<a8>true</a8><a10>true</a10>");
    TStringGridData g;
    auto q = GridRun(def, g);
    // Rows are numbered from 1 over the data rows alone. Row 2 is West's record, although a
    // heading and a footer row stand between the two in the output. Row 0 and a row past the end
    // give an empty string.
    EXPECT_EQ(q->GetRCell("amount", 1), "1234.00");
    EXPECT_EQ(q->GetRCell("city", 2), "B");
    EXPECT_EQ(q->GetRCell("city", 3), "");
    EXPECT_EQ(q->GetRCell("city", 0), "");

    auto x = Plain(def);
    x->Open("iv1", "");
    x->ExecuteQuery();
    EXPECT_EQ(x->GetRCell("amount", 1), "1234.00");
    EXPECT_EQ(x->GetRCell("city", 2), "B");
    EXPECT_EQ(x->GetRCell("city", 3), "");
    // Finds the row by the value in another column: where city is B, amount is 2.00. On the XML
    // data the comparison heeds upper and lower case, so "b" finds nothing.
    EXPECT_EQ(x->GetCell("amount", "city", "B"), "2.00");
    EXPECT_EQ(x->GetCell("amount", "city", "b"), "");

    auto w = Plain(def);
    w->ShowAsJsonForWeb = true;
    w->InitJsonVars();
    w->SetStringGrid(nullptr);
    w->Open("iv1", "");
    w->ExecuteQuery();
    EXPECT_EQ(w->GetRCell("amount", 1), "1234.00");
    EXPECT_EQ(w->GetRCell("city", 2), "B");
    // On the web JSON rows the same search ignores case and surrounding blanks, so " b " finds the
    // row for B.
    EXPECT_EQ(w->GetCell("amount", "city", " b "), "2.00");
    EXPECT_EQ(w->GetRCell("city", 3), "");
}

TEST_P(QueryOutputsTest, RegisterRowJoinsAWrappedValueAndSkipsTotals)
{
    auto q = Plain(RegionCity(""));
    q->Open("iv1", "");
    TStringGridData g;
    // The grid is laid out by hand: row 0 is the heading, rows 1 and 2 are one record whose city
    // is wrapped, row 3 is a total and column 4 holds the markers. The digit at the start of a
    // marker tells the record's first line (0) from its continuation (1).
    g.SetColCount(5);
    g.SetRowCount(5);
    g.SetCells(4, 0, "[b][l]");
    g.SetCells(1, 1, "Ea");
    g.SetCells(2, 1, "long ");
    g.SetCells(4, 1, "0o[v][RC1RC]");
    g.SetCells(2, 2, "city");
    g.SetCells(4, 2, "1o");
    g.SetCells(1, 3, "Total");
    g.SetCells(4, 3, "[b][T][ST][TC clNavy TC]e");
    q->SetStringGrid(&g);
    // Row 2 is the second line of the record. The record's first line must be found from there,
    // because region stands only in row 1, and the city pieces "long " and "city" must be joined
    // from the top down.
    q->RegisterRow(2);
    EXPECT_EQ(q->parser->GetVarValue("city"), "long city");
    EXPECT_EQ(q->parser->GetVarValue("region"), "Ea");
    // A total row registers nothing. The variables keep the values of the record before it, so
    // region is still "Ea" and not "Total".
    q->RegisterRow(3);
    EXPECT_EQ(q->parser->GetVarValue("region"), "Ea");
    EXPECT_EQ(q->GetRCell("region", 2), "");
}

// ---- XML -----------------------------------------------------------------------------------

TEST_P(QueryOutputsTest, XmlRunWithSubTotalsAndGrandTotal)
{
    CreateSales({{"East", "A", "5"}, {"West", "C", "2"}});
    auto q = Plain(RegionCity(Sub("st1", "region", "0", "<a4>{region}</a4><a5>Total</a5><a12>region</a12>")));
    q->Open("iv1", "");
    q->ExecuteQuery();
    // Each region writes three rows (heading, record, footer) and the grand total one more, 2 * 3
    // + 1 = 7, which is reccount; totalrows and datarows count the two records alone. Data rows
    // carry an empty qvrowtype and a qvp__font element; the other rows name their kind and have no
    // qvp__font.
    const IXMLDocument want = LoadXMLData(QStringLiteral(
        "<data><headrow reccount=\"7\" totalrows=\"2\" datarows=\"2\" pagesize=\"0\"><rowno hide=\"false\"/>"
        "<qvrowtype hide=\"true\" width=\"80\" dec=\"0\" type=\"c\">qvrowtype</qvrowtype>"
        "<qvp__font hide=\"true\" width=\"80\" dec=\"0\" type=\"c\">qvp__fontdetails</qvp__font>"
        "<region hide=\"false\" width=\"80\" dec=\"0\" align=\"\" type=\"c\">region</region>"
        "<city hide=\"false\" width=\"80\" dec=\"0\" align=\"\" type=\"c\">city</city>"
        "<amount hide=\"false\" width=\"80\" dec=\"2\" align=\"\" type=\"n\">amount</amount></headrow>"
        "<row><rowno>1</rowno><qvrowtype>subhead</qvrowtype><region>East</region><city/><amount/></row>"
        "<row><rowno>2</rowno><qvrowtype/><qvp__font/><region>East</region><city>A</city><amount>5.00</amount></row>"
        "<row><rowno>3</rowno><qvrowtype>stot</qvrowtype><region>Total</region><city/><amount>5.00</amount></row>"
        "<row><rowno>4</rowno><qvrowtype>subhead</qvrowtype><region>West</region><city/><amount/></row>"
        "<row><rowno>5</rowno><qvrowtype/><qvp__font/><region>West</region><city>C</city><amount>2.00</amount></row>"
        "<row><rowno>6</rowno><qvrowtype>stot</qvrowtype><region>Total</region><city/><amount>2.00</amount></row>"
        "<row><rowno>7</rowno><qvrowtype>gtot</qvrowtype><region>Grand Total</region><city/><amount>7.00</amount></row>"
        "</data>"));
    // The expected text went through the same parser and is written out by the same code, so only
    // content and order can differ, not the way the literal was typed.
    EXPECT_EQ(q->Data->XML(), want->XML());
}

// A value holding U+0000 (MariaDB stores it), which XML has no form for, reaches the XML data
// without it, the run goes on, and xmllint reads the document; one trace line for the run.
TEST_P(QueryOutputsTest, XmlRunLeavesOutNul)
{
    if (QLatin1String(GetParam()) != QLatin1String("MY"))
        GTEST_SKIP() << "PostgreSQL stores no U+0000 in a text";
    CreateSales({{"East", "A", "5"}, {"West", "C", "2"}});
    // The server itself makes the character, with char(0). One row has it in the middle of the
    // value and one at the start, where a reader that takes it for the end of the text would lose
    // everything.
    Exec("update sales set city = concat('x', char(0), 'y') where id = 1");
    Exec("update sales set city = concat(char(0), 'z') where id = 2");
    Tracing();
    auto q = Plain(RegionCity(""));
    q->Open("iv1", "");
    q->ExecuteQuery();
    QStringList cities;
    for (const TXMLNode& row : q->Data->DocumentElement().ChildNodes())
        if (row.NodeName() == "row" && row.ChildNodes().FindNode("city"))
            cities << row.ChildNodes().FindNode("city").Text();
    EXPECT_EQ(cities, QStringList({"xy", "z", ""})); // the grand total row last
    // Two rows lost a character, but the run reports them together in one line.
    EXPECT_EQ(Trace.filter("U+0000").size(), 1) << Trace.filter("U+0000").join("\n").toStdString();
    const QString file = Home() + "/data.xml";
    {
        // The inner block closes the file before xmllint is started; otherwise the tool might read
        // it without its last buffered part.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(q->Data->XML().toUtf8());
    }
    // xmllint ends with code 0 only for a document it can parse. Waiting with an ASSERT keeps the
    // exit code from being read while the tool is still running.
    QProcess lint;
    lint.start("xmllint", {"--noout", file});
    ASSERT_TRUE(lint.waitForFinished(60000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
}

// Captions that put in a value holding U+0000: a column caption and a sub-total's heading and
// footer naming a variable (on both servers), and on MariaDB, which stores it, the heading's
// group value too. The XML data run and the JSON run (whose headings and footers go to the XML
// data) leave it out and go on; xmllint reads the XML data, Python's json the JSON. One trace
// line a run for the captions.
TEST_P(QueryOutputsTest, XmlAndJsonRunsLeaveOutNulOfCaptions)
{
    CreateSales({{"East", "A", "5"}, {"West", "C", "2"}});
    // PostgreSQL cannot store the character in a text, so there the variable alone brings it into
    // the captions. On MariaDB the first region holds it as well, and the expected headings are
    // the same on both.
    const bool maria = !IsPg();
    if (maria)
        Exec("update sales set region = concat('Ea', char(0), 'st') where id = 1");
    QString def = RegionCity(Sub("st1", "region", "0", "<a4>Head {who} {region}</a4><a5>Total {who}</a5><a12>region</a12>"));
    def.replace("<a3>city</a3>", "<a3>Town {who}</a3>");
    Tracing();
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "JSON" : "XML");
        // The count at the end is meant for one run, so the lines of the run before are dropped.
        Trace.clear();
        auto q = Plain(def);
        if (json) {
            q->ShowAsJson = true;
            q->InitJsonVars();
            q->SetStringGrid(nullptr);
        }
        q->Open("iv1", "");
        // The value is joined from three parts because a plain string literal would end at the
        // zero character. The variable is registered after Open and before the run that resolves
        // the captions.
        q->parser->RegisterVar("who", 'c', QString("x") + QChar(0) + "y");
        ASSERT_NO_THROW(q->ExecuteQuery());
        const QByteArray xml = q->Data->XML().toUtf8();
        EXPECT_FALSE(xml.contains('\0'));
        EXPECT_EQ(readers::XmllintProblems(xml), "");
        // Both lists are read from the XML data in both passes, because the JSON run puts its
        // headings and footers there too. simplified() folds the blanks that the macros put round
        // a value, so "Head  xy  East " becomes "Head xy East".
        QStringList heads, foots;
        for (const TXMLNode& row : q->Data->DocumentElement().ChildNodes()) {
            const TXMLNode type = row.ChildNodes().FindNode("qvrowtype");
            const TXMLNode region = row.ChildNodes().FindNode("region");
            if (type && region && type.Text() == "subhead")
                heads << region.Text().simplified();
            if (type && region && type.Text() == "stot")
                foots << region.Text().simplified();
        }
        EXPECT_EQ(heads, QStringList({"Head xy East", "Head xy West"}));
        EXPECT_EQ(foots, QStringList({"Total xy", "Total xy"}));
        // The column caption is checked in the XML head row for the XML run only; for the JSON run
        // the whole text is given to an independent reader instead.
        if (!json) {
            const TXMLNode town = q->Data->DocumentElement().ChildNodes().FindNode("headrow").ChildNodes().FindNode("city");
            ASSERT_TRUE(town);
            EXPECT_EQ(town.Text().simplified(), "Town xy");
        } else {
            const QByteArray text = q->JsonData->Text().toUtf8();
            EXPECT_EQ(readers::JsonProblems(text), "") << text.toStdString();
        }
        // One count over all caption lines and one over the full wording: together they show that
        // the single line of the run is the one about the XML data.
        EXPECT_EQ(Trace.filter("of a heading or footer caption").size(), 1) << Trace.join("\n").toStdString();
        EXPECT_EQ(Trace.filter("The XML data: characters U+0000 of a heading or footer caption were left out").size(), 1);
    }
}

TEST_P(QueryOutputsTest, XmlHeadCountsForPagesAndGroupHeads)
{
    auto q = Plain(RegionCity(""));
    q->Open("iv1", "");
    TGeneralFunctions& gf = *dbm->gf;
    q->CreateColumnsXML();
    gf.IViewSQLPagination = true;
    gf.pagination_pagesize = 50;
    // Sets by hand what a run of 50 rows would leave: the counters stand at the number of the next
    // row, so the head row shows 51 - 1 = 50. The same rule gives 12 for 13 in the later call.
    q->xmlrow = 51;
    q->xmlrc = 51;
    q->SetHeadRowXML();
    const TXMLNode head = q->Data->DocumentElement().ChildNodes().FindNode("headrow");
    EXPECT_EQ(head.Attributes("reccount"), "50");
    q->xmlrc = 13;
    q->SetHeadRowXMLSmartView();
    // head was fetched before the second call and still shows the new count, so the node refers to
    // the document and is no copy, and the existing head row was changed in place.
    EXPECT_EQ(head.Attributes("reccount"), "12");

    // heads: A, A, blank, B, B and A, A, B
    auto heads = [&](const QStringList& groups) {
        // Builds a head row from group headings alone. The columns that Open made are replaced by
        // one column for each entry, and rfixedrow 2 says that there is a group heading row. Every
        // group is returned as sn/snno/en/enno/ghead.
        auto v = Plain(RegionCity(""));
        v->Open("iv1", "");
        v->Cols.clear();
        for (int i = 0; i < groups.size(); ++i) {
            auto c = std::make_unique<query::TColData>();
            c->columnname = QStringLiteral("c%1").arg(i + 1);
            c->groupheading = groups[i];
            v->Cols.push_back(std::move(c));
        }
        v->rfixedrow = 2;
        v->CreateColumnsXML();
        v->SetHeadRowXML();
        QStringList out;
        const TXMLNode pg = v->Data->DocumentElement().ChildNodes().FindNode("headrow").ChildNodes().FindNode("pivotghead");
        for (const TXMLNode& h : pg.ChildNodes())
            out << h.ChildNodes().FindNode("sn").Text() + "/" + h.Attributes("snno") + "/" + h.ChildNodes().FindNode("en").Text()
                       + "/" + h.Attributes("enno") + "/" + h.ChildNodes().FindNode("ghead").Text();
        return out;
    };
    // Neighbours with the same heading form one group. A over columns 1 and 2 gives sn 1, snno 1,
    // en 3 and enno 2: en is one past the last column and enno the last column itself. A column
    // without a heading forms a group of its own with an empty ghead, so the groups cover all
    // columns without a gap.
    EXPECT_EQ(heads({"A", "A", "", "B", "B"}), QStringList({"1/1/3/2/  A", "3/3/4/3/", "4/4/6/5/  B"}));
    EXPECT_EQ(heads({"A", "A", "B"}), QStringList({"1/1/3/2/  A", "3/3/4/3/  B"}));
}

// ---- HTML ------------------------------------------------------------------------------------

TEST_P(QueryOutputsTest, HtmlNumberIds)
{
    auto q = Plain(RegionCity(""));
    // The id is put together from what the text looks like: c for a comma, b for brackets, then
    // the number of digits behind the point. (1,234.50) gives x, c, b, 2 and dec. It is not tested
    // whether the text is a number, so "Smith, John" gets xc0dec because of its comma; blank text
    // gets no id. The page's style rules, such as the one for #xcb1dec, are tied to these ids.
    const QPair<QString, QString> cases[] = {{"(1,234.50)", " id=xcb2dec "}, {"1,234", " id=xc0dec "}, {"(12.5)", " id=xb1dec "},
                                             {"12", " id=x0dec "},           {"12.5", " id=x1dec "},   {"Smith, John", " id=xc0dec "},
                                             {"  ", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(q->GetHtmlNumberId(c.first), c.second) << c.first.toStdString();
}

TEST_P(QueryOutputsTest, HtmlPageEscapesCellsAndKeepsCharactersOutsideTheCodePage)
{
    // The region holds the characters that have a meaning in HTML. The city holds two letters that
    // Windows-1252 lacks, so the file can only carry them as the decimal references 2344 and 2350.
    CreateSales({{"<b>&", QString::fromUtf8("\u0928\u092e"), "5"}});
    auto q = Plain(RegionCity(Sub("st1", "region", "0", "<a4>Head {region}</a4><a5>Total</a5><a12>region</a12>")));
    q->ShowAsHtml = true;
    q->htmlFilePath = Home() + "/page.html";
    q->SetStringGrid(nullptr);
    q->Open("iv1", "");
    q->ExecuteQuery();
    const QString page = FileText(q->htmlFilePath);
    EXPECT_TRUE(page.contains(">&lt;b&gt;&amp;</td>")) << page.toStdString();
    EXPECT_TRUE(page.contains("Head  &lt;b&gt;&amp; "));
    EXPECT_TRUE(page.contains("&#2344;&#2350;"));
    EXPECT_FALSE(page.contains("<b>&<"));
    // The file names the charset its bytes are in; the page kept for a client does not.
    EXPECT_TRUE(page.startsWith("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">"
                                " <title>View one</title>  <style type=\"text/css\">  #x1dec {mso-number-format:\"0\\.0\";}"))
        << page.left(200).toStdString();
    // The charset is added while the file is written. The lines kept in HTML are not yet bytes of
    // any encoding and so name none.
    EXPECT_FALSE(q->HTML.join("").contains("charset="));
    EXPECT_TRUE(page.contains(" #xcb1dec {mso-number-format:\"\\#\\,\\#\\#0\\.0\\;\\(\\#\\,\\#\\#0\\.0\\)\";}"));
    EXPECT_TRUE(page.contains(" #xb2dec {mso-number-format:\"0\\.00;\\(0\\.00\\)\";}"));
    EXPECT_TRUE(page.contains("\r\n\r\n"));
    EXPECT_TRUE(page.endsWith("</body>\r\n</html>\r\n"));
    EXPECT_TRUE(page.contains("<b>Grand Total</b>"));
}

// The values a heading's macros put in are escaped on both HTML pages: the report and column
// headings of the HTML family and the group heading of the grid's page; the designer's own markup in the heading
// stays as written. html5lib, as a browser, reads the values as text.
TEST_P(QueryOutputsTest, HtmlHeadingsEscapeTheValuesTheirMacrosPutIn)
{
    CreateSales({{"East", "A", "5"}});
    const QString value = "<b>x</b> & <script>co</script>";
    // The report heading sits in b9. Its own tags are escaped for the XML definition and become
    // real markup when that is read, while {who} is replaced only during the run. The page must
    // treat the two parts differently: the first stays markup, the second is escaped.
    QString def = RegionCity("", "<a11>true</a11><b9>&lt;i&gt;Sales&lt;/i&gt; of {who}</b9>");
    QString htmlDef = def;
    // The caption with the macro goes into a copy, because the grid part below starts again from
    // the unchanged definition.
    htmlDef.replace("<a3>city</a3>", "<a3>Town {who}</a3>");
    auto q = Plain(htmlDef);
    q->ShowAsHtml = true;
    q->htmlFilePath = Home() + "/page.html";
    q->SetStringGrid(nullptr);
    q->Open("iv1", "");
    q->parser->RegisterVar("who", 'c', value);
    q->ExecuteQuery();
    // The raw bytes are kept beside the decoded text: html5lib is to do its own decoding, as a
    // browser does.
    const QByteArray bytes = [&] {
        QFile f(q->htmlFilePath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const QString page = FromCp1252(bytes);
    EXPECT_TRUE(page.contains("<i>Sales</i> of  &lt;b&gt;x&lt;/b&gt; &amp; &lt;script&gt;co&lt;/script&gt; "))
        << page.toStdString();
    EXPECT_TRUE(page.contains(">Town  &lt;b&gt;x&lt;/b&gt; &amp; &lt;script&gt;co&lt;/script&gt;<")) << page.toStdString();
    EXPECT_FALSE(page.contains("<script>"));
    // The caption's text as written anywhere else stays as the definition has it.
    EXPECT_EQ(q->RePlaceCaption("headercaption", "{who}"), value);

    // The grid's page: a group heading naming the variable.
    def.replace("<a3>region</a3>", "<a3>region</a3><a61>1</a61><a62>&lt;u&gt;Place&lt;/u&gt; {who}</a62>");
    // A second query is needed, since the grid's page is made from a finished grid run. The
    // variable is again registered between Open and the run.
    TStringGridData g;
    auto gq = Plain(def);
    gq->SetStringGrid(&g);
    gq->Open("iv1", "");
    gq->parser->RegisterVar("who", 'c', value);
    gq->ExecuteQuery();
    TConvertStrGridToHTML w;
    w.iview = gq.get();
    w.QvProvider = store.get();
    w.StringGrid = dbm->gf->GridConvert(g);
    const QString path = Home() + "/groups.html";
    w.SaveAsHtmlFile("iv1", path);
    const QString grid = FileText(path, true);
    EXPECT_TRUE(grid.contains("<b><u>Place</u>  &lt;b&gt;x&lt;/b&gt; &amp; &lt;script&gt;co&lt;/script&gt; </b>"))
        << grid.toStdString();

    // The browser-like check depends on an installed tool. Without it the check is passed over,
    // unless QV_OFFICE_SMOKE is set, in which case the missing tool is a failure.
    if (readers::MissingReader("html5lib").isEmpty()) {
        bool ok = false;
        const QString text = readers::Html5libBodyText(bytes, "windows-1252", &ok);
        ASSERT_TRUE(ok) << text.toStdString();
        EXPECT_TRUE(text.contains("Sales of  " + value)) << text.toStdString();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString gridText = readers::Html5libBodyText(f.readAll(), "utf-16", &ok);
        ASSERT_TRUE(ok) << gridText.toStdString();
        EXPECT_TRUE(gridText.contains("Place  " + value)) << gridText.toStdString();
    } else if (!qgetenv("QV_OFFICE_SMOKE").isEmpty()) {
        ADD_FAILURE() << readers::MissingReader("html5lib").toStdString();
    }
}

TEST_P(QueryOutputsTest, HtmlGrandTotalUnderNameQtyAmount)
{
    Exec("create table items (name varchar(20), qty numeric(10), amount numeric(12,2))");
    Exec("insert into items values ('Pen', 2, 10)");
    const QString def = Definition({IviewEl("<a11>true</a11>"), SqlEl("s1", "select name, qty, amount from items"),
                                    ColEl("name", "Character"), ColEl("qty", "Numeric", 0, "<a8>true</a8>"),
                                    ColEl("amount", "Numeric", 2, "<a8>true</a8>")});
    auto q = Plain(def);
    q->ShowAsHtml = true;
    // No file is wanted, so the page is taken from the lines that the query keeps in HTML.
    q->SaveHtmlFile = false;
    q->SetStringGrid(nullptr);
    q->Open("iv1", "");
    q->ExecuteQuery();
    const QString page = q->HTML.join("\r\n");
    const int gt = int(page.indexOf("<b>Grand Total</b>"));
    ASSERT_GT(gt, 0);
    // Only the part from the grand total's caption onwards is searched. The single record has the
    // same quantity and amount, so a search over the whole page could find those instead.
    const QString tail = page.mid(gt);
    EXPECT_TRUE(tail.contains(" id=x0dec  height=\"\"   style = \"font-family :Tahoma;color:Green;font-size:8pt;text-align:right;\" ><b>2</b></td>"))
        << tail.toStdString();
    EXPECT_TRUE(tail.contains("<b>10.00</b>"));
}

TEST_P(QueryOutputsTest, HtmlAdvanceHeaderLinesFollowTheLastRowOfTheGroupBefore)
{
    CreateSales({{"North", "A", "1"}, {"North", "B", "2"}, {"South", "C", "3"}});
    // The adv header puts an extra line, with Next in the city column, above every group. Expected
    // over the three records: Next, A, B, Next, C.
    const QString adv = "<adv><header><l><city>Next</city></l></header></adv>";
    // With and without the captions around the group break.
    const QString extras[] = {"<a4></a4><a5></a5>", "<a4>{region}</a4><a5></a5>", "<a4></a4><a5>Total</a5>"};
    for (const QString& extra : extras) {
        SCOPED_TRACE(extra.toStdString());
        auto q = Plain(RegionCity(Sub("st1", "region", "0", extra + "<a12>region</a12>" + adv), "<a11>false</a11>"));
        // The last row of a group must be written before the lines that open the next group. The
        // three variants reach the group break with no caption, with a heading only and with a
        // footer only, and must all keep that order.
        q->ShowAsHtml = true;
        q->SaveHtmlFile = false;
        q->SetStringGrid(nullptr);
        q->Open("iv1", "");
        q->ExecuteQuery();
        const QString page = q->HTML.join("\r\n");
        QList<qsizetype> at;
        for (const char* cell : {">A</td>", ">B</td>", ">Next</td>", ">C</td>"})
            at << page.indexOf(QLatin1String(cell), page.indexOf("<td"));
        // at holds the positions of A, B, the first Next and C, in that order. The second Next is
        // searched from behind the first, and has to lie between B and C.
        const qsizetype secondNext = page.indexOf(">Next</td>", at[2] + 1);
        ASSERT_GT(at[0], 0) << page.toStdString();
        EXPECT_LT(at[2], at[0]) << "the first group's lines open the table";
        EXPECT_LT(at[0], at[1]);
        EXPECT_LT(at[1], secondNext) << page.toStdString();
        EXPECT_LT(secondNext, at[3]);
        // Each data row is written once.
        EXPECT_EQ(page.count(">B</td>"), 1);
    }
}

TEST_P(QueryOutputsTest, HtmlStoredInTheJobTable)
{
    CreateSales({{"East", "A", "5"}});
    // One complete run of its own for each call. The name is changed in the definition as well as
    // in Open, because it is the name that is stored with the page.
    auto run = [&](const QString& name, const QString& job, const QString& table = QStringLiteral("htmljobs")) {
        QString def = RegionCity("");
        def.replace("<a0>iv1</a0>", "<a0>" + name + "</a0>");
        auto q = Plain(def);
        q->ShowAsHtml = true;
        // Storing in the table takes precedence over the file: SaveHtmlFile and a path are set as
        // well, and still no file appears.
        q->ToSaveHtmlInTable = true;
        q->SaveHtmlFile = true;
        q->htmlFilePath = Home() + "/never.html";
        q->HtmlTableName = table;
        q->HtmlJobId = job;
        q->SetStringGrid(nullptr);
        q->Open(name, "");
        q->ExecuteQuery();
    };
    run("iv1", "7");
    EXPECT_FALSE(QFile::exists(Home() + "/never.html"));
    EXPECT_EQ(Value("select count(*) from htmljobs where jobid = 7"), "1");
    EXPECT_TRUE(Value("select htmlcode from htmljobs where jobid = 7").startsWith("<html>"));
    // A second run for the same job adds a row; it does not replace the first.
    run("iv1", "7");
    EXPECT_EQ(Value("select count(*) from htmljobs where jobid = 7 and htmlcode is not null"), "2");
    // The name has nine characters, and the table's IviewName column takes eight. The insert
    // fails, the error reaches the caller, and no row for job 8 is left behind.
    EXPECT_FALSE(Message([&] { run("ninechars", "8"); }).isEmpty());
    EXPECT_EQ(Value("select count(*) from htmljobs where jobid = 8"), "0");
    // The job id must be a number as a whole. A text that merely begins with one is refused with a
    // message of its own.
    EXPECT_TRUE(Message([&] { run("iv1", "7 or 1=1"); }).contains("Invalid job id"));
    // The table name becomes part of a statement, so anything but a plain name is refused as well.
    // That the sales table still has its row shows that no part of the text was run.
    EXPECT_FALSE(Message([&] { run("iv1", "9", "x; drop table sales"); }).isEmpty());
    EXPECT_EQ(Value("select count(*) from sales"), "1");
}

TEST_P(QueryOutputsTest, HtmlTableHoldsALargePage)
{
    QList<QStringList> rows;
    for (int i = 0; i < 1500; ++i)
        rows.append({QStringLiteral("Region %1").arg(i), "City", "5"});
    CreateSales(rows);
    auto q = Plain(RegionCity(""));
    q->ShowAsHtml = true;
    q->ToSaveHtmlInTable = true;
    q->HtmlTableName = "bigjobs";
    q->HtmlJobId = "3";
    q->SetStringGrid(nullptr);
    q->Open("iv1", "");
    q->ExecuteQuery();
    const int len = Value("select length(htmlcode) from bigjobs where jobid = 3").toInt();
    // Far beyond the 65,535 bytes that MariaDB's plain TEXT type holds, so a column of that type
    // could not pass.
    EXPECT_GT(len, 200000);
    // The stored text is the joined lines plus one closing line break of two characters. The
    // servers' length() agree on it, though one counts characters and the other bytes, because
    // this page is pure ASCII.
    EXPECT_EQ(len, int(q->HTML.join("\r\n").size()) + 2);
}

// A caller that wants only the file gets the rows written as they are made: the file holds the
// same bytes as the page built whole, and HTML stays empty. A page with pivot columns is built
// whole (its heading is known only at the end) and written the same.
TEST_P(QueryOutputsTest, HtmlStreamedFileHoldsTheBytesOfTheWholePage)
{
    QList<QStringList> rows{{"<b>&", QString::fromUtf8("\u0928\u092e"), "5"}, {"<b>&", "B", "7.25"}, {"West", "C", ""},
                            {"West", "C", "-1234567.5"}};
    CreateSales(rows);
    // The month is added to the same table, so that the pivot case can share its rows with the
    // others. Ids 3 and 4 become Feb, the first two stay Jan.
    Exec("alter table sales add mon varchar(3)");
    Exec("update sales set mon = 'Jan'");
    Exec("update sales set mon = 'Feb' where id > 2");
    QString wrapped = RegionCity("");
    wrapped.replace("<a3>amount</a3>", "<a3>Net~Amount</a3>");
    // 4,096 rows of about 400 bytes: the page runs over several of the file's pieces
    const QString big = Definition({IviewEl("<a11>true</a11>"),
                                    SqlEl("s1", "select a.region, b.city, a.amount + b.amount as amount from sales a cross join "
                                                "sales b cross join sales c cross join sales d cross join sales e cross join sales f "
                                                "order by a.id, b.id, c.id, d.id, e.id, f.id"),
                                    ColEl("region", "Character"), ColEl("city", "Character"),
                                    ColEl("amount", "Numeric", 2, "<a8>true</a8>")});
    // The flag streamed tells whether the rows really go straight to the file. It is false for the
    // pivot case, which asks for streaming but must be built whole, so its HTML is not empty.
    const struct {
        const char* name;
        QString definition;
        bool streamed;
    } cases[] = {
        {"plain", RegionCity(""), true},
        {"heads, footers and grand total",
         RegionCity(Sub("st1", "region", "0", "<a4>Head {region}</a4><a5>Total {region}</a5><a12>region</a12>")
                    + Sub("st2", "city", "1", "<a4>{city}</a4><a5>City total</a5><a12>city</a12>", " totalontop=\"True\"")),
         true},
        {"wrapped heading", wrapped, true},
        {"no grand total", RegionCity("", "<a11>false</a11>"), true},
        {"several pieces", big, true},
        {"pivot", PivotDefinition(Sub("st1", "region", "0", "<a4>{region}</a4><a5>Total</a5><a12>region</a12>")), false},
    };
    // Only the lines are kept. The query itself is destroyed before the call returns, so the file
    // is finished when it is read.
    auto run = [&](const QString& def, bool stream, const QString& path) { return HtmlFileRun(def, stream, path)->HTML; };
    auto bytes = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList whole = run(c.definition, false, Home() + "/whole.html");
        const QStringList streamed = run(c.definition, true, Home() + "/streamed.html");
        const QByteArray page = bytes(Home() + "/whole.html");
        const QByteArray meta = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">";
        ASSERT_TRUE(page.startsWith("<html><head>" + meta + " <title>"));
        EXPECT_TRUE(page.endsWith("</body>\r\n</html>\r\n"));
        // the whole page's lines, with the characters outside the code page as references and
        // the file's charset named in its head
        EXPECT_EQ(FromCp1252(page), QString(whole.join("\r\n") + "\r\n")
                                        .replace(QString::fromUtf8("\u0928\u092e"), "&#2344;&#2350;")
                                        .replace("<html><head>", "<html><head>" + QString::fromLatin1(meta)));
        // Compared as a bool with the two sizes as the message; EXPECT_EQ would print both pages
        // in full when they differ, and one of them is over a megabyte.
        EXPECT_TRUE(bytes(Home() + "/streamed.html") == page) << bytes(Home() + "/streamed.html").size() << " " << page.size();
        EXPECT_EQ(streamed.isEmpty(), c.streamed);
        // Guards the case itself: if the page shrank, it would no longer run over several pieces
        // and the case would prove nothing more than the others.
        if (c.definition == big) {
            EXPECT_GT(page.size(), 1 << 20);
        }
    }
}

// A value's U+0000 (MariaDB stores it) and its controls U+0080-U+009F are left out of the
// Windows-1252 page, whole and streamed: as bytes or references every HTML reader would show the
// controls as Windows-1252's characters ("…" for U+0085), and U+0000 cuts the page for many. The
// grid's page leaves U+0000 out too. One trace line for each page that lost a U+0000.
TEST_P(QueryOutputsTest, HtmlPagesLeaveOutNulAndTheC1Controls)
{
    const bool maria = QLatin1String(GetParam()) == QLatin1String("MY");
    const QString euro = QString::fromUtf8("€");
    // Three controls are mixed with ordinary letters and a euro sign. In Windows-1252 the euro is
    // byte 0x80, within the range of the controls' numbers, so it shows that characters are
    // dropped by their code point and not by the byte they become.
    CreateSales({{QString("a") + QChar(0x85) + "b" + QChar(0x81) + QChar(0x9F) + "c" + euro, "xy", "5"}});
    // Two zero characters, one at the very end, which is why the trace line below counts 2.
    if (maria)
        Exec("update sales set city = concat('x', char(0), 'y', char(0))");
    const QString wantRegion = "abc" + euro;
    Tracing();
    for (const bool stream : {false, true}) {
        SCOPED_TRACE(stream);
        Trace.clear();
        const QString path = Home() + (stream ? "/streamed.html" : "/whole.html");
        HtmlFileRun(RegionCity(""), stream, path);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        EXPECT_FALSE(bytes.contains('\0'));
        // 133, 129 and 159 are the decimal values of 0x85, 0x81 and 0x9F. Neither the reference
        // nor the raw byte may appear.
        for (const char* ref : {"&#133;", "&#129;", "&#159;", "\x81", "\x85", "\x9F"})
            EXPECT_FALSE(bytes.contains(ref)) << ref;
        const QString page = FromCp1252(bytes);
        EXPECT_TRUE(page.contains(">" + wantRegion + "<")) << page.toStdString();
        EXPECT_TRUE(page.contains(">xy<")) << page.toStdString();
        const QStringList lines = Trace.filter("characters U+0000");
        // The trace line speaks of U+0000 only. On PostgreSQL the same page loses its controls
        // without such a line.
        if (maria) {
            EXPECT_EQ(lines, QStringList({"The page " + path + ": 2 characters U+0000 of its values were left out"}));
        } else {
            EXPECT_TRUE(lines.isEmpty()) << lines.join("\n").toStdString();
        }
        if (readers::MissingReader("html5lib").isEmpty()) {
            bool ok = false;
            const QString text = readers::Html5libBodyText(bytes, "windows-1252", &ok);
            ASSERT_TRUE(ok) << text.toStdString();
            EXPECT_TRUE(text.contains(wantRegion)) << text.toStdString();
            EXPECT_TRUE(text.contains("xy")) << text.toStdString();
        }
    }

    TStringGridData g;
    auto gq = GridRun(RegionCity(""), g);
    TConvertStrGridToHTML w;
    w.iview = gq.get();
    w.QvProvider = store.get();
    w.StringGrid = dbm->gf->GridConvert(g);
    const QString grid = Home() + "/grid.html";
    // Clears what the two report pages wrote, so that the count at the end covers the grid's page
    // alone.
    Trace.clear();
    w.SaveAsHtmlFile("iv1", grid);
    const QString text = FileText(grid, true);
    EXPECT_FALSE(text.contains(QChar(0)));
    EXPECT_TRUE(text.contains(">xy<")) << text.toStdString();
    EXPECT_EQ(Trace.filter("characters U+0000").size(), maria ? 1 : 0);
}

// A page that cannot be written is reported at the end of the run, streamed or not, and leaves
// no file.
TEST_P(QueryOutputsTest, HtmlStreamedFileThatCannotBeWritten)
{
    CreateSales({{"East", "A", "5"}});
    const QString path = Home() + "/no such folder/page.html";
    for (const bool stream : {false, true}) {
        SCOPED_TRACE(stream);
        auto q = Plain(RegionCity(""));
        q->ShowAsHtml = true;
        q->StreamHtmlFile = stream;
        q->htmlFilePath = path;
        q->SetStringGrid(nullptr);
        q->Open("iv1", "");
        // The error surfaces from ExecuteQuery in both modes. Only the beginning is compared,
        // because the system's own reason follows the colon and differs between machines.
        EXPECT_TRUE(Message([&] { q->ExecuteQuery(); }).startsWith("Unable to write the page to " + path + ": "));
        EXPECT_FALSE(QFile::exists(path));
    }
}

// Number cells made from the stored values are the texts the values' texts give: the text made
// fixed with the column's decimals, read back (its first 20 characters), divided by the factor and
// formatted again. Over decimals with more digits than a double holds, halves, integers past
// 2^53, floats of 17 digits and in exponent form, zeros, negatives and nulls, with a factor column,
// a zero-off column and thousands. The streamed page (rows read forward, grand totals kept as
// numbers) holds the same bytes, and the grand totals and their variables end the same.
TEST_P(QueryOutputsTest, HtmlNumberCellsAreTheTextsOfTheirValues)
{
    Exec("create table nums (id int, d numeric(30,10), b bigint, i integer, f double precision)");
    const char* const rows[] = {"1, 12345678901234.5678901234, 9007199254740993, 7, 0.1",
                                "2, 0.1, -9007199254740992, -3, 0.2",
                                "3, 1.005, 42, 0, 1e20",
                                "4, 2.675, null, null, 1.5e-7",
                                "5, -0.125, 0, 123, -2.5",
                                "6, 999999999999999.99, 1, 1, 0.30000000000000004",
                                "7, 0.0000001, 2, 2, 123.456",
                                "8, null, 3, 3, null",
                                "9, 0, 4, 4, 0",
                                "10, -999.995, 5, 5, 2.675"};
    for (const char* r : rows)
        Exec(QStringLiteral("insert into nums values (%1)").arg(QLatin1String(r)));
    // The same stored numbers are read under several names, so that one value is shown with 2, 0
    // and 4 decimals, and the floats once divided by 1000 and once with zeros left out.
    const QString sql = "select d, d as d0, d as d4, b, i, f, f as fz from nums order by id";
    const struct {
        const char* name;
        int decimals;
        bool comma, factor, zeroOff;
    } cols[] = {{"d", 2, false, false, false}, {"d0", 0, false, false, false}, {"d4", 4, true, false, false},
                {"b", 2, false, false, false}, {"i", 0, false, false, false},  {"f", 3, false, true, false},
                {"fz", 2, false, false, true}};
    // no grand total row: these totals are beyond the currency range it is shown in
    QStringList elements{IviewEl("<a11>false</a11><a32>1000</a32>"), SqlEl("s1", sql)};
    // Turns each row of the table into a column definition: a10 sets the thousands separators, a11
    // the factor and a16 the suppressed zeros. The names must match those in the select, since the
    // field, the cell and the total's variable are all found by name.
    for (const auto& c : cols)
        elements << ColEl(c.name, "Numeric", c.decimals,
                          QStringLiteral("<a8>true</a8>%1%2%3")
                              .arg(c.comma ? "<a10>true</a10>" : "", c.factor ? "<a11>true</a11>" : "", c.zeroOff ? "<a16>true</a16>" : ""));
    const QString def = Definition(elements);
    auto whole = HtmlFileRun(def, false, Home() + "/whole.html");
    auto streamed = HtmlFileRun(def, true, Home() + "/streamed.html");

    // the values' texts as a buffered read gives them, and the cells they make
    std::unique_ptr<TXDS> ds(dbm->GetXDS(nullptr));
    // A separate read of the same statement, independent of the query under test. The expected
    // cells are worked out from its field texts.
    ds->SetBuffered(true);
    ds->CDS->SetCommandText(sql);
    ds->open();
    // A number of 16 or more integer digits is written out in full (its shortest digits, then
    // zeros); a whole number's text that long keeps its own digits.
    const auto fixedOf = [](double v, int decimals) {
        // Up to this size the value fits the 15 significant digits asked for. Above it the
        // shortest digits that identify the double are written out: 1e20 with 3 decimals becomes a
        // 1, twenty zeros and .000.
        if (std::fabs(v) < 1e15)
            return FloatToStrF(v, ffFixed, 15, decimals);
        return QString::number(v, 'f', QLocale::FloatingPointShortest)
               + (decimals > 0 ? FormatSettings().DecimalSeparator + QString(decimals, u'0') : QString());
    };
    QList<QStringList> expected;
    for (ds->CDS->First(); !ds->CDS->Eof(); ds->CDS->Next()) {
        QStringList cells;
        for (const auto& c : cols) {
            const QString text = ds->CDS->FieldByName(c.name)->AsString();
            // Matches whole numbers of 16 digits or more. 9007199254740993 has 16 and no exact
            // double, so going through one would show ...992; such a text keeps its own digits and
            // gets only the zeros behind the point.
            const bool longWhole = QRegularExpression("^-?[1-9][0-9]{15,}$").match(text).hasMatch();
            const QString zeros = c.decimals > 0 ? FormatSettings().DecimalSeparator + QString(c.decimals, u'0') : QString();
            const QString fixed = longWhole ? text + zeros : fixedOf(text.isEmpty() ? 0 : StrToFloat(text), c.decimals);
            // read back from its first 20 characters, or whole when it is a longer number
            const QString lead = fixed.size() > 20 ? fixed : fixed.left(20).trimmed();
            // The value is read back from the text already made fixed, so what counts afterwards
            // is the rounded number. A null gave an empty text, was taken as 0 above and is shown
            // as a zero.
            double v = lead.isEmpty() ? 0 : StrToFloat(lead);
            QString cell;
            // The test for zero comes after the rounding: 1.5e-7 with 2 decimals has become 0.00
            // and is left out of the fz column, as a stored zero is. Such a cell holds &nbsp;.
            if (!(c.zeroOff && v == 0)) {
                // Dividing comes last, before the second formatting: 123.456 with 3 decimals
                // becomes 0.123456 and is shown as 0.123.
                if (c.factor)
                    v /= 1000;
                cell = whole->FormatValue(longWhole && !c.factor ? fixed : fixedOf(v, c.decimals), c.decimals, c.comma);
            }
            cells << (cell.isEmpty() ? QStringLiteral("&nbsp;") : cell);
        }
        expected << cells;
    }
    ASSERT_EQ(expected.size(), 10);
    // the data rows of the page, cell by cell
    QList<QStringList> shown;
    bool inRow = false;
    for (const QString& line : whole->HTML.join("\r\n").split("\r\n")) {
        // Data rows are known by their two alternating background colours; the heading row starts
        // differently and is passed over.
        if (line.startsWith("<tr bgcolor = \"#D9E3FC\">") || line.startsWith("<tr bgcolor = \"#F1F1FF\">")) {
            inRow = true;
            shown.append(QStringList());
        } else if (line == "</tr>") {
            inRow = false;
        } else if (inRow && line.startsWith(" <td ") && line.endsWith("</td>")) {
            // Takes off the closing tag of five characters and keeps what follows the last >
            // before it. This works because a > inside a value would have been escaped.
            const QString inner = line.left(line.size() - 5);
            shown.last() << inner.mid(inner.lastIndexOf(u'>') + 1);
        }
    }
    ASSERT_EQ(shown.size(), 10);
    for (int r = 0; r < 10; ++r)
        EXPECT_EQ(shown[r], expected[r]) << "row " << r + 1;

    QFile a(Home() + "/whole.html"), b(Home() + "/streamed.html");
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_TRUE(a.readAll() == b.readAll());
    EXPECT_TRUE(streamed->HTML.isEmpty());
    for (int j = 0; j < int(std::size(cols)); ++j) {
        SCOPED_TRACE(cols[j].name);
        // Grandtotals is ordered like the columns, so index j belongs to cols[j]. The same sum is
        // also kept as a variable named Tot and the column's name.
        EXPECT_EQ(streamed->Grandtotals->Strings(j), whole->Grandtotals->Strings(j));
        const QString var = QStringLiteral("Tot") + QLatin1String(cols[j].name);
        EXPECT_EQ(streamed->parser->GetVarValue(var), whole->parser->GetVarValue(var));
    }
    // The total of b, which is added up as doubles. 9007199254740993 has no double and becomes
    // ...992, so the first two values cancel out, and 42 + 15 leaves 57, where exact arithmetic
    // would give 58.
    EXPECT_EQ(whole->Grandtotals->Strings(3), FloatToStr(9007199254740993.0 - 9007199254740992.0 + 42 + 15));
}

// The streamed page's rows that nothing but the page reads are made from the driver's bytes on
// both servers. The page, the widest texts, the grand totals and the variables after the run are
// those of the page built whole, over numbers that need no rounding, that do (they go the usual
// way) and that have more digits than a double holds, nulls, zeros left out, thousands in threes
// and in twos, a hidden number column, and texts to escape, blank, bracketed, with separators and
// outside ASCII.
TEST_P(QueryOutputsTest, HtmlStreamedRowsFromTheDriversBytesAreThoseOfTheWholePage)
{
    // Each column has a task: d is shown with 2 of its 10 decimals, g has separators, z leaves
    // zeros out, i is a grouped whole number, b goes past 2^53, h is hidden but still totalled,
    // and t holds the texts.
    Exec("create table fast (id int, d numeric(30,10), g numeric(20,4), z numeric(12,2), i integer, b bigint, h numeric(10,2), "
         "t varchar(60))");
    const char* const rows[] = {"12.5, 1234567.1234, 0, 1234567, 42, 1.25, 'plain'",
                                "-1234.56, -12345678901.5, 5.5, -1000, -7, 2.5, '<b>&amp'",
                                "0, 999.9999, null, 0, 0, null, ''",
                                "1.005, 1000, 0.01, 999, 9007199254740993, 3, null",
                                "123456789012345.5, null, -0.01, null, null, 4, '   '",
                                "null, 0.0001, 0, 12, 1, 5, '(1,234.5)'",
                                "0.01, -1, 7, 123456, 2, 6, 'a.b.c'",
                                "-0.0000000001, 12, 8, 5, 3, 7, 'Smith, John'",
                                "99999999999999.99, 13, 9, 6, 4, 8, 'Ünïcode and नम'",
                                "5, 14, 10, 7, 5, 9, ',(x.'",
                                "6, 15, 11, 8, 6, 10, 'a much longer text than any before it'",
                                "7, 16, 12, 9, 7, 11, 'last'"};
    int id = 0;
    // The id numbers the rows from 1, and the checks below refer to rows by it. The texts are
    // decoded as UTF-8 because one of them holds letters outside ASCII.
    for (const char* r : rows)
        Exec(QStringLiteral("insert into fast values (%1, %2)").arg(++id).arg(QString::fromUtf8(r)));
    const QString def = Definition({IviewEl("<a11>true</a11>"), SqlEl("s1", "select d, g, z, i, b, h, t from fast order by id"),
                                    ColEl("d", "Numeric", 2, "<a8>true</a8>"), ColEl("g", "Numeric", 4, "<a8>true</a8><a10>true</a10>"),
                                    ColEl("z", "Numeric", 2, "<a8>true</a8><a16>true</a16>"),
                                    ColEl("i", "Numeric", 0, "<a8>true</a8><a10>true</a10>"), ColEl("b", "Numeric", 2),
                                    ColEl("h", "Numeric", 2, "<a8>true</a8><a21>true</a21>"), ColEl("t", "Character")});
    auto bytes = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    for (const bool millions : {true, false}) {
        SCOPED_TRACE(millions);
        dbm->gf->Millions = millions;
        auto whole = HtmlFileRun(def, false, Home() + "/whole.html");
        auto streamed = HtmlFileRun(def, true, Home() + "/streamed.html");
        const QByteArray page = bytes(Home() + "/whole.html");
        ASSERT_TRUE(page.endsWith("</body>\r\n</html>\r\n"));
        EXPECT_TRUE(bytes(Home() + "/streamed.html") == page);
        // The setting is changed between the passes and must reach the rows made from raw bytes
        // too: 1234567.1234 is grouped in threes in one pass and in twos above the thousands in
        // the other.
        EXPECT_TRUE(page.contains(millions ? ">1,234,567.1234<" : ">12,34,567.1234<"));
        EXPECT_TRUE(page.contains("&lt;b&gt;&amp;amp"));
        EXPECT_TRUE(page.contains("&#2344;&#2350;"));
        // the first and the last row go the usual way, and so do rows 4, 5, 8 and 9 (a number to
        // round or of 16 digits or more), on both servers
        EXPECT_EQ(streamed->RawPageRows, 6);
        // Of the twelve rows two are the ends and four need the usual way, which leaves rows 2, 3,
        // 6, 7, 10 and 11. The page built whole takes none from raw bytes, so the comparison
        // really sets two ways of making a row side by side.
        EXPECT_EQ(whole->RawPageRows, 0);
        EXPECT_EQ(streamed->HiColData, whole->HiColData);
        EXPECT_EQ(streamed->ActiveRow, whole->ActiveRow);
        EXPECT_EQ(streamed->OldValues, whole->OldValues);
        for (int j = 0; j < 7; ++j)
            EXPECT_EQ(streamed->Grandtotals->Strings(j), whole->Grandtotals->Strings(j)) << j;
        // The first seven are the last row's values, then come the totals and the record counter.
        // b has no total variable in the list because its column does not ask for a total.
        for (const char* var : {"d", "g", "z", "i", "b", "h", "t", "Totd", "Totg", "Totz", "Toti", "Totb", "Toth", "DBRow"})
            EXPECT_EQ(streamed->parser->GetVarValue(QString::fromLatin1(var)), whole->parser->GetVarValue(QString::fromLatin1(var)))
                << var;
    }
}

TEST_P(QueryOutputsTest, HtmlCodeTableColumnsByType)
{
    // Gives the column list of the table that holds stored pages. The servers differ mainly in the
    // type of HtmlCode, which must take a page of any length; IviewName is limited to 8
    // characters. A type without such a table gives an empty string.
    EXPECT_EQ(QvProviderDdl::HtmlCodeTableColumns("MS SQL"),
              "JobId Numeric(10), IviewName Varchar(8) , HtmlCode Varchar(MAX) , Blobno Numeric(2)");
    EXPECT_EQ(QvProviderDdl::HtmlCodeTableColumns("oracle"),
              "JobId Numeric(10), IviewName Varchar2(8) , HtmlCode NClob , Blobno Numeric(2)");
    EXPECT_TRUE(QvProviderDdl::HtmlCodeTableColumns("mysql").contains("HtmlCode LONGTEXT"));
    EXPECT_TRUE(QvProviderDdl::HtmlCodeTableColumns("postgre").contains("HtmlCode Text"));
    EXPECT_EQ(QvProviderDdl::HtmlCodeTableColumns("access"), "");
}

// ---- Grid to HTML ------------------------------------------------------------------------------

TEST_P(QueryOutputsTest, GridToHtmlFile)
{
    CreateSales({{"a<b>", "A", "5"}, {"West", "B&", "7"}});
    TStringGridData g;
    auto q = GridRun(RegionCity(""), g);
    TConvertStrGridToHTML w;
    w.iview = q.get();
    w.QvProvider = store.get();
    // The writer owns the converted grid, but it holds the query by a plain pointer, so the query
    // must live until the page is written.
    w.StringGrid = dbm->gf->GridConvert(g);
    w.QueryCaption = "View one";
    w.Heading1 = "Head";
    const QString path = Home() + "/grid.html";
    w.SaveAsHtmlFile("iv1", path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // FF FE is the byte order mark of UTF-16 with the low byte first. The grid's page uses that
    // encoding, so it needs no references for letters outside a code page.
    EXPECT_TRUE(f.read(2) == QByteArray("\xFF\xFE", 2));
    f.close();
    const QString page = FileText(path, true);
    EXPECT_TRUE(page.contains("a&lt;b&gt;</font></td>")) << page.toStdString();
    EXPECT_TRUE(page.contains("<tr bgcolor=#D9E3FC>\r\n <td  width=\"80\" height=\"24\"  align=left nowrap ><font color=\"\" face=\"Tahoma\" style = \"font-size:11px\">a&lt;b&gt;</font></td>"))
        << page.toStdString();
    EXPECT_TRUE(page.contains("<tr bgcolor=#F1F1FF>"));
    EXPECT_TRUE(page.contains("<h4><font color=\"Orange\">Head</font></h4>"));
    EXPECT_TRUE(page.endsWith("</body>\r\n</html>\r\n"));

    // A writer with an empty grid and no view: the failure comes back as an EQvError with exactly
    // this text.
    TConvertStrGridToHTML bad;
    bad.StringGrid = std::make_unique<TStringGridData>();
    bad.QvProvider = store.get();
    EXPECT_EQ(Message([&] { bad.SaveAsHtmlFile("iv1", Home() + "/bad.html"); }), "Unable to create a html file");
}

TEST_P(QueryOutputsTest, GridToHtmlGroupHeadingRowAndSpreadsheetFormats)
{
    CreateSales({{"East", "A", "1234.5"}});
    QString def = RegionCity("", "", "<a10>true</a10>");
    def.replace("<a3>region</a3>", "<a3>region</a3><a61>1</a61><a62>Place</a62>");
    def.replace("<a3>city</a3>", "<a3>city</a3><a61>1</a61><a62>Place</a62>");
    TStringGridData g;
    auto q = GridRun(def, g);
    // group numbers 1, 1, 2: one cell for the pair, one at the row end
    q->Cols[2]->groupno = 2;
    // Changed after the grid was filled, and still visible on the page: the writer takes the group
    // numbers and headings from the query's columns when it saves, not from the grid. Region and
    // city, both in group 1, share one cell over two columns.
    q->Cols[2]->groupheading = "Money";
    TConvertStrGridToHTML w;
    w.iview = q.get();
    w.QvProvider = store.get();
    w.StringGrid = dbm->gf->GridConvert(g);
    const QString path = Home() + "/groups.html";
    w.SaveAsHtmlFile("iv1", path);
    const QString page = FileText(path, true);
    EXPECT_TRUE(page.contains("<td colspan = 2 align=center><font color=\"#FFFFFF\" face=\"Tahoma\" style = \"font-size:11px\" + SStyle1 +><b>  Place</b></font></td>"))
        << page.toStdString();
    EXPECT_TRUE(page.contains("<td colspan = 1\" width=\"64\" height=\"24\" align=center><font color=\"#FFFFFF\""));

    TConvertStrGridToHTML x;
    x.iview = q.get();
    x.QvProvider = store.get();
    x.StringGrid = dbm->gf->GridConvert(g);
    // The spreadsheet form gives each cell a number format: the amount one with separators and two
    // decimals, texts the format @, which keeps a spreadsheet from turning them into numbers.
    x.IsSendToXL = true;
    QStringList status;
    // The callback writes into a local list, so it may be called only while this test runs. The
    // first and last messages show that the headers are exported before the footers.
    x.stbar = [&status](const QString& t) { status << t; };
    x.SaveAsHtmlFile("iv1", Home() + "/xl.html");
    const QString xl = FileText(Home() + "/xl.html", true);
    EXPECT_TRUE(xl.contains("cellspacinxg=\\\"0\\\""));
    EXPECT_TRUE(xl.contains(" style = \"mso-number-format:\\#\\,\\###\\#0\\.00\" ")) << xl.toStdString();
    EXPECT_TRUE(xl.contains(" style = \"mso-number-format:\\@\" "));
    EXPECT_EQ(status.first(), "Exporting headers...");
    EXPECT_EQ(status.last(), "Exporting footers...");
}

TEST_P(QueryOutputsTest, HtmlWrappedHeadingAndPivotScript)
{
    CreateSales({{"East", "A", "5"}});
    QString def = RegionCity("", "", "");
    def.replace("<a3>amount</a3>", "<a3>Net~Amount</a3>");
    auto q = Plain(def);
    q->ShowAsHtml = true;
    q->SaveHtmlFile = false;
    q->SetStringGrid(nullptr);
    q->Open("iv1", "");
    q->ExecuteQuery();
    const QString page = q->HTML.join("\r\n");
    // In HTML the tilde becomes a line break within one cell, where the grid uses one row for each
    // part. The table's width is the sum of the columns, 3 * 80 = 240.
    EXPECT_TRUE(page.contains("><b>Net<br>Amount<br></b></td>")) << page.toStdString();
    EXPECT_TRUE(page.contains(" <table id=\"viewtable\" border=\"1\" width =240 align=center class=myborder>"));
    // Pretends that the finished run had a pivot column and closes the page once more. With HTML
    // emptied first, the list holds only what CloseHtmlPage adds, so the script is found at index
    // 1.
    q->pivot = 0;
    q->HTML.clear();
    q->CloseHtmlPage();
    ASSERT_GE(q->HTML.size(), 2);
    EXPECT_EQ(q->HTML.at(1).count(u'\t'), 16);
    EXPECT_TRUE(q->HTML.at(1).startsWith("<script> function InsertTableCellsForPivot() {  var text = \"\"; \tvar i,"));
}

TEST_P(QueryOutputsTest, GridPageSkipEveryThreeLines)
{
    CreateSales({{"a", "A", "1"}, {"b", "B", "2"}, {"c", "C", "3"}, {"d", "D", "4"}, {"e", "E", "5"}, {"f", "F", "6"}, {"g", "G", "7"}});
    TStringGridData g;
    // a8 on the view asks for a page skip after every third data row; on a column the same tag
    // asks for a total. Seven rows give marks at the 3rd and 6th, c and f, and none at the 7th.
    auto q = GridRun(RegionCity("", "<a8>3</a8>", ""), g);
    QStringList skips;
    for (int r = 1; r < g.RowCount(); ++r)
        if (g.Cells(g.ColCount() - 1, r).contains("[skip]"))
            skips << g.Cells(1, r);
    EXPECT_EQ(skips, QStringList({"c", "f"}));
}

// ---- JSON ------------------------------------------------------------------------------------

TEST_P(QueryOutputsTest, JsonFamilyTree)
{
    CreateSales({{"East", "A", "5"}, {"West", "B", "2"}});
    auto q = Plain(RegionCity(""));
    q->ShowAsJson = true;
    q->InitJsonVars();
    q->SetStringGrid(nullptr);
    q->Open("iv1", "");
    q->ExecuteQuery();
    const QString text = q->JsonData->Text();
    // Data rows and the grand total stand in one array under the name GrandTotal and share one
    // numbering, so the total has rowno 3. Only the total names its qvrowtype.
    EXPECT_EQ(text,
              "{\"headrow\":{\"pivotghead\":{},\"rowno\":{\"hide\":\"false\"},"
              "\"qvrowtype\":{\"hide\":\"true\",\"width\":\"80\",\"dec\":\"0\",\"type\":\"c\"},"
              "\"qvp__font\":{\"qvp__font\":\"qvp__fontdetails\",\"hide\":\"true\",\"width\":\"80\",\"dec\":\"0\",\"type\":\"c\"},"
              "\"region\":{\"region\":\"region\",\"hide\":\"false\",\"width\":\"80\",\"dec\":\"0\",\"ordno\":\"1\",\"runningtotal\":\"False\",\"type\":\"c\"},"
              "\"city\":{\"city\":\"city\",\"hide\":\"false\",\"width\":\"80\",\"dec\":\"0\",\"ordno\":\"2\",\"runningtotal\":\"False\",\"type\":\"c\"},"
              "\"amount\":{\"amount\":\"amount\",\"hide\":\"false\",\"width\":\"80\",\"dec\":\"2\",\"ordno\":\"3\",\"runningtotal\":\"False\",\"type\":\"n\"}},"
              "\"GrandTotal\":[{\"rowno\":\"1\",\"region\":\"East\",\"city\":\"A\",\"amount\":\"5.00\"},"
              "{\"rowno\":\"2\",\"region\":\"West\",\"city\":\"B\",\"amount\":\"2.00\"},"
              "{\"rowno\":\"3\",\"qvrowtype\":\"gtot\",\"region\":\"Grand Total\",\"city\":\"\",\"amount\":\"7.00\"}]}")
        << text.toStdString();
    EXPECT_FALSE(QJsonDocument::fromJson(text.toUtf8()).isNull());
    // mobile mode: "row" and "GrandTotal" are one array
    auto m = Plain(RegionCity(""));
    // The flag lives in the session, not in the query, so it is set back as soon as the run is
    // over, before any check can end the test.
    dbm->gf->MobileWSFlag = true;
    m->ShowAsJson = true;
    m->SetStringGrid(nullptr);
    m->Open("iv1", "");
    m->ExecuteQuery();
    dbm->gf->MobileWSFlag = false;
    ASSERT_TRUE(m->JsonData->Get("row"));
    // Compares the two pointers: the same array is reachable under both names, so rows added
    // through one are seen through the other.
    EXPECT_EQ(m->JsonData->Get("row"), m->JsonData->Get("GrandTotal"));
    EXPECT_EQ(m->JsonData->Get("headrow")->Text("reccount"), "3");
}

TEST_P(QueryOutputsTest, WebJsonFirstAndLaterRequestAndEnvelope)
{
    // MariaDB's admin session reads backslashes in literals as escapes
    CreateSales({{QString("a") + (IsPg() ? "\\" : "\\\\") + "b\r\n\t\"q\x01", "A", "5"}, {"West", "B", "7"}});
    auto q = Plain(RegionCity(Sub("st1", "region", "0", "<a4>{region}</a4><a5>Sum\\x</a5><a12>region</a12>")));
    q->ShowAsJsonForWeb = true;
    // Marks the first request, whose answer includes the head row. The query further down leaves
    // it unset, and its answer begins with the rows.
    q->firsttime = "yes";
    q->structxml = "";
    q->InitJsonVars();
    q->SetStringGrid(nullptr);
    q->Open("iv1", "");
    q->ExecuteQuery();
    IXMLDocument comp =
        LoadXMLData(QStringLiteral("<comp size=\"8\" note=\"a\\b&#9;c\"><caption>To\\tal</caption><empty/></comp>"));
    q->SetCompPropsJSONforWeb(comp->DocumentElement());
    // Called last, because it closes the envelope round what the run and SetCompPropsJSONforWeb
    // have added. Attributes of the component come out with an @ before the value, a child's text
    // under #text, and an empty child as {}.
    const QString text = q->SetTotalRowsJSONforWeb();
    EXPECT_TRUE(text.startsWith("{\"data\":{\"reporthf\":{\"size\":\"@8\",\"note\":\"@a\\\\b\\tc\","
                                "\"caption\":{\"#text\":{\"text\":\"To\\\\tal\"}},\"empty\":{}},"
                                "\"headrow\":{\"pivotghead\":{},\"rowno\":{\"@hide\":\"false\"},"))
        << text.toStdString();
    // The value held a carriage return and a line feed, of which only the line feed remains.
    // Backslash, tab and quote get their short escapes, and U+0001 is written as a six-character
    // one.
    EXPECT_TRUE(text.contains("\"region\":\"a\\\\b\\n\\t\\\"q\\u0001\"")) << text.toStdString();
    // The heading row of the group escapes its text as the data cells do: the whole response is
    // JSON that any reader takes.
    EXPECT_TRUE(text.contains("{\"rowno\":\"1\",\"qvrowtype\":\"subhead\",\"region\":\"a\\\\b\\n\\t\\\"q\\u0001\""))
        << text.toStdString();
    EXPECT_TRUE(text.contains("\"qvrowtype\":\"stot\",\"region\":\"Sum\\\\x\"")) << text.toStdString();
    EXPECT_EQ(readers::JsonProblems(text.toUtf8()), "");
    EXPECT_FALSE(QJsonDocument::fromJson(text.toUtf8()).isNull());
    EXPECT_TRUE(text.contains("\"qvrowtype\":\"gtot\",\"region\":\"Grand Total\",\"city\":\"\",\"amount\":\"12.00\"}"));
    EXPECT_TRUE(text.endsWith(",\"reccount\":{\"reccount\":\"" + QString::number(q->xmlrow - 1) + "\"}}"));

    // a later request: rows alone, the envelope with page size and count
    auto later = Plain(RegionCity(""));
    later->ShowAsJsonForWeb = true;
    later->InitJsonVars();
    later->SetStringGrid(nullptr);
    later->Open("iv1", "");
    later->ExecuteQuery();
    later->pagesize = 50;
    // Stands in for a request that ended at row 12: the counters point to the next row, so the
    // envelope reports 13 - 1 = 12. The page size goes in as set, 50.
    later->xmlrow = 13;
    later->xmlrc = 13;
    dbm->gf->pagination_pagesize = 50;
    const QString env = later->SetTotalRowsJSONforWeb();
    EXPECT_TRUE(env.startsWith("{\"data\":{\"row\":["));
    EXPECT_TRUE(env.endsWith("]},\"pagesize\":{\"pagesize\":\"50\"},\"reccount\":{\"reccount\":\"12\"}}")) << env.toStdString();
    EXPECT_FALSE(QJsonDocument::fromJson(env.toUtf8()).isNull());
    EXPECT_EQ(readers::JsonProblems(env.toUtf8()), "");
}

TEST_P(QueryOutputsTest, WebJsonTotalOnTopAndDisplayTotRows)
{
    CreateSales({{"East", "A", "5"}, {"East", "B", "1"}, {"West", "C", "2"}});
    // Together with the sub-total's a18 this keeps a place for the footer although the total
    // stands on top.
    dbm->gf->DisplayTotRows = true;
    auto q = Plain(RegionCity(Sub("st1", "region", "0", "<a4>{region}</a4><a5>Total</a5><a12>region</a12><a18>true</a18>",
                                  " totalontop=\"True\"")));
    q->ShowAsJsonForWeb = true;
    q->InitJsonVars();
    q->SetStringGrid(nullptr);
    q->Open("iv1", "");
    q->ExecuteQuery();
    dbm->gf->DisplayTotRows = false;
    const QString text = q->JsonData->WebText();
    EXPECT_TRUE(text.contains("{\"rowno\":\"1\",\"qvrowtype\":\"subhead\",\"region\":\"East\",\"city\":\"\",\"amount\":\"6.00\"}"))
        << text.toStdString();
    // The heading is row 1 and already shows 5 + 1 = 6.00, A and B are rows 2 and 3, and where the
    // footer would stand there is a row 4 with nothing but its number. No row of kind stot is
    // written.
    EXPECT_TRUE(text.contains("{\"rowno\":\"4\"}")) << text.toStdString();
    EXPECT_FALSE(text.contains("\"stot\""));
}

// ---- Pivot and totals on top, golden ------------------------------------------------------------

TEST_P(QueryOutputsTest, XmlRunWithSubTotalsPivotAndTotalOnTopAsTheGoldenDocument)
{
    Exec("create table sales (id numeric(10), region varchar(20), city varchar(20), mon varchar(3), amount numeric(12,2))");
    int id = 0;
    for (const char* r : {"'East', 'A', 'Jan', 5", "'East', 'A', 'Feb', 3", "'East', 'B', 'Jan', 1", "'West', 'C', 'Feb', 2",
                          "'West', 'C', 'Mar', 4"})
        Exec(QStringLiteral("insert into sales values (%1, %2)").arg(++id).arg(QLatin1String(r)));
    // Puts three features together whose effects overlap: months spread over columns, sums for
    // each region, and those sums placed in the heading row. The whole tree is compared because a
    // single misplaced column would shift many elements.
    auto q = Plain(PivotDefinition(Sub("st1", "region", "0", "<a4>{region}</a4><a5>Total</a5><a12>region</a12>",
                                       " totalontop=\"True\"")));
    q->Open("iv1", "");
    q->ExecuteQuery();
    ExpectGolden(QStringLiteral("xml_pivot_totalontop.txt"), Indented(q->Data->DocumentElement()));
}

TEST_P(QueryOutputsTest, JsonPivotRowContinuesOverItsValues)
{
    Exec("create table sales (id numeric(10), region varchar(20), city varchar(20), mon varchar(3), amount numeric(12,2))");
    int id = 0;
    for (const char* r : {"'East', 'A', 'Jan', 5", "'East', 'A', 'Feb', 3", "'West', 'C', 'Feb', 2"})
        Exec(QStringLiteral("insert into sales values (%1, %2)").arg(++id).arg(QLatin1String(r)));
    // East A has two records, which come sorted as Feb, then Jan. They must end up in one JSON
    // object, with the second month added to the row already begun, and West C in an object of its
    // own.
    auto q = Plain(PivotDefinition(QString()));
    q->ShowAsJson = true;
    q->InitJsonVars();
    q->SetStringGrid(nullptr);
    q->Open("iv1", "");
    q->ExecuteQuery();
    const QString text = q->JsonData->Text();
    EXPECT_FALSE(QJsonDocument::fromJson(text.toUtf8()).isNull()) << text.toStdString();
    ExpectGolden(QStringLiteral("json_pivot_row.txt"), text);
}

// Runs every test of the class against both servers. The parameter is a C string, so tests that
// ask for it wrap it in QLatin1String; comparing the bare values would compare addresses.
INSTANTIATE_TEST_SUITE_P(Servers, QueryOutputsTest, ::testing::Values("PG", "MY"));
