// Tasks handed on to another user (by an administrator, or back by a delegate), the helpers that
// read those hand-overs, and the list of a user's pending tasks for a host.

#include "uWorkFlowRuntime.h"

#include "ClientDataSet.h"
#include "DateTime.h"
#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "UParse.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uStructDef.h"
#include "uWorkflowSql.h"
#include "uXDS.h"

using namespace WorkflowSql;

namespace {

// Thrown inside the try block of UpdateDelegatedTasks, so the caller gets it as the returned text
// and not as an exception.
const QString kHandOverRefused =
    QStringLiteral("Only the holder of a pending task of this record, or an administrator, may hand the task over");

} // namespace

// Moves a pending task from FromWhom to ToWhom: it gathers the data for the new task first, then
// closes the old task, inserts the new one, and updates the history and QvDelegatedTasks. Returns
// an empty string on success and the error text if a std::exception is caught. SetAction uses it
// for a delegate's return, with Returned true and Finalapp "t".
QString TWorkflowRuntime::UpdateDelegatedTasks(const QString& sname, const QString& transcap, const QString& FromWhom,
                                               const QString& ToWhom, double recordid, bool Returned,
                                               const QString& Finalapp)
{
    QString result;
    // Kept in a member, so the value outlives this call. It decides below how many tasks are
    // closed and whether the giver's hand-over row goes.
    DlgTaskFinalApprove = LowerCase(Finalapp) == QLatin1String("t");
    std::unique_ptr<TStructDef> def;
    try {
        const QString id = FloatToStr(recordid);
        // A host's hand-over: the session user gives his own task away, or is an administrator,
        // and the giver holds a pending task of the record. SetAction checks its own caller.
        if (!InSetAction) {
            const bool admin = InCommaList(LowerCase(gf()->usergroup), QStringLiteral("default"));
            bool pending = false;
            // The pending task is looked up for FromWhom, not for the session user, so an
            // administrator can pass on someone else's task but not one that FromWhom does not
            // hold. If neither condition is met, pending stays false and the same error follows.
            if (admin || gf()->username.compare(FromWhom, Qt::CaseInsensitive) == 0) {
                OpenBuffered(*Work2, QString(),
                             QStringLiteral("select towhom from qvtasks where sname = :sn and recordid = :rid and towhom = "
                                            ":tw and status = 1"),
                             {sname, id, FromWhom}, QStringLiteral("cnc"));
                pending = RecordCount(*Work2) > 0;
                Work2->close();
            }
            if (!pending)
                throw EQvError(kHandOverRefused);
        }
        const QString now = getdatatime(false);
        def = std::make_unique<TStructDef>(Qvpro, sname, transcap, QString());
        const QString prefix = def->SchemaName.isEmpty() ? QString() : def->SchemaName + QLatin1Char('.');
        const QString primary = prefix + def->PrimaryTable;
        // With schema "s" and sname "ord" the history table is "s.ordworkflow"; without a schema
        // it is "ordworkflow". Both built names are checked before they enter SQL text.
        const QString history = prefix + sname + QStringLiteral("workflow");
        CheckName(primary, QStringLiteral("table"), true);
        CheckName(history, QStringLiteral("table"), true);
        OpenBuffered(*Work2, QString(),
                     QStringLiteral("select app_level,app_desc from ") + primary + QStringLiteral(" where ")
                         + def->PrimaryTable + QStringLiteral("id = :id"),
                     {id}, QStringLiteral("n"));
        // Level and status are read for the history row written further down. A record that is not
        // found gives blanks.
        const QString appLevel = RecordCount(*Work2) > 0 ? Str(*Work2, QStringLiteral("app_level")) : QString();
        const QString appDesc = RecordCount(*Work2) > 0 ? Str(*Work2, QStringLiteral("app_desc")) : QString();
        Work2->close();
        OpenBuffered(*Work2, QString(), QStringLiteral("select * from QvDelegatedTasks where recordid = :rid"), {id},
                     QStringLiteral("n"));
        // Has to be read before the insert at the end, which would itself make the record look
        // already handed over.
        const bool firstDelegation = RecordCount(*Work2) == 0;
        Work2->close();
        QStringList names;
        for (const QString& k : slUserId)
            if (k != QLatin1String("ReportingTo") && k != QLatin1String("Custom")) {
                // The names become column names in the select on QvUsers and in the insert into
                // Qvtasks, so they cannot be bound and must pass CheckName.
                CheckName(Trim(k), QStringLiteral("user field"));
                names << Trim(k);
            }
        QStringList values;
        if (!names.isEmpty()) {
            OpenBuffered(*Work2, QString(),
                         QStringLiteral("select ") + names.join(QLatin1Char(',')) + QStringLiteral(" from QvUsers where "
                                                                                                   "username = :u"),
                         {ToWhom}, QStringLiteral("c"));
            QStringList rowValues;
            bool anyInRow = false;
            for (const QString& n : names) {
                const QString v = RecordCount(*Work2) > 0 ? Str(*Work2, n) : QString();
                // One non-blank column is enough to use the whole QvUsers row, blanks included.
                anyInRow = anyInRow || !v.isEmpty();
                rowValues << v;
            }
            Work2->close();
            // The field values come from one of three sources, in this order: the first FldData
            // record, the receiver's QvUsers row, then the variables of the same names. The
            // sources are not mixed: a field absent from the FldData record stays blank. In all
            // three cases values gets one entry per name, in the same order.
            if (!FldData.empty()) {
                dRec = FldData.front();
                for (const QString& n : names) {
                    QString v;
                    for (const QString& line : dRec->FldData)
                        if (line.startsWith(n + QLatin1Char('='))) {
                            // Skips the name and the equals sign: for the field "Dept", the line
                            // "Dept=Sales" gives "Sales".
                            v = line.mid(n.size() + 1);
                            break;
                        }
                    values << v;
                }
            } else if (anyInRow) {
                values = rowValues;
            } else {
                for (const QString& n : names)
                    values << Trim(VarValue(n));
            }
        }
        const QString sdt = DateTimeToStr(Qvpro->dbm->ServerDateTime);
        // Collects the giver's groups in force at the server's time. A missing start or end date
        // leaves that side open. They are saved with the hand-over in uroles, joined by commas.
        OpenBuffered(*Work2, QString(),
                     QStringLiteral("Select usergroup from QVUSERLEVELGROUPS WHERE (USERNAME = :U) and ((startdate is not "
                                    "null and :dt >= startdate) or (startdate is null)) and ((enddate is not null and :dt "
                                    "<= enddate) or (enddate is null))"),
                     {FromWhom, sdt, sdt}, QStringLiteral("cdd"));
        QStringList groups;
        for (First(*Work2); !Eof(*Work2); Next(*Work2))
            groups << StrAt(*Work2, 0);
        Work2->close();
        const QString message = Returned ? transcap + QStringLiteral(" has been returned by ") + FromWhom
                                         : transcap + QStringLiteral(": Your Action is Required");
        // A final hand-over closes the pending tasks of every user on this record; otherwise just
        // the giver's task is closed and the other holders keep theirs.
        if (DlgTaskFinalApprove)
            Exec(QStringLiteral("update Qvtasks set status=0 where recordid = :rid and sname = :sn and status = 1"),
                 {id, def->Transid}, QStringLiteral("nc"));
        else
            Exec(QStringLiteral("update Qvtasks set status=0 where recordid = :rid and sname = :sn and status = 1 and "
                                "towhom = :fw"),
                 {id, def->Transid, FromWhom}, QStringLiteral("ncc"));
        // cols, marks, v and types grow together in the loop, one entry per user field. Two fields
        // give the marks ":f0,:f1" and the types "cccnccncc"; a list that falls out of step would
        // bind values to the wrong columns.
        QString cols, marks, types = QStringLiteral("cccnccn");
        QStringList v{FromWhom, ToWhom, sname, id, now, message, IntToStr(Wapplevel)};
        for (int i = 0; i < names.size(); ++i) {
            cols += QLatin1Char(',') + names[i];
            marks += QStringLiteral(",:f") + IntToStr(i);
            v << values.value(i);
            types += QLatin1Char('c');
        }
        // Must follow the closing update above: the new row has status 1, and after a final
        // hand-over that update would close it as well.
        Exec(QStringLiteral("insert into Qvtasks(Fromwhom, Towhom, sname, recordid, status, upddatetime, message,app_level")
                 + cols + QStringLiteral(") values(:fw,:tw,:sn,:rid,1,:ut,:msg,:lv") + marks + QLatin1Char(')'),
             v, types);
        // Just the first hand-over of a record is noted in its history, and a return is not. The
        // row carries the level and status read earlier, as the hand-over itself changes neither.
        if (!Returned && firstDelegation) {
            Exec(QStringLiteral("insert into ") + history
                     + QStringLiteral("(recordid, comments, updusername,app_datetime,app_level,app_desc) values(:rid, "
                                      "'Delegated by administrator', :u, :t, :lv, :d)"),
                 {id, FromWhom, now, appLevel, appDesc}, QStringLiteral("nccnn"));
            ++LastNo;
        }
        // Removes the row through which the giver had received the task, now that he has passed it
        // back or on for good.
        if (DlgTaskFinalApprove)
            Exec(QStringLiteral("delete from QvDelegatedTasks where sname = :sn and recordid = :rid and del_user = :fw"),
                 {sname, id, FromWhom}, QStringLiteral("cnc"));
        // A return ends the delegation and leaves no new hand-over row, unless it goes to "admin",
        // compared case-sensitively. fromuser is the giver and del_user the receiver; the other
        // helpers here rely on that direction.
        if (!Returned || ToWhom == QLatin1String("admin"))
            Exec(QStringLiteral("insert into QvDelegatedTasks (fromuser,sname,recordid,delegated,del_user,FinalApprove,"
                                "uroles) values(:fu,:sn,:rid,'T',:du,:fa,:ur)"),
                 {FromWhom, sname, id, ToWhom, Finalapp, groups.join(QLatin1Char(','))}, QStringLiteral("ccnccc"));
    } catch (const std::exception& e) {
        // The error is logged and returned, not thrown again, so a caller has to look at the
        // result to notice a failure.
        result = ErrorMessage(e);
        gf()->DoDebug->Log(gf()->Qvp_logstr + QStringLiteral("\\uWorkflowRuntime\\UpdateDelegatedTasks - ") + result);
    }
    return result;
}

