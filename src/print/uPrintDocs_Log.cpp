// The print log: one QvPrintDetails row per print-to-file call (its caller, arguments, upload
// target, line counts and outcome) and one QvPrintExceptionDetails row per failing print. The
// tables are made when missing; a failing log write is logged and traced, never raised. Every
// value is cut to the width of its column, so a long value never loses the row, and the
// password of the upload never reaches the table.

#include "uPrintDocs.h"
#include "uPrintDocsPrivate.h"

#include "DateTime.h"
#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDbKind.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uXDS.h"

using namespace PrintDocsInternal;

// Keeps the two log tables and writes their rows through the shared dxds, each write being an
// Append or Edit, then Submit calls, then Post. The CREATE statements are built per database kind
// and run by checkForQvPrintTables, which has to come before the first row. StorePrintDetails adds
// the call's row under NowStringId; UpdatePrintDetails and UpdatePrintStatus later find it by that
// id, so NowStringId must stay the same in between. StoreExceptionDetails writes to the other
// table under the same id and sets b_Failed, which UpdatePrintStatus turns into the final status.
QString TPrintDocs::PrintDetailsTableSql(TDbKind kind)
{
    // Written in Oracle's types; the other kinds are derived from this text by replacement. The
    // widths are repeated as the left(n) cuts in the methods below, for example username
    // varchar2(50) and left(50), so a changed width has to be changed in both places.
    QString sql = QStringLiteral(
        "CREATE TABLE qvprintdetails(id varchar2(100), sessionid varchar2(30), username varchar2(50),calledon date, "
        "context varchar2(50),act_script_name varchar2(25), source varchar2(20), Structname varchar2(20), Paramstring "
        "varchar2(2000), FileServerName varchar2(100), UploadType varchar2(10), URL varchar2(1000), FileServerAuth "
        "varchar2(200), URLDir varchar2(500), Printforms varchar2(500), OutputfilepathAndname varchar2(1000), "
        "PrintFileType varchar2(20), DirectPrint varchar2(1),  totallines numeric(5),succlines numeric(5), status "
        "varchar2(500))");
    switch (kind) {
    case TDbKind::Oracle:
        return sql;
    case TDbKind::MsSql:
    case TDbKind::MySql:
    // MariaDB takes the MySQL form.
    case TDbKind::MariaDb:
        // replace edits sql in place and returns it, so the two calls chain: "id varchar2(100)"
        // becomes "id varchar(100)". Oracle's date holds a time of day, but date here would keep
        // only the day, hence datetime.
        return sql.replace(QStringLiteral("varchar2("), QStringLiteral("varchar("))
            .replace(QStringLiteral("calledon date"), QStringLiteral("calledon datetime"));
    case TDbKind::Postgre:
        // PostgreSQL has no datetime type; timestamp is its type for a day with a time.
        return sql.replace(QStringLiteral("varchar2("), QStringLiteral("varchar("))
            .replace(QStringLiteral("calledon date"), QStringLiteral("calledon timestamp"));
    default:
        // An empty string means there is no definition for this kind; checkForQvPrintTables tests
        // for it before running anything.
        return QString();
    }
}

// Works as PrintDetailsTableSql does, but with no date column the four other kinds can share one
// replacement. Its widths are matched by the cuts in StoreExceptionDetails.
QString TPrintDocs::PrintExceptionTableSql(TDbKind kind)
{
    QString sql = QStringLiteral(
        "Create table QvPrintExceptionDetails(Id varchar2(100), Transid varchar2(5),Recordid numeric(15),IviewName "
        "varchar2(10), FormNames varchar2(200),FileName varchar2(500),Lineno numeric(5), ErrorMsg varchar2(1000))");
    switch (kind) {
    case TDbKind::Oracle:
        return sql;
    case TDbKind::MsSql:
    case TDbKind::MySql:
    case TDbKind::MariaDb:
    case TDbKind::Postgre:
        return sql.replace(QStringLiteral("varchar2("), QStringLiteral("varchar("));
    default:
        return QString();
    }
}

