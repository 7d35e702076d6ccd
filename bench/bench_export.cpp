// The definition export. ExportObject over 300 structures with their menu pages (no progress
// pauses, without print documents) against a hand-written loop that selects the same props
// pieces, inflates the structures and writes the same files (and the same at 3,000 structures,
// with how the cost per structure grows); and 500 files uploaded to one site
// by the form's upload against curl -T of the same files over one connection.
//
// The growth is measured on MariaDB as well (a database in the character set Create Application
// gives it).
//
// The servers are those of scripts/test-servers (QV_TEST_PG_*, QV_TEST_MY_*, QV_TEST_FTP_*); curl
// must be on the path for the upload reference.

#include "BenchRatio.h"
#include "BenchServers.h"

#include "ClientDataSet.h"
#include "XmlDoc.h"
#include "uAppTablesCatalogue.h"
#include "uDefinitionIndexes.h"
#include "uCompress.h"
#include "uDBManager.h"
#include "uExportDef.h"
#include "uFtpStore.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uXDS.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

// The private members the benchmark drives.
struct TExportDefAccess {
    // The type name is fixed to TStruct and the third argument stays empty. Callers pass D with
    // its closing slash, as Folder returns it.
    static void Export(TfmExportDef& f, const QString& name, const QString& D)
    {
        f.ExportObject(QStringLiteral("TStruct"), name, QString(), D);
    }
    // UploadFiles is called directly here, so the base folder and the slash are put into the
    // form's own fields first. base is passed twice, once as a field and once as the argument.
    static void Upload(TfmExportDef& f, const QString& base, const QStringList& files, int site)
    {
        f.FSitesBase = base;
        f.Slash = QStringLiteral("/");
        f.UploadFiles(base, files, site, false);
    }
    // The reference is into the form, so it may be used only while that form lives. BM_UploadFiles
    // sets the login through it before the first upload.
    static TFtpStore& Ftp(TfmExportDef& f) { return *f.ftp; }
};

