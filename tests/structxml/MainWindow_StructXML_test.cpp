// "Create Structure XML" and "Update Structure Properties" driven from the main window on the
// PostgreSQL and MariaDB of scripts/test-servers, on an application made by Create Application.

#include "WindowTestSupport.h"

#include "DesignerViews.h"
#include "TransferTestSupport.h"

#include "uCreateStructXMLForm.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Each test makes its own application through the window, under a unique name, and runs the
// commands on it by way of Run. The fixture remembers the server so that TearDown can drop the
// application's user again.
class WindowStructXML : public MainWindowTest, public ::testing::WithParamInterface<TWindowServer> {
protected:
    void TearDown() override
    {
        // Server is empty when the test ended before it had one, and then there is nothing to
        // drop.
        if (Server)
            DropApplicationUser(*Server, GetParam().Prefix, App);
        MainWindowTest::TearDown();
    }
    // Signs in to the application for the command and submits; the form, when one opens, goes
    // to onForm.
    void Run(const char* command, const std::function<void(TfmCreateStructXMLForm&)>& onForm)
    {
        Command(command);
        Choose("cbApplist", App);
        Edit("ebAppusername")->setText(QStringLiteral("admin"));
        Edit("ebAppPwd")->setText(TAppTables::DefaultAdminPassword());
        // Takes the place of the modal dialog: the form is handed to onForm inside the click, so
        // nothing waits for a user. An ASSERT in here leaves only this lambda, not the test.
        Window->ShowModalForm = [&](QDialog& d) {
            auto* f = dynamic_cast<TfmCreateStructXMLForm*>(&d);
            ASSERT_NE(f, nullptr);
            // Form and window share one store. It exists only while the command runs, so a test
            // has to query it inside onForm; after the click Store() is null.
            ASSERT_EQ(f->Qvpro, Window->Store());
            f->ProgressWaitMs = 0;
            onForm(*f);
        };
        // Drops the messages of earlier steps, so that Texts() after Run holds this command's
        // alone.
        Rec.Clear();
        Button("btnCntappsubmit")->click();
        // The handler refers to onForm, which ends with this call, so it must not stay installed.
        Window->ShowModalForm = nullptr;
        EXPECT_EQ(Window->Store(), nullptr);
        EXPECT_TRUE(Shown("pnlApplogin"));
    }
    // The application App made by Create Application on Server.
    void CreateApp()
    {
        // Clears away whatever an earlier run may have left under this name before the application
        // is created.
        DropApplicationUser(*Server, GetParam().Prefix, App);
        Command("Create Application");
        SignIn(*Server, QLatin1String(GetParam().Type));
        Rec.Clear();
        Create(App, QStringLiteral("StructXML"), QStringLiteral("Sxml_pw1"));
        ASSERT_EQ(Texts(), QStringList({QStringLiteral("Application %1 has been created successfully").arg(App)}));
    }
    std::optional<TestServer> Server;
    const QString App = UniqueAppName(QStringLiteral("sxmlapp"));
};

TEST_P(WindowStructXML, BothCommandsRunFromTheSignedInWindow)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    CreateApp();
    // A failed ASSERT in CreateApp returns from CreateApp only, so the test has to stop itself
    // here.
    if (HasFailure())
        return;

    const bool pg = QLatin1String(GetParam().Prefix) == u"PG";
    // Proves that the form opened; without it the checks inside the lambda could be skipped
    // unnoticed.
    bool shown = false;
    Run("Create Structure XML", [&](TfmCreateStructXMLForm& f) {
        shown = true;
        EXPECT_EQ(f.windowTitle(), "Create structure xml");
        TQvProvider& store = *f.Qvpro;
        EXPECT_EQ(store.dbm->gf->username, "admin");
        QDir().mkpath(store.dbm->gf->StartPath + "Structures/" + store.dbm->gf->AppName);
        const TDesigner d(store.dbm, &store, pg);
        // Views and structure have to be in place before the form is shown, since the list is
        // expected to hold "sales" right after that.
        CreateDesignerViews(d);
        DescribeSales(d);
        f.show();
        QTreeWidget* list = f.findChild<QTreeWidget*>("listStructures");
        ASSERT_EQ(list->topLevelItemCount(), 1);
        // Ticks every structure in the list; the save button then builds the ticked ones and
        // writes the outcome into column 4.
        f.findChild<QCheckBox*>("chkListStructures")->click();
        f.findChild<QToolButton*>("sbsave")->click();
        EXPECT_EQ(list->topLevelItem(0)->text(4), "Saved");
        EXPECT_EQ(RowsOf(*store.dbm, "select name from qvpages where name = 'PageTssales'"), QStringList{"PageTssales"});
        // Work for the next command: this row has no status yet, and the last Run of the test
        // expects to find it as "Completed".
        ExecOn(*store.dbm, "insert into qvstructprops (stype, sname, fldname, datawidth, decimals) "
                           "values ('t', 'sales', 'item', 40, 0)");
    });
    EXPECT_TRUE(shown);
    EXPECT_TRUE(Texts().isEmpty()) << Texts().join(" | ").toStdString();

    // This command works without a form, so the callback fails the test if it is ever called.
    Run("Update Structure Properties", [](TfmCreateStructXMLForm&) { ADD_FAILURE() << "no form expected"; });
    EXPECT_EQ(Texts(), QStringList{"Updating structure properties - Completed"});

    // A failing run still reports completion, then its error.
    EXPECT_TRUE(QFile::remove(HomePath("import.txt")));
    // A folder under the file's name cannot be opened as a file, which makes the run fail on
    // either server. That the removal above succeeds also shows the file was there.
    ASSERT_TRUE(QDir().mkpath(HomePath("import.txt")));
    Run("Update Structure Properties", [](TfmCreateStructXMLForm&) {});
    const QStringList texts = Texts();
    // Has to be fatal, because texts[1] is read below.
    ASSERT_EQ(texts.size(), 2) << texts.join(" | ").toStdString();
    EXPECT_EQ(texts[0], "Updating structure properties - Completed");
    EXPECT_TRUE(texts[1].contains("import.txt")) << texts[1].toStdString();
    QDir().rmdir(HomePath("import.txt"));

    // Signing in once more is what gives the test a store to query; the one of the previous
    // command is gone.
    Run("Create Structure XML", [&](TfmCreateStructXMLForm& f) {
        EXPECT_EQ(RowsOf(*f.Qvpro->dbm, "select status from qvstructprops where sname = 'sales'"),
                  QStringList{"Completed"});
    });
}

