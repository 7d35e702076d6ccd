// Results the database builds as XML: a service run of a simple iview on SQL Server or Oracle
// has the report SQL wrapped so the database returns the rows as one XML text, which is moved
// into Data as it comes.
#include "uMarvexQuery.h"
#include "uMarvexQueryInternal.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "StringList.h"
#include "UMarvexEVAL.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uXDS.h"

using namespace query;

namespace {

// Children of the head row that are no report columns; CreateColumnsXML adds them itself.
// FillXMLFromText leaves them out of the template row, so a fixed child added there needs its name
// here too.
const char* const kSpecialHeadChildren[] = {"pivotghead", "rowno", "qvrowtype", "qvp__font"};

bool IsSpecialHeadChild(const QString& name)
{
    for (const char* s : kSpecialHeadChildren)
        if (name == QLatin1String(s))
            return true;
    return false;
}

// "for xml raw" turns a record into a "row" element with its columns as attributes, under one
// rowdata root. The cast makes that a single text column, which FillXMLFromDataset reads as field
// 0.
QString CastWrapper(const QString& inner)
{
    return QStringLiteral("select cast(( ") + inner + QStringLiteral(" for xml raw, root('rowdata')) as text) as xmlcol ");
}

// Every "." of an ORDER BY clause goes, with the qualifier before it back to the nearest blank
// or comma.
QString WithoutQualifiers(const QString& clause)
{
    QString s = clause;
    // The search starts again from the front because a removal shifts the positions. " a.name,
    // b.dt desc" becomes " name, dt desc", and "x.y.z" becomes "z" in two passes.
    for (qsizetype dot = s.indexOf(u'.'); dot >= 0; dot = s.indexOf(u'.')) {
        qsizetype start = dot;
        while (start > 0 && s.at(start - 1) != u' ' && s.at(start - 1) != u',')
            --start;
        s.remove(start, dot - start + 1);
    }
    return s;
}

} // namespace

// Position, counted from 1, of the last occurrence of sub, or 0 for none. The comparison is
// case-sensitive, so the caller passes lower-case text. An occurrence that closes the text is not
// looked at.
int TMarvexQuery::LastOrderByPos(const QString& sub, const QString& text)
{
    for (qsizetype i = text.size() - sub.size() - 1; i >= 0; --i) {
        if (text.mid(i, sub.size()) != sub)
            continue;
        const QString rest = text.mid(i);
        // A "from" or "where" after the last "order by" is taken to mean that the clause belongs
        // to an inner query; no earlier occurrence is tried.
        if (rest.contains(QLatin1String("from")) || rest.contains(QLatin1String("where")))
            return 0;
        return int(i) + 1;
    }
    return 0;
}

// SQL Server refuses a plain ORDER BY inside a derived table, so a closing clause is cut off and
// put behind it. Outside, the inner table aliases no longer resolve, which is why the qualifiers
// are removed.
QString TMarvexQuery::MsSqlXmlWrapper(const QString& text, bool paged)
{
    if (paged)
        return CastWrapper(text);
    const int p = LastOrderByPos(QStringLiteral("order by"), text.toLower());
    if (p == 0)
        return CastWrapper(QStringLiteral("select * from ( ") + text + QStringLiteral(" ) QvXML "));
    // For "select a from t order by a" p is 17: the first 16 characters stay inside, the rest goes
    // outside. The cut is made in text itself, so literals keep their case.
    const QString before = text.left(p - 1);
    const QString clause = text.mid(p - 1);
    return CastWrapper(QStringLiteral("select * from ( ") + before + QStringLiteral(" ) QvXML ") + WithoutQualifiers(clause));
}

// Gives the same shape as the SQL Server form, a rowdata root with "row" elements and the columns
// as attributes, so FillXMLFromText can read either. With withClob the XML value is returned as a
// CLOB.
QString TMarvexQuery::OracleXmlWrapper(const QString& text, const QString& columnList, bool withClob)
{
    return QStringLiteral("select (XMLELEMENT(\"rowdata\",XMLAGG (XMLELEMENT(\"row\", XMLATTRIBUTES(") + columnList
           + (withClob ? QStringLiteral(")) ))).getClobVal() as xmlcol from ( ") : QStringLiteral(")) ))) as xmlcol from ( "))
           + text + QStringLiteral(" ) QvXML ");
}

