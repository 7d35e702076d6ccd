// The table functions of the evaluator against the PostgreSQL and the MariaDB of
// scripts/test-servers: constructtable, bulkexecute, posttotable, dostoredproc, verifytree and
// setdeps on real tables; the column texts of the other database types as fixed strings; mod and
// convertmd5.

#include "DbTestSupport.h"
#include "EvalCalls.h"

#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "UParse.h"
#include "UserInterface.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"

#include <QDir>

namespace {

// ---------------------------------------------------------------------------------------------
// Column definitions and the create statement, per database type

TEST(TableColumns, DefinitionsPerDatabaseType)
{
    // Width decides between sized and unbounded text: Oracle keeps Varchar2 at 254 and turns to
    // CLOB at 255, while Access gives INTEGER for five digits without decimals and DOUBLE from six
    // digits or with a decimal. Elsewhere the precision is width plus decimals, so 12 and 2 become
    // NUMERIC(14,2). The double and trailing blanks belong to the expected text, since the
    // comparison is exact.
    const struct {
        const char* db;
        const char* letter;
        int width, decimals;
        const char* text;
    } cases[] = {
        {"oracle", "c", 300, 0, "code CLOB "},
        {"oracle", "c", 254, 0, "code Varchar2(254)"},
        {"oracle", "C", 255, 0, "code CLOB "},
        {"ms sql", "c", 50, 0, "code Varchar(50)"},
        {"ms sql", "c", 255, 0, "code varchar(max) "},
        {"mysql", "c", 300, 0, "code Text "},
        {"postgre", "c", 20, 0, "code Varchar(20)"},
        {"access", "c", 20, 0, "code Text(20)"},
        {"access", "c", 400, 0, "code Memo "},
        {"access", "n", 5, 0, "code  INTEGER"},
        {"access", "n", 6, 0, "code  DOUBLE"},
        {"access", "n", 3, 1, "code  DOUBLE"},
        {"oracle", "n", 12, 2, "code  NUMERIC(14,2)"},
        {"ms sql", "n", 10, 0, "code  NUMERIC(10,0)"},
        {"access", "d", 0, 0, "code  DATE"},
        {"ms sql", "d", 0, 0, "code  DATETIME"},
        {"mysql", "d", 0, 0, "code  DATETIME"},
        {"postgre", "d", 0, 0, "code  DATE"},
        {"oracle", "d", 0, 0, "code  DATE"},
        {"ms sql", "t", 0, 0, "code varchar(max) "},
        {"oracle", "t", 0, 0, "code CLOB "},
        {"postgre", "t", 0, 0, "code Text "},
        {"access", "i", 0, 0, "code Memo "},
        {"ms sql", "i", 0, 0, "code varbinary(max) "},
        {"mysql", "i", 0, 0, "code Blob "},
        {"postgre", "i", 0, 0, "code BYTEA "},
        {"oracle", "i", 0, 0, "code BLOB "},
        // The keys are compared as stored: a MariaDB session falls under Oracle's texts.
        {"mariadb", "c", 20, 0, "code Varchar2(20)"},
        {"MS SQL", "c", 20, 0, "code Varchar2(20)"},
        {"postgre", "x", 20, 0, "code"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.db) + " " + c.letter + " " + std::to_string(c.width));
        EXPECT_EQ(TEVAL::ColumnDefinition("code", c.letter, c.width, c.decimals, c.db), c.text);
    }
    // The definitions are joined as given, with no check or change, so whatever blanks
    // ColumnDefinition leaves in a text end up in the statement too.
    EXPECT_EQ(TEVAL::CreateTableStatement("stock", {"code Varchar2(20)", "qty  NUMERIC(14,2)"}),
              "create table stock(  code Varchar2(20), qty  NUMERIC(14,2) )");
}

// ---------------------------------------------------------------------------------------------
// Helpers without a database

// An evaluator on a session without a connection.
class TableHelpers : public DbHomeTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, then the session, then the evaluator, which is constructed
        // on a reference to that session.
        DbHomeTest::SetUp();
        Session = NewSession();
        e = std::make_unique<TEVAL>(*Session);
    }
    void TearDown() override
    {
        // The evaluator goes before the session it was built on, and both go before the base
        // fixture is torn down. Another order would leave the evaluator with a dangling reference.
        e.reset();
        Session.reset();
        DbHomeTest::TearDown();
    }
    QString Eval(const QString& expr)
    {
        // The check is not fatal, so after a failed evaluation the test carries on with whatever
        // Value holds; the message printed here is then the first one to read.
        EXPECT_TRUE(e->Evaluate(expr)) << expr.toStdString() << ": " << e->ErrorMsg.toStdString();
        return e->Value;
    }
    void Chr(const char* name, const QString& value) { e->RegisterVar(QString::fromLatin1(name), u'c', value); }
    // Numbers are handed over as text, as they are throughout the evaluator's variables; only the
    // type letter tells them from character values.
    void Num(const char* name, const QString& value) { e->RegisterVar(QString::fromLatin1(name), u'n', value); }

    std::unique_ptr<TDBManager> Session;
    std::unique_ptr<TEVAL> e;
};

