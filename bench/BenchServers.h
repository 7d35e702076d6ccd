#pragma once
// The servers of scripts/test-servers as the database benchmarks find them, and the stored form
// of a password that the benchmarks' sign-ins read from a .pwd file.

#include <QDir>
#include <QProcess>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdio>
#include <stdexcept>

namespace qvbench {

struct Server {
    QString Kind, Host, User, Password;
    int Port = 0;
    bool Found = false;

    bool Pg() const { return Kind == QLatin1String("PG"); }
};

// prefix is "PG" or "MY"; kind is the database type key the benchmark signs in with
// (the prefix when not given).
inline Server FindServer(const char* prefix, const char* kind = nullptr)
{
    Server s;
    const QString p = QStringLiteral("QV_TEST_%1_").arg(QLatin1String(prefix));
    s.Kind = QLatin1String(kind ? kind : prefix);
    s.Host = qEnvironmentVariable(qPrintable(p + QStringLiteral("HOST")));
    s.Port = qEnvironmentVariable(qPrintable(p + QStringLiteral("PORT"))).toInt();
    s.User = qEnvironmentVariable(qPrintable(p + QStringLiteral("USER")));
    s.Password = qEnvironmentVariable(qPrintable(p + QStringLiteral("PASSWORD")));
    s.Found = !s.Host.isEmpty() && s.Port > 0;
    return s;
}

// Makes path the program folder of the benchmark's sessions: QVPMANAGER_HOME and the current
// directory, where a session reads qvapps.xml.
inline void UseProgramFolder(const QString& path)
{
    qputenv("QVPMANAGER_HOME", path.toLocal8Bit());
    QDir::setCurrent(path);
}

// What a database benchmark says when the servers it needs are not running.
inline void ReportMissingServers(const char* bench)
{
    std::printf("%s: start the servers (scripts/test-servers start; eval \"$(scripts/test-servers env)\")\n", bench);
}

// The scrambled password text of a .pwd file, with a fixed key.
inline QString Scramble(const QString& password)
{
    const QString key = QStringLiteral("5820417396");
    QString padded = key;
    while (padded.size() < password.size())
        padded += u'0';
    QString out = QStringLiteral("%1").arg(password.size(), 4, 10, QLatin1Char('0'));
    for (qsizetype i = 0; i < password.size(); ++i)
        out += QStringLiteral("%1").arg(password[i].unicode() + padded[i].unicode(), 4, 10, QLatin1Char('0'));
    return out + key + QStringLiteral("%1").arg(key.size(), 4, 10, QLatin1Char('0'));
}

// Runs sql on the bare connection connName; raises with the server's message when it fails.
inline void Exec(const QString& connName, const QString& sql)
{
    QSqlQuery q(QSqlDatabase::database(connName, false));
    if (!q.exec(sql))
        throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
}

// Opens a bare QtSql connection named connName on the server, drops and creates the database db
// there, and leaves the connection open on that database.
inline void OpenFreshDatabase(const Server& s, const QString& connName, const QString& db)
{
    const bool pg = s.Kind == QLatin1String("PG");
    QSqlDatabase c = QSqlDatabase::addDatabase(pg ? QStringLiteral("QPSQL") : QStringLiteral("QMARIADB"), connName);
    c.setHostName(s.Host);
    c.setPort(s.Port);
    c.setUserName(s.User);
    c.setPassword(s.Password);
    c.setDatabaseName(pg ? QStringLiteral("postgres") : QString());
    if (!c.open())
        throw std::runtime_error(c.lastError().text().toStdString());
    for (const QString& sql : {QStringLiteral("drop database if exists ") + db, QStringLiteral("create database ") + db}) {
        QSqlQuery q(c);
        if (!q.exec(sql))
            throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
    }
    c.close();
    c.setDatabaseName(db);
    if (!c.open())
        throw std::runtime_error(c.lastError().text().toStdString());
}

// The end of a database OpenFreshDatabase made: the connection connName leaves db, drops it
// (PostgreSQL: with force, so a session still open does not keep it) and is removed.
inline void DropFreshDatabase(const Server& s, const QString& connName, const QString& db)
{
    const bool pg = s.Kind == QLatin1String("PG");
    {
        QSqlDatabase c = QSqlDatabase::database(connName, false);
        c.close();
        c.setDatabaseName(pg ? QStringLiteral("postgres") : QString());
        c.open();
    }
    Exec(connName, pg ? QStringLiteral("drop database if exists ") + db + QStringLiteral(" with (force)")
                      : QStringLiteral("drop database if exists ") + db);
    QSqlDatabase::database(connName, false).close();
    QSqlDatabase::removeDatabase(connName);
}

// How a benchmark's session signs in from the program folder home: the server user's stored
// password beside the program, and the entry "app" of qvapps.xml for database db as database
// type dbType ("postgre", "mariadb"), its pwd element holding pwd.
inline void WriteSignIn(const QString& home, const Server& s, const QString& db, const QString& dbType,
                        const QString& pwd)
{
    QFile pwdFile(home + QStringLiteral("/") + s.User + QStringLiteral(".pwd"));
    pwdFile.open(QIODevice::WriteOnly);
    pwdFile.write(Scramble(s.Password).toLatin1());
    pwdFile.close();
    QFile apps(home + QStringLiteral("/qvapps.xml"));
    apps.open(QIODevice::WriteOnly);
    apps.write(QStringLiteral("<connections><app><db>%1</db><driver>dbx</driver><dbcon>%2:%3</dbcon>"
                              "<dbuser>%4\\%5</dbuser><pwd>%6</pwd></app></connections>")
                   .arg(dbType, s.Host)
                   .arg(s.Port)
                   .arg(s.User, db, pwd)
                   .toUtf8());
    apps.close();
}

// A plain administrator connection for the set-up and clean-up around the measured runs, on
// database (the server's default when empty: "postgres" on PostgreSQL, none on MariaDB).
class AdminConnection {
public:
    explicit AdminConnection(const Server& s, const QString& database = QString())
    {
        static std::atomic<int> serial{0};
        FName = QStringLiteral("qvbench_admin_%1").arg(++serial);
        QSqlDatabase db = QSqlDatabase::addDatabase(s.Pg() ? QStringLiteral("QPSQL") : QStringLiteral("QMARIADB"), FName);
        db.setHostName(s.Host);
        db.setPort(s.Port);
        db.setUserName(s.User);
        db.setPassword(s.Password);
        db.setDatabaseName(database.isEmpty() ? (s.Pg() ? QStringLiteral("postgres") : QString()) : database);
        if (!db.open())
            throw std::runtime_error(db.lastError().text().toStdString());
    }
    ~AdminConnection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(FName, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(FName);
    }
    AdminConnection(const AdminConnection&) = delete;
    AdminConnection& operator=(const AdminConnection&) = delete;

