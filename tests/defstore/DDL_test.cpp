// Table and column DDL: the statement texts of every database type, and the operations against
// the PostgreSQL and MariaDB of scripts/test-servers.

#include "StoreFixture.h"

#include "Errors.h"
#include "UserInterface.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uQvProviderDdl.h"

#include <optional>

using namespace QvProviderDdl;

namespace {

// Builds a dialect from a type key and the marker put before character types ("N" gives NVARCHAR).
// The last member stays false, which gives table names in upper case.
TDialect D(const char* type, const char* unicode = "")
{
    return TDialect{QLatin1String(type), QLatin1String(unicode), false};
}

// The got texts are computed while the table of cases is built, so a builder that raises ends the
// test before the first comparison.
struct TextCase {
    const char* what;
    QString got;
    const char* expected;
};

} // namespace

// An empty column list makes a table with a single key column, named after the table with "id"
// added. The name keeps the case it was given in, so Emp gives Empid inside EMP. A schema is left
// out of it, so app.emp gives empid.
TEST(DdlText, StatementsPerDatabaseType)
{
    const TDialect ora = D("oracle"), ms = D("ms sql"), msu = D("ms sql", "N"), acc = D("access"), my = D("mysql"),
                   pg = D("postgre"), maria = D("mariadb");
    // Texts are compared whole, double spaces included. On Access a character width of 254 stays
    // Text and 255 becomes Memo, and a number of width 5 without decimals is INTEGER while width
    // 6, or one decimal, makes it DOUBLE. PostgreSQL's modify form needs USING with a cast to
    // convert the stored values. On MySQL PK_EMP drops the primary key, while pk_emp is taken for
    // a foreign key.
    const TextCase cases[] = {
        // Key-only tables: 16-digit record ids on MySQL, PostgreSQL and MariaDB.
        {"pg key-only", CreateTableSql(pg, "Emp", ""), "Create Table EMP(Empid numeric(16))"},
        {"oracle key-only", CreateTableSql(ora, "Emp", ""), "Create Table EMP(Empid integer)"},
        {"mysql key-only", CreateTableSql(my, "Emp", ""), "Create Table EMP(Empid decimal(16)) ENGINE=InnoDB"},
        {"mariadb key-only", CreateTableSql(maria, "Emp", ""), "Create Table EMP(Empid decimal(16))"},
        {"ms sql key-only", CreateTableSql(ms, "Emp", ""), "Create Table [EMP] (Empid integer)"},
        {"access key-only", CreateTableSql(acc, "Emp", ""), "Create Table [EMP] (Empid double)"},
        {"ms sql list", CreateTableSql(ms, "Emp", "a  NUMERIC(3,0)"), "Create Table [EMP] (a  NUMERIC(3,0))"},
        {"mysql list", CreateTableSql(my, "emp", "a  DATE"), "Create Table EMP(a  DATE) ENGINE=InnoDB"},
        {"mariadb list", CreateTableSql(maria, "emp", "a  DATE"), "Create Table EMP(a  DATE)"},
        {"schema-qualified", CreateTableSql(ora, "app.emp", ""), "Create Table APP.EMP(empid integer)"},
        // Column clauses.
        {"pg modify", ColumnClause(pg, "amount", "N", 10, 2, true),
         "amount type   NUMERIC(10,2) USING amount::  NUMERIC(10,2)"},
        {"pg add", ColumnClause(pg, "amount", "N", 10, 2, false), "amount  NUMERIC(10,2)"},
        {"ms sql modify", ColumnClause(ms, "amount", "N", 10, 2, true), "[amount]  NUMERIC(10,2)"},
        {"ms sql memo unicode", ColumnClause(msu, "memo", "t", 0, 0, false), "[memo] NVARCHAR(MAX)"},
        {"ms sql memo", ColumnClause(ms, "memo", "t", 0, 0, false), "[memo]  VARCHAR(MAX)"},
        {"ms sql char unicode", ColumnClause(msu, "code", "C", 20, 0, false), "[code] NVARCHAR(20)"},
        {"ms sql date", ColumnClause(ms, "d", "D", 0, 0, false), "[d]  DATETIME"},
        {"ms sql image", ColumnClause(ms, "pic", "I", 0, 0, false), "[pic]  IMAGE"},
        {"access char 255", ColumnClause(acc, "code", "C", 255, 0, false), "[code] Memo"},
        {"access char 254", ColumnClause(acc, "code", "C", 254, 0, false), "[code]  Text(254)"},
        {"access qty 5", ColumnClause(acc, "qty", "N", 5, 0, false), "[qty]  INTEGER"},
        {"access qty 6", ColumnClause(acc, "qty", "N", 6, 0, false), "[qty]  DOUBLE"},
        {"access qty decimals", ColumnClause(acc, "qty", "N", 5, 1, false), "[qty]  DOUBLE"},
        {"access text", ColumnClause(acc, "t", "T", 0, 0, false), "[t] Memo"},
        {"access image", ColumnClause(acc, "i", "I", 0, 0, false), "[i] Memo"},
        {"oracle char", ColumnClause(ora, "code", "c", 20, 0, false), "code  VARCHAR2(20)"},
        {"oracle text", ColumnClause(ora, "t", "T", 0, 0, false), "t  NCLOB"},
        {"oracle image", ColumnClause(ora, "i", "I", 0, 0, false), "i  BLOB"},
        {"mysql char", ColumnClause(my, "code", "C", 20, 0, false), "code  VARCHAR(20)"},
        {"mysql text", ColumnClause(my, "t", "T", 0, 0, false), "t Text "},
        {"mysql image", ColumnClause(my, "i", "I", 0, 0, false), "i BLOB "},
        {"mariadb image", ColumnClause(maria, "i", "I", 0, 0, false), "i BLOB "},
        {"mariadb text", ColumnClause(maria, "t", "T", 0, 0, false), "t  Text"},
        {"pg image modify", ColumnClause(pg, "i", "I", 0, 0, true), "i type  BYTEA  USING i:: BYTEA "},
        {"pg char unicode marker ignored", ColumnClause(pg, "c", "C", 9, 0, false), "c  VARCHAR(9)"},
        // Column changes.
        {"access add", AddColumnSql(acc, "emp", "[a]  DATE"), "Alter table [EMP] add [a]  DATE"},
        {"oracle add", AddColumnSql(ora, "emp", "a  DATE"), "Alter table EMP add a  DATE"},
        {"access modify", ModifyColumnSql(acc, "emp", "[a]  DATE"), "Alter table [EMP] modify [a]  DATE"},
        {"ms sql modify stmt", ModifyColumnSql(ms, "emp", "[a]  DATETIME"), "Alter table [EMP] alter column [a]  DATETIME"},
        {"pg modify stmt", ModifyColumnSql(pg, "emp", "a type   DATE USING a::  DATE"),
         "Alter table EMP alter column a type   DATE USING a::  DATE"},
        {"oracle modify", ModifyColumnSql(ora, "emp", "a  DATE"), "Alter table EMP modify a  DATE"},
        {"ms sql drop column", DropColumnSql(ms, "emp", "a"), "Alter table [EMP] Drop Column [a]"},
        {"oracle drop column", DropColumnSql(ora, "emp", "a"), "Alter table EMP Drop Column a"},
        {"drop table", DropTableSql(ms, "emp"), "Drop Table EMP"},
        // Constraints.
        {"access add constraint", AddConstraintSql(acc, "emp", "pk primary key (a)"),
         "Alter table [EMP] add constraint pk primary key (a)"},
        {"ms sql add constraint", AddConstraintSql(ms, "emp", "pk primary key (a)"),
         "Alter table [EMP] add Constraint pk primary key (a)"},
        {"oracle add constraint", AddConstraintSql(ora, "emp", "pk primary key (a)"),
         "Alter table EMP add Constraint pk primary key (a)"},
        {"mysql drop fk", DropConstraintSql(my, "emp", "pk_emp"), "Alter table EMP drop foreign key pk_emp"},
        {"mysql drop pk", DropConstraintSql(my, "emp", "PK_EMP"), "Alter table EMP drop primary key "},
        {"mariadb drop pk", DropConstraintSql(maria, "emp", "PK_EMP"), "Alter table EMP drop primary key "},
        {"mariadb drop fk", DropConstraintSql(maria, "emp", "fk_emp"), "Alter table EMP drop Constraint fk_emp"},
        {"ms sql drop", DropConstraintSql(ms, "emp", "PK_EMP"), "Alter table [EMP] drop Constraint PK_EMP"},
        {"access drop", DropConstraintSql(acc, "emp", "PK_EMP"), "Alter table [EMP] drop constraint PK_EMP"},
        {"oracle drop", DropConstraintSql(ora, "emp", "PK_EMP"), "Alter table EMP drop Constraint PK_EMP"},
        // Probes.
        {"ms sql probe", ProbeTableSql(ms, "emp", false), "Select * from [EMP]  where 1=2 "},
        {"oracle probe", ProbeTableSql(ora, "emp", false), "Select * from EMP where 1=2 "},
        {"access remote probe", ProbeTableSql(acc, "emp", true), "Select * from [EMP]"},
        {"pg remote probe", ProbeTableSql(pg, "emp", true), "Select * from EMP"},
    };
    // The label streamed after the comparison tells which row failed, as the loop sets no trace.
    for (const TextCase& c : cases)
        EXPECT_EQ(c.got, QLatin1String(c.expected)) << c.what;
}

