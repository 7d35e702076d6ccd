// The HTTP functions of the platform evaluator against a loopback server this test starts
// (HttpTestServer.py, plain and with a certificate of a test-made authority), with their job rows
// in QvAPIJobDetails on the PostgreSQL and the MariaDB of scripts/test-servers.

#include "MarvexServerTest.h"
#include "PythonStub.h"

#include "Errors.h"
#include "Format.h"
#include "UMarvexEVAL.h"
#include "UserInterface.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uHttpClient.h"
#include "uQvProvider.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// One running HttpTestServer.py.
class TLoopbackServer : public TPythonStub {
public:
    // The script is found through the source folder set at build time, so the current directory
    // does not matter. The arguments are handed on unchanged.
    explicit TLoopbackServer(const QStringList& args)
        : TPythonStub(QDir(QStringLiteral(QV_TEST_SOURCE_DIR)).filePath(QStringLiteral("HttpTestServer.py")), args)
    {
    }
};

// A certificate authority and a server certificate for 127.0.0.1, made with openssl.
bool MakeCertificates(const QString& dir)
{
    // Runs openssl inside the given folder, which lets the commands below use bare file names. A
    // program that is missing, takes longer than 30 seconds, crashes or exits with a code other
    // than 0 gives false.
    auto Run = [&](const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(dir);
        p.start(QStringLiteral("openssl"), args);
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    QFile ext(dir + QStringLiteral("/ext.cnf"));
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    // The client connects by IP address, so the address has to stand in the subject alternative
    // name for host verification to succeed. The certificate is also marked as not being an
    // authority.
    ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
    // Closing writes the buffered text out before openssl reads the file.
    ext.close();
    // Each command reads what the ones before it wrote: the authority first, then the server key
    // and its request, then the signature. The chain stops at the first failure.
    return Run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
                "-subj", "/CN=Quvera Test CA"}) &&
           Run({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr", "-subj",
                "/CN=127.0.0.1"}) &&
           Run({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
                "server.pem", "-days", "2", "-extfile", "ext.cnf"});
}

// The servers and their folder are shared by the whole suite, while SetUp creates the job table
// for each test. Tests send requests with Api, read the server's view of them with Echo and
// Header, and read the stored row with JobColumn.
class MarvexHttp : public MarvexServer {
protected:
    static void SetUpTestSuite()
    {
        // The folder has to exist before either server, because both are given paths inside it.
        Files = std::make_unique<QTemporaryDir>();
        Plain = std::make_unique<TLoopbackServer>(QStringList{"--files", Files->path()});
        // If the certificates cannot be made, Tls stays null and just the certificate test is
        // affected.
        if (MakeCertificates(Files->path()))
            Tls = std::make_unique<TLoopbackServer>(
                QStringList{"--cert", Files->filePath("server.pem"), "--key", Files->filePath("server.key")});
    }
    static void TearDownTestSuite()
    {
        // The servers go before the folder they serve from, whose destructor deletes its files.
        Tls.reset();
        Plain.reset();
        Files.reset();
    }

    const char* DatabasePrefix() const override { return "qvhttp"; }
    void SetUp() override
    {
        MarvexServer::SetUp();
        // A skip or fatal failure in the base SetUp does not end this function, so it is checked
        // before the database is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_GT(Plain->Port, 0) << "the loopback HTTP server did not start";
        // The two servers name their types differently; longtext also avoids MariaDB's 64 KB limit
        // on text.
        const QString text = Pg ? QStringLiteral("text") : QStringLiteral("longtext");
        const QString stamp = Pg ? QStringLiteral("timestamp") : QStringLiteral("datetime");
        DbAdmin->Exec("create table qvapijobdetails (jobid varchar(100), starttime " + stamp +
                      ", requestid varchar(100), sessionid varchar(100), username varchar(50), context varchar(10), "
                      "act_script_name varchar(100), url varchar(500), servicename varchar(100), method varchar(10), "
                      "params " + text + ", bparams " + text + ", header " + text + ", requeststr " + text +
                      ", authstr " + text + ", formdatastr " + text + ", formdatafiles " + text + ", formurlencode " +
                      text + ", schjobid varchar(50), responsestr " + text + ", status varchar(10), endtime " + stamp +
                      ")");
        Session->gf->username = QStringLiteral("tester");
    }

