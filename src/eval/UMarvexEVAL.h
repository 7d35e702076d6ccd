#pragma once
// TMarvexEVAL: the evaluator every runtime of the platform creates. It is the base evaluator
// with about a hundred platform functions, a few more system variables and bindings to the
// transaction being worked on: a transaction store (IEvalStoreData), the rows of a loaded
// structure (IEvalStructRows), or neither, in which case values come from the host through
// OnGetValue. Functions that belong to a host (the data-entry engine, the action engine, the
// query engine, ...) reach it through the event members below; an unassigned event makes its
// function do nothing.
//
// The class is spread over several files:
//   UMarvexEVAL.cpp            construction, registrations, the dispatcher and its error path
//   UMarvexEVAL_Data.cpp       Total, Sum, SumTill, GetMax, GetValue, GetId, GetRow, GetRowCount,
//                              GetOld, GetOldId and GetMin over both bindings
//   UMarvexEVAL_Values.cpp     field and value functions, setsystemvar, sqlregvar, RandomNo
//   UMarvexEVAL_Format.cpp     FormatValue, FormatAmount, FormatAccAmount, Pad, LeftPad
//   UMarvexEVAL_Templates.cpp  filewrite, writetofile, bulkfilewrite
//   UMarvexEVAL_Documents.cpp  saveimage, getsourceimage, xrun, createworddoc, the file dialogs
//   UMarvexEVAL_MassUpdate.cpp DoMassUpdate, sqlresave
//   UMarvexEVAL_Http.cpp       ExecuteAPI, FileUpLoad, FileDownLoad, SaveDataToAppDB,
//                              DeleteDataFromAppDB
//
// Stock valuation (getcostrate, getstockvalue, getclosingstock, checkstock) is answered by the
// evaluator's TValueStock, the bill of materials (explodebom, preparebom) by a TBOM made for
// each call.

#include "UMarvexEVALBindings.h"
#include "UParse.h"
#include "XmlDoc.h"

#include <QString>

#include <functional>
#include <memory>

class QObject;
class TStringGridData;
class TValueStock;
struct TStockCallSide;
struct THttpRequest;
struct THttpResponse;

// ---- Host events --------------------------------------------------------------------------
using TOnGetValue = std::function<void(const QString& FieldName, int Rowno, QString& Value, double& IdValue)>;
using TOnGetSubValue = std::function<QString(const QString& Fieldname, int RowNo, int ParentRowNo)>;
using TOnSetValue = std::function<void(const QString& FieldName, int Rowno, const QString& Value)>;
using TOnGetLedgerDetails = std::function<void(const QString& Refno, double RefDt, const QString& ChequeNo,
                                               double ChqDt, const QString& BnkName, const QString& t1narr,
                                               double trans1id, const QString& Mname, QString& ResultStr)>;
using TOnSetSequence = std::function<void(const QString& sTransid, const QString& FieldName, const QString& Prefix)>;
using TOnReplaceTempTable = std::function<QString(const QString& s)>;
using TOnGetRCell = std::function<QString(const QString& ColName, int RowNo)>;
using TonHidecolumn = std::function<void(const QString& columnname)>;
using TonActivateTotal = std::function<void(const QString& ordno, const QString& active)>;
using TOnGetCell = std::function<QString(const QString& ColName, const QString& RColName, const QString& Rvalue)>;
using TOnGetSubTotal = std::function<double(const QString& DetFldName, int ParentRowNo)>;
using TOnGetSubDelimiterStr = std::function<QString(const QString& DetFldName, const QString& Delimiter,
                                                    const QString& Quoted, int ParentRowNo)>;
using TOnFill = std::function<void(const QString& xmlstring)>;
using TOnBulkPrinting = std::function<void(const QString& sqlstring)>;
using TOnGetSubRow = std::function<int(const QString& Fieldname, const QString& FieldValue, int ParentRowNo)>;
using TOnSubSumTill = std::function<double(const QString& ClassificationFld, const QString& ClassificationValue,
                                           const QString& CumulationFld, int Rowno, int ParentRowNo)>;
