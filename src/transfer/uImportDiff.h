#pragma once
// The definition import engine: brings definition transfer files (structures, iviews, pages,
// list views, print and PDF formats, report templates, table data, the settings row) into the
// signed-in application. A structure or an iview is compared with the stored one first; the
// comparison records its findings in one TStructDiff per definition and fires the difference
// events, which a TImportStructDef beside the engine handles (tables changed at once or change
// commands recorded). Then the definition is stored with its dependency rows, relational tables
// and companions.
//
// The comparison operations are private members kept in their own units
// (uImportDiff_Compare*.cpp); the run loop, dispatch, storing and the companion imports are in
// uImportDiff*.cpp.

#include "XmlDoc.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TClientDataSet;
class TDefinitionCompare;
struct TStructVersion;
class TDbCall;
class TIViewTables;
class TNevraCloudObj;
class TQvProvider;
struct TStoreDataRec;
class TStringList;
class TStructDef;
class TViewDef;
class TXDS;
struct TDef;
struct TFld;
struct TFrm;
struct TFg;
struct TSQL;
struct TColData;
struct TParam;
struct TSubTotal;
struct TButton;

// ---- Difference records ---------------------------------------------------------------------------

// An element present only in the imported definition.
struct TCreatedDetail {
    QString SType, SName;
};
using pCreatedDetail = TCreatedDetail*;

// An element present only in the stored definition.
struct TDeletedDetail {
    QString SType, SName;
};
using pDeletedDetail = TDeletedDetail*;

// A compared property whose two values differ: OldValue is the stored one, NewValue the imported.
struct TModifiedDetail {
    QString SType, SName, SProperty, OldValue, NewValue;
};
using pModifiedDetail = TModifiedDetail*;

// A compared property whose two values agree; SValue is the stored one.
struct TUnModifiedDetail {
    QString SType, SName, SProperty, SValue;
};
using pUnModifiedDetail = TUnModifiedDetail*;

// The findings of one compared structure ("TStruct") or iview ("IView"). The record owns its
// lists and the detail records in them; each list keeps the order in which the comparison met
// its entries. LogSQLScript is the structure's change-command list: every event fired for it
// receives the list, and the handlers append their commands. The four other script lists are
// never made.
struct TStructDiff {
    TStructDiff();
    ~TStructDiff();
    TStructDiff(const TStructDiff&) = delete;
    TStructDiff& operator=(const TStructDiff&) = delete;

    QString Transid;
    QString SType;
    QString ErrorMsg;
    std::unique_ptr<TStringList> LogSQLScript;
    std::unique_ptr<TStringList> CreateFieldSQLScript, CreateConstraintSQLScript, DeleteFieldSQLScript,
        DeleteConstraintSQLScript;
    std::vector<std::unique_ptr<TCreatedDetail>> CreatedDetailList;
    std::vector<std::unique_ptr<TDeletedDetail>> DeletedDetailList;
    std::vector<std::unique_ptr<TModifiedDetail>> ModifiedDetailList;
    std::vector<std::unique_ptr<TUnModifiedDetail>> UnModifiedDetailList;
    // Set once ExecuteChangeList has run the whole of LogSQLScript; until then its commands wait
    // for the administrator (the drops an import records instead of running them).
    bool CommandsRun = false;
};
using pStructDiff = TStructDiff*;
using TStructDiffList = std::vector<std::unique_ptr<TStructDiff>>;

// ---- Difference events ----------------------------------------------------------------------------
// PSQLScriptList is always the current record's LogSQLScript. A non-empty text result is the
// handler's error text.

using TOnFieldEvent = std::function<QString(TFld* fd, const QString& schemaname, const QString& transid,
                                            TStringList* PSQLScriptList)>;
using TOnFieldNameChange = std::function<QString(TFld* nfd, TFld* ofd)>;
using TOnSchemaNameChange = std::function<QString(TStructDef* nstruct, TStructDef* ostruct, TStringList* PSQLScriptList)>;
using TOnCreateTStruct = std::function<QString(TStructDef* sdef, TStringList* PSQLScriptList)>;
using TOnFrameEvent = std::function<QString(TFrm* frm, const QString& schemaname, const QString& primarytable,
                                            const QString& transid, TStringList* PSQLScriptList)>;
