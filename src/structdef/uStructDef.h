#pragma once
// TStructDef: the in-memory definition of one transaction structure (tstruct): its frames (DCs)
// as TFrm records, its fields as TFld records, its fill grids (TFg) and pop grids (TPopgrid),
// the structure's own properties and the lists derived from them while loading.
//
// Nearly every engine subsystem reads the records' fields directly and finds fields through
// GetField / GetFieldIndex, so the record layouts below are this subsystem's contract.
//
// Ownership. The structure owns flds, frames, fgs and popgrids and the records in them, and every
// string list and dataset held in a std::unique_ptr (in the class and in the records): a list
// that may be absent ("nil") is an empty pointer. A field's lists that are "created empty" are
// TLazyList members: present from the record's start, made when first used. Plain pointers
// (qvprovider, Parser, TFrm::Comp, TFld::RapidQuery, frm, fld, tmpfld, fg, popgrid) are borrowed
// or point into the lists. Method references are std::function members.
//
// Names. Every lookup by name lowers both sides with LowerCase (only 'A'..'Z' change), scans the
// list from index 0 and answers the first match; names are not required to be unique.

#include "UMarvexEVALBindings.h"
#include "XmlDoc.h"
#include "uFieldNameIndex.h"
#include "uGeneralFunctions.h" // TPickListMode, TRapidDataRec

#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QObject;
class TEVAL;
class TGeneralFunctions;
class TQvProvider;
class TStringList;
class TXDS;

// The data-entry engine's entry routine of a field: row number and whether the field is empty,
// answering whether the entry may go on. The typed names are the same signature.
using TEnterFieldProc = std::function<bool(int RowNo, bool FieldEmpty)>;
using TEnterAcceptField = TEnterFieldProc;
using TEnterAutoGenField = TEnterFieldProc;
using TEnterCalculateField = TEnterFieldProc;
using TEnterFillField = TEnterFieldProc;
using TEnterSelectField = TEnterFieldProc;
using TEnterSelectFromListField = TEnterFieldProc;
using TEnterSelectPickListField = TEnterFieldProc;
// The master-detail posting routine the bulk callers assign (SubmitMDMap).
using TSubmitMDMap = std::function<void()>;

// One frame (DC) of the structure. The member initialisers are the values a frame has before
// its dc element is read: what the loader never sets keeps them.
struct TFrm {
    TFrm();
    ~TFrm();
    TFrm(const TFrm&) = delete;
    TFrm& operator=(const TFrm&) = delete;

    int FrameNo = 0;      // 1 for the first (main) frame
    int Parent = 0;
    int PageNo = -1;
    int PopParent = -1;   // index in popgrids of the last pop grid whose button field was found
    int PopIndex = -1;    // index of this pop-up frame's TPopgrid in popgrids
    int StartIndex = -1;  // index in flds of the frame's first field; -1 without fields
    int FieldCount = 0;
    int Rowcount = 0;     // rows held in the bulk row store
    int LastFieldNo = 0;  // 1-based position in flds of the last enterable field of the frame
    QString TableName;
    QString caption;
    bool AsGrid = false;
    bool Popup = false;
    bool AllowChange = false;
    bool ReadOnly = true; // and-ed with each loaded field's readonly
    bool AllowEmpty = false;
    bool HasDataRows = false;
    bool AllowAddRow = true;
    bool AllowDeleteRow = true;
    // Made by users of the structure when they need them; freed with the frame.
    std::unique_ptr<TStringList> PopupOn;
    std::unique_ptr<TStringList> OnValidate;
    QObject* Comp = nullptr; // control kept for user interfaces; never owned
    QString ActRowDeps;
    QString jsonstr;
    QString mustloadsql;
};
using pfrm = TFrm*;

// One field of the structure. The member initialisers are the values a field has before its
// element is read: lists marked "created empty" exist (made on first use), the others are
// absent. The members the platform evaluator reads (name, type, size, grid and frame, mode of
// entry, expression, selection dataset, and the bulk row store's value and id lists) are
// TEvalFld's.
struct TFld : TEvalFld {
    TFld();
    ~TFld();
    TFld(const TFld&) = delete;
    TFld& operator=(const TFld&) = delete;

    static constexpr int QSelectCDSCount = 11;

