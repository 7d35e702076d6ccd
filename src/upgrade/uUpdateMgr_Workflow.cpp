// The steps that bring an application to the approval-workflow schema: the workflow,
// attachment, task and dated user-to-group tables, and the condition column of attachments.

#include "uUpdateMgr.h"

#include "TextUtils.h"

#include "uUpdateMgr_Forms.h"

using namespace UpgradeForms;

void TupdateMgr::WorkflowRelated()
{
    // Read before any statement runs and outside any error handling, so a failed read leaves the
    // step with the schema unchanged. The rows are used at the very end to refill
    // qvuserlevelgroups.
    const QList<QStringList> users = ReadRows(QStringLiteral("select username, usergroup from Qvusers"));
    Trace(QStringLiteral("Creating work flow related"));
    const QString key = DbKey();
    const bool my = DbMySqlFamily(Kind());
    const TOldForm ms = TakesMsForm(key);
    // ms is also set for MySQL and PostgreSQL, so those two are told apart from SQL Server inside
    // that branch.
    const QString longText = !ms           ? QStringLiteral("Nclob")
                             : my || ms.pg ? QStringLiteral("Text")
                                           : QStringLiteral("varchar(MAX)");
    // In the Oracle form every table counts as wanted and its create statement is issued without a
    // lookup; elsewhere only tables that are not found are created.
    auto wanted = [&](const char* table) { return !ms || !TableFound(QLatin1String(table)); };
    QStringList statements;
    if (wanted("QvWorkflow"))
        statements << QStringLiteral("create table QvWorkflow (name ") + Text(10, ms) + QStringLiteral(", caption ")
                          + Text(25, ms) + QStringLiteral(", rname ") + Text(15, ms) + QStringLiteral(", props ")
                          + longText + QStringLiteral(", blobno ") + Num(3, ms) + QStringLiteral(", updatedon ")
                          + Text(25, ms) + QStringLiteral(", readonly ") + Text(1, ms)
                          + QStringLiteral(", updusername ") + Text(25, ms) + QStringLiteral(", wno ") + Num(4, ms)
                          + QStringLiteral(", primary key(name))");
    if (wanted("QvAttachWorkflow"))
        statements << QStringLiteral("create table QvAttachWorkflow (wkid ") + Text(15, ms)
                          + QStringLiteral(", transid ") + Text(5, ms)
                          // "condition" is a reserved word of MySQL and MariaDB.
                          + (my ? QStringLiteral(", `condition` ") : QStringLiteral(", condition "))
                          + longText
                          + QStringLiteral(", condtext ") + longText + QStringLiteral(", blobno ") + Num(3, ms)
                          + QStringLiteral(", updatedon ") + Text(25, ms) + QStringLiteral(", readonly ") + Text(1, ms)
                          + QStringLiteral(", updusername ") + Text(25, ms) + QStringLiteral(", primary key(wkid,transid))");
    statements << AddColumn(QStringLiteral("Qvusers"), QStringLiteral("ReportingTo"), Text(30, ms));
    if (wanted("Qvtasks"))
        statements << QStringLiteral("create table Qvtasks (Fromwhom ") + Text(30, ms) + QStringLiteral(", Towhom ")
                          + Text(30, ms) + QStringLiteral(", sname ") + Text(10, ms) + QStringLiteral(", recordid ")
                          + Num(16, ms) + QStringLiteral(", status ") + Num(2, ms) + QStringLiteral(", upddatetime ")
                          + Text(30, ms) + QStringLiteral(", message ") + longText + u')';
    statements << AddColumn(QStringLiteral("qvusergroups"), QStringLiteral("roletype"), Text(30, ms));
    // Four spellings of one change, usergroup widened to 250 characters: Oracle and MySQL use
    // "modify", the other two "alter column", and PostgreSQL also needs the word "type".
    if (!ms)
        statements << QStringLiteral("alter table connections modify usergroup varchar2(250)");
    else if (my)
        statements << QStringLiteral("alter table connections modify usergroup varchar(250)");
    else if (ms.pg)
        statements << QStringLiteral("alter table connections alter column usergroup type varchar(250)");
    else
        statements << QStringLiteral("alter table connections alter column usergroup varchar(250)");
    statements << AddColumn(QStringLiteral("connections"), QStringLiteral("appvars"), longText);
    if (wanted("qvuserlevelgroups"))
        statements << QStringLiteral("create table qvuserlevelgroups (username ") + Text(30, ms)
                          + QStringLiteral(", usergroup ") + Text(30, ms) + QStringLiteral(", startdate ")
                          + DateTime(ms) + QStringLiteral(", enddate ") + DateTime(ms) + u')';
    // Empties the table even when it was there before, so a repeated run does not double the rows
    // inserted below. Dates that were kept in it are lost with them.
    statements << QStringLiteral("delete from qvuserlevelgroups");
    RunStatements(statements, TReport::Message);
    // Each user gets one row with the group held in Qvusers. The values are bound, so a quote in a
    // name cannot break the statement, and enddate is not named in the insert, so it stays null.
    for (const QStringList& user : users)
        RunBound(QStringLiteral("insert into qvuserlevelgroups(username,usergroup,startdate) values(:p1,:p2,:p3)"),
                 {{user.value(0)}, {user.value(1)}, {QString(), true}}, TReport::Message);
}

void TupdateMgr::UpdateQvAttachWorkflow()
{
    Trace(QStringLiteral("updating qvattachworkflow table"));
    const TDbKind kind = Kind();
    // Stays in force for SQL Server and for any kind not named below.
    QString type = QStringLiteral("varchar(MAX)");
    if (kind == TDbKind::Oracle)
        type = QStringLiteral("Nclob");
    else if (DbMySqlFamily(kind))
        type = QStringLiteral("Text");
    else if (kind == TDbKind::Postgre)
        type = QStringLiteral("text");
    // "condition" is a reserved word of MySQL and MariaDB.
    const QString condition = DbMySqlFamily(kind) ? QStringLiteral("`condition`") : QStringLiteral("condition");
    QStringList statements = {AddColumn(QStringLiteral("qvattachworkflow"), QStringLiteral("wf_condition"), type)};
    // An application made without the old column has no conditions to copy. The column is
    // looked for among the table's columns: a probe naming it unquoted is refused on MariaDB.
    bool old = StatementSink != nullptr;
    if (!old) {
        try {
            for (const auto& [name, size] : ReadColumns(QStringLiteral("qvattachworkflow")))
                old = old || LowerCase(name) == u"condition";
        } catch (const EQvError& e) {
            // After any other error old stays false: wf_condition is still added, but nothing is
            // copied into it.
            if (IsFatal(e))
                throw;
        }
    }
    // Has to follow the addition of wf_condition. It covers every row, so running the step again
    // sets wf_condition back to the old column's text.
    if (old)
        statements << QStringLiteral("update qvattachworkflow set wf_condition = ") + condition;
    RunStatements(statements, TReport::Message);
}
