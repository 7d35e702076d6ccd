// The replies as JSON, the step parameter lookups, the open and page tasks, field captions,
// script tasks with view-row sections and the evaluator's events after the engine.

#include "ActionTestSupport.h"

#include "Errors.h"
#include "StringList.h"
#include "uRoles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using RepliesTest = ActionTest;

// Returns the top-level array of a reply. Text that does not parse fails the test and yields an
// empty array, as does a top-level object, so callers check the size before they index.
QJsonArray Parsed(const QString& text)
{
    QJsonParseError err;
    const QJsonDocument d = QJsonDocument::fromJson(text.toUtf8(), &err);
    EXPECT_EQ(err.error, QJsonParseError::NoError) << text.toStdString();
    return d.array();
}

TEST_F(RepliesTest, ClosedRepliesAreValidJsonWithEveryValueKept)
{
    // Even with nothing recorded, the closed replies hold four elements. The test below reads the
    // commands at index 1 and the messages at index 2.
    EXPECT_EQ(Parsed(Engine->ClosedReplies()).size(), 4);
    // Quote, backslash and line break are characters that JSON requires to be escaped inside a
    // string.
    const QString odd = QStringLiteral("a \"q\" \\ b\nc");
    Engine->createmsgnode(odd);
    Engine->createmsgnode(QStringLiteral("  "));
    Engine->createmsgnode(QStringLiteral("second"));
    Engine->createcmdnode(QStringLiteral("openfile"), odd);
    // createcmdnode leaves its object open so that further keys can be added, and the caller
    // closes it with "},". The comma after the last command stays in the field, and ClosedReplies
    // has to cope with it for the text to parse.
    Engine->cmdnode += QStringLiteral("},");
    // Unescaped, this value would end its own string and add a second "cmd" key. The checks below
    // expect "refresh" to remain the command and the whole text to remain the value.
    Engine->createcmdnode(QStringLiteral("refresh"), QStringLiteral("x\",\"cmd\":\"evil"));
    Engine->cmdnode += QStringLiteral("},");
    // Taken before the call to show that ClosedReplies closes copies. The fields can then take
    // more entries and be closed again.
    const QString before = Engine->cmdnode + Engine->msgnode;
    const QJsonArray all = Parsed(Engine->ClosedReplies());
    EXPECT_EQ(before, Engine->cmdnode + Engine->msgnode) << "the fields are left open";
    // ASSERT stops the test here, since the lines below index into the array.
    ASSERT_EQ(all.size(), 4);
    const QJsonArray commands = all[1].toObject()[QStringLiteral("command")].toArray();
    ASSERT_EQ(commands.size(), 2);
    EXPECT_EQ(commands[0].toObject()[QStringLiteral("cmdval")].toString(), odd);
    EXPECT_EQ(commands[1].toObject()[QStringLiteral("cmd")].toString(), QStringLiteral("refresh"));
    EXPECT_EQ(commands[1].toObject()[QStringLiteral("cmdval")].toString(), QStringLiteral("x\",\"cmd\":\"evil"));
    const QString msg = all[2].toObject()[QStringLiteral("message")].toArray()[0].toObject()[QStringLiteral("msg")].toString();
    // Messages are treated differently from command values: quotes are dropped rather than
    // escaped, while backslash and line break are kept. The comma written after each message is
    // gone from the end of the closed text.
    EXPECT_EQ(msg, QStringLiteral("a q \\ b\nc,second")) << "quotes removed, blanks skipped";
    EXPECT_TRUE(Traces.contains(QStringLiteral("Creating message node")));

    Engine->ResetReplies();
    // A reset puts back the opening text, not an empty string, because later entries are appended
    // straight after it.
    EXPECT_EQ(Engine->cmdnode, QStringLiteral("{\"command\":["));
    EXPECT_EQ(Engine->msgnode, QStringLiteral("{\"message\":[{\"msg\":\""));
    EXPECT_EQ(Engine->fldnode, QStringLiteral("{\"data\":["));
    EXPECT_EQ(Engine->formControlNode, QStringLiteral("{\"formcontrol\":["));
}

