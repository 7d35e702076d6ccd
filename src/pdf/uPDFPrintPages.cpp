// The document run of a PDF print form: page settings, the header and footer bands, the page
// flow of the body controls, the drawing of each control and the printing of the built pages.

#include "uPDFPrint.h"

#include "Errors.h"
#include "Format.h"
#include "uDBManager.h"
#include "uDisplayTypes.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uPDFPrintInternal.h"
#include "uStoreData.h"

#include <QFileInfo>

#include <algorithm>

using namespace pdfprint;

namespace {

const QString kType = QStringLiteral("type");
const QString kTop = QStringLiteral("top");
const QString kConstant = QStringLiteral("constant");
const QString kName = QStringLiteral("name");

QString A(const TXMLNode& n, const QString& name)
{
    return n.Attributes(name);
}

// Lower-cased for comparing, so "Grid" and "grid" count as the same type; the attribute itself
// keeps its spelling.
QString TypeOf(const TXMLNode& n)
{
    return n.Attributes(kType).toLower();
}

} // namespace

namespace pdfprint {

// "true"/"false" in any case, or a number (0 false); anything else raises as the rtl does.
bool StrToBoolText(const QString& s)
{
    const QString l = s.trimmed().toLower();
    if (l == QLatin1String("true"))
        return true;
    if (l == QLatin1String("false"))
        return false;
    // Numbers other than zero are true: "2" gives true, "0.0" false. Empty text is no number and
    // raises, so an attribute read through here has to be present or be tested for first.
    bool ok = false;
    const double d = l.toDouble(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(s));
    return d != 0;
}

QColor PdfColor(const QString& s)
{
    return TColorToQColor(ColorToRGB(StringToColor(s)));
}

} // namespace pdfprint

// ---- The run --------------------------------------------------------------------------------

