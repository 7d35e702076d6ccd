// Print SQLs and the print expression set against the PostgreSQL and the MariaDB of
// scripts/test-servers.

#include "EvalServerTest.h"

#include "DisplaySeparators.h"

#include "Errors.h"
#include "UMarvexEVAL.h"
#include "XmlDoc.h"
#include "uMSWord.h"

#include "DocxFixture.h"

namespace {

// Checks how TMSWord turns print SQLs into a list of fields, with real servers running the
// statements. LoadPrintSQL puts Parser's variables into the {name} placeholders, runs the SQL and
// adds its columns to the list behind FieldListA, one entry for each name and row. Entries stay
// until ClearFields or until a later SQL gives the same name and row, so the order of loads
// matters. Each test calls Prepare first, since the table, the evaluator and W are made there and
// not in SetUp.
class PrintSql : public EvalServerTest {
protected:
    QV_EVAL_SERVER_SETUP("qvprint")

    void Prepare()
    {
        // The two amounts differ in scale, 2 and 3, so that tests on decimals can tell one
        // column's setting from the other's.
        DbAdmin->Exec("create table parties (code varchar(10), name varchar(40), total numeric(12,2), "
                      "amount numeric(12,3))");
        DbAdmin->Exec("insert into parties values ('P01', 'Acme', 10, 1.5), ('P02', 'Bolt', 20, 2.25)");
        // Each object is built on the one before it: the provider on the session, the evaluator on
        // the provider. W only gets plain pointers to the session and the evaluator and does not
        // keep them alive.
        Store = std::make_unique<TQvProvider>(Session.get());
        Parser = std::make_unique<TMarvexEVAL>(Store.get());
        W = std::make_unique<TMSWord>();
        W->dbm = Session.get();
        W->parser = Parser.get();
    }
    void TearDown() override
    {
        // W points at the evaluator and the evaluator was built on the provider, so they go in the
        // reverse order of their making, before the base class takes down the rest.
        W.reset();
        Parser.reset();
        EvalServerTest::TearDown();
    }
    QString Value(const QString& name, int row = 1)
    {
        for (const auto* r : W->FieldListA())
            if (r->FieldName == name && r->RowNo == row)
                return r->Value;
        return "<none>";
    }
    const uMSWord::TFieldRec* Rec(const QString& name, int row = 1)
    {
        // The result points at the list's own entry, so it should be read before the list is
        // cleared or loaded again. It is null when there is no such entry, hence the ASSERT_TRUE
        // before each use.
        for (const auto* r : W->FieldListA())
            if (r->FieldName == name && r->RowNo == row)
                return r;
        return nullptr;
    }

