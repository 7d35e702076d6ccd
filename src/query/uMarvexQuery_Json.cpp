// The JSON family (a document for a host), the JSON family of the web client, and the web
// response: component properties and the envelope with the request's counters.
#include "uMarvexQuery.h"
#include "uMarvexQueryInternal.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "UMarvexEVAL.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uXDS.h"

#include <algorithm>

using namespace query;

namespace {

// A value of the web document: backslashes doubled, line ends "\n", a tab "\t", any other
// control character \u00XX (JSON readers refuse it raw). The writer adds the quote escapes.
// Data cells, headings, sub-totals, advance lines, totals and component properties all take it,
// so the response is JSON that any reader parses.
QString WebCell(const QString& s)
{
    // a cell with nothing to escape is given back as it is, without a copy
    const char16_t* u = reinterpret_cast<const char16_t*>(s.constData());
    // Looks for the first character that needs rewriting. Quotes are not looked for, because the
    // writer escapes those. When one is found, the loop further down starts again from the first
    // character, so k serves as nothing more than a yes or no.
    qsizetype k = 0;
    while (k < s.size() && u[k] >= 0x20 && u[k] != u'\\')
        ++k;
    if (k == s.size())
        return s;
    QString out;
    out.reserve(s.size() + 8);
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s.at(i).unicode();
        if (c == u'\\')
            out += QLatin1String("\\\\");
        else if (c == u'\r') {
            // A carriage return with its line feed counts as one line end, so the line feed is
            // stepped over: "a", CR, LF, "b" gives one \n, not two. A carriage return on its own
            // also gives \n.
            out += QLatin1String("\\n");
            if (i + 1 < s.size() && s.at(i + 1) == u'\n')
                ++i;
        } else if (c == u'\n')
            out += QLatin1String("\\n");
        else if (c == u'\t')
            out += QLatin1String("\\t");
        else if (c < 0x20)
            out += QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0'));
        else
            out += QChar(c);
    }
    return out;
}

// Lower-cases the a12 text and returns what GetParentVarValue gives for it. The heading and footer
// methods compare the result with the column names and put their caption in the column that
// matches.
QString GroupColumn(TMarvexQuery& q, const TXMLNode& t)
{
    return q.GetParentVarValue(ChildText(t, QStringLiteral("a12")).toLower());
}

// Adds the link members of a column to its head descriptor. The web form writes them with an "@"
// prefix and keeps empty values; the host form drops empty ones and has no parentrefresh member.
void Hyperlinks(TMarvexQuery& q, const TColData& c, const PJsonNode& d, bool web)
{
    if (!q.hnode)
        return;
    const QString at = web ? QStringLiteral("@") : QString();
    for (const TXMLNode& h : q.hnode.ChildNodes()) {
        if (h.NodeType() != ntElement)
            continue;
        // The source name must equal the column name exactly, including case. The walk does not
        // stop at a match, so several links with the same source all write to this descriptor.
        if (h.Attributes(QStringLiteral("source")) != c.columnname)
            continue;
        QStringList map;
        for (const TXMLNode& m : h.ChildNodes())
            if (m.NodeType() == ntElement)
                map.append(m.Attributes(QStringLiteral("n")) + QStringLiteral("=") + m.Attributes(QStringLiteral("v")));
        // The map lists name=value pairs joined by commas, for example "a=:x,b=:y". A link without
        // child elements maps the column to itself: column cust gives "cust=:cust".
        const QString mapText = map.isEmpty() ? c.columnname + QStringLiteral("=:") + c.columnname : map.join(u',');
        // Exactly "False" means open. Other text, a lower-case "false" included, means load.
        const QString hltype = h.Attributes(QStringLiteral("load")) == QLatin1String("False") ? QStringLiteral("open") : QStringLiteral("load");
        if (web) {
            d->Add(at + QStringLiteral("hlink"), h.Attributes(QStringLiteral("sname")));
            d->Add(at + QStringLiteral("pop"), h.Attributes(QStringLiteral("pop")));
            d->Add(at + QStringLiteral("hltype"), hltype);
            d->Add(at + QStringLiteral("parentrefresh"), TF(h.Attributes(QStringLiteral("refresh")).toLower() == QLatin1String("true")));
            d->Add(at + QStringLiteral("map"), mapText);
        } else {
            d->AddNonEmpty(QStringLiteral("hlink"), h.Attributes(QStringLiteral("sname")));
            d->AddNonEmpty(QStringLiteral("pop"), h.Attributes(QStringLiteral("pop")));
            d->AddNonEmpty(QStringLiteral("hltype"), hltype);
            d->AddNonEmpty(QStringLiteral("map"), mapText);
        }
    }
}

} // namespace

// Starts an empty document and an empty rows array. Dropping the current row matters for pivots: a
// pivoted record may add to JsonObj1 without opening a row, and would otherwise write into a row
// of the previous document.
void TMarvexQuery::InitJsonVars()
{
    JsonData = TJsonNode::NewObject();
    JsonArray = TJsonNode::NewArray();
    JsonObj1.reset();
}

// The document and the rows array are made on demand when the caller did not make them.
PJsonNode TMarvexQuery::JsonRoot()
{
    if (!JsonData)
        JsonData = TJsonNode::NewObject();
    return JsonData;
}

PJsonNode TMarvexQuery::JsonRows()
{
    if (!JsonArray)
        JsonArray = TJsonNode::NewArray();
    return JsonArray;
}

// Copies the non-empty desc and apply attributes of the named action, found under "actions" in the
// report's XML, into the given descriptor. If the XML, the actions node or the action is absent,
// the descriptor stays as it was.
void TMarvexQuery::getActionPropsJSON(const QString& actname, const PJsonNode& anode)
{
    if (!xml)
        return;
    const TXMLNode actions = xml->DocumentElement().ChildNodes().FindNode(QStringLiteral("actions"));
    Trace(QStringLiteral("Action Name : ") + actname);
    // The actions node is tested before its children are read, and an empty node stands for "not
    // found", so one test covers both a missing list and a missing action.
    const TXMLNode a = actions ? actions.ChildNodes().FindNode(actname) : TXMLNode();
    if (!a)
        return;
    anode->AddNonEmpty(QStringLiteral("desc"), a.Attributes(QStringLiteral("desc")));
    anode->AddNonEmpty(QStringLiteral("apply"), a.Attributes(QStringLiteral("apply")));
}

// ---- JSON family --------------------------------------------------------------------------------

namespace {

// True for a column that is named in the text list but not in the field list; its value goes into
// the row's text template and not into a cell of its own. An empty field list restricts nothing.
// With fields "name" and texts "name, addr", addr is template-only and name stays a cell.
bool TemplateOnly(const TStringList* txt, const TStringList* fld, const QString& name)
{
    return txt && fld && fld->Count() > 0 && fld->IndexOf(name) < 0 && txt->IndexOf(name) >= 0;
}

// Descriptor of a hidden, 80 wide character column that is not in Cols. When withText is set, text
// is used as the member name and not as the value.
PJsonNode FixedDescriptor(bool withText, const QString& text)
{
    PJsonNode o = TJsonNode::NewObject();
    if (withText)
        o->Add(text, QStringLiteral("qvp__fontdetails"));
    o->Add(QStringLiteral("hide"), QStringLiteral("true"));
    o->Add(QStringLiteral("width"), QStringLiteral("80"));
    o->Add(QStringLiteral("dec"), QStringLiteral("0"));
    o->Add(QStringLiteral("type"), QStringLiteral("c"));
    return o;
}

} // namespace

