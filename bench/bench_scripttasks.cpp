// Two script functions of the action engine against hand-written equivalents:
//  - fieldaccess on a grid field of 20,000 rows against a loop appending the same objects to one
//    QString (goal: at most 1.5 times);
//  - 200 uploads of a 256 KB file through ftpuploaddownload to the loopback FTP server of
//    scripts/test-servers against a libcurl loop making the same uploads (goal: at most 1.3
//    times). The FTP pair runs only when QV_TEST_FTP_* are set (eval "$(scripts/test-servers env)").

#include "BenchDefinition.h"
#include "BenchOfflineStore.h"
#include "BenchRatio.h"

#include "XmlDoc.h"
#include "uDoCoreAction.h"
#include "uFtpStore.h"
#include "uStoreData.h"
#include "uStructDef.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

#include <curl/curl.h>

namespace {

constexpr int kRows = 20000;
// InterleavedUploads splits this number into rounds of 20, so a value that is not a multiple of 20
// would lose the remainder there.
constexpr int kUploads = 200;

// Both pointers refer to objects owned by main. They are global because a benchmark function
// receives nothing but its state, and they are valid while main runs the benchmarks.
qvbench::TOfflineStore* gOffline = nullptr;
TStructDef* gStruct = nullptr;

// A store whose grid frames hold kRows rows.
class TRowsStore : public TStoreData {
public:
    using TStoreData::TStoreData;
    // Answers the same for every frame, so the grid appears to have 20,000 rows without a single
    // value being submitted.
    int GetRowCount(int) override { return kRows; }
};

void FieldAccess(benchmark::State& state)
{
    TRowsStore store(gStruct, QStringLiteral("sbench"));
    TDoCoreAction engine(gOffline->Store.get());
    // The engine borrows the store. The store is declared first and so outlives it.
    engine.StoreData = &store;
    for (auto _ : state) {
        // Clears the replies of the previous iteration; otherwise the output would grow from one
        // iteration to the next.
        engine.ResetReplies();
        engine.DoFieldAccess(QString(), QStringLiteral("fld100=disable"), QString(), QString());
        // Using the size of the result keeps the compiler from treating the work as unneeded.
        benchmark::DoNotOptimize(engine.formControlNode.size());
    }
}

void HandLoop(benchmark::State& state)
{
    // The field is looked up once outside the loop, so the reference measures little besides
    // appending text.
    const pFld fd = gStruct->GetField(QStringLiteral("fld100"));
    for (auto _ : state) {
        QString s = QStringLiteral("{\"formcontrol\":[{\"readonlytrans\":\"no\"},");
        // The name is the field, the row number padded to three digits, F and the frame number.
        // Row 7 gives fld100007F and row 20000 gives fld10020000F, each followed by the frame:
        // padding lengthens short numbers but does not cut long ones.
        for (int r = 1; r <= kRows; ++r)
            s += QStringLiteral("{\"fldname\":\"fld100") + QString::number(r).rightJustified(3, u'0') + u'F'
                 + QString::number(fd->FrameNo) + QStringLiteral("\",\"fldact\":\"disable\"},");
        benchmark::DoNotOptimize(s.size());
    }
}

// Gives an empty string for a variable that is not set, which is what main tests for to leave the
// FTP part out.
QString Env(const char* n)
{
    return qEnvironmentVariable(n);
}

// The path of the file to upload. It is filled in main when an FTP port is given, and the upload
// benchmarks are registered under the same condition.
QString gLocal;

// One upload through the script function; its failure text or empty.
QString EngineUpload(TDoCoreAction& engine, int i)
{
    const QString host = Env("QV_TEST_FTP_HOST") + u':' + Env("QV_TEST_FTP_PORT");
    // The remote name cycles through ten files, so upload 13 overwrites a3.bin. The three ways of
    // uploading use the prefixes a, b and c and do not replace each other's files.
    const QString r = engine.DoFTPUploadDownload(host, Env("QV_TEST_FTP_USER"), Env("QV_TEST_FTP_PASSWORD"), gLocal,
                                                 QStringLiteral("benchsft/a%1.bin").arg(i % 10), QStringLiteral("upload"),
                                                 QString());
    // The result text is already held in r, so the replies can be cleared here. That keeps them
    // from piling up over 200 uploads.
    engine.ResetReplies();
    // Success is recognised by this exact text; anything else is passed back as the failure.
    return r == QLatin1String("File uploaded successfully") ? QString() : r;
}

void FtpUploads(benchmark::State& state)
{
    TDoCoreAction engine(gOffline->Store.get());
    // One iteration is all 200 uploads, so the reported time is that of the whole batch, as in the
    // other two upload benchmarks.
    for (auto _ : state)
        for (int i = 0; i < kUploads; ++i) {
            const QString r = EngineUpload(engine, i);
            if (!r.isEmpty()) {
                static std::string error;
                error = r.toStdString();
                state.SkipWithError(error.c_str());
            }
        }
}

// The FTP client alone (sign-in, store, sign-out), to tell the engine's share from the client's.
void ClientUploads(benchmark::State& state)
{
    TFtpStore f;
    f.Host = Env("QV_TEST_FTP_HOST");
    f.Port = Env("QV_TEST_FTP_PORT").toInt();
    f.Username = Env("QV_TEST_FTP_USER");
    f.Password = Env("QV_TEST_FTP_PASSWORD");
    for (auto _ : state)
        for (int i = 0; i < kUploads; ++i) {
            // Connects and signs out around every file, to match CurlUpload, which starts from a
            // new handle each time. One connection for all files would make the comparison uneven.
            f.Connect();
            f.Store(gLocal, QStringLiteral("benchsft/c%1.bin").arg(i % 10));
            f.Disconnect();
        }
}

// The read callback for libcurl: f is the pointer set as CURLOPT_READDATA, the buffer takes at
// most size * n bytes, and the return value tells libcurl how many were delivered.
size_t ReadFile(char* buf, size_t size, size_t n, void* f)
{
    return static_cast<QFile*>(f)->read(buf, qint64(size * n));
}

// One upload by a plain libcurl call; the libcurl code.
CURLcode CurlUpload(int i)
{
    const QByteArray user = Env("QV_TEST_FTP_USER").toUtf8(), pass = Env("QV_TEST_FTP_PASSWORD").toUtf8();
    QFile f(gLocal);
    f.open(QIODevice::ReadOnly);
    // A new handle for each upload means a new connection and sign-in each time, since an easy
    // handle takes its kept connections with it when it is cleaned up.
    CURL* c = curl_easy_init();
    const QByteArray url = QStringLiteral("ftp://%1:%2/benchsft/b%3.bin")
                               .arg(Env("QV_TEST_FTP_HOST"), Env("QV_TEST_FTP_PORT"), QString::number(i % 10))
                               .toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, pass.constData());
    // curl_easy_setopt takes variable arguments, so the compiler does not convert them. The option
    // value must have the exact type expected: long here and on the next line, curl_off_t for the
    // file size.
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    // Lets the first upload create the benchsft folder on the server.
    curl_easy_setopt(c, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR));
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &ReadFile);
    // f is a local object. That is enough because curl_easy_perform returns after the transfer has
    // ended.
    curl_easy_setopt(c, CURLOPT_READDATA, &f);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(f.size()));
    const CURLcode rc = curl_easy_perform(c);
    curl_easy_cleanup(c);
    return rc;
}

