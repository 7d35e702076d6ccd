// The approver's action on a record waiting in its workflow: the right to act, the level and
// status after approve, reject, review or return, the record's workflow columns, its history
// rows and tasks, and whether the record must be saved again.

#include "uWorkFlowRuntime.h"

#include "ClientDataSet.h"
#include "Format.h"
#include "TextUtils.h"
#include "UParse.h"
#include "uGeneralFunctions.h"
#include "uWorkflowSql.h"
#include "uXDS.h"

using namespace WorkflowSql;

namespace {

// The text the remarks box starts with. SetAction compares the trimmed remark with it, so a box
// left untouched is stored in the history as an empty remark.
const QString kPrompt = QStringLiteral("Enter any remarks and click on approve/reject/review/return");

// Gives the past form for the sentence GetLevelStatus builds. The match is case-sensitive, and a
// word outside the three passes through unchanged.
QString ShownWord(const QString& word)
{
    if (word == QLatin1String("Approve"))
        return QStringLiteral("Approved");
    if (word == QLatin1String("Review"))
        return QStringLiteral("Forwarded");
    if (word == QLatin1String("Return"))
        return QStringLiteral("Returned");
    return word;
}

// Sets InSetAction for the duration of one action.
struct TInAction {
    explicit TInAction(bool& f) : flag(f) { flag = true; }
    // Runs on the early returns of SetAction and on exceptions too. It sets false rather than the
    // earlier value, so an inner guard on the same flag would end the outer one's effect.
    ~TInAction() { flag = false; }
    TInAction(const TInAction&) = delete;
    TInAction& operator=(const TInAction&) = delete;
    bool& flag;
};

} // namespace

// Runs one action in a fixed order: set up the context members, let ProcessAction decide level,
// status and roles, then write the record, its history and its tasks. lno is the level the caller
// believes the record is at, elno the enabled level. A refused action writes nothing here; the
// reason, where there is one, is left in ErrString.
void TWorkflowRuntime::SetAction(const QString& Actname, const QString& Ptabname, const QString& Transid,
                                 const QString& Recordid, const QString& Comments, int lno, int elno, bool DlgUsr)
{
    if (!Active)
        return;
    // UpdateDelegatedTasks reads InSetAction to tell this call from a host's own hand-over and
    // then skips its check of the giver.
    const TInAction inAction(InSetAction);
    Trace(QStringLiteral("Starts SetAction"));
    ResetWorkflowVars();
    getdatatime(false);
    ErrString.clear();
    DelegatedRoles.clear();
    ApprovedByDelegatedUser = false;
    Wtransid = Transid;
    Wrecordid = Recordid;
    Wapplevel = lno;
    ActAppLevel = lno;
    StAppLevel = 0;
    const double recid = StrToFloat(Recordid);
    // The name is joined into SQL text, where an identifier cannot be a bound parameter, so it has
    // to pass CheckName before the first query.
    CheckName(Schema + Ptabname, QStringLiteral("table"), true);
    // Must be known before ProcessAction: MayActAt chooses the groups and the offered actions by
    // it, and ProcessAction the level it hands to CheckRole.
    DelegatedTask = IsDelegated(Transid, recid);
    EnblAppLevel = elno;
    if (gf()->IsService)
        ProcessForDelegatedUser = DlgUsr;
    DelegatedUsers = getdelegationusers(FUsername, QStringLiteral("ToUser"));
    ChkDelegateUser = true;
    if (ProcessAction(Actname, Ptabname, lno) == -111)
        return;
    AppStatus = WAppDesc;
    const bool isReturn = LowerCase(Actname) == QLatin1String("return");
    if (Parser) {
        // After a return taken at StAppLevel that ends lower with roles still pending, expressions
        // see StAppLevel instead of the lower level. With StAppLevel 3, lno 3 and Wapplevel now 2,
        // WF_Applevel becomes 3; if WRoles were empty it would be 2.
        const int level = (isReturn && Wapplevel < StAppLevel && !WRoles.isEmpty() && ActAppLevel == StAppLevel)
                              ? StAppLevel
                              : Wapplevel;
        Parser->RegisterVar(QStringLiteral("WF_Applevel"), u'n', IntToStr(level));
        Parser->RegisterVar(QStringLiteral("WF_Status"), u'c', LowerCase(WAppDesc));
    }
    UpdatePrimaryTable(Ptabname);
    const QString remark = Trim(Comments) == kPrompt ? QString() : Comments;
    WriteActionHistory(remark);
    // A delegate's return goes back to WFReturnUser, found by ProcessAction, as a new task.
    // Passing "t" makes UpdateDelegatedTasks close every pending task of the record and drop the
    // delegate's own hand-over row. The test on DlgTaskFinalApprove comes second because that call
    // sets the same member.
    if (DelegatedTask && isReturn)
        UpdateDelegatedTasks(Transid, getTransName(Transid), gf()->username, WFReturnUser, recid, true,
                             QStringLiteral("t"));
    else if (DelegatedTask && DlgTaskFinalApprove)
        CloseDelegatedTask(Transid, Recordid);
    else
        UpdateTasks(Transid, Recordid, Ptabname, wfXML, MoveNextLevel, bCreatedUser);
    AppStatus = WAppDesc;
    CheckOptionsAfterApproval(Transid, Wwkid);
    // Read after CheckOptionsAfterApproval, so a value set there still counts. ToBeSaved is only
    // raised here; any other value of ToSaveTrans leaves it as it was.
    const QString save = LowerCase(VarValue(QStringLiteral("ToSaveTrans")));
    if (save == QLatin1String("t") || save == QLatin1String("true"))
        ToBeSaved = true;
    Trace(QStringLiteral("SetAction end"));
}

