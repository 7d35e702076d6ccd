#pragma once
// Generated maps ("genmap" nodes of a structure): posting a saved source transaction into the
// documents of target structures. TProvideLink posts through target transaction stores
// (StoreChildTrans, LoadChildTrans, DeleteTrans, CancelTrans) inside the caller's database
// transaction; TRapidProvideLink posts through the targets' rapid row store and collects the
// statements in the source structure's QueryStrList for the bulk caller to run.
//
// A genmap node: a1 name, a3 target structure, a4 source frame ("dcN" or N), a5 control field,
// a6 "True" when active, a7 the source field holding the target's schema, a8 the map lines (one
// child element per target field, its text the source: a field name with type="field", else a
// constant or one of the words primaryrecordid, sourcerecordid and parentrecordid; srow and
// trow pin a source or target row), a17/a18 post on approval / rejection.

#include "XmlDoc.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TMDMap;
class TStoreData;
class TStructDef;
class TDBManager;
class TQvProvider;

enum TImpProcessMode { pmOnlyValidData, pmStopOnError, pmProcessWithError };

// The failed-records writer of the rapid post: target structure, field value, error, record id,
// map name, source structure, parent record id.
using TUpdateIntoQvFailedRecords = std::function<void(const QString& transname, const QString& pfieldVal,
                                                      const QString& Status, double RecID, const QString& MapName,
                                                      const QString& ParentTransid, double ParentRecid)>;
// The data-entry engine's validation of a target before it is posted: empty when valid, else the
// error. Unset, targets are not validated.
using TGenMapValidate = std::function<QString(TStructDef* target, TStoreData* store)>;
// Loads a target structure by name; unset, it is read from the definition store.
using TLoadTargetStruct = std::function<std::unique_ptr<TStructDef>(TQvProvider* provider, const QString& transid)>;

// One genmap target.
struct TStoreDataRec {
    TStoreDataRec();
    ~TStoreDataRec();
    std::unique_ptr<TStoreData> StoreData;
    std::unique_ptr<TStructDef> Struct;
    int SourceFrame = 1;
    QString MapName, SourceTransId, TargetTransId, ControlFieldName, CompanyFieldName, SubTypeField, SourceMapName;
    QStringList MaxRowList, Expr;
    bool Posted = false, PostOnApprove = false, PostOnReject = false;
    QChar UpdatePosted = QLatin1Char('F');
    TXMLNode node;
};

// What both posters share: the active genmaps of the source structure and the values each map
// line gives a target.
class TGenMapLinks {
public:
    // loader reads the target structures (unset: from the definition store).
    TGenMapLinks(TStructDef* source, TLoadTargetStruct loader);
    virtual ~TGenMapLinks();
    TGenMapLinks(const TGenMapLinks&) = delete;
    TGenMapLinks& operator=(const TGenMapLinks&) = delete;

    std::vector<std::unique_ptr<TStoreDataRec>> StoreDataList;
    TStoreData* ParentStoreData = nullptr; // the saved source; not owned
    QStringList SelectedList;              // map names to post; empty: all
    QStringList ExcludeMapIds;             // map names never posted
    QString WorkFlow;                      // "approve", "reject" or empty
    bool Modify = false;
    TGenMapValidate Validate;
    TLoadTargetStruct LoadTargetStruct;

protected:
    // Reads the genmap nodes (called by the constructors of the posters, after they are set up).
    void LoadMaps();
    bool Selected(const TStoreDataRec& rec) const;
    // Calls put(target field, target row, value, id) for every map line and source row.
    void ForEachValue(TStoreDataRec& rec,
                      const std::function<void(const QString& field, int row, const QString& value, double id)>& put);
    // The target's schema for the current source: the value of the source field named by a7,
    // else (no such field, or it is empty) the target structure's own schema; checked.
    QString TargetSchema(const TStoreDataRec& rec);
    // Calls post(source row, source id) for every document the map makes of the source: one per
    // row of a grid source frame, else one; with control set, only rows whose control field
    // holds "T".
    void ForEachDocument(const TStoreDataRec& rec, double RecordId, bool control,
                         const std::function<void(int row, double sourceId)>& post);
    TStructDef* Source = nullptr;
};

class TProvideLink : public TGenMapLinks {
public:
    explicit TProvideLink(TStructDef* source, TLoadTargetStruct loader = {});
    ~TProvideLink() override;

    // Posts the saved source record into every selected target; raises on failure.
    bool SaveLinkTrans(double RecordId);
    // Deletes (with CancelTrans set: cancels) what the genmaps posted from the source record.
    bool DeleteLinkTrans(double RecordId);
    // After the caller committed: the targets' EndSave.
    void EndSave();
    // The repost job: posts again (or removes) what the genmaps named in GenMapsForRepost (all
    // when empty) made of the loaded record.
    bool SaveLinkTransForRepost(double ParentTableId);
    bool DeleteLinkTransForRepost(double ParentTableId);
    QStringList GenMapsForRepost;
    bool PostChildGenMaps = false;

    bool CancelTrans = false;
    QString CancelRemarks;
    // The data-entry form's hooks around the posting of one target document: BeforeEventProc
    // gets the target's store (the form works on a validator of that target meanwhile),
    // AfterEventProc goes back; SqlPost serves the evaluator's sqlpost for a target's script.
    std::function<void(TStoreData& target)> BeforeEventProc;
    std::function<void()> AfterEventProc;
    std::function<QString(const QString& SQLText, const QString& Target, const QString& GroupField,
                          const QString& PrimaryField, const QString& SQLName)>
        SqlPost;
    // "," + the form's lower-cased "showsubform" variable + ",".
    QString ShowSubForm;
    // The form's master-detail maps, which hold the targets' maps too; every target store made
    // gets it, so a posted document updates its masters and a removed one takes its share back.
    // Not owned, may be unset.
    TMDMap* MDMap = nullptr;

private:
    // The target store of a map, made on first use.
    TStoreData& TargetStore(TStoreDataRec& rec);
};

class TRapidProvideLink : public TGenMapLinks {
public:
    explicit TRapidProvideLink(TStructDef* source, TLoadTargetStruct loader = {});
    ~TRapidProvideLink() override;

    // Posts the source (ParentStoreData's values) through every genmap on the rapid path: the
    // targets' statements join the source structure's QueryStrList. A target that fails
    // validation sets ValidationFailed, is reported, and unless the mode is process-with-error
    // raises "Validation error in genMap".
    void SaveLinkTrans(double ParentTableId);

    bool ValidationFailed = false;
    TImpProcessMode ImpProcessMode = pmProcessWithError;
    QString pFieldValue;
    bool bStoreDataAsCSVFile = false;
    TUpdateIntoQvFailedRecords UpdateIntoQvFailedRecords;
    // The master-detail maps of the targets in bulk mode; not owned, may be unset.
    TMDMap* MDMap = nullptr;
};
