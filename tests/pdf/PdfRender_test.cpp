// The document run of PDF print forms on both servers, read back with poppler's tools: paper,
// broken forms, bands, controls, grids, pictures and several records in one file.

#include "PdfServerTest.h"

#include "StringList.h"
#include "uDisplayTypes.h"
#include "uGeneralFunctions.h"
#include "uMarvexQuery.h"
#include "uSaveAsPDF.h"

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>

#include <sys/stat.h>

namespace {

// A text as pdftotext reads it back: the narrow and the no-break blanks some locales group digits
// with (U+202F, U+00A0) come back as plain blanks.
QString AsReadBack(QString text)
{
    text.replace(QChar(0x202F), u' ');
    text.replace(QChar(0x00A0), u' ');
    return text;
}

// A text control.
QString T(const QString& name, int top, const QString& constant, const QString& extra = QString())
{
    QString e = extra;
    if (!e.contains("bold="))
        e += " bold=\"false\"";
    if (!e.contains("italic="))
        e += " italic=\"false\"";
    if (!e.contains("type="))
        e += " type=\"textbox\"";
    if (!e.contains("width="))
        e += " width=\"250\"";
    if (!e.contains("height="))
        e += " height=\"15\"";
    if (!e.contains("left="))
        e += " left=\"10\"";
    return "<c name=\"" + name + "\" top=\"" + QString::number(top) + "\" constant=\"" + constant + "\"" + e + "/>";
}

struct FormParts {
    QString root;
    QString rh, ph, pf, rf;
    QString pages;
    QString sqls;
    int body = 500;
    int bandHeight = 30;
};

QString Form(const FormParts& f)
{
    const QString h = QString::number(f.bandHeight);
    return "<form name=\"inv\" " + f.root + "><reportheader height=\"" + h + "\">" + f.rh
           + "</reportheader><reportfooter height=\"" + h + "\">" + f.rf + "</reportfooter><page><pageheader height=\""
           + h + "\">" + f.ph + "</pageheader><controls height=\"" + QString::number(f.body) + "\">" + f.pages
           + "</controls><pagefooter height=\"" + h + "\">" + f.pf + "</pagefooter></page><datasource><sqls>" + f.sqls
           + "</sqls></datasource></form>";
}

// A grid bound to source items with code, name and amt.
QString Grid(const QString& name, int top, const QString& extra = QString())
{
    return "<g name=\"" + name + "\" type=\"grid\" top=\"" + QString::number(top)
           + "\" left=\"10\" width=\"400\" height=\"40\" datasource=\"items\" cols=\"3\" colnames=\"code,name,amt,\" "
             "colwidths=\"80,200,100,\" coltypes=\"c,c,n,\" heading=\"Code,Name,Amount,\" rowheight=\"15\" "
             "startrow=\"0\" fontsize=\"10\" fontname=\"fnArial\" showg=\"true\" "
           + extra + "/>";
}

QByteArray JpegBytes()
{
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(QColor(200, 30, 30));
    QByteArray b;
    QBuffer buf(&b);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG");
    return b;
}

} // namespace

class PdfRenderTest : public PdfServerTest {
protected:
    std::unique_ptr<TPDFPrint> Engine(const QString& form)
    {
        auto p = std::make_unique<TPDFPrint>(Session.get());
        p->PDFXML = LoadXMLData(form);
        p->storedata = Store.get();
        p->PDFFileName = HomePath("out.pdf");
        QFile::remove(p->PDFFileName);
        return p;
    }
    QString Make(const QString& form)
    {
        auto p = Engine(form);
        p->CreatePDF();
        return p->PDFFileName;
    }
    static QString PageText(const QString& file, int page)
    {
        return AsReadBack(
            Run("pdftotext", {"-f", QString::number(page), "-l", QString::number(page), "-layout", file, "-"}));
    }
    static int Pages(const QString& file)
    {
        const auto m = QRegularExpression("Pages:\\s+(\\d+)").match(Run("pdfinfo", {file}));
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    }
    static QString PageSize(const QString& file)
    {
        const auto m = QRegularExpression("Page size:\\s+([0-9.]+) x ([0-9.]+) pts").match(Run("pdfinfo", {file}));
        return m.hasMatch() ? m.captured(1) + " x " + m.captured(2) : QString();
    }
    // The top of the first word of that text on the page (points from the top), -1 when absent.
    static double WordTop(const QString& file, int page, const QString& word)
    {
        const QString bbox = Run("pdftotext", {"-bbox", "-f", QString::number(page), "-l", QString::number(page), file, "-"});
        const auto m = QRegularExpression("yMin=\"([0-9.]+)\"[^>]*>" + QRegularExpression::escape(word) + "</word>")
                           .match(bbox);
        return m.hasMatch() ? m.captured(1).toDouble() : -1;
    }
    static int ImageCount(const QString& file, const QString& enc = QString())
    {
        const QStringList lines = Run("pdfimages", {"-list", file}).split('\n', Qt::SkipEmptyParts);
        int n = 0;
        for (int i = 2; i < lines.size(); ++i)
            if (enc.isEmpty() || lines[i].contains(" " + enc + " "))
                ++n;
        return n;
    }
    void Value(const QString& field, const QString& v, int row = 1) { Store->SubmitValue(field, row, v, "", 0, 0, 0); }
};

