#pragma once
// The application administration object of one command: the database side of a new application
// (an Oracle user, a Microsoft SQL Server database with its login, user and schema, a MySQL or
// MariaDB user and database, a PostgreSQL role, database and schema), the application list
// "qvapps.xml", the password file of a database user, password changes and removal, and the
// statement list of the platform's tables, seed rows and routines that CreateTables runs.
//
// One object serves one command: the caller fills the public fields from the sign-in and the
// command's entries, calls the operations in the order of the command and frees the object.
// Every statement runs on the session of the caller's definition store (qvpro->dbm). Failures
// raise EQvError with the message the administrator is shown.
//
// Safety rules of this unit:
//  - user, role, schema and database names are checked against a strict pattern before any
//    statement is built, and quoted in the dialect where they are spliced into DDL (PostgreSQL
//    "name", MySQL/MariaDB `name`, Microsoft SQL Server [name]; Oracle takes the checked name
//    bare, because a quoted Oracle name would change its case rules);
//  - passwords go into their statements as escaped literals, and are refused before anything is
//    created when they hold a character that cannot be written safely or stored in the password
//    file; the trace never sees a statement with a password in it; PostgreSQL and MariaDB get
//    the password as the verifier or hash the server stores, computed here, so the server's own
//    log of a failing statement holds no password;
//  - names the server reserves, and names of accounts that exist, are refused before anything is
//    created;
//  - an application's user gets the rights to own and change its own schema or database, and no
//    right on the server beyond it;
//  - the password files and the application list are written readable by their owner only.

#include "Errors.h"
#include "XmlDoc.h"
#include "uDbKind.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <utility>

class IMD5;
class TDBManager;
class TQvProvider;
class TStringList;
class TXDS;

// The user part of a combined name user\database: the text before the first backslash (all of
// it without one).
QString UserPart(const QString& name);

// The window controls that CreateTables updates, as small shapes the window implements, so this
// engine unit never sees a widget.
class IAppStatusLabel {
public:
    virtual ~IAppStatusLabel() = default;
    // Sets the caption; the window repaints it (and takes pending input) as often as suits it
    // during a long run.
    virtual void SetCaption(const QString& text) = 0;
};

class IAppStatusMemo {
public:
    virtual ~IAppStatusMemo() = default;
    virtual void Clear() = 0;
    virtual void Add(const QString& line) = 0;
};

class IAppProgressBar {
public:
    virtual ~IAppProgressBar() = default;
    virtual void StepIt() = 0;
};

class TAppTables {
public:
    // The database kinds the statement lists are written for: MsSql, MySql, Oracle and Postgre.
    // DialectOf gives MariaDB MySql's lists and any other key Oracle's, so a switch over a
    // dialect groups MariaDb with MySql and Access and Unknown with Oracle.
    using TDialect = TDbKind;

    TAppTables();
    virtual ~TAppTables();
    TAppTables(const TAppTables&) = delete;
    TAppTables& operator=(const TAppTables&) = delete;

    // ---- Application list and database users ----------------------------------------------
    // Reads StartPath + "qvapps.xml" into xml and returns its root element.
    TXMLNode LoadAppXML();
    // True when no element of enode bears appName (without regard to case); else raises
    // "Application Name already exists".
    bool ValidateCreateAppEntry();
    // Appends the element of appName (cut at a backslash) with its connection children and saves
    // the list.
    void AddAppNode();
    // The same element marked as unfinished: a creation stopped and what it made could not be
    // removed. Remove Application finishes the job later (DropUser then leaves out what does
    // not exist); the application sign-in does not offer it.
    void AddUnfinishedAppNode();
    // Whether an element of the application list is marked as unfinished.
    static bool IsUnfinished(const TXMLNode& app);
    // Creates the database side of the new application for dbDriver / dbName and writes the
    // password file. PostgreSQL leaves the session connected as the new role in its database,
    // Microsoft SQL Server leaves it working in the new database.
    bool CreateDBUser(const QString& uname, const QString& pwd);
    bool ChangeDBUserassword(const QString& uname, const QString& pwd);
    // Raises DispStr + " name " + Uname + " already exists" when the name is taken; on
    // PostgreSQL it also sets DBFound for an existing database. False without a query when the
    // driver is neither "dbx" nor "ado".
    bool ValidateUser(const QString& Uname, const QString& DispStr);
    // Gives a database restored onto a Microsoft SQL Server the login and the mapped database
    // user the platform signs in with (uname names the database, the login and the user). The
    // session stays in that database. Raises with the failing step's message.
    bool CreateDbConnection(const QString& uname);
    // Drops the database side of dbuser, removes the list element uname and saves the list. For
    // an unfinished application (DropUnfinished, or a list element marked so) what does not
    // exist is left out instead of failing.
    bool DropUser(const QString& dbuser, const QString& uname);
    // Prepares the statement list for dbName and runs it on the session (see the .cpp).
    bool CreateTables();
    // The statements CreateTables prepared (without those of the set-up steps that ran at once:
    // PostgreSQL's DateDiff function, the MySQL/MariaDB connection-number sequence).
    const TStringList& StatementList() const { return *tl; }

