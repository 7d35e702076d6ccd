// The iview grid writer against a hand-written QPdfWriter loop that draws the same cells, rules
// and page texts in the same faces; and the writer at 20,000 rows against 10,000.

#include "BenchRatio.h"
#include "StringList.h"
#include "uDisplayTypes.h"
#include "uMarvexQuery.h"
#include "uPRComponents.h"
#include "uSaveAsPDF.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <memory>

namespace {

constexpr int kCols = 8, kWidth = 60, kRowHeight = 20;

struct Iview {
    TStringGridData grid;
    TStringList names, aligns;
    std::vector<std::unique_ptr<query::TColData>> cols;
    explicit Iview(int rows)
    {
        grid.SetColCount(kCols + 2);
        grid.SetRowCount(rows + 1);
        for (int k = 1; k <= kCols; ++k) {
            grid.SetColWidths(k, kWidth);
            grid.SetCells(k, 0, "Col" + QString::number(k));
            names.Add("c" + QString::number(k));
            aligns.Add(k % 2 ? "left" : "right");
            auto c = std::make_unique<query::TColData>();
            c->fontname = "Arial";
            cols.push_back(std::move(c));
        }
        for (int r = 1; r <= rows; ++r)
            for (int k = 1; k <= kCols; ++k)
                grid.SetCells(k, r, QString::number(r * 31 + k));
    }
};

// One file per process: two runs at once (or two worktrees) must not write each other's file.
QString OutFile(const char* name)
{
    return QDir::tempPath() + "/qvbench_render_" + name + "_" + QString::number(QCoreApplication::applicationPid())
           + ".pdf";
}

void WriteOnce(Iview& iv)
{
    TPDFSave p;
    p.iviewGrid = &iv.grid;
    p.colnames = &iv.names;
    p.alignmentlist = &iv.aligns;
    p.cols = &iv.cols;
    p.TotalRows = p.RemRows = iv.grid.RowCount();
    p.RowHeight = kRowHeight;
    p.icap = "Benchmark";
    p.PDFFileName = OutFile("writer");
    p.IviewtoPDF();
}

void Writer(benchmark::State& state, int rows)
{
    Iview iv(rows);
    for (auto _ : state)
        WriteOnce(iv);
    QFile::remove(OutFile("writer"));
}

void BM_IviewtoPDF_10000(benchmark::State& state)
{
    Writer(state, 10000);
}
void BM_IviewtoPDF_20000(benchmark::State& state)
{
    Writer(state, 20000);
}

// The same pages drawn directly: heading row on every page, 38 rows a page, the rules of each
// row, the caption on page 1 and a page text at the foot.
void BM_HandWrittenQPdfWriter_10000(benchmark::State& state)
{
    Iview iv(10000);
    const QFont mono = PdfFont("Courier New", 8, true), sans = PdfFont("Arial", 8), big = PdfFont("Arial", 12, true),
                foot = PdfFont("Arial", 10);
    for (auto _ : state) {
        QPdfWriter w(OutFile("hand"));
        w.setResolution(72);
        w.setPageSize(QPageSize(QSizeF(596, 892), QPageSize::Point));
        w.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter p(&w);
        const int perPage = 762 / kRowHeight;
        const int total = iv.grid.RowCount() - 1;
        const int pages = (total + perPage - 2) / (perPage - 1);
        int row = 1;
        for (int pg = 1; pg <= pages; ++pg) {
            if (pg > 1)
                w.newPage();
            if (pg == 1) {
                p.setFont(big);
                p.drawText(QRectF(32, 10, 532, 15), Qt::AlignHCenter, "Benchmark");
            }
            const double left = (596 - kCols * (kWidth + 3)) / 2;
            for (int r = 0; r < perPage && (r == 0 || row <= total); ++r) {
                const double y = 89 + r * kRowHeight;
                p.setPen(Qt::black);
                p.drawRect(QRectF(left, y, kCols * (kWidth + 3) - 1, 1));
                p.drawRect(QRectF(left, y, 1, kRowHeight + 1));
                for (int k = 1; k <= kCols; ++k) {
                    const double x = left + 1 + (k - 1) * (kWidth + 2 + 1);
                    p.setFont(r == 0 ? mono : sans);
                    p.drawText(QPointF(x, y + 9), r == 0 ? iv.grid.Cells(k, 0) : iv.grid.Cells(k, row));
                    p.drawRect(QRectF(x + kWidth + 1, y, 1, kRowHeight + 1));
                }
                p.setPen(Qt::white);
                p.drawRect(QRectF(left, y + kRowHeight, kCols * (kWidth + 3) - 1, 1));
                if (r > 0)
                    ++row;
            }
            p.setPen(Qt::black);
            p.setFont(foot);
            p.drawText(QPointF(298, 887), "Page " + QString::number(pg) + " / " + QString::number(pages));
        }
        p.end();
    }
    QFile::remove(OutFile("hand"));
}

BENCHMARK(BM_IviewtoPDF_10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_IviewtoPDF_20000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HandWrittenQPdfWriter_10000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    {
        // One untimed run at the larger size first, so that neither size pays what the first run
        // of the process loads and grows (faces, the PDF writer, the heap).
        Iview warm(20000);
        WriteOnce(warm);
        QFile::remove(OutFile("writer"));
    }
    return qvbench::RunWithRatios(argc, argv,
                                  {{"IviewtoPDF / hand-written QPdfWriter (10,000 rows)", "BM_IviewtoPDF_10000",
                                    "BM_HandWrittenQPdfWriter_10000"},
                                   {"IviewtoPDF 20,000 / 10,000 rows", "BM_IviewtoPDF_20000", "BM_IviewtoPDF_10000"}});
}