// The forms no test server runs, written out from the dialect tables: every type letter on
// Oracle, Microsoft SQL Server and Access, the statements bracketed or not, a type key none of the
// tables names (it takes the "other" forms), and the catalogue query of GetConstraintName.
TEST(DdlText, TheFormsOfTheTypesWithoutATestServer)
{
    const TDialect ora = D("oracle"), ms = D("ms sql"), msu = D("ms sql", "N"), acc = D("access"), my = D("mysql"),
                   pg = D("postgre"), other = D("informix");
    // The unicode marker changes character and memo columns on SQL Server; numbers, dates and
    // images stay as they are, and Access ignores it. Oracle's column clause is the same for
    // adding and changing, since the word modify stands in the statement. The constraint name
    // queries compare in lower case, so :tname has to be bound in lower case. An empty text means
    // that there is no query for that type.
    const TextCase cases[] = {
        {"oracle number", ColumnClause(ora, "amount", "N", 10, 2, false), "amount  NUMERIC(10,2)"},
        {"oracle date", ColumnClause(ora, "d", "d", 0, 0, false), "d  DATE"},
        {"oracle modify ignores ToModify", ColumnClause(ora, "d", "D", 0, 0, true), "d  DATE"},
        {"ms sql char", ColumnClause(ms, "code", "C", 20, 0, false), "[code]  VARCHAR(20)"},
        {"ms sql number unicode", ColumnClause(msu, "qty", "N", 5, 0, false), "[qty]  NUMERIC(5,0)"},
        {"ms sql date unicode", ColumnClause(msu, "d", "D", 0, 0, true), "[d]  DATETIME"},
        {"ms sql image unicode", ColumnClause(msu, "pic", "i", 0, 0, false), "[pic]  IMAGE"},
        {"access date", ColumnClause(acc, "d", "D", 0, 0, false), "[d]  DATE"},
        {"access char unicode marker ignored", ColumnClause(D("access", "N"), "c", "C", 9, 0, false), "[c]  Text(9)"},
        {"access modify", ColumnClause(acc, "qty", "N", 5, 0, true), "[qty]  INTEGER"},
        {"other char", ColumnClause(other, "c", "C", 9, 0, false), "c  VARCHAR(9)"},
        {"other text", ColumnClause(other, "t", "T", 0, 0, false), "t  Text"},
        {"other image", ColumnClause(other, "i", "I", 0, 0, false), "i  IMAGE"},
        {"pg date", ColumnClause(pg, "d", "D", 0, 0, false), "d  DATE"},
        {"pg text modify", ColumnClause(pg, "t", "T", 0, 0, true), "t type   Text USING t::  Text"},
        {"access list", CreateTableSql(acc, "Emp", "[a]  DATE"), "Create Table [EMP] ([a]  DATE)"},
        {"oracle list", CreateTableSql(ora, "Emp", "a  DATE"), "Create Table EMP(a  DATE)"},
        {"other key-only", CreateTableSql(other, "Emp", ""), "Create Table EMP(Empid integer)"},
        {"ms sql add", AddColumnSql(ms, "emp", "[a]  DATETIME"), "Alter table [EMP] add [a]  DATETIME"},
        {"mysql add", AddColumnSql(my, "emp", "a  DATE"), "Alter table EMP add a  DATE"},
        {"ms sql modify unicode", ModifyColumnSql(msu, "emp", "[code] NVARCHAR(40)"),
         "Alter table [EMP] alter column [code] NVARCHAR(40)"},
        {"mysql modify", ModifyColumnSql(my, "emp", "a  DATE"), "Alter table EMP modify a  DATE"},
        {"other modify", ModifyColumnSql(other, "emp", "a  DATE"), "Alter table EMP modify a  DATE"},
        {"access drop column", DropColumnSql(acc, "emp", "a"), "Alter table [EMP] Drop Column [a]"},
        {"mysql drop column", DropColumnSql(my, "emp", "a"), "Alter table EMP Drop Column a"},
        {"access drop table", DropTableSql(acc, "emp"), "Drop Table EMP"},
        {"oracle drop table", DropTableSql(ora, "Emp"), "Drop Table EMP"},
        {"mysql add constraint", AddConstraintSql(my, "emp", "pk primary key (a)"),
         "Alter table EMP add Constraint pk primary key (a)"},
        {"pg drop upper-case P", DropConstraintSql(pg, "emp", "PK_EMP"), "Alter table EMP drop Constraint PK_EMP"},
        {"oracle drop upper-case P", DropConstraintSql(ora, "emp", "PK_EMP"), "Alter table EMP drop Constraint PK_EMP"},
        {"access probe", ProbeTableSql(acc, "emp", false), "Select * from [EMP]  where 1=2 "},
        {"ms sql remote probe", ProbeTableSql(ms, "emp", true), "Select * from [EMP]"},
        {"oracle remote probe", ProbeTableSql(ora, "emp", true), "Select * from EMP"},
        {"ms sql constraint name", ConstraintNameSql(ms, "lower"),
         " SELECT  constraint_name FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS WHERE TABLE_SCHEMA = schema_name() and "
         "lower(TABLE_NAME) = :tname"},
        {"oracle constraint name", ConstraintNameSql(ora, "lower"),
         "Select constraint_name from user_constraints where lower(Table_name) = :tname"},
        {"access constraint name", ConstraintNameSql(acc, "lcase"), ""},
        {"mysql constraint name", ConstraintNameSql(my, "lower"), ""},
        {"pg constraint name", ConstraintNameSql(pg, "lower"), ""},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(c.got, QLatin1String(c.expected)) << c.what;
}

TEST(DdlText, CaseSensitiveServersGetTheLowerCaseTableName)
{
    // The third member switches table names to lower case. Emp becomes emp, but the key column is
    // still Empid, because column names are not touched.
    const TDialect maria{"mariadb", "", true};
    EXPECT_EQ(CreateTableSql(maria, "Emp", ""), "Create Table emp(Empid decimal(16))");
    EXPECT_EQ(ProbeTableSql(maria, "QVFASTLINK", false), "Select * from qvfastlink where 1=2 ");
}

TEST(DdlText, UnknownTypeLettersAndBadNamesAreRefused)
{
    const TDialect pg = D("postgre");
    EXPECT_EQ(RaisedMessage([&] { ColumnClause(pg, "a", "X", 1, 0, false); }),
              "Unknown column type \"X\" for a table column: the types are N, C, D, T and I");
    // The type has to be exactly one letter, so a doubled letter and an empty text are refused
    // like an unknown one.
    EXPECT_FALSE(RaisedMessage([&] { ColumnClause(pg, "a", "NN", 1, 0, false); }).isEmpty());
    EXPECT_FALSE(RaisedMessage([&] { ColumnClause(pg, "a", "", 1, 0, false); }).isEmpty());
    EXPECT_EQ(RaisedMessage([&] { ColumnClause(pg, "a b", "N", 1, 0, false); }),
              "Invalid column name \"a b\": only letters, digits and _ are allowed, starting with a letter or _");
    // One schema before the table is allowed, two dots are not. The names with a line break at the
    // end are listed because the $ of a regular expression also matches just before a final line
    // break, so a check written that way would let them pass.
    for (const char* table : {"emp;drop table x", "emp x", "", "a.b.c", "1emp", "emp--", "emp\n", "a.emp\n"})
        EXPECT_FALSE(RaisedMessage([&] { CreateTableSql(pg, QLatin1String(table), ""); }).isEmpty()) << table;
    EXPECT_FALSE(RaisedMessage([&] { DropColumnSql(pg, "emp", "a)"); }).isEmpty());
    EXPECT_FALSE(RaisedMessage([&] { DropConstraintSql(pg, "emp", "pk; drop table emp"); }).isEmpty());
}

// ---- Against the servers ---------------------------------------------------------------------------

namespace {

// Runs the store's operations on a real server, while DbAdmin checks the outcome from outside the
// store. What the store reports is collected in Log, so an empty Log means that no failure was
// reported.
class DdlTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // A skip in the base class returns from the base's SetUp only. Without this check the
        // lines below would use a store that may not have been set up.
        if (IsSkipped())
            return;
        // With CreateLog on, failures of the table operations go to WriteLog. With it off they are
        // shown as messages, which one test below switches to.
        store->CreateLog = true;
        store->WriteLog = [this](const QString& s) { Log << s; };
    }

    // Builds a column clause through the store, so it comes out in the form of the server under
    // test. The false asks for the form that adds a column, and width and decimals stay 0 for
    // types that have none.
    QString Column(const char* name, const char* letter, int w = 0, int d = 0)
    {
        return store->GetJoinStr(QLatin1String(name), QLatin1String(letter), w, d, false);
    }

    QStringList Log;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Servers, DdlTest, ::testing::Values("PG", "MY"));

