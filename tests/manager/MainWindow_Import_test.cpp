// The definition import from the main window on the PostgreSQL and MariaDB of scripts/test-servers:
// Create Application with the shipped default structures (tables, definition and sequence rows,
// list views, the page order, the shipped folder left as it was, a damaged file named), and
// "Import Structures" comparing and then importing a changed structure, an import listing the
// drops it left undone, a run that loses its session, a repeated run, and Import clicked again
// after a run that failed as a whole.

#include "UpgradeMessage.h"
#include "WindowTestSupport.h"

#include "uStructUpgrade.h"
#include "uUpdateMgr.h"
#include "XmlDoc.h"

#include "DbTestSupport.h"

#include "TransferTestSupport.h"

#include "Spreadsheet.h"
#include "uAppTables.h"
#include "uCompress.h"
#include "uExportDef.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uImportDef.h"
#include "uImportDiff.h"
#include "uImportStructDef.h"
#include "uQvProvider.h"
#include "uSaveTstruct.h"
#include "uXDS.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QThread>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

namespace {

// Every file under folder with the hash of its content and its date, by relative path.
QStringList FolderState(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        out << QDir(folder).relativeFilePath(path) + QLatin1Char(' ')
                   + QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex())
                   + QLatin1Char(' ') + QFileInfo(path).lastModified().toString(Qt::ISODate);
    }
    out.sort();
    return out;
}

class WindowImport : public MainWindowTest, public ::testing::WithParamInterface<TWindowServer> {
protected:
    bool Pg() const { return QLatin1String(GetParam().Prefix) == QLatin1String("PG"); }
    QString Sub() const { return Pg() ? QStringLiteral("Postgre") : QStringLiteral("MySQL"); }
    QString Shipped() const { return HomePath(QStringLiteral("QvpDefStructs/") + Sub() + u'/'); }

    // A new application and an export folder of two small structures, zka and zkb.
    QString AppWithTwoStructures(const QString& app)
    {
        CreateApp(app);
        return ExportFolder({{QStringLiteral("zka.trn"), SmallStructure("zka", "zkatab")},
                             {QStringLiteral("zkb.trn"), SmallStructure("zkb", "zkbtab")}});
    }
    // Every structure of the folder ticked and imported on the shown wizard.
    void ImportAll(TfmImportDef& f, const QString& dir)
    {
        f.show();
        f.edDirName->setText(dir);
        f.sbNext->click();
        TickAll(f);
        f.sbOK->click();
    }
    // The wizard's session is killed once, after the structure transid's tables are written.
    void KillSessionAfter(TfmImportDef& f, const QString& transid)
    {
        auto killed = std::make_shared<bool>(false);
        const auto bind = f.OnImportObjects;
        f.OnImportObjects = [this, &f, bind, transid, killed](TImportDiff& engine, TImportStructDef& handlers) {
            bind(engine, handlers);
            const auto structwise = engine.StructwiseHook;
            TDBManager* dbm = f.qvpro->dbm;
            engine.StructwiseHook = [this, structwise, dbm, transid, killed](const QString& done) {
                structwise(done);
                if (*killed || done != transid)
                    return;
                *killed = true;
                Kill(*dbm);
            };
        };
    }
    // The wizard's session is killed once, as the comparison of the structure transid loads its
    // versions.
    void KillSessionAtLoad(TfmImportDef& f, const QString& transid)
    {
        auto killed = std::make_shared<bool>(false);
        const auto bind = f.OnImportObjects;
        f.OnImportObjects = [this, bind, transid, killed](TImportDiff& engine, TImportStructDef& handlers) {
            bind(engine, handlers);
            const auto load = engine.LoadVersionHook;
            engine.LoadVersionHook = [this, load, transid, killed](TQvProvider* s, const QString& t,
                                                                    const IXMLDocument& doc) {
                if (!*killed && t == transid) {
                    *killed = true;
                    Kill(*s->dbm);
                }
                return load(s, t, doc);
            };
        };
    }
    // Ends the session's connection from the server's side.
    void Kill(TDBManager& dbm)
    {
        std::unique_ptr<TXDS> q(dbm.GetXDS(nullptr));
        q->SetSqlText(Pg() ? "select pg_backend_pid() as pid" : "select connection_id() as pid");
        q->open();
        const QString pid = q->fieldbyname("pid")->AsString();
        q->close();
        TPlainConnection admin(*Server, GetParam().Prefix);
        ASSERT_TRUE(EndServerSession([&admin](const QString& s) { admin.Exec(s); },
                                     [&admin](const QString& s) { return admin.Scalar(s); }, Pg(), pid));
    }

    void TearDown() override
    {
        if (Server)
            for (const QString& app : Made)
                DropApplicationUser(*Server, GetParam().Prefix, app);
        MainWindowTest::TearDown();
    }

    // The shipped set of the server's folder into the program folder, every file of one date as
    // an installation leaves them (the checkout's dates are those of the checkout).
    void ShipDefaultStructures()
    {
        const QString from = QStringLiteral(QV_DEFSTRUCTS_DIR "/") + Sub() + u'/';
        const QDateTime when = QDateTime::fromString(QStringLiteral("2026-01-05T10:00:00"), Qt::ISODate);
        for (const QString& name : QDir(from).entryList(QDir::Files)) {
            QFile::remove(Shipped() + name);
            ASSERT_TRUE(QFile::copy(from + name, Shipped() + name)) << name.toStdString();
            QFile f(Shipped() + name);
            f.setPermissions(f.permissions() | QFileDevice::WriteOwner);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            f.setFileTime(when, QFileDevice::FileModificationTime);
        }
    }

    void CreateApp(const QString& name, const QStringList& expected = {})
    {
        DropApplicationUser(*Server, GetParam().Prefix, name);
        Made << name;
        Command("Create Application");
        SignIn(*Server, QLatin1String(GetParam().Type));
        Rec.Clear();
        Create(name, QStringLiteral("Imports"), QStringLiteral("Imp_pw1"));
        const QStringList want =
            expected + QStringList{QStringLiteral("Application %1 has been created successfully").arg(name)};
        ASSERT_EQ(Texts(), want) << ReadHomeFile(QStringLiteral("Errorslog/qvpmgrerrorlog.txt")).toStdString();
    }

    // The rows of a query in the application's schema, as its owner sees them.
    QStringList AppRows(const QString& app, const QString& sql)
    {
        if (Pg()) {
            TPlainConnection c(*Server, "PG", Server->User, Server->Password, QStringLiteral("vazedida"));
            c.Exec(QStringLiteral("set search_path to \"%1\"").arg(app));
            return c.Rows(sql);
        }
        TPlainConnection c(*Server, "MY", app);
        return c.Rows(sql);
    }
    void AppExec(const QString& app, const QString& sql)
    {
        if (Pg()) {
            TPlainConnection c(*Server, "PG", Server->User, Server->Password, QStringLiteral("vazedida"));
            c.Exec(QStringLiteral("set search_path to \"%1\"").arg(app));
            c.Exec(sql);
            return;
        }
        TPlainConnection c(*Server, "MY", app);
        c.Exec(sql);
    }
    QStringList Columns(const QString& app, const QString& table)
    {
        return AppRows(app, QStringLiteral("select lower(column_name) from information_schema.columns where "
                                           "table_schema = '%1' and lower(table_name) = '%2' order by 1")
                                .arg(app, table));
    }

    // The command chosen and its sign-in filled for the application's admin, not yet submitted.
    void FillAppLogin(const QString& command, const QString& app)
    {
        Command(command);
        Choose("cbApplist", app);
        Edit("ebAppusername")->setText(QStringLiteral("admin"));
        Edit("ebAppPwd")->setText(TAppTables::DefaultAdminPassword());
    }

