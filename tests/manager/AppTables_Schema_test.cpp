// A new application's statement list run on the PostgreSQL and MariaDB of scripts/test-servers:
// every statement succeeds, the schema matches a golden file per server, the seed rows are there,
// the routines work, a failing statement is reported with its position, and the PostgreSQL
// application is removed again.

#include "AppTablesTestSupport.h"

#include "Errors.h"
#include "StringList.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uXDS.h"

#include <QCryptographicHash>
#include <QFile>

namespace {

// Creates real applications on two servers and inspects them from outside, through plain
// connections that do not share the manager's session. CreateUser signs in, makes a database user
// under unique names and returns the object; the test then runs the statement list, looks at the
// result and drops the user again, while TearDown removes whatever is left. The same tests run for
// PostgreSQL and MariaDB, and branch where the servers differ in schemas, transactions or
// sequences. The last fixture covers the table and function that stand in for a sequence when the
// session is of type mysql.
struct TServerCase {
    const char* Prefix;
    const char* DbType;
};

// googletest prints a parameter with this operator; without it a failure would show the bytes of
// the struct. It has to stand in the namespace of the type to be found.
std::ostream& operator<<(std::ostream& os, const TServerCase& c)
{
    return os << c.DbType;
}

// Prefix selects the test server and the kind of plain connection, DbType is the key the manager
// session signs in with.
const TServerCase kServers[] = {{"PG", "postgre"}, {"MY", "mariadb"}};

// Keeps every caption, where a real label would show just the last, so that a test can count them.
class TRecordingLabel : public IAppStatusLabel {
public:
    void SetCaption(const QString& text) override { Captions << text; }
    QStringList Captions;
};

// Clears is counted apart from Lines, since clearing removes the trace of what was there before.
class TRecordingMemo : public IAppStatusMemo {
public:
    void Clear() override
    {
        ++Clears;
        Lines.clear();
    }
    void Add(const QString& line) override { Lines << line; }
    int Clears = 0;
    QStringList Lines;
};

class TCountingBar : public IAppProgressBar {
public:
    void StepIt() override { ++Steps; }
    int Steps = 0;
};

// One application per test. CreateUser fills Server, User, Database and App, and SchemaName,
// SchemaDump and Table build on them, so it has to run first.
class AppTablesSchema : public AppTablesTest, public ::testing::WithParamInterface<TServerCase> {
protected:
    bool Pg() const { return QLatin1String(GetParam().Prefix) == QLatin1String("PG"); }
    const char* Kind() const { return GetParam().Prefix; }
    QString Type() const { return QLatin1String(GetParam().DbType); }
    // The schema the tables live in.
    QString SchemaName() const { return Pg() ? User : Database; }

