#pragma once
// The handlers of the import engine's difference events: they bring the application's tables in
// line with an imported structure. Whoever makes a TImportDiff makes one of these on the same
// store with the same service flag, sets CompareOnly and CreateLog, and copies the event fields
// into the engine (BindTo).
//
// Every change is either made at once or recorded as a change command in the structure's
// command list (SQLScriptList): creating steps are recorded under CompareOnly, removing steps
// under CreateLog. A statement made at once that fails is dropped, so one failing change never
// stops a comparison; the sharing tests raise.
//
// The field, structure and frame handlers are in uImportStructDef_Handlers*.cpp; the table DDL,
// sharing tests and schema rows in uImportStructDef_Tables.cpp; companion tables and sequence
// rows in uImportStructDef_Companions.cpp.

#include "uImportDiff.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class TQvProvider;
class TStringList;
class TStructDef;
class TXDS;
struct TFld;
struct TFrm;

class TImportStructDef {
public:
    TImportStructDef(TQvProvider* PQvpro, bool PFromService);
    ~TImportStructDef();
    TImportStructDef(const TImportStructDef&) = delete;
    TImportStructDef& operator=(const TImportStructDef&) = delete;

    // Copies events 1 to 17 and OnCreateSeqInfo into the engine; withWorkflow false leaves the
    // engine's workflow-table event unbound (the property updater's engine has none).
    void BindTo(TImportDiff& engine, bool withWorkflow = true) const;

    // ---- Fields ------------------------------------------------------------------------------------
    TQvProvider* Qvpro = nullptr;
    QString DbType;
    bool FromService = false;
    QString OTName;
    std::unique_ptr<TXDS> TX, CX;
    // Where the catalogue gave OTName's columns (PostgreSQL), TX stays closed and these are the
    // columns FieldMissing looks up for it.
    bool TXFromCatalogue = false;
    QStringList TXColumns;
    // While a new structure's tables are made (DoCreateTStruct), the columns of each table its
    // own create statement made, by lower-case table name, where the catalogue would be asked for
    // them: OpenTX takes them from here. A table's entry goes as soon as a column is added to it.
    bool KeepMadeTables = false;
    std::map<QString, QStringList> MadeTables;
    // The tables of the companion steps of a new structure found in one lookup (PostgreSQL),
    // lower case; unset, each step asks on its own.
    std::optional<QStringList> CompanionsFound;
    // Likewise the frame tables of a new structure, asked before the first frame is handled and
    // joined by each table a frame makes; lower case.
    std::optional<QStringList> FramesFound;
    // The name of a structure's companion table (attach, history, workflow, trace).
    static QString CompanionTable(const QString& schema, const QString& transid, const QString& suffix);
    std::unique_ptr<TStringList> SeqIdList, tempseqid;
    QString tname, fname, dtype, cname, imgtblname, stable, s;
    TXMLNode inode;
    QString layout;
    QString servicename;
    bool CreateLog = false;
    bool CompareOnly = false;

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
    TOnCompanionTable OnCreateorDeleteTraceabilityTable;
    TOnCreateSeqInfo OnCreateSeqInfo;

    TOnImportWriteLog WriteLog;
    TStringList* SQLScriptList = nullptr;
    bool AddedFrameNode = false;

    // ---- Handlers of fields, structures and frames (uImportStructDef_Handlers*.cpp) ----------------
    QString DoCreateField(TFld* fd, const QString& schemaname, const QString& transid, TStringList* PSQLScriptList);
    QString DoDeleteField(TFld* fd, const QString& schemaname, const QString& transid, TStringList* PSQLScriptList);
    QString DoFieldNameChange(TFld* nfd, TFld* ofd);
    QString DoSourceKeyChange(TFld* fd, const QString& schemaname, const QString& transid,
                              TStringList* PSQLScriptList);
    QString DoFieldBasicPropertiesChange(TFld* fd, const QString& schemaname, const QString& transid,
                                         TStringList* PSQLScriptList);
    QString DoSaveValueChange(TFld* fd, const QString& schemaname, const QString& transid,
                              TStringList* PSQLScriptList);
    QString DoTableNameChange(TFld* fd, const QString& schemaname, const QString& transid,
                              TStringList* PSQLScriptList);
    QString DoSchemaNameChange(TStructDef* nstruct, TStructDef* ostruct, TStringList* PSQLScriptList);
    QString DoCreateTStruct(TStructDef* sdef, TStringList* PSQLScriptList);
    QString DoCreateDC(TFrm* frm, const QString& schemaname, const QString& primarytable, const QString& transid,
                       TStringList* PSQLScriptList);
    QString DoDeleteDC(TFrm* frm, const QString& schemaname, const QString& primarytable, const QString& transid,
                       TStringList* PSQLScriptList);
    QString DoAsGridChange(TFrm* frm, const QString& schemaname, const QString& primarytable, const QString& transid,
                           TStringList* PSQLScriptList);
    QString DoModeOfEntryChange(TFld* nfd, TFld* ofd, const QString& nschemaname, const QString& oschemaname,
                                const QString& ntransid, const QString& otransid, TStringList* PSQLScriptList);

