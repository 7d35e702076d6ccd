// The going-online window offscreen on a PostgreSQL definition application and a PostgreSQL or
// MariaDB source: the automatic first conversion, a later opening that converts nothing, Escape
// in the middle of a run, and the names the status table cannot keep.
#include "OnlineFixture.h"

#include "Errors.h"
#include "StringList.h"
#include "UserInterface.h"
#include "uGeneralFunctions.h"
#include "uGoOnLineSaveTstruct.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// Both ends are checked here: what the window shows in its tree and status text, and what the
// definition database holds afterwards. Open() wires a window to the fixture's two stores, show()
// lets it decide about the automatic run, and a click on sbsave starts a chosen one. Loads and Rec
// collect what the window calls back, so they must outlive it.
class GoOnlineWindow : public OnlineTest {
protected:
    // The window gets plain pointers to stores the fixture owns and a lambda holding this, so it
    // has to be destroyed before the fixture. It is returned unshown: a test can still set it up
    // before show(), which may start a conversion.
    std::unique_ptr<TfmGoOnLineSaveTstruct> Open()
    {
        auto f = std::make_unique<TfmGoOnLineSaveTstruct>();
        f->Qvpro = SrcStore.get();
        f->defQvpro = DefStore.get();
        f->LoadAppVars = [this](TQvProvider*) { ++Loads; };
        f->ProgressWaitMs = 0;
        return f;
    }
    // Texts come in the tree's own order, so the expected lists also pin the sorting: o'brn,
    // recpt, sales, although recpt is stored first.
    QStringList Column(TfmGoOnLineSaveTstruct& f, int c)
    {
        QStringList out;
        for (int i = 0; i < f.listStructures->topLevelItemCount(); ++i)
            out << f.listStructures->topLevelItem(i)->text(c);
        return out;
    }
    // Column 0 carries the check box and column 2 the name. A partially checked item is not
    // counted.
    QStringList Checked(TfmGoOnLineSaveTstruct& f)
    {
        QStringList out;
        for (int i = 0; i < f.listStructures->topLevelItemCount(); ++i)
            if (f.listStructures->topLevelItem(i)->checkState(0) == Qt::Checked)
                out << f.listStructures->topLevelItem(i)->text(2);
        return out;
    }
    int Loads = 0;
    TRecorderUI Rec;
};

TEST_P(GoOnlineWindow, TheFirstOpeningConvertsEverythingTheNextNothing)
{
    StoreFixture("recpt", "recpt");
    // The apostrophe in the name tests quoting: a statement that pasted it in unescaped would
    // break at o'brn.
    StoreFixture("obrn", "o'brn");
    StoreFixture("sales", "sales");
    TScopedUI scope(Rec);
    {
        // The block destroys the first window before the second opens, so the second can learn of
        // the earlier run only from the database.
        auto f = Open();
        f->show();
        EXPECT_TRUE(f->AutoConversion());
        EXPECT_EQ(Loads, 1);
        EXPECT_EQ(f->pbar, nullptr);
        EXPECT_EQ(Column(*f, 2), (QStringList{"o'brn", "recpt", "sales"}));
        EXPECT_EQ(Column(*f, 6), (QStringList{"Saved", "Saved", "Error"}));
        EXPECT_TRUE(Checked(*f).isEmpty());
        // The texts went to the progress view, which is gone; how the run ended stays.
        EXPECT_EQ(f->StatusText(), "1 of 3 structures failed to save; click an \"Error\" to see why");
        EXPECT_TRUE(Rec.Texts(ukMessage).isEmpty()) << Rec.Texts().join(" | ").toStdString();
    }
    // Nothing in this test creates the status table, so a count of 1 shows that the run made it.
    EXPECT_EQ(DefScalar("select count(*) from information_schema.tables where table_name = 'qvonlinevalidation'"), "1");
    EXPECT_EQ(DefSelect("select structtype, structname, status, convertedby from qvonlinestatus order by structname"),
              (QList<QStringList>{{"TStruct", "o'brn", "Saved", "tester"},
                                  {"TStruct", "recpt", "Saved", "tester"},
                                  {"TStruct", "sales", "Error", "tester"}}));
    EXPECT_TRUE(DefScalar("select errdetails from qvonlinestatus where structname = 'sales'").startsWith("Error in - sales: "));
    // Three structures were tried and two definition rows exist: the failed sales leaves a status
    // row but no definition.
    EXPECT_EQ(DefScalar("select count(*) from qvpdef_tstruct"), "2");
    // The second opening converts nothing; a new run of one item rewrites its one row.
    auto f = Open();
    f->show();
    EXPECT_FALSE(f->AutoConversion());
    EXPECT_EQ(Column(*f, 6), (QStringList{"Saved", "Saved", "Error"}));
    EXPECT_TRUE(Checked(*f).isEmpty());
    // Item 1 is recpt, the second in name order.
    f->listStructures->topLevelItem(1)->setCheckState(0, Qt::Checked);
    f->sbsave->click();
    EXPECT_EQ(DefScalar("select count(*) from qvonlinestatus where structname = 'recpt'"), "1");
    EXPECT_EQ(DefScalar("select count(*) from qvpdef_tstruct"), "2");
}

