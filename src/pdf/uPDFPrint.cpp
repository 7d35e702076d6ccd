/*
 * Turns the data sources named in a form's XML into flat text lines and row counts that its grids
 * and fields can be filled from. CopyPagesForRecords first enlarges PDFXML with one set of sources
 * and pages per further record; ExecuteDataSource then walks that enlarged tree, so the copies
 * have to be there before it runs. For each SQL source it builds the grid heading, fills in
 * placeholders, runs the query and has AddRecordLines wrap each record into lines of
 * FromSQLResultSet. The counts are written back as attributes of the source and, through
 * SetGridRowCounts, of its grids. GetSQLValue and GetSourceSQLValue later search the same lines.
 * BuildGridHeading also leaves fixedrows and title_rows behind as shared state for the source
 * being run.
 */
#include "uPDFPrint.h"

#include "uPDFPrintInternal.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uStoreData.h"
#include "uStructDef.h"
#include "uXDS.h"

#include <QFontMetricsF>
#include <QImage>
#include <QRegularExpression>

#include <cmath>

using namespace pdfprint;

namespace pdfprint {

// Text and comment nodes between the elements are dropped, and a null node gives an empty vector,
// so callers can loop over the result of a failed PdfChild without a check.
std::vector<TXMLNode> Elements(const TXMLNode& node)
{
    std::vector<TXMLNode> r;
    if (!node)
        return r;
    for (const TXMLNode& c : node.ChildNodes())
        if (c.NodeType() == ntElement)
            r.push_back(c);
    return r;
}

// The lists of the form end in a comma, so the piece after the last comma is dropped: "id,name,"
// gives id and name. An empty string gives an empty list. An item without a comma after it is not
// returned.
QStringList ListItems(const QString& s)
{
    QStringList r = s.split(QLatin1Char(','));
    r.removeLast();
    return r;
}

// A missing or blank attribute counts as 0, but text such as "12px" throws, so a typing error in
// the form is not taken for zero.
int IntAttr(const TXMLNode& n, const QString& name)
{
    const QString v = n.Attributes(name).trimmed();
    if (v.isEmpty())
        return 0;
    bool ok = false;
    const int i = v.toInt(&ok);
    if (!ok)
        throw EQvError(QStringLiteral("'%1' is not a valid integer value").arg(v));
    return i;
}

} // namespace pdfprint

namespace {

// A paint device of 96 dots per inch: texts are measured as the screen of the designs did.
const QPaintDevice* MeasureDevice()
{
    // One pixel is enough, since the image only lends its resolution to the font metrics. It is
    // static because the metrics objects are kept for the whole run.
    static QImage img = [] {
        QImage i(1, 1, QImage::Format_RGB32);
        i.setDotsPerMeterX(3780);
        i.setDotsPerMeterY(3780);
        return i;
    }();
    return &img;
}

// Selects the cells that AddRecordLines pads to two decimals.
bool IsFloatType(TFieldType t)
{
    return t == ftFloat || t == ftCurrency || t == ftSingle || t == ftExtended;
}

// The row data sources and name-value sources walk the page elements of the form.
std::vector<TXMLNode> PageElements(const TXMLNode& root)
{
    return Elements(PdfChild(PdfChild(root, QStringLiteral("page")), QStringLiteral("controls")));
}

// The first control of any page element whose lower-cased datasource equals source.
TXMLNode GridOfSource(const TXMLNode& root, const QString& source)
{
    for (const TXMLNode& page : PageElements(root))
        for (const TXMLNode& c : Elements(page))
            if (c.HasAttribute(QStringLiteral("datasource"))
                && c.Attributes(QStringLiteral("datasource")).toLower() == source)
                return c;
    return TXMLNode();
}

} // namespace

// Only direct children are looked at, the name has to match in case, and the first match wins. A
// null node in gives a null node out, so calls can be nested along a path and checked once at the
// end.
TXMLNode PdfChild(const TXMLNode& node, const QString& name)
{
    if (!node)
        return TXMLNode();
    for (const TXMLNode& c : node.ChildNodes())
        if (c.NodeType() == ntElement && c.NodeName() == name)
            return c;
    return TXMLNode();
}

TPDFPrint::TPDFPrint(TDBManager* pdbm) : dbm(pdbm)
{
    // The owner comes first, because the page is made by it, the report is built on that page, and
    // the panels are added to the page.
    AOwner = std::make_unique<TPRPageOwner>();
    PRPage1 = AOwner->AddPage();
    PRPage1->Visible = false;
    PReport1 = std::make_unique<TPReport>(PRPage1);
    PRLayoutPanel1 = PRPage1->AddPanel();
    PRLayoutPanel2 = PRPage1->AddPanel();
    PRLayoutPanel3 = PRPage1->AddPanel();
    PRLayoutPanel4 = PRPage1->AddPanel();
    PRLayoutPanel5 = PRPage1->AddPanel();
    auto make = [] { return std::make_unique<TStringList>(); };
    Grid_props = make();
    column_Alignment = make();
    column_color = make();
    Grid_Start_Pos = make();
    isTitleRow = true;
    Grid_Title = make();
    grid_title_color = make();
    grid_title_rcount = make();
    FromSQLResultSet = make();
    FromSQLGridResultSet = make();
    grid_Data_source = make();
    grid_total_value = make();
    grid_count_pos = make();
    grid_titles = make();
    g_curr_titles = make();
    grid_foot = make();
    g_curr_foot = make();
    pglist = make();
    CustomPageWidth = 612;
    CustomPageHeight = 1008;
    fsize = 0;
}

