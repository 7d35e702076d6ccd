// The main window against the PostgreSQL and MariaDB of scripts/test-servers: Create
// Application, the sign-in as its administrator, Change App. Password and Remove Application,
// driven through the form; and the bad entries, each with its message and nothing left behind.

#include "TestLocale.h"
#include "WindowTestSupport.h"

#include "CutProxy.h"

#include "Errors.h"
#include "uAppTables.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uInstallSettings.h"

#include <cerrno>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTimer>

#include <functional>
#include <tuple>

namespace {

struct TServerCase {
    const char* Prefix; // QV_TEST_<prefix>_*
    const char* Kind;   // plain connection kind
    const char* Type;   // database type as the list offers it
    const char* Folder; // default-structure subfolder
};

std::ostream& operator<<(std::ostream& os, const TServerCase& c)
{
    return os << c.Type;
}

const TServerCase kServers[] = {{"PG", "PG", "Postgre", "Postgre"}, {"MY", "MY", "MariaDB", "MySQL"}};

const QString kAppPassword = QStringLiteral("Acc_pw1");
const QString kNewPassword = QStringLiteral("Acc_pw2");
const QString kMailPassword = QStringLiteral("Mail_pw7");
const QString kMailKey = QStringLiteral("Mail_key9");

class WindowOnServer : public MainWindowTest, public ::testing::WithParamInterface<TServerCase> {
protected:
    bool Pg() const { return QLatin1String(GetParam().Kind) == QLatin1String("PG"); }
    QString Type() const { return QLatin1String(GetParam().Type); }

    // Removes what an earlier run may have left of the application user.
    void DropLeftovers(const TestServer& server, const QString& user)
    {
        if (!Dropped.contains(user))
            Dropped << user;
        TPlainConnection admin(server, GetParam().Kind);
        if (Pg()) {
            admin.TryExec(QStringLiteral("create database vazedida"));
            TPlainConnection app(server, "PG", server.User, server.Password, QStringLiteral("vazedida"));
            if (app.Ok()) {
                app.TryExec(QStringLiteral("drop owned by \"%1\"").arg(user));
                app.TryExec(QStringLiteral("drop schema if exists \"%1\" cascade").arg(user));
            }
            admin.TryExec(QStringLiteral("drop role if exists \"%1\"").arg(user));
        } else {
            admin.TryExec(QStringLiteral("drop user if exists `%1`").arg(user));
            admin.TryExec(QStringLiteral("drop database if exists `%1`").arg(user));
        }
    }

    // A user name of this test, with nothing left under it by an earlier run.
    QString FreshUser(const TestServer& server, const QString& prefix)
    {
        const QString user = UniqueTestName(prefix);
        DropLeftovers(server, user);
        return user;
    }

    // Removes app through the form, the question answered Yes; the last message shown.
    QString RemoveThroughForm(const TestServer& server, const QString& app)
    {
        Command("Remove Application");
        SignIn(server, Type());
        Choose("cbRmvapplist", app);
        Rec.Clear();
        Rec.QueueAnswer(mrYes);
        Button("btnRmvapp")->click();
        return LastText();
    }

    void TearDown() override
    {
        const QStringList users = Dropped;
        if (Server)
            for (const QString& user : users)
                DropLeftovers(*Server, user);
        MainWindowTest::TearDown();
    }

    bool RoleExists(const TestServer& server, const QString& user)
    {
        TPlainConnection admin(server, GetParam().Kind);
        if (Pg())
            return !admin.Scalar(QStringLiteral("select rolname from pg_roles where rolname = '%1'").arg(user)).isEmpty();
        return !admin.Scalar(QStringLiteral("select user from mysql.user where user = '%1'").arg(user)).isEmpty();
    }

    bool SchemaExists(const TestServer& server, const QString& user)
    {
        if (Pg()) {
            TPlainConnection app(server, "PG", server.User, server.Password, QStringLiteral("vazedida"));
            return !app.Scalar(QStringLiteral("select nspname from pg_namespace where nspname = '%1'").arg(user)).isEmpty();
        }
        TPlainConnection admin(server, "MY");
        return !admin.Scalar(QStringLiteral("select schema_name from information_schema.schemata where schema_name = '%1'")
                                 .arg(user))
                    .isEmpty();
    }

    // The rows of a query in the application's schema, as its owner sees them.
    QStringList AppRows(const TestServer& server, const QString& user, const QString& sql)
    {
        if (Pg()) {
            TPlainConnection app(server, "PG", server.User, server.Password, QStringLiteral("vazedida"));
            app.Exec(QStringLiteral("set search_path to \"%1\"").arg(user));
            return app.Rows(sql);
        }
        TPlainConnection app(server, "MY", user);
        return app.Rows(sql);
    }

    void AppExec(const TestServer& server, const QString& user, const QString& sql)
    {
        if (Pg()) {
            TPlainConnection app(server, "PG", server.User, server.Password, QStringLiteral("vazedida"));
            app.Exec(QStringLiteral("set search_path to \"%1\"").arg(user));
            app.Exec(sql);
            return;
        }
        TPlainConnection app(server, "MY", user);
        app.Exec(sql);
    }

    QString Listed(const QString& name) const
    {
        const QString text = ReadHomeFile(QStringLiteral("qvapps.xml"));
        return text.contains(QStringLiteral("<") + name + QStringLiteral(">")) ? name : QString();
    }

    void WritePatch(const QString& which, const QString& file, const QString& text)
    {
        QFile f(PatchFolder(QLatin1String(GetParam().Folder), which) + file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }

    std::optional<TestServer> Server;
    QStringList Dropped;
};

} // namespace

TEST_P(WindowOnServer, CreateSignInChangePasswordAndRemove)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    const QString app = UniqueAppName(QStringLiteral("acc"));
    DropLeftovers(server, app);
    WritePatch(QStringLiteral("BeforeStructImport"), QStringLiteral("p1.sql"),
               QStringLiteral("<<\ncreate table patchcheck (id numeric(5))\n>>\n<<\ninsert into patchcheck values (1)\n>>\n"));
    WritePatch(QStringLiteral("AfterStructImport"), QStringLiteral("p2.sql"),
               QStringLiteral("<<\ninsert into patchcheck values (2)\n>>\n<<\ninsert into nosuchtable values (3)\n>>\n"));
    // The window keeps taking events while it works: a timer goes on firing.
    int ticks = 0;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    QList<int> progress;
    QObject::connect(Find<QProgressBar>("ProgressBar"), &QProgressBar::valueChanged, [&progress](int v) { progress << v; });