void TPDFPrint::CreatePDF()
{
    Trace(QStringLiteral(">>Creating PDF Document "));
    // The run sizes the five panels of the template page PRPage1, loads the data, builds the pages
    // from the template and then prints them. The template must be finished before BuildPages,
    // because OpenNewPage copies its panel positions and heights.
    enode = PDFXML->DocumentElement();
    if (PRPage1->Name.isEmpty())
        PRPage1->Name = QStringLiteral("PRPage1");
    if (pglist->Count() > 0)
        CopyPagesForRecords();
    const QString h = A(enode, QStringLiteral("height"));
    if (!h.isEmpty())
        PRPage1->Height = StrToInt(h);
    QString ptype = A(enode, QStringLiteral("ptype"));
    QString porient = A(enode, QStringLiteral("porient"));
    if (enode.HasAttribute(QStringLiteral("pshowrffirst")))
        ShowRFFirst = StrToBoolText(A(enode, QStringLiteral("pshowrffirst")));
    else
        ShowRFFirst = false;
    // When the custom size attributes are absent, the members keep the values they had before.
    if (enode.HasAttribute(QStringLiteral("customheight")))
        CustomPageHeight = StrToInt(A(enode, QStringLiteral("customheight")));
    if (enode.HasAttribute(QStringLiteral("customwidth")))
        CustomPageWidth = StrToInt(A(enode, QStringLiteral("customwidth")));
    if (ptype.isEmpty())
        ptype = QStringLiteral("A4");
    if (porient.isEmpty())
        porient = QStringLiteral("portrait");
    const bool landscape = porient.toLower() == QLatin1String("landscape");
    const QString pt = ptype.toLower();
    // The A4 size is the starting value, so a page type that none of the branches knows is printed
    // as A4. Landscape swaps the two sides: A3 becomes 1191 wide and 842 high. A custom size is
    // taken exactly as given, whatever the orientation says.
    double w = 596, hh = 842;
    bool swap = landscape;
    if (pt == QLatin1String("a3")) {
        w = 842;
        hh = 1191;
    } else if (pt == QLatin1String("letter")) {
        w = 593;
        hh = 699;
    } else if (pt == QLatin1String("legal")) {
        w = 612;
        hh = 1008;
    } else if (pt == QLatin1String("custom")) {
        w = CustomPageWidth;
        hh = CustomPageHeight;
        swap = false;
    }
    PageWidth = swap ? hh : w;
    PageHeight = swap ? w : hh;

    // The five bands; every element must be there before any data source runs.
    auto band = [&](const TXMLNode& parent, const QString& name, const QString& path) {
        const TXMLNode n = PdfChild(parent, name);
        if (!n)
            throw EQvError(QStringLiteral("Invalid PDF form: no ") + path);
        return StrToInt(A(n, QStringLiteral("height")));
    };
    const int RH = band(enode, QStringLiteral("reportheader"), QStringLiteral("reportheader"));
    const int RF = band(enode, QStringLiteral("reportfooter"), QStringLiteral("reportfooter"));
    const TXMLNode page = PdfChild(enode, QStringLiteral("page"));
    if (!page)
        throw EQvError(QStringLiteral("Invalid PDF form: no page"));
    const int body = band(page, QStringLiteral("controls"), QStringLiteral("page/controls"));
    const int PH = band(page, QStringLiteral("pageheader"), QStringLiteral("page/pageheader"));
    const int PF = band(page, QStringLiteral("pagefooter"), QStringLiteral("page/pagefooter"));
    PRLayoutPanel1->Height = RH;
    // Each panel starts one unit below the end of the one above. With the first at top 0, a report
    // header of 50 and a page header of 30, the second starts at 51 and the body at 82.
    PRLayoutPanel2->Top = PRLayoutPanel1->Top + PRLayoutPanel1->Height + 1;
    PRLayoutPanel2->Height = PH;
    PRLayoutPanel3->Top = PRLayoutPanel2->Top + PRLayoutPanel2->Height + 1;
    PRLayoutPanel3->Height = body;
    PRLayoutPanel4->Top = PRLayoutPanel3->Top + PRLayoutPanel3->Height + 1;
    // ShowRFFirst puts the report footer above the page footer. The heights chosen here must agree
    // with the footer order in OpenNewPage and with the panel index in RemoveSurplusBands.
    PRLayoutPanel4->Height = ShowRFFirst ? RF : PF;
    PRLayoutPanel5->Top = PRLayoutPanel4->Top + PRLayoutPanel4->Height + 1;
    PRLayoutPanel5->Height = ShowRFFirst ? PF : RF;

    // The order matters. Control values are looked up in the loaded data while pages are built,
    // and the surplus headers and footers can be told apart once the number of pages is final.
    ExecuteDataSource();
    BuildPages();
    RemoveSurplusBands();

    PReport1->FileName = PDFFileName;
    try {
        PReport1->BeginDoc();
        const auto& pages = AOwner->Pages();
        // PRPage1 just lends its panels to the built pages, so it is passed over here.
        for (size_t i = 1; i < pages.size(); ++i) {
            TPRPage* p = pages[i].get();
            if (p == PRPage1 || p->Name == QLatin1String("PRPage1"))
                continue;
            PReport1->Print(p);
        }
        PReport1->EndDoc();
    } catch (...) {
        // The started document is aborted before the exception goes on to the caller, so the
        // report is not left open.
        PReport1->Abort();
        throw;
    }
    Trace(QStringLiteral(">>PDF Created Successfully"));
}

// ---- Bands ----------------------------------------------------------------------------------

void TPDFPrint::CreateReportHeader()
{
    BuildBand(0);
}
void TPDFPrint::CreatePageHeader()
{
    BuildBand(1);
}
void TPDFPrint::CreateReportFooter()
{
    BuildBand(2);
}
void TPDFPrint::CreatePageFooter()
{
    BuildBand(3);
}

