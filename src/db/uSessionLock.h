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
// server never share a lock, and with the application's lock secret: a random value made once
// (by the first lock) and kept in the application's table qvsessionlocks, which only the
// application's accounts may read. Lock names are server-wide and need no right to take, so
// without the secret any account of the server could compute a queue's key and hold it. What the
// server gets (<secret> the secret, 32 hex digits):
//   PostgreSQL  the bigint hashtextextended('<database>/<schema>/<secret>/<subject>', 0)
//   MariaDB     "qvp." + md5('<database>/<secret>/<subject>'): lock names are server-wide, at
//               most 64 characters and compared without regard to case, so the name is a hex
//               hash of the database's own (case-sensitive) name
//   MS SQL      "qvp." + the hex SHA-256 of '<database>/<schema>/<secret>/<subject>'
//   Oracle      the user-lock number ora_hash('<database>/<schema>/<secret>/<subject>',
//               1073741823); the application's user needs execute on DBMS_LOCK
// A lock found held is looked up (PostgreSQL, MariaDB and MySQL): which session holds it, whether
// it is one of the application's own (the same account), when it began and how long its
// statement has waited for an answer. A holder that let go meanwhile is not reported: the lock
// is taken once more.
// One session may take a lock it holds once more (the servers count it, or say it is held by the
// session itself): only another session is kept out.
//
// While runners of the build before the secret may still run beside this one, a lock they took
// too (a queue's, the upgrade's) is taken with TakeWithEarlierKey: under this build's key and
// under that build's, made from the names alone (PostgreSQL hashtextextended('<database>/<schema>/
// <subject>', 0), MariaDB "qvp." + md5('<database>/<subject>'), MS SQL and Oracle the same names
// without the secret), so that a runner of either build keeps the other out.
//
// The lock is not shared by a connection pooler in transaction mode (the server session that took
// it serves other clients meanwhile) nor across the primaries of a multi-primary cluster.

