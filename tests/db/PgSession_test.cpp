// The session and the dataset against the PostgreSQL of scripts/test-servers.

#include "DbTestSupport.h"
#include "DisplaySeparators.h"
#include "ForwardOpenCheck.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "UserInterface.h"
#include "uDBManager.h"
#include "uDbDrivers.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uInstallSettings.h"
#include "uLostConnection.h"
#include "uXDS.h"

#include <QFile>
#include <QThread>

#include <cmath>
#include <cstring>

namespace {

// Runs a session and its datasets against a live PostgreSQL server, each test in a test database
// that SetUp creates. A test puts a login into the application list, gets a connected TDBManager,
// usually through Connected, and works through it. Results are often checked through DbAdmin, a
// separate connection to the same database, so that committed data counts and not what the session
// believes. The tests of lost connections end the session's backend with Kill, over the Admin
// connection, and put a TRecorderUI in place to count what a user would have been asked. Roles
// belong to the server and not to the database, so CreateRole notes them and DropMore removes
// them.
class PgSession : public DbOnServerTest {
protected:
    void SetUp() override
    {
        DbHomeTest::SetUp();
        // The macro introduces pg, the server that the next call needs, so these two lines cannot
        // change places.
        QV_REQUIRE_SERVER(pg, "PG");
        CreateTestDatabase(pg, "PG", "qvdb");
    }

    // The roles a test made have rights on the database: they go after it.
    void DropMore(TAdminConnection& admin) override
    {
        for (const QString& r : Roles)
            admin.TryExec("drop role if exists " + r);
    }

    // The administration tool's server login (the typed password) on the test database.
    TConnDesc ServerLogin(const QString& dbuser) const
    {
        // The user text carries more than the user: "user\db" names the database too,
        // "user\db\schema" also the schema.
        return {"postgre", HostPort(Server), dbuser, "dbx", Server.Password, ""};
    }

    // Writes the login as the application "app" and connects to it. The flag must be set before
    // ConnectToDatabase, because it decides which password is used: with "qvpman" the one in the
    // description, with an empty flag the stored or default one. A false result is only recorded
    // as a failure, and the session is returned all the same.
    std::unique_ptr<TDBManager> Connected(const TConnDesc& d, const QString& dbmflag = "qvpman")
    {
        WriteApps({{"app", d}});
        auto dbm = NewSession();
        dbm->gf->dbmflag = dbmflag;
        EXPECT_TRUE(dbm->ConnectToDatabase("app"));
        return dbm;
    }

    std::unique_ptr<TDBManager> ConnectedToDb()
    {
        return Connected(ServerLogin(Server.User + "\\" + Db));
    }

    // A table items, a transaction of dbm that has written one row into it, and then dbm's
    // server connection lost.
    void LoseInsideATransaction(TDBManager& dbm)
    {
        // DbAdmin makes the table outside the transaction, so it survives the lost connection and
        // a later count of 0 speaks of the rows alone.
        DbAdmin->Exec("create table items (id int)");
        dbm.StartTransaction("app");
        Exec(dbm, "insert into items values (1)");
        Kill(dbm);
    }

    // Makes a login role that may use the test database. The schema grant goes through DbAdmin,
    // since it acts on the database of the connection that runs it, while the other two statements
    // work from any database. The password is put into the statement as it stands, so it must hold
    // no single quote.
    QString CreateRole(const QString& password)
    {
        const QString r = UniqueTestName("qvrole");
        Admin->Exec(QStringLiteral("create role %1 login password '%2'").arg(r, password));
        Admin->Exec(QStringLiteral("grant all on database %1 to %2").arg(Db, r));
        DbAdmin->Exec(QStringLiteral("grant all on schema public to %1").arg(r));
        Roles << r;
        return r;
    }

    // The value of the first column of the first row, through a dataset of the session.
    static QString Scalar(TDBManager& dbm, const QString& sql) { return SessionScalar(dbm, sql); }

    static void Exec(TDBManager& dbm, const QString& sql) { SessionExec(dbm, sql); }

    // Ends the session's backend from outside and waits until the server has let it go.
    void Kill(TDBManager& dbm)
    {
        // The session is asked for its own backend, so it must still be connected here. The ending
        // itself goes through Admin, which is not affected by it.
        const QString pid = Scalar(dbm, "select pg_backend_pid()");
        // The flag true says that the server is PostgreSQL. FAIL leaves this method only: the
        // calling test runs on, though it is marked as failed.
        if (!EndServerSession([this](const QString& s) { Admin->Exec(s); },
                              [this](const QString& s) { return Admin->Scalar(s); }, true, pid))
            FAIL() << "backend " << pid.toStdString() << " did not end";
    }

    // The roles made by CreateRole, to be dropped after the database.
    QStringList Roles;
};

} // namespace

