#pragma once
// Controls of the transfer forms: a list view of checkable rows with a select-all box over its check-box column, a folder list, a
// drive picker of the mounted volumes. The forms' progress steps and error guard come with them.

#include "FormSteps.h"

#include <QComboBox>
#include <QListWidget>
#include <QString>
#include <QStringList>

class QCheckBox;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// A report-style list view with check boxes: column 0 is the narrow check-box column without
// caption, the further columns carry the names. The select-all box and the list follow each
// other as the forms' lists do: checking the box checks every item and sets the reset flag,
// unchecking it while the flag is set unchecks them all; an item unchecked while the box is set
// clears the flag and the box, and the box is set again once every item is checked.
class TCheckList {
public:
    TCheckList(QTreeWidget* list, QCheckBox* all);
    QTreeWidget* List() const { return FList; }
    QCheckBox* All() const { return FAll; }
    bool Reset() const { return FReset; }

    void Clear();
    // Clears the select-all box (and its reset flag) without touching the rows: after a reload
    // every row is new and unticked, so a box still ticked would stand for rows that are not.
    void ResetAll();
    // One item: an empty caption and the texts as its sub-items.
    QTreeWidgetItem* AddItem(const QStringList& subItems);
    int Count() const;
    int CheckedCount() const;
    // The first sub-item of every item, or of the checked ones.
    QStringList Names(bool checkedOnly) const;
    QStringList SubItems(int column, bool checkedOnly) const;
    void SetChecked(int index, bool checked);
    bool Checked(int index) const;

private:
    void AllClicked();
    void ItemChanged(QTreeWidgetItem* item);
    QTreeWidget* FList;
    QCheckBox* FAll;
    bool FReset = false;
    bool FSetting = false;
};

// The folder list: the folders below the current one (and ".." above it); a double click or
// Enter moves into the folder. OnChange follows every move.
class TDirectoryListBox : public QListWidget {
public:
    explicit TDirectoryListBox(QWidget* parent = nullptr);
    QString Directory() const { return FDirectory; }
    void SetDirectory(const QString& path);
    std::function<void()> OnChange;

private:
    void Enter(QListWidgetItem* item);
    QString FDirectory;
};

// The drive picker: the root folders of the mounted volumes.
class TDriveComboBox : public QComboBox {
public:
    explicit TDriveComboBox(QWidget* parent = nullptr);
    // The volume that holds path becomes the current entry.
    void SetDriveOf(const QString& path);
    QString Drive() const { return currentText(); }
};

// The list view of a TCheckList: report style, multiple selection, the check-box column (26
// pixels, no caption) and one column per caption; headers can be clicked.
QTreeWidget* NewCheckListView(QWidget* parent, const char* name, const QStringList& captions);
// A select-all box without caption over the header of the list's check-box column.
QCheckBox* NewSelectAllBox(QTreeWidget* list, const char* name);
