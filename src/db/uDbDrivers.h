#pragma once
// The driver objects of a connection record and the query component of a dataset: our layers
// over QtSql in place of the dbExpress and ADO components the session was written against.
//
//  - TDbxConnection: the "dbx" family. Its DriverName picks the Qt driver: "DevartPostgreSQL"
//    QPSQL, "DevartMySQL" QMARIADB (QMYSQL when that is all there is), "oracle" QODBC with the
//    connect identifier as the ODBC data source. A login handler fills the named parameters
//    (HostName, Database, User_Name, Password, ...) at the moment of connecting.
//  - TAdoConnection: the "ado" family, always QODBC. Its ConnectionString keeps the ADO form
//    the session builds; Open translates it into an ODBC connection string
//    (AdoToOdbcConnectionString) for unixODBC, with FreeTDS for Microsoft SQL Server.
//
// Every connected session gets what keeps the SQL of the engine correct on its server: MariaDB
// and MySQL sessions add NO_BACKSLASH_ESCAPES to their sql_mode (strict mode stays) and read
// committed rows (READ COMMITTED), PostgreSQL sessions start with standard_conforming_strings on
// (whatever the server or the database says) and set DateStyle to 'ISO, DMY'.
//
// Each object registers one QSqlDatabase under a connection name of its own (unique per
// process), and removes it when it is destroyed. Failures raise ESqlError.

#include "Errors.h"
#include "FieldTypes.h"
#include "StringList.h"
#include "uDbKind.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSqlDatabase;
class QSqlError;
class QSqlQuery;
class TParams;

// A failure reported by QtSql, with the driver's own code (PostgreSQL's SQLSTATE, MariaDB's error
// number, ODBC's code) so the database layer can tell a broken connection from an ordinary error.
class ESqlError : public EDatabaseError {
public:
    ESqlError(QString message, QString nativeCode);
    const QString& NativeCode() const noexcept { return FNativeCode; }

private:
    QString FNativeCode;
};

// The message of a QtSql error as the engine shows it: the server's text, else the driver's.
QString SqlErrorMessage(const QSqlError& error);
[[noreturn]] void RaiseSqlError(const QSqlError& error, const QString& fallback);

// What the connection objects have in common: one QSqlDatabase, its transaction state and the
// statements run directly on it.
class TSqlConnection {
public:
    TSqlConnection();
    virtual ~TSqlConnection();
    TSqlConnection(const TSqlConnection&) = delete;
    TSqlConnection& operator=(const TSqlConnection&) = delete;

    // Component name, as the session sets it (the connection's name).
    QString Name;
    bool LoginPrompt = false;

    virtual void Open() = 0;
    bool Connected() const;
    // Closes the database connection; the registration stays for the next Open.
    void Close();

    // The QtSql connection (invalid before the first Open).
    QSqlDatabase Database() const;
    // The Qt driver in use after Open ("QPSQL", "QMARIADB", "QODBC", ...).
    const QString& QtDriver() const { return FQtDriver; }

    bool InTransaction() const { return FInTransaction; }
    void StartTransaction();
    void Commit();
    void Rollback();
    // A commit sent while no transaction was begun here (Oracle sessions commit that way).
    void CommitWork();

    // Runs a statement without a result directly on the connection.
    void ExecuteDirect(const QString& sql);

    // Whether the connection is broken after a failure with the given driver code: the code
    // says so, or the connection no longer answers the trivial query probeSql.
    bool ConnectionBroken(const QString& nativeCode, const QString& probeSql);
    // Whether a failure with the given driver code and message lost the connection: the
    // connection's state (PQstatus on PostgreSQL) or the code (SQLSTATE class 08 and 57P01 to
    // 57P03, MariaDB's numbers of a dropped connection) say so in whatever language the client
    // library speaks; otherwise a message with the lost-connection words is asked of the probe.
    bool ConnectionLost(const QString& nativeCode, const QString& message, const QString& probeSql);
    // The state or the code alone, without the probe.
    bool ClosedOrLostCode(const QString& nativeCode);

