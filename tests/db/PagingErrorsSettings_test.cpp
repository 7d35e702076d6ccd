// Paging SQL per database type, the error table, the constraint messages and the application
// settings row, against the PostgreSQL and the MariaDB of scripts/test-servers.

#include "DisplaySeparators.h"
#include "DbTestSupport.h"

#include "DateTime.h"
#include "Errors.h"
#include "Format.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uXDS.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// ---- Paging texts: only the connection record's type matters ---------------------------------

struct PageCase {
    const char* type;
    int page, size;
    bool count;
    const char* sql;
    const char* expected;
};

class PagingText : public ::testing::Test {
protected:
    QString Page(const PageCase& c)
    {
        conn.DbType = QString::fromUtf8(c.type);
        dbm.Connection = &conn;
        dbm.gf->pagination_pageno = c.page;
        dbm.gf->pagination_pagesize = c.size;
        return dbm.ChangeSqlForPagination(QString::fromUtf8(c.sql), c.count);
    }
    void TearDown() override { dbm.Connection = nullptr; }

    TConnection conn;
    TDBManager dbm;
};

TEST_F(PagingText, FormsPerDatabaseType)
{
    const PageCase cases[] = {
        {"oracle", 2, 10, false, "select a from t",
         "select  *  from (select  a.* , rownum qvrnum  from ( select a from t )a  ) where qvrnum between 11 and 20"},
        {"oracle", 2, 10, true, "select a from t",
         "select  count(*) recno from (select  a.* , rownum rnum  from ( select a from t )a)"},
        {"mysql", 1, 20, false, "select a from t order by a", "select a from t order by a LIMIT 20"},
        {"mysql", 3, 20, false, "select a from t order by a", "select a from t order by a LIMIT 20 OFFSET 40"},
        {"postgre", 1, 20, false, "select a from t", "select a from t LIMIT 20"},
        {"postgre", 3, 20, false, "select a from t", "select a from t LIMIT 20 OFFSET 40"},
        {"postgre", 3, 20, true, "select a from t", "select  count(*) recno from (select  a.*   from ( select a from t )a) aa"},
        {"access", 2, 10, false, "select a from t", "select a from t"},
        {"access", 2, 10, true, "select a from t", "select a from t"},
        {"mariadb", 2, 10, false, "select a from t", "select a from t"},
        {"mariadb", 2, 10, true, "select a from t", "select a from t"},
        {"PostGre", 2, 5, false, "select a from t", "select a from t LIMIT 5 OFFSET 5"},
        // Paging off, whatever the type (no order by needed on Microsoft SQL Server then).
        {"ms sql", 0, 10, false, "select a from t", "select a from t"},
        {"oracle", 0, 10, true, "select a from t", "select a from t"},
        {"mysql", 0, 10, false, "select a from t", "select a from t"},
        // The Microsoft SQL Server forms.
        {"ms sql", 1, 10, false, "select a, b from t order by b desc",
         "select * from (select *,row_number() over (  order by b  desc ) as qvrnum from ( select a, b from t ) as abc  ) "
         "xy  where qvrnum between 1 and 10 order by qvrnum"},
        {"ms sql", 1, 10, true, "select a, b from t order by b desc",
         "select count(*) recno from (select row_number() over (  order by b  desc ) as qvrnum, * from ( select a, b from t"
         " ) as abc  ) xy"},
        {"ms sql", 3, 10, false, "select a,  b\r\nfrom   t\r\norder by b",
         "select * from (select *,row_number() over (  order by b ) as qvrnum from ( select a, b from t ) as abc  ) "
         "xy  where qvrnum between 21 and 30 order by qvrnum"},
        // An ordering column the select list lacks joins it; the over clause drops its prefix.
        {"ms sql", 1, 10, false, "select a from t x order by x.c",
         "select * from (select *,row_number() over (  order by c ) as qvrnum from ( select a,x.c   from t x ) as abc  ) "
         "xy  where qvrnum between 1 and 10 order by qvrnum"},
        {"ms sql", 1, 10, false, "select distinct a from t x order by x.c",
         "select * from (select *,row_number() over (  order by c ) as qvrnum from ( select distinct a from t x ) as abc  ) "
         "xy  where qvrnum between 1 and 10 order by qvrnum"},
        // Position 2 becomes the select item's alias, or its name without the prefix.
        {"ms sql", 1, 10, false, "select t.id, t.amount as amt, 2 from t order by 2",
         "select * from (select *,row_number() over (  order by amt ) as qvrnum from ( select t.id, t.amount as amt, 2 from t"
         " ) as abc  ) xy  where qvrnum between 1 and 10 order by qvrnum"},
        {"ms sql", 1, 10, false, "select t.id, t.amount from t order by 2, t.id desc",
         "select * from (select *,row_number() over (  order by amount,id  desc ) as qvrnum from ( select t.id, t.amount "
         "from t ) as abc  ) xy  where qvrnum between 1 and 10 order by qvrnum"},
        // A first item with a direction: every item keeps its own.
        {"ms sql", 2, 5, false, "select a, b from t order by a desc, b",
         "select * from (select *,row_number() over (  order by a desc,b  ) as qvrnum from ( select a, b from t ) as abc"
         "  ) xy  where qvrnum between 6 and 10 order by qvrnum"},
        // Only the last order by moves into the over clause.
        {"ms sql", 1, 10, false, "select a from (select top 5 a from t order by a) q order by a",
         "select * from (select *,row_number() over (  order by a ) as qvrnum from ( select a from (select top 5 a from t "
         "order by a) q ) as abc  ) xy  where qvrnum between 1 and 10 order by qvrnum"},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.sql);
        EXPECT_EQ(Page(c), QString::fromUtf8(c.expected));
    }
}

