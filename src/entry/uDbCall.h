#pragma once
// TDbCall: the data-entry form object. Through it the engine's other subsystems work on the
// transactions of one structure without a screen: it builds the structure's graph (one shared
// evaluator, the definition, the transaction store, the validator, the workflow run time, a tree
// object for tree structures and, on first need, the master-detail maps and the genmap poster),
// takes field values, validates and saves, loads, deletes, cancels and copies transactions and
// runs the actions bound to the structure's events.
//
// Transactions. Nothing here begins, commits or rolls back: the caller starts a database
// transaction, calls ValidateAndSave (or a delete or cancel), and commits when ErrorStr is empty,
// else rolls back; an exception also means rollback.

#include "XmlDoc.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class IDoCoreAction;
class IWorkflowRuntime;
class TDBManager;
class TMDMap;
class TMarvexEVAL;
class TProvideLink;
class TQvProvider;
class TStoreData;
class TStringList;
class TStructDef;
class TTreeObj;
class TValidate;
class TXDS;
struct TFieldRec;
struct TFg;
struct TFld;
struct TFrm;

// One row of a detail structure kept on a form.
struct TDetailRec {
    int RowNo = 0; // 1-based; -1 marks a deleted row
    std::vector<std::unique_ptr<TFieldRec>> FieldList;
    double RecId = 0;
    TDetailRec();
    ~TDetailRec();
};

// One action bound to an event of the structure.
struct TEventRec {
    QString Event, Element, Action;
};

class TDbCall {
public:
    TDbCall();
    ~TDbCall();
    TDbCall(const TDbCall&) = delete;
    TDbCall& operator=(const TDbCall&) = delete;

    // ---- Properties ---------------------------------------------------------------------------
    const QString& transid() const { return fTransid; }
    // A non-empty value other than the current one builds the graph for that structure (the
    // graph of a structure set before is freed first).
    void Settransid(const QString& Value);
    const QString& caption() const { return fCaption; }
    void Setcaption(const QString& Value);

    // ---- Graph --------------------------------------------------------------------------------
    void CreateObjects();
    // The graph of a structure loaded field by field (its fields are made when first asked for):
    // no field registration and no tree object. Only transid is read of the arguments.
    void CreateObjects(IDoCoreAction* act, const QByteArray& transid, const QString& fldlist, const QString& visibleDCs,
                       const QString& fglist, const QString& fillgriddc);
    void CreateMapObjects();
    void Clear();

    // ---- Submitting values and finding records ------------------------------------------------
    void SubmitValue(const QString& FieldName, const QString& Value, const QString& OldValue, double IdValue,
                     double OldIdValue, double Recordid);
    void TrimExtraRows();
    bool IsFound(const QString& SearchField);
    double GetRecordId(const QString& SearchField, const QString& SearchValue, const QString& FieldTypes);
    double GetRecordId(const QString& FieldName, const QString& FieldValue);
    bool IsRecFound(double RecId);
    void DetailAddRow();
    void SetRecordid(int RowNo, double Recid);
    void StoreDataToFList(int RowNo);
    void FListToStoreData(int Rowno);

    // ---- Validating and saving ----------------------------------------------------------------
    QString ValidateAndSave();
    QString ValidateData();
    void ValidateAndMap();
    void DataValidate(const QString& context, bool DoValidation);
    void DoEvalExprSet(const QString& CompName, const QString& EventName);
    QString SaveData();
    // The save's step with the session's PostAutoGen: each pending number that is not of kind
    // "mod" is drawn now that the rows are written; one of this structure is put into the store
    // and into its saved row, with the fields that depend on it.
    void PostAutoGenNumbers();
    void MapData();
    void MakeDetailStr();
    // Saves (or, for a deleted row with a record id, deletes) each row of DetailData as a
    // transaction of its own; a "row" element per saved row goes under mnode. Stops at the first
    // row that fails validation.
    void SaveDetailStructs(const TXMLNode& mnode);
    void SaveHistory(bool DeletedTrans, bool DetailStruct, TStringList* ParentTrackList);
    void SaveHistoryTable(bool DeletedTrans);

    // ---- Loading, deleting, cancelling, new and copy --------------------------------------------
    void LoadData(double ModifyRecordId);
    void LoadDataForWeb(double ModifyRecordId);
    void DeleteData(double ModifyRecordId);
    void CancelTransaction(double ModifyRecordId, const QString& Rem);
    void CancelData(double ModifyRecordId, const QString& Rem);
    void NewTrans();
    void CopyTrans(double pRecordId);

