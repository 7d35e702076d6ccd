// Columns of the exchange, audit, scheduler, publishing, user and workflow tables, with the
// tables created in full where they are missing, and the users' debug flag.

#include "uUpdateMgr.h"

#include "uUpdateMgr_TablesForms.h"

using UpgradeForms::Ddl;
using UpgradeForms::TForm;

namespace {

// Adds columns to application tables, or creates a table whole where it is absent, with the SQL
// chosen by the kind of database. The methods take the kind from DbKey or StoredDbType, build one
// or more statements and hand them to RunStatements with the wanted report mode. Some write the
// SQL out for each server; others keep one template whose marks, such as {t20}, Ddl fills in for
// the Varchar or Oracle form. IsVarcharKey groups Microsoft SQL Server with the MySQL family for
// the methods that give both the same form.
bool IsVarcharKey(const QString& key)
{
    return DbKindOf(key) == TDbKind::MsSql || DbMySqlFamily(DbKindOf(key));
}

} // namespace

// Only the table is checked, not the column: where Prefix already exists the server refuses the
// statement, and RunStatements deals with that under the Failure mode. StatementsFor is given one
// entry per database name, and the texts differ only in Oracle's varchar2.
void TupdateMgr::alterqvpexchangetableforprefix()
{
    Trace(QStringLiteral("Altering qvpexchange table for adding prefix field"));
    if (!TableFound(QStringLiteral("qvpexchange")))
        return;
    RunStatements(StatementsFor({{"ms sql", {"alter table qvpexchange add Prefix varchar(30)"}},
                                 {"mysql", {"alter table qvpexchange add Prefix varchar(30)"}},
                                 {"oracle", {"alter table qvpexchange add Prefix varchar2(30)"}}}),
                  TReport::Failure);
}

// Exactly one statement is run. An existing qvaudit gets the mac column alone; a missing one is
// created with mac already among its columns, so no alteration has to follow.
void TupdateMgr::addmacidinqvaudittable()
{
    Trace(QStringLiteral("Creating/Altering QvAudit tables"));
    const QString key = DbKey();
    // Past this test the kind is SQL Server, the MySQL family or Oracle, which is why the choice
    // of form below needs only two cases. On other databases the step ends with nothing but its
    // trace line.
    if (!IsVarcharKey(key) && DbKindOf(key) != TDbKind::Oracle)
        return;
    const TForm f = DbKindOf(key) == TDbKind::Oracle ? TForm::Oracle : TForm::Varchar;
    RunStatements({TableFound(QStringLiteral("qvaudit"))
                       ? Ddl(QStringLiteral("alter table qvaudit add mac {t20}"), f)
                       : Ddl(QStringLiteral("create table qvaudit(sessionid {t30} primary key,username {t50},logintime "
                                            "{d},status {t20},reason {t150},ip {t20},mac {t20},other {t200},logouttime "
                                            "{d},nologout {t1})"),
                             f)},
                  TReport::Full);
}

// An existing table is extended and a missing one created in full. The five columns of the loop
// also stand in the create statement, so a column added to one branch belongs in the other too.
void TupdateMgr::addfieldsinqvscheduler()
{
    Trace(QStringLiteral("Creating Field in QvScheduler tables"));
    const QString key = DbKey();
    if (!IsVarcharKey(key) && DbKindOf(key) != TDbKind::Oracle)
        return;
    const bool ora = DbKindOf(key) == TDbKind::Oracle;
    const TForm f = ora ? TForm::Oracle : TForm::Varchar;
    QStringList list;
    if (TableFound(QStringLiteral("qvscheduler"))) {
        // One statement per column avoids the list syntax, which differs between servers. It also
        // means that the five additions succeed or fail separately.
        for (const char* c : {"createdon", "createdby", "importedon", "importedby", "updatedby"})
            list << Ddl(QStringLiteral("alter table qvscheduler add ") + QLatin1String(c) + QStringLiteral(" {t25}"), f);
    } else {
        // The type of props has no mark in the template, so its name is spliced in by hand: nclob
        // on Oracle, Text elsewhere. The key of name and blobno lets one name have several rows,
        // told apart by their blobno.
        list << Ddl(QStringLiteral("create table qvscheduler(name {t15},caption {t50},props ")
                        + (ora ? QStringLiteral("nclob") : QStringLiteral("Text"))
                        + QStringLiteral(",blobno {n3},updusername {t25},mwd {n1},dys {t100},schedule {t15},time "
                                         "{t15},updatedon {t25},readonly {t1},createdon {t25},createdby {t25},"
                                         "importedon {t25},importedby {t25},updatedby {t25},primary key (name,blobno))"),
                    f);
    }
    RunStatements(list, TReport::Full);
}