// Resets the per-report state, builds the "headrow" object with a descriptor per shown column,
// then prepares the filter expression. It has to run before AddColJSON and SetHeadRowJSON, which
// do nothing useful until "headrow" exists.
void TMarvexQuery::CreateColumnsJSON()
{
    Trace(QStringLiteral("Creating Columns"));
    FXmlHeadRows.clear();
    FXmlCaptionNulTraced = false; // its headings and footers go to the XML data
    // Both counters hold the number of the next row, so the count of rows written is the counter
    // minus one.
    xmlrow = xmlrc = 1;
    FirstVisibleColNo = 0;
    OldValues.clear();
    AlignmentList.clear();
    HiColData.clear();
    TGeneralFunctions& g = gf();
    PJsonNode head = TJsonNode::NewObject();
    // head is attached to the document while still empty. The pointer is shared, so what is added
    // to it below shows up in the document.
    JsonRoot()->Add(QStringLiteral("headrow"), head);
    // An empty place for the group headings. RehideHeadRowJSON and SetHeadRowJSON later fill it or
    // take it away, depending on the pivot state and on the spans found.
    head->Add(QStringLiteral("pivotghead"), TJsonNode::NewObject());
    PJsonNode rowno = TJsonNode::NewObject();
    rowno->Add(QStringLiteral("hide"), TF(hideFirstCol));
    head->Add(QStringLiteral("rowno"), rowno);
    head->Add(QStringLiteral("qvrowtype"), FixedDescriptor(false, QString()));
    head->Add(QStringLiteral("qvp__font"), FixedDescriptor(true, QStringLiteral("qvp__font")));
    const bool english = g.Applanguage.toLower() == QLatin1String("english");
    // Advances for columns that get past the template test, so with three columns of which the
    // second is template-only the numbers are 1 and 2. The web variant counts all columns instead.
    int ordno = 1;
    for (const auto& cp : Cols) {
        TColData& c = *cp;
        ColData = &c;
        if (TemplateOnly(QvTxtList, QvFldList, c.columnname))
            continue;
        Trace(QStringLiteral("Creating ") + c.columnname);
        if (c.RunningTotal)
            RunningTotals.append(QString::number(ordno));
        PJsonNode d = TJsonNode::NewObject();
        // The heading is stored under the column's own name inside the descriptor. In English a
        // heading with a brace has its placeholders replaced first; in other languages langcaption
        // is used and a second caption is read through fontCDS, or left empty when there is no
        // such data set.
        if (english)
            d->Add(c.columnname, c.ColumnHeading.contains(u'{') ? RePlaceCaption(QStringLiteral("columncaption"), c.ColumnHeading)
                                                                : c.ColumnHeading);
        else {
            d->Add(c.columnname, c.langcaption);
            d->Add(QStringLiteral("caption_french"),
                   fontCDS ? g.setColHeadings(c.columnname, fontCDS->CDS.get()) : QString());
        }
        d->AddNonEmpty(QStringLiteral("hide"), TF(c.hidden));
        d->AddNonEmpty(QStringLiteral("width"), QString::number(c.width));
        d->AddNonEmpty(QStringLiteral("dec"), QString::number(c.decimals));
        d->AddNonEmpty(QStringLiteral("align"), c.alignment);
        d->AddNonEmpty(QStringLiteral("ordno"), QString::number(ordno));
        d->AddNonEmpty(QStringLiteral("runningtotal"), c.RunningTotal ? QStringLiteral("True") : QStringLiteral("False"));
        // app_desc is declared as character data whatever its data type, because NumericCell turns
        // a visible app_desc number into text.
        d->AddNonEmpty(QStringLiteral("type"), c.columnname == QLatin1String("app_desc") ? QStringLiteral("c") : c.datatype);
        if (!c.actname.isEmpty()) {
            d->Add(QStringLiteral("hlaction"), c.actname);
            getActionPropsJSON(c.actname, d);
        }
        Hyperlinks(*this, c, d, false);
        if (!c.columnname.isEmpty())
            head->Add(c.columnname, d);
        ++ordno;
    }
    // ActiveCol is registered before the filter is prepared, so the variable is already known if
    // the a31 expression refers to it. FilterExprn stays at -1 when a31 is blank, which marks a
    // report without a filter.
    parser->RegisterVar(QStringLiteral("ActiveCol"), u'n', QString());
    FilterExprn = -1;
    const QString a31 = ChildText(XMaster, QStringLiteral("a31"));
    if (!a31.trimmed().isEmpty())
        FilterExprn = parser->Prepare(a31);
}

// Describes the last entry of Cols, so a new column has to be appended to Cols before this call.
// The heading is taken as it stands, without caption replacement, and nothing happens before
// "headrow" exists or while Cols is empty.
void TMarvexQuery::AddColJSON()
{
    const PJsonNode head = JsonRoot()->Get(QStringLiteral("headrow"));
    if (!head || Cols.empty())
        return;
    const TColData& c = *Cols.back();
    PJsonNode d = TJsonNode::NewObject();
    d->Add(c.columnname, c.ColumnHeading);
    d->Add(QStringLiteral("hide"), TF(c.hidden));
    d->Add(QStringLiteral("width"), QString::number(c.width));
    d->Add(QStringLiteral("dec"), QString::number(c.decimals));
    d->Add(QStringLiteral("type"), c.datatype);
    head->Add(c.columnname, d);
}