using TOnModeOfEntryChange =
    std::function<QString(TFld* nfd, TFld* ofd, const QString& nschemaname, const QString& oschemaname,
                          const QString& ntransid, const QString& otransid, TStringList* PSQLScriptList)>;
using TOnDeleteDetailRelations = std::function<bool(const QString& strans, TStringList* PSQLScriptList)>;
using TOnCompanionTable =
    std::function<bool(bool flag, const QString& schemaname, const QString& transid, TStringList* PSQLScriptList)>;
using TOnCreateSeqInfo = std::function<void(const QString& transid, const QString& schemaname, const IXMLDocument& txml)>;

using TOnImportWriteLog = std::function<void(const QString& s)>;
using TOnWriteStatus = std::function<void(const QString& s)>;
using TOnStepIt = std::function<void()>;
using TOnShowStatus = std::function<void(const QString& s)>;

class TImportDiff {
public:
    // Whether a failure must end a run rather than only its file: a lost connection or an
    // aborted transaction, after which nothing more may run outside the run's transaction.
    static bool EndsRun(TQvProvider* store, const std::exception& e);

    // Keeps the store; PFromService makes a service run (CompareOnly off).
    TImportDiff(TQvProvider* PQvpro, bool PFromService);
    ~TImportDiff();
    TImportDiff(const TImportDiff&) = delete;
    TImportDiff& operator=(const TImportDiff&) = delete;

    // Handles every entry of FFilestoImport in order; one failing file ends only itself.
    void DoImportDiff();
    // Forgets what the last DoImportDiff added to the Compared and Imported lists, the difference
    // records and the page order, and the change lists it ran: for a run whose work was rolled
    // back as a whole, so that the next run compares and imports those objects again. The entries
    // it logged as imported are logged again as failed.
    void ForgetLastRun();
    // Forgets the comparisons the last DoImportDiff made that failed (their records and their
    // entries in the Compared lists): for a run that lost its connection where the work it did
    // stays, so that the next run compares those objects afresh instead of failing on the lost
    // connection's words again.
    void ForgetFailedComparisons();
    // One structure ("trn") or iview ("ivw") handed over in memory.
    void ImportStructure(const QString& FormName, const IXMLDocument& SXML, const QString& fextn);
    // One page handed over in memory.
    void ImportAutoPage(const QString& PageName, const IXMLDocument& PXML);
    const TStructDiffList& GetStructDiffList() const { return StructDiffList; }
    // The comparison report workbook; false (reported through the status events and the run log,
    // no file left, the reason in ReportError) when it could not be written.
    bool WriteDiffinExcelFile(const QString& filename);
    // Why the last comparison report could not be written; "" when it was.
    QString ReportError;

    // Runs every change command recorded for one structure, then one command.
    void ExecuteChangeList(const QString& PTransid, const QString& PSType);
    void ExecuteChangeCommand(const QString& Verb, const QString& Value);

    // ---- Public fields ---------------------------------------------------------------------------
    QString FImpDir;
    QString servicename;
    bool IsQvpDefStructure = false;
    bool chktstruct = false;
    bool FromService = false;
    bool IsTransidSelectedfromapm = false;
    TStringList* FFilestoImport = nullptr;
    TStringList* SelectedTStruct = nullptr;
    TStringList* SelectedIview = nullptr;
    TStringList* SelectedPage = nullptr;
    bool CreateLog = false;
    int StepWhen = 1;
    QString ErrorMessage;
    std::unique_ptr<TStringList> ComparedTStructs, ComparedIViews;
    std::unique_ptr<TStringList> ImportedTStructs, ImportedIViews, ImportedPages;
    // The files of the last run whose import failed, as the run was given them: a list that
    // shows its rows by the definition's name tells by these which of two files of one name
    // was not imported.
    QStringList FailedFiles;

