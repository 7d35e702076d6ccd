// The four job tables of the rapid import and the writers of a job's upload-job row.
#include "uQvImport.h"
#include "uImportPrivate.h"

#include "DateTime.h"
#include "Errors.h"
#include "TextUtils.h"
#include "uConnect.h"
#include "uDoCoreAction.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uXDS.h"

namespace {

// A column: 'v' text of the width, 'd' a date and time, 'n' a number of the width (Oracle's
// Number), 'N' a number written "numeric" on every type.
struct TCol {
    // Goes into the statement as it stands, without quotes, so a name must be a legal bare
    // identifier on every supported database.
    const char* name;
    char kind;
    // Characters for 'v', digits for 'n' and 'N'. The 'd' branch of Columns never reads it, so
    // date columns carry 0.
    int width;
};

// Row widths matter to the writers below: UpdateQVEJobsStatus cuts its text to 1000 characters to
// fit remarks, so the two figures have to change together.
constexpr TCol kUploadJobs[] = {
    {"jobid", 'v', 100},       {"Ttransid", 'v', 5},       {"dnstructure", 'v', 5},  {"actname", 'v', 15},
    {"temptablename", 'v', 30}, {"primaryfield", 'v', 30}, {"groupfield", 'v', 30},  {"selectscript", 'v', 4000},
    {"username", 'v', 20},     {"createdon", 'd', 0},      {"updatedon", 'd', 0},    {"starttime", 'd', 0},
    {"endtime", 'd', 0},       {"status", 'v', 50},        {"remarks", 'v', 1000},
};
// TmpTblRowNo is also added by checkForUploadQveJobsTables to a table that lacks it. Its width of
// 10 is repeated there, and a change here alone would leave upgraded and new tables different.
constexpr TCol kFailedRecords[] = {
    {"jobid", 'v', 100},       {"Ttransid", 'v', 5},       {"Recordid", 'n', 15},    {"primaryfield", 'v', 500},
    {"status", 'v', 4000},     {"createdon", 'd', 0},      {"MapName", 'v', 10},     {"ParentTransid", 'v', 5},
    {"ParentRecordid", 'n', 15}, {"TmpTblRowNo", 'n', 10},
};
// pingedon is text of 25 characters here, not a date column like the times of the other tables.
constexpr TCol kAppPing[] = {
    {"Ttransid", 'v', 5},  {"JobID", 'v', 100},   {"application", 'v', 10}, {"threadno", 'v', 3},
    {"username", 'v', 30}, {"pingedon", 'v', 25}, {"status", 'v', 30},      {"remarks", 'v', 4000},
};
constexpr TCol kJobs[] = {
    {"jobid", 'v', 100},           {"sessionid", 'v', 30},          {"jobdate", 'd', 0},
    {"qvimpdefname", 'v', 100},    {"act_script_name", 'v', 30},    {"qvimptransid", 'v', 10},
    {"qvimptextqualifier", 'v', 1}, {"qvimpmapinfile", 'v', 1},      {"qvimpheaderrows", 'N', 10},
    {"qvimpprimayfield", 'v', 50}, {"qvimpgroupfield", 'v', 50},    {"qvimpfieldseperator", 'v', 1},
    {"qvimpmapfields", 'v', 2000}, {"qvimpthreadcount", 'N', 2},    {"qvimpprocname", 'v', 100},
    {"qvimpbindtotstruct", 'v', 1}, {"qvimpstdcolumnwidth", 'N', 5}, {"qvimpignorefldexception", 'v', 1},
    {"qvimponlyappend", 'v', 1},   {"qvimpprocessmode", 'v', 30},   {"dbdirpath", 'v', 250},
    {"filename", 'v', 500},        {"threadcount", 'N', 2},         {"username", 'v', 20},
    {"status", 'v', 500},
};

// The type spellings the DDL tells apart. None marks a database for which no job tables are
// created.
enum class TKind { Oracle, MsMy, Postgre, None };

// Reduces the database kinds to the ones Columns can spell types for. Access and unknown types
// leave the switch by break and reach the None at the end.
TKind KindOf(const QString& dbtype)
{
    switch (DbKindOf(dbtype)) {
    case TDbKind::Oracle:
        return TKind::Oracle;
    // MariaDB reads the MySQL statements.
    case TDbKind::MsSql:
    case TDbKind::MySql:
    case TDbKind::MariaDb:
        return TKind::MsMy;
    case TDbKind::Postgre:
        return TKind::Postgre;
    case TDbKind::Access:
    case TDbKind::Unknown:
        break;
    }
    return TKind::None;
}

// Builds the column list that goes between the parentheses of a create table statement, in array
// order. For example, {"Recordid", 'n', 15} becomes "Recordid Number(15)" on Oracle and "Recordid
// numeric(15)" elsewhere. N is deduced from the array, so a column can be added to a table without
// updating a count.
template <std::size_t N>
QString Columns(const TCol (&cols)[N], TKind kind)
{
    QStringList out;
    for (const TCol& c : cols) {
        const QString w = QString::number(c.width);
        QString type;
        switch (c.kind) {
        case 'v':
            type = (kind == TKind::Oracle ? QStringLiteral("varchar2(") : QStringLiteral("varchar(")) + w + u')';
            break;
        case 'd':
            type = kind == TKind::Oracle ? QStringLiteral("date")
                   : kind == TKind::Postgre ? QStringLiteral("timestamp")
                                            : QStringLiteral("datetime");
            break;
        case 'n':
            type = (kind == TKind::Oracle ? QStringLiteral("Number(") : QStringLiteral("numeric(")) + w + u')';
            break;
        // 'N' lands here, and so would any letter other than v, d and n: {"threadcount", 'N', 2}
        // gives "threadcount numeric(2)" on Oracle too.
        default:
            type = QStringLiteral("numeric(") + w + u')';
        }
        out << QLatin1String(c.name) + u' ' + type;
    }
    return out.join(QStringLiteral(", "));
}

} // namespace

