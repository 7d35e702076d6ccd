// The definition side on both servers: workflow ids and rows, attachments, history tables,
// user fields, delegations and condition texts.

#include "WorkflowServerTest.h"

#include "ClientDataSet.h"
#include "DateTime.h"
#include "Errors.h"
#include "Format.h"
#include "UserInterface.h"

#include <set>

namespace {

// Comparing as sets leaves out the order of the entries, for results whose row order a test does
// not want to pin. A repeated entry collapses too, so equal sets do not prove equal lengths.
std::set<QString> AsSet(const QStringList& l)
{
    return {l.begin(), l.end()};
}

// Each test gets its own TWorkflow on top of the connection the base fixture sets up, and runs
// once per server named in the instantiation at the end.
class Workflow : public WorkflowServerTest {
protected:
    void SetUp() override
    {
        WorkflowServerTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be checked here
        // as well. W then stays null, and TearDown copes because resetting an empty unique_ptr
        // does nothing.
        if (IsSkipped())
            return;
        W = std::make_unique<TWorkflow>(Provider.get());
    }
    void TearDown() override
    {
        // W was built on the raw Provider pointer, so it has to go before the base fixture tears
        // down what that pointer refers to.
        W.reset();
        WorkflowServerTest::TearDown();
    }

    // Parsed afresh on every call, so the document given to SaveWorkflow and the one a test later
    // compares with are built separately.
    IXMLDocument Props() { return LoadXMLData(WorkflowData("props_two_level.xml")); }
    // Only id, caption and content vary; the mail settings are fixed, and the test of the saved
    // row expects exactly these values. Leaving content empty is what makes appemail come out as
    // F, while any text in it gives T.
    void Save(const QString& id, const QString& caption, const QString& content = QString())
    {
        W->SaveWorkflow(id, caption, Props(), content, "http://approve.example/wf", "PO waiting", false, "", true,
                        "cc@example.test", "bcc@example.test");
    }

