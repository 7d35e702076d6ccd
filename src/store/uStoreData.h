#pragma once
// TStoreData: the values of one transaction of one structure while it is entered, loaded, saved,
// deleted or cancelled. Every value is one TFieldRec per field and row in the flat FieldList;
// RecordIdList remembers which table record holds each frame row; RowList keeps the grid row
// mapping of the data-entry grids. The store owns its working datasets.
//
// Transactions. The store never begins, commits or rolls back: the caller holds one database
// transaction around StoreTrans, the master updates and the history, then calls EndSave. Record
// ids reach the entries only in EndSave, so after a rollback the same store saves again.
//
// Lookups. Entries are found by lower-cased field name and row through an index that keeps the
// list order, so every lookup answers the first match in FieldList, as a scan would.
//
// Names that reach statement text (tables, columns, schema) are checked identifiers; values are
// bound or written as the database layer's literals.

#include "UMarvexEVALBindings.h"
#include "XmlDoc.h"

#include <QHash>
#include <QString>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class TDBManager;
class TEVAL;
class TGeneralFunctions;
class TMDMap;
class TStringList;
class TStructDef;
class TXDS;
class TConnection;
struct TFld;
struct TFieldData;
using pFld = TFld*;
using pConnection = TConnection*;

// One value of one field in one row. The members the evaluator reads are TEvalFieldRec's.
struct TFieldRec : TEvalFieldRec {
    QString TableName; // upper case; empty for values without a field definition
    int FrameNo = 0;
    char PrimaryTable = 'b'; // 'a' the primary table, 'b' another frame table, 'x' a sub-form table
    int Orders = 0;
    int OldRow = 0;
    bool SourceKey = false;
    int ParentRowNo = 0;
    int OldParentRow = 0;
    bool ZeroValue = true;
    bool AutoValue = false;
    pFld fld = nullptr; // not owned
    QString webvalue;
};
using PFieldRec = TFieldRec*;

// A block of memory that entries are made in side by side; it goes when its last entry and the
// store that fills it let go, wherever the entries were moved to.
struct TFieldRecBlock;
// Frees an entry of FieldList: one made on its own is deleted; one made in a block is destroyed
// and lets go of its block.
struct TFieldRecRelease {
    TFieldRecBlock* Block = nullptr;
    TFieldRecRelease() noexcept = default;
    explicit TFieldRecRelease(TFieldRecBlock* block) noexcept : Block(block) {}
    TFieldRecRelease(std::default_delete<TFieldRec>) noexcept {}
    void operator()(TFieldRec* r) const noexcept;
};
using TFieldRecPtr = std::unique_ptr<TFieldRec, TFieldRecRelease>;

// One grid row: frame and the row's number on the screen grid, pop grid, store, parent pop grid.
struct TRowRec {
    int FrmNo = 0, SgRow = 0, PgRow = 0, SdRow = 0, PPgRow = 0;
};
using pRowRec = TRowRec*;

// Progress texts of a long save (the data-entry window's panel).
using TProgressPanel = std::function<void(const QString& text)>;
using TRefreshAutoGen = std::function<QString(TXDS* ModTable, const QString& FieldName, const QString& NewValue)>;
using TRefreshCurrencyFld = std::function<void(pFld cFld)>;

class TStoreData : public IEvalStoreData {
public:
    // A store for the loaded structure Sdef (borrowed). An empty pTransid makes no dataset.
    TStoreData(TStructDef* Sdef, const QString& pTransid);
    ~TStoreData() override;
    TStoreData(const TStoreData&) = delete;
    TStoreData& operator=(const TStoreData&) = delete;

    // ---- Properties ---------------------------------------------------------------------------
    const QString& TransType() const { return fTransType; }
    virtual void SetTransType(const QString& Value);
    const QString& CompanyName() const { return fCompanyName; }
    void SetCompanyName(const QString& Value);
    bool TrackChanges = false;
    const QString& PrimaryTableName() const { return fPrimaryTableName; }
    virtual void SetPrimaryTableName(const QString& Value);
    int siteno() const { return fsiteno; }
    void SetSiteNo(int Value);

    // ---- Lifetime of the value store ----------------------------------------------------------
    void ClearFieldList();
    void ClearRowList();

