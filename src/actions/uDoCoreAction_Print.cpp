// Documents and attachments: PDF, print and preview forms through the print hub, the attachment
// tasks on the structure's attachment table, the bulk print job, and the download of stored
// attachments into the Downloads folder. File names that come from data or variables are taken
// as base names only, so nothing is written outside the folder it belongs in.
#include "uDoCoreAction.h"
#include "uDoCoreActionPrivate.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"
#include "uXDS.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace ActionNodes;

namespace {

const char* const kNoPrinting = "The document printing is not available";

QString BaseName(const QString& name, const char* what)
{
    return QvProviderInternal::CheckedBaseName(QvProviderInternal::FileNamePart(name), QLatin1String(what));
}

} // namespace

TDoCoreAction::TPrintDocsFactory& TDoCoreAction::PrintDocsFactory()
{
    static TPrintDocsFactory factory;
    return factory;
}

void TDoCoreAction::PreparePrintHub(IPrintDocs& hub, bool pdf)
{
    hub.Qvp = qvp;
    hub.Transid = transid;
    hub.parser = CoreParser;
    const bool iview = stype == QLatin1String("iviews") || stype == QLatin1String("listviews");
    if (pdf || iview) {
        if (StoreData)
            hub.storedata = StoreData;
        else
            hub.CallFromIview = true;
    } else {
        hub.storedata = StoreData;
    }
    const bool picked = SelectedRowList && !SelectedRowList->Rows.isEmpty();
    if (picked) {
        if (!pdf || SelectedRowList->Header.size() == 1)
            GetSelectedRecIds(hub.RecidList);
        else
            GetSelectedRecIdsAndForms(hub.RecidList, hub.F_PrintformList);
        if (hub.RecidList.isEmpty())
            throw EQvError(QStringLiteral("No record id in the selected rows"));
        RecId = hub.RecidList.first();
        hub.FromRemoteDoAction = FromRemoteDoAction;
    } else if (pdf) {
        hub.RecidList.append(RecId);
    }
}

// ---------------------------------------------------------------------------------------------
// PDF, print and preview

QString TDoCoreAction::PDF(const TXMLNode& node)
{
    Error_msg.clear();
    QString result;
    std::unique_ptr<IPrintDocs> hub;
    try {
        const QString form = ChildText(node, "pdfformlist");
        QString name = ChildText(node, "pdffilename");
        if (form.isEmpty()) {
            createmsgnode(QStringLiteral("No PDF Template has been selected."));
            return result;
        }
        if (name.isEmpty())
            name = form;
        // Only the file-name part counts, from a variable as from the task: the file goes into
        // the PDF folder and nowhere else.
        if (name.startsWith(u':'))
            name = QvProviderInternal::FileNamePart(CoreParser->GetVarValue(name.mid(1)));
        else
            name = QvProviderInternal::FileNamePart(ChildText(node, "pdffilename"));
        const QString folder = gf().StartPath + QStringLiteral("PDF/");
        if (Trim(name).isEmpty())
            name = form;
        name = BaseName(name, "PDF file name");
        if (!LowerCase(name).contains(QLatin1String(".pdf")))
            name += QStringLiteral(".pdf");
        QString shortName = name;
        QString path = folder + name;
        Trace(QStringLiteral("File Name : ") + path);
        QDir().mkpath(folder);
        hub = NewPrintHub();
        PreparePrintHub(*hub, true);
        if (RecId.isEmpty())
            throw EQvError(QStringLiteral("Recordid not defind to create PDF file"));
        const QString answer = hub->PDFPrint(StrToFloat(RecId), form, path);
        if (!answer.isEmpty()) {
            shortName = answer;
            path = ExtractFilePath(path) + answer;
        }
        hub.reset();
        const TXMLNode dsign = Child(node, "dsign");
        if (dsign && dsign.Text() == QLatin1String("t")) {
            if (!OnUpdateDigiSign)
                throw EQvError(QStringLiteral("Error in Digital signature : no signature service"));
            Error_msg = OnUpdateDigiSign(transid, form, path);
            if (!Error_msg.isEmpty())
                throw EQvError(QStringLiteral("Error in Digital signature : ") + Error_msg);
        }
        Trace(QStringLiteral("Created"));
        if (ChildText(node, "showpdf") == QLatin1String("t")) {
            result = path;
            createcmdnode(QStringLiteral("openfile"), QStringLiteral("PDF\\") + shortName);
            cmdnode += QStringLiteral("},");
        }
        CopyToPrintFilePath(path, RecId, false);
    } catch (const std::exception& e) {
        Error_msg = ErrorMessage(e);
    }
    if (!Error_msg.isEmpty()) {
        Log(QStringLiteral("PDF"), Error_msg);
        hub.reset();
        createmsgnode(Error_msg);
        Error_msg.clear();
    }
    return result;
}