// Gets the new level from GetNextLevel, turns the action into a status word and code, then lets
// SkipLevels and the role or return step settle who comes next. Returns -111 when the action is
// refused, which tells SetAction to write nothing.
int TWorkflowRuntime::ProcessAction(const QString& Actname, const QString& Ptabname, int lno)
{
    const int level = GetNextLevel(Actname, Ptabname, lno);
    if (level == -111)
        return -111;
    if (!wfXML && !LoadWorkflowProps(Wwkid))
        return -111;
    const QString act = LowerCase(Actname);
    QString text;
    // An approve is final only when it reaches maxlevel with no roles left. With maxlevel 3, a
    // result of level 3 and empty WRoles gives "Approved" (code 1); level 2, or level 3 with a
    // role pending, gives "Approve" (code 4).
    if (act == QLatin1String("approve"))
        text = (level == maxlevel && WRoles.isEmpty()) ? QStringLiteral("Approved") : QStringLiteral("Approve");
    else if (act == QLatin1String("reject"))
        text = QStringLiteral("Rejected");
    else
        text = Actname;
    // From here WappInt holds the code of this action. Until now it held the app_desc read from
    // the record, which GetNextLevel relies on.
    WappInt = StatusTextToCode(LowerCase(text));
    WAppDesc = text;
    Wapplevel = level;
    AppStatus = WAppDesc;
    Trace(QStringLiteral("Registering WF_Applevel as ") + IntToStr(Wapplevel));
    if (Parser) {
        // These are the values before SkipLevels; SetAction registers both variables again once
        // ProcessAction is done.
        Parser->RegisterVar(QStringLiteral("WF_Applevel"), u'n', IntToStr(Wapplevel));
        Parser->RegisterVar(QStringLiteral("WF_Status"), u'c', LowerCase(WAppDesc));
    }
    const bool isReturn = LowerCase(text) == QLatin1String("return");
    // A delegated task is checked against the last level whatever level was reached: with maxlevel
    // 4 and level 2, CheckRole gets 4. A return keeps its own level.
    const int stepLevel = (DelegatedTask && !isReturn) ? maxlevel : level;
    WFReturnUser.clear();
    LastAppLevel = Wapplevel;
    LastAppInt = WappInt;
    SkipLevels();
    // A rejection (code 5) takes neither branch, since no next approver has to be found for it.
    if (isReturn)
        ProcessWorkFlowReturn();
    else if (WappInt != 5)
        CheckRole(wfXML, stepLevel, WFReturnUser, MoveNextLevel);
    return level;
}

