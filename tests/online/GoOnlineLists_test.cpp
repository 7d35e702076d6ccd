// The going-online window's lists offscreen, on a PostgreSQL definition application and a
// PostgreSQL or MariaDB source: the three conversion lists and the kind filters, search with F3,
// sorting by a date column, select-all, the error viewer of both panels, and the validation run.
#include "OnlineFixture.h"

#include "Errors.h"
#include "IviewDocs.h"
#include "StringList.h"
#include "UserInterface.h"
#include "uDesignerKit.h"
#include "uGeneralFunctions.h"
#include "uGoOnLineSaveTstruct.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Lets a test plant conversion results before the window is opened. PostgreSQL folds unquoted
// names to lower case, so the statements can write qvonlinestatus.
const char* const kStatusDdl =
    "CREATE TABLE QvOnLineStatus(StructType varchar(10),StructName varchar(10), StructCaption varchar(300), "
    "UpdatedOn Timestamp,ConvertedOn Timestamp,Convertedby varchar(100), status varchar(10), ErrDetails Text)";

// One frame and one field are enough to convert. The name also serves as an element name and
// neither argument is escaped, so both must be plain XML text. Passing them in one arg call keeps
// a percent sign in a value from being taken for a place marker.
QString Small(const QString& name, const QString& caption)
{
    return QStringLiteral("<%1 name=\"%1\" caption=\"%2\"><%1 cat=\"tstruct\"><a1>%1</a1><a2>%2</a2></%1>"
                          "<dc1 cat=\"dc\"><a1>dc1</a1><a3>1</a3><a5>t%1</a5><a6>False</a6></dc1>"
                          "<f cat=\"field\"><a1>f</a1><a2>F</a2><a3>Character</a3><a4>5</a4><a5>0</a5>"
                          "<a6>Accept</a6><a12>True</a12></f></%1>")
        .arg(name, caption);
}

// The window runs on the fixture's two stores, with its messages recorded in Rec and its error
// viewer in Viewer. Both are members, so they outlive the window a test holds in a local variable.
class GoOnlineLists : public OnlineTest {
protected:
    // The window only borrows the stores, so it has to be destroyed before the fixture lets them
    // go. It is handed over not yet shown; the tests call show themselves.
    std::unique_ptr<TfmGoOnLineSaveTstruct> Open()
    {
        auto f = std::make_unique<TfmGoOnLineSaveTstruct>();
        f->Qvpro = SrcStore.get();
        f->defQvpro = DefStore.get();
        f->ProgressWaitMs = 0;
        // Stands in for the modal display, which would wait for a user. The title and text are
        // noted at once, as the form need not exist after the call.
        f->ShowModalForm = [this](TfmGoOnLineValErrorForm& v) {
            Viewer << v.windowTitle() + " = " + v.memError->toPlainText();
        };
        return f;
    }
    // Reads the rows from top to bottom, so a comparison checks their order as well. The tests use
    // column 1 for the kind, 2 for the name, 3 for the caption, 4 for the modification time, 5 for
    // the time of the conversion or validation and 6 for the status.
    static QStringList Column(QTreeWidget* list, int c)
    {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(c);
        return out;
    }
    static QStringList Checked(QTreeWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->checkState(0) == Qt::Checked)
                out << list->topLevelItem(i)->text(2);
        return out;
    }
    // Answers null for a name that is not listed, and most tests use the result at once, so they
    // ask only for rows they expect. The pointer is good until the list is next filled; the tests
    // fetch it anew instead of keeping it.
    static QTreeWidgetItem* Item(QTreeWidget* list, const QString& name)
    {
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(2) == name)
                return list->topLevelItem(i);
        return nullptr;
    }
    static QString Current(QTreeWidget* list)
    {
        return list->currentItem() ? list->currentItem()->text(2) : QString();
    }
    // The middle of the status cell of an item, in the viewport.
    static QPoint StatusCell(QTreeWidget* list, QTreeWidgetItem* item)
    {
        // The rectangle is empty for an item that is not visible, so the window must be shown
        // first. The x position is five pixels inside the left edge of column 6, the y position
        // the middle of the row.
        const QRect r = list->visualItemRect(item);
        return {list->header()->sectionViewportPosition(6) + 5, r.center().y()};
    }
    // Three tstructs and an iview; alpha's last conversion failed, beta's was saved.
    void ThreeAndAnIview()
    {
        StoreText("alpha", Small("alpha", "Alpha One"));
        StoreText("beta", Small("beta", "Beta"));
        StoreText("gamma", Small("gamma", "Gamma Ray"));
        const IXMLDocument iv = NewIview("ivx", "Iview X");
        SrcStore->SetStructure("iviews", "ivx", "Iview X", iv, false);
        DefAdmin->Exec(kStatusDdl);
        // alpha was converted after beta, so the order by date differs from the order by name and
        // the sort test can tell them apart. gamma and ivx get no row and show an empty status.
        DefAdmin->Exec("insert into qvonlinestatus (structtype, structname, structcaption, convertedon, status, errdetails) "
                       "values ('TStruct', 'alpha', 'Alpha One', '2026-01-05 10:00:00', 'Error', 'Error in - alpha: boom'), "
                       "('TStruct', 'beta', 'Beta', '2026-01-02 10:00:00', 'Saved', null)");
    }
    TRecorderUI Rec;
    QStringList Viewer;
};

