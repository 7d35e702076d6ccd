// The workflow step of a save: the attachment whose condition holds, the level the saving user
// reaches, levels passed because nobody can approve them or because a script skips them, the
// record's workflow columns, its history rows and the tasks of the next approvers.

#include "uWorkFlowRuntime.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "Streams.h"
#include "StringList.h"
#include "TextUtils.h"
#include "UParse.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uWorkflowSql.h"
#include "uXDS.h"

#include <QFile>

using namespace WorkflowSql;

namespace {

// Stands in for a blank wf_condition text: the caller still gets a document, and its root simply
// has no child element to find.
IXMLDocument EmptyRoot()
{
    return LoadXMLData(QStringLiteral("<root></root>"));
}

// The script lines of a multi-condition document, unescaped in this order.
QString Unescape(QString s)
{
    // The order decides what doubly escaped text becomes. "&amp;lt;" ends as "&lt;", because the
    // "&lt;" step has already run, while "&amp;apos;" turns into "&apos;" and then into an
    // apostrophe.
    s.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    s.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    s.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    s.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    s.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    return s;
}

// Passes over child nodes that are not elements, such as text or comments. A null parent or a
// parent without elements gives a null node, which ValidWorkFlow tests for.
TXMLNode FirstElement(const TXMLNode& n)
{
    if (!n)
        return TXMLNode();
    for (const TXMLNode& c : n.ChildNodes())
        if (c.NodeType() == ntElement)
            return c;
    return TXMLNode();
}

} // namespace

bool TWorkflowRuntime::UpdatePrimaryTable(const QString& transid, const QString& Ptabname, double recordid)
{
    return UpdatePrimaryTable(transid, Ptabname, FloatToStr(recordid));
}

