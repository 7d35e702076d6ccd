// Where a returned record goes: the latest earlier history entry names the user and level, and a
// level nobody can take passes the return one level further down.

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

// The join word and the latest-time test of the return queries, by server.
QString LatestTime(TDbKind k)
{
    // The returned text stops inside an open subquery. The caller must append the table name, its
    // own conditions and the closing bracket, as both queries in this unit do.
    const QString d = HistoryTime(k);
    const bool tight = k == TDbKind::MySql || k == TDbKind::MariaDb || k == TDbKind::MsSql;
    return (tight ? QStringLiteral(" and") : QStringLiteral(" and ")) + QLatin1Char(' ') + d
           + QStringLiteral(" in (select max(") + d + QStringLiteral(") from ");
}

} // namespace

void TWorkflowRuntime::ProcessWorkFlowReturn()
{
    const QString history = HistoryTable(Ftransid);
    // The trip through a number gives the record id one plain numeric form, which is bound as type
    // n in both places the query needs it.
    const QString id = FloatToStr(StrToFloat(Wrecordid));
    // The subquery picks the newest time among entries at or below :alevel that are neither
    // app_desc 3 nor 'Skipped', and the outer query reads the row of this record at that time. The
    // values are bound in the order id, level, id.
    const QString sql = QStringLiteral("select updusername,comments,app_level from ") + history
                        + QStringLiteral(" where recordid = :rid") + LatestTime(DbKind()) + history
                        + QStringLiteral(" where app_desc <> 3 and ((comments is null) or (comments <> 'Skipped')) and "
                                         "app_level <= :alevel and recordid = :rid2)");
    const QString dsName = QStringLiteral("WorkFlowRuntime_ProcessWorkFlowReturn_") + Ftransid + QLatin1Char('_') + Wrecordid;
    QString rowUser;
    int rowLevel = 0;
    // rowUser and rowLevel change only when a row is found, so after a false result they still
    // hold the earlier entry. Work1 is closed on both paths because checkRoleForReturn opens it
    // again.
    const auto target = [&](int alevel) {
        OpenBuffered(*Work1, dsName, sql, {id, IntToStr(alevel), id}, QStringLiteral("nnn"));
        const bool found = RecordCount(*Work1) > 0;
        if (found) {
            rowUser = Str(*Work1, QStringLiteral("updusername"));
            rowLevel = StrToIntDef(Trim(Str(*Work1, QStringLiteral("app_level"))), 0);
        }
        Work1->close();
        return found;
    };
    // Parser may be null, in which case only AppStatus is updated.
    const auto registerLevel = [&](int value) {
        if (Parser) {
            Parser->RegisterVar(QStringLiteral("WF_Applevel"), u'n', IntToStr(value));
            Parser->RegisterVar(QStringLiteral("WF_Status"), u'c', LowerCase(WAppDesc));
        }
        AppStatus = WAppDesc;
    };
    // Wapplevel runs one below the level number used in the history: a Wapplevel of 2 searches
    // levels up to 3. Without an earlier entry nothing has been changed yet, and the method
    // leaves.
    if (!target(Wapplevel + 1))
        return;
    QString actor = gf()->username;
    WFReturnUser = rowUser;
    if (DelegatedTask && !IsUserExist(WFReturnUser))
        WFReturnUser = QStringLiteral("admin");
    // An entry at level 3 gives Wapplevel 2, and an entry at level 0 gives -1, the value tested
    // further down for a return below the first level.
    Wapplevel = rowLevel - 1;
    registerLevel((!WRoles.isEmpty() && Wapplevel < StAppLevel && ActAppLevel == StAppLevel) ? Wapplevel + 1
                                                                                           : Wapplevel + 2);
    bool found = true;
    // Another round happens only through the continue below; a level that has takers ends in the
    // break.
    while (Wapplevel + 1 >= StAppLevel && found) {
        checkRoleForReturn(wfXML, WFReturnUser, actor, Wrecordid, slUser);
        // At -1 there is no lower level to pass to, so an empty list then falls through to the
        // creator branch.
        if (slUser.isEmpty() && Wapplevel >= 0) {
            // Nobody can take the return at that level: it passes one level further down.
            --Wapplevel;
            registerLevel(Wapplevel + 2);
            if (AutoforwardedLevel < 0 || !bMndtry) {
                LevelSkipped = false;
                AutoForwarded = true;
                // Wapplevel is already lowered here, so +2 names the level that was just tried:
                // from 2 it drops to 1 and the entry is written for level 3.
                AutoActions.push_back({Wapplevel + 2, QStringLiteral("Autoreturned"), 3});
            }
            SkipLevels();
            // The user who could not be reached becomes the actor for the next check. WFReturnUser
            // is emptied first so that it stays empty when no lower entry exists, which also ends
            // the loop.
            actor = WFReturnUser;
            WFReturnUser.clear();
            found = target(Wapplevel + 1);
            if (found)
                WFReturnUser = rowUser;
            continue;
        }
        // Below StAppLevel the users who created the record replace whatever list the role check
        // produced.
        if (Wapplevel < StAppLevel && (Wapplevel == -1 || StAppLevel == EnblAppLevel)) {
            slUser.clear();
            GetCreatedUsers(Wtransid, Wrecordid, slUser);
            if (!WRoles.isEmpty()) {
                if (ActAppLevel < StAppLevel)
                    RemoveActedRoles();
                PriorAppLevel = (StAppLevel < EnblAppLevel && ActAppLevel == StAppLevel) ? StAppLevel : Wapplevel;
            } else {
                PriorAppLevel = EnblAppLevel - 1;
            }
        } else {
            PriorAppLevel = EnblAppLevel - 1;
        }
        break;
    }
}