    std::unique_ptr<TMarvexEVAL> Parser;
    std::unique_ptr<TMSWord> W;
};

TEST_P(PrintSql, AQuotedPlaceholderTakesTheVariableWithItsQuotesDoubled)
{
    Prepare();
    Parser->RegisterVar("partycode", u'c', "P01");
    W->LoadPrintSQL("0", "select name from parties where code = '{partycode}'");
    EXPECT_EQ(Value("name"), "Acme");
    // Without this the entry Acme from the first load would still be there, and the check for an
    // empty list would mean nothing.
    W->ClearFields();
    // With its quotes doubled the value stays one literal, 'x'' or ''1''=''1', which matches no
    // code. Put in as it is, it would close the literal and make the condition true for both rows.
    Parser->RegisterVar("partycode", u'c', "x' or '1'='1");
    W->LoadPrintSQL("0", "select name from parties where code = '{partycode}'");
    EXPECT_TRUE(W->FieldListA().empty());
}

TEST_P(PrintSql, AnUnquotedPlaceholderMustBeANumberOrAList)
{
    Prepare();
    Parser->RegisterVar("qty", u'c', "1 or 1=1");
    // The exception is caught by hand because the message has to name the placeholder that was
    // refused. FAIL ends the test if the value gets through.
    try {
        W->LoadPrintSQL("0", "select name from parties where total > {qty}");
        FAIL() << "accepted";
    } catch (const EQvError& e) {
        EXPECT_TRUE(e.Message().contains("{qty}")) << e.Message().toStdString();
    }
    // Of the totals 10 and 20 only Bolt's is above 15.
    Parser->RegisterVar("qty", u'c', "15");
    W->LoadPrintSQL("0", "select name from parties where total > {qty} order by code");
    EXPECT_EQ(Value("name"), "Bolt");
    // Names separated by commas are accepted outside quotes, so a variable can supply the column
    // list of a select.
    Parser->RegisterVar("codes", u'c', "code, name");
    W->ClearFields();
    W->LoadPrintSQL("0", "select {codes} from parties order by code");
    EXPECT_EQ(Value("code", 2), "P02");
    // A placeholder that is never closed is an error and is not sent to the server as plain text.
    EXPECT_THROW(W->LoadPrintSQL("0", "select name from parties where code = {partycode"), EQvError);
}

// An apostrophe in a comment or a quoted name does not make what follows look quoted; a
// placeholder in a comment stays as it is. "<refused>" is a value refused outside a literal; the
// last column is MariaDB's reading where it differs ("#" comments, "--" only before a blank).
TEST_P(PrintSql, CommentsAndQuotedNamesDoNotTurnTheQuotingOfPlaceholders)
{
    Prepare();
    Parser->RegisterVar("bad", u'c', "0 or 1=1");
    Parser->RegisterVar("n", u'c', "5");
    Parser->RegisterVar("who", u'c', "O'Brien");
    // The value holds both kinds of name quote, so the cases can show that only the quote
    // enclosing the placeholder is doubled: "a""b`c" in double quotes, `a"b``c` in backticks.
    Parser->RegisterVar("col", u'c', "a\"b`c");
    struct Case {
        const char* sql;
        const char* pg;
        const char* my; // null: as on PostgreSQL
    };
    const Case cases[] = {
        {"select * from t -- party's rows\nwhere id = {bad}", "<refused>", nullptr},
        {"select * from t -- party's rows\nwhere id = {n}", "select * from t -- party's rows\nwhere id = 5", nullptr},
        {"/* it's */ select '{who}'", "/* it's */ select 'O''Brien'", nullptr},
        {"/* it's\n*/ select {bad}", "<refused>", nullptr},
        {"select \"it's\", '{who}'", "select \"it's\", 'O''Brien'", nullptr},
        {"select \"it's\", {bad}", "<refused>", nullptr},
        {"select '-- {who}', {n}", "select '-- O''Brien', 5", nullptr},
        {"select '/* it''s', '{who}'", "select '/* it''s', 'O''Brien'", nullptr},
        {"select 'it''s', {bad}", "<refused>", nullptr},
        {"select {n} -- {bad} and {x\n", "select 5 -- {bad} and {x\n", nullptr},
        {"select {n} /* {bad} */", "select 5 /* {bad} */", nullptr},
        {"select \"{col}\" from t", "select \"a\"\"b`c\" from t", nullptr},
        {"select `{col}` from t", "select `a\"b``c` from t", nullptr},
        {"select 1 # it's\n, {bad}", "select 1 # it's\n, 0 or 1=1", "<refused>"},
        {"select 2--1, '{who}'", "select 2--1, '{who}'", "select 2--1, 'O''Brien'"},
        {"select 2 --\n{n}", "select 2 --\n5", nullptr},
    };
    for (const Case& c : cases) {
        if (!(Pg ? c.pg : c.my))
            continue;
        QString got;
        try {
            got = W->ReplaceSQLVars(QString::fromUtf8(c.sql));
        } catch (const EQvError& e) {
            // Only the expected refusal becomes the marker. Any other error keeps its own message,
            // so a failing case shows what really happened.
            got = e.Message().contains("outside a quoted text") ? "<refused>" : e.Message();
        }
        EXPECT_EQ(got.toStdString(), std::string(!Pg && c.my ? c.my : c.pg)) << c.sql;
    }
    // The same through a print SQL on the server.
    EXPECT_THROW(W->LoadPrintSQL("0", "select name from parties -- party's rows\nwhere total > {bad}"), EQvError);
    // The comment holds an apostrophe before the quoted placeholder. Read rightly, {who} becomes
    // 'O''Brien', which excludes nobody, and both totals are above 5, so Acme and Bolt come in the
    // order of their codes.
    W->LoadPrintSQL("0", "select name from parties /* party's */ where name <> '{who}' and total > {n} order by code");
    EXPECT_EQ(Value("name"), "Acme");
    EXPECT_EQ(Value("name", 2), "Bolt");
}

// PostgreSQL's dollar-quoted texts and nested comments, MariaDB's executable comments: an
// apostrophe in them turns no quoting. "<refused>" is a value refused outside a literal,
// "<ends>" one that would end its dollar-quoted text; the last column is MariaDB's reading.
TEST_P(PrintSql, EachServersQuotedTextsAndCommentsAreReadAsItReadsThem)
{
    Prepare();
    Parser->RegisterVar("bad", u'c', "0 or 1=1");
    Parser->RegisterVar("n", u'c', "5");
    Parser->RegisterVar("who", u'c', "O'Brien");
    // Nothing can be escaped inside a dollar-quoted text, so a value holding "$$" cannot be made
    // to fit between $$ and $$ and has to be refused.
    Parser->RegisterVar("tag", u'c', "x$$y");
    Parser->RegisterVar("bs", u'c', "a\\'");
    struct Case {
        const char* sql;
        const char* pg;
        const char* my;
    };
    const Case cases[] = {
        {"select $$it's$$, {bad}", "<refused>", "select $$it's$$, 0 or 1=1"},
        {"select $$it's$$, '{who}'", "select $$it's$$, 'O''Brien'", "<refused>"},
        {"select $q$it's$q$, {bad}", "<refused>", "select $q$it's$q$, 0 or 1=1"},
        {"select $${who}$$", "select $$O'Brien$$", "<refused>"},
        {"select $${tag}$$", "<ends>", "<refused>"},
        {"select a$b, '{who}'", "select a$b, 'O''Brien'", "select a$b, 'O''Brien'"},
        {"select $1, '{who}'", "select $1, 'O''Brien'", "select $1, 'O''Brien'"},
        {"select 1 /* a /* b */ '{who}' */", "select 1 /* a /* b */ '{who}' */", "select 1 /* a /* b */ 'O''Brien' */"},
        {"select 1 /*! , '{who}' */", "select 1 /*! , '{who}' */", "select 1 /*! , 'O''Brien' */"},
        {"select 1 /*!50100 , {bad} */", "select 1 /*!50100 , {bad} */", "<refused>"},
        {"select 1 /*M! , {n} */ , '{who}'", "select 1 /*M! , {n} */ , 'O''Brien'",
         "select 1 /*M! , 5 */ , 'O''Brien'"},
        {"select E'it\\'s', '{who}'", "select E'it\\'s', 'O''Brien'", "<refused>"},
        // In an escape string the value's backslash is doubled too.
        {"select e'{bs}', '{who}'", "select e'a\\\\''', 'O''Brien'", nullptr},
    };
    for (const Case& c : cases) {
        // A null expectation leaves the case out on that server: the escape string at the end of
        // the table runs on PostgreSQL only.
        if (!(Pg ? c.pg : c.my))
            continue;
        QString got;
        try {
            got = W->ReplaceSQLVars(QString::fromUtf8(c.sql));
        } catch (const EQvError& e) {
            // The two refusals are told apart by their messages: one value stood outside any
            // quotes, the other would have closed the quotes around it.
            got = e.Message().contains("outside a quoted text") ? "<refused>"
                  : e.Message().contains("would end its quoted text") ? "<ends>"
                                                                       : e.Message();
        }
        EXPECT_EQ(got.toStdString(), std::string(Pg ? c.pg : c.my)) << c.sql;
    }
}

TEST_P(PrintSql, RowsAreNumberedAndTheSecondSqlsValueWins)
{
    Prepare();
    W->LoadPrintSQL("0", "select code, total from parties order by code");
    // This SQL returns a single row, so it replaces total in row 1 only. Row 2 keeps the 20 of the
    // first SQL.
    W->LoadPrintSQL("1", "select 7 as total");
    EXPECT_EQ(Value("code", 2), "P02");
    EXPECT_EQ(Value("total"), "7");
    ASSERT_TRUE(Rec("total"));
    EXPECT_EQ(Rec("total")->DataType, "n");
    EXPECT_EQ(Value("total", 2), "20");
}

TEST_P(PrintSql, AnEmptyNumericParameterIsBoundAsZero)
{
    Prepare();
    // A :name parameter is bound and not written into the text. Bound as 0, the empty number lets
    // both rows through; as null, the comparison would match none and the count would be 0.
    Parser->RegisterVar("minimum", u'n', "");
    W->LoadPrintSQL("0", "select count(*) as n from parties where total > :minimum");
    EXPECT_EQ(Value("n"), "2");
}

TEST_P(PrintSql, AColumnsOwnDecimalsComeBeforeTheDefault)
{
    Prepare();
    // The variable's name is the column's name followed by "decimals". There is none for total, so
    // that column falls back to DefaultDecimals.
    Parser->RegisterVar("amountdecimals", u'c', "3");
    W->DefaultDecimals = "2";
    W->LoadPrintSQL("0", "select amount, total from parties where code = 'P01'");
    ASSERT_TRUE(Rec("amount") && Rec("total"));
    EXPECT_EQ(Rec("amount")->Decimals, 3);
    EXPECT_EQ(Rec("total")->Decimals, 2);
    EXPECT_EQ(W->GetRowValue("amount", 1), "1.500");
}

// A number the server hands as its text ("1234.5") is in the list as the display writes it, so a
// display whose decimal mark is a comma prints its value and not its digits run together.
TEST_P(PrintSql, ServerNumbersAreListedAsTheDisplayWritesThem)
{
    Prepare();
    DbAdmin->Exec("insert into parties values ('P03', 'Cash', 1234.5, 1234.5)");
    // The object keeps the comma as decimal mark for as long as it lives, so it must stay in scope
    // until the last check.
    TScopedDotGroupSeparator comma(*Session->gf);
    Parser->RegisterVar("amountdecimals", u'c', "3");
    W->DefaultDecimals = "2";
    W->LoadPrintSQL("0", "select amount, total from parties order by code");
    EXPECT_EQ(W->GetRowValue("amount", 1), "1,500");
    EXPECT_EQ(W->GetRowValue("amount", 2), "2,250");
    EXPECT_EQ(W->GetRowValue("amount", 3), "1.234,500");
    EXPECT_EQ(W->GetRowValue("total", 3), "1.234,50");
    // The sum runs over the three rows: 1.5 + 2.25 + 1234.5 = 1238.25, written with the column's
    // three decimals.
    EXPECT_EQ(W->GetTotal("amount", 3), "1.238,250");
    // A whole number the server hands without decimals gets its padding with the display's mark:
    // "7.000" would read as seven thousand there.
    W->LoadPrintSQL("1", "select 7 as amount, 12 as total");
    EXPECT_EQ(W->GetRowValue("amount", 1), "7,000");
    EXPECT_EQ(W->GetRowValue("total", 1), "12,00");
}

TEST_P(PrintSql, ThePrintSqlsOfTheDocumentRunInOrder)
{
    Prepare();
    W->PrintSQLS->LoadFromXML(QStringLiteral("<root><datasource><s1>select 1 as a</s1><s2>select 2 as b</s2></datasource>"
                              "<datasource><s1>select 3 as c</s1></datasource></root>"));
    W->LoadPrintSQLs();
    EXPECT_EQ(Value("a"), "1");
    EXPECT_EQ(Value("b"), "2");
    // Only the SQLs of the first datasource are run, so the field of the second never appears.
    EXPECT_EQ(Value("c"), "<none>");
}

// Bulk records whose print SQLs give a field for some records and not for others: each record
// sees only what its own SQLs found, beside the evaluator's variables and its page number.
TEST_P(PrintSql, BulkRecordsSeeOnlyTheFieldsTheirOwnPrintSqlsGave)
{
    Prepare();
    Session->gf->IsService = true;
    const QString tmpl = HomePath("letter.docx");
    docxfix::WriteDocx(tmpl, docxfix::P("To ~partycode") + docxfix::P("Name ~name ~pageno"));
    // In this job the document is written under the name in SaveFile, letters.docx, and not under
    // one made from the template's name.
    W->SaveFile = HomePath("letters.docx");
    W->PrintSQLS->LoadFromXML(QStringLiteral("<root><datasource><s1>select name from parties where code = "
                                             "'{partycode}'</s1></datasource></root>"));
    Parser->RegisterVar("partycode", u'c', "P01");
    ASSERT_TRUE(W->StartBulkPrint(tmpl, false));
    // A code without a row follows each code that has one. A field left over from the record
    // before would show at once as "Name Acme" under "To none".
    for (const char* code : {"P01", "none", "P02", "none"}) {
        Parser->RegisterVar("partycode", u'c', code);
        ASSERT_TRUE(W->DoBulkPrint()) << W->PrintJobException.toStdString();
        // The fields of a record's SQLs are gone as soon as it is printed, so nothing is left for
        // the next one.
        EXPECT_TRUE(W->FieldListA().empty());
    }
    W->EndBulkPrint();
    EXPECT_EQ(docxfix::BodyText(HomePath("letters.docx")),
              "To P01\nName Acme 1\n\nTo none\nName  1\n\nTo P02\nName Bolt 1\n\nTo none\nName  1");
}

TEST_P(PrintSql, TheExpressionSetOfADocument)
{
    Prepare();
    // PostgreSQL has no longtext type, so the column's type depends on the server.
    DbAdmin->Exec(QString("create table printsexpr (name varchar(40), props %1)").arg(Pg ? "text" : "longtext"));
    DbAdmin->Exec("insert into printsexpr values ('inv', 'x:=1\n  {BeforePrintDoc Inv}\ny:=2\n{other}\nz:=3'), "
                  "('full', '{beforeprintdoc full}\na:=1')");
    // The list starts with an entry so the next check can show that a name without a row leaves it
    // alone instead of emptying it.
    W->ExprSetList = QStringList{"kept"};
    W->LoadExprSet("t", "none");
    EXPECT_EQ(W->ExprSetList, QStringList({"kept"}));
    W->LoadExprSet("t", "full");
    // A stored text replaces the list, one entry per line. The tag line already stands there in
    // its exact form, so nothing is added.
    EXPECT_EQ(W->ExprSetList, QStringList({"{beforeprintdoc full}", "a:=1"}));
    W->LoadExprSet("t", "inv");
    // Here the tag is indented and in mixed case. The five lines are kept as they are, and the
    // section below the tag, up to the next line in braces, is repeated at the end under the tag
    // in its exact form: only "y:=2" belongs to it.
    EXPECT_EQ(W->ExprSetList,
              QStringList({"x:=1", "  {BeforePrintDoc Inv}", "y:=2", "{other}", "z:=3", "{beforeprintdoc inv}", "y:=2"}));
    // Now the tag is spelled exactly, though not on the first line, and the text is again taken
    // over without a repeated section.
    DbAdmin->Exec("update printsexpr set props = 'q\n{beforeprintdoc inv}\nr' where name = 'inv'");
    W->LoadExprSet("t", "inv");
    EXPECT_EQ(W->ExprSetList, QStringList({"q", "{beforeprintdoc inv}", "r"}));
}

INSTANTIATE_TEST_SUITE_P(Servers, PrintSql, ::testing::Values("PG", "MY"));

} // namespace
