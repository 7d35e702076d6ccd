#pragma once
// Shared pieces of the database tests: a program folder that is also the current directory
// (where the session reads qvapps.xml), connection descriptions, the stored password form, and
// an administrator connection to the test servers for creating and dropping what a test uses.

#include "QStringPrint.h"
#include "TestHome.h"
#include "TestServers.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <ostream>
#include <memory>

class TDBManager;
class TAdminConnection;

// One connection description: the child elements of a qvapps.xml entry or a connection XML.
struct TConnDesc {
    QString db, dbcon, dbuser, driver, pwd, version, remoteurl;
};

// The XML text of a connection description under the element named root.
QString ConnXml(const QString& root, const TConnDesc& d);
// A qvapps.xml text holding the given entries.
QString AppsXml(const std::map<QString, TConnDesc>& entries);

// The stored scrambled password form: four digits of length, four digits per character (its
// code plus the key character's), then the key text whose last four digits count the ones before.
QString ScramblePassword(const QString& password, const QString& keyDigits = QStringLiteral("7391482650"));

class DbHomeTest : public CurrentHomeTest {
protected:

    void WriteApps(const std::map<QString, TConnDesc>& entries) const;
    // The session's log file (set on every session made by NewSession) and its lines.
    QString LogPath() const { return HomePath(QStringLiteral("session.log")); }
    QStringList LogLines() const;
    QString LogText() const;
    // A session whose log goes to LogPath(), program folder as exepath.
    std::unique_ptr<TDBManager> NewSession() const;
    // A MariaDB login with all rights on database db and its stored password file in the program
    // folder. user is set before the login is made, so a cleanup drops it whichever step fails.
    void CreateMyLogin(TAdminConnection& admin, const QString& db, const QString& password, QString& user) const;
    // The entry "app" of qvapps.xml for database db: on PostgreSQL the server's login with its
    // password, on MariaDB an application login with its stored password (CreateMyLogin, made
    // into user unless user is already set).
    void WriteAppLogin(const TestServer& server, const char* kind, TAdminConnection& admin, const QString& db,
                       const QString& password, QString& user) const;
    // A session signed in to "app" that takes no connection number and loads no settings; on
    // PostgreSQL as the administration tool ("qvpman"). Its ErrorStr says whether the login failed.
    std::unique_ptr<TDBManager> ConnectAppSession(const char* kind) const;
};

// A database test with a fresh database of its own on one server: Admin on the server, DbAdmin
// inside the database Db. TearDown drops the database and, when User is set, the MariaDB login
// User; a fixture frees its own sessions on the database before it calls this TearDown.
class DbOnServerTest : public DbHomeTest {
protected:
    // Server becomes server (kind "PG" or "MY"); the database is named from prefix
    // (UniqueTestName) and made with clause after its name ("" or, say, " character set utf8mb4").
    void CreateTestDatabase(const TestServer& server, const char* kind, const QString& prefix,
                            const QString& clause = QString());
    void TearDown() override;
    // What a fixture drops besides, after the database and before Admin goes.
    virtual void DropMore(TAdminConnection&) {}

    TestServer Server;
    std::unique_ptr<TAdminConnection> Admin, DbAdmin;
    QString Db, User;

private:
    const char* FKind = nullptr;
};

// Opens a test's own connection (an administrator's or a plain one). While the server refuses it
// because its connection limit is reached, as when many test processes run at once, it waits and
// tries again for up to a minute; after that the error names the limit. The program's own connect
// path does not wait: a user meets the refusal at once.
bool OpenTestConnection(QSqlDatabase& db, QString& error);

// Ends a server session from outside (PostgreSQL's backend pid or MariaDB's connection id) and
// waits, up to a minute, until the server no longer lists it, so that whatever the session sends
// next surely meets a lost connection on any schedule. exec and scalar run a statement on another
// connection. False when the session was still listed at the end.
bool EndServerSession(const std::function<void(const QString&)>& exec, const std::function<QString(const QString&)>& scalar,
                      bool pg, const QString& id);
// Waits, up to a minute, until done() holds, asking every 10 ms; false when it never did.
bool WaitUntil(const std::function<bool()>& done);
// Waits, up to a minute, until scalar(sql) gives want; false when it never did.
bool WaitForScalar(const std::function<QString(const QString&)>& scalar, const QString& sql, const QString& want);

// An administrator's connection to a test server, for setting up and cleaning up. Statements
// raise std::runtime_error with the server's message when they fail.
class TAdminConnection {
public:
    // server "PG" or "MY"; database "" for the server's default.
    TAdminConnection(const TestServer& server, const char* kind, const QString& database = QString());
    ~TAdminConnection();
    void Exec(const QString& sql);
    // Swallows failures (for cleanup).
    void TryExec(const QString& sql);
    QString Scalar(const QString& sql);
    // The value of column (0-based) of the first row.
    QString Scalar(const QString& sql, int column);

private:
    QString FName;
};

// Connection numbers: the table connectinfo and the number source of the server kind ("PG":
// the sequence connectnoseq, "MY": MariaDB's sequence connectno), created in db's database, so
// that application logins (which take a number) work there.
void CreateConnectionNumbers(TAdminConnection& db, const char* kind);

// Drops what a test made on a server: database db (PostgreSQL: with force, so a session the
// test left open does not keep it) and, when user is not empty, the MariaDB login user.
// Failures are swallowed (cleanup).
void DropTestDatabase(TAdminConnection& admin, const char* kind, const QString& db, const QString& user = QString());

// The create statements of the definition tables the definition store reads and writes
// (tstructs, iviews, qvpages, ... in the layouts of the application schema), with the generic
// types written for PostgreSQL (text, bytea) or MariaDB (Text, blob).
QStringList DefinitionTableStatements(bool pg);

// The rows of a query through the session's buffered dataset, the values bound to its markers in
// order, every value as text and a null as nullText.
QList<QStringList> SelectRows(TDBManager& dbm, const QString& sql, const QStringList& values = {},
                              const QString& nullText = QString());

// The first column of the first row of sql, and a statement run, through a dataset of the
// session itself (so on its own connection, with its failures as the session raises them).
QString SessionScalar(TDBManager& dbm, const QString& sql);
void SessionExec(TDBManager& dbm, const QString& sql);

// "host:port" of a test server as the dbcon element holds it.
QString HostPort(const TestServer& server);

