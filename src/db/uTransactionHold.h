#pragma once
// A transaction hold: while it lives, the open transaction of a connection belongs to the holder.
// A callee that begins, commits or rolls back a transaction of its own on that connection (a
// definition save, a storage conversion, a field creation) gets a savepoint instead: its
// StartTransaction takes one, its Commit releases it and its RollBack rolls back to it, and
// InTransaction stays true throughout. So work that must stand or fall as a whole keeps the
// callees' commits from ending it early, and their failures undo only their own part.
//
// A callee's RollBack with no callee transaction open cannot undo its part alone: it marks the
// hold, and the holder's Commit then rolls the whole transaction back and raises.
//
// Savepoints exist on PostgreSQL, MariaDB/MySQL, Oracle and MS SQL. Where DDL commits implicitly
// (MariaDB/MySQL, Oracle) the hold holds what the transaction itself holds: the statements up
// to the next DDL.

#include <QString>

class TDBManager;

class TTransactionHold {
public:
    // Holds the open transaction of the named connection; raises EDatabaseError when the
    // connection is unknown, has no transaction open or its server has no savepoints.
    TTransactionHold(TDBManager& dbm, const QString& ConnectionName);
    // Ends the hold (the transaction stays as it is: open, for the holder to end).
    ~TTransactionHold();
    TTransactionHold(const TTransactionHold&) = delete;
    TTransactionHold& operator=(const TTransactionHold&) = delete;

    // Ends the hold and commits the transaction. When a callee asked for a rollback it could not
    // have, or the transaction was lost meanwhile, rolls back instead and raises.
    void Commit();
    // Ends the hold and rolls the transaction back.
    void RollBack();
    // Ends the hold, leaving the transaction open; a second call does nothing.
    void Release();

    // The savepoint statements of a callee transaction at depth (1, 2, ...) on a server kind:
    // taking it, releasing it and rolling back to it. Empty lists where the server has no such
    // statement; raises for a kind without savepoints.
    static QStringList TakeStatements(const QString& DbType, int depth);
    static QStringList ReleaseStatements(const QString& DbType, int depth);
    static QStringList RollBackStatements(const QString& DbType, int depth);
    // The same for a savepoint of the given name, for work that takes savepoints of its own
    // inside a transaction (a row of an import that may fail alone).
    static QStringList TakeStatements(const QString& DbType, const QString& Savepoint);
    static QStringList ReleaseStatements(const QString& DbType, const QString& Savepoint);
    static QStringList RollBackStatements(const QString& DbType, const QString& Savepoint);

private:
    TDBManager& FDbm;
    QString FName;
    bool FHeld = false;
};
