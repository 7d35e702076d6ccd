/*
 * Builds a tree list with check boxes and a "select all" box over its header, and supplies a
 * directory list and a drive selector for browsing folders. TCheckList keeps the rows and the
 * header box in step in both directions: a click on the box changes the rows, and changes to rows
 * update the box. FSetting mutes the row handler while the code itself changes rows, and FReset
 * remembers that all rows were checked, so that clearing the box may uncheck them. The directory
 * and drive controls share no state with each other.
 */
#include "CheckListControls.h"

#include "Errors.h"
#include "UserInterface.h"

#include <QApplication>
#include <QHeaderView>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QProgressBar>
#include <QStorageInfo>
#include <QThread>
#include <QTreeWidget>

QTreeWidget* NewCheckListView(QWidget* parent, const char* name, const QStringList& captions)
{
    auto* lv = new QTreeWidget(parent);
    lv->setObjectName(QLatin1String(name));
    lv->setRootIsDecorated(false);
    lv->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Column 0 holds only the check box, so two captions make three columns and the first caption
    // heads column 1.
    lv->setColumnCount(int(captions.size()) + 1);
    lv->setHeaderLabels(QStringList{QString()} + captions);
    lv->header()->setSectionsClickable(true);
    lv->header()->setStretchLastSection(true);
    lv->setColumnWidth(0, 26);
    return lv;
}

QCheckBox* NewSelectAllBox(QTreeWidget* list, const char* name)
{
    // Parented to the list rather than its viewport, so it does not scroll with the rows. From x 6
    // and 16 wide it ends at 22, inside the 26 pixel first column, and raise() puts it above the
    // header.
    auto* box = new QCheckBox(list);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(6, 3, 16, 16);
    box->raise();
    return box;
}

// ---- TCheckList --------------------------------------------------------------------------------

TCheckList::TCheckList(QTreeWidget* list, QCheckBox* all) : FList(list), FAll(all)
{
    // The lambdas capture this object, so it has to stay alive and at the same address while the
    // list and box can emit signals.
    QObject::connect(FAll, &QCheckBox::clicked, FList, [this] { AllClicked(); });
    QObject::connect(FList, &QTreeWidget::itemChanged, FList, [this](QTreeWidgetItem* item, int column) {
        if (column == 0)
            ItemChanged(item);
    });
}

void TCheckList::Clear()
{
    // Only the rows go; the header box and FReset keep their state until ResetAll is called.
    FSetting = true;
    FList->clear();
    FSetting = false;
}

void TCheckList::ResetAll()
{
    FAll->setChecked(false);
    FReset = false;
}

QTreeWidgetItem* TCheckList::AddItem(const QStringList& subItems)
{
    // Setting the check state of a row already in the list emits itemChanged; without the guard
    // ItemChanged would take this for a user unchecking a row.
    FSetting = true;
    auto* item = new QTreeWidgetItem(FList);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    // Sub-item 0 goes into column 1, past the check box, which is why Names reads column 1.
    for (int i = 0; i < subItems.size(); ++i)
        item->setText(i + 1, subItems[i]);
    FSetting = false;
    return item;
}

int TCheckList::Count() const
{
    return FList->topLevelItemCount();
}

bool TCheckList::Checked(int index) const
{
    // `index` must lie in 0..Count()-1: topLevelItem gives null outside that range.
    return FList->topLevelItem(index)->checkState(0) == Qt::Checked;
}

void TCheckList::SetChecked(int index, bool checked)
{
    // Unless FSetting is on, this reaches ItemChanged just as a click does, so checking the last
    // open row also checks the header box.
    FList->topLevelItem(index)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

int TCheckList::CheckedCount() const
{
    int n = 0;
    for (int i = 0; i < Count(); ++i)
        n += Checked(i) ? 1 : 0;
    return n;
}

QStringList TCheckList::SubItems(int column, bool checkedOnly) const
{
    QStringList out;
    for (int i = 0; i < Count(); ++i)
        if (!checkedOnly || Checked(i))
            out << FList->topLevelItem(i)->text(column);
    return out;
}

QStringList TCheckList::Names(bool checkedOnly) const
{
    return SubItems(1, checkedOnly);
}

void TCheckList::AllClicked()
{
    // Checking the box checks the rows and arms FReset; clearing it unchecks them only while
    // FReset is set.
    if (FAll->isChecked()) {
        FSetting = true;
        for (int i = 0; i < Count(); ++i)
            SetChecked(i, true);
        FSetting = false;
        FReset = true;
    } else if (FReset) {
        FSetting = true;
        for (int i = 0; i < Count(); ++i)
            SetChecked(i, false);
        FSetting = false;
        FReset = false;
    }
}

void TCheckList::ItemChanged(QTreeWidgetItem* item)
{
    if (FSetting)
        return;
    // FReset is dropped first, so the box goes off while the other rows keep their checks. With
    // three rows checked, unchecking one leaves two.
    if (FAll->isChecked() && FReset && item->checkState(0) != Qt::Checked) {
        FReset = false;
        FAll->setChecked(false);
    }
    if (!FAll->isChecked() && !FReset && Count() > 0 && CheckedCount() == Count()) {
        // setChecked does not emit clicked, so AllClicked is called directly to set FReset; a
        // later click on the box can then uncheck all rows.
        FAll->setChecked(true);
        AllClicked();
    }
}

// ---- TDirectoryListBox ---------------------------------------------------------------------------

TDirectoryListBox::TDirectoryListBox(QWidget* parent) : QListWidget(parent)
{
    connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { Enter(item); });
}

void TDirectoryListBox::SetDirectory(const QString& path)
{
    // cleanPath resolves "..", so entering it from /a/b gives /a/b/.. and then /a.
    const QString dir = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const bool changed = dir != FDirectory;
    FDirectory = dir;
    clear();
    QDir d(dir);
    if (!d.isRoot())
        addItem(QStringLiteral(".."));
    for (const QString& name : d.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        addItem(name);
    // Runs last, when FDirectory and the rows are already new. Setting the same directory again
    // refreshes the list without calling OnChange.
    if (changed && OnChange)
        OnChange();
}

void TDirectoryListBox::Enter(QListWidgetItem* item)
{
    if (!item)
        return;
    // The path is built before SetDirectory runs, because its clear() deletes `item`.
    SetDirectory(QDir(FDirectory).filePath(item->text()));
}

// ---- TDriveComboBox ------------------------------------------------------------------------------

TDriveComboBox::TDriveComboBox(QWidget* parent) : QComboBox(parent)
{
    QStringList roots;
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes())
        if (v.isValid() && v.isReady() && !roots.contains(v.rootPath()))
            roots << v.rootPath();
    roots.sort();
    addItems(roots);
}

void TDriveComboBox::SetDriveOf(const QString& path)
{
    const QString root = QStorageInfo(path).rootPath();
    int i = findText(root);
    // A root not listed at construction, such as a volume mounted later, is appended and selected.
    // An empty root is not added; `i` stays -1 and nothing is selected.
    if (i < 0 && !root.isEmpty()) {
        addItem(root);
        i = count() - 1;
    }
    // Keeps setCurrentIndex from emitting signals, so following a path does not look like the user
    // picking a drive.
    const QSignalBlocker block(this);
    setCurrentIndex(i);
}