    QString Url(const char* path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(Plain->Port).arg(path); }
    // The call's value; its arguments after the URL are a1 .. a13 of executeapi.
    QString Api(const QString& reqId, const QString& url, const QString& method, const QStringList& more = {})
    {
        // The first four arguments are fixed here, so more starts at the fifth. By position it
        // holds query, headers, body, one value unused in these tests, body parameters,
        // authorisation, form fields, form files and the URL-encoded form. A test that needs
        // another service name calls ExecuteAPI itself.
        QStringList a{reqId, url, QStringLiteral("svc"), method};
        a += more;
        // Missing arguments are filled with empty text so that all thirteen can be indexed below.
        while (a.size() < 13)
            a << QString();
        return M->ExecuteAPI(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12]);
    }
    // A reply that is not a JSON object becomes an empty one. Lookups in it then give empty text,
    // and the comparison fails instead of the test crashing.
    QJsonObject Echo(const QString& reply) const { return QJsonDocument::fromJson(reply.toUtf8()).object(); }
    QString Header(const QJsonObject& echo, const char* name) const
    {
        return echo.value("headers").toObject().value(QLatin1String(name)).toString();
    }
    // Finds the row by request id, so each call whose row is read needs an id of its own within
    // the test.
    QString JobColumn(const QString& reqId, const char* column) const
    {
        return DbAdmin->Scalar(QStringLiteral("select %1 from qvapijobdetails where requestid = '%2'")
                                   .arg(QLatin1String(column), reqId));
    }

    static std::unique_ptr<QTemporaryDir> Files;
    static std::unique_ptr<TLoopbackServer> Plain, Tls;
};

std::unique_ptr<QTemporaryDir> MarvexHttp::Files;
std::unique_ptr<TLoopbackServer> MarvexHttp::Plain;
std::unique_ptr<TLoopbackServer> MarvexHttp::Tls;

