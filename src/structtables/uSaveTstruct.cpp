// The "Save Structures" form.

#include "uSaveTstruct.h"

#include "ClientDataSet.h"
#include "FormSteps.h"
#include "Errors.h"
#include "TextUtils.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uStoredDates.h"
#include "uQvProvider.h"
#include "uStoreDependencies.h"
#include "uStructInTable.h"
#include "uXDS.h"

#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QHeaderView>
#include <QProgressBar>
#include <QShowEvent>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

namespace {

// Lists the stored structures and iviews in a dialog and writes the ticked ones again into their
// relational tables. Showing the form, a filter box or a click on a column header rebuilds the
// list from one SQL query, ordered by a five-character sort state. Save walks the items in list
// order: a structure goes through a shared writer and then has its relation rows replaced, an
// iview goes through a callback, and the outcome lands in the item's status column. Qvpro must be
// set before the form is shown, since loading and saving both go through it.
enum { kColCheck, kColType, kColName, kColCaption, kColModified, kColStatus };

} // namespace

// The signals are connected last, so the initial ticks of the two filter boxes run no handler.
// Qvpro is still null here, and a handler would try to load the list through it.
TfmSaveTstruct::TfmSaveTstruct(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmSaveTstruct"));
    setWindowTitle(QStringLiteral("Save Structures"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    setFixedSize(722, 449);

    listStructures = new QTreeWidget(this);
    listStructures->setObjectName(QStringLiteral("listStructures"));
    listStructures->setGeometry(13, 9, 701, 354);
    listStructures->setRootIsDecorated(false);
    listStructures->setColumnCount(6);
    listStructures->setHeaderLabels(
        {QString(), QStringLiteral("Type"), QStringLiteral("Transid"), QStringLiteral("Caption"),
         QStringLiteral("ModifiedOn"), QStringLiteral("Status")});
    const int widths[] = {26, 65, 125, 225, 148, 100};
    for (int i = 0; i < 6; ++i)
        listStructures->setColumnWidth(i, widths[i]);
    listStructures->setSelectionMode(QAbstractItemView::ExtendedSelection);
    listStructures->setSelectionBehavior(QAbstractItemView::SelectRows);
    listStructures->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listStructures->header()->setSectionsClickable(true);

    chkListStructures = new QCheckBox(this);
    chkListStructures->setObjectName(QStringLiteral("chkListStructures"));
    chkListStructures->setGeometry(15, 13, 17, 17);

    pnlCheckBox = new QFrame(this);
    pnlCheckBox->setObjectName(QStringLiteral("pnlCheckBox"));
    pnlCheckBox->setGeometry(11, 367, 701, 24);
    chkTStruct = new QCheckBox(QStringLiteral("Show Tstructs"), pnlCheckBox);
    chkTStruct->setObjectName(QStringLiteral("chkTStruct"));
    chkTStruct->setGeometry(9, 2, 116, 17);
    chkTStruct->setChecked(true);
    chkIview = new QCheckBox(QStringLiteral("Show Iviews"), pnlCheckBox);
    chkIview->setObjectName(QStringLiteral("chkIview"));
    chkIview->setGeometry(131, 2, 110, 17);
    chkIview->setChecked(true);
    chkdwb = new QCheckBox(QStringLiteral("For Developer Work Bench"), pnlCheckBox);
    chkdwb->setObjectName(QStringLiteral("chkdwb"));
    chkdwb->setGeometry(247, 2, 200, 17);
    chkdwb->setVisible(false);

    sbsave = new QToolButton(this);
    sbsave->setObjectName(QStringLiteral("sbsave"));
    sbsave->setText(QStringLiteral("&Save"));
    sbsave->setGeometry(566, 399, 70, 22);
    sbCancel = new QToolButton(this);
    sbCancel->setObjectName(QStringLiteral("sbCancel"));
    sbCancel->setText(QStringLiteral("&Cancel"));
    sbCancel->setGeometry(642, 399, 70, 22);

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setGeometry(0, 449 - 19, 722, 19);
    StatusBar->setSizeGripEnabled(false);
    pb = new QProgressBar(this);
    pb->setObjectName(QStringLiteral("pb"));
    pb->setGeometry(435, 433, 200, 14);
    pb->setTextVisible(false);
    pb->setVisible(false);

    connect(chkTStruct, &QCheckBox::toggled, this, [this] { RunGuarded([this] { chkTStructClick(); }); });
    connect(chkIview, &QCheckBox::toggled, this, [this] { RunGuarded([this] { chkIviewClick(); }); });
    // Set from code the box runs its handler as a click would.
    connect(chkListStructures, &QCheckBox::toggled, this, [this] { RunGuarded([this] { chkListStructuresClick(); }); });
    connect(listStructures, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (column == kColCheck)
            RunGuarded([this, item] { listStructuresChange(item); });
    });
    connect(listStructures->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { RunGuarded([this, column] { listStructuresColumnClick(column); }); });
    connect(sbsave, &QToolButton::clicked, this, [this] { RunGuarded([this] { sbsaveClick(); }); });
    connect(sbCancel, &QToolButton::clicked, this, [this] { sbCancelClick(); });
}

TfmSaveTstruct::~TfmSaveTstruct() = default;

// Spontaneous show events come from the window system, for example when a minimised dialog is
// restored. Reloading on those would drop the ticks and status texts.
void TfmSaveTstruct::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!e->spontaneous())
        RunGuarded([this] { FormShow(); });
}

