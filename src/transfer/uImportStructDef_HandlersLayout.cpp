/*
 * Arranges a structure's frames as Frame elements in an XML tree and, separately, builds the text
 * of a source-key constraint. WriteFrameLayout walks the frames in order and, by the kind of
 * layout, gives a visible frame an element of its own or adds it as a page to one made earlier. An
 * element has to come from NewFrameElement before AddPage is used, because that creates the
 * "pages" child that AddPage looks up. The two jobs share no state.
 */
#include "uImportStructDef_Layout.h"

#include "TextUtils.h"
#include "XmlDoc.h"
#include "uDbKind.h"

namespace {

// Only the first number of "tlhw" varies: top 348 gives "348,0,254,1103".
TXMLNode NewFrameElement(const TXMLNode& inode, int n, int top)
{
    TXMLNode e = inode.AddChild(QStringLiteral("Frame") + QString::number(n));
    e.SetAttributes(QStringLiteral("align"), QStringLiteral("top"));
    e.SetAttributes(QStringLiteral("pop"), QStringLiteral("no"));
    e.SetAttributes(QStringLiteral("tlhw"), QString::number(top) + QStringLiteral(",0,254,1103"));
    e.SetAttributes(QStringLiteral("hp"), QStringLiteral("33"));
    e.AddChild(QStringLiteral("pages"));
    return e;
}

void AddPage(const TXMLNode& element, const TFrm& frm)
{
    element.ChildNodes().FindNode(QStringLiteral("pages")).AddChild(QStringLiteral("dc")).SetText(
        QStringLiteral("dc") + QString::number(frm.FrameNo));
}

void SetPaged(const TXMLNode& element)
{
    // The element is still null when no visible frame was found, and then nothing is marked.
    if (!element.IsNull())
        element.AddChild(QStringLiteral("paged")).SetText(QStringLiteral("True"));
}

} // namespace

void WriteFrameLayout(const TXMLNode& inode, const TFrmList& frames, const QString& layout)
{
    const QString kind = LowerCase(layout);
    const bool isDefault = kind == QLatin1String("default");
    const bool tabbed = kind == QLatin1String("tabbed");
    const bool headerTabbed = kind == QLatin1String("header tabbed");
    const bool headerTabbedFooter = kind == QLatin1String("header tabbed footer");
    // An unknown layout name leaves the tree as it was.
    if (!(isDefault || tabbed || headerTabbed || headerTabbedFooter) || inode.IsNull())
        return;

    int skipped = 0; // pop-up frames before the first visible one
    while (skipped < int(frames.size()) && frames[size_t(skipped)]->Popup)
        ++skipped;
    const int last = int(frames.size()) - 1 - skipped;

    int n = 0;
    int top = 0;
    TXMLNode current; // the Frame element made last
    TXMLNode open;    // the open tab element of "header tabbed footer"
    for (int k = skipped; k < int(frames.size()); ++k) {
        const TFrm& frm = *frames[size_t(k)];
        if (frm.Popup)
            continue;
        // Counts visible frames, not elements, so numbers can have gaps. Four visible frames under
        // "header tabbed footer" give Frame1 at 89, Frame2 at 348 holding the second and third,
        // and Frame4 at 607.
        ++n;
        const int i = k - skipped;
        if (isDefault) {
            // Successive tops are 89, 348 and 607, each 259 further down; the literal 348 in the
            // other layouts is the same first step.
            const int t = i == 0 ? 89 : top;
            current = NewFrameElement(inode, n, t);
            AddPage(current, frm);
            top = t + 259;
        } else if (tabbed) {
            if (i == 0)
                current = NewFrameElement(inode, n, 89);
            AddPage(current, frm);
        } else if (headerTabbed) {
            if (i == 0) {
                current = NewFrameElement(inode, n, 89);
                AddPage(current, frm);
                top = 348;
            } else {
                if (i == 1) {
                    current = NewFrameElement(inode, n, top);
                    top += 259;
                }
                AddPage(current, frm);
            }
        } else { // header tabbed footer
            if (i == 0) {
                current = NewFrameElement(inode, n, 89);
                AddPage(current, frm);
                top = 348;
            } else if (i < last) {
                if (open.IsNull()) {
                    open = NewFrameElement(inode, n, top);
                    top += 259;
                }
                AddPage(open, frm);
            } else {
                // With only two frames no tab element was opened, and the footer follows the
                // header directly at 348.
                if (!open.IsNull()) {
                    SetPaged(open);
                    open = TXMLNode();
                }
                current = NewFrameElement(inode, n, top);
                AddPage(current, frm);
                top += 259;
            }
        }
    }
    // Marked after the loop, once the shared element has all its pages.
    if (tabbed || headerTabbed)
        SetPaged(current);
}

// Field "item", transid "ord" and source "fin.items" give "FK_item_ord FOREIGN KEY(item)
// REFERENCES fin.items ( itemsid ) ". The key column is the source table's name without schema,
// followed by "id".
QString SourceKeyConstraint(const QString& DbType, const QString& fname, const QString& transid,
                            const QString& Sourcetable)
{
    const int dot = Sourcetable.indexOf(QLatin1Char('.'));
    const QString stable = dot < 0 ? Sourcetable : Sourcetable.mid(dot + 1);
    const QString name = QStringLiteral("FK_") + fname + QLatin1Char('_') + transid;
    // Access and MS SQL take the names in their brackets.
    const TDbKind kind = DbKindOf(DbType);
    if (kind == TDbKind::Access || kind == TDbKind::MsSql)
        return name + QStringLiteral(" FOREIGN KEY([") + fname + QStringLiteral("]) REFERENCES [") + Sourcetable
               + QStringLiteral("] ( ") + stable + QStringLiteral("id ) ");
    return name + QStringLiteral(" FOREIGN KEY(") + fname + QStringLiteral(") REFERENCES ") + Sourcetable
           + QStringLiteral(" ( ") + stable + QStringLiteral("id ) ");
}
