// The XML result family: a head row describing the columns, then one "row" element per report
// line in Data. Also the head completions of plain and smart views, and the cell style text
// shared with the HTML and web families.
#include "uMarvexQuery.h"
#include "uMarvexQueryInternal.h"

#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "TextForFiles.h"
#include "UMarvexEVAL.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"

#include <algorithm>

using namespace query;

namespace {

// GetTextStyle writes these letters into a style entry and, when it reads a condition's textstyle,
// takes "t" alone as true.
QString Flag(bool b)
{
    return b ? QStringLiteral("t") : QStringLiteral("f");
}

} // namespace

namespace query {

// The column groups of a head row, walked over every column to the last one: a group that
// starts at the last column gets its head too. A hidden group heading no visible column shares
// counts as one column wide.
std::vector<THeadSpan> BuildHeadSpans(const std::vector<std::unique_ptr<TColData>>& Cols, THeadWalk walk,
                                      bool& anyHeading)
{
    // k is the position of a column from 1, skipped ones included, while g does not count skipped
    // columns. A span holds both values at its start, then the position after its last column and
    // the g value of that column.
    std::vector<THeadSpan> out;
    anyHeading = false;
    const int count = int(Cols.size());
    int k = 1, g = 0;
    while (k <= count) {
        const TColData& d = *Cols[std::size_t(k - 1)];
        if (d.hidden && walk == THeadWalk::SkipHidden) {
            ++k;
            continue;
        }
        const bool blank = d.groupheading.trimmed().isEmpty() || (d.hidden && walk == THeadWalk::HiddenAsBlank);
        ++g;
        if (blank) {
            out.push_back({k, g, k + 1, g, QString(), true, d.hidden});
            ++k;
            continue;
        }
        anyHeading = true;
        // Visible columns with this heading are counted over the whole list and not just from k
        // on, so the columns of a group are expected to stand side by side.
        int s = 0;
        for (const auto& c : Cols)
            if (!c->hidden && c->groupheading == d.groupheading)
                ++s;
        // At least 1, or k would stand still and the loop would not end. This matters when hidden
        // columns are visited and all that share the heading are hidden.
        s = std::max(s, 1);
        // With four visible columns, the second and third headed "Sales" and the others blank, the
        // numbers of the spans are 1, 1, 2, 1, then 2, 2, 4, 3, then 4, 4, 5, 4.
        out.push_back({k, g, k + s, g + s - 1, d.groupheading, false, d.hidden});
        g += s - 1;
        k += s;
    }
    return out;
}

} // namespace query

// Gives one entry for the qvp__font text: column name, font name, size, bold, italic, underline,
// strike, colour. Without a cellFont node, a column whose font starts with "~" gives its own font
// fields and another gives nothing. With one, the style found is also stored in the column.
QString TMarvexQuery::GetTextStyle(TColData& c)
{
    if (!c.cellFont) {
        if (c.font.startsWith(u'~'))
            return QStringList({c.columnname, c.fontname, QString::number(c.fontsize), Flag(c.fontbold), Flag(c.fontitalic),
                                Flag(c.fontunderline), Flag(c.fontstrike), c.fontcolor})
                .join(u',');
        return QString();
    }
    TGeneralFunctions& g = gf();
    // of several conditions the first that holds gives the cell its style
    for (const TXMLNode& cond : c.cellFont.ChildNodes()) {
        if (cond.NodeType() != ntElement)
            continue;
        parser->Evaluate(cond.Text());
        if (parser->Value.toUpper() != QLatin1String("T"))
            continue;
        const QString ts = cond.Attributes(QStringLiteral("textstyle"));
        // The parts of textstyle come in another order than those of the entry: name, bold,
        // italic, underline, colour, strike, size. An empty size becomes 8.
        const QString i1 = g.GetNthString(ts, 1), i2 = g.GetNthString(ts, 2), i3 = g.GetNthString(ts, 3),
                      i4 = g.GetNthString(ts, 4), i5 = g.GetNthString(ts, 5), i6 = g.GetNthString(ts, 6),
                      i7 = g.GetNthString(ts, 7);
        c.fontname = i1;
        c.fontbold = i2 == QLatin1String("t");
        c.fontitalic = i3 == QLatin1String("t");
        c.fontunderline = i4 == QLatin1String("t");
        c.fontcolor = i5;
        c.fontstrike = i6 == QLatin1String("t");
        return QStringList({c.columnname, i1, i7.isEmpty() ? QStringLiteral("8") : i7, Flag(c.fontbold), Flag(c.fontitalic),
                            Flag(c.fontunderline), Flag(c.fontstrike), i5})
            .join(u',');
    }
    // No condition held. A service run gives no entry and leaves the column's font fields alone.
    // Otherwise they are reset, so that the style of an earlier row does not stay on, and a
    // default entry is given, such as "amount,,8,f,f,f,f,clBlack".
    if (g.IsService)
        return QString();
    c.fontname.clear();
    c.fontcolor.clear();
    c.fontbold = c.fontitalic = c.fontunderline = c.fontstrike = false;
    c.fontsize = 8;
    return c.columnname + QStringLiteral(",,8,f,f,f,f,clBlack");
}

