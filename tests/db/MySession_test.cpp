// The session and the dataset against the MariaDB of scripts/test-servers.

#include "DbTestSupport.h"
#include "DisplaySeparators.h"
#include "ForwardOpenCheck.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "UserInterface.h"
#include "uDBManager.h"
#include "uDbDrivers.h"
#include "uGeneralFunctions.h"
#include "uXDS.h"

#include <QThread>

#include <cstring>

namespace {

// Opens application sessions on a throwaway MariaDB database and checks what they read, write and
// recover from. Admin is a separate server connection that creates the database, login and tables,
// and later looks at the results from outside the session. A test usually fills tables through
// Admin, gets its session from Connected, and then works through plain or buffered datasets. SetUp
// has to finish before Connected, which uses Server, User and Db.
class MySession : public DbHomeTest {
protected:
    void SetUp() override
    {
        DbHomeTest::SetUp();
        QV_REQUIRE_SERVER(my, "MY");
        Server = my;
        Admin = std::make_unique<TAdminConnection>(Server, "MY");
        Db = UniqueTestName("qvdb");
        Admin->Exec("create database " + Db);
        CreateMyLogin(*Admin, Db, Password, User);
        // Admin has no current database, so table names are written with the database in front.
        Admin->Exec("create table " + Db + ".items (id int primary key, name varchar(20))");
        {
            // Opened on the new database itself, and closed at the end of the block, before any
            // test runs.
            TAdminConnection dbAdmin(Server, "MY", Db);
            CreateConnectionNumbers(dbAdmin, "MY");
        }
    }

    void TearDown() override
    {
        // Admin is null when SetUp stopped before creating it; there is nothing to drop then.
        if (Admin)
            DropTestDatabase(*Admin, "MY", Db, User);
        Admin.reset();
        DbHomeTest::TearDown();
    }

    // An application login as User on Db with the stored password.
    std::unique_ptr<TDBManager> Connected(const QString& type = "mariadb")
    {
        // The login is written as user, backslash, database; a name without the second part signs
        // in with no database.
        WriteApps({{"app", {type, HostPort(Server), User + "\\" + Db, "dbx", "", ""}}});
        auto dbm = NewSession();
        // The "mysql" type takes its number from a stored function nextval('connectno'), which
        // MariaDB's own sequence function of that name shadows: that login takes no number here.
        dbm->remoteOpen = type != "mysql";
        // The result is checked only for a login that takes a connection number. For the "mysql"
        // type it is ignored and the caller simply uses the session.
        const bool connected = dbm->ConnectToDatabase("app");
        if (dbm->remoteOpen) {
            EXPECT_TRUE(connected);
        }
        return dbm;
    }

    static QString Scalar(TDBManager& dbm, const QString& sql) { return SessionScalar(dbm, sql); }

    // The statements the session has prepared so far.
    static int Prepares(TDBManager& dbm)
    {
        // The server keeps this count per session, so it has to be read through the session
        // itself. The difference of two readings is the number of prepares between them. The
        // reading is plain text and adds none, or the cases expecting 0 could not hold.
        return Scalar(dbm, "select variable_value from information_schema.session_status "
                           "where variable_name = 'COM_STMT_PREPARE'")
            .toInt();
    }

    static void Exec(TDBManager& dbm, const QString& sql) { SessionExec(dbm, sql); }

    QString Count(const QString& table = "items")
    {
        // Read on the admin connection, so rows of a transaction the session has not committed are
        // not counted.
        return Admin->Scalar("select count(*) from " + Db + "." + table);
    }

    TestServer Server;
    std::unique_ptr<TAdminConnection> Admin;
    QString Db, User;
    const QString Password = QStringLiteral("My_pw_5");
};

} // namespace

