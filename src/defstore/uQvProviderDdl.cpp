/*
 * Turns table and column changes into SQL text for one database type; nothing here runs a
 * statement. ColumnClause gives the piece that AddColumnSql, AddColumnsSql and ModifyColumnSql
 * place after the table name, and that callers join into the column list of CreateTableSql. Table
 * names pass through TableText, which checks and recases them, and Table adds square brackets
 * where the dialect uses them. The functions keep no state: the result depends on the arguments
 * alone, and a refused name or type letter leaves by exception.
 */
#include "uQvProviderDdl.h"
#include "uQvProviderInternal.h"

#include "Errors.h"

using namespace QvProviderInternal;

namespace QvProviderDdl {

namespace {

// Letters a to z only, as the schema tools of this system always upper-cased names: the 26
// letters from `from` on become those from `to` on.
QString AsciiRecased(const QString& s, char16_t from, char16_t to)
{
    QString r = s;
    // Works on the code unit, not the locale: with from 'a' and to 'A', 'c' (0x63) becomes 0x63 -
    // 0x61 + 0x41 = 0x43, 'C'. An accented letter falls outside the 26 and stays, and the length
    // never changes, neither of which QString::toUpper promises.
    for (QChar& c : r)
        if (c.unicode() >= from && c.unicode() < from + 26)
            c = QChar(c.unicode() - from + to);
    return r;
}

QString AsciiUpper(const QString& s)
{
    return AsciiRecased(s, u'a', u'A');
}

QString AsciiLower(const QString& s)
{
    return AsciiRecased(s, u'A', u'a');
}

// Decides for Table, ColumnClause, CreateTableSql, DropColumnSql and ProbeTableSql alike whether
// names stand in square brackets, so a change here reaches all of those statements.
bool Bracketed(const TDialect& d)
{
    const TDbKind k = d.Kind();
    return k == TDbKind::MsSql || k == TDbKind::Access;
}

QString Num(int v)
{
    return QString::number(v);
}

// Expects the letter in upper case, which ColumnClause sees to. Every text returned starts with a
// blank, and ColumnClause relies on it as the gap between name and type. W and D count for N, W
// alone for C, and neither for D, T and I.
QString TypeText(const TDialect& d, const QString& letter, int W, int D)
{
    const TDbKind t = d.Kind();
    const bool access = t == TDbKind::Access;
    if (letter == u"N") {
        // Access gets INTEGER only for up to 5 digits without decimals: (5, 0) gives INTEGER,
        // while (6, 0) and (5, 2) give DOUBLE.
        if (access)
            return W > 5 || D != 0 ? QStringLiteral("  DOUBLE") : QStringLiteral("  INTEGER");
        return QStringLiteral("  NUMERIC(") + Num(W) + u',' + Num(D) + u')';
    }
    if (letter == u"C") {
        if (t == TDbKind::Oracle)
            return QStringLiteral("  VARCHAR2(") + Num(W) + u')';
        if (t == TDbKind::MySql)
            return QStringLiteral("  VARCHAR(") + Num(W) + u')';
        // The width appears only below 255: 254 gives Text(254), 255 and more give Memo, which
        // carries no width.
        if (access)
            return W >= 255 ? QStringLiteral(" Memo") : QStringLiteral("  Text(") + Num(W) + u')';
        // Reached only after Oracle, MySQL and Access have returned, so the Unicode marker has no
        // effect on those three. It must be exactly a capital N.
        if (d.unicodeMarker == u"N")
            return QStringLiteral(" NVARCHAR(") + Num(W) + u')';
        return QStringLiteral("  VARCHAR(") + Num(W) + u')';
    }
    if (letter == u"D")
        return t == TDbKind::MsSql ? QStringLiteral("  DATETIME") : QStringLiteral("  DATE");
    if (letter == u"T") {
        if (t == TDbKind::Oracle)
            return QStringLiteral("  NCLOB");
        if (t == TDbKind::MsSql)
            return d.unicodeMarker == u"N" ? QStringLiteral(" NVARCHAR(MAX)") : QStringLiteral("  VARCHAR(MAX)");
        if (t == TDbKind::MySql)
            return QStringLiteral(" Text ");
        if (access)
            return QStringLiteral(" Memo");
        return QStringLiteral("  Text");
    }
    if (letter == u"I") {
        if (t == TDbKind::Oracle)
            return QStringLiteral("  BLOB");
        // MariaDB has no IMAGE type ("Unknown data type"): it takes the MySQL BLOB.
        if (t == TDbKind::MySql || t == TDbKind::MariaDb)
            return QStringLiteral(" BLOB ");
        if (t == TDbKind::Postgre)
            return QStringLiteral(" BYTEA ");
        if (access)
            return QStringLiteral(" Memo");
        return QStringLiteral("  IMAGE");
    }
    // Raised before any clause exists; the message shows the letter in upper case, as ColumnClause
    // passed it on.
    throw EQvError(QStringLiteral("Unknown column type \"%1\" for a table column: the types are N, C, D, T and I")
                       .arg(letter));
}

// The brackets go on after TableText has checked the name, so the name cannot hold a closing
// bracket of its own.
QString Table(const TDialect& d, const QString& TableName)
{
    const QString T = TableText(d, TableName);
    return Bracketed(d) ? u'[' + T + u']' : T;
}

} // namespace

// The check comes first, so the recasing meets only ASCII letters, digits, _ and at most one dot.
// The result has no brackets; callers that need them add them or go through Table.
QString TableText(const TDialect& d, const QString& TableName)
{
    CheckQualifiedSqlIdentifier(TableName, QStringLiteral("table"));
    return d.lowerCaseTables ? AsciiLower(TableName) : AsciiUpper(TableName);
}

QString ColumnClause(const TDialect& d, const QString& Fname, const QString& DType, int Width, int Dec,
                     bool ToModify)
{
    // The name goes into the clause twice on PostgreSQL and unescaped everywhere, so it is checked
    // before any text is built. Unlike a table name it keeps the caller's case.
    CheckSqlIdentifier(Fname, QStringLiteral("column"));
    const QString type = TypeText(d, DType.toUpper(), Width, Dec);
    const QString name = Bracketed(d) ? u'[' + Fname + u']' : Fname;
    // PostgreSQL refuses a type change it has no implicit cast for, such as varchar to numeric,
    // unless USING gives the conversion. SAL with N, 10, 2 becomes "SAL type   NUMERIC(10,2) USING
    // SAL::  NUMERIC(10,2)"; the extra blanks come from TypeText and do no harm.
    if (d.Kind() == TDbKind::Postgre && ToModify)
        return name + QStringLiteral(" type ") + type + QStringLiteral(" USING ") + Fname + QStringLiteral("::") + type;
    return name + type;
}

// FName goes between the parentheses as it is, so its names must have been checked before, as
// ColumnClause does. Without it, "hr.emp" on MySQL gives "Create Table HR.EMP(empid decimal(16))
// ENGINE=InnoDB": the key column keeps the caller's case while the table name is recased.
QString CreateTableSql(const TDialect& d, const QString& TableName, const QString& FName)
{
    const QString T = TableText(d, TableName);
    // The key column is named after the table itself, not its schema.
    const QString t = TableName.mid(TableName.indexOf(u'.') + 1);
    const TDbKind db = d.Kind();
    if (!FName.isEmpty()) {
        // Naming the engine keeps the table on InnoDB, which enforces foreign keys, whatever
        // default the server is set to.
        if (db == TDbKind::MySql)
            return QStringLiteral("Create Table ") + T + u'(' + FName + QStringLiteral(") ENGINE=InnoDB");
        if (Bracketed(d))
            return QStringLiteral("Create Table [") + T + QStringLiteral("] (") + FName + u')';
        return QStringLiteral("Create Table ") + T + u'(' + FName + u')';
    }
    switch (db) {
    case TDbKind::MySql:
        return QStringLiteral("Create Table ") + T + u'(' + t + QStringLiteral("id decimal(16)) ENGINE=InnoDB");
    case TDbKind::Access:
        return QStringLiteral("Create Table [") + T + QStringLiteral("] (") + t + QStringLiteral("id double)");
    case TDbKind::MsSql:
        return QStringLiteral("Create Table [") + T + QStringLiteral("] (") + t + QStringLiteral("id integer)");
    case TDbKind::Postgre:
        return QStringLiteral("Create Table ") + T + u'(' + t + QStringLiteral("id numeric(16))");
    // Record ids have 16 digits, which an integer column cannot hold on MariaDB (inserts are
    // rejected as out of range): it takes the MySQL decimal(16). MariaDB's default engine is
    // InnoDB already, so no ENGINE clause is needed.
    case TDbKind::MariaDb:
        return QStringLiteral("Create Table ") + T + u'(' + t + QStringLiteral("id decimal(16))");
    // Both leave the switch for the integer form below it. In Oracle integer means a NUMBER of 38
    // digits, so a 16-digit id fits.
    case TDbKind::Oracle:
    case TDbKind::Unknown:
        break;
    }
    return QStringLiteral("Create Table ") + T + u'(' + t + QStringLiteral("id integer)");
}

// The word COLUMN is left out after add: PostgreSQL and MySQL treat it as optional, while Oracle
// and SQL Server do not accept it there.
QString AddColumnSql(const TDialect& d, const QString& TableName, const QString& clause)
{
    return QStringLiteral("Alter table ") + Table(d, TableName) + QStringLiteral(" add ") + clause;
}

bool AddsSeveralColumns(const TDialect& d)
{
    const TDbKind k = d.Kind();
    return k == TDbKind::Postgre || k == TDbKind::MySql || k == TDbKind::MariaDb;
}

// The list must hold at least one clause, or the statement ends in a bare " add ". Two clauses A
// and B give "add A, add B".
QString AddColumnsSql(const TDialect& d, const QString& TableName, const QStringList& clauses)
{
    return QStringLiteral("Alter table ") + Table(d, TableName) + QStringLiteral(" add ")
           + clauses.join(QStringLiteral(", add "));
}

QString ModifyColumnSql(const TDialect& d, const QString& TableName, const QString& clause)
{
    if (d.Kind() == TDbKind::MsSql)
        return QStringLiteral("Alter table ") + Table(d, TableName) + QStringLiteral(" alter column ") + clause;
    // The clause must come from ColumnClause with ToModify set, since PostgreSQL needs the word
    // type between the column name and its new type.
    if (d.Kind() == TDbKind::Postgre)
        return QStringLiteral("Alter table ") + Table(d, TableName) + QStringLiteral(" alter column ") + clause;
    return QStringLiteral("Alter table ") + Table(d, TableName) + QStringLiteral(" modify ") + clause;
}

QString DropColumnSql(const TDialect& d, const QString& TableName, const QString& FieldName)
{
    // This takes a bare name and not a clause from ColumnClause, so the check and the brackets
    // have to happen here.
    CheckSqlIdentifier(FieldName, QStringLiteral("column"));
    if (Bracketed(d))
        return QStringLiteral("Alter table ") + Table(d, TableName) + QStringLiteral(" Drop Column [") + FieldName
               + u']';
    return QStringLiteral("Alter table ") + Table(d, TableName) + QStringLiteral(" Drop Column ") + FieldName;
}

// There is no "if exists", so dropping a table that is not there fails on the server.
QString DropTableSql(const TDialect& d, const QString& TableName)
{
    return QStringLiteral("Drop Table ") + TableText(d, TableName);
}

// Only the table name is checked. The constraint clause is SQL text that goes in unchanged, so the
// caller answers for its content.
QString AddConstraintSql(const TDialect& d, const QString& TableName, const QString& Constraints)
{
    const QString word = d.Kind() == TDbKind::Access ? QStringLiteral(" add constraint ") : QStringLiteral(" add Constraint ");
    return QStringLiteral("Alter table ") + Table(d, TableName) + word + Constraints;
}

QString DropConstraintSql(const TDialect& d, const QString& TableName, const QString& Constraints)
{
    CheckSqlIdentifier(Constraints, QStringLiteral("constraint"));
    const QString T = Table(d, TableName);
    // Only the name is known here, so a capital P at its start is what marks a primary key; the
    // test is case-sensitive. On MySQL PK_EMP gives "drop primary key" without the name, and
    // FK_DEPT gives "drop foreign key FK_DEPT".
    const bool primary = Constraints.startsWith(u'P');
    if (d.Kind() == TDbKind::MySql) {
        if (primary)
            return QStringLiteral("Alter table ") + T + QStringLiteral(" drop primary key ");
        return QStringLiteral("Alter table ") + T + QStringLiteral(" drop foreign key ") + Constraints;
    }
    // MariaDB drops foreign keys and unique keys by "drop Constraint <name>", but a primary key
    // is never found under its given name there: it takes the MySQL "drop primary key".
    if (d.Kind() == TDbKind::MariaDb && primary)
        return QStringLiteral("Alter table ") + T + QStringLiteral(" drop primary key ");
    const QString word =
        d.Kind() == TDbKind::Access ? QStringLiteral(" drop constraint ") : QStringLiteral(" drop Constraint ");
    return QStringLiteral("Alter table ") + T + word + Constraints;
}

QString ProbeTableSql(const TDialect& d, const QString& TableName, bool remote)
{
    const QString T = TableText(d, TableName);
    if (remote)
        return Bracketed(d) ? QStringLiteral("Select * from [") + T + u']' : QStringLiteral("Select * from ") + T;
    // 1=2 is never true, so a table that exists answers with its columns and no rows, however
    // large it is.
    return Bracketed(d) ? QStringLiteral("Select * from [") + T + QStringLiteral("]  where 1=2 ")
                        : QStringLiteral("Select * from ") + T + QStringLiteral(" where 1=2 ");
}

// The function wraps the catalogue's column because Oracle stores unquoted names in upper case; a
// :tname not already in lower case would match nothing. The query does not filter by kind of
// constraint, so one table can return several rows.
QString ConstraintNameSql(const TDialect& d, const QString& SQLLower)
{
    if (d.Kind() == TDbKind::MsSql)
        return QStringLiteral(" SELECT  constraint_name FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS WHERE "
                              "TABLE_SCHEMA = schema_name() and ")
               + SQLLower + QStringLiteral("(TABLE_NAME) = :tname");
    if (d.Kind() == TDbKind::Oracle)
        return QStringLiteral("Select constraint_name from user_constraints where ") + SQLLower
               + QStringLiteral("(Table_name) = :tname");
    return QString();
}

// The list suits the FName of CreateTableSql, but test it for empty first: there an empty list
// means the key-only table, not an error.
QString HtmlCodeTableColumns(const QString& dbType)
{
    switch (DbKindOf(dbType)) {
    case TDbKind::MsSql:
        return QStringLiteral("JobId Numeric(10), IviewName Varchar(8) , HtmlCode Varchar(MAX) , Blobno Numeric(2)");
    case TDbKind::MySql:
    case TDbKind::MariaDb:
        return QStringLiteral("JobId Numeric(10), IviewName Varchar(8) , HtmlCode LONGTEXT , Blobno Numeric(2)");
    case TDbKind::Postgre:
        return QStringLiteral("JobId Numeric(10), IviewName Varchar(8) , HtmlCode Text , Blobno Numeric(2)");
    case TDbKind::Oracle:
        return QStringLiteral("JobId Numeric(10), IviewName Varchar2(8) , HtmlCode NClob , Blobno Numeric(2)");
    case TDbKind::Access:
    case TDbKind::Unknown:
        break;
    }
    return QString();
}

} // namespace QvProviderDdl