TPDFPrint::~TPDFPrint() = default;

// Without a debug object the message is dropped, so callers may log at any time without checking
// the setup first.
void TPDFPrint::LogError(const QString& routine, const QString& message) const
{
    if (dbm && dbm->gf && dbm->gf->DoDebug)
        dbm->gf->DoDebug->Log(dbm->gf->Qvp_logstr + QStringLiteral("\\uPDFPrint\\") + routine + QStringLiteral(" - ")
                              + message);
}

// Msg is a callback that may be unset, so it is tested as well as the objects that lead to it.
void TPDFPrint::Trace(const QString& s) const
{
    if (dbm && dbm->gf && dbm->gf->DoDebug && dbm->gf->DoDebug->Msg)
        dbm->gf->DoDebug->Msg(s);
}

// ---- Per-record copies ----------------------------------------------------------------------

void TPDFPrint::CopyPagesForRecords()
{
    // The template is a snapshot taken before anything is added. Copying from it rather than from
    // PDFXML keeps the copies for record 2 from including those already made for record 1.
    if (!PDFPageXML)
        PDFPageXML = LoadXMLData(PDFXML->XML());
    const TXMLNode root = PDFXML->DocumentElement();
    const TXMLNode uroot = PDFPageXML->DocumentElement();
    const TXMLNode ds = PdfChild(root, QStringLiteral("datasource"));
    const TXMLNode uds = PdfChild(uroot, QStringLiteral("datasource"));
    const TXMLNode controls = PdfChild(PdfChild(root, QStringLiteral("page")), QStringLiteral("controls"));
    const std::vector<TXMLNode> upages = PageElements(uroot);
    // Page elements are numbered on across the records: a two-page form for three records gets
    // p3 and p4, then p5 and p6.
    int k = int(upages.size());
    // Starts at 1 because the form's own sources and pages serve the first record of pglist.
    for (int i = 1; i < pglist->Count(); ++i) {
        // The prefix keeps names unique per record: for the second record a source named main
        // becomes p_1main. The same prefix goes on the controls' references further down, so each
        // copied control points to the source of its own record.
        const QString P = QStringLiteral("p_") + QString::number(i);
        const QString recid = pglist->Strings(i);
        for (const QString& kind : {QStringLiteral("sqls"), QStringLiteral("namevalue")}) {
            const TXMLNode target = PdfChild(ds, kind);
            const TXMLNode source = PdfChild(uds, kind);
            if (!target || !source)
                continue;
            for (const TXMLNode& s : Elements(source)) {
                const TXMLNode c = target.ChildNodes().Add(s);
                c.SetAttributes(QStringLiteral("name"), P + c.Attributes(QStringLiteral("name")));
                // ExecuteDataSource reads recid to learn which record a source belongs to; a
                // source without it is run for the first entry of pglist.
                c.SetAttributes(QStringLiteral("recid"), recid);
            }
        }
        if (!controls)
            continue;
        for (const TXMLNode& page : upages) {
            ++k;
            const TXMLNode np = controls.AddChild(QStringLiteral("p") + QString::number(k));
            np.SetAttributes(QStringLiteral("recordid"), recid);
            for (const TXMLNode& ctl : Elements(page)) {
                const TXMLNode c = np.ChildNodes().Add(ctl);
                c.SetAttributes(QStringLiteral("name"), P + c.Attributes(QStringLiteral("name")));
                // Only references that are filled in get the prefix. Prefixing an empty one would
                // tie a control without a source to a source that does not exist.
                for (const QString& a : {QStringLiteral("datasource"), QStringLiteral("sourcesql")}) {
                    const QString v = c.Attributes(a);
                    if (!v.isEmpty()) {
                        c.SetAttributes(a, P + v);
                        c.SetAttributes(QStringLiteral("recid"), recid);
                    }
                }
            }
        }
    }
}

// ---- Measuring and wrapping -----------------------------------------------------------------

