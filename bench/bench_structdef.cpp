// Constructing a structure of 500 fields in 5 frames from a parsed definition document (no value
// lists, no probe of the primary table) against parsing the same definition's text with the XML
// layer alone. Prints the ratio of the two mean times.

#include "BenchDefinition.h"
#include "BenchOfflineStore.h"
#include "BenchRatio.h"

#include "XmlDoc.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uQvProvider.h"
#include "uStructDef.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

QString gText;
IXMLDocument gDoc;
TQvProvider* gStore = nullptr;

void BM_ConstructStructure(benchmark::State& state)
{
    for (auto _ : state) {
        TStructDef s(gStore, QStringLiteral("sbench"), QString(), QString(), gDoc);
        benchmark::DoNotOptimize(s.flds.size());
    }
}

void BM_ParseDefinition(benchmark::State& state)
{
    for (auto _ : state) {
        IXMLDocument doc = LoadXMLData(gText);
        benchmark::DoNotOptimize(doc->DocumentElement());
    }
}

BENCHMARK(BM_ConstructStructure)->Unit(benchmark::kMillisecond)->Iterations(1000);
BENCHMARK(BM_ParseDefinition)->Unit(benchmark::kMillisecond)->Iterations(1000);

} // namespace

int main(int argc, char** argv)
{
    // The session is described but never opened: the structure's datasets are made on it, and
    // nothing reaches a server.
    qvbench::TOfflineStore offline;
    gStore = offline.Store.get();

    gText = MakeDefinition();
    gDoc = LoadXMLData(gText);
    {
        TStructDef check(gStore, QStringLiteral("sbench"), QString(), QString(), gDoc);
        if (check.flds.size() != 500 || check.frames.size() != 5) {
            std::fprintf(stderr, "the definition loads %zu fields in %zu frames\n", check.flds.size(),
                         check.frames.size());
            return 1;
        }
    }
    const int rc = qvbench::RunWithRatios(
        argc, argv, {{"structure construction / definition parse", "BM_ConstructStructure", "BM_ParseDefinition"}});
    gDoc.reset();
    return rc;
}