// Each table is looked up and made on its own, so one that exists is left alone. Both share one
// try: if the first cannot be made, the second is not attempted in this call. The exceptions
// thrown inside for an unsupported kind end in the same catch, so they do not reach the caller.
void TPrintDocs::checkForQvPrintTables()
{
    try {
        const TDbKind kind = Qvp->dbm->Connection->Kind();
        if (!Qvp->TableFound(QStringLiteral("QvPrintdetails"))) {
            const QString sql = PrintDetailsTableSql(kind);
            if (sql.isEmpty())
                throw EQvError(QStringLiteral("No table definition for the database type ")
                               + Qvp->dbm->Connection->DbType);
            Qvp->ExecSQL(sql, QString(), QString(), false);
        }
        if (!Qvp->TableFound(QStringLiteral("QvPrintExceptionDetails"))) {
            const QString sql = PrintExceptionTableSql(kind);
            if (sql.isEmpty())
                throw EQvError(QStringLiteral("No table definition for the database type ")
                               + Qvp->dbm->Connection->DbType);
            Qvp->ExecSQL(sql, QString(), QString(), false);
        }
    } catch (const std::exception& e) {
        LogLine(QStringLiteral("checkForQvPrintTables"), MessageOf(e));
        Trace(QStringLiteral(" Error in checkForQvPrintTables : ") + MessageOf(e));
    }
}

// Creates the row with what identifies the call; the print's arguments and its outcome are filled
// in by the two update methods.
void TPrintDocs::StorePrintDetails()
{
    try {
        TGeneralFunctions& g = gf();
        dxds->Append(QStringLiteral("QvPrintDetails"));
        dxds->Submit(QStringLiteral("id"), NowStringId.left(100), QStringLiteral("c"));
        // A service call outside a script takes SessionId; a script run, even within the service,
        // takes d_sessionid.
        dxds->Submit(QStringLiteral("sessionid"),
                     ((g.IsService && !ForQvScript) ? g.SessionId : g.d_sessionid).left(30), QStringLiteral("c"));
        dxds->Submit(QStringLiteral("username"), g.username.left(50), QStringLiteral("c"));
        dxds->Submit(QStringLiteral("calledon"), DateTimeToStr(dbm().GetServerDateTime()), QStringLiteral("d"));
        // A script run is tested first, so it is recorded by its job even when IsService is set.
        // "Jobid=" uses 6 of the 50 characters, which leaves 44 for SchJobid. A call that is
        // neither gets an empty context.
        const QString context = ForQvScript ? QStringLiteral("Jobid=") + SchJobid
                                : g.IsService ? QStringLiteral("Web")
                                              : QString();
        dxds->Submit(QStringLiteral("context"), context.left(50), QStringLiteral("c"));
        dxds->Submit(QStringLiteral("act_script_name"), (ForQvScript ? ScriptName : ActionName).left(25),
                     QStringLiteral("c"));
        dxds->Post();
    } catch (const std::exception& e) {
        Trace(MessageOf(e));
    }
}

// Fills in the arguments of the print on the row StorePrintDetails made, partly from members and
// partly from variables read through Var.
void TPrintDocs::UpdatePrintDetails()
{
    try {
        // The value is split at its first comma: for "ann,x1" comma is 3 and left(3) gives "ann".
        const QString auth = Var(QStringLiteral("Qvp_PrintURLAuthentication"));
        const qsizetype comma = auth.indexOf(u',');
        // Only the user name of the upload is kept: the password never reaches the table.
        const QString user = comma < 0 ? auth : auth.left(comma);
        dxds->Edit(QStringLiteral("QvPrintDetails"), QStringLiteral("id = :id"), {{QStringLiteral("id"), NowStringId}});
        dxds->Submit(QStringLiteral("source"), QvPrintSource.left(20), QStringLiteral("c"));
        dxds->Submit(QStringLiteral("Structname"), QvPrintStructureName.left(20), QStringLiteral("c"));
        dxds->Submit(QStringLiteral("Paramstring"), QvPrintParamString.left(2000), QStringLiteral("c"));
        dxds->Submit(QStringLiteral("FileServerName"), QvPrintFileServerName.left(100), QStringLiteral("c"));
        dxds->Submit(QStringLiteral("UploadType"), Var(QStringLiteral("Qvp_PrintUploadType")).left(10),
                     QStringLiteral("c"));
        dxds->Submit(QStringLiteral("URL"), Var(QStringLiteral("Qvp_PrintToURL")).left(1000), QStringLiteral("c"));
        dxds->Submit(QStringLiteral("FileServerAuth"), user.left(200), QStringLiteral("c"));
        dxds->Submit(QStringLiteral("URLDir"), Var(QStringLiteral("PrintURLDir")).left(500), QStringLiteral("c"));
        dxds->Submit(QStringLiteral("Printforms"), QvPrintForms.left(500), QStringLiteral("c"));
        dxds->Submit(QStringLiteral("OutputfilepathAndname"), QvPrintOutputFilePathAndName.left(1000),
                     QStringLiteral("c"));
        dxds->Submit(QStringLiteral("PrintFileType"), QvPrintFileType.left(20), QStringLiteral("c"));
        // One character: "true" is kept as its "t".
        dxds->Submit(QStringLiteral("DirectPrint"), QvPrintDirectPrint.left(1), QStringLiteral("c"));
        dxds->Post();
    } catch (const std::exception& e) {
        LogLine(QStringLiteral("UpdatePrintDetails"), MessageOf(e));
        Trace(QStringLiteral("Error in updating printdetails: ") + MessageOf(e));
    }
}

