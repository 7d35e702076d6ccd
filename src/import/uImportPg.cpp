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

#include <charconv>
#include <system_error>
#include <vector>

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

namespace {

// Starts the COPY statement on conn; raises with the server's message.
void StartCopy(PGconn* conn, const QString& statement)
{
    PGresult* r = PQexec(conn, statement.toUtf8().constData());
    if (PQresultStatus(r) != PGRES_COPY_IN) {
        const QString m = PgError(conn, r);
        PQclear(r);
        throw EDatabaseError(m);
    }
    PQclear(r);
}

// Ends the COPY in progress on conn: sent tells whether every chunk went out, failure is the
// caller's own reason to stop (empty for none). Raises the first failure.
void EndCopy(PGconn* conn, bool sent, const QString& failure)
{
    const QByteArray why = failure.isEmpty() ? QByteArray("the data could not be sent") : failure.toUtf8();
    const bool ended = PQputCopyEnd(conn, sent ? nullptr : why.constData()) == 1;
    QString serverFailure;
    PGresult* r;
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

void CopyInOn(PGconn* conn, const QString& statement, const std::function<bool(QByteArray& chunk)>& next)
{
    StartCopy(conn, statement);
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
    EndCopy(conn, sent, failure);
}

// A connection of its own with the session's settings (host, port, database, user, password,
// TLS ...), its texts in UTF-8 as the session's driver asks for them.
PGconn* ConnectLikeSession(TDBManager& dbm, const char* failure)
{
    PGconn* own = NativeConnection(dbm);
    PQconninfoOption* options = PQconninfo(own);
    if (!options)
        throw EDatabaseError(QStringLiteral("The session's connection settings cannot be read"));
    std::vector<QByteArray> keys, values;
    for (PQconninfoOption* o = options; o->keyword; ++o)
        if (o->val && qstrcmp(o->keyword, "client_encoding") != 0 && qstrcmp(o->keyword, "replication") != 0) {
            keys.emplace_back(o->keyword);
            values.emplace_back(o->val);
        }
    PQconninfoFree(options);
    keys.emplace_back("client_encoding");
    values.emplace_back("UTF8");
    std::vector<const char*> k, v;
    for (size_t i = 0; i < keys.size(); ++i) {
        k.push_back(keys[i].constData());
        v.push_back(values[i].constData());
    }
    k.push_back(nullptr);
    v.push_back(nullptr);
    PGconn* conn = PQconnectdbParams(k.data(), v.data(), 0);
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        const QString m = conn ? QString::fromUtf8(PQerrorMessage(conn)).trimmed() : QString();
        if (conn)
            PQfinish(conn);
        throw EDatabaseError(m.isEmpty() ? QString::fromUtf8(failure) : m);
    }
    return conn;
}

void ExecOn(PGconn* conn, const char* statement)
{
    PGresult* r = PQexec(conn, statement);
    if (PQresultStatus(r) != PGRES_COMMAND_OK) {
        const QString m = PgError(conn, r);
        PQclear(r);
        throw EDatabaseError(m);
    }
    PQclear(r);
}

// What the rows wait for before they are sent.
constexpr qsizetype kCopyChunk = 256 * 1024;

} // namespace

void PgCopyIn(TDBManager& dbm, const QString& statement, const std::function<bool(QByteArray& chunk)>& next)
{
    CopyInOn(NativeConnection(dbm), statement, next);
}

TPgCopyStream::TPgCopyStream(TDBManager& dbm)
{
    Conn = ConnectLikeSession(dbm, "The row data connection could not be made");
    try {
        // The session's own reading of date texts.
        ExecOn(Conn, "SET DateStyle TO 'ISO, DMY'");
        ExecOn(Conn, "BEGIN");
    } catch (...) {
        PQfinish(Conn);
        Conn = nullptr;
        throw;
    }
}

TPgCopyStream::~TPgCopyStream()
{
    // A transaction not committed ends with its connection, undone.
    if (Conn)
        PQfinish(Conn);
}

void TPgCopyStream::Begin(const QString& statement)
{
    StartCopy(Conn, statement);
    InCopy = true;
}

void TPgCopyStream::Put(const QByteArray& bytes)
{
    Pending += bytes;
    if (Pending.size() >= kCopyChunk)
        Send();
}

