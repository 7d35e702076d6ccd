#pragma once
// The mail component and the print hub as the action engine drives them. Both come from later
// subsystems: the engine makes them through TDoCoreAction::MailFactory() and
// TDoCoreAction::PrintDocsFactory(), which the program's entry assigns once those subsystems
// exist. Unassigned, "email" fails with "The mail is not available" (after the settings check),
// "pdf", "print form" and "preview form" answer "The document printing is not available" and the
// bulk print job keeps that text in errmsg.

#include "XmlDoc.h"
#include "uPrintHub.h"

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
class IActionSMTP {
public:
    virtual ~IActionSMTP() = default;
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

