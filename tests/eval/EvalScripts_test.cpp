// Expression scripts: assignments, comments and sections, if / elseif / else / end, while /
// endloop / break, the stop-on-error mode, "@error*" results and the progress texts.

#include "EvalTestSupport.h"

#include "Errors.h"

#include <initializer_list>

namespace {

class ScriptsTest : public EvalTest {
protected:
    // Runs the lines as a script from its first line.
    void RunScript(std::initializer_list<const char*> lines)
    {
        Script.Clear();
        for (const char* l : lines)
            Script.Add(QString::fromLatin1(l));
        e->EvalExps(&Script);
    }
    // Runs the lines and returns the message of the error that stops them ("no error" if none).
    QString ScriptError(std::initializer_list<const char*> lines)
    {
        try {
            RunScript(lines);
        } catch (const EQvError& err) {
            return err.Message();
        }
        return QStringLiteral("no error");
    }
    QString Var(const char* name) { return e->GetVarValue(QString::fromLatin1(name)); }

    TStringList Script;
};

TEST_F(ScriptsTest, AssignmentsRegisterVariablesWithTheResultType)
{
    RunScript({"  total  :=  2 + 3", "y := 5", "label := {a} + {b}", "y := y + 1", "upper({x})"});
    EXPECT_EQ(Var("total"), QStringLiteral("5"));
    EXPECT_EQ(e->LastVarType, QStringLiteral("n"));
    // A bare number is untyped, so y keeps "v" even when later assigned a sum.
    EXPECT_EQ(Var("y"), QStringLiteral("6"));
    EXPECT_EQ(e->LastVarType, QStringLiteral("v"));
    EXPECT_EQ(Var("label"), QStringLiteral("ab"));
    EXPECT_EQ(e->LastVarType, QStringLiteral("c"));
    EXPECT_EQ(e->Value, QStringLiteral("X"));
}

TEST_F(ScriptsTest, CommentsEmptyLinesAndSections)
{
    RunScript({"  // a := 9", "", "a := 1", " {next section", "a := 2"});
    EXPECT_EQ(Var("a"), QStringLiteral("1"));

    Script.Clear();
    for (const char* l : {"{first", "b := 1", "{second", "b := b + 1", "c := 7"})
        Script.Add(QString::fromLatin1(l));
    e->ExprSet = &Script;
    e->EvalExprSet(1);
    EXPECT_EQ(Var("b"), QStringLiteral("1"));
    EXPECT_EQ(Var("c"), QString());
    e->EvalExprSet(3);
    EXPECT_EQ(Var("b"), QStringLiteral("2"));
    EXPECT_EQ(Var("c"), QStringLiteral("7"));
}

TEST_F(ScriptsTest, ConditionalChainsTakeOneBranch)
{
    const struct {
        const char* a;
        const char* taken;
    } cases[] = {{"1", "one"}, {"2", "two"}, {"3", "other"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a);
        Num("a", QString::fromLatin1(c.a));
        Chr("taken", QString());
        RunScript({"if a = 1", "taken := taken + {one}", "elseif a = 2", "taken := taken + {two}", "else",
                   "taken := taken + {other}", "end", "after := {yes}"});
        EXPECT_EQ(Var("taken"), QString::fromLatin1(c.taken));
        EXPECT_EQ(Var("after"), QStringLiteral("yes"));
    }
    // Keywords ignore case; a keyword with a bracket right after it is no keyword.
    RunScript({"IF 1 = 1", "k := 1", "ELSE", "k := 2", "END"});
    EXPECT_EQ(Var("k"), QStringLiteral("1"));
    RunScript({"m := 0", "if(1 = 1)", "m := 1"});
    EXPECT_EQ(Var("m"), QStringLiteral("1"));
    // A condition that cannot be evaluated is false.
    RunScript({"if nosuch = 1", "f := 1", "else", "f := 2", "end"});
    EXPECT_EQ(Var("f"), QStringLiteral("2"));
}

TEST_F(ScriptsTest, LoopsRunWhileTheirConditionHolds)
{
    int body = 0;
    e->SetProgress = [&](const QString& s) {
        if (s == QLatin1String("Evaluating Line 2"))
            ++body;
    };
    RunScript({"x := 1", "while x < 3", "x := x + 1", "endloop"});
    EXPECT_EQ(Var("x"), QStringLiteral("3"));
    EXPECT_EQ(body, 2);
    EXPECT_EQ(e->loops.Count(), 0);
    EXPECT_EQ(e->loopcond.Count(), 0);
}

TEST_F(ScriptsTest, ALoopWhoseConditionIsFalseIsPassedOver)
{
    RunScript({"n := 0", "while 1 = 2", "n := n + 1", "while 1 = 1", "n := 100", "endloop", "endloop", "done := 1"});
    EXPECT_EQ(Var("n"), QStringLiteral("0"));
    EXPECT_EQ(Var("done"), QStringLiteral("1"));
}

TEST_F(ScriptsTest, ALoopInABranchNotTakenIsPassedOver)
{
    RunScript({"n := 0", "if 1 = 2", "while 1 = 1", "n := n + 1", "endloop", "else", "other := 1", "end",
               "after := 1"});
    EXPECT_EQ(Var("n"), QStringLiteral("0"));
    EXPECT_EQ(Var("other"), QStringLiteral("1"));
    EXPECT_EQ(Var("after"), QStringLiteral("1"));
}

TEST_F(ScriptsTest, NestedLoopsBreakAndBranches)
{
    // break leaves the innermost loop only.
    RunScript({"i := 0", "total := 0", "while i < 3", "i := i + 1", "j := 0", "while j < 5", "j := j + 1",
               "if j = 2", "break", "end", "total := total + 1", "endloop", "endloop"});
    EXPECT_EQ(Var("i"), QStringLiteral("3"));
    EXPECT_EQ(Var("total"), QStringLiteral("3"));

    // A break in a branch that is not taken does nothing.
    RunScript({"k := 0", "while k < 4", "k := k + 1", "if k = 10", "break", "end", "endloop"});
    EXPECT_EQ(Var("k"), QStringLiteral("4"));

    // break passes over a loop nested after it.
    RunScript({"m := 0", "while m < 3", "m := m + 1", "break", "while 1 = 1", "endloop", "m := 100", "endloop",
               "after := m"});
    EXPECT_EQ(Var("m"), QStringLiteral("1"));
    EXPECT_EQ(Var("after"), QStringLiteral("1"));

    // A chain inside a loop body.
    RunScript({"s := {}", "c := 0", "while c < 4", "c := c + 1", "if c = 2", "s := s + {b}", "else", "s := s + {a}",
               "end", "endloop"});
    EXPECT_EQ(Var("s"), QStringLiteral("abaa"));
}

TEST_F(ScriptsTest, ALoopThatNeverEndsIsStopped)
{
    e->MaxLoopIterations = 50;
    EXPECT_EQ(ScriptError({"x := 0", "while 1 = 1", "x := x + 1", "endloop", "y := 1"}),
              QStringLiteral("The loop at line 1 went round 50 times without ending"));
    EXPECT_EQ(Var("x"), QStringLiteral("50"));
    EXPECT_EQ(Var("y"), QString());
    EXPECT_EQ(LogLines().last(),
              QStringLiteral("LOG\\uParse\\EvalExprSet - The loop at line 1 went round 50 times without ending"));
}

TEST_F(ScriptsTest, ErrorResultsStopTheScript)
{
    ClearTrace();
    EXPECT_EQ(ScriptError({"a := 1", "msg := {@error*Quantity is missing}", "a := 2"}),
              QStringLiteral("@error*Quantity is missing"));
    EXPECT_EQ(Var("a"), QStringLiteral("1"));
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("LOG\\uParse\\EvalExprSet - @error*Quantity is missing")});
    EXPECT_TRUE(TraceLines().contains(QStringLiteral("Error in EvalExprSet - @error*Quantity is missing")));
    // Only the exact prefix counts.
    EXPECT_EQ(ScriptError({"msg := {@Error*x}", "b := 1"}), QStringLiteral("no error"));
    EXPECT_EQ(Var("b"), QStringLiteral("1"));

    EXPECT_EQ(ScriptError({"endloop"}), QStringLiteral("List index out of bounds (-1)"));
    EXPECT_EQ(ScriptError({"break"}), QStringLiteral("List index out of bounds (-1)"));
}

