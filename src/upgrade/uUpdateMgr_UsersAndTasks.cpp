// The steps that extend the user, page, task and delegation tables.

#include "uUpdateMgr.h"

#include "uUpdateMgr_Forms.h"

#include "Errors.h"
#include "TextUtils.h"
#include "uQvProviderInternal.h"

using namespace UpgradeForms;

void TupdateMgr::Update7760()
{
    Trace(QStringLiteral("Executing upgradeQvPagesAndQvUsers"));
    // The form is chosen by StoredDbType here, while UpdateForAddFields and the delegation steps
    // choose it by DbKey. The value serves both as a yes or no and as the argument that picks the
    // column types.
    const TOldForm ms = TakesMsForm(StoredDbType());
    RunStatements({AddColumn(QStringLiteral("qvpages"), QStringLiteral("category"), Text(30, ms)),
                   AddColumn(QStringLiteral("qvusers"), QStringLiteral("pageaccess"), Text(250, ms)),
                   AddColumn(QStringLiteral("connections"), QStringLiteral("pageaccess"), Text(250, ms))},
                  TReport::Full);
}

void TupdateMgr::Update7763()
{
    Trace(QStringLiteral("Executing upgradeQvTasks"));
    RunUnreported({AddColumn(QStringLiteral("qvtasks"), QStringLiteral("dueby"), DateTime(TakesMsForm(StoredDbType())))});
}

// Works in three stages: the statements are collected, the names and widths are read from the
// tables as they stand, and only then is anything run. A read that fails therefore ends the step
// with the schema unchanged.
void TupdateMgr::UpdateForAddFields()
{
    Trace(QStringLiteral("Executing upgradeForAddFields"));
    const TOldForm ms = TakesMsForm(DbKey());
    const QString table = QStringLiteral("qvtempuserfields");
    // Looked up once, before the table can be created below, because the answer is needed twice:
    // to choose between adding columns and creating the table, and to decide whether there are
    // rows to describe.
    const bool existed = TableFound(table);
    QStringList statements;
    if (existed) {
        statements << AddColumn(table, QStringLiteral("fldtype"), Text(1, ms))
                   << AddColumn(table, QStringLiteral("fldwidth"), QStringLiteral("numeric(5,0)"))
                   << AddColumn(table, QStringLiteral("fldordno"), QStringLiteral("numeric(5,0)"));
    } else {
        statements << QStringLiteral("create table qvtempuserfields (fldname ") + Text(50, ms)
                          + QStringLiteral(", fldtype ") + Text(1, ms)
                          + QStringLiteral(", fldwidth numeric(5,0), fldordno numeric(5,0))");
    }
    // The update needs the column added just before it, so the order matters. It starts every
    // user's workflow with the value of build; the column of tstructs gets no such start value.
    statements << AddColumn(QStringLiteral("qvusers"), QStringLiteral("workflow"), Text(1, ms))
               << QStringLiteral("update qvusers set workflow = build")
               << AddColumn(QStringLiteral("tstructs"), QStringLiteral("workflow"), Text(1, ms));
    // The extra user fields become character fields as wide as their qvusers columns, numbered
    // in the order of the query; the list is built before anything runs.
    QList<std::pair<QString, QString>> updates;
    if (existed) {
        try {
            const QList<QStringList> names = ReadRows(QStringLiteral("select fldname from qvtempuserfields"));
            const QList<std::pair<QString, int>> columns = ReadColumns(QStringLiteral("qvusers"));
            int n = 1;
            for (const QStringList& row : names) {
                const QString name = row.value(0);
                for (const auto& [column, size] : columns) {
                    // The names are compared without regard to case, since databases differ in how
                    // they report column names.
                    if (column.compare(name, Qt::CaseInsensitive) != 0)
                        continue;
                    // The row is addressed by its name exactly as stored, not as qvusers spells
                    // it, and the name is bound instead of joined into the text. The second match
                    // with a width of 30 gives "fldwidth=30, fldordno=2". If a name is stored
                    // twice, both updates reach both rows and the later number stays.
                    updates.append({QStringLiteral("update qvtempuserfields set fldtype = 'C', fldwidth=")
                                        + QString::number(size) + QStringLiteral(", fldordno=") + QString::number(n)
                                        + QStringLiteral(" where fldname = :p1"),
                                    name});
                    // Counted only on a match, so the numbers have no gaps: of three names whose
                    // second is no column of qvusers, the first gets 1 and the third gets 2, and
                    // the second row is left as it was.
                    ++n;
                    break;
                }
            }
        } catch (const EQvError& e) {
            if (IsFatal(e))
                throw;
            Trace(e.Message());
            // Leaves the whole step, so the collected statements are not run either.
            return;
        }
    }
    RunStatements(statements, TReport::Full);
    // These updates fill fldtype, fldwidth and fldordno, which an older table may get only from
    // the statements above, so they have to come last.
    for (const auto& [sql, name] : updates)
        RunBound(sql, {{name}}, TReport::Full);
}

