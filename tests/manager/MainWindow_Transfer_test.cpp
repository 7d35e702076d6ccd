// "Export Resp, Roles, Users" and "Import Resp, Roles, Users" driven from the main window on the
// PostgreSQL and MariaDB of scripts/test-servers, between two applications made by Create
// Application: the panel, the sign-in, the form on the window's store and user, the rows and
// files it makes, and the window back at the sign-in with its session freed. "Export Structures"
// and "Import Structures" as a first user meets them: the list of a new application, the
// all-rows box after an export, and the folder Export was given read by the import.

#include "WindowTestSupport.h"

#include "TransferTestSupport.h"

#include "uAppTables.h"
#include "uDBManager.h"
#include "XmlDoc.h"
#include "uExportDef.h"
#include "uExportRRU.h"
#include "uGeneralFunctions.h"
#include "uImportDef.h"
#include "uImportRRU.h"
#include "uQvProvider.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

namespace {

// Shows every structure in Export Structures, ticks the one named and exports it into folder.
void ExportTheOne(TfmExportDef& f, const QString& folder, const QString& name)
{
    f.ProgressWaitMs = 0;
    f.show();
    f.rbShowAll->click();
    f.edDirName->setText(folder);
    for (int i = 0; i < f.listStructures->topLevelItemCount(); ++i)
        if (f.listStructures->topLevelItem(i)->text(2) == name)
            f.listStructures->topLevelItem(i)->setCheckState(0, Qt::Checked);
    f.sbExport->click();
    EXPECT_EQ(f.Status(), "Export Successfully Completed");
}

// A small structure stored as the designer saves one.
void StoreStructure(TQvProvider& store, const QString& name)
{
    store.SetStructure(QStringLiteral("tstructs"), name, QStringLiteral("Def"),
                       LoadXMLData(QStringLiteral("<root><%1 cat=\"tstruct\"><a1>%1</a1></%1></root>").arg(name)), false);
}

class WindowTransfer : public MainWindowTest, public ::testing::WithParamInterface<TWindowServer> {
protected:
    void TearDown() override
    {
        if (Server)
            for (const QString& app : Made)
                DropApplicationUser(*Server, GetParam().Prefix, app);
        if (Other)
            for (const QString& app : MadeOnOther)
                DropApplicationUser(*Other, OtherServer().Prefix, app);
        MainWindowTest::TearDown();
    }

    // The server of the test's parameter, or the other one.
    static const TWindowServer& OtherServer()
    {
        return QLatin1String(GetParam().Prefix) == QLatin1String(kWindowServers[0].Prefix) ? kWindowServers[1]
                                                                                              : kWindowServers[0];
    }

    void CreateApp(const QString& name) { CreateAppOn(*Server, GetParam(), Made, name); }
    void CreateAppOnOther(const QString& name) { CreateAppOn(*Other, OtherServer(), MadeOnOther, name); }

    void CreateAppOn(const TestServer& server, const TWindowServer& kind, QStringList& made, const QString& name)
    {
        DropApplicationUser(server, kind.Prefix, name);
        made << name;
        Command("Create Application");
        SignIn(server, QLatin1String(kind.Type));
        Rec.Clear();
        Create(name, QStringLiteral("Transfer"), QStringLiteral("Rru_pw1"));
        ASSERT_EQ(Texts(), QStringList({QStringLiteral("Application %1 has been created successfully").arg(name)}));
    }

    // Runs the command on the application as admin; the hook works the form.
    void RunCommand(const QString& caption, const QString& app, const std::function<void(QDialog&)>& hook)
    {
        Command(caption);
        Choose("cbApplist", app);
        Edit("ebAppusername")->setText(QStringLiteral("admin"));
        Edit("ebAppPwd")->setText(TAppTables::DefaultAdminPassword());
        bool shown = false;
        Window->ShowModalForm = [&](QDialog& d) {
            shown = true;
            hook(d);
        };
        Rec.Clear();
        Button("btnCntappsubmit")->click();
        Window->ShowModalForm = nullptr;
        EXPECT_TRUE(shown) << Texts().join(" | ").toStdString();
        EXPECT_TRUE(Texts().isEmpty()) << Texts().join(" | ").toStdString();
        // The session is freed and the sign-in panel is back.
        EXPECT_EQ(Window->Store(), nullptr);
        EXPECT_TRUE(Shown("pnlApplogin"));
        EXPECT_TRUE(Button("btnCntappsubmit")->isEnabled());
        EXPECT_EQ(Edit("ebAppusername")->text(), "");
    }