    // A trace an earlier run left readable by everyone.
    WriteHomeFile(QStringLiteral("RunPatchesTrace_ASImport.txt"), "an earlier run");
    QFile::setPermissions(HomePath(QStringLiteral("RunPatchesTrace_ASImport.txt")),
                          QFile::permissions(HomePath(QStringLiteral("RunPatchesTrace_ASImport.txt"))) | QFileDevice::ReadOther);
    // Create Application.
    SignIn(server, Type());
    ASSERT_TRUE(Texts().isEmpty()) << Texts().join(" | ").toStdString();
    ASSERT_TRUE(Button("btnCrappCreate")->isEnabled());
    EXPECT_FALSE(Edit("ebHost")->isEnabled());
    EXPECT_FALSE(Button("btnLogin")->isEnabled());
    EXPECT_FALSE(Shown("chkUnicode"));
    timer.start();
    Create(app, QStringLiteral("Accounts (main)"), kAppPassword);
    timer.stop();
    ASSERT_EQ(Texts(), QStringList({QStringLiteral("Application %1 has been created successfully").arg(app)}));
    EXPECT_GT(ticks, 0);
    EXPECT_EQ(Listed(app), app);
    EXPECT_TRUE(QFileInfo::exists(HomePath(app + ".pwd")));
    EXPECT_TRUE(RoleExists(server, app));
    EXPECT_EQ(AppRows(server, app, QStringLiteral("select username from qvusers")), QStringList({"admin"}));
    // Both patch folders ran on the new application, a failing statement traced and passed over.
    EXPECT_EQ(AppRows(server, app, QStringLiteral("select id from patchcheck order by id")), QStringList({"1", "2"}));
    const QString before = ReadHomeFile("RunPatchesTrace_BSImport.txt");
    const QString after = ReadHomeFile("RunPatchesTrace_ASImport.txt");
    EXPECT_TRUE(before.startsWith("Executing patches\r\nExecuting patch file ")) << before.toStdString();
    EXPECT_EQ(before.count("Query executed successfully."), 2);
    EXPECT_EQ(after.count("Query executed successfully."), 1);
    EXPECT_EQ(after.count("Error while Executing Query : \rError : "), 1);
    EXPECT_TRUE(after.endsWith("Patch Execution Completed\r\n"));
    // Its traces are the owner's only, as every trace of the program.
    for (const char* trace : {"iviewtbl.txt", "RunPatchesTrace_BSImport.txt", "RunPatchesTrace_ASImport.txt"}) {
        const QString path = HomePath(QLatin1String(trace));
        ASSERT_TRUE(QFileInfo::exists(path)) << trace;
        EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                                              | QFileDevice::WriteOther),
                  QFileDevice::Permissions())
            << trace;
    }
    EXPECT_TRUE(QFileInfo(HomePath("Structures/" + app)).isDir());
    // The window is back at the sign-in, and the progress moved on the way.
    EXPECT_TRUE(Button("btnLogin")->isEnabled());
    EXPECT_FALSE(Button("btnCrappCreate")->isEnabled());
    EXPECT_EQ(Edit("ebCrappname")->text(), "");
    EXPECT_GT(progress.size(), 10);
    EXPECT_EQ(Find<QProgressBar>("ProgressBar")->value(), 0);

    // Sign in to it as the administrator, with a wrong password first.
    Window->ShowAppLoginPanel();
    EXPECT_TRUE(Shown("pnlApplogin"));
    EXPECT_FALSE(Shown("pnlDBlogin"));
    Choose("cbApplist", app);
    EXPECT_EQ(Edit("ebUappDbtype")->text(), Type().toUpper());
    Edit("ebAppusername")->setText(QStringLiteral("admin"));
    Edit("ebAppPwd")->setText(QStringLiteral("wrong"));
    try {
        Window->AppLogin();
        ADD_FAILURE() << "a wrong password signed in";
    } catch (const EQvError& e) {
        EXPECT_EQ(e.Message(), "Invalid Username or Password");
    }
    Edit("ebAppPwd")->setText(QStringLiteral("  ") + TAppTables::DefaultAdminPassword() + QStringLiteral(" "));
    EXPECT_TRUE(Window->AppLogin());
    Edit("ebAppusername")->setText(QStringLiteral("nobody"));
    EXPECT_THROW(Window->AppLogin(), EQvError);

    // Change App. Password, signed in as the application's database user: the heading names it.
    Command("Change App. Password");
    SignIn(server, Type(), app, kAppPassword);
    ASSERT_TRUE(Button("btnMappApply")->isEnabled()) << Texts().join(" | ").toStdString();
    EXPECT_EQ(Label("Label21")->text(), "Enter the password " + app + " characters");
    // The entries are checked before anything is sent; the session stays for a correction.
    struct Case {
        const char *New, *Confirm, *Message;
    };
    for (const Case& c : {Case{" ", "x", "Password cannot be empty"}, Case{"Abc1", "", "Please confirm password"},
                          Case{"Abc1", "abc1", "The passwords you entered did not match"}}) {
        Rec.Clear();
        Edit("ebNewpwd")->setText(QLatin1String(c.New));
        Edit("ebConfmpwd")->setText(QLatin1String(c.Confirm));
        Button("btnMappApply")->click();
        EXPECT_EQ(Texts(), QStringList({QLatin1String(c.Message)}));
        EXPECT_TRUE(Button("btnMappApply")->isEnabled());
        EXPECT_NE(Window->Session(), nullptr);
    }
    Rec.Clear();
    Edit("ebNewpwd")->setText(QStringLiteral(" ") + kNewPassword);
    Edit("ebConfmpwd")->setText(kNewPassword + QStringLiteral(" "));
    Button("btnMappApply")->click();
    EXPECT_EQ(Texts(), QStringList({QStringLiteral("Password changed successfully")}));
    EXPECT_EQ(Label("Label21")->text(), "Enter the password  characters");
    {
        TPlainConnection withNew(server, GetParam().Kind, app, kNewPassword,
                                 Pg() ? QStringLiteral("vazedida") : app);
        EXPECT_TRUE(withNew.Ok()) << withNew.Error().toStdString();
        TPlainConnection withOld(server, GetParam().Kind, app, kAppPassword,
                                 Pg() ? QStringLiteral("vazedida") : app);
        EXPECT_FALSE(withOld.Ok());
    }
    // The application signs in with the new password through its password file.
    Window->ShowAppLoginPanel();
    Choose("cbApplist", app);
    Edit("ebAppusername")->setText(QStringLiteral("admin"));
    Edit("ebAppPwd")->setText(TAppTables::DefaultAdminPassword());
    EXPECT_TRUE(Window->AppLogin());

    // Remove Application: No first, then Yes. The local cache of another application whose name
    // begins the same stays.
    WriteHomeFile("Structures/" + app + "0/kept.xml", "<kept/>");
    Command("Remove Application");
    SignIn(server, Type());
    ASSERT_TRUE(Button("btnRmvapp")->isEnabled()) << Texts().join(" | ").toStdString();
    Choose("cbRmvapplist", app);
    EXPECT_EQ(Edit("ebRmvDbusername")->text(), app);
    EXPECT_EQ(Edit("ebRmvhost")->text(), HostPort(server));
    Rec.Clear();
    Rec.QueueAnswer(mrNo);
    Button("btnRmvapp")->click();
    ASSERT_EQ(Rec.Count(ukQuestion), 1);
    EXPECT_EQ(Rec.Last().text, "Do you want to remove the application " + app + "?");
    EXPECT_EQ(Rec.Last().defaultButton, mbNo);
    EXPECT_EQ(Listed(app), app);
    EXPECT_EQ(Combo("cbRmvapplist")->currentText(), app);
    Rec.Clear();
    Rec.QueueAnswer(mrYes);
    Button("btnRmvapp")->click();
    EXPECT_EQ(Texts(), QStringList({QStringLiteral("Do you want to remove the application %1?").arg(app),
                                    QStringLiteral("Application removed successfully")}));
    EXPECT_EQ(Listed(app), QString());
    EXPECT_FALSE(QFileInfo::exists(HomePath(app + ".pwd")));
    EXPECT_FALSE(QFileInfo::exists(HomePath("Structures/" + app)));
    EXPECT_TRUE(QFileInfo::exists(HomePath("Structures/" + app + "0/kept.xml")));
    EXPECT_FALSE(RoleExists(server, app));
    EXPECT_FALSE(SchemaExists(server, app));
    EXPECT_TRUE(Button("btnLogin")->isEnabled());

    // No password in any file the program wrote, nor in any message.
    const QString written = AllWrittenText();
    for (const QString& secret : {kAppPassword, kNewPassword, server.Password, TAppTables::DefaultAdminPassword()}) {
        EXPECT_FALSE(written.contains(secret)) << secret.toStdString() << "\n" << written.mid(std::max<qsizetype>(0, written.indexOf(secret) - 300), 400).toStdString();
        for (const TUIRecord& r : Rec.Messages())
            EXPECT_FALSE(r.text.contains(secret));
    }
}

