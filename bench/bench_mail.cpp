// Mails with a 1 MB attachment to the STARTTLS listener of the SMTP sink of scripts/test-servers
// (with the login), through TXSMTP::SendMail against a hand-written libcurl loop sending the same
// message (built by hand: headers, base64 text and attachment) (goal: at most 1.3 times).
// The sink's copies of these mails are removed afterwards.

#include "BenchRatio.h"

#include "UParse.h"
#include "XmlDoc.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uXSMTP.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <curl/curl.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr int kMails = 40;
// Also the mark by which ~TWorld finds the bench's own mails in the sink's folder, so no other
// sender to that sink may use this address.
const QString kTo = QStringLiteral("bench-mail@example.test");

struct TWorld {
    TWorld()
    {
        // An unset or non-numeric variable gives 0. The constructor then stops with Ready still
        // false, and both benchmarks skip instead of sending.
        Port = qgetenv("QV_TEST_SMTP_STARTTLS_PORT").toInt();
        if (Port <= 0)
            return;
        Host = QString::fromLocal8Bit(qgetenv("QV_TEST_SMTP_HOST"));
        User = QString::fromLocal8Bit(qgetenv("QV_TEST_SMTP_USER"));
        Password = QString::fromLocal8Bit(qgetenv("QV_TEST_SMTP_PASSWORD"));
        Ca = QString::fromLocal8Bit(qgetenv("QV_TEST_SMTP_CA"));
        MailDir = QString::fromLocal8Bit(qgetenv("QV_TEST_SMTP_MAILDIR"));
        File = Home.filePath(QStringLiteral("data.bin"));
        QFile f(File);
        f.open(QIODevice::WriteOnly);
        QByteArray block(1024 * 1024, 0);
        for (int i = 0; i < block.size(); ++i)
            block[i] = char((i * 7919) & 0xff);
        f.write(block);
        f.close();
        Data = block;
        // A session whose connection is described but never opened: the mail reaches no database.
        Conn.ConnectionName = QStringLiteral("app");
        Conn.DbType = QStringLiteral("postgre");
        Conn.Driver = QStringLiteral("dbx");
        Session = std::make_unique<TDBManager>();
        Session->Connection = &Conn;
        gf = Session->gf;
        gf->StartPath = Home.path() + u'/';
        gf->MailHost = Host;
        gf->MailPort = QString::number(Port);
        gf->MailUserId = User;
        gf->MailPassword = Password;
        gf->MailFrom = QStringLiteral("bench@example.test");
        // The same CA file that BM_HandCurl passes as CURLOPT_CAINFO, handed over here through the
        // settings document.
        gf->QvProps = LoadXMLData("<root><httpcafile>" + Ca + "</httpcafile></root>");
        gf->LocalProps = gf->QvProps->DocumentElement();
        Store = std::make_unique<TQvProvider>(Session.get());
        Parser = std::make_unique<TEVAL>(gf, Store.get());
        const int st = Port;
        // Set on the class, not on one object, so it holds for each TXSMTP that BM_SendMail
        // creates. The port is captured by value; a port other than the sink's is treated as
        // plain.
        TXSMTP::PortSecurity() = [st](int p) { return p == st ? TSmtpSecurity::StartTls : TSmtpSecurity::Plain; };
        Node = LoadXMLData(QStringLiteral("<root><mailto>") + kTo + "</mailto><cc/><subject>Bench</subject>"
                           "<msoutlook/><attach>" + File + "</attach><body><IO>Body line</IO></body></root>");
        Ready = true;
    }
    ~TWorld()
    {
        // The sink keeps every mail: the bench's own go again.
        QDir d(MailDir);
        for (const QString& n : d.entryList({QStringLiteral("*.json")}, QDir::Files)) {
            QFile f(d.filePath(n));
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
            // Closed before the removal below, since Windows does not delete a file that is still
            // open.
            f.close();
            // Unparsable JSON or a missing key gives an empty list, so such a file stays.
            if (o[QStringLiteral("rcpttos")].toVariant().toStringList().contains(kTo)) {
                QFile::remove(d.filePath(n));
                // The mail lies beside its JSON under the same base name: "17.json" leads to
                // "17.eml".
                QFile::remove(d.filePath(n.section(u'.', 0, 0) + QStringLiteral(".eml")));
            }
        }
    }
    QTemporaryDir Home;
    bool Ready = false;
    int Port = 0;
    QString Host, User, Password, Ca, MailDir, File;
    QByteArray Data;
    // Session holds a pointer to Conn, and Store and Parser are built on Session. Members are
    // destroyed in reverse order, so this order of declaration lets each outlive its users.
    TConnection Conn;
    std::unique_ptr<TDBManager> Session;
    TGeneralFunctions* gf = nullptr;
    std::unique_ptr<TQvProvider> Store;
    std::unique_ptr<TEVAL> Parser;
    IXMLDocument Node;
};

// Built on the first call, which both benchmarks make before their timed loop, so the setup is not
// measured. It is destroyed after main returns, when the mails of both benchmarks have been sent.
TWorld& World()
{
    static TWorld w;
    return w;
}