namespace {

// A numeric cell as every family shows it; nullopt-like flag when the number failed.
QString NumericCell(TMarvexQuery& q, TColData& c, QString& nv, const QString& routine)
{
    // nv is a reference into the caller's NewValues, so a blank number is changed to "0" there as
    // well. Later readers of NewValues, such as the comparison with OldValues or a group break,
    // see the zero.
    if (nv.trimmed().isEmpty())
        nv = QStringLiteral("0");
    double x = 0;
    // A text that cannot be read as a number is logged, when a logger can be reached, and then
    // counts as 0. One bad cell therefore does not stop the row.
    try {
        x = LeadingNumber(nv);
    } catch (const std::exception& e) {
        if (q.QvProvider && q.QvProvider->dbm && q.QvProvider->dbm->gf && q.QvProvider->dbm->gf->DoDebug)
            q.QvProvider->dbm->gf->DoDebug->Log(q.QvProvider->dbm->gf->Qvp_logstr + QStringLiteral("\\uMarvexQuery\\") + routine
                                                + QStringLiteral(" - ") + ErrorMessage(e));
        x = 0;
    }
    QString v;
    // A suppressed zero leaves before formatting, so the column's display expression is not
    // evaluated for it. The test uses the number before division by the factor, so a small amount
    // that would round to zero once divided is still shown.
    if (c.ZeroOff && x == 0)
        return v;
    // A factor of 0 means no scaling and also avoids a division by zero. With Factor 1000, 1500
    // becomes 1.5 before it is fixed to the column's decimals. The same condition goes to
    // RowFixed, which also receives the original text.
    if (c.SetFactor && q.Factor != 0)
        x /= q.Factor;
    v = q.FormatValue(RowFixed(nv, x, c.decimals, c.SetFactor && q.Factor != 0), c.decimals, c.applycomma);
    // The formatted value is stored in the column's variable first, so the display expression
    // reads what the cell would have shown. A negative index means the column has no expression.
    if (c.displayexprn >= 0) {
        q.parser->SetVarValue(c.VIndex, TypeLetter(c.datatype), v);
        v = q.EvaluateDisplayExpression(c.displayexprn);
    }
    // For a visible app_desc column the number is a code, exchanged here for its text. This comes
    // last because it needs the finished value; a hidden column keeps the number.
    if (c.columnname == QLatin1String("app_desc") && !c.hidden && !v.isEmpty())
        v = q.QvProvider->dbm->gf->GetWFString(StrToInt(v));
    return v;
}

// Writes a cell into a row that may already have it, as happens when several pivoted records share
// a row. An empty value does not erase an earlier one: "10" followed by "" stays "10". A different
// value replaces the old one: "10" followed by "12" gives "12", and the member moves to the end of
// the row.
void PutCell(const PJsonNode& row, const QString& name, const QString& value)
{
    const int i = row->IndexOf(name);
    if (i < 0)
        row->Add(name, value);
    else if (!value.isEmpty() && row->Items[std::size_t(i)].second->Value != value) {
        row->Items.erase(row->Items.begin() + i);
        row->Add(name, value);
    }
}

} // namespace

// Turns NewValues into cells of the current row. Without a pivot each record opens its own row;
// with one, a row is opened when pivotchanged is set, and records in between are merged into
// JsonObj1 through PutCell.
void TMarvexQuery::CopyNewValuesToJSON()
{
    Trace(QStringLiteral("Creating Row"));
    TGeneralFunctions& g = gf();
    if (pivot < 0 || pivotchanged) {
        JsonObj1 = TJsonNode::NewObject();
        JsonRows()->Append(JsonObj1);
        JsonObj1->Add(QStringLiteral("rowno"), QString::number(xmlrow));
        Trace(QStringLiteral("Row No") + QString::number(xmlrow) + QStringLiteral(" Created"));
        ++xmlrow;
        ++xmlrc;
        Trace(QStringLiteral("Displaying columns"));
    }
    // A working copy of the template. Each pass of the loop replaces one column's placeholders, so
    // the text is complete after the last column and is stored in the row at that point.
    QString tmpl = QvTextList;
    const int N = int(Cols.size());
    for (int i = 0; i < N; ++i) {
        TColData& c = *Cols[std::size_t(i)];
        ColData = &c;
        if (c.displayexprn >= 0)
            Trace(c.columnname + QStringLiteral("- evaluating dDisplay expression"));
        if (i >= NewValues.size())
            break;
        // Numbers are formatted and ignore norepeat. A norepeat text equal to the previous
        // record's value is left blank, so "North", "North" shows as "North" and an empty cell.
        // After a printed sub-total the value is shown again, so the new block is not left without
        // its label.
        QString value;
        if (c.datatype == QLatin1String("n"))
            value = NumericCell(*this, c, NewValues[i], QStringLiteral("CopyNewValuesToXML"));
        else if (c.norepeat && i < OldValues.size() && NewValues[i] == OldValues[i] && !SubTotalPrinted)
            value.clear();
        else
            value = NewValues[i];
        const QString lname = c.columnname.toLower();
        // The placeholder with a trailing space is replaced first, which removes that space too.
        // The second call handles a placeholder followed by something else or by the end of the
        // text. In the other order the first form would never be found.
        tmpl = g.FindAndReplace(tmpl, QStringLiteral(":") + lname + QStringLiteral(" "), value);
        tmpl = g.FindAndReplace(tmpl, QStringLiteral(":") + lname, value);
        const bool last = i == N - 1;
        // A template-only column adds no cell. If it is the last column, the finished template has
        // to be stored here, because continue skips the same step at the end of the loop.
        if (TemplateOnly(QvTxtList, QvFldList, c.columnname)) {
            if (last && JsonObj1 && !tmpl.trimmed().isEmpty())
                JsonObj1->Add(QStringLiteral("qvtxtlist"), tmpl);
            continue;
        }
        Trace(QStringLiteral("Column Name : ") + c.columnname);
        Trace(QStringLiteral("Column Value : ") + value);
        // Under a pivot the first record may arrive without pivotchanged set, so a row is made
        // here when none is open.
        if (!JsonObj1) {
            JsonObj1 = TJsonNode::NewObject();
            JsonRows()->Append(JsonObj1);
            JsonObj1->Add(QStringLiteral("rowno"), QString::number(xmlrow));
        }
        PutCell(JsonObj1, c.columnname, value);
        if (last && !tmpl.trimmed().isEmpty())
            JsonObj1->Add(QStringLiteral("qvtxtlist"), tmpl);
    }
    // The extra row requested by a18 is added after the cells are in place, so it follows the row
    // just written.
    if (ChildText(XMaster, QStringLiteral("a18")).toLower() == QLatin1String("true"))
        AddRows(1);
}