    std::unique_ptr<TWorkflow> W;
};

// Answers every question with the given button and records the texts.
class AnswerUI : public TUserInterface {
public:
    explicit AnswerUI(TModalResult r) : Answer(r) {}
    // Plain messages land in the same list as questions, so comparing Asked with an exact list
    // also proves that no other message was shown.
    void ShowMessage(const QString& t) override { Asked << t; }
    TModalResult MessageDlg(const QString& t, TMsgDlgType, TMsgDlgButtons, TMsgDlgBtn) override
    {
        Asked << t;
        return Answer;
    }
    // The input dialogs behave as if cancelled and leave the caller's string untouched.
    bool InputQuery(const QString&, const QString&, QString&) override { return false; }
    bool InputPassword(const QString&, const QString&, QString&) override { return false; }
    bool FileDialog(bool, QString&) override { return false; }
    void ProgressStart(const QString&, int) override {}
    void ProgressPosition(int) override {}
    void ProgressEnd() override {}
    void ShowStatus(const QString&) override {}
    void ProcessMessages() override {}
    TModalResult Answer;
    QStringList Asked;
};

TEST_P(Workflow, IdsCountByNumberNotByText)
{
    // With no workflow stored yet, numbering starts at 1.
    EXPECT_EQ(W->GetId(), "WK1");
    for (int i = 1; i <= 10; ++i)
        Save("WK" + QString::number(i), "Flow " + QString::number(i));
    // By text WK9 would be the highest of the ten and the next id would be WK10, which is taken.
    // By number the highest is 10, so WK11 follows.
    EXPECT_EQ(W->GetId(), "WK11");
    const QStringList list = W->ListWorkflows();
    ASSERT_EQ(list.size(), 10);
    // The list, unlike the id count, is in text order: WK1, WK10, WK2 and so on. Each entry has
    // the form id=caption.
    EXPECT_EQ(list[1], "WK10=Flow 10");
    EXPECT_EQ(list[2], "WK2=Flow 2");
}

TEST_P(Workflow, SaveAddsCcAndBccThenWritesTheMailSettingsAndProps)
{
    // The column must be missing at the start, or finding it after the save would prove nothing.
    ASSERT_FALSE(Provider->FieldFound("bcc", "qvworkflow"));
    Save("WK1", "PO approval");
    EXPECT_TRUE(Provider->FieldFound("bcc", "qvworkflow"));
    auto row = SelectRows(*Session, "select appemail, url, mailsub, chkms, auth, cc, bcc, wno from qvworkflow where name='WK1'");
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(row[0].mid(0, 7), QStringList({"F", "http://approve.example/wf", "PO waiting", "F", "T",
                                             "cc@example.test", "bcc@example.test"}));
    // wno holds the number of the id, 1 for WK1. It is compared as a number because the servers
    // may write the same numeric value as different text.
    EXPECT_EQ(row[0][7].toDouble(), 1);
    // Saved again with content: the same row, appemail T, the props read back whole.
    Save("WK1", "PO approval", "Line one\r\n:qvp_workflowstatus");
    EXPECT_EQ(Count("qvworkflow"), "1");
    EXPECT_EQ(SelectRows(*Session, "select appemail from qvworkflow")[0][0], "T");
    EXPECT_EQ(W->GetWorkflowprops("WK1")->XML(), Props()->XML());
    // An unknown id gives a document with an empty root, not an exception or a null document.
    EXPECT_EQ(W->GetWorkflowprops("WK9")->XML(), Xml("<root></root>")->XML());
}

TEST_P(Workflow, ANameWithoutDigitsIsAConversionErrorAndWritesNothing)
{
    // X1 does hold a digit, but as its second character. The ids saved successfully in these
    // tests, such as WK1 and W'1, have their number from the third character on.
    EXPECT_THROW(Save("X1", "Bad"), EConvertError);
    EXPECT_EQ(Count("qvworkflow"), "0");
}

TEST_P(Workflow, AnAttachedWorkflowIsKeptAndAFreeOneRemoved)
{
    Save("WK1", "PO approval");
    Save("WK2", "Spare");
    W->SaveAttach("WK1", "po", "", "", "t", "t", "f");
    // The refusal comes back as a message in the return value, so a caller has to read the text to
    // learn whether the workflow is gone.
    EXPECT_EQ(W->Remove("PO approval", "WK1"), "Workflow has been attached to a transaction. Cannot Remove.");
    EXPECT_EQ(Count("qvworkflow", "name='WK1'"), "1");
    EXPECT_EQ(W->Remove("Spare", "WK2"), "Workflow Spare has been Removed");
    EXPECT_EQ(Count("qvworkflow", "name='WK2'"), "0");
    // The version form removes the attachments too.
    EXPECT_EQ(W->Remove("PO approval", "WK1", "1"), "Workflow PO approval has been Removed");
    EXPECT_EQ(Count("qvattachworkflow"), "0");
}

TEST_P(Workflow, DuplicateCaptions)
{
    Save("WK1", "PO approval");
    // The caption check ignores case.
    EXPECT_TRUE(W->CheckDuplicate("po APPROVAL"));
    EXPECT_FALSE(W->CheckDuplicate("other"));
    // A workflow may keep its own caption when saved again: the row with the given id is not
    // counted as a duplicate, while the same caption under another id is.
    EXPECT_FALSE(W->CheckDuplicateCaption("PO approval", "WK1"));
    EXPECT_TRUE(W->CheckDuplicateCaption("PO approval", "WK2"));
}

TEST_P(Workflow, AttachingCutsTheConditionAtIifAndMakesTheHistoryTable)
{
    StorePo();
    Save("WK1", "PO approval");
    Save("WK2", "Small");
    // The results are left in Wschema and WPtable instead of being returned. The schema carries
    // its trailing dot, so it can be put straight in front of a table name.
    W->GetSchemaAndTables("po");
    EXPECT_EQ(W->Wschema, Sales + ".");
    EXPECT_EQ(W->WPtable, "po");
    // SType ends up in the subtype column of the attachment, and the lookup by structure and type
    // below depends on it.
    W->SType = "tstructs";
    // The three flags differ in value or case (t, T, y), so the checks further down can tell which
    // one landed where. The assignment in front of iif must not reach wf_condition.
    W->SaveAttachInfo("(amount Greater Than 1000)", "WK1", "po", "a := 1; iif(amount>1000,'T','F')", "t", "T", "y");
    W->SaveAttachInfo("", "WK2", "po", "IIF(amount>1000,'T','F')", "", "", "");
    const auto rows = SelectRows(*Session, "select wkid, wf_condition, subtype from qvattachworkflow order by wkid", {}, "<null>");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], QStringList({"WK1", "iif(amount>1000,'T','F')", "tstructs"}));
    // Null and empty text both count as no condition here, so the test does not depend on which of
    // them is stored.
    EXPECT_TRUE(rows[1][1].isEmpty() || rows[1][1] == "<null>");
    // With arguments GetId looks up the workflow attached to a structure; without them, as in the
    // first test, it works out the next free id. No match gives an empty string.
    EXPECT_EQ(W->GetId("po", "tstructs"), "WK1");
    EXPECT_EQ(W->GetId("po", "iviews"), "");
    // The history table is named after the primary table with workflow added, and sits in the
    // structure's own schema.
    EXPECT_EQ(Columns(Sales, "poworkflow"),
              QStringList({"recordid", "comments", "updusername", "app_datetime", "app_level", "app_desc"}));
    EXPECT_EQ(Columns(Sales, "po"), QStringList({"poid", "docno", "region", "wkid", "app_level", "app_desc"}));
    // The structure name is matched without regard to case, and the order of the names is left
    // open.
    EXPECT_EQ(AsSet(W->GetWorkflowNames("PO").split(',')), AsSet({"WK1~PO approval", "WK2~Small"}));
    EXPECT_EQ(W->GetWorkflowNames("none"), "");
    EXPECT_EQ(W->GetWorkflowConditions("po", "").value(0), "WK1~PO approval$(amount Greater Than 1000)");
    // Empty fields keep their place between the dollar signs. After the tilde come t, T, empty, y,
    // two more empties and then the expression, so a reader can split by position.
    EXPECT_EQ(W->GetWorkflowConditions("", "wk1"),
              QStringList({"(amount Greater Than 1000)~t$T$$y$$$iif(amount>1000,'T','F')"}));
    IXMLDocument d = W->GetAttachDetails("po");
    TXMLNode wk1 = d->DocumentElement().ChildNodes().FindNode("WK1");
    ASSERT_TRUE(wk1);
    EXPECT_EQ(wk1.Attributes("caption"), "PO approval");
    // The capital T shows that edit comes from the second of the three flags passed to
    // SaveAttachInfo, not from the first.
    EXPECT_EQ(wk1.Attributes("edit"), "T");
    EXPECT_EQ(W->GetAttachDetails("po", "WK1")->DocumentElement().ChildNodes().Count(), 1);
}

