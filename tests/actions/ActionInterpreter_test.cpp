// The step interpreter: op chains, conditions, the task table with a test host, failures and
// their texts, the evaluator swap.

#include "ActionTestSupport.h"

#include "Errors.h"

#include <initializer_list>

namespace {

// Fixture that makes the path through an action visible. A test builds action XML, mostly with
// Chain, and passes it to Run; the save hook notes the element name of the step that reached it in
// Calls and answers with that name. So the order in Calls shows which steps ran, and the text Run
// returns shows which answer came last.
class InterpreterTest : public ActionTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the lines after it already use Parser() and
        // Engine.
        ActionTest::SetUp();
        // Chain writes its conditions against this value: "T" becomes flag = 1, which holds, and
        // "F" becomes flag = 2, which does not. Registering another value here would turn the
        // meaning of the chains in this file around.
        Parser().RegisterVar(QStringLiteral("flag"), u'c', QStringLiteral("1"));
        // The test host: "save" records the step's element name and answers it.
        Engine->SaveFromAction = [this]() {
            Calls.append(Engine->name);
            return Reply.isEmpty() ? Engine->name : Reply;
        };
    }
    // Steps written "op" or "op:T" / "op:F" (a condition that holds or not) or "5:X" (a save
    // step named X), as one action with localnum.
    static QString Chain(std::initializer_list<const char*> steps, const QString& attrs = QString())
    {
        // The localnum attribute makes the interpreter dispatch the steps by their own task;
        // without it the action element itself is dispatched, as the task name test shows. attrs
        // is pasted directly behind the closing quote, so a caller has to begin it with a blank.
        QString xml = QStringLiteral("<act1 localnum=\"1\"") + attrs + QLatin1Char('>');
        int i = 0;
        for (const char* s : steps) {
            const QString step = QLatin1String(s);
            const QString op = step.section(u':', 0, 0);
            const QString arg = step.section(u':', 1);
            // A save step takes its argument as element name, the other steps are numbered. The
            // counter moves on just for the others, so "0:T", "5:X", "1" become the elements s1, X
            // and s2.
            const QString nm = op == QLatin1String("5") ? arg : QStringLiteral("s%1").arg(++i);
            // The start tag is left open here. The branches below finish it: as an empty element
            // with the save task, as an element whose text is the condition, or as a bare empty
            // element for steps such as "1" or "8" that carry no argument.
            xml += QStringLiteral("<%1 op=\"%2\"").arg(nm, op);
            if (op == QLatin1String("5"))
                xml += QStringLiteral(" task=\"save\"/>");
            else if (arg == QLatin1String("T"))
                xml += QStringLiteral(">flag = 1</%1>").arg(nm);
            else if (arg == QLatin1String("F"))
                xml += QStringLiteral(">flag = 2</%1>").arg(nm);
            else
                xml += QStringLiteral("/>");
        }
        // An empty step list gives an action without children. The failure test uses that by
        // replacing the closing tag with steps of its own.
        return xml + QStringLiteral("</act1>");
    }

    // Names of the save steps in the order they ran. The list grows over several runs within one
    // test, so a test clears it before it checks a further run.
    QStringList Calls;
    QString Reply;
};