TEST_P(DdlTest, ATableWithEveryColumnTypeIsCreatedProbedAndDropped)
{
    const QString list = Column("amount", "N", 10, 2) + "," + Column("code", "C", 20) + "," + Column("d", "D") + ","
                         + Column("memo", "T") + "," + Column("pic", "I");
    // Shows that the table is missing at the start, so that finding it later is the work of
    // CreateTable.
    EXPECT_FALSE(store->TableFound("orders"));
    store->CreateTable("orders", list);
    EXPECT_TRUE(Log.isEmpty()) << Log.join("\n").toStdString();
    EXPECT_TRUE(store->TableFound("orders"));
    // The lookup does not depend on the case in which the name is written.
    EXPECT_TRUE(store->TableFound("ORDERS"));
    for (const char* f : {"amount", "code", "d", "memo", "pic"})
        EXPECT_TRUE(store->FieldFound(QLatin1String(f), "orders")) << f;
    EXPECT_FALSE(store->FieldFound("nothere", "orders"));
    // Put into a select, "amount code" would be valid SQL, the column amount under the alias code.
    // It has to be refused as a name, since the server would accept it.
    EXPECT_FALSE(store->FieldFound("amount code", "orders"));
    // The picture column holds binary data.
    DbAdmin->Exec(IsPg() ? "insert into orders (amount, code, pic) values (12345678.91, 'x', '\\x00ff00'::bytea)"
                         : "insert into orders (amount, code, pic) values (12345678.91, 'x', x'00ff00')");
    // The value is the three bytes 00, ff and 00. A column that treated them as text could stop at
    // the zero byte or refuse ff.
    EXPECT_EQ(DbAdmin->Scalar(IsPg() ? "select length(pic) from orders" : "select length(pic) from orders"), "3");
    store->DropTable("orders");
    EXPECT_TRUE(Log.isEmpty());
    EXPECT_FALSE(store->TableFound("orders"));
}

