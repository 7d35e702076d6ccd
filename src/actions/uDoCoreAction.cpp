// The engine's creation, the evaluator swap, the step interpreter, conditions and the task table.
#include "uDoCoreAction.h"
#include "uDoCoreActionPrivate.h"

#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uFtpStore.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uStructDef.h"
#include "uStructLoader.h"
#include "uValidate.h"
#include "uXDS.h"

#include <QFile>
#include <QHash>

#include <cstring>

// An expression-set condition text split once: the variable before the first "-" (whose type
// decides the date form) and the expression after it. The parts depend on the text alone, so
// they are kept by the text's bytes; a step whose text changed finds other parts.
struct TDoCoreAction::TConditionMemo {
    // The split form of one condition text, plus what was learned later about its variable. The
    // text parts never change after Parts has filled them; varIndex and the date form are filled
    // on demand by EvalCondition.
    struct TParts {
        bool empty = true;
        QString variable, expression;
        QString lowerVariable; // the name as the evaluator stores it
        // Where the evaluator held the variable when last asked: valid while the evaluator's name
        // at that index is still this one (a variable keeps its index once registered).
        int varIndex = -1;
        bool dateMade = false;
        QString dateExpression; // the expression with its braces as date conversions

        // The variable's index in p, -1 when p does not know it.
        int VarIndexIn(const TMarvexEVAL& p)
        {
            // The stored index is checked against the evaluator's own list before use, so a memo
            // filled with one evaluator stays usable after SetParser or ReSetParser has put
            // another in place. An unknown variable is looked up again on each call, since it may
            // be registered later.
            if (varIndex < 0 || varIndex >= p.VarCount() || p.Varlist().at(varIndex) != lowerVariable)
                varIndex = p.VarIndex(variable);
            return varIndex;
        }
    };
    QHash<QByteArray, TParts> byText;
    // The entry found last, with its text: a run of steps that test the same text (a condition
    // repeated in each branch, an action run again and again) does not hash it each time. Reset
    // whenever the table changes, since its entries may move then.
    TParts* last = nullptr;
    QByteArray lastText;
    // The node of the step Execute hands to ExecTask(heldIndex): Execute walks the steps in
    // order and needs no look-up by position.
    TXMLNode held;
    int heldIndex = -1;

    // Answers from the last entry, then from the table, and splits the text when neither has it.
    // The returned reference lasts until a later call adds or clears entries, so callers must not
    // hold it across code that may evaluate other conditions.
    TParts& Parts(QByteArrayView raw)
    {
        // An empty view may hold no pointer at all, which memcmp must not be given even for no bytes.
        if (last && raw.size() == lastText.size()
            && (raw.isEmpty() || std::memcmp(raw.data(), lastText.constData(), raw.size()) == 0))
            return *last;
        // The look-up key merely points at the caller's bytes and copies nothing. The insert
        // further down makes a real copy, because a stored key must outlive the node's text.
        const auto found = byText.find(QByteArray::fromRawData(raw.data(), raw.size()));
        if (found != byText.end())
            return Remember(found);
        // Bounded: an engine that meets very many texts starts afresh.
        last = nullptr;
        // At 4096 entries the whole table is dropped and refills as conditions come by again; the
        // loss costs a new split and changes no result.
        if (byText.size() >= 4096)
            byText.clear();
        TParts p;
        const QString exprset = Trim(QString::fromUtf8(raw));
        p.empty = exprset.isEmpty();
        if (!p.empty) {
            // For "due-due > {x}" the dash is at 3, so the variable is "due" and the expression
            // "due > {x}". Without a dash the index is -1: the variable stays empty and mid(0)
            // takes the whole text as the expression.
            const qsizetype dash = exprset.indexOf(u'-');
            p.variable = dash < 0 ? QString() : Trim(exprset.left(dash));
            p.lowerVariable = LowerCase(p.variable);
            p.expression = exprset.mid(dash + 1);
        }
        return Remember(byText.insert(QByteArray(raw.data(), raw.size()), p));
    }

    // Records a found or new entry as the latest one. Pointer and text must be set together, since
    // Parts compares the text to decide whether the pointer may be returned.
    TParts& Remember(QHash<QByteArray, TParts>::iterator it)
    {
        last = &it.value();
        lastText = it.key();
        return *last;
    }
};