// Returns either an empty list or exactly four statements. Their order is a contract with
// checkForUploadQveJobsTables, which picks them by index: 0 upload jobs, 1 failed records, 2
// pings, 3 jobs.
QStringList TQvImport::JobTablesDDL(const QString& dbtype)
{
    const TKind k = KindOf(dbtype);
    if (k == TKind::None)
        return {};
    return {QStringLiteral("Create table QvImpDataUploadJobs(") + Columns(kUploadJobs, k) + u')',
            QStringLiteral("create table QvImpFailedRecords(") + Columns(kFailedRecords, k) + u')',
            QStringLiteral("CREATE TABLE QvImpAppPing(") + Columns(kAppPing, k) + u')',
            QStringLiteral("create table qvimpjobs(") + Columns(kJobs, k) + u')'};
}

// Creates only what is absent, so it can be run again: with all four tables and the TmpTblRowNo
// column in place it executes no DDL.
void TQvImport::checkForUploadQveJobsTables()
{
    const QStringList ddl = JobTablesDDL(DbType());
    // Must come before the indexed reads below, since an unsupported database yields an empty
    // list.
    if (ddl.isEmpty())
        return;
    try {
        if (!qvprovider->TableFound(QStringLiteral("QvImpDataUploadJobs")))
            qvprovider->ExecSQL(ddl[0], QString(), QString(), false);
        // An existing table is kept with its rows and only gains the column if it is missing; the
        // full create statement is for a database without the table.
        if (qvprovider->TableFound(QStringLiteral("QvImpFailedRecords"))) {
            if (!qvprovider->FieldFound(QStringLiteral("TmpTblRowNo"), QStringLiteral("QvImpFailedRecords")))
                qvprovider->ExecSQL(QStringLiteral("alter table QvImpFailedRecords add TmpTblRowNo  ")
                                        + (Kind() == TDbKind::Oracle ? QStringLiteral("Number(10)")
                                                                               : QStringLiteral("numeric(10)")),
                                    QString(), QString(), false);
        } else
            qvprovider->ExecSQL(ddl[1], QString(), QString(), false);
        if (!qvprovider->TableFound(QStringLiteral("QvImpAppPing")))
            qvprovider->ExecSQL(ddl[2], QString(), QString(), false);
        if (!qvprovider->TableFound(QStringLiteral("qvimpjobs")))
            qvprovider->ExecSQL(ddl[3], QString(), QString(), false);
    } catch (const std::exception& e) {
        // The first failing step skips the ones after it, and the caller is not told. A missing
        // upload job table then shows up in UpdateIntoQVEJobs, which does throw.
        Trace(QStringLiteral(" Error while updating checkForUploadQveJobsTables : ") + ErrorMessage(e));
    }
}

