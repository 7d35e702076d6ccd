// The manager window on the test PostgreSQL, driven through its controls offscreen:
//  - Create Application end to end (Connect, then Create: the role, its schema, the platform's
//    tables and seed rows, the list entry, the sign-in as the administrator and the patch
//    folders) against the same statements run by psql -f;
//  - the patch runner on a file of 10,000 statements against psql -f of the same statements;
//  - Upgrade Version of an application whose stored version is 10.2.0.0, with the shipped
//    material, against the statements the server logged for it run again by psql -f;
//  - the table steps of the 9.7.0.0 to 11.0.0.0 rows of the upgrade catalogue, run by the
//    upgrade manager on an application stored as 9.6, against the statements the server logged
//    for them run by psql -f on a second application made and set back alike.
// Each creation gets a fresh role, dropped outside the measured time; the two sides of the
// creation are measured in turns.

#include "BenchPgLog.h"
#include "BenchRatio.h"
#include "BenchServers.h"

#include "StringList.h"
#include "UserInterface.h"
#include "XmlDoc.h"
#include "uAppTables.h"
#include "uDBManager.h"
#include "uDefinitionIndexes.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvpmanager.h"
#include "uTransactionHold.h"
#include "uUpdateMgr.h"
#include "uXDS.h"

#include <QApplication>
#include <QDirIterator>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using qvbench::Server;

const QString kPassword = QStringLiteral("Bench_pw1");
const QString kDatabase = QStringLiteral("vazedida");
constexpr int kPatchStatements = 10000;

QTemporaryDir& Home()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/qvbench-manager-XXXXXX"));
    return dir;
}

// A plain administrator connection to the applications' database, for the set-up and clean-up;
// the applications' database is made first where the server has none.
class Admin : public qvbench::AdminConnection {
public:
    explicit Admin(const Server& s, const QString& database = kDatabase)
        : AdminConnection(s, WithApplicationsDatabase(s, database))
    {
    }
    void DropRole(const QString& role)
    {
        TryExec(QStringLiteral("drop owned by \"%1\"").arg(role));
        TryExec(QStringLiteral("drop schema if exists \"%1\" cascade").arg(role));
        TryExec(QStringLiteral("drop role if exists \"%1\"").arg(role));
    }

private:
    // database, once the server has the applications' database.
    static QString WithApplicationsDatabase(const Server& s, const QString& database)
    {
        qvbench::AdminConnection server(s);
        if (server.Scalar(QStringLiteral("select count(*) from pg_database where datname = 'vazedida'"))
            == QLatin1String("0"))
            server.Exec(QStringLiteral("create database vazedida"));
        return database;
    }
};

QString NextName()
{
    static std::atomic<int> serial{0};
    return QStringLiteral("qvbform_%1_%2").arg(QCoreApplication::applicationPid()).arg(++serial);
}

// The window, shown offscreen with every message answered by a recorder.
struct Form {
    TRecorderUI Rec;
    std::unique_ptr<TScopedUI> Scope;
    std::unique_ptr<TfmQvpmanger> Window;