    void Exec(const QString& sql) { qvbench::Exec(FName, sql); }
    // Swallows failures (for clean-up).
    void TryExec(const QString& sql)
    {
        QSqlQuery q(QSqlDatabase::database(FName, false));
        q.exec(sql);
    }
    QString Scalar(const QString& sql)
    {
        QSqlQuery q(QSqlDatabase::database(FName, false));
        if (!q.exec(sql) || !q.next())
            throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
        return q.value(0).toString();
    }

private:
    QString FName;
};

// The connection-number table and sequence an application signs in with (one number per
// session), on the connection connName, as a new application's statement list creates them.
inline void CreateConnectionNumbers(const QString& connName, bool pg)
{
    const QStringList sql = pg ? QStringList{QStringLiteral("create table connectinfo (connectno numeric(4) primary key, "
                                                            "lastupdated timestamp, lastnumber numeric(9), active char(1))"),
                                             QStringLiteral("create sequence connectnoseq start 1 minvalue 1 maxvalue 9999 cycle")}
                               : QStringList{QStringLiteral("create table connectinfo (connectno decimal(4) primary key, "
                                                            "lastupdated datetime, lastnumber decimal(9), active char(1))"),
                                             QStringLiteral("create sequence connectno start with 1 minvalue 1 maxvalue 9999 cycle")};
    for (const QString& statement : sql)
        Exec(connName, statement);
}

// Runs the server's own client on database db, its output discarded: psql with pgArgs on
// PostgreSQL, mariadb reading input on MariaDB; raises when the client fails.
inline void RunClient(const Server& s, const QString& db, const QStringList& pgArgs, const QString& input)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QStringList args;
    QString program;
    if (s.Pg()) {
        program = QStringLiteral("psql");
        env.insert(QStringLiteral("PGPASSWORD"), s.Password);
        args << "-h" << s.Host << "-p" << QString::number(s.Port) << "-U" << s.User << "-d" << db << "-q" << "-X"
             << "-v" << "ON_ERROR_STOP=1" << pgArgs;
    } else {
        program = QStringLiteral("mariadb");
        env.insert(QStringLiteral("MYSQL_PWD"), s.Password);
        args << "-h" << s.Host << "-P" << QString::number(s.Port) << "-u" << s.User << db;
        p.setStandardInputFile(input);
    }
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error(
            (program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAllStandardError())).toStdString());
}

// Runs the statements of file on database db through the server's own client (psql -f on
// PostgreSQL, mariadb < file on MariaDB).
inline void RunClientScript(const Server& s, const QString& db, const QString& file)
{
    RunClient(s, db, {QStringLiteral("-f"), file}, file);
}

} // namespace qvbench