    // ---- Settings and helpers other parts use ----------------------------------------------
    // The default administrator password of a new application (installation setting
    // "DefaultAdminPassword"); the sign-in that follows a creation offers the same value.
    static QString DefaultAdminPassword();
    // The lower-case hexadecimal MD5 of the UTF-8 bytes of a password, as qvusers stores it.
    static QString PasswordDigest(const QString& password);
    // The strict pattern of user, role, schema and database names: a letter or "_", then
    // letters, digits and "_", at most 63 characters.
    static bool IsValidDbName(const QString& name);
    // Raises a clear message when the name (of the kind given, e.g. "database user") does not
    // follow the pattern.
    static void CheckDbName(const QString& name, const QString& kind);
    // Raises a clear message when the password cannot be written into the statements of the
    // database type or stored in the password file.
    static void CheckPassword(const QString& password, TDialect dialect);
    // The longest password the password file stores (its length field has four digits).
    static constexpr int kMaxPasswordLength = 9999;
    // The MySQL native password hash: "*" and the upper-case hexadecimal SHA-1 of the SHA-1 of
    // the password's UTF-8 bytes.
    static QString MySqlNativeHash(const QString& password);
    // The dialect of a database type key (the Oracle list serves every key it does not know).
    static TDialect DialectOf(const QString& dbTypeKey);
    // The one-line settings document of the "app" row of qvprops.
    static QString AppSettingsXml(const QString& appverno, const QString& caption, const QString& image,
                                  const QString& unicode);

    // ---- Fields -------------------------------------------------------------------------------
    // The definition store; every statement runs on its session (qvpro->dbm). Not owned.
    TQvProvider* qvpro = nullptr;
    // The session used when no store is given (the statement lists on a bare session, the
    // schema benchmark); qvpro->dbm wins when both are set.
    TDBManager* dbm = nullptr;
    IXMLDocument xml;
    TXMLNode enode;
    QString DBUser;
    QString AppCap;
    QString img;
    QString appName;
    QString dbUserName;
    QString dbService;
    QString dbDriver;
    QString dbName;
    QString MsDbverno;
    QString logusrname;
    IAppStatusLabel* LblStatus = nullptr;
    IAppStatusMemo* memStatus = nullptr;
    std::unique_ptr<TStringList> TableList;
    IAppProgressBar* Progressbar = nullptr;
    QString MsSQLUnicodeSupport;
    bool MswinAuth = false;
    bool DBFound = false;
    int OraVerNo = 0;
    // DropUser works on an application whose creation stopped half-way: what does not exist is
    // left out. Set by the caller that cleans up after a failed creation.
    bool DropUnfinished = false;

private:
    friend struct TAppTablesProbe; // the tests' view of the statement list

