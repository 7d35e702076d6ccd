#pragma once
// The SELECT statements that list a structure's records: the primary table as a1, each frame
// table and source table a listed field needs joined as a2, a3, ... in the join syntax of the
// connected server; the transid filter, extra conditions, the view-filter placeholder, the time
// window, a search on one field and the ordering. Also the substitution of evaluator variables
// into a statement's placeholders, and the condition text of a list of search rows.

#include "uDbKind.h"

#include <QString>

class TEVAL;
class TQvProvider;
class TStringList;
class TStructDef;
struct TFld;

class TFrameSQL {
public:
    // SearchVal is a quoted literal, normally of "%" + value + "%".
    TFrameSQL(TStructDef* structdef, TStringList* ViewFlds, const QString& SearchFld, const QString& SearchVal);
    ~TFrameSQL();
    TFrameSQL(const TFrameSQL&) = delete;
    TFrameSQL& operator=(const TFrameSQL&) = delete;

    QString FrameListSQL();
    QString FrameSQL();
    QString FrameSelectSQL();
    TFld* GetFld(const QString& f) const;
    QString FillCompanyParams(const QString& sql);
    // Each line: conjunction$$field$$operator$$value1$$value2.
    QString GetConditionString(const TStringList& CondDetails);

    QString SearchField;
    QString SearchValue;
    QString SchemaName;
    QString TempSearchVal;
    TFld* fld = nullptr;
    bool ListSQL = false;
    TStringList* ViewFields = nullptr; // not owned
    TStructDef* sdef = nullptr;        // not owned
    QString SearchCondition;
    QString TransCondition;
    bool ForListView = false;
    bool isaws = false;
    QString block;
    TEVAL* Parser = nullptr; // not owned; may be unset
    TQvProvider* Qvp = nullptr;
    QString OrdBy;

private:
    struct TWork;
    // The transid filter when the primary table has that column; the primary table as a1.
    QString TransidFilter() const;
    QString PrimaryFrom(TWork& w) const;
    QString GetSQL(QString select, QString from, QString where, TWork& w, const QString& extraColumn,
                   const QString& tag);
    QString RowCondition(const QString& fieldName, const QString& type, const QString& op, const QString& v1,
                         const QString& v2) const;
    void AddJoinedViewFields(const QString& condition);
    bool KindIs(TDbKind kind) const;
    bool JoinClauseFamily() const;
    QString TimeWindow(const QString& days) const;
    void LogLine(const QString& s) const;
};
