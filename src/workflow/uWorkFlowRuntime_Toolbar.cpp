// The approval bar of a loaded record: the level the user's roles (or a delegator's) open, the
// actions allowed there, delegated tasks, whether the form may be edited, and the start-level
// rules for the record's creator.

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

// The comma items of a list, up to the first empty one.
QStringList Items(const QString& list)
{
    // "A,,B" gives only A. An empty text gives no items, because split returns one empty piece for
    // it.
    QStringList out;
    for (const QString& s : list.split(QLatin1Char(','))) {
        if (s.isEmpty())
            break;
        out << s;
    }
    return out;
}

// The items come from roles and the membership test runs on groups, so one shared name is enough.
// An empty roles list never matches.
bool AnyIn(const QString& roles, const QString& groups)
{
    for (const QString& r : Items(roles))
        if (InCommaList(groups, r))
            return true;
    return false;
}

} // namespace

// True means that the record belongs to a workflow whose definition could be loaded, not that
// something may be done: the list can still be empty and EnabledTrans false. The steps depend on
// each other. IsDelegated supplies the groups for FindEnabledLevel, CheckRole or
// SetDelegateActions fills WActList, its size decides about editing, and only then do the creator
// rules trim it.
bool TWorkflowRuntime::EnableToolbar(const QString& transid, const QString& recordid, const QString& ptabname)
{
    EnabledTrans = true;
    // Decided: the list is emptied here, so the early returns show no actions of another record.
    WActList.clear();
    // The variables are reset before the first return, so expressions do not see the values of a
    // record loaded earlier.
    if (Parser) {
        Parser->RegisterVar(QStringLiteral("WF_Applevel"), u'n', QStringLiteral("0"));
        Parser->RegisterVar(QStringLiteral("WF_Maxlevel"), u'n', QStringLiteral("0"));
        Parser->RegisterVar(QStringLiteral("WF_Status"), u'c', QString());
    }
    if (!Active)
        return false;
    Wtransid = transid;
    Wrecordid = recordid;
    // Schema and table name are joined into the statement as text, so they are checked first; only
    // the id can be bound as a parameter.
    CheckName(Schema + ptabname, QStringLiteral("table"), true);
    const QString id = FloatToStr(StrToFloat(recordid));
    OpenBuffered(*WorkQry, QStringLiteral("WorkFlowRuntime_enabletoolbar_") + ptabname + QLatin1Char('_') + recordid,
                 QStringLiteral("select * from ") + Schema + ptabname + QStringLiteral(" where ") + ptabname
                     + QStringLiteral("id = :id"),
                 {id}, QStringLiteral("n"));
    // A table without the wkid column has not been prepared for workflows and is treated like a
    // record that was not found.
    if (!HasColumn(*WorkQry, QStringLiteral("wkid")) || RecordCount(*WorkQry) == 0) {
        WorkQry->close();
        return false;
    }
    StAppLevel = 0;
    const QString wkid = Trim(Str(*WorkQry, QStringLiteral("wkid")));
    if (wkid.isEmpty()) {
        // A level of -1 marks a record without a workflow; CheckTransEnabled answers true for any
        // negative level.
        Wapplevel = -1;
        WorkQry->close();
        return false;
    }
    const auto num = [&](const char* c) { return StrToIntDef(Trim(Str(*WorkQry, QLatin1String(c))), 0); };
    Wapplevel = num("app_level");
    const int appDesc = num("app_desc");
    WappInt = appDesc;
    // The status text has to be taken here, because FindEnabledLevel below overwrites WappInt with
    // the code of the next action.
    WAppDesc = gf()->GetWFString(WappInt);
    if (Parser) {
        Parser->RegisterVar(QStringLiteral("WF_Applevel"), u'n', IntToStr(Wapplevel));
        Parser->RegisterVar(QStringLiteral("WF_Status"), u'c', LowerCase(WAppDesc));
    }
    StAppLevel = num("app_slevel");
    const QString rowRoles = Str(*WorkQry, QStringLiteral("wfroles"));
    WRoles = rowRoles;
    WorkQry->close();
    // The parsed definition is kept between records of the same workflow. Wwkid changes only after
    // a successful load, so a failed one is tried again.
    if (wkid != Wwkid || !wfXML) {
        if (!LoadWorkflowProps(wkid))
            return false;
        Wwkid = wkid;
    }
    maxlevel = GetWorkMaxLevel(wkid);
    if (Parser)
        Parser->RegisterVar(QStringLiteral("WF_MaxLevel"), u'n', IntToStr(maxlevel));
    // State 5 ends the work here: the form is locked and the action list stays empty.
    if (appDesc == 5) {
        StrStatus = GetStatus(transid, recordid);
        EnabledTrans = false;
        return true;
    }
    CheckOptionsAfterApproval(transid, wkid);
    DelegatedTask = IsDelegated(transid, StrToFloat(recordid));
    // The row's roles are passed with keepRoles set, so WRoles still holds them when CheckRole
    // reads it. For a delegated task the delegator's groups replace the user's own.
    const int e = FindEnabledLevel(Wapplevel, rowRoles, wkid, true, DelegatedTask ? DlgFromUserGroup : FUsergroup);
    EnblAppLevel = e;
    const bool below = Wapplevel < StAppLevel;
    StrStatus = GetStatus(transid, recordid);
    if (!DelegatedTask) {
        if (below && rowRoles.isEmpty() && appDesc != 3)
            return true;
        CheckRole(wfXML);
    } else {
        if (e == 0) {
            EnabledTrans = false;
            return true;
        }
        SetDelegateActions();
    }
    // With two or more actions EnabledTrans stays true. The count must be taken before the rules
    // below remove entries, or a trimmed list would change the edit right as well.
    if (WActList.size() < 2) {
        if (e < StAppLevel || AllowEdit)
            EnabledTrans = AllowEdit;
        else
            EnabledTrans = CheckTransEnabled(transid, recordid);
    }
    const auto isCreator = [&] {
        slUser.clear();
        GetCreatedUsers(transid, recordid, slUser);
        return slUser.contains(FUsername, Qt::CaseInsensitive);
    };
    // At a mandatory level this covers the record one below the start level and the one on it:
    // with StAppLevel 2, Wapplevel 1 or 2. The creator keeps the actions only when someone has
    // delegated to them.
    if (StAppLevel >= 1 && bMndtry && (Wapplevel + 1 == StAppLevel || Wapplevel == StAppLevel)) {
        if (WRoles.isEmpty())
            WActList.clear();
        else if (isCreator() && DelegatedUsers.isEmpty())
            WActList.clear();
    } else if (Wapplevel + 1 == StAppLevel) {
        if (!isCreator()) {
            // The loop runs backwards so that removing an entry does not shift the ones still to
            // be visited.
            for (qsizetype i = WActList.size() - 1; i >= 0; --i)
                if (LowerCase(WActList[i]) == QLatin1String("return"))
                    WActList.removeAt(i);
        } else if (DelegatedUsers.isEmpty()) {
            WActList.clear();
        }
    }
    return true;
}