// Adds the closing totals row. Nothing is written for a list, for a report without records, or
// when a11 is blank or "false"; the report can also suppress it at run time by setting its
// displaytotal variable to "F".
void TMarvexQuery::DisplayGrandTotalJSON()
{
    const QString a11 = ChildText(XMaster, QStringLiteral("a11")).trimmed().toLower();
    if (purpose == QLatin1String("list") || TotRecCount == 0 || a11.isEmpty() || a11 == QLatin1String("false"))
        return;
    if (parser->GetVarValue(QStringLiteral("displaytotal")).toUpper() == QLatin1String("F"))
        return;
    PJsonNode o = TJsonNode::NewObject();
    JsonRows()->Append(o);
    // JsonRows() on the line above has already made the array, so JsonArray is set here. The test
    // keeps a second call from adding the member again.
    if (!JsonRoot()->Has(QStringLiteral("GrandTotal")))
        JsonRoot()->Add(QStringLiteral("GrandTotal"), JsonArray);
    o->Add(QStringLiteral("rowno"), QString::number(xmlrow));
    ++xmlrow;
    o->Add(QStringLiteral("qvrowtype"), QStringLiteral("gtot"));
    // The label goes to the first visible column. If that column shows a total, the total takes
    // the label's place and no later column receives it.
    bool labelled = false;
    for (int i = 0; i < int(Cols.size()); ++i) {
        TColData& c = *Cols[std::size_t(i)];
        QString value;
        if (!c.hidden && !labelled) {
            value = QStringLiteral("Grand Total");
            labelled = true;
        }
        if (c.displaytotal && c.datatype == QLatin1String("n")) {
            // A failure is logged and confined to its column. The cell keeps the value it had at
            // that moment, and it is still added to the row after the handler.
            try {
                // Grandtotals runs parallel to Cols by index. A missing or blank entry counts as
                // 0.
                const QString e = i < Grandtotals->Count() ? Grandtotals->Strings(i) : QString();
                const double v = RoundCurr(e.trimmed().isEmpty() ? 0 : StrToFloat(e));
                // a factor column hands on and shows the divided total, as its rows do
                const QString shown = CurrToStr(RoundCurr(c.SetFactor && Factor != 0 ? v / Factor : v));
                // Registered before the display expression is evaluated, so the expression reads
                // the total and not the value of the last record. Totals of columns further left
                // are registered by then too. With a factor of 1000, a total of 2500 is registered
                // as 2.5.
                parser->RegisterVar(c.columnname, u'n', shown);
                value = c.displayexprn < 0 ? FormatValue(c.SetFactor ? shown : e, c.decimals, c.applycomma)
                                           : EvaluateDisplayExpression(c.displayexprn);
                if (c.ZeroOff && StrToInt(value) == 0)
                    value.clear();
            } catch (const std::exception& ex) {
                if (QvProvider)
                    LogLine(QStringLiteral("DisplayGrandTotalXML"), ErrorMessage(ex));
            }
        }
        o->Add(c.columnname, value);
    }
}

// Brings the hidden flags of the descriptors up to date with Cols, since a column may have been
// hidden or shown after the head row was built. hide is the member's name, "hide" for the host and
// "@hide" for the web. Returns the object that takes the group headings, or null when none are to
// be written.
PJsonNode TMarvexQuery::RehideHeadRowJSON(const PJsonNode& head, const QString& hide)
{
    for (const auto& c : Cols) {
        Trace(QStringLiteral("Rehiding column ") + c->columnname);
        const PJsonNode d = head->Get(c->columnname);
        // Template-only columns have no descriptor in the host document, so a missing one is
        // passed over. The old flag is removed before the new one is added, so the descriptor does
        // not hold two.
        if (d && d->IsObject()) {
            d->Remove(hide);
            d->Add(hide, TF(c->hidden));
        }
    }
    const PJsonNode pg = head->Get(QStringLiteral("pivotghead"));
    if (!pg)
        return nullptr;
    // Without a pivot, group headings need an rfixedrow of at least 2; below that the empty place
    // made with the head row is taken out again.
    if (pivot < 0 && rfixedrow < 2) {
        head->Remove(QStringLiteral("pivotghead"));
        return nullptr;
    }
    return pg;
}

// Completes the head row with counters, hidden flags and group headings. It has to run after the
// rows are written, because the record count comes from xmlrow and the flags from the final state
// of Cols.
void TMarvexQuery::SetHeadRowJSON()
{
    const PJsonNode head = JsonRoot()->Get(QStringLiteral("headrow"));
    if (!head)
        return;
    TGeneralFunctions& g = gf();
    if (g.IViewSQLPagination) {
        // Under SQL pagination the page size is reported as the count, unless it is 0. Otherwise
        // the count is that of rows written: xmlrow 26 gives 25. Heading and total rows that
        // advance xmlrow are included.
        head->Add(QStringLiteral("reccount"), QString::number(g.pagination_pagesize != 0 ? g.pagination_pagesize : xmlrow - 1));
        if (pagesize != -1)
            head->Add(QStringLiteral("pagesize"), QString::number(g.pagination_pagesize));
    } else {
        head->Add(QStringLiteral("reccount"), QString::number(xmlrow - 1));
    }
    // A total of 0 is still reported on page 1; on later pages the two members are left out unless
    // the total is positive.
    if (g.pagination_totalrows > 0 || g.pagination_pageno == 1) {
        head->Add(QStringLiteral("totalrows"), QString::number(g.pagination_totalrows));
        head->Add(QStringLiteral("datarows"), QString::number(g.pagination_totalrows));
    }
    const PJsonNode pg = RehideHeadRowJSON(head, QStringLiteral("hide"));
    if (!pg)
        return;
    Trace(QStringLiteral("Creating Pivot Group Heading"));
    bool any = false;
    // The spans are taken over visible columns. Each becomes a further "head" member of
    // pivotghead, whereas the web variant collects them in one array.
    for (const THeadSpan& s : BuildHeadSpans(Cols, THeadWalk::SkipHidden, any)) {
        PJsonNode h = TJsonNode::NewObject();
        h->Add(QStringLiteral("sn"), QString::number(s.sn));
        h->Add(QStringLiteral("snno"), QString::number(s.snno));
        // A blank span keeps its start and end but gets no caption. Captions go through
        // placeholder replacement in pivoted reports and are used as they stand in others.
        if (!s.blank)
            h->AddNonEmpty(QStringLiteral("ghead"), pivot >= 0 ? RePlaceCaption(QStringLiteral("groupcaption"), s.ghead) : s.ghead);
        h->Add(QStringLiteral("en"), QString::number(s.en));
        h->Add(QStringLiteral("enno"), QString::number(s.enno));
        pg->Add(QStringLiteral("head"), h);
    }
    // If the walk over the columns reported no heading at all, the whole member is removed,
    // including the blank spans just added.
    if (!any)
        head->Remove(QStringLiteral("pivotghead"));
}

// ---- JSON for the web client --------------------------------------------------------------------

void TMarvexQuery::WebBlankRow()
{
    PJsonNode o = TJsonNode::NewObject();
    JsonRows()->Append(o);
    o->Add(QStringLiteral("rowno"), QString::number(xmlrow));
    // With DisplayTotRows set, the spacer carries nothing but its row number; otherwise it is
    // marked "emptyrow" and has an empty member for each column.
    if (!gf().DisplayTotRows) {
        o->Add(QStringLiteral("qvrowtype"), QStringLiteral("emptyrow"));
        for (const auto& c : Cols)
            o->Add(c->columnname, QString());
    }
    // A blank row advances both counters, as a data row does. The heading, sub-total and grand
    // total rows of the web family advance xmlrow alone, which is why the two counters drift
    // apart.
    ++xmlrow;
    ++xmlrc;
}

