// The steps that make the tables of background jobs and messages: print, script, mail,
// web-service call, export and import jobs, the re-posting queue of generated maps, user
// messages, user profiles, and the upload type of the publishing settings.

#include "uUpdateMgr.h"

#include "Errors.h"
#include "uQvProvider.h"
#include "uUpdateMgr_Forms.h"

#include <vector>

using namespace UpgradeForms;

namespace {

// One table of a creation step: its name as probed, its columns and the forms it takes.
struct TJobTable {
    // Passed both to CreateStatement and, on MS SQL, to TableFound, so the probe and the statement
    // it guards cannot drift apart.
    const char* name;
    std::vector<TCol> columns;
    // Read for Oracle alone: true picks TForm::OracleBytes, false TForm::Oracle. On the other
    // kinds its value has no effect.
    bool oracleBytes;
    TForm msForm;  // MsSql, or Postgre when MS SQL takes the PostgreSQL statement
    TForm myForm;  // MySql, MsSql or Postgre: the statement MySQL and MariaDB take
};

// Picks the statement form from the database kind. Oracle and PostgreSQL have fixed forms, while
// MS SQL and the MySQL family take the one the table names. QVP_MAILJOBS, for example, becomes
// TForm::MsSql on MS SQL and TForm::MySql on MariaDB, whereas QVPRINTJOBS becomes TForm::Postgre
// on both.
QString JobTableStatement(const TJobTable& t, const QString& key)
{
    switch (DbKindOf(key)) {
    case TDbKind::Oracle:
        return CreateStatement(t.name, t.columns, t.oracleBytes ? TForm::OracleBytes : TForm::Oracle);
    case TDbKind::Postgre:
        return CreateStatement(t.name, t.columns, TForm::Postgre);
    case TDbKind::MsSql:
        return CreateStatement(t.name, t.columns, t.msForm);
    case TDbKind::MySql:
    case TDbKind::MariaDb:
    case TDbKind::Access:
    case TDbKind::Unknown:
        break;
    }
    // Access and unknown kinds would also end here and get the MySQL form, so callers ask IsJobKey
    // first and build nothing for them.
    return CreateStatement(t.name, t.columns, t.myForm);
}

// The gate in front of JobTableStatement. Both switches list the kinds without a default branch,
// so a new TDbKind has to be placed in each of them by hand: here to be let through, there to get
// its form.
bool IsJobKey(const QString& key)
{
    switch (DbKindOf(key)) {
    case TDbKind::Oracle:
    case TDbKind::Postgre:
    case TDbKind::MsSql:
    case TDbKind::MySql:
    case TDbKind::MariaDb:
        return true;
    case TDbKind::Access:
    case TDbKind::Unknown:
        break;
    }
    return false;
}

} // namespace

// Makes the profile table and the profile image table from fixed texts instead of CreateStatement,
// since the type of the large column differs by database: Nclob, varchar(MAX), Text or longtext
// for the profile, and blob, varbinary(MAX) or Text for the image.
void TupdateMgr::CreateUserProfileTables()
{
    Trace(QStringLiteral("Creating User Profile  tables"));
    // The order matters at the end of the list: the last entry doubles as the fallback below, so a
    // new database has to be inserted before it.
    static const TKeyedStatements statements = {
        {QStringLiteral("oracle"),
         {QStringLiteral("create table qvuserprofile (username varchar2(50), userprofile Nclob, blobno number(3))"),
          QStringLiteral("create table qvuserprofileimage (username varchar2(50), userimage blob, blobno number(3))")}},
        {QStringLiteral("ms sql"),
         {QStringLiteral("create table qvuserprofile (username varchar(50), userprofile varchar(MAX), blobno numeric(3))"),
          QStringLiteral("create table qvuserprofileimage (username varchar(50), userimage varbinary(MAX), blobno numeric(3))")}},
        {QStringLiteral("postgre"),
         {QStringLiteral("create table qvuserprofile (username varchar(50), userprofile Text, blobno numeric(3))"),
          QStringLiteral("create table qvuserprofileimage (username varchar(50), userimage Text, blobno numeric(3))")}},
        {QString(),
         {QStringLiteral("create table qvuserprofile (username varchar(50), userprofile longtext, blobno numeric(3))"),
          QStringLiteral("create table qvuserprofileimage (username varchar(50), userimage blob, blobno numeric(3))")}},
    };
    // An empty answer means no entry was found for the current key. The last entry, with longtext
    // and blob, is then run, so this step issues two statements whatever the database.
    const QStringList forKey = StatementsFor(statements);
    RunStatements(forKey.isEmpty() ? statements.back().second : forKey, TReport::Message);
}