namespace {

using qvbench::FindServer;
using qvbench::Server;

// The labels handed to RunWithRatios spell out 300 and 3000 as text, so a change here or to
// kGrowth has to be made there too.
constexpr int kStructures = 300;
// The application ten times as big, for the growth of the cost per structure.
constexpr int kGrowth = 10;
constexpr int kFiles = 500;
// Both upload benchmarks write to this one site's folder. Each empties it through SiteFolder
// before its loop, and main removes it at the end.
constexpr int kSite = 93;

// One arg call replaces every %1 of its piece, so Definition(7) gives an element s7 named s7 with
// the caption Structure 7, holding the forty fields f0 to f39. The closing tag is added with the
// same number, which keeps the document well formed.
QString Definition(int i)
{
    QString xml = QStringLiteral("<root><s%1 cat=\"tstruct\"><a1>s%1</a1><a2>Structure %1</a2>").arg(i);
    for (int f = 0; f < 40; ++f)
        xml += QStringLiteral("<f%1 cat=\"field\"><a1>f%1</a1><a2>Field %1</a2><a3>c</a3><a4>20</a4></f%1>").arg(f);
    return xml + QStringLiteral("</s%1></root>").arg(i);
}

// One application on one server, with the objects needed to export from it. The constructor makes
// the database, stores the definitions and opens the form; the destructor takes it all down. The
// timed loops only read the definitions, so every iteration works on the same rows.
class Target {
public:
    Target(const Server& s, const QString& home, int count = kStructures) : FServer(s), FHome(home)
    {
        QDir().mkpath(home);
        Pg = s.Pg();
        // The count keeps the small and the large application apart on one server, and the process
        // id keeps two runs apart: 300 structures in process 4321 give qvbenchexp300_4321.
        FDb = QStringLiteral("qvbenchexp%1_%2").arg(count).arg(QCoreApplication::applicationPid());
        FBare = QStringLiteral("benchexp_bare%1_").arg(count) + s.Kind;
        qvbench::OpenFreshDatabase(s, FBare, FDb);
        // As Create Application makes a MariaDB application.
        if (!Pg)
            qvbench::Exec(FBare, QStringLiteral("alter database ") + FDb + QStringLiteral(" character set utf8mb3"));
        qvbench::CreateConnectionNumbers(FBare, Pg);
        // Collects the table names in lower case, so that the index loop below skips indexes on
        // tables not made here.
        QStringList made;
        for (const char* key : {"tstructs", "iviews", "qvpages", "prints", "printprops", "PDFPROPS", "lviews", "DOZURILINK",
                                "REDIROZOZEDUR", "QVSITES"}) {
            // The columns come from the program's own catalogue, so the tables follow it when it
            // changes. The function passed with the dialect returns its text unchanged.
            const TTableDef& def = CatalogueTable(key);
            made << QString::fromLatin1(def.Name).toLower();
            qvbench::Exec(FBare, QStringLiteral("create table ") + QString::fromLatin1(def.Name).toLower()
                                     + QStringLiteral(" (")
                                     + CatalogueColumns(def, Pg ? TAppTables::TDialect::Postgre : TAppTables::TDialect::MySql,
                                                        [](const QString& x) { return x; })
                                     + QStringLiteral(")"));
        }
        // The lookup indexes a new application is made with.
        for (const DefinitionIndexes::TIndex& i : DefinitionIndexes::kByLowerName)
            if (Pg && made.contains(QString::fromLatin1(i.Table).toLower()))
                qvbench::Exec(FBare, QStringLiteral("create index %1 on %2 (lower(name))")
                                         .arg(QLatin1String(i.Name), QString::fromLatin1(i.Table).toLower()));
        qvbench::WriteSignIn(home, s, FDb, Pg ? QStringLiteral("postgre") : QStringLiteral("mariadb"),
                             Pg ? s.Password : QString());
        Session = std::make_unique<TDBManager>();
        Session->gf->exepath = home;
        Session->remoteOpen = false;
        Session->SetDefaultValues = false;
        Session->ConnectToDatabase(QStringLiteral("app"));
        QDir().mkpath(home + QStringLiteral("/Structures/app"));
        QDir().mkpath(home + QStringLiteral("/temp"));
        // StartPath carries a closing slash, while exepath above is the same folder without one.
        Session->gf->StartPath = home + QStringLiteral("/");
        Session->gf->AppName = QStringLiteral("app");
        Session->gf->connectionname = QStringLiteral("app");
        Session->gf->username = QStringLiteral("bench");
        Session->gf->dbmflag = QStringLiteral("qvpman");
        Store = std::make_unique<TQvProvider>(Session.get());
        // Each number gives two rows: 7 stores the structure s7 and the page pagetss7, which is
        // "pagets" followed by the structure's name. HandWritten builds the page name in the same
        // way, so the two places must stay in step.
        for (int i = 1; i <= count; ++i) {
            const QString name = QStringLiteral("s%1").arg(i);
            Store->SetStructure(QStringLiteral("tstructs"), name, QStringLiteral("Structure %1").arg(i),
                                LoadXMLData(Definition(i)), false);
            Store->SetStructure(QStringLiteral("qvpages"), QStringLiteral("pagets") + name, QStringLiteral("Page %1").arg(i),
                                LoadXMLData(QStringLiteral("<root name=\"pagets%1\" caption=\"Page %2\"><item/></root>")
                                                .arg(name, QString::number(i))),
                                false);
            Names << name;
        }
        Form = std::make_unique<TfmExportDef>();
        // The form gets a bare pointer while Store keeps the ownership, so the form has to go
        // before the provider.
        Form->Qvpro = Store.get();
        Form->ProgressWaitMs = 0;
        Form->show();
        Form->cbCompressed->setChecked(false);
        Form->chkWOPrint->setChecked(true);
    }

    // The resets are written out because members are destroyed only after this body has run, and
    // the database is dropped inside it. PostgreSQL refuses to drop a database that still has
    // sessions, so the session must be closed by then. The order is the reverse of the building:
    // form, provider, session.
    ~Target()
    {
        Form.reset();
        Store.reset();
        Session.reset();
        qvbench::DropFreshDatabase(FServer, FBare, FDb);
    }

