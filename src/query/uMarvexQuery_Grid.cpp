// The string-grid family: one grid row per report line, one grid column per run-time column and a
// hidden last column with the row's markers. Also the steps every family shares: the advance
// sub-total lines and their expressions, and the wrapped cell writer.
#include "uMarvexQuery.h"
#include "uMarvexQueryInternal.h"

#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "UMarvexEVAL.h"
#include "uDBManager.h"
#include "uDisplayTypes.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"

#include <algorithm>

using namespace query;

namespace {

// Gives the child named code the text value, adding the child when the node has none by that name,
// so a second run overwrites the entry instead of adding another. An empty node is passed over
// without an error.
void SetChildText(const TXMLNode& node, const QString& code, const QString& value)
{
    if (!node)
        return;
    TXMLNode c = node.ChildNodes().FindNode(code);
    if (!c)
        c = node.AddChild(code);
    c.SetText(value);
}

} // namespace

// ---- Shared steps -----------------------------------------------------------------------------

QString TMarvexQuery::WrapBreakPos(QString& text, int count)
{
    // A text of at most count characters comes back whole, with a ~ still in it. The callers
    // therefore look for a ~ themselves in the piece they cut.
    if (count >= text.size())
        return text;
    // p is the 1-based place of the first ~ and 0 when there is none. The text is the caller's own
    // string, so taking the mark out shortens it there too: "ab~cd" with count 4 becomes "abcd",
    // the result is "ab", and the caller's remainder from position 2 is "cd".
    const int p = int(text.indexOf(u'~')) + 1;
    if (p >= 1 && p <= count) {
        text.remove(p - 1, 1);
        return text.left(p - 1);
    }
    // Without a ~ in reach the cut goes after the last blank, comma or point within count, which
    // stays at the end of the line: "one two" with count 5 gives "one " with its blank. The first
    // character is not tried as a break. If nothing is found the word itself is cut at count.
    for (int q = count; q > 1; --q) {
        const QChar ch = text.at(q - 1);
        if (ch == u' ' || ch == u',' || ch == u'.')
            return text.left(q);
    }
    return text.left(count);
}

// Writes the text down one column, a grid row per line, and returns the number of lines. An empty
// text still takes one line. CreateColumns uses the count to make room for heading rows,
// CopyNewValuesToGrid to move ActiveRow past the wrapped lines.
int TMarvexQuery::WrapCellText(QString text, int row, int col, int width, bool evaluate)
{
    TStringGridData* g = fStringGrid;
    const int a = g->TextWidth(QStringLiteral("A"));
    // With evaluate set, the text passed in is dropped and the result of the column's display
    // expression is wrapped in its place.
    if (evaluate && ColData)
        text = EvaluateDisplayExpression(ColData->displayexprn);
    const int last = g->ColCount() - 1;
    int j = 0;
    for (;;) {
        if (width <= 0)
            width = 150;
        // One letter A is kept free on either side: a width of 100 with an A of 8 leaves 84. A
        // column no wider than two such letters uses its full width, since the room would
        // otherwise be zero or negative.
        const int room = width > 2 * a ? width - 2 * a : width;
        int n = 0;
        // the longest prefix narrower than the room
        {
            // A binary search: lo is a length known to fit (or 0), hi the longest still possible.
            // mid is rounded up, so lo = mid moves forward even when the two are neighbours;
            // rounded down, the loop would not end there.
            int lo = 0, hi = int(text.size());
            while (lo < hi) {
                const int mid = (lo + hi + 1) / 2;
                if (g->TextWidth(text.left(mid)) < room)
                    lo = mid;
                else
                    hi = mid - 1;
            }
            n = lo;
        }
        // When not even one character fits, ten are taken anyway. With n left at 0 nothing would
        // be cut from the text and the outer loop would run on for ever.
        if (n == 0)
            n = 10;
        // Just the size of the piece is used. The call may have removed a ~ from text, so the line
        // and the rest have to be cut from text after it, not before.
        const int d = int(WrapBreakPos(text, n).size());
        QString line = text.left(d);
        QString rest = text.mid(d, 100000);
        // A ~ is still in the line when WrapBreakPos returned the text whole. The line then ends
        // before the mark and what followed goes back in front of the rest: "ab~cd" gives the
        // lines "ab" and "cd". A carriage return is treated the same way below.
        int t = int(line.indexOf(u'~'));
        if (t >= 0) {
            rest = line.mid(t + 1) + rest;
            line = line.left(t);
        }
        t = int(line.indexOf(QChar(13)));
        if (t >= 0) {
            rest = line.mid(t + 1) + rest;
            line = line.left(t);
        }
        g->SetCells(col, row, line);
        // Marks the row in the last column: "0" for the first line of a text and "1" for a
        // continuation line, followed by colchar. A row that has markers keeps them, so when
        // several columns wrap, the first to reach the row decides.
        const QString m = g->Cells(last, row);
        if (m.trimmed().isEmpty())
            g->SetCells(last, row, m + (j == 0 ? QStringLiteral("0") : QStringLiteral("1")) + colchar);
        ++j;
        ++row;
        // The grid grows before the next line is written, so on return there is a row below the
        // last line.
        if (row >= g->RowCount())
            g->SetRowCount(g->RowCount() + 1);
        text = rest;
        if (text.trimmed().isEmpty())
            break;
    }
    return std::max(j, 1);
}

