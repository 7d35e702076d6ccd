// The SQL functions of the evaluator against the PostgreSQL and the MariaDB of
// scripts/test-servers: firesql and its named cursors, sqlget, findrecord, getdelimitedstr,
// sqlregvar, brace macros and bound ":name" parameters.

#include "DbTestSupport.h"
#include "EvalCalls.h"

#include "DateTime.h"
#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "UParse.h"
#include "UserInterface.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uXDS.h"

#include "ClientDataSet.h"

#include <initializer_list>

namespace {

// A server and the set-up the evaluator runs in: the window's (the process-wide format record
// made from the locale, which the test main does under QV_TEST_LOCALE, and the display's
// separators taken at the sign-in) or a job run's (the program's own record, and a service
// session, which keeps the program's separators).
struct TSqlSetUp {
    const char* Server;
    bool JobRun;
};

void PrintTo(const TSqlSetUp& s, std::ostream* os)
{
    *os << s.Server << (s.JobRun ? " in a job run" : "");
}

class SqlFunctions : public DbOnServerTest, public EvalCalls, public ::testing::WithParamInterface<TSqlSetUp> {
protected:
    SqlFunctions() : SavedSettings(FormatSettings()), Scope(Recorder)
    {
        if (GetParam().JobRun)
            FormatSettings() = TFormatSettings::Invariant();
    }
    ~SqlFunctions() override { FormatSettings() = SavedSettings; }

    void SetUp() override
    {
        DbHomeTest::SetUp();
        QV_REQUIRE_SERVER(server, GetParam().Server);
        Pg = QLatin1String(GetParam().Server) == QLatin1String("PG");
        CreateTestDatabase(server, GetParam().Server, "qveval");
        DbAdmin->Exec(QStringLiteral("create table items (id int primary key, code varchar(20), name varchar(40), "
                                     "amount numeric(12,2), made date, data %1)")
                          .arg(Pg ? "bytea" : "longblob"));
        DbAdmin->Exec("insert into items values (1, 'A1', 'Apple', 10, '2026-03-15', null), "
                      "(2, 'b2', 'Banana', 2.5, '2026-04-01', null), (3, 'C3', 'Cherry', 0, null, null)");

        Session = Pg ? ServerLogin() : ApplicationLogin();
        ASSERT_TRUE(Session);
        // The server login loads no application settings; in the window an application's
        // sign-in takes the display's separators.
        if (Pg && !GetParam().JobRun)
            Session->gf->QvpGetLocaleInfo();
        e = std::make_unique<TEVAL>(*Session);
    }

    // A number as the display writes it (the example in the server's form).
    QString Shown(const char* number) const { return Session->gf->ShownNumberText(QString::fromLatin1(number)); }
    // A date as the display writes it.
    static QString ShownDate(int y, int m, int d) { return DateToStr(EncodeDate(y, m, d)); }

    void TearDown() override
    {
        e.reset();
        Session.reset();
        DbOnServerTest::TearDown();
    }

    // PostgreSQL: the administration tool's server login on the test database.
    std::unique_ptr<TDBManager> ServerLogin()
    {
        WriteApps({{"app", {"postgre", HostPort(Server), Server.User + "\\" + Db, "dbx", Server.Password, ""}}});
        auto dbm = NewSession();
        dbm->gf->dbmflag = QStringLiteral("qvpman");
        return Connect(std::move(dbm));
    }

    // MariaDB: an application login with its stored password, which takes a connection number.
    std::unique_ptr<TDBManager> ApplicationLogin()
    {
        User = UniqueTestName("qvu").left(30);
        const QString password = QStringLiteral("Eval_Sql_Pw_7");
        Admin->Exec(QStringLiteral("create user '%1'@'%' identified by '%2'").arg(User, password));
        Admin->Exec(QStringLiteral("grant all on %1.* to '%2'@'%'").arg(Db, User));
        CreateConnectionNumbers(*DbAdmin, "MY");
        WriteHomeFile(User + ".pwd", ScramblePassword(password).toLatin1());
        WriteApps({{"app", {"mariadb", HostPort(Server), User + "\\" + Db, "dbx", "", ""}}});
        return Connect(NewSession());
    }

