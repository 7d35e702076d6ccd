// The run time on both servers: Active and the workflow variables, record levels, the re-entry
// decision of a save, options, history times, roles, approvers, delegations and the status text.

#include "RuntimeServerTest.h"

#include "Errors.h"
#include "uGeneralFunctions.h"

#include <set>

namespace {

// Gives this file's tests a suite name of their own. The runtime R is made afresh by SetUp for
// each test and already has SetTransid("po") behind it, with WK1 attached, so a test that needs an
// untouched state must build another runtime.
class Runtime : public RuntimeServerTest {};

// For comparisons where row order is not promised. A set also swallows duplicates, so a test that
// cares about a name being listed once has to count it in the list itself.
std::set<QString> AsSet(const QStringList& l)
{
    return {l.begin(), l.end()};
}

TEST_P(Runtime, SetTransidSettlesActiveAndRegistersTheVariables)
{
    EXPECT_TRUE(R->Active);
    EXPECT_EQ(R->slUserId, QStringList({"ReportingTo"}));
    TWorkflowRuntime other(Provider.get());
    other.Parser = Parser.get();
    // Planted in another case and with a value other than the default: reading "0" afterwards
    // shows that SetTransid resets the variable even for a structure without a workflow, and that
    // names are found whatever their case.
    Parser->RegisterVar("WF_Applevel", u'n', "7");
    other.SetTransid("inv");
    EXPECT_FALSE(other.Active);
    EXPECT_TRUE(other.slUserId.isEmpty());
    EXPECT_EQ(Parser->GetVarValue("wf_applevel"), "0");
    EXPECT_EQ(Parser->LastVarType, "n");
    EXPECT_FALSE(other.DoWorkflowProcess("inv", "po", 1.0));
    // Case does not matter, and Active is never set back.
    TWorkflowRuntime upper(Provider.get());
    upper.Parser = Parser.get();
    upper.SetTransid("PO");
    EXPECT_TRUE(upper.Active);
    upper.SetTransid("inv");
    EXPECT_TRUE(upper.Active);
}

// The level doubles as a result code: 0 for a record that is not there, -1 for a row without a
// workflow id, -111 when the workflow's props cannot be loaded, otherwise the row's app_level.
// Callers must tell these apart before they compare levels.
TEST_P(Runtime, CurrentLevelOfARecord)
{
    PoRow(1, "");
    PoRow(2, "WK1", 2, 4, 1);
    // No workflow WK9 is ever saved, so this row can only be read by a runtime that already holds
    // another workflow's props.
    PoRow(3, "WK9", 1);
    EXPECT_EQ(R->GetCurrentAppLevel("po", "po", "9"), 0);
    EXPECT_EQ(R->GetCurrentAppLevel("po", "po", "1"), -1);
    // Row 2 has level 2, code 4 and start level 1. The call returns the level and leaves the rest
    // on the runtime: the workflow id, the status word "Approve" for code 4, and the start level.
    EXPECT_EQ(R->GetCurrentAppLevel("po", "po", "2"), 2);
    EXPECT_EQ(R->Wwkid, "WK1");
    EXPECT_EQ(R->AppStatus, "Approve");
    EXPECT_EQ(R->StAppLevel, 1);
    EXPECT_EQ(R->GetWorkMaxLevel("anything"), 2);
    // Once props are in hand they stay: the other workflow's missing props do not matter.
    EXPECT_EQ(R->GetCurrentAppLevel("po", "po", "3"), 1);
    // R still holds WK1's props from record 2, so the failing load can only be seen on a runtime
    // that has read nothing yet.
    auto fresh = NewRuntime();
    EXPECT_EQ(fresh->GetCurrentAppLevel("po", "po", "3"), -111);
    EXPECT_EQ(fresh->wfXML->XML(), Xml("<root></root>")->XML());
    // With the empty document in hand the level reads, and its missing maxlevel raises.
    EXPECT_THROW(fresh->DoWorkflowProcess("po", "po", "3"), EConvertError);
    // The same call as above, but on a runtime with no document at all: the load fails first and
    // the answer is a plain false. The exception above needs the empty root document left behind
    // by the earlier GetCurrentAppLevel.
    EXPECT_FALSE(NewRuntime()->DoWorkflowProcess("po", "po", "3"));
    // The table name becomes part of the statement's text and cannot be bound, so a name with a
    // blank in it is refused with an exception before it reaches the server.
    EXPECT_THROW(R->GetCurrentAppLevel("po", "po x", "3"), EQvError);
}

// Record 1 stands at its start level 1, and its first history row, with code 0, names clerk as
// creator: CLERK re-enters, as case is ignored, while m1, who only approved, does not. Record 2 is
// at level 0, below start level 1, and record 3 has no workflow id; both are entered without any
// history. Record 77 does not exist and gives false.
TEST_P(Runtime, ASaveReentersTheWorkflowForItsCreatorAtTheStartLevel)
{
    PoRow(1, "WK1", 1, 0, 1);
    History(1, "clerk", 1, 0, 10);
    History(1, "m1", 1, 4, 5);
    PoRow(2, "WK1", 0, 0, 1);
    PoRow(3, "");
    struct Case {
        QString user, record;
        bool expected;
    };
    const Case cases[] = {{"CLERK", "1", true}, {"m1", "1", false}, {"clerk", "2", true},
                          {"clerk", "3", true}, {"clerk", "77", false}};
    for (const Case& c : cases) {
        // A runtime keeps props, level and start level from the record it last read, so each case
        // gets a new one; otherwise the outcome would depend on the order of the cases.
        auto r = NewRuntime();
        r->FUsername = c.user;
        EXPECT_EQ(r->DoWorkflowProcess("po", "po", c.record), c.expected) << c.user.toStdString() << " " << c.record.toStdString();
    }
    // No creator row: true only below the start level.
    PoRow(4, "WK1", 1, 0, 1);
    auto r = NewRuntime();
    EXPECT_FALSE(r->DoWorkflowProcess("po", "po", "4"));
    // The evaluator is shared by the test's runtimes, so the maximum level taken from the props is
    // visible here as a variable, in text form.
    EXPECT_EQ(Parser->GetVarValue("WF_MaxLevel"), "2");
}

// Only a T, in either case, switches an option on. The 'y' in wf_edit and the empty wf_reapproval
// both count as off, and the structure name is matched whatever its case.
TEST_P(Runtime, OptionsOfTheAttachment)
{
    DbAdmin->Exec("update qvattachworkflow set wf_cancel='t', wf_edit='y', wf_reapproval='' where wkid='WK1'");
    R->CheckOptionsAfterApproval("PO", "WK1");
    EXPECT_TRUE(R->AllowCancel);
    EXPECT_FALSE(R->AllowEdit);
    EXPECT_FALSE(R->AllowReApprove);
    DbAdmin->Exec("update qvattachworkflow set wf_cancel='F', wf_edit='T', wf_reapproval='t' where wkid='WK1'");
    R->CheckOptionsAfterApproval("po", "WK1");
    EXPECT_FALSE(R->AllowCancel);
    EXPECT_TRUE(R->AllowEdit);
    EXPECT_TRUE(R->AllowReApprove);
    // WK2 is not attached. Edit and re-approve were true after the previous call, so this shows
    // that the flags are cleared when no row is found, not left over from the workflow before.
    R->CheckOptionsAfterApproval("po", "WK2");
    EXPECT_FALSE(R->AllowCancel || R->AllowEdit || R->AllowReApprove);
}

// Several history rows written by one save would share a time and lose their order. Each call with
// true therefore adds the running count LastNo as seconds to the server's time: nothing for the
// first, one for the second, two for the third.
TEST_P(Runtime, HistoryTimesStepBySecondsWithinOneSave)
{
    R->ResetWorkflowVars();
    EXPECT_EQ(R->AutoforwardedLevel, -1);
    EXPECT_FALSE(R->ToBeSaved);
    EXPECT_EQ(Parser->GetVarValue("ToSaveTrans"), "False");
    // getdatatime returns the text in the server's own input form, so the pattern to read it back
    // differs: day first on PostgreSQL, year first on MariaDB.
    const QString fmt = Pg ? "dd/MM/yyyy HH:mm:ss" : "yyyy-MM-dd HH:mm:ss";
    for (int i = 0; i < 3; ++i) {
        // Minutes are nn in FormatDateTime but mm in Qt's pattern. Going through text also drops
        // the fraction of a second, so both times are compared in whole seconds.
        const QDateTime server =
            QDateTime::fromString(FormatDateTime("yyyy-mm-dd hh:nn:ss", Session->GetServerDateTime()), "yyyy-MM-dd HH:mm:ss");
        const QString text = R->getdatatime(true);
        const QDateTime v = QDateTime::fromString(text, fmt);
        // Must stop the test: secsTo returns 0 for an invalid time, which would pass the range
        // check of the first round.
        ASSERT_TRUE(v.isValid()) << text.toStdString();
        const qint64 added = server.secsTo(v);
        EXPECT_GE(added, i) << i;
        // One second of leeway, because the server's clock may tick between the reading above and
        // the one inside getdatatime. For i = 2 the accepted difference is 2 or 3.
        EXPECT_LE(added, i + 1) << i;
    }
    EXPECT_EQ(R->LastNo, 3);
    // With false the counter is left alone, so such a time does not open a gap between history
    // rows.
    R->getdatatime(false);
    EXPECT_EQ(R->LastNo, 3);
}

TEST_P(Runtime, CaptionOfAStructure)
{
    // The caption is the one StorePo saved with the definition; a structure that is not stored
    // gives an empty text, not an error.
    EXPECT_EQ(R->getTransName("po"), "Purchase Order");
    EXPECT_EQ(R->getTransName("zz"), "");
}

TEST_P(Runtime, RoleUsersOnTodaysDate)
{
    QStringList users;
    R->GetRoleUsers("mgr", users, false);
    // m3's role ended yesterday, b's ends today and the day has begun.
    EXPECT_EQ(AsSet(users), std::set<QString>({"m1", "m2"}));
    R->GetRoleUsers("clerk,mgr", users, true);
    EXPECT_EQ(AsSet(users), std::set<QString>({"clerk", "m1", "m2"}));
    // Counted on the list, since the set comparison above would hide a user who was added twice.
    EXPECT_EQ(users.count("m1"), 1);
    // Called with true, the look-up also leaves the roles in WRoles. Their order is open, but an
    // empty entry from a stray comma would make the sets differ.
    EXPECT_EQ(AsSet(R->WRoles.split(',')), std::set<QString>({"clerk", "mgr"}));
    EXPECT_FALSE(R->WRoles.startsWith(','));
    // An inactive user (ActFlag F) is no approver; an empty role list finds nobody.
    R->GetRoleUsers("audit", users, false);
    EXPECT_TRUE(users.isEmpty());
    R->GetRoleUsers("", users, false);
    EXPECT_TRUE(users.isEmpty());
    // Identification narrows inside the query; entries that are no columns are passed over.
    R->identifylist = {"Region", "reportingto", "custom", "nosuch", "region;drop"};
    // The value to match comes from the evaluator's variable of the same name as the column. With
    // "south" only m2 of the two managers remains.
    Parser->RegisterVar("region", u'c', "south");
    R->GetRoleUsers("mgr", users, false);
    EXPECT_EQ(users, QStringList({"m2"}));
    // The word "custom" in the list is not enough: the application variable m_workflow has to be
    // defined as well, as in the next test.
    EXPECT_FALSE(R->CustomList);
}

// When the identity list holds "custom" in any case and m_workflow is defined, that variable's
// text is run in place of the built-in role query. Each parenthesised placeholder receives the
// role list whatever its name, and :skip is filled from the evaluator. The date windows no longer
// apply, which is why m3, whose role has ended, is returned here.
TEST_P(Runtime, CustomRolesComeFromTheApplicationQuery)
{
    gf->AppVars->Add("m_workflow=x");
    Parser->RegisterVar("m_workflow", u'c',
                        "select username,usergroup from qvuserlevelgroups where usergroup in (:to_role) and usergroup "
                        "in (:anyname) and username <> :skip order by username");
    Parser->RegisterVar("skip", u'c', "m1");
    R->identifylist = {"CUSTOM"};
    QStringList users;
    R->GetRoleUsers("mgr", users, false);
    EXPECT_TRUE(R->CustomList);
    EXPECT_EQ(users, QStringList({"b", "m2", "m3"}));
    EXPECT_EQ(R->GetCustomRoles("mgr,fin"), "mgr,fin");
    R->identifylist.clear();
    // With the identity list cleared the roles come back unchanged and CustomList drops to false
    // again, so the flag does not outlive the level that set it.
    EXPECT_EQ(R->GetCustomRoles("mgr,fin"), "mgr,fin");
    EXPECT_FALSE(R->CustomList);
}

// "ToUser" walks from a delegate back to those who delegated, "FromUser" walks forward to the
// delegates; in both the nearest user comes first. From c the steps are b, then a, giving "b,a".
TEST_P(Runtime, DelegationChains)
{
    // a -> b (open), b -> c (ends today, still in force today).
    EXPECT_EQ(R->getdelegationusers("c", "ToUser"), "b,a");
    EXPECT_EQ(R->getdelegationusers("a", "FromUser"), "b,c");
    EXPECT_EQ(R->getdelegationusers("m1", "ToUser"), "");
    // This delegation to c ended yesterday, so x must not appear in the next result.
    DbAdmin->Exec("insert into qvdelegateusers values ('x','c'," + Day(-5) + "," + Day(-1) + ")");
    EXPECT_EQ(R->getdelegationusers("c", "ToUser"), "b,a");
    // A second row to the same user is listed twice; a cycle ends.
    DbAdmin->Exec("insert into qvdelegateusers values ('a','b'," + Day(-2) + ",null)");
    DbAdmin->Exec("insert into qvdelegateusers values ('c','a'," + Day(-2) + ",null)");
    // From c: b, then a once for each of the two rows a to b, then c itself through the new row c
    // to a, where the walk stops. So the starting user can turn up in the list, and callers must
    // allow for duplicates.
    EXPECT_EQ(R->getdelegationusers("c", "ToUser"), "b,a,a,c");
    // The second argument is a column name and goes into the statement as text, so anything that
    // is not a plain name raises.
    EXPECT_THROW(R->getdelegationusers("c", "touser) or (1=1"), EQvError);
}

// User c acts for b, so b needs no task of his own: he leaves the list, and mgr, a role he holds,
// leaves WRoles. m1 and the role clerk stay.
TEST_P(Runtime, DelegatorsLeaveTheApproverList)
{
    R->FUsername = "c";
    R->WRoles = "mgr,clerk";
    QStringList users{"b", "m1"};
    R->ExcludeDelegatorUsers(users, true);
    EXPECT_TRUE(R->ApprovedByDelegatedUser);
    EXPECT_EQ(users, QStringList({"m1"}));
    EXPECT_EQ(R->WRoles, "clerk");
    users = {"b", "m1"};
    // The flag decides how far the removal goes. With true only b went; with false, and WRoles now
    // reduced to clerk, the same two candidates are both taken out.
    R->ExcludeDelegatorUsers(users, false);
    EXPECT_TRUE(users.isEmpty());
}

// While the record's region has a value, candidates are compared with that value; once it is
// empty, they are compared with another user's row instead. The order in which the variable is
// registered and the check is called therefore decides which path runs.
TEST_P(Runtime, IdentificationAgainstTheRecord)
{
    R->slUserId = {"ReportingTo", "region"};
    QStringList users{"m1", "m2", "f1"};
    Parser->RegisterVar("region", u'c', "north");
    R->checkmatcriteria(users, "clerk", {"region"}, "Approve");
    EXPECT_EQ(users, QStringList({"m1", "f1"}));
    // One entry per user who was kept. The size is asserted because the next line indexes into it.
    ASSERT_EQ(R->FldData.size(), 2u);
    EXPECT_EQ(R->FldData[0]->FldData, QStringList({"region=north"}));
    // The value is bound, so a quote in it is only a value.
    Parser->RegisterVar("region", u'c', "x' or '1'='1");
    users = {"m1", "m2"};
    R->checkmatcriteria(users, "clerk", {"region"}, "Approve");
    EXPECT_TRUE(users.isEmpty());
    // Return: the acting user must be listed in the candidate's reportingto.
    Parser->RegisterVar("region", u'c', "");
    users = {"clerk", "m2"};
    Parser->RegisterVar("region", u'c', "north");
    // For a return the direction turns round: clerk stays because his reportingto names m1, the
    // acting user, and m2 goes.
    R->checkmatchwithglobal(users, "m1", {"ReportingTo"}, "RETURN");
    EXPECT_EQ(users, QStringList({"clerk"}));
    R->slUserId = {"ReportingTo", "region x"};
    users = {"m1"};
    Parser->RegisterVar("region", u'c', "");
    // The empty region sends the check to the comparison with a user's row, which takes its
    // columns from slUserId; "region x" is no column name and is refused.
    EXPECT_THROW(R->checkmatcriteria(users, "clerk", {"region"}, "Approve"), EQvError);
}

TEST_P(Runtime, TheCustomIdentityEntryIsNoColumn)
{
    // With m_workflow defined the identity list ends with "Custom", which no Qvusers column is.
    R->slUserId = {"ReportingTo", "region", "Custom"};
    QStringList users{"m1", "m2", "f1"};
    Parser->RegisterVar("region", u'c', "north");
    ASSERT_NO_THROW(R->checkmatcriteria(users, "clerk", {"region"}, "Approve"));
    EXPECT_EQ(users, QStringList({"m1", "f1"}));
    ASSERT_EQ(R->FldData.size(), 2u);
    EXPECT_EQ(R->FldData[0]->FldData, QStringList({"region=north"}));
    // Emptying the value moves the check to the path that reads the columns from slUserId, the one
    // where "Custom" would otherwise end up in the statement.
    Parser->RegisterVar("region", u'c', "");
    users = {"m1", "m2", "m3"};
    ASSERT_NO_THROW(R->checkmatcriteria(users, "clerk", {"region"}, "approve"));
    EXPECT_EQ(users, QStringList({"m1", "m2", "m3"}));
    for (const pUserFldData d : R->FldData)
        EXPECT_EQ(d->FldData.filter("Custom").size(), 0);
    // Against the record's values, the lines it keeps for the task are user fields only.
    users = {"clerk", "m2"};
    Parser->RegisterVar("region", u'c', "north");
    R->checkmatchwithglobal(users, "m1", {"ReportingTo"}, "RETURN");
    EXPECT_EQ(users, QStringList({"clerk"}));
    ASSERT_FALSE(R->FldData.empty());
    // Reads the last entry, so the result does not depend on whether entries of earlier calls are
    // still in the list.
    EXPECT_EQ(R->FldData.back()->FldData, QStringList({"region=north"}));
}

TEST_P(Runtime, IdentificationAgainstAnotherUser)
{
    R->slUserId = {"ReportingTo", "region"};
    Parser->RegisterVar("region", u'c', "");
    // clerk reports to m1: only m1 shares the row (username, region) with clerk's (reportingto, region).
    QStringList users{"m1", "m2", "m3"};
    R->checkmatcriteria(users, "clerk", {"region"}, "approve");
    // m1 and m3 have no reportingto: kept whenever the candidate exists.
    EXPECT_EQ(users, QStringList({"m1", "m2", "m3"}));
    // Gives both candidates a reportingto, so neither is kept merely for lacking one. m1 still
    // matches, as clerk's reportingto names him and they share a region; m3 falls out.
    DbAdmin->Exec("update qvusers set reportingto='boss' where username in ('m1','m3')");
    users = {"m1", "m3"};
    R->checkmatcriteria(users, "clerk", {"region"}, "approve");
    EXPECT_EQ(users, QStringList({"m1"}));
    // The first call kept three users, so a size of 1 shows that the entries are rebuilt on each
    // call and not appended.
    EXPECT_EQ(R->FldData.size(), 1u);
}

// The text is built by a static function, so the forms for MsSql and Oracle can be checked without
// such a server. Commas are put around both sides of each like, so that m1 is found in a list
// "m1,m2" but not in "m10". Value placeholders carry the position of their field, hence :v1 for
// region as second field and :v0 when it stands alone.
TEST_P(Runtime, MatchTextsByServer)
{
    const QStringList f{"ReportingTo", "region"};
    QStringList names;
    EXPECT_EQ(TWorkflowRuntime::MatchWithGlobalSql(TDbKind::MsSql, "m1", "clerk", "m1", f, false, names),
              "select * from Qvusers where username=:u and ','+username+',' like (select '%,'+ReportingTo+',%' from "
              "qvusers where username =:o) and ','+region+',' like '%,'+:v1+',%'");
    // Only the user names, in the order of :u and :o; the field values are not among them and have
    // to be bound separately.
    EXPECT_EQ(names, QStringList({"m1", "clerk"}));
    EXPECT_EQ(TWorkflowRuntime::MatchWithGlobalSql(TDbKind::Oracle, "m1", "clerk", "m1", f, false, names),
              "select * from Qvusers where username=:u and ','||username||',' like (select '%,'||ReportingTo||',%' "
              "from qvusers where username =:o) and ','||region||',' like '%,'||:v1||',%'");
    // These three share one text with concat, since || means a logical or in MySQL and MariaDB by
    // default.
    for (TDbKind k : {TDbKind::MySql, TDbKind::MariaDb, TDbKind::Postgre}) {
        EXPECT_EQ(TWorkflowRuntime::MatchWithGlobalSql(k, "clerk", "m1", "m1", {"region"}, true, names),
                  "select * from Qvusers where username=:u and concat(',',region,',') like concat('%,',:v0,',%')");
        // Without ReportingTo among the fields there is no subselect, so :u is the only name to
        // bind.
        EXPECT_EQ(names, QStringList({"m1"}));
    }
}

TEST_P(Runtime, ListHelpers)
{
    // An empty list becomes a quoted blank, because "in ()" is a syntax error on these servers;
    // the blank simply matches no ordinary name.
    EXPECT_EQ(R->FillListParams("select a from t where u in (:users) or v in (:x)", ""),
              "select a from t where u in (' ') or v in (' ')");
    EXPECT_EQ(R->FillListParams("in (:u)", "'a','b'"), "in ('a','b')");
    // Text that was put in is not searched again. Otherwise a name that looks like a placeholder
    // would be replaced in its turn.
    EXPECT_EQ(R->FillListParams("in (:u)", "'(:v)'"), "in ('(:v)')");
    // The first list must contain every entry of the second, so an empty second list is always
    // satisfied; case is ignored.
    EXPECT_TRUE(TWorkflowRuntime::ContainsAllRoles("a,b,c", "b,c"));
    EXPECT_FALSE(TWorkflowRuntime::ContainsAllRoles("a,b", "b,c"));
    EXPECT_TRUE(TWorkflowRuntime::ContainsAllRoles("a,b", ""));
    EXPECT_TRUE(TWorkflowRuntime::ContainsAllRoles("A,B", "b"));
    IXMLDocument p = LoadXMLData(WorkflowData("props_two_level.xml"));
    R->LoadIdentification(p->DocumentElement().ChildNodes().FindNode("Level2"));
    EXPECT_EQ(R->identifylist, QStringList({"region"}));
    // Level1 has no identification, and loading it empties the list, so the region of Level2 does
    // not carry over into another level.
    R->LoadIdentification(p->DocumentElement().ChildNodes().FindNode("Level1"));
    EXPECT_TRUE(R->identifylist.isEmpty());
}

TEST_P(Runtime, UserNamesThroughTheLocalSetting)
{
    EXPECT_EQ(R->GetUsersName({"m1", "m2"}), "'m1','m2'");
    IXMLDocument local = Xml("<local><unamesql>select fullname from qvusers where username in (:users) order by "
                                     "username</unamesql></local>");
    gf->LocalProps = local->DocumentElement();
    // The query's own order by decides the order of the names, not the list passed in: m2 was
    // given first but M1 comes out first.
    EXPECT_EQ(R->GetUsersName({"m2", "m1"}), "M1 Name,M2 Name");
    // gf outlives the test, so the setting is taken back; a later test would otherwise get full
    // names where it expects quoted user names.
    gf->LocalProps = TXMLNode();
}

// Names with quotes, backslashes (MariaDB reads one in a literal as an escape unless told
// otherwise) and text that looks like SQL go through the role, delegation, identification and
// history look-ups as values: each finds exactly the rows of its own name.
class RuntimeOddNames : public Runtime {
protected:
    // Binds the values by position, so their order must be that of the placeholders. The fixtures'
    // Lit only doubles quotes; a backslash written that way could be changed by MariaDB, and the
    // tests need the names stored exactly as they are.
    void Insert(const QString& sql, const QStringList& values)
    {
        std::unique_ptr<TXDS> x(Session->GetXDS(nullptr));
        x->SetSqlText(sql);
        for (int i = 0; i < values.size(); ++i)
            x->AssignParam(i, values[i], "c");
        x->execsql();
    }
    // As stored, Slash holds a single backslash, and Both has a backslash directly before a quote,
    // where doubling quotes alone is not enough if the server reads the backslash as an escape.
    // Sqlish would close a literal and add a condition that is true for every row.
    const QString Quote = "o'neil", Slash = "back\\slash", Both = "it\\'s", Sqlish = "x' or '1'='1";
    const QString Role = "r'o\\le";
};

TEST_P(RuntimeOddNames, RoleDelegationAndIdentityLookUpsFindExactlyTheirNames)
{
    for (const QString& u : {Quote, Slash, Both, Sqlish})
        Insert("insert into qvusers (username, email, reportingto, actflag, region, roletype, fullname) values "
               "(:u, 'e@example.test', :r, 'T', 'west', :t, :f)",
               {u, Quote, u == Sqlish ? "customer" : "", u.toUpper() + " Name"});
    // Makes sure all four names were stored as written; without this an empty result further down
    // could pass for the wrong reason.
    EXPECT_EQ(SelectRows(*Session, "select count(*) from qvusers where region = 'west' and username in (:a, :b, :c, :d)",
                         {Quote, Slash, Both, Sqlish}),
              QList<QStringList>({{"4"}}));
    for (const QString& u : {Quote, Slash, Both})
        Insert("insert into qvuserlevelgroups (username, usergroup) values (:u, :g)", {u, Role});
    // Sqlish gets the role mgr instead, so the look-up of the odd role has a user it must leave
    // out.
    Insert("insert into qvuserlevelgroups (username, usergroup) values (:u, 'mgr')", {Sqlish});
    QStringList users;
    R->GetRoleUsers(Role, users, true);
    EXPECT_EQ(AsSet(users), std::set<QString>({Quote, Slash, Both}));
    EXPECT_EQ(R->WRoles, Role);
    // Neither a text that looks like a condition nor a user's name is a role.
    for (const QString& r : {Sqlish, QString("mgr') or ('1'='1"), Both, QString("r\\'o\\le")}) {
        R->GetRoleUsers(r, users, false);
        EXPECT_TRUE(users.isEmpty()) << r.toStdString();
    }
    EXPECT_EQ(R->getreportingto(Slash), Quote);
    EXPECT_EQ(R->getreportingto("x' or 1=1 --"), "");
    // Delegations between the odd names.
    Insert("insert into qvdelegateusers (fromuser, touser) values (:f, :t)", {Quote, Slash});
    EXPECT_EQ(R->getdelegationusers(Slash, "ToUser"), Quote);
    EXPECT_EQ(R->getdelegationusers(Quote, "FromUser"), Slash);
    EXPECT_EQ(R->getdelegationusers("o\\'neil", "FromUser"), "");
    R->FUsername = Slash;
    R->WRoles = Role;
    users = {Quote, Both};
    // Slash acts for Quote through the delegation above, which has no dates and so is open at both
    // ends. Quote leaves the list and Both, who delegated nothing, stays.
    R->ExcludeDelegatorUsers(users, true);
    EXPECT_TRUE(R->ApprovedByDelegatedUser);
    EXPECT_EQ(users, QStringList({Both}));
    // Every one reports to Quote: of the candidates only Quote is Both's approver.
    R->slUserId = {"ReportingTo"};
    users = {Quote, Slash, Sqlish};
    R->checkmatcriteria(users, Both, {}, "Approve");
    EXPECT_EQ(users, QStringList({Quote}));
    // Against the record: the candidate must be in Both's reportingto and share the region.
    Parser->RegisterVar("region", u'c', "west");
    users = {Slash, Quote, Sqlish, "m1"};
    R->checkmatchwithglobal(users, Both, {"ReportingTo", "region"}, "Approve");
    EXPECT_EQ(users, QStringList({Quote}));
    // Every candidate row has region west, so this value must match nothing; read as a condition
    // it would let Quote through.
    Parser->RegisterVar("region", u'c', "x' or '1'='1");
    users = {Quote};
    R->checkmatchwithglobal(users, Both, {"ReportingTo", "region"}, "Approve");
    EXPECT_TRUE(users.isEmpty());
    // The customer test reads the session user's row only.
    gf->username = Sqlish;
    EXPECT_TRUE(R->IsCustomerUser());
    gf->username = "x' or roletype = 'customer";
    EXPECT_FALSE(R->IsCustomerUser());
}

TEST_P(RuntimeOddNames, HistoryAndPendingTextsShowTheNamesAsStored)
{
    // Full names are the user names in capitals, so the later checks can tell which of the two a
    // status text shows.
    for (const QString& u : {Quote, Slash, Both})
        Insert("insert into qvusers (username, fullname) values (:u, :f)", {u, u.toUpper() + " Name"});
    const QString when = gf->ConvertToDBDateTime(Session->Connection->DbType, IncMinute(Base, -5));
    Insert("insert into " + Sales + ".poworkflow values (30, '', :u, :t, 1, 4)", {Both, when});
    Insert("insert into qvtasks (fromwhom, towhom, sname, recordid, status, app_level) values ('clerk', :t, 'po', 30, 1, 1)",
           {Slash});
    // A task of another record: its user must not turn up as pending for record 30.
    Insert("insert into qvtasks (fromwhom, towhom, sname, recordid, status, app_level) values ('clerk', :t, 'po', 31, 1, 1)",
           {Quote});
    const QString level = R->GetLevelStatus("po", "30", 1);
    EXPECT_TRUE(level.startsWith("This transaction has been Approved by '" + Both + "' on ")) << level.toStdString();
    // No row of po is written for record 30, so this text is put together from the history and the
    // tasks alone.
    const QString status = R->GetStatus("po", "30");
    EXPECT_TRUE(status.startsWith("Approved by '" + Both + "' on ")) << status.toStdString();
    EXPECT_TRUE(status.endsWith(" Pending with '" + Slash + "'.")) << status.toStdString();
    // Through the local setting the names are bound to its list placeholder.
    IXMLDocument local = Xml("<local><unamesql>select fullname from qvusers where username in (:users) order by "
                             "fullname</unamesql></local>");
    gf->LocalProps = local->DocumentElement();
    // Sorted by full name, so BACK comes before IT although Both was passed first. The third name
    // belongs to no user and adds nothing.
    EXPECT_EQ(R->GetUsersName({Both, Slash, "x') or ('1'='1"}), "BACK\\SLASH Name,IT\\'S Name");
    const QString named = R->GetStatus("po", "30");
    EXPECT_TRUE(named.startsWith("Approved by IT\\'S Name on ")) << named.toStdString();
    EXPECT_TRUE(named.endsWith(" Pending with BACK\\SLASH Name.")) << named.toStdString();
    gf->LocalProps = TXMLNode();
}

// Tests belong to the fixture class they name, so this derived suite needs its own instantiation;
// without it none of its tests would run. PG is the PostgreSQL server and MY the MariaDB one.
INSTANTIATE_TEST_SUITE_P(Servers, RuntimeOddNames, ::testing::Values("PG", "MY"));

TEST_P(Runtime, AutomaticEntriesAreKeptAsRecords)
{
    R->maxlevel = 2;
    R->FUsergroup = "fin";
    R->WRoles = "fin";
    // fin is the user's own group, so it gets no automatic entry and is noted in RemovedRoles;
    // only audit produces a record. The level equals maxlevel, and the last argument 4 ends up as
    // code 1.
    R->AddAutoActions("fin,audit", "po", "1", 2, 4);
    ASSERT_EQ(R->AutoActions.size(), 1u);
    EXPECT_EQ(R->AutoActions[0].comment, "Autoapproved for audit role.");
    EXPECT_EQ(R->AutoActions[0].code, 1);
    EXPECT_EQ(R->WRoles, "fin");
    EXPECT_EQ(R->RemovedRoles, "fin");
    // A delegate's comment names a comma list; it stays one record with its own code.
    R->ApprovedByDelegatedUser = true;
    R->DelegatedUsers = "a,b";
    R->FUsername = "c";
    R->WRoles = "fin,audit";
    // Below maxlevel with 2 as last argument the entry reads "Forwarded" and keeps code 2. It is
    // added after the first one, so AutoActions collects across calls.
    R->AddAutoActions("mgr", "po", "1", 1, 2);
    ASSERT_EQ(R->AutoActions.size(), 2u);
    EXPECT_EQ(R->AutoActions[1].comment, "Forwarded by c for a,b");
    EXPECT_EQ(R->AutoActions[1].level, 1);
    EXPECT_EQ(R->AutoActions[1].code, 2);
}

TEST_P(Runtime, StatusTextOfARecord)
{
    // Level 2 is the newest, so clerk's and m1's rows at level 1 drop out of the text. Of the
    // three left, an automatic entry is credited to the system, a comment naming a delegation
    // replaces the user name, and a row without comment shows the quoted user.
    PoRow(5, "WK1", 2, 4, 1);
    History(5, "clerk", 1, 0, 30);
    History(5, "m1", 1, 0, 20, "");
    History(5, "sys", 2, 4, 10, "Autoapproved for fin role.");
    History(5, "f1", 2, 4, 5, "Approved by f1 for a,b");
    History(5, "a1", 2, 4, 2);
    const QString text = R->GetStatus("po", "5");
    EXPECT_EQ(R->AppStatus, "Approve");
    // The newest level's entries, oldest first, all with the newest time.
    const QStringList parts = text.split(", ");
    ASSERT_EQ(parts.size(), 3) << text.toStdString();
    EXPECT_TRUE(parts[0].startsWith("Autoapproved by system on ")) << text.toStdString();
    EXPECT_TRUE(parts[1].startsWith("Approved by f1 for a,b on ")) << text.toStdString();
    EXPECT_TRUE(parts[2].startsWith("Approved by 'a1' on ")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("."));
    // Pending users: at most three, then "..".
    for (const char* u : {"m1", "m2", "f1", "clerk", "a1"})
        Task(5, u);
    const QString pending = R->GetStatus("po", "5");
    EXPECT_TRUE(pending.startsWith(text + " Pending with '")) << pending.toStdString();
    // A closing quote, the two dots that mark a shortened list, and the full stop of the sentence.
    // Two separators in the next check mean three names shown out of five tasks.
    EXPECT_TRUE(pending.endsWith("'...")) << pending.toStdString();
    EXPECT_EQ(pending.count("','"), 2);
    // Looks only behind the approval text, where 'a1' rightly appears as approver.
    EXPECT_FALSE(pending.mid(text.size()).contains("'a1'"));
    // Created and modified: the later creation rows read "Modified", once.
    PoRow(6, "WK1", 1, 0, 1);
    History(6, "clerk", 1, 0, 30);
    History(6, "clerk", 1, 0, 20);
    History(6, "clerk", 1, 0, 10);
    const QString mod = R->GetStatus("po", "6");
    EXPECT_EQ(mod.count("Modified by"), 1) << mod.toStdString();
    EXPECT_FALSE(mod.contains("Created")) << mod.toStdString();
    EXPECT_EQ(R->GetStatus("po", "99"), "");
}

// A user whose roletype is customer is told neither names nor levels, and the only action left to
// him is viewing comments.
TEST_P(Runtime, ACustomerSeesUnderProcess)
{
    PoRow(5, "WK1", 1, 2, 1);
    History(5, "m1", 1, 2, 5);
    gf->username = "cust";
    EXPECT_EQ(R->GetStatus("po", "5"), "Under Process");
    EXPECT_EQ(R->WActList, QStringList({"view comments"}));
    EXPECT_TRUE(R->IsCustomerUser());
    // The role is read for the current session user on each call, so a change of gf->username
    // takes effect at once.
    gf->username = "clerk";
    EXPECT_FALSE(R->IsCustomerUser());
}

TEST_P(Runtime, CreatorsOfARecord)
{
    PoRow(5, "WK1", 2, 4, 1);
    History(5, "clerk", 1, 0, 30);
    History(5, "m2", 1, 0, 30);
    History(5, "m1", 1, 4, 20);
    // Creators are the history rows at the start level with code 0, so the start level must be
    // known first. Here it is set by hand, because no call has read the record.
    R->StAppLevel = 1;
    QStringList users{"x"};
    R->GetCreatedUsers("po", "5", users);
    // The names are added to what the list already held, so "x" stays; m1's row has code 4 and is
    // an approval, not a creation.
    EXPECT_EQ(AsSet(users), std::set<QString>({"x", "clerk", "m2"}));
    // Both creation rows carry the same time, so either user is a correct answer.
    EXPECT_TRUE(R->GetCreatedUser("po", "5") == "clerk" || R->GetCreatedUser("po", "5") == "m2");
}

INSTANTIATE_TEST_SUITE_P(Servers, Runtime, ::testing::Values("PG", "MY"));

} // namespace
