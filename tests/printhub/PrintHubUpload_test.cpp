// The upload of print-to-file output: to the test FTP server, and to a loopback HTTP upload stub,
// with the target from a file server row or from script variables.

#include "PrintHubTest.h"
#include "PythonStub.h"

#include <QProcess>
#include <QTemporaryFile>

namespace {

class TUploadStub : public TPythonStub {
public:
    explicit TUploadStub(const QString& bodies)
        : TPythonStub(QDir(QStringLiteral(QV_TEST_SOURCE_DIR)).filePath(QStringLiteral("UploadStub.py")), {bodies})
    {
    }
};

class PrintUpload : public PrintHubTest {
protected:
    void SetUp() override
    {
        PrintHubTest::SetUp();
        if (IsSkipped())
            return;
        StoreReport("rep", DocnoDesign());
        DbAdmin->Exec("create table zir_publishprops (servername varchar(30), servertype varchar(20), inactive varchar(1), "
                      "uploadtype varchar(10), serverpath varchar(200), fs_username varchar(30), fs_password varchar(30), "
                      "ftp_url varchar(100), ftp_port varchar(10), ftp_dir varchar(100), ftp_username varchar(30), "
                      "ftp_pwd varchar(60))");
        // The API calls of the HTTP upload are recorded in their own table.
        DbAdmin->Exec("create table qvapijobdetails (id varchar(100), sessionid varchar(30), username varchar(50), "
                      "calledon " + Stamp() + " null, context varchar(50), act_script_name varchar(25), "
                      "execapidefname varchar(50), url varchar(1000), paramstring varchar(2000), headerstring "
                      "varchar(2000), requeststring " + QString(Pg ? "text" : "longtext") + ", bodyparamstring "
                      "varchar(2000), apiresponse " + QString(Pg ? "text" : "longtext") + ", status varchar(500))");
    }
    void Server(const QString& name, const QString& type, const QString& url, const QString& port, const QString& user,
                const QString& pwd, const QString& path = QString())
    {
        DbAdmin->Exec("insert into zir_publishprops values (" + Quote(name) + ", 'Fileserver', 'F', " + Quote(type) + ", "
                      + Quote(path) + ", 'hu', 'hpw', " + Quote(url) + ", " + Quote(port) + ", 'dir', " + Quote(user)
                      + ", " + Quote(pwd) + ")");
    }
    QString Raised(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const EQvError& e) {
            return e.Message();
        }
        return QString();
    }
};

} // namespace

TEST_P(PrintUpload, FtpUploadOfAPrintedRecord)
{
    QV_REQUIRE_SERVER(ftp, "FTP");
    const QString root = qEnvironmentVariable("QV_TEST_FTP_ROOT");
    QDir(root).mkpath("quvera/pings");
    const double id = SaveRecord("U-1");
    gf->SiteNo = 5;
    Server("fs1", "FTP", ftp.Host, QString::number(ftp.Port), ftp.User, ftp.Password);
    const QString out = HomePath("up/") + UniqueTestName("u") + ".pdf";
    QString r;
    {
        auto h = Hub();
        r = h->QvPrint("tstruct", "sinv", Id(id), "rep.pdf", "FS1", "", "", out);
    }
    const QString base = QFileInfo(out).fileName();
    EXPECT_EQ(r, base) << "the result lists the base name of the sent file";
    EXPECT_FALSE(QFile::exists(out)) << "the local file is deleted";
    EXPECT_TRUE(QFile::exists(root + "/" + base));
    EXPECT_TRUE(QFile::exists(root + "/quvera/pings/quverajob05.txt"));
    EXPECT_TRUE(QDir(HomePath("temp")).entryList({"ping*"}, QDir::Files).isEmpty()) << "the ping file is removed";
    EXPECT_FALSE(LogText().contains(ftp.Password));
    EXPECT_FALSE(Traces.join("\n").contains(ftp.Password));
    EXPECT_EQ(Scalar("select fileserverauth from qvprintdetails"), ftp.User);

    // A wrong password: the connect fails with its message, nothing is sent.
    Server("fs2", "ftp", ftp.Host, QString::number(ftp.Port), ftp.User, "wrong");
    auto h = Hub();
    const QString m = Raised([&] { h->QvPrint("tstruct", "sinv", Id(id), "rep.pdf", "fs2", "", "", HomePath("up/w.pdf")); });
    EXPECT_TRUE(m.startsWith("Error in QvPrint-Error in connecting FTP:")) << m.toStdString();
    EXPECT_TRUE(QFile::exists(HomePath("up/w.pdf"))) << "files produced before the failure stay";
}

TEST_P(PrintUpload, ServerRowsAndScriptVariables)
{
    const double id = SaveRecord("U-2");
    const QString bodies = HomePath("bodies.txt");
    TUploadStub stub(bodies);
    ASSERT_GT(stub.Port, 0);
    // "sftp" registers the FTP columns but uploads by HTTP: to the FTP host as a URL, here the stub.
    Server("web", "HTTP", "", "", "", "", stub.Url("/up"));
    Server("odd", "sftp", stub.Url("/odd"), "", "fu", "fpw");
    const QString out = HomePath("with blank/a b.pdf");
    {
        auto h = Hub();
        const QString r = h->QvPrint("tstruct", "sinv", Id(id), "rep.pdf", "web", "", "", out);
        EXPECT_EQ(r, "\"" + out + "\"");
    }
    QString sent = QString::fromUtf8(ReadAll(bodies));
    EXPECT_TRUE(sent.contains("\"filename\":\"a b.pdf\"")) << "a path with a blank is sent" << sent.toStdString();
    EXPECT_TRUE(sent.contains("\"maindir\":\"dir\""));
    EXPECT_TRUE(QFile::exists(out)) << "an HTTP upload keeps the local file";
    {
        auto h = Hub();
        h->QvPrint("tstruct", "sinv", Id(id), "rep.pdf", "odd", "", "", HomePath("o.pdf"));
    }
    EXPECT_EQ(Scalar("select count(*) from qvprintdetails where uploadtype = 'sftp' and fileserverauth = 'fu'"), "1");
    // A script variable wins over the row: the failing path of the stub answers "error".
    Parser->RegisterVar("Qvp_PrintToURL", u'c', stub.Url("/fail"));
    auto h = Hub();
    EXPECT_EQ(Raised([&] { h->QvPrint("tstruct", "sinv", Id(id), "rep.pdf", "web", "", "", HomePath("f.pdf")); }),
              "Error in QvPrint-Error while uploading file (http) :");
    EXPECT_EQ(Raised([&] { Hub()->QvPrint("tstruct", "sinv", Id(id), "rep.pdf", "nosuch", "", "", ""); }),
              "Error in QvPrint-Specified ServerName nosuch is not found");
}

INSTANTIATE_TEST_SUITE_P(Servers, PrintUpload, ::testing::Values("PG", "MY"));
