#pragma once
// TDoCoreAction: the action engine. An action is an element of a structure definition whose
// children are steps; each step carries an op code (if, else, elseif, and, or, do, end) and a do
// step names a task. Execute walks the steps, ExecTask hands each task node to its handler, and
// the handlers answer the host through a reply text and four JSON fragments (data, commands,
// messages, form controls) that collect everything the tasks of one engine append.
//
// The class is spread over several files:
//   uDoCoreAction.cpp          creation, the evaluator swap, Execute, conditions, ExecTask
//   uDoCoreAction_Replies.cpp  the four replies and the step parameter lookups
//   uDoCoreAction_Script.cpp   script tasks, view-row sections, the evaluator's event handlers
//   uDoCoreAction_Open.cpp     open, page and form-control tasks, field captions
//   uDoCoreAction_Import.cpp   file, spreadsheet and SQL-result imports, posts from view rows
//   uDoCoreAction_Copy.cpp     copy and post to table
//   uDoCoreAction_Ftp.cpp      FTP transfers, deletes and folders
//   uDoCoreAction_ScriptNav.cpp     script functions that open forms, views and pages, save,
//                                   cancel, delete and show messages
//   uDoCoreAction_ScriptForm.cpp    script field access, values, attachments and FTP
//   uDoCoreAction_ScriptPrint.cpp   PDF, report-template, print and preview documents
//   uDoCoreAction_ScriptImport.cpp  script imports and posts, the rapid import's worker job
//   uDoCoreAction_External.cpp the SOAP call of "xcall"
//   uDoCoreAction_Mail.cpp     mail, internal messages, message boxes, SQL literals
//   uDoCoreAction_Print.cpp    PDF, print and preview forms, attachments, bulk printing
//
// Host hooks are std::function fields; the engine never checks whether a host embeds it beyond
// them: a task whose hook is not set raises "@error*No host handler for the task <task>", which
// ends that step only. An engine is used by one thread at a time.

#include "uActionServices.h"
#include "uEntryServices.h"
#include "uPrintHub.h"

#include "PrivateFile.h"
#include "XmlDoc.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class IPrintDocs;
struct stat;
class QJsonObject;
class TClientDataSet;
class TEVAL;
class TFtpStore;
class TGeneralFunctions;
class TMarvexEVAL;
class TQvProvider;
class TStringList;
class TStoreData;
struct TFld;
class TStructDef;
class TValidate;
class TXDS;
struct TFtpTaskParams;
struct TDbObj;
namespace ActionJobs {
// The objects of one structure in a bulk mail or report run, built once per structure.
using TDbObj = ::TDbObj;
}

// The op code of a step (its "op" attribute).
enum TOpset { osIf = 0, osElse = 1, osElseif = 2, osAnd = 3, osOr = 4, osDo = 5, osCond = 6, osPrm = 7, osEnd = 8 };
enum TConditionSet { csAnyTrue, csAllTrue, csAnyNotTrue, csAllNotTrue };

// Rows a user picked in a view: the header row apart, then one row of texts per picked row;
// column 0 of a row holds the row's 1-based position among the view's rows.
struct TSelectedRows {
    QStringList Header;
    QList<QStringList> Rows;
};

// The data import as the action engine drives it: the SQL-post importer of the data-entry engine
// with the file, spreadsheet and view-row posts.
class IDataImport : public IImport {
public:
    using TGetColNames = std::function<QString()>;
    using TGetIViewRow = std::function<void(int row, QStringList& collist, QStringList& vallist)>;

    virtual void ReadFromCSV(const QString& FileName, const QString& pName, const QString& GroupField,
                             const QString& PrimaryField, const QString& hline) = 0;
    // sheet: the rows of the spreadsheet's first sheet, columns named by its first row.
    virtual void ReadFromExcel(const QString& FileName, const QString& pName, const QString& GroupField,
                               const QString& PrimaryField, const QString& hline, TClientDataSet& sheet) = 0;
    virtual void ReadFromIviewRows(const QString& pName, const QString& GroupField, const QString& PrimaryField,
                                   const QString& Map) = 0;
    // Posts the worker's range of the temporary table TempTableName as transactions and fills
    // the six counters. The default raises "The data import is not available".
    virtual void RapidSQLPost_C(const QString& sqltext, const QString& transname, const QString& groupfield,
                                const QString& primaryfield, const QString& Start_ThreadID,
                                const QString& End_ThreadID, const QString& hline);

    QString ReportFile, seperator, schActName, TempTableName;
    bool MapInFile = false, remoteUse = false, DOSQLMapFields = true, IsCSVDataUpload = false;
    TGetColNames GetColNames;
    TGetIViewRow GetIViewRow;
    // The rapid import's worker settings and counters.
    QString RapidImportPath, ActJobId, Start_ThreadID;
    bool IgnoreFldException = false, OnlyAppend = false, ForQvImportFunc = false;
    int ImpProcessMode = 2; // TImpProcessMode: pmProcessWithError
    int InsCnt = 0, UpdCnt = 0, InsCntWithErr = 0, UpdCntWithErr = 0, TotCnt = 0, FailedCount = 0;
};
using TDataImportFactory = std::function<std::unique_ptr<IDataImport>(TQvProvider*)>;