    TOnFieldEvent OnCreateField;
    TOnFieldEvent OnDeleteField;
    TOnFieldNameChange OnFieldNameChange;
    TOnFieldEvent OnSourceKeyChange;
    TOnFieldEvent OnFieldBasicPropertiesChange;
    TOnFieldEvent OnSaveValueChange;
    TOnFieldEvent OnTableNameChange;
    TOnSchemaNameChange OnSchemaNameChange;
    TOnCreateTStruct OnCreateTStruct;
    TOnFrameEvent OnCreateDC;
    TOnFrameEvent OnDeleteDC;
    TOnFrameEvent OnAsGridChange;
    TOnModeOfEntryChange OnModeOfEntryChange;
    TOnDeleteDetailRelations OnDeleteDetailRelations;
    TOnCompanionTable OnCreateorDeleteAttachTable;
    TOnCompanionTable OnCreateorDeleteHistoryTable;
    TOnCompanionTable OnCreateorDeleteWorkflowTable;
    TOnCreateSeqInfo OnCreateSeqInfo;

    TOnImportWriteLog WriteLog;
    TOnWriteStatus WriteStatus;
    TOnStepIt StepIt;
    TOnShowStatus ShowStatus;

    QString Verno, domain, Publishedby, publishedfrom, comments;
    TNevraCloudObj* NevraCloudObj = nullptr;
    bool Display_Error_Message = false;
    bool CompareOnly = false;
    TXMLNode inode;

    // Seams to the writers of dependency rows and of the relational definition tables; bound by
    // the store's own writers when a host has them (Structwise may commit: it runs under the
    // session's transaction hold).
    std::function<void(const IXMLDocument& sxml, const QString& transid)> StoreDependenciesHook;
    std::function<void(const QString& transid)> StructwiseHook;
    // Loads the stored (no document) or the imported version of a compared structure; unset, the
    // structure model with its master-detail and generated maps (LoadStructVersion).
    std::function<std::shared_ptr<TStructVersion>(TQvProvider* store, const QString& transid,
                                                  const IXMLDocument& doc)>
        LoadVersionHook;

private:
    // ---- Comparison (uImportDiff_Compare*.cpp) ----------------------------------------------------
    void ReadTStructNames(const IXMLDocument& doc);
    bool CompareTStruct(const IXMLDocument& doc);
    void CompareTStructProps(TStructDef* nstruct, TStructDef* ostruct, const QString& SType, const QString& SName);
    void CompareDCs(TStructDef* nstruct, TStructDef* ostruct);
    void CompareDC(TFrm* nfrm, TFrm* ofrm, const QString& SType, const QString& SName);
    void CompareFields(TStructDef* nstruct, TStructDef* ostruct);
    void CompareField(TFld* nfld, TFld* ofld, const QString& SType, const QString& SName);
    void CompareFillGrids(TStructDef* nstruct, TStructDef* ostruct);
    void CompareFillGrid(TFg* nfg, TFg* ofg, const QString& SType, const QString& SName);
    void CompareMDMaps(const std::vector<std::unique_ptr<TDef>>* ndefs, const std::vector<std::unique_ptr<TDef>>* odefs);
    void CompareMDMap(TDef* ndef, TDef* odef, const QString& SType, const QString& SName);
    void CompareGenMaps(const std::vector<std::unique_ptr<TStoreDataRec>>* nrecs,
                        const std::vector<std::unique_ptr<TStoreDataRec>>* orecs);
    void CompareGenMap(TStoreDataRec* nrec, TStoreDataRec* orec, const QString& SType, const QString& SName);
    bool CompareStringProp(const QString& nvalue, const QString& ovalue, const QString& SType, const QString& SName,
                           const QString& SProperty);
    bool CompareIntegerProp(int nvalue, int ovalue, const QString& SType, const QString& SName,
                            const QString& SProperty);
    bool CompareBooleanProp(bool nvalue, bool ovalue, const QString& SType, const QString& SName,
                            const QString& SProperty);
    bool CompareStringsProp(const TStringList* nvalue, const TStringList* ovalue, const QString& SType,
                            const QString& SName, const QString& SProperty);
    bool CompareCharProp(QChar nvalue, QChar ovalue, const QString& SType, const QString& SName,
                         const QString& SProperty);
    bool CompareNodeProp(const TXMLNode& nvalue, const TXMLNode& ovalue, const QString& SType, const QString& SName,
                         const QString& SProperty);
    void LogWidthChange(TFld* nfld, const QString& owidth, const QString& eventText);
    void ClearStructDiffList();
    // A comparer bound to the current record, the events and the working names, and the state it
    // hands back (width-change texts, the error flag, the record's error).
    TDefinitionCompare NewComparer();
    void EndComparer(const TDefinitionCompare& c);

