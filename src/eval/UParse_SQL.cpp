// The SQL functions of the evaluator (firesql, sqlget, findrecord, getdelimitedstr, sqlregvar),
// the named cursors of QueryList and the substitution of variables into SQL.
//
// Statements run on the session's database layer, which this build does not have yet: every
// routine that would reach a database raises instead. The routines keep their place in the
// class so that the database build fills them in here without changing the class. Brace macros
// ("{name}") put a variable's text into the statement (they may name tables and columns); the
// values of ":name" parameters are bound, never spliced in.

#include "UParse.h"

#include "ClientDataSet.h"
#include "TextUtils.h"

namespace {

// A statement that keeps handing back braces would never end.
constexpr int kMaxBraceMacros = 10000;

} // namespace

void TEVAL::SQLNeedsDatabase() const
{
    throw EQvError(QStringLiteral("SQL functions need a database session"));
}

QString TEVAL::ReplaceBraceMacros(const QString& sql)
{
    QString s = sql;
    for (int replaced = 0;; ++replaced) {
        const qsizetype open = s.indexOf(u'{');
        if (open < 0)
            break;
        const qsizetype close = s.indexOf(u'}', open + 1);
        if (close < 0 || replaced >= kMaxBraceMacros)
            throw EQvError(QStringLiteral("Invalid sql ") + s);
        const QString name = s.mid(open + 1, close - open - 1);
        s.replace(open, close - open + 1, GetVarValue(name));
    }
    return s;
}

void TEVAL::ReplaceParams(TXDS* Q)
{
    Q_UNUSED(Q);
    SQLNeedsDatabase();
}

QString TEVAL::ExtractQueryParams(const QString& sqltext)
{
    // The data layer's own parameter parsing: the command text of a client dataset.
    TClientDataSet cds;
    cds.SetCommandText(ReplaceBraceMacros(sqltext));
    QString result;
    const TParams& params = cds.Params();
    for (int i = 0; i < params.Count(); ++i)
        result += QLatin1Char(',') + params.Items(i)->Name();
    if (!result.isEmpty())
        result.remove(0, 1);
    return result;
}

void TEVAL::DoFireSQL(const QString& SQLName, const QString& SqlText)
{
    Q_UNUSED(SQLName);
    Q_UNUSED(SqlText);
    SQLNeedsDatabase();
}

QString TEVAL::DoSQLGet(const QString& SQLName, const QString& FieldName)
{
    Q_UNUSED(SQLName);
    Q_UNUSED(FieldName);
    SQLNeedsDatabase();
}

QString TEVAL::DoFindRecord(const QString& SQLName, const QString& SearchField, const QString& SearchValue)
{
    Q_UNUSED(SQLName);
    Q_UNUSED(SearchField);
    Q_UNUSED(SearchValue);
    SQLNeedsDatabase();
}

QString TEVAL::GetDelimitedStr(const QString& sql, const QString& FieldName, const QString& Delimiter)
{
    Q_UNUSED(sql);
    Q_UNUSED(FieldName);
    Q_UNUSED(Delimiter);
    SQLNeedsDatabase();
}

void TEVAL::SQLRegVar(const QString& sql, const QString& direct)
{
    Q_UNUSED(sql);
    Q_UNUSED(direct);
    SQLNeedsDatabase();
}

// The first cursor named "Expr_" + SQLName. Only firesql adds cursors, so without a database
// the list is empty and every name is unknown.
TXDS* TEVAL::FindQuery(const QString& SQLName) const
{
    Q_UNUSED(SQLName);
    if (QueryList.isEmpty())
        return nullptr;
    SQLNeedsDatabase();
}

// An unknown cursor is no error: a step does nothing, the count is 0, the end tests answer "F".
void TEVAL::SQLNext(const QString& SQLName)
{
    if (FindQuery(SQLName))
        SQLNeedsDatabase();
}

void TEVAL::SQLPrior(const QString& SQLName)
{
    if (FindQuery(SQLName))
        SQLNeedsDatabase();
}

void TEVAL::SQLFirst(const QString& SQLName)
{
    if (FindQuery(SQLName))
        SQLNeedsDatabase();
}

void TEVAL::SQLLast(const QString& SQLName)
{
    if (FindQuery(SQLName))
        SQLNeedsDatabase();
}

int TEVAL::SQLRecCount(const QString& SQLName)
{
    if (FindQuery(SQLName))
        SQLNeedsDatabase();
    return 0;
}

QString TEVAL::SQLEof(const QString& SQLName)
{
    if (FindQuery(SQLName))
        SQLNeedsDatabase();
    return QStringLiteral("F");
}

QString TEVAL::SQLBof(const QString& SQLName)
{
    if (FindQuery(SQLName))
        SQLNeedsDatabase();
    return QStringLiteral("F");
}

void TEVAL::FreeQueryList()
{
    // Cursors are made only by firesql on a database session; this build makes none.
    QueryList.clear();
}