    // ---- Field values ---------------------------------------------------------------------------
    void SetFieldValue(const QString& FieldName, const QString& DataType, const QString& TableName,
                       const QString& Value, const QString& OldValue, int RowNo, double IdValue, double OldIdValue,
                       int FrameNo, double Recordid, bool SourceKey);
    void SetRecFieldValue(const QString& FieldName, const QString& DataType, const QString& TableName,
                          const QString& Value, const QString& OldValue, int RowNo, double IdValue,
                          double OldIdValue, int FrameNo, double RecordId, bool SourceKey);
    void DirectSubmitValue(pFld fld, const QString& Value, const QString& OldValue, int RowNo, double IdValue,
                           double OldIdValue, double RecordId);
    // Many values appended in one pass by a caller that then puts the list in order with
    // SortForWrite (or AfterSort), which rebuilds the entry index and the fields' row lists from
    // the whole list: each append keeps neither up to date, and the texts an entry takes from its
    // field (type, table, primary code) are worked out once per field.
    struct TBulkField {
        pFld fld = nullptr;
        QString type, table;
        char primary = 'b';
    };
    TBulkField BulkField(pFld fld) const;
    // Room for count more entries, made side by side in the store's entry pool by
    // BulkSubmitValue, so a submission of known size allocates once.
    void ReserveEntries(int count);
    // Value is taken over by the entry.
    void BulkSubmitValue(const TBulkField& f, QString Value, const QString& OldValue, int RowNo, double IdValue,
                         double OldIdValue, double RecordId);
    void SubmitValue(const QString& FieldName, int RowNo, const QString& Value, const QString& OldValue,
                     double IdValue, double OldIdValue, double Recordid) override;
    void SubmitValue(pFld fp, const QString& FieldName, int RowNo, const QString& Value, const QString& OldValue,
                     double IdValue, double OldIdValue, double Recordid);
    void AddSubFormIdElement(const QString& Fieldname, const QString& DataType, const QString& Value, double IdValue,
                             int FrameNo, int Rowno, bool SourceKey);
    QString GetFieldValue(const QString& FieldName, int RowNo) override;
    QString GetOldValue(const QString& FieldName, int RowNo) override;
    PFieldRec GetFieldRec(const QString& FieldName, int RowNo);
    PFieldRec GetFieldRec(pFld fld, int RowNo);
    int GetFieldIndex(const QString& FieldName, int RowNo) override;
    int GetFieldFirstIndex(const QString& FieldName);
    int GetRecIndex(const QString& FieldName, const QString& TableName, double RecordId);
    bool CheckIdFieldChanged(const QString& idField, const QString& value, int FrameNo, int Rowno, double idvalue,
                             bool Sourcekey);

    // ---- Rows, sub-form rows and record ids ---------------------------------------------------
    void InsertRow(int FrameNo, int RowNo);
    void AddGridRow(int FrameNo);
    void DeleteRow(int FrameNo, int Row);
    void DeleteRow(int FrameNo, int Row, bool init);
    void DeleteSubFormRow(int FrameNo, int ParentRow, int Row);
    void DeleteSubFormBreakup(int FrameNo, int ParentRowNo);
    int RowCount(int FrameNo);
    // RowCount(FrameNo) > 0, stopping at the first row found.
    bool HasRows(int FrameNo);
    int GetRowCount(int FrameNo) override;
    int GetSubFormLastRow(int FrameNo, int ParentRowNo);
    int GetSubFormRowCount(int FrameNo, int ParentRowNo);
    void SetParentRowNo(const QString& FieldName, int RowNo, int ParentRowNo);
    // The sum of a sub-form column under one parent row, as a currency amount.
    double GetBreakupCumilation(int Frameno, int ParentRowno, const QString& Fieldname);
    double GetParentDocId(int FrameNo, int RowNo) override;
    int GetParentRowNo(int FrameNo, double RecordId);
    void SetParentDocId(const QString& TableName, int FrameNo);
    void InitRecordIds();
    // Drops the index of RecordIdList; callers that clear the list, or remove or change entries
    // in it, call this so the next look-up reads the list again.
    void ForgetRecordIdIndex();
    void UpdateNonGridRecordId();
    void StoreChildTrans(const QString& pMapName, double pSourceId, double pSrcPrimaryId);
    void LoadChildTrans(const QString& pMapName, double pSourceId);
    void ShowProgress(const QString& CStr);
    // The RecordIdList entry of a frame row.
    QString RecordIdEntry(int FrameNo, int RowNo, double id, const QString& table) const;

