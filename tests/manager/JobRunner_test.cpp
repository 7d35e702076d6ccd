// The job runner as cron runs it: the built qvpmanager started with QProcess in the program
// folder of an application made by Create Application in the window (PostgreSQL and MariaDB),
// two runs at once where cron and a systemd timer start every job due at the same second. What
// is checked is what the administrator checks afterwards: rows, files, messages, exit status.

#include "TestLocale.h"
#include "DbTestSupport.h"
#include "MachineLock.h"
#include "SmtpSink.h"
#include "TransferTestSupport.h"
#include "WindowTestSupport.h"

#include "Cp1252.h"
#include "Spreadsheet.h"
#include "uAppTables.h"
#include "uInstallSettings.h"

#include <cerrno>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <array>
#include <csignal>
#include <functional>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The application of these tests: a name of this process's own (each test's run is a process of
// its own), which every test drops and makes afresh.
const QString& App()
{
    static const QString name = UniqueAppName(QStringLiteral("jobrun"));
    return name;
}

// Whether something listens at a loopback port.
bool Listening(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    const bool listening = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return listening;
}

// What listens at a loopback port, as ss tells it (the process where it may be shown).
QString Listener(int port)
{
    QProcess ss;
    ss.start(QStringLiteral("ss"), {QStringLiteral("-Hltnp"), QStringLiteral("sport = :%1").arg(port)});
    ss.waitForFinished(10000);
    const QString out = QString::fromUtf8(ss.readAllStandardOutput()).simplified();
    return out.isEmpty() ? QStringLiteral("a program ss does not show") : out;
}
const char* const kAppPassword = "Jobrun_pw1";

// A second account of the machine, for what others put in a shared folder.
constexpr uid_t kOther = 65534;

// Runs a command as the second account (its own group only) and waits for it.
int AsOther(const QStringList& command)
{
    QProcess p;
    p.start(QStringLiteral("setpriv"), QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "--"} + command);
    if (!p.waitForFinished(60000))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A drop folder others may write (group-writable, the second account's group), as a share is
// set up; the program folder above it may be passed.
void ShareWithOther(const QString& folder)
{
    ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(folder).absolutePath()).constData(), 0755), 0);
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 0, kOther), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 02770), 0);
}

class JobRunner : public MainWindowTest, public ::testing::WithParamInterface<TWindowServer> {
protected:
    bool Pg() const { return QLatin1String(GetParam().Prefix) == QLatin1String("PG"); }
    void TearDown() override
    {
        Db.reset();
        if (Server)
            DropApplicationUser(*Server, GetParam().Prefix, App());
        MainWindowTest::TearDown();
    }
    // The application made in the window, with the jobs table the README gives and a
    // connection as the application's own database user for setting up and checking rows.
    void MakeApp(const TestServer& server)
    {
        Server = server;
        // The runs take the files a test has just written, as a feed renamed in: no settle time
        // unless a test sets one.
        SetInstallSetting(QStringLiteral("FileSettleSeconds"), QStringLiteral("0"));
        DropApplicationUser(server, GetParam().Prefix, App());
        // The shipped structures (the customer master among them), which Create Application
        // imports with their tables.
        const QString sub = Pg() ? QStringLiteral("Postgre/") : QStringLiteral("MySQL/");
        const QString from = QStringLiteral(QV_DEFSTRUCTS_DIR "/") + sub;
        for (const QString& name : QDir(from).entryList(QDir::Files)) {
            const QString to = HomePath("QvpDefStructs/" + sub + name);
            QFile::remove(to);
            ASSERT_TRUE(QFile::copy(from + name, to)) << name.toStdString();
            QFile(to).setPermissions(QFile(to).permissions() | QFileDevice::WriteOwner);
        }
        Command("Create Application");
        SignIn(server, QLatin1String(GetParam().Type));
        Rec.Clear();
        Create(App(), QStringLiteral("Jobs"), QLatin1String(kAppPassword));
        ASSERT_EQ(Texts(), QStringList({QStringLiteral("Application %1 has been created successfully").arg(App())}));
        Db = std::make_unique<TPlainConnection>(server, GetParam().Prefix, App(),
                                                QLatin1String(kAppPassword),
                                                Pg() ? QStringLiteral("vazedida") : App());
        ASSERT_TRUE(Db->Ok()) << Db->Error().toStdString();
        // The statement of the README's job section for this server.
        Db->Exec(Pg() ? QStringLiteral("create table qvpdef_jobs (jobid varchar(20), jname varchar(30), isactive "
                                       "varchar(1), exp_editor_jobscript text, jobschedule varchar(20), weekday "
                                       "varchar(10), jday varchar(5), jhrs varchar(5), jminutes varchar(5), ampm "
                                       "varchar(2), noofhrs varchar(5), noofmins varchar(5), jobstartfrom varchar(20))")
                      : QStringLiteral("create table qvpdef_jobs (jobid varchar(20), jname varchar(30), isactive "
                                       "varchar(1), exp_editor_jobscript longtext, jobschedule varchar(20), weekday "
                                       "varchar(10), jday varchar(5), jhrs varchar(5), jminutes varchar(5), ampm "
                                       "varchar(2), noofhrs varchar(5), noofmins varchar(5), jobstartfrom varchar(20))"));
    }
    static QStringList FilesToDbArgs() { return {"--files-to-db", "--app", App(), "--user", "admin"}; }
    // The application with its drop folder shared with the second account's group.
    void MakeAppWithSharedDrop(const TestServer& server)
    {
        MakeApp(server);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(QDir().mkpath(HomePath("Qvp_FilesToDB")));
        ShareWithOther(HomePath("Qvp_FilesToDB"));
    }
    void Job(const QString& name, const QString& script)
    {
        Db->Exec("insert into qvpdef_jobs (jobid, jname, isactive, exp_editor_jobscript) values ('" + name + "', '"
                 + name + "', 't', '" + QString(script).replace("'", "''") + "')");
    }
    QStringList Args(const QString& job, const QString& user = QStringLiteral("admin")) const
    {
        return {"--run-job", job, "--app", App(), "--user", user};
    }
    // Starts the program as cron does: in the program folder, the password on standard input.
    // The password is handed over before this returns: a QProcess writes only while it is waited
    // on, so runs started one after another would otherwise each wait for their password until
    // the runs before them had finished, and never run together.
    std::unique_ptr<QProcess> Start(const QStringList& args, const QByteArray& password,
                                    const QString& folder = QString()) const
    {
        return StartWith(QStringLiteral(QV_MANAGER_EXE), args, password, folder.isEmpty() ? Home() : folder,
                         RunEnvironment(folder));
    }
    // The environment of a run: the test's, with QVPMANAGER_HOME naming folder when one is given,
    // under RunLocale when one is set.
    QProcessEnvironment RunEnvironment(const QString& folder = QString()) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!folder.isEmpty())
            env.insert(QStringLiteral("QVPMANAGER_HOME"), folder);
        if (!RunLocale.isEmpty()) {
            env.insert(QStringLiteral("LANG"), RunLocale);
            env.insert(QStringLiteral("LC_ALL"), RunLocale);
            env.remove(QStringLiteral("LANGUAGE"));
            // A locale the machine lacks is the one the build made for the tests.
            const QString made = RunLocale.startsWith(QLatin1String("de_DE")) ? QStringLiteral(QV_DE_LOCALE_DIR)
                                 : RunLocale.startsWith(QLatin1String("fr_FR")) ? QStringLiteral(QV_FR_LOCALE_DIR)
                                                                              : QString();
            if (!made.isEmpty())
                env.insert(QStringLiteral("LOCPATH"), made);
        }
        return env;
    }
    // The same with the program, its folder and its environment given.
    static std::unique_ptr<QProcess> StartWith(const QString& program, const QStringList& args,
                                               const QByteArray& password, const QString& folder,
                                               const QProcessEnvironment& env)
    {
        auto p = std::make_unique<QProcess>();
        p->setWorkingDirectory(folder);
        p->setProcessEnvironment(env);
        p->start(program, args);
        EXPECT_TRUE(p->waitForStarted(60000)) << p->errorString().toStdString();
        p->write(password + "\n");
        while (p->bytesToWrite() > 0 && p->waitForBytesWritten(60000)) {
        }
        p->closeWriteChannel();
        return p;
    }
    // A finished run: its exit code, standard error and standard output.
    struct TRun {
        int code = -1;
        QString err, out;
    };
    static TRun Outcome(QProcess& p)
    {
        EXPECT_TRUE(p.waitForFinished(180000));
        return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardError()).trimmed(),
                QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed()};
    }
    static std::pair<int, QString> Finish(QProcess& p)
    {
        const TRun r = Outcome(p);
        return {r.code, r.err};
    }
    std::pair<int, QString> Run(const QStringList& args,
                                const QByteArray& password = TAppTables::DefaultAdminPassword().toUtf8()) const
    {
        auto p = Start(args, password);
        return Finish(*p);
    }
    // The given runs started together, as a timer starts the jobs due at one second.
    std::vector<TRun> AllTogether(const std::vector<QStringList>& runs) const
    {
        std::vector<std::unique_ptr<QProcess>> started;
        for (const QStringList& args : runs)
            started.push_back(Start(args, TAppTables::DefaultAdminPassword().toUtf8()));
        std::vector<TRun> out;
        for (auto& p : started)
            out.push_back(Outcome(*p));
        return out;
    }
    std::vector<std::pair<int, QString>> Together(const std::vector<QStringList>& runs) const
    {
        std::vector<std::pair<int, QString>> out;
        for (const TRun& r : AllTogether(runs))
            out.emplace_back(r.code, r.err);
        return out;
    }
    // An exclusive lock the test itself holds on a file, as a run of the program in the middle
    // of its work holds it (an flock of its own open, freed when the object goes).
    struct THeldLock {
        int fd = -1;
        explicit THeldLock(const QString& path)
        {
            fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
            EXPECT_GE(fd, 0) << path.toStdString();
            EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << path.toStdString();
        }
        ~THeldLock()
        {
            if (fd >= 0)
                ::close(fd);
        }
    };
    // The program's own lock file of a run's work on path (the drop folder, an import source):
    // in the lock folder of the program folder, named by the file's device and inode.
    QString ProgramLock(const char* kind, const QString& path) const
    {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
        ::mkdir(QFile::encodeName(HomePath(".qvp_locks")).constData(), 0700);
        return HomePath(QStringLiteral(".qvp_locks/%1-%2-%3.lock")
                            .arg(QLatin1String(kind))
                            .arg(qulonglong(st.st_dev))
                            .arg(qulonglong(st.st_ino)));
    }
    void WriteFile(const QString& relative, const QByteArray& bytes) const
    {
        QDir().mkpath(QFileInfo(HomePath(relative)).absolutePath());
        QFile f(HomePath(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A second program folder of the application, as a runner folder beside the window's or
    // another machine has it: its list, its settings and its password files, nothing else.
    QString SecondProgramFolder() const
    {
        const QString folder = HomePath("runner2");
        QDir().mkpath(folder);
        for (const QString& name : QDir(Home()).entryList({"qvapps.xml", "qvinstall.ini", "*.pwd"}, QDir::Files)) {
            QFile::remove(folder + '/' + name);
            EXPECT_TRUE(QFile::copy(HomePath(name), folder + '/' + name)) << name.toStdString();
        }
        return folder;
    }
    QByteArray ReadFile(const QString& relative) const
    {
        QFile f(HomePath(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }
    // The files the runs left claimed in the working folder of in/.
    QStringList Claimed() const
    {
        QStringList out;
        for (const QString& run : QDir(HomePath("in/.qvp_work")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            for (const QString& f : QDir(HomePath("in/.qvp_work/" + run)).entryList(QDir::Files))
                out << run + '/' + f;
        return out;
    }
    // Sets the file's modification time to seconds from now.
    void SetMtime(const QString& relative, int seconds) const
    {
        timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        timespec times[2] = {{0, UTIME_OMIT}, {now.tv_sec + seconds, now.tv_nsec}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(HomePath(relative)).constData(), times, 0), 0);
    }
    // Writes a new file elsewhere and renames it in over the name, as a feed should.
    void RenameIn(const QString& relative, const QByteArray& bytes) const
    {
        WriteFile(relative + ".part", bytes);
        ASSERT_EQ(::rename(QFile::encodeName(HomePath(relative + ".part")).constData(),
                           QFile::encodeName(HomePath(relative)).constData()),
                  0);
    }
    // A rapid import of the shipped customer master from a file of the folder in/.
    QString ImportScript(const QString& file) const { return ImportScriptOf(HomePath("in/" + file)); }
    // The same import of the file at path.
    QString ImportScriptOf(const QString& path) const
    {
        return "QvImpTransid := {custm}\nQvImpMapFields := {custcode,custname,city}\nQvImpGroupField := {custcode}\n"
               "QvImpThreadCount := {2}\nQvImpHeaderRows := {1}\nQvImpStdColumnWidth := {0}\n"
               "QvImpProcessMode := {only valid data}\nQvpDbDirPath := {"
               + HomePath("work") + "}\nr := QvImport({}, {" + path + "}, {admin})";
    }
    // The rapid import's job rows, or that the job tables were never made.
    QString ImportJobRows() const
    {
        try {
            return Db->Rows("select count(*) from qvimpjobs").value(0);
        } catch (const std::exception&) {
            return QStringLiteral("no job table");
        }
    }
    // n customer rows with codes prefix1 .. prefixn.
    static QByteArray Customers(const QString& prefix, int n)
    {
        QByteArray file = "custcode,custname,city\r\n";
        for (int i = 1; i <= n; ++i)
            file += (prefix + QString::number(i) + ",Name " + prefix + QString::number(i) + ",Town\r\n").toUtf8();
        return file;
    }

    // A login role of the PostgreSQL server with no grant on the application, named for the
    // test alone, dropped with the object (its sessions closed first).
    struct TForeignRole {
        TPlainConnection Admin;
        QString Name = UniqueTestName("qvforeign");
        std::unique_ptr<TPlainConnection> Session;
        TForeignRole(const TestServer& server, const char* prefix) : Admin(server, prefix, QStringLiteral("vazedida"))
        {
            Admin.Exec("create role " + Name + " login password 'Foreign_pw9'");
            Session = std::make_unique<TPlainConnection>(server, prefix, Name, QStringLiteral("Foreign_pw9"),
                                                         QStringLiteral("vazedida"));
        }
        ~TForeignRole()
        {
            Session.reset();
            Admin.TryExec("drop role if exists " + Name);
        }
    };

    std::optional<TestServer> Server;
    std::unique_ptr<TPlainConnection> Db;
    // The locale the runs a test starts run under (LANG and LC_ALL), the test's own when empty.
    QString RunLocale;
};

TEST_P(JobRunner, TwoRapidImportsStartedTogetherEachLoadTheirOwnFileOnce)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    QDir().mkpath(HomePath("work"));
    WriteFile("in/a.csv", Customers("A", 5));
    WriteFile("in/b.csv", Customers("B", 5));
    Job("loada", ImportScript("a.csv"));
    Job("loadb", ImportScript("b.csv"));
    for (int attempt = 0; attempt < 2; ++attempt) {
        Db->TryExec("delete from customer");
        if (attempt == 1) {
            // Again with one fixed scheduled job id for both.
            WriteFile("in/a.csv", Customers("A", 5));
            WriteFile("in/b.csv", Customers("B", 5));
        }
        QStringList a = Args("loada"), b = Args("loadb");
        if (attempt == 1) {
            a << "--schjobid" << "nightly";
            b << "--schjobid" << "nightly";
        }
        const auto r = Together({a, b});
        const QStringList ids = Db->Rows("select jobid from qvimpjobs order by jobid");
        if (!Pg()) {
            // MariaDB refuses the rapid import, saying so; each run still has a job row of its own.
            for (const auto& [code, err] : r) {
                EXPECT_EQ(code, 1);
                EXPECT_TRUE(err.contains("The rapid import is not available on MariaDB:")) << err.toStdString();
            }
        } else {
            for (const auto& [code, err] : r)
                EXPECT_EQ(code, 0) << err.toStdString();
            // Each file loaded exactly once.
            const QStringList codes = Db->Rows("select custcode from customer order by custcode");
            EXPECT_EQ(codes, QStringList({"A1", "A2", "A3", "A4", "A5", "B1", "B2", "B3", "B4", "B5"}))
                << "attempt " << attempt;
            EXPECT_TRUE(QFile::exists(HomePath("in/Success/a.csv")));
            EXPECT_TRUE(QFile::exists(HomePath("in/Success/b.csv")));
        }
        ASSERT_EQ(ids.size(), 2 * (attempt + 1)) << ids.join(' ').toStdString();
        EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), ids.size()) << ids.join(' ').toStdString();
        if (attempt == 1) {
            EXPECT_EQ(ids.filter(QRegularExpression("^nightly_")).size(), 2) << ids.join(' ').toStdString();
        }
    }
}

// A runner's own program folder holds qvapps.xml and the password files only: the run makes the
// application's definition cache as the window does, and the rapid import writes its structure
// there.
TEST_P(JobRunner, AProgramFolderWithoutTheDefinitionCacheRunsAnImport)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(QDir(HomePath("Structures")).removeRecursively());
    ASSERT_TRUE(QDir(HomePath("temp")).removeRecursively());
    QDir().mkpath(HomePath("work"));
    WriteFile("in/a.csv", Customers("A", 3));
    Job("loada", ImportScript("a.csv"));
    const auto r = Run(Args("loada"));
    EXPECT_TRUE(QFileInfo(HomePath("Structures/") + App()).isDir());
    EXPECT_TRUE(QFileInfo(HomePath("temp")).isDir());
    if (!Pg()) {
        EXPECT_EQ(r.first, 1);
        EXPECT_TRUE(r.second.contains("The rapid import is not available on MariaDB:")) << r.second.toStdString();
        return;
    }
    EXPECT_EQ(r.first, 0) << r.second.toStdString();
    EXPECT_EQ(Db->Rows("select custcode from customer order by custcode"), QStringList({"A1", "A2", "A3"}));
    EXPECT_TRUE(QFile::exists(HomePath("in/Success/a.csv")));
}

// One import job started together from two program folders (two machines, or a runner folder
// beside the window's), two runs from each: whoever claims the file loads it, the others find
// it gone. However they meet, on every try the file's rows are there once.
TEST_P(JobRunner, OneImportJobStartedFromTwoProgramFoldersLoadsItsFileOnce)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    QDir().mkpath(HomePath("work"));
    Job("loada", ImportScript("a.csv"));
    const QString second = SecondProgramFolder();
    const QString gone = HomePath("in/a.csv") + " is not there (another run may have loaded and moved it)";
    for (int attempt = 0; attempt < (Pg() ? 4 : 1); ++attempt) {
        SCOPED_TRACE(attempt);
        Db->TryExec("delete from customer");
        const QString prefix = QString(QChar(u'A' + attempt));
        WriteFile("in/a.csv", Customers(prefix, 5));
        const QString rows = ImportJobRows();
        std::vector<std::unique_ptr<QProcess>> started;
        for (int n = 0; n < 4; ++n)
            started.push_back(Start(Args("loada"), TAppTables::DefaultAdminPassword().toUtf8(), n % 2 ? second : QString()));
        std::vector<TRun> runs;
        for (auto& p : started)
            runs.push_back(Outcome(*p));
        if (!Pg()) {
            for (const TRun& r : runs) {
                EXPECT_EQ(r.code, 1);
                EXPECT_TRUE(r.err.contains("The rapid import is not available on MariaDB:")) << r.err.toStdString();
            }
            return;
        }
        int loaded = 0;
        for (const TRun& r : runs) {
            EXPECT_EQ(r.code, 0) << r.err.toStdString();
            EXPECT_EQ(r.err, QString());
            if (r.out == gone)
                continue;
            EXPECT_EQ(r.out, QString());
            ++loaded;
        }
        EXPECT_EQ(loaded, 1);
        QStringList codes;
        for (int i = 1; i <= 5; ++i)
            codes << prefix + QString::number(i);
        EXPECT_EQ(Db->Rows("select custcode from customer order by custcode"), codes);
        EXPECT_EQ(ImportJobRows().toInt(), rows.toInt() + 1);
        EXPECT_EQ(ReadFile("in/Success/a.csv"), Customers(prefix, 5));
        EXPECT_FALSE(QFile::exists(HomePath("in/a.csv")));
        EXPECT_EQ(Claimed(), QStringList());
    }
    EXPECT_EQ(Db->Rows("select distinct status from qvimpjobs"), QStringList{"Success"});
}

// A feed that writes one fixed name renames a new file over it while the old one is loaded:
// the run loads and moves on the file it claimed, and the new one waits under the name for the
// next run. The workers are held in their posting by the test's lock of the customer table.
TEST_P(JobRunner, AFixedNameReplacedDuringALoadIsLoadedByTheNextRun)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    if (!Pg())
        GTEST_SKIP() << "the rapid import loads on PostgreSQL";
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    QDir().mkpath(HomePath("work"));
    WriteFile("in/a.csv", Customers("A", 4));
    Job("loada", ImportScript("a.csv"));
    TPlainConnection holder(*Server, GetParam().Prefix, App(), QLatin1String(kAppPassword),
                            QStringLiteral("vazedida"));
    ASSERT_TRUE(holder.Ok()) << holder.Error().toStdString();
    holder.Exec("begin");
    holder.Exec("lock table customer in exclusive mode");
    auto p = Start(Args("loada"), TAppTables::DefaultAdminPassword().toUtf8());
    ASSERT_TRUE(WaitUntil([&] {
        return Db->Rows("select count(*) from pg_stat_activity where usename = current_user and wait_event_type = "
                        "'Lock'")
                   .value(0)
                   .toInt()
               > 0;
    }));
    RenameIn("in/a.csv", Customers("B", 3));
    holder.Exec("rollback");
    TRun r = Outcome(*p);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(Db->Rows("select custcode from customer order by custcode"), QStringList({"A1", "A2", "A3", "A4"}));
    EXPECT_EQ(ReadFile("in/Success/a.csv"), Customers("A", 4));
    EXPECT_EQ(ReadFile("in/a.csv"), Customers("B", 3));
    const auto again = Run(Args("loada"));
    EXPECT_EQ(again.first, 0) << again.second.toStdString();
    EXPECT_EQ(Db->Rows("select custcode from customer order by custcode"),
              QStringList({"A1", "A2", "A3", "A4", "B1", "B2", "B3"}));
    EXPECT_EQ(ReadFile("in/Success/a.csv"), Customers("B", 3));
    EXPECT_FALSE(QFile::exists(HomePath("in/a.csv")));
    EXPECT_EQ(Db->Rows("select status from qvimpjobs"), QStringList({"Success", "Success"}));
}

// A file the run cannot claim (immutable: it cannot be renamed) is never loaded: every run
// fails naming it, before its job row. Once it can be claimed it is loaded.
TEST_P(JobRunner, AFileThatCannotBeClaimedIsNeverLoaded)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    if (!Pg())
        GTEST_SKIP() << "the rapid import loads on PostgreSQL";
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    QDir().mkpath(HomePath("work"));
    WriteFile("in/a.csv", Customers("A", 3));
    Job("loada", ImportScript("a.csv"));
    const auto chattr = [&](const char* flag) {
        QProcess c;
        c.start(QStringLiteral("chattr"), {QLatin1String(flag), HomePath("in/a.csv")});
        return c.waitForFinished(30000) && c.exitStatus() == QProcess::NormalExit && c.exitCode() == 0;
    };
    if (!chattr("+i"))
        GTEST_SKIP() << "no immutable files here";
    const QString rows = ImportJobRows();
    for (int run = 0; run < 3; ++run) {
        const auto r = Run(Args("loada"));
        EXPECT_EQ(r.first, 1);
        EXPECT_TRUE(r.second.contains(HomePath("in/a.csv") + " cannot be claimed (moved into " + HomePath("in/.qvp_work/")))
            << r.second.toStdString();
        EXPECT_TRUE(r.second.contains(SystemErrorText(EPERM) + "; it is not loaded")) << r.second.toStdString();
    }
    ASSERT_TRUE(chattr("-i"));
    EXPECT_EQ(Db->Rows("select count(*) from customer"), QStringList{"0"});
    EXPECT_EQ(ImportJobRows(), rows);
    EXPECT_EQ(Claimed(), QStringList());
    const auto r = Run(Args("loada"));
    EXPECT_EQ(r.first, 0) << r.second.toStdString();
    EXPECT_EQ(Db->Rows("select custcode from customer order by custcode"), QStringList({"A1", "A2", "A3"}));
}

// A file whose modification time is younger than the settle time is left under its name, so a
// writer still at it writes on into the same file; once it has rested it is loaded.
TEST_P(JobRunner, AFileStillBeingWrittenIsLeftUntilItSettles)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    if (!Pg())
        GTEST_SKIP() << "the rapid import loads on PostgreSQL";
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    QDir().mkpath(HomePath("work"));
    SetInstallSetting(QStringLiteral("FileSettleSeconds"), QStringLiteral("600"));
    WriteFile("in/a.csv", Customers("A", 3));
    Job("loada", ImportScript("a.csv"));
    // Written now, some minutes ago, and with a time ahead of the clock's, which the line gives
    // (each amount lies within its rounding by more than a run takes, under any load).
    const struct {
        int mtime; // seconds from now
        const char* line;
    } cases[] = {
        {0, " is still being written; it is left for a later run"},
        {-300, " is still being written; it is left for a later run"},
        {625, " is dated 10 min ahead of this machine's clock; it is left for a later run"},
        {7525, " is dated 2 h 5 min ahead of this machine's clock; it is left for a later run"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mtime);
        SetMtime("in/a.csv", c.mtime);
        const QString rows = ImportJobRows();
        auto p = Start(Args("loada"), TAppTables::DefaultAdminPassword().toUtf8());
        const TRun r = Outcome(*p);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, HomePath("in/a.csv") + QLatin1String(c.line));
        EXPECT_EQ(ImportJobRows(), rows);
        EXPECT_EQ(ReadFile("in/a.csv"), Customers("A", 3));
        EXPECT_EQ(Claimed(), QStringList());
    }
    EXPECT_EQ(Db->Rows("select count(*) from customer"), QStringList{"0"});
    SetMtime("in/a.csv", -700);
    const auto r = Run(Args("loada"));
    EXPECT_EQ(r.first, 0) << r.second.toStdString();
    EXPECT_EQ(Db->Rows("select custcode from customer order by custcode"), QStringList({"A1", "A2", "A3"}));
    EXPECT_EQ(ReadFile("in/Success/a.csv"), Customers("A", 3));
}

// A file rewritten in place after its claim, while the run loads it (held before its upload row by
// the test's lock of that table): the run leaves the load and the file claimed, exit 0; the
// next run takes it over and loads it as it is now.
TEST_P(JobRunner, AFileChangedWhileItWasReadIsLeftForTheNextRun)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    if (!Pg())
        GTEST_SKIP() << "the rapid import loads on PostgreSQL";
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    QDir().mkpath(HomePath("work"));
    Job("loada", ImportScript("a.csv"));
    // A first run makes the job tables the lock is taken on.
    WriteFile("in/a.csv", Customers("A", 2));
    ASSERT_EQ(Run(Args("loada")).first, 0);
    WriteFile("in/a.csv", Customers("B", 3));
    TPlainConnection holder(*Server, GetParam().Prefix, App(), QLatin1String(kAppPassword),
                            QStringLiteral("vazedida"));
    ASSERT_TRUE(holder.Ok()) << holder.Error().toStdString();
    holder.Exec("begin");
    holder.Exec("lock table qvimpdatauploadjobs in exclusive mode");
    auto p = Start(Args("loada"), TAppTables::DefaultAdminPassword().toUtf8());
    ASSERT_TRUE(WaitUntil([&] {
        return Db->Rows("select count(*) from pg_stat_activity where usename = current_user and wait_event_type = "
                        "'Lock'")
                   .value(0)
                   .toInt()
               > 0;
    }));
    const QStringList claimed = Claimed();
    ASSERT_EQ(claimed.size(), 1);
    {
        // The same size, other content.
        QFile f(HomePath("in/.qvp_work/" + claimed[0]));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.write(Customers("C", 3));
    }
    holder.Exec("rollback");
    const TRun r = Outcome(*p);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, HomePath("in/a.csv") + " is left for a later run: it changed while it was read");
    EXPECT_EQ(Db->Rows("select custcode from customer order by custcode"), QStringList({"A1", "A2"}));
    EXPECT_EQ(Claimed(), claimed);
    const auto again = Run(Args("loada"));
    EXPECT_EQ(again.first, 0) << again.second.toStdString();
    EXPECT_EQ(Db->Rows("select custcode from customer order by custcode"), QStringList({"A1", "A2", "C1", "C2", "C3"}));
    EXPECT_EQ(ReadFile("in/Success/a.csv"), Customers("C", 3));
    EXPECT_EQ(Claimed(), QStringList());
    EXPECT_EQ(Db->Scalar("select count(*) from pg_tables where tablename like 'custm%' and schemaname = current_schema()"), "0");
}

