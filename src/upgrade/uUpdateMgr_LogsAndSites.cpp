// The steps that make the service tables: errors, the session table's group and role columns,
// the structure-to-schema map, sites, print parameters and locks, data packets with the
// service-call and login logs, and the data-exchange tables of MS SQL Server.

#include "uUpdateMgr.h"

#include "TextUtils.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uUpdateMgr_Forms.h"

using namespace UpgradeForms;

void TupdateMgr::CreateErrorLogTable()
{
    if (TableFound(QStringLiteral("qverrorlog")))
        return;
    const TOldForm ms = TakesMsForm(DbKey());
    RunStatements({QStringLiteral("create table qverrorlog(username ") + Text(15, ms) + QStringLiteral(",eventdate ")
                   + DateTime(ms) + QStringLiteral(", sname ") + Text(15, ms) + QStringLiteral(",actname ")
                   + Text(15, ms) + QStringLiteral(" , errormsg ") + Text(250, ms)
                   + QStringLiteral(", primary key (username,eventdate)) ")},
                  TReport::Message);
}

void TupdateMgr::AlterConnectionTable()
{
    const QString table = CheckedProjectName() + QStringLiteral(".connections");
    RunStatements({AddColumn(table, QStringLiteral("groupno"), QStringLiteral("numeric(7)")),
                   AddColumn(table, QStringLiteral("userroles"), Text(250, TakesMsForm(DbKey())))},
                  TReport::Full);
}

void TupdateMgr::CreateQvSchemaTable()
{
    const TOldForm ms = TakesMsForm(DbKey());
    if (!TableFound(QStringLiteral("qvschema")))
        RunStatements({QStringLiteral("create table qvschema (transid ") + Text(5, ms) + QStringLiteral(", tablename ")
                       + Text(25, ms) + QStringLiteral(", schemaname ") + Text(25, ms) + u')'},
                      TReport::Full);
    const QString project = qvp->dbm->Connection ? qvp->dbm->Connection->ProjectName : QString();
    for (const QStringList& row : ReadRows(QStringLiteral("select name from tstructs where blobno=1 ")))
        RunBound(QStringLiteral("insert into qvschema(transid,schemaname) values(:p1,:p2)"), {{row.value(0)}, {project}},
                 TReport::Full);
}

void TupdateMgr::CreateQvSites()
{
    if (TableFound(QStringLiteral("qvsites")))
        return;
    Trace(QStringLiteral("Creating qvsites table"));
    const TOldForm ms = TakesMsForm(DbKey());
    RunStatements({QStringLiteral("create table qvsites (sitename ") + Text(100, ms) + QStringLiteral(", siteno ")
                   + Num(3, ms) + u')'},
                  TReport::Message);
}

void TupdateMgr::DeleteFromQvSchema()
{
    // "delete from": the bare "delete qvschema" fails on MySQL, MariaDB and PostgreSQL.
    const QString project = qvp->dbm->Connection ? qvp->dbm->Connection->ProjectName : QString();
    RunBound(QStringLiteral("delete from qvschema where ") + qvp->dbm->gf->SQLLower + QStringLiteral("(schemaname) = :p1"),
             {{LowerCase(project)}}, TReport::Message);
}

void TupdateMgr::CreatePrintPrmsTable()
{
    Trace(QStringLiteral("Creating PrintPrms table"));
    const TOldForm ms = TakesMsForm(DbKey());
    QStringList statements;
    if (!ms || !TableFound(QStringLiteral("printprms")))
        statements << QStringLiteral("Create table printprms (iview ") + Text(30, ms)
                          + QStringLiteral(" primary key, prms ") + Text(250, ms) + u')';
    if (!ms || !TableFound(QStringLiteral("structlock")))
        statements << QStringLiteral("Create table structlock (sname ") + Text(20, ms) + QStringLiteral(", cno ")
                          + Text(4, ms) + QStringLiteral(", lockedon ") + Text(25, ms)
                          + QStringLiteral(", primary key(sname))");
    RunStatements(statements, TReport::Full);
}