void TPDFPrint::BuildBand(int kind)
{
    // kind is 0 for the report header, 1 for the page header, 2 for the report footer and 3 for
    // the page footer, and indexes this table. The band is drawn on active_pnl, which OpenNewPage
    // sets right before the call.
    static const char* labels[] = {"CreateReportHeader", "CreatePageHeader", "CreateReportFooter", "CreatePageFooter"};
    if (kind == 1)
        Trace(QStringLiteral("     Creating Page Header for Page ") + QString::number(pgcount));
    TXMLNode sec;
    switch (kind) {
    case 0:
        sec = PdfChild(enode, QStringLiteral("reportheader"));
        break;
    case 2:
        sec = PdfChild(enode, QStringLiteral("reportfooter"));
        break;
    default:
        sec = PdfChild(PdfChild(enode, QStringLiteral("page")),
                       kind == 1 ? QStringLiteral("pageheader") : QStringLiteral("pagefooter"));
    }
    if (!sec)
        return;
    SortControlsByTop(sec);
    (kind == 0 || kind == 2 ? node1 : node2) = sec;
    if (kind == 3)
        Trace(QStringLiteral("     Creating Page Footer for Page ") + QString::number(pgcount));
    for (const TXMLNode& c : Elements(sec)) {
        const QString t = TypeOf(c);
        if (t == QLatin1String("grid"))
            continue;
        // The section's elements are shared by all pages, so text filled in for one page would
        // still be there on the next. Without the saved copy, "{pageno}" would turn into "1 " on
        // page 1 and stay that way.
        if (t != QLatin1String("image") && t != QLatin1String("box")) {
            // The designed text is saved the first time and restored before every later page.
            if (c.HasAttribute(QStringLiteral("cc")))
                c.SetAttributes(kConstant, A(c, QStringLiteral("cc")));
            else
                c.SetAttributes(QStringLiteral("cc"), A(c, kConstant));
            const QString field = A(c, QStringLiteral("field"));
            if (!field.isEmpty()) {
                QString value = GetControlValue(field);
                if (A(c, QStringLiteral("applycomma")) == QLatin1String("true")) {
                    // If the separators cannot be inserted, the error is logged and the value is
                    // printed unformatted.
                    try {
                        value = dbm->gf->InsertCommas(value);
                    } catch (const std::exception& e) {
                        LogError(QString::fromLatin1(labels[kind]), ErrorMessage(e));
                    }
                }
                // An empty value leaves the designed text in place, which so serves as the
                // default.
                if (!value.isEmpty())
                    c.SetAttributes(kConstant, value);
            }
            QString k = A(c, kConstant);
            ExpandPlaceholders(k);
            c.SetAttributes(kConstant, k);
        }
        RenderControl(active_pnl, c);
    }
}

void TPDFPrint::ExpandPlaceholders(QString& text)
{
    // Replaces {name} with the value of that name and {#column} with the column's sum. "Page
    // {pageno} of {pages}" on page 2 of 5 becomes "Page 2 of 5 ". The appended blank stays in the
    // text, so later comparisons have to trim.
    text += u' ';
    // The scan runs over this unchanged copy, so its positions stay valid while text grows or
    // shrinks.
    const QString original = text;
    QStringList done;
    int pos = 0;
    for (;;) {
        const int open = int(original.indexOf(u'{', pos));
        if (open < 0)
            break;
        const int close = int(original.indexOf(u'}', open));
        // An opening brace without a closing one ends the scan; the rest of the text is printed as
        // written.
        if (close < 0)
            break;
        const QString inside = original.mid(open + 1, close - open - 1);
        const QString braced = u'{' + inside + u'}';
        if (!done.contains(braced)) {
            // One lookup per placeholder, however often it is written.
            const QString value = inside.startsWith(u'#') ? SumSourceColumn(inside.mid(1), QString())
                                                          : GetControlValue(inside.trimmed());
            // Replaces every occurrence at once, which is why done can skip repeats. A name
            // without a value is replaced by nothing, so its braces do not show in print.
            text.replace(braced, value);
            done << braced;
        }
        pos = close + 1;
    }
}

// ---- Values ---------------------------------------------------------------------------------

QString TPDFPrint::GetControlValue(const QString& name)
{
    // The page counters come before the data, so a record field called "pageno" or "pages" cannot
    // be reached through this method.
    const QString l = name.toLower();
    if (l == QLatin1String("pageno"))
        return QString::number(pgcount);
    if (l == QLatin1String("pages"))
        return QString::number(tot_page);
    if (name.isEmpty())
        return QString();
    // The current record is asked first; the SQL results serve as a fallback when it has no value
    // for the name.
    QString v = storedata ? storedata->GetFieldValue(name, 1) : QString();
    if (v.isEmpty())
        v = GetSQLValue(name, 1);
    return v;
}

QString TPDFPrint::GetRecordControlValue(const QString& name, const QString& source, bool resolve)
{
    const QString l = name.toLower();
    if (l == QLatin1String("pageno"))
        return QString::number(pgcount);
    if (l == QLatin1String("pages"))
        return QString::number(tot_page);
    // Without resolve just the page counters are answered, and no source is queried.
    if (!resolve)
        return QString();
    return GetSourceSQLValue(name, source);
}

