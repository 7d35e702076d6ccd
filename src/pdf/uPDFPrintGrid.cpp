// The grid control of PDF print forms: its place in the page flow (chunks continued on further
// pages, side-by-side grids, followers moved), its drawing as a grid panel and the printing of
// its rows.

#include "uPDFPrint.h"

#include "Errors.h"
#include "Format.h"
#include "uDBManager.h"
#include "uDisplayTypes.h"
#include "uGeneralFunctions.h"
#include "uPDFPrintInternal.h"
#include "uStoreData.h"

using namespace pdfprint;

namespace pdfprint {
bool StrToBoolText(const QString& s);
QColor PdfColor(const QString& s);
} // namespace pdfprint

namespace {

// Attribute values are text, so callers convert numbers and compare flags themselves.
QString A(const TXMLNode& n, const QString& name)
{
    return n.Attributes(name);
}

// The type is compared without regard to case. LayoutGrid uses this to tell which neighbours can
// stand side by side with a grid.
bool IsGridOrMemo(const TXMLNode& n)
{
    const QString t = n.Attributes(QStringLiteral("type")).toLower();
    return t == QLatin1String("grid") || t == QLatin1String("memo");
}

// showhg / showvg, falling back to showg when absent.
QString LineSetting(const TXMLNode& n, const QString& name)
{
    // Only a missing attribute falls back to showg. One that is present but empty wins and comes
    // back empty, which RenderGrid then treats as "not true" and draws in white.
    return n.HasAttribute(name) ? n.Attributes(name) : n.Attributes(QStringLiteral("showg"));
}

const QString kWhite = QStringLiteral("#ffffff");
// Kept as text because bcolor and bbcolor hold colour names, which PrintGridRow turns into a
// QColor just before use.
const QString kBlack = QStringLiteral("#000000");

} // namespace

// Finds the cells RenderGrid stored for a panel, comparing panel addresses. FGrids keeps
// ownership; the result is null for a panel RenderGrid did not register, and the print callbacks
// test for that.
TPDFPrint::TGridInfo* TPDFPrint::GridOf(TPRGridPanel* panel) const
{
    for (const auto& g : FGrids)
        if (g->panel == panel)
            return g.get();
    return nullptr;
}

// ---- Layout ---------------------------------------------------------------------------------

