// Applying master updates: tree ancestors first, then each pending update read under a row lock
// and edited (or inserted), or generated as SQL text in bulk mode.
#include "uMDMap.h"
#include "uStoreDataPrivate.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"
#include "uStructDef.h"
#include "uXDS.h"

using namespace storedata;

namespace {

// Turns each pending update that has a key into one read and one edit or insert of its master row.
// DoUpdate makes two passes: the first copies the updates of tree maps onto the ancestors of their
// master row and appends them to datalist, the second applies the list and then empties it. The
// current update travels in the members data, def and positive, so these must be set before
// PostTreeParents or ApplyPending runs. A high or low value that starts with kMarker was
// withdrawn, and UpdateHighLow may then have to recompute the master value from the detail table.
const QString kMarker = QStringLiteral("~@*");
// A key condition longer than this is refused rather than cut, which could widen the update.
constexpr int kMaxKeyCondition = 5000;

// "fin.acc" gives "acc"; a name without a dot comes back as it is.
QString AfterDot(const QString& name)
{
    const int dot = int(name.indexOf(QLatin1Char('.')));
    return dot < 0 ? name : Trim(name.mid(dot + 1));
}

// Parameters are assigned by position, so params and types must follow the order of the markers in
// sql. A missing type counts as "c". The query object is reused, hence the close before the new
// text is set.
void OpenWith(TXDS& q, const QString& sql, const QList<QPair<QString, QString>>& params, const QStringList& types)
{
    q.close();
    q.SetBuffered(true);
    q.CDS->SetCommandText(sql);
    for (int i = 0; i < params.size(); ++i)
        q.AssignParam(i, params[i].second, types.value(i, QStringLiteral("c")));
    q.open();
}

} // namespace

QString TMDMap::LockStatement(const QString& dbase, const QString& select, const QString& forupdate)
{
    switch (DbFacts(DbKindOf(dbase)).RowLockAt) {
    case TDbRowLockAt::None:
        return QString();
    case TDbRowLockAt::BeforeWhere: {
        const int at = int(select.indexOf(QLatin1String(" where ")));
        if (at < 0)
            return select + forupdate;
        // The clause is joined without adding a blank, so forupdate must bring its own. "SELECT *
        // FROM acc where accid=:k1" is cut after "acc", the clause goes in there, and " where
        // accid=:k1" follows.
        return select.left(at) + forupdate + select.mid(at);
    }
    case TDbRowLockAt::End:
        break;
    }
    return select + forupdate;
}

// Builds the condition from the three parallel key lists, not from the key text. Two keys give
// "accid=:k1 and yr=:k2", with params filled in the same order, which is how OpenWith assigns
// them. params may be null only when literal is set.
QString TMDMap::KeyCondition(const TData& d, bool literal, QList<QPair<QString, QString>>* params) const
{
    TGeneralFunctions* gf = GF();
    QStringList terms;
    for (int i = 0; i < d.KeyColumns.size(); ++i) {
        const QString& column = d.KeyColumns[i];
        const QString& type = d.KeyTypes[i];
        const QString& value = d.KeyValues[i];
        CheckName(column, "field");
        if (literal) {
            QString text;
            if (type == QLatin1String("c"))
                text = TXDS::QuoteLiteral(gf->MsSql_Unicode_Char, value);
            else
                text = SQLValue(value, type, column);
            terms << column + QLatin1Char('=') + text;
        } else {
            const QString name = QStringLiteral("k") + IntToStr(i + 1);
            terms << column + QStringLiteral("=:") + name;
            // Numbers are checked before they are bound; dates go as the database's date text.
            QString bound = value;
            if (type == QLatin1String("n"))
                bound = SQLValue(value, type, column);
            params->append({name, bound});
        }
    }
    return terms.join(QStringLiteral(" and "));
}

void TMDMap::DoUpdate()
{
    // The bulk statements of the previous run are dropped here, so a caller must take them before
    // calling again.
    DataQryStr->Clear();
    // The count is fixed before the loop because PostTreeParents appends to datalist. The appended
    // ancestors must not be expanded again: the tree row already names its ancestors on all levels
    // it lists.
    const size_t existing = datalist.size();
    for (size_t i = 0; i < existing; ++i) {
        data = datalist[i].get();
        def = data->def;
        positive = data->Positive;
        if (def && def->Tree)
            PostTreeParents();
    }
    // This pass includes the appended ancestors. A row that has both a direct and an ancestor
    // update is read anew for each, so the second adds to the result of the first.
    for (size_t i = 0; i < datalist.size(); ++i) {
        data = datalist[i].get();
        def = data->def;
        // A row whose key was cleared completely is queued under an empty key text; it has no
        // master row to write.
        if (data->SQLString.isEmpty())
            continue;
        ShowDataList(int(i));
        if (ForRapidImport)
            UpdateMasterBulk();
        else
            UpdateMaster();
    }
    // Reached only when no update raised; otherwise the list stays filled.
    ClearDataList();
}