    // Runs "Import Structures" on the application as admin; the hook works the wizard.
    void RunImport(const QString& app, const std::function<void(TfmImportDef&)>& hook)
    {
        FillAppLogin(QStringLiteral("Import Structures"), app);
        bool shown = false;
        Window->ShowModalForm = [&](QDialog& d) {
            shown = true;
            auto* f = dynamic_cast<TfmImportDef*>(&d);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->windowTitle(), "Import Structures");
            ASSERT_EQ(f->qvpro, Window->Store());
            EXPECT_EQ(f->qvpro->dbm->gf->dbmflag, "import");
            EXPECT_TRUE(f->qvpro->CreateLog);
            f->ProgressWaitMs = 0;
            f->OpenWorkbook = [this](const QString& file) { Opened << file; };
            hook(*f);
        };
        Rec.Clear();
        Button("btnCntappsubmit")->click();
        Window->ShowModalForm = nullptr;
        EXPECT_TRUE(shown) << Texts().join(" | ").toStdString();
        EXPECT_EQ(Window->Store(), nullptr);
        EXPECT_TRUE(Shown("pnlApplogin"));
    }

    // An export folder holding the given files.
    QString ExportFolder(const QMap<QString, QString>& files)
    {
        const QString dir = HomePath(QStringLiteral("in/Export"));
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        for (auto it = files.begin(); it != files.end(); ++it)
            WriteHomeFile(QStringLiteral("in/Export/") + it.key(), it.value().toUtf8());
        return dir;
    }

    static QString SmallStructure(const QString& name, const QString& table)
    {
        return QStringLiteral("<%1 name=\"%1\" caption=\"Small %1\"><%1 cat=\"tstruct\"><a1>%1</a1><a2>Small %1</a2>"
                              "</%1><dc1 cat=\"dc\"><a1>dc1</a1><a3>1</a3><a5>%2</a5><a6>False</a6></dc1>"
                              "<code cat=\"field\"><a1>code</a1><a2>Code</a2><a3>Character</a3><a4>12</a4><a5>0</a5>"
                              "<a6>Accept</a6><a12>True</a12></code></%1>")
            .arg(name, table);
    }

    // The shipped customer master as it stands.
    QString ShippedCustomer() const
    {
        QFile f(Shipped() + QStringLiteral("custm.trn"));
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }

    // The shipped customer master with one field more.
    QString ChangedCustomer() const
    {
        QString custm = ShippedCustomer();
        custm.replace(QStringLiteral("</custm>\n"), QStringLiteral("  <phone cat=\"field\"><a1>phone</a1><a2>Phone</a2>"
                                                                  "<a3>Character</a3><a4>24</a4><a5>0</a5>"
                                                                  "<a6>Accept</a6><a12>True</a12></phone>\n</custm>\n"));
        return custm;
    }

    // A local structure file of the application, as the designer leaves them; its path.
    QString WriteLocalStructure(const QString& app)
    {
        const QString local = QStringLiteral("Structures/") + app + QStringLiteral("/custm.xml");
        WriteHomeFile(local, "a local copy");
        return HomePath(local);
    }

    // The wizard shown on the export folder dir, past Next.
    static void ListFolder(TfmImportDef& f, const QString& dir)
    {
        f.show();
        f.edDirName->setText(dir);
        f.sbNext->click();
    }

    void TickAll(TfmImportDef& f)
    {
        for (int i = 0; i < f.listStructures->topLevelItemCount(); ++i)
            f.listStructures->topLevelItem(i)->setCheckState(0, Qt::Checked);
    }

    // Export Structures on the application: every structure, iview and page (only the one named
    // only, when given) into folder/Export, compressed or plain.
    void ExportAll(const QString& app, const QString& folder, const QString& only = QString(), bool compressed = true)
    {
        FillAppLogin(QStringLiteral("Export Structures"), app);
        Window->ShowModalForm = [&](QDialog& d) {
            auto* f = dynamic_cast<TfmExportDef*>(&d);
            ASSERT_NE(f, nullptr);
            f->ProgressWaitMs = 0;
            f->show();
            f->rbShowAll->click();
            f->edDirName->setText(folder);
            f->cbCompressed->setChecked(compressed);
            for (int i = 0; i < f->listStructures->topLevelItemCount(); ++i)
                if (only.isEmpty() || f->listStructures->topLevelItem(i)->text(2) == only)
                    f->listStructures->topLevelItem(i)->setCheckState(0, Qt::Checked);
            f->sbExport->click();
            EXPECT_EQ(f->Status(), "Export Successfully Completed");
        };
        Rec.Clear();
        Button("btnCntappsubmit")->click();
        Window->ShowModalForm = nullptr;
        EXPECT_TRUE(Texts().isEmpty()) << Texts().join(" | ").toStdString();
    }

    // Upgrade Version on the application, from 10.2.0.0 with the shipped upgrade material: the
    // upgrade rewrites the stored definitions to the current property templates.
    void UpgradeFrom10_2(const QString& app)
    {
        const QString from = QStringLiteral(QV_DEFSTRUCTS_DIR "/") + Sub() + u'/';
        QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString target = Shipped() + QDir(from).relativeFilePath(file);
            if (QFileInfo::exists(target))
                continue;
            QDir().mkpath(QFileInfo(target).absolutePath());
            ASSERT_TRUE(QFile::copy(file, target)) << target.toStdString();
        }
        const auto signIn = [&] {
            FillAppLogin("Upgrade Version", app);
            Rec.Clear();
            Button("btnCntappsubmit")->click();
            ASSERT_TRUE(Texts().isEmpty()) << Texts().join(" | ").toStdString();
        };
        signIn();
        AppExec(app, "update qvprops set props = replace(props, 'appverno=\"11.0.0.0\"', 'appverno=\"10.2.0.0\"') "
                     "where name = 'app'");
        Button("btnUappCancel")->click();
        signIn();
        ASSERT_EQ(Edit("ebUappCurrentver")->text(), "10.2.0.0");
        Rec.Clear();
        Button("btnUappUpgrade")->click();
        ASSERT_EQ(WithoutFailedStatements(Texts().value(0)), app.toUpper() + " application has been upgraded successfully ")
            << Texts().join(" | ").toStdString();
        Button("btnUappCancel")->click();
    }

    // The rows of the comparison workbook that are not "Same": transid, name, status, property,
    // old and new value.
    QStringList Differences() const
    {
        QStringList out;
        const TSheetRows rows = ReadXlsxActiveSheet(HomePath(QStringLiteral("comparestructures.xlsx")));
        for (qsizetype i = 1; i < qsizetype(rows.size()); ++i) {
            QStringList r = rows[i];
            while (r.size() < 7)
                r << QString();
            if (r[3] != QLatin1String("Same"))
                out << QStringList({r[0], r[1], r[3], r[4], r[5], r[6]}).join(u'|');
        }
        return out;
    }

    std::optional<TestServer> Server;
    QStringList Made;
};

