// The session lock of the database layer: its statements per server kind and their answers.

#include "uSessionLock.h"

#include "TextUtils.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uLostConnection.h"
#include "uReplyDeadline.h"
#include "uXDS.h"

#include <QRandomGenerator>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

QString TSessionLock::TakeSql(TDbKind kind)
{
    switch (kind) {
    case TDbKind::Postgre:
        // The key is read back as text: a bigint through a double would lose its low digits.
        return QStringLiteral("select cast(k as varchar(24)) as k, case when pg_try_advisory_lock(k) then 1 else 0 end "
                              "as l from (select hashtextextended(concat_ws('/', current_database(), "
                              "current_schema(), cast(:s as text), cast(:n as text)), 0) as k) s");
    case TDbKind::MySql:
    case TDbKind::MariaDb:
        // GET_LOCK gives NULL when it fails: column l is then no answer, not "held".
        return QStringLiteral("select k, get_lock(k, 0) as l from (select concat('qvp.', md5(concat_ws('/', "
                              "database(), :s, :n))) as k) s");
    case TDbKind::MsSql:
        // 0 and 1 grant the lock, -1 is the time-out of a lock another session holds; the
        // other codes (cancelled, deadlock, a parameter error) are failures.
        return QStringLiteral("declare @k nvarchar(255), @r int; set @k = N'qvp.' + convert(nvarchar(64), "
                              "hashbytes('SHA2_256', concat(db_name(), N'/', schema_name(), N'/', cast(:s as "
                              "nvarchar(64)), N'/', cast(:n as nvarchar(4000)))), 2); exec @r = sp_getapplock "
                              "@Resource = @k, @LockMode = 'Exclusive', @LockOwner = 'Session', @LockTimeout = 0; "
                              "select @k as k, case when @r >= 0 then 1 when @r = -1 then 0 end as l");
    case TDbKind::Oracle:
        // A user lock kept over commits (release_on_commit false) on a number made from the name;
        // 0 grants it, 4 says this session holds it already, 1 is the time-out of a lock another
        // session holds, the other codes (deadlock, a parameter error) are failures.
        return QStringLiteral("with function qvsessionlock(k number) return number is r integer; begin "
                              "r := dbms_lock.request(k, dbms_lock.x_mode, 0, false); "
                              "return case when r in (0, 4) then 1 when r = 1 then 0 end; end;\n"
                              "select to_char(k) as k, qvsessionlock(k) as l from (select "
                              "ora_hash(sys_context('userenv', 'db_name') || '/' || sys_context('userenv', "
                              "'current_schema') || '/' || :s || '/' || :n, 1073741823) as k from dual)");
    case TDbKind::Access:
    case TDbKind::Unknown:
        break;
    }
    return QString();
}

QString TSessionLock::EarlierTakeSql(TDbKind kind)
{
    // The previous build's statement was this one without the secret: its name of the lock
    // left the secret and its separator out.
    const char* secret = nullptr;
    switch (kind) {
    case TDbKind::Postgre:
        secret = "cast(:s as text), ";
        break;
    case TDbKind::MySql:
    case TDbKind::MariaDb:
        secret = ":s, ";
        break;
    case TDbKind::MsSql:
        secret = "cast(:s as nvarchar(64)), N'/', ";
        break;
    case TDbKind::Oracle:
        secret = ":s || '/' || ";
        break;
    case TDbKind::Access:
    case TDbKind::Unknown:
        return QString();
    }
    return TakeSql(kind).remove(QLatin1String(secret));
}

QString TSessionLock::TakeSharedSql(TDbKind kind)
{
    if (kind != TDbKind::Postgre)
        return QString();
    return QString(TakeSql(kind)).replace(QLatin1String("pg_try_advisory_lock("),
                                          QLatin1String("pg_try_advisory_lock_shared("));
}

QString TSessionLock::ReleaseSharedSql(TDbKind kind)
{
    return kind == TDbKind::Postgre ? QStringLiteral("select pg_advisory_unlock_shared(cast(:k as bigint)) as r")
                                    : QString();
}