namespace {

// One metrics object per face and size: building a font and its metrics costs far more than a
// measurement. A source measures cell after cell in one face and size, so the last one asked for
// is answered without a look-up. Each keeps the widths it measured: the cells of a source repeat
// the same words and beginnings of lines, and a measurement shapes its text every time.
class TMeasure {
public:
    explicit TMeasure(const QFont& font) : FMetrics(font, const_cast<QPaintDevice*>(MeasureDevice())) {}
    // The text may be raw data over another string: a width is kept under a copy of it.
    double Advance(const QString& text)
    {
        const auto it = FWidths.constFind(text);
        if (it != FWidths.constEnd())
            return *it;
        const double w = FMetrics.horizontalAdvance(text);
        // Bounds the memory of a long run. Dropping everything costs only new measurements, as the
        // widths can be worked out again at any time.
        if (FWidths.size() >= 50000)
            FWidths.clear();
        FWidths.insert(QString(text.constData(), text.size()), w);
        return w;
    }

private:
    QFontMetricsF FMetrics;
    QHash<QString, double> FWidths;
};

// The returned reference stays valid for the whole run: entries are never removed, and the map
// holds shared pointers, so the TMeasure objects stay put when the map grows. The statics have no
// lock, so callers must not measure from several threads at once.
TMeasure& Metrics(const QString& face, double size)
{
    static QHash<QString, std::shared_ptr<TMeasure>> cache;
    static QString lastFace;
    static double lastSize = -1;
    static TMeasure* last = nullptr;
    if (last && size == lastSize && face == lastFace)
        return *last;
    const QString key = face + u'|' + QString::number(size);
    auto it = cache.constFind(key);
    if (it == cache.constEnd())
        it = cache.insert(key, std::make_shared<TMeasure>(PdfFont(face, size)));
    lastFace = face;
    lastSize = size;
    last = it->get();
    return *last;
}

} // namespace

// Returns the rounded width plus a quarter as allowance: an advance of 40.4 gives 40 + 10 = 50.
// With the default rounding mode halves go to the even number, so 10 gives 10 + 2 = 12. A size of
// zero or less is measured as 8.
int TPDFPrint::MeasuredWidth(const QString& text, const QString& windowsFace, double size)
{
    const int w = int(std::lround(Metrics(windowsFace, size > 0 ? size : 8).Advance(text)));
    return w + int(std::nearbyint(w * 0.25));
}

// Returns the lines each closed by '~', so the piece after the last '~' of a split is empty and
// callers drop it. Empty text gives "~", one empty line. If five characters fit, "aa bb cc"
// becomes "aa bb~cc~".
QString TPDFPrint::WrapText(const QString& text, const QString& fontname, int width, int fontsize)
{
    const int size = fontsize == 0 ? 8 : fontsize;
    // The limit is a little more than the width, by one unit for each whole font size in it: width
    // 100 at size 8 gives 100 + 12 = 112.
    const int limit = width + int(std::trunc(double(width) / size));
    TMeasure& fm = Metrics(fontname, size);
    QString out;
    // Paragraphs are the text's own line breaks; each is wrapped at blanks, a word wider than
    // the line broken where it no longer fits, as a word-wrapping edit control does.
    QString t = text;
    // All kinds of line break become a single '\n'. "\r\n" has to be replaced first, or it would
    // count as two breaks and add an empty line.
    if (t.contains(u'\r')) {
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        t.replace(u'\r', u'\n');
    }
    qsizetype from = 0;
    // The test is <= so that empty text, and the empty paragraph after a closing line break, still
    // produce a line.
    while (from <= t.size()) {
        qsizetype to = t.indexOf(u'\n', from);
        if (to < 0)
            to = t.size();
        const QChar* para = t.constData() + from;
        const int n = int(to - from);
        from = to + 1;
        if (n == 0) {
            out += u'~';
            continue;
        }
        // The line so far is always the characters [ls, le) of the paragraph, so what is measured
        // is read in place.
        auto fits = [&](int a, int b) { return fm.Advance(QString::fromRawData(para + a, b - a)) <= limit; };
        // Blanks at the end of a line are dropped here, because le includes the blanks after the
        // last word although they were not measured.
        auto put = [&](int a, int b) {
            while (b > a && para[b - 1] == u' ')
                --b;
            out.append(para + a, b - a);
            out += u'~';
        };
        int ls = 0, le = 0;
        int i = 0;
        while (i < n) {
            // The next word with the blanks that follow it.
            int j = i;
            while (j < n && para[j] != u' ')
                ++j;
            // Measuring stops at wordEnd but the line is extended to j, so trailing blanks cannot
            // push a word that fits onto the next line.
            const int wordEnd = j;
            while (j < n && para[j] == u' ')
                ++j;
            // An empty line (ls == le) takes the next word whatever its width. Without that, a
            // word wider than the limit would be put off for ever and the loop would not end.
            if (ls == le || fits(ls, wordEnd)) {
                if (ls == le && !fits(i, wordEnd)) {
                    // Break the long word by characters.
                    int ps = i;
                    for (int k = i; k < j; ++k) {
                        // k > ps leaves at least one character on each line even if that character
                        // alone is wider than the limit. Blanks do not cause a break, so those
                        // after the word stay with its last piece.
                        if (k > ps && para[k] != u' ' && !fits(ps, k + 1)) {
                            out.append(para + ps, k - ps);
                            out += u'~';
                            ps = k;
                        }
                    }
                    // The last piece of the broken word becomes the current line, and following
                    // words may still join it.
                    ls = ps;
                } else if (ls == le) {
                    ls = i;
                }
                le = j;
                i = j;
            } else {
                // The line is written but i stays where it is, so the same word is tried again on
                // an empty line in the next pass.
                put(ls, le);
                ls = le = i;
            }
        }
        put(ls, le);
    }
    return out;
}