// Carries the update of one node to its ancestors. An ancestor already queued by another node is
// merged into, otherwise a copy of the node's update is appended with the ancestor's key.
// Appending does not move the TData objects, which the list holds by pointer, so node stays valid
// throughout.
void TMDMap::PostTreeParents()
{
    TData* node = data;
    Parents.clear();
    const QString link = !def->TreeLink.isEmpty() ? LowerCase(def->TreeLink)
                                                 : LowerCase(AfterDot(def->Table)) + QStringLiteral("id");
    // Without a key target for the link column the map gives no way to find ancestors, and the
    // node is posted alone.
    const int i = int(node->target.indexOf(QLatin1Char('@') + link));
    if (i < 0)
        return;
    LoadParents(node->value[i]);
    Treecall = true;
    sdata = node;
    const bool pos = positive;
    for (const QString& id : Parents) {
        positive = pos;
        ParentId = id;
        // The ancestor's key: the node's key with the link column's value replaced, in the text
        // and in the values the statements bind.
        TData probe = *node;
        // BuildKeys stores key columns in lower case and link is lower case too, so an exact
        // search is enough.
        const int k = int(probe.KeyColumns.indexOf(link));
        const QString text = ReplaceKeyValue(node->SQLString, link, id);
        if (k < 0 || text.isEmpty())
            throw EDatabaseError(QStringLiteral("The key of the master row in ") + def->Table
                                 + QStringLiteral(" has no term for its tree link ") + link);
        probe.KeyValues[k] = id;
        TData* anc = nullptr;
        // Siblings meet here: nodes "accid=7" and "accid=8" under parent 3 both produce the text
        // "accid=3 ", so the second one finds the entry the first one made.
        for (const auto& d : datalist)
            if (d->SQLString == text) {
                anc = d.get();
                break;
            }
        if (anc) {
            // Targets are paired by position, not by name.
            for (int c = 0; c < anc->target.size() && c < node->target.size(); ++c) {
                const QChar sign = anc->target[c].isEmpty() ? QChar() : anc->target[c].at(0);
                QString& v = anc->value[c];
                const QString& n = node->value[c];
                const QString type = anc->TargetTypes.mid(c, 1);
                const QString cur = v.startsWith(kMarker) ? v.mid(kMarker.size()) : v;
                if (sign == QLatin1Char('+') || sign == QLatin1Char('-')) {
                    // The sign of a "-" target is already in the collected value, so both kinds
                    // are added: siblings with 30 and -10 leave 20 for the parent.
                    v = FloatToStrF(GF()->strtofloatz(v) + GF()->strtofloatz(n), ffFixed, 15,
                                    StrToIntDef(anc->decs[c], 0));
                } else if (sign == QLatin1Char('>')) {
                    // The marker is put back when withdrawing, so that the ancestor too is
                    // recomputed and not simply given the withdrawn value.
                    if (CompareValues(n, cur, type) > 0)
                        v = positive ? n : kMarker + n;
                } else if (sign == QLatin1Char('<')) {
                    // Adding looks at the value less its marker, withdrawing at the value itself.
                    if ((positive ? cur : v).isEmpty() || CompareValues(n, cur, type) < 0)
                        v = positive ? n : kMarker + n;
                } else if (sign == QLatin1Char('*')) {
                    if (positive) {
                        v = n;
                    } else if (def->InitOnDel) {
                        v.clear();
                        anc->NoChange = false;
                    } else {
                        // Leaves the column of the master row untouched, as ApplyPending skips "*"
                        // targets when NoChange is set.
                        anc->NoChange = true;
                    }
                }
            }
            continue;
        }
        auto d = std::make_unique<TData>(probe);
        d->SQLString = text;
        // The link target must agree with the new key, since an inserted row takes its key columns
        // from the target values.
        d->value[i] = id;
        d->def = def;
        d->Positive = positive;
        for (int c = 0; c < d->target.size(); ++c)
            if (SameText(d->target[c].mid(1), QStringLiteral("mstatus")))
                d->value[c] = QStringLiteral("g");
        datalist.push_back(std::move(d));
    }
    Treecall = false;
    data = node;
}