void TfmSaveTstruct::FormShow()
{
    if (!Qvpro)
        throw EQvError(QStringLiteral("Saving structures needs a signed-in session"));
    // Characters 0 to 3 hold the directions of Type, Transid, Caption and ModifiedOn, '1' for
    // ascending; character 4 is the number of the leading column. The start value sorts by Type
    // first, everything ascending.
    FStructureCode = QStringLiteral("11111");
    if (LoadAppVars)
        LoadAppVars(Qvpro);
    LoadStructureList();
}

QString TfmSaveTstruct::StatusText() const
{
    return StatusBar->currentMessage();
}

void TfmSaveTstruct::ShowStatusText(const QString& text)
{
    StatusBar->showMessage(text);
}

// Puts the leading key first and the other three after it. Keys are numbers of select-list
// columns, which also works for the union of both tables. With "11013" the leading column is 3,
// Caption, and its direction is 0, so the result is " order by 4 desc,2 asc,1 asc,5 asc".
QString TfmSaveTstruct::GetOrderByClause() const
{
    // Each key: its query column and the position of FStructureCode holding its direction.
    struct TKey {
        int column, position;
    };
    static const TKey orders[4][4] = {{{2, 0}, {1, 1}, {4, 2}, {5, 3}},
                                      {{1, 1}, {2, 0}, {4, 2}, {5, 3}},
                                      {{4, 2}, {2, 0}, {1, 1}, {5, 3}},
                                      {{5, 3}, {2, 0}, {1, 1}, {4, 2}}};
    // Text that is no number converts to 0 and is clamped to 1, so the row index stays within 0 to
    // 3.
    const int primary = std::clamp(FStructureCode.mid(4, 1).toInt(), 1, 4) - 1;
    QStringList keys;
    for (const TKey& k : orders[primary])
        keys << QString::number(k.column)
                    + (FStructureCode.mid(k.position, 1) == u"1" ? QStringLiteral(" asc") : QStringLiteral(" desc"));
    return QStringLiteral(" order by ") + keys.join(QLatin1Char(','));
}