void BM_SendMail(benchmark::State& state)
{
    TWorld& w = World();
    if (!w.Ready) {
        state.SkipWithError("the SMTP sink is not running (scripts/test-servers start)");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < kMails; ++i) {
            // A new sender for each mail, as the reference makes a new curl handle; only the store
            // and the parser are shared.
            TXSMTP s;
            s.Qvpro = w.Store.get();
            s.Parser = w.Parser.get();
            s.StructType = QStringLiteral("iview");
            s.SendMail(w.Node->DocumentElement());
        }
    }
}

struct TUp {
    const QByteArray* d;
    qsizetype pos;
};

// The read callback of libcurl: copies the next piece of the message and moves the position on.
// With a 65536-byte buffer, a 100000-byte message goes out as 65536, then 34464, then 0, and that
// 0 tells libcurl the upload is complete.
size_t ReadUp(char* b, size_t size, size_t n, void* u)
{
    auto* up = static_cast<TUp*>(u);
    const qsizetype k = std::min<qsizetype>(qsizetype(size * n), up->d->size() - up->pos);
    if (k > 0) {
        memcpy(b, up->d->constData() + up->pos, size_t(k));
        up->pos += k;
    }
    return size_t(k);
}

// Breaks base64 text into MIME lines of at most 76 characters, each ended by CR LF, the last one
// too. The 1 MB attachment becomes 1398104 characters, hence 18397 lines and 1434898 bytes. Empty
// input gives empty output.
QByteArray Lines(const QByteArray& b64)
{
    QByteArray out;
    for (qsizetype i = 0; i < b64.size(); i += 76)
        out += b64.mid(i, 76) + "\r\n";
    return out;
}

void BM_HandCurl(benchmark::State& state)
{
    TWorld& w = World();
    if (!w.Ready) {
        state.SkipWithError("the SMTP sink is not running (scripts/test-servers start)");
        return;
    }
    // For SMTP, libcurl takes the path of the URL as the host name it announces in EHLO.
    const QByteArray url = "smtp://" + w.Host.toUtf8() + "/quvera";
    const QByteArray user = w.User.toUtf8(), pw = w.Password.toUtf8(), ca = w.Ca.toLocal8Bit();
    for (auto _ : state) {
        for (int i = 0; i < kMails; ++i) {
            // Read again for every mail, so the file access counts towards the reference's time.
            QFile f(w.File);
            f.open(QIODevice::ReadOnly);
            const QByteArray data = f.readAll();
            // The one-letter boundary is enough because base64 has no hyphen, so "--b" cannot
            // occur inside an encoded part.
            QByteArray m = "Date: Thu, 17 Dec 2026 10:00:00 +0000\r\nFrom: bench@example.test\r\nTo: " + kTo.toUtf8()
                         + "\r\nSubject: Bench\r\nMessage-ID: <x" + QByteArray::number(i) + "@example.test>\r\n"
                         "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
                         "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                         + Lines(QByteArray("Body line\r\n").toBase64())
                         + "--b\r\nContent-Type: application/octet-stream; name=\"data.bin\"\r\n"
                           "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"data.bin\"\r\n\r\n"
                         + Lines(data.toBase64()) + "--b--\r\n";
            // A fresh handle per mail repeats the connection, the TLS handshake and the login each
            // time; a reused handle could keep its connection open.
            CURL* c = curl_easy_init();
            // The list copies the string, so the temporary may go at once, but the list itself
            // must live until the transfer is over.
            curl_slist* r = curl_slist_append(nullptr, ("<" + kTo.toUtf8() + ">").constData());
            TUp up{&m, 0};
            curl_easy_setopt(c, CURLOPT_URL, url.constData());
            curl_easy_setopt(c, CURLOPT_PORT, long(w.Port));
            // The smtp scheme starts in plain text; this setting makes the transfer fail if the
            // server does not switch to TLS, rather than go on unencrypted.
            curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
            curl_easy_setopt(c, CURLOPT_CAINFO, ca.constData());
            curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
            curl_easy_setopt(c, CURLOPT_PASSWORD, pw.constData());
            curl_easy_setopt(c, CURLOPT_MAIL_FROM, "<bench@example.test>");
            curl_easy_setopt(c, CURLOPT_MAIL_RCPT, r);
            curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadUp);
            curl_easy_setopt(c, CURLOPT_READDATA, &up);
            // A failure marks the benchmark as failed but does not leave the inner loop, so the
            // list and the handle are still freed.
            if (curl_easy_perform(c) != CURLE_OK)
                state.SkipWithError("the hand-written send failed");
            curl_slist_free_all(r);
            curl_easy_cleanup(c);
        }
    }
}

// One iteration is already 40 mails; three repetitions make 120 per benchmark.
BENCHMARK(BM_SendMail)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_HandCurl)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Comes before the first curl handle is made, and the matching cleanup waits until
    // RunWithRatios has returned.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const int rc = qvbench::RunWithRatios(argc, argv, {{"SendMail against hand-written libcurl", "BM_SendMail", "BM_HandCurl"}});
    curl_global_cleanup();
    return rc;
}
