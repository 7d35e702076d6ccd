// The rapid save of 10,000 grid rows by 20 fields (rows that exist, so each becomes an update)
// into QueryStrList, against a hand-written loop building the same statement texts from the same
// values. Prints the ratio of the two mean times.

#include "BenchOfflineStore.h"
#include "BenchRatio.h"

#include "StringList.h"
#include "XmlDoc.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uQvProvider.h"
#include "uStructDef.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

// Both sides and the statement count check in main take their sizes from these two constants, so
// changing one rescales the whole comparison.
constexpr int kRows = 10000;
constexpr int kFields = 20;

// Borrowed pointer: main owns the object and sets this before the benchmarks run, because the
// registered functions receive only a benchmark::State. It dangles once main resets its
// unique_ptr.
TStructDef* gStruct = nullptr;
std::vector<QString> gValues; // row-major: kRows * kFields

// Field order matters here: docno comes first and f0 to f19 follow, and Fill relies on that by
// reaching f(i) as flds[1 + i].
QString MakeDefinition()
{
    QString out = QStringLiteral("<sbench name=\"sbench\"><sbench cat=\"tstruct\"><a1>sbench</a1></sbench>"
                                 "<dc1 cat=\"dc\"><a3>1</a3><a5>hdr</a5></dc1>"
                                 "<docno cat=\"field\"><a1>docno</a1><a3>Character</a3><a4>10</a4><a5>0</a5><a12>True</a12></docno>"
                                 "<dc2 cat=\"dc\"><a3>2</a3><a5>lines</a5><a6>True</a6></dc2>");
    for (int i = 0; i < kFields; ++i) {
        const QString name = QStringLiteral("f") + QString::number(i);
        out += QStringLiteral("<%1 cat=\"field\"><a1>%1</a1><a3>Character</a3><a4>20</a4><a5>0</a5><a12>True</a12></%1>").arg(name);
    }
    return out + QStringLiteral("</sbench>");
}

// The ids are too large for 32 bits but still exact in a double: row 1 gives 1000000000001.
double RecordIdOf(int row)
{
    return 1000000000000.0 + row;
}

void Fill(TStructDef& s)
{
    s.ClearList();
    pFld docno = s.GetField(QStringLiteral("docno"));
    docno->RecId = 1;
    s.SetFieldValue(docno, 1, QStringLiteral("D1"), QString(), 0, 0, 0);
    // Rows count from 1 here while gValues counts from 0, hence r - 1. Row 2, field 3 reads
    // gValues[23] and writes to flds[4].
    for (int r = 1; r <= kRows; ++r)
        for (int i = 0; i < kFields; ++i)
            s.SetFieldValue(s.flds[size_t(1 + i)].get(), r, gValues[size_t((r - 1) * kFields + i)], QString(), 0, 0,
                            RecordIdOf(r));
}

void BM_RapidSaveRow(benchmark::State& state)
{
    for (auto _ : state) {
        // Emptying the list happens with the clock stopped, so releasing the previous iteration's
        // texts is not charged to the save.
        state.PauseTiming();
        gStruct->QueryStrList->Clear();
        state.ResumeTiming();
        gStruct->RapidSaveRow();
        benchmark::DoNotOptimize(gStruct->QueryStrList->Count());
    }
}

void BM_HandWrittenTexts(benchmark::State& state)
{
    for (auto _ : state) {
        TStringList out;
        out.Add(QStringLiteral("update hdr set sourceid=0,docno='D1' where hdrid=1"));
        for (int r = 1; r <= kRows; ++r) {
            QString q = QStringLiteral("update lines set linesrow=") + QString::number(r);
            for (int i = 0; i < kFields; ++i) {
                QString v = gValues[size_t((r - 1) * kFields + i)];
                // The generated values contain no quotes, so this changes nothing in the text, but
                // it keeps the cost of scanning for them in the measured loop.
                v.replace(QLatin1Char('\''), QStringLiteral("''"));
                q += QStringLiteral(",f") + QString::number(i) + QStringLiteral("='") + v + QLatin1Char('\'');
            }
            // The cast to qint64 makes the id print as plain digits; QString::number on a double
            // would default to six significant digits and give 1e+12.
            q += QStringLiteral(" where linesid=") + QString::number(qint64(RecordIdOf(r)));
            out.Add(q);
        }
        benchmark::DoNotOptimize(out.Count());
    }
}

// The function names double as the lookup names passed to RunWithRatios in main, so rename them
// together.
BENCHMARK(BM_RapidSaveRow)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_HandWrittenTexts)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    // The session is described but never opened: no statement is run by the save.
    qvbench::TOfflineStore offline;
    offline.Session->gf->MaxRecid = 15;
    TQvProvider* store = offline.Store.get();
    IXMLDocument doc = LoadXMLData(MakeDefinition());
    auto s = std::make_unique<TStructDef>(store, QStringLiteral("sbench"), QString(), QString(), doc);
    s->PrimaryTable = QStringLiteral("hdr");
    gStruct = s.get();
    gValues.reserve(size_t(kRows * kFields));
    for (int r = 0; r < kRows; ++r)
        for (int i = 0; i < kFields; ++i)
            gValues.push_back(QStringLiteral("value ") + QString::number(r) + QLatin1Char('.') + QString::number(i));
    // gValues must be complete by now, since Fill indexes it without checking bounds.
    Fill(*s);

    // The two sides must build the same texts.
    s->RapidSaveRow();
    // One header update plus one per grid row makes 10,001 statements; any other count ends the
    // run before timing starts.
    if (s->QueryStrList->Count() != kRows + 1) {
        std::fprintf(stderr, "the save wrote %d statements\n", s->QueryStrList->Count());
        return 1;
    }
    const int rc = qvbench::RunWithRatios(
        argc, argv, {{"rapid save / hand-written statement texts", "BM_RapidSaveRow", "BM_HandWrittenTexts"}});
    // The structure is released while the document and the offline store it was built from are
    // still alive.
    s.reset();
    doc.reset();
    return rc;
}
