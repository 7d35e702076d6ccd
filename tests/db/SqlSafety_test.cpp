// What keeps the layer's statements what they say, against the PostgreSQL and the MariaDB of
// scripts/test-servers: comments and quoted values in statements whose table names are lowered
// (MariaDB here keeps table names case-sensitive), the settings every session gets, quoted
// conditions on a PostgreSQL database that turns standard_conforming_strings off, and a login
// whose user, database and schema parts hold statement text.

#include "DbTestSupport.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uDbDrivers.h"
#include "uXDS.h"

namespace {

// A fresh database with a table items on the server of Kind() ("PG" or "MY").
class SafetyOnServer : public DbOnServerTest {
protected:
    virtual const char* Kind() const = 0;
    bool Pg() const { return QLatin1String(Kind()) == QLatin1String("PG"); }

    void SetUp() override
    {
        DbHomeTest::SetUp();
        QV_REQUIRE_SERVER(server, Kind());
        CreateTestDatabase(server, Kind(), "qvsafe");
        DbAdmin->Exec("create table items (id int primary key, name varchar(60))");
        WriteAppLogin(Server, Kind(), *Admin, Db, QStringLiteral("Sql_Safety_Pw_7"), User);
    }

    void TearDown() override
    {
        Session.reset();
        DbOnServerTest::TearDown();
    }

    void DropMore(TAdminConnection& admin) override
    {
        for (const QString& r : Roles)
            admin.TryExec("drop role if exists " + QuotedIdent(r));
    }

    static QString QuotedIdent(const QString& name) { return u'"' + name + u'"'; }

    void Connect()
    {
        Session = ConnectAppSession(Kind());
        ASSERT_TRUE(Session->Connection) << Session->ErrorStr.toStdString() << LogText().toStdString();
    }

    void ResetRows()
    {
        DbAdmin->Exec("delete from items");
        DbAdmin->Exec("insert into items values (1, 'One'), (2, 'Two'), (3, 'Three')");
    }

    // Every row as "id:name", in id order.
    QString Rows()
    {
        return DbAdmin->Scalar(Pg() ? "select coalesce(string_agg(id || ':' || name, ',' order by id), '') from items"
                                    : "select coalesce(group_concat(id, ':', name order by id), '') from items");
    }

    QString Scalar(const QString& sql)
    {
        std::unique_ptr<TXDS> q(Session->GetXDS(nullptr));
        q->SetSqlText(sql);
        q->open();
        const QString v = q->eof() ? QString() : q->fieldbyname(q->Dbx->Column(0).Name)->AsString();
        q->close();
        return v;
    }

    void Exec(const QString& sql, bool buffered)
    {
        std::unique_ptr<TXDS> q(Session->GetXDS(nullptr));
        q->SetBuffered(buffered);
        if (buffered)
            q->CDS->SetCommandText(sql);
        else
            q->SetSqlText(sql);
        q->execsql();
    }

    std::unique_ptr<TDBManager> Session;
    QStringList Roles;
};

class SqlSafety : public SafetyOnServer, public ::testing::WithParamInterface<const char*> {
protected:
    const char* Kind() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Servers, SqlSafety, ::testing::Values("PG", "MY"));

class PgSqlSafety : public SafetyOnServer {
protected:
    const char* Kind() const override { return "PG"; }
};

} // namespace

