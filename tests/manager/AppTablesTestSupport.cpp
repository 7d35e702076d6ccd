/*
 * Gives database tests their plumbing: direct SQL connections for setup and checks, sessions of
 * the manager under test, and stored expected texts. TPlainConnection runs SQL through Qt under a
 * connection name of its own, apart from the sessions. The fixture builds a TDBManager either
 * logged in through connection XML or with just a hand-filled connection record, and NewAppTables
 * then ties a TAppTables to it. What a session logs or traces can be read back through the
 * fixture.
 */
#include "AppTablesTestSupport.h"

#include "DbTestSupport.h"

#include "StringList.h"
#include "XmlDoc.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <stdexcept>

// Hands out the object's own list by reference, so changes by the caller reach it; tl must already
// be set.
TStringList& TAppTablesProbe::List(TAppTables& a)
{
    return *a.tl;
}

// ---------------------------------------------------------------------------------------------

TPlainConnection::TPlainConnection(const TestServer& server, const char* kind, const QString& database)
{
    Open(server, kind, server.User, server.Password, database);
    if (!FOk)
        throw std::runtime_error(FError.toStdString());
}

// Unlike the constructor above, this one doesn't throw when the login fails: the outcome stays in
// FOk and FError, so a caller can examine a refused login.
TPlainConnection::TPlainConnection(const TestServer& server, const char* kind, const QString& user,
                                   const QString& password, const QString& database)
{
    Open(server, kind, user, password, database);
}

void TPlainConnection::Open(const TestServer& server, const char* kind, const QString& user, const QString& password,
                            const QString& database)
{
    static QAtomicInteger<int> serial;
    // Qt keeps connections in a registry by name, and adding a name again replaces the earlier
    // connection. The counter keeps them apart: qvapptest_1, then qvapptest_2.
    FName = QStringLiteral("qvapptest_%1").arg(++serial);
    const bool pg = QLatin1String(kind) == QLatin1String("PG");
    QSqlDatabase db = QSqlDatabase::addDatabase(pg ? QStringLiteral("QPSQL") : QStringLiteral("QMARIADB"), FName);
    db.setHostName(server.Host);
    db.setPort(server.Port);
    db.setUserName(user);
    db.setPassword(password);
    // PostgreSQL sessions are always in some database, so an empty name falls back to postgres;
    // MariaDB accepts a login with none selected.
    db.setDatabaseName(database.isEmpty() ? (pg ? QStringLiteral("postgres") : QString()) : database);
    FOk = OpenTestConnection(db, FError);
}

