// Caption macros, number formats, the values of a grid row as evaluator variables, the cells of a
// result by row number or by key, and re-displaying a grid result.
#include "uMarvexQuery.h"
#include "uMarvexQueryInternal.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "UMarvexEVAL.h"
#include "uDBManager.h"
#include "uDisplayTypes.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uXDS.h"

using namespace query;

namespace {

// A data line of the grid: its marker holds "[v]", or it is a line of a wrapped value (a wrap
// flag and a band letter, and none of the heading or total marks).
bool IsDataMarker(const QString& m)
{
    // The value mark is tested first and settles the matter: "0o[b][v]" is a data line, while
    // "0o[b]" falls through to the next test and is refused.
    if (m.contains(QLatin1String("[v]")))
        return true;
    return m.size() >= 2 && (m.at(0) == u'0' || m.at(0) == u'1') && (m.at(1) == u'o' || m.at(1) == u'e')
           && !m.contains(QLatin1String("[b]"));
}

} // namespace

// Wraps the local marker test as a member, so that its callers and RegisterRow agree on which
// lines hold values.
bool TMarvexQuery::IsValueRowMarker(const QString& marker)
{
    return IsDataMarker(marker);
}

// Runs RePlaceCaption with escaping switched on, so "&", "<" and ">" in a macro's value become
// character references. The caption's own text around the macros is not escaped and may hold
// markup.
QString TMarvexQuery::RePlaceCaptionHtml(const QString& Heading, const QString& Caption)
{
    const bool before = FEscapeMacroValues;
    FEscapeMacroValues = true;
    // The guard puts the flag back when the scope is left by an exception too; otherwise later
    // plain captions would come out escaped.
    struct TRestore {
        bool& Flag;
        bool Value;
        ~TRestore() { Flag = Value; }
    } restore{FEscapeMacroValues, before};
    return RePlaceCaption(Heading, Caption);
}

// Replaces each {name} by a value: from OldValues for a footer caption or NewValues for a header
// caption when name is a column, else from the evaluator. With city holding Pune, "Total {city} x"
// gives prefix "Total ", suffix " x" and the result "Total  Pune  x", the value standing between
// two added blanks. In build mode the caption comes back untouched.
QString TMarvexQuery::RePlaceCaption(const QString& Heading, const QString& Caption)
{
    if (build)
        return Caption;
    // One pass from left to right: a macro's value is put in as it is and never read again as a
    // macro, so a value holding braces (a city "{username}") stays literal and evaluates nothing.
    QString done;
    QString rest = Caption;
    QString firstName;
    bool first = true;
    for (;;) {
        const int p = int(rest.indexOf(u'{'));
        const int q = int(rest.indexOf(u'}'));
        if (first && p < 0) {
            // no macro at all: the caption after two blanks, cut at 100 characters
            done = QStringLiteral("  ") + rest.left(100);
            rest.clear();
            break;
        }
        if (p < 0 || q < 0 || q < p) {
            // an unmatched brace leaves the rest as it is
            break;
        }
        const QString prefix = done + rest.left(p);
        // The text after a macro is limited to 100 characters at each pass, so a long tail is cut
        // as soon as a macro stands before it.
        const QString suffix = rest.mid(q + 1, 100);
        const QString name = rest.mid(p + 1, q - p - 1);
        if (first)
            firstName = name;
        first = false;
        // GetColNo counts from 1 and the value lists from 0, hence c - 1 below. A list that is
        // still shorter than the column number gives an empty value instead of a read past its
        // end.
        const int c = GetColNo(name);
        QString v;
        if (Heading == QLatin1String("footercaption") && c != -1)
            v = c - 1 < OldValues.size() ? OldValues[c - 1].trimmed() : QString();
        else if (Heading == QLatin1String("headercaption") && c != -1)
            v = c - 1 < NewValues.size() ? NewValues[c - 1].trimmed() : QString();
        else if (!name.trimmed().isEmpty()) {
            if (parser->Evaluate(name))
                v = parser->Value.trimmed();
        }
        // Escaping is done on the value alone, before it is joined to the caption, so nothing is
        // escaped twice when the loop goes round again.
        if (FEscapeMacroValues)
            v = HtmlEscape(v);
        // This name overrides whatever was found above: a Factor of 1 or less reads " in Actuals",
        // and 1000 reads " in 1000's".
        if (name.toLower() == QLatin1String("factor"))
            v = Factor <= 1 ? QStringLiteral(" in Actuals") : QStringLiteral(" in ") + QString::number(Factor) + QStringLiteral("'s");
        // A caption made of one macro and nothing else gets the bare value without the added
        // blanks, which also lets it come out empty for the test after the loop.
        if (!prefix.isEmpty() || !suffix.isEmpty()) {
            done = prefix + QStringLiteral(" ") + v + QStringLiteral(" ");
            rest = suffix;
        } else {
            done = v;
            rest.clear();
        }
    }
    QString result = done + rest;
    if (first)
        result = rest.isEmpty() ? done : Caption; // an unmatched brace before any macro
    // Reached when the caption is a lone macro without a value. "{region}" then shows the parent's
    // value of region, or the word region itself if the parent has none.
    if (result.isEmpty() && Heading == QLatin1String("columncaption"))
        result = GetParentVarValue(firstName);
    return result;
}

