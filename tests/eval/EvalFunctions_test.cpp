// The function table of the base evaluator, its dispatcher and the text, number and date
// functions, and how a platform evaluator extends the table and the dispatcher.

#include "EvalTestSupport.h"

#include "DateTime.h"
#include "Errors.h"
#include "TextUtils.h"

#include <QRegularExpression>

#include <map>

namespace {

// Supplies variables for the tables below: a number and a text without a value, the number 10, and
// a text holding a table name for the brace macros.
class FunctionsTest : public EvalTest {
protected:
    FunctionsTest()
    {
        // Empty values are registered on purpose, so that "declared but empty" can be tested apart
        // from an unknown name. The isempty, isvarempty and iif rows depend on it.
        Num("nothing", QString());
        Chr("blankc", QString());
        Num("ten", QStringLiteral("10"));
        // Read through {tbl} in the query tests, where the macro has to turn into items before the
        // statement is looked at for parameters.
        e->RegisterVar(QStringLiteral("tbl"), u'c', QStringLiteral("items"));
    }
};

} // namespace

namespace {

// Rows run in order on one evaluator, so a row may rely on what an earlier one left behind: newvar
// + 1 gives 1501 only because the regvar row before it stored 1,500 under that name.
TEST_F(FunctionsTest, TextFunctions)
{
    // Each row holds an expression, its expected text and the number of error-file lines it
    // writes. Positions count from 1: stuff at 3 puts XY before the c of abcdef, and substr from 5
    // starts at the e, while a start of 0 reads like 1. Case changes touch only a to z, so é and À
    // stay as they are. findandreplace does not search the text it has just put in, or aaa would
    // never end. Of the iif conditions here only the number 0 picks the second value; an empty
    // text and {F} pick the first.
    const FnCase cases[] = {
        {"upper({aé-z})", "Aé-Z", 0},
        {"lower({ÀBc})", "Àbc", 0},
        {"isempty({ })", "T", 0},
        {"isempty({x})", "F", 0},
        {"isempty(blankc)", "T", 0},
        {"isemptyvalue({/  /}, {D})", "T", 0},
        {"isemptyvalue({/  /}, {c})", "F", 0},
        {"isvarempty({nothing})", "T", 0},
        {"isvarempty({ten})", "F", 0},
        {"stuff({abcdef}, {XY}, 3)", "abXYcdef", 0},
        {"stuff({abcdef}, {XY}, 1)", "XYabcdef", 0},
        {"stuff({abcdef}, {XY}, 7)", "", 0},
        {"stuff({abc}, {}, 1)", "", 0},
        {"substr({Null}, 1, 3)", "", 0},
        {"substr({abcdef}, 0, 2)", "ab", 0},
        {"substr({abcdef}, 5, 10)", "ef", 0},
        {"substr({abc}, 2, 0 - 1)", "", 0},
        {"getlength({abc})", "3", 0},
        {"extractnum({abc-12.50xyz})", "-12.50", 0},
        {"extractnum({Rs. 25})", ".", 0},
        {"extractnum({no digits})", "", 0},
        {"trimspace({ a b  c })", "abc", 0},
        {"findandreplace({aaa}, {a}, {aa})", "aaaaaa", 0},
        {"findandreplace({abc}, {}, {x})", "abc", 0},
        {"findandreplace({ABC}, {b}, {x})", "ABC", 0},
        {"findandreplace({a.b.c}, {.}, {})", "abc", 0},
        {"trim({ \t x  })", "x", 0},
        {"iif(0, {a}, {b})", "b", 0},
        {"iif({}, {a}, {b})", "a", 0},
        {"iif({F}, {a}, {b})", "a", 0},
        {"iif(blankc, {a}, {b})", "a", 0},
        {"regvar({newvar}, {N}, {1,500})", "", 0},
        {"newvar + 1", "1501", 0},
        {"regvar({typeless}, {}, {x})", "", 0},
        {"buildtreelink(1)", "", 0},
        {"signsha1_b64({key}, {msg})", "", 0},
    };
    CheckCases(cases);
    // The typeless row passes an empty type letter. The value must still be stored, and the type
    // has to come back as c, not as an empty letter.
    EXPECT_EQ(e->GetVarValue(QStringLiteral("typeless")), QStringLiteral("x"));
    EXPECT_EQ(e->LastVarType, QStringLiteral("c"));
}

// Covers rounding, number parsing and the functions that answer 0 and write a log line where the
// arithmetic or the parsing fails.
TEST_F(FunctionsTest, NumberFunctions)
{
    // The second argument of rnd is a step in hundredths: 12.25 with 10 goes to the next tenth,
    // 12.3, and with 100 to the whole number 12. With a step of 5, 1.01 falls to 1 but 1.02
    // already rises to 1.05. The halves of round go upwards, not away from zero, so 2.5 gives 3
    // and -2.5 gives -2. For val, parentheses mean a negative number, thousands commas are
    // dropped, and an empty text or the mark ~e~ is 0 without an error.
    const FnCase cases[] = {
        {"power(2, 10)", "1024", 0},
        {"power(2, 0.5)", "1.4142", 0},
        // The exponent is read with four decimals.
        {"power(10, 0.00001)", "1", 0},
        {"power(0 - 2, 0.5)", "0", 1},
        {"power(10, 20)", "0", 1},
        {"abs({ -2.5 })", "2.5", 0},
        {"abs(3)", "3", 0},
        {"rnd(12.25, 10)", "12.3", 0},
        {"rnd(12.25, 100)", "12", 0},
        {"rnd(12.75, 100)", "13", 0},
        {"rnd(1.03, 5)", "1.05", 0},
        {"rnd(1.01, 5)", "1", 0},
        {"rnd(1.02, 5)", "1.05", 0},
        {"round(2.5, 0)", "3", 0},
        {"round(1.25, 1)", "1.3", 0},
        {"round(123, 2)", "123", 0},
        {"round(0, 3)", "0", 0},
        {"round(0 - 2.5, 0)", "-2", 0},
        {"round(1.234, 2)", "1.23", 0},
        {"round(1.235, 2)", "1.24", 0},
        {"val({(1,234.50)})", "-1234.5", 0},
        {"val({1,234.50})", "1234.5", 0},
        {"val({abc})", "0", 1},
        {"val({})", "0", 0},
        {"val({~e~})", "0", 0},
        {"str(2.50)", "2.5", 0},
        {"str(1000000 * 1000)", "1000000000", 0},
        {"qvpceil(2.1)", "3", 0},
        {"qvpceil(0 - 2.1)", "-2", 0},
        {"qvpfloor(0 - 2.1)", "-3", 0},
        {"qvpfloor(2.9)", "2", 0},
    };
    CheckCases(cases);

    // The table above has already written error lines, so the log is emptied before its exact
    // content is compared.
    ClearLog();
    Eval(QStringLiteral("val({abc})"));
    EXPECT_EQ(LogLines(),
              QStringList{QStringLiteral("LOG\\uParse\\CallFunction - 'abc' is not a valid floating point value")});
    ClearLog();
    Eval(QStringLiteral("power(0 - 2, 0.5)"));
    // The routine named in the line shows where the failure was caught: power reports under
    // EvaluatePower, while val reports under the general CallFunction.
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("LOG\\uParse\\EvaluatePower - Invalid floating point operation")});
}

