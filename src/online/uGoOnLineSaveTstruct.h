#pragma once
// The go-online window "Save Structures": the signed-in application's structures and iviews in
// a check list; each checked one is converted into designer records of the definition
// application by the structure converter in designer mode, and its outcome is kept as one row
// of QvOnLineStatus per (type, name) in the definition database. When that table is missing or
// empty the window converts everything on its own as soon as it is shown, behind a progress
// view. Escape asks "Do you want to cancel the process ?"; Yes stops the run after the item in
// hand.
//
// The validation panel lists what was converted (with its last validation) and validates the
// checked definitions again, keeping one row of QvOnlineValidation per (type, name). Both lists
// share the kind filter, text search (the find button, F3 for the next), sorting by a column
// header, select-all and the error viewer: a click on an "Error" status shows the stored error
// text.

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include "Format.h"

#include <functional>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QToolButton;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;
class TCheckList;
class TQvProvider;
class TStringList;
class TXDS;
class TstructInTable;

// The progress view of the automatic conversion: a borderless panel centred on the screen.
class TProgressBarView : public QWidget {
public:
    explicit TProgressBarView(QWidget* parent = nullptr);
    QLabel* PrgrssLbl = nullptr;
    QProgressBar* PrgrssBar = nullptr;
    QLabel* BottomLbl = nullptr;
};

// The error viewer: the stored error text of one definition in a memo.
class TfmGoOnLineValErrorForm : public QDialog {
public:
    explicit TfmGoOnLineValErrorForm(QWidget* parent = nullptr);
    QPlainTextEdit* memError = nullptr;
};

class TfmGoOnLineSaveTstruct : public QDialog {
public:
    explicit TfmGoOnLineSaveTstruct(QWidget* parent = nullptr);
    ~TfmGoOnLineSaveTstruct() override;

    TQvProvider* Qvpro = nullptr;    // the signed-in application; not owned
    TQvProvider* defQvpro = nullptr; // the definition application; not owned
    std::function<void(TQvProvider*)> LoadAppVars;
    // The pause of a progress step, in milliseconds.
    int ProgressWaitMs = 50;

    // ---- Handlers (public for the tests) ---------------------------------------------------------
    void FormShow();
    void sbsaveClick();
    void sbCancelClick();
    void rbConvertClick();
    void rbShowAllClick();
    void rbShowErrorClick();
    void rbShowToBeMovedClick();
    void chkTStructClick();
    void chkIviewClick();
    void rbValidationClick();
    void rbValShowAllClick();
    void rbValShowErrorClick();
    void rbShowToBeValidatedClick();
    void chkValTstructClick();
    void chkValIviewClick();
    void sbValidationClick();
    void sbSearchClick();
    void sbValSearchClick();
    void btnEdSearchRightButtonClick();
    void btnEdValSearchRightButtonClick();
    // column: 0 the check-box column, 1 Type ... 6 Status.
    void listStructuresColumnClick(int column);
    void listValStructuresColumnClick(int column);
    void listStructuresKeyUp(int key);
    void listValStructuresKeyUp(int key);
    // pos: in the list's viewport.
    void listStructuresMouseUp(const QPoint& pos);
    void listValStructuresMouseUp(const QPoint& pos);
    void listValStructuresMouseMove(const QPoint& pos);
    void ShowErrorDetails(const QString& type, const QString& name, const QString& table);
    // The Escape confirmation; answers whether the run is now to stop.
    bool AskCancel();
    void FormClose();
    void CheckOnLineStatusTable();
    bool IsStatusTableEmpty();

    QString StatusText() const;
    bool AutoConversion() const { return bAutoConversion; }
    bool Aborted() const { return IsOnlineProcessAborted; }
    // Called before each item of a run (after the pending messages): lets a test press Escape.
    std::function<void(int index)> BeforeItem;
    // How the error viewer is shown modally (exec() by default).
    std::function<void(TfmGoOnLineValErrorForm&)> ShowModalForm;
    QString StructureCode() const { return FStructureCode; }
    // The arrow of a list's column header: 0 none, 1 up, 2 down.
    int GetSortArrow(QTreeWidget* list, int column) const;

