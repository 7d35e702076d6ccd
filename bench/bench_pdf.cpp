// PDF forms and report templates against hand-written references, on PostgreSQL:
// - ExecuteDataSource over 20,000 rows of 5 wrapped columns against a loop of the same query that
//   measures and wraps each value with QFontMetricsF;
// - a 5,000-row report prepared and written as PDF against a QPdfWriter loop drawing the same
//   texts;
// - WriteFastReport and ReadFastReport of a 1 MB design against zlib with one insert and one
//   select.
//
// The servers are those of scripts/test-servers, found through QV_TEST_PG_*.

#include "BenchRatio.h"
#include "BenchServers.h"

#include "ClientDataSet.h"
#include "XmlDoc.h"
#include "uCompress.h"
#include "uDBManager.h"
#include "uDozuriRun.h"
#include "uFrxReport.h"
#include "uGeneralFunctions.h"
#include "uPDFPrint.h"
#include "uQvProvider.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <memory>

using qvbench::Server;

namespace {

// The lower limit for the lines that both data source benchmarks must produce. The insert in
// Target writes the same 20000 as a literal and has to be changed along with it.
constexpr int kSourceRows = 20000;
constexpr int kReportRows = 5000;

// Holds everything the benchmarks share: the database, the program's session and provider, the
// plain connection called Bare for the references, and the bytes of the large design. The folder
// comes from main, which keeps it alive until the target is gone.
struct Target {
    Server S;
    QString Home, Db = QStringLiteral("qvbenchpdf_%1").arg(QCoreApplication::applicationPid()),
                  Bare = QStringLiteral("bench_pdf_bare");
    std::unique_ptr<TDBManager> Session;
    std::unique_ptr<TQvProvider> Provider;
    QByteArray Design;