// A case passes when the listed saves, and no others, were reached in that order. In "0:F", "5:X",
// "2:T", "5:Y", "1", "5:Z" the failed condition skips X, the second condition holds and lets Y
// run, and Z behind the "1" is skipped because a branch was already taken, which leaves "Y".
TEST_F(InterpreterTest, OpChainsRunTheStepsOfTheTakenBranches)
{
    const struct {
        std::initializer_list<const char*> steps;
        const char* expected;
    } cases[] = {
        {{"0:T", "3:F", "5:X", "1", "5:Y"}, ""}, // and never changes matched: the else is skipped
        {{"0:F", "5:X", "1", "5:Y"}, "Y"},
        {{"0:T", "3:F", "5:X", "1", "5:Y", "8", "5:Z"}, "Z"},
        {{"5:W", "0:F", "5:X"}, "W"},
        {{"0:T", "5:X", "2:T", "5:Y", "1", "5:Z"}, "X"},
        {{"0:F", "5:X", "2:T", "5:Y", "1", "5:Z"}, "Y"},
        {{"0:F", "5:X", "2:F", "5:Y", "1", "5:Z"}, "Z"},
        {{"0:F", "4:T", "5:X"}, "X"},
        {{"0:T", "4:F", "5:X"}, "X"},
        {{"0:T", "3:T", "5:X", "6", "7", "9", "5:Y"}, "X,Y"},
        {{"0:F", "5:X", "8", "5:Y", "0:T", "5:Z"}, "Y,Z"},
    };
    for (const auto& c : cases) {
        Calls.clear();
        const QString xml = Chain(c.steps);
        const QString result = Run(xml);
        EXPECT_EQ(Calls.join(u','), QLatin1String(c.expected)) << xml.toStdString();
        // Run answers with the result of the last step that ran. For the calls "Y,Z" that is "Z";
        // a chain that reaches no save gives an empty text.
        EXPECT_EQ(result, Calls.isEmpty() ? QString() : Calls.last()) << xml.toStdString();
    }
}

TEST_F(InterpreterTest, ConditionsCompareTextsOrEvaluateExpressionSets)
{
    // The type letter c makes amount a text, so "amount > 100" holds: "9" sorts behind "1",
    // although 99 is the smaller number. qty below has the type n and is compared as a number by
    // the expression sets.
    Parser().RegisterVar(QStringLiteral("amount"), u'c', QStringLiteral("99"));
    Parser().RegisterVar(QStringLiteral("qty"), u'n', QStringLiteral("5"));
    const struct {
        const char* text;
        const char* exprset;
        bool expected;
    } cases[] = {
        {"amount > 100", nullptr, true}, // ordinal text comparison
        {"amount < 100", nullptr, false},
        {"amount = 99", nullptr, true},
        {"amount = 99 = 98", nullptr, true}, // the right side ends at the next "="
        {"amount <> 99", nullptr, false},
        {"amount >= 99", nullptr, true},
        {"amount <= 98", nullptr, false},
        {"amount Contains 9", nullptr, true},
        {"amount Not Contains 9", nullptr, false},
        {"amount Between 1", nullptr, false},
        {"nothing = ''", nullptr, true}, // an empty left side reads ''
        {"nothing = ", nullptr, false},
        {"", nullptr, true},
        {"amount", nullptr, false},
        {"amount = :x", nullptr, false}, // a parameter without a point is empty
        {"", "qty-qty > 3", true},
        {"", "qty-qty > 7", false},
        {"amount = 1", "  qty-qty = 5", true}, // the expression set wins over the text
        {"", "  ", true},
    };
    for (const auto& c : cases) {
        // A new document for each case keeps the text and the exprset of one case out of the next
        // one.
        Doc = LoadXMLData(QStringLiteral("<s op=\"0\"/>"));
        TXMLNode n = Doc->DocumentElement();
        if (*c.text)
            n.SetText(QLatin1String(c.text));
        // A null exprset means the attribute is absent, while the last case sets it to two blanks.
        // Both are needed, because a blank expression set has to count as no condition and hold.
        if (c.exprset)
            n.SetAttributes(QStringLiteral("exprset"), QLatin1String(c.exprset));
        EXPECT_EQ(Engine->EvalCondition(n), c.expected) << c.text << " / " << (c.exprset ? c.exprset : "");
    }
    // A date variable's braced literals go through ctod.
    Parser().RegisterVar(QStringLiteral("dt"), u'd', Parser().DTOC(Parser().CTOD(QStringLiteral("{01/02/2020}"))));
    Doc = LoadXMLData(QStringLiteral("<s op=\"0\"/>"));
    // The literal is read back from the variable itself, so the comparison holds whichever order
    // of day and month the evaluator writes dates in.
    Doc->DocumentElement().SetAttributes(QStringLiteral("exprset"),
                                         QStringLiteral("dt-dt = {") + Parser().GetVarValue("dt") + u'}');
    EXPECT_TRUE(Engine->EvalCondition(Doc->DocumentElement()));
    EXPECT_TRUE(Traces.contains(QStringLiteral("Value of amount")));
    EXPECT_TRUE(Traces.contains(QStringLiteral("is 99")));
}

