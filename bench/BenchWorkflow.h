#pragma once
// The workflow tests' fixture on a fresh database of a benchmark: the definition and workflow
// tables with the users, roles, delegations and groups of tests/data/workflow, the schema of the
// structure po, a signed-in session with its definition store, and the two-level workflow WK1
// attached to po. QV_WORKFLOW_DATA_DIR names the fixture folder.

#include "BenchServers.h"

#include "StringList.h"
#include "XmlDoc.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uWorkflow.h"

#include <QDate>
#include <QDir>
#include <QFile>

#include <memory>
#include <stdexcept>

namespace qvbenchwf {

inline QString DataFile(const QString& name)
{
    QFile f(QStringLiteral(QV_WORKFLOW_DATA_DIR "/") + name);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing fixture " + name.toStdString());
    return QString::fromUtf8(f.readAll());
}

inline QList<QStringList> DataRows(const QString& name)
{
    QList<QStringList> rows;
    for (const QString& line : DataFile(name).split(u'\n'))
        if (!line.trimmed().isEmpty() && !line.startsWith(u'#'))
            rows << line.split(u'|');
    return rows;
}

inline QString Lit(const QString& s)
{
    return u'\'' + QString(s).replace(u'\'', QStringLiteral("''")) + u'\'';
}

inline QString Nul(const QString& s)
{
    return s.isEmpty() ? QStringLiteral("null") : Lit(s);
}

inline QString Day(int offset)
{
    return u'\'' + QDate::currentDate().addDays(offset).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00'");
}

// The tables and rows on the database db of the administrator's connection conn, and the
// schema of po (PostgreSQL: "sales"; MariaDB: the database db + "_sales"), which it returns.
inline QString CreateWorkflowTables(const QString& conn, bool pg, const QString& db)
{
    const auto exec = [&conn](const QString& sql) { qvbench::Exec(conn, sql); };
    const QString n = pg ? QStringLiteral("numeric") : QStringLiteral("decimal");
    const QString ts = pg ? QStringLiteral("timestamp null") : QStringLiteral("datetime null");
    const QString audit = "updatedon varchar(25), CreatedOn varchar(25), ImportedOn varchar(25), CreatedBy varchar(25), "
                          "UpdatedBy varchar(25), ImportedBy varchar(25), readonly varchar(1), updusername varchar(25)";
    exec("create table tstructs (name varchar(15), caption varchar(50), props " + QString(pg ? "bytea" : "longblob")
         + ", blobno " + n + "(3), " + audit + ", workflow varchar(1), primary key (name, blobno))");
    exec("create table qvworkflow (name varchar(10), caption varchar(25), rname varchar(15), props text, blobno " + n
         + "(3), wno " + n + "(4), appemail varchar(1), mailcontent text, chkms varchar(1), url varchar(200), "
           "mailsub varchar(200), attach varchar(75), auth varchar(1), primary key (name))");
    exec("create table qvattachworkflow (wkid varchar(15), transid varchar(5), wf_condition text, condtext text, blobno "
         + n + "(3), updatedon varchar(25), readonly varchar(1), updusername varchar(25), wf_edit varchar(1), "
               "wf_cancel varchar(1), subtype varchar(50), wf_reapproval varchar(1), primary key (wkid,transid))");
    exec("create table qvusers (username varchar(30), email varchar(50), reportingto varchar(30), actflag varchar(1), "
         "region varchar(20), roletype varchar(20), fullname varchar(50), primary key (username))");
    exec("create table qvusergroups (groupname varchar(30), active varchar(1))");
    exec("create table qvuserlevelgroups (username varchar(30), usergroup varchar(30), startdate " + ts + ", enddate " + ts
         + ")");
    exec("create table qvtasks (fromwhom varchar(30), towhom varchar(30), sname varchar(10), recordid " + n
         + "(16), status " + n + "(2), upddatetime varchar(30), message text, dueby " + ts
         + ", reportingto varchar(30), dueact " + n + "(1), app_level " + n + "(3))");
    exec("create table qvdelegateusers (fromuser varchar(30), touser varchar(30), fromdate " + ts + ", todate " + ts + ")");
    exec("create table qvworkflowmail (sname varchar(5), recordid " + n + "(16), updusername varchar(50), app_datetime "
         + ts + ", app_level " + n + "(3), status " + n + "(2), errmsg varchar(1000))");
    exec("create table qvtempuserfields (fldname varchar(50))");
    exec("create table qvdelegatedtasks (fromuser varchar(30), sname varchar(10), recordid " + n
         + "(16), delegated varchar(1), del_user varchar(30), finalapprove varchar(1), uroles varchar(250))");
    for (const QStringList& u : DataRows(QStringLiteral("users.txt")))
        exec("insert into qvusers values (" + Lit(u[0]) + "," + Lit(u[1]) + "," + Nul(u[2]) + "," + Nul(u[3]) + ","
             + Lit(u[4]) + "," + Nul(u[5]) + "," + Lit(u[0].toUpper() + " Name") + ")");
    for (const QStringList& r : DataRows(QStringLiteral("roles.txt")))
        exec("insert into qvuserlevelgroups values (" + Lit(r[0]) + "," + Lit(r[1]) + ","
             + (r[2].isEmpty() ? QStringLiteral("null") : Day(r[2].toInt())) + ","
             + (r[3].isEmpty() ? QStringLiteral("null") : Day(r[3].toInt())) + ")");
    for (const QStringList& d : DataRows(QStringLiteral("delegations.txt")))
        exec("insert into qvdelegateusers values (" + Lit(d[0]) + "," + Lit(d[1]) + "," + Day(d[2].toInt()) + ","
             + (d[3].isEmpty() ? QStringLiteral("null") : Day(d[3].toInt())) + ")");
    for (const char* g : {"clerk", "mgr", "fin", "audit"})
        exec(QStringLiteral("insert into qvusergroups values ('%1','T')").arg(QLatin1String(g)));
    const QString sales = pg ? QStringLiteral("sales") : db + QStringLiteral("_sales");
    if (pg) {
        exec("create schema " + sales);
    } else {
        exec("drop database if exists " + sales);
        exec("create database " + sales);
    }
    return sales;
}

// A session signed in to db from the program folder dir, with the settings the runs need.
inline std::unique_ptr<TDBManager> OpenWorkflowSession(const qvbench::Server& server, const QString& db, bool pg,
                                                      const QString& dir)
{
    qvbench::UseProgramFolder(dir);
    qvbench::WriteSignIn(dir, server, db, pg ? QStringLiteral("postgre") : QStringLiteral("mariadb"), QString());
    auto session = std::make_unique<TDBManager>();
    session->gf->exepath = dir;
    session->SetDefaultValues = false;
    session->ConnectToDatabase(QStringLiteral("app"));
    TGeneralFunctions& gf = *session->gf;
    gf.lowercase_tablenames = !pg;
    gf.AppVars = std::make_unique<TStringList>();
    gf.connectionname = session->Connection->ConnectionName;
    gf.StartPath = dir + u'/';
    gf.AppName = QStringLiteral("app");
    QDir().mkpath(gf.StartPath + QStringLiteral("Structures/app"));
    return session;
}

// Stores the structure po (definition xml), the workflow WK1 attached to it, its history table
// and the workflow columns of sales.po, which must exist.
inline void AttachWorkflow(TQvProvider& provider, const QString& conn, bool pg, const QString& sales, const QString& xml)
{
    provider.SetStructure(QStringLiteral("tstructs"), QStringLiteral("po"), QStringLiteral("Purchase Order"),
                          LoadXMLData(xml), false);
    TWorkflow w(&provider);
    w.SaveWorkflow(QStringLiteral("WK1"), QStringLiteral("PO approval"),
                   LoadXMLData(DataFile(QStringLiteral("props_two_level.xml"))), QString(), QString(), QString(), false,
                   QString(), true, QString(), QString());
    w.SaveAttach(QStringLiteral("WK1"), QStringLiteral("po"), QString(), QString(), QStringLiteral("t"), QStringLiteral("T"),
                 QStringLiteral("y"));
    w.createWorkTables(sales + u'.', QStringLiteral("poWorkflow"), QStringLiteral("po"));
    const QString n = pg ? QStringLiteral("numeric") : QStringLiteral("decimal");
    qvbench::Exec(conn, "alter table " + sales + ".po add app_slevel " + n + "(3)");
    qvbench::Exec(conn, "alter table " + sales + ".po add wfroles varchar(250)");
}

} // namespace qvbenchwf
