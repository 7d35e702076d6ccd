// Database users and their schemas on the PostgreSQL and MariaDB of scripts/test-servers:
// checking a name, creating, re-passwording and dropping, the password file, and what the trace
// may see.

#include "AppTablesTestSupport.h"

#include "Errors.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"

#include <QFile>

namespace {

struct TServerCase {
    const char* Prefix; // QV_TEST_<prefix>_*
    const char* Kind;   // plain connection kind
    const char* DbType; // database type key of the sign-in
};

std::ostream& operator<<(std::ostream& os, const TServerCase& c)
{
    return os << c.DbType;
}

const TServerCase kServers[] = {{"PG", "PG", "postgre"}, {"MY", "MY", "mariadb"}};

class AppTablesUsers : public AppTablesTest, public ::testing::WithParamInterface<TServerCase> {
protected:
    bool Pg() const { return QLatin1String(GetParam().Kind) == QLatin1String("PG"); }

    void MakeNames()
    {
        User = UniqueTestName(QStringLiteral("qvsales"));
        Database = UniqueTestName(QStringLiteral("qverp"));
        Combined = User + u'\\' + Database;
        App = QStringLiteral("App") + UniqueTestName(QStringLiteral("x"));
    }

    void TearDown() override
    {
        if (Server && !User.isEmpty()) {
            try {
                TPlainConnection admin(*Server, GetParam().Kind);
                if (Pg()) {
                    admin.TryExec(QStringLiteral("drop database if exists \"%1\" with (force)").arg(Database));
                    admin.TryExec(QStringLiteral("drop role if exists \"%1\"").arg(User));
                } else {
                    admin.TryExec(QStringLiteral("drop user if exists `%1`").arg(User));
                    admin.TryExec(QStringLiteral("drop database if exists `%1`").arg(Database));
                }
            } catch (const std::exception&) {
            }
        }
        AppTablesTest::TearDown();
    }

    QString PasswordFileText() const
    {
        QFile f(HomePath(User + QStringLiteral(".pwd")));
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromLatin1(f.readAll());
    }

    bool UserExists(TPlainConnection& admin)
    {
        return Pg() ? !admin.Scalar(QStringLiteral("select rolname from pg_roles where rolname = '%1'").arg(User)).isEmpty()
                    : !admin.Scalar(QStringLiteral("select user from mysql.user where user = '%1'").arg(User)).isEmpty();
    }

    std::optional<TestServer> Server;
    QString User, Database, Combined, App;
};

TEST_P(AppTablesUsers, CreatesChecksRepasswordsAndDropsACombinedName)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    MakeNames();
    const QString type = QLatin1String(GetParam().DbType);
    // A single quote, a backslash and a double quote: each must arrive as written.
    const QString pwd = QStringLiteral("it's a\\b \"q\"");

    auto dbm = AdminSession(server, type);
    CaptureTrace(*dbm);
    auto a = NewAppTables(*dbm, type, Combined, App, HostPort(server));
    ASSERT_TRUE(a->ValidateUser(Combined, QStringLiteral("User")));
    EXPECT_FALSE(a->DBFound);
    ASSERT_TRUE(a->CreateDBUser(Combined, pwd));

    // PostgreSQL's schema is the role's; a MySQL/MariaDB application's tables live in its database.
    EXPECT_EQ(a->DBUser, Pg() ? User : Database);

    // The password file: owner-only, one line that decodes to the password.
    const QFile::Permissions perms = QFile::permissions(HomePath(User + QStringLiteral(".pwd")));
    EXPECT_EQ(perms & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
    const QString line = PasswordFileText();
    ASSERT_TRUE(line.endsWith(QStringLiteral("\r\n"))) << line.toStdString();
    EXPECT_EQ(dbm->gf->GetPassword(Trim(line)), pwd);

    // The new user signs in to its database with exactly that password.
    {
        TPlainConnection asUser(server, GetParam().Kind, User, pwd, Database);
        EXPECT_TRUE(asUser.Ok()) << asUser.Error().toStdString();
        if (Pg() && asUser.Ok()) {
            EXPECT_EQ(asUser.Scalar(QStringLiteral("select current_schema()")), User);
            EXPECT_EQ(asUser.Scalar(QStringLiteral("select nspowner::regrole::text from pg_namespace where nspname = '%1'")
                                        .arg(User)),
                      User);
        }
    }

    // No trace or log line saw the password, raw or as its literal; the trace did see the
    // statements.
    ASSERT_FALSE(TraceLines().isEmpty());
    for (const QString& t : TraceLines() + LogText().split(QStringLiteral("\r\n"))) {
        EXPECT_FALSE(t.contains(QStringLiteral("it's a"))) << t.toStdString();
        EXPECT_FALSE(t.contains(QStringLiteral("it''s a"))) << t.toStdString();
    }
    EXPECT_TRUE(TraceLines().join(u'\n').contains(QStringLiteral("create user")));

    // The same name again is refused.
    auto dbm2 = AdminSession(server, type);
    auto b = NewAppTables(*dbm2, type, Combined, App, HostPort(server));
    try {
        b->ValidateUser(Combined, QStringLiteral("User"));
        ADD_FAILURE() << "an existing name passed the check";
    } catch (const EQvError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("User name ") + Combined + QStringLiteral(" already exists"));
    }
    if (Pg()) {
        EXPECT_TRUE(b->DBFound);
    }