// Runs of files-to-db on one drop folder: a run that finds another storing it leaves the folder
// to it (the other run stood for by the test holding the folder's lock), and two or three runs
// started together store every file once and lose none.
TEST_P(JobRunner, OverlappingFilesToDbRunsStoreEveryFileOnce)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    const QStringList args{"--files-to-db", "--app", App(), "--user", "admin"};
    const QString drop = HomePath("Qvp_FilesToDB") + "/";
    int made = 0;
    const auto dropFiles = [&](int n) {
        for (int i = 0; i < n; ++i) {
            ++made;
            WriteFile(QStringLiteral("Qvp_FilesToDB/f%1.txt").arg(made, 3, 10, QLatin1Char('0')),
                      QStringLiteral("file %1\n").arg(made).toUtf8());
        }
    };
    dropFiles(40);
    {
        THeldLock other(ProgramLock("filestodb", drop));
        for (const TRun& r : AllTogether({args, args})) {
            EXPECT_EQ(r.code, 0) << r.err.toStdString();
            EXPECT_EQ(r.err, QString());
            EXPECT_EQ(r.out, "Another run is storing the files of " + drop + ": this run leaves them to it");
        }
        EXPECT_EQ(Db->Rows("select count(*) from qvp_files"), QStringList{"0"});
        EXPECT_EQ(QDir(drop).entryList(QDir::Files).size(), 40);
    }
    for (int together : {2, 3}) {
        SCOPED_TRACE(together);
        if (together == 3)
            dropFiles(60);
        const auto runs = AllTogether(std::vector<QStringList>(size_t(together), args));
        for (const TRun& r : runs) {
            EXPECT_EQ(r.code, 0) << r.err.toStdString();
            EXPECT_EQ(r.err, QString());
        }
        // Every file once in the table, with its own content, and on the disk in Success/.
        const QStringList stored = Db->Rows("select filename, filecontent from qvp_files order by filename");
        ASSERT_EQ(stored.size(), made) << stored.join(' ').toStdString();
        for (int i = 1; i <= made; ++i) {
            const QString name = QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0'));
            EXPECT_EQ(stored[i - 1], name + "|" + QStringLiteral("file %1\n").arg(i)) << name.toStdString();
            EXPECT_EQ(ReadHomeFile("Qvp_FilesToDB/Success/" + name), QStringLiteral("file %1\n").arg(i))
                << name.toStdString();
        }
        EXPECT_EQ(QDir(drop).entryList(QDir::Files | QDir::Hidden), QStringList());
        EXPECT_EQ(QDir(drop + "Fail").entryList(QDir::Files), QStringList());
    }
}

TEST_P(JobRunner, TwoScriptJobsStartedTogetherSaveRecordsOfTheirOwnIds)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    Job("savea", "r := savejsondata(j)");
    Job("saveb", "r := savejsondata(j)");
    const auto request = [](const QString& code) {
        return QStringLiteral("j(C)={\"savedata\":{\"transid\":\"custm\",\"recordid\":\"0\",\"recdata\":[{\"qvp_"
                              "recid1\":[{\"rowno\":\"1\",\"text\":\"0\",\"columns\":{\"custcode\":\"%1\","
                              "\"custname\":\"Customer %1\",\"city\":\"Town\"}}]}]}}")
            .arg(code);
    };
    QStringList a = Args("savea"), b = Args("saveb");
    a << "--param" << request("SA");
    b << "--param" << request("SB");
    const auto r = Together({a, b});
    for (const auto& [code, err] : r)
        EXPECT_EQ(code, 0) << err.toStdString();
    const QStringList rows =
        Db->Rows(QString("select custcode, cast(customerid as ") + (Pg() ? "varchar(20)" : "char(20)")
                 + ") from customer order by custcode");
    ASSERT_EQ(rows.size(), 2) << rows.join(' ').toStdString();
    EXPECT_TRUE(rows[0].startsWith("SA|")) << rows.join(' ').toStdString();
    EXPECT_TRUE(rows[1].startsWith("SB|")) << rows.join(' ').toStdString();
    EXPECT_NE(rows[0].section('|', 1), rows[1].section('|', 1));
    // Each run took a connection number of its own.
    EXPECT_GE(Db->Scalar("select count(*) from connectinfo").toInt(), 2);
}

// Saves a script job makes through savejsondata that the server refuses: the run's line names the
// first failed save, however many of one user fail in one second (MariaDB keeps the error table's
// time in seconds, so it refuses the second row of the user).
TEST_P(JobRunner, FailedSavesOfAScriptJobAreNamedInItsLine)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    Db->Exec("alter table customer add constraint no_bad_town check (city <> 'Bad')");
    Job("save1", "r := savejsondata(j1)");
    Job("save3", "r := savejsondata(j1)\nr := savejsondata(j2)\nr := savejsondata(j3)");
    const auto request = [](int n, const QString& code) {
        return QStringLiteral("j%1(C)={\"savedata\":{\"transid\":\"custm\",\"recordid\":\"0\",\"recdata\":[{\"qvp_"
                              "recid1\":[{\"rowno\":\"1\",\"text\":\"0\",\"columns\":{\"custcode\":\"%2\","
                              "\"custname\":\"Customer %2\",\"city\":\"Bad\"}}]}]}}")
            .arg(n)
            .arg(code);
    };
    for (const int saves : {1, 3}) {
        SCOPED_TRACE(saves);
        QStringList args = Args("save" + QString::number(saves));
        for (int n = 1; n <= saves; ++n)
            args << "--param" << request(n, "B" + QString::number(n));
        const auto r = Run(args);
        EXPECT_EQ(r.first, 1);
        const QString line = r.second.section(": ", 2);
        EXPECT_TRUE(line.contains("\\uSaveJSONData\\SaveJsOnData - ") || line.contains("\\uXDS\\ainsert - "))
            << r.second.toStdString();
        EXPECT_TRUE(line.contains("no_bad_town")) << r.second.toStdString();
        EXPECT_FALSE(line.contains("update_errorlog") || line.contains("qverrorlog") || line.contains("Duplicate"))
            << r.second.toStdString();
        EXPECT_EQ(Db->Rows("select custcode from customer"), QStringList());
    }
}

TEST_P(JobRunner, FilesGoIntoThePlatformsTextColumnAsTextOnly)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    const QStringList args{"--files-to-db", "--app", App(), "--user", "admin"};
    // Without the drop folder there is nothing to do, and the run says so.
    auto r = Run(args);
    EXPECT_EQ(r.first, 1);
    EXPECT_EQ(r.second, "The folder " + HomePath("Qvp_FilesToDB") + "/ does not exist: files-to-db takes the files to "
                        "store from there");
    const QByteArray text = "caf\xc3\xa9 cr\xc3\xa8me\nsecond line\n";
    WriteFile("Qvp_FilesToDB/note.txt", text);
    WriteFile("Qvp_FilesToDB/latin1.txt", "caf\xe9");
    WriteFile("Qvp_FilesToDB/image.png", QByteArray::fromHex("89504e470d0a1a0a0000000d49484452"));
    // Text sent in pieces of 1 MiB, a letter of two bytes split between the first two.
    WriteFile("Qvp_FilesToDB/long.txt", QByteArray((1 << 20) - 1, 'a') + "\xc3\xa9" "end");
    r = Run(args);
    EXPECT_EQ(r.first, 1);
    const QString notText = QStringLiteral(" (not UTF-8 text, and the column FileContent of qvp_files holds text only)");
    // MariaDB's platform column is a text of 64 KiB: the long file goes to Fail/ unread.
    EXPECT_EQ(r.second, "The job files-to-db failed: " + QString(Pg() ? "2" : "3") + " of 4 files went to Fail/: image.png"
                            + notText + ", latin1.txt" + notText
                            + (Pg() ? "" : ", long.txt (1048580 bytes, more than the column FileContent of qvp_files "
                                           "holds (65535 bytes))"));
    // The text files read back as their text; no other row was written.
    EXPECT_EQ(Db->Rows("select filename, filecontent from qvp_files where filename = 'note.txt'"),
              QStringList({"note.txt|" + QString::fromUtf8(text)}));
    if (Pg())
        EXPECT_EQ(Db->Rows("select filename, char_length(filecontent), substr(filecontent, 1048575, 4) from qvp_files "
                           "where filename <> 'note.txt'"),
                  QStringList({QStringLiteral("long.txt|1048579|a\u00e9en")}));
    EXPECT_TRUE(QFile::exists(HomePath("Qvp_FilesToDB/Success/note.txt")));
    EXPECT_TRUE(QFile::exists(HomePath("Qvp_FilesToDB/Fail/latin1.txt")));
    EXPECT_TRUE(QFile::exists(HomePath("Qvp_FilesToDB/Fail/image.png")));
}

// What others drop that is not a plain file of its own: links to the program's secrets and to
// a system file, a hard link, a FIFO (whose open would wait for a writer), a device and a name
// that is not UTF-8, made by the test's account and by a second one in the group-writable drop
// folder. One run stores the plain files only, moves every other entry into Fail/ as it is,
// names each with its reason, and opens none of them.
TEST_P(JobRunner, DropFolderEntriesOtherThanPlainFilesGoToFailUnopened)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeAppWithSharedDrop(server);
    ASSERT_FALSE(HasFatalFailure());
    const QStringList args = FilesToDbArgs();
    const QString drop = HomePath("Qvp_FilesToDB") + "/";
    const QByteArray apps = QFile::encodeName(HomePath("qvapps.xml"));
    const QByteArray d = QFile::encodeName(drop);
    ASSERT_EQ(::symlink("../qvapps.xml", d + "a.txt"), 0);
    ASSERT_EQ(::symlink("/etc/passwd", d + "c.txt"), 0);
    ASSERT_EQ(::link(apps.constData(), d + "h.txt"), 0);
    ASSERT_EQ(::mkfifo(d + "pipe.txt", 0666), 0);
    const bool device = ::mknod(d + "dev", S_IFCHR | 0666, makedev(1, 3)) == 0;
    // A Latin-1 name, as a Windows share writes it.
    const int latin1 = ::open(d + "M\xfcller.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(latin1, 0);
    ASSERT_EQ(::write(latin1, "latin-1 name\n", 13), 13);
    ::close(latin1);
    WriteFile("Qvp_FilesToDB/good.txt", "mine\n");
    // The second account's entries.
    ASSERT_EQ(AsOther({"ln", "-s", "../qvapps.xml", drop + "o-link.txt"}), 0);
    ASSERT_EQ(AsOther({"mkfifo", drop + "o-pipe.txt"}), 0);
    ASSERT_EQ(AsOther({"sh", "-c", "echo theirs > " + drop + "o-file.txt"}), 0);
    const QByteArray appsBefore = ReadHomeFile("qvapps.xml").toUtf8();

    const auto r = Run(args);
    EXPECT_EQ(r.first, 1);
    QStringList failed{"M\\xfcller.txt (its name is not valid UTF-8)", "a.txt (a symbolic link)",
                       "c.txt (a symbolic link)"};
    if (device)
        failed << "dev (a device)";
    failed << "h.txt (a file with 2 links (a hard link))" << "o-link.txt (a symbolic link)"
           << "o-pipe.txt (a FIFO)" << "pipe.txt (a FIFO)";
    EXPECT_EQ(r.second, QStringLiteral("The job files-to-db failed: %1 of %2 files went to Fail/: %3")
                            .arg(failed.size())
                            .arg(failed.size() + 2)
                            .arg(failed.join(", ")));
    // Only the plain files were stored; no secret reached the table.
    EXPECT_EQ(Db->Rows("select filename, filecontent from qvp_files order by filename"),
              QStringList({"good.txt|mine\n", "o-file.txt|theirs\n"}));
    // Each entry moved as it is: the links are links still, the FIFO a FIFO, the secret untouched.
    struct stat st {};
    ASSERT_EQ(::lstat(d + "Fail/a.txt", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::lstat(d + "Fail/o-pipe.txt", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(::lstat(d + "Fail/M\xfcller.txt", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    ASSERT_EQ(::stat(apps.constData(), &st), 0);
    EXPECT_EQ(st.st_nlink, 2u);
    EXPECT_EQ(ReadHomeFile("qvapps.xml").toUtf8(), appsBefore);
    EXPECT_EQ(QDir(drop).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({".qvp_work", "Fail", "Success"}));
    EXPECT_EQ(QDir(drop + ".qvp_work").entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
    // The error log names why each entry went to Fail/.
    const QString log = ReadHomeFile("Errorslog/qvpjoberrorlog.txt");
    EXPECT_TRUE(log.contains("pipe.txt went to Fail/: a FIFO")) << log.toStdString();
    EXPECT_TRUE(log.contains("M\\xfcller.txt went to Fail/: its name is not valid UTF-8")) << log.toStdString();
    // A name the folder's removal cannot spell.
    ::unlink(d + "Fail/M\xfcller.txt");
}

// The drop folder's Success/ or Fail/ planted as a link to another folder, or a plain file in
// its place: the run stores nothing, changes nothing outside, and says which folder is wrong.
TEST_P(JobRunner, APlantedSuccessOrFailFolderStopsTheRunBeforeAnythingIsStored)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeAppWithSharedDrop(server);
    ASSERT_FALSE(HasFatalFailure());
    const QStringList args = FilesToDbArgs();
    const QString drop = HomePath("Qvp_FilesToDB") + "/";
    WriteFile("outside/victim.txt", "precious\n");
    ASSERT_EQ(::chmod(QFile::encodeName(HomePath("outside")).constData(), 0777), 0);
    struct TCase {
        const char* what;
        QStringList plant; // run as the second account in the drop folder
        const char* folder;
        QString reason;
    };
    const TCase cases[] = {
        {"Success a link", {"ln", "-s", HomePath("outside"), drop + "Success"}, "Success",
         "is not a real folder (a link or a file stands in its place): " + SystemErrorText(ENOTDIR)},
        {"Fail a file", {"touch", drop + "Fail"}, "Fail",
         "is not a real folder (a link or a file stands in its place): " + SystemErrorText(ENOTDIR)},
        {"the claim folder a file", {"touch", drop + ".qvp_work"}, ".qvp_work",
         "is not a real folder (a link or a file stands in its place): " + SystemErrorText(ENOTDIR)},
        {"the claim folder a link", {"ln", "-s", HomePath("outside"), drop + ".qvp_work"}, ".qvp_work",
         "is not a real folder (a link or a file stands in its place): " + SystemErrorText(ENOTDIR)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A link first, as a link (a folder's removal would go through it).
        for (const char* sub : {"Success", "Fail", ".qvp_work"})
            if (!QFile::remove(drop + sub))
                QDir(drop + sub).removeRecursively();
        ASSERT_EQ(AsOther(c.plant), 0);
        WriteFile("Qvp_FilesToDB/victim.txt", "dropped\n");
        const auto r = Run(args);
        EXPECT_EQ(r.first, 1);
        EXPECT_EQ(r.second, "The job files-to-db failed: The folder " + drop + c.folder + "/ " + c.reason
                                + "; nothing was stored");
        EXPECT_EQ(Db->Rows("select count(*) from qvp_files"), QStringList{"0"});
        EXPECT_EQ(ReadHomeFile("outside/victim.txt"), "precious\n");
        EXPECT_EQ(ReadHomeFile("Qvp_FilesToDB/victim.txt"), "dropped\n");
    }
}

// The job's account (a second account that owns the program folder) meets folders it cannot
// write, a file it cannot move on after it stored it and a file it cannot claim: no file is
// stored again run after run, and every such run fails naming the folder or the file.
TEST_P(JobRunner, AFileThatCannotBeMovedIsNeverStoredTwice)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    const QString drop = HomePath("Qvp_FilesToDB") + "/";
    WriteFile("Qvp_FilesToDB/a.txt", "a\n");
    WriteFile("Qvp_FilesToDB/b.txt", "b\n");
    // The program folder belongs to the job's account; Success/ was made by root in an earlier
    // run as root.
    ASSERT_EQ(QProcess::execute("chown", {"-R", "65534:65534", Home()}), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(Home()).constData(), 0755), 0);
    ASSERT_TRUE(QDir().mkpath(drop + "Success"));
    const QStringList asJob{"--reuid=65534", "--regid=65534", "--clear-groups", "--", QStringLiteral(QV_MANAGER_EXE),
                            "--files-to-db", "--app", App(), "--user", "admin"};
    const auto runAsJob = [&]() {
        QProcess p;
        p.setWorkingDirectory(Home());
        p.start("setpriv", asJob);
        p.write(TAppTables::DefaultAdminPassword().toUtf8() + "\n");
        p.closeWriteChannel();
        return Outcome(p);
    };
    for (int run = 0; run < 3; ++run) {
        const TRun r = runAsJob();
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, "The job files-to-db failed: The folder " + drop
                             + "Success/ does not belong to the program's account; nothing was stored");
        EXPECT_EQ(Db->Rows("select count(*) from qvp_files"), QStringList{"0"});
    }
    // Success/ the job's own, with a folder in the way of a.txt: both are stored, a.txt is kept
    // as stored in the run's claim, and every later run names it, stores it no more and moves it
    // on once it can.
    ASSERT_EQ(QProcess::execute("chown", {"-R", "65534:65534", drop}), 0);
    ASSERT_TRUE(QDir().mkpath(drop + "Success/a.txt/inside"));
    const QRegularExpression kept(
        QRegularExpression::escape("The job files-to-db failed: 1 of ") + "(1|2)"
        + QRegularExpression::escape(" files could not be moved on: a.txt (it was stored, but it could not be "
                                     "moved into Success/: " + SystemErrorText(EISDIR) + "; it stays in " + drop + ".qvp_work/")
        + "[^/]+" + QRegularExpression::escape("/stored/ and is not stored again)"));
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const TRun r = runAsJob();
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(kept.match(r.err).hasMatch()) << r.err.toStdString();
        EXPECT_EQ(Db->Rows("select filename from qvp_files order by filename"), QStringList({"a.txt", "b.txt"}));
    }
    EXPECT_FALSE(QFile::exists(drop + "Fail/a.txt"));
    ASSERT_TRUE(QDir(drop + "Success/a.txt").removeRecursively());
    TRun r = runAsJob();
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(Db->Rows("select filename from qvp_files order by filename"), QStringList({"a.txt", "b.txt"}));
    EXPECT_EQ(ReadHomeFile("Qvp_FilesToDB/Success/a.txt"), "a\n");
    EXPECT_EQ(QDir(drop + ".qvp_work").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    // A sticky drop folder holding another account's file, which the job's account may read but
    // not move: it cannot be claimed, so it is not stored, on every run, each failing with its
    // name.
    ASSERT_EQ(::chown(QFile::encodeName(drop).constData(), 0, 0), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(drop).constData(), 01777), 0);
    WriteFile("Qvp_FilesToDB/root.txt", "root's\n");
    ASSERT_EQ(::chown(QFile::encodeName(drop + "root.txt").constData(), 0, 0), 0);
    for (int run = 0; run < 2; ++run) {
        r = runAsJob();
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, "The job files-to-db failed: 1 of 1 files could not be moved on: root.txt (it could not be "
                         "claimed: " + SystemErrorText(EPERM) + ", so it was not stored)");
        EXPECT_EQ(Db->Rows("select filename from qvp_files order by filename"), QStringList({"a.txt", "b.txt"}));
    }
}

// A row the database refuses only at its commit (a deferred constraint of the application's own:
// a constraint trigger, which PostgreSQL runs at the commit): the file goes to Fail/ with the
// server's reason and never into Success/ without its row, and put back into the drop folder
// once the constraint is gone, the next run stores it. MariaDB checks every constraint at its
// statement and has no deferred one: nothing there refuses a row at the commit.
TEST_P(JobRunner, ARowRefusedAtItsCommitLeavesItsFileInFail)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    if (!Pg())
        GTEST_SKIP() << "MariaDB checks a row's constraints at its statement, never at the commit";
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    Db->Exec("create function refuse_at_commit() returns trigger language plpgsql as $$ begin if new.filename = "
             "'a.txt' then raise exception 'a.txt is refused at the commit'; end if; return null; end $$");
    // The row is written and then given its name: the trigger sees both, and refuses at the commit.
    Db->Exec("create constraint trigger refused_at_commit after insert or update on qvp_files deferrable "
             "initially deferred for each row execute function refuse_at_commit()");
    const QString drop = HomePath("Qvp_FilesToDB") + "/";
    WriteFile("Qvp_FilesToDB/a.txt", "a\n");
    WriteFile("Qvp_FilesToDB/b.txt", "b\n");
    auto r = Run(FilesToDbArgs());
    EXPECT_EQ(r.first, 1);
    EXPECT_TRUE(r.second.startsWith("The job files-to-db failed: 1 of 2 files went to Fail/: a.txt (its row was not "
                                    "committed: "))
        << r.second.toStdString();
    EXPECT_TRUE(r.second.contains("a.txt is refused at the commit")) << r.second.toStdString();
    EXPECT_EQ(Db->Rows("select filename from qvp_files order by filename"), QStringList{"b.txt"});
    EXPECT_FALSE(QFile::exists(drop + "Success/a.txt"));
    EXPECT_EQ(ReadHomeFile("Qvp_FilesToDB/Fail/a.txt"), "a\n");
    EXPECT_EQ(ReadHomeFile("Qvp_FilesToDB/Success/b.txt"), "b\n");
    EXPECT_EQ(QDir(drop + ".qvp_work").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());

    Db->Exec("drop trigger refused_at_commit on qvp_files");
    ASSERT_TRUE(QFile::rename(drop + "Fail/a.txt", drop + "a.txt"));
    r = Run(FilesToDbArgs());
    EXPECT_EQ(r.first, 0) << r.second.toStdString();
    EXPECT_EQ(r.second, QString());
    EXPECT_EQ(Db->Rows("select filename, filecontent from qvp_files order by filename"),
              QStringList({"a.txt|a\n", "b.txt|b\n"}));
    EXPECT_EQ(ReadHomeFile("Qvp_FilesToDB/Success/a.txt"), "a\n");
    EXPECT_EQ(QDir(drop + "Fail").entryList(QDir::Files), QStringList());
}

// The file goes to the server piece by piece from its open descriptor: byte for byte into a
// binary column, across many pieces; a file larger than the server takes in one value goes to
// Fail/ before it is read, with the reason in the run's line.
TEST_P(JobRunner, LargeFilesAreStreamedOrRefusedBeforeTheyAreRead)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    const QStringList args{"--files-to-db", "--app", App(), "--user", "admin"};
    const QString drop = HomePath("Qvp_FilesToDB") + "/";
    // The table the runner makes itself: a binary column.
    Db->Exec("drop table qvp_files");
    QByteArray bytes(5 * 1024 * 1024 + 17, Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((quint32(i) * 7919u + (quint32(i) >> 11)) & 0xffu);
    WriteFile("Qvp_FilesToDB/blob.bin", bytes);
    WriteFile("Qvp_FilesToDB/empty.txt", QByteArray());
    const qint64 limit = Pg() ? 0x3fffffff - 4 : Db->Scalar("select @@max_allowed_packet").toLongLong() - 1024;
    // On MariaDB a file of just the limit still goes through (the limit leaves room for the
    // statement); PostgreSQL's limit is too large to write here.
    QByteArray edge;
    if (!Pg()) {
        edge = bytes.left(1024).repeated(int(limit / 1024));
        edge += bytes.left(int(limit % 1024));
        WriteFile("Qvp_FilesToDB/edge.bin", edge);
    }
    {
        QFile big(drop + "big.bin");
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(limit + 1)); // sparse: no disk, and never read
    }
    const auto r = Run(args);
    EXPECT_EQ(r.first, 1);
    const QString what = Pg() ? QStringLiteral("PostgreSQL takes in one value")
                              : QStringLiteral("the server takes in one statement (max_allowed_packet %1)")
                                    .arg(limit + 1024);
    EXPECT_EQ(r.second, QStringLiteral("The job files-to-db failed: 1 of %4 files went to Fail/: big.bin (%1 bytes, "
                                       "more than %2 (%3 bytes))")
                            .arg(limit + 1)
                            .arg(what)
                            .arg(limit)
                            .arg(Pg() ? 3 : 4));
    if (!Pg()) {
        EXPECT_EQ(Db->Rows("select length(filecontent), md5(filecontent) from qvp_files where filename = 'edge.bin'"),
                  QStringList({QStringLiteral("%1|%2").arg(edge.size()).arg(QString::fromLatin1(
                                   QCryptographicHash::hash(edge, QCryptographicHash::Md5).toHex()))}));
    }
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
    EXPECT_EQ(Db->Rows("select filename, length(filecontent), md5(filecontent) from qvp_files where filename = "
                       "'blob.bin'"),
              QStringList({QStringLiteral("blob.bin|%1|%2").arg(bytes.size()).arg(md5)}));
    // An empty file is a row without content, as before.
    EXPECT_EQ(Db->Rows("select count(*) from qvp_files where filename = 'empty.txt' and filecontent is null"),
              QStringList{"1"});
    EXPECT_TRUE(QFile::exists(drop + "Fail/big.bin"));
}

// Each stored file's row is found under its mark through an index of qvp_files, never by reading
// the whole table: a new application has the index, files-to-db makes it with the table it makes
// itself, and the server takes it for the run's own look-ups (PostgreSQL counts the index's
// scans; MariaDB shows it among the keys of the look-up). The rows stored before stay as they
// were.
TEST_P(JobRunner, StoredFilesAreFoundByTheirMarkThroughAnIndexOfTheTable)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    const auto indexes = [&] {
        return Db->Rows(Pg() ? "select indexname from pg_indexes where schemaname = current_schema() and tablename = "
                               "'qvp_files' order by 1"
                             : "select distinct index_name from information_schema.statistics where table_schema = "
                               "database() and table_name = 'qvp_files' order by 1");
    };
    const auto scans = [&] {
        // What the runs' sessions counted, once they have ended.
        return Db->Rows("select coalesce(sum(idx_scan), 0) from pg_stat_user_indexes where schemaname = "
                        "current_schema() and indexrelname = 'qvp_files_mark'")
            .value(0)
            .toLongLong();
    };
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own ? "the table files-to-db made" : "the table of Create Application");
        if (own) {
            Db->Exec("drop table qvp_files");
            // Made by the run, before the files are stored.
            WriteFile("Qvp_FilesToDB/first.txt", "first\n");
            const auto r = Run(FilesToDbArgs());
            EXPECT_EQ(r.first, 0) << r.second.toStdString();
        }
        EXPECT_EQ(indexes(), QStringList{"qvp_files_mark"});
        // Rows earlier runs stored, enough that reading the table costs more than the index.
        Db->Exec(Pg() ? "insert into qvp_files (filename, storedon, blobno, status) select 'old' || g || '.txt', "
                        "localtimestamp, 1, '' from generate_series(1, 3000) g"
                      : "insert into qvp_files (filename, storedon, blobno, status) select concat('old', seq, "
                        "'.txt'), now(), 1, '' from seq_1_to_3000");
        Db->Exec(Pg() ? "analyze qvp_files" : "analyze table qvp_files");
        const qint64 before = Pg() ? scans() : 0;
        for (int i = 0; i < 5; ++i)
            WriteFile(QStringLiteral("Qvp_FilesToDB/f%1.txt").arg(i), QStringLiteral("file %1\n").arg(i).toUtf8());
        const auto r = Run(FilesToDbArgs());
        EXPECT_EQ(r.first, 0) << r.second.toStdString();
        EXPECT_EQ(Db->Rows("select filename, filecontent, coalesce(status, '') from qvp_files where filename like "
                           "'f_.txt' order by 1"),
                  QStringList({"f0.txt|file 0\n|", "f1.txt|file 1\n|", "f2.txt|file 2\n|", "f3.txt|file 3\n|",
                               "f4.txt|file 4\n|"}));
        EXPECT_EQ(Db->Rows("select count(*) from qvp_files where filename like 'old%' and status = '' and "
                           "filecontent is null"),
                  QStringList{"3000"});
        // The folders the files waited in while their rows were committed went with the run.
        EXPECT_EQ(QDir(HomePath("Qvp_FilesToDB/.qvp_work")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                                       QDir::Hidden),
                  QStringList());
        if (Pg()) {
            // Each file's row is found once, by the statement that writes its other columns.
            qint64 after = scans();
            for (int wait = 0; wait < 50 && after - before < 5; ++wait) {
                QThread::msleep(100);
                after = scans();
            }
            EXPECT_GE(after - before, 5);
        } else {
            const QStringList plan = Db->Rows("explain select filename from qvp_files where status = "
                                              "'qvpfile:00000000-0000-0000-0000-000000000000'");
            ASSERT_EQ(plan.size(), 1);
            // id|select_type|table|type|possible_keys|key|...
            EXPECT_EQ(plan[0].section('|', 4, 4), "qvp_files_mark") << plan[0].toStdString();
        }
        Db->Exec("delete from qvp_files");
    }
}

// The session lock of each run leaves nothing in qvsessionlocks once it is let go, and a note
// that a run killed before its release left behind is removed by the next run: after 20 runs the
// table holds the secret, from which every key is made, and the notes of locks still held (one a
// session of the test holds).
TEST_P(JobRunner, FilesToDbRunsLeaveOnlyTheSecretAndTheHeldLocksInTheLockTable)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    const auto notes = [&] { return Db->Rows("select lockname from qvsessionlocks order by 1"); };
    WriteFile("Qvp_FilesToDB/first.txt", "first\n");
    auto r = Run(FilesToDbArgs());
    ASSERT_EQ(r.first, 0) << r.second.toStdString();
    EXPECT_EQ(notes(), QStringList{"secret"});
    QStringList kept{"secret"};
    if (!Pg()) {
        // A killed run's note (its connection is gone), one written by a session that no longer
        // holds its lock, and a lock the test's own session holds, noted as a run notes it.
        Db->Exec("insert into qvsessionlocks (lockname, lockvalue, takenat) values ('qvp.0000000000000000000000000000dead', "
                 "'4294967295', '2024-05-06 07:08:09')");
        Db->Exec("insert into qvsessionlocks (lockname, lockvalue, takenat) select 'qvp.0000000000000000000000000000gone', "
                 "cast(connection_id() as char), '2024-05-06 07:08:09'");
        ASSERT_EQ(Db->Rows("select get_lock('qvp.0000000000000000000000000000held', 0)"), QStringList{"1"});
        Db->Exec("insert into qvsessionlocks (lockname, lockvalue, takenat) select 'qvp.0000000000000000000000000000held', "
                 "cast(connection_id() as char), '2024-05-06 07:08:09'");
        kept.prepend("qvp.0000000000000000000000000000held");
    }
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        WriteFile(QStringLiteral("Qvp_FilesToDB/run%1.txt").arg(run, 2, 10, QLatin1Char('0')), "a run's file\n");
        r = Run(FilesToDbArgs());
        EXPECT_EQ(r.first, 0) << r.second.toStdString();
    }
    EXPECT_EQ(Db->Rows("select count(*) from qvp_files where filename like 'run__.txt'"), QStringList{"20"});
    EXPECT_EQ(notes(), kept);
    if (!Pg())
        EXPECT_EQ(Db->Rows("select release_lock('qvp.0000000000000000000000000000held')"), QStringList{"1"});
}