    // The controls, named as the design names them.
    QGroupBox* gbOptions = nullptr;
    QRadioButton* rbConvert = nullptr;
    QRadioButton* rbValidation = nullptr;
    QWidget* pnlConvertion = nullptr;
    QWidget* pnlValidation = nullptr;
    QRadioButton* rbShowAll = nullptr;
    QRadioButton* rbShowError = nullptr;
    QRadioButton* rbShowToBeMoved = nullptr;
    QLineEdit* btnEdSearch = nullptr;
    QToolButton* sbSearch = nullptr;
    QTreeWidget* listStructures = nullptr;
    QCheckBox* chkListStructures = nullptr;
    QCheckBox* chkTStruct = nullptr;
    QCheckBox* chkIview = nullptr;
    QCheckBox* chkdwb = nullptr;
    QCheckBox* chkwidgettocard = nullptr;
    QCheckBox* chkVariables = nullptr;
    QCheckBox* chkPages = nullptr;
    QCheckBox* chkCustomDatatype = nullptr;
    QPushButton* sbsave = nullptr;
    QPushButton* sbCancel = nullptr;
    QRadioButton* rbValShowAll = nullptr;
    QRadioButton* rbValShowError = nullptr;
    QRadioButton* rbShowToBeValidated = nullptr;
    QLineEdit* btnEdValSearch = nullptr;
    QToolButton* sbValSearch = nullptr;
    QTreeWidget* listValStructures = nullptr;
    QCheckBox* chkListValStructures = nullptr;
    QCheckBox* chkValTstruct = nullptr;
    QCheckBox* chkValIview = nullptr;
    QPushButton* sbValidation = nullptr;
    QPushButton* sbValCancel = nullptr;
    QStatusBar* StatusBar = nullptr;
    QProgressBar* pb = nullptr;
    std::unique_ptr<TProgressBarView> pbar;

protected:
    void showEvent(class QShowEvent* e) override;
    void closeEvent(class QCloseEvent* e) override;
    bool eventFilter(QObject* watched, class QEvent* e) override;

private:
    void BuildValidationPanel();
    void ShowAllStructures(const QString& code);
    void ShowErrorStructures(const QString& code);
    void ShowStructuresToBeMoved(const QString& code);
    void OpenStructureSets();
    void FillAllStructures(TXDS& status, TXDS& app);
    void FillToBeMoved(TXDS& status, TXDS& app);
    void FillFromDataSet(TQvProvider* provider, TXDS& ds);
    QString FormatListDate(TQvProvider* provider, const QString& text) const;
    // A date and time as the lists show it (the session's format record), and read back.
    static QString SessionDateText(TQvProvider* provider, TDateTime t);
    static bool ReadSessionDateText(TQvProvider* provider, const QString& text, TDateTime& t);
    void ReloadConversionList();
    void ReloadValidationList();
    static bool AllItemsChecked(QTreeWidget* list);
    void FindInList(bool fromCurrent);
    void FindInValList(bool fromCurrent);
    void Find(QTreeWidget* list, const QString& text, bool fromCurrent);
    void SortListByColumn(QTreeWidget* list, int column, bool ascending);
    void ColumnClick(QTreeWidget* list, int column);
    int CompareListItems(QTreeWidgetItem* a, QTreeWidgetItem* b) const;
    static int CompareDateTexts(const QString& a, const QString& b);
    void SetSortArrow(QTreeWidget* list, int column, int arrow);
    void StatusCellClick(QTreeWidget* list, const QPoint& pos, const QString& table);
    bool IsErrorStatusCell(QTreeWidget* list, const QPoint& pos, QTreeWidgetItem** item) const;
    void ShowValidationList();
    void LoadValidationList();
    void LoadValidationErrors();
    void LoadToBeValidated();
    void LoadValidationQuery(const QString& extra);
    void FillValidationList();
    void ValidateSelected(int count);
    void SaveValidationStatus(QTreeWidgetItem* item, const QString& errText);
    void ConvertSelected(int count);
    // The controls that read a list again, sort it or start another run: off while a run walks
    // the list (its pending messages could otherwise free the item in hand), on again after.
    void EnableListControls(bool on);
    void SaveOnlineStatus(QTreeWidgetItem* item, const QString& errText);
    // A structure's row in a status table, found by its type and name: the list's type, name and
    // caption, what Columns submits (given the server's time, which the list shows in column 5),
    // the status of column 6 and the error text where there is one.
    void SaveStructureStatus(QTreeWidgetItem* item, const QString& table, const QString& errText,
                             const std::function<void(const QString& now)>& columns);
    void ShowStatusText(const QString& text);
    void StepProgress();
    void Log(const QString& text) const;

    std::unique_ptr<TCheckList> checks, valChecks;
    std::unique_ptr<TStringList> ItemHeaderList, DefHeaderList;
    std::unique_ptr<TXDS> cxds, sxds;
    std::unique_ptr<TXDS> AppTstructXDS, AppIviewXDS, DefTStructXDS, DefIviewXDS, OnValidXDS;
    // The system default locale's settings with the application's date and time formats.
    TFormatSettings fstring;
    // Sorting: the list and column sorted last, the direction, and each list's header arrows.
    QTreeWidget* FSortList = nullptr;
    int FSortSpecification = -1;
    bool FSortAscending = true;
    bool FSortByDate = false;
    int FArrows[2][7] = {};
    QRect listValStructuresMouseMoveTrackingRect;
    QString FStructureCode = QStringLiteral("111111");
    QString sCurStructure;
    bool bAutoConversion = false;
    bool IsOnlineProcessAborted = false;
    bool bStructConverted = false;
    bool FShown = false;
    bool FRunning = false;
    // The items the last run converted and how many of them failed, and the text it ended with.
    int FRunItems = 0;
    int FRunFailed = 0;
    QString FRunEnd;
};
