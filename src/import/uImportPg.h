#pragma once
// The PostgreSQL client-side bulk load of the rapid import: COPY ... FROM STDIN through libpq on
// the session's own connection, so the program streams the file it holds and the server needs
// no path to it and no file right.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

class TDBManager;
struct pg_conn;
struct pg_result;

namespace ImportInternal {

class TStatementSpool;

// Runs the COPY statement (which must read FROM STDIN) on the session's current connection and
// sends the chunks next() hands out until it returns false. Raises EDatabaseError with the
// server's message when the statement or the data fails.
void PgCopyIn(TDBManager& dbm, const QString& statement, const std::function<bool(QByteArray& chunk)>& next);

// The same load on connections of its own (connections of them, made with the session's
// settings), each running statement in its own transaction: the blocks next() hands out, each of
// whole records (every record ending in LF), go to the connections in turn, and every piece is
// committed only when all have loaded. A failure is the one a single stream of the blocks would
// meet first, and a "line N" in the server's message is the line of that stream. Returns false,
// having called next() never, when the load cannot be shared: the session is inside a
// transaction (the others would not see its table), or a connection or its statement fails.
bool PgCopyInPieces(TDBManager& dbm, const QString& statement, int connections,
                    const std::function<bool(QByteArray& block)>& next);

// The statements of a rapid post run on the session's own connection, pipelined, in one
// transaction; a group (statements groupEnds[g-1] up to groupEnds[g]) whose statement fails is
// undone alone and the others go on. The first attempt sends consecutive one-row inserts into the
// same columns as one insert and takes no savepoints; at a failure it is rolled back and the
// statements go again one by one, each group under a savepoint of its own. A statement whose
// first character, in lower case, is not i, u or d runs without that character, as the script
// procedure runs it. Each failing statement is added to failed as (statement, server message),
// and its group's index to failedGroups when that is given.
// Returns false, having sent nothing, when the session is inside a transaction or in a pipeline
// already. Raises EDatabaseError with the server's message when the connection fails or the
// transaction cannot be begun or committed; nothing of the run is then kept.
bool PgRunStatementGroups(TDBManager& dbm, const QStringList& statements, const std::vector<int>& groupEnds,
                          std::vector<std::pair<QString, QString>>& failed, std::vector<int>* failedGroups = nullptr);
// The same run of the transactions of a spool (the groups), the failing statements' indices those
// of their transaction.
bool PgRunStatementGroups(TDBManager& dbm, TStatementSpool& statements, std::vector<std::pair<QString, QString>>& failed,
                          std::vector<int>* failedGroups = nullptr);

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
// by each new group value in file order, so the load writes the worker numbers with the rows;
// numbered, then a field more: the record's number in the file's order, from 1.
// Records are split as the server's CSV reader splits them: a quote anywhere opens or closes a
// quoted stretch, a doubled quote inside one is a quote, and a line ends at LF, CR LF or CR
// outside quotes. A record with another number of fields than columns raises EQvError.
class TCsvWorkerColumn {
public:
    TCsvWorkerColumn(char delimiter, int columns, int groupColumn, int workers, int firstLine, bool numbered = false);

    // Appends the records chunk completes, each with its worker, to out; the rest waits for the
    // next chunk, or for the end (atEnd), which completes the last record.
    void Feed(const QByteArray& chunk, bool atEnd, QByteArray& out);

private:
    // A record found in the pending bytes: where its group field lies (quoted: holding a quote,
    // so its value must be read out of the quoting), its fields and its terminator's length.
    struct TRecord {
        qsizetype End = 0, GroupFrom = 0, GroupTo = 0;
        bool GroupQuoted = false;
        int Fields = 0, Terminator = 0;
    };
    // Finds the record starting at from; false when the bytes so far do not complete it.
    bool ScanRecord(qsizetype from, bool atEnd, TRecord& r) const;

    char Delimiter;
    int Columns, GroupColumn, Workers, Line;
    bool Numbered;
    qint64 Records = 0;
    bool Ended = false;
    QByteArray Pending;
    // The worker of each group value, by the value's hash (equal values, one worker): the first
    // kDealtGroups groups are dealt in turn and kept in an open table of their hashes (0 for a
    // free slot; a hash of 0 is kept apart), with a count of them; any later group's worker is
    // its hash modulo the workers.
    static constexpr size_t kDealtGroups = 1 << 16;
    int WorkerOf(size_t hash);
    void MakeRoom(size_t more); // room for more groups without growing the table
    struct TBatched {
        qsizetype From, End;
        size_t Hash;
    };
    std::vector<TBatched> Batch;
    std::vector<std::pair<size_t, int>> Slots;
    size_t Groups = 0;
    int ZeroWorker = -1;
    size_t LastHash = 0;
    int LastWorker = -1;
};

} // namespace ImportInternal