// Dates are read and written as day/month/year. What a function does with a text that is no date
// differs: some return a fixed date or 0 with a log line, ctod returns today, and others fail the
// whole evaluation.
TEST_F(FunctionsTest, DateFunctions)
{
    // Read once and compared further down with ctod and date(), so a run that passes midnight
    // between the two would see different days.
    const QString today = DateToStr(::Date());
    // timeelapsed writes hours, a point and two digits of minutes, not a decimal fraction: 2 h 5
    // min is 2.05, and 2 h 30 min is 2.3 once the last zero is dropped. dayselapsed counts whole
    // days, so 9 days and 18 hours give 9. days360 takes months of 30 days; from 15 to 31 January
    // it gives 16, or 15 with the flag T, which reads the 31st as the 30th. networkdays counts
    // both ends and subtracts the third argument: Monday 1 to Sunday 7 January has 5 working days,
    // less 1 is 4. A reversed range leaves just the subtraction, -2.
    const FnCase cases[] = {
        {"dtoc({15/03/2024 10:30})", "15/03/2024", 0},
        {"cmonthyear({15/01/2024})", "January 2024", 0},
        {"mandy({15/01/2024})", "Jan 2024", 0},
        {"ctod({ 15/03/2024 })", "15/03/2024", 0},
        {"makedate(5, 3, 2024)", "05/03/2024", 0},
        {"makedate(31, 2, 2021)", "", 1},
        {"addtodate({30/01/2024}, 3)", "02/02/2024", 0},
        {"addtodate({bad}, 1)", "01/01/1990", 1},
        {"addtodate({30/01/2024}, {x})", "01/01/1990", 1},
        {"dayofdate({15/03/2024 10:30})", "15", 0},
        {"monthofdate({15/03/2024})", "3", 0},
        {"yearofdate({15/03/2024})", "2024", 0},
        {"dayselapsed({01/01/2024}, {10/01/2024 18:00})", "9", 0},
        {"dayselapsed({10/01/2024}, {01/01/2024})", "-9", 0},
        {"dayselapsed({x}, {01/01/2024})", "0", 1},
        {"timeelapsed({01/01/2024 10:00}, {01/01/2024 12:05})", "2.05", 0},
        {"timeelapsed({01/01/2024 10:00}, {01/01/2024 12:30})", "2.3", 0},
        {"timeelapsed({01/01/2024 10:00}, {02/01/2024 11:07})", "25.07", 0},
        {"timeelapsed({01/01/2024 10:00}, {later})", "0", 1},
        {"addtotime({10:00}, 5)", "", 0},
        {"formatdatetime({yyyy-mm-dd}, {15/03/2024})", "2024-03-15", 0},
        // The day steps back to the last day of the month, one error-file line per step.
        {"addtomonth({31/01/2024}, 1)", "29/02/2024", 2},
        {"addtomonth({31/03/2023}, 0 - 1)", "28/02/2023", 3},
        {"addtomonth({15/03/2024 10:30}, 12)", "15/03/2025", 0},
        {"addtomonth({15/01/2024}, 0 - 13)", "15/12/2022", 0},
        {"lastdayofmonth({10/02/2023})", "28/02/2023", 0},
        {"lastdayofmonth({10/02/2024 09:00})", "29/02/2024", 0},
        {"lastdayofmonth({05/11/2024})", "30/11/2024", 0},
        {"validencodedate(2024, 2, 29)", "29/02/2024", 0},
        {"validencodedate(2023, 2, 31)", "28/02/2023", 3},
        {"days360({31/01/2024}, {28/02/2024}, {f})", "28", 0},
        {"days360({30/01/2024}, {31/03/2024}, {})", "60", 0},
        {"days360({15/01/2024}, {31/01/2024}, {})", "16", 0},
        {"days360({15/01/2024}, {31/01/2024}, {T})", "15", 0},
        {"days360({31/03/2024}, {31/05/2024}, {true})", "60", 0},
        // 1 January 2024 is a Monday.
        {"networkdays({01/01/2024}, {07/01/2024}, 1, {})", "4", 0},
        {"networkdays({01/01/2024}, {31/01/2024}, 0, {t})", "23", 0},
        {"networkdays({10/01/2024}, {01/01/2024}, 2, {})", "-2", 0},
    };
    CheckCases(cases);

    ClearLog();
    // Unlike addtodate, which falls back to 01/01/1990, ctod answers an unreadable date with the
    // current day, so the log line is the only sign of the failure.
    EXPECT_EQ(Eval(QStringLiteral("ctod({notadate})")), today);
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("LOG\\uParse\\CTOD - 'notadate' is not a valid date")});
    EXPECT_EQ(Eval(QStringLiteral("date()")), today);
    // Has to be read before the next Eval, because the type belongs to the expression evaluated
    // last.
    EXPECT_EQ(e->ExpressionType, u'd');
    // Only the shape can be checked, as the clock moves between the call and any comparison.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$")).match(Eval(QStringLiteral("time()"))).hasMatch());

    ClearLog();
    Eval(QStringLiteral("validencodedate(2023, 2, 31)"));
    // Days 31, 30 and 29 of February 2023 are each refused and logged, then the 28th is accepted,
    // hence three equal lines.
    EXPECT_EQ(LogLines(), QStringList(3, QStringLiteral("LOG\\uParse\\ValidEncodeDate - Invalid argument to date encode")));
    // A fourth step back is not tried: the evaluation fails.
    EXPECT_FALSE(e->Evaluate(QStringLiteral("validencodedate(2023, 13, 1)")));
    // Arguments read as numbers, integers or dates fail the evaluation when they are not.
    EXPECT_FALSE(e->Evaluate(QStringLiteral("makedate({x}, 1, 2024)")));
    EXPECT_EQ(e->ErrorMsg, QStringLiteral("'x' is not a valid integer value"));
    // The step divides the amount, so a step of 0 stops the evaluation with an error instead of
    // giving 0 and a log line as power does.
    EXPECT_FALSE(e->Evaluate(QStringLiteral("rnd(1.5, 0)")));
    EXPECT_EQ(e->ErrorMsg, QStringLiteral("Division by zero"));
    EXPECT_FALSE(e->Evaluate(QStringLiteral("days360({x}, {01/01/2024}, {})")));
}