// Files-to-db as files really arrive: claimed by a rename into the run's own folder under
// .qvp_work/ before they are read, left while they are still being written or when they change
// during the read, kept when the server goes away, and taken over once by a later run, from
// this program folder or another sharing the drop folder.
class FilesToDbClaims : public JobRunner {
protected:
    QString Drop() const { return HomePath("Qvp_FilesToDB") + "/"; }
    QString Work() const { return Drop() + ".qvp_work/"; }
    // The claim folders under .qvp_work/ and what each holds, "<folder>/<entry>" (a subfolder's
    // files as "<folder>/<sub>/<file>").
    QStringList Claims() const
    {
        QStringList all;
        QDirIterator it(Work(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            all << it.next().mid(Work().size());
        all.sort();
        return all;
    }
    // The one claimed file of that name, wherever under .qvp_work/.
    QString Claimed(const QString& name) const
    {
        for (const QString& c : Claims())
            if (c.endsWith("/" + name))
                return Work() + c;
        return QString();
    }
    static void SetAge(const QString& path, qint64 secondsAgo)
    {
        const timespec t{::time(nullptr) - secondsAgo, 0};
        const timespec both[2] = {t, t};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), both, AT_SYMLINK_NOFOLLOW), 0)
            << path.toStdString();
    }
    static void Settle(const QString& seconds) { SetInstallSetting(QStringLiteral("FileSettleSeconds"), seconds); }
    // A session of the application's user that keeps every insert into qvp_files waiting while
    // it holds the table, so a run stands still right after its claim of the file it stores.
    struct TInsertsHeld {
        TInsertsHeld(const TestServer& server, bool pg) : Pg(pg), Session(server, pg ? "PG" : "MY", App(),
                                                                          QLatin1String(kAppPassword),
                                                                          pg ? QStringLiteral("vazedida") : App())
        {
            if (Pg) {
                Session.Exec("begin");
                Session.Exec("lock table qvp_files in share mode");
            } else {
                Session.Exec("lock tables qvp_files read");
            }
        }
        ~TInsertsHeld() { Let(); }
        // The server sessions waiting for the table: PostgreSQL's backend pids, MariaDB's ids.
        QStringList Waiting()
        {
            // This application's table only: other applications of the database have one too.
            return Session.Rows(Pg ? QStringLiteral("select l.pid from pg_locks l join pg_class c on c.oid = l.relation "
                                                    "where c.relname = 'qvp_files' and c.relnamespace = "
                                                    "current_schema()::regnamespace and not l.granted order by l.pid")
                                   : QStringLiteral("select id from information_schema.processlist where state like "
                                                    "'Waiting for table%' and info like '%qvp_files%' and db = "
                                                    "database() order by id"));
        }
        bool WaitFor(int sessions)
        {
            return WaitUntil([&] { return Waiting().size() >= sessions; });
        }
        void Let()
        {
            if (Held)
                Session.Exec(Pg ? QStringLiteral("commit") : QStringLiteral("unlock tables"));
            Held = false;
        }
        bool Pg;
        TPlainConnection Session;
        bool Held = true;
    };
    // A second program folder of the application (a runner folder, or another machine) whose
    // drop folder is this one's, as a share mounted in both.
    QString SecondFolder()
    {
        const QString second = HomePath("second");
        EXPECT_TRUE(QDir().mkpath(second));
        for (const QString& f : QDir(Home()).entryList(QDir::Files | QDir::Hidden)) {
            QFile::remove(second + "/" + f);
            EXPECT_TRUE(QFile::copy(HomePath(f), second + "/" + f)) << f.toStdString();
        }
        QFile::remove(second + "/Qvp_FilesToDB");
        EXPECT_EQ(::symlink(QFile::encodeName(Drop()).constData(), QFile::encodeName(second + "/Qvp_FilesToDB").constData()),
                  0);
        return second;
    }
    // A run started in another program folder, as Start starts one in this.
    std::unique_ptr<QProcess> StartIn(const QString& folder, const QStringList& args) const
    {
        auto p = std::make_unique<QProcess>();
        p->setWorkingDirectory(folder);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QVPMANAGER_HOME", folder);
        p->setProcessEnvironment(env);
        p->start(QStringLiteral(QV_MANAGER_EXE), args);
        EXPECT_TRUE(p->waitForStarted(60000)) << p->errorString().toStdString();
        p->write(TAppTables::DefaultAdminPassword().toUtf8() + "\n");
        while (p->bytesToWrite() > 0 && p->waitForBytesWritten(60000)) {
        }
        p->closeWriteChannel();
        return p;
    }
    QStringList Stored() { return Db->Rows("select filename, filecontent from qvp_files order by filename, filecontent"); }
};

// An export renames a new orders.csv over the one a run has claimed and is storing: the run
// stores and moves on the file it claimed, and the new one waits under its name for the next run.
TEST_P(FilesToDbClaims, ANameReplacedDuringTheLoadIsStoredByTheNextRun)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    WriteFile("Qvp_FilesToDB/orders.csv", "old\n");
    {
        TInsertsHeld held(server, Pg());
        auto run = Start(FilesToDbArgs(), TAppTables::DefaultAdminPassword().toUtf8());
        ASSERT_TRUE(held.WaitFor(1));
        EXPECT_FALSE(QFile::exists(Drop() + "orders.csv"));
        // The safe way to feed: written elsewhere, then renamed into the folder.
        WriteFile("outside/orders.csv", "new\n");
        ASSERT_EQ(::rename(QFile::encodeName(HomePath("outside/orders.csv")).constData(),
                           QFile::encodeName(Drop() + "orders.csv").constData()),
                  0);
        held.Let();
        const TRun r = Outcome(*run);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(r.err, QString());
    }
    EXPECT_EQ(Stored(), QStringList({"orders.csv|old\n"}));
    EXPECT_EQ(ReadHomeFile("Qvp_FilesToDB/Success/orders.csv"), "old\n");
    EXPECT_EQ(ReadHomeFile("Qvp_FilesToDB/orders.csv"), "new\n");
    EXPECT_EQ(Claims(), QStringList());
    const auto r = Run(FilesToDbArgs());
    EXPECT_EQ(r.first, 0) << r.second.toStdString();
    EXPECT_EQ(Stored(), QStringList({"orders.csv|new\n", "orders.csv|old\n"}));
    EXPECT_EQ(ReadHomeFile("Qvp_FilesToDB/Success/orders.csv"), "new\n");
    EXPECT_FALSE(QFile::exists(Drop() + "orders.csv"));
}

// A file younger than the settle time stays under its name, named by the run, which does not
// fail for it; once it has settled the next run stores it. A setting that is no number of
// seconds stops the run before anything is taken.
TEST_P(FilesToDbClaims, AFileStillBeingWrittenIsLeftUntilItSettles)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    Settle("60");
    WriteFile("Qvp_FilesToDB/old.txt", "old\n");
    WriteFile("Qvp_FilesToDB/slow.txt", "first half\n");
    SetAge(Drop() + "old.txt", 3600);
    SetAge(Drop() + "slow.txt", 10);
    TRun r = Outcome(*Start(FilesToDbArgs(), TAppTables::DefaultAdminPassword().toUtf8()));
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, QString());
    EXPECT_EQ(r.out, "slow.txt is still being written; it is left for a later run");
    EXPECT_EQ(Stored(), QStringList({"old.txt|old\n"}));
    EXPECT_EQ(ReadHomeFile("Qvp_FilesToDB/slow.txt"), "first half\n");
    // The writer finishes; a minute later the file is taken whole.
    QFile slow(Drop() + "slow.txt");
    ASSERT_TRUE(slow.open(QIODevice::Append));
    slow.write("second half\n");
    slow.close();
    SetAge(Drop() + "slow.txt", 61);
    r = Outcome(*Start(FilesToDbArgs(), TAppTables::DefaultAdminPassword().toUtf8()));
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QString());
    EXPECT_EQ(Stored(), QStringList({"old.txt|old\n", "slow.txt|first half\nsecond half\n"}));
    EXPECT_EQ(ReadHomeFile("Qvp_FilesToDB/Success/slow.txt"), "first half\nsecond half\n");
    // A file dated ahead of the clock waits too, until the clock has caught up: the line says by
    // how much (each amount lies within its rounding by more than a run takes, under any load).
    WriteFile("Qvp_FilesToDB/ahead.txt", "ahead\n");
    const struct {
        qint64 ahead;
        const char* line;
    } aheads[] = {
        {625, "ahead.txt is dated 10 min ahead of this machine's clock; it is left for a later run"},
        {7525, "ahead.txt is dated 2 h 5 min ahead of this machine's clock; it is left for a later run"},
        {3 * 86400 + 4 * 3600 + 1200, "ahead.txt is dated 3 d 4 h ahead of this machine's clock; it is left for a "
                                      "later run"},
    };
    for (const auto& a : aheads) {
        SCOPED_TRACE(a.ahead);
        SetAge(Drop() + "ahead.txt", -a.ahead);
        r = Outcome(*Start(FilesToDbArgs(), TAppTables::DefaultAdminPassword().toUtf8()));
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(r.err, QString());
        EXPECT_EQ(r.out, QLatin1String(a.line));
        EXPECT_EQ(ReadHomeFile("Qvp_FilesToDB/ahead.txt"), "ahead\n");
    }
    EXPECT_EQ(Stored(), QStringList({"old.txt|old\n", "slow.txt|first half\nsecond half\n"}));
    Settle("soon");
    const auto bad = Run(FilesToDbArgs());
    EXPECT_EQ(bad.first, 1);
    EXPECT_EQ(bad.second, "The job files-to-db failed: The setting FileSettleSeconds of " + HomePath("qvinstall.ini")
                              + " is not a number of seconds: \"soon\"; nothing was stored");
    EXPECT_TRUE(QFile::exists(Drop() + "ahead.txt"));
    EXPECT_EQ(Claims(), QStringList());
}

// A writer's temporary file (rsync, scp and exporters write under a dot name and rename the file
// in when done; NFS keeps a removed open file under one) is never claimed, however old: it stays
// in the drop folder untouched and unnamed, while the finished file beside it is stored.
TEST_P(FilesToDbClaims, ADotNamedFileIsLeftToItsWriter)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    Settle("60");
    const QStringList dotNames{".feed.csv.Ab12Cd", ".nfs0000abcd"};
    for (const QString& n : dotNames) {
        WriteFile("Qvp_FilesToDB/" + n, "half of " + n.toUtf8() + "\n");
        SetAge(Drop() + n, 3600);
    }
    WriteFile("Qvp_FilesToDB/feed.csv", "a,b\n1,2\n");
    SetAge(Drop() + "feed.csv", 3600);
    struct stat before {};
    ASSERT_EQ(::lstat(QFile::encodeName(Drop() + ".feed.csv.Ab12Cd").constData(), &before), 0);
    const TRun r = Outcome(*Start(FilesToDbArgs(), TAppTables::DefaultAdminPassword().toUtf8()));
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, QString());
    EXPECT_EQ(r.out, QString());
    EXPECT_EQ(Stored(), QStringList({"feed.csv|a,b\n1,2\n"}));
    for (const QString& n : dotNames) {
        SCOPED_TRACE(n.toStdString());
        EXPECT_EQ(ReadHomeFile("Qvp_FilesToDB/" + n), "half of " + n + "\n");
        EXPECT_FALSE(QFile::exists(Drop() + "Fail/" + n));
        EXPECT_FALSE(QFile::exists(Drop() + "Success/" + n));
    }
    struct stat after {};
    ASSERT_EQ(::lstat(QFile::encodeName(Drop() + ".feed.csv.Ab12Cd").constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(Claims(), QStringList());
    EXPECT_FALSE(ReadHomeFile("Errorslog/qvpjoberrorlog.txt").contains(".nfs")) << "a dot name was named";
    // The writer renames its file in when done: the next run stores it under its real name.
    ASSERT_EQ(::rename(QFile::encodeName(Drop() + ".feed.csv.Ab12Cd").constData(),
                       QFile::encodeName(Drop() + "feed2.csv").constData()),
              0);
    const auto again = Run(FilesToDbArgs());
    EXPECT_EQ(again.first, 0) << again.second.toStdString();
    EXPECT_EQ(Stored(), QStringList({"feed.csv|a,b\n1,2\n", "feed2.csv|half of .feed.csv.Ab12Cd\n"}));
}

// Names holding line breaks, tabs and other control characters: the row keeps the name as it
// is, and every line naming the file (the run's own, the error log's) holds it on one line, the
// control characters as \xNN.
TEST_P(FilesToDbClaims, NamesWithLineBreaksStayOnOneLineOfEveryLog)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    Settle("60");
    WriteFile("Qvp_FilesToDB/a\nb.txt", "stored\n");
    SetAge(Drop() + "a\nb.txt", 3600);
    // A link, which the kind check sends to Fail/ with a line in the error log.
    ASSERT_EQ(::symlink("a\nb.txt", QFile::encodeName(Drop() + "l\ni\rn\tk.txt").constData()), 0);
    // One still being written, which the run's line on standard output names.
    WriteFile("Qvp_FilesToDB/s\nlow.txt", "half\n");
    const TRun r = Outcome(*Start(FilesToDbArgs(), TAppTables::DefaultAdminPassword().toUtf8()));
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "The job files-to-db failed: 1 of 2 files went to Fail/: l\\x0ai\\x0dn\\x09k.txt (a symbolic link)");
    EXPECT_EQ(r.out, "s\\x0alow.txt is still being written; it is left for a later run");
    EXPECT_EQ(Stored(), QStringList({"a\nb.txt|stored\n"}));
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(Drop() + "Fail/l\ni\rn\tk.txt").constData(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    const QString log = ReadHomeFile("Errorslog/qvpjoberrorlog.txt");
    EXPECT_TRUE(log.contains("l\\x0ai\\x0dn\\x09k.txt went to Fail/: a symbolic link")) << log.toStdString();
    // Every line is whole: each begins as a log line does, with the time, the run's user and the
    // routine.
    const QStringList lines = log.split(QRegularExpression("\r\n|\n|\r"), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    static const QRegularExpression start("^\\S.* :admin\\\\u\\w+\\\\");
    for (const QString& line : lines)
        EXPECT_TRUE(start.match(line).hasMatch()) << "a line that is not whole: " << line.toStdString() << "\nin\n"
                                                  << log.toStdString();
}

// A file written in place while the run reads it (its size and times move after the claim) is
// not stored: it stays claimed, the run says so and does not fail, and the next run stores it
// as it is then.
TEST_P(FilesToDbClaims, AFileChangedWhileItIsReadIsLeftClaimedForTheNextRun)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    WriteFile("Qvp_FilesToDB/live.txt", "first\n");
    QString claimed;
    {
        TInsertsHeld held(server, Pg());
        auto run = Start(FilesToDbArgs(), TAppTables::DefaultAdminPassword().toUtf8());
        ASSERT_TRUE(held.WaitFor(1));
        claimed = Claimed("live.txt");
        ASSERT_FALSE(claimed.isEmpty()) << Claims().join(' ').toStdString();
        // The writer still has the file open and writes on.
        QFile live(claimed);
        ASSERT_TRUE(live.open(QIODevice::Append));
        live.write("second\n");
        live.close();
        SetAge(claimed, 120);
        held.Let();
        const TRun r = Outcome(*run);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(r.err, QString());
        EXPECT_EQ(r.out, "live.txt is left in " + QFileInfo(claimed).absolutePath() + "/: it changed while it was read");
    }
    EXPECT_EQ(Stored(), QStringList());
    EXPECT_EQ(ReadHomeFile(claimed.mid(Home().size() + 1)), "first\nsecond\n");
    EXPECT_FALSE(QFile::exists(Drop() + "Fail/live.txt"));
    const auto r = Run(FilesToDbArgs());
    EXPECT_EQ(r.first, 0) << r.second.toStdString();
    EXPECT_EQ(Stored(), QStringList({"live.txt|first\nsecond\n"}));
    EXPECT_EQ(ReadHomeFile("Qvp_FilesToDB/Success/live.txt"), "first\nsecond\n");
    EXPECT_EQ(Claims(), QStringList());
}

// The server ends the run's session while it stores the first file: the run stops there and
// says so (exit 1), the file stays claimed, the files not begun stay in the drop folder, none
// goes to Fail/; the next run stores each once.
TEST_P(FilesToDbClaims, ALostConnectionStopsTheRunAndSendsNoFileToFail)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    for (const char* n : {"a.txt", "b.txt", "c.txt"})
        WriteFile(QStringLiteral("Qvp_FilesToDB/") + n, QByteArray(n) + "\n");
    QString claimed;
    {
        TInsertsHeld held(server, Pg());
        auto run = Start(FilesToDbArgs(), TAppTables::DefaultAdminPassword().toUtf8());
        ASSERT_TRUE(held.WaitFor(1));
        claimed = Claimed("a.txt");
        const QString session = held.Waiting().value(0);
        ASSERT_TRUE(EndServerSession([&held](const QString& s) { held.Session.Exec(s); },
                                     [&held](const QString& s) { return held.Session.Scalar(s); }, Pg(), session));
        held.Let();
        const TRun r = Outcome(*run);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err.section('\n', -1),
                  "The job files-to-db failed: the connection to the database was lost while a.txt was stored: the run "
                  "ends; a.txt stays in "
                      + QFileInfo(claimed).absolutePath()
                      + "/ for the next run, and the files not yet taken stay in the drop folder");
    }
    EXPECT_EQ(Stored(), QStringList());
    EXPECT_TRUE(QFile::exists(claimed));
    EXPECT_EQ(QDir(Drop()).entryList(QDir::Files), QStringList({"b.txt", "c.txt"}));
    EXPECT_EQ(QDir(Drop() + "Fail").entryList(QDir::Files), QStringList());
    const auto r = Run(FilesToDbArgs());
    EXPECT_EQ(r.first, 0) << r.second.toStdString();
    EXPECT_EQ(Stored(), QStringList({"a.txt|a.txt\n", "b.txt|b.txt\n", "c.txt|c.txt\n"}));
    EXPECT_EQ(QDir(Drop() + "Success").entryList(QDir::Files), QStringList({"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(QDir(Drop() + "Fail").entryList(QDir::Files), QStringList());
    EXPECT_EQ(Claims(), QStringList());
}

// The claim folder of a run that is gone (nobody holds its lock), in each state a run leaves a
// file in: claimed, waiting for its commit (its folder named by the row's StoredOn) with or
// without the committed row, and kept as stored. The next run stores each file that has no row
// and moves on the others, once; a second run finds nothing to do.
TEST_P(FilesToDbClaims, ADeadRunsClaimIsTakenOverOnce)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    const QString dead = "20240506T070809-elsewhere-4242-0badf00d/";
    WriteFile("Qvp_FilesToDB/.qvp_work/" + dead + "claimed.txt", "claimed\n");
    WriteFile("Qvp_FilesToDB/.qvp_work/" + dead + "20240506070809000000/committed.txt", "committed\n");
    WriteFile("Qvp_FilesToDB/.qvp_work/" + dead + "20240506070809000000/uncommitted.txt", "uncommitted\n");
    WriteFile("Qvp_FilesToDB/.qvp_work/" + dead + "stored/kept.txt", "kept\n");
    for (const char* name : {"committed.txt", "kept.txt"})
        Db->Exec(QStringLiteral("insert into qvp_files (filename, storedon, filecontent, blobno, status) values ('%1', "
                                "'2024-05-06 07:08:09', '%2', 1, '')")
                     .arg(QLatin1String(name), QString::fromLatin1(name).section('.', 0, 0) + "\n"));
    WriteFile("Qvp_FilesToDB/new.txt", "new\n");
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const TRun r = Outcome(*Start(FilesToDbArgs(), TAppTables::DefaultAdminPassword().toUtf8()));
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(r.err, QString());
        EXPECT_EQ(r.out, QString());
        EXPECT_EQ(Stored(), QStringList({"claimed.txt|claimed\n", "committed.txt|committed\n", "kept.txt|kept\n",
                                         "new.txt|new\n", "uncommitted.txt|uncommitted\n"}));
        EXPECT_EQ(QDir(Drop() + "Success").entryList(QDir::Files),
                  QStringList({"claimed.txt", "committed.txt", "kept.txt", "new.txt", "uncommitted.txt"}));
        EXPECT_EQ(ReadHomeFile("Qvp_FilesToDB/Success/committed.txt"), "committed\n");
        EXPECT_EQ(Claims(), QStringList());
    }
}

// Two program folders (two runner folders, or two machines) whose drop folder is one share: the
// runs started together store every file once, with no line about a file the other took, on
// every try. A run that is still storing a file it claimed is never taken for gone by a run of
// the other folder.
TEST_P(FilesToDbClaims, RunsFromTwoProgramFoldersOnOneDropFolderStoreEachFileOnce)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(QDir().mkpath(Drop()));
    const QString second = SecondFolder();
    ASSERT_FALSE(HasFailure());
    int made = 0;
    QStringList want;
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        for (int i = 0; i < 60; ++i) {
            ++made;
            const QString name = QStringLiteral("f%1.txt").arg(made, 3, 10, QLatin1Char('0'));
            WriteFile("Qvp_FilesToDB/" + name, QStringLiteral("file %1\n").arg(made).toUtf8());
            want << name + "|" + QStringLiteral("file %1\n").arg(made);
        }
        auto here = Start(FilesToDbArgs(), TAppTables::DefaultAdminPassword().toUtf8());
        auto there = StartIn(second, FilesToDbArgs());
        for (QProcess* p : {here.get(), there.get()}) {
            const TRun r = Outcome(*p);
            EXPECT_EQ(r.code, 0) << r.err.toStdString();
            EXPECT_EQ(r.err, QString());
            EXPECT_EQ(r.out, QString());
        }
        EXPECT_EQ(Stored(), want);
        EXPECT_EQ(QDir(Drop() + "Success").entryList(QDir::Files).size(), made);
        EXPECT_EQ(QDir(Drop()).entryList(QDir::Files | QDir::Hidden), QStringList());
        EXPECT_EQ(QDir(Drop() + "Fail").entryList(QDir::Files), QStringList());
        EXPECT_EQ(Claims(), QStringList());
    }
    // This folder's run stands still storing a.txt; the other folder's run passes its claim by.
    WriteFile("Qvp_FilesToDB/a.txt", "a\n");
    WriteFile("Qvp_FilesToDB/b.txt", "b\n");
    want << "a.txt|a\n" << "b.txt|b\n";
    want.sort();
    {
        TInsertsHeld held(server, Pg());
        auto here = Start(FilesToDbArgs(), TAppTables::DefaultAdminPassword().toUtf8());
        ASSERT_TRUE(held.WaitFor(1));
        ASSERT_FALSE(Claimed("a.txt").isEmpty());
        auto there = StartIn(second, FilesToDbArgs());
        ASSERT_TRUE(held.WaitFor(2));
        EXPECT_FALSE(Claimed("b.txt").isEmpty());
        held.Let();
        for (QProcess* p : {here.get(), there.get()}) {
            const TRun r = Outcome(*p);
            EXPECT_EQ(r.code, 0) << r.err.toStdString();
            EXPECT_EQ(r.err, QString());
        }
    }
    EXPECT_EQ(Stored(), want);
    EXPECT_EQ(Claims(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Servers, FilesToDbClaims, ::testing::ValuesIn(kWindowServers));

// The lock folder must be the program account's own: a link in its place, a folder others may
// write, or a lock file with a second link fails the run naming it, and nothing is stored.
TEST_P(JobRunner, ALockFolderOrFileNotTheProgramsOwnFailsTheRun)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    WriteFile("Qvp_FilesToDB/f.txt", "f\n");
    const QString locks = HomePath(".qvp_locks");
    const QByteArray l = QFile::encodeName(locks);
    struct TCase {
        const char* what;
        std::function<void()> plant;
        QString said;
    };
    const TCase cases[] = {
        {"a link", [&] { ASSERT_EQ(::symlink("/tmp", l.constData()), 0); },
         "The lock folder " + locks + " cannot be opened as a folder: " + SystemErrorText(ENOTDIR)},
        {"others may write", [&] { ASSERT_EQ(::mkdir(l.constData(), 0777), 0); ::chmod(l.constData(), 0777); },
         "The lock folder " + locks + " is not a folder of this account that only it may write (it must be mode 0700)"},
        {"a hard link",
         [&] {
             const QByteArray lock = QFile::encodeName(ProgramLock("filestodb", HomePath("Qvp_FilesToDB")));
             WriteFile("elsewhere.lock", "");
             ASSERT_EQ(::link(QFile::encodeName(HomePath("elsewhere.lock")).constData(), lock.constData()), 0);
         },
         "The lock file " + ProgramLock("filestodb", HomePath("Qvp_FilesToDB"))
             + " is not a plain file of this account with one link"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (!QFile::remove(locks))
            QDir(locks).removeRecursively();
        c.plant();
        const auto r = Run(FilesToDbArgs());
        EXPECT_EQ(r.first, 1);
        EXPECT_EQ(r.second, c.said + ": files-to-db needs it to keep other runs off the folder");
        EXPECT_TRUE(QFile::exists(HomePath("Qvp_FilesToDB/f.txt")));
    }
}

// Another account cannot make a run do nothing: the lock files the earlier build used (in the
// drop folder, and the import source itself) held by a second account leave the runs working,
// since the runs' locks lie in the program's own lock folder.
TEST_P(JobRunner, ALockHeldByAnotherAccountDoesNotStopTheRuns)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    const QString drop = HomePath("Qvp_FilesToDB") + "/";
    ASSERT_TRUE(QDir().mkpath(drop));
    ASSERT_EQ(::chmod(QFile::encodeName(Home()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(drop).constData(), 01777), 0);
    WriteFile("Qvp_FilesToDB/f.txt", "f\n");
    QDir().mkpath(HomePath("work"));
    WriteFile("in/a.csv", Customers("A", 5));
    ::chmod(QFile::encodeName(HomePath("in")).constData(), 0755);
    Job("loada", ImportScript("a.csv"));
    // The second account holds an exclusive lock on the old drop lock file it made, and a shared
    // one on the source (which needs only read access), until the test ends them.
    QProcess holders;
    holders.setChildProcessModifier([] { ::setpgid(0, 0); });
    holders.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "--", "sh", "-c",
                              "exec flock -x " + drop + ".qvp_filestodb.lock flock -s " + HomePath("in/a.csv")
                                  + " sleep 120"});
    const auto heldByOther = [](const QString& path) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        const bool held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        if (fd >= 0)
            ::close(fd);
        return held;
    };
    ASSERT_TRUE(WaitUntil([&] { return heldByOther(drop + ".qvp_filestodb.lock") && heldByOther(HomePath("in/a.csv")); }));
    auto r = Run({"--files-to-db", "--app", App(), "--user", "admin"});
    EXPECT_EQ(r.first, 0) << r.second.toStdString();
    // The old lock file is dot-named, so it is left where it is, as any writer's own.
    EXPECT_EQ(Db->Rows("select filename from qvp_files order by filename"), QStringList({"f.txt"}));
    r = Run(Args("loada"));
    if (Pg()) {
        EXPECT_EQ(r.first, 0) << r.second.toStdString();
        EXPECT_EQ(Db->Rows("select custcode from customer order by custcode"),
                  QStringList({"A1", "A2", "A3", "A4", "A5"}));
    } else {
        EXPECT_EQ(r.first, 1);
        EXPECT_TRUE(r.second.contains("The rapid import is not available on MariaDB:")) << r.second.toStdString();
    }
    // The holders are a group of their own: all of them end.
    ::kill(-pid_t(holders.processId()), SIGKILL);
    holders.waitForFinished(60000);
}

TEST_P(JobRunner, ARunIsJudgedByWhatItLoggedItself)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    // Another run writes its error into the shared log while this one runs.
    Job("quiet", "x := createfile({" + HomePath("Errorslog/qvpjoberrorlog.txt")
                     + "}, {12/28/2026 DoScheduledAction - another run failed}, {true})");
    Job("loud", "msg := {@error*the ledger is closed}");
    auto r = Run(Args("quiet"));
    EXPECT_EQ(r.first, 0) << r.second.toStdString();
    EXPECT_TRUE(ReadHomeFile("Errorslog/qvpjoberrorlog.txt").contains("another run failed"));
    r = Run(Args("loud"));
    EXPECT_EQ(r.first, 1);
    // The line shows the script's own text, without the marker that made it a failure.
    EXPECT_EQ(r.second, "The job loud failed: the ledger is closed");
}

