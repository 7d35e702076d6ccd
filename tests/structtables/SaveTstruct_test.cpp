// The "Save Structures" form, offscreen, on both servers: the list, its filters and sort
// orders, the select-all box, and a save of structures and iviews.
#include "StructTablesFixture.h"

#include "Errors.h"
#include "UserInterface.h"
#include "uQvProvider.h"
#include "uSaveTstruct.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QProgressBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// The places are %1 for the name, which also forms the table name "t%1", %2 for the structure's
// caption and %3 for the caption of its field f1.
const QString kSmall = QStringLiteral(
    "<%1 name=\"%1\" caption=\"%2\"><%1 cat=\"tstruct\"><a1>%1</a1><a2>%2</a2></%1><dc1 cat=\"dc\"><a1>dc1</a1>"
    "<a3>1</a3><a5>t%1</a5><a6>False</a6></dc1><f1 cat=\"field\"><a1>f1</a1><a2>%3</a2><a3>Character</a3><a4>10</a4>"
    "<a5>0</a5><a6>Accept</a6><a12>True</a12></f1></%1>");

class SaveTstruct : public StructTablesTest {
protected:
    void SetUp() override
    {
        StructTablesTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        // Names and captions sort in opposite ways, alpha with "Zeta caption" and beta with "Alpha
        // caption", so a sort on the wrong column shows. The 101-character field caption of beta
        // is there to make its save fail.
        StoreText("alpha", kSmall.arg("alpha", "Zeta caption", "First"));
        StoreText("beta", kSmall.arg("beta", "Alpha caption", QString(101, QLatin1Char('c'))));
        IXMLDocument iv = LoadXMLData(QStringLiteral("<iv1 name=\"iv1\" caption=\"Middle view\"><a1>iv1</a1></iv1>"));
        Store->SetStructure("iviews", "iv1", "Middle view", iv, false);
        Form = std::make_unique<TfmSaveTstruct>();
        // The form only borrows the store, and it needs it before FormShow, which fills the list
        // from the database.
        Form->Qvpro = Store.get();
        Form->ProgressWaitMs = 0;
        // The loader is replaced by one that records the provider it was called with, so that a
        // test can count the calls.
        Form->LoadAppVars = [this](TQvProvider* p) { LoadedFor << p; };
    }
    void TearDown() override
    {
        // The form holds a plain pointer to the store, so it has to go before the base class takes
        // its own things down.
        Form.reset();
        StructTablesTest::TearDown();
    }
    QTreeWidget& List() { return *Form->findChild<QTreeWidget*>("listStructures"); }
    QStringList Column(int c)
    {
        QStringList out;
        for (int i = 0; i < List().topLevelItemCount(); ++i)
            out << List().topLevelItem(i)->text(c);
        return out;
    }
    // Setting the state from code sends the same item-changed signal as a user's click, so the
    // form's handling of the select-all box runs too.
    void Tick(int row, bool on)
    {
        List().topLevelItem(row)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    }
    // An empty result means that the save raised no error. Items that failed one by one are not
    // reported here but in their Status column. An exception of another type passes through and
    // fails the test.
    QString SaveError()
    {
        try {
            Form->sbsaveClick();
        } catch (const EQvError& e) {
            return e.Message();
        }
        return QString();
    }
    std::unique_ptr<TfmSaveTstruct> Form;
    QList<TQvProvider*> LoadedFor;
};

TEST_P(SaveTstruct, LayoutAndFirstList)
{
    Form->FormShow();
    EXPECT_EQ(Form->windowTitle(), "Save Structures");
    // Showing the form loads the application variables once, for the form's own provider.
    EXPECT_EQ(LoadedFor, QList<TQvProvider*>{Store.get()});
    // Column 0 holds the check boxes, so the captions are compared from column 1 on.
    QTreeWidgetItem* header = List().headerItem();
    EXPECT_EQ((QStringList{header->text(1), header->text(2), header->text(3), header->text(4), header->text(5)}),
              (QStringList{"Type", "Transid", "Caption", "ModifiedOn", "Status"}));
    EXPECT_EQ(Form->findChild<QCheckBox*>("chkTStruct")->text(), "Show Tstructs");
    EXPECT_EQ(Form->findChild<QCheckBox*>("chkIview")->text(), "Show Iviews");
    // isVisibleTo asks whether the widget would show if the form did, so the answer does not
    // depend on the form being on screen.
    EXPECT_FALSE(Form->findChild<QCheckBox*>("chkdwb")->isVisibleTo(Form.get()));
    EXPECT_EQ(Form->findChild<QCheckBox*>("chkdwb")->text(), "For Developer Work Bench");
    EXPECT_EQ(Form->findChild<QToolButton*>("sbsave")->text(), "&Save");
    EXPECT_EQ(Form->findChild<QToolButton*>("sbCancel")->text(), "&Cancel");
    EXPECT_FALSE(Form->findChild<QProgressBar*>("pb")->isVisibleTo(Form.get()));
    // The numbers are positions in the select list: 1 name, 2 srlno, 3 stype, 4 caption, 5
    // updatedon. They differ from the list's columns, where the caption is column 3. Sorting on
    // srlno first puts structures before iviews.
    EXPECT_TRUE(Form->LastListQuery().endsWith(" order by 2 asc,1 asc,4 asc,5 asc"));
    EXPECT_EQ(Column(1), (QStringList{"TStruct", "TStruct", "IView"}));
    EXPECT_EQ(Column(2), (QStringList{"alpha", "beta", "iv1"}));
    EXPECT_EQ(Column(3), (QStringList{"Zeta caption", "Alpha caption", "Middle view"}));
    EXPECT_FALSE(Column(4).first().isEmpty());
}