// clearcache is checked through the general functions object the evaluator works with: the
// argument must arrive there while the expression itself gives an empty text.
TEST_F(FunctionsTest, SessionFunctions)
{
    EXPECT_EQ(Eval(QStringLiteral("clearcache({all})")), QString());
    EXPECT_EQ(gf->clearcache, QStringLiteral("all"));
    const QString stamp = Eval(QStringLiteral("nowstring()"));
    EXPECT_TRUE(stamp.startsWith(QString::number(QDate::currentDate().year()))) << stamp.toStdString();
    // Two calls in direct succession must differ, so the stamp has to be finer than the time one
    // evaluation takes.
    EXPECT_NE(Eval(QStringLiteral("nowstring()")), stamp);
}

// The macros are replaced first, so {tbl} has become items before the names after the colons are
// collected. The names keep their case and the order of the statement, joined by commas.
TEST_F(FunctionsTest, ExtractQueryParamsListsTheParametersAfterTheMacros)
{
    const FnCase cases[] = {
        {"extractqueryparams({select * from t where a = :a and b = :B})", "a,B", 0},
        {"extractqueryparams({select * from {tbl} where x = :x})", "x", 0},
        {"extractqueryparams({select 1})", "", 0},
    };
    CheckCases(cases);
    // An unknown macro is replaced by nothing and raises no error: {nosuch}1 = 1 becomes 1 = 1.
    EXPECT_EQ(e->ReplaceBraceMacros(QStringLiteral("select {tbl}.a from {tbl} where {nosuch}1 = 1")),
              QStringLiteral("select items.a from items where 1 = 1"));
    // Caught by hand because the message matters too. It quotes the statement as far as it was
    // worked: {tbl} is already items when the brace without an end is met.
    try {
        e->ReplaceBraceMacros(QStringLiteral("select {tbl} from {x"));
        FAIL() << "no error raised";
    } catch (const EQvError& err) {
        EXPECT_EQ(err.Message(), QStringLiteral("Invalid sql select items from {x"));
    }
}