TEST_P(PdfRenderTest, PaperNamesAndOrientations)
{
    struct Case {
        const char* root;
        const char* size;
    } cases[] = {
        {"ptype=\"LEGAL\" porient=\"Landscape\"", "1008 x 612"},
        {"ptype=\"custom\" porient=\"landscape\"", "612 x 1008"},
        {"ptype=\"custom\" customwidth=\"300\" customheight=\"400\"", "300 x 400"},
        {"ptype=\"letter\"", "593 x 699"},
        {"ptype=\"a3\" porient=\"landscape\"", "1191 x 842"},
        {"ptype=\"xyz\"", "596 x 842"},
        {"", "596 x 842"},
    };
    for (const Case& c : cases) {
        FormParts f;
        f.root = c.root;
        f.pages = "<p1>" + T("t1", 0, "Hello") + "</p1>";
        const QString file = Make(Form(f));
        EXPECT_EQ(PageSize(file), c.size) << c.root;
        EXPECT_EQ(Pages(file), 1);
    }
}

TEST_P(PdfRenderTest, BrokenFormsStopWithTheirMessageAndNoFile)
{
    Item(1, "A1", "Widget", "1");
    struct Case {
        QString form;
        QString message;
        bool sourcesRan;
    };
    FormParts good;
    good.pages = "<p1>" + T("t1", 0, "x") + "</p1>";
    good.sqls = "<s name=\"items\">select code from items</s>";
    const QString ok = Form(good);
    FormParts nobold = good;
    nobold.pages = "<p1><c name=\"t1\" type=\"textbox\" top=\"0\" left=\"0\" width=\"50\" height=\"10\" italic=\"false\"/></p1>";
    const std::vector<Case> cases = {
        {QString(ok).replace("<pagefooter height=\"30\"></pagefooter>", ""), "Invalid PDF form: no page/pagefooter", false},
        {QString(ok).replace("<reportheader height=\"30\">", "<reportheader height=\"12a\">"),
         "'12a' is not a valid integer value", false},
        {QString(ok).replace("<form name=\"inv\" ", "<form name=\"inv\" pshowrffirst=\"\" "),
         "'' is not a valid boolean value", false},
        {QString(ok).replace("<form name=\"inv\" ", "<form name=\"inv\" pshowrffirst=\"yes\" "),
         "'yes' is not a valid boolean value", false},
        {Form(nobold), "'' is not a valid boolean value", true},
    };
    for (const Case& c : cases) {
        auto p = Engine(c.form);
        try {
            p->CreatePDF();
            ADD_FAILURE() << c.message.toStdString();
        } catch (const std::exception& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), c.message);
        }
        EXPECT_EQ(p->FromSQLResultSet->Count() > 0, c.sourcesRan) << c.message.toStdString();
        EXPECT_FALSE(QFile::exists(p->PDFFileName)) << c.message.toStdString();
        EXPECT_FALSE(QFile::exists(p->PDFFileName + ".part"));
    }
}

TEST_P(PdfRenderTest, BandsCarryPageNumbersAndTheReportBandsStayOnTheirPages)
{
    Value("amt", "1234567");
    FormParts f;
    f.ph = T("ph", 0, "Page {pageno} of {pages}");
    f.pf = T("pf", 0, "Footer of page") + T("am", 15, "", " field=\"amt\" applycomma=\"true\"");
    f.rh = T("rh", 0, "Report start") + T("am2", 15, "", " field=\"amt\" applycomma=\"True\"");
    f.rf = T("rf", 0, "Report end");
    f.pages = "<p1>" + T("a", 0, "One") + "</p1><p2>" + T("b", 0, "Two") + "</p2><p3>" + T("c", 0, "Three") + "</p3>";
    const QString file = Make(Form(f));
    ASSERT_EQ(Pages(file), 3);
    for (int pg = 1; pg <= 3; ++pg) {
        const QString t = PageText(file, pg);
        EXPECT_TRUE(t.contains("Page " + QString::number(pg) + " of 3")) << t.toStdString();
        EXPECT_TRUE(t.contains("Footer of page"));
        EXPECT_TRUE(t.contains(AsReadBack(DisplayNumber("12,34,567")))) << "grouped with the display's separator";
        EXPECT_EQ(t.contains("Report start"), pg == 1);
        EXPECT_EQ(t.contains("1234567"), pg == 1);
        EXPECT_EQ(t.contains("Report end"), pg == 3);
    }
    // One page keeps both report bands; the page footer stands above the report footer unless
    // the form puts the report footer first.
    f.pages = "<p1>" + T("a", 0, "One") + "</p1>";
    const QString one = Make(Form(f));
    ASSERT_EQ(Pages(one), 1);
    EXPECT_TRUE(PageText(one, 1).contains("Report start"));
    EXPECT_LT(WordTop(one, 1, "Footer"), WordTop(one, 1, "end"));
    f.root = "pshowrffirst=\"true\"";
    const QString swapped = Make(Form(f));
    EXPECT_GT(WordTop(swapped, 1, "Footer"), WordTop(swapped, 1, "end"));
}

