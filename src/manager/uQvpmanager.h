#pragma once
// The program's main window: the command panel of two categories on the left, and on the right
// the overlapping work panels of the database sign-in with its three command panels, and of the
// application sign-in with the panels of the application commands.
//
// The window owns the database session of the current command (Dbm), the definition store over
// it (Qvpro) and the application-schema builder (Apptbl). Every message and question goes through the user-interface seam (UI()), so
// the window runs headless under a recorder. An input check that fails raises EQvError; the
// handlers catch it at their edge and show its text, as a central error handler would.
//
// Controls carry the names of the design (objectName), so tests and tools find them by name.

#include "XmlDoc.h"

#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QFile;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TGeneralFunctions;
class QWidget;
class TAppTables;
class TImportDiff;
class TImportStructDef;
class TMarvexEVAL;
class TDBManager;
class TQvProvider;
class TStringList;
class TXDS;

class TfmQvpmanger : public QMainWindow {
    Q_OBJECT
public:
    explicit TfmQvpmanger(QWidget* parent = nullptr);
    ~TfmQvpmanger() override;

    // The default text of the local settings file, one line without a declaration.
    static QString DefaultLocalPropsText();
    // Loads the local settings file Qvprops.xml of folder (ending with "/") into gf, as the
    // sign-in does; create writes the default file where there is none, else a missing file
    // leaves gf as it is. The job runner reads the same file.
    static void LoadLocalPropsFile(TGeneralFunctions& gf, const QString& folder, bool create);
    // The session's local folders under its program folder (StartPath): Structures, the
    // application's definition cache Structures/<AppName> and temp. The window's import and
    // export and a job run make them the same way.
    static void MakeLocalFolders(const TGeneralFunctions& gf);
    // The sets of the input checks.
    static bool HasOnlyAllowedChars(const QString& text, const QString& allowed);
    static bool IsReservedName(const QString& text);

    // ---- Routines shared by several commands (public for the tests and later commands) -------
    void InitDBManager();
    void FreeSession();
    void HideAllPanels();
    void ResetDBLoginPanel();
    void ClearDBLoginFields();
    void PnlLoginEnable(bool bEnbl);
    void EnableAppLoginPanel(bool enable);
    void ShowCreateAppPanel();
    void ShowModifyAppPanel();
    void ShowRestoredDBPanel();
    void ShowRemoveAppPanel();
    void ShowUpgradePanel();
    void ShowAppLoginPanel();
    void ShowWinAuthCheck();
    void ClearCreateAppFields();
    void SetPasswordPanelLabels();
    void SetRestoredDBPanelLabels();
    void ClearRemoveAppFields();
    void ClearAppLoginFields();
    void ClearUpgradeFields();
    void ResetProgress();
    // The panel of a database command (createapp, modifyapp, removeapp, createcon) as the
    // command starts: an empty sign-in above it and its own fields cleared.
    static bool IsDBCommand(const QString& key);
    void ResetDBCommandPanel(const QString& key);

    // Database sign-in.
    void ValidateDBLoginInput();
    bool ConnecttoDB();
    void CreateProvider();
    void LoadAppTables();
    void CheckOracleCharset();
    int GetOracleVersion();
    void UseWindowsAuth();
    void RestoreDBLoginCredentials(bool forget);
    void EnableDBVersion(bool enable);
    void FillDBVersionList();
    // Reads Qvprops.xml into the session's settings object, writing the default file first when
    // there is none. Raises on a damaged file.
    void LoadLocalProps();

    // Application sign-in.
    void DispatchAppAction();
    bool AppLogin();
    bool CheckAppUser(const QString& user, const QString& password);
    void FillAppCombo(QComboBox* combo);
    QString GetAppDetails(const QString& name) const;

    // Patch scripts: a folder of *.sql files (or one file while forupdate is set), traced to
    // "RunPatchesTrace_" + tag + ".txt" in the current directory.
    void RunPatchFolder(const QString& recvpatchespath, const QString& ScriptFor);

    // The application variables of the store's session: its global properties' "appvars" (a
    // value, or a script computing it) and the signed-in user's global variables, and the
    // settings derived from them. The forms that evaluate expressions call it as they open.
    // The loading itself is LoadAppVars (uAppVars.h), which a job run calls too.
    void DoLoadAppVars(TQvProvider* QvPro);