// Runs the expressions of the current total's adv/expr for its header ("h") or its footer (another
// kind). Lines before the first tag belong to both sides: with x, then a in the header tags and b
// in the footer tags, "h" runs x and a, the footer x and b. A tag is recognised when it is the
// whole line, in lower case.
void TMarvexQuery::EvalAdvanceExprs(const QString& kind)
{
    const TXMLNode adv = XTotal ? XTotal.ChildNodes().FindNode(QStringLiteral("adv")) : TXMLNode();
    const TXMLNode expr = adv ? adv.ChildNodes().FindNode(QStringLiteral("expr")) : TXMLNode();
    if (!expr)
        return;
    if (!AdvList)
        AdvList = std::make_unique<QStringList>();
    TStringList lines;
    lines.SetText(expr.Text());
    const bool h = kind == QLatin1String("h");
    const QString open = h ? QStringLiteral("<header>") : QStringLiteral("<footer>");
    const QString close1 = h ? QStringLiteral("</header>") : QStringLiteral("</footer>");
    const QString close2 = h ? QStringLiteral("<footer>") : QStringLiteral("<header>");
    bool keep = true;
    TStringList kept;
    for (int i = 0; i < lines.Count(); ++i) {
        const QString& l = lines.Strings(i);
        if (l == open)
            keep = true;
        else if (l == close1 || l == close2)
            keep = false;
        else if (keep)
            kept.Add(l);
    }
    parser->EvalExps(&kept);
    AdvList->clear();
}

// Takes the colour from the fcolor attribute of a4 for a header and of a5 for another kind, and
// wraps it as a marker for the last grid column, such as "[TC Red TC]". Without a current total,
// node or colour the result is empty and can be appended as it is.
QString TMarvexQuery::TotalColourTag(const QString& kind)
{
    const TXMLNode n = XTotal ? XTotal.ChildNodes().FindNode(kind == QLatin1String("h") ? QStringLiteral("a4") : QStringLiteral("a5"))
                              : TXMLNode();
    const QString c = n ? n.Attributes(QStringLiteral("fcolor")).trimmed() : QString();
    return c.isEmpty() ? QString() : QStringLiteral("[TC ") + c + QStringLiteral(" TC]");
}

void TMarvexQuery::DispAdvHeader()
{
    const TXMLNode adv = XTotal ? XTotal.ChildNodes().FindNode(QStringLiteral("adv")) : TXMLNode();
    const TXMLNode h = adv ? adv.ChildNodes().FindNode(QStringLiteral("header")) : TXMLNode();
    if (!h)
        return;
    // The lines go first, because writing them moves ActiveRow; the marker below then lands on the
    // row where they ended.
    CallDispAdvLine(h);
    Trace(QStringLiteral("DispAdvHeader"));
    if (fStringGrid) {
        const int last = fStringGrid->ColCount() - 1;
        fStringGrid->SetCells(last, ActiveRow, fStringGrid->Cells(last, ActiveRow) + QStringLiteral("[b][TP][ST]") + colchar);
    }
}

