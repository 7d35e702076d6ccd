// The genmap repost job: the records queued in repostgenmap posted through their genmaps again
// (or what the genmaps posted removed), one transaction per record.
#include "uDoCoreAction.h"
#include "uDoCoreActionPrivate.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uDbCall.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uMDMap.h"
#include "uProvideLink.h"
#include "uQvProvider.h"
#include "uStoreData.h"
#include "uValidate.h"
#include "uXDS.h"

#include <QElapsedTimer>

using namespace ActionJobs;

namespace {

QString IdText(double id)
{
    return QString::number(id, 'f', 0);
}

// The markers ":j0,:j1,..." of n job ids.
QString JobMarkers(qsizetype n)
{
    QStringList m;
    for (qsizetype i = 0; i < n; ++i)
        m << QStringLiteral(":j") + QString::number(i);
    return m.join(u',');
}

// The job ids as the values of JobMarkers, each with its type letter.
QList<QPair<QString, QString>> JobValues(const QStringList& ids, const QString& type)
{
    QList<QPair<QString, QString>> out;
    for (const QString& id : ids)
        out.append({id, type});
    return out;
}

} // namespace

QStringList TDoCoreAction::GetRepostJobIds(const QString& table)
{
    TDBManager& dbm = *qvp->dbm;
    const QString conn = gf().connectionname;
    QStringList result;
    dbm.StartTransaction(conn);
    try {
        const bool mssql = dbm.Connection && dbm.Connection->Kind() == TDbKind::MsSql;
        const QString lock = gf().forupdate;
        const QString sql = mssql ? QStringLiteral("select jobid from ") + table + lock
                                        + QStringLiteral(" where (status is null)  or (status = 0) ")
                                  : QStringLiteral("select jobid from ") + table
                                        + QStringLiteral(" where (status is null)  or (status = 0) ") + lock;
        std::unique_ptr<TXDS> x(dbm.GetXDS(nullptr));
        OpenBuffered(*x, sql);
        for (; !x->CDS->Eof(); x->CDS->Next())
            result << Col(*x, "jobid");
        x.reset();
        if (!result.isEmpty())
            ExecBound(dbm, QStringLiteral("update ") + table + QStringLiteral(" set status = -1 where jobid in (")
                               + JobMarkers(result.size()) + u')',
                      JobValues(result, QStringLiteral("c")));
        dbm.Commit(conn);
    } catch (...) {
        if (dbm.InTransaction())
            dbm.RollBack(conn);
        throw;
    }
    return result;
}

