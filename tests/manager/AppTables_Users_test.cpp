// Database users and their schemas on the PostgreSQL and MariaDB of scripts/test-servers:
// checking a name, creating, re-passwording and dropping, the password file, and what the trace
// may see.

#include "AppTablesTestSupport.h"

#include "Errors.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace {

// One parameter row of the suite. The three keys go to different helpers: Prefix to
// QV_REQUIRE_SERVER and the test name, Kind to TPlainConnection and Pg(), DbType to AdminSession
// and NewAppTables. They are not interchangeable, as the MariaDB row shows with "MY" and
// "mariadb".
struct TServerCase {
    const char* Prefix; // QV_TEST_<prefix>_*
    const char* Kind;   // plain connection kind
    const char* DbType; // database type key of the sign-in
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it a
// failure would show the struct's raw bytes, which here are pointers.
std::ostream& operator<<(std::ostream& os, const TServerCase& c)
{
    return os << c.DbType;
}

// A further row runs every TEST_P of the fixture against that server too. Pg() takes any Kind
// other than "PG" for the MariaDB branch, and Prefix must stay unique because it becomes the
// test's name suffix.
const TServerCase kServers[] = {{"PG", "PG", "postgre"}, {"MY", "MY", "mariadb"}};

// A test first stores its server in Server and then calls MakeNames(). TearDown relies on both, so
// a test that creates something before these two steps would leave it on the server.
class AppTablesUsers : public AppTablesTest, public ::testing::WithParamInterface<TServerCase> {
protected:
    // Kind is a plain char pointer, so it is wrapped to compare the text; comparing the pointers
    // would depend on how literals are stored.
    bool Pg() const { return QLatin1String(GetParam().Kind) == QLatin1String("PG"); }

    // Gives the test fresh names, so that a run does not meet what another one created. With User
    // "qvsales1" and Database "qverp1", Combined is qvsales1\qverp1: the role before the
    // backslash, the database after it.
    void MakeNames()
    {
        User = UniqueTestName(QStringLiteral("qvsales"));
        Database = UniqueTestName(QStringLiteral("qverp"));
        Combined = User + u'\\' + Database;
        App = QStringLiteral("App") + UniqueTestName(QStringLiteral("x"));
    }

    // Runs after a failed assertion as well, so it assumes nothing about how far the test got: "if
    // exists" covers what was never created. Exceptions stop here so that the base class's
    // TearDown is still reached.
    void TearDown() override
    {
        if (Server && !User.isEmpty()) {
            try {
                TPlainConnection admin(*Server, GetParam().Kind);
                if (Pg()) {
                    // The database goes before the role, because PostgreSQL refuses to drop a role
                    // that still owns objects or holds rights somewhere. "with (force)" ends
                    // sessions that are still connected to the database, which would otherwise
                    // block the drop.
                    admin.TryExec(QStringLiteral("drop database if exists \"%1\" with (force)").arg(Database));
                    admin.TryExec(QStringLiteral("drop role if exists \"%1\"").arg(User));
                } else {
                    // A MariaDB database has no owner, so here the order of the two drops does not
                    // matter. A user name without a host part means `%`, the host that the grants
                    // checked further down also show.
                    admin.TryExec(QStringLiteral("drop user if exists `%1`").arg(User));
                    admin.TryExec(QStringLiteral("drop database if exists `%1`").arg(Database));
                }
            } catch (const std::exception&) {
            }
        }
        AppTablesTest::TearDown();
    }

    // The file is named after the user part alone, not after Combined. A file that cannot be
    // opened gives a null string, so to a caller a missing file looks like an empty one. Latin-1
    // turns each byte into one character, so no byte is lost in reading.
    QString PasswordFileText() const
    {
        QFile f(HomePath(User + QStringLiteral(".pwd")));
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromLatin1(f.readAll());
    }

    // Selects the name itself, so a non-empty result means that the row is there. The query goes
    // through an administrator's connection, since it reads the server's own account tables.
    bool UserExists(TPlainConnection& admin)
    {
        return Pg() ? !admin.Scalar(QStringLiteral("select rolname from pg_roles where rolname = '%1'").arg(User)).isEmpty()
                    : !admin.Scalar(QStringLiteral("select user from mysql.user where user = '%1'").arg(User)).isEmpty();
    }