    // PostgreSQL: a statement inside a transaction runs under the savepoint "a". The savepoint
    // left by the previous statement is released together with taking the new one, so they do
    // not nest deeper with every statement of a long transaction.
    void TakeSavepoint();
    void RollbackToSavepoint();
    // The savepoints of a callee's transaction under a transaction hold, each its statements run
    // in order. Taking one makes the next statement take a fresh statement savepoint after it
    // (releasing the older "a" would release the callee's savepoint with it); ending one (release
    // or roll back) brings back the statement savepoint state from before it.
    void TakeHeldSavepoint(const QStringList& statements);
    void EndHeldSavepoint(const QStringList& statements);

    // Prepared statements kept on the connection for the next run of the same text, so a write
    // repeated row after row is prepared once (TXQuery::ExecSQL(TSqlConnection&)). They belong
    // to the server session they were prepared in: Close, a new Open and the destructor drop
    // them all. A few texts are kept; the least recently used goes first.
    QSqlQuery* KeptStatement(const QString& text);
    QSqlQuery& KeepStatement(const QString& text, std::unique_ptr<QSqlQuery> statement);
    void DropStatement(const QString& text);
    void DropStatements();
    int KeptStatementCount() const { return int(FStatements.size()); }
    // Enough for a routine that cycles through a table's worth of texts per object (the deletes,
    // finds and inserts of an iview's nine tables) to find each statement kept on its next round.
    static constexpr int kKeptStatements = 24;

protected:
    // Registers (or re-registers for another driver) and opens the QtSql connection; raises
    // ESqlError with the server's message on failure. The password never reaches a message.
    void OpenWith(const QString& qtDriver, const QString& host, int port, const QString& database,
                  const QString& user, const QString& password, const QString& options);
    // Statements every new session of the driver runs.
    void SetUpSession();
    void ResetState();

    QString FQtConnectionName;
    QString FQtDriver;
    bool FInTransaction = false;
    bool FSavepointTaken = false;
    // FSavepointTaken as it was when each open held savepoint was taken, innermost last.
    std::vector<bool> FHeldSavepointState;

private:
    // Most recently used last.
    std::vector<std::pair<QString, std::unique_ptr<QSqlQuery>>> FStatements;
};

class TDbxConnection;
using TDbxLoginEvent = std::function<void(TDbxConnection* Database, TStringList& LoginParams)>;

class TDbxConnection : public TSqlConnection {
public:
    QString ConnectionName, DriverName, GetDriverFunc, LibraryName, VendorLib;
    TStringList Params;
    TDbxLoginEvent OnLogin;

    // Calls the login handler on Params, then connects with the values it set.
    void Open() override;
    // The Qt driver for DriverName; "" for one this layer does not know.
    static QString QtDriverFor(const QString& DriverName);
};

class TAdoConnection : public TSqlConnection {
public:
    QString ConnectionString;
    // ODBC driver for the server form of the connection string ("" keeps a data source name).
    QString OdbcDriver;
    int ConnectionTimeout = 15;
    int CommandTimeout = 30;

    void Open() override;
};

// Whether the sessions this process opens from now on are a job run's: the server's idle limits
// then never end them (see SetUpSession). A job run's session idles while it waits on other work
// of the run (its import's workers posting, a mail server's reply); ended there, it would lose the
// session locks the run stands on.
void SetJobRunSessions(bool on);
bool JobRunSessions();
// The wait_timeout a job run's MariaDB or MySQL session sets: the largest the servers take, far
// above every bounded wait of a run (a dead client's session still ends by the server's TCP
// keepalive).
constexpr int kJobRunWaitTimeoutSeconds = 31536000;

// A schema, user or database name in PostgreSQL statement text: a plain name (letters, digits,
// _ and $, not starting with a digit or $) as it is, so the server folds it to lower case as it
// always did; any other name quoted, so that it stays one name whatever it holds.
QString PgIdentifier(const QString& name);

// Splits "host:port" (a trailing colon and digits); the port is 0 when none is given.
void SplitHostPort(const QString& text, QString& host, int& port);

// Quotes an ODBC or ADO connection-string value in braces when it holds characters that would
// end or change the attribute (";", "{", "}", "=", leading or trailing blanks); a "}" inside is
// doubled. Other values are returned as they are.
QString QuoteConnectionValue(const QString& value);