using TOnSubSum = std::function<double(const QString& ClassificationFld, const QString& ClassificationValue,
                                       const QString& CumulationFld, int ParentRowNo)>;
using TOnInitGrid = std::function<void(int FrameNo)>;
using TOnDoFillGrid = std::function<void(const QString& FgName)>;
using TOnRefreshFrame = std::function<void(int FrmNo)>;
using TOnCreatePkt = std::function<void(const QString& sTransid, const QString& recid)>;
using TOnLoadAndSave = std::function<QString(const QString& pTransid, const QString& pRecordId,
                                             const QString& pRefreshPopGrid)>;
using TOnSaveTrans = std::function<QString()>;
using TOnValidateTrans = std::function<QString()>;
using TOnCopyTrans = std::function<void(double pRecordId)>;
using TOnCopyTransAndSave = std::function<void(const QString& SrcTransid, double SrcRecid, const QString& FldDets)>;
using TOnDupTrans = std::function<void(const QString& sTransid, double sRecId, const QString& tTransid, double tRecid)>;
using TOnLoadTrans = std::function<QString(const QString& Transid, double Recordid)>;
using TOnEndTrans = std::function<QString()>;
using TOnWithTransSetValue = std::function<void(const QString& FieldName, int Rowno, const QString& Value)>;
using TOnSetValidValue = std::function<QString(const QString& FldName, int RowNo)>;
using TOnSetCaption = std::function<void(const QString& FldName, const QString& FldCaption)>;
using TOnRefreshField = std::function<QString(const QString& FldName, int RowNo)>;
using TOnNewTrans = std::function<void()>;
using TOnSetTabStop = std::function<void(const QString& FldList)>;
using TOnSetFont = std::function<void(const QString& Fieldname, const QString& Condition, const QString& TrueStr,
                                      const QString& FalseStr)>;
using TOnSetFieldStatus = std::function<void(const QString& FldDet)>;
using TOnSetFocus = std::function<void(const QString& Ffld, int FRow)>;
using TOnSetBtnStatus = std::function<void(const QString& BtnDet)>;
using TOnSetDcStatus = std::function<void(const QString& DcDet)>;
using TOnSendMail = std::function<QString(const TXMLNode& n)>;
using TFillOnLoad = std::function<void(const QString& SQLText)>;
using TOnCallStoreDependency = std::function<QString(const IXMLDocument& SXML, const QString& Transid)>;
using TOnShowReport = std::function<void()>;
using TOnSendToSign = std::function<QString(const QString& Transid, const QString& FormName, const QString& FieldName)>;
using TOnDupRow = std::function<void(int nFrmNo, int SrcRow, int TgtRow)>;
using TOnSelectNext = std::function<void(const QString& FldName, int RowNo)>;
using TOnSelectFirst = std::function<void(const QString& FldName, int RowNo)>;
using TPostRowDataFromIview = std::function<void(const QString& pTransid, const QString& primaryfield,
                                                 const QString& mapstring)>;
using TReSendWorkFlowMail = std::function<void(const QString& sTransid, double sRecid, int sAppLevel)>;
using TOnSaveJSONData = std::function<QString(const QString& JSONStr)>;
using TOnGetJsonValue = std::function<QString(const QString& JsonInput, const QString& Class1, const QString& Class2,
                                              const QString& Class3, const QString& Class4, const QString& Class5)>;
using TOnRapidImport = std::function<void(const QString& ImpJobid, const QString& ImpJobValue,
                                          const QString& BackgroundProcess, const QString& BackgroundProcessFromInMemory,
                                          const QString& HostName, const QString& pwd, int timeout)>;
using TOnCreateIview = std::function<QString(const QString& ivName, const QString& ivCap, const QString& sqltext,
                                             const QString& paramtext)>;