    // Stays empty until the test has got its server, which tells TearDown whether there is
    // anything to connect to.
    std::optional<TestServer> Server;
    QString User, Database, Combined, App;
};

// Follows one application through its life with two administrator sessions: the first creates it,
// the second is refused the same name, then changes the password and drops it. The steps build on
// each other, so their order must stay.
TEST_P(AppTablesUsers, CreatesChecksRepasswordsAndDropsACombinedName)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    MakeNames();
    const QString type = QLatin1String(GetParam().DbType);
    // A single quote, a backslash, a double quote and a letter beyond ASCII: each must arrive as
    // written (on PostgreSQL and MariaDB inside the verifier or hash made here).
    const QString pwd = QStringLiteral("it's a\\b \"q\" \u00e9");

    auto dbm = AdminSession(server, type);
    // Capturing starts before the first call on the TAppTables object, so that the later search
    // for the password covers the creation as well.
    CaptureTrace(*dbm);
    auto a = NewAppTables(*dbm, type, Combined, App, HostPort(server));
    ASSERT_TRUE(a->ValidateUser(Combined, QStringLiteral("User")));
    // The database name is newly made, so the check must not find one. The same flag is expected
    // to be true on PostgreSQL once the database exists.
    EXPECT_FALSE(a->DBFound);
    // A link planted where the password file goes is replaced, its target left as it was.
    const QString victim = WriteHomeFile(QStringLiteral("elsewhere/victim.txt"), "untouched");
    ASSERT_TRUE(QFile::link(victim, HomePath(User + QStringLiteral(".pwd"))));
    ASSERT_TRUE(a->CreateDBUser(Combined, pwd));
    EXPECT_FALSE(QFileInfo(HomePath(User + QStringLiteral(".pwd"))).isSymLink());
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("untouched"));
    }

    // PostgreSQL's schema is the role's; a MySQL/MariaDB application's tables live in its database.
    EXPECT_EQ(a->DBUser, Pg() ? User : Database);

    // The password file: owner-only, one line that decodes to the password.
    const QFile::Permissions perms = QFile::permissions(HomePath(User + QStringLiteral(".pwd")));
    // The mask picks the read and write bits of group and others, and all four must be clear. The
    // owner's own bits are masked out and not compared.
    EXPECT_EQ(perms & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
    const QString line = PasswordFileText();
    ASSERT_TRUE(line.endsWith(QStringLiteral("\r\n"))) << line.toStdString();
    // The line break is not part of the stored form, so it is trimmed before decoding. The result
    // must equal the password character for character, including the é.
    EXPECT_EQ(dbm->gf->GetPassword(Trim(line)), pwd);

    // The new user signs in to its database with exactly that password.
    {
        // Signing in with the plain password shows that the verifier or hash computed on the
        // client is the one the server derives from the same text. A wrong escape of the quote or
        // the backslash would fail here.
        TPlainConnection asUser(server, GetParam().Kind, User, pwd, Database);
        EXPECT_TRUE(asUser.Ok()) << asUser.Error().toStdString();
        if (Pg() && asUser.Ok()) {
            // current_schema() gives the first schema on the search path that exists, so this
            // holds only if the schema was created and the role's path leads to it.
            EXPECT_EQ(asUser.Scalar(QStringLiteral("select current_schema()")), User);
            // The cast of regrole to text puts quotes around a name that needs them, so this
            // comparison relies on User being a plain lower-case name.
            EXPECT_EQ(asUser.Scalar(QStringLiteral("select nspowner::regrole::text from pg_namespace where nspname = '%1'")
                                        .arg(User)),
                      User);
        }
    }

    // No trace or log line saw the password, raw or as its literal; the trace did see the
    // statements.
    ASSERT_FALSE(TraceLines().isEmpty());
    // The searched fragments end before the backslash, so they match however a statement escapes
    // the rest. The first is the raw text, the second has the quote doubled as in an SQL literal.
    for (const QString& t : TraceLines() + LogText().split(QStringLiteral("\r\n"))) {
        EXPECT_FALSE(t.contains(QStringLiteral("it's a"))) << t.toStdString();
        EXPECT_FALSE(t.contains(QStringLiteral("it''s a"))) << t.toStdString();
    }
    // Shows that the creating statement itself was traced; without this, a trace that skipped it
    // would pass the loop above.
    EXPECT_TRUE(TraceLines().join(u'\n').contains(QStringLiteral("create user")));

    // The same name again is refused.
    auto dbm2 = AdminSession(server, type);
    auto b = NewAppTables(*dbm2, type, Combined, App, HostPort(server));
    try {
        // A name in use is reported by an exception and not by a false result, so reaching the
        // next line is the failure. The message repeats the whole combined name as it was given.
        b->ValidateUser(Combined, QStringLiteral("User"));
        ADD_FAILURE() << "an existing name passed the check";
    } catch (const EQvError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("User name ") + Combined + QStringLiteral(" already exists"));
    }
    // The check records that the database exists before it refuses the name, so the flag is set
    // although the call ended in an exception.
    if (Pg()) {
        EXPECT_TRUE(b->DBFound);
    }

    // A new password: the file follows and only the new one signs in.
    const QString pwd2 = QStringLiteral("n3w'pass\\2");
    // Goes through the object whose check was just refused: changing a password and dropping need
    // an existing user, not a successful ValidateUser.
    ASSERT_TRUE(b->ChangeDBUserassword(Combined, pwd2));
    EXPECT_EQ(dbm2->gf->GetPassword(Trim(PasswordFileText())), pwd2);
    {
        TPlainConnection asNew(server, GetParam().Kind, User, pwd2, Database);
        EXPECT_TRUE(asNew.Ok()) << asNew.Error().toStdString();
        // Without this sign-in the test would not notice a server that accepts any password. Both
        // connections go out of scope before the user is dropped.
        TPlainConnection asOld(server, GetParam().Kind, User, pwd, Database);
        EXPECT_FALSE(asOld.Ok());
    }

    // Dropping removes the user and its schema or database.
    ASSERT_TRUE(b->DropUser(Combined, App));
    TPlainConnection admin(server, GetParam().Kind);
    EXPECT_FALSE(UserExists(admin));
    if (Pg()) {
        // Each PostgreSQL database has its own pg_namespace, so the count must come from a session
        // inside Database. That database is still there after DropUser; TearDown removes it.
        TPlainConnection inDb(server, GetParam().Kind, Database);
        EXPECT_EQ(inDb.Scalar(QStringLiteral("select count(*) from pg_namespace where nspname = '%1'").arg(User)),
                  QStringLiteral("0"));
    } else {
        EXPECT_EQ(admin.Scalar(QStringLiteral("select count(*) from information_schema.schemata where schema_name = '%1'")
                                   .arg(Database)),
                  QStringLiteral("0"));
    }
}