TEST_P(GoOnlineLists, ConversionListsAndTheirKindFilters)
{
    ThreeAndAnIview();
    TScopedUI scope(Rec);
    auto f = Open();
    f->show();
    // With conversions already on record the window does not convert on its own. If it did, the
    // planted statuses would be replaced and the lists below would not hold.
    ASSERT_FALSE(f->AutoConversion());
    QTreeWidget* l = f->listStructures;
    EXPECT_EQ(Column(l, 2), (QStringList{"alpha", "beta", "gamma", "ivx"}));
    EXPECT_EQ(Column(l, 1), (QStringList{"TStruct", "TStruct", "TStruct", "IView"}));
    EXPECT_EQ(Column(l, 6), (QStringList{"Error", "Saved", "", ""}));
    EXPECT_FALSE(Item(l, "alpha")->text(4).isEmpty()) << "the modification time is listed";
    EXPECT_TRUE(Item(l, "gamma")->text(5).isEmpty());

    // Both kinds start ticked, so the first click on a box takes its kind away. click() goes
    // through the button as a user's click does and sends clicked, which setChecked would not.
    f->chkTStruct->click();
    EXPECT_EQ(Column(l, 2), QStringList{"ivx"});
    f->chkIview->click();
    EXPECT_EQ(Column(l, 2), QStringList());
    f->chkTStruct->click();
    EXPECT_EQ(Column(l, 2), (QStringList{"alpha", "beta", "gamma"}));
    f->chkIview->click();
    // The first two characters stand for the two kind boxes, both ticked again after two clicks
    // each.
    EXPECT_EQ(f->StructureCode().left(2), "11");

    f->rbShowError->setChecked(true);
    EXPECT_EQ(Column(l, 2), QStringList{"alpha"});
    EXPECT_EQ(Column(l, 6), QStringList{"Error"});
    // Everything but the saved beta: a failed conversion is still to be moved, and so is one that
    // was not tried yet.
    f->rbShowToBeMoved->setChecked(true);
    EXPECT_EQ(Column(l, 2), (QStringList{"alpha", "gamma", "ivx"}));
    EXPECT_EQ(Column(l, 6), (QStringList{"Error", "", ""}));
    // The filters reload the checked list.
    f->chkIview->click();
    EXPECT_EQ(Column(l, 2), (QStringList{"alpha", "gamma"}));
    f->chkIview->click();

    // A conversion that ends "Saved" takes it out of both.
    f->rbShowAll->setChecked(true);
    // Choosing "show all" filled the list again, so alpha's item is fetched here and not reused
    // from above.
    Item(l, "alpha")->setCheckState(0, Qt::Checked);
    f->sbsave->click();
    EXPECT_EQ(Item(l, "alpha")->text(6), "Saved");
    f->rbShowError->setChecked(true);
    EXPECT_EQ(Column(l, 2), QStringList());
    f->rbShowToBeMoved->setChecked(true);
    EXPECT_EQ(Column(l, 2), (QStringList{"gamma", "ivx"}));
    // A question nobody expected would have been answered by the recorder without stopping the
    // test, so its absence is checked at the end.
    EXPECT_TRUE(Rec.Texts(ukQuestion).isEmpty()) << Rec.Texts().join(" | ").toStdString();
}