TEST_F(InterpreterTest, TaskNamesMatchInAnyCaseButNotWithBlanks)
{
    const struct {
        const char* task;
        const char* command;
    } cases[] = {
        {"NEW", "{\"cmd\":\"new\",\"cmdval\":\"new\"},"},
        {" new", ""},
        {"new ", ""},
        {"Close Window", "{\"cmd\":\"close\",\"cmdval\":\"close window\"},"},
        {"clear form", "{\"cmd\":\"clear\",\"cmdval\":\"clear form\"},"},
        {"refresh", "{\"cmd\":\"refresh\",\"cmdval\":\"refresh\"},"},
    };
    for (const auto& c : cases) {
        // Commands pile up in cmdnode from run to run. Resetting them lets the comparison below
        // see the command of one task alone; for " new" just the opening text is left, as no task
        // matched.
        Engine->ResetReplies();
        // The localnum attribute is present but empty here. That is enough for the step's own task
        // to be dispatched, since the action element carries no task in these cases.
        Run(QStringLiteral("<a localnum=\"\"><s op=\"5\" task=\"%1\"><n><v/></n></s></a>").arg(QLatin1String(c.task)));
        EXPECT_EQ(Engine->cmdnode, QStringLiteral("{\"command\":[") + QLatin1String(c.command)) << c.task;
    }
    // The transfer task needs its trailing blank; both forms reach it (no details here).
    const QString details = QStringLiteral("Provided FTP Details not correct... Please check and try again...");
    EXPECT_EQ(Run("<a localnum=\"1\"><s op=\"5\" task=\"ftp upload/download \"/></a>"), details);
    EXPECT_EQ(Run("<a localnum=\"1\"><s op=\"5\" task=\"FTP import/export\"/></a>"), details);
    EXPECT_EQ(Run("<a localnum=\"1\"><s op=\"5\" task=\"ftp upload/download\"/></a>"), QString());
    // Two of the three runs above reached the task, so the message list ends with the text twice;
    // the spelling in lower case without the trailing blank added nothing.
    EXPECT_TRUE(Engine->msgnode.endsWith(details + u',' + details + u','));
    // Without localnum every step dispatches the action element itself.
    Calls.clear();
    EXPECT_EQ(Run("<a><s op=\"5\" task=\"save\"/><t op=\"5\" task=\"save\"/></a>"), QString());
    EXPECT_TRUE(Calls.isEmpty());
    EXPECT_EQ(Run("<a task=\"save\"><s op=\"5\"/><t op=\"5\"/></a>"), QStringLiteral("a"));
    EXPECT_EQ(Calls, QStringList({"a", "a"}));
}

