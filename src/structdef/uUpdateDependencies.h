#pragma once
// TUDependencies: the rebuild, over every structure of an application, of the relation rows
// "ex" (expression), "vx" (validate expression), "sp" (select-SQL parameter) and "fl" (fill
// link) in qvrelations, together with the "s", "e" and "f" lists of the fields' a58 and the
// parameter attributes of the SQL elements; each structure is stored again afterwards. The
// schema upgrade runs it. One walk per structure: a field becomes a variable when the walk
// reaches it, so expressions see only the fields before them.
//
// Nothing here opens a transaction: the caller's decides. A structure that fails is logged and
// not stored, and the next one follows.

#include "XmlDoc.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <memory>

class TMarvexEVAL;
class TQvProvider;
class TXDS;

class TUDependencies {
public:
    TUDependencies();
    ~TUDependencies();
    TUDependencies(const TUDependencies&) = delete;
    TUDependencies& operator=(const TUDependencies&) = delete;

    // Rebuilds every structure the store lists for the signed-in user; nothing without
    // Qvprovider. Never raises for a failing structure.
    void UpdateDependencies();

    TQvProvider* Qvprovider = nullptr; // set by the caller; not owned

private:
    void RebuildStructure(const QString& N);
    void DeleteRelationData(const QString& name, bool withSp);
    void CreateRelation(const QString& mstruct, const QString& dstruct, const QString& mfield, const QString& dfield,
                        const QString& rtype);
    void RegisterField(const TXMLNode& field);
    void SelectSqlStep(const TXMLNode& field, const QString& N, TXDS& ds);
    void ExpressionStep(const TXMLNode& field, int position, const QString& R);
    void ExpressionRows(const QString& expression, const QString& F, int position, const QString& R,
                        const QString& rtype, bool annotate);
    void FillLinkStep(const TXMLNode& field, const QString& R);
    void FillGridStep(const TXMLNode& fillgrid);
    // The last child of the root whose name equals name ignoring case; null when none.
    TXMLNode FindElement(const QString& name) const;
    // Appends entry to the kind list ("s", "e" or "f") of element's a58 ("s" only once).
    static void AddToKind(const TXMLNode& element, const QString& kind, const QString& entry, bool once);

    QString ParamList;
    QString sparamtype;
    std::unique_ptr<TMarvexEVAL> ExpParser;
    // The structure being rebuilt: its children by lower-cased name (the last of a name), and
    // the first field child of each lower-cased name with its position among the children.
    QHash<QString, TXMLNode> FElements;
    QHash<QString, int> FFieldPositions;
    // Names whose rows this run has deleted, so a later structure writing under the same name
    // does not delete what an earlier one wrote.
    QSet<QString> FCleared;
};