// Replaces the whole list, so ticks and status texts are lost. The old items go only after the
// query has opened: if it raises, the list stays as it was, while FLastQuery already holds the new
// text.
void TfmSaveTstruct::LoadStructureList()
{
    QString sql;
    if (FShowTstructs)
        sql = QStringLiteral("select distinct(name), '1' as srlno, 'TStruct' as stype, caption,updatedon from tstructs");
    if (FShowIviews) {
        const QString iviews =
            QStringLiteral("select distinct(name), '2' as srlno, 'IView' as stype, caption,updatedon from iviews");
        sql = sql.isEmpty() ? iviews : sql + QStringLiteral(" union ") + iviews;
    }
    // Without the block, each new item's tick state would reach listStructuresChange while the
    // list is half filled.
    const QSignalBlocker block(listStructures);
    if (sql.isEmpty()) {
        listStructures->clear();
        FLastQuery.clear();
        return;
    }
    sql += GetOrderByClause();
    FLastQuery = sql;
    std::unique_ptr<TXDS> x(Qvpro->dbm->GetXDS(nullptr));
    x->SetBuffered(true);
    x->CDS->SetCommandText(sql);
    x->open();
    listStructures->clear();
    TClientDataSet& cds = *x->CDS;
    const TGeneralFunctions& gf = *Qvpro->dbm->gf;
    const QString dbtype = Qvpro->dbm->Connection ? Qvpro->dbm->Connection->DbType : QString();
    for (cds.First(); !cds.Eof(); cds.Next()) {
        auto* item = new QTreeWidgetItem(listStructures);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(kColCheck, Qt::Unchecked);
        item->setText(kColType, cds.Fields(2)->AsString());
        item->setText(kColName, cds.Fields(0)->AsString());
        item->setText(kColCaption, cds.Fields(3)->AsString());
        // The stamp is stored in the server's own form; the list shows it as every list shows a date.
        item->setText(kColModified, StoredDateTimeToShow(gf, dbtype, cds.Fields(4)->AsString()));
        item->setText(kColStatus, QString());
    }
    x->close();
}

void TfmSaveTstruct::chkTStructClick()
{
    FShowTstructs = chkTStruct->isChecked();
    LoadStructureList();
}

void TfmSaveTstruct::chkIviewClick()
{
    FShowIviews = chkIview->isChecked();
    LoadStructureList();
}

// The check and status columns do not sort. A click makes the column the leading key and flips its
// direction: from "11111" a first click on Caption gives "11013", Caption descending, and a second
// one gives "11113".
void TfmSaveTstruct::listStructuresColumnClick(int column)
{
    if (column < kColType || column > kColModified)
        return;
    FStructureCode[4] = QChar(u'0' + column);
    QChar& d = FStructureCode[column - 1];
    d = d == u'1' ? u'0' : u'1';
    LoadStructureList();
}

// An empty list answers false, so the box above it does not tick itself when there is nothing to
// tick.
bool TfmSaveTstruct::AllItemsChecked() const
{
    const int n = listStructures->topLevelItemCount();
    if (n == 0)
        return false;
    for (int i = 0; i < n; ++i)
        if (listStructures->topLevelItem(i)->checkState(kColCheck) != Qt::Checked)
            return false;
    return true;
}

int TfmSaveTstruct::CheckedItemCount() const
{
    int count = 0;
    for (int i = 0; i < listStructures->topLevelItemCount(); ++i)
        if (listStructures->topLevelItem(i)->checkState(kColCheck) == Qt::Checked)
            ++count;
    return count;
}

// Unticking the box unticks the items only while FResetChkListStructures is true. When
// listStructuresChange clears the box because one item was unticked, the flag is already false and
// the other ticks stay.
void TfmSaveTstruct::chkListStructuresClick()
{
    const auto tickAll = [this](Qt::CheckState state) {
        for (int i = 0; i < listStructures->topLevelItemCount(); ++i)
            listStructures->topLevelItem(i)->setCheckState(kColCheck, state);
    };
    if (chkListStructures->isChecked()) {
        tickAll(Qt::Checked);
        FResetChkListStructures = true;
    } else if (FResetChkListStructures) {
        tickAll(Qt::Unchecked);
    }
}

// Keeps the box in step with the items. With three items ticked through the box, unticking one
// clears the flag and the box, and two stay ticked. Ticking it again finds all checked and ticks
// the box, which sets the flag once more.
void TfmSaveTstruct::listStructuresChange(QTreeWidgetItem* item)
{
    if (chkListStructures->isChecked() && FResetChkListStructures && item
        && item->checkState(kColCheck) != Qt::Checked) {
        // The flag must fall before the box changes: setChecked runs chkListStructuresClick at
        // once, and a true flag there would untick all items.
        FResetChkListStructures = false;
        chkListStructures->setChecked(false);
    }
    if (!chkListStructures->isChecked() && !FResetChkListStructures)
        chkListStructures->setChecked(AllItemsChecked());
}

void TfmSaveTstruct::sbCancelClick()
{
    close();
}