using TOnSaveIview = std::function<QString(const QString& ivname, const QString& defaultPage)>;
using TOnDeleteIview = std::function<QString(const QString& ivName)>;
using TOnSendEMail = std::function<void(const QString& EMailDefName, const QString& ParamString)>;
using TOnQvPrint = std::function<QString(const QString& Source, const QString& StructureName,
                                         const QString& ParamString, const QString& PrintForms,
                                         const QString& FileServerName, const QString& File_Type,
                                         const QString& DirectPrint, const QString& OutputFilePathAndName)>;
using TOnQvImport = std::function<void(const QString& QvImpDefName, const QString& SourceFilePathAndName,
                                       const QString& QvImpUserName)>;
using TOnQvExecuteAPI = std::function<QString(const QString& ExecAPIDefName)>;

// Opens a document in its associated program (xrun without a "%", createworddoc); true when the
// platform accepted it. The default hands the file to the desktop.
using TOpenDocument = std::function<bool(const QString& FileName)>;
// Starts a program with its arguments, detached (xrun with a "%"); true when it started.
using TStartProgram = std::function<bool(const QString& Program, const QStringList& Arguments)>;
// Loads a structure by name for SaveDataToAppDB; hosts bind it to the structure model's loader.
using TStructDefLoader = std::function<std::unique_ptr<IEvalStructRows>(TQvProvider* QvPro, const QString& Transid)>;

class TMarvexEVAL : public TEVAL {
public:
    // The evaluator on the store's session (QvPro->dbm). Registers the system variables and the
    // platform functions; nothing is bound.
    explicit TMarvexEVAL(TQvProvider* QvPro);
    ~TMarvexEVAL() override;

    void CallFunction(const QString& FncName, TParamArray& Params, int ParamCount, QString& Result) override;
    // The evaluator's own list, and the platform functions that reach a database, a file, a
    // peer, a process, mail, the form or the transaction.
    bool HasSideEffects(const QString& FncName) const override;

    // ---- Bindings -------------------------------------------------------------------------
    IEvalStoreData* StoreData() const { return fStoreData; }
    void SetStoreData(IEvalStoreData* v) { fStoreData = v; }
    IEvalStoreData* WithTransStoreData() const { return wStoreData; }
    void SetWithTransStoreData(IEvalStoreData* v) { wStoreData = v; }
    IEvalStructRows* StructDef() const { return fStructDef; }
    // Also switches the two-way methods to the structure rows (WorkOnStructDef); nothing here
    // switches them back.
    void SetStructDef(IEvalStructRows* v)
    {
        fStructDef = v;
        WorkOnStructDef = true;
    }

    // ---- Transaction data (UMarvexEVAL_Data.cpp) -------------------------------------------
    double Total(const QString& PFieldName);
    double TotalFromSD(const QString& PFieldName);
    double Sum(const QString& ClassificationFld, const QString& ClassificationValue, const QString& CumulationFld);
    double Sum(const QString& ClassificationFld, const QString& ClassificationValue, const QString& CumulationFld,
               int ParentRowNo);
    double SumFromSD(const QString& ClassificationFld, const QString& ClassificationValue,
                     const QString& CumulationFld);
    double SumTill(const QString& ClassificationFld, const QString& ClassificationValue,
                   const QString& CumulationFld, int Rowno);
    double SumTill(const QString& ClassificationFld, const QString& ClassificationValue,
                   const QString& CumulationFld, int Rowno, int ParentRowNo);
    double SumTillFromSD(const QString& ClassificationFld, const QString& ClassificationValue,
                         const QString& CumulationFld, int RowNo);
    int GetMax(const QString& pFieldName);
    int GetMaxFromSD(const QString& pFieldName);
    int GetMin(const QString& pFieldName);
    int GetminFromSD(const QString& pFieldName);
    QString GetValue(const QString& pFieldname, int RowNo);
    QString GetValue(const QString& pFieldname, int RowNo, int ParentRowNo);
    QString GetValueFromSD(const QString& pFieldname, int RowNo);
    double GetId(const QString& pFieldName, int RowNo);
    double GetIdFromSD(const QString& pFieldname, int RowNo);
    int GetRow(const QString& pFieldName, const QString& Fieldvalue);
    int GetRow(const QString& pFieldName, const QString& Fieldvalue, int ParentRowNo);
    int GetRowFromSD(const QString& pFieldName, const QString& Fieldvalue);
    int GetRowCount(const QString& pFieldName);
    int GetRowCountFromSD(const QString& pFieldName);
    QString GetOld(const QString& pFieldName, int RowNo);
    double GetOldId(const QString& pFieldName, int RowNo);