    std::unique_ptr<TDBManager> Connect(std::unique_ptr<TDBManager> dbm)
    {
        // Trace lines are collected in memory while this is set.
        dbm->gf->DoDebug->debugcomp = QStringLiteral("eval");
        // As the job runner signs in: as a user (whose password comes from the password file),
        // keeping the process-wide format settings and the session's separators as a service's
        // load keeps them, and a service from then on.
        const TFormatSettings before = FormatSettings();
        const QString decimal = dbm->gf->LocDecimalSeparator, grouping = dbm->gf->LocThousandSeparator;
        try {
            dbm->ConnectToDatabase("app");
        } catch (const EQvError& err) {
            ADD_FAILURE() << err.Message().toStdString() << "\n" << LogText().toStdString();
            return nullptr;
        }
        if (GetParam().JobRun) {
            FormatSettings() = before;
            dbm->gf->LocDecimalSeparator = decimal;
            dbm->gf->LocThousandSeparator = grouping;
            dbm->gf->IsService = true;
        }
        return dbm;
    }

    QStringList TraceLines() const { return ToQStringList(Session->gf->DoDebug->tracefile); }

    TFormatSettings SavedSettings;
    TRecorderUI Recorder;
    TScopedUI Scope;
    bool Pg = false;
    std::unique_ptr<TDBManager> Session;
};

TEST_P(SqlFunctions, FireSqlKeepsASelectThatSqlGetReads)
{
    EXPECT_EQ(e->Session(), Session.get());
    EXPECT_EQ(Eval("firesql({q}, {   select code, name, amount, made from items order by id})"), "");
    ASSERT_EQ(e->QueryList.size(), 1);
    EXPECT_EQ(e->QueryList[0]->Name(), "Expr_q");
    EXPECT_EQ(e->QueryList[0]->CDSName, "Parse_FireSQL_q");
    EXPECT_EQ(Eval("sqlget({q}, {name})"), "Apple");
    EXPECT_EQ(Eval("sqlget({q}, {amount})"), "10");
    EXPECT_EQ(Eval("sqlget({q}, {made})"), ShownDate(2026, 3, 15));
    EXPECT_EQ(Eval("sqlget({q}, {amount}) * 2 + 1"), "21") << "a column value takes part in an expression";
    // Names are compared with case; an unknown one reads as empty, a missing column fails.
    EXPECT_EQ(Eval("sqlget({Q}, {name})"), "");
    EXPECT_EQ(Fails("sqlget({q}, {nosuch})"), "Unable to Evaluate an expression : SQLGet");

    // Running the name again re-runs the same dataset with the new statement.
    TXDS* kept = e->QueryList[0];
    Num("pick", "2");
    EXPECT_EQ(Eval("firesql({q}, {select name from items where id = :pick})"), "");
    ASSERT_EQ(e->QueryList.size(), 1);
    EXPECT_EQ(e->QueryList[0], kept);
    EXPECT_EQ(Eval("sqlget({q}, {name})"), "Banana");
}

TEST_P(SqlFunctions, ExecutedStatementsKeepNothing)
{
    Chr("newname", "Apricot");
    Num("id", "1");
    EXPECT_EQ(Eval("firesql({u}, {update items set name = :newname where id = :id})"), "");
    EXPECT_EQ(DbAdmin->Scalar("select name from items where id = 1"), "Apricot");
    EXPECT_TRUE(e->QueryList.isEmpty());
    EXPECT_EQ(Eval("sqlget({u}, {name})"), "");

    // An executed statement under the name of a kept select ends that select.
    Eval("firesql({q}, {select name from items})");
    ASSERT_EQ(e->QueryList.size(), 1);
    Eval("firesql({q}, {update items set amount = amount + 1 where id = :id})");
    EXPECT_TRUE(e->QueryList.isEmpty());
    EXPECT_EQ(Eval("sqlget({q}, {name})"), "");
    EXPECT_EQ(DbAdmin->Scalar("select amount from items where id = 1").toDouble(), 11.0);

    // Statements run on the session's connection, inside its transaction.
    Session->StartTransaction("app");
    Chr("blankit", "update items set name = 'x' where id = :id");
    Eval("firesql({u}, blankit)");
    Eval("firesql({q}, {select name from items where id = :id})");
    EXPECT_EQ(Eval("sqlget({q}, {name})"), "x");
    Session->RollBack("app");
    EXPECT_EQ(DbAdmin->Scalar("select name from items where id = 1"), "Apricot");
}

TEST_P(SqlFunctions, FailuresReachTheCaller)
{
    EXPECT_TRUE(Fails("firesql({x}, {select nosuchcolumn from items})").contains("nosuchcolumn"));
    EXPECT_TRUE(Fails("firesql({x}, {update nosuchtable set a = 1})").contains("nosuchtable"));
    EXPECT_TRUE(Fails("getdelimitedstr({select nosuchcolumn from items}, {a}, {,})").contains("nosuchcolumn"));
    // A kept name must be a component name.
    EXPECT_EQ(Fails("firesql({a-b}, {select 1})"),
              "\"a-b\" is not a valid query name: use letters, digits and underscores");
    EXPECT_EQ(Fails("firesql({../x}, {select 1})"),
              "\"../x\" is not a valid query name: use letters, digits and underscores");
}

TEST_P(SqlFunctions, CursorsWalkTheKeptRows)
{
    Eval("firesql({c}, {select name from items order by id})");
    struct Step {
        const char* expr;
        const char* error; // nullptr: no error
        const char* name, *bof, *eof;
    };
    const Step steps[] = {
        {"sqlreccount({c})", nullptr, "Apple", "T", "F"},
        {"sqlprior({c})", "No more records.It is beginning of file.", "Apple", "T", "F"},
        {"sqlnext({c})", nullptr, "Banana", "F", "F"},
        {"sqlnext({c})", nullptr, "Cherry", "F", "F"},
        // From the last row: the end-of-data state, still on the last row ...
        {"sqlnext({c})", nullptr, "Cherry", "F", "T"},
        // ... and only then an error.
        {"sqlnext({c})", "No more records.It is end of file.", "Cherry", "F", "T"},
        {"sqlprior({c})", nullptr, "Banana", "F", "F"},
        {"sqlfirst({c})", nullptr, "Apple", "T", "F"},
        {"sqllast({c})", nullptr, "Cherry", "F", "T"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.expr);
        if (s.error)
            EXPECT_EQ(Fails(s.expr), s.error);
        else
            Eval(s.expr);
        EXPECT_EQ(Eval("sqlget({c}, {name})"), s.name);
        EXPECT_EQ(Eval("sqlbof({c})"), s.bof);
        EXPECT_EQ(Eval("sqleof({c})"), s.eof);
    }
    EXPECT_EQ(Eval("sqlreccount({c})"), "3");
    EXPECT_TRUE(TraceLines().contains("No more records.It is end of file."));
    EXPECT_TRUE(TraceLines().contains("No more records.It is beginning of file."));

    // A cursor without rows stands at both ends.
    Eval("firesql({none}, {select name from items where id < 0})");
    EXPECT_EQ(Eval("sqlreccount({none})"), "0");
    EXPECT_EQ(Eval("sqlbof({none})"), "T");
    EXPECT_EQ(Eval("sqleof({none})"), "T");
    EXPECT_EQ(Fails("sqlfirst({none})"), "No records found.");
    EXPECT_EQ(Fails("sqllast({none})"), "No records found.");
    EXPECT_EQ(Eval("sqlget({none}, {name})"), "");
    EXPECT_EQ(e->QueryList.size(), 2);
}

TEST_P(SqlFunctions, AScriptWalksACursor)
{
    TStringList script;
    for (const char* line : {"firesql({s}, {select name, amount from items order by id})", "total := 0",
                             "names := {}", "while sqleof({s}) = {F}", "total := total + val(sqlget({s}, {amount}))",
                             "names := names + sqlget({s}, {name}) + {;}", "sqlnext({s})", "endloop"})
        script.Add(QString::fromLatin1(line));
    e->EvalExps(&script);
    EXPECT_EQ(Var("total"), Shown("12.5"));
    EXPECT_EQ(Var("names"), "Apple;Banana;Cherry;");
}

TEST_P(SqlFunctions, FindRecordComparesNumbersAsNumbersAndTextsWithoutCase)
{
    Eval("firesql({f}, {select id, code, amount from items order by id})");
    struct Case {
        const char* column;
        const char* value;
        const char* found;
        const char* code; // the current row's code afterwards ("" when not found)
    };
    const Case cases[] = {
        {"amount", "2.50", "T", "b2"}, {"amount", "10.0", "T", "A1"}, {"id", "3.0", "T", "C3"},
        {"code", "c3", "T", "C3"},     {"code", "B2", "T", "b2"},     {"code", "zz", "F", nullptr},
        {"amount", "7", "F", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + "=" + c.value);
        EXPECT_EQ(Eval(QStringLiteral("findrecord({f}, {%1}, {%2})").arg(c.column, Shown(c.value))), c.found);
        if (c.code) {
            EXPECT_EQ(Eval("sqlget({f}, {code})"), c.code);
        }
    }
    EXPECT_EQ(Eval("findrecord({nosuch}, {code}, {A1})"), "");
    EXPECT_EQ(Fails("findrecord({f}, {nosuch}, {1})"), "Unable to Evaluate an expression : SQLGetnosuch");
}

TEST_P(SqlFunctions, GetDelimitedStrJoinsAColumn)
{
    Num("minid", "2");
    Chr("tbl", "items");
    const struct {
        const char* expr;
        const char* value;
    } cases[] = {
        {"getdelimitedstr({select name from items order by id}, {name}, {})", "Apple,Banana,Cherry"},
        {"getdelimitedstr({select name from items order by id}, {name}, {~~})", "Apple~~Banana~~Cherry"},
        {"getdelimitedstr({select name from items where id >= :minid order by id}, {name}, {|})", "Banana|Cherry"},
        {"getdelimitedstr({select name from items where id < 0}, {name}, {,})", ""},
        {"getdelimitedstr({select name from items}, {nosuch}, {,})", ""},
        {"getdelimitedstr({  select name from items}, {name}, {,})", ""},
        {"getdelimitedstr({update items set name = code}, {name}, {,})", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(Eval(c.expr), c.value);
    }
    Chr("stmt", "select code from {tbl} where id <= :minid order by id");
    EXPECT_EQ(Eval("getdelimitedstr(stmt, {code}, {,})"), "A1,b2");
    EXPECT_EQ(DbAdmin->Scalar("select name from items where id = 1"), "Apple") << "an update is not run";
    EXPECT_TRUE(e->QueryList.isEmpty());
}

TEST_P(SqlFunctions, BraceMacrosAreTextAndColonParametersAreBound)
{
    // A brace macro supplies table and column names; it stands in the statement unquoted.
    Chr("cols", "name, code");
    Chr("tbl", "items");
    Num("n", "2");
    Chr("stmt", "select {cols} from {tbl} where id = {n}");
    Eval("firesql({m}, stmt)");
    EXPECT_EQ(Eval("sqlget({m}, {code})"), "b2");
    EXPECT_EQ(e->QueryList[0]->CDS->CommandText(), "select name, code from items where id = 2");
    Chr("bad", "select {cols} from {tbl");
    EXPECT_EQ(Fails("firesql({b}, bad)"), "Invalid sql select name, code from {tbl");

    // ReplaceParams serves other callers' datasets too, buffered or not.
    std::unique_ptr<TXDS> plain(Session->GetXDS(nullptr));
    plain->SetSqlText("select {cols} from {tbl} where id = :n");
    e->ReplaceParams(plain.get());
    EXPECT_EQ(plain->SqlText(), "select name, code from items where id = :n");
    plain->open();
    EXPECT_EQ(plain->fieldbyname("name")->AsString(), "Banana");
    plain->close();

    // Parameters take the variable's type: an empty number binds 0, an empty text binds an empty
    // text, an unknown name an empty text, and a date is bound as a date.
    Num("amt", "");
    Chr("nm", "");
    e->RegisterVar(QStringLiteral("since"), u'd', ShownDate(2026, 4, 1));
    const struct {
        const char* sql;
        const char* count;
    } cases[] = {
        {"select count(*) as n from items where amount = :amt", "1"},
        {"select count(*) as n from items where name = :nm", "0"},
        {"select count(*) as n from items where name = :nosuchvariable", "0"},
        {"select count(*) as n from items where made >= :since", "1"},
        {"select count(*) as n from items where id > :n and code <> :nm", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        Eval(QStringLiteral("firesql({p}, {%1})").arg(QLatin1String(c.sql)));
        EXPECT_EQ(Eval("sqlget({p}, {n})"), c.count);
    }
}

TEST_P(SqlFunctions, BraceMacrosTakeOnlyNamesListsOfNamesOrNumbers)
{
    DbAdmin->Exec(Pg ? "create table item$ (id int)" : "create table `item$` (id int)");
    const QString schema = Pg ? QStringLiteral("public") : Db;
    struct Case {
        QString value;
        bool accepted;
    };
    const Case cases[] = {
        {"items", true},
        {"  items\t", true},
        {schema + ".items", true},
        {"item$", true},
        {"items; delete from items", false},
        {"items where 1 = 0 --", false},
        {"items\n", false},
        {"items\r\n; delete from items", false},
        {"(select 1 as id) x", false},
        {"items/*", false},
        {"'items'", false},
        {"\"items\"", false},
        {"{other}", false},
        {"9items", false},
        {"a.b.c.items", false},
    };
    Chr("other", "items");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        Chr("tbl", c.value);
        const char* run = "firesql({m}, {select count(*) as n from {tbl} where 1 = 1})";
        if (!c.accepted) {
            EXPECT_EQ(Fails(run), QStringLiteral("Invalid sql macro {tbl}: its value \"%1\" is not a table or column "
                                                 "name, a comma list of names or a number")
                                      .arg(c.value));
            continue;
        }
        Eval(run);
        EXPECT_EQ(e->QueryList.last()->CDS->CommandText(),
                  QStringLiteral("select count(*) as n from %1 where 1 = 1").arg(c.value));
    }
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from items"), "3") << "no refused statement ran";

    // Column lists, qualified names and numbers; an unknown variable puts nothing in.
    Chr("cols", "items.name ,code");
    Num("n", Shown("2.0"));
    Eval("firesql({c}, {select {cols}{nosuch} from items where id = {n}})");
    EXPECT_EQ(e->QueryList.last()->CDS->CommandText(), "select items.name ,code from items where id = 2.0");
    EXPECT_EQ(Eval("sqlget({c}, {code})"), "b2");
    for (const char* refused : {"-1", "1 or 1=1", "1e5", "1,5 or 1=1", "name, 'x'", "name,", ",name", "*"}) {
        SCOPED_TRACE(refused);
        Chr("cols", QString::fromLatin1(refused));
        EXPECT_TRUE(Fails("getdelimitedstr({select {cols} from items}, {name}, {,})").startsWith("Invalid sql macro {cols}"));
        EXPECT_TRUE(Fails("sqlregvar({select {cols} from items}, {t})").startsWith("Invalid sql macro {cols}"));
    }

    // The search for macros goes on after each value, never into it.
    Chr("a", "code");
    Chr("b", "name");
    EXPECT_EQ(e->ReplaceBraceMacros("select {a}, {b} from items"), "select code, name from items");
    EXPECT_EQ(e->ExtractQueryParams("select {a} from items where id = :id and {b} = :nm"), "id,nm");
}

TEST_P(SqlFunctions, ABoundValueCannotChangeTheStatement)
{
    DbAdmin->Exec("update items set code = 'it''s' where id = 3");
    const QString attack = QStringLiteral("x' or '1'='1");
    Chr("code", attack);
    Eval("firesql({q}, {select name from items where code = :code})");
    EXPECT_EQ(Eval("sqlreccount({q})"), "0");
    EXPECT_EQ(Eval("getdelimitedstr({select name from items where code = :code}, {name}, {,})"), "");
    Eval("sqlregvar({select name as hit from items where code = :code}, {t})");
    EXPECT_EQ(e->VarIndex(QStringLiteral("hit")), -1);
    Chr("upd", "update items set name = 'gone' where code = :code");
    Eval("firesql({u}, upd)");
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from items where name = 'gone'"), "0");

    // A quote inside a bound value is data: it finds the row that holds it.
    Chr("code", "it's");
    Eval("firesql({q}, {select name from items where code = :code})");
    EXPECT_EQ(Eval("sqlreccount({q})"), "1");
    EXPECT_EQ(Eval("sqlget({q}, {name})"), "Cherry");
    EXPECT_EQ(Eval("getdelimitedstr({select name from items where code = :code}, {name}, {,})"), "Cherry");
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from items"), "3");
}

TEST_P(SqlFunctions, SqlRegVarRegistersColumnsOrNamedRows)
{
    // Direct mode: every column but the blob becomes a variable of its type.
    Eval("sqlregvar({select id, code, amount, made, data from items where id = 1}, {T})");
    const struct {
        const char* name;
        const char* value;
        QChar type;
    } direct[] = {{"id", "1", u'n'}, {"code", "A1", u'c'}, {"amount", "10", u'n'}, {"made", nullptr, u'd'}};
    for (const auto& v : direct) {
        SCOPED_TRACE(v.name);
        const int i = e->VarIndex(QString::fromLatin1(v.name));
        ASSERT_GE(i, 0);
        EXPECT_EQ(e->Values()[i], v.value ? QString::fromLatin1(v.value) : ShownDate(2026, 3, 15));
        EXPECT_EQ(e->VarTypeStr()[i], v.type);
    }
    EXPECT_EQ(e->VarIndex(QStringLiteral("data")), -1);
    EXPECT_EQ(ToQStringList(e->MemVarList), (QStringList{"id", "code", "amount", "made"}));
    EXPECT_EQ(e->MemTypeStr, "ncnd");

    // Over two rows the second row's values remain; names already recorded are replaced.
    Num("low", "2");
    Eval("sqlregvar({select id, name from items where id >= :low and id <= 3 order by id}, {true})");
    EXPECT_EQ(Var("id"), "3");
    EXPECT_EQ(Var("name"), "Cherry");
    EXPECT_EQ(ToQStringList(e->MemVarList), (QStringList{"id", "code", "amount", "made", "name"}));
    EXPECT_EQ(ToQStringList(e->MemValList), (QStringList{"3", "A1", "10", ShownDate(2026, 3, 15), "Cherry"}));
    EXPECT_EQ(e->MemTypeStr, "ncndc");

    // Otherwise rows of varname, varvalue and vartype name the variables; a number they hold as
    // text is the server's, with a point.
    DbAdmin->Exec("create table qvvars (varname varchar(20), varvalue varchar(40), vartype varchar(10))");
    DbAdmin->Exec("insert into qvvars values ('discount', '12.5', 'Numeric'), ('region', 'North', 'c'), "
                  "('startdate', '01/04/2026', 'D'), ('note', 'plain', '')");
    Eval("sqlregvar({select varname, varvalue, vartype from qvvars}, {f})");
    const struct {
        const char* name;
        const char* value;
        QChar type;
    } named[] = {{"discount", "12.5", u'n'}, {"region", "North", u'c'}, {"startdate", "01/04/2026", u'd'},
                 {"note", "plain", u'c'}};
    for (const auto& v : named) {
        SCOPED_TRACE(v.name);
        const int i = e->VarIndex(QString::fromLatin1(v.name));
        ASSERT_GE(i, 0);
        EXPECT_EQ(e->Values()[i], v.type == u'n' ? Shown(v.value) : QString::fromLatin1(v.value));
        EXPECT_EQ(e->VarTypeStr()[i], v.type);
    }
    // A result without those columns registers nothing.
    Eval("sqlregvar({select code as othercode from items}, {})");
    EXPECT_EQ(e->VarIndex(QStringLiteral("othercode")), -1);
    EXPECT_TRUE(e->QueryList.isEmpty());
}

TEST_P(SqlFunctions, CallStatementsRunAndAreNotKept)
{
    DbAdmin->Exec("create table calls (what varchar(10))");
    if (Pg) {
        // On PostgreSQL "call" runs a function as a select and "callproc" a procedure as call.
        DbAdmin->Exec("create function qvmark(w text) returns void language sql as $$ insert into calls values (w) $$");
        DbAdmin->Exec("create procedure qvmarkproc(w text) language sql as $$ insert into calls values (w) $$");
        Chr("w", "fn");
        Eval("firesql({k}, {call qvmark(:w)})");
        Chr("w", "proc");
        Eval("firesql({k}, {CallProc qvmarkproc(:w)})");
        EXPECT_EQ(DbAdmin->Scalar("select string_agg(what, ',' order by what) from calls"), "fn,proc");
    } else {
        DbAdmin->Exec("create procedure qvmarkproc(w varchar(10)) insert into calls values (w)");
        Chr("w", "proc");
        Eval("firesql({k}, {call qvmarkproc(:w)})");
        EXPECT_EQ(DbAdmin->Scalar("select group_concat(what) from calls"), "proc");
    }
    EXPECT_TRUE(e->QueryList.isEmpty());
    EXPECT_EQ(Eval("sqlget({k}, {what})"), "");
}

INSTANTIATE_TEST_SUITE_P(Servers, SqlFunctions,
                         ::testing::Values(TSqlSetUp{"PG", false}, TSqlSetUp{"MY", false}, TSqlSetUp{"PG", true},
                                           TSqlSetUp{"MY", true}),
                         [](const ::testing::TestParamInfo<TSqlSetUp>& info) {
                             return std::string(QLatin1String(info.param.Server) == QLatin1String("PG") ? "PostgreSQL"
                                                                                                         : "MariaDB")
                                    + (info.param.JobRun ? "InAJobRun" : "");
                         });

// A session in the test's own folder (the connection registry keeps its list in the current one).
using SqlFunctionsWithoutAConnection = DbHomeTest;

TEST_F(SqlFunctionsWithoutAConnection, StatementsAreRefused)
{
    const std::unique_ptr<TDBManager> bare = NewSession();
    TEVAL unconnected(*bare);
    EXPECT_EQ(unconnected.Session(), bare.get());
    EXPECT_EQ(unconnected.gf, bare->gf);
    EXPECT_FALSE(unconnected.Evaluate(QStringLiteral("firesql({q}, {select 1})")));
    EXPECT_EQ(unconnected.ErrorMsg, "SQL functions need a database session");
    EXPECT_TRUE(unconnected.Evaluate(QStringLiteral("sqlregvar({select 1 as one}, {t})")));
    EXPECT_EQ(unconnected.VarIndex(QStringLiteral("one")), -1);
}

} // namespace