// Creates the live message table and its archive from one column list, so both keep the same
// layout. A column added to the list reaches both tables, but only where they are newly created,
// as nothing here alters an existing one.
void TupdateMgr::CreateQvMessageTable()
{
    Trace(QStringLiteral("Creating qvmessage table"));
    // The list holds just number and character columns, and two forms serve it: Oracle's own, and
    // the PostgreSQL one for every other kind, unknown ones included.
    const TForm f = Kind() == TDbKind::Oracle ? TForm::Oracle : TForm::Postgre;
    QStringList statements;
    for (const char* table : {"QVMESSAGE", "QVMESSAGE_ARCHIVE"})
        statements << CreateStatement(table,
                                      {{"MSGID", 'n', 15}, {"GROUPID", 'n', 15}, {"FROMWHOM", 'c', 30},
                                       {"TOWHOM", 'c', 30}, {"FROMSTATUS", 'n', 2}, {"TOSTATUS", 'n', 2},
                                       {"UPDDATETIME", 'c', 30}, {"READSTATUS", 'n', 2}, {"MESSAGE", 'c', 4000},
                                       {"TOWHOMS", 'c', 3000}},
                                      f);
    RunStatements(statements, TReport::Message);
}

// Builds the statements for the print, script, mail and web-service job tables as one batch and
// runs them in array order. The key is read once, so the gate, the probe and the chosen form all
// judge the same database.
void TupdateMgr::CreateQvExportAndScriptTables()
{
    Trace(QStringLiteral("creating qvexport and script tables"));
    const QString key = DbKey();
    // Access and unknown databases leave here, before any table is probed or any statement is
    // built.
    if (!IsJobKey(key))
        return;
    // The two forms at the end of each entry are for MS SQL and for the MySQL family, in that
    // order. The entries with date columns name TForm::MsSql for MS SQL, while those without dates
    // get by with TForm::Postgre.
    const TJobTable tables[] = {
        {"QVPRINTJOBS", {{"JOBNAME", 'c', 30}, {"IVIEWNAME", 'c', 50}, {"PRINTFILENAME", 'c', 50}}, false,
         TForm::Postgre, TForm::Postgre},
        {"QVSCRIPTJOBS",
         {{"JOBID", 'c', 50}, {"SCRIPTNAME", 'c', 50}, {"USERNAME", 'c', 50}, {"STARTTIME", 'd'}, {"ENDTIME", 'd'},
          {"STATUS", 'c', 4000}, {"JOBDATE", 'd'}, {"PARAMSNAMEVALUE", 'c', 1000}},
         true, TForm::MsSql, TForm::MsSql},
        {"QVSCRIPTDEF", {{"SCRIPTNAME", 'c', 50}, {"SCRIPT", 'l'}, {"BREAKONERROR", 'c', 1}}, true, TForm::Postgre,
         TForm::Postgre},
        {"QVP_MAILJOBS",
         {{"MAILTO", 'c', 1000},       {"MAILCC", 'c', 1000},     {"SUBJECT", 'c', 1000},
          {"BODY", 'l'},               {"RECIPIENTCATEGORY", 'c', 500}, {"ENQUIRYNO", 'c', 30},
          {"ATTACHMENTS", 'c', 1000},  {"IVIEWNAME", 'c', 10},    {"IVIEWPARAMS", 'c', 500},
          {"TRANSID", 'c', 10},        {"RECORDID", 'n', 16},     {"STATUS", 'n', 2},
          {"ERRORMESSAGE", 'c', 500},  {"SENTON", 'd'},           {"JOBID", 'n', 15},
          {"JOBDATE", 'd'},            {"MAILBCC", 'c', 1000},    {"SJOBID", 'c', 50}},
         false, TForm::MsSql, TForm::MySql},
        {"QVAPIJOBDETAILS",
         {{"JOBID", 'c', 100},         {"REQUESTID", 'c', 50},    {"URL", 'c', 500},
          {"SERVICENAME", 'c', 50},    {"METHOD", 'c', 10},       {"REQUESTSTR", 'l'},
          {"PARAMS", 'c', 2000},       {"BPARAMS", 'c', 2000},    {"HEADER", 'c', 2000},
          {"SCRIPTNAME", 'c', 50},     {"BODYPARAMSTR", 'c', 2000}, {"AUTHSTR", 'c', 2000},
          {"FORMDATASTR", 'c', 2000},  {"FORMDATAFILES", 'c', 2000}, {"FORMURLENCODE", 'c', 2000},
          {"RESPONSESTR", 'l'},        {"STATUS", 'c', 20},       {"STARTTIME", 'd'},
          {"ENDTIME", 'd'}},
         false, TForm::MsSql, TForm::MySql},
    };
    QStringList statements;
    // Only MS SQL is probed, and a table found there is left out of the batch. On the other kinds
    // the statement is issued even if the table exists, and the outcome is left to RunStatements.
    for (const TJobTable& t : tables)
        if (DbKindOf(key) != TDbKind::MsSql || !TableFound(QLatin1String(t.name)))
            statements << JobTableStatement(t, key);
    RunStatements(statements, TReport::Message);
}

