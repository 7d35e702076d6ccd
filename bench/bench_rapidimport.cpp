// The rapid import job on the PostgreSQL test server against psql \copy of the same file into a
// table of the same columns, side by side in one run. (MariaDB refuses the rapid import.)
//
// The file has one header line and rows of 8 columns, one row per group; the structure has one
// frame of 8 accept fields, one of them with a validation expression; the job runs 4 workers.
// - RapidJobCsv: Qvp_StoreRapidDataAsCSVFile on (each worker's rows loaded by one COPY);
// - RapidJobStatements: it off (each worker's inserts sent pipelined on its session, one
//   transaction);
// - PsqlCopy: psql -c "\copy ... from file with (format csv, header)";
// - LibpqStatements: the statements the job's workers executed (taken from the RapidJobStatements
//   run of the same count), each worker's sent bare by a hand-written libpq loop on a connection
//   and thread of its own, pipelined, with the job's transaction boundaries: one transaction per
//   worker, each saved transaction under a savepoint of its own.
// Each is measured at two row counts: QV_BENCH_RAPID_ROWS (default 1,000,000) and
// QV_BENCH_RAPID_SMALL_ROWS (default 100,000); set both low for a quick run. Printed: the job
// against \copy at each count, and the per-row time of the large count against the small one.
// Peak memory: RapidJobPeak_<n> (CSV storing off) and RapidJobCsvPeak_<n> (on) run the job alone
// in a process of its own, this program started again, which reads its own peak resident memory
// (VmHWM) when the job has ended and writes it for this one; PsqlCopyOfPeak_<n> is \copy of the
// same file. (The wait's ru_maxrss would not do: the kernel starts it at the parent's resident
// size at the fork and keeps it over the exec, so after the large cases it shows this process.)
// The counts are QV_BENCH_RAPID_PEAK_ROWS (comma-separated, default 1000000,3000000; add 10000000
// for the large measure, several minutes each). Printed: the peak at each count, the peak of the
// largest count against the smallest, and the per-row times against each other and against
// \copy. The goal is the same for both paths: under 300 MB at 1,000,000 rows, and at most 1.2
// times that at the largest count. A figure over it says the job holds something per row: with
// CSV storing on, the rows of its transactions (which go to the run's files as each transaction
// is decided); with it off, more than the group table's cap of group values, which only this
// measure shows (the timed runs above share one process with everything before them).
// QV_BENCH_RAPID_VERBOSE=1 prints where a job's time went; QV_BENCH_RAPID_SCRIPT_PROCEDURE=1 runs
// the statements the earlier way (statement file, statement table, script procedure). psql must be on the path.

#include "BenchRatio.h"
#include "BenchServers.h"
#include "RapidImportJob.h"

#include "StringList.h"
#include "XmlDoc.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uInstallSettings.h"
#include "uQvProvider.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <stdexcept>