// The three columns travel in one statement, so they are added together or not at all. MySQL and
// Oracle take the list in parentheses, SQL Server takes it bare. For another kind of database the
// list handed to RunStatements is empty.
void TupdateMgr::addfieldsinpublishpropstableforcloud()
{
    const QString type = StoredDbType();
    QStringList list;
    if (DbMySqlFamily(DbKindOf(type)))
        list << QStringLiteral("alter table Publishprops add (appid varchar(20), masterdataapiurl varchar(255), "
                               "publishappapiurl varchar(255))");
    else if (DbKindOf(type) == TDbKind::MsSql)
        list << QStringLiteral("alter table Publishprops add appid varchar(20), masterdataapiurl varchar(255), "
                               "publishappapiurl varchar(255)");
    else if (DbKindOf(type) == TDbKind::Oracle)
        list << QStringLiteral("alter table Publishprops add (appid varchar2(20), masterdataapiurl varchar2(255), "
                               "publishappapiurl varchar2(255))");
    RunStatements(list, TReport::Full);
}

// The flag and the four descriptive columns are two statements, since only the flag carries a
// default. On MySQL and Oracle existing rows take 'O' as the column is added; SQL Server leaves
// them null in a nullable column unless WITH VALUES is given.
void TupdateMgr::addfieldsinpublishpropstable()
{
    const QString type = StoredDbType();
    QStringList list;
    if (DbMySqlFamily(DbKindOf(type)))
        list << QStringLiteral("alter table Publishprops add cloudflag varchar(1) default 'O'")
             << QStringLiteral("alter table Publishprops add (title varchar(100), descr TEXT, dtldescr TEXT, userid "
                               "varchar(255))");
    else if (DbKindOf(type) == TDbKind::MsSql)
        list << QStringLiteral("alter table Publishprops add cloudflag varchar(1) default('O')")
             << QStringLiteral("alter table Publishprops add title varchar(100), descr varchar(max), dtldescr "
                               "varchar(max), userid varchar(255)");
    else if (DbKindOf(type) == TDbKind::Oracle)
        list << QStringLiteral("alter table Publishprops add cloudflag varchar2(1) default('O')")
             << QStringLiteral("alter table Publishprops add (title varchar2(100), descr Nclob, dtldescr Nclob, "
                               "userid varchar2(255))");
    RunStatements(list, TReport::Full);
}

void TupdateMgr::adddebugfldinqvuserstable()
{
    Trace(QStringLiteral("Creating/Altering Qvusers tables"));
    const QString key = DbKey();
    // PostgreSQL too: a new application's users have the flag, and users transferred from one
    // carry it along.
    if (!IsVarcharKey(key) && DbKindOf(key) != TDbKind::Oracle && DbKindOf(key) != TDbKind::Postgre)
        return;
    // This test guards more than the alteration. The update below has no condition, so running it
    // again would set the flag back to 'T' for users whose value had been changed since.
    if (FieldFound(QStringLiteral("debug"), QStringLiteral("qvusers")))
        return;
    // The order matters, as the update needs the column to exist. The column has no default, so
    // 'T' goes only to users present now; a user inserted later without a value has null.
    RunStatements({DbKindOf(key) == TDbKind::Oracle ? QStringLiteral("alter table qvusers add debug varchar2(1)")
                                    : QStringLiteral("alter table qvusers add debug varchar(1)"),
                   QStringLiteral("update qvusers set debug='T'")},
                  TReport::Full);
}

