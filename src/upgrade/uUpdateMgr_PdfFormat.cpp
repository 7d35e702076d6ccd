// The PDF format step: every format of the first layout gets its band controls ordered by their
// top and the controls inside a box parented to it, after a copy of the whole table is made.

#include "uUpdateMgr.h"

#include "DateTime.h"
#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "XmlDoc.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"

#include <utility>
#include <vector>

namespace {

using TAttrs = std::vector<std::pair<QString, QString>>;

// The attributes a moved control keeps: the common group, then the groups its type selects.
TAttrs GroupAttributes(const TXMLNode& e)
{
    // Only the attributes named in these five lists survive a swap in OrderControls, so a new
    // attribute has to be listed here. "parent" is in none of them.
    static const char* const common[] = {"name", "type", "top", "left", "width", "height"};
    static const char* const text[] = {"fontcolor", "fontsize", "bold",   "italic",    "constant",
                                       "field",     "al",       "border", "linecolor", "applycomma"};
    static const char* const grid[] = {"fontcolor", "fontsize",   "rows",     "cols",      "colwidths",
                                       "coltypes",  "colnames",   "datasource", "rowheight", "startrow",
                                       "heading",   "titlecolor", "linecolor", "showg",     "trcount"};
    static const char* const box[] = {"linecolor", "linestyle"};
    static const char* const image[] = {"field", "constant"};
    TAttrs out;
    // A generic lambda, so each array arrives by reference with its own length. The HasAttribute
    // test keeps an absent attribute absent instead of writing it back as an empty one.
    auto take = [&](const auto& names) {
        for (const char* n : names)
            if (e.HasAttribute(QLatin1String(n)))
                out.emplace_back(QLatin1String(n), e.Attributes(QLatin1String(n)));
    };
    take(common);
    // Lower-cased first, so "TextBox" and "textbox" select the same group. A type that matches no
    // branch keeps the common group alone.
    const QString type = LowerCase(e.Attributes(QStringLiteral("type")));
    if (type == QLatin1String("textbox") || type == QLatin1String("memo"))
        take(text);
    else if (type == QLatin1String("grid"))
        take(grid);
    else if (type == QLatin1String("box"))
        take(box);
    else if (type == QLatin1String("image"))
        take(image);
    return out;
}

std::vector<TXMLNode> Controls(const TXMLNode& band)
{
    // A separate list, so callers can add and remove children of the band while they walk it. Text
    // and comment nodes are left out, so positions here can differ from those in ChildNodes.
    std::vector<TXMLNode> out;
    for (const TXMLNode& c : band.ChildNodes())
        if (c.NodeType() == ntElement)
            out.push_back(c);
    return out;
}

// A new control in place of `old` (before it, which is then removed) named `name` with `attrs`.
TXMLNode Replace(const TXMLNode& band, const TXMLNode& old, const QString& name, const TAttrs& attrs)
{
    // The index is read while `old` is still a child. Inserting there pushes `old` one place on,
    // and removing it afterwards leaves the new node exactly where it stood.
    const TXMLNode made = band.AddChild(name, band.ChildNodes().IndexOf(old));
    for (const auto& [n, v] : attrs)
        made.SetAttributes(n, v);
    band.ChildNodes().Remove(old);
    return made;
}

// A bubble sort by top; both controls of a swap are made again from their attribute groups.
void OrderControls(const TXMLNode& band)
{
    // This list is kept in step with the document: every swap stores the two new nodes back, since
    // later comparisons must not read nodes already removed from the band.
    std::vector<TXMLNode> kids = Controls(band);
    const int n = int(kids.size());
    // Tops 30, 10, 20 become 10, 30, 20 and then 10, 20, 30 within the first pass. The remaining
    // passes find nothing to swap and leave the nodes alone.
    for (int pass = 0; pass < n; ++pass)
        for (int j = 0; j + 1 < n; ++j) {
            // Strictly less, so controls with equal tops keep their order and are not rebuilt. A
            // control that takes part in no swap keeps all its attributes.
            if (!(StrToInt(kids[size_t(j + 1)].Attributes(QStringLiteral("top")))
                  < StrToInt(kids[size_t(j)].Attributes(QStringLiteral("top")))))
                continue;
            const TXMLNode a = kids[size_t(j)], b = kids[size_t(j + 1)];
            const QString aName = a.NodeName(), bName = b.NodeName();
            // Names and attributes of both nodes are read before the first Replace, which takes
            // `a` out of the band.
            const TAttrs aAttrs = GroupAttributes(a), bAttrs = GroupAttributes(b);
            kids[size_t(j)] = Replace(band, a, bName, bAttrs);
            kids[size_t(j + 1)] = Replace(band, b, aName, aAttrs);
        }
}

void ParentControls(const TXMLNode& band)
{
    const std::vector<TXMLNode> kids = Controls(band);
    for (size_t i = 0; i < kids.size(); ++i) {
        // With left 10, top 20, width 100 and height 50 the box spans 10 to 110 and 20 to 70. A
        // control at 15, 25 gets it as parent, one at left 10 does not, because the edges are
        // excluded. Only the top left corner counts, so a control may reach beyond the box.
        const TXMLNode bx = kids[i];
        if (bx.Attributes(QStringLiteral("type")) != QLatin1String("box"))
            continue;
        const int l = StrToInt(bx.Attributes(QStringLiteral("left")));
        const int t = StrToInt(bx.Attributes(QStringLiteral("top")));
        const int r = l + StrToInt(bx.Attributes(QStringLiteral("width")));
        const int b = t + StrToInt(bx.Attributes(QStringLiteral("height")));
        // Looking only at later controls is enough once the band is ordered: a control inside must
        // have a greater top than the box, so it comes after it. If two boxes enclose a control,
        // the later one overwrites the parent set by the earlier.
        for (size_t k = i + 1; k < kids.size(); ++k) {
            const int left = StrToInt(kids[k].Attributes(QStringLiteral("left")));
            const int top = StrToInt(kids[k].Attributes(QStringLiteral("top")));
            if (l < left && left < r && t < top && top < b)
                kids[k].SetAttributes(QStringLiteral("parent"), bx.NodeName());
        }
    }
}

void ConvertBand(const TXMLNode& band)
{
    // The order of the two calls matters. ParentControls relies on the sorted tops, and a "parent"
    // written before the sort would be lost on any control that is swapped.
    OrderControls(band);
    ParentControls(band);
}

// The letters and digits of a shown date or time: whatever marks the display writes between the
// fields ("29.12.2026", "2026-12-29", "9:53:07 nachm.") never reach the table's name, which must
// stay a plain identifier on every server.
QString NameCharacters(const QString& shown)
{
    QString out;
    // Plain ASCII ranges, so accented letters are dropped along with dots, colons and spaces:
    // "9:53:07 nachm." gives "95307nachm".
    for (const QChar c : shown)
        if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
            out += c;
    return out;
}

} // namespace

