#include "uAppTables.h"

#include "uDefinitionIndexes.h"

void TAppTables::AddDefinitionIndexes(TDialect d)
{
    // Oracle's index names live in the schema; the others' go with their table.
    const auto indexName = [this, d](const char* name) {
        return d == TDialect::Oracle ? Q(d, QLatin1String(name)) : QString::fromLatin1(name);
    };
    for (const DefinitionIndexes::TIndex& i : DefinitionIndexes::kByStructure)
        Add(QStringLiteral("create index ") + indexName(i.Name) + QStringLiteral(" on ") + Q(d, QLatin1String(i.Table))
            + QStringLiteral(" (tstruct)"));
    if (d != TDialect::Postgre)
        return;
    for (const DefinitionIndexes::TIndex& i : DefinitionIndexes::kByLowerName)
        Add(QStringLiteral("create index ") + indexName(i.Name) + QStringLiteral(" on ") + Q(d, QLatin1String(i.Table))
            + QStringLiteral(" (lower(name))"));
}
