// The journal statements of an upgrade run, per server kind, and which kinds take the session lock.

#include "uUpgradeJournal.h"

// No default branch, so a compiler that warns about unhandled enumerators points here when a kind
// is added. Kinds that only break answer false, as Unknown does.
bool TUpgradeJournalSql::SessionLocked(TDbKind kind)
{
    switch (kind) {
    case TDbKind::Oracle:
    case TDbKind::MsSql:
    case TDbKind::MySql:
    case TDbKind::MariaDb:
        return true;
    case TDbKind::Postgre:
    case TDbKind::Access:
    case TDbKind::Unknown:
        break;
    }
    return false;
}

// Running it again leaves an existing journal and its rows alone, which a run after a cut-off one
// relies on. A caller has to test for the empty string before executing it.
QString TUpgradeJournalSql::Create(TDbKind kind)
{
    switch (kind) {
    case TDbKind::MySql:
    case TDbKind::MariaDb:
    case TDbKind::Postgre:
        return QStringLiteral("create table if not exists qvupgradejournal (item varchar(250) not null primary "
                              "key, started varchar(30), done varchar(30), message text)");
    // Oracle stores unquoted names in upper case, hence the upper-case literal, and PL/SQL takes
    // DDL only through execute immediate.
    case TDbKind::Oracle:
        return QStringLiteral("declare n number; begin select count(*) into n from user_tables where table_name = "
                              "'QVUPGRADEJOURNAL'; if n = 0 then execute immediate 'create table qvupgradejournal "
                              "(item varchar2(250) not null primary key, started varchar2(30), done varchar2(30), "
                              "message clob)'; end if; end;");
    case TDbKind::MsSql:
        return QStringLiteral("if object_id('qvupgradejournal', 'U') is null create table qvupgradejournal (item "
                              "varchar(250) not null primary key, started varchar(30), done varchar(30), message "
                              "varchar(max))");
    case TDbKind::Access:
    case TDbKind::Unknown:
        break;
    }
    return QString();
}

QString TUpgradeJournalSql::DoneCount()
{
    return QStringLiteral("select count(*) as v from qvupgradejournal where item = :p1 and done is not null");
}

// StartItem leaves done null and EndItem fills it, so a row just started counts 1 here and 0 in
// DoneCount.
QString TUpgradeJournalSql::CutCount()
{
    return QStringLiteral("select count(*) as v from qvupgradejournal where item = :p1 and done is null");
}

QString TUpgradeJournalSql::ForgetItem()
{
    return QStringLiteral("delete from qvupgradejournal where item = :p1");
}

// The item is the primary key, so a second start of the same item fails unless ForgetItem has
// removed the earlier row.
QString TUpgradeJournalSql::StartItem()
{
    return QStringLiteral("insert into qvupgradejournal (item, started) values (:p1, :p2)");
}

QString TUpgradeJournalSql::EndItem()
{
    return QStringLiteral("update qvupgradejournal set done = :p1, message = :p2 where item = :p3");
}

// Removes the rows and keeps the table, which the next Create then finds.
QString TUpgradeJournalSql::Clear()
{
    return QStringLiteral("delete from qvupgradejournal");
}