TEST_P(WindowOnServer, BadCreateEntriesAreRefusedWithNothingWritten)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    const QString taken = FreshUser(server, QStringLiteral("taken"));
    {
        TPlainConnection admin(server, GetParam().Kind);
        admin.Exec(Pg() ? QStringLiteral("create role \"%1\" login").arg(taken)
                        : QStringLiteral("create database `%1`").arg(taken));
    }
    const QString listed = UniqueTestName(QStringLiteral("listed"));
    WriteHomeFile("qvapps.xml", QStringLiteral("<connections><%1><db>%2</db></%1></connections>")
                                    .arg(listed, Type().toLower())
                                    .toUtf8());
    SignIn(server, Type());
    ASSERT_TRUE(Button("btnCrappCreate")->isEnabled()) << Texts().join(" | ").toStdString();
    struct Case {
        QString Name, Title, Password, Message;
    };
    const QString account = Pg() ? QStringLiteral("postgres") : QStringLiteral("root");
    const Case cases[] = {
        {"", "T", "pw", "Application name cannot be empty"},
        {"x1", " ", "pw", "Application title cannot be empty"},
        {"x1", "T", "  ", "DB password cannot be empty"},
        {"x-1", "T", "pw", "Invalid Application name"},
        {"prn", "T", "pw", "Invalid application name"},
        {"lpt3", "T", "pw", "Invalid application name"},
        {"9abc", "T", "pw", "Invalid application name"},
        {"x1", "a,b", "pw", "Invalid Application title"},
        {"x1", "T", "1pw", "DB Password should not start with numeric"},
        {taken, "T", "pw", "User name " + taken + " already exists"},
        {listed, "T", "pw", "Application Name already exists"},
        // A name the server reserves, an account of the server, a password the password file
        // cannot hold.
        {"select", "T", "pw", "User name select is a reserved word of the database server"},
        {account, "T", "pw", "User name " + account + " already exists"},
        {"x1", "T", QString(10000, u'p'), "The password is longer than the password file can store (at most 9999 characters)"},
    };
    const QString listBefore = ReadHomeFile("qvapps.xml");
    for (const Case& c : cases) {
        Rec.Clear();
        Create(c.Name, c.Title, c.Password);
        EXPECT_EQ(Texts(), QStringList({c.Message})) << c.Message.toStdString();
        // The session stays and the entries stay, to be corrected.
        EXPECT_TRUE(Button("btnCrappCreate")->isEnabled());
        EXPECT_EQ(Edit("ebCrappname")->text(), c.Name);
    }
    EXPECT_EQ(ReadHomeFile("qvapps.xml"), listBefore);
    EXPECT_TRUE(QDir(Home()).entryList({"*.pwd"}).isEmpty());
    // Nothing was made on the server for any of them.
    for (const char* name : {"x1", "select"}) {
        EXPECT_FALSE(RoleExists(server, QLatin1String(name))) << name;
        EXPECT_FALSE(SchemaExists(server, QLatin1String(name))) << name;
    }
}

// The failure is raised by a PostgreSQL event trigger; MariaDB has no statement hook of the kind.
class WindowOnPostgre : public WindowOnServer {};

