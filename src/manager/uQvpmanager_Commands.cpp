// The database commands of the main window: Create Application (with the patch scripts of a new
// application), Remove Application, Change App. Password and Connect to restored DB(MS SQL).

#include "uQvpmanager.h"
#include "uQvpmanagerPrivate.h"

#include "Errors.h"
#include "PrivateFile.h"
#include "StringList.h"
#include "TextUtils.h"
#include "UserInterface.h"
#include "XmlDoc.h"
#include "uAppTables.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uImportStructDef.h"
#include "uQvProvider.h"
#include "uXDS.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>

namespace {

const QString kNameChars = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789_\\");
const QString kTitleChars = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789_().-#$\\ ");

// A name that cannot name a password file has none to remove.
void RemovePasswordFile(const QString& user)
{
    if (IsBaseFileName(user))
        QFile::remove(PasswordFilePath(TfmQvpmanger::ProgramPath(), user));
}

// The application's local definition cache, Structures/<app>. Only a plain folder name is
// taken, so that the removal stays inside that one application's folder; a link there is removed
// itself, never what it points at.
void RemoveCacheFolder(const QString& app)
{
    if (!IsBaseFileName(app))
        return;
    const QString path = TfmQvpmanger::ProgramPath() + QStringLiteral("Structures/") + app;
    const QFileInfo fi(path);
    if (fi.isSymLink())
        QFile::remove(path);
    else if (fi.isDir())
        QDir(path).removeRecursively();
}

} // namespace

QString TfmQvpmanger::DefaultStructuresFolder() const
{
    // MariaDB applications are made from the MySQL structures.
    TDbKind kind = DbKindOf(ConDbtype);
    switch (kind) {
    case TDbKind::Oracle:
    case TDbKind::MySql:
    case TDbKind::Postgre:
    case TDbKind::MsSql:
        break;
    case TDbKind::MariaDb:
        kind = TDbKind::MySql;
        break;
    case TDbKind::Access:
    case TDbKind::Unknown:
        return QString();
    }
    const QString sub = DbKindCaption(kind);
    return ProgramPath() + QStringLiteral("QvpDefStructs/") + sub + u'/';
}

// ---------------------------------------------------------------------------------------------
// Create Application

void TfmQvpmanger::ebCrappnameExit()
{
    ebCrappdbusernm->setText(ebCrappname->text());
}

void TfmQvpmanger::btnCrappCreateClick()
{
    const QString folder = DefaultStructuresFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()
        || !QFileInfo(folder + QStringLiteral("Patches/BeforeStructImport/")).isDir()
        || !QFileInfo(folder + QStringLiteral("Patches/AfterStructImport/")).isDir()) {
        ShowMessage(QStringLiteral("Default structures folder \"QvpDefStructs\" and \"Patches\" subfolders are not "
                                   "found. Please run the application from Installation Folder or copy the said "
                                   "folder to current Application folder to continue..."));
        return;
    }
    if (!CreateNewApplication()) {
        ResetDBCommandPanel(QStringLiteral("createapp"));
        return;
    }
    SetStatus(lblStatus, QStringLiteral("Please wait... "));
    try {
        ImportDefaultStructures();
    } catch (...) {
        // The application exists and the panel keeps its entries, but the server session that
        // Create worked on is gone: only Cancel, which signs out and starts over, is left. The
        // run is over, so the status no longer asks the user to wait.
        btnCrappCreate->setEnabled(false);
        lblStatus->clear();
        throw;
    }
    ShowMessage(QStringLiteral("Application ") + NewAppname + QStringLiteral(" has been created successfully"));
    SetStatus(lblStatus, QString());
    ResetDBCommandPanel(QStringLiteral("createapp"));
}

void TfmQvpmanger::btnCrappCancelClick()
{
    FreeSession();
    ResetDBCommandPanel(QStringLiteral("createapp"));
}

