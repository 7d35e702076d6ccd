// TDoDebug::Log against a hand-written open, append, close loop writing the same lines.

#include "BenchRatio.h"
#include "uDoDebug.h"

#include <QDir>
#include <QString>
#include <cstdio>

namespace {

constexpr int kLines = 100000;

QString Folder()
{
    // The folder is made on the first call only; later calls return the stored path. Both
    // benchmarks make their call before the timed loop.
    static const QString f = [] {
        const QString p = QDir::tempPath() + QStringLiteral("/qv-bench-log");
        QDir().mkpath(p);
        return p;
    }();
    return f;
}

QString Line(int i)
{
    return QStringLiteral("16/12/2026 10:00:00 :admin\\uXDS\\open - relation \"orders%1\" does not exist").arg(i);
}

void BM_TDoDebug_Log(benchmark::State& state)
{
    const QString file = Folder() + QStringLiteral("/log.txt");
    TDoDebug d;
    d.Qvp_logfname = file;
    for (auto _ : state) {
        // Each iteration starts without the file, so the appends begin at length zero. The removal
        // is timed, in both benchmarks alike.
        QFile::remove(file);
        for (int i = 0; i < kLines; ++i)
            d.Log(Line(i));
    }
}

void BM_HandWritten_Append(benchmark::State& state)
{
    const QString file = Folder() + QStringLiteral("/ref.txt");
    const QByteArray name = file.toLocal8Bit();
    for (auto _ : state) {
        QFile::remove(file);
        for (int i = 0; i < kLines; ++i) {
            const QByteArray line = Line(i).toLatin1() + "\r\n";
            // Binary append mode keeps the explicit CR LF as two bytes on every platform; text
            // mode on Windows would write CR CR LF.
            FILE* f = std::fopen(name.constData(), "ab");
            std::fwrite(line.constData(), 1, size_t(line.size()), f);
            std::fclose(f);
        }
    }
}

} // namespace

// Three fixed iterations write 3 * 100000 = 300000 lines per benchmark.
BENCHMARK(BM_TDoDebug_Log)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HandWritten_Append)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    return qvbench::RunWithRatios(argc, argv, {{"TDoDebug.Log/hand-written ratio", "BM_TDoDebug_Log", "BM_HandWritten_Append"}});
}