// Gives the SQL expression that joins sname and recordid into one key, in the form
// GetUserPendingTasks builds for its list: "ord" and 1042 give "ord_1042". If one side changes,
// the other must too, or no hand-over will match.
QString TWorkflowRuntime::TaskKeySql(TDbKind kind)
{
    switch (kind) {
    case TDbKind::MySql:
    case TDbKind::MariaDb:
        // "||" is OR on these servers.
        return QStringLiteral("concat(sname,'_',recordid)");
    case TDbKind::MsSql:
        // On SQL Server "+" with a numeric operand means addition, so recordid is cast to text
        // first.
        return QStringLiteral("sname+'_'+cast(recordid as varchar(20))");
    case TDbKind::Postgre:
    case TDbKind::Oracle:
    case TDbKind::Access:
    case TDbKind::Unknown:
        break;
    }
    return QStringLiteral("sname||'_'||recordid");
}

// Reads the user's open tasks, then the hand-overs he made on those same records, and merges the
// two into one row element per task and receiver. A user without tasks gets an empty root. Errors
// are logged and thrown as EQvError, unlike in UpdateDelegatedTasks, which returns them.
IXMLDocument TWorkflowRuntime::GetUserPendingTasks(const QString& uname)
{
    IXMLDocument doc = LoadXMLData(QStringLiteral("<root></root>"));
    try {
        OpenBuffered(*Work2, QStringLiteral("nolds_WorkFlowRuntime_GetUserPendingTasks_") + uname,
                     QStringLiteral("select a.sname, a.recordid,a.message,b.caption,a.fromwhom from qvtasks a,tstructs b "
                                    "where a.status = 1 and a.towhom = :u and a.sname = b.name and b.blobno = 1"),
                     {uname}, QStringLiteral("c"));
        struct TTask {
            QString sname, rid, msg, cap, from;
        };
        std::vector<TTask> tasks;
        for (First(*Work2); !Eof(*Work2); Next(*Work2))
            tasks.push_back({Str(*Work2, QStringLiteral("sname")), Str(*Work2, QStringLiteral("recordid")),
                             Str(*Work2, QStringLiteral("message")), Str(*Work2, QStringLiteral("caption")),
                             Str(*Work2, QStringLiteral("fromwhom"))});
        Work2->close();
        // Besides saving a query, this keeps the list in the next statement from being empty,
        // since "in ()" is not valid SQL on common servers.
        if (tasks.empty())
            return doc;
        QStringList marks, values;
        QString types;
        for (size_t i = 0; i < tasks.size(); ++i) {
            // Each task adds one mark, one value and one type letter. Two tasks give ":k0,:k1"
            // and, with the user added after the loop, the types "ccc".
            marks << QStringLiteral(":k") + IntToStr(int(i));
            values << tasks[i].sname + QLatin1Char('_') + tasks[i].rid;
            types += QLatin1Char('c');
        }
        values << uname;
        types += QLatin1Char('c');
        // The user was appended after the task keys, so mid takes the keys alone for the name.
        OpenBuffered(*Work1, QStringLiteral("nolds_WorkFlowRuntime_GetUserPendingTasks_") + uname + QLatin1Char('_')
                                 + values.mid(0, int(tasks.size())).join(QLatin1Char(',')),
                     QStringLiteral("select * from QvDelegatedTasks where ") + TaskKeySql(DbKind())
                         + QStringLiteral(" in (") + marks.join(QLatin1Char(','))
                         + QStringLiteral(") and fromuser = :u order by sname,recordid"),
                     values, types);
        struct THand {
            QString sname, del;
            // Held as a number so that record ids are compared by value and not by how each query
            // writes them as text.
            double rid;
        };
        std::vector<THand> hands;
        for (First(*Work1); !Eof(*Work1); Next(*Work1))
            hands.push_back({Str(*Work1, QStringLiteral("sname")), Str(*Work1, QStringLiteral("del_user")),
                             StrToFloatDef(Str(*Work1, QStringLiteral("recordid")), 0)});
        Work1->close();
        const TXMLNode root = doc->DocumentElement();
        const auto addRow = [&](const TTask& t, const QString& to, const QString& delg) {
            const TXMLNode row = root.AddChild(QStringLiteral("row"));
            row.AddChild(QStringLiteral("msg")).SetText(t.msg);
            row.AddChild(QStringLiteral("sname")).SetText(t.sname);
            row.AddChild(QStringLiteral("rid")).SetText(t.rid);
            row.AddChild(QStringLiteral("cap")).SetText(t.cap);
            row.AddChild(QStringLiteral("fromwhom")).SetText(t.from);
            row.AddChild(QStringLiteral("towhom")).SetText(to);
            row.AddChild(QStringLiteral("delg")).SetText(delg);
        };
        // A task with hand-overs gives one row for each, naming the receiver; one without gives a
        // single row naming the user. If U1 passed a task on to U2, the row has towhom U2 and delg
        // "T"; with no hand-over it has towhom U1 and delg "F".
        for (const TTask& t : tasks) {
            bool matched = false;
            for (const THand& h : hands)
                if (h.sname == t.sname && h.rid == StrToFloatDef(t.rid, 0)) {
                    matched = true;
                    addRow(t, h.del, h.del == uname ? QStringLiteral("F") : QStringLiteral("T"));
                }
            if (!matched)
                addRow(t, uname, QStringLiteral("F"));
        }
    } catch (const std::exception& e) {
        const QString msg = ErrorMessage(e);
        gf()->DoDebug->Log(gf()->Qvp_logstr + QStringLiteral("\\uWorkflowRuntime\\GetUserPendingTasks - ") + msg);
        throw EQvError(msg);
    }
    return doc;
}