TEST_P(Workflow, ATableWithWkidIsLeftAloneAndAStructureWithoutSchemaHasNoPrefix)
{
    DbAdmin->Exec("create table pq (pqid " + Num() + "(16), wkid varchar(15))");
    // An existing wkid column is taken as the sign that the table is already prepared: app_level
    // and app_desc are not added either.
    W->AlterPrimaryTable("pq");
    EXPECT_EQ(Columns(Pg ? "public" : Db, "pq"), QStringList({"pqid", "wkid"}));
    // The definition names no schema, and its second dc names another table, which must not become
    // the primary table.
    Provider->SetStructure("tstructs", "pq", "No schema",
                           Xml("<pq><pq cat=\"tstruct\"><a1>pq</a1></pq><dc1 cat=\"dc\"><a5>pq</a5></dc1>"
                                       "<dc2 cat=\"dc\"><a5>other</a5></dc2></pq>"),
                           false);
    W->GetSchemaAndTables("pq");
    EXPECT_EQ(W->Wschema, "");
    EXPECT_EQ(W->WPtable, "pq");
    EXPECT_TRUE(W->createWorkTables("", "pqWorkflow", "pq"));
    // Counting zero rows also proves that the table exists, since the query would fail without it.
    EXPECT_EQ(Count("pqworkflow"), "0");
}

