// The SQL functions of the evaluator (firesql, sqlget, findrecord, getdelimitedstr, sqlregvar),
// the named cursors of QueryList and the substitution of variables into SQL.
//
// Every dataset here is buffered: the statement is the command text of its client dataset, the
// rows are read from the client dataset, and its parameter list holds the statement's ":name"
// markers in order. Brace macros ("{name}") put a variable's text into the statement as it
// stands - they name tables and columns, which cannot be bound -, so a macro's value must be a
// name, a comma list of names or a plain number; the values of ":name" parameters are bound,
// never spliced in, so a value cannot change what a statement does.

#include "UParse.h"
#include "UParseDatasets.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uXDS.h"

#include <QRegularExpression>

#include <memory>

using qveval::ParamNamesOf;
using qveval::SetStatement;
using qveval::StatementOf;
using qveval::TCallDataset;

namespace {

const QString kCursorPrefix = QStringLiteral("Expr_");

// The first n characters of s, lower-cased, equal head (which is lower case).
bool StartsLower(const QString& s, int n, QLatin1String head)
{
    return LowerCase(s.left(n)) == head;
}

// A kept cursor's name becomes a component name and part of a local dataset's file name: only
// letters, digits and underscores.
void CheckQueryName(const QString& name)
{
    for (QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
        if (!ok)
            throw EQvError(QStringLiteral("\"") + name
                           + QStringLiteral("\" is not a valid query name: use letters, digits and underscores"));
    }
}

bool IsNumericColumn(TFieldType t)
{
    switch (t) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        return true;
    default:
        return false;
    }
}

QString FieldText(const TField* f)
{
    return f->IsNull() ? QString() : f->AsString();
}

// What a brace macro may put into a statement: nothing, a plain unsigned number, or a name
// (table or column, qualified by up to two others) or a comma list of names, with blanks or
// tabs around them but no line break (which would end a comment the macro stands in). Anything
// else could end the statement's clause and add another.
void CheckMacroValue(const QString& name, const QString& value)
{
    static const QRegularExpression allowed(QRegularExpression::anchoredPattern(QStringLiteral(
        "[ \\t]*(?:[0-9]+(?:\\.[0-9]+)?"
        "|(?:[A-Za-z_][A-Za-z0-9_$]*(?:\\.[A-Za-z_][A-Za-z0-9_$]*){0,2})"
        "(?:[ \\t]*,[ \\t]*[A-Za-z_][A-Za-z0-9_$]*(?:\\.[A-Za-z_][A-Za-z0-9_$]*){0,2})*)?[ \\t]*")));
    if (!allowed.match(value).hasMatch())
        throw EQvError(QStringLiteral("Invalid sql macro {%1}: its value \"%2\" is not a table or column name, a "
                                      "comma list of names or a number")
                           .arg(name, value));
}

[[noreturn]] void CannotEvaluate(const QString& what)
{
    throw EQvError(QStringLiteral("Unable to Evaluate an expression : ") + what);
}

} // namespace

TDBManager& TEVAL::NeedSession() const
{
    if (!FSession || !FSession->Connection)
        throw EQvError(QStringLiteral("SQL functions need a database session"));
    return *FSession;
}

// The search goes on after each inserted value, so a value is never read for macros itself.
QString TEVAL::ReplaceBraceMacros(const QString& sql)
{
    QString s = sql;
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = s.indexOf(u'{', from);
        if (open < 0)
            break;
        const qsizetype close = s.indexOf(u'}', open + 1);
        if (close < 0)
            throw EQvError(QStringLiteral("Invalid sql ") + s);
        const QString name = s.mid(open + 1, close - open - 1);
        QString value = GetVarValue(name);
        // A number goes into the statement in the server's form, whatever the display writes.
        if (LastVarType == QLatin1String("n"))
            value = gf->ServerNumberText(value);
        CheckMacroValue(name, value);
        s.replace(open, close - open + 1, value);
        from = open + value.size();
    }
    return s;
}

void TEVAL::ReplaceParams(TXDS* Q)
{
    if (!Q)
        throw EQvError(QStringLiteral("ReplaceParams needs a dataset"));
    SetStatement(*Q, ReplaceBraceMacros(StatementOf(*Q)));
    BindParams(Q);
}