// Runs the workflow step of one save: choose the attachment, read the record's workflow columns,
// settle the level and its users, then write columns, history and tasks. An inactive runtime
// returns true without touching anything. False means that no attachment applies, the definition
// did not load, the record is missing, or it belongs to another workflow.
bool TWorkflowRuntime::UpdatePrimaryTable(const QString& transid, const QString& Ptabname, const QString& recordid)
{
    if (!Active)
        return true;
    ResetWorkflowVars();
    Wtransid = transid;
    Wrecordid = recordid;
    ApprovedByDelegatedUser = false;
    ChkDelegateUser = true;
    CheckName(Schema + Ptabname, QStringLiteral("table"), true);
    const QString id = FloatToStr(StrToFloat(recordid));
    const bool valid = ValidWorkFlow(transid);
    if (!valid) {
        // An id still held here comes from before this call. The record's columns are then
        // blanked: empty wkid and wfroles, level 0. Passing an empty recordWkid also makes the
        // update write app_slevel.
        if (!Wwkid.isEmpty()) {
            Wwkid.clear();
            WRoles.clear();
            Wapplevel = 0;
            WappInt = 0;
            WriteWorkflowColumns(QString(), Ptabname);
        }
        return false;
    }
    RemovedRoles.clear();
    // The definition is kept between saves. ValidWorkFlow drops it when the workflow id changes,
    // so it is loaded here just when absent.
    if (!wfXML && !LoadWorkflowProps(Wwkid))
        return false;
    maxlevel = GetWorkMaxLevel(Wwkid);
    if (Parser)
        Parser->RegisterVar(QStringLiteral("WF_MaxLevel"), u'n', IntToStr(maxlevel));
    int appLevel = 0, appSlevel = 0;
    QString recordWkid, rowRoles;
    {
        std::unique_ptr<TXDS> x(Qvpro->dbm->GetXDS(nullptr));
        OpenBuffered(*x, QString(),
                     QStringLiteral("select wkid,app_level,app_desc,app_slevel,wfroles from ") + Schema + Ptabname
                         + QStringLiteral(" where ") + Ptabname + QStringLiteral("id = :id"),
                     {id}, QStringLiteral("n"));
        if (RecordCount(*x) == 0) {
            x->close();
            return false;
        }
        appLevel = StrToIntDef(Trim(Str(*x, QStringLiteral("app_level"))), 0);
        appSlevel = StrToIntDef(Trim(Str(*x, QStringLiteral("app_slevel"))), 0);
        recordWkid = Trim(Str(*x, QStringLiteral("wkid")));
        rowRoles = Str(*x, QStringLiteral("wfroles"));
        x->close();
    }
    // When the record stands at its starting level with roles still pending, the search begins one
    // level lower. With app_level 2, app_slevel 2 and non-empty wfroles, 1 is passed; with empty
    // wfroles, 2 is passed.
    const int d = FindEnabledLevel((appLevel == appSlevel && !rowRoles.isEmpty()) ? appLevel - 1 : appLevel, QString(),
                                   Wwkid, false, FUsergroup);
    // A record that carries another workflow's id is left alone, with two exceptions: a mandatory
    // level from which roles were removed, and a starting level exactly one above the current one,
    // such as app_level 0 with app_slevel 1.
    if (!recordWkid.isEmpty() && recordWkid != Wwkid && !(bMndtry && !RemovedRoles.isEmpty())
        && appSlevel != appLevel + 1)
        return false;
    const QString forceText = LowerCase(VarValue(QStringLiteral("Qvp_") + Wwkid + QStringLiteral("ForceUsersAppr")));
    const bool force = forceText == QLatin1String("t") || forceText == QLatin1String("true");
    DelegatedUsers = getdelegationusers(FUsername, QStringLiteral("ToUser"));
    WAppDesc = gf()->GetWFString(WappInt);
    AppStatus = WAppDesc;
    slUser.clear();
    // Wapplevel moves while approvers are sought, but LastAppLevel keeps the starting point. The
    // column update and UpdateTasks compare the two to see whether the record advanced.
    Wapplevel = d;
    LastAppLevel = d;
    PriorAppLevel = d - 1;
    LastAppInt = WappInt;
    bool route = true, mandatoryStep = false;
    // At a mandatory level where roles were removed, the record moves on once no role is left in
    // WRoles; otherwise it stays there for the remaining ones.
    if (bMndtry) {
        mandatoryStep = true;
        MoveNextLevel = RemovedRoles.isEmpty() ? !CustomList : WRoles.isEmpty();
    } else if (d < maxlevel) {
        MoveNextLevel = true;
        // Forcing steps back one level so that the current level is asked again. With d = 2,
        // Wapplevel becomes 1 and the search for the next level looks at 2.
        if (force && d > 0) {
            WappInt = 0;
            WAppDesc = QStringLiteral("Created");
            Wapplevel = d - 1;
            LastAppLevel = d - 1;
        }
    } else if (force) {
        MoveNextLevel = true;
        WappInt = 0;
        WAppDesc = QStringLiteral("Created");
        Wapplevel = 0;
        LastAppLevel = 0;
    } else {
        // The last level is done and nothing forces a new round, so no approvers are sought and
        // UpdateTasks is not called.
        route = false;
    }
    if (Parser) {
        Parser->RegisterVar(QStringLiteral("WF_Applevel"), u'n', IntToStr(Wapplevel));
        Parser->RegisterVar(QStringLiteral("WF_Status"), u'c', LowerCase(WAppDesc));
    }
    AppStatus = WAppDesc;
    SkipLevels();
    if (route) {
        // CheckLevelUsers serves a forced, non-mandatory step above level 0. It passes at most one
        // empty level, whereas CheckRole keeps searching upwards and records each passed level as
        // an automatic action.
        if (bMndtry || Wapplevel <= 0 || !force)
            CheckRole(wfXML, Wapplevel, QString(), MoveNextLevel);
        else
            CheckLevelUsers(wfXML, Wapplevel, MoveNextLevel);
    }
    // Must follow the search for approvers, which changes Wapplevel, WappInt and WRoles, and must
    // precede the branch below, which resets WappInt to 0 for the user's own history row.
    WriteWorkflowColumns(recordWkid, Ptabname);
    if (!AutoActions.empty()) {
        WappInt = 0;
        WriteActionHistory(QString());
    } else {
        // A record entering the workflow above level 0 gets a creation row first, at level 0 with
        // code 0, and then the row for the level it reached.
        if (recordWkid.isEmpty() && Wapplevel > 0)
            WriteHistory(QString(), 0, 0);
        WriteHistory(QString(), Wapplevel, WappInt);
    }
    if (route)
        UpdateTasks(transid, recordid, Ptabname, wfXML, MoveNextLevel, mandatoryStep);
    const QString save = LowerCase(VarValue(QStringLiteral("ToSaveTrans")));
    if (save == QLatin1String("t") || save == QLatin1String("true"))
        ToBeSaved = true;
    return true;
}