// Who may run jobs: the name exactly as stored, and a role "default" whose period holds the
// server's time.
TEST_P(JobRunner, TheRunnersUserIsTheStoredNameWithACurrentDefaultRole)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    Job("mark", "x := 1");
    for (const char* typed : {"ADMIN", "admin ", " admin", "Admin"}) {
        const auto r = Run(Args("mark", QLatin1String(typed)));
        EXPECT_EQ(r.first, 1) << typed;
        EXPECT_EQ(r.second, "The job mark cannot run: Invalid Username or Password") << typed;
    }
    EXPECT_EQ(Run(Args("mark")).first, 0);
    Db->Exec("insert into qvusers (username, password, usergroup, active) values ('runner', '"
             + TAppTables::PasswordDigest("Runner_pw1") + "', 'clerk', 'T')");
    const QString day = QStringLiteral("interval '1' day");
    const struct {
        const char* start;
        const char* end;
        bool runs;
    } periods[] = {
        {"current_timestamp - %1 - %1", "current_timestamp - %1", false}, // ended yesterday
        {"current_timestamp + %1", "null", false},                        // starts tomorrow
        {"null", "null", true},                                           // open
        {"current_timestamp - %1", "current_timestamp + %1", true},       // current
        {"null", "current_timestamp + %1", true},
    };
    for (const auto& p : periods) {
        Db->Exec("delete from qvuserlevelgroups where username = 'runner'");
        Db->Exec("insert into qvuserlevelgroups (username, usergroup, startdate, enddate) values ('runner', 'default', "
                 + QString::fromLatin1(p.start).replace("%1", day) + ", "
                 + QString::fromLatin1(p.end).replace("%1", day) + ")");
        const auto r = Run(Args("mark", "runner"), "Runner_pw1");
        EXPECT_EQ(r.first, p.runs ? 0 : 1) << p.start << " " << p.end << ": " << r.second.toStdString();
        if (!p.runs) {
            EXPECT_EQ(r.second, "The job mark cannot run: The user runner may not run jobs: only an active user with "
                                "the role default can.");
        }
    }
}

// A run reads the local settings file of the program folder as the window's sign-in does (the
// CA file of mail and HTTP clients lives there; its trace switch shows that the file was read).
TEST_P(JobRunner, ARunReadsTheLocalSettingsTheWindowReads)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    Job("mark", "x := 1");
    QFile::remove(HomePath("tracemsg.txt"));
    EXPECT_EQ(Run(Args("mark")).first, 0);
    EXPECT_FALSE(QFile::exists(HomePath("tracemsg.txt")));
    WriteFile("Qvprops.xml", "<Qvprops getfrom=\"\" setto=\"\"><qvpmgrtrace>true</qvpmgrtrace>"
                             "<httpcafile>/etc/ssl/certs/ca-certificates.crt</httpcafile></Qvprops>");
    const auto r = Run(Args("mark"));
    EXPECT_EQ(r.first, 0) << r.second.toStdString();
    EXPECT_TRUE(ReadHomeFile("tracemsg.txt").contains("ConnectToDatabase starts"))
        << ReadHomeFile("tracemsg.txt").left(300).toStdString();
}

// What the README says of a job's script: statements commit as they run, a failed one is passed
// by unless breakonerror is set, a line starting with "{" ends the script normally, and
// "@error*" fails the job as a statement's value.
TEST_P(JobRunner, AScriptJobRunsAsTheReadmeSays)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    Db->Exec("create table notes (n integer)");
    const QString three = "firesql({a}, {insert into notes (n) values (1)})\n"
                          "firesql({b}, {insert into nosuchtable values (2)})\n"
                          "firesql({c}, {insert into notes (n) values (3)})";
    Job("passby", three);
    Job("stops", "breakonerror := {t}\n" + three);
    Job("bare", "firesql({a}, {insert into notes (n) values (7)})\n{@error*not reached}\n"
                "firesql({b}, {insert into notes (n) values (8)})");
    auto r = Run(Args("passby"));
    EXPECT_EQ(r.first, 1);
    EXPECT_TRUE(r.second.startsWith("The job passby failed: ")) << r.second.toStdString();
    EXPECT_EQ(Db->Rows("select n from notes order by n"), QStringList({"1", "3"}));
    Db->Exec("delete from notes");
    r = Run(Args("stops"));
    EXPECT_EQ(r.first, 1);
    EXPECT_TRUE(r.second.startsWith("The job stops failed: ")) << r.second.toStdString();
    EXPECT_EQ(Db->Rows("select n from notes order by n"), QStringList({"1"}));
    Db->Exec("delete from notes");
    r = Run(Args("bare"));
    EXPECT_EQ(r.first, 0) << r.second.toStdString();
    EXPECT_EQ(Db->Rows("select n from notes order by n"), QStringList({"7"}));
}

// A job run's sessions pass by the idle limits the server would set them: on PostgreSQL the role's
// idle_session_timeout and idle_in_transaction_session_timeout are off in the run's session, on
// MariaDB its wait_timeout is far above every bound of a run (the server-wide default is every
// developer's, so the run's own value is read instead of a limit set).
TEST_P(JobRunner, AJobRunsSessionsPassByTheServersIdleLimits)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    Db->Exec("create table limits (a varchar(40), b varchar(40))");
    if (Pg()) {
        Db->Exec(QStringLiteral("alter role %1 set idle_session_timeout = '3s'").arg(App()));
        Db->Exec(QStringLiteral("alter role %1 set idle_in_transaction_session_timeout = '3s'").arg(App()));
        Job("limits", "firesql({a}, {insert into limits (a, b) values (current_setting('idle_session_timeout'), "
                      "current_setting('idle_in_transaction_session_timeout'))})");
    } else {
        Job("limits", "firesql({a}, {insert into limits (a, b) values (@@session.wait_timeout, '-')})");
    }
    const auto r = Run(Args("limits"));
    if (Pg()) {
        Db->Exec(QStringLiteral("alter role %1 reset idle_session_timeout").arg(App()));
        Db->Exec(QStringLiteral("alter role %1 reset idle_in_transaction_session_timeout").arg(App()));
    }
    EXPECT_EQ(r.first, 0) << r.second.toStdString();
    EXPECT_EQ(Db->Rows("select a, b from limits"),
              QStringList{Pg() ? QStringLiteral("0|0") : QStringLiteral("31536000|-")});
}

// A file without a byte-order mark is read as UTF-8 when the whole of it is valid UTF-8, else as
// Windows-1252; the decision is on the whole file. Each file holds Müller and Zoë in one
// encoding: UTF-8 written by a Linux tool, UTF-8 with its mark, Windows-1252, and a file of more
// than 2 MB (loaded in pieces) whose only non-ASCII bytes, in Windows-1252, come at its end, which
// a decision on the first block would read as UTF-8 and fail on.
TEST_P(JobRunner, AFileWithoutAMarkIsReadAsUtf8WhenTheWholeFileIsUtf8)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    QDir().mkpath(HomePath("work"));
    const QString names[] = {QStringLiteral("Müller"), QStringLiteral("Zoë")};
    const auto file = [&](const QByteArray& mark, bool utf8, int asciiRows) {
        QByteArray f = mark + "custcode,custname,city\r\n";
        for (int i = 1; i <= asciiRows; ++i)
            f += "P" + QByteArray::number(i) + ",Plain " + QByteArray::number(i) + ",Town\r\n";
        for (int i = 0; i < 2; ++i) {
            const QString line = "N" + QString::number(i + 1) + ',' + names[i] + ",Köln\r\n";
            f += utf8 ? line.toUtf8() : ToCp1252(line);
        }
        return f;
    };
    struct TCase {
        const char* name;
        QByteArray bytes;
    };
    const std::vector<TCase> cases{{"utf8", file("", true, 0)},
                                   {"marked", file("\xEF\xBB\xBF", true, 0)},
                                   {"cp1252", file("", false, 0)},
                                   {"late", file("", false, 100000)}};
    ASSERT_GT(cases[3].bytes.size(), 2 << 20);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        Db->TryExec("delete from customer");
        const QString name = QString::fromLatin1(c.name) + ".csv";
        WriteFile("in/" + name, c.bytes);
        Job(QString::fromLatin1(c.name), ImportScript(name));
        const auto [code, err] = Run(Args(QString::fromLatin1(c.name)));
        if (!Pg()) {
            // MariaDB refuses the rapid import, saying so.
            EXPECT_EQ(code, 1);
            EXPECT_TRUE(err.contains("The rapid import is not available on MariaDB:")) << err.toStdString();
            continue;
        }
        EXPECT_EQ(code, 0) << err.toStdString();
        EXPECT_EQ(Db->Rows("select custname || '|' || city from customer where custcode like 'N%' order by custcode"),
                  QStringList({"Müller|Köln", "Zoë|Köln"}));
        EXPECT_EQ(Db->Scalar("select count(*) from customer").toInt(), c.name == std::string("late") ? 100002 : 2);
        EXPECT_TRUE(QFile::exists(HomePath("in/Success/" + name)));
    }
}

// Functions whose work a window does would do nothing in a job run and let it succeed: each ends
// the run naming itself, and what follows it does not run, breakonerror or not. The evaluator's
// own SQL keeps working, and a message or a caption only goes to the trace.
TEST_P(JobRunner, WindowFunctionsEndAJobRun)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    Db->Exec("create table notes (n integer)");
    QDir().mkpath(HomePath("out"));
    WriteFile("drop/a.txt", "to store");
    const QString after = "\nfiresql({a}, {insert into notes (n) values (1)})";
    const struct {
        const char *function, *call;
    } cases[] = {
        // A valid new customer: it was not saved, and the run said it succeeded.
        {"Post", "Post({custm}, {}, {custcode=P1|custname=Posted|city=Town})"},
        {"PostFromSqlResult", "PostFromSqlResult({custm}, {select 1 as custcode}, {}, {}, {})"},
        {"SQLPost", "sqlpost({select 1 as custcode}, {custm}, {}, {}, {a})"},
        {"PostFromIview", "postfromiview({custm}, {}, {}, {})"},
        {"CSVImporting", "CSVImporting({custm}, {}, {}, {}, {}, {,})"},
        {"ExcelImport", "ExcelImport({}, {}, {}, {}, {custm})"},
        {"ImportIntoGrid", "ImportIntoGrid({custm}, {}, {,}, {})"},
        {"LoadAndSave", "loadandsave({custm}, {1}, {f})"},
        {"Save", "Save()"},
        {"LoadTransaction", "LoadTransaction({custm}, {}, {})"},
        {"CancelTransaction", "CancelTransaction({why})"},
        {"DeleteTransaction", "DeleteTransaction()"},
        {"CreateIview", "CreateIview({iv}, {Iv}, {select 1}, {})"},
        {"SaveIview", "SaveIview({iv}, {})"},
        {"DeleteIview", "DeleteIview({iv})"},
        {"QvPrint", "QvPrint({}, {custm}, {}, {}, {}, {}, {}, {})"},
        {"Pdf", "Pdf({}, {form}, {a.pdf}, {f}, {f}, {f}, {f})"},
        {"PrintForm", "PrintForm({}, {form})"},
        {"PreviewForm", "PreviewForm({}, {form}, {a.pdf}, {f})"},
        {"FTPUploadDownload", "FTPUploadDownload({127.0.0.1}, {u}, {p}, {a}, {b}, {upload}, {f})"},
        {"DoAttach", "DoAttach({a.txt})"},
        {"DownLoadAttachment", "downloadattachment({custm}, {1}, {a.txt}, {out})"},
        {"ViewAttachment", "ViewAttachment({form})"},
        {"Notify", "Notify({admin}, {Title}, {Text}, {}, {}, {})"},
        {"SendToSign", "SendToSign({custm}, {form})"},
        {"OpenTstruct", "OpenTstruct({custm}, {}, {})"},
        {"OpenIview", "OpenIview({iv}, {}, {})"},
        {"SetValueInScript", "SetValueInScript({a=1})"},
        {"PageLoad", "PageLoad({pg}, {})"},
        {"PageOpen", "PageOpen({pg}, {})"},
        {"FilesToDB", "FilesToDB({a.txt})"},
        {"CopyFileFromTableToFolder", "CopyFileFromTableToFolder({qvp_files}, {out})"},
        {"SendMail", "SendMail({<mail><to>jobs@example.test</to><subject>s</subject></mail>})"},
        {"savetrans", "savetrans()"},
        {"validatetrans", "validatetrans()"},
        {"copytrans", "copytrans({1})"},
        {"copytrans", "copytrans({custm}, {1}, {custname=x})"},
        {"duptrans", "duptrans({custm}, {1}, {custm}, {2})"},
        {"WithTransaction", "WithTransaction({custm}, {1})"},
        {"EndWith", "EndWith()"},
        {"RapidImport", "RapidImport({j}, {v}, {custm}, {select 1 as custcode}, {custcode}, {custcode}, {1})"},
        {"bulkprinting", "bulkprinting({select 1})"},
        {"createpkt", "createpkt({custm}, {1})"},
        {"NewTrans", "NewTrans()"},
        {"CreateTStruct", "CreateTStruct({custm})"},
        {"DeleteStructure", "DeleteStructure({custm})"},
        {"WriteTstructDef", "WriteTstructDef({custm}, {<custm/>})"},
        {"DeleteTStructDef", "DeleteTStructDef({custm})"},
        {"ReadTstructDef", "ReadTstructDef({custm})"},
        {"ReadIviewDef", "ReadIviewDef({iv})"},
        {"DeleteIviewDef", "DeleteIviewDef({iv})"},
        {"ReadQvGloDef", "ReadQvGloDef()"},
        {"getsubtotal", "getsubtotal({qty}, {1})"},
        {"getsubdelimitedstr", "getsubdelimitedstr({qty}, {,}, {}, {1})"},
        {"getrow", "getrow({qty}, {1}, {1})"},
        {"getledgerdetails", "getledgerdetails({r}, {}, {c}, {}, {a}, {b}, {0}, {t})"},
        {"GetRCell", "GetRCell({c}, {1})"},
        {"GetCell", "GetCell({c}, {r}, {v})"},
        {"setsequence", "setsequence({custcode}, {C})"},
        {"SetValidValue", "SetValidValue({custname}, {1})"},
        {"refreshfield", "refreshfield({custname}, {1})"},
        {"refreshframe", "refreshframe({1})"},
        {"initgrid", "initgrid({1})"},
        {"dofillgrid", "dofillgrid({fg})"},
        {"fill", "fill({<fill/>})"},
        {"FillOnLoad", "FillOnLoad({select 1})"},
        {"DupRow", "DupRow({1}, {1}, {2})"},
        {"SelectNext", "SelectNext({custname}, {1})"},
        {"SelectFirst", "SelectFirst({custname}, {1})"},
        {"PostRowDataFromIview", "PostRowDataFromIview({custm}, {custcode}, {})"},
        {"ReSendWorkFlowMail", "ReSendWorkFlowMail({custm}, {1}, {1})"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        const QString job = QStringLiteral("w%1").arg(++n);
        QString call = QLatin1String(c.call);
        call.replace("{a.txt}", "{" + HomePath("drop/a.txt") + "}").replace("{out}", "{" + HomePath("out") + "}");
        // Odd rows run with breakonerror on, the others without: the refusal ends the run either way.
        Job(job, QLatin1String(n % 2 ? "breakonerror := {t}\n" : "") + call + after);
        const auto r = Run(Args(job));
        EXPECT_EQ(r.first, 1);
        const QString because = QString::fromLatin1(c.function) == QLatin1String("FilesToDB")
                                    ? QStringLiteral(" is not available in a job run: use --files-to-db")
                                    : QStringLiteral(" is not available in a job run");
        EXPECT_EQ(r.second, "The job " + job + " failed: " + QLatin1String(c.function) + because);
    }
    EXPECT_EQ(Db->Rows("select n from notes"), QStringList());
    EXPECT_EQ(Db->Rows("select custcode from customer"), QStringList());
    EXPECT_EQ(Db->Rows("select filename from qvp_files"), QStringList());
    EXPECT_TRUE(QFile::exists(HomePath("drop/a.txt")));
    EXPECT_TRUE(QDir(HomePath("out")).isEmpty());
    // What a job run has: the evaluator's own SQL, search, export and cursors, setvalue (which has
    // no form's store to write here, and says "F"), and what only a window shows, which goes to
    // the trace.
    Db->Exec("insert into notes (n) values (5), (6)");
    Job("has", "ShowMessage({the figures are in})\nSetCaption({custname}, {Name})\nQvHideControls({custname})\n"
               "QvDisableControls({custname})\nFieldAccess({}, {custname=hide}, {}, {})\nsetfocus({custname}, {1})\n"
               "s := setvalue({custname}, {1}, {Kept})\n"
               "firesql({a}, {select n from notes order by n})\nk := sqlget({a}, {n})\nc := sqlRecCount({a})\n"
               "b := sqlbof({a})\nsqlnext({a})\nk2 := sqlget({a}, {n})\nsqlfirst({a})\nsqllast({a})\n"
               "e := sqlEof({a})\nsqlprior({a})\nk3 := sqlget({a}, {n})\nf := findrecord({a}, {n}, {6})\n"
               "exportsql({select n from notes order by n}, {n}, {" + HomePath("out/notes.csv") + "}, {,}, {f})\n"
               "x := createfile({" + HomePath("out/has.txt") + "}, s + {|} + k + {|} + c + {|} + b + {|} + k2 + {|} + e "
               "+ {|} + k3 + {|} + f, {true})\nfiresql({b}, {insert into notes (n) values (2)})");
    const auto r = Run(Args("has"));
    EXPECT_EQ(r.first, 0) << r.second.toStdString();
    EXPECT_EQ(r.second, QString());
    EXPECT_EQ(Db->Rows("select n from notes order by n"), QStringList({"2", "5", "6"}));
    EXPECT_EQ(ReadHomeFile("out/has.txt").trimmed(), "F|5|2|T|6|T|5|T");
    EXPECT_EQ(ReadHomeFile("out/notes.csv").split('\n', Qt::SkipEmptyParts).size(), 2) << ReadHomeFile("out/notes.csv").toStdString();
}

// The settings' application variables are there in a job run, a value given and one computed by
// its script lines; those lines run under the run's evaluator, where a window function ends the
// run naming it.
TEST_P(JobRunner, TheApplicationsVariablesAreThereInAJobRun)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    const QString out = HomePath("vars.txt");
    Job("vars", "x := createfile({" + out + "}, QvpImagePath + {|} + Greeting, {true})");
    const auto setVars = [&](const QString& before, const QString& vars) {
        Db->Exec("update qvprops set props = replace(props, '" + before + "', '" + vars + before + "') where name = 'app'");
    };
    setVars("</props>", "<appvars><QvpImagePath value=\"/srv/images\"/><Greeting>Greeting := {hello} + {!}</Greeting></appvars>");
    auto r = Run(Args("vars"));
    EXPECT_EQ(r.first, 0) << r.second.toStdString();
    EXPECT_EQ(ReadHomeFile("vars.txt").trimmed(), "/srv/images|hello!");
    setVars("<Greeting>", "<Saved>Saved := Post({custm}, {}, {custcode=V1|custname=Vars})</Saved>");
    QFile::remove(out);
    r = Run(Args("vars"));
    EXPECT_EQ(r.first, 1);
    EXPECT_EQ(r.second, "The job vars failed: Post is not available in a job run");
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_EQ(Db->Rows("select custcode from customer"), QStringList());
}

// The mail node the README shows, inside the <props> element that Create Application writes;
// without it, or without the user's address, the failure says what is missing.
TEST_P(JobRunner, TheMailNodeInsideTheSettingsPropsSendsTheMails)
{
    QV_REQUIRE_SMTP(sink);
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    Job("bulkemail", "run");
    const QString to = UniqueAddress("props");
    const auto queue = [&](int id) {
        Db->Exec("insert into qvp_mailjobs (mailto, subject, body, status, jobid) values ('" + to
                 + "', 'Figures', 'The figures are ready.', 0, " + QString::number(id) + ")");
    };
    queue(1);
    auto r = Run(Args("bulkemail"));
    EXPECT_EQ(r.first, 1);
    EXPECT_EQ(r.second, "The job bulkemail failed: 1 of 1 mails failed: " + to
                            + ": Authentication details for sending mail are not found: missing the host and the port "
                              "(the mail node of the settings), and the sender (the user's qvusers.email)");
    Db->Exec("update qvprops set props = replace(props, '</props>', '<mail><host>" + sink.Host + "</host><port>"
             + QString::number(sink.Port) + "</port></mail></props>') where name = 'app'");
    queue(2);
    r = Run(Args("bulkemail"));
    EXPECT_EQ(r.first, 1);
    EXPECT_TRUE(r.second.endsWith(": Authentication details for sending mail are not found: missing the sender (the "
                                  "user's qvusers.email)"))
        << r.second.toStdString();
    Db->Exec("update qvusers set email = 'jobs@example.test' where username = 'admin'");
    queue(3);
    r = Run(Args("bulkemail"));
    EXPECT_EQ(r.first, 0) << r.second.toStdString();
    EXPECT_EQ(Db->Rows("select jobid, status from qvp_mailjobs order by jobid"), QStringList({"1|2", "2|2", "3|1"}));
    const QList<SinkMail> mails = MailsTo(sink, to);
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0].Header("Subject"), QStringLiteral("Figures"));
    EXPECT_TRUE(mails[0].Header("From").contains("jobs@example.test")) << mails[0].Header("From").toStdString();
}

// A bulk mail run started in a folder other than the installation's (runner2, as a second runner
// folder has it), with QVPMANAGER_HOME naming the installation's folder and the program run from
// an executable's folder of its own: the private folders (the settings cache, the error log, the
// traces and logs, another request's temp/ files) are private under each of the three folders,
// so none of their files is mailed and each row says why. A plain file of each folder goes out.
TEST_P(JobRunner, ARunStartedElsewhereMailsNoPrivateFileOfItsStartTheInstallationsOrTheExecutablesFolder)
{
    QV_REQUIRE_SMTP(sink);
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    Job("bulkemail", "run");
    Db->Exec("update qvprops set props = replace(props, '</props>', '<mail><host>" + sink.Host + "</host><port>"
             + QString::number(sink.Port) + "</port></mail></props>') where name = 'app'");
    Db->Exec("update qvusers set email = 'jobs@example.test' where username = 'admin'");
    const QString start = SecondProgramFolder();
    QTemporaryDir install;
    ASSERT_TRUE(install.isValid());
    const QString bin = QFileInfo(install.path()).canonicalFilePath() + QStringLiteral("/bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString program = bin + QStringLiteral("/qvpmanager");
    ASSERT_TRUE(QFile::copy(QStringLiteral(QV_MANAGER_EXE), program));
    ASSERT_TRUE(QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner));
    const QStringList privates{QStringLiteral("Structures/") + App() + QStringLiteral("/sinv.tstructs"),
                               "Structures/" + App() + "/invlist.iviews",
                               "Errorslog/qvpmgrerrorlog.txt",
                               "QvScriptTrace/script.txt",
                               "RapidImportTraces/trace.txt",
                               "RapidImportLog/log.txt",
                               "temp/another_request/left.txt"};
    struct TRow {
        QString to, attach, error;
    };
    QList<TRow> rows;
    const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
    int n = 0;
    for (const QString& folder : {start, Home(), bin}) {
        const auto write = [](const QString& path, const QByteArray& bytes) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath())) << path.toStdString();
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
            f.write(bytes);
        };
        for (const QString& file : privates) {
            const QString path = folder + u'/' + file;
            if (!QFileInfo::exists(path))
                write(path, "private " + path.toUtf8());
            rows.append({QStringLiteral("private%1.%2@example.test").arg(++n).arg(stamp), path,
                         "The file " + path + " is one of the program's private files and is not attached"});
        }
        const QString plain = folder + QStringLiteral("/shared/plain.txt");
        write(plain, "plain " + plain.toUtf8());
        rows.append({QStringLiteral("plain%1.%2@example.test").arg(++n).arg(stamp), plain, QString()});
    }
    ASSERT_FALSE(HasFatalFailure());
    for (qsizetype i = 0; i < rows.size(); ++i)
        Db->Exec(QStringLiteral("insert into qvp_mailjobs (mailto, subject, body, attachments, status, jobid) values "
                                "('%1', 'Your file', 'Attached.', '%2', 0, %3)")
                     .arg(rows[i].to, rows[i].attach)
                     .arg(i + 1));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QVPMANAGER_HOME"), Home());
    auto p = StartWith(program, Args("bulkemail"), TAppTables::DefaultAdminPassword().toUtf8(), start, env);
    const TRun r = Outcome(*p);
    EXPECT_EQ(r.code, 1) << r.err.toStdString();
    EXPECT_EQ(r.out.section(u'\n', 0, 0), "QVPMANAGER_HOME names the folder " + QDir::cleanPath(Home())
                                              + ", but a job run keeps its files in the folder it was started in: "
                                              + start);
    // The run's line names the first mail that failed; each row keeps its own reason.
    EXPECT_EQ(r.err, QStringLiteral("The job bulkemail failed: %1 of %2 mails failed: ")
                             .arg(3 * privates.size())
                             .arg(rows.size())
                         + rows[0].to + ": " + rows[0].error);
    const QStringList stored =
        Db->Rows("select mailto, status, coalesce(errormessage, '') from qvp_mailjobs order by jobid");
    ASSERT_EQ(stored.size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].attach.toStdString());
        const QList<SinkMail> mails = MailsTo(sink, rows[i].to);
        if (rows[i].error.isEmpty()) {
            EXPECT_EQ(stored[i], rows[i].to + "|1|");
            ASSERT_EQ(mails.size(), 1);
            EXPECT_EQ(mails[0].PartNames(), QStringList{"plain.txt"});
        } else {
            EXPECT_EQ(stored[i], rows[i].to + "|2|" + rows[i].error);
            EXPECT_TRUE(mails.isEmpty());
        }
    }
}

// The bulk mail job meeting SMTP servers that fail, on an application made in the window: the
// shared sink's faults of one mail (by the recipient) and a sink of the test's own for what a
// server does to every mail. The SMTP bound is set low in the program folder's qvinstall.ini.
class JobRunnerMail : public JobRunner {
protected:
    // The application, its bulkemail job and the mail node of its settings naming host:port.
    void MakeMailApp(const TestServer& server, const QString& host, int port)
    {
        MakeApp(server);
        if (HasFatalFailure())
            return;
        Job("bulkemail", "run");
        Db->Exec("update qvprops set props = replace(props, '</props>', '<mail><host>" + host + "</host><port>"
                 + QString::number(port) + "</port></mail></props>') where name = 'app'");
        Db->Exec("update qvusers set email = 'jobs@example.test' where username = 'admin'");
        MailPort = port;
        // Far above what any reply of the sink takes, also under load.
        SetInstallSetting(QStringLiteral("SmtpTimeoutSeconds"), QStringLiteral("5"));
    }
    void PointMailAt(int port)
    {
        Db->Exec("update qvprops set props = replace(props, '<port>" + QString::number(MailPort) + "</port>', '<port>"
                 + QString::number(port) + "</port>') where name = 'app'");
        MailPort = port;
    }
    // A queued mail whose jobdate lies age seconds back by the server's clock (the queue's order).
    void Queue(int id, const QString& to, qint64 age)
    {
        Db->Exec(QStringLiteral("insert into qvp_mailjobs (mailto, subject, body, status, jobid, jobdate) values "
                                "('%1', 'Figures', 'Ready.', 0, %2, %3)")
                     .arg(to)
                     .arg(id)
                     .arg(Ago(age)));
    }
    QString Ago(qint64 seconds) const
    {
        return Pg() ? QStringLiteral("localtimestamp - interval '%1 seconds'").arg(seconds)
                  : QStringLiteral("now() - interval %1 second").arg(seconds);
    }
    // Each row from jobid from: "jobid|status|errormessage|senton set".
    QStringList Rows(int from) const
    {
        return Db->Rows(QStringLiteral("select jobid, status, coalesce(errormessage, ''), case when senton is null "
                                       "then 'no' else 'yes' end from qvp_mailjobs where jobid >= %1 order by jobid")
                            .arg(from));
    }
    // A run with its standard output.
    TRun RunProgram(const QStringList& args) const
    {
        auto p = Start(args, TAppTables::DefaultAdminPassword().toUtf8());
        return Outcome(*p);
    }
    // A run that must end within the SMTP bound of MakeMailApp plus a margin for the program's
    // start, its sessions and the seconds after the bound that a silence takes to end (also under
    // load): at that deadline the run is killed and the test fails, naming the run that did not end.
    void RunWithinTheMailBound(const QStringList& args, const std::string& wait, std::pair<int, QString>& out) const
    {
        constexpr int kBoundSeconds = 5, kMarginSeconds = 85;
        auto p = Start(args, TAppTables::DefaultAdminPassword().toUtf8());
        if (!p->waitForFinished((kBoundSeconds + kMarginSeconds) * 1000)) {
            p->kill();
            p->waitForFinished(10000);
            FAIL() << wait << " did not end within its SMTP bound of " << kBoundSeconds << " s plus a margin of "
                   << kMarginSeconds << " s, and was killed";
        }
        out = {p->exitCode(), QString::fromLocal8Bit(p->readAllStandardError()).trimmed()};
    }
    int MailPort = 0;
    static constexpr qint64 kSixDays = 6 * 86400;
};

// A server that takes DATA and then reads nothing more holds the run only as long as the SMTP
// bound: the run ends with exit 1 naming the server, the mail and the rest of the queue wait.
// The same mail meeting the same failure in its data on the next run is failed, and that run
// goes on with the rest.
TEST_P(JobRunnerMail, AStalledServerEndsTheRunAtItsBoundAndTheMailsWait)
{
    QV_REQUIRE_SMTP(sink);
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeMailApp(server, sink.Host, sink.Port);
    ASSERT_FALSE(HasFatalFailure());
    const QString first = UniqueAddress("first"), stall = UniqueAddress("data-stall-"), third = UniqueAddress("third");
    Queue(1, first, 30);
    Queue(2, stall, 20);
    Queue(3, third, 10);
    const QString stopped = "The SMTP server " + sink.Host + ":" + QString::number(sink.Port)
                            + " stopped answering during DATA for 5 s: ";
    std::pair<int, QString> r;
    ASSERT_NO_FATAL_FAILURE(
        RunWithinTheMailBound(Args("bulkemail"), "the first run (its second mail meets the stalled server)", r));
    EXPECT_EQ(r.first, 1);
    EXPECT_TRUE(r.second.startsWith("The job bulkemail failed: " + stopped)) << r.second.toStdString();
    EXPECT_TRUE(r.second.endsWith("; the mail and the 1 after it wait for the next run")) << r.second.toStdString();
    QStringList rows = Rows(1);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], "1|1||yes");
    EXPECT_TRUE(rows[1].startsWith("2|0|" + stopped) && rows[1].endsWith("|yes")) << rows[1].toStdString();
    EXPECT_EQ(rows[2], "3|0||no");
    EXPECT_EQ(MailsTo(sink, first).size(), 1);
    EXPECT_TRUE(MailsTo(sink, third).isEmpty());

    ASSERT_NO_FATAL_FAILURE(
        RunWithinTheMailBound(Args("bulkemail"), "the second run (its first mail meets the stalled server again)", r));
    EXPECT_EQ(r.first, 1);
    const QString again = "The mail made the SMTP server fail during its DATA a second time, so it is not tried "
                          "again, and the server may have taken it in either try (look whether it arrived before "
                          "queuing it again): " + stopped;
    EXPECT_TRUE(r.second.startsWith("The job bulkemail failed: 1 of 2 mails failed: " + stall + ": " + again))
        << r.second.toStdString();
    rows = Rows(2);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].startsWith("2|2|" + again)) << rows[0].toStdString();
    EXPECT_EQ(rows[1], "3|1||yes");
    EXPECT_EQ(MailsTo(sink, third).size(), 1);
    EXPECT_TRUE(MailsTo(sink, stall).isEmpty());
}