    // What the definition comparison reads of a field, right after the definition members of
    // TEvalFld, so that a structure larger than the cache brings in a few lines per field, not
    // most of the record. No code reads the members by their position.
    QString Tablename;
    QString Caption;  // followed by "*" when the field may not be empty
    QString DispName; // Caption (with its "*"), or FieldName when the caption is empty
    QString cvalexp;
    QString Mask;
    QString Pattern;
    QString Hint;
    QString sgwidth;
    QString CField;
    QString SourceField;
    QString SourceTransid;
    QString Sourcetable;
    QString LinkField;
    QString DetTransid;
    QString DetCondition;
    QString DepFrames;
    std::unique_ptr<TStringList> SQL;
    std::unique_ptr<TStringList> SearchSQL;
    std::unique_ptr<TStringList> listvals;
    std::unique_ptr<TStringList> detmap;
    int orderno = 0; // 1-based position within the frame
    int sgheight = 0;
    int searchcol = 1;
    int PopIndex = -1;
    bool SaveValue = false;
    bool Empty = false;
    bool NoDuplicate = true;
    bool hidden = false;
    bool readonly = false;
    bool SetCarry = false;
    bool ApplyComma = false;
    bool OnlyPositive = false;
    bool DisplayTotal = false;
    bool ClientValidation = false;
    bool SourceKey = false;
    bool Suggestive = false;
    bool Autoselect = false;
    bool multiline = false;
    bool AllowChange = false;
    bool HasParams = false;
    bool Refresh = false;
    bool DispField = false;
    char pwchar = 0; // password character, 0 for none
    // The rest of the definition, the entry state and the bulk row store.
    QString ComponentType; // "cl", "cb", "rg", "rb", "multiselect" or empty
    QString SelType;       // "l", "s", "t", "p" or empty
    std::unique_ptr<TStringList> displaydetail;
    std::unique_ptr<TStringList> prefixflds;
    std::unique_ptr<TStringList> Dependents;
    QString DependentTypes;
    QString RefOnChngFlds;
    int CurDec = 0;
    int Exprn = -1;    // handle of the prepared expression in the evaluator
    int ValExprn = -1; // handle of the prepared validate expression
    int contorderno = 0; // 1-based position in the whole structure
    bool HasGridParents = false;
    bool HasHyperLink = false;
    bool DynamicParams = false;
    bool IsBtnField = false;
    bool IsParentField = false;
    bool RefreshOnChange = false;
    bool cl_multiselect = false;
    std::unique_ptr<TStringList> deps;
    std::unique_ptr<TStringList> pickfields;
    std::unique_ptr<TStringList> pickcaptions;
    TLazyList DataRows; // created empty (on first use)
    bool CommaSelection = false;
    bool txtSelection = false;
    bool combobox = true;
    bool EncryptValue = false;
    TXMLNode SequenceNode; // the a41 element of an autogenerate field
    bool Tabstop = true;
    QString FontStr;
    QString ColorStr;
    QString CustType;
    QString Separator;
    QString Kind;
    bool UsedQuotedStr = false;
    double DepOrdNo = 0;
    TPickListMode PickListMode = plmNone;
    QString PickListDef;
    bool PickRecFound = false;
    int PickListLevel = 0;
    bool WordSearch = false;
    TLazyList FilterCols; // created empty (on first use)
    TLazyList FldUX;      // created empty (on first use)
    QString tlhw;
    QString lbltlhw;
    int Parser_Idx = -1; // index of the field's variable in an evaluator
    // The bulk row store: a non-grid field's value, a grid field's row=value lines.
    QString OldFieldValue;
    TLazyList OldFieldValList; // created empty (on first use)
    double OldIDValue = 0;
    double RecId = 0;
    TLazyList OldIDValList; // created empty (on first use)
    TLazyList RecIDList;    // created empty (on first use)
    TLazyList OldRecIDList; // created empty (on first use)
    TLazyList QParamvalues; // created empty (on first use)
    TLazyList QParamNames;  // created empty (on first use)
    TLazyList LRUList;      // created empty (on first use)
    std::array<std::unique_ptr<TXDS>, QSelectCDSCount> QSelectCDS; // all absent
    TEnterFieldProc EnterFieldProc;
    // Where EnterFieldProc is the plain accept entry, the validator it runs on and the field it
    // was bound for: a validator preparing that very field reads and registers the value itself.
    const void* AcceptEntryOf = nullptr;
    const TFld* AcceptEntryFor = nullptr;
    TXDS* RapidQuery = nullptr; // assigned by the data-entry engine; not owned
    int RapidQSelectCDSIndex = -1;
    bool ValueSubmitted = false;
    QString DefCaption; // caption as written, without the "*"
    QString TableType;
};
using pFld = TFld*;

