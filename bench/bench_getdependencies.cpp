// The dependency graph of a structure of 1,000 fields in 5 frames, with expressions and queries
// naming earlier fields, against constructing the same structure from its parsed definition.
// The graph loads the structure itself, so the reference is part of what is measured. Prints the
// ratio of the two mean times.

#include "BenchOfflineStore.h"
#include "BenchRatio.h"

#include "StringList.h"
#include "XmlDoc.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uGetDependencies.h"
#include "uQvProvider.h"
#include "uStructDef.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

QString gText;
IXMLDocument gDoc;
TQvProvider* gStore = nullptr;

// Every third field numeric; one in five computes from the two fields before it, one in seven
// selects with a marker and a parameter naming earlier fields, one in eleven is filled through
// the field before it.
QString MakeDefinition()
{
    QString out;
    out.reserve(1 << 21);
    out += QStringLiteral("<sdeps name=\"sdeps\" caption=\"Deps\"><sdeps cat=\"tstruct\"><a1>sdeps</a1><a2>Deps</a2>"
                          "</sdeps>");
    int n = 0;
    for (int frame = 1; frame <= 5; ++frame) {
        const QString fn = QString::number(frame);
        out += QStringLiteral("<dc%1 cat=\"dc\"><a2>Frame %1</a2><a3>%1</a3><a5>tbl%1</a5><a6>%2</a6><a7>True</a7></dc%1>")
                   .arg(fn, frame == 1 ? QStringLiteral("False") : QStringLiteral("True"));
        for (int i = 0; i < 200; ++i, ++n) {
            const QString name = QStringLiteral("fld") + QString::number(n);
            const QString prev = QStringLiteral("fld") + QString::number(n - 1);
            const QString prev2 = QStringLiteral("fld") + QString::number(n - 2);
            QString inner;
            QString details;
            QString mode = QStringLiteral("accept");
            if (n >= 2 && n % 5 == 0)
                inner += QStringLiteral("<a13>") + prev + QStringLiteral(" + ") + prev2 + QStringLiteral("</a13>");
            if (n >= 2 && n % 7 == 0) {
                mode = QStringLiteral("select");
                details += QStringLiteral("<a22><l>select code from party where kind = {") + prev
                           + QStringLiteral("}</l><l>and region = :") + prev2 + QStringLiteral("</l></a22>");
            } else if (n >= 1 && n % 11 == 0) {
                mode = QStringLiteral("fill");
                details += QStringLiteral("<a27>") + prev + QStringLiteral("</a27>");
            }
            out += QStringLiteral("<%1 cat=\"field\"><a1>%1</a1><a2>Field %2</a2><a3>%3</a3><a4>20</a4><a5>0</a5>"
                                  "<a6>%4</a6><a7>%5</a7><a9>True</a9><a12>True</a12>%6</%1>")
                       .arg(name, QString::number(n),
                            n % 3 == 0 ? QStringLiteral("Numeric") : QStringLiteral("Character"), mode, details, inner);
        }
    }
    out += QStringLiteral("</sdeps>");
    return out;
}

void BM_GetDependencies(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        IXMLDocument doc = LoadXMLData(gText); // the run annotates its document
        state.ResumeTiming();
        TGetDependencies d(gStore, QStringLiteral("sdeps"), doc);
        d.GetDependencies();
        benchmark::DoNotOptimize(d.FldsList().size());
    }
}

void BM_ConstructStructure(benchmark::State& state)
{
    for (auto _ : state) {
        TStructDef s(gStore, QStringLiteral("sdeps"), QString(), QString(), gDoc);
        benchmark::DoNotOptimize(s.flds.size());
    }
}

BENCHMARK(BM_GetDependencies)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ConstructStructure)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

int main(int argc, char** argv)
{
    // The session is described but never opened; the mobile web-service flag keeps the version
    // row from being asked for, so nothing reaches a server and the whole web-service pass runs.
    qvbench::TOfflineStore offline;
    offline.Session->gf->MobileWSFlag = true;
    offline.Session->gf->AppVars = std::make_unique<TStringList>();
    gStore = offline.Store.get();

    gText = MakeDefinition();
    gDoc = LoadXMLData(gText);
    {
        IXMLDocument doc = LoadXMLData(gText);
        TGetDependencies check(gStore, QStringLiteral("sdeps"), doc);
        check.GetDependencies();
        if (check.FldsList().size() != 1000 || check.FldsList()[995]->PList.IsEmpty()) {
            std::fprintf(stderr, "the definition gives %zu fields, field 995 without parents\n", check.FldsList().size());
            return 1;
        }
    }
    const int rc = qvbench::RunWithRatios(
        argc, argv, {{"dependency graph / structure construction", "BM_GetDependencies", "BM_ConstructStructure"}});
    gDoc.reset();
    return rc;
}
