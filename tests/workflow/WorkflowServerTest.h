#pragma once
// The workflow tables on a fresh database of the PostgreSQL or the MariaDB test server, with the
// fixtures of tests/data/workflow: the two-level props document, the users with their roles and
// date windows, the delegations a -> b -> c, and a structure "po" whose tables live in the
// schema "sales" (on MariaDB a database of its own, named after the test's database).

#include "StoreServerTest.h"

#include "StringList.h"
#include "UMarvexEVAL.h"
#include "uWorkFlowRuntime.h"
#include "uWorkflow.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

inline QString WorkflowData(const QString& name)
{
    QFile f(QStringLiteral(QV_WORKFLOW_DATA_DIR "/") + name);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing fixture " + name.toStdString());
    return QString::fromUtf8(f.readAll());
}

// The data lines of a fixture table (comment lines skipped), split at "|".
inline QList<QStringList> WorkflowRows(const QString& name)
{
    QList<QStringList> rows;
    for (const QString& line : WorkflowData(name).split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        rows << line.split(QLatin1Char('|'));
    }
    return rows;
}

class WorkflowServerTest : public StoreServerTest {
protected:
    void SetUp() override
    {
        StoreServerTest::SetUp();
        if (IsSkipped())
            return;
        // The session skips its settings load; it takes the display's marks as an application's
        // sign-in in the window does, so they agree with the process-wide format record.
        gf->QvpGetLocaleInfo();
        gf->AppVars = std::make_unique<TStringList>();
        gf->username = QStringLiteral("clerk");
        gf->usergroup = QStringLiteral("clerk");
        gf->connectionname = Session->Connection->ConnectionName;
        // The definition cache of the stored structures.
        gf->StartPath = QFileInfo(HomePath(QStringLiteral("x"))).absolutePath() + QLatin1Char('/');
        gf->AppName = QStringLiteral("app");
        QDir().mkpath(gf->StartPath + QStringLiteral("Structures/app"));
    }

    void DropMore(TAdminConnection& admin) override
    {
        if (!Pg && !Sales.isEmpty())
            admin.TryExec("drop database if exists " + Sales);
    }

    // The literal of a day relative to today at midnight, as the server reads it.
    QString Day(int offset) const
    {
        const QString d = QDate::currentDate().addDays(offset).toString(QStringLiteral("yyyy-MM-dd"));
        return "'" + d + " 00:00:00'";
    }