    // ---- Fill grids ---------------------------------------------------------------------------
    void DoFillgrid(const QString& aname);
    void FillValues(const QString& SQLText, const QString& MapString, const QString& groupfld, int sframe);
    void DoFrameFillGrids(int frmno);
    void InitGrid(int FrameNo);
    void DoFillGridRefresh(int fno);
    // The host's fills: rows of the fill grid's SQL (or of its source frame) into its target
    // frame, and rows picked from a list (one child element per row, one per column).
    void FillGrid(TFg* fg);
    void DoMultiSelectFillGrid(TFg* fg, const TXMLNode& xnode);
    static QString GetRowNodeValue(const TXMLNode& row, const QString& col);

    // ---- Dependent refresh and pop-up frames --------------------------------------------------
    void RefreshGridDependents(TFrm* fm);
    void RefreshGridRowDependents(TFrm* fm, TFld* fd);
    QString RefreshField(const QString& FldName, int RowNo);
    void RefreshFrame(int FrmNo);
    int PopAtThisField(TFld* fd);
    bool DoPopup(int FrameNo, int RowNo);
    QString ValidateFrame(int fno);
    void FillOnLoad(const QString& SQLText);
    // One entry per field of the structure: the comma text of its DataRows.
    std::unique_ptr<TStringList> GetFieldDataRows();
    void SetFieldDataRows(TStringList* rows);

    // ---- Site packets ---------------------------------------------------------------------------
    // Writes the packet of q's current SendPkts row to pktfile (compressed).
    void Createpkt(TXDS* q, const QString& pktfile);

    // ---- Event actions, SQL post and the approval bar -------------------------------------------
    void LoadEventList();
    QString ExecuteEventAction(const QString& Event, const QString& Element);
    QString ExecuteAction(const QString& Event, const QString& Element);
    void createcmdnode(const QString& cmd, const QString& val);
    // Posts the records of an XML data document (a file, or the text itself); "Transactions
    // commited" when every record was committed, else the number of failed records and the
    // last error.
    QString PostXML(const QString& filename, const QString& wtransid);
    QString SQLPost(const QString& SQLText, const QString& Target, const QString& GroupField,
                    const QString& PrimaryField, const QString& SQLName);
    void DoFill(const QString& xmlstring);
    void SetEventValidate(TValidate* RecValidate);
    void ResetEventValidate();
    bool EnableApprovalBar(double ModifyRecordId);
    void RegWFFields();
    // The workflow run time's call on each status change.
    void DoWorkflowAction();
    // The approval bar's "readonlyform": approved without editing, or not enabled for the user.
    static bool ReadOnlyForm(const QString& AppStatus, bool AllowEdit, bool EnabledTrans);
    // The approval bar's button text: a~, r~, t~, v~ for approve, reject, return, review.
    static QString ButtonText(const QStringList& actions);

    // ---- Pop-up frames ----------------------------------------------------------------------
    // The value trimmed ("0" when empty) with the field's decimals padded: 5 with 2 gives 5.00.
    static QString PadDecimals(const TFld& fld, const QString& value);
    void GetParentValue(int popindex, int rowno, TStringList* sList);
    QString GetActualRows(int popindex, TStringList* PList);
    QString GetSubValue(const QString& Fieldname, int RowNo, int ParentRowNo);
    int GetSubRow(const QString& Fieldname, const QString& FieldValue, int ParentRowNo);
    double OnGetSubTotal(const QString& DetFldName, int ParentRowNo);
    QString OnGetSubDelimitedStr(const QString& DetFldName, const QString& Delimiter, const QString& Quoted,
                                 int ParentRowNo);