TEST_P(GoOnlineWindow, EscapeYesAtTheThirdItemLeavesTheRestChecked)
{
    // The number is padded to two digits so that name order equals number order. Unpadded, s10
    // would come before s2 and the third item would no longer be s03.
    for (int i = 1; i <= 10; ++i)
        StoreText(QStringLiteral("s%1").arg(i, 2, 10, QLatin1Char('0')),
                  QStringLiteral("<s%1 name=\"s%1\" caption=\"S%1\"><s%1 cat=\"tstruct\"><a1>s%1</a1><a2>S%1</a2></s%1>"
                                 "<dc1 cat=\"dc\"><a1>dc1</a1><a3>1</a3><a5>t%1</a5><a6>False</a6></dc1>"
                                 "<f cat=\"field\"><a1>f</a1><a2>F</a2><a3>Character</a3><a4>5</a4><a5>0</a5>"
                                 "<a6>Accept</a6><a12>True</a12></f></s%1>")
                      .arg(i, 2, 10, QLatin1Char('0')));
    DefAdmin->Exec("CREATE TABLE QvOnLineStatus(StructType varchar(10),StructName varchar(10), StructCaption varchar(300), "
                   "UpdatedOn Timestamp,ConvertedOn Timestamp,Convertedby varchar(100), status varchar(10), ErrDetails Text)");
    // A status table that already has a row keeps show() from converting by itself. The row's name
    // matches no stored structure, and the list still has 10 items, not 11.
    DefAdmin->Exec("insert into qvonlinestatus (structtype, structname, status) values ('TStruct', 'old', 'Saved')");
    TScopedUI scope(Rec);
    auto f = Open();
    f->show();
    ASSERT_FALSE(f->AutoConversion());
    ASSERT_EQ(f->listStructures->topLevelItemCount(), 10);
    f->chkListStructures->click();
    f->chkPages->setChecked(true);
    ASSERT_EQ(Checked(*f).size(), 10);
    // The answer is queued before AskCancel() because the question is put at once and the recorder
    // must have a reply ready. The index counts from 1 and the item being started is still
    // finished: cancelling at 3 leaves s01 to s03 saved.
    f->BeforeItem = [&](int i) {
        if (i == 3) {
            Rec.QueueAnswer(mrYes);
            f->AskCancel();
        }
    };
    f->sbsave->click();
    EXPECT_EQ(Rec.Texts(ukQuestion), QStringList{"Do you want to cancel the process ?"});
    EXPECT_TRUE(f->Aborted());
    EXPECT_EQ(f->StatusText(), "Online process aborted");
    EXPECT_EQ(Checked(*f), (QStringList{"s04", "s05", "s06", "s07", "s08", "s09", "s10"}));
    EXPECT_EQ(Column(*f, 6).mid(0, 4), (QStringList{"Saved", "Saved", "Saved", ""}));
    EXPECT_TRUE(f->chkPages->isChecked()) << "no option runs after Escape";
    EXPECT_EQ(DefScalar("select count(*) from qvpdef_tstruct"), "3");
    // Three new rows and the seeded one named old.
    EXPECT_EQ(DefScalar("select count(*) from qvonlinestatus"), "4");
    // The next run clears the flag and goes on.
    f->BeforeItem = nullptr;
    // Without the reset of BeforeItem this run of seven items would be cancelled again at its
    // third.
    f->sbsave->click();
    EXPECT_FALSE(f->Aborted());
    EXPECT_TRUE(Checked(*f).isEmpty());
    // The 3 definitions of the cancelled run and the 7 of this one.
    EXPECT_EQ(DefScalar("select count(*) from qvpdef_tstruct"), "10");
}