// XML cannot hold U+0000, so it is taken out of captions and attribute values here. The flag keeps
// this to one trace line until CreateColumnsXML resets it.
QString TMarvexQuery::XmlCaption(const QString& text)
{
    if (!text.contains(QChar(0)))
        return text;
    if (!FXmlCaptionNulTraced)
        Trace(QStringLiteral("The XML data: characters U+0000 of a heading or footer caption were left out"));
    FXmlCaptionNulTraced = true;
    return WithoutNul(text);
}

// An empty text still gives an element, so the column keeps its place in the row. Values from
// CopyNewValuesToXML arrive with U+0000 already removed and do not set off the caption trace.
TXMLNode TMarvexQuery::AddTextXML(const TXMLNode& parent, const QString& name, const QString& text)
{
    TXMLNode n = parent.AddChild(name);
    if (!text.isEmpty())
        n.SetText(XmlCaption(text));
    return n;
}

// Copies desc and apply from the entry of that name under the actions node of xml. Without xml or
// a matching entry, anode is left as it is.
void TMarvexQuery::getActionProps(const QString& actname, const TXMLNode& anode)
{
    Trace(QStringLiteral("Action Name : ") + actname);
    if (!xml)
        return;
    const TXMLNode actions = xml->DocumentElement().ChildNodes().FindNode(QStringLiteral("actions"));
    const TXMLNode a = actions ? actions.ChildNodes().FindNode(actname) : TXMLNode();
    Trace(QStringLiteral("Action Name : ") + actname);
    if (!a)
        return;
    anode.SetAttributes(QStringLiteral("desc"), XmlCaption(a.Attributes(QStringLiteral("desc"))));
    anode.SetAttributes(QStringLiteral("apply"), XmlCaption(a.Attributes(QStringLiteral("apply"))));
}

