#include "uUpdateMgr.h"

#include "TextUtils.h"
#include "uDefinitionIndexes.h"

void TupdateMgr::adddefinitionindexes()
{
    MakeDefinitionIndexes(false);
}

void TupdateMgr::MakeDefinitionIndexes(bool onlyMissing)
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
        const QString t = s + (my ? LowerCase(QLatin1String(table)) : QString::fromLatin1(table));
        const QString n = QString::fromLatin1(name);
        if (pg || my)
            return QStringLiteral("create index if not exists ") + n + QStringLiteral(" on ") + t + QStringLiteral(" (")
                   + columns + u')';
        if (ms)
            return QStringLiteral("if not exists (select 1 from sys.indexes where name = '") + n
                   + QStringLiteral("') create index ") + n + QStringLiteral(" on ") + t + QStringLiteral(" (")
                   + columns + u')';
        return QStringLiteral("begin execute immediate 'create index ") + s + n + QStringLiteral(" on ") + t
               + QStringLiteral(" (") + columns
               + QStringLiteral(")'; exception when others then if sqlcode not in (-955, -1408) then raise; end if; end;");
    };
    // The names of the indexes the application has, in lower case (only when asked for).
    QStringList existing;
    if (onlyMissing) {
        const QString probe =
            pg    ? QStringLiteral("select indexname from pg_indexes where schemaname = current_schema()")
            : my  ? QStringLiteral("select distinct index_name from information_schema.statistics where table_schema = "
                                   "database()")
            : ms  ? QStringLiteral("select i.name from sys.indexes i join sys.tables t on t.object_id = i.object_id "
                                   "where t.schema_id = schema_id()")
                  : QStringLiteral("select index_name from user_indexes");
        try {
            for (const QStringList& row : ReadRows(probe))
                existing << LowerCase(Trim(row.value(0)));
        } catch (const EQvError& e) {
            if (IsFatal(e))
                throw;
            // Without the list every statement goes, each making its index only where missing.
            Trace(QStringLiteral("The indexes of the application could not be read: ") + e.Message());
        }
    }
    const auto wanted = [&](const DefinitionIndexes::TIndex& i) {
        return !existing.contains(LowerCase(QLatin1String(i.Name))) && TableFound(QLatin1String(i.Table));
    };
    QStringList list;
    for (const DefinitionIndexes::TIndex& i : DefinitionIndexes::kByStructure)
        if (wanted(i))
            list << made(i.Table, i.Name, QStringLiteral("tstruct"));
    if (pg)
        for (const DefinitionIndexes::TIndex& i : DefinitionIndexes::kByLowerName)
            if (wanted(i))
                list << made(i.Table, i.Name, QStringLiteral("lower(name)"));
    RunStatements(list, TReport::Full);
}