    // ---- Field and value functions (UMarvexEVAL_Values.cpp) ---------------------------------
    double Getinteger(double Value) const;
    int GetLength(const QString& value) const;
    int GetMod(int Value, int Divisor) const;
    QString FieldChanged(const QString& FieldName, int RowNo);
    QString SetValue(const QString& FieldName, int Rowno, const QString& Value);
    QString SetSequence(const QString& FieldName, const QString& Prefix);
    QString SetExtSequence(const QString& sTransid, const QString& FieldName, const QString& Prefix);
    QString GetAllValues(const QString& FName, const QString& Quoted, const QString& UniqueVal);
    QString GetDependency(const QString& PFieldName);
    double GetRoundOff(const QString& ColumnName, const QString& RowId, int SumTill, int RoundTo);
    QString RandomNo();
    QString SendToSign(const QString& TransId, const QString& FormName);
    QString EndWith();
    void FetchData(const QString& FldName);

    // ---- Number and amount formatting (UMarvexEVAL_Format.cpp) ------------------------------
    QString FormatValue(const QString& value, int Declen, const QString& ApplyCommas, const QString& MillionRep) const;
    QString FormatAmount(double Value, int DecLen, const QString& withComma, const QString& MillionRep,
                         const QString& NegativeRep, const QString& PositiveRep) const;
    QString FormatAccAmount(double Value, int DecLen, const QString& withComma, const QString& MillionRep,
                            const QString& MALIE, const QString& Rep) const;
    // An empty c pads with blanks.
    QString Pad(const QString& S, int MaxLength, const QString& c) const;
    QString LeftPad(const QString& S, int MaxLength, const QString& c) const;

    // ---- Template files (UMarvexEVAL_Templates.cpp) -----------------------------------------
    void DoFileWrite(const QString& Formatfile, const QString& TargetFile, const QString& Instructions);
    void WriteToFile(const QString& Formatfile, const QString& TargetFile);
    void BulkFileWrite(const QString& Formatfile, const QString& TargetFile, const QString& Sql);
    // Placeholders filled on one line before the line is refused as a loop.
    static constexpr int MaxReplacementsPerLine = 10000;

    // ---- Images, documents and the shell (UMarvexEVAL_Documents.cpp) -------------------------
    void SaveImage(const QString& transid, const QString& fieldname, double recordid, const QString& filename);
    QString GetSourceImage(const QString& Transid, const QString& ImgFldName, double Recid);
    void XRun(const QString& Command);
    void CreateWordDoc(const QString& FileName);

    // ---- Mass update and re-save (UMarvexEVAL_MassUpdate.cpp) --------------------------------
    void DoMassUpdate();
    void SQLReSave(const QString& SQLText);

