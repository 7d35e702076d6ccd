// One page of a query's rows, or the number of its rows, in the dialect of the current
// database. Callers compare the result with their SQL: an unchanged text means the type pages
// nothing and the SQL runs as it is.

#include "uDBManager.h"

#include "Errors.h"
#include "TextUtils.h"
#include "uGeneralFunctions.h"

namespace {

bool IsWholeNumber(const QString& s)
{
    bool ok = false;
    s.toLongLong(&ok, 10);
    return ok;
}

QString TextAfter(const QString& s, const QString& marker)
{
    // Pos counts from 1 and gives 0 when the marker is missing, in which case the text comes back
    // whole. "a.name" with "." gives "name".
    const int p = Pos(marker, s);
    return p > 0 ? Copy(s, p + marker.size()) : s;
}

// Replaces ordering items that are positions in the select list by that column's name (its
// alias when it has one, else the part after the table prefix).
QString ResolveOrderColumns(const TGeneralFunctions& gf, const QString& order, const QString& lsql)
{
    QString list;
    if (Pos(QStringLiteral(":qvp_searchval1"), lsql) == 0) {
        // Position 8 is the first character after "select ".
        list = Copy(lsql, 8);
        const int f = Pos(QStringLiteral("from"), list);
        if (f > 0)
            list = Copy(list, 1, f - 1);
    } else {
        list = Copy(lsql, 22);
    }
    list = Trim(list);

    QStringList items;
    for (int i = 1;; ++i) {
        QString item = gf.GetNthString(order, i, QChar(u','));
        if (item.isEmpty())
            break;
        if (IsWholeNumber(item)) {
            // For the list "a.id, b.name as nm, c.x", item 2 is "b.name as nm": the first cut
            // leaves "as nm", the second "nm". Item 3 has no alias and loses its prefix, giving
            // "x". Items that are no numbers pass through unchanged.
            QString col = Trim(gf.GetNthString(list, item.toInt(), QChar(u',')));
            if (col.contains(u' ')) {
                col = TextAfter(col, QStringLiteral(" "));
                if (col.contains(u' '))
                    col = TextAfter(col, QStringLiteral(" "));
            } else if (col.contains(u'.')) {
                col = TextAfter(col, QStringLiteral("."));
            }
            item = col;
        }
        items << item;
    }
    return items.join(u',');
}

// SQL Server accepts no plain order by inside a derived table, so the clause is cut out of the
// statement and moved into row_number() around it. S keeps the original case for the result, L is
// its lower-case twin for searching.
QString MsSqlPage(const TGeneralFunctions& gf, const QString& orgSql, bool findCount, qint64 first, qint64 last)
{
    QString S = Trim(gf.RemoveExtraSpaces(gf.FindAndReplace(orgSql, QStringLiteral("\r\n"), QStringLiteral(" "))));
    QString L = Trim(LowerCase(S));
    const QString orderBy = QStringLiteral("order by");
    if (Pos(orderBy, L) == 0)
        throw EQvError(QStringLiteral("Order by clause is must for SQL pagination. Please check the defined SQL"));

    // The last "order by" is taken, so one in an earlier subquery stays where it is. The added 1
    // turns Qt's index into the 1-based position Copy and Delete use.
    const int last_ob = int(L.lastIndexOf(orderBy)) + 1;
    const int ft = Pos(QStringLiteral(") ft"), L, last_ob);
    QString O;
    // Here the clause ends at the bracket that closes a subquery named ft, and the text from that
    // bracket on must survive. Both strings are cut alike so that their positions keep matching.
    if (ft > 0) {
        O = Trim(Copy(S, last_ob + orderBy.size(), ft - last_ob - orderBy.size()));
        const int len = int(orderBy.size()) + 1 + int(O.size());
        Delete(S, last_ob, len);
        Delete(L, last_ob, len);
    } else {
        O = Trim(Copy(S, last_ob + orderBy.size()));
        S = Copy(S, 1, last_ob - 1);
        L = Copy(L, 1, last_ob - 1);
    }

    const bool noComma = !O.contains(u',');
    QString E, N, trailing;
    QStringList withDir, cols;
    bool firstHasDir = false;
    for (int i = 1;; ++i) {
        const QString item = Trim(gf.GetNthString(O, i, QChar(u',')));
        if (item.isEmpty())
            break;
        QString col = item, dir;
        const int b = Pos(QStringLiteral(" "), item);
        if (b > 0) {
            col = Trim(Copy(item, 1, b - 1));
            dir = Trim(Copy(item, b + 1));
        }
        // The outer row_number() sees just what the inner select returns, so an ordering column
        // missing from the statement is collected in E to be added to the select list.
        const bool selected = Pos(LowerCase(col), L) > 0;
        if (!selected && (noComma || !IsWholeNumber(col)))
            E += u',' + col;
        // Table prefixes of the inner query do not exist outside the derived table abc.
        if (col.contains(u'.'))
            col = TextAfter(col, QStringLiteral("."));
        if (i == 1)
            firstHasDir = !dir.isEmpty();
        if (noComma) {
            N = col;
            if (!dir.isEmpty())
                trailing = u' ' + dir;
        } else {
            withDir << col + u' ' + dir;
            cols << col;
            if (!dir.isEmpty())
                trailing = u' ' + dir;
        }
    }
    if (!noComma) {
        // If the first item names a direction, each item keeps its own: "a desc,b" stays so.
        // Otherwise the direction is put after the whole list: "a,b desc" becomes "a,b" and then "
        // desc".
        if (firstHasDir) {
            N = withDir.join(u',');
            trailing.clear();
        } else {
            N = cols.join(u',');
        }
    }

    // Under distinct an added column would change which rows count as equal, and with them the
    // result. E starts with a comma, so it fits directly before " from ".
    if (Pos(QStringLiteral(" distinct "), L) == 0 && !E.isEmpty()) {
        int at;
        if (Pos(QStringLiteral(":qvp_searchval1"), L) > 0)
            at = Pos(QStringLiteral(" from "), Copy(L, 22)) + 21;
        else
            at = Pos(QStringLiteral(" from "), L);
        Insert(E + QStringLiteral("  "), S, at);
    }

    N = ResolveOrderColumns(gf, N, L);
    if (!trailing.isEmpty())
        N = N + u' ' + trailing;
    const QString C = QStringLiteral(" order by ") + N;
    if (findCount)
        return QStringLiteral("select count(*) recno from (select row_number() over ( ") + C
               + QStringLiteral(" ) as qvrnum, * from ( ") + S + QStringLiteral(") as abc  ) xy");
    return QStringLiteral("select * from (select *,row_number() over ( ") + C + QStringLiteral(" ) as qvrnum from ( ")
           + S + QStringLiteral(") as abc  ) xy  where qvrnum between ") + QString::number(first)
           + QStringLiteral(" and ") + QString::number(last) + QStringLiteral(" order by qvrnum");
}

} // namespace