namespace {

// The peak-memory runs take a database of their own (QV_BENCH_RAPID_DB), each in a process of
// its own.
const QString kDb = qEnvironmentVariableIsSet("QV_BENCH_RAPID_DB") ? qEnvironmentVariable("QV_BENCH_RAPID_DB")
                                                                  : QStringLiteral("qvbenchrapidimport");
const QStringList kColumns{"docno", "amt", "qty", "name", "city", "code", "note", "ref"};

QString Field(const QString& name, const QString& inner)
{
    return QLatin1Char('<') + name + QStringLiteral(" cat=\"field\"><a1>") + name + QStringLiteral("</a1>") + inner
           + QStringLiteral("<a12>True</a12><a6>accept</a6><a5>0</a5></") + name + QLatin1Char('>');
}

// One frame over table rt: the group field docno, two numbers (qty validated) and five texts.
QString Definition()
{
    return QStringLiteral("<rbn name=\"rbn\"><rbn cat=\"tstruct\"><a1>rbn</a1></rbn><dc1 cat=\"dc\"><a3>1</a3>"
                          "<a5>rt</a5></dc1>")
           + Field(QStringLiteral("docno"), QStringLiteral("<a3>Character</a3><a4>20</a4>"))
           + Field(QStringLiteral("amt"), QStringLiteral("<a3>Numeric</a3><a4>12</a4><a15>True</a15>"))
           + Field(QStringLiteral("qty"), QStringLiteral("<a3>Numeric</a3><a4>10</a4><a15>True</a15>"
                                                         "<a14>qty &lt; 1000</a14>"))
           + Field(QStringLiteral("name"), QStringLiteral("<a3>Character</a3><a4>30</a4><a15>True</a15>"))
           + Field(QStringLiteral("city"), QStringLiteral("<a3>Character</a3><a4>30</a4><a15>True</a15>"))
           + Field(QStringLiteral("code"), QStringLiteral("<a3>Character</a3><a4>20</a4><a15>True</a15>"))
           + Field(QStringLiteral("note"), QStringLiteral("<a3>Character</a3><a4>60</a4><a15>True</a15>"))
           + Field(QStringLiteral("ref"), QStringLiteral("<a3>Character</a3><a4>20</a4><a15>True</a15>"))
           + QStringLiteral("</rbn>");
}

QString ColumnTypes()
{
    return QStringLiteral("docno varchar(20), amt numeric(12,2), qty numeric(10), name varchar(30), city varchar(30), "
                          "code varchar(20), note varchar(60), ref varchar(20)");
}

int RowsFromEnv(const char* name, int fallback)
{
    bool ok = false;
    const int n = qEnvironmentVariable(name).toInt(&ok);
    return ok && n > 0 ? n : fallback;
}

struct TBench {
    qvbench::Server Server;
    QString Conn, Home, InFolder;
    std::unique_ptr<QTemporaryDir> Dir;
    std::unique_ptr<TDBManager> Session;
    std::unique_ptr<TQvProvider> Provider;
    std::unique_ptr<TMarvexEVAL> Eval;
    bool Ready = false;
};

TBench gBench;

// Each worker's statements and the ends of its transactions, as the job at a row count ran them.
struct TWorkerStatements {
    QStringList Statements;
    std::vector<int> GroupEnds;
};
std::mutex gCapturedLock;
std::map<int, std::map<QString, TWorkerStatements>> gCaptured;

// The source file of rows lines, kept as a master copy: a job moves the file it loaded.
QString MasterFile(TBench& b, int rows)
{
    const QString path = b.Home + QStringLiteral("/rows_%1.csv").arg(rows);
    if (QFile::exists(path))
        return path;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write the source file");
    f.write(kColumns.join(u',').toLatin1() + "\r\n");
    QByteArray block;
    for (int i = 1; i <= rows; ++i) {
        block += QStringLiteral("D%1,%2.50,%3,name %1,city %4,C%1,a note on row %1,R%5\r\n")
                     .arg(i)
                     .arg(i % 10000)
                     .arg(i % 900)
                     .arg(i % 97)
                     .arg(i % 5000)
                     .toLatin1();
        if (block.size() > (1 << 20)) {
            f.write(block);
            block.clear();
        }
    }
    f.write(block);
    return path;
}

TBench& Prepare()
{
    TBench& b = gBench;
    if (b.Ready)
        return b;
    b.Server = qvbench::FindServer("PG");
    if (!b.Server.Found)
        return b;
    b.Conn = QStringLiteral("benchrapidimport");
    qvbench::OpenFreshDatabase(b.Server, b.Conn, kDb);
    const auto admin = [&](const QString& sql) { qvbench::Exec(b.Conn, sql); };
    admin(QStringLiteral("create table rt (rtid numeric(16), sourceid numeric(16), mapname varchar(20), cancel "
                         "varchar(1), cancelremarks varchar(100), createdon timestamp null, createdby varchar(50), "
                         "modifiedon timestamp null, username varchar(50), ")
          + ColumnTypes() + u')');
    admin(QStringLiteral("create table rcopy (") + ColumnTypes() + u')');
    admin(QStringLiteral("create table tstructs (name varchar(15), caption varchar(50), props bytea, blobno "
                         "numeric(3), updatedon varchar(25), CreatedOn varchar(25), ImportedOn varchar(25), "
                         "CreatedBy varchar(25), UpdatedBy varchar(25), ImportedBy varchar(25), readonly varchar(1), "
                         "updusername varchar(25), workflow varchar(1), primary key (name, blobno))"));
    admin(QStringLiteral("create table sequence (sequenceid numeric(18), prefix varchar(30), transtype varchar(5), "
                         "fieldname varchar(20), activesequence char(1), description varchar(50), lastno "
                         "numeric(15), prefixfield varchar(30), noofdigits numeric(2,0))"));
    for (const QString& sql : rapidjob::WorkerTableStatements(true))
        admin(sql);
    qvbench::CreateConnectionNumbers(b.Conn, true);
    b.Dir = std::make_unique<QTemporaryDir>();
    b.Home = b.Dir->path();
    b.InFolder = b.Home + QStringLiteral("/in/");
    QDir().mkpath(b.InFolder);
    QDir().mkpath(b.Home + QStringLiteral("/work"));
    qvbench::UseProgramFolder(b.Home);
    // The files are written just before each job: taken at once.
    SetInstallSetting(QStringLiteral("FileSettleSeconds"), QStringLiteral("0"));
    qvbench::WriteSignIn(b.Home, b.Server, kDb, QStringLiteral("postgre"), QString());
    b.Session = std::make_unique<TDBManager>();
    b.Session->gf->exepath = b.Home + u'/';
    b.Session->SetDefaultValues = false;
    b.Session->ConnectToDatabase(QStringLiteral("app"));
    TGeneralFunctions* gf = b.Session->gf;
    gf->StartPath = b.Home + u'/';
    gf->connectionname = b.Session->Connection->ConnectionName;
    gf->AppName = QStringLiteral("app");
    QDir().mkpath(gf->StartPath + QStringLiteral("Structures/app"));
    gf->Qvp_logstr = QStringLiteral("LOG");
    gf->username = QStringLiteral("bench");
    gf->MaxRecid = 15;
    gf->MaxLastNo = 99999999;
    gf->lowercase_tablenames = false;
    b.Session->Connection->SiteNo = 1;
    gf->AppVars = std::make_unique<TStringList>();
    gf->AppVarTypes = QStringLiteral("c");
    // The workers sign in as services, with the stored password form of the application list.
    qvbench::WriteSignIn(b.Home, b.Server, kDb, QStringLiteral("postgre"), qvbench::Scramble(b.Server.Password));
    b.Provider = std::make_unique<TQvProvider>(b.Session.get());
    b.Provider->SetStructure(QStringLiteral("tstructs"), QStringLiteral("rbn"), QStringLiteral("Rapid bench"),
                             LoadXMLData(Definition()), false);
    rapidjob::InstallWorkers();
    b.Eval = std::make_unique<TMarvexEVAL>(b.Provider.get());
    rapidjob::SetKeys(*b.Eval, {{"QvImpTransid", "rbn"},
                                {"QvImpMapFields", kColumns.join(u',')},
                                {"QvImpGroupField", "docno"},
                                {"QvImpThreadCount", "4"},
                                {"QvImpHeaderRows", "1"},
                                {"QvImpStdColumnWidth", "0"},
                                {"QvImpProcessMode", "only valid data"},
                                {"QvpDbDirPath", b.Home + QStringLiteral("/work")}});
    b.Ready = true;
    return b;
}

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double ChildCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

#define QV_NEED_SERVER(b)                                                                                        \
    if (!(b).Ready) {                                                                                            \
        state.SkipWithError("test server not running (scripts/test-servers start)");                            \
        return;                                                                                                  \
    }

void BM_RapidJob(benchmark::State& state, int rows, bool csv)
{
    TBench& b = Prepare();
    QV_NEED_SERVER(b)
    const QString master = MasterFile(b, rows);
    b.Session->gf->AppVars->Clear();
    b.Session->gf->AppVars->Add(QStringLiteral("Qvp_StoreRapidDataAsCSVFile=") + (csv ? u'T' : u'F'));
    double cpu = 0;
    for (auto _ : state) {
        qvbench::Exec(b.Conn, QStringLiteral("truncate rt"));
        const QString file = b.InFolder + QStringLiteral("rows.csv");
        QFile::remove(file);
        QFile::copy(master, file);
        const double c0 = ProcessCpuSeconds();
        QElapsedTimer t;
        t.start();
        // The moment the first worker begins its post ends the load and the assignment.
        std::atomic<qint64> workersFrom{0};
        TImpThread::BeforePostHook() = [&](int) {
            qint64 none = 0;
            workersFrom.compare_exchange_strong(none, t.nsecsElapsed());
        };
        if (!csv) {
            // A shallow copy of the lists, taken as they are about to run.
            RapidStatementsHook() = [rows](const QString& worker, const QStringList& st, const std::vector<int>& ends) {
                const std::lock_guard<std::mutex> hold(gCapturedLock);
                gCaptured[rows][worker] = {st, ends};
            };
        }
        const rapidjob::TJobRun run = rapidjob::RunJob(b.Provider.get(), b.Eval.get(), file, QString(), "bench");
        const qint64 total = t.nsecsElapsed();
        TImpThread::BeforePostHook() = nullptr;
        RapidStatementsHook() = nullptr;
        state.SetIterationTime(double(total) / 1e9);
        cpu += ProcessCpuSeconds() - c0;
        if (!run.Failure.isEmpty()) {
            state.SkipWithError(run.Failure.toStdString().c_str());
            return;
        }
        const QString status =
            qvbench::AdminConnection(b.Server, kDb).Scalar("select status from qvimpjobs where jobid = '" + run.JobId + "'");
        const int saved = qvbench::AdminConnection(b.Server, kDb).Scalar("select count(*) from rt").toInt();
        if (qEnvironmentVariableIsSet("QV_BENCH_RAPID_VERBOSE")) {
            // Where the time went: the load and assignment before the workers start, then each
            // worker's own timing text.
            qvbench::AdminConnection a(b.Server, kDb);
            std::fprintf(stderr, "load and assignment %.2f s, workers and outcome %.2f s\n",
                         double(workersFrom.load()) / 1e9, double(total - workersFrom.load()) / 1e9);
            {
                const std::lock_guard<std::mutex> hold(gCapturedLock);
                const auto it = gCaptured.find(rows);
                if (it != gCaptured.end() && !it->second.empty() && !it->second.begin()->second.Statements.isEmpty())
                    std::fprintf(stderr, "a statement: %s\n",
                                 qPrintable(it->second.begin()->second.Statements.front()));
            }
            for (int n = 0; n < 4; ++n)
                std::fprintf(stderr, "  worker %d: %s\n", n,
                             qPrintable(a.Scalar("select remarks from qvimpappping where jobid = '" + run.JobId
                                                 + "' and threadno = '" + QString::number(n) + "'")));
        }
        if (status != QLatin1String("Success") || saved != rows) {
            state.SkipWithError(QStringLiteral("job %1 ended %2 with %3 rows").arg(run.JobId, status).arg(saved)
                                    .toStdString()
                                    .c_str());
            return;
        }
    }
    state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}

void BM_PsqlCopy(benchmark::State& state, int rows)
{
    TBench& b = Prepare();
    QV_NEED_SERVER(b)
    const QString master = MasterFile(b, rows);
    double cpu = 0;
    for (auto _ : state) {
        qvbench::Exec(b.Conn, QStringLiteral("truncate rcopy"));
        const double c0 = ChildCpuSeconds();
        QElapsedTimer t;
        t.start();
        qvbench::RunClient(b.Server, kDb,
                           {QStringLiteral("-c"), QStringLiteral("\\copy rcopy(") + kColumns.join(u',')
                                                      + QStringLiteral(") from '") + master
                                                      + QStringLiteral("' with (format csv, header)")},
                           QString());
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        cpu += ChildCpuSeconds() - c0;
    }
    state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}

// One worker's statements sent bare on conn: pipelined, syncs every 64 transactions and at most
// four syncs unanswered; BEGIN, then each transaction as SAVEPOINT, its statements, RELEASE;
// COMMIT. Answers the first failure (empty for none).
std::string SendPipelined(PGconn* conn, const std::vector<QByteArray>& statements, const std::vector<int>& ends)
{
    std::string failure;
    int unanswered = 0, syncs = 0;
    const auto send = [&](const char* sql) {
        PQsendQueryParams(conn, sql, 0, nullptr, nullptr, nullptr, nullptr, 0);
        ++unanswered;
    };
    const auto sync = [&] {
        PQpipelineSync(conn);
        ++syncs;
    };
    const auto readToSync = [&] {
        PQflush(conn);
        while (true) {
            PGresult* r = PQgetResult(conn);
            if (!r)
                continue;
            const ExecStatusType st = PQresultStatus(r);
            if (st == PGRES_FATAL_ERROR && failure.empty())
                failure = PQresultErrorMessage(r);
            PQclear(r);
            if (st == PGRES_PIPELINE_SYNC) {
                --syncs;
                return;
            }
        }
    };
    PQenterPipelineMode(conn);
    send("BEGIN");
    for (size_t g = 0; g < ends.size(); ++g) {
        send("SAVEPOINT qvgroup");
        for (int k = g == 0 ? 0 : ends[g - 1]; k < ends[g]; ++k)
            send(statements[size_t(k)].constData());
        send("RELEASE SAVEPOINT qvgroup");
        if ((g + 1) % 64 == 0)
            sync();
        if (syncs >= 4)
            readToSync();
    }
    send("COMMIT");
    sync();
    while (syncs > 0)
        readToSync();
    PQexitPipelineMode(conn);
    return failure;
}

void BM_LibpqStatements(benchmark::State& state, int rows)
{
    TBench& b = Prepare();
    QV_NEED_SERVER(b)
    std::map<QString, TWorkerStatements> captured;
    {
        const std::lock_guard<std::mutex> hold(gCapturedLock);
        captured = gCaptured[rows];
    }
    if (captured.empty()) {
        state.SkipWithError("run RapidJobStatements at this count first: its statements are the ones sent");
        return;
    }
    struct TWork {
        std::vector<QByteArray> Statements;
        std::vector<int> Ends;
        PGconn* Conn = nullptr;
        std::string Failure;
    };
    std::vector<TWork> work;
    for (const auto& [worker, w] : captured) {
        TWork one;
        for (const QString& st : w.Statements)
            one.Statements.push_back(st.toUtf8());
        one.Ends = w.GroupEnds;
        work.push_back(std::move(one));
    }
    const QByteArray info = QStringLiteral("host=%1 port=%2 user=%3 password=%4 dbname=%5")
                                .arg(b.Server.Host)
                                .arg(b.Server.Port)
                                .arg(b.Server.User, b.Server.Password, kDb)
                                .toUtf8();
    for (TWork& w : work) {
        w.Conn = PQconnectdb(info.constData());
        if (PQstatus(w.Conn) != CONNECTION_OK) {
            state.SkipWithError(PQerrorMessage(w.Conn));
            for (TWork& c : work)
                PQfinish(c.Conn);
            return;
        }
    }
    double cpu = 0;
    for (auto _ : state) {
        qvbench::Exec(b.Conn, QStringLiteral("truncate rt"));
        const double c0 = ProcessCpuSeconds();
        QElapsedTimer t;
        t.start();
        std::vector<std::thread> threads;
        for (TWork& w : work)
            threads.emplace_back([&w] { w.Failure = SendPipelined(w.Conn, w.Statements, w.Ends); });
        for (std::thread& th : threads)
            th.join();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        cpu += ProcessCpuSeconds() - c0;
        for (const TWork& w : work)
            if (!w.Failure.empty()) {
                state.SkipWithError(w.Failure.c_str());
                break;
            }
        const int saved = qvbench::AdminConnection(b.Server, kDb).Scalar("select count(*) from rt").toInt();
        if (saved != rows) {
            state.SkipWithError(QStringLiteral("the statements saved %1 rows").arg(saved).toStdString().c_str());
            break;
        }
    }
    for (TWork& w : work)
        PQfinish(w.Conn);
    {
        const std::lock_guard<std::mutex> hold(gCapturedLock);
        gCaptured.erase(rows);
    }
    state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}


// The peak-memory run of one job in this process, started by BM_RapidJobPeak: the job on a copy
// of master, its seconds written to out. Answers the process's exit status.
// This process's peak resident memory in kilobytes, as the kernel keeps it (VmHWM).
long OwnPeakKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    return -1;
}