TEST_P(WindowImport, CreateApplicationImportsTheShippedStructures)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    ShipDefaultStructures();
    const QStringList before = FolderState(HomePath(QStringLiteral("QvpDefStructs")));
    const QString app = UniqueAppName(QStringLiteral("defsimp"));
    CreateApp(app);
    ASSERT_FALSE(HasFailure());

    EXPECT_EQ(AppRows(app, "select distinct name from tstructs order by name"), QStringList({"custm", "sinv"}));
    EXPECT_EQ(AppRows(app, "select distinct name from iviews order by name"), QStringList({"invlist"}));
    // The tables follow the definitions: header and grid of the invoice, the customer master.
    const QStringList customer = Columns(app, "customer");
    for (const char* c : {"custcode", "custname", "city", "creditlimit", "customerid"})
        EXPECT_TRUE(customer.contains(QLatin1String(c))) << c << " in " << customer.join(",").toStdString();
    const QStringList header = Columns(app, "invhdr");
    for (const char* c : {"invno", "invdate", "custcode", "invtotal", "invhdrid"})
        EXPECT_TRUE(header.contains(QLatin1String(c))) << c << " in " << header.join(",").toStdString();
    const QStringList grid = Columns(app, "invdtl");
    for (const char* c : {"item", "qty", "rate", "amount", "invhdrid", "invdtlid"})
        EXPECT_TRUE(grid.contains(QLatin1String(c))) << c << " in " << grid.join(",").toStdString();
    // The auto-numbered field's sequence, the structures' "all" list views, the iview's rows.
    EXPECT_EQ(AppRows(app, "select prefix, transtype, fieldname, activesequence, noofdigits from sequence"),
              QStringList({"INV|sinv|invno|T|6"}));
    EXPECT_EQ(AppRows(app, "select distinct name, username from lviews order by name"),
              QStringList({"custm|all", "sinv|all"}));
    EXPECT_EQ(AppRows(app, "select f_name from iviewcols where lower(iname) = 'invlist' order by f_name"),
              QStringList({"custcode", "custname", "invdate", "invno", "invtotal"}));
    // The menu: the head page first, its three pages after it, the compressed one among them.
    const QStringList pages = AppRows(app, "select name, parent from qvpages order by ordno, name");
    ASSERT_EQ(pages.size(), 4) << pages.join(" ").toStdString();
    EXPECT_EQ(pages[0], "pagehsales|");
    QStringList children = pages.mid(1);
    children.sort();
    EXPECT_EQ(children, QStringList({"pageivinvlist|pagehsales", "pagetscustm|pagehsales", "pagetssinv|pagehsales"}));
    EXPECT_EQ(AppRows(app, "select sname, stype from qvpagedetail where name = 'pagetssinv'"), QStringList({"sinv|t"}));
    // The relations of the invoice, each once: no value of a field stands where a name belongs.
    EXPECT_EQ(AppRows(app, "select mstruct, dstruct, mfield, dfield, rtype from qvrelations order by 1, 2, 3, 4, 5"),
              QStringList({"custm|sinv|custcode|custcode|md", "sinv|sinv|amount|invtotal|ex", "sinv|sinv|qty|amount|ex",
                           "sinv|sinv|rate|amount|ex"}));

    // The shipped folder is as it was, and the working copy is gone.
    EXPECT_EQ(FolderState(HomePath(QStringLiteral("QvpDefStructs"))), before);
    EXPECT_TRUE(QDir(HomePath(QStringLiteral("temp"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// The invoice's relations stay one row each through what a user does next with a new
// application: a Resave of every structure, then an Import of the same structures exported.
TEST_P(WindowImport, ResaveAndImportAgainKeepEachRelationOnce)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    ShipDefaultStructures();
    const QString app = UniqueAppName(QStringLiteral("defsrel"));
    CreateApp(app);
    ASSERT_FALSE(HasFailure());
    const QString relations =
        QStringLiteral("select mstruct, dstruct, mfield, dfield, rtype from qvrelations order by 1, 2, 3, 4, 5");
    const QStringList expected{"custm|sinv|custcode|custcode|md", "sinv|sinv|amount|invtotal|ex",
                               "sinv|sinv|qty|amount|ex", "sinv|sinv|rate|amount|ex"};
    ASSERT_EQ(AppRows(app, relations), expected);

    FillAppLogin(QStringLiteral("Resave components"), app);
    bool shown = false;
    Window->ShowModalForm = [&](QDialog& d) {
        shown = true;
        auto* f = dynamic_cast<TfmSaveTstruct*>(&d);
        ASSERT_NE(f, nullptr);
        f->ProgressWaitMs = 0;
        f->show();
        QTreeWidget* list = f->findChild<QTreeWidget*>("listStructures");
        ASSERT_GE(list->topLevelItemCount(), 2);
        f->findChild<QCheckBox*>("chkListStructures")->setChecked(true);
        f->findChild<QToolButton*>("sbsave")->click();
        EXPECT_EQ(f->StatusText(), "Saving Structure Completed");
    };
    Rec.Clear();
    Button("btnCntappsubmit")->click();
    Window->ShowModalForm = nullptr;
    ASSERT_TRUE(shown);
    EXPECT_TRUE(Texts().isEmpty()) << Texts().join(" | ").toStdString();
    EXPECT_EQ(AppRows(app, relations), expected);

    const QString out = HomePath(QStringLiteral("out"));
    QDir().mkpath(out);
    ExportAll(app, out);
    ASSERT_FALSE(HasFailure());
    RunImport(app, [&](TfmImportDef& f) {
        ImportAll(f, out + QStringLiteral("/Export"));
        EXPECT_EQ(f.StatusBar->text(), "Import Successfully Completed");
        EXPECT_TRUE(Texts().isEmpty()) << Texts().join(" | ").toStdString();
    });
    EXPECT_EQ(AppRows(app, relations), expected);
}

TEST_P(WindowImport, ADamagedDefaultFileIsNamedToTheUser)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    ShipDefaultStructures();
    WriteHomeFile(QStringLiteral("QvpDefStructs/") + Sub() + QStringLiteral("/c__zbroken.ivw"), "not a packet");
    WriteHomeFile(QStringLiteral("QvpDefStructs/") + Sub() + QStringLiteral("/zbad.trn"), "<zbad><zbad cat=");
    // A packed file is one whatever the case of its mark, as the upgrade takes it.
    WriteHomeFile(QStringLiteral("QvpDefStructs/") + Sub() + QStringLiteral("/C__zpk.trn"),
                  TCompress::Compress(SmallStructure("zpk", "zpktab").toUtf8()));
    const QString app = UniqueAppName(QStringLiteral("defsbad"));
    CreateApp(app, {QStringLiteral("These default structure files could not be imported:\nc__zbroken.ivw\nzbad.trn")});
    ASSERT_FALSE(HasFailure());
    // The good files are imported all the same.
    EXPECT_EQ(AppRows(app, "select distinct name from tstructs order by name"), QStringList({"custm", "sinv", "zpk"}));
    EXPECT_TRUE(QFileInfo::exists(Shipped() + QStringLiteral("zbad.trn")));
}

TEST_P(WindowImport, ImportStructuresComparesThenImportsAChangedStructure)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    ShipDefaultStructures();
    const QString app = UniqueAppName(QStringLiteral("defschg"));
    CreateApp(app);
    ASSERT_FALSE(HasFailure());
    const QString dir = ExportFolder({{QStringLiteral("custm.trn"), ChangedCustomer()}});

    RunImport(app, [&](TfmImportDef& f) {
        f.show();
        // A folder that is no export folder and holds none is refused.
        f.edDirName->setText(HomePath(QStringLiteral("QvpDefStructs")));
        f.sbNext->click();
        EXPECT_EQ(Texts(), QStringList({"Export Folder Not Found"}));
        EXPECT_FALSE(f.listStructures->isVisible());
        Rec.Clear();
        f.edDirName->setText(dir);
        f.sbNext->click();
        ASSERT_TRUE(f.sbCompare->isEnabled());
        ASSERT_EQ(f.listStructures->topLevelItemCount(), 1);
        EXPECT_EQ(f.listStructures->topLevelItem(0)->text(1), "TStruct");
        EXPECT_EQ(f.listStructures->topLevelItem(0)->text(2), "custm");
        // Nothing ticked: refused.
        f.sbCompare->click();
        EXPECT_EQ(Texts(), QStringList({"Select atleast one structure to compare."}));
        EXPECT_TRUE(f.sbCompare->isEnabled());
        Rec.Clear();

        TickAll(f);
        f.sbCompare->click();
        EXPECT_TRUE(Texts().isEmpty()) << Texts().join(" | ").toStdString();
        EXPECT_EQ(f.StatusBar->text(), "Compare Successfully Completed");
        EXPECT_EQ(f.listStructures->topLevelItem(0)->text(4), "Compared");
        EXPECT_EQ(Opened, QStringList({HomePath(QStringLiteral("comparestructures.xlsx"))}));
        EXPECT_FALSE(Columns(app, "customer").contains("phone"));
        const QString compared = ReadHomeFile(QStringLiteral("import.txt"));
        EXPECT_TRUE(compared.startsWith("Compare Started at : ")) << compared.toStdString();
        // The commands still to run, under the structure's name.
        const int head = compared.indexOf("Below scripts / statements needs to be executed.\r\nTStruct - custm\r\n");
        EXPECT_GE(head, 0) << compared.toStdString();
        EXPECT_GT(compared.indexOf("\r\nCreateField=customer<<<>>>phone<<<>>>c<<<>>>24<<<>>>0\r\n"), head)
            << compared.toStdString();

        Opened.clear();
        f.sbOK->click();
        EXPECT_TRUE(Texts().isEmpty()) << Texts().join(" | ").toStdString();
        EXPECT_EQ(f.StatusBar->text(), "Import Successfully Completed");
        EXPECT_EQ(f.listStructures->topLevelItem(0)->text(4), "Imported");
        EXPECT_TRUE(Opened.isEmpty());
        const QString imported = ReadHomeFile(QStringLiteral("import.txt"));
        EXPECT_TRUE(imported.contains("Import Completed at : ")) << imported.toStdString();
        EXPECT_FALSE(imported.contains("Below scripts")) << imported.toStdString();
    });
    EXPECT_TRUE(Columns(app, "customer").contains("phone"));
    EXPECT_EQ(AppRows(app, "select count(*) from qvpflds where lower(tstruct) = 'custm' and lower(fname) = 'phone'"),
              QStringList({"1"}));
    // The export folder keeps its files: an interactive import deletes nothing.
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/custm.trn")));
}

// A packed file that cannot be unpacked, beside an older plain file of its name: neither is
// listed nor imported, and the user is told which file was left out.
TEST_P(WindowImport, ADamagedPackedFileLeavesItsOlderPlainFileOut)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    const QString app = UniqueAppName(QStringLiteral("defsunpk"));
    const QString dir = AppWithTwoStructures(app);
    ASSERT_FALSE(HasFailure());
    WriteHomeFile(QStringLiteral("in/Export/c__zkb.trn"), "not a packet");
    RunImport(app, [&](TfmImportDef& f) {
        ListFolder(f, dir);
        EXPECT_TRUE(Texts().isEmpty()) << Texts().join(" | ").toStdString();
        ASSERT_EQ(f.listStructures->topLevelItemCount(), 1);
        EXPECT_EQ(f.listStructures->topLevelItem(0)->text(2), "zka");
        TickAll(f);
        f.sbOK->click();
        EXPECT_EQ(f.StatusBar->text(), "Import Successfully Completed");
        EXPECT_EQ(Texts(), QStringList({"These files could not be unpacked and were left out:\nc__zkb.trn"}));
        const QString log = ReadHomeFile(QStringLiteral("import.txt"));
        EXPECT_TRUE(log.contains(QRegularExpression("Import Error: [^\r]+/c__zkb\\.trn\r\n"))) << log.toStdString();
    });
    EXPECT_EQ(AppRows(app, "select distinct name from tstructs where name in ('zka', 'zkb') order by name"),
              QStringList({"zka"}));
    EXPECT_EQ(Columns(app, "zkbtab"), QStringList());
    EXPECT_TRUE(Columns(app, "zkatab").contains("code"));
}