TEST_P(DdlTest, TheCatalogueAnswersAsAProbeOfTheTableDoes)
{
    store->CreateTable("orders", Column("amount", "N", 10, 2) + "," + Column("code", "C", 20));
    // A view can be selected from just like a table, so TableFound has to say yes to it. It holds
    // amount but not code, which the field cases below make use of.
    DbAdmin->Exec("create view ordview as select amount from orders");
    if (IsPg())
        DbAdmin->Exec("create sequence ordseq");
    // What a select through another session says, whatever the store answers; on MariaDB the
    // store names tables in lower case, as the server stores them.
    auto named = [&](const QString& table) { return IsPg() ? table : table.toLower(); };
    // Finds the truth by running the statement on the administrator's connection. An error there
    // does not touch the store's connection or its log.
    auto selects = [&](const QString& sql) {
        try {
            DbAdmin->Exec(sql);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };
    const char* const tables[] = {"orders", "ORDERS", "Orders", "ordview", "ordseq", "nothere", "public.orders",
                                  "nothere.orders"};
    QStringList all, probed;
    for (const char* t : tables) {
        const QString table = QLatin1String(t);
        const bool probe = selects("select * from " + named(table) + " where 1=2");
        EXPECT_EQ(store->TableFound(table), probe) << t;
        // An empty optional means that the catalogue gives no answer, which is not the same as
        // "not found". On MariaDB it stays empty for these names, though TableFound still has to
        // answer correctly.
        const std::optional<bool> catalogue = store->CatalogueTableFound(table);
        if (IsPg())
            EXPECT_EQ(catalogue, std::optional<bool>(probe)) << t;
        else
            EXPECT_FALSE(catalogue.has_value()) << t;
        // Builds the input and the expected result of the combined lookup. The names found have to
        // come back in the order and spelling in which they were passed.
        all << table;
        if (probe)
            probed << table;
    }
    // All of them in one lookup: the same answers, the names as given.
    const std::optional<QStringList> several = store->CatalogueTablesFound(all);
    if (IsPg())
        EXPECT_EQ(several, std::optional<QStringList>(probed));
    else
        EXPECT_FALSE(several.has_value());
    // One unacceptable name leaves the whole lookup without an answer, even though orders alone
    // would be found.
    EXPECT_FALSE(store->CatalogueTablesFound({"orders", "orders; drop table orders"}).has_value());
    struct FieldCase {
        const char* field;
        const char* table;
        bool catalogueAnswers; // on PostgreSQL
    };
    // The rows marked false are selects that succeed without a column of that name. current_date
    // is an expression, and PostgreSQL reads a table's own name as the whole row. The catalogue
    // gives no answer for these, and FieldFound still has to agree with the select. ctid is a
    // system column that PostgreSQL has on its tables.
    const FieldCase fields[] = {
        {"amount", "orders", true},       {"AMOUNT", "ORDERS", true},       {"code", "public.orders", true},
        {"nothere", "orders", true},      {"amount", "nothere", true},      {"amount", "ordview", true},
        {"code", "ordview", true},        {"ctid", "orders", true},         {"current_date", "orders", false},
        {"orders", "orders", false},      {"ORDERS", "public.orders", false},
    };
    for (const FieldCase& c : fields) {
        const QString field = QLatin1String(c.field), table = QLatin1String(c.table);
        // MariaDB has neither the ctid column nor a schema named public, so these rows say nothing
        // there.
        if (!IsPg() && (field == "ctid" || table.startsWith("public.")))
            continue;
        const bool probe = selects("select " + field + " from " + named(table) + " where 1=2");
        EXPECT_EQ(store->FieldFound(field, table), probe) << c.field << " " << c.table;
        const std::optional<bool> catalogue = store->CatalogueFieldFound(field, table);
        if (IsPg() && c.catalogueAnswers)
            EXPECT_EQ(catalogue, std::optional<bool>(probe)) << c.field << " " << c.table;
        else
            EXPECT_FALSE(catalogue.has_value()) << c.field << " " << c.table;
    }
    // A name that is not acceptable gives no answer at all, not a "no" that could be taken for a
    // catalogue result.
    EXPECT_FALSE(store->CatalogueTableFound("orders; drop table orders").has_value());
    EXPECT_FALSE(store->CatalogueFieldFound("a b", "orders").has_value());
    EXPECT_TRUE(Log.isEmpty()) << Log.join("\n").toStdString();
}

TEST_P(DdlTest, ProbesOfMissingTablesLeaveTheCallersTransactionUsable)
{
    // On PostgreSQL a failed select inside a transaction blocks the statements after it. The two
    // lookups of missing names come first, so CreateTable would fail if they left the transaction
    // in that state.
    dbm->StartTransaction(dbm->gf->connectionname);
    EXPECT_FALSE(store->TableFound("nothere"));
    EXPECT_FALSE(store->FieldFound("amount", "nothere"));
    store->CreateTable("emp", Column("ename", "C", 10));
    EXPECT_TRUE(Log.isEmpty()) << Log.join("\n").toStdString();
    EXPECT_TRUE(store->TableFound("emp"));
    EXPECT_TRUE(store->FieldFound("ename", "emp"));
    EXPECT_FALSE(store->FieldFound("nothere", "emp"));
    dbm->Commit(dbm->gf->connectionname);
    // Read from the other connection. A count of 0 shows that the table was committed, while a
    // missing table would raise an error.
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from emp"), "0");
}

// A probe's "no" is an answer: the server's refusal is not written to the error log, where a job
// run or a newcomer would read it as a failure.
TEST_P(DdlTest, AProbesRefusalIsNotLoggedAsAnError)
{
    store->CreateTable("emp", Column("ename", "C", 10));
    EXPECT_FALSE(store->FieldFound("nothere", "emp"));
    EXPECT_FALSE(store->FieldFound("amount", "nothere"));
    EXPECT_FALSE(store->TableFound("nothere"));
    EXPECT_TRUE(store->FieldFound("ename", "emp"));
    // The check looks for uXDS in the log text and does not ask for an empty log, so other entries
    // may stand there.
    EXPECT_FALSE(LogText().contains("uXDS")) << LogText().toStdString();
}

// Sixteen digits are far beyond a 32-bit integer, which ends at 2147483647. The key-only forms of
// PostgreSQL and MariaDB, numeric(16) and decimal(16), hold the id exactly.
TEST_P(DdlTest, AKeyOnlyTableHoldsSixteenDigitRecordIds)
{
    store->CreateTable("Emp", "");
    ASSERT_TRUE(store->TableFound("emp"));
    ASSERT_TRUE(store->FieldFound("empid", "emp"));
    DbAdmin->Exec("insert into emp (empid) values (1234567890123456)");
    EXPECT_EQ(DbAdmin->Scalar("select empid from emp"), "1234567890123456");
}

TEST_P(DdlTest, AFailingCreateGoesToWriteLogOrToAMessage)
{
    EXPECT_TRUE(store->CreateTable("emp", ""));
    // The table exists now, so the second create is refused by the server. The failure comes back
    // as false with one log entry and not as an exception.
    EXPECT_FALSE(store->CreateTable("emp", ""));
    ASSERT_EQ(Log.size(), 1);
    EXPECT_TRUE(Log[0].startsWith("TablesCreated ~ emp  ")) << Log[0].toStdString();
    // The entry must be longer than its fixed beginning, so the reason for the failure has to
    // follow it.
    EXPECT_GT(Log[0].size(), QString("TablesCreated ~ emp  ").size());

    store->CreateLog = false;
    TRecorderUI rec;
    // From here the recorder takes the messages that would otherwise be shown to a user.
    TScopedUI scope(rec);
    store->CreateTable("emp", "");
    ASSERT_EQ(rec.Count(ukMessage), 1);
    EXPECT_TRUE(rec.Last().text.startsWith("TablesCreated ~ emp  "));
    store->DropTable("nothere");
    // The recorder keeps counting, so 2 means that DropTable added one message to the one from
    // CreateTable.
    ASSERT_EQ(rec.Count(ukMessage), 2);
    EXPECT_TRUE(rec.Last().text.startsWith("Cannot Drop Table  ~ nothere  "));
}

TEST_P(DdlTest, ColumnsAreAddedChangedAndDropped)
{
    store->CreateTable("emp", "");
    EXPECT_TRUE(store->CreateField("emp", "ename", "C", 5, 0));
    EXPECT_TRUE(store->FieldFound("ename", "emp"));
    // EditField returns an empty text on success and the failure's text otherwise, the opposite
    // sense of CreateField's true.
    EXPECT_EQ(store->EditField("emp", "ename", "C", 40, 0), "");
    // Forty characters would not fit the first width of 5, so reading them back whole shows that
    // the column was really widened.
    DbAdmin->Exec("insert into emp (empid, ename) values (1, '" + QString(40, 'x') + "')");
    EXPECT_EQ(DbAdmin->Scalar("select ename from emp"), QString(40, 'x'));
    EXPECT_TRUE(store->CreateField("emp", "salary", "n", 12, 2));
    // The digits before the decimal point grow from 10 (12 less 2) to 11 (14 less 3), so the
    // change takes no room from values already stored.
    EXPECT_EQ(store->EditField("emp", "salary", "N", 14, 3), "");
    store->Deletefields("emp", "salary");
    EXPECT_FALSE(store->FieldFound("salary", "emp"));
    store->Deletefields("emp", "salary"); // a missing column shows nothing
    EXPECT_TRUE(Log.isEmpty());
    // No transaction was open before these calls, so none may be left open after them.
    EXPECT_FALSE(dbm->InTransaction());
}

TEST_P(DdlTest, AFailingColumnChangeReportsAndReturnsItsFailure)
{
    store->CreateTable("emp", "");
    ASSERT_TRUE(store->CreateField("emp", "ename", "C", 5, 0));
    EXPECT_FALSE(store->CreateField("emp", "ename", "C", 5, 0));
    ASSERT_EQ(Log.size(), 1);
    const QString clause = store->GetJoinStr("ename", "C", 5, 0, false);
    // The entry ends with a carriage return and the column clause that was tried. The clause is
    // built again here because its text differs between the servers.
    EXPECT_TRUE(Log[0].endsWith("\r" + clause)) << Log[0].toStdString();
    EXPECT_FALSE(dbm->InTransaction());

    // The table is missing, so the change must fail. The caller learns of it from the returned
    // text alone, and has to check it because nothing is logged.
    const QString failure = store->EditField("nothere", "ename", "C", 5, 0);
    EXPECT_FALSE(failure.isEmpty());
    EXPECT_EQ(Log.size(), 1); // EditField reports nothing
    EXPECT_FALSE(dbm->InTransaction());
}

TEST_P(DdlTest, InsideTheCallersTransactionNothingIsCommittedOrRolledBack)
{
    store->CreateTable("emp", "");
    dbm->StartTransaction(dbm->gf->connectionname);
    // The key-only table already has empid, so this add fails. The failure may undo its own
    // statement but not the caller's transaction, and the add of ename right after it has to
    // succeed.
    EXPECT_FALSE(store->CreateField("emp", "empid", "N", 5, 0));
    EXPECT_TRUE(dbm->InTransaction());
    EXPECT_TRUE(store->CreateField("emp", "ename", "C", 5, 0));
    EXPECT_TRUE(dbm->InTransaction());
    dbm->RollBack(dbm->gf->connectionname);
    // PostgreSQL undoes DDL with the transaction; MariaDB commits each DDL statement at once.
    EXPECT_EQ(store->FieldFound("ename", "emp"), !IsPg());
}

TEST_P(DdlTest, ConstraintsAreAddedAndDropped)
{
    store->CreateTable("dept", store->GetJoinStr("deptid", "N", 5, 0, false));
    store->CreateTable("emp", store->GetJoinStr("empid", "N", 5, 0, false) + ","
                                  + store->GetJoinStr("deptid", "N", 5, 0, false));
    // The key on dept comes first, because a foreign key can refer only to columns that have a
    // key.
    store->AddConstraint("dept", "PK_DEPT primary key (deptid)");
    // The text of a constraint is passed on as written, so the referenced table needs the spelling
    // the server knows. PostgreSQL folds an unquoted DEPT to lower case by itself, while on
    // MariaDB table names can depend on case.
    store->AddConstraint("emp", "fk_emp_dept foreign key (deptid) references " + QString(IsPg() ? "DEPT" : "dept")
                                    + "(deptid)");
    // There is no department 9, so the server refuses the row while the foreign key stands. The
    // same insert goes through after the drop, which proves that the constraint is gone.
    EXPECT_THROW(DbAdmin->Exec("insert into emp values (1, 9)"), std::runtime_error);
    // The foreign key is dropped before the primary key of dept, because a key that is still
    // referred to cannot simply be removed.
    store->DropConstraint("emp", "fk_emp_dept");
    DbAdmin->Exec("insert into emp values (1, 9)");
    DbAdmin->Exec("insert into dept values (1)");
    EXPECT_THROW(DbAdmin->Exec("insert into dept values (1)"), std::runtime_error);
    store->DropConstraint("dept", "PK_DEPT");
    // The value 1 can be stored a second time only when the primary key has really been dropped.
    DbAdmin->Exec("insert into dept values (1)");
    store->DropConstraint("dept", "PK_DEPT"); // nothing left to drop: silent
    // Adding a constraint to a missing table fails without an exception or a log entry, so a
    // caller gets no sign of it here.
    store->AddConstraint("nothere", "x primary key (a)");
    EXPECT_TRUE(Log.isEmpty());
}

TEST_P(DdlTest, RefusedNamesRaiseBeforeAnyStatement)
{
    // An unacceptable name or type letter raises EQvError, unlike a refusal by the server, which
    // comes back as a result or a log entry. That also goes for EditField, which otherwise returns
    // its failure as text.
    EXPECT_THROW(store->CreateTable("emp; drop table tstructs", ""), EQvError);
    EXPECT_THROW(store->CreateField("emp", "a b", "C", 5, 0), EQvError);
    EXPECT_THROW(store->CreateField("emp", "a", "Q", 5, 0), EQvError);
    EXPECT_THROW(store->EditField("emp", "a", "CC", 5, 0), EQvError);
    EXPECT_THROW(store->Deletefields("emp", "a;b"), EQvError);
    EXPECT_THROW(store->DropTable("tstructs --"), EQvError);
    EXPECT_THROW(store->DropConstraint("emp", "x y"), EQvError);
    // The lookups answer false where the changing operations raise. Put into a select as it
    // stands, this text would be valid SQL on an existing table, so a "yes" would be wrong.
    EXPECT_FALSE(store->TableFound("tstructs where 1=1 --"));
    EXPECT_FALSE(store->FieldFound("name", "tstructs t, qvprops"));
    // The table named in the refused calls is still there.
    EXPECT_TRUE(store->TableFound("tstructs"));
    EXPECT_TRUE(Log.isEmpty());
    EXPECT_FALSE(dbm->InTransaction());
}

TEST_P(DdlTest, ConstraintNamesAreLookedUpOnlyWhereTheCatalogueIsKnown)
{
    // tstructs exists, as the test before shows, but neither of these servers has a query for
    // constraint names. The result is therefore an empty name and not an error.
    EXPECT_EQ(store->GetConstraintName("tstructs"), QByteArray());
}
