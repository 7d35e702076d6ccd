// "Go Online" as a newcomer meets it: a source application and its <app>qvdef PostgreSQL
// definition application, both made by Create Application from the shipped default structures,
// nothing else set up (no folder for the designer scripts), the source upgraded as one made long
// ago. The first opening of the window
// converts every structure and iview of the source; a later run in which the items fail says so
// and each "Error" opens its stored message.

#include "OnlineWindowTest.h"
#include "UpgradeMessage.h"

#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uGoOnLineSaveTstruct.h"
#include "uQvProvider.h"
#include "ClientDataSet.h"
#include "uXDS.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTreeWidget>
#include <QTimer>

#include <functional>

namespace {

class GoOnlineDefaults : public OnlineWindowTest {
protected:
    GoOnlineDefaults() : OnlineWindowTest("dfo") {}

    // The shipped default structures and upgrade material of a server's folder into the program
    // folder, sub-folders included.
    void Ship(const QString& sub)
    {
        const QString from = QStringLiteral(QV_DEFSTRUCTS_DIR "/") + sub + u'/';
        const QString to = HomePath(QStringLiteral("QvpDefStructs/") + sub + u'/');
        QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString target = to + QDir(from).relativeFilePath(file);
            QDir().mkpath(QFileInfo(target).absolutePath());
            QFile::remove(target);
            ASSERT_TRUE(QFile::copy(file, target)) << file.toStdString();
        }
    }

    void SignInForUpgrade(const QString& app)
    {
        Choose("cbApplist", app);
        Edit("ebAppusername")->setText(QStringLiteral("admin"));
        Edit("ebAppPwd")->setText(TAppTables::DefaultAdminPassword());
        Rec.Clear();
        Button("btnCntappsubmit")->click();
        ASSERT_TRUE(Texts().isEmpty()) << Texts().join(" | ").toStdString();
    }

    // Upgrade Version of an application that says it is of the oldest version: what an
    // application made long ago holds, the platform's inbox iview among it.
    void UpgradeFromTheOldestVersion(const QString& app)
    {
        Command("Upgrade Version");
        SignInForUpgrade(app);
        ExecOn(*Window->Session(), "update qvprops set props = replace(props, 'appverno=\"11.0.0.0\"', "
                                   "'appverno=\"7.4.3.0\"') where name = 'app'");
        Button("btnUappCancel")->click();
        SignInForUpgrade(app);
        Button("btnUappUpgrade")->click();
        ASSERT_EQ(WithoutFailedStatements(Texts()),
                  QStringList{app.toUpper() + QStringLiteral(" application has been upgraded successfully ")});
    }

    // The two applications, signed in to the source, the panel's Submit pressed; hook works the
    // going-online window (shown modally by the main window).
    void GoOnline(const std::function<void(TfmGoOnLineSaveTstruct&)>& hook)
    {
        Ship(QStringLiteral("Postgre"));
        Ship(Pg() ? QStringLiteral("Postgre") : QStringLiteral("MySQL"));
        MakeApp("PG", "Postgre", Source() + QStringLiteral("qvdef"));
        MakeApp(GetParam().Prefix, GetParam().Type, Source());
        if (Upgraded)
            UpgradeFromTheOldestVersion(Source());
        SignInTo(Source());
        bool shown = false;
        Window->ShowModalForm = [&](QDialog& d) {
            shown = true;
            auto* f = dynamic_cast<TfmGoOnLineSaveTstruct*>(&d);
            ASSERT_NE(f, nullptr);
            f->ProgressWaitMs = 0;
            hook(*f);
        };
        Button("btnCntappsubmit")->click();
        ASSERT_EQ(Edit("edConvertApp")->text(), Source() + QStringLiteral("qvdef"));
        Button("btnOnLineConvert")->click();
        Window->ShowModalForm = nullptr;
        EXPECT_TRUE(shown) << Texts().join(" | ").toStdString();
    }

    bool Upgraded = false;

    // "type name=status" of every row of the list.
    static QStringList Statuses(TfmGoOnLineSaveTstruct& f)
    {
        QStringList out;
        for (int i = 0; i < f.listStructures->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = f.listStructures->topLevelItem(i);
            out << item->text(1) + u' ' + item->text(2) + u'=' + item->text(6);
        }
        return out;
    }

    static QStringList DefRows(TfmGoOnLineSaveTstruct& f, const QString& sql)
    {
        std::unique_ptr<TXDS> q(f.defQvpro->dbm->GetXDS(nullptr));
        q->SetBuffered(true);
        q->CDS->SetCommandText(sql);
        q->open();
        QStringList out;
        for (q->CDS->First(); !q->CDS->Eof(); q->CDS->Next()) {
            QStringList row;
            for (int c = 0; c < q->CDS->FieldCount(); ++c)
                row << q->CDS->Fields(c)->AsString();
            out << row.join(u'|');
        }
        q->close();
        return out;
    }

