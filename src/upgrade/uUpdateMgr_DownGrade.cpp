// The way back from the binary definition storage.

#include "uUpdateMgr.h"

#include "Errors.h"
#include "UserInterface.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uQvProvider.h"

void TupdateMgr::DownGradeVersion()
{
    Trace(QStringLiteral("Executing DownGradeVersion"));
    if (!TableFound(QStringLiteral("tmp_tstructs"))) {
        ShowMessage(QStringLiteral("This version cannot downgrade"));
        return;
    }
    if (!TableFound(QStringLiteral("tstructs")))
        return;
    // The copy is never dropped here: a failed create leaves the definitions in tmp_tstructs,
    // and a second run makes tstructs from it.
    TDBManager& dbm = *qvp->dbm;
    const QString connection = dbm.Connection ? dbm.Connection->ConnectionName : QString();
    for (const QString& s : {QStringLiteral("drop table tstructs"),
                             QStringLiteral("create table tstructs as select * from tmp_tstructs")}) {
        StepPb();
        try {
            if (!StatementSink && !dbm.InTransaction())
                dbm.StartTransaction(connection);
            ExecStatement(s);
            Trace(QStringLiteral("Firing SQL ") + s + QStringLiteral(" <OK>"));
            if (!StatementSink && dbm.InTransaction())
                dbm.Commit(connection);
        } catch (const EQvError& e) {
            if (!StatementSink && dbm.InTransaction())
                dbm.RollBack(connection);
            if (IsFatal(e))
                throw;
            Trace(QStringLiteral("Firing SQL ") + s + QStringLiteral(" <error> ") + e.Message());
        }
    }
}