    Form()
    {
        Scope = std::make_unique<TScopedUI>(Rec);
        Window = std::make_unique<TfmQvpmanger>();
        Window->show();
        QApplication::processEvents();
    }
    template <class T>
    T* Find(const char* name)
    {
        T* w = Window->findChild<T*>(QLatin1String(name));
        if (!w)
            throw std::runtime_error(std::string("no control ") + name);
        return w;
    }
    void SignIn(const Server& s)
    {
        auto* type = Find<QComboBox>("cbDbtype");
        type->setCurrentIndex(type->findText(QStringLiteral("Postgre")));
        Find<QLineEdit>("ebHost")->setText(s.Host + u':' + QString::number(s.Port));
        Find<QLineEdit>("ebUsernm")->setText(s.User);
        Find<QLineEdit>("ebPass")->setText(s.Password);
        Find<QPushButton>("btnLogin")->click();
        if (Rec.Count() != 0)
            throw std::runtime_error(("sign-in failed: " + Rec.Texts().join(QStringLiteral(" | "))).toStdString());
    }
    void Command(const QString& caption)
    {
        auto* tree = Find<QTreeWidget>("CategoryButton");
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->text(0) == caption) {
                emit tree->itemClicked(*it, 0);
                return;
            }
        throw std::runtime_error("no command " + caption.toStdString());
    }
    // Signs in to the application for Upgrade Version as its administrator.
    void SignInApp(const QString& name)
    {
        Command(QStringLiteral("Upgrade Version"));
        auto* apps = Find<QComboBox>("cbApplist");
        apps->setCurrentIndex(apps->findText(name));
        Find<QLineEdit>("ebAppusername")->setText(QStringLiteral("admin"));
        Find<QLineEdit>("ebAppPwd")->setText(TAppTables::DefaultAdminPassword());
        Find<QPushButton>("btnCntappsubmit")->click();
        if (Rec.Count() != 0)
            throw std::runtime_error(("application sign-in failed: " + Rec.Texts().join(QStringLiteral(" | "))).toStdString());
    }
    void Create(const QString& name)
    {
        Find<QLineEdit>("ebCrappname")->setText(name);
        Find<QLineEdit>("ebCrapptitle")->setText(QStringLiteral("Bench"));
        Find<QLineEdit>("ebCrappdbpwd")->setText(kPassword);
        Find<QPushButton>("btnCrappCreate")->click();
        const QString expected = QStringLiteral("Application ") + name + QStringLiteral(" has been created successfully");
        if (Rec.Texts() != QStringList{expected})
            throw std::runtime_error(("creation failed: " + Rec.Texts().join(QStringLiteral(" | "))).toStdString());
        Rec.Clear();
    }
};

void RunPsql(const Server& s, const QString& file, const QString& database = kDatabase)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), s.Password);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("psql"), {QStringLiteral("-h"), s.Host, QStringLiteral("-p"), QString::number(s.Port),
                                     QStringLiteral("-U"), s.User, QStringLiteral("-d"), database,
                                     QStringLiteral("-q"), QStringLiteral("-X"), QStringLiteral("-v"),
                                     QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-f"), file});
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error(("psql failed: " + QString::fromLocal8Bit(p.readAllStandardError())).toStdString());
}

void WriteFile(const QString& path, const QString& text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    f.write(text.toUtf8());
}

// The statements of one creation as a psql script, "@@" standing for the role: the role and its
// settings as the administrator creates them, then, as the role, its schema, the date routine and
// the statement list of the tables and seed rows.
QString& CreationScript(const Server& s)
{
    static QString script;
    if (!script.isEmpty())
        return script;
    const QString role = NextName();
    auto dbm = std::make_unique<TDBManager>();
    dbm->gf->DoDebug->Qvp_logfname = Home().filePath(QStringLiteral("script.log"));
    dbm->gf->StartPath = Home().path() + u'/';
    dbm->gf->dbmflag = QStringLiteral("qvpman");
    dbm->gf->exeverno = QStringLiteral("11.0.0.0");
    IXMLDocument doc = NewXMLDocument();
    const TXMLNode root = doc->CreateDocumentElement(QStringLiteral("root"));
    for (const auto& [n, v] : {std::pair<const char*, QString>{"type", QStringLiteral("db")},
                               {"db", QStringLiteral("Postgre")},
                               {"version", QString()},
                               {"driver", QStringLiteral("dbx")},
                               {"dbcon", s.Host + u':' + QString::number(s.Port)},
                               {"dbuser", s.User},
                               {"pwd", s.Password}})
        root.AddChild(QLatin1String(n)).SetText(v);
    dbm->conXML = doc;
    dbm->ConnectToDatabase(s.User);
    QStringList statements;
    {
        TAppTables a;
        a.dbm = dbm.get();
        a.enode = a.LoadAppXML();
        a.dbName = QStringLiteral("postgre");
        a.dbDriver = QStringLiteral("dbx");
        a.logusrname = s.User;
        a.AppCap = QStringLiteral("Bench");
        a.appName = role;
        a.dbUserName = role;
        a.DBUser = role;
        a.ValidateUser(role, QStringLiteral("User"));
        a.CreateDBUser(role, kPassword);
        a.CreateTables();
        const TStringList& list = a.StatementList();
        for (int i = 0; i < list.Count(); ++i)
            statements << list.Strings(i);
    }
    Admin admin(s);
    QString datediff =
        admin.Scalar(QStringLiteral("select pg_get_functiondef('\"%1\".datediff'::regproc)").arg(role));
    dbm.reset();
    admin.DropRole(role);
    QFile::remove(Home().filePath(role + QStringLiteral(".pwd")));
    QFile::remove(Home().filePath(QStringLiteral("qvapps.xml")));

    script = QStringLiteral("create user \"@@\" with password '%1';\n"
                            "alter user \"@@\" with LOGIN CREATEDB CREATEROLE INHERIT NOREPLICATION CONNECTION LIMIT -1;\n"
                            "ALTER ROLE \"@@\" IN DATABASE \"vazedida\" SET search_path TO \"@@\";\n"
                            "GRANT ALL ON DATABASE \"vazedida\" TO \"@@\";\n"
                            "set role \"@@\";\n"
                            "create schema \"@@\" AUTHORIZATION \"@@\";\n"
                            "set search_path to \"@@\";\n")
                 .arg(kPassword);
    script += datediff.replace(role, QStringLiteral("@@")) + QStringLiteral(";\n");
    for (QString st : statements)
        script += st.replace(role, QStringLiteral("@@")) + QStringLiteral(";\n");
    return script;
}

