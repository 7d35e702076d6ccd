// Copy and post to table: rows found by key columns and inserted or updated from the evaluator's
// variables or from a post node. Table and key-column names are checked identifiers; every value
// and every key condition is bound.
#include "uDoCoreAction.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"
#include "uXDS.h"

namespace {

// The trimmed items of a comma list up to its first empty one.
QStringList Items(const QString& list)
{
    QStringList out;
    for (const QString& item : list.split(u',')) {
        const QString t = Trim(item);
        // An empty item ends the list instead of being skipped: "A, B,,C" gives A and B, and an
        // empty string gives no items.
        if (t.isEmpty())
            break;
        out.append(t);
    }
    return out;
}

// Takes back the condition InitCopyToTable wrote into the select, so that the update in
// CopyToTable addresses the same rows the select found.
QString ConditionOf(const QString& statement)
{
    // The search is case-sensitive and 7 is the length of " WHERE ": "SELECT * FROM ORDERS WHERE
    // CODE = :v1" gives "CODE = :v1". A statement without it gives an empty string.
    const qsizetype at = statement.indexOf(QStringLiteral(" WHERE "));
    return at < 0 ? QString() : statement.mid(at + 7);
}

} // namespace

// Finds the dataset by its exact name or makes it on first use. CopyTables owns it through a
// unique_ptr, so the returned pointer stays good when the container grows; callers must not delete
// it.
TXDS* TDoCoreAction::GetCopyTable(const QString& S)
{
    for (const auto& q : CopyTables)
        if (q->Name() == S)
            return q.get();
    auto q = std::make_unique<TXDS>(S, qvp->dbm->Connection, qvp->dbm->gf);
    q->SetBuffered(true);
    q->SetCDSName(QStringLiteral("nolds_DoCoreAction_CopyTable_") + S);
    CopyTables.push_back(std::move(q));
    return CopyTables.back().get();
}

// Writes the select that CopyToTable later opens, so it has to run first. The key columns come
// from the variable named after the table: with ORDERS_ID holding "code,line", ORDERS gets "WHERE
// CODE = :v1 AND LINE = :v2".
void TDoCoreAction::InitCopyToTable(const QString& CTableNames)
{
    for (const QString& t : Items(CTableNames)) {
        QvProviderInternal::CheckSqlIdentifier(t, QStringLiteral("table"));
        const QString keys = CoreParser->GetVarValue(t + QStringLiteral("_ID"));
        CopyTable = GetCopyTable(t);
        if (!CopyTable->CDS->CommandText().isEmpty())
            return;
        QString where;
        const QStringList keyList = Items(keys);
        for (int j = 0; j < keyList.size(); ++j) {
            // A column name cannot be bound as a parameter, so it is checked before it becomes
            // statement text.
            QvProviderInternal::CheckSqlIdentifier(keyList[j], QStringLiteral("key column"));
            if (j > 0)
                where += QStringLiteral(" AND ");
            where += UpperCase(keyList[j]) + QStringLiteral(" = :v") + QString::number(j + 1);
        }
        // Without keys the select still supplies the table's columns, and as long as no row has
        // the ID 0, CopyToTable takes its append path.
        if (keyList.isEmpty())
            where = t + QStringLiteral("ID = 0");
        // CopyToTable picks the keys by the table's position in its own list, so both methods need
        // the same tables in the same order.
        CopyRecordIds.append(keys);
        CopyTable->CDS->SetCommandText(QStringLiteral("SELECT * FROM ") + UpperCase(t) + QStringLiteral(" WHERE ") + where);
    }
}

void TDoCoreAction::CopyToTable(const QString& CTableNames)
{
    TDBManager& dbm = *qvp->dbm;
    const QStringList tables = Items(CTableNames);
    for (int i = 0; i < tables.size(); ++i) {
        const QString& t = tables[i];
        QvProviderInternal::CheckSqlIdentifier(t, QStringLiteral("table"));
        const QStringList keys = Items(CopyRecordIds.value(i));
        CopyTable = GetCopyTable(t);
        // Made on first use, then reused for the following tables and calls.
        if (!CopyPost)
            CopyPost.reset(dbm.GetXDS(nullptr));
        TXDS& q = *CopyTable;
        q.close();
        TWhereParams values;
        for (int j = 0; j < keys.size(); ++j) {
            QvProviderInternal::CheckSqlIdentifier(keys[j], QStringLiteral("key column"));
            const QString value = CoreParser->GetVarValue(keys[j]);
            // Parameters are assigned by position from 0 but named from 1: j = 0 fills :v1. The
            // same pair goes into values, because the update binds its condition separately from
            // the select.
            q.AssignParam(j, value, QStringLiteral("c"));
            values.append({QStringLiteral("v") + QString::number(j + 1), value});
        }
        q.open();
        if (q.CDS->RecordCount() == 0) {
            // NoAppend holds one character per table: "FT" lets the first table insert and skips
            // the second when no row is found. A string too short for the table allows the insert.
            if (NoAppend.size() > i && NoAppend.at(i) == u'T') {
                q.close();
                continue;
            }
            CopyPost->Append(t);
            CopyPost->Submit(t + QStringLiteral("id"), QvProviderInternal::RecordIdText(dbm.Gen_id(dbm.Connection)),
                             QStringLiteral("n"));
        } else {
            CopyPost->Edit(t, ConditionOf(q.CDS->CommandText()), values);
        }
        const TClientDataSet& cds = *q.CDS;
        // The columns come from the open dataset, even when it has no rows, so q is closed only
        // after the post.
        for (int c = 0; c < cds.FieldCount(); ++c) {
            const QString column = LowerCase(cds.Fields(c)->FieldName());
            const int v = CoreParser->VarIndex(column);
            // A column without a variable of its name is not submitted, so an update does not
            // blank it.
            if (v < 0)
                continue;
            const QChar type = CoreParser->VarTypeStr().at(v);
            const QString value = CoreParser->Values().at(v);
            if (type == u'n')
                CopyPost->Submit(column, gf().RemoveCommas(value), QStringLiteral("c"));
            else
                CopyPost->Submit(column, value, type == u'd' ? QStringLiteral("d") : QStringLiteral("c"));
        }
        CopyPost->Post();
        q.close();
    }
}

