// The run-time column records: one per output column, built from its definition element.
#include "uMarvexQuery.h"
#include "uMarvexQueryInternal.h"

#include "ClientDataSet.h"
#include "StringList.h"
#include "UMarvexEVAL.h"
#include "uGeneralFunctions.h"
#include "uXDS.h"

using namespace query;

// Registers the column's variable together with its group and total variables. For amt these are
// amt, groupamt, totamt and tot1amt to tot10amt. The index of the first alone is handed back, and
// vindex may be null.
void TMarvexQuery::RegisterColumnVars(const QString& name, const QString& type, int* vindex)
{
    const QChar t = type.isEmpty() ? QChar(u'c') : type.at(0);
    const int v = parser->RegisterVar(name, t, QString());
    if (vindex)
        *vindex = v;
    parser->RegisterVar(QStringLiteral("group") + name, t, QString());
    parser->RegisterVar(QStringLiteral("tot") + name, t, QString());
    for (int k = 1; k <= 10; ++k)
        parser->RegisterVar(QStringLiteral("tot") + QString::number(k) + name, t, QString());
}

// Builds one record from the element in XCol and appends it to Cols as the last step, so a failed
// number conversion leaves no half-filled record in the list. ColData already points to the record
// while it is being filled.
void TMarvexQuery::LoadColData(const QString& ColType)
{
    auto rec = std::make_unique<TColData>();
    TColData& c = *rec;
    ColData = rec.get();
    const TXMLNode& x = XCol;
    auto cv = [&x](const char* code) { return ChildText(x, QString::fromLatin1(code)); };
    c.HlinkColNo = -1;
    c.pvcolno = -1;
    c.columnname = cv("a2");
    c.QuerySQLName = ColType == QLatin1String("querycol") ? cv("a1") : QString();
    c.datatype = cv("a4").left(1).toLower();
    const bool orgDatatype = x.HasAttribute(QStringLiteral("org_datatype"));
    // Comes before the expressions below are prepared, so that they can refer to the column's own
    // variables.
    RegisterColumnVars(c.columnname, c.datatype, &c.VIndex);
    const QString a18 = cv("a18");
    if (!a18.trimmed().isEmpty()) {
        c.DisplayExpr = a18;
        c.displayexprn = parser->Prepare(a18);
    } else {
        // -1 marks a column without an expression; AdvanceLineNumber and EvaluateDisplayExpression
        // test for it, as RefreshQuery does for exprid.
        c.displayexprn = -1;
    }
    // WholeNumber raises on an empty text, so a17 here and a5 below must be present, whereas a61
    // is tested for emptiness before it is read.
    c.width = WholeNumber(cv("a17"));
    c.columnno = QColNo;
    const QString a6 = cv("a6");
    if (!a6.trimmed().isEmpty()) {
        c.exprid = parser->Prepare(a6);
        c.Expr = a6;
    } else {
        c.exprid = -1;
    }
    c.decimals = WholeNumber(cv("a5"));
    c.RunningTotal = IsTrueText(cv("a7"));
    c.ComputePost = IsTrueText(cv("a19"));
    c.ZeroOff = IsTrueText(cv("a16"));
    c.SetFactor = IsTrueText(cv("a11"));
    c.norepeat = IsTrueText(cv("a13"));
    c.hidden = IsTrueText(cv("a21"));
    c.displaytotal = IsTrueText(cv("a8"));
    c.applycomma = IsTrueText(cv("a10"));
    c.QIndex = -1;
    c.alignment = cv("a14");
    c.click = cv("a54");
    c.dblclick = cv("a55");
    TGeneralFunctions& g = gf();
    const QString a3 = cv("a3");
    c.ColumnHeading = a3;
    if (!g.AppFontCharSet.trimmed().isEmpty() && fontCDS && fontCDS->CDS) {
        // For the purpose "list" the heading is looked up under a prefixed key, such as lblcity
        // for the column city. An empty answer keeps the heading from a3, which langcaption holds
        // in any case.
        const QString key = purpose == QLatin1String("list") ? QStringLiteral("lbl") + c.columnname : c.columnname;
        const QString h = g.setColHeadings(key, fontCDS->CDS.get());
        if (!h.isEmpty())
            c.ColumnHeading = h;
    }
    c.langcaption = a3;
    const QString a9 = cv("a9");
    if (!a9.trimmed().isEmpty()) {
        QString f = a9;
        // A leading "~" keeps the whole text in font as well; it is then removed so that the
        // numbered parts are read the same way with or without it.
        if (f.startsWith(u'~')) {
            c.font = a9;
            f = f.mid(1);
        }
        const QString name = g.GetNthString(f, 1);
        // The first character of part 1 and the last character of part 8 are dropped, as they do
        // not belong to the name or the flag.
        c.fontname = name.mid(1);
        c.fontcolor = g.GetNthString(f, 3);
        c.fontbold = IsTrueText(g.GetNthString(f, 5));
        const QString strike = g.GetNthString(f, 8);
        c.fontstrike = IsTrueText(strike.left(strike.size() - 1));
        c.fontunderline = IsTrueText(g.GetNthString(f, 7));
        c.fontitalic = IsTrueText(g.GetNthString(f, 6));
        const QString size = g.GetNthString(f, 2);
        // Both a missing size and a size of 0 become 8, the size used when there is no font text
        // at all.
        c.fontsize = size.isEmpty() ? 8 : WholeNumber(size);
        if (c.fontsize == 0)
            c.fontsize = 8;
    } else {
        c.fontsize = 8;
    }
    c.colour = cv("a12");
    c.tablename = cv("a58");
    c.searchname = cv("a59");
    c.colseperator = IsTrueText(cv("a15"));
    const QString a61 = cv("a61");
    if (!a61.isEmpty()) {
        c.groupno = WholeNumber(a61);
        // One column with a positive group number is enough to switch the group header on for the
        // whole query.
        if (c.groupno > 0)
            bGroupHeader = true;
    } else {
        c.groupno = 0;
    }
    c.groupheading = cv("a62");
    // Hidden columns add nothing to the total width.
    if (!c.hidden)
        totColWidth += c.width;
    c.actname = cv("a55");
    const TXMLNode a22 = x.ChildNodes().FindNode(QStringLiteral("a22"));
    // An a22 that holds plain text is ignored; it must have child elements to be kept.
    c.cellFont = a22 && a22.HasChildNodes() && !a22.IsTextElement() ? a22 : TXMLNode();
    c.hlinknode = TXMLNode();
    // Has to follow the reading of a12, because the link colour replaces the column's own colour
    // when a hyperlink node exists.
    if (purpose == QLatin1String("list") && !HLinkColColor.isEmpty() && !g.IsService) {
        c.hlinknode = GetHyperlinkNode(c.columnname);
        if (c.hlinknode)
            c.colour = QStringLiteral("~") + HLinkColColor;
    }
    // A single column that is not simple turns bPerfData off, and nothing here turns it on again,
    // so the order of the columns does not matter.
    if (g.IsService && bPerfData && purpose != QLatin1String("list")) {
        const bool simple = ColType == QLatin1String("querycol") && !c.cellFont && c.DisplayExpr.trimmed().isEmpty()
                            && !GTotal && !c.RunningTotal && pivot < 0 && c.Expr.trimmed().isEmpty()
                            && XTotals.empty() && XSQLs.size() <= 1 && !c.font.startsWith(u'~')
                            && !c.color.startsWith(u'~') && !orgDatatype && g.Applanguage.isEmpty()
                            && !g.multilingual && !g.MobileWSFlag;
        if (!simple)
            bPerfData = false;
    }
    // Moving the pointer does not move the record, so ColData and pointers returned by GetColData
    // stay valid when Cols grows.
    Cols.push_back(std::move(rec));
}

// The name must match exactly, including case, unlike in GetColNo. The record still belongs to
// Cols; nullptr means there is no such column.
pColData TMarvexQuery::GetColData(const QString& QueryColsName) const
{
    for (const auto& c : Cols)
        if (c->columnname == QueryColsName)
            return c.get();
    return nullptr;
}

// Returns the first child of hnode whose source attribute equals the column name exactly, or an
// empty node, which callers test before use as LoadColData does.
TXMLNode TMarvexQuery::GetHyperlinkNode(const QString& Source) const
{
    if (!hnode || !hnode.HasChildNodes())
        return TXMLNode();
    for (TXMLNode h : hnode.ChildNodes())
        if (h.Attributes(QStringLiteral("source")) == Source)
            return h;
    return TXMLNode();
}