TEST_P(PdfRenderTest, TextControlsZeroesMemosAndSums)
{
    Item(1, "A1", "Widget", "10.5");
    Item(2, "B2", "Gadget", "2");
    FormParts f;
    f.sqls = "<s name=\"items\">select code, amt from items order by id</s><s name=\"none\">select code, amt from "
             "items where id = 0</s>";
    f.pages = "<p1>" + T("r1", 0, "0.00", " al=\"right\"") + T("r2", 20, "0", " al=\"right\"")
              + T("l1", 40, "0", " al=\"left\"") + T("s1", 60, "", " field=\"#amt\" sourcesql=\"items\"")
              + T("s2", 80, "kept", " field=\"#amt\" sourcesql=\"none\"")
              + T("m1", 100, "", " type=\"memo\" field=\"note\" height=\"60\"")
              + T("m2", 170, "Hidden memo", " type=\"Memo\"") + T("b1", 190, "Boxed", " border=\"true\"") + "</p1>";
    Value("note", "first<br><br>second<br>third");
    const QString file = Make(Form(f));
    const QString t = PageText(file, 1);
    EXPECT_TRUE(t.contains("0.00"));
    EXPECT_TRUE(t.contains(DisplayDecimal("12.5")));
    EXPECT_TRUE(t.contains("kept"));
    EXPECT_FALSE(t.contains("Hidden memo"));
    EXPECT_TRUE(t.contains("Boxed"));
    // One "0": the left-aligned one.
    EXPECT_EQ(t.count(QRegularExpression("(^|\\s)0(\\s|$)")), 1) << t.toStdString();
    // Three memo lines with an empty one between the first two.
    const double first = WordTop(file, 1, "first"), second = WordTop(file, 1, "second"),
                 third = WordTop(file, 1, "third");
    ASSERT_GT(first, 0);
    EXPECT_NEAR(second - first, 2 * (third - second), 1);
}

TEST_P(PdfRenderTest, GridsPrintHeadingRowsAndLinesAndContinueOnFurtherPages)
{
    Item(1, "A1", "Widget", "1234567.5");
    Item(2, "B2", "Gadget", "2");
    Item(3, "C3", "Thing", "3");
    FormParts f;
    f.sqls = "<s name=\"items\">select code, name, amt from items order by id</s>";
    f.pages = "<p1>" + Grid("g1", 0) + T("after", 60, "Below the grid") + "</p1>";
    const QString file = Make(Form(f));
    ASSERT_EQ(Pages(file), 1);
    const QString t = PageText(file, 1);
    for (const QString& s : {QString("Code"), QString("Name"), QString("Amount"), QString("A1"), QString("Widget"),
                             QString("C3"), AsReadBack(DisplayNumber("12,34,567.5")), QString("Below the grid")})
        EXPECT_TRUE(t.contains(s)) << s.toStdString() << t.toStdString();
    EXPECT_LT(WordTop(file, 1, "Code"), WordTop(file, 1, "A1"));
    EXPECT_LT(WordTop(file, 1, "C3"), WordTop(file, 1, "Below"));

    // 50 lines on a body of about 20 rows: the grid goes on over further pages, each with its
    // heading.
    for (int i = 4; i <= 50; ++i)
        Item(i, "K" + QString::number(i), "Name " + QString::number(i), QString::number(i));
    f.body = 330;
    f.pages = "<p1>" + Grid("g1", 0) + "</p1>";
    const QString big = Make(Form(f));
    const int pages = Pages(big);
    ASSERT_GE(pages, 3);
    QString all;
    for (int pg = 1; pg <= pages; ++pg) {
        const QString pt = PageText(big, pg);
        EXPECT_TRUE(pt.contains("Code")) << pg;
        all += pt;
    }
    for (int i = 4; i <= 50; ++i)
        EXPECT_TRUE(all.contains("K" + QString::number(i) + " ")) << i;
    EXPECT_EQ(all.count("K17 "), 1);
}

TEST_P(PdfRenderTest, AnEmptyHiddenGridLiftsTheControlsBelowIt)
{
    FormParts f;
    f.sqls = "<s name=\"items\">select code, name, amt from items</s>";
    f.pages = "<p1>" + T("top", 0, "Above") + Grid("g1", 20, "showemptyg=\"false\"") + T("low", 120, "Lifted") + "</p1>";
    const QString file = Make(Form(f));
    const QString t = PageText(file, 1);
    EXPECT_FALSE(t.contains("Code"));
    EXPECT_TRUE(t.contains("Lifted"));
    // The text moves up to where the grid stood.
    EXPECT_NEAR(WordTop(file, 1, "Lifted") - WordTop(file, 1, "Above"), 20, 3);
}

TEST_P(PdfRenderTest, ThreeGridsSideBySideShareTheirPage)
{
    Item(1, "A1", "Widget", "1");
    FormParts f;
    f.sqls = "<s name=\"items\">select code, name, amt from items</s>";
    auto g = [](const QString& n, int left) {
        return QString(Grid(n, 10)).replace("left=\"10\"", "left=\"" + QString::number(left) + "\"")
            .replace("colwidths=\"80,200,100,\"", "colwidths=\"40,60,50,\"");
    };
    f.pages = "<p1>" + g("ga", 10) + g("gb", 200) + g("gc", 400) + "</p1>";
    f.root = "ptype=\"a3\" porient=\"landscape\"";
    const QString file = Make(Form(f));
    ASSERT_EQ(Pages(file), 1);
    EXPECT_EQ(PageText(file, 1).count("Widget"), 3);
}