void TDoCoreAction::RepostGenmap()
{
    Error_msg.clear();
    RowsFailed.clear();
    Trace(QStringLiteral("RepostGenmap begins"));
    // Without its queue the job has nothing to read: that is the run's failure, not a trace line.
    ActionJobs::NeedQueueTable(*qvp, QStringLiteral("bulkrepostgenmap"), QStringLiteral("repostgenmap"));
    TDBManager& dbm = *qvp->dbm;
    TGeneralFunctions& g = gf();
    std::unique_ptr<TDbCall> call;
    std::unique_ptr<TXDS> q;
    try {
        const QString table = QStringLiteral("repostgenmap");
        const bool jobMode = qvp->FieldFound(QStringLiteral("jobid"), table);
        const bool withSch = qvp->FieldFound(QStringLiteral("SchJobid"), table);
        QStringList ids;
        if (jobMode) {
            ids = GetRepostJobIds(table);
            if (ids.isEmpty()) {
                Trace(QStringLiteral("No jobs to process"));
                Trace(QStringLiteral("RepostGenmap ends"));
                return;
            }
        }
        q.reset(dbm.GetXDS(nullptr));
        OpenBuffered(*q,
                     QStringLiteral("select * from repostgenmap  ")
                         + (jobMode ? QStringLiteral(" where jobid in (") + JobMarkers(ids.size())
                                          + QStringLiteral(") order by transid,recordid,jobdate")
                                    : QStringLiteral(" where (status is null) or (status = 0) order by transid,recordid")),
                     jobMode ? JobValues(ids, QStringLiteral("c")) : QList<QPair<QString, QString>>());
        if (q->CDS->RecordCount() > 0) {
            const bool childGenMaps =
                !HasCol(*q, "postchildgenmaps") || LowerCase(Trim(Col(*q, "postchildgenmaps"))) != QLatin1String("f");
            const QString sch = withSch ? QStringLiteral(",SchJobid=:sch") : QString();
            QString previous;
            int worked = 0, failed = 0;
            QString firstFailure;
            for (; !q->CDS->Eof(); q->CDS->Next()) {
                QElapsedTimer start;
                start.start();
                const QString transid = Col(*q, "transid");
                const double recid = StrToFloatDef(Trim(Col(*q, "recordid")), 0);
                ++worked;
                bool own = false;
                // The structure's entry point is made inside the row's guard: a row naming a
                // structure that cannot be worked fails alone (and a row this run marked -1
                // ends at 2) instead of stopping the run before any row is marked.
                try {
                    if (transid != previous || !call) {
                        call.reset();
                        previous = transid;
                        Trace(QStringLiteral("Creating dbcall."));
                        call = QueueEntryPoint(*qvp, dbm, transid, true);
                    }
                    const QString action = jobMode ? LowerCase(Col(*q, "action")) : QString();
                    Trace(QStringLiteral("Loading data. Recordid : ") + IdText(recid));
                    call->LoadData(recid);
                    // The loaded row counts keep every grid row through the validation.
                    for (int i = 0; i < call->NewMaxRows->Count(); ++i)
                        if (call->NewMaxRows->Strings(i) != QLatin1String("*"))
                            call->NewMaxRows->SetStrings(i, QString::number(call->StoreData->GetRowCount(i + 1)));
                    call->ValidateData();
                    if (!call->ErrorStr.isEmpty())
                        throw EQvError(call->ErrorStr);
                    dbm.StartTransaction(g.connectionname);
                    own = true;
                    if (call->Validate) {
                        call->Validate->Validation = true;
                        call->Validate->Loading = false;
                    }
                    TStringList names;
                    names.SetCommaText(Col(*q, "genmapname"));
                    QStringList maps;
                    for (int i = 0; i < names.Count(); ++i)
                        maps << names.Strings(i);
                    call->ProvideLink->GenMapsForRepost = maps;
                    call->ProvideLink->PostChildGenMaps = childGenMaps;
                    call->ProvideLink->Modify = true;
                    if (action == QLatin1String("c")) {
                        // The documents are cancelled with the source record's own cancel
                        // remarks, as a cancel in the form cancels them.
                        call->ProvideLink->CancelRemarks = call->StoreData->CancelRemarks;
                        call->ProvideLink->CancelTrans = true;
                        call->ProvideLink->DeleteLinkTransForRepost(recid);
                    } else {
                        call->ProvideLink->SaveLinkTransForRepost(recid);
                    }
                    if (!call->ErrorStr.isEmpty())
                        throw EQvError(call->ErrorStr);
                    // What the targets' master-detail maps queued while they were posted goes to
                    // their masters in this record's transaction, as after any save that posts them.
                    if (call->MDMap) {
                        call->MDMap->DoUpdate();
                        call->MDMap->ClearDataList();
                    }
                    Trace(QStringLiteral("Time elapsed for posting recid ") + IdText(recid) + QStringLiteral(" = ")
                          + QString::number(start.elapsed()));
                    QList<QPair<QString, QString>> v;
                    if (withSch)
                        v.append({SchJobid, QStringLiteral("c")});
                    v.append({transid, QStringLiteral("c")});
                    v.append({IdText(recid), QStringLiteral("n")});
                    ExecBound(dbm,
                              QStringLiteral("update repostgenmap set status=1 ") + sch
                                  + QStringLiteral(" where transid = :tid and recordid=:recid"),
                              v);
                    dbm.Commit(g.connectionname);
                    own = false;
                    Trace(QStringLiteral("Completed RepostGenmap for transid =") + transid + QStringLiteral(" recordid =")
                          + IdText(recid));
                } catch (const std::exception& e) {
                    Error_msg = ErrorMessage(e);
                }
                if (call && call->ProvideLink) {
                    call->ProvideLink->CancelTrans = false;
                    call->ProvideLink->CancelRemarks.clear();
                }
                // A failed record's queued updates are rolled back with it and never applied.
                if (call && call->MDMap)
                    call->MDMap->ClearDataList();
                if (!Error_msg.isEmpty()) {
                    if (++failed == 1)
                        firstFailure = Error_msg;
                    Log(QStringLiteral("RepostGenmap"), Error_msg);
                    if (own && dbm.InTransaction())
                        dbm.RollBack(g.connectionname);
                    Trace(QStringLiteral("Error in RepostGenmap. ") + Error_msg);
                    QList<QPair<QString, QString>> v{
                        {FitColumn(dbm, QStringLiteral("repostgenmap"), QStringLiteral("errormsg"), JobSentence(Error_msg)),
                         QStringLiteral("c")}};
                    if (withSch)
                        v.append({SchJobid, QStringLiteral("c")});
                    v.append({transid, QStringLiteral("c")});
                    v.append({IdText(recid), QStringLiteral("n")});
                    ExecBound(dbm,
                              QStringLiteral("update repostgenmap set status=2, errormsg = :rem ") + sch
                                  + QStringLiteral(" where transid = :tid and recordid=:recid"),
                              v);
                    Error_msg.clear();
                }
            }
            RowsFailed = RowsFailedText(failed, worked, QStringLiteral("queued reposts"), firstFailure);
        }
        g.ForRepostGenMaps = false;
        call.reset();
        q.reset();
    } catch (const std::exception& e) {
        Trace(QStringLiteral("Error in RepostGenmap. ") + ErrorMessage(e));
        // A run stopped outside a row's guard (its rows' marking, the status update of a failed
        // row) did not do its work: its host is told, not only the trace.
        RowsFailed = QStringLiteral("the run stopped: ") + ErrorMessage(e).simplified();
        g.ForRepostGenMaps = false;
        call.reset();
        q.reset();
    }
}
