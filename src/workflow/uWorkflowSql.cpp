/*
 * Runs the workflow units' buffered lookups and builds the statement pieces that depend on a
 * list's length or on the server. A lookup is prepared, bound, opened and then walked with First,
 * Eof and Next. OpenBuffered does the first three steps with values by position; a statement with
 * named markers goes through Prepare and BindNamed before it is opened. The marker and value
 * helpers for one list need the same prefix and items, or names and values no longer match.
 */
#include "uWorkflowSql.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "TextUtils.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"
#include "uXDS.h"

#include <algorithm>

namespace WorkflowSql {

void Prepare(TXDS& x, const QString& cdsName, const QString& sql)
{
    // Closed first, so a dataset still open from an earlier lookup can take a new statement.
    x.close();
    x.SetBuffered(true);
    x.SetCDSName(cdsName);
    x.CDS->SetCommandText(sql);
}

void OpenBuffered(TXDS& x, const QString& cdsName, const QString& sql, const QStringList& values,
                  const QString& types)
{
    Prepare(x, cdsName, sql);
    // Values go by marker position. With types "cd" a third value is bound as "c".
    for (int i = 0; i < values.size(); ++i)
        x.AssignParam(i, values[i], i < types.size() ? types.mid(i, 1) : QStringLiteral("c"));
    x.open();
    x.CDS->First();
}

int RecordCount(TXDS& x)
{
    return x.CDS && x.CDS->Active() ? x.CDS->RecordCount() : 0;
}

QString Str(TXDS& x, const QString& column)
{
    TField* f = x.CDS->FindField(column);
    return f ? f->AsString() : QString();
}

QString StrAt(TXDS& x, int index)
{
    return index < x.CDS->FieldCount() ? x.CDS->Fields(index)->AsString() : QString();
}

bool HasColumn(TXDS& x, const QString& column)
{
    return x.CDS->FindField(column) != nullptr;
}

void First(TXDS& x)
{
    x.CDS->First();
}

void Next(TXDS& x)
{
    x.CDS->Next();
}

bool Eof(TXDS& x)
{
    // A dataset that isn't open counts as being at its end, so a row loop stops at once.
    return !x.CDS->Active() || x.CDS->Eof();
}

QString QuotedList(const QStringList& items)
{
    QStringList q;
    for (const QString& s : items)
        q << QLatin1Char('\'') + s + QLatin1Char('\'');
    return q.join(QLatin1Char(','));
}

QString ListMarkers(const QString& prefix, qsizetype count)
{
    QStringList m;
    // At least one marker is written because an empty "in ()" is a syntax error on common servers:
    // prefix f gives ":f0,:f1" for two items and ":f0" for none.
    for (qsizetype i = 0; i < std::max<qsizetype>(count, 1); ++i)
        m << QLatin1Char(':') + prefix + QString::number(i);
    return m.join(QLatin1Char(','));
}

QStringList ListValues(const QStringList& items)
{
    return items.isEmpty() ? QStringList{QString()} : items;
}

TWhereParams NamedList(const QString& prefix, const QStringList& items)
{
    TWhereParams out;
    const QStringList values = ListValues(items);
    for (qsizetype i = 0; i < values.size(); ++i)
        out.append({prefix + QString::number(i), values[i]});
    return out;
}

const QString* NamedValue(const TWhereParams& values, const QString& name)
{
    for (const auto& v : values)
        if (v.first.compare(name, Qt::CaseInsensitive) == 0)
            return &v.second;
    return nullptr;
}

void BindNamed(TXDS& x, const TWhereParams& values)
{
    TParams& params = x.CDS->Params();
    QStringList names;
    for (int i = 0; i < params.Count(); ++i)
        names << params.Items(i)->Name();
    // Matched by name, so the order of values doesn't matter.
    for (int i = 0; i < names.size(); ++i)
        if (const QString* v = NamedValue(values, names[i]))
            x.AssignParam(i, *v, QStringLiteral("c"));
}

QString RemoteLiteral(const QString& v)
{
    return QvProviderInternal::SqlQuoted(v);
}

bool IsMsSql(TDbKind kind)
{
    return kind == TDbKind::MsSql;
}

bool UsesConcat(TDbKind kind)
{
    switch (kind) {
    case TDbKind::MySql:
    case TDbKind::MariaDb:
    case TDbKind::Postgre:
        return true;
    case TDbKind::Oracle:
    case TDbKind::MsSql:
    case TDbKind::Access:
    case TDbKind::Unknown:
        return false;
    }
    return false;
}

bool OracleTypes(TDbKind kind)
{
    switch (kind) {
    case TDbKind::MySql:
    case TDbKind::MariaDb:
    case TDbKind::Postgre:
    case TDbKind::MsSql:
        return false;
    case TDbKind::Oracle:
    case TDbKind::Access:
    case TDbKind::Unknown:
        return true;
    }
    return true;
}

QString HistoryTime(TDbKind kind)
{
    // The expected text layout differs by server: year first on MySQL and MariaDB, month first on
    // MS SQL (style 101), day first otherwise. Whatever writes app_datetime has to match it.
    switch (kind) {
    case TDbKind::MySql:
    case TDbKind::MariaDb:
        return QStringLiteral("STR_TO_DATE(app_datetime,'%Y-%m-%d %H:%i:%s %p')");
    case TDbKind::MsSql:
        return QStringLiteral("CONVERT(datetime, app_datetime, 101)");
    case TDbKind::Postgre:
        return QStringLiteral("TO_TimeStamp(app_datetime,'dd-mm-yyyy hh24:mi:ss')");
    case TDbKind::Oracle:
    case TDbKind::Access:
    case TDbKind::Unknown:
        break;
    }
    return QStringLiteral("TO_DATE(app_datetime,'dd-mm-yyyy hh24:mi:ss')");
}

void CheckName(const QString& name, const QString& what, bool qualified)
{
    if (qualified)
        QvProviderInternal::CheckQualifiedSqlIdentifier(name, what);
    else
        QvProviderInternal::CheckSqlIdentifier(name, what);
}

bool AllFieldsFound(TQvProvider& qvp, const QString& columns, const QString& table)
{
    for (const QString& c : columns.split(QLatin1Char(',')))
        if (!qvp.FieldFound(c.trimmed(), table))
            return false;
    return true;
}

bool InCommaList(const QString& list, const QString& item)
{
    // The added commas make the match whole: WK1 isn't found in "WK10,WK2". Case and spaces count,
    // and an empty item is found in an empty list.
    return (QLatin1Char(',') + list + QLatin1Char(',')).contains(QLatin1Char(',') + item + QLatin1Char(','));
}

} // namespace WorkflowSql