    // A click on the status cell of row i, as the user clicks it.
    static void ClickStatus(TfmGoOnLineSaveTstruct& f, int i)
    {
        QTreeWidget* list = f.listStructures;
        QTreeWidgetItem* item = list->topLevelItem(i);
        list->scrollToItem(item);
        QRect r = list->visualItemRect(item);
        const QPoint at(list->header()->sectionViewportPosition(6) + 10, r.center().y());
        QWidget* vp = list->viewport();
        const QPointF global = vp->mapToGlobal(QPointF(at));
        for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(t, QPointF(at), global, Qt::LeftButton,
                          t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(vp, &e);
        }
    }
};

TEST_P(GoOnlineDefaults, TheDefaultStructuresAndThePlatformsIviewsGoOnlineCleanly)
{
    QV_REQUIRE_SERVER(pg, "PG");
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    (void)pg;
    (void)server;
    QStringList listed, stored;
    QString status;
    Upgraded = true;
    GoOnline([&](TfmGoOnLineSaveTstruct& f) {
        f.show();
        EXPECT_TRUE(f.AutoConversion());
        listed = Statuses(f);
        status = f.StatusText();
        stored = DefRows(f, "select structtype || ' ' || structname || '=' || status || ' ' || coalesce(errdetails, '') "
                            "from qvonlinestatus order by 1");
    });
    // Every shipped structure and iview and the platform's own iviews are converted.
    for (const char* item : {"TStruct custm=Saved", "TStruct sinv=Saved", "IView invlist=Saved", "IView inbox=Saved"})
        EXPECT_TRUE(listed.contains(QLatin1String(item))) << item << ": " << listed.join(", ").toStdString();
    EXPECT_TRUE(listed.filter(QStringLiteral("=Saved")).size() == listed.size()) << stored.join("\n").toStdString();
    EXPECT_EQ(stored.size(), listed.size()) << stored.join("\n").toStdString();
    EXPECT_TRUE(stored.filter(QStringLiteral("=Saved ")).size() == stored.size()) << stored.join("\n").toStdString();
    EXPECT_EQ(status, "Saving Structure Completed");
    // The designer scripts went to the program's own folder, made for them.
    EXPECT_FALSE(QDir(HomePath("QvpDbDir")).entryList({"*.txt"}, QDir::Files).isEmpty());
    EXPECT_TRUE(Texts().isEmpty()) << Texts().join(" | ").toStdString();
}

TEST_P(GoOnlineDefaults, ARunWhoseItemsFailSaysHowManyAndEachErrorOpensItsMessage)
{
    QV_REQUIRE_SERVER(pg, "PG");
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    (void)pg;
    (void)server;
    GoOnline([&](TfmGoOnLineSaveTstruct& f) {
        f.show();
        EXPECT_EQ(Statuses(f), (QStringList{"TStruct custm=Saved", "TStruct sinv=Saved", "IView invlist=Saved"}));
        // The designer tables of structure and iview headers gone, nothing can be saved.
        f.defQvpro->ExecSQL("drop table qvpdef_tstruct cascade", QString(), QString(), false);
        f.defQvpro->ExecSQL("drop table zir_iviews cascade", QString(), QString(), false);
        const int count = f.listStructures->topLevelItemCount();
        ASSERT_GT(count, 2);
        f.chkListStructures->click();
        f.sbsave->click();
        EXPECT_EQ(Statuses(f).filter(QStringLiteral("=Error")).size(), count) << Statuses(f).join(", ").toStdString();
        EXPECT_EQ(f.StatusText(),
                  QStringLiteral("%1 of %1 structures failed to save; click an \"Error\" to see why").arg(count));
        // A click on an item's "Error" shows the message its status row keeps.
        QStringList viewed;
        QTimer::singleShot(0, [&] {
            auto* v = dynamic_cast<TfmGoOnLineValErrorForm*>(QApplication::activeModalWidget());
            if (v) { viewed << v->windowTitle() << v->memError->toPlainText(); v->reject(); }
        });
        ClickStatus(f, 0);
        ASSERT_EQ(viewed.size(), 2) << Texts().join(" | ").toStdString();
        EXPECT_EQ(viewed[0], "Conversion Errors");
        const QString name = f.listStructures->topLevelItem(0)->text(2);
        const QStringList kept = DefRows(f, "select errdetails from qvonlinestatus where structname = '" + name + "'");
        ASSERT_EQ(kept.size(), 1);
        EXPECT_FALSE(viewed[1].trimmed().isEmpty());
        EXPECT_EQ(viewed[1], QString(kept[0]).replace("\r\n", "\n"));
    });
}

INSTANTIATE_TEST_SUITE_P(Servers, GoOnlineDefaults, ::testing::ValuesIn(kWindowServers));

} // namespace