    void TearDown() override
    {
        // Without CreateUser there are no names and nothing to drop.
        if (Server && !User.isEmpty()) {
            // Whatever is raised while cleaning up is dropped, so that the base class still gets
            // its TearDown.
            try {
                TPlainConnection admin(*Server, Kind());
                if (Pg()) {
                    // "force" ends the sessions that the test still has open on the database. The
                    // database goes before the role, because PostgreSQL refuses to drop a role
                    // that still owns objects.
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

    // Signs in as the administrator and creates the database user of a new application.
    std::unique_ptr<TAppTables> CreateUser(const TestServer& server, std::unique_ptr<TDBManager>& dbm)
    {
        // The server and the names are stored before anything is created, so TearDown can clean up
        // even when a later step here fails.
        Server = server;
        User = UniqueTestName(QStringLiteral("qvapp"));
        Database = UniqueTestName(QStringLiteral("qvdb"));
        App = QStringLiteral("App") + UniqueTestName(QStringLiteral("s"));
        // The backslash joins user and database into one name, the form that ValidateUser,
        // CreateDBUser and DropUser are given.
        const QString combined = User + u'\\' + Database;
        // The session goes to the caller, because the returned object works on it and must not
        // outlive it.
        dbm = AdminSession(server, Type());
        auto a = NewAppTables(*dbm, Type(), combined, App, HostPort(server));
        a->ValidateUser(combined, QStringLiteral("User"));
        // The apostrophe puts the quoting to the test on a real server. The PostgreSQL part signs
        // in later with the same text.
        a->CreateDBUser(combined, QStringLiteral("Pw_1'x"));
        return a;
    }

    // The created schema as text, with the schema's own name replaced, for the golden file.
    QString SchemaDump(TPlainConnection& c)
    {
        const QString s = SchemaName();
        QStringList out;
        auto section = [&](const char* title, const QString& sql) {
            out << QStringLiteral("## ") + QLatin1String(title);
            // The names are new in each run, so they are replaced wherever they occur in a row,
            // also inside index definitions and column defaults. The row is a copy, since replace
            // changes it.
            for (QString row : c.Rows(sql))
                out << row.replace(s, QStringLiteral("<schema>"));
        };
        if (Pg()) {
            // Each query that can give several rows sorts them, since the dump is compared as text
            // and a server promises no order of its own.
            section("columns", QStringLiteral("select table_name, column_name, ordinal_position, data_type, "
                                              "character_maximum_length, numeric_precision, numeric_scale, is_nullable, "
                                              "column_default from information_schema.columns where table_schema = '%1' "
                                              "order by table_name, ordinal_position")
                                   .arg(s));
            // CHECK constraints are left out because PostgreSQL also reports not-null rules under
            // that type, with names made from object numbers that differ per database. The
            // is_nullable column above covers those rules. The left join keeps a constraint that
            // has no key columns.
            section("constraints", QStringLiteral("select tc.table_name, tc.constraint_name, tc.constraint_type, "
                                                  "string_agg(k.column_name, ',' order by k.ordinal_position) "
                                                  "from information_schema.table_constraints tc left join "
                                                  "information_schema.key_column_usage k on k.constraint_schema = "
                                                  "tc.constraint_schema and k.constraint_name = tc.constraint_name "
                                                  "where tc.constraint_schema = '%1' and tc.constraint_type <> 'CHECK' "
                                                  "group by tc.table_name, tc.constraint_name, tc.constraint_type "
                                                  "order by 1, 2")
                                       .arg(s));
            section("indexes", QStringLiteral("select tablename, indexname, indexdef from pg_indexes where schemaname "
                                              "= '%1' order by 1, 2")
                                   .arg(s));
            section("sequences", QStringLiteral("select sequence_name, start_value, minimum_value, maximum_value, "
                                                "increment, cycle_option from information_schema.sequences where "
                                                "sequence_schema = '%1' order by 1")
                                     .arg(s));
            section("routines", QStringLiteral("select routine_name, routine_type, data_type from "
                                               "information_schema.routines where routine_schema = '%1' order by 1")
                                    .arg(s));
            // Settings stored for the role are not part of the schema, so they are looked up by
            // the user's name and flattened from an array into one text.
            section("role settings", QStringLiteral("select array_to_string(setconfig, ',') from pg_db_role_setting "
                                                    "where setrole = (select oid from pg_roles where rolname = '%1')")
                                         .arg(User));
            section("database", QStringLiteral("select pg_encoding_to_char(encoding), datconnlimit from pg_database "
                                               "where datname = '%1'")
                                    .arg(Database));
        } else {
            section("columns", QStringLiteral("select table_name, column_name, ordinal_position, column_type, "
                                              "is_nullable, column_default, extra from information_schema.columns "
                                              "where table_schema = '%1' order by table_name, ordinal_position")
                                   .arg(s));
            // The table name has to be part of this join: each primary key is called PRIMARY here,
            // and the constraint name alone would mix the key columns of all tables. max() just
            // picks the referenced table, which is the same in each row of a group.
            section("constraints", QStringLiteral("select tc.table_name, tc.constraint_name, tc.constraint_type, "
                                                  "group_concat(k.column_name order by k.ordinal_position), "
                                                  "max(k.referenced_table_name) from "
                                                  "information_schema.table_constraints tc left join "
                                                  "information_schema.key_column_usage k on k.constraint_schema = "
                                                  "tc.constraint_schema and k.table_name = tc.table_name and "
                                                  "k.constraint_name = tc.constraint_name where tc.constraint_schema "
                                                  "= '%1' and tc.constraint_type <> 'CHECK' group by tc.table_name, "
                                                  "tc.constraint_name, tc.constraint_type order by 1, 2")
                                       .arg(s));
            section("indexes", QStringLiteral("select table_name, index_name, non_unique, group_concat(column_name "
                                              "order by seq_in_index) from information_schema.statistics where "
                                              "table_schema = '%1' group by table_name, index_name, non_unique "
                                              "order by 1, 2")
                                   .arg(s));
            // MariaDB lists its sequences among the tables, under a type of their own.
            section("sequences", QStringLiteral("select table_name from information_schema.tables where table_schema "
                                                "= '%1' and table_type = 'SEQUENCE' order by 1")
                                     .arg(s));
            section("routines", QStringLiteral("select routine_name, routine_type from information_schema.routines "
                                               "where routine_schema = '%1' order by 1")
                                    .arg(s));
            section("database", QStringLiteral("select default_character_set_name from information_schema.schemata "
                                               "where schema_name = '%1'")
                                    .arg(s));
        }
        return out.join(u'\n') + u'\n';
    }

    QString Table(const char* name) const
    {
        // PostgreSQL folds an unquoted name to lower case, so Table("PUBLISHPROPS") works as it
        // stands. MariaDB may treat table names as case-sensitive, depending on the system, so the
        // name is lowered here.
        return Pg() ? QStringLiteral("\"%1\".%2").arg(User, QLatin1String(name))
                    : QStringLiteral("`%1`.%2").arg(Database, LowerCase(QLatin1String(name)));
    }

    // Empty until CreateUser has run; TearDown tests this.
    std::optional<TestServer> Server;
    QString User, Database, App;
};

TEST_P(AppTablesSchema, NewApplicationListRunsCleanlyAndMatchesTheGoldenSchema)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    std::unique_ptr<TDBManager> dbm;
    auto a = CreateUser(server, dbm);
    TRecordingLabel label;
    TCountingBar bar;
    // The object keeps plain pointers to the label and the bar, so both have to live as long as it
    // may report to them.
    a->LblStatus = &label;
    a->Progressbar = &bar;
    ASSERT_TRUE(a->CreateTables());

    // The list still holds its statements after the run, which gives the number that the bar and
    // the label are measured by.
    const int statements = TAppTablesProbe::List(*a).Count();
    // Once for the list, once per statement; the label names every statement's table.
    EXPECT_EQ(bar.Steps, statements + 1);
    ASSERT_EQ(label.Captions.size(), statements);
    EXPECT_EQ(label.Captions.first(), QStringLiteral("Creating table searchdef"));
    // No log line from uAppTables means that no step reported a failure. If there is one, the
    // whole log is printed with it.
    EXPECT_FALSE(LogText().contains(QStringLiteral("\\uAppTables\\"))) << LogText().toStdString();

    TPlainConnection c(server, Kind(), Database);
    const QString dump = SchemaDump(c);
    EXPECT_EQ(dump, GoldenText(Pg() ? QStringLiteral("schema_postgre.txt") : QStringLiteral("schema_mariadb.txt"), dump));

    // The seed rows and nothing else.
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(TAppTables::DefaultAdminPassword().toUtf8(), QCryptographicHash::Md5).toHex());
    // The row is compared as one text with "|" between the values; a value that is null appears as
    // NULL, as the email does here.
    EXPECT_EQ(c.Rows(QStringLiteral("select username, password, usergroup, groupno, build, manage, tools, active, "
                                    "workflow, IMPORTSTRUCT, EXPORTSTRUCT, appmanager, debug, email from %1")
                         .arg(Table("qvusers"))),
              QStringList{QStringLiteral("admin|") + digest + QStringLiteral("|default|2|T|T|T|T|T|T|T|T|T|NULL")});
    EXPECT_EQ(c.Rows(QStringLiteral("select groupno, groupname, userroles from %1 order by groupno")
                         .arg(Table("qvusergroups"))),
              (QStringList{QStringLiteral("1|default|default"), QStringLiteral("2|admin|default")}));
    EXPECT_EQ(c.Rows(QStringLiteral("select username, usergroup from %1").arg(Table("qvuserlevelgroups"))),
              QStringList{QStringLiteral("admin|default")});
    EXPECT_EQ(c.Rows(QStringLiteral("select lval from %1").arg(Table("dual"))), QStringList{QStringLiteral("dummy")});
    // The last argument is a null string, so the stored document has no unicode attribute on these
    // servers.
    EXPECT_EQ(c.Rows(QStringLiteral("select name, caption, blobno, props from %1").arg(Table("qvprops"))),
              QStringList{QStringLiteral("app|app|1|")
                          + TAppTables::AppSettingsXml(QStringLiteral("11.0.0.0"), QStringLiteral("Sales App"),
                                                       QString(), QString())});
    // These tables must exist and be empty; a missing one raises an error from the query instead
    // of giving a count.
    for (const char* empty : {"searchdef", "tstructs", "connectinfo", "publishprops", "qvsms", "inbound"})
        EXPECT_EQ(c.Scalar(QStringLiteral("select count(*) from %1").arg(Table(empty))), QStringLiteral("0")) << empty;

    // Later rows get the column defaults the list gave.
    c.Exec(QStringLiteral("insert into %1 (SERVERNAME) values ('s')").arg(Table("PUBLISHPROPS")));
    // The insert named just SERVERNAME, so FTP and O can come from nowhere but the column
    // defaults.
    EXPECT_EQ(c.Rows(QStringLiteral("select UPLOADTYPE, cloudflag from %1").arg(Table("PUBLISHPROPS"))),
              QStringList{QStringLiteral("FTP|O")});
    // The generated keys number rows.
    c.Exec(QStringLiteral("insert into %1 (status) values (1)").arg(Table("Qvsms")));
    c.Exec(QStringLiteral("insert into %1 (status) values (1)").arg(Table("Qvsms")));
    EXPECT_EQ(c.Rows(QStringLiteral("select recordid from %1 order by recordid").arg(Table("Qvsms"))),
              (QStringList{QStringLiteral("1"), QStringLiteral("2")}));

    if (Pg()) {
        // The connection numbers go round after 9999.
        EXPECT_EQ(c.Scalar(QStringLiteral("select nextval('\"%1\".connectnoseq')").arg(User)), QStringLiteral("1"));
        c.Exec(QStringLiteral("select setval('\"%1\".connectnoseq', 9999)").arg(User));
        // setval marks 9999 as handed out. The next number would be 10000, which is above the
        // maximum, so the sequence starts again at 1.
        EXPECT_EQ(c.Scalar(QStringLiteral("select nextval('\"%1\".connectnoseq')").arg(User)), QStringLiteral("1"));
        // DateDiff counts calendar units.
        struct {
            // Months and years count the boundaries crossed, not the time between: January 31 to
            // February 1 is one month. From November 2019 to February 2021 it is 2 * 12 + 2 - 11 =
            // 15. February 27 to March 1, 2020 is 3 days because that year has a February 29.
            const char* Unit;
            const char* Start;
            const char* End;
            const char* Result;
        } cases[] = {
            {"month", "2020-01-31", "2020-02-01", "1"},          {"year", "2020-12-31", "2021-01-01", "1"},
            {"yyyy", "2020-06-01", "2023-01-01", "3"},           {"mm", "2019-11-15", "2021-02-01", "15"},
            {"day", "2020-03-01 10:00", "2020-03-01 10:00", "0"}, {"dd", "2020-02-27", "2020-03-01", "3"},
            {"week", "2020-01-01", "2020-01-14", "1"},           {"wk", "2020-01-01", "2020-01-15", "2"},
            {"hour", "2020-01-01 00:00", "2020-01-02 01:00", "25"},
            {"mi", "2020-01-01 00:00", "2020-01-01 01:30", "90"},
            {"ss", "2020-01-01 00:00:00", "2020-01-01 00:01:05", "65"},
            {"fortnight", "2020-01-01 00:00:00", "2020-01-01 00:00:07", "7"},
        };
        // Weeks are counted in full sevens: 13 days give 1, 14 days give 2. A unit the function
        // does not know, such as fortnight, counts seconds, hence 7.
        for (const auto& dd : cases) {
            SCOPED_TRACE(std::string(dd.Unit) + " " + dd.Start + " " + dd.End);
            // The casts give the literals the type timestamp, so that the call finds the function
            // with those parameters.
            EXPECT_EQ(c.Scalar(QStringLiteral("select \"%1\".datediff('%2', '%3'::timestamp, '%4'::timestamp)")
                                   .arg(User, QLatin1String(dd.Unit), QLatin1String(dd.Start), QLatin1String(dd.End))),
                      QLatin1String(dd.Result));
        }
        // The script runners, as the new user.
        TPlainConnection asUser(server, Kind(), User, QStringLiteral("Pw_1'x"), Database);
        ASSERT_TRUE(asUser.Ok()) << asUser.Error().toStdString();
        // The names from here on carry no schema. They have to be found through the new user's own
        // settings, which is part of what is tested.
        asUser.Exec(QStringLiteral("create table grp(g varchar(5), thr numeric)"));
        asUser.Exec(QStringLiteral("insert into grp(g) values ('A'),('B'),('C'),('D'),('E'),('A')"));
        asUser.Exec(QStringLiteral("select pr_executescript_thread_new('grp', 'thr', 'g', 4)"));
        // The distinct values are numbered from 1 and taken modulo 4: A, B, C, D, E give 1, 2, 3,
        // 0, 1. Both rows with A get the same number, so equal values stay together.
        EXPECT_EQ(asUser.Rows(QStringLiteral("select g, thr from grp order by g, thr")),
                  (QStringList{"A|1", "A|1", "B|2", "C|3", "D|0", "E|1"}));
        asUser.Exec(QStringLiteral("create table scr(psqlquery text)"));
        // Four scripts in one table: a plain one, one with a leading space, one that must fail
        // because its table does not exist, and a delete that takes out both rows with A.
        asUser.Exec(QStringLiteral("insert into scr values ('insert into grp(g) values (''X'')'), "
                                   "(' insert into grp(g) values (''Y'')'), ('xupdate nosuchtable set a = 1'), "
                                   "('delete from grp where g = ''A''')"));
        asUser.Exec(QStringLiteral("select pr_executescript_new('scr')"));
        // X and Y are in and A is gone, so the failing script did not keep the others from taking
        // effect.
        EXPECT_EQ(asUser.Rows(QStringLiteral("select g from grp order by g")),
                  (QStringList{"B", "C", "D", "E", "X", "Y"}));
        // The failing script leaves one line in the log table, with the name of the script table.
        // It is logged from the word update on, without the x in front.
        EXPECT_EQ(asUser.Rows(QStringLiteral("select script, tablename from qvonlineconvlog")),
                  QStringList{QStringLiteral("update nosuchtable set a = 1|scr")});
        // The runner removes the script table when it is done.
        EXPECT_EQ(asUser.Scalar(QStringLiteral("select count(*) from pg_tables where tablename = 'scr' and schemaname = current_schema()")),
                  QStringLiteral("0"));
    } else {
        // MariaDB 10.3 and later: a native sequence, going round after 9999.
        EXPECT_EQ(c.Scalar(QStringLiteral("select nextval(`%1`.`connectno`)").arg(Database)), QStringLiteral("1"));
        c.Exec(QStringLiteral("select setval(`%1`.`connectno`, 9999)").arg(Database));
        EXPECT_EQ(c.Scalar(QStringLiteral("select nextval(`%1`.`connectno`)").arg(Database)), QStringLiteral("1"));
    }

    // The application goes into the list, and removing it takes the list entry with it.
    a->AddAppNode();
    // A new session and a new object do the removal, so it can rely on nothing that the creating
    // object still holds. They are given the full user name with its database part.
    auto dbm2 = AdminSession(server, Type());
    auto b = NewAppTables(*dbm2, Type(), a->dbUserName, App);
    ASSERT_TRUE(b->DropUser(a->dbUserName, App));
    // Checked twice: in the object's own document here, and below in a newly loaded one, which
    // shows that the removal reached the file.
    EXPECT_TRUE(b->enode.ChildNodes().FindNode(App).IsNull());
    auto reloaded = NewAppTables(*dbm2, Type(), a->dbUserName, App);
    EXPECT_TRUE(reloaded->enode.ChildNodes().FindNode(App).IsNull());
    TPlainConnection admin(server, Kind());
    if (Pg()) {
        EXPECT_EQ(admin.Scalar(QStringLiteral("select count(*) from pg_roles where rolname = '%1'").arg(User)),
                  QStringLiteral("0"));
        // The role and its schema are gone, but this connection still opens the database: DropUser
        // leaves it in place, and TearDown drops it.
        TPlainConnection inDb(server, Kind(), Database);
        EXPECT_EQ(inDb.Scalar(QStringLiteral("select count(*) from pg_namespace where nspname = '%1'").arg(User)),
                  QStringLiteral("0"));
        // The session is back on the administrator's connection and works.
        std::unique_ptr<TXDS> x(dbm2->GetXDS(nullptr));
        // The session must be usable after the removal, and current_user tells which account it
        // now runs under.
        x->SetSqlText(QStringLiteral("select current_user as u"));
        x->open();
        EXPECT_EQ(x->fieldbyname(QStringLiteral("u"))->AsString(), server.User);
        x->close();
    } else {
        EXPECT_EQ(admin.Scalar(QStringLiteral("select count(*) from mysql.user where user = '%1'").arg(User)),
                  QStringLiteral("0"));
    }
}

TEST_P(AppTablesSchema, AFailingStatementStopsTheRunWithItsPosition)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    std::unique_ptr<TDBManager> dbm;
    auto a = CreateUser(server, dbm);
    try {
        // A second creation of qvprops as the eighth statement fails on the server.
        TAppTablesProbe::CreateTablesWith(*a, [](TStringList& tl) { tl.Insert(7, tl.Strings(3)); });
        ADD_FAILURE() << "the run did not stop";
    } catch (const EQvError& e) {
        // The position counts from 0. Index 3 creates qvprops, and its copy goes in at index 7, so
        // the seven statements before it are unchanged and the message ends with 7.
        EXPECT_EQ(e.Message(), QStringLiteral("Error in creation of table qvprops index 7"));
    }
    EXPECT_TRUE(LogText().contains(QStringLiteral("T :tester\\uAppTables\\CreateTables - "))) << LogText().toStdString();
    // A connection of its own sees just what was committed, not what the manager's session may
    // still hold open.
    TPlainConnection c(server, Kind(), Database);
    const QString tables = c.Scalar(Pg() ? QStringLiteral("select count(*) from pg_tables where schemaname = '%1'").arg(User)
                                         : QStringLiteral("select count(*) from information_schema.tables where "
                                                          "table_schema = '%1' and table_type = 'BASE TABLE'")
                                               .arg(Database));
    if (Pg()) {
        // The list is one transaction: the failure leaves no table, and no function of the list.
        EXPECT_EQ(tables, QStringLiteral("0"));
        // Functions are counted as well, because in PostgreSQL creating them is part of the
        // transaction and is undone with it.
        EXPECT_EQ(c.Scalar(QStringLiteral("select count(*) from pg_proc p join pg_namespace n on n.oid = p.pronamespace "
                                          "where n.nspname = '%1'")
                               .arg(User)),
                  QStringLiteral("0"));
        // The session goes on outside any transaction.
        EXPECT_FALSE(dbm->InTransaction());
    } else {
        // Each statement stands by itself: what ran before stays, nothing after it ran.
        // searchdef, tstructs, iviews, qvprops, Qvp_TransCheck, qvusergroups; the connection-number
        // sequence is no base table.
        EXPECT_EQ(c.Scalar(QStringLiteral("select count(*) from %1").arg(Table("qvprops"))), QStringLiteral("1"));
        EXPECT_EQ(tables, QStringLiteral("6"));
    }

    // The creation failed after the user was made: the window drops it again.
    auto dbm2 = AdminSession(server, Type());
    // Takes the full name from the first object, since user and database are both needed for the
    // removal.
    auto b = NewAppTables(*dbm2, Type(), a->dbUserName, App);
    ASSERT_TRUE(b->DropUser(a->dbUserName, App));
    TPlainConnection admin(server, Kind());
    EXPECT_EQ(admin.Scalar(Pg() ? QStringLiteral("select count(*) from pg_roles where rolname = '%1'").arg(User)
                                : QStringLiteral("select count(*) from mysql.user where user = '%1'").arg(User)),
              QStringLiteral("0"));
}

TEST_P(AppTablesSchema, WithAnErrorListEveryFailureIsListedAndTheRunGoesOn)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    std::unique_ptr<TDBManager> dbm;
    auto a = CreateUser(server, dbm);
    TRecordingMemo memo;
    // A line from an earlier run, to show that the memo is cleared before the new failures are
    // added.
    memo.Lines << QStringLiteral("left over");
    a->memStatus = &memo;
    TAppTablesProbe::Prepare(*a);
    TStringList& tl = TAppTablesProbe::List(*a);
    // The run has to go on from index 8 after this failure.
    tl.Insert(7, tl.Strings(3));
    // Put at the very end, so the run meets one failure in the middle and one as its last
    // statement.
    tl.Add(QStringLiteral("select nosuchcolumn from nosuchtable"));
    // The result is true although two statements fail: with a memo set, failures are listed
    // instead of raised. In PostgreSQL a failed statement blocks the rest of its transaction, so
    // the later statements can succeed only if the failure is kept apart from them.
    EXPECT_TRUE(TAppTablesProbe::Run(*a));
    EXPECT_EQ(memo.Clears, 1);
    // Two failures with two lines each, the name of the table and then the server's message. The
    // count must hold before the lines are read by index.
    ASSERT_EQ(memo.Lines.size(), 4);
    EXPECT_EQ(memo.Lines[0], QStringLiteral("Error in creation of table qvprops"));
    EXPECT_FALSE(memo.Lines[1].isEmpty());
    // No "." before the "(": the name shown is the text before the "(".
    EXPECT_EQ(memo.Lines[2], QStringLiteral("Error in creation of table "));
    // Everything after the failures ran.
    TPlainConnection c(server, Kind(), Database);
    // The group table is filled by statements that come after index 7, so its two seed rows show
    // that the run went past the failure.
    EXPECT_EQ(c.Scalar(QStringLiteral("select count(*) from %1").arg(Table("qvusergroups"))), QStringLiteral("2"));
}

// The prefix becomes the end of the test's name, so a failure shows its server and one server can
// be selected by a filter.
INSTANTIATE_TEST_SUITE_P(Servers, AppTablesSchema, ::testing::ValuesIn(kServers),
                         [](const ::testing::TestParamInfo<TServerCase>& i) { return std::string(i.param.Prefix); });

// ---------------------------------------------------------------------------------------------
// MySQL, and MariaDB before 10.3: the connection numbers come from a table and a function.

class AppTablesMySqlSequence : public AppTablesTest {};

// The function of the emulated sequence changes data: a server that writes a binary log refuses
// it while log_bin_trust_function_creators is off. The setting is switched on there only, and
// the status and the log say so.
TEST_F(AppTablesMySqlSequence, FunctionCreatorsAreTrustedOnlyWhereTheBinaryLogNeedsIt)
{
    struct TCase {
        const char* Prefix;
        bool BinaryLog;
    };
    for (const TCase& c : {TCase{"MY", false}, TCase{"MYBIN", true}}) {
        SCOPED_TRACE(c.Prefix);
        QV_REQUIRE_SERVER(server, c.Prefix);
        TPlainConnection admin(server, "MY");
        // Makes sure that the server is set up as the case claims; otherwise the checks below
        // would prove nothing.
        ASSERT_EQ(admin.Scalar(QStringLiteral("select @@global.log_bin")), c.BinaryLog ? QStringLiteral("1") : QStringLiteral("0"));
        // The setting belongs to the whole server and may still be 1 from earlier use, which would
        // hide whether the code switches it on.
        admin.Exec(QStringLiteral("set global log_bin_trust_function_creators = 0"));
        const QString db = UniqueTestName(QStringLiteral("qvtrust"));
        admin.Exec(QStringLiteral("create database `%1`").arg(db));
        struct Cleanup {
            TPlainConnection& c;
            QString db;
            // Runs also when an ASSERT leaves the test early. TryExec is used because an exception
            // that leaves a destructor ends the program. The struct is declared after the
            // connection and so is destroyed first, while the connection is still there.
            ~Cleanup()
            {
                c.TryExec(QStringLiteral("drop database if exists `%1`").arg(db));
                c.TryExec(QStringLiteral("set global log_bin_trust_function_creators = 0"));
            }
        } cleanup{admin, db};
        // The log grows through both passes. Only the text after this point belongs to the current
        // one, so a line from the other pass cannot count.
        const int logBefore = LogText().size();

        auto dbm = AdminSession(server, QStringLiteral("mysql"));
        auto a = NewAppTables(*dbm, QStringLiteral("mysql"), db, QStringLiteral("App"));
        TRecordingLabel label;
        a->LblStatus = &label;
        ASSERT_TRUE(TAppTablesProbe::MySqlSequence(*a, db));
        // A number comes back on both servers, so the function was created and can also change its
        // table when it is called.
        EXPECT_EQ(admin.Scalar(QStringLiteral("select `%1`.nextval('connectno')").arg(db)), QStringLiteral("1"));
        const QString line = QStringLiteral("The server writes a binary log: log_bin_trust_function_creators was set to "
                                            "1, so that the application's functions can be created");
        EXPECT_EQ(admin.Scalar(QStringLiteral("select @@global.log_bin_trust_function_creators")),
                  c.BinaryLog ? QStringLiteral("1") : QStringLiteral("0"));
        // Compared with the flag rather than just expected, so the message must also be absent
        // where no binary log is written.
        EXPECT_EQ(label.Captions.contains(line), c.BinaryLog);
        EXPECT_EQ(LogText().mid(logBefore).contains(QStringLiteral("\\uAppTables\\CreateTables - ") + line), c.BinaryLog);
    }
}

TEST_F(AppTablesMySqlSequence, EmulatedSequenceStartsAtOneAndGoesRound)
{
    QV_REQUIRE_SERVER(server, "MY");
    const QString db = UniqueTestName(QStringLiteral("qvseq"));
    TPlainConnection admin(server, "MY");
    admin.Exec(QStringLiteral("create database `%1`").arg(db));
    // Drops the database on every way out of the test, while the connection declared before it is
    // still open.
    struct Cleanup {
        TPlainConnection& c;
        QString db;
        ~Cleanup() { c.TryExec(QStringLiteral("drop database if exists `%1`").arg(db)); }
    } cleanup{admin, db};

    // Signed in as "mysql", the session takes the emulation even on a MariaDB server.
    auto dbm = AdminSession(server, QStringLiteral("mysql"));
    auto a = NewAppTables(*dbm, QStringLiteral("mysql"), db, QStringLiteral("App"));
    ASSERT_TRUE(TAppTablesProbe::MySqlSequence(*a, db));
    // The row reads: name connectno, step 1, range 1 to 9999, next number 1, and going round
    // switched on.
    EXPECT_EQ(admin.Rows(QStringLiteral("select name, `increment`, min_value, max_value, cur_value, `cycle` from "
                                        "`%1`.connectnoseq")
                             .arg(db)),
              QStringList{QStringLiteral("connectno|1|1|9999|1|1")});
    EXPECT_EQ(admin.Scalar(QStringLiteral("select `%1`.nextval('connectno')").arg(db)), QStringLiteral("1"));
    EXPECT_EQ(admin.Scalar(QStringLiteral("select `%1`.nextval('connectno')").arg(db)), QStringLiteral("2"));
    // cur_value is the number handed out next, not the last one given. Set to 9999, the function
    // gives 9999 once and 1 after that, whereas a native sequence set to 9999 goes straight to 1.
    admin.Exec(QStringLiteral("update `%1`.connectnoseq set cur_value = 9999").arg(db));
    EXPECT_EQ(admin.Scalar(QStringLiteral("select `%1`.nextval('connectno')").arg(db)), QStringLiteral("9999"));
    EXPECT_EQ(admin.Scalar(QStringLiteral("select `%1`.nextval('connectno')").arg(db)), QStringLiteral("1"));
    // An unknown name gives no number.
    EXPECT_EQ(admin.Scalar(QStringLiteral("select `%1`.nextval('other') is null").arg(db)), QStringLiteral("1"));

    // A second set-up fails with its message and is logged.
    try {
        // The table and the function from the first set-up are still there, so creating them again
        // must fail.
        TAppTablesProbe::MySqlSequence(*a, db);
        ADD_FAILURE() << "a second set-up passed";
    } catch (const EQvError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Error in creating nextval function..."))) << e.Message().toStdString();
        // A message longer than the fixed text shows that something more specific was added to it.
        EXPECT_GT(e.Message().size(), QStringLiteral("Error in creating nextval function...").size());
    }
    EXPECT_TRUE(LogText().contains(QStringLiteral("\\uAppTables\\CreateMySqlSequence - ")));
}

} // namespace