// Has to run before the methods that write rows: it resets the row counters, the old values, the
// kept heading rows and the trace flags, then writes the head row that SetHeadRowXML or
// SetHeadRowXMLSmartView completes.
void TMarvexQuery::CreateColumnsXML()
{
    Trace(QStringLiteral("Creating Columns"));
    FXmlHeadRows.clear();
    FXmlNulTraced = false;
    FXmlCaptionNulTraced = false;
    // xmlrow is the number the next row gets, so the count of rows written is xmlrow - 1. RecCount
    // relies on both counters starting at 1.
    xmlrow = xmlrc = 1;
    FirstVisibleColNo = 0;
    OldValues.clear();
    AlignmentList.clear();
    HiColData.clear();
    const TXMLNode root = Data->DocumentElement();
    rownode = root.AddChild(QStringLiteral("headrow"));
    // A placeholder for the group heads; SetHeadRowXML and SetHeadRowXMLSmartView fill it or take
    // it out again.
    rownode.AddChild(QStringLiteral("pivotghead"));
    rownode.AddChild(QStringLiteral("rowno")).SetAttributes(QStringLiteral("hide"), TF(hideFirstCol));
    auto fixedCol = [this](const QString& name, const QString& text) {
        TXMLNode n = AddTextXML(rownode, name, text);
        n.SetAttributes(QStringLiteral("hide"), QStringLiteral("true"));
        n.SetAttributes(QStringLiteral("width"), QStringLiteral("80"));
        n.SetAttributes(QStringLiteral("dec"), QStringLiteral("0"));
        n.SetAttributes(QStringLiteral("type"), QStringLiteral("c"));
    };
    fixedCol(QStringLiteral("qvrowtype"), QStringLiteral("qvrowtype"));
    fixedCol(QStringLiteral("qvp__font"), QStringLiteral("qvp__fontdetails"));
    int n = 0;
    for (const auto& cp : Cols) {
        TColData& c = *cp;
        ColData = &c;
        ++n;
        Trace(QStringLiteral("Creating ") + c.columnname);
        if (c.RunningTotal)
            RunningTotals.append(QString::number(n));
        const QString caption = c.ColumnHeading.contains(u'{') ? RePlaceCaption(QStringLiteral("columncaption"), c.ColumnHeading)
                                                                : c.ColumnHeading;
        colnode = AddTextXML(rownode, c.columnname, caption);
        colnode.SetAttributes(QStringLiteral("hide"), TF(c.hidden));
        colnode.SetAttributes(QStringLiteral("width"), QString::number(c.width));
        colnode.SetAttributes(QStringLiteral("dec"), QString::number(c.decimals));
        colnode.SetAttributes(QStringLiteral("align"), XmlCaption(c.alignment));
        // CopyNewValuesToXML can turn the number in app_desc into text, so the head gives this
        // column type c whatever its datatype.
        colnode.SetAttributes(QStringLiteral("type"),
                              c.columnname == QLatin1String("app_desc") ? QStringLiteral("c") : XmlCaption(c.datatype));
        if (!c.actname.isEmpty()) {
            colnode.SetAttributes(QStringLiteral("hlaction"), XmlCaption(c.actname));
            getActionProps(c.actname, colnode);
        }
        if (hnode) {
            // The source must match the column name exactly, case included. The loop goes on after
            // a match, so where two links share a source, the attributes set by the later one win.
            for (const TXMLNode& h : hnode.ChildNodes()) {
                if (h.NodeType() != ntElement)
                    continue;
                Trace(QStringLiteral("source") + h.Attributes(QStringLiteral("source")));
                if (h.Attributes(QStringLiteral("source")) != c.columnname)
                    continue;
                if (h.HasAttribute(QStringLiteral("sname")))
                    colnode.SetAttributes(QStringLiteral("hlink"), XmlCaption(h.Attributes(QStringLiteral("sname"))));
                if (h.HasAttribute(QStringLiteral("pop")))
                    colnode.SetAttributes(QStringLiteral("pop"), XmlCaption(h.Attributes(QStringLiteral("pop"))));
                // Just the exact text "False" gives open; a different value gives load.
                colnode.SetAttributes(QStringLiteral("hltype"), h.Attributes(QStringLiteral("load")) == QLatin1String("False")
                                                                    ? QStringLiteral("open")
                                                                    : QStringLiteral("load"));
                colnode.SetAttributes(QStringLiteral("parentrefresh"),
                                      TF(h.Attributes(QStringLiteral("refresh")).toLower() == QLatin1String("true")));
                QStringList map;
                for (const TXMLNode& m : h.ChildNodes())
                    if (m.NodeType() == ntElement)
                        map.append(m.Attributes(QStringLiteral("n")) + QStringLiteral("=") + m.Attributes(QStringLiteral("v")));
                // Parameters become pairs such as "cust=:custid,yr=2". A link without parameters
                // passes the column itself, as in "custid=:custid".
                colnode.SetAttributes(QStringLiteral("map"), XmlCaption(map.isEmpty() ? c.columnname + QStringLiteral("=:") + c.columnname
                                                                                      : map.join(u',')));
            }
        }
    }
    // Registered before the a31 filter is prepared, so that the variable exists for it.
    // FilterExprn stays -1 when there is no filter.
    parser->RegisterVar(QStringLiteral("ActiveCol"), u'n', QString());
    FilterExprn = -1;
    const QString a31 = ChildText(XMaster, QStringLiteral("a31"));
    if (!a31.trimmed().isEmpty())
        FilterExprn = parser->Prepare(a31);
}