// A server that keeps a mail and drops the connection before its reply to the end of the data
// gets the mail again in the next run; the second time the row is failed, saying that the server
// may have taken it, since it holds two copies.
TEST_P(JobRunnerMail, AMailTheServerKeptWithoutItsReplyIsFailedTheSecondTimeSayingItMayHaveArrived)
{
    QV_REQUIRE_SMTP(sink);
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    QTemporaryDir dir;
    TOwnSmtpSink own(sink, dir.path());
    ASSERT_TRUE(own.Running());
    MakeMailApp(server, own.Sink.Host, own.Sink.Port);
    ASSERT_FALSE(HasFatalFailure());
    own.SetFaults({{"end", "kept-drop"}});
    const QString to = UniqueAddress("kept"), after = UniqueAddress("after");
    Queue(1, to, 20);
    Queue(2, after, 10);
    const QString closed = "The SMTP server " + own.Sink.Host + ":" + QString::number(own.Sink.Port)
                           + " closed the connection during DATA: ";
    auto r = Run(Args("bulkemail"));
    EXPECT_EQ(r.first, 1);
    EXPECT_TRUE(r.second.startsWith("The job bulkemail failed: " + closed)) << r.second.toStdString();
    QStringList rows = Rows(1);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].startsWith("1|0|" + closed)) << rows[0].toStdString();
    EXPECT_EQ(MailsTo(own.Sink, to).size(), 1);

    // The second run sends it again; the server keeps it again, and the row is failed for good.
    r = Run(Args("bulkemail"));
    EXPECT_EQ(r.first, 1);
    rows = Rows(1);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].startsWith("1|2|The mail made the SMTP server fail during its DATA a second time, so it is not "
                                   "tried again, and the server may have taken it in either try (look whether it "
                                   "arrived before queuing it again): "
                                   + closed))
        << rows[0].toStdString();
    EXPECT_EQ(MailsTo(own.Sink, to).size(), 2);
}

// A passing outage, whenever it comes, leaves the mail it met and the rest of the queue waiting,
// with the reply on that mail's row and the run's line; the next run, the server back, sends
// them all, once each. A server that takes the connection and never greets costs one bound.
TEST_P(JobRunnerMail, AnOutageLeavesTheMailsWaitingForTheNextRun)
{
    QV_REQUIRE_SMTP(sink);
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    QTemporaryDir dir;
    TOwnSmtpSink own(sink, dir.path());
    ASSERT_TRUE(own.Running());
    MakeMailApp(server, own.Sink.Host, own.Sink.Port);
    ASSERT_FALSE(HasFatalFailure());
    const QString at = "The SMTP server " + own.Sink.Host + ":";
    struct TCase {
        const char* name;
        QJsonObject faults;
        bool refused;    // nothing listens at the mail node's port
        int sentBefore;  // mails the server takes before the outage
        QString said;    // after "The SMTP server host:port"
    };
    const QList<TCase> cases{
        {"refused connection", {}, true, 0, " cannot be reached: "},
        {"421 greeting", {{"greeting", "421 4.3.2 Service not available"}}, false, 0,
         " answered the greeting with \"421 4.3.2 Service not available\""},
        {"never greets", {{"greeting", "stall"}}, false, 0, " stopped answering before its greeting for 5 s: "},
        // The first mail goes out; the connection of the second is dropped.
        {"dropped mid-batch", {{"MAIL", "drop"}}, false, 1,
         " closed the connection after MAIL FROM: "},
    };
    int id = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int from = id + 1;
        QStringList to;
        for (int i = 0; i < 3; ++i) {
            to << UniqueAddress(QStringLiteral("outage%1-").arg(i));
            Queue(++id, to.last(), 30 - i);
        }
        // The faults wait until the server has kept the mails it takes before the outage.
        QJsonObject faults = c.faults;
        if (c.sentBefore > 0)
            faults["after"] = int(QDir(own.Sink.MailDir).entryList({QStringLiteral("*.eml")}, QDir::Files).size())
                              + c.sentBefore;
        own.SetFaults(faults);
        const int port = c.refused ? TOwnSmtpSink::FreePort() : own.Sink.Port;
        PointMailAt(port);
        auto r = Run(Args("bulkemail"));
        EXPECT_EQ(r.first, 1);
        const QString said = at + QString::number(port) + c.said;
        EXPECT_TRUE(r.second.startsWith("The job bulkemail failed: " + said)) << r.second.toStdString();
        EXPECT_TRUE(r.second.endsWith(QStringLiteral("; the mail and the %1 after it wait for the next run")
                                          .arg(2 - c.sentBefore)))
            << r.second.toStdString();
        QStringList rows = Rows(from);
        ASSERT_EQ(rows.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const QString n = QString::number(from + i);
            if (i < c.sentBefore)
                EXPECT_EQ(rows[i], n + "|1||yes");
            else if (i == c.sentBefore)
                EXPECT_TRUE(rows[i].startsWith(n + "|0|" + said) && rows[i].endsWith("|yes")) << rows[i].toStdString();
            else
                EXPECT_EQ(rows[i], n + "|0||no");
        }
        // The server back, the next run sends what waited.
        own.SetFaults({});
        PointMailAt(own.Sink.Port);
        r = Run(Args("bulkemail"));
        EXPECT_EQ(r.first, 0) << r.second.toStdString();
        rows = Rows(from);
        ASSERT_EQ(rows.size(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(rows[i], QString::number(from + i) + "|1||yes");
        for (const QString& address : std::as_const(to))
            EXPECT_EQ(MailsTo(own.Sink, address).size(), 1) << address.toStdString();
    }
}

// A mail server slower to take each mail than the role's idle limit lets a session idle: the run's
// session waits on its replies without being ended, and every mail goes out once (the server used
// to end the idle session, and each run sent the first mail again and died on the lost lock).
TEST_P(JobRunnerMail, AMailServerSlowerThanTheIdleLimitSendsEachMailOnce)
{
    QV_REQUIRE_SMTP(sink);
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    if (!Pg())
        GTEST_SKIP() << "MariaDB's wait_timeout is server-wide here: AJobRunsSessionsPassByTheServersIdleLimits "
                        "reads the run's own";
    QTemporaryDir dir;
    TOwnSmtpSink own(sink, dir.path());
    ASSERT_TRUE(own.Running());
    MakeMailApp(server, own.Sink.Host, own.Sink.Port);
    ASSERT_FALSE(HasFatalFailure());
    SetInstallSetting(QStringLiteral("SmtpTimeoutSeconds"), QStringLiteral("60"));
    own.SetFaults({{"slow", 5}});
    QStringList to;
    for (int i = 0; i < 3; ++i) {
        to << UniqueAddress(QStringLiteral("slow%1-").arg(i));
        Queue(i + 1, to.last(), 30 - i);
    }
    Db->Exec(QStringLiteral("alter role %1 set idle_session_timeout = '2s'").arg(App()));
    Db->Exec(QStringLiteral("alter role %1 set idle_in_transaction_session_timeout = '2s'").arg(App()));
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const TRun r = RunProgram(Args("bulkemail"));
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
    }
    Db->Exec(QStringLiteral("alter role %1 reset idle_session_timeout").arg(App()));
    Db->Exec(QStringLiteral("alter role %1 reset idle_in_transaction_session_timeout").arg(App()));
    EXPECT_EQ(Rows(1), QStringList({"1|1||yes", "2|1||yes", "3|1||yes"}));
    for (const QString& address : std::as_const(to))
        EXPECT_EQ(MailsTo(own.Sink, address).size(), 1) << address.toStdString();
}

// Replies to a mail's own commands: a 4xx leaves the mail waiting with the reply and the
// attempt's time, a 5xx fails it, and the run goes on with the next mail either way. A mail left
// waiting past the queue lifetime from its jobdate (5 days) is failed, also when the server
// failed; the mails after it that waited longer than that too.
TEST_P(JobRunnerMail, PerMailRepliesAndTheQueueLifetime)
{
    QV_REQUIRE_SMTP(sink);
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeMailApp(server, sink.Host, sink.Port);
    ASSERT_FALSE(HasFatalFailure());
    const QString ok = UniqueAddress("fine"), defer = UniqueAddress("defer-"), reject = UniqueAddress("reject-"),
                  dataDefer = UniqueAddress("data-defer-"), dataReject = UniqueAddress("data-reject-");
    Queue(1, defer, 50);
    Queue(2, reject, 40);
    Queue(3, dataDefer, 30);
    Queue(4, dataReject, 20);
    Queue(5, ok, 10);
    auto r = RunProgram(Args("bulkemail"));
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "The job bulkemail failed: 2 of 5 mails failed: " + reject + ": User unknown 5.1.1");
    EXPECT_EQ(r.out, "2 of 5 mails wait for the next run: " + defer + ": Try again later 4.7.1");
    EXPECT_EQ(Rows(1), QStringList({"1|0|Try again later 4.7.1|yes", "2|2|User unknown 5.1.1|yes",
                                    "3|0|Try again later 4.3.0|yes", "4|2|Message content rejected 5.6.0|yes",
                                    "5|1||yes"}));
    EXPECT_EQ(MailsTo(sink, ok).size(), 1);

    // The first waiting mail is past the lifetime now; the other is put off again.
    Db->Exec("update qvp_mailjobs set jobdate = " + Ago(kSixDays) + " where jobid = 1");
    r = RunProgram(Args("bulkemail"));
    EXPECT_EQ(r.code, 1);
    const QString lifetime = "The mail was not sent within the queue lifetime of 5 days from its jobdate (the "
                             "setting MailQueueLifetimeDays): ";
    EXPECT_EQ(r.err, "The job bulkemail failed: 1 of 2 mails failed: " + defer + ": " + lifetime
                         + "Try again later 4.7.1");
    EXPECT_EQ(r.out, "1 of 2 mails wait for the next run: " + dataDefer + ": Try again later 4.3.0");
    EXPECT_EQ(Rows(1).mid(0, 3), QStringList({"1|2|" + lifetime + "Try again later 4.7.1|yes",
                                              "2|2|User unknown 5.1.1|yes", "3|0|Try again later 4.3.0|yes"}));

    // A server that cannot be reached: the mails of the queue past the lifetime are failed, the
    // younger one waits.
    const QString young = UniqueAddress("young"), old = UniqueAddress("old");
    Queue(6, old, kSixDays + 10);
    Queue(7, young, 5);
    Db->Exec("update qvp_mailjobs set jobdate = " + Ago(kSixDays + 20) + " where jobid = 3");
    const int nobody = TOwnSmtpSink::FreePort();
    PointMailAt(nobody);
    r = RunProgram(Args("bulkemail"));
    EXPECT_EQ(r.code, 1);
    const QString unreachable = "The SMTP server " + sink.Host + ":" + QString::number(nobody) + " cannot be reached: ";
    EXPECT_TRUE(r.err.startsWith("The job bulkemail failed: " + unreachable)) << r.err.toStdString();
    // The run's line counts the mails it failed for good, the one the outage met among them.
    EXPECT_TRUE(r.err.endsWith("; the mail after it waits for the next run; 2 mails failed, as they had waited longer "
                               "than the queue lifetime of 5 days from their jobdate (the setting "
                               "MailQueueLifetimeDays)"))
        << r.err.toStdString();
    const QStringList rows = Rows(3);
    ASSERT_EQ(rows.size(), 5);
    EXPECT_TRUE(rows[0].startsWith("3|2|" + lifetime + unreachable)) << rows[0].toStdString();
    EXPECT_TRUE(rows[3].startsWith("6|2|" + lifetime + unreachable)) << rows[3].toStdString();
    EXPECT_EQ(rows[4], "7|0||no");
}

// A run killed while it sends a mail leaves that send's folder under temp/ (with its copy of the
// attachment); the next run removes it. A run that starts while a send goes on leaves that
// send's folder alone, as it leaves any folder that is no send's.
TEST_P(JobRunnerMail, AKilledRunsSendFolderGoesWithTheNextRunButNeverALiveOne)
{
    QV_REQUIRE_SMTP(sink);
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeMailApp(server, sink.Host, sink.Port);
    ASSERT_FALSE(HasFatalFailure());
    // The send waits on the server for as long as the test likes.
    SetInstallSetting(QStringLiteral("SmtpTimeoutSeconds"), QStringLiteral("600"));
    WriteFile("files/terms.txt", "the terms");
    Db->Exec("insert into qvp_mailjobs (mailto, subject, body, attachments, status, jobid, jobdate) values ('"
             + UniqueAddress("data-stall-") + "', 'Terms', 'Attached.', '" + HomePath("files/terms.txt") + "', 0, 1, "
             + Ago(10) + ")");
    // Folders of the same look that no send made: no lock file, or a link.
    ASSERT_TRUE(QDir().mkpath(HomePath("temp/mail1_1")));
    WriteFile("temp/mail1_1/kept.txt", "not a send's");
    ASSERT_TRUE(QFile::link(HomePath("files"), HomePath("temp/mail2_2")));
    const auto sends = [this] {
        return QDir(HomePath("temp")).entryList({QStringLiteral("mail*")}, QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    };
    auto sending = Start(Args("bulkemail"), TAppTables::DefaultAdminPassword().toUtf8());
    // The send's folder with its copy of the file, made before the send connects.
    QStringList live;
    ASSERT_TRUE(WaitUntil([&] {
        live = sends();
        live.removeAll(QStringLiteral("mail1_1"));
        return live.size() == 1 && QFile::exists(HomePath("temp/" + live[0] + "/terms.txt"));
    })) << sends().join(' ').toStdString();

    // A run started meanwhile leaves the queue to the live one, and its folder too.
    auto r = Run(Args("bulkemail"));
    EXPECT_EQ(r.first, 0) << r.second.toStdString();
    EXPECT_TRUE(QFile::exists(HomePath("temp/" + live[0] + "/terms.txt")));

    sending->kill();
    sending->waitForFinished();
    EXPECT_TRUE(QFile::exists(HomePath("temp/" + live[0] + "/terms.txt"))) << "what the killed run left";
    Db->Exec("delete from qvp_mailjobs");
    r = Run(Args("bulkemail"));
    EXPECT_EQ(r.first, 0) << r.second.toStdString();
    EXPECT_FALSE(QFileInfo::exists(HomePath("temp/" + live[0])));
    EXPECT_TRUE(QFile::exists(HomePath("temp/mail1_1/kept.txt")));
    EXPECT_TRUE(QFileInfo(HomePath("temp/mail2_2")).isSymLink());
    EXPECT_TRUE(QFile::exists(HomePath("files/terms.txt")));
}

// A runner of the previous build names the queue's lock without the application's secret. While
// a session of the application holds that key (a runner of the previous build working the queue),
// a run of this build leaves the queue to it, sending nothing; while a run of this build holds
// the queue, a runner of the previous build cannot take that key, and so leaves it too. (Without
// the earlier key both ran, and every mail went out twice.)
TEST_P(JobRunnerMail, ARunnerOfThePreviousBuildAndARunOfThisOneNeverWorkTheQueueTogether)
{
    QV_REQUIRE_SMTP(sink);
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeMailApp(server, sink.Host, sink.Port);
    ASSERT_FALSE(HasFatalFailure());
    // The key as the previous build computed it, in a session of the application.
    const QString earlierKey = Pg() ? QStringLiteral("hashtextextended(concat_ws('/', current_database(), "
                                                     "current_schema(), 'queue/qvp_mailjobs'), 0)")
                                    : QStringLiteral("concat('qvp.', md5(concat_ws('/', database(), "
                                                     "'queue/qvp_mailjobs')))");
    const auto takeEarlierKey = [&](TPlainConnection& c) {
        const QString took = c.Scalar(Pg() ? "select case when pg_try_advisory_lock(" + earlierKey + ") then 1 else 0 end"
                                           : "select get_lock(" + earlierKey + ", 0)");
        EXPECT_TRUE(took == "1" || took == "0") << took.toStdString();
        return took == "1";
    };
    const QString dbName = Pg() ? QStringLiteral("vazedida") : App();
    QStringList to;
    for (int i = 0; i < 3; ++i) {
        to << UniqueAddress(QStringLiteral("earlier%1-").arg(i));
        Queue(i + 1, to.last(), 30 - i);
    }
    {
        TPlainConnection previous(server, GetParam().Prefix, App(), QLatin1String(kAppPassword), dbName);
        ASSERT_TRUE(previous.Ok()) << previous.Error().toStdString();
        ASSERT_TRUE(takeEarlierKey(previous));
        // PostgreSQL shows when the holder's session began; MariaDB only what this build noted.
        const QString started =
            Pg() ? " (it started at "
                       + previous.Scalar("select to_char(backend_start, 'YYYY-MM-DD HH24:MI:SS') from pg_stat_activity "
                                         "where pid = pg_backend_pid()")
                       + ")"
                 : QString();
        const TRun r = RunProgram(Args("bulkemail"));
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(r.err, QString());
        EXPECT_EQ(r.out, "Another run" + started + " is working the queue qvp_mailjobs of the application " + App()
                             + ": this run of the job bulkemail leaves it to it");
        EXPECT_EQ(Rows(1), QStringList({"1|0||no", "2|0||no", "3|0||no"}));
        for (const QString& address : std::as_const(to))
            EXPECT_TRUE(MailsTo(sink, address).isEmpty()) << address.toStdString();
        // Let go here: the server ends a closed session's process, and its locks, a while later.
        previous.Exec(Pg() ? "select pg_advisory_unlock(" + earlierKey + ")" : "select release_lock(" + earlierKey + ")");
    }
    // That runner done, the next run sends each mail once.
    TRun r = RunProgram(Args("bulkemail"));
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QString());
    EXPECT_EQ(Rows(1), QStringList({"1|1||yes", "2|1||yes", "3|1||yes"}));
    for (const QString& address : std::as_const(to))
        EXPECT_EQ(MailsTo(sink, address).size(), 1) << address.toStdString();

    // A run of this build waits on its mail server, holding the queue: the earlier key is its.
    SetInstallSetting(QStringLiteral("SmtpTimeoutSeconds"), QStringLiteral("600"));
    Queue(4, UniqueAddress("data-stall-"), 5);
    auto sending = Start(Args("bulkemail"), TAppTables::DefaultAdminPassword().toUtf8());
    const QString heldByTheRun =
        Pg() ? "select count(*) from pg_locks l join pg_stat_activity a on a.pid = l.pid where l.locktype = 'advisory' "
               "and l.granted and l.objsubid = 1 and ((cast(l.classid as bigint) << 32) | cast(l.objid as bigint)) = "
                   + earlierKey + " and a.application_name = 'qvpmanager'"
             : "select count(*) from information_schema.processlist where id = is_used_lock(" + earlierKey + ")";
    const bool held = WaitUntil([&] { return Db->Scalar(heldByTheRun) == "1"; });
    EXPECT_TRUE(held) << "the run never held the previous build's key of its queue";
    if (held) {
        TPlainConnection previous(server, GetParam().Prefix, App(), QLatin1String(kAppPassword), dbName);
        ASSERT_TRUE(previous.Ok()) << previous.Error().toStdString();
        EXPECT_FALSE(takeEarlierKey(previous));
        EXPECT_EQ(sending->state(), QProcess::Running);
    }
    sending->kill();
    sending->waitForFinished();
}

INSTANTIATE_TEST_SUITE_P(Servers, JobRunnerMail, ::testing::ValuesIn(kWindowServers));

// What stops a run before its job is looked up names the job, and a connection's refusal the
// server it tried.
TEST_P(JobRunner, RefusalsBeforeTheJobNameTheJobAndTheServer)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    Job("mark", "x := 1");
    auto r = Run(Args("mark"), "wrong");
    EXPECT_EQ(r.first, 1);
    EXPECT_EQ(r.second, "The job mark cannot run: Invalid Username or Password");
    r = Run({"--run-job", "mark", "--app", "nosuchapp", "--user", "admin"});
    EXPECT_EQ(r.first, 1);
    EXPECT_EQ(r.second, "The job mark cannot run: The application nosuchapp is not in " + HomePath("qvapps.xml"));
    WriteFile("runner/open.pwd", TAppTables::DefaultAdminPassword().toUtf8());
    QFile(HomePath("runner/open.pwd")).setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    r = Run({"--run-job", "mark", "--app", App(), "--user", "admin", "--password-file",
             HomePath("runner/open.pwd")});
    EXPECT_EQ(r.first, 1);
    EXPECT_EQ(r.second, "The job mark cannot run: The password file may be readable only by its owner: "
                            + HomePath("runner/open.pwd"));

    // The application's own password, scrambled in <application>.pwd, refused by the server.
    const QString address = QStringLiteral("%1:%2").arg(server.Host).arg(server.Port);
    const QString pwd = App() + QStringLiteral(".pwd");
    const QByteArray kept = ReadHomeFile(pwd).toLatin1();
    ASSERT_FALSE(kept.isEmpty());
    WriteFile(pwd, ScramblePassword("Not_the_pw1").toLatin1());
    r = Run(Args("mark"));
    EXPECT_EQ(r.first, 1);
    EXPECT_TRUE(r.second.startsWith("The job mark cannot run: ")) << r.second.toStdString();
    EXPECT_TRUE(r.second.endsWith(" (the database server at " + address + ")")) << r.second.toStdString();
    if (!Pg()) {
        EXPECT_TRUE(r.second.contains("The MariaDB server refused the sign-in of user " + App()))
            << r.second.toStdString();
    }
    WriteFile(pwd, kept);

    // No server where the entry points.
    const QString list = ReadHomeFile("qvapps.xml");
    ASSERT_TRUE(list.contains(address)) << list.toStdString();
    const int closed = ClosedLoopbackPort();
    const QString elsewhere = QStringLiteral("%1:%2").arg(server.Host).arg(closed);
    WriteFile("qvapps.xml", QString(list).replace(address, elsewhere).toUtf8());
    r = Run(Args("mark"));
    WriteFile("qvapps.xml", list.toUtf8());
    EXPECT_EQ(r.first, 1);
    EXPECT_TRUE(r.second.startsWith("The job mark cannot run: ")) << r.second.toStdString();
    EXPECT_TRUE(r.second.endsWith(" (the database server at " + elsewhere + ")")) << r.second.toStdString();
    EXPECT_EQ(Run(Args("mark")).first, 0);
}

// A scheduled job run without --jobid writes its next run under the key of its own definition's
// jobid, so two applications' jobs never share one. The runner's Redis is the one at
// 127.0.0.1:6379: the test starts a server there (one test at a time on the machine, by a lock),
// which the kernel stops when the test process ends however it ends; a port someone else holds
// fails the test, naming the listener, since skipping would lose the only check of the key.
TEST_P(JobRunner, AScheduledJobsNextRunKeyCarriesItsDefinitionsJobid)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    const TMachineLock lock("redis-6379");
    ASSERT_TRUE(lock.Held());
    ASSERT_FALSE(Listening(6379)) << "127.0.0.1:6379, the job runner's Redis address, is taken by "
                                  << Listener(6379).toStdString() << ": stop it to run this test";
    QProcess redis;
    // Ends with this process, also when the test is killed.
    redis.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    redis.start("redis-server", {"--port", "6379", "--bind", "127.0.0.1", "--save", "", "--appendonly", "no"});
    ASSERT_TRUE(redis.waitForStarted());
    struct TStop {
        QProcess& p;
        ~TStop()
        {
            p.terminate();
            p.waitForFinished(10000);
        }
    } stop{redis};
    const auto cli = [](const QStringList& args) {
        QProcess c;
        c.start("redis-cli", QStringList{"-h", "127.0.0.1", "-p", "6379"} + args);
        c.waitForFinished(10000);
        return QString::fromUtf8(c.readAllStandardOutput()).trimmed();
    };
    // Ready when it answers; a server that never does fails the test after a minute.
    for (int i = 0; i < 600 && cli({"ping"}) != QLatin1String("PONG"); ++i)
        QThread::msleep(100);
    ASSERT_EQ(cli({"ping"}), "PONG");
    Db->Exec("insert into qvpdef_jobs (jobid, jname, isactive, exp_editor_jobscript, jobschedule) values "
             "('SALES_7', 'nightly', 't', 'x := 1', 'Every Day'), ('STOCK', 'weekly', 't', 'x := 1', 'Every Week')");
    for (const char* job : {"nightly", "weekly"}) {
        const auto r = Run(Args(QLatin1String(job)));
        EXPECT_EQ(r.first, 0) << job << ": " << r.second.toStdString();
    }
    const QStringList keys = cli({"--raw", "keys", "new*"}).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(keys.size(), 2) << keys.join(' ').toStdString();
    EXPECT_EQ(keys.filter(QRegularExpression("^newSALES_\\d{14}$")).size(), 1) << keys.join(' ').toStdString();
    EXPECT_EQ(keys.filter(QRegularExpression("^newSTOCK_\\d{14}$")).size(), 1) << keys.join(' ').toStdString();
    // --jobid still names the key.
    auto r = Run(Args("nightly") << "--jobid" << "RPT_1" << "--jobval" << "v");
    EXPECT_EQ(r.first, 0) << r.second.toStdString();
    EXPECT_EQ(cli({"--raw", "keys", "newRPT_*"}).split('\n', Qt::SkipEmptyParts).size(), 1);
    // Without the server the run fails before its script, naming the address it tried.
    redis.terminate();
    ASSERT_TRUE(redis.waitForFinished(10000));
    r = Run(Args("nightly"));
    EXPECT_EQ(r.first, 1);
    EXPECT_EQ(r.second, "The job nightly failed: Error in SetToRedis.Cannot connect to the Redis server at "
                        "127.0.0.1:6379: " + SystemErrorText(ECONNREFUSED));
}

// A rapid import whose statements the server refused: the run's line and the upload job's
// remarks read as one sentence, without the marker that only tells the engine a value failed.
TEST_P(JobRunner, AFailedRapidImportSaysItsReasonWithoutTheMarker)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    QDir().mkpath(HomePath("work"));
    WriteFile("in/long.csv", "custcode,custname,city\r\nA1," + QByteArray(3000, 'n') + ",Town\r\nA2,Short,Town\r\n");
    Job("loadlong", ImportScript("long.csv"));
    const auto r = Run(Args("loadlong"));
    EXPECT_EQ(r.first, 1);
    EXPECT_TRUE(r.second.startsWith("The job loadlong failed: the rapid import ")) << r.second.toStdString();
    EXPECT_FALSE(r.second.contains("@error*")) << r.second.toStdString();
    if (Pg()) {
        EXPECT_TRUE(r.second.contains("ended with the status \"Error\": 1 of the run's statements failed; the first: "))
            << r.second.toStdString();
        const QStringList remarks = Db->Rows("select remarks from qvimpdatauploadjobs");
        ASSERT_EQ(remarks.size(), 1);
        EXPECT_TRUE(remarks[0].startsWith("1 of the run's statements failed; the first: ")) << remarks[0].toStdString();
        EXPECT_FALSE(remarks[0].contains("  ")) << remarks[0].toStdString();
    }
}

// The cells of the first sheet of an .xlsx as Python reads them from the package's own XML (its
// zipfile and ElementTree, nothing of the program's): one line per row, each cell "<type>:<text>",
// a shared or inline string as "s:<text>", a number as "n:<the text of its value>".
QString XlsxCellsByPython(const QString& file)
{
    static const char* const script = R"(import sys, zipfile, xml.etree.ElementTree as ET
m = '{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'
z = zipfile.ZipFile(sys.argv[1])
shared = []
if 'xl/sharedStrings.xml' in z.namelist():
    root = ET.fromstring(z.read('xl/sharedStrings.xml'))
    shared = [''.join(t.text or '' for t in si.iter(m + 't')) for si in root.iter(m + 'si')]
sheet = sorted(n for n in z.namelist() if n.startswith('xl/worksheets/sheet'))[0]
for row in ET.fromstring(z.read(sheet)).iter(m + 'row'):
    cells = []
    for c in row.iter(m + 'c'):
        t, v = c.get('t', 'n'), c.find(m + 'v')
        if t == 's':
            cells.append('s:' + shared[int(v.text)])
        elif t == 'inlineStr':
            cells.append('s:' + ''.join(x.text or '' for x in c.iter(m + 't')))
        else:
            cells.append(t + ':' + ('' if v is None else v.text))
    print('|'.join(cells))
)";
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QLatin1String(script), file});
    if (!python.waitForFinished(60000))
        return QStringLiteral("python3 did not finish");
    return QString::fromUtf8(python.readAllStandardOutput() + python.readAllStandardError()).trimmed();
}

