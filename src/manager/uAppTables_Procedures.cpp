// The routines a new application keeps for the platform's runtime: on Microsoft SQL Server and
// Oracle the call log writer, the SQL runner that answers in XML, the iview check and translation
// and the paging query runner; on Oracle and PostgreSQL the script runners with their grants.
// The manager never calls them; CreateTables only creates them. Their texts are shared with the
// schema upgrade (uServerRoutines).

#include "uAppTables.h"

#include "uDBManager.h"
#include "uServerRoutines.h"

using D = TAppTables::TDialect;

void TAppTables::AddMsSqlProcedures()
{
    for (const QString& s : ServerRoutines::MsSqlIviewProcedures(Schema(D::MsSql) + u'.'))
        Add(s);
}

void TAppTables::AddOracleProcedures()
{
    for (const QString& s : ServerRoutines::OracleIviewProcedures(Schema(D::Oracle) + u'.'))
        Add(s);
}

// Script runners and grants (Oracle first in its list, PostgreSQL last in its).
void TAppTables::AddScriptProcedures()
{
    const TDbKind kind = DbKindOf(SessionDbType());
    if (kind == TDbKind::Oracle) {
        for (const QString& s : ServerRoutines::OracleScriptProcedures(Schema(D::Oracle) + u'.'))
            Add(s);
        // The server user the administrator signed in with; a name outside the pattern is refused
        // before anything of the list runs.
        const QString admin = Db() && Db()->Connection ? Db()->Connection->ProjectName : QString();
        CheckDbName(admin, QStringLiteral("server user"));
        Add(QStringLiteral("grant create any table to ") + admin);
        Add(QStringLiteral("grant execute any procedure to ") + admin);
    } else if (kind == TDbKind::Postgre) {
        for (const QString& s : ServerRoutines::PostgreScriptFunctions(Schema(D::Postgre)))
            Add(s);
    }
}
