#include "uMailActions.h"

#include "Errors.h"
#include "UMarvexEVAL.h"
#include "uDBManager.h"
#include "uDoCoreAction.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uMSWord.h"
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

// The action engine's mail component as the mail subsystem's TXSMTP: the engine fills the
// interface's fields and events, the send hands them to the component. The engine's
// AssignIviewProps event reaches the component through Mail.
class TActionSMTP : public IActionSMTP {
public:
    QString SendMail(const TXMLNode& n) override
    {
        Mail.Qvpro = Qvpro;
        Mail.Parser = Parser;
        Mail.StructName = StructName;
        Mail.StructType = StructType;
        if (!StructCaption.isEmpty())
            Mail.StructCaption = StructCaption;
        Mail.RecId = RecId;
        Mail.AssTStruct = AssTStruct;
        Mail.CurRowno = CurRowno;
        Mail.OnGetImagesForAttachment = OnGetImagesForAttachment;
        Mail.OnGetUploadedFilesForAttachment = OnGetUploadedFilesForAttachment;
        return Mail.SendMail(n);
    }
    TXSMTP Mail;
};

// The e-mail definition run's AssignIviewProps (tSMail is the TSendEMail that called
// SetMailIviewProps) as the engine's event on a TActionSMTP.
std::function<TMarvexEVAL*(IActionSMTP&)> BindIviewProps(void* tSMail)
{
    TSendEMail* mail = static_cast<TSendEMail*>(tSMail);
    return [mail](IActionSMTP& s) -> TMarvexEVAL* {
        auto* a = dynamic_cast<TActionSMTP*>(&s);
        if (!a)
            return nullptr;
        TMarvexEVAL* p = mail->AssignIviewProps(&a->Mail);
        a->StructCaption = a->Mail.StructCaption;
        a->AssTStruct = a->Mail.AssTStruct;
        return p;
    };
}

// The engine's AssignIviewProps belongs to the definition run it was bound in: it is given back
// when the run ends, so the engine never calls into a freed mail object.
struct TIviewPropsAside {
    TDoCoreAction& e;
    std::function<TMarvexEVAL*(IActionSMTP&)> kept;
    explicit TIviewPropsAside(TDoCoreAction& x) : e(x), kept(x.AssignIviewProps) {}
    ~TIviewPropsAside() { e.AssignIviewProps = kept; }
};

QString SendNode(TDoCoreAction& e, const TXMLNode& node)
{
    TGeneralFunctions& gf = *e.qvp->dbm->gf;
    TDoCoreAction::CheckMailAccount(gf);
    TActionSMTP smtp;
    bool lent = false;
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
        // The iview's grid, caption and evaluator from the definition run that ran the iview
        // (getcell reads that grid); the engine lends its evaluator slot to it for this mail only.
        if (e.AssignIviewProps)
            if (TMarvexEVAL* p = e.AssignIviewProps(smtp)) {
                smtp.Parser = p;
                lent = true;
            }
    }
    // Left lent, the engine's evaluator would point into the run's iview, freed with the run.
    struct TGiveBack {
        TDoCoreAction& e;
        bool lent;
        ~TGiveBack()
        {
            if (lent)
                e.ReSetParser();
        }
    } giveBack{e, lent};
    if (e.stype == QLatin1String("tstructs") || (e.stype == QLatin1String("iviews") && e.StoreData)) {
        smtp.OnGetImagesForAttachment = [&e](const QString& a, const QString& r) { return e.GetImagesForAttachment(a, r); };
        smtp.OnGetUploadedFilesForAttachment = [&e](const QString& a) { return e.GetUploadedFilesForAttachment(a); };
    }
    // The print attachments (print forms, PDF forms, report templates) come from one print hub,
    // which lives until the mail is sent.
    std::unique_ptr<IPrintDocs> hub;
    if (TDoCoreAction::PrintDocsFactory() && (e.stype == QLatin1String("tstructs") || e.stype == QLatin1String("iviews")))
        hub = TDoCoreAction::PrintDocsFactory()(e.qvp);
    // The adapter passes only the engine's fields on: the print events go to its mail object.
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
            smtp.Mail.OnPrintDocForm = [h](bool mode, const QString& type, const QString& form, const QString& file) {
                h->PrintDocForm(mode, type, form, file);
            };
            smtp.Mail.OnPrintDocForMail = [h](bool mode, int row, QStringList& docs) {
                if (auto* p = dynamic_cast<TPrintDocs*>(h))
                    p->PrintDocForMail(mode, row, docs);
            };
        }
        smtp.Mail.OnPrintPDFaws = [h](double id, const QString& form, const QString& file) { return h->PDFPrint(id, form, file); };
        smtp.Mail.OnFastReportPrint = [h](double id, const QString& form, const QString& file, const QString& spath) {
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
    TIviewPropsAside props(e);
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
    m.OnSetIviewProps = [&e](void* mail, const QString& ivname) { e.SetMailIviewProps(mail, ivname); };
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
    TIviewPropsAside props(e);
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
    // An iview attached as a Word document is written by the document printing's own layer.
    TXSMTP::IviewWordWriter() = [](const TIviewWordDoc& d) {
        return uMSWord::TMSWord::GridDocument(d.dbm, d.SG, {d.Head1, d.Head2, d.Head3}, d.TransDesc, d.AlignList,
                                              d.ColNames, d.SaveFile);
    };
    TDoCoreAction::EMailDefSender() = &RunDefinitionForJob;
    TDoCoreAction::IviewPropsBinder() = &BindIviewProps;
    TDoCoreAction::MailSender() = [](TDoCoreAction& e, const TXMLNode& n) { return SendNode(e, n); };
    TDoCoreAction::HandlerInstallers().push_back([](TDoCoreAction& e, TMarvexEVAL& p) {
        p.OnSendEMail = [&e](const QString& def, const QString& params) { RunDefinition(e, def, params); };
    });
}
