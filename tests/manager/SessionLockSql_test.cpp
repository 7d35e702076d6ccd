// The session lock's statements per server kind: the texts of the servers that cannot run here
// (Oracle, Microsoft SQL Server) as a golden file, with what each must do that a server would
// otherwise get wrong. The PostgreSQL and MariaDB texts run against the servers in the database
// tests (SessionLock_test) and in the job runs.

#include "AppTablesTestSupport.h"

#include "uSessionLock.h"

#include <gtest/gtest.h>

TEST(SessionLockSql, TheStatementsOfEveryKindMatchTheGoldenText)
{
    QString text;
    for (TDbKind kind : {TDbKind::Oracle, TDbKind::MsSql, TDbKind::MySql, TDbKind::Postgre}) {
        text += QStringLiteral("-- ") + DbKindKey(kind) + QStringLiteral("\n-- take\n") + TSessionLock::TakeSql(kind)
                + QStringLiteral("\n-- the previous build's take\n") + TSessionLock::EarlierTakeSql(kind)
                + QStringLiteral("\n-- release\n") + TSessionLock::ReleaseSql(kind)
                + QStringLiteral("\n-- secret table there\n") + TSessionLock::SecretTableExistsSql(kind)
                + QStringLiteral("\n-- secret table\n") + TSessionLock::SecretTableSql(kind).join(u'\n')
                + QStringLiteral("\n-- secret read\n") + TSessionLock::SecretReadSql(kind)
                + QStringLiteral("\n-- secret first write\n") + TSessionLock::SecretWriteSql(kind)
                + QStringLiteral("\n-- holder\n") + TSessionLock::HolderSql(kind)
                + QStringLiteral("\n-- taken note\n") + TSessionLock::TakenNoteSql(kind) + u'\n';
    }
    EXPECT_EQ(text, GoldenText(QStringLiteral("session_lock.sql"), text));
}

TEST(SessionLockSql, EachServersLockIsTheSessionsWithoutWaitingAndFailuresAreNoAnswer)
{
    // MS SQL: a lock owned by the session (a transaction's would go with its commit), no wait,
    // and only the time-out (-1) answers "held"; the other negative codes are no answer.
    const QString ms = TSessionLock::TakeSql(TDbKind::MsSql);
    EXPECT_TRUE(ms.contains("@LockOwner = 'Session'"));
    EXPECT_TRUE(ms.contains("@LockTimeout = 0"));
    EXPECT_TRUE(ms.contains("case when @r >= 0 then 1 when @r = -1 then 0 end as l"));
    EXPECT_TRUE(ms.contains("db_name(), N'/', schema_name(), N'/', cast(:s as nvarchar(64)), N'/', cast(:n"));
    // The secret's first write keeps one another session wrote first.
    EXPECT_TRUE(TSessionLock::SecretWriteSql(TDbKind::MsSql).contains("where not exists"));
    EXPECT_TRUE(TSessionLock::SecretWriteSql(TDbKind::Oracle).contains("where not exists"));
    EXPECT_TRUE(TSessionLock::ReleaseSql(TDbKind::MsSql).contains("@LockOwner = 'Session'"));
    // Oracle: kept over commits (release_on_commit false), no wait, only the time-out (1) answers
    // "held", and the schema is in the number.
    const QString ora = TSessionLock::TakeSql(TDbKind::Oracle);
    EXPECT_TRUE(ora.contains("dbms_lock.request(k, dbms_lock.x_mode, 0, false)"));
    EXPECT_TRUE(ora.contains("case when r in (0, 4) then 1 when r = 1 then 0 end"));
    EXPECT_TRUE(ora.contains("sys_context('userenv', 'current_schema') || '/' || :s || '/' || :n"));
    EXPECT_TRUE(TSessionLock::ReleaseSql(TDbKind::Oracle).contains("dbms_lock.release(:k)"));
    // The previous build's key is made of the names alone, as that build made it (the golden
    // text pins every kind's whole statement).
    const std::pair<TDbKind, const char*> namesAlone[] = {
        {TDbKind::Postgre, "hashtextextended(concat_ws('/', current_database(), current_schema(), cast(:n as text)), 0)"},
        {TDbKind::MariaDb, "concat('qvp.', md5(concat_ws('/', database(), :n)))"},
        {TDbKind::MsSql, "concat(db_name(), N'/', schema_name(), N'/', cast(:n as nvarchar(4000)))"},
        {TDbKind::Oracle, "sys_context('userenv', 'current_schema') || '/' || :n, 1073741823)"}};
    for (const auto& [kind, names] : namesAlone) {
        SCOPED_TRACE(DbKindKey(kind).toStdString());
        EXPECT_TRUE(TSessionLock::EarlierTakeSql(kind).contains(QLatin1String(names)))
            << TSessionLock::EarlierTakeSql(kind).toStdString();
        EXPECT_FALSE(TSessionLock::EarlierTakeSql(kind).contains(QLatin1String(":s")));
    }
    EXPECT_EQ(TSessionLock::EarlierTakeSql(TDbKind::MariaDb), TSessionLock::EarlierTakeSql(TDbKind::MySql));
    // MariaDB and MySQL take the same texts; a server without session locks has none.
    EXPECT_EQ(TSessionLock::TakeSql(TDbKind::MariaDb), TSessionLock::TakeSql(TDbKind::MySql));
    for (TDbKind kind : {TDbKind::Access, TDbKind::Unknown}) {
        EXPECT_EQ(TSessionLock::TakeSql(kind), QString());
        EXPECT_EQ(TSessionLock::ReleaseSql(kind), QString());
        EXPECT_EQ(TSessionLock::EarlierTakeSql(kind), QString());
    }
}
