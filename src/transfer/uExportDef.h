#pragma once
// The form "Export Structure Changes": lists the application's structures, iviews and pages
// (all, or those changed on or after a date), and writes one definition transfer file per
// object and companion (list view, print and PDF formats, report templates, menu page, layout
// tables) into the folder Export under a chosen folder, or into ExporttoSites under it and from
// there by FTP into the folder of every ticked site of qvsites.
//
// The working directory is never changed: every file goes by its absolute path, the ping file
// of a sites export lies in the chosen folder. A run stops at its first failure; the files
// written before it stay.

#include "uReportTemplates.h"

#include <QDialog>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTreeWidget;
class TCheckList;
class TDirectoryListBox;
class TDriveComboBox;
class TExportStructObj;
class TFtpStore;
class TQvProvider;
class TXMLDocument;

class TfmExportDef : public QDialog {
public:
    explicit TfmExportDef(QWidget* parent = nullptr);
    ~TfmExportDef() override;

    // The definition store of the session; set before the form is shown.
    TQvProvider* Qvpro = nullptr;
    // The table data writer, made when the form is shown.
    std::unique_ptr<TExportStructObj> FrmExportStructObj;
    // The pause of a progress step, in milliseconds.
    int ProgressWaitMs = 50;
    // How a report template is read (the report subsystem's reader once a host binds it).
    TReadFastReport ReadFastReport = ReadFastReportDefault;

    // ---- Handlers (public for the tests) ---------------------------------------------------------
    void FormShow();
    void FormClose();
    void sbExportClick();
    void rbShowAllClick();
    void rbShowSpecifiedClick();
    void ExportFromDTPickerChange();
    void chkShowTstructsClick();
    void chkShowIviewsClick();
    void chkShowPagesClick();
    // column: 1 Type, 2 Transid, 3 Caption, 4 ModifiedOn (0, the check-box column, does not sort).
    void listStructuresColumnClick(int column);
    void DirListBoxChange();
    void DriveBoxChange();
    // Leaving the page "Export to Folder": the FTP details, then the site list by name.
    void pgCtrlExportChanging();
    // column: 1 Site Name, 2 SiteNo.
    void listSitesColumnClick(int column);
    // Exports one object into ExpDir (an existing folder) without the lists.
    void ApmExportDef(const QString& SType, const QString& TransId, const QString& Caption, const QString& ExpDir);

    QString StructureCode() const { return FStructureCode; }
    QString SiteCode() const { return FSiteCode; }
    QString Status() const;
    TFtpStore& Ftp() { return *ftp; }

    // The order clause of the object list for a flag text of nine positions.
    static QString StructureOrderBy(const QString& code);
    // The order clause of the site list for a flag text of three positions.
    static QString SiteOrderBy(const QString& code);
    // The sort code after a click on the sites list's column 1 (the name) or 2 (the number): the
    // sorted column turns its direction, another column becomes the sorted one. The export of
    // responsibilities, roles and users sorts its sites list by the same code.
    static void SiteHeaderClicked(QString& code, int column);
    // Stops the run with a message naming the object when a file-name part taken from data
    // holds "/", "\", "..", NUL or another control character, or (when required) is empty.
    static void CheckNamePart(const QString& part, const QString& what, bool required);

protected:
    void showEvent(class QShowEvent* e) override;
    // The benchmarks reach the export set of one object and the upload of a site through it.
    friend struct TExportDefAccess;
    void closeEvent(class QCloseEvent* e) override;

private:
    void BuildForm();
    void LoadStructureList();
    void LoadSiteList();
    void GetFTPDetails();
    void CheckExportPath();
    void ExportToFolder(int K);
    void ExportListed(int K, const QString& D, bool all);
    void ExportObject(const QString& stype, const QString& name, const QString& caption, const QString& D);
    void ExportTStruct(const QString& T, const QString& D);
    void ExportIView(const QString& N, const QString& D);
    void ExportListView(const QString& T, const QString& D);
    // attributes: the page row's parent, type and pagetype when the caller has read them already.
    void ExportPage(const QString& N, const QString& caption, const QString& D, const QStringList* attributes = nullptr);
    void ExportPrintFormats(const QString& T, const QString& D);
    void ExportPDFFormats(const QString& T, const QString& D);
    void ExportFastReports(const QString& T, const QString& D);
    void ExportLayoutTables(const QString& T, const QString& D);
    // The menu page of an object ("pagets" + T, "pageiv" + N) when qvpages holds it.
    void ExportOwnPage(const QString& page, const QString& D);
    // Writing one file and its compressed copy: write makes D + name (or nothing).
    void WriteExportFile(const QString& D, const QString& name, const std::function<void(const QString&)>& write);
    // A definition document of the store saved to P with the export's root attributes.
    void SaveDocument(const std::shared_ptr<TXMLDocument>& doc, const QString& P);
    void ExportToSites(int K);
    void UploadFiles(const QString& D, const QStringList& files, int N, bool single);
    void ConnectFTP(int N);
    void DisconnectFTP();
    void NewFtpClient();
    QString SiteNumberText(int N) const;
    void SetStatusText(const QString& text);
    void ShowAndTrace(const QString& text);
    void Trace(const QString& text) const;
    void StepProgress();
    void CompleteProgress();
    void ShowListError(const QString& message);
    // The rows of a bound query on a fresh buffered dataset, each row's values by column name.
    QList<QStringList> Rows(const QString& sql, const QList<QPair<QString, QString>>& params,
                            const QStringList& columns);

public:
    // ---- Controls -----------------------------------------------------------------------------
    QRadioButton* rbShowSpecified = nullptr;
    QRadioButton* rbShowAll = nullptr;
    QDateEdit* ExportFromDTPicker = nullptr;
    QTreeWidget* listStructures = nullptr;
    QCheckBox* chkListStructures = nullptr;
    QCheckBox* chkShowTstructs = nullptr;
    QCheckBox* chkShowIviews = nullptr;
    QCheckBox* chkShowPages = nullptr;
    QCheckBox* chkWOPrint = nullptr;
    QTabWidget* pgCtrlExport = nullptr;
    QWidget* ExptoFolderTab = nullptr;
    QWidget* ExptoSitesTab = nullptr;
    QLineEdit* edDirName = nullptr;
    TDriveComboBox* DriveBox = nullptr;
    TDirectoryListBox* DirListBox = nullptr;
    QCheckBox* cbCompressed = nullptr;
    QTreeWidget* listSites = nullptr;
    QCheckBox* chkListSites = nullptr;
    QPushButton* sbExport = nullptr;
    QPushButton* sbCancel = nullptr;
    QLabel* StatusBar = nullptr;
    QProgressBar* pb = nullptr;

private:
    std::unique_ptr<TCheckList> FStructures, FSites;
    QString FExportDate;
    QString FStructureCode = QStringLiteral("011111111");
    QString FSiteCode = QStringLiteral("111");
    bool FExptoSites = false;
    QStringList FExporttoSitesFiles;
    std::unique_ptr<TFtpStore> ftp;
    QString Slash;
    QString ErrMsg;
    // The chosen folder of a sites export (where the ping file is written).
    QString FSitesBase;
    std::shared_ptr<TXMLDocument> FXML;
    // Whether the layout tables exist, looked up once per run.
    QHash<QString, bool> FTablesFound;
};