// Writes the job's descriptive columns first and leaves status, remarks and updatedon to
// UpdateQVEJobsStatus. Only a failure of the first step reaches the caller as an exception.
void TQvImport::UpdateIntoQVEJobs(const QString& tablename, const QString& selectscript)
{
    std::unique_ptr<TXDS> q;
    try {
        q = std::make_unique<TXDS>(QStringLiteral("Qxds"), dbm().Connection, &gf());
        if (Kind() == TDbKind::Oracle)
            q->SetBuffered(true);
        q->Submit(QStringLiteral("jobid"), ImpJobId, QStringLiteral("c"));
        q->Submit(QStringLiteral("Ttransid"), Transid, QStringLiteral("c"));
        q->Submit(QStringLiteral("actname"), ActName(), QStringLiteral("c"));
        q->Submit(QStringLiteral("temptablename"), tablename, QStringLiteral("c"));
        q->Submit(QStringLiteral("primaryfield"), PrimaryFld, QStringLiteral("c"));
        q->Submit(QStringLiteral("groupfield"), GroupFld, QStringLiteral("c"));
        q->Submit(QStringLiteral("selectscript"), selectscript, QStringLiteral("c"));
        q->Submit(QStringLiteral("username"), gf().username, QStringLiteral("c"));
        q->Submit(QStringLiteral("createdon"), DateTimeToStr(dbm().GetServerDateTime()), QStringLiteral("d"));
        // The row is looked up by jobid alone, the same value submitted above.
        q->AddOrEdit(QStringLiteral("QvImpDataUploadJobs"), QStringLiteral("jobid = :j"),
                     TWhereParams{{QStringLiteral("j"), ImpJobId}});
        q->close();
    } catch (const std::exception& e) {
        Trace(QStringLiteral(" Error while updating UpdateIntoQVEJobs : ") + ErrorMessage(e));
        // A job whose row is missing would leave its workers nothing to post and end "Success".
        throw EQvError(QStringLiteral("The upload job row could not be written: ") + ErrorMessage(e));
    }
    // Has to follow the row's writing, because it is a plain update that matches on the jobid and
    // Ttransid just stored and would change nothing without them.
    UpdateQVEJobsStatus(ImpJobId, QStringLiteral("inprogress"), QStringLiteral("To be imported"));
}

// Sets the state of a job row that already exists; it never inserts one. Database errors are
// traced and not passed on, so a caller cannot tell from the call whether the status was stored.
void TQvImport::UpdateQVEJobsStatus(const QString& jobid, const QString& status, const QString& remarks)
{
    // Holds SQL text for the current time, which is joined into the statement below instead of
    // being bound. If it is empty the statement would be malformed, so the row is left untouched.
    const QString now = DbNow(false);
    if (now.isEmpty())
        return;
    try {
        std::unique_ptr<TXDS> x(dbm().GetXDS(nullptr));
        x->close();
        x->SetSqlText(QStringLiteral("Update QvImpDataUploadJobs set status =:s, remarks = :r, updatedon = ") + now
                      + QStringLiteral("  where jobid = :j and Ttransid = :t"));
        // Parameters are assigned by position, counted from 0 in the order they appear in the
        // statement: s, r, j, t. Reordering the SQL means renumbering these calls.
        x->AssignParam(0, status, QStringLiteral("c"));
        // The remarks are read as the run's message: the job runner's one line.
        x->AssignParam(1, TDoCoreAction::JobSentence(remarks).left(1000), QStringLiteral("c"));
        x->AssignParam(2, jobid, QStringLiteral("c"));
        // The transaction id comes from this object while the job id comes from the caller, so a
        // job stored under another Ttransid is not updated.
        x->AssignParam(3, Transid, QStringLiteral("c"));
        x->execsql();
    } catch (const std::exception& e) {
        Trace(QStringLiteral(" Error while updating UpdateQVEJobsStatus : ") + ErrorMessage(e));
    }
}