void TWorkflowRuntime::checkRoleForReturn(const IXMLDocument& props, const QString& returnUser, const QString& actor,
                                          const QString& recordid, QStringList& users)
{
    WActList.clear();
    CustomList = false;
    QStringList list;
    users.clear();
    const TXMLNode node = LevelNode(props, Wapplevel + 1);
    // With no such level the list stays empty, which the caller treats as a level nobody can take.
    if (!node)
        return;
    const QString roles = ReadLevel(node);
    WRoles.clear();
    if (bMndtry)
        WRoles = roles;
    bool foundSet = false;
    const bool reportingTo = identifylist.contains(QStringLiteral("reportingto"), Qt::CaseInsensitive);
    if (!bMndtry && !reportingTo) {
        GetRoleUsers(roles, list, false);
        if (Wapplevel < StAppLevel && list.contains(returnUser))
            list = QStringList{GetUserOfDelegatedTask(returnUser, recordid)};
    } else if (!bMndtry) {
        // Above StAppLevel the user comes from the newest history entry at exactly Wapplevel, one
        // below the level being read. When there is no such entry, list and foundSet stay empty
        // and false.
        if (Wapplevel + 1 > StAppLevel) {
            const QString history = HistoryTable(Wtransid);
            const QString id = FloatToStr(StrToFloat(recordid));
            OpenBuffered(*Work1, QStringLiteral("WorkFlowRunTime_checkRoleForReturn_") + Wtransid + recordid,
                         QStringLiteral("select updusername,comments from ") + history
                             + QStringLiteral(" where recordid = :rid") + LatestTime(DbKind()) + history
                             + QStringLiteral(" where app_desc <> 3 and app_level = :lv and recordid = :rid2)"),
                         {id, IntToStr(Wapplevel), id}, QStringLiteral("nnn"));
            const bool row = RecordCount(*Work1) > 0;
            const QString u = row ? Str(*Work1, QStringLiteral("updusername")) : QString();
            Work1->close();
            if (row) {
                foundSet = true;
                list = QStringList{GetUserOfDelegatedTask(u, recordid)};
            }
        } else {
            list = QStringList{GetUserOfDelegatedTask(returnUser, recordid)};
        }
    } else {
        WRoles = GetCustomRoles(roles);
        // GetRoleUsers rewrites WRoles with the roles that really have users, so the requested
        // ones are kept here to find those that have none.
        const QString saved = WRoles;
        GetRoleUsers(WRoles, list, true);
        if (!ContainsAllRoles(WRoles, saved)) {
            AutoforwardedLevel = Wapplevel;
            if (WRoles.isEmpty()) {
                AddAutoActions(saved, Wtransid, Wrecordid, Wapplevel + 1, 3);
                // AddAutoActions moves Wapplevel to the level it is given. The value is put back
                // so that the caller's step down starts from the level just tried.
                Wapplevel = AutoforwardedLevel;
            } else {
                AddAutoActions(saved, Wtransid, Wrecordid, Wapplevel + 1, 4);
            }
        }
    }
    if (!CustomList && !list.isEmpty() && !identifylist.isEmpty()) {
        if (foundSet) {
            checkmatcriteria(list, returnUser, identifylist, QStringLiteral("return"));
            list = QStringList{returnUser};
        } else {
            checkmatcriteria(list, actor, identifylist, QStringLiteral("return"));
        }
    }
    // Delegators are replaced only after the checks, which therefore look at the users found by
    // role or history.
    ReplaceDelegators(list, recordid);
    users = list;
}