#include "Errors.h"
#include "uDbKind.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>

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

    // The session holding the lock, as the server shows it to this session after a Held.
    struct THolder {
        // The server showed it (false: a server kind without the lookup, or a holder that kept
        // letting go and being taken again while it was looked up).
        bool Found = false;
        // A session of the application's own account (on MariaDB: one its process list shows).
        bool Own = false;
        // When its session began (PostgreSQL's backend_start) or, on MariaDB, when it took the
        // lock, as the server's local time "yyyy-mm-dd hh:mm:ss"; empty where not shown.
        QString Started;
        // PostgreSQL: the account and application_name; MariaDB: the connection id.
        QString Account, ApplicationName, ConnectionId;
        // Whether it is running a statement, and for how long in seconds (-1 where not shown).
        bool Running = false;
        qint64 RunningSeconds = -1;
    };

    explicit TSessionLock(TDBManager& dbm);
    // Releases the lock when it is held.
    virtual ~TSessionLock();
    TSessionLock(const TSessionLock&) = delete;
    TSessionLock& operator=(const TSessionLock&) = delete;

    // Takes the lock of subject on the session's current connection without waiting: Taken, or
    // Held when another session holds it (Holder() then tells which). Makes the application's
    // lock secret where it has none (on MariaDB and MySQL not inside a transaction, which the
    // table's creation would commit). Raises ESessionLockFailed otherwise, and for an empty
    // subject or a server kind without session locks.
    TOutcome Take(const QString& subject);
    // Take, then also the key the previous build named the same lock by (the names without the
    // secret). Held when another session holds either: this build's key is then let go again, and
    // Holder() tells who holds the one found held. Both are held, and released, together.
    TOutcome TakeWithEarlierKey(const QString& subject);
    // PostgreSQL: takes the lock of subject shared. Any number of sessions hold it so together,
    // and Take (exclusive) is refused while one of them does: a run whose sessions all hold its
    // lock shared stays known alive while any one of them lives. Held when a session holds it
    // exclusively. Raises ESessionLockFailed on the other kinds, as Take does for a kind without
    // locks.
    TOutcome TakeShared(const QString& subject);
    // Gives the lock back to the server. A release that fails (the connection is gone, and with
    // it the lock) is passed by.
    void Release() noexcept;
    bool Taken() const { return !FKey.isEmpty(); }
    // The lock's key as the server names it (column k of TakeSql) while it is held.
    const QString& Key() const { return FKey; }
    // After Take answered Held.
    const THolder& Holder() const { return FHolder; }
    // After Held: why the caller must fail rather than leave the work to the holder (empty when
    // the holder is a live run of the application). what names the lock for the reader ("the
    // queue qvp_mailjobs"). A holder of another account; a holder of the application's whose
    // statement has waited for an answer longer than the reply bound (its server process is
    // stopped or hung, and the lock stays until that session ends).
    QString Refusal(const QString& what) const;
    // After Held: " (it started at <time>)", or empty where the start is not known.
    QString HolderStart() const;

    // The query taking the lock of the bound :n (the subject) under the bound :s (the secret)
    // without waiting: column k, the lock's key as the server names it (text), column l, 1 when
    // granted, 0 when another session holds it, anything else (NULL) when the server failed.
    // Empty for a kind without locks.
    static QString TakeSql(TDbKind kind);
    // TakeSql as the previous build had it: the key made from the names alone, without :s.
    static QString EarlierTakeSql(TDbKind kind);
    // The statement releasing the lock of the bound :k (column k of TakeSql).
    static QString ReleaseSql(TDbKind kind);
    // The same for the lock taken shared (PostgreSQL; empty for the other kinds).
    static QString TakeSharedSql(TDbKind kind);
    static QString ReleaseSharedSql(TDbKind kind);
    // The lock secret's table: a query giving n > 0 when it is there; its creation (readable by
    // the application's accounts only); the secret's read (column s); the secret's first write
    // of the bound :s, which keeps a secret another session wrote first.
    static QString SecretTableExistsSql(TDbKind kind);
    static QStringList SecretTableSql(TDbKind kind);
    static QString SecretReadSql(TDbKind kind);
    static QString SecretWriteSql(TDbKind kind);
    // The lookup of the holder of the lock of the bound :k (and :j, the same key): columns c
    // (MariaDB: its connection id; NULL when nobody holds it), u (account), a (application name),
    // b (start), r (1 while it runs a statement), q (seconds of that statement), o (1 for one of
    // the application's own sessions). Empty for a kind without it.
    static QString HolderSql(TDbKind kind);
    // MariaDB and MySQL: the note of the session that took the lock of :k and when, for a run
    // turned away to name (empty for the other kinds, whose servers show a session's start).
    static QString TakenNoteSql(TDbKind kind);
    // MariaDB and MySQL: the removal of this session's note of the lock of :k, made while it
    // still holds the lock; the notes of locks no session holds, or that another session holds
    // now (columns n, the lock's name, and v, the note's session); the removal of one of them
    // (:k and :j its name, :v and :w its session) when it still is one. Empty for the other kinds.
    static QString ForgetNoteSql(TDbKind kind);
    static QString StaleNotesSql(TDbKind kind);
    static QString ForgetStaleNoteSql(TDbKind kind);

protected:
    // The taking statement for kind (TakeSql): a test gives one with another answer.
    virtual QString TakeStatement(TDbKind kind) const { return FShared ? TakeSharedSql(kind) : TakeSql(kind); }

private:
    // Take's work, in the mode FShared names.
    TOutcome TakeLock(const QString& subject);
    // Takes the key the statement (column k) makes of the bound values: Taken with key set,
    // or Held with FHolder set.
    TOutcome TakeKey(TDbKind kind, const QString& what, const std::function<QString(int attempt)>& statement,
                     const std::map<QString, QString>& values, QString& key);
    // Gives a key of kind back, and (where notes are kept) its note first.
    void ReleaseKey(TDbKind kind, const QString& key, bool shared, bool noted) noexcept;
    QString Secret(TDbKind kind);
    // Whether a holder of key is still there (FHolder then describes it).
    bool LookUpHolder(TDbKind kind, const QString& key);
    void NoteTaken(TDbKind kind);
    void ForgetStaleNotes(TDbKind kind);

    TDBManager& FDbm;
    TDbKind FKind = TDbKind::Unknown;
    // Whether the lock is (to be) held shared.
    bool FShared = false;
    QString FKey;
    // The previous build's key of the same lock, while TakeWithEarlierKey holds it.
    QString FEarlierKey;
    THolder FHolder;
};
