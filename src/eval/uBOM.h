#pragma once
// TBOM: the exploded bills of materials of the application's table bomtree (one row per
// component occurrence of an item's whole tree, in pre-order by orderno, depth in levelno,
// versions by effectivedate, deleted links with rstatus "d").
//
// ExplodeBOM works off the queue table CreateBOM: a new bill is built from the application's
// component query (the "bom" settings, element xbom), a revised one takes its changed and new
// links, and the trees that contain a revised item take its new subtree. Each item's rebuild and
// the delete of its queue rows are one transaction: a failure (a cyclic bill, missing settings,
// a database error) leaves its old tree and its queue row for the next run.
//
// PrepareBOM copies one item's tree (or those of the items an SQL select lists), resolved as of
// a date, into a work table of the caller, marked with the session's connection number.
//
// The evaluator makes one object per explodebom or preparebom call and frees it afterwards.

#include "DateTime.h"
#include "StringList.h"

#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class TDBManager;
class TQvProvider;
class TXDS;

using TOnReplaceTempTable = std::function<QString(const QString& s)>;

class TBOM {
public:
    TBOM();
    ~TBOM();
    TBOM(const TBOM&) = delete;
    TBOM& operator=(const TBOM&) = delete;

    // Processes the whole queue.
    void ExplodeBOM();
    // Fills TableName for the current session with the tree of Itemid, or of each item that the
    // select statement in Itemid lists, as of EffectiveDate.
    void PrepareBOM(const QString& TableName, const QString& Itemid, TDateTime EffectiveDate);

    // Fields in the order of the design.
    std::unique_ptr<TXDS> work;
    TStringList ords;    // order numbers of the inserted rows in pre-order, between two "0"
    TStringList parents; // item ids on the path from the root (cycle check)
    TStringList rords;
    std::vector<std::unique_ptr<TXDS>> QList; // one open component query per level
    TDBManager* dbm = nullptr;                // borrowed
    void* tv = nullptr;
    TOnReplaceTempTable OnReplaceTempTable;
    TQvProvider* qvp = nullptr; // borrowed

private:
    // A named parameter of a statement, its value and type letter.
    struct TP {
        const char* name;
        QString value;
        const char* type = "c";
    };
    struct TXbom;
    TXbom ReadSettings();
    TXDS& Work();
    std::unique_ptr<TXDS> Query(const QString& name);
    static void Bind(TXDS& q, std::initializer_list<TP> params);
    // Runs a statement on the Work dataset.
    void Exec(const QString& sql, std::initializer_list<TP> params = {});
    // A buffered query, open on its first row.
    std::unique_ptr<TXDS> Open(const QString& name, const QString& sql, std::initializer_list<TP> params);
    std::unique_ptr<TXDS> OpenComponents(const QString& S, const QString& parent, int o, const QString& I, int level);
    void Trace(const QString& s) const;

    void NewBOM(const QString& I, const TXbom& x);
    void ReviseBOM(const QString& I, const TXbom& x);
    int RenumberTempRows(const QString& B, int s);
    void ApplyRevision(const QString& P, const QString& I);
    void PrepareItemBOM(const QString& T, const QString& I, TDateTime D);
    void ResolveVersions(const QString& T, const QString& I, TDateTime D);
    void CloseQueries();
};
