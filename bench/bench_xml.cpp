// Loading a large definition-like document through the XML layer against plain pugixml on the
// same file. The layer's load is its full LoadFromFile (file read, encoding check, parse with
// comments, instructions and declaration kept); the reference is pugixml's load_file with its
// defaults. Prints the ratio of the two mean times.

#include "XmlDoc.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Set by main before the benchmarks run; both loaders read this same file.
QString gPath;

// About 5 MB: a root holding a few thousand field elements, each with a `cat` attribute and
// 20..60 property children a1..a60 with short texts; every tenth carries a nested dependents list.
QByteArray MakeDocument()
{
    QByteArray out;
    // 6 << 20 is 6,291,456 bytes, more than the 5,000,000 at which the loop stops plus one
    // element, so the buffer need not grow.
    out.reserve(6 << 20);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<root name=\"bench\" caption=\"Bench\">\r\n";
    // A fixed seed gives the same document in each run, which keeps timings comparable. The
    // unsigned arithmetic wraps by definition, and the shift and mask yield values from 0 to
    // 32767.
    unsigned seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    int i = 0;
    // The size is tested between elements, so the last one is always complete and the text passes
    // the limit by less than one element.
    while (out.size() < 5 * 1000 * 1000) {
        const QByteArray name = "field" + QByteArray::number(i);
        out += "  <" + name + " cat=\"" + (i % 17 == 0 ? "dc" : "field") + "\">\r\n";
        // The remainder is 0 to 40, hence 20 to 60 properties.
        const int props = 20 + int(next() % 41);
        for (int a = 1; a <= props; ++a) {
            const QByteArray tag = "a" + QByteArray::number(a);
            // Besides the last property of each tenth element, a58 becomes a list wherever an
            // element is long enough to have one. Field 10 with 25 properties gets its list in
            // a25.
            if (a == 58 || (a == props && i % 10 == 0)) {
                out += "    <" + tag + ">\r\n";
                for (int k = 0; k < 3; ++k)
                    out += "      <s>dep" + QByteArray::number(next() % 500) + "</s>\r\n";
                out += "    </" + tag + ">\r\n";
                continue;
            }
            switch (next() % 4) {
            case 0:
                out += "    <" + tag + ">True</" + tag + ">\r\n";
                break;
            case 1:
                out += "    <" + tag + "/>\r\n";
                break;
            case 2:
                out += "    <" + tag + ">" + QByteArray::number(next()) + "</" + tag + ">\r\n";
                break;
            default:
                // The escaped character gives the parsers an entity to decode.
                out += "    <" + tag + ">select name from t" + QByteArray::number(next() % 90) + " where x &lt; 3</"
                       + tag + ">\r\n";
                break;
            }
        }
        out += "  </" + name + ">\r\n";
        ++i;
    }
    out += "</root>\r\n";
    return out;
}

void BM_LayerLoad(benchmark::State& state)
{
    // The document is created and destroyed inside the loop, here and in the pugixml case, so
    // freeing the tree counts in both times.
    for (auto _ : state) {
        TXMLDocument doc;
        doc.LoadFromFile(gPath);
        benchmark::DoNotOptimize(doc.DocumentElement());
    }
    state.SetBytesProcessed(state.iterations() * QFile(gPath).size());
}

void BM_PugixmlLoad(benchmark::State& state)
{
    const QByteArray path = QFile::encodeName(gPath);
    for (auto _ : state) {
        pugi::xml_document doc;
        const pugi::xml_parse_result r = doc.load_file(path.constData());
        // A run marked as failed is left out by the reporter and cannot distort the mean.
        if (!r)
            state.SkipWithError(r.description());
        benchmark::DoNotOptimize(doc.document_element());
    }
    state.SetBytesProcessed(state.iterations() * QFile(gPath).size());
}

// The function's name is also the key main passes to Mean. The single repetitions must be
// reported, not just their aggregates, because the reporter collects from them.
BENCHMARK(BM_LayerLoad)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(false);
BENCHMARK(BM_PugixmlLoad)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(false);

// Keeps the per-iteration real time of every repetition, by benchmark family.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Aggregate rows are skipped, or the means would be counted as further samples. The
        // accumulated time covers all iterations of a run: 0.5 s over 10 iterations is stored as
        // 0.05 s.
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred && r.iterations > 0)
                Times[r.run_name.function_name].push_back(r.real_accumulated_time / double(r.iterations));
        ConsoleReporter::ReportRuns(runs);
    }

    // Each repetition weighs the same, whatever its iteration count. Zero stands for no
    // measurement, for example when a filter left the benchmark out.
    double Mean(const std::string& name) const
    {
        const auto it = Times.find(name);
        if (it == Times.end() || it->second.empty())
            return 0;
        double sum = 0;
        for (double t : it->second)
            sum += t;
        return sum / double(it->second.size());
    }

    std::map<std::string, std::vector<double>> Times;
};

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    gPath = dir.filePath(QStringLiteral("definition.xml"));
    {
        // The inner block closes the file, and so flushes it, before its size is read and the
        // loaders open it.
        QFile f(gPath);
        if (!f.open(QIODevice::WriteOnly) || f.write(MakeDocument()) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(gPath));
            return 1;
        }
    }
    std::printf("document: %.2f MB\n", double(QFile(gPath).size()) / 1e6);

    // Initialize removes the options it knows from argv; whatever is left counts as unrecognized
    // and ends the program.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double layer = reporter.Mean("BM_LayerLoad");
    const double pugi = reporter.Mean("BM_PugixmlLoad");
    if (layer > 0 && pugi > 0)
        std::printf("layer/pugixml load ratio: %.2f\n", layer / pugi);
    else
        std::printf("layer/pugixml load ratio: not measured\n");
    return 0;
}
