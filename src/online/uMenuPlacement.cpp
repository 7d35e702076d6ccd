// The menu placement map, built from the page rows in their order.
#include "uMenuPlacement.h"

#include "ClientDataSet.h"
#include "StringList.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uQvProvider.h"
#include "uXDS.h"

#include <memory>
#include <vector>

namespace {

// Only the parent, last-child and caption relations of the page tree matter.
struct TMenuNode {
    QString caption, name, pagetype;
    // Index into the node vector of the child read last, -1 while the page has no child.
    int lastChild = -1;
};

const QString kSeparator = QStringLiteral("\\\\");

} // namespace

void AddDefHeader(TStringList& DefHeaderList, const QString& PageName, const QString& Key)
{
    const QString head = PageName.left(6);
    if (head != QLatin1String("PageTs") && head != QLatin1String("PageIv"))
        return;
    if (DefHeaderList.IndexOf(Key) < 0)
        DefHeaderList.Add(Key);
}

void LoadMenuDetails(TQvProvider* qvp, TStringList& ItemHeaderList, TStringList& DefHeaderList)
{
    std::unique_ptr<TXDS> q(qvp->dbm->GetXDS(nullptr));
    q->SetBuffered(true);
    // In SQL a null pagetype does not pass the <> test, hence the separate null check. The rows
    // must come with a parent ahead of its children, because a path is built from rows already
    // read.
    q->CDS->SetCommandText(QStringLiteral("select name, caption, type, visible, parent, levelno, pagetype, ordno from qvpages "
                                          "where (pagetype <> 'web' or pagetype is null) order by ordno"));
    q->open();
    TClientDataSet& cds = *q->CDS;
    std::vector<TMenuNode> nodes;
    std::vector<int> levels; // per level, the node added last at that level
    for (cds.First(); !cds.Eof(); cds.Next()) {
        TMenuNode node;
        node.caption = cds.FieldByName(QStringLiteral("caption"))->AsString();
        // Empty level text converts to 0, which places the page at the top level.
        const int levelno = qRound(cds.FieldByName(QStringLiteral("levelno"))->AsString().trimmed().toDouble());
        node.name = cds.FieldByName(QStringLiteral("name"))->AsString();
        const QString type = cds.FieldByName(QStringLiteral("type"))->AsString();
        node.pagetype = cds.FieldByName(QStringLiteral("pagetype"))->AsString();
        const int L = levelno - 1;
        // Pages of type p with a blank pagetype share the key "stem", so together they add at most
        // one line.
        if (LowerCase(type) == QLatin1String("p") && node.pagetype.trimmed().isEmpty())
            node.pagetype = QStringLiteral("stem");
        const int self = int(nodes.size());
        int previous = -1;
        if (L < 0 || L >= int(levels.size())) {
            AddDefHeader(DefHeaderList, node.name, node.pagetype);
        } else {
            // This reference is finished with before push_back, which may move the nodes; for the
            // same reason nodes refer to each other by index.
            TMenuNode& parent = nodes[size_t(levels[size_t(L)])];
            previous = parent.lastChild;
            parent.lastChild = self;
        }
        nodes.push_back(node);
        if (!node.pagetype.isEmpty()) {
            QString path;
            if (L < int(levels.size()))
                for (int i = 0; i <= L; ++i)
                    path += kSeparator + nodes[size_t(levels[size_t(i)])].caption;
            if (previous >= 0) {
                const TMenuNode& prev = nodes[size_t(previous)];
                const QString own = path + kSeparator + node.caption;
                const int k = prev.pagetype.isEmpty() ? -1 : ItemHeaderList.IndexOfName(prev.pagetype);
                // A following sibling gives the earlier page an exact position. Under "Sales", a
                // page PageTs1 with pagetype k1 followed by "Invoices" gets
                // k1=PageTs1~~\\Sales\\Invoices~~I. A key already final keeps its line.
                if (k >= 0 && DefHeaderList.IndexOf(prev.pagetype) < 0) {
                    AddDefHeader(DefHeaderList, prev.name, prev.pagetype);
                    ItemHeaderList.SetStrings(k, prev.pagetype + QLatin1Char('=') + prev.name + QStringLiteral("~~") + own
                                                     + QStringLiteral("~~I"));
                }
            }
            if (ItemHeaderList.IndexOfName(node.pagetype) < 0)
                ItemHeaderList.Add(node.pagetype + QLatin1Char('=') + node.name + QStringLiteral("~~") + path
                                   + QStringLiteral("~~A"));
        }
        if (levelno < 0)
            continue;
        // A level past the end adds one slot, whatever its number: with two levels known, a page
        // at level 5 is stored at index 2.
        if (levelno >= int(levels.size()))
            levels.push_back(self);
        else
            levels[size_t(levelno)] = self;
    }
    q->close();
}