// Expects lower-case text; callers lower it first. The result is what UpdatePrimaryTable stores in
// app_desc, and an unknown word gives -1.
int TWorkflowRuntime::StatusTextToCode(const QString& text)
{
    if (text == QLatin1String("approved"))
        return 1;
    if (text == QLatin1String("created"))
        return 0;
    if (text == QLatin1String("rejected"))
        return 5;
    if (text == QLatin1String("review"))
        return 2;
    if (text == QLatin1String("approve"))
        return 4;
    if (text == QLatin1String("return"))
        return 3;
    return -1;
}

// Reads the record's workflow columns, refuses with -111 if the caller may not act, and otherwise
// works out the level to store. Besides the return value it leaves its findings in members: WRoles
// (roles still to act), bMndtry, MoveNextLevel, bCreatedUser, StAppLevel and maxlevel.
int TWorkflowRuntime::GetNextLevel(const QString& Actname, const QString& Ptabname, int lno)
{
    Trace(QStringLiteral("GetNextLevel begins"));
    int answer = -111;
    bCreatedUser = false;
    const QString heldWkid = Wwkid;
    OpenBuffered(*WorkQry, QStringLiteral("WorkFlowRuntime_GetNextLevel_") + Wrecordid,
                 QStringLiteral("select * from ") + Schema + Ptabname + QStringLiteral(" where ") + Ptabname
                     + QStringLiteral("id = :id"),
                 {FloatToStr(StrToFloat(Wrecordid))}, QStringLiteral("n"));
    if (RecordCount(*WorkQry) == 0) {
        WorkQry->close();
        Trace(QStringLiteral("GetNextLevel returns applevel ") + IntToStr(answer));
        Trace(QStringLiteral("GetNextLevel rends"));
        return answer;
    }
    // A blank or non-numeric column counts as 0.
    const auto num = [&](const char* c) { return StrToIntDef(Trim(Str(*WorkQry, QLatin1String(c))), 0); };
    Wwkid = Trim(Str(*WorkQry, QStringLiteral("wkid")));
    Trace(QStringLiteral("wkid in primary table is ") + Wwkid);
    const int cur = num("app_level");
    PriorAppLevel = cur - 1;
    Wapplevel = cur;
    StAppLevel = num("app_slevel");
    const int appDesc = num("app_desc");
    WappInt = appDesc;
    WAppDesc = gf()->GetWFString(appDesc);
    WRoles = Str(*WorkQry, QStringLiteral("wfroles"));
    // Kept because Checkmandatory and RemoveActedRoles overwrite WRoles, while the branches below
    // still need the roles as stored.
    const QString origRoles = WRoles;
    WorkQry->close();
    bRolesFound = RolesFound();
    // Stops an action on a stale view. If the caller shows level 1 but the row is already at 2,
    // the action is refused and ErrString tells what was last done at level 2. It also refuses a
    // user who holds none of the pending roles; with no roles pending, the decision falls to
    // MayActAt.
    if (cur != lno || (!WRoles.isEmpty() && !bRolesFound)) {
        ErrString = GetLevelStatus(Wtransid, Wrecordid, cur);
        return -111;
    }
    Trace(QStringLiteral("Applevel in primary table is ") + IntToStr(Wapplevel));
    // The props in hand belong to the workflow held before; another workflow's record loads its own.
    if ((!wfXML || Wwkid != heldWkid) && !LoadWorkflowProps(Wwkid))
        return -111;
    maxlevel = GetWorkMaxLevel(Wwkid);
    if (Parser)
        Parser->RegisterVar(QStringLiteral("WF_MaxLevel"), u'n', IntToStr(maxlevel));
    if (!MayActAt(Actname, cur, appDesc, origRoles)) {
        ErrString = QStringLiteral("You may not take the action \"") + Actname
                    + QStringLiteral("\" on this transaction at its current level.");
        return -111;
    }
    if (LowerCase(Actname) == QLatin1String("return")) {
        MoveNextLevel = true;
        // Nobody is pending, so the return reopens the level just finished. At level 2 this loads
        // the roles of Level2 into WRoles if it is mandatory and stores level 1.
        if (WRoles.isEmpty()) {
            bMndtry = Checkmandatory(cur);
            answer = cur - 1;
        } else if (StAppLevel > 0 && cur <= StAppLevel && StAppLevel == EnblAppLevel) {
            bMndtry = Checkmandatory(cur);
            answer = cur;
        } else {
            // Called for the WRoles it loads, which the next test compares with the stored roles;
            // its result is not needed. Both branches then replace WRoles with the roles of the
            // level below. From level 3 the outcome is level 1 or level 2, each with the roles of
            // Level2.
            Checkmandatory(cur);
            if (!ContainsAllRoles(origRoles, WRoles) && Wapplevel == EnblAppLevel) {
                bMndtry = Checkmandatory(cur - 1);
                answer = cur - 2;
            } else {
                bMndtry = Checkmandatory(cur - 1);
                answer = cur - 1;
            }
        }
    } else if (WRoles.isEmpty()) {
        Trace(QStringLiteral("Applevel current processing is ") + IntToStr(cur + 1));
        bMndtry = Checkmandatory(cur + 1);
        MoveNextLevel = true;
        answer = cur + 1;
    } else {
        // Roles are pending. If this call empties WRoles, the pending step is complete and the
        // next level's roles are loaded; otherwise the record goes on waiting for the remaining
        // roles.
        RemoveActedRoles();
        if (WRoles.isEmpty()) {
            bMndtry = Checkmandatory(cur + 1);
            // WappInt is still the stored code here, so 3 means the record was in the returned
            // state before this action, not that this action is a return.
            if (WappInt == 3 && cur < StAppLevel) {
                RemoveActedRoles();
                MoveNextLevel = false;
                bCreatedUser = true;
                answer = cur + 1;
            } else {
                // WRoles now holds the next level's roles. At level 1 with stored roles "A", a
                // Level2 that also asks for "A" gives 2; one that asks for "B", or for none, gives
                // 1.
                answer = origRoles == WRoles ? cur + 1 : cur;
                MoveNextLevel = true;
            }
        } else {
            bMndtry = Checkmandatory(cur + 1);
            if (ContainsAllRoles(WRoles, origRoles)) {
                answer = cur + 1;
            } else {
                WRoles = origRoles;
                answer = cur;
            }
            // Needed a second time: Checkmandatory or the restore of origRoles has refilled
            // WRoles, undoing the first removal.
            RemoveActedRoles();
            bMndtry = true;
            MoveNextLevel = false;
        }
    }
    Trace(QStringLiteral("GetNextLevel returns applevel ") + IntToStr(answer));
    Trace(QStringLiteral("GetNextLevel rends"));
    return answer;
}