// A plain name is read from the engine's own evaluator, and an unknown one gives an empty text. A
// leading colon with a dot, as in ":sales.total", asks OnGetparser for the evaluator of "sales"
// and reads "total" there. ":x" has no dot and stays empty although x is registered.
TEST_F(RepliesTest, ParameterValuesOfTheEngineAndOfOtherStructures)
{
    Parser().RegisterVar(QStringLiteral("x"), u'c', QStringLiteral("1"));
    EXPECT_EQ(Engine->GetParamValue(QStringLiteral("x")), QStringLiteral("1"));
    EXPECT_EQ(Engine->GetParamValue(QStringLiteral("y")), QString());
    EXPECT_EQ(Engine->GetParamValue(QStringLiteral(":")), QString());
    EXPECT_EQ(Engine->GetParamValue(QStringLiteral(":x")), QString());
    EXPECT_EQ(Engine->GetParamValue(QStringLiteral(":sales.total")), QString()) << "no hook";
    TMarvexEVAL other(Store.get());
    other.RegisterVar(QStringLiteral("total"), u'n', QStringLiteral("12.5"));
    QString asked;
    // The hook captures locals by reference and returns the address of one, so it is valid only
    // while this test body runs.
    Engine->OnGetparser = [&](const QString& s) {
        asked = s;
        return &other;
    };
    EXPECT_EQ(Engine->GetParamValue(QStringLiteral(":sales.total")), QStringLiteral("12.5"));
    EXPECT_EQ(asked, QStringLiteral("sales"));
}

TEST_F(RepliesTest, OpenTasksWriteTheirCommands)
{
    Parser().RegisterVar(QStringLiteral("p1"), u'c', QStringLiteral("1"));
    // The quote in this value shows how each open command writes it: as "^^dqy" for opentstruct,
    // as an escaped quote for openiview.
    Parser().RegisterVar(QStringLiteral("p2"), u'c', QStringLiteral("x\"y"));
    Parser().RegisterVar(QStringLiteral("x"), u'c', QStringLiteral("orders"));
    // In each entry n names the target field and v the variable that supplies its value. A colon
    // before either is optional and names are lowered, so ":B" with "p2" sets b from p2. Names and
    // values go out as two lists joined by "###", matched by position.
    SetAction(QStringLiteral("<n><name>sales</name><showin>Popup</showin><fieldvalues><e n=\"a\" v=\":p1\"/>"
                             "<e n=\":B\" v=\"p2\"/></fieldvalues></n>"));
    // The result lists the task, the structure, the place to show it and the parameters, separated
    // by commas. "Popup" is shortened to "pop", which also becomes the Container.
    EXPECT_EQ(Engine->OpenTStruct(Doc->DocumentElement(), QStringLiteral("open")), QStringLiteral("open,sales,pop,"));
    EXPECT_EQ(Engine->cmdnode, QStringLiteral("{\"command\":[{\"cmd\":\"opentstruct\",\"cmdval\":\"sales\",\"showin\":\"pop\","
                                              "\"pname\":\"a###b\",\"pvalue\":\"1###x^^dqy\"},"));
    EXPECT_TRUE(Engine->Moved_To_Other_Page);
    EXPECT_EQ(Engine->Container, QStringLiteral("pop"));

    Engine->ResetReplies();
    // With an empty name the caption is used, and ":x" resolves to the variable's value "orders".
    // Empty fieldvalues leave pname and pvalue out of the command altogether.
    SetAction(QStringLiteral("<n><name/><caption>:x</caption><showin>Right</showin><visible>FALSE</visible><fieldvalues/></n>"));
    EXPECT_EQ(Engine->OpenTStruct(Doc->DocumentElement(), QStringLiteral("open")), QStringLiteral("open,orders,,"));
    EXPECT_EQ(Engine->cmdnode, QStringLiteral("{\"command\":[{\"cmd\":\"opentstruct\",\"cmdval\":\"orders\",\"showin\":\"\"},"));

    Engine->ResetReplies();
    SetAction(QStringLiteral("<n><name>iv</name><showin>x</showin><fieldvalues><e n=\":a\" v=\"p2\"/><e n=\":b\" v=\":p1\"/>"
                             "</fieldvalues></n>"));
    // OpenIView has its own result form, without a task word, and here passes the showin text on
    // unchanged.
    EXPECT_EQ(Engine->OpenIView(Doc->DocumentElement()), QStringLiteral("iv,x,"));
    EXPECT_EQ(Engine->cmdnode, QStringLiteral("{\"command\":[{\"cmd\":\"openiview\",\"cmdval\":\"iv\",\"showin\":\"x\","
                                              "\"pname\":\"a###b\",\"pvalue\":\"x\\\"y###1\"},"));
    // The field still ends in "}," at this point, and the quote in p2 has been written into it, so
    // this shows that the command is valid JSON once closed.
    EXPECT_EQ(Parsed(Engine->ClosedReplies()).size(), 4);

    // No page name does nothing (a named page is read from the store: see the server tests).
    SetAction(QStringLiteral("<n><name/></n>"));
    EXPECT_EQ(Engine->OpenPage(Doc->DocumentElement(), QStringLiteral("openpage")), QString());
}

