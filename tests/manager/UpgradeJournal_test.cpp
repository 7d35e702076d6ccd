// The journal of an upgrade run per server kind: the texts of the servers that cannot run here
// (Oracle, Microsoft SQL Server) as a golden file, and which kinds take the session lock and
// commit item by item. The MariaDB and PostgreSQL texts run in the window's upgrade tests.

#include "AppTablesTestSupport.h"

#include "uQvpmanager.h"
#include "uSessionLock.h"
#include "uUpgradeJournal.h"

#include <gtest/gtest.h>

TEST(UpgradeJournal, TheStatementsOfEveryKindMatchTheGoldenText)
{
    QString text;
    for (TDbKind kind : {TDbKind::Oracle, TDbKind::MsSql, TDbKind::MySql, TDbKind::Postgre}) {
        text += QStringLiteral("-- ") + DbKindKey(kind) + u'\n';
        text += QStringLiteral("-- journal\n") + TUpgradeJournalSql::Create(kind) + u'\n';
    }
    text += QStringLiteral("-- items\n");
    for (const QString& s : {TUpgradeJournalSql::DoneCount(), TUpgradeJournalSql::ForgetItem(),
                             TUpgradeJournalSql::StartItem(), TUpgradeJournalSql::EndItem(),
                             TUpgradeJournalSql::Clear()})
        text += s + u'\n';
    EXPECT_EQ(text, GoldenText(QStringLiteral("upgrade_lock_journal.sql"), text));
}

TEST(UpgradeJournal, WhereOneTransactionCannotHoldTheRunASessionLockKeepsASecondOneOut)
{
    struct Case {
        TDbKind kind;
        bool locked;
        bool journaled;
    };
    const Case cases[] = {
        {TDbKind::Oracle, true, true},   {TDbKind::MsSql, true, true},   {TDbKind::MySql, true, true},
        {TDbKind::MariaDb, true, true},  {TDbKind::Postgre, false, true}, {TDbKind::Access, false, false},
        {TDbKind::Unknown, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(DbKindKey(c.kind).toStdString());
        EXPECT_EQ(TUpgradeJournalSql::SessionLocked(c.kind), c.locked);
        if (c.locked) {
            EXPECT_FALSE(TSessionLock::TakeSql(c.kind).isEmpty());
        }
        EXPECT_EQ(!TUpgradeJournalSql::Create(c.kind).isEmpty(), c.journaled);
    }
    // One lock per application schema, whatever the case of its name.
    EXPECT_EQ(TfmQvpmanger::UpgradeLockName(QStringLiteral("Sales\\SalesDb")), "qvupgrade.sales.salesdb");
}