// Tries the attachments in the order the query returns them and stops at the first that applies. A
// workflow id with a blank condition applies outright, one with a condition applies when it
// evaluates to T, and a row without an id holds a script document that names the workflow itself.
bool TWorkflowRuntime::ValidWorkFlow(const QString& transid)
{
    const QString held = Wwkid;
    const QString lower = gf()->SQLLower;
    const QString sql = IsMsSql(DbKind())
                            ? QStringLiteral("select wkid, cast(wf_condition as text) as wf_condition from QvAttachWorkflow where ")
                            : QStringLiteral("select wkid,wf_condition from QvAttachWorkflow where ");
    OpenBuffered(*Work1, QStringLiteral("WorkFlowRuntime_ValidWorkFlow_") + transid,
                 sql + lower + QStringLiteral("(transid) = :t"), {LowerCase(transid)}, QStringLiteral("c"));
    struct TRow {
        QString wkid, cond;
    };
    // The rows are copied and Work1 is closed before any condition runs, so evaluation and the
    // further queries do not depend on an open result set.
    std::vector<TRow> rows;
    for (First(*Work1); !Eof(*Work1); Next(*Work1))
        rows.push_back({Trim(Str(*Work1, QStringLiteral("wkid"))), Str(*Work1, QStringLiteral("wf_condition"))});
    Work1->close();
    bool qualified = false;
    for (const TRow& r : rows) {
        if (!r.wkid.isEmpty() && Trim(r.cond).isEmpty()) {
            Wwkid = r.wkid;
            qualified = true;
        } else if (!r.wkid.isEmpty()) {
            if (!Parser)
                continue;
            // A condition that cannot be evaluated aborts the save with the parser's message; it
            // does not count as "does not apply".
            if (!Parser->Evaluate(r.cond))
                throw EQvError(Parser->ErrorMsg);
            if (UpperCase(Parser->Value) == QLatin1String("T")) {
                Wwkid = r.wkid;
                qualified = true;
            }
        } else {
            // Decided: the multi-condition document is read from its own row only.
            TStringStream stm;
            Qvpro->dbm->ReadMemo(QStringLiteral("wf_condition"), QStringLiteral("QvAttachWorkflow"),
                                 lower + QStringLiteral("(transid) = :transid and (wkid = '' or wkid is null)"),
                                 LowerCase(Ftransid), QStringLiteral("c"), stm);
            const QString text = stm.DataString();
            const IXMLDocument doc = Trim(text).isEmpty() ? EmptyRoot() : LoadXMLData(text);
            const TXMLNode first = FirstElement(doc->DocumentElement());
            if (!first || !Parser)
                continue;
            TStringList lines;
            for (const TXMLNode& c : first.ChildNodes())
                if (c.NodeType() == ntElement)
                    lines.Add(Unescape(c.Text()));
            // ExprSet is pointed at a local list, so it must be put back on both the normal and
            // the exception path, or the parser would keep a pointer to a destroyed object.
            TStringList* saved = Parser->ExprSet;
            Parser->ExprSet = &lines;
            try {
                Parser->EvalExprSet(0);
            } catch (...) {
                Parser->ExprSet = saved;
                throw;
            }
            Parser->ExprSet = saved;
            // The script leaves a workflow caption in qvpworkflow, and GetWorkId turns it into the
            // id. An unknown caption leaves Wwkid empty and the loop goes on to the next row.
            Wwkid = VarValue(QStringLiteral("qvpworkflow"));
            if (!Wwkid.isEmpty()) {
                Wwkid = GetWorkId(Wwkid);
                qualified = !Wwkid.isEmpty();
            }
        }
        if (qualified)
            break;
    }
    // The loaded definition belongs to the previous id, so clearing it makes UpdatePrimaryTable
    // load the new one.
    if (qualified && Wwkid != held)
        wfXML = nullptr;
    return qualified;
}

QString TWorkflowRuntime::GetWorkId(const QString& caption)
{
    OpenBuffered(*WorkQry, QStringLiteral("WorkFLowRunTime_GetWorkId_") + caption,
                 QStringLiteral("select name from qvworkflow where ") + gf()->SQLLower + QStringLiteral("(caption) = :c"),
                 {LowerCase(caption)}, QStringLiteral("c"));
    const QString result = RecordCount(*WorkQry) > 0 ? Str(*WorkQry, QStringLiteral("name")) : QString();
    WorkQry->close();
    return result;
}