void TMarvexQuery::DispAdvFooter()
{
    const TXMLNode adv = XTotal ? XTotal.ChildNodes().FindNode(QStringLiteral("adv")) : TXMLNode();
    const TXMLNode f = adv ? adv.ChildNodes().FindNode(QStringLiteral("footer")) : TXMLNode();
    if (!f)
        return;
    CallDispAdvLine(f);
    Trace(QStringLiteral("DispAdvFooter"));
    // DisplayFooterHTML calls this method too, and the HTML family runs without a grid, so the
    // marker depends on there being one.
    if (fStringGrid) {
        const int last = fStringGrid->ColCount() - 1;
        fStringGrid->SetCells(last, ActiveRow, fStringGrid->Cells(last, ActiveRow) + QStringLiteral("[b][T][ST]") + colchar);
    }
}

// ---- Grid family ------------------------------------------------------------------------------

namespace {

// Anything but "o" becomes "o", so an empty colchar starts the alternation with "o".
void Toggle(QString& colchar)
{
    colchar = colchar != QLatin1String("o") ? QStringLiteral("o") : QStringLiteral("e");
}

} // namespace

// Clears the state of the run before and lays out the heading. Column 0 is the narrow first
// column, column k shows Cols[k - 1], and column N + 1 holds the markers. The writers of rows and
// totals rely on this numbering, so a hidden column keeps its place and just loses its width.
void TMarvexQuery::CreateColumns()
{
    Trace(QStringLiteral("Creating Columns"));
    TotPivotRows = 0;
    // Read before the captions are expanded and registered again at the end, so ActiveCol has the
    // same value after the set-up as before it.
    const QString activeCol = parser->GetVarValue(QStringLiteral("ActiveCol"));
    ActiveRow = FirstVisibleColNo = LastActiveRow = 0;
    OldValues.clear();
    AlignmentList.clear();
    HiColData.clear();
    RunningTotals.clear();
    const int N = int(Cols.size());
    TStringGridData* g = fStringGrid;
    if (g) {
        // The select handler is moved away while the column count changes, so the resize cannot
        // call it in the middle of the set-up, and moved back straight after.
        auto parked = std::move(g->OnSelectCell);
        g->OnSelectCell = nullptr;
        g->SetColCount(N + 2);
        g->OnSelectCell = std::move(parked);
        g->SetRowCount(rfixedrow + 1);
        g->SetFixedRows(rfixedrow);
        ActiveRow = g->FixedRows() - 1;
        g->SetColWidths(0, build || !hideFirstCol ? 22 : 1);
        g->SetColWidths(N + 1, -1);
        ClearStringGrid();
        g->SetCells(N + 1, 0, QStringLiteral("[b][l]"));
    }
    rfixedrow = 1;
    // The heading rows are those of the caption with the most ~ marks plus one for the group row,
    // which a pivot without groups gets as well. "Qty" and "Net~Amount" give L = 2, and with a
    // group rfixedrow becomes 3.
    int L = 1, G = 0;
    for (const auto& c : Cols) {
        L = std::max(L, int(c->ColumnHeading.count(u'~')) + 1);
        if (c->groupno > 0)
            ++G;
    }
    rfixedrow = std::max(1, L);
    if (G > 0)
        ++rfixedrow;
    if (pivot >= 0 && G == 0)
        ++rfixedrow;
    int H = 1;
    for (int k = 1; k <= N; ++k) {
        TColData& c = *Cols[std::size_t(k - 1)];
        ColData = &c;
        // Outside build mode a width listed in slColWidth under the column's name replaces the
        // column's own. An entry that is no whole number is ignored.
        if (!build && slColWidth && slColWidth->IndexOfName(c.columnname) >= 0) {
            bool ok = false;
            const int w = slColWidth->Values(c.columnname).toInt(&ok);
            if (ok)
                c.width = w;
        }
        // These lists get one entry for a hidden column too, so that index k - 1 stays the entry
        // of column k; CopyNewValuesToGrid reads HiColData that way.
        AlignmentList.append(c.alignment);
        HiColData.append(QString());
        if (c.RunningTotal)
            RunningTotals.append(QString::number(k));
        QString caption = c.ColumnHeading;
        if (caption.contains(u'{'))
            caption = RePlaceCaption(QStringLiteral("columncaption"), c.ColumnHeading);
        if (!g)
            continue;
        int lines = 1;
        const bool wrap = WordWrap && caption.contains(u'~');
        if (rfixedrow > 1) {
            // A wrapped caption starts in row 1 when row 0 belongs to a group or pivot heading,
            // else in row 0. A caption that is not wrapped goes into row 1 whenever there is more
            // than one heading row.
            if (wrap)
                lines = WrapCellText(caption.trimmed(), G > 0 || pivot >= 0 ? 1 : 0, k, c.width, false);
            else
                g->SetCells(k, 1, caption.trimmed());
        } else {
            if (wrap)
                lines = WrapCellText(caption.trimmed(), 0, k, c.width, false);
            else
                g->SetCells(k, 0, caption.trimmed());
        }
        if (c.hidden || NotInView.contains(c.columnname))
            g->SetColWidths(k, -1);
        else {
            if (FirstVisibleColNo == 0)
                FirstVisibleColNo = c.columnno;
            g->SetColWidths(k, c.width);
        }
        // A caption can need more lines than its ~ marks say, when a part is wider than the
        // column. The row count is raised before the fixed rows, so one row that is not fixed
        // remains.
        if (g->FixedRows() < lines) {
            g->SetRowCount(lines + 1);
            g->SetFixedRows(lines);
            ActiveRow = lines - 1;
            H = std::max(H, lines);
        }
    }
    SetChildText(XMaster, QStringLiteral("a60"), QString::number(rfixedrow));
    if (g) {
        g->SetRowCount(rfixedrow + 1);
        g->SetFixedRows(rfixedrow);
        // the first result row goes below the heading rows, also when a group row above the
        // captions made them more than the wrapped captions need
        ActiveRow = g->FixedRows() - 1;
        for (int r = g->FixedRows(); r <= H - 1; ++r)
            g->SetCells(N + 1, r, g->Cells(N + 1, r) + QStringLiteral("[b][l]"));
    }
    parser->RegisterVar(QStringLiteral("ActiveCol"), u'n', activeCol);
    // -1 stands for no filter. A condition in a31 is prepared once here rather than for each row.
    FilterExprn = -1;
    const QString a31 = ChildText(XMaster, QStringLiteral("a31"));
    if (!a31.trimmed().isEmpty())
        FilterExprn = parser->Prepare(a31);
}