TEST_P(GoOnlineLists, SearchSortAndSelectAll)
{
    ThreeAndAnIview();
    TScopedUI scope(Rec);
    auto f = Open();
    f->show();
    QTreeWidget* l = f->listStructures;

    // Search: capitals find lower case; F3 goes on after the row found and wraps to the top.
    f->btnEdSearch->setText("GAMMA RAY");
    f->sbSearch->click();
    EXPECT_EQ(Current(l), "gamma");
    // The letter e occurs in the rows of alpha (Alpha One), beta and ivx (Iview) but not in
    // gamma's, so the hits run alpha, beta, ivx and back to alpha.
    f->btnEdSearch->setText("e");
    // gamma is still selected from the search before, and the button starts at the selected row:
    // without this line the first hit would be ivx.
    f->listStructures->clearSelection();
    f->sbSearchClick();
    EXPECT_EQ(Current(l), "alpha");
    f->listStructuresKeyUp(Qt::Key_F3);
    EXPECT_EQ(Current(l), "beta");
    f->listStructuresKeyUp(Qt::Key_F3);
    EXPECT_EQ(Current(l), "ivx");
    f->listStructuresKeyUp(Qt::Key_F3);
    EXPECT_EQ(Current(l), "alpha");
    f->sbSearchClick();
    EXPECT_EQ(Current(l), "alpha") << "the find button starts at the selected row";
    // The message shows the text in lower case, nowhere for NoWhere, because the search text
    // itself is lowered before it is compared.
    f->btnEdSearch->setText("NoWhere");
    f->sbSearchClick();
    EXPECT_EQ(Rec.Texts(ukQuestion), QStringList{"Text nowhere not found."});
    f->btnEdSearchRightButtonClick();
    EXPECT_EQ(f->btnEdSearch->text(), "");

    // Sorting ConvertedOn: rows without a date first, then by date; again reverses.
    f->listStructuresColumnClick(5);
    EXPECT_EQ(Column(l, 2), (QStringList{"gamma", "ivx", "beta", "alpha"}));
    EXPECT_EQ(f->GetSortArrow(l, 5), 1);
    f->listStructuresColumnClick(5);
    // gamma still comes before ivx: rows with equal values keep their order when the direction
    // turns. Reversing the whole list would have put ivx first.
    EXPECT_EQ(Column(l, 2), (QStringList{"alpha", "beta", "gamma", "ivx"}));
    EXPECT_EQ(f->GetSortArrow(l, 5), 2);
    // Another column starts ascending again and takes the arrow from the old one. GetSortArrow
    // answers 1 for ascending, 2 for descending and 0 for no arrow.
    f->listStructuresColumnClick(3);
    EXPECT_EQ(Column(l, 2), (QStringList{"alpha", "beta", "gamma", "ivx"}));
    EXPECT_EQ(f->GetSortArrow(l, 3), 1);
    EXPECT_EQ(f->GetSortArrow(l, 5), 0);
    f->listStructuresColumnClick(3);
    EXPECT_EQ(Column(l, 2), (QStringList{"ivx", "gamma", "beta", "alpha"}));

    // Select all, one row unchecked unticks the box, checked again ticks it.
    f->chkListStructures->click();
    EXPECT_EQ(Checked(l).size(), 4);
    // Unticking the box from here must not run its own select-all step, or the other three rows
    // would lose their ticks as well.
    Item(l, "beta")->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(f->chkListStructures->isChecked());
    EXPECT_EQ(Checked(l).size(), 3);
    Item(l, "beta")->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(f->chkListStructures->isChecked());
    f->chkListStructures->click();
    EXPECT_TRUE(Checked(l).isEmpty());
}