TEST_P(PdfRenderTest, PicturesFromFieldsFormsAndPaths)
{
    const QByteArray jpeg = JpegBytes();
    DbAdmin->Exec("create table sinvphoto (recordid " + Num() + "(16), ftype varchar(10), img " + Blob() + ", blobno "
                  + Num() + "(3))");
    DbAdmin->Exec("create table pdfimage (name varchar(50), pdfname varchar(50), img " + Blob() + ", blobno " + Num()
                  + "(3))");
    const QString hex = QString::fromLatin1(jpeg.toHex());
    const QString lit = Pg ? "decode('" + hex + "', 'hex')" : "X'" + hex + "'";
    DbAdmin->Exec("insert into sinvphoto values (12, 'jpg', " + lit + ", 1)");
    DbAdmin->Exec("insert into sinvphoto values (13, 'xml', " + lit + ", 1)");
    DbAdmin->Exec("insert into pdfimage values ('LOGO.bmp', 'Inv', " + lit + ", 1)");
    Store->LastSavedRecordId = 12;

    auto p = Engine(Form(FormParts()));
    // An image field of the record: downloaded and converted beside it.
    const QString field = p->GetFieldImage("photo");
    EXPECT_TRUE(field.endsWith("temp/photo.bmp")) << field.toStdString();
    EXPECT_FALSE(QImage(field).isNull());
    // Another record's field through a source; unsafe parts give nothing.
    Value("note", "sinv~photo~12");
    EXPECT_FALSE(p->GetSourceImage(": note").isEmpty());
    for (const char* bad : {"sales;x~photo~12", "sinv~photo~12 or 1=1", "sinv~photo~13", "sinv~../a~12"}) {
        Value("note", QString::fromLatin1(bad));
        EXPECT_EQ(p->GetSourceImage(": note"), "") << bad;
    }
    // Paths: a ".." part, a FIFO and a missing file give nothing.
    const QString fifo = HomePath("pipe.png");
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    for (const QString& path : {QStringLiteral("/tmp/../etc/x.png"), fifo, HomePath("missing.png")})
        EXPECT_EQ(p->GetSourceImage(path), "") << path.toStdString();
    const QString plain = WriteFile("plain.jpg", jpeg);
    EXPECT_EQ(p->GetSourceImage("  " + plain + " "), plain);
    // A form picture looked up by control name in any case.
    const QString logo = p->GetImage("logo");
    EXPECT_TRUE(logo.endsWith("temp/logo.bmp"));
    EXPECT_EQ(ReadAll(logo), jpeg);
    // A quote stays inside the literal; a path part is refused.
    EXPECT_TRUE(p->GetImage("a'b").endsWith("temp/a'b.bmp"));
    EXPECT_EQ(p->GetImage("../x"), "");

    // Drawn: the field picture as a JPEG stream, an .emf not at all, a missing pdfimage row empty.
    WriteFile("pic.emf", "not a picture");
    FormParts f;
    f.pages = "<p1><i1 name=\"i1\" type=\"image\" top=\"10\" left=\"10\" width=\"80\" height=\"60\" field=\"photo\"/>"
              "<i2 name=\"i2\" type=\"image\" top=\"100\" left=\"10\" width=\"80\" height=\"60\" imgsource=\""
              + HomePath("pic.emf") + "\"/><i3 name=\"nologo\" type=\"image\" top=\"200\" left=\"10\" width=\"80\" "
              "height=\"60\" constant=\"nofile.bmp\"/></p1>";
    const QString file = Make(Form(f));
    EXPECT_EQ(ImageCount(file), 1);
    EXPECT_EQ(ImageCount(file, "jpeg"), 1) << Run("pdfimages", {"-list", file}).toStdString();
}

TEST_P(PdfRenderTest, SeveralRecordsMakeOnePdf)
{
    FormParts f;
    f.pages = "<p1>" + T("d", 0, "", " field=\"docno\"") + "</p1>";
    auto p = Engine(Form(f));
    for (const char* id : {"11", "12", "13"})
        p->pglist->Add(QString::fromLatin1(id));
    QList<double> loaded;
    p->SetStoreData = [&](double id) {
        if (loaded.isEmpty() || loaded.last() != id)
            loaded << id;
        Value("docno", "Doc" + QString::number(id));
    };
    p->CreatePDF();
    ASSERT_EQ(Pages(p->PDFFileName), 3);
    EXPECT_EQ(loaded, QList<double>({11, 12, 13}));
    for (int pg = 1; pg <= 3; ++pg)
        EXPECT_TRUE(PageText(p->PDFFileName, pg).contains("Doc" + QString::number(10 + pg)));
}