TEST_P(WindowOnPostgre, AFailedCreationLeavesNothingBehind)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    // The server refuses one statement of the new role: halfway through the table list (its
    // users table), after the role, its schema and many tables exist; or its very first one, the
    // schema, while the role exists.
    for (const char* refused : {"%%.qvusers%%", "create schema%%"}) {
        SCOPED_TRACE(refused);
        const QString app = FreshUser(server, QStringLiteral("broken"));
        const QString trigger = UniqueTestName(QStringLiteral("qvstop"));
        TPlainConnection db(server, "PG", server.User, server.Password, QStringLiteral("vazedida"));
        db.Exec(QStringLiteral("create function %1() returns event_trigger language plpgsql as $$ begin "
                               "if current_user = '%2' and current_query() ilike '%3' then "
                               "raise exception 'refused by the test'; end if; end $$")
                    .arg(trigger, app, QString::fromLatin1(refused)));
        db.Exec(QStringLiteral("create event trigger %1 on ddl_command_start execute function %1()").arg(trigger));
        Rec.Clear();
        Window->ResetDBLoginPanel();
        SignIn(server, Type());
        ASSERT_TRUE(Button("btnCrappCreate")->isEnabled()) << Texts().join(" | ").toStdString();
        Create(app, QStringLiteral("Broken"), kAppPassword);
        db.Exec(QStringLiteral("drop event trigger %1").arg(trigger));
        db.Exec(QStringLiteral("drop function %1()").arg(trigger));
        ASSERT_EQ(Texts().size(), 1) << Texts().join(" | ").toStdString();
        EXPECT_FALSE(Texts().first().contains("has been created")) << Texts().first().toStdString();
        EXPECT_EQ(Listed(app), QString());
        EXPECT_FALSE(QFileInfo::exists(HomePath(app + QStringLiteral(".pwd"))));
        EXPECT_FALSE(RoleExists(server, app));
        EXPECT_FALSE(SchemaExists(server, app));
        const QString log = ReadHomeFile("Errorslog/qvpmgrerrorlog.txt");
        EXPECT_TRUE(log.contains("uQvpmanager\\CreateNewApplication :")) << log.toStdString();
        EXPECT_FALSE(log.contains(kAppPassword));
        EXPECT_TRUE(Button("btnLogin")->isEnabled());
        EXPECT_FALSE(Button("btnCrappCreate")->isEnabled());
    }
}

// On MariaDB a user of the name may be there without a database of its name: the check before
// the creation refuses the name and leaves that user and its password file alone.
class WindowOnMariaDB : public WindowOnServer {};

TEST_P(WindowOnMariaDB, AUserThatWasThereBeforeIsRefusedAndLeftAlone)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    const QString user = FreshUser(server, QStringLiteral("there"));
    const QString fresh = UniqueTestName(QStringLiteral("newdb"));
    Dropped << fresh;
    // A user without a database of its name; a user that holds an application, named with another
    // database after a backslash.
    for (const QString& name : {user, user + u'\\' + fresh}) {
        SCOPED_TRACE(name.toStdString());
        {
            TPlainConnection admin(server, "MY");
            admin.TryExec(QStringLiteral("create user `%1` identified by 'There_pw1'").arg(user));
        }
        WriteHomeFile(user + QStringLiteral(".pwd"), "kept\r\n");
        Rec.Clear();
        Window->ResetDBLoginPanel();
        SignIn(server, Type());
        ASSERT_TRUE(Button("btnCrappCreate")->isEnabled()) << Texts().join(" | ").toStdString();
        Create(name, QStringLiteral("There"), kAppPassword);
        EXPECT_EQ(Texts(), QStringList({"User name " + name + " already exists"}));
        EXPECT_TRUE(RoleExists(server, user));
        EXPECT_EQ(ReadHomeFile(user + QStringLiteral(".pwd")), "kept\r\n");
        EXPECT_EQ(Listed(user), QString());
        EXPECT_FALSE(SchemaExists(server, user));
        EXPECT_FALSE(SchemaExists(server, fresh));
        // Refused by the checks: the entries and the session stay, to be corrected.
        EXPECT_TRUE(Button("btnCrappCreate")->isEnabled());
    }
}

// A reply bound the program cannot take is named at sign-in, and nobody is signed in.
TEST_P(WindowOnServer, AReplyBoundThatIsNotAWholeNumberOfSecondsIsNamedAtSignIn)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    SetInstallSetting(QStringLiteral("DbReplyTimeoutSeconds"), QStringLiteral("2.5"));
    SignIn(server, Type());
    ASSERT_EQ(Rec.Count(ukMessage), 1);
    EXPECT_TRUE(Rec.Last().text.contains("The setting DbReplyTimeoutSeconds of " + HomePath("qvinstall.ini")
                                         + " [install] is not a whole number of seconds above 0: \"2.5\""))
        << Rec.Last().text.toStdString();
    EXPECT_EQ(Window->Session(), nullptr);
    EXPECT_TRUE(Button("btnLogin")->isEnabled());
    Rec.Clear();
    SetInstallSetting(QStringLiteral("DbReplyTimeoutSeconds"), QStringLiteral("600"));
    SignIn(server, Type());
    EXPECT_EQ(Rec.Count(ukMessage), 0) << Texts().join(u'\n').toStdString();
}

