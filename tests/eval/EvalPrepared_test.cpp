// Prepared expressions: what Prepare stores, how names are bound to variables, how calls are
// made on every run, the handles, and that a prepared run computes what Evaluate computes.

#include "EvalTestSupport.h"

#include "Errors.h"

namespace {

// Checks the path from Prepare, which turns a text into entries of PrepList and returns a handle,
// to EvalPrepared, which computes those entries and leaves its result in Value and ExpressionType.
// The fixture registers variables of several types and keeps the indexes of three of them, through
// which the tests change values between runs. Results are compared with written values or with
// what Evaluate gives for the same text. The evaluator, the format settings and the separators in
// gf are shared by all steps of a test, so the order of changes and runs matters.
class PreparedTest : public EvalTest {
protected:
    PreparedTest()
    {
        qty = Num("qty", QStringLiteral("2"));
        rate = Num("rate", QStringLiteral("3"));
        name = Chr("name", QStringLiteral("Anna"));
        Chr("blank", QString());
        Num("nothing", QString());
        e->RegisterVar(QStringLiteral("d1"), u'd', QStringLiteral("10/01/2024"));
        e->RegisterVar(QStringLiteral("d2"), u'd', QStringLiteral("01/01/2024"));
        e->RegisterVar(QStringLiteral("memo"), u't', QStringLiteral("long text"));
        e->RegisterVar(QStringLiteral("untyped"), u'v', QStringLiteral("7"));
        // Each message is recorded, so a test can tell how often and with what text the function
        // was called. The returned text becomes the value of showmessage.
        e->OnShowMessage = [this](const QString& msg) {
            Shown.append(msg);
            return QStringLiteral("shown ") + msg;
        };
    }

    // The entries of one handle.
    std::vector<const TPrep*> Entries(int handle) const
    {
        // A handle is the position of the expression's first entry, and its entries lie next to
        // each other with the handle in num. The walk therefore ends at the first entry with
        // another num. The pointers belong to PrepList.
        std::vector<const TPrep*> out;
        for (std::size_t i = std::size_t(handle); i < e->PrepList().size() && e->PrepList()[i]->num == handle; ++i)
            out.push_back(e->PrepList()[i].get());
        return out;
    }

    QString Run(int handle)
    {
        // EXPECT is used because ASSERT returns without a value and cannot stand in a function
        // that returns one.
        EXPECT_TRUE(e->EvalPrepared(handle));
        return e->Value;
    }

