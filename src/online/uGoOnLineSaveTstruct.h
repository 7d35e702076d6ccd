#pragma once
// The go-online window "Save Structures": the signed-in application's structures and iviews in
// a check list; each checked one is converted into designer records of the definition
// application by the structure converter in designer mode, and its outcome is kept as one row
// of QvOnLineStatus per (type, name) in the definition database. When that table is missing or
// empty the window converts everything on its own as soon as it is shown, behind a progress
// view. Escape asks "Do you want to cancel the process ?"; Yes stops the run after the item in
// hand.

#include <QDialog>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;
class TCheckList;
class TQvProvider;
class TStringList;
class TXDS;

// The progress view of the automatic conversion: a borderless panel centred on the screen.
class TProgressBarView : public QWidget {
public:
    explicit TProgressBarView(QWidget* parent = nullptr);
    QLabel* PrgrssLbl = nullptr;
    QProgressBar* PrgrssBar = nullptr;
    QLabel* BottomLbl = nullptr;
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
    void chkTStructClick();
    void chkIviewClick();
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

    // The controls, named as the design names them.
    QGroupBox* gbOptions = nullptr;
    QRadioButton* rbConvert = nullptr;
    QRadioButton* rbValidation = nullptr;
    QWidget* pnlConvertion = nullptr;
    QWidget* pnlValidation = nullptr;
    QRadioButton* rbShowAll = nullptr;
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
    QStatusBar* StatusBar = nullptr;
    QProgressBar* pb = nullptr;
    std::unique_ptr<TProgressBarView> pbar;

protected:
    void showEvent(class QShowEvent* e) override;
    void closeEvent(class QCloseEvent* e) override;
    bool eventFilter(QObject* watched, class QEvent* e) override;

private:
    void ShowAllStructures(const QString& code);
    void ConvertSelected(int count);
    void SaveOnlineStatus(QTreeWidgetItem* item, const QString& errText);
    void ShowStatusText(const QString& text);
    void StepProgress();
    void Log(const QString& text) const;

    std::unique_ptr<TCheckList> checks;
    std::unique_ptr<TStringList> ItemHeaderList, DefHeaderList;
    std::unique_ptr<TXDS> cxds, sxds;
    QString FStructureCode = QStringLiteral("111111");
    QString sCurStructure;
    bool bAutoConversion = false;
    bool IsOnlineProcessAborted = false;
    bool bStructConverted = false;
    bool FShown = false;
    bool FRunning = false;
};