QString TPDFPrint::SumSourceColumn(const QString& column, const QString& source)
{
    // Adds up one column over the result lines of a source. For "p_1,0,amt__10$$qty__2$$" and
    // "p_1,0,amt__5.5$$qty__1$$", the column "AMT" of source "p_1" gives 15.5. The column name
    // ignores case, the source name does not.
    const QString col = column.toLower();
    double sum = 0;
    for (int i = 0; i < FromSQLResultSet->Count(); ++i) {
        const QString& line = FromSQLResultSet->Strings(i);
        const int comma = int(line.indexOf(u','));
        if ((comma < 0 ? line : line.left(comma)) != source)
            continue;
        // Answering true ends the walk, so a line adds at most its first pair with that column
        // name. Pairs beyond the first 500 characters after the line's prefix are not read.
        WalkPairs(line, 500, [&](const QString& k, const QString& v) {
            if (k.toLower() != col)
                return false;
            const QString t = v.left(100).trimmed();
            // Blank values are skipped so that they never reach the number conversion.
            if (!t.isEmpty())
                sum += StrToFloat(t);
            return true;
        });
    }
    // A zero sum prints as blank, whether no line matched or the amounts cancelled out.
    return sum == 0 ? QString() : FloatToStr(sum);
}

// ---- Ordering -------------------------------------------------------------------------------

TXMLNode TPDFPrint::SortControlsByTop(const TXMLNode& parent)
{
    // Reorders the children of the given node itself and hands the same node back. Tops of 40, 10
    // and 40 end as 10, 40, 40, with the two equal ones in their former order.
    std::vector<TXMLNode> els = Elements(parent);
    std::vector<std::pair<int, size_t>> keys;
    keys.reserve(els.size());
    for (size_t i = 0; i < els.size(); ++i)
        keys.emplace_back(StrToInt(A(els[i], kTop)), i);
    // Equal tops keep document order; elements are moved whole, so no attribute is lost.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // When the order is already right the tree is not touched. Otherwise adding an existing child
    // again moves it to the end, so after one round over the keys the children stand in key order.
    bool sorted = true;
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i].second != i)
            sorted = false;
    if (!sorted)
        for (const auto& k : keys)
            parent.ChildNodes().Add(els[k.second]);
    return parent;
}

// ---- Page flow ------------------------------------------------------------------------------

void TPDFPrint::BuildPages()
{
    // For each page element this places the controls, fills in their values and draws them.
    // Placing happens on the original and on a copy together; values and drawing then use the copy
    // through node4, so the designed texts of the original survive.
    const TXMLNode page = PdfChild(enode, QStringLiteral("page"));
    const TXMLNode controls = PdfChild(page, QStringLiteral("controls"));
    if (!page || !controls)
        return;
    const std::vector<TXMLNode> pages = Elements(controls);
    tot_page = int(pages.size());
    double lastRecid = 0;
    for (const TXMLNode& pe : pages) {
        if (pglist->Count() > 0) {
            const QString r = A(pe, QStringLiteral("recordid"));
            // A page without its own recordid belongs to the first listed record. The record is
            // switched here when it differs from that of the page before.
            const double recid = StrToFloat(r.isEmpty() ? pglist->Strings(0) : r);
            if (recid != lastRecid) {
                if (SetStoreData)
                    SetStoreData(recid);
                lastRecid = recid;
            }
        }
        SortControlsByTop(pe);
        // The copy is taken after sorting, so its children line up with ctrls index by index.
        const TXMLNode copy = pe.CloneNode(true);
        const std::vector<TXMLNode> ctrls = Elements(pe);
        std::vector<int> preTops; // each control's top before it was placed
        const int bodyH = int(PRLayoutPanel3->Height);
        int y = 0, prevTop = 0, inserted = 0;
        diff_top = 0;
        for (size_t i = 0; i < ctrls.size(); ++i) {
            const TXMLNode& c = ctrls[i];
            const int t = StrToInt(A(c, kTop));
            preTops.push_back(t);
            // Positions are built from the distance to the previous control rather than from the
            // designed top, so everything after a page break moves along with it.
            diff_top = t - prevTop;
            const bool grid = TypeOf(c) == QLatin1String("grid");
            int h = 0;
            if (grid) {
                // A grid marked with two rows is kept together by asking for the room of both;
                // other grids ask for none here.
                if (A(c, QStringLiteral("rows")) == QLatin1String("2"))
                    h = 2 * StrToInt(A(c, QStringLiteral("rowheight")));
            } else {
                h = StrToInt(A(c, QStringLiteral("height")));
            }
            // With a body of 500 and y at 450, a control 40 further down and 20 high would end at
            // 510, so it restarts at 0 on a new page. If the next one was designed 30 below it, it
            // lands at 30. RenderPageControls recognises the break by the top becoming smaller.
            if (bodyH < y + diff_top + h) {
                y = 0;
                if (!grid)
                    ++tot_page;
            } else {
                y += diff_top;
            }
            // The copy's children are read again for each control because LayoutGrid may add to
            // them. inserted counts the additions so far and shifts the index, so cc stays the
            // twin of c.
            const std::vector<TXMLNode> cels = Elements(copy);
            const TXMLNode cc = cels[i + size_t(inserted)];
            c.SetAttributes(kTop, QString::number(y));
            cc.SetAttributes(kTop, QString::number(y));
            prevTop = t;
            if (grid) {
                const int before = int(Elements(copy).size());
                if (LayoutGrid(ctrls, i, cc, y, preTops))
                    prevTop = 2;
                inserted += int(Elements(copy).size()) - before;
            }
        }
        node4 = copy;
        // Values must be in place before drawing, since RenderControl prints the constant
        // attribute as it finds it.
        ResolveControlValues();
        RenderPageControls();
    }
}