bool TfmQvpmanger::CreateNewApplication()
{
    ErrorStr.clear();
    bool result = true;
    // Leaving the name field copies it to the hidden user field; a click on Create may come
    // without that.
    if (ebCrappdbusernm->isHidden())
        ebCrappdbusernm->setText(ebCrappname->text());
    const QString name = Trim(ebCrappname->text());
    const QString title = Trim(ebCrapptitle->text());
    const QString dbuser = Trim(ebCrappdbusernm->text());
    const QString pwd = Trim(ebCrappdbpwd->text());
    if (name.isEmpty())
        throw EQvError(QStringLiteral("Application name cannot be empty"));
    if (title.isEmpty())
        throw EQvError(QStringLiteral("Application title cannot be empty"));
    if (dbuser.isEmpty())
        throw EQvError(QStringLiteral("DB username cannot be empty"));
    if (pwd.isEmpty())
        throw EQvError(QStringLiteral("DB password cannot be empty"));
    if (!HasOnlyAllowedChars(ebCrappname->text(), kNameChars))
        throw EQvError(QStringLiteral("Invalid Application name"));
    if (IsReservedName(name)) {
        ebCrappname->setFocus();
        throw EQvError(QStringLiteral("Invalid application name"));
    }
    if (!HasOnlyAllowedChars(ebCrapptitle->text(), kTitleChars))
        throw EQvError(QStringLiteral("Invalid Application title"));
    if (!HasOnlyAllowedChars(ebCrappdbusernm->text(), kNameChars))
        throw EQvError(QStringLiteral("Invalid DB username"));
    if (IsReservedName(dbuser))
        throw EQvError(QStringLiteral("Invalid DB username"));
    if (pwd.at(0) >= u'0' && pwd.at(0) <= u'9')
        throw EQvError(QStringLiteral("DB Password should not start with numeric"));
    // One the server or the password file cannot take is refused while the entries can still be
    // corrected, before anything is created.
    TAppTables::CheckPassword(pwd, ConDriver == QLatin1String("ado") ? TDbKind::MsSql
                                                                           : TAppTables::DialectOf(ConDbtype));
    StepProgress();
    if (DbKindOf(ConDbtype) == TDbKind::Postgre) {
        NewAppname = name;
        NewDbusernm = dbuser;
    } else {
        NewAppname = LowerCase(name);
        NewDbusernm = LowerCase(dbuser);
    }
    NewApptitle = title;
    NewDbpwd = pwd;

    TAppTables& a = *Apptbl;
    DescribeNewApplication(a);
    a.DBUser = NewDbusernm;
    a.AppCap = NewApptitle;
    a.ValidateUser(NewDbusernm, QStringLiteral("User"));
    // A second list element of a name already listed could not be told apart from the first.
    a.ValidateCreateAppEntry();
    const bool mssql = Dbm->Connection && Dbm->Connection->Kind() == TDbKind::MsSql;
    a.MsSQLUnicodeSupport = mssql && chkUnicode->isChecked() ? QStringLiteral("yes") : QStringLiteral("no");
    a.logusrname = loginusername;
    a.OraVerNo = OraVerNo;

    // The checks found the name free: from here on whatever exists under it was made by this run.
    bool begun = false;
    bool listed = false;
    try {
        StepProgress();
        begun = true;
        if (a.CreateDBUser(NewDbusernm, NewDbpwd)) {
            StepProgress();
            a.Progressbar = &FAdapters->progress;
            a.LblStatus = &FAdapters->status;
            if (a.CreateTables()) {
                a.AddAppNode();
                listed = true;
                result = true;
            }
        }
    } catch (const std::exception& e) {
        ErrorStr = ErrorMessage(e);
    }
    if (!ErrorStr.isEmpty()) {
        result = false;
        // What the run made is removed. The checks found the user (and the database) free, so
        // whatever a failed CreateDBUser left under the name is this run's; the removal leaves out
        // what it did not get to make.
        if (begun && !listed) {
            const QString kept = ErrorStr;
            bool removed = false;
            QString cleanupError;
            FreeSession();
            try {
                if (ConnecttoDB()) {
                    CreateProvider();
                    LoadAppTables();
                    Apptbl->dbName = LowerCase(ConDbtype);
                    Apptbl->dbDriver = LowerCase(ConDriver);
                    Apptbl->dbUserName = NewDbusernm;
                    Apptbl->logusrname = loginusername;
                    Apptbl->OraVerNo = OraVerNo;
                    Apptbl->DropUnfinished = true;
                    Apptbl->DropUser(NewDbusernm, NewAppname);
                    removed = true;
                }
            } catch (const std::exception& e) {
                cleanupError = ErrorMessage(e);
                LogLine(QStringLiteral("uQvpmanager\\CreateNewApplication"), cleanupError);
            }
            ErrorStr = kept;
            if (removed)
                RemovePasswordFile(UserPart(NewDbusernm));
            else
                ErrorStr += KeepUnfinishedApplication(cleanupError);
            if (!Dbm)
                InitDBManager();
        }
        LogLine(QStringLiteral("uQvpmanager\\CreateNewApplication"), ErrorStr);
        ShowMessage(ErrorStr);
        ProgressBar->setValue(0);
        FreeSession();
        ErrorStr.clear();
    } else {
        ResetProgress();
        FreeSession();
    }
    return result;
}

