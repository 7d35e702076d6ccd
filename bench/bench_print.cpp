// The page printer's layout pass of a long report with tables against a loop that measures the
// same words with QFontMetrics and writes the same spool lines; and 100,000 tagged lines through
// the text printer against a loop writing the same bytes.

#include "BenchRatio.h"
#include "Cp1252.h"
#include "UDosPrint.h"
#include "UPrintReport.h"
#include "UPrintTags.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPrinter>

#include <cstdio>
#include <memory>

namespace {

// Runs two pairs of benchmarks, each a printer class against a plain loop over the same input. The
// page printer and its reference share the lines of ReportLines and the one PDF printer of
// Printer, and the text printer's reference builds its lines by hand. Files go to one folder below
// the temp path, and the page count of the last layout run travels to main through gPages.
constexpr int kRows = 36000;      // about 500 pages of A4 at 300 dpi
constexpr int kDosLines = 100000;

QString Folder()
{
    // The lambda runs once, so the folder is made on the first call only. The path ends with a
    // slash because callers append bare file names.
    static const QString f = [] {
        const QString p = QDir::tempPath() + QStringLiteral("/qv-bench-print/");
        QDir().mkpath(p);
        return p;
    }();
    return f;
}

QPrinter& Printer()
{
    // Built once on the first call, which has to come after the application object exists.
    // SetProgramPrinter receives the raw pointer, so the printer is never deleted here.
    static QPrinter* p = [] {
        auto* pr = new QPrinter(QPrinter::HighResolution);
        pr->setOutputFormat(QPrinter::PdfFormat);
        pr->setOutputFileName(Folder() + QStringLiteral("bench.pdf"));
        pr->setPageSize(QPageSize(QPageSize::A4));
        pr->setResolution(300);
        SetProgramPrinter(pr);
        return pr;
    }();
    return *p;
}

QStringList ReportLines()
{
    QStringList l;
    l << QStringLiteral("{/THSTART TABLEWIDTH = 1800}")
      << QStringLiteral("{/TCOL WIDTH = 900; ALIGN = LEFT; VALUE = Item}{/TCOL WIDTH = 900; ALIGN = RIGHT; VALUE = Amount}{/TCOL}{/TCOLEND}{/THEND}")
      << QStringLiteral("{/TABLESTART}");
    // Row 2 reads "Item number 2" and "14.50", as the amount is seven times the row number.
    for (int i = 0; i < kRows; ++i)
        l << QStringLiteral("{/TRSTART}{/TD VALUE = Item number %1}{/TD VALUE = %2.50}{/TREND}").arg(i).arg(i * 7);
    l << QStringLiteral("{/REPORTEND}{/TABLEEND}") << QStringLiteral("{/ENDOFFILE}");
    return l;
}

// Stays 0 when a filter leaves the layout benchmark out.
int gPages = 0;

void BM_PrintReport_Layout(benchmark::State& state)
{
    // Called for its side effect: the program printer must be set before a report is laid out.
    Printer();
    const QStringList lines = ReportLines();
    for (auto _ : state) {
        // A new session and report for each iteration, so no lines or pages carry over from the
        // last one.
        TDBManager dbm;
        dbm.gf->StartPath = Folder();
        TPrintReport r(&dbm);
        r.row_height = 18;  // rows one text line high
        r.SetPreview(true);
        for (const QString& s : lines)
            r.PrintString(s);
        // Comes after the last line and before PageCount, so that the count covers the finished
        // spool.
        r.CompleteSpool();
        gPages = r.PageCount();
    }
}

void BM_PrintReport_Reference(benchmark::State& state)
{
    QPrinter& pr = Printer();
    const QStringList lines = ReportLines();
    QFont f(QStringLiteral("Tahoma"), 8);
    for (auto _ : state) {
        QFile out(Folder() + QStringLiteral("ref.txt"));
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        // Measures against the printer, so widths are in its 300 dpi units and not in those of the
        // screen.
        const QFontMetrics fm(f, &pr);
        qint64 width = 0;
        int n = 0;
        QStringList page;
        // Splitting at blanks leaves the tags attached: a table row gives nine pieces, the first
        // being "{/TRSTART}{/TD". Each is measured with the blank that split() took away.
        for (const QString& s : lines) {
            // The words of the cells and the captions, measured.
            for (const QString& w : s.split(u' '))
                width += fm.horizontalAdvance(w + u' ');
            page << PrintTags::SpoolLine(++n, s);
            // Writes in blocks of 70 lines. The report has 36,005 lines, so 514 blocks go out here
            // and the last 25 lines after the loop.
            if (page.size() >= 70) {
                out.write(PrintTags::EncodeLines(page));
                page.clear();
            }
        }
        out.write(PrintTags::EncodeLines(page));
        // Without this the compiler could drop the sum, and with it the measuring, as nothing else
        // reads width.
        benchmark::DoNotOptimize(width);
    }
}

void BM_DosPrint_Lines(benchmark::State& state)
{
    for (auto _ : state) {
        TDBManager dbm;
        dbm.gf->StartPath = Folder();
        TDosPrint p(&dbm);
        p.SetLinesPerPage(62);
        p.FileSavePath = Folder() + QStringLiteral("dos.txt");
        for (int i = 0; i < kDosLines; ++i)
            p.PrintString(QStringLiteral("Line {/BOLDSTART}%1{/BOLDEND} of the text").arg(i));
        // Starts only once all lines have been handed over.
        p.StartPrint();
    }
}

void BM_DosPrint_Reference(benchmark::State& state)
{
    const QString normal = TDosPrint::NormalPrefix();
    const QString bold = QString(QChar(27)) + QChar(69);
    // The file is opened and closed inside the iteration, so the final flush is timed too.
    for (auto _ : state) {
        QFile out(Folder() + QStringLiteral("dosref.txt"));
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        for (int i = 0; i < kDosLines; ++i) {
            // The normal prefix opens the line and returns after the number, which ends the bold
            // part.
            const QString line = normal + QStringLiteral("Line ") + bold + QString::number(i) + normal + QStringLiteral(" of the text");
            out.write(ToCp1252(line) + "\r\n");
        }
    }
}

}  // namespace

BENCHMARK(BM_PrintReport_Layout)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PrintReport_Reference)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DosPrint_Lines)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_DosPrint_Reference)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv)
{
    // Must be set before the application object, whose constructor picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int rc = qvbench::RunWithRatios(argc, argv,
                                          {{"layout pass / measuring loop", "BM_PrintReport_Layout", "BM_PrintReport_Reference"},
                                           {"text printer / writing loop", "BM_DosPrint_Lines", "BM_DosPrint_Reference"}});
    std::printf("pages laid out: %d\n", gPages);
    return rc;
}