void TMarvexQuery::SetXMLSQL(TXDS* ds)
{
    QueryChanges_sql.clear();
    TDBManager* d = QvProvider->dbm;
    const TDbKind kind = d->Connection ? d->Connection->Kind() : TDbKind::Unknown;
    const QString text = ds->CDS->CommandText();
    if (kind == TDbKind::MsSql) {
        ds->CDS->SetCommandText(MsSqlXmlWrapper(text, gf().IViewSQLPagination));
    } else if (kind == TDbKind::Oracle) {
        const QString cols = ColNames.join(u',');
        // The dataset runs the CLOB form, while this one without it is kept for the second try in
        // ShowReportAsXML.
        QueryChanges_sql = OracleXmlWrapper(text, cols, false);
        ds->close();
        ds->CDS->SetCommandText(OracleXmlWrapper(text, cols, true));
    }
}

void TMarvexQuery::RunSQLsForXML()
{
    TotRecCount = 0;
    ApplySqlTimeout();
    for (const TXMLNode& n : XSQLs) {
        if (ChildText(n, QStringLiteral("a4")).toLower() != QLatin1String("expr"))
            continue;
        TStringList lines;
        lines.SetText(SqlTextOf(n, true));
        parser->EvalExps(&lines);
        ApplySqlTimeout();
    }
    RunDataSqls(true);
    if (!gf().IViewSQLPagination && !QueryList.empty()) {
        TXDS* ds = QueryList.front().get();
        if (ds->CDS->Active() && !ds->CDS->IsEmpty()) {
            // A wrapped query comes back as one record, so this count is then 1 and not the number
            // of report rows; FillXMLFromText corrects the total.
            TotRecCount = ds->CDS->RecordCount();
            if (purpose != QLatin1String("list"))
                gf().pagination_totalrows = TotRecCount;
            ds->CDS->First();
        }
    }
    SetIndexPageProperty();
}

void TMarvexQuery::ShowReportAsXML()
{
    TGeneralFunctions& g = gf();
    QElapsedTimer t;
    t.start();
    Errorstr.clear();
    try {
        // An exception is held in Errorstr instead of leaving at once, so that the reconnect
        // branch can run the query once more.
        RunSQLsForXML();
    } catch (const std::exception& e) {
        Errorstr = ErrorMessage(e);
    }
    if (g.ServiceReconnected) {
        if ((g.pagination_pagesize == 0 || g.pagination_totalrows >= 0) && !QueryList.empty()) {
            try {
                TXDS* ds = QueryList.front().get();
                ds->close();
                ds->CDS->SetCommandText(QueryChanges_sql);
                ds->open();
                Errorstr.clear();
            } catch (const std::exception& e) {
                Errorstr = ErrorMessage(e);
            }
        }
        if (!Errorstr.isEmpty()) {
            Trace(QStringLiteral("Exception on Show Iview :") + Errorstr);
            if (g.DoDebug)
                g.DoDebug->Log(g.Qvp_logstr + QStringLiteral("\\uMarvexQuery\\ShowReport :") + Errorstr);
        }
        // Reset before the throw below, so that a failed second try does not leave the flag set
        // for the next run.
        g.ServiceReconnected = false;
    }
    if (!Errorstr.isEmpty())
        throw EQvError(Errorstr);
    Errorstr.clear();
    FillXMLFromDataset();
    Trace(QStringLiteral("Time elapsed = ") + QString::number(t.elapsed()));
}

void TMarvexQuery::FillXMLFromDataset()
{
    try {
        if (QueryList.empty() || !QueryList.front()->CDS) {
            Errorstr = QStringLiteral("CDS object is not assigned");
            throw EQvError(Errorstr);
        }
        TXDS* ds = QueryList.front().get();
        QString text;
        // A closed dataset, no record or a null field is no error: the text stays empty and the
        // report gets a rowdata element holding just the template row.
        if (ds->CDS->Active() && !ds->CDS->IsEmpty() && ds->CDS->FieldCount() > 0) {
            const TField* f = ds->CDS->Fields(0);
            text = f->IsNull() ? QString() : f->AsString();
        }
        FillXMLFromText(text);
    } catch (const std::exception& e) {
        const QString m = ErrorMessage(e);
        Trace(QStringLiteral("Exception on populating the XML data :") + m);
        throw EQvError(QStringLiteral("Exception on populating the XML data :") + m);
    }
}