// Resets the per-report state on each call, but sends the column descriptions only on a first
// request with an empty structxml. Descriptors differ from the host's: the heading is in "#text"
// and the properties carry an "@" prefix.
void TMarvexQuery::CreateColumnsJSONforWeb()
{
    Trace(QStringLiteral("Creating Columns"));
    FWebHeadRows.clear();
    xmlrow = xmlrc = 1;
    FirstVisibleColNo = 0;
    OldValues.clear();
    AlignmentList.clear();
    HiColData.clear();
    TGeneralFunctions& g = gf();
    if (firsttime == QLatin1String("yes") && structxml.isEmpty()) {
        Trace(QStringLiteral("Creating Columns for first time"));
        // "reporthf" has to be the first member, because SetCompPropsJSONforWeb looks for it at
        // the front of the document and writes nothing if another member is there. JsonRoot() also
        // makes sure the document exists, so JsonData can be used directly on the lines that
        // follow.
        JsonRoot()->Add(QStringLiteral("reporthf"), TJsonNode::NewObject());
        PJsonNode head = TJsonNode::NewObject();
        JsonData->Add(QStringLiteral("headrow"), head);
        head->Add(QStringLiteral("pivotghead"), TJsonNode::NewObject());
        PJsonNode rowno = TJsonNode::NewObject();
        rowno->Add(QStringLiteral("@hide"), TF(hideFirstCol));
        head->Add(QStringLiteral("rowno"), rowno);
        auto fixed = [&](const QString& name, const QString& text) {
            PJsonNode o = TJsonNode::NewObject();
            o->Add(QStringLiteral("@hide"), QStringLiteral("true"));
            o->Add(QStringLiteral("@width"), QStringLiteral("80"));
            o->Add(QStringLiteral("@dec"), QStringLiteral("0"));
            o->Add(QStringLiteral("@type"), QStringLiteral("c"));
            o->Add(QStringLiteral("#text"), text);
            head->Add(name, o);
        };
        fixed(QStringLiteral("qvrowtype"), QStringLiteral("qvrowtype"));
        fixed(QStringLiteral("qvp__font"), QStringLiteral("qvp__fontdetails"));
        const bool english = g.Applanguage.toLower() == QLatin1String("english");
        // Counts all columns from 1, so a running total is recorded by its position in Cols.
        int p = 0;
        for (const auto& cp : Cols) {
            TColData& c = *cp;
            ColData = &c;
            ++p;
            Trace(QStringLiteral("Creating ") + c.columnname);
            if (c.RunningTotal)
                RunningTotals.append(QString::number(p));
            const QString caption = WebCell(
                c.ColumnHeading.contains(u'{') ? RePlaceCaption(QStringLiteral("columncaption"), c.ColumnHeading) : c.ColumnHeading);
            PJsonNode d = TJsonNode::NewObject();
            QString text = caption;
            // Outside English, the heading read through fontCDS takes over if there is one; an
            // empty result leaves the column's own caption in place.
            if (!english && fontCDS) {
                const QString h = g.setColHeadings(c.columnname, fontCDS->CDS.get());
                if (!h.isEmpty())
                    text = WebCell(h);
            }
            d->Add(QStringLiteral("#text"), text);
            d->Add(QStringLiteral("@hide"), TF(c.hidden));
            d->Add(QStringLiteral("@width"), QString::number(c.width));
            d->Add(QStringLiteral("@dec"), QString::number(c.decimals));
            d->Add(QStringLiteral("@align"), c.alignment);
            d->Add(QStringLiteral("@type"), c.columnname == QLatin1String("app_desc") ? QStringLiteral("c") : c.datatype);
            if (!c.actname.isEmpty()) {
                d->Add(QStringLiteral("@hlaction"), c.actname);
                getActionPropsJSON(c.actname, d);
            }
            Hyperlinks(*this, c, d, true);
            head->Add(c.columnname, d);
        }
        Trace(QStringLiteral("Creating Columns for first time completed"));
    }
    // Done outside the first-request branch, because later requests need the variable and the
    // filter as well even though they send no column descriptions.
    parser->RegisterVar(QStringLiteral("ActiveCol"), u'n', QString());
    FilterExprn = -1;
    const QString a31 = ChildText(XMaster, QStringLiteral("a31"));
    if (!a31.trimmed().isEmpty())
        FilterExprn = parser->Prepare(a31);
}

// The web form of the row copy: it opens or merges rows as the host form does, but escapes the
// cells, collects styles and colours for the row, and has no text template.
void TMarvexQuery::CopyNewValuesToJSONforWeb()
{
    // Asked once per row, so that the trace texts for the cells are not built at all when tracing
    // is off.
    const bool tracing = Tracing();
    if (tracing)
        Trace(QStringLiteral("Creating Row"));
    QString fonts, colours;
    if (pivot < 0 || pivotchanged) {
        JsonObj1 = TJsonNode::NewObject();
        // the row number, a member per column and the style members
        JsonObj1->Items.reserve(Cols.size() + 3);
        JsonRows()->Append(JsonObj1);
        JsonObj1->Add(QStringLiteral("rowno"), QString::number(xmlrow));
        if (tracing) {
            Trace(QStringLiteral("Row No") + QString::number(xmlrow) + QStringLiteral(" Created"));
        }
        ++xmlrow;
        ++xmlrc;
        if (tracing)
            Trace(QStringLiteral("Displaying columns"));
    }
    for (int i = 0; i < int(Cols.size()) && i < NewValues.size(); ++i) {
        TColData& c = *Cols[std::size_t(i)];
        ColData = &c;
        if (c.displayexprn >= 0 && tracing)
            Trace(c.columnname + QStringLiteral("- evaluating dDisplay expression"));
        QString cell;
        if (c.datatype == QLatin1String("n"))
            cell = NumericCell(*this, c, NewValues[i], QStringLiteral("CopyNewValuesToXML"));
        else if (c.norepeat && i < OldValues.size() && OldValues[i] == NewValues[i] && !SubTotalPrinted)
            cell.clear();
        else
            cell = NewValues[i];
        if (tracing) {
            Trace(QStringLiteral("Column Name : ") + c.columnname);
            Trace(QStringLiteral("Column Value : ") + cell);
        }
        // Escaped after the trace, which shows the plain value, and before PutCell, so that a
        // merged cell is compared with a stored text that was escaped the same way.
        cell = WebCell(cell);
        if (!JsonObj1) {
            JsonObj1 = TJsonNode::NewObject();
            JsonRows()->Append(JsonObj1);
            JsonObj1->Add(QStringLiteral("rowno"), QString::number(xmlrow));
        }
        PutCell(JsonObj1, c.columnname, cell);
        // Styles and colours are gathered across the columns, with "~" after each entry.
        // GetTextStyle is called after ColData and the cell value are set for this column.
        const QString st = GetTextStyle(c);
        if (!st.isEmpty())
            fonts += st + QStringLiteral("~");
        // A colour counts here when it starts with "~"; the mark is dropped and the column name
        // put in front. Colours "~red" on amt and "~blue" on qty give "amt,red~qty,blue" once the
        // last separator is cut off.
        if (c.colour.startsWith(u'~'))
            colours += c.columnname + QStringLiteral(",") + c.colour.mid(1) + QStringLiteral("~");
    }
    // A non-empty text means the loop ran at least once, so JsonObj1 is set by now even on a
    // merged pivot record.
    if (!colours.isEmpty()) {
        colours.chop(1);
        JsonObj1->Add(QStringLiteral("qvp__color"), colours);
    }
    if (!fonts.isEmpty()) {
        fonts.chop(1);
        JsonObj1->Add(QStringLiteral("qvp__font"), fonts);
    }
    if (ChildText(XMaster, QStringLiteral("a18")).toLower() == QLatin1String("true"))
        AddRows(1);
}