TEST_F(PgSession, ConnectsFromTheApplicationListInEachUserForm)
{
    // The first member is the login text, the others are what the session must make of it.
    struct Case {
        QString dbuser, dbName, schema, currentDb;
    };
    // With the user "u" and the database "d", "u\d\sales" must give pg_DbName "d" and
    // pg_SchemaName "sales". A bare "u" names no database and ends in "postgres" with an empty
    // schema.
    const Case cases[] = {
        {Server.User + "\\" + Db, Db, "", Db},
        {Server.User + "\\" + Db + "\\sales", Db, "sales", Db},
        {Server.User, "postgres", "", "postgres"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dbuser.toStdString());
        const TDateTime before = Now();
        auto dbm = Connected(ServerLogin(c.dbuser));
        EXPECT_EQ(dbm->pg_DbName, c.dbName);
        EXPECT_EQ(dbm->pg_SchemaName, c.schema);
        EXPECT_EQ(dbm->LoginUser, Server.User);
        EXPECT_EQ(dbm->gf->dbase, "postgre");
        // Despite its name this member keeps the whole login text, backslashes included. The
        // schema alone is in pg_SchemaName.
        EXPECT_EQ(dbm->gf->schemaname, c.dbuser);
        EXPECT_EQ(dbm->gf->SqlNull, "coalesce");
        EXPECT_EQ(dbm->gf->DbDateString, "to_timestamp(':value','dd/mm/yyyy hh24:mi:ss')");
        EXPECT_EQ(dbm->wdt->CDS->CommandText(), "Select now() as sdt ");
        // A TDateTime counts days, so 60.0 / 86400 is one minute. The clocks of the test machine
        // and the server must agree within that, less the time the connection takes.
        EXPECT_NEAR(dbm->ServerDateTime, before, 60.0 / 86400);
        EXPECT_EQ(Scalar(*dbm, "select current_database()"), c.currentDb);
        EXPECT_EQ(Scalar(*dbm, "show datestyle"), "ISO, DMY");
        EXPECT_TRUE(dbm->Connection->dbx->Params.Values("Password").isEmpty()) << "not kept after connecting";
    }
}

TEST_F(PgSession, ApplicationLoginsUseTheStoredPasswordOrTheDefault)
{
    // Application logins take a connection number.
    CreateConnectionNumbers(*DbAdmin, "PG");
    const QString stored = CreateRole("Stored_pw1");
    // The role does not own these objects, and without the grant it could not take its connection
    // number while connecting.
    DbAdmin->Exec("grant all on connectinfo, connectnoseq to " + stored);
    // The stored password lies in a file named after the role, in scrambled form. The login below
    // carries "letters", which is not the role's password, so connecting succeeds only if the file
    // is used.
    WriteHomeFile(stored + ".pwd", ScramblePassword("Stored_pw1").toLatin1());
    auto a = Connected({"postgre", HostPort(Server), stored + "\\" + Db, "dbx", "letters", ""}, "");
    EXPECT_EQ(Scalar(*a, "select current_user"), stored);

    SetInstallSetting("DefaultDbPassword", "Default_pw2");
    // This role gets no password file, which leaves the default set above as the one password that
    // can let it in.
    const QString byDefault = CreateRole("Default_pw2");
    DbAdmin->Exec("grant all on connectinfo, connectnoseq to " + byDefault);
    auto b = Connected({"postgre", HostPort(Server), byDefault + "\\" + Db, "dbx", "letters", ""}, "");
    EXPECT_EQ(Scalar(*b, "select current_user"), byDefault);
}

TEST_F(PgSession, AWrongPasswordRaisesTheServersMessageAndNoSecretIsWritten)
{
    const QString secret = "Wrong_Secret_4711";
    WriteApps({{"app", {"postgre", HostPort(Server), Server.User + "\\" + Db, "dbx", secret, ""}}});
    // The session is set up by hand and not through Connected, because the trace has to be on
    // before the connection is tried.
    auto dbm = NewSession();
    dbm->gf->dbmflag = "qvpman";
    dbm->gf->DoDebug->filename = HomePath("trace.txt");
    dbm->gf->DoDebug->SetActive(true);
    try {
        dbm->ConnectToDatabase("app");
        ADD_FAILURE() << "connected";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains("password authentication failed")) << e.Message().toStdString();
        EXPECT_FALSE(e.Message().contains(secret));
    }
    QFile trace(HomePath("trace.txt"));
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    const QByteArray traced = trace.readAll();
    // The trace must be shown to hold the error first: an empty trace would pass the check for the
    // secret without proving anything.
    EXPECT_TRUE(traced.contains("Error in PostGreConnect. Error: "));
    EXPECT_FALSE(traced.contains(secret.toLatin1()));
    // The error log names the refusal too, as for MariaDB.
    EXPECT_TRUE(LogText().contains("\\uDBManager\\PostGreConnect - ")) << LogText().toStdString();
    EXPECT_TRUE(LogText().contains("password authentication failed"));
    EXPECT_FALSE(LogText().contains(secret));
}

