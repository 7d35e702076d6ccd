#pragma once
// One row written by COPY ... FROM STDIN (FORMAT binary) on a session's own PostgreSQL
// connection, its values sent piece by piece: a value of any size costs the client one piece of
// memory, where a bound value costs several copies of itself (the value, its escaped text, the
// statement). It runs in the session's transaction, like its other statements; a failure
// leaves that transaction aborted, for the caller to roll back.

#include <QByteArray>
#include <QString>
#include <QStringList>

class TDBManager;
struct pg_conn;

class TPgCopyRow {
public:
    // Whether the session is on PostgreSQL through a connection that gives its native handle.
    static bool Available(TDBManager& db);
    // Starts the COPY of one row into the given columns (plain names, checked).
    TPgCopyRow(TDBManager& db, const QString& table, const QStringList& columns);
    ~TPgCopyRow();
    TPgCopyRow(const TPgCopyRow&) = delete;
    TPgCopyRow& operator=(const TPgCopyRow&) = delete;

    void Null();
    void Value(const QByteArray& bytes);
    // A value of length bytes, given in pieces whose sizes add up to it.
    void BeginValue(qint64 length);
    void Piece(const char* data, qsizetype size);
    // Ends the row and the COPY; raises the server's refusal.
    void Finish();
    // Ends the COPY unfinished: the server drops the row. Raises nothing.
    void Abort(const QString& why) noexcept;

private:
    void Send(const char* data, qsizetype size);
    void Int16(int v);
    void Int32(qint64 v);
    [[noreturn]] void Raise(const QString& what);

    pg_conn* FConn = nullptr;
    bool FOpen = false;
};