// The two sides of the creation are measured in turns, form then psql, so that a change of the
// machine's load during the run weighs on both alike; the benchmarks report the times taken.
constexpr int kCreations = 8;

struct CreationTimes {
    std::vector<double> Form, Psql;
    QString Error;
};

CreationTimes& MeasureCreations(const Server& s)
{
    static CreationTimes times;
    static bool done = false;
    if (done)
        return times;
    done = true;
    try {
        const QString script = CreationScript(s);
        Form form;
        auto formRun = [&](bool timed) {
            const QString name = NextName();
            QElapsedTimer t;
            t.start();
            form.SignIn(s);
            form.Create(name);
            if (timed)
                times.Form.push_back(double(t.nsecsElapsed()) / 1e9);
            Admin(s).DropRole(name);
            QFile::remove(Home().filePath(name + QStringLiteral(".pwd")));
            QFile::remove(Home().filePath(QStringLiteral("qvapps.xml")));
        };
        // One creation first, untimed: the driver plugin, fonts and first paints are loaded once
        // per program, not once per application.
        formRun(false);
        for (int i = 0; i < kCreations; ++i) {
            formRun(true);
            const QString name = NextName();
            const QString file = Home().filePath(QStringLiteral("create.sql"));
            WriteFile(file, QString(script).replace(QStringLiteral("@@"), name));
            QElapsedTimer t;
            t.start();
            RunPsql(s, file);
            times.Psql.push_back(double(t.nsecsElapsed()) / 1e9);
            Admin(s).DropRole(name);
        }
    } catch (const std::exception& e) {
        times.Error = QString::fromUtf8(e.what());
    }
    return times;
}

void ReportCreations(benchmark::State& state, bool form)
{
    const Server s = qvbench::FindServer("PG");
    if (!s.Found) {
        state.SkipWithError("test server not running (scripts/test-servers start)");
        return;
    }
    const CreationTimes& times = MeasureCreations(s);
    if (!times.Error.isEmpty()) {
        state.SkipWithError(times.Error.toStdString().c_str());
        return;
    }
    const std::vector<double>& v = form ? times.Form : times.Psql;
    size_t i = 0;
    for (auto _ : state)
        state.SetIterationTime(v[i++ % v.size()]);
}

void BM_CreateApp_Form(benchmark::State& state)
{
    ReportCreations(state, true);
}

void BM_CreateApp_Psql(benchmark::State& state)
{
    ReportCreations(state, false);
}

QString PatchTable()
{
    return QStringLiteral("qvbench_patch_%1").arg(QCoreApplication::applicationPid());
}

// The database of the window's sign-in session, where the runner's statements go.
QString& PatchDatabase()
{
    static QString name;
    return name;
}

void PreparePatchTable(const Server& s)
{
    Admin a(s, PatchDatabase());
    a.TryExec(QStringLiteral("drop table if exists ") + PatchTable());
    a.Exec(QStringLiteral("create table ") + PatchTable() + QStringLiteral(" (id int, name varchar(40))"));
}