TEST_P(WindowOnServer, AWrongServerPasswordAndTheServersOwnAdministratorAreRefused)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    SignIn(server, Type(), server.User, QStringLiteral("not-the-password"));
    ASSERT_EQ(Rec.Count(ukMessage), 1);
    EXPECT_FALSE(Rec.Last().text.isEmpty());
    // The text says that the password was refused, in the server's words or in the program's.
    if (QLatin1String(GetParam().Prefix) == QLatin1String("MY"))
        EXPECT_EQ(Rec.Last().text, QStringLiteral("The MariaDB server refused the sign-in of user ") + server.User
                                       + QStringLiteral(": the password is wrong, or the user may not sign in from "
                                                        "this host."));
    else
        EXPECT_TRUE(Rec.Last().text.contains("password authentication failed")) << Rec.Last().text.toStdString();
    EXPECT_FALSE(Rec.Last().text.contains("not-the-password"));
    EXPECT_TRUE(Button("btnLogin")->isEnabled());
    EXPECT_EQ(Window->Session(), nullptr);
    EXPECT_FALSE(ReadHomeFile("Errorslog/qvpmgrerrorlog.txt").contains("not-the-password"));

    // Change App. Password signed in as the server's own administrator, no application's user:
    // refused at once, before a password can be typed, and the sign-in is empty again.
    Command("Change App. Password");
    Rec.Clear();
    SignIn(server, Type());
    EXPECT_EQ(Texts(), QStringList({QStringLiteral("The server user ") + server.User.toLower()
                                    + QStringLiteral(" is not the database user of any application in qvapps.xml. "
                                                     "Change App. Password changes the password of the user who signs "
                                                     "in: sign in as the database user of the application whose "
                                                     "password is to change.")}));
    EXPECT_EQ(Window->Session(), nullptr);
    EXPECT_FALSE(Button("btnMappApply")->isEnabled());
    EXPECT_TRUE(Button("btnLogin")->isEnabled());
    EXPECT_EQ(Edit("ebUsernm")->text(), "");
    EXPECT_EQ(Label("Label21")->text(), "Enter the password  characters");
    {
        TPlainConnection admin(server, GetParam().Kind);
        EXPECT_TRUE(admin.Ok()) << "the administrator keeps its password";
    }
    // Remove without a choice.
    Command("Remove Application");
    SignIn(server, Type());
    Rec.Clear();
    Rec.QueueAnswer(mrYes);
    Button("btnRmvapp")->click();
    EXPECT_EQ(Texts(), QStringList({QStringLiteral("Do you want to remove the application"),
                                    QStringLiteral("Application cannot be empty")}));
}

TEST_P(WindowOnServer, RemoveListsOnlyTheSignedInTypeWithoutTheServerUsersOwn)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    const QString type = Type().toLower();
    const QString other = Pg() ? QStringLiteral("mariadb") : QStringLiteral("postgre");
    WriteHomeFile("qvapps.xml", QStringLiteral("<connections>"
                                               "<sales><db>%1</db><dbcon>h1</dbcon><dbuser>sales</dbuser></sales>"
                                               "<mine><db>%1</db><dbcon>h2</dbcon><dbuser>%3</dbuser></mine>"
                                               "<elsewhere><db>%2</db><dbuser>x</dbuser></elsewhere>"
                                               "<hr><db>%1</db><dbcon>h3</dbcon><dbuser>hr\\erp</dbuser></hr>"
                                               "</connections>")
                                    .arg(type, other, server.User)
                                    .toUtf8());
    Command("Remove Application");
    SignIn(server, Type());
    ASSERT_TRUE(Button("btnRmvapp")->isEnabled()) << Texts().join(" | ").toStdString();
    QComboBox* list = Combo("cbRmvapplist");
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    EXPECT_EQ(items, QStringList({"sales", "hr"}));
    Choose("cbRmvapplist", QStringLiteral("hr"));
    EXPECT_EQ(Edit("ebRmvDbusername")->text(), "hr\\erp");
    EXPECT_EQ(Edit("ebRmvhost")->text(), "h3");
    // Another command ends the session: the new one starts from an empty sign-in.
    Command("Create Application");
    EXPECT_EQ(Window->Session(), nullptr);
    EXPECT_TRUE(Button("btnLogin")->isEnabled());
    EXPECT_EQ(Edit("ebHost")->text(), "");
}

TEST_P(WindowOnServer, ApplicationSignInTakesTheDigestAndTheCipherForms)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    const QString app = FreshUser(server, QStringLiteral("signin"));
    SignIn(server, Type());
    Create(app, QStringLiteral("Sign in"), kAppPassword);
    ASSERT_EQ(Texts(), QStringList({"Application " + app + " has been created successfully"}));
    Window->ShowAppLoginPanel();
    TGeneralFunctions& gf = *Window->Session()->gf;
    auto quoted = [](const QString& v) { return QString(v).replace(u'\'', QStringLiteral("''")); };
    const QString insert = QStringLiteral("insert into qvusers (username, password, pwd, accesscode) values ('%1', '%2', '%3', '%4')");
    AppExec(server, app, insert.arg("ciph", quoted(gf.EncryptStr("Pw_one")), "", ""));
    AppExec(server, app, insert.arg("upper", TAppTables::PasswordDigest("Pw_two").toUpper(), "", ""));
    AppExec(server, app, insert.arg("coded", gf.EncryptPassword(TAppTables::PasswordDigest("Pw_four"), "k1"), "T", "k1"));
    AppExec(server, app, insert.arg("lower", TAppTables::PasswordDigest("Pw_three"), "", ""));
    struct Case {
        const char *User, *Password;
        bool Passes;
    };
    const Case cases[] = {{"ciph", "Pw_one", true},   {"ciph", "pw_one", false},       {"upper", "Pw_two", false},
                          {"coded", "Pw_four", true}, {"lower", " Pw_three ", true},   {"lower", "Pw_thre", false},
                          {"nobody", "x", false}};
    for (const Case& c : cases) {
        Window->ShowAppLoginPanel();
        Choose("cbApplist", app);
        Edit("ebAppusername")->setText(QLatin1String(c.User));
        Edit("ebAppPwd")->setText(QLatin1String(c.Password));
        try {
            EXPECT_TRUE(Window->AppLogin());
            EXPECT_TRUE(c.Passes) << c.User << " " << c.Password;
        } catch (const EQvError& e) {
            EXPECT_FALSE(c.Passes) << c.User << " " << c.Password << ": " << e.Message().toStdString();
            EXPECT_EQ(e.Message(), "Invalid Username or Password");
        }
    }
    // The checks before any connection, in their order.
    Window->ShowAppLoginPanel();
    const std::tuple<QString, QString, QString, QString> checks[] = {
        {"", "admin", "x", "Application name should not be empty"},
        {app, "", "x", "User name should not be empty"},
        {app, "admin", "", "Password should not be empty"},
        {app, "ad-min", "x", "Invalid Username"}};
    for (const auto& [name, user, password, message] : checks) {
        Combo("cbApplist")->setCurrentIndex(Combo("cbApplist")->findText(name));
        Edit("ebAppusername")->setText(user);
        Edit("ebAppPwd")->setText(password);
        try {
            Window->AppLogin();
            ADD_FAILURE() << message.toStdString();
        } catch (const EQvError& e) {
            EXPECT_EQ(e.Message(), message);
        }
    }
    // The removal through the form cleans up.
    EXPECT_EQ(RemoveThroughForm(server, app), "Application removed successfully");
}