    // ---- HTTP and other applications (UMarvexEVAL_Http.cpp) ----------------------------------
    QString ExecuteAPI(const QString& ReqId, const QString& UrlStr, const QString& ServiceName,
                       const QString& ServiceMethod, const QString& ParamStr, const QString& HeaderStr,
                       const QString& ReqStr, const QString& ScrptName, const QString& BodyParamStr,
                       const QString& AuthStr, const QString& FormDataStr, const QString& FormDataFiles,
                       const QString& FormUrlEncode);
    QString FileUpLoad(const QString& URL, const QString& TargetDir, const QString& FileNamesWithPath);
    QString FileDownLoad(const QString& URL, const QString& TargetDir, const QString& FileNames);
    void SaveDataToAppDB(const QString& TargetConnectionName, const QString& Transid, double Recid);
    void DeleteDataFromAppDB(const QString& TargetConnectionName, const QString& Transid, double Recid);

    // ---- State ----------------------------------------------------------------------------
    TXDS* work = nullptr; // working dataset of one function call; nullptr between calls
    int FieldWidth = 0;   // of the field the last GetValue read
    int FieldDec = 0;
    QString lastRandomNo;
    int nownum = 0;
    TStringGridData* StringGrid = nullptr; // the query engine's output grid (borrowed)
    TStringList* GrandTotals = nullptr; // shared with the query engine (borrowed)
    TStringList* TotalsList = nullptr;  // shared with the query engine (borrowed)
    bool WorkOnStoreData = true;
    bool WorkOnStructDef = false;
    bool FromDev = false; // serving a dependency builder: data functions record their field names
    QString BulkFileOutput;
    std::unique_ptr<TXDS> axds, cxds;
    // The stock valuation object, made with the evaluator; the query engine switches its query
    // mode for an iview.
    std::unique_ptr<TValueStock> valuestock;
    QString SchJobid;
    bool ForQvScript = false;
    bool bIsDocTypeResponse = false;

    // Certificates the HTTP functions verify their peers against (the local setting
    // "httpcafile"); empty: the system's store.
    QString HttpCAFile;

    TOpenDocument OpenDocument;
    TStartProgram StartProgram;
    TStructDefLoader StructDefLoader;

    TOnGetValue OnGetValue;
    TOnGetSubValue OnGetSubValue;
    TOnSetValue OnSetValue;
    TOnGetLedgerDetails OnGetLedgerDetails;
    TOnSetSequence OnSetSequnce;
    TOnReplaceTempTable OnReplaceTempTable;
    TOnGetRCell OnGetRCell;
    TonHidecolumn OnHidecolumn;
    TonActivateTotal onActivateTotal;
    TOnGetCell OnGetCell;
    TOnGetSubTotal OnGetSubTotal;
    TOnGetSubDelimiterStr OnGetSubDelimitedStr;
    TOnFill OnFill;
    TOnBulkPrinting OnBulkPrinting;
    TOnGetSubRow OnGetSubRow;
    TOnSubSumTill OnSubSumTill;
    TOnSubSum OnSubSum;
    TOnInitGrid OnInitGrid;
    TOnDoFillGrid OnDoFillGrid;
    TOnRefreshFrame OnRefreshFrame;
    TOnCreatePkt OnCreatePkt;
    TOnLoadAndSave OnLoadAndSave;
    TOnSaveTrans OnSaveTrans;
    TOnValidateTrans OnValidateTrans;
    TOnCopyTrans OnCopyTrans;
    TOnCopyTransAndSave OnCopyTransAndSave;
    TOnDupTrans OnDupTrans;
    TOnLoadTrans OnLoadTrans;
    TOnEndTrans OnEndTrans;
    TOnWithTransSetValue OnWithTransSetValue;
    TOnSetValidValue OnSetValidValue;
    TOnSetCaption OnSetCaption;
    TOnRefreshField OnRefreshField;
    TOnNewTrans OnNewTrans;
    TOnSetTabStop OnSetTabStop;
    TOnSetFont OnSetFont;
    TOnSetFieldStatus OnSetFieldStatus;
    TOnSetFocus OnSetFocus;
    TOnSetBtnStatus OnSetBtnStatus;
    TOnSetDcStatus OnSetDcStatus;
    TOnSendMail OnSendMail;
    TFillOnLoad OnFillOnLoad;
    TOnCallStoreDependency OnCallStoreDependency;
    TOnShowReport OnShowReport;
    TOnSendToSign OnSendToSign;
    TOnDupRow OnDupRow;
    TOnSelectNext OnSelectNext;
    TOnSelectFirst OnSelectFirst;
    TPostRowDataFromIview PostRowDataFromIview;
    TReSendWorkFlowMail ReSendWorkFlowMail;
    TOnSaveJSONData OnSaveJSONData;
    TOnGetJsonValue OnGetJsonValue;
    TOnRapidImport OnRapidImport;
    TOnCreateIview OnCreateIview;
    TOnSaveIview OnSaveIview;
    TOnDeleteIview OnDeleteIview;
    TOnSendEMail OnSendEMail;
    TOnQvPrint OnQvPrint;
    TOnQvImport OnQvImport;
    TOnQvExecuteAPI OnQvExecuteAPI;

private:
    IEvalStoreData* fStoreData = nullptr;
    IEvalStoreData* wStoreData = nullptr;
    IEvalStructRows* fStructDef = nullptr;

