// The SQL datasets of a run: preparation, the run itself with time-out, expression SQLs, paging
// and counting, the substitution of selection tables, and dropping those tables.
#include "uMarvexQuery.h"
#include "uMarvexQueryInternal.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "UMarvexEVAL.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uXDS.h"

#include <QRegularExpression>

using namespace query;

namespace {

// The selection tables of a comma list, up to its first empty item.
QStringList ListItems(const QString& list)
{
    // For "a, b,,c" the result is "a" and "b": the blank third item ends the loop and c is not
    // reached. An empty list splits into one empty item and so gives an empty result.
    QStringList out;
    for (const QString& item : list.split(u','))
        if (item.trimmed().isEmpty())
            break;
        else
            out.append(item.trimmed());
    return out;
}

} // namespace

// Reads the a2 child as one text or, when it is kept as line elements, joins those into a list and
// returns the list's text. With exprLines the result starts with an empty entry and every l0 is
// glued to the last entry so far, so l0 "a", l0 "b", l1 "c" gives the lines "ab" and "c"; without
// it the same nodes give three lines.
QString TMarvexQuery::SqlTextOf(const TXMLNode& sqlNode, bool exprLines) const
{
    const TXMLNode a2 = sqlNode.ChildNodes().FindNode(QStringLiteral("a2"));
    if (!a2)
        return QString();
    // One l0 child is the sign that a2 is kept as lines; an a2 with other children but no l0 is
    // read as a single text.
    const bool lines = a2.HasChildNodes() && !a2.ChildNodes().FindNode(QStringLiteral("l0")).IsNull();
    if (!lines)
        return ChildText(sqlNode, QStringLiteral("a2"));
    QStringList out;
    if (exprLines)
        out.append(QString());
    for (TXMLNode l : a2.ChildNodes()) {
        if (l.NodeType() != ntElement)
            continue;
        QString t;
        try {
            // When reading a line raises EQvError its text stays empty, and a line that is not an
            // l0 still takes its place in the list, so the lines after it keep their positions.
            t = l.Text();
        } catch (const EQvError&) {
        }
        if (exprLines) {
            if (l.NodeName() == QLatin1String("l0"))
                out.last() += t;
            else
                out.append(t);
        } else {
            out.append(t);
        }
    }
    TStringList sl;
    for (const QString& s : out)
        sl.Add(s);
    return sl.Text();
}

// QueryList, RelationFields and validquerystr are read by the same position, but only the last two
// are emptied here. QueryList must therefore be empty on entry, or the indexes set below no longer
// match the two others.
void TMarvexQuery::PrepareSQLs()
{
    Trace(QStringLiteral("Preparing SQL statements"));
    FColField.clear();
    validquerystr.clear();
    RelationFields.clear();
    // A new preparation starts its parameter SQLs afresh, so they run with this run's text.
    for (auto& ds : PQueryList)
        ds->close();
    PQueryList.clear();
    for (const TXMLNode& n : XSQLs) {
        XSQL = n;
        const QString type = ChildText(n, QStringLiteral("a4")).toLower();
        const bool report = type == QLatin1String("reportsql");
        // Elements of another type, "expr" among them, get no dataset; RunSQLs evaluates the expr
        // ones by itself.
        if (!report && type != QLatin1String("paramsql"))
            continue;
        // a dataset on the session's connection, named after the SQL element
        auto ds = std::make_unique<TXDS>(n.NodeName().trimmed(), QvProvider->dbm->Connection, &gf());
        ds->SetBuffered(true);
        sqlnode = n.ChildNodes().FindNode(QStringLiteral("a2"));
        const QString text = SqlTextOf(n, false);
        if (report) {
            QueryList.push_back(std::move(ds));
            // The dataset is already in the list, so its size is the 1-based position of the new
            // entry: the first report SQL gets 1. Readers of QIndex subtract 1 and treat values
            // below 1 as no dataset.
            SetQIndex(ChildText(n, QStringLiteral("a1")), int(QueryList.size()));
            QueryList.back()->CDS->SetCommandText(filtered_sql && !filtered_sqltext.isEmpty() ? filtered_sqltext
                                                                                                 : text);
            // One entry here and one 'F' below for each report SQL, empty or not, so position i in
            // both always speaks of QueryList[i]. The group code reads from a dataset only while
            // its letter is something other than 'F'.
            RelationFields.append(ChildText(n, QStringLiteral("a3")));
            validquerystr += u'F';
        } else {
            PQueryList.push_back(std::move(ds));
            // Parameter SQLs are counted apart from the report SQLs, so a column of the first
            // parameter SQL and one of the first report SQL both get index 1.
            SetQIndex(ChildText(n, QStringLiteral("a1")), int(PQueryList.size()));
            PQueryList.back()->CDS->SetCommandText(text);
        }
    }
}