TEST_P(GoOnlineLists, TheErrorViewerOfBothPanels)
{
    ThreeAndAnIview();
    DefAdmin->Exec("CREATE TABLE QvOnlineValidation(StructType varchar(10), StructName varchar(10),StructCaption "
                   "varchar(300),ValidatedOn timestamp,Validatedby varchar(100), status varchar(10),ErrDetails text)");
    // The E prefix makes PostgreSQL turn \r\n into real line ends, and the doubled backslashes
    // carry them through the C++ literal.
    DefAdmin->Exec("insert into qvonlinevalidation (structtype, structname, structcaption, validatedon, status, errdetails) "
                   "values ('TStruct', 'alpha', 'Alpha One', '2026-01-06 10:00:00', 'Error', "
                   "E'\\r\\n>>Error in saving dc A(dc1)\\r\\ncaption is not valid')");
    TScopedUI scope(Rec);
    auto f = Open();
    f->show();
    QTreeWidget* l = f->listStructures;
    // The mouse handler is called directly, without a real click, so the row that a press would
    // have made current is set by hand first.
    l->setCurrentItem(Item(l, "beta"));
    f->listStructuresMouseUp(StatusCell(l, Item(l, "beta")));
    EXPECT_TRUE(Viewer.isEmpty()) << "a saved status opens nothing";
    l->setCurrentItem(Item(l, "alpha"));
    f->listStructuresMouseUp(StatusCell(l, Item(l, "alpha")));
    EXPECT_EQ(Viewer, QStringList{"Conversion Errors = Error in - alpha: boom"});

    f->rbValidation->setChecked(true);
    ASSERT_TRUE(f->rbValShowAll->isChecked());
    QTreeWidget* v = f->listValStructures;
    // Only alpha and beta have a conversion on record. gamma and ivx were never converted, so
    // there is nothing of theirs to validate; alpha's failed conversion does not keep it out.
    ASSERT_EQ(v->topLevelItemCount(), 2);
    EXPECT_EQ(Item(v, "alpha")->text(6), "Error");
    EXPECT_EQ(Item(v, "beta")->text(6), "");
    v->setCurrentItem(Item(v, "alpha"));
    f->listValStructuresMouseUp(StatusCell(v, Item(v, "alpha")));
    ASSERT_EQ(Viewer.size(), 2);
    // The stored text has carriage returns, but the text edit gives its lines back with plain line
    // feeds. The leading one is the line end that the stored block begins with.
    EXPECT_EQ(Viewer.at(1), "Validation Errors = \n>>Error in saving dc A(dc1)\ncaption is not valid");
    f->rbValShowError->setChecked(true);
    EXPECT_EQ(Column(v, 2), QStringList{"alpha"});
    // The kind filter is shared and flipped: unticking tstructs on the conversion panel leaves
    // them out of the validation list from its next load on.
    f->rbConvert->setChecked(true);
    f->chkTStruct->click();
    f->rbValidation->setChecked(true);
    f->rbValShowAll->setChecked(true);
    EXPECT_EQ(Column(v, 2), QStringList());
    EXPECT_TRUE(f->chkValTstruct->isChecked());
    // The box on this panel works the other way round from the one on the conversion panel: ticked
    // leaves tstructs out, so this click unticks it and brings both rows back.
    f->chkValTstruct->click();
    EXPECT_EQ(v->topLevelItemCount(), 2);
    EXPECT_FALSE(f->chkValTstruct->isChecked());
}