// Answers in two steps: the user must hold the level through his roles or a delegation, and the
// action must be among those offered or be the level's overdue action. There is a single exit
// because GetNextLevel goes on with WRoles, WappInt and bMndtry right after the call; an early
// return would leave them altered. A member newly changed by a routine called here belongs in both
// the save and the restore list.
bool TWorkflowRuntime::MayActAt(const QString& Actname, int cur, int appDesc, const QString& origRoles)
{
    // What the approval bar would offer FUsername on the record as read; the state the bar's
    // routines change is put back afterwards.
    const QString sWRoles = WRoles, sRemoved = RemovedRoles, sDelegated = DelegatedUsers, sWLevel = WLevel;
    const QStringList sIdentify = identifylist, sActs = WActList, sUsers = slUser;
    const int sWappInt = WappInt, sWapplevel = Wapplevel;
    const bool sMndtry = bMndtry, sCustom = CustomList, sByDelegated = ApprovedByDelegatedUser,
               sForDelegated = ProcessForDelegatedUser;
    bool roleOk = false, cleared = false;
    QStringList acts;
    TXMLNode level;
    // A rejected record (code 5) leaves roleOk false, so no action on it is accepted.
    if (appDesc != 5) {
        const int e = FindEnabledLevel(cur, origRoles, Wwkid, true, DelegatedTask ? DlgFromUserGroup : FUsergroup);
        if (DelegatedTask) {
            if (e > 0) {
                roleOk = true;
                level = LevelNode(wfXML, e);
                // A delegate is offered approve and reject; the level's own actions stay his too
                // (a delegate's return goes back through the hand-over).
                acts = QStringList{QStringLiteral("approve"), QStringLiteral("reject")};
                const TXMLNode a = level ? level.ChildNodes().FindNode(QStringLiteral("actions")) : TXMLNode();
                if (a)
                    for (const char* w : {"review", "return"})
                        if (a.Attributes(QLatin1String(w)) == QLatin1String("y"))
                            acts << QLatin1String(w);
            }
        } else if (!(cur < StAppLevel && origRoles.isEmpty() && appDesc != 3)) {
            // Not reached when the record lies below StAppLevel with no stored roles and is not in
            // the returned state (3); roleOk then stays false and the action is refused.
            Wapplevel = cur;
            WRoles = origRoles;
            roleOk = CheckRole(wfXML);
            acts = WActList;
            // Drops the five letters of "Level" to get the number: "Level3" gives 3.
            level = roleOk ? LevelNode(wfXML, StrToIntDef(WLevel.mid(5), 0)) : TXMLNode();
        }
        if (roleOk) {
            const auto isCreator = [&] {
                slUser.clear();
                GetCreatedUsers(Wtransid, Wrecordid, slUser);
                return slUser.contains(FUsername, Qt::CaseInsensitive);
            };
            // Around StAppLevel the creator may lose his actions. With StAppLevel 2 and a
            // mandatory level, at level 1 or 2 a creator with no DelegatedUsers gets none, and
            // neither does anyone if no roles are stored. If the level is not mandatory, at level
            // 1 others lose just "return".
            if (StAppLevel >= 1 && bMndtry && (cur + 1 == StAppLevel || cur == StAppLevel)) {
                if (origRoles.isEmpty() || (isCreator() && DelegatedUsers.isEmpty()))
                    cleared = true;
            } else if (cur + 1 == StAppLevel) {
                if (!isCreator())
                    acts.removeAll(QStringLiteral("return"));
                else if (DelegatedUsers.isEmpty())
                    cleared = true;
            }
        }
    }
    const QString w = LowerCase(Actname);
    bool ok = roleOk && !cleared;
    if (ok) {
        const TXMLNode due = level ? level.ChildNodes().FindNode(QStringLiteral("action")) : TXMLNode();
        const QString dueText = due ? Trim(due.Text()) : QString();
        // A level without an action text counts as due for approve (4).
        const int dueCode = dueText.isEmpty() ? 4 : gf()->GetWFInt(dueText);
        // The jobs pass the status word of the level's overdue action ("rejected" acts as reject).
        const bool allowed = acts.contains(w) || (w == QLatin1String("rejected") && acts.contains(QStringLiteral("reject")));
        // Lets the due action through even if acts lacks it, but never a return. The lower bound
        // keeps a negative code from matching.
        const bool overdue = w != QLatin1String("return") && gf()->GetWFInt(w) == dueCode && dueCode >= 0;
        ok = allowed || overdue;
    }
    WRoles = sWRoles;
    RemovedRoles = sRemoved;
    DelegatedUsers = sDelegated;
    WLevel = sWLevel;
    identifylist = sIdentify;
    WActList = sActs;
    slUser = sUsers;
    WappInt = sWappInt;
    Wapplevel = sWapplevel;
    bMndtry = sMndtry;
    CustomList = sCustom;
    ApprovedByDelegatedUser = sByDelegated;
    ProcessForDelegatedUser = sForDelegated;
    return ok;
}