TEST_P(Workflow, AMultiConditionSaveLeavesTheAttachmentRowsAlone)
{
    Save("WK1", "PO approval");
    W->SaveAttach("WK1", "po", "iif(amount>5,'T','F')", "(amount Greater Than 5)", "t", "t", "t");
    const IXMLDocument multi = Xml("<root><set><l1>qvpworkflow := {PO approval}</l1></set></root>");
    EXPECT_TRUE(W->SaveMultiCondAttach("po", multi));
    // The second save must write over the multi-condition row. One ordinary attachment plus one
    // such row makes the two counted next.
    EXPECT_TRUE(W->SaveMultiCondAttach("po", multi));
    EXPECT_EQ(Count("qvattachworkflow"), "2");
    EXPECT_EQ(SelectRows(*Session, "select wf_condition from qvattachworkflow where wkid='WK1'")[0][0],
              "iif(amount>5,'T','F')");
    EXPECT_EQ(W->GetMultiCondAttachDetails("po")->XML(), multi->XML());
    EXPECT_EQ(W->GetMultiCondAttachDetails("zz")->XML(), Xml("<root></root>")->XML());
    // A structure without attachment rows gets its multi-condition row all the same.
    EXPECT_TRUE(W->SaveMultiCondAttach("inv", multi));
    EXPECT_EQ(Count("qvattachworkflow", "transid='inv'"), "1");
    // Deleting by structure takes the ordinary attachment and the multi-condition row together.
    W->DeleteAttaches("po");
    EXPECT_EQ(Count("qvattachworkflow", "transid='po'"), "0");
}