// Works like the export and script step: same gate, same probe on MS SQL, one batch. The first
// table describes an import, the second holds its runs.
void TupdateMgr::CreateQvImportTables()
{
    Trace(QStringLiteral("creating qvimport tables"));
    const QString key = DbKey();
    if (!IsJobKey(key))
        return;
    // Columns of the same name are not declared alike in the two tables. THREADCOUNT is three
    // characters in QVIMPORTDEF but a two-digit number in QVIMPORTJOBS, and the path columns are
    // 200 wide in the first and 250 in the second. Code that moves values between them has to
    // allow for that.
    const TJobTable tables[] = {
        {"QVIMPORTDEF",
         {{"ACTNAME", 'c', 30},        {"TTRANSID", 'c', 5},       {"TRANSCAPTION", 'c', 100},
          {"TEXTQUALIFIER", 'c', 1},   {"MAPINFILE", 'c', 1},      {"BGACT", 'c', 1},
          {"HEADERROWS", 'n', 2},      {"PRIMARYFIELD", 'c', 50},  {"GROUPFIELD", 'c', 50},
          {"FIELDSEPERATOR", 'c', 1},  {"MAPFIELDS", 'c', 4000},   {"DBDIRPATH", 'c', 200},
          {"FILEPATH", 'c', 200},      {"THREADCOUNT", 'c', 3},    {"PROCNAME", 'c', 100},
          {"BINDTOTSTRUCT", 'c', 1},   {"STDCOLUMNWIDTH", 'n', 4}, {"IGNOREFLDEXCEPTION", 'c', 1},
          {"ONLYAPPEND", 'c', 1},      {"TRANSID", 'c', 5},        {"IMPPROCESSMODE", 'n', 1}},
         true, TForm::Postgre, TForm::Postgre},
        {"QVIMPORTJOBS",
         {{"JOBID", 'c', 30},     {"JOBDATE", 'd'},        {"ACTNAME", 'c', 30},  {"TTRANSID", 'c', 5},
          {"DBDIRPATH", 'c', 250}, {"FILEPATH", 'c', 250}, {"FILENAME", 'c', 100}, {"THREADCOUNT", 'n', 2},
          {"IP", 'c', 15},        {"USERNAME", 'c', 20},   {"STATUS", 'c', 500},  {"UNAME", 'c', 20},
          {"ORDSEQ", 'n', 3},     {"TRANSID", 'c', 5}},
         true, TForm::MsSql, TForm::MsSql},
    };
    QStringList statements;
    // As in the export step, existing tables are skipped on MS SQL alone.
    for (const TJobTable& t : tables)
        if (DbKindOf(key) != TDbKind::MsSql || !TableFound(QLatin1String(t.name)))
            statements << JobTableStatement(t, key);
    RunStatements(statements, TReport::Message);
}