void TupdateMgr::AddDelegateTable()
{
    if (TableFound(QStringLiteral("QVDELEGATEUSERS")))
        return;
    Trace(QStringLiteral("Creating qvdelegateusers table"));
    const TOldForm ms = TakesMsForm(DbKey());
    // The Oracle text is written out because its widths carry BYTE; the other form takes its date
    // type from DateTime, which depends on the database.
    RunStatements({ms ? QStringLiteral("CREATE TABLE QVDELEGATEUSERS(FROMUSER  VARCHAR(50),  TOUSER    VARCHAR(50),  "
                                       "FROMDATE  ")
                            + DateTime(ms) + QStringLiteral(",  TODATE    ") + DateTime(ms) + u')'
                       : QStringLiteral("CREATE TABLE QVDELEGATEUSERS(FROMUSER  VARCHAR2(50 BYTE),  TOUSER    "
                                        "VARCHAR2(50 BYTE),  FROMDATE  DATE,  TODATE    DATE)")},
                  TReport::Message);
}

void TupdateMgr::AddDelegatedTasksTable()
{
    if (TableFound(QStringLiteral("qvDelegatedTasks")))
        return;
    Trace(QStringLiteral("Creating qvdelegatedtasks table"));
    const TOldForm ms = TakesMsForm(DbKey());
    // numeric(16) and numeric(16,0) mean the same, a whole number of up to 16 digits. The columns
    // finalapprove and uroles are not made here; addcolfinalapproveindeltasks and addleftfields
    // add them.
    RunStatements({QStringLiteral("create table qvDelegatedTasks (fromuser ") + Text(30, ms)
                   + QStringLiteral(", sname ") + Text(5, ms) + QStringLiteral(", recordid ")
                   + (ms ? QStringLiteral("numeric(16)") : QStringLiteral("numeric(16,0)"))
                   + QStringLiteral(", Delegated ") + Text(1, ms) + QStringLiteral(", del_user ") + Text(30, ms)
                   + u')'},
                  TReport::Message);
}

void TupdateMgr::AlterQvTasksTable()
{
    Trace(QStringLiteral("Executing alterqvtaskstable"));
    // numeric(3) is understood by all the databases handled here, so no form has to be chosen.
    RunStatements({QStringLiteral("alter table qvtasks add app_level numeric(3)")}, TReport::Full);
}

void TupdateMgr::CreateReportingTo()
{
    Trace(QStringLiteral("Creating Reportingto field in qvtasks table"));
    RunStatements({AddColumn(QStringLiteral("qvtasks"), QStringLiteral("reportingto"), Text(30, TakesMsForm(DbKey())))},
                  TReport::Message);
}

void TupdateMgr::AlterQvUserTable()
{
    Trace(QStringLiteral("Executing alterqvusertable"));
    const TOldForm ms = TakesMsForm(StoredDbType());
    RunStatements({AddColumn(QStringLiteral("qvusers"), QStringLiteral("isfirsttime"), Text(1, ms)),
                   AddColumn(QStringLiteral("qvusers"), QStringLiteral("webskin"), Text(25, ms)),
                   AddColumn(QStringLiteral("qvusers"), QStringLiteral("send"), Text(1, ms)),
                   AddColumn(QStringLiteral("qvpkt"), QStringLiteral("pktname"), Text(50, ms))},
                  TReport::Full);
}

void TupdateMgr::AddActiveFlag()
{
    Trace(QStringLiteral("Executing alterqvusertable"));
    const TOldForm ms = TakesMsForm(StoredDbType());
    RunStatements({AddColumn(QStringLiteral("qvusers"), QStringLiteral("actflag"), Text(1, ms)),
                   AddColumn(QStringLiteral("qvuseraccess"), QStringLiteral("actflag"), Text(1, ms)),
                   AddColumn(QStringLiteral("qvusergroups"), QStringLiteral("actflag"), Text(1, ms)),
                   QStringLiteral("alter table qvpages drop column webpage")},
                  TReport::Full);
}

void TupdateMgr::CreateColumnImportStruct()
{
    // The column has to exist before the update copies build into it. alterqvusers can add the
    // same column but leaves it unfilled, and a repeated update replaces whatever ImportStruct has
    // come to hold.
    RunStatements({AddColumn(QStringLiteral("Qvusers"), QStringLiteral("ImportStruct"), Text(1, TakesMsForm(DbKey()))),
                   QStringLiteral("update qvusers set ImportStruct = build")},
                  TReport::Full);
}