// Writes NewValues into ActiveRow, one cell per column, and adds the row's markers. On the way it
// keeps the longest text of each column in HiColData, and it takes the row back if nothing in it
// counted as a value.
void TMarvexQuery::CopyNewValuesToGrid()
{
    Trace(QStringLiteral("Displaying columns"));
    TStringGridData* g = fStringGrid;
    if (pivot < 0 || pivotchanged)
        ++TotPivotRows;
    // In a pivot, records with the same key share a grid row. LastActiveRow is that row's first
    // line, needed because wrapped lines may have moved ActiveRow further down; 0 means that
    // nothing is remembered.
    if (pivot > 0 && !pivotchanged && LastActiveRow != 0)
        ActiveRow = LastActiveRow;
    bool hasValue = false;
    int M = 1;
    QString wkid;
    const int N = int(Cols.size());
    for (int k = 1; k <= N; ++k) {
        TColData& C = *Cols[std::size_t(k - 1)];
        const QString V = k - 1 < NewValues.size() ? NewValues[k - 1] : QString();
        ColData = &C;
        const bool evaluate = C.displayexprn >= 0;
        if (evaluate)
            Trace(C.columnname + QStringLiteral("- evaluating dDisplay expression"));
        bool skip = false;
        if (C.datatype != QLatin1String("n")) {
            // A value equal to the one in the row before leaves its cell untouched and does not
            // count as content. After a sub-total it is shown again, so a new block does not start
            // with a gap.
            if (C.norepeat && k - 1 < OldValues.size() && V == OldValues[k - 1] && !SubTotalPrinted) {
                skip = true;
            } else {
                if (!V.isEmpty())
                    hasValue = true;
                int lines = 1;
                if (C.hidden)
                    g->SetCells(k, ActiveRow, V);
                else if (ForQvService) {
                    WordWrap = false;
                    g->SetCells(k, ActiveRow, V);
                } else if (WordWrap)
                    lines = WrapCellText(V, ActiveRow, k, C.width, evaluate);
                else
                    g->SetCells(k, ActiveRow, V);
                wkid = C.columnname == QLatin1String("wkid") ? V : QString();
                M = std::max(M, lines);
            }
        } else {
            double x = 0;
            try {
                x = LeadingNumber(V);
            } catch (const std::exception& e) {
                LogLine(QStringLiteral("CopyNewValuesToGrid"), ErrorMessage(e));
                x = 0;
            }
            QString s;
            if (!(C.ZeroOff && x == 0)) {
                // A zero does not count as content, so a row of nothing but zeros and empty texts
                // is taken back at the end, even when the zeros are shown.
                if (x != 0)
                    hasValue = true;
                // A factor column is shown divided: 1500 with Factor 1000 becomes 1.5. A Factor of
                // 0 means no scaling and must not reach the division. RowFixed is told whether the
                // number changed, since V is then no longer its text.
                if (C.SetFactor && Factor != 0)
                    x = x / Factor;
                s = FormatValue(RowFixed(V, x, C.decimals, C.SetFactor && Factor != 0), C.decimals, C.applycomma);
                if (evaluate) {
                    QString saved, var;
                    const bool pv = pivot > 0 && C.columnname.startsWith(QLatin1String("p_v_"));
                    if (pv) {
                        // The part after the last underscore of a pivot column's name is a
                        // variable: p_v_1_qty gives qty. It holds this cell's number while the
                        // expression runs and gets its old value back afterwards, so the other
                        // pivot columns and later rows do not see it.
                        var = C.columnname.mid(C.columnname.lastIndexOf(u'_') + 1);
                        saved = parser->GetVarValue(var);
                        parser->RegisterVar(var, u'n', s);
                    }
                    parser->SetVarValue(C.VIndex, TypeLetter(C.datatype), s);
                    s = EvaluateDisplayExpression(C.displayexprn);
                    if (pv)
                        parser->RegisterVar(var, u'n', saved);
                }
                if (C.columnname == QLatin1String("app_desc") && !C.hidden && !s.isEmpty())
                    s = WkidFound && wkid.isEmpty() ? QString() : gf().GetWFString(StrToInt(s));
            }
            g->SetCells(k, ActiveRow, s);
        }
        if (!skip && !ForQvService) {
            QString t = g->Cells(k, ActiveRow);
            if (t.isEmpty())
                t = QStringLiteral("W");
            // Length in characters decides which text is kept. With WordWrap a winner narrower
            // than the column is padded with W until it fills the column's width; an empty cell
            // counts as "W".
            if (HiColData[k - 1].trimmed().size() < t.size()) {
                if (WordWrap)
                    while (g->TextWidth(t) < C.width)
                        t += u'W';
                HiColData[k - 1] = t;
            }
        }
    }
    const int last = g->ColCount() - 1;
    QString m = g->Cells(last, ActiveRow);
    // The markers are appended to what WrapCellText may have put there. Record 12 ends in
    // "[v][RC12RC]", preceded by the page-skip column's text in brackets if there is such a
    // column.
    if (PageSkipColNo != -1)
        m += QStringLiteral("[") + g->Cells(PageSkipColNo, ActiveRow) + QStringLiteral("]");
    m += QStringLiteral("[v][RC") + QString::number(RecordNo) + QStringLiteral("RC]");
    g->SetCells(last, ActiveRow, m);
    Toggle(colchar);
    // Must be set before ActiveRow moves on: it keeps the first line of a wrapped or newly started
    // pivot row, while ActiveRow goes to its last line so that the next row is added below it.
    LastActiveRow = pivot > 0 && (pivotchanged || M > 1) ? ActiveRow : 0;
    ActiveRow += M - 1;
    if (!hasValue) {
        // an empty row is taken back; its cells are cleared so the next row starts clean
        for (int c = 0; c <= last; ++c)
            g->SetCells(c, ActiveRow, QString());
        ActiveRow -= 1;
        if (g->RowCount() - 1 > g->FixedRows())
            g->SetRowCount(g->RowCount() - 1);
    }
    if (ChildText(XMaster, QStringLiteral("a18")).toLower() == QLatin1String("true"))
        AddRows(1);
}