// Writes the headings that stand above the first record, from the outermost sub-total inwards.
// Later headings come from DisplayGroupBreakJSONforWeb.
void TMarvexQuery::PrintFirstHeadingJSONforWeb()
{
    if (XTotals.empty())
        return;
    // The first record's values are registered first, because the captions and advance expressions
    // below may refer to them. A column without a recorded type is taken as character data.
    for (int i = 0; i < ColNames.size() && i < NewValues.size(); ++i)
        parser->RegisterVar(ColNames[i], i < ColTypes.size() ? ColTypes.at(i) : QChar(u'c'), NewValues[i]);
    Trace(QStringLiteral("First Heading"));
    for (int k = 0; k < int(XTotals.size()); ++k) {
        XTotal = XTotals[std::size_t(k)];
        if (!IsActive(XTotal) || ChildText(XTotal, QStringLiteral("a12")).isEmpty())
            continue;
        totalontop = TotalOnTop(XTotal);
        const QString a4 = ChildText(XTotal, QStringLiteral("a4"));
        if (!a4.trimmed().isEmpty()) {
            QString caption = a4.contains(u'{') ? RePlaceCaption(QStringLiteral("headercaption"), a4) : a4;
            // A caption that resolves to nothing ends this sub-total's turn, so its advance header
            // lines are not written either.
            if (caption.isEmpty())
                continue;
            caption = WebCell(caption);
            JsonObj1 = TJsonNode::NewObject();
            JsonRows()->Append(JsonObj1);
            JsonObj1->Add(QStringLiteral("rowno"), QString::number(xmlrow));
            // With totals on top, the footer must find this row again when the group ends.
            // headrows keeps "position=row number", so "1=7" says sub-total 1 has its heading in
            // row 7, and FWebHeadRows leads from 7 to the row object.
            if (totalontop) {
                headrows.append(QString::number(k) + QStringLiteral("=") + QString::number(xmlrow));
                FWebHeadRows.emplace(xmlrow, JsonObj1);
            }
            ++xmlrow;
            JsonObj1->Add(QStringLiteral("qvrowtype"), QStringLiteral("subhead"));
            const QString gc = GroupColumn(*this, XTotal);
            // All columns get a member, so the row has the same shape as a data row; the caption
            // stands under the group column.
            for (const auto& c : Cols)
                JsonObj1->Add(c->columnname, c->columnname == gc ? caption : QString());
        }
        // The expressions are evaluated before the advance lines are shown, since the lines can
        // refer to variables by name.
        EvalAdvanceExprs(QStringLiteral("h"));
        DispAdvHeader();
    }
    Trace(QStringLiteral("Headrow : ") + headrows.join(QStringLiteral("\r\n")));
}

// Writes the heading of one sub-total at a group break. The caller has to set XTotal and
// totalontop first and pass the sub-total's position in XTotals as totcnt, which is what the
// heading row is recorded under.
void TMarvexQuery::DisplayHeaderJSONforWeb(int totcnt)
{
    EvalAdvanceExprs(QStringLiteral("h"));
    if (ChildText(XTotal, QStringLiteral("a12")).toLower() == QLatin1String("true"))
        WebBlankRow();
    const QString a4 = ChildText(XTotal, QStringLiteral("a4"));
    if (!a4.trimmed().isEmpty()) {
        QString caption = a4.contains(u'{') ? RePlaceCaption(QStringLiteral("headercaption"), a4) : a4;
        // An empty caption leaves out the heading row alone; the advance header lines still
        // follow.
        if (!caption.isEmpty()) {
            caption = WebCell(caption);
            PJsonNode o = TJsonNode::NewObject();
            JsonRows()->Append(o);
            o->Add(QStringLiteral("rowno"), QString::number(xmlrow));
            o->Add(QStringLiteral("qvrowtype"), QStringLiteral("subhead"));
            if (totalontop) {
                headrows.append(QString::number(totcnt) + QStringLiteral("=") + QString::number(xmlrow));
                FWebHeadRows.emplace(xmlrow, o);
            }
            const QString gc = GroupColumn(*this, XTotal);
            for (const auto& c : Cols)
                o->Add(c->columnname, c->columnname == gc ? caption : QString());
            ++xmlrow;
        }
    }
    DispAdvHeader();
}

// Closes the finished groups from the innermost to the broken level, then opens the new ones in
// the opposite direction. With three active sub-totals and level 1, the footers run 2, 1 and the
// headers 1, 2, while sub-total 0 goes on accumulating.
void TMarvexQuery::DisplayGroupBreakJSONforWeb(int level)
{
    // level is the position in XTotals of the outermost broken sub-total, as the group break
    // passes it to every family
    auto setVars = [this](const QStringList& values) {
        for (int i = 0; i < int(Cols.size()) && i < values.size(); ++i)
            parser->SetVarValue(Cols[std::size_t(i)]->VIndex, i < ColTypes.size() ? ColTypes.at(i) : QChar(u'c'), values[i]);
    };
    // Footers describe the group that has just ended, so the variables are put back to the
    // previous record's values. They are switched to the new record before the headers; without
    // either step, captions would name the wrong group.
    setVars(OldValues);
    for (int k = Subtotalscnt; k >= 0; --k) {
        XTotal = XTotals[std::size_t(k)];
        // Inactive sub-totals are passed over before the test that ends the loop, so level has to
        // be the position of an active one. Otherwise the loop would go on to close outer groups
        // too.
        if (!IsActive(XTotal))
            continue;
        totalontop = TotalOnTop(XTotal);
        CallDisplayFooter(k);
        // The footer looks up its heading row in headrows, so the entry can go only after the
        // footer has run. It must go, or the next group's footer would also write its totals into
        // this group's heading. The search starts at the end to take the newest entry.
        if (totalontop)
            for (int h = headrows.size() - 1; h >= 0; --h)
                if (headrows[h].section(u'=', 0, 0).toInt() == k) {
                    headrows.removeAt(h);
                    break;
                }
        if (ChildText(XTotal, QStringLiteral("a18")).toLower() == QLatin1String("true"))
            WebBlankRow();
        if (k == level)
            break;
    }
    setVars(NewValues);
    for (int k = 0; k < int(XTotals.size()); ++k) {
        XTotal = XTotals[std::size_t(k)];
        if (!IsActive(XTotal))
            continue;
        totalontop = TotalOnTop(XTotal);
        if (k < level)
            continue;
        // The sums of the broken level and those inside it start again, "0" for numbers and empty
        // for the rest. This has to wait until the footers above have shown them. LevelTotals may
        // give null, and then there is nothing to reset.
        if (TStringList* l = LevelTotals(k))
            for (int i = 0; i < l->Count() && i < int(Cols.size()); ++i)
                l->SetStrings(i, Cols[std::size_t(i)]->datatype == QLatin1String("n") ? QStringLiteral("0") : QString());
        CallDisplayHeader(k);
    }
}