    // ---- Services over the fields -------------------------------------------------------------
    void AfterSort();
    // FieldList into its write order with the indexes rebuilt, once, after values were appended
    // by DirectSubmitValue.
    void SortForWrite();
    void ClearDataRows();
    double GetFrameRowRecordId(int FrameNo, int RowNo);
    double GetTableRecordId(const QString& TableName);
    void ApplyCurrencyDecimals(const QString& Value, int RowNo);
    // The master-detail maps' view of one field and row.
    void GetFieldData(const QString& FieldName, int RowNo, TFieldData* FieldData);

    // ---- Grid row mapping over RowList (-1 when no entry matches) ----------------------------
    void AddRowRec(int FrmNo, int SgRow, int PgRow, int SdRow, int PPgRow);
    void InsertRowRec(int FrmNo, int SgRow, int PgRow, int SdRow, int PPgRow);
    void SetRowRec(int FrmNo, int SgRow, int PgRow, int SdRow, int PPgRow);
    void DeleteRowRec(int FrmNo, int SgRow, int PPgRow);
    void DelRowRecWithSdRow(int FrmNo, int SdRow);
    int Sg2Pg(int FrmNo, int SgRow, int PPgRow);
    int Pg2Sg(int FrmNo, int PgRow, int PPgRow);
    int Sg2Sd(int FrmNo, int SgRow, int PPgRow);
    int Sd2Sg(int FrmNo, int SdRow);
    int Pg2Sd(int FrmNo, int PgRow, int PPgRow);
    int Sd2Pg(int FrmNo, int SdRow);
    int PrPg2Sd(int FrmNo, int PPgRow);
    int GetSubRowCount(int FrmNo, int PPgRow);
    void DeleteRowList(int FrmNo);
    void InsertStaticRowRec(int FrmNo, int SgRow, int PgRow, int SdRow, int PPgRow);
    void AddStaticRowRec(int FrmNo, int SgRow, int PgRow, int SdRow, int PPgRow);

    // Makes rid the record id of the transaction to be modified or deleted.
    void SetRecid(double rid);

    // ---- Auto numbers -------------------------------------------------------------------------
    // Exempts an auto-numbered field from numbering at the next save (the given value is kept).
    void NoAutoGen(const QString& FieldName);
    void LoadAutoGenFields();
    QString GetLastNo(const QString& FieldName, bool OnlyGet);
    void CheckUniqueAutoGen(TXDS* DataSet);
    void SetAutoGenRecordId(int RowNo);

    // ---- Saving, records, loading, deleting -------------------------------------------------
    virtual void StoreTrans();
    virtual void OpenTableRecord(int Index);
    virtual void AppendTableRecord();
    void RemoveDeletedRows();
    void EndSave();
    bool IsBlankDate(const QString& Value) const;
    void FreeDataSets();
    void LoadTrans(double RecordId);
    void LoadIntoDataSet(int Index);
    QString GetValueFromTable(int RowNo);
    void LoadNoSaveFields();
    int FindParentRowNo(int FrameNo, int RowNo);
    QString CanDeleteTrans();
    virtual void DeleteTrans(double RecordId);
    virtual void CancelTrans(const QString& Rem);
    // The text of the load statement of the table run that starts at position Index of the
    // structure's sorted fields (the statement LoadIntoDataSet opens).
    QString LoadQueryText(int Index);

    // ---- Images, trees, packets and history ---------------------------------------------------
    void SaveImages(int Index);
    void DeleteImages();
    void UpdateTreeLinks(const QString& Action);
    void SendToSites(int op);
    bool IsOutboundTrans(const QString& TransType);
    void InsertinOutboundTable(const QString& TransId, double RecordId);
    void SaveCancelHistory(int Cancel, const QString& Remark);
    void MakeList(bool TransDeleted);
    void SaveHistoryToTable(bool TransDeleted);
    void PrepareHistoryDetails(bool TransDeleted);
    void SetChildTrackListToParent(TStringList* cTrackList);
    // The history table's name (schema prefix, transaction type, "history"), checked.
    QString HistoryTable() const;

    // ---- IEvalStoreData ----------------------------------------------------------------------
    int FieldCount() const override { return int(FieldList.size()); }
    TEvalFieldRec* FieldAt(int index) override;
    double GetPublicSourceId() const override { return PublicSourceId; }
    IEvalStructRows* EvalStructDef() override;

    // ---- Definition, session and helpers ------------------------------------------------------
    TStructDef* structdef = nullptr; // not owned
    pConnection connection = nullptr;
    QString databasename;
    TEVAL* Parser = nullptr;   // not owned
    TMDMap* MDMap = nullptr;   // not owned
    TProgressPanel ProgressBar; // optional
    TRefreshAutoGen RefreshAutoGen;
    TRefreshCurrencyFld RefreshCurrencyFld;

