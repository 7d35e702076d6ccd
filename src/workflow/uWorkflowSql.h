#pragma once
// Small pieces the workflow units share: the buffered query of a lookup, reading its rows, the
// literal quoting and the per-server choices of statement texts.

#include "uDbKind.h"
#include "uXDS.h"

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

// The names of a list as the status texts show them: each in single quotes, joined by ",".
// For shown texts only: values reach SQL as bound markers (ListMarkers).
QString QuotedList(const QStringList& items);

// The markers ":<prefix>0,:<prefix>1,..." of an "in (...)" list, one per item. An empty list
// still has one marker, which the caller binds to "" (a list that matches no name).
QString ListMarkers(const QString& prefix, qsizetype count);
// The items to bind to ListMarkers: the items themselves, or one "" for an empty list.
QStringList ListValues(const QStringList& items);
// The names and values of ListMarkers(prefix, items.size()): prefix0 = items[0], ...
TWhereParams NamedList(const QString& prefix, const QStringList& items);
// The value of the marker name (compared without case), or null.
const QString* NamedValue(const TWhereParams& values, const QString& name);
// Binds, as text, each parameter of the prepared statement that values names; the others stay
// as they are.
void BindNamed(TXDS& x, const TWhereParams& values);

// A text literal (single quotes, inner quotes doubled) for the where condition of a request to
// the remote service, whose reads take the condition as text and carry no parameters.
QString RemoteLiteral(const QString& v);

bool IsMsSql(TDbKind kind);
// MySQL, MariaDB and PostgreSQL write text concatenation as concat().
bool UsesConcat(TDbKind kind);
// Oracle's column types (varchar2, number) for every kind other than MS SQL, MySQL, MariaDB and
// PostgreSQL.
bool OracleTypes(TDbKind kind);
// The history time of app_datetime converted to a date-time, by server.
QString HistoryTime(TDbKind kind);

// Raises EQvError "Invalid <what> name ..." unless name is an identifier (qualified: optionally
// "schema.name").
void CheckName(const QString& name, const QString& what, bool qualified = false);

// Every column of the comma list is in the table (the store's probe takes one column at a time).
bool AllFieldsFound(TQvProvider& qvp, const QString& columns, const QString& table);

// ","+item+"," inside ","+list+",".
bool InCommaList(const QString& list, const QString& item);

} // namespace WorkflowSql