// Gives two results: whether the level is mandatory, and in WRoles the roles it asks for. WRoles
// is cleared first, so a level that is absent or not marked "y" ends with false and no roles.
// Callers that still need the old WRoles must keep a copy.
bool TWorkflowRuntime::Checkmandatory(int level)
{
    Trace(QStringLiteral("Checking mandatory for the level ") + IntToStr(level));
    WRoles.clear();
    bool result = false;
    const QString name = QStringLiteral("Level") + Trim(IntToStr(level));
    Trace(QStringLiteral("Finding level ") + name + QStringLiteral(" in Checkmandatory function"));
    const TXMLNode root = wfXML ? wfXML->DocumentElement() : TXMLNode();
    const TXMLNode node = root ? root.ChildNodes().FindNode(name) : TXMLNode();
    const TXMLNode m = node ? node.ChildNodes().FindNode(QStringLiteral("mndtry")) : TXMLNode();
    if (node && m) {
        // Must come before identifylist is searched for "custom" below, which decides whether the
        // role attribute is used as written or passed through GetCustomRoles.
        LoadIdentification(node);
        result = LowerCase(m.Text()) == QLatin1String("y");
        if (result) {
            const QString roles = node.Attributes(QStringLiteral("role"));
            WRoles = identifylist.contains(QStringLiteral("custom"), Qt::CaseInsensitive) ? GetCustomRoles(roles) : roles;
        }
    }
    Trace(QStringLiteral("Checking mandatory completed"));
    return result;
}