// Sets Wwkid as a side effect, to an empty string when nothing is attached. Wtransid must be set
// beforehand, because the condition text is read by it and not by the parameter.
IXMLDocument TWorkflowRuntime::GetConditionXML(const QString& transid)
{
    const QString lower = gf()->SQLLower;
    OpenBuffered(*WorkQry, QStringLiteral("WorkFlowRuntime_getConditionXML_") + transid,
                 QStringLiteral("select b.transid,b.wkid,a.CAPTION from QvAttachWorkflow b, QvWorkflow a where "
                                "b.WKID=a.name and ")
                     + lower + QStringLiteral("(b.transid) = :t"),
                 {LowerCase(transid)}, QStringLiteral("c"));
    Wwkid = RecordCount(*WorkQry) > 0 ? Trim(Str(*WorkQry, QStringLiteral("wkid"))) : QString();
    WorkQry->close();
    QString text;
    if (gf()->RemoteLogin) {
        // In a remote login the text arrives as a file: the call returns its name, the file is
        // fetched into the local temp folder, read as UTF-8 and deleted. If it cannot be opened,
        // the text stays empty and an empty root is returned.
        const QString name = Qvpro->RemoteReadMemo(QStringLiteral("wf_condition"), QStringLiteral("QvAttachWorkflow"),
                                                   lower + QStringLiteral("(transid)=") + RemoteLiteral(LowerCase(Wtransid))
                                                       + QStringLiteral(" and wkid = ") + RemoteLiteral(Wwkid));
        const QString temp = gf()->StartPath + QStringLiteral("temp/") + name;
        Qvpro->DownLoadFile(QStringLiteral("quvera\\") + gf()->SessionId + QLatin1Char('\\') + name, temp);
        QFile f(temp);
        if (f.open(QIODevice::ReadOnly))
            text = QString::fromUtf8(f.readAll());
        f.close();
        QFile::remove(temp);
    } else {
        TStringStream stm;
        Qvpro->dbm->ReadMemo(QStringLiteral("wf_condition"), QStringLiteral("QvAttachWorkflow"),
                             lower + QStringLiteral("(transid)= :tid and wkid = :wkid"),
                             LowerCase(Wtransid) + QLatin1Char(',') + Wwkid, QStringLiteral("cc"), stm);
        text = stm.DataString();
    }
    return Trim(text).isEmpty() ? EmptyRoot() : LoadXMLData(text);
}

