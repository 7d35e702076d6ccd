#include "uMailActions.h"

#include "Errors.h"
#include "UMarvexEVAL.h"
#include "uDBManager.h"
#include "uDoCoreAction.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uPrintDocs.h"
#include "uQvProvider.h"
#include "uSendEMail.h"
#include "uStoreData.h"
#include "uXSMTP.h"

namespace {

void Trace(TGeneralFunctions& gf, const QString& s)
{
    if (gf.DoDebug && gf.DoDebug->Msg)
        gf.DoDebug->Msg(s);
}

QString SendNode(TDoCoreAction& e, const TXMLNode& node)
{
    TGeneralFunctions& gf = *e.qvp->dbm->gf;
    if (gf.MailHost.trimmed().isEmpty() || gf.MailPort.trimmed().isEmpty() || gf.MailFrom.trimmed().isEmpty())
        throw EQvError(QStringLiteral("Authentication details for sending mail are not found"));
    TXSMTP smtp;
    smtp.Qvpro = e.qvp;
    smtp.Parser = e.CoreParser;
    if (e.stype == QLatin1String("tstructs")) {
        smtp.StructType = QStringLiteral("tstruct");
        smtp.StructName = e.sName;
        smtp.RecId = e.RecId;
    } else if (e.stype == QLatin1String("iviews")) {
        smtp.StructType = QStringLiteral("iview");
        smtp.StructName = e.sName;
        smtp.RecId = e.RecId;
    }
    if (e.stype == QLatin1String("tstructs") || (e.stype == QLatin1String("iviews") && e.StoreData)) {
        smtp.OnGetImagesForAttachment = [&e](const QString& a, const QString& r) { return e.GetImagesForAttachment(a, r); };
        smtp.OnGetUploadedFilesForAttachment = [&e](const QString& a) { return e.GetUploadedFilesForAttachment(a); };
    }
    // The print attachments (print forms, PDF forms, report templates) come from one print hub,
    // which lives until the mail is sent.
    std::unique_ptr<IPrintDocs> hub;
    if (TDoCoreAction::PrintDocsFactory() && (e.stype == QLatin1String("tstructs") || e.stype == QLatin1String("iviews")))
        hub = TDoCoreAction::PrintDocsFactory()(e.qvp);
    if (hub) {
        const bool record = e.stype == QLatin1String("tstructs");
        IPrintDocs* h = hub.get();
        h->Qvp = e.qvp;
        h->parser = e.CoreParser;
        h->ForQvScript = e.ForQvScript;
        h->storedata = e.StoreData;
        h->CallFromIview = !e.StoreData;
        h->Transid = record ? e.sName : e.transid;
        if (record) {
            smtp.OnPrintDocForm = [h](bool mode, const QString& type, const QString& form, const QString& file) {
                h->PrintDocForm(mode, type, form, file);
            };
            smtp.OnPrintDocForMail = [h](bool mode, int row, QStringList& docs) {
                if (auto* p = dynamic_cast<TPrintDocs*>(h))
                    p->PrintDocForMail(mode, row, docs);
            };
        }
        smtp.OnPrintPDFaws = [h](double id, const QString& form, const QString& file) { return h->PDFPrint(id, form, file); };
        smtp.OnFastReportPrint = [h](double id, const QString& form, const QString& file, const QString& spath) {
            return h->FastReportPrint(id, form, file, spath);
        };
    }
    try {
        return smtp.SendMail(node);
    } catch (const EQvError& x) {
        Trace(gf, QStringLiteral("Error while sending mail :") + x.Message());
        throw;
    }
}

void RunDefinition(TDoCoreAction& e, const QString& def, const QString& params)
{
    TGeneralFunctions& gf = *e.qvp->dbm->gf;
    // The engine's store and source point into the definition run's objects only during it.
    struct TRestore {
        TDoCoreAction& e;
        TStoreData* sd;
        QString stype, sName, RecId;
        ~TRestore()
        {
            e.StoreData = sd;
            e.stype = stype;
            e.sName = sName;
            e.RecId = RecId;
        }
    } restore{e, e.StoreData, e.stype, e.sName, e.RecId};
    TSendEMail m(e.qvp);
    m.MainParser = e.CoreParser;
    m.OnSendMail = [&e](const TXMLNode& n) { return SendNode(e, n); };
    m.OnSetParser = [&e](TMarvexEVAL* p) { e.SetParser(p); };
    m.OnReSetParser = [&e] { e.ReSetParser(); };
    m.OnSetStoreData = [&e](TStoreData* sd, double rid) {
        e.StoreData = sd;
        e.stype = QStringLiteral("tstructs");
        e.sName = sd ? sd->TransType() : QString();
        e.RecId = QString::number(rid, 'f', 0);
    };
    m.OnSetIviewProps = [&e](void*, const QString& ivname) {
        e.stype = QStringLiteral("iviews");
        e.sName = ivname;
    };
    try {
        m.SendEMail(def, params);
    } catch (const EQvError& x) {
        if (gf.DoDebug)
            gf.DoDebug->Log(gf.Qvp_logstr + QStringLiteral("\\uDoCoreAction\\SendEMail - ") + x.Message());
        Trace(gf, QStringLiteral("Error in sending mail. ") + x.Message());
        throw EQvError(QStringLiteral("Erron in sending mail. ") + x.Message());
    }
}

// A script job's sendemail: the definition run bound to the engine's own hooks; the caller
// (TDoCoreAction::SendEMail) logs and reports a failure.
void RunDefinitionForJob(TDoCoreAction& e, const QString& def, const QString& params)
{
    // The record stores belong to the definition run and go with it: the engine does not keep
    // pointing into them.
    struct TRestore {
        TDoCoreAction& e;
        TStoreData* sd;
        ~TRestore()
        {
            if (e.StoreData != sd)
                e.StoreData = sd;
        }
    } restore{e, e.StoreData};
    TSendEMail m(e.qvp);
    m.MainParser = e.CoreParser;
    m.ForQvScript = e.ForQvScript;
    m.SchJobid = e.SchJobid;
    m.ActionName = e.name;
    m.ScriptName = e.Job_ScriptName;
    m.OnSendMail = [&e](const TXMLNode& n) { return e.SendMailNode(n); };
    m.OnSetParser = [&e](TMarvexEVAL* p) { e.SetParser(p); };
    m.OnReSetParser = [&e] { e.ReSetParser(); };
    m.OnSetStoreData = [&e](TStoreData* sd, double rid) { e.SetMailStoreData(sd, rid); };
    m.OnSetIviewProps = [&e](void* mail, const QString& ivname) { e.SetMailIviewProps(mail, ivname); };
    m.SendEMail(def, params);
}

} // namespace

void InstallMailActions()
{
    TDoCoreAction::EMailDefSender() = &RunDefinitionForJob;
    TDoCoreAction::MailSender() = [](TDoCoreAction& e, const TXMLNode& n) { return SendNode(e, n); };
    TDoCoreAction::HandlerInstallers().push_back([](TDoCoreAction& e, TMarvexEVAL& p) {
        p.OnSendEMail = [&e](const QString& def, const QString& params) { RunDefinition(e, def, params); };
    });
}