int RunPeakChild(int rows, bool csv, const QString& master, const QString& out)
{
    TBench& b = Prepare();
    if (!b.Ready)
        return 2;
    b.Session->gf->AppVars->Clear();
    b.Session->gf->AppVars->Add(QStringLiteral("Qvp_StoreRapidDataAsCSVFile=") + (csv ? u'T' : u'F'));
    const QString file = b.InFolder + QStringLiteral("rows.csv");
    QFile::remove(file);
    if (!QFile::copy(master, file))
        return 3;
    QElapsedTimer t;
    t.start();
    const rapidjob::TJobRun run = rapidjob::RunJob(b.Provider.get(), b.Eval.get(), file, QString(), "bench");
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    QString outcome = run.Failure;
    if (outcome.isEmpty()) {
        qvbench::AdminConnection a(b.Server, kDb);
        const QString status = a.Scalar("select status from qvimpjobs where jobid = '" + run.JobId + "'");
        const int saved = a.Scalar("select count(*) from rt").toInt();
        if (status != QLatin1String("Success") || saved != rows)
            outcome = QStringLiteral("job %1 ended %2 with %3 rows").arg(run.JobId, status).arg(saved);
    }
    // Read before the teardown below, which frees but never lowers the peak.
    const long peakKb = OwnPeakKb();
    if (outcome.isEmpty() && peakKb <= 0)
        outcome = QStringLiteral("no VmHWM in /proc/self/status");
    QFile f(out);
    if (f.open(QIODevice::WriteOnly))
        f.write(outcome.isEmpty() ? QByteArray::number(seconds, 'f', 3) + ' ' + QByteArray::number(qint64(peakKb))
                                  : outcome.toUtf8());
    b.Eval.reset();
    b.Provider.reset();
    b.Session.reset();
    qvbench::DropFreshDatabase(b.Server, b.Conn, kDb);
    return outcome.isEmpty() ? 0 : 1;
}

