// The run logs of e-mail definitions: one EmailDetails row per run, one EMailExceptionDetails
// row per failed mail. None of these routines raises: a failing log write never changes the
// outcome of the run.

#include "uSendEMail.h"

#include "Errors.h"
#include "Format.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uWorkflowSql.h"
#include "uXDS.h"

namespace {

// Creates the two log tables where they are missing and keeps the log of a run. StoreEmailDetails
// inserts the run's row, StoreExceptionDetails adds a row for a failed mail, and UpdateMailDetails
// writes the line counts and the status into the run's row. NowStringId ties the rows together, so
// it must keep its value from the first insert to the final update. The three writers share the
// dataset dxds, and each closes it before and after its work. b_Failed carries a failed mail from
// StoreExceptionDetails to the final status.
QString MessageOf(const std::exception& e)
{
    if (const auto* q = dynamic_cast<const EQvError*>(&e))
        return q->Message();
    return QString::fromUtf8(e.what());
}

enum class TFamily { Oracle, MsSqlMySql, Postgre, None };

// Groups the database kinds by the column types they need. With None both DDL functions return an
// empty text, which checkForEmailTables takes as "create nothing".
TFamily FamilyOf(const QString& dbtype)
{
    switch (DbKindOf(dbtype)) {
    case TDbKind::Oracle:
        return TFamily::Oracle;
    // MariaDB connections report "mysql"; a described "mariadb" takes the same tables.
    case TDbKind::MsSql:
    case TDbKind::MySql:
    case TDbKind::MariaDb:
        return TFamily::MsSqlMySql;
    case TDbKind::Postgre:
        return TFamily::Postgre;
    case TDbKind::Access:
    case TDbKind::Unknown:
        break;
    }
    return TFamily::None;
}

} // namespace

QString TSendEMail::EmailDetailsDDL(const QString& dbtype)
{
    const TFamily f = FamilyOf(dbtype);
    if (f == TFamily::None)
        return QString();
    const QString vc = f == TFamily::Oracle ? QStringLiteral("varchar2") : QStringLiteral("varchar");
    const QString date = f == TFamily::Oracle ? QStringLiteral("date")
                       : f == TFamily::Postgre ? QStringLiteral("Timestamp")
                                               : QStringLiteral("datetime");
    // %1 is the character type and %2 the date type: Oracle gets "Id varchar2(100)" and "Calledon
    // date", Postgre "Id varchar(100)" and "Calledon Timestamp". StoreEmailDetails and
    // UpdateMailDetails cut their texts to these widths, so change both sides together.
    return QStringLiteral("create table EmailDetails (Id %1(100), Sessionid %1(30), Username %1(50), Calledon %2, "
                          "Context %1(50), StructType %1(1), StructName %1(10), Recordid Numeric(15), "
                          "Act_Script_Name %1(25), Params %1(1000), emaildefname %1(100), TotalLines numeric(5), "
                          "SuccLines numeric(5), Status %1(500))")
        .arg(vc, date);
}

QString TSendEMail::EMailExceptionDetailsDDL(const QString& dbtype)
{
    const TFamily f = FamilyOf(dbtype);
    if (f == TFamily::None)
        return QString();
    const QString vc = f == TFamily::Oracle ? QStringLiteral("varchar2") : QStringLiteral("varchar");
    // EMailDet is varchar on every type, Oracle included.
    return QStringLiteral("create table EMailExceptionDetails (Id %1(100), Transid %1(5), Recordid numeric(15), "
                          "IviewName %1(10), EMailDet varchar(1000), Lineno numeric(5), ErrorMsg %1(1000))")
        .arg(vc);
}

void TSendEMail::checkForEmailTables()
{
    try {
        const QList<QPair<QString, QString>> tables = {
            {QStringLiteral("EmailDetails"), EmailDetailsDDL(DbType())},
            {QStringLiteral("EMailExceptionDetails"), EMailExceptionDetailsDDL(DbType())}};
        // One try covers both tables: an error while creating the first also ends the loop before
        // the second.
        for (const auto& [name, ddl] : tables) {
            // A table that exists is left as it is, so a column added to the DDL does not reach a
            // database that already has the table.
            if (Qvp->TableFound(name) || ddl.isEmpty())
                continue;
            std::unique_ptr<TXDS> x(Qvp->dbm->GetXDS(nullptr));
            x->SetSqlText(ddl);
            x->execsql();
        }
    } catch (const std::exception& e) {
        Trace(QStringLiteral(" Error in checkForEmailTables : ") + MessageOf(e));
    }
}