    // Export Structures on the application: the small structure sdef stored, every row ticked and
    // exported into folder; before runs on the filled form just ahead of the export.
    void ExportStoredStructure(const QString& app, const QString& folder,
                               const std::function<void(TfmExportDef&)>& before = {})
    {
        RunCommand(QStringLiteral("Export Structures"), app, [&](QDialog& d) {
            auto* f = dynamic_cast<TfmExportDef*>(&d);
            ASSERT_NE(f, nullptr);
            StoreStructure(*f->Qvpro, QStringLiteral("sdef"));
            f->ProgressWaitMs = 0;
            f->show();
            f->rbShowAll->click();
            f->edDirName->setText(folder);
            f->chkListStructures->click();
            if (before)
                before(*f);
            f->sbExport->click();
            EXPECT_EQ(f->Status(), "Export Successfully Completed");
        });
    }

    std::optional<TestServer> Server, Other;
    QStringList Made, MadeOnOther;
};

void TickUser(QTreeWidget* list, const QString& name)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(1) == name)
            list->topLevelItem(i)->setCheckState(0, Qt::Checked);
}

TEST_P(WindowTransfer, BothCommandsMoveAUserBetweenApplications)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    const QString from = UniqueAppName(QStringLiteral("rrufrom"));
    const QString to = UniqueAppName(QStringLiteral("rruto"));
    CreateApp(from);
    CreateApp(to);
    ASSERT_FALSE(HasFailure());

    const QString out = HomePath(QStringLiteral("out"));
    QDir().mkpath(out);
    QStringList expected;
    RunCommand(QStringLiteral("Export Resp, Roles, Users"), from, [&](QDialog& d) {
        auto* f = dynamic_cast<TfmExportRRU*>(&d);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->windowTitle(), "Export Responsibilites, Roles & Users");
        ASSERT_EQ(f->Qvpro, Window->Store());
        ASSERT_NE(f->Qvpro, nullptr);
        EXPECT_EQ(f->Qvpro->dbm->gf->username, "admin");
        EXPECT_EQ(f->Qvpro->dbm->gf->dbmflag, "qvpman");
        TDBManager& dbm = *f->Qvpro->dbm;
        FillTransferSource(dbm);
        expected = TransferObjectRows(dbm);
        f->ProgressWaitMs = 0;
        f->show();
        f->edFolderName->setText(out);
        TickUser(f->lvUsers, QStringLiteral("Anna"));
        f->btnExport->click();
        EXPECT_EQ(f->Status(), "Export Successfully Completed");
    });
    EXPECT_EQ(FilesIn(out + QStringLiteral("/Export")),
              QStringList({"c__Anna.usr", "c__Anna.uwr", "c__Clerk.rol", "c__Sales.rsp", "c__auditor.rol", "c__stock.rsp"}));

    RunCommand(QStringLiteral("Import Resp, Roles, Users"), to, [&](QDialog& d) {
        auto* f = dynamic_cast<TfmImportRRU*>(&d);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->windowTitle(), "Import Responsibilites, Roles & Users");
        ASSERT_EQ(f->Qvpro, Window->Store());
        EXPECT_EQ(f->Qvpro->dbm->gf->username, "admin");
        TDBManager& dbm = *f->Qvpro->dbm;
        f->ProgressWaitMs = 0;
        f->show();
        f->edPath->setText(out + QStringLiteral("/Export"));
        f->btnNext->click();
        ASSERT_TRUE(f->btnImport->isEnabled()) << f->Status().toStdString();
        TickUser(f->lvUsers, QStringLiteral("Anna"));
        f->btnImport->click();
        EXPECT_EQ(f->Status(), "Import Successfully Completed");
        EXPECT_EQ(TransferObjectRows(dbm), expected);
        EXPECT_EQ(TransferRolePeriods(dbm), QStringList({"auditor|2024-06-07 10:11:12|2027-02-03 04:05:06",
                                                         "Clerk|2024-05-06 07:08:09|2026-01-02 03:04:05"}));
    });
    const QString journal = ReadHomeFile(QStringLiteral("importrru.txt"));
    EXPECT_TRUE(journal.startsWith("Importing User with Associated Responsibilities & Roles - anna\nImport Completed at : "))
        << journal.toStdString();
}

