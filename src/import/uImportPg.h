#pragma once
// The PostgreSQL client-side bulk load of the rapid import: COPY ... FROM STDIN through libpq on
// the session's own connection, so the program streams the file it holds and the server needs
// no path to it and no file right.

#include <QByteArray>
#include <QString>

#include <functional>

class TDBManager;

namespace ImportInternal {

// Runs the COPY statement (which must read FROM STDIN) on the session's current connection and
// sends the chunks next() hands out until it returns false. Raises EDatabaseError with the
// server's message when the statement or the data fails.
void PgCopyIn(TDBManager& dbm, const QString& statement, const std::function<bool(QByteArray& chunk)>& next);

// A value as one field of a CSV line: quoted (quotes doubled) when it holds the delimiter, a
// quote, a line break, or a backslash, else as it is.
QByteArray CsvField(const QByteArray& utf8, char delimiter);

} // namespace ImportInternal
