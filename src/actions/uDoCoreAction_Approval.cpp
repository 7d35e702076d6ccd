// The overdue-task and bulk-approval jobs: records moved through their workflow for the user a
// task or a queued approval names, one entry point per structure of the run.
#include "uDoCoreAction.h"
#include "uDoCoreActionPrivate.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "uDBManager.h"
#include "uDbCall.h"
#include "uDoDebug.h"
#include "uEntryServices.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uStructDef.h"
#include "uValidate.h"
#include "uXDS.h"

namespace {

// Runs one statement with its values bound in order (value, type letter).
void ExecBound(TDBManager& dbm, const QString& sql, const QList<QPair<QString, QString>>& values)
{
    std::unique_ptr<TXDS> x(dbm.GetXDS(nullptr));
    x->SetSqlText(sql);
    for (int i = 0; i < values.size(); ++i)
        x->AssignParam(i, values[i].first, values[i].second);
    x->execsql();
}

QString IdText(double id)
{
    return QString::number(id, 'f', 0);
}

} // namespace

std::unique_ptr<TDbCall> ActionJobs::QueueEntryPoint(TQvProvider& qvp, TDBManager& dbm, const QString& sname,
                                                     bool forRepost)
{
    const auto notDefined = [&sname] {
        return EQvError(QStringLiteral("structure ") + sname + QStringLiteral(" is not defined"));
    };
    // A name the definition store does not hold leaves the structure empty, and what fails on
    // it names no structure (an empty table name): the store is asked, and its answer said.
    const auto stored = [&qvp, &sname] {
        if (Trim(sname).isEmpty())
            return false;
        try {
            return bool(qvp.GetStructure(QStringLiteral("tstructs"), sname, QString(), QString()));
        } catch (const EDefinitionNotAvailable&) {
            return false;
        }
    };
    auto call = std::make_unique<TDbCall>();
    call->qvprovider = &qvp;
    call->Dbm = &dbm;
    try {
        call->Settransid(sname);
    } catch (const std::exception&) {
        if (!stored())
            throw notDefined();
        throw;
    }
    if (!call->structdef || !call->structdef->XML())
        throw notDefined();
    if (forRepost)
        dbm.gf->ForRepostGenMaps = true;
    call->CreateMapObjects();
    return call;
}

QString TDoCoreAction::RowsFailedText(int failed, int worked, const QString& what, const QString& first)
{
    if (failed == 0)
        return QString();
    return QStringLiteral("%1 of %2 %3 failed: %4").arg(failed).arg(worked).arg(what, first.simplified());
}

QString TDoCoreAction::OverDueSql(const QString& dbType)
{
    switch (DbKindOf(dbType)) {
    // A MariaDB session's type key reads "mysql"; "mariadb" takes the same form.
    case TDbKind::MySql:
    case TDbKind::MariaDb:
        return QStringLiteral("select distinct(recordid) recid,sname,dueact,app_level,towhom from qvtasks where "
                              "STR_TO_DATE(upddatetime,'%Y-%m-%d %H:%i:%s %p') <> dueby and status = 1 and dueby < now() ");
    case TDbKind::MsSql:
        return QStringLiteral("select distinct(recordid) recid,sname,dueact,app_level,towhom from qvtasks where "
                              "convert(datetime, upddatetime, 120) <> dueby and status = 1 and dueby < GETDATE() ");
    case TDbKind::Postgre:
        return QStringLiteral("select distinct(recordid) recid,recordid,sname,dueact,app_level,towhom from qvtasks where "
                              "cast(upddatetime as timestamp) <> dueby and status = 1  and dueby < now() ");
    case TDbKind::Oracle:
    case TDbKind::Access:
    case TDbKind::Unknown:
        break;
    }
    return QStringLiteral("select distinct(recordid) recid,recordid,sname,dueact,app_level,towhom from qvtasks where "
                          "TO_DATE(upddatetime,'dd-mm-yyyy hh24:mi:ss') <> dueby and status = 1  and dueby < sysdate ");
}

QString TDoCoreAction::ActionWord(int code) const
{
    QString w = code != 0 ? LowerCase(gf().GetWFString(code)) : QString();
    if (w.isEmpty() || w == QLatin1String("approved"))
        w = QStringLiteral("approve");
    return w;
}

QString TDoCoreAction::GetUserGroup(const QString& uname)
{
    Trace(QStringLiteral("GetUserGroup begins"));
    std::unique_ptr<TXDS> x(qvp->dbm->GetXDS(nullptr));
    x->SetSqlText(QStringLiteral("Select usergroup from QVUSERLEVELGROUPS WHERE (USERNAME =:U)"));
    x->AssignParam(0, uname, QStringLiteral("c"));
    x->open();
    QString groups;
    while (!x->eof()) {
        groups += x->fieldbyname(QStringLiteral("usergroup"))->AsString() + u',';
        x->next();
    }
    groups.chop(1);
    x.reset();
    Trace(QStringLiteral("GetUserGroup ends."));
    return groups;
}

void TDoCoreAction::ActOnOverDue(const QString& Transid)
{
    ApprovalRun(true, Transid);
}

void TDoCoreAction::BulkApprove()
{
    ApprovalRun(false, QString());
}