void TMarvexQuery::CopyNewValuesToXML()
{
    Trace(QStringLiteral("Creating Row"));
    QString style;
    const TXMLNode root = Data->DocumentElement();
    // While a pivot group goes on, the values are added to the row already open. A new row starts
    // without a pivot, when the group changes, or when rownode is no "row" element, as right after
    // CreateColumnsXML, where it is the head row.
    if (pivot < 0 || pivotchanged || !rownode || rownode.NodeName() != QLatin1String("row")) {
        rownode = root.AddChild(QStringLiteral("row"));
        AddTextXML(rownode, QStringLiteral("rowno"), QString::number(xmlrow));
        Trace(QStringLiteral("Row No") + QString::number(xmlrow) + QStringLiteral(" Created"));
        // From here on the open row has the number xmlrow - 1, which the trace below uses. The
        // heading and total methods raise xmlrow too, but not xmlrc.
        ++xmlrow;
        ++xmlrc;
        rownode.AddChild(QStringLiteral("qvrowtype"));
        rownode.AddChild(QStringLiteral("qvp__font"));
        Trace(QStringLiteral("Displaying columns"));
    }
    for (int k = 0; k < int(Cols.size()); ++k) {
        TColData& c = *Cols[std::size_t(k)];
        ColData = &c;
        if (c.displayexprn >= 0)
            Trace(c.columnname + QStringLiteral("- evaluating dDisplay expression"));
        const QString nv = k < NewValues.size() ? NewValues[k] : QString();
        QString text;
        if (c.datatype == QLatin1String("n")) {
            double x = 0;
            try {
                x = LeadingNumber(nv);
            } catch (const std::exception& e) {
                if (QvProvider)
                    LogLine(QStringLiteral("CopyNewValuesToXML"), ErrorMessage(e));
                // A value that cannot be read as a number counts as 0, and the rest of the row is
                // still written.
                x = 0;
            }
            if (!(c.ZeroOff && x == 0)) {
                // The division comes before formatting: 125000 with a Factor of 1000 is formatted
                // as 125. A Factor of 0 means no division. The display expression gets the
                // formatted text, not the bare number.
                if (c.SetFactor && Factor != 0)
                    x /= Factor;
                text = FormatValue(RowFixed(nv, x, c.decimals, c.SetFactor && Factor != 0), c.decimals, c.applycomma);
                if (c.displayexprn >= 0) {
                    parser->SetVarValue(c.VIndex, TypeLetter(c.datatype), text);
                    text = EvaluateDisplayExpression(c.displayexprn);
                }
            }
            if (c.columnname == QLatin1String("app_desc") && !c.hidden && !text.isEmpty())
                text = gf().GetWFString(StrToInt(text));
        } else if (c.norepeat && k < OldValues.size() && OldValues[k] == nv && !SubTotalPrinted) {
            // Reached by columns that are not numeric: a value equal to the one in OldValues is
            // left blank, except when SubTotalPrinted is set, so that it shows again after a
            // sub-total.
            text.clear();
        } else {
            text = nv;
        }
        // XML has no form for U+0000: it is left out of the value, with one trace line a run.
        if (text.contains(QChar(0))) {
            text.remove(QChar(0));
            if (!FXmlNulTraced)
                Trace(QStringLiteral("The XML data: characters U+0000 of its values were left out, the first in row ")
                      + QString::number(xmlrow - 1) + QStringLiteral(", column ") + c.columnname);
            FXmlNulTraced = true;
        }
        Trace(QStringLiteral("Column Name : ") + c.columnname);
        Trace(QStringLiteral("Column Value : ") + text);
        // In a pivot row the cell may exist from an earlier pass. An empty text then leaves its
        // value standing instead of wiping it.
        TXMLNode cn = rownode.ChildNodes().FindNode(c.columnname);
        if (!cn)
            cn = AddTextXML(rownode, c.columnname, text);
        else if (!text.isEmpty())
            cn.SetText(text);
        colnode = cn;
        const QString entry = GetTextStyle(c);
        if (!entry.isEmpty())
            style += entry + QStringLiteral("~");
    }
    if (!style.isEmpty()) {
        style.chop(1);
        TXMLNode f = rownode.ChildNodes().FindNode(QStringLiteral("qvp__font"));
        if (!f)
            f = rownode.AddChild(QStringLiteral("qvp__font"));
        f.SetText(style);
    }
    if (ChildText(XMaster, QStringLiteral("a18")).toLower() == QLatin1String("true"))
        AddRows(1);
}

namespace {

// The column that shows a sub-total's caption.
QString GroupColumn(TMarvexQuery& q, const TXMLNode& t)
{
    return q.GetParentVarValue(ChildText(t, QStringLiteral("a12")).toLower());
}

} // namespace

