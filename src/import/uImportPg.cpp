// COPY FROM STDIN through libpq on the session's connection.
#include "uImportPg.h"

#include "Errors.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDbDrivers.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QHash>
#include <QVariant>

#include <libpq-fe.h>

namespace ImportInternal {

namespace {

PGconn* NativeConnection(TDBManager& db)
{
    if (!db.Connection || !db.Connection->dbx || !db.Connection->dbx->Connected())
        throw EDatabaseError(QStringLiteral("The session's connection is not open"));
    const QVariant handle = db.Connection->dbx->Database().driver()->handle();
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        throw EDatabaseError(QStringLiteral("The PostgreSQL connection gives no native handle"));
    return *static_cast<PGconn* const*>(handle.constData());
}

QString PgError(PGconn* conn, PGresult* r)
{
    const char* m = r ? PQresultErrorMessage(r) : nullptr;
    QString text = QString::fromUtf8(m && *m ? m : PQerrorMessage(conn)).trimmed();
    return text.isEmpty() ? QStringLiteral("The data could not be loaded") : text;
}

} // namespace

void PgCopyIn(TDBManager& dbm, const QString& statement, const std::function<bool(QByteArray& chunk)>& next)
{
    PGconn* conn = NativeConnection(dbm);
    PGresult* r = PQexec(conn, statement.toUtf8().constData());
    if (PQresultStatus(r) != PGRES_COPY_IN) {
        const QString m = PgError(conn, r);
        PQclear(r);
        throw EDatabaseError(m);
    }
    PQclear(r);
    bool sent = true;
    QString failure;
    try {
        QByteArray chunk;
        while (sent && next(chunk)) {
            if (!chunk.isEmpty())
                sent = PQputCopyData(conn, chunk.constData(), int(chunk.size())) == 1;
            chunk.clear();
        }
    } catch (const std::exception& e) {
        // The copy must still be ended, or the connection stays in its copy state.
        failure = ErrorMessage(e);
        sent = false;
    }
    const QByteArray why = failure.isEmpty() ? QByteArray("the data could not be sent") : failure.toUtf8();
    const bool ended = PQputCopyEnd(conn, sent ? nullptr : why.constData()) == 1;
    QString serverFailure;
    while ((r = PQgetResult(conn)) != nullptr) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK && serverFailure.isEmpty())
            serverFailure = PgError(conn, r);
        PQclear(r);
    }
    if (!failure.isEmpty())
        throw EDatabaseError(failure);
    if (!serverFailure.isEmpty())
        throw EDatabaseError(serverFailure);
    if (!sent || !ended)
        throw EDatabaseError(PgError(conn, nullptr));
}

QByteArray CsvField(const QByteArray& utf8, char delimiter)
{
    bool quote = false;
    for (char c : utf8)
        if (c == delimiter || c == '"' || c == '\n' || c == '\r' || c == '\\') {
            quote = true;
            break;
        }
    if (!quote)
        return utf8;
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (char c : utf8) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

TCsvWorkerColumn::TCsvWorkerColumn(char delimiter, int columns, int groupColumn, int workers, int firstLine)
    : Delimiter(delimiter), Columns(columns), GroupColumn(groupColumn), Workers(qMax(1, workers)), Line(firstLine)
{
}

qsizetype TCsvWorkerColumn::ScanRecord(qsizetype from, bool atEnd, QByteArray& group, int& fields,
                                       int& terminator) const
{
    const char* d = Pending.constData();
    const qsizetype n = Pending.size();
    bool quoted = false;
    int field = 0;
    group.clear();
    for (qsizetype i = from; i < n; ++i) {
        const char c = d[i];
        if (c == '"') {
            if (quoted && i + 1 < n && d[i + 1] == '"') {
                if (field == GroupColumn)
                    group += '"';
                ++i;
                continue;
            }
            if (quoted && i + 1 >= n && !atEnd)
                return -1; // a doubled quote may be cut by the chunk
            quoted = !quoted;
            continue;
        }
        if (quoted) {
            if (field == GroupColumn)
                group += c;
            continue;
        }
        if (c == Delimiter) {
            ++field;
            continue;
        }
        if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 >= n && !atEnd)
                return -1; // CR LF may be cut by the chunk
            terminator = c == '\r' && i + 1 < n && d[i + 1] == '\n' ? 2 : 1;
            fields = field + 1;
            return i;
        }
        if (field == GroupColumn)
            group += c;
    }
    if (!atEnd || from >= n)
        return -1;
    terminator = 0;
    fields = field + 1;
    return n;
}

void TCsvWorkerColumn::Feed(const QByteArray& chunk, bool atEnd, QByteArray& out)
{
    if (Ended)
        return;
    Pending += chunk;
    qsizetype from = 0;
    QByteArray group;
    while (from < Pending.size()) {
        int fields = 0, terminator = 0;
        const qsizetype end = ScanRecord(from, atEnd, group, fields, terminator);
        if (end < 0)
            break;
        ++Line;
        const QByteArrayView record(Pending.constData() + from, end - from);
        if (record == "\\.") {
            // The end-of-data line: the server reads nothing after it.
            out += record;
            out += '\n';
            Ended = true;
            break;
        }
        if (fields != Columns)
            throw EQvError(QStringLiteral("Line %1 of the file has %2 fields where %3 are mapped")
                               .arg(Line)
                               .arg(fields)
                               .arg(Columns));
        const auto it = WorkerOf.try_emplace(qHash(QByteArrayView(group)), int(WorkerOf.size() % Workers)).first;
        out += record;
        out += Delimiter;
        out += QByteArray::number(it->second);
        out += '\n';
        from = end + terminator;
    }
    Pending.remove(0, from);
}

} // namespace ImportInternal