// Every column that names this SQL gets the index. The names are compared with case, and a name
// that fits no column changes nothing.
void TMarvexQuery::SetQIndex(const QString& name, int index)
{
    for (auto& c : Cols)
        if (c->QuerySQLName == name)
            c->QIndex = index;
}

// Numbers the report SQLs in document order without touching a dataset. For expr, reportsql,
// paramsql, reportsql the two report SQLs get 1 and 2, as PrepareSQLs numbers them when it starts
// with an empty QueryList.
void TMarvexQuery::AssignQIndex()
{
    int count = 0;
    for (const TXMLNode& n : XSQLs)
        if (ChildText(n, QStringLiteral("a4")).toLower() == QLatin1String("reportsql"))
            SetQIndex(ChildText(n, QStringLiteral("a1")), ++count);
}

void TMarvexQuery::ApplyPrimarySQL()
{
    if (build)
        return;
    const QString v = parser->GetVarValue(QStringLiteral("Qvp_primarysql"));
    // XSQLs holds elements of every type, so one extra expr or parameter SQL is enough for the
    // view to keep its own text. It must run after PrepareSQLs, which creates the dataset and sets
    // the text replaced here.
    if (XSQLs.size() == 1 && !v.isEmpty() && !QueryList.empty() && QueryList.front()->CDS)
        QueryList.front()->CDS->SetCommandText(v);
}

void TMarvexQuery::ApplySqlTimeout()
{
    TGeneralFunctions& g = gf();
    TDBManager* d = QvProvider->dbm;
    if (!d->Connection || d->Connection->Kind() != TDbKind::MsSql)
        return;
    // A blank variable falls back to the default, so a time-out set for one run does not stay on
    // the connection for the next.
    const QString t = parser->GetVarValue(QStringLiteral("qvp_sqltimeout")).trimmed();
    d->Connection->dbtimeout = t.isEmpty() ? g.defaultdbtimeout : StrToInt(t);
}

void TMarvexQuery::ApplyExprRunSettings()
{
    TGeneralFunctions& g = gf();
    if (g.IsService)
        return;
    const QString pg = parser->GetVarValue(QStringLiteral("qvp_sqlpagination")).trimmed();
    // Size 0 switches paging off in OpenReportSql, which pages only above 0. Anything but "false"
    // or "f", a blank variable included, gives the view's own page size.
    g.pagination_pagesize = pg == QLatin1String("false") || pg == QLatin1String("f") ? 0 : pagesize;
    const QString perf = parser->GetVarValue(QStringLiteral("Qvp_PerfIview")).toLower();
    g.PerfIview = perf == QLatin1String("t") || perf == QLatin1String("true");
}

bool TMarvexQuery::IsSelectionTableName(const QString& name) const
{
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*selection([0-9]+)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    // With session count 12, "itemselection12" passes, while "itemselection012" fails because the
    // digits are compared as text, and "selection12" fails because something must stand before the
    // word. Accepted names go unquoted into SQL text, in the substitution and in the drop
    // statement, so a wider pattern would let other text in there.
    const QRegularExpressionMatch m = shape.match(name);
    return m.hasMatch() && m.captured(1) == QString::number(gf().SesCount) && name.size() <= 128;
}

