// The run of an e-mail definition: its keys from the script or the EmailDef row, the general and
// structure mails, the structure objects kept for repeated use and the mail node.

#include "uSendEMail.h"

#include "Errors.h"
#include "Format.h"
#include "UMarvexEVAL.h"
#include "UParse.h"
#include "uDBManager.h"
#include "uConnect.h"
#include "uDisplayTypes.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uMarvexQuery.h"
#include "uQvProvider.h"
#include "uStoreData.h"
#include "uStructDef.h"
#include "uValidate.h"
#include "uWorkflowSql.h"
#include "uXDS.h"

using namespace WorkflowSql;

namespace {

QString MessageOf(const std::exception& e)
{
    if (const auto* q = dynamic_cast<const EQvError*>(&e))
        return q->Message();
    return QString::fromUtf8(e.what());
}

} // namespace


const QStringList& TSendEMail::DefinitionKeys()
{
    static const QStringList keys = {
        "Qvp_EMailSource", "Qvp_EMailTransid", "Qvp_EMailIView",     "Qvp_EMailTo",         "Qvp_EMailCC",
        "Qvp_EMailBCC",    "Qvp_EMailSubject", "Qvp_EMailAttachment", "Qvp_EMailBody", "Qvp_EMailAttachRenameList"};
    return keys;
}

TSendEMail::TSendEMail(TQvProvider* QvPro) : Qvp(QvPro)
{
    sxds.reset(Qvp->dbm->GetXDS(nullptr));
    sxds->SetBuffered(true);
    dxds.reset(Qvp->dbm->GetXDS(nullptr));
}

TSendEMail::~TSendEMail()
{
    for (TXDS* x : {mxds.get(), sxds.get(), dxds.get()})
        if (x)
            x->close();
    DbObjs.clear();
    iview.reset();
}

TGeneralFunctions* TSendEMail::gf() const
{
    return Qvp->dbm->gf;
}

void TSendEMail::Trace(const QString& s) const
{
    TGeneralFunctions* g = gf();
    if (g && g->DoDebug && g->DoDebug->Msg)
        g->DoDebug->Msg(s);
}

void TSendEMail::LogLine(const QString& s) const
{
    TGeneralFunctions* g = gf();
    if (g && g->DoDebug)
        g->DoDebug->Log(g->Qvp_logstr + s);
}

QString TSendEMail::DbType() const
{
    return Qvp->dbm->Connection ? Qvp->dbm->Connection->DbType.toLower() : QString();
}

QString TSendEMail::SendEMail(const QString& EMailDefName, const QString& ParamString)
{
    Trace(QStringLiteral("Executing SendEMail..."));
    b_Failed = false;
    checkForEmailTables();
    DefName = EMailDefName;
    NowStringId = gf()->NowString();
    if (StructType == QLatin1String("t")) {
        v_Transid = StructName;
        v_Recordid = Recordid;
    }
    EMailParamStr = ParamString;
    StoreEmailDetails();
    QString err;
    try {
        CollectScriptVars();
        if (!EMailDefName.isEmpty()) {
            FromDef = true;
            OpenMailDataCDS(EMailDefName);
        }
        GetMailDetails();
    } catch (const std::exception& e) {
        err = MessageOf(e);
        if (err.isEmpty())
            err = QStringLiteral("Fail");
    }
    UpdateMailDetails(err);
    if (!err.isEmpty()) {
        LogLine(QStringLiteral("\\uSendEMail\\SendEMail - ") + err);
        Trace(QStringLiteral("Error in SendEMail-") + err);
        throw EQvError(QStringLiteral("Error in SendEMail-") + err);
    }
    Trace(QStringLiteral("SendEMail ends."));
    return QString();
}

void TSendEMail::CollectScriptVars()
{
    Trace(QStringLiteral("Registering email data from variables."));
    if (!MainParser)
        return;
    for (const QString& key : DefinitionKeys())
        if (MainParser->Varlist().contains(key, Qt::CaseInsensitive))
            ScriptVars << key + u'=' + MainParser->GetVarValue(key);
}