void TupdateMgr::CreateTableForLog()
{
    Trace(QStringLiteral("Creating quveralog table"));
    const TOldForm ms = TakesMsForm(DbKey());
    QStringList statements;
    // The Oracle form is issued without a lookup, the other one only when the table is not there.
    // The two login columns below are added in either case.
    if (!ms)
        statements << QStringLiteral("create table quveralog(username varchar2(50),calledon date,servicename varchar2(100))");
    else if (!TableFound(QStringLiteral("quveralog")))
        statements << QStringLiteral("create table quveralog(username varchar(50),calledon ") + DateTime(ms)
                          + QStringLiteral(",servicename varchar(100))");
    statements << AddColumn(QStringLiteral("Qvusers"), QStringLiteral("logintry"), Num(2, ms))
               << AddColumn(QStringLiteral("qvprops"), QStringLiteral("maxlogintry"), Num(2, ms));
    RunStatements(statements, TReport::Full);
}

// Gives the table the primary key named in columns, unless it already has exactly that one. The
// list must be separated by commas without blanks, because it is split as it stands: "a, b" would
// never equal the columns read. The statements in before run ahead of the key change, and not at
// all when the step returns early.
void TupdateMgr::ReplacePrimaryKey(const QString& table, const QString& columns, const QStringList& before)
{
    QvProviderInternal::CheckSqlIdentifier(table, QStringLiteral("table"));
    if (!TableFound(table))
        return;
    const TDbKind kind = Kind();
    const bool pg = kind == TDbKind::Postgre;
    const bool my = DbMySqlFamily(kind);
    const bool ora = kind == TDbKind::Oracle;
    const bool ms = kind == TDbKind::MsSql;
    // Both probes compare in lower case, since Oracle keeps unquoted names in capitals.
    const QString t = LowerCase(table);
    QString probe;
    if (ora)
        probe = QStringLiteral("select cc.column_name, c.constraint_name from user_constraints c join user_cons_columns "
                               "cc on cc.constraint_name = c.constraint_name where c.constraint_type = 'P' and "
                               "lower(c.table_name) = '")
                + t + QStringLiteral("' order by cc.position");
    else if (pg || my || ms)
        probe = QStringLiteral("select k.column_name, c.constraint_name from information_schema.table_constraints c "
                               "join information_schema.key_column_usage k on k.constraint_schema = "
                               "c.constraint_schema and k.constraint_name = c.constraint_name and k.table_name = "
                               "c.table_name where c.constraint_type = 'PRIMARY KEY' and lower(c.table_name) = '")
                + t + QStringLiteral("' and c.table_schema = ")
                + (pg ? QStringLiteral("current_schema()") : my ? QStringLiteral("database()")
                                                                : QStringLiteral("schema_name()"))
                + QStringLiteral(" order by k.ordinal_position");
    else
        return;
    Trace(QStringLiteral("Executing ") + t + QStringLiteral(" key"));
    QStringList have;
    QString constraint;
    try {
        for (const QStringList& row : ReadRows(probe)) {
            have << LowerCase(Trim(row.value(0)));
            // Each row repeats the same constraint name, so keeping the last one is enough. A
            // table without a key gives no rows and leaves both the list and the name empty.
            constraint = Trim(row.value(1));
        }
    } catch (const EQvError& e) {
        if (IsFatal(e))
            throw;
        Trace(QStringLiteral("The key of ") + t + QStringLiteral(" could not be read: ") + e.Message());
        return;
    }
    // For "wkid,transid" the rows WKID and TRANSID count as equal and nothing is run. The same
    // columns in another order count as a different key.
    if (have == LowerCase(columns).split(u','))
        return;
    const QString newKey = QStringLiteral("primary key (") + columns + u')';
    QStringList statements = before;
    const bool hasKey = !have.isEmpty();
    // PostgreSQL and SQL Server get this name unquoted in their drop statement, so only a plain
    // identifier may pass. The check comes before anything runs, so the statements in before are
    // skipped as well.
    if (!constraint.isEmpty() && !QvProviderInternal::IsSqlIdentifier(constraint)) {
        Trace(QStringLiteral("The key of ") + t + QStringLiteral(" was left as it is: its name ") + constraint
              + QStringLiteral(" is no plain name"));
        return;
    }
    // PostgreSQL and MySQL drop the old key and add the new one in a single statement, so a
    // refused new key leaves the old one in place.
    if (pg)
        statements << QStringLiteral("alter table ") + t + u' '
                          + (hasKey ? QStringLiteral("drop constraint ") + constraint + QStringLiteral(", ") : QString())
                          + QStringLiteral("add ") + newKey;
    else if (my)
        statements << QStringLiteral("alter table ") + t + u' '
                          + (hasKey ? QStringLiteral("drop primary key, ") : QString()) + QStringLiteral("add ") + newKey;
    else {
        // Oracle and SQL Server get the drop and the addition as two statements, and the drop must
        // come first. A table without a key gets only the addition.
        if (hasKey)
            statements << (ora ? QStringLiteral("alter table ") + t + QStringLiteral(" drop primary key")
                               : QStringLiteral("alter table ") + t + QStringLiteral(" drop constraint ") + constraint);
        statements << QStringLiteral("alter table ") + t + QStringLiteral(" add ") + newKey;
    }
    RunStatements(statements, TReport::Full);
}
