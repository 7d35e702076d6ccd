// The form "Create structure xml" offscreen on both servers: the list, its order clauses, the
// select-all box, the statuses of a run with a failing structure, and its messages.

#include "StructXMLTestSupport.h"

#include "DesignerViews.h"

#include "UserInterface.h"
#include "uCreateStructXMLForm.h"
#include "uDBManager.h"
#include "uQvProvider.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Adds readers that turn the list widget and the recorded messages into plain values, so that
// whole columns can be compared at once.
class CreateStructXMLForm : public StructXMLTest {
protected:
    static QStringList Column(QTreeWidget* list, int column)
    {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(column);
        return out;
    }
    // Reads the items' own check state, not the select-all box, so the two can be checked against
    // each other.
    static int CheckedCount(QTreeWidget* list)
    {
        int n = 0;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            n += list->topLevelItem(i)->checkState(0) == Qt::Checked;
        return n;
    }
    static QStringList Shown(const TRecorderUI& rec)
    {
        QStringList out;
        for (const TUIRecord& r : rec.Messages())
            out << r.text;
        return out;
    }
};

// The three structures differ in outcome: abc and sales are complete, emp is not. The steps build
// on each other, since the order left by the sorting clicks decides which item the later index 1
// means.
TEST_P(CreateStructXMLForm, BuildsTheCheckedStructuresAndShowsEachOutcome)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    TTransferApp* app = App(server);
    ASSERT_TRUE(app);
    DescribeSales(*app);
    DescribeHeader(*app, "abc", "First");
    DescribeDc(*app, "abc", "dc1", "abc");
    DescribeField(*app, "abc", "dc1", "code", 1, {});
    DescribeHeader(*app, "emp", "Second");
    DescribeDc(*app, "emp", "dc1", "emp");
    DescribeField(*app, "emp", "dc1", "code", 1, {});
    // dc2 gets neither a field nor a fill grid, which is what makes emp fail in the run below.
    DescribeDc(*app, "emp", "dc2", "empdet", "True");

    // The recorder and its scope are declared before the form, so they outlive it and catch its
    // messages instead of opening dialogs.
    TRecorderUI rec;
    TScopedUI scope(rec);
    TfmCreateStructXMLForm f;
    int loads = 0;
    // The store and the loader hook are set before show(), because showing the form already loads
    // the variables, exactly once.
    f.Qvpro = app->Store.get();
    f.LoadAppVars = [&](TQvProvider* p) {
        EXPECT_EQ(p, app->Store.get());
        ++loads;
    };
    f.ProgressWaitMs = 0;
    EXPECT_EQ(f.windowTitle(), "Create structure xml");
    f.show();
    EXPECT_EQ(loads, 1);
    QTreeWidget* list = f.findChild<QTreeWidget*>("listStructures");
    ASSERT_TRUE(list);
    EXPECT_EQ(Column(list, 2), (QStringList{"abc", "emp", "sales"}));
    EXPECT_EQ(Column(list, 1), (QStringList{"TStruct", "TStruct", "TStruct"}));
    // The numbers are positions in the select list: 1 is the name, 2 is srlno, 4 is the caption.
    // Sorting by 2 first puts TStructs ('1') ahead of IViews ('2'), and names decide within a
    // kind.
    EXPECT_EQ(f.OrderByClause(), " order by 2 asc,1 asc,4 asc");
    EXPECT_TRUE(f.LastListQuery().startsWith(
        "select distinct(nTransid) , '1' as srlno, 'TStruct' as stype, caption from qvpdef_tstruct union select "
        "distinct(name), '2' as srlno, 'IView' as stype, caption from iviews"));

    // The Transid heading sorts by name, descending at the first click; a second click restores.
    list->header()->sectionClicked(2);
    EXPECT_EQ(f.OrderByClause(), " order by 1 desc,2 asc,4 asc");
    EXPECT_EQ(Column(list, 2), (QStringList{"sales", "emp", "abc"}));
    list->header()->sectionClicked(2);
    list->header()->sectionClicked(4); // Status: nothing
    EXPECT_EQ(f.OrderByClause(), " order by 1 asc,2 asc,4 asc");
    // List column 3 is the caption, position 4 in the query. The clicked key leads and the others
    // follow ascending.
    list->header()->sectionClicked(3);
    EXPECT_EQ(f.OrderByClause(), " order by 4 desc,2 asc,1 asc");
    list->header()->sectionClicked(3);
    list->header()->sectionClicked(1);
    list->header()->sectionClicked(1);
    // All rows are of one kind, so sorting by type leaves them tied and the names decide. The
    // checks below need this order: item 1 is emp.
    EXPECT_EQ(Column(list, 2), (QStringList{"abc", "emp", "sales"}));

    // Nothing checked.
    f.findChild<QToolButton*>("sbsave")->click();
    EXPECT_EQ(Shown(rec), QStringList{"Select atleast one structure to create xml."});

    // Select all, then one unchecked by hand unchecks only the box; checked again, the box follows.
    QCheckBox* all = f.findChild<QCheckBox*>("chkListStructures");
    all->click();
    EXPECT_EQ(CheckedCount(list), 3);
    list->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(all->isChecked());
    EXPECT_EQ(CheckedCount(list), 2);
    list->topLevelItem(1)->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(all->isChecked());

    // Drops the message of the empty selection, so the next check sees this run's messages alone.
    // A failing structure shows in its status, not in a message.
    rec.Clear();
    f.findChild<QToolButton*>("sbsave")->click();
    EXPECT_TRUE(Shown(rec).isEmpty()) << Shown(rec).join(" | ").toStdString();
    EXPECT_EQ(Column(list, 4), (QStringList{"Saved", "Error:Unable to Create Structure - dc2 should have atleast one field",
                                            "Saved"}));
    // The run clears every check mark, including that of the failed emp.
    EXPECT_EQ(CheckedCount(list), 0);
    EXPECT_EQ(f.StatusText(), "Creating structure xml completed: 1 of 3 items failed");
    // The database agrees with the statuses: emp left no row. The grouping gives one line per
    // name, however many rows a structure has.
    EXPECT_EQ(RowsOf(*app->Dbm, "select name from tstructs where name in ('abc', 'emp', 'sales') group by name order by name"),
              (QStringList{"abc", "sales"}));

    // Both kinds hidden: an empty list and its message.
    f.findChild<QCheckBox*>("chkTStruct")->click();
    // With no items at all the message differs from the one for a list with nothing checked.
    f.findChild<QCheckBox*>("chkIview")->click();
    EXPECT_EQ(list->topLevelItemCount(), 0);
    rec.Clear();
    f.findChild<QToolButton*>("sbsave")->click();
    EXPECT_EQ(Shown(rec), QStringList{"There are no structures to create xml"});
}

INSTANTIATE_TEST_SUITE_P(Servers, CreateStructXMLForm, ::testing::ValuesIn(kStructXMLServers));

} // namespace