QString TDoCoreAction::PrintForm(const TXMLNode& node)
{
    return PrintOrPreview(node, false);
}

QString TDoCoreAction::PreviewForm(const TXMLNode& node)
{
    return PrintOrPreview(node, true);
}

QString TDoCoreAction::PrintOrPreview(const TXMLNode& node, bool preview)
{
    QString result;
    Error_msg.clear();
    std::unique_ptr<IPrintDocs> hub;
    try {
        QString form = ChildText(node, preview ? "previewformlist" : "printformlist");
        if (form.isEmpty()) {
            createmsgnode(QStringLiteral("Print form Template should not be left empty"));
            return result;
        }
        if (form.startsWith(u':')) {
            Trace(QStringLiteral("Var Form Name : ") + form);
            form = CoreParser->GetVarValue(form.mid(1));
        }
        QDir().mkpath(gf().StartPath);
        // The form's name is also the file's: a base name inside the start folder.
        QString path =
            gf().StartPath + QvProviderInternal::CheckedBaseName(form, QStringLiteral("print form file name"));
        Trace(QStringLiteral("Creating print/preview form"));
        Trace(QStringLiteral("Form Name : ") + form);
        Trace(QStringLiteral("File Name : ") + path);
        bool printmode = false;
        hub = NewPrintHub();
        PreparePrintHub(*hub, false);
        if (ExtractFileExt(path).isEmpty()) {
            path += QStringLiteral(".txt");
            printmode = true;
        }
        if (RecId.isEmpty())
            throw EQvError(QStringLiteral("Recordid not defind to create printform"));
        if (stype == QLatin1String("iviews") || stype == QLatin1String("listviews"))
            QFile::remove(path);
        hub->PrintDocument(StrToFloat(RecId), form, path, printmode);
        if (preview)
            CopyToPrintFilePath(path, RecId, false);
        result = path;
        createcmdnode(QStringLiteral("openfile"), form);
        cmdnode += preview ? QStringLiteral(",\"preview\":\"yes\"") : QStringLiteral(",\"print\":\"yes\"");
        cmdnode += QStringLiteral("},");
    } catch (const std::exception& e) {
        Error_msg = ErrorMessage(e);
    }
    if (!Error_msg.isEmpty()) {
        Log(preview ? QStringLiteral("PreviewForm") : QStringLiteral("PrintForm"), Error_msg);
        createmsgnode(Error_msg);
        Error_msg.clear();
    }
    hub.reset();
    return result;
}

// ---------------------------------------------------------------------------------------------
// Attachments

QString TDoCoreAction::ViewAttachmentTask(const TXMLNode& node)
{
    if (transid.isEmpty())
        throw EQvError(QStringLiteral("Structure Name not found for view attachment task"));
    if (RecId.isEmpty())
        throw EQvError(QStringLiteral("Record Id not found for view attachment task"));
    QString name = ChildText(node, "attachmentformlist");
    if (name.startsWith(u':'))
        name = name.mid(1);
    const QString file = GetParamValue(name);
    if (file.isEmpty())
        throw EQvError(QStringLiteral("File Name not found for view attachment task"));
    const QString result = qvp->ViewAttachments(gf().SessionId, transid, RecId, file);
    createcmdnode(QStringLiteral("openfile"), result);
    cmdnode += QStringLiteral("},");
    return result;
}

QString TDoCoreAction::AttachTask(const TXMLNode& /*node*/)
{
    const QString file = CoreParser->GetVarValue(QStringLiteral("__file"));
    if (RecId == QLatin1String("0"))
        throw EQvError(QStringLiteral("Recordid not found for attach"));
    if (sName.isEmpty())
        throw EQvError(QStringLiteral("Structure Name not found for attach"));
    // The structure's attachment table, the one the downloads and views read.
    qvp->SetAttachments(sName + QStringLiteral("attach"), RecId, file);
    return QStringLiteral("File attached successfully");
}