// An application whose server refuses the connection (its entry names a port where nothing
// listens, as after the server came up elsewhere) is named with the address it tried: there was
// no session yet, so the window does not speak of a lost connection.
TEST_P(WindowOnServer, AnApplicationWhoseServerRefusesTheConnectionIsNamedWithItsAddress)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    const QString app = FreshUser(server, QStringLiteral("refused"));
    SignIn(server, Type());
    Create(app, QStringLiteral("Refused"), kAppPassword);
    ASSERT_EQ(Texts(), QStringList({"Application " + app + " has been created successfully"}));
    const int closed = ClosedLoopbackPort();
    ASSERT_GT(closed, 0);
    const QString list = ReadHomeFile(QStringLiteral("qvapps.xml"));
    const QString elsewhere = QStringLiteral("%1:%2").arg(server.Host).arg(closed);
    ASSERT_TRUE(list.contains(HostPort(server))) << list.toStdString();
    WriteHomeFile(QStringLiteral("qvapps.xml"), QString(list).replace(HostPort(server), elsewhere).toUtf8());
    Command(QStringLiteral("Export Structures"));
    Choose("cbApplist", app);
    Edit("ebAppusername")->setText(QStringLiteral("admin"));
    Edit("ebAppPwd")->setText(TAppTables::DefaultAdminPassword());
    Rec.Clear();
    Button("btnCntappsubmit")->click();
    ASSERT_EQ(Texts().size(), 1) << Texts().join(" | ").toStdString();
    const QString shown = Texts()[0];
    EXPECT_TRUE(shown.endsWith(" (the database server at " + elsewhere + ")")) << shown.toStdString();
    // PostgreSQL's client says the connection was refused; MariaDB's text is the program's own
    // (the client's reason goes to the error log).
    if (Pg())
        EXPECT_TRUE(shown.contains(SystemErrorText(ECONNREFUSED))) << shown.toStdString();
    else
        EXPECT_TRUE(shown.startsWith("Not able to connect specified MariaDB.")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("was lost")) << shown.toStdString();
    WriteHomeFile(QStringLiteral("qvapps.xml"), list.toUtf8());
    EXPECT_EQ(RemoveThroughForm(server, app), "Application removed successfully");
}

// Signing in again, to the same application or another, and after a wrong password, stays on the
// window's one session, which takes a fresh connection number from the application it connects.
TEST_P(WindowOnServer, SigningInAgainStaysOnTheWindowsSessionWithANewConnectionNumber)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    const QString first = UniqueTestName(QStringLiteral("again"));
    const QString second = UniqueTestName(QStringLiteral("other"));
    for (const QString& app : {first, second}) {
        DropLeftovers(server, app);
        SignIn(server, Type());
        Create(app, QStringLiteral("Again"), kAppPassword);
        ASSERT_EQ(Texts(), QStringList({"Application " + app + " has been created successfully"}));
        Rec.Clear();
    }
    // A user only the second application knows tells which users table was read.
    AppExec(server, second,
            QStringLiteral("insert into qvusers (username, password) values ('onlyb', '%1')")
                .arg(TAppTables::PasswordDigest(QStringLiteral("Pw_b"))));
    const QString admin = TAppTables::DefaultAdminPassword();

    Window->ShowAppLoginPanel();
    TDBManager* const session = Window->Session();
    ASSERT_NE(session, nullptr);
    // A fresh session may well be allocated at the same address: what was set on the window's
    // session has to survive as well.
    session->gf->username = QStringLiteral("marker");
    struct Step {
        const char* What;
        QString App, User, Password;
        bool Passes;
    };
    const Step steps[] = {{"first sign-in", first, "admin", admin, true},
                          {"the same application again", first, "admin", admin, true},
                          {"the other application", second, "onlyb", "Pw_b", true},
                          {"a wrong password", second, "admin", "wrong", false},
                          {"after the wrong password", second, "admin", admin, true},
                          {"back to the first application", first, "admin", admin, true},
                          {"its users table lacks the other's user", first, "onlyb", "Pw_b", false}};
    QMap<QString, int> lastNo;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.What);
        Choose("cbApplist", s.App);
        Edit("ebAppusername")->setText(s.User);
        Edit("ebAppPwd")->setText(s.Password);
        try {
            EXPECT_TRUE(Window->AppLogin());
            EXPECT_TRUE(s.Passes);
        } catch (const EQvError& e) {
            EXPECT_FALSE(s.Passes) << e.Message().toStdString();
            EXPECT_EQ(e.Message(), "Invalid Username or Password");
        }
        ASSERT_EQ(Window->Session(), session);
        EXPECT_EQ(session->gf->username.toStdString(), "marker");
        ASSERT_NE(session->Connection, nullptr);
        EXPECT_EQ(session->gf->AppName, s.App);
        // A wrong password leaves the session connected, with its number taken.
        const int no = session->Connection->ConnectNo;
        if (lastNo.contains(s.App))
            EXPECT_EQ(no, lastNo.value(s.App) + 1);
        else
            EXPECT_GT(no, 0);
        lastNo[s.App] = no;
        EXPECT_EQ(AppRows(server, s.App, QStringLiteral("select max(connectno) from connectinfo")),
                  QStringList({QString::number(no)}));
    }
    const QString written = AllWrittenText();
    for (const QString& secret : {kAppPassword, server.Password, admin, QStringLiteral("Pw_b")})
        EXPECT_FALSE(written.contains(secret)) << secret.toStdString();
}