bool TPDFPrint::LayoutGrid(const std::vector<TXMLNode>& ctrls, size_t i, const TXMLNode& cc, int& y,
                           const std::vector<int>& preTops)
{
    // c is the control in the caller's list and cc its twin in a copied page element, whose parent
    // receives the continuation chunks. The top, height and row values are read here, before the
    // steps below overwrite those attributes; the shift at the end needs the old height.
    const TXMLNode& c = ctrls[i];
    const TXMLNode copy = cc.ParentNode();
    const int gtop = preTops[i];
    const int gheight = IntAttr(c, QStringLiteral("height"));
    const int trcount = StrToInt(A(c, QStringLiteral("trcount")));
    const int rh = StrToInt(A(c, QStringLiteral("rowheight")));
    // Both elements must get the same value, since the loop below works on cc while later controls
    // look at c through ctrls.
    auto both = [&](const QString& a, const QString& v) {
        c.SetAttributes(a, v);
        cc.SetAttributes(a, v);
    };
    // 1. The followers move unless a grid or memo stands beside this one.
    const bool last = i + 1 >= ctrls.size();
    // Taken before any follower moves. It gives the original distance between this grid and the
    // next control, which the hidden-grid case in the last step needs.
    const int nextTop = last ? 0 : StrToInt(A(ctrls[i + 1], QStringLiteral("top")));
    const bool shift = !(last || (IsGridOrMemo(ctrls[i + 1]) && nextTop == y));
    // 2. Beside the previous grid or memo.
    if (ctrls.size() > 1 && i > 0 && IsGridOrMemo(ctrls[i - 1])
        && StrToInt(A(ctrls[i - 1], QStringLiteral("top"))) == y)
        both(QStringLiteral("paralelto"), A(ctrls[i - 1], QStringLiteral("name")));
    // 3.
    if (A(c, QStringLiteral("rows")).isEmpty())
        both(QStringLiteral("rows"), QStringLiteral("1"));
    const bool hideEmpty = A(c, QStringLiteral("showemptyg")).toLower() == QLatin1String("false");
    // 4. The limit a chunk must keep within.
    const QString fr = A(c, QStringLiteral("fixedrows"));
    // Fixed mode needs a non-zero fixedrows and more source rows (srows) than that. The grid then
    // keeps within a height of its own instead of filling the body panel: with rowheight 14,
    // fixedrows 10, trcount 1 and y 100 the limit is 14 * 11 + 100 = 254.
    const bool fixedMode = !fr.isEmpty() && fr != QLatin1String("0") && IntAttr(c, QStringLiteral("srows")) > StrToInt(fr);
    const int rows = StrToInt(A(c, QStringLiteral("rows")));
    const int limit = fixedMode ? rh * (StrToInt(fr) + trcount) + y : int(PRLayoutPanel3->Height);
    // A grid at top 0 that is too long starts at 1, the top that continuation chunks also get
    // outside fixed mode. y belongs to the caller, so the caller sees the change too.
    if (y + rows * rh > limit && y == 0) {
        y = 1;
        both(QStringLiteral("top"), QStringLiteral("1"));
    }
    // Keeps the starting position, because y is set to 0 as soon as the grid is cut and the shift
    // of the followers still needs it.
    const int placed = y;
    // 5. Chunks.
    TXMLNode chunk = cc;
    // done counts the data rows, without heading rows, that the finished chunks hold. first is
    // true only while the original grid is being handled, cut records a split and moved a grid
    // pushed on whole.
    bool first = true, cut = false, moved = false;
    int done = 0;
    // The control in the caller's list mirrors the first chunk only. Continuations exist just in
    // the copied page, so their values must not reach c.
    auto setChunk = [&](const QString& a, const QString& v) {
        chunk.SetAttributes(a, v);
        if (first)
            c.SetAttributes(a, v);
    };
    // Each pass sizes one chunk. If it fits, the loop ends; otherwise the surplus rows go into a
    // new element, which the next pass checks against the same limit.
    for (;;) {
        const int n = StrToInt(A(chunk, QStringLiteral("rows")));
        const int ctop = StrToInt(A(chunk, QStringLiteral("top")));
        // A row takes its height plus one point for the rule, and the grid two points more: 20
        // rows of height 14 give 20 * 15 + 2 = 302.
        setChunk(QStringLiteral("height"), QString::number(n * (rh + 1) + 2));
        // k becomes the first row, counted from 1 and including heading rows, whose lower edge
        // passes the limit. With top 100, rows of 15 and limit 400, row 20 ends at exactly 400 and
        // fits, so k is 21. It stays 0 when every row fits.
        int k = 0;
        for (int kk = 1; kk <= n; ++kk)
            if (ctop + kk * (rh + 1) > limit) {
                k = kk;
                break;
            }
        if (k == 0)
            break;
        // Counted both for a cut and for a grid moved whole, as each needs a further page.
        ++tot_page;
        if (k == 1) {
            // Not one row fits: the chunk starts the next page whole.
            for (const TXMLNode& e : Elements(copy))
                if (e.NodeName() == chunk.NodeName()) {
                    e.SetAttributes(QStringLiteral("top"), QStringLiteral("1"));
                    break;
                }
            moved = true;
            break;
        }
        // Rows 1 to k - 1 stay here. The chunk's height must follow, since the next controls are
        // placed from it.
        setChunk(QStringLiteral("rows"), QString::number(k - 1));
        setChunk(QStringLiteral("height"), QString::number((k - 1) * (rh + 1) + 2));
        // Inserted directly behind its predecessor, so the chunks stay in print order among the
        // page's elements.
        const TXMLNode cont = copy.AddChild(chunk.NodeName(), copy.ChildNodes().IndexOf(chunk) + 1);
        auto put = [&](const QString& a, const QString& v) { cont.SetAttributes(a, v); };
        put(QStringLiteral("top"), fixedMode ? QString::number(gtop) : QStringLiteral("1"));
        put(QStringLiteral("gridcon"), QStringLiteral("true"));
        // The height copied here is provisional; the next pass computes it again from the chunk's
        // own row count.
        for (const char* a : {"left", "width", "height", "cols", "colwidths", "coltypes"})
            put(QString::fromLatin1(a), A(chunk, QString::fromLatin1(a)));
        // The rows left over plus a repeat of the heading. With n 30, k 21 and trcount 1, 20 rows
        // stay and the continuation gets 30 - 21 + 1 + 1 = 11: ten data rows and one heading row.
        put(QStringLiteral("rows"), QString::number(n - k + trcount + 1));
        // The index, from 0, of the first data row not yet placed. In the same example the first
        // chunk holds 19 data rows (0 to 18), so the continuation starts at 0 + 21 - 1 - 1 = 19.
        put(QStringLiteral("startrow"), QString::number(done + k - trcount - 1));
        put(QStringLiteral("type"), QStringLiteral("grid"));
        // One "1" is added per continuation, so chunks of grid "g" are "g", "g1", "g11".
        // BeginGridPrint finds a chunk's settings by this name.
        put(QStringLiteral("name"), A(chunk, QStringLiteral("name")) + u'1');
        for (const char* a : {"datasource", "colnames", "heading", "rowheight", "fontname", "fontcolor", "fontsize",
                              "titlecolor", "linecolor"})
            if (chunk.HasAttribute(QString::fromLatin1(a)))
                put(QString::fromLatin1(a), A(chunk, QString::fromLatin1(a)));
        // The resolved setting is written, so the continuation does not depend on showg, which is
        // not copied.
        put(QStringLiteral("showvg"), LineSetting(chunk, QStringLiteral("showvg")));
        put(QStringLiteral("showhg"), LineSetting(chunk, QStringLiteral("showhg")));
        for (const char* a : {"showemptyg", "showtitle", "trcount", "headline"})
            put(QString::fromLatin1(a), A(chunk, QString::fromLatin1(a)));
        put(QStringLiteral("footline"),
            chunk.HasAttribute(QStringLiteral("footline")) ? A(chunk, QStringLiteral("footline")) : QStringLiteral("True"));
        // The limit and the starting position were saved above, so resetting the caller's y does
        // not disturb the remaining passes.
        y = 0;
        done += k - trcount - 1;
        chunk = cont;
        first = false;
        cut = true;
    }
    // 6, 7. Move the controls that follow.
    const int split = cut || moved ? placed : 0;
    if (shift) {
        const int lastRows = StrToInt(A(chunk, QStringLiteral("rows")));
        const int lastHeight = StrToInt(A(chunk, QStringLiteral("height")));
        int h = 0;
        // Walks back over the controls directly before this one that shared its original top and
        // keeps the greatest height. The test happens before the decrement, so the unsigned index
        // stops correctly at 0.
        for (size_t j = i; j-- > 0 && preTops[j] == gtop;)
            h = std::max(h, IntAttr(ctrls[j], QStringLiteral("height")));
        for (size_t j = i + 1; j < ctrls.size(); ++j) {
            const int top = StrToInt(A(ctrls[j], QStringLiteral("top")));
            // A grid with heading rows only and showemptyg false is not drawn, so the next control
            // lands at the grid's old top plus h. Otherwise followers move by the growth in
            // height, less 7: top 160, old height 50 and new height 167 give 160 + 167 - 57 = 270.
            // After a split from position 100 that position is taken off too, giving 170 on the
            // last page.
            const int nt = lastRows == trcount && hideEmpty ? top - (nextTop - gtop) + h
                                                            : top + lastHeight - (gheight + split + 7);
            ctrls[j].SetAttributes(QStringLiteral("top"), QString::number(nt));
        }
    }
    // False for a grid that was moved whole to the next page, since it was not divided.
    return cut;
}

