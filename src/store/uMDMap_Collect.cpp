// Collecting master updates: the rows of each map's source frame become pending updates, one per
// master row key, merged across rows and maps. Nothing is written here.
#include "uMDMap.h"
#include "uStoreDataPrivate.h"

#include "DateTime.h"
#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"

using namespace storedata;

namespace {

// Reads detail rows through the callbacks and turns them into entries of datalist. A submit call
// picks the maps of a transaction, and CollectDef takes their rows one by one; DeleteRow does the
// same for a single row. BuildKeys gives the row's master key, QueueUpdate finds or makes the
// entry for it, and the row's values are then added or withdrawn. The steps share def, positive
// and the flags that tell whether old values count, so these must be set before the row is queued.
// With positive false the old values of the row are used, not the current ones.
const QString kMarker = QStringLiteral("~@*");

QString Unmarked(const QString& v)
{
    return v.startsWith(kMarker) ? v.mid(kMarker.size()) : v;
}

} // namespace

QString TMDMap::Amount(double v, const QString& decs) const
{
    // decs is the number of decimals as text; text that is no whole number counts as 0.
    return FloatToStrF(v, ffFixed, 15, StrToIntDef(decs, 0));
}

QString TMDMap::SQLValue(const QString& value, const QString& type, const QString& field) const
{
    if (type == QLatin1String("n")) {
        double d = 0;
        // The value stands in SQL text unquoted: only a number may stand there.
        const QString text = Trim(value);
        // It goes to the server in the server's form: "." the decimal mark, whatever the display's.
        const QChar shown = FormatSettings().DecimalSeparator;
        // With a decimal comma shown, "12,5" is returned as "12.5". The digits are kept as typed
        // and not formatted again, so nothing is rounded.
        if (TryStrToFloat(text, d))
            return shown == u'.' ? text : QString(text).replace(shown, u'.');
        // Second chance for a value already in the server's form, such as "12.5" while the display
        // uses a comma.
        if (!TryStrToFloat(text, d, TFormatSettings::Invariant()))
            throw EDatabaseError(QStringLiteral("The value \"") + value + QStringLiteral("\" of ")
                                 + (field.isEmpty() ? QStringLiteral("a key field") : field)
                                 + QStringLiteral(" is not a number"));
        return text;
    }
    if (type == QLatin1String("d")) {
        TGeneralFunctions* gf = GF();
        // An empty date is replaced by the dummy date, so a key with an empty date still yields a
        // valid term.
        const TDateTime dt = StrToDateTime(value.isEmpty() ? gf->DummyDate : value);
        return gf->FindAndReplace(gf->DbDateString, QStringLiteral(":value"), gf->ConvertToDBDateTime(gf->dbase, dt));
    }
    QString s = value;
    // Doubling the quotes keeps the value inside its literal: O'Neil becomes 'O''Neil'.
    s.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

// Callers use only the sign of the result. Dates differ in days, with an empty one taken as the
// dummy date; text is compared by case, so "B" comes before "a".
double TMDMap::CompareValues(const QString& a, const QString& b, const QString& type) const
{
    if (type == QLatin1String("n"))
        return GF()->strtofloatz(a) - GF()->strtofloatz(b);
    if (type == QLatin1String("d")) {
        const QString dummy = GF()->DummyDate;
        return StrToDateTime(a.isEmpty() ? dummy : a) - StrToDateTime(b.isEmpty() ? dummy : b);
    }
    const int c = QString::compare(a, b, Qt::CaseSensitive);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Decides whether a map takes part in this call. On approval only flagged maps whose flag fits
// WorkFlow do. On a plain submit unflagged maps do too, and flagged ones either when there is no
// workflow or when WorkFlow fits.
bool TMDMap::Taken(const TDef& d, bool onApprove)
{
    const bool flagged = d.PostOnApprove || d.PostOnReject;
    const bool matches = (d.PostOnApprove && d.PostOnReject)
                             ? (WorkFlow == QLatin1String("approve") || WorkFlow == QLatin1String("reject"))
                         : d.PostOnApprove ? WorkFlow == QLatin1String("approve")
                                           : WorkFlow == QLatin1String("reject");
    if (onApprove) {
        if (!flagged || !matches)
            return false;
        // Old values may be ignored from here on: a flagged map was passed over by earlier submits
        // that did not fit, so the master may not contain them yet.
        InitOld = SetInitOld;
        return true;
    }
    if (!flagged)
        return true;
    if (!HasWorkFlow)
        return true;
    if (!matches)
        return false;
    InitOld = SetInitOld;
    return true;
}

void TMDMap::Submit(const QString& Transid, bool Delete)
{
    const QString t = LowerCase(Transid);
    for (const auto& d : defs) {
        // The definition's Transid is compared as stored, so it has to be in lower case to match.
        if (d->Transid != t)
            continue;
        // Reset for each map, because Taken only sets it in some of its branches and the value of
        // the previous map would carry over.
        InitOld = false;
        if (!Taken(*d, false))
            continue;
        def = d.get();
        CollectDef(Delete);
    }
}

void TMDMap::SubmitOnApprove(const QString& transid, bool Delete)
{
    const QString t = LowerCase(transid);
    for (const auto& d : defs) {
        if (d->Transid != t)
            continue;
        InitOld = false;
        if (!Taken(*d, true))
            continue;
        def = d.get();
        CollectDef(Delete);
    }
}

// A row whose key changed is queued twice: its new master gets the full current value, its old one
// loses the old value. Moving a row from master 7 to 9 while its amount goes from 100 to 120
// queues 120 for 9 and -100 for 7.
void TMDMap::CollectDef(bool Delete)
{
    if (!GetRowCount || !GetFieldData)
        throw EQvError(QStringLiteral("The master-detail maps have no value callbacks"));
    const int rows = GetRowCount(def->SourceFrame);
    for (int row = 1; row <= rows; ++row) {
        positive = !Delete;
        TKey newKey, oldKey;
        BuildKeys(row, newKey, oldKey);
        if (newKey.text.isEmpty() && oldKey.text.isEmpty())
            continue;
        // Must be set before QueueUpdate, where it makes AddRowValues disregard the old value.
        LinkChanged = !oldKey.text.isEmpty();
        QueueUpdate(newKey, row);
        positive = !Delete;
        if (!oldKey.text.isEmpty()) {
            // QueueUpdate may have turned positive off itself, so it is set explicitly before each
            // use.
            positive = false;
            QueueUpdate(oldKey, row);
        }
    }
}

void TMDMap::DeleteRow(const QString& transid, int FrameNo, int RowNo)
{
    const QString t = LowerCase(transid);
    for (const auto& d : defs) {
        if (d->Transid != t || d->SourceFrame != FrameNo)
            continue;
        def = d.get();
        // Makes BuildKeys read the old values, so the key named new is that of the saved row and
        // oldKey stays empty. LinkChanged is not read while withdrawing.
        positive = false;
        TKey newKey, oldKey;
        BuildKeys(RowNo, newKey, oldKey);
        if (!newKey.text.isEmpty())
            QueueUpdate(newKey, RowNo);
    }
}

// When withdrawing, the old value is returned as cur and old stays empty, so BuildKeys needs no
// case of its own for it.
void TMDMap::GetKeyValue(const QString& field, const QString& type, int row, QString& cur, QString& old)
{
    TFieldData fd;
    GetFieldData(field, row, &fd);
    // A numeric key fed from a text field uses the field's id and not its text. An id of 0 means
    // nothing is chosen and becomes empty.
    if (fd.datatype == QLatin1String("c") && type == QLatin1String("n")) {
        const auto idText = [](double id) { return id == 0 ? QString() : FloatToStr(id); };
        if (positive) {
            cur = idText(fd.id);
            old = idText(fd.oldid);
        } else {
            cur = idText(fd.oldid);
            old.clear();
        }
        return;
    }
    if (positive) {
        cur = fd.Value;
        old = fd.OldValue;
    } else {
        cur = fd.OldValue;
        old.clear();
    }
}

// Builds the current key and, only if some key value changed, the previous one. In the previous
// key the unchanged columns keep their current value: with accid 7 to 9 and yr 2024, the keys are
// "accid=9 and yr=2024" and "accid=7 and yr=2024".
void TMDMap::BuildKeys(int row, TKey& newKey, TKey& oldKey)
{
    QString nk = QStringLiteral(" "), ok = QStringLiteral(" ");
    bool changed = false;
    const auto add = [](QString& key, TKey& k, const QString& column, const QString& sql, const QString& raw,
                        const QString& type) {
        const QString term = column + QLatin1Char('=') + sql;
        // The same term can come from two targets and is taken once. The blanks on both sides keep
        // "id=1" from being found within "id=12" or "accid=1".
        if (key.contains(QLatin1Char(' ') + term + QLatin1Char(' ')))
            return;
        key += term + QStringLiteral(" and ");
        k.columns << column;
        k.values << raw;
        k.types << type;
    };
    for (int i = 0; i < def->target.size(); ++i) {
        if (!def->target[i].startsWith(QLatin1Char('@')))
            continue;
        const QString column = LowerCase(def->target[i].mid(1)).left(100);
        const QString type = def->TargetTypes.mid(i, 1);
        QString cur, old;
        GetKeyValue(def->source[i], type, row, cur, old);
        if (type == QLatin1String("n")) {
            if (Trim(cur) == QLatin1String("0"))
                cur.clear();
            if (Trim(old) == QLatin1String("0"))
                old.clear();
        }
        // A column empty in both states adds no term; the key then rests on the remaining columns.
        if (cur.isEmpty() && old.isEmpty())
            continue;
        CheckName(column, "field");
        const QString curSql = cur.isEmpty() ? QString() : SQLValue(cur, type, def->source[i]);
        const QString oldSql = old.isEmpty() ? QString() : SQLValue(old, type, def->source[i]);
        if (!curSql.isEmpty())
            add(nk, newKey, column, curSql, cur, type);
        // Compared in SQL form, so "5" and " 5" count as the same number. An empty old value, as
        // in a new row, is no change either.
        if (oldSql.isEmpty() || oldSql == curSql) {
            if (!curSql.isEmpty())
                add(ok, oldKey, column, curSql, cur, type);
        } else {
            changed = true;
            add(ok, oldKey, column, oldSql, old, type);
        }
    }
    const QString table = LowerCase(def->CompanyName + Trim(def->Table));
    // Cuts the trailing " and ", which is 5 characters. A blank stays before the first term, so
    // that each term follows a blank, as ReplaceKeyValue expects.
    newKey.text = nk == QLatin1String(" ") ? QString() : table + QStringLiteral(" where ") + nk.left(nk.size() - 5);
    if (changed && ok != QLatin1String(" ")) {
        oldKey.text = table + QStringLiteral(" where ") + ok.left(ok.size() - 5);
    } else {
        // Clears the lists as well as the text; CollectDef takes an empty text to mean that the
        // link did not change.
        oldKey = TKey();
    }
}

// The control field switches a row on and off, with "f" for off. Going from "t" to "f" turns the
// posting into a withdrawal, going from "f" to "t" posts the full value, and a row that was off
// before has nothing to withdraw.
void TMDMap::QueueUpdate(const TKey& key, int row)
{
    ControlChanged = false;
    if (!def->ControlField.isEmpty()) {
        TFieldData fd;
        GetFieldData(def->ControlField, row, &fd);
        const QString curValue = LowerCase(fd.Value), oldValue = LowerCase(fd.OldValue);
        if (!positive) {
            if (oldValue == QLatin1String("f"))
                return;
        } else {
            if (curValue == QLatin1String("f")) {
                // With a changed link the old master is handled by CollectDef's second call;
                // withdrawing here would take the amount from the new master, which did not have
                // it.
                if (LinkChanged || oldValue == QLatin1String("f") || oldValue.isEmpty())
                    return;
                positive = false;
            }
            ControlChanged = curValue != oldValue;
        }
    }
    data = nullptr;
    // The key text alone decides, so maps with the same table and key share one entry. It keeps
    // the def, Append and Positive of whichever came first.
    for (const auto& d : datalist)
        if (d->SQLString == key.text) {
            data = d.get();
            break;
        }
    if (!data) {
        auto d = std::make_unique<TData>();
        d->SQLString = key.text;
        d->table = def->Table;
        d->TargetTypes = def->TargetTypes;
        d->Append = def->Append;
        d->target = def->target;
        d->source = def->source;
        d->decs = def->decs;
        // One empty value per target, since target, source, value, decs and the type letters are
        // read by the same index.
        for (int i = 0; i < def->target.size(); ++i)
            d->value << QString();
        d->Positive = positive;
        d->def = def;
        d->KeyColumns = key.columns;
        d->KeyValues = key.values;
        d->KeyTypes = key.types;
        data = d.get();
        datalist.push_back(std::move(d));
    }
    if (positive)
        AddRowValues(row);
    else
        RemoveRowValues(row);
}

// Finds the position of the map's target i in the shared entry. A target brought in by another map
// is appended to all parallel lists at once; leaving one out would shift the values that follow.
int TMDMap::FindTarget(int i)
{
    for (int c = 0; c < data->target.size(); ++c)
        if (data->source[c] == def->source[i] && data->target[c] == def->target[i])
            return c;
    data->source << def->source[i];
    data->target << def->target[i];
    data->decs << def->decs[i];
    data->value << QString();
    data->TargetTypes += def->TargetTypes.mid(i, 1);
    return int(data->target.size()) - 1;
}

void TMDMap::AddRowValues(int row)
{
    TGeneralFunctions* gf = GF();
    for (int i = 0; i < def->target.size(); ++i) {
        const int c = FindTarget(i);
        TFieldData fd;
        GetFieldData(data->source[c], row, &fd);
        const QString V = fd.Value;
        // An empty old value makes the full amount count. Otherwise just the difference does: 100
        // changed to 120 adds 20.
        const QString O = (ControlChanged || LinkChanged || InitOld) ? QString() : fd.OldValue;
        const QString type = data->TargetTypes.mid(c, 1);
        QString& v = data->value[c];
        const QChar sign = data->target[c].isEmpty() ? QChar() : data->target[c].at(0);
        if (sign == QLatin1Char('@')) {
            v = type == QLatin1String("n") && fd.datatype == QLatin1String("c") ? FloatToStr(fd.id) : V;
        } else if (sign == QLatin1Char('+')) {
            v = Amount(gf->strtofloatz(v) + gf->strtofloatz(V) - gf->strtofloatz(O), data->decs[c]);
        } else if (sign == QLatin1Char('-')) {
            // Mirrors "+": a new row with 30 collects -30, which is later added to the master.
            v = Amount(gf->strtofloatz(v) - gf->strtofloatz(V) + gf->strtofloatz(O), data->decs[c]);
        } else if (sign == QLatin1Char('>')) {
            // A higher new value replaces a withdrawn one together with its marker: "~@*50" and 70
            // leave "70". With 40 the marker stays and the maximum is recomputed.
            if (CompareValues(V, Unmarked(v), type) > 0)
                v = V;
        } else if (sign == QLatin1Char('<')) {
            const QString cur = Unmarked(v);
            // The first value is taken as it is, as there is no lower one to compare it with.
            if (cur.isEmpty() || CompareValues(V, cur, type) < 0)
                v = V;
        } else if (sign == QLatin1Char('*')) {
            v = V;
        }
    }
}

// Takes back what the row contributed when it was last saved, so amounts come from OldValue only.
void TMDMap::RemoveRowValues(int row)
{
    TGeneralFunctions* gf = GF();
    for (int i = 0; i < def->target.size(); ++i) {
        const int c = FindTarget(i);
        TFieldData fd;
        GetFieldData(data->source[c], row, &fd);
        const QString O = fd.OldValue;
        const QString type = data->TargetTypes.mid(c, 1);
        QString& v = data->value[c];
        const QChar sign = data->target[c].isEmpty() ? QChar() : data->target[c].at(0);
        if (sign == QLatin1Char('@')) {
            v = type == QLatin1String("n") && fd.datatype == QLatin1String("c") ? FloatToStr(fd.oldid) : O;
        } else if (sign == QLatin1Char('+')) {
            v = Amount(gf->strtofloatz(v) - gf->strtofloatz(O), data->decs[c]);
        } else if (sign == QLatin1Char('-')) {
            v = Amount(gf->strtofloatz(v) + gf->strtofloatz(O), data->decs[c]);
        } else if (sign == QLatin1Char('>')) {
            if (CompareValues(O, Unmarked(v), type) > 0)
                v = kMarker + O;
        } else if (sign == QLatin1Char('<')) {
            if (v.isEmpty() || CompareValues(O, Unmarked(v), type) < 0)
                v = kMarker + O;
        } else if (sign == QLatin1Char('*')) {
            // With InitOnDel the master column is emptied; without it the column keeps its
            // content.
            if (def->InitOnDel) {
                v.clear();
                data->NoChange = false;
            } else {
                data->NoChange = true;
            }
        }
    }
}

void TMDMap::ClearDataList()
{
    datalist.clear();
    // Both point into the list just cleared and would dangle; def points into defs and stays
    // valid.
    data = sdata = nullptr;
}

void TMDMap::ShowDataList(int i)
{
    if (i < 0 || i >= int(datalist.size()))
        return;
    const TData& d = *datalist[size_t(i)];
    Trace(QStringLiteral(">>Posting MD Maps : "));
    Trace(QStringLiteral("Select * from ") + d.table + QStringLiteral(" where ") + d.SQLString);
    for (int k = 0; k < d.target.size(); ++k)
        Trace(d.target[k] + QLatin1Char('=') + d.value[k]);
}