TEST_F(PgSession, AFailedStatementInsideATransactionLeavesItUsable)
{
    // The server quotes the constraint's name in its duplicate key message. The name is made of
    // words that also occur in messages about lost connections, so a test of the text alone could
    // take the error for a lost connection.
    DbAdmin->Exec("create table items (id int constraint pk_connect_link_pipe primary key, name text)");
    auto dbm = ConnectedToDb();
    TRecorderUI rec(true);
    // While scope lives, questions go to rec and are counted instead of shown. It is declared
    // after rec and so ends before it.
    TScopedUI scope(rec);
    dbm->StartTransaction("app");
    EXPECT_TRUE(dbm->InTransaction());
    Exec(*dbm, "insert into items values (1, 'one')");
    try {
        Exec(*dbm, "insert into items values (1, 'again')");
        ADD_FAILURE() << "duplicate accepted";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains("pk_connect_link_pipe")) << e.Message().toStdString();
    }
    // PostgreSQL refuses every further statement of a transaction after an error until it is
    // rolled back, at least to a savepoint. This insert therefore works only if the failed one was
    // taken back on its own, leaving row 1 in place; the commit then keeps rows 1 and 2.
    Exec(*dbm, "insert into items values (2, 'two')");
    dbm->Commit("app");
    EXPECT_FALSE(dbm->InTransaction());
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from items"), "2");
    EXPECT_EQ(rec.Count(), 0) << "a duplicate key is no lost connection, whatever its constraint is called";
    EXPECT_TRUE(LogText().contains("\\uXDS\\execsql - ")) << LogText().toStdString();
}