    // The commands behind their buttons.
    bool CreateNewApplication();
    void ImportDefaultStructures();
    bool RemoveApplication();
    bool ChangeDBuserpassword();
    bool ConnectRestoredDB();
    // Change App. Password right after the server sign-in: a server user that is no application's
    // database user is refused (the session ends and the sign-in is empty again); otherwise the
    // heading names the user whose password changes. False when refused.
    bool PrepareModifyAppPanel();
    // The application of qvapps.xml on the signed-in database type whose database user is user
    // (without regard to case), or "" when there is none.
    QString ApplicationOfDbUser(const QString& user) const;
    // What a failed sign-in shows for the driver's text: on Microsoft SQL Server, a server that
    // could not be reached is named by its host and port; any other failure is the text itself.
    QString SignInFailureMessage(const QString& driverText) const;

    // State the tests look at.
    const QString& ActionName() const { return FActionName; }
    TDBManager* Session() const { return Dbm.get(); }
    TQvProvider* Store() const { return Qvpro.get(); }
    int OraVersion() const { return OraVerNo; }
    bool WinAuth() const { return MsWinAuth; }
    // The folder the program's files live in, with a trailing slash.
    static QString ProgramPath();

    // The address the "Oracle site" link opens when the local settings name none.
    static QString DefaultOracleSite();
    // Where the window sends an address to be opened (xdg-open by default; tests replace it).
    std::function<void(const QString&)> OpenUrl;
    // How the window shows a command's form modally (exec() by default; tests replace it to
    // work the form and close it).
    std::function<void(class QDialog&)> ShowModalForm;

    // ---- Upgrade Version ------------------------------------------------------------------------
    void PrepareUpgradePanel();
    void ClearStructureCache();
    bool HasLocalLanguage();
    bool UpdateVersion();
    void ImportDefaultStructuresOnUpgrade(const QString& StructPath);
    void ShowImportHistory();
    // The definition import of a default-structure folder during an upgrade: the folder and the
    // files to import (decompressed, protected ones the administrator refused left out). The
    // launcher binds it to the definition-transfer import; unset, no definition is imported and
    // the folder is named in NotImportedFolders and in the message after the upgrade.
    std::function<void(const QString& StructPath, TStringList& FilesToImport)> ImportVerDefStructuresHook;
    QStringList NotImportedFolders;
    // The compressed default-structure files of the last upgrade that could not be read (their
    // shipped paths): their structures were not imported, and the message after the upgrade
    // names them.
    QStringList UnreadDefaultFiles;
    // The statements of the upgrade steps that failed in the last upgrade (each logged with its step).
    int UpgradeFailedStatements = 0;
    // Called with each upgrade manager as it is made, before anything runs (tests bind its step
    // hook and routines there).
    std::function<void(class TupdateMgr&)> OnUpgradeManager;
    // The name of the session lock an upgrade takes where DDL commits (MariaDB/MySQL).
    static QString UpgradeLockName(const QString& ProjectName);
    // Names of the default structure files the administrator chose not to overwrite.
    QStringList DefStrList;

