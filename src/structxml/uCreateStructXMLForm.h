#pragma once
// The dialog "Create structure xml": lists the structures the designer describes and the
// application's iviews, and rebuilds each checked one (a tstruct through TCreateStructure, an
// iview through TCreateIviewStructure), showing "Saved" or the error as the item's status.
// Also the Qt form of the Tasks popup menu (TTaskMenu over a QMenu).

#include "uTasks.h"

#include <QDialog>
#include <QIcon>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QMenu;
class QProgressBar;
class QStatusBar;
class QToolButton;
class QTreeWidget;
class TCheckList;
class TQvProvider;

using TLoadAppVars = std::function<void(TQvProvider*)>;

class TfmCreateStructXMLForm : public QDialog {
public:
    explicit TfmCreateStructXMLForm(QWidget* parent = nullptr);
    ~TfmCreateStructXMLForm() override;

    TQvProvider* Qvpro = nullptr; // set before the form is shown; not owned
    TLoadAppVars LoadAppVars;
    // The pause of a progress step, in milliseconds.
    int ProgressWaitMs = 50;

    // ---- Handlers (public for the tests) ---------------------------------------------------------
    void FormShow();
    void chkTStructClick();
    void chkIviewClick();
    void listStructuresColumnClick(int column);
    void sbsaveClick();
    void sbCancelClick();

    QString OrderByClause() const;
    QString StatusText() const;
    QString LastListQuery() const { return FLastQuery; }

    QTreeWidget* listStructures = nullptr;
    QCheckBox* chkListStructures = nullptr;
    QCheckBox* chkTStruct = nullptr;
    QCheckBox* chkIview = nullptr;
    QToolButton* sbsave = nullptr;
    QToolButton* sbCancel = nullptr;
    QStatusBar* StatusBar = nullptr;
    QProgressBar* pb = nullptr;

protected:
    void showEvent(class QShowEvent* e) override;

private:
    void FillStructureList();
    void SetStatusText(const QString& text);
    void StepProgress();
    // The number of items that failed.
    int CreateSelected();
    QString CreateTStruct(const QString& transid);
    QString CreateIview(const QString& name);
    IXMLDocument StoredDocument(const QString& type, const QString& name) const;

    std::unique_ptr<TCheckList> FList;
    int SelectedCount = 0;
    int SelTstructCnt = 0, SelIviewCnt = 0;
    // The list state: the two show flags, the directions of Type, Transid and Caption (true is
    // ascending) and the sort column (1 Type, 2 Transid, 3 Caption).
    bool FShowTstructs = true, FShowIviews = true;
    bool FAscending[3] = {true, true, true};
    int FSortColumn = 1;
    QString FLastQuery;
};

// A Tasks popup made on a QMenu: each item is a QAction, added to the menu by Add. Its image list
// (SetImages) is a QList<QIcon>: an added item shows the icon at its image index.
using TTaskImages = QList<QIcon>;
class TQMenuTasks : public TTaskMenu {
public:
    explicit TQMenuTasks(QMenu* menu);
    ~TQMenuTasks() override;
    int Count() const override;
    TTaskMenuItem* Items(int index) const override;
    TTaskMenuItem* NewItem(const QString& name) override;
    void Add(TTaskMenuItem* item) override;
    void SetImages(void* images) override;
    QMenu* Menu() const { return FMenu; }

private:
    QMenu* FMenu;
    std::vector<std::unique_ptr<TTaskMenuItem>> FMade;
    std::vector<TTaskMenuItem*> FAdded;
    const TTaskImages* FImages = nullptr;
    void ShowImage(TTaskMenuItem* item) const;
};