TEST_F(PgSession, RollBackUndoesAndUnknownNamesAreRefused)
{
    DbAdmin->Exec("create table items (id int primary key)");
    auto dbm = ConnectedToDb();
    dbm->StartTransaction("app");
    Exec(*dbm, "insert into items values (1)");
    dbm->RollBack("app");
    EXPECT_FALSE(dbm->InTransaction());
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from items"), "0");

    // No transaction is open any more, and both calls must accept that, so that a caller may end
    // its work without asking first.
    EXPECT_NO_THROW(dbm->Commit("app")) << "nothing to commit";
    EXPECT_NO_THROW(dbm->RollBack("app"));
    EXPECT_NO_THROW(dbm->RollBack("nothere"));
    // An unknown name leaves no current connection behind, even with RollBack, which raises
    // nothing for it.
    EXPECT_EQ(dbm->Connection, nullptr);
    struct Case {
        // The call is wrapped in a function so that it runs inside the try block and not while the
        // table is built.
        std::function<void()> call;
        const char* message;
    };
    const Case cases[] = {
        {[&] { dbm->StartTransaction("nothere"); }, "Invalid project name in StartTransaction."},
        {[&] { dbm->Commit("nothere"); }, "Invalid project name in DbAccess.SetProjectName."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            c.call();
            ADD_FAILURE() << "accepted";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_EQ(dbm->ErrorStr, c.message);
        EXPECT_EQ(dbm->Connection, nullptr);
    }
}

TEST_F(PgSession, CommitDecidesByTheNamedConnection)
{
    DbAdmin->Exec("create table items (id int primary key)");
    const TConnDesc d = ServerLogin(Server.User + "\\" + Db);
    // Two names with the same login give two separate connections to one database, each with a
    // transaction state of its own.
    WriteApps({{"a", d}, {"b", d}});
    auto dbm = NewSession();
    dbm->gf->dbmflag = "qvpman";
    dbm->ConnectToDatabase("a");
    dbm->ConnectToDatabase("b");
    dbm->StartTransaction("b");
    // Exec uses the current connection, which is "b" here, so the row belongs to the transaction
    // of "b".
    Exec(*dbm, "insert into items values (7)");
    // Another connection, without a transaction, is current when the commit comes.
    dbm->Connection = dbm->Connect->GetConnectionRecord("a");
    dbm->Commit("b");
    // Had Commit looked at the current connection "a", it would have found no transaction and done
    // nothing. DbAdmin would then count 0, as it does not see uncommitted rows.
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from items"), "1");
    EXPECT_FALSE(dbm->Connect->GetConnectionRecord("b")->dbx->InTransaction());
}

TEST_F(PgSession, PlainAndBufferedFetchesReadEveryType)
{
    DbAdmin->Exec("create table typed (id int, amount numeric(12,3), note text, at timestamp, data bytea, "
                  "ratio float8, missing text)");
    DbAdmin->Exec("insert into typed values (1, 1234.500, 'it''s', '2026-12-14 10:30:05', '\\x00ff41', 0.25, null),"
                  " (2, -0.125, '', '2026-01-02 00:00:00', '', 1e20, null)");
    auto dbm = ConnectedToDb();
    std::unique_ptr<TXDS> q(dbm->GetXDS(nullptr));
    q->SetSqlText("select id, amount, note, at, data, ratio, missing from typed order by id");
    q->open();
    ASSERT_FALSE(q->isempty());
    struct Col {
        const char* name;
        QString first, second;
        TFieldType type;
    };
    // The texts show the display rules: 1234.500 loses its trailing zeros, a timestamp at midnight
    // shows the date alone, and 1e20 becomes "1E20". A null reads as an empty text, the same as
    // the empty note in the second row. "MISSING" in capitals checks that the lookup ignores case.
    const Col cols[] = {
        {"id", "1", "2", ftInteger},
        {"amount", DisplayDecimal("1234.5"), DisplayDecimal("-0.125"), ftFMTBcd},
        {"note", "it's", "", ftWideString},
        {"at", DisplayDate("14/12/2026 10:30:05"), DisplayDate("02/01/2026"), ftDateTime},
        {"data", QString::fromLatin1("\0\xff" "A", 3), "", ftBlob},
        {"ratio", DisplayDecimal("0.25"), "1E20", ftFloat},
        {"MISSING", "", "", ftWideString},
    };
    for (int row = 0; row < 2; ++row) {
        ASSERT_FALSE(q->eof());
        for (const Col& c : cols) {
            SCOPED_TRACE(QStringLiteral("row %1 column %2").arg(row).arg(c.name).toStdString());
            TXField* f = q->fieldbyname(c.name);
            EXPECT_EQ(f->AsString(), row == 0 ? c.first : c.second);
            EXPECT_EQ(f->DataType, c.type);
        }
        q->next();
    }
    EXPECT_TRUE(q->eof());
    // The plain query has been read to its end, and first must bring it back to row 1.
    q->first();
    EXPECT_FALSE(q->eof());
    EXPECT_EQ(q->fieldbyname("id")->AsInteger(), 1);
    EXPECT_DOUBLE_EQ(q->fieldbyname("amount")->AsFloat(), 1234.5);
    // A null read as a number gives 0 and as a date 1 January 1900. Code that must tell a null
    // from a real 0 cannot do so by these values.
    TXField* missing = q->fieldbyname("missing");
    EXPECT_EQ(missing->AsInteger(), 0);
    EXPECT_DOUBLE_EQ(missing->AsDateTime(), EncodeDate(1900, 1, 1));
    EXPECT_THROW(q->fieldbyname("nosuchcolumn"), EDatabaseError);
    q->close();

    std::unique_ptr<TXDS> b(dbm->GetXDS(nullptr));
    b->SetBuffered(true);
    b->CDS->SetCommandText("select id, amount, note, at, data, ratio, missing from typed where id >= :low order by id");
    b->CDS->Params().ParamByName("low")->SetAsInteger(1);
    b->open();
    TClientDataSet& cds = *b->CDS;
    ASSERT_EQ(cds.RecordCount(), 2);
    // An exact comparison is right here, because 1234.5 and -0.125 have exact binary forms.
    EXPECT_EQ(cds.FieldByName("amount")->AsFloat(), 1234.5);
    EXPECT_EQ(cds.FieldByName("note")->AsString(), "it's");
    EXPECT_DOUBLE_EQ(cds.FieldByName("at")->AsDateTime(), EncodeDate(2026, 12, 14) + EncodeTime(10, 30, 5, 0));
    // The length 3 is needed, since the first byte is zero and would end the text. The literal is
    // split because "\xffA" would be read as one longer hexadecimal escape.
    EXPECT_EQ(cds.FieldByName("data")->AsBytes(), QByteArray("\0\xff" "A", 3));
    EXPECT_TRUE(cds.FieldByName("missing")->IsNull());
    cds.Next();
    EXPECT_EQ(cds.FieldByName("amount")->AsFloat(), -0.125);
    EXPECT_EQ(cds.FieldByName("ratio")->AsFloat(), 1e20);
    // The buffered open has copied both rows into cds, which has a position of its own. eof on b
    // speaks of the query behind it, not of the row that cds stands on.
    EXPECT_TRUE(b->eof()) << "the backend query is left at its end";
    b->close();
    EXPECT_FALSE(cds.Active());
}

TEST_F(PgSession, AForwardOpenReadsTheRowsStraightFromTheQuery)
{
    DbAdmin->Exec("create table items (id int, name varchar(20))");
    DbAdmin->Exec("insert into items values (1,'One'), (2,'Two'), (3,'Three'), (4,'Four'), (5,'Five')");
    auto dbm = ConnectedToDb();
    CheckForwardOpen(*dbm, "items");
}

TEST_F(PgSession, BufferedDecimalsAreTheNumbersOfTheirTexts)
{
    // Every decimal the server writes is read as QString::toDouble reads its text, to the bit:
    // short and long texts, signs, negative zero, more digits than a double holds, and NaN.
    DbAdmin->Exec("create table decimals (id int, amount numeric)");
    DbAdmin->Exec("insert into decimals values (1, 0.1), (2, -0.000), (3, 123456789.123456789), "
                  "(4, 99999999999999999999.999), (5, -1234.5), (6, 0.000000001), (7, 1e70), "
                  "(8, 12345678901234567890.12345678901234567890123456789012345678901), (9, 'NaN'), (10, 7)");
    auto dbm = ConnectedToDb();
    std::unique_ptr<TXDS> b(dbm->GetXDS(nullptr));
    b->SetBuffered(true);
    // The server writes the same number a second time as text, which gives the expected value
    // without a list of constants.
    b->CDS->SetCommandText("select id, amount, cast(amount as text) as t from decimals order by id");
    b->open();
    TClientDataSet& cds = *b->CDS;
    ASSERT_EQ(cds.RecordCount(), 10);
    for (; !cds.Eof(); cds.Next()) {
        const QString text = cds.FieldByName("t")->AsString();
        SCOPED_TRACE(text.toStdString());
        // The two doubles are compared byte by byte, because == takes 0.0 and -0.0 for equal. NaN
        // is tested apart, as it equals nothing and has more than one bit pattern.
        const double read = cds.FieldByName("amount")->AsFloat();
        const double expected = text.toDouble();
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(read));
        else
            EXPECT_EQ(std::memcmp(&read, &expected, sizeof read), 0) << read << " against " << expected;
    }
}

