// The sites export of the export form against the loopback FTP server of scripts/test-servers
// (on the PostgreSQL test server): the remote layout per site, one and two sites, the local
// files, a site number that is no number, a missing site folder, a wrong password, a server
// that dropped the connection, and no password anywhere it could be read.

#include "ExportTestSupport.h"

#include "CutProxy.h"
#include "XmlDoc.h"
#include "uCompress.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uExportDef.h"
#include "uFtpStore.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>

#include <algorithm>

namespace {

// Directory on this machine that the FTP server serves. The tests look at uploads through the file
// system here, not through a second FTP client.
QString FtpRoot()
{
    return qEnvironmentVariable("QV_TEST_FTP_ROOT");
}

// Takes the list by value, so the caller's list keeps its order. Sorting both sides of a
// comparison ignores the order of a directory listing, while a missing, extra or repeated name
// still fails.
QStringList Sorted(QStringList l)
{
    std::sort(l.begin(), l.end());
    return l;
}

// The plain names a site receives for the structure sord. With compression on, the same nine
// arrive under the names Copies() gives.
const QStringList kSent = {"sord.trn", "sord.lvw", "sord$inv1.prt", "sord$inv1.trt", "sord$dlv1.pdo",
                           "sord$dlv1.tdo", "sord$pdf1.pdd", "sord$Invoice Report$$pdf.fr3", "pagetssord.pge"};
// Written to the local ExporttoSites folder beside the files of kSent, but absent from the remote
// listings the tests expect.
const QStringList kLayout = {"QV_LAYOUTDESIGN_SAVED_sord.tab", "QV_LAYOUTDESIGN_SAVED_sord.fld",
                             "QV_LAYOUTDESIGN_sord.tab", "QV_LAYOUTDESIGN_sord.fld"};

// Names of the compressed copies: "sord.trn" becomes "c__sord.trn".
QStringList Copies(const QStringList& files)
{
    QStringList out;
    for (const QString& f : files)
        out << QStringLiteral("c__") + f;
    return out;
}

// Fixture for a run against real folders. The order matters: SiteFolder prepares the server side,
// App stores the FTP details, SitesForm opens a page that needs those details, and Run ticks rows
// and exports.
class ExportSites : public ExportDefTest {
protected:
    void SetUp() override
    {
        ExportDefTest::SetUp();
        // Both paths keep their trailing slash because site and ping names are appended to them
        // directly.
        Structs = FtpRoot() + QStringLiteral("/quvera/structs/");
        Pings = FtpRoot() + QStringLiteral("/quvera/pings/");
    }
    void TearDown() override
    {
        // Only folders listed in Sites are removed, so a test that may cause a site folder to
        // appear has to register it.
        for (const QString& site : Sites)
            QDir(Structs + site).removeRecursively();
        // Pings go by fixed name, not through Sites. A test using another site number needs its
        // ping file added here.
        for (const char* ping : {"05.txt", "06.txt", "07.txt", "08.txt"})
            QFile::remove(Pings + ping);
        ExportDefTest::TearDown();
    }
    // A site folder on the server, empty.
    void SiteFolder(const QString& site)
    {
        // Clearing first keeps files of an earlier run from satisfying the listing checks.
        QDir(Structs + site).removeRecursively();
        // ASSERT_TRUE needs a function returning void, and on failure it leaves this helper only,
        // not the calling test.
        ASSERT_TRUE(QDir().mkpath(Structs + site));
        ASSERT_TRUE(QDir().mkpath(Pings));
        Sites << site;
    }
    // Returns null when the seeded application could not be made. It returns a pointer and so
    // cannot use ASSERT itself, which is why each caller asserts the result.
    TTransferApp* App(const TestServer& pg, const TestServer& ftp, const QString& hostPort, const QString& password)
    {
        TTransferApp* app = SeededApp(pg, "PG");
        if (!app)
            return nullptr;
        // The number, not the name, decides the remote names: Five with siteno 5 goes to folder
        // site05 and ping 05.txt, padded to two digits.
        ExecOn(*app->Dbm, QStringLiteral("insert into qvsites (sitename, siteno) values ('Five', 5), ('Six', 6), "
                                         "('Seven', 7), ('Eight', 8)"));
        // The ftp entry is host:port,user,password. It must be in place before the sites page is
        // opened, because the form goes back to the first page without it.
        SetLocalProps(*app, {{QStringLiteral("ftp"), hostPort + u',' + ftp.User + u',' + password},
                             {QStringLiteral("slash"), QStringLiteral("/")}});
        return app;
    }
    static QString HostPort(const TestServer& ftp) { return ftp.Host + u':' + QString::number(ftp.Port); }
    // The form on the sites page with the structure ticked.
    std::unique_ptr<TfmExportDef> SitesForm(TTransferApp& app, const QString& folder)
    {
        QDir().mkpath(folder);
        auto f = Form(app);
        f->rbShowAll->click();
        f->edDirName->setText(folder);
        // Opening the page can be refused with a message, so the check below prints the recorded
        // texts when the index did not stay at 1.
        f->pgCtrlExport->setCurrentIndex(1);
        EXPECT_EQ(f->pgCtrlExport->currentIndex(), 1) << Rec.Texts().join(" | ").toStdString();
        f->Ftp().TimeoutSeconds = 10;
        return f;
    }
    // Ticks add to those already set, so a second Run on the same form still exports the sites of
    // the first. Sites are found by their name in column 1.
    void Run(TfmExportDef& f, const QStringList& sites)
    {
        for (const QString& s : sites)
            Tick(f.listSites, s, 1);
        Tick(f.listStructures, QStringLiteral("sord"));
        // Drops messages from opening the page or from an earlier export, so that Rec afterwards
        // holds those of this click alone.
        Rec.Clear();
        f.sbExport->click();
    }
    QString Structs, Pings;
    QStringList Sites;
};

TEST_F(ExportSites, OneSiteGetsTheCopiesAndAPingAndTheLocalCopiesGo)
{
    QV_REQUIRE_SERVER(pg, "PG");
    QV_REQUIRE_SERVER(ftp, "FTP");
    SiteFolder(QStringLiteral("site05"));
    // Removed beforehand so that finding it later proves this run stored it.
    QFile::remove(Pings + QStringLiteral("05.txt"));
    TTransferApp* app = App(pg, ftp, HostPort(ftp), ftp.Password);
    ASSERT_TRUE(app);
    // Started before the form exists, so the trace searched for the password at the end also
    // covers the opening of the sites page.
    CaptureTrace(*app->Dbm);
    const QString folder = HomePath(QStringLiteral("out"));
    auto f = SitesForm(*app, folder);
    // The list starts ordered by name. Clicking column 2 orders it by number and changes the last
    // digit of the code from 1 to 2; a second click reverses the order and changes the middle
    // digit from 1 to 0.
    EXPECT_EQ(Column(f->listSites, 1), QStringList({"Eight", "Five", "Seven", "Six"}));
    EXPECT_EQ(f->SiteCode(), "111");
    f->listSitesColumnClick(2);
    EXPECT_EQ(f->SiteCode(), "112");
    EXPECT_EQ(Column(f->listSites, 1), QStringList({"Five", "Six", "Seven", "Eight"}));
    f->listSitesColumnClick(2);
    EXPECT_EQ(f->SiteCode(), "102");
    EXPECT_EQ(Column(f->listSites, 1), QStringList({"Eight", "Seven", "Six", "Five"}));

    // No site ticked: refused before anything is written.
    Tick(f->listStructures, QStringLiteral("sord"));
    f->sbExport->click();
    EXPECT_EQ(Rec.Texts(), QStringList({"Select atleast one site to export to."}));
    EXPECT_EQ(FilesIn(folder + QStringLiteral("/ExporttoSites")), QStringList());

    Run(*f, {QStringLiteral("Five")});
    EXPECT_TRUE(Rec.Texts().isEmpty()) << Rec.Texts().join(" | ").toStdString();
    EXPECT_EQ(f->Status(), "Export to Sites Successfully Completed");
    // An exact match: neither the plain files nor the layout pairs may turn up beside the copies.
    EXPECT_EQ(Sorted(FilesIn(Structs + QStringLiteral("site05"))), Sorted(Copies(kSent)));
    EXPECT_TRUE(QFile::exists(Pings + QStringLiteral("05.txt")));
    // Uploaded copies are gone locally; the layout pairs are never sent and stay.
    EXPECT_EQ(Sorted(FilesIn(folder + QStringLiteral("/ExporttoSites"))), Sorted(kLayout));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/ping.txt")));
    // Checks content as well as names: the uploaded copy must unpack to the seeded print template.
    EXPECT_EQ(TCompress::Decompress(ReadFile(Structs + QStringLiteral("site05/c__sord$inv1.trt"))), PrintTemplate());

    // No secret in the trace, the log, the status or a message.
    for (const QString& line : TraceLines())
        EXPECT_FALSE(line.contains(ftp.Password)) << line.toStdString();
    EXPECT_FALSE(LogText().contains(ftp.Password));
    EXPECT_FALSE(f->Status().contains(ftp.Password));
}

TEST_F(ExportSites, TwoSitesGetThePlainFilesAndTheLocalFilesGoAfterTheLast)
{
    QV_REQUIRE_SERVER(pg, "PG");
    QV_REQUIRE_SERVER(ftp, "FTP");
    SiteFolder(QStringLiteral("site06"));
    SiteFolder(QStringLiteral("site07"));
    TTransferApp* app = App(pg, ftp, HostPort(ftp), ftp.Password);
    ASSERT_TRUE(app);
    const QString folder = HomePath(QStringLiteral("out"));
    auto f = SitesForm(*app, folder);
    // With compression off the plain files are sent in place of the c__ copies.
    f->cbCompressed->setChecked(false);
    // A row whose number is no number is reported and passed over.
    auto* bad = new QTreeWidgetItem(f->listSites);
    bad->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    // Column 0 carries the tick, column 1 the name and column 2 the number.
    bad->setText(1, QStringLiteral("Bad"));
    bad->setText(2, QStringLiteral("x5"));
    bad->setCheckState(0, Qt::Checked);
    // The bad row shows only in the trace; the run gives no message and still ends with the
    // success status.
    CaptureTrace(*app->Dbm);
    Run(*f, {QStringLiteral("Six"), QStringLiteral("Seven")});
    EXPECT_TRUE(Rec.Texts().isEmpty()) << Rec.Texts().join(" | ").toStdString();
    EXPECT_EQ(f->Status(), "Export to Sites Successfully Completed");
    EXPECT_TRUE(TraceLines().contains("Invalid siteno x5 for selected site Bad")) << TraceLines().join("\n").toStdString();
    EXPECT_EQ(Sorted(FilesIn(Structs + QStringLiteral("site06"))), Sorted(kSent));
    // The full set at the second site shows that the local files outlive the first upload.
    // Deleting them after site06 would leave nothing to send here.
    EXPECT_EQ(Sorted(FilesIn(Structs + QStringLiteral("site07"))), Sorted(kSent));
    EXPECT_FALSE(QFile::exists(Structs + QStringLiteral("sitex5")));
    // The copies are written though not sent, and stay with the layout pairs.
    EXPECT_EQ(Sorted(FilesIn(folder + QStringLiteral("/ExporttoSites"))), Sorted(Copies(kSent) + kLayout));
}

TEST_F(ExportSites, AMissingSiteFolderFailsTheUpload)
{
    QV_REQUIRE_SERVER(pg, "PG");
    QV_REQUIRE_SERVER(ftp, "FTP");
    QDir(Structs + QStringLiteral("site08")).removeRecursively();
    // Registered though not created, so that TearDown clears the folder if an export ever makes
    // it.
    Sites << QStringLiteral("site08");
    // The ping folder has to exist, leaving the site folder as the one thing missing.
    QDir().mkpath(Pings);
    TTransferApp* app = App(pg, ftp, HostPort(ftp), ftp.Password);
    ASSERT_TRUE(app);
    const QString folder = HomePath(QStringLiteral("out"));
    auto f = SitesForm(*app, folder);
    Run(*f, {QStringLiteral("Eight")});
    // The upload stops at the first file, and the message gives its local path.
    const QString first = QDir(folder).filePath(QStringLiteral("ExporttoSites")) + QStringLiteral("/c__sord.trn");
    EXPECT_EQ(Rec.Texts(), QStringList({QStringLiteral("Error while uploading file ") + first
                                        + QStringLiteral(". Please try again.")}));
    // The status carries a reason after the dash where the message says to try again. Only the
    // part before the reason is compared.
    EXPECT_TRUE(f->Status().startsWith(QStringLiteral("Error while uploading file ") + first + QStringLiteral(" - ")))
        << f->Status().toStdString();
    // Remote folders are never made; the local files stay for another try.
    EXPECT_FALSE(QFile::exists(Structs + QStringLiteral("site08")));
    EXPECT_EQ(Sorted(FilesIn(folder + QStringLiteral("/ExporttoSites"))), Sorted(Copies(kSent) + kLayout));
}

TEST_F(ExportSites, AMissingPingFolderIsNamed)
{
    QV_REQUIRE_SERVER(pg, "PG");
    QV_REQUIRE_SERVER(ftp, "FTP");
    SiteFolder(QStringLiteral("site05"));
    // The folder of the pings taken away for the run, put back afterwards for the other tests.
    const QString away = FtpRoot() + QStringLiteral("/quvera/pings-away");
    // QDir::rename fails when the target exists, so a leftover from an interrupted run is cleared
    // first.
    QDir(away).removeRecursively();
    ASSERT_TRUE(QDir().rename(Pings, away));
    TTransferApp* app = App(pg, ftp, HostPort(ftp), ftp.Password);
    ASSERT_TRUE(app);
    const QString folder = HomePath(QStringLiteral("out"));
    auto f = SitesForm(*app, folder);
    Run(*f, {QStringLiteral("Five")});
    // The texts are saved and the folder is put back before the next ASSERT, which would leave the
    // test at once on failure.
    const QStringList texts = Rec.Texts();
    QDir().rename(away, Pings);
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].startsWith("The ping file quvera/pings/05.txt could not be stored on the FTP server: the "
                                    "folder quvera/pings must exist there ("))
        << texts[0].toStdString();
    EXPECT_EQ(f->Status(), texts[0]);
    // No structure file arrives, because the ping is stored before the uploads begin.
    EXPECT_EQ(FilesIn(Structs + QStringLiteral("site05")), QStringList());
}