// A fill grid. Its loader adds the fields it reads; the structure frees Map, Caps and q.
struct TFg {
    TFg();
    ~TFg();
    TFg(const TFg&) = delete;
    TFg& operator=(const TFg&) = delete;

    // Read from the fill-grid element by LoadFillGrid.
    QString fname;   // the element name
    QString name;    // caption (a4)
    QString SQLText; // the query text, kept only when its parameters are filled at run time
    QString colwidths, Groupfield, SelectOn, FooterStr, VExp, ParamNames;
    std::unique_ptr<TStringList> Map;  // target=source, one line per map element
    std::unique_ptr<TStringList> Caps; // source=caption, only for map elements with a caption
    bool FromIView = false, MultiSelect = false, AutoShow = false, ValidateRow = false, HasParams = false,
         DynamicParams = false, ExecuteOnSave = false, firmbind = false, SelectAllRows = false;
    int TargetFrame = 0, SourceFrame = 0;
    int AddRows = 0; // 1 add when empty, 2 initialise and add, 3 append
    QString TargetDcName, SourceDcName, cAddRows;
    std::unique_ptr<TXDS> q; // the buffered query, not opened; absent without query text
};
using pfg = TFg*;

// A pop grid. Its loader adds the fields it reads; the structure frees AutoFill.
struct TPopgrid {
    TPopgrid();
    ~TPopgrid();
    TPopgrid(const TPopgrid&) = delete;
    TPopgrid& operator=(const TPopgrid&) = delete;

    // Read from the a9 element of a pop-up frame's dc element by LoadPopGrid.
    int FrameNo = 0, ParentFrameNo = 0;
    int PopAt = 0; // orderno of the button field, 0 when it does not exist
    QString popname, Heading, Parent, ParentField, Popcond, ShowButtons, inode, keyCols, DispField, SumFormat,
        Delimiter;
    bool AutoShow = false, FirmBind = false, AutoFillFld = false;
    std::unique_ptr<TStringList> AutoFill; // lines of the auto-fill query; absent without them
};
using pPopgrid = TPopgrid*;

using TFrmList = std::vector<std::unique_ptr<TFrm>>;
using TFldList = std::vector<std::unique_ptr<TFld>>;
using TFgList = std::vector<std::unique_ptr<TFg>>;
using TPopgridList = std::vector<std::unique_ptr<TPopgrid>>;
using TRapidDataList = std::vector<std::unique_ptr<TRapidDataRec>>;
// An ordering of flds: -1, 0 or 1.
using TFldCompare = int (*)(pFld a, pFld b);

class TStructDef : public IEvalStructRows {
public:
    // An empty structure on the definition store (borrowed): every field at its value before a
    // definition is loaded, the owned lists and the session's datasets made. The loaders build
    // on this state.
    explicit TStructDef(TQvProvider* qvprovide);
    // The structure pName read from the store and loaded completely: properties, frames,
    // fields, fill grids and pop grids in document order, then the derived lists. A structure the
    // store does not have gives an empty model. A definition that does not load raises EQvError
    // naming the structure and the element; what was built is freed.
    TStructDef(TQvProvider* qvprovide, const QString& pName, const QString& pCaption, const QString& Purpose);
    // The same for the given document (read from the store when x is null). Transid and Caption
    // end as the definition's a1 and a2.
    TStructDef(TQvProvider* qvprovide, const QString& pName, const QString& pCaption, const QString& Purpose,
               const IXMLDocument& x);
    // For on-demand loading. A given document is kept as it is, not walked: frames and fields are
    // made from it only by CreateSelectedFlds and GetField, so the on-demand records are the
    // only ones. Without a document the structure is read from the store and loaded completely,
    // and holds no document afterwards (CreateSelectedFlds then raises).
    TStructDef(TQvProvider* qvprovide, const QString& pName, const IXMLDocument& x);
    ~TStructDef() override;
    TStructDef(const TStructDef&) = delete;
    TStructDef& operator=(const TStructDef&) = delete;

    IXMLDocument XML() const { return fXML; }
    // Walks a definition document into the model (the constructors call it once, on a fresh
    // structure). Raises EQvError naming the structure and the element that failed.
    void SetXML(const IXMLDocument& Value);