TEST_P(SaveTstruct, SortOrders)
{
    Form->FormShow();
    // A click moves the column's key to the front and turns its direction. The caption, ascending
    // at first, becomes "4 desc", and the other keys follow in their usual order 2, 1, 4, 5.
    Form->listStructuresColumnClick(3);
    EXPECT_EQ(Form->GetOrderByClause(), " order by 4 desc,2 asc,1 asc,5 asc");
    EXPECT_EQ(Column(3), (QStringList{"Zeta caption", "Middle view", "Alpha caption"}));
    Form->listStructuresColumnClick(3);
    EXPECT_EQ(Form->GetOrderByClause(), " order by 4 asc,2 asc,1 asc,5 asc");
    // With another column clicked, the caption key returns to its usual place and keeps the
    // direction it had last.
    Form->listStructuresColumnClick(2);
    EXPECT_EQ(Form->GetOrderByClause(), " order by 1 desc,2 asc,4 asc,5 asc");
    EXPECT_EQ(Column(2), (QStringList{"iv1", "beta", "alpha"}));
    Form->listStructuresColumnClick(4);
    // The name stays descending from the click before, although it is no longer the leading key.
    EXPECT_EQ(Form->GetOrderByClause(), " order by 5 desc,2 asc,1 desc,4 asc");
    // The Type key changes its direction only: both kinds stay listed.
    Form->listStructuresColumnClick(1);
    EXPECT_EQ(Form->GetOrderByClause(), " order by 2 desc,1 desc,4 asc,5 desc");
    EXPECT_EQ(Column(1), (QStringList{"IView", "TStruct", "TStruct"}));
    // Columns 0 and 5 sort nothing.
    Form->listStructuresColumnClick(0);
    Form->listStructuresColumnClick(5);
    EXPECT_EQ(Form->StructureCode(), "00101");
}

TEST_P(SaveTstruct, Filters)
{
    Form->FormShow();
    // Changing the box rebuilds the list at once; no further call is needed.
    Form->findChild<QCheckBox*>("chkTStruct")->setChecked(false);
    EXPECT_EQ(Column(2), QStringList{"iv1"});
    EXPECT_TRUE(Form->LastListQuery().startsWith("select distinct(name), '2' as srlno, 'IView' as stype, "
                                                 "caption,updatedon from iviews order by"));
    // With both kinds off there is nothing to select from, so the query is empty, not merely one
    // without rows.
    Form->findChild<QCheckBox*>("chkIview")->setChecked(false);
    EXPECT_EQ(List().topLevelItemCount(), 0);
    // The folder is removed here so that finding it at the end proves that a save attempt made it.
    QDir(HomePath("Structures")).removeRecursively();
    EXPECT_EQ(Form->LastListQuery(), QString());
    // A refusal starts no save, and the status bar does not say one started.
    const QString before = Form->StatusText();
    // An empty list and a list with nothing ticked are refused with different messages; this is
    // the first kind.
    EXPECT_EQ(SaveError(), "There are no structures to export.");
    EXPECT_EQ(Form->StatusText(), before);
    EXPECT_NE(before, "Saving Structure Started");
    Form->findChild<QCheckBox*>("chkTStruct")->setChecked(true);
    EXPECT_EQ(Column(2), (QStringList{"alpha", "beta"}));
    // Both attempts in this test are refused, so the folder checked next is made before the
    // refusal and not by a completed save.
    EXPECT_EQ(SaveError(), "Select atleast one structure to export.");
    // Saving made the application's structure folder.
    EXPECT_TRUE(QDir(HomePath("Structures/app")).exists());
}