TEST_F(ExportSites, AWrongPasswordFailsAtConnect)
{
    QV_REQUIRE_SERVER(pg, "PG");
    QV_REQUIRE_SERVER(ftp, "FTP");
    SiteFolder(QStringLiteral("site05"));
    // Extends the real password, so it is wrong whatever the server is set up with.
    const QString wrong = ftp.Password + QStringLiteral("Zq9");
    TTransferApp* app = App(pg, ftp, HostPort(ftp), wrong);
    ASSERT_TRUE(app);
    CaptureTrace(*app->Dbm);
    const QString folder = HomePath(QStringLiteral("out"));
    auto f = SitesForm(*app, folder);
    Run(*f, {QStringLiteral("Five")});
    ASSERT_EQ(Rec.Texts().size(), 1);
    // The failure has to come from the login, not from a later file upload. The exact wording is
    // left open.
    EXPECT_FALSE(Rec.Texts()[0].startsWith("Error while uploading")) << Rec.Texts()[0].toStdString();
    EXPECT_EQ(f->Status(), Rec.Texts()[0]);
    EXPECT_EQ(FilesIn(Structs + QStringLiteral("site05")), QStringList());
    for (const QString& text : Rec.Texts() + TraceLines() + QStringList{LogText(), f->Status()}) {
        EXPECT_FALSE(text.contains(wrong)) << text.toStdString();
        EXPECT_FALSE(text.contains(ftp.Password)) << text.toStdString();
    }
}