// Looks for a pending role first in the user's own groups, then in the groups of the users from
// getdelegationusers. The second search also refreshes DelegatedUsers and DelegatedRoles; a hit in
// the own groups leaves both untouched.
bool TWorkflowRuntime::RolesFound()
{
    if (WRoles.isEmpty())
        return false;
    const QStringList pending = WRoles.split(QLatin1Char(','));
    for (const QString& r : pending) {
        // An empty entry ends the search: for "A,,B" just "A" is tested.
        if (r.isEmpty())
            break;
        if (InCommaList(FUsergroup, r))
            return true;
    }
    DelegatedUsers = getdelegationusers(FUsername, QStringLiteral("ToUser"));
    QString collected;
    bool any = false;
    for (int n = 1;; ++n) {
        const QString d = gf()->GetNthString(DelegatedUsers, n);
        if (Trim(d).isEmpty())
            break;
        any = true;
        const QString groups = UserRolesToday(*Work1, QStringLiteral("WorkFlowRuntime_RolesFound_") + d, d);
        for (const QString& g : groups.split(QLatin1Char(','), Qt::SkipEmptyParts))
            collected += g + QLatin1Char(',');
        DelegatedRoles = collected;
    }
    if (!any)
        return false;
    collected.chop(1);
    // Decided: true only when a pending role is among the groups read.
    for (const QString& r : pending) {
        if (r.isEmpty())
            break;
        if (InCommaList(collected, r))
            return true;
    }
    return false;
}