// ---- Drawing --------------------------------------------------------------------------------

void TPDFPrint::RenderGrid(const TXMLNode& c)
{
    const int left = StrToInt(A(c, QStringLiteral("left")));
    const int top = StrToInt(A(c, QStringLiteral("top")));
    const QString rows = A(c, QStringLiteral("rows"));
    // The early returns here and below come before the first Add to the grid lists. These lists
    // run in parallel, one entry per drawn grid, and a skipped grid must not leave an entry in
    // some of them.
    if (rows.isEmpty())
        return;
    if (A(c, QStringLiteral("showemptyg")).isEmpty())
        c.SetAttributes(QStringLiteral("showemptyg"), QStringLiteral("true"));
    // As many rows as heading rows means there is no data. LayoutGrid applies the same test when
    // it closes the gap.
    if (A(c, QStringLiteral("showemptyg")).toLower() == QLatin1String("false") && rows == A(c, QStringLiteral("trcount")))
        return;
    const QString cols = A(c, QStringLiteral("cols"));
    const QString colnames = A(c, QStringLiteral("colnames"));
    if (cols.isEmpty() || colnames.isEmpty())
        return;
    const QString name = A(c, QStringLiteral("name"));
    const int ncols = StrToInt(cols);
    // From here one entry goes into each parallel list; PrintGridRow reads them back with the
    // single index GridCount.
    Grid_props->Add(cols + u',' + colnames);
    Grid_Start_Pos->Add(A(c, QStringLiteral("startrow")));
    Grid_Title->Add(A(c, QStringLiteral("heading")));
    grid_title_color->Add(A(c, QStringLiteral("titlecolor")));
    // Stores name=index, with the count before adding as the index: the third grid drawn gets 2.
    // BeginGridPrint turns the panel's name back into that index.
    grid_count_pos->Add(name + u'=' + QString::number(grid_count_pos->Count()));
    // Heading row count and headline flag in one entry, for example "2,1" for two heading rows
    // with headline on.
    grid_title_rcount->Add(A(c, QStringLiteral("trcount")) + u','
                           + (A(c, QStringLiteral("headline")).toLower() == QLatin1String("true") ? u'1' : u'0'));
    grid_Data_source->Add(A(c, QStringLiteral("datasource")));
    if (A(c, QStringLiteral("headline")).isEmpty())
        c.SetAttributes(QStringLiteral("headline"), QStringLiteral("true"));

    const int rh = StrToInt(A(c, QStringLiteral("rowheight")));
    const int nrows = StrToInt(rows);
    TPRGridPanel* g = active_pnl->Add<TPRGridPanel>(AOwner->Names, name);
    Trace(QStringLiteral("          ") + name + QStringLiteral("= Table"));
    g->Top = top;
    g->Height = rh * nrows;
    g->Left = left;
    g->Visible = true;
    g->ColCount = 1;
    // Tag selects where the values come from: 0, for a datasource attribute that is present but
    // empty, reads the store; 1 reads the result lines. A missing attribute also gives 1.
    g->Tag = c.HasAttribute(QStringLiteral("datasource")) && A(c, QStringLiteral("datasource")).isEmpty() ? 0 : 1;
    g->RowCount = nrows;
    // The row cells are created once below. PrintGridRow refills and recolours the same labels and
    // rectangles for each row, so it must set afresh whatever an earlier row changed.
    g->BeforePrintChild = [this](TPRGridPanel* p, int r) { PrintGridRow(p, r); };
    g->AfterPrint = [this](TPRGridPanel* p) { EndGridPrint(p); };
    g->BeforePrint = [this](TPRGridPanel* p) { BeginGridPrint(p); };

    auto info = std::make_unique<TGridInfo>();
    info->panel = g;
    info->name = name;
    // Lower case because BeginGridPrint compares it exactly with the text before the first comma
    // of each result line.
    info->source = A(c, QStringLiteral("datasource")).toLower();
    info->startrow = StrToInt(A(c, QStringLiteral("startrow")));
    info->titleColor = PdfColor(A(c, QStringLiteral("titlecolor")));

    const QStringList widths = ListItems(A(c, QStringLiteral("colwidths")));
    const QStringList types = ListItems(A(c, QStringLiteral("coltypes")));
    // The loop below indexes both lists up to ncols, so shorter ones are refused here. Extra
    // entries are ignored.
    if (widths.size() < ncols || types.size() < ncols)
        throw EQvError(QStringLiteral("The grid %1 has fewer column widths or types than its %2 columns").arg(name).arg(ncols));
    // PrintGridRow reads names with value(), which gives an empty name past the end, so a short
    // list would print blank columns instead of failing.
    if (ListItems(colnames).size() < ncols)
        throw EQvError(QStringLiteral("The grid %1 has fewer column names than its %2 columns").arg(name).arg(ncols));
    const QColor lineColor = PdfColor(A(c, QStringLiteral("linecolor")));
    const QString hs = LineSetting(c, QStringLiteral("showhg")).toLower();
    const QString vs = LineSetting(c, QStringLiteral("showvg")).toLower();
    // Rules that are switched off are still created and drawn in white, so PrintGridRow can colour
    // every cell's rectangles without checking whether they exist.
    const QColor hColor = hs == QLatin1String("true") ? lineColor : QColor(Qt::white);
    const QColor vColor = vs == QLatin1String("true") ? lineColor : QColor(Qt::white);
    const QString fn = A(c, QStringLiteral("fontname"));
    const int fs = StrToInt(A(c, QStringLiteral("fontsize")));
    const QColor fc = PdfColor(A(c, QStringLiteral("fontcolor")));
    // x is the left edge of the next label. It starts at 2 because each cell's box begins two
    // points left of its label.
    int x = 2, total = 0;
    for (int k = 0; k < ncols; ++k) {
        const int w = StrToInt(widths[k]);
        const QString t = types[k];
        const QString sk = QString::number(k);
        TGridCell cell;
        TPRLabel* l = g->Add<TPRLabel>(AOwner->Names, name + u'_' + sk);
        l->Width = w;
        l->Left = x;
        l->Height = rh;
        l->Caption = l->Name;
        l->Visible = true;
        // Any other font name leaves the label's own default face in place.
        if (fn == QLatin1String("fnArial") || fn == QLatin1String("fnFixedWidth") || fn == QLatin1String("fnTimesRoman"))
            l->FontName = PdfFormFontFace(fn);
        l->FontSize = fs;
        l->FontColor = fc;
        // Only column type "n" is right aligned. PrintGridRow later takes right alignment as the
        // sign to insert thousands separators.
        l->Alignment = t.toLower() == QLatin1String("n") ? TPRAlignment::Right : TPRAlignment::Left;
        auto rect = [&](const QString& part) {
            TPRRect* r = g->Add<TPRRect>(AOwner->Names, name + part + sk);
            r->LineWidth = 0;
            return r;
        };
        TPRRect* b = rect(QStringLiteral("_b_"));
        b->Width = l->Width + 2;
        b->Left = l->Left - 2;
        b->Height = l->Height + 1;
        b->Top = 0;
        b->LineColor = hColor;
        TPRRect* bl = rect(QStringLiteral("_bl_"));
        bl->Top = 0;
        bl->Height = l->Height + 1;
        bl->Width = 1;
        bl->Left = l->Left - 2;
        bl->LineColor = vColor;
        // With vertical rules explicitly off, the white line starts one point lower, so it does
        // not cover the rule along the top of the row.
        if (vs == QLatin1String("false")) {
            bl->Top = 1;
            bl->Height = l->Height;
            bl->LineColor = Qt::white;
        }
        TPRRect* bb = rect(QStringLiteral("_bb_"));
        bb->Top = b->Top + b->Height - 1;
        bb->Width = b->Width;
        bb->Height = 1;
        bb->Left = b->Left;
        bb->LineColor = hColor;
        // The right rule falls on the same point as the left rule of the next cell. For a width of
        // 50 the first box covers 0 to 52 and its right rule starts at 51, where the next box
        // begins.
        TPRRect* br = rect(QStringLiteral("_br_"));
        br->Top = b->Top;
        br->Left = b->Left + b->Width - 1;
        br->Height = b->Height;
        br->Width = 1;
        br->LineColor = vColor;
        g->BringToFront(bl);
        // Done after the rectangles are placed, as they derive from the label's left edge; moving
        // it earlier would shift the cell's borders as well.
        if (l->Alignment == TPRAlignment::Right)
            l->Left = l->Left - 2;
        l->Top = b->Top + 2;
        // Neighbouring boxes overlap by one point to share a border: width 50 gives a box of 52,
        // so the next label starts at 2 + 51 = 53.
        x += int(b->Width) - 1;
        total += w;
        cell.label = l;
        cell.b = b;
        cell.bl = bl;
        cell.bb = bb;
        cell.br = br;
        info->cells.push_back(cell);
    }
    g->Width = total + 10;
    FGrids.push_back(std::move(info));
}

