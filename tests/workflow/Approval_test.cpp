// The workflow at run time on both servers: a record saved through the data-entry form enters
// its workflow, approvers see their actions and act, returns go back, and delete, cancel and
// re-approval undo the record's workflow traces.

#include "RuntimeServerTest.h"

#include "Errors.h"
#include "uDbCall.h"
#include "uEntryServices.h"
#include "uGeneralFunctions.h"
#include "uProvideLink.h"

#include <QThread>

#include <set>

namespace {

// A record id as the text of a whole number.
QString IdText(double id)
{
    return QString::number(qint64(id));
}

std::set<QString> AsSet(const QList<QStringList>& rows, int col = 0)
{
    std::set<QString> out;
    for (const QStringList& r : rows)
        out.insert(r[col]);
    return out;
}

class Approval : public RuntimeServerTest {
protected:
    void SetUp() override
    {
        RuntimeServerTest::SetUp();
        if (IsSkipped())
            return;
        const QString n = Num(), ts = Stamp() + " null";
        DbAdmin->Exec("alter table " + Sales + ".po add sourceid " + n + "(16)");
        for (const char* c : {"mapname varchar(20)", "cancel varchar(1)", "cancelremarks varchar(100)",
                              "createdby varchar(50)", "username varchar(50)"})
            DbAdmin->Exec("alter table " + Sales + ".po add " + QString(c));
        DbAdmin->Exec("alter table " + Sales + ".po add createdon " + ts);
        DbAdmin->Exec("alter table " + Sales + ".po add modifiedon " + ts);
        DbAdmin->Exec("create table qvdelegatedtasks (fromuser varchar(30), sname varchar(10), recordid " + n
                      + "(16), delegated varchar(1), del_user varchar(30), finalapprove varchar(1), uroles varchar(250))");
        // The auditor takes tasks in these tests.
        DbAdmin->Exec("update qvusers set actflag = 'T' where username = 'a1'");
        InstallWorkflowRuntime();
    }
    void TearDown() override
    {
        WorkflowRuntimeFactory() = nullptr;
        RuntimeServerTest::TearDown();
    }

    // The data-entry form of po for a user with his groups.
    std::unique_ptr<TDbCall> Form(const QString& user, const QString& groups)
    {
        gf->username = user;
        gf->usergroup = groups;
        const QString xml = "<po name=\"po\"><po cat=\"tstruct\"><a1>po</a1><a24>" + Sales
                            + "</a24><a25>True</a25></po>" + Dc(1, "<a5>po</a5>")
                            + Field("docno", "<a12>True</a12><a2>Doc No</a2><a6>accept</a6>")
                            + Field("region", "<a12>True</a12><a2>Region</a2><a6>accept</a6>") + "</po>";
        auto f = std::make_unique<TDbCall>();
        f->qvprovider = Provider.get();
        f->Dbm = Session.get();
        f->sxml = LoadXMLData(xml);
        f->Settransid("po");
        return f;
    }

    // A new record saved by the clerk in the caller's transaction; its id.
    double SaveNew(const QString& docno = "P1", const QString& region = "north")
    {
        auto f = Form("clerk", "clerk");
        EXPECT_TRUE(f->WorkFlow->Active);
        f->SubmitValue("docno", docno, "", 0, 0, 0);
        f->SubmitValue("region", region, "", 0, 0, 0);
        QString result;
        InTransaction([&] { result = f->ValidateAndSave(); });
        EXPECT_EQ(f->ErrorStr, "");
        EXPECT_EQ(result, "");
        return IdOf(docno);
    }

    // The id of the record saved with a document number (the form clears its store after a save).
    double IdOf(const QString& docno)
    {
        return SelectRows(*Session, "select poid from " + Sales + ".po where docno = :d", {docno}).value(0).value(0).toDouble();
    }

    void InTransaction(const std::function<void()>& work)
    {
        const QString conn = Session->Connection->ConnectionName;
        Session->StartTransaction(conn);
        try {
            work();
        } catch (...) {
            Session->RollBack(conn);
            throw;
        }
        Session->Commit(conn);
    }

