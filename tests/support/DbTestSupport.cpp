#include "DbTestSupport.h"

#include "ClientDataSet.h"
#include "uDbDrivers.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uXDS.h"

#include <QAtomicInteger>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <memory>
#include <stdexcept>

namespace {

QString Escape(const QString& s)
{
    QString r = s;
    r.replace(QLatin1String("&"), QLatin1String("&amp;"));
    r.replace(QLatin1String("<"), QLatin1String("&lt;"));
    r.replace(QLatin1String(">"), QLatin1String("&gt;"));
    return r;
}

QString Children(const TConnDesc& d)
{
    QString s;
    auto add = [&s](const char* name, const QString& v) {
        if (!v.isNull())
            s += QStringLiteral("<%1>%2</%1>").arg(QLatin1String(name), Escape(v));
    };
    add("type", QStringLiteral("app"));
    add("db", d.db);
    add("version", d.version);
    add("driver", d.driver);
    add("dbcon", d.dbcon);
    add("dbuser", d.dbuser);
    add("pwd", d.pwd);
    add("remoteurl", d.remoteurl);
    return s;
}

} // namespace

QString ConnXml(const QString& root, const TConnDesc& d)
{
    return QStringLiteral("<%1>%2</%1>").arg(root, Children(d));
}

QString AppsXml(const std::map<QString, TConnDesc>& entries)
{
    QString s = QStringLiteral("<connections>");
    for (const auto& [name, d] : entries)
        s += ConnXml(name, d);
    return s + QStringLiteral("</connections>");
}

QString ScramblePassword(const QString& password, const QString& keyDigits)
{
    QString key = keyDigits;
    while (key.size() < password.size())
        key += u'0';
    QString out = QStringLiteral("%1").arg(password.size(), 4, 10, QLatin1Char('0'));
    for (qsizetype i = 0; i < password.size(); ++i)
        out += QStringLiteral("%1").arg(password[i].unicode() + key[i].unicode(), 4, 10, QLatin1Char('0'));
    return out + keyDigits + QStringLiteral("%1").arg(keyDigits.size(), 4, 10, QLatin1Char('0'));
}

void DbHomeTest::WriteApps(const std::map<QString, TConnDesc>& entries) const
{
    WriteHomeFile(QStringLiteral("qvapps.xml"), AppsXml(entries).toUtf8());
}

QString DbHomeTest::LogText() const
{
    QFile f(LogPath());
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(f.readAll());
}

