// "Export Resp, Roles, Users" and "Import Resp, Roles, Users" driven from the main window on the
// PostgreSQL and MariaDB of scripts/test-servers, between two applications made by Create
// Application: the panel, the sign-in, the form on the window's store and user, the rows and
// files it makes, and the window back at the sign-in with its session freed.

#include "WindowTestSupport.h"

#include "TransferTestSupport.h"

#include "uAppTables.h"
#include "uDBManager.h"
#include "XmlDoc.h"
#include "uExportDef.h"
#include "uExportRRU.h"
#include "uGeneralFunctions.h"
#include "uImportRRU.h"
#include "uQvProvider.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

namespace {

class WindowTransfer : public MainWindowTest, public ::testing::WithParamInterface<TWindowServer> {
protected:
    void TearDown() override
    {
        if (Server)
            for (const QString& app : Made)
                DropApplicationUser(*Server, GetParam().Prefix, app);
        MainWindowTest::TearDown();
    }

    void CreateApp(const QString& name)
    {
        DropApplicationUser(*Server, GetParam().Prefix, name);
        Made << name;
        Command("Create Application");
        SignIn(*Server, QLatin1String(GetParam().Type));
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

    std::optional<TestServer> Server;
    QStringList Made;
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
    const QString from = QStringLiteral("rrufrom");
    const QString to = QStringLiteral("rruto");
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
        AllowPropsPieces(dbm);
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
        AllowPropsPieces(dbm);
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
    const QString app = QStringLiteral("defexp");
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
        f->ProgressWaitMs = 0;
        f->show();
        f->rbShowAll->click();
        f->edDirName->setText(out);
        for (int i = 0; i < f->listStructures->topLevelItemCount(); ++i)
            if (f->listStructures->topLevelItem(i)->text(2) == "sdef")
                f->listStructures->topLevelItem(i)->setCheckState(0, Qt::Checked);
        f->sbExport->click();
        EXPECT_EQ(f->Status(), "Export Successfully Completed");
    });
    EXPECT_EQ(FilesIn(out + QStringLiteral("/Export")), QStringList({"c__sdef.trn"}));
}

INSTANTIATE_TEST_SUITE_P(Servers, WindowTransfer, ::testing::ValuesIn(kWindowServers));

} // namespace
