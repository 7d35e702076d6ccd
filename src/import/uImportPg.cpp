// COPY FROM STDIN through libpq on the session's connection.
#include "uImportPg.h"

#include "Errors.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDbDrivers.h"

#include <QSqlDatabase>
#include <QSqlDriver>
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

} // namespace ImportInternal
