#pragma once
// The texts of the server routines the platform's runtime calls, shared by application creation
// and the schema upgrade. Each takes the qualifier its caller writes before the routine names
// (checked and quoted by the caller): "schema." or "" for the first three, the bare schema for
// the others. Bodies are returned whole, to be run by direct execution.

#include <QString>
#include <QStringList>

namespace ServerRoutines {

// SP_CreateLog, sp_getchoices, sp_GetIviewStructure and GetIview on Microsoft SQL Server.
QStringList MsSqlIviewProcedures(const QString& qualifier);
// The same four on Oracle, with the work table QVIVIEW_STRUCTURE before sp_GetIviewStructure.
QStringList OracleIviewProcedures(const QString& qualifier);
// pr_executescript_thread_new, pr_insertsql_new and pr_executescript_new on Oracle.
QStringList OracleScriptProcedures(const QString& qualifier);
// pr_executescript_thread_new and pr_executescript_new on PostgreSQL in the schema, then the
// grants of the schema's tables and functions to the user of the same name.
QStringList PostgreScriptFunctions(const QString& schema);
// The connection-number sequence in the database: MariaDB's own sequence connectno when
// nativeSequence (MariaDB from 10.3 on), else the table connectnoseq with its row and the
// function nextval that stands in for it.
QStringList MySqlSequenceStatements(const QString& schema, bool nativeSequence);

} // namespace ServerRoutines