QString TSessionLock::SecretTableExistsSql(TDbKind kind)
{
    switch (kind) {
    case TDbKind::Postgre:
        return QStringLiteral("select case when to_regclass('qvsessionlocks') is null then 0 else 1 end as n");
    case TDbKind::MySql:
    case TDbKind::MariaDb:
        return QStringLiteral("select count(*) as n from information_schema.tables where table_schema = database() "
                              "and table_name = 'qvsessionlocks'");
    case TDbKind::MsSql:
        return QStringLiteral("select case when object_id('qvsessionlocks', 'U') is null then 0 else 1 end as n");
    case TDbKind::Oracle:
        return QStringLiteral("select count(*) as n from user_tables where table_name = 'QVSESSIONLOCKS'");
    case TDbKind::Access:
    case TDbKind::Unknown:
        break;
    }
    return QString();
}

QStringList TSessionLock::SecretTableSql(TDbKind kind)
{
    switch (kind) {
    case TDbKind::Postgre:
        // No grant to public: the application's own role reads it (its owner). Two first locks
        // at once may both create it ("if not exists" is no guard against a creation running
        // beside it): the second is refused with a duplicate, which means it is made. Which
        // duplicate depends on how far the first had come: the table's name (duplicate_table),
        // its row type's (duplicate_object, "type ... already exists"), or the row type's entry
        // in the catalogue's index while the first has not committed (unique_violation). The
        // creation takes no lock of a name another account could take first and keep. The block
        // is a savepoint of its own, so a refused creation leaves a caller's transaction as it was.
        return {QStringLiteral("do $$ begin create table qvsessionlocks (lockname varchar(64) not null primary "
                               "key, lockvalue varchar(64), takenat varchar(30)); revoke all on qvsessionlocks from "
                               "public; exception when duplicate_table or duplicate_object or unique_violation then "
                               "null; end $$")};
    case TDbKind::MySql:
    case TDbKind::MariaDb:
        return {QStringLiteral("create table if not exists qvsessionlocks (lockname varchar(64) not null primary key, "
                               "lockvalue varchar(64), takenat varchar(30))")};
    case TDbKind::MsSql:
        return {QStringLiteral("if object_id('qvsessionlocks', 'U') is null create table qvsessionlocks (lockname "
                               "varchar(64) not null primary key, lockvalue varchar(64), takenat varchar(30))")};
    case TDbKind::Oracle:
        return {QStringLiteral("declare n number; begin select count(*) into n from user_tables where table_name = "
                               "'QVSESSIONLOCKS'; if n = 0 then execute immediate 'create table qvsessionlocks "
                               "(lockname varchar2(64) not null primary key, lockvalue varchar2(64), takenat "
                               "varchar2(30))'; end if; end;")};
    case TDbKind::Access:
    case TDbKind::Unknown:
        break;
    }
    return {};
}

QString TSessionLock::SecretReadSql(TDbKind)
{
    return QStringLiteral("select lockvalue as s from qvsessionlocks where lockname = 'secret'");
}

QString TSessionLock::SecretWriteSql(TDbKind kind)
{
    switch (kind) {
    case TDbKind::Postgre:
        return QStringLiteral("insert into qvsessionlocks (lockname, lockvalue) values ('secret', :s) on conflict "
                              "(lockname) do nothing");
    case TDbKind::MySql:
    case TDbKind::MariaDb:
        return QStringLiteral("insert ignore into qvsessionlocks (lockname, lockvalue) values ('secret', :s)");
    case TDbKind::MsSql:
        return QStringLiteral("insert into qvsessionlocks (lockname, lockvalue) select 'secret', :s where not exists "
                              "(select 1 from qvsessionlocks where lockname = 'secret')");
    case TDbKind::Oracle:
        return QStringLiteral("insert into qvsessionlocks (lockname, lockvalue) select 'secret', :s from dual where "
                              "not exists (select 1 from qvsessionlocks where lockname = 'secret')");
    case TDbKind::Access:
    case TDbKind::Unknown:
        break;
    }
    return QString();
}