class TDoCoreAction : public IDoCoreAction {
public:
    explicit TDoCoreAction(TQvProvider* QvPro);
    ~TDoCoreAction() override;
    TDoCoreAction(const TDoCoreAction&) = delete;
    TDoCoreAction& operator=(const TDoCoreAction&) = delete;

    // ---- Interpreter (uDoCoreAction.cpp) ----------------------------------------------------
    // Lends the host's evaluator (a TMarvexEVAL); ReSetParser gives it back with the events it
    // had before this engine's handlers were installed on it. Used in pairs.
    void SetParser(TEVAL* tp) override;
    void ReSetParser() override;
    // Runs the action in root; the reply of the last task run. Raises when the action fails.
    QString Execute() override;
    bool GetCResult(const TXMLNode& n);
    bool EvalCondition(const TXMLNode& n);
    QString ExecTask(int i);
    // "fastreport" when the first form of the list (or of the variable a leading ":" names) is a
    // report template, else empty.
    QString ResolvePrintSource(const QString& list);

    // ---- Replies (uDoCoreAction_Replies.cpp) ------------------------------------------------
    void createmsgnode(const QString& msg);
    // Opens one command entry; the caller appends further members and the closing "},".
    void createcmdnode(const QString& cmd, const QString& val);
    QString GetParamValue(const QString& paramstring);
    QString GetValueFromTask(const QString& paramString);
    // The four replies closed as one JSON array (data, commands, messages, form controls); the
    // fields themselves are left as they are.
    QString ClosedReplies() const;
    // One fragment closed: its trailing comma dropped and its open brackets (and the message
    // string) closed.
    static QString ClosedReply(const QString& fragment);
    // Starts the four replies afresh with their heads.
    void ResetReplies();
    // A value inside a JSON string: quotes, backslashes and control characters escaped.
    static QString JsonText(const QString& s);

    // ---- Script tasks and view rows (uDoCoreAction_Script.cpp) ------------------------------
    void EvalUserDefinedTask(const TXMLNode& n);
    void EvalRowExprSet(const QStringList& lines);
    void RegisterIviewRowVars(int row);
    QString GetIviewColType(const QString& name);
    QString GetIviewColNames();
    void GetIviewRowValues(int row, QStringList& collist, QStringList& vallist);
    // Installers of the evaluator's event handlers that later subsystems add: each is called by
    // EvalUserDefinedTask after this engine's own handlers.
    using THandlerInstaller = std::function<void(TDoCoreAction& engine, TMarvexEVAL& parser)>;
    static std::vector<THandlerInstaller>& HandlerInstallers();
    // Sends one mail message node for this engine: the "email" task. The program's entry assigns
    // it with the mail sender; unassigned, the task is not available.
    using TMailSender = std::function<QString(TDoCoreAction& engine, const TXMLNode& node)>;
    static TMailSender& MailSender();

    // ---- Open tasks and form controls (uDoCoreAction_Open.cpp) ------------------------------
    QString OpenTStruct(const TXMLNode& node, const QString& mode);
    QString OpenIView(const TXMLNode& node);
    QString OpenPage(const TXMLNode& node, const QString& mode);
    void FieldAccess(const TXMLNode& node);
    void SetFieldCaption(const QString& FldName, const QString& FldCaption);

    // ---- Imports (uDoCoreAction_Import.cpp) -------------------------------------------------
    QString CSVImport(const TXMLNode& node);
    QString ExcelImport(const TXMLNode& node);
    QString SQLResultImport(const TXMLNode& node);
    QString CopyCSVToDC(const TXMLNode& node);
    // The sheet names of the workbook in workbook order. Raises "Unable to connect to Excel, make
    // sure given file is an valid Excel file" for anything but an .xlsx that opens.
    QStringList ConnectToExcel(const QString& FileName);
    // The sheet at index as text columns named by its first row ("F" + the column number for an
    // empty or repeated name), one record per further row.
    std::unique_ptr<TClientDataSet> ReadExcelSheet(const QString& FileName, int index);
    QString SQLPost(const QString& SQLText, const QString& Target, const QString& GroupField,
                    const QString& PrimaryField, const QString& SQLName);
    QString PostFromIview(const QString& Target, const QString& GroupField, const QString& PrimaryField,
                          const QString& Map);

    // ---- Copy and post to table (uDoCoreAction_Copy.cpp) ------------------------------------
    TXDS* GetCopyTable(const QString& S);
    void InitCopyToTable(const QString& CTableNames);
    void CopyToTable(const QString& CTableNames);
    void PostToTable(const TXMLNode& n);

    // ---- FTP (uDoCoreAction_Ftp.cpp) --------------------------------------------------------
    QString doFtpJob(const TXMLNode& n);
    QString FileOut(const QString& urlname, const QString& uname, const QString& pword, const QString& spath,
                    const QString& tpath, const QString& fDel);
    QString FileIn(const QString& urlname, const QString& uname, const QString& pword, const QString& spath,
                   const QString& tpath, const QString& fDel);
    QString doftpfiledel(const QString& urlname, const QString& uname, const QString& pword, const QString& folder,
                         const QString& filename);
    QString doftpfiledel(const TXMLNode& n);
    QString doftpfoldercreate(const TXMLNode& n);

