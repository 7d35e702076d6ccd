#pragma once
// TImport: one run of the data import. A caller creates it on a definition store, sets the public
// fields that steer the run, calls one source method and frees it. Every source turns its input
// (a delimited text file, a worksheet dataset, the rows of an SQL result, rows handed over by an
// interactive view) into transactions of one structure, one at a time, through the data-entry
// engine TDbCall, which validates and writes them. XMLImport and CSVToTable write rows straight
// into tables instead.
//
// The class is spread over several files:
//   uImport.cpp        creation, the data-entry engine, Save and Validate, the log tables
//   uImport_Report.cpp the report file: RepFile, the summaries, the field-error block
//   uImport_Map.cpp    the column map and its readers, PostRowDataFromIview, existing records
//                      and deleted rows
//   uImport_Files.cpp  delimited text and worksheet imports with their validation passes
//   uImport_Post.cpp   posting query results and view rows
//   uImport_Xml.cpp    XML import by map files, delimited text straight into a table
//
// Reports are 8-bit text in the system's code page (Windows-1252) with CR LF line ends.

#include "uDoCoreAction.h"

#include "XmlDoc.h"
#include "uDbKind.h"
#include "uStatementSpool.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

#include <functional>
#include <memory>
#include <vector>

class QFile;
class TClientDataSet;
namespace ImportInternal {
class TPgRowStream;
class TPgCopyStream;
}
class TMDMap;
class TRapidProvideLink;
struct TFld;
struct TRapidDataRec;
class TDbCall;
class TGeneralFunctions;
class TMarvexEVAL;
class TQvProvider;
class TXDS;
struct TFieldRec;
struct TFieldRecRelease;

enum TXMLNodeType { ntRecord, ntField, ntNone };

// One entry of an XML map file: a record path of a table, or a column path.
struct TXMap {
    TXMLNodeType nodetype = ntNone;
    QString nodename, table, column, IdField, IdValue, fieldtype;
};

class TImport : public IDataImport {
public:
    using TOnSetProgress = std::function<void(const QString&)>;
    using TOnShowMsg = std::function<void(const QString&)>;

    explicit TImport(TQvProvider* QvPro);
    ~TImport() override;
    TImport(const TImport&) = delete;
    TImport& operator=(const TImport&) = delete;

    // ---- Sources ----------------------------------------------------------------------------
    void ReadFromCSV(const QString& Filename, const QString& transname, const QString& GroupField,
                     const QString& primaryfield, const QString& hline) override;
    void ReadFromExcel(const QString& Filename, const QString& transname, const QString& GroupField,
                       const QString& primaryfield, const QString& hline, TClientDataSet& adoqry) override;
    void ReadFromSqlResult(const QString& sqltext, const QString& transname, const QString& GroupField,
                           const QString& primaryfield, int hline) override;
    void ReadFromIviewRows(const QString& transname, const QString& groupfield, const QString& primaryfield,
                           const QString& mapstring) override;
    void CloseTempXDS() override;
    bool XMLImport(const QString& DataFile, const QString& MapFile);
    bool CSVToTable(const QString& DataFile);

    // ---- The column map ---------------------------------------------------------------------
    void GetMapList(const QString& mpString);
    void SetTransType(const QString& Value);
    const QString& TransType() const { return fTransType; }
    QString PostRowDataFromIview(const QString& primaryfield);

    // ---- The report file --------------------------------------------------------------------
    void SetRepFile(const QString& Value);
    void CloseReportFile();
    void UpdateReportFile();

    // The column readers (also used by the table load).
    QString GetQuotedColumn(const QString& Line, int N) const;
    QString GetPlainColumn(const QString& Line, int N) const;
    static QString RemoveDoubleQuotes(const QString& Text);
    // "n", "d" or "c": the value type of a table column, by a probe that returns no row.
    QString GetColumnType(const QString& Table, const QString& Column);