TEST_P(GoOnlineWindow, ANameTheStatusTableCannotKeepIsReportedAndTheRunGoesOn)
{
    StoreFixture("recpt", "recpt");
    // The name has 12 characters, two more than the status table's StructName takes.
    StoreText("longname_abc", "<longname_abc name=\"longname_abc\" caption=\"Long\"><longname_abc cat=\"tstruct\">"
                              "<a1>longname_abc</a1><a2>Long</a2></longname_abc><dc1 cat=\"dc\"><a1>dc1</a1><a3>1</a3>"
                              "<a5>lt</a5><a6>False</a6></dc1><f cat=\"field\"><a1>f</a1><a2>F</a2><a3>Character</a3>"
                              "<a4>5</a4><a5>0</a5><a6>Accept</a6><a12>True</a12></f></longname_abc>");
    TScopedUI scope(Rec);
    auto f = Open();
    f->show();
    EXPECT_EQ(Column(*f, 2), (QStringList{"longname_abc", "recpt"}));
    EXPECT_EQ(Column(*f, 6), (QStringList{"Error", "Saved"}));
    EXPECT_TRUE(f->listStructures->topLevelItem(0)->toolTip(6).contains("longer than the 10 characters"));
    EXPECT_EQ(DefSelect("select structname from qvonlinestatus"), (QList<QStringList>{{"recpt"}}));
    // The definition must not stay behind either, since no status row could be kept for it.
    EXPECT_EQ(DefScalar("select count(*) from qvpdef_tstruct where ntransid = 'longname_abc'"), "0");
}

TEST_P(GoOnlineWindow, SavingWithNothingChosen)
{
    DefAdmin->Exec("CREATE TABLE QvOnLineStatus(StructType varchar(10),StructName varchar(10), StructCaption varchar(300), "
                   "UpdatedOn Timestamp,ConvertedOn Timestamp,Convertedby varchar(100), status varchar(10), ErrDetails Text)");
    // The seeded row again holds back the automatic run; the source has no structures yet.
    DefAdmin->Exec("insert into qvonlinestatus (structtype, structname, status) values ('TStruct', 'old', 'Saved')");
    TScopedUI scope(Rec);
    auto f = Open();
    f->show();
    try {
        // The handler is called directly instead of through click(), so that its exception reaches
        // the catch without passing through Qt's signal code.
        f->sbsaveClick();
        ADD_FAILURE() << "saved nothing without a message";
    } catch (const EQvError& e) {
        EXPECT_EQ(e.Message(), "There are no structures to convert.");
    }
    // The button has to be usable again after the exception.
    EXPECT_TRUE(f->sbsave->isEnabled());
    StoreFixture("recpt", "recpt");
    // The list is loaded anew and now shows recpt unchecked, which gives the second message
    // instead of the first.
    f->rbShowAllClick();
    try {
        f->sbsaveClick();
        ADD_FAILURE() << "saved nothing without a message";
    } catch (const EQvError& e) {
        EXPECT_EQ(e.Message(), "Select atleast one structure to convert.");
    }
    // An option alone is enough to save, with no structure checked.
    f->chkPages->setChecked(true);
    f->sbsaveClick();
    EXPECT_EQ(f->StatusText(), "Saving Structure Completed");
}

INSTANTIATE_TEST_SUITE_P(Servers, GoOnlineWindow, ::testing::Values("PG", "MY"));

} // namespace