    // ---- Script functions: navigation (uDoCoreAction_ScriptNav.cpp) -------------------------
    QString DoOpenTstruct(const QString& pName, const QString& pShowin, const QString& pFieldValues);
    QString DoOpenIview(const QString& pName, const QString& pShowIn, const QString& pFieldValues);
    QString DoLoadTransaction(const QString& pName, const QString& pShowin, const QString& pFieldValues);
    QString DoPageLoad(const QString& pname, const QString& fieldvalues);
    QString DoPageOpen(const QString& pname, const QString& fieldvalues);
    QString DoPageCommand(const QString& pname, const QString& fieldvalues);
    QString DoSave();
    QString DoCancelTransaction(const QString& rem);
    QString DoDeleteTransaction();
    // The message with each ":name" token replaced once by the variable's value.
    QString showUserMessage(const QString& msg);

    // ---- Script functions: form, attachments, FTP (uDoCoreAction_ScriptForm.cpp) -----------
    void DoFieldAccess(const QString& dcvalues, const QString& fieldvalues, const QString& btnvalues,
                       const QString& readonlytrans);
    QString DoSetValueInScript(const QString& FieldValues);
    QString DoViewAttachment(const QString& AttachmentFormName);
    QString DoAttach(const QString& AttachmentNameWithPath);
    QString DoFTPUploadDownload(const QString& ftpaddress, const QString& pusername, const QString& ppassword,
                                const QString& sfilepath, const QString& tfilepath, const QString& pdojob,
                                const QString& pdel);
    // The attachment table's column list for a database type key.
    static QString AttachTableColumns(const QString& dbType);

    // ---- Documents (uDoCoreAction_ScriptPrint.cpp) -------------------------------------------
    QString FastReportTask(const TXMLNode& Node);
    QString FastReportFunc(const QString& FormName, const QString& FileName, const QString& ShowPdf,
                           const QString& DSign, const QString& PrintPdf, const QString& SaveToDB,
                           const QString& Mode);
    QString DoPdf(const QString& Source, const QString& formname, const QString& pdffilename,
                  const QString& showpdf, const QString& dsign, const QString& printpdf, const QString& savetodb);
    QString PDF(const QString& FormName, const QString& PdfFileName, const QString& ShowPdf, const QString& DSign);
    QString FindFormSource(const QString& FormName);
    static QString StripFileExt(const QString& Name);
    void CopyToPrintFilePath(const QString& FilePath, const QString& RecordId, bool Several);
    QString DoPrintForm(const QString& Source, const QString& PrintFormName);
    QString DoPreviewForm(const QString& Source, const QString& PreviewFormName, const QString& PFormFileName,
                          const QString& SavetoDB);
    QString PrintForm(const QString& FormName);
    QString PreviewForm(const QString& FormName);
    void GetSelectedRecIds(QStringList& list) const;
    void GetSelectedRecIdsAndForms(QStringList& ids, QStringList& forms) const;

    // ---- Script imports, the rapid import's worker (uDoCoreAction_ScriptImport.cpp) --------
    QString CopyCSVToDC(const QString& ImpTsName, const QString& FieldValues, const QString& Separator,
                        const QString& MapinFile);
    QString CSVImport(const QString& name, const QString& primaryfield, const QString& groupfield,
                      const QString& fieldvalues, const QString& mapinfile, const QString& separator);
    QString DoPost(const QString& name, const QString& groupcol, const QString& FieldValue);
    QString DoPostFromSqlResult(const QString& pName, const QString& sql, const QString& fieldvalues,
                                const QString& groupfield, const QString& primaryfield);
    QString SQLResultImport(const QString& pName, const QString& sql, const QString& fieldvalues,
                            const QString& groupfield, const QString& primaryfield);
    QString DoExcelImport(const QString& fieldvalues, const QString& mapinfile, const QString& groupfield,
                          const QString& primaryfield, const QString& pname);
    QString ExcelImport(const QString& fieldvalues, const QString& mapinfile, const QString& groupfield,
                        const QString& primaryfield, const QString& pname);
    // The worker's share of a rapid import: the job rows of the session user and ImpJobid.
    void DoCSVImportJob();
    // ---- External calls (uDoCoreAction_External.cpp) ---------------------------------------
    // The xcall task: the request posted to the SOAP service of the WSDL the task names; the
    // answer, or the failure's message (never raises). npos and rowid are not used.
    QString doXCall(const TXMLNode& n, int npos, const QString& rowid);

    // ---- Mail and messages (uDoCoreAction_Mail.cpp) ------------------------------------------
    QString SendMail(const TXMLNode& n);
    // The one road of a mail node: the mail sender the program's entry assigned, else SendMail;
    // mstatus and errmsg say how it went.
    QString SendMailNode(const TXMLNode& n);
    QString SendMessage(const TXMLNode& node);
    QString showUserMessage(const TXMLNode& node);
    QString GetPValue(const QString& pName);