// Records one failure with the position the print had reached: v_Transid, v_Recordid, v_FormName
// and the others are read as they stand at the call, so they must still describe the failing item.
void TPrintDocs::StoreExceptionDetails(const QString& message)
{
    // Set before the try, so the print still counts as failed when the row itself cannot be
    // written.
    b_Failed = true;
    try {
        dxds->Append(QStringLiteral("QvPrintExceptionDetails"));
        dxds->Submit(QStringLiteral("Id"), NowStringId.left(100), QStringLiteral("c"));
        dxds->Submit(QStringLiteral("Transid"), v_Transid.left(5), QStringLiteral("c"));
        dxds->Submit(QStringLiteral("Recordid"), FloatToStr(v_Recordid), QStringLiteral("n"));
        dxds->Submit(QStringLiteral("IviewName"), v_iviewName.left(10), QStringLiteral("c"));
        dxds->Submit(QStringLiteral("FormNames"), v_FormName.left(200), QStringLiteral("c"));
        dxds->Submit(QStringLiteral("FileName"), v_FileName.left(500), QStringLiteral("c"));
        // The same counter UpdatePrintStatus stores as totallines, here taken at the moment of the
        // failure.
        dxds->Submit(QStringLiteral("Lineno"), QString::number(CurLine), QStringLiteral("n"));
        dxds->Submit(QStringLiteral("ErrorMsg"), message.left(1000), QStringLiteral("c"));
        dxds->Post();
    } catch (const std::exception& e) {
        LogLine(QStringLiteral("StoreExceptionDetails"), MessageOf(e));
        Trace(QStringLiteral("Error in storing print details: ") + MessageOf(e));
    }
}

// Closes the log row, so it belongs after the last StoreExceptionDetails call; a failure recorded
// later would not change the stored status.
void TPrintDocs::UpdatePrintStatus(const QString& message)
{
    try {
        // A given message wins over the flag: "Disk full" is stored as it is, whatever b_Failed
        // holds. With an empty message the flag decides between "Fail" and "Success".
        const QString status = !message.isEmpty() ? message.left(500)
                               : b_Failed         ? QStringLiteral("Fail")
                                                  : QStringLiteral("Success");
        dxds->Edit(QStringLiteral("QvPrintDetails"), QStringLiteral("id = :id"), {{QStringLiteral("id"), NowStringId}});
        // The total is the line counter as it stands now, not a count made beforehand, so a print
        // that stopped early shows the line it reached.
        dxds->Submit(QStringLiteral("totallines"), QString::number(CurLine), QStringLiteral("n"));
        dxds->Submit(QStringLiteral("succlines"), QString::number(SuccLine), QStringLiteral("n"));
        dxds->Submit(QStringLiteral("status"), status, QStringLiteral("c"));
        dxds->Post();
    } catch (const std::exception& e) {
        LogLine(QStringLiteral("UpdatePrintStatus"), MessageOf(e));
        Trace(QStringLiteral("Error in updating status: ") + MessageOf(e));
    }
}