// Uses the shared Work1 query, so a caller must not still be reading a result of its own from it.
// The same holds for GetLevelStatus and RolesFound.
bool TWorkflowRuntime::IsUserExist(const QString& user)
{
    OpenBuffered(*Work1, QStringLiteral("WorkFlowRuntime_IsUserExist_") + user,
                 QStringLiteral("select username from qvusers where username = :u"), {user}, QStringLiteral("c"));
    const bool result = RecordCount(*Work1) > 0;
    Work1->close();
    return result;
}

// Called by SetAction when a delegated task gets its final action. It removes the hand-overs of
// all users for the record and closes all its pending tasks, and unlike UpdateDelegatedTasks it
// creates no new task.
void TWorkflowRuntime::CloseDelegatedTask(const QString& transid, const QString& recordid)
{
    const QString id = FloatToStr(StrToFloat(recordid));
    Exec(QStringLiteral("delete from QvDelegatedTasks where sname = :sn and recordid = :rid"), {transid, id},
         QStringLiteral("cn"));
    Exec(QStringLiteral("update Qvtasks set status=0 where recordid = :rid and sname = :sn and status = 1"), {id, transid},
         QStringLiteral("nc"));
}

// Finds who handed the record's task to delUser, going back one step and not along a chain.
// Without a hand-over the answer is delUser himself. The transaction comes from Ftransid, which
// must already be that of the record.
QString TWorkflowRuntime::GetUserOfDelegatedTask(const QString& delUser, const QString& recordid)
{
    QString result = delUser;
    // A query object of its own, freed on return, leaves Work1 and Work2 free for whatever the
    // caller has open.
    std::unique_ptr<TXDS> x(Qvpro->dbm->GetXDS(nullptr));
    OpenBuffered(*x, QStringLiteral("GetUserOfDelegatedTask_") + delUser + QLatin1Char('_') + recordid,
                 QStringLiteral("select FromUser from QvDelegatedTasks where del_user = :dUser and recordid = :Recid and "
                                "sname = :tid"),
                 {delUser, FloatToStr(StrToFloat(recordid)), Ftransid}, QStringLiteral("cnc"));
    if (RecordCount(*x) > 0)
        result = StrAt(*x, 0);
    x->close();
    return result;
}