// Two kinds of work meet here. The CREATE and ALTER texts are collected first but run last, while
// the missing columns of qvprinting are added at once through the provider. A fatal error during
// the column work therefore leaves the collected statements unrun.
void TupdateMgr::CreateAndAlterServiceTables()
{
    Trace(QStringLiteral("creating service tables"));
    const QString key = DbKey();
    // A column of kind 'r' carries its type as ready text, here NUMERIC(16), with the width left
    // at 0.
    const TJobTable tables[] = {
        {"QvExportjobs",
         {{"JobId", 'c', 50}, {"JobDate", 'd'}, {"TaskName", 'c', 25}, {"DataSource", 'c', 25}, {"Owner", 'c', 50},
          {"iviewname", 'c', 10}, {"tstructname", 'c', 5}, {"recordid", 'r', 0, "NUMERIC(16)"}, {"starttime", 'd'},
          {"endtime", 'd'}, {"status", 'c', 1000}},
         false, TForm::MsSql, TForm::MsSql},
        {"QvExportJobsException", {{"Jobid", 'c', 50}, {"recordid", 'r', 0, "NUMERIC(16)"}, {"errormsg", 'c', 1000}},
         false, TForm::Postgre, TForm::Postgre},
    };
    QStringList statements;
    // On an Access or unknown database the list stays empty, but the step does not return, because
    // the qvprinting part below still applies.
    if (IsJobKey(key)) {
        for (const TJobTable& t : tables)
            if (Kind() != TDbKind::MsSql || !TableFound(QLatin1String(t.name)))
                statements << JobTableStatement(t, key);
        // The column is added only where the table exists, and PostgreSQL is passed over. There is
        // no test for the column itself, so a repeated run issues the ALTER again.
        if (Kind() != TDbKind::Postgre && TableFound(QStringLiteral("qvp_reportjobs")))
            statements << QStringLiteral("ALTER TABLE qvp_reportjobs ADD SJOBID ")
                              + (Kind() == TDbKind::Oracle ? QStringLiteral("VARCHAR2(50)")
                                                                : QStringLiteral("VARCHAR(50)"));
    }
    // The print queue gets the columns the job services write, whatever the key.
    if (TableFound(QStringLiteral("qvprinting"))) {
        // Read once before the loop. Columns added on the way do not show up in this list, which
        // is enough because no name occurs twice in the array below.
        const QList<std::pair<QString, int>> present = ReadColumns(QStringLiteral("qvprinting"));
        struct TAdd {
            const char* name;
            const char* type;
            int width;
        };
        // Name, type letter and width go to CreateField as they stand; the last argument there is
        // a constant 0.
        const TAdd adds[] = {{"transid", "c", 10},     {"recordid", "n", 16},         {"PRINTFILENAME", "c", 250},
                             {"FILEPATH", "c", 100},   {"FILENAME", "c", 100},        {"Jobdate", "d", 15},
                             {"ENDDATETIME", "d", 15}, {"JOBID", "c", 10},            {"JOBNAME", "c", 30},
                             {"PARAMSNAMEVALUE", "c", 500}, {"STATUS", "c", 100},     {"SOURCE", "c", 1}};
        for (const TAdd& a : adds) {
            const QString name = QLatin1String(a.name);
            bool found = false;
            // Servers report names in their own case, for instance JOBID as jobid on PostgreSQL.
            // An exact comparison would take such a column for missing and try to add it again.
            for (const auto& column : present)
                found = found || column.first.compare(name, Qt::CaseInsensitive) == 0;
            if (found)
                continue;
            // CreateField does not pass through the statement list, so the sink gets a line of its
            // own, such as "CreateField qvprinting transid c 10 0", and the database is left
            // alone.
            if (StatementSink) {
                StatementSink(QStringLiteral("CreateField qvprinting ") + name + u' ' + QLatin1String(a.type) + u' '
                              + QString::number(a.width) + QStringLiteral(" 0"));
                continue;
            }
            // Each column has its own try block: an ordinary error is traced and the next column
            // still gets its turn, while a fatal one ends the step.
            try {
                qvp->CreateField(QStringLiteral("qvprinting"), name, QLatin1String(a.type), a.width, 0);
            } catch (const EQvError& e) {
                if (IsFatal(e))
                    throw;
                Trace(e.Message());
            }
        }
    }
    RunStatements(statements, TReport::Message);
}

