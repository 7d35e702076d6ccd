// Evaluating expression texts: tokens, literals, the priority table, the operators of each
// value type, function calls in expressions, the failures and their messages, and the trace.

#include "EvalTestSupport.h"

#include "Errors.h"

#include <random>

namespace {

class ExpressionsTest : public EvalTest {
protected:
    ExpressionsTest()
    {
        Num("qty", QStringLiteral("2"));
        Num("rate", QStringLiteral("3.5"));
        Num("three", QStringLiteral("3"));
        Num("five", QStringLiteral("5"));
        Num("nothing", QString());
        Chr("name", QStringLiteral("Anna"));
        Chr("blank", QStringLiteral("  "));
        Chr("nullword", QStringLiteral(" NULL "));
        Chr("plus", QStringLiteral("+"));
        e->RegisterVar(QStringLiteral("d1"), u'd', QStringLiteral("10/01/2024"));
        e->RegisterVar(QStringLiteral("d2"), u'd', QStringLiteral("01/01/2024"));
        e->RegisterVar(QStringLiteral("d3"), u'd', QStringLiteral("01/01/2024 12:00"));
        e->RegisterVar(QStringLiteral("dnone"), u'd', QString());
        e->RegisterVar(QStringLiteral("memo"), u't', QStringLiteral("long text"));
        e->RegisterVar(QStringLiteral("pic"), u'i', QStringLiteral("bytes"));
        e->RegisterVar(QStringLiteral("untyped"), u'v', QStringLiteral("7"));
    }
};

struct ExprCase {
    const char* expr;
    const char* value;
    char type; // ExpressionType afterwards, 0 when not checked
};

TEST_F(ExpressionsTest, ArithmeticAndPriorities)
{
    const ExprCase cases[] = {
        {"2 + 3 * 4", "14", 'n'},
        {"(2 + 3) * 4", "20", 'n'},
        {"10 - 4 - 3", "3", 'n'},
        {"20 / 2 / 5", "2", 'n'},
        // Comparisons bind more tightly than arithmetic.
        {"3 + 2 > 1", "4", 'n'},
        {"(3 + 2) > 1", "1", 'n'},
        {"2 * 3 = 6", "0", 'n'},
        // Comparisons group from the right: 2 = (2 = 2).
        {"2 = 2 = 2", "0", 'n'},
        {"1 = 1 = 1", "1", 'n'},
        {"1 = 2 | 2 = 2", "1", 'n'},
        {"1 = 1 & 2 = 3", "0", 'n'},
        {"7 / 2", "3.5", 'n'},
        {"7 / 0", "0", 'n'},
        {"0 / 0", "0", 'n'},
        {"1 / 3", "0.333333333333333", 'n'},
        {"2 / 3", "0.666666666666667", 'n'},
        {"1.1 * 3", "3.3", 'n'},
        {"2 / 3 * 3", "2", 'n'},
        {"0.1 + 0.2", "0.3", 'n'},
        {"0.1 * 3", "0.3", 'n'},
        {"1000000 * 1000000 * 1000", "1000000000000000", 'n'},
        {"100000000 * 100000000", "10000000000000000", 'n'},
        {"123456789012 + 1", "123456789013", 'n'},
        {"0.000001 * 1", "0.000001", 'n'},
        {"0 - 5", "-5", 'n'},
        // A leading sign has only a left operand.
        {"-5", "5", 'n'},
        {"5 # 5", "0", 'n'},
        {"5 # 4", "1", 'n'},
        {"4 < 5", "1", 'n'},
        // "<=" is two operators: 1 < (= 2) reads 1 < (2 = empty).
        {"1 <= 2", "0", 'n'},
        {"1 & 1", "1", 'n'},
        {"1 & 2", "0", 'n'},
        {"2 | 1", "1", 'n'},
        {"2 | 2", "0", 'n'},
        {"qty * rate", "7", 'n'},
        {"QTY * Rate + 1", "8", 'n'},
        {"nothing + 1", "1", 'n'},
        {"(((qty)))", "2", 'n'},
        {"5 6", "", 0},
        {"5", "5", 'v'},
        {"", "", 'v'},
        {"   ", "", 'v'},
    };
    for (const ExprCase& c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(Eval(QString::fromLatin1(c.expr)), QString::fromLatin1(c.value));
        if (c.type) {
            EXPECT_EQ(e->ExpressionType, QChar(QLatin1Char(c.type)));
        }
    }
}

TEST_F(ExpressionsTest, TextsDatesAndTheTypeOfAnOperation)
{
    const ExprCase cases[] = {
        {"{ab} + {cd}", "abcd", 'c'},
        {"{b} $ {abc}", "1", 'c'},
        {"{d} $ {abc}", "0", 'c'},
        {"{B} = {b}", "0", 'c'},
        {"{b} > {a}", "1", 'c'},
        {"{B} < {a}", "1", 'c'},
        {"{b} # {a}", "1", 'c'},
        {"name + { } + {Bo}", "Anna Bo", 'c'},
        // A literal is an operand whatever its text.
        {"{+} + {x}", "+x", 'c'},
        {"{(} + {)} + {,}", "(),", 'c'},
        {"plus + {x}", "+x", 'c'},
        // Text written directly around the braces belongs to the literal.
        {"ab{cd}ef + {!}", "abcdef!", 'c'},
        {"{a{b}c}", "a{b}c", 'c'},
        {"{}", "", 'c'},
        {"{} = {}", "1", 'c'},
        {"blank = {}", "1", 'c'},
        {"blank + {x}", "x", 'c'},
        {"nullword + {x}", "x", 'c'},
        {"{1} & {1}", "1", 'c'},
        // The type of an operation is that of the last typed operand before it.
        {"qty * 2 + {b}", "4b", 'c'},
        {"{b} + qty * 2", "4", 'n'},
        {"upper({a}) + five", "5", 'n'},
        {"untyped + 1", "8", 'n'},
        {"{x} + untyped", "x7", 'c'},
        {"nullword * 2", "0", 'n'},
        {"d1 - d2", "9", 'd'},
        {"d3 - d2", "0.5", 'd'},
        {"d1 > d2", "1", 'd'},
        {"d2 > d1", "0", 'd'},
        {"d1 = d1", "1", 'd'},
        {"d1 # d2", "1", 'd'},
        {"d2 - dnone", "45290", 'd'},
        {"{x} + memo", "xlong text", 't'},
        {"{text} $ memo", "1", 't'},
        {"memo = memo", "1", 't'},
        {"{1} | memo", "1", 't'},
    };
    for (const ExprCase& c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(Eval(QString::fromLatin1(c.expr)), QString::fromLatin1(c.value));
        if (c.type) {
            EXPECT_EQ(e->ExpressionType, QChar(QLatin1Char(c.type)));
        }
    }
}

TEST_F(ExpressionsTest, OperationsWithoutARuleGiveNoValue)
{
    // Each of these has no meaning for its type; it gives the empty value, not the result of an
    // operation computed before it.
    const ExprCase cases[] = {
        {"(2 + 3) + {x} + ({a} - {b})", "5x", 'c'},
        {"{a} - {b}", "", 'c'},
        {"{a} * {b}", "", 'c'},
        {"{a} / {b}", "", 'c'},
        {"(2 + 3) + (1 $ 2) + {x}", "5x", 'c'},
        {"(2 + 3) + (memo - memo) + {x}", "5x", 'c'},
        {"{x} + (memo - memo)", "x", 't'},
        {"{x} + ({1} & memo)", "x", 't'},
        {"{x} + (memo > memo)", "x", 't'},
        {"(1 + 1) + (pic + pic) + {x}", "x", 'c'},
        {"pic + pic", "", 'i'},
    };
    for (const ExprCase& c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(Eval(QString::fromLatin1(c.expr)), QString::fromLatin1(c.value));
        if (c.type) {
            EXPECT_EQ(e->ExpressionType, QChar(QLatin1Char(c.type)));
        }
    }
}

TEST_F(ExpressionsTest, FunctionCallsInExpressions)
{
    const ExprCase cases[] = {
        {"upper({abc})", "ABC", 'c'},
        {"UPPER(name) + {!}", "ANNA!", 'c'},
        // Inner calls first; their results are arguments of the outer call.
        {"findandreplace(upper({abc}), {B}, {x})", "AxC", 's'},
        {"substr({abcdef}, 1 + 1, qty * 1.5)", "bcd", 'c'},
        {"abs(0 - 5) * 2", "10", 'n'},
        {"abs(0 - 5) * abs(0 - 2)", "10", 'n'},
        {"iif(1, 5, 6) + 1", "6", 'n'},
        {"iif(0, {a}, {b})", "b", 'v'},
        // A literal comma is an argument, not a separator.
        {"findandreplace({a,b}, {,}, {;})", "a;b", 's'},
        {"trim({  x  }) + {|}", "x|", 'c'},
        {"getlength({})", "0", 'n'},
        {"getlength( )", "0", 'n'},
        {"val(nothing)", "0", 'n'},
        {"eval({2*3})", "6", 'n'},
        {"eval({upper(name)})", "ANNA", 'c'},
    };
    for (const ExprCase& c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(Eval(QString::fromLatin1(c.expr)), QString::fromLatin1(c.value));
        if (c.type) {
            EXPECT_EQ(e->ExpressionType, QChar(QLatin1Char(c.type)));
        }
    }
}

TEST_F(ExpressionsTest, FailuresAndTheirMessages)
{
    Chr("selfeval", QStringLiteral("eval(selfeval)"));
    const struct {
        const char* expr;
        const char* message; // nullptr: any message
    } cases[] = {
        {"abc", "abc is not defined"},
        {"qty + abc", "abc is not defined"},
        {"abc}", "abc is not defined"},
        {"{abc", "{ and } does not match in the expression"},
        {"{a}}", "{ and } does not match in the expression"},
        {"{a{b}", "{ and } does not match in the expression"},
        {"1 + 2}}", "{ and } does not match in the expression"},
        {"date + 1", nullptr},
        {"upper", nullptr},
        {"+", "List index out of bounds (-1)"},
        {"1 / stuff({ab}, {x}, 1)", "'xab' is not a valid floating point value"},
        {"dayofdate({31/02/2024})", "'31/02/2024' is not a valid date and time"},
        {"substr({abc}, x1, 2)", "x1 is not defined"},
        {"substr({abc}, {one}, 2)", "'one' is not a valid integer value"},
        {"{tomorrow} > d1", nullptr},
        {"eval(selfeval)", nullptr},
        {"upper(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21)", "upper takes at most 20 arguments"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        e->Value = QStringLiteral("stale");
        EXPECT_FALSE(e->Evaluate(QString::fromLatin1(c.expr)));
        if (c.message) {
            EXPECT_EQ(e->ErrorMsg, QString::fromLatin1(c.message));
        }
        EXPECT_FALSE(e->ErrorMsg.isEmpty());
        EXPECT_EQ(e->Value, QString());
    }
    EXPECT_TRUE(e->Evaluate(QStringLiteral("upper(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20)")));
}

TEST_F(ExpressionsTest, UnmatchedClosingBracketIsAnInvalidExpression)
{
    // With a user, the message is shown and what was converted before it is computed.
    EXPECT_TRUE(e->Evaluate(QStringLiteral("1) + 2")));
    EXPECT_EQ(e->Value, QStringLiteral("1"));
    EXPECT_EQ(Recorder.Texts(ukMessage), QStringList{QStringLiteral("Invalid Expression")});

    // Without a user it is an error.
    gf->IsService = true;
    Recorder.Clear();
    EXPECT_FALSE(e->Evaluate(QStringLiteral("1) + 2")));
    EXPECT_EQ(e->ErrorMsg, QStringLiteral("Invalid Expression"));
    EXPECT_EQ(Recorder.Count(), 0);

    // A session with no window to show the message in fails the same way.
    gf->IsService = false;
    TServiceUI service;
    TScopedUI noWindow(service);
    EXPECT_FALSE(e->Evaluate(QStringLiteral("1) + 2")));
    EXPECT_EQ(e->ErrorMsg, QStringLiteral("Invalid Expression"));
}

TEST_F(ExpressionsTest, AnErrorLeftByAHostEventReachesTheCaller)
{
    e->OnShowMessage = [&](const QString& msg) {
        gf->ErrorInActionExecution = QStringLiteral("stopped: ") + msg;
        return QString();
    };
    try {
        e->Evaluate(QStringLiteral("upper(showmessage({now})) + {x}"));
        FAIL() << "no error raised";
    } catch (const EQvError& err) {
        EXPECT_EQ(err.Message(), QStringLiteral("stopped: now"));
    }
    // The next evaluation starts clean.
    EXPECT_EQ(Eval(QStringLiteral("1 + 1")), QStringLiteral("2"));
}

TEST_F(ExpressionsTest, ValReadsNumberTexts)
{
    const struct {
        const char* text;
        double value;
        bool logged;
    } cases[] = {
        {"12", 12, false},       {"-3.25", -3.25, false},   {"1,234.50", 1234.5, false},
        {"(12.5)", 12.5, false}, {"12 Kg", 12, false},      {" 7", 7, false},
        {"", 0, false},          {"abc", 0, true},          {"1.2.3", 0, true},
        {"1e3", 1000, false},    {".5", 0.5, false},        {"12345678901234567890", 12345678901234567890.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ClearLog();
        EXPECT_DOUBLE_EQ(e->Val(QString::fromLatin1(c.text)), c.value);
        EXPECT_EQ(LogLines().size(), c.logged ? 1 : 0);
    }
    ClearLog();
    e->Val(QStringLiteral("abc"));
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("LOG\\uParse\\Val - 'abc' is not a valid floating point value")});

    // A text that is no number counts as 0 in an operation, with a line in the error file.
    ClearLog();
    EXPECT_EQ(Eval(QStringLiteral("upper({a}) + five")), QStringLiteral("5"));
    EXPECT_EQ(LogLines().size(), 1);
}

TEST_F(ExpressionsTest, AnIntermediateResultIsTheValueOfItsText)
{
    // (a op1 b) op2 c computes what op2 computes from the text that a op1 b writes.
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<long long> cents(-5000000, 5000000);
    std::uniform_int_distribution<int> exponent(-12, 12);
    const int a = Num("a", QString()), b = Num("b", QString()), c = Num("c", QString());
    const int t = e->RegisterVar(QStringLiteral("t"), u'v', QString());
    const char ops[] = {'+', '-', '*', '/'};
    const char finals[] = {'+', '-', '*', '/', '=', '>'};
    std::vector<int> handles;
    for (char op1 : ops)
        for (char op2 : finals)
            handles.push_back(e->Prepare(QStringLiteral("(a %1 b) %2 c").arg(QLatin1Char(op1)).arg(QLatin1Char(op2))));
    for (int round = 0; round < 300; ++round) {
        const bool wide = round % 3 == 0;
        auto Value = [&]() {
            const double v = double(cents(rng)) / 100;
            return wide ? v * std::pow(10.0, exponent(rng)) : v;
        };
        e->SetVarValue(a, u'v', FloatToStr(Value()));
        e->SetVarValue(b, u'v', FloatToStr(Value()));
        e->SetVarValue(c, u'v', FloatToStr(Value()));
        int h = 0;
        for (char op1 : ops) {
            for (char op2 : finals) {
                const QString whole = QStringLiteral("(a %1 b) %2 c").arg(QLatin1Char(op1)).arg(QLatin1Char(op2));
                SCOPED_TRACE(whole.toStdString() + " with " + e->Values()[a].toStdString() + ", " +
                             e->Values()[b].toStdString() + ", " + e->Values()[c].toStdString());
                const QString first = Eval(QStringLiteral("a %1 b").arg(QLatin1Char(op1)));
                e->SetVarValue(t, u'v', first);
                const QString stepwise = Eval(QStringLiteral("t %1 c").arg(QLatin1Char(op2)));
                ASSERT_EQ(Eval(whole), stepwise);
                ASSERT_TRUE(e->EvalPrepared(handles[std::size_t(h++)]));
                ASSERT_EQ(e->Value, stepwise);
            }
        }
    }
}

TEST_F(ExpressionsTest, ThousandsSeparatorsAreRemovedBeforeReading)
{
    // A thousands separator that is also the process's decimal point is removed first, as the
    // session's settings say.
    gf->LocThousandSeparator = QStringLiteral(".");
    EXPECT_EQ(Eval(QStringLiteral("{2.5} * 1")), QStringLiteral("25"));
    EXPECT_EQ(Eval(QStringLiteral("(7 / 2) * 1")), QStringLiteral("35"));
    gf->LocThousandSeparator = QStringLiteral(",");
    EXPECT_EQ(Eval(QStringLiteral("(7 / 2) * 1")), QStringLiteral("3.5"));
    EXPECT_EQ(Eval(QStringLiteral("{1,000} + 1")), QStringLiteral("1001"));
}

TEST_F(ExpressionsTest, ScannerRecordsTheVariablesItMeets)
{
    e->Varsused.Clear();
    Eval(QStringLiteral("qty * RATE + qty + {rate}"));
    EXPECT_EQ(ToQStringList(e->Varsused), (QStringList{QStringLiteral("qty"), QStringLiteral("rate")}));
    Eval(QStringLiteral("five"));
    EXPECT_EQ(e->Varsused.Count(), 3);
}

TEST_F(ExpressionsTest, TraceLinesOfAnEvaluation)
{
    ClearTrace();
    Eval(QStringLiteral("qty + upper(name)"));
    EXPECT_EQ(TraceLines(), (QStringList{
                                QStringLiteral("   Evaluating qty + upper(name)"),
                                QStringLiteral("   qty = 2"),
                                QStringLiteral("   name = Anna"),
                                QStringLiteral("   Calling function upper"),
                                QStringLiteral("   Result of upper = ANNA"),
                                QStringLiteral("   Result = 2ANNA"),
                            }));
    ClearTrace();
    e->Evaluate(QStringLiteral("nope"));
    EXPECT_EQ(TraceLines(), (QStringList{QStringLiteral("   Evaluating nope"),
                                         QStringLiteral("   Error while evaluating - nope is not defined")}));
}

TEST_F(ExpressionsTest, VarsUsedInExprListsNamesOutsideLiterals)
{
    TStringList names;
    for (const char* n : {"qty", "Rate", "name", "other"})
        names.Add(QString::fromLatin1(n));
    const struct {
        const char* expr;
        const char* used;
    } cases[] = {
        {"qty * rate + {qty} + upper(NAME)", "qty,rate,NAME,"},
        {"qty + qty", "qty,qty,"},
        {"{a}qty + {b} qty", "qty,"},
        {"{ {qty} } + x", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(e->VarsUsedInExpr(QString::fromLatin1(c.expr), names), QString::fromLatin1(c.used));
    }
    try {
        e->VarsUsedInExpr(QStringLiteral("qty}"), names);
        FAIL() << "no error raised";
    } catch (const EParserError& err) {
        EXPECT_EQ(err.Message(), QStringLiteral("Invalid expression"));
    }
}

} // namespace