// The select built here only tells whether a row exists and which columns the table has; the
// separate writer does the insert or update.
void TDoCoreAction::PostToTable(const TXMLNode& n)
{
    Error_msg.clear();
    const QString table = n.Attributes(QStringLiteral("table"));
    const QString primary = n.Attributes(QStringLiteral("primary"));
    const QString noappend = n.Attributes(QStringLiteral("noappend"));
    if (table.isEmpty())
        return;
    QvProviderInternal::CheckSqlIdentifier(table, QStringLiteral("table"));
    TDBManager& dbm = *qvp->dbm;
    TXDS q(QStringLiteral("posttotable"), dbm.Connection, dbm.gf);
    q.SetBuffered(true);
    q.SetCDSName(QStringLiteral("nolds_DoCoreAction_PostToTable"));
    std::unique_ptr<TXDS> writer(dbm.GetXDS(nullptr));
    // A value of the node: its text, or the variable a leading ":" names (type: the variable's).
    const auto valueOf = [this](const QString& text, QString& type) {
        type = QStringLiteral("c");
        // ":custno" stands for the variable custno, while "custno" is taken literally with type
        // "c".
        if (!text.startsWith(u':'))
            return text;
        const QString v = CoreParser->GetVarValue(text.mid(1));
        if (!CoreParser->LastVarType.isEmpty())
            type = CoreParser->LastVarType;
        return v;
    };
    QString where, update;
    TWhereParams values;
    const QStringList keys = primary.split(u',');
    if (!Trim(primary).isEmpty()) {
        for (const QString& key : keys) {
            const QString K = Trim(key);
            QvProviderInternal::CheckSqlIdentifier(K, QStringLiteral("key column"));
            // Each parameter bears its column's name: "code, line" gives "code = :code AND line =
            // :line".
            if (!where.isEmpty())
                where += QStringLiteral(" AND ");
            where += K + QStringLiteral(" = :") + K;
        }
        q.CDS->SetCommandText(QStringLiteral("SELECT * FROM ") + UpperCase(table) + QStringLiteral(" WHERE ") + where);
        int k = 0;
        // This second pass must keep the order of the first, since k assigns the parameters by
        // position.
        for (const QString& key : keys) {
            const QString K = Trim(key);
            const TXMLNode c = n.ChildNodes().FindNode(K);
            QString type;
            // A key without a child node is bound as empty text.
            QString value = valueOf(c ? c.Text() : QString(), type);
            if (LowerCase(type) == QLatin1String("d")) {
                TDateTime d;
                // An unreadable date is logged and replaced by DummyDate, so the post goes on;
                // select and update both get the replacement.
                if (!TryStrToDateTime(value, d)) {
                    Log(QStringLiteral("PostToTable"),
                        QStringLiteral("'%1' is not a valid date and time").arg(value));
                    value = gf().DummyDate;
                }
            }
            q.AssignParam(k++, value, type);
            values.append({K, value});
        }
        update = where;
    } else {
        where = table + QStringLiteral("ID = 0");
        update = table + QStringLiteral("id = 0");
        q.CDS->SetCommandText(QStringLiteral("SELECT * FROM ") + UpperCase(table) + QStringLiteral(" WHERE ") + where);
    }
    q.open();
    const TClientDataSet& cds = *q.CDS;
    // Only the exact text "True" prevents an insert. The edit branch then runs with a condition
    // that matched no row when the select was opened.
    if (cds.RecordCount() == 0 && noappend != QLatin1String("True")) {
        writer->Append(table);
        // The new id is submitted only if the table has such a column, for example ordersid for
        // orders.
        if (cds.FindField(table + QStringLiteral("id")))
            writer->Submit(table + QStringLiteral("id"), QvProviderInternal::RecordIdText(dbm.Gen_id(dbm.Connection)),
                           QStringLiteral("n"));
    } else {
        writer->Edit(table, update, values);
    }
    // Going through the table's columns rather than the node's children means that a child naming
    // no column is ignored.
    for (int c = 0; c < cds.FieldCount(); ++c) {
        const QString column = LowerCase(cds.Fields(c)->FieldName());
        const TXMLNode e = n.ChildNodes().FindNode(column);
        if (!e)
            continue;
        const QString text = e.Text();
        if (!text.startsWith(u':')) {
            writer->Submit(column, text, QStringLiteral("c"));
            continue;
        }
        const int v = CoreParser->VarIndex(text.mid(1));
        // An unknown variable leaves its column out of the write.
        if (v < 0)
            continue;
        const QChar type = CoreParser->VarTypeStr().at(v);
        const QString value = CoreParser->Values().at(v);
        if (type == u'n') // the display's text of the variable, written in the server's form
            writer->Submit(column, gf().ServerNumberText(value), QStringLiteral("c"));
        else
            writer->Submit(column, value, type == u'd' ? QStringLiteral("d") : QStringLiteral("c"));
    }
    writer->Post();
    q.close();
}