TEST_F(PagingText, MinusOnePageIsReadAndKeptAsOne)
{
    EXPECT_EQ(Page({"mysql", -1, 20, false, "select a from t", ""}), "select a from t LIMIT 20");
    EXPECT_EQ(dbm.gf->pagination_pageno, 1);
}

TEST_F(PagingText, MsSqlWithoutOrderByRaises)
{
    for (bool count : {false, true}) {
        SCOPED_TRACE(count);
        try {
            Page({"ms sql", 1, 10, count, "select a, b from t where b = 'order'", ""});
            ADD_FAILURE() << "no failure";
        } catch (const EQvError& e) {
            EXPECT_EQ(e.Message(), "Order by clause is must for SQL pagination. Please check the defined SQL");
        }
    }
}

// ---- Messages on texts the servers of the test set do not produce ---------------------------

struct MsgCase {
    const char* type;
    double from, to;
    bool constraintsTable;
    const char* err;
    const char* constraintName; // traced name, "" for none
    const char* expected;       // result when no lookup is needed
};

TEST(QuveraMsgText, NamesAndOracleOwnTexts)
{
    const MsgCase cases[] = {
        {"oracle", 20000, 20999, false, "ORA-20005: Amount too large\nORA-06512: at line 3", "", " Amount too large\n"},
        {"oracle", 20000, 20999, false, "ORA-20005: Amount too large", "", " Amount too large"},
        // Outside the range, or with the range off, the text stays.
        {"oracle", 20000, 20999, false, "ORA-01400: cannot insert NULL", "", "ORA-01400: cannot insert NULL"},
        {"oracle", 0, 0, false, "ORA-20005: Amount too large", "", "ORA-20005: Amount too large"},
        {"oracle", 0, 0, false, "no oracle marker", "", "no oracle marker"},
        // No constraint table: nothing is looked up.
        {"ms sql", 0, 0, false, "Violation of PRIMARY KEY constraint 'PK_ORDERS'. Cannot insert duplicate key.", "",
         "Violation of PRIMARY KEY constraint 'PK_ORDERS'. Cannot insert duplicate key."},
        {"access", 0, 0, true, "constraint x violated", "", "constraint x violated"},
    };
    for (const MsgCase& c : cases) {
        SCOPED_TRACE(c.err);
        TConnection conn;
        conn.DbType = QString::fromUtf8(c.type);
        TDBManager dbm;
        dbm.Connection = &conn;
        dbm.gf->OraErrFrom = c.from;
        dbm.gf->OraErrTo = c.to;
        dbm.gf->QvConstraintExist = c.constraintsTable;
        EXPECT_EQ(dbm.GetQuveraMsg(QString::fromUtf8(c.err)), QString::fromUtf8(c.expected));
        dbm.Connection = nullptr;
    }
}