    // ---- Documents and attachments (uDoCoreAction_Print.cpp) ---------------------------------
    QString PDF(const TXMLNode& node);
    QString PrintForm(const TXMLNode& node);
    QString PreviewForm(const TXMLNode& node);
    QString ViewAttachmentTask(const TXMLNode& node);
    QString AttachTask(const TXMLNode& node);
    QString BulkPrinting(const QString& sThreadNo);
    void DownLoadAttachment(const QString& Transid, const QString& RecordId, const QString& AttachmentNames,
                            const QString& FilePath);

    using TMailFactory = std::function<std::unique_ptr<IActionSMTP>(TQvProvider*)>;
    using TPrintDocsFactory = std::function<std::unique_ptr<IPrintDocs>(TQvProvider*)>;
    // Assigned by the program's entry when the mail and print subsystems exist.
    static TMailFactory& MailFactory();
    static TPrintDocsFactory& PrintDocsFactory();

    int mstatus = 0; // 1 after a mail was sent, 2 after a mail failed
    QString jobid, SchJobid;
    bool ForQvService = false, ForQvScript = false;
    TOnAddExportJobsException OnAddExportJobsException;
    // Fills an iview mail's grid properties; the evaluator the mail is to use.
    std::function<TMarvexEVAL*(IActionSMTP& smtp)> AssignIviewProps;
    // The mail object's own AssignIviewProps as this engine's event: given the object an e-mail
    // definition run passes to SetMailIviewProps. The mail subsystem sits above this library, so
    // the program's entry assigns it where it binds the mail; unassigned the event is left as is.
    using TIviewPropsBinder = std::function<std::function<TMarvexEVAL*(IActionSMTP& smtp)>(void* tSMail)>;
    static TIviewPropsBinder& IviewPropsBinder();

    // ---- Jobs of a scheduling host (uDoCoreAction_Jobs.cpp) -----------------------------------
    // Runs the active job ScriptName of qvpdef_jobs (recording its next run in Redis first), or,
    // with ScriptDataFromTable, every waiting row of the queue qvscriptjobs. Raises Error_msg.
    void ExecuteScript(const QString& ScriptName);
    // The next run of the open qvpdef_jobs row of cxds, written to Redis under the next-run key.
    void SetNextJobSchedule(TXDS& row);
    // The next run of a schedule as of now (the computation of SetNextJobSchedule) and its key.
    struct TJobSchedule {
        QString jobschedule, weekday, jday, jhrs, jminutes, ampm, noofhrs, noofmins;
    };
    QDateTime NextJobRun(const TJobSchedule& s, const QDateTime& now);
    static QString NextRunKey(const QString& jobid, const QDateTime& next);
    // What a job run's evaluator has (uDoCoreAction_JobRun.cpp), by the evaluator's own classes
    // of its events (UMarvexEVALEvents.h): a refused function ends the run with "<function> is not
    // available in a job run" (FilesToDB adds ": use --files-to-db"); a display function writes
    // what it was given to the trace and goes on; the events a job run serves are set to its
    // handlers. The evaluator's own work behind an unset event (firesql, sqlget, the cursors,
    // setvalue, ...) stays.
    void RefuseWhatAJobRunLacks();
    // In a job run, an action engine's evaluator (also one lent by a form the run loaded) refuses
    // the functions that need a window, as above. InstallHandlers calls it.
    void RefuseWhatNeedsAWindow(TMarvexEVAL& p);
    // Ends what the evaluator runs with text, whatever breakonerror says: the function that meets
    // it in a job run fails the run with its message.
    [[noreturn]] void EndJobRun(const QString& text);
    [[noreturn]] void RefuseInAJobRun(const QString& function);
    // A job's failure as one line, the sentence the job runner prints and the queue rows keep: a
    // leading "@error*" marker (which only tells the engine the value is a failure) dropped, line
    // breaks and tabs made single blanks, and a PostgreSQL refusal ("ERROR:  ... (SQLSTATE)") said
    // in a sentence with the server's words after it.
    static QString JobSentence(const QString& text);
    // The outcome of a queue's rows in one sentence: "<failed> of <worked> <what> failed: <first
    // reason>"; empty when none failed. The queue jobs and the runner's check of a queue table.
    static QString RowsFailedText(int failed, int worked, const QString& what, const QString& first);
    // Raises, naming what is missing (the host, the port, the sender), when the session's mail
    // account cannot send: the settings' mail node gives host and port, the signed-in user's
    // qvusers.email the sender.
    static void CheckMailAccount(const TGeneralFunctions& g);
    bool ScriptDataFromTable = false;
    // Set by a host that holds the lock of the script queue for this run: no live run then owns a
    // row left "inprogress", so the queue run marks each such row failed before it takes the
    // waiting ones, and lists their ids in EndedQueueRuns.
    bool HoldsQueueLock = false;
    QStringList EndedQueueRuns;
    // The status of a queued row whose run died (killed, its connection lost), with "Error: ".
    static QString EndedRunText();
    // The host's parameters, name(T)=value; queue mode refills it from each row.
    QStringList ScriptParamList;
    QString JobVal, Job_ScriptName;
    QStringList DefJobsList, WeekDaysList;
    // The clock of the schedules (the local clock unless a test sets instants).
    std::function<QDateTime()> Now;