TEST_F(ExportSites, AServerThatDroppedTheConnectionIsConnectedAfresh)
{
    QV_REQUIRE_SERVER(pg, "PG");
    QV_REQUIRE_SERVER(ftp, "FTP");
    SiteFolder(QStringLiteral("site05"));
    // Stands between the client and the server, so the connection can be cut while the server
    // itself keeps running.
    TCutProxy proxy(ftp.Host, ftp.Port);
    TTransferApp* app = App(pg, ftp, proxy.HostPort(), ftp.Password);
    ASSERT_TRUE(app);
    const QString folder = HomePath(QStringLiteral("out"));
    auto f = SitesForm(*app, folder);
    // The server goes away as the ping is stored.
    proxy.CutWhenSent("05.txt");
    Run(*f, {QStringLiteral("Five")});
    EXPECT_EQ(Rec.Texts(), QStringList({"Ftp disconnected"}));
    EXPECT_EQ(f->Status(), "Ftp disconnected");
    EXPECT_TRUE(proxy.IsCut());
    // Back again: the next run makes a new client, reads the details again and gets through.
    proxy.CutWhenSent("never sent by the client");
    proxy.Resume();
    // No names are passed because Five is still ticked from the first run.
    Run(*f, {});
    EXPECT_TRUE(Rec.Texts().isEmpty()) << Rec.Texts().join(" | ").toStdString();
    EXPECT_EQ(f->Status(), "Export to Sites Successfully Completed");
    EXPECT_EQ(Sorted(FilesIn(Structs + QStringLiteral("site05"))), Sorted(Copies(kSent)));
}