    // The platform dispatcher proper (after the base one); raises what the function raises.
    void DispatchPlatform(const QString& Name, TParamArray& Params, QString& Result);
    void RegisterPlatform();
    // What the stock functions read of this evaluator and write back into it.
    TStockCallSide StockSide();
    // explodebom (Table empty) and preparebom, each on a bill-of-materials object of its own.
    void RunBOM(bool Prepare, const QString& Table, const QString& Items, const QString& Date);

    // The structure variants.
    double TotalFromSDef(const QString& PFieldName);
    double SumFromSDef(const QString& ClassificationFld, const QString& ClassificationValue,
                       const QString& CumulationFld);
    double SumTillFromSDef(const QString& ClassificationFld, const QString& ClassificationValue,
                           const QString& CumulationFld, int Rowno);
    int GetMaxFromSDef(const QString& pFieldName);
    int GetMinFromSDef(const QString& pFieldName);
    QString GetValueFromSDef(const QString& pFieldname, int RowNo);
    double GetIdFromSDef(const QString& pFieldName, int RowNo);
    int GetRowFromSDef(const QString& pFieldName, const QString& Fieldvalue);
    int GetRowCountFromSDef(const QString& pFieldName);
    // GetMax / GetMin over either source (Max: greatest, else smallest).
    int ExtremeRowFromSD(const QString& pFieldName, bool Max, const QString& Routine);
    int ExtremeRowFromSDef(const QString& pFieldName, bool Max, const QString& Routine);

    // Dependency recording: the name, lower-cased, into Varsused once (only while FromDev).
    void RecordName(const QString& Name);
    // gf->Qvp_logstr + "\uMarvexEval\" + routine + " - " + message to the error file.
    void LogFailure(const QString& Routine, const QString& Message) const;
    void SetSystemVar(const QString& Name, const QString& Value);
    void PlatformSQLRegVar(const QString& sql);
    // Fills one template line for filewrite and writetofile.
    QString FillTemplateLine(const QString& Line, TStringList& UsedNames, TStringList* Lines, int LineIndex,
                             QString& ExpandedFrames, bool RepeatGrids);
    QString PromptFile(bool Save);
    // The HTTP calls' job rows.
    void StoreAPIDetails(const QStringList& Args);
    void UpdateResponse(const QString& ReqId, const QString& Value, const QString& Status);
    // The optional columns QvAPIJobDetails has, found by the first call that writes a row.
    QStringList FJobColumns;
    bool FJobColumnsKnown = false;
    // A PDF reply saved under "API Downloads"; its reference text, or empty for another reply.
    QString DownloadDocumentIfExists(const QString& ReqId, const QString& ServiceName, const THttpRequest& Request,
                                     const THttpResponse& Reply);
    void CopyToAppDB(const QString& TargetConnectionName, const QString& Transid, double Recid, bool Copy);
};