    // ---- Lookups --------------------------------------------------------------------------
    // The first field of that name (ignoring the case of 'A'..'Z'); nullptr when none.
    pFld GetField(const QString& fieldname) override;
    // Index in flds of the first field of that name; -1 when none. Never builds a field.
    int GetFieldIndex(const QString& fieldname) const;
    // For code that renames a field of flds in place or rearranges flds other than by appending
    // (SortFlds and the loaders do it themselves): the name lookups index flds afresh.
    void ReindexFields() const { FFieldIndex.Reset(); }
    // The first field whose DispName equals s (ignoring the case of 'A'..'Z'); nullptr when none.
    pFld SearchDisplayName(const QString& s) const;
    // By FrameNo, then Tablename (ordinal, case-sensitive), then orderno, ascending.
    static int CompareFldTableOrder(pFld a, pFld b);
    // By FrameNo, then orderno, ascending.
    static int CompareFldOrder(pFld a, pFld b);
    // By DepOrdNo, ascending.
    static int CompareDepOrdNo(pFld a, pFld b);
    // Sorts flds in place by one of the orderings above; fields with equal keys keep their order.
    void SortFlds(TFldCompare compare);

    // The first frame whose FrameNo is the number after the name's first two characters
    // ("dc12" gives frame 12); nullptr when none. A rest that is no integer raises EConvertError.
    pfrm GetFrame(const QString& framename) const;
    // FrameNo of the field GetField finds; -1 when none.
    int GetFrameNo(const QString& fldname);
    // Index in flds of the frame's first field (the whole list is scanned); -1 when none.
    int GetFirstFieldIndex(int Frameno) const;
    // Index of the frame's last field; the scan stops at the first field of a later frame.
    int GetLastFieldIndex(int Frameno) const;
    // FieldName of the frame's first field that is neither hidden nor read-only; "" when none.
    QString GetFirstEnabledFldName(int Frameno) const;
    // LastFieldNo := the highest index in flds of a field neither hidden, read-only nor an
    // image; unchanged when there is none.
    void SetLastEnabledFieldNo();
    // The fields fldname depends on (its ParentList line), comma-separated; "" when none.
    QString GetParents(const QString& fldname) const;
    // The fields that name frame frmno among their dependent frames; "" when none.
    QString GetPopParents(int frmno) const;
    // Adds the label name to DynamicLabels once (exact case).
    void AddToDynamicLabel(const QString& lblName);

    // Whether the field's value list or selection is kept out of the local dataset: only with
    // the local-dataset option on, for a name starting "nolds", the custom type "nolds", or a
    // line of the local-dataset configuration naming the field of this structure.
    bool CheckForNoLDS(pFld tmpfld);

    // ---- The bulk row store as the evaluator reads it: the row store's own accessors below ----
    QString GetFieldValue(TEvalFld* fld, int RowNo) override;
    void SetFieldValue(TEvalFld* fld, int RowNo, const QString& FVal, const QString& FOldVal, double IdValue,
                       double OldIdValue, double Recordid) override;
    QString GetPrimaryTable() const override { return PrimaryTable; }
    QStringList GetFrameTables() const override;

    // The parent list of frame FrameNo (from 1) that a grid frame refreshes on, worked out by a
    // dependency graph of the structure's own document, which it annotates (a58, a66, plist).
    // A failure is logged as "\uStructDef\GetDcDeps - " and gives an empty list.
    QString GetDcDeps(int FrameNo);

    // ---- Links and documents --------------------------------------------------------------
    TQvProvider* qvprovider = nullptr; // not owned
    IXMLDocument propsxml;
    TEVAL* Parser = nullptr; // assigned by users; not owned
    std::unique_ptr<TStringList> QueryStrList;

    // ---- Structure properties -------------------------------------------------------------
    QString Transid;
    QString Caption;
    QString tree, primaryfield;
    QString DocDateField;
    QString savecontrol, delcontrol;
    QString treeparents;
    QString treetables;
    QString SchemaName;
    QString SearchCond;
    bool track = false;
    bool TrackAllFields = false;
    std::unique_ptr<TStringList> TrackFieldsList;
    bool track_chng = false;
    bool attach = false;
    bool ListView = false;
    bool WorkFlow = false, HasWorkFlow = false;
    bool sdraft = false;
    bool Traceability = false;
    bool HasDetStruct = false;
    bool QuickDataFlag = false;