TEST_F(RepliesTest, LoadTransactionAndTheAccessCheckByWholeRole)
{
    // The hook answers with the structure's name for "self" and with an empty text for others. An
    // empty answer makes the load go on to the recordid.
    Engine->LoadDataInAction = [](const QString& s, const TXMLNode&) { return s == u"self" ? s : QString(); };
    SetAction(QStringLiteral("<n><name>self</name></n>"));
    EXPECT_EQ(Engine->OpenTStruct(Doc->DocumentElement(), QStringLiteral("load")), QStringLiteral("load,self,,"));
    SetAction(QStringLiteral("<n><name>sales</name></n>"));
    // A recordid of 0 counts as no record: a message is written instead of a command, while the
    // result still reports recordid=0.
    Parser().RegisterVar(QStringLiteral("recordid"), u'n', QStringLiteral("0"));
    EXPECT_EQ(Engine->OpenTStruct(Doc->DocumentElement(), QStringLiteral("load")), QStringLiteral("load,sales,,recordid=0"));
    Parser().RegisterVar(QStringLiteral("recordid"), u'n', QStringLiteral("42"));
    Engine->OpenTStruct(Doc->DocumentElement(), QStringLiteral("load"));
    // The replies were not reset between the three loads, so this single command shows that
    // neither "self" nor recordid 0 wrote one.
    EXPECT_EQ(Engine->cmdnode, QStringLiteral("{\"command\":[{\"cmd\":\"loadtstruct\",\"cmdval\":\"sales\",\"showin\":\"\","
                                              "\"pname\":\"recordid\",\"pvalue\":\"42\"},"));
    EXPECT_EQ(Engine->msgnode, QStringLiteral("{\"message\":[{\"msg\":\"Recordid not available to load the transaction.,"));
    // Loading does not set the flag, unlike opening in the test above.
    EXPECT_FALSE(Engine->Moved_To_Other_Page);

    // Only the whole role "default" skips the check (the store answers no access here).
    for (const char* roles : {"nodefault", "defaults,admin", "admin, default"}) {
        // The first two lists contain the letters "default" only inside a longer role. The third
        // holds the role itself, after a comma and a blank, so pieces must be trimmed before they
        // are compared.
        gf().userroles = QLatin1String(roles);
        const bool sees = HasRole(gf().userroles, QStringLiteral("default"));
        EXPECT_EQ(sees, QLatin1String(roles) == QLatin1String("admin, default")) << roles;
        Engine->ResetReplies();
        try {
            Engine->OpenTStruct(Doc->DocumentElement(), QStringLiteral("open"));
            // Reached only if no exception was thrown, so it must hold just for the list with the
            // whole role.
            EXPECT_TRUE(sees) << roles;
        } catch (const EQvError& e) {
            EXPECT_FALSE(sees) << roles;
            EXPECT_EQ(e.Message(), QStringLiteral("User does not have access to the structure..."));
            // The command list is still at its opening text, so the access check has to come
            // before anything is written.
            EXPECT_EQ(Engine->cmdnode, QStringLiteral("{\"command\":["));
        }
    }
}