// ---------------------------------------------------------------------------------------------
// The function table

TEST_F(FunctionsTest, TheTableHoldsTheBaseNamesInOrder)
{
    // The order is part of the check, since the first registration of a name is the one that
    // counts. A function added to the base table needs its name here at the same position, and the
    // totals below change with it.
    const char* const names[] = {
        "power", "abs", "isempty", "isemptyvalue", "upper", "lower", "dtoc", "cmonthyear", "ctod", "makedate",
        "rnd", "stuff", "round", "iif", "amtword", "curramtword", "val", "str", "substr", "addtodate", "date",
        "time", "dayofdate", "monthofdate", "yearofdate", "mandy", "dayselapsed", "timeelapsed", "getlength",
        "addtotime", "formatdatetime", "addtomonth", "lastdayofmonth", "validencodedate", "eval", "trim", "regvar",
        "isvarempty", "sqlget", "sqlnext", "sqlprior", "sqlfirst", "sqllast", "sqlreccount", "sqleof", "sqlbof",
        "findrecord", "firesql", "getdelimitedstr", "extractnum", "trimspace", "findandreplace", "domrp", "mod",
        "verifytree", "buildtreelink", "convertmd5", "bulkexecute", "constructtable", "posttotable", "settoredis",
        "getfromredis", "deletefromredis", "savesqlresult", "setdeps", "dostoredproc", "sqlpost", "nowstring",
        "exportsql", "postfromiview", "downloadattachment", "qvpceil", "qvpfloor", "days360", "networkdays",
        "sqlregvar", "encryptstr", "decryptstr", "clonedir", "clonefile", "createfile", "removefile", "xcopydir",
        "xcopyfile", "deletedir", "getcsvheader", "convertexceltocsvfile", "convertfile",
        "copyfilefromtabletofolder", "extractqueryparams", "filestodb", "fileencode64", "signsha1_b64",
        "createtstruct", "deletestructure", "opentstruct", "openiview", "save", "pdf", "showmessage", "printform",
        "previewform", "canceltransaction", "deletetransaction", "loadtransaction", "viewattachment",
        "importintogrid", "csvimporting", "post", "notify", "postfromsqlresult", "excelimport", "setvalueinscript",
        "fieldaccess", "pageload", "pageopen", "doattach", "ftpuploaddownload", "readtstructdef",
        "writetstructdef", "deletetstructdef", "readiviewdef", "deleteiviewdef", "readqvglodef", "qvhidecontrols",
        "qvunhidecontrols", "qvenablecontrols", "qvdisablecontrols", "clearcache"};
    const auto& table = e->ValidFncList();
    // Must stop the test on a mismatch: the loop indexes names by the size of the table and would
    // read past the array if the table were longer.
    ASSERT_EQ(table.size(), std::size(names));
    ASSERT_EQ(table.size(), 129u);
    std::map<QChar, int> letters;
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i]->Fname, QString::fromLatin1(names[i])) << i;
        ++letters[table[i]->FType];
    }
    // The five totals add up to 129, the size of the table, so no entry can carry another type
    // letter.
    EXPECT_EQ(letters[u'n'], 18);
    EXPECT_EQ(letters[u'c'], 13);
    EXPECT_EQ(letters[u'd'], 7);
    EXPECT_EQ(letters[u'v'], 1);
    EXPECT_EQ(letters[u's'], 90);

    // Totals alone would not notice two functions trading their letters, so some are pinned by
    // name. Note that time is s although date is d.
    const struct {
        const char* name;
        char type;
    } letterCases[] = {{"sqlregvar", 'n'}, {"getlength", 'n'}, {"iif", 'v'}, {"curramtword", 'c'},
                       {"validencodedate", 'd'}, {"time", 's'}, {"isvarempty", 's'}, {"mod", 'n'}};
    for (const auto& c : letterCases) {
        SCOPED_TRACE(c.name);
        const auto it = std::find_if(table.begin(), table.end(),
                                     [&](const auto& f) { return f->Fname == QLatin1String(c.name); });
        // Ends the test before the end iterator is dereferenced in the next check.
        ASSERT_NE(it, table.end());
        EXPECT_EQ((*it)->FType, QChar(QLatin1Char(c.type)));
    }
}

