#pragma once
// TMDMap: the master-detail maps of a structure (and of the structures its generated maps post
// into). Saving, deleting, cancelling, approving or rejecting a transaction, or removing one saved
// grid row, collects pending master updates (one per master row key, merged across rows and
// maps); DoUpdate writes them into the master rows under a row lock, or as SQL text in bulk mode.
//
// The key text of a pending update is its merge identity and its trace text; the statements that
// lock, read, update and recompute a master row bind the key values instead of splicing them.
// Table and column names from the definitions are checked identifiers. The object never begins,
// commits or rolls back: DoUpdate runs in the caller's transaction.

#include "XmlDoc.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TStringList;
class TStructDef;
class TXDS;
class TDBManager;
class TGeneralFunctions;
struct TFieldData;
struct TFld;

using TGetFieldData = std::function<void(const QString& FieldName, int RowNo, TFieldData* FieldData)>;
using TGetRowcount = std::function<int(int FrameNo)>;

// One map definition: one master table, control field and set of key pairs, with every value
// target that shares them.
struct TDef {
    QString Transid, Table, ControlField, TargetTypes, TreeTable, TreeLink, CompanyName;
    QStringList target, source, decs;
    int SourceFrame = 0;
    bool Append = false, Tree = false, InitOnDel = false, PostOnApprove = false, PostOnReject = false;
};
using pDef = TDef*;

// One pending master update.
struct TData {
    QString SQLString, table, TargetTypes;
    QStringList target, source, value, decs;
    bool Append = false, NoChange = false, Positive = true;
    pDef def = nullptr;
    // The key pairs behind SQLString (column, value as given, type letter), bound into the
    // statements that read and write the master row.
    QStringList KeyColumns, KeyValues, KeyTypes;
};
using pData = TData*;

class TMDMap {
public:
    TMDMap();
    ~TMDMap();
    TMDMap(const TMDMap&) = delete;
    TMDMap& operator=(const TMDMap&) = delete;

    // ---- Definitions ----------------------------------------------------------------------------
    void LoadDef(TStructDef* pStruct);
    std::vector<std::unique_ptr<TDef>>& GetDefList() { return defs; }
    void ShowDefList();
    // The text form (and expression-set) reader, exposed for callers that hold map lines.
    void LoadMapText(const QStringList& lines);

    // ---- Collecting -----------------------------------------------------------------------------
    void Submit(const QString& Transid, bool Delete);
    void SubmitOnApprove(const QString& transid, bool Delete);
    void DeleteRow(const QString& transid, int FrameNo, int RowNo);
    void ClearDataList();
    void ShowDataList(int i);

    // ---- Applying -------------------------------------------------------------------------------
    void DoUpdate();

    // The SQL form of a key or detail value of type letter type ("n" must be a number; "c"
    // quoted; "d" the database's date text). Raises for an "n" value that is no number.
    QString SQLValue(const QString& value, const QString& type, const QString& field = QString()) const;
    // a - b: numbers for "n", date-times for "d", text order otherwise.
    double CompareValues(const QString& a, const QString& b, const QString& type) const;

    std::vector<std::unique_ptr<TData>> datalist;
    std::vector<std::unique_ptr<TDef>> defs;
    pData data = nullptr, sdata = nullptr;
    pDef def = nullptr;
    bool positive = true, Treecall = false, ControlChanged = false, LinkChanged = false, InitOld = false;
    QStringList Parents;
    QString ParentId, MTransid;
    TStructDef* sdef = nullptr;
    TFld* fld = nullptr;
    TXMLNode map;

    TGetFieldData GetFieldData;
    TGetRowcount GetRowCount;
    bool NewTrans = true;
    QString CompanyName;
    QString WorkFlow;
    bool SetInitOld = true, HasWorkFlow = false, ForRapidImport = false;
    std::unique_ptr<TStringList> DataQryStr;

private:
    friend struct TMDMapAccess;

    TDBManager* Session() const;
    TGeneralFunctions* GF() const;
    void Trace(const QString& s) const;
    TXDS& Kept(std::unique_ptr<TXDS>& slot);

    // Definitions.
    void ReadFieldForm(const TXMLNode& node);
    int GetSourceFrame(const TXMLNode& node);
    QString GetMasterSchema(const QString& masterStruct);
    QString GetColumnType(const QString& table, const QString& column);
    void ReadMapLine(TDef& d, const QString& line);
    void SetTargetTypes(TDef& d);
    void SetAutoSource(TDef& d);
    pDef FindDef(const QString& table, const QString& transid, const QString& control, const QString& key,
                 const QString& detailKey);

    // Collecting.
    bool Taken(const TDef& d, bool onApprove);
    void CollectDef(bool Delete);
    struct TKey {
        QString text;
        QStringList columns, values, types;
    };
    void BuildKeys(int row, TKey& newKey, TKey& oldKey);
    void GetKeyValue(const QString& field, const QString& type, int row, QString& cur, QString& old);
    void QueueUpdate(const TKey& key, int row);
    int FindTarget(int i);
    void AddRowValues(int row);
    void RemoveRowValues(int row);
    QString Amount(double v, const QString& decs) const;

    // Applying.
    void PostTreeParents();
    void LoadParents(const QString& id);
    void UpdateMaster();
    void UpdateMasterBulk();
    // The read (under the row lock unless bulk) and the edit or insert of the current pending
    // update: posted, or in bulk mode written to DataQryStr.
    void ApplyPending(bool bulk);
    void UpdateHighLow(int index, bool highest, TXDS& qus, bool hasRow);
    // Table and key condition of the current pending update, with the key values to bind.
    // With literal set, the values are written as the database layer's literals (bulk text);
    // otherwise as ":k1".. markers whose values go to params.
    QString KeyCondition(const TData& d, bool literal, QList<QPair<QString, QString>>* params) const;

    std::unique_ptr<TXDS> QUAL, QUA, w, QTree, QMaxMin, QUS;

public:
    // The statement that locks the master row: the row-lock clause before " where " on "ms sql",
    // after the statement elsewhere, none on "access" (empty result).
    static QString LockStatement(const QString& dbase, const QString& select, const QString& forupdate);
    // The key text with the value of column's term replaced by value and a blank; empty when the
    // key has no term for column.
    static QString ReplaceKeyValue(const QString& key, const QString& column, const QString& value);
};