// A dataset hands out one and the same field object and points it at the column looked up last.
// Here a was fetched for "a" but reads "y" once "b" has been looked up. A caller must therefore
// read the value before the next lookup, or copy it.
TEST_F(PgSession, OneFieldObjectServesEveryLookup)
{
    auto dbm = ConnectedToDb();
    std::unique_ptr<TXDS> q(dbm->GetXDS(nullptr));
    q->SetSqlText("select 'x' as a, 'y' as b");
    q->open();
    TXField* a = q->fieldbyname("a");
    TXField* b = q->fieldbyname("b");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->name, "b");
    EXPECT_EQ(a->AsString(), "y");
    // A failed findfield returns null and leaves the shared object on its last column, whereas
    // fieldbyname raises for an unknown name.
    EXPECT_EQ(q->findfield("nosuch"), nullptr);
    EXPECT_EQ(a->name, "b");
    EXPECT_EQ(a->value, "y");
    EXPECT_EQ(q->findfield("A"), a);
    EXPECT_EQ(a->value, "x");
}

TEST_F(PgSession, ParametersBindThroughCastsAndDollarQuotes)
{
    auto dbm = ConnectedToDb();
    std::unique_ptr<TXDS> q(dbm->GetXDS(nullptr));
    // Only :p is a parameter: the text "41" is cast to an integer and gives 42. The double colon
    // of the cast, the colon inside quotes and the one between the $q$ marks must reach the server
    // unchanged.
    q->SetSqlText("select :p::int + 1 as v, ':not' as lit, $q$ :neither $q$ as body");
    q->parambyname("p")->SetAsString("41");
    q->open();
    EXPECT_EQ(q->fieldbyname("v")->AsInteger(), 42);
    EXPECT_EQ(q->fieldbyname("lit")->AsString(), ":not");
    EXPECT_EQ(q->fieldbyname("body")->AsString(), " :neither ");
    q->close();
    // The := of the block also holds a colon that must not be taken for a parameter.
    q->SetSqlText("do $$ declare x int := 1; begin perform x; end $$");
    EXPECT_NO_THROW(q->execsql());
}

TEST_F(PgSession, AMissingTableIsRaisedAtOnce)
{
    auto dbm = ConnectedToDb();
    TRecorderUI rec(true);
    TScopedUI scope(rec);
    // The server's message quotes the table name, and the first name contains words of connection
    // errors. Neither name may lead to a reconnect or a question.
    for (const char* table : {"connect_link_missing", "plain_missing"}) {
        SCOPED_TRACE(table);
        std::unique_ptr<TXDS> q(dbm->GetXDS(nullptr));
        q->SetSqlText(QStringLiteral("select * from %1").arg(table));
        try {
            q->open();
            ADD_FAILURE() << "opened";
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.Message().contains("does not exist")) << e.Message().toStdString();
        }
        EXPECT_FALSE(q->Active());
    }
    EXPECT_EQ(rec.Count(), 0);
    EXPECT_TRUE(dbm->gf->sql_query.contains(" $ Open Error msg : "));
}

TEST_F(PgSession, AKilledSessionReconnectsSilentlyAndRepeatsTheStatement)
{
    DbAdmin->Exec("create table items (id int)");
    auto dbm = ConnectedToDb();
    TRecorderUI rec(true);
    TScopedUI scope(rec);
    // Each statement returns a text to compare, so one loop can check the three ways of reaching
    // the server.
    struct Case {
        const char* label;
        std::function<QString()> statement;
        const char* expected;
    };
    const Case cases[] = {
        {"open", [&] { return Scalar(*dbm, "select 40 + 2"); }, "42"},
        {"execsql",
         [&] {
             // The count of 1 shows both that the insert was repeated after the reconnect and that
             // it was not carried out twice.
             Exec(*dbm, "insert into items values (5)");
             return DbAdmin->Scalar("select count(*) from items");
         },
         "1"},
        {"buffered open",
         [&] {
             std::unique_ptr<TXDS> q(dbm->GetXDS(nullptr));
             q->SetBuffered(true);
             q->CDS->SetCommandText("select 'b' as v");
             q->open();
             return q->CDS->FieldByName("v")->AsString();
         },
         "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString before = Scalar(*dbm, "select pg_backend_pid()");
        Kill(*dbm);
        EXPECT_EQ(c.statement(), c.expected);
        // A different backend number proves that the statement ran in a new session.
        EXPECT_NE(Scalar(*dbm, "select pg_backend_pid()"), before);
        EXPECT_EQ(Scalar(*dbm, "show datestyle"), "ISO, DMY") << "the new session is set up again";
    }
    EXPECT_EQ(rec.Count(), 0) << "the first attempt asks nobody";
}

TEST_F(PgSession, AConnectionLostInsideATransactionIsNotRepeatedOutsideIt)
{
    auto dbm = ConnectedToDb();
    TRecorderUI rec(true);
    TScopedUI scope(rec);
    LoseInsideATransaction(*dbm);
    try {
        // Repeated in a new session, this insert would stand outside any transaction and stay,
        // while row 1 was lost with the old one. It must raise instead, and the count of 0 below
        // covers both rows.
        Exec(*dbm, "insert into items values (2)");
        ADD_FAILURE() << "repeated";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains("lost during a transaction")) << e.Message().toStdString();
    }
    EXPECT_FALSE(dbm->InTransaction());
    // A caller's usual error handling rolls back, so this must be harmless although the
    // transaction went with the connection.
    EXPECT_NO_THROW(dbm->RollBack("app"));
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from items"), "0");
    EXPECT_EQ(Scalar(*dbm, "select 1"), "1") << "the session works again";
}