QString TSessionLock::HolderSql(TDbKind kind)
{
    switch (kind) {
    case TDbKind::Postgre:
        // A bigint key is listed as its high (classid) and low (objid) halves, objsubid 1. The
        // server shows the start and the statement of its own role's sessions only.
        return QStringLiteral(
            "select cast(a.pid as varchar(12)) as c, a.usename as u, a.application_name as a, "
            "to_char(a.backend_start, 'YYYY-MM-DD HH24:MI:SS') as b, case when a.state = 'active' then 1 else 0 end "
            "as r, cast(extract(epoch from clock_timestamp() - a.query_start) as bigint) as q, case when a.usename = "
            "current_user then 1 else 0 end as o from pg_locks l left join pg_stat_activity a on a.pid = l.pid where "
            "l.locktype = 'advisory' and l.granted and l.objsubid = 1 and l.database = (select oid from pg_database "
            "where datname = current_database()) and ((cast(l.classid as bigint) << 32) | cast(l.objid as bigint)) = "
            "cast(:k as bigint)");
    case TDbKind::MySql:
    case TDbKind::MariaDb:
        // The process list shows the account's own sessions (all, to an account with PROCESS).
        return QStringLiteral(
            "select cast(h.c as char) as c, p.user as u, '' as a, (select takenat from qvsessionlocks where lockname = "
            ":j and lockvalue = cast(h.c as char)) as b, case when p.command = 'Query' then 1 else 0 end as r, p.time "
            "as q, case when p.id is not null and p.user = substring_index(current_user(), '@', 1) then 1 else 0 end "
            "as o from (select is_used_lock(:k) as c) h left join information_schema.processlist p on p.id = h.c "
            "where h.c is not null");
    case TDbKind::MsSql:
    case TDbKind::Oracle:
    case TDbKind::Access:
    case TDbKind::Unknown:
        break;
    }
    return QString();
}

QString TSessionLock::TakenNoteSql(TDbKind kind)
{
    if (kind != TDbKind::MySql && kind != TDbKind::MariaDb)
        return QString();
    return QStringLiteral("replace into qvsessionlocks (lockname, lockvalue, takenat) values (:k, cast(connection_id() "
                          "as char), date_format(now(), '%Y-%m-%d %H:%i:%s'))");
}

QString TSessionLock::ForgetNoteSql(TDbKind kind)
{
    if (kind != TDbKind::MySql && kind != TDbKind::MariaDb)
        return QString();
    return QStringLiteral("delete from qvsessionlocks where lockname = :k and lockvalue = cast(connection_id() as "
                          "char)");
}

QString TSessionLock::StaleNotesSql(TDbKind kind)
{
    if (kind != TDbKind::MySql && kind != TDbKind::MariaDb)
        return QString();
    return QStringLiteral("select lockname as n, coalesce(lockvalue, '') as v from qvsessionlocks where lockname <> "
                          "'secret' and (is_used_lock(lockname) is null or cast(is_used_lock(lockname) as char) <> "
                          "coalesce(lockvalue, ''))");
}

QString TSessionLock::ForgetStaleNoteSql(TDbKind kind)
{
    if (kind != TDbKind::MySql && kind != TDbKind::MariaDb)
        return QString();
    return QStringLiteral("delete from qvsessionlocks where lockname = :k and lockname <> 'secret' and "
                          "coalesce(lockvalue, '') = :v and (is_used_lock(:j) is null or cast(is_used_lock(:j) as "
                          "char) <> :w)");
}

QString TSessionLock::ReleaseSql(TDbKind kind)
{
    switch (kind) {
    case TDbKind::Postgre:
        return QStringLiteral("select pg_advisory_unlock(cast(:k as bigint)) as r");
    case TDbKind::MySql:
    case TDbKind::MariaDb:
        return QStringLiteral("select release_lock(:k) as r");
    case TDbKind::MsSql:
        return QStringLiteral("exec sp_releaseapplock @Resource = :k, @LockOwner = 'Session'");
    case TDbKind::Oracle:
        return QStringLiteral("declare r integer; begin r := dbms_lock.release(:k); end;");
    case TDbKind::Access:
    case TDbKind::Unknown:
        break;
    }
    return QString();
}

TSessionLock::TSessionLock(TDBManager& dbm) : FDbm(dbm) {}

TSessionLock::~TSessionLock()
{
    Release();
}