void TEVAL::BindParams(TXDS* Q)
{
    if (!Q)
        throw EQvError(QStringLiteral("BindParams needs a dataset"));
    const QStringList names = ParamNamesOf(*Q);
    for (int i = 0; i < names.size(); ++i) {
        QString value = GetVarValue(names[i]);
        const QString type = LastVarType;
        if (type == QLatin1String("n") && value.isEmpty())
            value = QStringLiteral("0");
        Q->AssignParam(i, value, type);
    }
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

// ---------------------------------------------------------------------------------------------
// firesql, sqlget, findrecord

void TEVAL::DoFireSQL(const QString& SQLName, const QString& SqlText)
{
    TDBManager& dbm = NeedSession();
    CheckQueryName(SQLName);
    QString sql = Trim(SqlText);
    const bool select = StartsLower(sql, 6, QLatin1String("select"));

    TXDS* q = FindQuery(SQLName);
    // A dataset made for this call that is not kept: freed when the call ends.
    std::unique_ptr<TXDS> transient;
    if (!q) {
        transient = std::make_unique<TXDS>(kCursorPrefix + SQLName, dbm.Connection, gf);
        transient->SetBuffered(true);
        transient->SetCDSName(QStringLiteral("Parse_FireSQL_") + SQLName);
        q = transient.get();
        if (select)
            QueryList.append(transient.release());
    }
    q->close();

    bool rewritten = false;
    if (dbm.Connection->Kind() == TDbKind::Postgre && StartsLower(sql, 4, QLatin1String("call"))) {
        // A function call runs as a select, a procedure call ("callproc") as call.
        if (!StartsLower(sql, 8, QLatin1String("callproc")))
            sql = QStringLiteral("select ") + sql.mid(4);
        else
            sql = QStringLiteral("call ") + sql.mid(8);
        rewritten = true;
    }

    SetStatement(*q, sql);
    ReplaceParams(q);

    const bool execute = !gf->RemoteLogin && (!select || rewritten);
    if (!execute) {
        // A remote session opens what it is given; a dataset that is not kept goes with the call.
        q->open();
        return;
    }
    q->execsql();
    q->close();
    if (!transient) {
        // The name belonged to a kept select: an executed statement ends it.
        QueryList.removeOne(q);
        delete q;
    }
}

QString TEVAL::DoSQLGet(const QString& SQLName, const QString& FieldName)
{
    TXDS* q = FindQuery(SQLName);
    if (!q)
        return QString();
    const TField* f = StatementOf(*q).isEmpty() || !q->CDS->Active() ? nullptr : q->CDS->FindField(FieldName);
    if (!f)
        CannotEvaluate(QStringLiteral("SQLGet"));
    return FieldText(f);
}

QString TEVAL::DoFindRecord(const QString& SQLName, const QString& SearchField, const QString& SearchValue)
{
    TXDS* q = FindQuery(SQLName);
    if (!q)
        return QString();
    if (StatementOf(*q).isEmpty())
        CannotEvaluate(QStringLiteral("SQLGet"));
    TClientDataSet* cds = q->CDS.get();
    const TField* f = cds->Active() ? cds->FindField(SearchField) : nullptr;
    if (!f)
        CannotEvaluate(QStringLiteral("SQLGet") + SearchField);
    bool found;
    if (IsNumericColumn(f->DataType()))
        found = gf->QueryLocate(cds, f->FieldName(), StrToFloat(Trim(SearchValue)));
    else
        found = cds->Locate(f->FieldName(), SearchValue, TLocateOptions(loCaseInsensitive));
    return found ? QStringLiteral("T") : QStringLiteral("F");
}

// ---------------------------------------------------------------------------------------------
// getdelimitedstr, sqlregvar

QString TEVAL::GetDelimitedStr(const QString& sql, const QString& FieldName, const QString& Delimiter)
{
    if (!StartsLower(sql, 7, QLatin1String("select ")))
        return QString();
    TDBManager& dbm = NeedSession();
    TCallDataset q(new TXDS(QStringLiteral("Q__Delimited"), dbm.Connection, gf),
                   QStringLiteral("nolds_Parse_GetDelimitedStr"));
    SetStatement(*q, ReplaceBraceMacros(sql));
    const QStringList names = ParamNamesOf(*q);
    for (int i = 0; i < names.size(); ++i)
        q->AssignParam(i, GetVarValue(names[i]), QStringLiteral("c"));
    q->open();
    TClientDataSet& cds = *q->CDS;
    const TField* f = cds.FindField(FieldName);
    if (!f)
        return QString();
    const QString delimiter = Delimiter.isEmpty() ? QStringLiteral(",") : Delimiter;
    QString result;
    for (cds.First(); !cds.Eof(); cds.Next())
        result += FieldText(f) + delimiter;
    result.chop(result.isEmpty() ? 0 : delimiter.size());
    return result;
}

void TEVAL::SQLRegVar(const QString& sql, const QString& direct)
{
    if (!FSession || !FSession->Connection)
        return;
    TCallDataset q(FSession->GetXDS(nullptr), QStringLiteral("Parse_SQLRegVar"));
    SetStatement(*q, sql);
    ReplaceParams(&*q);
    q->open();
    TClientDataSet& cds = *q->CDS;
    const QString mode = LowerCase(direct);
    if (mode == QLatin1String("true") || mode == QLatin1String("t")) {
        for (cds.First(); !cds.Eof(); cds.Next()) {
            for (int i = 0; i < cds.FieldCount(); ++i) {
                const TField* f = cds.Fields(i);
                QString kind = LowerCase(gf->GetDataType(f->DataType()));
                if (kind == QLatin1String("image"))
                    continue;
                if (kind != QLatin1String("numeric") && kind != QLatin1String("date"))
                    kind = QStringLiteral("character");
                const QChar letter = kind[0];
                const QString name = f->FieldName();
                const QString value = FieldText(f);
                RegisterVar(name, letter, value);
                const int known = MemVarList.IndexOf(name);
                if (known < 0) {
                    MemVarList.Add(name);
                    MemValList.Add(value);
                    MemTypeStr += letter;
                } else {
                    MemValList.SetStrings(known, value);
                    MemTypeStr[known] = letter;
                }
            }
        }
        return;
    }
    const TField* names = cds.FindField(QStringLiteral("varname"));
    const TField* values = cds.FindField(QStringLiteral("varvalue"));
    const TField* types = cds.FindField(QStringLiteral("vartype"));
    if (!names || !values || !types)
        return;
    for (cds.First(); !cds.Eof(); cds.Next()) {
        const QString type = FieldText(types);
        // A row without a type registers a character variable, as regvar does.
        const QChar letter = type.isEmpty() ? QChar(u'c') : type[0];
        // A number the row holds as text is in the server's form, not the display's.
        QString value = FieldText(values);
        if (letter.toLower() == u'n')
            value = gf->ShownNumberText(value);
        RegisterVar(FieldText(names), letter, value);
    }
}

// ---------------------------------------------------------------------------------------------
// Named cursors

// The first cursor whose name is "Expr_" + SQLName exactly.
TXDS* TEVAL::FindQuery(const QString& SQLName) const
{
    const QString name = kCursorPrefix + SQLName;
    for (TXDS* q : QueryList)
        if (q->Name() == name)
            return q;
    return nullptr;
}

// An unknown cursor is no error: a step does nothing, the count is 0, the end tests answer "F".
// A cursor that is not open reads as one without rows: both at its end and at its beginning.
void TEVAL::SQLNext(const QString& SQLName)
{
    TXDS* q = FindQuery(SQLName);
    if (!q)
        return;
    if (StatementOf(*q).isEmpty())
        CannotEvaluate(QStringLiteral("SQLNext"));
    if (q->CDS->Eof()) {
        const QString m = QStringLiteral("No more records.It is end of file.");
        if (TraceOn())
            Trace(m);
        throw EQvError(m);
    }
    q->CDS->Next();
}

void TEVAL::SQLPrior(const QString& SQLName)
{
    TXDS* q = FindQuery(SQLName);
    if (!q)
        return;
    if (StatementOf(*q).isEmpty())
        CannotEvaluate(QStringLiteral("SQLPrior"));
    if (q->CDS->Bof()) {
        const QString m = QStringLiteral("No more records.It is beginning of file.");
        if (TraceOn())
            Trace(m);
        throw EQvError(m);
    }
    q->CDS->Prior();
}

namespace {

// The row count of a kept cursor; a cursor that is not open has none.
int RowsOf(const TClientDataSet& cds)
{
    return cds.Active() ? cds.RecordCount() : 0;
}

} // namespace

void TEVAL::SQLFirst(const QString& SQLName)
{
    TXDS* q = FindQuery(SQLName);
    if (!q)
        return;
    if (StatementOf(*q).isEmpty())
        CannotEvaluate(QStringLiteral("SQLFirst"));
    if (RowsOf(*q->CDS) <= 0) {
        const QString m = QStringLiteral("No records found.");
        if (TraceOn())
            Trace(m);
        throw EQvError(m);
    }
    q->CDS->First();
}

void TEVAL::SQLLast(const QString& SQLName)
{
    TXDS* q = FindQuery(SQLName);
    if (!q)
        return;
    if (StatementOf(*q).isEmpty())
        CannotEvaluate(QStringLiteral("SQLLast"));
    if (RowsOf(*q->CDS) <= 0) {
        const QString m = QStringLiteral("No records found.");
        if (TraceOn())
            Trace(m);
        throw EQvError(m);
    }
    q->CDS->Last();
}

int TEVAL::SQLRecCount(const QString& SQLName)
{
    TXDS* q = FindQuery(SQLName);
    if (!q)
        return 0;
    if (StatementOf(*q).isEmpty())
        CannotEvaluate(QStringLiteral("SQLRecCount"));
    return RowsOf(*q->CDS);
}

QString TEVAL::SQLEof(const QString& SQLName)
{
    TXDS* q = FindQuery(SQLName);
    if (!q)
        return QStringLiteral("F");
    if (StatementOf(*q).isEmpty())
        CannotEvaluate(QStringLiteral("SQLEof"));
    return q->CDS->Eof() ? QStringLiteral("T") : QStringLiteral("F");
}

QString TEVAL::SQLBof(const QString& SQLName)
{
    TXDS* q = FindQuery(SQLName);
    if (!q)
        return QStringLiteral("F");
    if (StatementOf(*q).isEmpty())
        CannotEvaluate(QStringLiteral("SQLBof"));
    return q->CDS->Bof() ? QStringLiteral("T") : QStringLiteral("F");
}

void TEVAL::FreeQueryList()
{
    for (TXDS* q : QueryList) {
        try {
            q->close();
        } catch (const std::exception&) {
            // A cursor that cannot close is freed all the same.
        }
        delete q;
    }
    QueryList.clear();
}