// Writes the headings of the active sub-total levels in one go, in the order of XTotals;
// DisplayHeaderXML does this for a single level.
void TMarvexQuery::PrintFirstHeadingXML()
{
    if (XTotals.empty())
        return;
    // The current values are registered first, since captions and expressions below may refer to
    // columns. The shorter list sets the end, and a missing type counts as c.
    for (int i = 0; i < ColNames.size() && i < NewValues.size(); ++i)
        parser->RegisterVar(ColNames[i], i < ColTypes.size() ? ColTypes.at(i) : QChar(u'c'), NewValues[i]);
    Trace(QStringLiteral("First Heading"));
    const TXMLNode root = Data->DocumentElement();
    for (int t = 0; t < int(XTotals.size()); ++t) {
        XTotal = XTotals[std::size_t(t)];
        if (!IsActive(XTotal))
            continue;
        if (ChildText(XTotal, QStringLiteral("a12")).isEmpty())
            continue;
        totalontop = TotalOnTop(XTotal);
        const QString a4 = ChildText(XTotal, QStringLiteral("a4"));
        if (!a4.trimmed().isEmpty()) {
            const QString caption = a4.contains(u'{') ? RePlaceCaption(QStringLiteral("headercaption"), a4) : a4;
            // A caption that comes out empty ends the level altogether, advanced header lines
            // included, whereas a blank a4 skips just the heading row.
            if (caption.isEmpty())
                continue;
            rownode = root.AddChild(QStringLiteral("row"));
            AddTextXML(rownode, QStringLiteral("rowno"), QString::number(xmlrow));
            if (totalontop) {
                // The totals are not written yet, so the place is kept as "level=row", such as
                // "0=1", and the node under its row number. DisplayFooterXML finds the row by
                // these two. Both must be stored before xmlrow moves on.
                headrows.append(QString::number(t) + QStringLiteral("=") + QString::number(xmlrow));
                FXmlHeadRows.emplace(xmlrow, rownode);
            }
            ++xmlrow;
            AddTextXML(rownode, QStringLiteral("qvrowtype"), QStringLiteral("subhead"));
            const QString gc = GroupColumn(*this, XTotal);
            for (const auto& c : Cols)
                AddTextXML(rownode, c->columnname, c->columnname == gc ? caption : QString());
        }
        EvalAdvanceExprs(QStringLiteral("h"));
        DispAdvHeader();
    }
    Trace(QStringLiteral("Headrow : ") + headrows.join(QStringLiteral("\r\n")));
}

// totcnt is the level's index and has to be the one DisplayFooterXML gets, since a heading row is
// found again by it. XTotal must already be set to the same level, as its caption and settings are
// read here.
void TMarvexQuery::DisplayHeaderXML(int totcnt)
{
    EvalAdvanceExprs(QStringLiteral("h"));
    const TXMLNode root = Data->DocumentElement();
    if (ChildText(XTotal, QStringLiteral("a12")).toLower() == QLatin1String("true")) {
        // The separator takes a row number of its own, but rownode does not move to it.
        TXMLNode sep = root.AddChild(QStringLiteral("row"));
        sep.SetAttributes(QStringLiteral("type"), QStringLiteral("empty"));
        AddTextXML(sep, QStringLiteral("rowno"), QString::number(xmlrow));
        ++xmlrow;
    }
    const QString a4 = ChildText(XTotal, QStringLiteral("a4"));
    if (!a4.trimmed().isEmpty()) {
        const QString caption = a4.contains(u'{') ? RePlaceCaption(QStringLiteral("headercaption"), a4) : a4;
        if (!caption.isEmpty()) {
            rownode = root.AddChild(QStringLiteral("row"));
            AddTextXML(rownode, QStringLiteral("rowno"), QString::number(xmlrow));
            if (totalontop) {
                headrows.append(QString::number(totcnt) + QStringLiteral("=") + QString::number(xmlrow));
                FXmlHeadRows.emplace(xmlrow, rownode);
            }
            ++xmlrow;
            AddTextXML(rownode, QStringLiteral("qvrowtype"), QStringLiteral("subhead"));
            const QString gc = GroupColumn(*this, XTotal);
            for (const auto& c : Cols)
                AddTextXML(rownode, c->columnname, c->columnname == gc ? caption : QString());
        }
    }
    DispAdvHeader();
}