void TDoCoreAction::DownLoadAttachment(const QString& Transid, const QString& RecordId,
                                       const QString& AttachmentNames, const QString& /*FilePath*/)
{
    Error_msg.clear();
    Trace(QStringLiteral("Executing Bulk DownLoad Attachment."));
    const auto resolved = [this](const QString& v) {
        return v.startsWith(u':') ? CoreParser->GetVarValue(v.mid(1)) : v;
    };
    const QString structure = resolved(Transid);
    if (structure.isEmpty()) {
        Trace(QStringLiteral("Transid not defined in action."));
        return;
    }
    const QString record = resolved(RecordId);
    if (record.isEmpty()) {
        Trace(QStringLiteral("RecordId not defined in action."));
        return;
    }
    if (AttachmentNames.isEmpty()) {
        Trace(QStringLiteral("AttachmentNames not defined in action."));
        return;
    }
    QString current;
    try {
        TDBManager& dbm = *qvp->dbm;
        const QString& L = gf().SQLLower;
        const QString folder = gf().StartPath + QStringLiteral("Downloads/");
        QDir().mkpath(gf().StartPath);
        QDir().mkpath(folder);
        const QString table = structure + QStringLiteral("attach");
        QvProviderInternal::CheckSqlIdentifier(table, QStringLiteral("attachment table"));
        QStringList names;
        if (AttachmentNames == QLatin1String("*")) {
            std::unique_ptr<TXDS> ds(dbm.GetXDS(nullptr));
            ds->SetBuffered(true);
            ds->CDS->SetCommandText(QStringLiteral("select filename from ") + table + QStringLiteral(" where ") + L
                                    + QStringLiteral("(recordid) = :recordid"));
            ds->AssignParam(0, record, QStringLiteral("c"));
            ds->open();
            for (ds->CDS->First(); !ds->CDS->Eof(); ds->CDS->Next())
                names << ds->CDS->FieldByName(QStringLiteral("filename"))->AsString();
            ds->close();
        } else {
            const QString list = resolved(AttachmentNames);
            if (!list.contains(u','))
                names << list;
            else
                for (const QString& item : list.split(u',')) {
                    const QString n = Trim(item);
                    if (n.isEmpty())
                        break;
                    names << n;
                }
        }
        for (const QString& n : names) {
            current = n;
            // A stored name is a file name, never a path: "../x" or "a/b" is refused.
            const QString base = QvProviderInternal::CheckedBaseName(n, QStringLiteral("attachment file name"));
            const QString where = L + QStringLiteral("(recordid)=:recordid and ") + L + QStringLiteral("(filename)=:filename");
            dbm.ReadBlob(QStringLiteral("template"), table, where,
                         {{QStringLiteral("recordid"), record}, {QStringLiteral("filename"), LowerCase(n)}}, folder + base);
        }
        if (!downloadfilepath) {
            createcmdnode(QStringLiteral("filepath"), folder);
            cmdnode += QStringLiteral("},");
            downloadfilepath = true;
        }
    } catch (const std::exception& e) {
        Error_msg = ErrorMessage(e);
        const QString text =
            QStringLiteral("File ") + current + QStringLiteral(" not downloaded because of : ") + Error_msg;
        Trace(text);
        createmsgnode(text);
        Log(QStringLiteral("DownLoadAttachment"), Error_msg);
        Error_msg.clear();
    }
}

// ---------------------------------------------------------------------------------------------
// Bulk printing

QString TDoCoreAction::BulkPrinting(const QString& sThreadNo)
{
    Error_msg.clear();
    Trace(QStringLiteral(" "));
    Trace(QStringLiteral("\\\\UDocoreAction\\Bulkprinting procedure starts"));
    Trace(QStringLiteral(" "));
    Trace(QStringLiteral("Creating Printdocs"));
    std::unique_ptr<IPrintDocs> hub;
    try {
        hub = NewPrintHub();
        hub->Qvp = qvp;
        hub->Transid = transid;
        hub->parser = CoreParser;
        if (!ForQvService) {
            if (StoreData)
                hub->storedata = StoreData;
            else
                hub->CallFromIview = true;
        }
        hub->isScheduled = isScheduled;
        hub->ForQvService = ForQvService;
        hub->ForQvScript = ForQvScript;
        hub->ExJobId = jobid;
        hub->SchJobid = SchJobid;
        hub->OnAddExportJobsException = OnAddExportJobsException;
        hub->BulkPrint(sThreadNo);
        if (ForQvService && !hub->ErrMsg.isEmpty())
            throw EQvError(hub->ErrMsg);
        Trace(QStringLiteral("Destroying Printdocs"));
        hub.reset();
    } catch (const std::exception& e) {
        Error_msg = ErrorMessage(e);
    }
    if (!Trim(Error_msg).isEmpty()) {
        Trace(QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) + QLatin1Char('\\')
              + gf().AppName + QLatin1Char('\\') + gf().username + QStringLiteral("\\uDoCoreAction\\BulkPrinting - ")
              + Error_msg);
        hub.reset();
        errmsg = Error_msg;
        Error_msg.clear();
    }
    Trace(QStringLiteral(" "));
    Trace(QStringLiteral("\\UDocoreAction\\\\Bulkprinting procedure ends"));
    Trace(QStringLiteral(" "));
    return QString();
}

// ---------------------------------------------------------------------------------------------
// The print-file folder