    // A loaded record acted on as the approval bar does; the form's ErrString after it. Each
    // step starts in a new second, so the history rows of two steps do not share a time.
    QString Act(TDbCall& f, const QString& word, double id)
    {
        QThread::sleep(1);
        f.LoadData(id);
        const int lno = f.WorkFlow->Wapplevel, elno = f.WorkFlow->EnblAppLevel;
        InTransaction([&] { f.WorkFlow->SetAction(word, "po", "po", IdText(id), "", lno, elno, false); });
        return f.WorkFlow->ErrString;
    }

    QStringList Row(double id)
    {
        return SelectRows(*Session,
                          "select wkid, app_level, app_desc, app_slevel, wfroles from " + Sales + ".po where poid = :id",
                          {IdText(id)}, "")
            .value(0);
    }
    std::set<QString> Pending(double id)
    {
        return AsSet(SelectRows(*Session, "select towhom from qvtasks where sname = 'po' and status = 1 and recordid = :id",
                                {IdText(id)}));
    }
    int HistoryRows(double id)
    {
        return SelectRows(*Session, "select * from " + Sales + ".poworkflow where recordid = :id", {IdText(id)})
            .size();
    }
    // The history by time, oldest first: user, level, code, comments.
    QList<QStringList> HistoryByTime(double id)
    {
        return SelectRows(*Session,
                          "select updusername, app_level, app_desc, comments from " + Sales
                              + ".poworkflow where recordid = :id order by " + (Pg ? "TO_TimeStamp(app_datetime,'dd-mm-yyyy hh24:mi:ss')" : "STR_TO_DATE(app_datetime,'%Y-%m-%d %H:%i:%s %p')") + ", app_desc",
                          {IdText(id)}, "");
    }
    static double ToNum(const QString& s) { return s.toDouble(); }
};

TEST_P(Approval, ARecordTravelsThroughBothLevels)
{
    const double id = SaveNew();
    EXPECT_EQ(Row(id), QStringList({"WK1", "0", "0", "0", ""}));
    EXPECT_EQ(HistoryByTime(id), QList<QStringList>({{"clerk", "0", "0", ""}}));
    const auto tasks = SelectRows(*Session,
                                  "select towhom, fromwhom, message, dueact, app_level from qvtasks where status = 1 and "
                                  "recordid = :id",
                                  {IdText(id)});
    const std::set<QString> to = AsSet(tasks);
    EXPECT_TRUE(to.count("m1") && to.count("m2"));
    EXPECT_FALSE(to.count("m3")) << "m3's role ended yesterday";
    for (const QStringList& t : tasks) {
        EXPECT_EQ(t[1], "clerk");
        EXPECT_EQ(t[2], "Purchase Order : Your Action is Required");
        EXPECT_EQ(ToNum(t[3]), 5) << "Level1's overdue action is reject";
        EXPECT_EQ(ToNum(t[4]), 0);
    }
    // Level1 is due in one day and two hours. The server counts whole minutes, which read the same
    // under every display.
    const QString minutes = Pg ? "select cast(round(extract(epoch from (dueby - now())) / 60) as integer) from qvtasks "
                                 "where towhom = 'm1'"
                               : "select timestampdiff(minute, now(), dueby) from qvtasks where towhom = 'm1'";
    const QString left = SelectRows(*Session, minutes).value(0).value(0);
    bool counted = false;
    EXPECT_NEAR(left.toInt(&counted), 26 * 60, 6) << left.toStdString();
    EXPECT_TRUE(counted) << left.toStdString();

    auto m1 = Form("m1", "mgr,clerk");
    m1->LoadData(id);
    ASSERT_TRUE(m1->ApprovalNode);
    EXPECT_EQ(m1->ApprovalNode.Attributes("btn"), "a~r~t~");
    EXPECT_EQ(m1->ApprovalNode.Attributes("lno"), "0");
    EXPECT_EQ(m1->ApprovalNode.Attributes("elno"), "1");
    EXPECT_EQ(Act(*m1, "approve", id), "");
    EXPECT_EQ(Row(id).mid(1, 2), QStringList({"1", "4"}));
    EXPECT_EQ(Pending(id), std::set<QString>({"f1", "a1"}));

    auto f1 = Form("f1", "fin");
    EXPECT_EQ(Act(*f1, "approve", id), "");
    EXPECT_EQ(Row(id).mid(1, 2), QStringList({"2", "4"}));
    EXPECT_EQ(Row(id).value(4), "audit");
    EXPECT_EQ(Pending(id), std::set<QString>({"a1"}));

    auto a1 = Form("a1", "audit");
    EXPECT_EQ(Act(*a1, "approve", id), "");
    EXPECT_EQ(Row(id).mid(1, 2), QStringList({"2", "1"}));
    ASSERT_TRUE(a1->ProvideLink);
    EXPECT_EQ(a1->ProvideLink->WorkFlow, "approve") << "the status event ran the final approval";
    EXPECT_TRUE(Pending(id).empty());

    // m1's bar is stale: nothing is written, the sentence names the last action at level 2.
    const int before = HistoryRows(id);
    InTransaction([&] { m1->WorkFlow->SetAction("approve", "po", "po", IdText(id), "", 0, 1, false); });
    EXPECT_TRUE(m1->WorkFlow->ErrString.startsWith("This transaction has been Approved by '"))
        << m1->WorkFlow->ErrString.toStdString();
    EXPECT_TRUE(m1->WorkFlow->ErrString.contains(" on ")) << m1->WorkFlow->ErrString.toStdString();
    EXPECT_EQ(HistoryRows(id), before);
    EXPECT_EQ(Row(id).mid(1, 2), QStringList({"2", "1"}));

    // The history view, newest first.
    auto* rt = dynamic_cast<TWorkflowRuntime*>(a1->WorkFlow.get());
    ASSERT_TRUE(rt);
    const IXMLDocument h2 = rt->SendHistory("po", IdText(id));
    const TXMLNode root = h2->DocumentElement();
    ASSERT_EQ(root.ChildNodes().Count(), 4);
    EXPECT_EQ(root.ChildNodes()[0].ChildNodes().FindNode("Status").Text(), "Approved");
    EXPECT_EQ(root.ChildNodes()[3].ChildNodes().FindNode("Status").Text(), "Created");
    EXPECT_EQ(root.ChildNodes()[3].ChildNodes().FindNode("Username").Text(), "clerk");
    EXPECT_EQ(root.ChildNodes()[0].ChildNodes()[0].NodeName(), "LevelNo");
}

TEST_P(Approval, ActionsOutsideTheUsersRightAreRefused)
{
    const double id = SaveNew();
    struct TCase {
        QString user, groups, word;
    };
    const TCase cases[] = {
        {"clerk", "clerk", "approve"}, // no role of Level1
        {"m3", "mgr", "approve"},      // claims the role, holds no task
        {"m1", "mgr,clerk", "approvex"},
    };
    for (const TCase& c : cases) {
        auto f = Form(c.user, c.groups);
        const QString err = Act(*f, c.word, id);
        EXPECT_TRUE(err.startsWith("You may not take the action")) << c.user.toStdString() << ": " << err.toStdString();
        EXPECT_EQ(Row(id), QStringList({"WK1", "0", "0", "0", ""})) << c.user.toStdString();
        EXPECT_EQ(HistoryRows(id), 1);
    }
    // f1 acts for m1 while m1's delegation to him is valid.
    DbAdmin->Exec("insert into qvdelegateusers values ('m1','f1'," + Day(-1) + ",null)");
    {
        auto f = Form("f1", "fin");
        f->LoadData(id);
        EXPECT_EQ(f->ApprovalNode.Attributes("btn"), "a~r~t~");
    }
    DbAdmin->Exec("update qvdelegateusers set todate = " + Day(-1) + " where fromuser = 'm1'");
    {
        auto f = Form("f1", "fin");
        const QString err = Act(*f, "approve", id);
        EXPECT_TRUE(err.startsWith("You may not take the action")) << err.toStdString();
        EXPECT_EQ(Row(id).value(1), "0");
    }
    DbAdmin->Exec("update qvdelegateusers set todate = null where fromuser = 'm1'");
    auto f = Form("f1", "fin");
    EXPECT_EQ(Act(*f, "approve", id), "");
    EXPECT_EQ(Row(id).mid(1, 2), QStringList({"1", "4"}));
}

TEST_P(Approval, RejectionsAndASecondSave)
{
    struct TCase {
        QString word, comment, toSave;
        bool saved;
    };
    // The jobs pass "rejected"; the prompt text is no remark; ToSaveTrans asks for a save.
    const TCase cases[] = {
        {"reject", "  Enter any remarks and click on approve/reject/review/return ", "T", true},
        {"rejected", "enter any remarks and click on approve/reject/review/return", "yes", false},
    };
    int n = 0;
    for (const TCase& c : cases) {
        const double id = SaveNew("R" + QString::number(++n));
        auto m1 = Form("m1", "mgr,clerk");
        m1->LoadData(id);
        m1->Parser->RegisterVar("ToSaveTrans", u'c', c.toSave);
        auto* rt = dynamic_cast<TWorkflowRuntime*>(m1->WorkFlow.get());
        ASSERT_TRUE(rt);
        // The status event of the form would register ToSaveTrans again; the script's value stands.
        rt->WorkFlowAction = [&] { m1->Parser->RegisterVar("ToSaveTrans", u'c', c.toSave); };
        InTransaction([&] { rt->SetAction(c.word, "po", "po", IdText(id), c.comment, 0, 1, false); });
        EXPECT_EQ(rt->ErrString, "") << c.word.toStdString();
        EXPECT_EQ(Row(id).mid(2, 1), QStringList({"5"})) << c.word.toStdString();
        EXPECT_EQ(Row(id).value(4), "");
        EXPECT_EQ(rt->ToBeSaved, c.saved) << c.word.toStdString();
        EXPECT_TRUE(Pending(id).empty());
        const QList<QStringList> h = HistoryByTime(id);
        ASSERT_EQ(h.size(), 2);
        EXPECT_EQ(h[1][3], c.word == "reject" ? QString() : c.comment) << "the prompt counts as no remark in its own case";
        // A rejected record offers nothing and may not be edited.
        auto again = Form("m1", "mgr,clerk");
        again->LoadData(id);
        EXPECT_EQ(again->ApprovalNode.Attributes("btn"), "");
        EXPECT_EQ(again->ApprovalNode.Attributes("readonlyform"), "true");
    }
}

TEST_P(Approval, ReturnsGoBackToTheEarlierActor)
{
    // m1 returns the fresh record to its creator.
    const double id = SaveNew();
    auto m1 = Form("m1", "mgr,clerk");
    EXPECT_EQ(Act(*m1, "return", id), "");
    EXPECT_EQ(Row(id).mid(1, 2), QStringList({"-1", "3"}));
    const auto back = SelectRows(*Session, "select towhom, message from qvtasks where status = 1 and recordid = :id",
                                 {IdText(id)});
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0], QStringList({"clerk", "Purchase Order has been returned"}));

    // A return from level 1 over a level without users passes it with an automatic entry.
    const double id2 = SaveNew("P2");
    auto m = Form("m1", "mgr,clerk");
    EXPECT_EQ(Act(*m, "approve", id2), "");
    DbAdmin->Exec("update qvuserlevelgroups set enddate = " + Day(-1) + " where usergroup = 'mgr'");
    auto f1 = Form("f1", "fin");
    EXPECT_EQ(Act(*f1, "return", id2), "");
    EXPECT_EQ(Row(id2).mid(1, 2), QStringList({"-1", "3"}));
    bool autoreturned = false;
    for (const QStringList& r : HistoryByTime(id2))
        autoreturned = autoreturned || (r[3] == "Autoreturned" && ToNum(r[2]) == 3);
    EXPECT_TRUE(autoreturned);
    EXPECT_EQ(Pending(id2), std::set<QString>({"clerk"}));
}

