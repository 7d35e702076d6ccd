// The workflow side of the data-entry form: the workflow field map, the approval bar and the
// status handler, with a workflow run time of the test's own in place of the workflow subsystem.
#include "EntryServerTest.h"

#include "uMDMap.h"
#include "uProvideLink.h"

namespace {

// A run time whose state the test sets; EnableToolbar answers Toolbar.
class TTestWorkflow : public TNoWorkflowRuntime {
public:
    bool EnableToolbar(const QString&, const QString&, const QString&) override { return Toolbar; }
    // Static, so a test can change the answer after the form has taken ownership of the run time.
    // The value is shared by all instances and persists, so a test sets it before relying on it.
    static inline bool Toolbar = true;
};

using DbCallWorkflow = EntryServerTest;

TEST_P(DbCallWorkflow, WorkflowFieldsAreRegisteredUnderTheirNames)
{
    auto f = MakeForm(Field("Qvp_WorkFlowFields", "<a9>True</a9><a6>accept</a6>")
                      + Field("total", "<a3>Numeric</a3><a9>True</a9><a6>accept</a6>")
                      + Field("party", "<a9>True</a9><a6>accept</a6>"));
    f->SubmitValue("total", "40", "", 0, 0, 0);
    f->SubmitValue("party", "Acme", "", 0, 0, 0);
    // Each entry is variable=field, with blanks around the equals sign ignored. "novalue" has no
    // equals sign and "nosuch" is not a field, so neither entry registers a variable.
    f->SubmitValue("Qvp_WorkFlowFields", "amt = total, cust=party,novalue,x=nosuch", "", 0, 0, 0);
    f->RegWFFields();
    EXPECT_EQ(f->Parser->GetVarValue("amt"), "40");
    // LastVarType belongs to the latest GetVarValue call, so it is checked before the next lookup.
    // It follows the field: n for the numeric total, c for party.
    EXPECT_EQ(f->Parser->LastVarType, "n");
    EXPECT_EQ(f->Parser->GetVarValue("cust"), "Acme");
    EXPECT_EQ(f->Parser->LastVarType, "c");
    EXPECT_EQ(f->Parser->VarIndex("x"), -1);
    EXPECT_EQ(f->Parser->VarIndex("novalue"), -1);
}

TEST_P(DbCallWorkflow, TheApprovalBarPublishesButtonsAndTheReadOnlyRule)
{
    // The factory is global and is only needed while MakeForm builds the form, so it is cleared
    // again right after.
    WorkflowRuntimeFactory() = [](TQvProvider*) { return std::make_unique<TTestWorkflow>(); };
    struct TCase {
        QString status;
        bool allowEdit, enabled;
        QString readonly;
    };
    // An approved record, in either case, is read-only unless AllowEdit is set, even when
    // EnabledTrans is true. For a pending one EnabledTrans decides.
    const std::vector<TCase> cases = {
        {"Approved", false, true, "true"},
        {"approved", true, true, "false"},
        {"Pending", false, false, "true"},
        {"Pending", false, true, "false"},
    };
    auto f = MakeForm();
    WorkflowRuntimeFactory() = nullptr;
    f->WorkFlow->WActList = {"approve", "Review", "other"};
    TTestWorkflow::Toolbar = true;
    TXMLNode first;
    for (const TCase& c : cases) {
        f->WorkFlow->AppStatus = c.status;
        f->WorkFlow->AllowEdit = c.allowEdit;
        f->WorkFlow->EnabledTrans = c.enabled;
        ASSERT_TRUE(f->EnableApprovalBar(1));
        if (!first)
            first = f->ApprovalNode;
        EXPECT_EQ(f->ApprovalNode, first) << "a second bar reuses the node";
        // Of the three actions, approve gives a and Review gives v, each followed by a tilde;
        // "other" adds nothing.
        EXPECT_EQ(f->ApprovalNode.Attributes("btn"), "a~v~");
        EXPECT_EQ(f->ApprovalNode.Attributes("appstatus"), c.status);
        EXPECT_EQ(f->ApprovalNode.Attributes("readonlyform"), c.readonly) << c.status.toStdString();
    }
    EXPECT_EQ(f->ApprovalNode.AttributeName(0), "btn");
    EXPECT_EQ(f->ApprovalNode.AttributeName(7), "readonlyform");
    TTestWorkflow::Toolbar = false;
    f->WorkFlow->AppStatus = "Other";
    EXPECT_FALSE(f->EnableApprovalBar(1));
    // "Pending" is left from the last case of the loop: without access the call returns false and
    // does not write "Other".
    EXPECT_EQ(f->ApprovalNode.Attributes("appstatus"), "Pending") << "no access leaves the node as it was";
}

TEST_P(DbCallWorkflow, AnApprovalOutsideASaveMakesThePosterFirst)
{
    auto f = MakeForm();
    ASSERT_FALSE(f->ProvideLink);
    f->WorkFlow->AppStatus = "Rejected";
    // Must work with no poster yet, so the call makes one and then hands "reject" to both the
    // poster and the master-detail map.
    f->DoWorkflowAction();
    ASSERT_TRUE(f->ProvideLink);
    EXPECT_EQ(f->ProvideLink->WorkFlow, "reject");
    EXPECT_EQ(f->MDMap->WorkFlow, "reject");
    f->WorkFlow->AppStatus = "approved";
    f->DoWorkflowAction();
    EXPECT_EQ(f->ProvideLink->WorkFlow, "reject") << "the status is compared exactly";
}

INSTANTIATE_TEST_SUITE_P(Servers, DbCallWorkflow, ::testing::Values("PG", "MY"));

} // namespace