    Target(const Server& s, const QString& home) : S(s), Home(home)
    {
        qvbench::OpenFreshDatabase(s, Bare, Db);
        qvbench::Exec(Bare, "create table rows5 (id integer, a varchar(200), b varchar(200), c varchar(200), "
                            "d varchar(200), e varchar(200))");
        qvbench::Exec(Bare, "insert into rows5 select g, 'alpha beta gamma delta ' || g, 'epsilon zeta eta theta ' || g, "
                            "'iota kappa lambda mu ' || g, 'nu xi omicron pi ' || g, 'rho sigma tau upsilon ' || g "
                            "from generate_series(1, 20000) g");
        // TemplateStorage addresses its record by caption = 'big', so the row exists beforehand,
        // still without a design. The table whole is the counterpart for the reference.
        qvbench::Exec(Bare, "create table redirozozedur (caption varchar(50), design bytea, blobno numeric(3))");
        qvbench::Exec(Bare, "insert into redirozozedur (caption, blobno) values ('big', 1)");
        qvbench::Exec(Bare, "create table whole (design bytea)");
        qvbench::WriteSignIn(home, s, Db, "postgre", s.Password);
        Session = std::make_unique<TDBManager>();
        Session->gf->exepath = home;
        Session->gf->StartPath = home + u'/';
        Session->remoteOpen = false;
        Session->SetDefaultValues = false;
        QDir::setCurrent(home);
        Session->ConnectToDatabase("app");
        Provider = std::make_unique<TQvProvider>(Session.get());
        // A 1 MB design: a page of many memo views.
        QString d = QStringLiteral("<?xml version=\"1.0\"?><TfrxReport><TfrxReportPage Name=\"P\"><TfrxReportTitle Name=\"T\" Height=\"20\">");
        int i = 0;
        // Adds memo views until the text passes 1,048,576 characters, so the overshoot is less
        // than one view plus the closing tags. All of it is ASCII, so characters and UTF-8 bytes
        // are equal in number. Left runs from 0 to 499 and starts over, as i = 500 gives 0.
        while (d.size() < 1024 * 1024) {
            ++i;
            d += QStringLiteral("<TfrxMemoView Name=\"m%1\" Left=\"%2\" Top=\"0\" Width=\"10\" Height=\"10\" Text=\"text %1\"/>")
                     .arg(i)
                     .arg(i % 500);
        }
        d += QStringLiteral("</TfrxReportTitle></TfrxReportPage></TfrxReport>");
        // Kept in memory so that the storage benchmarks can compare the size read back. The same
        // bytes go to big.fr3, their input file.
        Design = d.toUtf8();
        QFile f(home + "/big.fr3");
        f.open(QIODevice::WriteOnly);
        f.write(Design);
    }
    ~Target()
    {
        // The provider is released before its session, and the session before the database, which
        // cannot be dropped while connected.
        Provider.reset();
        Session.reset();
        qvbench::DropFreshDatabase(S, Bare, Db);
    }
};

// Filled by main before any benchmark is registered. Without a server main returns earlier, so the
// functions below use it without a test for null.
std::unique_ptr<Target> gPg;

// The grid's datasource names the entry rows5 under sqls, and that entry holds the query. Each
// column list has one item per column and ends in a comma, so adding a column means extending
// cols, colnames, colwidths and coltypes together.
const char* kForm = "<form name=\"f\"><page><controls height=\"500\"><p1><g name=\"g\" type=\"grid\" datasource=\"rows5\" "
                    "cols=\"5\" colnames=\"a,b,c,d,e,\" colwidths=\"60,60,60,60,60,\" coltypes=\"c,c,c,c,c,\" fontsize=\"10\" "
                    "fontname=\"fnArial\" showtitle=\"false\"/></p1></controls></page><datasource><sqls>"
                    "<s name=\"rows5\">select a, b, c, d, e from rows5 order by id</s></sqls></datasource></form>";

void DataSource(benchmark::State& state)
{
    for (auto _ : state) {
        TPDFPrint p(gPg->Session.get());
        p.PDFXML = LoadXMLData(QString::fromLatin1(kForm));
        p.ExecuteDataSource();
        // Wrapping can only add lines, so 20,000 rows must yield at least as many. The parsing of
        // the form is timed as well.
        if (p.FromSQLResultSet->Count() < kSourceRows)
            state.SkipWithError("too few lines");
    }
}

// The same query and the same measuring and wrapping written by hand.
void DataSourceReference(benchmark::State& state)
{
    QImage dev(1, 1, QImage::Format_RGB32);
    // 3,780 dots per metre are 96 dots per inch (3780 * 0.0254 = 96.01). The metrics are tied to
    // this one-pixel image, so the widths don't depend on a screen. Image and metrics are set up
    // before the loop and not timed.
    dev.setDotsPerMeterX(3780);
    dev.setDotsPerMeterY(3780);
    const QFontMetricsF fm(PdfFont("Arial", 10), &dev);
    const double limit = 60 + 6;
    for (auto _ : state) {
        QStringList lines;
        // The false keeps database() from opening the connection, which has been open since
        // set-up. Forward-only mode has to be chosen before exec() to spare the result cache.
        QSqlQuery q(QSqlDatabase::database(gPg->Bare, false));
        q.setForwardOnly(true);
        q.exec("select a, b, c, d, e from rows5 order by id");
        while (q.next()) {
            std::vector<QStringList> cols(5);
            int L = 1;
            for (int c = 0; c < 5; ++c) {
                const QString v = q.value(c).toString();
                // A value goes in whole if its width times 1.25 stays under 60, that is below 48.
                // Wider ones are wrapped by words against the limit of 66, so a text of width 50
                // takes the second path and still ends up on one line.
                if (fm.horizontalAdvance(v) * 1.25 < 60) {
                    cols[c] << v;
                } else {
                    QString line;
                    for (const QString& w : v.split(u' ')) {
                        // A word moves to the next line when it no longer fits behind the text so
                        // far. The test for an empty line lets a single word wider than the limit
                        // stand alone, and avoids an empty line ahead of it.
                        if (!line.isEmpty() && fm.horizontalAdvance(line + u' ' + w) > limit) {
                            cols[c] << line;
                            line = w;
                        } else {
                            line = line.isEmpty() ? w : line + u' ' + w;
                        }
                    }
                    cols[c] << line;
                }
                // The row takes as many lines as its tallest cell, and at least one.
                L = std::max(L, int(cols[c].size()));
            }
            for (int r = 0; r < L; ++r) {
                QString l = QStringLiteral("rows5,T,$$");
                for (int c = 0; c < 5; ++c)
                    l += QStringLiteral("x__") + cols[c].value(r) + QStringLiteral("$$");
                lines << l + QStringLiteral("$$");
            }
        }
        if (lines.size() < kSourceRows)
            state.SkipWithError("too few lines");
    }
}

// The query sits in an XML attribute, so its comparison and the quotes around field names are
// written as entities. The limit of 5000 on the id sets the number of report rows and has to agree
// with the query in ReportToPdfReference.
QString ReportDesign()
{
    return QStringLiteral(
        "<TfrxReport><TfrxDataPage Name=\"D\"><TfrxDBXQuery Name=\"q1\" SQL.Text=\"select id, a, b from rows5 where id &lt;= 5000 order by id\"/>"
        "</TfrxDataPage><TfrxReportPage Name=\"P\" PaperWidth=\"210\" PaperHeight=\"297\">"
        "<TfrxMasterData Name=\"M\" Height=\"20\" DataSetName=\"q1\">"
        "<TfrxMemoView Name=\"m1\" Left=\"0\" Width=\"60\" Height=\"18\" Text=\"[q1.&quot;id&quot;]\"/>"
        "<TfrxMemoView Name=\"m2\" Left=\"80\" Width=\"250\" Height=\"18\" Text=\"[q1.&quot;a&quot;]\"/>"
        "<TfrxMemoView Name=\"m3\" Left=\"340\" Width=\"250\" Height=\"18\" Text=\"[q1.&quot;b&quot;]\"/>"
        "</TfrxMasterData></TfrxReportPage></TfrxReport>");
}

void ReportToPdf(benchmark::State& state)
{
    const QString design = gPg->Home + "/report.fr3";
    QFile f(design);
    f.open(QIODevice::WriteOnly);
    f.write(ReportDesign().toUtf8());
    // Closing flushes the design to disk before LoadFromFile reads it. Writing it is not part of
    // the timing.
    f.close();
    for (auto _ : state) {
        TfrxReport r;
        r.Connection = gPg->Session->Connection;
        r.gf = gPg->Session->gf;
        // PrepareReport runs only if the design was loaded.
        if (!r.LoadFromFile(design) || !r.PrepareReport(true))
            state.SkipWithError("report failed");
        TfrxPDFExport pdf;
        pdf.FileName = gPg->Home + "/report.pdf";
        r.Export(pdf);
    }
}

void ReportToPdfReference(benchmark::State& state)
{
    for (auto _ : state) {
        QSqlQuery q(QSqlDatabase::database(gPg->Bare, false));
        q.setForwardOnly(true);
        q.exec("select id, a, b from rows5 where id <= 5000 order by id");
        QPdfWriter w(gPg->Home + "/reference.pdf");
        // At 72 dots per inch one painter unit is one point. The report's measures are in 96ths of
        // an inch, so the reference multiplies them by 0.75: width 60 becomes 45, left 80 becomes
        // 60, left 340 becomes 255, width 250 becomes 187.5 and the band height 20 becomes 15.
        w.setResolution(72);
        w.setPageSize(QPageSize(QPageSize::A4));
        w.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter p(&w);
        p.setFont(PdfFont("Arial", 10));
        // A margin of 10 mm is 28.35 points, which leaves the bottom edge at 813.55 on an A4 page
        // of 841.9 points.
        const double lm = 10 * 72 / 25.4, tm = lm, bottom = 841.9 - lm;
        double y = tm;
        while (q.next()) {
            // A new page starts when a whole row of 15 no longer fits. From 28.35 the 52nd row
            // ends at 808.35 and the 53rd would end at 823.35, so a page holds 52 rows and 5,000
            // rows need 97 pages.
            if (y + 15 > bottom) {
                w.newPage();
                y = tm;
            }
            p.drawText(QRectF(lm, y, 45, 13.5), Qt::AlignLeft | Qt::TextWordWrap, q.value(0).toString());
            p.drawText(QRectF(lm + 60, y, 187.5, 13.5), Qt::AlignLeft | Qt::TextWordWrap, q.value(1).toString());
            p.drawText(QRectF(lm + 255, y, 187.5, 13.5), Qt::AlignLeft | Qt::TextWordWrap, q.value(2).toString());
            y += 15;
        }
        // Ends the painting and completes the PDF while the writer still exists, so finishing the
        // file is timed too.
        p.end();
    }
}

void TemplateStorage(benchmark::State& state)
{
    TDozuriRun run(gPg->Provider.get());
    for (auto _ : state) {
        // Writes the design from big.fr3 into the record and reads it back into back.fr3, each
        // time with its own intermediate file. The check afterwards compares the length with the
        // original and not the content.
        run.WriteFastReport("caption = 'big'", gPg->Home + "/big.fr3", gPg->Home + "/big.cmp");
        run.ReadFastReport("caption = 'big'", gPg->Home + "/big.RFDB", gPg->Home + "/back.fr3");
        if (QFileInfo(gPg->Home + "/back.fr3").size() != gPg->Design.size())
            state.SkipWithError("wrong size read back");
    }
}

void TemplateStorageReference(benchmark::State& state)
{
    for (auto _ : state) {
        QFile in(gPg->Home + "/big.fr3");
        in.open(QIODevice::ReadOnly);
        const QByteArray packed = TCompress::Compress(in.readAll());
        QSqlQuery ins(QSqlDatabase::database(gPg->Bare, false));
        // Emptying the table first leaves exactly one row after the insert, so the select needs no
        // condition to get the design just written.
        ins.exec("delete from whole");
        ins.prepare("insert into whole (design) values (?)");
        ins.addBindValue(packed);
        ins.exec();
        QSqlQuery sel(QSqlDatabase::database(gPg->Bare, false));
        sel.exec("select design from whole");
        sel.next();
        QFile out(gPg->Home + "/ref.fr3");
        out.open(QIODevice::WriteOnly);
        out.write(TCompress::Decompress(sel.value(0).toByteArray()));
        // Has to come before the size check, which looks at the file on disk and would miss bytes
        // still in the buffer.
        out.close();
        if (QFileInfo(gPg->Home + "/ref.fr3").size() != gPg->Design.size())
            state.SkipWithError("wrong size read back");
    }
}

} // namespace