TEST_F(TableHelpers, ModKeepsTheSignOfTheDividend)
{
    // The expected values follow truncating division: -7 divided by 3 gives -2, and -7 + 6 leaves
    // -1. The divisor's sign plays no part, so 7 and -3 give 1. With a = -7 and c = -1 the result
    // must read "0", not "-0". The negative operands come in as variables.
    const struct {
        const char* expr;
        const char* value;
    } cases[] = {
        {"mod(7, 3)", "1"}, {"mod(a, 3)", "-1"}, {"mod(7, b)", "1"}, {"mod(6, 3)", "0"}, {"mod(a, c)", "0"},
    };
    Num("a", "-7");
    Num("b", "-3");
    Num("c", "-1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(Eval(c.expr), c.value);
    }
    EXPECT_FALSE(e->Evaluate("mod(7, 0)"));
    EXPECT_EQ(e->ErrorMsg, "Division by zero");
    // x is not registered, so the evaluation itself must fail instead of counting x as zero.
    EXPECT_FALSE(e->Evaluate("mod(x, 2)"));
}

TEST_F(TableHelpers, ConvertMD5IsLowerCaseHex)
{
    EXPECT_EQ(Eval("convertmd5({abc})"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Eval("convertmd5({})"), "d41d8cd98f00b204e9800998ecf8427e");
    // The text's UTF-8 bytes.
    EXPECT_EQ(e->ConvertMD5(QString::fromUtf8("\xc3\xa9")), "66ddcd97cfdeabb2f6fb8a999b4bc76f");
}

TEST_F(TableHelpers, StoredProcInputsTakeLiteralsAndVariableValues)
{
    Chr("region", "North");
    Num("qty", "12");
    // Each input ends in "~", the last one too. A comma inside quotes does not separate, so
    // 'a,b',region is two inputs. Blanks around a name are dropped, and an empty place or an
    // unknown name still yields its "~", which keeps the later inputs in position. An unclosed
    // quote runs to the end of the list, and an empty list yields no input at all.
    const struct {
        const char* list;
        const char* text;
    } cases[] = {
        {"'a,b',region", "a,b~North~"},
        {"region,'x'", "North~x~"},
        {"region,,qty", "North~~12~"},
        {"'','lit'", "~lit~"},
        {"'open", "open~"},
        {"qty, region", "12~North~"},
        {"nosuch", "~"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(e->StoredProcInputs(c.list), c.text);
    }
}

TEST_F(TableHelpers, WithoutASessionTheTableFunctionsFail)
{
    EXPECT_FALSE(e->Evaluate("verifytree({acc})"));
    EXPECT_EQ(e->ErrorMsg, "SQL functions need a database session");
    // dostoredproc swallows every failure and logs it.
    EXPECT_EQ(Eval("dostoredproc({p}, {}, {})"), "false");
    // This must be fatal, because calling last() on an empty list is undefined.
    ASSERT_FALSE(LogLines().isEmpty());
    EXPECT_TRUE(LogLines().last().endsWith("\\uParse\\doStoredProc - SQL functions need a database session"))
        << LogLines().last().toStdString();
}

// ---------------------------------------------------------------------------------------------
// On the servers

class TableFunctions : public DbOnServerTest, public EvalCalls, public ::testing::WithParamInterface<const char*> {
protected:
    // Members are initialised in the order of their declaration, whatever this list says: the
    // settings are saved first, and Recorder exists before Scope takes it. Keep the declarations
    // in that order when adding members.
    TableFunctions() : SavedSettings(FormatSettings()), Scope(Recorder)
    {
        // The settings are global to the process. Fixed ones make texts such as "1,234.50" and
        // "15/03/1990" read the same on every machine; the destructor puts the old ones back for
        // the tests that follow.
        FormatSettings() = TFormatSettings::Invariant();
    }
    ~TableFunctions() override { FormatSettings() = SavedSettings; }

    void SetUp() override
    {
        DbHomeTest::SetUp();
        QV_REQUIRE_SERVER(server, GetParam());
        Pg = QLatin1String(GetParam()) == QLatin1String("PG");
        CreateTestDatabase(server, GetParam(), "qvtbl");
        // An application login that takes a connection number, so that rows get record ids.
        CreateConnectionNumbers(*DbAdmin, GetParam());
        // The password file and the application entry have to exist before ConnectToDatabase,
        // which is given nothing but the name "app" to find the server, login and database by.
        WriteHomeFile(Server.User + ".pwd", ScramblePassword(Server.Password).toLatin1());
        WriteApps({{"app", {Pg ? "postgre" : "mariadb", HostPort(Server), Server.User + "\\" + Db, "dbx", "", ""}}});
        Session = NewSession();
        Session->SetDefaultValues = false;
        // TraceLines reads from this same DoDebug object, and the tests expect the evaluator's
        // trace lines in it, so this is set before anything is evaluated.
        Session->gf->DoDebug->debugcomp = QStringLiteral("eval");
        try {
            Session->ConnectToDatabase("app");
        } catch (const EQvError& err) {
            // FAIL returns from this function only. A derived fixture that goes on after calling
            // this SetUp has to look for a fatal failure itself, as AutoNumbers does.
            FAIL() << err.Message().toStdString() << "\n" << LogText().toStdString();
        }
        // What an application's settings say on a server whose table names are case-sensitive.
        Session->gf->lowercase_tablenames = true;
        e = std::make_unique<TEVAL>(*Session);
    }

    void TearDown() override
    {
        e.reset();
        Session.reset();
        DbOnServerTest::TearDown();
    }

    QStringList TraceLines() const { return ToQStringList(Session->gf->DoDebug->tracefile); }

    TFormatSettings SavedSettings;
    TRecorderUI Recorder;
    TScopedUI Scope;
    bool Pg = false;
    std::unique_ptr<TDBManager> Session;
};

TEST_P(TableFunctions, ConstructTableCreatesATableAndAddsMissingColumns)
{
    DbAdmin->Exec("create table collist (pos int, cname varchar(30), ctype varchar(1), cwidth int, cdec int)");
    DbAdmin->Exec("insert into collist values (1, 'code', 'c', 20, 0), (2, 'qty', 'n', 12, 2), "
                  "(3, 'made', 'd', 0, 0), (4, 'note', 't', 0, 0), (5, 'pic', 'i', 0, 0)");
    // The select delivers name, type letter, width and decimals in that order. It is run anew by
    // each call, so editing collist between calls is how the test changes the wanted structure.
    const QString list = "{select cname, ctype, cwidth, cdec from collist order by pos}";
    // The empty result proves little, as a refused or failing call gives the same. That is why the
    // count of recorded messages is checked after it.
    EXPECT_EQ(Eval("constructtable(" + list + ", {stock})"), "");
    EXPECT_EQ(Recorder.Count(), 0) << Recorder.Texts().join("|").toStdString();
    DbAdmin->Exec("insert into stock (code, qty, made, note) values ('A', 12.25, '2026-01-02', 'long text')");
    EXPECT_EQ(DbAdmin->Scalar("select qty from stock"), "12.25");

    // A second run adds what is missing and leaves matching columns (the long text too) alone.
    DbAdmin->Exec("insert into collist values (6, 'price', 'n', 10, 3)");
    EXPECT_EQ(Eval("constructtable(" + list + ", {stock})"), "");
    EXPECT_EQ(Recorder.Count(), 0) << Recorder.Texts().join("|").toStdString();
    DbAdmin->Exec("update stock set price = 1.125");
    EXPECT_EQ(DbAdmin->Scalar("select code from stock"), "A");
    EXPECT_EQ(DbAdmin->Scalar("select price from stock"), "1.125");

    // A changed type asks; No leaves the column and its data as they are ...
    DbAdmin->Exec("update collist set ctype = 'n', cwidth = 8 where cname = 'code'");
    // The answer is queued before the call because the question is asked, and has to be answered,
    // in the middle of the evaluation.
    Recorder.QueueAnswer(mrNo);
    EXPECT_EQ(Eval("constructtable(" + list + ", {stock})"), "");
    // Fatal, since Last() below needs a recorded message.
    ASSERT_EQ(Recorder.Count(), 1);
    EXPECT_EQ(Recorder.Last().text, "FieldType of code is changed \rDelete and Recreate the field code?");
    EXPECT_EQ(Recorder.Last().type, mtConfirmation);
    EXPECT_EQ(DbAdmin->Scalar("select code from stock"), "A");

    // ... Yes drops and adds it with the new type.
    Recorder.QueueAnswer(mrYes);
    EXPECT_EQ(Eval("constructtable(" + list + ", {stock})"), "");
    // The recorder is not cleared between calls, so this is one question for No and one for Yes.
    EXPECT_EQ(Recorder.Count(), 2);
    // The update has no where clause and relies on the single row still being there: recreating
    // the column drops its values but neither the row nor the other columns, which the note
    // checked below confirms.
    DbAdmin->Exec("update stock set code = 42");
    EXPECT_EQ(DbAdmin->Scalar("select code from stock"), "42");
    EXPECT_EQ(DbAdmin->Scalar("select note from stock"), "long text");

    // An empty column list leaves everything as it is.
    EXPECT_EQ(Eval("constructtable({select cname, ctype, cwidth, cdec from collist where pos < 0}, {other})"), "");
    EXPECT_EQ(DbAdmin->Scalar(QStringLiteral("select count(*) from information_schema.tables where "
                                             "lower(table_name) = 'other'")),
              "0");
}

TEST_P(TableFunctions, ConstructTableReportsFailuresAndRefusesNames)
{
    DbAdmin->Exec("create table collist (cname varchar(40), ctype varchar(1), cwidth int, cdec int)");
    DbAdmin->Exec("insert into collist values ('code', 'c', 20, 0)");
    // A table name that is not an identifier never reaches the database.
    EXPECT_EQ(Eval("constructtable({select * from collist}, {t1; drop table collist})"), "");
    ASSERT_EQ(Recorder.Count(), 1);
    EXPECT_TRUE(Recorder.Last().text.startsWith("Invalid table name \"t1; drop table collist\""));
    EXPECT_TRUE(LogLines().last().contains("\\uParse\\ConstructTable - Invalid table name"))
        << LogLines().last().toStdString();
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from collist"), "1");

    // Nor does a column name from the list.
    DbAdmin->Exec("insert into collist values ('x varchar(2)) --', 'c', 20, 0)");
    // The list still holds the valid column code next to the refused one, and yet no table
    // appears: one bad name stops the whole creation, not just its own column.
    EXPECT_EQ(Eval("constructtable({select * from collist}, {made})"), "");
    EXPECT_TRUE(Recorder.Last().text.startsWith("Invalid column name \"x varchar(2)) --\""));
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from information_schema.tables where lower(table_name) = 'made'"),
              "0");

    // A failing statement is logged and shown; in a service it is only logged.
    DbAdmin->Exec("delete from collist");
    // Type letter x yields a bare column name without a type, as the TableColumns cases show, so
    // the create statement passes the name checks and is then rejected by the server.
    DbAdmin->Exec("insert into collist values ('code', 'x', 20, 0)");
    EXPECT_EQ(Eval("constructtable({select * from collist}, {badtype})"), "");
    // Three messages so far: the table name, the column name and the failed statement. In service
    // mode below, this count must stay while the log grows.
    EXPECT_EQ(Recorder.Count(), 3);
    Session->gf->IsService = true;
    const int logged = int(LogLines().size());
    EXPECT_EQ(Eval("constructtable({select * from collist}, {badtype})"), "");
    EXPECT_EQ(Recorder.Count(), 3);
    EXPECT_GT(int(LogLines().size()), logged);
    EXPECT_TRUE(LogLines().last().contains("\\uParse\\ConstructTable - ")) << LogLines().last().toStdString();
}

TEST_P(TableFunctions, BulkExecuteRunsTheListedStatementsInOrder)
{
    DbAdmin->Exec("create table target (id int, name varchar(20), amount numeric(10,2))");
    DbAdmin->Exec("create table steps (seq int, stmt varchar(200), types varchar(5), caption varchar(20))");
    // The types column has one letter per parameter, in the order the parameters appear in the
    // statement. Step 1 names :nm before :amt and has 'cn'; step 3 names them the other way round
    // and has 'nc'. The blank step 2 is passed over without a statement or a message.
    DbAdmin->Exec("insert into steps values "
                  "(1, 'insert into target values (1, :nm, :amt)', 'cn', 'first'), "
                  "(2, '   ', '', 'blank'), "
                  "(3, 'update target set amount = amount + :amt where name = :nm', 'nc', 'second')");
    // The quote in the value would break a statement built by pasting texts together; it gets
    // through only because the value is bound.
    Chr("nm", "it's");
    Num("amt", "2.5");
    // The select that fetches the steps takes variables as well: :group is 1 here, so all three
    // steps are read.
    Num("group", "1");
    QStringList shown;
    // The handler holds a reference to the local list, while the evaluator lives until TearDown.
    // It is therefore reset to nullptr later in this test, before the list goes out of scope.
    e->OnDisplayMessage = [&](const QString& s, const QString& hide) { shown << s + "/" + hide; };
    EXPECT_EQ(Eval("bulkexecute({select stmt, types, caption from steps where seq >= :group order by seq})"), "");
    // Step 1 inserts 2.5 and step 3 adds 2.5 again, so 5 also proves that the order was kept.
    // Comparing as a number leaves aside how many decimals the server prints.
    EXPECT_EQ(DbAdmin->Scalar("select amount from target where name = 'it''s'").toDouble(), 5.0);
    EXPECT_EQ(shown, (QStringList{"Executing insert into target values (1, :nm, :amt)/f", "first/f",
                                  "Executing update target set amount = amount + :amt where name = :nm/f", "second/f"}));
    EXPECT_TRUE(TraceLines().contains("   >>Executing BulkExecute"));
    EXPECT_TRUE(TraceLines().contains("   nm=it's"));

    // A single column binds every parameter as text.
    DbAdmin->Exec("create table single (stmt varchar(200))");
    DbAdmin->Exec("insert into single values ('insert into target (id, name) values (2, :nm)')");
    e->OnDisplayMessage = nullptr;
    EXPECT_EQ(Eval("bulkexecute({select stmt from single})"), "");
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from target where id = 2 and name = 'it''s'"), "1");

    // The first failing statement ends the run; what ran before stays done.
    DbAdmin->Exec("create table failing (seq int, stmt varchar(200))");
    DbAdmin->Exec("insert into failing values (1, 'insert into target (id) values (3)'), "
                  "(2, 'update nosuchtable set a = 1'), (3, 'delete from target')");
    const QString failing = "select stmt from failing order by seq";
    EXPECT_TRUE(Eval("bulkexecute({" + failing + "})").contains("nosuchtable")) << "the message is the result";
    EXPECT_EQ(Recorder.Count(), 1);
    EXPECT_TRUE(Recorder.Last().text.contains("nosuchtable")) << Recorder.Last().text.toStdString();
    // The rows with ids 1, 2 and 3 remain: the insert before the failure was kept, and the delete
    // after it, which would have emptied the table, was not reached.
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from target"), "3");
    // Without its insert this list starts with the failing update, so the later runs of it leave
    // target unchanged.
    DbAdmin->Exec("delete from failing where seq = 1");
    EXPECT_TRUE(LogLines().last().contains("\\uParse\\BulkExecute - ")) << LogLines().last().toStdString();
    bool traced = false;
    for (const QString& line : TraceLines())
        traced = traced || (line.startsWith("   Result Error ") && line.contains("nosuchtable"));
    EXPECT_TRUE(traced);

    // With a caption column and the host's display, the failing step's caption is shown.
    DbAdmin->Exec("create table captioned (seq int, stmt varchar(200), types varchar(5), caption varchar(20))");
    DbAdmin->Exec("insert into captioned values (1, 'update nosuchtable set a = 1', '', 'Fixing stock')");
    shown.clear();
    e->OnDisplayMessage = [&](const QString& s, const QString& hide) { shown << s + "/" + hide; };
    EXPECT_TRUE(e->BulkExecute("select stmt, types, caption from captioned").contains("nosuchtable"));
    // The statement and its caption are announced before the run as usual; the second "Fixing
    // stock" is the one that follows the failure.
    EXPECT_EQ(shown, (QStringList{"Executing update nosuchtable set a = 1/f", "Fixing stock/f", "Fixing stock/f"}));
    e->OnDisplayMessage = nullptr;

    // The direct call returns the message; a service raises it.
    EXPECT_TRUE(e->BulkExecute(failing).contains("nosuchtable"));
    Session->gf->IsService = true;
    // In service mode the same failure ends the evaluation with an error instead of becoming the
    // function's result. The next check shows that this also holds when the select for the list
    // itself cannot run.
    EXPECT_TRUE(Fails("bulkexecute({" + failing + "})").contains("nosuchtable"));
    EXPECT_TRUE(Fails("bulkexecute({select nosuchcolumn from single})").contains("nosuchcolumn"));
}

TEST_P(TableFunctions, PostToTableInsertsOrUpdatesTheRowOfTheSearchFields)
{
    // The key column is named after the table with "id" added. The column untouched has no
    // variable of its name, and the row inserted below stands for data that no call may change.
    DbAdmin->Exec(QStringLiteral("create table people (peopleid numeric(20,0), code varchar(20), name varchar(40), "
                                 "amount numeric(12,2), born %1, untouched numeric(5,0))")
                      .arg(Pg ? "date" : "datetime"));
    DbAdmin->Exec("insert into people values (1, 'other', 'Other', 1, null, 7)");
    Chr("code", "P1");
    Chr("name", "Ann");
    Num("amount", "1,234.50");
    e->RegisterVar("born", u'd', "15/03/1990");
    // No row has the code P1, and the empty third argument permits appending, so a row is added
    // with a new record id. The table is given as People but traced and reached as people, because
    // lowercase_tablenames is set.
    EXPECT_EQ(Eval("posttotable({People}, {code}, {})"), "");
    // The search fields given for a table are kept in a variable named after it, here people_id.
    // It holds the field list, not a record id.
    EXPECT_EQ(Var("people_id"), "code");
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from people"), "2");
    const QString id = DbAdmin->Scalar("select peopleid from people where code = 'P1'");
    EXPECT_NE(id, "");
    EXPECT_NE(id, "0");
    EXPECT_EQ(DbAdmin->Scalar("select amount from people where code = 'P1'").toDouble(), 1234.5);
    // Only the start is compared, since the datetime column used on MariaDB prints a time after
    // the date.
    EXPECT_TRUE(DbAdmin->Scalar("select born from people where code = 'P1'").startsWith("1990-03-15"));
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from people where code = 'P1' and untouched is null"), "1")
        << "no variable, not written";
    EXPECT_TRUE(TraceLines().contains("   Append Table : people"));

    // The same search value updates that row.
    Chr("name", "Anne");
    // The search by code now finds the row from the first call, so name is rewritten in place. The
    // row count and the record id must not change.
    EXPECT_EQ(Eval("posttotable({people}, {code}, {})"), "");
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from people"), "2");
    EXPECT_EQ(DbAdmin->Scalar("select name from people where code = 'P1'"), "Anne");
    EXPECT_EQ(DbAdmin->Scalar("select peopleid from people where code = 'P1'"), id);
    EXPECT_EQ(DbAdmin->Scalar("select name from people where code = 'other'"), "Other");

    // A value is bound: a quote in it finds no row and changes no other.
    Chr("code", "x' or '1'='1");
    EXPECT_EQ(Eval("posttotable({people}, {code}, {T})"), "") << "not found, no append";
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from people"), "2");
    EXPECT_EQ(Eval("posttotable({people}, {code}, {})"), "");
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from people"), "3");
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from people where name = 'Anne'"), "2");
    EXPECT_EQ(DbAdmin->Scalar("select name from people where code = 'other'"), "Other");

    // Search fields are fixed by the first call; a table without them appends on every call
    // unless its no-append flag is T.
    DbAdmin->Exec("create table notes (notesid numeric(20,0), name varchar(40))");
    EXPECT_EQ(Eval("posttotable({notes}, {}, {})"), "");
    EXPECT_EQ(Eval("posttotable({notes}, {}, {})"), "");
    EXPECT_EQ(Eval("posttotable({notes}, {}, {T})"), "");
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from notes"), "2");
    EXPECT_EQ(DbAdmin->Scalar("select count(distinct notesid) from notes"), "2");

    // Two tables in one call, each with its own recorded search fields; a table first named in
    // a later call is prepared then.
    Chr("code", "P1");
    Chr("name", "Both");
    // The third argument has one flag per table in the order of the names: F for people and T for
    // notes. The code given here does not replace the empty search fields that notes recorded
    // earlier, so notes has no row to find and may not append one.
    EXPECT_EQ(Eval("posttotable({people,notes}, {code}, {FT})"), "");
    EXPECT_EQ(DbAdmin->Scalar("select name from people where code = 'P1'"), "Both");
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from notes"), "2") << "notes: no row found, no-append T";
    ASSERT_EQ(e->CopyTables.size(), 2);
    // This list runs parallel to CopyTables: the first entry belongs to people, the second to
    // notes, whose search fields stay empty.
    EXPECT_EQ(ToQStringList(e->CopyRecordIds), (QStringList{"code", ""}));

    // A name that is no identifier is refused before any statement.
    EXPECT_TRUE(Fails("posttotable({people;drop}, {code}, {})").startsWith("Invalid table name"));
    EXPECT_TRUE(Fails("posttotable({items2}, {}, {})").size() > 0) << "a missing table fails";
}

TEST_P(TableFunctions, DoStoredProcTurnsOutputsIntoVariables)
{
    // Both variants share name, parameters and output names, so the calls below are the same for
    // either server. PostgreSQL gets a function with out parameters, MariaDB a procedure.
    if (Pg) {
        DbAdmin->Exec("create function qvsplit(a text, b text, out joined text, out total numeric) language sql as "
                      "$$ select a || '|' || b, length(a) + length(b) $$");
    } else {
        DbAdmin->Exec("create procedure qvsplit(in a varchar(40), in b varchar(40), out joined varchar(90), "
                      "out total int) begin set joined = concat(a, '|', b); set total = length(a) + length(b); end");
    }
    Chr("second", "xyz");
    // The result is false here although the outputs arrive, and false again for a missing
    // procedure, so success shows only in the variables. The quoted comma keeps 'a,b' one input,
    // and the total is 3 + 3 = 6.
    EXPECT_EQ(Eval("dostoredproc({qvsplit}, {'a,b',second}, {joined,total})"), "false");
    EXPECT_EQ(Var("joined"), "a,b|xyz");
    EXPECT_EQ(Var("total"), "6");
    // Outputs are registered as character variables, even a numeric one such as total.
    EXPECT_EQ(e->VarTypeStr()[e->VarIndex("total")], u'c');
    EXPECT_TRUE(TraceLines().contains("   Proc Name : qvsplit"));

    // A failure registers nothing and is logged.
    EXPECT_EQ(Eval("dostoredproc({nosuchproc}, {'1'}, {gone})"), "false");
    EXPECT_EQ(e->VarIndex("gone"), -1);
    EXPECT_TRUE(LogLines().last().contains("\\uParse\\doStoredProc - ")) << LogLines().last().toStdString();
    EXPECT_EQ(Eval("dostoredproc({x;drop}, {}, {})"), "false");
}

TEST_P(TableFunctions, VerifyTreeNamesTheFirstFailingCheck)
{
    DbAdmin->Exec("create table master (masterid int)");
    DbAdmin->Exec("create table acgpmaster (acgpmasterid int)");
    DbAdmin->Exec("create table acctree (recordid int, transid varchar(10), treelevel int)");
    DbAdmin->Exec("create table acctreelink (a int)");
    DbAdmin->Exec("insert into master values (1), (2)");
    DbAdmin->Exec("insert into acgpmaster values (10)");
    // The argument acc leads to acctree and acctreelink. The one 'grp' row stands for the group in
    // acgpmaster, and the two 'acc' rows stand for the accounts 1 and 2 in master; this consistent
    // state gives the empty result.
    DbAdmin->Exec("insert into acctree values (10, 'grp', 1), (1, 'acc', 2), (2, 'acc', 3)");
    DbAdmin->Exec("insert into acctreelink values (1), (2), (3)");
    EXPECT_EQ(Eval("verifytree({acc})"), "");
    EXPECT_TRUE(TraceLines().contains("   >> Executing verifytree"));

    // The changes pile up and none is undone, so each new message must come from a check made
    // before those that already fail. After the second change the link is still missing, yet
    // transid is reported. The checks thus run in the order account count, group count, transid,
    // tree link; reordering these steps would change the expected messages.
    const struct {
        const char* change;
        const char* message;
    } steps[] = {
        {"delete from acctreelink where a = 3", "Treelink is not proper"},
        {"update acctree set transid = null where recordid = 2", "transid is improper in tree"},
        {"insert into acgpmaster values (11)", "mismatch in group count"},
        {"delete from acctree where recordid = 1", "mismatch in account count"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.change);
        DbAdmin->Exec(s.change);
        EXPECT_EQ(Eval("verifytree({acc})"), s.message);
    }
    EXPECT_TRUE(Fails("verifytree({nosuch})").contains("nosuchtree"));
    EXPECT_TRUE(Fails("verifytree({a b})").startsWith("Invalid tree table name"));
}

TEST_P(TableFunctions, SetDepsListsEveryDependentVariable)
{
    DbAdmin->Exec("create table qvdeps (varname varchar(20), expr varchar(100), deps varchar(200), dirty varchar(1))");
    // deps receives the variables that depend on a row, directly or through others: a uses b and b
    // uses c, so b gets "a" and c gets "a,b". A dirty flag counts in either case. Only expressions
    // of dirty rows are followed: d uses a but is clean, so a gets nothing and d keeps its old
    // text.
    DbAdmin->Exec("insert into qvdeps values ('a', 'b+1', null, 'T'), ('b', 'c*2', null, 't'), ('c', '', 'old', 't'), "
                  "('d', 'a+rate', 'kept', 'f')");
    Num("rate", "5");
    // This variable has the name of a table row on purpose: working through the expressions must
    // neither overwrite it nor leave the table's own names, such as c, registered afterwards.
    Num("a", "99");
    EXPECT_EQ(Eval("setdeps({qvdeps})"), "");
    const struct {
        const char* name;
        const char* deps;
        const char* dirty;
    } rows[] = {{"a", "", "f"}, {"b", "a", "f"}, {"c", "a,b", "f"}, {"d", "kept", "f"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Null and empty text are read alike, so the test does not fix which of them is written
        // for a variable without dependents.
        EXPECT_EQ(DbAdmin->Scalar(QStringLiteral("select coalesce(deps, '') from qvdeps where varname = '%1'")
                                      .arg(r.name)),
                  r.deps);
        EXPECT_EQ(DbAdmin->Scalar(QStringLiteral("select dirty from qvdeps where varname = '%1'").arg(r.name)),
                  r.dirty);
    }
    EXPECT_EQ(Var("a"), "99") << "the caller's variables keep their values";
    EXPECT_EQ(e->VarIndex("c"), -1);

    // A variable outside the table gets no row; a clean table changes nothing.
    DbAdmin->Exec("update qvdeps set dirty = 't', deps = null where varname = 'd'");
    EXPECT_EQ(Eval("setdeps({qvdeps})"), "");
    EXPECT_EQ(DbAdmin->Scalar("select coalesce(deps, '') from qvdeps where varname = 'd'"), "");
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from qvdeps"), "4");
    EXPECT_TRUE(Fails("setdeps({nosuch})").contains("nosuch"));
}

// ---------------------------------------------------------------------------------------------
// Numbers given after a save

class AutoNumbers : public TableFunctions {
protected:
    void SetUp() override
    {
        TableFunctions::SetUp();
        // A skip or a fatal failure in the base SetUp returns only from that function. Without
        // this check the statements below would run with no usable connection.
        if (IsSkipped() || HasFatalFailure())
            return;
        DbAdmin->Exec("create table sequence (sequenceid numeric(20,0), prefix varchar(20), transtype varchar(20), "
                      "fieldname varchar(20), activesequence varchar(1), description varchar(40), "
                      "prefixfield varchar(40), lastno numeric(15,0), noofdigits numeric(3,0))");
        // One row per transaction type, field and prefix. The index is what makes a second insert
        // of the same dynamic prefix a duplicate key error, the one failure that
        // GetPrefixFieldValue treats apart from the others.
        DbAdmin->Exec("create unique index sequence_key on sequence (transtype, fieldname, prefix)");
        DbAdmin->Exec("create table invoice (invoiceid numeric(20,0), invno varchar(40))");
        DbAdmin->Exec("insert into invoice values (11, null), (12, null)");
        // Rec appends to this list, so it has to exist before the first record is made.
        Session->gf->AutoGenData = std::make_unique<TAutoGenList>();
    }

    // Adds a pending record and returns a reference to it. The session's list owns the record
    // through a pointer, so the reference stays valid while more records are added. Transid and
    // FieldName are in mixed case, while the sequence rows hold 'sinv' and 'invno', so the lookup
    // must ignore case.
    TAutoGenRec& Rec(const char* prefix, double recordid, const char* kind = "mod")
    {
        auto r = std::make_unique<TAutoGenRec>();
        r->Transid = "Sinv";
        r->FieldName = "InvNo";
        r->Prefix = prefix;
        r->TableName = "invoice";
        r->RType = kind;
        r->RecordId = recordid;
        Session->gf->AutoGenData->push_back(std::move(r));
        return *Session->gf->AutoGenData->back();
    }
    QString InvNo(int id) { return DbAdmin->Scalar(QStringLiteral("select invno from invoice where invoiceid = %1").arg(id)); }
    // lastno holds the next number to hand out, not the last one used: a row at 42 gives 42 and
    // then stands at 43.
    QString LastNo(const char* prefix)
    {
        return DbAdmin->Scalar(QStringLiteral("select lastno from sequence where prefix = '%1'").arg(prefix));
    }
};

TEST_P(AutoNumbers, TheSequenceRowGivesThePaddedNumberAndMovesOn)
{
    DbAdmin->Exec("insert into sequence values (1, 'INV/', 'sinv', 'invno', 'F', '', '', 42, 5), "
                  "(2, 'BIG-', 'sinv', 'invno', 'F', '', '', 123456, 4), (3, 'ACT-', 'sinv', 'invno', 'T', '', '', 7, 2)");
    // Both posts share one transaction, so the second must see the lastno raised by the first
    // before anything is committed. After 42 and 43 the row stands at 44.
    Session->StartTransaction("app");
    TAutoGenRec& a = Rec("INV/", 11);
    e->AutoGenPost(&a, nullptr);
    EXPECT_EQ(a.Value, "INV/00042");
    EXPECT_EQ(e->autorec, &a);
    TAutoGenRec& b = Rec("INV/", 12);
    e->AutoGenPost(&b, nullptr);
    EXPECT_EQ(b.Value, "INV/00043");
    Session->Commit("app");
    EXPECT_EQ(InvNo(11), "INV/00042");
    EXPECT_EQ(InvNo(12), "INV/00043");
    EXPECT_EQ(LastNo("INV/"), "44");

    // Longer than the digits: unpadded.
    TAutoGenRec& big = Rec("BIG-", 11);
    e->AutoGenPost(&big, nullptr);
    EXPECT_EQ(big.Value, "BIG-123456");
    EXPECT_EQ(LastNo("BIG-"), "123457");

    // The active row is found without the prefix; the record's prefix is still written before it.
    TAutoGenRec& act = Rec("X-", 12);
    act.Active = true;
    e->AutoGenPost(&act, nullptr);
    EXPECT_EQ(act.Value, "X-07");
    EXPECT_EQ(LastNo("ACT-"), "8");

    // No row: an empty number, written as such.
    TAutoGenRec& none = Rec("NONE", 11);
    e->AutoGenPost(&none, nullptr);
    EXPECT_EQ(none.Value, "");
    EXPECT_EQ(InvNo(11), "");

    // A child field repeats its parent's pending number; a missing parent gives an empty one.
    TAutoGenRec& child = Rec("", 12, "auto");
    // Several records of Sinv and InvNo are pending by now, with different numbers. The child gets
    // INV/00042, the number of the first one in the list, and it replaces the X-07 written to
    // invoice 12 above.
    child.ParentTransid = "Sinv";
    child.ParentFldName = "InvNo";
    e->AutoGenPost(&child, nullptr);
    EXPECT_EQ(child.Value, "INV/00042");
    EXPECT_EQ(InvNo(12), "INV/00042");
    TAutoGenRec& orphan = Rec("", 12, "auto");
    orphan.ParentTransid = "Other";
    orphan.ParentFldName = "InvNo";
    e->AutoGenPost(&orphan, nullptr);
    EXPECT_EQ(orphan.Value, "");
}

TEST_P(AutoNumbers, ANumberIsSpentOnlyWithTheSavedTransaction)
{
    DbAdmin->Exec("insert into sequence values (1, 'INV/', 'sinv', 'invno', 'F', '', '', 42, 5)");
    Session->StartTransaction("app");
    TAutoGenRec& a = Rec("INV/", 11);
    e->AutoGenPost(&a, nullptr);
    EXPECT_EQ(a.Value, "INV/00042");
    // Another session waits for the row: it cannot take it while this transaction holds it.
    EXPECT_THROW(DbAdmin->Exec("select lastno from sequence where prefix = 'INV/' for update nowait"),
                 std::runtime_error);
    Session->RollBack("app");
    // The rollback takes back the raised lastno together with the number in the invoice, so 42 is
    // free to be given out again and leaves no gap.
    EXPECT_EQ(LastNo("INV/"), "42");
    EXPECT_EQ(InvNo(11), "");

    // A name that is not an identifier is refused before any statement.
    TAutoGenRec& bad = Rec("INV/", 11);
    bad.TableName = "invoice; delete from sequence";
    EXPECT_THROW(e->AutoGenPost(&bad, nullptr), EQvError);
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from sequence"), "1");
}

TEST_P(AutoNumbers, ADynamicPrefixGetsItsOwnRow)
{
    // The field's row that the search finds; the numbers then come from the prefix's own row.
    DbAdmin->Exec("insert into sequence values (1, 'BR1-', 'sinv', 'invno', 'F', '', 'branch', 1, 0)");
    TAutoGenRec& first = Rec("BR1-", 11);
    // PrefixField carries the field name, the first number and the digits. The last two count only
    // when a row has to be created: BR1- already has one with lastno 1 and no digits, so the
    // result is BR1-1 and not BR1-000100.
    first.PrefixField = "branch,100,6";
    EXPECT_EQ(e->GetPrefixFieldValue(&first, nullptr), "BR1-1") << "the row exists: its lastno and digits";
    EXPECT_EQ(LastNo("BR1-"), "2");

    TAutoGenRec& fresh = Rec("BR2-", 11);
    fresh.PrefixField = "branch,100,6";
    // No row exists for BR2-, so one is created from the PrefixField: 100 padded to six digits is
    // given out, and 101 is stored as the next number. The next record with this prefix finds that
    // row and continues with 000101.
    EXPECT_EQ(e->GetPrefixFieldValue(&fresh, nullptr), "BR2-000100");
    EXPECT_EQ(LastNo("BR2-"), "101");
    EXPECT_EQ(DbAdmin->Scalar("select concat(activesequence, '|', description, '|', coalesce(prefixfield, ''), '|', "
                              "noofdigits) from sequence where prefix = 'BR2-'"),
              "F|~dynamic prefix||6");
    EXPECT_NE(DbAdmin->Scalar("select sequenceid from sequence where prefix = 'BR2-'"), "");
    TAutoGenRec& again = Rec("BR2-", 12);
    again.PrefixField = "branch,100,6";
    EXPECT_EQ(e->GetPrefixFieldValue(&again, nullptr), "BR2-000101");
    EXPECT_EQ(LastNo("BR2-"), "102");

    // Defaults: first number 1, no padding; an empty prefix gives no number and no row.
    TAutoGenRec& plain = Rec("BR3-", 11);
    plain.PrefixField = "branch";
    EXPECT_EQ(e->GetPrefixFieldValue(&plain, nullptr), "BR3-1");
    TAutoGenRec& empty = Rec("", 11);
    empty.PrefixField = "branch,5,2";
    EXPECT_EQ(e->GetPrefixFieldValue(&empty, nullptr), "");
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from sequence"), "3");

    // A failure other than a duplicate key is logged and raised.
    TAutoGenRec& tooLong = Rec("A-PREFIX-LONGER-THAN-TWENTY", 11);
    tooLong.PrefixField = "branch,1,2";
    EXPECT_THROW(e->GetPrefixFieldValue(&tooLong, nullptr), EQvError);
    EXPECT_TRUE(LogLines().last().contains("\\uParse\\GetPrefixFieldValue - ")) << LogLines().last().toStdString();
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from sequence"), "3");

    // Through AutoGenPost: the field's row is found by the record's prefix.
    TAutoGenRec& posted = Rec("BR2-", 12);
    posted.PrefixField = "branch,100,6";
    e->AutoGenPost(&posted, nullptr);
    // 102 was the stored next number after the two direct calls above, so posting through the
    // record continues the same row.
    EXPECT_EQ(posted.Value, "BR2-000102");
    EXPECT_EQ(InvNo(12), "BR2-000102");
}

// AutoNumbers inherits the server parameter but is a suite of its own, so it needs its own
// instantiation; the tests of TableFunctions are not repeated under it. The parameter is the key
// SetUp uses to choose the server, and the function turns it into a readable test name.
INSTANTIATE_TEST_SUITE_P(Servers, AutoNumbers, ::testing::Values("PG", "MY"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(QLatin1String(info.param) == QLatin1String("PG") ? "PostgreSQL"
                                                                                                  : "MariaDB");
                         });

INSTANTIATE_TEST_SUITE_P(Servers, TableFunctions, ::testing::Values("PG", "MY"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(QLatin1String(info.param) == QLatin1String("PG") ? "PostgreSQL"
                                                                                                  : "MariaDB");
                         });

} // namespace