    void CreateTables() override
    {
        const QString n = Num(), ts = Stamp() + " null";
        for (const QString& s : DefinitionTableStatements(Pg))
            DbAdmin->Exec(s);
        DbAdmin->Exec("create table qvworkflow (name varchar(10), caption varchar(25), rname varchar(15), props text, "
                      "blobno " + n + "(3), wno " + n + "(4), appemail varchar(1), mailcontent text, chkms varchar(1), "
                      "url varchar(200), mailsub varchar(200), attach varchar(75), auth varchar(1), primary key (name))");
        DbAdmin->Exec("create table qvattachworkflow (wkid varchar(15), transid varchar(5), wf_condition text, condtext "
                      "text, blobno " + n + "(3), updatedon varchar(25), readonly varchar(1), updusername varchar(25), "
                      "wf_edit varchar(1), wf_cancel varchar(1), subtype varchar(50), wf_reapproval varchar(1), "
                      "constraint pk__qvattach_wkidtransid primary key (wkid,transid))");
        DbAdmin->Exec("create table qvusers (username varchar(30), email varchar(50), reportingto varchar(30), actflag "
                      "varchar(1), region varchar(20), roletype varchar(20), fullname varchar(50), primary key (username))");
        DbAdmin->Exec("create table qvusergroups (groupname varchar(30), active varchar(1))");
        DbAdmin->Exec("create table qvuserlevelgroups (username varchar(30), usergroup varchar(30), startdate " + ts
                      + ", enddate " + ts + ")");
        DbAdmin->Exec("create table qvtasks (fromwhom varchar(30), towhom varchar(30), sname varchar(10), recordid " + n
                      + "(16), status " + n + "(2), upddatetime varchar(30), message text, dueby " + ts + ", reportingto "
                      "varchar(30), dueact " + n + "(1), app_level " + n + "(3))");
        DbAdmin->Exec("create table qvdelegateusers (fromuser varchar(30), touser varchar(30), fromdate " + ts
                      + ", todate " + ts + ")");
        DbAdmin->Exec("create table qvworkflowmail (sname varchar(5), recordid " + n + "(16), updusername varchar(50), "
                      "app_datetime " + ts + ", app_level " + n + "(3), status " + n + "(2), errmsg varchar(1000))");
        for (const QStringList& u : WorkflowRows("users.txt"))
            DbAdmin->Exec("insert into qvusers (username, email, reportingto, actflag, region, roletype, fullname) values ("
                          + Lit(u[0]) + "," + Lit(u[1]) + "," + Nul(u[2]) + "," + Nul(u[3]) + "," + Lit(u[4]) + ","
                          + Nul(u[5]) + "," + Lit(u[0].toUpper() + " Name") + ")");
        for (const QStringList& r : WorkflowRows("roles.txt"))
            DbAdmin->Exec("insert into qvuserlevelgroups values (" + Lit(r[0]) + "," + Lit(r[1]) + ","
                          + (r[2].isEmpty() ? QString("null") : Day(r[2].toInt())) + ","
                          + (r[3].isEmpty() ? QString("null") : Day(r[3].toInt())) + ")");
        for (const QStringList& d : WorkflowRows("delegations.txt"))
            DbAdmin->Exec("insert into qvdelegateusers values (" + Lit(d[0]) + "," + Lit(d[1]) + "," + Day(d[2].toInt())
                          + "," + (d[3].isEmpty() ? QString("null") : Day(d[3].toInt())) + ")");
        for (const char* g : {"clerk", "mgr", "fin", "audit"})
            DbAdmin->Exec(QString("insert into qvusergroups values ('%1','T')").arg(g));
        DbAdmin->Exec("insert into qvusergroups values ('old','F')");
        // The structure po: primary table po in the schema, its history table made by the tests.
        Sales = Pg ? QStringLiteral("sales") : Db + QStringLiteral("_sales");
        if (Pg)
            DbAdmin->Exec("create schema " + Sales);
        else
            Admin->Exec("create database " + Sales);
        DbAdmin->Exec("create table " + Sales + ".po (poid " + n + "(16), docno varchar(20), region varchar(20))");
    }

    static IXMLDocument Xml(const QString& s) { return LoadXMLData(s); }
    static QString Lit(const QString& s) { return "'" + QString(s).replace("'", "''") + "'"; }
    static QString Nul(const QString& s) { return s.isEmpty() ? QStringLiteral("null") : Lit(s); }

    // The structure po with its schema and first frame's table stored as a definition.
    void StorePo()
    {
        const QString xml = "<po name=\"po\"><po cat=\"tstruct\"><a1>po</a1><a24>" + Sales
                            + "</a24></po><dc1 cat=\"dc\"><a3>1</a3><a5>po</a5></dc1><docno cat=\"field\"><a1>docno</a1>"
                              "<a3>Character</a3><a4>20</a4><a5>0</a5></docno></po>";
        Provider->SetStructure("tstructs", "po", "Purchase Order", LoadXMLData(xml), false);
    }

    QStringList Columns(const QString& schema, const QString& table)
    {
        QStringList out;
        for (const QStringList& r : SelectRows(*Session,
                                               "select lower(column_name) from information_schema.columns where "
                                               "lower(table_schema) = :s and lower(table_name) = :t order by ordinal_position",
                                               {schema.toLower(), table.toLower()}))
            out << r[0];
        return out;
    }

    QString Sales;
};