TEST_P(SaveTstruct, SelectAll)
{
    Form->FormShow();
    QCheckBox& all = *Form->findChild<QCheckBox*>("chkListStructures");
    // Rows are ticked one at a time to show that the box follows the rows, as well as the rows
    // following the box.
    for (int i = 0; i < 3; ++i)
        Tick(i, true);
    EXPECT_TRUE(all.isChecked()); // the last tick sets the box
    // Clearing one row must clear the box without the box in turn clearing the other rows, which
    // is what the next checks on rows 0 and 2 hold.
    Tick(1, false);
    EXPECT_FALSE(all.isChecked());
    EXPECT_EQ(List().topLevelItem(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(List().topLevelItem(2)->checkState(0), Qt::Checked);
    all.setChecked(true);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(List().topLevelItem(i)->checkState(0), Qt::Checked);
    all.setChecked(false);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(List().topLevelItem(i)->checkState(0), Qt::Unchecked);
}

TEST_P(SaveTstruct, SaveShowsEachOutcome)
{
    QStringList written;
    // An empty string from the writer means success. The "+zir" suffix would give away a call with
    // the flag set; the expected list holds one plain "iv1", so the writer runs once with the flag
    // off.
    Form->IviewWriter = [&](const TXMLNode& enode, bool forZIR) {
        written << enode.NodeName() + (forZIR ? "+zir" : "");
        return QString();
    };
    Form->FormShow();
    Form->findChild<QCheckBox*>("chkListStructures")->setChecked(true);
    Form->sbsaveClick();
    EXPECT_EQ(Column(5)[0], "Saved");
    // Only the start of the text is compared, because what follows it may differ from server to
    // server.
    EXPECT_TRUE(Column(5)[1].startsWith("Error in - beta: save fields - ")) << Column(5)[1].toStdString();
    EXPECT_EQ(Column(5)[2], "Saved");
    EXPECT_EQ(written, QStringList{"iv1"});
    // A finished run clears the ticks of failed rows as well as saved ones.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(List().topLevelItem(i)->checkState(0), Qt::Unchecked);
    // The run does not call itself completed when an item failed.
    EXPECT_EQ(Form->StatusText(), "1 of 3 items failed");
    EXPECT_FALSE(Form->findChild<QProgressBar*>("pb")->isVisibleTo(Form.get()));
    EXPECT_EQ(Count("select tstruct from qvptstructs where tstruct = :t", {"alpha"}), 1);
    // The caption of alpha's field, "First", names no field in braces, so a good save leaves no
    // relation rows.
    EXPECT_EQ(Count("select mstruct from qvrelations where mstruct = :t", {"alpha"}), 0);
    // The failure of beta leaves no rows behind, not even from steps before its fields.
    EXPECT_EQ(ClassicRowCount("beta"), 0);

    // Without a writer an iview's status says so.
    Form->IviewWriter = nullptr;
    // The first run cleared the ticks, so the iview must be ticked again; it is then the only item
    // of this run.
    Tick(2, true);
    Form->sbsaveClick();
    EXPECT_EQ(Column(5)[2], "The iview writer is not available: iviews are not written");
}

TEST_P(SaveTstruct, RelationRowsOfASavedStructure)
{
    // The caption "Of {f1}" refers to a field, which gives one "lb" row from f1 to "lblf1", the
    // label of the field that has the caption. It is stored before FormShow so that the list
    // includes it.
    StoreText("gamma", kSmall.arg("gamma", "Gamma", "Of {f1}"));
    Form->FormShow();
    for (int i = 0; i < List().topLevelItemCount(); ++i)
        if (List().topLevelItem(i)->text(2) == "gamma")
            Tick(i, true);
    Form->sbsaveClick();
    EXPECT_EQ(Select("select mstruct, dstruct, mfield, dfield, rtype from qvrelations"),
              (QList<QStringList>{{"gamma", "gamma", "f1", "lblf1", "lb"}}));
}

// A structure whose relation rows cannot be written (qvrelations lacks a column) is shown failed
// with the server's words, as a failed table write is, never "Saved"; the run goes on.
TEST_P(SaveTstruct, AStructureWhoseRelationRowsCannotBeWrittenIsShownFailed)
{
    // gamma has a relation to write and alpha has none, yet both must fail: the step uses the
    // rtype column even when there is nothing to insert.
    StoreText("gamma", kSmall.arg("gamma", "Gamma", "Of {f1}"));
    DbAdmin->Exec("alter table qvrelations drop column rtype");
    Form->FormShow();
    int ticked = 0;
    for (int i = 0; i < List().topLevelItemCount(); ++i)
        if (List().topLevelItem(i)->text(2) == "gamma" || List().topLevelItem(i)->text(2) == "alpha") {
            Tick(i, true);
            ++ticked;
        }
    // Without this count the checks below could pass without looking at anything, had the two rows
    // not been found.
    ASSERT_EQ(ticked, 2);
    Form->sbsaveClick();
    for (int i = 0; i < List().topLevelItemCount(); ++i) {
        const QString name = List().topLevelItem(i)->text(2);
        if (name != "gamma" && name != "alpha")
            continue;
        const QString outcome = List().topLevelItem(i)->text(5);
        EXPECT_NE(outcome, "Saved") << name.toStdString();
        // The server's message names the missing column, and that name is what both servers'
        // wordings share.
        EXPECT_TRUE(outcome.contains("rtype")) << name.toStdString() << ": " << outcome.toStdString();
    }
    EXPECT_EQ(Form->StatusText(), "2 of 2 items failed");
}

TEST_P(SaveTstruct, EscapingErrorEndsTheRun)
{
    // The return type is spelled out because a body that only throws would otherwise be taken to
    // return void.
    Form->IviewWriter = [](const TXMLNode&, bool) -> QString { throw EQvError("iview writer failed"); };
    // The click comes before the form is shown so that the next check can prove that FormShow
    // resets the order.
    Form->listStructuresColumnClick(1); // iviews first
    Form->FormShow();
    ASSERT_EQ(Column(1).first(), "TStruct"); // showing starts from the first order again
    Form->listStructuresColumnClick(1);
    ASSERT_EQ(Column(1).first(), "IView");
    Form->findChild<QCheckBox*>("chkListStructures")->setChecked(true);
    // A thrown error leaves sbsaveClick and stops the run, while an error for a single item, such
    // as that of beta, ends up in its Status cell and the run goes on.
    EXPECT_EQ(SaveError(), "iview writer failed");
    // The status bar still names the item being saved when the error came, but the progress bar is
    // hidden even on this way out.
    EXPECT_EQ(Form->StatusText(), "Saving Structure IView iv1");
    EXPECT_FALSE(Form->findChild<QProgressBar*>("pb")->isVisibleTo(Form.get()));
    // The items not reached keep their ticks.
    EXPECT_EQ(List().topLevelItem(1)->checkState(0), Qt::Checked);
    EXPECT_EQ(List().topLevelItem(1)->text(5), QString());

    // Through the button the message is shown.
    TRecorderUI rec;
    // The recorder stands in for the user interface until the end of the test. It is declared
    // before the scope and so outlives it.
    TScopedUI scope(rec);
    Form->findChild<QCheckBox*>("chkListStructures")->setChecked(true);
    // Here nothing in the test catches the error: the button's handler has to turn it into a
    // message.
    Form->findChild<QToolButton*>("sbsave")->click();
    EXPECT_EQ(rec.Texts(), QStringList{"iview writer failed"});
}

INSTANTIATE_TEST_SUITE_P(Servers, SaveTstruct, ::testing::Values("PG", "MY"));

} // namespace

// The form's check boxes show their whole captions in the form's font, clear of each other.
TEST(SaveTstructForm, EveryBoxShowsItsWholeCaption)
{
    // No store is set and FormShow is not called, so this test needs no server and measures the
    // form as constructed.
    TfmSaveTstruct f;
    // Problems are gathered and reported together, so that one run lists every box that does not
    // fit.
    QStringList misfits;
    const QList<QCheckBox*> boxes = f.findChildren<QCheckBox*>();
    for (QCheckBox* b : boxes) {
        // A box without a caption has no text to be cut off, but it still counts as a neighbour in
        // the inner loop.
        if (b->text().isEmpty())
            continue;
        // The size hint is the width the box asks for with its caption in the current font; a hint
        // of 180 in a box 150 wide would be reported.
        if (b->sizeHint().width() > b->width())
            misfits << QStringLiteral("%1 \"%2\" needs %3, has %4")
                           .arg(b->objectName(), b->text())
                           .arg(b->sizeHint().width())
                           .arg(b->width());
        // A widget's geometry is relative to its parent, so only boxes with the same parent can be
        // compared. Two overlapping boxes that both have captions are listed twice, once from each
        // side.
        for (QCheckBox* other : boxes)
            if (other != b && other->parent() == b->parent() && other->geometry().intersects(b->geometry()))
                misfits << QStringLiteral("%1 and %2 overlap").arg(b->objectName(), other->objectName());
    }
    EXPECT_TRUE(misfits.isEmpty()) << misfits.join(QStringLiteral("; ")).toStdString();
}
