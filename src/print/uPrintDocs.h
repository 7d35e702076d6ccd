#pragma once
// TPrintDocs: the print hub. Every print request of the action engine and every print attachment
// of a mail passes through one hub object, made for the request and freed after it. The hub
// holds the print settings of the form being printed, the caller's record context (structure,
// store, evaluator), the working objects of each output path (text print, word processor, PDF,
// report templates), the word-processor documents under way, a cache of loaded structures for
// the print queue and the state of the queue row being worked.
//
// Units by area:
//   uPrintDocs.cpp          lifecycle, the own data-entry object, the structure cache, names
//   uPrintDocs_Forms.cpp    print forms of a record (text and word processor), printer settings
//   uPrintDocs_PDF.cpp      PDF forms of a record
//   uPrintDocs_Queue.cpp    the bulk print queue (QvPrinting) and its bulk SQL
//   uPrintDocs_Report.cpp   report-template prints
//   uPrintDocs_File.cpp     print to file (the script function qvprint)
//   uPrintDocs_Log.cpp      the print log tables
//   uPrintDocs_Upload.cpp   upload of produced files (FTP, HTTP)
//   uPrintDocs_Iview.cpp    iview output files and selection tables
//
// Values from data, variables or queue rows reach SQL only as bound parameters; names built from
// data are base names; a folder from data may not hold a control character or a ".." part.

#include "uDbObj.h"
#include "uPrintHub.h"

#include "StringList.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TDBManager;
class TDbCall;
class TDozuriRun;
class TFtpStore;
class TGeneralFunctions;
class TMarvexEVAL;
class TMarvexQuery;
class TPrinterSettings;
class TProvidePrintdata;
class TQvProvider;
class TStoreData;
class TStringGridData;
class TStructDef;
class TValidate;
class TXDS;
class TXMLDocument;
class TXMLNode;
class Tprintdocument;
enum class TDbKind;
namespace uDosObject {
class TDosObject;
}
namespace uMSWord {
class TMSWord;
}

namespace uPrintDocs {

// Told of each failed queue row: its record id and its "Error-" status.
using TOnAddExportJobsException = std::function<void(const QString& srecid, const QString& sErrMsg)>;

// One record-bulk document: one output file of a multi-record word-processor print.
struct TBulkPrint {
    TBulkPrint();
    ~TBulkPrint();
    QString Name; // the output file name in lower case
    std::unique_ptr<Tprintdocument> PrintDoc;
    std::unique_ptr<TProvidePrintdata> ProvidePrintData;
    std::unique_ptr<TDbCall> DbCall;
    std::unique_ptr<uMSWord::TMSWord> MSWord;
};

// One print-job document of the queue: one print form of one job.
struct TPJBulkPrint {
    TPJBulkPrint();
    ~TPJBulkPrint();
    QString Name; // the form name with the job id before its first ".", lower case
    std::unique_ptr<uMSWord::TMSWord> MSWord;
};

// One cached structure of the queue's record rows and of print to file.
using TDbObj = ::TDbObj;

// Values bound to the named markers of a statement the hub made (name, value, type letter).
struct TBoundValue {
    QString Name, Value, Type;
};
using TBoundValues = QList<TBoundValue>;

class TPrintDocs : public IPrintDocs {
public:
    TPrintDocs();
    ~TPrintDocs() override;
    TPrintDocs(const TPrintDocs&) = delete;
    TPrintDocs& operator=(const TPrintDocs&) = delete;

    // ---- Entry points ----------------------------------------------------------------------
    void PrintDocForm(bool PrintMode, const QString& PrintType, const QString& FormName,
                      const QString& FileName) override;
    void PrintDocument(double recordid, const QString& formname, const QString& filename, bool printmode) override;
    void LoadPrintSettings(TPrinterSettings& ps);
    QString PDFPrint(double Recordid, const QString& FormName, const QString& FileName) override;
    bool BulkPrint(const QString& sThreadNo) override;
    QString FastReportPrint(double Recordid, const QString& FormName, const QString& FileName,
                            const QString& spath) override;
    QString QvPrint(const QString& Source, const QString& StructureName, const QString& ParamString,
                    const QString& PrintForms, const QString& FileServerName, const QString& File_Type,
                    const QString& DirectPrint, const QString& OutputFilePathAndName) override;
    // Loads record recid into the hub's own data-entry object (the store stays the same object).
    void SetStoreData(double recid);
    // The "getcell" answer from the iview result grid of the running iview print.
    QString GetIviewCell(const QString& ColName, const QString& RColName, const QString& Rvalue);
    // One selection table of a multi-select value ("|" between the values).
    void CreateSelectionTable(const QString& name, const QString& ptype, const QString& values);
    // The print mail attachments of a structure record: per attachment the structure, record id,
    // form and output file, four entries each.
    void PrintDocForMail(bool PrintMode, int Row, QStringList& doclist);

