// The table groups at the end of every list: per-user configuration, session monitoring, the
// home-page builder and widgets, saved forms and web activity, the application search and the
// job and processing records. The user-configuration routines belong to one type each; the
// others choose by the database type of the session's current connection (a MariaDB connection
// reads "mysql" there once connected, so MariaDB gets what MySQL gets).

#include "uAppTables.h"

#include "StringList.h"
#include "TextUtils.h"
#include "uAppTablesCatalogue.h"

namespace {

using D = TAppTables::TDialect;

// The dialect of the session key, for the routines that choose by it; false for a key they do
// not serve.
bool SessionDialect(const QString& key, D& d)
{
    // The result of DbKindOf is stored before it is checked, so after a false return d holds the
    // kind that was turned down. For an Access key d becomes D::Access and the answer is false, so
    // a caller must return without using d.
    d = DbKindOf(key);
    switch (d) {
    case D::MsSql:
    case D::MySql:
    case D::Oracle:
    case D::Postgre:
        return true;
    // The unserved kinds are named instead of caught by a default label, so a compiler that warns
    // about unhandled enumerators points here when a kind is added. Until it is listed above, a
    // new kind ends in false.
    case D::MariaDb:
    case D::Access:
    case D::Unknown:
        break;
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// User configuration

namespace {

// One table with the index that goes on it. Table serves both as the key given to Table() and as
// the object name given to Q(); Columns is written unchanged between the parentheses of the index
// statement, so it must be a comma-separated list.
struct TIndexDef {
    const char* Table;
    const char* Index;
    const char* Columns;
};

// All four user-configuration routines loop over these rows, so a row added here reaches every
// type they serve. The column names must exist in the table on each of them.
const TIndexDef kUserConfigIndexes[] = {
    {"QvAppConfig", "ord_username_ix_qvappconfig", "UserName"},
    {"QvTsUserConfig", "ord_Formname_ix_qvTsUserConfig", "UserName, FormName"},
    {"QvIvUserConfig", "ord_Reptname_ix_QvIvUserConfig", "UserName, ReportName"},
};

} // namespace

// Uses a fixed database type and never looks at the session, so the caller must pick the routine
// that fits. Each table comes before its index because the index statement needs it; the first row
// gives "create index ord_username_ix_qvappconfig on", the qualified QvAppConfig, then
// "(UserName)".
void TAppTables::AddMsSqlUserConfigTables()
{
    const D d = D::MsSql;
    for (const TIndexDef& i : kUserConfigIndexes) {
        Table(d, i.Table);
        Add(QStringLiteral("create index ") + QLatin1String(i.Index) + QStringLiteral(" on ")
            + Q(d, QLatin1String(i.Table)) + QStringLiteral(" (") + QLatin1String(i.Columns) + u')');
    }
    // SearchDef is altered but not created here, so it must exist by the time this statement runs.
    // MS SQL takes several columns after a single "add", without parentheses.
    Add(QStringLiteral("alter table ") + Q(d, QStringLiteral("SearchDef"))
        + QStringLiteral(" add RoleName varchar(50), UserLevel numeric(2), SMode varchar(10)"));
    // UserName and Transid are not among the columns just added, so SearchDef must already have
    // them.
    Add(QStringLiteral("create index ord_Transid_ix_SearchDef on ") + Q(d, QStringLiteral("SearchDef"))
        + QStringLiteral(" (UserName, Transid)"));
}

void TAppTables::AddMySqlUserConfigTables()
{
    const D d = D::MySql;
    for (const TIndexDef& i : kUserConfigIndexes) {
        Table(d, i.Table);
        Add(QStringLiteral("create index ") + QLatin1String(i.Index) + QStringLiteral(" on ")
            + Q(d, QLatin1String(i.Table)) + QStringLiteral(" (") + QLatin1String(i.Columns) + u')');
    }
    // MySQL accepts several column definitions under one "add" only when they stand in
    // parentheses.
    Add(QStringLiteral("alter table ") + Q(d, QStringLiteral("SearchDef"))
        + QStringLiteral(" add (RoleName varchar(50), UserLevel numeric(2), SMode varchar(10))"));
    Add(QStringLiteral("create index ord_Transid_ix_SearchDef on ") + Q(d, QStringLiteral("SearchDef"))
        + QStringLiteral(" (UserName, Transid)"));
}

void TAppTables::AddOracleUserConfigTables()
{
    const D d = D::Oracle;
    // Oracle's indexes live in the schema too.
    for (const TIndexDef& i : kUserConfigIndexes) {
        Table(d, i.Table);
        // The index name goes through Q() here, unlike in the other three routines, which write it
        // bare.
        Add(QStringLiteral("create index ") + Q(d, QLatin1String(i.Index)) + QStringLiteral(" on ")
            + Q(d, QLatin1String(i.Table)) + QStringLiteral(" (") + QLatin1String(i.Columns) + u')');
    }
    // The types are spelled out in Oracle's words, the same ones the catalogue's varchar and
    // numeric map to.
    Add(QStringLiteral("alter table ") + Q(d, QStringLiteral("SearchDef"))
        + QStringLiteral(" add (RoleName varchar2(50), UserLevel number(2), SMode varchar2(10))"));
    Add(QStringLiteral("create index ") + Q(d, QStringLiteral("ord_Transid_ix_SearchDef")) + QStringLiteral(" on ")
        + Q(d, QStringLiteral("SearchDef")) + QStringLiteral(" (UserName, Transid)"));
}

void TAppTables::AddPostgreUserConfigTables()
{
    const D d = D::Postgre;
    for (const TIndexDef& i : kUserConfigIndexes) {
        Table(d, i.Table);
        // PostgreSQL puts an index in the schema of its table and refuses a schema in front of the
        // new index's name, so only the table is qualified.
        Add(QStringLiteral("create index ") + QLatin1String(i.Index) + QStringLiteral(" on ")
            + Q(d, QLatin1String(i.Table)) + QStringLiteral(" (") + QLatin1String(i.Columns) + u')');
    }
    // PostgreSQL has no parenthesised list for this, so "add column" is repeated for each column.
    Add(QStringLiteral("alter table ") + Q(d, QStringLiteral("SearchDef"))
        + QStringLiteral(" add column RoleName varchar(50), add column UserLevel numeric(2), add column SMode "
                         "varchar(10)"));
    Add(QStringLiteral("create index ord_Transid_ix_SearchDef on ") + Q(d, QStringLiteral("SearchDef"))
        + QStringLiteral(" (UserName, Transid)"));
}

// ---------------------------------------------------------------------------------------------
// Monitoring, home builder and web tables

void TAppTables::AddMonitorTables()
{
    D d;
    // The order of the two tests matters: d has no value until SessionDialect has run. PostgreSQL
    // is left to AddPostgreMonitorTables, whose list lacks qv_mobilenotify.
    if (!SessionDialect(SessionDbType(), d) || d == D::Postgre)
        return;
    for (const char* k : {"QVMAUDIT", "QVMCONNECTIONS", "QVMWSLOG", "QVMTRANSCONTROL", "qv_mobilenotify"})
        Table(d, k);
}

void TAppTables::AddPostgreMonitorTables()
{
    for (const char* k : {"QVMAUDIT", "QVMCONNECTIONS", "QVMWSLOG", "QVMTRANSCONTROL"})
        Table(D::Postgre, k);
}

// AddWebTables has no MS SQL branch for these tables, so an MS SQL list gets them from here.
void TAppTables::AddMsSqlHomeBuildTables()
{
    for (const char* k : {"QV_HOMEBUILD_SAVED", "QV_HOMEBUILD_MASTER", "QV_HOMEBUILD_RESPONSIBILITY",
                          "QV_HOMEBUILD_SD_RESPONSIBILITY", "QV_WIDGET", "QV_WIDGET_RESPONSIBILITY"})
        Table(D::MsSql, k);
}

namespace {

// The saved-form table: its statement has a blank between the schema's "." and the name.
QString DraftStatement(const QString& schema, D d)
{
    const TTableDef& def = CatalogueTable("QvpDraft");
    // MySQL table names can be case-sensitive, depending on the server's platform and settings, so
    // the spelling chosen here is the one queries have to match.
    const QString name = d == D::MySql ? QStringLiteral("qvpdraft") : QStringLiteral("QvpDraft");
    // With a schema "app" on Oracle the text starts "create table app. QvpDraft(". The function
    // handed to CatalogueColumns returns names unchanged, so a "{q:Name}" in the column list would
    // come out as the bare name.
    return QStringLiteral("create table ") + schema + QStringLiteral(". ") + name + u'('
           + CatalogueColumns(def, d, [](const QString& n) { return n; }) + u')';
}

} // namespace

void TAppTables::AddWebTables()
{
    D d;
    if (!SessionDialect(SessionDbType(), d) || d == D::Postgre)
        return;
    auto sequence = [this, d](const char* name) {
        Add(QStringLiteral("create sequence ") + Q(d, QLatin1String(name)) + QStringLiteral(" START WITH 1"));
    };
    // MySQL gets tables alone, Oracle gets three tables each followed by a sequence, and MS SQL
    // passes through to the shared part below.
    if (d == D::MySql) {
        for (const char* k : {"qvp_sales_data", "QV_HOMEBUILD_SAVED", "QV_HOMEBUILD_MASTER",
                              "QV_HOMEBUILD_RESPONSIBILITY", "QV_HOMEBUILD_SD_RESPONSIBILITY", "QV_WIDGET",
                              "QV_WIDGET_RESPONSIBILITY"})
            Table(d, k);
    } else if (d == D::Oracle) {
        Table(d, "QV_HOMEBUILD_SAVED");
        sequence("QV_HOMEBUILD_SAVED_SEQ");
        Table(d, "QV_HOMEBUILD_MASTER");
        sequence("qv_homebuild_master_seq");
        Table(d, "QV_WIDGET");
        sequence("qv_widg_seq");
    }
    Add(DraftStatement(Schema(d), d));
    Table(d, "QVPWEBLOGS");
    Table(d, "QVPWS_CONFIG");
    // PostgreSQL has already returned, so this means MySQL and Oracle.
    if (d != D::MsSql) {
        Table(d, "QVCTX1");
        Table(d, "QVSTRUCTPROPS");
    }
    Table(d, "QvWorkFlowMail");
    Table(d, "qvp_webtrace");
}

// The statements written here are fixed to PostgreSQL, but the two calls at the end choose by the
// session's connection. The session must therefore be on PostgreSQL, or those last tables come out
// for another type.
void TAppTables::AddPostgreWebTables()
{
    const D d = D::Postgre;
    auto sequence = [this, d](const char* name) {
        Add(QStringLiteral("create sequence ") + Q(d, QLatin1String(name)) + QStringLiteral(" START 1"));
    };
    Table(d, "QV_HOMEBUILD_SAVED");
    sequence("QV_HOMEBUILD_SAVED_SEQ");
    Table(d, "QV_HOMEBUILD_MASTER");
    sequence("qv_homebuild_master_seq");
    Table(d, "QV_HOMEBUILD_RESPONSIBILITY");
    Table(d, "QV_HOMEBUILD_SD_RESPONSIBILITY");
    Table(d, "QV_WIDGET");
    sequence("qv_widg_seq");
    Table(d, "QV_WIDGET_RESPONSIBILITY");
    Table(d, "QVSTRUCTPROPS");
    Add(DraftStatement(Schema(d), d));
    for (const char* k : {"QVPWEBLOGS", "QVPWS_CONFIG", "QvWorkFlowMail", "qvp_webtrace", "pg_QvExportjobs",
                          "pg_QvExportJobsException", "pg_QVIMPORTDEF", "pg_QVIMPORTJOBS", "pg_QVPRINTJOBS",
                          "pg_QVSCRIPTJOBS", "pg_QVSCRIPTDEF", "pg_QVP_MAILJOBS", "pg_QvRepostGenmaps",
                          "pg_QvRepostGenmapsRecDetails"})
        Table(d, k);
    AddAppSearchTable();
    AddJobLogTables();
}

// ---------------------------------------------------------------------------------------------
// Application search and job records

void TAppTables::AddAppSearchTable()
{
    const QString key = SessionDbType();
    // MySQL is the fallback: MariaDB, Access and an unknown key all keep this value, so a table is
    // requested whatever the session says. SessionDialect would turn those three down.
    D d = D::MySql;
    switch (DbKindOf(key)) {
    case TDbKind::Oracle:
        d = D::Oracle;
        break;
    case TDbKind::Postgre:
        d = D::Postgre;
        break;
    case TDbKind::MsSql:
        d = D::MsSql;
        break;
    case TDbKind::MySql:
    case TDbKind::MariaDb:
    case TDbKind::Access:
    case TDbKind::Unknown:
        break;
    }
    Table(d, "QVP_APPSEARCH_DATA");
}

void TAppTables::AddJobLogTables()
{
    // PostgreSQL is served here too, unlike in AddMonitorTables and AddWebTables; a kind that
    // SessionDialect turns down adds nothing.
    D d;
    if (!SessionDialect(SessionDbType(), d))
        return;
    // qvp_files has to be in this list before the index statements below. PostgreSQL can use its
    // partial index only for a query whose condition implies status like 'qvpfile:%', so a change
    // to the mark's prefix must be made in the index as well.
    for (const char* k : {"EmailDetails", "EmailExceptionDetails", "QvImpDataUploadJobs", "QvImpFailedRecords",
                          "QvImpAppPing", "qvimpjobs", "qvprintdetails", "QvPrintExceptionDetails",
                          "qvapijobdetails", "qvaction", "qvp_files", "qvonlineconvlog"})
        Table(d, k);
    // Files-to-db finds the row it writes by its mark in Status: without an index each file's
    // look-up read the whole table (PostgreSQL: of the marked rows only; MariaDB: a prefix, as
    // Status is longer than its index keys).
    if (d == D::Postgre)
        Add(QStringLiteral("create index qvp_files_mark on ") + Q(d, QStringLiteral("qvp_files"))
            + QStringLiteral(" (status) where status like 'qvpfile:%'"));
    else if (d == D::MySql)
        Add(QStringLiteral("create index qvp_files_mark on ") + Q(d, QStringLiteral("qvp_files"))
            + QStringLiteral(" (status(100))"));
}
