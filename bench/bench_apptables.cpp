// A new application's statement list run by TAppTables::CreateTables against the same statements
// dumped to a file and run by the servers' own clients, on PostgreSQL (psql -f) and on MariaDB
// (mariadb < file). Each iteration gets a fresh database user and schema, made and dropped
// outside the measured time.
//
// The servers are those of scripts/test-servers, found through QV_TEST_PG_* and QV_TEST_MY_*;
// psql and mariadb must be on the path.

#include "BenchRatio.h"
#include "BenchServers.h"

#include "StringList.h"
#include "XmlDoc.h"
#include "uAppTables.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

using qvbench::Server;

// Given to CreateDBUser for every application user, and to psql, which logs in as that user. The
// MariaDB client logs in with the server account's password instead.
const QString kPassword = QStringLiteral("Bench_pw1");

// Built on the first call and removed with its contents when the process ends. It holds the log
// and the client script, and main makes it the working directory.
QTemporaryDir& Home()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/qvbench-apptables-XXXXXX"));
    return dir;
}

using Admin = qvbench::AdminConnection;

// One application's database side: created by the manager's own code, dropped by plain SQL.
class Application {
public:
    // Opens an administrator session on the server, then has TAppTables create the user and
    // database. Everything here runs before a benchmark starts its timer. The server description
    // is copied because the destructor connects again on its own.
    explicit Application(const Server& s) : FServer(s)
    {
        static std::atomic<int> serial{0};
        // The process id and a counter keep names apart between parallel runs and between
        // iterations: in process 4321 the first object gets qvbapp_4321_1_u and qvbapp_4321_1_d,
        // the second qvbapp_4321_2_u and qvbapp_4321_2_d.
        const QString stem = QStringLiteral("qvbapp_%1_%2").arg(QCoreApplication::applicationPid()).arg(++serial);
        User = stem + QStringLiteral("_u");
        Database = stem + QStringLiteral("_d");
        Session = std::make_unique<TDBManager>();
        Session->gf->DoDebug->Qvp_logfname = Home().filePath(QStringLiteral("bench.log"));
        Session->gf->exepath = Home().path();
        Session->gf->StartPath = Home().path() + u'/';
        Session->gf->dbmflag = QStringLiteral("qvpman");
        Session->gf->exeverno = QStringLiteral("11.0.0.0");
        IXMLDocument doc = NewXMLDocument();
        const TXMLNode root = doc->CreateDocumentElement(QStringLiteral("connection"));
        auto add = [&root](const char* n, const QString& v) { root.AddChild(QLatin1String(n)).SetText(v); };
        add("type", QStringLiteral("db"));
        add("db", s.Pg() ? QStringLiteral("postgre") : QStringLiteral("mariadb"));
        add("version", QString());
        add("driver", QStringLiteral("dbx"));
        add("dbcon", s.Host + u':' + QString::number(s.Port));
        add("dbuser", s.User);
        add("pwd", s.Password);
        // The connection document goes into the session before ConnectToDatabase is called, since
        // it carries the host, port and account for that login.
        Session->conXML = doc;
        Session->ConnectToDatabase(QStringLiteral("qvadmin"));
        Tables = std::make_unique<TAppTables>();
        // A plain pointer into Session, so Tables must go before Session does; the destructor and
        // the order of the members both see to that.
        Tables->dbm = Session.get();
        Tables->enode = Tables->LoadAppXML();
        Tables->dbName = s.Pg() ? QStringLiteral("postgre") : QStringLiteral("mariadb");
        Tables->dbDriver = QStringLiteral("dbx");
        Tables->logusrname = QStringLiteral("qvadmin");
        Tables->AppCap = QStringLiteral("Bench");
        // User and database travel as one string parted by a backslash, such as
        // qvbapp_4321_1_u\qvbapp_4321_1_d, and the same value must reach both fields and
        // CreateDBUser.
        const QString combined = User + u'\\' + Database;
        Tables->dbUserName = combined;
        Tables->DBUser = combined;
        Tables->CreateDBUser(combined, kPassword);
    }
    ~Application()
    {
        // The manager's own connections end before the drops, which run on a new administrator
        // connection.
        Tables.reset();
        Session.reset();
        try {
            Admin a(FServer);
            if (FServer.Pg()) {
                // The database goes before the role, because PostgreSQL refuses to drop a role
                // that still owns objects; force ends sessions that are still connected to it.
                a.TryExec(QStringLiteral("drop database if exists \"%1\" with (force)").arg(Database));
                a.TryExec(QStringLiteral("drop role if exists \"%1\"").arg(User));
            } else {
                a.TryExec(QStringLiteral("drop user if exists `%1`").arg(User));
                a.TryExec(QStringLiteral("drop database if exists `%1`").arg(Database));
            }
        } catch (const std::exception&) {
        }
    }
    // The schema the tables go into.
    QString Schema() const { return FServer.Pg() ? User : Database; }