    // ---- Shared operations -----------------------------------------------------------------
    void CreateDBCall();
    void CreatePrintObjects();
    TDbObj* GetDbObj(const QString& transid);
    void LoadPrintRecord(TXDS& row);
    void FreeDbObjs();
    static QString RemoveFileExt(const QString& name);
    QString GetPrintSourceFormat(const QString& name);
    // The bulk SQL with its "{name}" and "(:name)" parts turned into bound markers (values in
    // bound); "Invalid SQL" for an unclosed "{". A value outside a quoted literal must be a
    // number or a comma list of numbers or names.
    QString ReplaceBraceParams(const QString& statement, TBoundValues& bound);
    QString ReplaceListParams(const QString& statement, TBoundValues& bound);
    // The statements of the print log tables for a database kind; empty for other kinds.
    static QString PrintDetailsTableSql(TDbKind kind);
    static QString PrintExceptionTableSql(TDbKind kind);
    // The comma text of a list: entries with a blank, comma or double quote quoted.
    static QString CommaText(const QStringList& list);
    // Applies a form's settings list (the text of the form's props element); with queueSubset only the
    // switches, grid tables and default decimals.
    void ApplySettings(const QString& props, bool queueSubset);

    // ---- Print settings of the form being printed -------------------------------------------
    QString PGColumn, PaperSize, PaperSource, PaperOrientation, PrinterName, CustomPaperWidth, CustomPaperHeight,
        NoOfCopy, LinesPerPage, LeftMargin, RightMargin, TopMargin, BottomMargin, GridTables, DefaultDecimals,
        PageHeadTable;
    bool AutoSize = false, AutoGrow = false, ShowPrintDialog = false;
    int noofcopies = 0;

    // ---- Working objects ---------------------------------------------------------------------
    std::unique_ptr<Tprintdocument> PrintDocOwn;
    std::unique_ptr<TProvidePrintdata> provideprintdataOwn;
    Tprintdocument* PrintDoc = nullptr;
    TProvidePrintdata* provideprintdata = nullptr;
    std::unique_ptr<uDosObject::TDosObject> DosObj;
    bool blkPrinting = false;
    std::vector<std::unique_ptr<TBulkPrint>> BulkPrintList;
    uMSWord::TMSWord* msword = nullptr;
    QString pjName;
    uMSWord::TMSWord* pjmsword = nullptr;
    std::vector<std::unique_ptr<TPJBulkPrint>> PJBulkPrintList;
    bool PJBlkPrinting = false;
    std::vector<std::unique_ptr<uMSWord::TMSWord>> SingleWordDocs; // single-record fills
    QString rid, PrintJobId, Jobid, PrintJobException, savetofile;
    // What the print statements of the current queue row did: the rows they returned, and of
    // those the rows whose source chose a way to print ("a" or "f").
    int QueueRowsReturned = 0, QueueRowsPrinted = 0;
    std::vector<std::unique_ptr<TDbObj>> DbObjs;
    TDbObj* Dbobj = nullptr;
    bool printstructs = false;
    QString BkStartpath, oldTransid;
    std::unique_ptr<TXDS> mxds, sxds, dxds;
    bool FromDef = false;
    TStringList ScriptVars;
    QString NowStringId;
    unsigned SuccLine = 0, CurLine = 0;
    bool b_Failed = false;
    QString v_Transid, v_FileName, v_FilePath, v_FormName, v_iviewName;
    double v_Recordid = 0;
    bool FromQvPrint = false;
    std::unique_ptr<TMarvexQuery> iview;
    std::unique_ptr<QStringList> FileNames;
    QString QvPrintSource, QvPrintStructureName, QvPrintParamString, QvPrintForms, QvPrintFileServerName,
        QvPrintFileType, QvPrintDirectPrint, QvPrintOutputFilePathAndName;
    std::unique_ptr<TStringGridData> x__Sg;
    std::unique_ptr<TFtpStore> ftp;
    QString Slash;
    TValidate* validate = nullptr;
    bool formail = false;
    std::unique_ptr<TDbCall> dbCall;
    TDbCall* BlkDBCall = nullptr;
    bool bCreateDBCall = false;
    bool exportfp3 = false, IsDirectPrint = false;
    std::unique_ptr<TDozuriRun> dozuri;
    QString Heading1, Heading2, Heading3, x__Foottext1, x__Foottext2;
    bool chkdetailsfooter = false;