// A form whose grid prints n result lines over as many pages as they need.
QString GridForm(int n)
{
    return QStringLiteral(
               "<form name=\"f\"><reportheader height=\"0\"/><reportfooter height=\"0\"/><page><pageheader "
               "height=\"20\"/><controls height=\"700\"><p1><g name=\"g\" type=\"grid\" top=\"0\" left=\"10\" "
               "width=\"400\" height=\"20\" datasource=\"rows5\" cols=\"2\" colnames=\"id,a,\" colwidths=\"60,300,\" "
               "coltypes=\"n,c,\" heading=\"Id,A,\" rowheight=\"15\" startrow=\"0\" fontsize=\"10\" "
               "fontname=\"fnArial\" showg=\"true\"/></p1></controls><pagefooter height=\"20\"/></page><datasource>"
               "<sqls><s name=\"rows5\">select id, a from rows5 where id &lt;= %1 order by id</s></sqls></datasource></form>")
        .arg(n);
}

// Form and file name are set before CreatePDF uses them. Each call overwrites the same grid.pdf,
// and parsing the form counts towards the time.
void CreatePdfOnce(int n)
{
    TPDFPrint p(gPg->Session.get());
    p.PDFXML = LoadXMLData(GridForm(n));
    p.PDFFileName = gPg->Home + QStringLiteral("/grid.pdf");
    p.CreatePDF();
}
// Carries the line count that a benchmark function can't take in its plain signature.
// CreatePdf4000 and CreatePdf2000 supply it and give each size a name for the ratio. Cost that
// grows in step with the lines brings that ratio near 2, quadratic cost near 4.
void CreatePdfOfLines(benchmark::State& state, int n)
{
    for (auto _ : state)
        CreatePdfOnce(n);
}
void CreatePdf4000(benchmark::State& state)
{
    CreatePdfOfLines(state, 4000);
}
void CreatePdf2000(benchmark::State& state)
{
    CreatePdfOfLines(state, 2000);
}

