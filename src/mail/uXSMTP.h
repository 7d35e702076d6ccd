#pragma once
// The mail sender: one mail described by a mail message node, over SMTP or through a desktop
// mail client. Units by area: uXSMTP.cpp (the node, references, the message and the SMTP send),
// uXSMTP_Attach.cpp (the attachment list and the generated attachments), uXSMTP_Files.cpp
// (renaming, archives, attaching and cleaning up), uXSMTP_Client.cpp (the mail-client path).
//
// The caller creates one object, sets the session, the evaluator, the structure or iview and the
// print events, and calls SendMail once per node. SMTP failures raise EQvError with the text.

#include "PrivateFile.h"
#include "XmlDoc.h"
#include "uSmtpClient.h"
#include "uTextRefs.h"
#include "uWorkFlowRuntime.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TDBManager;
class TMarvexQuery;
class TQvProvider;
class TStringGridData;
class TGeneralFunctions;
namespace query {
class TColData;
}

using TOnPrintDocForMail = std::function<void(bool PrintMode, int Row, QStringList& doclist)>;
using TOnGetImagesForAttachment = std::function<QString(const QString& AttachedImgs, const QString& RefferedImgs)>;
using TOnGetUploadedFilesForAttachment = std::function<QString(const QString& AttachStr)>;
using TOnFastReportPrint =
    std::function<QString(double Recordid, const QString& FormName, const QString& FileName, const QString& spath)>;

// A desktop mail client as the mail-client path drives it: a new mail item, its fields, files
// added by value at a position with a display name, and Send. Nothing assigns a factory on
// Linux (no desktop client offers automation here); tests assign a recording one.
class IMailClient {
public:
    struct TAttachment {
        QString Source;
        int Type = 1; // by value
        int Position = 0;
        QString DisplayName;
    };
    virtual ~IMailClient() = default;
    QString To, Subject, CC, BCC, Body, HTMLBody;
    QList<TAttachment> Attachments;
    virtual void Send() = 0;
};
using TMailClientFactory = std::function<std::unique_ptr<IMailClient>()>;

// What the mail sender hands the iview PDF writer for an "IVIEW AS PDF" attachment.
struct TIviewPdfRequest {
    TQvProvider* Qvp = nullptr;
    TStringGridData* Grid = nullptr; // not owned
    const std::vector<std::unique_ptr<query::TColData>>* Cols = nullptr;
    QStringList ColNames, AlignList;
    QString FileName, Caption, Head1, Head2, Head3, Foot1, Foot2, HdrAlign, FtrAlign, Details;
    int RowHeight = 0;
    bool ShowDetails = false;
};
// Writes the request's file; the PDF writer sits above the mail library, so the program's entry
// assigns it. Unassigned, no PDF is attached.
using TIviewPdfWriter = std::function<void(const TIviewPdfRequest&)>;
// An iview grid to be written as a word-processor document: the grid and its texts, the file
// stem (the writer adds ".doc").
struct TIviewWordDoc {
    TStringGridData* SG = nullptr;
    QString Head1, Head2, Head3, TransDesc, SaveFile;
    QStringList AlignList, ColNames;
    TDBManager* dbm = nullptr;
};
// Writes the document; answers the file written, empty when none was. The document printing
// sits above the mail, so the program's entry assigns it; unassigned, no file is made.
using TIviewWordWriter = std::function<QString(const TIviewWordDoc& doc)>;

// Which TLS a port gets: 465 implicit, 587 STARTTLS, any other plain.
using TPortSecurity = std::function<TSmtpSecurity(int port)>;

class TXSMTP : public IXSMTP {
public:
    TXSMTP();
    ~TXSMTP() override;
    TXSMTP(const TXSMTP&) = delete;
    TXSMTP& operator=(const TXSMTP&) = delete;

    // "" after an SMTP send; "The mail has been sent" after the mail client sent; "" when the
    // mail client did not send. SMTP failures raise.
    QString SendMail(const TXMLNode& xmls) override;
    void LoadAttachmentList(int rowno);

    // The send folders (temp/mailN_M/) under base whose send has ended without removing them (a
    // run that was killed): each send holds a lock on a file of its folder while it lasts, and
    // a folder whose lock can be taken is removed. A folder still sending is never touched, nor
    // anything that is not such a folder.
    static void RemoveEndedSendFolders(const QString& base);

    static TPortSecurity& PortSecurity();
    static TMailClientFactory& MailClientFactory();
    static TIviewPdfWriter& IviewPdfWriter();
    static TIviewWordWriter& IviewWordWriter();
    // An iview HTML attachment above this size is sent as a zip archive.
    static constexpr qint64 kHtmlZipThreshold = 525000;

    // ---- Fields set by the callers ------------------------------------------------------------
    QString Send_Mail, attach, StructCaption, AssTStruct, AssPTable, ColumnsDatatype;
    QString Heading1, Heading2, Heading3;
    int CurRowno = 0, BorderSize = 0, pivot = -1, myid = 0;
    bool IsAttach = false, LoadAttach = false, AttachImg = true;
    TStringGridData* sg = nullptr;       // not owned
    TMarvexQuery* iview = nullptr;       // not owned
    const std::vector<std::unique_ptr<query::TColData>>* cols = nullptr; // not owned
    QStringList ColNames, AlignList, SelectedDocs;
    IXMLDocument Attachxml;
    TOnPrintDocForMail OnPrintDocForMail;
    TOnGetImagesForAttachment OnGetImagesForAttachment;
    TOnGetUploadedFilesForAttachment OnGetUploadedFilesForAttachment;
    TOnFastReportPrint OnFastReportPrint;