QString PatchStatement(int i)
{
    return QStringLiteral("insert into %1 (id, name) values (%2, 'row %2')").arg(PatchTable()).arg(i);
}

void BM_Patches_Runner(benchmark::State& state)
{
    const Server s = qvbench::FindServer("PG");
    if (!s.Found) {
        state.SkipWithError("test server not running (scripts/test-servers start)");
        return;
    }
    const QString folder = Home().filePath(QStringLiteral("patches/"));
    QDir().mkpath(folder);
    QString text;
    for (int i = 0; i < kPatchStatements; ++i)
        text += QStringLiteral("<<\n") + PatchStatement(i) + QStringLiteral("\n>>\n");
    WriteFile(folder + QStringLiteral("p.sql"), text);
    Form form;
    // The runner works on the session of the database sign-in.
    form.SignIn(s);
    {
        std::unique_ptr<TXDS> x(form.Window->Session()->GetXDS(nullptr));
        x->SetSqlText(QStringLiteral("select current_database() as db"));
        x->open();
        PatchDatabase() = x->fieldbyname(QStringLiteral("db"))->AsString();
        x->close();
    }
    for (auto _ : state) {
        PreparePatchTable(s);
        QElapsedTimer t;
        t.start();
        form.Window->RunPatchFolder(folder, QStringLiteral("Bench"));
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    if (Admin(s, PatchDatabase()).Scalar(QStringLiteral("select count(*) from ") + PatchTable()) != QString::number(kPatchStatements))
        state.SkipWithError("the runner did not insert every row");
}

void BM_Patches_Psql(benchmark::State& state)
{
    const Server s = qvbench::FindServer("PG");
    if (!s.Found) {
        state.SkipWithError("test server not running (scripts/test-servers start)");
        return;
    }
    const QString file = Home().filePath(QStringLiteral("patches.sql"));
    QString text;
    for (int i = 0; i < kPatchStatements; ++i)
        text += PatchStatement(i) + QStringLiteral(";\n");
    WriteFile(file, text);
    for (auto _ : state) {
        PreparePatchTable(s);
        QElapsedTimer t;
        t.start();
        RunPsql(s, file, PatchDatabase());
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    Admin(s, PatchDatabase()).TryExec(QStringLiteral("drop table if exists ") + PatchTable());
}

BENCHMARK(BM_CreateApp_Form)->UseManualTime()->Iterations(kCreations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateApp_Psql)->UseManualTime()->Iterations(kCreations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Patches_Runner)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Patches_Psql)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// ---- Upgrade Version ---------------------------------------------------------------------------

constexpr int kUpgrades = 5;

struct UpgradeTimes {
    // First: the first upgrade of an application made by an earlier build, whose additions and
    // shipped definitions the conformance pass brings; Form: the repeats.
    std::vector<double> First, Form, Psql;
    QString Error;
};

// The stored version of the application set back to version.
void StoreOldVersion(const Server& s, const QString& app, const QString& version = QStringLiteral("10.2.0.0"))
{
    Admin(s).Exec(QStringLiteral("update \"%1\".qvprops set props = regexp_replace(props, 'appverno=\"[^\"]*\"', "
                                 "'appverno=\"%2\"') where name = 'app'")
                      .arg(app, version));
}

// The material shipped for PostgreSQL, in the program folder.
void CopyShippedMaterial()
{
    const QString from = QStringLiteral(QV_SHIPPED_DIR) + QStringLiteral("Postgre/");
    const QString to = Home().filePath(QStringLiteral("QvpDefStructs/Postgre/"));
    QDirIterator it(from, QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (it.fileInfo().isDir())
            continue;
        const QString target = to + QDir(from).relativeFilePath(file);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::remove(target);
        QFile::copy(file, target);
    }
}

// The statements of run as the server logged them: the role app's sessions log every statement
// from their start, so signIn opens the window's application session after the setting.
QStringList LoggedRun(const Server& s, Form& form, const QString& app, const std::function<void()>& signIn,
                      const std::function<void()>& run)
{
    Admin(s).Exec(QStringLiteral("alter role \"%1\" set log_statement = 'all'").arg(app));
    signIn();
    QString pid;
    {
        std::unique_ptr<TXDS> x(form.Window->Session()->GetXDS(nullptr));
        x->SetSqlText(QStringLiteral("select pg_backend_pid() as p"));
        x->open();
        pid = x->fieldbyname(QStringLiteral("p"))->AsString();
        x->close();
    }
    const qint64 offset = QFileInfo(qEnvironmentVariable("QV_TEST_PG_LOG")).size();
    run();
    Admin(s).Exec(QStringLiteral("alter role \"%1\" reset log_statement").arg(app));
    const QStringList statements = qvbench::PgLoggedStatements(offset, pid);
    if (statements.size() < 20)
        throw std::runtime_error("the server log holds too few statements of the run");
    return statements;
}

// Raises unless the upgrade just run succeeded, told by its result rather than its sentence (the
// window adds the count of failed statements after it): the program's version stored, the
// journal emptied, and no failure shown.
void CheckUpgraded(const Server& s, Form& form, const QString& app)
{
    const QStringList texts = form.Rec.Texts();
    form.Rec.Clear();
    const auto failed = [&](const QString& why) {
        throw std::runtime_error(("upgrade failed: " + why + " | " + texts.join(QStringLiteral(" | "))).toStdString());
    };
    if (texts.contains(QStringLiteral("Failed to upgrade application")))
        failed(QStringLiteral("the window says so"));
    // A run that counted failures did not reach what a clean one reaches.
    static const QRegularExpression counted(QStringLiteral("(\\d+) statements of the upgrade steps failed"));
    for (const QString& t : texts) {
        const QRegularExpressionMatch m = counted.match(t);
        if (m.hasMatch())
            failed(m.captured(1) + QStringLiteral(" failed statements counted"));
    }
    Admin admin(s);
    const QString props =
        admin.Scalar(QStringLiteral("select props from \"%1\".qvprops where name = 'app'").arg(app));
    if (!props.contains(QStringLiteral("appverno=\"%1\"").arg(QLatin1String(TupdateMgr::kToolVersion))))
        failed(QStringLiteral("the stored version is not the program's"));
    if (admin.Scalar(QStringLiteral("select count(*) from \"%1\".qvupgradejournal").arg(app)) != QLatin1String("0"))
        failed(QStringLiteral("the journal holds items"));
}

// One application upgraded from 10.2.0.0 through the form, and its logged statements by psql, in
// turns; the first form run (untimed) is the one whose statements the server logs.
UpgradeTimes& MeasureUpgrades(const Server& s)
{
    static UpgradeTimes times;
    static bool done = false;
    if (done)
        return times;
    done = true;
    const QString name = NextName();
    try {
        CopyShippedMaterial();
        Form form;
        form.SignIn(s);
        form.Create(name);
        {
            // What an earlier build's application lacks: the search definitions' index and the
            // definition indexes, and the invoice iview in its earlier shipped text.
            Admin a(s);
            a.TryExec(QStringLiteral("drop index if exists \"%1\".ord_transid_ix_searchdef").arg(name));
            for (const DefinitionIndexes::TIndex& i : DefinitionIndexes::kByStructure)
                a.TryExec(QStringLiteral("drop index if exists \"%1\".%2").arg(name, QLatin1String(i.Name)));
            QFile shipped(Home().filePath(QStringLiteral("QvpDefStructs/Postgre/invlist.ivw")));
            if (!shipped.open(QIODevice::ReadOnly))
                throw std::runtime_error("the shipped invoice iview cannot be read");
            const QStringList earlier =
                TupdateMgr::EarlierShippedTexts(QStringLiteral("invlist.ivw"), QString::fromUtf8(shipped.readAll()));
            const bool binary = a.Scalar(QStringLiteral("select data_type from information_schema.columns where "
                                                        "table_schema = '%1' and table_name = 'iviews' and "
                                                        "column_name = 'props'")
                                             .arg(name))
                                == QLatin1String("bytea");
            a.Exec(QStringLiteral("update \"%1\".iviews set props = %2 where name = 'invlist' and blobno = 1")
                       .arg(name, binary ? QStringLiteral("convert_to($q$%1$q$, 'UTF8')").arg(earlier.last())
                                         : QStringLiteral("$q$%1$q$").arg(earlier.last())));
            StoreOldVersion(s, name);
            form.SignInApp(name);
            QElapsedTimer t;
            t.start();
            form.Find<QPushButton>("btnUappUpgrade")->click();
            times.First.push_back(double(t.nsecsElapsed()) / 1e9);
            CheckUpgraded(s, form, name);
        }
        auto upgrade = [&]() {
            StoreOldVersion(s, name);
            form.SignInApp(name);
            QElapsedTimer t;
            t.start();
            form.Find<QPushButton>("btnUappUpgrade")->click();
            const double elapsed = double(t.nsecsElapsed()) / 1e9;
            CheckUpgraded(s, form, name);
            return elapsed;
        };
        const QStringList statements = LoggedRun(
            s, form, name,
            [&] {
                StoreOldVersion(s, name);
                form.SignInApp(name);
            },
            [&] {
                form.Find<QPushButton>("btnUappUpgrade")->click();
                CheckUpgraded(s, form, name);
            });
        QString script = QStringLiteral("set search_path to \"%1\";\n").arg(name);
        for (const QString& st : statements)
            script += st + QStringLiteral(";\n");
        const QString file = Home().filePath(QStringLiteral("upgrade.sql"));
        WriteFile(file, script);
        for (int i = 0; i < kUpgrades; ++i) {
            times.Form.push_back(upgrade());
            StoreOldVersion(s, name);
            QElapsedTimer t;
            t.start();
            // The replay runs on the upgraded application, where the tables the steps made exist:
            // their creates fail and are rolled back to their savepoints by the logged statements,
            // as the form's second runs pass them by after their probes.
            qvbench::RunClient(s, kDatabase, {QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=0"),
                                              QStringLiteral("-f"), file},
                               file);
            times.Psql.push_back(double(t.nsecsElapsed()) / 1e9);
        }
    } catch (const std::exception& e) {
        times.Error = QString::fromUtf8(e.what());
    }
    Admin(s).DropRole(name);
    QFile::remove(Home().filePath(name + QStringLiteral(".pwd")));
    QFile::remove(Home().filePath(QStringLiteral("qvapps.xml")));
    return times;
}

// Reports the times of one side of a logged comparison that measure takes once per program.
void ReportLogged(benchmark::State& state, bool form, UpgradeTimes& (*measure)(const Server&), bool first = false)
{
    const Server s = qvbench::FindServer("PG");
    if (!s.Found || qEnvironmentVariableIsEmpty("QV_TEST_PG_LOG")) {
        state.SkipWithError("test server not running (scripts/test-servers start)");
        return;
    }
    const UpgradeTimes& times = measure(s);
    if (!times.Error.isEmpty()) {
        state.SkipWithError(times.Error.toStdString().c_str());
        return;
    }
    const std::vector<double>& v = first ? times.First : form ? times.Form : times.Psql;
    size_t i = 0;
    for (auto _ : state)
        state.SetIterationTime(v[i++ % v.size()]);
}

void BM_Upgrade_Form(benchmark::State& state)
{
    ReportLogged(state, true, MeasureUpgrades);
}

void BM_Upgrade_Psql(benchmark::State& state)
{
    ReportLogged(state, false, MeasureUpgrades);
}

void BM_Upgrade_First(benchmark::State& state)
{
    ReportLogged(state, true, MeasureUpgrades, true);
}

BENCHMARK(BM_Upgrade_Form)->UseManualTime()->Iterations(kUpgrades)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Upgrade_Psql)->UseManualTime()->Iterations(kUpgrades)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Upgrade_First)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- The table steps of the 9.7.0.0 to 11.0.0.0 rows -------------------------------------------