void TfmQvpmanger::DescribeNewApplication(TAppTables& a) const
{
    a.dbName = LowerCase(ConDbtype);
    a.MsDbverno = MsDbverno;
    a.dbDriver = LowerCase(ConDriver);
    a.appName = NewAppname;
    a.dbService = LowerCase(ConHost);
    a.dbUserName = NewDbusernm;
}

QString TfmQvpmanger::KeepUnfinishedApplication(const QString& cleanupError)
{
    // The server could not be reached to remove what the creation made. Without a list entry no
    // command of the tool would see it again: the entry, marked as unfinished, and the password
    // file stay for Remove Application to finish the job.
    TAppTables keep;
    keep.enode = keep.LoadAppXML();
    DescribeNewApplication(keep);
    QString note = QStringLiteral("\n\nWhat the creation made could not be removed");
    if (!cleanupError.isEmpty())
        note += QStringLiteral(" (") + cleanupError + u')';
    try {
        if (keep.enode.ChildNodes().FindNode(keep.appName).IsNull())
            keep.AddUnfinishedAppNode();
    } catch (const std::exception& e) {
        return note + QStringLiteral(", and the application list could not keep it: ") + ErrorMessage(e);
    }
    return note + QStringLiteral(". The application ") + NewAppname
           + QStringLiteral(" stays in the application list, marked as unfinished, with its password file: remove it "
                            "with Remove Application when the server can be reached.");
}

void TfmQvpmanger::ImportDefaultStructures()
{
    FreeSession();
    RefreshWindow(true);
    {
        const QSignalBlocker block(cbApplist);
        cbApplist->clear();
        cbApplist->addItem(NewAppname);
        cbApplist->setCurrentIndex(0);
    }
    ebAppusername->setText(QStringLiteral("admin"));
    ebAppPwd->setText(TAppTables::DefaultAdminPassword());
    if (!Dbm)
        InitDBManager();
    Dbm->gf->dbmflag = QStringLiteral("qvpmandef");
    try {
        AppLogin();
    } catch (...) {
        ebAppPwd->clear();
        throw;
    }
    ebAppPwd->clear();

    // The preparation of the structure import: the session's settings and the local folders.
    IsQvpDefStructure = true;
    try {
        ShowImportStructures();
    } catch (...) {
        IsQvpDefStructure = false;
        throw;
    }
    IsQvpDefStructure = false;
    TGeneralFunctions& gf = *Dbm->gf;
    const QString home = ProgramPath();

    const QString folder = DefaultStructuresFolder();
    SetStatus(lblStatus, QString());
    SetStatus(lblStatus, QStringLiteral("Importing default structures...."));
    QDir().mkpath(home + QStringLiteral("Structures/") + gf.AppName);
    forupdate = false;
    RunPatchFolder(folder + QStringLiteral("Patches/BeforeStructImport/"), QStringLiteral("BSImport"));
    SetStatus(lblStatus, QStringLiteral("Importing default structures. Please wait..."));
    RunDefaultStructuresImport(folder);
    if (FFilestoImport->Count() == 0)
        return; // nothing to import: the after-import patches do not run
    RunPatchFolder(folder + QStringLiteral("Patches/AfterStructImport/"), QStringLiteral("ASImport"));
    FImportDiff.reset();
    FImportStructDef.reset();
    FreeSession();
    SetStatus(lblStatus, QString());
    if (!FailedDefaultFiles.isEmpty())
        ShowMessage(QStringLiteral("These default structure files could not be imported:\n") + FailedDefaultFiles.join(u'\n'));
}

// ---------------------------------------------------------------------------------------------
// Remove Application

void TfmQvpmanger::cbRmvapplistChange()
{
    const QString details = GetAppDetails(cbRmvapplist->currentText());
    const QStringList parts = details.split(u',');
    RmvHost = Trim(parts.value(1));
    RmvDBusernm = Trim(parts.value(2));
    RmvAppname = Trim(cbRmvapplist->currentText());
    ebRmvhost->setText(RmvHost);
    ebRmvDbusername->setText(RmvDBusernm);
}