    // ---- Running statements -------------------------------------------------------------------
    TDBManager& Session() const;
    // The store's session, else dbm.
    TDBManager* Db() const;
    // A new dataset of the session in buffered mode (the caller owns it).
    std::unique_ptr<TXDS> BufferedXDS() const;
    // Runs one statement as a direct command of the dataset's client dataset.
    void RunDirect(std::unique_ptr<TXDS>& x, const QString& sql) const;
    // The same for a statement holding secrets: the trace gets the statement with every secret
    // replaced by asterisks.
    void RunSecret(std::unique_ptr<TXDS>& x, const QString& sql, const QStringList& secrets) const;
    void CloseXDS(std::unique_ptr<TXDS>& x) const;
    // PostgreSQL: a grant or revoke that changes a catalogue row every application's role shares
    // (the rights on the default database). The server refuses the change of a row another
    // session is changing at that moment ("tuple concurrently updated"), which two administrators
    // creating or removing applications at once meet; the refused statement changed nothing and
    // runs again after a short random pause, a few times.
    void RunSharedGrant(std::unique_ptr<TXDS>& x, const QString& sql) const;
    // A Microsoft SQL Server login uname with password pwd and the database of the same name as
    // its default.
    void CreateMsSqlLogin(std::unique_ptr<TXDS>& x, const QString& uname, const QString& pwd) const;
    // The database role of an application's user in its own database.
    void AddMsSqlDatabaseRoles(std::unique_ptr<TXDS>& x, const QString& uname) const;
    // Opens the query on a buffered dataset: true when it returned a row.
    bool QueryHasRows(const QString& sql) const;
    // Raises DispStr + " name " + name + " is a reserved word of the database server" when the
    // server reserves the word (its keyword catalogue, or a probe where it has none).
    void CheckNotReserved(const QString& name, TDialect d, const QString& DispStr) const;
    // The password as the verifier a PostgreSQL server stores for role (SCRAM-SHA-256, or what
    // its password_encryption names), computed by libpq on the session's connection.
    QString PgPasswordVerifier(const QString& role, const QString& pwd) const;
    // The statement that creates a MySQL/MariaDB user with its password, or sets a new one: on
    // MariaDB with the hash the server stores ("identified by password '<hash>'", "SET PASSWORD
    // FOR user = '<hash>'"); MySQL takes the password itself and keeps it out of its logs by
    // itself. The second value is the secret text in the statement.
    std::pair<QString, QString> MySqlPasswordStatement(const QString& user, const QString& pwd, bool create) const;
    // With binary logging on and log_bin_trust_function_creators off, MySQL and MariaDB refuse a
    // stored function that changes data: switches the setting on, saying so in the status and
    // the log. Asked once per object, right before the first such function.
    void TrustFunctionCreatorsWhenNeeded();
    bool FTrustChecked = false;
    // Runs work in one transaction of the session's connection on PostgreSQL (rolled back on any
    // failure), directly elsewhere or when a transaction is open already.
    bool InListTransaction(const std::function<bool()>& work);
    // The statements of the list, one after the other (see RunTableList).
    bool RunStatements();
    void AddAppElement(bool unfinished);
    void LogFailure(const QString& routine, const QString& message) const;
    // The folder of the application list and the password files, with a trailing slash.
    QString ProgramPath() const;
    void SaveAppList() const;
    void SavePasswordFile(const QString& password);
    void CreateMsSqlDatabase(const QString& name);
    bool CreateMySqlSequence(const QString& schema);
    void DropPostgreUser(const QString& dbuser, const QString& uname, bool unfinished);
    // Connects the session to the application's own connection for DropPostgreUser.
    void ConnectToApplication(const QString& uname, const QString& role, const IXMLDocument& adminXml);
    bool RunTableList();

    // ---- The statement lists ------------------------------------------------------------------
    void PrepareTableList();
    void PrepareMySqlTableList();
    void PrepareMsSqlTableList();
    void PrepareOracleTableList();
    void AddPostgreTables();
    bool CreateDateDiffFunction(const QString& schema);
    void AddScriptProcedures();
    void AddMsSqlHomeBuildTables();
    void AddMsSqlUserConfigTables();
    void AddMySqlUserConfigTables();
    void AddOracleUserConfigTables();
    void AddPostgreUserConfigTables();
    void AddMonitorTables();
    void AddPostgreMonitorTables();
    void AddWebTables();
    void AddPostgreWebTables();
    void AddAppSearchTable();
    void AddJobLogTables();
    void AddJobTables(TDialect d);
    void AddDSignAlterations(TDialect d);
    // The indexes of the definition store's lookups (uDefinitionIndexes.h).
    void AddDefinitionIndexes(TDialect d);
    void AddMsSqlProcedures();
    void AddOracleProcedures();
    void AddSeedRows(TDialect d, int step);

    // Statement builders of the lists.
    void Add(const QString& statement);
    // The schema prefix of the list, quoted for its dialect.
    QString Schema(TDialect d) const;
    // Schema prefix, ".", object name (lower case on MySQL/MariaDB, where the server's table
    // names are case-sensitive and the database layer lowers them in statements).
    QString Q(TDialect d, const QString& object) const;
    // "create table " + the qualified name + the column list of the catalogue entry for d.
    void Table(TDialect d, const char* key);
    void Table(TDialect d, const char* key, const QString& keyword);
    // The session's database type key, as the shared groups choose by it.
    QString SessionDbType() const;
    // The administrator digest of the seed row.
    QString AdminDigest();

    std::unique_ptr<TStringList> tl;
    std::shared_ptr<IMD5> md5;
    QString pusername;
    // When set, the user statements and checks are handed to it instead of the server (the
    // tests read the statement texts of the types that cannot run here).
    std::function<void(const QString&)> StatementSink;
    // With a sink, whether a query "returns rows" (no rows when unset), and the first value of
    // a one-value query.
    std::function<bool(const QString&)> SinkRows;
    std::function<QString(const QString&)> SinkValue;
    // The first value of the query's first row ("" when there is none).
    QString QueryValue(const QString& sql) const;
};