// "acc where  accid=7 and yr=2024" with value 3 becomes "acc where  accid=3  and yr=2024", with
// two blanks after the 3.
QString TMDMap::ReplaceKeyValue(const QString& key, const QString& column, const QString& value)
{
    // Every term of a key text follows a blank, so a column whose name ends another's is not
    // taken for it. The blank that ends the old value stays: the ancestor's key is its own text,
    // never that of a direct update of the same row, whose values the tree pass would otherwise
    // carry up a second time.
    const QString term = QLatin1Char(' ') + column + QLatin1Char('=');
    const int at = int(key.indexOf(term));
    if (at < 0)
        return QString();
    const int from = at + int(term.size());
    int to = int(key.indexOf(QLatin1Char(' '), from));
    if (to < 0)
        to = int(key.size());
    return key.left(from) + value + QLatin1Char(' ') + key.mid(to);
}

// Fills Parents from the columns mparent1, mparent2 and so on of the node's tree row. The first
// missing column, blank or "0" ends the list, so 12, 4, 0, 9 yields only 12 and 4. No row leaves
// the list empty.
void TMDMap::LoadParents(const QString& id)
{
    const QString tree = !def->TreeTable.isEmpty() ? def->TreeTable : def->Table;
    QvProviderInternal::CheckQualifiedSqlIdentifier(tree, QStringLiteral("table"));
    const QString key = LowerCase(AfterDot(tree)) + QStringLiteral("id");
    // A node without a link value has no row in the tree table.
    if (Trim(id).isEmpty())
        return;
    TXDS& q = Kept(QTree);
    OpenWith(q, QStringLiteral("select * from ") + tree + QStringLiteral(" where ") + key + QStringLiteral("=:id"),
             {{QStringLiteral("id"), SQLValue(id, QStringLiteral("n"), key)}}, {QStringLiteral("n")});
    if (q.CDS->RecordCount() > 0) {
        q.CDS->First();
        for (int n = 1; n <= 100; ++n) {
            const TField* f = q.CDS->FindField(QStringLiteral("mparent") + IntToStr(n));
            if (!f)
                break;
            const QString v = Trim(f->AsString());
            if (v.isEmpty() || v == QLatin1String("0"))
                break;
            Parents << v;
        }
    }
    q.close();
}

void TMDMap::UpdateMaster()
{
    ApplyPending(false);
}

void TMDMap::UpdateMasterBulk()
{
    ApplyPending(true);
}

// Works in a fixed order: lock the row, read it, then compute from what was read. Reading before
// locking would let another transaction change the amount in between, and its change would be
// overwritten by the sum written here.
void TMDMap::ApplyPending(bool bulk)
{
    TGeneralFunctions* gf = GF();
    const int at = int(data->SQLString.indexOf(QLatin1String(" where ")));
    const QString table = Trim(at < 0 ? data->SQLString : data->SQLString.left(at));
    // The 7 is the length of " where ", so only the condition is measured.
    if (at >= 0 && data->SQLString.size() - at - 7 > kMaxKeyCondition)
        throw EDatabaseError(QStringLiteral("The key of the master row in ") + table + QStringLiteral(" is too long"));
    QvProviderInternal::CheckQualifiedSqlIdentifier(table, QStringLiteral("table"));
    QList<QPair<QString, QString>> params;
    const QString where = KeyCondition(*data, false, &params);
    const QString select = QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" where ") + where;
    // The bulk form takes no lock: its statements run later, in the caller's batch.
    const QString lock = bulk ? QString() : LockStatement(gf->dbase, select, gf->forupdate);
    // The lock text is empty in bulk mode and where the database has no row lock; QUAL may then
    // not exist, which is why done tests it.
    if (!lock.isEmpty())
        OpenWith(Kept(QUAL), lock, params, data->KeyTypes);
    TXDS& qus = Kept(QUS);
    OpenWith(qus, select, params, data->KeyTypes);
    const bool hasRow = qus.CDS->RecordCount() > 0;
    TXDS& qua = Kept(QUA);
    const auto done = [&] {
        qus.close();
        if (QUAL)
            QUAL->close();
    };
    if (hasRow) {
        qus.CDS->First();
        if (bulk)
            qua.Edit(table, KeyCondition(*data, true, nullptr));
        else
            qua.Edit(table, where, params);
    } else if (!data->Append) {
        // A map that does not append ignores a missing master row without raising.
        done();
        return;
    } else {
        qua.Append(table);
        // The empty result still describes its columns. Zeros are submitted before the key and
        // target values, which may name the same columns.
        for (int c = 0; c < qus.CDS->FieldCount(); ++c)
            if (IsNumericFieldType(qus.CDS->Fields(c)->DataType()))
                qua.Submit(qus.CDS->Fields(c)->FieldName(), QStringLiteral("0"), QStringLiteral("n"));
        for (int c = 0; c < data->target.size(); ++c)
            if (data->target[c].startsWith(QLatin1Char('@'))) {
                const QString column = data->target[c].mid(1).left(100);
                CheckName(column, "field");
                const QString type = data->TargetTypes.mid(c, 1);
                // Called only for its check: it raises when the value is no number. The result is
                // not used.
                if (type == QLatin1String("n"))
                    SQLValue(data->value[c], type, column);
                qua.Submit(column, data->value[c], type);
            }
    }
    for (int c = 0; c < data->target.size(); ++c) {
        const QString& t = data->target[c];
        if (t.isEmpty())
            continue;
        const QChar sign = t.at(0);
        const QString column = t.mid(1).left(100);
        CheckName(column, "field");
        const QString type = data->TargetTypes.mid(c, 1);
        if (sign == QLatin1Char('+') || sign == QLatin1Char('-')) {
            // The collected value is a signed difference: a master amount of 500 and a value of
            // -30 write 470. A row being inserted starts from 0.
            const double master = hasRow ? gf->strtofloatz(qus.CDS->FieldByName(column)->AsString()) : 0;
            qua.Submit(column, FloatToStrF(master + gf->strtofloatz(data->value[c]), ffFixed, 15,
                                           StrToIntDef(data->decs[c], 0)),
                       QStringLiteral("n"));
        } else if (sign == QLatin1Char('>') || sign == QLatin1Char('<')) {
            UpdateHighLow(c, sign == QLatin1Char('>'), qus, hasRow);
        } else if (sign == QLatin1Char('*')) {
            if (!data->NoChange)
                qua.Submit(column, data->value[c], type);
        }
    }
    if (bulk) {
        DataQryStr->Add(qua.GenerateInsertQuery(qua.GetTable()));
        qua.ClearEdit();
    } else {
        qua.Post();
    }
    done();
}