void CurlUploads(benchmark::State& state)
{
    for (auto _ : state)
        for (int i = 0; i < kUploads; ++i) {
            const CURLcode rc = CurlUpload(i);
            if (rc != CURLE_OK)
                state.SkipWithError(curl_easy_strerror(rc));
        }
}

// The machine is shared: rounds of 20 uploads each way, alternating, so both see the same load.
void InterleavedUploads()
{
    TDoCoreAction engine(gOffline->Store.get());
    qint64 mine = 0, plain = 0;
    QElapsedTimer t;
    // Ten rounds of 20 uploads each way. Within a round, i runs from 0 to 19, so each of the ten
    // remote files is written twice.
    for (int round = 0; round < kUploads / 20; ++round) {
        t.start();
        for (int i = 0; i < 20; ++i)
            EngineUpload(engine, i);
        mine += t.nsecsElapsed();
        t.start();
        for (int i = 0; i < 20; ++i)
            CurlUpload(i);
        plain += t.nsecsElapsed();
    }
    // The quotient of the summed times: 2.6 s against 2.0 s prints 1.30. It is printed in addition
    // to the ratios of the separate benchmarks.
    std::printf("ftpuploaddownload / libcurl, interleaved rounds: %.2f\n", double(mine) / double(plain));
}

// These two have no fixed iteration count, so the benchmark library repeats them until the timing
// is steady enough.
BENCHMARK(FieldAccess)->Unit(benchmark::kMillisecond);
BENCHMARK(HandLoop)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qvbench::TOfflineStore offline;
    gOffline = &offline;
    IXMLDocument doc = LoadXMLData(MakeDefinition());
    // The definition object is built on the offline store. It is declared after offline and is
    // therefore destroyed before it.
    auto s = std::make_unique<TStructDef>(offline.Store.get(), QStringLiteral("sbench"), QString(), QString(), doc);
    gStruct = s.get();
    std::vector<qvbench::RatioPair> pairs{{"fieldaccess / hand loop", "FieldAccess", "HandLoop"}};
    // The FTP benchmarks are registered at run time under this condition. Without a server they do
    // not exist, and their ratios are not asked for either.
    if (!Env("QV_TEST_FTP_PORT").isEmpty()) {
        gLocal = offline.Home.filePath(QStringLiteral("up.bin"));
        QFile f(gLocal);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(256 * 1024, 'x'));
        // Closing writes out the buffered data, so the uploads read the full 262,144 bytes.
        f.close();
        curl_global_init(CURL_GLOBAL_DEFAULT);
        // A single iteration is enough, as it already contains 200 uploads.
        benchmark::RegisterBenchmark("FtpUploads", FtpUploads)->Unit(benchmark::kMillisecond)->Iterations(1);
        benchmark::RegisterBenchmark("CurlUploads", CurlUploads)->Unit(benchmark::kMillisecond)->Iterations(1);
        benchmark::RegisterBenchmark("ClientUploads", ClientUploads)->Unit(benchmark::kMillisecond)->Iterations(1);
        pairs.push_back({"ftpuploaddownload / libcurl", "FtpUploads", "CurlUploads"});
        pairs.push_back({"FTP client alone / libcurl", "ClientUploads", "CurlUploads"});
    }
    const int rc = qvbench::RunWithRatios(argc, argv, pairs);
    if (!Env("QV_TEST_FTP_PORT").isEmpty())
        InterleavedUploads();
    // Removes the uploaded files directly in the server's folder on this machine. The test
    // matters: with an empty variable the path would become /benchsft at the root of the file
    // system.
    if (!Env("QV_TEST_FTP_ROOT").isEmpty())
        QDir(Env("QV_TEST_FTP_ROOT") + QStringLiteral("/benchsft")).removeRecursively();
    return rc;
}
