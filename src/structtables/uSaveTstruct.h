#pragma once
// The form "Save Structures" of the "Resave components" command: lists the application's
// structures and iviews, and writes each ticked one again into its relational tables (a structure
// through TstructInTable and then its relation rows through TStoreDependencies, an iview through
// the iview writer the window binds), showing "Saved" or the error as the item's status.

#include "XmlDoc.h"

#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QFrame;
class QProgressBar;
class QStatusBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TQvProvider;

// The window's loader of the application variables.
using TLoadAppVars = std::function<void(TQvProvider*)>;
// Writes one iview (its document element) into the iview tables, or with forZIR into the
// designer tables; answers the writer's ErrorMsg, empty on success.
using TIviewWriter = std::function<QString(const TXMLNode& enode, bool forZIR)>;

class TfmSaveTstruct : public QDialog {
public:
    explicit TfmSaveTstruct(QWidget* parent = nullptr);
    ~TfmSaveTstruct() override;

    TQvProvider* Qvpro = nullptr; // set before the form is shown; not owned
    TLoadAppVars LoadAppVars;
    // Unset, an iview's status says that iviews are not written.
    TIviewWriter IviewWriter;
    // The pause of a progress step, in milliseconds.
    int ProgressWaitMs = 50;

    // ---- Handlers (public for the tests) ---------------------------------------------------------
    void FormShow();
    void chkTStructClick();
    void chkIviewClick();
    void chkListStructuresClick();
    void listStructuresChange(QTreeWidgetItem* item);
    void listStructuresColumnClick(int column);
    void sbsaveClick();
    void sbCancelClick();

    // The list query's ORDER BY text for the sort state.
    QString GetOrderByClause() const;
    QString StructureCode() const { return FStructureCode; }
    // The status bar's text.
    QString StatusText() const;
    // The text of the last list query, "" when none ran.
    QString LastListQuery() const { return FLastQuery; }

    // The controls, named as the design names them.
    QTreeWidget* listStructures = nullptr;
    QCheckBox* chkListStructures = nullptr;
    QFrame* pnlCheckBox = nullptr;
    QCheckBox* chkTStruct = nullptr;
    QCheckBox* chkIview = nullptr;
    QCheckBox* chkdwb = nullptr;
    QToolButton* sbsave = nullptr;
    QToolButton* sbCancel = nullptr;
    QStatusBar* StatusBar = nullptr;
    QProgressBar* pb = nullptr;

protected:
    void showEvent(class QShowEvent* e) override;

private:
    void LoadStructureList();
    // Saves the checked items, each with its outcome in its status column; answers how many failed.
    int SaveCheckedItems(int count);
    void StepProgress();
    bool AllItemsChecked() const;
    int CheckedItemCount() const;
    void ShowStatusText(const QString& text);

    bool FResetChkListStructures = false;
    QString FStructureCode = QStringLiteral("11111");
    // The list filters, kept apart from the sort directions.
    bool FShowTstructs = true, FShowIviews = true;
    QString FLastQuery;
};
