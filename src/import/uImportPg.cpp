// COPY FROM STDIN through libpq on the session's connection.
#include "uImportPg.h"
#include "uStatementSpool.h"

#include "Errors.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDbDrivers.h"
#include "uPgNative.h"

#include <QHash>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <deque>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>
#include <vector>

namespace ImportInternal {

namespace {

PGconn* NativeConnection(TDBManager& db)
{
    if (!db.Connection || !db.Connection->dbx || !db.Connection->dbx->Connected())
        throw EDatabaseError(QStringLiteral("The session's connection is not open"));
    PGconn* conn = PgNativeConnection(db);
    if (!conn)
        throw EDatabaseError(QStringLiteral("The PostgreSQL connection gives no native handle"));
    return conn;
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

// Reads what is left of the results of conn's last statement; answers the first failure's
// message (empty for none).
QString DrainResults(PGconn* conn)
{
    QString failure;
    while (PGresult* r = PQgetResult(conn)) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK && failure.isEmpty())
            failure = PgError(conn, r);
        PQclear(r);
    }
    return failure;
}

// Ends the COPY in progress on conn: sent tells whether every chunk went out, failure is the
// caller's own reason to stop (empty for none). Raises the first failure.
void EndCopy(PGconn* conn, bool sent, const QString& failure)
{
    const QByteArray why = failure.isEmpty() ? QByteArray("the data could not be sent") : failure.toUtf8();
    const bool ended = PQputCopyEnd(conn, sent ? nullptr : why.constData()) == 1;
    const QString serverFailure = DrainResults(conn);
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

} // namespace

void PgCopyIn(TDBManager& dbm, const QString& statement, const std::function<bool(QByteArray& chunk)>& next)
{
    CopyInOn(NativeConnection(dbm), statement, next);
}

namespace {

// The type numbers of the server's catalogue that the stream reads as the driver does.
constexpr unsigned kInt4 = 23, kText = 25, kBpchar = 1042, kVarchar = 1043;
// Whole numbers of at most 15 digits, which a double holds exactly.
constexpr qint64 kExact = 1000000000000000;

} // namespace

namespace {

// The session's connection settings (host, port, database, user, password, TLS ...), with the
// texts in UTF-8 as the session's driver asks for them, as libpq's keyword and value lists.
struct TConnectSettings {
    explicit TConnectSettings(PGconn* own)
    {
        PQconninfoOption* options = PQconninfo(own);
        if (!options)
            throw EDatabaseError(QStringLiteral("The session's connection settings cannot be read"));
        for (PQconninfoOption* o = options; o->keyword; ++o)
            if (o->val && qstrcmp(o->keyword, "client_encoding") != 0 && qstrcmp(o->keyword, "replication") != 0) {
                Keys.emplace_back(o->keyword);
                Values.emplace_back(o->val);
            }
        PQconninfoFree(options);
        Keys.emplace_back("client_encoding");
        Values.emplace_back("UTF8");
        for (size_t i = 0; i < Keys.size(); ++i) {
            K.push_back(Keys[i].constData());
            V.push_back(Values[i].constData());
        }
        K.push_back(nullptr);
        V.push_back(nullptr);
    }
    std::vector<QByteArray> Keys, Values;
    std::vector<const char*> K, V;
};

QString ConnectFailure(PGconn* conn, const QString& what)
{
    const QString m = conn ? QString::fromUtf8(PQerrorMessage(conn)).trimmed() : QString();
    return m.isEmpty() ? what : m;
}

// A connection of its own made with the session's settings. Raises EDatabaseError with the
// library's message, or what when it gives none.
PGconn* ConnectLike(PGconn* own, const QString& what)
{
    const TConnectSettings settings(own);
    PGconn* conn = PQconnectdbParams(settings.K.data(), settings.V.data(), 0);
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        const QString m = ConnectFailure(conn, what);
        if (conn)
            PQfinish(conn);
        throw EDatabaseError(m);
    }
    return conn;
}

// count such connections, made at the same time (each sign-in is a few round trips and the
// server's password check). Raises EDatabaseError as ConnectLike, with none left open.
std::vector<PGconn*> ConnectManyLike(PGconn* own, int count, const QString& what)
{
    const TConnectSettings settings(own);
    std::vector<PGconn*> conns;
    std::vector<PostgresPollingStatusType> states;
    QString failure;
    for (int i = 0; i < count && failure.isEmpty(); ++i) {
        PGconn* c = PQconnectStartParams(settings.K.data(), settings.V.data(), 0);
        if (c)
            conns.push_back(c);
        if (!c || PQstatus(c) == CONNECTION_BAD)
            failure = ConnectFailure(c, what);
        states.push_back(PGRES_POLLING_WRITING);
    }
    while (failure.isEmpty()) {
        std::vector<pollfd> wait;
        std::vector<size_t> which;
        for (size_t i = 0; i < conns.size(); ++i) {
            if (states[i] == PGRES_POLLING_OK)
                continue;
            wait.push_back({PQsocket(conns[i]), short(states[i] == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0});
            which.push_back(i);
        }
        if (wait.empty())
            return conns;
        // A server that answers no sign-in within half a minute is given up (the load then runs
        // on the session).
        const int ready = poll(wait.data(), nfds_t(wait.size()), 30000);
        if (ready == 0 || (ready < 0 && errno != EINTR))
            failure = what;
        for (size_t w = 0; w < wait.size() && failure.isEmpty(); ++w) {
            if (wait[w].revents == 0)
                continue;
            PGconn* c = conns[which[w]];
            states[which[w]] = PQconnectPoll(c);
            if (states[which[w]] == PGRES_POLLING_FAILED)
                failure = ConnectFailure(c, what);
        }
    }
    for (PGconn* c : conns)
        PQfinish(c);
    throw EDatabaseError(failure);
}

// One connection of a load in pieces, and where its blocks lie in the whole stream: the line
// counts (the server's, which counts every LF, quoted or not) before each of them on this
// connection and in the whole stream, so a line it reports is named as the one stream names it.
struct TCopyPiece {
    PGconn* Conn = nullptr;
    bool Pending = false; // bytes queued in the library, not yet handed to the socket
    qint64 Lines = 0;
    std::vector<std::pair<qint64, qint64>> Blocks;
    QString Failure;
    qint64 FailureLine = -1;

    qint64 StreamLine(qint64 n) const
    {
        auto it = std::upper_bound(Blocks.begin(), Blocks.end(), n,
                                   [](qint64 v, const std::pair<qint64, qint64>& b) { return v <= b.first; });
        if (it == Blocks.begin())
            return n;
        --it;
        return it->second + (n - it->first);
    }
};

const QRegularExpression& CopyLinePattern()
{
    static const QRegularExpression re(QStringLiteral("(COPY [^,\\n]+, line )([0-9]+)"));
    return re;
}

// Hands queued bytes to the sockets, waiting for room, until the piece must has none queued
// (all pieces when must is null).
void Pump(std::vector<TCopyPiece>& pieces, const TCopyPiece* must)
{
    for (;;) {
        std::vector<pollfd> wait;
        bool mustPending = false;
        for (TCopyPiece& p : pieces) {
            if (!p.Pending)
                continue;
            const int r = PQflush(p.Conn);
            p.Pending = r == 1;
            if (r < 0 && p.Failure.isEmpty())
                p.Failure = PgError(p.Conn, nullptr);
            if (p.Pending) {
                wait.push_back({PQsocket(p.Conn), POLLOUT | POLLIN, 0});
                mustPending = mustPending || !must || &p == must;
            }
        }
        if (!mustPending)
            return;
        // Input (a notice, an early error) is read by the next flush, which needs it out of the way.
        if (poll(wait.data(), nfds_t(wait.size()), -1) < 0 && errno != EINTR)
            throw EDatabaseError(QStringLiteral("The load could not wait for its connections"));
        for (TCopyPiece& p : pieces)
            if (p.Pending)
                PQconsumeInput(p.Conn);
    }
}

void EndPieces(std::vector<TCopyPiece>& pieces, const char* command)
{
    for (TCopyPiece& p : pieces) {
        if (!p.Conn)
            continue;
        if (command)
            PQclear(PQexec(p.Conn, command));
        PQfinish(p.Conn);
        p.Conn = nullptr;
    }
}

} // namespace

bool PgCopyInPieces(TDBManager& dbm, const QString& statement, int connections,
                    const std::function<bool(QByteArray& block)>& next)
{
    PGconn* own = NativeConnection(dbm);
    // Other connections see the table only when the session has committed it.
    if (connections < 2 || PQtransactionStatus(own) != PQTRANS_IDLE)
        return false;
    std::vector<TCopyPiece> pieces(static_cast<size_t>(connections));
    try {
        const std::vector<PGconn*> conns =
            ConnectManyLike(own, connections, QStringLiteral("The loading connections could not be made"));
        for (size_t i = 0; i < conns.size(); ++i)
            pieces[i].Conn = conns[i];
        for (TCopyPiece& p : pieces) {
            // Each piece is kept in a transaction until every piece has loaded: a failed load
            // leaves the table as empty as one statement would.
            ExecOn(p.Conn, "BEGIN");
            StartCopy(p.Conn, statement);
            if (PQsetnonblocking(p.Conn, 1) != 0)
                throw EDatabaseError(PgError(p.Conn, nullptr));
        }
    } catch (const std::exception&) {
        // Nothing was read: the caller loads on its own connection, and a statement the server
        // refuses fails there with the server's message.
        EndPieces(pieces, nullptr);
        return false;
    }
    QString failure;
    qint64 lines = 0;
    try {
        QByteArray block;
        for (size_t b = 0; next(block); ++b) {
            if (block.isEmpty())
                continue;
            TCopyPiece& p = pieces[b % pieces.size()];
            // At most one block waits in the library per connection; the others go on loading.
            Pump(pieces, &p);
            const qint64 count = qint64(std::count(block.cbegin(), block.cend(), '\n'));
            p.Blocks.emplace_back(p.Lines, lines);
            p.Lines += count;
            lines += count;
            if (PQputCopyData(p.Conn, block.constData(), int(block.size())) != 1 && p.Failure.isEmpty())
                p.Failure = PgError(p.Conn, nullptr);
            p.Pending = true;
            block.clear();
        }
        Pump(pieces, nullptr);
    } catch (const std::exception& e) {
        failure = ErrorMessage(e);
    }
    const QByteArray why = failure.toUtf8();
    for (TCopyPiece& p : pieces) {
        PQsetnonblocking(p.Conn, 0);
        if (PQputCopyEnd(p.Conn, failure.isEmpty() ? nullptr : why.constData()) != 1 && p.Failure.isEmpty())
            p.Failure = PgError(p.Conn, nullptr);
        const QString serverFailure = DrainResults(p.Conn);
        if (p.Failure.isEmpty())
            p.Failure = serverFailure;
    }
    if (!failure.isEmpty()) {
        EndPieces(pieces, "ROLLBACK");
        throw EDatabaseError(failure);
    }
    // The failure one stream would meet first: the lowest line, a failure naming none first.
    const TCopyPiece* first = nullptr;
    for (TCopyPiece& p : pieces) {
        if (p.Failure.isEmpty())
            continue;
        const QRegularExpressionMatch m = CopyLinePattern().match(p.Failure);
        if (m.hasMatch()) {
            p.FailureLine = p.StreamLine(m.capturedView(2).toLongLong());
            p.Failure.replace(m.capturedStart(2), m.capturedLength(2), QString::number(p.FailureLine));
        }
        if (!first || p.FailureLine < first->FailureLine)
            first = &p;
    }
    if (first) {
        const QString m = first->Failure;
        EndPieces(pieces, "ROLLBACK");
        throw EDatabaseError(m);
    }
    QString commitFailure;
    for (TCopyPiece& p : pieces) {
        PGresult* r = PQexec(p.Conn, "COMMIT");
        if (PQresultStatus(r) != PGRES_COMMAND_OK && commitFailure.isEmpty())
            commitFailure = PgError(p.Conn, r);
        PQclear(r);
    }
    EndPieces(pieces, nullptr);
    if (!commitFailure.isEmpty())
        throw EDatabaseError(commitFailure);
    return true;
}

namespace {

// What the rows wait for before they are sent.
constexpr qsizetype kCopyChunk = 256 * 1024;

} // namespace

TPgCopyStream::TPgCopyStream(TDBManager& dbm)
{
    Conn = ConnectLike(NativeConnection(dbm), QStringLiteral("The row data connection could not be made"));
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
    DrainResults(Conn);
}

void TPgCopyStream::CopyIn(const QString& statement, const std::function<bool(QByteArray& chunk)>& next)
{
    CopyInOn(Conn, statement, next);
}

void TPgCopyStream::Commit()
{
    ExecOn(Conn, "COMMIT");
}

TPgRowStream::TPgRowStream(TDBManager& dbm)
{
    Conn = ConnectLike(NativeConnection(dbm), QStringLiteral("The reading connection could not be made"));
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
        DrainResults(Conn);
        return;
    }
    const QString m = PgError(Conn, Row);
    if (Row)
        PQclear(Row);
    Row = nullptr;
    DrainResults(Conn);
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

TCsvWorkerColumn::TCsvWorkerColumn(char delimiter, int columns, int groupColumn, int workers, int firstLine,
                                   bool numbered)
    : Delimiter(delimiter), Columns(columns), GroupColumn(groupColumn), Workers(qMax(1, workers)), Line(firstLine),
      Numbered(numbered)
{
}

bool TCsvWorkerColumn::ScanRecord(qsizetype from, bool atEnd, TRecord& r) const
{
    const char* d = Pending.constData();
    const qsizetype n = Pending.size();
    const char delimiter = Delimiter;
    int field = 0;
    r.GroupFrom = GroupColumn == 0 ? from : -1;
    r.GroupTo = -1;
    r.GroupQuoted = false;
    for (qsizetype i = from; i < n; ++i) {
        const char c = d[i];
        if (c == delimiter) {
            ++field;
            if (field == GroupColumn)
                r.GroupFrom = i + 1;
            else if (field == GroupColumn + 1)
                r.GroupTo = i;
            continue;
        }
        if (c == '"') {
            if (field == GroupColumn)
                r.GroupQuoted = true;
            // A quoted stretch: only a quote ends it, and a doubled one does not.
            for (;;) {
                const void* q = std::memchr(d + i + 1, '"', size_t(n - i - 1));
                if (!q) {
                    if (!atEnd)
                        return false;
                    i = n;
                    break;
                }
                i = static_cast<const char*>(q) - d;
                if (i + 1 >= n) {
                    if (!atEnd)
                        return false; // a doubled quote may be cut by the chunk
                    break;
                }
                if (d[i + 1] != '"')
                    break;
                ++i;
            }
            continue;
        }
        if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 >= n && !atEnd)
                return false; // CR LF may be cut by the chunk
            r.Terminator = c == '\r' && i + 1 < n && d[i + 1] == '\n' ? 2 : 1;
            r.Fields = field + 1;
            r.End = i;
            if (field == GroupColumn)
                r.GroupTo = i;
            return true;
        }
    }
    if (!atEnd || from >= n)
        return false;
    r.Terminator = 0;
    r.Fields = field + 1;
    r.End = n;
    if (field == GroupColumn)
        r.GroupTo = n;
    return true;
}