TEST_P(Approval, ADelegatesReturnToAVanishedUserGoesToAdmin)
{
    PoRow(5, "WK1", 0, 0, 0);
    History(5, "ghost", 0, 0, 5);
    DbAdmin->Exec("insert into qvtasks (fromwhom, towhom, sname, recordid, status, app_level) values ('ghost','f1','po',5,1,0)");
    DbAdmin->Exec("insert into qvdelegatedtasks values ('m1','po',5,'T','f1','T','mgr')");
    auto f1 = Form("f1", "fin");
    f1->LoadData(5);
    EXPECT_EQ(f1->ApprovalNode.Attributes("btn"), "a~r~") << "a delegated task offers approve and reject";
    EXPECT_EQ(Act(*f1, "return", 5), "");
    EXPECT_EQ(Pending(5), std::set<QString>({"admin"}));
    EXPECT_EQ(SelectRows(*Session, "select fromuser, del_user from qvdelegatedtasks where recordid = 5"),
              QList<QStringList>({{"f1", "admin"}}));
}

TEST_P(Approval, SavesRouteByForceScriptsAndConditions)
{
    // Force: the manager's own save starts the record over at level 0.
    Parser->RegisterVar("Qvp_WK1ForceUsersAppr", u'c', "True");
    {
        auto f = Form("m1", "mgr");
        f->Parser->RegisterVar("Qvp_WK1ForceUsersAppr", u'c', "True");
        f->SubmitValue("docno", "F1", "", 0, 0, 0);
        f->SubmitValue("region", "north", "", 0, 0, 0);
        InTransaction([&] { f->ValidateAndSave(); });
        const double id = IdOf("F1");
        EXPECT_EQ(Row(id).mid(1, 2), QStringList({"0", "0"}));
        EXPECT_TRUE(Pending(id).count("m2"));
    }
    // Without force the manager's save approves level 1 at once.
    {
        auto f = Form("m1", "mgr");
        f->SubmitValue("docno", "F2", "", 0, 0, 0);
        f->SubmitValue("region", "north", "", 0, 0, 0);
        InTransaction([&] { f->ValidateAndSave(); });
        const double id = IdOf("F2");
        EXPECT_EQ(Row(id).mid(1, 3), QStringList({"1", "4", "1"}));
        EXPECT_EQ(HistoryByTime(id).size(), 2) << "a first entry above level 0 writes the level-0 row first";
        EXPECT_EQ(Pending(id), std::set<QString>({"f1", "a1"}));
    }
}