TEST_F(ExportSites, TheFtpDetailsComeFromTheLocalSettings)
{
    QV_REQUIRE_SERVER(pg, "PG");
    TTransferApp* app = SeededApp(pg, "PG");
    ASSERT_TRUE(app);
    // Uses Form directly, since SitesForm expects the sites page to open and here it must not.
    auto f = Form(*app);
    f->pgCtrlExport->setCurrentIndex(1);
    // The message names the entry, its form and the file it goes in.
    EXPECT_EQ(Rec.Texts(), QStringList({"FTP server details are not found in Qvprops: add the entry "
                                        "<ftp>host[:port],user,password</ftp> to "
                                        + HomePath(QStringLiteral("Qvprops.xml"))}));
    EXPECT_EQ(f->pgCtrlExport->currentIndex(), 0);
    // One ftp entry with the details expected from it. A non-empty failure means the entry must be
    // rejected, and the other fields are then not compared.
    struct Case {
        const char* setting;
        const char* host;
        int port;
        const char* user;
        // Without a port 21 is used. A port may follow the host after a colon or stand as a fourth
        // field, so "h,u3,p3,2100" gives host h and port 2100.
        const char* failure;
    } cases[] = {{"ftp.example.org,u1,p1", "ftp.example.org", 21, "u1", ""},
                 {"10.1.2.3:2121,u2,p2", "10.1.2.3", 2121, "u2", ""},
                 {"h,u3,p3,2100", "h", 2100, "u3", ""},
                 {"h,u4,p4,abc", "", 0, "", "'abc' is not a valid integer value"}};
    for (const Case& c : cases) {
        SetLocalProps(*app, {{QStringLiteral("ftp"), QLatin1String(c.setting)}});
        QString failure;
        try {
            // Called for its side effect of reading the FTP details again. The direct call lets
            // the exception for a bad port reach the catch below.
            f->listSitesColumnClick(0);
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        EXPECT_EQ(failure, QLatin1String(c.failure)) << c.setting;
        if (*c.failure)
            continue;
        EXPECT_EQ(f->Ftp().Host, QLatin1String(c.host)) << c.setting;
        EXPECT_EQ(f->Ftp().Port, c.port) << c.setting;
        EXPECT_EQ(f->Ftp().Username, QLatin1String(c.user)) << c.setting;
    }
}

} // namespace