namespace {

// Runs sql with the bound values of the markers it holds and gives its first row's columns by
// name (empty when there is no row).
std::map<QString, QString> FirstRow(TDBManager& dbm, const QString& sql, const std::map<QString, QString>& values,
                                    const QStringList& columns)
{
    std::unique_ptr<TXDS> q(dbm.GetXDS(nullptr));
    q->SetSqlText(sql);
    for (const auto& [name, value] : values)
        if (sql.contains(u':' + name))
            q->parambyname(name)->SetAsString(value);
    std::map<QString, QString> row;
    if (columns.isEmpty()) {
        q->execsql();
        return row;
    }
    q->open();
    if (!q->eof())
        for (const QString& c : columns)
            row[c] = q->fieldbyname(c)->AsString();
    q->close();
    return row;
}

// A take's statement that failed on the server.
ESessionLockFailed LockFailure(TDbKind kind, const QString& what, const EDatabaseError& e)
{
    QString text = what + QStringLiteral(" could not be taken: ") + ErrorMessage(e).simplified();
    if (kind == TDbKind::Oracle)
        text += QStringLiteral(" (the application's user needs execute on DBMS_LOCK: grant execute on "
                               "sys.dbms_lock to <user>)");
    return ESessionLockFailed(text);
}

// A new secret: 128 bits of the system's random source.
QString NewSecret()
{
    QByteArray bytes(16, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 4);
    return QString::fromLatin1(bytes.toHex());
}

} // namespace

QString TSessionLock::Secret(TDbKind kind)
{
    const auto read = [&] { return Trim(FirstRow(FDbm, SecretReadSql(kind), {}, {"s"})["s"]); };
    if (Trim(FirstRow(FDbm, SecretTableExistsSql(kind), {}, {"n"})["n"]) == QLatin1String("0")) {
        // Their table's creation would commit the caller's transaction.
        if ((kind == TDbKind::MySql || kind == TDbKind::MariaDb || kind == TDbKind::Oracle) && FDbm.InTransaction())
            throw ESessionLockFailed(QStringLiteral("The application has no lock secret yet (table qvsessionlocks), "
                                                    "and it cannot be made inside a transaction"));
        for (const QString& sql : SecretTableSql(kind))
            FirstRow(FDbm, sql, {}, {});
    }
    QString secret = read();
    if (secret.isEmpty()) {
        // Two first runs at once: the first write stands, and both read it.
        FirstRow(FDbm, SecretWriteSql(kind), {{"s", NewSecret()}}, {});
        secret = read();
    }
    if (secret.isEmpty())
        throw ESessionLockFailed(QStringLiteral("The application's lock secret (table qvsessionlocks) could not be "
                                                "written"));
    return secret;
}

bool TSessionLock::LookUpHolder(TDbKind kind, const QString& key)
{
    FHolder = THolder();
    const QString sql = HolderSql(kind);
    if (sql.isEmpty())
        return true;
    auto row = FirstRow(FDbm, sql, {{"k", key}, {"j", key}}, {"c", "u", "a", "b", "r", "q", "o"});
    if (row.empty() || Trim(row["c"]).isEmpty())
        return false;
    FHolder.Found = true;
    FHolder.ConnectionId = Trim(row["c"]);
    FHolder.Account = Trim(row["u"]);
    FHolder.ApplicationName = row["a"];
    FHolder.Started = Trim(row["b"]);
    FHolder.Own = Trim(row["o"]) == QLatin1String("1");
    FHolder.Running = Trim(row["r"]) == QLatin1String("1");
    bool ok = false;
    const qint64 seconds = Trim(row["q"]).toLongLong(&ok);
    FHolder.RunningSeconds = ok ? seconds : -1;
    return true;
}

void TSessionLock::NoteTaken(TDbKind kind)
{
    const QString sql = TakenNoteSql(kind);
    if (sql.isEmpty())
        return;
    try {
        FirstRow(FDbm, sql, {{"k", FKey}}, {});
    } catch (const ELostConnection&) {
        throw;
    } catch (const EDatabaseError&) {
        // Only a run turned away reads it, to name when this one began.
    }
    ForgetStaleNotes(kind);
}

void TSessionLock::ForgetStaleNotes(TDbKind kind)
{
    // Inside a caller's transaction a removal would keep its row locked until the caller ends,
    // and the session taking that lock next would wait for it: a later take sweeps them.
    const QString sql = StaleNotesSql(kind);
    if (sql.isEmpty() || FDbm.InTransaction())
        return;
    try {
        // Read first, without locking anything; each one then goes by its key alone, so that
        // the removal never holds more than one row and waits on no other session's write.
        std::vector<std::pair<QString, QString>> stale;
        {
            std::unique_ptr<TXDS> q(FDbm.GetXDS(nullptr));
            q->SetSqlText(sql);
            q->open();
            for (; !q->eof(); q->next())
                stale.emplace_back(q->fieldbyname(QStringLiteral("n"))->AsString(),
                                   q->fieldbyname(QStringLiteral("v"))->AsString());
            q->close();
        }
        for (const auto& [name, value] : stale)
            FirstRow(FDbm, ForgetStaleNoteSql(kind), {{"k", name}, {"j", name}, {"v", value}, {"w", value}}, {});
    } catch (const ELostConnection&) {
        throw;
    } catch (const EDatabaseError&) {
        // Notes only: a later take sweeps what this one left.
    }
}