TEST_P(Approval, AScriptSettingLevel100ApprovesFinally)
{
    PoRow(7, "", 0, 0, 0);
    R->FUsername = "clerk";
    R->FUsergroup = "clerk";
    R->WorkFlowAction = [&] { Parser->RegisterVar("WF_Applevel", u'n', "100"); };
    InTransaction([&] { EXPECT_TRUE(R->UpdatePrimaryTable("po", "po", "7")); });
    EXPECT_EQ(Row(7).mid(0, 3), QStringList({"WK1", "2", "1"}));
    EXPECT_TRUE(Pending(7).empty());
    EXPECT_EQ(R->AppStatus, "Approved");
}

TEST_P(Approval, LevelsWithoutUsersAreAutoforwardedToAnOrphan)
{
    TWorkflow w(Provider.get());
    w.SaveWorkflow("WK2", "Nobody", Xml("<root maxlevel=\"2\"><Level1 role=\"none1\"><actions approve=\"y\"/></Level1>"
                                        "<Level2 role=\"none2\"><actions approve=\"y\"/></Level2></root>"),
                   "", "", "", false, "", true, "", "");
    DbAdmin->Exec("delete from qvattachworkflow");
    w.SaveAttach("WK2", "po", "", "", "t", "T", "y");
    PoRow(8, "", 0, 0, 0);
    auto r = NewRuntime();
    r->FUsername = "clerk";
    r->FUsergroup = "clerk";
    InTransaction([&] { r->UpdatePrimaryTable("po", "po", "8"); });
    EXPECT_EQ(Row(8).mid(0, 3), QStringList({"WK2", "2", "9"}));
    const auto h = HistoryByTime(8);
    ASSERT_EQ(h.size(), 3);
    EXPECT_EQ(h[1], QStringList({"clerk", "1", "4", "Autoforwarded"}));
    EXPECT_EQ(h[2], QStringList({"clerk", "2", "4", "Autoforwarded"}));
    EXPECT_TRUE(Pending(8).empty());
}