TEST_P(WindowTransfer, ExportStructuresWritesTheTickedStructure)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    const QString app = UniqueAppName(QStringLiteral("defexp"));
    CreateApp(app);
    ASSERT_FALSE(HasFailure());
    const QString out = HomePath(QStringLiteral("out"));
    QDir().mkpath(out);
    RunCommand(QStringLiteral("Export Structures"), app, [&](QDialog& d) {
        auto* f = dynamic_cast<TfmExportDef*>(&d);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->windowTitle(), "Export Structure Changes");
        ASSERT_EQ(f->Qvpro, Window->Store());
        ASSERT_NE(f->Qvpro, nullptr);
        EXPECT_EQ(f->Qvpro->dbm->gf->username, "admin");
        EXPECT_EQ(f->Qvpro->dbm->gf->dbmflag, "qvpman");
        // The local folders are there before the form is used.
        EXPECT_TRUE(QFileInfo(HomePath(QStringLiteral("Structures/") + app)).isDir());
        EXPECT_TRUE(QFileInfo(HomePath(QStringLiteral("temp"))).isDir());
        IXMLDocument doc = LoadXMLData(QStringLiteral("<root><sdef cat=\"tstruct\"><a1>sdef</a1></sdef></root>"));
        f->Qvpro->SetStructure(QStringLiteral("tstructs"), QStringLiteral("sdef"), QStringLiteral("Def"), doc, false);
        ExportTheOne(*f, out, QStringLiteral("sdef"));
    });
    EXPECT_EQ(FilesIn(out + QStringLiteral("/Export")), QStringList({"c__sdef.trn"}));
}

// The rows of the export list: type, name and whether ModifiedOn is filled.
QStringList ListedRows(const TfmExportDef& f)
{
    QStringList rows;
    for (int i = 0; i < f.listStructures->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = f.listStructures->topLevelItem(i);
        rows << row->text(1) + u' ' + row->text(2) + (row->text(4).trimmed().isEmpty() ? " undated" : " dated");
    }
    return rows;
}

TEST_P(WindowTransfer, AfterAnExportTheAllRowsBoxIsClearAndOnlyTheTickedRowsAreWritten)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    const QString box = UniqueAppName(QStringLiteral("defbox"));
    CreateApp(box);
    ASSERT_FALSE(HasFailure());
    const QString first = HomePath(QStringLiteral("first")), second = HomePath(QStringLiteral("second"));
    for (const QString& folder : {first, second})
        QDir().mkpath(folder);
    RunCommand(QStringLiteral("Export Structures"), box, [&](QDialog& d) {
        auto* f = dynamic_cast<TfmExportDef*>(&d);
        ASSERT_NE(f, nullptr);
        StoreStructure(*f->Qvpro, QStringLiteral("sdefa"));
        StoreStructure(*f->Qvpro, QStringLiteral("sdefb"));
        f->ProgressWaitMs = 0;
        f->show();
        f->rbShowAll->click();
        ASSERT_EQ(f->listStructures->topLevelItemCount(), 2);
        f->edDirName->setText(first);
        f->chkListStructures->click();
        ASSERT_EQ(TickedRows(f->listStructures), 2);
        f->sbExport->click();
        EXPECT_EQ(f->Status(), "Export Successfully Completed");
        // The list is read again with every row unticked, and the box says so.
        EXPECT_FALSE(f->chkListStructures->isChecked());
        EXPECT_EQ(TickedRows(f->listStructures), 0);
        // So the next click on it ticks every row, and the one after unticks them.
        f->chkListStructures->click();
        EXPECT_EQ(TickedRows(f->listStructures), 2);
        f->chkListStructures->click();
        EXPECT_EQ(TickedRows(f->listStructures), 0);
        // One row ticked: that row alone is written.
        for (int i = 0; i < f->listStructures->topLevelItemCount(); ++i)
            if (f->listStructures->topLevelItem(i)->text(2) == "sdefb")
                f->listStructures->topLevelItem(i)->setCheckState(0, Qt::Checked);
        f->edDirName->setText(second);
        f->sbExport->click();
        EXPECT_EQ(f->Status(), "Export Successfully Completed");
    });
    EXPECT_EQ(FilesIn(first + QStringLiteral("/Export")), QStringList({"c__sdefa.trn", "c__sdefb.trn"}));
    EXPECT_EQ(FilesIn(second + QStringLiteral("/Export")), QStringList({"c__sdefb.trn"}));
}