TEST_F(MySession, AnApplicationLoginSetsUpItsSession)
{
    struct Case {
        const char* type;
        const char* recordType;
    };
    // Both types end with the same DbType and Kind; only DescribedKind and gf->dbase still tell
    // which one was configured.
    for (const Case& c : {Case{"mariadb", "mysql"}, Case{"mysql", "mysql"}}) {
        SCOPED_TRACE(c.type);
        auto dbm = Connected(c.type);
        EXPECT_EQ(dbm->Connection->DbType, c.recordType);
        EXPECT_EQ(dbm->Connection->Kind(), TDbKind::MySql);
        EXPECT_EQ(dbm->Connection->DescribedKind(), DbKindOf(QString::fromLatin1(c.type)));
        EXPECT_EQ(dbm->gf->dbase, c.type);
        EXPECT_EQ(dbm->LoginUser, User);
        EXPECT_EQ(dbm->gf->SqlNull, "ifnull");
        // The literal is 101 spaces, so its exact length is part of the check.
        EXPECT_EQ(dbm->gf->nullcds, "select '" + QString(101, u' ') + "' as lval from dual");
        EXPECT_EQ(dbm->wdt->CDS->CommandText(), "Select sysdate() as sdt ");
        EXPECT_TRUE(dbm->gf->lowercase_tablenames) << "lower_case_table_names is 0 on the test server";
        EXPECT_EQ(Scalar(*dbm, "select database()"), Db);
        const QString mode = Scalar(*dbm, "select @@session.sql_mode");
        EXPECT_TRUE(mode.contains("NO_BACKSLASH_ESCAPES")) << mode.toStdString();
        EXPECT_TRUE(mode.contains("STRICT_TRANS_TABLES")) << mode.toStdString();
        EXPECT_EQ(Scalar(*dbm, "select 'a\\b'"), "a\\b") << "a backslash is a plain character";
        EXPECT_EQ(Scalar(*dbm, "select 'it''s'"), "it's");
        // Date values count days, so 60.0 / 86400 allows one minute between the two clocks.
        EXPECT_NEAR(dbm->ServerDateTime, Now(), 60.0 / 86400);
    }
}

TEST_F(MySession, TheServerLoginSignsInWithoutADatabase)
{
    // No backslash and database follow the user name here, unlike in Connected.
    WriteApps({{"srv", {"mariadb", HostPort(Server), Server.User, "dbx", Server.Password, ""}}});
    auto dbm = NewSession();
    dbm->gf->dbmflag = "qvpman";
    dbm->ConnectToDatabase("srv");
    // The server answers null when no database is selected, which reads as empty text.
    EXPECT_EQ(Scalar(*dbm, "select database()"), "");
    // current_user() answers user@host, so only the part before the @ is compared.
    EXPECT_EQ(Scalar(*dbm, "select current_user()").section('@', 0, 0), Server.User);
}