// Calls the dispatcher directly, without the scanner, to see what it does to the parameter array
// and to the result text it is handed.
TEST_F(FunctionsTest, TheDispatcherEmptiesTheEmptyMarkAndIgnoresUnknownNames)
{
    // Arguments are counted from 1, so the first one is params[1].
    TParamArray params;
    params[1] = QStringLiteral("~e~");
    params[2] = QStringLiteral("~e~x");
    QString result;
    e->CallFunction(QStringLiteral("UPPER"), params, 0, result);
    EXPECT_EQ(result, QString());
    // The mark is emptied in the caller's own array, and only where it is the whole argument; ~e~x
    // stays as it is.
    EXPECT_EQ(params[1], QString());
    EXPECT_EQ(params[2], QStringLiteral("~e~x"));

    // Filled beforehand so that a result left alone can be told from one that was set to empty.
    result = QStringLiteral("kept");
    e->CallFunction(QStringLiteral("nosuchfunction"), params, 0, result);
    EXPECT_EQ(result, QStringLiteral("kept"));
    // A function without a result leaves the text as it was.
    e->CallFunction(QStringLiteral("regvar"), params, 0, result);
    EXPECT_EQ(result, QStringLiteral("kept"));

    // The dispatcher answers one name that is not in the table; the scanner never passes it on.
    bool called = false;
    // The answer comes from this handler: what it returns for the first argument becomes the
    // result of the call.
    e->OnDeleteStructureWithDC = [&](const QString& s) {
        called = true;
        return QStringLiteral("deleted ") + s;
    };
    params[1] = QStringLiteral("tst1");
    e->CallFunction(QStringLiteral("deletestructurewithdc"), params, 0, result);
    EXPECT_TRUE(called);
    EXPECT_EQ(result, QStringLiteral("deleted tst1"));
    EXPECT_FALSE(e->Evaluate(QStringLiteral("deletestructurewithdc({x})")));
    EXPECT_EQ(e->ErrorMsg, QStringLiteral("deletestructurewithdc is not defined"));
}