TEST_P(WindowTransfer, ANewApplicationsDefaultStructuresAreListedAsChangedToday)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    // The default structures the program ships for the server.
    const QString sub = QLatin1String(GetParam().Prefix) == QLatin1String("PG") ? QStringLiteral("Postgre")
                                                                               : QStringLiteral("MySQL");
    const QString from = QStringLiteral(QV_DEFSTRUCTS_DIR "/") + sub + u'/';
    for (const QString& name : QDir(from).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(from + name, HomePath(QStringLiteral("QvpDefStructs/") + sub + u'/' + name)));
    const QString app = UniqueAppName(QStringLiteral("defdate"));
    CreateApp(app);
    ASSERT_FALSE(HasFailure());
    RunCommand(QStringLiteral("Export Structures"), app, [&](QDialog& d) {
        auto* f = dynamic_cast<TfmExportDef*>(&d);
        ASSERT_NE(f, nullptr);
        f->show();
        // The window opens on the definitions changed on or after today: all of them, each dated.
        EXPECT_TRUE(f->rbShowSpecified->isChecked());
        const QStringList today = ListedRows(*f);
        EXPECT_EQ(today, QStringList({"TStruct custm dated", "TStruct sinv dated", "IView invlist dated",
                                      "Page pagehsales dated"}));
        // Each date is the stored stamp shown with the session's format record, whether the
        // filter converted it (the rows changed since a day) or the row's text is listed as stored.
        auto dates = [&] {
            QStringList shown, stored;
            for (int i = 0; i < f->listStructures->topLevelItemCount(); ++i) {
                const QTreeWidgetItem* row = f->listStructures->topLevelItem(i);
                const QString table = row->text(1) == "TStruct" ? "tstructs"
                                      : row->text(1) == "IView" ? "iviews"
                                                                : "qvpages";
                shown << row->text(2) + u' ' + row->text(4);
                stored << row->text(2) + u' ' + StampAsListed(*f->Qvpro->dbm, table, row->text(2));
            }
            EXPECT_EQ(shown, stored);
        };
        dates();
        f->rbShowAll->click();
        EXPECT_EQ(ListedRows(*f), today);
        dates();
    });
}

TEST_P(WindowTransfer, ImportTakesTheFolderThatExportWasGiven)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    const QString app = UniqueAppName(QStringLiteral("defpath"));
    CreateApp(app);
    ASSERT_FALSE(HasFailure());
    const QString out = HomePath(QStringLiteral("out")), elsewhere = HomePath(QStringLiteral("elsewhere"));
    for (const QString& folder : {out, elsewhere})
        QDir().mkpath(folder);
    ExportStoredStructure(app, out);
    ASSERT_EQ(FilesIn(out + QStringLiteral("/Export")), QStringList({"c__sdef.trn"}));

    RunCommand(QStringLiteral("Import Structures"), app, [&](QDialog& d) {
        auto* f = dynamic_cast<TfmImportDef*>(&d);
        ASSERT_NE(f, nullptr);
        f->ProgressWaitMs = 0;
        f->show();
        struct Case {
            QString Path, Message;
        };
        // A path that names no folder, and a folder without an export: one message each, and the
        // wizard stays on its folder page.
        for (const Case& c : {Case{out + QStringLiteral("/nowhere"), QStringLiteral("Invalid Path")},
                              Case{elsewhere, QStringLiteral("Export Folder Not Found")}}) {
            Rec.Clear();
            f->edDirName->setText(c.Path);
            f->sbNext->click();
            EXPECT_EQ(Texts(), QStringList({c.Message}));
            EXPECT_TRUE(f->gbdir->isVisible());
        }
        // The folder Export was given holds the Export folder: that one is read, and the wizard
        // says so.
        Rec.Clear();
        f->edDirName->setText(out);
        f->sbNext->click();
        EXPECT_TRUE(Texts().isEmpty()) << Texts().join(" | ").toStdString();
        ASSERT_EQ(f->listStructures->topLevelItemCount(), 1);
        EXPECT_EQ(f->listStructures->topLevelItem(0)->text(2), "sdef");
        EXPECT_EQ(f->edDirName->text(), out + QStringLiteral("/Export"));
        EXPECT_EQ(f->StatusBar->text(),
                  QStringLiteral("Import Folder ") + out + QStringLiteral("/Export (the Export folder of the chosen folder)"));
        f->listStructures->topLevelItem(0)->setCheckState(0, Qt::Checked);
        f->sbOK->click();
        EXPECT_TRUE(Texts().isEmpty()) << Texts().join(" | ").toStdString();
        EXPECT_EQ(f->StatusBar->text(), "Import Successfully Completed");
        // The run worked on that folder's file (the structure is the application's own, unchanged).
        EXPECT_EQ(f->listStructures->topLevelItem(0)->text(4), "Compared");
    });
}

