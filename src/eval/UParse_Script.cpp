// Line scripts: assignments, if / elseif / else / end chains, while / endloop loops with break.

#include "UParse.h"

#include "Format.h"
#include "TextUtils.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"

namespace {

// The first blank-separated word of a line whose leading blanks are gone, in lower case.
QString FirstWord(const QString& T)
{
    // Only a blank ends the word: "Else" gives "else", but "if(x)" stays one word and is not taken
    // for the keyword. Without a blank, indexOf gives -1 and the whole line is the word.
    const qsizetype blank = T.indexOf(u' ');
    return LowerCase(blank < 0 ? T : T.left(blank));
}

// A line of a script as the runner classifies it.
struct TLine {
    bool Skip = false;       // empty or a comment
    bool SectionEnd = false; // starts with "{"
    QString T;               // without leading blanks and control characters
    QString W;               // first word, lower case
};

// For a skipped line or a section end W stays empty, so callers test those two flags before they
// look at the word.
TLine ReadLine(const QString& L)
{
    TLine line;
    if (L.isEmpty()) {
        line.Skip = true;
        return line;
    }
    line.T = TrimLeft(L);
    if (line.T.startsWith(QLatin1String("//"))) {
        line.Skip = true;
        return line;
    }
    if (line.T.startsWith(u'{')) {
        line.SectionEnd = true;
        return line;
    }
    line.W = FirstWord(line.T);
    return line;
}

} // namespace

void TEVAL::EvalExps(TStringList* slist)
{
    if (!slist || slist->Count() == 0)
        return;
    // Only the pointer is kept, and the run reads its lines through it, so the list must stay
    // alive and unchanged until EvalExprSet returns.
    ExprSet = slist;
    EvalExprSet(0);
}

// Never returns normally. The handlers of EvalExprSet end here, so whatever std::exception stopped
// a script, its caller sees an EQvError.
void TEVAL::StopScript(const QString& Message)
{
    gf->DoDebug->Log(gf->Qvp_logstr + QStringLiteral("\\uParse\\EvalExprSet - ") + Message);
    if (TraceOn())
        Trace(QStringLiteral("Error in EvalExprSet - ") + Message);
    throw EQvError(Message);
}