// Writes the header of one total level: the expressions first, since advance lines can show
// variables by name, then the caption, then the advance lines.
void TMarvexQuery::DisplayHeader(int totcnt)
{
    TStringGridData* g = fStringGrid;
    EvalAdvanceExprs(QStringLiteral("h"));
    const QString a12 = ChildText(XTotal, QStringLiteral("a12"));
    const int c = GetColNo(a12);
    const int last = g->ColCount() - 1;
    // This marker and the next are set before AddRows, so they belong to the row above the
    // caption.
    if (a12.toLower() == QLatin1String("true"))
        g->SetCells(last, ActiveRow, g->Cells(last, ActiveRow) + QStringLiteral("[lS]"));
    if (ChildText(XTotal, QStringLiteral("a7")).toLower() == QLatin1String("true"))
        g->SetCells(last, ActiveRow, g->Cells(last, ActiveRow) + QStringLiteral("[skip]"));
    const QString a4 = ChildText(XTotal, QStringLiteral("a4"));
    if (!a4.trimmed().isEmpty()) {
        const QString caption = a4.contains(u'{') ? RePlaceCaption(QStringLiteral("headercaption"), a4) : a4;
        if (!caption.isEmpty()) {
            AddRows(1);
            const QString tag = TotalColourTag(QStringLiteral("h"));
            g->SetCells(c == -1 ? 1 : c, ActiveRow, caption);
            g->SetCells(last, ActiveRow, g->Cells(last, ActiveRow) + QStringLiteral("[b][u][TP][ST]") + tag + colchar);
            Toggle(colchar);
            // With totals on top, the caption's row is noted as level=row, such as "0=5".
            // DisplayFooter looks it up later to write the totals into that row.
            if (totalontop)
                headrows.append(QString::number(totcnt) + QStringLiteral("=") + QString::number(ActiveRow));
        }
    }
    DispAdvHeader();
}

