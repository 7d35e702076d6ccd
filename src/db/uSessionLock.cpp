// The session lock of the database layer: its statements per server kind and their answers.

#include "uSessionLock.h"

#include "TextUtils.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uLostConnection.h"
#include "uXDS.h"

#include <memory>

QString TSessionLock::TakeSql(TDbKind kind)
{
    switch (kind) {
    case TDbKind::Postgre:
        // The key is read back as text: a bigint through a double would lose its low digits.
        return QStringLiteral("select cast(k as varchar(24)) as k, case when pg_try_advisory_lock(k) then 1 else 0 end "
                              "as l from (select hashtextextended(concat_ws('/', current_database(), "
                              "current_schema(), cast(:n as text)), 0) as k) s");
    case TDbKind::MySql:
    case TDbKind::MariaDb:
        // GET_LOCK gives NULL when it fails: column l is then no answer, not "held".
        return QStringLiteral("select k, get_lock(k, 0) as l from (select concat('qvp.', md5(concat_ws('/', "
                              "database(), :n))) as k) s");
    case TDbKind::MsSql:
        // 0 and 1 grant the lock, -1 is the time-out of a lock another session holds; the
        // other codes (cancelled, deadlock, a parameter error) are failures.
        return QStringLiteral("declare @k nvarchar(255), @r int; set @k = N'qvp.' + convert(nvarchar(64), "
                              "hashbytes('SHA2_256', concat(db_name(), N'/', schema_name(), N'/', cast(:n as "
                              "nvarchar(4000)))), 2); exec @r = sp_getapplock @Resource = @k, @LockMode = "
                              "'Exclusive', @LockOwner = 'Session', @LockTimeout = 0; select @k as k, case when @r "
                              ">= 0 then 1 when @r = -1 then 0 end as l");
    case TDbKind::Oracle:
        // A user lock kept over commits (release_on_commit false) on a number made from the name;
        // 0 grants it, 4 says this session holds it already, 1 is the time-out of a lock another
        // session holds, the other codes (deadlock, a parameter error) are failures.
        return QStringLiteral("with function qvsessionlock(k number) return number is r integer; begin "
                              "r := dbms_lock.request(k, dbms_lock.x_mode, 0, false); "
                              "return case when r in (0, 4) then 1 when r = 1 then 0 end; end;\n"
                              "select to_char(k) as k, qvsessionlock(k) as l from (select "
                              "ora_hash(sys_context('userenv', 'db_name') || '/' || sys_context('userenv', "
                              "'current_schema') || '/' || :n, 1073741823) as k from dual)");
    case TDbKind::Access:
    case TDbKind::Unknown:
        break;
    }
    return QString();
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

TSessionLock::TOutcome TSessionLock::Take(const QString& subject)
{
    const QString what = QStringLiteral("The lock ") + subject;
    if (Trim(subject).isEmpty())
        throw ESessionLockFailed(QStringLiteral("A session lock needs a name"));
    if (Taken())
        throw ESessionLockFailed(what + QStringLiteral(" is taken while this object holds another one"));
    const TDbKind kind = FDbm.Connection ? FDbm.Connection->Kind() : TDbKind::Unknown;
    const QString sql = TakeSql(kind);
    if (sql.isEmpty())
        throw ESessionLockFailed(what + QStringLiteral(" cannot be taken: the database server (")
                                 + (FDbm.Connection ? FDbm.Connection->DbType : QString())
                                 + QStringLiteral(") has no session locks"));
    QString key, answer;
    try {
        std::unique_ptr<TXDS> q(FDbm.GetXDS(nullptr));
        q->SetSqlText(sql);
        q->parambyname(QStringLiteral("n"))->SetAsString(subject);
        q->open();
        if (!q->eof()) {
            key = q->fieldbyname(QStringLiteral("k"))->AsString();
            answer = Trim(q->fieldbyname(QStringLiteral("l"))->AsString());
        }
        q->close();
    } catch (const ELostConnection&) {
        throw;
    } catch (const EDatabaseError& e) {
        QString text = what + QStringLiteral(" could not be taken: ") + ErrorMessage(e).simplified();
        if (kind == TDbKind::Oracle)
            text += QStringLiteral(" (the application's user needs execute on DBMS_LOCK: grant execute on "
                                   "sys.dbms_lock to <user>)");
        throw ESessionLockFailed(text);
    }
    if (answer == QLatin1String("0"))
        return TOutcome::Held;
    if (answer != QLatin1String("1") || key.isEmpty())
        throw ESessionLockFailed(what + QStringLiteral(" could not be taken: the server answered ")
                                 + (answer.isEmpty() ? QStringLiteral("NULL") : answer)
                                 + QStringLiteral(" instead of granting it or saying that another session holds it"));
    FKind = kind;
    FKey = key;
    return TOutcome::Taken;
}

void TSessionLock::Release() noexcept
{
    if (FKey.isEmpty())
        return;
    const QString key = FKey;
    FKey.clear();
    try {
        std::unique_ptr<TXDS> q(FDbm.GetXDS(nullptr));
        q->SetSqlText(ReleaseSql(FKind));
        q->parambyname(QStringLiteral("k"))->SetAsString(key);
        if (FKind == TDbKind::Postgre || FKind == TDbKind::MySql || FKind == TDbKind::MariaDb) {
            q->open();
            q->close();
        } else {
            q->execsql();
        }
    } catch (...) {
        // The connection is gone, and the server freed the lock with its session.
    }
}