// The name is taken by a role on PostgreSQL but by a database on MariaDB, where a name without a
// backslash has to be free as a database too. Both give the same message.
TEST_P(AppTablesUsers, RefusesAnExistingUserName)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    MakeNames();
    const QString type = QLatin1String(GetParam().DbType);
    {
        TPlainConnection admin(server, GetParam().Kind);
        if (Pg())
            admin.Exec(QStringLiteral("create user \"%1\"").arg(User));
        else
            admin.Exec(QStringLiteral("create database `%1`").arg(User));
    }
    auto dbm = AdminSession(server, type);
    auto a = NewAppTables(*dbm, type, User, App);
    try {
        a->ValidateUser(User, QStringLiteral("User"));
        ADD_FAILURE() << "an existing name passed the check";
    } catch (const EQvError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("User name ") + User + QStringLiteral(" already exists"));
    }
    // On MariaDB the database made above carries the name in User, while TearDown drops the
    // database named in Database, so this one has to go here.
    if (!Pg()) {
        TPlainConnection admin(server, GetParam().Kind);
        admin.TryExec(QStringLiteral("drop database `%1`").arg(User));
    }
}

// What the new user may do: sign in and own its schema (PostgreSQL) or its database (MariaDB),
// and nothing on the server beyond that. The server's own settings stay as they were.
TEST_P(AppTablesUsers, TheNewUserOwnsItsSchemaAndNothingBeyond)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    MakeNames();
    const QString type = QLatin1String(GetParam().DbType);
    const QString pwd = QStringLiteral("Rights_pw1");
    TPlainConnection admin(server, GetParam().Kind);
    const QString globals = QStringLiteral("select concat(@@global.tx_isolation, ',', "
                                           "@@global.log_bin_trust_function_creators)");
    // Read before AdminSession opens, so a setting changed by the sign-in itself would show in the
    // comparison as well as one changed by the creation.
    const QString globalsBefore = Pg() ? QString() : admin.Scalar(globals);
    auto dbm = AdminSession(server, type);
    auto a = NewAppTables(*dbm, type, Combined, App, HostPort(server));
    ASSERT_TRUE(a->ValidateUser(Combined, QStringLiteral("User")));
    ASSERT_TRUE(a->CreateDBUser(Combined, pwd));

    if (Pg()) {
        // The values follow the order of the columns: the two that are true are rolcanlogin and
        // rolinherit, and -1 means no limit on connections. The next query adds that the role is a
        // member of no other role, so it has nothing to inherit.
        EXPECT_EQ(admin.Rows(QStringLiteral("select rolsuper, rolcreaterole, rolcreatedb, rolcanlogin, rolreplication, "
                                            "rolbypassrls, rolinherit, rolconnlimit from pg_roles where rolname = '%1'")
                                 .arg(User)),
                  QStringList{QStringLiteral("false|false|false|true|false|false|true|-1")});
        EXPECT_EQ(admin.Scalar(QStringLiteral("select count(*) from pg_auth_members m join pg_roles r on r.oid = "
                                              "m.member where r.rolname = '%1'")
                                   .arg(User)),
                  QStringLiteral("0"));
        // CREATE on a database is the right to make schemas in it, which the role is meant to have
        // in its own database.
        EXPECT_EQ(admin.Scalar(QStringLiteral("select has_database_privilege('%1', '%2', 'CREATE')").arg(User, Database)),
                  QStringLiteral("true"));
    } else {
        // The password arrived as its hash; the grants are the database's alone.
        const QString hash = TAppTables::MySqlNativeHash(pwd);
        // The whole list is compared, so one grant too many fails the test. USAGE on *.* stands
        // for no global privilege at all; the second line is the only one that gives rights.
        EXPECT_EQ(admin.Rows(QStringLiteral("show grants for `%1`@`%`").arg(User)),
                  (QStringList{QStringLiteral("GRANT USAGE ON *.* TO `%1`@`%` IDENTIFIED BY PASSWORD '%2'").arg(User, hash),
                               QStringLiteral("GRANT ALL PRIVILEGES ON `%1`.* TO `%2`@`%`").arg(Database, User)}));
        EXPECT_EQ(admin.Rows(QStringLiteral("select plugin, authentication_string from mysql.user where user = '%1'")
                                 .arg(User)),
                  QStringList{QStringLiteral("mysql_native_password|") + hash});
        EXPECT_EQ(admin.Scalar(globals), globalsBefore);
    }

    // As itself the user works in its own place and gets no further.
    TPlainConnection asUser(server, GetParam().Kind, User, pwd, Database);
    ASSERT_TRUE(asUser.Ok()) << asUser.Error().toStdString();
    // The table must exist before the refused statements run: with it in place, the copy from a
    // program cannot fail merely because own_t is missing.
    asUser.Exec(QStringLiteral("create table own_t (a int)"));
    asUser.Exec(QStringLiteral("insert into own_t values (1)"));
    const QStringList refused =
        Pg() ? QStringList{QStringLiteral("create database %1_x").arg(User), QStringLiteral("create role %1_x").arg(User),
                           QStringLiteral("grant pg_execute_server_program to \"%1\"").arg(User),
                           QStringLiteral("alter role \"%1\" createrole").arg(User),
                           QStringLiteral("copy own_t from program 'true'")}
             : QStringList{QStringLiteral("create database %1_x").arg(User),
                           QStringLiteral("select count(*) from mysql.user"),
                           QStringLiteral("set global log_bin_trust_function_creators = 1"),
                           QStringLiteral("grant all on *.* to `%1`").arg(User),
                           QStringLiteral("create user `%1_x`").arg(User)};
    // Any error counts as a refusal, so each statement in the list has to be valid SQL for its
    // server; a typing mistake would pass unnoticed.
    for (const QString& sql : refused)
        EXPECT_THROW(asUser.Exec(sql), std::runtime_error) << sql.toStdString();
}