// Cuts to at most count characters, after the last blank, comma or full stop within them. "Amount
// due" with count 7 gives "Amount ", blank included, so the caller can go on exactly at the length
// of the piece. If there is no such mark, or the last one is the very first character, the cut is
// made at count, inside a word.
QString TPDFPrint::CutAtWordEnd(const QString& text, int count)
{
    if (count >= text.size()) {
        found = true;
        return text;
    }
    const QString head = text.left(count);
    for (int p = int(head.size()) - 1; p >= 0; --p) {
        const QChar c = head[p];
        if (c == u' ' || c == u',' || c == u'.') {
            if (p >= 1)
                return head.left(p + 1);
            break;
        }
    }
    return head;
}

// Empty or blank text gives true, as there is no character to object to; a sign or a decimal mark
// gives false.
bool TPDFPrint::IsAllDigits(const QString& text) const
{
    const QString t = text.trimmed().toLower();
    for (const QChar c : t)
        if (!QStringLiteral("1234567890").contains(c))
            return false;
    return true;
}

// ---- Field placeholders ---------------------------------------------------------------------

QString TPDFPrint::ReplaceSQLFields(const QString& sql)
{
    // Accepts numbers, names and comma-separated lists of them, such as "12, 13" or "-4.5". A
    // blank inside an item, as in "1 or 2", does not match, and neither does an empty value.
    static const QRegularExpression safeList(
        QStringLiteral("^\\s*-?[A-Za-z0-9_.]+(\\s*,\\s*-?[A-Za-z0-9_.]+)*\\s*$"));
    QString out;
    bool inQuote = false;
    int i = 0;
    const int n = int(sql.size());
    while (i < n) {
        const QChar c = sql[i];
        if (c == u'\'') {
            // A doubled quote inside a literal flips the flag twice and so leaves it as it was.
            inQuote = !inQuote;
            out += c;
            ++i;
            continue;
        }
        if (c != u'{') {
            out += c;
            ++i;
            continue;
        }
        const int close = int(sql.indexOf(u'}', i + 1));
        if (close < 0) {
            // An opening brace without a closing one is no placeholder; the rest of the statement
            // is copied as it stands.
            out += sql.mid(i);
            break;
        }
        const QString name = sql.mid(i + 1, close - i - 1).trimmed();
        QString value = storedata ? storedata->GetFieldValue(name, 1) : QString();
        if (inQuote) {
            // Within a literal any text is allowed, with its quotes doubled so that it cannot end
            // the literal: O'Neil becomes O''Neil.
            value.replace(QLatin1Char('\''), QStringLiteral("''"));
        } else if (!safeList.match(value).hasMatch()) {
            throw EQvError(QStringLiteral("The value of {%1} cannot be put into the SQL outside quotes: \"%2\" is not "
                                          "a number or a list of numbers or names.")
                               .arg(name, value));
        }
        out += value;
        // Scanning goes on in the statement behind the brace, so braces or quotes within an
        // inserted value are not interpreted and do not change inQuote.
        i = close + 1;
    }
    return out;
}

// ---- Data sources ---------------------------------------------------------------------------