    // ---- Evaluator hooks (uDoCoreAction_Hooks.cpp) ------------------------------------------
    QString SaveJSONData(const QString& JSONStr);
    QString GetJsonValue(const QString& JsonInput, const QString& Class1, const QString& Class2,
                         const QString& Class3, const QString& Class4, const QString& Class5);
    QString CreateIview(const QString& ivName, const QString& ivCap, const QString& sqltext,
                        const QString& paramtext);
    QString SaveIview(const QString& ivname, const QString& defaultPage);
    QString DeleteIview(const QString& ivName);
    void SendEMail(const QString& EMailDefName, const QString& ParamString);
    QString QvPrint(const QString& Source, const QString& StructureName, const QString& ParamString,
                    const QString& PrintForms, const QString& FileServerName, const QString& File_Type,
                    const QString& DirectPrint, const QString& OutputFilePathAndName);
    void QvImport(const QString& QvImpDefName, const QString& SourceFilePathAndName, const QString& QvImpUserName);
    QString QvExecuteAPI(const QString& ExecAPIDefName);
    void SetMailStoreData(TStoreData* sData, double sRecid);
    void SetMailIviewProps(void* tSMail, const QString& ivname);
    // Runs a named e-mail definition for this engine (the mail subsystem's sender, bound to the
    // engine's store and iview hooks); assigned by the program's entry, unassigned "The mail is
    // not available".
    using TEMailDefSender = std::function<void(TDoCoreAction& engine, const QString& EMailDefName,
                                               const QString& ParamString)>;
    static TEMailDefSender& EMailDefSender();
    // Runs one rapid import of a named definition; assigned with the data import, unassigned
    // "The data import is not available".
    using TQvImportRunner = std::function<void(TDoCoreAction& engine, const QString& QvImpDefName,
                                               const QString& SourceFilePathAndName, const QString& QvImpUserName)>;
    static TQvImportRunner& QvImportRunner();
    // The job ids of the rapid imports this engine started, in order (a runner adds the id as
    // soon as the job has drawn it), so a host can tell how its own imports ended.
    QStringList ImportJobIds;
    // What this engine's run left to another run of the same work (a rapid import whose file
    // another run is loading), one sentence each, for its host to tell.
    QStringList LeftToOtherRuns;
    // Why each rapid import of this engine that lost its run lock ended, one sentence each: the
    // run's own failure, whatever its session logged on the way.
    QStringList ImportsThatLostTheirLock;
    // What the rows of a queue job (bulkapproval, bulkrepostgenmap) that failed in this run come
    // to: "<n> of <m> <rows> failed: <first reason>"; empty when none failed. Each failed row
    // has its own status and reason in its table.
    QString RowsFailed;

    // ---- Mail attachments of a record (uDoCoreAction_Attach.cpp) ----------------------------
    // The mail component's requests for the record's images ("i__" + pattern, "r__" + pattern)
    // and uploaded files ("*.*" or "qvpfile_<name>[__pattern]"): the path of the one file
    // gathered, or the folder holding them (without its trailing "/"), or empty.
    QString GetImagesForAttachment(const QString& AttachedImgs, const QString& RefferedImgs);
    QString GetUploadedFilesForAttachment(const QString& AttachStr);
    // Whether a file name matches an attachment pattern.
    static bool AttachPatternMatches(const QString& name, const QString& pattern);
    QStringList File_List;
    // The files of File_List that the path-field and upload gatherers opened and checked, by
    // their File_List name: the copy reads the very file that was checked.
    std::map<QString, TOwnedFd> File_Opened;
    // Called with each gathered name after its check and before its copy (unset: nothing). A
    // test swaps the name for a link here, at the one point where a copy by name would follow it.
    std::function<void(const QString& name)> BeforeGatheredCopy;

    // ---- Push notifications (uDoCoreAction_Push.cpp) ---------------------------------------
    // The script function notify: one message to the devices of the users NotifyTo names, posted
    // to the push service's "/fcm/send"; the service's reply. The service's address and server
    // key are installation settings ("PushServiceUrl", "PushServerKey").
    QString PushNotify(const QString& NotifyTo, const QString& NotifyTitle, const QString& NotifyText,
                       const QString& NotifyOptions, const QString& NotifyStatus, const QString& OnClickData);
    // The message's JSON text, members in their fixed order.
    QString PushMessage(const QString& NotifyTo, const QString& NotifyTitle, const QString& NotifyText,
                        const QString& NotifyOptions, const QString& NotifyStatus, const QString& OnClickData);

    // ---- Files to database (uDoCoreAction_FilesToDB.cpp) -----------------------------------
    // What a FilesToDB run did: the files it stored (now in Success/), the entries it put in
    // Fail/ and those it could not move on (left in the drop folder or in the run's claim), each
    // with its reason; or why it stopped. The files it left for a later run without a failure
    // (still being written, changed while read) are named in LeftToOtherRuns.
    struct TFilesToDbOutcome {
        struct TEntry {
            QString Name, Reason;
        };
        QString Stopped;
        QStringList Stored;
        std::vector<TEntry> Failed, NotMoved;
        // Empty when every file was stored and moved, else the run's one sentence.
        QString Sentence() const;
    };
    TFilesToDbOutcome FilesToDB();
    // The column list of qvp_files for a database type key; empty for a type without one.
    static QString QvpFilesColumns(const QString& dbType);
    // The index by which a stored file's row is found under its mark while it is written (of
    // the marked rows only on PostgreSQL, of a prefix of Status on MariaDB and MySQL); empty for
    // the other kinds.
    static QString QvpFilesMarkIndexSql(const QString& dbType);