TEST_P(PdfRenderTest, FixedRowsCutAGridIntoChunksEvenWhenWrittenAfterALowerControl)
{
    for (int i = 1; i <= 25; ++i)
        Item(i, "K" + QString::number(i), "Name", QString::number(i));
    FormParts f;
    f.body = 700;
    f.sqls = "<s name=\"items\">select code, name, amt from items order by id</s>";
    // The grid is written after a control that stands below it: ordering must keep fixedrows.
    f.pages = "<p1>" + T("low", 650, "Last line") + Grid("g1", 0, "fixedrows=\"10\"").replace("rowheight=\"15\"", "rowheight=\"20\"")
              + "</p1>";
    const QString file = Make(Form(f));
    ASSERT_EQ(Pages(file), 3);
    QString all;
    for (int pg = 1; pg <= 3; ++pg) {
        const QString t = PageText(file, pg);
        EXPECT_TRUE(t.contains("Code")) << pg;
        all += t;
    }
    // Nine data rows per chunk: K1-K9, K10-K18, K19-K25 and the filler rows.
    EXPECT_TRUE(PageText(file, 1).contains("K9 "));
    EXPECT_FALSE(PageText(file, 1).contains("K10 "));
    EXPECT_TRUE(PageText(file, 2).contains("K18 "));
    EXPECT_TRUE(PageText(file, 3).contains("K25 "));
    for (int i = 1; i <= 25; ++i)
        EXPECT_EQ(all.count("K" + QString::number(i) + " "), 1) << i;
}

TEST_P(PdfRenderTest, AGridWithTooFewColumnWidthsFailsTheDocument)
{
    Item(1, "A1", "Widget", "1");
    FormParts f;
    f.sqls = "<s name=\"items\">select code, name, amt from items</s>";
    f.pages = "<p1>" + Grid("g1", 0).replace("colwidths=\"80,200,100,\"", "colwidths=\"80,200,\"") + "</p1>";
    auto p = Engine(Form(f));
    try {
        p->CreatePDF();
        FAIL();
    } catch (const std::exception& e) {
        // The heading's layout reads the missing width first.
        EXPECT_EQ(QString::fromUtf8(e.what()), "'' is not a valid integer value");
    }
    EXPECT_FALSE(QFile::exists(p->PDFFileName));
    // A grid of the record's rows reaches the drawing, which names the grid.
    f.pages = "<p1>" + Grid("g2", 0).replace("datasource=\"items\"", "datasource=\"\" trcount=\"0\" rows=\"2\"")
                           .replace("colwidths=\"80,200,100,\"", "colwidths=\"80,200,\"")
              + "</p1>";
    auto q = Engine(Form(f));
    try {
        q->CreatePDF();
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "The grid g2 has fewer column widths or types than its 3 columns");
    }
    EXPECT_FALSE(QFile::exists(q->PDFFileName));
}

TEST_P(PdfRenderTest, ABoxWrittenAfterALowerControlKeepsItsLineWidth)
{
    FormParts f;
    f.pages = "<p1>" + T("low", 300, "Below") + "<b name=\"bx\" type=\"box\" top=\"100\" left=\"100\" width=\"100\" "
              "height=\"50\" thick=\"4\"/></p1>";
    const QString file = Make(Form(f));
    const QString prefix = HomePath("box");
    Run("pdftoppm", {"-r", "72", "-png", "-f", "1", "-l", "1", "-singlefile", file, prefix});
    const QImage img(prefix + ".png");
    ASSERT_FALSE(img.isNull());
    // The body band starts at 62 (two bands of 30 and their gaps); the box's left edge is a line
    // three points wide inside x 100 to 103; the fault drew one point only.
    const int y = 62 + 125;
    auto dark = [&](int x) { return qGray(img.pixel(x, y)) < 128; };
    EXPECT_TRUE(dark(100));
    EXPECT_TRUE(dark(102));
    EXPECT_FALSE(dark(105));
    EXPECT_FALSE(dark(150));
}

// A sub-total row of an iview in the colour its marker names, through the session's settings.
TEST_P(PdfRenderTest, IviewSubTotalRowsTakeTheirMarkerColour)
{
    TStringGridData grid;
    grid.SetColCount(3);
    grid.SetRowCount(3);
    grid.SetColWidths(1, 200);
    grid.SetCells(1, 0, "Name");
    grid.SetCells(1, 1, "Plain row");
    grid.SetCells(1, 2, "SUBTOTAL ROW");
    grid.SetCells(2, 2, "[b][T][ST][tc clBlue tc]o");
    TStringList names, aligns;
    names.Add("name");
    aligns.Add("left");
    std::vector<std::unique_ptr<query::TColData>> cols;
    cols.push_back(std::make_unique<query::TColData>());
    TPDFSave p;
    p.Qvp = Provider.get();
    p.iviewGrid = &grid;
    p.colnames = &names;
    p.alignmentlist = &aligns;
    p.cols = &cols;
    p.TotalRows = p.RemRows = 3;
    p.RowHeight = 20;
    p.PDFFileName = HomePath("st.pdf");
    p.IviewtoPDF();
    const QString fonts = Run("pdffonts", {p.PDFFileName});
    EXPECT_TRUE(fonts.contains("LiberationSans-Bold")) << fonts.toStdString();
    const QString prefix = HomePath("st");
    Run("pdftoppm", {"-r", "72", "-png", "-singlefile", p.PDFFileName, prefix});
    const QImage img(prefix + ".png");
    ASSERT_FALSE(img.isNull());
    const double top = WordTop(p.PDFFileName, 1, "SUBTOTAL");
    ASSERT_GT(top, 0);
    int blue = 0;
    for (int y = int(top); y < int(top) + 8; ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.blue() > 150 && c.red() < 120 && c.green() < 120)
                ++blue;
        }
    EXPECT_GT(blue, 10);
}

