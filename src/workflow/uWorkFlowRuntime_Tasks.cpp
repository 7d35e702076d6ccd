// The rows a workflow step leaves: history rows one second apart, the closing of pending tasks,
// the tasks of the next approvers with copies for their delegates, and the user-field values a
// host hands in for those tasks.

#include "uWorkFlowRuntime.h"

#include "ClientDataSet.h"
#include "DateTime.h"
#include "Format.h"
#include "TextUtils.h"
#include "UParse.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"
#include "uWorkflowSql.h"
#include "uXDS.h"

using namespace WorkflowSql;

namespace {

// slUserId can also hold these two entries, which are not columns of the task table; the remaining
// names are used as column names there.
bool IsUserFieldName(const QString& k)
{
    return k != QLatin1String("ReportingTo") && k != QLatin1String("Custom");
}

} // namespace

// Rows go to the history table of Ftransid under the record in Wrecordid, so both must be set.
// GetStatus sorts by the time written here, which is why rows of one step need distinct times.
void TWorkflowRuntime::WriteHistory(const QString& comment, int level, int code)
{
    const QString t = getdatatime(true);
    Exec(QStringLiteral("insert into ") + HistoryTable(Ftransid)
             + QStringLiteral("(recordid,updusername,app_datetime,app_level,app_desc,comments) values(:rid,:u,:t,:lv,:d,:c)"),
         {FloatToStr(StrToFloat(Wrecordid)), FUsername, t, IntToStr(level), IntToStr(code), comment},
         QStringLiteral("nccnnc"));
}

void TWorkflowRuntime::WriteReturnHistory(const QString& comment, int level)
{
    WriteHistory(comment, level, 3);
}

// Writes the user's own row first and then the queued automatic actions in the order they were
// added, so the history shows the cause before its consequences.
void TWorkflowRuntime::WriteActionHistory(const QString& comment)
{
    QString c = comment;
    if (LowerCase(WAppDesc) == QLatin1String("return")) {
        if (DelegatedTask)
            c = Trim(QStringLiteral("Returned by ") + FUsername + QLatin1Char(' ') + c);
        if (ApprovedByDelegatedUser)
            c = Trim(QStringLiteral("Returned by ") + FUsername + QStringLiteral(" for ") + DelegatedUsers + QLatin1Char(' ')
                     + c);
        // UpdatePrimaryTable sets PriorAppLevel to one below the starting level, so adding 1 puts
        // the row back on the level the step started from.
        WriteReturnHistory(c, PriorAppLevel + 1);
    } else {
        if ((bMndtry && !ApprovedByDelegatedUser && !DelegatedUsers.isEmpty() && AutoActions.empty() && !WRoles.isEmpty())
            || (!bMndtry && ProcessForDelegatedUser)) {
            // GetStatus looks for "forwarded by" and "approved by" at the start of a comment, so a
            // change of these words must be made in both places.
            const QString prefix = WappInt == 2   ? QStringLiteral("Forwarded by ")
                                   : WappInt == 5 ? QStringLiteral("Rejected by ")
                                                  : QStringLiteral("Approved by ");
            c = Trim(prefix + FUsername + QStringLiteral(" for ") + DelegatedUsers + QLatin1Char(' ') + c);
        }
        // The user's row carries the starting level, even if Wapplevel has moved on since; the
        // automatic rows below carry their own levels.
        WriteHistory(c, LastAppLevel, WappInt);
    }
    for (const TAutoAction& a : AutoActions) {
        if (a.code == 3)
            WriteReturnHistory(a.comment, a.level);
        else
            WriteHistory(a.comment, a.level, a.code);
    }
}