TEST_P(WindowOnServer, WithTracingOnNoPasswordReachesTheTrace)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    const QString app = FreshUser(server, QStringLiteral("traced"));
    WriteHomeFile("Qvprops.xml", "<Qvprops><qvpmgrtrace>true</qvpmgrtrace></Qvprops>");
    // Every sign-in starts the trace file again: what each trace held is kept before it goes, by
    // a timer while a command runs and after each step.
    QString traced, current;
    auto keep = [&] {
        const QString now = ReadHomeFile(QStringLiteral("tracemsg.txt"));
        if (!now.startsWith(current))
            traced += current;
        current = now;
    };
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, keep);
    timer.start();
    SignIn(server, Type());
    Create(app, QStringLiteral("Traced"), kAppPassword);
    ASSERT_EQ(Texts(), QStringList({"Application " + app + " has been created successfully"}));
    keep();
    // The settings row carries a mail node with the mail password and a key: the sign-in's
    // settings load traces the settings, masked.
    AppExec(server, app,
            QStringLiteral("update qvprops set props = replace(props, '<props LocalNum=\"1\">', '<props LocalNum=\"1\">"
                           "<mail><host>mail.example</host><userid>m</userid><password>%1</password>"
                           "<apikey>%2</apikey></mail>') where name = 'app'")
                .arg(kMailPassword, kMailKey));
    Window->ShowAppLoginPanel();
    Choose("cbApplist", app);
    Edit("ebAppusername")->setText(QStringLiteral("admin"));
    Edit("ebAppPwd")->setText(TAppTables::DefaultAdminPassword());
    EXPECT_TRUE(Window->AppLogin());
    keep();
    EXPECT_TRUE((traced + current).contains(QStringLiteral("<host>mail.example</host>")));
    Command("Change App. Password");
    SignIn(server, Type(), app, kAppPassword);
    Rec.Clear();
    Edit("ebNewpwd")->setText(kNewPassword);
    Edit("ebConfmpwd")->setText(kNewPassword);
    Button("btnMappApply")->click();
    EXPECT_EQ(Texts(), QStringList({QStringLiteral("Password changed successfully")}));
    keep();
    EXPECT_EQ(RemoveThroughForm(server, app), "Application removed successfully");
    keep();
    timer.stop();
    traced += current;
    // The statements that carry a password were traced, without it.
    EXPECT_TRUE(traced.contains(QStringLiteral("create user "))) << traced.left(2000).toStdString();
    EXPECT_TRUE(traced.contains(QStringLiteral(" ********"))) << traced.left(2000).toStdString();
    const QString all = traced + AllWrittenText();
    for (const QString& secret :
         {kAppPassword, kNewPassword, server.Password, TAppTables::DefaultAdminPassword(), kMailPassword, kMailKey})
        EXPECT_FALSE(all.contains(secret)) << secret.toStdString() << "\n"
                                           << all.mid(std::max<qsizetype>(0, all.indexOf(secret) - 300), 400).toStdString();
}

TEST_P(WindowOnServer, InputWhileACreationRunsIsNotTaken)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    const QString app = FreshUser(server, QStringLiteral("busy"));
    SignIn(server, Type());
    ASSERT_TRUE(Button("btnCrappCreate")->isEnabled()) << Texts().join(" | ").toStdString();
    // While the creation lets the window repaint, the user presses Cancel, picks another
    // command, presses Create again and closes the window.
    int clicks = 0;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (clicks++ > 3)
            return;
        Button("btnCrappCancel")->click();
        Command("Remove Application");
        Button("btnCrappCreate")->click();
        Window->close();
    });
    timer.start();
    Create(app, QStringLiteral("Busy"), kAppPassword);
    timer.stop();
    EXPECT_GT(clicks, 0);
    EXPECT_EQ(Texts(), QStringList({"Application " + app + " has been created successfully"}));
    EXPECT_EQ(Listed(app), app);
    EXPECT_TRUE(RoleExists(server, app));
    EXPECT_EQ(Window->ActionName(), "createapp");
    EXPECT_EQ(Find<QTreeWidget>("CategoryButton")->currentItem()->text(0), "Create Application");
    EXPECT_TRUE(Window->isVisible());
    // Once the command has ended the window takes input again.
    Command("Remove Application");
    EXPECT_EQ(Window->ActionName(), "removeapp");
}

TEST_P(WindowOnServer, AFailureAfterTheCreationLeavesOnlyCancel)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    const QString app = FreshUser(server, QStringLiteral("halfway"));
    // The trace of the first patch folder cannot be written: the run stops after the application
    // was created and listed, and the session of the sign-in is gone.
    QDir().mkpath(HomePath(QStringLiteral("RunPatchesTrace_BSImport.txt")));
    SignIn(server, Type());
    Create(app, QStringLiteral("Halfway"), kAppPassword);
    ASSERT_EQ(Texts().size(), 1);
    EXPECT_TRUE(Texts().first().startsWith("Cannot write the patch trace file")) << Texts().first().toStdString();
    EXPECT_EQ(Listed(app), app);
    // The panel keeps its entries; Create has no session left to work on, Cancel starts over.
    EXPECT_EQ(Edit("ebCrappname")->text(), app);
    EXPECT_FALSE(Button("btnCrappCreate")->isEnabled());
    ASSERT_TRUE(Button("btnCrappCancel")->isEnabled());
    Button("btnCrappCancel")->click();
    EXPECT_TRUE(Button("btnLogin")->isEnabled());
    EXPECT_EQ(Edit("ebCrappname")->text(), "");
    EXPECT_EQ(Texts().size(), 1);
}

TEST_P(WindowOnServer, AFailedImportDoesNotLeaveTheUserAskedToWait)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    // Each way the run can stop after the application was made, with what puts it right again.
    struct Case {
        const char* What;
        std::function<void()> Break;
        std::function<void()> Mend;
        const char* Message;
    };
    const Case cases[] = {
        {"the sign-in to the new application", [this] { WriteHomeFile(QStringLiteral("Qvprops.xml"), "<Qvprops>"); },
         [this] { QFile::remove(HomePath(QStringLiteral("Qvprops.xml"))); }, "The local settings file "},
        {"the patches before the import",
         [this] { QDir().mkpath(HomePath(QStringLiteral("RunPatchesTrace_BSImport.txt"))); },
         [this] { QDir().rmdir(HomePath(QStringLiteral("RunPatchesTrace_BSImport.txt"))); },
         "Cannot write the patch trace file"},
        {"the patches after the import",
         [this] { QDir().mkpath(HomePath(QStringLiteral("RunPatchesTrace_ASImport.txt"))); },
         [this] { QDir().rmdir(HomePath(QStringLiteral("RunPatchesTrace_ASImport.txt"))); },
         "Cannot write the patch trace file"},
    };
    for (const Case& c : cases) {
        const QString app = FreshUser(server, QStringLiteral("wait"));
        SignIn(server, Type());
        ASSERT_TRUE(Button("btnCrappCreate")->isEnabled()) << c.What << ": " << Texts().join(" | ").toStdString();
        c.Break();
        TStatusWatchUI watch(Label("lblStatus"));
        {
            TScopedUI scope(watch);
            Create(app, QStringLiteral("Wait"), kAppPassword);
        }
        c.Mend();
        ASSERT_EQ(watch.Texts().size(), 1) << c.What << ": " << watch.Texts().join(" | ").toStdString();
        EXPECT_TRUE(watch.Texts().first().startsWith(QLatin1String(c.Message)))
            << c.What << ": " << watch.Texts().first().toStdString();
        EXPECT_EQ(Listed(app), app) << c.What;
        // The failure is shown, and the panel left, without the run's "Please wait".
        EXPECT_EQ(watch.Seen, QStringList({QString()})) << c.What;
        EXPECT_EQ(Label("lblStatus")->text(), "") << c.What;
        Button("btnCrappCancel")->click();
    }
}