    // ---- Frames ---------------------------------------------------------------------------
    TFrmList frames;
    pfrm frm = nullptr; // current frame
    int framecount = 0;
    QString framenames;
    QString gridstring;
    QString tables;
    QString PrimaryTable;
    QString MastFrameNos;
    std::unique_ptr<TStringList> TableList;
    int ActiveFrame = 1, ActiveField = 0, ActiveRow = 0;
    QByteArray visibleDCs;
    QString HidedDCs;
    int priorfrmno = 0;
    int NormalFrames = 0, FailCount = 0;

    // ---- Fields ---------------------------------------------------------------------------
    TFldList flds;
    pFld fld = nullptr;    // field being loaded, or the last one made on demand
    pFld tmpfld = nullptr; // scratch reference of lookups
    int fcount = 0;
    int fieldno = 0;
    int contFieldNo = 1;
    int LastFieldNo = 0;
    QString PrimaryFields;
    std::unique_ptr<TStringList> oldfields;
    std::unique_ptr<TStringList> ImgFldList;
    bool HasImage = false;
    bool HasViewImgFlds = false;
    bool HasImgPath = false;
    QString NoEmptyImgFlds;
    std::unique_ptr<TStringList> AutogenFields;
    bool HasAutoGenFields = false;
    bool HasPickListFlds = false;
    QString stype;
    QString DynamicLabels;
    std::unique_ptr<TStringList> ExprSetList, ParentList, PopParentList;
    bool GetDependants = true, GetPList = false, ForDep = false;
    QString NoChange;

    // ---- Fill grids and pop grids ---------------------------------------------------------
    TFgList fgs;
    pfg fg = nullptr;
    TPopgridList popgrids;
    pPopgrid popgrid = nullptr;

    // Loads the fill grid whose element (a child of the document element) is named fgname,
    // appends it to fgs and returns it; nullptr when there is none or loading it fails.
    pfg CreateFgsInActions(const QString& fgname);

    // ---- On-demand loading ----------------------------------------------------------------
    // Loads the structure properties and a selection of frames, fields and fill grids, then
    // switches to on-demand mode, in which GetField makes every further field on its first
    // request. act: "fload", "dep", "dcload" or any other text (frames and their first fields
    // only); sname names the properties element (else the first child is taken); fldlist the
    // fields; visibleDCs names the visible frames; fglist holds frame`fill-grid entries;
    // fillgriddc one frame. Parser must be assigned first. Raises EQvError when the structure
    // holds no document (made by the on-demand constructor without one).
    void CreateSelectedFlds(const QString& act, const QString& sname, const QString& fldlist,
                            const QString& visibleDCs, const QString& fglist, const QString& fillgriddc);
    // StartIndex of every frame after the first := the sum of FieldCount of the frames before it.
    void MakeProperStartIndex();
    bool quickload = false;
    std::unique_ptr<TStringList> CeatedFlds;     // lower-cased names, parallel to flds
    std::unique_ptr<TStringList> CreatedDcs;     // dcno values, parallel to frames
    std::unique_ptr<TStringList> FldCreaedOrder; // one order entry per field made
    bool FldLoadedDuringStructLoad = true;

    // ---- Local dataset ----------------------------------------------------------------------
    QString LDSUniqueFld, LDSPrefixFld, LDSAutoGenDigitFld;
    // Local-dataset key fields and the optional standard columns (uStructDef_LocalKeys.cpp).
    // The field that identifies a transaction in local datasets: LDSUniqueFld when set, else the
    // configuration's line for transid, else the first visible NoDuplicate field or field of
    // custom type "ldsautogen"; failing those the first visible auto-numbered field, else the
    // first visible field, which is kept in LDSUniqueFld. Never fails; empty when none.
    QString LDSGetUniqueField(const QString& transid);
    // LDSPrefixFld / LDSAutoGenDigitFld when set for "ldsprefix" / "ldsautogendigits", else the
    // first field whose CustType is SearchCustType (ignoring case). Transid plays no part.
    QString LDSGetField(const QString& Transid, const QString& SearchCustType) const;
    // Sets companyname and the Is...Defined flags from the columns of the primary table. A first
    // query by the id column that fails is retried with "where 1=2"; that one's failure, and a
    // schema or table name that is no SQL identifier, is raised.
    void ProbeOptionalColumns();

    // ---- Optional transaction-table columns -----------------------------------------------
    bool IsCreatedOnDefined = false, IsModifiedOnDefined = false, IsUserNameDefined = false,
         IsSiteNoDefined = false, IsMapNameDefined = false, IsCancelDefined = false,
         IsTransIdDefined = false, IsAppDescDefined = false;