// Values longer than their columns are cut to the widths: a long parameter string, action name
// or status would otherwise fail the insert or the final update, and the run would keep no row.
void TSendEMail::StoreEmailDetails()
{
    try {
        TGeneralFunctions* g = gf();
        const bool service = g->IsService;
        dxds->close();
        // The letter given to Submit is the column's type: c for text, n for a number, d for a
        // date. TotalLines, SuccLines and Status stay unset here; a run that ends before
        // UpdateMailDetails keeps a row without them.
        dxds->Append(QStringLiteral("EmailDetails"));
        dxds->Submit(QStringLiteral("Id"), NowStringId.left(100), QStringLiteral("c"));
        dxds->Submit(QStringLiteral("Sessionid"), ((ForQvScript || !service) ? g->d_sessionid : g->SessionId).left(30),
                     QStringLiteral("c"));
        dxds->Submit(QStringLiteral("Username"), g->username.left(50), QStringLiteral("c"));
        dxds->Submit(QStringLiteral("Calledon"), DateTimeToStr(Qvp->dbm->GetServerDateTime()), QStringLiteral("d"));
        // A script run wins over the service flag: with SchJobid 12 the context is "Jobid=12" even
        // when IsService is set.
        const QString context = ForQvScript ? QStringLiteral("Jobid=") + SchJobid
                              : service     ? QStringLiteral("Web")
                                            : QStringLiteral("Desktop");
        dxds->Submit(QStringLiteral("Context"), context.left(50), QStringLiteral("c"));
        dxds->Submit(QStringLiteral("StructType"), StructType.left(1), QStringLiteral("c"));
        dxds->Submit(QStringLiteral("StructName"), StructName.left(10), QStringLiteral("c"));
        dxds->Submit(QStringLiteral("Act_Script_Name"), (ForQvScript ? ScriptName : ActionName).left(25),
                     QStringLiteral("c"));
        dxds->Submit(QStringLiteral("Recordid"), FloatToStr(Recordid), QStringLiteral("n"));
        dxds->Submit(QStringLiteral("Params"), EMailParamStr.left(1000), QStringLiteral("c"));
        dxds->Submit(QStringLiteral("emaildefname"), DefName.left(100), QStringLiteral("c"));
        dxds->Post();
        dxds->close();
    } catch (const std::exception& e) {
        Trace(QStringLiteral("Error in storing email details: ") + MessageOf(e));
    }
}

void TSendEMail::StoreExceptionDetails(const QString& message)
{
    // Set before the try, so the run ends as "Fail" even when the exception row cannot be written.
    b_Failed = true;
    try {
        dxds->close();
        dxds->Append(QStringLiteral("EMailExceptionDetails"));
        dxds->Submit(QStringLiteral("Id"), NowStringId.left(100), QStringLiteral("c"));
        dxds->Submit(QStringLiteral("Transid"), v_Transid.left(5), QStringLiteral("c"));
        dxds->Submit(QStringLiteral("Recordid"), FloatToStr(v_Recordid), QStringLiteral("n"));
        // RegisterRowVars puts a tilde before each value, so "~A~B" is stored as "A~B". An empty
        // text leaves the column unset.
        const QString det = v_EMailDet.startsWith(u'~') ? v_EMailDet.mid(1) : v_EMailDet;
        if (!det.isEmpty())
            dxds->Submit(QStringLiteral("EMailDet"), det.left(1000), QStringLiteral("c"));
        // For a mail made from an SQL row this is the row's number, counted from 1 by
        // SendMailFromSql.
        dxds->Submit(QStringLiteral("Lineno"), QString::number(CurLine), QStringLiteral("n"));
        dxds->Submit(QStringLiteral("ErrorMsg"), message.left(1000), QStringLiteral("c"));
        dxds->Post();
        dxds->close();
    } catch (const std::exception& e) {
        const QString m = MessageOf(e);
        Trace(QStringLiteral("Error in storing email details: ") + m);
        LogLine(QStringLiteral("\\uSendEmail\\StoreExceptionDetails - ") + m);
    }
}

void TSendEMail::UpdateMailDetails(const QString& error)
{
    try {
        dxds->close();
        dxds->Edit(QStringLiteral("EmailDetails"), QStringLiteral("id=:id"), TWhereParams{{QStringLiteral("id"), NowStringId}});
        dxds->Submit(QStringLiteral("TotalLines"), QString::number(CurLine), QStringLiteral("n"));
        dxds->Submit(QStringLiteral("SuccLines"), QString::number(SuccLine), QStringLiteral("n"));
        // The caller's error text comes first, then a failed mail, then success: an error "No data
        // found" is stored as that text, while an empty error with b_Failed set gives "Fail".
        const QString status = !error.isEmpty() ? error : b_Failed ? QStringLiteral("Fail") : QStringLiteral("Success");
        dxds->Submit(QStringLiteral("Status"), status.left(500), QStringLiteral("c"));
        dxds->Post();
        dxds->close();
    } catch (const std::exception& e) {
        const QString m = MessageOf(e);
        Trace(QStringLiteral("Error in updating email details: ") + m);
        LogLine(QStringLiteral("\\uSendEmail\\UpdateMailDetails - ") + m);
    }
}