// Picks the level to act on, finds whether the user or a delegator holds a role for it, and fills
// WActList from its actions. The list survives only if that person also has a task row with status
// 1. It refreshes DelegatedUsers too, which EnableToolbar reads afterwards.
bool TWorkflowRuntime::CheckRole(const IXMLDocument& props)
{
    DelegatedUsers = getdelegationusers(FUsername, QStringLiteral("ToUser"));
    WActList.clear();
    TXMLNode level = LevelNode(props, Wapplevel + 1);
    QString roles;
    if (WRoles.isEmpty()) {
        if (level)
            roles = level.Attributes(QStringLiteral("role"));
    } else {
        // Roles still recorded on the row can keep the record at its present level. With Wapplevel
        // 1 and roles that fail the check against level 2, level 1 is used again. At Wapplevel 0
        // there is no earlier level, so level 1 stays.
        if (!level)
            level = LevelNode(props, Wapplevel);
        else if (!ContainsAllRoles(WRoles, level.Attributes(QStringLiteral("role"))) && Wapplevel > 0)
            level = LevelNode(props, Wapplevel);
        roles = WRoles;
    }
    if (!level)
        return false;
    const QString levelRoles = level.Attributes(QStringLiteral("role"));
    QString groups = FUsergroup, via;
    bool found = false;
    // The first round tests the user's own groups. Each later round tests the groups of the
    // delegator fetched at the end of the round before, so via already names the person whose
    // groups matched.
    for (int n = 1;; ++n) {
        if (AnyIn(roles, groups)) {
            found = true;
            break;
        }
        const QString d = gf()->GetNthString(DelegatedUsers, n);
        if (Trim(d).isEmpty())
            break;
        via = d;
        groups = UserRolesToday(*Work1, QStringLiteral("WorkFlowRuntime_checkrole_") + d, d);
        // The level's whole role text is compared as one item, so this hits only for a level with
        // a single role. Lists are compared by AnyIn in the next round.
        if (groups.split(QLatin1Char(',')).contains(levelRoles)) {
            found = true;
            break;
        }
    }
    if (!found)
        return false;
    WLevel = level.NodeName();
    const TXMLNode actions = level.ChildNodes().FindNode(QStringLiteral("actions"));
    if (actions)
        for (const char* a : {"approve", "reject", "review", "return"})
            if (actions.Attributes(QLatin1String(a)) == QLatin1String("y"))
                WActList << QLatin1String(a);
    LoadIdentification(level);
    const QString u = via.isEmpty() ? FUsername : via;
    OpenBuffered(*Work1, QStringLiteral("WorkFlowRuntime_checkrole_") + Wtransid + QLatin1Char('_') + Wrecordid
                             + QLatin1Char('_') + u,
                 QStringLiteral("select towhom from Qvtasks where recordid = :rid and sname = :sn and towhom = :tw and "
                                "status = 1"),
                 {FloatToStr(StrToFloat(Wrecordid)), Wtransid, u}, QStringLiteral("ncc"));
    const bool result = RecordCount(*Work1) > 0;
    Work1->close();
    if (!result)
        WActList.clear();
    return result;
}