TEST_P(Approval, AMandatoryLevelNobodyCanActOnIsPassed)
{
    // The first level is mandatory, but nobody can act on it: it names no role, or the only
    // users of its role fail the identification (none of them is the saving clerk's manager).
    const QString fin = "<Level2 role=\"fin\"><actions approve=\"y\"/></Level2>";
    const QString audit = "<Level3 role=\"audit\"><actions approve=\"y\"/></Level3>";
    const QString noRole = "<Level1 role=\"\"><actions approve=\"y\"/><mndtry>y</mndtry></Level1>";
    const QString dropped =
        "<Level1 role=\"mgr\"><actions approve=\"y\"/><mndtry>y</mndtry><identification>ReportingTo</identification>"
        "</Level1>";
    // Followed by two levels, the record waits at the next one; as the only level, it ends as an
    // orphan, as a level without users that is not mandatory does.
    struct Case {
        const char* name;
        QString props;
        QStringList row;
        std::set<QString> pending;
        int runs;
    };
    const Case cases[] = {
        {"no role", "<root maxlevel=\"3\">" + noRole + fin + audit + "</root>", {"WK3", "1", "4", ""}, {"f1"}, 2},
        {"identification drops all", "<root maxlevel=\"3\">" + dropped + fin + audit + "</root>", {"WK3", "1", "4", ""},
         {"f1"}, 2},
        {"no role, only level", "<root maxlevel=\"1\">" + noRole + "</root>", {"WK3", "1", "9", ""}, {}, 2},
        {"identification drops all, only level", "<root maxlevel=\"1\">" + dropped + "</root>", {"WK3", "1", "9", ""},
         {}, 2},
    };
    // The managers report to someone, and the clerk to none of them.
    DbAdmin->Exec("update qvusers set reportingto = 'boss' where username <> 'clerk'");
    DbAdmin->Exec("update qvusers set reportingto = 'nobody' where username = 'clerk'");
    int id = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TWorkflow w(Provider.get());
        w.SaveWorkflow("WK3", "Mandatory", Xml(c.props), "", "", "", false, "", true, "", "");
        DbAdmin->Exec("delete from qvattachworkflow");
        w.SaveAttach("WK3", "po", "", "", "t", "T", "y");
        PoRow(++id, "", 0, 0, 0);
        auto r = NewRuntime();
        r->FUsername = "clerk";
        r->FUsergroup = "clerk";
        // The save's own level skip runs the status actions once, and so does each automatic
        // entry; a check that kept looking at the same level would run them again and again, so
        // after a few runs the action ends the workflow, keeping a faulty check from recursing
        // without end.
        int runs = 0;
        r->WorkFlowAction = [&] {
            if (++runs >= 10)
                Parser->RegisterVar("WF_Applevel", u'n', "100");
        };
        InTransaction([&] { r->UpdatePrimaryTable("po", "po", QString::number(id)); });
        EXPECT_EQ(runs, c.runs);
        const QStringList row = Row(id);
        EXPECT_EQ(QStringList({row.value(0), row.value(1), row.value(2), row.value(4)}), c.row);
        EXPECT_EQ(Pending(id), c.pending);
        const auto h = HistoryByTime(id);
        EXPECT_EQ(h.size(), 2);
        EXPECT_EQ(h.value(1), QStringList({"clerk", "1", "4", "Autoforwarded"}));
    }
}

