// The action engine with a database, on both servers: the data-entry engine running its actions
// on load and cancel, field access over a grid, copy and post to table.

#include "EntryServerTest.h"

#include "Errors.h"
#include "UMarvexEVAL.h"
#include "uDoCoreAction.h"
#include "uDoDebug.h"
#include "uXDS.h"

namespace {

// The tests count these elements and look them up by their apply and applyon texts, so a fourth
// action or a changed text means changing the assertions too. The post step in onload has no host
// handler here and ends in an error text, while the single step of the third action raises.
const char* const kActions =
    "<actions cat=\"actions\">"
    "<onload apply=\"After DBLoad\" localnum=\"1\"><s1 op=\"5\" task=\"scripts\"><n><s><l>loaded := {yes}</l></s></n></s1>"
    "<s2 op=\"0\"/><s3 op=\"5\" task=\"post\"/></onload>"
    "<oncancel apply=\"after cancel transaction\" localnum=\"1\"><s1 op=\"5\" task=\"user defined task\"><n><s>"
    "<l>cancelled := {yes}</l></s></n></s1></oncancel>"
    "<broken apply=\"On broken\" applyon=\"never\" localnum=\"1\"><s1 task=\"new\"/></broken>"
    "</actions>";

// Adds the action engine to the database fixture. The engine is reached through a global factory,
// so it has to be installed for each test and withdrawn again afterwards.
class ActionServer : public EntryServerTest {
protected:
    void SetUp() override
    {
        EntryServerTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it is asked for here before
        // the session's settings are touched.
        if (IsSkipped())
            return;
        InstallActionEngine();
        gf->StartPath = Home() + u'/';
        gf->userroles = QStringLiteral("default");
    }
    void TearDown() override
    {
        // The factory outlives the fixture. Left set, it would give forms of later tests in the
        // same program an engine they do not expect.
        DoCoreActionFactory() = nullptr;
        EntryServerTest::TearDown();
    }
};

TEST_P(ActionServer, FormsRunTheirActionsOnLoadAndCancel)
{
    // The first form only makes a record. The load and cancel below use forms of their own, so the
    // variables they check cannot come from this save.
    auto f = MakeForm(QLatin1String(kActions));
    Submit(*f);
    SaveThroughCaller(*f);
    const double id = f->LastSavedId;
    ASSERT_GT(id, 0);

    auto load = MakeForm(QLatin1String(kActions));
    // All three actions are registered, including the two that loading does not run.
    ASSERT_EQ(load->EventList.size(), 3u);
    // Loading runs onload to its end: the variable proves the script step, and the error text
    // proves that the third step was reached after the one with op 0.
    load->LoadData(id);
    EXPECT_EQ(load->Parser->GetVarValue(QStringLiteral("loaded")), QStringLiteral("yes")) << "every step ran";
    EXPECT_EQ(load->ErrorStr, QStringLiteral("No host handler for the task post"));
    EXPECT_FALSE(bool(load->Parser->OnSQLPost)) << "the evaluator came back with its own events";

    auto cancel = MakeForm(QLatin1String(kActions));
    cancel->LoadData(id);
    cancel->CreateMapObjects();
    InTransaction([&] { cancel->CancelData(id, "by action"); });
    EXPECT_EQ(cancel->Parser->GetVarValue(QStringLiteral("cancelled")), QStringLiteral("yes"));
    // The query needs no condition because t holds just the one record saved at the top of the
    // test.
    EXPECT_EQ(DbAdmin->Scalar("select cancel from t"), "T");

    // A failing action raises to the caller, and the evaluator still comes back.
    auto failing = MakeForm(QLatin1String(kActions));
    EXPECT_THROW(failing->ExecuteAction(QStringLiteral("On broken"), QStringLiteral("never")), EQvError);
    TDoCoreAction kept(Provider.get());
    failing->act = &kept;
    // The engine has an evaluator of its own and must hold the same pointer again after the
    // action, even when the action leaves by an exception.
    TEVAL* own = kept.CoreParser;
    EXPECT_THROW(failing->ExecuteAction(QStringLiteral("On broken"), QStringLiteral("never")), EQvError);
    EXPECT_EQ(kept.CoreParser, own);
    // The engine is a local declared after the form and so is destroyed before it. The form must
    // not keep a pointer to it.
    failing->act = nullptr;
}

TEST_P(ActionServer, FieldAccessOverTheRowsOfAGrid)
{
    auto f = MakeForm();
    Submit(*f, {"a", "b", "c"});
    TDoCoreAction engine(Provider.get());
    // The engine borrows the form's store, so the form has to outlive the use of it.
    engine.StoreData = f->StoreData.get();
    IXMLDocument x = LoadXMLData(QStringLiteral("<n><fieldvalues><e n=\"qty\" v=\"Hide\"/><e n=\"docno\" v=\"disable\"/>"
                                                "<e n=\"nosuch\" v=\"hide\"/><e n=\"amt\" v=\"\"/></fieldvalues></n>"));
    engine.FieldAccess(x->DocumentElement());
    // A grid field gives one entry for each row, named by field, three-digit row and frame: row 2
    // of qty is qty002F2. The header field docno has row 000 and frame 0. Actions come out in
    // lower case, while the unknown field and the empty action add nothing. The array stays open,
    // with a trailing comma.
    EXPECT_EQ(engine.formControlNode,
              QStringLiteral("{\"formcontrol\":[{\"fldname\":\"qty001F2\",\"fldact\":\"hide\"},{\"fldname\":\"qty002F2\",\"fldact\":\"hide\"},"
                             "{\"fldname\":\"qty003F2\",\"fldact\":\"hide\"},{\"fldname\":\"docno000F0\",\"fldact\":\"disable\"},"));
    auto empty = MakeForm();
    TDoCoreAction second(Provider.get());
    second.StoreData = empty->StoreData.get();
    second.FieldAccess(x->DocumentElement());
    // A grid without rows still gets an entry for row 1, so the access also holds for the first
    // row to be typed.
    EXPECT_TRUE(second.formControlNode.startsWith(QStringLiteral("{\"formcontrol\":[{\"fldname\":\"qty001F2\",\"fldact\":\"hide\"},"
                                                                 "{\"fldname\":\"docno000F0\"")));
    // Captions: only fields of the structure; a leading ":" names a variable.
    engine.CoreParser->RegisterVar(QStringLiteral("cap"), u'c', QStringLiteral("Quantity"));
    // Starts the text afresh, so that the comparison below sees only the caption entries.
    engine.formControlNode = QStringLiteral("{\"formcontrol\":[");
    engine.SetFieldCaption(QStringLiteral("nosuch"), QStringLiteral("x"));
    // The blank before the colon does not stop the lookup of the variable, yet a plain caption
    // such as " Total" keeps its blank.
    engine.SetFieldCaption(QStringLiteral("qty"), QStringLiteral(" :cap"));
    engine.SetFieldCaption(QStringLiteral("amt"), QStringLiteral(" Total"));
    EXPECT_EQ(engine.formControlNode, QStringLiteral("{\"formcontrol\":[{\"fldname\":\"qty\",\"setcaption\":\"Quantity\"},"
                                                     "{\"fldname\":\"amt\",\"setcaption\":\" Total\"},"));
}

TEST_P(ActionServer, CopyToTableInsertsUpdatesAndKeepsNoAppend)
{
    const QString n = Num();
    DbAdmin->Exec("create table cpt (cptid " + n + "(16), code varchar(10), qty " + n + "(12,2), note varchar(20))");
    DbAdmin->Exec("create table cpu (cpuid " + n + "(16), code varchar(10), qty " + n + "(12,2))");
    TDoCoreAction engine(Provider.get());
    TMarvexEVAL& p = *engine.CoreParser;
    // The variable named after the table with _ID holds the name of its key column, so rows of cpt
    // are found by code.
    p.RegisterVar(QStringLiteral("cpt_ID"), u'c', QStringLiteral("code"));
    p.RegisterVar(QStringLiteral("code"), u'c', QStringLiteral("A1"));
    p.RegisterVar(QStringLiteral("qty"), u'n', QStringLiteral("1234.5"));
    engine.InitCopyToTable(QStringLiteral("cpt, cpu"));
    // One letter for each table, in the order of the list: F lets cpt take a new row, T forbids it
    // for cpu.
    engine.NoAppend = QStringLiteral("FT");
    engine.CopyToTable(QStringLiteral("cpt, cpu"));
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from cpt"), "1");
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from cpu"), "0") << "no new row for the second table";
    EXPECT_EQ(DbAdmin->Scalar("select note from cpt"), "") << "a column without a variable keeps its default";
    p.RegisterVar(QStringLiteral("qty"), u'n', QStringLiteral("7"));
    // The code is still A1, so the row is found and its qty goes from 1234.5 to 7 without a second
    // row.
    engine.CopyToTable(QStringLiteral("cpt"));
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from cpt"), "1");
    EXPECT_EQ(DbAdmin->Scalar("select qty from cpt").toDouble(), 7.0);
    // A table or key name that is no identifier is refused before any statement.
    p.RegisterVar(QStringLiteral("cx_ID"), u'c', QStringLiteral("id; drop table cpt"));
    EXPECT_THROW(engine.InitCopyToTable(QStringLiteral("cx")), EQvError);
    // Here the bad text stands in the table list itself, not in the key variable. The count
    // afterwards shows that the table was not dropped.
    EXPECT_THROW(engine.InitCopyToTable(QStringLiteral("cpt;drop table cpt")), EQvError);
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from cpt"), "1");
}

// A number variable holds the display's text; the row and a statement's literal take its value
// under a decimal comma.
TEST_P(ActionServer, PostToTableWritesANumberWithItsValueUnderADecimalComma)
{
    DbAdmin->Exec("create table pt (ptid " + Num() + "(16), code varchar(10), amt " + Num() + "(12,2))");
    const TScopedDotGroupSeparator comma(*gf);
    TDoCoreAction engine(Provider.get());
    engine.CoreParser->RegisterVar(QStringLiteral("amount"), u'n', QStringLiteral("1.234,50"));
    // The temporary document lives until the end of this statement, which keeps its element valid
    // for the whole call.
    engine.PostToTable(
        LoadXMLData(QStringLiteral("<p table=\"pt\" primary=\"code\"><code>A</code><amt>:amount</amt></p>"))->DocumentElement());
    EXPECT_EQ(DbAdmin->Scalar("select amt from pt where code = 'A'").toDouble(), 1234.5);
    // The group dot goes, the decimal comma becomes a point and the trailing zero stays: 1.234,50
    // gives 1234.50, which can stand in a statement.
    EXPECT_EQ(engine.GetPValue(QStringLiteral("amount")), QStringLiteral("1234.50"));
}

TEST_P(ActionServer, PostToTableFindsRowsByBoundKeys)
{
    const QString n = Num();
    DbAdmin->Exec("create table pt (ptid " + n + "(16), code varchar(10), amt " + n + "(12,2), dt " + Stamp() + ")");
    TDoCoreAction engine(Provider.get());
    TMarvexEVAL& p = *engine.CoreParser;
    p.RegisterVar(QStringLiteral("amount"), u'n', DisplayNumber("1,234.50")); // as the display writes it
    const auto post = [&](const QString& xml) { engine.PostToTable(LoadXMLData(xml)->DocumentElement()); };
    post(QStringLiteral("<p table=\"pt\" primary=\"code\"><code>A'1</code><amt>:amount</amt></p>"));
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from pt"), "1");
    EXPECT_EQ(DbAdmin->Scalar("select amt from pt").toDouble(), 1234.5);
    // The XML does not name ptid, so the post itself has to supply the new row's id.
    EXPECT_NE(DbAdmin->Scalar("select ptid from pt"), "");
    // The same key finds the row again, so this post updates it. The quote in the key has to
    // survive both the insert and this search.
    post(QStringLiteral("<p table=\"pt\" primary=\"code\"><code>A'1</code><amt>5</amt></p>"));
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from pt"), "1");
    EXPECT_EQ(DbAdmin->Scalar("select amt from pt").toDouble(), 5.0);
    post(QStringLiteral("<p table=\"pt\" primary=\"code\" noappend=\"True\"><code>B</code><amt>1</amt></p>"));
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from pt"), "1") << "noappend True writes nothing";
    post(QStringLiteral("<p table=\"pt\" primary=\"code\" noappend=\"true\"><code>B</code><amt>1</amt></p>"));
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from pt"), "2") << "only the exact word counts";
    post(QStringLiteral("<p table=\"pt\" primary=\"\"><code>B</code></p>"));
    post(QStringLiteral("<p table=\"pt\"><code>B</code></p>"));
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from pt"), "4") << "no key: always a new row";
    // An empty table name is passed over without an exception.
    post(QStringLiteral("<p table=\"\"><code>C</code></p>"));
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from pt"), "4");
    // Names that are no identifiers are refused; a value is only ever bound.
    EXPECT_THROW(post(QStringLiteral("<p table=\"pt\" primary=\"id; drop table x\"><code>B</code></p>")), EQvError);
    EXPECT_THROW(post(QStringLiteral("<p table=\"pt where 1=1\" primary=\"code\"><code>B</code></p>")), EQvError);
    post(QStringLiteral("<p table=\"pt\" primary=\"code\"><code>x' or 1=1</code><amt>9</amt></p>"));
    // Spliced into the statement, the key would match every row and set them all to 9. Bound, it
    // matches none and one new row is made.
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from pt where amt = 9"), "1");
    // A date key that does not read is logged and replaced by the dummy date.
    p.RegisterVar(QStringLiteral("when"), u'd', QStringLiteral("not a date"));
    // Sends the debug log to a file of this test, which is read back below.
    gf->DoDebug->Qvp_logfname = HomePath(QStringLiteral("post.log"));
    try {
        post(QStringLiteral("<p table=\"pt\" primary=\"dt\"><dt>:when</dt><code>D</code></p>"));
    } catch (const std::exception&) {
        // the dummy date may not be a value this column takes; the log line is what counts here
    }
    QFile log(HomePath(QStringLiteral("post.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("\\uDoCoreAction\\PostToTable - 'not a date' is not a valid date and time"));
}

// Each test runs twice, once for each server, with the parameter choosing the server.
INSTANTIATE_TEST_SUITE_P(Servers, ActionServer, ::testing::Values("PG", "MY"));

} // namespace
