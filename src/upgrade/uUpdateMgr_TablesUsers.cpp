// The user, task, delegated-task, workflow-attachment and list-view columns, and the addition of
// the columns a table lacks that several table steps share.

#include "uUpdateMgr.h"

#include "Errors.h"
#include "StringList.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"
#include "uXDS.h"

namespace {

// A missing part is refused too: "dueact,n,1" has no fourth part, so its decimals arrive as an
// empty text and raise the error instead of counting as 0. The message quotes the whole column
// entry, so the faulty one can be found in a list.
int WholeNumber(const QString& text, const QString& column)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok)
        throw EQvError(QStringLiteral("'") + text + QStringLiteral("' is not a valid integer value in ") + column);
    return n;
}

// The branch that is not Microsoft SQL Server or MySQL takes the Oracle types.
QString Varchar(const QString& key)
{
    return DbKindOf(key) == TDbKind::MsSql || DbMySqlFamily(DbKindOf(key)) ? QStringLiteral("varchar") : QStringLiteral("varchar2");
}

} // namespace

// Each entry reads "name,type,width,decimals". The result tells whether the creation of at least
// one column was attempted; it is false when the table is not found or already has every column.
bool TupdateMgr::AddMissingColumns(const QString& table, const QStringList& columns)
{
    // The name is joined into the probe's SQL below, so it is checked before anything else uses
    // it.
    QvProviderInternal::CheckQualifiedSqlIdentifier(table, QStringLiteral("table"));
    std::unique_ptr<TXDS> probe;
    if (!TableFound(table))
        return false;
    // While StatementSink is set no query is opened and probe stays null, which is why the close
    // at the end is guarded.
    if (!StatementSink) {
        probe.reset(qvp->dbm->GetXDS(nullptr));
        // The condition is false for every row, so the query brings the field list without any
        // data, and one open serves all entries.
        probe->SetSqlText(QStringLiteral("select * from ") + table + QStringLiteral(" where 1=2"));
        probe->open();
    }
    bool tried = false;
    for (const QString& column : columns) {
        const QStringList parts = column.split(u',');
        const QString name = parts.value(0).trimmed();
        if (ProbeHasField(probe.get(), table, name))
            continue;
        // Widths are read only for columns the table lacks. "LANGUAGE,c,25,0" gives the name
        // LANGUAGE, type c, width 25 and 0 decimals.
        const int width = WholeNumber(parts.value(2), column);
        const int dec = WholeNumber(parts.value(3), column);
        CreateFieldStep(table, name, parts.value(1), width, dec);
        tried = true;
    }
    if (probe)
        probe->close();
    return tried;
}

void TupdateMgr::alterattachworkflowtbl()
{
    Trace(QStringLiteral("Altering qvattachworkflow table"));
    const QString c = Varchar(DbKey());
    RunStatements({QStringLiteral("alter table QvAttachWorkflow add wf_Cancel ") + c + QStringLiteral("(1)"),
                   QStringLiteral("alter table QvAttachWorkflow add wf_Edit ") + c + QStringLiteral("(1)"),
                   QStringLiteral("alter table QvAttachWorkflow add subtype ") + c + QStringLiteral("(50)")},
                  TReport::Message);
}

void TupdateMgr::createdueactinqvtasks()
{
    Trace(QStringLiteral("Creating DueAct Column in qvtasks table"));
    const QString key = DbKey();
    RunStatements({DbKindOf(key) == TDbKind::MsSql || DbMySqlFamily(DbKindOf(key)) ? QStringLiteral("alter table qvtasks add dueact numeric(1)")
                                                       : QStringLiteral("alter table qvtasks add dueact number(1)")},
                  TReport::Message);
}

void TupdateMgr::addcolfinalapproveindeltasks()
{
    const QString c = Varchar(DbKey());
    // The second column follows the first: when the first cannot be added, neither is tried.
    try {
        Trace(QStringLiteral("Creating FinalApprove Column in QvDelegatedtasks table"));
        ExecStatement(QStringLiteral("alter table qvdelegatedtasks add finalapprove ") + c + QStringLiteral("(1)"));
        Trace(QStringLiteral("Creating uroles column in QvDelegatedtasks table"));
        // uroles is 100 wide here but 50 when addleftfields adds it. Neither step changes the
        // width of a column that is already there, so the first to run decides.
        ExecStatement(QStringLiteral("alter table qvdelegatedtasks add uroles ") + c + QStringLiteral("(100)"));
    } catch (const EQvError& e) {
        if (IsFatal(e))
            throw;
        Trace(e.Message());
    }
}

void TupdateMgr::alterqvusers()
{
    AddMissingColumns(QStringLiteral("qvusers"),
                      {QStringLiteral("IMPORTSTRUCT,c,1,0"), QStringLiteral("LANGUAGE_ACCESS,c,1,0"),
                       QStringLiteral("LANGUAGE,c,25,0"), QStringLiteral("EXPORTSTRUCT,c,1,0"),
                       QStringLiteral("QUVERAMANAGER,c,1,0"), QStringLiteral("PWD,c,1,0"),
                       QStringLiteral("ACCESSCODE,c,25,0")});
}

void TupdateMgr::addleftfields()
{
    // The calls are independent: a table that is not found ends only its own call, and the later
    // ones still run.
    AddMissingColumns(QStringLiteral("lviews"), {QStringLiteral("transid,c,5,0")});
    AddMissingColumns(QStringLiteral("qvtasks"), {QStringLiteral("dueact,n,1,0")});
    AddMissingColumns(QStringLiteral("qvtasks"), {QStringLiteral("active,c,1,0")});
    AddMissingColumns(QStringLiteral("qvdelegatedtasks"),
                      {QStringLiteral("uroles,c,50,0"), QStringLiteral("finalapprove,c,1,0")});
}