// A definition exported on one server and imported into an application on the other keeps its
// time of change, written in the target server's own form (day first on PostgreSQL, year first on
// MariaDB), under any locale.
TEST_P(WindowTransfer, ImportStructuresFromTheOtherServerKeepsEachStampsTime)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    QV_REQUIRE_SERVER(other, OtherServer().Prefix);
    Server = server;
    Other = other;
    const bool fromPg = QLatin1String(GetParam().Prefix) == QLatin1String("PG");
    // 28 December 2026 22:54:06, as each server writes it.
    const QString pgStamp = QStringLiteral("28/12/2026 22:54:06"), myStamp = QStringLiteral("2026-12-28 22:54:06");
    const QString created = fromPg ? QStringLiteral("03/01/2026 07:08:09") : QStringLiteral("2026-01-03 07:08:09");
    const QString app = UniqueAppName(QStringLiteral("defxsrc"));
    CreateApp(app);
    ASSERT_FALSE(HasFailure());
    const QString out = HomePath(QStringLiteral("out"));
    QDir().mkpath(out);
    RunCommand(QStringLiteral("Export Structures"), app, [&](QDialog& d) {
        auto* f = dynamic_cast<TfmExportDef*>(&d);
        ASSERT_NE(f, nullptr);
        // Stored as an import stores a definition: with the stamps its document carries.
        f->Qvpro->SetStructure(QStringLiteral("tstructs"), QStringLiteral("sdef"), QStringLiteral("Def"),
                               LoadXMLData(QStringLiteral("<root updatedon=\"%1\" createdon=\"%2\"><sdef cat=\"tstruct\">"
                                                          "<a1>sdef</a1></sdef></root>")
                                               .arg(fromPg ? pgStamp : myStamp, created)),
                               true);
        ASSERT_EQ(RowsOf(*f->Qvpro->dbm, "select updatedon from tstructs where name = 'sdef'"),
                  QStringList({fromPg ? pgStamp : myStamp}));
        ExportTheOne(*f, out, QStringLiteral("sdef"));
    });
    ASSERT_EQ(FilesIn(out + QStringLiteral("/Export")), QStringList({"c__sdef.trn"}));

    const QString target = UniqueAppName(QStringLiteral("defxdst"));
    CreateAppOnOther(target);
    ASSERT_FALSE(HasFailure());
    RunCommand(QStringLiteral("Import Structures"), target, [&](QDialog& d) {
        auto* f = dynamic_cast<TfmImportDef*>(&d);
        ASSERT_NE(f, nullptr);
        f->ProgressWaitMs = 0;
        f->show();
        Rec.Clear();
        f->edDirName->setText(out);
        f->sbNext->click();
        EXPECT_TRUE(Texts().isEmpty()) << Texts().join(" | ").toStdString();
        ASSERT_EQ(f->listStructures->topLevelItemCount(), 1);
        f->listStructures->topLevelItem(0)->setCheckState(0, Qt::Checked);
        f->sbOK->click();
        EXPECT_TRUE(Texts().isEmpty()) << Texts().join(" | ").toStdString();
        EXPECT_EQ(f->StatusBar->text(), "Import Successfully Completed");
        // The time of change and of creation in the target's form, the time kept.
        const QString createdThere = fromPg ? QStringLiteral("2026-01-03 07:08:09") : QStringLiteral("03/01/2026 07:08:09");
        EXPECT_EQ(RowsOf(*f->qvpro->dbm, "select name, updatedon, createdon from tstructs where name = 'sdef'"),
                  QStringList({QStringLiteral("sdef|%1|%2").arg(fromPg ? myStamp : pgStamp, createdThere)}));
    });
}