void TPDFPrint::ResolveControlValues()
{
    // Works on the copy in node4 and writes each value into the constant attribute, where
    // RenderControl picks it up.
    if (!node4)
        return;
    if (pglist->Count() > 0 && SetStoreData) {
        const QString r = A(node4, QStringLiteral("recordid"));
        SetStoreData(StrToFloat(r.isEmpty() ? pglist->Strings(0) : r));
    }
    TGeneralFunctions* gf = dbm ? dbm->gf : nullptr;
    // Without a database manager the text is passed through without separators.
    auto commas = [gf](const QString& v) { return gf ? gf->InsertCommas(v) : v; };
    for (const TXMLNode& c : Elements(node4)) {
        const QString t = TypeOf(c);
        const QString field = A(c, QStringLiteral("field"));
        const QString src = A(c, QStringLiteral("sourcesql"));
        const bool comma = A(c, QStringLiteral("applycomma")) == QLatin1String("true");
        if (t == QLatin1String("textbox")) {
            QString v;
            if (field.startsWith(u'#')) {
                v = SumSourceColumn(field.mid(1), src);
            } else if (src.isEmpty() || !src.contains(QStringLiteral("p_"))) {
                v = GetControlValue(field);
            } else {
                // Splits a source name into its number and the rest. "p_12Items" is looked up in
                // that source; "p_12Fields", and "p_Items" with no digits, go through
                // GetControlValue instead.
                const QString rest = src.mid(2);
                int d = 0;
                while (d < rest.size() && rest[d].isDigit())
                    ++d;
                const QString after = rest.mid(d);
                if (d == 0 || after == QLatin1String("Fields"))
                    v = GetControlValue(field);
                else
                    v = GetRecordControlValue(field, QStringLiteral("p_") + rest.left(d) + after, true);
            }
            v.remove(QStringLiteral("''"));
            if (!v.isEmpty())
                c.SetAttributes(kConstant, comma ? commas(v) : v);
        } else if (t == QLatin1String("memo")) {
            QString v = field.startsWith(u'#') ? SumSourceColumn(field.mid(1), src) : GetControlValue(field);
            v.remove(QStringLiteral("''"));
            // The double break has to be replaced first, otherwise it would be consumed as two
            // single ones. "a<br><br>b<br>c" becomes a, CR LF, b, CR, c.
            v.replace(QStringLiteral("<br><br>"), QStringLiteral("\r\n"));
            v.replace(QStringLiteral("<br>"), QStringLiteral("\r"));
            if (!v.isEmpty())
                c.SetAttributes(kConstant, v);
        }
        const QString exact = A(c, kType);
        if (exact != QLatin1String("grid") && exact != QLatin1String("box") && exact != QLatin1String("image")) {
            QString k = A(c, kConstant);
            // Tested before ExpandPlaceholders, which appends a blank to the text. It also gives
            // separators to designed constants that consist of digits.
            if (IsAllDigits(k) && comma)
                k = commas(k);
            ExpandPlaceholders(k);
            c.SetAttributes(kConstant, k);
        }
    }
}