TEST_P(WindowStructXML, WithoutTheDesignersViewsNothingIsBuiltAndTheUserIsToldWhy)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    CreateApp();
    if (HasFailure())
        return;

    // What Go Online leaves: the designer records and vw_field_informations, none of the rest.
    const bool pg = QLatin1String(GetParam().Prefix) == u"PG";
    // Filled inside the callback and compared after it, when the form and its store no longer
    // exist.
    QStringList texts, statuses;
    QString status;
    Run("Create Structure XML", [&](TfmCreateStructXMLForm& f) {
        TQvProvider& store = *f.Qvpro;
        QDir().mkpath(store.dbm->gf->StartPath + "Structures/" + store.dbm->gf->AppName);
        const TDesigner d(store.dbm, &store, pg);
        CreateDesignerViews(d);
        DescribeSales(d);
        // Dropped as tables, since the test support creates these views in the form of tables.
        for (const char* view : {"vw_tstructs", "vw_dc", "v_fillgrid", "v_genmap", "vw_mdmap"})
            ExecOn(*store.dbm, QStringLiteral("drop table ") + QLatin1String(view));
        // An iview ticked with it is held back, not failed.
        ExecOn(*store.dbm, "insert into iviews (name, caption, blobno) values ('ilist', 'List', 1)");
        f.show();
        QTreeWidget* list = f.findChild<QTreeWidget*>("listStructures");
        ASSERT_EQ(list->topLevelItemCount(), 2);
        f.findChild<QCheckBox*>("chkListStructures")->click();
        // Leaves out anything reported while the form opened; texts is to hold only what the save
        // reports.
        Rec.Clear();
        f.findChild<QToolButton*>("sbsave")->click();
        texts = Texts();
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            statuses << list->topLevelItem(i)->text(2) + ": " + list->topLevelItem(i)->text(4);
        status = f.StatusText();
        // Nothing was written for the structure, neither its own record nor its page.
        EXPECT_TRUE(RowsOf(*store.dbm, "select name from tstructs where name = 'sales'").isEmpty());
        EXPECT_TRUE(RowsOf(*store.dbm, "select name from qvpages where name = 'PageTssales'").isEmpty());
    });
    // One message names all the missing views, with "and" before the last, rather than one message
    // for each.
    EXPECT_EQ(texts, QStringList{"Nothing was built: the application " + App + " lacks the designer's views vw_tstructs, "
                                 "vw_dc, v_fillgrid, v_genmap and vw_mdmap, which the designer makes (Go Online "
                                 "does not)."});
    // Each row says why it was not built.
    EXPECT_EQ(statuses, QStringList({"sales: Error:the application " + App + " lacks the designer's views vw_tstructs, "
                                     "vw_dc, v_fillgrid, v_genmap and vw_mdmap",
                                     "ilist: Not built: nothing is built while a ticked structure cannot be"}));
    // The iview counts among the 2 items but not among the failures, because it was held back and
    // not tried.
    EXPECT_EQ(status, "1 of 2 items failed");
}

TEST_P(WindowStructXML, AnOrdinaryApplicationIsToldWhatTheCommandNeeds)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    CreateApp();
    if (HasFailure())
        return;

    QStringList texts;
    // Starts at -1 so that a form that never opened cannot pass for an empty list.
    int listed = -1;
    Run("Create Structure XML", [&](TfmCreateStructXMLForm& f) {
        f.show();
        // The message comes from showing the form alone, before anything is clicked.
        texts = Texts();
        listed = f.findChild<QTreeWidget*>("listStructures")->topLevelItemCount();
        // Without tstructs the application's iviews are listed as before.
        Rec.Clear();
        f.findChild<QCheckBox*>("chkTStruct")->click();
        EXPECT_TRUE(Texts().isEmpty()) << Texts().join(" | ").toStdString();
        // Ticking tstructs again repeats the check, and the same message as on opening has to
        // return.
        f.findChild<QCheckBox*>("chkTStruct")->click();
        EXPECT_EQ(Texts(), texts);
    });
    EXPECT_EQ(texts, QStringList{"The application " + App + " has no designer records (table qvpdef_tstruct). Create "
                                 "Structure XML reads them from a definition application: sign in to the PostgreSQL "
                                 "application " + App + "qvdef after Go Online has filled it."});
    EXPECT_EQ(listed, 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, WindowStructXML, ::testing::ValuesIn(kWindowServers));

} // namespace