void TMarvexQuery::FillXMLFromText(const QString& xmlText)
{
    TGeneralFunctions& g = gf();
    IXMLDocument dbxml = NewXMLDocument();
    if (!xmlText.trimmed().isEmpty())
        dbxml->LoadFromXML(xmlText);
    // Holds the number of data rows here, while the row-by-row methods use it as the number of the
    // next row.
    xmlrow = 0;
    const TXMLNode dataRoot = Data->DocumentElement();
    const TXMLNode headrow = dataRoot.ChildNodes().FindNode(QStringLiteral("headrow"));
    const TXMLNode dbRoot = dbxml->IsEmpty() ? TXMLNode() : dbxml->DocumentElement();
    int dataRows = 0;
    if (dbRoot)
        for (TXMLNode r : dbRoot.ChildNodes())
            if (r.NodeType() == ntElement)
                ++dataRows;
    if (dbRoot && dataRows > 0) {
        xmlrow = dataRows;
        TXMLNode first;
        for (TXMLNode r : dbRoot.ChildNodes())
            if (r.NodeType() == ntElement) {
                first = r;
                break;
            }
        // The database leaves null columns out of a row, so the first row may lack some. The
        // template names the report columns with empty values and goes in first; the rows were
        // counted before, so it does not count.
        TXMLNode tpl = dbxml->CreateNode(QStringLiteral("row"));
        bool upper = false;
        if (headrow) {
            for (TXMLNode h : headrow.ChildNodes()) {
                if (h.NodeType() != ntElement || IsSpecialHeadChild(h.NodeName()))
                    continue;
                const QString hn = h.NodeName();
                QString found;
                for (int i = 0; i < first.AttributeCount(); ++i)
                    if (first.AttributeName(i).toLower() == hn.toLower()) {
                        found = first.AttributeName(i);
                        break;
                    }
                if (!found.isEmpty()) {
                    tpl.SetAttributes(found, QString());
                    // The database's spelling of a name wins. Once a name matches in capitals,
                    // missing columns after it are written in capitals too: head columns amt and
                    // note with a first row holding just AMT give AMT and NOTE.
                    if (!upper && hn.toUpper() == found)
                        upper = true;
                } else {
                    tpl.SetAttributes(upper ? hn.toUpper() : hn, QString());
                }
            }
        }
        dbRoot.ChildNodes().Insert(0, tpl);
        dataRoot.SetAttributes(QStringLiteral("perfxml"), QStringLiteral("true"));
        dataRoot.ChildNodes().Add(dbRoot.CloneNode(true));
    } else {
        IXMLDocument empty = LoadXMLData(QStringLiteral("<rowdata></rowdata>"));
        TXMLNode tpl = empty->CreateNode(QStringLiteral("row"));
        if (headrow)
            for (TXMLNode h : headrow.ChildNodes())
                if (h.NodeType() == ntElement && !IsSpecialHeadChild(h.NodeName()))
                    tpl.SetAttributes(h.NodeName(), QString());
        empty->DocumentElement().ChildNodes().Insert(0, tpl);
        dataRoot.SetAttributes(QStringLiteral("perfxml"), QStringLiteral("true"));
        dataRoot.ChildNodes().Add(empty->DocumentElement().CloneNode(true));
    }
    if (!headrow)
        return;
    int reccount = xmlrow;
    if (g.IViewSQLPagination) {
        reccount = g.pagination_pagesize == 0 ? xmlrow : g.pagination_pagesize;
        // With a page size of 20, 7 rows give 7 and 20 rows give 20.
        if (xmlrow < g.pagination_pagesize)
            reccount = xmlrow;
        if (pagesize != -1)
            headrow.SetAttributes(QStringLiteral("pagesize"), QString::number(g.pagination_pagesize));
    }
    headrow.SetAttributes(QStringLiteral("reccount"), QString::number(reccount));
    // An unpaged run with 250 report rows can arrive here with 1, the single record, and leaves
    // with 250. A total above 1 stays, and a negative one is not written.
    if (g.pagination_totalrows == 0 || g.pagination_totalrows == 1)
        g.pagination_totalrows = xmlrow;
    if (g.pagination_totalrows > 0) {
        headrow.SetAttributes(QStringLiteral("totalrows"), QString::number(g.pagination_totalrows));
        headrow.SetAttributes(QStringLiteral("datarows"), QString::number(g.pagination_totalrows));
    }
    // Overrides totals written just above, so a page without rows reports 0 even if the total was
    // 50.
    if (reccount == 0) {
        headrow.SetAttributes(QStringLiteral("totalrows"), QStringLiteral("0"));
        headrow.SetAttributes(QStringLiteral("datarows"), QStringLiteral("0"));
    }
}