std::map<std::pair<bool, int>, double> gPeakMb; // by CSV storing and row count

void BM_RapidJobPeak(benchmark::State& state, int rows, bool csv)
{
    TBench& b = Prepare();
    QV_NEED_SERVER(b)
    const QByteArray master = MasterFile(b, rows).toLocal8Bit();
    const QByteArray out = (b.Home + QStringLiteral("/peak.txt")).toLocal8Bit();
    const QByteArray count = QByteArray::number(rows);
    for (auto _ : state) {
        QFile::remove(QString::fromLocal8Bit(out));
        const pid_t child = fork();
        if (child == 0) {
            setenv("QV_BENCH_RAPID_DB", "qvbenchrapidpeak", 1);
            execl("/proc/self/exe", "bench_rapidimport", "--peak-child", count.constData(), csv ? "T" : "F",
                  master.constData(), out.constData(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child) {
            state.SkipWithError("the job's process could not be started");
            return;
        }
        QFile f(QString::fromLocal8Bit(out));
        const QByteArray said = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        const QList<QByteArray> parts = said.split(' ');
        bool ok = parts.size() == 2, okKb = false;
        const double seconds = ok ? parts[0].toDouble(&ok) : 0;
        const double kb = ok ? parts[1].toDouble(&okKb) : 0;
        ok = ok && okKb;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !ok) {
            state.SkipWithError(("the job's process ended " + std::to_string(status) + ": " + said.toStdString()).c_str());
            return;
        }
        state.SetIterationTime(seconds);
        const double mb = kb / 1024.0;
        gPeakMb[{csv, rows}] = mb;
        state.counters["peak_MB"] = mb;
        state.counters["us_per_row"] = seconds * 1e6 / rows;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 6 && std::string(argv[1]) == "--peak-child")
        return RunPeakChild(std::atoi(argv[2]), std::string(argv[3]) == "T", QString::fromLocal8Bit(argv[4]),
                            QString::fromLocal8Bit(argv[5]));
    if (qEnvironmentVariableIsSet("QV_BENCH_RAPID_SCRIPT_PROCEDURE"))
        RapidStatementsPipelined() = false;
    const int large = RowsFromEnv("QV_BENCH_RAPID_ROWS", 1000000);
    const int small = RowsFromEnv("QV_BENCH_RAPID_SMALL_ROWS", 100000);
    std::vector<qvbench::RatioPair> pairs;
    for (const int rows : {small, large}) {
        const std::string n = std::to_string(rows);
        benchmark::RegisterBenchmark(("PsqlCopy_" + n).c_str(), BM_PsqlCopy, rows)->UseManualTime()->Iterations(1)
            ->Unit(benchmark::kSecond);
        benchmark::RegisterBenchmark(("RapidJobCsv_" + n).c_str(), BM_RapidJob, rows, true)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
        benchmark::RegisterBenchmark(("RapidJobStatements_" + n).c_str(), BM_RapidJob, rows, false)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
        benchmark::RegisterBenchmark(("LibpqStatements_" + n).c_str(), BM_LibpqStatements, rows)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
        pairs.push_back({"job (CSV storing on) / psql \\copy at " + n + " rows (goal at most 3 at 1,000,000)",
                         "RapidJobCsv_" + n, "PsqlCopy_" + n});
        pairs.push_back({"job (CSV storing off) / psql \\copy at " + n + " rows", "RapidJobStatements_" + n,
                         "PsqlCopy_" + n});
        pairs.push_back({"job (CSV storing off) / its statements sent bare by libpq, pipelined, at " + n
                             + " rows (goal at most 2 at 1,000,000)",
                         "RapidJobStatements_" + n, "LibpqStatements_" + n});
    }
    std::vector<int> peakRows;
    for (const QString& n :
         qEnvironmentVariable("QV_BENCH_RAPID_PEAK_ROWS", QStringLiteral("1000000,3000000")).split(u',')) {
        const int rows = n.trimmed().toInt();
        if (rows > 0)
            peakRows.push_back(rows);
    }
    for (const int rows : peakRows) {
        const std::string n = std::to_string(rows);
        benchmark::RegisterBenchmark(("PsqlCopyOfPeak_" + n).c_str(), BM_PsqlCopy, rows)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
        benchmark::RegisterBenchmark(("RapidJobPeak_" + n).c_str(), BM_RapidJobPeak, rows, false)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
        benchmark::RegisterBenchmark(("RapidJobCsvPeak_" + n).c_str(), BM_RapidJobPeak, rows, true)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
        pairs.push_back({"job alone in its process (CSV storing off) / psql \\copy at " + n + " rows",
                         "RapidJobPeak_" + n, "PsqlCopyOfPeak_" + n});
        pairs.push_back({"job alone in its process (CSV storing on) / psql \\copy at " + n + " rows",
                         "RapidJobCsvPeak_" + n, "PsqlCopyOfPeak_" + n});
    }
    try {
        benchmark::Initialize(&argc, argv, &qvbench::PrintHelpAndReturn);
    } catch (const qvbench::HelpShown&) {
        return 0;
    }
    qvbench::CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto time = [&](const std::string& name) {
        const auto it = reporter.Times.find(name);
        return it == reporter.Times.end() ? 0.0 : it->second;
    };
    for (const qvbench::RatioPair& p : pairs)
        if (time(p.Measured) > 0 && time(p.Reference) > 0)
            std::printf("%s: %.2f\n", p.Label.c_str(), time(p.Measured) / time(p.Reference));
    // Per-row time of the large count against the small one.
    for (const char* kind : {"RapidJobCsv_", "RapidJobStatements_"}) {
        const double l = time(kind + std::to_string(large)), s = time(kind + std::to_string(small));
        if (l > 0 && s > 0 && large != small)
            std::printf("%sper-row time at %d rows / at %d rows (goal at most 1.2 with CSV storing off): %.2f\n", kind,
                        large, small, (l / large) / (s / small));
    }
    // Peak memory of the job's process, for each path: each count's, and the largest count's
    // against the smallest's with the per-row times.
    for (const bool csv : {false, true}) {
        const char* path = csv ? "CSV storing on" : "CSV storing off";
        const std::string name = csv ? "RapidJobCsvPeak_" : "RapidJobPeak_";
        const auto peak = [&](int rows) {
            const auto it = gPeakMb.find({csv, rows});
            return it == gPeakMb.end() ? 0.0 : it->second;
        };
        for (const int rows : peakRows)
            if (peak(rows) > 0)
                std::printf("job's peak memory (%s) at %d rows (goal under 300 MB at 1,000,000): %.0f MB\n", path, rows,
                            peak(rows));
        if (peakRows.size() < 2)
            continue;
        const int lo = *std::min_element(peakRows.begin(), peakRows.end());
        const int hi = *std::max_element(peakRows.begin(), peakRows.end());
        if (peak(lo) > 0 && peak(hi) > 0)
            std::printf("job's peak memory (%s) at %d rows / at %d rows (goal at most 1.2): %.2f\n", path, hi, lo,
                        peak(hi) / peak(lo));
        const double tl = time(name + std::to_string(hi)), ts = time(name + std::to_string(lo));
        if (tl > 0 && ts > 0)
            std::printf("job alone (%s): per-row time at %d rows / at %d rows: %.2f\n", path, hi, lo,
                        (tl / hi) / (ts / lo));
    }
    benchmark::Shutdown();
    if (gBench.Ready) {
        gBench.Eval.reset();
        gBench.Provider.reset();
        gBench.Session.reset();
        qvbench::DropFreshDatabase(gBench.Server, gBench.Conn, kDb);
    }
    return 0;
}