// The further lines of a wrapped record have no horizontal rules; records are ruled apart.
TEST_P(PdfRenderTest, AWrappedRecordHasNoRulesBetweenItsLines)
{
    Item(1, "A1", "x");
    DbAdmin->Exec(Pg ? "update items set name = 'one' || chr(13) || chr(10) || 'two' || chr(13) || chr(10) || 'three'"
                     : "update items set name = concat('one', char(13), char(10), 'two', char(13), char(10), 'three')");
    Item(2, "B2", "four", "2");
    FormParts f;
    f.sqls = "<s name=\"items\">select code, name, amt from items order by id</s>";
    f.pages = "<p1>" + Grid("g1", 0) + "</p1>";
    const QString file = Make(Form(f));
    const QString prefix = HomePath("wrap");
    Run("pdftoppm", {"-r", "72", "-png", "-singlefile", file, prefix});
    const QImage img(prefix + ".png");
    ASSERT_FALSE(img.isNull());
    // Rows of 15 from the body's top at 62: heading, the three lines of A1, then B2.
    auto ruled = [&](int boundary) {
        for (int y = boundary - 1; y <= boundary + 1; ++y)
            if (qGray(img.pixel(70, y)) < 160)
                return true;
        return false;
    };
    EXPECT_TRUE(ruled(62 + 15));      // under the heading
    EXPECT_FALSE(ruled(62 + 2 * 15)) << [&] {
        std::string d;
        for (int y = 85; y < 100; ++y)
            d += std::to_string(y) + ":" + std::to_string(qGray(img.pixel(70, y))) + " ";
        return d;
    }(); // between "one" and "two"
    EXPECT_FALSE(ruled(62 + 3 * 15)); // between "two" and "three"
    EXPECT_TRUE(ruled(62 + 4 * 15));  // between the records
    EXPECT_TRUE(PageText(file, 1).contains("three"));
}

// Whether a grid rule crosses that boundary (a dark pixel within one point of it) at both x.
bool RuledAt(const QImage& img, int boundary, int x1 = 70, int x2 = 150)
{
    auto dark = [&](int x) {
        for (int y = boundary - 1; y <= boundary + 1; ++y)
            if (qGray(img.pixel(x, y)) < 160)
                return true;
        return false;
    };
    return dark(x1) && dark(x2);
}

// Without grid lines only the heading's and the last row's black rules remain, each as its
// flag says.
TEST_P(PdfRenderTest, HeadlineAndFootlineDrawTheirRulesOnlyWhenTrue)
{
    Item(1, "A1", "Widget", "1");
    Item(2, "B2", "Gadget", "2");
    Item(3, "C3", "Thing", "3");
    struct Case {
        const char* flags;
        bool head, foot;
    } cases[] = {
        {"", true, true},
        {"headline=\"false\" footline=\"false\"", false, false},
        {"headline=\"FALSE\"", false, true},
        {"footline=\"False\"", true, false},
    };
    for (const Case& c : cases) {
        FormParts f;
        f.sqls = "<s name=\"items\">select code, name, amt from items order by id</s>";
        f.pages = "<p1>" + Grid("g1", 0, c.flags).replace("showg=\"true\"", "showg=\"false\"") + "</p1>";
        const QImage img = RenderPage(Make(Form(f)), 72, "rules");
        ASSERT_FALSE(img.isNull());
        // The body starts at 62; rows of 15: the heading, then A1, B2 and C3.
        EXPECT_EQ(RuledAt(img, 62), c.head) << c.flags;
        EXPECT_EQ(RuledAt(img, 62 + 15), c.head) << c.flags;
        EXPECT_EQ(RuledAt(img, 62 + 4 * 15), c.foot) << c.flags;
        // No rule between the later data rows either way.
        EXPECT_FALSE(RuledAt(img, 62 + 3 * 15)) << c.flags;
        // Nothing below the grid.
        EXPECT_FALSE(RuledAt(img, 62 + 5 * 15)) << c.flags;
    }
    // With grid lines, footline "false" takes away the last row's rule too.
    FormParts f;
    f.sqls = "<s name=\"items\">select code, name, amt from items order by id</s>";
    f.pages = "<p1>" + Grid("g1", 0, "footline=\"false\"") + "</p1>";
    const QImage img = RenderPage(Make(Form(f)), 72, "rules");
    EXPECT_TRUE(RuledAt(img, 62 + 3 * 15));
    EXPECT_FALSE(RuledAt(img, 62 + 4 * 15));
}