    int qty = -1, rate = -1, name = -1;
    QStringList Shown;
};

TEST_F(PreparedTest, VariablesAreBoundByIndexAndReadOnEveryRun)
{
    const int h = e->Prepare(QStringLiteral("qty * rate"));
    ASSERT_GE(h, 0);
    const auto entries = Entries(h);
    ASSERT_EQ(entries.size(), 1u);
    // One letter per token, in the order of computation with the operator last: v for a bound
    // variable, o for an operator. Further down, u marks a name not bound to a variable and c a
    // text constant.
    EXPECT_EQ(entries[0]->TypeString, QStringLiteral("vvo"));
    // A bound variable is stored as its index written as text, not as its name.
    EXPECT_EQ(entries[0]->ExprList, (QStringList{QString::number(qty), QString::number(rate), QStringLiteral("*")}));
    EXPECT_EQ(entries[0]->ExprTypeList, (QStringList{QStringLiteral("n"), QStringLiteral("n"), QStringLiteral("v")}));
    // OrgList is the copy that must match ExprList again after a run.
    EXPECT_EQ(entries[0]->OrgList, entries[0]->ExprList);
    EXPECT_EQ(entries[0]->FCall, nullptr);
    EXPECT_EQ(entries[0]->pIndex, -1);

    EXPECT_EQ(Run(h), QStringLiteral("6"));
    EXPECT_EQ(e->ExpressionType, u'n');
    e->SetVarValue(qty, u'n', QStringLiteral("4"));
    EXPECT_EQ(Run(h), QStringLiteral("12"));
    // Registering a known name again changes its value and keeps its index, so the stored token
    // still fits: 4 * 0.5 = 2.
    e->RegisterVar(QStringLiteral("rate"), u'n', QStringLiteral("0.5"));
    EXPECT_EQ(Run(h), QStringLiteral("2"));
    // The stored tokens are as prepared after every run.
    EXPECT_EQ(entries[0]->ExprList, entries[0]->OrgList);
}

TEST_F(PreparedTest, NamesUnknownWhenPreparedAreBoundOnceTheyExist)
{
    const int h = e->Prepare(QStringLiteral("qty * price"));
    ASSERT_GE(h, 0);
    const TPrep* entry = Entries(h)[0];
    EXPECT_EQ(entry->TypeString, QStringLiteral("vuo"));
    EXPECT_EQ(entry->ExprList[1], QStringLiteral("price"));
    // Until then the name is computed as its own text.
    ClearLog();
    // The text price is no number, so the run gives 0 and writes one log line instead of throwing.
    EXPECT_EQ(Run(h), QStringLiteral("0"));
    EXPECT_EQ(LogLines().size(), 1);

    const int price = Num("price", QStringLiteral("5"));
    // This run finds the new variable and rewrites the stored token from u to v.
    EXPECT_EQ(Run(h), QStringLiteral("10"));
    EXPECT_EQ(entry->TypeString, QStringLiteral("vvo"));
    EXPECT_EQ(entry->ExprList[1], QString::number(price));
    // OrgList has to get the index too; otherwise restoring the tokens would bring the unbound
    // name back.
    EXPECT_EQ(entry->OrgList[1], QString::number(price));
    e->SetVarValue(price, u'n', QStringLiteral("7"));
    EXPECT_EQ(Run(h), QStringLiteral("14"));
}

TEST_F(PreparedTest, CallsAreMadeOnEveryRunAndNeverWhilePreparing)
{
    const int h = e->Prepare(QStringLiteral("showmessage(name)"));
    ASSERT_GE(h, 0);
    EXPECT_TRUE(Shown.isEmpty());
    EXPECT_EQ(Run(h), QStringLiteral("shown Anna"));
    e->SetVarValue(name, u'c', QStringLiteral("Bo"));
    EXPECT_EQ(Run(h), QStringLiteral("shown Bo"));
    // Exactly one message for each run; Prepare added none.
    EXPECT_EQ(Shown, (QStringList{QStringLiteral("Anna"), QStringLiteral("Bo")}));
    EXPECT_EQ(e->ExpressionType, u's');
}

TEST_F(PreparedTest, CallsAreStoredInnerFirstBeforeTheFinalList)
{
    const int h = e->Prepare(QStringLiteral("upper(lower(name)) + {!}"));
    ASSERT_GE(h, 0);
    const auto entries = Entries(h);
    // Each of the two calls takes an entry for its argument and one for the call itself, and the
    // final list makes the fifth. The indexing below relies on this count.
    ASSERT_EQ(entries.size(), 5u);
    const TPrep* lowerArgs = entries[0];
    const TPrep* lowerCall = entries[1];
    const TPrep* upperArgs = entries[2];
    const TPrep* upperCall = entries[3];
    const TPrep* final = entries[4];

    ASSERT_NE(lowerCall->FCall, nullptr);
    // A call entry has no token list. The argument entry before it has one, points to the same
    // FCall and gives in pIndex the slot to fill, counted from 1.
    EXPECT_FALSE(lowerCall->HasList);
    EXPECT_EQ(lowerCall->FCall->Fname, QStringLiteral("lower"));
    EXPECT_EQ(lowerArgs->FCall, lowerCall->FCall);
    EXPECT_EQ(lowerArgs->pIndex, 1);
    EXPECT_EQ(lowerArgs->TypeString, QStringLiteral("v"));

    ASSERT_NE(upperCall->FCall, nullptr);
    EXPECT_EQ(upperCall->FCall->Fname, QStringLiteral("upper"));
    EXPECT_EQ(upperArgs->FCall, upperCall->FCall);
    // The result of a call is referred to by the position of its call entry: lower is called at h
    // + 1 and upper at h + 3. The inner call must come first so that its value exists when the
    // outer argument is computed.
    EXPECT_EQ(upperArgs->ExprList, QStringList{QStringLiteral("_xcall%1").arg(h + 1)});
    EXPECT_EQ(upperArgs->TypeString, QStringLiteral("u"));

    EXPECT_EQ(final->FCall, nullptr);
    EXPECT_EQ(final->ExprList, (QStringList{QStringLiteral("_xcall%1").arg(h + 3), QStringLiteral("!"), QStringLiteral("+")}));
    EXPECT_EQ(final->TypeString, QStringLiteral("uco"));

    EXPECT_EQ(Run(h), QStringLiteral("ANNA!"));
    // The name is found whatever its case.
    EXPECT_TRUE(e->IsFunctionUsed(QStringLiteral("UPPER")));
    EXPECT_TRUE(e->IsFunctionUsed(QStringLiteral("lower")));
    EXPECT_FALSE(e->IsFunctionUsed(QStringLiteral("trim")));
}

TEST_F(PreparedTest, ArgumentsFillTheirSlots)
{
    const int h = e->Prepare(QStringLiteral("substr({abcdef}, qty, rate - 1) + findandreplace({a-b}, {-}, {+})"));
    ASSERT_GE(h, 0);
    // substr takes 2 characters from position 2 of abcdef, which is bc, and the replacement gives
    // a+b. The signs inside braces are text and not operators.
    EXPECT_EQ(Run(h), QStringLiteral("bca+b"));
    e->SetVarValue(qty, u'n', QStringLiteral("3"));
    EXPECT_EQ(Run(h), QStringLiteral("cda+b"));
}

TEST_F(PreparedTest, ANumberKeptForACallStillFillsItsSlot)
{
    // Without trace lines, abs of a plain number keeps its result as a number; the argument
    // slot holds the argument's text all the same.
    gf->DoDebug->debugcomp.clear();
    e->SetVarValue(qty, u'n', QStringLiteral("-2.5"));
    const int h = e->Prepare(QStringLiteral("abs(qty) * 2 + abs(qty * 2)"));
    ASSERT_GE(h, 0);
    // abs(-2.5) * 2 is 5 and abs(-5) is 5, which makes 10.
    EXPECT_EQ(Run(h), QStringLiteral("10"));
    // (The calls are stored from the last name in the text to the first.)
    std::vector<QString> arguments;
    // Entries without a list are the calls, and slot 1 of FParam holds what the run passed as the
    // argument.
    for (const TPrep* p : Entries(h))
        if (!p->HasList)
            arguments.push_back(p->FCall->FParam[1]);
    EXPECT_EQ(arguments, (std::vector<QString>{QStringLiteral("-5"), QStringLiteral("-2.5")}));
    // A text that is not a plain number takes the dispatcher's way, and its failure.
    e->SetVarValue(qty, u'n', QStringLiteral(""));
    EXPECT_EQ(Run(h), QStringLiteral("0"));
    e->RegisterVar(QStringLiteral("word"), u'c', QStringLiteral("abc"));
    const int w = e->Prepare(QStringLiteral("abs(word) + 1"));
    // An empty text counts as 0 in abs, but a word raises an error that leaves EvalPrepared as an
    // exception.
    EXPECT_THROW(e->EvalPrepared(w), EQvError);
}

TEST_F(PreparedTest, ArithmeticFollowsTheValuesFromRunToRun)
{
    // Without trace lines, as a host runs a column's expression for every record: each run
    // gives what Evaluate gives for the values of that moment, whatever the values are.
    gf->DoDebug->debugcomp.clear();
    // (Operands of each side and order: a variable, a number, the value of an operation.)
    const char* const expressions[] = {"qty * rate + 1",
                                       "qty / rate - qty",
                                       "(qty + rate) * 0.1 / 3",
                                       "untyped * qty - 2",
                                       "qty / (rate - rate) + 1",
                                       "qty * qty * qty * qty",
                                       "qty - rate * 2",
                                       "qty * rate - rate / qty",
                                       "qty - (rate - (qty - rate))",
                                       "2 / (qty - rate) - (rate - qty) / 3",
                                       "0.5 - qty / 7 * rate"};
    // Empty, blank and null texts, a thousands separator and more digits than a double holds are
    // mixed with ordinary numbers. Where both variables get the same text, qty - rate becomes a
    // zero divisor.
    const char* const values[] = {"2", "0.1", "", "-7.25", "null", "  ", "1,234.5", "123456789012345678",
                                  "0.000000123", "0", "99999999999999.99", "3"};
    // Each expression is prepared once, before any of these values is set, so its handle has to
    // serve all 144 pairs.
    std::vector<int> handles;
    for (const char* x : expressions)
        handles.push_back(e->Prepare(QString::fromLatin1(x)));
    const int untyped = e->VarIndex(QStringLiteral("untyped"));
    for (const char* q : values)
        for (const char* r : values) {
            e->SetVarValue(qty, u'n', QString::fromLatin1(q));
            e->SetVarValue(rate, u'n', QString::fromLatin1(r));
            e->SetVarValue(untyped, u'v', QString::fromLatin1(q));
            for (std::size_t i = 0; i < std::size(expressions); ++i) {
                SCOPED_TRACE(std::string(expressions[i]) + " with " + q + ", " + r);
                ASSERT_TRUE(e->Evaluate(QString::fromLatin1(expressions[i])));
                // The copy is needed because the prepared run writes its result to the same Value.
                const QString expected = e->Value;
                EXPECT_EQ(Run(handles[i]), expected);
                EXPECT_EQ(e->ExpressionType, u'n');
                // The second run would differ if the first had left changed tokens or numbers
                // behind.
                EXPECT_EQ(Run(handles[i]), expected);
            }
        }
}

TEST_F(PreparedTest, AnEvalCallEndsTheRunAndItsTextIsComputed)
{
    const int h = e->Prepare(QStringLiteral("1 + eval({2*3})"));
    ASSERT_GE(h, 0);
    // The result is 6 and not 7: the call to eval ends the run, its text is computed as the whole
    // result, and the 1 + before it is dropped.
    EXPECT_EQ(Run(h), QStringLiteral("6"));
    EXPECT_EQ(e->ExpressionType, u'n');

    const int bad = e->Prepare(QStringLiteral("eval({nosuchname})"));
    // EvalPrepared returns true although the inner text failed. The failure shows in the empty
    // Value and in ErrorMsg, so a caller that looks at the return value alone will miss it.
    EXPECT_TRUE(e->EvalPrepared(bad));
    EXPECT_EQ(e->Value, QString());
    EXPECT_EQ(e->ErrorMsg, QStringLiteral("nosuchname is not defined"));
}

TEST_F(PreparedTest, FailedPrepareGivesNoHandle)
{
    const std::size_t before = e->PrepList().size();
    EXPECT_EQ(e->Prepare(QStringLiteral("{abc")), -1);
    EXPECT_EQ(e->Prepare(QStringLiteral("upper(")), -1);
    // A failed Prepare must leave no entries behind. Handles are positions in this list, and
    // leftovers could be taken for part of the next expression.
    EXPECT_EQ(e->PrepList().size(), before);

    // The next expression gets its own handle, which computes that expression only.
    const int h = e->Prepare(QStringLiteral("qty + 1"));
    const int h2 = e->Prepare(QStringLiteral("qty + 2"));
    EXPECT_NE(h, h2);
    EXPECT_EQ(Run(h), QStringLiteral("3"));
    EXPECT_EQ(Run(h2), QStringLiteral("4"));

    // The old value is planted to show that a refused handle clears Value, so an earlier result
    // cannot pass for a new one.
    e->Value = QStringLiteral("stale");
    EXPECT_FALSE(e->EvalPrepared(-1));
    EXPECT_EQ(e->Value, QString());
}

TEST_F(PreparedTest, HandlesWithoutEntries)
{
    const int h = e->Prepare(QStringLiteral("upper(name)"));
    ASSERT_GE(h, 0);
    e->Value = QStringLiteral("stale");
    // A position inside another expression's entries and one past the list are no handles.
    EXPECT_TRUE(e->EvalPrepared(h + 1));
    EXPECT_EQ(e->Value, QString());
    // Unlike -1, a position that is not negative but starts no expression returns true with an
    // empty value.
    EXPECT_TRUE(e->EvalPrepared(int(e->PrepList().size()) + 5));
    EXPECT_EQ(e->Value, QString());
    // The empty expression has its final list and computes to nothing.
    const int empty = e->Prepare(QString());
    ASSERT_GE(empty, 0);
    EXPECT_EQ(Run(empty), QString());
}

TEST_F(PreparedTest, FailuresReachTheCallerAndLeaveTheEvaluatorUsable)
{
    const int h = e->Prepare(QStringLiteral("substr({abc}, name, 2)"));
    ASSERT_GE(h, 0);
    // The argument name holds Anna, which cannot become the start position, and the conversion
    // error passes through the run to the caller.
    EXPECT_THROW(e->EvalPrepared(h), EConvertError);
    e->SetVarValue(name, u'c', QStringLiteral("2"));
    // The same handle works again after the exception: two characters from position 2 of abc.
    EXPECT_EQ(Run(h), QStringLiteral("bc"));
    EXPECT_EQ(Eval(QStringLiteral("qty + 1")), QStringLiteral("3"));

    e->OnShowMessage = [this](const QString&) {
        gf->ErrorInActionExecution = QStringLiteral("stop");
        return QString();
    };
    // The handler sets the error text during the call, and the run still returns true. A caller
    // has to look at ErrorInActionExecution itself.
    const int call = e->Prepare(QStringLiteral("showmessage({x}) + {y}"));
    // The dispatcher has no handler of its own; the text stays for the caller to act on.
    EXPECT_TRUE(e->EvalPrepared(call));
    EXPECT_EQ(gf->ErrorInActionExecution, QStringLiteral("stop"));
}

TEST_F(PreparedTest, NumbersAreReadAgainWhenTheSeparatorChanges)
{
    e->SetVarValue(rate, u'n', QStringLiteral("3.5"));
    const int h = e->Prepare(QStringLiteral("qty * rate + 0.5"));
    EXPECT_EQ(Run(h), QStringLiteral("7.5"));
    // With a decimal comma the texts 3.5 and 0.5 are no numbers.
    FormatSettings().DecimalSeparator = u',';
    ClearLog();
    // The handle was prepared and run with a decimal point, so numbers remembered from then would
    // still give 7.5. The run has to read the texts again, and writes two log lines.
    EXPECT_EQ(Run(h), QStringLiteral("0"));
    EXPECT_EQ(LogLines().size(), 2);
    FormatSettings().DecimalSeparator = u'.';
    EXPECT_EQ(Run(h), QStringLiteral("7.5"));
}

// The thousands separator decides whether numbers are read plainly; a prepared run sees every
// change of it, whether the setting gets another text or its text is changed in place.
TEST_F(PreparedTest, NumbersAreReadAgainWhenTheThousandsSeparatorChanges)
{
    // Without trace lines the evaluator may keep numbers between runs, which is where a missed
    // change of the separator would show.
    gf->DoDebug->debugcomp.clear();
    e->SetVarValue(qty, u'n', QStringLiteral("12"));
    e->SetVarValue(rate, u'n', QStringLiteral("45.5"));
    const QString text = QStringLiteral("qty * rate + 3.25 - qty");
    const int h = e->Prepare(text);
    const QString saved = gf->LocThousandSeparator;
    // Evaluate reads the text afresh under the current separator and so gives the expected value.
    // The ASSERT in here leaves only the lambda, and the test goes on with the next separator.
    auto expectAsEvaluate = [&](const char* what) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(e->Evaluate(text));
        const QString expected = e->Value;
        EXPECT_EQ(Run(h), expected);
        EXPECT_EQ(Run(h), expected);
    };
    gf->LocThousandSeparator = QStringLiteral(",");
    expectAsEvaluate(",");
    // 12 * 45.5 is 546, plus 3.25 is 549.25, minus 12 is 537.25.
    EXPECT_EQ(Run(h), QStringLiteral("537.25"));
    // The decimal point as thousands separator: 45.5 reads as 455, 3.25 as 325.
    gf->LocThousandSeparator = QStringLiteral(".");
    expectAsEvaluate(".");
    // 12 * 455 is 5460, plus 325 is 5785, minus 12 is 5773.
    EXPECT_EQ(Run(h), QStringLiteral("5773"));
    gf->LocThousandSeparator = QStringLiteral(",");
    expectAsEvaluate(", again");
    // Only a character changes and the setting stays the same string object, so noticing an
    // assignment would not be enough; the content has to be compared.
    gf->LocThousandSeparator[0] = u'.';
    expectAsEvaluate(". in place");
    EXPECT_EQ(Run(h), QStringLiteral("5773"));
    gf->LocThousandSeparator[0] = u',';
    expectAsEvaluate(", in place");
    EXPECT_EQ(Run(h), QStringLiteral("537.25"));
    // An empty text, a digit, several characters and a letter are odd separators. No value is
    // fixed for them; the prepared run just has to agree with Evaluate.
    for (const char* t : {"", " ", "1", "'", ".,", "e"}) {
        gf->LocThousandSeparator = QString::fromLatin1(t);
        expectAsEvaluate(t);
    }
    gf->LocThousandSeparator = saved;
}

