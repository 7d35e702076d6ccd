// The history view of a record, and what delete, cancel and re-approval undo of its workflow.

#include "uWorkFlowRuntime.h"

#include "ClientDataSet.h"
#include "DateTime.h"
#include "Format.h"
#include "TextUtils.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uWorkflowSql.h"
#include "uXDS.h"

using namespace WorkflowSql;

// The statement is put together from four database-specific pieces around the table name and the
// record id. A record's oldest row reads Created when its app_desc is 0; other rows with 0 read
// Modified, 1 and 4 read Approved, 2 Forwarded and 5 Rejected. The id goes in twice, once in the
// subselect that finds the oldest time and once for the rows themselves. It is pasted in as given,
// so a caller may hand in a marker such as :rid and must then bind two values.
QString TWorkflowRuntime::HistoryViewSql(TDbKind kind, const QString& table, const QString& recordid)
{
    QString head, created, status, order;
    // An arm has to fill all four pieces. There is no default, so a kind without an arm would get
    // a statement with no select list.
    switch (kind) {
    case TDbKind::MySql:
    case TDbKind::MariaDb:
        // The parentheses run across the pieces: head opens the subselect, created closes it and
        // gives the Created case, status closes what is left. A change to one piece must keep the
        // others balanced.
        head = QStringLiteral("select app_level as LevelNo, STR_TO_DATE(app_datetime,'%Y-%m-%d %H:%i:%s %p') as DateTime, "
                              "updusername as Username,(if(STR_TO_DATE(app_datetime,'%Y-%m-%d %H:%i:%s %p') = (select "
                              "min(STR_TO_DATE(app_datetime,'%Y-%m-%d %H:%i:%s %p')) from ");
        created = QStringLiteral(") and app_desc = 0 , 'Created' , ");
        status = QStringLiteral("if(app_desc=0,'Modified',if(app_desc=1,'Approved',if(app_desc=2,'Forwarded',if(app_desc=3,"
                                "'Return',if(app_desc=4,'Approved',if(app_desc=5,'Rejected',''))))))")
                 + QStringLiteral(")) as Status, comments as Comments ");
        order = QStringLiteral(" order by STR_TO_DATE(app_datetime,'%Y-%m-%d %H:%i:%s %p') desc");
        break;
    case TDbKind::MsSql:
        head = QStringLiteral("select app_level as LevelNo, CONVERT(datetime, app_datetime, 101) as DateTime, updusername "
                              "as Username,(case when CONVERT(datetime, app_datetime, 101) = (select min(CONVERT(datetime, "
                              "app_datetime, 101)) from ");
        created = QStringLiteral(") and app_desc = 0 then 'Created' else ");
        status = QStringLiteral("case when app_desc =0 then 'Modified' when app_desc=1 then 'Approved' when app_desc=2 then "
                                "'Forwarded' when app_desc=3 then 'Returned' when app_desc=4 then 'Approved' when "
                                "app_desc=5 then 'Rejected' end end) as Status , comments as Comments ");
        order = QStringLiteral(" order by CONVERT(datetime, app_datetime, 101) desc");
        break;
    case TDbKind::Postgre:
        // app_datetime is turned from text into a timestamp before min and the order use it.
        // Compared as text, 02-01-2024 would come before 31-12-2023 although it is the later day.
        head = QStringLiteral("select app_level as LevelNo, TO_TimeStamp(app_datetime,'dd-mm-yyyy hh24:mi:ss') as DateTime, "
                              "updusername as Username,cast((case when TO_TimeStamp(app_datetime,'dd-mm-yyyy hh24:mi:ss') "
                              "= (select min(TO_TimeStamp(app_datetime,'dd-mm-yyyy hh24:mi:ss')) from ");
        created = QStringLiteral(") and  app_desc = 0 then 'Created' else ");
        // The cast to ten characters must hold the longest word, Forwarded with nine; PostgreSQL
        // would cut a longer one without an error.
        status = QStringLiteral("case app_desc when 0 then 'Modified' when 1 then 'Approved' when 2 then 'Forwarded' when 3 "
                                "then 'Return' when 4 then 'Approved' when 5 then 'Rejected' end  end) as varchar(10)) as "
                                "Status, comments as Comments ");
        order = QStringLiteral(" order by TO_TimeStamp(app_datetime,'dd-mm-yyyy hh24:mi:ss') desc");
        break;
    case TDbKind::Oracle:
    case TDbKind::Access:
    case TDbKind::Unknown:
        head = QStringLiteral("select app_level as LevelNo, TO_DATE(app_datetime,'dd-mm-yyyy hh24:mi:ss') as DateTime, "
                              "updusername as Username,(case when TO_DATE(app_datetime,'dd-mm-yyyy hh24:mi:ss') = (select "
                              "min(TO_DATE(app_datetime,'dd-mm-yyyy hh24:mi:ss')) from ");
        created = QStringLiteral(") and app_desc = 0 then 'Created' else ");
        status = QStringLiteral("decode(app_desc,0,'Modified',1,'Approved',2,'Forwarded',3,'Return',4,'Approved',5,"
                                "'Rejected') end) as Status, comments as Comments ");
        order = QStringLiteral(" order by TO_DATE(app_datetime,'dd-mm-yyyy hh24:mi:ss') desc");
        break;
    }
    // With table S.PO and recordid :rid, both from clauses read S.POWORKFLOW where recordid =
    // :rid.
    return head + table + QStringLiteral("WORKFLOW where recordid = ") + recordid + created + status
           + QStringLiteral("from ") + table + QStringLiteral("WORKFLOW where recordid = ") + recordid + order;
}