void TSendEMail::OpenMailDataCDS(const QString& name)
{
    Trace(QStringLiteral("Fetching email data from table..."));
    mxds.reset(Qvp->dbm->GetXDS(nullptr));
    // The name is bound, never written into the statement.
    OpenBuffered(*mxds, QStringLiteral("emaildef"),
                 QStringLiteral("select ") + DefinitionKeys().join(u',') + QStringLiteral(" from EmailDef where ")
                     + gf()->SQLLower + QStringLiteral("(EMailDefName)=:defname"),
                 {name.toLower()});
    if (RecordCount(*mxds) == 0)
        throw EQvError(QStringLiteral("Specified EMailDefName ") + name + QStringLiteral(" is not found"));
    Trace(QStringLiteral("OpenMailDataCDS ends."));
}

QString TSendEMail::GetMailValue(const QString& key)
{
    Trace(QStringLiteral("Getting value for ") + key);
    QString value;
    bool found = false;
    for (const QString& pair : ScriptVars) {
        const qsizetype eq = pair.indexOf(u'=');
        if (pair.left(eq).compare(key, Qt::CaseInsensitive) == 0) {
            value = pair.mid(eq + 1);
            found = true;
            break;
        }
    }
    if (!found && FromDef && mxds)
        value = Str(*mxds, key);
    value = value.toLower();
    Trace(key + u'=' + value);
    return value;
}

void TSendEMail::RegisterDefinitionVars(TEVAL* parser)
{
    if (!mxds || !parser || RecordCount(*mxds) == 0)
        return;
    for (const QString& key : DefinitionKeys())
        parser->RegisterVar(key, u'c', Str(*mxds, key));
}

void TSendEMail::RegisterScriptVars(TEVAL* parser)
{
    if (!parser)
        return;
    for (const QString& pair : ScriptVars) {
        const qsizetype eq = pair.indexOf(u'=');
        parser->RegisterVar(pair.left(eq), u'c', pair.mid(eq + 1));
    }
}

void TSendEMail::GetMailDetails()
{
    Trace(QStringLiteral("Getting mail details."));
    try {
        QString source = GetMailValue(QStringLiteral("Qvp_EMailSource"));
        if (source.isEmpty())
            source = QStringLiteral("general");
        if (source == QLatin1String("general")) {
            SendMailGeneral();
        } else if (source == QLatin1String("tstruct")) {
            SendMailFormData();
        } else if (source == QLatin1String("iview rows") || source == QLatin1String("iview")) {
            const QString name = GetMailValue(QStringLiteral("Qvp_EMailIview"));
            if (name.isEmpty())
                throw EQvError(QStringLiteral("Iview name is not found in definition"));
            if (source == QLatin1String("iview rows"))
                SendMailFromSql(name);
            else
                SendMailFromIview(name);
        }
    } catch (const std::exception& e) {
        const QString m = MessageOf(e);
        LogLine(QStringLiteral("\\uSendEmail\\GetMailDetails - ") + m);
        Trace(QStringLiteral("Error in GetMailDetails-") + m);
        throw;
    }
}

void TSendEMail::SendMailGeneral()
{
    try {
        if (FromDef)
            RegisterDefinitionVars(MainParser);
        RegisterScriptVars(MainParser);
        try {
            PrepareMailXML(MainParser);
            if (OnSetParser)
                OnSetParser(MainParser);
            CurLine = 1;
            SendPreparedMail();
            SuccLine = 1;
        } catch (...) {
            if (OnReSetParser)
                OnReSetParser();
            throw;
        }
        if (OnReSetParser)
            OnReSetParser();
    } catch (const std::exception& e) {
        const QString m = MessageOf(e);
        StoreExceptionDetails(m);
        LogLine(QStringLiteral("\\uSendEmail\\SendMailGeneral - ") + m);
        Trace(QStringLiteral("Error in SendMailGeneral-") + m);
        throw;
    }
}