namespace {
TPRLayoutPanel* BodyOf(TPRPage* p)
{
    // The third panel is the body, as laid out in CreatePDF. The answer is null for a missing page
    // or one with fewer panels.
    return p && p->Panels.size() > 2 ? p->Panels[2].get() : nullptr;
}
} // namespace

void TPDFPrint::RenderPageControls()
{
    if (!node4)
        return;
    // Each page element starts on a fresh page. OpenNewPage leaves active_pnl on the last panel it
    // filled, so the body has to be selected again before controls are drawn.
    OpenNewPage();
    active_page = AOwner->Page(QStringLiteral("Page_") + QString::number(pgcount));
    Trace(QStringLiteral("     Printing Page ") + QString::number(pgcount));
    active_pnl = BodyOf(active_page);
    // The number of the page on which the last "paralelto" control was drawn, or "0" while there
    // was none.
    QString remembered = QStringLiteral("0");
    const std::vector<TXMLNode> ctrls = Elements(node4);
    int prevTop = 0;
    for (size_t i = 0; i < ctrls.size(); ++i) {
        const TXMLNode& c = ctrls[i];
        const QString par = A(c, QStringLiteral("paralelto"));
        if (par.isEmpty()) {
            const int top = StrToInt(A(c, kTop));
            const bool grid = TypeOf(c) == QLatin1String("grid");
            // A top smaller than the one before means that BuildPages moved the control to a new
            // page. For a grid an equal top counts as well. The first control never needs this, as
            // its page has just been opened.
            const bool needs = i > 0 && (top < prevTop || (grid && top <= prevTop));
            if (needs) {
                // If a parallel control went back to an earlier page, the following page already
                // exists and is used instead of a new one. With remembered at 2 and pgcount at 3,
                // drawing goes on at page 3 and remembered becomes 3, so the next break opens page
                // 4.
                if (remembered == QLatin1String("0") || remembered.toInt() >= pgcount)
                    OpenNewPage();
                else
                    remembered = QString::number(pgcount);
                active_page = AOwner->Pages().back().get();
                active_pnl = BodyOf(active_page);
            }
            // Noted on the element so that a later parallel control can find the page this one was
            // drawn on.
            c.SetAttributes(QStringLiteral("pageno"), QString::number(pgcount));
            RenderControl(active_pnl, c);
        } else {
            TXMLNode beside;
            // The partner is searched among the earlier controls, as later ones have no page yet.
            // Names are compared without case and the first match counts; a control whose partner
            // is not found is not drawn.
            for (size_t j = 0; j < i && !beside; ++j)
                if (A(ctrls[j], kName).toLower() == par.toLower())
                    beside = ctrls[j];
            if (beside) {
                remembered = A(beside, QStringLiteral("pageno"));
                active_page = AOwner->Page(QStringLiteral("Page_") + remembered);
                active_pnl = BodyOf(active_page);
                c.SetAttributes(QStringLiteral("pageno"), remembered);
                if (active_pnl)
                    RenderControl(active_pnl, c);
            }
        }
        prevTop = StrToInt(A(c, kTop));
    }
}

void TPDFPrint::OpenNewPage()
{
    // The counter goes up first because the page name and the "pageno" value in the bands are both
    // taken from it.
    ++pgcount;
    TPRPage* page = AOwner->AddPage();
    page->Top = pgtop;
    page->Width = PageWidth;
    page->Height = PageHeight;
    // Pages are stacked below each other with a gap of one unit; pgtop is where the next one
    // starts.
    pgtop += int(page->Height) + 1;
    page->Name = QStringLiteral("Page_") + QString::number(pgcount);
    AOwner->Names.Register(page->Name);
    page->Visible = true;
    for (size_t i = 0; i < PRPage1->Panels.size(); ++i) {
        const TPRLayoutPanel* t = PRPage1->Panels[i].get();
        TPRLayoutPanel* p = page->AddPanel();
        p->Name = page->Name + QStringLiteral("_pnl_") + QString::number(i);
        AOwner->Names.Register(p->Name);
        p->Left = t->Left;
        p->Height = t->Height;
        p->Top = t->Top;
        // A template panel without a width spans the whole page.
        p->Width = t->Width > 0 ? t->Width : PageWidth;
        p->Visible = true;
    }
    // Headers and footers are filled once all panels exist. The body, index 2, falls to the
    // default branch and stays empty for RenderPageControls.
    for (size_t i = 0; i < page->Panels.size(); ++i) {
        active_pnl = page->Panels[i].get();
        switch (i) {
        case 0:
            CreateReportHeader();
            break;
        case 1:
            CreatePageHeader();
            break;
        case 3:
            ShowRFFirst ? CreateReportFooter() : CreatePageFooter();
            break;
        case 4:
            ShowRFFirst ? CreatePageFooter() : CreateReportFooter();
            break;
        default:
            break;
        }
    }
}