TEST_P(GoOnlineLists, ValidationRunKeepsOneRowPerDefinition)
{
    StoreFixture("recpt", "recpt");
    StoreFixture("obrn", "o'brn");
    const IXMLDocument iv = FullIview("emps");
    SrcStore->SetStructure("iviews", "emps", "Employees", iv, false);
    TScopedUI scope(Rec);
    auto f = Open();
    f->show();
    // No conversion is on record here, unlike in the tests with planted rows, so the window
    // converts everything by itself and all three rows are saved before the validation starts.
    ASSERT_TRUE(f->AutoConversion());
    ASSERT_EQ(Column(f->listStructures, 6), (QStringList{"Saved", "Saved", "Saved"}));
    f->rbValidation->setChecked(true);
    QTreeWidget* v = f->listValStructures;
    ASSERT_EQ(v->topLevelItemCount(), 3);
    // The handler is called directly because the message comes as an exception, and Qt does not
    // support exceptions passing through its signal delivery. ADD_FAILURE catches the case where
    // nothing is thrown.
    try {
        f->sbValidationClick();
        ADD_FAILURE() << "validated nothing without a message";
    } catch (const EQvError& e) {
        EXPECT_EQ(e.Message(), "Select atleast one structure to validate.");
    }
    f->chkListValStructures->click();
    f->sbValidation->click();
    EXPECT_EQ(f->StatusText(), "Validating structure completed");
    EXPECT_EQ(Column(v, 6), (QStringList{"Validated", "Validated", "Validated"}));
    EXPECT_TRUE(Checked(v).isEmpty());
    EXPECT_FALSE(Item(v, "recpt")->text(5).isEmpty());
    EXPECT_EQ(DefSelect("select structtype, structname, status, validatedby from qvonlinevalidation order by structname"),
              (QList<QStringList>{{"IView", "emps", "Validated", "tester"},
                                  {"TStruct", "o'brn", "Validated", "tester"},
                                  {"TStruct", "recpt", "Validated", "tester"}}));

    // A stricter frame structure: recpt fails with the exact block and is listed by "Show error".
    const TDesignerKit::TStructure* s = TDesignerKit::Find("ad__d");
    // A structure document is built from the kit and changed before it is stored, so the kit's own
    // description stays as it was and can restore the frame structure further down.
    IXMLDocument doc = TDesignerKit::StructureXml(*s);
    // The added expression accepts a single caption, never, so recpt's frame Receipt is refused.
    doc->DocumentElement().ChildNodes().FindNode("caption").AddChild("a14").SetText("caption = {never}");
    DefStore->SetStructure("tstructs", s->Name, s->Caption, doc, false);
    // The run before left no row ticked, so ticking recpt validates it alone and the other two
    // keep their results.
    Item(v, "recpt")->setCheckState(0, Qt::Checked);
    f->sbValidation->click();
    EXPECT_EQ(Item(v, "recpt")->text(6), "Error");
    EXPECT_EQ(DefScalar("select errdetails from qvonlinevalidation where structname = 'recpt'"),
              "\r\n>>Error in saving dc Receipt(dc1)\r\ncaption is not valid");
    // Still three rows: a repeated validation updates the definition's row and does not add
    // another.
    EXPECT_EQ(DefScalar("select count(*) from qvonlinevalidation"), "3");
    f->rbValShowError->setChecked(true);
    EXPECT_EQ(Column(v, 2), QStringList{"recpt"});

    // Converted again after its validation: o'brn is to be validated again, emps is not.
    f->rbConvert->setChecked(true);
    // The list is asked by the structure's own name, while the statement below has to double the
    // apostrophe.
    Item(f->listStructures, "o'brn")->setCheckState(0, Qt::Checked);
    f->sbsave->click();
    // Times are kept to the second: the conversion is moved clear of the validation.
    DefAdmin->Exec("update qvonlinestatus set convertedon = convertedon + interval '1 minute' where structname = 'o''brn'");
    f->rbShowToBeValidated->setChecked(true);
    f->rbValidation->setChecked(true);
    // recpt is listed because its last validation failed, o'brn because its conversion is now
    // later than its validation. The names are sorted since the order of this list is not what is
    // checked.
    QStringList names = Column(v, 2);
    names.sort();
    EXPECT_EQ(names, (QStringList{"o'brn", "recpt"}));
    // A failing validation followed by a good one: "Validated", the old text kept.
    s = TDesignerKit::Find("ad__d");
    DefStore->SetStructure("tstructs", s->Name, s->Caption, TDesignerKit::StructureXml(*s), false);
    Item(v, "recpt")->setCheckState(0, Qt::Checked);
    f->sbValidation->click();
    // The status alone tells the result: the error text of an earlier failure stays in the row
    // after a good validation, so a filled errdetails does not mean the definition fails now.
    EXPECT_EQ(DefSelect("select status, errdetails from qvonlinevalidation where structname = 'recpt'"),
              (QList<QStringList>{{"Validated", "\r\n>>Error in saving dc Receipt(dc1)\r\ncaption is not valid"}}));
    EXPECT_TRUE(Rec.Texts(ukQuestion).isEmpty()) << Rec.Texts().join(" | ").toStdString();
}