// The checks before a creation refuse a name the server reserves, and the name of any account or
// database that exists (an account that cannot sign in as well), with nothing sent that creates.
TEST_P(AppTablesUsers, RefusesReservedWordsAndNamesThatExist)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    MakeNames();
    const QString type = QLatin1String(GetParam().DbType);
    {
        // An account of the name without a database, and one that cannot sign in.
        TPlainConnection admin(server, GetParam().Kind);
        admin.Exec(Pg() ? QStringLiteral("create role \"%1\" nologin").arg(User)
                        : QStringLiteral("create role `%1`").arg(User));
    }
    struct TCase {
        QString Name;
        QString Message; // empty: the name is free
    };
    const QString reserved = QStringLiteral(" is a reserved word of the database server");
    const QString exists = QStringLiteral(" already exists");
    QList<TCase> cases = {{QStringLiteral("select"), QStringLiteral("User name select") + reserved},
                          {User, QStringLiteral("User name ") + User + exists}};
    // Reserved words differ by server: "user" is refused on PostgreSQL and free on MariaDB. In a
    // combined name the part after the backslash is checked as well, and the message names that
    // part alone, so qvsales\select is reported as "select". "name" is a PostgreSQL keyword that
    // is not reserved, so it must pass.
    if (Pg())
        cases << TCase{QStringLiteral("user"), QStringLiteral("User name user") + reserved}
              << TCase{QStringLiteral("authorization"), QStringLiteral("User name authorization") + reserved}
              << TCase{QStringLiteral("qvsales\\select"), QStringLiteral("User name select") + reserved}
              << TCase{QStringLiteral("postgres"), QStringLiteral("User name postgres") + exists}
              << TCase{QStringLiteral("name"), QString()};
    else
        cases << TCase{QStringLiteral("int"), QStringLiteral("User name int") + reserved}
              << TCase{QStringLiteral("qvsales\\key"), QStringLiteral("User name key") + reserved}
              << TCase{QStringLiteral("root"), QStringLiteral("User name root") + exists}
              << TCase{QStringLiteral("mysql"), QStringLiteral("User name mysql") + exists}
              << TCase{QStringLiteral("user"), QString()};
    auto dbm = AdminSession(server, type);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        // All cases share one session, but each gets an object of its own, so nothing that a
        // refused check recorded reaches the next case.
        auto a = NewAppTables(*dbm, type, c.Name, App);
        try {
            // Both outcomes are covered: "select" must throw the expected text, and if it returns,
            // its non-empty Message fails the next line. A free name that throws fails in the
            // handler, where the text is compared with an empty one.
            EXPECT_TRUE(a->ValidateUser(c.Name, QStringLiteral("User")));
            EXPECT_TRUE(c.Message.isEmpty()) << "accepted";
        } catch (const EQvError& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
}