// Translates the ADO connection string into the ODBC one that QODBC opens. With odbcDriver set,
// the server form: DRIVER={odbcDriver};SERVER=...;PORT=...;UID=...;PWD=...;DATABASE=...
// ("Data Source" "host,port" gives SERVER and PORT); "Integrated Security=SSPI" becomes
// Trusted_Connection=Yes. Without it, "Data Source" names an ODBC data source (DSN=...).
// "Extended Properties" holds an ODBC string of its own, which is used as it is. Values are
// quoted with QuoteConnectionValue.
QString AdoToOdbcConnectionString(const QString& adoString, const QString& odbcDriver);

// Parses "name=value;..." with values quoted in "...", '...' or {...}; names lower-cased.
std::vector<std::pair<QString, QString>> ParseConnectionString(const QString& text);

// ---------------------------------------------------------------------------------------------
// The query component of a dataset: statement text (and its lines), the ":name" parameters of
// that text, and the result of the last open, read forward.

struct TXColumn {
    QString Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    // A decimal column whose values arrive as text (kept exact).
    bool DecimalText = false;
    // The driver's own type of the column (PostgreSQL: the type's OID; MariaDB/MySQL: the
    // field type), which tells apart what DataType merges: single from double floats, and with
    // Unsigned, unsigned from signed integers.
    int NativeType = 0;
    bool Unsigned = false;
};

class TXQuery {
public:
    TXQuery();
    ~TXQuery();
    TXQuery(const TXQuery&) = delete;
    TXQuery& operator=(const TXQuery&) = delete;

    // Statement text as the caller set it (the lines joined with CR LF when set by lines).
    QString Text() const;
    void SetText(const QString& text);
    // The statement lines; the caller may change them in place.
    TStringList* Lines();
    // Parameters of the statement's ":name" markers; rebuilt when the text changes, keeping
    // the values of parameters that keep their name.
    TParams& Params();

    int CommandTimeout = 0;
    // The kind of server the statement runs on, whose reading of the text finds its markers;
    // set before the text. Without one the markers are read by the rules of no server.
    std::optional<TDbKind> Kind;
    // On MariaDB and MySQL, every run sends values that read the same in every sql_mode (whole
    // numbers, texts without backslashes or NUL characters) as literals in the statement, which
    // costs one round trip instead of a prepare and an execute (a kept statement's reset and
    // execute for ExecSQL on a connection); the result then comes as text, so a reader sets this
    // only where its columns read back the same either way. A statement with any other value
    // binds them all, as without it.
    bool PlainLiterals = false;

    // Runs the statement and positions on the first row. Raises ESqlError.
    void Open(const QSqlDatabase& db);
    // The same for a reader that takes every row at once: PostgreSQL then sends the whole result
    // in one reply instead of one reply (and one result object) per row, and a failure anywhere
    // in the rows raises here rather than at a later Next.
    void OpenWhole(const QSqlDatabase& db);
    void ExecSQL(const QSqlDatabase& db);
    // The same on the connection's database; on MariaDB and MySQL a statement with parameters
    // runs on the connection's kept prepared statement of its text (prepared on first use). A
    // failed run drops the kept statement, so the next run prepares afresh.
    void ExecSQL(TSqlConnection& connection);
    // Whether the statement gives at least one row; nothing of the result is kept. On MariaDB
    // and MySQL a statement with parameters runs on the connection's kept prepared statement of
    // its text, as ExecSQL(TSqlConnection&) does, so the statement must give the same columns
    // whatever the tables hold ("select 1 from ..."): a kept select's result shape is the one it
    // was prepared with.
    bool HasRow(TSqlConnection& connection);
    void Close();
    bool Active() const { return FActive; }
    bool Eof() const { return FEof; }
    bool IsEmpty() const { return FEmpty; }
    // The rows of the open result; -1 when the driver does not tell (or nothing is open).
    int Size() const;
    // The current row's place in the result, from 0 (negative when there is none).
    int At() const;
    // To the first row: nothing at the first row, else the statement runs again.
    void First(const QSqlDatabase& db);
    void Next();
    int RowsAffected() const { return FRowsAffected; }