TEST_F(PgSession, ABufferedWriteLostInsideATransactionIsNotRepeatedOutsideIt)
{
    auto dbm = ConnectedToDb();
    TRecorderUI rec(true);
    TScopedUI scope(rec);
    LoseInsideATransaction(*dbm);
    std::unique_ptr<TXDS> q(dbm->GetXDS(nullptr));
    q->SetBuffered(true);
    // Append and Submit stand outside the try block: they only collect the write, and Post is the
    // call that meets the lost connection.
    q->Append("items");
    q->Submit("id", "2", "n");
    try {
        q->Post();
        ADD_FAILURE() << "repeated";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains("lost during a transaction")) << e.Message().toStdString();
    }
    EXPECT_EQ(q->Flds->Count(), 1) << "a failed write keeps its pending values";
    EXPECT_FALSE(dbm->InTransaction());
    EXPECT_NO_THROW(dbm->RollBack("app"));
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from items"), "0");
    EXPECT_TRUE(LogText().contains("\\uXDS\\cinsert - "));
}

TEST_F(PgSession, AScriptedAbortEndsQuietlyAndLaterStatementsFail)
{
    // The test takes the login right away from this role, so it must not use the administrator's
    // own.
    const QString role = CreateRole("Abort_pw3");
    auto dbm = Connected({"postgre", HostPort(Server), role + "\\" + Db, "dbx", "Abort_pw3", ""});
    Kill(*dbm);
    // This stops new logins only and would not end a running session. Together with the Kill above
    // it makes the reconnect fail.
    Admin->Exec("alter role " + role + " nologin");
    TRecorderUI rec(true);
    rec.QueueAnswer(mrAbort);
    TScopedUI scope(rec);
    std::unique_ptr<TXDS> q(dbm->GetXDS(nullptr));
    q->SetSqlText("select 1 as v");
    // After the answer Abort, open returns without an exception, so a caller must ask Active
    // before it reads. AppTerminate is set from then on, and later statements raise without
    // another question.
    EXPECT_NO_THROW(q->open());
    EXPECT_FALSE(q->Active());
    EXPECT_EQ(rec.Texts(), (QStringList{"DataBase Connection lost due to Network problem.",
                                        "Please contact Network Administrator."}));
    EXPECT_EQ(rec.Messages().front().buttons, (TMsgDlgButtons{mbAbort, mbRetry}));
    EXPECT_EQ(rec.Messages().front().defaultButton, mbRetry);
    EXPECT_TRUE(dbm->gf->AppTerminate);
    EXPECT_TRUE(LogText().contains("\\uDBManager\\ReConnectToDatabase - "));
    EXPECT_THROW(q->open(), EDatabaseError);
    EXPECT_THROW(Exec(*dbm, "select 1"), EDatabaseError);
    EXPECT_EQ(rec.Count(), 2) << "nobody is asked again";
}

TEST_F(PgSession, ASessionWithoutAUserNeverAsksAndGivesUp)
{
    const QString role = CreateRole("Service_pw4");
    auto dbm = Connected({"postgre", HostPort(Server), role + "\\" + Db, "dbx", "Service_pw4", ""});
    // Set only after connecting, so that the connection itself is made as an ordinary session
    // makes it.
    dbm->gf->IsService = true;
    dbm->gf->IsUtil = true;
    // Without a pause the attempts follow each other at once and the test does not wait between
    // them.
    dbm->ServiceReconnectPauseMs = 0;
    Kill(*dbm);
    Admin->Exec("alter role " + role + " nologin");
    TRecorderUI rec(true);
    TScopedUI scope(rec);
    EXPECT_THROW(Scalar(*dbm, "select 1"), EDatabaseError);
    EXPECT_EQ(rec.Count(), 0);
    // Each failed attempt writes one line to the log, so the lines give the number of attempts.
    EXPECT_EQ(LogText().count("\\uDBManager\\ReConnectToDatabase - "), TDBManager::kServiceReconnectAttempts);
}