    // The launchers of the transfer of responsibilities, roles and users: sign-in done, the form
    // on the session's store, then the session freed and the sign-in panel shown again.
    void ShowExportRRU();
    void ShowImportRRU();
    // "Export Structures": the local folders, then the export form on the session's store.
    void ShowExportStructures();
    // The launcher of "Resave components": the form "Save Structures" on the session's store,
    // with the window's application-variable loader and the iview table writer bound to it.
    void ShowResaveStructures();
    // "Import Structures": the session's settings and local folders, then the import wizard on
    // the session's store. With IsQvpDefStructure set only the preparation runs (the default
    // structures of a new application).
    void ShowImportStructures();
    // The four lists and the two import objects of a service run, wired to each other and to the
    // store's writers (replacing those of an earlier run).
    void CreateImportObjects();
    // The import objects' log and status handlers: a trace line, the status line.
    void DoWriteLog(const QString& s);
    void DoShowStatus(const QString& s);
    // The default structures of an upgrade folder through the import objects.
    void ImportVerDefStructures(const QString& StructPath, TStringList& FilesToImport);
    // The names of the default structure files the last run could not import.
    QStringList FailedDefaultFiles;
    // "Go Online": the panel choosing the PostgreSQL definition application, its own session,
    // then the going-online window on both stores.
    void ShowOnlinePanel();
    void ClearOnlineFields();
    void cbConvertAppChange();
    void edConvertAppExit();
    void btnOnLineConvertClick();
    void btnOnlineCancelClick();
    bool ConnectDefApp();
    void ShowGoOnline();
    void FreeDefSession();
    TDBManager* DefSession() const { return defdbm.get(); }
    // "Create Structure XML": the form "Create structure xml" on the session's store with the
    // window's application-variable loader.
    void ShowCreateStructXML();
    // "Update Structure Properties": the pending qvstructprops rows applied on the session's
    // store, with the window's progress bar; "Updating structure properties - Completed" is shown
    // whether or not the update failed, and a failure then goes on to the error handler.
    void UpdateStructProperties();

protected:
    void showEvent(class QShowEvent* e) override;
    void closeEvent(class QCloseEvent* e) override;
    bool eventFilter(QObject* watched, class QEvent* event) override;

private:
    void BuildForm();
    void BuildLoginPanel();
    void BuildCreatePanel();
    void BuildModifyPanel();
    void BuildRemovePanel();
    void BuildConnectAppPanel();
    void BuildUpgradePanel();
    void BuildOnlinePanel();
    void WireOnlinePanel();
    void BuildCommandPanel();
    // Runs a handler as the central error handler does: an escaping error is shown.
    void Guarded(const std::function<void()>& handler);
    void ShowError(const QString& message);
    void StepProgress();
    void SetStatus(QLabel* label, const QString& text);
    void LogLine(const QString& routine, const QString& message);
    // The end of a command on the signed-in session: an error the command left in ErrorStr is
    // logged under routine and shown, success resets the progress bar; either way the session
    // is freed. Returns the command's result, false after an error.
    bool EndSessionCommand(const QString& routine, bool result);
    // The caption of the Apply button of pnlModifyapp, at the given width or wider.
    void SetMappApplyButton(const QString& caption, int width);
    // The signed-in database login as the connection of the application tables.
    void UseLoginForAppTables();
    // After a failed creation whose clean-up could not reach the server: writes the application's
    // list entry marked as unfinished (its password file stays) and returns the sentence that
    // tells the administrator so.
    QString KeepUnfinishedApplication(const QString& cleanupError);
    // The new application's sign-in and names as the list entry takes them.
    void DescribeNewApplication(TAppTables& a) const;

    // Handlers.
    void FormShow();
    void CommandClick(QTreeWidgetItem* item);
    void SelectCommand(const QString& key);
    void SelectCommandItem(const QString& key);
    void btnLoginClick();
    void cbDbtypeChange();
    void cbdbvernoChange();
    void chkWinAuthClick();
    void lblOrclSiteClick();
    void btnCrappCreateClick();
    void btnCrappCancelClick();
    void ebCrappnameExit();
    void btnMappApplyClick();
    void btnMappcancelClick();
    void cbRmvapplistChange();
    void btnRmvappClick();
    void btnRmvappCancelClick();
    void btnCntappsubmitClick();
    void cbApplistChange();
    void btnUappUpgradeClick();
    void btnUappCancelClick();
    // Key filters: true when the key is to be swallowed.
    bool FilterKey(QObject* watched, class QKeyEvent* key);

    // Patch runner.
    void ExecutePatchFile(const QString& path);
    void ExecutePatchStatement(const QString& statement);
    void WriteTrace(const QString& line);
    QString DefaultStructuresFolder() const;
    // Steps of the default structures' import: the shipped folder copied into a working folder
    // (file dates kept), the list of its files with the compressed ones inflated, the run.
    void RunDefaultStructuresImport(const QString& folder);

