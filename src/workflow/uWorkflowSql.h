#pragma once
// Small pieces the workflow units share: the buffered query of a lookup, reading its rows, the
// literal quoting and the per-server choices of statement texts.

#include "uDbKind.h"

#include <QString>
#include <QStringList>

class TXDS;
class TField;
class TGeneralFunctions;
class TQvProvider;

namespace WorkflowSql {

// Closes x, makes it buffered, names it cdsName and gives it the statement.
void Prepare(TXDS& x, const QString& cdsName, const QString& sql);
// Prepare, bind values[i] with the type letter types[i] ("c" when missing), open.
void OpenBuffered(TXDS& x, const QString& cdsName, const QString& sql, const QStringList& values = {},
                  const QString& types = QString());
int RecordCount(TXDS& x);
// The current row's column as text ("" for a missing column).
QString Str(TXDS& x, const QString& column);
QString StrAt(TXDS& x, int index);
bool HasColumn(TXDS& x, const QString& column);
void First(TXDS& x);
void Next(TXDS& x);
bool Eof(TXDS& x);

// A text literal: single quotes, inner quotes doubled (the sessions run with standard strings
// and NO_BACKSLASH_ESCAPES).
QString Q(const QString& v);
// The quoted items of a list joined by ",".
QString QuotedList(const QStringList& items);

// The server kind of the connection's type key; a MariaDB connection reports "mysql".
TDbKind Kind(const QString& dbtype);
bool IsMsSql(const QString& dbtype);
// MySQL, MariaDB and PostgreSQL write text concatenation as concat().
bool UsesConcat(const QString& dbtype);
// Oracle's column types (varchar2, number) for every key other than "ms sql", "mysql",
// "mariadb" and "postgre".
bool OracleTypes(const QString& dbtype);
// The history time of app_datetime converted to a date-time, by server.
QString HistoryTime(const QString& dbtype);

// Raises EQvError "Invalid <what> name ..." unless name is an identifier (qualified: optionally
// "schema.name").
void CheckName(const QString& name, const QString& what, bool qualified = false);

// Every column of the comma list is in the table (the store's probe takes one column at a time).
bool AllFieldsFound(TQvProvider& qvp, const QString& columns, const QString& table);

// ","+item+"," inside ","+list+",".
bool InCommaList(const QString& list, const QString& item);

} // namespace WorkflowSql