// TotalPrinted is set even when ZeroOff then leaves the cell blank. A total that cannot be read as
// a number is logged and counts as 0 in that test.
QString TMarvexQuery::SubTotalCellText(TColData& c, const QString& total)
{
    TotalPrinted = true;
    double z = 0;
    try {
        z = LeadingNumber(total);
    } catch (const std::exception& e) {
        if (QvProvider)
            LogLine(QStringLiteral("DisplayFooterXML"), ErrorMessage(e));
        z = 0;
    }
    if (c.ZeroOff && z == 0)
        return QString();
    QString text = total;
    if (c.SetFactor && Factor != 0)
        text = CurrToStr(RoundCurr(RoundCurr(StrToFloat(total)) / Factor));
    if (c.displayexprn < 0)
        return FormatValue(text, c.decimals, c.applycomma);
    // The display expression gets the unformatted total here, unlike in CopyNewValuesToXML, where
    // it gets the formatted text.
    parser->SetVarValue(c.VIndex, u'n', text);
    return EvaluateDisplayExpression(c.displayexprn);
}

// The totals go into a new stot row or, with totalontop, into heading rows kept under totcnt. When
// FooterCaption returns false, nothing is written, advanced footer lines included.
void TMarvexQuery::DisplayFooterXML(int totcnt)
{
    QString caption;
    if (!FooterCaption(caption, false))
        return;
    const TXMLNode root = Data->DocumentElement();
    if (!totalontop) {
        rownode = root.AddChild(QStringLiteral("row"));
        AddTextXML(rownode, QStringLiteral("rowno"), QString::number(xmlrow));
        ++xmlrow;
        AddTextXML(rownode, QStringLiteral("qvrowtype"), QStringLiteral("stot"));
    }
    TStringList* totals = LevelTotals(totcnt);
    const QString gc = GroupColumn(*this, XTotal);
    for (int k = 0; k < int(Cols.size()); ++k) {
        TColData& c = *Cols[std::size_t(k)];
        QString text;
        const bool total = c.displaytotal && c.datatype == QLatin1String("n");
        // Called for the group column too, although the caption then replaces the text, because
        // the call also sets TotalPrinted and may set the column's parser variable. Missing totals
        // count as empty text.
        if (total)
            text = SubTotalCellText(c, totals && k < totals->Count() ? totals->Strings(k) : QString());
        if (c.columnname == gc)
            text = caption;
        if (totalontop) {
            for (int h = headrows.size() - 1; h >= 0; --h) {
                if (headrows[h].section(u'=', 0, 0).toInt() != totcnt)
                    continue;
                // An entry "1=14" stands for level 1 and row 14; the second part is the key of the
                // kept node.
                const auto it = FXmlHeadRows.find(headrows[h].section(u'=', 1).toInt());
                // Just total columns are written, so the heading's caption stays in place when the
                // group column shows no total.
                if (it != FXmlHeadRows.end() && total) {
                    TXMLNode cell = it->second.ChildNodes().FindNode(c.columnname);
                    if (!cell)
                        cell = it->second.AddChild(c.columnname);
                    cell.SetText(XmlCaption(text));
                }
            }
        } else {
            AddTextXML(rownode, c.columnname, text);
        }
    }
    DispAdvFooter();
}

// An element under n becomes one stot row, and its children are matched to columns by name. The
// columns form the outer loop, so the cells come in column order and a column without an entry
// gets an empty one.
void TMarvexQuery::DispAdvLineXML(const TXMLNode& n)
{
    Trace(QStringLiteral("DispAdvLineXML1"));
    const TXMLNode root = Data->DocumentElement();
    for (const TXMLNode& line : n.ChildNodes()) {
        if (line.NodeType() != ntElement)
            continue;
        rownode = root.AddChild(QStringLiteral("row"));
        AddTextXML(rownode, QStringLiteral("rowno"), QString::number(xmlrow));
        ++xmlrow;
        AddTextXML(rownode, QStringLiteral("qvrowtype"), QStringLiteral("stot"));
        for (const auto& cp : Cols) {
            QString kept;
            for (const TXMLNode& e : line.ChildNodes()) {
                if (e.NodeType() != ntElement)
                    continue;
                // GetColNo counts from 1, hence the c - 1 below; -1 stands for a name that is no
                // column.
                const int c = GetColNo(e.NodeName());
                if (c == -1)
                    continue;
                const TColData& C = *Cols[std::size_t(c - 1)];
                if (C.columnname != cp->columnname)
                    continue;
                QString v = e.Text();
                // A leading ":" names a parser variable, so ":total" is replaced by the value of
                // total.
                if (v.startsWith(u':'))
                    v = parser->GetVarValue(v.mid(1));
                Trace(QStringLiteral("DispAdvLineXML2"));
                if (C.datatype == QLatin1String("n"))
                    v = AdvanceLineNumber(C, v, [&](const QString& m) {
                        LogLine(QStringLiteral("DispAdvLineXML"), m);
                    });
                Trace(QStringLiteral("DispAdvLineXML3"));
                kept = v;
                break;
            }
            AddTextXML(rownode, cp->columnname, kept);
        }
    }
    Trace(QStringLiteral("DispAdvLineXML4"));
}