QString TDBManager::ChangeSqlForPagination(const QString& orgSql, bool findCount)
{
    // Page 0 means no paging, and the unchanged text tells the caller so.
    if (gf->pagination_pageno == 0)
        return orgSql;
    // Page -1 is written back as 1 into the shared settings object, so later calls go on from page
    // 1.
    if (gf->pagination_pageno == -1)
        gf->pagination_pageno = 1;
    const qint64 P = gf->pagination_pageno;
    const qint64 Z = gf->pagination_pagesize;
    // Rows are numbered from 1 with both ends included: page 3 of size 20 covers 41 to 60. The
    // 64-bit copies keep the product from overflowing an int.
    const qint64 first = P * Z - Z + 1;
    const qint64 last = P * Z;
    const TDbKind kind = Connection ? Connection->Kind() : TDbKind::Unknown;
    switch (kind) {
    case TDbKind::Oracle:
        if (findCount)
            return QStringLiteral("select  count(*) recno from (select  a.* , rownum rnum  from ( ") + orgSql
                   + QStringLiteral(" )a)");
        // The row number gets an alias in the inner select and is filtered outside. Oracle assigns
        // rownum as rows pass the filter, so a direct "rownum between 41 and 60" would find none.
        return QStringLiteral("select  *  from (select  a.* , rownum qvrnum  from ( ") + orgSql
               + QStringLiteral(" )a  ) where qvrnum between ") + QString::number(first) + QStringLiteral(" and ")
               + QString::number(last);
    case TDbKind::MySql:
    case TDbKind::Postgre:
        if (findCount)
            return QStringLiteral("select  count(*) recno from (select  a.*   from ( ") + orgSql
                   + QStringLiteral(" )a) aa");
        // The first page needs no offset; page 3 of size 20 gives LIMIT 20 OFFSET 40.
        if (P == 1)
            return orgSql + QStringLiteral(" LIMIT ") + QString::number(Z);
        return orgSql + QStringLiteral(" LIMIT ") + QString::number(Z) + QStringLiteral(" OFFSET ")
               + QString::number(P * Z - Z);
    case TDbKind::MsSql:
        return MsSqlPage(*gf, orgSql, findCount, first, last);
    case TDbKind::MariaDb: // a connected MariaDB record reads "mysql"
    case TDbKind::Access:
    case TDbKind::Unknown:
        break;
    }
    return orgSql;
}