void TupdateMgr::CreatePktsAndLogTables()
{
    Trace(QStringLiteral("Creating Pkts and log tables"));
    const TOldForm ms = TakesMsForm(DbKey());
    const QString t1 = Text(1, ms), t5 = Text(5, ms), t7 = Text(7, ms), t30 = Text(30, ms), t50 = Text(50, ms);
    const std::pair<const char*, QString> tables[] = {
        {"sendpkts", QStringLiteral("pktdate ") + t30 + QStringLiteral(", tosite ") + Num(5, ms)
                         + QStringLiteral(", transid ") + t5 + QStringLiteral(", username ") + t50
                         + QStringLiteral(", action ") + t1 + QStringLiteral(", totransid ") + t5
                         + QStringLiteral(", pktid ") + t50 + QStringLiteral(", recordid ") + Num(15, ms)
                         + QStringLiteral(", senton ") + t30 + QStringLiteral(", smode ") + t1
                         + QStringLiteral(", msenton ") + t30 + QStringLiteral(", mstatus ") + t7
                         + QStringLiteral(", status ") + t7},
        {"recvpkts", QStringLiteral("pktdate ") + t30 + QStringLiteral(", fromsite ") + Num(5, ms)
                         + QStringLiteral(", recdon ") + t30 + QStringLiteral(", transid ") + t5
                         + QStringLiteral(", pktid ") + t50 + QStringLiteral(", recordid ") + Num(15, ms)
                         + QStringLiteral(", status ") + Text(300, ms) + QStringLiteral(", smode ") + t1},
        {"quveralog", QStringLiteral("sessionid ") + t30 + QStringLiteral(", username ") + t50
                          + QStringLiteral(", calledon ") + DateTime(ms) + QStringLiteral(", structname ")
                          + Text(6, ms) + QStringLiteral(", recordid numeric(15), servicename ") + t50},
        {"qvaudit", QStringLiteral("sessionid ") + t30 + QStringLiteral(", username ") + t50
                        + QStringLiteral(", logintime ") + DateTime(ms) + QStringLiteral(", status ") + Text(20, ms)
                        + QStringLiteral(", reason ") + Text(150, ms) + QStringLiteral(", ip ") + Text(20, ms)
                        + QStringLiteral(", other ") + Text(200, ms) + QStringLiteral(", logouttime ")
                        + DateTime(ms) + QStringLiteral(", primary key(sessionid)")},
    };
    QStringList statements;
    for (const auto& [table, columns] : tables) {
        const QString name = QLatin1String(table);
        if (!ms || !TableFound(name))
            statements << QStringLiteral("create table ") + name + QStringLiteral(" (") + columns + u')';
    }
    RunStatements(statements, TReport::Full);
}

void TupdateMgr::CreateTablesForQdxInMsSql()
{
    const bool msSql = Kind() == TDbKind::MsSql;
    const std::pair<const char*, const char*> tables[] = {
        {"qvpexchange",
         "create table qvpexchange (transid varchar(5), idfield varchar(30), inout varchar(1), ftp varchar(200), "
         "formatfile varchar(MAX), extension varchar(5), outfolder varchar(200), infolder varchar(200), "
         "succfolder varchar(200), failfolder varchar(200), ordno numeric(3), cond varchar(200))"},
        {"inbound",
         "create table inbound (inboundid numeric IDENTITY(1,1) unique not null, filename varchar(100), "
         "recdon varchar(30), transid varchar(5), instatus varchar(250))"},
        {"outbound",
         "create table outbound (outboundid numeric IDENTITY(1,1) unique not null, transid varchar(5) not null, "
         "recordid numeric(17) not null, oaction varchar(1), username varchar(50) not null, "
         "modifiedon varchar(30), senton varchar(30))"},
    };
    for (const auto& [table, create] : tables) {
        const QString name = QLatin1String(table);
        Trace(QStringLiteral("Creating ") + name + QStringLiteral(" table"));
        if (msSql && !TableFound(name))
            RunStatements({QLatin1String(create)}, TReport::Message);
    }
}