namespace {

// A text the float reader surely takes: an optional minus, digits, and optionally the decimal
// separator of the format settings with more digits. Most values are written so; the rest go
// through the reader itself.
bool PlainNumberText(const QString& s)
{
    // At 300 characters or fewer a plain decimal stays below the largest double (about 1.8e308),
    // so skipping the reader cannot hide an overflow. Longer texts are left to the reader.
    const qsizetype n = s.size();
    if (n == 0 || n > 300)
        return false;
    const char16_t* u = reinterpret_cast<const char16_t*>(s.constData());
    const char16_t dec = FormatSettings().DecimalSeparator.unicode();
    qsizetype i = u[0] == u'-' ? 1 : 0;
    const qsizetype start = i;
    while (i < n && u[i] >= u'0' && u[i] <= u'9')
        ++i;
    if (i == start)
        return false;
    if (i == n)
        return true;
    if (u[i] != dec)
        return false;
    const qsizetype frac = ++i;
    while (i < n && u[i] >= u'0' && u[i] <= u'9')
        ++i;
    // At least one digit must follow the separator: "12.5" passes, while "12." and ".5" are not
    // taken here and go to the reader.
    return i == n && i > frac;
}

} // namespace

// Works on the text rather than on a double, so long values keep their digits. Decimals are cut,
// not rounded: with "." as separator and Declen 2, "1234.567" becomes "1234.56", "1234.5" becomes
// "1234.50" and "12" becomes "12.00". A Declen of 0 leaves existing decimals alone. Text that is
// not a number is returned after RemoveCommas, and logged if there is a provider.
QString TMarvexQuery::FormatValue(const QString& value, int Declen, bool ApplyCommas)
{
    if (value.isEmpty())
        return QString();
    TGeneralFunctions& g = gf();
    QString s = g.RemoveCommas(value);
    double x = 0;
    if (!PlainNumberText(s) && !TryStrToFloat(s, x)) {
        if (QvProvider)
            LogLine(QStringLiteral("FormatValue"), QStringLiteral("'") + s + QStringLiteral("' is not a valid floating point value"));
        return s;
    }
    const QString dec = g.LocDecimalSeparator.isEmpty() ? QStringLiteral(".") : g.LocDecimalSeparator;
    const int d = int(s.indexOf(dec));
    // For "1234.5" with Declen 2, d is 4 and want is 4 + 1 + 2 = 7; the text has 6 characters, so
    // one zero is added. At most 21 zeros are ever added here.
    if (d >= 0 && Declen > 0) {
        // what (s + 21 zeros).left(d + |dec| + Declen) gives, without building the longer text
        const qsizetype want = d + dec.size() + Declen;
        if (want <= s.size())
            s.truncate(want);
        else
            s.append(QString(std::min<qsizetype>(want - s.size(), 21), u'0'));
    } else if (d < 0 && Declen > 0)
        s += dec + QString(Declen, u'0');
    // Grouping comes last because inserted separators would shift the position d that the cut
    // relies on.
    if (ApplyCommas)
        s = g.InsertSeparator(s);
    return s;
}

// A negative id means the column has no display expression. That case and a failed evaluation both
// give an empty text, so a caller cannot tell them apart.
QString TMarvexQuery::EvaluateDisplayExpression(int Exprid)
{
    if (Exprid >= 0 && parser->EvalPrepared(Exprid))
        return parser->Value;
    return QString();
}