    // ---- State readable by tests --------------------------------------------------------------
    const QStringList& Files() const { return FileList; }
    const QStringList& TempFiles() const { return DelFileList; }
    const QString& AttachmentItems() const { return DelimFiles; }
    const QString& LastError() const { return rStr; }
    // The message of the last SMTP send as it was handed to the SMTP client.
    const TSmtpMessage& LastMessage() const { return Msg; }

private:
    friend struct TXSMTPAccess;
    TGeneralFunctions* gf() const;
    void Trace(const QString& s) const;
    QString Var(const QString& name) const;

    // SMTP path
    void QuveraMailClent();
    QString GetMessageData();
    void ReadNode(bool client);
    bool HasReferences() const;
    void AssignMessage();
    void AssignData(int row);
    void ConnectSMTP();
    std::vector<TRefPiece> RefPieces(const QString& text);
    // Each ":name" of the text as written replaced once by its value (HTML-escaped when html);
    // an unknown name, and a colon with no name, stay as written.
    QString ReplaceFieldRefs(const QString& text, bool html = false);
    static QString JoinPieces(const std::vector<TRefPiece>& pieces, bool html);
    // The body's pieces: the references of its written text, and for the workflow its status
    // (WorkflowStatus) as one value at the first ":qvp_workflowstatus".
    std::vector<TRefPiece> BodyPieces(const QString& text);
    // The body with the workflow's status put in as it stands, for the plain text and for
    // telling whether the mail has references (-1 from StatusAt: no place for it).
    qsizetype StatusAt(const QString& text) const;
    QString WithStatus(const QString& text) const;
    QString ReplaceBody(const QString& text, bool html, qsizetype& at);

    // Attachments
    bool HasAttachTable();
    void AddPrintFormsList(const QString& sname, const QString& pattern, TXMLNode root);
    void AddPdfFormsList(const QString& transid, const QString& pattern, TXMLNode root);
    // The forms of one kind for the structure key (names matching the pattern when one is given;
    // onlyFirstPiece, when set, the condition on stored pieces), listed by caption as element
    // name = form name, text = prefix + lower-case caption.
    void AddFormsOfKind(const QString& select, const QString& keyColumn, const QString& onlyFirstPiece,
                        const QString& key, const QString& pattern, const QString& setName, const QString& prefix,
                        TXMLNode root);
    void AddFastReportsList(const QString& transid, const QString& pattern, const QString& output, TXMLNode root);
    void AddAttachmentList(int rowno, TXMLNode root, const QString& pattern);
    void AddAttachFolderList(const QString& folder, TXMLNode root);
    void AddListEntry(TXMLNode root, const QString& element, const QString& text);
    bool FindInAttachmentList(const QString& item);
    void PrepareAttachFile(const QString& name, const QString& owner, const QString& recid);
    QString GetGridCell(const QString& name, int row) const;
    QString GetRowRecordId(int row);
    void CollectPath(const QString& path);
    void Collect(const QString& file);
    void AddFolderFiles(const QString& folder);
    void LoadImageItems();
    void SubmitAttachments(int row);
    void SubmitStructItem(const QString& item);
    void SubmitReportItem(const QString& name, const QString& recid, bool forIview, QString& prevExt);
    void SubmitIviewItem(const QString& item, int row, bool fromValue);
    void LoadIviewProps();
    void IviewToHtmlFile(bool forExcel);
    void IviewToExcelFile(const QString& htmlFile);
    void IviewToPdfFile();
    void IviewToWordFile();
    QString SendFolder();
    // The path a plain-file item names: a value's relative name is read against the attachment
    // folder; a value names no file while that folder is not set (raises).
    QString PlainPath(const QString& item, bool fromValue);
    // A plain-file item (fromValue: named by a reference's value) checked and copied into the
    // send's folder; the copy's path. Raises with the reason when the file is not taken.
    QString TakePlainFile(const QString& item, bool fromValue);
    // Raises with the reason (and sets rStr) when the file opened as fd, shown as `shown`, is not
    // to be taken: outside root (when root is not empty), a private file or a hard link.
    void CheckTakenFile(int fd, const QString& resolved, const QString& shown, const QString& root);
    // A folder item of an archived iview mail: its files taken as plain files into a folder of
    // this send; that folder's path.
    QString TakePlainFolder(const QString& item, bool fromValue);

    // Files
    void DoAttachments();
    QString ZipFile(const QString& path, int index);
    void ZipHtmlFile(const QString& file, const QString& base);
    // The folder an archive of `source` is made in: beside a file of this send, in the
    // per-send folder for a user's own file or folder (a report.zip beside it is the user's).
    QString ArchiveFolder(const QString& source);
    static qint64 AttachFileSize(const QString& path);
    void DeleteTempFiles();

    // Mail-client path
    bool GetClientMessageData();
    void AssignClientData(int row);
    bool SendMailByClient();

    TXMLNode xn;
    QString rStr;
    QStringList FileList, DelFileList, sl;
    QString sbody, mailto, cc, bcc, subject, body, DelimFiles;
    bool Compress = false, ChkAttach = false, IsEmailClient = false, IviewAsHtmlAsBodyContent = false;
    bool chkdetailsfooter = false, AppWasRunning = false;
    QString PathName, QvpAttPath, attachrenamelist, IviewHTMLFile;
    QString x__headtext1, x__headtext2, x__headtext3, x__Foottext1, x__Foottext2;
    QString FSendFolder; // the per-send folder of stored attachments
    TOwnedFd FSendLock;  // the lock the send holds on its folder while it lasts
    QString HtmlPart;    // the HTML body of the message being built
    TSmtpMessage Msg;
    IMailClient* Client = nullptr; // while the mail-client path adds files
    QStringList DirectFiles;       // iview plain files attached at once
};
