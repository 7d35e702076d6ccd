// The definition comparison: two 500-field structures compared property by property, the
// element comparisons included, against loading the two versions alone (the loads the
// comparison needs anyway); and the comparison workbook of 100,000 detail rows against
// libxlsxwriter writing the same cells and formats in a bare loop. Prints both ratios, and how
// the cost per field grows when the structures have ten times the fields (5,000): of loading,
// of loading and comparing, and of the comparison of two loaded versions alone.

#include "BenchDefinition.h"
#include "BenchOfflineStore.h"
#include "BenchRatio.h"

#include "XmlDoc.h"
#include "uCompareWorkbook.h"
#include "uImportDiff_Compare.h"
#include "uMDMap.h"
#include "uProvideLink.h"
#include "uStructDef.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cstdio>
#include <memory>

namespace {

// The two versions at the bench's size and at ten times it.
constexpr int kFieldsPerFrame = 100;
// The factor is used twice: it sizes the large versions (100 * 10 = 1,000 fields per frame) and it
// is handed to the growth ratios in main, so both must come from this one constant.
constexpr int kGrowth = 10;
// Parsed once by main before any benchmark runs, so the cost of parsing the XML stays out of every
// timing. main also releases them before it returns.
IXMLDocument gOld, gNew, gOldLarge, gNewLarge;
// Borrowed from the offline store that lives in main, so it is usable only while main runs.
TQvProvider* gStore = nullptr;
// Both workbook benchmarks read these same rows and neither changes them, which keeps the written
// cells equal.
std::vector<TCompareRow> gRows;
QString gFolder;

// Returns how many details the comparison reported. The count gives the callers a result that
// depends on the work done, which they pass to DoNotOptimize so the compiler can't drop it.
int Compare(TStructDef& n, TStructDef& o)
{
    // Both lists stay empty and each is passed for both versions, so the comparison starts with no
    // entries of either kind to match.
    std::vector<std::unique_ptr<TDef>> defs;
    std::vector<std::unique_ptr<TStoreDataRec>> maps;
    TDefinitionCompare c;
    int details = 0;
    // The sinks only count, so no rows are built here and the cost of formatting them is not part
    // of the figure. They capture a local by reference, which holds because the comparer is local
    // too.
    c.Sink.UnModified = [&](const QString&, const QString&, const QString&, const QString&) { ++details; };
    c.Sink.Modified = [&](const QString&, const QString&, const QString&, const QString&, const QString&) {
        ++details;
    };
    // The new version goes first and the old one second, in this call and in the next.
    c.CompareTStructProps(&n, &o, QStringLiteral("TStruct"), n.Transid);
    c.CompareElements(&n, &o, defs, defs, maps, maps);
    return details;
}

// The structures are built and destroyed inside the loop, so the time covers two loads, one
// comparison and the freeing of both.
void LoadAndCompare(benchmark::State& state, const IXMLDocument& oldDoc, const IXMLDocument& newDoc)
{
    for (auto _ : state) {
        TStructDef o(gStore, QStringLiteral("sbench"), QString(), QString(), oldDoc);
        TStructDef n(gStore, QStringLiteral("sbench"), QString(), QString(), newDoc);
        benchmark::DoNotOptimize(Compare(n, o));
    }
}

// This is the loop of LoadAndCompare without the comparison. The constructor arguments must stay
// the same in both, or the ratio would measure more than the comparison.
void LoadOnly(benchmark::State& state, const IXMLDocument& oldDoc, const IXMLDocument& newDoc)
{
    for (auto _ : state) {
        TStructDef o(gStore, QStringLiteral("sbench"), QString(), QString(), oldDoc);
        TStructDef n(gStore, QStringLiteral("sbench"), QString(), QString(), newDoc);
        benchmark::DoNotOptimize(n.flds.size() + o.flds.size());
    }
}

// The comparison of two versions loaded once, before the timing.
void CompareLoaded(benchmark::State& state, const IXMLDocument& oldDoc, const IXMLDocument& newDoc)
{
    // Built ahead of the loop because timing starts when the loop does. Each iteration then
    // compares the same two objects, so the figure relies on a comparison leaving them as they
    // were.
    TStructDef o(gStore, QStringLiteral("sbench"), QString(), QString(), oldDoc);
    TStructDef n(gStore, QStringLiteral("sbench"), QString(), QString(), newDoc);
    for (auto _ : state)
        benchmark::DoNotOptimize(Compare(n, o));
}

// The wrappers bind the documents, since a registered function takes only the state. Their names
// appear again as strings in the ratio list of main and must be renamed together with it.
void BM_LoadAndCompare(benchmark::State& state) { LoadAndCompare(state, gOld, gNew); }
void BM_LoadOnly(benchmark::State& state) { LoadOnly(state, gOld, gNew); }
void BM_CompareOnly(benchmark::State& state) { CompareLoaded(state, gOld, gNew); }
void BM_LoadAndCompareLarge(benchmark::State& state) { LoadAndCompare(state, gOldLarge, gNewLarge); }
void BM_LoadOnlyLarge(benchmark::State& state) { LoadOnly(state, gOldLarge, gNewLarge); }
void BM_CompareOnlyLarge(benchmark::State& state) { CompareLoaded(state, gOldLarge, gNewLarge); }

void BM_CompareWorkbook(benchmark::State& state)
{
    const QString file = gFolder + QStringLiteral("/comparestructures.xlsx");
    for (auto _ : state)
        WriteCompareWorkbook(file, gRows);
}

// The same cells and formats written straight through libxlsxwriter.
void BM_BareWorkbook(benchmark::State& state)
{
    // libxlsxwriter takes a narrow file name, so the path is encoded for the file system. The byte
    // array stays outside the loop because the raw pointer is used in every iteration.
    const QByteArray file = QFile::encodeName(gFolder + QStringLiteral("/bare.xlsx"));
    for (auto _ : state) {
        lxw_workbook_options options{};
        // In this mode a row is flushed once a later row is begun, so the cells below have to be
        // written in row order.
        options.constant_memory = LXW_TRUE;
        lxw_workbook* wb = workbook_new_opt(file.constData(), &options);
        lxw_worksheet* ws = workbook_add_worksheet(wb, "Sheet1");
        // The workbook owns the formats and frees them when it is closed, so they are made anew
        // for each workbook and never freed here.
        const auto format = [&](double size, bool bold, lxw_color_t fill) {
            lxw_format* f = workbook_add_format(wb);
            format_set_font_name(f, "Calibri");
            format_set_font_size(f, size);
            format_set_font_color(f, 0);
            if (bold)
                format_set_bold(f);
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, fill);
            return f;
        };
        lxw_format* plain = format(8, false, 0xFFFFFF);
        lxw_format* heading = format(9, true, 0xFFFFFF);
        lxw_format* yellow = format(8, false, 0xFFFF00);
        // Widths, headings and cells are three parallel arrays: index 5, for example, is 40 wide,
        // headed "Old Value" and filled from OldValue. A new column has to go into all three and
        // into the loop bounds.
        const double widths[7] = {15, 20, 15, 15, 20, 40, 40};
        for (int c = 0; c < 7; ++c)
            worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), widths[c], plain);
        const char* headings[7] = {"Transid", "Name", "Type", "Status", "Property", "Old Value", "New Value"};
        for (int c = 0; c < 7; ++c)
            worksheet_write_string(ws, 0, lxw_col_t(c), headings[c], heading);
        // Row 0 holds the headings, so the 100,000 details take rows 1 to 100,000, well within the
        // 1,048,576 rows of an xlsx sheet.
        lxw_row_t row = 1;
        for (const TCompareRow& r : gRows) {
            // Pointers avoid copying seven strings per row, which would add cost to the reference.
            const QString* cells[7] = {&r.Transid, &r.Name, &r.Type, &r.Status, &r.Property, &r.OldValue, &r.NewValue};
            // main fills in only Modified rows, so with the present data each detail row comes out
            // yellow.
            lxw_format* f = r.Kind == TCompareRowKind::Modified ? yellow : plain;
            for (int c = 0; c < 7; ++c)
                worksheet_write_string(ws, row, lxw_col_t(c), cells[c]->toUtf8().constData(), f);
            ++row;
        }
        // Closing assembles the file and frees the workbook with its sheet and formats, so it has
        // to stay inside the timed loop.
        workbook_close(wb);
    }
}