TEST_P(Approval, ConditionsChooseTheWorkflow)
{
    TWorkflow w(Provider.get());
    w.SaveWorkflow("WK3", "Second", LoadXMLData(WorkflowData("props_two_level.xml")), "", "", "", false, "", true, "", "");
    DbAdmin->Exec("delete from qvattachworkflow");
    DbAdmin->Exec("insert into qvattachworkflow (wkid, transid, wf_condition) values ('WK1', 'po', 'amt > 100')");
    // A multi-condition row names the workflow by its caption.
    DbAdmin->Exec("insert into qvattachworkflow (wkid, transid, wf_condition) values ('', 'po', "
                  "'<root><c><l1>if amt &amp;lt; 50</l1><l2>qvpworkflow := {Second}</l2><l3>end</l3></c></root>')");
    PoRow(9, "", 0, 0, 0);
    auto r = NewRuntime();
    r->FUsername = "clerk";
    r->FUsergroup = "clerk";
    Parser->RegisterVar("amt", u'n', "10");
    InTransaction([&] { EXPECT_TRUE(r->UpdatePrimaryTable("po", "po", "9")); });
    EXPECT_EQ(Row(9).value(0), "WK3");
    // The condition stops holding: the record leaves its workflow.
    DbAdmin->Exec("delete from qvattachworkflow where wkid = ''");
    Parser->RegisterVar("amt", u'n', "70");
    InTransaction([&] { EXPECT_FALSE(r->UpdatePrimaryTable("po", "po", "9")); });
    EXPECT_EQ(Row(9).mid(0, 3), QStringList({"", "0", "0"}));
    // A condition the evaluator cannot resolve raises, and the caller's rollback leaves no row.
    DbAdmin->Exec("update qvattachworkflow set wf_condition = 'nosuchvar > 1' where wkid = 'WK1'");
    PoRow(10, "", 0, 0, 0);
    EXPECT_ANY_THROW(InTransaction([&] { r->UpdatePrimaryTable("po", "po", "10"); }));
    EXPECT_EQ(HistoryRows(10), 0);
    EXPECT_EQ(Row(10).value(0), "");
}