TPlainConnection::~TPlainConnection()
{
    {
        // The handle lives in its own block because removeDatabase needs every QSqlDatabase copy
        // gone before the name is dropped.
        QSqlDatabase db = QSqlDatabase::database(FName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(FName);
}

void TPlainConnection::Exec(const QString& sql)
{
    // Passing false fetches the connection without trying to reopen it if it is closed.
    QSqlQuery q(QSqlDatabase::database(FName, false));
    if (!q.exec(sql))
        throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
}

// Drops any error, for statements whose failure doesn't matter to the caller.
void TPlainConnection::TryExec(const QString& sql)
{
    QSqlQuery q(QSqlDatabase::database(FName, false));
    q.exec(sql);
}

QString TPlainConnection::Scalar(const QString& sql)
{
    QSqlQuery q(QSqlDatabase::database(FName, false));
    if (!q.exec(sql))
        throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
    // No row gives a null string, and a NULL value reads as empty too, so callers can't tell these
    // apart by isEmpty.
    if (!q.next())
        return QString();
    return q.value(0).toString();
}

QStringList TPlainConnection::Rows(const QString& sql)
{
    QSqlQuery q(QSqlDatabase::database(FName, false));
    if (!q.exec(sql))
        throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
    QStringList rows;
    while (q.next()) {
        QStringList values;
        // A row of 1, NULL and abc becomes "1|NULL|abc"; a text value NULL would look the same.
        for (int i = 0; i < q.record().count(); ++i)
            values << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
        rows << values.join(u'|');
    }
    return rows;
}

// ---------------------------------------------------------------------------------------------

AppTablesTest::AppTablesTest() = default;
AppTablesTest::~AppTablesTest() = default;

namespace {

void PrepareSession(TDBManager& dbm, const QString& home)
{
    // LogText reads this same file name under the home directory, so the two must stay in step.
    dbm.gf->DoDebug->Qvp_logfname = home + QStringLiteral("/session.log");
    dbm.gf->exepath = home;
    dbm.gf->StartPath = home + u'/';
    dbm.gf->Qvp_logstr = QStringLiteral("T :tester");
    dbm.gf->dbmflag = QStringLiteral("qvpman");
    dbm.gf->exeverno = QStringLiteral("11.0.0.0");
}

} // namespace

std::unique_ptr<TDBManager> AppTablesTest::AdminSession(const TestServer& server, const QString& dbType,
                                                         const QString& admin)
{
    auto dbm = std::make_unique<TDBManager>();
    PrepareSession(*dbm, Home());
    IXMLDocument doc = NewXMLDocument();
    const TXMLNode root = doc->CreateDocumentElement(QStringLiteral("connection"));
    auto add = [&root](const char* name, const QString& value) { root.AddChild(QLatin1String(name)).SetText(value); };
    add("type", QStringLiteral("db"));
    add("db", dbType);
    add("version", QString());
    add("driver", QStringLiteral("dbx"));
    add("dbcon", HostPort(server));
    add("dbuser", server.User);
    add("pwd", server.Password);
    // The XML has to be in place before the connect call, which follows with only the admin name.
    dbm->conXML = doc;
    dbm->ConnectToDatabase(admin);
    return dbm;
}

std::unique_ptr<TDBManager> AppTablesTest::BareSession(const QString& dbType, const QString& serverUser)
{
    auto dbm = std::make_unique<TDBManager>();
    PrepareSession(*dbm, Home());
    if (!dbType.isEmpty()) {
        // The fixture owns this record and the session gets a bare pointer. Another call with a
        // type replaces it, so don't go on using an earlier bare session.
        FBareConnection = std::make_unique<TConnection>();
        FBareConnection->ConnectionName = QStringLiteral("qvadmin");
        FBareConnection->DbType = dbType;
        FBareConnection->ProjectName = serverUser;
        dbm->Connection = FBareConnection.get();
    }
    return dbm;
}

std::unique_ptr<TAppTables> AppTablesTest::NewAppTables(TDBManager& dbm, const QString& dbType, const QString& dbUser,
                                                        const QString& appName, const QString& service)
{
    auto a = std::make_unique<TAppTables>();
    // Only the address is kept, so the session must outlive the returned object.
    a->dbm = &dbm;
    a->enode = a->LoadAppXML();
    a->dbName = dbType;
    a->dbDriver = dbType == QLatin1String("ms sql") ? QStringLiteral("ado") : QStringLiteral("dbx");
    a->appName = appName;
    a->dbService = service;
    a->dbUserName = dbUser;
    a->DBUser = dbUser;
    a->AppCap = QStringLiteral("Sales App");
    a->logusrname = QStringLiteral("qvadmin");
    return a;
}

QString AppTablesTest::LogText() const
{
    QFile f(HomePath(QStringLiteral("session.log")));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    // Latin-1 maps each byte to one character, so no byte is lost to a decoding error.
    return QString::fromLatin1(f.readAll());
}

void AppTablesTest::CaptureTrace(TDBManager& dbm)
{
    // The callback captures the fixture, so the session must not trace after the fixture is gone.
    dbm.gf->DoDebug->Msg = [this](const QString& s) { FTrace << s; };
}

// ---------------------------------------------------------------------------------------------

QString GoldenText(const QString& name, const QString& actual)
{
    const QString path = QStringLiteral(QV_TEST_SOURCE_DIR) + QStringLiteral("/golden/") + name;
    // Any non-empty value, even 0, rewrites the file with the actual text first; the read below
    // then returns that new content. Otherwise a missing file yields a marker text that shows up
    // in the comparison.
    if (!qEnvironmentVariableIsEmpty("QV_UPDATE_GOLDEN")) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(actual.toUtf8());
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("<golden file %1 is missing>").arg(path);
    return QString::fromUtf8(f.readAll());
}