TSessionLock::TOutcome TSessionLock::TakeShared(const QString& subject)
{
    // The mode of a lock held stays its own (TakeLock refuses a second one).
    if (!Taken())
        FShared = true;
    return TakeLock(subject);
}

TSessionLock::TOutcome TSessionLock::Take(const QString& subject)
{
    // The mode of a lock held stays its own (TakeLock refuses a second one).
    if (!Taken())
        FShared = false;
    return TakeLock(subject);
}

TSessionLock::TOutcome TSessionLock::TakeLock(const QString& subject)
{
    const QString what = QStringLiteral("The lock ") + subject;
    if (Trim(subject).isEmpty())
        throw ESessionLockFailed(QStringLiteral("A session lock needs a name"));
    if (Taken())
        throw ESessionLockFailed(what + QStringLiteral(" is taken while this object holds another one"));
    FHolder = THolder();
    const TDbKind kind = FDbm.Connection ? FDbm.Connection->Kind() : TDbKind::Unknown;
    const QString sql = TakeStatement(kind);
    if (sql.isEmpty())
        throw ESessionLockFailed(what + QStringLiteral(" cannot be taken: the database server (")
                                 + (FDbm.Connection ? FDbm.Connection->DbType : QString())
                                 + QStringLiteral(") has no session locks"));
    const auto failed = [&](const EDatabaseError& e) { return LockFailure(kind, what, e); };
    QString secret;
    try {
        secret = Secret(kind);
    } catch (const ELostConnection&) {
        throw;
    } catch (const ESessionLockFailed& e) {
        throw ESessionLockFailed(what + QStringLiteral(" could not be taken: ") + e.Message());
    } catch (const EDatabaseError& e) {
        throw failed(e);
    }
    QString key;
    const TOutcome outcome = TakeKey(
        kind, what, [&](int attempt) { return attempt == 0 ? sql : TakeStatement(kind); },
        {{"n", subject}, {"s", secret}}, key);
    if (outcome == TOutcome::Taken) {
        FKind = kind;
        FKey = key;
        NoteTaken(kind);
    }
    return outcome;
}

TSessionLock::TOutcome TSessionLock::TakeKey(TDbKind kind, const QString& what,
                                             const std::function<QString(int attempt)>& statement,
                                             const std::map<QString, QString>& values, QString& key)
{
    const auto failed = [&](const EDatabaseError& e) { return LockFailure(kind, what, e); };
    // A holder that lets go between the refused take and its lookup is gone: the lock is taken
    // once more, and a holder is only named while it is there.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::map<QString, QString> row;
        try {
            row = FirstRow(FDbm, statement(attempt), values, {"k", "l"});
        } catch (const ELostConnection&) {
            throw;
        } catch (const EDatabaseError& e) {
            throw failed(e);
        }
        const QString answer = Trim(row["l"]);
        key = row["k"];
        if (answer == QLatin1String("1") && !key.isEmpty())
            return TOutcome::Taken;
        if (answer != QLatin1String("0"))
            throw ESessionLockFailed(what + QStringLiteral(" could not be taken: the server answered ")
                                     + (answer.isEmpty() ? QStringLiteral("NULL") : answer)
                                     + QStringLiteral(" instead of granting it or saying that another session holds it"));
        try {
            if (LookUpHolder(kind, key))
                return TOutcome::Held;
        } catch (const ELostConnection&) {
            throw;
        } catch (const EDatabaseError&) {
            // Held all the same; only who holds it is not known.
            FHolder = THolder();
            return TOutcome::Held;
        }
    }
    // Let go and taken again by others on every try: held, by whom is not known.
    FHolder = THolder();
    return TOutcome::Held;
}