// Names are compared without regard to case and the first match wins. No list and no such name
// both give an empty text.
QString TMarvexQuery::GetQryParamValue(const QString& ParamName)
{
    if (!PList)
        return QString();
    for (int i = 0; i < PList->Count(); ++i)
        if (PList->Names(i).compare(ParamName, Qt::CaseInsensitive) == 0)
            return PList->ValueFromIndex(i);
    return QString();
}

// Loads the values of one grid row into the evaluator's column variables, so that expressions
// evaluated next refer to that row. A negative ARow means the grid's current row. On a heading or
// total line nothing is set and the variables keep the values of the row registered before.
void TMarvexQuery::RegisterRow(int ARow)
{
    TStringGridData* g = fStringGrid;
    if (!g)
        return;
    if (ARow < 0)
        ARow = g->Row;
    const int last = g->ColCount() - 1;
    if (!IsDataMarker(g->Cells(last, ARow)))
        return;
    for (const auto& c : Cols) {
        const QChar type = TypeLetter(c->datatype);
        const int gc = GetColNo(c->columnname);
        int r = ARow;
        // A marker starting with "1" is a continuation of a wrapped value. If rows 4, 5 and 6
        // start with 0, 1 and 1, a call for row 6 climbs to row 4 and then appends the cells of
        // rows 5 and 6, so the variable gets the whole value whichever of its lines was asked for.
        while (r >= 0 && g->Cells(last, r).startsWith(u'1'))
            --r;
        QString v = r >= 0 ? g->Cells(gc, r) : QString();
        for (int k = (r < 0 ? 0 : r + 1); k < g->RowCount() && g->Cells(last, k).startsWith(u'1'); ++k)
            if (!g->Cells(gc, k).trimmed().isEmpty())
                v += g->Cells(gc, k);
        parser->SetVarValue(c->VIndex, type, v.trimmed());
    }
}

// The variant for another grid reads the one row as it stands and does not join continuation
// lines.
void TMarvexQuery::RegisterRow(int ARow, TStringGridData* TmpGrid)
{
    if (!TmpGrid)
        return;
    if (ARow < 0)
        ARow = TmpGrid->Row;
    if (!IsDataMarker(TmpGrid->Cells(TmpGrid->ColCount() - 1, ARow)))
        return;
    for (const auto& c : Cols) {
        const QString v = ARow < 0 ? QString() : TmpGrid->Cells(GetColNo(c->columnname), ARow).trimmed();
        parser->SetVarValue(c->VIndex, TypeLetter(c->datatype), v);
    }
}

// Returns a column's value in the RowNo-th data row, counted from 1, from the first source that
// applies: the grid, the XML result, or the JSON result. Total rows are not counted, so a number
// means the same data row in all three. A number past the end gives an empty text.
QString TMarvexQuery::GetRCell(const QString& ColName, int RowNo)
{
    if (RowNo <= 0)
        return QString();
    TGeneralFunctions& g = gf();
    int n = 0;
    if (fStringGrid) {
        // only lines that carry the data mark count: a total row whose colour tag holds a "v"
        // is no data line
        const int last = fStringGrid->ColCount() - 1;
        const int c = GetColNo(ColName);
        // The order in the condition matters: n advances on marked lines alone, because the
        // increment is skipped when the marker test fails.
        for (int r = fStringGrid->FixedRows(); r < fStringGrid->RowCount(); ++r)
            if (fStringGrid->Cells(last, r).contains(QLatin1String("[v]")) && ++n == RowNo)
                return g.RemoveCommas(fStringGrid->Cells(c, r));
        return QString();
    }
    if (!ShowAsJsonForWeb) {
        if (!Data)
            return QString();
        xNode = Data->DocumentElement();
        for (const TXMLNode& r : xNode.ChildNodes()) {
            if (r.NodeName() != QLatin1String("row"))
                continue;
            // xNode and rownode are members, so the search moves them: after a hit rownode stands
            // on the row found, otherwise on the last row element visited.
            rownode = r;
            // An XML row counts as data when qvrowtype is absent or empty. The JSON branch below
            // is stricter: there the mere presence of qvrowtype excludes the row.
            const TXMLNode t = r.ChildNodes().FindNode(QStringLiteral("qvrowtype"));
            if (t && !t.Text().isEmpty())
                continue;
            if (++n == RowNo) {
                const TXMLNode v = r.ChildNodes().FindNode(ColName);
                return v ? g.RemoveCommas(v.Text()) : QString();
            }
        }
        return QString();
    }
    if (!JsonData || !JsonArray)
        return QString();
    for (const auto& it : JsonArray->Items) {
        if (!it.second->IsObject() || it.second->Has(QStringLiteral("qvrowtype")))
            continue;
        if (++n == RowNo)
            return g.RemoveCommas(it.second->Text(ColName));
    }
    return QString();
}