// Three independent parts fill one list: the flag column on the user table, the queue of jobs and
// the details per record. The two new tables are probed on every database kind, unlike the job
// tables above, and there is no gate for unknown kinds.
void TupdateMgr::UpdateQvUsersForRepostGenmap()
{
    Trace(QStringLiteral("Adding RepostGenmap field to QVUSERS table"));
    const TDbKind kind = Kind();
    const bool oracle = kind == TDbKind::Oracle;
    QStringList statements;
    // The probe covers the table, not the column. Oracle and MS SQL do not accept the word COLUMN
    // after ADD, hence the separate texts.
    if (TableFound(QStringLiteral("Qvusers"))) {
        if (oracle)
            statements << QStringLiteral("ALTER TABLE QVUSERS ADD REPOSTGENMAP VARCHAR2(1)");
        else if (kind == TDbKind::MsSql)
            statements << QStringLiteral("ALTER TABLE QVUSERS ADD REPOSTGENMAP VARCHAR(1)");
        else
            statements << QStringLiteral("ALTER TABLE QVUSERS ADD COLUMN REPOSTGENMAP VARCHAR(1)");
    }
    if (!TableFound(QStringLiteral("QvRepostGenmaps"))) {
        // The starting values serve PostgreSQL and unknown kinds. MS SQL changes just the form and
        // keeps NUMERIC(6,0); Oracle and the MySQL family replace both form and count type.
        TForm f = TForm::Postgre;
        const char* count = "NUMERIC(6,0)";
        if (oracle) {
            f = TForm::Oracle;
            count = "NUMBER(6,0)";
        } else if (kind == TDbKind::MsSql) {
            f = TForm::MsSql;
        } else if (DbMySqlFamily(kind)) {
            f = TForm::MySql;
            count = "INT";
        }
        statements << CreateStatement("QvRepostGenmaps",
                                      {{"JobId", 'c', 50}, {"JobDate", 'd'}, {"Transid", 'c', 5}, {"Caption", 'c', 200},
                                       {"Genmaps", 'c', 1000}, {"FromDt", 'd'}, {"ToDt", 'd'},
                                       {"PostChildGenmaps", 'c', 1}, {"RecCnt", 'r', 0, count}, {"Status", 'c', 1000}},
                                      f);
    }
    // No date and no ready-typed column here, so the choice narrows to Oracle's form or the
    // PostgreSQL one.
    if (!TableFound(QStringLiteral("QvRepostGenmapsRecDetails")))
        statements << CreateStatement("QvRepostGenmapsRecDetails",
                                      {{"JobId", 'c', 50}, {"Transid", 'c', 5}, {"Genmap", 'c', 100},
                                       {"RecordId", 'n', 15}, {"Action", 'c', 1}, {"Status", 'c', 1},
                                       {"ErrMsg", 'c', 2000}},
                                      oracle ? TForm::Oracle : TForm::Postgre);
    RunStatements(statements, TReport::Message);
}

// Adds the upload type to the publishing table of the current project. PostgreSQL, MariaDB and
// other kinds outside the three handled ones return before the project name is even checked.
void TupdateMgr::AlterPublishPropsTable()
{
    // The stored type exactly as written: "MS SQL" in capitals takes no branch.
    const TDbKind kind = DbKindOfStored(StoredDbType());
    QString text;
    if (kind == TDbKind::MySql || kind == TDbKind::MsSql)
        text = QStringLiteral("VARCHAR(4)");
    else if (kind == TDbKind::Oracle)
        text = QStringLiteral("VARCHAR2(4)");
    else
        return;
    const QString table = CheckedProjectName() + QStringLiteral(".PublishProps");
    // The order is fixed: the UPDATE needs the new column. It is needed besides the DEFAULT
    // because MS SQL leaves a nullable column added this way null in existing rows. It has no
    // WHERE clause, so every row is set to FTP.
    RunStatements({QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD UPLOADTYPE ") + text
                       + QStringLiteral(" DEFAULT 'FTP' "),
                   QStringLiteral("UPDATE ") + table + QStringLiteral(" SET UPLOADTYPE = 'FTP' ")},
                  TReport::Failure);
}
