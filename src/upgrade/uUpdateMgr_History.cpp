// The history step: the change history of every tracked structure converted from one row per
// changed field to one row per record, whose changes are one tagged text. The old rows wait in a
// temp__ copy until every record is written, so a run cut off anywhere resumes from the copy.

#include "uUpdateMgr.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uDbKind.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"
#include "uStructDef.h"
#include "uXDS.h"

#include <QSet>

#include <memory>

namespace {

// The new layout's columns on a database kind; "" for a kind without a form.
QString HistoryColumns(TDbKind kind)
{
    // The forms differ in types only. The column names must stay the same on every kind, because
    // the insert, the update and the changedvalue test in UpdateHistoryTable use them.
    switch (kind) {
    case TDbKind::Oracle:
        return QStringLiteral(" (recordid number(15),modno number(3),transdeleted varchar2(1),changedvalue Nclob,"
                              "blobno number(3))");
    case TDbKind::MsSql:
        return QStringLiteral(" (recordid numeric(15),modno numeric(3),transdeleted varchar(1),changedvalue "
                              "varchar(MAX),blobno numeric(3))");
    case TDbKind::MySql:
    case TDbKind::MariaDb:
    case TDbKind::Postgre:
        return QStringLiteral(" (recordid numeric(15),modno numeric(3),transdeleted varchar(1),changedvalue text,"
                              "blobno numeric(3))");
    case TDbKind::Access:
    case TDbKind::Unknown:
        break;
    }
    return QString();
}

// A record id as a whole number's text, so it can stand in a row condition; raises otherwise.
QString RecordId(const QString& value)
{
    // The text is read as a double so that a driver's decimal form passes too: "12.0" gives "12",
    // while "12.5" and an empty value raise. Ids of up to 15 digits, the width of the recordid
    // column, are held exactly by a double.
    bool ok = false;
    const double d = value.toDouble(&ok);
    if (!ok || d != double(qint64(d)))
        throw EQvError(QStringLiteral("Invalid record id ") + value);
    return QString::number(qint64(d));
}

} // namespace