// The history is opened on a data set of its own and ownership passes to the caller, so Work1 and
// Work2 keep their content here.
std::unique_ptr<TXDS> TWorkflowRuntime::GetViewHistoryCDS(const QString& transid, const QString& recordid)
{
    // The returned name is not used, because HistoryViewSql adds the WORKFLOW suffix to Schema +
    // transid itself.
    HistoryTable(transid);
    std::unique_ptr<TXDS> x(Qvpro->dbm->GetXDS(nullptr));
    // The record id is bound: the same marker twice, one value each.
    OpenBuffered(*x, QStringLiteral("nolds_WorkFlowRuntime_getViewHistoryCDS_") + transid + QLatin1Char('_') + recordid,
                 HistoryViewSql(DbKind(), Schema + transid, QStringLiteral(":rid")),
                 {FloatToStr(StrToFloat(recordid)), FloatToStr(StrToFloat(recordid))}, QStringLiteral("nn"));
    return x;
}

// Each history row becomes a row element with one child per column, newest first as the view
// orders them. An inactive runtime gives the bare root element instead of a null document.
IXMLDocument TWorkflowRuntime::SendHistory(const QString& transid, const QString& recordid)
{
    IXMLDocument doc = LoadXMLData(QStringLiteral("<root></root>"));
    if (!Active)
        return doc;
    Work2->close();
    // Work2 is a shared work data set: its earlier content is gone after this, and the history
    // rows stay open in it on return.
    Work2 = GetViewHistoryCDS(transid, recordid);
    const TXMLNode root = doc->DocumentElement();
    const TFormatSettings& fs = gf()->ShortDateFormat;
    // Taken only after Work2 has been replaced; a reference from before would point into the
    // destroyed data set.
    TClientDataSet& cds = *Work2->CDS;
    for (First(*Work2); !Eof(*Work2); Next(*Work2)) {
        const TXMLNode row = root.AddChild(QStringLiteral("row"));
        QString last;
        for (int i = 0; i < cds.FieldCount(); ++i) {
            TField* f = cds.Fields(i);
            // PostgreSQL folds the view's unquoted column names to lower case; the document keeps
            // the view's own names.
            QString name = f->FieldName();
            // Only the spelling changes: levelno becomes LevelNo, while a name outside this list
            // stays as it came.
            for (const char* v : {"LevelNo", "DateTime", "Username", "Status", "Comments"})
                if (name.compare(QLatin1String(v), Qt::CaseInsensitive) == 0)
                    name = QLatin1String(v);
            const TXMLNode c = row.AddChild(name);
            QString text;
            // The test ignores case, so it holds for the folded and the unfolded column name. A
            // null date is left to AsString rather than formatted as a date.
            if (LowerCase(f->FieldName()) == QLatin1String("datetime") && !f->IsNull()) {
                const TDateTime dt = f->AsDateTime();
                text = FormatDateTime(fs.ShortDateFormat, dt, fs) + QLatin1Char(' ')
                       + FormatDateTime(fs.ShortTimeFormat, dt, fs);
            } else {
                text = f->AsString();
            }
            c.SetText(text);
            last = text;
        }
        Trace(QStringLiteral("CDS Value : ") + last);
    }
    return doc;
}