void TSendEMail::SendMailFormData()
{
    try {
        try {
            CurLine = 1;
            const QString transid = GetMailValue(QStringLiteral("Qvp_EMailTransid"));
            Dbobj = GetDbObj(transid);
            if (FromDef)
                RegisterDefinitionVars(Dbobj->parser.get());
            const double rid = StrToFloat(EMailParamStr);
            LoadAndValidate(rid);
            RegisterScriptVars(Dbobj->parser.get());
            if (OnSetStoreData)
                OnSetStoreData(Dbobj->sd.get(), rid);
            if (OnSetParser)
                OnSetParser(Dbobj->parser.get());
            PrepareMailXML(Dbobj->parser.get());
            if (ForDeskTop)
                CallServiceSendMail = true;
            SendPreparedMail();
            SuccLine = 1;
        } catch (...) {
            if (OnReSetParser)
                OnReSetParser();
            throw;
        }
        if (OnReSetParser)
            OnReSetParser();
    } catch (const std::exception& e) {
        const QString m = MessageOf(e);
        StoreExceptionDetails(m);
        LogLine(QStringLiteral("\\uSendEmail\\SendMailFormData - ") + m);
        Trace(QStringLiteral("Error in SendMailFormData-") + m);
        throw;
    }
}

pDbObj TSendEMail::GetDbObj(const QString& transid)
{
    Trace(QStringLiteral("Getting DbObj"));
    for (const auto& o : DbObjs)
        if (o->name == transid)
            return o.get();
    auto o = TDbObj::Open(Qvp, transid);
    PrepareExpressions(*o);
    DbObjs.push_back(std::move(o));
    return DbObjs.back().get();
}

void TSendEMail::PrepareExpressions(TDbObj& o)
{
    Trace(QStringLiteral("Preparing expressions"));
    o.PrepareFields();
}

void TSendEMail::LoadAndValidate(double recordid)
{
    Trace(QStringLiteral("Loading and validating data for tstruct = ") + Dbobj->name + QStringLiteral(", recordid ")
          + FloatToStr(recordid));
    sType = QStringLiteral("tstructs");
    sName = Dbobj->sd->TransType();
    sRecid = recordid;
    Dbobj->sd->LoadTrans(recordid);
    Dbobj->parser->RegisterVar(QStringLiteral("ChildDoc"), u'c', Dbobj->sd->ChildDoc);
    Dbobj->parser->RegisterVar(QStringLiteral("recordid"), u'n', FloatToStr(recordid));
    Dbobj->val->FillAndValidate(false);
}

void TSendEMail::PrepareMailXML(TEVAL* parser)
{
    Trace(QStringLiteral("Preapring xml."));
    xml = LoadXMLData(QStringLiteral("<root></root>"));
    TXMLNode root = xml->DocumentElement();
    auto v = [&](const char* key) { return parser ? parser->GetVarValue(QString::fromLatin1(key)) : QString(); };
    QString attachList = v("Qvp_EMailAttachment");
    attachList.replace(u',', u';');
    root.AddChild(QStringLiteral("mailto")).SetText(v("Qvp_EMailTo"));
    root.AddChild(QStringLiteral("cc")).SetText(v("Qvp_EMailCC"));
    root.AddChild(QStringLiteral("subject")).SetText(v("Qvp_EMailSubject"));
    root.AddChild(QStringLiteral("body")).SetText(v("Qvp_EMailBody"));
    root.AddChild(QStringLiteral("attach")).SetText(attachList);
    root.AddChild(QStringLiteral("msoutlook")).SetText(QString());
    root.AddChild(QStringLiteral("edattach")).SetText(attachList);
    root.AddChild(QStringLiteral("attachrenamelist")).SetText(v("Qvp_EMailAttachRenameList"));
    root.AddChild(QStringLiteral("bcc")).SetText(v("Qvp_EMailBCC"));
}

void TSendEMail::SendPreparedMail()
{
    Trace(QStringLiteral("Sending mail."));
    try {
        const TXMLNode root = xml->DocumentElement();
        if (CallServiceSendMail) {
            if (!OnSendMailForService)
                throw EQvError(QStringLiteral("The mail is not available"));
            OnSendMailForService(root);
        } else {
            if (!OnSendMail)
                throw EQvError(QStringLiteral("The mail is not available"));
            OnSendMail(root);
        }
    } catch (const std::exception& e) {
        const QString m = MessageOf(e);
        LogLine(QStringLiteral("\\uSendEmail\\SendPreparedMail - ") + m);
        Trace(QStringLiteral("Error in SendMail.") + m);
        throw;
    }
}