void TupdateMgr::UpdateHistoryTable()
{
    const QString key = DbKey();
    const TDbKind kind = DbKindOfStored(key);
    const QString columns = HistoryColumns(kind);
    // Refused before any statement: the history would be dropped with no table to receive it.
    if (columns.isEmpty())
        throw EQvError(QStringLiteral("The history tables cannot be converted on the database type ") + key);
    const bool ms = kind == TDbKind::MsSql;

    // Only the row with blobno 1 is read, so a name that also has rows under other numbers is not
    // taken from those again.
    for (const QStringList& row : ReadRows(QStringLiteral("select name from tstructs where blobno = 1"))) {
        const QString name = Trim(row.value(0));
        std::unique_ptr<TStructDef> sdef;
        QString schema;
        // A run with a sink loads no structure: the track test is skipped, the schema stays empty
        // and sdef stays null. The only later use of sdef is in the branch without a sink.
        if (!StatementSink) {
            sdef = std::make_unique<TStructDef>(qvp, name, QString(), QString());
            if (!sdef->track)
                continue;
            schema = sdef->SchemaName;
        }
        const QString plain = name + QStringLiteral("history");
        // The names are joined into the SQL text and cannot be bound, so they are checked before
        // the first statement that uses them.
        QvProviderInternal::CheckSqlIdentifier(plain, QStringLiteral("history table"));
        if (!schema.isEmpty())
            QvProviderInternal::CheckSqlIdentifier(schema, QStringLiteral("schema"));
        const QString table = schema.isEmpty() ? plain : schema + u'.' + plain;
        const QString temp = QStringLiteral("temp__") + plain;
        // The two flags and the layout tell where an earlier run stopped. An old table alone is a
        // fresh start, an old table with a copy stopped before the drop, a copy alone stopped
        // between drop and create, and a new table with a copy stopped while records were written.
        // A new table alone is finished.
        const bool hasTable = TableFound(table);
        const bool hasTemp = TableFound(temp);
        if (!hasTable && !hasTemp)
            continue;
        bool converted = false;
        // The changedvalue column exists only in the new layout, so its presence marks a table
        // already converted.
        if (hasTable)
            for (const auto& c : ReadColumns(table))
                if (LowerCase(c.first) == QLatin1String("changedvalue"))
                    converted = true;
        if (converted && !hasTemp)
            continue;

        // The count is compared as text, and a query without a row gives an empty string.
        auto count = [this](const QString& t) {
            const QList<QStringList> r = ReadRows(QStringLiteral("select count(*) from ") + t);
            return r.isEmpty() ? QString() : r.first().value(0);
        };
        if (!converted) {
            if (hasTable) {
                // A copy a cut-off run left beside the old table is used when it is complete;
                // one that differs stops the step with both kept.
                if (!hasTemp)
                    ExecStatement(ms ? QStringLiteral("select *  into ") + temp + QStringLiteral(" from ") + table
                                           + u' '
                                     : QStringLiteral("create table ") + temp + QStringLiteral(" as select * from ")
                                           + table);
                if (count(temp) != count(table))
                    throw EQvError(QStringLiteral("The copy ") + temp + QStringLiteral(" does not hold every row of ")
                                   + table);
                // From here until the last record is written the copy is the only full source of
                // the history, which is why the counts are compared first.
                ExecStatement(QStringLiteral("Drop table ") + table);
            }
            ExecStatement(QStringLiteral("create table ") + table + columns);
        }

        // Records a cut-off run wrote already are rewritten in place.
        QSet<QString> written;
        if (StatementSink) {
            StatementSink(QStringLiteral("convert ") + temp + QStringLiteral(" into ") + table);
        } else {
            // After a resumed run this set holds the ids already in the new table, and flush uses
            // it to choose between insert and update. On a fresh start it is empty.
            for (const QStringList& r : ReadRows(QStringLiteral("select recordid from ") + table))
                written.insert(RecordId(r.value(0)));
            std::unique_ptr<TXDS> q(qvp->dbm->GetXDS(nullptr));
            q->SetBuffered(true);
            // Ordering by recordid keeps the rows of a record together, which the loop needs
            // because it flushes whenever the id changes. Within a record, the order by user and
            // then newest date lets consecutive rows share one header.
            q->CDS->SetCommandText(QStringLiteral("select * from ") + temp
                                   + QStringLiteral(" order by recordid,username asc, modifieddate desc"));
            q->open();
            TClientDataSet& cds = *q->CDS;
            TField* fRecord = cds.FieldByName(QStringLiteral("recordid"));
            TField* fUser = cds.FieldByName(QStringLiteral("username"));
            TField* fDate = cds.FieldByName(QStringLiteral("modifieddate"));
            TField* fField = cds.FieldByName(QStringLiteral("fieldname"));
            TField* fRow = cds.FieldByName(QStringLiteral("rowno"));
            TField* fDel = cds.FieldByName(QStringLiteral("delflag"));
            TField* fOld = cds.FieldByName(QStringLiteral("oldvalue"));
            TField* fNew = cds.FieldByName(QStringLiteral("newvalue"));
            TField* fTransDel = cds.FieldByName(QStringLiteral("transdeleted"));
            const QString crlf = QStringLiteral("\r\n");
            QString id, user, date, deleted, text;
            int headers = 0;
            // Writes the record collected so far and does nothing before the first row, when id is
            // still empty. The variables are captured by reference, so it must run before they are
            // reset for the next record.
            auto flush = [&] {
                if (id.isEmpty())
                    return;
                // Both statements number their parameters alike, so one list serves them: modno,
                // transdeleted, recordid. A record with two headers gets modno 3.
                const QList<TStepValue> values = {{QString::number(headers + 1)}, {deleted}, {id}};
                const bool fresh = !written.contains(id);
                if (fresh)
                    ExecBound(QStringLiteral("insert into ") + table
                                  + QStringLiteral(" (modno,transdeleted,recordid,blobno) values (:p1,:p2,:p3,1)"),
                              values);
                else
                    ExecBound(QStringLiteral("update ") + table
                                  + QStringLiteral(" set modno = :p1, transdeleted = :p2 where recordid = :p3"),
                              values);
                // The row must exist before its text is written, so this follows the insert or
                // update.
                qvp->dbm->WriteChunks(QStringLiteral("changedvalue"), table, QStringLiteral("recordid=") + id,
                                      text.toUtf8(), false, fresh);
                written.insert(id);
            };
            for (cds.First(); !cds.Eof(); cds.Next()) {
                const QString rid = RecordId(fRecord->AsString());
                if (rid != id) {
                    flush();
                    id = rid;
                    user.clear();
                    date.clear();
                    deleted.clear();
                    text.clear();
                    headers = 0;
                }
                // Once a row of the record says "t" the mark stays; until then the latest row's
                // value stands.
                if (deleted != QLatin1String("t"))
                    deleted = fTransDel->AsString();
                const QString rowUser = fUser->AsString(), rowDate = fDate->AsString();
                // A new header starts when the user changes, or when the date differs from one
                // already held. Two rows by ann at 10:00 followed by one by bob at 09:00 give two
                // headers, with both of ann's changes under the first.
                if (rowUser != user || (!date.isEmpty() && date != rowDate)) {
                    text += QStringLiteral("<d>") + crlf + rowDate + u',' + rowUser + crlf;
                    user = rowUser;
                    date = rowDate;
                    ++headers;
                }
                const QString field = fField->AsString();
                QString rowNo = fRow->AsString();
                // A field outside a grid gets row 0 whatever the old row held. A field the
                // structure no longer has keeps its stored row number.
                if (const pFld f = sdef->GetField(field); f && !f->AsGrid)
                    rowNo = QStringLiteral("0");
                text += QStringLiteral("<f>") + crlf + field + u',' + rowNo + u',' + fDel->AsString() + crlf
                        + QStringLiteral("<o>") + crlf + fOld->AsString() + crlf + QStringLiteral("<n>") + crlf
                        + fNew->AsString() + crlf;
            }
            // The loop flushes only on a change of id, so the last record is written here.
            flush();
            q->close();
        }
        // Reached only when every record was written without an exception. Dropping the copy is
        // what marks the structure as finished for a later run.
        ExecStatement(QStringLiteral("Drop table ") + temp);
    }
}