// Back returns to the folder with a fresh engine; "Compare when import" compares in the import
// run, opens the workbook and deletes the application's local structure files.
TEST_P(WindowImport, BackStartsAgainAndCompareWhenImportOpensTheWorkbook)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    ShipDefaultStructures();
    const QString app = UniqueAppName(QStringLiteral("defsback"));
    CreateApp(app);
    ASSERT_FALSE(HasFailure());
    const QString dir = ExportFolder({{QStringLiteral("custm.trn"), ChangedCustomer()}});
    const QString local = WriteLocalStructure(app);

    RunImport(app, [&](TfmImportDef& f) {
        ListFolder(f, dir);
        ASSERT_EQ(f.listStructures->topLevelItemCount(), 1);
        TickAll(f);
        f.sbCompare->click();
        EXPECT_EQ(f.listStructures->topLevelItem(0)->text(4), "Compared");
        Opened.clear();

        f.sbBack->click();
        EXPECT_TRUE(Texts().isEmpty()) << Texts().join(" | ").toStdString();
        EXPECT_FALSE(f.listStructures->isVisible());
        EXPECT_FALSE(f.pnlCheckBox->isVisible());
        EXPECT_TRUE(f.gbdir->isVisible());
        EXPECT_TRUE(f.sbNext->isEnabled());
        EXPECT_FALSE(f.sbBack->isEnabled());
        EXPECT_FALSE(f.sbCompare->isEnabled());
        EXPECT_FALSE(f.sbOK->isEnabled());
        EXPECT_EQ(f.StatusBar->text(), "");

        // The same folder again: one row, nothing remembered of the comparison before.
        f.edDirName->setText(dir);
        f.sbNext->click();
        ASSERT_EQ(f.listStructures->topLevelItemCount(), 1);
        EXPECT_EQ(f.listStructures->topLevelItem(0)->text(4), "");
        EXPECT_TRUE(f.sbBack->isEnabled());
        TickAll(f);
        f.chkIncludecompare->click();
        ASSERT_TRUE(f.chkIncludecompare->isChecked());
        f.sbOK->click();
        EXPECT_TRUE(Texts().isEmpty()) << Texts().join(" | ").toStdString();
        EXPECT_EQ(f.StatusBar->text(), "Import Successfully Completed");
        EXPECT_EQ(f.listStructures->topLevelItem(0)->text(4), "Imported");
        EXPECT_EQ(Opened, QStringList({HomePath(QStringLiteral("comparestructures.xlsx"))}));
        EXPECT_TRUE(QFileInfo::exists(HomePath(QStringLiteral("comparestructures.xlsx"))));
        const QString log = ReadHomeFile(QStringLiteral("import.txt"));
        EXPECT_TRUE(log.startsWith("Import Started at : ")) << log.toStdString();
    });
    EXPECT_TRUE(Columns(app, "customer").contains("phone"));
    EXPECT_FALSE(QFileInfo::exists(local));
}

// A workbook that cannot be written (a folder of its name in the way) is reported as failed, in
// a comparison and in an import that compares, while the run itself completes.
TEST_P(WindowImport, AReportThatCannotBeWrittenIsShownAsFailed)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    ShipDefaultStructures();
    const QString app = UniqueAppName(QStringLiteral("defsrep"));
    CreateApp(app);
    ASSERT_FALSE(HasFailure());
    const QString dir = ExportFolder({{QStringLiteral("custm.trn"), ChangedCustomer()}});
    const QString workbook = HomePath(QStringLiteral("comparestructures.xlsx"));
    ASSERT_TRUE(QDir().mkpath(workbook));

    RunImport(app, [&](TfmImportDef& f) {
        ListFolder(f, dir);
        TickAll(f);
        f.sbCompare->click();
        ASSERT_EQ(Texts().size(), 1) << Texts().join(" | ").toStdString();
        EXPECT_TRUE(Texts()[0].startsWith("Compare Completed, but the Comparison Report failed - "))
            << Texts()[0].toStdString();
        EXPECT_EQ(f.StatusBar->text(), "Compare Completed, Comparison Report failed");
        EXPECT_EQ(f.listStructures->topLevelItem(0)->text(4), "Compared");
        EXPECT_TRUE(Opened.isEmpty());
        EXPECT_TRUE(f.sbCompare->isEnabled());
        EXPECT_TRUE(ReadHomeFile(QStringLiteral("import.txt")).contains("Comparison Report failed - "));
        Rec.Clear();

        f.chkIncludecompare->click();
        f.sbOK->click();
        ASSERT_EQ(Texts().size(), 1) << Texts().join(" | ").toStdString();
        EXPECT_TRUE(Texts()[0].startsWith("Import Completed, but the Comparison Report failed - "))
            << Texts()[0].toStdString();
        EXPECT_EQ(f.StatusBar->text(), "Import Completed, Comparison Report failed");
        EXPECT_EQ(f.listStructures->topLevelItem(0)->text(4), "Imported");
        EXPECT_TRUE(Opened.isEmpty());
        Rec.Clear();
    });
    EXPECT_TRUE(Columns(app, "customer").contains("phone"));
    EXPECT_TRUE(QFileInfo(workbook).isDir());
}