// Fills slUser with those who can act at the level. If there are none, it passes the level and
// calls itself for the next one, until users turn up, automatic handling leaves roles pending,
// SkipLevels takes over, or no node exists for the level.
void TWorkflowRuntime::CheckRole(const IXMLDocument& props, int level, const QString& returnUser, bool moveNext)
{
    Trace(QStringLiteral("Checkrole starts with applevel ") + IntToStr(level));
    slUser.clear();
    WActList.clear();
    CustomList = false;
    QString required;
    // The position comes from Wapplevel; the level argument reaches just the trace.
    const int n = moveNext ? Wapplevel + 1 : Wapplevel;
    Trace(QStringLiteral("Finding node Level") + IntToStr(n) + QStringLiteral(" in checkrole."));
    const TXMLNode node = LevelNode(props, n);
    if (!node)
        return;
    const QString roles = ReadLevel(node);
    Trace(QStringLiteral("Roles in current level - ") + roles);
    const bool reportingTo = identifylist.contains(QStringLiteral("reportingto"), Qt::CaseInsensitive);
    if (!bMndtry) {
        if (!reportingTo)
            GetRoleUsers(roles, slUser, false);
        else if (LowerCase(WAppDesc) == QLatin1String("return"))
            slUser = QStringList{returnUser};
        else
            slUser = getreportingto(FUsername).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    } else {
        if (moveNext)
            WRoles = roles;
        // Keeps the roles as they were before GetRoleUsers, so the comparison below can tell
        // whether any have gone from WRoles since.
        required = WRoles;
        GetRoleUsers(WRoles, slUser, true);
        if (moveNext && CustomList)
            required = WRoles;
        if (!ContainsAllRoles(WRoles, required)) {
            AutoforwardedLevel = Wapplevel;
            // Both halves say the same thing, n <= maxlevel, so no automatic action is added
            // beyond the last level.
            if ((moveNext && Wapplevel + 1 <= maxlevel) || (!moveNext && Wapplevel <= maxlevel))
                AddAutoActions(required, Wtransid, Wrecordid, n,
                               WActList.contains(QStringLiteral("review")) ? 2 : 4);
            // The two levels were equal a moment ago, so this holds just when AddAutoActions has
            // raised Wapplevel.
            if (WRoles.isEmpty() && Wapplevel > AutoforwardedLevel)
                ++AutoforwardedLevel;
        }
    }
    if (!CustomList && !slUser.isEmpty() && !identifylist.isEmpty())
        checkmatcriteria(slUser, FUsername, identifylist, WAppDesc);
    if (moveNext && !bMndtry)
        WRoles.clear();
    if (!slUser.isEmpty() || (AutoforwardedLevel >= 0 && !WRoles.isEmpty()))
        return;
    // Nobody can act at level n.
    const bool passed =
        !bMndtry || (AutoforwardedLevel >= 0 && AutoforwardedLevel == maxlevel && !ApprovedByDelegatedUser);
    // A mandatory next level left where it is would be looked at again below with the same outcome,
    // recursing without end and repeating its automatic entries and actions: it is passed like a
    // level that is not mandatory, with no role left pending on it.
    const bool stuck = !passed && moveNext;
    // With Wapplevel 1 and a mandatory level 2 that nobody can approve, Wapplevel becomes 2 with
    // no pending roles, and the recursion looks at level 3.
    if (passed || stuck) {
        ++Wapplevel;
        WRoles = stuck ? QString() : required;
        OrphanEntry = true;
    }
    if (WappInt != 1)
        WappInt = WActList.contains(QStringLiteral("review")) ? 2 : 4;
    WAppDesc = gf()->GetWFString(WappInt);
    if (Parser) {
        Parser->RegisterVar(QStringLiteral("WF_Applevel"), u'n', IntToStr(Wapplevel));
        Parser->RegisterVar(QStringLiteral("WF_Status"), u'c', LowerCase(WAppDesc));
    }
    AppStatus = WAppDesc;
    // With AutoforwardedLevel set, a mandatory level has already been through the automatic
    // handling above, so no second entry is queued for it.
    if (!bMndtry || (AutoforwardedLevel < 0 && (stuck || Wapplevel + 1 < maxlevel))) {
        LevelSkipped = false;
        AutoForwarded = true;
        QString comment = QStringLiteral("Autoforwarded");
        if (ApprovedByDelegatedUser)
            comment = (WAppDesc == QLatin1String("Approve") || WAppDesc == QLatin1String("Approved"))
                          ? QStringLiteral("Approved")
                          : QStringLiteral("Forwarded");
        AutoActions.push_back({Wapplevel, comment, WappInt});
        // Cleared first so that a true value after SkipLevels means the script's jump has already
        // settled the level, and searching again here would repeat that work.
        CalledCheckRole = false;
        SkipLevels();
        if (CalledCheckRole)
            return;
    }
    // The member is set as well as the argument, because UpdatePrimaryTable later hands it to
    // UpdateTasks, which creates tasks when it is true.
    MoveNextLevel = true;
    CheckRole(props, Wapplevel, returnUser, true);
}

void TWorkflowRuntime::CheckLevelUsers(const IXMLDocument& props, int, bool moveNext)
{
    slUser.clear();
    WActList.clear();
    const TXMLNode node = LevelNode(props, moveNext ? Wapplevel + 1 : Wapplevel);
    if (!node)
        return;
    const QString roles = ReadLevel(node);
    if (bMndtry)
        return;
    if (!identifylist.contains(QStringLiteral("reportingto"), Qt::CaseInsensitive))
        GetRoleUsers(roles, slUser, false);
    else
        slUser = getreportingto(FUsername).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!CustomList && !slUser.isEmpty() && !identifylist.isEmpty())
        checkmatcriteria(slUser, FUsername, identifylist, WAppDesc);
    if (moveNext)
        WRoles.clear();
    if (slUser.isEmpty()) {
        ++Wapplevel;
        // LastAppLevel moves along, so the passed level does not look like an advance to the
        // column update or to UpdateTasks.
        LastAppLevel = Wapplevel;
        // With maxlevel 3 and "approve" among the actions, passing level 3 gives code 1 and
        // passing level 2 gives code 4. Without "approve" the code is 2.
        WappInt = !WActList.contains(QStringLiteral("approve")) ? 2 : (Wapplevel == maxlevel ? 1 : 4);
        WAppDesc = gf()->GetWFString(WappInt);
    }
    if (Parser) {
        Parser->RegisterVar(QStringLiteral("WF_Applevel"), u'n', IntToStr(Wapplevel));
        Parser->RegisterVar(QStringLiteral("WF_Status"), u'c', LowerCase(WAppDesc));
    }
    AppStatus = WAppDesc;
}