// A job run as cron starts it for an account whose locale writes numbers with a decimal comma
// (LANG and LC_ALL de_DE.UTF-8): the workbook convertfile makes of a CSV still holds its numbers
// as the file format writes them, with a point, whatever the locale of the run.
TEST_P(JobRunner, AWorkbookAJobWritesUnderADecimalCommaHoldsItsNumbersWithAPoint)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    RunLocale = QStringLiteral("de_DE.UTF-8");
    // The run's C library knows the locale and its comma: without it the run would prove nothing.
    QProcess locale;
    locale.setProcessEnvironment(RunEnvironment());
    locale.start(QStringLiteral("locale"), {QStringLiteral("-k"), QStringLiteral("decimal_point")});
    ASSERT_TRUE(locale.waitForFinished(60000));
    ASSERT_EQ(QString::fromLocal8Bit(locale.readAllStandardOutput()).trimmed(), QStringLiteral("decimal_point=\",\""))
        << locale.readAllStandardError().toStdString();
    WriteFile("in/figures.csv", "code,amount,rate\r\nA1,-3.5,1234.25\r\nA2,7,0.125\r\n");
    ASSERT_TRUE(QDir().mkpath(HomePath("out")));
    Job("book", "convertfile({" + HomePath("in/figures.csv") + "}, {" + HomePath("out/figures.xlsx") + "}, {T})");
    const TRun r = Outcome(*Start(Args("book"), TAppTables::DefaultAdminPassword().toUtf8()));
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, QString());
    EXPECT_EQ(XlsxCellsByPython(HomePath("out/figures.xlsx")),
              QStringLiteral("s:code|s:amount|s:rate\ns:A1|n:-3.5|n:1234.25\ns:A2|n:7|n:0.125"));
}

// Links planted in the import folder by whoever may write it (a second account, in a
// group-writable folder): a CSV link beside a workbook (the rapid import's conversion and the
// evaluator's convertfile both write that name) and a Success/ link to a folder of someone
// else's. No file outside the folder changes.
TEST_P(JobRunner, LinksPlantedInTheImportFolderChangeNoFileOutside)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    QDir().mkpath(HomePath("work"));
    const QByteArray kept = "kept as it was\n";
    // The other account writes in/ as a member of its group.
    const auto dropFolder = [&] {
        QDir(HomePath("in")).removeRecursively();
        QDir().mkpath(HomePath("in"));
        ShareWithOther(HomePath("in"));
    };
    dropFolder();
    ASSERT_FALSE(HasFatalFailure());
    const auto plant = [&] {
        WriteFile("outside/victim.txt", kept);
        WriteFile("outside/book.csv", kept);
        QFile::remove(HomePath("in/book.csv"));
        ASSERT_EQ(AsOther({"ln", "-s", HomePath("outside/victim.txt"), HomePath("in/book.csv")}), 0);
        ASSERT_TRUE(QFileInfo(HomePath("in/book.csv")).isSymLink());
        WriteXlsx(HomePath("in/book.xlsx"), {{"custcode", "custname", "city"}, {"W1", "Name W1", "Town"}});
    };
    const auto outsideKept = [&] {
        for (const char* name : {"outside/victim.txt", "outside/book.csv"}) {
            QFile f(HomePath(name));
            EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
            EXPECT_EQ(f.readAll(), kept) << name;
        }
    };
    // The evaluator's conversion replaces the link with the workbook's CSV.
    plant();
    ASSERT_FALSE(HasFatalFailure());
    Job("convert", "convertfile({" + HomePath("in/book.xlsx") + "}, {" + HomePath("in/book.csv") + "}, {T})");
    auto r = Run(Args("convert"));
    EXPECT_EQ(r.first, 0) << r.second.toStdString();
    outsideKept();
    EXPECT_FALSE(QFileInfo(HomePath("in/book.csv")).isSymLink());
    QFile csv(HomePath("in/book.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(csv.readAll(), "custcode,custname,city\r\nW1,Name W1,Town\r\n");
    csv.close();

    // The rapid import of the workbook: its CSV replaces the link and moves with the workbook.
    plant();
    ASSERT_FALSE(HasFatalFailure());
    Job("loadbook", ImportScript("book.xlsx"));
    r = Run(Args("loadbook"));
    outsideKept();
    if (Pg()) {
        EXPECT_EQ(r.first, 0) << r.second.toStdString();
        EXPECT_EQ(Db->Rows("select custcode from customer"), QStringList{"W1"});
        EXPECT_TRUE(QFile::exists(HomePath("in/Success/book.xlsx")));
        EXPECT_FALSE(QFileInfo(HomePath("in/Success/book.csv")).isSymLink());
        EXPECT_TRUE(QFileInfo(HomePath("in/Success/book.csv")).isFile());
    } else {
        EXPECT_EQ(r.first, 1);
        EXPECT_TRUE(r.second.contains("The rapid import is not available on MariaDB:")) << r.second.toStdString();
    }

    // Success/ a link to another folder, which holds a file of the source's name: the run ends
    // before its job row, naming the folder, and loads and moves nothing.
    dropFolder();
    ASSERT_FALSE(HasFatalFailure());
    WriteFile("in/book.csv", Customers("S", 3));
    ASSERT_EQ(AsOther({"ln", "-s", HomePath("outside"), HomePath("in/Success")}), 0);
    Job("loadcsv", ImportScript("book.csv"));
    Db->TryExec("delete from customer");
    const QString rows = ImportJobRows();
    r = Run(Args("loadcsv"));
    EXPECT_EQ(r.first, 1);
    EXPECT_TRUE(r.second.contains("The folder " + HomePath("in/Success/")
                                  + " cannot take the import file after its load (it is a link, not a folder): nothing "
                                    "is loaded"))
        << r.second.toStdString();
    outsideKept();
    EXPECT_EQ(ImportJobRows(), rows);
    EXPECT_EQ(Db->Rows("select count(*) from customer"), QStringList{"0"});
    EXPECT_TRUE(QFile::exists(HomePath("in/book.csv")));
}

// A file that cannot be moved after its load would be loaded again by every run. Success/ as
// a plain file or as another user's folder is found before the job row: three runs load
// nothing, each failing with the folder's name.
TEST_P(JobRunner, AFileThatCannotBeMovedIsNeverLoadedTwice)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    QDir().mkpath(HomePath("work"));
    Job("loada", ImportScript("a.csv"));
    struct TCase {
        const char* what;
        std::function<void()> make;
        const char* why;
    };
    const TCase cases[] = {
        {"a plain file named Success", [&] { WriteFile("in/Success", "not a folder\n"); }, "it is a file, not a folder"},
        {"another user's Success/",
         [&] {
             QDir().mkpath(HomePath("in/Success"));
             ASSERT_EQ(::chown(QFile::encodeName(HomePath("in/Success")).constData(), 4321, 4321), 0);
         },
         "it is not a folder of this program's user"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(HomePath("in")).removeRecursively();
        WriteFile("in/a.csv", Customers("A", 4));
        c.make();
        ASSERT_FALSE(HasFatalFailure());
        const QString rows = ImportJobRows();
        for (int run = 0; run < 3; ++run) {
            const auto r = Run(Args("loada"));
            EXPECT_EQ(r.first, 1);
            EXPECT_TRUE(r.second.contains("The folder " + HomePath("in/Success/") + " cannot take the import file after "
                                          "its load (" + QLatin1String(c.why) + "): nothing is loaded"))
                << r.second.toStdString();
        }
        EXPECT_EQ(ImportJobRows(), rows);
        EXPECT_EQ(Db->Rows("select count(*) from customer"), QStringList{"0"});
        EXPECT_TRUE(QFile::exists(HomePath("in/a.csv")));
    }
    // A folder in the way of the name in Success/ and in Fail/: met only by the move, after the
    // load. The file stays claimed; later runs name it and do not load it again, and move it on
    // once they can.
    QDir(HomePath("in")).removeRecursively();
    WriteFile("in/a.csv", Customers("A", 4));
    WriteFile("in/Success/a.csv/inside.txt", "a folder's file\n");
    WriteFile("in/Fail/a.csv/inside.txt", "a folder's file\n");
    const auto r = Run(Args("loada"));
    EXPECT_EQ(r.first, 1);
    if (!Pg()) {
        EXPECT_TRUE(r.second.contains("The rapid import is not available on MariaDB:")) << r.second.toStdString();
        return;
    }
    const QStringList claimed = Claimed();
    ASSERT_EQ(claimed.size(), 1);
    const QString id = claimed[0].section('/', 0, 0);
    const QString move = "The rows are loaded, but the file a.csv cannot be moved from " + HomePath("in/.qvp_work/") + id
                         + "/ into " + HomePath("in/Success/")
                         + ": " + SystemErrorText(EISDIR) + " (it stays claimed there: every later run names it, and moves it on once "
                           "it can without loading it again)";
    // The run's line is the job row's.
    EXPECT_TRUE(r.second.startsWith("The job loada failed: the rapid import ")) << r.second.toStdString();
    EXPECT_TRUE(r.second.contains("ended with the status \"" + ("Error-" + move).left(250).trimmed() + '"'))
        << r.second.toStdString();
    EXPECT_EQ(Db->Rows("select status from qvimpjobs"), QStringList{("Error-" + move).left(250)});
    EXPECT_EQ(Db->Rows("select status from qvimpdatauploadjobs"), QStringList{"Success"});
    for (int run = 0; run < 2; ++run) {
        const auto again = Run(Args("loada"));
        EXPECT_EQ(again.first, 1);
        EXPECT_TRUE(again.second.contains(HomePath("in/a.csv") + " was loaded by the run of job " + id
                                          + " and is not loaded again, but it is not moved on: The file a.csv cannot be "
                                            "moved from " + HomePath("in/.qvp_work/") + id + "/ into "
                                          + HomePath("in/Success/") + ": " + SystemErrorText(EISDIR)))
            << again.second.toStdString();
        EXPECT_EQ(Claimed(), claimed);
        EXPECT_EQ(Db->Rows("select count(*) from qvimpjobs"), QStringList{"1"});
    }
    EXPECT_EQ(Db->Rows("select custcode from customer order by custcode"), QStringList({"A1", "A2", "A3", "A4"}));
    ASSERT_TRUE(QDir(HomePath("in/Success/a.csv")).removeRecursively());
    const auto moved = Run(Args("loada"));
    EXPECT_EQ(moved.first, 0) << moved.second.toStdString();
    EXPECT_EQ(ReadFile("in/Success/a.csv"), Customers("A", 4));
    EXPECT_EQ(Claimed(), QStringList());
    EXPECT_EQ(Db->Rows("select status from qvimpjobs"), QStringList{"Success"});
    EXPECT_EQ(Db->Rows("select custcode from customer order by custcode"), QStringList({"A1", "A2", "A3", "A4"}));
}

// A source that is one of the program's private files, named as it is, through a hard link or
// through a link in the import folder, is refused before the job row; nothing is moved.
TEST_P(JobRunner, APrivateFileIsNeverTheSourceOfARapidImport)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    QDir().mkpath(HomePath("work"));
    QDir().mkpath(HomePath("in"));
    ASSERT_TRUE(QFile::exists(HomePath("qvapps.xml")));
    ASSERT_EQ(::link(QFile::encodeName(HomePath("qvapps.xml")).constData(),
                     QFile::encodeName(HomePath("in/hard.csv")).constData()),
              0);
    ASSERT_TRUE(QFile::link(HomePath("qvapps.xml"), HomePath("in/soft.csv")));
    struct TCase {
        QString source, says;
    };
    const TCase cases[] = {
        {HomePath("qvapps.xml"), HomePath("qvapps.xml") + " is one of the program's private files: it is not loaded"},
        {HomePath("in/hard.csv"), HomePath("in/hard.csv") + " is one of the program's private files: it is not loaded"},
        {HomePath("in/soft.csv"), HomePath("in/soft.csv") + " cannot be loaded: it is a link, not a plain file"},
    };
    QFile apps(HomePath("qvapps.xml"));
    ASSERT_TRUE(apps.open(QIODevice::ReadOnly));
    const QByteArray appsBefore = apps.readAll();
    apps.close();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        Db->TryExec("delete from qvpdef_jobs");
        Job("loadp", ImportScriptOf(c.source));
        const QString rows = ImportJobRows();
        const auto r = Run(Args("loadp"));
        EXPECT_EQ(r.first, 1);
        EXPECT_TRUE(r.second.contains(c.says)) << r.second.toStdString();
        EXPECT_EQ(ImportJobRows(), rows);
        EXPECT_TRUE(QFile::exists(c.source));
    }
    EXPECT_FALSE(QFile::exists(HomePath("Success")));
    EXPECT_FALSE(QFile::exists(HomePath("Fail")));
    ASSERT_TRUE(apps.open(QIODevice::ReadOnly));
    EXPECT_EQ(apps.readAll(), appsBefore);
    EXPECT_EQ(Db->Rows("select count(*) from customer"), QStringList{"0"});
}

// An import job whose file is not there (another run loaded and moved it) ends at once: exit
// 0, the line says so, and no job row is written.
TEST_P(JobRunner, AnImportJobWhoseFileIsNotThereEndsWithoutAJobRow)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    QDir().mkpath(HomePath("work"));
    QDir().mkpath(HomePath("in"));
    Job("loadgone", ImportScript("gone.csv"));
    const QString rows = ImportJobRows();
    auto p = Start(Args("loadgone"), TAppTables::DefaultAdminPassword().toUtf8());
    const TRun r = Outcome(*p);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, QString());
    EXPECT_EQ(r.out, HomePath("in/gone.csv") + " is not there (another run may have loaded and moved it)");
    EXPECT_EQ(ImportJobRows(), rows);
    EXPECT_FALSE(QFile::exists(HomePath("in/Success")));
    EXPECT_FALSE(QFile::exists(HomePath("in/Fail")));
}

// An import job run by hand as root whose import folder is another account's: refused at its
// start naming the owner, before the import makes its folders there, claims the file or writes
// a job row (that account's later runs would fail on root's folders).
TEST_P(JobRunner, AnImportJobRunAsRootInAnotherAccountsImportFolderIsRefusedBeforeAnythingIsMade)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only a run as root is refused in another account's folder";
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    QDir().mkpath(HomePath("work"));
    WriteFile("in/a.csv", Customers("A", 3));
    ASSERT_EQ(::chown(QFile::encodeName(HomePath("in")).constData(), kOther, kOther), 0);
    ASSERT_EQ(::chown(QFile::encodeName(HomePath("in/a.csv")).constData(), kOther, kOther), 0);
    Job("loada", ImportScript("a.csv"));
    const QString rows = ImportJobRows();
    const auto r = Run(Args("loada"));
    EXPECT_EQ(r.first, 1);
    EXPECT_TRUE(r.second.contains("This run is root's, but " + HomePath("in")
                                  + " belongs to nobody: run it as nobody (a run as root would leave folders that "
                                    "account cannot use); nothing was made"))
        << r.second.toStdString();
    EXPECT_EQ(QDir(HomePath("in")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{"a.csv"});
    EXPECT_EQ(ReadFile("in/a.csv"), Customers("A", 3));
    EXPECT_EQ(ImportJobRows(), rows);
    EXPECT_EQ(Db->Rows("select count(*) from customer"), QStringList{"0"});
    // The folder given back to root: the same job loads the file.
    ASSERT_EQ(::chown(QFile::encodeName(HomePath("in")).constData(), 0, 0), 0);
    const auto own = Run(Args("loada"));
    if (Pg()) {
        EXPECT_EQ(own.first, 0) << own.second.toStdString();
        EXPECT_EQ(Db->Rows("select custcode from customer order by custcode"), QStringList({"A1", "A2", "A3"}));
    }
    EXPECT_FALSE(own.second.contains("This run is root's")) << own.second.toStdString();
    EXPECT_TRUE(QFileInfo(HomePath("in/Success")).isDir() || QFileInfo(HomePath("in/Fail")).isDir())
        << own.second.toStdString();
}

// A run killed while its workers post leaves its job rows "inprogress", its table and its file
// claimed. A later run of the job on that file marks them failed, drops the table and moves the
// file into Fail/ unloaded (some rows may be committed), failing so the operator decides; but
// only once the dead run's session lock is free: while it is held (a live run elsewhere, stood
// for by the test) they are left alone.
TEST_P(JobRunner, AKilledRapidImportsRowsAreMarkedAndItsTableDroppedByTheNextRun)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    if (!Pg())
        GTEST_SKIP() << "the rapid import loads on PostgreSQL";
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    QDir().mkpath(HomePath("work"));
    WriteFile("in/a.csv", Customers("A", 4));
    Job("loada", ImportScript("a.csv"));
    const auto scalar = [this](const QString& sql) -> QString {
        try {
            return Db->Scalar(sql);
        } catch (const std::exception&) {
            return QString();
        }
    };
    // The workers' statements wait on the test's lock of the customer table, so the run is
    // surely in the middle of its posting when it is killed, and nothing of it is committed.
    TPlainConnection holder(*Server, GetParam().Prefix, App(), QLatin1String(kAppPassword),
                            QStringLiteral("vazedida"));
    ASSERT_TRUE(holder.Ok()) << holder.Error().toStdString();
    const QString others = "select count(*) from pg_stat_activity where usename = current_user and pid not in ("
                           + Db->Rows("select pid from pg_stat_activity where usename = current_user").join(',') + ", "
                           + holder.Scalar("select pg_backend_pid()") + ")";
    holder.Exec("begin");
    holder.Exec("lock table customer in exclusive mode");
    auto p = Start(Args("loada"), TAppTables::DefaultAdminPassword().toUtf8());
    // No event loop runs here: the password is handed over before the wait.
    ASSERT_TRUE(p->waitForStarted());
    p->waitForBytesWritten(10000);
    ASSERT_TRUE(WaitUntil([&] {
        return scalar("select count(*) from qvimpdatauploadjobs where status = 'inprogress'") == "1"
               && scalar("select count(*) from pg_stat_activity where usename = current_user and wait_event_type = "
                         "'Lock'")
                          .toInt()
                      > 0;
    }));
    p->kill();
    p->waitForFinished();
    // The dead run's sessions: its workers, which wait on the lock (also one whose statement
    // reaches the lock only now), are ended as a server ends them; the job's own session ends
    // with its client.
    const QString holderPid = holder.Scalar("select pg_backend_pid()");
    ASSERT_TRUE(WaitUntil([&] {
        Db->Rows("select pg_terminate_backend(pid) from pg_stat_activity where usename = current_user and "
                 "wait_event_type = 'Lock' and pid <> " + holderPid);
        return scalar(others) == "0";
    }));
    holder.Exec("rollback");
    const QString dead = Db->Scalar("select jobid from qvimpjobs");
    const QString table = Db->Scalar("select temptablename from qvimpdatauploadjobs");
    ASSERT_FALSE(table.isEmpty());
    EXPECT_EQ(Db->Scalar("select status from qvimpjobs"), "inprogress");
    EXPECT_EQ(Db->Scalar("select to_regclass('" + table + "') is not null"), "true");

    // The dead run's file sits in its claim. While the dead run's lock is held, as a live run
    // holds its own, its rows and its file stay as they are; a new file of the name is loaded.
    EXPECT_EQ(Claimed(), QStringList{dead + "/a.csv"});
    EXPECT_FALSE(QFile::exists(HomePath("in/a.csv")));
    holder.Exec("select pg_advisory_lock(hashtextextended(concat_ws('/', current_database(), '" + App()
                + "', (select lockvalue from " + App()
                + ".qvsessionlocks where lockname = 'secret'), 'qvimport/" + dead + "'), 0))");
    WriteFile("in/a.csv", Customers("B", 2));
    auto r = Run(Args("loada"));
    EXPECT_EQ(r.first, 0) << r.second.toStdString();
    EXPECT_EQ(Db->Scalar("select status from qvimpjobs where jobid = '" + dead + "'"), "inprogress");
    EXPECT_EQ(Db->Scalar("select to_regclass('" + table + "') is not null"), "true");
    EXPECT_EQ(Db->Rows("select custcode from customer order by custcode"), QStringList({"B1", "B2"}));
    EXPECT_EQ(Claimed(), QStringList{dead + "/a.csv"});
    holder.Exec("select pg_advisory_unlock_all()");

    // Freed, the next run of the job on the file ends the dead run's rows and table. Its workers
    // had begun to post, so its file goes into Fail/ unloaded and the run names it and the job.
    WriteFile("in/a.csv", Customers("C", 2));
    r = Run(Args("loada"));
    EXPECT_EQ(r.first, 1);
    EXPECT_TRUE(r.second.contains(HomePath("in/a.csv") + " was being posted by the run of job " + dead
                                  + ", which ended before it finished: some of its rows may be in the database, so "
                                    "it is not loaded again and is moved into " + HomePath("in/Fail/")))
        << r.second.toStdString();
    EXPECT_EQ(ReadFile("in/Fail/a.csv"), Customers("A", 4));
    EXPECT_EQ(Claimed(), QStringList());
    EXPECT_EQ(Db->Rows("select status from qvimpjobs where jobid = '" + dead + "'"),
              QStringList{"Error-the run ended before it finished"});
    EXPECT_EQ(Db->Rows("select status, remarks from qvimpdatauploadjobs where jobid = '" + dead + "'"),
              QStringList{"Failed|the run ended before it finished"});
    EXPECT_EQ(Db->Scalar("select to_regclass('" + table + "') is null"), "true");
    EXPECT_EQ(Db->Rows("select custcode from customer order by custcode"), QStringList({"B1", "B2"}));
    // The operator has decided; the new file waits for the next run.
    r = Run(Args("loada"));
    EXPECT_EQ(r.first, 0) << r.second.toStdString();
    EXPECT_EQ(Db->Rows("select status from qvimpjobs where jobid <> '" + dead + "'"), QStringList({"Success", "Success"}));
    EXPECT_EQ(Db->Rows("select custcode from customer order by custcode"), QStringList({"B1", "B2", "C1", "C2"}));
    EXPECT_EQ(Db->Scalar("select count(*) from pg_tables where tablename like 'custm%' and schemaname = current_schema()"), "0");
}

// A run killed before its workers posted anything (held at its upload row by the test's lock of
// that table) leaves its file claimed: while the run could still be alive (its lock held) it is
// left alone, then the next run marks its rows and loads the file, once.
TEST_P(JobRunner, AKilledRapidImportThatHadNotPostedHasItsFileLoadedOnceByTheNextRun)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    if (!Pg())
        GTEST_SKIP() << "the rapid import loads on PostgreSQL";
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    QDir().mkpath(HomePath("work"));
    Job("loada", ImportScript("a.csv"));
    WriteFile("in/a.csv", Customers("A", 2));
    ASSERT_EQ(Run(Args("loada")).first, 0);
    WriteFile("in/a.csv", Customers("B", 3));
    TPlainConnection holder(*Server, GetParam().Prefix, App(), QLatin1String(kAppPassword),
                            QStringLiteral("vazedida"));
    ASSERT_TRUE(holder.Ok()) << holder.Error().toStdString();
    const QString holderPid = holder.Scalar("select pg_backend_pid()");
    holder.Exec("begin");
    holder.Exec("lock table qvimpdatauploadjobs in exclusive mode");
    auto p = Start(Args("loada"), TAppTables::DefaultAdminPassword().toUtf8());
    const auto waiting = [&] {
        return Db->Rows("select count(*) from pg_stat_activity where usename = current_user and wait_event_type = "
                        "'Lock'")
                   .value(0)
                   .toInt();
    };
    ASSERT_TRUE(WaitUntil([&] { return waiting() > 0; }));
    p->kill();
    p->waitForFinished();
    ASSERT_TRUE(WaitUntil([&] {
        Db->Rows("select pg_terminate_backend(pid) from pg_stat_activity where usename = current_user and "
                 "wait_event_type = 'Lock' and pid <> " + holderPid);
        return waiting() == 0;
    }));
    holder.Exec("rollback");
    const QString dead = Db->Scalar("select jobid from qvimpjobs where status = 'inprogress'");
    ASSERT_FALSE(dead.isEmpty());
    EXPECT_EQ(Claimed(), QStringList{dead + "/a.csv"});
    EXPECT_EQ(Db->Scalar("select count(*) from qvimpdatauploadjobs where jobid = '" + dead + "'"), "0");
    // Its loaded table, which no upload row names.
    EXPECT_EQ(Db->Scalar("select count(*) from pg_tables where tablename like 'custm%' and schemaname = current_schema()"), "1");

    holder.Exec("select pg_advisory_lock(hashtextextended(concat_ws('/', current_database(), '" + App()
                + "', (select lockvalue from " + App()
                + ".qvsessionlocks where lockname = 'secret'), 'qvimport/" + dead + "'), 0))");
    auto r = Run(Args("loada"));
    EXPECT_EQ(r.first, 0) << r.second.toStdString();
    EXPECT_EQ(Claimed(), QStringList{dead + "/a.csv"});
    EXPECT_EQ(Db->Scalar("select status from qvimpjobs where jobid = '" + dead + "'"), "inprogress");
    holder.Exec("select pg_advisory_unlock_all()");

    r = Run(Args("loada"));
    EXPECT_EQ(r.first, 0) << r.second.toStdString();
    EXPECT_EQ(Db->Rows("select custcode from customer order by custcode"), QStringList({"A1", "A2", "B1", "B2", "B3"}));
    EXPECT_EQ(ReadFile("in/Success/a.csv"), Customers("B", 3));
    EXPECT_EQ(Claimed(), QStringList());
    EXPECT_EQ(Db->Rows("select status from qvimpjobs where jobid = '" + dead + "'"),
              QStringList{"Error-the run ended before it finished"});
    EXPECT_EQ(Db->Scalar("select count(*) from pg_tables where tablename like 'custm%' and schemaname = current_schema()"), "0");
    r = Run(Args("loada"));
    EXPECT_EQ(r.first, 0) << r.second.toStdString();
    EXPECT_EQ(Db->Rows("select count(*) from customer"), QStringList{"5"});
}

// A dead run's key can be read from the server's lock list by any account of the server, and
// taken once the run is gone. Held so, by a session that is not one of the application's, the
// dead run's file would stay claimed and unloaded for good while every run ended as if there
// were no work: each run names the holder instead, exit 1, and neither loads nor moves a file
// (nor a new one of the name). Once the holder lets go, the next run takes the file over.
TEST_P(JobRunner, ADeadImportsKeyHeldByAnotherAccountFailsEveryRunNamingItUntilItLetsGo)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    if (!Pg())
        GTEST_SKIP() << "the rapid import's run lock is PostgreSQL's";
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    QDir().mkpath(HomePath("work"));
    Job("loada", ImportScript("a.csv"));
    WriteFile("in/a.csv", Customers("A", 2));
    ASSERT_EQ(Run(Args("loada")).first, 0);
    TForeignRole foreign(server, GetParam().Prefix);
    ASSERT_TRUE(foreign.Session->Ok()) << foreign.Session->Error().toStdString();
    TPlainConnection& other = *foreign.Session;
    other.Exec("set application_name = 'keyholder'");
    // The run is held before it posts anything by the test's lock of its upload table.
    WriteFile("in/a.csv", Customers("B", 3));
    TPlainConnection holder(*Server, GetParam().Prefix, App(), QLatin1String(kAppPassword),
                            QStringLiteral("vazedida"));
    ASSERT_TRUE(holder.Ok()) << holder.Error().toStdString();
    const QString holderPid = holder.Scalar("select pg_backend_pid()");
    holder.Exec("begin");
    holder.Exec("lock table qvimpdatauploadjobs in exclusive mode");
    auto p = Start(Args("loada"), TAppTables::DefaultAdminPassword().toUtf8());
    const QString waitingSql = "select pid from pg_stat_activity where usename = '" + App()
                               + "' and wait_event_type = 'Lock'";
    ASSERT_TRUE(WaitUntil([&] { return !Db->Rows(waitingSql).isEmpty(); }));
    // The other account reads the run's key from the lock list, as any account can.
    const QString key = other.Scalar("select (classid::bigint << 32) | objid::bigint from pg_locks where locktype = "
                                     "'advisory' and mode = 'ShareLock' and granted and pid = "
                                     + Db->Rows(waitingSql).value(0));
    ASSERT_FALSE(key.isEmpty());
    p->kill();
    p->waitForFinished();
    ASSERT_TRUE(WaitUntil([&] {
        Db->Rows("select pg_terminate_backend(pid) from pg_stat_activity where usename = current_user and "
                 "wait_event_type = 'Lock' and pid <> " + holderPid);
        return Db->Rows(waitingSql).isEmpty();
    }));
    holder.Exec("rollback");
    const QString dead = Db->Scalar("select jobid from qvimpjobs where status = 'inprogress'");
    ASSERT_FALSE(dead.isEmpty());
    ASSERT_EQ(Claimed(), QStringList{dead + "/a.csv"});
    EXPECT_EQ(key, Db->Scalar("select hashtextextended(concat_ws('/', current_database(), current_schema(), "
                              "(select lockvalue from qvsessionlocks where lockname = 'secret'), 'qvimport/"
                              + dead + "'), 0)"));
    const QString took = other.Scalar("select pg_try_advisory_lock(" + key + ")");
    ASSERT_TRUE(took == "t" || took == "true") << took.toStdString();
    const QString refused = HomePath("in/") + "a.csv, which the run of job " + dead + " claimed into "
                            + HomePath("in/.qvp_work/") + dead
                            + "/, cannot be taken over and is not loaded: the lock of the run of job " + dead
                            + " is held by a session that is not one of this application's: the account "
                            + foreign.Name + ", application_name \"keyholder\"";
    // With no file in the folder, and with a new one there: each run fails alike and loads nothing.
    for (const bool newFile : {false, true}) {
        SCOPED_TRACE(newFile ? "a new file of the name" : "no file in the folder");
        if (newFile)
            WriteFile("in/a.csv", Customers("C", 2));
        const TRun r = Outcome(*Start(Args("loada"), TAppTables::DefaultAdminPassword().toUtf8()));
        EXPECT_EQ(r.code, 1) << r.out.toStdString();
        EXPECT_TRUE(r.err.section('\n', -1).endsWith(" - " + refused)) << r.err.toStdString();
        EXPECT_EQ(Claimed(), QStringList{dead + "/a.csv"});
        EXPECT_EQ(ReadFile("in/.qvp_work/" + dead + "/a.csv"), Customers("B", 3));
        EXPECT_EQ(ReadFile("in/a.csv"), newFile ? Customers("C", 2) : QByteArray("(missing)"));
        EXPECT_EQ(Db->Scalar("select status from qvimpjobs where jobid = '" + dead + "'"), "inprogress");
        EXPECT_EQ(Db->Rows("select custcode from customer order by custcode"), QStringList({"A1", "A2"}));
        EXPECT_EQ(Db->Scalar("select count(*) from qvimpjobs"), "2");
    }
    other.Exec("select pg_advisory_unlock(" + key + ")");
    const auto r = Run(Args("loada"));
    EXPECT_EQ(r.first, 0) << r.second.toStdString();
    EXPECT_EQ(Db->Rows("select custcode from customer order by custcode"), QStringList({"A1", "A2", "B1", "B2", "B3"}));
    EXPECT_EQ(ReadFile("in/Success/a.csv"), Customers("B", 3));
    EXPECT_EQ(Claimed(), QStringList());
    EXPECT_EQ(Db->Rows("select status from qvimpjobs where jobid = '" + dead + "'"),
              QStringList{"Error-the run ended before it finished"});
    EXPECT_EQ(ReadFile("in/a.csv"), Customers("C", 2));
}

