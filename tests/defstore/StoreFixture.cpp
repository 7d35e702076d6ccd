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

namespace {

// The definition tables the store's tests need, in the layouts of the application schema, with
// the generic types written for PostgreSQL (text, bytea) or MariaDB (Text, blob).
QStringList DefinitionTables(bool pg)
{
    const QString text = pg ? "text" : "Text";
    const QString blob = pg ? "bytea" : "blob";
    const QString audit = "updatedon varchar(25), CreatedOn varchar(25), ImportedOn varchar(25), CreatedBy varchar(25), "
                          "UpdatedBy varchar(25), ImportedBy varchar(25), readonly varchar(1), updusername varchar(25)";
    return {
        "create table tstructs (name varchar(15), caption varchar(50), props " + blob + ", blobno numeric(3), " + audit
            + ", workflow varchar(1), primary key (name, blobno))",
        "create table tmp_tstructs (name varchar(15), caption varchar(50), props " + text + ", blobno numeric(3), "
            + audit + ", workflow varchar(1), primary key (name, blobno))",
        "create table iviews (name varchar(15), caption varchar(50), props " + text + ", blobno numeric(3), " + audit
            + ", primary key (name, blobno))",
        "create table qvprops (name varchar(15), caption varchar(50), props " + text + ", blobno numeric(3), " + audit
            + ", primary key (name, blobno))",
        "create table qvpages (name varchar(15), caption varchar(50), props " + text
            + ", blobno numeric(3), img varchar(50), visible char(1), type char(1), parent varchar(15), "
              "ordno numeric(5), levelno numeric(5), "
            + audit
            + ", category varchar(30), pagetype varchar(15), INTVIEW varchar(1), webenable varchar(1), "
              "shortcut varchar(30), icon varchar(100), websubtype varchar(15), workflow varchar(5), "
              "primary key (name, blobno))",
        "create table printprops (name varchar(25), caption varchar(25), blobno numeric(3), props " + text + ", "
            + audit + ", primary key (name, blobno))",
        "create table pdfprops (NAME varchar(50), CAPTION varchar(50), BLOBNO numeric(2), PROPS " + text
            + ", UPDATEDON varchar(25), CreatedOn varchar(25), ImportedOn varchar(25), CreatedBy varchar(25), "
              "UpdatedBy varchar(25), ImportedBy varchar(25), READONLY varchar(1), UPDUSERNAME varchar(25), "
              "TRANSID varchar(5))",
        "create table lviews (name varchar(15), caption varchar(50), username varchar(30), props " + text
            + ", blobno numeric(3), updatedon varchar(25), CreatedOn varchar(25), ImportedOn varchar(25), "
              "CreatedBy varchar(25), UpdatedBy varchar(25), ImportedBy varchar(25), readonly varchar(1), "
              "transid varchar(5), updusername varchar(25), primary key (name, username, transid, blobno))",
        "create table images (name varchar(50), img " + blob
            + ", blobno numeric(3), updatedon varchar(50), imgcount numeric(3), primary key (name, blobno))",
        "create table prints (name varchar(25), sname varchar(25), template " + blob
            + ", printdoctype varchar(20), caption varchar(25), blobno numeric(3), primary key (name, blobno))",
        "create table qvuseraccess (rname varchar(20), sname varchar(15), stype varchar(1), props " + text
            + ", blobno numeric(3), updatedon varchar(25), actflag varchar(1), primary key (rname,sname,stype))",
        "create table structlock (sname varchar(20), cno varchar(4), lockedon varchar(25), primary key (sname))",
    };
}

} // namespace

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
    Admin->Exec("create database " + Db);
    DbAdmin = std::make_unique<TAdminConnection>(Server, GetParam(), Db);
    CreateConnectionNumbers(*DbAdmin, GetParam());
    for (const QString& sql : DefinitionTables(IsPg()))
        DbAdmin->Exec(sql);
    WriteHomeFile(Server.User + ".pwd", ScramblePassword(Server.Password).toLatin1());
    WriteApps({{"app", {IsPg() ? "postgre" : "mariadb", HostPort(Server), Server.User + "\\" + Db, "dbx", "", ""}}});
    QDir().mkpath(HomePath("Structures/app"));
    dbm = NewAppSession();
    store = std::make_unique<TQvProvider>(dbm.get());
}

void StoreTest::TearDown()
{
    store.reset();
    dbm.reset();
    DbAdmin.reset();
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

int StoreTest::RowCount(const QString& table, const QString& where)
{
    return DbAdmin->Scalar("select count(*) from " + table + " where " + where).toInt();
}

QString StoreTest::CachePath(const QString& file) const
{
    return HomePath("Structures/app/" + file);
}

QByteArray StoreTest::CacheBytes(const QString& file) const
{
    QFile f(CachePath(file));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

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