    int FieldCount() const { return int(FColumns.size()); }
    const TXColumn& Column(int index) const { return FColumns[size_t(index)]; }
    // Ignoring case; -1 when absent.
    int IndexOf(const QString& name) const;
    // The value of the current row (a null QVariant for a null or when closed).
    QVariant Value(int index) const;
    // The current row's value as the bytes the server sent for it, for a reader that makes its
    // own text from them: PostgreSQL's text form in the session's UTF-8, valid until the query
    // closes (data is nullptr for a null), for a result PostgreSQL sent whole (OpenWhole); on
    // MariaDB and MySQL, the text the server sent for a statement that went as text (no
    // parameters, or plain literals), which the driver keeps whole, read from the client
    // library's own row. False otherwise (a prepared statement, a client library that cannot
    // be found), and then Value is the way.
    bool RawValue(int index, const char*& data, int& size) const;
    // The libpq result (a PGresult) behind RawValue and the row the query stands on, for a
    // reader that takes every remaining row and column of it at once; nullptr where RawValue
    // does not hold. Valid until the query closes or moves.
    const void* WholeResult(int& row, int& rows) const;
    // How the client library holds the open result, for a reader of the server's bytes:
    // PostgreSQL's whole text result (RawValue, WholeResult), or a MariaDB or MySQL result of
    // the text protocol (a statement without bound values, or sent with plain literals), whose
    // rows the client library keeps (EachTextRow).
    enum class TRawForm { None, PgText, MyText };
    TRawForm RawForm() const;
    // Calls row(data, sizes) once per row from the current one to the end, with each column's
    // bytes as the server sent them in text form (data[i] nullptr for a null), and leaves the
    // query at its end; false, with nothing called, where RawForm() is None.
    bool EachTextRow(const std::function<void(const char* const* data, const int* sizes)>& row);
    // Whether RawValue's bytes are MariaDB's or MySQL's text protocol (column types are then
    // the client library's field types), not PostgreSQL's.
    bool RawIsMySql() const { return FMyResult != nullptr; }

private:
    void Sync();
    void Run(const QSqlDatabase& db, bool forResult, TSqlConnection* keeper = nullptr, bool whole = false);
    void RunKept(TSqlConnection& keeper);
    QSqlQuery& ExecKept(TSqlConnection& keeper);
    bool Fetch();
    const void* PgWhole() const;
    bool MySqlRawValue(int index, const char*& data, int& size) const;

    QString FText;
    std::unique_ptr<TStringList> FLines; // authoritative while set
    std::unique_ptr<TParams> FParams;
    QString FParsedFor;    // the text FParams and FPositional were built from
    QString FPositional;   // the text with '?' markers
    std::unique_ptr<QSqlQuery> FQuery;
    std::vector<TXColumn> FColumns;
    bool FActive = false, FEof = true, FEmpty = true, FAtFirst = false;
    // A whole PostgreSQL result: its rows are those of one libpq result, found on first use
    bool FWholePg = false;
    // A MariaDB or MySQL result of the text protocol: the client library's stored result
    void* FMyText = nullptr;
    mutable const void* FPgResult = nullptr;
    // A MariaDB/MySQL result sent as text: the client library's result, the place of the
    // current row in it (taken before the driver fetched that row), and that row's values and
    // lengths once read (FMyRowAt: the row they belong to).
    mutable void* FMyResult = nullptr;
    void* FMyRowNode = nullptr;
    mutable char** FMyRow = nullptr;
    mutable unsigned long* FMyLengths = nullptr;
    mutable int FMyRowAt = -1;
    int FRowsAffected = 0;
    mutable int FLastIndex = 0;
};

// The text of a result value as the engine reads columns: numbers through the process-wide
// format, dates as DateTimeToStr / DateToStr / TimeToStr, bytes as Windows-1252 text, decimals
// exact with the process-wide decimal separator, "" for a null.
QString ValueText(const QVariant& value, const TXColumn& column);

// The statement with every ":name" marker replaced by valueOf(its position among the markers),
// reading the text as the parameter list is built for the same kind (ForEachSqlMarker: quotes,
// comments, "::" casts and dollar-quoted bodies hold no markers).
QString SubstituteMarkers(const QString& sql, const std::function<QString(int index)>& valueOf,
                          std::optional<TDbKind> kind = std::nullopt);