// The password file's length field has four digits: 9999 characters is the longest password that
// signs in again through it; a longer one is refused before anything is sent.
TEST_P(AppTablesUsers, TheLongestPasswordTheFileHoldsSignsIn)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    MakeNames();
    const QString type = QLatin1String(GetParam().DbType);
    QString longest;
    // The piece is 8 characters long, so 1250 rounds give 10000, and the truncation to 9999
    // removes the final space. The password thus ends in "x" and is full of characters that need
    // escaping.
    while (longest.size() < TAppTables::kMaxPasswordLength)
        longest += QStringLiteral("Ab1'\\\"x ");
    longest.truncate(TAppTables::kMaxPasswordLength);
    auto dbm = AdminSession(server, type);
    auto a = NewAppTables(*dbm, type, Combined, App, HostPort(server));
    ASSERT_TRUE(a->ValidateUser(Combined, QStringLiteral("User")));
    ASSERT_TRUE(a->CreateDBUser(Combined, longest));
    EXPECT_EQ(dbm->gf->GetPassword(Trim(PasswordFileText())), longest);
    {
        // Uses the password as read back from the file instead of the variable, so the whole way
        // from file to sign-in is tried at full length.
        TPlainConnection asUser(server, GetParam().Kind, User, dbm->gf->GetPassword(Trim(PasswordFileText())), Database);
        EXPECT_TRUE(asUser.Ok()) << asUser.Error().toStdString();
    }
    // Kept for the comparison after the refusal: neither the file nor the server's password may
    // change, and the last sign-in of the test checks the server's side.
    const QString before = PasswordFileText();
    auto dbm2 = AdminSession(server, type);
    auto b = NewAppTables(*dbm2, type, Combined, App, HostPort(server));
    try {
        b->ChangeDBUserassword(Combined, longest + u'y');
        ADD_FAILURE() << "a password of 10000 characters was taken";
    } catch (const EQvError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The password is longer than the password file can store (at most 9999 "
                                              "characters)"));
    }
    EXPECT_EQ(PasswordFileText(), before);
    TPlainConnection asUser(server, GetParam().Kind, User, longest, Database);
    EXPECT_TRUE(asUser.Ok()) << asUser.Error().toStdString();
}