TEST_F(PreparedTest, AssignChangesWhatTheIndexesMean)
{
    const int h = e->Prepare(QStringLiteral("qty + 1"));
    TEVAL other(gf.get());
    other.RegisterVar(QStringLiteral("first"), u'n', QStringLiteral("100"));
    other.RegisterVar(QStringLiteral("second"), u'n', QStringLiteral("200"));
    other.RegisterVar(QStringLiteral("third"), u'n', QStringLiteral("300"));
    // The test relies on first having the index that qty has here.
    ASSERT_EQ(other.VarIndex(QStringLiteral("first")), qty);
    e->Assign(&other);
    // The entry holds an index and not the name qty, so after Assign it reads first: 100 + 1.
    EXPECT_EQ(Run(h), QStringLiteral("101"));
}

TEST_F(PreparedTest, TraceOfAPreparedRun)
{
    const int h = e->Prepare(QStringLiteral("upper(name) + qty"));
    // Lines written while preparing are dropped, so the list below belongs to the run alone.
    ClearTrace();
    Run(h);
    // The lines follow the order of computation: the argument is read, the call gives its result,
    // then the other operand is read.
    EXPECT_EQ(TraceLines(), (QStringList{QStringLiteral("   name = Anna"), QStringLiteral("   Result of upper = ANNA"),
                                         QStringLiteral("   qty = 2")}));
}