TEST_P(Approval, DeleteCancelAndReapproval)
{
    const double id = SaveNew();
    auto* r = R.get();
    r->FUsername = "clerk";
    InTransaction([&] { r->UpdateCancelInQvTasks("po", id); });
    EXPECT_EQ(AsSet(SelectRows(*Session, "select status from qvtasks where recordid = :id", {IdText(id)})),
              std::set<QString>({"2"}));
    InTransaction([&] { r->DeleteWFData("po", id); });
    EXPECT_EQ(HistoryRows(id), 0);
    EXPECT_TRUE(SelectRows(*Session, "select * from qvtasks where recordid = :id", {IdText(id)}).isEmpty());
    // DeleteTransaction keeps a history that records a final approval.
    History(11, "a1", 2, 1, 1);
    EXPECT_FALSE(r->DeleteTransaction("po", "11"));
    EXPECT_EQ(HistoryRows(11), 1);
    History(12, "m1", 1, 4, 1);
    InTransaction([&] { EXPECT_TRUE(r->DeleteTransaction("po", "12")); });
    EXPECT_EQ(HistoryRows(12), 0);
    // Re-approval takes the record out of its workflow.
    const double id2 = SaveNew("P2");
    InTransaction([&] { EXPECT_TRUE(r->ResetWorkFlowProcess("po", "po", IdText(id2))); });
    EXPECT_EQ(Row(id2), QStringList({"", "0", "0", "0", ""}));
    EXPECT_EQ(HistoryRows(id2), 0);
    EXPECT_TRUE(Pending(id2).empty());
}

TEST_P(Approval, HandOversOfTasks)
{
    const double id = SaveNew();
    const QString rid = IdText(id);
    // Another user may not hand m1's task over.
    gf->username = "m2";
    gf->usergroup = "mgr";
    EXPECT_EQ(R->UpdateDelegatedTasks("po", "Purchase Order", "m1", "f1", id, false, "F"),
              "Only the holder of a pending task of this record, or an administrator, may hand the task over");
    // An administrator hands it over finally: every pending task closes, one history row.
    gf->username = "admin";
    gf->usergroup = "default";
    InTransaction([&] { EXPECT_EQ(R->UpdateDelegatedTasks("po", "Purchase Order", "m1", "f1", id, false, "T"), ""); });
    EXPECT_EQ(Pending(id), std::set<QString>({"f1"}));
    InTransaction([&] { EXPECT_EQ(R->UpdateDelegatedTasks("po", "Purchase Order", "f1", "a1", id, false, "F"), ""); });
    int delegatedRows = 0;
    for (const QStringList& h : HistoryByTime(id))
        delegatedRows += h[3] == "Delegated by administrator";
    EXPECT_EQ(delegatedRows, 1);
    // f1's pending list shows the task he handed to a1.
    DbAdmin->Exec("insert into qvtasks (fromwhom, towhom, sname, recordid, status, message) values ('clerk','f1','po',"
                  + rid + ",1,'again')");
    const IXMLDocument doc = R->GetUserPendingTasks("f1");
    const TXMLNode root = doc->DocumentElement();
    ASSERT_EQ(root.ChildNodes().Count(), 1);
    EXPECT_EQ(root.ChildNodes()[0].ChildNodes().FindNode("towhom").Text(), "a1");
    EXPECT_EQ(root.ChildNodes()[0].ChildNodes().FindNode("delg").Text(), "T");
    EXPECT_EQ(R->GetUserPendingTasks("nobody")->XML(), Xml("<root></root>")->XML());
}