TEST_F(PgSession, AFailedBeginIsNeverSwallowed)
{
    DbAdmin->Exec("create table items (id int)");
    auto dbm = ConnectedToDb();
    TRecorderUI rec(true);
    TScopedUI scope(rec);

    Kill(*dbm);
    dbm->gf->IsService = true;
    EXPECT_THROW(dbm->StartTransaction("app"), EDatabaseError) << "a service does not reconnect here";
    EXPECT_FALSE(dbm->InTransaction());
    EXPECT_TRUE(LogText().contains("\\uDBManager\\StartTransaction - "));

    dbm->gf->IsService = false;
    dbm->StartTransaction("app");
    EXPECT_TRUE(dbm->InTransaction()) << "reconnected and begun";
    // If the begin had failed unnoticed, this insert would have been committed by itself and the
    // rollback could not remove it; the count would be 1.
    Exec(*dbm, "insert into items values (1)");
    dbm->RollBack("app");
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from items"), "0") << "the begin was real";
    EXPECT_EQ(rec.Count(), 0);
}

TEST_F(PgSession, TheServerClockIsTriedTenTimes)
{
    struct Case {
        bool raiseAtOnce;
        int lines;
    };
    for (const Case& c : {Case{false, 10}, Case{true, 1}}) {
        SCOPED_TRACE(c.lines);
        // Both cases count lines in the same log, so it is removed before each.
        QFile::remove(LogPath());
        auto dbm = ConnectedToDb();
        // Connecting reads the server's clock itself, so the failing statement can be put in only
        // afterwards.
        dbm->wdt->CDS->SetCommandText("select no_such_clock() as sdt");
        // When set, the first failure is raised at once and one line is logged; otherwise ten
        // attempts are made and ten lines logged.
        dbm->gf->RaiseErrOnDBReconnect = c.raiseAtOnce;
        EXPECT_THROW(dbm->GetServerDateTime(), EDatabaseError);
        EXPECT_EQ(LogText().count("\\uDBManager\\GetServerDateTime - "), c.lines);
    }
}

TEST_F(PgSession, EveryDatabaseCallCountsItsTime)
{
    auto dbm = ConnectedToDb();
    // Clears the time that connecting has already added.
    dbm->gf->dbtimetaken = 0;
    Exec(*dbm, "select pg_sleep(0.06)");
    // The server sleeps 60 ms, and the bound of 50 leaves room for the rounding of clocks. The
    // counter is a running sum, so the second check below adds another 50 to the value reached
    // here.
    EXPECT_GE(dbm->gf->dbtimetaken, 50);
    const int afterExec = dbm->gf->dbtimetaken;
    std::unique_ptr<TXDS> q(dbm->GetXDS(nullptr));
    q->SetSqlText("select pg_sleep(0.06)");
    q->open();
    EXPECT_GE(dbm->gf->sqltimetaken, 50);
    EXPECT_GE(dbm->gf->dbtimetaken, afterExec + 50);
    EXPECT_EQ(dbm->gf->sql_query, "dbx query : select pg_sleep(0.06)");
}

TEST_F(PgSession, DatasetsHandedOutWorkOnTheCurrentConnection)
{
    DbAdmin->Exec("create table items (id int, name text)");
    DbAdmin->Exec("insert into items values (1, 'a'), (2, 'b')");
    auto dbm = ConnectedToDb();
    std::unique_ptr<TXDS> a(dbm->GetXDS(nullptr)), b(dbm->GetXDS(nullptr));
    EXPECT_NE(a->Name(), b->Name());
    // A dataset passed in is handed back and no new one is made, so its owner stays the same.
    EXPECT_EQ(dbm->GetXDS(a.get()), a.get());
    std::unique_ptr<TXDS> d(dbm->GetData(nullptr, "items", "id = 2"));
    EXPECT_EQ(d->SqlText(), "select * from items where id = 2");
    EXPECT_EQ(d->CDSName, "DBManager_GetData_items_id = 2");
    d->open();
    EXPECT_EQ(d->fieldbyname("name")->AsString(), "b");
    // The returned pointer is the one d already owns and must not be put into a second unique_ptr.
    EXPECT_EQ(dbm->GetData(d.get(), "items", "id = 1"), d.get());
    EXPECT_FALSE(d->Active()) << "closed for reuse";

    QStringList changed;
    a->UpdateChanges = [&](const QString& s) { changed << s; };
    a->SetSqlText("update items set name = 'c' where id = 1");
    a->execsql();
    EXPECT_EQ(changed, QStringList{"update items set name = 'c' where id = 1"});
    dbm->gf->username = "admin";
    EXPECT_TRUE(dbm->CreateSessionId().startsWith("admin"));
    // The five letters of "admin" are followed by 17 more characters.
    EXPECT_EQ(dbm->CreateSessionId().size(), 5 + 17);
}