// A box's pen style: solid (0 and 6), dashed, dotted, dash-dot kinds with gaps along an edge,
// 5 nothing at all.
TEST_P(PdfRenderTest, ABoxDrawsItsEdgesInItsLineStyle)
{
    struct Case {
        int style;
        double low, high; // share of dark pixels along the top edge
    } cases[] = {
        // Measured with poppler at 72 dpi: 1.0, 0.83, 0.67, 0.78, 0.75, 0 and 1.0; the bounds keep
        // each pattern apart from solid and the dots below the dashes.
        {0, 0.95, 1.0}, {1, 0.8, 0.9}, {2, 0.5, 0.72}, {3, 0.72, 0.88}, {4, 0.7, 0.86}, {5, 0.0, 0.0}, {6, 0.95, 1.0},
    };
    for (const Case& c : cases) {
        FormParts f;
        // Written after a lower control, so ordering must keep the style.
        f.pages = "<p1>" + T("low", 300, "Below") + "<b name=\"bx\" type=\"box\" top=\"100\" left=\"100\" width=\"200\" "
                  "height=\"50\" linestyle=\"" + QString::number(c.style) + "\"/></p1>";
        const QImage img = RenderPage(Make(Form(f)), 72, "style");
        ASSERT_FALSE(img.isNull());
        // The top edge lies on y 162 (body at 62); count dark pixels within a point of it.
        int dark = 0;
        for (int x = 110; x < 290; ++x) {
            bool d = false;
            for (int y = 161; y <= 163; ++y)
                d = d || qGray(img.pixel(x, y)) < 160;
            dark += d;
        }
        const double share = dark / 180.0;
        EXPECT_GE(share, c.low) << c.style;
        EXPECT_LE(share, c.high) << c.style;
    }
}

// A page of bands, texts, a box and a grid against its golden image (tests/pdf/golden, rewritten
// with QV_UPDATE_GOLDEN=1), within a mean grey difference of 0.5 and at most 0.02 % of the pixels
// (about 100) off by more than a quarter: shading and hinting pass, a thicker or moved line or a
// shifted block of text does not.
// (The golden image shows the amount as an English display writes it: the test runs under one.)
TEST_P(PdfRenderTest, AFormPageLooksAsItsGoldenImage)
{
    const TScopedPointDisplay display;
    gf->QvpGetLocaleInfo(); // the session's marks are the display's, as at a sign-in
    Item(1, "A1", "Widget", "1234567.5");
    Item(2, "B2", "Gadget", "2");
    Item(3, "C3", "Thing", "3");
    Value("docno", "INV-0042");
    FormParts f;
    f.sqls = "<s name=\"items\">select code, name, amt from items order by id</s>";
    f.ph = T("ph", 0, "Page {pageno} of {pages}", " al=\"right\"");
    f.rh = T("rh", 0, "Sales invoice", " bold=\"true\" fontsize=\"14\"");
    f.pf = T("pf", 0, "Thank you for your business");
    f.pages = "<p1>" + T("no", 0, "", " field=\"docno\"") + Grid("g1", 30)
              + "<b name=\"frame\" type=\"box\" top=\"120\" left=\"10\" width=\"300\" height=\"60\" thick=\"2\"/>"
              + T("memo", 130, "Paid in full", " left=\"20\"") + "</p1>";
    ExpectLikeGolden(RenderPage(Make(Form(f)), 72, "golden"), "form_page1.png", 0.5, 0.0002);
}