    // ---- Approval jobs (uDoCoreAction_Approval.cpp) -----------------------------------------
    void ActOnOverDue(const QString& Transid);
    void BulkApprove();
    QString GetUserGroup(const QString& uname);
    // The statement of the overdue tasks for a database type key.
    static QString OverDueSql(const QString& dbType);
    // The action word SetAction takes for a workflow status code.
    QString ActionWord(int code) const;

    // ---- Bulk mail and HTML reports (uDoCoreAction_BulkMail.cpp) ----------------------------
    void BulkEmail();
    void LoadHtmlReport();
    void DeleteProcessedRecord();
    // The report job table (set by the host).
    QString Qvp_ReportJob_Table;
    QString mailfrom;
    // Host hook: prepares the iview iname of the current job row for a mail or as HTML.
    std::function<void(const QString& iname, TMarvexEVAL* Coreparser, TXDS* cxds, bool ShowAsHtml)> LoadIview;
    // The object sets of a bulk run, one per structure.
    std::vector<std::unique_ptr<ActionJobs::TDbObj>> DbObjs;
    ActionJobs::TDbObj* Dbobj = nullptr;

    // ---- Genmap repost (uDoCoreAction_Repost.cpp) -------------------------------------------
    void RepostGenmap();

    // ---- Fields -------------------------------------------------------------------------------
    TOpset op = osIf;
    int dtopint = 0; // the design-time page number handed to page removal
    TConditionSet cset = csAnyTrue;
    TMarvexEVAL* CoreParser = nullptr; // the evaluator in use: the own one, or the host's while lent
    TMarvexEVAL* tempParser = nullptr; // the own evaluator while the host's is lent
    TQvProvider* qvp = nullptr;        // not owned
    TXDS* CopyTable = nullptr;         // owned by CopyTables
    std::unique_ptr<TXDS> CopyPost;
    std::vector<std::unique_ptr<TXDS>> CopyTables;
    QString NoAppend;
    QStringList CopyRecordIds;
    QString act, name, failmessage;
    bool breakonerror = false, downloadfilepath = false, SavefrToDB = false, isCSVDataUpload = false;
    QString Error_msg, tempdatatablename;
    QString Container;
    QString AssTStruct, transid, iviewtable;
    TStructDef* SDef = nullptr;       // the engine's own when it made it (OwnSDef)
    TValidate* MainValidate = nullptr; // the engine's own when it made it (OwnValidate)
    QString fldnode, cmdnode, msgnode, formControlNode;
    std::unique_ptr<TSelectedRows> SelectedRowList;
    bool isScheduled = false;
    QString schActName;
    bool FromRemoteDoAction = false, Moved_To_Other_Page = false;
    TXMLNode rnode, enode;
    QString VisibleDCs;
    IXMLDocument tmpxml;
    QString errmsg;
    // The rapid import's worker settings (set by the worker) and results (read back by it).
    QString Start_ThreadID, End_ThreadID, RapidImportPath, ImpJobid, ActJobId;
    bool IgnoreFldException = false, OnlyAppend = true, ForQvImportFunc = false, ErrInImport = false;
    int ImpProcessMode = 2; // TImpProcessMode: pmProcessWithError
    int InsCnt = 0, UpdCnt = 0, InsCntWithErr = 0, UpdCntWithErr = 0, TotCnt = 0, FailedCount = 0;

