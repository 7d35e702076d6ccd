#pragma once
// A lock the database server keeps for one session, so that two runs of the same work (two
// upgrades of an application, two runs of a job on one queue) never overlap, whether they come
// from one program folder, two folders or two machines. It is taken without waiting and held
// until it is released or the session ends: the server frees it when the connection closes or is
// lost, so a run that dies never leaves it behind. It is no transaction's lock: a commit or a
// rollback keeps it (PostgreSQL's session-level advisory lock, MariaDB's and MySQL's GET_LOCK,
// MS SQL's sp_getapplock owned by the session, Oracle's DBMS_LOCK kept over commits).
//
// The lock is named by a subject of the caller ("queue/qvp_mailjobs") together with the database
// and schema the session works in, as the server itself names them, so applications on one
// server never share a lock. What the server gets:
//   PostgreSQL  the bigint hashtextextended('<database>/<schema>/<subject>', 0)
//   MariaDB     "qvp." + md5('<database>/<subject>'): lock names are server-wide, at most 64
//               characters and compared without regard to case, so the name is a hex hash of the
//               database's own (case-sensitive) name
//   MS SQL      "qvp." + the hex SHA-256 of '<database>/<schema>/<subject>'
//   Oracle      the user-lock number ora_hash('<database>/<schema>/<subject>', 1073741823); the
//               application's user needs execute on DBMS_LOCK
// One session may take a lock it holds once more (the servers count it, or say it is held by the
// session itself): only another session is kept out.
//
// The lock is not shared by a connection pooler in transaction mode (the server session that took
// it serves other clients meanwhile) nor across the primaries of a multi-primary cluster.

#include "Errors.h"
#include "uDbKind.h"

#include <QString>

class TDBManager;

// The server could not take the lock or say that another session holds it (a failing statement,
// a NULL or another answer than granted or held): the work must not go on as if it were either.
class ESessionLockFailed : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

class TSessionLock {
public:
    enum class TOutcome { Taken, Held };

    explicit TSessionLock(TDBManager& dbm);
    // Releases the lock when it is held.
    ~TSessionLock();
    TSessionLock(const TSessionLock&) = delete;
    TSessionLock& operator=(const TSessionLock&) = delete;

    // Takes the lock of subject on the session's current connection without waiting: Taken, or
    // Held when another session holds it. Raises ESessionLockFailed otherwise, and for an empty
    // subject or a server kind without session locks.
    TOutcome Take(const QString& subject);
    // Gives the lock back to the server. A release that fails (the connection is gone, and with
    // it the lock) is passed by.
    void Release() noexcept;
    bool Taken() const { return !FKey.isEmpty(); }
    // The lock's key as the server names it (column k of TakeSql) while it is held.
    const QString& Key() const { return FKey; }

    // The query taking the lock of the bound :n (the subject) without waiting: column k, the
    // lock's key as the server names it (text), column l, 1 when granted, 0 when another session
    // holds it, anything else (NULL) when the server failed. Empty for a kind without locks.
    static QString TakeSql(TDbKind kind);
    // The statement releasing the lock of the bound :k (column k of TakeSql).
    static QString ReleaseSql(TDbKind kind);

private:
    TDBManager& FDbm;
    TDbKind FKind = TDbKind::Unknown;
    QString FKey;
};