    // ---- Public fields ----------------------------------------------------------------------
    // (ReportFile, seperator, CSFList, the post settings and the rapid counters are the
    // interface's.)
    int curLine = 0, errLine = 0, sucLine = 0, Infile = 0;
    TOnSetProgress SetProgress;
    QString ImpFname, errorrows;
    TXDS* TempXDS = nullptr; // owned while a query post runs; see CloseTempXDS
    bool texttype = true;
    bool fromQDX = false, InitTable = false, ErrinRec = false;
    QStringList pktslist;
    QString reportstr;
    TOnShowMsg showmsg;
    QString CSVPrimaryField, CSVTableName, StartLine;
    QString DateFormat, timeformat;
    QString Qcsv = QStringLiteral("no");
    QString ColNames;
    bool ValidateBeforeImpFlag = true;
    int SkipLines = 0;
    bool chkhdrrow = false;
    QString status, sqlpostkeyfld;
    bool statupd = false;
    TMarvexEVAL* MainParser = nullptr; // not owned
    bool ForQvScript = false;

    // ---- The rapid post (uImport_Rapid.cpp, uImport_RapidSave.cpp, uImport_RapidBook.cpp) --
    void RapidSQLPost_C(const QString& sqltext, const QString& transname, const QString& groupfield,
                        const QString& primaryfield, const QString& Start_ThreadID, const QString& End_ThreadID,
                        const QString& hline) override;
    // Writes (or rewrites) the failed-records row of a transaction; never raises.
    void UpdateIntoQvFailedRecords(const QString& transname, const QString& pfieldVal, const QString& Status,
                                   double RecID, const QString& MapName, const QString& ParentTransid,
                                   double ParentRecid);
    // Writes the worker's ping row; raises with the database's message.
    void UpdateQvAppPing(const QString& Ttransid, const QString& threadno, const QString& status,
                         const QString& remarks);
    // Creates the statement table and streams the statement file into it (PostgreSQL).
    void LoadScriptsIntoTable(const QString& TableName, const QString& FileName);
    // Each entry's rows to a CSV file, loaded into its table; all in one database transaction.
    // The rows written to the run's files as the share was processed are among them: each
    // entry's file takes its loading name here.
    void StoreDataFromCSV(std::vector<std::unique_ptr<TRapidDataRec>>& List, const QString& Name,
                          const QString& Path);
    // streamed: the rows are those RowCopy has been sending, and its COPY is ended; else a
    // RowCopy in use loads the file inside its own transaction.
    void LoadDataFromCSVFile(const QString& TblName, const QString& FldNames, const QString& FileName,
                             const QString& Path, bool streamed = false);
    // Writes the row data of the transaction just decided to the run's files (and the rows of
    // the first table to RowCopy) and drops it from the list: the share's rows are not held.
    void WriteRapidRows(std::vector<std::unique_ptr<TRapidDataRec>>& List);
    // Sends the first entry's rows of the transaction just decided (see RowCopy).
    void SendRowCopy(TRapidDataRec& rec);
    // Removes the run's row data files that were never loaded: a stopped run leaves none.
    void RemoveRapidRowFiles();
    // Whether RowCopy carries the store of the row data: its COPY was begun and never left.
    bool RowCopyActive() const { return RowCopy && RowCopyRec && !RowCopyOff; }
    bool IsConnectionLost(const QString& text) const;
    // The timing text of the last rapid post (also in its final ping).
    const QString& RapidTiming() const { return TimingText; }

    // Read back by tests and callers.
    TQvProvider* provider() const { return qvp; }
    TDbCall* dbCall() const { return DbCall.get(); }
    int UpdatedCount() const { return updLine; }
    const QString& NowStrID() const { return nowstrID; }

private:
    // ---- uImport.cpp ------------------------------------------------------------------------
    TGeneralFunctions& gf() const;
    void Trace(const QString& s) const;
    void LogLine(const QString& routine, const QString& message) const;
    void CreateDbCall();
    bool Save();
    bool Validate();
    void ErrorBlock(const QString& heading, const QString& message);
    void MarkPacket(const QString& text);
    void ResetDocVars();
    void WriteImportLog(const QString& structname, double recordid, TXDS* paramds);
    void CreateLogTables();
    void InsertImportDetails(const QString& structname, double recordid, const QString& paramdetails);
    void InsertImportException(int recno, const QString& msg);
    void ClearXMaps();
    QString DbType() const;
    TDbKind Kind() const;

    // ---- uImport_Report.cpp -----------------------------------------------------------------
    void WriteToReport(const QString& line);
    void OpenReport(const QString& path, bool append);
    QStringList ReadReportBack();
    void WriteSummary(const QStringList& summary, const QStringList& details, bool withDetails);
    void ReportFieldError(const QString& FieldName, const QString& Value, const QString& ErrorText, int RowNo,
                          int LineIndex);
    void UpdateImportDetails();
    QString ReportPath(const QString& name) const;

