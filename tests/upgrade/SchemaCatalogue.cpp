/*
 * Reads a schema from the server's catalogue views into plain text lines, and compares two such
 * lists line by line. SchemaCatalogue gathers tables, columns and keys, then in Full also indexes
 * and routines, from queries whose rows arrive as text with the fields parted by '|'. TypeClass
 * and FullType word the column types for the two levels of detail. SchemaDifferences works on the
 * finished lists alone, so both must come from the same level of detail, or nearly every column
 * would count as different.
 */
#include "SchemaCatalogue.h"

#include "TextUtils.h"
#include "TransferTestSupport.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>

namespace {

// The class of a column type as both servers name it; the length counts only for texts.
QString TypeClass(const QString& dataType)
{
    const QString t = LowerCase(dataType);
    if (t == u"character varying" || t == u"varchar" || t == u"character" || t == u"char")
        return QStringLiteral("text");
    // Kept apart from "text" because these types have no length worth comparing between servers.
    if (t == u"text" || t == u"longtext" || t == u"mediumtext" || t == u"tinytext")
        return QStringLiteral("long text");
    if (t == u"numeric" || t == u"decimal" || t.contains(u"int") || t == u"double precision" || t == u"double"
        || t == u"real" || t == u"float")
        return QStringLiteral("number");
    // The prefix test is needed because PostgreSQL spells these types out, as in "timestamp
    // without time zone".
    if (t == u"date" || t == u"datetime" || t.startsWith(u"timestamp") || t.startsWith(u"time"))
        return QStringLiteral("date");
    if (t == u"bytea" || t.contains(u"blob") || t.contains(u"binary"))
        return QStringLiteral("binary");
    // A type outside the classes keeps its own name, so it shows as a difference unless both sides
    // name it alike.
    return t;
}

// A column's own type: the server's name with its length, or its precision and scale.
QString FullType(const QStringList& p)
{
    // The indexes follow the select list of the column query: 2 is the type, 3 the text length, 4
    // and 5 precision and scale, 6 the precision of times. Changing that list means changing them
    // here.
    const QString t = LowerCase(p.value(2));
    if (!p.value(3).isEmpty())
        return t + u'(' + p.value(3) + u')';
    // Integer types report a precision as well, but it follows from the type, so only these two
    // show it: numeric(3) reads "numeric(3,0)".
    if ((t == u"numeric" || t == u"decimal") && !p.value(4).isEmpty())
        return t + u'(' + p.value(4) + u',' + p.value(5) + u')';
    if (t.startsWith(u"timestamp") || t == u"datetime" || t.startsWith(u"time"))
        return t + (p.value(6).isEmpty() ? QString() : u'(' + p.value(6) + u')');
    return t;
}

} // namespace