    // ---- Value store ----------------------------------------------------------------------------
    std::vector<TFieldRecPtr> FieldList;
    std::vector<std::unique_ptr<TRowRec>> RowList;
    std::unique_ptr<TStringList> RecordIdList;
    std::unique_ptr<TStringList> SubFrames, SubFramesParent;
    std::unique_ptr<TStringList> ins_del_rows, subgrid_del_recid_list;
    TStringList* tracklist = nullptr; // owned unless a detail store took its parent's
    TStringList* TrackFieldsList = nullptr; // the structure's; not owned
    std::unique_ptr<TStringList> NoSaveFldDcs;
    int FieldOrder = 0;
    double LastIdValue = 0;

    // ---- Transaction identity and state -------------------------------------------------------
    double NewRecId = 0, PrimaryTableId = 0;
    double LastSavedRecordId = 0;
    bool NewTrans = false;
    int Approval = 0, ApprovalNo = 0, MaxApproved = 0;
    QString ApprovalStatus;
    bool ApprovalDefined = false;
    bool Cancelled = false, CancelledTrans = false, Deleted = false;
    QString CancelRemarks;
    QString ChildDoc = QStringLiteral("F");
    bool ChildTrans = false, EntryDocLoaded = false;
    QString MapName;
    double SourceId = 0, PublicSourceId = 0, MapParentRecordId = 0;
    bool DetailStruct = false;
    double MasterRecord = 0, SecondaryRecord = 0;
    QString DetailTableName;
    bool UndoAmendment = false, DataValidate = true, DataClosed = false;

    // ---- Users, sites and standard columns ------------------------------------------------------
    int UserId = 0;
    QString UserName, CreatedBy, CreatedOn, ModifiedOn, SUserName, SSiteNo, SModifiedOn, OptionName, OldCompanyName;
    bool IsCreatedOnDefined = false, IsModifiedOnDefined = false, IsUserNameDefined = false,
         IsSiteNoDefined = false, IsTransidDefined = false, IsCancelDefined = false;
    bool HasSendToSite = false;
    QString tosites, SendTransid, SyncAction;
    IXMLDocument xml;
    QString data_exchange;
    bool IsFromQdx = false;
    QString ControlField, DeleteControl, NoChange, tables;
    int ParentControl = 0;
    bool HasWorkFlow = false, GridDc_Attach = false;
    QString Attachment_files, Parent_Row_Field_Caption, ImgPath, QvpImagePath;
    double timezone_diff = 0;

    // ---- Auto numbering and status lists --------------------------------------------------------
    std::unique_ptr<TStringList> AutogenFields, Prefixes, PrefixFields, AutoGenVals, AutoFields;
    // The sequence a script chose for an auto-numbered field (setsequence): its numbers come from
    // the field's sequence with that prefix instead of the active one. An empty prefix goes back
    // to the active sequence.
    void SetSequencePrefix(const QString& FieldName, const QString& Prefix);
    QString SequencePrefix(const QString& FieldName) const;
    QString NoAutoGenStr;
    std::unique_ptr<TStringList> StatusidFieldList, StatusflagFieldList, StatusidValuelist;

    // ---- Modes ----------------------------------------------------------------------------------
    bool webdata = false, ClientNotify = false, IsDirectSave = false, depCall = false, ForRapidImport = false;

    // ---- Working datasets (owned) ---------------------------------------------------------------
    std::unique_ptr<TXDS> DQLoad, DQLoadQualified, DQTrackFields, QSeq, QLockSeq, work, historytable, Qupdseq,
        xtemp, tlink, tparents;

protected:
    pFld fld = nullptr;
    pRowRec RowRec = nullptr;
    QString TableName;
    std::unique_ptr<TXDS> ModTable;

private:
    QHash<QString, QString> FSequencePrefixes; // lower-case field name -> prefix
    friend struct TStoreDataAccess;