// ---- Printing the rows ----------------------------------------------------------------------

void TPDFPrint::BeginGridPrint(TPRGridPanel* panel)
{
    // Both counters are per panel, so a continuation prints its heading rows again, while
    // current_row resumes at the chunk's startrow.
    title_row = 0;
    tot_print_row = 0;
    TGridInfo* info = GridOf(panel);
    if (!info)
        return;
    for (int i = 0; i < grid_count_pos->Count(); ++i) {
        const QString& e = grid_count_pos->Strings(i);
        // The last equals sign separates the index, so a grid name may itself contain one.
        const int eq = int(e.lastIndexOf(u'='));
        if (e.left(eq) == info->name) {
            GridCount = e.mid(eq + 1).toInt();
            break;
        }
    }
    current_row = info->startrow;
    // The result lines do not change while pages print: the continuations of one grid keep the
    // lists picked for its first chunk.
    if (panel->Tag > 0 && info->source != FPickedSource) {
        // Remembered before picking, so the next chunk of the same source skips the scan. The
        // initial value is a control character that no ordinary source name equals, which makes
        // the first grid pick its lines.
        FPickedSource = info->source;
        auto pick = [&](const TStringList& from, TStringList& to) {
            to.Clear();
            for (int i = 0; i < from.Count(); ++i) {
                const QString& line = from.Strings(i);
                const int comma = int(line.indexOf(u','));
                // The whole name before the comma must match, so source "item" does not collect
                // the lines of "items". A line without a comma is compared as a whole.
                if ((comma < 0 ? line : line.left(comma)) == info->source)
                    to.Add(line);
            }
        };
        pick(*FromSQLResultSet, *FromSQLGridResultSet);
        pick(*grid_titles, *g_curr_titles);
        pick(*grid_foot, *g_curr_foot);
    }
}