void TCsvWorkerColumn::MakeRoom(size_t more)
{
    // The table never holds more than the groups dealt in turn.
    const size_t groups = qMin(Groups + more, kDealtGroups) + 1;
    if (Slots.size() >= 2 * groups)
        return;
    size_t size = qMax<size_t>(1024, Slots.size());
    while (size < 2 * groups)
        size *= 2;
    std::vector<std::pair<size_t, int>> grown(size);
    const size_t mask = size - 1;
    for (const auto& s : Slots)
        if (s.first != 0) {
            size_t i = s.first & mask;
            while (grown[i].first != 0)
                i = (i + 1) & mask;
            grown[i] = s;
        }
    Slots.swap(grown);
}

int TCsvWorkerColumn::WorkerOf(size_t hash)
{
    // The rows of a group mostly follow one another.
    if (LastWorker >= 0 && hash == LastHash)
        return LastWorker;
    LastHash = hash;
    if (hash == 0) {
        if (ZeroWorker < 0)
            ZeroWorker = int(Groups++ % size_t(Workers));
        return LastWorker = ZeroWorker;
    }
    const size_t mask = Slots.size() - 1;
    size_t i = hash & mask;
    while (Slots[i].first != 0 && Slots[i].first != hash)
        i = (i + 1) & mask;
    if (Slots[i].first != 0)
        return LastWorker = Slots[i].second;
    // Past the groups dealt in turn, a group's worker is its value's hash alone: every row of
    // the group still goes to one worker, and the table stays small however many groups the
    // file holds.
    if (Groups >= kDealtGroups)
        return LastWorker = int(hash % size_t(Workers));
    Slots[i] = {hash, int(Groups++ % size_t(Workers))};
    return LastWorker = Slots[i].second;
}