void TDoCoreAction::ApprovalRun(bool overdue, const QString& Transid)
{
    TDBManager& dbm = *qvp->dbm;
    Error_msg.clear();
    RowsFailed.clear();
    const QString dbType = dbm.Connection ? dbm.Connection->DbType : QString();
    std::unique_ptr<TXDS> q(dbm.GetXDS(nullptr));
    q->SetBuffered(true);
    QString sql;
    if (overdue) {
        Trace(QStringLiteral("ActOnOverDue begins"));
        sql = OverDueSql(dbType);
        if (!Trim(Transid).isEmpty())
            sql += QStringLiteral(" and sname =:sname");
        sql += QStringLiteral(" order by sname,recordid");
        q->CDS->SetCommandText(sql);
        if (!Trim(Transid).isEmpty())
            q->AssignParam(0, Transid, QStringLiteral("c"));
    } else {
        Trace(QStringLiteral("BulkApprove begins"));
        ActionJobs::NeedQueueTable(*qvp, QStringLiteral("bulkapproval"), QStringLiteral("Qvp_BulkApproval"));
        q->CDS->SetCommandText(QStringLiteral("select * from Qvp_BulkApproval where status = 0  order by sname,recordid"));
    }
    q->open();
    // Overdue tasks also close a queued approval of the same record, where that queue exists.
    const bool queueTable = !overdue || qvp->TableFound(QStringLiteral("Qvp_BulkApproval"));
    const QString routine = overdue ? QStringLiteral("ActOnOverDue") : QStringLiteral("BulkApprove");
    std::unique_ptr<TDbCall> call;
    QString previous;
    int worked = 0, failed = 0;
    QString firstFailure;
    for (q->CDS->First(); !q->CDS->Eof(); q->CDS->Next()) {
        const auto field = [&q](const char* n) {
            TField* f = q->CDS->FindField(QLatin1String(n));
            return f ? f->AsString() : QString();
        };
        const QString sname = field("sname");
        const double recid = StrToFloatDef(Trim(field(overdue ? "recid" : "recordid")), 0);
        const int code = StrToIntDef(Trim(field(overdue ? "dueact" : "actno")), 0);
        const QString user = field(overdue ? "towhom" : "pendingwith");
        const int lno = StrToIntDef(Trim(field("app_level")), 0);
        const QString word = ActionWord(code);
        ++worked;
        bool own = false;
        // The structure's entry point is made inside the row's guard: a row naming a structure
        // that cannot be worked fails alone instead of stopping the run before any row is
        // marked (which every later run would repeat).
        try {
            if (sname != previous || !call) {
                call.reset();
                previous = sname;
                Trace(QStringLiteral("Creating dbcall."));
                call = ActionJobs::QueueEntryPoint(*qvp, dbm, sname);
            }
            IWorkflowRuntime& wf = *call->WorkFlow;
            wf.FUsername = user;
            wf.FUsergroup = GetUserGroup(user);
            Trace(QStringLiteral("Loading data. Recordid : ") + IdText(recid));
            if (!overdue)
                call->dataval = false;
            call->LoadData(recid);
            call->ValidateData();
            if (!call->ErrorStr.isEmpty())
                throw EQvError(call->ErrorStr);
            call->Parser->OnSaveTrans = [&wf] { return wf.SaveTrans(); };
            if (!dbm.InTransaction()) {
                dbm.StartTransaction(gf().connectionname);
                own = true;
            }
            Trace(QStringLiteral("Calling SetAction ") + IdText(recid));
            wf.SetAction(word, call->structdef->PrimaryTable, sname, IdText(recid), QString(), lno, wf.EnblAppLevel,
                         false);
            if (!wf.ErrString.isEmpty())
                throw EQvError(wf.ErrString);
            if (call->Validate) {
                call->Validate->Validation = true;
                call->Validate->Loading = false;
            }
            if (wf.ToBeSaved) {
                call->CallFromSaveDataInWFAction = true;
                try {
                    call->SaveData();
                } catch (...) {
                    call->CallFromSaveDataInWFAction = false;
                    throw;
                }
                call->CallFromSaveDataInWFAction = false;
            } else {
                call->MapData();
            }
            if (!call->ErrorStr.isEmpty())
                throw EQvError(call->ErrorStr);
            if (overdue) {
                if (queueTable)
                    ExecBound(dbm, QStringLiteral("update Qvp_BulkApproval set status=1 where sname = :tid and recordid=:recid"),
                              {{sname, QStringLiteral("c")}, {IdText(recid), QStringLiteral("n")}});
            } else {
                ExecBound(dbm,
                          QStringLiteral("update Qvp_BulkApproval set status=1, SchJobid=:sch where sname = :tid and "
                                         "recordid=:recid"),
                          {{SchJobid, QStringLiteral("c")}, {sname, QStringLiteral("c")}, {IdText(recid), QStringLiteral("n")}});
            }
            if (own)
                dbm.Commit(gf().connectionname);
            Trace(QStringLiteral("Completed SetAction."));
        } catch (const std::exception& e) {
            Error_msg = ErrorMessage(e);
            Log(routine, Error_msg);
            if (own && dbm.InTransaction())
                dbm.RollBack(gf().connectionname);
            Trace(QStringLiteral("Error in workflow process. ") + Error_msg);
            if (++failed == 1)
                firstFailure = Error_msg;
            if (!overdue)
                ExecBound(dbm,
                          QStringLiteral("update Qvp_BulkApproval set status=2, remarks = :rem  where sname = :tid and "
                                         "recordid=:recid"),
                          {{ActionJobs::FitColumn(dbm, QStringLiteral("Qvp_BulkApproval"), QStringLiteral("remarks"),
                                                  JobSentence(Error_msg)),
                            QStringLiteral("c")},
                           {sname, QStringLiteral("c")},
                           {IdText(recid), QStringLiteral("n")}});
            Error_msg.clear();
        }
    }
    // The overdue job's failed tasks stay pending and are told by its log lines.
    if (!overdue)
        RowsFailed = RowsFailedText(failed, worked, QStringLiteral("queued approvals"), firstFailure);
    call.reset();
    q->close();
}