int TPDFPrint::AddRecordLines(const QString& source, TXDS& x, const TStringList& columns, int& fontsize,
                              QString& fontname)
{
    TClientDataSet& cds = *x.CDS;
    const int nc = cds.FieldCount();
    // The definitions of the columns, read from the list once per source.
    if (FColumnsOf != &columns || int(FColumnDefs.size()) != nc) {
        // The definitions are remembered by the address of the list, which is why
        // ExecuteDataSource resets FColumnsOf for each source: a new list may be given the address
        // of a freed one.
        FColumnsOf = &columns;
        FColumnDefs.assign(size_t(nc), TColumnDef());
        FListFontSize.clear();
        FListFontName.clear();
        FHasFontSize = FHasFontName = false;
        for (int e = 0; e < columns.Count(); ++e) {
            const QString ename = columns[e].section(QLatin1Char(','), 0, 0).toLower();
            if (ename == QLatin1String("fontsize")) {
                FHasFontSize = true;
                FListFontSize = columns[e].section(QLatin1Char(','), 1).trimmed();
            } else if (ename == QLatin1String("fontname")) {
                FHasFontName = true;
                FListFontName = columns[e].section(QLatin1Char(','), 1);
            }
        }
        for (int c = 0; c < nc; ++c) {
            const QString cname = cds.Fields(c)->FieldName();
            for (int e = 0; e < columns.Count(); ++e) {
                const QString entry = columns[e];
                const QString ename = entry.section(QLatin1Char(','), 0, 0);
                // Entries have the form name,width,type and the first match counts. The fontsize
                // entry is the grid's font setting, so a column of that name must not take its
                // size as a width.
                if (ename.compare(cname, Qt::CaseInsensitive) == 0 && ename.toLower() != QLatin1String("fontsize")) {
                    FColumnDefs[size_t(c)] = {entry.section(QLatin1Char(','), 1, 1).trimmed().toInt(),
                                              entry.section(QLatin1Char(','), 2, 2), true};
                    break;
                }
            }
        }
    }
    std::vector<QStringList> cells(nc);
    int L = 1;
    for (int c = 0; c < nc; ++c) {
        TField* f = cds.Fields(c);
        const TColumnDef& def = FColumnDefs[size_t(c)];
        const int width = def.defined ? def.width : 0;
        const QString& type = def.type;
        const bool defined = def.defined;
        // fontsize and fontname belong to the caller and keep their values from record to record.
        // They are set before the cell is measured, as both measuring and wrapping depend on them.
        if (defined) {
            if (FHasFontSize)
                fontsize = FListFontSize.toInt();
            if (FHasFontName)
                fontname = FListFontName;
        }
        QString text = f->AsString();
        if (IsFloatType(f->DataType())) {
            // The field's text is the display's, and so is the padding's decimal mark: the lines
            // are shown and summed with the display's settings.
            const QChar mark = FormatSettings().DecimalSeparator;
            const int dot = int(text.indexOf(mark));
            // An empty cell becomes 0.00, 12 becomes 12.00 and 12.5 becomes 12.50 with a point as
            // decimal mark; 12.345 is left as it is.
            if (text.isEmpty())
                text = QStringLiteral("0") + mark + QStringLiteral("00");
            else if (dot < 0)
                text += mark + QStringLiteral("00");
            else if (text.size() - dot - 1 == 1)
                text += u'0';
        }
        bool multi = false;
        // Line breaks become '~', the mark at which the cell is split below. multi sends the cell
        // through that split even if it is narrow enough for one line.
        if (defined && text.contains(QStringLiteral("\r\n"))) {
            multi = true;
            text.replace(QStringLiteral("\r\n"), QStringLiteral("~"));
        }
        const QString face = PdfFormFontFace(fontname);
        // Padding blanks around a number do not count towards its width, but they stay in the
        // cell.
        const QString measured = type.compare(QLatin1String("n"), Qt::CaseInsensitive) == 0 ? text.trimmed() : text;
        const int mw = MeasuredWidth(measured, face, fontsize);
        // This is only a first test with MeasuredWidth's allowance; WrapText decides by the plain
        // width. A text 90 wide in a column of 100 at size 8 measures 90 + 22 = 112 and goes to
        // WrapText, whose limit of 112 keeps it on one line.
        if (mw >= width || multi) {
            // A width of 0, which a column without a definition also has, means no wrapping; the
            // added '~' gives the text the same ending as WrapText's result.
            const QString lines = width == 0 ? text + u'~' : WrapText(text, face, width, fontsize);
            QStringList parts = lines.split(u'~');
            parts.removeLast();
            cells[c] = parts;
        } else {
            cells[c] = QStringList{text};
        }
        L = std::max(L, int(cells[c].size()));
    }
    std::vector<QString> names(static_cast<std::size_t>(nc));
    // Room for the fixed parts of a line: 5 characters for the flag with its separators and 2 for
    // the closing "$$". Each column adds 4, for "__" and "$$".
    qsizetype length = source.size() + 7;
    for (int c = 0; c < nc; ++c) {
        names[std::size_t(c)] = cds.Fields(c)->FieldName();
        length += names[std::size_t(c)].size() + 4;
    }
    for (int r = 0; r < L; ++r) {
        QString line;
        qsizetype cellsLength = 0;
        for (int c = 0; c < nc; ++c)
            if (r < cells[c].size())
                cellsLength += cells[c][r].size();
        line.reserve(length + cellsLength);
        line += source;
        // T marks the first line of a record and F its continuation lines. A record with a cell of
        // two lines gives "q,T,$$id__7$$note__first$$$$" and "q,F,$$id__$$note__second$$$$".
        // Columns that have run out of lines are still named, with an empty value.
        line += r == 0 ? u",T,$$" : u",F,$$";
        for (int c = 0; c < nc; ++c) {
            line += names[std::size_t(c)];
            line += u"__";
            if (r < cells[c].size())
                line += cells[c][r];
            line += u"$$";
        }
        line += u"$$";
        FromSQLResultSet->Add(line);
    }
    return L;
}

