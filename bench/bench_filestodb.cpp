// Files to the database: the peak resident memory of a process that stores one drop file, with a
// file of 8 MiB and of 128 MiB (QV_BENCH_FILESTODB_MB), on PostgreSQL and MariaDB. Printed: each
// peak, and the growth of the peak per byte of file between the two sizes. Goal: on PostgreSQL,
// where the file goes to the server piece by piece, at most 0.1 (the file is not held); on
// MariaDB, where it is bound as one value within max_allowed_packet, at most 3 (an earlier build
// took about eleven times the file). The table is the one FilesToDB makes (a binary column).
//
// And the time per stored file of 300 small drop files with 10 and with 10,000 other files in the
// program folder, on both servers. Printed: the time per file with 10,000 over that with 10. Goal:
// at most 1.5 (the check of each file against the program's private files lists the folder once,
// not once per file; an earlier build took about fourteen times as long with 10,000).
//
// And the time per stored file with 100,000 rows that earlier runs stored in qvp_files over that
// with none, both timed in one session, the rows added between the two, on both servers. Goal: at most 1.2 (each file's row is found by its mark through
// the table's index; without it every look-up read the whole table, 3.3 times as long with
// 100,000 rows on PostgreSQL). On PostgreSQL also the statements the server ran for the session
// per stored file, read from its log (QV_TEST_PG_LOG): goal at most 8. Each is one round trip
// but the COPY, whose data and end are one more (printed apart).

#include "BenchAppSession.h"
#include "BenchPgLog.h"
#include "BenchServers.h"

#include "uDoCoreAction.h"
#include "uInstallSettings.h"
#include "uQvProvider.h"
#include "uXDS.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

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
std::map<std::string, double> gMsPerFile;
std::map<std::string, double> gStatementsPerFile, gCopiesPerFile;
// The time per file of a case with earlier rows, timed in its own session before they were added.
std::map<std::string, double> gPairedNone;

constexpr int kDropFiles = 300;
constexpr int kEarlierRows = 100000;
constexpr int kRounds = 3;

std::string PerFileKey(const char* prefix, int entries, int rows)
{
    return std::string(prefix) + "/" + std::to_string(entries) + "/" + std::to_string(rows);
}

QString SessionValue(TDBManager& session, const QString& sql)
{
    std::unique_ptr<TXDS> x(session.GetXDS(nullptr));
    x->SetSqlText(sql);
    x->open();
    const QString v = x->eof() ? QString() : x->fieldbyname(QStringLiteral("v"))->AsString();
    x->close();
    return v;
}

// rows rows as earlier runs leave them in the table FilesToDB made: stored, their Status empty.
void AddEarlierRows(const qvbench::Server& s, const QString& conn, int rows)
{
    if (rows <= 0)
        return;
    if (s.Pg()) {
        qvbench::Exec(conn, QStringLiteral("insert into qvp_files (filename, storedon, filecontent, blobno, status) "
                                           "select 'earlier' || g || '.txt', localtimestamp, convert_to('earlier row ' "
                                           "|| g, 'UTF8'), 1, '' from generate_series(1, %1) g")
                                .arg(rows));
        // Vacuumed now, so that the server's own vacuum of the new rows does not run beside the
        // timing.
        qvbench::Exec(conn, QStringLiteral("vacuum analyze qvp_files"));
    } else {
        qvbench::Exec(conn, QStringLiteral("set session max_recursive_iterations = %1").arg(rows + 1));
        qvbench::Exec(conn, QStringLiteral("insert into qvp_files (filename, storedon, filecontent, blobno, status) "
                                           "with recursive g(n) as (select 1 union all select n + 1 from g where n < "
                                           "%1) select concat('earlier', n, '.txt'), now(), concat('earlier row ', "
                                           "n), 1, '' from g")
                                .arg(rows));
        qvbench::Exec(conn, QStringLiteral("analyze table qvp_files"));
    }
}