// A run killed between making its claim folder and moving its file in leaves the folder empty and
// no job row: the next run removes it once its lock is free, and leaves a live run's alone (held
// here by the test, as a live run holds its own), and a folder not named as a run's.
TEST_P(JobRunner, AKilledImportsEmptyClaimFolderGoesWithTheNextRunButNeverALiveOnes)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    if (!Pg())
        GTEST_SKIP() << "the rapid import's run lock is PostgreSQL's";
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    QDir().mkpath(HomePath("work"));
    Job("loada", ImportScript("a.csv"));
    WriteFile("in/a.csv", Customers("A", 2));
    ASSERT_EQ(Run(Args("loada")).first, 0);
    const QString killed = "20261229000000000100020001", live = "loada_20261229000000000100020002",
                  other = "20261229T000000-host-1-0000abcd";
    for (const QString& id : {killed, live, other})
        ASSERT_TRUE(QDir().mkpath(HomePath("in/.qvp_work/" + id)));
    TPlainConnection holder(*Server, GetParam().Prefix, App(), QLatin1String(kAppPassword),
                            QStringLiteral("vazedida"));
    ASSERT_TRUE(holder.Ok()) << holder.Error().toStdString();
    holder.Exec("select pg_advisory_lock_shared(hashtextextended(concat_ws('/', current_database(), '"
                + App() + "', (select lockvalue from " + App()
                + ".qvsessionlocks where lockname = 'secret'), 'qvimport/" + live + "'), 0))");
    WriteFile("in/a.csv", Customers("B", 2));
    const auto r = Run(Args("loada"));
    EXPECT_EQ(r.first, 0) << r.second.toStdString();
    EXPECT_FALSE(QFileInfo::exists(HomePath("in/.qvp_work/" + killed)));
    EXPECT_TRUE(QFileInfo(HomePath("in/.qvp_work/" + live)).isDir());
    EXPECT_TRUE(QFileInfo(HomePath("in/.qvp_work/" + other)).isDir());
    EXPECT_EQ(Db->Rows("select custcode from customer order by custcode"), QStringList({"A1", "A2", "B1", "B2"}));
    holder.Exec("select pg_advisory_unlock_all()");
}

// A run of another program folder that is still working its file (held in its posting by the
// test's lock of the customer table) is never taken for dead: a run from this folder finds the
// file gone and leaves its claim alone, and the run ends "Success".
TEST_P(JobRunner, ALiveRunOfAnotherProgramFolderIsNeverTakenForDead)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    if (!Pg())
        GTEST_SKIP() << "the rapid import loads on PostgreSQL";
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    QDir().mkpath(HomePath("work"));
    Job("loada", ImportScript("a.csv"));
    WriteFile("in/a.csv", Customers("A", 3));
    TPlainConnection holder(*Server, GetParam().Prefix, App(), QLatin1String(kAppPassword),
                            QStringLiteral("vazedida"));
    ASSERT_TRUE(holder.Ok()) << holder.Error().toStdString();
    holder.Exec("begin");
    holder.Exec("lock table customer in exclusive mode");
    auto other = Start(Args("loada"), TAppTables::DefaultAdminPassword().toUtf8(), SecondProgramFolder());
    ASSERT_TRUE(WaitUntil([&] {
        return Db->Rows("select count(*) from pg_stat_activity where usename = current_user and wait_event_type = "
                        "'Lock'")
                   .value(0)
                   .toInt()
               > 0;
    }));
    const QStringList claimed = Claimed();
    ASSERT_EQ(claimed.size(), 1);
    for (int run = 0; run < 2; ++run) {
        auto p = Start(Args("loada"), TAppTables::DefaultAdminPassword().toUtf8());
        const TRun r = Outcome(*p);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, HomePath("in/a.csv") + " is not there (another run may have loaded and moved it)");
        EXPECT_EQ(Claimed(), claimed);
        EXPECT_EQ(Db->Rows("select status from qvimpjobs"), QStringList{"inprogress"});
    }
    holder.Exec("rollback");
    const TRun r = Outcome(*other);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(Db->Rows("select custcode from customer order by custcode"), QStringList({"A1", "A2", "A3"}));
    EXPECT_EQ(Db->Rows("select status from qvimpjobs"), QStringList{"Success"});
    EXPECT_EQ(ReadFile("in/Success/a.csv"), Customers("A", 3));
    EXPECT_EQ(Claimed(), QStringList());
}

// Runs of one queue job started together, as an overlapping cron line or two machines start them:
// however they meet, each queued mail goes out once (without the queue's lock every recipient
// got it twice with two runs, three times with three). A run that found the queue taken says so.
TEST_P(JobRunner, BulkEmailRunsStartedTogetherSendEachMailOnce)
{
    QV_REQUIRE_SMTP(sink);
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    Job("bulkemail", "run");
    Db->Exec("update qvprops set props = replace(props, '</props>', '<mail><host>" + sink.Host + "</host><port>"
             + QString::number(sink.Port) + "</port></mail></props>') where name = 'app'");
    Db->Exec("update qvusers set email = 'jobs@example.test' where username = 'admin'");
    const QRegularExpression held("^Another run( \\(it started at [-0-9: ]+\\))? is working the queue qvp_mailjobs of the "
                                  "application " + App() + ": this run of the job bulkemail leaves it to it$");
    int queued = 0;
    QStringList to;
    for (int together : {2, 3}) {
        SCOPED_TRACE(together);
        for (int i = 0; i < 30; ++i) {
            to << UniqueAddress(QStringLiteral("together%1").arg(++queued));
            Db->Exec(QStringLiteral("insert into qvp_mailjobs (mailto, subject, body, status, jobid) values ('%1', "
                                    "'Figures', 'Ready.', 0, %2)")
                         .arg(to.last())
                         .arg(queued));
        }
        for (const TRun& r : AllTogether(std::vector<QStringList>(size_t(together), Args("bulkemail")))) {
            EXPECT_EQ(r.code, 0) << r.err.toStdString();
            EXPECT_EQ(r.err, QString());
            EXPECT_TRUE(r.out.isEmpty() || held.match(r.out).hasMatch()) << r.out.toStdString();
        }
        EXPECT_EQ(Db->Rows("select distinct status from qvp_mailjobs"), QStringList{"1"});
        for (const QString& address : std::as_const(to))
            EXPECT_EQ(MailsTo(sink, address).size(), 1) << address.toStdString();
    }
}

// Runs of the script queue started together run each queued script once: 20 queued runs of a
// one-insert script leave 20 rows (without the queue's lock: 37 or 38 with two runs, 60 with three).
TEST_P(JobRunner, QueueRunsStartedTogetherRunEachQueuedScriptOnce)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    Db->Exec("create table notes (n integer)");
    Db->Exec("insert into qvscriptdef (scriptname, script, breakonerror) values ('addnote', "
             "'firesql({a}, {insert into notes (n) values (1)})', 'f')");
    const QStringList queue{"--run-job", "--queue", "--app", App(), "--user", "admin"};
    const QRegularExpression held("^Another run( \\(it started at [-0-9: ]+\\))? is working the queue qvscriptjobs of the "
                                  "application " + App() + ": this run of the job queue leaves it to it$");
    int queued = 0;
    for (int together : {2, 3}) {
        SCOPED_TRACE(together);
        for (int i = 0; i < 20; ++i)
            Db->Exec(QStringLiteral("insert into qvscriptjobs (jobid, scriptname, status) values ('Q%1', 'addnote', "
                                    "null)")
                         .arg(++queued));
        for (const TRun& r : AllTogether(std::vector<QStringList>(size_t(together), queue))) {
            EXPECT_EQ(r.code, 0) << r.err.toStdString();
            EXPECT_EQ(r.err, QString());
            EXPECT_TRUE(r.out.isEmpty() || held.match(r.out).hasMatch()) << r.out.toStdString();
        }
        EXPECT_EQ(Db->Rows("select count(*) from notes"), QStringList{QString::number(queued)});
        EXPECT_EQ(Db->Rows("select status, count(*) from qvscriptjobs group by status"),
                  QStringList{"Completed|" + QString::number(queued)});
    }
}

// The key of the queue's lock as the application's own account computes it, with the
// application's secret.
QString QueueKey(TPlainConnection& app, bool pg, const QString& queue)
{
    const QString secret = app.Scalar("select lockvalue from qvsessionlocks where lockname = 'secret'");
    EXPECT_EQ(secret.size(), 32);
    return app.Scalar(pg ? "select hashtextextended(concat_ws('/', current_database(), current_schema(), '" + secret
                               + "', 'queue/" + queue + "'), 0)"
                         : "select concat('qvp.', md5(concat_ws('/', database(), '" + secret + "', 'queue/" + queue
                               + "')))");
}

// The key holds the application's secret, which an account without a grant can neither read nor
// compute. The previous build's key (from the names alone) is taken too while runners of that
// build may run beside this one, so an account of the server that holds it fails the run, named
// as the server shows it, as does a holder of this build's key that is not one of the
// application's sessions (here the server's administrator, who can read every table); a run of
// the application is named with its start.
TEST_P(JobRunner, AQueueLockHeldByAnotherAccountFailsTheRunAndARunOfTheApplicationIsNamedWithItsStart)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    const QString dbName = Pg() ? QStringLiteral("vazedida") : App();
    const QString schema = Pg() ? Db->Scalar("select current_schema()") : QString();
    Db->Exec("create table notes (n integer)");
    Db->Exec("insert into qvscriptdef (scriptname, script, breakonerror) values ('addnote', "
             "'firesql({a}, {insert into notes (n) values (1)})', 'f'), ('slow', 'firesql({a}, {"
             + QString(Pg() ? "select pg_sleep(8)" : "select sleep(8)") + "})', 'f')");
    const QStringList queue{"--run-job", "--queue", "--app", App(), "--user", "admin"};
    int queued = 0;
    const auto enqueue = [&](const char* script) {
        Db->Exec(QStringLiteral("insert into qvscriptjobs (jobid, scriptname, status) values ('Q%1', '%2', null)")
                     .arg(++queued)
                     .arg(QLatin1String(script)));
    };
    // An account of the server with no grant on the application holds the key of the previous
    // build, and cannot read the secret.
    const QString foreign = UniqueTestName("qvforeign");
    TPlainConnection admin(server, GetParam().Prefix, Pg() ? dbName : QString());
    if (Pg())
        admin.Exec("create role " + foreign + " login password 'Foreign_pw9'");
    else
        admin.Exec("create user '" + foreign + "'@'%' identified by 'Foreign_pw9'");
    struct TDropForeign {
        TPlainConnection& Admin;
        QString Name;
        bool Pg;
        ~TDropForeign() { Admin.TryExec(Pg ? "drop role if exists " + Name : "drop user if exists '" + Name + "'@'%'"); }
    } dropForeign{admin, foreign, Pg()};
    enqueue("addnote");
    ASSERT_EQ(Run(queue).first, 0);
    {
        TPlainConnection other(server, GetParam().Prefix, foreign, "Foreign_pw9", Pg() ? dbName : QString());
        ASSERT_TRUE(other.Ok()) << other.Error().toStdString();
        const QString earlierKey = Pg() ? "hashtextextended('" + dbName + "/" + schema + "/queue/qvscriptjobs', 0)"
                                        : "concat('qvp.', md5('" + dbName + "/queue/qvscriptjobs'))";
        const QString old = other.Scalar(Pg() ? "select pg_try_advisory_lock(" + earlierKey + ")"
                                              : "select get_lock(" + earlierKey + ", 0)");
        EXPECT_TRUE(old == "1" || old == "true") << old.toStdString();
        const QString table = Pg() ? schema + ".qvsessionlocks" : dbName + ".qvsessionlocks";
        EXPECT_THROW(other.Scalar("select lockvalue from " + table), std::runtime_error);
        enqueue("addnote");
        auto r = Run(queue);
        EXPECT_EQ(r.first, 1);
        const QString refused =
            Pg() ? "The job queue cannot run: the lock of the queue qvscriptjobs is held by a session that is not one "
                   "of this application's: the account "
                       + foreign + ", application_name \""
                       + other.Scalar("select current_setting('application_name')") + "\""
                 : "The job queue cannot run: the lock of the queue qvscriptjobs is held by the connection "
                       + other.Scalar("select connection_id()")
                       + ", which this application's account does not see in its process list: it is not one of "
                         "this application's sessions";
        EXPECT_EQ(r.second.section('\n', -1), refused) << r.second.toStdString();
        EXPECT_EQ(Db->Rows("select count(*) from notes"), QStringList{"1"});
        other.Exec(Pg() ? "select pg_advisory_unlock(" + earlierKey + ")" : "select release_lock(" + earlierKey + ")");
        r = Run(queue);
        EXPECT_EQ(r.first, 0) << r.second.toStdString();
        EXPECT_EQ(r.second, QString());
        EXPECT_EQ(Db->Rows("select count(*) from notes"), QStringList{"2"});
    }
    // The administrator, who may read the secret, holds the lock.
    const QString key = QueueKey(*Db, Pg(), "qvscriptjobs");
    const QString took = admin.Scalar(Pg() ? "select pg_try_advisory_lock(" + key + ")"
                                           : "select get_lock('" + key + "', 0)");
    ASSERT_TRUE(took == "1" || took == "true") << took.toStdString();
    enqueue("addnote");
    auto r = Run(queue);
    EXPECT_EQ(r.first, 1);
    const QString refused =
        Pg() ? "The job queue cannot run: the lock of the queue qvscriptjobs is held by a session that is not one of "
               "this application's: the account "
                   + admin.Scalar("select current_user") + ", application_name \""
                   + admin.Scalar("select current_setting('application_name')") + "\""
             : "The job queue cannot run: the lock of the queue qvscriptjobs is held by the connection "
                   + admin.Scalar("select connection_id()")
                   + ", which this application's account does not see in its process list: it is not one of this "
                     "application's sessions";
    EXPECT_EQ(r.second.section('\n', -1), refused) << r.second.toStdString();
    EXPECT_EQ(Db->Rows("select count(*) from notes"), QStringList{"2"});
    admin.Exec(Pg() ? "select pg_advisory_unlock(" + key + ")" : "select release_lock('" + key + "')");
    ASSERT_EQ(Run(queue).first, 0);
    EXPECT_EQ(Db->Rows("select count(*) from notes"), QStringList{"3"});
    // A run of the application holds it: the run turned away names when it started.
    enqueue("slow");
    auto slow = Start(queue, TAppTables::DefaultAdminPassword().toUtf8());
    ASSERT_TRUE(WaitUntil([&] {
        // The run's own sessions only: other tests' sessions on the server sleep as well.
        return admin.Scalar(Pg() ? "select count(*) from pg_stat_activity where query like 'select pg_sleep(8)%' and "
                                   "usename = '" + App() + "'"
                                 : "select count(*) from information_schema.processlist where info like "
                                   "'select sleep(8)%' and user = '" + App() + "'")
               == "1";
    }));
    const QString started =
        Pg() ? admin.Scalar("select to_char(backend_start, 'YYYY-MM-DD HH24:MI:SS') from pg_stat_activity where query "
                            "like 'select pg_sleep(8)%' and usename = '" + App() + "'")
             : Db->Scalar("select takenat from qvsessionlocks where lockname = '" + key + "'");
    const TRun turned = Outcome(*Start(queue, TAppTables::DefaultAdminPassword().toUtf8()));
    EXPECT_EQ(turned.code, 0) << turned.err.toStdString();
    EXPECT_EQ(turned.out, "Another run (it started at " + started
                              + ") is working the queue qvscriptjobs of the application " + App()
                              + ": this run of the job queue leaves it to it");
    EXPECT_EQ(Outcome(*slow).code, 0);
}

// The application's lock table is made by its first lock, also for an application of an earlier
// build that lacks it. Its creation takes no lock that another account could take first: here
// one holds the key an earlier build took for it, made from the names alone, and the run still
// makes the table and works its queue within the reply bound.
TEST_P(JobRunner, TheLockTableIsMadeWhileAnotherAccountHoldsTheKeyOfItsNames)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    if (!Pg())
        GTEST_SKIP() << "MariaDB makes the table with \"if not exists\", which takes no lock of a name";
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    const QString schema = Db->Scalar("select current_schema()");
    Db->Exec("drop table if exists qvsessionlocks");
    Db->Exec("create table notes (n integer)");
    Db->Exec("insert into qvscriptdef (scriptname, script, breakonerror) values ('addnote', "
             "'firesql({a}, {insert into notes (n) values (1)})', 'f')");
    Db->Exec("insert into qvscriptjobs (jobid, scriptname, status) values ('Q1', 'addnote', null)");
    TForeignRole foreign(server, GetParam().Prefix);
    ASSERT_TRUE(foreign.Session->Ok()) << foreign.Session->Error().toStdString();
    foreign.Session->Exec("select pg_advisory_lock(hashtextextended(concat_ws('/', 'vazedida', '" + schema
                          + "', 'qvsessionlocks'), 0))");
    // Well below the factory bound: a run that waited on the key would fail at it.
    SetInstallSetting("DbReplyTimeoutSeconds", QStringLiteral("20"));
    const auto r = Run({"--run-job", "--queue", "--app", App(), "--user", "admin"});
    EXPECT_EQ(r.first, 0) << r.second.toStdString();
    EXPECT_EQ(Db->Rows("select count(*) from notes"), QStringList{"1"});
    EXPECT_EQ(Db->Scalar("select length(lockvalue) from qvsessionlocks where lockname = 'secret'"), "32");
    // Still the application's own: no grant to public.
    EXPECT_EQ(Db->Scalar("select count(*) from pg_class c join pg_namespace n on n.oid = c.relnamespace, "
                         "aclexplode(coalesce(c.relacl, acldefault('r', c.relowner))) a where c.relname = "
                         "'qvsessionlocks' and n.nspname = '" + schema + "' and a.grantee = 0"),
              "0");
    EXPECT_THROW(foreign.Session->Scalar("select lockvalue from " + schema + ".qvsessionlocks"), std::runtime_error);
    SetInstallSetting("DbReplyTimeoutSeconds", QStringLiteral("600"));
}

// Runs that each take the application's first lock at once all make its lock table: one makes
// it, the others find it made, and every run works. On PostgreSQL the test holds a creation of
// the table of its own open, so that every run's creation is surely under way beside another
// when it ends; on MariaDB they are only started together.
TEST_P(JobRunner, RunsTakingTheFirstLockTogetherAllRunAndTheLockTableIsMadeOnce)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    Db->Exec("create table notes (n integer)");
    Db->Exec("insert into qvscriptdef (scriptname, script, breakonerror) values ('addnote', "
             "'firesql({a}, {insert into notes (n) values (1)})', 'f')");
    const QStringList queue{"--run-job", "--queue", "--app", App(), "--user", "admin"};
    const QString tables = Pg() ? "select count(*) from pg_class c join pg_namespace n on n.oid = c.relnamespace "
                                  "where c.relname = 'qvsessionlocks' and n.nspname = current_schema()"
                                : "select count(*) from information_schema.tables where table_schema = database() "
                                  "and table_name = 'qvsessionlocks'";
    constexpr int kRuns = 4;
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        Db->Exec("drop table if exists qvsessionlocks");
        Db->Exec(QStringLiteral("insert into qvscriptjobs (jobid, scriptname, status) values ('R%1', 'addnote', "
                                "null)")
                     .arg(round));
        std::vector<std::unique_ptr<QProcess>> runs;
        // A session of its own: one inside a transaction sees the server's activity as it was
        // when the transaction began.
        std::optional<TPlainConnection> creator;
        if (Pg()) {
            creator.emplace(server, GetParam().Prefix, App(), QLatin1String(kAppPassword), QStringLiteral("vazedida"));
            ASSERT_TRUE(creator->Ok()) << creator->Error().toStdString();
            creator->Exec("begin");
            creator->Exec("create table qvsessionlocks (lockname varchar(64) not null primary key, lockvalue "
                          "varchar(64), takenat varchar(30))");
        }
        for (int i = 0; i < kRuns; ++i)
            runs.push_back(Start(queue, TAppTables::DefaultAdminPassword().toUtf8()));
        if (Pg()) {
            // Every run's creation waits on the test's; once it is undone, one of them makes the
            // table while the others wait on that one.
            const bool waiting = WaitUntil([&] {
                return Db->Scalar("select count(*) from pg_stat_activity where usename = current_user and "
                                  "wait_event_type = 'Lock'")
                           .toInt()
                       == kRuns;
            });
            creator->Exec("rollback");
            ASSERT_TRUE(waiting);
        }
        for (auto& p : runs) {
            const TRun r = Outcome(*p);
            EXPECT_EQ(r.code, 0) << r.err.toStdString();
        }
        EXPECT_EQ(Db->Scalar(tables), "1");
        EXPECT_EQ(Db->Rows("select count(*) from qvsessionlocks where lockname = 'secret'"), QStringList{"1"});
        EXPECT_EQ(Db->Rows("select count(*) from notes"), QStringList{QString::number(round)});
        EXPECT_EQ(Db->Scalar("select count(*) from qvscriptjobs where status is null"), "0");
    }
}

// A reply bound the program cannot take stops a job run before it connects, naming the setting,
// as a wrong settle time does: taken as the factory bound, the operator's value would go unheeded.
// The queue's rows stay as they were.
TEST_P(JobRunner, AReplyBoundThatIsNotAWholeNumberOfSecondsStopsTheRunBeforeItConnects)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    Db->Exec("insert into qvscriptdef (scriptname, script, breakonerror) values ('noop', 'firesql({a}, {select 1})', "
             "'f')");
    Db->Exec("insert into qvscriptjobs (jobid, scriptname, status) values ('Q1', 'noop', null)");
    const QStringList queue{"--run-job", "--queue", "--app", App(), "--user", "admin"};
    for (const char* bad : {"abc", "0", "-3", "2.5", "30s", ""}) {
        SCOPED_TRACE(bad);
        SetInstallSetting("DbReplyTimeoutSeconds", QLatin1String(bad));
        const auto r = Run(queue);
        EXPECT_EQ(r.first, 1);
        EXPECT_TRUE(r.second.section('\n', -1).contains("The setting DbReplyTimeoutSeconds of " + HomePath("qvinstall.ini")
                                                         + " [install] is not a whole number of seconds above 0: \""
                                                         + QLatin1String(bad) + "\""))
            << r.second.toStdString();
        EXPECT_EQ(Db->Scalar("select count(*) from qvscriptjobs where status is null"), "1");
    }
    SetInstallSetting("DbReplyTimeoutSeconds", QStringLiteral("30"));
    const auto r = Run(queue);
    EXPECT_EQ(r.first, 0) << r.second.toStdString();
    EXPECT_EQ(Db->Scalar("select count(*) from qvscriptjobs where status is null"), "0");
}

// A password file that holds the password as typed, not in the program's stored form, is named
// as such, and nothing of what it holds reaches the run's output or its log.
TEST_P(JobRunner, APasswordFileNotInTheStoredFormIsNamedWithoutItsContent)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    QStringList files;
    for (const QString& name : QDir(Home()).entryList({"*.pwd"}, QDir::Files))
        files << name;
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files)
        WriteFile(name, kAppPassword);
    const auto r = Run({"--run-job", "--queue", "--app", App(), "--user", "admin"});
    EXPECT_EQ(r.first, 1);
    EXPECT_TRUE(r.second.contains("is not in the form the program stores passwords in, so its password cannot be "
                                  "read; write it anew with the program"))
        << r.second.toStdString();
    EXPECT_TRUE(r.second.contains(HomePath(files[0])) || (files.size() > 1 && r.second.contains(HomePath(files[1]))))
        << r.second.toStdString();
    EXPECT_FALSE(r.second.contains(QString::fromLatin1(kAppPassword).left(4))) << r.second.toStdString();
    EXPECT_FALSE(ReadFile("Errorslog/qvpjoberrorlog.txt").contains(QByteArray(kAppPassword).left(4)));
}

// Sends a signal to a process and, when the guard ends, always lets it go on.
struct TStopped {
    pid_t Pid = 0;
    explicit TStopped(pid_t pid) : Pid(pid)
    {
        if (Pid > 0)
            ::kill(Pid, SIGSTOP);
    }
    ~TStopped() { Go(); }
    void Go()
    {
        if (Pid > 0)
            ::kill(Pid, SIGCONT);
        Pid = 0;
    }
};

// A database server that stops answering (its process stopped while the run's statement waits
// for it) ends the run within the reply bound (set to 4 seconds here), as a lost connection:
// keepalives alone would not, since the server machine's kernel still answers them. On PostgreSQL
// only the run's own backend is stopped, and it keeps the queue's lock until it runs again: a
// later run says so and fails. On MariaDB the whole server is stopped; once it runs again, the
// run's statement is still working on it, and a later run says so too.
TEST_P(JobRunner, ADatabaseThatStopsAnsweringEndsTheRunWithinItsBound)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    constexpr int kBound = 4;
    SetInstallSetting("DbReplyTimeoutSeconds", QString::number(kBound));
    Db->Exec("create table notes (n integer)");
    Db->Exec("insert into notes (n) values (1)");
    Db->Exec("insert into qvscriptdef (scriptname, script, breakonerror) values ('change', 'firesql({a}, {update notes "
             "set n = 2})', 'f'), ('addnote', 'firesql({a}, {insert into notes (n) values (1)})', 'f')");
    Db->Exec("insert into qvscriptjobs (jobid, scriptname, status) values ('Q1', 'change', null), ('Q2', 'addnote', "
             "null)");
    const QStringList queue{"--run-job", "--queue", "--app", App(), "--user", "admin"};
    // The run's update waits for the row this test holds, so that it is inside a statement when
    // its server stops.
    TPlainConnection admin(server, GetParam().Prefix, Pg() ? QStringLiteral("vazedida") : QString());
    TPlainConnection holder(server, GetParam().Prefix, App(), QLatin1String(kAppPassword),
                            Pg() ? QStringLiteral("vazedida") : App());
    holder.Exec(Pg() ? "begin" : "start transaction");
    holder.Exec("update notes set n = 3");
    auto run = Start(queue, TAppTables::DefaultAdminPassword().toUtf8());
    QString session;
    ASSERT_TRUE(WaitUntil([&] {
        session = admin.Scalar(Pg() ? "select coalesce(max(pid), 0) from pg_stat_activity where application_name = "
                                      "'qvpmanager' and query like 'update notes%' and wait_event_type = 'Lock' "
                                      "and usename = '" + App() + "'"
                                    : "select coalesce(max(id), 0) from information_schema.processlist where info "
                                      "like 'update notes%' and user = '" + App() + "'");
        return session != "0";
    }));
    pid_t pid = 0;
    if (Pg()) {
        pid = pid_t(session.toLongLong());
    } else {
        QFile file(admin.Scalar("select @@pid_file"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        pid = pid_t(file.readAll().trimmed().toLongLong());
    }
    ASSERT_GT(pid, 0);
    // A later run comes when the statement has waited longer than the bound.
    const auto waitedPastTheBound = [&] {
        return WaitUntil([&] {
            return admin.Scalar(Pg() ? "select count(*) from pg_stat_activity where pid = " + session
                                           + " and clock_timestamp() - query_start > interval '"
                                           + QString::number(kBound + 1) + " seconds'"
                                     : "select count(*) from information_schema.processlist where id = " + session
                                           + " and time > " + QString::number(kBound + 1))
                   == "1";
        });
    };
    QElapsedTimer stalled;
    {
        TStopped stopped(pid);
        stalled.start();
        // (MariaDB's whole server is stopped: this test's own row lock goes once it runs again.)
        if (Pg())
            holder.Exec("rollback");
        const TRun r = Outcome(*run);
        const qint64 waited = stalled.elapsed();
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err.section('\n', -1), "The job queue failed: the connection to the database was lost while this "
                                           "run held the lock of the queue qvscriptjobs: the run ends, and the rows "
                                           "it had not begun wait for the next run")
            << r.err.toStdString();
        // It waited for the bound, and not much longer.
        EXPECT_GE(waited, (kBound - 1) * 1000);
        EXPECT_LT(waited, (kBound + 30) * 1000);
        if (Pg()) {
            // The stopped backend keeps the lock: a later run names it and fails.
            ASSERT_TRUE(waitedPastTheBound());
            const TRun later = Outcome(*Start(queue, TAppTables::DefaultAdminPassword().toUtf8()));
            EXPECT_EQ(later.code, 1) << later.out.toStdString();
            static const QRegularExpression says(
                "^The job queue cannot run: the run holding the lock of the queue qvscriptjobs \\(it started at "
                "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\) has had no answer from the database server to its "
                "statement for \\d+ seconds, longer than the bound of 4 seconds \\(DbReplyTimeoutSeconds of "
                "qvinstall.ini\\): its server process may be stopped, and the lock stays until that session ends$");
            EXPECT_TRUE(says.match(later.err.section('\n', -1)).hasMatch()) << later.err.toStdString();
        }
    }
    if (!Pg()) {
        // The server runs again, and the run's statement still waits there for the row.
        ASSERT_TRUE(waitedPastTheBound()) << admin.Rows("select id, user, command, time, state, info from information_schema.processlist").join("\n").toStdString();
        const TRun later = Outcome(*Start(queue, TAppTables::DefaultAdminPassword().toUtf8()));
        EXPECT_EQ(later.code, 1) << later.out.toStdString();
        EXPECT_TRUE(later.err.section('\n', -1).startsWith(
            "The job queue cannot run: the run holding the lock of the queue qvscriptjobs (it started at "))
            << later.err.toStdString();
        holder.Exec("rollback");
    }
    // Once the stopped session has ended, the lock is free again.
    ASSERT_TRUE(WaitUntil([&] {
        return admin.Scalar(Pg() ? "select count(*) from pg_stat_activity where pid = " + session
                                 : "select count(*) from information_schema.processlist where id = " + session)
               == "0";
    }));
    const TRun next = Outcome(*Start(queue, TAppTables::DefaultAdminPassword().toUtf8()));
    EXPECT_FALSE(next.err.contains("cannot run")) << next.err.toStdString();
    EXPECT_FALSE(next.out.contains("Another run")) << next.out.toStdString();
    EXPECT_EQ(Db->Rows("select status from qvscriptjobs where jobid = 'Q2'"), QStringList{"Completed"});
}