// Ids, captions and structure names with quotes, backslashes (MariaDB reads one in a literal as
// an escape unless told otherwise) and text that looks like SQL are only values: each statement
// touches exactly the rows of its own name.
TEST_P(Workflow, OddIdsCaptionsAndStructureNamesTouchExactlyTheirRows)
{
    // The C++ escapes stand for the ids W'1 and W\2 and the structure name p'\. A trailing
    // backslash is the hardest case, as in a literal it could swallow the closing quote. Both ids
    // still have their number from the third character on, so they can be saved.
    const QString quote = "W'1", slash = "W\\2", cap = "It's \\ a 'cap'", sqlish = "x' or '1'='1", trans = "p'\\";
    // Values are passed apart from the SQL text, so the checks themselves do not rely on any
    // quoting.
    const auto rows = [&](const QString& sql, const QStringList& values) { return SelectRows(*Session, sql, values); };
    Save(quote, cap);
    Save(slash, sqlish);
    Save("WK3", "plain");
    EXPECT_EQ(rows("select caption from qvworkflow where name = :n", {quote}), QList<QStringList>({{cap}}));
    EXPECT_EQ(rows("select caption from qvworkflow where name = :n", {slash}), QList<QStringList>({{sqlish}}));
    // The props went to the row of the id.
    EXPECT_EQ(rows("select count(*) from qvworkflow where name = :n and props is not null", {slash}),
              QList<QStringList>({{"1"}}));
    EXPECT_TRUE(W->CheckDuplicate(cap.toUpper()));
    EXPECT_TRUE(W->CheckDuplicate(sqlish));
    // Pasted into a statement unquoted, this text would match every row and report a duplicate.
    EXPECT_FALSE(W->CheckDuplicate("plain' or '1'='1"));
    EXPECT_FALSE(W->CheckDuplicateCaption(cap, quote));
    EXPECT_TRUE(W->CheckDuplicateCaption(cap, slash));

    // Three different pairs of workflow and structure. The slash id appears under two structures,
    // which the later steps need.
    W->SaveAttach(quote, trans, "iif(a,'T','F')", "(it's)", "t", "t", "t");
    W->SaveAttach(slash, trans, "iif(b,'T','F')", "(b \\ 1)", "t", "t", "t");
    W->SaveAttach(slash, "po", "iif(c,'T','F')", "(c)", "t", "t", "t");
    // Saved again: the row of the pair is written over, not doubled.
    W->SaveAttach(quote, trans, "iif(a,'T','F')", "(it's)", "f", "t", "t");
    // The fifth argument of SaveAttach is the one stored in wf_cancel; changing it from t to f
    // shows that the second save took effect.
    EXPECT_EQ(rows("select wf_cancel from qvattachworkflow where transid = :t and wkid = :w", {trans, quote}),
              QList<QStringList>({{"f"}}));
    EXPECT_EQ(Count("qvattachworkflow"), "3");
    IXMLDocument one = W->GetAttachDetails(trans, slash);
    ASSERT_EQ(one->DocumentElement().ChildNodes().Count(), 1);
    EXPECT_EQ(one->DocumentElement().ChildNodes().Nodes(0).Attributes("condtext"), "(b \\ 1)");
    EXPECT_EQ(W->GetAttachDetails(trans, "W' or '1'='1")->DocumentElement().ChildNodes().Count(), 0);
    // The third argument becomes the new condition text. With the second one empty, both rows of
    // the slash id change, under the odd structure and under po.
    W->RemoveCondition(slash, "", "gone \\ 'x'");
    EXPECT_EQ(rows("select count(*) from qvattachworkflow where condtext = :c", {"gone \\ 'x'"}),
              QList<QStringList>({{"2"}}));
    EXPECT_EQ(rows("select condtext from qvattachworkflow where wkid = :w", {quote}), QList<QStringList>({{"(it's)"}}));

    // The multi-condition row of the odd structure name.
    const IXMLDocument multi = Xml("<root><set><l1>qvpworkflow := {It's}</l1></set></root>");
    EXPECT_TRUE(W->SaveMultiCondAttach(trans, multi));
    EXPECT_TRUE(W->SaveMultiCondAttach(trans, multi));
    // Two ordinary attachments and one multi-condition row, although that row was saved twice.
    EXPECT_EQ(rows("select count(*) from qvattachworkflow where transid = :t", {trans}), QList<QStringList>({{"3"}}));
    EXPECT_EQ(W->GetMultiCondAttachDetails(trans)->XML(), multi->XML());
    W->DeleteAttaches(trans);
    EXPECT_EQ(rows("select count(*) from qvattachworkflow where transid = :t", {trans}), QList<QStringList>({{"0"}}));
    // What remains is the slash id's attachment to po.
    EXPECT_EQ(Count("qvattachworkflow"), "1");

    // The plain form works here because the only attachment of this id went with its structure
    // above. The slash id is still attached to po, so the next call needs the version form.
    EXPECT_EQ(W->Remove(cap, quote), "Workflow " + cap + " has been Removed");
    EXPECT_EQ(W->Remove(sqlish, slash, "1"), "Workflow " + sqlish + " has been Removed");
    EXPECT_EQ(rows("select name from qvworkflow", {}), QList<QStringList>({{"WK3"}}));
    EXPECT_EQ(Count("qvattachworkflow"), "0");
}

TEST_P(Workflow, MovingAHistoryTableAsksBeforeOverwritingAndDropping)
{
    // The table starts in the default place without a schema. Its single row serves as a marker
    // that the contents are moved, not just the structure.
    DbAdmin->Exec("create table poworkflow (recordid " + Num() + "(16), comments varchar(250))");
    DbAdmin->Exec("insert into poworkflow values (7, 'moved')");
    AnswerUI yes(mrYes);
    {
        TScopedUI scope(yes);
        EXPECT_TRUE(W->createWorkTables("", Sales + ".", "poWorkflow", "po"));
    }
    // The target did not exist yet, so there is no overwrite question, only the one about dropping
    // the source.
    EXPECT_EQ(yes.Asked, QStringList({"Do you want to drop table poWorkflow?"}));
    EXPECT_EQ(SelectRows(*Session, "select comments from " + Sales + ".poworkflow")[0][0], "moved");
    EXPECT_FALSE(Provider->TableFound("poworkflow"));
    // Back again: the old place is free, the new one exists and the user keeps it.
    DbAdmin->Exec("create table poworkflow (recordid " + Num() + "(16))");
    // Answering no to the overwrite makes the call return false and leaves the target as it was.
    // The source made just above has no rows, so finding the marker row again proves nothing was
    // copied over it.
    AnswerUI no(mrNo);
    TScopedUI scope(no);
    EXPECT_FALSE(W->createWorkTables("", Sales + ".", "poWorkflow", "po"));
    EXPECT_EQ(no.Asked, QStringList({"Table " + Sales + ".poWorkflow already exists. Do you want to overwrite?"}));
    EXPECT_EQ(SelectRows(*Session, "select comments from " + Sales + ".poworkflow")[0][0], "moved");
}