// Update Structure Properties with a row that cannot be applied: the message says how many rows
// failed and where their reasons are, and each row keeps its own status.
TEST_P(WindowImport, UpdateStructurePropertiesCountsTheRowsThatFailed)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    ShipDefaultStructures();
    const QString app = UniqueAppName(QStringLiteral("defsprops"));
    CreateApp(app);
    ASSERT_FALSE(HasFailure());
    const auto run = [&] {
        FillAppLogin(QStringLiteral("Update Structure Properties"), app);
        Rec.Clear();
        Button("btnCntappsubmit")->click();
        EXPECT_EQ(Window->Store(), nullptr);
    };
    // A row of an earlier run that failed is no row of this one.
    AppExec(app, "insert into qvstructprops (stype, sname, fldname, datawidth, decimals, status, errmsg) "
                 "values ('t', 'custm', 'oldfld', 10, 0, 'Error', 'FieldName oldfld not found.')");
    AppExec(app, "insert into qvstructprops (stype, sname, fldname, datawidth, decimals) "
                 "values ('t', 'custm', 'custname', 80, 0)");
    AppExec(app, "insert into qvstructprops (stype, sname, fldname, datawidth, decimals) "
                 "values ('t', 'custm', 'nosuchfld', 10, 0)");
    run();
    EXPECT_EQ(Texts(), QStringList({"Updating structure properties - Completed with errors: 1 of 2 rows failed. "
                                    "The reason of each is in the column ErrMsg of its row in qvstructprops "
                                    "(status \"Error\"), the import's own log in import.txt."}));
    EXPECT_EQ(AppRows(app, "select fldname, status, errmsg from qvstructprops order by fldname"),
              QStringList({"custname|Completed|", "nosuchfld|Error|FieldName nosuchfld not found.",
                           "oldfld|Error|FieldName oldfld not found."}));

    // Nothing left to fail: completed, as before.
    AppExec(app, "insert into qvstructprops (stype, sname, fldname, datawidth, decimals) "
                 "values ('t', 'custm', 'city', 40, 0)");
    run();
    EXPECT_EQ(Texts(), QStringList({"Updating structure properties - Completed"}));
}

// Definitions exported from one application and imported into another compare "Same" with their
// source, also on the same list page right after the import; and so do definitions an upgrade
// rewrote to the current property templates, once imported again.
TEST_P(WindowImport, ExportedAndImportedDefinitionsCompareTheSame)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    ShipDefaultStructures();
    const QString from = UniqueAppName(QStringLiteral("defsrtfrom"));
    const QString to = UniqueAppName(QStringLiteral("defsrtto"));
    CreateApp(from);
    CreateApp(to);
    ASSERT_FALSE(HasFailure());
    const QString out = HomePath(QStringLiteral("out"));
    QDir().mkpath(out);
    ExportAll(from, out);
    ASSERT_FALSE(HasFailure());
    const QString dir = out + QStringLiteral("/Export");
    for (const char* file : {"c__custm.trn", "c__sinv.trn", "c__invlist.ivw"})
        EXPECT_TRUE(QFileInfo::exists(dir + u'/' + QLatin1String(file))) << file;

    // Compares; imports; compares on the same page; imports again (nothing left to store) and
    // compares; then compares on a fresh page.
    const auto roundTrip = [&](TfmImportDef& f) {
        ListFolder(f, dir);
        TickAll(f);
        ASSERT_GE(f.listStructures->topLevelItemCount(), 3);
        f.sbCompare->click();
        f.sbOK->click();
        EXPECT_TRUE(Texts().isEmpty()) << Texts().join(" | ").toStdString();
        EXPECT_EQ(f.StatusBar->text(), "Import Successfully Completed");
        for (int pass = 0; pass < 2; ++pass) {
            Opened.clear();
            f.sbCompare->click();
            EXPECT_EQ(f.StatusBar->text(), "Compare Successfully Completed");
            ASSERT_EQ(Opened.size(), 1);
            EXPECT_EQ(Differences(), QStringList()) << "pass " << pass;
            f.sbOK->click();
        }
        f.sbBack->click();
        ListFolder(f, dir);
        TickAll(f);
        f.sbCompare->click();
        EXPECT_EQ(Differences(), QStringList());
        EXPECT_TRUE(Texts().isEmpty()) << Texts().join(" | ").toStdString();
    };
    RunImport(to, roundTrip);
    UpgradeFrom10_2(to);
    ASSERT_FALSE(HasFailure());
    RunImport(to, roundTrip);
}

// An upgrade changes nothing a definition does: the export made just before it compares "Same"
// with the rewritten definitions, yes/no properties the shipped fields lack included.
TEST_P(WindowImport, TheExportMadeBeforeAnUpgradeComparesTheSameAfterIt)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    ShipDefaultStructures();
    const QString app = UniqueAppName(QStringLiteral("defsupgrt"));
    CreateApp(app);
    ASSERT_FALSE(HasFailure());
    const QString out = HomePath(QStringLiteral("out"));
    QDir().mkpath(out);
    ExportAll(app, out);
    ASSERT_FALSE(HasFailure());
    UpgradeFrom10_2(app);
    ASSERT_FALSE(HasFailure());
    RunImport(app, [&](TfmImportDef& f) {
        ListFolder(f, out + QStringLiteral("/Export"));
        TickAll(f);
        ASSERT_GE(f.listStructures->topLevelItemCount(), 3);
        Opened.clear();
        f.sbCompare->click();
        EXPECT_EQ(f.StatusBar->text(), "Compare Successfully Completed");
        ASSERT_EQ(Opened.size(), 1);
        EXPECT_EQ(Differences(), QStringList());
        EXPECT_TRUE(Texts().isEmpty()) << Texts().join(" | ").toStdString();
    });
}

// "Import Only Printforms" imports the print formats of the ticked structures and leaves the
// structures themselves as they are.
TEST_P(WindowImport, ImportOnlyPrintformsLeavesTheStructureAlone)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    ShipDefaultStructures();
    const QString app = UniqueAppName(QStringLiteral("defsprt"));
    CreateApp(app);
    ASSERT_FALSE(HasFailure());
    const QString dir =
        ExportFolder({{QStringLiteral("custm.trn"), ChangedCustomer()},
                      {QStringLiteral("custm$custcard.pdo"), QStringLiteral("<printprops caption=\"Customer card\" "
                                                                            "doctype=\"D\"/>")},
                      {QStringLiteral("custm$custcard.tdo"), QStringLiteral("TEMPLATE-BYTES")}});
    const QString local = WriteLocalStructure(app);
    RunImport(app, [&](TfmImportDef& f) {
        ListFolder(f, dir);
        // Only structures, iviews and pages are listed.
        ASSERT_EQ(f.listStructures->topLevelItemCount(), 1);
        TickAll(f);
        f.chkIncludeTstruct->click();
        ASSERT_TRUE(f.chkIncludeTstruct->isChecked());
        // The comparison of an earlier run stays: this one writes none.
        ASSERT_FALSE(f.chkIncludecompare->isChecked());
        WriteHomeFile(QStringLiteral("comparestructures.xlsx"), "an earlier comparison");
        f.sbOK->click();
        EXPECT_EQ(ReadHomeFile(QStringLiteral("comparestructures.xlsx")), "an earlier comparison");
        EXPECT_TRUE(Texts().isEmpty()) << Texts().join(" | ").toStdString();
        EXPECT_EQ(f.StatusBar->text(), "Import Successfully Completed");
        EXPECT_EQ(f.listStructures->topLevelItem(0)->text(4), "Imported");
        // Without "Compare when import" no workbook is opened.
        EXPECT_TRUE(Opened.isEmpty());
        const QString log = ReadHomeFile(QStringLiteral("import.txt"));
        EXPECT_TRUE(log.contains("Importing MS Word Print Format from : " + dir + "/custm$custcard.pdo"))
            << log.toStdString();
        EXPECT_FALSE(log.contains("not completed")) << log.toStdString();
    });
    EXPECT_EQ(AppRows(app, "select name, sname, printdoctype from prints where sname = 'tcustm'"),
              QStringList({"Customer card|tcustm|D"}));
    EXPECT_FALSE(Columns(app, "customer").contains("phone"));
    EXPECT_EQ(AppRows(app, "select count(*) from qvpflds where lower(tstruct) = 'custm' and lower(fname) = 'phone'"),
              QStringList({"0"}));
    // Every import that ran clears the application's local copies, comparison or not.
    EXPECT_FALSE(QFileInfo::exists(local));
}