    QString User, Database;
    std::unique_ptr<TDBManager> Session;
    std::unique_ptr<TAppTables> Tables;

private:
    Server FServer;
};

// The statements of one creation as a client script, with the schema name left as a marker.
struct Script {
    // The full script, still naming the schema of the application it was built from, which no
    // longer exists when the script is used.
    QString Text;
    // The name to look for in Text; each iteration replaces it with its own application's schema.
    QString Schema;
    bool Ready = false;
};

// One script per kind of server, PostgreSQL at index 1 and MariaDB at 0, kept for the life of the
// process.
Script& ScriptFor(bool pg)
{
    static Script scripts[2];
    return scripts[pg ? 1 : 0];
}

// Runs CreateTables once and writes what it ran as a script for the server's client: the step
// that ran at once (read back from the server in its own form) first, then the list.
void BuildScript(const Server& s)
{
    Script& out = ScriptFor(s.Pg());
    if (out.Ready)
        return;
    // A throwaway application: it is dropped when this function returns, and just the text and its
    // schema name are kept.
    Application app(s);
    if (!app.Tables->CreateTables())
        throw std::runtime_error("CreateTables failed");
    const TStringList& list = app.Tables->StatementList();
    QStringList statements;
    if (s.Pg()) {
        // Connected to the application's own database, since PostgreSQL looks up functions per
        // database. The definition comes back without a closing semicolon, which the loop below
        // adds.
        Admin a(s, app.Database);
        statements << a.Scalar(QStringLiteral("select pg_get_functiondef('\"%1\".datediff'::regproc)").arg(app.User));
    } else {
        statements << QStringLiteral("CREATE SEQUENCE `%1`.`connectno` START WITH 1 minvalue 1 maxvalue 9999 "
                                     "increment by 1 cache 1000 cycle ENGINE=InnoDB")
                          .arg(app.Database);
    }
    for (int i = 0; i < list.Count(); ++i)
        statements << list.Strings(i);
    QString text;
    // With // as delimiter, the client sends a statement whole even if its body contains
    // semicolons. psql needs no such switch, as it does not split inside the dollar quotes of a
    // function body.
    if (!s.Pg())
        text += QStringLiteral("DELIMITER //\n");
    for (const QString& st : statements)
        text += st + (s.Pg() ? QStringLiteral(";\n") : QStringLiteral("\n//\n"));
    out.Schema = app.Schema();
    out.Text = text;
    // Set last, so that a failure above leaves the script unbuilt and the next call tries again.
    out.Ready = true;
}

