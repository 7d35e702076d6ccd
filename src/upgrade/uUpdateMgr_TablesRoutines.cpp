// Server routines the upgrade installs: the iview procedures of Microsoft SQL Server and Oracle,
// the connection-number sequence of MySQL and MariaDB, and the bulk script procedures of Oracle
// and PostgreSQL. Their texts are the ones application creation installs (uServerRoutines); the
// bodies go to the server by direct execution, unchanged.

#include "uUpdateMgr.h"

#include "Errors.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uDbKind.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"
#include "uServerRoutines.h"

void TupdateMgr::addstructureforperfiviewchanges()
{
    const QString type = StoredDbType();
    QStringList list;
    if (DbKindOf(type) == TDbKind::MsSql)
        list = ServerRoutines::MsSqlIviewProcedures(QString());
    else if (DbKindOf(type) == TDbKind::Oracle)
        list = ServerRoutines::OracleIviewProcedures(ProjectQualifier());
    for (const QString& s : list) {
        try {
            const QString head = LowerCase(s.trimmed().left(7));
            if (head == u"create " && s.contains(QLatin1String("procedure"), Qt::CaseInsensitive))
                ExecDirect(s);
            else
                ExecStatement(s);
            Trace(QString());
            Trace(s);
            Trace(QString());
        } catch (const EQvError& e) {
            if (IsFatal(e))
                throw;
            Trace(QStringLiteral("Firing SQL ") + s + QStringLiteral(" <error> ") + e.Message());
        }
    }
}

void TupdateMgr::createmysqlsequence()
{
    if (!DbMySqlFamily(DbKindOf(ConnDbType())))
        return;
    TDBManager& db = *qvp->dbm;
    // The database layer reads MariaDB's own sequence from 10.3 on: make what application
    // creation makes, and only when it is missing.
    const bool native = !StatementSink && DbKindOf(db.gf->dbase) == TDbKind::MariaDb && db.MariadbVersionAtLeast(10, 3);
    if (TableFound(native ? QStringLiteral("connectno") : QStringLiteral("connectnoseq")))
        return;
    QString schema = ProjectQualifier();
    schema.chop(1);
    try {
        for (const QString& s : ServerRoutines::MySqlSequenceStatements(schema, native))
            ExecDirect(s);
    } catch (const EQvError& e) {
        if (IsFatal(e))
            throw;
        db.gf->DoDebug->Log(db.gf->Qvp_logstr + QStringLiteral("\\uAppTables\\CreateMySqlSequence - ") + e.Message());
    }
}

void TupdateMgr::addqvimportdefaultscripts()
{
    const QString type = ConnDbType();
    QStringList list;
    if (DbKindOf(type) == TDbKind::Oracle) {
        const QString user = qvp->dbm->Connection ? qvp->dbm->Connection->ProjectName : QString();
        list = ServerRoutines::OracleScriptProcedures(ProjectQualifier());
        // The procedures are the schema's own: creating a table is all they need, not rights over
        // every schema of the server.
        list << QStringLiteral("grant create table to ") + user;
    } else if (DbKindOf(type) == TDbKind::Postgre) {
        const QString user = qvp->dbm->LoginUser;
        QvProviderInternal::CheckSqlIdentifier(user, QStringLiteral("login user"));
        // The script runner logs failing statements in qvonlineconvlog.
        if (!TableFound(QStringLiteral("qvonlineconvlog")))
            list << QStringLiteral("create table qvonlineconvlog (script text, errmsg varchar(8000), tablename "
                                   "varchar(100))");
        list << ServerRoutines::PostgreScriptFunctions(DbQuoted(TDbKind::Postgre, user));
    }
    for (const QString& s : list) {
        try {
            ExecDirect(s);
        } catch (const EQvError& e) {
            if (IsFatal(e))
                throw;
            Trace(e.Message());
        }
    }
}