TEST_P(SqlSafety, CommentsAndQuotedValuesKeepTheirPlaceInAStatement)
{
    Connect();
    struct Case {
        const char* sql;
        const char* rows;
        bool myOnly;
    };
    const Case cases[] = {
        {"delete from ITEMS -- note\nwhere id = 1", "2:Two,3:Three", false},
        {"delete from ITEMS -- note\r\n where id = 1 -- and the rest", "2:Two,3:Three", false},
        {"delete from ITEMS # note\nwhere id = 2", "1:One,3:Three", true},
        {"delete from /* Items */ ITEMS where id = 3", "1:One,2:Two", false},
        {"update ITEMS set name = 'From ITEMS -- Where' -- note\nwhere id = 2", "1:One,2:From ITEMS -- Where,3:Three",
         false},
        {"update ITEMS set name = 'It''s /* Update ITEMS */' where id = 1", "1:It's /* Update ITEMS */,2:Two,3:Three",
         false},
        {"insert into ITEMS (id, name) -- note\nvalues (4, 'Into ITEMS # x')", "1:One,2:Two,3:Three,4:Into ITEMS # x",
         false},
        {"delete from ITEMS where id in (select id from ITEMS where name = 'Two' -- note\n) or id = 3", "1:One",
         false},
    };
    for (const bool buffered : {false, true}) {
        for (const Case& c : cases) {
            if (c.myOnly && Pg())
                continue;
            SCOPED_TRACE(std::string(c.sql) + (buffered ? " (buffered)" : ""));
            ResetRows();
            EXPECT_NO_THROW(Exec(QString::fromLatin1(c.sql), buffered));
            EXPECT_EQ(Rows(), QString::fromLatin1(c.rows));
        }
    }

    // A query whose condition follows a line comment counts only the matching rows.
    ResetRows();
    EXPECT_EQ(Scalar("select count(*) as n from ITEMS -- all of them?\nwhere id > 1"), "2");
    EXPECT_EQ(Scalar("select name from ITEMS where name = 'From Items' -- none\nor id = 3"), "Three");
}

// A ":name" is a marker only in what the server reads as code: not inside PostgreSQL's escape
// strings, where a backslash takes the quote after it, nor inside MariaDB's "#" comments.
TEST_P(SqlSafety, MarkersStandOnlyWhereTheServerReadsCode)
{
    Connect();
    struct Case {
        const char* sql;
        QStringList values;
        const char* rows;
        bool pg;
    };
    const Case cases[] = {
        {"update ITEMS set name = E'a\\':x' where id = 1", {}, "1:a':x,2:Two,3:Three", true},
        {"update ITEMS set name = e'it\\'s :x' where id = :id", {"2"}, "1:One,2:it's :x,3:Three", true},
        {"delete from ITEMS # :x\nwhere id = 2", {}, "1:One,3:Three", false},
        {"delete from ITEMS where id = :id # :x\n", {"3"}, "1:One,2:Two", false},
    };
    for (const bool buffered : {false, true}) {
        for (const Case& c : cases) {
            if (c.pg != Pg())
                continue;
            SCOPED_TRACE(std::string(c.sql) + (buffered ? " (buffered)" : ""));
            ResetRows();
            std::unique_ptr<TXDS> q(Session->GetXDS(nullptr));
            q->SetBuffered(buffered);
            if (buffered)
                q->CDS->SetCommandText(QString::fromLatin1(c.sql));
            else
                q->SetSqlText(QString::fromLatin1(c.sql));
            for (int i = 0; i < c.values.size(); ++i)
                q->AssignParam(i, c.values[i], "n");
            EXPECT_NO_THROW(q->execsql());
            EXPECT_EQ(Rows(), QString::fromLatin1(c.rows));
        }
    }
}

TEST_P(SqlSafety, EverySessionGetsTheSettingsItsStatementsRelyOn)
{
    // PostgreSQL reads a backslash in a quoted text as itself; MariaDB does the same
    // (NO_BACKSLASH_ESCAPES) and reads committed rows, whatever the server's default says.
    Connect();
    if (Pg()) {
        EXPECT_EQ(Scalar("show standard_conforming_strings"), "on");
    } else {
        EXPECT_EQ(Scalar("select @@session.tx_isolation"), "READ-COMMITTED");
        EXPECT_TRUE(Scalar("select @@session.sql_mode").contains("NO_BACKSLASH_ESCAPES"));
    }
    EXPECT_EQ(Scalar("select 'a\\b' as v"), "a\\b");

    // The session's own transactions see what another session committed meanwhile.
    ResetRows();
    Session->StartTransaction(QStringLiteral("app"));
    EXPECT_EQ(Scalar("select name from items where id = 1"), "One");
    DbAdmin->Exec("update items set name = 'Uno' where id = 1");
    EXPECT_EQ(Scalar("select name from items where id = 1"), "Uno");
    Session->RollBack(QStringLiteral("app"));
}