    // ---- Field-entry routines -------------------------------------------------------------
    TEnterAcceptField EnterAcceptField;
    TEnterAutoGenField EnterAutoGenField;
    TEnterCalculateField EnterCalculateField;
    TEnterFillField EnterFillField;
    TEnterSelectField EnterSelectField;
    TEnterSelectFromListField EnterSelectFromListField;
    TEnterSelectPickListField EnterSelectPickListField;

    // ---- Transaction state of the bulk data path ------------------------------------------
    std::unique_ptr<TRapidDataList> RapidDataList;
    std::unique_ptr<TStringList> RowCountList, RecordIdList;
    double timezone_diff = 0;
    double PrimaryTableId = 0, Recid = 0, NewRecid = 0, LastSavedRecordid = 0;
    bool NewTrans = false;
    TSubmitMDMap SubmitMDMap;
    // The server's time for the created and modified stamps of a bulk save; the session asks the
    // server for every row when it is not assigned.
    std::function<double()> ServerTime;
    // The last stamp's moment and its text, with the formats the text was made with: rows saved
    // within the same moment share the text.
    double StampTime = 0;
    QString StampText, StampDateFormat, StampTimeFormat;
    QChar StampDateSeparator, StampTimeSeparator;
    // The parts of each TableList entry the rapid save last read (grid mark, frame, first and
    // last field), by position, with the entry they were read from.
    struct TSavedTableEntry {
        QString Entry;
        bool Read = false, Grid = false;
        int Frame = 0, First = 0, Last = 0;
    };
    std::vector<TSavedTableEntry> SavedTableEntries;
    bool EntryDocLoaded = false, Cancelled = false, Deleted = false, CancelledTrans = false;
    QString CancelRemarks;
    bool ChildTrans = false;
    QString ChildDoc = QStringLiteral("F");
    QString companyname, MapName;
    double SourceId = 0, PublicSourceId = 0, MapParentRecordId = 0, SourcePrimaryId = 0;
    bool bStoreDataAsCSVFile = false;

    // ---- Bulk row store (uStructDef_RowStore.cpp) ------------------------------------------
    // One transaction's values held in the field records: a non-grid field's scalars, a grid
    // field's six row=text lists (numbers in the general form of the default format settings,
    // whatever the locale). The name and index forms store the field found in tmpfld first; an
    // unknown name gives no field, an index outside flds raises EQvError.
    void SetFieldValue(pFld TempFld, int RowNo, const QString& FVal, const QString& FOldVal, double IdValue,
                       double OldIdValue, double Recordid);
    void SetFieldValue(const QString& Fname, int RowNo, const QString& FVal, const QString& FOldVal, double IdValue,
                       double OldIdValue, double Recordid);
    void SetFieldValue(int FldIdx, int RowNo, const QString& FVal, const QString& FOldVal, double IdValue,
                       double OldIdValue, double Recordid);
    QString GetFieldValue(pFld TempFld, int RowNo) const;
    // The same on a structure that is not const, so that a TFld* never has to choose between
    // this and the evaluator's TEvalFld* form.
    QString GetFieldValue(pFld TempFld, int RowNo) { return std::as_const(*this).GetFieldValue(TempFld, RowNo); }
    QString GetFieldValue(const QString& Fname, int RowNo);
    QString GetFieldValue(int FldIdx, int RowNo);
    double GetIDValue(pFld TempFld, int RowNo) const;
    double GetIDValue(const QString& Fname, int RowNo) override;
    double GetIDValue(int FldIdx, int RowNo);
    double GetRecordId(pFld TempFld, int RowNo) const;
    double GetRecordId(const QString& Fname, int RowNo);
    double GetRecordId(int FldIdx, int RowNo);
    bool IsFieldValExists(pFld TempFld, int Rowno) const;
    bool IsFieldValExists(const QString& FName, int Rowno);
    // Rowcount of frame number frmno (1-based); outside frames raises EQvError.
    int GetRowCount(int frmno) const;
    void AddGridRow(int FrmNo);
    // Inserts an empty row before Row in the current value and id lists of a grid frame, and a
    // record id 0 in RecIDList, so every later row keeps the record it was loaded from.
    void InsertRow(int FrameNo, int Row);
    // Removes Row from the current lists of a grid frame; the previous lists keep it.
    void DeleteRow(int FrameNo, int Row);
    void ClearList();
    // The record id RecordIdList holds for the frame and row; 0 when none.
    double GetParentDocId(int FrameNo, int RowNo) const;
    double GetTableId(const QString& TblName) const;
    double GetRecId(int FrameNo, int Rowno) const;
    // The master-detail map's view of one field and row.
    void GetFieldData(const QString& FieldName, int RowNo, pFieldData FieldData);
    // Number texts of the row store and its statements.
    static QString RowNumText(double v);
    static double RowTextNum(const QString& s);
    // The frame numbered FrameNo; nullptr when none.
    pfrm FrameOfNo(int FrameNo) const;
    // The position of row RowNo's entry in a row=text list; -1 when none.
    static int RowEntryIndex(const TStringList& list, int RowNo);
    static QString RowEntryValue(const TStringList& list, int index);