QString TupdateMgr::PdfBackupName(double now)
{
    // Cut to four after the marks are gone, so "29.12.2026" gives "2912" and "2026-12-29" gives
    // "2026". With the time above, the first makes "pdfprops2912_95307nachm".
    const QString date = NameCharacters(DateToStr(now)).left(4);
    const QString time = NameCharacters(TimeToStr(now));
    return QStringLiteral("pdfprops") + date + u'_' + time;
}

void TupdateMgr::UpdatePdfFormat()
{
    Trace(QStringLiteral("updating PDFProps"));
    const QString key = DbKey();
    try {
        const QString backup = PdfBackupName(Now());
        // The copy comes before any format is touched. If it raises an EQvError, control goes to
        // the handler below and no format is converted.
        ExecStatement(DbKindOf(key) == TDbKind::MsSql
                          ? QStringLiteral("select *  into ") + backup + QStringLiteral(" from pdfprops ")
                          : QStringLiteral("create table ") + backup + QStringLiteral(" as select * from pdfprops"));
        const QString lower = qvp->dbm->gf->SQLLower;
        for (const QStringList& row : ReadRows(QStringLiteral("select name,transid from pdfprops where blobno=1"))) {
            const QString name = row.value(0), transid = row.value(1);
            const IXMLDocument doc = PageDefinition(QStringLiteral("pdfprops"), name);
            const TXMLNode root = doc->DocumentElement();
            // A format with any value in this attribute is passed over, which lets the step run
            // again without converting a format twice.
            if (!root.Attributes(QStringLiteral("format")).isEmpty())
                continue;
            for (const char* band : {"reportheader", "reportfooter"})
                if (const TXMLNode b = root.ChildNodes().FindNode(QLatin1String(band)); !b.IsNull())
                    ConvertBand(b);
            if (const TXMLNode page = root.ChildNodes().FindNode(QStringLiteral("page")); !page.IsNull()) {
                for (const char* band : {"pageheader", "pagefooter"})
                    if (const TXMLNode b = page.ChildNodes().FindNode(QLatin1String(band)); !b.IsNull())
                        ConvertBand(b);
                // Each element under "controls" is treated as a band of its own, so tops and boxes
                // are compared only within one panel.
                if (const TXMLNode controls = page.ChildNodes().FindNode(QStringLiteral("controls")); !controls.IsNull())
                    for (const TXMLNode& panel : Controls(controls))
                        ConvertBand(panel);
            }
            // Set on the document before it is handed on, so the converted layout and its mark are
            // stored together.
            root.SetAttributes(QStringLiteral("format"), QStringLiteral("new"));
            Trace(QStringLiteral("Update PDF -     ") + name);
            if (StatementSink)
                StatementSink(QStringLiteral("pdfprops ") + name + QStringLiteral(" <- ") + root.XML());
            else
                qvp->SetStructure(QStringLiteral("pdfprops"), name, name, doc, false);
            // Puts back the transid read with the row, after the structure is written. The
            // condition names no blobno, so it reaches all rows of that name, and both sides are
            // lower-cased so that case does not matter.
            ExecBound(QStringLiteral("update pdfprops set transid = :p1 where ") + lower + QStringLiteral("(name)=:p2"),
                      {{transid}, {LowerCase(name)}});
        }
    } catch (const EQvError& e) {
        // The try encloses the whole loop, so a non-fatal error is traced and ends the step,
        // leaving the remaining formats as they are. Those already stored carry the mark and are
        // skipped on a later run.
        if (IsFatal(e))
            throw;
        Trace(e.Message());
    }
}