// A compressed copy whose prefix came back in capitals (a copy through a system that changed the
// case of names) is still the copy: it is unpacked and its structure imported, not read as a plain
// file of that name.
TEST_P(WindowTransfer, ACompressedCopyIsKnownByItsPrefixInAnyCase)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    const QString app = UniqueAppName(QStringLiteral("defcase"));
    CreateApp(app);
    ASSERT_FALSE(HasFailure());
    const QString out = HomePath(QStringLiteral("out"));
    QDir().mkpath(out);
    ExportStoredStructure(app, out);
    const QString dir = out + QStringLiteral("/Export/");
    ASSERT_TRUE(QFile::rename(dir + QStringLiteral("c__sdef.trn"), dir + QStringLiteral("C__sdef.trn")));

    RunCommand(QStringLiteral("Import Structures"), app, [&](QDialog& d) {
        auto* f = dynamic_cast<TfmImportDef*>(&d);
        ASSERT_NE(f, nullptr);
        f->ProgressWaitMs = 0;
        f->show();
        Rec.Clear();
        f->edDirName->setText(dir);
        f->sbNext->click();
        EXPECT_TRUE(Texts().isEmpty()) << Texts().join(" | ").toStdString();
        ASSERT_EQ(f->listStructures->topLevelItemCount(), 1);
        EXPECT_EQ(f->listStructures->topLevelItem(0)->text(2), "sdef");
        f->listStructures->topLevelItem(0)->setCheckState(0, Qt::Checked);
        f->sbOK->click();
        EXPECT_TRUE(Texts().isEmpty()) << Texts().join(" | ").toStdString();
        EXPECT_EQ(f->StatusBar->text(), "Import Successfully Completed");
    });
    EXPECT_EQ(FilesIn(dir), QStringList({"C__sdef.trn", "sdef.trn"}));
}

INSTANTIATE_TEST_SUITE_P(Servers, WindowTransfer, ::testing::ValuesIn(kWindowServers));

} // namespace

namespace {

// No button of the form is its default, and Return (and keypad Enter) in the field runs none.
void ExpectReturnRunsNothing(QDialog& d, QLineEdit* field)
{
    for (QPushButton* b : d.findChildren<QPushButton*>()) {
        EXPECT_FALSE(b->isDefault()) << b->objectName().toStdString();
        EXPECT_FALSE(b->autoDefault()) << b->objectName().toStdString();
    }
    field->setFocus();
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        QKeyEvent press(QEvent::KeyPress, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QApplication::sendEvent(field, &press);
    }
    EXPECT_TRUE(d.isVisible());
}

} // namespace

// Return in the folder field of each transfer form ends the typing there: the export, the next
// page and the import run from their buttons only.
TEST_P(WindowTransfer, ReturnInTheFolderFieldOfTheTransferFormsRunsNoButton)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    const QString app = UniqueAppName(QStringLiteral("defreturn"));
    CreateApp(app);
    ASSERT_FALSE(HasFailure());
    const QString out = HomePath(QStringLiteral("out"));
    QDir().mkpath(out);
    ExportStoredStructure(app, out, [&](TfmExportDef& f) {
        ExpectReturnRunsNothing(f, f.edDirName);
        EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/Export")));
    });
    ASSERT_EQ(FilesIn(out + QStringLiteral("/Export")), QStringList({"c__sdef.trn"}));
    RunCommand(QStringLiteral("Import Structures"), app, [&](QDialog& d) {
        auto* f = dynamic_cast<TfmImportDef*>(&d);
        ASSERT_NE(f, nullptr);
        f->ProgressWaitMs = 0;
        f->show();
        f->edDirName->setText(out);
        ExpectReturnRunsNothing(d, f->edDirName);
        EXPECT_TRUE(f->gbdir->isVisible()) << "still on the folder page";
        EXPECT_FALSE(f->listStructures->isVisible());
        f->sbNext->click();
        ASSERT_EQ(f->listStructures->topLevelItemCount(), 1);
        // On the list page too: the ticked row is not imported by Return.
        f->listStructures->topLevelItem(0)->setCheckState(0, Qt::Checked);
        ExpectReturnRunsNothing(d, f->edDirName);
        EXPECT_EQ(f->listStructures->topLevelItem(0)->text(4), "");
    });
    RunCommand(QStringLiteral("Export Resp, Roles, Users"), app, [&](QDialog& d) {
        auto* f = dynamic_cast<TfmExportRRU*>(&d);
        ASSERT_NE(f, nullptr);
        f->show();
        f->edFolderName->setText(HomePath(QStringLiteral("rru")));
        ExpectReturnRunsNothing(d, f->edFolderName);
        EXPECT_FALSE(QFileInfo::exists(HomePath(QStringLiteral("rru/Export"))));
    });
    RunCommand(QStringLiteral("Import Resp, Roles, Users"), app, [&](QDialog& d) {
        auto* f = dynamic_cast<TfmImportRRU*>(&d);
        ASSERT_NE(f, nullptr);
        f->show();
        f->edPath->setText(out + QStringLiteral("/Export"));
        ExpectReturnRunsNothing(d, f->edPath);
        EXPECT_FALSE(f->btnBack->isEnabled()) << "still on the folder page";
    });
}