// Looks a row up by key instead of by number and returns ColName from the first data row whose
// RColName holds Rvalue. The grid is not consulted. JSON rows compare the key value without regard
// to case, XML rows compare it exactly; both ignore blanks around it.
QString TMarvexQuery::GetCell(const QString& ColName, const QString& RColName, const QString& Rvalue)
{
    TGeneralFunctions& g = gf();
    if (ShowAsJsonForWeb && JsonData && JsonArray) {
        const QString want = Rvalue.trimmed().toLower();
        for (const auto& it : JsonArray->Items) {
            if (!it.second->IsObject() || it.second->Has(QStringLiteral("qvrowtype")))
                continue;
            if (it.second->Text(RColName).trimmed().toLower() == want)
                return g.RemoveCommas(it.second->Text(ColName));
        }
        return QString();
    }
    if (!Data)
        return QString();
    // The XML search uses lower-case element names, so column names may be passed in any case. The
    // JSON branch above passes them on as given.
    const QString col = ColName.toLower();
    const QString key = RColName.toLower();
    xNode = Data->DocumentElement();
    for (const TXMLNode& r : xNode.ChildNodes()) {
        if (r.NodeName() != QLatin1String("row"))
            continue;
        rownode = r;
        const TXMLNode t = r.ChildNodes().FindNode(QStringLiteral("qvrowtype"));
        if (t && !t.Text().isEmpty())
            continue;
        const TXMLNode k = r.ChildNodes().FindNode(key);
        if (k && k.Text().trimmed() == Rvalue.trimmed()) {
            const TXMLNode v = r.ChildNodes().FindNode(col);
            return v ? g.RemoveCommas(v.Text()) : QString();
        }
    }
    return QString();
}

// With OnlyCompute the existing rows stay and just the columns with an expression are worked out
// again. Otherwise the grid is emptied, the statements are run again and the rows are copied anew.
void TMarvexQuery::RefreshQuery(bool OnlyCompute)
{
    if (!fStringGrid)
        return;
    TotPivotRows = 0;
    if (HiddenRows)
        HiddenRows->Clear();
    RecordNo = 0;
    TStringGridData* g = fStringGrid;
    if (OnlyCompute) {
        const int row = g->Row, col = g->Col;
        for (int r = 1; r < g->RowCount(); ++r) {
            // The row's values must be in the evaluator before its expressions run, since these
            // read the column variables.
            RegisterRow(r);
            for (int k = 0; k < int(Cols.size()); ++k) {
                const TColData& c = *Cols[std::size_t(k)];
                if (c.exprid < 0)
                    continue;
                QString v = parser->EvalPrepared(c.exprid) ? parser->Value : QString();
                // A blank result counts as 0, so a numeric column with 2 decimals shows a zero
                // with two decimals rather than an empty cell.
                if (c.datatype == QLatin1String("n"))
                    v = NumberFixed(v.trimmed().isEmpty() ? 0 : StrToFloat(v), c.decimals);
                if (k + 1 < g->ColCount())
                    g->SetCells(k + 1, r, v);
            }
        }
        g->Row = row;
        g->Col = col;
        // The loop left the variables on the last data row it met; this brings them back to the
        // selected one.
        RegisterRow(g->Row);
        return;
    }
    if (HiColData.isEmpty())
        return;
    RunningGrpValue.clear();
    FirstFlag = true;
    const int row = g->Row, col = g->Col;
    ClearStringGrid();
    RemovePivotColumns();
    OldValues.clear();
    // Stands one line above the first data row, and the grid is cut to its fixed rows plus a
    // single line before filling.
    ActiveRow = g->FixedRows() - 1;
    g->SetRowCount(g->FixedRows() + 1);
    // Order matters: parameter values are set before the columns are created and the statements
    // run, and the rows are copied last.
    AssignParamValues();
    CallCreateColumns();
    RunSQLs();
    CopyToGrid();
    // The new result may be shorter: a selection on row 40 moves to row 11 when the grid now has
    // 12 rows.
    g->Row = row < g->RowCount() ? row : g->RowCount() - 1;
    g->Col = col;
    RegisterRow(g->Row);
    if (OnRefreshHeading)
        OnRefreshHeading();
}