// Closes open tasks first, then stops if the workflow is finished or rejected, and otherwise adds
// a task for each user in slUser and for their delegates. maillist ends up with the receivers and
// the delegates added.
void TWorkflowRuntime::UpdateTasks(const QString& transid, const QString& recordid, const QString& ptabname,
                                   IXMLDocument props, bool moveNext, bool sameLevelTasks)
{
    maillist.clear();
    const QString now = getdatatime(false);
    if (!props)
        props = GetPropsXML(transid, recordid, ptabname);
    // Counted from the database server's clock: Wdays 2 and Whrs 3 give 48 hours plus 180 minutes.
    const TDateTime due = IncMinute(IncHour(Qvpro->dbm->GetServerDateTime(), Wdays * 24), Whrs * 60);
    // This is an SQL expression in the database's own form, so it is placed in the insert text and
    // not bound as a value.
    const QString dueText =
        gf()->FindAndReplace(gf()->DbDateString, QStringLiteral(":value"), gf()->ConvertToDBDateTime(DbType(), due));
    const QString id = FloatToStr(StrToFloat(recordid));
    QString close = QStringLiteral("update Qvtasks set status=0 where recordid = :rid and sname = :sn and status = 1");
    QStringList closeValues{id, transid};
    QString closeTypes = QStringLiteral("nc");
    maillist = slUser;
    bool closeNothing = false;
    // The record stays at its level because other roles still have to act, so just the tasks of
    // the removed roles and of the delegation partners are closed. If roles A and B were pending
    // and A has approved, B's tasks stay open.
    if (!moveNext && LastAppLevel == Wapplevel && !sameLevelTasks && WappInt != 5 && !RemovedRoles.isEmpty()) {
        QStringList L;
        GetRoleUsers(RemovedRoles, L, false);
        if (DelegatedUsers.isEmpty())
            DelegatedUsers = getdelegationusers(FUsername, QStringLiteral("FromUser"));
        else
            L << FUsername;
        // Someone still listed in slUser has yet to act, so their task is not added to the ones to
        // close.
        for (const QString& d : DelegatedUsers.split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (!slUser.contains(d))
                L << d;
        // Decided: an empty list closes no task.
        if (L.isEmpty()) {
            closeNothing = true;
        } else {
            QStringList marks;
            for (int i = 0; i < L.size(); ++i) {
                // Each user gets a placeholder, :u0, :u1 and so on, with the value and type letter
                // appended in the same order after the record and transaction.
                marks << QStringLiteral(":u") + IntToStr(i);
                closeValues << L[i];
                closeTypes += QLatin1Char('c');
            }
            close += QStringLiteral(" and towhom in (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
        }
    }
    if (!closeNothing)
        Exec(close, closeValues, closeTypes);
    const QString caption = TransFullCap.isEmpty() ? getTransName(transid) : TransFullCap;
    bool finished;
    // With maxlevel 3, moving from 2 to 3 finishes the workflow, but staying at 3 does not. A
    // mandatory level also needs WRoles empty or, after a move, OrphanEntry set.
    if (LastAppLevel == Wapplevel)
        finished = bMndtry ? (Wapplevel > maxlevel && WRoles.isEmpty()) : Wapplevel > maxlevel;
    else
        finished = bMndtry ? (Wapplevel >= maxlevel && (WRoles.isEmpty() || OrphanEntry)) : Wapplevel >= maxlevel;
    if (finished || WappInt == 5) {
        Exec(QStringLiteral("delete from QvDelegatedTasks where sname = :sn and recordid = :rid"), {transid, id},
             QStringLiteral("cn"));
        return;
    }
    if (!(moveNext || sameLevelTasks) || !Qvpro->TableFound(QStringLiteral("Qvtasks")))
        return;
    const int level = AutoforwardedLevel >= 0 ? AutoforwardedLevel : Wapplevel;
    // The sender is the saving user unless the record was autoforwarded beyond the starting level.
    // SkipLevels clears AutoForwarded, so after a scripted skip the user remains the sender.
    const QString from = (level == LastAppLevel || !AutoForwarded) ? FUsername : QStringLiteral("Auto");
    QString note = Trim(VarValue(QStringLiteral("wf_message")));
    if (!note.isEmpty())
        note = QStringLiteral(" (") + note + QStringLiteral(") ");
    const QString required = caption + note + QStringLiteral(" : Your Action is Required");
    const QString message = level == -1 ? caption + note + QStringLiteral(" has been returned") : required;
    const QStringList receivers = slUser;
    for (int i = 0; i < receivers.size(); ++i) {
        const QString& u = receivers[i];
        QStringList names, values;
        if (FldData.empty()) {
            for (const QString& k : slUserId)
                if (IsUserFieldName(k)) {
                    names << k;
                    values << Trim(VarValue(k));
                }
        } else {
            // Decided: users beyond the entries take the evaluator's values.
            if (i < int(FldData.size())) {
                for (const QString& line : FldData[size_t(i)]->FldData) {
                    // Splits at the first equals sign, so a value may contain more of them:
                    // "Dept=a=b" gives Dept and "a=b".
                    const qsizetype eq = line.indexOf(QLatin1Char('='));
                    names << (eq < 0 ? line : line.left(eq));
                    values << (eq < 0 ? QString() : line.mid(eq + 1));
                }
            } else {
                for (const QString& k : slUserId)
                    if (IsUserFieldName(k)) {
                        names << k;
                        values << Trim(VarValue(k));
                    }
            }
        }
        QString cols, marks;
        for (int j = 0; j < names.size(); ++j) {
            // The names become part of the SQL text as columns, so they go through CheckName,
            // while their values are bound as :f0, :f1 and so on.
            CheckName(Trim(names[j]), QStringLiteral("user field"));
            cols += QLatin1Char(',') + Trim(names[j]);
            marks += QStringLiteral(",:f") + IntToStr(j);
        }
        const QString sql = QStringLiteral("insert into Qvtasks(Fromwhom, Towhom, sname, recordid, status, upddatetime, "
                                           "message, dueby,app_level,dueact")
                            + cols + QStringLiteral(") values(:fw,:tw,:sn,:rid,1,:ut,:msg,") + dueText
                            + QStringLiteral(",:lv,:da") + marks + QLatin1Char(')');
        const auto insert = [&](const QString& to, const QString& msg) {
            // The values follow the order of the placeholders in the insert, with one type letter
            // each; the user fields come last, as text.
            QStringList v{from, to, transid, id, now, msg, IntToStr(level), IntToStr(WAct)};
            QString t = QStringLiteral("cccnccnn");
            for (const QString& x : values) {
                v << x;
                t += QLatin1Char('c');
            }
            Exec(sql, v, t);
        };
        insert(u, message);
        // Overwrites the member that WriteActionHistory puts into its comments, so the history
        // must be written before the tasks, as UpdatePrimaryTable does.
        DelegatedUsers = getdelegationusers(u, QStringLiteral("FromUser"));
        for (int n = 1;; ++n) {
            const QString d = Trim(gf()->GetNthString(DelegatedUsers, n));
            if (d.isEmpty() || receivers.contains(d))
                break;
            insert(d, required);
            maillist << d;
        }
    }
}

// Call once per receiver and in their order, since UpdateTasks matches entries by position. A
// field missing from the node is stored as "name=", so its column is still written, with an empty
// value.
void TWorkflowRuntime::AddToUserFldList(const TXMLNode& tnode)
{
    auto* d = new TUserFldData;
    for (const QString& k : slUserId) {
        if (!IsUserFieldName(k))
            continue;
        const TXMLNode c = tnode ? tnode.ChildNodes().FindNode(k) : TXMLNode();
        d->FldData << k + QLatin1Char('=') + (c ? c.Text() : QString());
    }
    FldData.push_back(d);
}
