// Files to the database: the peak resident memory of a process that stores one drop file, with a
// file of 8 MiB and of 128 MiB (QV_BENCH_FILESTODB_MB), on PostgreSQL and MariaDB. Printed: each
// peak, and the growth of the peak per byte of file between the two sizes. Goal: on PostgreSQL,
// where the file goes to the server piece by piece, at most 0.1 (the file is not held); on
// MariaDB, where it is bound as one value within max_allowed_packet, at most 3 (an earlier build
// took about eleven times the file). The table is the one FilesToDB makes (a binary column).

#include "BenchAppSession.h"
#include "BenchServers.h"

#include "uDoCoreAction.h"
#include "uInstallSettings.h"
#include "uQvProvider.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char* const kDb = "qvbenchfilestodb";

// One store in this process: the file of the drop folder under home. Answers the exit status.
int RunChild(const char* prefix, const QString& home)
{
    const qvbench::Server s = qvbench::FindServer(prefix);
    qvbench::UseProgramFolder(home);
    // The file was written just now: taken without a settle time.
    SetInstallSetting(QStringLiteral("FileSettleSeconds"), QStringLiteral("0"));
    std::unique_ptr<TDBManager> session = qvbench::OpenAppSession(home, s, QLatin1String(kDb), s.Pg());
    TQvProvider provider(session.get());
    TDoCoreAction engine(&provider);
    const TDoCoreAction::TFilesToDbOutcome out = engine.FilesToDB();
    if (out.Stored.size() != 1) {
        std::fprintf(stderr, "%s\n", qPrintable(out.Sentence()));
        return 1;
    }
    return 0;
}

std::map<std::string, double> gPeakMb;

void BM_Peak(benchmark::State& state, const char* prefix, int mb)
{
    const qvbench::Server s = qvbench::FindServer(prefix);
    if (!s.Found) {
        state.SkipWithError("no server");
        return;
    }
    QTemporaryDir home;
    const QString conn = QStringLiteral("bench_filestodb");
    qvbench::OpenFreshDatabase(s, conn, QLatin1String(kDb));
    // The larger file within MariaDB's packet for the run; the server's own size again after it.
    QString packet;
    if (!s.Pg()) {
        QSqlQuery q(QSqlDatabase::database(conn, false));
        if (q.exec(QStringLiteral("select @@global.max_allowed_packet")) && q.next())
            packet = q.value(0).toString();
        qvbench::Exec(conn, QStringLiteral("set global max_allowed_packet = 1073741824"));
    }
    QDir().mkpath(home.path() + QStringLiteral("/Qvp_FilesToDB"));
    {
        QFile f(home.path() + QStringLiteral("/Qvp_FilesToDB/file.bin"));
        f.open(QIODevice::WriteOnly);
        QByteArray piece(1 << 20, Qt::Uninitialized);
        for (int i = 0; i < piece.size(); ++i)
            piece[i] = char((i * 131) & 0xff);
        for (int i = 0; i < mb; ++i)
            f.write(piece);
    }
    const QByteArray folder = home.path().toLocal8Bit();
    for (auto _ : state) {
        const pid_t child = fork();
        if (child == 0) {
            execl("/proc/self/exe", "bench_filestodb", "--child", prefix, folder.constData(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status)
            || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the store failed");
            break;
        }
        const double peak = double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
        gPeakMb[std::string(prefix) + std::to_string(mb)] = peak;
        state.counters["peak_MB"] = peak;
    }
    if (!packet.isEmpty())
        qvbench::Exec(conn, QStringLiteral("set global max_allowed_packet = ") + QString::number(packet.toLongLong()));
    qvbench::DropFreshDatabase(s, conn, QLatin1String(kDb));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::string(argv[1]) == "--child")
        return RunChild(argv[2], QString::fromLocal8Bit(argv[3]));
    const int small = 8;
    const int large = qEnvironmentVariableIntValue("QV_BENCH_FILESTODB_MB") > small
                          ? qEnvironmentVariableIntValue("QV_BENCH_FILESTODB_MB")
                          : 128;
    for (const char* prefix : {"PG", "MY"})
        for (const int mb : {small, large})
            benchmark::RegisterBenchmark((std::string("FilesToDbPeak_") + prefix + "_" + std::to_string(mb)).c_str(),
                                         BM_Peak, prefix, mb)
                ->Iterations(1)
                ->Unit(benchmark::kSecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (const char* prefix : {"PG", "MY"}) {
        const auto a = gPeakMb.find(std::string(prefix) + std::to_string(small));
        const auto b = gPeakMb.find(std::string(prefix) + std::to_string(large));
        if (a != gPeakMb.end() && b != gPeakMb.end())
            std::printf("%s: peak growth per byte of file, %d MiB over %d MiB (goal at most %s): %.2f\n",
                        prefix, large, small, std::string(prefix) == "PG" ? "0.1" : "3",
                        (b->second - a->second) / double(large - small));
    }
    benchmark::Shutdown();
    return 0;
}