TEST_F(PreparedTest, PreparedRunsComputeWhatEvaluateComputes)
{
    Num("flag", QStringLiteral("1"));
    const char* const expressions[] = {
        // Logical operators on variables read their values.
        "flag & flag",
        "flag | nothing",
        "nothing | flag",
        "qty = 2 & flag",
        "flag & qty",
        // Divisors written in the expression.
        "rate / 2 / 0.5",
        "qty / 0.0",
        "qty / 0 + 1",
        "2 + 3 * 4",
        "(2 + 3) * 4",
        "10 - 4 - 3",
        "3 + 2 > 1",
        "(3 + 2) > 1",
        "2 = 2 = 2",
        "1 = 2 | 2 = 2",
        "7 / 2",
        "7 / 0",
        "1 / 3",
        "0.1 + 0.2",
        "1.1 * 3",
        "-5",
        "5 6",
        "1 <= 2",
        "qty * rate + 1",
        "nothing + 1",
        "qty * 2 + {b}",
        "{b} + qty * 2",
        "{ab} + {cd}",
        "{b} $ {abc}",
        "{B} = {b}",
        "{+} + {x}",
        "{(} + {)} + {,}",
        "{} = {}",
        "blank = {}",
        "blank + {x}",
        "upper({a}) + qty",
        "untyped + 1",
        "{x} + untyped",
        "d1 - d2",
        "d1 > d2",
        "{x} + memo",
        "memo = memo",
        "(2 + 3) + ({a} - {b})",
        "(2 + 3) + (1 $ 2) + {x}",
        "upper(name) + lower({XY})",
        "findandreplace(upper({abc}), {B}, {x})",
        "substr({abcdef}, 1 + 1, qty * 1.5)",
        "abs(0 - 5) * abs(0 - 2)",
        "iif(qty = 2, {yes}, {no})",
        "iif(1, 5, 6) + 1",
        "findandreplace({a,b}, {,}, {;})",
        "getlength({})",
        "getlength(name) * 10 / 4",
        "val(nothing)",
        "eval({2*3})",
        "rnd(12.25, 10) + round(2.5, 0)",
        "amtword(123.45)",
        "",
    };
    for (const char* x : expressions) {
        SCOPED_TRACE(x);
        const QString text = QString::fromLatin1(x);
        // Evaluate has to succeed, or there would be no value to compare the prepared run with.
        ASSERT_TRUE(e->Evaluate(text)) << e->ErrorMsg.toStdString();
        const QString value = e->Value;
        const QChar type = e->ExpressionType;
        const int h = e->Prepare(text);
        ASSERT_GE(h, 0);
        e->Value.clear();
        // The question mark is no type the evaluator gives, so a run that set nothing is noticed
        // even where the expected value is empty, as for the last expression.
        e->ExpressionType = u'?';
        ASSERT_TRUE(e->EvalPrepared(h));
        EXPECT_EQ(e->Value, value);
        EXPECT_EQ(e->ExpressionType, type);
        // And again, from the restored lists.
        ASSERT_TRUE(e->EvalPrepared(h));
        EXPECT_EQ(e->Value, value);
    }
}

} // namespace