// Rebuilds the grid from data sets that are already open: unlike RefreshQuery it neither assigns
// parameters nor runs statements.
void TMarvexQuery::RefreshView()
{
    filterreccount = 0;
    RecordNo = 0;
    if (!fStringGrid)
        return;
    TGeneralFunctions& gfn = gf();
    TStringGridData* g = fStringGrid;
    // Paging applies to results without a pivot. A pagesize of 0 keeps the size already set, while
    // the page number is handed over in any case.
    if (pivot < 0 && gfn.IViewSQLPagination) {
        if (pagesize != 0)
            gfn.pagination_pagesize = pagesize;
        gfn.pagination_pageno = pageno;
    }
    RunningGrpValue.clear();
    FirstFlag = true;
    const int row = g->Row, col = g->Col;
    ClearStringGrid();
    RemovePivotColumns();
    OldValues.clear();
    CallCreateColumns();
    ActiveRow = g->FixedRows() - 1;
    g->SetRowCount(g->FixedRows() + 1);
    // The data sets were read through by the earlier fill and must be rewound before copying. One
    // that is missing or inactive ends the refresh before any row is copied.
    for (auto& ds : QueryList) {
        if (!ds || !ds->CDS->Active())
            return;
        ds->CDS->First();
    }
    CopyToGrid();
    g->Row = row < g->RowCount() ? row : g->RowCount() - 1;
    g->Col = col;
    RegisterRow(g->Row);
    if (OnRefreshHeading)
        OnRefreshHeading();
}

// Turns a value into the text to print. Blank counts as 0, and so does a text that cannot be read,
// after its message has gone to logFailure. With ZeroOff a zero prints as nothing, which then
// covers those two cases as well.
QString TMarvexQuery::AdvanceLineNumber(const TColData& C, const QString& v,
                                        const std::function<void(const QString& message)>& logFailure)
{
    double x = 0;
    try {
        x = v.trimmed().isEmpty() ? 0 : StrToFloat(v.trimmed());
    } catch (const std::exception& ex) {
        logFailure(ErrorMessage(ex));
        x = 0;
    }
    if (C.ZeroOff && x == 0)
        return QString();
    // NumberFixed has already brought the number to C.decimals places, so FormatValue has nothing
    // left to cut and just adds the grouping.
    QString out = FormatValue(NumberFixed(x, C.decimals), C.decimals, C.applycomma);
    if (C.displayexprn >= 0) {
        // The display expression reads the column's variable, so the formatted text has to be
        // stored there before it is evaluated.
        parser->SetVarValue(C.VIndex, TypeLetter(C.datatype), out);
        out = EvaluateDisplayExpression(C.displayexprn);
    }
    return out;
}

// Fetches the caption of the current total and tells whether a footer is to be printed. A false
// result means that displaytotal is "F", or that the caption is empty or "0".
bool TMarvexQuery::FooterCaption(QString& caption, bool escapeMacroValues)
{
    // These expressions run first because they may set displaytotal, which is read on the next
    // line.
    EvalAdvanceExprs(QStringLiteral("f"));
    if (parser->GetVarValue(QStringLiteral("displaytotal")).toUpper() == QLatin1String("F"))
        return false;
    TotalPrinted = false;
    caption = ChildText(XTotal, QStringLiteral("a5"));
    if (!caption.trimmed().isEmpty() && caption.contains(u'{')) {
        // Unlike the guard in RePlaceCaptionHtml this one acts only if escaping was asked for
        // here, and then clears the flag; a flag set by the caller is left alone when
        // escapeMacroValues is false.
        struct TEscapeOnly {
            bool& Flag;
            bool On;
            ~TEscapeOnly()
            {
                if (On)
                    Flag = false;
            }
        } scope{FEscapeMacroValues, escapeMacroValues};
        if (escapeMacroValues)
            FEscapeMacroValues = true;
        caption = RePlaceCaption(QStringLiteral("footercaption"), caption);
    }
    return !(caption.isEmpty() || caption == QLatin1String("0"));
}