// A run whose session is killed midway: on PostgreSQL nothing of it stays; on MariaDB, whose DDL
// commits, the same run again completes.
TEST_P(WindowImport, ARunThatLosesItsSessionLeavesNothingOrCompletesWhenRepeated)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    const QString app = UniqueAppName(QStringLiteral("defskill"));
    const QString dir = AppWithTwoStructures(app);
    ASSERT_FALSE(HasFailure());
    RunImport(app, [&](TfmImportDef& f) {
        // After the first structure's tables are written, the session is killed.
        KillSessionAfter(f, QStringLiteral("zka"));
        ImportAll(f, dir);
        // One sentence of what happened and what stayed; the server's own text is in the log.
        const QString said = Pg() ? QStringLiteral("The connection to the server was lost; nothing of the import "
                                                   "was kept.")
                                  : QStringLiteral("The connection to the server was lost; no definition of the "
                                                   "import was kept, the table changes it made stay: import again "
                                                   "to complete it.");
        EXPECT_EQ(Texts(), QStringList({said}));
        EXPECT_EQ(f.StatusBar->text(), "");
        EXPECT_TRUE(f.sbOK->isEnabled());
        EXPECT_TRUE(ReadHomeFile(QStringLiteral("import.txt")).contains(said + "\r\n"));
        const QString errors = ReadHomeFile(QStringLiteral("Errorslog/qvpmgrerrorlog.txt"));
        const int logged = errors.indexOf("\\uImportDef\\RunImport - ");
        EXPECT_GE(logged, 0) << errors.toStdString();
        EXPECT_TRUE(errors.mid(logged).contains(Pg() ? "terminating connection" : "Lost connection"))
            << errors.toStdString();
        Rec.Clear();
    });
    Rec.Clear();
    if (Pg()) {
        EXPECT_TRUE(AppRows(app, "select name from tstructs where name in ('zka', 'zkb')").isEmpty());
        EXPECT_TRUE(Columns(app, "zkatab").isEmpty());
        EXPECT_TRUE(AppRows(app, "select tstruct from qvpflds where tstruct in ('zka', 'zkb')").isEmpty());
        return;
    }
    RunImport(app, [&](TfmImportDef& f) {
        f.show();
        f.edDirName->setText(dir);
        f.sbNext->click();
        TickAll(f);
        f.sbOK->click();
        EXPECT_TRUE(Texts().isEmpty()) << Texts().join(" | ").toStdString();
        EXPECT_EQ(f.StatusBar->text(), "Import Successfully Completed");
    });
    EXPECT_EQ(AppRows(app, "select distinct name from tstructs where name in ('zka', 'zkb') order by name"),
              QStringList({"zka", "zkb"}));
    EXPECT_EQ(Columns(app, "zkbtab").contains("code"), true);
}

// After its session was killed, Import again on the same wizard signs in anew and completes the
// import, on either server.
TEST_P(WindowImport, ImportAgainOnTheSameWizardAfterALostSessionCompletes)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    const QString app = UniqueAppName(QStringLiteral("defskill2"));
    const QString dir = AppWithTwoStructures(app);
    ASSERT_FALSE(HasFailure());
    RunImport(app, [&](TfmImportDef& f) {
        KillSessionAfter(f, QStringLiteral("zka"));
        ImportAll(f, dir);
        ASSERT_EQ(Texts().size(), 1);
        Rec.Clear();
        TickAll(f);
        f.sbOK->click();
        EXPECT_TRUE(Texts().isEmpty()) << Texts().join(" | ").toStdString();
        EXPECT_EQ(f.StatusBar->text(), "Import Successfully Completed");
        Rec.Clear();
    });
    EXPECT_EQ(AppRows(app, "select distinct name from tstructs where name in ('zka', 'zkb') order by name"),
              QStringList({"zka", "zkb"}));
    EXPECT_TRUE(Columns(app, "zkbtab").contains("code"));
}

// The wizard's session reconnects with the password its sign-in presented, kept in memory: the
// application's password file changed after the sign-in (here to another password) changes
// nothing for it, and the server refuses no sign-in.
TEST_P(WindowImport, AReconnectSignsInWithThePasswordOfTheSignIn)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    const QString app = UniqueAppName(QStringLiteral("defskill4"));
    const QString dir = AppWithTwoStructures(app);
    ASSERT_FALSE(HasFailure());
    const QString pgLog = qEnvironmentVariable("QV_TEST_PG_LOG");
    const qint64 offset = Pg() && QFileInfo::exists(pgLog) ? QFileInfo(pgLog).size() : -1;
    RunImport(app, [&](TfmImportDef& f) {
        KillSessionAfter(f, QStringLiteral("zka"));
        ImportAll(f, dir);
        ASSERT_EQ(Texts().size(), 1);
        WriteHomeFile(app + QStringLiteral(".pwd"), "00011234\r\n");
        Rec.Clear();
        // A refused reconnect would ask Abort or Retry: with no answer scripted, that question
        // fails the press instead of being retried.
        Rec.SetStrict(true);
        TickAll(f);
        f.sbOK->click();
        Rec.SetStrict(false);
        EXPECT_TRUE(Texts().isEmpty()) << Texts().join(" | ").toStdString();
        EXPECT_EQ(f.StatusBar->text(), "Import Successfully Completed");
        Rec.Clear();
    });
    EXPECT_EQ(AppRows(app, "select distinct name from tstructs where name in ('zka', 'zkb') order by name"),
              QStringList({"zka", "zkb"}));
    if (offset >= 0) {
        QFile log(pgLog);
        ASSERT_TRUE(log.open(QIODevice::ReadOnly) && log.seek(offset));
        const QString since = QString::fromUtf8(log.readAll());
        EXPECT_FALSE(since.contains("password authentication failed for user \"" + app + "\"")) << since.toStdString();
    }
}

// A session killed as a stored structure is being compared: the next press on the same wizard
// compares it afresh on a new connection and completes the import, on either server.
TEST_P(WindowImport, ImportAgainAfterASessionKilledDuringAComparisonCompletes)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    const QString app = UniqueAppName(QStringLiteral("defskill3"));
    const QString dir = AppWithTwoStructures(app);
    ASSERT_FALSE(HasFailure());
    // Both stored first: the next import compares them with what the application has.
    RunImport(app, [&](TfmImportDef& f) {
        ImportAll(f, dir);
        EXPECT_EQ(f.StatusBar->text(), "Import Successfully Completed") << Texts().join(" | ").toStdString();
    });
    Rec.Clear();
    RunImport(app, [&](TfmImportDef& f) {
        KillSessionAtLoad(f, QStringLiteral("zkb"));
        ImportAll(f, dir);
        ASSERT_EQ(Texts().size(), 1);
        EXPECT_TRUE(Texts()[0].startsWith("The connection to the server was lost")) << Texts()[0].toStdString();
        for (int press = 0; press < 2; ++press) {
            SCOPED_TRACE(press);
            Rec.Clear();
            TickAll(f);
            f.sbOK->click();
            EXPECT_TRUE(Texts().isEmpty()) << Texts().join(" | ").toStdString();
            EXPECT_EQ(f.StatusBar->text(), "Import Successfully Completed");
        }
        Rec.Clear();
    });
    EXPECT_EQ(AppRows(app, "select distinct name from tstructs where name in ('zka', 'zkb') order by name"),
              QStringList({"zka", "zkb"}));
    EXPECT_TRUE(Columns(app, "zkbtab").contains("code"));
}