// Fills the shared cells for one row and sets their rules. The row number passed in is ignored;
// position comes from title_row, current_row and tot_print_row, so rows must be printed in order
// after BeginGridPrint.
void TPDFPrint::PrintGridRow(TPRGridPanel* panel, int /*row*/)
{
    TGridInfo* info = GridOf(panel);
    if (!info || GridCount < 0 || GridCount >= Grid_props->Count())
        return;
    const QString rc = grid_title_rcount->Strings(GridCount);
    const int rcComma = int(rc.indexOf(u','));
    title_rows = rc.left(rcComma).trimmed().toInt();
    const bool headFlag = rc.mid(rcComma + 1, 1) == QLatin1String("1");
    const QString props = Grid_props->Strings(GridCount);
    const int pc = int(props.indexOf(u','));
    column_count = props.left(pc).toInt();
    const QStringList names = ListItems(props.mid(pc + 1));
    // title_row goes on counting through the data rows: below title_rows is a heading row, equal
    // is the first data row of this chunk, above is a later one.
    const bool heading = title_row < title_rows;
    if (heading) {
        // The letter behind the source name tells whether the heading line is a first line or a
        // further one ("F"). What remains is cut at each "$$" below, one piece per column, so the
        // columns must be taken from left to right.
        titlestring = g_curr_titles->Strings(title_row);
        titlestring = titlestring.mid(titlestring.indexOf(u',') + 1).trimmed();
        pline = titlestring.left(1);
        titlestring = titlestring.mid(3).trimmed();
    } else {
        // A data row starts as "T", so the first one in a chunk keeps its rules even when it
        // continues a wrapped record from the previous page.
        pline = QStringLiteral("T");
    }
    // Without a database manager there is no formatter, and right-aligned values print as they
    // are.
    TGeneralFunctions* gf = dbm ? dbm->gf : nullptr;
    for (int c = 0; c < column_count && c < int(info->cells.size()); ++c) {
        TGridCell& cell = info->cells[size_t(c)];
        TPRLabel* l = cell.label;
        QString text;
        if (heading) {
            const int p = int(titlestring.indexOf(QStringLiteral("$$")));
            text = p < 0 ? titlestring : titlestring.left(p);
            titlestring = p < 0 ? QString() : titlestring.mid(p + 2);
            // This text in a heading piece stands for an empty cell.
            if (text == QLatin1String("eieie"))
                text.clear();
        } else if (panel->Tag == 0) {
            text = storedata ? storedata->GetFieldValue(names.value(c), current_row) : QString();
        } else {
            text = GetGridValue(names.value(c), current_row);
        }
        l->Caption = text;
        // The first row of a panel records each column's own alignment and colour. This must come
        // before the heading style below overwrites them, as the data rows restore them from here.
        if (column_Alignment->Count() == c) {
            column_Alignment->Add(l->Alignment == TPRAlignment::Right  ? QStringLiteral("r")
                                  : l->Alignment == TPRAlignment::Left ? QStringLiteral("l")
                                                                       : QStringLiteral("c"));
            column_color->Add(l->FontColor.name());
        }
        if (heading) {
            l->Alignment = TPRAlignment::Center;
            l->FontBold = true;
            l->FontColor = info->titleColor;
        } else {
            const QString al = column_Alignment->Strings(c);
            l->Alignment = al == QLatin1String("r")   ? TPRAlignment::Right
                           : al == QLatin1String("l") ? TPRAlignment::Left
                                                      : TPRAlignment::Center;
            // The blanks on both sides keep right-aligned figures clear of the vertical rules.
            if (l->Alignment == TPRAlignment::Right)
                l->Caption = u' ' + (gf ? gf->InsertCommas(text) : text) + u' ';
            l->FontBold = false;
            l->FontColor = QColor(column_color->Strings(c));
        }
        // The first row still has the colours RenderGrid gave. They are saved before anything
        // below recolours the rectangles, and later rows are reset from them.
        if (title_row == 0 || current_row == 0) {
            bcolor = cell.b->LineColor.name();
            bbcolor = cell.bb->LineColor.name();
            blcolor = cell.bl->LineColor.name();
            b1color = bcolor;
            b2color = bbcolor;
            b3color = blcolor;
        }
        // With headline on, heading rows get black horizontal rules, and data rows go back to the
        // saved colours.
        if (headFlag) {
            if (heading) {
                bcolor = kBlack;
                bbcolor = kBlack;
            } else {
                bcolor = b1color;
                bbcolor = b2color;
                blcolor = b3color;
            }
        }
        cell.b->LineColor = QColor(bcolor);
        cell.bb->LineColor = QColor(bbcolor);
        cell.b->Visible = true;
        cell.bb->Visible = true;
        // The first data row is left out on purpose: it goes by pline, which is "T", and so keeps
        // its upper rule under the heading or at the top of a page.
        const bool laterData = !heading && title_row > title_rows;
        if ((laterData && !IsFirstRecordLine(current_row)) || (!laterData && pline == QLatin1String("F"))) {
            // Further lines of one record, and heading rows after the first, have no rules.
            cell.b->LineColor = Qt::white;
            cell.bb->LineColor = Qt::white;
            cell.bl->LineColor = QColor(blcolor);
            panel->BringToFront(cell.bl);
        }
        // Comes after the whitening above so that it wins: the first data row is ruled in black,
        // which separates it from the heading.
        if (title_row == title_rows && headFlag) {
            cell.bb->LineColor = Qt::black;
            cell.b->LineColor = Qt::black;
        }
        // True for filler rows beyond the last result line and for the panel's last row, so every
        // chunk gets its closing rule. With RowCount 20 the last row is the one where
        // tot_print_row is 19.
        if (current_row >= FromSQLGridResultSet->Count() + title_rows || tot_print_row == panel->RowCount - 1) {
            // Without a foot line the flag is empty and the closing rule is white, as for any flag
            // other than "T".
            const QString foot = g_curr_foot->Count() > 0 ? g_curr_foot->Strings(0) : QString();
            pfline = foot.mid(foot.indexOf(u',') + 1, 1);
            if (pfline == QLatin1String("T")) {
                cell.bb->LineColor = Qt::black;
                panel->BringToFront(cell.bb);
            } else {
                cell.bb->LineColor = Qt::white;
                // The left rule is raised so that the white line does not cut through it.
                panel->BringToFront(cell.bl);
            }
        }
    }
    // Advanced once per row, after all columns, because the cells of a row must see the same
    // position.
    ++title_row;
    ++current_row;
    ++tot_print_row;
}