void TPDFPrint::RemoveSurplusBands()
{
    if (pgcount == 1)
        return;
    // OpenNewPage draws the report header and footer on every page because it cannot know which
    // page will be last. Of three pages, 2 and 3 lose the report header and 1 and 2 the report
    // footer. A single page keeps both.
    const int rf = ShowRFFirst ? 3 : 4;
    for (int pg = 1; pg <= pgcount; ++pg) {
        TPRPage* page = AOwner->Page(QStringLiteral("Page_") + QString::number(pg));
        if (!page)
            continue;
        for (int i = 0; i <= 4; ++i) {
            if (!((i == 0 && pg > 1) || (i == rf && pg < pgcount)))
                continue;
            // Looked up by name, because removing a panel shifts the indexes of those behind it.
            TPRLayoutPanel* p = page->Panel(page->Name + QStringLiteral("_pnl_") + QString::number(i));
            if (p)
                page->RemovePanel(p);
        }
    }
}

// ---- One control ----------------------------------------------------------------------------

QString TPDFPrint::NewRectName()
{
    // Border rectangles have no name in the form, so one is made up from the shared number source,
    // or from a counter of this object when there is no manager.
    if (dbm && dbm->gf)
        return QStringLiteral("B") + dbm->gf->GetNumber();
    return QStringLiteral("B") + QString::number(++FRectSerial);
}