    // ---- Companion tables, relations and sequences (uImportStructDef_Companions.cpp) ---------------
    bool DoCreateorDeleteAttachTable(bool Attach, const QString& schemaname, const QString& transid,
                                     TStringList* PSQLScriptList);
    bool DoCreateorDeleteHistoryTable(bool Track, const QString& schemaname, const QString& transid,
                                      TStringList* PSQLScriptList);
    bool DoCreateorDeleteTraceabilityTable(bool Track, const QString& schemaname, const QString& transid,
                                           TStringList* PSQLScriptList);
    bool DoCreateorDeleteWorkflowTable(bool WFlow, const QString& schemaname, const QString& transid,
                                       TStringList* PSQLScriptList);
    bool DoDeleteDetailRelations(const QString& strans, TStringList* PSQLScriptList);
    void DoCreateSeqInfo(const QString& transid, const QString& schemaname, const IXMLDocument& txml);
    bool CreateImageTable(const QString& Table);
    bool CreateDCimageTable(const QString& Table);
    void DeleteSequenceRows(const QString& FieldName, const QString& Schema, const QString& Transid);
    void LoadSequenceIds(TFld* Field, const QString& Schema, const QString& Transid);
    void SyncSequenceRows(const TXMLNode& SequenceNode, const QString& Schema, const QString& Transid,
                          const QString& FieldName);
    void DeleteUnusedSequences(const QString& Schema, const QString& OtherSchema);
    // The column lists of the companion tables for DbType (unicode: MsSql_Unicode_Char is "N").
    static QString AttachColumns(const QString& dbtype);
    static QString HistoryColumns(const QString& dbtype, bool unicode);
    static QString TraceColumns(const QString& dbtype, bool unicode);
    static QString WorkflowColumns(const QString& dbtype);
    static QString FieldImageColumns(const QString& dbtype);
    static QString FrameImageColumns(const QString& dbtype);

    // ---- Frame tables, sharing tests and schema rows (uImportStructDef_Tables.cpp) -----------------
    bool FieldMissing(TXDS* PTX, const QString& Column, const QString& Table, const QString& Transid) const;
    bool InsertRelation(const QString& MStruct, const QString& DStruct, const QString& MField, const QString& DField,
                        const QString& RType);
    // True when the table was made here, by its create statement (not recorded, not failed).
    bool CreateTransTable(const QString& Schema, const QString& PrimaryTable, const QString& Table,
                          const QString& Kind, const QString& AsGrid);
    QString PrimaryTableColumns(const QString& Table) const;
    QString DetailTableColumns(const QString& Table, const QString& PrimaryTable, const QString& AsGrid) const;
    bool DeleteMDRelations(const QString& MField, const QString& MStruct);
    bool ColumnNotShared(const QString& Column, const QString& Table, const QString& Transid);
    bool TableNotShared(const QString& Table, const QString& Transid);
    void CopySchemaTables(TStructDef* OldStruct, const QString& NewSchema);
    void CopyAttachTable(const QString& NewPrefix, const QString& OldPrefix, const QString& Transid);
    void CopyHistoryTable(const QString& NewPrefix, const QString& OldPrefix, const QString& Transid);
    void CopyTraceTable(const QString& NewPrefix, const QString& OldPrefix, const QString& Transid);
    void CopyImageTables(const QString& NewPrefix, const QString& OldPrefix, TStructDef* OldStruct);
    void InsertSchemaRow(const QString& Transid, const QString& TableName, const QString& SchemaName);
    void DeleteSchemaRows(const QString& Transid);
    void DeleteSchemaRow(const QString& Transid, const QString& TableName, const QString& SchemaName);
    // Opens TX on "select * from " + table + " where 1=2" when table differs from OTName; a failing
    // open leaves TX without columns. On PostgreSQL the catalogue gives the same columns in one
    // read that cannot fail on a missing table, so it needs no savepoint.
    void OpenTX(const QString& table);

    // ---- Shared steps of the field handlers (uImportStructDef_HandlersFields.cpp) ---------------------
    // Raises EQvError unless a non-empty name is an identifier (qualified: schema.table allowed).
    void CheckName(const QString& name, const QString& what, bool qualified) const;
    // tname, fname, dtype and stable of a field, its table and schema checked.
    void SetFieldNames(TFld* fd, const QString& schemaname);
    // Opens TX on tname when it differs from OTName (an empty tname only resets OTName).
    void ProbeTable();
    // The numeric(16) record-id column of a source-key field, and its constraint.
    void CreateKeyColumn();
    void AddSourceKeyConstraint(TFld* fd, const QString& transid);

    // ---- Column adds of a new structure -----------------------------------------------------------
    // While a new structure's fields are handled at once (DoCreateTStruct outside CompareOnly), the
    // columns added at once are gathered per table and added by one ALTER TABLE where the server
    // takes several ADD clauses (PostgreSQL, MySQL, MariaDB), before anything else that needs them
    // runs: a source-key constraint, a column of another table, the end of the fields. Elsewhere,
    // for a single column, or when that statement fails (it adds nothing then), each column goes
    // through CreateField, so every column that can be added is and each failure is reported as
    // CreateField reports it.
    struct TPendingColumn {
        QString Name, Type;
        int Width = 0, Dec = 0;
    };
    void AddColumnAtOnce(const QString& table, const QString& column, const QString& type, int width, int dec);
    void FlushColumns();
    bool GatherColumns = false;
    QString PendingTable;
    std::vector<TPendingColumn> PendingColumns;

    // ---- Recording or running one change ------------------------------------------------------------
    // Appends line to SQLScriptList when gate is set, else runs act and drops any failure.
    // Returns false only when act raised.
    bool RecordOrRun(bool gate, const QString& line, const std::function<void()>& act);
};