TEST_F(PgSqlSafety, AQuotedConditionStaysAValueWhenTheDatabaseTurnsStandardStringsOff)
{
    Admin->Exec("alter database " + Db + " set standard_conforming_strings = off");
    EXPECT_EQ(TAdminConnection(Server, "PG", Db).Scalar("show standard_conforming_strings"), "off")
        << "a plain connection takes the database's setting";
    Connect();
    EXPECT_EQ(Scalar("show standard_conforming_strings"), "on");
    ResetRows();

    const QStringList attempts = {
        QStringLiteral("x\\' or 1=1 --"),
        QStringLiteral("x\\'; delete from items; --"),
        QStringLiteral("\\"),
    };
    for (const QString& value : attempts) {
        SCOPED_TRACE(value.toStdString());
        const QString where = QStringLiteral("name = ") + QuotedStr(value);
        std::unique_ptr<TXDS> q(Session->GetXDS(nullptr));
        EXPECT_FALSE(q->FindRecord(QStringLiteral("items"), where));
        EXPECT_NO_THROW(q->DeleteRecord(QStringLiteral("items"), where));
        EXPECT_EQ(Scalar("select count(*) from items where " + where), "0");
        EXPECT_EQ(Rows(), "1:One,2:Two,3:Three");
    }

    // Values with backslashes and quotes are stored as they are, bound or quoted.
    const QString odd = QStringLiteral("a\\b'c\\\\'");
    std::unique_ptr<TXDS> w(Session->GetXDS(nullptr));
    w->Append(QStringLiteral("items"));
    w->Submit(QStringLiteral("id"), QStringLiteral("4"), QStringLiteral("n"));
    w->Submit(QStringLiteral("name"), odd, QStringLiteral("c"));
    w->Post();
    Exec("insert into items values (5, " + QuotedStr(odd) + ")", false);
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from items where name = E'a\\\\b''c\\\\\\\\'''"), "2");
    EXPECT_EQ(Scalar("select name from items where id = 4"), odd);
    EXPECT_TRUE(w->FindRecord(QStringLiteral("items"), QStringLiteral("name = ") + QuotedStr(odd)));
}

TEST_F(PgSqlSafety, LoginPartsThatHoldStatementsStayNames)
{
    // The search path names the login's parts. A role whose name reads as statements, signing in with a schema part that does too. The
    // role may create tables, so a statement that got through would leave one behind.
    const QString role = UniqueTestName("r") + QStringLiteral("; create table inj (a int); select 1 --");
    const QString schema = QStringLiteral("x; create table inj2 (a int); select 1 --");
    const QString password = QStringLiteral("Sql_Safety_Role_7");
    Admin->Exec(QStringLiteral("create role %1 login password '%2'").arg(QuotedIdent(role), password));
    Roles << role;
    Admin->Exec(QStringLiteral("grant all on database %1 to %2").arg(Db, QuotedIdent(role)));
    DbAdmin->Exec(QStringLiteral("grant all on schema public to %1").arg(QuotedIdent(role)));
    CreateConnectionNumbers(*DbAdmin, "PG");
    DbAdmin->Exec(QStringLiteral("grant all on table connectinfo to %1").arg(QuotedIdent(role)));
    DbAdmin->Exec(QStringLiteral("grant all on sequence connectnoseq to %1").arg(QuotedIdent(role)));
    WriteHomeFile(role + QStringLiteral(".pwd"), ScramblePassword(password).toLatin1());

    struct Case {
        QString dbuser;
        QString searchPath;
    };
    const Case cases[] = {
        {role + u'\\' + Db, QuotedIdent(role) + QStringLiteral(", ") + Db + QStringLiteral(", public")},
        {role + u'\\' + Db + u'\\' + schema,
         QuotedIdent(role) + QStringLiteral(", ") + QuotedIdent(schema) + QStringLiteral(", public")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dbuser.toStdString());
        WriteApps({{"app", {"postgre", HostPort(Server), c.dbuser, "dbx", "", ""}}});
        Session = NewSession();
        Session->SetDefaultValues = false;
        EXPECT_NO_THROW(Session->ConnectToDatabase(QStringLiteral("app"))) << LogText().toStdString();
        ASSERT_TRUE(Session->Connection);
        EXPECT_GT(Session->Connection->ConnectNo, 0) << "the session took its number";
        EXPECT_EQ(Scalar("show search_path"), c.searchPath);
        EXPECT_EQ(DbAdmin->Scalar("select count(*) from pg_class where relname in ('inj', 'inj2')"), "0");
        Session.reset();
    }
}