void TMarvexQuery::DisplayGrandTotalXML()
{
    const QString a11 = ChildText(XMaster, QStringLiteral("a11")).toLower();
    if (purpose == QLatin1String("list") || TotRecCount == 0 || a11.isEmpty() || a11 == QLatin1String("false"))
        return;
    if (parser->GetVarValue(QStringLiteral("displaytotal")).toUpper() == QLatin1String("F"))
        return;
    rownode = Data->DocumentElement().AddChild(QStringLiteral("row"));
    AddTextXML(rownode, QStringLiteral("rowno"), QString::number(xmlrow));
    ++xmlrow;
    AddTextXML(rownode, QStringLiteral("qvrowtype"), QStringLiteral("gtot"));
    bool labelled = false;
    for (int k = 0; k < int(Cols.size()); ++k) {
        TColData& c = *Cols[std::size_t(k)];
        QString text;
        // The label goes into the first visible column; if that column shows a total, the total
        // takes its place.
        if (!c.hidden && !labelled) {
            text = QStringLiteral("Grand Total");
            labelled = true;
        }
        if (c.displaytotal && c.datatype == QLatin1String("n")) {
            const QString g = k < Grandtotals->Count() ? Grandtotals->Strings(k) : QString();
            const double v = g.trimmed().isEmpty() ? 0 : StrToFloat(g);
            // a factor column shows and hands on the divided total, as its rows and footers do
            const QString shown = CurrToStr(RoundCurr(c.SetFactor && Factor != 0 ? v / Factor : v));
            // Registered under the column's name, so that display expressions in this column and
            // those after it work with the grand total and not with an earlier value.
            parser->RegisterVar(c.columnname, TypeLetter(c.datatype), shown);
            text = c.displayexprn < 0 ? FormatValue(c.SetFactor ? shown : g, c.decimals, c.applycomma)
                                      : EvaluateDisplayExpression(c.displayexprn);
            if (c.ZeroOff) {
                try {
                    // A text that StrToInt cannot read is logged and stays in the cell.
                    if (StrToInt(text) == 0)
                        text.clear();
                } catch (const std::exception& e) {
                    LogLine(QStringLiteral("DisplayGrandTotalXML"), ErrorMessage(e));
                }
            }
        }
        AddTextXML(rownode, c.columnname, text);
    }
}

// Takes the last entry of Cols, so the new column must be appended there first. The head row is
// expected to be the first child of the root.
void TMarvexQuery::AddColXML()
{
    const TXMLNode head = Data->DocumentElement().ChildNodes().First();
    if (!head || Cols.empty())
        return;
    const TColData& c = *Cols.back();
    TXMLNode n = AddTextXML(head, c.columnname, c.ColumnHeading);
    n.SetAttributes(QStringLiteral("hide"), TF(c.hidden));
    n.SetAttributes(QStringLiteral("width"), QString::number(c.width));
    n.SetAttributes(QStringLiteral("dec"), QString::number(c.decimals));
    n.SetAttributes(QStringLiteral("type"), XmlCaption(c.datatype));
}

namespace {

// Without paging, headings and totals count as rows too. With a page size of 20, an xmlrc of 8
// means 7 data rows and gives 7, while a full page gives 20. A page size of 0 falls back to xmlrow
// - 1.
QString RecCount(const TGeneralFunctions& g, int xmlrow, int xmlrc)
{
    if (!g.IViewSQLPagination)
        return QString::number(xmlrow - 1);
    int n = g.pagination_pagesize != 0 ? g.pagination_pagesize : xmlrow - 1;
    if (xmlrc > 1 && xmlrc - 1 < g.pagination_pagesize)
        n = xmlrc - 1;
    return QString::number(n);
}

} // namespace