// Shows the totals of one group, either in a row of their own or, when totalontop is set, in the
// heading row written earlier. XTotal and totalontop must be set by the caller. If FooterCaption
// returns false, neither totals nor advance footer lines are written.
void TMarvexQuery::DisplayFooterJSONforWeb(int totcnt)
{
    QString caption;
    if (!FooterCaption(caption, false))
        return;
    PJsonNode row;
    // row stays null when totals go on top, so the code below may use it only in the other case.
    // xmlrow does not advance then, as no row is added.
    if (!totalontop) {
        row = TJsonNode::NewObject();
        JsonRows()->Append(row);
        row->Add(QStringLiteral("rowno"), QString::number(xmlrow));
        ++xmlrow;
        row->Add(QStringLiteral("qvrowtype"), QStringLiteral("stot"));
    }
    TStringList* totals = LevelTotals(totcnt);
    const QString gc = GroupColumn(*this, XTotal);
    for (int i = 0; i < int(Cols.size()); ++i) {
        TColData& c = *Cols[std::size_t(i)];
        QString cell;
        const bool total = c.displaytotal && c.datatype == QLatin1String("n");
        if (total)
            cell = SubTotalCellText(c, totals && i < totals->Count() ? totals->Strings(i) : QString());
        // The caption takes precedence over a total in the group column.
        if (c.columnname == gc)
            cell = caption;
        cell = WebCell(cell);
        if (!totalontop) {
            row->Add(c.columnname, cell);
            continue;
        }
        // An entry is read back by its two halves: "2=15" belongs to sub-total 2 and points to row
        // 15. The ones recorded for other sub-totals are skipped.
        for (int h = headrows.size() - 1; h >= 0; --h) {
            if (headrows[h].section(u'=', 0, 0).toInt() != totcnt)
                continue;
            const auto it = FWebHeadRows.find(headrows[h].section(u'=', 1).toInt());
            // Only columns with totals are rewritten, so the heading's caption and its other cells
            // stay. The empty cell made with the heading is removed before the total is added
            // under the same name.
            if (it != FWebHeadRows.end() && total) {
                it->second->Remove(c.columnname);
                it->second->Add(c.columnname, cell);
            }
        }
    }
    DispAdvFooter();
}

// The web form of the closing totals row. It follows the same conditions and the same order of
// registering and displaying as the host form, but the row goes into the rows array without a
// "GrandTotal" member, and the cells are escaped.
void TMarvexQuery::DisplayGrandTotalJSONforWeb()
{
    const QString a11 = ChildText(XMaster, QStringLiteral("a11")).toLower();
    if (purpose == QLatin1String("list") || TotRecCount == 0 || a11.isEmpty() || a11 == QLatin1String("false"))
        return;
    if (parser->GetVarValue(QStringLiteral("displaytotal")).toUpper() == QLatin1String("F"))
        return;
    PJsonNode o = TJsonNode::NewObject();
    JsonRows()->Append(o);
    o->Add(QStringLiteral("rowno"), QString::number(xmlrow));
    ++xmlrow;
    o->Add(QStringLiteral("qvrowtype"), QStringLiteral("gtot"));
    bool labelled = false;
    for (int i = 0; i < int(Cols.size()); ++i) {
        TColData& c = *Cols[std::size_t(i)];
        QString cell;
        if (!c.hidden && !labelled) {
            cell = QStringLiteral("Grand Total");
            labelled = true;
        }
        if (c.displaytotal && c.datatype == QLatin1String("n")) {
            const QString e = i < Grandtotals->Count() ? Grandtotals->Strings(i) : QString();
            const double v = RoundCurr(e.trimmed().isEmpty() ? 0 : StrToFloat(e));
            // a factor column hands on and shows the divided total, as its rows do
            const QString shown = CurrToStr(RoundCurr(c.SetFactor && Factor != 0 ? v / Factor : v));
            // Registered before evaluation, so that a display expression sees the total, already
            // divided for a factor column.
            parser->RegisterVar(c.columnname, TypeLetter(c.datatype), shown);
            cell = c.displayexprn < 0 ? FormatValue(c.SetFactor ? shown : e, c.decimals, c.applycomma)
                                      : EvaluateDisplayExpression(c.displayexprn);
            if (c.ZeroOff) {
                // If the shown text cannot be converted to an integer, the message is logged and
                // the cell keeps its text, because it is cleared only after a successful
                // conversion.
                try {
                    if (StrToInt(cell) == 0)
                        cell.clear();
                } catch (const std::exception& ex) {
                    if (QvProvider)
                        LogLine(QStringLiteral("DisplayGrandTotalXML"), ErrorMessage(ex));
                }
            }
        }
        o->Add(c.columnname, WebCell(cell));
    }
}

// Writes one "stot" row for each child element of n. Within a line, the elements are named after
// columns, and their text is the content of that column's cell.
void TMarvexQuery::DispAdvLineJSONforWeb(const TXMLNode& n)
{
    Trace(QStringLiteral("DispAdvLineXML1"));
    for (const TXMLNode& L : n.ChildNodes()) {
        if (L.NodeType() != ntElement)
            continue;
        PJsonNode o = TJsonNode::NewObject();
        JsonRows()->Append(o);
        o->Add(QStringLiteral("rowno"), QString::number(xmlrow));
        ++xmlrow;
        o->Add(QStringLiteral("qvrowtype"), QStringLiteral("stot"));
        for (const auto& cp : Cols) {
            QString kept;
            for (const TXMLNode& e : L.ChildNodes()) {
                if (e.NodeType() != ntElement)
                    continue;
                // GetColNo counts from 1 and gives -1 for an unknown name, hence the minus one
                // when indexing Cols. Matching is then done by name, and the first element that
                // fits a column is used.
                const int c = GetColNo(e.NodeName());
                if (c == -1 || Cols[std::size_t(c - 1)]->columnname != cp->columnname)
                    continue;
                const TColData& C = *Cols[std::size_t(c - 1)];
                QString v = e.Text();
                // A text starting with ":" names a parser variable, so ":total" shows the value of
                // total; other text is shown literally.
                if (v.startsWith(u':'))
                    v = parser->GetVarValue(v.mid(1));
                Trace(QStringLiteral("DispAdvLineXML2"));
                // Numeric columns go through AdvanceLineNumber, which reports problems through the
                // callback. The callback logs them if a provider is set.
                if (C.datatype == QLatin1String("n"))
                    v = AdvanceLineNumber(C, v, [&](const QString& m) {
                        if (QvProvider)
                            LogLine(QStringLiteral("DispAdvLineXML"), m);
                    });
                Trace(QStringLiteral("DispAdvLineXML3"));
                kept = v;
                break;
            }
            // A column without an element in this line still gets an empty member, which keeps the
            // row's shape.
            o->Add(cp->columnname, WebCell(kept));
        }
    }
    Trace(QStringLiteral("DispAdvLineXML4"));
}

