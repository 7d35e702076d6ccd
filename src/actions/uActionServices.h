#pragma once
// The mail component and the print hub as the action engine drives them. Both come from later
// subsystems: the engine makes them through TDoCoreAction::MailFactory() and
// TDoCoreAction::PrintDocsFactory(), which the program's entry assigns once those subsystems
// exist. Unassigned, "email" fails with "The mail is not available" (after the settings check),
// "pdf", "print form" and "preview form" answer "The document printing is not available" and the
// bulk print job keeps that text in errmsg.

#include "XmlDoc.h"

#include <QString>
#include <QStringList>

#include <functional>

class TMarvexEVAL;
class TQvProvider;
class TStoreData;

// What the mail task asks of the print hub for the attachments of a mail.
using TOnPrintDocForm =
    std::function<void(bool PrintMode, const QString& PrintType, const QString& FormName, const QString& FileName)>;
using TOnPrintPDFaws = std::function<QString(double Recordid, const QString& FormName, const QString& FileName)>;
using TOnFastReportPrint =
    std::function<QString(double Recordid, const QString& FormName, const QString& FileName, const QString& spath)>;
using TOnGetImagesForAttachment = std::function<QString(const QString& AttachedImgs, const QString& RefferedImgs)>;
using TOnGetUploadedFilesForAttachment = std::function<QString(const QString& AttachStr)>;
using TOnAddExportJobsException = std::function<void(const QString& srecid, const QString& sErrMsg)>;

// The mail component (TXSMTP): the caller fills the fields and events, then SendMail.
class IXSMTP {
public:
    virtual ~IXSMTP() = default;
    // Sends the mail the node describes; raises on failure; the text is the task's result.
    virtual QString SendMail(const TXMLNode& n) = 0;

    TQvProvider* Qvpro = nullptr;
    TMarvexEVAL* Parser = nullptr;
    QString StructName, StructType, StructCaption, RecId, AssTStruct;
    int CurRowno = 0;
    TOnPrintDocForm OnPrintDocForm;
    TOnPrintPDFaws OnPrintPDFaws;
    TOnFastReportPrint OnFastReportPrint;
    TOnGetImagesForAttachment OnGetImagesForAttachment;
    TOnGetUploadedFilesForAttachment OnGetUploadedFilesForAttachment;
};

// The print hub (TPrintDocs): empty id and form lists and ShowPrintDialogForPrint on when made.
class IPrintDocs {
public:
    virtual ~IPrintDocs() = default;
    // Prints the form for the record into the file (PrintMode: text mode).
    virtual void PrintDocument(double RecId, const QString& FormName, const QString& FileName, bool PrintMode) = 0;
    // Writes the PDF of the form for the record; empty for a PDF form, the "|"-joined output
    // names for a report template.
    virtual QString PDFPrint(double RecId, const QString& FormName, const QString& FileName) = 0;
    virtual void PrintDocForm(bool PrintMode, const QString& PrintType, const QString& FormName,
                              const QString& FileName) = 0;
    virtual QString FastReportPrint(double RecId, const QString& FormName, const QString& FileName,
                                    const QString& spath) = 0;
    // Works the bulk print queue; a failed job leaves its text in ErrMsg.
    virtual bool BulkPrint(const QString& ThreadNo) = 0;

    TQvProvider* Qvp = nullptr;
    QString Transid;
    TStoreData* storedata = nullptr;
    bool CallFromIview = false;
    TMarvexEVAL* parser = nullptr;
    QStringList RecidList, F_PrintformList;
    bool FromRemoteDoAction = false, ShowPrintDialogForPrint = true;
    bool isScheduled = false, ForQvService = false, ForQvScript = false;
    QString ExJobId, SchJobid;
    TOnAddExportJobsException OnAddExportJobsException;
    QString ErrMsg;
};