TEST_F(MySession, AWrongPasswordIsReportedPerRoutine)
{
    const QString secret = "Wrong_My_Secret_9";
    struct Case {
        const char* type;
        const char* message;
    };
    // The "mariadb" type reports a sentence of its own, while "mysql" passes on the server's
    // wording.
    const Case cases[] = {
        {"mariadb", "The MariaDB server refused the sign-in of user "},
        {"mysql", "Access denied for user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        WriteApps({{"app", {c.type, HostPort(Server), User + "\\" + Db, "dbx", secret, ""}}});
        auto dbm = NewSession();
        dbm->gf->dbmflag = "qvpman";
        try {
            dbm->ConnectToDatabase("app");
            ADD_FAILURE() << "connected";
        } catch (const EDatabaseError& e) {
            // Only the fixed part is compared, as the user name and other details follow it.
            EXPECT_TRUE(e.Message().contains(c.message)) << e.Message().toStdString();
        }
    }
    EXPECT_TRUE(LogText().contains("\\uDBManager\\MariaDbConnect - ")) << "the server's reason is logged";
    EXPECT_TRUE(LogText().contains("Access denied"));
    // Both failed logins were written to the log by now, and neither may have put the password
    // there.
    EXPECT_FALSE(LogText().contains(secret));
}

TEST_F(MySession, PlainAndBufferedFetchesReadEveryType)
{
    Admin->Exec("create table " + Db + ".typed (id int, amount decimal(12,3), note text, at datetime, "
                "data blob, ratio double, missing varchar(10))");
    Admin->Exec("insert into " + Db + ".typed values (1, 1234.500, 'x''y', '2026-12-14 10:30:05', "
                "x'00ff41', 0.25, null)");
    auto dbm = Connected();
    std::unique_ptr<TXDS> q(dbm->GetXDS(nullptr));
    // The table was created in lower case; the session lowers the name for the server.
    q->SetSqlText("select id, amount, note, at, data, ratio, missing from TYPED");
    q->open();
    struct Col {
        const char* name;
        QString text;
        TFieldType type;
    };
    // The expected texts go through the display helpers because separators depend on settings;
    // 1234.500 loses its trailing zeros. The blob literal is split before the A, which would
    // otherwise be read as one more hex digit, and has its length given because it starts with a
    // zero byte.
    const Col cols[] = {
        {"id", "1", ftInteger},
        {"amount", DisplayDecimal("1234.5"), ftFMTBcd},
        {"note", "x'y", ftWideString},
        {"at", DisplayDate("14/12/2026 10:30:05"), ftDateTime},
        {"data", QString::fromLatin1("\0\xff" "A", 3), ftBlob},
        {"ratio", DisplayDecimal("0.25"), ftFloat},
        {"missing", "", ftWideString},
    };
    for (const Col& c : cols) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(q->fieldbyname(c.name)->AsString(), c.text);
        EXPECT_EQ(q->fieldbyname(c.name)->DataType, c.type);
    }
    q->next();
    // One row was inserted, so a single step reaches the end.
    EXPECT_TRUE(q->eof());

    std::unique_ptr<TXDS> b(dbm->GetXDS(nullptr));
    // The same row again, now through the client dataset and with a bound id, where the values are
    // checked by type instead of by display text.
    b->SetBuffered(true);
    b->CDS->SetCommandText("select id, amount, at, data, missing from TYPED where id = :id");
    b->CDS->Params().ParamByName("id")->SetAsInteger(1);
    b->open();
    ASSERT_EQ(b->CDS->RecordCount(), 1);
    EXPECT_DOUBLE_EQ(b->CDS->FieldByName("amount")->AsFloat(), 1234.5);
    EXPECT_DOUBLE_EQ(b->CDS->FieldByName("at")->AsDateTime(), EncodeDate(2026, 12, 14) + EncodeTime(10, 30, 5, 0));
    EXPECT_EQ(b->CDS->FieldByName("data")->AsBytes(), QByteArray("\0\xff" "A", 3));
    EXPECT_TRUE(b->CDS->FieldByName("missing")->IsNull());
}

TEST_F(MySession, AForwardOpenReadsTheRowsStraightFromTheQuery)
{
    Admin->Exec("insert into " + Db + ".items values (1,'One'), (2,'Two'), (3,'Three'), (4,'Four'), (5,'Five')");
    auto dbm = Connected();
    // The table name is lowered for the server as a buffered open lowers it.
    CheckForwardOpen(*dbm, "ITEMS");
}

