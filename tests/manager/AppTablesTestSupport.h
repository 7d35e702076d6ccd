#pragma once
// Shared pieces of the application-schema tests: a program folder that is also the current
// directory, an administrator session of the manager on a test server, a plain QtSql connection
// for looking at what was created, golden files beside this source, and the tests' view of the
// statement list.

#include "QStringPrint.h"
#include "TestHome.h"
#include "TestServers.h"
#include "uAppTables.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <ostream>

class TDBManager;
class TStringList;
struct TConnection;

// The statement list and the private steps, for the tests.
struct TAppTablesProbe {
    static TStringList& List(TAppTables& a);
    static void Prepare(TAppTables& a) { a.PrepareTableList(); }
    static bool Run(TAppTables& a) { return a.RunTableList(); }
    // CreateTables with the prepared list changed by tweak before it runs.
    static bool CreateTablesWith(TAppTables& a, const std::function<void(TStringList&)>& tweak)
    {
        return a.InListTransaction([&] {
            a.PrepareTableList();
            tweak(*a.tl);
            return a.RunStatements();
        });
    }
    static bool MySqlSequence(TAppTables& a, const QString& schema) { return a.CreateMySqlSequence(schema); }
    // The user statements and checks go to the list instead of a server.
    static void RecordStatements(TAppTables& a, QStringList& into)
    {
        a.StatementSink = [&into](const QString& s) { into << s; };
    }
    // What the recorded queries answer.
    static void AnswerQueries(TAppTables& a, std::function<bool(const QString&)> rows,
                              std::function<QString(const QString&)> value)
    {
        a.SinkRows = std::move(rows);
        a.SinkValue = std::move(value);
    }
};

// A plain connection to a test server (for checking and cleaning up). Statements raise
// std::runtime_error with the server's message.
class TPlainConnection {
public:
    // kind "PG" or "MY"; database "" for the server's default.
    TPlainConnection(const TestServer& server, const char* kind, const QString& database = QString());
    // Signs in as another user; Ok() tells whether that worked.
    TPlainConnection(const TestServer& server, const char* kind, const QString& user, const QString& password,
                     const QString& database);
    ~TPlainConnection();
    bool Ok() const { return FOk; }
    QString Error() const { return FError; }
    void Exec(const QString& sql);
    void TryExec(const QString& sql);
    QString Scalar(const QString& sql);
    // Every row, its values joined by "|".
    QStringList Rows(const QString& sql);

private:
    void Open(const TestServer& server, const char* kind, const QString& user, const QString& password,
              const QString& database);
    QString FName;
    bool FOk = false;
    QString FError;
};

class AppTablesTest : public CurrentHomeTest {
protected:
    AppTablesTest();
    ~AppTablesTest() override;

    // A manager session signed in to the server as its administrator under the connection name
    // admin, as the main window signs in (connection XML, tag "qvpman"). dbType is the database
    // type key ("postgre", "mariadb", "mysql").
    std::unique_ptr<TDBManager> AdminSession(const TestServer& server, const QString& dbType,
                                             const QString& admin = QStringLiteral("qvadmin"));
    // A session without a connection, for what needs no server; when dbType is given, its current
    // connection is a bare record of that type whose user is serverUser.
    std::unique_ptr<TDBManager> BareSession(const QString& dbType = QString(),
                                            const QString& serverUser = QStringLiteral("system"));
    // The object as the main window prepares it at sign-in and for Create Application.
    std::unique_ptr<TAppTables> NewAppTables(TDBManager& dbm, const QString& dbType, const QString& dbUser,
                                             const QString& appName, const QString& service = QString());
    QString LogText() const;
    QStringList TraceLines() const { return FTrace; }
    // Every trace line of the session goes into TraceLines().
    void CaptureTrace(TDBManager& dbm);

private:
    QStringList FTrace;
    std::unique_ptr<TConnection> FBareConnection;
};

// The golden file's text (tests/manager/golden/name); with QV_UPDATE_GOLDEN set, the file is
// rewritten with actual first. Returns the expected text.
QString GoldenText(const QString& name, const QString& actual);
// "host:port" as the dbcon element holds it (the shared one of tests/support/DbTestSupport).
QString HostPort(const TestServer& server);

