#pragma once
// An application's schema as the server's catalogue shows it, one line per table, column, key
// and index, every name in lower case, for comparing an upgraded application with a new one.

#include <QString>
#include <QStringList>

class TDBManager;

enum class TCatalogueDetail {
    // Column types by class ("text", "number", "date", ...) with the length of texts only:
    // what two servers' schemas can be compared by.
    Classes,
    // Every column's own type with length, precision and scale, its nullability and default,
    // every index with its columns (not its name) and every server routine by name: what one
    // server's schemas differ in.
    Full,
};

// "table", "table.column ...", "table key kind (columns)" and, in Full, "table index [unique ]
// (columns)" and "routine name", sorted.
QStringList SchemaCatalogue(TDBManager& dbm, bool pg, TCatalogueDetail detail);

// "+ line" for what only mine has, "- line" for what only theirs has, sorted; the dated name of
// the PDF conversion's copy is written "pdfprops<copy>".
QStringList SchemaDifferences(const QStringList& mine, const QStringList& theirs);
