// The list, search and selection statements of a structure.

#include "uFrameSQL.h"

#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "UParse.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uStructDef.h"
#include "uXDS.h"

#include <QStringList>

#include <utility>

// Holds the state of one statement while it is put together. Each builder starts with a fresh one,
// registers the primary table as a1 and then passes it to GetSQL.
struct TFrameSQL::TWork {
    QStringList joined;                          // table keys in join order; position k is alias a(k+1)
    // The dot is part of both texts, so that only a whole table name is replaced: "inv." is not
    // found in "invitem.qty".
    QList<QPair<QString, QString>> aliases;      // table key + "." -> alias + "."
    // Lets GetSQL leave out a plain column that has already been selected.
    QStringList selected;                        // alias + "." + column
    // Finds the first join of a table, ignoring letter case, or -1. The alias number is the result
    // plus one: position 0 is a1.
    int IndexOfJoined(const QString& key) const
    {
        for (int i = 0; i < joined.size(); ++i)
            if (joined[i].compare(key, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
    // Must be called exactly once for each table put into the from clause and in the order of the
    // alias numbers, otherwise positions and aliases drift apart.
    void Join(const QString& key, const QString& alias)
    {
        joined << key;
        aliases << qMakePair(key + QLatin1Char('.'), alias + QLatin1Char('.'));
    }
};

namespace {

bool ListHolds(const TStringList* list, const QString& s)
{
    // A null list holds nothing, so callers may pass ViewFields without testing it.
    if (!list)
        return false;
    for (int i = 0; i < list->Count(); ++i)
        if ((*list)[i].compare(s, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool Holds(const QStringList& list, const QString& s) { return list.contains(s, Qt::CaseInsensitive); }

// The first condition opens the where clause and later ones are joined with "and", so callers need
// not know what was added before.
void AddCondition(QString& where, const QString& condition)
{
    where += (where.isEmpty() ? QStringLiteral(" where ") : QStringLiteral(" and ")) + condition;
}

} // namespace

// Keeps pointers to the structure and the field list, so both must outlive this object. FrameSQL
// also rewrites the caller's list.
TFrameSQL::TFrameSQL(TStructDef* structdef, TStringList* ViewFlds, const QString& SearchFld, const QString& SearchVal)
    : SearchField(SearchFld), SearchValue(SearchVal), ViewFields(ViewFlds), sdef(structdef)
{
    Qvp = sdef ? sdef->qvprovider : nullptr;
    // Recovers the bare search text from its quoted pattern by dropping two characters at each
    // end: "'%abc%'" has seven characters, and mid(2, 3) leaves "abc". A value without a percent
    // sign is kept whole.
    TempSearchVal = SearchVal.contains(QLatin1Char('%')) ? SearchVal.mid(2, SearchVal.size() - 4) : SearchVal;
    SchemaName = sdef ? sdef->SchemaName : QString();
    WriteTraceLine(QStringLiteral("SchemaName : ") + SchemaName);
    // With the dot included, the name can be put before any table name, and an empty schema adds
    // nothing.
    if (!SchemaName.isEmpty())
        SchemaName += QLatin1Char('.');
}

TFrameSQL::~TFrameSQL() = default;

// True if either the open connection or the configured remote type is of this kind. Two kinds can
// therefore hold at once, and in a chain of tests the first match decides.
bool TFrameSQL::KindIs(TDbKind kind) const
{
    if (!Qvp || !Qvp->dbm)
        return false;
    const bool own = Qvp->dbm->Connection && Qvp->dbm->Connection->Kind() == kind;
    return own || (Qvp->dbm->gf && DbKindOf(Qvp->dbm->gf->remotedbType) == kind);
}

// Microsoft SQL Server and MySQL/MariaDB write left outer join clauses. PostgreSQL takes them
// too: its where-join form is an inner join, which would drop every record that lacks a row in a
// frame or source table from the list.
bool TFrameSQL::JoinClauseFamily() const
{
    return KindIs(TDbKind::MsSql) || KindIs(TDbKind::MySql) || KindIs(TDbKind::MariaDb) || KindIs(TDbKind::Postgre);
}

void TFrameSQL::LogLine(const QString& s) const
{
    if (Qvp && Qvp->dbm && Qvp->dbm->gf && Qvp->dbm->gf->DoDebug)
        Qvp->dbm->gf->DoDebug->Log(Qvp->dbm->gf->Qvp_logstr + s);
}

// Finds a field by caption or field name in the order of the structure, ignoring case. Fields
// without a table are passed over, since they have no column to select. The structure keeps
// ownership of the result, and null means no match.
TFld* TFrameSQL::GetFld(const QString& f) const
{
    if (!sdef)
        return nullptr;
    for (const auto& p : sdef->flds) {
        TFld* x = p.get();
        if (x->Caption.compare(f, Qt::CaseInsensitive) == 0) {
            if (!x->Tablename.isEmpty())
                return x;
            continue;
        }
        if (x->FieldName.compare(f, Qt::CaseInsensitive) == 0 && !x->Tablename.isEmpty())
            return x;
    }
    return nullptr;
}

// Limits the rows to this structure when the primary table has a transid column, and is empty
// otherwise. The text names a1, so it only fits a from clause made by PrimaryFrom.
QString TFrameSQL::TransidFilter() const
{
    if (Qvp && Qvp->FieldFound(QStringLiteral("transid"), SchemaName + sdef->PrimaryTable))
        return QStringLiteral(" where a1.transid=") + TXDS::QuoteLiteral(QString(), sdef->Transid);
    return {};
}

// Registers the primary table as well as naming it. It has to be the first join in w, because
// position 0 stands for a1.
QString TFrameSQL::PrimaryFrom(TWork& w) const
{
    w.Join(SchemaName + sdef->PrimaryTable, QStringLiteral("a1"));
    return QStringLiteral(" from ") + SchemaName + sdef->PrimaryTable + QStringLiteral(" a1");
}

QString TFrameSQL::FrameListSQL()
{
    if (!ViewFields)
        return {};
    ListSQL = true;
    const QString pt = sdef->PrimaryTable;
    QString select = QStringLiteral("select a1.") + pt + QStringLiteral("id recordid,a1.wkid,a1.app_desc");
    // If the view already lists cancel or cancelremarks, GetSQL adds that column itself, so it is
    // left out here to avoid selecting it twice.
    if (!ListHolds(ViewFields, QStringLiteral("cancel")))
        select += QStringLiteral(",a1.cancel ");
    if (!ListHolds(ViewFields, QStringLiteral("cancelremarks")))
        select += QStringLiteral(",a1.cancelremarks ");
    TWork w;
    QString sql = GetSQL(select, PrimaryFrom(w), TransidFilter(), w, QString(), QStringLiteral("framelistsql"));
    // Without a Parser the placeholders, such as {viewfilter}, stay in the text for a later step
    // to fill.
    if (Parser)
        sql = FillCompanyParams(sql);
    return sql;
}

// Makes sure that tables named in a condition get joined. A condition such as "invdtl.qty > 5"
// adds the field for qty to the view, which makes GetSQL join invdtl and gives the condition an
// alias to be rewritten to. Fields of the primary table need no such help, as a1 is always
// present.
void TFrameSQL::AddJoinedViewFields(const QString& condition)
{
    if (condition.trimmed().isEmpty() || !ViewFields)
        return;
    TWork probe; // only the primary table is joined when the view fields are gathered
    probe.Join(SchemaName + sdef->PrimaryTable, QStringLiteral("a1"));
    for (const auto& p : sdef->flds) {
        TFld* f = p.get();
        if (f->hidden || f->Tablename.isEmpty())
            continue;
        const QString key = SchemaName + f->Tablename;
        const bool add =
            (probe.IndexOfJoined(key) < 0 && condition.contains(key + QLatin1Char('.') + f->FieldName))
            || (f->SourceKey && !f->SourceField.isEmpty() && probe.IndexOfJoined(f->Sourcetable) < 0
                && condition.contains(f->Sourcetable + QLatin1Char('.') + f->FieldName));
        if (add && !ListHolds(ViewFields, f->DispName))
            ViewFields->Add(f->DispName);
    }
}

// Frames the search statement. It normalizes the caller's field list on the way, so ViewFields may
// hold other names, in another order, when it returns.
QString TFrameSQL::FrameSQL()
{
    ListSQL = false;
    const QString pt = sdef->PrimaryTable;
    QString select;
    if (ForListView) {
        // The search text is taken from the condition itself: for "name = 'abc'" the part after
        // the equals sign is "'abc'", dropping its first and last character leaves abc, and the
        // pattern becomes %abc%. Without an equals sign the text is empty.
        const int eq = SearchCondition.indexOf(QLatin1Char('='));
        QString rest = (eq < 0 ? QString() : SearchCondition.mid(eq + 1)).trimmed();
        rest = rest.size() >= 2 ? rest.mid(1, rest.size() - 2) : QString();
        TempSearchVal = rest;
        SearchValue = TXDS::QuoteLiteral(QString(), QLatin1Char('%') + rest + QLatin1Char('%'));
        select = QStringLiteral("select a1.") + pt + QStringLiteral("id recordid");
    } else {
        select = QStringLiteral("select a1.") + pt + QStringLiteral("id");
    }
    const QString where = TransidFilter();
    TWork w;
    const QString from = PrimaryFrom(w);
    // Fields needed by the conditions are added before the list is rebuilt below, so that they
    // pass through the same filter and order.
    AddJoinedViewFields(SearchCondition);
    AddJoinedViewFields(TransCondition);
    if (ViewFields) {
        // The wanted names are copied because the list is emptied and filled again in the order of
        // the structure. This drops duplicates, unknown names, fields without a table and pwchar
        // fields.
        TStringList copy;
        copy.Assign(*ViewFields);
        ViewFields->Clear();
        for (const auto& p : sdef->flds) {
            TFld* f = p.get();
            if (f->Tablename.isEmpty() || f->pwchar)
                continue;
            // With isaws a field may also be asked for by its field name, but the display name is
            // what goes into the list.
            const bool wanted = ListHolds(&copy, f->DispName) || (isaws && ListHolds(&copy, f->FieldName));
            if (wanted && !ListHolds(ViewFields, f->DispName))
                ViewFields->Add(f->DispName);
        }
        // Cancel and CancelRemarks are matched by name instead of through the structure's fields,
        // so they are carried over by hand.
        if (ListHolds(&copy, QStringLiteral("Cancel")))
            ViewFields->Add(QStringLiteral("Cancel"));
        if (ListHolds(&copy, QStringLiteral("CancelRemarks")))
            ViewFields->Add(QStringLiteral("CancelRemarks"));
    }
    QString sql = GetSQL(select, from, where, w, QString(), QStringLiteral("framesql"));
    if (Parser)
        sql = FillCompanyParams(sql);
    return sql;
}

// Frames a plain selection with neither the transid filter nor the view filter; the tag
// "fromselectsql" switches the latter off. The select text starts out empty, and GetSQL puts the
// keyword in front when it handles the extra column.
QString TFrameSQL::FrameSelectSQL()
{
    ListSQL = false;
    TWork w;
    const QString from = PrimaryFrom(w);
    return GetSQL(QString(), from, QString(), w, QStringLiteral("a1.") + sdef->PrimaryTable + QStringLiteral("id"),
                  QStringLiteral("fromselectsql"))
           + OrdBy;
}

// Gives the lower bound for the order column. With days "7", PostgreSQL gets the newest value
// followed by "- interval '7 days'", and SQL Server gets "dateadd(day, -7, ...)" around it.
QString TFrameSQL::TimeWindow(const QString& days) const
{
    // The newest order value less the days, as each server counts dates; "Day" compares with the
    // newest value itself.
    const QString o = Qvp->dbm->gf->listvieworderby;
    const QString newest = QStringLiteral("(select max(") + o + QStringLiteral(") from ") + SchemaName
                           + sdef->PrimaryTable + QLatin1Char(')');
    if (days.isEmpty())
        return newest;
    if (KindIs(TDbKind::Postgre))
        return newest + QStringLiteral(" - interval '") + days + QStringLiteral(" days'");
    if (KindIs(TDbKind::MySql) || KindIs(TDbKind::MariaDb))
        return newest + QStringLiteral(" - interval ") + days + QStringLiteral(" day");
    if (KindIs(TDbKind::MsSql))
        return QStringLiteral("dateadd(day, -") + days + QStringLiteral(", ") + newest + QLatin1Char(')');
    // For the remaining servers the number is subtracted directly from the date, as Oracle does,
    // where one unit is one day.
    return newest + QStringLiteral(" - ") + days;
}

// Builds the statement in passes: columns and joins, then the caller's conditions, the view
// filter, the time window, the search and finally the order. The order by must come last, so
// nothing may be added to where after it.
QString TFrameSQL::GetSQL(QString select, QString from, QString where, TWork& w, const QString& extraColumn,
                          const QString& tag)
{
    TGeneralFunctions& gf = *Qvp->dbm->gf;
    const QString pt = sdef->PrimaryTable;
    const QString& S = SchemaName;
    const bool clause = JoinClauseFamily();
    const bool oracle = KindIs(TDbKind::Oracle);
    // Oracle marks the optional side of a comma join with (+), which keeps primary rows that have
    // no partner.
    const QString outer = oracle ? QStringLiteral(" (+)") : QString();
    // Holds the last alias number given out. It starts at 1 because PrimaryFrom has taken a1, and
    // goes up with each Join so that it matches the positions in w.
    int counter = 1;
    if (ViewFields)
        for (int i = 0; i < ViewFields->Count(); ++i) {
            const QString n = (*ViewFields)[i];
            fld = GetFld(n);
            QString t, c;
            if (fld) {
                if (fld->Tablename.isEmpty() || fld->pwchar)
                    continue;
                t = fld->Tablename;
                c = fld->FieldName;
            } else {
                // A name unknown to the structure is accepted in two cases. If it ends in id it is
                // read as the key of a table, so "custid" means column custid of table cust;
                // Cancel and CancelRemarks belong to the primary table. Other names are skipped.
                c = n;
                const Qt::CaseSensitivity cs = clause ? Qt::CaseSensitive : Qt::CaseInsensitive;
                if (n.right(2).toLower() == u"id")
                    t = n.left(n.size() - 2);
                else if (n.compare(QLatin1String("Cancel"), cs) == 0 || n.compare(QLatin1String("CancelRemarks"), cs) == 0)
                    t = pt;
                else
                    continue;
            }
            QString a;
            // A table is joined once for its own columns. A later field of the same table reuses
            // the alias found here: position 1 gives a2.
            const int at = w.IndexOfJoined(S + t);
            if (at < 0) {
                ++counter;
                a = QStringLiteral("a") + QString::number(counter);
                if (clause) {
                    // Frame tables carry the key of the primary table, so for inv the clause reads
                    // "on a1.invid=a2.invid".
                    from += QStringLiteral(" left outer join ") + S + t + QLatin1Char(' ') + a + QStringLiteral(" on a1.")
                            + pt + QStringLiteral("id=") + a + QLatin1Char('.') + pt + QStringLiteral("id");
                } else {
                    from += QStringLiteral(", ") + S + t + QLatin1Char(' ') + a;
                    AddCondition(where, QStringLiteral("a1.") + pt + QStringLiteral("id=") + a + QLatin1Char('.') + pt
                                            + QStringLiteral("id") + outer);
                }
                w.Join(S + t, a);
            } else {
                a = QStringLiteral("a") + QString::number(at + 1);
            }
            // Such a field stores the id of a row in another table, so that table is joined and
            // its display column selected under the field's name. With column cust, source
            // customer and source field name, this adds "left outer join customer a2 on
            // a1.cust=a2.customerid" and selects "a2.name as cust".
            if (fld && fld->SourceKey && !fld->SourceField.isEmpty()) {
                const QString p = a.mid(1);
                QString st = fld->Sourcetable;
                // The schema is removed only for the key column: "sales.customer" is joined under
                // its full name, but its key is customerid.
                if (st.contains(QLatin1Char('.')))
                    st = st.mid(st.indexOf(QLatin1Char('.')) + 1).trimmed();
                // A source table gets a new alias for each field, even if it is joined already,
                // because two fields can point to different rows of it.
                ++counter;
                const QString b = QStringLiteral("a") + QString::number(counter);
                const QString on = QStringLiteral("a") + p + QLatin1Char('.') + c + QLatin1Char('=') + b + QLatin1Char('.')
                                   + st + QStringLiteral("id");
                if (clause) {
                    from += QStringLiteral(" left outer join ") + fld->Sourcetable + QLatin1Char(' ') + b
                            + QStringLiteral(" on ") + on;
                } else {
                    from += QStringLiteral(", ") + fld->Sourcetable + QLatin1Char(' ') + b;
                    AddCondition(where, on + outer);
                }
                w.Join(fld->Sourcetable, b);
                select += QStringLiteral(", ") + b + QLatin1Char('.') + fld->SourceField + QStringLiteral(" as ") + c;
                w.selected << b + QLatin1Char('.') + fld->SourceField;
            } else if (!Holds(w.selected, a + QLatin1Char('.') + c)) {
                w.selected << a + QLatin1Char('.') + c;
                // The cast column needs its alias, since a computed column would otherwise reach
                // the result without a name.
                if (clause && fld && Qvp->dbm->Connection && Qvp->dbm->Connection->MsDBverno == u"Above 2012"
                    && fld->DataType == u"t")
                    select += QStringLiteral(", cast(") + a + QLatin1Char('.') + c + QStringLiteral(" as text) as ") + c;
                else
                    select += QStringLiteral(", ") + a + QLatin1Char('.') + c;
            }
        }
    for (const QString* cond : {&SearchCondition, &TransCondition}) {
        if (cond->trimmed().isEmpty())
            continue;
        // Conditions arrive with table names, but a table that has an alias must be addressed by
        // it. If invdtl is joined as a2, "invdtl.qty > 5" becomes "a2.qty > 5". This has to wait
        // until all the joins are known.
        QString rewritten = *cond;
        for (const auto& [name, alias] : w.aliases)
            rewritten.replace(name, alias, Qt::CaseSensitive);
        AddCondition(where, rewritten);
    }
    if (tag != u"fromselectsql") {
        // With a Parser the placeholder is added only if the variable viewfilter has a value;
        // without one it is always added.
        const bool filter = Parser ? !Parser->GetVarValue(QStringLiteral("viewfilter")).isEmpty() : true;
        if (filter) {
            // The placeholder follows the where text directly, with no "and" between them, so
            // there has to be a where clause for it to continue, and the filter text must bring
            // its own connecting word.
            if (where.isEmpty())
                where = QStringLiteral(" where 1 = 1 ");
            where += QStringLiteral(" {viewfilter} ");
        }
    }
    WriteTraceLine(QStringLiteral("Where condition ") + where);
    // Limits a list view to recent rows. Month counts as 30 days and Week as 7, while Day leaves
    // days empty and so compares with the newest value itself. An unknown block adds no limit.
    if (ForListView && !block.isEmpty()) {
        QString days;
        bool known = true;
        if (block == u"Month")
            days = QStringLiteral("30");
        else if (block == u"Week")
            days = QStringLiteral("7");
        else if (block != u"Day")
            known = false;
        if (where.isEmpty())
            where = QStringLiteral(" where 1 = 1 ");
        if (known)
            where += QStringLiteral(" and a1.") + gf.listvieworderby + QStringLiteral(" >= ") + TimeWindow(days)
                     + QStringLiteral("  ");
    }
    const QString L = gf.SQLLower;
    bool searched = false;
    // A search field that the structure does not know is ignored: searched stays false, and a list
    // view keeps its default order.
    fld = SearchField.isEmpty() ? nullptr : GetFld(SearchField);
    if (fld) {
        searched = true;
        // This pattern comes from an empty search text. Since like never matches null, the
        // conditions below add an "is null" test so that rows without a value are listed too.
        const bool all = SearchValue == u"'%%'";
        QString cond;
        QString order;
        if (fld->SourceKey && !fld->SourceField.isEmpty()) {
            const QString a = QStringLiteral("a") + QString::number(w.IndexOfJoined(fld->Sourcetable) + 1);
            const QString col = a + QLatin1Char('.') + fld->SourceField;
            cond = all ? QStringLiteral(" (") + L + QLatin1Char('(') + col + QStringLiteral(") like ") + L + QLatin1Char('(')
                             + SearchValue + QStringLiteral(") or ") + col + QStringLiteral(" is null) {viewfilter} ")
                       : L + QLatin1Char('(') + col + QStringLiteral(") like ") + L + QLatin1Char('(') + SearchValue
                             + QStringLiteral(") {viewfilter} ");
            // Columns of type t are not sorted on. SQL Server is given the field name, which is
            // the name the source column received in the select list.
            if (fld->DataType != u"t")
                order = QStringLiteral(" order by ") + (KindIs(TDbKind::MsSql) ? fld->FieldName : col);
        } else {
            const QString a = QStringLiteral("a") + QString::number(w.IndexOfJoined(S + fld->Tablename) + 1);
            const QString col = a + QLatin1Char('.') + fld->FieldName;
            if (all) {
                cond = QStringLiteral(" (") + L + QLatin1Char('(') + col + QStringLiteral(") like ") + L + QLatin1Char('(')
                       + SearchValue + QStringLiteral(") or ") + L + QLatin1Char('(') + col
                       + QStringLiteral(") is null) {viewfilter} ");
            } else if (fld->DataType == u"n") {
                double v = 0;
                // The value goes into the statement without quotes, so it must parse as a number
                // first. "'%12.5%'" was reduced to 12.5 in the constructor and yields "a1.qty =
                // 12.5" for a field qty of the primary table.
                if (!TryStrToFloat(TempSearchVal, v)) {
                    LogLine(QStringLiteral("\\uFrameSQL\\GetSQL - '") + TempSearchVal
                            + QStringLiteral("' is not a valid floating point value"));
                    throw EQvError(QStringLiteral("Incorrect numeric value has been entered for search value."));
                }
                cond = QLatin1Char(' ') + col + QStringLiteral(" = ") + TempSearchVal + QStringLiteral(" {viewfilter} ");
            } else if (fld->DataType == u"d") {
                TDateTime d = 0;
                // The text is parsed before use, and the parsed date, not the text as typed, is
                // put into the server's date expression in place of :value.
                if (!TryStrToDateTime(TempSearchVal, d)) {
                    LogLine(QStringLiteral("\\uFrameSQL\\GetSQL - '") + TempSearchVal
                            + QStringLiteral("' is not a valid date and time"));
                    throw EQvError(QStringLiteral("Incorrect date value has been entered for search value."));
                }
                QString e = gf.DbDateString;
                e.replace(QLatin1String(":value"), gf.ConvertToDBDateTime(Qvp->dbm->Connection->DbType, d));
                cond = QLatin1Char(' ') + col + QStringLiteral(" = ") + e + QStringLiteral(" {viewfilter} ");
            } else {
                cond = L + QLatin1Char('(') + col + QStringLiteral(") like ") + L + QLatin1Char('(') + SearchValue
                       + QStringLiteral(") {viewfilter} ");
            }
            if (fld->DataType != u"t")
                order = QStringLiteral(" order by ") + col;
        }
        AddCondition(where, cond);
        where += order;
    }
    if (!extraColumn.isEmpty()) {
        // Each column was added with a leading comma, so the first one is cut off when the keyword
        // goes in front: ", a1.name" becomes "select  a1.name".
        select = QStringLiteral("select ") + select.mid(1);
        const QString bare = extraColumn.mid(extraColumn.indexOf(QLatin1Char('.')) + 1);
        if (!Holds(w.selected, bare))
            select += QStringLiteral(", ") + extraColumn;
    }
    // Without a search the newest rows come first. A search brings its own order, and a statement
    // can hold only one order by.
    if (!searched && ForListView)
        where += QStringLiteral(" order by a1.") + gf.listvieworderby + QStringLiteral(" desc");
    return select + from + where;
}

// Fills in two kinds of placeholder: {name} is replaced by the bare value, and (:name) by the
// value in parentheses. An opening without its closing character raises EDatabaseError.
QString TFrameSQL::FillCompanyParams(const QString& sql)
{
    if (sql.isEmpty())
        return sql;
    TGeneralFunctions* gf = Qvp && Qvp->dbm ? Qvp->dbm->gf : nullptr;
    QString s = sql;
    // Each pass replaces the first placeholder; the scan goes on after the value put in, so a value
    // that itself holds a brace is not read as a placeholder again.
    int from = 0;
    for (;;) {
        const int open = s.indexOf(QLatin1Char('{'), from);
        if (open < 0)
            break;
        const int close = s.indexOf(QLatin1Char('}'), open);
        if (close < 0)
            throw EDatabaseError(QStringLiteral("Invalid SQL"));
        const QString name = s.mid(open + 1, close - open - 1).trimmed();
        // The value has to be fetched before LastVarType is looked at, because the type tested
        // below belongs to the variable read last.
        QString value = Parser ? Parser->GetVarValue(name) : QString();
        if (Parser && Parser->LastVarType.compare(QLatin1String("n"), Qt::CaseInsensitive) == 0) {
            // The statement takes the number in the server's form, whatever the display writes.
            value = gf ? gf->ServerNumberText(value) : value;
            // An empty number becomes 0, so that an expression such as "qty > {limit}" remains
            // complete.
            if (value.isEmpty())
                value = QStringLiteral("0");
        }
        WriteTraceLine(name + QStringLiteral(" = ") + value);
        s.replace(open, close - open + 1, value);
        from = open + value.size();
    }
    // The second scan starts from the beginning and runs over the values put in by the first, so a
    // (:name) inside such a value is filled as well.
    from = 0;
    for (;;) {
        const int open = s.indexOf(QLatin1String("(:"), from);
        if (open < 0)
            break;
        const int close = s.indexOf(QLatin1Char(')'), open + 2);
        if (close < 0)
            throw EDatabaseError(QStringLiteral("Invalid SQL"));
        const QString name = s.mid(open + 2, close - open - 2);
        const QString v = Parser ? Parser->GetVarValue(name) : QString();
        // An empty value becomes a single blank in quotes, because empty parentheses after "in"
        // would not be valid SQL.
        const QString replacement = v.isEmpty() ? QStringLiteral("(' ')") : QLatin1Char('(') + v + QLatin1Char(')');
        WriteTraceLine(name + QStringLiteral(" = ") + replacement);
        s.replace(open, close - open + 1, replacement);
        from = open + replacement.size();
    }
    return s;
}

// Turns one search row into a comparison. The type decides how the values are written: dates
// through the server's date expression, numbers as bare text, and other types lowered and quoted,
// with the column lowered to match.
QString TFrameSQL::RowCondition(const QString& fieldName, const QString& type, const QString& opIn, const QString& v1In,
                                const QString& v2In) const
{
    TGeneralFunctions& gf = *Qvp->dbm->gf;
    const QString op = opIn.toLower();
    const QString prefix = gf.MsSql_Unicode_Char;
    QString x = fieldName, v1, v2;
    if (type == u"d") {
        const auto date = [&](const QString& v) {
            QString e = gf.DbDateString;
            // Here the quotes around :value are part of what is replaced, as QuoteLiteral brings
            // its own.
            return e.replace(QLatin1String("':value'"), TXDS::QuoteLiteral(prefix, v));
        };
        v1 = date(v1In);
        if (!v2In.isEmpty())
            v2 = date(v2In);
    } else if (type == u"n") {
        const auto number = [&](const QString& v) {
            double d = 0;
            // The number is parsed only as a check; the trimmed text is what goes into the
            // statement. For "between" the second value is checked even when it is empty, so a
            // missing upper bound raises an error.
            if (!TryStrToFloat(v, d))
                throw EQvError(QStringLiteral("Incorrect numeric value has been entered for search field ") + fieldName + QLatin1Char('.'));
            return v.trimmed();
        };
        v1 = number(v1In);
        if (!v2In.isEmpty() || op == u"between")
            v2 = number(v2In);
    } else {
        x = gf.SQLLower + QLatin1Char('(') + fieldName + QLatin1Char(')');
        // The percent sign goes inside the quoted text: "Ab" gives 'ab%' for "starts with" and
        // '%ab' for "ends with".
        if (op == u"starts with")
            v1 = TXDS::QuoteLiteral(prefix, v1In.toLower() + QLatin1Char('%'));
        else if (op == u"ends with")
            v1 = TXDS::QuoteLiteral(prefix, QLatin1Char('%') + v1In.toLower());
        else {
            v1 = TXDS::QuoteLiteral(prefix, v1In.toLower());
            if (!v2In.isEmpty())
                v2 = TXDS::QuoteLiteral(prefix, v2In.toLower());
        }
    }
    if (op == u"<=" || op == u"lessthan equal")
        return x + QStringLiteral(" <= ") + v1;
    if (op == u">=" || op == u"greaterthan equal")
        return x + QStringLiteral(" >= ") + v1;
    if (op == u"<>" || op == u"!=")
        return x + QStringLiteral(" != ") + v1;
    if (op == u"=")
        return x + QStringLiteral(" = ") + v1;
    if (op == u"<" || op == u"lessthan")
        return x + QStringLiteral(" < ") + v1;
    if (op == u">" || op == u"greaterthan")
        return x + QStringLiteral(" > ") + v1;
    if (op == u"between")
        return QLatin1Char('(') + x + QStringLiteral(" between ") + v1 + QStringLiteral(" and ") + v2 + QLatin1Char(')');
    if (op == u"starts with" || op == u"ends with")
        return x + QStringLiteral(" like ") + v1;
    // An unknown operator yields no text, which GetConditionString has to allow for.
    return {};
}

// Joins search rows of the form conj$$field$$operator$$value$$value into one condition, two rows
// to a group. With lower as SQLLower, the rows "$$qty$$>$$5", "and$$qty$$<$$9" and
// "or$$name$$=$$Bob" give "((qty > 5 and qty < 9) or (lower(name) = 'bob'))".
QString TFrameSQL::GetConditionString(const TStringList& CondDetails)
{
    if (CondDetails.IsEmpty())
        return {};
    try {
        QString text;
        for (int i = 0; i < CondDetails.Count(); ++i) {
            const QStringList parts = CondDetails[i].split(QStringLiteral("$$"));
            // Parts missing at the end of a row read as empty, so a row with one value need not
            // carry the last separator.
            const auto part = [&](int k) { return k < parts.size() ? parts[k] : QString(); };
            const QString conj = part(0), fieldName = part(1);
            // The field must exist in the structure before its name goes into the text, and its
            // type is needed for writing the values.
            TFld* f = sdef->GetField(fieldName);
            if (!f)
                throw EQvError(QStringLiteral("Incorrect field name has been entered for search field."));
            // Rows at even positions start a group: the previous group is closed first, then the
            // connecting word is written outside the parentheses. Rows at odd positions stay
            // inside the open group.
            if (i % 2 == 0) {
                if (!text.isEmpty())
                    text += QLatin1Char(')');
                if (!conj.isEmpty())
                    text += QLatin1Char(' ') + conj + QLatin1Char(' ');
                text += QLatin1Char('(');
            } else if (!conj.isEmpty()) {
                text += QLatin1Char(' ') + conj + QLatin1Char(' ');
            }
            text += RowCondition(fieldName, f->DataType, part(2), part(3), part(4));
        }
        // Only the opening parenthesis is left when a single row produced no comparison; the
        // result is then empty, not "()".
        if (text == u"(")
            text.clear();
        else
            text += QLatin1Char(')');
        return text.isEmpty() ? text : QLatin1Char('(') + text + QLatin1Char(')');
    } catch (const std::exception& e) {
        // The message is logged, and each failure leaves here as EQvError with its text unchanged.
        LogLine(QStringLiteral("\\uFrameSQL\\CondDetails - ") + ErrorMessage(e));
        throw EQvError(ErrorMessage(e));
    }
}