    // ---- uImport_Map.cpp --------------------------------------------------------------------
    QString GetColumnValue(const QString& FieldName);
    QString GetDataSetValue(const QString& FieldName, TClientDataSet& DataSet);
    bool MapSource(const QString& FieldName, QString& source) const;
    void LoadExistingRecord();
    void RemoveDeletedRows();
    void CheckSeparator() const;

    // ---- uImport_Files.cpp ------------------------------------------------------------------
    void ValidateFromCSV(const QString& Filename, const QString& transname, const QString& GroupField,
                         const QString& primaryfield, const QString& hline);
    void ValidateExcelFile(const QString& Filename, const QString& transname, const QString& GroupField,
                           const QString& primaryfield, const QString& hline, TClientDataSet& adoqry);
    // Takes the map entries of one text line; false when a value was refused (then reported,
    // counted and the engine emptied).
    bool SubmitTextLine(int rowCounter, bool grouped, bool validating);
    // The existing record looked up when a key field is given, then Save (save) or Validate.
    bool CheckRecord(bool save);
    void SubmitSheetRow(TClientDataSet& adoqry, int rowCounter, bool grouped);
    // One "field[,row]=source" entry of the column map, read the same way for text lines and
    // worksheet rows (sep splits the target). False for an entry without "=". A field missing from
    // the structure raises, unless showOnly and the run may ask: then it is shown and passed over.
    struct TMapEntry {
        QString target, source, field, type;
        int row = 1;
        bool expression = false;
    };
    bool ReadMapEntry(const QString& entry, const QString& sep, int rowCounter, bool grouped, bool showOnly,
                      TMapEntry& m);
    void AskToGoOn();
    void CountReset();
    QStringList ReadTextLines(const QString& Filename) const;

    // ---- uImport_Post.cpp -------------------------------------------------------------------
    void SubmitPostRow(int rowCounter, bool grouped, const QStringList& cols, const QStringList& vals,
                       bool fromIview);
    void MarkPosted();

    // ---- uImport_Xml.cpp --------------------------------------------------------------------
    bool ReadXMLMap(const QString& MapFile);
    bool XMLDataIn(const QString& DataFile);
    TXMLNode GetNextNode(const TXMLNode& Node);
    bool ReadMapNode(const TXMLNode& Node);
    bool CheckXMaps();
    QString NodePath(const TXMLNode& Node) const;
    void Show(const QString& s) const;
    QString FailureCopyPath(const QString& DataFile) const;

    // ---- uImport_Rapid.cpp, uImport_RapidSave.cpp -------------------------------------------
    void RapidPrepare(const QString& transname);
    void RapidRows(const QString& transname, const QString& groupfield, const QString& primaryfield,
                   qint64& processMs, qint64& scriptMs, bool& stopped);
    void RapidPostPhase(const QString& transname, qint64 started);
    void RapidFail(const QString& transname, const QString& message, bool logged);
    // The worker's selection, with :s and :e for the worker numbers; numbered gets the same
    // statement with $1 and $2 for them.
    QString RapidSelection(const QString& sqltext, const QString& groupfield, const QString& primaryfield,
                           const QString& Start_ThreadID, const QString& End_ThreadID, QString& numbered);
    std::unique_ptr<ImportInternal::TPgRowStream> OpenShareStream(const QString& statement, const QString& start,
                                                                   const QString& end);
    void CheckExecutedScripts(const QString& table);
    int CachedFieldIndex(const QString& name);
    void RegisterFieldVar(TFld* fld, const QString& value);
    void SubmitFieldValue(TFld* fld, int RowNo, const QString& value);
    QString ValidateRapidRow(bool a, bool b, int c);
    void ValidateFrameRow(int frameIndex, int r);
    void PostRapidTrans(const QString& KeyValue, double RecId);
    void SetUploadStatus();
    double GetRecIdUsingKeyField(const QString& KeyValue);
    void InitMaxRows();
    void TrimExtraRows();
    void ProcessAutogenFields(QString& ErrText);
    void CreateRapidMapObjects();
    void SubmitRapidMDMap();
    bool RapidRowIsEmpty(int FrameNo, int Rowno);
    // The field the validation prepares for sdef's field i (see RapidFieldOf).
    TFld* RapidFieldFor(int i);
    void AddUploadError(const QString& entry);
    QString UploadErrText() const;