    // ---- Rapid save (uStructDef_RapidSave.cpp) ---------------------------------------------
    // The statements of every row of the store, in TableList order, appended to QueryStrList
    // (in CSV mode, one line per row to the table's record in RapidDataList); nothing runs.
    // Afterwards SubmitMDMap is called when it is assigned.
    void RapidSaveRow();
    // The statement (or CSV line) of the row pending in SaveXDS for table tname.
    void GenerateInsertQuery(const QString& tname);
    // A delete statement for every previous record id of a grid frame that no current row holds.
    void DeleteExtraRows();
    // RapidSaveRow as the transaction map pMapName generates from source pSourceId.
    void RapidStoreChildTrans(const QString& pMapName, double pSourceId, double pSrcPrimaryId);
    // The record-id list entry of a row.
    QString RecordIdEntry(int FrameNo, int RowNo, double id, const QString& table, int width) const;

    // ---- Rapid load (uStructDef_RapidLoad.cpp) ---------------------------------------------
    // Loads the transaction whose primary row has that record id into the row store, every value
    // marked as loaded. A failure raises EDatabaseError with flds back in definition order and
    // Loading cleared; the rows loaded so far stay.
    void RapidLoadTrans(double RecordId);
    // Loads the transaction the map pMapName generated from source pSourceId (ChildTrans set).
    void RapidLoadChildTrans(const QString& pMapName, double pSourceId);
    // The statement of the table group of TableName starting at that position of flds, for the
    // session connection's database type. Names from the definition must be SQL identifiers
    // (EQvError otherwise); a generated transaction's map name is the parameter ":mapname".
    QString LoadQueryText(int position);
    // The display value of the source-key field fld for row n of the group being loaded.
    QString GetValueFromTable(int n);

private:
    friend struct TFillGridsAccess; // the loaders' tests
    friend struct TRowStoreAccess;  // the row store's tests
    friend struct TStructDefAccess;

    // ---- Rapid load (uStructDef_RapidLoad.cpp) -----------------------------------------------
    void LoadIntoDataSet(int position);
    void LoadNoSaveFields();
    void LoadGroups();
    // The stored id of the source-key field being loaded, for GetValueFromTable.
    QString FStoredId;

    // ---- Rapid save (uStructDef_RapidSave.cpp) -----------------------------------------------
    void SaveRow(const QString& table, int row, int frame, double recid);
    void AppendRow(const QString& table);
    void StoreRowAsCSV(const QString& tname);
    TRapidDataRec* GetRapidDataRec(const QString& tname);
    void Trace(const QString& s) const;
    // Whether Trace shows anything: a line built of parts is built only then.
    bool Tracing() const;
    // The table SaveXDS's pending row was prepared for (schema prefix and table).
    QString SaveTarget;

    // ---- Loading (uStructDef_Load.cpp) -------------------------------------------------------
    // The common part of the constructors: with x given, its walk; else the store's document.
    void InitStructDef(const QString& pName, const QString& pCaption, const QString& Purpose, const IXMLDocument& x);
    void LoadStructProps(const TXMLNode& node);
    void LoadDC(const TXMLNode& node);
    // The walk of SetXML without the wrapping of its failures.
    void WalkDefinition(const TXMLNode& root);

    // ---- Fields (uStructDef_Fields.cpp) ------------------------------------------------------
    void xloadfield(const TXMLNode& node);
    // What xloadfield and QuickLoadField read alike into f, with the on-demand differences when
    // quick is set. The record is not in flds yet.
    void ReadField(TFld& f, const TXMLNode& node, bool quick);
    // The value-list dataset of a select field with a fixed list (a25), from the select-list
    // cache when it holds this list, else built from nullcds and, outside a service, cached.
    void LoadValueList(TFld& f, const TXMLNode& list);
    QString SelectListName(pFld f);