    // The word processor's print dialog, handed to each word-processor object (optional).
    std::function<bool(QString& printer)> WordPrintDialog;

private:
    TGeneralFunctions& gf() const;
    TDBManager& dbm() const;
    void Trace(const QString& s) const;
    void LogLine(const QString& routine, const QString& message) const;
    bool IsService() const;
    QString Var(const QString& name) const;
    // A value named after ":" (by the rules of the PDF and report entries).
    QString ColonValue(const QString& name, int varWidth, int fieldWidth, bool serviceFallback);
    QString ResolveFileValue(const QString& FileName);
    QString FieldRow1(const QString& name) const;

    // Print forms
    QString WriteTemplate(const QString& formName, const QString& fileAttr);
    void PrintDocByWord(bool PrintMode, const QString& FormName, const QString& FileName, const TXMLNode& root);
    void BulkPrinting(bool PrintMode, const QString& FormName, const QString& FileName, const TXMLNode& root);
    TBulkPrint* GetBulkPrintRec(bool PrintMode, const QString& FormName, const QString& FileName,
                                const TXMLNode& root);
    void PrepareBulkWordDoc(TBulkPrint& e, bool PrintMode, const QString& FormName, const QString& FileName,
                            const TXMLNode& root);
    void SetupWord(uMSWord::TMSWord& w);

    // Queue
    void UpdateStatusForPrintJob(const QString& jobname, const QString& status);
    void UpdateStatusForPrintJob(const QString& key, const QString& status, double endTime);
    void LoadParamsfromNameValue(const QString& text);
    void BulkPrintDoc(const QString& iviewName, const QString& printForm);
    void BulkPrinting(const QString& sql, const QString& printForm, const TBoundValues* fixed = nullptr);
    void GetBulkPrint(const QString& printForm);
    void PrintDocForm(const QString& formName, const QString& fileName);
    void PrintDocToMSWord(const QString& formName, const TXMLNode& root, const QString& fileName);
    void OutputFolderOf(TXDS& q);
    // Fails the current queue row with "Nothing Printed" (why goes to the log) when its
    // statements ran without a failure and printed no row.
    void NothingPrinted(const QString& why);
    // Sets the statement and binds every marker: from bound, else the evaluator's variable.
    void BindStatement(TXDS& q, const QString& sql, const TBoundValues& bound);

    // Report templates
    QString RunReportTemplate(const QString& reportName, const QString& outFile);
    void PrintQueuedReport(TXDS& row, const QString& form);
    void UpdateQueuedFile(const QString& folder, const QString& file, const QString& condition,
                          const TBoundValues& condValues, const QString& filepath, const QString& filename);

    // Print to file
    void GetPrintDetails();
    void PrintFormData();
    void PrintFromSql(const QString& iviewName);
    void PrintSqlRow(TXDS& row);
    void PrintIview(const QString& iviewName);
    void LoadAndValidate(double recid);
    QString GetIviewSQL(const QString& iviewName);
    void RegisterPrintParams();
    void RegisterScriptVars(TMarvexEVAL* ev);
    void RegisterPrintVars();
    void AssignSqlParams(TXDS& ds);
    void SplitOutput(const QString& file, const QString& form, QString& folder, QString& name);

    // Log tables
    void checkForQvPrintTables();
    void StorePrintDetails();
    void UpdatePrintDetails();
    void StoreExceptionDetails(const QString& message);
    void UpdatePrintStatus(const QString& message);

    // Upload
    void OpenServerDataCDS(const QString& name);
    void RegisterServerVars(TMarvexEVAL* ev);
    void UploadPrintFiles();
    void FtpUploadFiles();
    void CreateFtpClient();
    bool FTPConnect();
    void Ftp_UploadFile();
    void FtpDisconnect();
    void HttpUploadFiles();

    // Iview files
    void PrintIviewToFile(const QString& iviewName, TMarvexEVAL* ev, const QString& outFile);
    void SetIviewParams();
    void SplitParamString(QStringList& list);
    void SetIviewHeadings();
    QString SaveHtmlAsExcel(const QString& htmlFile);
    void SaveAsPDF(const QString& file);
    void SaveAsWordDoc(const QString& file);

    TMarvexEVAL* ParserOf(TDbObj& o) const;
    TStringList FRecids, FForms; // the runner's copies of RecidList and F_PrintformList
};

// The hub as the action engine's factory makes it.
std::unique_ptr<IPrintDocs> NewPrintDocs(TQvProvider* qvp);

} // namespace uPrintDocs

// The mail sender has a structure cache of its own name: only the hub's public names are global.
using uPrintDocs::NewPrintDocs;
using uPrintDocs::TBulkPrint;
using uPrintDocs::TPJBulkPrint;
using uPrintDocs::TPrintDocs;