// The server goes away in the middle of the table list and the user gives up the reconnect:
// the clean-up cannot reach the server either. The application stays in the list, marked as
// unfinished, with its password file, and Remove Application finishes the job once the server is
// back. On PostgreSQL the list was one transaction: the server holds no table of it.
TEST_P(WindowOnServer, ACreationCutOffFromTheServerIsKeptForRemoval)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    const QString app = FreshUser(server, QStringLiteral("cut"));
    TCutProxy relay(server.Host, server.Port);
    relay.CutWhenSent(QByteArrayLiteral("qvusers"));
    SignIn(Type(), relay.HostPort(), server.User, server.Password);
    ASSERT_TRUE(Button("btnCrappCreate")->isEnabled()) << Texts().join(" | ").toStdString();
    Rec.QueueAnswer(mrAbort);
    Create(app, QStringLiteral("Cut off"), kAppPassword);
    ASSERT_TRUE(relay.IsCut());
    EXPECT_TRUE(Texts().contains(QStringLiteral("DataBase Connection lost due to Network problem.")))
        << Texts().join(" | ").toStdString();
    ASSERT_FALSE(Texts().isEmpty());
    const QString last = Texts().last();
    EXPECT_TRUE(last.contains(QStringLiteral("What the creation made could not be removed"))) << last.toStdString();
    EXPECT_TRUE(last.contains(QStringLiteral("The application ") + app
                              + QStringLiteral(" stays in the application list, marked as unfinished, with its "
                                               "password file: remove it with Remove Application when the server "
                                               "can be reached.")))
        << last.toStdString();
    EXPECT_FALSE(last.contains(kAppPassword));

    // What the list and the folder keep, and what the server holds.
    EXPECT_TRUE(ReadHomeFile("qvapps.xml").contains(QStringLiteral("<%1 unfinished=\"yes\">").arg(app)))
        << ReadHomeFile("qvapps.xml").toStdString();
    EXPECT_TRUE(QFileInfo::exists(HomePath(app + QStringLiteral(".pwd"))));
    EXPECT_TRUE(RoleExists(server, app));
    if (Pg()) {
        TPlainConnection db(server, "PG", server.User, server.Password, QStringLiteral("vazedida"));
        EXPECT_EQ(db.Scalar(QStringLiteral("select count(*) from pg_tables where schemaname = '%1'").arg(app)),
                  QStringLiteral("0"));
    } else {
        EXPECT_TRUE(SchemaExists(server, app));
    }
    // It cannot be signed in to.
    Window->ShowAppLoginPanel();
    EXPECT_EQ(Combo("cbApplist")->findText(app), -1);

    // The server is back: Remove Application finishes the job.
    relay.Resume();
    Rec.Clear();
    Command("Remove Application");
    SignIn(Type(), relay.HostPort(), server.User, server.Password);
    ASSERT_TRUE(Button("btnRmvapp")->isEnabled()) << Texts().join(" | ").toStdString();
    Choose("cbRmvapplist", app);
    Rec.QueueAnswer(mrYes);
    Button("btnRmvapp")->click();
    EXPECT_EQ(LastText(), QStringLiteral("Application removed successfully")) << Texts().join(" | ").toStdString();
    EXPECT_EQ(Listed(app), QString());
    EXPECT_FALSE(ReadHomeFile("qvapps.xml").contains(app));
    EXPECT_FALSE(QFileInfo::exists(HomePath(app + QStringLiteral(".pwd"))));
    EXPECT_FALSE(RoleExists(server, app));
    EXPECT_FALSE(SchemaExists(server, app));
}

// A list entry marked unfinished whose creation never got as far as the user: Remove finds
// nothing on the server and takes the entry away.
TEST_P(WindowOnServer, RemovingAnUnfinishedEntryLeavesOutWhatIsNotThere)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    const QString app = FreshUser(server, QStringLiteral("never"));
    WriteHomeFile("qvapps.xml", QStringLiteral("<connections><%1 unfinished=\"yes\"><type>db</type><db>%2</db>"
                                               "<version/><driver>dbx</driver><dbcon>%3</dbcon><dbuser>%1</dbuser>"
                                               "</%1></connections>")
                                    .arg(app, Type().toLower(), HostPort(server))
                                    .toUtf8());
    WriteHomeFile(app + QStringLiteral(".pwd"), "00011234\r\n");
    EXPECT_EQ(RemoveThroughForm(server, app), QStringLiteral("Application removed successfully"))
        << Texts().join(" | ").toStdString();
    EXPECT_EQ(Listed(app), QString());
    EXPECT_FALSE(QFileInfo::exists(HomePath(app + QStringLiteral(".pwd"))));
    // The same entry without the mark is a finished application: its missing user is an error.
    WriteHomeFile("qvapps.xml", QStringLiteral("<connections><%1><type>db</type><db>%2</db><version/>"
                                               "<driver>dbx</driver><dbcon>%3</dbcon><dbuser>%1</dbuser></%1>"
                                               "</connections>")
                                    .arg(app, Type().toLower(), HostPort(server))
                                    .toUtf8());
    Rec.Clear();
    EXPECT_EQ(RemoveThroughForm(server, app), QStringLiteral("Failed to remove application"))
        << Texts().join(" | ").toStdString();
    EXPECT_EQ(Listed(app), app);
}

INSTANTIATE_TEST_SUITE_P(Servers, WindowOnServer, ::testing::ValuesIn(kServers));
INSTANTIATE_TEST_SUITE_P(Servers, WindowOnPostgre, ::testing::Values(kServers[0]));
INSTANTIATE_TEST_SUITE_P(Servers, WindowOnMariaDB, ::testing::Values(kServers[1]));