    // ---- Controls ---------------------------------------------------------------------------
    QWidget* pnlMenu = nullptr;
    QTreeWidget* CategoryButton = nullptr;
    QGroupBox* GbProgresbar = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QWidget* pnlInput = nullptr;
    QWidget* pnlDBlogin = nullptr;
    QWidget* pnlApplogin = nullptr;
    QWidget* pnlLogin = nullptr;
    QComboBox* cbDbtype = nullptr;
    QComboBox* cbdbverno = nullptr;
    QLineEdit* ebHost = nullptr;
    QLineEdit* ebUsernm = nullptr;
    QLineEdit* ebPass = nullptr;
    QCheckBox* chkWinAuth = nullptr;
    QPushButton* btnLogin = nullptr;
    QLabel* Label37 = nullptr;
    QWidget* PnlHyperLink = nullptr;
    QLabel* lblOrclSite = nullptr;
    QWidget* pnlCreateapp = nullptr;
    QLineEdit* ebCrappname = nullptr;
    QLineEdit* ebCrapptitle = nullptr;
    QLabel* Label6 = nullptr;
    QLineEdit* ebCrappdbusernm = nullptr;
    QLineEdit* ebCrappdbpwd = nullptr;
    QCheckBox* chkUnicode = nullptr;
    QLabel* lblUCodeWarning = nullptr;
    QLabel* lblStatus = nullptr;
    QPushButton* btnCrappCreate = nullptr;
    QPushButton* btnCrappCancel = nullptr;
    QWidget* pnlModifyapp = nullptr;
    QLabel* Label21 = nullptr;
    QLabel* Label15 = nullptr;
    QLineEdit* ebNewpwd = nullptr;
    QLabel* Label17 = nullptr;
    QLineEdit* ebConfmpwd = nullptr;
    QPushButton* btnMappApply = nullptr;
    QPushButton* btnMappcancel = nullptr;
    QWidget* pnlRemoveapp = nullptr;
    QComboBox* cbRmvapplist = nullptr;
    QLineEdit* ebRmvDbusername = nullptr;
    QLineEdit* ebRmvhost = nullptr;
    QLabel* lblRemovestatus = nullptr;
    QPushButton* btnRmvapp = nullptr;
    QPushButton* btnRmvappCancel = nullptr;
    QWidget* pnlConnectapp = nullptr;
    QComboBox* cbApplist = nullptr;
    QLineEdit* ebUappDbtype = nullptr;
    QLineEdit* ebAppusername = nullptr;
    QLineEdit* ebAppPwd = nullptr;
    QPushButton* btnCntappsubmit = nullptr;
    QWidget* pnlUpgradeapp = nullptr;
    QLineEdit* ebUappappname = nullptr;
    QLineEdit* ebUappdbusername = nullptr;
    QLineEdit* ebUappCurrentver = nullptr;
    QLineEdit* ebUappTargetver = nullptr;
    QLabel* lblUstatus = nullptr;
    QPushButton* btnUappUpgrade = nullptr;
    QPushButton* btnUappCancel = nullptr;
    QWidget* pnlOnLineConversion = nullptr;
    QLineEdit* edConvertApp = nullptr;
    QComboBox* cbConvertApp = nullptr;
    QLineEdit* edConvertSchema = nullptr;
    QLineEdit* edConvertHost = nullptr;
    QLabel* lblonlineStatus = nullptr;
    QPushButton* btnOnLineConvert = nullptr;
    QPushButton* btnOnlineCancel = nullptr;

    // ---- State ------------------------------------------------------------------------------
    bool forupgrade = false;
    QString FActionName;
    QString ErrorStr;
    std::unique_ptr<TDBManager> Dbm;
    std::unique_ptr<TQvProvider> Qvpro;
    std::unique_ptr<TDBManager> defdbm; // the definition application while going online
    std::unique_ptr<TQvProvider> defqvp;
    std::unique_ptr<TAppTables> Apptbl;
    std::unique_ptr<TMarvexEVAL> parser; // only while DoLoadAppVars runs
    QString ConDbtype, ConHost, ConDbusernm, ConPwd, ConDriver, MsDbverno, loginusername;
    QString NewAppname, NewApptitle, NewDbusernm, NewDbpwd;
    QString ChngNewpwd, ChngConfmpwd;
    QString RmvAppname, RmvDBusernm, RmvHost;
    QString Conappname, Conappusername, Conapppwd;
    IXMLDocument ConXML;
    TXMLNode Appnode;
    QString Old_Dbuser, Old_DbPwd;
    bool MsWinAuth = false;
    bool IsQvpDefStructure = false;
    bool forupdate = false;
    IXMLDocument sxml; // the settings definition "app" from the panel's preparation to the upgrade's end
    std::unique_ptr<TStringList> slist, sqltext;
    std::unique_ptr<QFile> ErrTraceFile;
    std::unique_ptr<TXDS> ux;
    std::unique_ptr<TStringList> FFilestoImport, SelectedTStruct, SelectedIview, SelectedPage;
    std::unique_ptr<TImportDiff> FImportDiff;
    std::unique_ptr<TImportStructDef> FImportStructDef;
    int OraVerNo = 0;
    bool FShown = false;
    // The typing limit of the hidden database-user field (the panel reset sets it).
    int FCrappdbusernmLimit = 15;
    struct TWidgetAdapters;
    std::unique_ptr<TWidgetAdapters> FAdapters;
};