// Returns the pivotghead node when group heads are to be built, otherwise a null node, on which
// both callers stop. colNode ends on the last column's node: the smart view passes the member
// colnode for it, the plain view a local.
TXMLNode TMarvexQuery::MarkHeadRowXML(const TXMLNode& head, TXMLNode& colNode)
{
    TGeneralFunctions& g = gf();
    head.SetAttributes(QStringLiteral("reccount"), RecCount(g, xmlrow, xmlrc));
    if (g.pagination_totalrows > 0) {
        head.SetAttributes(QStringLiteral("totalrows"), QString::number(g.pagination_totalrows));
        head.SetAttributes(QStringLiteral("datarows"), QString::number(g.pagination_totalrows));
    }
    if (g.IViewSQLPagination && pagesize != -1)
        head.SetAttributes(QStringLiteral("pagesize"), QString::number(g.pagination_pagesize));
    for (const auto& c : Cols) {
        Trace(QStringLiteral("Rehiding column ") + c->columnname);
        // The hide attribute dates from CreateColumnsXML, so it is written again from the column's
        // present state. A column without a head node is passed over.
        colNode = head.ChildNodes().FindNode(c->columnname);
        if (colNode)
            colNode.SetAttributes(QStringLiteral("hide"), TF(c->hidden));
    }
    const TXMLNode pg = head.ChildNodes().FindNode(QStringLiteral("pivotghead"));
    if (!pg)
        return TXMLNode();
    // Without a pivot and with fewer than two fixed rows there are no group heads, so the
    // placeholder goes.
    if (pivot < 0 && rfixedrow < 2) {
        head.ChildNodes().Remove(pg);
        return TXMLNode();
    }
    return pg;
}

// Has to run after the rows are written, because the counts come from xmlrow and xmlrc. Hidden
// columns get no group head here.
void TMarvexQuery::SetHeadRowXML()
{
    const TXMLNode head = Data->DocumentElement().ChildNodes().FindNode(QStringLiteral("headrow"));
    if (!head)
        return;
    TXMLNode n;
    const TXMLNode pg = MarkHeadRowXML(head, n);
    if (!pg)
        return;
    Trace(QStringLiteral("Creating Pivot Group Heading"));
    bool any = false;
    for (const THeadSpan& s : BuildHeadSpans(Cols, THeadWalk::SkipHidden, any)) {
        TXMLNode h = pg.AddChild(QStringLiteral("head"));
        h.SetAttributes(QStringLiteral("snno"), QString::number(s.snno));
        h.SetAttributes(QStringLiteral("enno"), QString::number(s.enno));
        AddTextXML(h, QStringLiteral("sn"), QString::number(s.sn));
        // A blank span still gets a head, with an empty ghead, so the heads cover the visited
        // columns without a gap. If no span has a real heading, they are dropped together with
        // pivotghead.
        AddTextXML(h, QStringLiteral("ghead"), s.blank ? QString() : RePlaceCaption(QStringLiteral("groupcaption"), s.ghead));
        AddTextXML(h, QStringLiteral("en"), QString::number(s.en));
    }
    if (!any)
        head.ChildNodes().Remove(pg);
}

// Differs from SetHeadRowXML in that hidden columns are visited, so one that lies outside a
// visible group gets a head of its own.
void TMarvexQuery::SetHeadRowXMLSmartView()
{
    const TXMLNode head = Data->DocumentElement().ChildNodes().FindNode(QStringLiteral("headrow"));
    if (!head)
        return;
    const TXMLNode pg = MarkHeadRowXML(head, colnode);
    if (!pg)
        return;
    Trace(QStringLiteral("Creating Pivot Group Heading"));
    // Heads carry a hide attribute just in a pivot report, taken from the column that starts the
    // span.
    const bool withHide = pivot >= 0;
    bool any = false;
    for (const THeadSpan& s : BuildHeadSpans(Cols, THeadWalk::VisitHidden, any)) {
        TXMLNode h = pg.AddChild(QStringLiteral("head"));
        h.SetAttributes(QStringLiteral("snno"), QString::number(s.snno));
        h.SetAttributes(QStringLiteral("enno"), QString::number(s.enno));
        if (withHide)
            h.SetAttributes(QStringLiteral("hide"), TF(s.hidden));
        AddTextXML(h, QStringLiteral("sn"), QString::number(s.sn));
        AddTextXML(h, QStringLiteral("ghead"), s.blank ? QString() : RePlaceCaption(QStringLiteral("groupcaption"), s.ghead));
        AddTextXML(h, QStringLiteral("en"), QString::number(s.en));
    }
    if (!any)
        head.ChildNodes().Remove(pg);
}