// The opposite direction to GetUserOfDelegatedTask: a user who handed this record on is replaced,
// in place, by the one who received it. Names without a hand-over keep their value, and the length
// and order of the list do not change. It also depends on Ftransid.
void TWorkflowRuntime::ReplaceDelegators(QStringList& users, const QString& recordid)
{
    QStringList marks, values;
    QString types;
    // An empty list is queried as one empty name, so the statement still has a mark between its
    // brackets. The loop below then finds no entry to replace.
    const QStringList in = users.isEmpty() ? QStringList{QString()} : users;
    for (int i = 0; i < in.size(); ++i) {
        marks << QStringLiteral(":u") + IntToStr(i);
        values << in[i];
        types += QLatin1Char('c');
    }
    // Record id and transaction follow the names, matching the order of the marks in the
    // statement; the types end in "nc" for the same reason.
    values << FloatToStr(StrToFloat(recordid)) << Ftransid;
    types += QStringLiteral("nc");
    std::unique_ptr<TXDS> x(Qvpro->dbm->GetXDS(nullptr));
    OpenBuffered(*x, QString(),
                 QStringLiteral("select del_user, fromuser from QvDelegatedTasks where FromUser in (")
                     + marks.join(QLatin1Char(',')) + QStringLiteral(") and recordid = :Recid and sname = :tid"),
                 values, types);
    for (First(*x); !Eof(*x); Next(*x)) {
        qsizetype found = -1;
        // Names are compared without regard to case, and the search stops at the first match, so
        // each hand-over row replaces at most one entry.
        for (qsizetype i = 0; i < users.size() && found < 0; ++i)
            if (users[i].compare(Str(*x, QStringLiteral("fromuser")), Qt::CaseInsensitive) == 0)
                found = i;
        if (found >= 0)
            users[found] = Str(*x, QStringLiteral("del_user"));
    }
    x->close();
}