int main(int argc, char** argv)
{
    // A platform chosen by the caller is kept, and offscreen is just the default. This must happen
    // before the application object, which loads the platform plugin.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const Server pg = qvbench::FindServer("PG");
    // Returns 0, so a machine without a server does not count as a failure, and no benchmark gets
    // to run with gPg still null.
    if (!pg.Found) {
        qvbench::ReportMissingServers("bench_pdf");
        return 0;
    }
    // Declared after app and before the target is filled: the folder outlives gPg, which is reset
    // below, and is removed as main ends.
    QTemporaryDir home;
    qvbench::UseProgramFolder(home.path());
    gPg = std::make_unique<Target>(pg, home.path());
    // One untimed run of the larger form first, so that neither grid size pays what the first run
    // of the process loads and grows (faces, the PDF writer, the session's first statements, the
    // heap): the size measured first would otherwise carry it.
    CreatePdfOnce(4000);
    benchmark::RegisterBenchmark("DataSource", DataSource)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("DataSourceReference", DataSourceReference)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("ReportToPdf", ReportToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("ReportToPdfReference", ReportToPdfReference)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("CreatePdf2000", CreatePdf2000)->Unit(benchmark::kMillisecond)->Iterations(5);
    benchmark::RegisterBenchmark("CreatePdf4000", CreatePdf4000)->Unit(benchmark::kMillisecond)->Iterations(5);
    benchmark::RegisterBenchmark("TemplateStorage", TemplateStorage)->Unit(benchmark::kMillisecond)->Iterations(10);
    benchmark::RegisterBenchmark("TemplateStorageReference", TemplateStorageReference)->Unit(benchmark::kMillisecond)->Iterations(10);
    // The names are those passed to RegisterBenchmark. In each entry the first is divided by the
    // second, so the 4,000 lines come before the 2,000.
    const int rc = qvbench::RunWithRatios(argc, argv,
                                          {{"ExecuteDataSource / hand-written loop", "DataSource", "DataSourceReference"},
                                           {"report to PDF / QPdfWriter loop", "ReportToPdf", "ReportToPdfReference"},
                                           {"CreatePDF of 4,000 grid lines / 2,000", "CreatePdf4000", "CreatePdf2000"},
                                           {"WriteFastReport+ReadFastReport / zlib insert+select", "TemplateStorage",
                                            "TemplateStorageReference"}});
    // A global would otherwise be destroyed after app, with its database connections still open.
    gPg.reset();
    return rc;
}