    // ---- Lookups and derived lists (uStructDef_Lookups.cpp) ----------------------------------
    void ConvertModeOfEntry(TFld& f) const;
    void LoadDependents(TFld& f, const TXMLNode& node);
    void AddDependentFields(TFld& f, const QString& list, int level);
    void AddFillGridDependents(TFld& f, const QString& list);
    void AddLabelDependents(TFld& f, const QString& list);
    void AddDcDependents(TFld& f, const QString& list, int level);
    void AddPopParents(const QString& frames, const QString& fieldName);
    void LoadDetailStructure(TFld& f, const TXMLNode& node);
    void LoadDynamicFilter(TFld& f);
    void LoadPickField(TFld& f);
    void LoadHyperLink(TFld& f);
    void CheckDependents();
    void LoadOldFields();
    void BuildTableList();

    // ---- On-demand loading (uStructDef_QuickLoad.cpp) ----------------------------------------
    // The child of the document element named name; null when there is none.
    TXMLNode RootChild(const QString& name) const;
    // The definition element of a field asked for by name: exact, lower-cased, or through the
    // index of lower-cased child names.
    TXMLNode FindFieldElement(const QString& fieldname);
    void QuickLoadAllDcs();
    void QuickLoadFldList(const QString& fldlist, const QString& visibleDCs, const QString& fglist);
    QString QuickLoadFgDcs(const QString& fldlist, const QString& visibleDCs, const QString& dcname,
                           const QString& fglist);
    QString QuickLoadFgDcsForDcLoad(const QString& fldlist, const QString& visibleDCs, const QString& fillgriddc,
                                    const QString& fglist);
    void QuickLoadDcFlds(const QString& dcno, const QString& fldlist);
    void QuickLoadFgMapFlds();
    void QuickLoadParents();
    void SetCurrentDc(const QString& dcno);
    void QuickLoadDC(const TXMLNode& node);
    void QuickLoadField(const TXMLNode& node);

    // ---- Fill grids and pop grids (uStructDef_FillGrids.cpp) ------------------------------
    // Appends the fill grid of a fill-grid element to fgs (fg points at it); nothing for a null
    // node. Raises on a frame name that holds no number and on errors of the document.
    void LoadFillGrid(const TXMLNode& node);
    // For a dc element marked as a pop grid: appends its TPopgrid to popgrids, links its parent,
    // display and button fields and the parent frame, and answers its index; -1 otherwise.
    int LoadPopGrid(const TXMLNode& node);

    // Frees what each field record owns, closing its datasets, then the record; a failing step
    // is logged and the next one runs.
    void ClearFields();
    void LogFailure(const QString& routine, const QString& message) const;
    // The session's settings object; raises when the structure has no store or session.
    TGeneralFunctions* GF() const;
    // Raises EQvError: the structure (Transid, else the name it was asked for), the element being
    // loaded when there is one, and the message.
    [[noreturn]] void RaiseLoadFailure(const QString& message) const;

    IXMLDocument fXML;
    // The lower-cased element names of the document element's children, by position (empty for
    // nodes that are no elements), made on the first on-demand lookup that needs it. An index
    // stands for the lower-cased copy of the document: lowering the XML text itself would break
    // the CDATA sections that fill-grid queries are kept in.
    QStringList tmpSXML;
    bool tmpSXMLMade = false;
    // GetFieldIndex's lookup of flds by name.
    TFieldNameIndex FFieldIndex;
    QString rPurpose;
    // The name the structure was asked for, for the messages of a failing load.
    QString FLoadName;
    // The element whose load failed, for the messages of a failing load.
    QString FLoadElement;
    // Lower-cased names of the fields the on-demand loader is building, so a field met again
    // through its own dependents is not built a second time inside itself.
    QStringList FBuilding;
    std::unique_ptr<TXDS> SaveXDS;
    QString oldfieldslist;

    TRapidDataRec* DataRec = nullptr; // points into RapidDataList
    std::unique_ptr<TXDS> DQLoad, DQLoadQualified;
    std::unique_ptr<TXDS> xtemp;
    bool Loading = false;
    int ParentControl = 0;
    QString TableName, FirstTableName, MasterTableName, ModifiedOn, CreatedOn, CreatedBy, SUserName,
        SSiteNo, SModifiedOn;
};