    // A new password: the file follows and only the new one signs in.
    const QString pwd2 = QStringLiteral("n3w'pass\\2");
    ASSERT_TRUE(b->ChangeDBUserassword(Combined, pwd2));
    EXPECT_EQ(dbm2->gf->GetPassword(Trim(PasswordFileText())), pwd2);
    {
        TPlainConnection asNew(server, GetParam().Kind, User, pwd2, Database);
        EXPECT_TRUE(asNew.Ok()) << asNew.Error().toStdString();
        TPlainConnection asOld(server, GetParam().Kind, User, pwd, Database);
        EXPECT_FALSE(asOld.Ok());
    }

    // Dropping removes the user and its schema or database.
    ASSERT_TRUE(b->DropUser(Combined, App));
    TPlainConnection admin(server, GetParam().Kind);
    EXPECT_FALSE(UserExists(admin));
    if (Pg()) {
        TPlainConnection inDb(server, GetParam().Kind, Database);
        EXPECT_EQ(inDb.Scalar(QStringLiteral("select count(*) from pg_namespace where nspname = '%1'").arg(User)),
                  QStringLiteral("0"));
    } else {
        EXPECT_EQ(admin.Scalar(QStringLiteral("select count(*) from information_schema.schemata where schema_name = '%1'")
                                   .arg(Database)),
                  QStringLiteral("0"));
    }
}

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
    if (!Pg()) {
        TPlainConnection admin(server, GetParam().Kind);
        admin.TryExec(QStringLiteral("drop database `%1`").arg(User));
    }
}

// PostgreSQL: a name without a backslash goes into the platform's default database, and a role
// with capitals keeps its schema on the search path.
class AppTablesPgDefaultDatabase : public AppTablesTest {};

TEST_F(AppTablesPgDefaultDatabase, APlainRoleWithCapitalsUsesTheDefaultDatabaseAndItsOwnSchema)
{
    QV_REQUIRE_SERVER(server, "PG");
    const QString role = QStringLiteral("QvCap") + UniqueTestName(QStringLiteral("_r"));
    const QString pwd = QStringLiteral("Cap-pw1");
    struct Cleanup {
        const TestServer& s;
        QString role;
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
    auto b = NewAppTables(*dbm2, QStringLiteral("postgre"), role + QStringLiteral("x"), QStringLiteral("CapApp2"));
    ASSERT_TRUE(b->ValidateUser(role + QStringLiteral("x"), QStringLiteral("User")));
    EXPECT_TRUE(b->DBFound);

    ASSERT_TRUE(b->DropUser(role, QStringLiteral("CapApp")));
    TPlainConnection admin(server, "PG");
    EXPECT_EQ(admin.Scalar(QStringLiteral("select count(*) from pg_roles where rolname = '%1'").arg(role)),
              QStringLiteral("0"));
}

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
    const char* MessageStart;
};

class AppTablesRefusals : public AppTablesTest {};

TEST_F(AppTablesRefusals, RefusesUnsafeNamesAndPasswordsBeforeAnyStatement)
{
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
            EXPECT_FALSE(e.Message().contains(c.Password) && !c.Password.isEmpty() && c.Password.size() > 2)
                << "the password is in the message";
        }
        EXPECT_FALSE(QFile::exists(HomePath(c.Name + QStringLiteral(".pwd"))));
    }
}

TEST_F(AppTablesRefusals, AcceptsThePatternsEdges)
{
    const QString good[] = {QStringLiteral("a"), QStringLiteral("_x"), QStringLiteral("Sales_01"), QString(63, u'z')};
    for (const QString& n : good)
        EXPECT_TRUE(TAppTables::IsValidDbName(n)) << n.toStdString();
    const QString bad[] = {QString(), QStringLiteral("9a"), QStringLiteral("a-b"), QStringLiteral("a b"),
                           QStringLiteral("a.b"), QStringLiteral("a\\b"), QStringLiteral("\u00e9t\u00e9"),
                           QStringLiteral("a\n"), QString(64, u'z')};
    for (const QString& n : bad)
        EXPECT_FALSE(TAppTables::IsValidDbName(n)) << n.toStdString();
}

} // namespace