// ---- User fields ----------------------------------------------------------------------------

TEST_P(Workflow, AUserFieldAddedTwiceIsOneColumnAndTwoRows)
{
    W->AddUserFields({"branch"}, {"c"}, {"20"});
    // The second call finds the column in place and adds none, but still records a row with the
    // next order number, 0 and then 1.
    W->AddUserFields({"branch"}, {"c"}, {"20"});
    EXPECT_TRUE(Provider->FieldFound("branch", "qvusers"));
    EXPECT_TRUE(Provider->FieldFound("branch", "qvtasks"));
    const auto rows = SelectRows(*Session, "select fldname, fldtype, fldwidth, fldordno from qvtempuserfields order by fldordno");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0][0], "branch");
    EXPECT_EQ(rows[0][1], "c");
    EXPECT_EQ(rows[0][2].toDouble(), 20);
    EXPECT_EQ(rows[0][3].toDouble(), 0);
    EXPECT_EQ(rows[1][3].toDouble(), 1);
    // Two recorded rows still give the name once, after the fixed ReportingTo entry.
    EXPECT_EQ(W->GetUserIdentity(), QStringList({"ReportingTo", "branch"}));
    // The variable is looked at on each call: the same object adds Custom as soon as m_workflow is
    // set.
    gf->AppVars->Add("m_workflow=select 1");
    EXPECT_EQ(W->GetUserIdentity(), QStringList({"ReportingTo", "branch", "Custom"}));
}

TEST_P(Workflow, BadUserFieldsAreRefusedBeforeAnythingIsWritten)
{
    struct Case {
        QStringList names, types, widths;
    };
    // In the first two cases a valid zone comes before the bad entry, so code that checked and
    // wrote field by field would leave zone behind. The whole input has to be checked first.
    const Case cases[] = {{{"zone", "reg ion"}, {"c", "c"}, {"5", "20"}},
                          {{"zone", "region2"}, {"c", "c"}, {"5", "2a"}},
                          {{"zone;drop"}, {"c"}, {"5"}},
                          {{"zone"}, {"c"}, {""}}};
    for (const Case& c : cases) {
        EXPECT_THROW(W->AddUserFields(c.names, c.types, c.widths), EQvError) << c.names.join(",").toStdString();
        EXPECT_FALSE(Provider->FieldFound("zone", "qvusers"));
        // The table of recorded fields must not appear either, so creating it also has to wait
        // until the input is accepted.
        EXPECT_FALSE(Provider->TableFound("qvtempuserfields"));
    }
}

TEST_P(Workflow, OnlyRecordedUserFieldsAreDropped)
{
    W->AddUserFields({"branch"}, {"c"}, {"20"});
    // branch is recorded and comes first, username is not. The whole call is refused, so branch
    // has to survive as well.
    EXPECT_THROW(W->DeleteUserFields({"branch", "username"}), EQvError);
    EXPECT_TRUE(Provider->FieldFound("username", "qvusers"));
    EXPECT_TRUE(Provider->FieldFound("branch", "qvusers"));
    // An empty list is accepted without an exception.
    W->DeleteUserFields({});
    // Names are matched without regard to case, and the column goes from both tables along with
    // its recorded row.
    W->DeleteUserFields({"BRANCH"});
    EXPECT_FALSE(Provider->FieldFound("branch", "qvusers"));
    EXPECT_FALSE(Provider->FieldFound("branch", "qvtasks"));
    EXPECT_EQ(Count("qvtempuserfields"), "0");
}

