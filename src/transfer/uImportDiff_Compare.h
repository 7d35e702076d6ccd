#pragma once
// The property-by-property comparison of an imported definition with the stored one, for
// structures and iviews. The import engine makes one TDefinitionCompare per compared file, points
// its sink at the file's difference record and its events at the engine's schema-change events,
// and runs the operations in the engine's calling order.
//
// Values are compared as text after trimming blanks and control characters from both ends; letter
// case counts. Every compared property adds exactly one detail: modified (stored value, imported
// value) or unmodified (stored value). Elements are matched by position (frames, fill grids,
// maps) or by lower-cased name (fields and the iview elements), the longer list leading and the
// stored one when both are as long, so that every pair is compared once and every element on one
// side only is reported once.

#include <QString>
#include <QStringList>

#include "XmlDoc.h"

#include <functional>
#include <memory>
#include <vector>

class TMDMap;
class TProvideLink;
class TQvProvider;
class TStringList;
class TStructDef;
class TViewDef;
class TXMLNode;
struct TFld;
struct TFrm;
struct TFg;
struct TDef;
struct TStoreDataRec;
struct TColData;
struct TSQL;
struct TParam;
struct TSubTotal;
struct TButton;

// One version of a structure as the comparison reads it: the model with its master-detail maps
// and generated maps. Owner keeps them alive (a data-entry object that built them, or the
// version's own holder); the pointers are valid while the version lives.
struct TStructVersion {
    std::shared_ptr<void> Owner;
    TStructDef* Struct = nullptr;
    const std::vector<std::unique_ptr<TDef>>* MDMapDefs = nullptr;
    const std::vector<std::unique_ptr<TStoreDataRec>>* GenMaps = nullptr;
};

// Loads a version: with a document the imported one built from it, without the stored one read
// from the database (its local cache file deleted first). Raises EQvError on any failure.
using TLoadStructVersion =
    std::function<std::shared_ptr<TStructVersion>(TQvProvider* store, const QString& transid, const IXMLDocument& doc)>;
std::shared_ptr<TStructVersion> LoadStructVersion(TQvProvider* store, const QString& transid, const IXMLDocument& doc);

// Whether a definition of that name (case ignored) is stored in table "tstructs" or "iviews";
// the name is bound.
bool DefinitionStored(TQvProvider* store, const QString& table, const QString& name);
// Deletes the local cache file of a stored definition (kind "tstructs" or "iviews") so the next
// read goes to the database; nothing when the name is no plain file name or there is no file.
void DeleteCachedDefinition(TQvProvider* store, const QString& name, const QString& kind);

// Where the details of one compared definition go.
struct TDiffSink {
    std::function<void(const QString& SType, const QString& SName)> Created;
    std::function<void(const QString& SType, const QString& SName)> Deleted;
    std::function<void(const QString& SType, const QString& SName, const QString& SProperty, const QString& OldValue,
                       const QString& NewValue)>
        Modified;
    std::function<void(const QString& SType, const QString& SName, const QString& SProperty, const QString& SValue)>
        UnModified;
};

class TDefinitionCompare {
public:
    using TFieldEvent = std::function<QString(TFld* fd, const QString& schemaname, const QString& transid,
                                              TStringList* PSQLScriptList)>;
    using TModeOfEntryEvent = std::function<QString(TFld* nfd, TFld* ofd, const QString& nschemaname,
                                                    const QString& oschemaname, const QString& ntransid,
                                                    const QString& otransid, TStringList* PSQLScriptList)>;
    using TFrameEvent = std::function<QString(TFrm* frm, const QString& schemaname, const QString& primarytable,
                                              const QString& transid, TStringList* PSQLScriptList)>;
    using TSchemaEvent = std::function<QString(TStructDef* nstruct, TStructDef* ostruct, TStringList* PSQLScriptList)>;
    using TTableEvent = std::function<bool(bool flag, const QString& schemaname, const QString& transid,
                                           TStringList* PSQLScriptList)>;

    TDiffSink Sink;
    TStringList* LogSQLScript = nullptr; // the record's command list, handed to every event

    // The engine's schema-change events; an unset one is not fired.
    TFieldEvent OnCreateField, OnDeleteField, OnFieldBasicPropertiesChange, OnSaveValueChange, OnSourceKeyChange;
    TModeOfEntryEvent OnModeOfEntryChange;
    TFrameEvent OnCreateDC, OnDeleteDC, OnAsGridChange;
    TSchemaEvent OnSchemaNameChange;
    TTableEvent OnCreateorDeleteHistoryTable, OnCreateorDeleteAttachTable, OnCreateorDeleteWorkflowTable;

    // The names read from the imported file, for the width-change text.
    QString Transid, Caption;
    QString servicename;
    bool HasWriteLog = false;     // the engine's WriteLog is assigned
    QString errmsg;               // width-change texts of this file
    bool Display_Error_Message = false;
    QString ErrorMsg;             // set under "UpdateStruct" by a refused basic-property change

    // The names of the two structures (n imported, o stored), set by SetStructNames.
    QString nschemaname, oschemaname, ntransid, otransid, nprimarytable, oprimarytable;