TEST_P(Approval, LevelStatusNamesTheLatestRowByTime)
{
    // 13 February is older than 5 March although its text sorts after it on PostgreSQL.
    const TDateTime feb = EncodeDate(2026, 2, 13) + EncodeTime(10, 0, 0, 0), mar = EncodeDate(2026, 3, 5) + EncodeTime(10, 0, 0, 0);
    for (const auto& [user, t] : {std::pair<QString, TDateTime>{"m2", feb}, {"m1", mar}})
        DbAdmin->Exec(QString("insert into %1.poworkflow values (20, '', %2, %3, 1, 4)")
                          .arg(Sales, Lit(user), Lit(gf->ConvertToDBDateTime(Session->Connection->DbType, t))));
    const QString s = R->GetLevelStatus("po", "20", 1);
    EXPECT_TRUE(s.startsWith("This transaction has been Approved by 'm1' on ")) << s.toStdString();
    DbAdmin->Exec("update " + Sales + ".poworkflow set comments = 'Autoforwarded' where updusername = 'm1'");
    EXPECT_EQ(R->GetLevelStatus("po", "20", 1), "This transaction has been autoforwarded by system.");
    EXPECT_EQ(R->GetLevelStatus("po", "20", 2), "");
}

TEST(ApprovalTexts, HistoryViewStatementsByServer)
{
    EXPECT_EQ(TWorkflowRuntime::HistoryViewSql(TDbKind::MsSql, "s.t", "7"),
              "select app_level as LevelNo, CONVERT(datetime, app_datetime, 101) as DateTime, updusername as "
              "Username,(case when CONVERT(datetime, app_datetime, 101) = (select min(CONVERT(datetime, app_datetime, "
              "101)) from s.tWORKFLOW where recordid = 7) and app_desc = 0 then 'Created' else case when app_desc =0 then "
              "'Modified' when app_desc=1 then 'Approved' when app_desc=2 then 'Forwarded' when app_desc=3 then "
              "'Returned' when app_desc=4 then 'Approved' when app_desc=5 then 'Rejected' end end) as Status , comments "
              "as Comments from s.tWORKFLOW where recordid = 7 order by CONVERT(datetime, app_datetime, 101) desc");
    EXPECT_EQ(TWorkflowRuntime::HistoryViewSql(TDbKind::Oracle, "s.t", "7"),
              "select app_level as LevelNo, TO_DATE(app_datetime,'dd-mm-yyyy hh24:mi:ss') as DateTime, updusername as "
              "Username,(case when TO_DATE(app_datetime,'dd-mm-yyyy hh24:mi:ss') = (select "
              "min(TO_DATE(app_datetime,'dd-mm-yyyy hh24:mi:ss')) from s.tWORKFLOW where recordid = 7) and app_desc = 0 "
              "then 'Created' else decode(app_desc,0,'Modified',1,'Approved',2,'Forwarded',3,'Return',4,'Approved',5,"
              "'Rejected') end) as Status, comments as Comments from s.tWORKFLOW where recordid = 7 order by "
              "TO_DATE(app_datetime,'dd-mm-yyyy hh24:mi:ss') desc");
    EXPECT_EQ(TWorkflowRuntime::HistoryViewSql(TDbKind::MariaDb, "s.t", "7"),
              TWorkflowRuntime::HistoryViewSql(TDbKind::MySql, "s.t", "7"));
    // Any other kind takes the Oracle form.
    for (TDbKind k : {TDbKind::Access, TDbKind::Unknown})
        EXPECT_EQ(TWorkflowRuntime::HistoryViewSql(k, "s.t", "7"), TWorkflowRuntime::HistoryViewSql(TDbKind::Oracle, "s.t", "7"));
    EXPECT_EQ(TWorkflowRuntime::TaskKeySql(TDbKind::MySql), "concat(sname,'_',recordid)");
    EXPECT_EQ(TWorkflowRuntime::TaskKeySql(TDbKind::Postgre), "sname||'_'||recordid");
    EXPECT_EQ(TWorkflowRuntime::TaskKeySql(TDbKind::Oracle), "sname||'_'||recordid");
    EXPECT_EQ(TWorkflowRuntime::TaskKeySql(TDbKind::MsSql), "sname+'_'+cast(recordid as varchar(20))");
    EXPECT_EQ(TWorkflowRuntime::StatusTextToCode("rejected"), 5);
    EXPECT_EQ(TWorkflowRuntime::StatusTextToCode("approvex"), -1);
}

INSTANTIATE_TEST_SUITE_P(Servers, Approval, ::testing::Values("PG", "MY"));

} // namespace