// Errors while a query is opened or read are logged and the next source is run. Errors from
// BuildGridHeading and ReplaceSQLFields arise outside the try block and end the whole run.
void TPDFPrint::ExecuteDataSource()
{
    Trace(QStringLiteral("     Preparing Data Source from SQL"));
    FromSQLResultSet->Clear();
    const TXMLNode root = PDFXML->DocumentElement();
    const TXMLNode ds = PdfChild(root, QStringLiteral("datasource"));
    if (!ds)
        return;
    TGeneralFunctions* gf = dbm->gf;
    // Gives each parameter the stored value of the field with the same name, typed by the first
    // letter of the field's data type. A parameter without such a field is bound as an empty value
    // of type "c".
    auto bind = [this](TXDS& x) {
        TParams& ps = x.CDS->Params();
        for (int p = 0; p < ps.Count(); ++p) {
            const QString name = ps.Items(p)->Name();
            pFld fld = storedata && storedata->structdef ? storedata->structdef->GetField(name) : nullptr;
            if (fld)
                x.AssignParam(p, storedata->GetFieldValue(name, 1), fld->DataType.left(1));
            else
                x.AssignParam(p, QString(), QStringLiteral("c"));
        }
    };
    const TXMLNode sqls = PdfChild(ds, QStringLiteral("sqls"));
    if (sqls) {
        SQLNodes = sqls;
        auto x = std::make_unique<TXDS>(QStringLiteral("xx"), dbm->Connection, gf);
        x->SetBuffered(true);
        double lastRecid = 0;
        for (const TXMLNode& S : Elements(sqls)) {
            int lineCount = 0;
            if (pglist->Count() > 0) {
                const QString r = S.Attributes(QStringLiteral("recid"));
                const double recid = StrToFloat(r.isEmpty() ? pglist->Strings(0) : r);
                // Sources of the same record follow one another, so SetStoreData is called only
                // when the record changes. It has to come before the placeholders and parameters
                // of the source are filled in.
                if (recid != lastRecid) {
                    if (SetStoreData)
                        SetStoreData(recid);
                    lastRecid = recid;
                }
            }
            const QString name = S.Attributes(QStringLiteral("name"));
            // Must run before the rows are counted: it sets fixedrows and title_rows, which the
            // filling and the attributes below use.
            BuildGridHeading(name);
            x->CDS->SetCommandText(ReplaceSQLFields(S.Text()));
            bind(*x);
            try {
                x->open();
                sqlresultsetrows = 0;
                std::unique_ptr<TStringList> cols;
                if (!x->CDS->IsEmpty()) {
                    sqlresultsetrows = x->CDS->RecordCount();
                    S.SetAttributes(QStringLiteral("rows"), QString::number(sqlresultsetrows));
                    cols = GetGridColumnList(name);
                    FColumnsOf = nullptr;
                    int fontsize = 0;
                    QString fontname;
                    // Only the lines beyond the first of each record are added up, as the records
                    // themselves are already counted in rows.
                    for (x->CDS->First(); !x->CDS->Eof(); x->CDS->Next())
                        lineCount += AddRecordLines(name, *x, *cols, fontsize, fontname) - 1;
                }
                if (fixedrows > 0) {
                    // A source the run has not counted (no rows attribute) counts as empty.
                    const QString rowsText = S.Attributes(QStringLiteral("rows")).trimmed();
                    const int R = rowsText.isEmpty() ? 0 : rowsText.toInt();
                    const int T = R + lineCount;
                    int fill = 0;
                    if (fixedrows > T) {
                        fill = fixedrows - T;
                    } else if (fixedrows != title_rows) {
                        // The data fills at least one page, so it is padded to a multiple of the
                        // rows a page has left beside its titles. With fixedrows 20, title_rows 2
                        // and T = 25, d is 18 and k = 11 gives 36. The enclosing test keeps d from
                        // being 0, by which the remainder cannot be taken.
                        const int d = fixedrows - title_rows;
                        fill = 101;
                        for (int k = 0; k <= 100; ++k)
                            if ((T + k) % d == 0) {
                                fill = k;
                                break;
                            }
                    }
                    for (int k = 0; k < fill; ++k) {
                        // A filler line has all columns with empty values and counts as a record
                        // of its own, hence the T.
                        QString line = name + QStringLiteral(",T,$$");
                        for (int c = 0; c < x->CDS->FieldCount(); ++c)
                            line += x->CDS->Fields(c)->FieldName() + QStringLiteral("__$$");
                        FromSQLResultSet->Add(line + QStringLiteral("$$"));
                        ++lineCount;
                    }
                }
                const QString rowsText = S.Attributes(QStringLiteral("rows")).trimmed();
                if (rowsText.isEmpty() && fixedrows <= 0 && x->CDS->IsEmpty())
                    S.SetAttributes(QStringLiteral("rows"), QStringLiteral("0"));
                // Records, continuation lines and filler lines together. Three records, one of
                // them on two lines, with fixedrows 10 and one title row: T is 4, six lines are
                // filled in, rows becomes 3 + 7 = 10 and srows 11.
                const int rows = S.Attributes(QStringLiteral("rows")).trimmed().toInt() + lineCount;
                S.SetAttributes(QStringLiteral("rows"), QString::number(rows));
                S.SetAttributes(QStringLiteral("trcount"), QString::number(title_rows));
                S.SetAttributes(QStringLiteral("srows"), QString::number(rows + title_rows));
            } catch (const std::exception& e) {
                LogError(QStringLiteral("ExecuteDataSource"), ErrorMessage(e));
                S.SetAttributes(QStringLiteral("trcount"), QString::number(title_rows));
            }
            // Stands behind the catch so that the data set is closed after a failure too; the next
            // source uses the same object.
            x->close();
        }
        // Waits until all SQL sources have run, because it copies their final counts to the grids.
        SetGridRowCounts();
    }
    const TXMLNode nv = PdfChild(ds, QStringLiteral("namevalue"));
    if (nv) {
        auto x = std::make_unique<TXDS>(QStringLiteral("xx"), dbm->Connection, gf);
        x->SetBuffered(true);
        for (const TXMLNode& N : Elements(nv)) {
            const QString name = N.Attributes(QStringLiteral("name"));
            x->CDS->SetCommandText(N.Text());
            bind(*x);
            try {
                x->open();
                // A name-value query has exactly two columns, the first giving the name and the
                // second the value; results of another shape are skipped. The lines, such as
                // "nv,city__Rome$$$$", carry no T or F and follow those of the SQL sources.
                if (x->CDS->FieldCount() == 2)
                    for (x->CDS->First(); !x->CDS->Eof(); x->CDS->Next())
                        FromSQLResultSet->Add(name + u',' + x->CDS->Fields(0)->AsString() + QStringLiteral("__")
                                              + x->CDS->Fields(1)->AsString() + QStringLiteral("$$$$"));
            } catch (const std::exception& e) {
                LogError(QStringLiteral("ExecuteDataSource"), ErrorMessage(e));
            }
            x->close();
        }
    }
}