// FilesToDB over kDropFiles small files with entries other files in the program folder and rows
// rows stored before in qvp_files, timed in this process once the folder has settled (as an
// installation's folder has: the listing of a folder changed in the last two seconds is not
// kept). The files are taken without a settle time, as they were written just now; the fastest
// of kRounds runs counts.
void BM_PerFile(benchmark::State& state, const char* prefix, int entries, int rows)
{
    const qvbench::Server s = qvbench::FindServer(prefix);
    if (!s.Found) {
        state.SkipWithError("no server");
        return;
    }
    QTemporaryDir home;
    const QString conn = QStringLiteral("bench_filestodb_per_file");
    qvbench::OpenFreshDatabase(s, conn, QLatin1String(kDb));
    for (int i = 0; i < entries; ++i) {
        QFile f(home.path() + QStringLiteral("/entry%1.dat").arg(i));
        f.open(QIODevice::WriteOnly);
    }
    qvbench::UseProgramFolder(home.path());
    SetInstallSetting(QStringLiteral("FileSettleSeconds"), QStringLiteral("0"));
    const std::string key = PerFileKey(prefix, entries, rows);
    {
        std::unique_ptr<TDBManager> session = qvbench::OpenAppSession(home.path(), s, QLatin1String(kDb), s.Pg());
        TQvProvider provider(session.get());
        TDoCoreAction engine(&provider);
        QDir().mkpath(home.path() + QStringLiteral("/Qvp_FilesToDB"));
        // One file first: the table, Success/ and the run's other folders are made outside the
        // timing.
        QFile(home.path() + QStringLiteral("/Qvp_FilesToDB/first.txt")).open(QIODevice::WriteOnly);
        const TDoCoreAction::TFilesToDbOutcome first = engine.FilesToDB();
        if (first.Stored.size() != 1) {
            state.SkipWithError(qPrintable(QStringLiteral("the first file was not stored: ") + first.Sentence()));
            return;
        }
        const auto dropFiles = [&](int round) {
            for (int i = 0; i < kDropFiles; ++i) {
                QFile f(home.path() + QStringLiteral("/Qvp_FilesToDB/file%1_%2.txt").arg(round).arg(i));
                f.open(QIODevice::WriteOnly);
                f.write(QByteArray("line of file ") + QByteArray::number(i) + '\n');
            }
            QThread::msleep(2100);
        };
        // The statements of this session alone, logged from here on (PostgreSQL).
        const bool counted = s.Pg() && !qEnvironmentVariableIsEmpty("QV_TEST_PG_LOG");
        QString pid;
        qint64 offset = 0;
        if (counted) {
            SessionValue(*session, QStringLiteral("select set_config('log_statement', 'all', false) as v"));
            pid = SessionValue(*session, QStringLiteral("select cast(pg_backend_pid() as varchar(12)) as v"));
            offset = QFileInfo(qEnvironmentVariable("QV_TEST_PG_LOG")).size();
        }
        // The fastest of a few runs: one run of a second on a shared machine is as much the
        // machine's as the program's. Negative when a run did not store every file.
        const auto fastest = [&](int firstRound) {
            double best = -1;
            for (int round = firstRound; round < firstRound + kRounds; ++round) {
                dropFiles(round);
                QElapsedTimer t;
                t.start();
                const TDoCoreAction::TFilesToDbOutcome out = engine.FilesToDB();
                const double ms = double(t.nsecsElapsed()) / 1e6;
                if (out.Stored.size() != kDropFiles) {
                    state.SkipWithError(qPrintable(QStringLiteral("ERROR OCCURRED: '") + out.Sentence() + u'\''));
                    return -1.0;
                }
                if (best < 0 || ms < best)
                    best = ms;
            }
            return best;
        };
        int runs = 0;
        for (auto _ : state) {
            // With earlier rows, the same session times the files without them first, then with
            // them: the two figures come from the same minutes of the machine.
            if (rows > 0) {
                const double none = fastest(0);
                runs += kRounds;
                if (none < 0)
                    break;
                gPairedNone[key] = none / kDropFiles;
                AddEarlierRows(s, conn, rows);
            }
            const double best = fastest(kRounds);
            runs += kRounds;
            if (best < 0)
                break;
            gMsPerFile[key] = best / kDropFiles;
            state.counters["ms_per_file"] = best / kDropFiles;
        }
        if (counted && gMsPerFile.count(key)) {
            SessionValue(*session, QStringLiteral("select set_config('log_statement', 'none', false) as v"));
            // The log is written by the server process after each statement; the last one above
            // is this session's, so what came before it is in the file.
            QStringList statements;
            for (int attempt = 0; attempt < 50; ++attempt) {
                statements = qvbench::PgLoggedStatements(offset, pid);
                if (!statements.isEmpty() && statements.last().contains(QLatin1String("set_config")))
                    break;
                QThread::msleep(100);
            }
            if (!statements.isEmpty() && statements.last().contains(QLatin1String("set_config")))
                statements.removeLast();
            qsizetype copies = 0;
            for (const QString& st : statements)
                if (st.trimmed().startsWith(QLatin1String("COPY "), Qt::CaseInsensitive))
                    ++copies;
            gStatementsPerFile[key] = double(statements.size()) / (kDropFiles * runs);
            gCopiesPerFile[key] = double(copies) / (kDropFiles * runs);
            state.counters["statements_per_file"] = gStatementsPerFile[key];
        }
    }
    qvbench::DropFreshDatabase(s, conn, QLatin1String(kDb));
}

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
    for (const char* prefix : {"PG", "MY"})
        for (const int entries : {10, 10000})
            benchmark::RegisterBenchmark(
                (std::string("FilesToDbPerFile_") + prefix + "_" + std::to_string(entries)).c_str(), BM_PerFile,
                prefix, entries, 0)
                ->Iterations(1)
                ->Unit(benchmark::kSecond);
    for (const char* prefix : {"PG", "MY"})
        benchmark::RegisterBenchmark((std::string("FilesToDbPerFile_") + prefix + "_10_rows_100000").c_str(),
                                     BM_PerFile, prefix, 10, kEarlierRows)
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
    for (const char* prefix : {"PG", "MY"}) {
        const auto a = gMsPerFile.find(PerFileKey(prefix, 10, 0));
        const auto b = gMsPerFile.find(PerFileKey(prefix, 10000, 0));
        if (a != gMsPerFile.end() && b != gMsPerFile.end() && a->second > 0)
            std::printf("%s: time per stored file with 10,000 files in the program folder over 10 (goal at most "
                        "1.5): %.2f\n",
                        prefix, b->second / a->second);
    }
    for (const char* prefix : {"PG", "MY"}) {
        const auto a = gPairedNone.find(PerFileKey(prefix, 10, kEarlierRows));
        const auto b = gMsPerFile.find(PerFileKey(prefix, 10, kEarlierRows));
        if (a != gPairedNone.end() && b != gMsPerFile.end() && a->second > 0)
            std::printf("%s: time per stored file with 100,000 earlier rows in qvp_files over none (goal at most "
                        "1.2): %.2f\n",
                        prefix, b->second / a->second);
    }
    for (const int rows : {0, kEarlierRows}) {
        const auto n = gStatementsPerFile.find(PerFileKey("PG", 10, rows));
        if (n != gStatementsPerFile.end())
            std::printf("PG: statements per stored file with %d earlier rows (goal at most 8): %.2f, of them COPY "
                        "%.2f (a COPY takes one round trip more)\n",
                        rows, n->second, gCopiesPerFile[PerFileKey("PG", 10, rows)]);
    }
    benchmark::Shutdown();
    return 0;
}