// While a run walks a list, the controls that would read it again, sort it or start another run
// are off: a click queued before an item is ignored (it would free the item in hand), and the
// controls are on again after the run.
TEST_P(GoOnlineLists, ARunKeepsItsListFromBeingReadAgain)
{
    // Pending messages are handled, as the desktop session handles them.
    struct PumpingUI : TRecorderUI {
        // The recorder alone would leave queued events waiting until after the run. Handling them
        // here lets the queued click arrive in the middle of it, while an item is in hand.
        void ProcessMessages() override { QCoreApplication::processEvents(); }
    } pumping;
    ThreeAndAnIview();
    TScopedUI scope(pumping);
    auto f = Open();
    f->show();
    ASSERT_FALSE(f->AutoConversion());
    // The list is put together on each call, so the same set is examined during a run and after
    // it, on both panels.
    const auto controls = [&f] {
        return QList<QWidget*>{f->rbConvert,      f->rbValidation,   f->rbShowAll,           f->rbShowError,
                               f->rbShowToBeMoved, f->chkTStruct,    f->chkIview,            f->listStructures->header(),
                               f->rbValShowAll,    f->rbValShowError, f->rbShowToBeValidated, f->chkValTstruct,
                               f->chkValIview,     f->listValStructures->header(), f->sbValidation};
    };
    QStringList enabledDuring;
    // Makes the callback for one kind box. kind is copied into the inner functions because the
    // parameter is gone when they run; enabledDuring and controls are taken by reference and live
    // until the test ends.
    const auto during = [&](QCheckBox* kind) {
        return [&, kind](int i) {
            // Once is enough: the click is queued before the first item, so it falls due while all
            // the items are still to be walked.
            if (i != 0)
                return;
            for (QWidget* w : controls())
                if (w->isEnabled())
                    enabledDuring << w->objectName() + w->metaObject()->className();
            // Run by the pending messages of the item's status line, after the item is fetched.
            QMetaObject::invokeMethod(kind, [kind] { kind->click(); }, Qt::QueuedConnection);
        };
    };
    f->chkListStructures->click();
    f->BeforeItem = during(f->chkTStruct);
    f->sbsave->click();
    EXPECT_TRUE(enabledDuring.isEmpty()) << enabledDuring.join(", ").toStdString();
    // A disabled button ignores click(), so the box is still ticked. Had the click counted, the
    // box would be off and the list filled again without its tstructs.
    EXPECT_TRUE(f->chkTStruct->isChecked());
    EXPECT_EQ(Column(f->listStructures, 2), (QStringList{"alpha", "beta", "gamma", "ivx"}));
    EXPECT_EQ(Column(f->listStructures, 6), (QStringList{"Saved", "Saved", "Saved", "Saved"}));
    for (QWidget* w : controls())
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();

    f->rbValidation->setChecked(true);
    QTreeWidget* v = f->listValStructures;
    // Four rows now, since the run above converted gamma and ivx as well.
    ASSERT_EQ(v->topLevelItemCount(), 4);
    f->chkListValStructures->click();
    f->BeforeItem = during(f->chkValTstruct);
    f->sbValidation->click();
    EXPECT_TRUE(enabledDuring.isEmpty()) << enabledDuring.join(", ").toStdString();
    EXPECT_TRUE(f->chkValTstruct->isChecked());
    // The same proof for the validation panel: the kind box turned during the run would have left
    // fewer rows here.
    EXPECT_EQ(v->topLevelItemCount(), 4);
    EXPECT_TRUE(Checked(v).isEmpty());
    for (QWidget* w : controls())
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
}

// The parameter is the source server; the window's own tables are kept in the PostgreSQL
// definition application for both values, so the planted rows can use PostgreSQL syntax.
INSTANTIATE_TEST_SUITE_P(Servers, GoOnlineLists, ::testing::Values("PG", "MY"));

} // namespace