TEST_F(RepliesTest, FieldAccessWithoutAStoreAndTheVisibleDcList)
{
    // Actions are trimmed and lowered, so " HIDE " is written as "hide". The empty action of dc3
    // has no effect. The hidden field qty leaves no entry in the expected text, unlike the dc and
    // button entries.
    SetAction(QStringLiteral("<n><readonlytrans>true</readonlytrans><dcvalues><e n=\"dc1\" v=\" HIDE \"/><e n=\"dc3\" v=\"\"/>"
                             "<e n=\"dc2\" v=\"disable\"/></dcvalues><fieldvalues><e n=\"qty\" v=\"hide\"/></fieldvalues>"
                             "<btnvalues><e n=\"b1\" v=\"Show\"/></btnvalues></n>"));
    // Both "hide" and "disable" take a dc out of the visible list. Entries are compared whole, so
    // removing dc1 leaves dc10, and a leading comma stays: ",dc2,dc3,dc1" becomes ",dc3".
    const struct {
        const char* before;
        const char* after;
    } cases[] = {{",dc10,dc1,dc2", ",dc10"}, {"dc1,dc2,dc3", "dc1,dc3"}, {",dc2,dc3,dc1", ",dc3"}, {"", ""}};
    for (const auto& c : cases) {
        // FieldAccess appends to this text, so it is restarted for each row. The check after the
        // loop therefore sees the last pass only, where the visible list was empty and the entries
        // were written all the same.
        Engine->formControlNode = QStringLiteral("{\"formcontrol\":[");
        Engine->VisibleDCs = QLatin1String(c.before);
        Engine->FieldAccess(Doc->DocumentElement());
        EXPECT_EQ(Engine->VisibleDCs, QLatin1String(c.after)) << c.before;
    }
    EXPECT_EQ(Engine->formControlNode, QStringLiteral("{\"formcontrol\":[{\"readonlytrans\":\"no\"},{\"dc\":\"dc1\",\"dcact\":\"hide\"},"
                                                      "{\"dc\":\"dc2\",\"dcact\":\"disable\"},{\"btnname\":\"b1\",\"btnact\":\"show\"},"));
}

// ---- Script tasks ---------------------------------------------------------------------------

class ScriptTest : public ActionTest {
protected:
    // A script task node whose script element holds the lines.
    void Script(std::initializer_list<const char*> lines)
    {
        // Each script line becomes one l element. Escaping keeps characters such as "<" or "&" in
        // a script from being read as markup. SetAction then puts in the new document, so callers
        // fetch Doc's root again after each Script call.
        QString xml = QStringLiteral("<n><s>");
        for (const char* l : lines)
            xml += QStringLiteral("<l>") + QString::fromUtf8(l).toHtmlEscaped() + QStringLiteral("</l>");
        SetAction(xml + QStringLiteral("</s></n>"));
    }
    // Three view rows (rowno, item, amt) and the column types of item and amt.
    void ViewRows()
    {
        // amt is defined twice, the second time as AMT, so that the type lookup has to choose
        // between names differing only in case. Row 2 carries an additional qvrowtype column.
        Rows = LoadXMLData(QStringLiteral("<v><rows><row><rowno>1</rowno><item>a</item><amt>10</amt></row>"
                                          "<row><rowno>2</rowno><item>b</item><amt>20</amt><qvrowtype>d</qvrowtype></row>"
                                          "<row><rowno>3</rowno><item>c</item><amt>30</amt></row></rows>"
                                          "<cols><item><a4>Character</a4></item><amt><a4>Numeric</a4></amt>"
                                          "<AMT><a4>n</a4></AMT></cols></v>"));
        // The engine gets nodes of this document, not the document itself. Rows is a fixture
        // member so that the document is held for the whole test.
        Engine->rnode = Rows->DocumentElement().ChildNodes().FindNode(QStringLiteral("rows"));
        Engine->enode = Rows->DocumentElement().ChildNodes().FindNode(QStringLiteral("cols"));
    }
    QString Var(const char* n) { return Parser().GetVarValue(QLatin1String(n)); }
    IXMLDocument Rows;
};