// Seven columns are added in one statement without a probe, so if one of them exists the whole
// statement is refused. The method addingfieldsinqvworkflowtable can fill such gaps, because it
// asks for its columns singly.
void TupdateMgr::addfieldsinqvworkflowtable()
{
    const QString type = StoredDbType();
    QStringList list;
    if (DbMySqlFamily(DbKindOf(type)))
        list << QStringLiteral("Alter table qvworkflow add (appemail varchar(1),mailcontent text,chkms varchar(1),url "
                               "varchar(200),attach varchar(75),auth varchar(1),wf_reapproval varchar(1))");
    else if (DbKindOf(type) == TDbKind::MsSql)
        list << QStringLiteral("Alter table qvworkflow add appemail varchar(1),mailcontent text,chkms varchar(1),url "
                               "varchar(200),attach varchar(75),auth varchar(1),wf_reapproval varchar(1)");
    else if (DbKindOf(type) == TDbKind::Oracle)
        list << QStringLiteral("Alter table qvworkflow add (appemail varchar2(1),mailcontent clob,chkms varchar2(1),"
                               "url varchar2(200),attach varchar2(75),auth varchar2(1),wf_reapproval varchar2(1))");
    RunStatements(list, TReport::Full);
}

// The result of ProjectQualifier is put directly before the table name, so it must bring its own
// separator or be empty.
void TupdateMgr::addpublishdbversion()
{
    const QString type = StoredDbType();
    if (!IsVarcharKey(type) && DbKindOf(type) != TDbKind::Oracle)
        return;
    RunStatements({QStringLiteral("ALTER TABLE ") + ProjectQualifier() + QStringLiteral("PublishProps ADD DB_VERSION ")
                   + (DbKindOf(type) == TDbKind::Oracle ? QStringLiteral("varchar2(20) ") : QStringLiteral("varchar(20) "))},
                  TReport::Failure);
}

// Each column and table is looked up before its statement is added, so the step can be run again
// and does only what is still missing. PostgreSQL is accepted here and shares the Varchar form.
void TupdateMgr::addingfieldsinqvworkflowtable()
{
    const QString type = StoredDbType();
    const bool pg = DbKindOf(type) == TDbKind::Postgre;
    const bool ora = DbKindOf(type) == TDbKind::Oracle;
    if (!(DbMySqlFamily(DbKindOf(type)) || pg || DbKindOf(type) == TDbKind::MsSql || ora))
        return;
    const TForm f = ora ? TForm::Oracle : TForm::Varchar;
    const QString longText = ora ? QStringLiteral("clob") : QStringLiteral("text");
    QStringList list;
    if (!FieldFound(QStringLiteral("wf_reapproval"), QStringLiteral("qvattachworkflow")))
        list << Ddl(QStringLiteral("alter table qvattachworkflow add wf_reapproval {t1}"), f);
    // The second member is either a mark for Ddl or a finished type name. The type of mailcontent
    // is ready in longText, clob on Oracle and text elsewhere, and holds no mark to replace.
    const std::pair<const char*, QString> columns[] = {
        {"appemail", QStringLiteral("{t1}")},  {"mailcontent", longText}, {"chkms", QStringLiteral("{t1}")},
        {"url", QStringLiteral("{t200}")},     {"mailsub", QStringLiteral("{t200}")},
        {"attach", QStringLiteral("{t75}")},   {"auth", QStringLiteral("{t1}")},
    };
    // If only mailsub is missing, for instance, the loop adds the single statement for mailsub and
    // leaves the other six columns alone.
    for (const auto& [column, form] : columns)
        if (!FieldFound(QLatin1String(column), QStringLiteral("qvworkflow")))
            list << Ddl(QStringLiteral("alter table qvworkflow add ") + QLatin1String(column) + u' ' + form, f);
    if (!TableFound(QStringLiteral("qvp_transcheck")))
        list << Ddl(QStringLiteral("create table Qvp_TransCheck(sessionid {t50})"), f);
    // Dates and numbers are named per server before the template is built: Recordid becomes
    // Number(16) on Oracle and Numeric(16) elsewhere, while app_datetime is TIMESTAMP on
    // PostgreSQL, DATE on Oracle and DATETIME on the rest.
    if (!TableFound(QStringLiteral("QvWorkFlowMail"))) {
        const QString date = pg ? QStringLiteral("TIMESTAMP") : ora ? QStringLiteral("DATE") : QStringLiteral("DATETIME");
        const QString num = ora ? QStringLiteral("Number") : QStringLiteral("Numeric");
        list << Ddl(QStringLiteral("create table QvWorkflowMail(SName {t5},Recordid ") + num
                        + QStringLiteral("(16),updusername {t50},app_datetime ") + date + QStringLiteral(",APP_LEVEL ")
                        + num + QStringLiteral("(3),Status ") + num + QStringLiteral("(2),ErrMsg {t1000})"),
                    f);
    }
    RunStatements(list, TReport::Full);
}