// Returns the number of the first level that the groups open, or 0, and leaves the action code in
// WappInt and the mandatory flag in bMndtry. When no level fits the user's own groups, the
// delegators are tried.
int TWorkflowRuntime::FindEnabledLevel(int applevel, const QString& roles, const QString& wkid, bool keepRoles,
                                       const QString& usergroup)
{
    int result = 0;
    WappInt = 0;
    bMndtry = false;
    const TXMLNode root = wfXML ? wfXML->DocumentElement() : TXMLNode();
    if (!root)
        return 0;
    const int maxlev = StrToInt(root.Attributes(QStringLiteral("maxlevel")));
    bool matched = false;
    int L = 0;
    TXMLNode first;
    for (const TXMLNode& child : root.ChildNodes()) {
        if (child.NodeType() != ntElement)
            continue;
        ++L;
        if (!first)
            first = child;
        const QString levelRoles = child.Attributes(QStringLiteral("role"));
        if (!AnyIn(levelRoles, usergroup))
            continue;
        // Without pending roles, or when they equal the level's whole role text, the level must
        // lie above applevel. Otherwise some roles of the present level are still due and it stays
        // open: at applevel 1, pending "A" keeps a level 1 with roles "A,B" open.
        const bool open = (roles.isEmpty() || roles == levelRoles) ? L > applevel : L >= applevel;
        if (!open)
            continue;
        matched = true;
        // The number is read from up to two characters after the first five of the node name, so
        // level3 gives 3.
        result = StrToInt(Trim(child.NodeName().mid(5, 2)));
        const TXMLNode m = child.ChildNodes().FindNode(QStringLiteral("mndtry"));
        bMndtry = m && LowerCase(m.Text()) == QLatin1String("y");
        if (bMndtry) {
            if (!roles.isEmpty()) {
                WRoles = roles;
            } else {
                LoadIdentification(child);
                WRoles = identifylist.contains(QStringLiteral("custom"), Qt::CaseInsensitive) ? GetCustomRoles(levelRoles)
                                                                                            : levelRoles;
            }
            RemoveActedRoles();
        }
        const TXMLNode actions = child.ChildNodes().FindNode(QStringLiteral("actions"));
        const bool approve = actions && actions.Attributes(QStringLiteral("approve")) == QLatin1String("y");
        const bool review = actions && actions.Attributes(QStringLiteral("review")) == QLatin1String("y");
        // With maxlevel 3, approve gives code 4 at level 2 and code 1 at level 3. A mandatory last
        // level with roles left in WRoles still gives 4. Review gives 2 in both branches.
        if (result < maxlev || (bMndtry && !WRoles.isEmpty())) {
            if (approve)
                WappInt = 4;
            else if (review)
                WappInt = 2;
        } else {
            if (approve)
                WappInt = 1;
            else if (review)
                WappInt = 2;
        }
        break;
    }
    // The delegated search is made only from a search with the user's own groups.
    if (!matched && !InDelegatedSearch && usergroup == FUsergroup && applevel < maxlev) {
        InDelegatedSearch = true;
        try {
            result = GetAppLevelForDelegatedUser(applevel, roles, wkid, keepRoles, usergroup);
        } catch (...) {
            // The flag must be cleared on an exception too, or later searches would skip the
            // delegators.
            InDelegatedSearch = false;
            throw;
        }
        InDelegatedSearch = false;
    }
    if (result == 0 && first && !keepRoles) {
        const TXMLNode m = first.ChildNodes().FindNode(QStringLiteral("mndtry"));
        bMndtry = m && LowerCase(m.Text()) == QLatin1String("y");
        WRoles = bMndtry ? first.Attributes(QStringLiteral("role")) : QString();
        return 0;
    }
    // This undoes the working value that a mandatory level put into WRoles above.
    if (keepRoles)
        WRoles = roles;
    return result;
}