QStringList TMarvexQuery::SelectionTables(const QString& list, const QString& routine) const
{
    QStringList out;
    // The order of the list is kept, because SubstituteSelectionTables hands out the placeholders
    // in that order.
    for (const QString& t : ListItems(list)) {
        if (IsSelectionTableName(t))
            out.append(t);
        else
            LogLine(routine, QStringLiteral("\"") + t + QStringLiteral("\" is not a selection table of this session; left alone"));
    }
    return out;
}

// Gives each table one placeholder per pass, with as many passes as the text has "select ". With
// one table T, "select a from qvpselectionc where b in (select b from qvpselectionn)" takes two
// passes: the first puts T for qvpselectionc, the second for qvpselectionn.
QString TMarvexQuery::SubstituteSelectionTables(const QString& text, const QStringList& tables)
{
    const QString lowerSelect = QStringLiteral("select ");
    if (!text.toLower().contains(lowerSelect))
        return text;
    QString s = text;
    int passes = 0;
    // The passes are counted before anything is replaced, so the inserted names cannot change how
    // often the loop below runs.
    for (qsizetype p = s.toLower().indexOf(lowerSelect); p >= 0;
         p = s.toLower().indexOf(lowerSelect, p + 1))
        ++passes;
    static const char* const templates[] = {"qvpselectionc", "qvpselectionn", "qvpselectiond"};
    for (int pass = 0; pass < passes; ++pass) {
        for (const QString& table : tables) {
            for (const char* tpl : templates) {
                // The c template is looked for first, then n, then d, so the kind of placeholder
                // decides which one goes next and not its place in the text. With two tables the
                // first takes a c and the second the next one left.
                const qsizetype at = s.indexOf(QLatin1String(tpl), 0, Qt::CaseInsensitive);
                if (at >= 0) {
                    s.replace(at, qsizetype(qstrlen(tpl)), table);
                    break;
                }
            }
        }
    }
    return s;
}

// The expression SQLs come first because they can set parser variables that the time-out, the
// paging and the data SQLs depend on.
void TMarvexQuery::RunSQLs()
{
    TGeneralFunctions& g = gf();
    TotRecCount = 0;
    RecordNo = 0;
    // The 100-row stop belongs to the iview whose expression SQL asked for it, not to the next.
    g.PerfIview = false;
    ApplySqlTimeout();
    for (const TXMLNode& n : XSQLs) {
        if (ChildText(n, QStringLiteral("a4")).toLower() != QLatin1String("expr"))
            continue;
        TStringList lines;
        lines.SetText(SqlTextOf(n, true));
        parser->EvalExps(&lines);
        // The expressions just evaluated may have set qvp_sqltimeout, so it is read again before
        // the next SQL runs.
        ApplySqlTimeout();
        ApplyExprRunSettings();
    }
    RunDataSqls(false);
    SetIndexPageProperty();
}