// An import without a comparison before it drops nothing: the column a structure lost stays, and
// its drop is listed in the run's log as a statement still to run.
TEST_P(WindowImport, AnImportListsTheDropsItLeftUndone)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    ShipDefaultStructures();
    const QString app = UniqueAppName(QStringLiteral("defsdrop"));
    CreateApp(app);
    ASSERT_FALSE(HasFailure());
    QString custm = ShippedCustomer();
    const int from = custm.indexOf(QStringLiteral("  <city cat=\"field\">"));
    const int to = custm.indexOf(QStringLiteral("</city>\n"));
    ASSERT_TRUE(from > 0 && to > from);
    custm.remove(from, to + 8 - from);
    const QString dir = ExportFolder({{QStringLiteral("custm.trn"), custm}});

    RunImport(app, [&](TfmImportDef& f) {
        ListFolder(f, dir);
        ASSERT_EQ(f.listStructures->topLevelItemCount(), 1);
        TickAll(f);
        f.sbOK->click();
        EXPECT_TRUE(Texts().isEmpty()) << Texts().join(" | ").toStdString();
        EXPECT_EQ(f.StatusBar->text(), "Import Successfully Completed");
        EXPECT_EQ(f.listStructures->topLevelItem(0)->text(4), "Imported");
        const QString log = ReadHomeFile(QStringLiteral("import.txt"));
        const int head = log.indexOf("Below scripts / statements needs to be executed.\r\nTStruct - custm\r\n");
        EXPECT_GE(head, 0) << log.toStdString();
        EXPECT_GT(log.indexOf("\r\nQuery=alter table customer drop column city\r\n"), head) << log.toStdString();
    });
    EXPECT_TRUE(Columns(app, "customer").contains("city"));
    EXPECT_EQ(AppRows(app, "select count(*) from qvpflds where lower(tstruct) = 'custm' and lower(fname) = 'city'"),
              QStringList({"0"}));
}

// A run that fails as a whole (its session killed midway) and Import clicked again on the same
// list: everything the failed run had not kept is compared and imported again, not passed over as
// imported, and the list shows what is imported.
TEST_P(WindowImport, ImportAgainAfterARunThatFailedImportsWhatItDidNotKeep)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    if (!Pg())
        GTEST_SKIP() << "MariaDB's runs take no hold, so none is rolled back as a whole";
    Server = server;
    const QString app = UniqueAppName(QStringLiteral("defsagain"));
    CreateApp(app);
    ASSERT_FALSE(HasFailure());
    const QString dir = ExportFolder({{QStringLiteral("zka.trn"), SmallStructure("zka", "zkatab")},
                                      {QStringLiteral("zkb.trn"), SmallStructure("zkb", "zkbtab")}});
    RunImport(app, [&](TfmImportDef& f) {
        // The first structure is imported whole; after the second one's tables are written, the
        // session is killed, in the first run only.
        bool kill = true;
        const auto bind = f.OnImportObjects;
        f.OnImportObjects = [&, bind](TImportDiff& engine, TImportStructDef& handlers) {
            bind(engine, handlers);
            const auto structwise = engine.StructwiseHook;
            TDBManager* dbm = f.qvpro->dbm;
            engine.StructwiseHook = [&, structwise, dbm](const QString& transid) {
                structwise(transid);
                if (!kill || transid != QLatin1String("zkb"))
                    return;
                kill = false;
                std::unique_ptr<TXDS> q(dbm->GetXDS(nullptr));
                q->SetSqlText(Pg() ? "select pg_backend_pid() as pid" : "select connection_id() as pid");
                q->open();
                const QString pid = q->fieldbyname("pid")->AsString();
                q->close();
                TPlainConnection admin(*Server, GetParam().Prefix);
                EXPECT_TRUE(EndServerSession([&admin](const QString& s) { admin.Exec(s); },
                                             [&admin](const QString& s) { return admin.Scalar(s); }, Pg(), pid));
            };
        };
        ListFolder(f, dir);
        TickAll(f);
        f.sbOK->click();
        EXPECT_FALSE(Texts().isEmpty());
        ASSERT_FALSE(kill);
        Rec.Clear();
        // The first structure was logged as imported before the run failed: its rollback is
        // logged as its failure, after the failure that ended the run.
        const QString failed = ReadHomeFile(QStringLiteral("import.txt"));
        const int imported = failed.indexOf(dir + "/zka.trn : Imported\r\n");
        const int ended = failed.indexOf(dir + "/zkb.trnImport Failed, Reason : ");
        const int undone = failed.indexOf(dir + "/zka.trnImport Failed, Reason : rolled back, as the run failed\r\n");
        EXPECT_GE(imported, 0) << failed.toStdString();
        EXPECT_GT(ended, imported) << failed.toStdString();
        EXPECT_GT(undone, ended) << failed.toStdString();

        f.sbOK->click();
        EXPECT_TRUE(Texts().isEmpty()) << Texts().join(" | ").toStdString();
        EXPECT_EQ(f.StatusBar->text(), "Import Successfully Completed");
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(f.listStructures->topLevelItem(i)->text(4), "Imported") << i;
    });
    EXPECT_EQ(AppRows(app, "select distinct name from tstructs where name in ('zka', 'zkb') order by name"),
              QStringList({"zka", "zkb"}));
    EXPECT_TRUE(Columns(app, "zkatab").contains("code"));
    EXPECT_TRUE(Columns(app, "zkbtab").contains("code"));
    EXPECT_EQ(AppRows(app, "select distinct tstruct from qvpflds where tstruct in ('zka', 'zkb') order by 1"),
              QStringList({"zka", "zkb"}));
}

// A structure that cannot be imported is passed by and logged, the others are imported; the
// status bar counts the failure instead of calling the run completed.
TEST_P(WindowImport, AStructureThatFailsIsCountedInTheStatus)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    const QString app = UniqueAppName(QStringLiteral("defscount"));
    CreateApp(app);
    ASSERT_FALSE(HasFailure());
    const QString dir = ExportFolder({{QStringLiteral("zka.trn"), SmallStructure("zka", "zkatab")},
                                      {QStringLiteral("zkb.trn"), SmallStructure("zkb", "zkb;tab")},
                                      {QStringLiteral("zkc.trn"), SmallStructure("zkc", "zkctab")}});
    RunImport(app, [&](TfmImportDef& f) {
        ImportAll(f, dir);
        Rec.Clear();
        EXPECT_EQ(f.StatusBar->text(), "1 of 3 items failed");
        ASSERT_EQ(f.listStructures->topLevelItemCount(), 3);
        QStringList statuses;
        for (int i = 0; i < 3; ++i)
            statuses << f.listStructures->topLevelItem(i)->text(2) + u'=' + f.listStructures->topLevelItem(i)->text(4);
        statuses.sort();
        EXPECT_EQ(statuses, QStringList({"zka=Imported", "zkb=", "zkc=Imported"}));
        const QString log = ReadHomeFile(QStringLiteral("import.txt"));
        EXPECT_TRUE(log.contains(dir + "/zkb.trnImport Failed, Reason : ")) << log.toStdString();
    });
    EXPECT_EQ(AppRows(app, "select distinct name from tstructs where name like 'zk%' order by name"),
              QStringList({"zka", "zkc"}));
}

// An iview one of whose rows the iview tables cannot take (its parameter lacks its order) is a
// failed item, named in the log with that row's failure; its definition is not kept, and the
// iview beside it is imported.
TEST_P(WindowImport, AnIviewWhoseRowCannotBeStoredIsNamedAmongTheFailed)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    const QString app = UniqueAppName(QStringLiteral("defsivrow"));
    CreateApp(app);
    ASSERT_FALSE(HasFailure());
    const auto iview = [](const QString& name, bool ord) {
        QString text = TupdateMgr::InboxViewText();
        text.replace(QStringLiteral("<root name=\"inbox\" caption=\"Inbox\""),
                     QStringLiteral("<root name=\"%1\" caption=\"View %1\"").arg(name));
        text.replace(QStringLiteral("<a0>inbox</a0>"), QStringLiteral("<a0>%1</a0>").arg(name));
        if (!ord)
            text.replace(QStringLiteral("<usergroupno cat=\"params\" ord=\"1\">"), QStringLiteral("<usergroupno cat=\"params\">"));
        const IXMLDocument doc = LoadXMLData(text);
        TStructUpgrade::AlignIViewDocument(doc->DocumentElement());
        return QString::fromUtf8(doc->SaveToBytes());
    };
    const QString dir =
        ExportFolder({{QStringLiteral("zvok.ivw"), iview("zvok", true)}, {QStringLiteral("zvbad.ivw"), iview("zvbad", false)}});
    RunImport(app, [&](TfmImportDef& f) {
        ImportAll(f, dir);
        Rec.Clear();
        EXPECT_EQ(f.StatusBar->text(), "1 of 2 items failed");
        QStringList statuses;
        for (int i = 0; i < f.listStructures->topLevelItemCount(); ++i)
            statuses << f.listStructures->topLevelItem(i)->text(2) + u'=' + f.listStructures->topLevelItem(i)->text(4);
        statuses.sort();
        EXPECT_EQ(statuses, QStringList({"zvbad=", "zvok=Imported"}));
        const QString log = ReadHomeFile(QStringLiteral("import.txt"));
        EXPECT_TRUE(log.contains("The iview tables could not store zvbad: The attribute ord of \"usergroupno\" is missing"))
            << log.toStdString();
    });
    EXPECT_EQ(AppRows(app, "select distinct name from iviews where name like 'zv%' order by name"), QStringList({"zvok"}));
    EXPECT_EQ(AppRows(app, "select iname from iviewparams where iname like 'zv%' order by iname"), QStringList({"zvok"}));
}

