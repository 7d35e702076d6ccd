/*
 * Builds a create-index statement for each listed definition table that exists and hands them to
 * RunStatements as one list. The database kind picks the statement form, and a kind without a form
 * ends the step before any table is looked up. Table and index names come from the lists in
 * DefinitionIndexes, while the indexed columns are chosen here.
 */
#include "uUpdateMgr.h"

#include "TextUtils.h"
#include "uDefinitionIndexes.h"

void TupdateMgr::adddefinitionindexes()
{
    MakeDefinitionIndexes();
}

void TupdateMgr::MakeDefinitionIndexes()
{
    const TDbKind kind = DbKindOf(ConnDbType());
    const bool pg = kind == TDbKind::Postgre, my = DbMySqlFamily(kind), ms = kind == TDbKind::MsSql,
               ora = kind == TDbKind::Oracle;
    if (!(pg || my || ms || ora))
        return;
    const QString s = ProjectQualifier();
    // Each statement makes its index only where none of that name is: PostgreSQL and MariaDB
    // say so themselves, MS SQL asks its catalogue, Oracle's block takes "name already used" and
    // "column list already indexed" as done.
    const auto made = [&](const char* table, const char* name, const QString& columns) {
        // MySQL and MariaDB can treat table names as case-sensitive, depending on the server's
        // platform.
        const QString t = s + (my ? LowerCase(QLatin1String(table)) : QString::fromLatin1(table));
        const QString n = QString::fromLatin1(name);
        if (pg || my)
            return QStringLiteral("create index if not exists ") + n + QStringLiteral(" on ") + t + QStringLiteral(" (")
                   + columns + u')';
        if (ms)
            return QStringLiteral("if not exists (select 1 from sys.indexes where name = '") + n
                   + QStringLiteral("') create index ") + n + QStringLiteral(" on ") + t + QStringLiteral(" (")
                   + columns + u')';
        // Oracle puts an unqualified index in the session's schema, so the index name is qualified
        // here too. The columns stand inside a quoted literal and must hold no single quote.
        return QStringLiteral("begin execute immediate 'create index ") + s + n + QStringLiteral(" on ") + t
               + QStringLiteral(" (") + columns
               + QStringLiteral(")'; exception when others then if sqlcode not in (-955, -1408) then raise; end if; end;");
    };
    const auto wanted = [&](const DefinitionIndexes::TIndex& i) { return TableFound(QLatin1String(i.Table)); };
    QStringList list;
    for (const DefinitionIndexes::TIndex& i : DefinitionIndexes::kByStructure)
        if (wanted(i))
            list << made(i.Table, i.Name, QStringLiteral("tstruct"));
    // The index on the expression lower(name) is made on PostgreSQL only.
    if (pg)
        for (const DefinitionIndexes::TIndex& i : DefinitionIndexes::kByLowerName)
            if (wanted(i))
                list << made(i.Table, i.Name, QStringLiteral("lower(name)"));
    RunStatements(list, TReport::Full);
}