// A run that holds its queue's lock and loses its connection ends there: the server freed the
// lock with the session, and a session made again would work the queue beside the next run.
// The queued script ends its own session; the rows after it wait, and the next run works them
// and marks the row the lost run left in progress, naming it.
TEST_P(JobRunner, ALostConnectionEndsTheQueueRunThatHeldTheLock)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    Db->Exec("create table notes (n integer)");
    Db->Exec(QString("insert into qvscriptdef (scriptname, script, breakonerror) values ('cut', 'firesql({a}, {")
             + (Pg() ? "select pg_terminate_backend(pg_backend_pid())" : "kill connection_id()")
             + "})', 'f'), ('addnote', 'firesql({a}, {insert into notes (n) values (1)})', 'f')");
    Db->Exec("insert into qvscriptjobs (jobid, scriptname, status) values ('Q1', 'cut', null), ('Q2', 'addnote', null), "
             "('Q3', 'addnote', null)");
    const QStringList queue{"--run-job", "--queue", "--app", App(), "--user", "admin"};
    auto r = Run(queue);
    EXPECT_EQ(r.first, 1);
    // (The last line: Qt's MariaDB driver writes a warning of its own about the lost statement.)
    EXPECT_EQ(r.second.section('\n', -1), "The job queue failed: the connection to the database was lost while this "
                                          "run held the lock of the queue qvscriptjobs: the run ends, and the rows it "
                                          "had not begun wait for the next run");
    EXPECT_EQ(Db->Rows("select count(*) from notes"), QStringList{"0"});
    EXPECT_EQ(Db->Rows("select jobid, status from qvscriptjobs order by jobid"),
              QStringList({"Q1|inprogress", "Q2|NULL", "Q3|NULL"}));
    r = Run(queue);
    EXPECT_EQ(r.first, 1);
    EXPECT_EQ(r.second, "The job queue failed: 1 of 3 queued runs failed: Q1: the run ended before it finished");
    EXPECT_EQ(Db->Rows("select jobid, status from qvscriptjobs order by jobid"),
              QStringList({"Q1|Error: the run ended before it finished", "Q2|Completed", "Q3|Completed"}));
    EXPECT_EQ(Db->Rows("select count(*) from notes"), QStringList{"2"});
    EXPECT_EQ(Db->Rows("select count(*) from qvscriptjobs where endtime is null"), QStringList{"0"});
    // Told once: the next run has nothing to mark.
    r = Run(queue);
    EXPECT_EQ(r.first, 0) << r.second.toStdString();
}

// A queue run killed in the middle of a row (here: its script waits on a lock the test holds)
// leaves the row in progress; the next run, holding the queue's lock, knows no live run owns it:
// it marks the row failed with its end time and names it, beside the rows it ran itself. A
// queued run of a script qvscriptdef does not hold fails, naming the script.
TEST_P(JobRunner, TheNextQueueRunMarksTheRowOfAKilledRunAndFailsAMissingScript)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    Db->Exec("create table notes (n integer)");
    const QString take = Pg() ? "select pg_advisory_lock(4242)" : "select get_lock('qvtest.block', 120)";
    Db->Exec("insert into qvscriptdef (scriptname, script, breakonerror) values ('waits', 'firesql({a}, {"
             + QString(take).replace("'", "''") + "})', 'f'), ('addnote', 'firesql({a}, {insert into notes (n) values (1)})', 'f')");
    Db->Exec("insert into qvscriptjobs (jobid, scriptname, status) values ('Q1', 'waits', null)");
    TPlainConnection holder(*Server, GetParam().Prefix, App(), QLatin1String(kAppPassword),
                            Pg() ? QStringLiteral("vazedida") : App());
    ASSERT_TRUE(holder.Ok()) << holder.Error().toStdString();
    holder.Exec(take);
    const QStringList queue{"--run-job", "--queue", "--app", App(), "--user", "admin"};
    auto p = Start(queue, TAppTables::DefaultAdminPassword().toUtf8());
    const auto waiting = [&] {
        return Db->Scalar(Pg() ? "select count(*) from pg_stat_activity where wait_event_type = 'Lock' and "
                                 "query like '%pg_advisory_lock(4242)%' and usename = current_user"
                               : "select count(*) from information_schema.processlist where state = 'User lock' and "
                                 "user = '" + App() + "'")
                   .toInt()
               > 0;
    };
    ASSERT_TRUE(WaitUntil([&] { return waiting(); }));
    EXPECT_EQ(Db->Rows("select status from qvscriptjobs where jobid = 'Q1'"), QStringList{"inprogress"});
    p->kill();
    p->waitForFinished();
    // Freed, the dead run's statement ends, and its session with it (its client is gone).
    holder.Exec(Pg() ? "select pg_advisory_unlock(4242)" : "select release_lock('qvtest.block')");
    Db->Exec("insert into qvscriptjobs (jobid, scriptname, status) values ('Q2', 'addnote', null), ('Q3', 'nosuch', "
             "null), ('Q4', 'addnote', '')");
    const QString held = "Another run is working the queue qvscriptjobs of the application " + App()
                         + ": this run of the job queue leaves it to it";
    TRun r;
    ASSERT_TRUE(WaitUntil([&] {
        auto next = Start(queue, TAppTables::DefaultAdminPassword().toUtf8());
        r = Outcome(*next);
        return r.out != held;
    }));
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "The job queue failed: 2 of 4 queued runs failed: Q1: the run ended before it finished");
    EXPECT_EQ(Db->Rows("select jobid, status from qvscriptjobs order by jobid"),
              QStringList({"Q1|Error: the run ended before it finished", "Q2|Completed",
                           "Q3|Error: there is no script nosuch in qvscriptdef", "Q4|Completed"}));
    EXPECT_EQ(Db->Rows("select count(*) from qvscriptjobs where endtime is null"), QStringList{"0"});
    EXPECT_EQ(Db->Rows("select count(*) from notes"), QStringList{"2"});
    // Alone, the missing script is the line's reason, named with its row.
    Db->Exec("insert into qvscriptjobs (jobid, scriptname, status) values ('Q5', 'nosuch', null)");
    const auto again = Run(queue);
    EXPECT_EQ(again.first, 1);
    EXPECT_EQ(again.second, "The job queue failed: 1 of 1 queued runs failed: Q5: there is no script nosuch in "
                            "qvscriptdef");
}


// A statement the server refuses at a place in it, in a job and in a queued script, run under
// the C locale, a German and a French one: libpq echoes the statement's line after its own word
// ("LINE 1: ", "ZEILE 1: ", "LIGNE 1 : ") and marks the place under it. The runner's line and the
// queue row say the server's reason without that echo, the same in every language.
TEST_P(JobRunner, ARefusedStatementIsToldWithoutItsEchoInEveryLanguage)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    Db->Exec("create table notes (n integer)");
    const QString refused = "select nosuchcolumn from notes";
    Job("refuses", "breakonerror := {t}\nfiresql({a}, {" + refused + "})");
    Db->Exec("insert into qvscriptdef (scriptname, script, breakonerror) values ('refuses', 'firesql({a}, {"
             + refused + "})', 't')");
    const QStringList queue{"--run-job", "--queue", "--app", App(), "--user", "admin"};
    QStringList first;
    for (const char* locale : {"C.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"}) {
        SCOPED_TRACE(locale);
        RunLocale = QLatin1String(locale);
        const auto job = Run(Args("refuses"));
        EXPECT_EQ(job.first, 1) << job.second.toStdString();
        Db->Exec("delete from qvscriptjobs");
        Db->Exec("insert into qvscriptjobs (jobid, scriptname, status) values ('Q1', 'refuses', null)");
        const auto run = Run(queue);
        EXPECT_EQ(run.first, 1) << run.second.toStdString();
        const QStringList seen{job.second, run.second, Db->Rows("select status from qvscriptjobs").join(u'|')};
        for (const QString& text : seen) {
            EXPECT_TRUE(text.contains("nosuchcolumn")) << text.toStdString();
            EXPECT_FALSE(text.contains(refused) || text.contains(u'^')) << text.toStdString();
        }
        if (first.isEmpty())
            first = seen;
        else
            EXPECT_EQ(seen, first);
    }
}

// A rapid import whose sessions the server ends while its workers post (held by the test's lock of
// the customer table). The run's process is stopped meanwhile, so a later run meets it while it
// lives: with its own session ended, its workers still hold its lock, and a later run (of another
// program folder) leaves its claim alone. With every session of it ended the run is gone as far
// as the server knows, and a later run takes it over. Either way the run, going on, writes
// nothing more: it posts no row, moves no file and writes no status over the marks, and exits 1
// saying it lost its lock; the file and rows it left are dealt with by the dead-run rule.
TEST_P(JobRunner, ARapidImportThatLostItsSessionWritesNothingMoreAndIsNeverTakenForDeadWhileItLives)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    if (!Pg())
        GTEST_SKIP() << "the rapid import loads on PostgreSQL";
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    QDir().mkpath(HomePath("work"));
    Job("loada", ImportScript("a.csv"));
    TPlainConnection holder(*Server, GetParam().Prefix, App(), QLatin1String(kAppPassword),
                            QStringLiteral("vazedida"));
    ASSERT_TRUE(holder.Ok()) << holder.Error().toStdString();
    const QString ours = Db->Scalar("select pg_backend_pid()") + ", " + holder.Scalar("select pg_backend_pid()");
    const QString others = "select count(*) from pg_stat_activity where usename = current_user and pid not in ("
                           + ours + ")";
    const auto scalar = [this](const QString& sql) -> QString {
        try {
            return Db->Scalar(sql);
        } catch (const std::exception&) {
            return QString();
        }
    };
    const QString second = SecondProgramFolder();
    struct TCase {
        const char* name;
        bool everySession; // the workers' sessions are ended too
    };
    for (const TCase& c : {TCase{"its own session ended", false}, TCase{"every session ended", true}}) {
        SCOPED_TRACE(c.name);
        Db->Exec("delete from qvimpjobs where status <> 'inprogress'");
        WriteFile("in/a.csv", Customers("A", 4));
        holder.Exec("begin");
        holder.Exec("lock table customer in exclusive mode");
        auto p = Start(Args("loada"), TAppTables::DefaultAdminPassword().toUtf8());
        ASSERT_TRUE(WaitUntil([&] {
            return scalar("select count(*) from pg_stat_activity where usename = current_user and wait_event_type = "
                          "'Lock'")
                       .toInt()
                   > 0;
        }));
        const QString run = Db->Scalar("select jobid from qvimpjobs where status = 'inprogress'");
        const QString table = Db->Scalar("select temptablename from qvimpdatauploadjobs where jobid = '" + run + "'");
        ASSERT_FALSE(table.isEmpty());
        const QStringList claimed = Claimed();
        ASSERT_EQ(claimed, QStringList{run + "/a.csv"});
        // The job's own session is the first the run opened.
        const QString job = Db->Scalar("select pid from pg_stat_activity where usename = current_user and pid not in ("
                                       + ours + ") order by backend_start limit 1");
        ASSERT_FALSE(job.isEmpty());
        TStopped stopped(pid_t(p->processId()));
        const QString ended = c.everySession ? "select pid from pg_stat_activity where usename = current_user and pid "
                                               "not in (" + ours + ")"
                                             : job;
        ASSERT_TRUE(WaitUntil([&] {
            Db->Rows("select pg_terminate_backend(pid) from pg_stat_activity where pid in (" + ended + ")");
            return scalar(others + " and pid in (" + (c.everySession ? ended : job) + ")") == "0";
        }));
        const TRun later = Outcome(*Start(Args("loada"), TAppTables::DefaultAdminPassword().toUtf8(), second));
        if (!c.everySession) {
            // Its workers live: the run is left alone.
            EXPECT_EQ(later.code, 0) << later.err.toStdString();
            EXPECT_EQ(later.out, HomePath("in/a.csv") + " is not there (another run may have loaded and moved it)");
            EXPECT_EQ(Claimed(), claimed);
            EXPECT_EQ(Db->Rows("select status from qvimpjobs where jobid = '" + run + "'"), QStringList{"inprogress"});
            EXPECT_EQ(Db->Scalar("select to_regclass('" + table + "') is not null"), "true");
        } else {
            // Nothing of it lives: it is taken over as a dead run.
            EXPECT_EQ(later.code, 1);
            EXPECT_TRUE(later.err.contains(" was being posted by the run of job " + run)) << later.err.toStdString();
            EXPECT_EQ(ReadFile("in/Fail/a.csv"), Customers("A", 4));
        }
        stopped.Go();
        const TRun r = Outcome(*p);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.contains("The run of job " + run + " lost its lock (")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("): it writes nothing more, and leaves " + HomePath("in/a.csv") + " claimed in "
                                   + HomePath("in/.qvp_work/" + run + "/")
                                   + " and its rows as they are, for the next run of the job on the file: its "
                                     "workers had begun posting, so some of its rows may be in the database, and "
                                     "that run moves it into " + HomePath("in/Fail/") + " without loading it again"))
            << r.err.toStdString();
        holder.Exec("rollback");
        ASSERT_TRUE(WaitUntil([&] { return scalar(others) == "0"; }));
        // Nothing of the run is posted, and its file went nowhere of its own doing.
        EXPECT_EQ(Db->Scalar("select count(*) from customer"), "0");
        EXPECT_FALSE(QFile::exists(HomePath("in/Success/a.csv")));
        if (!c.everySession) {
            EXPECT_EQ(Claimed(), claimed);
            EXPECT_EQ(Db->Rows("select status from qvimpjobs where jobid = '" + run + "'"), QStringList{"inprogress"});
            // Gone now, it is taken over by the next run.
            const TRun next = Outcome(*Start(Args("loada"), TAppTables::DefaultAdminPassword().toUtf8()));
            EXPECT_EQ(next.code, 1);
            EXPECT_TRUE(next.err.contains(HomePath("in/a.csv") + " was being posted by the run of job " + run
                                          + ", which ended before it finished"))
                << next.err.toStdString();
            EXPECT_EQ(ReadFile("in/Fail/a.csv"), Customers("A", 4));
        }
        EXPECT_EQ(Claimed(), QStringList());
        EXPECT_EQ(Db->Rows("select status from qvimpjobs where jobid = '" + run + "'"),
                  QStringList{"Error-the run ended before it finished"});
        EXPECT_EQ(Db->Scalar("select to_regclass('" + table + "') is null"), "true");
        QFile::remove(HomePath("in/Fail/a.csv"));
    }
}

// A role's idle limits shorter than the import's session waits while its workers post (held by
// the test's lock of the customer table) end no session of the run: it posts to its end, once.
TEST_P(JobRunner, ARapidImportUnderARolesIdleLimitPostsToItsEnd)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    if (!Pg())
        GTEST_SKIP() << "the rapid import loads on PostgreSQL";
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    QDir().mkpath(HomePath("work"));
    WriteFile("in/a.csv", Customers("A", 4));
    Job("loada", ImportScript("a.csv"));
    TPlainConnection holder(*Server, GetParam().Prefix, App(), QLatin1String(kAppPassword),
                            QStringLiteral("vazedida"));
    ASSERT_TRUE(holder.Ok()) << holder.Error().toStdString();
    const QString ours = Db->Scalar("select pg_backend_pid()") + ", " + holder.Scalar("select pg_backend_pid()");
    holder.Exec("begin");
    holder.Exec("lock table customer in exclusive mode");
    Db->Exec(QStringLiteral("alter role %1 set idle_session_timeout = '1s'").arg(App()));
    Db->Exec(QStringLiteral("alter role %1 set idle_in_transaction_session_timeout = '1s'").arg(App()));
    auto p = Start(Args("loada"), TAppTables::DefaultAdminPassword().toUtf8());
    const bool waiting = WaitUntil([&] {
        try {
            return Db->Scalar("select count(*) from pg_stat_activity where usename = current_user and wait_event_type "
                              "= 'Lock'")
                       .toInt()
                   > 0;
        } catch (const std::exception&) {
            return false;
        }
    });
    // The run's own session idles meanwhile, longer than the limit whatever it does between.
    QThread::sleep(4);
    Db->Exec(QStringLiteral("alter role %1 reset idle_session_timeout").arg(App()));
    Db->Exec(QStringLiteral("alter role %1 reset idle_in_transaction_session_timeout").arg(App()));
    holder.Exec("rollback");
    ASSERT_TRUE(waiting);
    const TRun r = Outcome(*p);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(Db->Rows("select custcode from customer order by custcode"), QStringList({"A1", "A2", "A3", "A4"}));
    EXPECT_EQ(Db->Rows("select status from qvimpjobs"), QStringList{"Success"});
    EXPECT_EQ(ReadFile("in/Success/a.csv"), Customers("A", 4));
    EXPECT_EQ(Claimed(), QStringList());
}

// A worker whose session the server ends while it posts (as a restart ends it; the run's own
// session lives on): the run moves its file into Fail/, its line names the file, the job and
// that some rows may be in the database, and its temporary table goes with it instead of staying
// behind. The next run finds nothing to take over.
TEST_P(JobRunner, ARapidImportWhoseWorkerLostItsSessionSaysWhereItsFileWentAndLeavesNoTable)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    if (!Pg())
        GTEST_SKIP() << "the rapid import loads on PostgreSQL";
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    QDir().mkpath(HomePath("work"));
    WriteFile("in/a.csv", Customers("A", 4));
    Job("loada", ImportScript("a.csv"));
    TPlainConnection holder(*Server, GetParam().Prefix, App(), QLatin1String(kAppPassword),
                            QStringLiteral("vazedida"));
    ASSERT_TRUE(holder.Ok()) << holder.Error().toStdString();
    const QString ours = Db->Scalar("select pg_backend_pid()") + ", " + holder.Scalar("select pg_backend_pid()");
    holder.Exec("begin");
    holder.Exec("lock table customer in exclusive mode");
    auto p = Start(Args("loada"), TAppTables::DefaultAdminPassword().toUtf8());
    const QString waiting = "select pid from pg_stat_activity where usename = current_user and wait_event_type = "
                            "'Lock' and pid not in (" + ours + ")";
    ASSERT_TRUE(WaitUntil([&] {
        try {
            return !Db->Rows(waiting).isEmpty();
        } catch (const std::exception&) {
            return false;
        }
    }));
    const QString run = Db->Scalar("select jobid from qvimpjobs where status = 'inprogress'");
    const QString table = Db->Scalar("select temptablename from qvimpdatauploadjobs where jobid = '" + run + "'");
    ASSERT_FALSE(table.isEmpty());
    EXPECT_EQ(Db->Scalar("select pg_terminate_backend(" + Db->Rows(waiting).value(0) + ")"), "true");
    holder.Exec("rollback");
    const TRun r = Outcome(*p);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("the rapid import " + run + " ended with the status \"Error\": ")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("the file " + HomePath("in/a.csv") + " of job " + run + " is moved into "
                               + HomePath("in/Fail/") + ": some of its rows may be in the database, so it is not "
                                                        "loaded again"))
        << r.err.toStdString();
    EXPECT_EQ(ReadFile("in/Fail/a.csv"), Customers("A", 4));
    EXPECT_EQ(Claimed(), QStringList());
    EXPECT_EQ(Db->Rows("select status from qvimpjobs"), QStringList{"Error"});
    EXPECT_EQ(Db->Scalar("select to_regclass('" + table + "') is null"), "true");
    const TRun next = Outcome(*Start(Args("loada"), TAppTables::DefaultAdminPassword().toUtf8()));
    EXPECT_EQ(next.code, 0) << next.err.toStdString();
    EXPECT_EQ(next.out, HomePath("in/a.csv") + " is not there (another run may have loaded and moved it)");
    EXPECT_EQ(Db->Rows("select status from qvimpjobs"), QStringList{"Error"});
}

// A system account made for one test, removed with it.
struct TSystemAccount {
    QString Name;
    uid_t Uid = 0;
    gid_t Gid = 0;
    bool Made = false;
    TSystemAccount()
    {
        Name = QStringLiteral("qvprun%1").arg(::getpid());
        QProcess add;
        add.start(QStringLiteral("useradd"), {"--system", "--no-create-home", "--user-group", "--shell",
                                              "/usr/sbin/nologin", Name});
        if (!add.waitForFinished(60000) || add.exitStatus() != QProcess::NormalExit || add.exitCode() != 0)
            return;
        const passwd* pw = ::getpwnam(Name.toLocal8Bit().constData());
        if (!pw)
            return;
        Uid = pw->pw_uid;
        Gid = pw->pw_gid;
        Made = true;
    }
    ~TSystemAccount()
    {
        if (!Made)
            return;
        QProcess del;
        del.start(QStringLiteral("userdel"), {Name});
        del.waitForFinished(60000);
    }
};

// One command line of docs/schedule, made to run here: the program folder /srv/qvp becomes
// folder, the installed program the copy at program, the application sales the test's own.
QString ScheduleLine(QString line, const QString& folder, const QString& program)
{
    return line.replace(QStringLiteral("/usr/local/bin/qvpmanager"), program)
        .replace(QStringLiteral("/srv/qvp"), folder)
        .replace(QStringLiteral("--app sales"), QStringLiteral("--app ") + App());
}

// The scheduled set-up as docs/schedule gives it, with the program installed where its account
// cannot write: the executable in a folder of root's (mode 0755), run as another account in its
// own folder (the one holding qvapps.xml and the password files) under cron's bare environment.
// The crontab's line and the service's ExecStart run the job; the run writes qvinstall.ini in its
// own folder and nothing beside the executable. A QVPMANAGER_HOME naming another folder is said
// on the run's first line and passed by, and a qvinstall.ini the run cannot write is named
// without the database server.
TEST_P(JobRunner, TheScheduledRunsOfDocsScheduleKeepTheirFilesInTheirOwnFolder)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs the job as another account, which only root can make and switch to";
    const TSystemAccount account;
    if (!account.Made)
        GTEST_SKIP() << "no system account could be made (useradd)";
    MakeApp(server);
    ASSERT_FALSE(HasFatalFailure());
    Job("bulkemail", "run");
    Db->Exec("insert into qvusers (username, password, usergroup, active) values ('jobs', '"
             + TAppTables::PasswordDigest("Jobs_pw1") + "', 'default', 'T')");

    // The install: root's folder, which others may read and pass, holding the program alone.
    QTemporaryDir install;
    const QString bin = install.path() + QStringLiteral("/bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    ASSERT_EQ(::chmod(QFile::encodeName(install.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(bin).constData(), 0755), 0);
    const QString program = bin + QStringLiteral("/qvpmanager");
    ASSERT_TRUE(QFile::copy(QStringLiteral(QV_MANAGER_EXE), program));
    ASSERT_EQ(::chmod(QFile::encodeName(program).constData(), 0755), 0);

    // The account's folder: the application list and the application's password file from the
    // window's folder, the job user's password file in a folder of its own.
    QTemporaryDir base;
    ASSERT_EQ(::chmod(QFile::encodeName(base.path()).constData(), 0755), 0);
    const QString folder = QFileInfo(base.path()).canonicalFilePath() + QStringLiteral("/qvp");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/runner")));
    for (const QString& name : {QStringLiteral("qvapps.xml"), App() + QStringLiteral(".pwd")})
        ASSERT_TRUE(QFile::copy(HomePath(name), folder + u'/' + name)) << name.toStdString();
    {
        QFile f(folder + QStringLiteral("/runner/jobs.pwd"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Jobs_pw1\n");
    }
    const auto own = [&](const QString& path, mode_t mode) {
        EXPECT_EQ(::chown(QFile::encodeName(path).constData(), account.Uid, account.Gid), 0) << path.toStdString();
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
    };
    own(folder, 0700);
    own(folder + QStringLiteral("/runner"), 0700);
    own(folder + QStringLiteral("/runner/jobs.pwd"), 0600);
    own(folder + QStringLiteral("/qvapps.xml"), 0600);
    own(folder + QLatin1String("/") + App() + QStringLiteral(".pwd"), 0600);

    // The lines as docs/schedule writes them.
    const auto read = [](const char* name) {
        QFile f(QStringLiteral(QV_SCHEDULE_DIR "/") + QLatin1String(name));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        return QString::fromUtf8(f.readAll());
    };
    QString cronLine;
    for (const QString& line : read("crontab").split(u'\n'))
        if (!line.startsWith(u'#') && !line.trimmed().isEmpty())
            cronLine = line.section(u' ', 5); // after the five time fields
    ASSERT_TRUE(cronLine.startsWith("cd /srv/qvp && ")) << cronLine.toStdString();
    const QString unit = read("qvp-bulkemail.service");
    const QRegularExpressionMatch exec =
        QRegularExpression(QStringLiteral("^ExecStart=((?:[^\\n]*\\\\\\n)*[^\\n]*)$"), QRegularExpression::MultilineOption)
            .match(unit);
    ASSERT_TRUE(exec.hasMatch()) << unit.toStdString();
    const QString execStart = QString(exec.captured(1)).replace(QStringLiteral("\\\n"), QStringLiteral(" "));
    ASSERT_TRUE(unit.contains("\nWorkingDirectory=/srv/qvp\n")) << unit.toStdString();

    // A run as the account, in the folder, with nothing of this process's environment but the
    // variables given (cron's own and systemd's are as bare).
    const auto runAs = [&](const QStringList& command, const QStringList& env) {
        QProcess p;
        p.setWorkingDirectory(folder);
        p.start(QStringLiteral("setpriv"),
                QStringList{QStringLiteral("--reuid=%1").arg(account.Uid), QStringLiteral("--regid=%1").arg(account.Gid),
                            "--clear-groups", "--", "/usr/bin/env", "-i"}
                    + env + command);
        EXPECT_TRUE(p.waitForStarted(60000));
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(180000));
        return TRun{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                    QString::fromLocal8Bit(p.readAllStandardError()).trimmed(),
                    QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed()};
    };
    const QStringList cron{"/bin/sh", "-c", ScheduleLine(cronLine, folder, program)};
    const QStringList service = ScheduleLine(execStart, folder, program).split(u' ', Qt::SkipEmptyParts);
    const QStringList cronEnv{"HOME=" + folder, "LOGNAME=" + account.Name, "PATH=/usr/bin:/bin", "SHELL=/bin/sh"};
    const QStringList serviceEnv{"PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"};
    const QString home = Home();
    const QString homeLine = "QVPMANAGER_HOME names the folder " + QDir::cleanPath(home)
                             + ", but a job run keeps its files in the folder it was started in: " + folder;
    const struct {
        const char* what;
        QStringList command, env;
        QString firstLine;
    } runs[] = {
        {"the crontab's line", cron, cronEnv, QString()},
        {"the service's ExecStart", service, serviceEnv, QString()},
        {"with QVPMANAGER_HOME naming another folder", service, serviceEnv + QStringList{"QVPMANAGER_HOME=" + home},
         homeLine},
    };
    const QStringList homeBefore = QDir(home).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const QString homeSettings = ReadHomeFile("qvinstall.ini");
    for (const auto& run : runs) {
        SCOPED_TRACE(run.what);
        const TRun r = runAs(run.command, run.env);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(r.err, QString());
        EXPECT_EQ(r.out.section(u'\n', 0, 0), run.firstLine);
        const QFileInfo settings(folder + QStringLiteral("/qvinstall.ini"));
        EXPECT_TRUE(settings.isFile());
        EXPECT_EQ(settings.ownerId(), account.Uid);
        EXPECT_EQ(QDir(bin).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"qvpmanager"});
        EXPECT_EQ(QDir(install.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"bin"});
        EXPECT_EQ(QDir(home).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), homeBefore);
        EXPECT_EQ(ReadHomeFile("qvinstall.ini"), homeSettings);
    }
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/Errorslog")).isDir());

    // A qvinstall.ini the account cannot read: the file is named, the database server is not.
    const QString settings = folder + QStringLiteral("/qvinstall.ini");
    ASSERT_EQ(::chown(QFile::encodeName(settings).constData(), 0, 0), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(settings).constData(), 0600), 0);
    const TRun r = runAs(service, serviceEnv);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "The job bulkemail cannot run: Unable to write to " + settings);
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Servers, JobRunner, ::testing::ValuesIn(kWindowServers));