// An unmarked value only has to beat the master's. A marked one was withdrawn, and the next best
// value can only come from the detail rows. QUA must already be in edit or append, as the result
// is submitted to it.
void TMDMap::UpdateHighLow(int index, bool highest, TXDS& qus, bool hasRow)
{
    const QString value = data->value[index];
    const QString column = data->target[index].mid(1).left(100);
    const QString type = data->TargetTypes.mid(index, 1);
    const QString master = hasRow ? qus.CDS->FieldByName(column)->AsString() : QString();
    TXDS& qua = *QUA;
    if (value.startsWith(kMarker)) {
        const QString old = value.mid(kMarker.size());
        // If the master holds another value, the withdrawn one was not its extreme and nothing
        // changes: withdrawing 40 leaves a maximum of 70 alone.
        if (old != master)
            return;
        int key = -1;
        for (int c = 0; c < data->target.size(); ++c)
            if (data->target[c].startsWith(QLatin1Char('@'))) {
                key = c;
                break;
            }
        if (key < 0 || data->source[key].isEmpty())
            return;
        TFieldData fd;
        // Row 1 is read just to learn the table of the source field.
        GetFieldData(data->source[index], 1, &fd);
        if (fd.table.isEmpty())
            return;
        QvProviderInternal::CheckQualifiedSqlIdentifier(fd.table, QStringLiteral("table"));
        CheckName(data->source[index], "field");
        CheckName(data->source[key], "field");
        const QString keyType = data->TargetTypes.mid(key, 1);
        QString sql = (highest ? QStringLiteral("select max(") : QStringLiteral("select min(")) + data->source[index]
                      + QStringLiteral(") from ") + fd.table + QStringLiteral(" where ");
        // Cancelled rows are left out where the table has such a column. The query sees the detail
        // rows as they are now, so a withdrawn row counts unless it is already deleted or
        // cancelled.
        if (sdef->qvprovider->FieldFound(QStringLiteral("cancel"), fd.table))
            sql += QStringLiteral(" (cancel is null or cancel <> 'T') and ");
        sql += data->source[key] + QStringLiteral("=:v");
        QString bound = data->value[key];
        if (keyType == QLatin1String("n"))
            bound = SQLValue(bound, keyType, data->source[key]);
        TXDS& q = Kept(QMaxMin);
        OpenWith(q, sql, {{QStringLiteral("v"), bound}}, {keyType});
        // With no detail rows left the aggregate is null and the master column is submitted empty.
        const QString result = q.CDS->RecordCount() > 0 ? (q.CDS->First(), q.CDS->Fields(0)->AsString()) : QString();
        q.close();
        qua.Submit(column, result, QStringLiteral("c"));
        return;
    }
    if (highest) {
        // An equal value is not submitted again.
        if (CompareValues(value, master, type) > 0)
            qua.Submit(column, value, QStringLiteral("c"));
    } else if (master.isEmpty() || CompareValues(value, master, type) < 0) {
        // An empty master must be accepted outright, as it would otherwise compare as lower than a
        // positive number and no minimum would be stored.
        qua.Submit(column, value, QStringLiteral("c"));
    }
}