void TMarvexQuery::RunDataSqls(bool forXml)
{
    TGeneralFunctions& g = gf();
    FColField.clear();
    const QStringList tables = SelectionTables(g.selectTable, QStringLiteral("RunSQLs"));
    // The two counters pair the elements with the datasets by order alone. That holds while XSQLs
    // is the same list, in the same order, that PrepareSQLs walked; elements beyond the datasets
    // are passed over.
    size_t pi = 0, qi = 0;
    for (const TXMLNode& n : XSQLs) {
        const QString type = ChildText(n, QStringLiteral("a4")).toLower();
        if (type == QLatin1String("paramsql") && pi < PQueryList.size()) {
            TXDS* ds = PQueryList[pi++].get();
            ds->CDS->Close();
            ds->SetBuffered(true);
            if (!tables.isEmpty())
                ds->CDS->SetCommandText(SubstituteSelectionTables(ds->CDS->CommandText(), tables));
            Trace(ds->CDS->CommandText());
            if (g.RemoteLogin)
                ds->open();
            else
                ds->execsql();
        } else if (type == QLatin1String("reportsql") && qi < QueryList.size()) {
            TXDS* ds = QueryList[qi++].get();
            ds->close();
            ds->SetBuffered(true);
            if (!tables.isEmpty())
                ds->CDS->SetCommandText(SubstituteSelectionTables(ds->CDS->CommandText(), tables));
            OpenReportSql(ds, forXml);
        }
    }
    // The list moves to selTables, where DropTempSelTables finds it, and is emptied here so that a
    // later run does not substitute the same tables again.
    if (!g.selectTable.isEmpty()) {
        selTables = g.selectTable;
        g.selectTable.clear();
    }
}

// Counts on the report's own dataset: the count statement is opened, its "recno" read, and the
// dataset closed with the given text put back, ready for the real open. No row or a null count
// gives 0. The result also goes to g.pagination_totalrows, which the caller relies on.
int TMarvexQuery::CountRows(TXDS* ds, const QString& text)
{
    TGeneralFunctions& g = gf();
    ds->CDS->SetCommandText(QvProvider->dbm->ChangeSqlForPagination(text, true));
    ds->open();
    int total = 0;
    if (ds->CDS->Active() && !ds->CDS->IsEmpty()) {
        ds->CDS->First();
        const TField* f = ds->CDS->FieldByName(QStringLiteral("recno"));
        total = f->IsNull() ? 0 : int(f->AsFloat());
    }
    ds->close();
    ds->CDS->SetCommandText(text);
    g.pagination_totalrows = total;
    return total;
}

bool TMarvexQuery::ForwardRows() const
{
    // The page goes to its file as the rows are made and nothing reads a row twice: one report
    // SQL without related SQLs, no grouped rows (they read ahead), no pivot, no grid to refresh.
    return FHtmlStream && !fStringGrid && pivot < 0 && QueryList.size() == 1
           && (RelationFields.isEmpty() || RelationFields.first().isEmpty())
           && ChildText(XMaster, QStringLiteral("a7")).trimmed().isEmpty() && purpose != QLatin1String("list");
}