// ---- Delegations ----------------------------------------------------------------------------

// The dates are typed as the display writes them, as a user types them into the dialog.
TEST_P(Workflow, DelegationsAreSavedListedAndRemoved)
{
    // Built with the format in force, so the test does not depend on how dates are displayed.
    const auto shown = [&](int y, int m, int d) { return DateToStr(EncodeDate(y, m, d), gf->ShortDateFormat); };
    const QString feb1 = shown(2026, 2, 1), feb27 = shown(2026, 2, 27), feb28 = shown(2026, 2, 28),
                  mar5 = shown(2026, 3, 5);
    // The counts below start from zero, whatever delegations the setup put in.
    DbAdmin->Exec("delete from qvdelegateusers");
    EXPECT_EQ(W->SaveDelegation("m1", "m2", feb1, feb28), "");
    // An end of blanks only is treated as no end and stored as null.
    EXPECT_EQ(W->SaveDelegation("m1", "f1", mar5, "  "), "");
    // Turning 28 into 31 gives 31 February in the right format, so it is the date itself that is
    // refused. SaveDelegation reports this as text and writes no row.
    const QString bad = W->SaveDelegation("m1", "a1", QString(feb28).replace("28", "31"), "");
    EXPECT_FALSE(bad.isEmpty());
    EXPECT_EQ(Count("qvdelegateusers"), "2");
    const auto rows = SelectRows(*Session, "select touser, fromdate, todate from qvdelegateusers order by touser", {}, "<null>");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0][0], "f1");
    // The date may come back in the display format or in ISO form, so both are accepted.
    EXPECT_TRUE(rows[0][1].startsWith(mar5) || rows[0][1].startsWith("2026-03-05")) << rows[0][1].toStdString();
    EXPECT_EQ(rows[0][2], "<null>");
    IXMLDocument d = W->LoadDelegations();
    ASSERT_EQ(d->DocumentElement().ChildNodes().Count(), 2);
    EXPECT_EQ(d->DocumentElement().ChildNodes()[0].NodeName(), "row1");
    // f1 is listed first although it was saved second.
    EXPECT_EQ(d->DocumentElement().ChildNodes()[0].Attributes("touser"), "f1");
    EXPECT_EQ(d->DocumentElement().ChildNodes()[1].Attributes("todate").isEmpty(), false);
    // Removal matches all four values; an empty end matches the delegation without one.
    EXPECT_EQ(W->RemoveDelegation("m1", "f1", mar5, ""), "");
    // The end date is one day off, so no row goes, yet the result is empty all the same. An empty
    // result therefore does not mean that something was deleted.
    EXPECT_EQ(W->RemoveDelegation("m1", "m2", feb1, feb27), "");
    EXPECT_EQ(Count("qvdelegateusers"), "1");
    EXPECT_EQ(W->RemoveDelegation("m1", "m2", feb1, feb28), "");
    EXPECT_EQ(Count("qvdelegateusers"), "0");
    // Unlike SaveDelegation, a date that cannot be read raises an exception here.
    EXPECT_THROW(W->RemoveDelegation("m1", "m2", "not a date", ""), EQvError);
}

// ---- Condition texts ------------------------------------------------------------------------

struct CondRow {
    // The members carry the names of the child elements they are read from.
    QString f, o, v1, v2, j;
};

// Runs the split on an empty document and flattens the elements it adds under the root into plain
// values. It returns a list, so it can only use EXPECT checks; ASSERT needs a void function.
QList<CondRow> Rows(TWorkflow& w, const QString& text)
{
    IXMLDocument d = LoadXMLData(QStringLiteral("<c/>"));
    w.ExtractFldFromConditon(text, d->DocumentElement());
    QList<CondRow> out;
    int n = 1;
    for (TXMLNode r : d->DocumentElement().ChildNodes()) {
        // The row elements must be numbered l1, l2 and so on without gaps, in the order of the
        // text.
        EXPECT_EQ(r.NodeName(), "l" + QString::number(n++));
        auto t = [&](const char* c) { return r.ChildNodes().FindNode(c).Text(); };
        out.push_back({t("f"), t("o"), t("v1"), t("v2"), t("j")});
    }
    return out;
}