    // Empties the folder, makes it anew and returns it with a closing slash, since callers append
    // file names directly. The benchmarks call it ahead of their loops: the first iteration writes
    // new files, and later ones write over them.
    QString Folder(const char* name) const
    {
        const QString d = FHome + u'/' + QLatin1String(name) + u'/';
        QDir(d).removeRecursively();
        QDir().mkpath(d);
        return d;
    }

    // The reference: the props pieces of each structure and of its page, the structure inflated,
    // both documents given their dbtype and written.
    void HandWritten(const QString& D)
    {
        // One data set serves all the queries of the run; only its text and parameter change.
        std::unique_ptr<TXDS> x(Session->GetXDS(nullptr));
        x->SetBuffered(true);
        TClientDataSet& cds = *x->CDS;
        for (const QString& name : Names) {
            for (int page = 0; page < 2; ++page) {
                // The text is set before the parameter is looked up by name. Only the column is
                // lowered, not the value, so the names must already be lower case, as s7 and
                // pagetss7 are.
                cds.SetCommandText(page ? QStringLiteral("select props from qvpages where lower(name) = :n order by blobno")
                                        : QStringLiteral("select props from tstructs where lower(name) = :n order by blobno"));
                const QString file = page ? QStringLiteral("pagets") + name : name;
                cds.Params().ParamByName(QStringLiteral("n"))->SetAsString(file);
                x->open();
                // The pieces are joined in blobno order before anything is decoded, because a cut
                // may fall inside the compressed stream or inside a UTF-8 character.
                QByteArray bytes;
                // A page's props are read as text and a structure's as raw bytes; turning the
                // compressed bytes into text would damage them. Only the structure is then
                // inflated.
                for (cds.First(); !cds.Eof(); cds.Next())
                    bytes += page ? cds.Fields(0)->AsString().toUtf8() : cds.Fields(0)->AsBytes();
                x->close();
                IXMLDocument doc = LoadXMLData(QString::fromUtf8(page ? bytes : TCompress::Decompress(bytes)));
                doc->DocumentElement().SetAttributes(QStringLiteral("dbtype"),
                                                     Pg ? QStringLiteral("postgre") : QStringLiteral("mariadb"));
                // For s7 the two passes write s7.trn and pagetss7.pge.
                doc->SaveToFile(D + file + (page ? QStringLiteral(".pge") : QStringLiteral(".trn")));
            }
        }
    }