QStringList DbHomeTest::LogLines() const
{
    return LogText().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

std::unique_ptr<TDBManager> DbHomeTest::NewSession() const
{
    auto dbm = std::make_unique<TDBManager>();
    dbm->gf->DoDebug->Qvp_logfname = LogPath();
    dbm->gf->exepath = Home();
    dbm->gf->Qvp_logstr = QStringLiteral("T :tester");
    return dbm;
}

void DbHomeTest::CreateMyLogin(TAdminConnection& admin, const QString& db, const QString& password,
                               QString& user) const
{
    user = UniqueTestName(QStringLiteral("qvu")).left(30);
    admin.Exec(QStringLiteral("create user '%1'@'%' identified by '%2'").arg(user, password));
    admin.Exec(QStringLiteral("grant all on %1.* to '%2'@'%'").arg(db, user));
    WriteHomeFile(user + QStringLiteral(".pwd"), ScramblePassword(password).toLatin1());
}

void DbHomeTest::WriteAppLogin(const TestServer& server, const char* kind, TAdminConnection& admin,
                               const QString& db, const QString& password, QString& user) const
{
    if (QLatin1String(kind) == QLatin1String("PG")) {
        WriteApps({{"app", {"postgre", HostPort(server), server.User + "\\" + db, "dbx", server.Password, ""}}});
        return;
    }
    if (user.isEmpty())
        CreateMyLogin(admin, db, password, user);
    WriteApps({{"app", {"mariadb", HostPort(server), user + "\\" + db, "dbx", "", ""}}});
}

std::unique_ptr<TDBManager> DbHomeTest::ConnectAppSession(const char* kind) const
{
    auto dbm = NewSession();
    if (QLatin1String(kind) == QLatin1String("PG"))
        dbm->gf->dbmflag = QStringLiteral("qvpman");
    dbm->remoteOpen = false;
    dbm->SetDefaultValues = false;
    dbm->ConnectToDatabase(QStringLiteral("app"));
    return dbm;
}

void DropTestDatabase(TAdminConnection& admin, const char* kind, const QString& db, const QString& user)
{
    const bool pg = QLatin1String(kind) == QLatin1String("PG");
    admin.TryExec(QStringLiteral("drop database if exists ") + db + (pg ? QStringLiteral(" with (force)") : QString()));
    if (!user.isEmpty())
        admin.TryExec(QStringLiteral("drop user if exists '%1'@'%'").arg(user));
}

void DbOnServerTest::CreateTestDatabase(const TestServer& server, const char* kind, const QString& prefix,
                                        const QString& clause)
{
    Server = server;
    FKind = kind;
    Admin = std::make_unique<TAdminConnection>(Server, kind);
    Db = UniqueTestName(prefix);
    Admin->Exec(QStringLiteral("create database ") + Db + clause);
    DbAdmin = std::make_unique<TAdminConnection>(Server, kind, Db);
}

void DbOnServerTest::TearDown()
{
    DbAdmin.reset();
    if (Admin) {
        DropTestDatabase(*Admin, FKind, Db, User);
        DropMore(*Admin);
    }
    Admin.reset();
    DbHomeTest::TearDown();
}

void CreateConnectionNumbers(TAdminConnection& db, const char* kind)
{
    if (QLatin1String(kind) == QLatin1String("PG")) {
        db.Exec(QStringLiteral("create table connectinfo (connectno numeric(4) primary key, lastupdated timestamp, "
                               "lastnumber numeric(9), active char(1))"));
        db.Exec(QStringLiteral("create sequence connectnoseq start 1 minvalue 1 maxvalue 9999 cycle"));
    } else {
        db.Exec(QStringLiteral("create table connectinfo (connectno decimal(4) primary key, lastupdated datetime, "
                               "lastnumber decimal(9), active char(1))"));
        db.Exec(QStringLiteral("create sequence connectno start with 1 minvalue 1 maxvalue 9999 nocycle"));
    }
}

namespace {

// The refusal of a server whose connection limit is reached: PostgreSQL's too_many_connections,
// MariaDB's ER_CON_COUNT_ERROR and its per-user twin ER_TOO_MANY_USER_CONNECTIONS.
bool LimitReached(const QSqlError& e)
{
    const QString code = e.nativeErrorCode();
    return code == QLatin1String("53300") || code == QLatin1String("1040") || code == QLatin1String("1203");
}

} // namespace

bool OpenTestConnection(QSqlDatabase& db, QString& error)
{
    QDeadlineTimer deadline(60000);
    while (!db.open()) {
        const QSqlError e = db.lastError();
        if (!LimitReached(e)) {
            error = e.text();
            return false;
        }
        if (deadline.hasExpired()) {
            const bool pg = db.driverName() == QLatin1String("QPSQL");
            const QString limit = qEnvironmentVariable(pg ? "QV_TEST_PG_MAX_CONNECTIONS" : "QV_TEST_MY_MAX_CONNECTIONS");
            error = QStringLiteral("The test server at %1:%2 stayed at its connection limit (max_connections = %3) "
                                   "for a minute: the tests run more sessions at once than scripts/test-servers "
                                   "start sized it for (scripts/test passes its number of test processes). "
                                   "The server said: %4")
                        .arg(db.hostName())
                        .arg(db.port())
                        .arg(limit.isEmpty() ? QStringLiteral("unknown") : limit, e.text());
            return false;
        }
        QThread::msleep(250);
    }
    return true;
}

bool WaitUntil(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(60000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

bool WaitForScalar(const std::function<QString(const QString&)>& scalar, const QString& sql, const QString& want)
{
    return WaitUntil([&] { return scalar(sql) == want; });
}

bool EndServerSession(const std::function<void(const QString&)>& exec, const std::function<QString(const QString&)>& scalar,
                      bool pg, const QString& id)
{
    if (pg)
        scalar(QStringLiteral("select pg_terminate_backend(%1)").arg(id));
    else
        exec(QStringLiteral("kill connection %1").arg(id));
    return WaitForScalar(scalar,
                         pg ? QStringLiteral("select count(*) from pg_stat_activity where pid = %1").arg(id)
                            : QStringLiteral("select count(*) from information_schema.processlist where id = %1").arg(id),
                         QStringLiteral("0"));
}

QString HostPort(const TestServer& server)
{
    return server.Host + u':' + QString::number(server.Port);
}

TAdminConnection::TAdminConnection(const TestServer& server, const char* kind, const QString& database)
{
    static QAtomicInteger<int> serial;
    FName = QStringLiteral("qvtestadmin_%1").arg(++serial);
    const bool pg = QLatin1String(kind) == QLatin1String("PG");
    QSqlDatabase db = QSqlDatabase::addDatabase(pg ? QStringLiteral("QPSQL") : QStringLiteral("QMARIADB"), FName);
    db.setHostName(server.Host);
    db.setPort(server.Port);
    db.setUserName(server.User);
    db.setPassword(server.Password);
    db.setDatabaseName(database.isEmpty() ? (pg ? QStringLiteral("postgres") : QString()) : database);
    QString error;
    if (!OpenTestConnection(db, error))
        throw std::runtime_error(error.toStdString());
}

TAdminConnection::~TAdminConnection()
{
    {
        QSqlDatabase db = QSqlDatabase::database(FName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(FName);
}

void TAdminConnection::Exec(const QString& sql)
{
    QSqlQuery q(QSqlDatabase::database(FName, false));
    if (!q.exec(sql))
        throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
}

void TAdminConnection::TryExec(const QString& sql)
{
    QSqlQuery q(QSqlDatabase::database(FName, false));
    q.exec(sql);
}

QString TAdminConnection::Scalar(const QString& sql)
{
    return Scalar(sql, 0);
}

QString TAdminConnection::Scalar(const QString& sql, int column)
{
    QSqlQuery q(QSqlDatabase::database(FName, false));
    if (!q.exec(sql) || !q.next())
        throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
    return q.value(column).toString();
}

QStringList DefinitionTableStatements(bool pg)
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

QString SessionScalar(TDBManager& dbm, const QString& sql)
{
    std::unique_ptr<TXDS> q(dbm.GetXDS(nullptr));
    q->SetSqlText(sql);
    q->open();
    const QString v = q->fieldbyname(q->Dbx->Column(0).Name)->AsString();
    q->close();
    return v;
}

void SessionExec(TDBManager& dbm, const QString& sql)
{
    std::unique_ptr<TXDS> q(dbm.GetXDS(nullptr));
    q->SetSqlText(sql);
    q->execsql();
}

QList<QStringList> SelectRows(TDBManager& dbm, const QString& sql, const QStringList& values, const QString& nullText)
{
    std::unique_ptr<TXDS> q(dbm.GetXDS(nullptr));
    q->SetBuffered(true);
    q->CDS->SetCommandText(sql);
    for (int i = 0; i < values.size(); ++i)
        q->CDS->Params()[i].SetAsString(values[i]);
    q->open();
    QList<QStringList> rows;
    TClientDataSet& cds = *q->CDS;
    for (cds.First(); !cds.Eof(); cds.Next()) {
        QStringList row;
        for (int i = 0; i < cds.FieldCount(); ++i)
            row << (cds.Fields(i)->IsNull() ? nullText : cds.Fields(i)->AsString());
        rows << row;
    }
    q->close();
    return rows;
}