// ---- Value lookups --------------------------------------------------------------------------


QString TPDFPrint::GetSQLValue(const QString& name, int /*row*/)
{
    try {
        QString result;
        for (int i = 0; i < FromSQLResultSet->Count(); ++i)
            if (WalkPairs(FromSQLResultSet->Strings(i), 0, [&](const QString& k, const QString& v) {
                    if (k.compare(name, Qt::CaseInsensitive) != 0)
                        return false;
                    result = v;
                    return true;
                }))
                return result;
    } catch (const std::exception& e) {
        Trace(QStringLiteral("Executing GetSQLValue - Error : ") + ErrorMessage(e));
    }
    return QString();
}

QString TPDFPrint::GetSourceSQLValue(const QString& name, const QString& source)
{
    QString result;
    for (int i = 0; i < FromSQLResultSet->Count(); ++i) {
        const QString& line = FromSQLResultSet->Strings(i);
        if (!line.contains(source))
            continue;
        if (WalkPairs(line, 500, [&](const QString& k, const QString& v) {
                if (k.compare(name, Qt::CaseInsensitive) != 0)
                    return false;
                // The value is cut to its first 100 characters, unlike in GetSQLValue.
                result = v.left(100);
                return true;
            }))
            return result;
    }
    return QString();
}

// ---- Grid preparations ----------------------------------------------------------------------

void TPDFPrint::BuildGridHeading(const QString& source)
{
    const TXMLNode g = GridOfSource(PDFXML->DocumentElement(), source);
    if (!g)
        return;
    fixedrows = IntAttr(g, QStringLiteral("fixedrows"));
    // The form's size is scaled and cut to a whole number: 11 gives 8.25 and so 8. A missing size
    // gives 0, which is still enough to measure with, but not to wrap.
    const double fs = std::trunc(g.Attributes(QStringLiteral("fontsize")).trimmed().toDouble() * 0.75);
    // The defaults are written into the form itself, so whatever reads the grid's attributes
    // afterwards finds them filled in.
    for (const QString& a : {QStringLiteral("showtitle"), QStringLiteral("headline"), QStringLiteral("footline")})
        if (g.Attributes(a).isEmpty())
            g.SetAttributes(a, QStringLiteral("true"));
    const QString face = PdfFormFontFace(g.Attributes(QStringLiteral("fontname")));
    const QStringList heading = ListItems(g.Attributes(QStringLiteral("heading")));
    const QStringList widths = ListItems(g.Attributes(QStringLiteral("colwidths")));
    std::vector<QStringList> cols;
    bool wrapped = false;
    for (int c = 0; c < heading.size(); ++c) {
        const QString title = heading[c];
        bool ok = false;
        const int w = c < widths.size() ? widths[c].trimmed().toInt(&ok) : 0;
        // Each heading needs a numeric width at the same position in colwidths; a list that is too
        // short is refused like a wrong number.
        if (c >= widths.size() || !ok)
            throw EQvError(QStringLiteral("'%1' is not a valid integer value").arg(c < widths.size() ? widths[c] : QString()));
        const int need = MeasuredWidth(title, face, fs);
        if (!wrapped && need <= w) {
            cols.push_back(QStringList{title});
            continue;
        }
        // Once one heading needs wrapping, all columns after it take this path as well, even those
        // that fit.
        wrapped = true;
        if (fs < 1)
            throw EQvError(QStringLiteral("The grid of %1 has no font size to wrap its heading").arg(source));
        // n is the number of characters per line, estimated from the width: 40 at size 8 gives 5,
        // and 7 with the 2 added below. "Amount due" is then split into "Amount " and "due". For a
        // width that is not negative the 2 also keeps n above zero, so each piece takes something
        // off rest and the loop ends.
        int n = need > w ? int(std::trunc(w / fs)) : w / 8;
        n += 2;
        QString joined;
        if (w == 0) {
            joined = title + u'~';
        } else {
            QString rest = title;
            while (rest.size() > n) {
                const QString piece = CutAtWordEnd(rest, n);
                joined += piece + u'~';
                rest = rest.mid(piece.size());
            }
            joined += rest + u'~';
        }
        QStringList parts = joined.split(u'~');
        parts.removeLast();
        cols.push_back(parts);
    }
    // Starts at 1, so a grid without headings still gets one title line.
    int H = 1;
    for (const QStringList& c : cols)
        H = std::max(H, int(c.size()));
    const bool headline = g.Attributes(QStringLiteral("headline")).toLower() != QLatin1String("false");
    for (int r = 0; r < H; ++r) {
        // Only the first title line can carry T, and only if headline is not false. Unlike in the
        // data lines, no comma follows the flag.
        QString line = source + u',' + (r == 0 && headline ? QStringLiteral("T$$") : QStringLiteral("F$$"));
        for (const QStringList& c : cols) {
            const QString cell = r < c.size() ? c[r] : QString();
            // Shorter headings are filled up with the marker eieie, so that no two separators
            // stand side by side and each column keeps its place. Code that reads these lines has
            // to know the marker.
            line += (cell.isEmpty() ? QStringLiteral("eieie") : cell) + QStringLiteral("$$");
        }
        grid_titles->Add(line);
    }
    // Hidden titles take up no rows, although their lines have been added to grid_titles all the
    // same.
    title_rows = g.Attributes(QStringLiteral("showtitle")).toLower() == QLatin1String("false") ? 0 : H;
    grid_foot->Add(source + u','
                   + (g.Attributes(QStringLiteral("footline")).toLower() != QLatin1String("false") ? QStringLiteral("T$$")
                                                                                                  : QStringLiteral("F$$")));
}

