#pragma once
// The wizard "Import Responsibilites, Roles & Users": step 1 picks the folder Export that the
// export wrote; step 2 lists the responsibilities, roles and users whose transfer files lie there
// (compressed "c__" copies unpacked first), lets the administrator tick them and imports them
// into the signed-in application through TImportRRUDef, writing the run journal importrru.txt
// in the program's folder.

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QCheckBox;
class QFile;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class TCheckList;
class TDirectoryListBox;
class TDriveComboBox;
class TImportRRUDef;
class TQvProvider;
class TStringList;

class TfmImportRRU : public QDialog {
public:
    explicit TfmImportRRU(QWidget* parent = nullptr);
    ~TfmImportRRU() override;

    // The definition store of the session; set before the form is shown.
    TQvProvider* Qvpro = nullptr;
    // The pause of a progress step, in milliseconds.
    int ProgressWaitMs = 50;
    // How the message window is shown modally with a missing-items report (exec() by default).
    std::function<void(QDialog&)> ShowModalForm;

    // ---- Handlers (public for the tests) ---------------------------------------------------------
    void FormShow();
    void FormDestroy();
    void btnNextClick();
    void btnBackClick();
    void btnImportClick();
    QString Status() const;
    // The run journal, in the program's folder.
    QString JournalFile() const;
    const QStringList& FilesToImport() const { return FFilestoImport; }

protected:
    void showEvent(class QShowEvent* e) override;

private:
    void BuildForm();
    void ShowStatus(const QString& text);
    void StepProgress();
    void Import();
    void ShowReport(const QString& caption, const QString& fileName);
    void DriveChange();

public:
    // ---- Controls -----------------------------------------------------------------------------
    QGroupBox* gbFolder = nullptr;
    QLineEdit* edPath = nullptr;
    TDirectoryListBox* dlbFolder = nullptr;
    TDriveComboBox* cbDrive = nullptr;
    QTabWidget* pcRRU = nullptr;
    QTreeWidget* lvResponsibilities = nullptr;
    QTreeWidget* lvRoles = nullptr;
    QTreeWidget* lvUsers = nullptr;
    QCheckBox* chkAllResponsibilities = nullptr;
    QCheckBox* chkAllRoles = nullptr;
    QCheckBox* chkAllUsers = nullptr;
    QCheckBox* chkImpAResp = nullptr;
    QCheckBox* chkImpARespRole = nullptr;
    QPushButton* btnBack = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnImport = nullptr;
    QPushButton* btnCancel = nullptr;
    QLabel* StatusBar1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;

private:
    std::unique_ptr<TCheckList> FResponsibilities, FRoles, FUsers;
    // The folder the hidden file list is bound to.
    QString FFileListDir;
    QStringList FFilestoImport;
    std::unique_ptr<TStringList> SelectedResponsibility, SelectedRole, SelectedUser;
    std::unique_ptr<QFile> f1;
    std::unique_ptr<TImportRRUDef> FImportRRUDef;
    bool FChkImpAResp = true, FChkImpARespRole = true;
    int RspCnt = 0, RolCnt = 0, UsrCnt = 0;
};