QStringList SchemaCatalogue(TDBManager& dbm, bool pg, TCatalogueDetail detail)
{
    // A server function spliced into the queries unquoted, so they cover the schema the connection
    // is in.
    const QString schema = pg ? QStringLiteral("current_schema()") : QStringLiteral("database()");
    QStringList out;
    for (const QString& t : RowsOf(dbm, QStringLiteral("select lower(table_name) from information_schema.tables "
                                                       "where table_schema = %1")
                                            .arg(schema)))
        out << t;
    for (const QString& row :
         RowsOf(dbm, QStringLiteral("select lower(table_name), lower(column_name), data_type, "
                                    "character_maximum_length, numeric_precision, numeric_scale, datetime_precision, "
                                    "is_nullable, column_default from information_schema.columns where "
                                    "table_schema = %1")
                         .arg(schema))) {
        QStringList p = row.split(u'|');
        // SQL nulls arrive as the text "<null>"; clearing them lets the isEmpty tests here and in
        // FullType mean "not given".
        for (QString& v : p)
            if (v == u"<null>")
                v.clear();
        const QString column = p.value(0) + u'.' + p.value(1) + u' ';
        if (detail == TCatalogueDetail::Classes) {
            const QString type = TypeClass(p.value(2));
            // The length follows for the "text" class only: a varchar(50) gives "text 50", while a
            // longtext gives just "long text", since MariaDB reports a length for it and
            // PostgreSQL none for its text.
            out << column + type + (type == u"text" ? u' ' + p.value(3) : QString());
            continue;
        }
        // The default is the last field and may itself contain '|', so everything from the ninth
        // field on is joined again.
        const QString def = p.mid(8).join(u'|');
        out << column + FullType(p) + (p.value(7) == u"NO" ? QStringLiteral(" not null") : QString())
                   + (def.isEmpty() || LowerCase(def) == u"null" ? QString() : QStringLiteral(" default ") + def);
    }
    QMap<QString, QStringList> keys;
    // The table name is part of the join because MariaDB calls every primary key PRIMARY; without
    // it the key columns of different tables would mix. The order by ordinal position keeps the
    // columns in key order.
    for (const QString& row : RowsOf(
             dbm, QStringLiteral("select lower(c.table_name), c.constraint_type, c.constraint_name, "
                                 "lower(k.column_name) from information_schema.table_constraints c join "
                                 "information_schema.key_column_usage k on k.constraint_schema = "
                                 "c.constraint_schema and k.constraint_name = c.constraint_name and "
                                 "k.table_name = c.table_name where c.table_schema = %1 and c.constraint_type in "
                                 "('PRIMARY KEY', 'UNIQUE', 'FOREIGN KEY') order by 1, 2, 3, k.ordinal_position")
                      .arg(schema))) {
        const QStringList p = row.split(u'|');
        // The constraint name after the tab keeps two unique keys of one table apart while their
        // columns are collected. It is cut off when the line is written, so images gives "images
        // key primary key (name,blobno)".
        keys[p.value(0) + QStringLiteral(" key ") + LowerCase(p.value(1)) + u'\t' + p.value(2)] << p.value(3);
    }
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        out << it.key().section(u'\t', 0, 0) + QStringLiteral(" (") + it.value().join(u',') + u')';
    if (detail == TCatalogueDetail::Full) {
        // The indexes beside the keys, by their columns: their names are no user's business.
        if (pg) {
            static const QRegularExpression def(
                QStringLiteral("^CREATE (UNIQUE )?INDEX \\S+ ON \\S+ USING \\w+ \\((.*)\\)$"));
            // Indexes that back a constraint are left out, as the key lines already show them.
            for (const QString& row :
                 RowsOf(dbm, QStringLiteral("select lower(i.tablename), i.indexdef from pg_indexes i where "
                                            "i.schemaname = current_schema() and not exists (select 1 from "
                                            "pg_constraint c where c.conname = i.indexname and c.connamespace = "
                                            "(select oid from pg_namespace where nspname = current_schema()))"))) {
                const QString table = row.section(u'|', 0, 0);
                // Taking everything after the first '|' keeps a definition whole even if it
                // contains that sign. One that the pattern does not match is written out in full,
                // index name included.
                const QRegularExpressionMatch m = def.match(row.section(u'|', 1));
                out << table + QStringLiteral(" index ") + (m.captured(1).isEmpty() ? QString() : QStringLiteral("unique "))
                           + u'(' + LowerCase(m.hasMatch() ? m.captured(2) : row.section(u'|', 1)).remove(u' ') + u')';
            }
        } else {
            QMap<QString, QStringList> indexes;
            for (const QString& row :
                 RowsOf(dbm, QStringLiteral("select lower(table_name), index_name, non_unique, lower(column_name) "
                                            "from information_schema.statistics where table_schema = database() "
                                            "and index_name <> 'PRIMARY' and not exists (select 1 from "
                                            "information_schema.table_constraints c where c.table_schema = "
                                            "database() and c.table_name = statistics.table_name and "
                                            "c.constraint_name = statistics.index_name) order by 1, 2, seq_in_index"))) {
                const QStringList p = row.split(u'|');
                // Each row is one column of an index, collected under its table and name as for
                // the keys. The space before the tab is already in the key, so the line below adds
                // only the bracket.
                indexes[p.value(0) + QStringLiteral(" index ") + (p.value(2) == u"0" ? QStringLiteral("unique ") : QString())
                        + u'\t' + LowerCase(p.value(1))]
                    << p.value(3);
            }
            for (auto it = indexes.cbegin(); it != indexes.cend(); ++it)
                out << it.key().section(u'\t', 0, 0) + u'(' + it.value().join(u',') + u')';
        }
        // The server routines of the schema, by name.
        for (const QString& row :
             RowsOf(dbm, pg ? QStringLiteral("select lower(p.proname) from pg_proc p where p.pronamespace = (select "
                                             "oid from pg_namespace where nspname = current_schema())")
                            : QStringLiteral("select lower(routine_name) from information_schema.routines where "
                                             "routine_schema = database()")))
            out << QStringLiteral("routine ") + row;
    }
    out.sort();
    return out;
}

QStringList SchemaDifferences(const QStringList& mine, const QStringList& theirs)
{
    // A list, not a set: two indexes on the same columns are a difference too.
    QStringList a = mine, b = theirs;
    QStringList out;
    static const QRegularExpression copy(QStringLiteral("^pdfprops\\d+_\\d+"));
    // Each line of one list cancels one equal line of the other. If mine has "t index (a)" twice
    // and theirs once, one "+ t index (a)" is left.
    for (const QString& s : theirs)
        a.removeOne(s);
    for (const QString& s : mine)
        b.removeOne(s);
    // The copy's name is replaced only after the matching, so copies with different numbers still
    // show, as one "+" and one "-" line each. QString(s) makes a copy because replace changes the
    // string it is called on.
    for (const QString& s : a)
        out << QStringLiteral("+ ") + QString(s).replace(copy, QStringLiteral("pdfprops<copy>"));
    for (const QString& s : b)
        out << QStringLiteral("- ") + QString(s).replace(copy, QStringLiteral("pdfprops<copy>"));
    out.sort();
    return out;
}
