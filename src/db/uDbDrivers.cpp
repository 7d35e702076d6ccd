#include "uDbDrivers.h"

#include "ClientDataSet.h"
#include "Cp1252.h"
#include "DateTime.h"
#include "Format.h"
#include "TextUtils.h"
#include "uPgNative.h"
#include "uReplyDeadline.h"
#include "uXDS.h"

#include <QAtomicInteger>
#include <QDateTime>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>

#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#if defined(Q_OS_UNIX)
#include <dlfcn.h>
#endif

ESqlError::ESqlError(QString message, QString nativeCode)
    : EDatabaseError(std::move(message)), FNativeCode(std::move(nativeCode))
{
}

QString SqlErrorMessage(const QSqlError& error)
{
    const QString server = error.databaseText().trimmed();
    return server.isEmpty() ? error.driverText().trimmed() : server;
}

void RaiseSqlError(const QSqlError& error, const QString& fallback)
{
    QString message = SqlErrorMessage(error);
    if (message.isEmpty())
        message = fallback;
    throw ESqlError(message, error.nativeErrorCode());
}

namespace {

QAtomicInteger<quint64> gConnectionSerial;
std::atomic<bool> gJobRunSessions{false};

// Login and statement time-outs, so a server that does not answer cannot hang a session.
constexpr int kConnectTimeoutSeconds = 15;
// A PostgreSQL connection whose machine or network is gone ends within about a minute: probes
// after 30 s of silence, every 10 s, three unanswered; data unacknowledged for 60 s.
constexpr int kKeepaliveIdleSeconds = 30;
constexpr int kKeepaliveIntervalSeconds = 10;
constexpr int kKeepaliveCount = 3;
constexpr int kTcpUserTimeoutSeconds = 60;
// The application_name of the program's PostgreSQL sessions.
constexpr const char* kApplicationName = "qvpmanager";

bool IsMySqlDriver(const QString& qtDriver)
{
    return qtDriver == QLatin1String("QMARIADB") || qtDriver == QLatin1String("QMYSQL");
}

// The few calls of the MariaDB/MySQL client library that read a stored result's rows, taken
// from the library the Qt driver has loaded (never loading one of its own, which could be
// another library than the one that made the result). All null where it is not loaded.
struct TMySqlRows {
    using TTell = void* (*)(void*);
    using TSeek = void* (*)(void*, void*);
    using TFetch = char** (*)(void*);
    using TLengths = unsigned long* (*)(void*);
    using TFields = unsigned int (*)(void*);
    using TDataSeek = void (*)(void*, unsigned long long);
    using TNumRows = unsigned long long (*)(void*);
    TTell Tell = nullptr;
    TSeek Seek = nullptr;
    TFetch Fetch = nullptr;
    TLengths Lengths = nullptr;
    TFields Fields = nullptr;
    TDataSeek DataSeek = nullptr;
    TNumRows NumRows = nullptr;
    bool Ready() const { return Tell && Seek && Fetch && Lengths && Fields && DataSeek && NumRows; }
};

const TMySqlRows& MySqlRows()
{
    static const TMySqlRows rows = [] {
        TMySqlRows r;
#if defined(Q_OS_UNIX)
        for (const char* name : {"libmariadb.so.3", "libmysqlclient.so.21", "libmysqlclient.so.24",
                                 "libmysqlclient.so.20", "libmysqlclient.so.18"}) {
            void* lib = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
            if (!lib)
                continue;
            r.Tell = reinterpret_cast<TMySqlRows::TTell>(dlsym(lib, "mysql_row_tell"));
            r.Seek = reinterpret_cast<TMySqlRows::TSeek>(dlsym(lib, "mysql_row_seek"));
            r.Fetch = reinterpret_cast<TMySqlRows::TFetch>(dlsym(lib, "mysql_fetch_row"));
            r.Lengths = reinterpret_cast<TMySqlRows::TLengths>(dlsym(lib, "mysql_fetch_lengths"));
            r.Fields = reinterpret_cast<TMySqlRows::TFields>(dlsym(lib, "mysql_num_fields"));
            r.DataSeek = reinterpret_cast<TMySqlRows::TDataSeek>(dlsym(lib, "mysql_data_seek"));
            r.NumRows = reinterpret_cast<TMySqlRows::TNumRows>(dlsym(lib, "mysql_num_rows"));
            // the handle stays open: the driver keeps the library loaded anyway
            if (r.Ready())
                break;
            r = TMySqlRows();
        }
#endif
        return r;
    }();
    return rows;
}

// The client library's stored result behind a MariaDB/MySQL query that went as text (the
// driver's handle of it), where the library's calls are at hand and it has the query's columns;
// nullptr otherwise (a prepared statement's result is the driver's own).
void* StoredMySqlResult(const QSqlQuery& q, size_t columns)
{
    if (!MySqlRows().Ready())
        return nullptr;
    const QVariant h = q.result()->handle();
    if (!h.isValid() || (qstrcmp(h.typeName(), "MYSQL_RES*") != 0 && qstrcmp(h.typeName(), "st_mysql_res*") != 0))
        return nullptr;
    void* r = *static_cast<void* const*>(h.constData());
    return r && MySqlRows().Fields(r) == unsigned(columns) ? r : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TSqlConnection

TSqlConnection::TSqlConnection() = default;

TSqlConnection::~TSqlConnection()
{
    DropStatements();
    if (FQtConnectionName.isEmpty())
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(FQtConnectionName, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(FQtConnectionName);
}

QSqlDatabase TSqlConnection::Database() const
{
    if (FQtConnectionName.isEmpty())
        return QSqlDatabase();
    return QSqlDatabase::database(FQtConnectionName, false);
}

bool TSqlConnection::Connected() const
{
    if (FQtConnectionName.isEmpty())
        return false;
    return QSqlDatabase::database(FQtConnectionName, false).isOpen();
}

void TSqlConnection::Close()
{
    DropStatements();
    if (!FQtConnectionName.isEmpty()) {
        QSqlDatabase db = QSqlDatabase::database(FQtConnectionName, false);
        if (db.isValid())
            db.close();
    }
    ResetState();
}

void TSqlConnection::ResetState()
{
    FInTransaction = false;
    FSavepointTaken = false;
    FHeldSavepointState.clear();
}

void TSqlConnection::OpenWith(const QString& qtDriver, const QString& host, int port,
                              const QString& database, const QString& user, const QString& password,
                              const QString& options)
{
    if (!QSqlDatabase::isDriverAvailable(qtDriver))
        throw ESqlError(QStringLiteral("The database driver %1 is not installed on this system").arg(qtDriver),
                        QString());
    if (FQtConnectionName.isEmpty())
        FQtConnectionName = QStringLiteral("qvdb%1_%2").arg(++gConnectionSerial).arg(Name);
    DropStatements();
    {
        QSqlDatabase old = QSqlDatabase::database(FQtConnectionName, false);
        const bool other = old.isValid() && old.driverName() != qtDriver;
        if (old.isValid())
            old.close();
        old = QSqlDatabase();
        if (other)
            QSqlDatabase::removeDatabase(FQtConnectionName);
    }
    QSqlDatabase db = QSqlDatabase::database(FQtConnectionName, false);
    if (!db.isValid())
        db = QSqlDatabase::addDatabase(qtDriver, FQtConnectionName);
    db.setHostName(host);
    db.setPort(port > 0 ? port : -1);
    db.setDatabaseName(database);
    db.setUserName(user);
    db.setPassword(password);
    db.setConnectOptions(options);
    const bool ok = db.open();
    // The secrets are not kept in the registration once the connection is made.
    db.setPassword(QString());
    if (qtDriver == QLatin1String("QODBC"))
        db.setDatabaseName(QString());
    ResetState();
    if (!ok) {
        const QSqlError e = db.lastError();
        db.close();
        RaiseSqlError(e, QStringLiteral("Unable to connect to the database"));
    }
    FQtDriver = qtDriver;
    SetUpSession();
}

void SetJobRunSessions(bool on)
{
    gJobRunSessions = on;
}

bool JobRunSessions()
{
    return gJobRunSessions;
}

void TSqlConnection::SetUpSession()
{
    if (FQtDriver == QLatin1String("QPSQL")) {
        // The engine writes PostgreSQL date texts as dd/mm/yyyy.
        ExecuteDirect(QStringLiteral("SET DateStyle TO 'ISO, DMY'"));
        // A statement still working when its client gave up waiting (the reply bound closed the
        // connection) is ended by the server within seconds, not when it would send its result.
        const PGconn* conn = PgNativeConnection(Database().driver());
        if (conn && PQserverVersion(conn) >= 140000)
            ExecuteDirect(QStringLiteral("SET client_connection_check_interval = '5s'"));
        // A job run's session passes by the idle limits a role or database sets: the run's own
        // bounds end its waits, and the session holds the run's locks to its end.
        if (JobRunSessions()) {
            ExecuteDirect(QStringLiteral("SET idle_in_transaction_session_timeout = 0"));
            if (conn && PQserverVersion(conn) >= 140000)
                ExecuteDirect(QStringLiteral("SET idle_session_timeout = 0"));
        }
    } else if (IsMySqlDriver(FQtDriver)) {
        // Doubled quotes are the whole quoting rule of the engine's SQL, as on the other
        // servers; the session's other modes (strict mode among them) stay as they are.
        ExecuteDirect(QStringLiteral(
            "SET SESSION sql_mode = IF(FIND_IN_SET('NO_BACKSLASH_ESCAPES', @@SESSION.sql_mode) > 0, "
            "@@SESSION.sql_mode, CONCAT_WS(',', NULLIF(@@SESSION.sql_mode, ''), 'NO_BACKSLASH_ESCAPES'))"));
        // The engine's transactions read what other sessions have committed (connection
        // numbers, record counters, locks), per session, leaving the server's default alone.
        ExecuteDirect(QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED"));
        if (JobRunSessions())
            ExecuteDirect(QStringLiteral("SET SESSION wait_timeout = %1").arg(kJobRunWaitTimeoutSeconds));
    }
}

void TSqlConnection::StartTransaction()
{
    QSqlDatabase db = Database();
    if (!db.isOpen())
        throw ESqlError(QStringLiteral("Not connected to the database"), QString());
    TReplyDeadline wait(db.driver());
    if (!db.transaction()) {
        RaiseWhenNoAnswer(wait, db.driver());
        RaiseSqlError(db.lastError(), QStringLiteral("Unable to begin a transaction"));
    }
    FInTransaction = true;
    FSavepointTaken = false;
}

void TSqlConnection::Commit()
{
    QSqlDatabase db = Database();
    TReplyDeadline wait(db.driver());
    const bool ok = db.commit();
    ResetState();
    if (!ok) {
        RaiseWhenNoAnswer(wait, db.driver());
        RaiseSqlError(db.lastError(), QStringLiteral("Unable to commit the transaction"));
    }
}

void TSqlConnection::CommitWork()
{
    QSqlDatabase db = Database();
    if (db.isOpen()) {
        TReplyDeadline wait(db.driver());
        if (!db.commit() && wait.Fired())
            db.close();
    }
}

void TSqlConnection::Rollback()
{
    QSqlDatabase db = Database();
    TReplyDeadline wait(db.driver());
    const bool ok = db.rollback();
    ResetState();
    if (!ok) {
        RaiseWhenNoAnswer(wait, db.driver());
        RaiseSqlError(db.lastError(), QStringLiteral("Unable to roll back the transaction"));
    }
}

void TSqlConnection::ExecuteDirect(const QString& sql)
{
    QSqlDatabase db = Database();
    QSqlQuery q(db);
    TReplyDeadline wait(db.driver());
    if (!q.exec(sql)) {
        RaiseWhenNoAnswer(wait, db.driver());
        RaiseSqlError(q.lastError(), QStringLiteral("Unable to execute the statement"));
    }
}

bool TSqlConnection::ClosedOrLostCode(const QString& nativeCode)
{
    if (!Database().isOpen())
        return true;
    if (FQtDriver == QLatin1String("QPSQL"))
        return nativeCode.startsWith(QLatin1String("08")) || nativeCode == QLatin1String("57P01")
               || nativeCode == QLatin1String("57P02") || nativeCode == QLatin1String("57P03");
    if (IsMySqlDriver(FQtDriver)) {
        static const char* const codes[] = {"2006", "2013", "2055", "1927", "1053", "2002", "2003"};
        for (const char* c : codes)
            if (nativeCode == QLatin1String(c))
                return true;
        return false;
    }
    return nativeCode.startsWith(QLatin1String("08"));
}

bool TSqlConnection::ConnectionBroken(const QString& nativeCode, const QString& probeSql)
{
    if (ClosedOrLostCode(nativeCode))
        return true;
    // The code says nothing: the connection is broken when it no longer answers.
    QSqlDatabase db = Database();
    QSqlQuery probe(db);
    TReplyDeadline wait(db.driver());
    if (probe.exec(probeSql))
        return false;
    if (wait.Fired()) {
        db.close();
        return true;
    }
    // A PostgreSQL transaction that is only aborted still answers with 25P02.
    return probe.lastError().nativeErrorCode() != QLatin1String("25P02");
}

bool TSqlConnection::ConnectionLost(const QString& nativeCode, const QString& message, const QString& probeSql)
{
    if (ClosedOrLostCode(nativeCode))
        return true;
    return HasLostConnectionWords(message) && ConnectionBroken(nativeCode, probeSql);
}

QSqlQuery* TSqlConnection::KeptStatement(const QString& text)
{
    for (auto it = FStatements.begin(); it != FStatements.end(); ++it)
        if (it->first == text) {
            if (it + 1 != FStatements.end())
                std::rotate(it, it + 1, FStatements.end());
            return FStatements.back().second.get();
        }
    return nullptr;
}

QSqlQuery& TSqlConnection::KeepStatement(const QString& text, std::unique_ptr<QSqlQuery> statement)
{
    DropStatement(text);
    if (int(FStatements.size()) >= kKeptStatements)
        FStatements.erase(FStatements.begin());
    FStatements.emplace_back(text, std::move(statement));
    return *FStatements.back().second;
}

void TSqlConnection::DropStatement(const QString& text)
{
    for (auto it = FStatements.begin(); it != FStatements.end(); ++it)
        if (it->first == text) {
            FStatements.erase(it);
            return;
        }
}

void TSqlConnection::DropStatements()
{
    FStatements.clear();
}

void TSqlConnection::TakeSavepoint()
{
    ExecuteDirect(FSavepointTaken ? QStringLiteral("release savepoint a; savepoint a")
                                  : QStringLiteral("savepoint a"));
    FSavepointTaken = true;
}

void TSqlConnection::RollbackToSavepoint()
{
    ExecuteDirect(QStringLiteral("rollback to a"));
}

void TSqlConnection::TakeHeldSavepoint(const QStringList& statements)
{
    for (const QString& s : statements)
        ExecuteDirect(s);
    FHeldSavepointState.push_back(FSavepointTaken);
    FSavepointTaken = false;
}

void TSqlConnection::EndHeldSavepoint(const QStringList& statements)
{
    const bool before = FHeldSavepointState.empty() ? FSavepointTaken : FHeldSavepointState.back();
    if (!FHeldSavepointState.empty())
        FHeldSavepointState.pop_back();
    FSavepointTaken = before;
    for (const QString& s : statements)
        ExecuteDirect(s);
}

// ---------------------------------------------------------------------------------------------
// TDbxConnection

QString TDbxConnection::QtDriverFor(const QString& DriverName)
{
    const QString d = LowerCase(DriverName);
    if (d == QLatin1String("devartpostgresql"))
        return QStringLiteral("QPSQL");
    if (d == QLatin1String("devartmysql"))
        return QSqlDatabase::isDriverAvailable(QStringLiteral("QMARIADB")) ? QStringLiteral("QMARIADB")
                                                                            : QStringLiteral("QMYSQL");
    // A driver name of the connection description, not a server type key.
    if (d == QLatin1String("oracle"))
        return QStringLiteral("QODBC");
    return QString();
}

void TDbxConnection::Open()
{
    if (OnLogin)
        OnLogin(this, Params);
    const QString qt = QtDriverFor(DriverName);
    if (qt.isEmpty())
        throw ESqlError(QStringLiteral("Unknown database driver %1").arg(DriverName), QString());
    QString host;
    int port = 0;
    SplitHostPort(Params.Values(QStringLiteral("HostName")), host, port);
    QString options;
    const int bound = ReadDbReplyBound();
    if (qt == QLatin1String("QPSQL"))
        // The quoted texts of the engine double their quotes and nothing else, which reads right
        // only with standard_conforming_strings on. It is a start-up option, so it holds before
        // the driver looks at how the server reads backslashes (and formats bound texts by that),
        // and over a database or role that sets it off.
        // Keepalives and the TCP user time-out end the connection to a machine or network that is
        // gone (a server process that is only stopped still has its kernel answer them: the wait
        // for a reply has its own bound, uReplyDeadline.h). The application name tells the
        // program's sessions among the server's (a run turned away by a queue's lock names its
        // holder by it).
        options = QStringLiteral("connect_timeout=%1;options='-c standard_conforming_strings=on';keepalives=1;"
                                 "keepalives_idle=%2;keepalives_interval=%3;keepalives_count=%4;"
                                 "tcp_user_timeout=%5;application_name=%6")
                      .arg(kConnectTimeoutSeconds)
                      .arg(kKeepaliveIdleSeconds)
                      .arg(kKeepaliveIntervalSeconds)
                      .arg(kKeepaliveCount)
                      .arg(kTcpUserTimeoutSeconds * 1000)
                      .arg(QLatin1String(kApplicationName));
    else if (IsMySqlDriver(qt))
        // The client library ends a wait for the server's reply after the read time-out (MariaDB's
        // library reads once; MySQL's own tries a read three times, so there the wait may be up
        // to three times the bound).
        options = QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=%2;MYSQL_OPT_WRITE_TIMEOUT=%2")
                      .arg(kConnectTimeoutSeconds)
                      .arg(bound);
    else
        options = QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(kConnectTimeoutSeconds);
    const QString password = Params.Values(QStringLiteral("Password"));
    // The password is handed to the driver and not kept among the parameters.
    Params.SetValues(QStringLiteral("Password"), QString());
    OpenWith(qt, host, port, Params.Values(QStringLiteral("Database")),
             Params.Values(QStringLiteral("User_Name")), password, options);
}

// ---------------------------------------------------------------------------------------------
// TAdoConnection

void TAdoConnection::Open()
{
    const QString odbc = AdoToOdbcConnectionString(ConnectionString, OdbcDriver);
    OpenWith(QStringLiteral("QODBC"), QString(), 0, odbc, QString(), QString(),
             QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1")
                 .arg(ConnectionTimeout > 0 ? ConnectionTimeout : kConnectTimeoutSeconds));
}

// ---------------------------------------------------------------------------------------------
// Connection strings

void SplitHostPort(const QString& text, QString& host, int& port)
{
    host = text;
    port = 0;
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0 || colon == text.size() - 1)
        return;
    const QString digits = text.mid(colon + 1);
    bool ok = false;
    const int p = digits.toInt(&ok);
    if (!ok || p <= 0 || p > 65535)
        return;
    for (QChar c : digits)
        if (!c.isDigit())
            return;
    host = text.left(colon);
    port = p;
}

QString PgIdentifier(const QString& name)
{
    static const QRegularExpression plain(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z_][A-Za-z0-9_$]*")));
    if (plain.match(name).hasMatch())
        return name;
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QString QuoteConnectionValue(const QString& value)
{
    bool needs = !value.isEmpty() && (value.front().isSpace() || value.back().isSpace());
    for (QChar c : value)
        if (c == u';' || c == u'{' || c == u'}' || c == u'=' || c == u'"' || c == u'\'')
            needs = true;
    if (!needs)
        return value;
    QString v = value;
    v.replace(QLatin1String("}"), QLatin1String("}}"));
    return u'{' + v + u'}';
}

std::vector<std::pair<QString, QString>> ParseConnectionString(const QString& text)
{
    std::vector<std::pair<QString, QString>> out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype eq = text.indexOf(u'=', i);
        if (eq < 0)
            break;
        const QString name = text.mid(i, eq - i).trimmed().toLower();
        qsizetype j = eq + 1;
        while (j < n && text[j] == u' ')
            ++j;
        QString value;
        if (j < n && (text[j] == u'"' || text[j] == u'\'' || text[j] == u'{')) {
            const QChar open = text[j];
            const QChar close = open == u'{' ? QChar(u'}') : open;
            ++j;
            while (j < n) {
                if (text[j] == close) {
                    if (j + 1 < n && text[j + 1] == close) {
                        value += close;
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                value += text[j++];
            }
            const qsizetype semi = text.indexOf(u';', j);
            i = semi < 0 ? n : semi + 1;
        } else {
            const qsizetype semi = text.indexOf(u';', j);
            const qsizetype end = semi < 0 ? n : semi;
            value = text.mid(j, end - j).trimmed();
            i = semi < 0 ? n : semi + 1;
        }
        if (!name.isEmpty())
            out.emplace_back(name, value);
    }
    return out;
}

QString AdoToOdbcConnectionString(const QString& adoString, const QString& odbcDriver)
{
    QString dataSource, user, password, catalog, extended;
    bool hasPassword = false, integrated = false;
    for (const auto& [name, value] : ParseConnectionString(adoString)) {
        if (name == QLatin1String("data source"))
            dataSource = value;
        else if (name == QLatin1String("user id") || name == QLatin1String("uid"))
            user = value;
        else if (name == QLatin1String("pwd") || name == QLatin1String("password")) {
            password = value;
            hasPassword = true;
        } else if (name == QLatin1String("initial catalog"))
            catalog = value;
        else if (name == QLatin1String("integrated security"))
            integrated = value.compare(QLatin1String("sspi"), Qt::CaseInsensitive) == 0
                         || value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        else if (name == QLatin1String("extended properties"))
            extended = value;
    }
    if (!extended.isEmpty())
        return extended;
    QString out;
    if (odbcDriver.isEmpty()) {
        out = QStringLiteral("DSN=") + QuoteConnectionValue(dataSource);
    } else {
        QString server = dataSource;
        QString port;
        const qsizetype comma = dataSource.indexOf(u',');
        if (comma >= 0) {
            server = dataSource.left(comma).trimmed();
            port = dataSource.mid(comma + 1).trimmed();
        } else {
            // The window's Host String is host:port on every server; FreeTDS would take the
            // whole text for a host name. An IPv6 address (colons in the host) stays as it is.
            QString host;
            int number = 0;
            SplitHostPort(dataSource.trimmed(), host, number);
            if (number > 0 && !host.contains(u':')) {
                server = host;
                port = QString::number(number);
            }
        }
        out = QStringLiteral("DRIVER={") + odbcDriver + QStringLiteral("};SERVER=") + QuoteConnectionValue(server);
        if (!port.isEmpty())
            out += QStringLiteral(";PORT=") + QuoteConnectionValue(port);
    }
    if (!user.isEmpty())
        out += QStringLiteral(";UID=") + QuoteConnectionValue(user);
    if (hasPassword)
        out += QStringLiteral(";PWD=") + QuoteConnectionValue(password);
    if (integrated)
        out += QStringLiteral(";Trusted_Connection=Yes");
    if (!catalog.isEmpty())
        out += QStringLiteral(";DATABASE=") + QuoteConnectionValue(catalog);
    return out;
}

// ---------------------------------------------------------------------------------------------
// TXQuery

TXQuery::TXQuery() : FParams(std::make_unique<TParams>()) {}

TXQuery::~TXQuery() = default;

QString TXQuery::Text() const
{
    return FLines ? FLines->Text() : FText;
}

void TXQuery::SetText(const QString& text)
{
    FText = text;
    FLines.reset();
}

TStringList* TXQuery::Lines()
{
    if (!FLines) {
        FLines = std::make_unique<TStringList>();
        FLines->SetText(FText);
    }
    return FLines.get();
}

TParams& TXQuery::Params()
{
    Sync();
    return *FParams;
}

void TXQuery::Sync()
{
    const QString text = Text();
    if (text == FParsedFor && !FParsedFor.isNull())
        return;
    auto fresh = std::make_unique<TParams>();
    FPositional = fresh->ParseSQL(text, true, Kind);
    fresh->AssignValues(*FParams);
    FParams = std::move(fresh);
    FParsedFor = text.isNull() ? QLatin1String("") : text;
}

namespace {

TFieldType FieldTypeOf(const QSqlField& f, bool& decimalText, const QString& qtDriver)
{
    decimalText = false;
    switch (f.metaType().id()) {
    case QMetaType::Bool:
        return ftBoolean;
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return ftSmallint;
    case QMetaType::Int:
        return ftInteger;
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return ftLargeint;
    case QMetaType::Float:
    case QMetaType::Double: {
        // Decimal columns arrive as exact text: PostgreSQL numeric, MariaDB DECIMAL.
        const int t = f.typeID();
        if ((qtDriver == QLatin1String("QPSQL") && t == 1700)
            || (IsMySqlDriver(qtDriver) && (t == 0 || t == 246))) {
            decimalText = true;
            return ftFMTBcd;
        }
        return ftFloat;
    }
    case QMetaType::QDate:
        return ftDate;
    case QMetaType::QTime:
        return ftTime;
    case QMetaType::QDateTime:
        return ftDateTime;
    case QMetaType::QByteArray:
        return ftBlob;
    case QMetaType::QString:
        return ftWideString;
    default:
        return ftString;
    }
}

QVariant BindValueOf(const TParam& p)
{
    const QVariant& v = p.Value();
    if (p.IsNull())
        return QVariant();
    switch (p.DataType()) {
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
        if (v.metaType().id() == QMetaType::Double)
            return DateTimeToQDateTime(v.toDouble());
        return v;
    default:
        return v;
    }
}

QString LiteralFor(const QSqlDriver* driver, const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("NULL");
    if (value.metaType().id() == QMetaType::QString) {
        // A text without quotes or backslashes has nothing the driver escapes: its literal is the
        // text between quotes. The driver's own search for them costs more than the rest of the
        // statement of a long piece.
        const QString text = value.toString();
        if (!text.contains(u'\'') && !text.contains(u'\\'))
            return u'\'' + text + u'\'';
    }
    QSqlField f(QString(), value.metaType());
    f.setValue(value);
    return driver->formatValue(f);
}

// The literal of a bound value that MariaDB and MySQL read the same whatever the session's
// sql_mode: a whole number, or a text without backslashes or NUL characters in single quotes with
// inner quotes doubled. Empty where the value needs the driver's binding.
QString MySqlPlainLiteral(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("NULL");
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toString();
    case QMetaType::Double: {
        // a whole number (a parameter of type "n" holds a double), exactly as the server would
        // compare the bound double
        const double d = value.toDouble();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9007199254740992.0)
            return QString::number(qlonglong(d));
        return QString();
    }
    case QMetaType::QString: {
        const QString text = value.toString();
        if (text.contains(u'\\') || text.contains(QChar(0)))
            return QString();
        QString quoted = text;
        return u'\'' + quoted.replace(u'\'', QStringLiteral("''")) + u'\'';
    }
    default:
        return QString();
    }
}

} // namespace

void TXQuery::Run(const QSqlDatabase& db, bool forResult, TSqlConnection* keeper, bool whole)
{
    Close();
    Sync();
    if (!db.isOpen())
        throw ESqlError(QStringLiteral("Not connected to the database"), QStringLiteral("08003"));
    // A statement on MariaDB or MySQL that asks for it and whose values are plain texts and
    // numbers sends them as literals: one round trip instead of the prepare and the execute (or,
    // for a kept statement, its reset and execute).
    QStringList plain;
    if (PlainLiterals && FParams->Count() > 0 && IsMySqlDriver(db.driverName())) {
        for (int i = 0; i < FParams->Count(); ++i) {
            plain << MySqlPlainLiteral(BindValueOf(*FParams->Items(i)));
            if (plain.last().isEmpty()) {
                plain.clear();
                break;
            }
        }
    }
    if (keeper && !forResult && FParams->Count() > 0 && plain.isEmpty() && IsMySqlDriver(db.driverName())) {
        RunKept(*keeper);
        return;
    }
    auto q = std::make_unique<QSqlQuery>(db);
    // Forward-only reads PostgreSQL's result row by row; the whole result comes at once otherwise.
    const bool wholePg = whole && db.driverName() == QLatin1String("QPSQL");
    q->setForwardOnly(!wholePg);
    q->setNumericalPrecisionPolicy(QSql::HighPrecision);
    bool ok;
    TReplyDeadline wait(db.driver());
    // whether the statement went as text, so a MariaDB/MySQL result is the client library's
    // stored result (a prepared one is not)
    bool asText = false;
    if (FParams->Count() == 0) {
        ok = q->exec(FParsedFor);
        asText = true;
    } else if (!plain.isEmpty()) {
        ok = q->exec(SubstituteMarkers(FParsedFor, [&](int index) { return plain[index]; }, Kind));
        asText = true;
    } else if (db.driverName() == QLatin1String("QPSQL")) {
        // The PostgreSQL driver sends bound values as literals it formats itself; formatting
        // them here with the same routine spares the PREPARE round trip and leaves markers the
        // driver would misread (a ":name" inside a dollar-quoted body or a comment) alone.
        const QSqlDriver* driver = db.driver();
        ok = q->exec(SubstituteMarkers(
            FParsedFor, [&](int index) { return LiteralFor(driver, BindValueOf(*FParams->Items(index))); }, Kind));
    } else {
        ok = q->prepare(FPositional);
        if (ok) {
            for (int i = 0; i < FParams->Count(); ++i)
                q->addBindValue(BindValueOf(*FParams->Items(i)));
            ok = q->exec();
        }
    }
    if (!ok) {
        RaiseWhenNoAnswer(wait, db.driver());
        RaiseSqlError(q->lastError(), QStringLiteral("Unable to execute the statement"));
    }
    FRowsAffected = q->numRowsAffected();
    if (!forResult)
        return;
    FColumns.clear();
    const QSqlRecord rec = q->record();
    const QString qtDriver = db.driverName();
    FColumns.reserve(size_t(rec.count()));
    for (int i = 0; i < rec.count(); ++i) {
        const QSqlField f = rec.field(i);
        TXColumn c;
        c.Name = f.name();
        c.DataType = FieldTypeOf(f, c.DecimalText, qtDriver);
        c.Size = f.length() > 0 ? int(f.length()) : 0;
        c.NativeType = f.typeID();
        const int meta = f.metaType().id();
        c.Unsigned = meta == QMetaType::UInt || meta == QMetaType::ULong || meta == QMetaType::ULongLong
                     || meta == QMetaType::UShort || meta == QMetaType::UChar;
        FColumns.push_back(c);
    }
    FMyText = asText && IsMySqlDriver(qtDriver) ? StoredMySqlResult(*q, FColumns.size()) : nullptr;
    // the driver reads a forward result one row per fetch, which RawValue's reading again relies on
    FMyResult = q->isForwardOnly() ? FMyText : nullptr;
    FQuery = std::move(q);
    FWholePg = wholePg;
    FActive = true;
    FEof = !Fetch();
    FEmpty = FEof;
    FAtFirst = true;
}

bool TXQuery::Fetch()
{
    // The place of the row the driver is about to fetch, so RawValue can read that row again.
    void* node = FMyResult ? MySqlRows().Tell(FMyResult) : nullptr;
    // A forward PostgreSQL result comes row by row: each fetch waits for the server.
    QSqlDriver* driver = const_cast<QSqlDriver*>(FQuery->driver());
    TReplyDeadline wait(driver);
    if (FQuery->next()) {
        FMyRowNode = node;
        return true;
    }
    // The end of the rows, or a failure while reading them: a result cut short by a lost
    // connection must not read as a complete one.
    const QSqlError e = FQuery->lastError();
    if (e.isValid() && e.type() != QSqlError::NoError) {
        FQuery.reset();
        FActive = false;
        RaiseWhenNoAnswer(wait, driver);
        RaiseSqlError(e, QStringLiteral("Unable to fetch the next row"));
    }
    return false;
}

void TXQuery::Open(const QSqlDatabase& db)
{
    Run(db, true);
}

void TXQuery::OpenWhole(const QSqlDatabase& db)
{
    Run(db, true, nullptr, true);
}

void TXQuery::ExecSQL(const QSqlDatabase& db)
{
    Run(db, false);
}

void TXQuery::ExecSQL(TSqlConnection& connection)
{
    Run(connection.Database(), false, &connection);
}

QSqlQuery& TXQuery::ExecKept(TSqlConnection& keeper)
{
    // Preparing costs the server a round trip and a parse of its own; a statement run again
    // with other values skips both. The values are bound by position afresh at every run.
    QSqlQuery* q = keeper.KeptStatement(FPositional);
    if (!q) {
        auto fresh = std::make_unique<QSqlQuery>(keeper.Database());
        fresh->setForwardOnly(true);
        fresh->setNumericalPrecisionPolicy(QSql::HighPrecision);
        if (!fresh->prepare(FPositional))
            RaiseSqlError(fresh->lastError(), QStringLiteral("Unable to execute the statement"));
        q = &keeper.KeepStatement(FPositional, std::move(fresh));
    }
    for (int i = 0; i < FParams->Count(); ++i)
        q->bindValue(i, BindValueOf(*FParams->Items(i)));
    if (!q->exec()) {
        const QSqlError e = q->lastError();
        keeper.DropStatement(FPositional);
        RaiseSqlError(e, QStringLiteral("Unable to execute the statement"));
    }
    return *q;
}

void TXQuery::RunKept(TSqlConnection& keeper)
{
    QSqlQuery& q = ExecKept(keeper);
    FRowsAffected = q.numRowsAffected();
    q.finish();
}

bool TXQuery::HasRow(TSqlConnection& connection)
{
    const QSqlDatabase db = connection.Database();
    Close();
    Sync();
    if (!db.isOpen())
        throw ESqlError(QStringLiteral("Not connected to the database"), QStringLiteral("08003"));
    if (FParams->Count() == 0 || !IsMySqlDriver(db.driverName())) {
        Run(db, true);
        const bool found = !FEmpty;
        Close();
        return found;
    }
    QSqlQuery& q = ExecKept(connection);
    const bool found = q.next();
    if (!found) {
        // No row, or a failure while reading it: a result cut short must not read as empty.
        const QSqlError e = q.lastError();
        if (e.isValid() && e.type() != QSqlError::NoError) {
            connection.DropStatement(FPositional);
            RaiseSqlError(e, QStringLiteral("Unable to fetch the next row"));
        }
    }
    FRowsAffected = q.numRowsAffected();
    q.finish();
    return found;
}

void TXQuery::Close()
{
    if (FQuery) {
        // A forward PostgreSQL result not read to its end is drained from the server.
        QSqlDriver* driver = const_cast<QSqlDriver*>(FQuery->driver());
        TReplyDeadline wait(driver);
        FQuery.reset();
        if (wait.Fired() && driver)
            driver->close();
    }
    FWholePg = false;
    FMyText = nullptr;
    FPgResult = nullptr;
    FMyResult = nullptr;
    FMyRowNode = nullptr;
    FMyRow = nullptr;
    FMyLengths = nullptr;
    FMyRowAt = -1;
    FActive = false;
    FEof = true;
    FEmpty = true;
    FAtFirst = false;
}

int TXQuery::Size() const
{
    return FActive && FQuery ? FQuery->size() : -1;
}

int TXQuery::At() const
{
    return FActive && FQuery ? FQuery->at() : -1;
}

void TXQuery::First(const QSqlDatabase& db)
{
    if (!FActive || FAtFirst)
        return;
    Open(db);
}

void TXQuery::Next()
{
    if (!FActive || FEof)
        return;
    FAtFirst = false;
    FEof = !Fetch();
}

int TXQuery::IndexOf(const QString& name) const
{
    const int n = int(FColumns.size());
    if (FLastIndex < n && FColumns[size_t(FLastIndex)].Name.compare(name, Qt::CaseInsensitive) == 0)
        return FLastIndex;
    for (int i = 0; i < n; ++i)
        if (FColumns[size_t(i)].Name.compare(name, Qt::CaseInsensitive) == 0) {
            FLastIndex = i;
            return i;
        }
    return -1;
}

QVariant TXQuery::Value(int index) const
{
    if (!FActive || FEof || index < 0 || index >= int(FColumns.size()))
        return QVariant();
    QVariant v = FQuery->value(index);
    if (v.isNull())
        return QVariant();
    return v;
}

const void* TXQuery::PgWhole() const
{
    if (!FActive || FEof || !FWholePg)
        return nullptr;
    if (!FPgResult) {
        // The PostgreSQL driver's handle of a result is its libpq result (named by its struct).
        const QVariant h = FQuery->result()->handle();
        if (!h.isValid() || (qstrcmp(h.typeName(), "PGresult*") != 0 && qstrcmp(h.typeName(), "pg_result*") != 0))
            return nullptr;
        const PGresult* r = *static_cast<PGresult* const*>(h.constData());
        // every column in text form, as the driver asks for it
        if (!r || PQnfields(r) != int(FColumns.size()))
            return nullptr;
        for (int i = 0; i < PQnfields(r); ++i)
            if (PQfformat(r, i) != 0)
                return nullptr;
        FPgResult = r;
    }
    return FPgResult;
}

bool TXQuery::RawValue(int index, const char*& data, int& size) const
{
    if (index < 0 || index >= int(FColumns.size()))
        return false;
    if (FMyResult && FActive && !FEof)
        return MySqlRawValue(index, data, size);
    const PGresult* r = static_cast<const PGresult*>(PgWhole());
    if (!r)
        return false;
    const int row = FQuery->at();
    data = PQgetvalue(r, row, index);
    size = PQgetlength(r, row, index);
    // a null reads as an empty text; only an empty one can be a null
    if (!data || (size == 0 && PQgetisnull(r, row, index))) {
        data = nullptr;
        size = 0;
    }
    return true;
}

TXQuery::TRawForm TXQuery::RawForm() const
{
    if (!FActive || !FQuery)
        return TRawForm::None;
    if (FWholePg)
        return PgWhole() ? TRawForm::PgText : TRawForm::None;
    return FMyText ? TRawForm::MyText : TRawForm::None;
}

bool TXQuery::EachTextRow(const std::function<void(const char* const* data, const int* sizes)>& row)
{
    const TRawForm form = RawForm();
    if (form == TRawForm::None)
        return false;
    const int n = int(FColumns.size());
    std::vector<const char*> data(static_cast<size_t>(n));
    std::vector<int> sizes(static_cast<size_t>(n));
    if (FEof) {
        // nothing left
    } else if (form == TRawForm::PgText) {
        int at = 0, rows = 0;
        const PGresult* r = static_cast<const PGresult*>(WholeResult(at, rows));
        for (int k = at; r && k < rows; ++k) {
            for (int i = 0; i < n; ++i) {
                const int size = PQgetlength(r, k, i);
                // a null reads as an empty text; only an empty one can be a null
                data[size_t(i)] = size == 0 && PQgetisnull(r, k, i) ? nullptr : PQgetvalue(r, k, i);
                sizes[size_t(i)] = size;
            }
            row(data.data(), sizes.data());
        }
    } else {
        const TMySqlRows& c = MySqlRows();
        void* r = FMyText;
        const unsigned long long rows = c.NumRows(r);
        const int at = FQuery->at();
        if (at >= 0) {
            // The driver stands on a row it has fetched; the stored rows are read from there on.
            c.DataSeek(r, (unsigned long long)at);
            for (unsigned long long k = (unsigned long long)at; k < rows; ++k) {
                char** cells = c.Fetch(r);
                const unsigned long* lengths = cells ? c.Lengths(r) : nullptr;
                if (!cells || !lengths)
                    break;
                for (int i = 0; i < n; ++i) {
                    data[size_t(i)] = cells[i];
                    sizes[size_t(i)] = cells[i] ? int(lengths[i]) : 0;
                }
                row(data.data(), sizes.data());
            }
        }
    }
    FEof = true;
    FAtFirst = false;
    return true;
}

const void* TXQuery::WholeResult(int& row, int& rows) const
{
    const PGresult* r = static_cast<const PGresult*>(PgWhole());
    if (!r)
        return nullptr;
    row = FQuery->at();
    rows = PQntuples(r);
    return r;
}

bool TXQuery::MySqlRawValue(int index, const char*& data, int& size) const
{
    const int at = FQuery->at();
    if (FMyRowAt != at) {
        // The driver's current row, fetched once more from where it was. The driver reads
        // forward one row per fetch, so that leaves the result's cursor where the driver left it
        // (just past that row) and makes the library's current row the driver's again: nothing
        // the driver reads next changes. (Seeking back would clear the current row.)
        const TMySqlRows& my = MySqlRows();
        FMyRow = nullptr;
        FMyLengths = nullptr;
        if (FMyRowNode) {
            my.Seek(FMyResult, FMyRowNode);
            FMyRow = my.Fetch(FMyResult);
            FMyLengths = FMyRow ? my.Lengths(FMyResult) : nullptr;
        }
        FMyRowAt = at;
    }
    if (!FMyRow || !FMyLengths)
        return false;
    data = FMyRow[index];
    size = data ? int(FMyLengths[index]) : 0;
    return true;
}

// ---------------------------------------------------------------------------------------------

namespace {

QString DecimalText(const QString& raw)
{
    QString s = raw;
    const qsizetype point = s.indexOf(u'.');
    if (point >= 0) {
        qsizetype end = s.size();
        while (end > point + 1 && s[end - 1] == u'0')
            --end;
        if (end == point + 1)
            --end;
        s.truncate(end);
        const QChar sep = FormatSettings().DecimalSeparator;
        if (sep != u'.' && end > point)
            s[point] = sep;
    }
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

} // namespace

QString ValueText(const QVariant& value, const TXColumn& column)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.metaType().id()) {
    case QMetaType::QString: {
        if (column.DecimalText || column.DataType == ftFMTBcd)
            return DecimalText(value.toString());
        // A floating-point column the driver hands as the server's text (MariaDB outside
        // prepared statements) reads as a double does: in the display's form.
        bool ok = false;
        const double d = column.DataType == ftFloat ? value.toString().toDouble(&ok) : 0.0;
        return ok ? FloatToStr(d) : value.toString();
    }
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Long:
        return QString::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong:
        return QString::number(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return FloatToStr(value.toDouble());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDateTime:
        return DateTimeToStr(QDateTimeToDateTime(value.toDateTime()));
    case QMetaType::QDate:
        return DateToStr(QDateToDateTime(value.toDate()));
    case QMetaType::QTime: {
        const QTime t = value.toTime();
        return TimeToStr(t.isValid() ? double(t.msecsSinceStartOfDay()) / 86400000.0 : 0.0);
    }
    case QMetaType::QByteArray:
        return FromCp1252(value.toByteArray());
    default:
        return value.toString();
    }
}

// ---------------------------------------------------------------------------------------------

QString SubstituteMarkers(const QString& sql, const std::function<QString(int index)>& valueOf,
                          std::optional<TDbKind> kind)
{
    QString out;
    out.reserve(sql.size() + 16);
    int index = 0;
    ForEachSqlMarker(
        sql, kind, [&](QStringView piece) { out += piece; }, [&](const QString&) { out += valueOf(index++); });
    return out;
}