TEST_F(ScriptsTest, StopOnErrorMode)
{
    // Off: a failing line leaves its target empty and the script goes on.
    EXPECT_EQ(ScriptError({"x := nosuch", "y := 1"}), QStringLiteral("no error"));
    EXPECT_EQ(Var("x"), QString());
    EXPECT_EQ(Var("y"), QStringLiteral("1"));
    EXPECT_FALSE(e->raiseonactionerr);

    // On: the first failing line stops the run with an empty message; the evaluation's own
    // message stays in ErrorMsg.
    EXPECT_EQ(ScriptError({"breakonerror := {t}", "x := nosuch", "z := 1"}), QString());
    EXPECT_TRUE(e->raiseonactionerr);
    EXPECT_EQ(e->ErrorMsg, QStringLiteral("nosuch is not defined"));
    EXPECT_EQ(Var("z"), QString());
    EXPECT_EQ(Var("breakonerror"), QStringLiteral("t"));

    // A loop whose condition is simply false is no error.
    EXPECT_EQ(ScriptError({"while 1 = 2", "endloop", "w := 1"}), QStringLiteral("no error"));
    EXPECT_EQ(Var("w"), QStringLiteral("1"));

    // The mode lasts beyond a run until a script switches it off; an empty value changes nothing.
    RunScript({"breakonerror := {}"});
    EXPECT_TRUE(e->raiseonactionerr);
    RunScript({"BreakOnError := {F}"});
    EXPECT_FALSE(e->raiseonactionerr);
}