// The constraint names found in texts of servers outside the test set: each name reaches the
// lookup, which then fails on a record without a live connection; the trace shows the name.
TEST(QuveraMsgText, ConstraintNamesOfOtherServers)
{
    const MsgCase cases[] = {
        {"oracle", 0, 0, true, "ORA-00001: unique constraint (APP.PK_ORDERS) violated", "PK_ORDERS", ""},
        {"ms sql", 0, 0, true,
         "Violation of PRIMARY KEY constraint 'PK_ORDERS'. Cannot insert duplicate key in object 'dbo.orders'.",
         "PK_ORDERS", ""},
        {"ms sql", 0, 0, true, "Cannot insert duplicate key row in object 'dbo.t' with unique index 'ix_name'",
         "ix_name", ""},
        {"mysql", 0, 0, true,
         "Cannot add or update a child row: a foreign key constraint fails (`d`.`c`, CONSTRAINT `fk_parent` FOREIGN KEY",
         "fk_parent", ""},
    };
    for (const MsgCase& c : cases) {
        SCOPED_TRACE(c.err);
        QStringList traced;
        TConnection conn;
        conn.DbType = QString::fromUtf8(c.type);
        TDBManager dbm;
        dbm.Connection = &conn;
        dbm.gf->QvConstraintExist = c.constraintsTable;
        dbm.gf->DoDebug->Msg = [&](const QString& s) { traced << s; };
        EXPECT_ANY_THROW(dbm.GetQuveraMsg(QString::fromUtf8(c.err)));
        EXPECT_TRUE(traced.contains(QStringLiteral("Constraint Name  = ") + QString::fromUtf8(c.constraintName)))
            << traced.join(u'|').toStdString();
        dbm.Connection = nullptr;
    }
}

// ---- The settings object of a session ---------------------------------------------------------

TEST(SessionSettingsObject, ReplacedObjectIsNotOwned)
{
    TGeneralFunctions other;
    other.username = "kept";
    {
        TDBManager dbm;
        EXPECT_TRUE(dbm.owngf);
        dbm.SetMygf(&other);
        EXPECT_EQ(dbm.mygf(), &other);
        EXPECT_EQ(dbm.gf, &other);
        EXPECT_FALSE(dbm.owngf);
        dbm.SetMygf(&other); // the same object again changes nothing
        EXPECT_EQ(dbm.mygf(), &other);
    }
    EXPECT_EQ(other.username, "kept"); // still alive after the session went
}

// ---- Against the servers --------------------------------------------------------------------

class OnServer : public DbOnServerTest, public ::testing::WithParamInterface<const char*> {
protected:
    bool Pg() const { return QLatin1String(GetParam()) == QLatin1String("PG"); }

    void SetUp() override
    {
        DbHomeTest::SetUp();
        if (Pg()) {
            QV_REQUIRE_SERVER(s, "PG");
            CreateTestDatabase(s, GetParam(), "qvpg");
        } else {
            QV_REQUIRE_SERVER(s, "MY");
            CreateTestDatabase(s, GetParam(), "qvpg");
        }
        const QString stamp = Pg() ? "timestamp" : "datetime";
        const QString text = Pg() ? "text" : "longtext";
        DbAdmin->Exec("create table qvprops (name varchar(30), props " + text + ", blobno int)");
        DbAdmin->Exec("create table qverrorlog (username varchar(15), eventdate " + stamp
                      + ", sname varchar(15), actname varchar(15), errormsg varchar(250),"
                        " primary key (username, eventdate))");
        DbAdmin->Exec("create table qvconstraints (constraint_name varchar(30), msg varchar(200))");
        DbAdmin->Exec("create table items (id int primary key, name varchar(20), constraint uq_items_name unique (name))");
        QStringList rows;
        for (int i = 1; i <= 25; ++i)
            rows << QStringLiteral("(%1,'n%1')").arg(i);
        DbAdmin->Exec("insert into items values " + rows.join(u','));
    }

    // PostgreSQL: the administration tool's login; MariaDB: an application user with its stored
    // password. The connect sequence loads no settings and takes no connection number here, so
    // each test runs SetDefaults itself as an application session.
    std::unique_ptr<TDBManager> Connected()
    {
        WriteAppLogin(Server, GetParam(), *Admin, Db, UserPassword, User);
        // Takes no number, so the result of the connect is false.
        auto dbm = ConnectAppSession(GetParam());
        dbm->gf->dbmflag.clear();
        return dbm;
    }

    static QStringList Column(TDBManager& dbm, const QString& sql, const QString& col)
    {
        std::unique_ptr<TXDS> q(dbm.GetXDS(nullptr));
        q->SetSqlText(sql);
        q->open();
        QStringList out;
        while (!q->eof()) {
            out << q->fieldbyname(col)->AsString();
            q->next();
        }
        q->close();
        return out;
    }