TEST_F(ScriptTest, SectionsRunOnceBeforeForEveryPickedRowAndAfter)
{
    ViewRows();
    Engine->stype = QStringLiteral("iviews");
    Engine->SelectedRowList = std::make_unique<TSelectedRows>();
    Engine->SelectedRowList->Header = {"rowno"};
    // The picks are out of view order on purpose: names must end as "cab", the order of picking,
    // not "abc".
    Engine->SelectedRowList->Rows = {{"3"}, {"1"}, {"2"}};
    // The sections stand in mixed order to show that the markers, not their position, decide when
    // lines run. total is set to 0 once, then grows 30, 40, 60, and done copies the 60 afterwards.
    // Had the start section run for each row, total would end at 20, the last pick alone. The
    // second row section, marked " @ROW ", also runs per row and brings count to 3.
    Script({"@end", "done := total", "@row", "total := total + amt", "names := names + item", "@start", "total := 0",
            "names := {}", "count := 0", " @ROW ", "count := count + 1"});
    Engine->EvalUserDefinedTask(Doc->DocumentElement());
    EXPECT_EQ(Var("total"), QStringLiteral("60"));
    EXPECT_EQ(Var("names"), QStringLiteral("cab"));
    EXPECT_EQ(Var("done"), QStringLiteral("60"));
    EXPECT_EQ(Var("count"), QStringLiteral("3"));
    EXPECT_EQ(Engine->GetIviewColType(QStringLiteral("amt")), QStringLiteral("n")) << "the last definition counts";
    // Columns differing only in case are listed once, and the list ends with a comma.
    EXPECT_EQ(Engine->GetIviewColNames(), QStringLiteral("item,amt,"));
    QStringList cols, vals;
    Engine->GetIviewRowValues(2, cols, vals);
    // Names and values are two lists matched by position, in the order of the row's elements.
    // Columns without a type definition, such as rowno, are included.
    EXPECT_EQ(cols, QStringList({"rowno", "item", "amt", "qvrowtype"}));
    EXPECT_EQ(vals, QStringList({"2", "b", "20", "d"}));

    // A marker with blanks does not choose sections; without picked rows the lines run plainly.
    Script({" @row ", "plain := 1"});
    // Blanks around a marker are accepted once an exact marker has made the script sectioned, as
    // in the script above. Here " @row " is the only marker, so the script is not split and its
    // line runs without sections, although rows are still picked.
    Engine->EvalUserDefinedTask(Doc->DocumentElement());
    EXPECT_EQ(Var("plain"), QStringLiteral("1"));
    Engine->SelectedRowList.reset();
    Script({"@row", "again := 2"});
    Engine->EvalUserDefinedTask(Doc->DocumentElement());
    EXPECT_EQ(Var("again"), QStringLiteral("2"));
    // A row number that is no number fails the task.
    Engine->SelectedRowList = std::make_unique<TSelectedRows>();
    // The earlier list was released above, so a new one is needed for the script to reach its row
    // section and convert the row number.
    Engine->SelectedRowList->Rows = {{"x"}};
    Script({"@row", "a := 1"});
    EXPECT_THROW(Engine->EvalUserDefinedTask(Doc->DocumentElement()), EConvertError);
}