TEST_F(InterpreterTest, FailuresOfTheActionAndOfItsSteps)
{
    // A missing op, and an action without steps, fail.
    EXPECT_EQ(Run("<act1 localnum=\"1\"><s1 task=\"save\"/></act1>"),
              QStringLiteral("raised: '' is not a valid integer value"));
    EXPECT_TRUE(LogText().contains(QStringLiteral("LOG\\uDoCoreAction\\Execute - '' is not a valid integer value")));
    // The name of the running action is cleared after a failure too, not just after a normal end.
    EXPECT_EQ(gf().execActName, QString());
    EXPECT_EQ(Run("<act1 localnum=\"1\"/>"), QStringLiteral("raised: List index out of bounds (0)"));

    // "@error*" goes on, other errors stop; breakonerror only for "yes" with its failmessage.
    Calls.clear();
    // The step without a handler answers with an "@error*" text, which is logged and put into the
    // messages, and the action goes on. The result is therefore the answer of X, the later step.
    EXPECT_EQ(Run(Chain({}).replace("</act1>", "<m op=\"5\" task=\"post\"/><X op=\"5\" task=\"save\"/></act1>")),
              QStringLiteral("X"));
    EXPECT_TRUE(Engine->msgnode.contains(QStringLiteral("@error*No host handler for the task post,")));
    EXPECT_TRUE(LogText().contains(QStringLiteral("LOG\\uDoCoreAction\\ExecTask - @error*No host handler for the task post")));
    // The place holder takes further attributes of the action, each text beginning with a blank.
    // The refresh step has no child with a value and raises, so X behind it must not be reached in
    // any of the runs below.
    const QString failing = QStringLiteral("<act1 localnum=\"1\"%1><r op=\"5\" task=\"refresh\"/><X op=\"5\" task=\"save\"/></act1>");
    Calls.clear();
    EXPECT_EQ(Run(failing.arg(QString())), QStringLiteral("raised: The refresh task has no value"));
    EXPECT_EQ(Run(failing.arg(" failmessage=\"Not now\" breakonerror=\"Yes\"")),
              QStringLiteral("raised: The refresh task has no value"));
    EXPECT_EQ(Run(failing.arg(" failmessage=\"Not now\" breakonerror=\"yes\"")), QStringLiteral("raised: Not now"));
    EXPECT_EQ(Run(failing.arg(" breakonerror=\"yes\"")), QStringLiteral("raised: The refresh task has no value"));
    // With breakonerror="yes" even an "@error*" answer, which otherwise lets the action go on,
    // ends it and raises the failmessage.
    EXPECT_EQ(Run(QStringLiteral("<a localnum=\"1\" failmessage=\"Not now\" breakonerror=\"yes\"><m op=\"5\" task=\"post\"/>"
                                 "<X op=\"5\" task=\"save\"/></a>")),
              QStringLiteral("raised: Not now"));
    EXPECT_TRUE(Calls.isEmpty());
    // An unset hook ends its step only.
    Engine->SaveFromAction = nullptr;
    EXPECT_EQ(Run("<a localnum=\"1\"><s op=\"5\" task=\"save\"/></a>"),
              QStringLiteral("@error*No host handler for the task save"));
}

TEST_F(InterpreterTest, ExceptionsStopsAndTheActionNameIsSetWhileItRuns)
{
    QString during;
    // This handler replaces the one of the fixture. It reads the global action name while the step
    // runs, as that name is empty again once Run has returned, and its answer "Exceptions" has to
    // keep Y from running.
    Engine->SaveFromAction = [&]() {
        Calls.append(Engine->name);
        during = gf().execActName;
        return QStringLiteral("Exceptions");
    };
    EXPECT_EQ(Run(Chain({"5:X", "5:Y"})), QStringLiteral("Exceptions"));
    EXPECT_EQ(Calls, QStringList({"X"}));
    EXPECT_EQ(during, QStringLiteral("act1"));
    EXPECT_EQ(gf().execActName, QString());
    EXPECT_TRUE(Traces.contains(QStringLiteral("Starting Action Execution - act1")));
    EXPECT_TRUE(Traces.contains(QStringLiteral("Action Execution over - act1")));
    EXPECT_TRUE(Traces.contains(QStringLiteral("Executing task - save")));
}