// Builds the entries that AddRecordLines takes apart again, such as "id,40,n", followed by
// "fontsize,10" and "fontname,Arial" if the grid sets them. Without a grid the list is empty, and
// the columns then go unwrapped.
std::unique_ptr<TStringList> TPDFPrint::GetGridColumnList(const QString& source)
{
    auto list = std::make_unique<TStringList>();
    const TXMLNode g = GridOfSource(PDFXML->DocumentElement(), source);
    if (!g)
        return list;
    const QStringList names = ListItems(g.Attributes(QStringLiteral("colnames")));
    const QStringList widths = ListItems(g.Attributes(QStringLiteral("colwidths")));
    const QStringList types = ListItems(g.Attributes(QStringLiteral("coltypes")));
    // value() gives an empty string where widths or types are shorter than names, which is later
    // read as width 0 and no type.
    for (int c = 0; c < names.size(); ++c)
        list->Add(names[c] + u',' + widths.value(c) + u',' + types.value(c));
    const QString fs = g.Attributes(QStringLiteral("fontsize"));
    // The size is handed on as written in the form, without the scaling that BuildGridHeading
    // applies.
    if (!fs.isEmpty())
        list->Add(QStringLiteral("fontsize,") + fs);
    const QString fn = g.Attributes(QStringLiteral("fontname"));
    if (!fn.isEmpty())
        list->Add(QStringLiteral("fontname,") + fn);
    return list;
}

// Passes the counts of each source on to the grids that show it, including those on pages copied
// for further records. Names are compared without regard to case, and a grid whose source is not
// found keeps its attributes.
void TPDFPrint::SetGridRowCounts()
{
    const TXMLNode root = PDFXML->DocumentElement();
    const TXMLNode sqls = PdfChild(PdfChild(root, QStringLiteral("datasource")), QStringLiteral("sqls"));
    if (!sqls)
        return;
    const std::vector<TXMLNode> sources = Elements(sqls);
    auto num = [](const TXMLNode& n, const QString& a) {
        const QString v = n.Attributes(a).trimmed();
        return v.isEmpty() ? 0 : v.toInt();
    };
    for (const TXMLNode& page : PageElements(root))
        for (const TXMLNode& c : Elements(page)) {
            if (c.Attributes(QStringLiteral("type")).toLower() != QLatin1String("grid"))
                continue;
            const QString d = c.Attributes(QStringLiteral("datasource")).toLower();
            if (d.isEmpty())
                continue;
            for (const TXMLNode& s : sources)
                if (s.Attributes(QStringLiteral("name")).toLower() == d) {
                    // A grid's rows include its title lines, while those of the source do not: 10
                    // rows and a trcount of 1 give the grid 11.
                    c.SetAttributes(QStringLiteral("rows"),
                                    QString::number(num(s, QStringLiteral("rows")) + num(s, QStringLiteral("trcount"))));
                    c.SetAttributes(QStringLiteral("trcount"), s.Attributes(QStringLiteral("trcount")));
                    c.SetAttributes(QStringLiteral("srows"), s.Attributes(QStringLiteral("srows")));
                }
        }
}