void TCsvWorkerColumn::Feed(const QByteArray& chunk, bool atEnd, QByteArray& out)
{
    if (Ended)
        return;
    if (Pending.isEmpty())
        Pending = chunk;
    else
        Pending += chunk;
    // The records the bytes complete, each with its group value's hash; then their workers, the
    // table's slots asked for ahead of their turn (a large file's groups are many, and each
    // look-up would otherwise wait on memory).
    Batch.clear();
    qsizetype from = 0;
    bool endOfData = false;
    QByteArray unquoted;
    TRecord r;
    while (from < Pending.size()) {
        if (!ScanRecord(from, atEnd, r))
            break;
        ++Line;
        const char* d = Pending.constData();
        const QByteArrayView record(d + from, r.End - from);
        if (record == "\\.") {
            // The end-of-data line: the server reads nothing after it.
            endOfData = true;
            break;
        }
        if (r.Fields != Columns)
            throw EQvError(QStringLiteral("Line %1 of the file has %2 fields where %3 are mapped")
                               .arg(Line)
                               .arg(r.Fields)
                               .arg(Columns));
        QByteArrayView group(d + r.GroupFrom, r.GroupTo - r.GroupFrom);
        if (r.GroupQuoted) {
            // The value the server reads: the quotes out, a doubled one inside quotes as one.
            unquoted.clear();
            bool quoted = false;
            for (qsizetype i = 0; i < group.size(); ++i) {
                const char c = group[i];
                if (c != '"')
                    unquoted += c;
                else if (quoted && i + 1 < group.size() && group[i + 1] == '"') {
                    unquoted += '"';
                    ++i;
                } else
                    quoted = !quoted;
            }
            group = unquoted;
        }
        Batch.push_back({from, r.End, qHash(group)});
        from = r.End + r.Terminator;
    }
    MakeRoom(Batch.size());
    constexpr size_t kAhead = 16;
    const size_t mask = Slots.size() - 1;
    const char* d = Pending.constData();
    char digits[48];
    for (size_t k = 0; k < Batch.size(); ++k) {
        if (k + kAhead < Batch.size())
            __builtin_prefetch(&Slots[Batch[k + kAhead].Hash & mask]);
        const TBatched& b = Batch[k];
        const int worker = WorkerOf(b.Hash);
        char* p = digits;
        *p++ = Delimiter;
        p = std::to_chars(p, digits + sizeof digits, worker).ptr;
        if (Numbered) {
            *p++ = Delimiter;
            p = std::to_chars(p, digits + sizeof digits, ++Records).ptr;
        }
        *p++ = '\n';
        out.append(d + b.From, b.End - b.From);
        out.append(digits, p - digits);
    }
    if (endOfData) {
        out += "\\.\n";
        Ended = true;
    }
    Pending.remove(0, from);
}

} // namespace ImportInternal