void TMarvexQuery::PrintFirstHeading()
{
    if (XTotals.empty())
        return;
    TStringGridData* g = fStringGrid;
    // The first row's values become variables, so that captions in braces can show them before a
    // row is written. A column without a known type is registered as a text.
    for (int i = 0; i < ColNames.size() && i < NewValues.size(); ++i)
        parser->RegisterVar(ColNames[i], i < ColTypes.size() ? ColTypes.at(i) : QChar(u'c'), NewValues[i]);
    const int last = g->ColCount() - 1;
    for (int t = 0; t < int(XTotals.size()); ++t) {
        XTotal = XTotals[std::size_t(t)];
        if (!IsActive(XTotal))
            continue;
        totalontop = TotalOnTop(XTotal);
        const int c = GetColNo(ChildText(XTotal, QStringLiteral("a12")));
        const QString a4 = ChildText(XTotal, QStringLiteral("a4"));
        if (!a4.trimmed().isEmpty()) {
            const QString caption = a4.contains(u'{') ? RePlaceCaption(QStringLiteral("headercaption"), a4) : a4;
            // A caption that expands to nothing skips the whole level, its advance lines included;
            // DisplayHeader still writes those.
            if (caption.isEmpty())
                continue;
            AddRows(1);
            const QString tag = TotalColourTag(QStringLiteral("h"));
            g->SetCells(c == -1 ? 1 : c, ActiveRow, caption);
            g->SetCells(last, ActiveRow, g->Cells(last, ActiveRow) + QStringLiteral("[b][u][TP][ST]") + tag + colchar);
            Toggle(colchar);
            if (totalontop)
                headrows.append(QString::number(t) + QStringLiteral("=") + QString::number(ActiveRow));
        }
        EvalAdvanceExprs(QStringLiteral("h"));
        DispAdvHeader();
    }
}