constexpr int kTableSteps = 5;
const QString kBeforeTableSteps = QStringLiteral("9.6.9.9");

// The objects those rows make, taken away so that their steps have tables and columns to add:
// "table" or "table.column".
const char* const kLaterObjects[] = {
    "QvExportjobs", "QvExportJobsException", "QVPRINTJOBS", "QVSCRIPTJOBS", "QVSCRIPTDEF", "QVP_MAILJOBS",
    "QVAPIJOBDETAILS", "QVIMPORTDEF", "QVIMPORTJOBS", "QvRepostGenmaps", "QvRepostGenmapsRecDetails",
    "EmailDetails", "EmailExceptionDetails", "QvImpDataUploadJobs", "QvImpFailedRecords", "QvImpAppPing",
    "qvimpjobs", "qvprintdetails", "QvPrintExceptionDetails", "qvp_formload", "qvp_dependent",
    "qv_user_settings", "qvpclouddevsettings", "qvusers.repostgenmap", "qvprinting.source",
    "qvprinting.jobname", "qvp_reportjobs.sjobid", "qvpages.icon", "qvpages.websubtype", "qvpages.workflow",
    "qvusers.carddetails"};

// The application app as one stored at 9.6: its version and the objects of the later rows taken
// away, those above and those made ("table" or "table.column") that the application was not
// made with (each statement may find its object gone already).
void SetBackToNinePointSix(const Server& s, const QString& app, const QStringList& made = {})
{
    QStringList objects = made;
    for (const char* o : kLaterObjects)
        objects << QString::fromLatin1(o).toLower();
    Admin a(s);
    for (const QString& o : objects) {
        const QStringList parts = o.split(u'.');
        a.TryExec(parts.size() == 1
                      ? QStringLiteral("drop table if exists \"%1\".%2").arg(app, parts[0])
                      : QStringLiteral("alter table \"%1\".%2 drop column if exists %3").arg(app, parts[0], parts[1]));
    }
    StoreOldVersion(s, app, kBeforeTableSteps);
}