void TMarvexQuery::OpenReportSql(TXDS* ds, bool forXml)
{
    TGeneralFunctions& g = gf();
    TDBManager* d = QvProvider->dbm;
    const bool list = purpose == QLatin1String("list");
    // Taken before counting or paging changes the command text, so each paged statement is built
    // from the plain one.
    const QString text = ds->CDS->CommandText();
    auto openTimed = [&] {
        if (forXml)
            SetXMLSQL(ds);
        QElapsedTimer t;
        t.start();
        // only the report's own rows are read forward; a count run on the dataset is buffered
        ds->SetForward(!forXml && ForwardRows());
        ds->open();
        ds->SetForward(false);
        Trace(QStringLiteral("Time elapsed = ") + QString::number(t.elapsed()));
    };
    auto hasRows = [ds] { return ds->Forward() ? !ds->ForwardEof() : ds->CDS->Active() && !ds->CDS->IsEmpty(); };
    auto rowCount = [ds] { return ds->Forward() ? ds->ForwardRecordCount() : ds->CDS->RecordCount(); };
    if (!g.IViewSQLPagination) {
        // The first page of a list is counted first and is paged only if there are rows; with a
        // count of 0 the plain text is opened.
        if (list && g.pagination_pageno == 1) {
            if (CountRows(ds, text) > 0)
                ds->CDS->SetCommandText(d->ChangeSqlForPagination(text, false));
        } else if (list) {
            ds->CDS->SetCommandText(d->ChangeSqlForPagination(text, false));
        }
        openTimed();
        if (hasRows()) {
            // For a list this is the number of rows on the page, while g.pagination_totalrows
            // keeps the full count made with page 1.
            TotRecCount = rowCount();
            if (!list)
                g.pagination_totalrows = TotRecCount;
            if (!ds->Forward())
                ds->CDS->First();
        }
        return;
    }
    const bool paged = pivot < 0 && g.pagination_pagesize > 0;
    if (paged) {
        if (g.pagination_pageno == 1 && g.DisplayTotRows) {
            const int total = CountRows(ds, text);
            // The exception ends a run that was asked for the count only. CountRows has already
            // stored the number in g.pagination_totalrows, and the report's rows are not opened.
            if (g.GetTotalRowsForWeb)
                throw EQvError(QStringLiteral("<totalrows>"));
            if (total > 0 && g.pagination_pagesize > 0)
                ds->CDS->SetCommandText(d->ChangeSqlForPagination(text, false));
        } else {
            ds->CDS->SetCommandText(d->ChangeSqlForPagination(text, false));
        }
    }
    openTimed();
    if (hasRows() && !ds->Forward())
        ds->CDS->First();
    if (forXml)
        return;
    const int own = hasRows() ? rowCount() : 0;
    // With page size 50 and a count of 230, page 1 reports 230 though it fetched 50 rows; a page 5
    // with 30 rows reports 30 and leaves g.pagination_totalrows as it was.
    if (paged && g.pagination_pageno == 1) {
        TotRecCount = g.pagination_totalrows;
        // Without DisplayTotRows no count was made on page 1, so a stored total of 0 gives way to
        // the rows at hand.
        if (TotRecCount == 0 && !g.DisplayTotRows)
            TotRecCount = own;
    } else {
        TotRecCount = own;
        if (g.pagination_pagesize == 0)
            g.pagination_totalrows = TotRecCount;
    }
}

void TMarvexQuery::SetIndexPageProperty()
{
    printIndexPage = parser->GetVarValue(QStringLiteral("indexpage")).toLower() == QLatin1String("true");
    IsAppendIndpage = parser->GetVarValue(QStringLiteral("appendindexpage")).toLower() == QLatin1String("true");
    const QString s = parser->GetVarValue(QStringLiteral("startingpageno"));
    // Reset before the early return, so a blank variable does not leave the number of an earlier
    // run.
    startingpageno = 0;
    if (s.isEmpty())
        return;
    try {
        startingpageno = StrToInt(s);
    } catch (const std::exception& e) {
        LogLine(QStringLiteral("SetIndexPageProperty"), ErrorMessage(e));
        startingpageno = 0;
    }
}

void TMarvexQuery::DropTempSelTables()
{
    if (!DelSelTables || !displayParamWin || selTables.isEmpty() || !QvProvider || !QvProvider->dbm)
        return;
    TGeneralFunctions& g = gf();
    TDBManager* d = QvProvider->dbm;
    try {
        QStringList dropped;
        for (const QString& t : SelectionTables(selTables, QStringLiteral("DropTempSelTables"))) {
            // A second drop of the same table would fail, and names that differ in case only are
            // taken as the same table.
            if (dropped.contains(t, Qt::CaseInsensitive))
                continue;
            dropped.append(t);
            try {
                // Each table has its own transaction, so one that cannot be dropped is logged and
                // rolled back without undoing the others.
                d->StartTransaction(g.connectionname);
                QvProvider->ExecSQL(QStringLiteral("drop table ") + t, QString(), QString(), false);
                d->Commit(g.connectionname);
            } catch (const std::exception& e) {
                LogLine(QStringLiteral("DropTempSelTables"), ErrorMessage(e));
                try {
                    d->RollBack(g.connectionname);
                } catch (const std::exception&) {
                }
            }
        }
    } catch (const std::exception& e) {
        LogLine(QStringLiteral("DropTempSelTables"), ErrorMessage(e));
    }
    // Cleared after failures too, so a table that could not be dropped is not tried again by the
    // next call.
    selTables.clear();
}
