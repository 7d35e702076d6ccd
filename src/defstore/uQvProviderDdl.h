#pragma once
// The statement texts of the store's table and column DDL, per database type. TQvProvider runs
// them on its session; they are free functions so that the dialects the test servers cannot
// run (Oracle, Microsoft SQL Server, Access) can be checked as text.
//
// Every name that reaches a statement is checked first: table names against the identifier
// pattern (optionally schema-qualified), column and constraint names against the plain one.
// A refused name raises EQvError before any statement exists.

#include "uDbKind.h"

#include <QString>
#include <QStringList>

namespace QvProviderDdl {

// What the statements depend on: the connection's database type key ("oracle", "ms sql",
// "mysql", "mariadb", "postgre", "access"), the session's Unicode marker (gf.MsSql_Unicode_Char)
// and whether the server compares table names case-sensitively while the platform's tables are
// lower case (gf.lowercase_tablenames, MySQL/MariaDB with lower_case_table_names=0).
struct TDialect {
    QString dbType;
    QString unicodeMarker;
    bool lowerCaseTables = false;

    TDbKind Kind() const { return DbKindOf(dbType); }
};

// The table name as statements write it: upper-cased (letters a to z), or lower-cased where the
// server's names are case-sensitive and the platform's tables are lower case (a server that
// ignores case stores the upper-cased name in lower case as well, so both give the same table).
QString TableText(const TDialect& d, const QString& TableName);

// The column clause: name part, then the type text of the type letter (N, C, D, T, I in either
// case); with ToModify on PostgreSQL " type " before and " USING name::type" after. A letter
// outside the five raises EQvError, as does a column name that is no identifier.
QString ColumnClause(const TDialect& d, const QString& Fname, const QString& DType, int Width, int Dec,
                     bool ToModify);

// FName is the caller's column list (built from ColumnClause clauses); empty gives the key-only
// table with the column TableName + "id".
QString CreateTableSql(const TDialect& d, const QString& TableName, const QString& FName);
QString AddColumnSql(const TDialect& d, const QString& TableName, const QString& clause);
// Whether one ALTER TABLE of the dialect takes several ADD clauses ("add a ..., add b ..."):
// PostgreSQL, MySQL and MariaDB. The other dialects add one column a statement.
bool AddsSeveralColumns(const TDialect& d);
// The ALTER TABLE adding every clause, each after its own " add " (", add " between them); only
// where AddsSeveralColumns holds.
QString AddColumnsSql(const TDialect& d, const QString& TableName, const QStringList& clauses);
QString ModifyColumnSql(const TDialect& d, const QString& TableName, const QString& clause);
QString DropColumnSql(const TDialect& d, const QString& TableName, const QString& FieldName);
QString DropTableSql(const TDialect& d, const QString& TableName);
// Constraints is the constraint clause the caller writes (for example "pk_emp primary key (id)").
QString AddConstraintSql(const TDialect& d, const QString& TableName, const QString& Constraints);
// Constraints is the constraint's name.
QString DropConstraintSql(const TDialect& d, const QString& TableName, const QString& Constraints);
// The probe of TableFound: the local form with "where 1=2", the remote form without.
QString ProbeTableSql(const TDialect& d, const QString& TableName, bool remote);
// The catalogue query of GetConstraintName on "ms sql" and "oracle", the lower-cased table name
// bound as :tname; SQLLower is the session's lower-case function. Empty on every other type,
// which has no such lookup.
QString ConstraintNameSql(const TDialect& d, const QString& SQLLower);

// The column list of a table that stores HTML pages (JobId, IviewName, HtmlCode, Blobno), by the
// connection's database type key; empty for a type without one. The query engine's page store
// and the report job of the action engine create their tables from it. MySQL and MariaDB take
// LONGTEXT, since TEXT holds no more than 65,535 bytes.
QString HtmlCodeTableColumns(const QString& dbType);

// The columns of the report job table (QVP_REPORTJOBS) that the HTML report job reads or writes
// beyond the platform's own list: the status update always writes SCHJOBID, and a record report
// reads its template and file name from PRINTFORM and PRINTFILENAME. This is the one place they
// are defined: Create Application appends QV_REPORTJOBS_JOB_COLUMNS to the table's column list,
// and a pass that brings an older table up to date adds ReportJobTableColumns.
#define QV_REPORTJOBS_JOB_COLUMNS "SCHJOBID varchar(50), PRINTFORM varchar(50), PRINTFILENAME varchar(250)"
struct TReportJobColumn {
    const char* Name;
    char Type; // 'c' character, as TQvProvider::CreateField takes it
    int Width;
};
inline constexpr TReportJobColumn ReportJobTableColumns[] = {
    {"SCHJOBID", 'c', 50}, {"PRINTFORM", 'c', 50}, {"PRINTFILENAME", 'c', 250}};

} // namespace QvProviderDdl
