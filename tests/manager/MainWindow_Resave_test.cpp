// "Resave components" driven from the main window on the PostgreSQL and MariaDB of
// scripts/test-servers: an application made by Create Application, the structure fixtures stored,
// the sign-in, the form "Save Structures" on the window's store, every item saved, and the rows of
// the classic tables and qvrelations as expected.

#include "WindowTestSupport.h"

#include "StructureRows.h"
#include "TransferTestSupport.h"

#include "uAppTables.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uSaveTstruct.h"
#include "uStructUpgrade.h"
#include "uUpdateMgr.h"
#include "XmlDoc.h"

#include <QCheckBox>
#include <QFile>
#include <QMap>
#include <QToolButton>
#include <QTreeWidget>

namespace {

class WindowResave : public MainWindowTest, public ::testing::WithParamInterface<TWindowServer> {
protected:
    void TearDown() override
    {
        if (Server)
            DropApplicationUser(*Server, GetParam().Prefix, App);
        MainWindowTest::TearDown();
    }
    // A new application, the command chosen and its sign-in filled in: the test's click signs in.
    void CreateAppForResave()
    {
        DropApplicationUser(*Server, GetParam().Prefix, App);
        Command("Create Application");
        SignIn(*Server, QLatin1String(GetParam().Type));
        Rec.Clear();
        Create(App, QStringLiteral("Resave"), QStringLiteral("Resave_pw1"));
        ASSERT_EQ(Texts(), QStringList({QStringLiteral("Application %1 has been created successfully").arg(App)}));
        Command("Resave components");
        Choose("cbApplist", App);
        Edit("ebAppusername")->setText(QStringLiteral("admin"));
        Edit("ebAppPwd")->setText(TAppTables::DefaultAdminPassword());
    }
    std::optional<TestServer> Server;
    const QString App = UniqueAppName(QStringLiteral("resaveapp"));
};

TEST_P(WindowResave, EveryTickedStructureIsSavedWithItsRows)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    CreateAppForResave();
    if (HasFailure())
        return;
    bool shown = false;
    Window->ShowModalForm = [&](QDialog& d) {
        shown = true;
        auto* f = dynamic_cast<TfmSaveTstruct*>(&d);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->windowTitle(), "Save Structures");
        ASSERT_EQ(f->Qvpro, Window->Store());
        ASSERT_NE(f->Qvpro, nullptr);
        TQvProvider& store = *f->Qvpro;
        EXPECT_EQ(store.dbm->gf->username, "admin");
        const struct {
            const char *file, *name;
        } fixtures[] = {{"recpt", "recpt"}, {"sales", "sales"}, {"obrn", "o'brn"}};
        for (const auto& x : fixtures) {
            IXMLDocument doc = StructureFixture(QLatin1String(x.file));
            store.SetStructure("tstructs", QLatin1String(x.name), doc->DocumentElement().Attributes("caption"), doc,
                               false);
        }
        f->ProgressWaitMs = 0;
        f->show();
        QTreeWidget* list = f->findChild<QTreeWidget*>("listStructures");
        QStringList names;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            names << list->topLevelItem(i)->text(2);
        for (const auto& x : fixtures)
            EXPECT_TRUE(names.contains(QLatin1String(x.name))) << x.name;
        // Each row's date is its stored stamp shown with the session's format record.
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = list->topLevelItem(i);
            EXPECT_EQ(row->text(4), StampAsListed(*store.dbm, row->text(1) == "IView" ? "iviews" : "tstructs",
                                                  row->text(2)))
                << row->text(2).toStdString();
        }
        f->findChild<QCheckBox*>("chkListStructures")->setChecked(true);
        f->findChild<QToolButton*>("sbsave")->click();
        EXPECT_EQ(f->StatusText(), "Saving Structure Completed");
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            EXPECT_EQ(list->topLevelItem(i)->text(5), "Saved") << list->topLevelItem(i)->text(2).toStdString();
        for (const auto& x : fixtures) {
            const QString actual = StructureRows(*store.dbm, QLatin1String(x.name));
            EXPECT_EQ(actual.split(QLatin1Char('\n')),
                      ExpectedStructureRows(QLatin1String(x.file) + ".rows.txt", actual));
        }
    };
    Rec.Clear();
    Button("btnCntappsubmit")->click();
    Window->ShowModalForm = nullptr;
    EXPECT_TRUE(shown) << Texts().join(" | ").toStdString();
    EXPECT_TRUE(Texts().isEmpty()) << Texts().join(" | ").toStdString();
    EXPECT_TRUE(QFile::exists(HomePath("dataupd.txt")));
    // The session is freed and the sign-in panel is back.
    EXPECT_EQ(Window->Store(), nullptr);
    EXPECT_TRUE(Shown("pnlApplogin"));
}