    // ---- Value comparers: one detail each; True when the values differ ---------------------
    bool CompareStringProp(const QString& n, const QString& o, const QString& SType, const QString& SName,
                           const QString& SProperty);
    bool CompareIntegerProp(int n, int o, const QString& SType, const QString& SName, const QString& SProperty);
    bool CompareBooleanProp(bool n, bool o, const QString& SType, const QString& SName, const QString& SProperty);
    bool CompareStringsProp(const TStringList* n, const TStringList* o, const QString& SType, const QString& SName,
                            const QString& SProperty);
    bool CompareStringsProp(const QStringList& n, const QStringList& o, const QString& SType, const QString& SName,
                            const QString& SProperty);
    bool CompareCharProp(QChar n, QChar o, const QString& SType, const QString& SName, const QString& SProperty);
    bool CompareNodeProp(const TXMLNode& n, const TXMLNode& o, const QString& SType, const QString& SName,
                         const QString& SProperty);

    // The width-change text appended to errmsg (only with a WriteLog).
    void LogWidthChange(TFld* nfd, const QString& OldWidth, const QString& Msg);

    // ---- Structures -------------------------------------------------------------------------
    void SetStructNames(TStructDef* nstruct, TStructDef* ostruct);
    void CompareTStructProps(TStructDef* n, TStructDef* o, const QString& SType, const QString& SName);
    void CompareDCs(TStructDef* n, TStructDef* o);
    void CompareDC(TFrm* n, TFrm* o, const QString& SType, const QString& SName);
    void CompareFields(TStructDef* n, TStructDef* o);
    void CompareField(TFld* n, TFld* o, const QString& SType, const QString& SName);
    void CompareFillGrids(TStructDef* n, TStructDef* o);
    void CompareFillGrid(TFg* n, TFg* o, const QString& SType, const QString& SName);
    void CompareMDMaps(const std::vector<std::unique_ptr<TDef>>& n, const std::vector<std::unique_ptr<TDef>>& o);
    void CompareMDMap(TDef* n, TDef* o, const QString& SType, const QString& SName);
    void CompareGenMaps(const std::vector<std::unique_ptr<TStoreDataRec>>& n,
                        const std::vector<std::unique_ptr<TStoreDataRec>>& o);
    void CompareGenMap(TStoreDataRec* n, TStoreDataRec* o, const QString& SType, const QString& SName);
    // Frames, fields, fill grids, then both map lists, as the engine runs them after the header.
    void CompareElements(TStructDef* n, TStructDef* o, const std::vector<std::unique_ptr<TDef>>& nmdmapdefs,
                         const std::vector<std::unique_ptr<TDef>>& omdmapdefs,
                         const std::vector<std::unique_ptr<TStoreDataRec>>& ngenmapsdrecs,
                         const std::vector<std::unique_ptr<TStoreDataRec>>& ogenmapsdrecs);

    // ---- Iviews (no events) ------------------------------------------------------------------
    void CompareIViewProps(TViewDef* n, TViewDef* o, const QString& SType, const QString& SName);
    void CompareColumns(TViewDef* n, TViewDef* o);
    void CompareColumn(TColData* n, TColData* o, const QString& SType, const QString& SName);
    void CompareSQLs(TViewDef* n, TViewDef* o);
    void CompareSQL(TSQL* n, TSQL* o, const QString& SType, const QString& SName);
    void CompareParams(TViewDef* n, TViewDef* o);
    void CompareParam(TParam* n, TParam* o, const QString& SType, const QString& SName);
    void CompareSubTotals(TViewDef* n, TViewDef* o);
    void CompareSubTotal(TSubTotal* n, TSubTotal* o, const QString& SType, const QString& SName);
    void CompareButtons(TViewDef* n, TViewDef* o);
    void CompareButton(TButton* n, TButton* o, const QString& SType, const QString& SName);
    // The five element lists in the engine's order.
    void CompareIViewElements(TViewDef* n, TViewDef* o);

    // The name walk shared by fields and the iview elements: nlist and olist are the lower-cased
    // keys in definition order. both(ni, oi, name) compares a pair, created(ni, name) and
    // deleted(oi, name) report an element of one side.
    static void WalkByName(const QStringList& nlist, const QStringList& olist,
                           const std::function<void(int ni, int oi, const QString& name)>& both,
                           const std::function<void(int ni, const QString& name)>& created,
                           const std::function<void(int oi, const QString& name)>& deleted);
    // The same walk over names held elsewhere (each pointer stays valid during the walk).
    static void WalkByName(const std::vector<const QString*>& nlist, const std::vector<const QString*>& olist,
                           const std::function<void(int ni, int oi, const QString& name)>& both,
                           const std::function<void(int ni, const QString& name)>& created,
                           const std::function<void(int oi, const QString& name)>& deleted);

private:
    void Modified(const QString& SType, const QString& SName, const QString& SProperty, const QString& OldValue,
                  const QString& NewValue);
    void UnModified(const QString& SType, const QString& SName, const QString& SProperty, const QString& SValue);
    bool CompareTexts(const QString& n, const QString& o, const QString& SType, const QString& SName,
                      const QString& SProperty);
};
