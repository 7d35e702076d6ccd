#pragma once
// TIviewOnline: the designer save of an iview converter (TIViewTables in designer mode). Bound to
// the converter's designer-save slots, it turns one iview of the application being converted
// into designer records of the definition application: the header (ad_i), the attributes
// (ad_ia), one record per query (ad_iq), parameter (ad_ip) and column (ad_ic), the subtotals
// (ad_is), one record per hyperlink (ad_ih) and per column with conditional formats (ad_if), the
// scripts (ad_sc), rows of zir_iviewcolsmerge, qvaction and qvtoolbar.
//
// Everything happens in one transaction of the definition database: the deletes of the iview's
// earlier designer rows (each under the statement savepoint of the database layer, so a failing
// one is reported and skipped), the merge rows, and the collected script of every record. Any
// failure rolls the whole iview back, so its earlier designer rows stay. The toolbar migration
// follows the commit.

#include <QString>

#include <memory>

class TDesignerSet;
class TIViewScriptSteps;
class TIViewTables;
class TQvProvider;
class TStringList;
class TXMLNode;

class TIviewOnline {
public:
    // Binds itself to the converter's designer-save slots; the converter outlives this object's use.
    explicit TIviewOnline(TIViewTables& Owner);
    ~TIviewOnline();
    TIviewOnline(const TIviewOnline&) = delete;
    TIviewOnline& operator=(const TIviewOnline&) = delete;

    // The menu placement map (name=value lines); not owned, may be null.
    const TStringList* ItemHeaderList = nullptr;

    // ---- Driver ------------------------------------------------------------------------------
    // The conversion of the converter's iview; never raises: the outcome is the converter's
    // ErrorMsg (empty on success) and ConvErrList.
    void InsertIntoDWBIViewTables();
    // The deletes of the iview's designer rows; a failing one is reported and the next runs.
    void DeleteFromZIRTbl();

    // ---- Record steps (each raises on failure) -----------------------------------------------
    void SaveIview();
    void SaveIviewTrans();
    void SaveSqlTrans();
    void SaveParamTrans();
    void SaveColsTrans();
    void SaveSubTotalsTrans();
    void SaveHypeLinkTrans();
    void SaveColumnCoditionalFormat();
    void SaveColMergeData(const TXMLNode& Column);
    void zir_saveActionData(const QString& Name);
    void zir_saveScript();
    void zir_saveCompData(const QString& Name);
    void zir_MigrateQvToolbar(const QString& Name);
    void CreateQvActionTable();

    // ---- Text builders -----------------------------------------------------------------------
    QString GetSqlEditorText() const;
    void SetParamStrings();
    void SetMenuDetails(const QString& Key);
    QString GetHyperLinkCaption(const QString& SName);

    std::unique_ptr<TStringList> MainQryStrList;
    QString ParamStr, ParamStrWithType, Def_Table_paramsmain;
    QString sMenuList, sMenuPos, sPageCreate;
    QString QryTableName;
    double IviewTblId = 0;

private:
    // The frame of a record step: opens the structure, runs the work, frees, reports and raises.
    template <typename F>
    void RecordStep(const char* step, const char* startText, const char* endText, const char* structure, F&& work);
    void Set(const QString& field, int row, const QString& value);
    void Compute(const QString& field, int row = 1);
    void Save();
    void Trace(const QString& text) const;
    void Log(const QString& routine, const QString& message) const;
    TIViewScriptSteps& Steps();

    TIViewTables& owner;
    TQvProvider* qvpro = nullptr;
    std::unique_ptr<TDesignerSet> set1;
    std::unique_ptr<TIViewScriptSteps> steps;
};

// One iview of the application App converted into designer records of the definition
// application Def; answers the conversion errors as text (empty when it was saved).
QString ConvertIviewOnline(TQvProvider* App, TQvProvider* Def, const TStringList* ItemHeaderList, const QString& Name);
