#include "uPgCopyRow.h"

#include "Errors.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDbDrivers.h"
#include "uPgNative.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>

#include <libpq-fe.h>

namespace {

QString Words(const char* text)
{
    return QString::fromUtf8(text).trimmed();
}

} // namespace

bool TPgCopyRow::Available(TDBManager& db)
{
    return PgNativeConnection(db) != nullptr;
}

TPgCopyRow::TPgCopyRow(TDBManager& db, const QString& table, const QStringList& columns)
    : FConn(PgNativeConnection(db))
{
    if (!FConn)
        throw EQvError(QStringLiteral("The session has no PostgreSQL connection of its own to copy into"));
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    QStringList names = columns;
    names << table;
    for (const QString& name : std::as_const(names))
        if (!plain.match(name).hasMatch())
            throw EQvError(QStringLiteral("Not a plain name for a copy: ") + name);
    const QByteArray sql = (QStringLiteral("copy ") + table + QStringLiteral(" (") + columns.join(u',')
                            + QStringLiteral(") from stdin with (format binary)"))
                               .toUtf8();
    PGresult* r = PQexec(FConn, sql.constData());
    const bool started = PQresultStatus(r) == PGRES_COPY_IN;
    const QString refusal = started ? QString() : Words(PQresultErrorMessage(r));
    PQclear(r);
    if (!started)
        throw EQvError(refusal.isEmpty() ? Words(PQerrorMessage(FConn)) : refusal);
    FOpen = true;
    static const char header[] = "PGCOPY\n\377\r\n\0";
    Send(header, 11);
    Int32(0); // flags
    Int32(0); // header extension
    Int16(int(columns.size()));
}

TPgCopyRow::~TPgCopyRow()
{
    if (FOpen)
        Abort(QStringLiteral("the row was not finished"));
}

void TPgCopyRow::Send(const char* data, qsizetype size)
{
    while (size > 0) {
        const int n = int(std::min<qsizetype>(size, 1 << 20));
        if (PQputCopyData(FConn, data, n) != 1)
            Raise(QStringLiteral("The row could not be sent to the server"));
        data += n;
        size -= n;
    }
}

void TPgCopyRow::Int16(int v)
{
    const char b[2] = {char((v >> 8) & 0xff), char(v & 0xff)};
    Send(b, 2);
}

void TPgCopyRow::Int32(qint64 v)
{
    const quint32 u = quint32(v);
    const char b[4] = {char(u >> 24), char((u >> 16) & 0xff), char((u >> 8) & 0xff), char(u & 0xff)};
    Send(b, 4);
}

void TPgCopyRow::Null()
{
    Int32(-1);
}

void TPgCopyRow::Value(const QByteArray& bytes)
{
    BeginValue(bytes.size());
    Piece(bytes.constData(), bytes.size());
}

void TPgCopyRow::BeginValue(qint64 length)
{
    // A field's length is a 32-bit count; PostgreSQL takes less than 1 GB in one value anyway.
    if (length < 0 || length > 0x7fffffff)
        Raise(QStringLiteral("A value of %1 bytes is more than a copy can carry").arg(length));
    Int32(length);
}

void TPgCopyRow::Piece(const char* data, qsizetype size)
{
    Send(data, size);
}

void TPgCopyRow::Raise(const QString& what)
{
    const QString server = Words(PQerrorMessage(FConn));
    Abort(what);
    throw EQvError(server.isEmpty() ? what : what + QStringLiteral(": ") + server);
}

void TPgCopyRow::Abort(const QString& why) noexcept
{
    if (!FOpen)
        return;
    FOpen = false;
    PQputCopyEnd(FConn, why.toUtf8().constData());
    while (PGresult* r = PQgetResult(FConn))
        PQclear(r);
}

void TPgCopyRow::Finish()
{
    Int16(-1); // the trailer
    FOpen = false;
    if (PQputCopyEnd(FConn, nullptr) != 1) {
        const QString m = Words(PQerrorMessage(FConn));
        while (PGresult* r = PQgetResult(FConn))
            PQclear(r);
        throw EQvError(m);
    }
    QString refusal;
    while (PGresult* r = PQgetResult(FConn)) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK && refusal.isEmpty())
            refusal = Words(PQresultErrorMessage(r));
        PQclear(r);
    }
    if (!refusal.isEmpty())
        throw EQvError(refusal);
}