// PostgreSQL: a name without a backslash goes into the platform's default database, and a role
// with capitals keeps its schema on the search path.
class AppTablesPgDefaultDatabase : public AppTablesTest {};

// The role's capitals are the point here: PostgreSQL folds an unquoted name to lower case, so a
// search path that names the schema without quotes would miss it.
TEST_F(AppTablesPgDefaultDatabase, APlainRoleWithCapitalsUsesTheDefaultDatabaseAndItsOwnSchema)
{
    QV_REQUIRE_SERVER(server, "PG");
    const QString role = QStringLiteral("QvCap") + UniqueTestName(QStringLiteral("_r"));
    const QString pwd = QStringLiteral("Cap-pw1");
    // Declared before the sessions, so it is destroyed after them, and it also runs when an ASSERT
    // leaves the test early. It keeps a reference to the server, which outlives it.
    struct Cleanup {
        const TestServer& s;
        QString role;
        // "drop owned" works on the current database and on rights to shared objects, so it has to
        // run inside the default database, before the role is dropped; rights left behind would
        // make the server keep the role. Exceptions are caught because one leaving a destructor
        // would end the program.
        ~Cleanup()
        {
            try {
                TPlainConnection inDb(s, "PG", QStringLiteral("vazedida"));
                inDb.TryExec(QStringLiteral("drop schema if exists \"%1\" cascade").arg(role));
                inDb.TryExec(QStringLiteral("drop owned by \"%1\"").arg(role));
                TPlainConnection admin(s, "PG");
                admin.TryExec(QStringLiteral("drop role if exists \"%1\"").arg(role));
            } catch (const std::exception&) {
            }
        }
    } cleanup{server, role};

    auto dbm = AdminSession(server, QStringLiteral("postgre"));
    auto a = NewAppTables(*dbm, QStringLiteral("postgre"), role, QStringLiteral("CapApp"));
    ASSERT_TRUE(a->ValidateUser(role, QStringLiteral("User")));
    ASSERT_TRUE(a->CreateDBUser(role, pwd));
    EXPECT_EQ(a->DBUser, role);

    {
        TPlainConnection asRole(server, "PG", role, pwd, QStringLiteral("vazedida"));
        ASSERT_TRUE(asRole.Ok()) << asRole.Error().toStdString();
        EXPECT_EQ(asRole.Scalar(QStringLiteral("select current_schema()")), role);
    }

    // A second application in the same default database finds the database and reuses it.
    auto dbm2 = AdminSession(server, QStringLiteral("postgre"));
    // This second name is only checked and never created, so there is nothing of it to remove.
    auto b = NewAppTables(*dbm2, QStringLiteral("postgre"), role + QStringLiteral("x"), QStringLiteral("CapApp2"));
    ASSERT_TRUE(b->ValidateUser(role + QStringLiteral("x"), QStringLiteral("User")));
    EXPECT_TRUE(b->DBFound);

    // The object was made for the other name: DropUser works on the role and application passed to
    // it.
    ASSERT_TRUE(b->DropUser(role, QStringLiteral("CapApp")));
    TPlainConnection admin(server, "PG");
    EXPECT_EQ(admin.Scalar(QStringLiteral("select count(*) from pg_roles where rolname = '%1'").arg(role)),
              QStringLiteral("0"));
}

// PostgreSQL writes a failing statement into its log with its text. The password goes to the
// server as the verifier it stores, so a failing creation or password change logs no password.
class AppTablesPgServerLog : public AppTablesTest {};

