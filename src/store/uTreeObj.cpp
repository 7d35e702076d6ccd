// Tree tables: node rows and the ancestor links written beside them.
#include "uTreeObj.h"
#include "uStoreDataPrivate.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uXDS.h"

#include <memory>

using namespace storedata;

namespace {

// Keeps a tree in two tables: one row per node, and one link row for each ancestor of a node, so
// that everything below a node can be found without walking level by level. TreeAdd reads the
// parent's links and copies them for the new node; isChildExists and TreeDel then work from those
// rows. Each method takes its table names through Tree and Link, which check them as identifiers
// before they are joined into SQL text. Reads go through this helper, which binds the values by
// position as text, so their order must follow the order of the markers.
std::unique_ptr<TXDS> Query(TDBManager* dbm, const QString& sql, const QStringList& values)
{
    std::unique_ptr<TXDS> q(dbm->GetXDS(nullptr));
    q->SetBuffered(true);
    q->CDS->SetCommandText(sql);
    for (int i = 0; i < values.size(); ++i)
        q->AssignParam(i, values[i], QStringLiteral("c"));
    q->open();
    return q;
}

} // namespace

QString TTreeObj::Tree() const
{
    if (!DBM)
        throw EQvError(QStringLiteral("The tree needs a database session"));
    CheckName(TreeTable, "table");
    return TreeTable;
}

QString TTreeObj::Link() const
{
    // With TreeTable "atree" and no TreeLink set, the link table is "atreelink". The check covers
    // the derived name as well as a given one.
    const QString link = TreeLink.isEmpty() ? TreeTable + QStringLiteral("link") : TreeLink;
    CheckName(link, "table");
    return link;
}

bool TTreeObj::duplicate(const QString& name, double parent)
{
    // The name is lowered here and the column in the SQL, so both sides compare alike.
    const auto q = Query(DBM,
                         QStringLiteral("select name from ") + Tree() + QStringLiteral(" where ") + DBM->gf->SQLLower
                             + QStringLiteral("(name)=:n and parent=:p"),
                         {LowerCase(name), NumText(parent)});
    return q->CDS->RecordCount() > 0;
}

void TTreeObj::TreeAdd(const QString& name, const QString& kind, const QString& transid, const QString& ptable,
                       const QString& pfield, double parent, double nodeid, double recordid)
{
    const QString tree = Tree(), link = Link();
    // A node with parent 0 is a root: it gets level 1 and no link rows.
    int level = 1;
    QList<double> ancestors;
    if (parent != 0) {
        const auto p = Query(DBM, QStringLiteral("select treelevel from ") + tree + QStringLiteral(" where ") + tree
                                      + QStringLiteral("id=") + NumText(parent), {});
        if (p->CDS->RecordCount() == 0)
            throw EDatabaseError(QStringLiteral("Parent node ") + NumText(parent) + QStringLiteral(" does not exist"));
        p->CDS->First();
        // One below the parent: a parent at level 2 gives 3. A parent level that is not a number
        // counts as 1.
        level = StrToIntDef(Trim(p->CDS->Fields(0)->AsString()), 1) + 1;
        ancestors << parent;
        const auto a = Query(DBM, QStringLiteral("select parentid from ") + link + QStringLiteral(" where childid=")
                                      + NumText(parent), {});
        for (a->CDS->First(); !a->CDS->Eof(); a->CDS->Next())
            ancestors << a->CDS->Fields(0)->AsFloat();
    }
    std::unique_ptr<TXDS> w(DBM->GetXDS(nullptr));
    w->Append(tree);
    w->Submit(tree + QStringLiteral("id"), NumText(nodeid), QStringLiteral("n"));
    const QString c = QStringLiteral("c");
    w->Submit(QStringLiteral("name"), name, c);
    w->Submit(QStringLiteral("transid"), transid, c);
    w->Submit(QStringLiteral("treelevel"), IntToStr(level), c);
    w->Submit(QStringLiteral("parent"), NumText(parent), c);
    w->Submit(QStringLiteral("gori"), kind, c);
    w->Submit(QStringLiteral("ptable"), ptable, c);
    w->Submit(QStringLiteral("pfield"), pfield, c);
    w->Submit(QStringLiteral("recordid"), NumText(recordid), c);
    w->Post();
    // If node 9 goes under 5, and 5 has links to 3 and 1, the rows written are 9-5, 9-3 and 9-1.
    for (double id : ancestors) {
        w->Append(link);
        w->Submit(QStringLiteral("childid"), NumText(nodeid), QStringLiteral("n"));
        w->Submit(QStringLiteral("parentid"), NumText(id), QStringLiteral("n"));
        w->Post();
    }
}

double TTreeObj::NodeOfRecord(double recordid)
{
    const QString tree = Tree();
    const auto q = Query(DBM, QStringLiteral("select ") + tree + QStringLiteral("id from ") + tree
                                  + QStringLiteral(" where recordid=:r"),
                         {NumText(recordid)});
    if (q->CDS->RecordCount() == 0)
        return 0;
    q->CDS->First();
    return q->CDS->Fields(0)->AsFloat();
}

bool TTreeObj::isChildExists(double nodeid, double recordid)
{
    Q_UNUSED(recordid);
    // Links name ancestors at any depth, but a deeper descendant implies a direct child, so one
    // query answers.
    const auto q = Query(DBM, QStringLiteral("select childid from ") + Link() + QStringLiteral(" where parentid=")
                                  + NumText(nodeid), {});
    return q->CDS->RecordCount() > 0;
}

void TTreeObj::TreeDel(double nodeid, double parent, double recordid)
{
    Q_UNUSED(parent);
    const QString tree = Tree(), link = Link();
    std::unique_ptr<TXDS> w(DBM->GetXDS(nullptr));
    // Removes the rows where the node is the child; rows naming it as ancestor belong to its
    // descendants and stay.
    w->DeleteRecord(link, QStringLiteral("childid=") + NumText(nodeid));
    // The node row must match both ids, so a node that holds another record is not deleted.
    w->DeleteRecord(tree, tree + QStringLiteral("id=") + NumText(nodeid) + QStringLiteral(" and recordid=:r"),
                    {{QStringLiteral("r"), NumText(recordid)}});
}
