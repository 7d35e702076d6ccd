// The auto-grow fill: grid tables grow one row per record and run over page boundaries.

#include "uMSWord.h"
#include "uMSWordPrivate.h"

#include "DateTime.h"
#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"

#include <climits>
#include <cstring>

using namespace qvdocx;

namespace uMSWord {

namespace {

QString MessageOf(const std::exception& e)
{
    if (const auto* q = dynamic_cast<const EQvError*>(&e))
        return q->Message();
    return QString::fromUtf8(e.what());
}

pugi::xml_node BodyChild(pugi::xml_node body, pugi::xml_node n)
{
    while (n && n.parent() != body)
        n = n.parent();
    return n;
}

QString RowText(pugi::xml_node tr)
{
    QString s;
    for (const auto& c : Cells(tr))
        s += CellText(c) + u'\a';
    return s;
}

void ClearRowText(pugi::xml_node tr)
{
    for (const auto& c : Cells(tr))
        SetCellText(c, QString());
}

// The paragraph after the last one of a body element.
pugi::xml_node ParagraphAfter(pugi::xml_node body, pugi::xml_node element)
{
    pugi::xml_node last;
    for (pugi::xml_node p = NextParagraph(body, element.previous_sibling() ? element.previous_sibling() : body);
         p && BodyChild(body, p) == element; p = NextParagraph(body, p))
        last = p;
    return last ? NextParagraph(body, last) : NextParagraph(body, element);
}

} // namespace

bool TMSWord::ReplaceFieldsAG()
{
    InTable = false;
    PrintJobException.clear();
    try {
        gf().DoDebug->Msg(QStringLiteral("Replacing fields - Autogrow"));
        pugi::xml_node body = W->doc->Body();
        W->rowHeights.Clear();
        W->cleanBefore = {};
        // No page head before the first grid table has started.
        int gridPages = INT_MAX;
        while (true) {
            TMatch m;
            // A search from the start after a page of a grid table may begin at that table.
            const bool fromStart = !W->sel.Para;
            const pugi::xml_node clean = fromStart ? W->cleanBefore : pugi::xml_node();
            W->cleanBefore = {};
            if (!(clean ? FindPlaceholderFrom(body, clean, m) : FindPlaceholder(body, W->sel, m)))
                return true;
            W->found = m;
            W->sel = m.Start;
            const QString name = LowerCase(Trim(m.Text.mid(1)));
            if (IsGridField(name)) {
                InTable = true;
                W->mytable = TableOf(m.Start.Para);
                bool changedBefore = false; // the story before the table
                if (PrintTable->TableNo != TableNumber) {
                    TableNumber = PrintTable->TableNo;
                    if (PrintTable->StartGridInNewPage && CanCreateGridInNewPage) {
                        CreateNewPageAg(true);
                        changedBefore = true;
                    }
                }
                W->mytable = TableOf(m.Start.Para);
                TableStart = 0;
                PrintedPageHeadTable = false;
                // The count serves only the page head; without one no layout is taken.
                gridPages = Trim(PageHeadTable).isEmpty() ? 0 : TLayout(body).Pages();
                W->gridPages = gridPages;
                // The field's place in the body is taken before the fill, which may remove the
                // row that holds it; the table itself stays where it is.
                const pugi::xml_node fieldTop = BodyChild(body, m.Start.Para);
                FillTable();
                // The fill changes its table and what follows it only.
                if (fromStart && !changedBefore)
                    W->cleanBefore = W->gridRowClean ? W->gridRow : fieldTop;
            } else {
                InTable = false;
                W->rowHeights.Clear();
                const QString value = GetFieldValue(name);
                if (gf().DoDebug->Tracing())
                    gf().DoDebug->Msg(name + QStringLiteral(" = ") + value);
                // The field's page is wanted only while a page head may still be due (a layout
                // of the whole body per field is quadratic).
                const bool headDue = !Trim(PageHeadTable).isEmpty() && !PrintedPageHeadTable && gridPages != INT_MAX;
                const int page = headDue ? TLayout(body).PageOf(m.Start.Para) : 0;
                const int end = ReplaceInParagraph(m.Start.Para, m.Start.Offset, m.End.Offset, value);
                W->sel = {m.Start.Para, end};
                if (headDue && page > gridPages) {
                    CreatePageHead();
                    CopyTableTail();
                }
            }
        }
    } catch (const std::exception& e) {
        Fail(QStringLiteral("ReplaceFieldsAG- "), MessageOf(e), false);
        if (!Trim(MessageOf(e)).isEmpty()) {
            ClearFields();
            if (ClearObjects)
                ClearObjects();
        }
    }
    return false;
}

void TMSWord::FillTable()
{
    gf().DoDebug->Msg(QStringLiteral(" "));
    gf().DoDebug->Msg(QStringLiteral("\\UMSWord\\FillTable Starts"));
    TPrintTable& t = *PrintTable;
    pugi::xml_node body = W->doc->Body();
    W->gridRowClean = false;
    // The row of the field the fill starts from.
    pugi::xml_node held = W->found.Start.Para;
    while (held && held.parent() != W->mytable)
        held = held.parent();
    W->gridRow = held;
    const int K = t.Cols.isEmpty() ? 0 : GetRowCount(t.Cols[0]);
    if (K == 0) {
        W->rowHeights.Clear();
        gf().DoDebug->Msg(QStringLiteral("\\UMSword\\ReplaceSelection Starts "));
        const int rows = int(Rows(W->mytable).size());
        for (int i = 1; i <= std::min(t.RowCount, rows); ++i) {
            if (gf().DoDebug->Tracing())
                gf().DoDebug->Msg(QStringLiteral("StartRow = ") + QString::number(i));
            for (int j = 1; j <= t.Cols.size(); ++j)
                SetCell(i, j, QString());
        }
        gf().DoDebug->Msg(QStringLiteral("\\UMSword\\ReplaceSelection Ends "));
        gf().DoDebug->Msg(QStringLiteral(" "));
        W->sel = {ParagraphAfter(body, W->mytable), 0};
        return;
    }
    const int L = GetUsedCount(t.Cols[0]);
    const TPageSetup page = PageSetupOf(W->doc->SectPr());
    TState::TRowHeights& known = W->rowHeights;
    if (known.table != W->mytable || known.page.Width != page.Width || known.page.Height != page.Height ||
        known.page.Top != page.Top || known.page.Bottom != page.Bottom || known.page.Left != page.Left ||
        known.page.Right != page.Right) {
        known.Clear();
        known.table = W->mytable;
        known.page = page;
    }
    auto heightOf = [&](pugi::xml_node tr) {
        const auto at = known.height.find(tr.internal_object());
        if (at != known.height.end())
            return at->second;
        const double h = RowHeightTwips(tr, page);
        known.height.emplace(tr.internal_object(), h);
        return h;
    };
    // The table's pages are followed row by row from where it starts, so a record costs the
    // height of one row, not a layout of the whole document.
    // Only where the table starts is wanted of the layout; the table's rows are measured once.
    const TLayout layout(body, W->mytable);
    const double usable = layout.Usable();
    const int startPage = layout.StartPage(W->mytable);
    const double startY = layout.StartY(W->mytable);
    std::vector<pugi::xml_node> rows = Rows(W->mytable);
    std::vector<double> heights;
    heights.reserve(rows.size());
    for (const auto& tr : rows)
        heights.push_back(heightOf(tr));
    int pages0 = 1;
    {
        int pg = startPage;
        double y = startY;
        for (const double h : heights) {
            if (y > 0 && y + h > usable + 0.5) {
                ++pg;
                y = 0;
            }
            y += h;
        }
        pages0 = pg - startPage + 1;
    }
    int r = int(rows.size());
    const int rowsBefore = r;
    // The table as the template has it, for a continuation on the next page (which only a page
    // head makes: the copy of a grown table is not taken for nothing).
    pugi::xml_document original;
    if (!Trim(PageHeadTable).isEmpty())
        original.append_copy(W->mytable);
    bool continuation = false;
    CopyTableTail();
    t.TotalRow = t.OTotalRow;
    InsertBroughtDownRow(r);
    // Whether the rows put before the field's row hold no "~": then a search from the start
    // meets no placeholder before that row again.
    bool cleanBeforeHeld = held && r == rowsBefore;
    bool done = true;
    PrintedPageHeadTable = false;
    // Heights of the rows above the insertion row, placed once.
    rows = Rows(W->mytable);
    int pg = startPage;
    double y = startY;
    auto place = [&](pugi::xml_node tr, int& p, double& yy) {
        const double h = heightOf(tr);
        if (yy > 0 && yy + h > usable + 0.5) {
            ++p;
            yy = 0;
        }
        yy += h;
    };
    for (int i = 0; i < r - 1; ++i) {
        // A brought-down row was inserted at the insertion row; the rows above it are as measured.
        if (i < rowsBefore - 1) {
            const double h = heights[std::size_t(i)];
            if (y > 0 && y + h > usable + 0.5) {
                ++pg;
                y = 0;
            }
            y += h;
        } else {
            place(rows[std::size_t(i)], pg, y);
        }
    }
    // New rows go in before the same row each time, and the rows from it to the table's end are
    // not changed while records are added: their heights are measured once.
    const pugi::xml_node insertAt = rows[std::size_t(r - 1)];
    std::vector<double> tailHeights;
    if (r == rowsBefore)
        tailHeights.assign(heights.begin() + (r - 1), heights.end());
    else
        for (pugi::xml_node tail = insertAt; tail; tail = tail.next_sibling("w:tr"))
            tailHeights.push_back(heightOf(tail));
    // Each new row is a copy of the insertion row with its texts cleared: cleared once here.
    pugi::xml_document blank;
    ClearRowText(blank.append_copy(insertAt));
    const bool newRowsBeforeHeld = insertAt == held;
    if (newRowsBeforeHeld && HoldsPlaceholder(blank.first_child()))
        cleanBeforeHeld = false;
    for (int i = L + 1; i <= K; ++i) {
        pugi::xml_node newRow = insertAt.parent().insert_copy_before(blank.first_child(), insertAt);
        CanCreateGridInNewPage = true;
        const std::vector<pugi::xml_node> cells = Cells(newRow);
        for (int j = 1; j <= t.Cols.size(); ++j) {
            if (j > int(cells.size()))
                throw EQvError(QStringLiteral("The requested member of the collection does not exist."));
            const QString value = GetFieldValue(t.Cols[j - 1]);
            if (newRowsBeforeHeld && value.contains(u'~'))
                cleanBeforeHeld = false;
            SetCellText(cells[std::size_t(j - 1)], value);
        }
        int p2 = pg;
        double y2 = y;
        place(newRow, p2, y2);
        int p3 = p2;
        double y3 = y2;
        for (const double h : tailHeights) {
            if (y3 > 0 && y3 + h > usable + 0.5) {
                ++p3;
                y3 = 0;
            }
            y3 += h;
        }
        if (p3 - startPage + 1 > pages0 && (i > L + 1 || Trim(PageHeadTable).isEmpty())) {
            // The new row carried the table onto another page: its fill stops here.
            if (!Trim(PageHeadTable).isEmpty()) {
                // The record goes to a copy of the table on the next page, under the page head;
                // this page keeps its rows and its carried-forward total.
                UndoRowFields();
                known.Forget(newRow);
                W->mytable.remove_child(newRow);
                rows = Rows(W->mytable);
                if (rows.size() > 1 && RowText(rows[1]).contains(u'~') && !RowText(rows[1]).contains(u'#')) {
                    known.Forget(rows[1]);
                    W->mytable.remove_child(rows[1]);
                    if (t.TotalRow > 2)
                        --t.TotalRow;
                }
                continuation = true;
                CanCreateGridInNewPage = false;
            }
            done = false;
            break;
        }
        if (gf().DoDebug->Tracing()) {
            gf().DoDebug->Msg(QStringLiteral(" "));
            gf().DoDebug->Msg(QStringLiteral("\\UMSword\\ReplaceSelection Starts "));
            gf().DoDebug->Msg(QStringLiteral("StartRow = ") + QString::number(i));
            gf().DoDebug->Msg(QStringLiteral("InsRow =") + QString::number(r));
            gf().DoDebug->Msg(QStringLiteral("\\UMSword\\ReplaceSelection Ends"));
        }
        pg = p2;
        y = y2;
        ++r;
        ++t.TotalRow;
    }
    if (done) {
        rows = Rows(W->mytable);
        if (r >= 1 && r <= int(rows.size())) {
            const QString text = RowText(rows[std::size_t(r - 1)]);
            if (!text.contains(u'#') && text.contains(u'~')) {
                known.Forget(rows[std::size_t(r - 1)]);
                W->mytable.remove_child(rows[std::size_t(r - 1)]);
            }
        }
        rows = Rows(W->mytable);
        if (rows.size() > 1 && RowText(rows[1]).contains(u'~')) {
            known.Forget(rows[1]);
            W->mytable.remove_child(rows[1]);
            if (t.TotalRow > 2)
                --t.TotalRow;
        }
    }
    pugi::xml_node table = W->mytable;
    // The totals are written into their row.
    rows = Rows(W->mytable);
    pugi::xml_node totalRow;
    if (t.TotalRow >= 1 && t.TotalRow <= int(rows.size())) {
        totalRow = rows[std::size_t(t.TotalRow - 1)];
        known.Forget(totalRow);
    }
    PrintTotals(done);
    // The field's row stays where it was unless the table is done or continued elsewhere.
    if (cleanBeforeHeld && !done && !continuation && totalRow) {
        for (const auto& tr : rows) {
            if (tr == held)
                break;
            if (tr == totalRow) {
                cleanBeforeHeld = !HoldsPlaceholder(totalRow);
                break;
            }
        }
    }
    W->gridRowClean = cleanBeforeHeld && !done && !continuation;
    if (continuation) {
        pugi::xml_node br = body.insert_child_after("w:p", table);
        br.append_child("w:r").append_child("w:br").append_attribute("w:type") = "page";
        pugi::xml_node at = br;
        try {
            const auto tables = Tables(body);
            const int n = StrToInt(Trim(PageHeadTable));
            if (n < 1 || n > int(tables.size()))
                throw EQvError(QStringLiteral("The requested member of the collection does not exist."));
            at = body.insert_copy_after(tables[std::size_t(n - 1)], at);
            at = body.insert_child_after("w:p", at);
            PrintedPageHeadTable = true;
        } catch (const std::exception& e) {
            Errstr = MessageOf(e);
            LogLine(QStringLiteral("CreateNewPageAg"), Errstr);
            Errstr.clear();
        }
        body.insert_copy_after(original.first_child(), at);
        --TIndex;
        ++PageNo;
        AddToList(QStringLiteral("pageno"), 1, QStringLiteral("c"), QString::number(PageNo), 0);
        W->sel = {at, 0};
    } else if (t.TotalRow == 0) {
        W->sel = {ParagraphAfter(body, table), 0};
    }
    gf().DoDebug->Msg(QStringLiteral("\\UMSWord\\FillTable Ends"));
    gf().DoDebug->Msg(QStringLiteral(" "));
}

void TMSWord::InsertBroughtDownRow(int& r)
{
    TPrintTable& t = *PrintTable;
    if (!(PageNo > 1 && t.TotalRow > 0 && PrintBD))
        return;
    const auto rows = Rows(W->mytable);
    pugi::xml_node row = InsertRowBefore(rows[std::size_t(r - 1)]);
    ClearRowText(row);
    for (int i = 1; i <= totcols.size(); ++i)
        SetCell(r, i, totcols[i - 1]);
    if (CapCol >= 0 && !BDCaption.isEmpty())
        SetCell(r, CapCol, BDCaption);
    ++r;
    ++t.TotalRow;
}

void TMSWord::PrintTotals(bool done)
{
    TPrintTable& t = *PrintTable;
    if (t.TotalRow == 0)
        return;
    totcols.clear();
    bool totalsRow = false;
    for (int i = 1; i <= t.Cols.size(); ++i) {
        totcols << QString();
        const QString text = Trim(CellTextAt(t.TotalRow, i));
        if (!text.startsWith(u'~'))
            continue;
        const QString name = LowerCase(Trim(text.mid(1)));
        if (!name.isEmpty() && !name.startsWith(u'#'))
            continue;
        totalsRow = true;
        const QString value = GetFieldValue(name);
        if (gf().DoDebug->Tracing())
            gf().DoDebug->Msg(QStringLiteral("Row = ") + QString::number(t.TotalRow) + u' ' + name + QStringLiteral(" = ") +
                              value);
        SetCell(t.TotalRow, i, value);
        totcols[i - 1] = value;
    }
    const QString column = Trim(VarValue(QStringLiteral("TotalCaptionColumn")));
    const QString caption = VarValue(QStringLiteral("cfcaption"));
    // The caption goes into the totals row only. The row counted as the totals row can be one
    // holding a record instead (a table continued in place counts from the template's totals
    // row again, and the row that overflowed is not counted): writing there would lose that
    // record's value from the printout.
    if (!column.isEmpty() && !caption.isEmpty() && !done && totalsRow)
        SetCell(t.TotalRow, StrToInt(column), caption);
    W->sel = {};
}

void TMSWord::CopyTableTail()
{
    // The grid table's last row and everything after the table.
    pugi::xml_node body = W->doc->Body();
    pugi::xml_node tbl = TableOf(W->found.Start.Para) ? TableOf(W->found.Start.Para) : W->mytable;
    if (!tbl)
        return;
    auto clip = std::make_unique<pugi::xml_document>();
    pugi::xml_node copy = clip->append_child("w:tbl");
    for (pugi::xml_node c = tbl.first_child(); c; c = c.next_sibling())
        if (std::strcmp(c.name(), "w:tr") != 0)
            copy.append_copy(c);
    const auto rows = Rows(tbl);
    if (!rows.empty())
        copy.append_copy(rows.back());
    pugi::xml_node sect = W->doc->SectPr();
    for (pugi::xml_node c = BodyChild(body, tbl).next_sibling(); c; c = c.next_sibling())
        if (c != sect)
            clip->append_copy(c);
    W->clip = std::move(clip);
}

void TMSWord::CreateNewPageAg()
{
    Errstr.clear();
    pugi::xml_node body = W->doc->Body();
    pugi::xml_node sect = W->doc->SectPr();
    // The table tail replaces everything after the table.
    for (pugi::xml_node c = W->mytable.next_sibling(); c;) {
        pugi::xml_node next = c.next_sibling();
        if (c != sect)
            body.remove_child(c);
        c = next;
    }
    pugi::xml_node after = W->mytable.next_sibling();
    if (W->clip)
        for (pugi::xml_node c = W->clip->first_child(); c; c = c.next_sibling())
            after ? body.insert_copy_before(c, after) : body.append_copy(c);
    if (!Trim(PageHeadTable).isEmpty()) {
        pugi::xml_node p = body.insert_child_after("w:p", W->mytable);
        p.append_child("w:r").append_child("w:br").append_attribute("w:type") = "page";
        try {
            const auto tables = Tables(body);
            const int n = StrToInt(Trim(PageHeadTable));
            if (n < 1 || n > int(tables.size()))
                throw EQvError(QStringLiteral("The requested member of the collection does not exist."));
            body.insert_copy_after(tables[std::size_t(n - 1)], p);
            PrintedPageHeadTable = true;
        } catch (const std::exception& e) {
            Errstr = MessageOf(e);
            LogLine(QStringLiteral("CreateNewPageAg"), Errstr);
            Errstr.clear();
        }
    }
    --TIndex;
    ++PageNo;
    AddToList(QStringLiteral("pageno"), 1, QStringLiteral("c"), QString::number(PageNo), 0);
}

void TMSWord::CreateNewPageAg(bool)
{
    Errstr.clear();
    pugi::xml_node body = W->doc->Body();
    pugi::xml_node tbl = W->mytable;
    pugi::xml_node br = body.insert_child_before("w:p", tbl);
    br.append_child("w:r").append_child("w:br").append_attribute("w:type") = "page";
    if (!Trim(PageHeadTable).isEmpty()) {
        try {
            const auto tables = Tables(body);
            const int n = StrToInt(Trim(PageHeadTable));
            if (n < 1 || n > int(tables.size()))
                throw EQvError(QStringLiteral("The requested member of the collection does not exist."));
            body.insert_copy_before(tables[std::size_t(n - 1)], tbl);
            PrintedPageHeadTable = true;
        } catch (const std::exception& e) {
            Errstr = MessageOf(e);
            LogLine(QStringLiteral("CreateNewPageAg"), Errstr);
            Errstr.clear();
        }
    }
    W->sel = {NextParagraph(body, br), 0};
    --TIndex;
    ++PageNo;
    AddToList(QStringLiteral("pageno"), 1, QStringLiteral("c"), QString::number(PageNo), 0);
}

void TMSWord::CreatePageHead()
{
    Errstr.clear();
    if (Trim(PageHeadTable).isEmpty())
        return;
    pugi::xml_node body = W->doc->Body();
    pugi::xml_node at = BodyChild(body, W->found.Start.Para);
    try {
        const auto tables = Tables(body);
        const int n = StrToInt(Trim(PageHeadTable));
        if (n < 1 || n > int(tables.size()))
            throw EQvError(QStringLiteral("The requested member of the collection does not exist."));
        if (tables[std::size_t(n - 1)] != at)
            body.insert_move_before(tables[std::size_t(n - 1)], at);
    } catch (const std::exception& e) {
        Errstr = MessageOf(e);
        LogLine(QStringLiteral("CreatePageHead"), Errstr);
        Errstr.clear();
    }
    PrintedPageHeadTable = true;
    --TIndex;
    ++PageNo;
    AddToList(QStringLiteral("pageno"), 1, QStringLiteral("c"), QString::number(PageNo), 0);
}

void TMSWord::DeleteEmptyRows()
{
    const auto tables = Tables(W->doc->Body());
    int n = 0;
    for (const auto& t : TableList) {
        if (t->Doc != Doc)
            continue;
        ++n;
        if (!t->Grid || !AutoGrow || n > int(tables.size()))
            continue;
        W->mytable = tables[std::size_t(n - 1)];
        const auto rows = Rows(W->mytable);
        for (int row = int(rows.size()); row >= 1; --row)
            if (IsRowEmpty(*t, row))
                W->mytable.remove_child(rows[std::size_t(row - 1)]);
    }
}

bool TMSWord::IsRowEmpty(const TPrintTable& t, int row)
{
    for (int c = t.SCol; c <= t.ECol; ++c) {
        pugi::xml_node cell = Cell(W->mytable, row, c);
        if (cell && !Trim(CellText(cell)).isEmpty())
            return false;
    }
    return true;
}

} // namespace uMSWord