    // Host hooks.
    std::function<TMarvexEVAL*(const QString& s)> OnGetparser;
    std::function<QString()> SaveFromAction;
    std::function<QString(const QString& s, const TXMLNode& n)> LoadDataInAction;
    std::function<QString()> DeleteDataInAction;
    std::function<QString()> CancelDataInAction;
    std::function<void(const TXMLNode& n)> SetValueInAction;
    std::function<void(const TXMLNode& n)> DoFillInAction;
    std::function<QString(const TXMLNode& n)> PostIviewFromAction;
    std::function<void(const QString& Filename, const QString& transname, const QString& hline,
                       const QString& seperator, const QStringList& Csflist)>
        CopyCSVToDCInAction;
    std::function<QString(const QString& TransId, const QString& PrintDocName, const QString& FileName)>
        OnUpdateDigiSign;
    std::function<QString(const QString& pTransid, const QString& pRecordId, const QString& pRefreshPopGrid)>
        LoadAndSave;
    // The report subsystem's template printing of "pdf", "print form" and "preview form".
    std::function<QString(const TXMLNode& n)> PrintFastReportForm;
    // The data import; unassigned, the import tasks fail with "The data import is not available".
    // A new engine starts with DefaultDataImportFactory, which the program's entry assigns.
    TDataImportFactory DataImportFactory;
    static TDataImportFactory& DefaultDataImportFactory();
    // Host hooks of the script functions.
    std::function<QString(const QString& s, const QString& pFieldValues)> LoadDataInScript;
    std::function<QString(const QString& rem)> CancelDataForScript;
    std::function<QString(const QString& FieldValues)> SetValueForScript;
    // The FTP client; the engine makes its own when the host gives none. Not owned when given.
    TFtpStore* ftp = nullptr;

private:
    struct TEventSnapshot;
    // The parts of each expression-set condition text met so far, by the text's bytes.
    struct TConditionMemo;
    std::unique_ptr<TConditionMemo> CondMemo;
    // Jobs
    void ReadJobDef(const QString& JobName, TStringList& Script);
    void ReadScriptDef(const QString& ScriptName, TStringList& Script);
    void RegisterScriptParams();
    void RunScriptJobs();
    void EndDeadScriptJobs();
    void UpdateScriptJobStatus(const QString& JobId, const QString& Status, bool IsStart);
    // The width of QvScriptJobs.status for the queue being run; read on its first status.
    std::optional<int> FScriptStatusWidth;
    void FillWeekDays();
    void FillDefJobs();
    void RunDefJob(const QString& JobName);
    void InstallScriptJobHandlers();
    // Hooks
    QString FindJsonValue(const QJsonObject& root, const QString& C1, const QString& C2, const QString& C3,
                          const QString& C4, const QString& C5);
    void RemoveUserAccess(const QString& IviewName);
    void RemoveFromQvScripts(const QString& IviewName);
    void RemovePageAccess(const QString& SType, const QString& Name);
    void DeleteIviewTables(const QString& IviewName);
    void RemoveRows(const char* routine, const QString& sql, const QString& name);
    // Mail attachments
    QString GetPathFieldImages(const QString& F, const QString& AttachedImgs, const QString& RefferedImgs);
    QString GetFolderImages(const QString& F, const QString& AttachedImgs, const QString& RefferedImgs);
    QString GetTableImages(const QString& F, const QString& AttachedImgs, const QString& RefferedImgs);
    QString GetUploadedFiles(const QString& UploadItem, TFld* Field);
    void CollectFiles(const QString& Folder, const QString& Names, const QString& RecId, const QString& Pattern,
                      const QString& Mode);
    QString GetImageServer();
    QString GetImagePath();
    QString GetImageFileType(const QString& RecId, const QString& Table);
    QString AttachTempRoot();
    QString CopyGathered(const QString& F, const QMap<QString, QString>& renames = {});
    // Opens the entries of File_List from index from on and keeps those whose open file lies
    // below root and is not a private file (another request's files under temp/ among them);
    // the others leave the list with a trace and an error-log line naming the field (an empty
    // root takes nothing: why says the reason).
    void KeepChecked(qsizetype from, const QString& root, const QString& field, const QString& why,
                     const QString& routine);
    // The name of the request's folder under temp/: Qvp_EmailFiles, else the structure and the
    // saved record's id.
    QString RequestFolderName();
    // The request's temporary folder name, or empty (with the trace) for an unsaved record.
    bool PrepareAttachRequest(QString& F);
    // Push notifications
    QString GetFirebaseId(const QString& UserName);
    QString GetFirebaseIds(const QString& UserNames);
    QString BuildNotifyData(const QString& NotifyOptions, const QString& NotifyStatus);
    QString BuildOnClickData(const QString& OnClickData);
    QString GetPageNameByCaption(const QString& Caption);
    // Files to database
    void CheckQvpFilesTable();
    // One FilesToDB run: its open folders, limits and outcome (uDoCoreAction_FilesToDB.cpp).
    struct TFilesRun;
    // The claimed entry raw of the claim folder claim: opened once and checked, then stored, or
    // put in Fail/, or left claimed with a line saying why.
    void WorkClaimedFile(TFilesRun& run, int claim, const QString& claimPath, const QByteArray& raw);
    // Stores the open regular file fd of the claim folder, as fstat saw it right after the claim
    // (at), under name, and moves it on into Success/ or Fail/. Raises ELostConnection when the
    // connection was lost: the file then stays claimed.
    void SaveFileIntoDB(TFilesRun& run, int fd, const struct stat& at, int claim, const QString& claimPath,
                        const QByteArray& raw, const QString& name);
    // The claim folder dead of a run that is gone (this run got its lock): its files stored once.
    void TakeOverDeadRun(TFilesRun& run, const QByteArray& dead);
    // Moves the stored file raw of the folder from (fromPath) into Success/; one that cannot be
    // moved is kept in the claim folder's stored/ (unless it is there already) and named.
    void MoveStoredOn(TFilesRun& run, int from, const QString& fromPath, bool fromStored, int claim,
                      const QString& claimPath, const QByteArray& raw);
    // Whether the file raw of a dead run's folder for the row stamp stamp has its row committed;
    // nothing when the server gives no way to tell.
    std::optional<bool> StoredByDeadRun(int folder, const QByteArray& raw, const QString& stamp);
    // Moves the entry raw of the folder from into Fail/ for reason, and says so; an entry that
    // another run took first is passed by without a word.
    // (routine names the step in the log line.)
    void FileToFail(TFilesRun& run, int from, const QByteArray& raw, const QString& shown, const QString& reason,
                    const QString& routine = QStringLiteral("FilesToDB"));
    // The most the server takes in one value of qvp_files.FileContent, with the limit's name;
    // 0 for no limit the program knows.
    qint64 QvpFilesContentLimit(QString& what);
    // Whether qvp_files keeps its content in a text column (the platform's table) rather than
    // a binary one; read once per FilesToDB run.
    bool QvpFilesContentIsText();
    std::optional<bool> FQvpFilesText;
    // Approval jobs: one road for both; overdue chooses the overdue columns and marking.
    void ApprovalRun(bool overdue, const QString& Transid);
    // Bulk mail and reports
    void PrepareMailNode(TXDS& row);
    // A bulk mail run's queue lifetime in days (counted from a row's jobdate), and the mails it
    // left waiting for the next run, "<mailto>: <reply>" each.
    double MailQueueLifetimeDays = 0;
    QStringList MailsLeftWaiting;
    void LoadJobRecord(TXDS& row);
    void ForgetJobRecord(TXDS& row);
    ActionJobs::TDbObj* GetDbObj(const QString& name);
    void FreeDbObjs();
    QString GetUserMailAccount(const QString& uname);
    void UpdateMailJobStatus();
    void UpdateReportJobStatus();
    // The HTML table a report row names, made when missing, before the row's transaction.
    void PrepareHtmlTable(const QString& table);
    void PrintFastReportAsHTML(TXDS& row, const QString& name);
    void SaveFastReportHtmlInToDB(const QString& table, const QString& file);
    // Repost
    // The ids of the jobs waiting, marked as taken (status -1) in one transaction.
    QStringList GetRepostJobIds(const QString& table);
    void SetContainer(const TXMLNode& node); // from the task's showin and visible
    void RunExprSet(TStringList& set);
    // The column map and header argument of a text file's import (header row or entries).
    void TextFileMap(const TXMLNode& node, const QString& path, QString& separator, QString& header,
                     QStringList& map) const;
    bool ReadFtpTask(const TXMLNode& n, const char* itemName, TFtpTaskParams& t);
    TGeneralFunctions& gf() const;
    void Trace(const QString& s) const;
    // Whether Trace would reach anything; steps ask before they build a trace text.
    bool Tracing() const;
    void Log(const QString& routine, const QString& message) const;
    // Raises "@error*No host handler for the task <act>" when the hook is empty.
    void NeedHook(bool set) const;
    QString ResultsFile() const;
    void OpenResultsFile(); // the openfile command when the report file exists
    // A failed CSV import: logged, the importer freed, its report offered, the message raised.
    [[noreturn]] void FailCSVImport(const std::exception& e, std::unique_ptr<IDataImport>& imp);
    std::unique_ptr<IDataImport> NewImport();
    void PrepareImport(const TXMLNode& node, bool reportFile, QString& folder, QString& fname, IDataImport* imp);
    void HeaderMap(const QString& path, const QString& separator, QStringList& map) const;
    QString FindImportFile(const QString& folder, const QString& fname) const;
    void ImportValidator(IDataImport& imp, const QString& tname, bool keep, std::unique_ptr<TValidate>& made);
    void InstallHandlers();
    void RestoreEvents();
    // Raises "@error*No host handler for <function>" when the hook is empty.
    static void NeedScriptHook(bool set, const char* function);
    void StructureAccess(const QString& name);
    std::unique_ptr<IPrintDocs> NewPrintHub();
    // The report-template run of FastReportTask and FastReportFunc.
    QString ReportDocumentRun(const QString& kind, QString forms, QString file, const QString& show,
                              const QString& sign, const QString& print, const QString& runFolder);
    QString PrintOrPreview(const QString& FormName, bool preview);
    void CreateAttachTable(const QString& table);
    QString RapidPost(const QString& sqltext, const QString& transname, const QString& groupfield,
                      const QString& primaryfield, const QString& SQLName);
    TFtpStore& Ftp();
    // Connects afresh, runs the work and closes also after a failure; the failure's message
    // (logged under routine) or empty.
    QString FtpSession(const QString& routine, const QString& host, const QString& user, const QString& password,
                       const std::function<void(TFtpStore&)>& work);

    // The hub of PDF, PrintForm and PreviewForm with its store or iview flag and record ids.
    void PreparePrintHub(IPrintDocs& hub, bool pdf);
    QString PrintOrPreview(const TXMLNode& node, bool preview);
    void SendMessageRow(const QString& table, const QString& msgtime, const QString& msg, const QString& to,
                        const QString& sname, const QString& recordid);

    std::unique_ptr<TMarvexEVAL> OwnParser;
    std::unique_ptr<TStructDef> OwnSDef;
    std::unique_ptr<TValidate> OwnValidate;
    std::unique_ptr<TFtpStore> OwnFtp;
    std::unique_ptr<TEventSnapshot> LentEvents; // the lent evaluator's events before ours
};

// Assigns the data-entry engine's action-engine factory to this engine.
void InstallActionEngine();