TEST_F(MySession, BufferedDecimalsAreTheNumbersOfTheirTexts)
{
    // Every decimal the server writes is read as QString::toDouble reads its text, to the bit,
    // through the prepared statement of a bound value as well as through plain text.
    Admin->Exec("create table " + Db + ".decimals (id int, amount decimal(65,30))");
    // The values cover a fraction with no exact double, a negative zero, more digits than a double
    // holds, and in row 7 all the column allows: 35 digits before the point and 30 after.
    Admin->Exec("insert into " + Db + ".decimals values (1, 0.1), (2, -0.000), (3, 123456789.123456789), "
                "(4, 99999999999999999999.999), (5, -1234.5), (6, 0.000000001), "
                "(7, 12345678901234567890123456789012345.123456789012345678901234567891), (8, 7)");
    auto dbm = Connected();
    for (const bool bound : {false, true}) {
        SCOPED_TRACE(bound ? "bound" : "plain");
        std::unique_ptr<TXDS> b(dbm->GetXDS(nullptr));
        b->SetBuffered(true);
        // The cast brings the server's own text in the same row, so the number and the text it is
        // judged by cannot come from different rows.
        b->CDS->SetCommandText(QStringLiteral("select id, amount, cast(amount as char) as t from DECIMALS ")
                               + (bound ? QStringLiteral("where id > :low ") : QString()) + QStringLiteral("order by id"));
        if (bound)
            b->CDS->Params().ParamByName("low")->SetAsInteger(0);
        b->open();
        TClientDataSet& cds = *b->CDS;
        ASSERT_EQ(cds.RecordCount(), 8);
        for (; !cds.Eof(); cds.Next()) {
            const QString text = cds.FieldByName("t")->AsString();
            SCOPED_TRACE(text.toStdString());
            const double read = cds.FieldByName("amount")->AsFloat();
            const double expected = text.toDouble();
            // Compared by bytes because == takes 0.0 and -0.0 as equal and would miss a wrong
            // sign.
            EXPECT_EQ(std::memcmp(&read, &expected, sizeof read), 0) << read << " against " << expected;
        }
    }
}

TEST_F(MySession, PlainLiteralsSpareThePrepareAndReadTheSameRows)
{
    // A backslash goes in through char(92): the admin session may read it as an escape.
    Admin->Exec("insert into " + Db + ".items values (1, 'it''s'), (2, concat('a', char(92), 'b')), (3, 'plain')");
    auto dbm = Connected();
    // A name holding a quote can go as a literal, since doubling the quote is enough. A name with
    // a backslash is bound even when a literal is asked for. The last name matches no row; if its
    // quotes ended the literal early, the condition would hold for all three rows.
    const struct {
        QString name;
        QStringList rows; // "id name"
        bool plain;       // sent as a literal when asked for
    } cases[] = {
        {"it's", {"1 it's"}, true},
        {"a\\b", {"2 a\\b"}, false},
        {"plain", {"3 plain"}, true},
        {"none", {}, true},
        {"x' or '1'='1", {}, true},
    };
    for (const auto& c : cases) {
        for (const bool asked : {false, true}) {
            SCOPED_TRACE((c.name + (asked ? " as a literal" : " bound")).toStdString());
            std::unique_ptr<TXDS> b(dbm->GetXDS(nullptr));
            b->SetBuffered(true);
            // Set per dataset and before the open, so the bound and the literal pass do not affect
            // each other.
            b->Dbx->PlainLiterals = asked;
            b->CDS->SetCommandText("select id, name from ITEMS where name = :name order by id");
            b->CDS->Params().ParamByName("name")->SetAsString(c.name);
            // Read right before the open, so that nothing else falls between the two counts.
            const int before = Prepares(*dbm);
            b->open();
            // Asking for a literal saves the prepare only where the value allows it: "it's" gives
            // 0, "a\b" still gives 1.
            EXPECT_EQ(Prepares(*dbm) - before, asked && c.plain ? 0 : 1);
            QStringList rows;
            for (TClientDataSet& cds = *b->CDS; !cds.Eof(); cds.Next())
                rows << cds.FieldByName("id")->AsString() + " " + cds.FieldByName("name")->AsString();
            EXPECT_EQ(rows, c.rows);
        }
    }
}