TSessionLock::TOutcome TSessionLock::TakeWithEarlierKey(const QString& subject)
{
    if (Take(subject) != TOutcome::Taken)
        return TOutcome::Held;
    // A runner of the previous build takes the same lock by the names alone: while one holds it,
    // this run must not work beside it, and while this run holds it, that runner is kept out.
    // This build's key is taken first and the earlier one last (and let go first), so two runs
    // of this build never meet on the earlier key alone.
    QString key;
    TOutcome outcome = TOutcome::Held;
    try {
        outcome = TakeKey(FKind, QStringLiteral("The lock ") + subject + QStringLiteral(" (the previous build's key)"),
                          [this](int) { return EarlierTakeSql(FKind); }, {{"n", subject}}, key);
    } catch (...) {
        Release();
        throw;
    }
    if (outcome == TOutcome::Taken) {
        FEarlierKey = key;
        return TOutcome::Taken;
    }
    // Held by another session: FHolder names it; this build's key goes back.
    const THolder holder = FHolder;
    Release();
    FHolder = holder;
    return TOutcome::Held;
}

QString TSessionLock::HolderStart() const
{
    return FHolder.Found && !FHolder.Started.isEmpty() ? QStringLiteral(" (it started at ") + FHolder.Started + u')'
                                                         : QString();
}

QString TSessionLock::Refusal(const QString& what) const
{
    if (!FHolder.Found)
        return QString();
    if (!FHolder.Own) {
        const TDbKind kind = FDbm.Connection ? FDbm.Connection->Kind() : TDbKind::Unknown;
        if (kind == TDbKind::MySql || kind == TDbKind::MariaDb)
            return QStringLiteral("the lock of ") + what + QStringLiteral(" is held by the connection ")
                   + FHolder.ConnectionId
                   + (FHolder.Account.isEmpty() ? QStringLiteral(", which this application's account does not see "
                                                                 "in its process list")
                                                : QStringLiteral(" of the account ") + FHolder.Account)
                   + QStringLiteral(": it is not one of this application's sessions");
        return QStringLiteral("the lock of ") + what
               + QStringLiteral(" is held by a session that is not one of this application's: the account ")
               + FHolder.Account + QStringLiteral(", application_name \"") + FHolder.ApplicationName
               + QStringLiteral("\"");
    }
    const int bound = DbReplyBoundSeconds();
    if (FHolder.Running && FHolder.RunningSeconds > bound)
        return QStringLiteral("the run holding the lock of ") + what + HolderStart()
               + QStringLiteral(" has had no answer from the database server to its statement for %1 seconds, longer "
                                "than the bound of %2 seconds (DbReplyTimeoutSeconds of qvinstall.ini): its server "
                                "process may be stopped, and the lock stays until that session ends")
                     .arg(FHolder.RunningSeconds)
                     .arg(bound);
    return QString();
}

void TSessionLock::Release() noexcept
{
    if (FKey.isEmpty())
        return;
    const QString key = FKey, earlier = FEarlierKey;
    FKey.clear();
    FEarlierKey.clear();
    // The earlier key goes first, so that this build's key still keeps another run of this build
    // from finding the earlier one held.
    if (!earlier.isEmpty())
        ReleaseKey(FKind, earlier, false, false);
    ReleaseKey(FKind, key, FShared, true);
}

void TSessionLock::ReleaseKey(TDbKind kind, const QString& key, bool shared, bool noted) noexcept
{
    try {
        // The note goes while the lock is still this session's. Inside a transaction its row
        // would stay locked until the caller ends: the next take sweeps it instead.
        const QString forget = noted ? ForgetNoteSql(kind) : QString();
        if (!forget.isEmpty() && !FDbm.InTransaction()) {
            try {
                FirstRow(FDbm, forget, {{"k", key}}, {});
            } catch (const ELostConnection&) {
                throw;
            } catch (const EDatabaseError&) {
                // Left for the next take's sweep; the lock itself is let go all the same.
            }
        }
        std::unique_ptr<TXDS> q(FDbm.GetXDS(nullptr));
        q->SetSqlText(shared ? ReleaseSharedSql(kind) : ReleaseSql(kind));
        q->parambyname(QStringLiteral("k"))->SetAsString(key);
        if (kind == TDbKind::Postgre || kind == TDbKind::MySql || kind == TDbKind::MariaDb) {
            q->open();
            q->close();
        } else {
            q->execsql();
        }
    } catch (...) {
        // The connection is gone, and the server freed the lock with its session.
    }
}