namespace {

// Whether text reads as the stored bytes, ASCII compared in place (lower: as the bytes read in
// ASCII lower case). Bytes beyond ASCII answer false, so the caller decodes them afresh.
bool HoldsAscii(const QString& text, QByteArrayView bytes, bool lower)
{
    if (bytes.isNull() || text.size() != bytes.size())
        return false;
    const QChar* t = text.constData();
    for (qsizetype k = 0; k < bytes.size(); ++k) {
        // The cast to uchar keeps bytes from 0x80 up positive where char is signed, so the test
        // for non-ASCII catches them.
        char16_t c = uchar(bytes[k]);
        if (c >= 0x80)
            return false;
        // Just the stored bytes are lowered, not text: "save" matches the bytes "Save", but a text
        // "Save" does not. ExecTask keeps act in lower case for this reason.
        if (lower && c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
        if (t[k].unicode() != c)
            return false;
    }
    return true;
}

} // namespace

// Reads short runs of plain digits without building a string and leaves any other form, such as a
// sign, a blank or an empty value, to StrToInt. Nine digits give at most 999,999,999, which fits
// an int; "42" goes 4, then 4 * 10 + 2.
int ActionNodes::IntFromUtf8(QByteArrayView v)
{
    if (!v.isEmpty() && v.size() <= 9) {
        int r = 0;
        for (const char c : v) {
            if (c < '0' || c > '9')
                return StrToInt(QString::fromUtf8(v));
            r = r * 10 + (c - '0');
        }
        return r;
    }
    return StrToInt(QString::fromUtf8(v));
}

// The engine starts with an evaluator of its own. CoreParser is a plain pointer to the one in use,
// so it can be switched to a lent evaluator while OwnParser keeps the ownership.
TDoCoreAction::TDoCoreAction(TQvProvider* QvPro) : qvp(QvPro), CondMemo(std::make_unique<TConditionMemo>())
{
    OwnParser = std::make_unique<TMarvexEVAL>(QvPro);
    BindStructDefLoader(*OwnParser);
    CoreParser = OwnParser.get();
    DataImportFactory = DefaultDataImportFactory();
    ResetReplies();
}

// One factory for the process, created at the first call. It is returned by reference so that a
// caller can assign it, and an engine picks it up in its constructor, so assign it before making
// engines.
TDataImportFactory& TDoCoreAction::DefaultDataImportFactory()
{
    static TDataImportFactory factory;
    return factory;
}

TDoCoreAction::~TDoCoreAction()
{
    // A lent evaluator outlives the engine: it gets its own events back.
    if (tempParser)
        ReSetParser();
    CopyPost.reset();
    CopyTables.clear();
    OwnValidate.reset();
    OwnSDef.reset();
}

// Needs qvp, its dbm and that one's gf to be set. Trace, Tracing and Log test this chain before
// they call it, so they can be used on an engine without a session.
TGeneralFunctions& TDoCoreAction::gf() const
{
    return *qvp->dbm->gf;
}

void TDoCoreAction::Trace(const QString& s) const
{
    if (qvp && qvp->dbm && qvp->dbm->gf && gf().DoDebug && gf().DoDebug->Msg)
        gf().DoDebug->Msg(s);
}

// Lets callers avoid building trace texts when nobody listens; Trace itself does not ask this.
bool TDoCoreAction::Tracing() const
{
    return qvp && qvp->dbm && qvp->dbm->gf && gf().DoDebug && gf().DoDebug->Tracing();
}

void TDoCoreAction::Log(const QString& routine, const QString& message) const
{
    if (qvp && qvp->dbm && qvp->dbm->gf && gf().DoDebug)
        gf().DoDebug->Log(gf().Qvp_logstr + QStringLiteral("\\uDoCoreAction\\") + routine + QStringLiteral(" - ")
                          + message);
}

// Called before a host callback is used, because calling an empty std::function would throw an
// error that says nothing about the task. The "@error*" mark makes ExecTask turn the failure into
// the step's reply instead of throwing, unless breakonerror is set.
void TDoCoreAction::NeedHook(bool set) const
{
    if (!set)
        throw EQvError(QStringLiteral("@error*No host handler for the task ") + act);
}

void TDoCoreAction::SetParser(TEVAL* tp)
{
    // The cast also yields null for a null argument, so both cases are refused before any state
    // changes.
    auto* p = dynamic_cast<TMarvexEVAL*>(tp);
    if (!p)
        throw EQvError(QStringLiteral("The action engine needs a platform evaluator"));
    // Lent evaluators do not stack. With own evaluator A and B lent, lending C first returns to A,
    // then stores A in tempParser and uses C; a single ReSetParser therefore always leads back to
    // A.
    if (tempParser)
        ReSetParser();
    tempParser = CoreParser;
    CoreParser = p;
}

void TDoCoreAction::ReSetParser()
{
    if (!tempParser)
        return;
    // Must run while CoreParser still points at the lent evaluator. Without a lent one the method
    // does nothing, so it may be called twice.
    RestoreEvents();
    CoreParser = tempParser;
    tempParser = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Execute

QString TDoCoreAction::Execute()
{
    // The results of an earlier run are cleared first, so the same engine can execute again.
    Error_msg.clear();
    failmessage.clear();
    QString result;
    breakonerror = false;
    SavefrToDB = false;
    if (!root)
        throw EQvError(QStringLiteral("No action to run"));
    if (!root.Attributes(QStringLiteral("failmessage")).isEmpty())
        failmessage = root.Attributes(QStringLiteral("failmessage"));
    if (root.HasAttribute(QStringLiteral("breakonerror"))
        && root.Attributes(QStringLiteral("breakonerror")) == QLatin1String("yes"))
        breakonerror = true;
    const QString actionName = root.NodeName();
    gf().execActName = actionName;
    Trace(QString());
    Trace(QString());
    Trace(QString());
    Trace(QStringLiteral("Starting Action Execution - ") + actionName);
    // run tells whether the next osDo may execute; matched tells that a branch of the current
    // block was already taken. If false, Elseif true, Else goes: run and matched false, then both
    // true, then run false, so just the middle branch executes. osEnd restores the start values.
    bool run = true, matched = false;
    int i = 0;
    try {
        const TXMLNodeList steps = root.ChildNodes();
        const int count = steps.Count();
        // Without localnum every task dispatches the action element itself.
        const bool local = !root.AttributeUtf8("localnum").isNull();
        // The steps are walked in order: the next one is the sibling of the one before.
        TXMLNode step = steps.First();
        for (;;) {
            // The loop leaves at its end once i reaches count, so this is met by an action without
            // steps, where 0 >= 0 holds at once.
            if (i >= count)
                throw EQvError(QStringLiteral("List index out of bounds (%1)").arg(i));
            op = TOpset(ActionNodes::IntFromUtf8(step.AttributeUtf8("op")));
            switch (op) {
            case osIf:
                run = GetCResult(step);
                matched = run;
                break;
            // After a taken branch Else is closed. Otherwise it opens when run is false, and sets
            // matched so that a later Elseif or Else in the same block stays closed.
            case osElse:
                if (matched) {
                    run = false;
                } else {
                    run = !run;
                    matched = run;
                }
                break;
            case osElseif:
                // The condition is evaluated just when no earlier branch was taken, so its
                // expression has no side effects in a block that is already decided.
                run = matched ? false : !run;
                if (run) {
                    run = GetCResult(step);
                    matched = run;
                }
                break;
            // And is evaluated while run is true and Or while it is false, strictly in step order.
            // For A, Or B, And C the outcome is (A or B) and C.
            case osAnd:
                if (run)
                    run = GetCResult(step);
                break;
            case osOr:
                if (!run)
                    run = GetCResult(step);
                break;
            case osDo:
                if (run) {
                    // The node must be stored together with its index, because ExecTask accepts it
                    // by comparing the index with its argument.
                    CondMemo->held = local ? step : root;
                    CondMemo->heldIndex = i;
                    result = ExecTask(i);
                }
                break;
            case osEnd:
                run = true;
                matched = false;
                break;
            default:
                break;
            }
            // result keeps the reply of the last task that ran, also across skipped steps, and is
            // what Execute finally returns.
            if (result == QLatin1String("Exceptions"))
                break;
            ++i;
            // A task that moved to another page ends the action after its step, with the remaining
            // steps left out.
            if (i == count || Moved_To_Other_Page)
                break;
            step = step.NextSibling();
        }
    } catch (const std::exception& e) {
        // The message is copied before the members are cleared. failmessage replaces it just when
        // the action asks for breakonerror and gives a text; otherwise the caller gets the task's
        // own message.
        Error_msg = ErrorMessage(e);
        const QString message = Error_msg;
        if (qvp)
            Log(QStringLiteral("Execute"), message);
        gf().execActName.clear();
        Error_msg.clear();
        throw EQvError(breakonerror && !failmessage.isEmpty() ? failmessage : message);
    }
    Trace(QStringLiteral("Action Execution over - ") + actionName);
    Trace(QString());
    Trace(QString());
    Trace(QString());
    gf().execActName.clear();
    return result;
}

bool TDoCoreAction::GetCResult(const TXMLNode& n)
{
    return EvalCondition(n);
}

namespace {

// One comparison of the text form of a condition, found by a case-sensitive search.
struct TOperator {
    const char* text;
    bool endsAtSame; // the right side ends at the next occurrence of the same character
};

} // namespace

using namespace ActionNodes;

// A node with an exprset attribute is decided by the evaluator; otherwise its text is split at an
// operator and compared here. The attribute wins when both are present.
bool TDoCoreAction::EvalCondition(const TXMLNode& n)
{
    TConditionMemo::TParts& parts = CondMemo->Parts(n.AttributeUtf8("exprset"));
    if (!parts.empty) {
        // The variable's type as GetVarValue leaves it in LastVarType, read by the index found
        // before; the value itself is not needed.
        TMarvexEVAL& p = *CoreParser;
        const int index = parts.VarIndexIn(p);
        bool date = false;
        // LastVarType is state of the evaluator that others may read, so an unknown variable must
        // clear it rather than leave the type of an earlier one.
        if (index < 0) {
            p.LastVarType.clear();
        } else {
            const QChar type = p.VarTypeStr().at(index);
            if (p.LastVarType.size() != 1)
                p.LastVarType.resize(1);
            p.LastVarType[0] = type;
            date = type == u'd' || type == u'D';
        }
        // A copy of the text (shared, not duplicated): an action the expression runs may refill
        // the memo.
        QString expression = parts.expression;
        // For a date variable "due > {x}" becomes "due > ctod({x})". The rewritten text is made
        // once and kept, since it depends on the expression alone; the variable's type is still
        // read on each call.
        if (date) {
            if (!parts.dateMade) {
                parts.dateExpression = parts.expression;
                parts.dateExpression.replace(QStringLiteral("{"), QStringLiteral("ctod({"));
                parts.dateExpression.replace(QStringLiteral("}"), QStringLiteral("})"));
                parts.dateMade = true;
            }
            expression = parts.dateExpression;
        }
        CoreParser->Evaluate(expression);
        // The evaluator writes a true comparison as 1; a true text as T (either case).
        const QString& v = CoreParser->Value;
        // The result must be exactly one character: "1", "T" and "t" are true, while an empty
        // value or "10" is false.
        return v.size() == 1 && (v[0] == u'T' || v[0] == u't' || v[0] == u'1');
    }
    const QString text = n.Text();
    const bool tracing = Tracing();
    if (tracing)
        Trace(QStringLiteral("Evaluating ") + text);
    // A condition step with neither an expression nor a text does not hold its tasks back.
    if (text.isEmpty())
        return true;
    // The first entry found in the text wins, so longer operators stand before those they contain.
    // With "=" first, "a<=5" would split into "a<" and "5"; with "Contains" first, "a Not Contains
    // b" would look for a variable "a Not".
    static const TOperator kOperators[] = {{"<>", false}, {"<=", false},     {">=", false},           {"=", true},
                                           {"<", true},   {">", true},       {"Between", false},      {"Not Contains", false},
                                           {"Contains", false}};
    for (const TOperator& o : kOperators) {
        const QString oper = QLatin1String(o.text);
        const qsizetype at = text.indexOf(oper);
        if (at < 0)
            continue;
        const QString leftName = Trim(text.left(at));
        QString right = text.mid(at + oper.size());
        // For "a = 5 = 6" the right side is cut at the second sign and becomes "5".
        if (o.endsAtSame) {
            const qsizetype next = right.indexOf(oper);
            if (next >= 0)
                right = right.left(next);
        }
        right = Trim(right);
        if (tracing)
            Trace(QStringLiteral("Value of ") + leftName);
        QString left = CoreParser->GetVarValue(leftName);
        // An empty value is compared as two quotes, so the condition x = '' holds for an empty x.
        if (left.isEmpty())
            left = QStringLiteral("''");
        if (tracing)
            Trace(QStringLiteral("is ") + left);
        // A right side starting with a colon names a parameter and is replaced by its value;
        // anything else is taken literally, quotes included.
        if (right.startsWith(u':'))
            right = GetParamValue(right);
        // Values are compared as text, character by character, so "10" sorts before "9".
        const int c = QString::compare(left, right, Qt::CaseSensitive);
        if (oper == QLatin1String("="))
            return c == 0;
        if (oper == QLatin1String("<>"))
            return c != 0;
        if (oper == QLatin1String("<"))
            return c < 0;
        if (oper == QLatin1String(">"))
            return c > 0;
        if (oper == QLatin1String("<="))
            return c <= 0;
        if (oper == QLatin1String(">="))
            return c >= 0;
        if (oper == QLatin1String("Contains"))
            return left.contains(right);
        if (oper == QLatin1String("Not Contains"))
            return !left.contains(right);
        return false; // "Between" has no comparison
    }
    // Reached when the text holds none of the operators: such a condition is false, unlike an
    // empty one.
    return false;
}

// ---------------------------------------------------------------------------------------------
// ExecTask


QString TDoCoreAction::ResultsFile() const
{
    return gf().StartPath + QStringLiteral("Results.txt");
}

void TDoCoreAction::OpenResultsFile()
{
    // The client is told to open the file just when it exists, so an import that wrote no results
    // adds no command. The command carries the bare name, not the path.
    if (QFile::exists(ResultsFile())) {
        createcmdnode(QStringLiteral("openfile"), QStringLiteral("Results.txt"));
        cmdnode += QStringLiteral("},");
    }
}

// Looks at the first form of the list alone; ":forms" is first replaced by the value of the
// variable forms. An empty answer means no special source, and the callers then take their default
// printing.
QString TDoCoreAction::ResolvePrintSource(const QString& list)
{
    QString forms = list;
    if (forms.startsWith(u':'))
        forms = CoreParser->GetVarValue(forms.mid(1));
    const QString first = Trim(gf().GetNthString(forms, 1));
    if (first.isEmpty())
        return QString();
    return LowerCase(qvp->FindPrintSourceFormat(sName, first, false)) == QLatin1String("dozuri")
               ? QStringLiteral("fastreport")
               : QString();
}

// Runs one step: finds its node, matches the task name against the known tasks and returns the
// reply text. Commands and messages for the client are gathered on the side by createcmdnode and
// createmsgnode. An unknown task name matches no branch and gives an empty reply.
QString TDoCoreAction::ExecTask(int i)
{
    Error_msg.clear();
    QString reply;
    // The node of the step Execute is at, handed over once.
    const bool held = CondMemo->heldIndex == i;
    // The held node is used up at once, so a further ExecTask call from inside this task with the
    // same index looks its node up by position instead of getting a stale one.
    CondMemo->heldIndex = -1;
    const TXMLNode step = held                                          ? CondMemo->held
                          : root.HasAttribute(QStringLiteral("localnum")) ? root.ChildNodes().Nodes(i)
                                                                          : root;
    // Steps in a row mostly repeat their element and task names: the texts are kept while the
    // stored bytes still read the same.
    if (!HoldsAscii(name, step.NameUtf8(), false))
        name = step.NodeName();
    const QByteArrayView taskBytes = step.AttributeUtf8("task");
    // A missing attribute has no bytes to compare, and HoldsAscii answers false for it; an act
    // that is already empty is then right as it is.
    if (!(taskBytes.isNull() ? act.isEmpty() : HoldsAscii(act, taskBytes, true)))
        act = LowerCase(step.Attributes(QStringLiteral("task")));
    const bool tracing = Tracing();
    if (tracing)
        Trace(QStringLiteral("Executing task - ") + act);
    // The details sit in the step's first child; a step without children serves as its own task
    // node.
    const TXMLNode task = step.HasChildNodes() ? step.ChildNodes().First() : step;
    // createcmdnode leaves the entry open, so the closing brace and comma are added here. Each
    // entry ends in a comma, ready for the next.
    const auto command = [this](const QString& c, const QString& v) {
        createcmdnode(c, v);
        cmdnode += QStringLiteral("},");
    };
    // The print source of "pdf", "print form" and "preview form".
    const auto printSource = [&](const char* listName) {
        QString source = LowerCase(Trim(ChildText(task, "source")));
        // A source given in the step wins. Just when it is missing and the list is a variable
        // reference is the format looked up.
        const QString list = Trim(ChildText(task, listName));
        if (source.isEmpty() && list.startsWith(u':'))
            source = ResolvePrintSource(list);
        return source;
    };
    const auto reportTemplate = [&]() {
        if (!PrintFastReportForm)
            return FastReportTask(task);
        return PrintFastReportForm(task);
    };
    try {
        if (act == QLatin1String("open tstruct")) {
            reply = OpenTStruct(task, QStringLiteral("open"));
        } else if (act == QLatin1String("load transaction")) {
            reply = OpenTStruct(task, QStringLiteral("load"));
        } else if (act == QLatin1String("open iview")) {
            reply = QStringLiteral("openiview,") + OpenIView(task);
        } else if (act == QLatin1String("save")) {
            NeedHook(bool(SaveFromAction));
            reply = SaveFromAction();
        } else if (act == QLatin1String("delete row") || act == QLatin1String("delete transaction")) {
            NeedHook(bool(DeleteDataInAction));
            const QString r = DeleteDataInAction();
            // "done" is the host's word for success; any other text is shown to the user as a
            // message and returned as the reply.
            if (r == QLatin1String("done")) {
                command(QStringLiteral("refreshpage"), QStringLiteral("done"));
                reply = QStringLiteral("refresh");
            } else {
                createmsgnode(r);
                reply = r;
            }
        } else if (act == QLatin1String("cancel transaction")) {
            NeedHook(bool(CancelDataInAction));
            const QString r = CancelDataInAction();
            command(QStringLiteral("refreshpage"), r);
            reply = r == QLatin1String("done") ? QStringLiteral("refresh") : r;
        } else if (act == QLatin1String("user defined task") || act == QLatin1String("scripts")) {
            EvalUserDefinedTask(task);
            if (!CoreParser->ExpSqlFileName.isEmpty() || !CoreParser->FilesGeneratedByFunctions.isEmpty()) {
                reply = CoreParser->ExpSqlFileName.isEmpty()
                            ? CoreParser->FilesGeneratedByFunctions
                            : CoreParser->ExpSqlFileName + QLatin1Char(',') + CoreParser->FilesGeneratedByFunctions;
                // Removes the final separator: "a.txt" with no generated files is joined to
                // "a.txt," and cut back to "a.txt".
                reply.chop(1);
                command(QStringLiteral("openfile"), reply);
            }
            if (gf().CopyTrans)
                command(QStringLiteral("copytrans"), QStringLiteral("true"));
        } else if (act == QLatin1String("post")) {
            NeedHook(bool(PostIviewFromAction));
            const QString r = PostIviewFromAction(task);
            Trace(QStringLiteral("Error1 : ") + r);
            // A failed post goes through the common handler below, so breakonerror and the
            // "@error*" mark apply to it as to an exception.
            if (r != QLatin1String("done"))
                throw EQvError(r);
            reply = r;
        } else if (act == QLatin1String("refresh")) {
            if (!task.HasChildNodes())
                throw EQvError(QStringLiteral("The refresh task has no value"));
            QString v = task.ChildNodes().First().Text();
            if (v.isEmpty())
                v = QStringLiteral("refresh");
            command(QStringLiteral("refresh"), v);
            reply = v;
        } else if (act == QLatin1String("new")) {
            // A fixed entry: nothing in it to escape.
            cmdnode += QStringLiteral("{\"cmd\":\"new\",\"cmdval\":\"new\"},");
        } else if (act == QLatin1String("email")) {
            // The program's entry routes mail through the mail component; without it the task
            // runs its own steps against the mail factory.
            reply = SendMailNode(task);
        } else if (act == QLatin1String("csv import")) {
            reply = CSVImport(task);
            Trace(QStringLiteral("csv import completed."));
        } else if (act == QLatin1String("excel import")) {
            reply = ExcelImport(task);
            Trace(QStringLiteral("Excel import completed."));
            OpenResultsFile();
        } else if (act == QLatin1String("dbf import")) {
            Trace(QStringLiteral("dbf import completed."));
            OpenResultsFile();
        } else if (act == QLatin1String("post from sql result")) {
            reply = SQLResultImport(task);
            Trace(QStringLiteral("SQL Result Import completed."));
            OpenResultsFile();
        } else if (act == QLatin1String("import into grid")) {
            reply = CopyCSVToDC(task);
        } else if (act == QLatin1String("send")) {
            reply = SendMessage(task);
        } else if (act == QLatin1String("set value")) {
            // Without StoreData the step is passed over, and the hook is not even required; the
            // fill task follows the same rule.
            if (StoreData) {
                NeedHook(bool(SetValueInAction));
                SetValueInAction(task);
            }
        } else if (act == QLatin1String("fill")) {
            if (StoreData) {
                NeedHook(bool(DoFillInAction));
                DoFillInAction(task);
            }
        } else if (act == QLatin1String("field access")) {
            FieldAccess(task);
        } else if (act == QLatin1String("show message")) {
            reply = showUserMessage(task);
            createmsgnode(reply);
        } else if (act == QLatin1String("page load")) {
            reply = QStringLiteral("pageload,") + OpenPage(task, QStringLiteral("loadpage"));
        } else if (act == QLatin1String("page open")) {
            reply = QStringLiteral("pageopen,") + OpenPage(task, QStringLiteral("openpage"));
        } else if (act == QLatin1String("pdf")) {
            const QString source = printSource("pdfformlist");
            // An empty source means the task's default printing. A source that is neither the
            // default nor fastreport prints nothing and leaves the reply empty.
            if (source.isEmpty() || source == QLatin1String("pdf"))
                reply = PDF(task);
            else if (source == QLatin1String("fastreport"))
                reply = reportTemplate();
        } else if (act == QLatin1String("doattach") || act == QLatin1String("attach")) {
            reply = AttachTask(task);
            createmsgnode(reply);
        } else if (act == QLatin1String("view attachment")) {
            reply = ViewAttachmentTask(task);
        } else if (act == QLatin1String("print form") || act == QLatin1String("preview form")) {
            const bool print = act == QLatin1String("print form");
            const QString source = printSource(print ? "printformlist" : "previewformlist");
            if (source.isEmpty() || source == QLatin1String("doc"))
                reply = print ? PrintForm(task) : PreviewForm(task);
            else if (source == QLatin1String("fastreport"))
                reply = reportTemplate();
            reply = QStringLiteral("opendocument,") + reply;
        } else if (act == QLatin1String("data syncronize") || act == QLatin1String("exchange data")) {
            // nothing to do
        } else if (act == QLatin1String("ftp upload/download ") || act == QLatin1String("ftp import/export")) {
            reply = doFtpJob(task);
            createmsgnode(reply);
        } else if (act == QLatin1String("ftp file delete")) {
            reply = doftpfiledel(task);
            createmsgnode(reply);
        } else if (act == QLatin1String("ftp folder create")) {
            reply = doftpfoldercreate(task);
            createmsgnode(reply);
        } else if (act == QLatin1String("close window")) {
            command(QStringLiteral("close"), QStringLiteral("close window"));
        } else if (act == QLatin1String("clear form")) {
            command(QStringLiteral("clear"), QStringLiteral("clear form"));
        } else if (act == QLatin1String("xcall")) {
            // The step's position is passed counting from 1, while i counts from 0.
            reply = doXCall(task, i + 1, step.Attributes(QStringLiteral("id")));
        } else if (act == QLatin1String("xml import")) {
            reply = QStringLiteral("XML file Imported");
        }
    } catch (const std::exception& e) {
        Error_msg = ErrorMessage(e);
        const QString message = Error_msg;
        if (qvp)
            Log(QStringLiteral("ExecTask"), message);
        // Rethrown before a message node is made: Execute then decides between failmessage and the
        // original text.
        if (breakonerror)
            throw;
        Trace(QStringLiteral("Error in Executing task ") + act);
        createmsgnode(message);
        Trace(message);
        // A message marked "@error*" becomes the reply and Execute goes on with the next step; any
        // other error is thrown and ends the action. In both cases the message node has already
        // been added for the client.
        if (!message.startsWith(QLatin1String("@error*")))
            throw EQvError(message);
        reply = message;
    }
    if (tracing)
        Trace(QStringLiteral("Executing task ") + act + QStringLiteral(" over"));
    return reply;
}

// ---------------------------------------------------------------------------------------------

void InstallActionEngine()
{
    // Other code makes engines through this factory without knowing the class, so this must run
    // before the first engine is asked for. Calling it again just assigns an equal factory.
    DoCoreActionFactory() = [](TQvProvider* p) -> std::unique_ptr<IDoCoreAction> {
        return std::make_unique<TDoCoreAction>(p);
    };
}