// Google Benchmark reports the time per iteration, so the two sides of a ratio may run a different
// number of times, as the large ones do with 5 and 40.
BENCHMARK(BM_LoadAndCompare)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_LoadOnly)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_CompareOnly)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_LoadAndCompareLarge)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadOnlyLarge)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_CompareOnlyLarge)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CompareWorkbook)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BareWorkbook)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // Declared first so that it outlives the documents and structures that are used through
    // gStore.
    qvbench::TOfflineStore offline;
    gStore = offline.Store.get();
    // The imported version: every tenth field one character wider, so details of both kinds occur.
    const auto versions = [](int fieldsPerFrame, IXMLDocument& oldDoc, IXMLDocument& newDoc) {
        const QString text = MakeDefinition(fieldsPerFrame);
        oldDoc = LoadXMLData(text);
        QString changed = text;
        // This is a literal text match on a copy, so the old version keeps its 20. If the
        // generator wrote these tags differently, nothing would be replaced and both versions
        // would be equal.
        changed.replace(QStringLiteral("<a4>20</a4><a5>0</a5>"), QStringLiteral("<a4>21</a4><a5>0</a5>"));
        newDoc = LoadXMLData(changed);
    };
    versions(kFieldsPerFrame, gOld, gNew);
    versions(kFieldsPerFrame * kGrowth, gOldLarge, gNewLarge);

    // The folder and both workbooks in it are removed when main ends, after the benchmarks have
    // run.
    QTemporaryDir dir;
    gFolder = dir.path();
    gRows.reserve(100000);
    // Names repeat after 500 rows while the values do not: row 501 is fld1 with "Field 501" and
    // "Field caption 501".
    for (int i = 0; i < 100000; ++i)
        gRows.push_back(DetailCompareRow(TCompareRowKind::Modified, QStringLiteral("sbench"),
                                         QStringLiteral("fld") + QString::number(i % 500), QStringLiteral("InputField"),
                                         QStringLiteral("Caption"), QStringLiteral("Field ") + QString::number(i),
                                         QStringLiteral("Field caption ") + QString::number(i)));
    const int rc = qvbench::RunWithRatios(argc, argv,
                                          {{"load and compare / load", "BM_LoadAndCompare", "BM_LoadOnly"},
                                           {"comparison workbook / bare libxlsxwriter", "BM_CompareWorkbook",
                                            "BM_BareWorkbook"},
                                           {"growth per field, 5,000 / 500 fields: load and compare (at most 1.2)",
                                            "BM_LoadAndCompareLarge", "BM_LoadAndCompare", double(kGrowth)},
                                           {"growth per field, 5,000 / 500 fields: load (at most 1.2)",
                                            "BM_LoadOnlyLarge", "BM_LoadOnly", double(kGrowth)},
                                           {"growth per field, 5,000 / 500 fields: compare of loaded versions (at most 1.2)",
                                            "BM_CompareOnlyLarge", "BM_CompareOnly", double(kGrowth)}});
    // Released here, while the offline store still exists, and not during the destruction of
    // globals after main.
    gOld.reset();
    gNew.reset();
    gOldLarge.reset();
    gNewLarge.reset();
    return rc;
}