// Runs the client to its end and throws with its error output if it fails. The caller's timing
// therefore includes starting the process and logging in.
void RunClient(const Server& s, const Application& app, const QString& file)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QStringList args;
    QString program;
    if (s.Pg()) {
        program = QStringLiteral("psql");
        // The password goes through the environment, so the client does not stop to prompt for it.
        env.insert(QStringLiteral("PGPASSWORD"), kPassword);
        // ON_ERROR_STOP makes psql end with a non-zero code at the first failing statement;
        // without it a broken script would count as a success. The -X option keeps a personal
        // psqlrc from changing the run.
        args << QStringLiteral("-h") << s.Host << QStringLiteral("-p") << QString::number(s.Port) << QStringLiteral("-U")
             << app.User << QStringLiteral("-d") << app.Database << QStringLiteral("-q") << QStringLiteral("-X")
             << QStringLiteral("-v") << QStringLiteral("ON_ERROR_STOP=1") << QStringLiteral("-f") << file;
    } else {
        program = QStringLiteral("mariadb");
        env.insert(QStringLiteral("MYSQL_PWD"), s.Password);
        args << QStringLiteral("-h") << s.Host << QStringLiteral("-P") << QString::number(s.Port) << QStringLiteral("-u")
             << s.User << app.Database;
        // The equivalent of redirecting the file into the client; it has to be set before start.
        p.setStandardInputFile(file);
    }
    p.setProcessEnvironment(env);
    p.start(program, args);
    // Waits up to 600000 ms, ten minutes. A client that cannot be started also ends up here,
    // because waitForFinished then returns false.
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error((program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAllStandardError()))
                                     .toStdString());
}

void BM_CreateTables(benchmark::State& state, bool pg)
{
    const Server s = qvbench::FindServer(pg ? "PG" : "MY");
    if (!s.Found) {
        state.SkipWithError("test server not running (scripts/test-servers start)");
        return;
    }
    for (auto _ : state) {
        // Made before the timer starts and destroyed at the end of the loop body, after the time
        // was recorded.
        Application app(s);
        QElapsedTimer t;
        t.start();
        const bool ok = app.Tables->CreateTables();
        // Manual timing takes seconds: 250000000 ns are reported as 0.25.
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        if (!ok)
            state.SkipWithError("CreateTables failed");
    }
}

void BM_ClientScript(benchmark::State& state, bool pg)
{
    const Server s = qvbench::FindServer(pg ? "PG" : "MY");
    if (!s.Found) {
        state.SkipWithError("test server not running (scripts/test-servers start)");
        return;
    }
    // Done before the loop, so the extra CreateTables run behind the script is not measured.
    BuildScript(s);
    const Script& script = ScriptFor(pg);
    for (auto _ : state) {
        Application app(s);
        const QString file = Home().filePath(QStringLiteral("script.sql"));
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("cannot write the script");
        // The replacement works on a copy, leaving the stored script ready for the next iteration:
        // qvbapp_4321_1_u becomes, say, qvbapp_4321_2_u throughout.
        f.write(QString(script.Text).replace(script.Schema, app.Schema()).toUtf8());
        // Closed before the client starts, so that the whole text is in the file when it is read.
        f.close();
        QElapsedTimer t;
        t.start();
        RunClient(s, app, file);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
}

void BM_CreateTables_PG(benchmark::State& state)
{
    BM_CreateTables(state, true);
}
void BM_Psql_PG(benchmark::State& state)
{
    BM_ClientScript(state, true);
}
void BM_CreateTables_MariaDB(benchmark::State& state)
{
    BM_CreateTables(state, false);
}
void BM_Client_MariaDB(benchmark::State& state)
{
    BM_ClientScript(state, false);
}

// Five iterations are fixed because each one costs a new user and database, which manual timing
// leaves out of the result.
BENCHMARK(BM_CreateTables_PG)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Psql_PG)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateTables_MariaDB)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Client_MariaDB)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The environment variable and the working directory are set before the first session is
    // created.
    qputenv("QVPMANAGER_HOME", Home().path().toLocal8Bit());
    QDir::setCurrent(Home().path());
    // The names in each pair must match the functions registered above, ours first and the client
    // second.
    return qvbench::RunWithRatios(argc, argv,
                                  {{"CreateTables / psql -f (PostgreSQL)", "BM_CreateTables_PG", "BM_Psql_PG"},
                                   {"CreateTables / mariadb < file (MariaDB)", "BM_CreateTables_MariaDB",
                                    "BM_Client_MariaDB"}});
}