// Asks FindEnabledLevel again for each group of each delegator and returns the highest level
// found. The first group that beats the best so far ends the search for that delegator.
int TWorkflowRuntime::GetAppLevelForDelegatedUser(int applevel, const QString& roles, const QString& wkid,
                                                   bool keepRoles, const QString&)
{
    int best = 0;
    const QString delegators = getdelegationusers(FUsername, QStringLiteral("ToUser"));
    for (int n = 1;; ++n) {
        const QString d = gf()->GetNthString(delegators, n);
        if (d.isEmpty())
            break;
        const QString groups =
            UserRolesToday(*Work2, QStringLiteral("WorkFlowRuntime_GetAppLevelForDelegatedUser_") + d, d);
        for (const QString& g : Items(groups)) {
            const int a = FindEnabledLevel(applevel, roles, wkid, keepRoles, g);
            if (a > 0 && a > best) {
                best = a;
                ProcessForDelegatedUser = true;
                break;
            }
        }
    }
    Work2->close();
    return best;
}

// Besides the answer it sets DlgTaskFinalApprove and DlgFromUserGroup, which are reset when there
// is no row so that nothing remains from another record. Any FinalApprove value other than "f",
// even an empty one, counts as true.
bool TWorkflowRuntime::IsDelegated(const QString& transid, double recordid)
{
    OpenBuffered(*Work1, QStringLiteral("WorkFlowRuntime_IsDelegated_") + transid + QLatin1Char('_') + FloatToStr(recordid),
                 QStringLiteral("select sname, FinalApprove, uroles from QvDelegatedTasks where sname = :sn and recordid "
                                "= :rid and delegated = 'T' and del_user = :du"),
                 {transid, FloatToStr(recordid), FUsername}, QStringLiteral("cnc"));
    const bool result = RecordCount(*Work1) > 0;
    if (!result) {
        DlgTaskFinalApprove = true;
        DlgFromUserGroup.clear();
    } else {
        DlgTaskFinalApprove = LowerCase(Str(*Work1, QStringLiteral("FinalApprove"))) != QLatin1String("f");
        DlgFromUserGroup = Str(*Work1, QStringLiteral("uroles"));
    }
    Work1->close();
    return result;
}

// Two entries are enough to skip the size test in EnableToolbar, so EnabledTrans stays true for a
// delegated task.
void TWorkflowRuntime::SetDelegateActions()
{
    WActList = QStringList{QStringLiteral("approve"), QStringLiteral("reject")};
}

// False when a status 0 task sent by or to the user exists up to the present level, unless its
// receiver also has a status 1 task in that range.
bool TWorkflowRuntime::CheckTransEnabled(const QString& transid, const QString& recordid)
{
    if (Wapplevel < 0 || (Wapplevel == 0 && WappInt == 0))
        return true;
    const QString id = FloatToStr(StrToFloat(recordid));
    const QString user = gf()->username;
    // Values are bound by position, so each repeated marker needs its value again: eight markers,
    // eight values, eight type letters.
    OpenBuffered(*Work1, QStringLiteral("WorkFlowRuntime_CheckTransEnabled_") + transid + QLatin1Char('_') + recordid,
                 QStringLiteral("select fromwhom,towhom from qvtasks where recordid = :rid and (towhom = :u or fromwhom = "
                                ":u) and status = 0 and sname = :sn and app_level <= :lv and towhom not in (select towhom "
                                "from qvtasks where recordid = :rid and status = 1 and app_level <= :lv and sname = :sn)"),
                 {id, user, user, transid, IntToStr(Wapplevel), id, IntToStr(Wapplevel), transid},
                 QStringLiteral("ncccnnnc"));
    const bool result = RecordCount(*Work1) == 0;
    Work1->close();
    return result;
}