void TMarvexQuery::DisplayFooter(int totcnt)
{
    TStringGridData* g = fStringGrid;
    QString caption;
    if (!FooterCaption(caption, false))
        return;
    TStringList* totals = LevelTotals(totcnt);
    const int last = g->ColCount() - 1;
    const int cc = GetColNo(ChildText(XTotal, QStringLiteral("a12")));
    for (int k = 1; k <= int(Cols.size()); ++k) {
        TColData& C = *Cols[std::size_t(k - 1)];
        if (!C.displaytotal || C.datatype != QLatin1String("n"))
            continue;
        const QString T = totals && k - 1 < totals->Count() ? totals->Strings(k - 1) : QString();
        // The first totalled column adds the footer's row and TotalPrinted keeps the others on it.
        // A level without totalled columns thus adds no row.
        if (!TotalPrinted && !totalontop)
            AddRows(1);
        TotalPrinted = true;
        double z = 0;
        try {
            z = RoundCurr(LeadingNumber(T));
        } catch (const std::exception& e) {
            LogLine(QStringLiteral("DisplayFooter"), ErrorMessage(e));
            z = 0;
        }
        QString s;
        if (!(C.ZeroOff && z == 0)) {
            if (C.SetFactor && Factor != 0)
                s = CurrToStr(RoundCurr(RoundCurr(T.trimmed().isEmpty() ? 0 : StrToFloat(T)) / Factor));
            else
                s = T;
            if (C.displayexprn < 0)
                s = FormatValue(s, C.decimals, C.applycomma);
            else {
                parser->SetVarValue(C.VIndex, u'n', s);
                s = EvaluateDisplayExpression(C.displayexprn);
            }
        }
        if (totalontop) {
            // Searched from the end, because a level has an entry for each of its groups and the
            // newest belongs to the group now closing.
            for (int h = headrows.size() - 1; h >= 0; --h)
                if (headrows[h].section(u'=', 0, 0) == QString::number(totcnt)) {
                    g->SetCells(k, headrows[h].section(u'=', 1).toInt(), s);
                    break;
                }
        } else {
            g->SetCells(cc == -1 ? 1 : cc, ActiveRow, caption);
            g->SetCells(k, ActiveRow, s);
        }
    }
    if (totalontop) {
        DispAdvFooter();
        Toggle(colchar);
    } else if (TotalPrinted) {
        g->SetCells(cc == -1 ? 1 : cc, ActiveRow, caption);
        g->SetCells(last, ActiveRow,
                    g->Cells(last, ActiveRow) + QStringLiteral("[b][T][ST]") + TotalColourTag(QStringLiteral("f")) + colchar);
        DispAdvFooter();
        Toggle(colchar);
    }
}