// A number parameter holds a double: a whole one within the doubles' exact range goes as the
// integer literal, any other value is bound. The rows are those the bound value finds.
TEST_F(MySession, PlainLiteralsTakeWholeNumbersOfNumberParameters)
{
    Admin->Exec("insert into " + Db + ".items values (0, 'zero'), (2, 'two'), (-7, 'minus seven')");
    auto dbm = Connected();
    // The value 9007199254740992 is 2 to the 53rd: the next whole number rounds to the same
    // double, so it already counts as outside the exact range and is bound. Negative zero goes as
    // a plain 0 and finds row 0. With 2.5 no row may come back; cutting it to 2 would wrongly find
    // "two".
    const struct {
        double value;
        QStringList rows;
        bool plain;
    } cases[] = {
        {2, {"2 two"}, true},
        {-7, {"-7 minus seven"}, true},
        {-0.0, {"0 zero"}, true},
        {2.5, {}, false},
        {9007199254740992.0, {}, false},
        {1e300, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.value));
        std::unique_ptr<TXDS> b(dbm->GetXDS(nullptr));
        b->SetBuffered(true);
        b->Dbx->PlainLiterals = true;
        b->CDS->SetCommandText("select id, name from ITEMS where id = :id order by id");
        b->CDS->Params().ParamByName("id")->SetAsFloat(c.value);
        // The count is taken after the value is set, so the difference covers the open alone.
        const int before = Prepares(*dbm);
        b->open();
        EXPECT_EQ(Prepares(*dbm) - before, c.plain ? 0 : 1);
        QStringList rows;
        for (TClientDataSet& cds = *b->CDS; !cds.Eof(); cds.Next())
            rows << cds.FieldByName("id")->AsString() + " " + cds.FieldByName("name")->AsString();
        EXPECT_EQ(rows, c.rows);
    }
}

TEST_F(MySession, TableNamesAreLoweredWhereTheServerNeedsIt)
{
    auto dbm = Connected();
    TRecorderUI rec(true);
    TScopedUI scope(rec);
    // The statements build on each other and run in this order: row 1 is added and renamed, row 2
    // is added and removed, which leaves one row.
    const char* statements[] = {
        "insert into ITEMS (id, name) values (1, 'One')",
        "update ITEMS set name = 'Uno' where id = 1",
        "insert into Items (id, name) values (2, 'Two')",
        "delete from ITEMS where id = 2",
    };
    for (const char* s : statements) {
        SCOPED_TRACE(s);
        EXPECT_NO_THROW(Exec(*dbm, s));
    }
    EXPECT_EQ(Scalar(*dbm, "select name from ITEMS where id = 1"), "Uno") << "the value keeps its case";
    std::unique_ptr<TXDS> b(dbm->GetXDS(nullptr));
    b->SetBuffered(true);
    b->CDS->SetCommandText("select count(*) as n from ITEMS");
    b->open();
    EXPECT_EQ(b->CDS->FieldByName("n")->AsInteger(), 1);
    b->close();

    // A buffered dataset's statements and writes are lowered as well.
    std::unique_ptr<TXDS> w(dbm->GetXDS(nullptr));
    w->SetBuffered(true);
    w->Append("ITEMS");
    w->Submit("id", "3", "n");
    w->Submit("name", "Three", "c");
    EXPECT_NO_THROW(w->Post());
    // The edit finds the row the append has just written, so both writes must have reached the
    // same lowered table.
    w->Edit("ITEMS", "id=:id", TWhereParams{{"id", "3"}});
    w->Submit("name", "Tres", "c");
    EXPECT_NO_THROW(w->Post());
    EXPECT_EQ(Scalar(*dbm, "select name from items where id = 3"), "Tres");
    // A statement set directly and run with execsql takes a different way from Append and Edit,
    // and must be lowered too.
    w->CDS->SetCommandText("delete from ITEMS where id = 1");
    EXPECT_NO_THROW(w->execsql());
    // Row 1 is gone and row 3 is left, seen from the admin connection.
    EXPECT_EQ(Count(), "1");
    // Nothing was shown to the user during any of these statements.
    EXPECT_EQ(rec.Count(), 0);
}