void TfmQvpmanger::btnRmvappClick()
{
    StepProgress();
    // The question names the application, so that a wrong pick is seen before anything is dropped.
    const QString chosen = Trim(cbRmvapplist->currentText());
    QString question = QStringLiteral("Do you want to remove the application");
    if (!chosen.isEmpty())
        question += u' ' + chosen + u'?';
    if (MessageDlg(question, mtConfirmation, mbYesNo, mbNo) != mrYes) {
        ProgressBar->setValue(0);
        return;
    }
    if (RemoveApplication()) {
        lblRemovestatus->clear();
        ShowMessage(QStringLiteral("Application removed successfully"));
    } else {
        ShowMessage(QStringLiteral("Failed to remove application"));
    }
    ResetDBCommandPanel(QStringLiteral("removeapp"));
}

void TfmQvpmanger::btnRmvappCancelClick()
{
    FreeSession();
    ResetDBCommandPanel(QStringLiteral("removeapp"));
}

bool TfmQvpmanger::RemoveApplication()
{
    ErrorStr.clear();
    bool result = false;
    if (Trim(cbRmvapplist->currentText()).isEmpty())
        throw EQvError(QStringLiteral("Application cannot be empty"));
    try {
        SetStatus(lblRemovestatus, QStringLiteral("Please wait "));
        StepProgress();
        Apptbl->Progressbar = &FAdapters->progress;
        Apptbl->dbName = LowerCase(ConDbtype);
        Apptbl->logusrname = loginusername;
        Apptbl->OraVerNo = OraVerNo;
        if (Apptbl->DropUser(RmvDBusernm, RmvAppname))
            result = true;
    } catch (const std::exception& e) {
        ErrorStr = ErrorMessage(e);
    }
    if (!ErrorStr.isEmpty()) {
        result = false;
        LogLine(QStringLiteral("uQvpManager\\RemoveApplication"), ErrorStr);
        lblRemovestatus->clear();
        ShowMessage(ErrorStr);
        ErrorStr.clear();
        FreeSession();
    } else {
        // The password file of a user\database name carries the user part only.
        RemovePasswordFile(RmvDBusernm);
        RemovePasswordFile(UserPart(RmvDBusernm));
        // The definitions cached for the application go with it; a later application of the same
        // name starts without them.
        RemoveCacheFolder(RmvAppname);
        FreeSession();
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Change App. Password and Connect to restored DB(MS SQL)

void TfmQvpmanger::btnMappApplyClick()
{
    if (FActionName == QLatin1String("modifyapp")) {
        if (ChangeDBuserpassword())
            ShowMessage(QStringLiteral("Password changed successfully"));
        else
            ShowMessage(QStringLiteral(" Failed to change Password "));
        ResetDBCommandPanel(QStringLiteral("modifyapp"));
    } else if (FActionName == QLatin1String("createcon")) {
        if (ConnectRestoredDB())
            ShowMessage(QStringLiteral("Connection to restored db created successfully"));
        ResetDBCommandPanel(QStringLiteral("createcon"));
    }
}

void TfmQvpmanger::btnMappcancelClick()
{
    FreeSession();
    // The panel serves Change App. Password and Connect to restored DB.
    if (FActionName == QLatin1String("modifyapp") || FActionName == QLatin1String("createcon"))
        ResetDBCommandPanel(FActionName);
    else
        ResetDBLoginPanel();
}

QString TfmQvpmanger::ApplicationOfDbUser(const QString& user) const
{
    if (Appnode.IsNull() || Trim(user).isEmpty())
        return QString();
    const TDbKind kind = DbKindOf(ConDbtype);
    for (const TXMLNode& n : Appnode.ChildNodes()) {
        if (n.NodeType() != ntElement || DbKindOf(n.ChildNodes().FindNode(QStringLiteral("db")).Text()) != kind)
            continue;
        if (LowerCase(Trim(n.ChildNodes().FindNode(QStringLiteral("dbuser")).Text())) == LowerCase(Trim(user)))
            return n.NodeName();
    }
    return QString();
}

bool TfmQvpmanger::PrepareModifyAppPanel()
{
    // The command changes the password of whoever signed in: signed in as an administrator of
    // the server it would change the administrator's own password, which no application uses.
    const QString user = ConDbusernm;
    if (ApplicationOfDbUser(user).isEmpty()) {
        FreeSession();
        ResetDBCommandPanel(QStringLiteral("modifyapp"));
        ResetProgress();
        ShowMessage(QStringLiteral("The server user ") + user
                    + QStringLiteral(" is not the database user of any application in qvapps.xml. Change App. Password "
                                     "changes the password of the user who signs in: sign in as the database user of "
                                     "the application whose password is to change."));
        return false;
    }
    Label21->setText(QStringLiteral("Enter the password ") + user + QStringLiteral(" characters"));
    return true;
}

bool TfmQvpmanger::ChangeDBuserpassword()
{
    ErrorStr.clear();
    bool result = false;
    StepProgress();
    const QString newpwd = Trim(ebNewpwd->text());
    const QString confirm = Trim(ebConfmpwd->text());
    if (newpwd.isEmpty())
        throw EQvError(QStringLiteral("Password cannot be empty"));
    if (confirm.isEmpty())
        throw EQvError(QStringLiteral("Please confirm password"));
    if (newpwd != confirm)
        throw EQvError(QStringLiteral("The passwords you entered did not match"));
    ChngNewpwd = newpwd;
    ChngConfmpwd = confirm;
    UseLoginForAppTables();
    Apptbl->OraVerNo = OraVerNo;
    try {
        if (Apptbl->ChangeDBUserassword(LowerCase(ConDbusernm), ChngConfmpwd))
            result = true;
    } catch (const std::exception& e) {
        ErrorStr = ErrorMessage(e);
    }
    ChngNewpwd.clear();
    ChngConfmpwd.clear();
    return EndSessionCommand(QStringLiteral("uQvpManager\\ChangeDBuserpassword"), result);
}

bool TfmQvpmanger::ConnectRestoredDB()
{
    ErrorStr.clear();
    bool result = false;
    StepProgress();
    const QString name = Trim(ebNewpwd->text());
    if (name.isEmpty())
        throw EQvError(QStringLiteral("DB User Name cannot be empty"));
    ChngNewpwd = name;
    UseLoginForAppTables();
    try {
        if (Apptbl->CreateDbConnection(ChngNewpwd))
            result = true;
    } catch (const std::exception& e) {
        ErrorStr = ErrorMessage(e);
    }
    return EndSessionCommand(QStringLiteral("uQvpManager\\ConnectRestoredDB"), result);
}

QString TfmQvpmanger::SignInFailureMessage(const QString& driverText) const
{
    if (DbKindOf(ConDbtype) != TDbKind::MsSql)
        return driverText;
    // The ODBC drivers' words for a server that did not answer (FreeTDS, then Microsoft's); a
    // refused login says "Login failed" and stays as the driver put it.
    const QString lower = LowerCase(driverText);
    if (lower.contains(QLatin1String("login failed")))
        return driverText;
    bool unreached = false;
    for (const char* words : {"server is unavailable or does not exist", "unknown host machine name",
                              "login timeout expired", "tcp provider", "server is not found or not accessible"})
        unreached = unreached || lower.contains(QLatin1String(words));
    if (!unreached)
        return driverText;
    // Where the driver was sent: "host,port" as the connection takes it, or "host:port"; a named
    // instance (host\instance) finds its port itself, else the server's default port.
    QString host = Trim(ConHost);
    QString port;
    const qsizetype cut = std::max(host.lastIndexOf(u','), host.lastIndexOf(u':'));
    if (cut > 0) {
        port = Trim(host.mid(cut + 1));
        host = Trim(host.left(cut));
    } else if (!host.contains(u'\\')) {
        port = QStringLiteral("1433");
    }
    return QStringLiteral("The server could not be reached at ") + host + (port.isEmpty() ? QString() : u':' + port)
           + QStringLiteral(". Check the host and port, and that the server is running and accepts TCP/IP "
                            "connections; the driver's message is in Errorslog/qvpmgrerrorlog.txt.");
}

void TfmQvpmanger::UseLoginForAppTables()
{
    Apptbl->Progressbar = &FAdapters->progress;
    Apptbl->dbName = LowerCase(ConDbtype);
    Apptbl->dbDriver = LowerCase(ConDriver);
    Apptbl->dbService = LowerCase(ConHost);
    Apptbl->dbUserName = LowerCase(ConDbusernm);
}