    // ---- Fields -------------------------------------------------------------------------------
    QString DependentFgs = QStringLiteral(",");
    QString attachments;
    std::unique_ptr<TStructDef> structdef; // "struct" of the design
    TDBManager* Dbm = nullptr;             // not owned
    std::unique_ptr<TStoreData> StoreData;
    std::unique_ptr<TMDMap> MDMap;
    std::unique_ptr<TProvideLink> ProvideLink;
    std::unique_ptr<TMarvexEVAL> Parser;
    TValidate* Validate = nullptr; // the validator in use; normally MainValidate
    QString ErrorStr, TransDetails, ErrorDisplay;
    TQvProvider* qvprovider = nullptr; // not owned
    bool ClearFields = true;
    QString OptionName;
    std::unique_ptr<IWorkflowRuntime> WorkFlow;
    TStringList* GenMapIds = nullptr; // the caller's; null means all
    std::unique_ptr<TStringList> TLines, NewMaxRows, maxrows, fnames, SecRecList;
    QString ExcludeMapIds, TableNames, AutoGenString, AutoGenFldStr;
    double LastSavedId = 0;
    std::unique_ptr<TTreeObj> TreeObj;
    TXMLNode attNode, imgNode, ApprovalNode;
    std::function<void()> SaveImages, SaveAttach;
    std::vector<std::unique_ptr<TDetailRec>> DetailData;
    double MasterRecord = 0, SecondaryRecord = 0;
    std::function<void(const TXMLNode& dnode, TStoreData* sd)> LoadSDValue;
    int LastRowNo = 0;
    IXMLDocument sxml;
    QString fillgrid_targetdc;
    bool RefreshInLoadDc = false;
    double starttime = 0;
    bool CallWorkFlowApproval = false, dataval = true;
    std::function<QString()> SaveTrans;
    IDoCoreAction* act = nullptr; // a caller's action engine; not owned
    bool FromSync = false, CallFromSaveDataInWFAction = false;
    QString cmdnode = QStringLiteral("{\"command\":[");
    QString sqlpostkeyfld;
    IXMLDocument XMLData;
    bool RecordLocked = false;
    int activerow = -1, fg_record_count = -1;
    QString act_fgname, VisibleDCs;
    bool dc_image_fillgrid = false;
    QString GridDependentFields;
    bool imagesavetodb = false, WorkFlowProcessed = false, IsScheduled = false, BreakOnError = false;
    std::vector<TEventRec> EventList;
    TXMLNode ActNode;
    QString QvpAttPath, QvpImgPath, FrameNames;
    // Lines written by Destroy, kept for the callers that check the order of the teardown.
    std::function<void(const QString&)> OnTraceLine;

private:
    void Destroy();
    void BuildGraph(bool fieldByField);
    void FreeGraph();
    void Trace(const QString& s) const;
    void LogLine(const QString& routine, const QString& message) const;
    TXDS& Work();
    void SetLoadedVars(double id);
    void PrepareRemoval(double ModifyRecordId);
    void FillRowBookkeeping();
    void JudgeStatus(const QString& variable);
    QString MaskedValue(const TFieldRec& r) const;
    void RegisterFields();
    void BuildApprovalNode();
    // The rows of the pop-up frame of that field that belong to the parent row; frame := its number.
    QStringList RowsOfParent(const QString& Fieldname, int ParentRowNo, int& frame);
    // One target row per distinct value of groupfld in the source frame: the group value and the
    // sums of the numeric mapped fields, stored counted.
    void FillByGroup(const QString& MapString, const QString& groupfld, int sframe, bool refresh,
                     bool fromStore = false);
    void FillGridValues(TFg* fg, const QString& SQLText, const QString& MapString, int start);
    std::unique_ptr<TXDS> OpenFillQuery(const QString& SQLText);
    // The rows of an open result into the target frame from row start; the number of rows.
    int FillRowsFromQuery(TXDS& q, TFg* fg, const TFrm& target, int start, bool depcall, bool markImages);
    std::vector<TFld*> FrameFields(const TFrm& frm) const;
    void PopCheck(TFld* fd, int row);
    // Recomputes the fields of other frames that depend on the sources (each once); filled is the
    // frame just filled by a fill grid, null for the refresh of a frame after a fill.
    void RefreshDependentsOf(const std::vector<TFld*>& sources, int fno, const TFrm* filled, bool outsideDepcall);
    void DoFillGridRefreshFrame(const TFrm* frame);
    // The image step of a save: each image field's value from the request document.
    void SaveImageFields();
    bool StoreImageValue(const QString& table, const QString& value, double recid);
    void RemoveSavedImages();
    // Temporary image files written while a save stores images: "," then each path and a comma.
    QString savedimages;
    void TraceFree(const QString& line);
    bool HasGenMaps() const;

    std::unique_ptr<TXDS> WorkQuery;
    QString fTransid, fCaption;
    std::unique_ptr<TValidate> MainValidate;
    // The validators of genmap target stores, made when the poster first posts into each; they
    // refer to the poster's stores and go before it.
    std::vector<std::pair<TStoreData*, std::unique_ptr<TValidate>>> TargetValidates;
    TValidate* TargetValidate(TStoreData& target);
};