    TDBManager* Session() const;
    TGeneralFunctions* GF() const;
    void Trace(const QString& s) const;
    void LogLine(const QString& routine, const QString& message) const;
    // The most live entries any one field of the frame lists; with firstOnly, 1 at the first.
    int CountFrameRows(int FrameNo, bool firstOnly);
    // A new empty entry in the entry pool, appended to FieldList.
    TFieldRec& AppendPooledEntry();
    // A new entry appended to FieldList with the shared initial values; its index.
    int AppendEntry(std::unique_ptr<TFieldRec> rec);
    char PrimaryCode(const QString& table, int FrameNo) const;
    // The value rules shared by the writers (numbers, blank dates); sets ZeroValue when asked.
    void ApplyValueRules(TFieldRec& r, QString Value, bool setZero);
    void AddDataRowsIndex(int index, bool appended);
    // A new entry's value and the marks every submission sets.
    void SetSubmitted(TFieldRec& e, QString value, double IdValue);
    void NoteInsertedRow(int FrameNo, int RowNo);
    void NoteDeletedRecordId(const QString& RecordIdText, const QString& FrameNoText);
    void DoDeleteRow(int FrameNo, int Row, bool init, bool noteRows);
    // ParentControl from qvp_parentcontrol; raises for an exported transaction that is no child.
    void CheckExportedForRemoval();
    // A new entry with the values every writer gives it (table upper-cased, write-order code,
    // old value "0" for an empty number); not yet in FieldList.
    std::unique_ptr<TFieldRec> NewEntry(const QString& FieldName, const QString& type, const QString& TableName,
                                        const QString& OldValue, int RowNo, double OldIdValue, int FrameNo,
                                        double RecordId, bool SourceKey) const;
    // Points the master-detail poster's callbacks at this store.
    void AttachMDMap(bool newTrans);
    void SubmitParentRecordId(int Index);
    int ParentFrameOf(int FrameNo) const;
    bool IsSubFrame(int FrameNo) const;
    void SortWriteOrder();
    void SortFrameOrder();
    void FinishRecord(int row, const QString& lastField);
    void WriteStandardColumns(int Index);
    QString ShiftDate(const QString& text, bool dateOnly) const;
    QString ServerNowText() const;
    QString RowEntryValue(const QString& name, int row);
    void AddTrackEntry(int Index);
    void WriteHistoryRow(int Index, int ModNo, bool TransDeleted);
    int GetLastModNo(double RecordId);
    bool TransAmendedOff();
    bool IsTracked(const TFieldRec& r) const;
    QString MaskedValue(const TFieldRec& r, const QString& value) const;
    TXDS& Kept(std::unique_ptr<TXDS>& slot);
    void LoadRows(int start, int end);
    // The index of entries by lower-cased field name and row, in list order; rebuilt when an
    // entry moved or the list was reordered.
    const std::vector<int>* IndexedEntries(const QString& FieldName, int RowNo);
    void InvalidateIndex() { FIndexValid = false; }

    QString fTransType, fCompanyName, fPrimaryTableName;
    int fsiteno = 0;
    double RecId = 0, SourcePrimaryId = 0;
    QString FirstTableName, MasterTableName;
    bool first = false;
    bool IsMapNameDefined = false, IsInsertToOutbound = false;
    QString ParentRowDefined;
    std::unique_ptr<TStringList> RowCountList, Autogentransid;
    QString UniqueKey;
    int newvaluesize = 0, oldvaluesize = 0;
    bool FOwnTrackList = true;
    // Index: lower-cased name + '\x01' + row -> entry positions in list order.
    QHash<QString, std::vector<int>> FIndex;
    bool FIndexValid = false;
    // The block new bulk entries are made in (the store holds it too); reused from its start
    // once no entry is left in it.
    TFieldRecBlock* FEntryBlock = nullptr;
    // Index of RecordIdList: (frame, row) -> position of the first entry, and (frame, record id)
    // -> row of the first entry. Entries are only appended between clears, so the index follows
    // the list by reading the entries added since. Every clear drops the index
    // (ForgetRecordIdIndex); as a guard against an edit that did not, a list that shrank or whose
    // first or last indexed entry changed is read again.
    QHash<QPair<int, int>, int> FRecordIndex;
    QHash<QPair<int, double>, int> FRecordRows;
    int FRecordIndexed = 0;
    QString FRecordFirst, FRecordLast;
    void IndexRecordIds();
    // The columns of each table a new record was added to, read once for the structure: a new
    // record needs only the table's columns, not a row. Freed with the working datasets.
    std::map<QString, std::unique_ptr<TXDS>> FNewRecordColumns;
    // The dataset whose columns the record being opened is written by (xtemp or an entry above).
    TXDS* FRecordColumns = nullptr;
    // The stored id of the source-key field being loaded (for GetValueFromTable).
    QString FStoredId;
};