// Two files of the folder holding one iview (the second one's inner name is that of the first):
// the first is imported, the second is a failed item naming the first, and the stored iview is
// the first one's.
TEST_P(WindowImport, ASecondFileHoldingAnImportedIviewIsAFailedItem)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    const QString app = UniqueAppName(QStringLiteral("defsivtwo"));
    CreateApp(app);
    ASSERT_FALSE(HasFailure());
    const auto iview = [](const QString& caption) {
        QString text = TupdateMgr::InboxViewText();
        text.replace(QStringLiteral("<root name=\"inbox\" caption=\"Inbox\""),
                     QStringLiteral("<root name=\"zvtwo\" caption=\"%1\"").arg(caption));
        text.replace(QStringLiteral("<a0>inbox</a0>"), QStringLiteral("<a0>zvtwo</a0>"));
        text.replace(QStringLiteral("<a2>Inbox</a2>"), QStringLiteral("<a2>%1</a2>").arg(caption));
        const IXMLDocument doc = LoadXMLData(text);
        TStructUpgrade::AlignIViewDocument(doc->DocumentElement());
        return QString::fromUtf8(doc->SaveToBytes());
    };
    const QString dir = ExportFolder({{QStringLiteral("zvtwo.ivw"), iview(QStringLiteral("First"))},
                                      {QStringLiteral("zvtwocopy.ivw"), iview(QStringLiteral("Second"))}});
    RunImport(app, [&](TfmImportDef& f) {
        ImportAll(f, dir);
        Rec.Clear();
        EXPECT_EQ(f.StatusBar->text(), "1 of 2 items failed");
        QStringList statuses;
        for (int i = 0; i < f.listStructures->topLevelItemCount(); ++i)
            statuses << f.listStructures->topLevelItem(i)->text(2) + u'=' + f.listStructures->topLevelItem(i)->text(4);
        statuses.sort();
        EXPECT_EQ(statuses, QStringList({"zvtwo=", "zvtwo=Imported"}));
        const QString log = ReadHomeFile(QStringLiteral("import.txt"));
        EXPECT_TRUE(log.contains(dir + "/zvtwocopy.ivwImport Failed, Reason : zvtwocopy.ivw holds the iview zvtwo, "
                                       "which this import took from zvtwo.ivw: it is not imported"))
            << log.toStdString();
    });
    EXPECT_EQ(AppRows(app, "select distinct caption from iviews where name = 'zvtwo'"), QStringList({"First"}));
}

INSTANTIATE_TEST_SUITE_P(Servers, WindowImport, ::testing::ValuesIn(kWindowServers));

} // namespace

// An export after an import carries what the import stored, with and without "Compare when
// import": the list view, the print format with its template and the report template, though an
// earlier export left the application's local copies of them.
TEST_P(WindowImport, AnExportAfterAnImportCarriesWhatTheImportStored)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    ShipDefaultStructures();
    QString lvw;
    {
        QFile f(Shipped() + QStringLiteral("custm.lvw"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        lvw = QString::fromUtf8(f.readAll());
    }
    ASSERT_TRUE(lvw.contains("<a2>Customer name</a2>"));
    for (const bool compare : {false, true}) {
        SCOPED_TRACE(compare ? "with Compare" : "without Compare");
        const QString app = UniqueAppName(compare ? QStringLiteral("defscachc") : QStringLiteral("defscach"));
        CreateApp(app);
        ASSERT_FALSE(HasFailure());
        // Each round imports the customer master with one more field, its list view's column
        // caption, a print format and a report template, all of that round; then exports it.
        QString custm = ShippedCustomer();
        for (const QString round : {QStringLiteral("one"), QStringLiteral("two")}) {
            SCOPED_TRACE(round.toStdString());
            custm.replace(QStringLiteral("</custm>\n"),
                          QStringLiteral("  <f%1 cat=\"field\"><a1>f%1</a1><a2>F %1</a2><a3>Character</a3><a4>4</a4>"
                                         "<a5>0</a5><a6>Accept</a6><a12>True</a12></f%1>\n</custm>\n")
                              .arg(round));
            QString list = lvw;
            list.replace(QStringLiteral("<a2>Customer name</a2>"), QStringLiteral("<a2>Name ") + round + "</a2>");
            const QString dir = ExportFolder(
                {{QStringLiteral("custm.trn"), custm},
                 {QStringLiteral("custm.lvw"), list},
                 {QStringLiteral("custm$custcard.pdo"),
                  QStringLiteral("<printprops caption=\"Card\" doctype=\"D\" round=\"%1\"/>").arg(round)},
                 {QStringLiteral("custm$custcard.tdo"), QStringLiteral("TEMPLATE-") + round},
                 {QStringLiteral("custm$Card$$pdf.fr3"), QStringLiteral("<TfrxReport Version=\"7\" Round=\"%1\"/>").arg(round)}});
            RunImport(app, [&](TfmImportDef& f) {
                ListFolder(f, dir);
                ASSERT_EQ(f.listStructures->topLevelItemCount(), 1);
                TickAll(f);
                if (f.chkIncludecompare->isChecked() != compare)
                    f.chkIncludecompare->click();
                f.sbOK->click();
                EXPECT_TRUE(Texts().isEmpty()) << Texts().join(" | ").toStdString();
                EXPECT_EQ(f.StatusBar->text(), "Import Successfully Completed");
            });
            ASSERT_FALSE(HasFailure());
            EXPECT_EQ(AppRows(app, "select count(*) from qvpflds where lower(tstruct) = 'custm' and fname = 'f" + round + "'"),
                      QStringList({"1"}));
            // The export of the structure alone, plain.
            const QString out = HomePath(QStringLiteral("out"));
            QDir(out).removeRecursively();
            QDir().mkpath(out);
            ExportAll(app, out, QStringLiteral("custm"), false);
            const QString exported = out + QStringLiteral("/Export/");
            const auto file = [&](const QString& name) {
                QFile f(exported + name);
                return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("(none)");
            };
            EXPECT_TRUE(file("custm.trn").contains("<a1>f" + round + "</a1>")) << FilesIn(exported).join(", ").toStdString();
            EXPECT_TRUE(file("custm.lvw").contains("<a2>Name " + round + "</a2>")) << file("custm.lvw").toStdString();
            EXPECT_TRUE(file("custm$Card.pdo").contains("round=\"" + round + "\"")) << file("custm$Card.pdo").toStdString();
            EXPECT_EQ(file("custm$Card.tdo"), "TEMPLATE-" + round);
            EXPECT_EQ(file("custm$Card$$pdf.fr3"), "<TfrxReport Version=\"7\" Round=\"" + round + "\"/>");
            // The export keeps its local copy of the list view, which the next import clears.
            EXPECT_TRUE(QFileInfo::exists(HomePath(QStringLiteral("Structures/") + app + "/custm.lviews.admin")));
        }
    }
}