// An iview the query engine runs and fills, written as the print hub fills the writer: every
// data row once, the headings on each page, the page texts.
TEST_P(PdfRenderTest, AnIviewRunByTheQueryEngineIsWrittenWithItsRowsAndPageTexts)
{
    for (const QString& sql : DefinitionTableStatements(Pg))
        DbAdmin->Exec(sql);
    DbAdmin->Exec("create table sales (id " + Num() + "(10), region varchar(20), city varchar(20), amount " + Num()
                  + "(12,2))");
    const int n = 45;
    for (int i = 1; i <= n; ++i)
        DbAdmin->Exec(QStringLiteral("insert into sales values (%1, '%2', 'Town%3', %4)")
                          .arg(i)
                          .arg(i % 2 ? "East" : "West")
                          .arg(i)
                          .arg(i * 1000 + 0.5));
    const QString col = "<%1 cat=\"querycol\"><a1>s1</a1><a2>%1</a2><a3>%2</a3><a4>%3</a4><a5>%4</a5><a17>80</a17>"
                        "</%1>";
    const QString def = "<root><iv cat=\"iview\"><a0>iv1</a0><a2>Sales by town</a2></iv>"
                        "<s1 cat=\"sql\"><a1>s1</a1><a2>select region, city, amount from sales order by id</a2>"
                        "<a4>ReportSql</a4></s1>"
                        + col.arg("region", "Region", "Character", "0") + col.arg("city", "Town", "Character", "0")
                        + col.arg("amount", "Amount", "Numeric", "2") + "</root>";
    TStringGridData grid;
    TMarvexQuery q(Provider.get());
    q.dbm = Session.get();
    q.xml = LoadXMLData(def);
    q.ParamsGiven = true;
    q.FromLoadIview = true;
    q.SetStringGrid(&grid);
    q.Open("iv1", "");
    q.ExecuteQuery();
    // The heading, the data rows and the empty row the engine leaves at the end.
    ASSERT_EQ(grid.RowCount(), n + 2) << LogText().toStdString();
    ASSERT_EQ(grid.Cells(2, n), "Town45");

    TStringList names, aligns;
    for (const QString& s : q.ColNames)
        names.Add(s);
    for (const QString& s : q.AlignmentList)
        aligns.Add(s);
    TPDFSave p;
    p.Qvp = Provider.get();
    p.TotalRows = p.RemRows = grid.RowCount();
    p.iviewGrid = &grid;
    p.RowHeight = grid.RowHeights(0) - 6;
    p.icap = q.QueryCaption;
    p.ihead1 = "All regions";
    p.ifoot1 = "End of the list";
    p.colnames = &names;
    p.alignmentlist = &aligns;
    p.cols = &q.Cols;
    p.PDFFileName = HomePath("iview.pdf");
    p.IviewtoPDF();

    // Rows of the grid's 24 less 6: 42 fit in 762 points, the heading and Town1 to Town41 on
    // page 1, the heading and Town42 to Town45 on page 2.
    ASSERT_EQ(p.RowHeight, 18);
    const int pages = 2;
    ASSERT_EQ(Pages(p.PDFFileName), pages);
    QString all;
    for (int pg = 1; pg <= pages; ++pg) {
        const QString t = PageText(p.PDFFileName, pg);
        EXPECT_TRUE(t.contains("Region") && t.contains("Amount")) << pg << t.toStdString();
        EXPECT_TRUE(t.contains("Page " + QString::number(pg) + " / " + QString::number(pages))) << t.toStdString();
        EXPECT_EQ(t.contains("All regions"), pg == 1);
        EXPECT_EQ(t.contains("End of the list"), pg == pages);
        all += t;
    }
    for (int i = 1; i <= n; ++i) {
        const QString town = "Town" + QString::number(i) + " ";
        EXPECT_EQ(all.count(town), 1) << i;
        // The row shows the grid's cells as the query engine formatted them.
        const QString amount = grid.Cells(3, i);
        EXPECT_TRUE(QRegularExpression(QRegularExpression::escape(town) + "\\s+" + QRegularExpression::escape(amount))
                        .match(all)
                        .hasMatch())
            << town.toStdString() << amount.toStdString();
    }
    EXPECT_TRUE(PageText(p.PDFFileName, 1).contains("Town41 "));
    EXPECT_TRUE(PageText(p.PDFFileName, 2).contains("Town42 "));
    // The row-number column stays out.
    EXPECT_FALSE(all.contains(QRegularExpression("(^|\\s)45\\s")));
}

INSTANTIATE_TEST_SUITE_P(Servers, PdfRenderTest, ::testing::Values("PG", "MY"));

// ---- Ordering keeps every attribute ---------------------------------------------------------

TEST(PdfControls, SortingByTopMovesControlsWithAllTheirAttributes)
{
    TPDFPrint p(nullptr);
    p.PDFXML = LoadXMLData(QString(
        "<f><p><t name=\"low\" top=\"50\" type=\"textbox\"/>"
        "<b name=\"box\" top=\"10\" type=\"box\" thick=\"4\" linestyle=\"2\" linecolor=\"clRed\"/>"
        "<g name=\"grid\" top=\"10\" type=\"grid\" fixedrows=\"10\" srows=\"25\" gridcon=\"x\"/></p></f>"));
    const TXMLNode page = PdfChild(p.PDFXML->DocumentElement(), "p");
    p.SortControlsByTop(page);
    QStringList order;
    for (const TXMLNode& c : page.ChildNodes())
        order << c.Attributes("name");
    EXPECT_EQ(order, QStringList({"box", "grid", "low"}));
    const TXMLNode box = PdfChild(page, "b"), grid = PdfChild(page, "g");
    EXPECT_EQ(box.Attributes("thick"), "4");
    EXPECT_EQ(box.Attributes("linestyle"), "2");
    EXPECT_EQ(grid.Attributes("fixedrows"), "10");
    EXPECT_EQ(grid.Attributes("srows"), "25");
    EXPECT_EQ(grid.Attributes("gridcon"), "x");
}

TEST(PdfControls, PlaceholdersAndColumnSums)
{
    TPDFPrint p(nullptr);
    p.pgcount = 2;
    p.tot_page = 5;
    // The lines hold numbers as the display writes them.
    p.FromSQLResultSet->Add("s,T,$$amt__" + DisplayDecimal("1.5") + "$$code__x$$$$");
    p.FromSQLResultSet->Add("s,T,$$amt__2$$code__y$$$$");
    p.FromSQLResultSet->Add("t,T,$$amt__100$$$$");
    EXPECT_EQ(p.SumSourceColumn("AMT", "s"), DisplayDecimal("3.5"));
    EXPECT_EQ(p.SumSourceColumn("amt", "none"), "");
    QString text = "Page {pageno} of {pages}, again {pageno}";
    p.ExpandPlaceholders(text);
    EXPECT_EQ(text, "Page 2 of 5, again 2 ");
    QString open = "No {end";
    p.ExpandPlaceholders(open);
    EXPECT_EQ(open, "No {end ");
}