// "table.column" of every column of the application's schema, for comparing the two sides.
QString SchemaColumns(const Server& s, const QString& app)
{
    return Admin(s).Scalar(QStringLiteral("select string_agg(lower(table_name) || '.' || lower(column_name) || ':' || "
                                          "data_type, ',' order by lower(table_name), lower(column_name)) from information_schema.columns where "
                                          "table_schema = '%1'")
                               .arg(app));
}

// The tables and columns of after ("table.column:type" lists of SchemaColumns) that before lacks:
// a new table by its name, a column of an old table as "table.column".
QStringList MadeObjects(const QString& before, const QString& after)
{
    QStringList tables, out;
    const QStringList old = before.split(u',');
    for (const QString& c : old)
        tables << c.section(u'.', 0, 0);
    for (const QString& c : after.split(u',')) {
        if (old.contains(c))
            continue;
        const QString table = c.section(u'.', 0, 0);
        const QString entry = tables.contains(table) ? c.section(u':', 0, 0) : table;
        if (!out.contains(entry))
            out << entry;
    }
    return out;
}

// The catalogue rows above the stored version run by the upgrade manager on the window's
// application session, in one transaction, as Upgrade Version holds it; answers the time taken.
double RunTableSteps(Form& form)
{
    TDBManager& dbm = *form.Window->Session();
    const QString connection = dbm.Connection->ConnectionName;
    QElapsedTimer t;
    t.start();
    TupdateMgr m(form.Window->Store());
    std::unique_ptr<TTransactionHold> hold;
    if (!dbm.InTransaction())
        dbm.StartTransaction(connection);
    hold = std::make_unique<TTransactionHold>(dbm, connection);
    m.execUpdate();
    hold->Commit();
    hold.reset();
    const double elapsed = double(t.nsecsElapsed()) / 1e9;
    if (!m.UnbuiltSteps.isEmpty())
        throw std::runtime_error(("steps not built: " + m.UnbuiltSteps.join(u',')).toStdString());
    return elapsed;
}