TEST_F(AppTablesPgServerLog, AFailingStatementLogsTheVerifierAndNoPassword)
{
    QV_REQUIRE_SERVER(server, "PG");
    const QString logPath = qEnvironmentVariable("QV_TEST_PG_LOG");
    if (logPath.isEmpty() || !QFileInfo::exists(logPath)) {
        // Under CI a missing log is a failure, so that this check cannot drop out unnoticed;
        // elsewhere the test is skipped.
        if (RunningUnderCI())
            FAIL() << "the test PostgreSQL's log is not known (QV_TEST_PG_LOG)";
        GTEST_SKIP() << "the test PostgreSQL's log is not known";
    }
    const QString role = UniqueTestName(QStringLiteral("qvlog"));
    const QString missing = UniqueTestName(QStringLiteral("qvnone"));
    // The time in milliseconds makes the text unique to this run, so a match in the log can only
    // come from the statements below.
    const QString pwd = QStringLiteral("Never_in_the_log_") + QString::number(QDateTime::currentMSecsSinceEpoch());
    struct Cleanup {
        const TestServer& s;
        QString role;
        ~Cleanup()
        {
            try {
                TPlainConnection admin(s, "PG");
                admin.TryExec(QStringLiteral("drop role if exists \"%1\"").arg(role));
            } catch (const std::exception&) {
            }
        }
    } cleanup{server, role};
    // The log's size before the first statement; reading starts from here, so earlier entries play
    // no part.
    const qint64 start = QFileInfo(logPath).size();

    auto dbm = AdminSession(server, QStringLiteral("postgre"));
    auto a = NewAppTables(*dbm, QStringLiteral("postgre"), role, QStringLiteral("LogApp"));
    ASSERT_TRUE(a->ValidateUser(role, QStringLiteral("User")));
    // Someone takes the name between the check and the creation: the server refuses the role.
    {
        TPlainConnection admin(server, "PG");
        admin.Exec(QStringLiteral("create role \"%1\"").arg(role));
    }
    EXPECT_THROW(a->CreateDBUser(role, pwd), EQvError);
    // The password file must not appear when the server has refused the creation, or it would hold
    // a password that belongs to no account.
    EXPECT_FALSE(QFileInfo::exists(HomePath(role + QStringLiteral(".pwd"))));
    // A new password for a role that is not there fails on the server as well.
    auto b = NewAppTables(*dbm, QStringLiteral("postgre"), missing, QStringLiteral("None"));
    EXPECT_THROW(b->ChangeDBUserassword(missing, pwd), EQvError);

    QString log;
    // The server writes its log on its own schedule, so this waits up to 600 times 100 ms, about a
    // minute. It waits for the name from the second failing statement: once that is in the log,
    // the first one is too.
    for (int i = 0; i < 600 && !log.contains(missing); ++i) {
        QFile f(logPath);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.errorString().toStdString();
        f.seek(start);
        log = QString::fromUtf8(f.readAll());
        if (!log.contains(missing))
            QThread::msleep(100);
    }
    EXPECT_TRUE(log.contains(QStringLiteral("create user \"%1\" with password 'SCRAM-SHA-256$").arg(role)))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("alter role \"%1\" with password 'SCRAM-SHA-256$").arg(missing)))
        << log.toStdString();
    // Means something only together with the two checks above, which show that both failing
    // statements did reach the log.
    EXPECT_FALSE(log.contains(pwd)) << log.toStdString();
}

// The last argument names the instances by prefix, so that a test reads as .../PG or .../MY
// instead of a number. GoogleTest accepts only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Servers, AppTablesUsers, ::testing::ValuesIn(kServers),
                         [](const ::testing::TestParamInfo<TServerCase>& i) {
                             return std::string(i.param.Prefix);
                         });

// ---------------------------------------------------------------------------------------------
// Names and passwords that cannot be expressed safely are refused before anything is sent.

struct TRefusalCase {
    const char* DbType;
    QString Name;
    QString Password;
    // Compared with the start of the message, so a text may go on, as the length message does with
    // its limit in brackets.
    const char* MessageStart;
};

class AppTablesRefusals : public AppTablesTest {};