// An application without a table the writer fills (as a really old one upgraded lacked it):
// every item fails, shows why, and the status bar counts the failures instead of calling the run
// completed.
TEST_P(WindowResave, FailedItemsAreCountedInTheStatus)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    CreateAppForResave();
    if (HasFailure())
        return;
    bool shown = false;
    Window->ShowModalForm = [&](QDialog& d) {
        shown = true;
        auto* f = dynamic_cast<TfmSaveTstruct*>(&d);
        ASSERT_NE(f, nullptr);
        TQvProvider& store = *f->Qvpro;
        for (const char* name : {"recpt", "sales"}) {
            IXMLDocument doc = StructureFixture(QLatin1String(name));
            store.SetStructure("tstructs", QLatin1String(name), doc->DocumentElement().Attributes("caption"), doc,
                               false);
        }
        ExecOn(*store.dbm, QStringLiteral("drop table qvptstructs"));
        f->ProgressWaitMs = 0;
        f->show();
        QTreeWidget* list = f->findChild<QTreeWidget*>("listStructures");
        ASSERT_EQ(list->topLevelItemCount(), 2);
        // Nothing ticked: the box says so, and the status bar does not say a save started.
        const QString before = f->StatusText();
        ASSERT_NE(before, "Saving Structure Started");
        Rec.Clear();
        f->findChild<QToolButton*>("sbsave")->click();
        EXPECT_EQ(Texts(), QStringList({"Select atleast one structure to export."}));
        EXPECT_EQ(f->StatusText(), before);
        f->findChild<QCheckBox*>("chkListStructures")->setChecked(true);
        f->findChild<QToolButton*>("sbsave")->click();
        EXPECT_EQ(f->StatusText(), "2 of 2 items failed");
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            EXPECT_NE(list->topLevelItem(i)->text(5), "Saved") << list->topLevelItem(i)->text(2).toStdString();
    };
    Rec.Clear();
    Button("btnCntappsubmit")->click();
    Window->ShowModalForm = nullptr;
    EXPECT_TRUE(shown) << Texts().join(" | ").toStdString();
}

// An iview one of whose rows cannot be stored (its parameter lacks its order): the other rows
// are written, and the item is shown failed with the row's failure, beside an iview that saves.
TEST_P(WindowResave, AnIviewWithARowThatCannotBeStoredIsShownFailed)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    CreateAppForResave();
    if (HasFailure())
        return;
    bool shown = false;
    Window->ShowModalForm = [&](QDialog& d) {
        shown = true;
        auto* f = dynamic_cast<TfmSaveTstruct*>(&d);
        ASSERT_NE(f, nullptr);
        TQvProvider& store = *f->Qvpro;
        const QString good = TupdateMgr::InboxViewText();
        const QString bad = QString(good).replace(QStringLiteral("<usergroupno cat=\"params\" ord=\"1\">"),
                                                  QStringLiteral("<usergroupno cat=\"params\">"));
        ASSERT_NE(bad, good);
        for (const auto& [name, text] : {std::pair{"okview", good}, std::pair{"noord", bad}}) {
            IXMLDocument doc = LoadXMLData(text);
            TStructUpgrade::AlignIViewDocument(doc->DocumentElement());
            store.SetStructure("iviews", QLatin1String(name), QLatin1String(name), doc, false);
        }
        f->ProgressWaitMs = 0;
        f->show();
        QTreeWidget* list = f->findChild<QTreeWidget*>("listStructures");
        f->findChild<QCheckBox*>("chkListStructures")->setChecked(true);
        f->findChild<QToolButton*>("sbsave")->click();
        QMap<QString, QString> outcome;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            outcome.insert(list->topLevelItem(i)->text(2), list->topLevelItem(i)->text(5));
        EXPECT_EQ(outcome.value("okview"), "Saved");
        EXPECT_TRUE(outcome.value("noord").contains("The attribute ord of \"usergroupno\" is missing"))
            << outcome.value("noord").toStdString();
        EXPECT_EQ(f->StatusText(), QStringLiteral("1 of %1 items failed").arg(list->topLevelItemCount()));
        // The rows that could be stored are there; the parameter's alone is not.
        for (const char* table : {"iviewmain", "iviewcols", "iviewsql"})
            EXPECT_NE(RowsOf(*store.dbm, QStringLiteral("select count(*) from %1 where iname = 'noord'")
                                             .arg(QLatin1String(table))),
                      QStringList({"0"}))
                << table;
        EXPECT_EQ(RowsOf(*store.dbm, "select iname from iviewparams where iname in ('okview', 'noord')"),
                  QStringList({"okview"}));
    };
    Rec.Clear();
    Button("btnCntappsubmit")->click();
    Window->ShowModalForm = nullptr;
    EXPECT_TRUE(shown) << Texts().join(" | ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Servers, WindowResave, ::testing::ValuesIn(kWindowServers));

} // namespace
