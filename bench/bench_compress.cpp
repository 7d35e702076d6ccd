// TCompress against zlib's own one-shot calls on the same 200 MB of definition-like XML. Both
// sides produce a fresh output buffer per call, as any caller that keeps the result must: a
// reference writing into one buffer reused across iterations would measure page faults, not
// compression.

#include "BenchRatio.h"
#include "uCompress.h"

#include <QByteArray>
#include <zlib.h>

namespace {

// Built on the first call and kept, so all four benchmarks work on the same bytes.
const QByteArray& Data()
{
    static const QByteArray data = [] {
        QByteArray out;
        const qsizetype target = 200LL * 1024 * 1024;
        // The loop stops at the first whole record past the target, so the spare 4096 bytes take
        // that overshoot and the closing tag without a reallocation.
        out.reserve(target + 4096);
        out += "<root>";
        for (int i = 0; out.size() < target; ++i) {
            out += "<field cat=\"field\" name=\"fld";
            out += QByteArray::number(i);
            out += "\"><a1>Caption of field ";
            // The multiplier makes the caption numbers jump instead of counting along with the
            // name: record 3000 gets 111000 % 100003 = 10997.
            out += QByteArray::number(i * 37 % 100003);
            out += "</a1><a2>c</a2><a3>";
            out += QByteArray::number(i % 250);
            out += "</a3><a4>False</a4><a5>select name from qvusers where id = :id</a5></field>";
        }
        out += "</root>";
        return out;
    }();
    return data;
}

// The packed form comes from TCompress, and both inflate benchmarks read it.
const QByteArray& Packed()
{
    static const QByteArray p = TCompress::Compress(Data());
    return p;
}

void BM_TCompress_Compress(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(TCompress::Compress(Data()));
}

void BM_Zlib_Compress2(benchmark::State& state)
{
    const QByteArray& d = Data();
    for (auto _ : state) {
        // compressBound is the worst case, so compress2 can't run out of room. The 4 bytes in
        // front match the packed layout, where the zlib stream starts at offset 4.
        QByteArray out(qsizetype(compressBound(uLong(d.size()))) + 4, Qt::Uninitialized);
        // On entry this is the room available, and on return the compressed length.
        uLongf len = uLongf(out.size() - 4);
        compress2(reinterpret_cast<Bytef*>(out.data() + 4), &len, reinterpret_cast<const Bytef*>(d.constData()),
                  uLong(d.size()), Z_DEFAULT_COMPRESSION);
        benchmark::DoNotOptimize(len);
    }
}

void BM_TCompress_Decompress(benchmark::State& state)
{
    const QByteArray& p = Packed();
    for (auto _ : state)
        benchmark::DoNotOptimize(TCompress::Decompress(p));
}

void BM_Zlib_Uncompress(benchmark::State& state)
{
    const QByteArray& p = Packed();
    for (auto _ : state) {
        // zlib's one-shot call needs the full output size beforehand, and here it is known from
        // the input.
        QByteArray out(Data().size(), Qt::Uninitialized);
        uLongf len = uLongf(out.size());
        // Skips the 4 bytes that stand before the zlib stream.
        uncompress(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(p.constData() + 4),
                   uLong(p.size() - 4));
        benchmark::DoNotOptimize(len);
    }
}

} // namespace

BENCHMARK(BM_TCompress_Compress)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Zlib_Compress2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TCompress_Decompress)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Zlib_Uncompress)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    // Build the input before anything is timed.
    Packed();
    return qvbench::RunWithRatios(argc, argv,
                                  {{"TCompress/zlib compress ratio", "BM_TCompress_Compress", "BM_Zlib_Compress2"},
                                   {"TCompress/zlib inflate ratio", "BM_TCompress_Decompress", "BM_Zlib_Uncompress"}});
}