// Separates the functions that must fail without a session from those that answer quietly. For an
// unknown cursor sqleof gives F and sqlreccount 0, so F alone does not tell a script that there
// are rows to read.
TEST_F(FunctionsTest, SqlFunctionsWithoutADatabaseSession)
{
    // What would run a statement needs a session.
    for (const char* x : {"firesql({q}, {select 1})", "getdelimitedstr({select a from t}, {a}, {,})"}) {
        SCOPED_TRACE(x);
        EXPECT_FALSE(e->Evaluate(QString::fromLatin1(x)));
        EXPECT_EQ(e->ErrorMsg, QStringLiteral("SQL functions need a database session"));
    }
    // Without cursors every cursor name is unknown, which is no error; sqlregvar does nothing,
    // and a statement that is no select gives no delimited text whatever the session.
    const FnCase cases[] = {
        {"sqlget({q}, {a})", "", 0},  {"findrecord({q}, {a}, {1})", "", 0},
        {"sqlnext({q})", "", 0},      {"sqlprior({q})", "", 0},     {"sqlfirst({q})", "", 0},
        {"sqllast({q})", "", 0},      {"sqlreccount({q})", "0", 0}, {"sqleof({q})", "F", 0},
        {"sqlbof({q})", "F", 0},      {"sqlregvar({select 1 as a}, {t})", "", 0},
        {"getdelimitedstr({update t set a = 1}, {a}, {,})", "", 0},
    };
    CheckCases(cases);
    // The sqlregvar row names a column a. Had the statement been run, a variable of that name
    // would exist now.
    EXPECT_EQ(e->VarIndex(QStringLiteral("a")), -1);
    EXPECT_EQ(e->Session(), nullptr);
    TXDS* q = nullptr;
    // The query pointer is null, so the error has to be raised before anything is read through it.
    EXPECT_THROW(e->ReplaceParams(q), EQvError);
}

// ---------------------------------------------------------------------------------------------
// Extending the evaluator