// Lets the host's action run, then reads the level it asks for from WF_AppLevel. Blank text, a
// return in progress, or a target no higher than the next level changes nothing.
void TWorkflowRuntime::SkipLevels()
{
    if (WorkFlowAction)
        WorkFlowAction();
    if (LowerCase(WAppDesc) == QLatin1String("return"))
        return;
    const QString t = Trim(VarValue(QStringLiteral("WF_AppLevel")));
    if (t.isEmpty())
        return;
    const int target = StrToInt(t);
    if (target <= Wapplevel + 1)
        return;
    // Target 100 approves the record outright at maxlevel, without an entry for the levels
    // between.
    if (target == 100) {
        Wapplevel = maxlevel;
        WAppDesc = QStringLiteral("Approved");
        WappInt = 1;
        CalledCheckRole = true;
    } else {
        // From Wapplevel 1 with target 4, levels 2 and 3 are entered as skipped and Wapplevel ends
        // at 3, so a search for the next level looks at 4.
        for (int k = Wapplevel + 1; k <= target - 1; ++k) {
            Wapplevel = k;
            WappInt = 2;
            WAppDesc = QStringLiteral("Review");
            AutoActions.push_back({k, QStringLiteral("Skipped"), 2});
            AutoForwarded = false;
            LevelSkipped = true;
        }
    }
    if (Parser) {
        Parser->RegisterVar(QStringLiteral("WF_Applevel"), u'n', IntToStr(Wapplevel));
        Parser->RegisterVar(QStringLiteral("WF_Status"), u'c', LowerCase(WAppDesc));
    }
    AppStatus = WAppDesc;
    if (Wapplevel < maxlevel) {
        CalledCheckRole = true;
        CheckRole(wfXML, Wapplevel, QString(), MoveNextLevel);
    }
}

void TWorkflowRuntime::WriteWorkflowColumns(const QString& recordWkid, const QString& Ptabname)
{
    const bool firstEntry = recordWkid.isEmpty();
    // Holds when the record advanced to the last level or beyond without final approval, for
    // example from 2 to 3 with maxlevel 3 and code 4. The update then writes the constant 9 in
    // app_desc in place of WappInt.
    const bool orphan = LastAppLevel != Wapplevel && WappInt != 1 && Wapplevel >= maxlevel
                        && (!bMndtry || WRoles.isEmpty() || OrphanEntry);
    QStringList values{Wwkid, IntToStr(Wapplevel)};
    QString types = QStringLiteral("cn");
    QString sql = QStringLiteral("update ") + Schema + Ptabname + QStringLiteral(" set wkid = :wk, app_level = :lv");
    if (!orphan) {
        sql += QStringLiteral(", app_desc = :d");
        values << IntToStr(WappInt);
        types += QLatin1Char('n');
    }
    // The starting level is stored when the record had no workflow id yet; later updates leave it
    // unchanged.
    if (firstEntry) {
        sql += QStringLiteral(", app_slevel = :sl");
        values << IntToStr(LastAppLevel);
        types += QLatin1Char('n');
    }
    if (orphan)
        sql += QStringLiteral(", app_desc = 9");
    sql += QStringLiteral(", wfroles = :r where ") + Ptabname + QStringLiteral("id = :id");
    values << WRoles << FloatToStr(StrToFloat(Wrecordid));
    // The type letters follow the order of the values. A first entry that is not an orphan ends
    // with "cnnncn" for :wk, :lv, :d, :sl, :r and :id.
    types += QStringLiteral("cn");
    Exec(sql, values, types);
}

// Saves nothing itself: it raises the flag and returns an empty string.
QString TWorkflowRuntime::SaveTrans()
{
    ToBeSaved = true;
    return QString();
}
