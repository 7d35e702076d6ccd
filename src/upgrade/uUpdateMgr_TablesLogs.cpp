// The operational tables written at run time: the service-call log, the sign-in audit, the
// structure change log, the SQL performance log, the import logs, the loaded-record control and
// password-policy tables, and the connection-number sequence of Oracle and Microsoft SQL Server.

#include "uUpdateMgr.h"

#include "Errors.h"
#include "uDBManager.h"
#include "uDbKind.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"
#include "uUpdateMgr_TablesForms.h"

using UpgradeForms::Ddl;
using UpgradeForms::TForm;

namespace {

bool IsVarcharKey(const QString& key)
{
    return DbKindOf(key) == TDbKind::MsSql || DbMySqlFamily(DbKindOf(key));
}

} // namespace

QString TupdateMgr::ProjectQualifier() const
{
    const QString name = qvp->dbm->Connection ? qvp->dbm->Connection->ProjectName : QString();
    QvProviderInternal::CheckSqlIdentifier(name, QStringLiteral("project"));
    const TDbKind kind = DbKindOf(StoredDbType());
    if (kind == TDbKind::Oracle || kind == TDbKind::Access || kind == TDbKind::Unknown)
        return name + u'.';
    return DbQuoted(kind, name) + u'.';
}

void TupdateMgr::createtableforpromotion()
{
    Trace(QStringLiteral("Creating structchanges"));
    if (TableFound(QStringLiteral("structchanges")))
        return;
    const QString key = DbKey();
    RunStatements({IsVarcharKey(key) ? QStringLiteral("create table structchanges(transid varchar(5),username "
                                                      "varchar(30),changedon datetime,sqltext varchar(3000))")
                                     : QStringLiteral("create table structchanges(transid varchar2(5),username "
                                                      "varchar2(30),changedon date,sqltext varchar2(3000))")},
                  TReport::Message);
}

void TupdateMgr::alterquveralogtable()
{
    Trace(QStringLiteral("Altering quveralog table"));
    // The column is widened where it is; a log table made without it has nothing to widen.
    if (!TableFound(QStringLiteral("quveralog")) || !FieldFound(QStringLiteral("structname"), QStringLiteral("quveralog")))
        return;
    RunStatements(StatementsFor({{"ms sql", {"alter table quveralog alter column structname varchar(16)"}},
                                 {"mysql", {"alter table quveralog modify column structname varchar(16)"}},
                                 {"oracle", {"alter table quveralog modify(structname varchar2(16))"}}}),
                  TReport::Full);
}

void TupdateMgr::createalterquveralogtable()
{
    Trace(QStringLiteral("Creating/Altering quveralog tables"));
    const QString key = DbKey();
    const bool varchar = IsVarcharKey(key);
    if (!varchar && DbKindOf(key) != TDbKind::Oracle)
        return;
    QStringList list;
    if (TableFound(QStringLiteral("quveralog"))) {
        const QString c = varchar ? QStringLiteral("varchar") : QStringLiteral("varchar2");
        // MySQL and MariaDB change a column's type with "modify": their "alter column" takes no
        // type. Only a column that is there is widened.
        if (FieldFound(QStringLiteral("structname"), QStringLiteral("quveralog")))
            list << (DbMySqlFamily(DbKindOf(key)) ? QStringLiteral("alter table quveralog modify structname varchar(16)")
                     : varchar ? QStringLiteral("alter table quveralog alter column structname varchar(16)")
                               : QStringLiteral("alter table quveralog modify(structname varchar2(16))"));
        list << QStringLiteral("alter table quveralog add recordid numeric(15)")
             << QStringLiteral("alter table quveralog add timetaken numeric(10)")
             << QStringLiteral("alter table quveralog add servicename ") + c + QStringLiteral("(50)")
             << QStringLiteral("alter table quveralog add serviceresult ") + c + QStringLiteral("(200)");
    } else {
        list << Ddl(QStringLiteral("create table quveralog(sessionid {t30},username {t50},calledon {d},structname "
                                   "{t16},recordid numeric(15),timetaken numeric(10),servicename {t50},"
                                   "serviceresult {t200})"),
                    varchar ? TForm::Varchar : TForm::Oracle);
    }
    RunStatements(list, TReport::Full);
}

void TupdateMgr::createalterqvaudittable()
{
    Trace(QStringLiteral("Creating/Altering QvAudit tables"));
    const QString key = DbKey();
    const bool varchar = IsVarcharKey(key);
    if (!varchar && DbKindOf(key) != TDbKind::Oracle)
        return;
    const TForm form = varchar ? TForm::Varchar : TForm::Oracle;
    QStringList list;
    if (TableFound(QStringLiteral("qvaudit"))) {
        list << Ddl(QStringLiteral("alter table qvaudit add ip {t20}"), form)
             << Ddl(QStringLiteral("alter table qvaudit add mac {t20}"), form)
             << Ddl(QStringLiteral("alter table qvaudit add other {t200}"), form)
             << Ddl(QStringLiteral("alter table qvaudit add nologout {t1}"), form)
             << QStringLiteral("update qvaudit set nologout='F'");
    } else {
        list << Ddl(QStringLiteral("create table qvaudit(sessionid {t30},username {t50},logintime {d},status {t20},"
                                   "reason {t150},ip {t20},mac {t20},other {t200},logouttime {d},nologout {t1},"
                                   "primary key (sessionid))"),
                    form);
    }
    RunStatements(list, TReport::Full);
}