// The history is deleted only while it holds no row with app_desc 1. One such row gives false and
// nothing is removed; a history without rows gives true. The qvtasks rows are not touched here.
bool TWorkflowRuntime::DeleteTransaction(const QString& transid, const QString& recordid)
{
    const QString table = HistoryTable(transid);
    const QString id = FloatToStr(StrToFloat(recordid));
    OpenBuffered(*Work1, QString(),
                 QStringLiteral("select * from ") + table + QStringLiteral(" where recordid = :rid and app_desc = 1"), {id},
                 QStringLiteral("n"));
    const bool result = RecordCount(*Work1) == 0;
    Work1->close();
    if (result)
        Exec(QStringLiteral("delete from ") + table + QStringLiteral(" where recordid = :rid"), {id}, QStringLiteral("n"));
    return result;
}

void TWorkflowRuntime::DeleteWFData(const QString& Transid, double Recid)
{
    DeleteWFData(Transid, FloatToStr(Recid));
}

// Removes the task rows and the history of a record whatever its approval state; DeleteTransaction
// is the one that looks first. No transaction is opened here, so a caller that needs both deletes
// or neither must hold one.
void TWorkflowRuntime::DeleteWFData(const QString& Transid, const QString& Recid)
{
    if (!Active)
        return;
    const QString id = FloatToStr(StrToFloat(Recid));
    Trace(QStringLiteral("Deleting records from Qvtasks table"));
    // The last argument gives one type letter per value, in the order of the values: c for the
    // text sname, n for the numeric record id.
    Exec(QStringLiteral("delete from qvtasks where sname = :sn and recordid = :rid"), {Transid, id}, QStringLiteral("cn"));
    Trace(QStringLiteral("Deleting records from ") + Transid + QStringLiteral("Workflow table"));
    Exec(QStringLiteral("delete from ") + HistoryTable(Transid) + QStringLiteral(" where recordid = :rid"), {id},
         QStringLiteral("n"));
}

void TWorkflowRuntime::UpdateCancelInQvTasks(const QString& Transid, double Recid)
{
    UpdateCancelInQvTasks(Transid, FloatToStr(Recid));
}

// Cancelling only marks the tasks with status 2; the rows and the history stay.
// ResetWorkFlowProcess sets the status back to 0.
void TWorkflowRuntime::UpdateCancelInQvTasks(const QString& Transid, const QString& Recid)
{
    if (!Active)
        return;
    Trace(QStringLiteral("Updating cancel detail in Qvtasks table"));
    Exec(QStringLiteral("Update qvtasks set status = 2 where sname = :sn and recordid = :rid"),
         {Transid, FloatToStr(StrToFloat(Recid))}, QStringLiteral("cn"));
}

bool TWorkflowRuntime::ResetWorkFlowProcess(const QString& pTabName, const QString& Transid, double Recordid)
{
    return ResetWorkFlowProcess(pTabName, Transid, FloatToStr(Recordid));
}

// Puts a record back to the start of its workflow in three writes: its own state columns, its
// history and its tasks. If ValidWorkFlow turns the transid down, the result is false and nothing
// has been written.
bool TWorkflowRuntime::ResetWorkFlowProcess(const QString& pTabName, const QString& Transid, const QString& Recordid)
{
    const bool valid = ValidWorkFlow(Transid);
    if (!valid)
        return false;
    // A table name cannot be bound as a value, so it is checked before it becomes part of the
    // update text.
    CheckName(Schema + pTabName, QStringLiteral("table"), true);
    const QString id = FloatToStr(StrToFloat(Recordid));
    // The key column is named after the table: for pTabName orders the condition reads ordersid =
    // :id.
    Exec(QStringLiteral("update ") + Schema + pTabName
             + QStringLiteral(" set wkid = '', app_level = 0, app_desc = 0, wfroles = '', app_slevel = 0 where ") + pTabName
             + QStringLiteral("id = :id"),
         {id}, QStringLiteral("n"));
    // With the old rows gone, the next row written with app_desc 0 is the oldest again, so
    // HistoryViewSql shows it as Created.
    Exec(QStringLiteral("delete from ") + HistoryTable(Transid) + QStringLiteral(" where recordid = :rid"), {id},
         QStringLiteral("n"));
    // The record id comes first here, so the type letters are n then c, the reverse of
    // DeleteWFData.
    Exec(QStringLiteral("update Qvtasks set status = 0 where recordid = :rid and sname = :sn"), {id, Transid},
         QStringLiteral("nc"));
    return true;
}
