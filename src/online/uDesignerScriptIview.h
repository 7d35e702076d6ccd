#pragma once
// The iview owner's script records (ad_sc), toolbar buttons (qvtoolbar) and actions (qvaction)
// of going online. Like the structure owner's steps they only collect statements into the
// iview's script; unlike them each step raises its failure, which the iview conversion driver
// handles. Set 1 of this object is the iview owner's designer set for the script records.

#include <QString>

#include <memory>

class TDesignerSet;
class TIViewTables;
class TStringList;

class TIViewScriptSteps {
public:
    // Owner gives enode, iname and the definition application's provider; Script is the
    // iview's collected statements.
    TIViewScriptSteps(TIViewTables& Owner, TStringList& Script);
    ~TIViewScriptSteps();
    TIViewScriptSteps(const TIViewScriptSteps&) = delete;
    TIViewScriptSteps& operator=(const TIViewScriptSteps&) = delete;

    void zir_saveScript();
    void zir_saveCompData(const QString& Name);
    void zir_saveActionData(const QString& Name);
    void CreateQvActionTable();
    void zir_MigrateQvToolbar(const QString& Name);

    // Record id of the iview's header record (ad_i).
    double IviewTblId = 0;

private:
    void Trace(const QString& line) const;
    void Log(const QString& routine, const QString& message) const;

    TIViewTables& owner;
    TStringList& script;
    std::unique_ptr<TDesignerSet> set1;
};