TEST_F(InterpreterTest, HostTasksAnswerWithCommandsAndMessages)
{
    // The hooks capture these two texts by reference, so the later runs get other answers without
    // new hooks.
    QString deleted = QStringLiteral("done"), cancelled = QStringLiteral("done");
    Engine->DeleteDataInAction = [&]() { return deleted; };
    Engine->CancelDataInAction = [&]() { return cancelled; };
    EXPECT_EQ(Run("<a localnum=\"1\"><s op=\"5\" task=\"delete row\"/></a>"), QStringLiteral("refresh"));
    EXPECT_EQ(Run("<a localnum=\"1\"><s op=\"5\" task=\"cancel transaction\"/></a>"), QStringLiteral("refresh"));
    deleted = QStringLiteral("Record is locked");
    cancelled = QStringLiteral("Already cancelled");
    EXPECT_EQ(Run("<a localnum=\"1\"><s op=\"5\" task=\"delete transaction\"/></a>"), deleted);
    EXPECT_EQ(Run("<a localnum=\"1\"><s op=\"5\" task=\"cancel transaction\"/></a>"), cancelled);
    // The commands of four runs are collected here, but there are three of them: the refused
    // delete put its text into the messages, while a refused cancel still asks for a page refresh
    // and carries its text as the value.
    EXPECT_EQ(Engine->cmdnode, QStringLiteral("{\"command\":[{\"cmd\":\"refreshpage\",\"cmdval\":\"done\"},"
                                              "{\"cmd\":\"refreshpage\",\"cmdval\":\"done\"},"
                                              "{\"cmd\":\"refreshpage\",\"cmdval\":\"Already cancelled\"},"));
    EXPECT_EQ(Engine->msgnode, QStringLiteral("{\"message\":[{\"msg\":\"Record is locked,"));
    // "post" raises what is not "done"; "xml import" answers its text; an open step stops the rest.
    Engine->PostIviewFromAction = [](const TXMLNode&) { return QStringLiteral("Row 2 failed"); };
    EXPECT_EQ(Run("<a localnum=\"1\"><s op=\"5\" task=\"post\"/></a>"), QStringLiteral("raised: Row 2 failed"));
    EXPECT_EQ(Run("<a localnum=\"1\"><s op=\"5\" task=\"xml import\"/></a>"), QStringLiteral("XML file Imported"));
    Calls.clear();
    EXPECT_EQ(Run("<a localnum=\"1\"><s op=\"5\" task=\"open iview\"><n><name>iv</name></n></s>"
                  "<X op=\"5\" task=\"save\"/></a>"),
              QStringLiteral("openiview,iv,,"));
    EXPECT_TRUE(Calls.isEmpty());
}

TEST_F(InterpreterTest, PrintTasksResolveTheirSourceAndReportTemplatesNeedTheirHook)
{
    EXPECT_EQ(Run("<a localnum=\"1\"><s op=\"5\" task=\"pdf\"><n><source>PDF</source></n></s></a>"), QString());
    EXPECT_TRUE(Engine->msgnode.contains(QStringLiteral("No PDF Template has been selected.,")));
    EXPECT_EQ(Run("<a localnum=\"1\"><s op=\"5\" task=\"print form\"><n><source> FastReport </source></n></s></a>"),
              QStringLiteral("opendocument,No Print Doc Template has been selected."));
    EXPECT_EQ(Run("<a localnum=\"1\"><s op=\"5\" task=\"print form\"><n><source>fastreport</source>"
                  "<printformlist>inv</printformlist></n></s></a>"),
              QStringLiteral("raised: The document printing is not available"));
    // With the hook set, its answer becomes the document to open, even for a step that names no
    // print form; without the hook the same source raised.
    Engine->PrintFastReportForm = [](const TXMLNode&) { return QStringLiteral("a.pdf"); };
    EXPECT_EQ(Run("<a localnum=\"1\"><s op=\"5\" task=\"preview form\"><n><source>fastreport</source></n></s></a>"),
              QStringLiteral("opendocument,a.pdf"));
    EXPECT_EQ(Run("<a localnum=\"1\"><s op=\"5\" task=\"pdf\"><n><source>other</source></n></s></a>"), QString());
    EXPECT_EQ(Engine->ResolvePrintSource(QStringLiteral(":forms")), QString()) << "no forms named";
}

TEST_F(InterpreterTest, ALentEvaluatorIsGivenBack)
{
    TMarvexEVAL* own = Engine->CoreParser;
    TMarvexEVAL host(Store.get());
    // SetParser parks the engine's own evaluator in tempParser and ReSetParser takes it back from
    // there. The second ReSetParser finds tempParser null and has to leave the evaluator as it is
    // instead of putting the null in its place.
    Engine->SetParser(&host);
    EXPECT_EQ(Engine->CoreParser, &host);
    EXPECT_EQ(Engine->tempParser, own);
    Engine->ReSetParser();
    EXPECT_EQ(Engine->CoreParser, own);
    EXPECT_EQ(Engine->tempParser, nullptr);
    Engine->ReSetParser();
    EXPECT_EQ(Engine->CoreParser, own);
}