TEST_P(MarvexHttp, MethodsQueryAndTheDefaultRequest)
{
    const QJsonObject get = Echo(Api("g1", Url("/echo"), "GET", {"a=1&b=x y"}));
    EXPECT_EQ(get.value("method").toString(), "GET");
    // The query argument is joined to the URL with a question mark, and the blank in it is sent as
    // %20.
    EXPECT_EQ(get.value("path").toString(), "/echo?a=1&b=x%20y");
    EXPECT_EQ(Api("g2", Url("/text"), "get"), "line1\r\nline2\r\n") << "a reply as lines, each ended by CR LF";
    // A method name the function does not take over is sent as POST: delete arrives that way,
    // while patch further down keeps its own method.
    EXPECT_EQ(Echo(Api("d1", Url("/echo"), "delete")).value("method").toString(), "POST");
    const QJsonObject post = Echo(Api("p1", Url("/echo"), "post"));
    EXPECT_EQ(Header(post, "content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(Header(post, "user-agent"), "Quvera");
    EXPECT_EQ(Header(post, "accept"), "*/*");
    EXPECT_EQ(Header(post, "cache-control"), "no-cache");
    // The third extra argument is the raw body, which must arrive unchanged.
    EXPECT_EQ(Echo(Api("u1", Url("/echo"), "PUT", {"", "", "{\"k\":1}"})).value("body").toString(), "{\"k\":1}");
    EXPECT_EQ(Echo(Api("h1", Url("/echo"), "patch")).value("method").toString(), "PATCH");

    EXPECT_EQ(JobColumn("g1", "status"), "Success");
    // The row keeps the method in lower case, although the call passed GET. The URL is stored
    // without the query, which stands unencoded in params.
    EXPECT_EQ(JobColumn("g1", "method"), "get");
    EXPECT_EQ(JobColumn("g1", "url"), Url("/echo"));
    EXPECT_EQ(JobColumn("g1", "params"), "a=1&b=x y");
    EXPECT_EQ(JobColumn("g1", "context"), "Web");
    EXPECT_EQ(JobColumn("g1", "username"), "tester");
    EXPECT_TRUE(JobColumn("g1", "responsestr").contains("\"method\": \"GET\""));
    EXPECT_FALSE(JobColumn("g1", "endtime").isEmpty());
}

TEST_P(MarvexHttp, HeadersAuthorisationAndWhatTheJobRowKeeps)
{
    const QJsonObject echo = Echo(Api("a1", Url("/echo"), "post",
                                      {"", "authorization=Bearer abc,accept=text/plain,x-api-key=k1,contenttype=text/csv"}));
    EXPECT_EQ(Header(echo, "authorization"), "Bearer abc");
    EXPECT_EQ(Header(echo, "accept"), "text/plain");
    EXPECT_EQ(Header(echo, "x-api-key"), "k1");
    // The name contenttype is translated to the real header name, and the charset is added to the
    // value given.
    EXPECT_EQ(Header(echo, "content-type"), "text/csv; charset=utf-8");
    // The stored list replaces the values of authorization and x-api-key by asterisks, while the
    // request above carried them in full. Other headers stay readable.
    EXPECT_EQ(JobColumn("a1", "header"), "authorization=****,accept=text/plain,x-api-key=****,contenttype=text/csv");

    // A line break or NUL in a header would add a header of its own: the request is not sent.
    const QList<QString> smuggled{QStringLiteral("x-a=a\r\nX-Role: admin"), QStringLiteral("x-a=a\nX-Role: admin"),
                                  QStringLiteral("x-a=a\rX-Role: admin"), QStringLiteral("x\r\nX-Role: admin=1"),
                                  QStringLiteral("x-a=a") + QChar(0) + QStringLiteral("b")};
    int n = 0;
    for (const QString& headers : smuggled) {
        const QString id = QStringLiteral("s%1").arg(++n);
        const QString reply = Api(id, Url("/echo"), "post", {"", headers});
        // The refusal comes back as the call's value, not as an exception.
        EXPECT_TRUE(reply.contains("holds a line break or NUL character and is not sent")) << reply.toStdString();
        EXPECT_FALSE(reply.contains("X-Role", Qt::CaseInsensitive) && Echo(reply).contains("headers"));
        if (!headers.contains(QChar(0))) { // PostgreSQL keeps no NUL in a text, so that row is never written
            EXPECT_EQ(JobColumn(id, "status"), "Fail");
        }
    }

    const QJsonObject basic =
        Echo(Api("a2", Url("/echo"), "post", {"", "", "", "", "", "Type=Basic Auth,username=ann,password=s3cret"}));
    // Basic authorisation is the Base64 form of user:password, here ann:s3cret, built from the
    // separate entries of the argument.
    EXPECT_EQ(Header(basic, "authorization"), "Basic " + QByteArray("ann:s3cret").toBase64());
    // The row keeps the type and the user name but ends at the password's equals sign. The trace
    // lines are searched as well, because a password could also be written there.
    EXPECT_EQ(JobColumn("a2", "authstr"), "Type=Basic Auth,username=ann,password=");
    for (const QString& line : TraceLines())
        EXPECT_FALSE(line.contains("s3cret")) << line.toStdString();
}

TEST_P(MarvexHttp, TheClientSendsNoMethodAgentOrUrlThatWouldBreakTheRequest)
{
    // A method is an HTTP token, a user agent is a header value, and a NUL would end the URL
    // early: each such request is refused before anything goes out.
    THttpClient client;
    // Returns either the reply's body or the error's message, so refused and accepted requests can
    // be compared in the same way.
    const auto perform = [&](const QString& method, const QString& agent, const QString& url) {
        THttpRequest r;
        r.Method = method;
        r.UserAgent = agent;
        r.Url = url;
        try {
            return QString::fromUtf8(client.Perform(r).Body);
        } catch (const EHttpError& e) {
            return e.Message();
        }
    };
    // A line break in the rejected method shows up as a blank in the message, which is why the
    // first case expects "GET X-Role: admin" on one line.
    const QString notToken = QStringLiteral("The HTTP method \"%1\" is not a token and is not sent");
    const QString agentRefused =
        QStringLiteral("The HTTP header \"User-Agent\" holds a line break or NUL character and is not sent");
    struct Case {
        QString method, agent, url, said;
    };
    const QString echo = Url("/echo");
    // Each case spoils one of the three fields and keeps the other two valid, so the expected
    // message can only come from that field. Blanks, an empty method and letters outside ASCII are
    // not tokens either.
    const QList<Case> cases{
        {"GET\r\nX-Role: admin", "Quvera", echo, notToken.arg("GET X-Role: admin")},
        {"GET /x HTTP/1.0", "Quvera", echo, notToken.arg("GET /x HTTP/1.0")},
        {"", "Quvera", echo, notToken.arg("")},
        {QStringLiteral("G\u00c9T"), "Quvera", echo, notToken.arg(QStringLiteral("G\u00c9T"))},
        {"GET", "Quvera\r\nX-Role: admin", echo, agentRefused},
        {"GET", "Quvera\nX-Role: admin", echo, agentRefused},
        {"GET", QStringLiteral("Quvera") + QChar(0) + "x", echo, agentRefused},
        {"GET", "Quvera", echo + QChar(0) + "/../files/x", "The URL holds a NUL character and is not sent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method.toStdString() + " | " + c.agent.toStdString());
        EXPECT_EQ(perform(c.method, c.agent, c.url), c.said);
    }
    // Tokens with marks are methods as well.
    const QJsonObject sent = Echo(perform("PATCH", "Quvera/1.0 (x)", echo));
    EXPECT_EQ(sent.value("method").toString(), "PATCH");
    EXPECT_EQ(Header(sent, "user-agent"), "Quvera/1.0 (x)");
}

TEST_P(MarvexHttp, BodyParametersFormsAndUrlEncoding)
{
    // Commas between body parameters become ampersands by default. With an explicit JSON content
    // type the same text is sent as it stands.
    EXPECT_EQ(Echo(Api("b1", Url("/echo"), "post", {"", "", "", "", "a=1,b=2"})).value("body").toString(), "a=1&b=2");
    EXPECT_EQ(Echo(Api("b2", Url("/echo"), "post", {"", "contenttype=application/json", "", "", "a=1,b=2"}))
                  .value("body")
                  .toString(),
              "a=1,b=2");
    const QString file = WriteHomeFile(QStringLiteral("doc.txt"), "file body");
    // Form fields are separated by ~~ and their names put in lower case. The next argument names a
    // file, whose content and type form a part of their own.
    const QJsonObject multi =
        Echo(Api("m1", Url("/echo"), "post", {"", "", "", "", "", "", "Name=va\tl~~x=y", "doc=" + file}));
    EXPECT_TRUE(Header(multi, "content-type").startsWith("multipart/form-data; boundary="));
    const QString body = multi.value("body").toString();
    EXPECT_TRUE(body.contains("name=\"name\"")) << body.toStdString();
    EXPECT_TRUE(body.contains("val\r\n")) << "tabs removed";
    EXPECT_TRUE(body.contains("file body"));
    EXPECT_TRUE(body.contains("Content-Type: text/plain"));
    // The entry skip has no equals sign and is dropped. The blank in the first value is encoded as
    // a plus sign, giving name=a+b&k=v.
    const QJsonObject form = Echo(Api("f1", Url("/echo"), "post", {"", "", "", "", "", "", "", "", "Name=a b~~k=v~~skip"}));
    EXPECT_EQ(form.value("body").toString(), "name=a+b&k=v");
    EXPECT_EQ(Header(form, "content-type"), "application/x-www-form-urlencoded");
}

TEST_P(MarvexHttp, FailuresAreValuesAndFailRows)
{
    // The failure text is the return value and also the stored response, so a caller has to read
    // the status column to tell it from a reply.
    EXPECT_EQ(Api("x1", Url("/bad"), "get"), "Invalid request");
    EXPECT_EQ(JobColumn("x1", "status"), "Fail");
    EXPECT_EQ(JobColumn("x1", "responsestr"), "Invalid request");
    // A URL-encoded form whose request fails is a failure too.
    EXPECT_EQ(Api("x2", Url("/bad"), "post", {"", "", "", "", "", "", "", "", "a=1"}), "Invalid request");
    EXPECT_EQ(JobColumn("x2", "status"), "Fail");
    // Here the server's status line serves as the failure text.
    EXPECT_EQ(Api("x3", Url("/nosuch"), "get"), "HTTP/1.1 404 Not Found");
    // The text soon is no number, so reading the timeout fails before a client exists. The call
    // still returns a message, but nothing is stored.
    e->RegisterVar(QStringLiteral("Qvp_RequestTimeOut"), u'c', QStringLiteral("soon"));
    EXPECT_FALSE(Api("x4", Url("/echo"), "get").isEmpty());
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from qvapijobdetails where requestid = 'x4'"), "0")
        << "no row: the client was never made";
}

TEST_P(MarvexHttp, AFailureOfAnyKindIsAValueAndAFailRow)
{
    // A failure that is none of the program's own errors, raised after the request went out.
    TDoDebug& debug = *Session->gf->DoDebug;
    // The trace handler belongs to the session, so the original is kept and put back right after
    // the call.
    const TOnDebug kept = debug.Msg;
    // The trace serves as the place to inject a failure: this line is written after the request
    // went out, and throwing a std::runtime_error from it imitates an error that is not an
    // EQvError.
    debug.Msg = [](const QString& s) {
        if (s == QLatin1String("DownloadDocumentIfExists starts..."))
            throw std::runtime_error("out of room");
    };
    QString value;
    EXPECT_NO_THROW(value = Api("y1", Url("/echo"), "get"));
    debug.Msg = kept;
    EXPECT_EQ(value, "out of room");
    EXPECT_EQ(JobColumn("y1", "status"), "Fail");
    EXPECT_EQ(JobColumn("y1", "responsestr"), "out of room");
}

// The job row is bookkeeping: whatever its writes raise is logged and the call still answers
// with the reply, at the row's start as at its end.
TEST_P(MarvexHttp, AnyFailureOfTheJobRowIsLoggedAndTheReplyStillComes)
{
    // Each case names the trace line that arms the failure and the log entry that must result, one
    // for creating the row and one for completing it.
    struct Case {
        const char* what;
        const char* armedBy; // the trace line after which the next statement on the row raises
        const char* logged;
    };
    const Case cases[] = {
        {"the row's start", "Http component created", "\\uMarvexEval\\StoreAPIDetails - out of room"},
        {"the row's end", "DownloadDocumentIfExists ends.", "\\uMarvexEval\\UpdateResponse - out of room"},
    };
    TDoDebug& debug = *Session->gf->DoDebug;
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString id = "z" + QString::number(++k);
        const TOnDebug kept = debug.Msg;
        // The first flag waits for the chosen trace line, and the second limits the failure to one
        // throw, so that later statements on the table run normally.
        bool armed = false, raised = false;
        debug.Msg = [&](const QString& s) {
            // The arming line itself does not throw. The next trace line that mentions the job
            // table does, whatever its letter case.
            if (s == QLatin1String(c.armedBy))
                armed = true;
            else if (armed && !raised && s.contains(QLatin1String("QvAPIJobDetails"), Qt::CaseInsensitive)) {
                raised = true;
                throw std::runtime_error("out of room");
            }
        };
        QString value;
        EXPECT_NO_THROW(value = Api(id, Url("/echo"), "get"));
        debug.Msg = kept;
        // Without this check the test would also pass if the trace texts had changed and no
        // failure had been raised.
        EXPECT_TRUE(raised);
        EXPECT_EQ(Echo(value).value("method").toString(), "GET") << value.toStdString();
        EXPECT_TRUE(LogText().contains(QLatin1String(c.logged))) << LogText().toStdString();
    }
}

TEST_P(MarvexHttp, APdfReplyIsSavedUnderApiDownloads)
{
    // Called directly because Api fixes the service name. The colon and the question mark are
    // dropped from my:doc?, and the request id is appended, giving mydoc_r9.pdf.
    const QString value = M->ExecuteAPI("r9", Url("/pdf"), "my:doc?", "get", "", "", "", "", "", "", "", "", "");
    EXPECT_EQ(value, "API Downloads\\\\mydoc_r9.pdf");
    EXPECT_TRUE(M->bIsDocTypeResponse);
    QFile f(HomePath("API Downloads/mydoc_r9.pdf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "%PDF-1.4 test");
    // The list of generated files ends each name with a comma, as the writing functions do.
    EXPECT_EQ(M->FilesGeneratedByFunctions, "API Downloads\\\\mydoc_r9.pdf,");
    // A custom name is a name, never a path.
    Api("r10", Url("/pdf"), "get", {"", "qvdownloadfilename=../../evil.pdf"});
    // The name climbing out of the folder fails the whole call, and no file may appear above the
    // home folder.
    EXPECT_EQ(JobColumn("r10", "status"), "Fail");
    EXPECT_FALSE(QFileInfo::exists(HomePath("../evil.pdf")));
}

TEST_P(MarvexHttp, FileDownLoadNumbersNamesAndReportsMissingFiles)
{
    // The served folder outlives a single test and is used again for the second database, so a
    // file from the first run is removed before a new one is written.
    QFile(Files->filePath("a.pdf")).remove();
    {
        // The inner block closes the file at its end, so the server finds the complete content.
        QFile f(Files->filePath("a.pdf"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("served");
    }
    const QString target = HomePath(QStringLiteral("dl"));
    // Both a.pdf and a (1).pdf are taken, so the download has to become a (2).pdf and leave the
    // old files in place.
    WriteHomeFile(QStringLiteral("dl/a.pdf"), "old");
    WriteHomeFile(QStringLiteral("dl/a (1).pdf"), "old");
    EXPECT_EQ(Eval(QStringLiteral("filedownload({%1}, {%2}, {a.pdf})").arg(Url("/files"), target)), "");
    QFile got(target + QStringLiteral("/a (2).pdf"));
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), "served");

    try {
        // Names are separated by a bar. The missing b.pdf is first in the list, yet a.pdf is still
        // fetched, as a (3).pdf; the error naming what was not found comes after that.
        M->FileDownLoad(Url("/files/"), target, QStringLiteral("b.pdf|a.pdf"));
        // Reached only if the call returns normally, which would otherwise let the test pass
        // without checking the error.
        ADD_FAILURE() << "no error";
    } catch (const EQvError& err) {
        EXPECT_EQ(err.Message(), "Error in FileDownLoad.File[s] b.pdf not found.");
    }
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/b.pdf")));
    EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/a (3).pdf")));
    // A transfer that breaks off leaves nothing behind and fails.
    try {
        M->FileDownLoad(Url("/partial/"), target, QStringLiteral("c.bin"));
        ADD_FAILURE() << "no error";
    } catch (const EQvError& err) {
        EXPECT_TRUE(err.Message().startsWith("Error in FileDownLoad.")) << err.Message().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/c.bin")));
    // A file name with a path in it is refused with an error.
    EXPECT_THROW(M->FileDownLoad(Url("/files/"), target, QStringLiteral("../x")), EQvError);
}

TEST_P(MarvexHttp, FileUpLoadSendsTheFilesAsJson)
{
    const QString a = WriteHomeFile(QStringLiteral("a.txt"), "hello");
    const QJsonObject echo = Echo(M->FileUpLoad(Url("/echo"), QStringLiteral("C:\\up"), a));
    // Just the name part of the local path is sent. The backslash in the folder is escaped for
    // JSON, and aGVsbG8= is the Base64 form of hello.
    EXPECT_EQ(echo.value("body").toString(),
              "{\"files\":[{\"filename\":\"a.txt\",\"maindir\":\"C:\\\\up\",\"subdir\":\"\",\"b64filedata\":\"aGVsbG8=\"}],"
              "\"trace\":\"false\"}");
    EXPECT_EQ(Header(echo, "content-type"), "application/json; charset=utf-8");
    // Unlike ExecuteAPI, which returns its failures as values, this function raises an error for a
    // file that does not exist.
    EXPECT_THROW(M->FileUpLoad(Url("/echo"), QStringLiteral("d"), HomePath("none.txt")), EQvError);
}

TEST_P(MarvexHttp, TheServersCertificateIsVerified)
{
    // Fails rather than skips when the second server is absent, so a machine without openssl does
    // not pass unnoticed.
    ASSERT_TRUE(Tls && Tls->Port > 0) << "openssl or the TLS server is missing";
    const QString url = QStringLiteral("https://127.0.0.1:%1/echo").arg(Tls->Port);
    // The test authority is unknown at this point, so the connection must be refused and the row
    // marked Fail.
    const QString refused = Api("t1", url, "get");
    EXPECT_EQ(JobColumn("t1", "status"), "Fail") << refused.toStdString();
    // Naming the authority's certificate is the one change between the two calls, so the success
    // of the second shows that verification was what stopped the first.
    M->HttpCAFile = Files->filePath("ca.pem");
    EXPECT_EQ(Echo(Api("t2", url, "get")).value("method").toString(), "GET");
    EXPECT_EQ(JobColumn("t2", "status"), "Success");
}

// Runs each test twice, once for PostgreSQL and once for MariaDB.
INSTANTIATE_TEST_SUITE_P(Servers, MarvexHttp, ::testing::Values("PG", "MY"));

} // namespace
