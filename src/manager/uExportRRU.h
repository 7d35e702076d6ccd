#pragma once
// The form "Export Responsibilites, Roles & Users": lists the responsibilities, roles and users
// of the signed-in application, and writes one transfer file per ticked object (a data packet of
// its rows, optionally with a compressed "c__" copy) into the folder Export under a chosen
// folder, or into ExporttoSites under it and from there by FTP into one folder per site of
// qvsites.
//
// The working directory is never changed: every file goes by its absolute path. A failed upload
// of a file or a site does not stop the others; the run then ends with an error naming them.

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class TCheckList;
class TDirectoryListBox;
class TDriveComboBox;
class TFtpStore;
class TQvProvider;
class TXDS;

class TfmExportRRU : public QDialog {
public:
    explicit TfmExportRRU(QWidget* parent = nullptr);
    ~TfmExportRRU() override;

    // The definition store of the session; set before the form is shown.
    TQvProvider* Qvpro = nullptr;
    // The pause of a progress step, in milliseconds.
    int ProgressWaitMs = 50;

    // ---- Handlers (public for the tests) ---------------------------------------------------------
    void FormShow();
    void btnExportClick();
    void FillResponsibilities();
    void FillRoles();
    void FillUsers();
    void FillSites();
    void ReadFTPDetails();
    void SiteHeaderClick(int column);
    void NameHeaderClick(int list);
    // Entering the site page: the FTP details, then the site list sorted by name.
    void EnterSitesPage();

    QString SiteCode() const { return FSiteCode; }
    QString Status() const;
    // The FTP client of the form (for the tests).
    TFtpStore& Ftp() { return *ftp; }

protected:
    void showEvent(class QShowEvent* e) override;

private:
    void BuildForm();
    void ShowStatus(const QString& text);
    void StepProgress();
    void Export();
    void ExportToFolder(int count, const QString& targetFolder);
    void ExportToSites(int count);
    void ExportResponsibility(const QString& target, const QString& name);
    void ExportRole(const QString& target, const QString& name);
    void ExportRoleWithAResp(const QString& target, const QString& name);
    void ExportUserWithARespRole(const QString& target, const QString& name);
    void ExportUser(const QString& target, const QString& name);
    // The rows of "select ... where lower(column) = :param" for the name, on a fresh buffered
    // dataset; failures traced as "Loading from <table>.Error-" and raised.
    std::unique_ptr<TXDS> Select(const QString& sql, const QString& param, const QString& name, const QString& table);
    void SaveExportFile(TXDS& ds, const QString& target, const QString& name, const QString& ext);
    void FillList(TCheckList& list, const QString& sql, const QString& column, const QString& what);
    // The upload of the files to one site; every failure is added to failures.
    void UploadFiles(const QStringList& files, const QString& siteno, QStringList& failures);
    bool ConnectToFTP(const QString& siteno);
    void DisconnectFTP();
    QString PingFile() const;

public:
    // ---- Controls -----------------------------------------------------------------------------
    QTabWidget* pcRRU = nullptr;
    QTreeWidget* lvResponsibilities = nullptr;
    QTreeWidget* lvRoles = nullptr;
    QTreeWidget* lvUsers = nullptr;
    QCheckBox* chkAllResponsibilities = nullptr;
    QCheckBox* chkAllRoles = nullptr;
    QCheckBox* chkAllUsers = nullptr;
    QCheckBox* chkExpAResp = nullptr;
    QCheckBox* chkExpARespRole = nullptr;
    QTabWidget* pcExport = nullptr;
    QLineEdit* edFolderName = nullptr;
    TDriveComboBox* cbDrive = nullptr;
    TDirectoryListBox* dlbFolder = nullptr;
    QCheckBox* chkCompress = nullptr;
    QTreeWidget* lvSites = nullptr;
    QCheckBox* chkAllSites = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnCancel = nullptr;
    QLabel* StatusBar1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;

private:
    std::unique_ptr<TCheckList> FResponsibilities, FRoles, FUsers, FSites;
    QString FResponsibilityCode = QStringLiteral("1"), FRoleCode = QStringLiteral("1"), FUserCode = QStringLiteral("1");
    QString FSiteCode = QStringLiteral("111");
    bool FChkExpAResp = true, FChkExpARespRole = true;
    bool FExptoSites = false;
    QStringList FExporttoSitesFiles;
    std::unique_ptr<TFtpStore> ftp;
    QString Slash;
    bool FirstTime = true;
    QString ErrMsg;
};