// Builds the sentence GetNextLevel puts in ErrString from the latest history row at the level. No
// row gives an empty string. AppStatus is overwritten as a side effect.
QString TWorkflowRuntime::GetLevelStatus(const QString& transid, const QString& recordid, int level)
{
    // Ordered by the time the text stands for: the text order puts 13/02 after 05/03.
    OpenBuffered(*Work1, QStringLiteral("WorkFlowRuntime_GetLevelStatus_") + transid + QLatin1Char('_') + recordid,
                 QStringLiteral("select * from ") + HistoryTable(transid)
                     + QStringLiteral(" where recordid = :rid and app_level = :lv order by ") + HistoryTime(DbKind())
                     + QStringLiteral(" desc"),
                 {FloatToStr(StrToFloat(recordid)), IntToStr(level)}, QStringLiteral("nn"));
    if (RecordCount(*Work1) == 0) {
        Work1->close();
        return QString();
    }
    AppStatus = gf()->GetWFString(StrToIntDef(Trim(Str(*Work1, QStringLiteral("app_desc"))), -1));
    const QString word = ShownWord(AppStatus);
    const QString comments = Str(*Work1, QStringLiteral("comments"));
    const QString user = Str(*Work1, QStringLiteral("updusername"));
    const QString when = Str(*Work1, QStringLiteral("app_datetime"));
    Work1->close();
    const QString lc = LowerCase(comments);
    if (lc.left(13) == QLatin1String("autoforwarded"))
        return QStringLiteral("This transaction has been autoforwarded by system.");
    if (lc.left(12) == QLatin1String("autoapproved"))
        return QStringLiteral("This transaction has been autoapproved by system.");
    // The remark itself becomes the sentence, in lower case: "Approved by Manager" gives "This
    // transaction has been approved by manager."
    if (lc.left(12) == QLatin1String("forwarded by") || lc.left(11) == QLatin1String("approved by"))
        return QStringLiteral("This transaction has been ") + lc + QLatin1Char('.');
    return QStringLiteral("This transaction has been ") + word + QStringLiteral(" by ") + GetUsersName({user})
           + QStringLiteral(" on ") + when + QLatin1Char('.');
}

void TWorkflowRuntime::UpdatePrimaryTable(const QString& TblName)
{
    // A copy, so clearing the stored column below leaves WRoles intact for the history and task
    // steps that follow in SetAction.
    QString roles = WRoles;
    CheckName(Schema + TblName, QStringLiteral("table"), true);
    const QString id = FloatToStr(StrToFloat(Wrecordid));
    bool maxPassed = false;
    for (const TAutoAction& a : AutoActions)
        maxPassed = maxPassed || a.level == maxlevel;
    // With an automatic action on the last level, the record is held one level short. With
    // maxlevel 3 and Wapplevel 3 it stores level 2 and app_desc 9, a code StatusTextToCode does
    // not produce.
    if (maxPassed && Wapplevel >= maxlevel && (!bMndtry || roles.isEmpty() || OrphanEntry)) {
        Exec(QStringLiteral("update ") + Schema + TblName
                 + QStringLiteral(" set app_level = :lv, app_desc = 9, wfroles = :r where ") + TblName
                 + QStringLiteral("id = :id"),
             {IntToStr(Wapplevel - 1), roles, id}, QStringLiteral("ncn"));
        return;
    }
    if (WappInt == 5)
        roles.clear();
    // A return taken at StAppLevel that ends below it stores no pending roles. For example,
    // StAppLevel, ActAppLevel and EnblAppLevel are 3 and Wapplevel is 2.
    if (WappInt == 3 && Wapplevel < StAppLevel && ActAppLevel == StAppLevel && ActAppLevel == EnblAppLevel)
        roles.clear();
    // The wkid condition means a record that has since moved to another workflow is not changed.
    // The letters at the end give the type of each value by position, so both lists must change
    // together.
    Exec(QStringLiteral("update ") + Schema + TblName
             + QStringLiteral(" set app_level = :lv, app_desc = :d, wfroles = :r where wkid = :wk and ") + TblName
             + QStringLiteral("id = :id"),
         {IntToStr(Wapplevel), IntToStr(WappInt), roles, Wwkid, id}, QStringLiteral("nnccn"));
}