void TPDFPrint::EndGridPrint(TPRGridPanel* /*panel*/)
{
    ++GridCount;
    // PrintGridRow records a column only when the list length equals its index, so both lists must
    // be empty before the next panel starts.
    column_Alignment->Clear();
    column_color->Clear();
}

QString TPDFPrint::GetGridValue(const QString& column, int row)
{
    try {
        if (row < title_rows || row - title_rows >= FromSQLGridResultSet->Count())
            return QString();
        const QString col = column.toLower();
        QString result;
        // Column names match without regard to case, and a value is cut to 100 characters. An
        // exception is logged and the cell stays empty, so one bad line does not stop the print.
        WalkPairs(FromSQLGridResultSet->Strings(row - title_rows), 500, [&](const QString& k, const QString& v) {
            if (k.toLower() != col)
                return false;
            result = v.left(100);
            return true;
        });
        return result;
    } catch (const std::exception& e) {
        LogError(QStringLiteral("GetGridValue"), ErrorMessage(e));
    }
    return QString();
}

bool TPDFPrint::IsFirstRecordLine(int row)
{
    // Rows without a result line count as first lines, so PrintGridRow leaves their rules in
    // place.
    if (row < title_rows || row - title_rows >= FromSQLGridResultSet->Count())
        return true;
    const QString& line = FromSQLGridResultSet->Strings(row - title_rows);
    const int a = int(line.indexOf(u','));
    const int b = int(line.indexOf(u',', a + 1));
    // Looks at the part between the first two commas: "orders,F,$$..." is a further line of a
    // wrapped record, and anything but "F" starts a new one.
    return line.mid(a + 1, b - a - 1) != QLatin1String("F");
}