UpgradeTimes& MeasureTableSteps(const Server& s)
{
    static UpgradeTimes times;
    static bool done = false;
    if (done)
        return times;
    done = true;
    const QString frameApp = NextName(), psqlApp = NextName();
    try {
        CopyShippedMaterial();
        Form form;
        form.SignIn(s);
        form.Create(frameApp);
        form.SignIn(s);
        form.Create(psqlApp);
        QStringList made;
        auto signIn = [&] {
            SetBackToNinePointSix(s, frameApp, made);
            form.SignInApp(frameApp);
            TGeneralFunctions& gf = *form.Window->Session()->gf;
            if (gf.appverno != kBeforeTableSteps)
                throw std::runtime_error(("the application signed in at " + gf.appverno).toStdString());
        };
        QString before;
        const QStringList statements = LoggedRun(s, form, frameApp, signIn, [&] {
            before = SchemaColumns(s, frameApp);
            RunTableSteps(form);
        });
        // What the steps made beyond the objects above is taken away too before each run, so
        // that every run starts where the logged one did.
        made = MadeObjects(before, SchemaColumns(s, frameApp));
        // The same statements on the second application: its schema where the first one's is named.
        const QRegularExpression schema(QStringLiteral("\\b") + frameApp + QStringLiteral("\\b"));
        QString script = QStringLiteral("set search_path to \"%1\";\n").arg(psqlApp);
        for (QString st : statements)
            script += st.replace(schema, psqlApp) + QStringLiteral(";\n");
        const QString file = Home().filePath(QStringLiteral("tablesteps.sql"));
        WriteFile(file, script);
        for (int i = 0; i < kTableSteps; ++i) {
            signIn();
            times.Form.push_back(RunTableSteps(form));
            SetBackToNinePointSix(s, psqlApp, made);
            QElapsedTimer t;
            t.start();
            // A failing statement is rolled back to its savepoint by the logged statements, as
            // the steps absorbed it.
            qvbench::RunClient(s, kDatabase, {QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=0"),
                                              QStringLiteral("-f"), file},
                               file);
            times.Psql.push_back(double(t.nsecsElapsed()) / 1e9);
            if (i == 0) {
                QString a = SchemaColumns(s, frameApp), b = SchemaColumns(s, psqlApp);
                if (a != b || !a.contains(QLatin1String("qvimportjobs."))) {
                    QStringList only;
                    const QStringList la = a.split(u','), lb = b.split(u',');
                    for (const QString& c : la)
                        if (!lb.contains(c))
                            only << QStringLiteral("frame:") + c;
                    for (const QString& c : lb)
                        if (!la.contains(c))
                            only << QStringLiteral("psql:") + c;
                    throw std::runtime_error(("the two applications differ after the table steps: " + only.join(u' ')).toStdString());
                }
            }
        }
    } catch (const std::exception& e) {
        times.Error = QString::fromUtf8(e.what());
    }
    for (const QString& app : {frameApp, psqlApp}) {
        Admin(s).DropRole(app);
        QFile::remove(Home().filePath(app + QStringLiteral(".pwd")));
    }
    QFile::remove(Home().filePath(QStringLiteral("qvapps.xml")));
    return times;
}