TEST_F(ScriptTest, AScriptStepOpensItsFilesAndCopyTrans)
{
    // The user defined task has no children, and the script is in the following Scripts step, so
    // Execute has to find it there.
    SetAction(QStringLiteral("<a localnum=\"1\"><t op=\"5\" task=\"user defined task\"/>"
                             "<s op=\"5\" task=\"Scripts\"><n><s><l>x := 5</l></s></n></s></a>"));
    // The list ends with a comma, which must be gone from both the result and the openfile
    // command.
    Parser().FilesGeneratedByFunctions = QStringLiteral("a.csv,b.csv,");
    // CopyTrans belongs to the shared state of gf(), so it is switched off again at the end of the
    // test.
    gf().CopyTrans = true;
    EXPECT_EQ(Engine->Execute(), QStringLiteral("a.csv,b.csv"));
    EXPECT_EQ(Var("x"), QStringLiteral("5"));
    EXPECT_TRUE(Engine->cmdnode.startsWith(QStringLiteral("{\"command\":[{\"cmd\":\"openfile\",\"cmdval\":\"a.csv,b.csv\"},"
                                                          "{\"cmd\":\"copytrans\",\"cmdval\":\"true\"},")));
    gf().CopyTrans = false;
}

TEST_F(ScriptTest, AfterTheEngineAScriptCallReachesNothing)
{
    TMarvexEVAL host(Store.get());
    QStringList captions;
    // This is the host's own handler. The engine installs handlers of its own on the evaluator
    // during a task, and this one has to work again once the engine lets go.
    host.OnSetCaption = [&](const QString& f, const QString& c) { captions << f + u'=' + c; };
    Engine->SetParser(&host);
    Script({"x := 1"});
    Engine->EvalUserDefinedTask(Doc->DocumentElement());
    EXPECT_TRUE(bool(host.OnSQLPost));
    EXPECT_EQ(host.GetVarValue(QStringLiteral("x")), QStringLiteral("1"));
    // Giving the evaluator back comes before the engine is freed. A handler left on the host would
    // refer to an engine that no longer exists.
    Engine->ReSetParser();
    Engine.reset();
    EXPECT_FALSE(bool(host.OnSQLPost));
    EXPECT_FALSE(bool(host.OnPostFromIview));
    host.Evaluate(QStringLiteral("setcaption({qty},{Amount})"));
    EXPECT_EQ(captions, QStringList({"qty=Amount"})) << "the host's own handler is back";

    // An engine freed while it still holds the evaluator gives it back too.
    auto engine = std::make_unique<TDoCoreAction>(Store.get());
    engine->SetParser(&host);
    // This engine is created directly, so its root is set by hand. Doc still holds the script from
    // the start of the test.
    engine->root = Doc->DocumentElement();
    engine->EvalUserDefinedTask(Doc->DocumentElement());
    // Freed without ReSetParser, so the destructor itself must remove the engine's handlers and
    // put the host's back.
    engine.reset();
    EXPECT_FALSE(bool(host.OnSQLPost));
    host.Evaluate(QStringLiteral("setcaption({a},{b})"));
    // The count grows from one to two only if the second call reached the host's own handler.
    EXPECT_EQ(captions.size(), 2);
}

TEST_F(ScriptTest, InstallersAddHandlersAfterTheEnginesOwn)
{
    int installed = 0;
    // The installer list is shared by all engines, and the lambda refers to the local counter. It
    // must be taken out again before this test ends, or later tasks would write to a variable that
    // is gone.
    TDoCoreAction::HandlerInstallers().push_back([&](TDoCoreAction&, TMarvexEVAL& p) {
        ++installed;
        p.OnShowMessage = [](const QString& m) { return m; };
    });
    Script({"x := 1"});
    Engine->EvalUserDefinedTask(Doc->DocumentElement());
    TDoCoreAction::HandlerInstallers().pop_back();
    // One task run calls each installer once.
    EXPECT_EQ(installed, 1);
    EXPECT_TRUE(bool(Parser().OnShowMessage));
    // A task node without children installs nothing.
    TMarvexEVAL host(Store.get());
    // A fresh evaluator is used because the first one already received handlers from the task
    // above.
    Engine->SetParser(&host);
    SetAction(QStringLiteral("<n/>"));
    Engine->EvalUserDefinedTask(Doc->DocumentElement());
    EXPECT_FALSE(bool(host.OnSQLPost));
    // The host is a local variable, so the engine has to release it before it goes out of scope.
    Engine->ReSetParser();
}

} // namespace