TEST_P(Workflow, ConditionTextsSplitIntoRows)
{
    struct Case {
        QString text;
        QList<QStringList> rows;
    };
    // The joining word belongs to the row before it, so the last row has none. Long operators must
    // be found whole: Less Than or Equal to contains two shorter ones and a lower-case or, which
    // must not split. In the lower-case and case, the second Equal to comes back as an equals sign
    // inside the value.
    const Case cases[] = {
        {"(amount Greater Than 1000) And (region Equal to North)",
         {{"amount", "Greater Than", "1000", "", "And"}, {"region", "Equal to", "North", "", ""}}},
        {"(qty Between 10,20)", {{"qty", "Between", "10", "20", ""}}},
        {"(name Contains abc)", {{"name", "Contains", "", "", ""}}},
        {"(remarks Is Empty)", {{"remarks", "Is Empty", "", "", ""}}},
        {"(a Not Equal to 5)", {{"a", "Not Equal to", "5", "", ""}}},
        {"(a Less Than or Equal to 5)", {{"a", "Less Than or Equal to", "5", "", ""}}},
        {"(a Greater Than 1) Or (b Less Than 2) And (c Equal to x)",
         {{"a", "Greater Than", "1", "", "Or"}, {"b", "Less Than", "2", "", "And"}, {"c", "Equal to", "x", "", ""}}},
        // Lower-case joining words do not split; the whole text is one row.
        {"(a Equal to 1) and (b Equal to 2)", {{"a", "Equal to", "1) and (b = 2", "", ""}}},
        // Without parentheses the last two characters are lost.
        {"amount Greater Than 1000", {{"amount", "Greater Than", "10", "", ""}}},
        {"(nothing here)", {{"", "", "", "", ""}}},
    };
    for (const Case& c : cases) {
        const QList<CondRow> got = Rows(*W, c.text);
        // A wrong row count ends the test here, because the loop below indexes the expected rows
        // by the actual count.
        ASSERT_EQ(got.size(), c.rows.size()) << c.text.toStdString();
        for (int i = 0; i < got.size(); ++i) {
            const QStringList g{got[i].f, got[i].o, got[i].v1, got[i].v2, got[i].j};
            EXPECT_EQ(g, c.rows[i]) << c.text.toStdString();
        }
    }
}

TEST_P(Workflow, RemoveConditionChangesEveryRowOfTheWorkflow)
{
    W->SaveAttach("WK1", "po", "iif(a,'T','F')", "(a Equal to 1)", "", "", "");
    W->SaveAttach("WK1", "inv", "iif(b,'T','F')", "(b Equal to 1)", "", "", "");
    W->SaveAttach("WK2", "inv", "iif(c,'T','F')", "(c Equal to 1)", "", "", "");
    // WK1 is attached to two structures and both rows take the new text, while WK2 keeps its own
    // even though it shares inv with WK1.
    W->RemoveCondition("WK1", "", "it's gone");
    EXPECT_EQ(Count("qvattachworkflow", "condtext='it''s gone'"), "2");
    EXPECT_EQ(Count("qvattachworkflow", "wkid='WK2' and condtext='(c Equal to 1)'"), "1");
}

TEST_P(Workflow, RolesAndUsers)
{
    // The caller owns the returned data set, and the unique_ptr frees it at the end of the test.
    std::unique_ptr<TXDS> r = W->GetRoles();
    QStringList names;
    for (r->CDS->First(); !r->CDS->Eof(); r->CDS->Next())
        names << r->CDS->FieldByName("rname")->AsString();
    EXPECT_EQ(names, QStringList({"audit", "clerk", "fin", "mgr"}));
    EXPECT_EQ(W->LoadUsers().first(), "a");
}

// Without this line the TEST_P bodies would not run at all; with it each runs twice, once per
// server.
INSTANTIATE_TEST_SUITE_P(Servers, Workflow, ::testing::Values("PG", "MY"));

} // namespace