namespace ImportInternal {

namespace {

// Commands (or saved transactions) between two syncs, and syncs in flight: the server's answers
// to what is in flight stay far below a socket's buffer, so a blocking send never waits on a
// server that waits on us.
constexpr int kCommandsPerSync = 256;
constexpr int kGroupsPerSync = 1024;
constexpr int kSyncsInFlight = 4;
// Rows and bytes of one insert made of consecutive inserts into the same columns.
constexpr int kRowsPerInsert = 256;
constexpr qsizetype kBytesPerInsert = 1 << 20;

QByteArray RunnableText(const QByteArray& statement)
{
    // The script procedure's rule: a text that does not start with i, u or d carries a marker.
    if (statement.isEmpty())
        return statement;
    const char c = char(statement.at(0) | 0x20);
    if (c == 'i' || c == 'u' || c == 'd')
        return statement;
    // The marker is one character, of one or more bytes.
    qsizetype n = 1;
    while (n < statement.size() && (uchar(statement.at(n)) & 0xC0) == 0x80)
        ++n;
    return statement.mid(n);
}

// An insert of one row as "insert into <table> (<columns>) values (<values>)": head gets the text
// up to the values, tuple the values with their parentheses. Anything else answers false.
bool SplitSingleInsert(const QByteArray& sql, QByteArrayView& head, QByteArrayView& tuple)
{
    if (sql.size() < 12 || qstrnicmp(sql.constData(), "insert into ", 12) != 0)
        return false;
    const qsizetype at = sql.indexOf(") values (");
    if (at < 0)
        return false;
    head = QByteArrayView(sql.constData(), at + 9);
    // A quote before the values would mean the marker lay inside a text.
    if (head.contains('\'') || head.contains('$'))
        return false;
    qsizetype end = sql.size();
    while (end > at && (sql[end - 1] == ';' || sql[end - 1] == ' ' || sql[end - 1] == '\n' || sql[end - 1] == '\r'))
        --end;
    if (end <= at + 9 || sql[end - 1] != ')')
        return false;
    tuple = QByteArrayView(sql.constData() + at + 9, end - at - 9);
    return true;
}

} // namespace

bool PgRunStatementGroups(TDBManager& dbm, const QStringList& statements, const std::vector<int>& groupEnds,
                          std::vector<std::pair<QString, QString>>& failed, std::vector<int>* failedGroups)
{
    TStatementSpool spool;
    for (size_t g = 0; g < groupEnds.size(); ++g) {
        for (int k = g == 0 ? 0 : groupEnds[g - 1]; k < groupEnds[g]; ++k)
            spool.Add(statements[k]);
        spool.EndGroup(QString(), 0, 0);
    }
    return PgRunStatementGroups(dbm, spool, failed, failedGroups);
}

bool PgRunStatementGroups(TDBManager& dbm, TStatementSpool& statements, std::vector<std::pair<QString, QString>>& failed,
                          std::vector<int>* failedGroups)
{
    PGconn* conn = NativeConnection(dbm);
    if (PQtransactionStatus(conn) != PQTRANS_IDLE || PQpipelineStatus(conn) != PQ_PIPELINE_OFF)
        return false;
    if (PQenterPipelineMode(conn) != 1)
        return false;
    // What was sent, in order, and is still to be answered. A group's entries carry its number;
    // the transaction's own commands carry -1. Entries sent after a failing statement were never
    // run (the transaction was aborted): they are answered and ignored.
    struct TSent {
        bool Sync = false;
        int Group = -1, Statement = -1;
        bool Ignored = false;
    };
    std::deque<TSent> sent;
    int syncsInFlight = 0, sinceSync = 0, groupsSinceSync = 0;
    const int groups = statements.Groups();
    int nextGroup = 0;
    TStatementSpool::TGroup group;
    // First every group without a savepoint: a run where nothing fails (the usual one) pays no
    // savepoint. At the first failure that run is rolled back whole and the groups run again,
    // each under its savepoint, where a failing group is undone alone.
    bool guarded = false, again = false;
    // The insert being made of consecutive ones: its text, the length of its head, its rows, and
    // the group and statement of its first row.
    QByteArray merged;
    qsizetype mergedHead = 0;
    int mergedRows = 0, mergedGroup = -1, mergedStatement = -1;
    const auto send = [&](const QByteArray& sql, int group, int statement) {
        if (PQsendQueryParams(conn, sql.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0) != 1)
            throw EDatabaseError(PgError(conn, nullptr));
        sent.push_back({false, group, statement, false});
        ++sinceSync;
    };
    const auto sync = [&] {
        if (PQpipelineSync(conn) != 1)
            throw EDatabaseError(PgError(conn, nullptr));
        sent.push_back({true});
        ++syncsInFlight;
        sinceSync = 0;
        groupsSinceSync = 0;
    };
    // Answers the oldest entry.
    const auto answer = [&] {
        const TSent e = sent.front();
        sent.pop_front();
        PGresult* r = PQgetResult(conn);
        if (e.Sync) {
            // A command's answers end with a null; a sync's answer is one result.
            if (!r)
                r = PQgetResult(conn);
            const bool ok = r && PQresultStatus(r) == PGRES_PIPELINE_SYNC;
            PQclear(r);
            --syncsInFlight;
            if (!ok)
                throw EDatabaseError(PgError(conn, nullptr));
            return;
        }
        if (!r)
            throw EDatabaseError(PgError(conn, nullptr));
        const ExecStatusType status = PQresultStatus(r);
        const QString message = status == PGRES_FATAL_ERROR ? PgError(conn, r) : QString();
        PQclear(r);
        if (PGresult* end = PQgetResult(conn))
            PQclear(end);
        if (e.Ignored || status != PGRES_FATAL_ERROR)
            return;
        if (e.Group < 0)
            throw EDatabaseError(message);
        // Nothing sent after this statement ran.
        for (TSent& later : sent)
            later.Ignored = true;
        if (sinceSync > 0)
            sync();
        if (!guarded) {
            // The rows not yet sent go nowhere: the run goes again.
            mergedRows = 0;
            send("ROLLBACK", -1, -1);
            sync();
            again = true;
            nextGroup = groups;
            return;
        }
        // The failing statement's text, read again: its transaction went some time ago.
        QString text;
        if (e.Statement >= 0) {
            TStatementSpool::TGroup of;
            statements.Read(e.Group, of);
            if (size_t(e.Statement) < of.Statements.size())
                text = QString::fromUtf8(of.Statements[size_t(e.Statement)]);
        }
        failed.emplace_back(text, message);
        if (failedGroups)
            failedGroups->push_back(e.Group);
        // Its group is undone and the groups after it are sent again.
        send("ROLLBACK TO SAVEPOINT qvgroup", -1, -1);
        send("RELEASE SAVEPOINT qvgroup", -1, -1);
        sync();
        nextGroup = e.Group + 1;
    };
    const auto flushMerged = [&] {
        if (mergedRows == 0)
            return;
        send(merged, mergedGroup, mergedStatement);
        mergedRows = 0;
    };
    const auto waitForSync = [&] {
        if (PQflush(conn) != 0)
            throw EDatabaseError(PgError(conn, nullptr));
        while (!sent.empty()) {
            const bool isSync = sent.front().Sync;
            answer();
            if (isSync)
                break;
        }
    };
    try {
        do {
            guarded = again;
            again = false;
            nextGroup = 0;
            send("BEGIN", -1, -1);
            while (nextGroup < groups) {
                const int g = nextGroup++;
                if (guarded)
                    send("SAVEPOINT qvgroup", g, -1);
                statements.Read(g, group);
                for (int k = 0; k < int(group.Statements.size()); ++k) {
                    QByteArray sql = RunnableText(group.Statements[size_t(k)]);
                    if (guarded) {
                        send(sql, g, k);
                        continue;
                    }
                    // Without savepoints consecutive inserts into the same columns go as one
                    // insert of their rows: the server parses and plans it once. Should it fail,
                    // the run goes again guarded, statement by statement.
                    QByteArrayView head, tuple;
                    if (SplitSingleInsert(sql, head, tuple)) {
                        if (mergedRows > 0
                            && (QByteArrayView(merged.constData(), mergedHead) != head || mergedRows >= kRowsPerInsert
                                || merged.size() >= kBytesPerInsert))
                            flushMerged();
                        if (mergedRows == 0) {
                            merged = sql;
                            merged.truncate(head.size() + tuple.size());
                            mergedHead = head.size();
                            mergedGroup = g;
                            mergedStatement = k;
                        } else {
                            merged += ',';
                            merged.append(tuple.data(), tuple.size());
                        }
                        ++mergedRows;
                        continue;
                    }
                    flushMerged();
                    send(sql, g, k);
                }
                if (guarded)
                    send("RELEASE SAVEPOINT qvgroup", g, -1);
                if (++groupsSinceSync >= kGroupsPerSync || sinceSync >= kCommandsPerSync) {
                    flushMerged();
                    sync();
                }
                if (syncsInFlight >= kSyncsInFlight)
                    waitForSync();
                if (nextGroup >= groups) {
                    // Every answer is read before the commit: a failing group sends its followers
                    // again.
                    flushMerged();
                    if (sinceSync > 0)
                        sync();
                    while (!sent.empty())
                        waitForSync();
                }
            }
            if (!again) {
                send("COMMIT", -1, -1);
                sync();
                while (!sent.empty())
                    waitForSync();
            }
        } while (again);
        PQexitPipelineMode(conn);
    } catch (...) {
        // The connection is left out of the pipeline and the transaction: nothing of the run
        // stays.
        if (PQstatus(conn) == CONNECTION_OK) {
            try {
                if (sinceSync > 0)
                    sync();
                PQflush(conn);
                while (!sent.empty()) {
                    sent.front().Ignored = true;
                    answer();
                }
            } catch (const std::exception&) {
                // The first failure is the one reported.
            }
            PQexitPipelineMode(conn);
            if (PQtransactionStatus(conn) != PQTRANS_IDLE)
                PQclear(PQexec(conn, "ROLLBACK"));
        }
        throw;
    }
    return true;
}

} // namespace ImportInternal