// What the platform evaluator does: more names after the base ones, and a dispatcher that lets
// the base one answer first.
class TPlatformEvaluator : public TEVAL {
public:
    // The base constructor has filled its table by the time these run, so the four names land
    // behind the base ones. getlength and sqlregvar repeat base names on purpose, to show which
    // entry wins.
    explicit TPlatformEvaluator(TGeneralFunctions* gf) : TEVAL(gf)
    {
        RegisterFnc(QStringLiteral("addrow"), u's');
        RegisterFnc(QStringLiteral("GetLength"), u's');
        RegisterFnc(QStringLiteral("sqlregvar"), u's');
        RegisterFnc(QStringLiteral("noanswer"), u's');
    }
    void CallFunction(const QString& FncName, TParamArray& Params, int ParamCount, QString& Result) override
    {
        // Lowered once here, so that the base dispatcher, the record of answered names and the
        // comparison below all work on the same spelling.
        const QString name = LowerCase(FncName);
        // True means the base knew the name and has dealt with Result, so nothing may touch it
        // afterwards. A name that neither side knows, such as noanswer, falls through and leaves
        // Result as it came.
        if (DispatchBase(name, Params, Result)) {
            BaseAnswered.append(name);
            return;
        }
        Q_UNUSED(ParamCount);
        if (name == QLatin1String("addrow"))
            Result = QStringLiteral("row added to ") + Params[1];
    }
    // Field names of a form: "fld_" + name reads as a text.
    bool IsVariable(const QString& Token) override
    {
        // The base goes first, so a registered variable whose name starts with fld_ wins over the
        // form field.
        if (TEVAL::IsVariable(Token))
            return true;
        if (!Token.startsWith(QLatin1String("fld_")))
            return false;
        // Returning true is not enough: the current token must also carry the value, its type and
        // the operand flag, because the evaluation goes on from there.
        TToken& tok = CurrentToken();
        // Skips the four characters of fld_, so fld_amount becomes F:amount.
        tok.Text = QStringLiteral("F:") + Token.mid(4);
        tok.Type = u'c';
        tok.Operand = true;
        ExpressionType = u'c';
        return true;
    }
    QStringList BaseAnswered;
};

TEST_F(FunctionsTest, APlatformEvaluatorExtendsTheTableAndTheDispatcher)
{
    // A separate evaluator on the fixture's general functions, so the extra names do not reach the
    // table of e. It is a local and is gone before the fixture releases that object.
    TPlatformEvaluator p(gf.get());
    // 129 base entries plus 4: the two repeated names are kept as entries of their own, not
    // merged.
    EXPECT_EQ(p.ValidFncList().size(), 133u);
    ASSERT_TRUE(p.Evaluate(QStringLiteral("addrow({grid1})")));
    EXPECT_EQ(p.Value, QStringLiteral("row added to grid1"));
    ASSERT_TRUE(p.Evaluate(QStringLiteral("upper({a}) + {b}")));
    EXPECT_EQ(p.Value, QStringLiteral("Ab"));
    // addrow ran before and is absent, which shows that the base declined it. This has to stand
    // before the getlength call, which would add another name.
    EXPECT_EQ(p.BaseAnswered, QStringList{QStringLiteral("upper")});
    // The base registration comes first and wins.
    ASSERT_TRUE(p.Evaluate(QStringLiteral("getlength({abc})")));
    // The later entry says s, so n can only come from the base one.
    EXPECT_EQ(p.ExpressionType, u'n');
    // A registered name that no dispatcher answers is empty, not an error.
    ASSERT_TRUE(p.Evaluate(QStringLiteral("noanswer(1)")));
    EXPECT_EQ(p.Value, QString());
    // The variable check of the subclass resolves its own names, in expressions and prepared.
    ASSERT_TRUE(p.Evaluate(QStringLiteral("fld_amount + {!}")));
    EXPECT_EQ(p.Value, QStringLiteral("F:amount!"));
    // The subclass claims only names with its prefix; any other unknown name must still fail.
    EXPECT_FALSE(p.Evaluate(QStringLiteral("other + 1")));
}

} // namespace
