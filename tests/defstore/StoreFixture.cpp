/*
 * Builds and takes down the surroundings of each store test: a database of its own, the home files
 * that describe it as the application "app", a session and a store on that session. Two routes
 * lead to the data: DbAdmin works beside the session, while Blob reads through the session itself.
 * Cache files are read straight from the Structures/app folder, so tests can compare rows and
 * cache independently of the store.
 */
#include "StoreFixture.h"

#include "Errors.h"
#include "uDBManager.h"
#include "uDbDrivers.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uXDS.h"

#include <QDir>
#include <QFile>

// Only EQvError is caught; another exception passes through and fails the test. A prefix tells an
// error with an empty message from no error at all.
QString RaisedMessage(const std::function<void()>& f, const QString& prefix)
{
    try {
        f();
    } catch (const EQvError& e) {
        return prefix + e.Message();
    }
    return QString();
}

void StoreTest::SetUp()
{
    DbHomeTest::SetUp();
    QV_REQUIRE_SERVER(server, GetParam());
    Server = server;
    Admin = std::make_unique<TAdminConnection>(Server, GetParam());
    Db = UniqueTestName("qvdef");
    // Created through the server connection, because DbAdmin can connect to the database only once
    // it exists.
    Admin->Exec("create database " + Db);
    DbAdmin = std::make_unique<TAdminConnection>(Server, GetParam(), Db);
    CreateConnectionNumbers(*DbAdmin, GetParam());
    for (const QString& sql : DefinitionTableStatements(IsPg()))
        DbAdmin->Exec(sql);
    // The password file and the application entry must be written before NewAppSession connects to
    // "app".
    WriteHomeFile(Server.User + ".pwd", ScramblePassword(Server.Password).toLatin1());
    WriteApps({{"app", {IsPg() ? "postgre" : "mariadb", HostPort(Server), Server.User + "\\" + Db, "dbx", "", ""}}});
    QDir().mkpath(HomePath("Structures/app"));
    dbm = NewAppSession();
    store = std::make_unique<TQvProvider>(dbm.get());
}

// Takes things down in reverse order: the store uses the session, and PostgreSQL refuses to drop a
// database that still has connections.
void StoreTest::TearDown()
{
    store.reset();
    dbm.reset();
    DbAdmin.reset();
    // Admin is null when SetUp stopped before connecting, and then there is no database to drop.
    if (Admin)
        DropTestDatabase(*Admin, GetParam(), Db);
    Admin.reset();
    DbHomeTest::TearDown();
}

std::unique_ptr<TDBManager> StoreTest::NewAppSession()
{
    auto s = NewSession();
    s->SetDefaultValues = false;
    EXPECT_TRUE(s->ConnectToDatabase("app"));
    s->gf->StartPath = Home() + "/";
    s->gf->AppName = "app";
    s->gf->connectionname = "app";
    s->gf->username = "tester";
    s->gf->userroles = "default";
    return s;
}

QByteArray StoreTest::StoredBytes(const QString& table, const QString& name, const QString& column)
{
    return Blob(table, column, "name = :n", {name});
}

// The table, column and condition go into the SQL as they are; only the values are bound. The
// table must have a blobno column.
QByteArray StoreTest::Blob(const QString& table, const QString& column, const QString& where,
                           const QStringList& values)
{
    std::unique_ptr<TXDS> q(dbm->GetXDS(nullptr));
    q->SetSqlText("select " + column + " from " + table + " where " + where + " order by blobno");
    for (int i = 0; i < values.size(); ++i)
        q->AssignParam(i, values[i], "c");
    q->open();
    QByteArray all;
    while (!q->eof()) {
        all += q->Dbx->Value(0).toByteArray();
        q->next();
    }
    q->close();
    return all;
}

// Counts over DbAdmin's own connection, so rows the session has not committed are not included.
int StoreTest::RowCount(const QString& table, const QString& where)
{
    return DbAdmin->Scalar("select count(*) from " + table + " where " + where).toInt();
}

QString StoreTest::CachePath(const QString& file) const
{
    return HomePath("Structures/app/" + file);
}

// A file that is missing gives the same empty result as an empty one.
QByteArray StoreTest::CacheBytes(const QString& file) const
{
    QFile f(CachePath(file));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The marker goes into the text unescaped, so it must not hold XML special characters.
IXMLDocument StoreTest::Definition(const QString& marker, int fields)
{
    QString text = "<root marker=\"" + marker + "\">";
    for (int i = 0; i < fields; ++i)
        text += QStringLiteral("<field%1 caption=\"Field %1\">value %1 of %2</field%1>").arg(i).arg(marker);
    return LoadXMLData(text + "</root>");
}

void StoreTest::Tracing()
{
    dbm->gf->DoDebug->SetActive(true);
    dbm->gf->DoDebug->Msg = [this](const QString& s) { Trace << s; };
}

void StoreTest::RecordExchange()
{
    store->RemoteExchange = [this](const QString& builder, const QString& request) {
        Builders << builder;
        Requests << request;
        return Replies.isEmpty() ? QString() : Replies.takeFirst();
    };
}
