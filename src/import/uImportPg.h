#pragma once
// The PostgreSQL client-side bulk load of the rapid import: COPY ... FROM STDIN through libpq on
// the session's own connection, so the program streams the file it holds and the server needs
// no path to it and no file right.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <unordered_map>

class TDBManager;
struct pg_conn;
struct pg_result;

namespace ImportInternal {

// Runs the COPY statement (which must read FROM STDIN) on the session's current connection and
// sends the chunks next() hands out until it returns false. Raises EDatabaseError with the
// server's message when the statement or the data fails.
void PgCopyIn(TDBManager& dbm, const QString& statement, const std::function<bool(QByteArray& chunk)>& next);

// The row data of a share sent while the share is still being processed: a COPY ... FROM STDIN
// inside a transaction of a connection of its own, opened with the session's settings (and its
// reading of date texts). Nothing is kept unless Commit is called: the transaction ends undone
// with the object. Raises EDatabaseError with the server's message.
class TPgCopyStream {
public:
    explicit TPgCopyStream(TDBManager& dbm);
    ~TPgCopyStream();
    TPgCopyStream(const TPgCopyStream&) = delete;
    TPgCopyStream& operator=(const TPgCopyStream&) = delete;

    // Starts the COPY statement (which must read FROM STDIN).
    void Begin(const QString& statement);
    bool Copying() const { return InCopy; }
    // Queues bytes of the data, sent in chunks; a failure to send is raised by End.
    void Put(const QByteArray& bytes);
    // Sends the rest and ends the COPY started by Begin.
    void End();
    // Ends the COPY started by Begin as failed: its rows are not written.
    void Abandon();
    // A whole COPY, as PgCopyIn, inside the same transaction.
    void CopyIn(const QString& statement, const std::function<bool(QByteArray& chunk)>& next);
    void Commit();

private:
    void Send();
    pg_conn* Conn = nullptr;
    QByteArray Pending;
    bool InCopy = false, Sent = true;
};

// A query's rows read one at a time, as the server sends them, on a connection of their own
// opened with the session's own connection settings: the session stays free for the statements
// a caller runs between rows, and no whole result is held in memory. Only results of text
// columns and 4-byte integers are read so (TextAndIntegers), which are their server texts as the
// session's driver gives them; a caller falls back to its own reading for any other.
class TPgRowStream {
public:
    // Raises EDatabaseError when the session has no open PostgreSQL connection or the second
    // connection cannot be made.
    explicit TPgRowStream(TDBManager& dbm);
    ~TPgRowStream();
    TPgRowStream(const TPgRowStream&) = delete;
    TPgRowStream& operator=(const TPgRowStream&) = delete;

    // Runs statement (markers $1, $2, ... for params, sent as texts) and reads its first row.
    // Raises EDatabaseError with the server's message.
    void Open(const QString& statement, const QStringList& params);
    bool TextAndIntegers() const;
    int FieldCount() const { return int(Names.size()); }
    const QString& FieldName(int i) const { return Names[i]; }
    bool IsInteger(int i) const { return Integer[i]; }
    bool Eof() const { return Row == nullptr; }
    // The next row; raises EDatabaseError when the server fails the rest of the result.
    void Next();
    // The value of the current row's field i: "" for a null.
    QString Text(int i) const;
    // The value of an integer field as a number (0 for a null).
    double Number(int i) const;

private:
    void Fetch();
    pg_conn* Conn = nullptr;
    pg_result* Row = nullptr;
    QStringList Names;
    QList<bool> Integer;
    bool TextOnly = true;
};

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