TEST_F(PgSession, TeardownReleasesEveryConnection)
{
    const TConnDesc d = ServerLogin(Server.User + "\\" + Db);
    WriteApps({{"a", d}, {"b", d}});
    QString marker;
    {
        auto dbm = NewSession();
        dbm->gf->dbmflag = "qvpman";
        dbm->ConnectToDatabase("a");
        dbm->ConnectToDatabase("b");
        marker = Scalar(*dbm, "select count(*) from pg_stat_activity where datname = '" + Db + "'");
        EXPECT_EQ(dbm->Connect->Count(), 2);
        dbm->Disconnect("a");
        // Disconnect frees the connection but keeps the record in the list, so dbx has to be
        // tested for null.
        EXPECT_EQ(dbm->Connect->GetConnectionRecord("a")->dbx, nullptr);
        // An unknown name raises nothing and leaves no current connection. "b" is still open here
        // and is closed when dbm ends with this block.
        dbm->Disconnect("unknown");
        EXPECT_EQ(dbm->Connection, nullptr);
    }
    // A closed session's backend leaves the server's list a moment after the close.
    WaitForScalar([this](const QString& s) { return Admin->Scalar(s); },
                  "select count(*) from pg_stat_activity where datname = '" + Db + "'", "1");
    EXPECT_EQ(Admin->Scalar("select count(*) from pg_stat_activity where datname = '" + Db + "'"), "1")
        << "only the test's own administrator connection is left";
}

TEST_F(PgSession, BufferedStatementsKeepTheSavepointRuleToo)
{
    DbAdmin->Exec("create table items (id int primary key, name text)");
    auto dbm = ConnectedToDb();
    std::unique_ptr<TXDS> q(dbm->GetXDS(nullptr));
    q->SetBuffered(true);
    QStringList changed;
    q->UpdateChanges = [&](const QString& s) { changed << s; };
    dbm->StartTransaction("app");
    struct Case {
        int id;
        const char* name;
        bool fails;
    };
    // The second case repeats id 1 and fails on the primary key. The third must still work, which
    // gives "one,it's" after the commit. UpdateChanges is called for the two successful statements
    // only.
    for (const Case& c : {Case{1, "one", false}, Case{1, "dup", true}, Case{2, "it's", false}}) {
        SCOPED_TRACE(c.name);
        q->CDS->SetCommandText("insert into items values (:id, :name)");
        q->CDS->Params().ParamByName("id")->SetAsInteger(c.id);
        q->CDS->Params().ParamByName("name")->SetAsString(c.name);
        if (c.fails)
            EXPECT_THROW(q->execsql(), EDatabaseError);
        else
            EXPECT_NO_THROW(q->execsql());
    }
    dbm->Commit("app");
    EXPECT_EQ(DbAdmin->Scalar("select string_agg(name, ',' order by id) from items"), "one,it's");
    EXPECT_EQ(changed.size(), 2);
    EXPECT_TRUE(LogText().contains("\\uXDS\\cexecsql - "));
}

TEST_F(PgSession, ABufferedSelectFailingInItsRowsLeavesTheTransactionUsable)
{
    // The rows before the failing one reach the client first; the failure must still be taken
    // back to the statement's savepoint, so the caller's transaction goes on.
    DbAdmin->Exec("create table items (id int primary key, name text)");
    auto dbm = ConnectedToDb();
    std::unique_ptr<TXDS> q(dbm->GetXDS(nullptr));
    q->SetBuffered(true);
    dbm->StartTransaction("app");
    q->CDS->SetCommandText("insert into items values (1, 'one')");
    q->execsql();
    // The division fails at g = 5000, after 4999 good rows, so the error comes while rows are
    // being read and not when the statement starts.
    q->CDS->SetCommandText("select g, 1 / (g - 5000) as r from generate_series(1, 10000) g");
    EXPECT_THROW(q->open(), EDatabaseError);
    q->close();
    q->CDS->SetCommandText("insert into items values (2, 'two')");
    EXPECT_NO_THROW(q->execsql());
    dbm->Commit("app");
    EXPECT_EQ(DbAdmin->Scalar("select string_agg(name, ',' order by id) from items"), "one,two");
}

TEST_F(PgSession, AResultCutShortByALostConnectionIsNoCompleteResult)
{
    auto dbm = ConnectedToDb();
    // The number is read before the large result is opened, so that no other statement has to run
    // on the session while its rows are being read.
    const QString pid = Scalar(*dbm, "select pg_backend_pid()");
    std::unique_ptr<TXDS> q(dbm->GetXDS(nullptr));
    // Three million rows of 100 characters make about 300 MB, so that most of the result is still
    // to come when the backend is ended.
    q->SetSqlText("select g, repeat('x', 100) as pad from generate_series(1, 3000000) g");
    q->open();
    ASSERT_FALSE(q->eof());
    Admin->Exec("select pg_terminate_backend(" + pid + ")");
    int rows = 0;
    try {
        // The loss must come out of eof or next as an exception. If it looked like the end of the
        // rows, the loop would finish and a caller would take part of the result for the whole.
        while (!q->eof()) {
            ++rows;
            q->next();
        }
        ADD_FAILURE() << "read " << rows << " rows to the end";
    } catch (const EDatabaseError& e) {
        // The server's own words or the client library's, in the client's language, depending
        // on which side saw the end first: the session's state says it whatever the text.
        EXPECT_TRUE(IsConnectionLoss(*dbm, e)) << e.Message().toStdString();
    }
    EXPECT_LT(rows, 3000000);
}
