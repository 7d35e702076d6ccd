// The database sign-in, the local settings file and the application sign-in of the main window.

#include "uQvpmanager.h"
#include "uQvpmanagerPrivate.h"

#include "DateTime.h"
#include "Errors.h"
#include "Format.h"
#include "PrivateFile.h"
#include "StringList.h"
#include "TextUtils.h"
#include "UserInterface.h"
#include "uAppTables.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uLostConnection.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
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

namespace {

const QString kUserChars = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789_\\");
const QString kOracleHostChars = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789_./-\\ :");
const QString kMsSqlHostChars = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789_.\\-/,:");
const QString kAppUserChars = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789_\\");

[[noreturn]] void Fail(const QString& message, QWidget* focus = nullptr)
{
    if (focus && focus->isEnabled())
        focus->setFocus();
    throw EQvError(message);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Checks

bool TfmQvpmanger::HasOnlyAllowedChars(const QString& text, const QString& allowed)
{
    const QString s = LowerCase(Trim(text));
    for (const QChar c : s)
        if (!allowed.contains(c))
            return false;
    return true;
}

bool TfmQvpmanger::IsReservedName(const QString& text)
{
    static const QStringList devices = {QStringLiteral("con"), QStringLiteral("prn"), QStringLiteral("aux"),
                                        QStringLiteral("nul")};
    if (devices.contains(text))
        return true;
    if (text.size() == 4 && (text.startsWith(QLatin1String("com")) || text.startsWith(QLatin1String("lpt")))
        && text.at(3) >= u'1' && text.at(3) <= u'9')
        return true;
    return !text.isEmpty() && text.at(0) >= u'0' && text.at(0) <= u'9';
}

// ---------------------------------------------------------------------------------------------
// The local settings file

QString TfmQvpmanger::DefaultLocalPropsText()
{
    // Nothing in the tool reads ipaddress; the loopback address keeps the file the same on every
    // machine.
    return QStringLiteral("<Qvprops getfrom=\"\" setto=\"\"><lastlogin>valmirek</lastlogin>"
                          "<oradatestring>dd/mm/yyyy hh24:mi:ss</oradatestring><crlocation></crlocation>"
                          "<lastusername>marvex</lastusername><login>local</login>"
                          "<ipaddress>127.0.0.1</ipaddress></Qvprops>");
}

void TfmQvpmanger::LoadLocalProps()
{
    LoadLocalPropsFile(*Dbm->gf, ProgramPath(), true);
}

void TfmQvpmanger::LoadLocalPropsFile(TGeneralFunctions& gf, const QString& folder, bool create)
{
    const QString path = folder + QStringLiteral("Qvprops.xml");
    if (!QFileInfo::exists(path)) {
        if (!create)
            return;
        // The file is the owner's only: it holds the FTP password of the sites export.
        WritePrivateFile(path, DefaultLocalPropsText().toUtf8());
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EQvError(QStringLiteral("Cannot read the local settings file ") + path + QStringLiteral(": ")
                       + f.errorString());
    const QByteArray bytes = f.readAll();
    IXMLDocument doc = NewXMLDocument();
    if (Trim(QString::fromUtf8(bytes)).isEmpty()) {
        doc->LoadFromXML(QStringLiteral("<root/>"));
    } else {
        try {
            doc->LoadFromXML(bytes);
        } catch (const EQvError& e) {
            throw EQvError(QStringLiteral("The local settings file ") + path + QStringLiteral(" is damaged: ")
                           + e.Message());
        }
    }
    gf.QvProps = doc;
    gf.LocalProps = doc->DocumentElement();
    gf.DoDebug->SetActive(LowerCase(gf.GetRegistry(QStringLiteral("qvpmgrtrace"))) == QLatin1String("true"));
    if (gf.LocalProps.HasAttribute(QStringLiteral("getfrom")))
        gf.structGetFrom = gf.LocalProps.Attributes(QStringLiteral("getfrom"));
    if (gf.LocalProps.HasAttribute(QStringLiteral("setto")))
        gf.structSetTo = gf.LocalProps.Attributes(QStringLiteral("setto"));
}

// ---------------------------------------------------------------------------------------------
// Database sign-in

void TfmQvpmanger::btnLoginClick()
{
    ValidateDBLoginInput();
    if (!ConnecttoDB())
        return;
    CreateProvider();
    btnLogin->setEnabled(false);
    LoadAppTables();
    const bool mssql = Dbm->Connection && Dbm->Connection->Kind() == TDbKind::MsSql;
    if (FActionName == QLatin1String("createapp")) {
        btnCrappCreate->setEnabled(true);
        btnCrappCancel->setEnabled(true);
        PnlLoginEnable(false);
        if (mssql) {
            chkUnicode->show();
            lblUCodeWarning->show();
            chkWinAuth->setEnabled(false);
        } else {
            chkUnicode->hide();
            lblUCodeWarning->hide();
        }
        ebCrappname->setFocus();
    } else if (FActionName == QLatin1String("modifyapp") || FActionName == QLatin1String("createcon")) {
        if (FActionName == QLatin1String("modifyapp") && !PrepareModifyAppPanel())
            return;
        btnMappApply->setEnabled(true);
        btnMappcancel->setEnabled(true);
        PnlLoginEnable(false);
        ebNewpwd->setFocus();
    } else if (FActionName == QLatin1String("removeapp")) {
        if (mssql)
            chkWinAuth->setEnabled(false);
        btnRmvapp->setEnabled(true);
        btnRmvappCancel->setEnabled(true);
        PnlLoginEnable(false);
        FillAppCombo(cbRmvapplist);
    }
    StepProgress();
}

void TfmQvpmanger::ValidateDBLoginInput()
{
    const QString type = Trim(cbDbtype->currentText());
    if (type.isEmpty())
        Fail(QStringLiteral("DB Type cannot be left empty"), cbDbtype);
    if (Trim(ebHost->text()).isEmpty())
        Fail(QStringLiteral("Host cannot be left empty"), ebHost);
    if (!MsWinAuth) {
        if (Trim(ebUsernm->text()).isEmpty())
            Fail(QStringLiteral("DB Username cannot be left empty"), ebUsernm);
        if (Trim(ebPass->text()).isEmpty())
            Fail(QStringLiteral("DB Password cannot be left empty"), ebPass);
        if (!HasOnlyAllowedChars(ebUsernm->text(), kUserChars))
            Fail(QStringLiteral("Invalid User name"));
    }
    const TDbKind kind = DbKindOf(type);
    if (kind == TDbKind::Oracle && !HasOnlyAllowedChars(ebHost->text(), kOracleHostChars))
        Fail(QStringLiteral("Invalid Host string"));
    if (kind == TDbKind::MsSql) {
        if (!HasOnlyAllowedChars(ebHost->text(), kMsSqlHostChars))
            Fail(QStringLiteral("Invalid Host string"));
        if (Trim(cbdbverno->currentText()).isEmpty())
            Fail(QStringLiteral("DB version cannot be left empty"), cbdbverno);
    }
}

bool TfmQvpmanger::ConnecttoDB()
{
    if (!Dbm)
        InitDBManager();
    ErrorStr.clear();
    LoadLocalProps();
    ConDbtype = Trim(cbDbtype->currentText());
    MsDbverno.clear();
    if (DbKindOf(ConDbtype) == TDbKind::MsSql) {
        ConDriver = QStringLiteral("ado");
        MsDbverno = cbdbverno->currentText();
    } else {
        ConDriver = QStringLiteral("dbx");
    }
    ConHost = LowerCase(Trim(ebHost->text()));
    ConDbusernm = LowerCase(Trim(ebUsernm->text()));
    loginusername = ConDbusernm;
    ConPwd = ebPass->text();
    Dbm->gf->dbmflag = QStringLiteral("qvpman");

    ConXML = NewXMLDocument();
    const TXMLNode root = ConXML->CreateDocumentElement(QStringLiteral("root"));
    auto add = [&root](const char* name, const QString& value) { root.AddChild(QLatin1String(name)).SetText(value); };
    add("type", QStringLiteral("db"));
    add("db", ConDbtype);
    add("version", MsDbverno);
    add("driver", ConDriver);
    add("dbcon", ConHost);
    add("dbuser", ConDbusernm);
    add("pwd", ConPwd);
    Dbm->conXML = ConXML;
    if ((FActionName == QLatin1String("createapp") || FActionName == QLatin1String("removeapp"))
        && ConDriver == QLatin1String("ado"))
        Dbm->MsWinAuth = MsWinAuth;

    bool result = false;
    try {
        Dbm->gf->connectionname = ConDbusernm;
        Dbm->gf->AppName = ConDbusernm;
        Dbm->ConnectToDatabase(ConDbusernm);
        result = true;
        if (FActionName == QLatin1String("createapp") && ConDriver == QLatin1String("dbx")
            && DbKindOf(ConDbtype) == TDbKind::Oracle)
            CheckOracleCharset();
        Label37->hide();
    } catch (const std::exception& e) {
        ErrorStr = ErrorMessage(e);
    }
    if (!ErrorStr.isEmpty()) {
        result = false;
        LogLine(QStringLiteral("uQvpmanger\\ConnecttoDB"), ErrorStr);
        const QString message = SignInFailureMessage(ErrorStr);
        ErrorStr.clear();
        FreeSession();
        ShowMessage(message);
        return false;
    }
    if (DbKindOf(ConDbtype) == TDbKind::Oracle)
        OraVerNo = GetOracleVersion();
    return result;
}

void TfmQvpmanger::CreateProvider()
{
    if (Apptbl)
        Apptbl->qvpro = nullptr;
    Qvpro = std::make_unique<TQvProvider>(Dbm.get());
    if (Apptbl)
        Apptbl->qvpro = Qvpro.get();
    TGeneralFunctions& gf = *Dbm->gf;
    gf.totalmsg = 0;
    gf.readmsg = 0;
    gf.StartPath = ProgramPath();
    gf.marvexpath = gf.StartPath;
    gf.Qvp_logstr = DateTimeToStr(Now()) + QStringLiteral(" :") + ConDbusernm;
    gf.userroles = QStringLiteral("default");
    gf.fileverno = QStringLiteral("7.4.3.0");
    gf.exeverno = QStringLiteral("11.0.0.0");
    gf.dbmflag = QStringLiteral("qvpman");
}

void TfmQvpmanger::LoadAppTables()
{
    if (Apptbl)
        return;
    Apptbl = std::make_unique<TAppTables>();
    Apptbl->qvpro = Qvpro.get();
    Appnode = Apptbl->LoadAppXML();
    Apptbl->enode = Appnode;
    Apptbl->MswinAuth = MsWinAuth;
}

void TfmQvpmanger::CheckOracleCharset()
{
    std::unique_ptr<TXDS> x(Dbm->GetXDS(nullptr));
    x->SetBuffered(true);
    x->SetSqlText(QStringLiteral("SELECT VALUE FROM NLS_DATABASE_PARAMETERS WHERE PARAMETER ='NLS_CHARACTERSET' "));
    x->open();
    QString value;
    while (!x->eof()) {
        value = Trim(x->fieldbyname(QStringLiteral("VALUE"))->AsString());
        x->next();
    }
    x->close();
    PnlHyperLink->setVisible(value != QLatin1String("AL32UTF8"));
}

int TfmQvpmanger::GetOracleVersion()
{
    std::unique_ptr<TXDS> x(Dbm->GetXDS(nullptr));
    x->SetSqlText(QStringLiteral("SELECT version FROM V$INSTANCE"));
    x->open();
    const QString version = x->fieldbyname(QStringLiteral("version"))->AsString();
    x->close();
    return Dbm->gf->GetNthString(version, 1, u'.').toInt();
}

void TfmQvpmanger::UseWindowsAuth()
{
    Old_Dbuser = ebUsernm->text();
    Old_DbPwd = ebPass->text();
    ebUsernm->setText(Trim(qEnvironmentVariable("USERDOMAIN")) + u'\\' + Trim(qEnvironmentVariable("USERNAME")));
    ebPass->clear();
    ebUsernm->setEnabled(false);
    ebPass->setEnabled(false);
    MsWinAuth = true;
}

void TfmQvpmanger::RestoreDBLoginCredentials(bool forget)
{
    if (forget) {
        Old_Dbuser.clear();
        Old_DbPwd.clear();
    }
    ebUsernm->setEnabled(true);
    ebPass->setEnabled(true);
    ebUsernm->setText(Old_Dbuser);
    ebPass->setText(Old_DbPwd);
    MsWinAuth = false;
}

void TfmQvpmanger::chkWinAuthClick()
{
    if (chkWinAuth->isChecked())
        UseWindowsAuth();
    else
        RestoreDBLoginCredentials(false);
}

void TfmQvpmanger::EnableDBVersion(bool enable)
{
    if (enable) {
        cbdbverno->setEnabled(true);
    } else {
        const QSignalBlocker block(cbdbverno);
        cbdbverno->setCurrentIndex(-1);
        cbdbverno->setEnabled(false);
    }
}

void TfmQvpmanger::FillDBVersionList()
{
    const QSignalBlocker block(cbdbverno);
    cbdbverno->setEnabled(true);
    cbdbverno->clear();
    cbdbverno->addItems({QStringLiteral("2008"), QStringLiteral("2012"), QStringLiteral("Above 2012")});
    cbdbverno->setCurrentIndex(-1);
}

void TfmQvpmanger::cbDbtypeChange()
{
    const bool mssql = DbKindOf(cbDbtype->currentText()) == TDbKind::MsSql;
    if (FActionName == QLatin1String("createapp") || FActionName == QLatin1String("removeapp")
        || FActionName == QLatin1String("modifyapp") || FActionName == QLatin1String("createcon"))
        chkWinAuth->setEnabled(mssql);
    if (mssql) {
        Label37->setText(QString());
        Label37->show();
        EnableDBVersion(true);
    } else {
        Label37->hide();
        EnableDBVersion(false);
    }
}

void TfmQvpmanger::cbdbvernoChange()
{
    const QString v = cbdbverno->currentText();
    if (v == QLatin1String("2008"))
        Label37->setText(QStringLiteral("SQL Server Native Client 10.0 needs to be installed in this system"));
    else if (v == QLatin1String("2012"))
        Label37->setText(QStringLiteral("SQL Server Native Client 11.0 needs to be installed in this system"));
    else if (!v.isEmpty())
        Label37->setText(QStringLiteral("ODBC Driver for SQL Server needs to bo installed in this system"));
    else
        Label37->setText(QString());
}

QString TfmQvpmanger::DefaultOracleSite()
{
    return QStringLiteral("https://docs.oracle.com/en/database/oracle/oracle-database/19/nlspg/"
                          "supporting-multilingual-databases-with-unicode.html");
}

void TfmQvpmanger::lblOrclSiteClick()
{
    QString site;
    if (Dbm && Dbm->gf && Dbm->gf->LocalProps)
        site = Trim(Dbm->gf->GetRegistry(QStringLiteral("oraclesite")));
    const QString url = site.isEmpty() ? DefaultOracleSite() : QStringLiteral("http://") + site;
    if (OpenUrl)
        OpenUrl(url);
}

// ---------------------------------------------------------------------------------------------
// Application sign-in

void TfmQvpmanger::ShowAppLoginPanel()
{
    EnableAppLoginPanel(true);
    pnlApplogin->show();
    pnlApplogin->raise();
    pnlConnectapp->show();
    pnlConnectapp->raise();
    btnCntappsubmit->setEnabled(true);
    pnlDBlogin->hide();
    ProgressBar->setValue(0);
    ProgressBar->setMaximum(ProgressBar->width());
    pnlInput->setWindowTitle(QString());
    if (cbApplist->isEnabled())
        cbApplist->setFocus();
    ClearAppLoginFields();
    if (!Dbm)
        InitDBManager();
    const QSignalBlocker block(cbApplist);
    cbApplist->clear();
    if (Dbm->Connect && Dbm->Connect->xml && Dbm->Connect->xml->DocumentElement())
        for (const TXMLNode& n : Dbm->Connect->xml->DocumentElement().ChildNodes())
            // An unfinished application waits for its removal; it cannot be signed in to.
            if (n.NodeType() == ntElement && !TAppTables::IsUnfinished(n))
                cbApplist->addItem(n.NodeName());
    cbApplist->setCurrentIndex(-1);
}

void TfmQvpmanger::cbApplistChange()
{
    if (!Dbm || !Dbm->Connect || !Dbm->Connect->xml || !Dbm->Connect->xml->DocumentElement())
        return;
    const QString name = cbApplist->currentText();
    if (name.isEmpty())
        return;
    for (const TXMLNode& n : Dbm->Connect->xml->DocumentElement().ChildNodes())
        if (n.NodeType() == ntElement && n.NodeName() == name) {
            ebUappDbtype->setText(UpperCase(n.ChildNodes().FindNode(QStringLiteral("db")).Text()));
            return;
        }
}

void TfmQvpmanger::btnCntappsubmitClick()
{
    DispatchAppAction();
}

void TfmQvpmanger::DispatchAppAction()
{
    StepProgress();
    AppLogin();
    StepProgress();
    btnCntappsubmit->setEnabled(false);
    Dbm->gf->ReConnectDB = false;
    if (FActionName == QLatin1String("upgradeapp")) {
        btnUappUpgrade->setEnabled(true);
        btnUappCancel->setEnabled(true);
        EnableAppLoginPanel(false);
        PrepareUpgradePanel();
    } else if (FActionName == QLatin1String("export")) {
        ShowExportStructures();
    } else if (FActionName == QLatin1String("import")) {
        ShowImportStructures();
    } else if (FActionName == QLatin1String("perfupgrade")) {
        ShowResaveStructures();
    } else if (FActionName == QLatin1String("createstructxml")) {
        ShowCreateStructXML();
    } else if (FActionName == QLatin1String("updatestrutprops")) {
        UpdateStructProperties();
    } else if (FActionName == QLatin1String("exportrru")) {
        ShowExportRRU();
    } else if (FActionName == QLatin1String("importrru")) {
        ShowImportRRU();
    } else if (FActionName == QLatin1String("onlineconversion")) {
        ShowOnlinePanel();
    }
    // The other application commands arrive with the subsystems that carry them out; their items
    // stay disabled in the command panel until then.
}

bool TfmQvpmanger::AppLogin()
{
    if (cbApplist->currentText().isEmpty())
        throw EQvError(QStringLiteral("Application name should not be empty"));
    if (ebAppusername->text().isEmpty())
        throw EQvError(QStringLiteral("User name should not be empty"));
    if (ebAppPwd->text().isEmpty())
        throw EQvError(QStringLiteral("Password should not be empty"));
    if (!HasOnlyAllowedChars(Trim(ebAppusername->text()), kAppUserChars))
        throw EQvError(QStringLiteral("Invalid Username"));
    Conappname = Trim(cbApplist->currentText());
    Conappusername = Trim(ebAppusername->text());
    Conapppwd = Trim(ebAppPwd->text());
    if (!Dbm)
        InitDBManager();
    LoadLocalProps();
    Conappname = UserPart(Conappname);
    Dbm->gf->connectionname = Conappname;
    Dbm->gf->AppName = Conappname;
    // A server that refuses the connection or cannot be reached is named with its address, as
    // the job runner names it: there was no session yet, so nothing was lost.
    ConnectToApplication(*Dbm, Conappname);
    if (!CheckAppUser(Conappusername, Conapppwd))
        throw EQvError(QStringLiteral("Invalid Username or Password"));
    return true;
}

bool TfmQvpmanger::CheckAppUser(const QString& user, const QString& password)
{
    std::unique_ptr<TXDS> x(Dbm->GetXDS(nullptr));
    x->SetSqlText(QStringLiteral("select * from qvusers where username = :u"));
    x->parambyname(QStringLiteral("u"))->SetAsString(user);
    x->open();
    bool ok = false;
    if (!x->eof()) {
        const QString stored = Trim(x->fieldbyname(QStringLiteral("password"))->AsString());
        const QString digest = TAppTables::PasswordDigest(password);
        TXField* accesscode = x->findfield(QStringLiteral("accesscode"));
        const QString code = accesscode ? accesscode->AsString() : QString();
        const bool hasPwd = x->findfield(QStringLiteral("pwd")) != nullptr;
        if (hasPwd && accesscode && !code.isEmpty())
            ok = Dbm->gf->EncryptPassword(digest, code) == stored;
        if (!ok)
            ok = digest == stored;
        if (!ok)
            ok = Dbm->gf->EncryptStr(password) == stored;
    }
    x->close();
    return ok;
}

void TfmQvpmanger::FillAppCombo(QComboBox* combo)
{
    if (!Dbm || Appnode.IsNull())
        return;
    const QSignalBlocker block(combo);
    combo->clear();
    const TDbKind wanted = FActionName == QLatin1String("onlineconversion") ? TDbKind::Postgre
                                                                            : DbKindOf(cbDbtype->currentText());
    for (const TXMLNode& n : Appnode.ChildNodes()) {
        if (n.NodeType() != ntElement || !n.HasChildNodes())
            continue;
        // An unfinished application is offered for its removal only.
        if (TAppTables::IsUnfinished(n) && FActionName != QLatin1String("removeapp"))
            continue;
        if (n.ChildNodes().FindNode(QStringLiteral("dbuser")).Text() == ConDbusernm)
            continue;
        if (wanted != TDbKind::Unknown && DbKindOf(n.ChildNodes().FindNode(QStringLiteral("db")).Text()) == wanted)
            combo->addItem(n.NodeName());
    }
    combo->setCurrentIndex(-1);
}

QString TfmQvpmanger::GetAppDetails(const QString& name) const
{
    if (Appnode.IsNull())
        return QStringLiteral(",,,");
    TXMLNode app;
    for (const TXMLNode& n : Appnode.ChildNodes())
        if (n.NodeType() == ntElement && n.NodeName() == name) {
            app = n;
            break;
        }
    if (app.IsNull())
        return QStringLiteral(",,,");
    auto child = [&app](const char* c) { return app.ChildNodes().FindNode(QLatin1String(c)).Text(); };
    return child("db") + u',' + child("dbcon") + u',' + child("dbuser") + u',';
}