TEST_F(InterpreterTest, ExpressionSetsReadTheVariableTheEvaluatorHoldsNow)
{
    // The condition's variable unknown, then known, then at another place once the variables
    // are replaced, then on a lent evaluator: each run leaves its type as GetVarValue would.
    const QString xml =
        QStringLiteral("<a localnum=\"1\"><c op=\"0\" exprset=\"due-due = 1\"/><X op=\"5\" task=\"save\"/></a>");
    const auto typeAfterRun = [&](const QString& expected) {
        // The value "x" is a marker that no registered variable here has as its type. If a run did
        // not set LastVarType at all, the marker would still be there and the comparison would
        // fail.
        Parser().LastVarType = QStringLiteral("x");
        EXPECT_EQ(Run(xml), expected);
        return Parser().LastVarType;
    };
    EXPECT_EQ(typeAfterRun(QString()), QString());
    Parser().RegisterVar(QStringLiteral("due"), u'c', QStringLiteral("1"));
    EXPECT_EQ(typeAfterRun(QStringLiteral("X")), QStringLiteral("c"));
    EXPECT_EQ(typeAfterRun(QStringLiteral("X")), QStringLiteral("c"));
    const int before = Parser().VarIndex(QStringLiteral("due"));

    TMarvexEVAL other(Store.get());
    other.RegisterVar(QStringLiteral("flag"), u'c', QStringLiteral("1"));
    other.RegisterVar(QStringLiteral("pad"), u'c', QStringLiteral("p"));
    other.RegisterVar(QStringLiteral("due"), u'n', QStringLiteral("2"));
    Parser().Assign(&other);
    // The replaced list holds flag, pad, due, so the place where due was found before now belongs
    // to pad. An evaluation that kept the old index would read pad with type c; the expected
    // answer is type n and, since due is now 2, a condition that fails.
    ASSERT_EQ(Parser().Varlist().at(before), QStringLiteral("pad"));
    EXPECT_EQ(typeAfterRun(QString()), QStringLiteral("n"));

    TMarvexEVAL host(Store.get());
    host.RegisterVar(QStringLiteral("due"), u'd', QString());
    Engine->SetParser(&host);
    EXPECT_EQ(typeAfterRun(QString()), QStringLiteral("d"));
    Engine->ReSetParser();
    EXPECT_EQ(typeAfterRun(QString()), QStringLiteral("n"));
}

TEST_F(InterpreterTest, StepsInARowReadTheirOwnElementAndTaskNames)
{
    Engine->SaveFromAction = [this]() {
        Calls.append(Engine->name + u'/' + Engine->act);
        return Engine->name;
    };
    // The steps repeat a name, change it, use letters outside ASCII, and end with st, which begins
    // like s. The task is spelled in different cases, so a name or task kept from the step before
    // would show up in Calls.
    Run(QStringLiteral("<a localnum=\"1\"><s op=\"5\" task=\"save\"/><s op=\"5\" task=\"SAVE\"/>"
                       "<t op=\"5\" task=\"Save\"/><\u00e9t\u00e9 op=\"5\" task=\"save\"/>"
                       "<s op=\"5\" task=\"sAve\"/><st op=\"5\" task=\"save\"/></a>"));
    EXPECT_EQ(Calls, QStringList({QStringLiteral("s/save"), QStringLiteral("s/save"), QStringLiteral("t/save"),
                                  QStringLiteral("\u00e9t\u00e9/save"), QStringLiteral("s/save"),
                                  QStringLiteral("st/save")}));
    // Only A to Z are lowered; a missing task reads empty whatever the step before named.
    Run(QStringLiteral("<a localnum=\"1\"><s op=\"5\" task=\"S\u00c4VE\"/></a>"));
    EXPECT_EQ(Engine->act, QStringLiteral("s\u00c4ve"));
    Run(QStringLiteral("<a localnum=\"1\"><s op=\"5\" task=\"new\"/><s op=\"5\"/></a>"));
    EXPECT_EQ(Engine->act, QString());
}

} // namespace