    // ---- State of the rapid post ------------------------------------------------------------
    std::unique_ptr<TMDMap> MdMap;
    std::unique_ptr<TRapidProvideLink> RapidProvideLink;
    QStringList UploadDataErr, newmaxrows;
    // The statements of the share's saved transactions, each transaction undone alone when one of
    // its statements fails, with what its failed-records row names should the server refuse one
    // (its key, record id and first row of the temporary table). Kept in a file of the work
    // folder past a small buffer.
    std::unique_ptr<ImportInternal::TStatementSpool> RapidSpool;
    QHash<QString, int> FieldIndexCache;
    // For each field of the structure, the field its name finds (the first of that name), kept
    // for the share: the validation of every row prepares the fields without a look-up.
    std::vector<TFld*> RapidFieldOf;
    // The row data of the decided transactions, by entry of the structure's RapidDataList: an
    // unnamed temporary file of the work folder each (where the system has them), written as the
    // share is processed and given its loading name when the post phase loads it, so a run that
    // stops or dies leaves none behind.
    struct TRapidRowFile {
        std::unique_ptr<QTemporaryFile> File;
        int Lines = 0;
    };
    std::vector<TRapidRowFile> RapidRowFiles;
    bool bNewTrans = true, bValidRow = true, bUpdatedRec = false, StoreAsCsv = false;
    double iTmpTblRowno = 0;
    std::unique_ptr<TXDS> QTemp, x1;
    QString WorkFolder, TimingText;

    // ---- State ------------------------------------------------------------------------------
    TQvProvider* qvp = nullptr; // not owned
    QString OneLine, fTransType, pField, FileType, pTable, nowstrID, taskname;
    std::unique_ptr<QFile> Rep;
    std::unique_ptr<TDbCall> DbCall;
    std::vector<std::unique_ptr<TFieldRec, TFieldRecRelease>> TempList;
    int updLine = 0, curind = 0;
    QString grpField;
    QStringList NodeNames;
    std::vector<std::unique_ptr<TXMap>> XMaps;
    std::vector<TXMLNode> Parents;
    IXMLDocument XMLData, XMLMap;
    bool FromCsv = false;
    bool CancelledTrans = false;
    QString CancelRemarks;
    std::unique_ptr<TXDS> OwnTempXDS;
    // The worker's share read as it streams, in place of TempXDS, while a rapid post runs.
    ImportInternal::TPgRowStream* ShareStream = nullptr;
    // On PostgreSQL with the row data stored by COPY, the rows of the first table are sent while
    // the share is still processed, each transaction's once it is final, on a connection of their
    // own inside one transaction that is committed where the store after the share would commit
    // its own. The table and columns are those of the first row sent; a later row of other columns
    // leaves the copy (RowCopyOff) and the store after the share loads the entry's file, which
    // holds its rows either way (and is removed unread when the copy carried them).
    ImportInternal::TPgCopyStream* RowCopy = nullptr;
    TRapidDataRec* RowCopyRec = nullptr;
    QString RowCopyFields;
    int RowCopySent = 0;
    bool RowCopyOff = false;
    // The rows of the posted query result, read once when it is opened.
    QStringList PostCols;
    QList<QStringList> PostRows;
    // The column types of the table load, read once per load.
    QStringList TableColTypes;
};

// A test's hook into the rapid post, called with the stage "post" before the post phase and
// "copy" before the statements are streamed into their table.
std::function<void(TImport&, const QString& stage)>& RapidPostHook();

// A bench's view of a worker's statements and the ends of their transactions, as they are about
// to be executed.
std::function<void(const QString& worker, const QStringList& statements, const std::vector<int>& groupEnds)>&
RapidStatementsHook();

// Whether a PostgreSQL worker runs its statements pipelined on its own connection (the default)
// or through the statement table and the script procedure, for a test that compares the two.
bool& RapidStatementsPipelined();

// Whether a PostgreSQL worker reads its share as it streams (the default) or buffered, for a
// test that compares the two.
bool& RapidShareStreamed();

// Whether a PostgreSQL worker sends its row data while it processes its share (the default) or
// after it, for a test that compares the two.
bool& RapidRowsSentAsProcessed();

// Makes TImport the data import of the data-entry engine's SQL post and of every action engine
// created afterwards.
void InstallDataImport();