void TEVAL::EvalExprSet(int startpos)
{
    if (!ExprSet || ExprSet->Count() == 0)
        return;
    // A message left from an earlier run would otherwise stop this one at its first expression
    // when raiseonactionerr is set.
    gf->ErrorInActionExecution.clear();
    // These lists are members and a run that threw leaves its entries in them. They must start
    // empty because rounds does, and the three are pushed and popped together.
    loops.Clear();
    loopcond.Clear();
    std::vector<int> rounds; // iterations of each open loop, parallel to loops

    // active says whether plain lines run now; taken says whether a branch of the current chain
    // has already run. With a false if, a true elseif and an else, the pair goes false/false,
    // true/true, then false/true, and end restores true/false.
    bool active = true;
    bool taken = false;
    const int count = ExprSet->Count();

    // Evaluates a condition or a statement in the current stop-on-error mode.
    auto Run = [&](const QString& expr) {
        // In this mode a failed evaluation does not stop the script; the result of Evaluate is
        // ignored.
        if (!raiseonactionerr) {
            Evaluate(expr);
            return;
        }
        // Tested before evaluating, so an error that an earlier action recorded stops the script
        // ahead of the next expression.
        if (!gf->ErrorInActionExecution.isEmpty())
            throw EQvError(gf->ErrorInActionExecution);
        if (!Evaluate(expr))
            throw EQvError(QString());
    };
    auto Condition = [&](const QString& expr) {
        // Only the exact text "1" counts as true; a value such as "2" is false.
        Run(expr);
        return Value == QLatin1String("1");
    };
    // The line after the "endloop" that closes the loop whose body starts after line from, or
    // count when the section ends first.
    auto AfterMatchingEndloop = [&](int from) {
        // depth counts the inner loops still open. An inner while raises it to 1, its endloop
        // finds 1 and lowers it to 0, and the next endloop finds 0 and is the match. The line at
        // from is not counted, so the search works from a while and from a break alike.
        int depth = 0;
        for (int k = from + 1; k < count; ++k) {
            const TLine line = ReadLine(ExprSet->Strings(k));
            if (line.SectionEnd)
                return count;
            if (line.Skip)
                continue;
            if (line.W == QLatin1String("while"))
                ++depth;
            else if (line.W == QLatin1String("endloop") && depth-- == 0)
                return k + 1;
        }
        return count;
    };
    auto PopLoop = [&]() {
        loops.Delete(loops.Count() - 1);
        loopcond.Delete(loopcond.Count() - 1);
        rounds.pop_back();
    };

    try {
        int i = startpos;
        while (i < count) {
            const QString L = ExprSet->Strings(i);
            const TLine line = ReadLine(L);
            if (line.Skip) {
                ++i;
                continue;
            }
            if (line.SectionEnd)
                break;
            const QString& T = line.T;
            const QString& W = line.W;

            if (W == QLatin1String("if")) {
                taken = active = Condition(Trim(T.mid(2)));
            } else if (W == QLatin1String("elseif")) {
                active = !taken && !active;
                if (active)
                    taken = active = Condition(Trim(T.mid(6)));
            } else if (W == QLatin1String("else")) {
                if (taken) {
                    active = false;
                } else {
                    active = !active;
                    taken = active;
                }
            } else if (W == QLatin1String("end")) {
                active = true;
                taken = false;
            } else if (W == QLatin1String("endloop")) {
                if (loops.Count() == 0)
                    throw EQvError(QStringLiteral("List index out of bounds (-1)"));
                // The condition is evaluated again here, not at the while line: for a while at
                // index 3 the jump goes to index 4, which keeps the loop from being pushed twice.
                if (Condition(loopcond.Strings(loopcond.Count() - 1))) {
                    const int whileLine = StrToInt(loops.Strings(loops.Count() - 1));
                    // Counts the jumps back since this loop was entered. With a limit of 3, the
                    // third endloop whose condition still holds throws, after three passes through
                    // the body.
                    if (++rounds.back() >= MaxLoopIterations)
                        throw EQvError(QStringLiteral("The loop at line %1 went round %2 times without ending")
                                           .arg(whileLine)
                                           .arg(MaxLoopIterations));
                    i = whileLine + 1;
                    continue;
                }
                PopLoop();
            } else if (W == QLatin1String("while")) {
                // A loop in a branch that is not taken, or whose condition is false from the start,
                // is passed over as a whole.
                const QString cond = Trim(T.mid(5));
                // When active is false the condition is not evaluated at all. Nothing has been
                // pushed yet, so the jump must land behind the matching endloop, which would
                // otherwise act on an outer loop.
                if (!active || !Condition(cond)) {
                    i = AfterMatchingEndloop(i);
                    continue;
                }
                loops.Add(IntToStr(i));
                loopcond.Add(cond);
                rounds.push_back(0);
            } else if (W == QLatin1String("break")) {
                if (active) {
                    if (loops.Count() == 0)
                        throw EQvError(QStringLiteral("List index out of bounds (-1)"));
                    i = AfterMatchingEndloop(i);
                    PopLoop();
                    // The jump passes over the end of the if that usually surrounds a break, so
                    // the state that end would have restored is set here.
                    active = true;
                    taken = false;
                    continue;
                }
            } else if (active) {
                if (SetProgress)
                    SetProgress(QStringLiteral("Evaluating Line ") + IntToStr(i));
                QString target;
                QString expr = L;
                // The first ":=" splits the line: "x := a+b" gives the target "x" and the
                // expression " a+b". Without one, the whole line is evaluated and no variable is
                // registered here.
                const qsizetype assign = L.indexOf(QLatin1String(":="));
                if (assign >= 0) {
                    target = Trim(L.left(assign));
                    expr = L.mid(assign + 2);
                }
                Run(expr);
                if (SetProgress)
                    SetProgress(QString());
                // Applies in both error modes, and comes before RegisterVar so that the error text
                // never becomes the target's value.
                if (Value.startsWith(QLatin1String("@error*")))
                    throw EQvError(Value);
                if (assign >= 0) {
                    RegisterVar(target, ExpressionType, Value);
                    // Assigning "f" or "F" to breakonerror turns stopping off, another non-empty
                    // value turns it on, and an empty one leaves the mode alone. Run reads the
                    // flag at each call, so the change holds from the next expression.
                    if (LowerCase(target) == QLatin1String("breakonerror") && !Value.isEmpty())
                        raiseonactionerr = LowerCase(Value) != QLatin1String("f");
                }
            }
            ++i;
        }
        loops.Clear();
        loopcond.Clear();
    } catch (const EQvError& e) {
        StopScript(e.Message());
    } catch (const std::exception& e) {
        StopScript(QString::fromUtf8(e.what()));
    }
}