    bool Pg = true;
    // Held by value, as the destructor needs the server again to drop the database.
    const Server FServer;
    const QString FHome;
    QString FDb, FBare;
    std::unique_ptr<TDBManager> Session;
    std::unique_ptr<TQvProvider> Store;
    std::unique_ptr<TfmExportDef> Form;
    QStringList Names;
};

// The benchmark functions receive only their State, so the targets reach them as globals. main
// fills them before the run and empties them after it.
std::unique_ptr<Target> gTarget, gLargeTarget, gMyTarget, gMyLargeTarget;
Server gFtp;
QString gHome;
QStringList gFiles;

// One iteration exports the whole list, so the reported time is for all 300 structures, not for
// one.
void BM_ExportObject(benchmark::State& s)
{
    const QString D = gTarget->Folder("export");
    for (auto _ : s)
        for (const QString& name : gTarget->Names)
            TExportDefAccess::Export(*gTarget->Form, name, D);
}

void BM_ExportObjectLarge(benchmark::State& s)
{
    const QString D = gLargeTarget->Folder("export");
    for (auto _ : s)
        for (const QString& name : gLargeTarget->Names)
            TExportDefAccess::Export(*gLargeTarget->Form, name, D);
}

void ExportAll(benchmark::State& s, Target& t)
{
    const QString D = t.Folder("export");
    for (auto _ : s)
        for (const QString& name : t.Names)
            TExportDefAccess::Export(*t.Form, name, D);
}

void BM_MyExportObject(benchmark::State& s)
{
    ExportAll(s, *gMyTarget);
}

void BM_MyExportObjectLarge(benchmark::State& s)
{
    ExportAll(s, *gMyLargeTarget);
}

void BM_HandWrittenExportLarge(benchmark::State& s)
{
    const QString D = gLargeTarget->Folder("hand");
    for (auto _ : s)
        gLargeTarget->HandWritten(D);
}

void BM_HandWrittenExport(benchmark::State& s)
{
    const QString D = gTarget->Folder("hand");
    for (auto _ : s)
        gTarget->HandWritten(D);
}

// The folder is cleared through the file system and not over FTP, so the server's root must be
// reachable as a local path. The pings folder is made too; main later deletes this site's text
// file from it.
QString SiteFolder()
{
    const QString folder = qEnvironmentVariable("QV_TEST_FTP_ROOT") + QStringLiteral("/quvera/structs/site%1").arg(kSite);
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    QDir().mkpath(qEnvironmentVariable("QV_TEST_FTP_ROOT") + QStringLiteral("/quvera/pings"));
    return folder;
}

void BM_UploadFiles(benchmark::State& s)
{
    TfmExportDef& f = *gTarget->Form;
    TFtpStore& ftp = TExportDefAccess::Ftp(f);
    ftp.Host = gFtp.Host;
    ftp.Port = gFtp.Port;
    ftp.Username = gFtp.User;
    ftp.Password = gFtp.Password;
    // Emptied once, outside the timing. The second and third iterations find the folder as the one
    // before left it.
    SiteFolder();
    for (auto _ : s)
        TExportDefAccess::Upload(f, gHome, gFiles, kSite);
}

void BM_CurlUpload(benchmark::State& s)
{
    SiteFolder();
    // The login goes through a netrc file of the owner's only, never the command line.
    const QString netrc = gHome + QStringLiteral("/bench.netrc");
    {
        // The permissions are narrowed before the login is written. The enclosing block closes the
        // file, so its contents are on disk before curl reads them.
        QFile n(netrc);
        n.open(QIODevice::WriteOnly);
        n.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        n.write(QStringLiteral("machine %1 login %2 password %3\n").arg(gFtp.Host, gFtp.User, gFtp.Password).toUtf8());
    }
    QStringList names;
    for (const QString& f : gFiles)
        names << QFileInfo(f).fileName();
    // QProcess starts curl without a shell, so the braces arrive as written and curl itself
    // expands them, sending all the files from one process. The names hold no comma or brace that
    // would upset the list.
    const QString glob = gHome + QStringLiteral("/files/{") + names.join(u',') + u'}';
    // With the closing slash curl adds each local file's name to the address.
    const QString url = QStringLiteral("ftp://%1:%2/quvera/structs/site%3/").arg(gFtp.Host).arg(gFtp.Port).arg(kSite);
    for (auto _ : s) {
        // A new process is started in each iteration, so curl's start and login count in its time.
        QProcess p;
        p.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("--netrc-file"), netrc, QStringLiteral("-T"),
                                         glob, url});
        // The wait ends after two minutes. It also fails when curl could not be started, so a
        // missing curl is reported here as well.
        if (!p.waitForFinished(120000) || p.exitCode() != 0) {
            s.SkipWithError("curl failed");
            break;
        }
    }
    // Reached after a failure too, since the loop is left by break and not by return.
    QFile::remove(netrc);
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform when the application object is built, so this has to come first. With
    // offscreen the form needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    gHome = home.path();
    qvbench::UseProgramFolder(home.path());
    const Server pg = FindServer("PG", "PG");
    const Server my = FindServer("MY", "MY");
    gFtp = FindServer("FTP", "FTP");
    // Both database servers are required, and a run without them still ends with 0. The FTP server
    // is optional: without it only the two upload benchmarks are left out.
    if (!pg.Found || !my.Found) {
        qvbench::ReportMissingServers("bench_export");
        return 0;
    }
    gTarget = std::make_unique<Target>(pg, home.path());
    gLargeTarget = std::make_unique<Target>(pg, home.path() + QStringLiteral("/large"), kStructures * kGrowth);
    // The MariaDB sign-ins live in a program folder of their own.
    QDir().mkpath(home.path() + QStringLiteral("/my"));
    qvbench::UseProgramFolder(home.path() + QStringLiteral("/my"));
    gMyTarget = std::make_unique<Target>(my, home.path() + QStringLiteral("/my"));
    gMyLargeTarget = std::make_unique<Target>(my, home.path() + QStringLiteral("/my/large"), kStructures * kGrowth);
    // Switched back before the run, so all the benchmarks, the MariaDB ones included, run with the
    // first folder set.
    qvbench::UseProgramFolder(home.path());
    benchmark::RegisterBenchmark("BM_ExportObject", BM_ExportObject)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("BM_HandWrittenExport", BM_HandWrittenExport)->Unit(benchmark::kMillisecond)->Iterations(3);
    // The iteration counts are fixed; the large cases get two instead of three because each pass
    // covers ten times the structures.
    benchmark::RegisterBenchmark("BM_ExportObjectLarge", BM_ExportObjectLarge)->Unit(benchmark::kMillisecond)->Iterations(2);
    benchmark::RegisterBenchmark("BM_HandWrittenExportLarge", BM_HandWrittenExportLarge)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
    benchmark::RegisterBenchmark("BM_MyExportObject", BM_MyExportObject)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("BM_MyExportObjectLarge", BM_MyExportObjectLarge)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
    if (gFtp.Found) {
        QDir().mkpath(gHome + QStringLiteral("/files"));
        for (int i = 0; i < kFiles; ++i) {
            const QString path = gHome + QStringLiteral("/files/c__f%1.trn").arg(i, 3, 10, QLatin1Char('0'));
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            // File 27 is c__f027.trn with 2027 bytes of the letter b. Sizes run from 2000 to 2499
            // bytes, about 1.1 MB in all.
            f.write(QByteArray(2000 + i, char('a' + i % 26)));
            gFiles << path;
        }
        benchmark::RegisterBenchmark("BM_UploadFiles", BM_UploadFiles)->Unit(benchmark::kMillisecond)->Iterations(3);
        benchmark::RegisterBenchmark("BM_CurlUpload", BM_CurlUpload)->Unit(benchmark::kMillisecond)->Iterations(3);
    }
    // The names must match the registered ones exactly. The growth pairs also pass kGrowth, to
    // bring the figure down to one structure: a large run taking 11 times as long as the small one
    // means 11 / 10 = 1.1.
    const int rc = qvbench::RunWithRatios(argc, argv,
                                          {{"ExportObject over 300 structures / hand-written loop", "BM_ExportObject",
                                            "BM_HandWrittenExport"},
                                           {"UploadFiles of 500 files / curl -T", "BM_UploadFiles", "BM_CurlUpload"},
                                           {"ExportObject over 3000 structures / hand-written loop",
                                            "BM_ExportObjectLarge", "BM_HandWrittenExportLarge"},
                                           {"growth per structure, 3000 / 300 structures: ExportObject (at most 1.2)",
                                            "BM_ExportObjectLarge", "BM_ExportObject", double(kGrowth)},
                                           {"growth per structure, 3000 / 300 structures: MariaDB ExportObject (at most "
                                            "1.2)",
                                            "BM_MyExportObjectLarge", "BM_MyExportObject", double(kGrowth)}});
    // The forms are widgets and must be gone before the application object, which ends with main;
    // left to themselves, these globals would outlive it. The temporary folder is still there at
    // this point as well.
    gMyLargeTarget.reset();
    gMyTarget.reset();
    gLargeTarget.reset();
    gTarget.reset();
    QDir(qEnvironmentVariable("QV_TEST_FTP_ROOT") + QStringLiteral("/quvera/structs/site%1").arg(kSite)).removeRecursively();
    QFile::remove(qEnvironmentVariable("QV_TEST_FTP_ROOT") + QStringLiteral("/quvera/pings/%1.txt").arg(kSite));
    return rc;
}