// Writes into ActiveRow as it finds it, without adding a row, and replaces that row's marker cell.
// An empty or "false" a11 or the variable displaytotal with "F" turns the total off.
void TMarvexQuery::DisplayGrandTotal()
{
    const QString a11 = ChildText(XMaster, QStringLiteral("a11")).toLower();
    if (a11.isEmpty() || a11 == QLatin1String("false"))
        return;
    if (parser->GetVarValue(QStringLiteral("displaytotal")).toUpper() == QLatin1String("F"))
        return;
    TStringGridData* g = fStringGrid;
    const int last = g->ColCount() - 1;
    g->SetCells(last, ActiveRow, QStringLiteral("[b][GT]") + colchar);
    Toggle(colchar);
    for (int k = 1; k <= int(Cols.size()); ++k) {
        TColData& C = *Cols[std::size_t(k - 1)];
        if (!C.displaytotal || C.datatype != QLatin1String("n"))
            continue;
        const QString e = k - 1 < Grandtotals->Count() ? Grandtotals->Strings(k - 1) : QString();
        // the grand total is divided as rows and footers are: only for factor columns
        const double v = e.trimmed().isEmpty() ? 0 : StrToFloat(e);
        QString s = CurrToStr(RoundCurr(C.SetFactor && Factor != 0 ? v / Factor : v));
        parser->RegisterVar(C.columnname, TypeLetter(C.datatype), s);
        s = C.displayexprn < 0 ? FormatValue(s, C.decimals, C.applycomma) : EvaluateDisplayExpression(C.displayexprn);
        if (C.ZeroOff) {
            try {
                // The test is made on the finished text, after formatting or the display
                // expression. A text that cannot be read as a number is logged and stays in the
                // cell.
                if (gf().strtofloatz(s) == 0)
                    s.clear();
            } catch (const std::exception& ex) {
                LogLine(QStringLiteral("DisplayGrandTotal"), ErrorMessage(ex));
            }
        }
        g->SetCells(k, ActiveRow, s);
    }
    if (g->Cells(FirstVisibleColNo, ActiveRow).isEmpty())
        g->SetCells(FirstVisibleColNo, ActiveRow, QStringLiteral("Grand Total"));
    else
        g->SetCells(1, ActiveRow, QStringLiteral("Grand Total"));
}

// Makes room for the column last appended to Cols, which must be there before the call. The
// markers have to stay in the last column, so they are copied one column right for each row: with
// markers in column 4 they move to 5, and 4 becomes the new data column.
void TMarvexQuery::AddCol()
{
    TStringGridData* g = fStringGrid;
    int L = 0;
    for (const auto& c : Cols)
        L = std::max(L, int(c->ColumnHeading.count(u'~')));
    const int oldLast = g->ColCount() - 1;
    g->SetColCount(g->ColCount() + 1);
    const int newLast = g->ColCount() - 1;
    for (int r = 0; r < g->RowCount(); ++r) {
        g->SetCells(newLast, r, g->Cells(oldLast, r));
        g->SetCells(oldLast, r, QString());
    }
    g->SetColWidths(newLast, -1);
    const TColData& c = *Cols.back();
    const int hr = g->FixedRows() - L - 1;
    if (hr >= 0)
        g->SetCells(oldLast, hr, c.ColumnHeading);
    g->SetColWidths(oldLast, c.width);
}

// Each element under n is one row, and each element in it a cell whose tag names the column. A
// text such as ":qty" is replaced by the variable qty. A tag that matches no column is skipped,
// but its row has been added by then.
void TMarvexQuery::DispAdvLine(const TXMLNode& n)
{
    for (const TXMLNode& line : n.ChildNodes()) {
        if (line.NodeType() != ntElement)
            continue;
        AddRows(1);
        for (const TXMLNode& e : line.ChildNodes()) {
            if (e.NodeType() != ntElement)
                continue;
            const int c = GetColNo(e.NodeName());
            if (c == -1)
                continue;
            QString v = e.Text();
            if (v.startsWith(u':'))
                v = parser->GetVarValue(v.mid(1));
            const TColData& C = *Cols[std::size_t(c - 1)];
            if (C.datatype == QLatin1String("n"))
                v = AdvanceLineNumber(C, v, [&](const QString& m) {
                    LogLine(QStringLiteral("DispAdvLine"), m);
                });
            if (fStringGrid)
                fStringGrid->SetCells(c, ActiveRow, v);
        }
    }
}