    void ReadIViewNames(const IXMLDocument& doc);
    bool CompareIView(const IXMLDocument& doc);
    void CompareIViewProps(TViewDef* nview, TViewDef* oview, const QString& SType, const QString& SName);
    void CompareColumns(TViewDef* nview, TViewDef* oview);
    void CompareColumn(TColData* ncol, TColData* ocol, const QString& SType, const QString& SName);
    void CompareSQLs(TViewDef* nview, TViewDef* oview);
    void CompareSQL(TSQL* nsql, TSQL* osql, const QString& SType, const QString& SName);
    void CompareParams(TViewDef* nview, TViewDef* oview);
    void CompareParam(TParam* nparam, TParam* oparam, const QString& SType, const QString& SName);
    void CompareSubTotals(TViewDef* nview, TViewDef* oview);
    void CompareSubTotal(TSubTotal* nsub, TSubTotal* osub, const QString& SType, const QString& SName);
    void CompareButtons(TViewDef* nview, TViewDef* oview);
    void CompareButton(TButton* nbtn, TButton* obtn, const QString& SType, const QString& SName);

    // ---- Run, dispatch and storing (uImportDiff*.cpp) ---------------------------------------------
    // A new record for the current definition (StructDiff); it joins StructDiffList through
    // AddStructDiff, and is dropped by the next NewStructDiff when it never joined.
    void NewStructDiff();
    void AddStructDiff();
    // Frees the data-entry objects with their structures and maps, and the two views.
    void FreeDbCalls();
    void FreeViews();
    void ImportFile(const QString& path);
    void ImportTStructFile(const QString& path);
    // A structure's definition rows: dependencies, definition, sequences, relational tables and
    // its list view (path is the structure's file).
    void StoreTStructRows(const QString& path);
    void ImportIViewFile(const QString& path);
    void ImportAppFile(const QString& path);
    void ImportPrintFormat(const QString& path);
    void ImportPDFFormat(const QString& path);
    void ImportFastReport(const QString& path);
    void ImportListView(const QString& path);
    // In a service run: deletes file and its "c__" copy under FImpDir.
    void CleanUpImported(const QString& file);
    // A status text to WriteStatus (not in service runs) and ShowStatus.
    void Status(const QString& text);
    void ImportPage(const QString& path, const IXMLDocument& handed);
    void WritePageOrder();
    QString ResolvePageParent(const QString& name, const QString& parent);
    void SavePageStruct(const IXMLDocument& doc, const QString& name);
    bool CheckInPageDetails(const QString& name, const QString& sname, const QString& stype);
    void PlacePage(const QString& name, const QString& parent);
    void PlaceUnderParent(const QString& parent, const QString& name);
    int FindLastDescendantOrdno(int value);
    void AppendPageAtEnd(const QString& name);
    void UpdateLevelNo(const QString& name);
    void ImportTableData(const QString& path, const QString& PTransid);
    // Runs the writes of one file's definition rows (after its schema changes) as one
    // transaction: its own where DDL commits and none is open, a savepoint of a held run's
    // transaction; as they come otherwise. A failure rolls them back and is raised.
    void WriteDefinitionRows(const std::function<void()>& work);
    // Stores the file's definition (tstructs or iviews) under Transid and Caption. It raises
    // whatever fails in it, so inside a transaction or savepoint of WriteDefinitionRows, which
    // undoes the rows whole then, its statements go without a savepoint each.
    void StoreDefinition(const QString& sname);
    bool FDefinitionRowsUndoneWhole = false;
    static std::shared_ptr<TClientDataSet> NewClientDataSet();
    void AdjustImportedDates(const IXMLDocument& doc);
    QString ConvertImportedDate(const QString& source, const QString& value);
    void WriteLogLine(const QString& s);
    // Whether the object of that kind, imported by this engine, is passed over (the runs that
    // store); in a comparison it is compared afresh, its earlier records dropped.
    bool PassImported(const QString& kind, const QString& lname);
    void TraceLine(const QString& s);
    void UpdateVersions();
    void UpdateVersionChanges();
    void UpdateVersionChangeDetails();