// The web form of adding a column late: it describes the last entry of Cols, so the column must be
// in Cols already. The escaped heading goes to "#text".
void TMarvexQuery::AddColJSONforWeb()
{
    const PJsonNode head = JsonRoot()->Get(QStringLiteral("headrow"));
    if (!head || Cols.empty())
        return;
    const TColData& c = *Cols.back();
    PJsonNode d = TJsonNode::NewObject();
    d->Add(QStringLiteral("#text"), WebCell(c.ColumnHeading));
    d->Add(QStringLiteral("@hide"), TF(c.hidden));
    d->Add(QStringLiteral("@width"), QString::number(c.width));
    d->Add(QStringLiteral("@dec"), QString::number(c.decimals));
    d->Add(QStringLiteral("@type"), c.datatype);
    head->Add(c.columnname, d);
}

// Refreshes the hidden flags and writes the group headings for the web client. It relies on the
// "headrow" of a first request and returns at once when there is none.
void TMarvexQuery::CreatePivotGroupHeadingJSONforWeb()
{
    const PJsonNode head = JsonRoot()->Get(QStringLiteral("headrow"));
    if (!head)
        return;
    // the group captions below see the last column as the current one
    if (!Cols.empty())
        ColData = Cols.back().get();
    const PJsonNode pg = RehideHeadRowJSON(head, QStringLiteral("@hide"));
    if (!pg)
        return;
    PJsonNode arr = TJsonNode::NewArray();
    pg->Add(QStringLiteral("head"), arr);
    Trace(QStringLiteral("Creating Pivot Group Heading"));
    bool any = false;
    const bool withPivot = pivot >= 0;
    // A pivoted report treats hidden columns as blank spans, while one without a pivot visits them
    // like the others. The host variant skips hidden columns in both cases.
    for (const THeadSpan& s : BuildHeadSpans(Cols, withPivot ? THeadWalk::HiddenAsBlank : THeadWalk::VisitHidden, any)) {
        PJsonNode h = TJsonNode::NewObject();
        // The position members are called snno and enno for a captioned span of a pivot, and @snno
        // and @enno for blank spans and for reports without a pivot.
        const bool plainNames = withPivot && !s.blank;
        h->Add(QStringLiteral("sn"), QString::number(s.sn));
        h->Add(plainNames ? QStringLiteral("snno") : QStringLiteral("@snno"), QString::number(s.snno));
        // Unlike the host variant, a blank span still gets a ghead member, with empty text.
        h->Add(QStringLiteral("ghead"),
               WebCell(s.blank ? QString() : withPivot ? RePlaceCaption(QStringLiteral("groupcaption"), s.ghead) : s.ghead));
        h->Add(QStringLiteral("en"), QString::number(s.en));
        h->Add(plainNames ? QStringLiteral("enno") : QStringLiteral("@enno"), QString::number(s.enno));
        arr->Append(h);
    }
    if (!any)
        head->Remove(QStringLiteral("pivotghead"));
}

// ---- Web response ------------------------------------------------------------------------------

namespace {

// Text and CDATA nodes give their own value, and an element gives its text if it is a text
// element. Other nodes, such as elements holding further elements, give an empty string, which the
// callers take as "no text member".
QString NodeValueText(const TXMLNode& n)
{
    if (n.NodeType() == ntText || n.NodeType() == ntCData)
        return n.NodeValue();
    return n.IsTextElement() ? n.Text() : QString();
}

// The "@" stands before the value here, not before the name as in the head row: an attribute font
// with value Arial becomes "font" with "@Arial".
void AddAttributes(const TXMLNode& n, const PJsonNode& o)
{
    for (int i = 0; i < n.AttributeCount(); ++i)
        o->Add(n.AttributeName(i), QStringLiteral("@") + WebCell(n.AttributeValue(i)));
}

} // namespace

// Copies a component tree into "reporthf": attributes of cnode itself, an object per child and one
// per grandchild. Anything deeper is not walked. It depends on CreateColumnsJSONforWeb having put
// "reporthf" in first place.
void TMarvexQuery::SetCompPropsJSONforWeb(const TXMLNode& cnode)
{
    // the target is "reporthf", the document's first member on a first request; without it
    // nothing is written
    if (!JsonData || JsonData->Items.empty() || JsonData->Items.front().first != QLatin1String("reporthf") || !cnode)
        return;
    const PJsonNode target = JsonData->Items.front().second;
    AddAttributes(cnode, target);
    for (const TXMLNode& C : cnode.ChildNodes()) {
        PJsonNode O = TJsonNode::NewObject();
        target->Add(C.NodeName(), O);
        AddAttributes(C, O);
        // A childless node can carry text itself, as a text node directly under cnode does. For a
        // node with children, the text is found one level down and stored in the object named
        // after that child node.
        if (!C.HasChildNodes()) {
            const QString v = NodeValueText(C);
            if (!v.isEmpty())
                O->Add(QStringLiteral("text"), WebCell(v));
            continue;
        }
        for (const TXMLNode& G : C.ChildNodes()) {
            PJsonNode GO = TJsonNode::NewObject();
            O->Add(G.NodeName(), GO);
            AddAttributes(G, GO);
            const QString v = NodeValueText(G);
            if (!v.isEmpty())
                GO->Add(QStringLiteral("text"), WebCell(v));
        }
    }
}

// Builds the final reply: the document under "data" and the counters beside it, each wrapped in an
// object of the same name. It has to be called last, since the counts are taken from the row
// counters as they stand.
QString TMarvexQuery::SetTotalRowsJSONforWeb()
{
    const TGeneralFunctions& g = gf();
    int n = g.pagination_pagesize != 0 ? g.pagination_pagesize : xmlrow - 1;
    // A page that is not full reports the rows it really has: with page size 50 and 12 data or
    // blank rows, xmlrc is 13 and the count is 12. With page size 0 this test cannot hold, and the
    // count stays at xmlrow minus one.
    if (xmlrc > 1 && xmlrc - 1 < g.pagination_pagesize)
        n = xmlrc - 1;
    PJsonNode env = TJsonNode::NewObject();
    env->Add(QStringLiteral("data"), JsonRoot());
    // A pagesize of -1 leaves the member out; the value sent is the pagination page size, not
    // pagesize itself.
    if (pagesize != -1) {
        PJsonNode p = TJsonNode::NewObject();
        p->Add(QStringLiteral("pagesize"), QString::number(g.pagination_pagesize));
        env->Add(QStringLiteral("pagesize"), p);
    }
    PJsonNode r = TJsonNode::NewObject();
    r->Add(QStringLiteral("reccount"), QString::number(n));
    env->Add(QStringLiteral("reccount"), r);
    if (pivot >= 0) {
        PJsonNode p = TJsonNode::NewObject();
        p->Add(QStringLiteral("pivot"), QStringLiteral("true"));
        env->Add(QStringLiteral("pivot"), p);
    }
    // WebText writes the tree as text and adds the quote escapes that WebCell leaves to it.
    return env->WebText();
}