TEST_F(MySession, AFailedStatementLeavesTheTransactionUsable)
{
    auto dbm = Connected();
    dbm->StartTransaction("app");
    Exec(*dbm, "insert into items values (1, 'a')");
    // The key 1 is taken, so this insert fails; the first row and the open transaction must
    // survive it.
    EXPECT_THROW(Exec(*dbm, "insert into items values (1, 'b')"), EDatabaseError);
    Exec(*dbm, "insert into items values (2, 'c')");
    EXPECT_EQ(Count(), "0") << "nothing is visible before the commit";
    dbm->Commit("app");
    // The row before the failure and the one after it are both committed.
    EXPECT_EQ(Count(), "2");
    dbm->StartTransaction("app");
    Exec(*dbm, "delete from items");
    dbm->RollBack("app");
    // The delete was undone, so both rows are still there.
    EXPECT_EQ(Count(), "2");
}

TEST_F(MySession, AKilledConnectionReconnectsSilentlyAndRepeatsTheStatement)
{
    auto dbm = Connected();
    TRecorderUI rec(true);
    TScopedUI scope(rec);
    struct Case {
        const char* label;
        std::function<QString()> statement;
        const char* expected;
    };
    // One case goes through an open and one through execsql. The insert also shows that the repeat
    // runs once: its count is 1, where a second insert of key 9 would fail.
    const Case cases[] = {
        {"open", [&] { return Scalar(*dbm, "select 40 + 2"); }, "42"},
        {"execsql",
         [&] {
             Exec(*dbm, "insert into ITEMS values (9, 'k')");
             return Count();
         },
         "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Read again in each round, because the reconnect of the round before gave the session a
        // new id.
        const QString id = Scalar(*dbm, "select connection_id()");
        ASSERT_TRUE(EndServerSession([this](const QString& s) { Admin->Exec(s); },
                                     [this](const QString& s) { return Admin->Scalar(s); }, false, id));
        // The first statement sent after the connection was ended; it has to return its normal
        // result without the caller noticing.
        EXPECT_EQ(c.statement(), c.expected);
        // A different id proves that the session really reconnected and that the old connection
        // did not simply survive.
        EXPECT_NE(Scalar(*dbm, "select connection_id()"), id);
        // The SQL mode belongs to the connection that was lost, so the reconnect has to set it
        // again.
        EXPECT_TRUE(Scalar(*dbm, "select @@session.sql_mode").contains("NO_BACKSLASH_ESCAPES"));
    }
    EXPECT_EQ(rec.Count(), 0);
}

TEST_F(MySession, TheVersionComparesAsNumbersNotAsADecimal)
{
    auto dbm = Connected();
    const QString full = Admin->Scalar("select version()");
    // Cuts the text at the first hyphen and splits the rest at the dots, leaving the major and
    // minor numbers in the first two parts.
    const QStringList parts = full.section('-', 0, 0).split('.');
    ASSERT_GE(parts.size(), 2);
    int major = 0, minor = 0;
    dbm->GetMariadbVersionParts(major, minor);
    EXPECT_EQ(major, parts[0].toInt());
    EXPECT_EQ(minor, parts[1].toInt());
    EXPECT_TRUE(dbm->MariadbVersionAtLeast(10, 3));
    EXPECT_TRUE(dbm->MariadbVersionAtLeast(major, minor));
    // Together with the line above this pins the limit: the server's own version passes and the
    // next minor does not. Read as decimals, a minor of 12 would sort below a minor of 3, since
    // 0.12 is less than 0.3.
    EXPECT_FALSE(dbm->MariadbVersionAtLeast(major, minor + 1));
    // The major number decides first, so a higher major with minor 0 is still out of reach.
    EXPECT_FALSE(dbm->MariadbVersionAtLeast(major + 1, 0));
    const QChar saved = FormatSettings().DecimalSeparator;
    // With a comma as the display separator, the version must still be read with its point.
    FormatSettings().DecimalSeparator = u',';
    const double v = dbm->GetMariadbVersion();
    // Put back right after the call and before the check, because the setting is shared by the
    // whole process.
    FormatSettings().DecimalSeparator = saved;
    EXPECT_DOUBLE_EQ(v, QStringLiteral("%1.%2").arg(major).arg(minor).toDouble());
}