void TPDFPrint::RenderControl(TPRLayoutPanel* panel, const TXMLNode& c)
{
    // Missing font and colour attributes get their defaults written into the element, so the code
    // below can read them without testing.
    if (A(c, QStringLiteral("fontname")).isEmpty())
        c.SetAttributes(QStringLiteral("fontname"), QStringLiteral("fnArial"));
    if (A(c, QStringLiteral("fontsize")).isEmpty())
        c.SetAttributes(QStringLiteral("fontsize"), QStringLiteral("10"));
    for (const QString& a : {QStringLiteral("fontcolor"), QStringLiteral("linecolor"), QStringLiteral("titlecolor")})
        if (A(c, a).isEmpty())
            c.SetAttributes(a, QStringLiteral("clBlack"));
    if (A(c, kType) == QLatin1String("memo"))
        c.SetAttributes(kType, QStringLiteral("textbox"));
    const QString type = TypeOf(c);
    const QString name = A(c, kName);
    auto geometry = [&](TPRControl* x) {
        x->Top = StrToInt(A(c, kTop));
        x->Left = StrToInt(A(c, QStringLiteral("left")));
        x->Width = StrToInt(A(c, QStringLiteral("width")));
        x->Height = StrToInt(A(c, QStringLiteral("height")));
        x->Visible = true;
    };
    if (type == QLatin1String("textbox")) {
        const QString al = A(c, QStringLiteral("al")).toLower();
        // Left-aligned or unaligned text becomes a TPRText. Other alignments use a TPRLabel, which
        // is centred unless the attribute says "right".
        const bool wrap = al.isEmpty() || al == QLatin1String("left");
        TPRTextControl* t = wrap ? static_cast<TPRTextControl*>(panel->Add<TPRText>(panel->OwnNames, name))
                                 : static_cast<TPRTextControl*>(panel->Add<TPRLabel>(panel->OwnNames, name));
        geometry(t);
        const int fs = StrToInt(A(c, QStringLiteral("fontsize")));
        // A size of zero or less prints as 12, while a missing size was already set to 10 above.
        t->FontSize = fs > 0 ? fs : 12;
        t->FontColor = PdfColor(A(c, QStringLiteral("fontcolor")));
        // bold and italic have no default, so a textbox without them raises in StrToBoolText.
        t->FontBold = StrToBoolText(A(c, QStringLiteral("bold")));
        t->FontItalic = StrToBoolText(A(c, QStringLiteral("italic")));
        const QString fn = A(c, QStringLiteral("fontname"));
        // With another font name the control keeps the face it was created with.
        if (fn == QLatin1String("fnArial") || fn == QLatin1String("fnFixedWidth") || fn == QLatin1String("fnTimesRoman"))
            t->FontName = PdfFormFontFace(fn);
        QString shown = A(c, kConstant);
        if (wrap) {
            static_cast<TPRText*>(t)->Text = shown;
        } else {
            // The blank the placeholder step appends does not make a zero visible.
            const QString z = shown.trimmed();
            if (z == QLatin1String("0") || z == QLatin1String("00") || z == QLatin1String(".00") || z == QLatin1String(".0"))
                shown.clear();
            auto* l = static_cast<TPRLabel*>(t);
            l->Caption = shown;
            l->Alignment = al == QLatin1String("right") ? TPRAlignment::Right : TPRAlignment::Center;
        }
        if (A(c, QStringLiteral("border")).toLower() == QLatin1String("true")) {
            // The frame takes over the designed position and the text moves inside it. A
            // left-aligned text at 10, 20 leaves the frame there and goes to 11, 21; a label moves
            // down by one while its frame becomes one unit wider.
            TPRRect* r = active_pnl->Add<TPRRect>(AOwner->Names, NewRectName());
            r->Left = t->Left;
            r->Top = t->Top;
            r->Height = t->Height;
            r->Width = wrap ? t->Width : t->Width + 1;
            r->Visible = true;
            r->LineColor = PdfColor(A(c, QStringLiteral("linecolor")));
            t->Left = wrap ? r->Left + 1 : r->Left;
            t->Top = r->Top + 1;
        }
        Trace(QStringLiteral("          ") + name + QStringLiteral("= ") + shown);
    } else if (type == QLatin1String("box")) {
        // The same box is drawn again on later pages, so the page count and the panel name are
        // added to keep its name unique among the owner's names.
        TPRRect* r = active_pnl->Add<TPRRect>(AOwner->Names, name + QString::number(pgcount) + active_pnl->Name);
        geometry(r);
        r->LineColor = PdfColor(A(c, QStringLiteral("linecolor")));
        if (!A(c, QStringLiteral("thick")).isEmpty())
            r->LineWidth = StrToInt(A(c, QStringLiteral("thick"))) - 1;
        if (!A(c, QStringLiteral("linestyle")).isEmpty())
            r->LineStyle = StrToInt(A(c, QStringLiteral("linestyle")));
        Trace(QStringLiteral("          ") + name + QStringLiteral("= Shape"));
    } else if (type == QLatin1String("image")) {
        TPRImage* img = active_pnl->Add<TPRImage>(AOwner->Names, name + active_pnl->Name);
        geometry(img);
        img->Top = img->Top - 5;
        QString path;
        const QString field = A(c, QStringLiteral("field"));
        const QString constant = A(c, kConstant);
        const QString source = A(c, QStringLiteral("imgsource"));
        // The first filled attribute decides: field, then constant, then imgsource. There is no
        // fallback to the next if it yields no picture. A constant that is not an existing file
        // means the picture stored with the form under the control's name.
        if (!field.isEmpty())
            path = GetFieldImage(field);
        else if (!constant.isEmpty())
            path = QFileInfo(constant).isFile() ? constant : GetImage(name);
        else if (!source.isEmpty())
            path = GetSourceImage(source);
        // With an empty path the image control stays on the page without a picture.
        if (!path.isEmpty()) {
            const QString ext = QFileInfo(path).suffix().toLower();
            if (ext == QLatin1String("emf") || ext == QLatin1String("wmf"))
                LogError(QStringLiteral("RenderControl"),
                         QStringLiteral("No decoder for the metafile picture ") + path + QStringLiteral(": not drawn"));
            else
                img->LoadFromFile(path);
        }
        Trace(QStringLiteral("          ") + name + QStringLiteral("= Image"));
    } else if (type == QLatin1String("grid")) {
        RenderGrid(c);
    }
}