    // ---- Working fields --------------------------------------------------------------------------
    TQvProvider* Qvpro = nullptr;
    std::shared_ptr<TDbCall> OldDBCall, NewDBCall;
    // The versions the comparison loaded (the structures and their maps), until the next file.
    std::shared_ptr<TStructVersion> OldVersion, NewVersion;
    TStructDef* OldStruct = nullptr;
    TStructDef* NewStruct = nullptr;
    std::unique_ptr<TViewDef> OldView, NewView;
    std::unique_ptr<TXDS> Ixds;
    std::unique_ptr<TIViewTables> IviewTbl;
    std::unique_ptr<TStringList> FileContent;
    IXMLDocument FXML;
    TXMLNode Enode, NNode;
    QString Stype, Transid, Caption;
    pStructDiff StructDiff = nullptr;
    std::unique_ptr<TStructDiff> PendingStructDiff;
    TStructDiffList StructDiffList;
    QString newtext, oldtext;
    std::unique_ptr<TStringList> ofldslist, nfldslist;
    // Owned by the data-entry objects.
    const std::vector<std::unique_ptr<TDef>>* omdmapdefs = nullptr;
    const std::vector<std::unique_ptr<TDef>>* nmdmapdefs = nullptr;
    const std::vector<std::unique_ptr<TStoreDataRec>>* ogenmapsdrecs = nullptr;
    const std::vector<std::unique_ptr<TStoreDataRec>>* ngenmapsdrecs = nullptr;
    std::unique_ptr<TStringList> ocolslist, ncolslist, osqlslist, nsqlslist, oparamslist, nparamslist,
        nsubtotalslist, osubtotalslist, obuttonslist, nbuttonslist;
    QString nschemaname, oschemaname, ntransid, otransid, nprimarytable, oprimarytable;
    std::unique_ptr<TStringList> pinfo;
    std::unique_ptr<TXDS> x1, Cxds;
    // Made in the table-data unit (its data-packet header cannot meet the iview header).
    std::shared_ptr<TClientDataSet> FCDS, WCDS;
    QString errmsg;
    bool selected_struct = false;
    // Where the last DoImportDiff found the engine's lists, and the records whose change lists
    // it ran, for ForgetLastRun.
    struct TRunMark {
        int ComparedTStructs = 0, ComparedIViews = 0, ImportedTStructs = 0, ImportedIViews = 0, ImportedPages = 0,
            PageOrder = 0;
        size_t Records = 0;
    };
    TRunMark FRunMark;
    std::vector<TStructDiff*> FCommandsRunInRun;
    // The entries the last run logged as imported, in order.
    QStringList FLoggedImportedInRun;
    // The file each imported iview (lower-case name) was taken from.
    QHash<QString, QString> FIViewFiles;
    // Source tables (lower case) whose replayed copy failed or came out short: their recorded
    // drop is skipped, so a table is never dropped without its copy.
    QStringList FUncopiedSources;
};

// Runs engine.DoImportDiff as one transaction of the store's connection under a transaction hold,
// so the callees' begins, commits and rollbacks are savepoints: committed when the run ends,
// rolled back as a whole when a failure ends it, and then the engine forgets the run
// (ForgetLastRun). Where DDL commits implicitly (MariaDB, Oracle) the run goes without a hold: a
// DDL statement would end it and its savepoints.
void RunImportHeld(TImportDiff& engine, TQvProvider* store);