    void StoreSettings(const QStringList& pieces)
    {
        // Inserted last piece first: only blobno gives the order.
        for (int i = int(pieces.size()) - 1; i >= 0; --i)
            DbAdmin->Exec(QStringLiteral("insert into qvprops values ('App', '%1', %2)")
                              .arg(QString(pieces[i]).replace('\'', "''"))
                              .arg(i + 1));
    }

    const QString UserPassword = QStringLiteral("Pw-4711-x");
};

QStringList Ids(int from, int to)
{
    QStringList l;
    for (int i = from; i <= to; ++i)
        l << QString::number(i);
    return l;
}

TEST_P(OnServer, PagesReturnTheirRows)
{
    auto dbm = Connected();
    const QString sql = "select id from items order by id";
    struct {
        int page;
        QStringList ids;
    } cases[] = {{1, Ids(1, 10)}, {2, Ids(11, 20)}, {3, Ids(21, 25)}, {4, {}}, {-1, Ids(1, 10)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        dbm->gf->pagination_pageno = c.page;
        dbm->gf->pagination_pagesize = 10;
        const QString paged = dbm->ChangeSqlForPagination(sql, false);
        EXPECT_NE(paged.toLower(), sql.toLower());
        EXPECT_EQ(Column(*dbm, paged, "id"), c.ids);
    }
    dbm->gf->pagination_pageno = 2;
    EXPECT_EQ(Column(*dbm, dbm->ChangeSqlForPagination(sql, true), "recno"), QStringList{"25"});
}

TEST_P(OnServer, DuplicateKeyGivesItsConstraintMessage)
{
    auto dbm = Connected();
    DbAdmin->Exec("insert into qvconstraints values ('UQ_Items_Name', 'This name is taken already.')");
    StoreSettings({"<root><props/></root>"});
    dbm->SetDefaults();
    ASSERT_TRUE(dbm->gf->QvConstraintExist);

    std::unique_ptr<TXDS> q(dbm->GetXDS(nullptr));
    q->SetSqlText("insert into items values (100, 'n7')");
    QString err;
    try {
        q->execsql();
    } catch (const EQvError& e) {
        err = e.Message();
    }
    ASSERT_FALSE(err.isEmpty());
    EXPECT_EQ(dbm->GetQuveraMsg(err), "This name is taken already.");

    // A constraint without a message row, and the table switched off: the server's text.
    DbAdmin->Exec("delete from qvconstraints");
    EXPECT_EQ(dbm->GetQuveraMsg(err), err);
    DbAdmin->Exec("insert into qvconstraints values ('uq_items_name', 'x')");
    dbm->gf->QvConstraintExist = false;
    EXPECT_EQ(dbm->GetQuveraMsg(err), err);
}

TEST_P(OnServer, MissingConstraintTableIsLoggedAndSwitchesTheLookupOff)
{
    auto dbm = Connected();
    DbAdmin->Exec("drop table qvconstraints");
    StoreSettings({"<root><props/></root>"});
    dbm->gf->QvConstraintExist = true;
    dbm->SetDefaults();
    EXPECT_FALSE(dbm->gf->QvConstraintExist);
    EXPECT_TRUE(LogText().contains("T :tester\\uDBManager\\SetDefaults - ")) << LogText().toStdString();
}

TEST_P(OnServer, ErrorLogRowsAreWritten)
{
    auto dbm = Connected();
    dbm->gf->execActName = "act1";
    struct {
        const char* user;
        const char* sname;
        QString msg;
        QString storedUser, storedMsg;
    } cases[] = {
        {"alice", "stock", "it's a \\ backslash, ünïcödé", "alice", "it's a \\ backslash, ünïcödé"},
        {"averyveryverylongname", "s2", QString(300, u'x'), "averyveryveryl", QString(249, u'x')},
        {"", "s3", "from the program's user", dbm->gf->GetUserFromWindows().left(14), "from the program's user"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sname);
        dbm->gf->username = c.user;
        dbm->update_errorlog(c.sname, c.msg);
        const QString where = QStringLiteral(" from qverrorlog where sname = '%1'").arg(c.sname);
        EXPECT_EQ(Column(*dbm, "select username" + where, "username"), QStringList{c.storedUser});
        EXPECT_EQ(Column(*dbm, "select errormsg" + where, "errormsg"), QStringList{c.storedMsg});
        EXPECT_EQ(Column(*dbm, "select actname" + where, "actname"), QStringList{"act1"});
        EXPECT_EQ(Column(*dbm, "select count(*) n" + where + " and eventdate is not null", "n"), QStringList{"1"});
    }
    EXPECT_FALSE(LogText().contains("update_errorlog")) << LogText().toStdString();
}

// A job failing on several records in one second: on PostgreSQL each error keeps its row (the
// server's clock in microseconds, also within one transaction, whose now() stands still); where
// the key refuses a row (MariaDB's datetime keeps whole seconds), the local log line keeps the
// whole error beside the refusal.
TEST_P(OnServer, TwoErrorsOfOneUserInOneSecondAreBothKept)
{
    auto dbm = Connected();
    dbm->gf->username = "carol";
    dbm->gf->execActName = "nightly";
    const QString first = "the first record failed: " + QString(260, u'a') + " end of the first";
    const QString second = "the second record failed: " + QString(260, u'b') + " end of the second";
    if (!Pg()) {
        // Every second of the next quarter of an hour holds a row of this user already, so both
        // rows are refused wherever in a second the errors fall.
        DbAdmin->Exec("insert into qverrorlog (username, eventdate, sname) with recursive s(n) as (select 0 union all "
                      "select n + 1 from s where n < 900) select 'carol', now() + interval n second, 'taken' from s");
    }
    const QString conn = dbm->Connection->ConnectionName;
    dbm->StartTransaction(conn);
    dbm->update_errorlog("inv", first);
    dbm->update_errorlog("inv", second);
    dbm->Commit(conn);
    const QStringList stored = Column(*dbm, "select errormsg from qverrorlog where sname = 'inv' order by eventdate",
                                      "errormsg");
    if (Pg()) {
        EXPECT_EQ(stored, QStringList({first.left(249), second.left(249)}));
        EXPECT_FALSE(LogText().contains("update_errorlog")) << LogText().toStdString();
        EXPECT_EQ(Column(*dbm, "select count(distinct eventdate) n from qverrorlog where sname = 'inv'", "n"),
                  QStringList{"2"});
        return;
    }
    EXPECT_EQ(stored, QStringList());
    for (const QString& m : {first, second}) {
        const QString kept = " - the error of user carol, sname inv, actname nightly was not stored: " + m;
        EXPECT_TRUE(LogText().contains(kept)) << LogText().toStdString();
    }
}

TEST_P(OnServer, ErrorLogFailureIsLoggedNotRaised)
{
    auto dbm = Connected();
    dbm->gf->username = "bob";
    EXPECT_NO_THROW(dbm->update_errorlog("a name longer than fifteen", "m"));
    EXPECT_TRUE(LogText().contains("T :tester\\uDBManager\\update_errorlog - ")) << LogText().toStdString();
    EXPECT_EQ(Column(*dbm, "select count(*) n from qverrorlog", "n"), QStringList{"0"});
}

TEST_P(OnServer, SettingsRowConfiguresTheSession)
{
    // Stored over two pieces; the reader joins them in blobno order.
    const QString doc =
        "<root unicode=\"yes\"><global app=\"demo\"><mail host=\"smtp.example\"/></global><props>"
        "<readonlyprops readonly_fontcolor=\"clRed\" readonly_bgcolor=\" \"/><showchngpwd>f</showchngpwd>"
        "<envvar><siteno>7</siteno><currency>INR</currency><millions>T</millions><postauto>T</postauto>"
        "<finyrst>03/31/2024</finyrst><finyred>31-03-2025</finyred><oraerrfrom>20000</oraerrfrom>"
        "<oraerrto>20999</oraerrto><cursep>.</cursep></envvar>"
        "<pwdsetting><maxlogintry>3</maxlogintry><pwdexpdays>30</pwdexpdays><pwdalertdays>5</pwdalertdays>"
        "<pwdminchars></pwdminchars><pwdprevnos>2</pwdprevnos><ispwdalphanum>t</ispwdalphanum><pwdaes>F</pwdaes>"
        "</pwdsetting></props></root>";
    const int cut = 60;
    StoreSettings({doc.left(cut), doc.mid(cut)});
    auto dbm = Connected();
    TGeneralFunctions& gf = *dbm->gf;
    gf.pwdminchars = 9;
    gf.GlobalSerialNo = 44;
    dbm->SetDefaults();

    ASSERT_TRUE(gf.AppXML) << LogText().toStdString();
    EXPECT_EQ(gf.AppXML->DocumentElement().NodeName(), "root");
    ASSERT_TRUE(gf.GlobalProps);
    EXPECT_EQ(gf.GlobalProps.Attributes("app"), "demo");
    ASSERT_TRUE(gf.mailprops);
    EXPECT_EQ(gf.mailprops.Attributes("host"), "smtp.example");
    EXPECT_EQ(gf.MsSql_Unicode_Char, ""); // the attribute counts on Microsoft SQL Server only
    EXPECT_EQ(gf.ReadOnly_FontColor, "clRed");
    EXPECT_EQ(gf.ReadOnly_BgColor, "clWindow");
    EXPECT_TRUE(gf.ShowChangePwd);
    EXPECT_EQ(dbm->Connection->SiteNo, 7);
    EXPECT_EQ(gf.SiteNo, 7);
    EXPECT_EQ(gf._MainCurr, "INR");
    EXPECT_TRUE(gf.Millions);
    EXPECT_EQ(gf._Millions, "T");
    EXPECT_TRUE(gf.PostAutoGen);
    EXPECT_EQ(gf.finyrst, EncodeDate(2024, 3, 31));
    EXPECT_EQ(gf.finyred, EncodeDate(2025, 3, 31));
    EXPECT_EQ(gf.OraErrFrom, 20000);
    EXPECT_EQ(gf.OraErrTo, 20999);
    EXPECT_EQ(gf.CurrencySeparator, ".");
    EXPECT_EQ(gf.pwdmaxlogintry, 3);
    EXPECT_EQ(gf.pwdexpdays, 30);
    EXPECT_EQ(gf.pwdalterdays, 5);
    EXPECT_EQ(gf.pwdminchars, 9);
    EXPECT_EQ(gf.pwdprevnos, 2);
    EXPECT_TRUE(gf.pwdalphanum);
    EXPECT_FALSE(gf.pwd_AES);
    EXPECT_EQ(gf.GlobalSerialNo, 1);
    EXPECT_TRUE(gf.QvConstraintExist);
}

// An application whose settings row makes "." the digit-group separator shows decimals with a
// comma, but every write sends them to the server with a point: through the client dataset
// (bound, as record saves write), as literal statements and as plain lists. The same session
// set up again, and the next session, of an application without the setting, have the display
// separators of the process again.
TEST_P(OnServer, ADigitGroupSeparatorOfTheDisplayNeverReachesTheServer)
{
    // A display that groups with "," whatever the machine's locale: the setting must change it.
    const TScopedPointDisplay display;
    DbAdmin->Exec(QStringLiteral("create table amounts (id int primary key, amount %1(12,4))")
                      .arg(Pg() ? "numeric" : "decimal"));
    // A session of an application without the setting first: whatever a test before this one
    // in the process set, its display has the process's own separators.
    StoreSettings({"<root><props><envvar/></props></root>"});
    Connected()->SetDefaults();
    const QChar before = FormatSettings().DecimalSeparator;
    ASSERT_EQ(before, u'.');
    DbAdmin->Exec("delete from qvprops");
    StoreSettings({"<root><props><envvar><cursep>.</cursep></envvar></props></root>"});
    {
        auto dbm = Connected();
        dbm->SetDefaults();
        ASSERT_EQ(dbm->gf->CurrencySeparator, ".");
        ASSERT_EQ(FormatSettings().DecimalSeparator, u',');
        EXPECT_EQ(FloatToStr(2.25), "2,25") << "the display's form";
        std::unique_ptr<TXDS> q(dbm->GetXDS(nullptr));
        struct Case {
            int Id;
            const char* Value;
            bool Buffered;
            const char* Stored;
        };
        for (const Case& c : {Case{1, "2.25", true, "2.25"}, Case{2, "3,5", true, "3.5"},
                              Case{3, "-0,125", false, "-0.125"}, Case{4, "7.75", false, "7.75"}}) {
            SCOPED_TRACE(c.Id);
            q->SetBuffered(c.Buffered);
            q->Append("amounts");
            q->Submit("id", QString::number(c.Id), "n");
            q->Submit("amount", QLatin1String(c.Value), "n");
            EXPECT_NO_THROW(q->Post());
            const QString stored = DbAdmin->Scalar(QStringLiteral("select amount from amounts where id = %1").arg(c.Id));
            EXPECT_DOUBLE_EQ(stored.toDouble(), QString::fromLatin1(c.Stored).toDouble()) << stored.toStdString();
        }
        // An update through the client dataset.
        q->SetBuffered(true);
        q->Edit("amounts", "id = 1");
        q->Submit("amount", "9,5", "n");
        EXPECT_NO_THROW(q->Post());
        EXPECT_DOUBLE_EQ(DbAdmin->Scalar("select amount from amounts where id = 1").toDouble(), 9.5);
        q.reset();
        // The same session object again, as the window keeps one from one application to the
        // next, once the settings hold no separator: the process's own separators come back.
        DbAdmin->Exec("delete from qvprops");
        StoreSettings({"<root><props><envvar/></props></root>"});
        dbm->SetDefaults();
        EXPECT_EQ(dbm->gf->CurrencySeparator, "");
        EXPECT_EQ(FormatSettings().DecimalSeparator, before);
        EXPECT_EQ(dbm->gf->LocDecimalSeparator, QString(before));
    }
    DbAdmin->Exec("delete from qvprops");
    StoreSettings({"<root><props><envvar/></props></root>"});
    auto next = Connected();
    next->SetDefaults();
    EXPECT_EQ(next->gf->CurrencySeparator, "");
    EXPECT_EQ(FormatSettings().DecimalSeparator, before);
    EXPECT_EQ(next->gf->LocDecimalSeparator, QString(before));
}

TEST_P(OnServer, SettingsValuesAndTheirDefaults)
{
    struct {
        const char* name;
        QString props;
        std::function<void(TDBManager&)> check;
    } cases[] = {
        {"empty envvar", "<root><props/></root>",
         [](TDBManager& d) {
             EXPECT_EQ(d.gf->SiteNo, 1);
             EXPECT_EQ(d.gf->MaxSiteNo, 999);
             EXPECT_EQ(d.gf->MaxRecid, 15);
             EXPECT_EQ(d.gf->finyrst, d.ServerDateTime);
             EXPECT_EQ(d.gf->finyred, d.ServerDateTime);
             EXPECT_EQ(d.gf->ReadOnly_FontColor, "clBlack");
             EXPECT_EQ(d.gf->OraErrFrom, 0);
             EXPECT_TRUE(d.gf->ShowChangePwd);
             EXPECT_FALSE(d.gf->Millions);
             EXPECT_EQ(d.gf->CurrencySeparator, "");
             EXPECT_EQ(d.gf->pwdexpdays, 0);
             EXPECT_TRUE(d.gf->AppXML->DocumentElement().ChildNodes().FindNode("props").ChildNodes().FindNode("envvar"));
         }},
        {"F switches the offer off", "<root><props><showchngpwd>F</showchngpwd><envvar><cursep>,</cursep></envvar></props></root>",
         [](TDBManager& d) {
             EXPECT_FALSE(d.gf->ShowChangePwd);
             EXPECT_EQ(d.gf->CurrencySeparator, "");
         }},
        {"no valid date keeps the field",
         "<root><props><envvar><finyrst>31/02/2024</finyrst><finyred>31/03/2024</finyred></envvar></props></root>",
         [](TDBManager& d) {
             EXPECT_EQ(d.gf->finyrst, EncodeDate(2001, 1, 1));
             EXPECT_EQ(d.gf->finyred, EncodeDate(2024, 3, 31));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DbAdmin->Exec("delete from qvprops");
        StoreSettings({c.props});
        auto dbm = Connected();
        dbm->gf->finyrst = EncodeDate(2001, 1, 1);
        dbm->SetDefaults();
        c.check(*dbm);
    }
}

TEST_P(OnServer, NoSettingsRowStopsBeforeProps)
{
    auto dbm = Connected();
    TGeneralFunctions& gf = *dbm->gf;
    gf.SiteNo = 5;
    gf.finyrst = EncodeDate(2001, 1, 1);
    gf.QvConstraintExist = false;
    dbm->SetDefaults();
    ASSERT_TRUE(gf.AppXML) << LogText().toStdString();
    EXPECT_EQ(gf.AppXML->DocumentElement().XML(), "<root/>");
    EXPECT_FALSE(gf.GlobalProps);
    EXPECT_EQ(gf.SiteNo, 5);
    EXPECT_EQ(gf.finyrst, EncodeDate(2001, 1, 1));
    EXPECT_FALSE(gf.QvConstraintExist);
}

TEST_P(OnServer, BadSettingsValueEndsTheLoadAndIsLogged)
{
    StoreSettings({"<root><props><envvar><siteno>abc</siteno><currency>USD</currency></envvar></props></root>"});
    QStringList traced; // outlives the session, which traces while it goes
    auto dbm = Connected();
    dbm->gf->DoDebug->Msg = [&](const QString& s) { traced << s; };
    EXPECT_NO_THROW(dbm->SetDefaults());
    EXPECT_EQ(dbm->gf->_MainCurr, "");
    EXPECT_TRUE(traced.contains("SetDefaults ends "));
    EXPECT_TRUE(traced.filter("Error in SetDefaults ").size() == 1) << traced.join('|').toStdString();
    EXPECT_TRUE(LogText().contains("\\uDBManager\\SetDefaults - ")) << LogText().toStdString();
}

TEST_P(OnServer, ManagerSessionReadsNothing)
{
    StoreSettings({"<root><g/><props><envvar><siteno>7</siteno></envvar></props></root>"});
    QStringList traced; // outlives the session, which traces while it goes
    auto dbm = Connected();
    dbm->gf->dbmflag = "qvpman";
    dbm->gf->SiteNo = 3;
    dbm->gf->DoDebug->Msg = [&](const QString& s) { traced << s; };
    dbm->SetDefaults();
    EXPECT_EQ(traced, QStringList{"SetDefaults starts"});
    EXPECT_EQ(dbm->gf->SiteNo, 3);
    EXPECT_FALSE(dbm->gf->GlobalProps);
}

TEST_P(OnServer, UnreadableSettingsRowKeepsTheEarlierDocument)
{
    StoreSettings({"<root><g v=\"1\"/><props/></root>"});
    auto dbm = Connected();
    dbm->SetDefaults();
    DbAdmin->Exec("drop table qvprops");
    dbm->SetDefaults();
    EXPECT_EQ(dbm->gf->AppXML->DocumentElement().ChildNodes().Nodes(0).Attributes("v"), "1");
    EXPECT_EQ(dbm->gf->GlobalProps.Attributes("v"), "1");
}

TEST_P(OnServer, TheSettingsTraceMasksEveryPasswordAndKey)
{
    // The settings document goes to the trace, on the load and on its error path, with the
    // texts and attributes of password and key nodes masked; other settings stay readable.
    StoreSettings({"<root><global app=\"demo\"><mail host=\"smtp.example\" password=\"AttrPw_1\"><userid>m</userid>"
                   "<password>MailPw_2</password><smtppwd>MailPw_3</smtppwd></mail><apikey>Key_4</apikey>"
                   "<signkey><part>Key_5</part></signkey></global><props><pwdsetting><pwdexpdays>30</pwdexpdays>"
                   "</pwdsetting></props></root>"});
    QStringList traced; // outlives the session, which traces while it goes
    auto dbm = Connected();
    dbm->gf->DoDebug->Msg = [&](const QString& s) { traced << s; };
    dbm->SetDefaults();
    // The earlier document is traced when the row cannot be read.
    DbAdmin->Exec("drop table qvprops");
    dbm->SetDefaults();
    const QStringList loaded = traced.filter("qvprops xml  = "), failed = traced.filter("Error in getting qvpropd ");
    ASSERT_EQ(loaded.size(), 2) << traced.join('|').toStdString();
    ASSERT_EQ(failed.size(), 1) << traced.join('|').toStdString();
    for (const QString& line : loaded + failed) {
        for (const char* secret : {"AttrPw_1", "MailPw_2", "MailPw_3", "Key_4", "Key_5"})
            EXPECT_FALSE(line.contains(QLatin1String(secret))) << secret << " in " << line.toStdString();
        EXPECT_TRUE(line.contains("<password>********</password>")) << line.toStdString();
        EXPECT_TRUE(line.contains("host=\"smtp.example\"")) << line.toStdString();
        EXPECT_TRUE(line.contains("<pwdexpdays>30</pwdexpdays>")) << line.toStdString();
    }
    EXPECT_EQ(dbm->gf->mailprops.ChildNodes().FindNode("password").Text(), "MailPw_2");
}

TEST_P(OnServer, GetDataBindsTheWhereValues)
{
    auto dbm = Connected();
    DbAdmin->Exec("insert into items values (90, 'o''brien')");
    struct {
        const char* value;
        QStringList ids;
    } cases[] = {{"n7", {"7"}}, {"o'brien", {"90"}}, {"x' or '1'='1", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        std::unique_ptr<TXDS> q(dbm->GetData(nullptr, "items", "name = :nm", {{"nm", QString::fromUtf8(c.value)}}));
        q->open();
        QStringList ids;
        while (!q->eof()) {
            ids << q->fieldbyname("id")->AsString();
            q->next();
        }
        q->close();
        EXPECT_EQ(ids, c.ids);
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, OnServer, ::testing::Values("PG", "MY"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