void TfmSaveTstruct::StepProgress()
{
    StepProgressBar(pb, ProgressWaitMs);
}

void TfmSaveTstruct::sbsaveClick()
{
    const TGeneralFunctions& gf = *Qvpro->dbm->gf;
    // StartPath is joined without a separator, so it has to end with one.
    QDir().mkpath(gf.StartPath + QStringLiteral("Structures"));
    QDir().mkpath(gf.StartPath + QStringLiteral("Structures/") + gf.AppName);
    const int count = CheckedItemCount();
    if (count == 0) {
        if (listStructures->topLevelItemCount() == 0)
            throw EQvError(QStringLiteral("There are no structures to export."));
        throw EQvError(QStringLiteral("Select atleast one structure to export."));
    }
    // Said only once there is something to save: a refusal starts nothing.
    ShowStatusText(QStringLiteral("Saving Structure Started"));
    const int failed = SaveCheckedItems(count);
    ShowStatusText(RunEndText(failed, count, QStringLiteral("Saving Structure Completed")));
}

// The count of ticked items only sets the range of the progress bar. An exception that reaches the
// outer catch ends the run: the item it came from and the ticked ones after it keep their ticks,
// while the earlier ones are already handled and unticked.
int TfmSaveTstruct::SaveCheckedItems(int count)
{
    int failed = 0;
    pb->setMinimum(0);
    pb->setMaximum(count);
    pb->setValue(0);
    pb->setVisible(true);
    const bool dwb = chkdwb->isChecked();
    // One writer and one dependency builder serve the whole run. deps stays null when chkdwb is
    // ticked, which is why its use below sits behind !dwb.
    auto writer = std::make_unique<TstructInTable>(Qvpro);
    std::unique_ptr<TStoreDependencies> deps;
    if (dwb)
        writer->ForZIR = true;
    else
        deps = std::make_unique<TStoreDependencies>(Qvpro, false);
    const auto finish = [this] {
        FillProgressBar(pb, ProgressWaitMs);
        pb->setVisible(false);
    };
    try {
        for (int i = 0; i < listStructures->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = listStructures->topLevelItem(i);
            if (item->checkState(kColCheck) != Qt::Checked)
                continue;
            StepProgress();
            const QString type = item->text(kColType);
            const QString name = item->text(kColName);
            ShowStatusText(QStringLiteral("Saving Structure ") + type + QLatin1Char(' ') + name);
            QString outcome;
            if (LowerCase(type) == u"tstruct") {
                writer->Structwise(name);
                outcome = writer->ErrMsg;
                if (outcome.isEmpty() && !dwb) {
                    // The dependency step works on the writer's document, so it runs only after a
                    // Structwise without an error. The old rows must be deleted before the new
                    // ones go in, or the delete would take those too.
                    deps->SXML = writer->sxml;
                    deps->transid = name;
                    // A failed write of its dependency rows fails the structure, as a failed
                    // table write does.
                    try {
                        deps->DeleteRelationData(name);
                        deps->StoreDependencies();
                    } catch (const EQvError& e) {
                        // Only an EQvError becomes the item's status; an exception of another kind
                        // ends the run.
                        outcome = e.Message();
                    }
                    deps->ClearValues();
                }
            } else {
                const IXMLDocument doc = Qvpro->GetStructure(QStringLiteral("iviews"), name, QString(), QString());
                // An iview without a document stops the whole run, whereas an unset IviewWriter
                // only marks the iview as failed and the next item follows.
                if (!doc)
                    throw EQvError(QStringLiteral("The iview ") + name + QStringLiteral(" cannot be read"));
                outcome = IviewWriter ? IviewWriter(doc->DocumentElement(), dwb)
                                      : QStringLiteral("The iview writer is not available: iviews are not written");
            }
            item->setText(kColStatus, outcome.isEmpty() ? QStringLiteral("Saved") : outcome);
            if (!outcome.isEmpty())
                ++failed;
            // Unticked whether it was saved or failed, so a second Save does not repeat it. The
            // change reaches listStructuresChange, which clears a box ticked for the whole list
            // and leaves the remaining ticks alone.
            item->setCheckState(kColCheck, Qt::Unchecked);
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return failed;
}