void BM_TableSteps_Frame(benchmark::State& state)
{
    ReportLogged(state, true, MeasureTableSteps);
}

void BM_TableSteps_Psql(benchmark::State& state)
{
    ReportLogged(state, false, MeasureTableSteps);
}

BENCHMARK(BM_TableSteps_Frame)->UseManualTime()->Iterations(kTableSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableSteps_Psql)->UseManualTime()->Iterations(kTableSteps)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QVPMANAGER_HOME", Home().path().toLocal8Bit());
    QApplication app(argc, argv);
    QDir::setCurrent(Home().path());
    for (const char* sub : {"BeforeStructImport", "AfterStructImport"})
        QDir().mkpath(Home().filePath(QStringLiteral("QvpDefStructs/Postgre/Patches/") + QLatin1String(sub)));
    return qvbench::RunWithRatios(argc, argv,
                                  {{"Create Application through the form / psql -f (PostgreSQL)", "BM_CreateApp_Form",
                                    "BM_CreateApp_Psql"},
                                   {"Patch runner, 10,000 statements / psql -f (PostgreSQL)", "BM_Patches_Runner",
                                    "BM_Patches_Psql"},
                                   {"Upgrade Version 10.2.0.0 to 11.0.0.0 / its statements by psql -f (PostgreSQL)",
                                    "BM_Upgrade_Form", "BM_Upgrade_Psql"},
                                   {"Table steps of the 9.7.0.0 to 11.0.0.0 rows / their statements by psql -f (PostgreSQL)",
                                    "BM_TableSteps_Frame", "BM_TableSteps_Psql"}});
}
