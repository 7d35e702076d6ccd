#pragma once
// TStructOnline: the designer save of a structure converter (TstructInTable in designer mode).
// Installed as the converter's zir_SaveStructure, it turns one structure of the application
// being converted into designer records of the definition application: the header (ad__t), one
// record per frame (ad__d), per field (NF_AG), per master-detail map (ad_md), the toolbar
// buttons (qvtoolbar) and actions (qvaction). Records pass through the designer record writer,
// which only collects statements; the whole script, with the deletes of the structure's earlier
// designer rows first, runs inside the definition database in one transaction, so a failed
// structure keeps its earlier rows. The toolbar migration follows the commit.

#include "XmlDoc.h"

#include <QString>

#include <memory>

class TClientDataSet;
class TDesignerScript;
class TEVAL;
class TDesignerSet;
class TQvProvider;
class TStringList;
class TStructDef;
class TXDS;
class TstructInTable;
struct TFld;
struct TFrm;

class TStructOnline {
public:
    // Binds itself to the converter's designer save slot; the converter outlives this object's use.
    TStructOnline(TstructInTable& Owner, TQvProvider* AQvprovider);
    ~TStructOnline();
    TStructOnline(const TStructOnline&) = delete;
    TStructOnline& operator=(const TStructOnline&) = delete;

    // The conversion of one structure; never raises: the outcome is the owner's ErrMsg and ConvErrList.
    void zir_SaveStructure(const QString& Name);

    // ---- Record steps (each sets ErrMsg on failure) -------------------------------------------
    void DeleteFromZIRTbl(const QString& Name);
    void zir_savetstruct(const QString& Name);
    void zir_saveDC(const QString& Name);
    void zir_saveflds(const QString& Name);
    void zir_saveMDMaps(const QString& Name);
    void zir_saveGenMaps(const QString& Name);
    void zir_saveFillgrid(const QString& Name);
    void zir_saveActionData(const QString& Name);
    void zir_saveScript(const QString& Name);
    void zir_saveCompData(const QString& Name);
    void CreateQvActionTable();
    void zir_MigrateQvToolbar(const QString& Name);
    void SetMenuDetails(const QString& Key);

    // ---- The designer record writer ----------------------------------------------------------
    void PrepareDesignerStruct(const QString& Name);
    void PrepareFieldStruct(const QString& Name);
    void SetDesignerValue(const QString& FieldName, int RowNo, const QString& FVal, const QString& FOldVal = QString(),
                          double IdValue = 0, double OldIdValue = 0, double Recordid = 0);
    void SetFieldStructValue(const QString& FieldName, int RowNo, const QString& FVal, const QString& FOldVal = QString(),
                             double IdValue = 0, double OldIdValue = 0, double Recordid = 0);
    void FreeDesignerStruct();
    void FreeFieldStruct();
    void RegisterSourceFields(const QString& FieldName, TEVAL* Parser);
    // The structure to convert, opened on the application's store with its stored XML.
    void OpenSource(const QString& Name);
    void RunDesignerScript(const QString& ScriptItem);
    bool ReadConversionErrors(const QString& TableName);

    // ---- The application-level steps (uOnlineAppLevel.cpp) ------------------------------------
    // Variables and parameters, pages, widgets as cards and custom data types, each in one
    // transaction of the definition database (cards: of both databases, the definition committed
    // first). Each empties ErrMsg first; the script's failure log is read after the run and any
    // row rolls the step back, naming the failed statements. Cards raise their failure; the
    // others end in ErrMsg, the save log and an error dialog.
    void zir_SaveAppVars();
    void zir_SavePages();
    void zir_MigrateWidgetsToCards();
    void zir_SaveCustomDataType();
    // Creates qv_migration_seq in the application database; a failure is only logged.
    void CreateMigrationSeq();
    // The chart properties of a chart card from its chartjson text; raises when the text is not
    // a JSON object with an object member "attributes".
    static QString ChartJsonToProps(const QString& ChartJson);
    // The typename of every row from the current one on, each a quoted literal, joined by
    // commas; the data set is on its first row afterwards.
    static QString QuotedTypeNames(TClientDataSet& cds);
    // The card query of an application database type ("oracle", "postgre", "ms sql"); raises for
    // any other type.
    static QString CardQuery(const QString& dbType);
    // The create statement of qv_migration_seq by database type; empty for a type without one.
    static QString MigrationSeqStatement(const QString& dbType);

    // The field caption query of the application being converted, by its database type.
    static QString FieldCaptionQuery(const QString& dbType);
    // The structure list query (ncap, name, caption) by database type.
    static QString StructureListQuery(const QString& dbType);

    std::unique_ptr<TStringList> MainQryStrList;
    std::unique_ptr<TStringList> dcRecIds;
    std::unique_ptr<TDesignerSet> set1, set2;
    std::unique_ptr<TDesignerScript> script;
    QString QryTableName;
    double TstructTblId = 0;
    QString sMenuList, sPageId, sMenuPos, sCoreTrans;
    QString fldQry;

private:
    QString& ErrMsg();
    void WriteLine(const QString& line);
    void LogFailure(const QString& routine, const QString& message);
    void Trace(const QString& line) const;
    // Caption lookup of a field of a structure of the application being converted.
    QString FieldLabel(const QString& structName, const QString& fieldName);
    // caption-(name) of a field of the structure being converted, or name-(name).
    QString DisplayLabel(const QString& fieldName) const;
    QString StructureLabel(const QString& name);
    void SaveNormalField(const QString& Name, TFld* fd);
    void SaveGenMapRows(const TXMLNode& genmap, const QString& target);
    // The frame numbered by the whole number after "dc" of a DC name; raises for none.
    TFrm* FrameOfDc(const QString& dcName) const;
    // caption(dcN) of that frame; empty for an empty name.
    QString FrameLabel(const QString& dcName) const;
    // The mntss record of a select field in set 2 (not saved).
    void SaveSelectField(const QString& Name, TFld* fd);
    void SaveSet1();
    // The application-level steps write through the definition application when it is set.
    TQvProvider* AppLevelProvider() const;
    // The qvglo fields of the application as parameter records of qvvar.
    void SaveQvgloParams(const QString& dcname);
    // Runs the collected script as the item; raises naming the statements its log holds.
    void RunAppLevelScript(const QString& Item);
    void ShowAppLevelError();

    TstructInTable& owner;
    TQvProvider* Qvprovider; // the application being converted
    TQvProvider* qvp = nullptr; // the definition application
    std::unique_ptr<TStructDef> sdef;
    std::unique_ptr<TXDS> stxds;
    TXMLNode xnode, inode;
};