TEST_F(AppTablesRefusals, RefusesUnsafeNamesAndPasswordsBeforeAnyStatement)
{
    // Each row has one fault, so the expected message shows which rule caught it. sales\erp is
    // split for PostgreSQL and MariaDB, where a bad second half is reported as the database name;
    // for Oracle the backslash itself makes the user name invalid. The name of 64 letters is one
    // over the limit.
    const TRefusalCase cases[] = {
        {"postgre", QStringLiteral("sales\"; drop role x; --"), QStringLiteral("pw"), "Invalid database user name"},
        {"postgre", QStringLiteral("sales\\erp db"), QStringLiteral("pw"), "Invalid database name"},
        {"postgre", QStringLiteral("1sales"), QStringLiteral("pw"), "Invalid database user name"},
        {"postgre", QString(64, u'a'), QStringLiteral("pw"), "Invalid database user name"},
        {"postgre", QStringLiteral("sales"), QStringLiteral("line\nbreak"), "The password holds a control character"},
        {"mariadb", QStringLiteral("sales`x"), QStringLiteral("pw"), "Invalid database user name"},
        {"mariadb", QStringLiteral("sales\\e-rp"), QStringLiteral("pw"), "Invalid database name"},
        {"mariadb", QStringLiteral(""), QStringLiteral("pw"), "Invalid database user name"},
        {"mysql", QStringLiteral("sales"), QString(QChar(0x4E2D)), "The password holds a character that the password file cannot store"},
        {"oracle", QStringLiteral("sales\\erp"), QStringLiteral("pw"), "Invalid database user name"},
        {"oracle", QStringLiteral("sales"), QStringLiteral("a\"b"), "An Oracle password cannot hold a double quotation mark"},
        {"ms sql", QStringLiteral("sales]x"), QStringLiteral("pw"), "Invalid database user name"},
        {"ms sql", QStringLiteral("sales"), QStringLiteral("tab\there"), "The password holds a control character"},
        {"postgre", QStringLiteral("sales"), QString(10000, u'p'), "The password is longer than the password file can store"},
        {"mariadb", QStringLiteral("sales"), QString(10000, u'p'), "The password is longer than the password file can store"},
        {"oracle", QStringLiteral("sales"), QString(10000, u'p'), "The password is longer than the password file can store"},
    };
    for (const TRefusalCase& c : cases) {
        SCOPED_TRACE(std::string(c.DbType) + " " + c.Name.toStdString());
        // A session without any connection: a statement that got through would fail differently.
        auto dbm = BareSession();
        auto a = NewAppTables(*dbm, QLatin1String(c.DbType), c.Name, QStringLiteral("App"));
        try {
            a->CreateDBUser(c.Name, c.Password);
            ADD_FAILURE() << "accepted";
        } catch (const EQvError& e) {
            EXPECT_TRUE(e.Message().startsWith(QLatin1String(c.MessageStart))) << e.Message().toStdString();
            // Passwords of one or two characters, such as "pw", are left out, since they could
            // occur in a message by chance.
            EXPECT_FALSE(e.Message().contains(c.Password) && !c.Password.isEmpty() && c.Password.size() > 2)
                << "the password is in the message";
        }
        EXPECT_FALSE(QFile::exists(HomePath(c.Name + QStringLiteral(".pwd"))));
    }
}

// Calls the static checks directly, so it needs neither a server nor a session. Each limit is
// tried on both sides: 9999 and 10000 characters for a password, 63 and 64 for a name.
TEST_F(AppTablesRefusals, AcceptsThePatternsEdges)
{
    // The password file keeps up to 9999 characters.
    EXPECT_NO_THROW(TAppTables::CheckPassword(QString(9999, u'p'), TAppTables::TDialect::Postgre));
    EXPECT_THROW(TAppTables::CheckPassword(QString(10000, u'p'), TAppTables::TDialect::Postgre), EQvError);

    const QString good[] = {QStringLiteral("a"), QStringLiteral("_x"), QStringLiteral("Sales_01"), QString(63, u'z')};
    for (const QString& n : good)
        EXPECT_TRUE(TAppTables::IsValidDbName(n)) << n.toStdString();
    // The name with a trailing line break is there because "$" in many regular expressions also
    // matches just before a final newline. The accented word shows that letters beyond ASCII are
    // refused.
    const QString bad[] = {QString(), QStringLiteral("9a"), QStringLiteral("a-b"), QStringLiteral("a b"),
                           QStringLiteral("a.b"), QStringLiteral("a\\b"), QStringLiteral("\u00e9t\u00e9"),
                           QStringLiteral("a\n"), QString(64, u'z')};
    for (const QString& n : bad)
        EXPECT_FALSE(TAppTables::IsValidDbName(n)) << n.toStdString();
}

} // namespace