void TupdateMgr::createsequence()
{
    Trace(QStringLiteral("Creating ORACLE Sequence"));
    const QString key = DbKey();
    QStringList list;
    if (DbKindOf(key) == TDbKind::Oracle) {
        list << QStringLiteral("CREATE SEQUENCE ConnectNoSeq INCREMENT BY 1 START WITH 1 MAXVALUE 9999 NOCACHE CYCLE");
    } else if (DbKindOf(key) == TDbKind::MsSql) {
        if (!TableFound(QStringLiteral("ConnectNoSeq")))
            list << QStringLiteral("create table ConnectNoSeq (cno int)");
        // One row holds the last number: a second row would make GetNextVal hand out numbers
        // that other sessions hold, so a run again adds none.
        list << QStringLiteral("insert ConnectNoSeq(cno) select 0 where not exists (select cno from ConnectNoSeq)")
             << QStringLiteral("create procedure GetNextVal(@val as int OUTPUT) as begin UPDATE ConnectNoSeq SET cno = "
                               "(case when (cno > 9999) then  1 else cno + 1 end), @val = cno; end");
    }
    RunStatements(list, TReport::Message);
}

void TupdateMgr::alterquveralogtablefordbtime()
{
    Trace(QStringLiteral("Altering quveralog table"));
    if (TableFound(QStringLiteral("quveralog")))
        RunStatements({QStringLiteral("alter table quveralog add dbtimetaken numeric(10)")}, TReport::Full);
}

void TupdateMgr::CreateImportDetailsTables()
{
    Trace(QStringLiteral("Creating CreateImportDetailsTables tables"));
    const QString key = DbKey();
    const bool varchar = IsVarcharKey(key);
    if (!varchar && DbKindOf(key) != TDbKind::Oracle)
        return;
    const TForm form = varchar ? TForm::Varchar : TForm::Oracle;
    QStringList list;
    if (!TableFound(QStringLiteral("importdatadetails"))) {
        const QString id = varchar ? QStringLiteral("numeric(30)") : QStringLiteral("Varchar2(30)");
        const QString last = DbMySqlFamily(DbKindOf(key)) ? QStringLiteral("Inptfile") : QStringLiteral("Infile");
        list << Ddl(QStringLiteral("create table importdatadetails(Sessionid {t30},Username {t50},Calledon {d},"
                                   "Structname {t6},Recordid {n15},Recordcount {n5},Paramdetails {t250},"
                                   "Filename {t200},Success {n5},ID ")
                        + id + QStringLiteral(",Mapfields {t250},") + last + QStringLiteral(" {n1})"),
                    form);
    }
    if (!TableFound(QStringLiteral("importdataexceptions")))
        list << Ddl(QStringLiteral("create table importdataexceptions(Sessionid {t30},Username {t50},Calledon Date,"
                                   "Recordno {n5},Errormsg {t250},ID {t30})"),
                    form);
    RunStatements(list, TReport::Failure);
}

void TupdateMgr::createqvtranscontroltable()
{
    const QString type = ConnDbType();
    if (!TableFound(QStringLiteral("qvtranscontrol"))) {
        QStringList list;
        if (DbKindOf(type) == TDbKind::Oracle)
            list << QStringLiteral("create table QvTransControl(username varchar2(50),transid varchar2(5),sessionid "
                                   "varchar2(30),recordid number(16),loadedon date)");
        else if (IsVarcharKey(type))
            list << QStringLiteral("create table QvTransControl(username varchar(50),transid varchar(5),sessionid "
                                   "varchar(30),recordid numeric(16),loadedon datetime)");
        RunStatements(list, TReport::Message);
    }
    if (!TableFound(QStringLiteral("qvuserspwdpolicy"))) {
        const QString stored = StoredDbType();
        QString create;
        if (DbKindOfStored(stored) == TDbKind::MsSql)
            create = QStringLiteral("create table qvuserspwdpolicy(username varchar(50),pwdchangedate datetime,"
                                    "pwdchange varchar(1),prevpwds varchar(max),primary key (username))");
        else if (DbKindOfStored(stored) == TDbKind::MySql)
            create = QStringLiteral("create table qvuserspwdpolicy(username varchar(50),pwdchangedate datetime,"
                                    "pwdchange varchar(1),prevpwds text,primary key (username))");
        else
            create = QStringLiteral("create table qvuserspwdpolicy(username varchar2(50),pwdchangedate date,"
                                    "pwdchange varchar2(1),prevpwds Nclob,primary key (username))");
        RunStatements({create}, TReport::Full);
    }
    AddMissingColumns(QStringLiteral("quveralog"), {QStringLiteral("callfinished,d,0,0")});
}

void TupdateMgr::createtableforsqlperfomance()
{
    if (TableFound(QStringLiteral("qvsql_perf")))
        return;
    const QString stored = StoredDbType();
    QString body;
    if (DbKindOfStored(stored) == TDbKind::MySql || DbKindOfStored(stored) == TDbKind::MsSql)
        body = QStringLiteral("qvsql_perf(sessionid varchar(30),username varchar(50),calledon datetime,structname "
                              "varchar(16),recordid numeric(15),timetaken numeric(10),dbtimetaken numeric(10),"
                              "servicename varchar(50),serviceresult varchar(200),callfinished datetime,"
                              "query_details ")
               + (DbKindOfStored(stored) == TDbKind::MySql ? QStringLiteral("text") : QStringLiteral("varchar(max)"))
               + QStringLiteral(",querytimetaken numeric(10))");
    else
        body = QStringLiteral("qvsql_perf(sessionid varchar2(30),username varchar2(50),calledon date,structname "
                              "varchar2(16),recordid numeric(15),timetaken numeric(10),dbtimetaken numeric(10),"
                              "servicename varchar2(50),serviceresult varchar2(200),callfinished date,"
                              "query_details nclob,querytimetaken numeric(10))");
    RunStatements({QStringLiteral("create table ") + ProjectQualifier() + body}, TReport::Failure);
}
