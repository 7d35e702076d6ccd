#pragma once
// TTreeObj: the node rows of a tree table and its ancestor links. The tree table (TreeTable, named
// T + "tree" by the structures that keep one) holds one row per node: its id column TreeTable +
// "id" and the columns name, transid, transdesc, treeorder, treelevel, transidname, parent, gori,
// ptable, pfield and recordid. The link table (TreeLink, by default TreeTable + "link") holds one
// row per ancestor of a node: childid (the node) and parentid (the ancestor). Names are checked
// identifiers; values are bound. The object works in the caller's transaction.

#include <QString>

class TDBManager;
class TQvProvider;

class TTreeObj {
public:
    TTreeObj() = default;

    TDBManager* DBM = nullptr;  // not owned
    TQvProvider* qvp = nullptr; // not owned
    QString TreeTable, TreeLink;

    // A node of that name (case ignored) exists under that parent.
    bool duplicate(const QString& name, double parent);
    // Inserts the node with a link row for its parent and for each of the parent's ancestors.
    void TreeAdd(const QString& name, const QString& kind, const QString& transid, const QString& ptable,
                 const QString& pfield, double parent, double nodeid, double recordid);
    // The node of a saved record (node ids are drawn apart from record ids); 0 when it has none.
    double NodeOfRecord(double recordid);
    // A node has the given node as its parent.
    bool isChildExists(double nodeid, double recordid);
    // Deletes the record's node and its link rows.
    void TreeDel(double nodeid, double parent, double recordid);

private:
    QString Tree() const;
    QString Link() const;
};