TEST_F(ScriptsTest, AnErrorLeftByAHostEventStopsTheScript)
{
    e->OnShowMessage = [this](const QString& msg) {
        gf->ErrorInActionExecution = QStringLiteral("action failed: ") + msg;
        return QString();
    };
    EXPECT_EQ(ScriptError({"a := 1", "showmessage({x})", "a := 2"}), QStringLiteral("action failed: x"));
    EXPECT_EQ(Var("a"), QStringLiteral("1"));
}

TEST_F(ScriptsTest, ProgressIsReportedAroundEveryStatement)
{
    QStringList progress;
    e->SetProgress = [&](const QString& s) { progress.append(s); };
    RunScript({"a := 1", "if a = 1", "b := 2", "end", "// note", "c := 3"});
    EXPECT_EQ(progress, (QStringList{QStringLiteral("Evaluating Line 0"), QString(), QStringLiteral("Evaluating Line 2"),
                                     QString(), QStringLiteral("Evaluating Line 5"), QString()}));
}

TEST_F(ScriptsTest, EmptyOrMissingScriptsDoNothing)
{
    TStringList kept;
    kept.Add(QStringLiteral("a := 1"));
    e->ExprSet = &kept;
    TStringList empty;
    e->EvalExps(&empty);
    e->EvalExps(nullptr);
    EXPECT_EQ(e->ExprSet, &kept);
    EXPECT_EQ(Var("a"), QString());
    e->ExprSet = &empty;
    e->EvalExprSet(0);
    e->ExprSet = nullptr;
    e->EvalExprSet(0);
    EXPECT_EQ(Var("a"), QString());
}

} // namespace