void TPgCopyStream::Send()
{
    if (Sent && !Pending.isEmpty())
        Sent = PQputCopyData(Conn, Pending.constData(), int(Pending.size())) == 1;
    Pending.clear();
}

void TPgCopyStream::End()
{
    Send();
    InCopy = false;
    EndCopy(Conn, Sent, QString());
}

void TPgCopyStream::Abandon()
{
    if (!InCopy)
        return;
    InCopy = false;
    Pending.clear();
    PQputCopyEnd(Conn, "abandoned");
    PGresult* r;
    while ((r = PQgetResult(Conn)) != nullptr)
        PQclear(r);
}

void TPgCopyStream::CopyIn(const QString& statement, const std::function<bool(QByteArray& chunk)>& next)
{
    CopyInOn(Conn, statement, next);
}

void TPgCopyStream::Commit()
{
    ExecOn(Conn, "COMMIT");
}

namespace {

// The type numbers of the server's catalogue that the stream reads as the driver does.
constexpr unsigned kInt4 = 23, kText = 25, kBpchar = 1042, kVarchar = 1043;
// Whole numbers of at most 15 digits, which a double holds exactly.
constexpr qint64 kExact = 1000000000000000;

} // namespace

TPgRowStream::TPgRowStream(TDBManager& dbm)
{
    Conn = ConnectLikeSession(dbm, "The reading connection could not be made");
}

TPgRowStream::~TPgRowStream()
{
    if (Row)
        PQclear(Row);
    if (Conn)
        PQfinish(Conn); // a result not read to its end is dropped with the connection
}

void TPgRowStream::Open(const QString& statement, const QStringList& params)
{
    const QByteArray text = statement.toUtf8();
    std::vector<QByteArray> held;
    std::vector<const char*> values;
    for (const QString& p : params)
        held.push_back(p.toUtf8());
    for (const QByteArray& h : held)
        values.push_back(h.constData());
    if (PQsendQueryParams(Conn, text.constData(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0) != 1
        || PQsetSingleRowMode(Conn) != 1)
        throw EDatabaseError(PgError(Conn, nullptr));
    Fetch();
}

void TPgRowStream::Fetch()
{
    if (Row)
        PQclear(Row);
    Row = PQgetResult(Conn);
    const ExecStatusType status = Row ? PQresultStatus(Row) : PGRES_FATAL_ERROR;
    if (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK) {
        if (Names.isEmpty()) {
            for (int i = 0; i < PQnfields(Row); ++i) {
                const unsigned type = PQftype(Row, i);
                Names << QString::fromUtf8(PQfname(Row, i));
                Integer << (type == kInt4);
                if (type != kInt4 && type != kText && type != kBpchar && type != kVarchar)
                    TextOnly = false;
            }
        }
        if (status == PGRES_SINGLE_TUPLE)
            return;
        // The end of the rows: the zero-row result that closes them, then nothing.
        PQclear(Row);
        Row = nullptr;
        while (PGresult* r = PQgetResult(Conn))
            PQclear(r);
        return;
    }
    const QString m = PgError(Conn, Row);
    if (Row)
        PQclear(Row);
    Row = nullptr;
    while (PGresult* r = PQgetResult(Conn))
        PQclear(r);
    throw EDatabaseError(m);
}

bool TPgRowStream::TextAndIntegers() const
{
    return TextOnly;
}

void TPgRowStream::Next()
{
    if (Row)
        Fetch();
}

QString TPgRowStream::Text(int i) const
{
    if (!Row || PQgetisnull(Row, 0, i))
        return QString();
    return QString::fromUtf8(PQgetvalue(Row, 0, i), PQgetlength(Row, 0, i));
}

double TPgRowStream::Number(int i) const
{
    if (!Row || PQgetisnull(Row, 0, i))
        return 0;
    // An integer's text: its digits and perhaps a sign, exact as a double below 10^15.
    const char* s = PQgetvalue(Row, 0, i);
    const char* end = s + PQgetlength(Row, 0, i);
    qint64 v = 0;
    const auto [stop, error] = std::from_chars(s, end, v);
    if (error == std::errc() && stop == end && v > -kExact && v < kExact)
        return double(v);
    return QString::fromLatin1(s).toDouble();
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
