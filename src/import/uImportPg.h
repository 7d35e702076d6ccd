#pragma once
// The PostgreSQL client-side bulk load of the rapid import: COPY ... FROM STDIN through libpq on
// the session's own connection, so the program streams the file it holds and the server needs
// no path to it and no file right.

#include <QByteArray>
#include <QString>

#include <functional>
#include <unordered_map>

class TDBManager;

namespace ImportInternal {

// Runs the COPY statement (which must read FROM STDIN) on the session's current connection and
// sends the chunks next() hands out until it returns false. Raises EDatabaseError with the
// server's message when the statement or the data fails.
void PgCopyIn(TDBManager& dbm, const QString& statement, const std::function<bool(QByteArray& chunk)>& next);

// A value as one field of a CSV line: quoted (quotes doubled) when it holds the delimiter, a
// quote, a line break, or a backslash, else as it is.
QByteArray CsvField(const QByteArray& utf8, char delimiter);

// Gives each CSV record of a file a last field: the worker that posts its group, taken in turn
// by each new group value in file order, so the load writes the worker numbers with the rows.
// Records are split as the server's CSV reader splits them: a quote anywhere opens or closes a
// quoted stretch, a doubled quote inside one is a quote, and a line ends at LF, CR LF or CR
// outside quotes. A record with another number of fields than columns raises EQvError.
class TCsvWorkerColumn {
public:
    TCsvWorkerColumn(char delimiter, int columns, int groupColumn, int workers, int firstLine);

    // Appends the records chunk completes, each with its worker, to out; the rest waits for the
    // next chunk, or for the end (atEnd), which completes the last record.
    void Feed(const QByteArray& chunk, bool atEnd, QByteArray& out);

private:
    // The end of the record starting at from, or -1 when the bytes so far do not complete it;
    // its group value, fields and line terminator's length.
    qsizetype ScanRecord(qsizetype from, bool atEnd, QByteArray& group, int& fields, int& terminator) const;

    char Delimiter;
    int Columns, GroupColumn, Workers, Line;
    bool Ended = false;
    QByteArray Pending;
    std::unordered_map<size_t, int> WorkerOf; // by the group value's hash: equal values, one worker
};

} // namespace ImportInternal
