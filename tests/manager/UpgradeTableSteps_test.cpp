// The table and routine steps of the schema upgrade on the PostgreSQL and MariaDB of
// scripts/test-servers: an application made with TAppTables, the objects of the steps under test
// removed or put back into their old layout, and the steps run through the dispatcher as rows of
// the tool's version; then the schema and rows as the platform reads them.

#include "TransferTestSupport.h"

#include "Errors.h"
#include "Streams.h"
#include "StructureRows.h"
#include "XmlDoc.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uUpdateMgr.h"
#include "uUpdateMgrVerDetails.h"

#include <QDir>

#include <algorithm>

namespace {

class UpgradeTableStepsBase : public TransferTest {
protected:
    // The server kind of the case: "PG" or "MY".
    virtual const char* Kind() const = 0;
    bool Pg() const { return QLatin1String(Kind()) == QLatin1String("PG"); }

    // A new application on the server of the case; nullptr (skipped or failed) when none.
    TTransferApp* App()
    {
        TTransferApp* app = nullptr;
        NewAppOf(app);
        return app;
    }
    void NewAppOf(TTransferApp*& app)
    {
        QV_REQUIRE_SERVER(server, Kind());
        app = NewApp(server, Kind());
        if (app) {
            TGeneralFunctions& gf = *app->Dbm->gf;
            gf.fileverno = "7.4.3.0";
            gf.exeverno = "11.0.0.0";
            gf.appverno = "10.9.0.0";
            // The local definition cache, as the window makes it for the upgrade.
            QDir().mkpath(gf.StartPath + QStringLiteral("Structures/") + gf.AppName);
        }
    }

    // The steps, in order, as catalogue rows of the tool's version; the trace lines they wrote.
    // The journal of a run after a cut-off one, by row number from 1: the rows that run finished
    // (skipped here) and the row it was cut off in.
    QStringList Run(TTransferApp& app, const QStringList& steps, const QList<int>& doneRows = {}, int cutRow = 0)
    {
        QStringList trace;
        app.Dbm->gf->DoDebug->Msg = [&trace](const QString& s) { trace << s; };
        TupdateMgr m(app.Store.get());
        m.vd->tv.clear();
        for (const QString& s : steps)
            m.vd->AddRec("11.0.0.0", s, "");
        auto item = [&steps](int row) { return QStringLiteral("row %1 11.0.0.0 %2").arg(row).arg(steps.value(row - 1)); };
        if (!doneRows.isEmpty() || cutRow > 0) {
            m.JournalDone = [=](const QString& i) {
                return std::any_of(doneRows.begin(), doneRows.end(), [&](int r) { return item(r) == i; });
            };
            m.JournalCut = [=](const QString& i) { return cutRow > 0 && item(cutRow) == i; };
        }
        m.execUpdate();
        app.Dbm->gf->DoDebug->Msg = [](const QString&) {};
        return trace;
    }

    // "column|type|width" of the table's columns that are named, lower-cased, in name order.
    QStringList Columns(TTransferApp& app, const QString& table, const QStringList& names)
    {
        QStringList quoted;
        for (const QString& n : names)
            quoted << u'\'' + n + u'\'';
        const QString schema = Pg() ? QStringLiteral("current_schema()") : QStringLiteral("database()");
        return Rows(app, QStringLiteral("select lower(column_name), lower(data_type), character_maximum_length from "
                                        "information_schema.columns where table_schema = %1 and lower(table_name) = "
                                        "'%2' and lower(column_name) in (%3) order by 1")
                             .arg(schema, table, quoted.join(u',')));
    }

    bool TableExists(TTransferApp& app, const QString& table)
    {
        const QString schema = Pg() ? QStringLiteral("current_schema()") : QStringLiteral("database()");
        return Rows(app, QStringLiteral("select count(*) from information_schema.tables where table_schema = %1 and "
                                        "lower(table_name) = '%2'")
                             .arg(schema, table))
               == QStringList({"1"});
    }

    // The custom views of before 9.2: no user or structure columns, keyed by name and piece, one
    // document "l" + transid with the entries of every list view of the structure.
    void OldCustomViews(TTransferApp& app)
    {
        if (Pg()) {
            Exec(app, "alter table qvcustomviews drop constraint qvcustomviews_pkey");
            Exec(app, "alter table qvcustomviews drop column username, drop column transid");
        } else {
            Exec(app, "alter table qvcustomviews drop primary key, drop column username, drop column transid");
        }
        Exec(app, "alter table qvcustomviews add primary key (name, blobno)");
        Exec(app, "insert into qvcustomviews (name, caption, props, blobno) values ('lab1', 'lab1', "
                  "'<root><v1><cond name=\"lvA\"/></v1><v2><cond name=\"LVB\"/></v2><v3><cond name=\"lva\"/></v3>"
                  "</root>', 1)");
        for (const char* row : {"'lvA', 'anna'", "'lvB', 'bob'", "'lvA', 'all'"})
            Exec(app, QStringLiteral("insert into lviews (name, caption, username, props, blobno, transid) values "
                                     "(%1, '<root/>', 1, 'ab1')")
                          .arg(QString::fromLatin1(row).replace(QStringLiteral(", '"), QStringLiteral(", 'c', '"))));
    }

    // Each converted row: name|user|transid|the entry elements its document holds.
    QStringList ConvertedViews(TTransferApp& app)
    {
        QStringList out;
        for (const QString& r : Rows(app, "select name, username, transid, props from qvcustomviews order by name, "
                                          "username")) {
            const QStringList f = r.split(u'|');
            QStringList entries;
            for (const char* e : {"<v1", "<v2", "<v3"})
                if (f.value(3).contains(QLatin1String(e)))
                    entries << QString::fromLatin1(e + 1);
            out << f.mid(0, 3).join(u'|') + u'|' + entries.join(u',');
        }
        return out;
    }

    QStringList KeyColumns(TTransferApp& app, const QString& table = QStringLiteral("qvcustomviews"))
    {
        const QString schema = Pg() ? QStringLiteral("current_schema()") : QStringLiteral("database()");
        return Rows(app, QStringLiteral("select lower(k.column_name) from information_schema.table_constraints c join "
                                        "information_schema.key_column_usage k on k.constraint_name = "
                                        "c.constraint_name and k.table_schema = c.table_schema and k.table_name = "
                                        "c.table_name where c.constraint_type = 'PRIMARY KEY' and c.table_schema = %1 "
                                        "and lower(c.table_name) = '%2' order by k.ordinal_position")
                             .arg(schema, table));
    }

    // A props too long for one piece written to the entry as the platform writes it, then read
    // back: the number of rows it took and whether the whole value came back.
    QString StoreSplitProps(TTransferApp& app, const QString& sname)
    {
        QString props = QStringLiteral("<root>");
        while (props.size() < TDBManager::kPieceSize + 5000)
            props += QStringLiteral("<view name=\"v%1\"/>").arg(props.size());
        props += QStringLiteral("</root>");
        Exec(app, "insert into qvuseraccess (rname, sname, stype, blobno) values ('Sales', '" + sname + "', 't', 1)");
        const QString where = "rname = 'Sales' and sname = '" + sname + "' and stype = 't'";
        app.Dbm->WriteChunks("props", "qvuseraccess", where, props.toUtf8(), false, false);
        TStringStream back(TStreamEncoding::UTF8);
        app.Dbm->ReadMemo("props", "qvuseraccess", where, back);
        return Rows(app, "select count(*) from qvuseraccess where " + where).value(0)
               + (back.DataString() == props ? QStringLiteral(" whole") : QStringLiteral(" changed"));
    }
};

class UpgradeTableSteps : public UpgradeTableStepsBase, public ::testing::WithParamInterface<const char*> {
protected:
    const char* Kind() const override { return GetParam(); }
};

// What only PostgreSQL has.
class PgUpgradeTableSteps : public UpgradeTableStepsBase {
protected:
    const char* Kind() const override { return "PG"; }
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Servers, UpgradeTableSteps, ::testing::Values("PG", "MY"));

TEST_P(UpgradeTableSteps, TheJobStepsBringBackTheJobTablesAndWidenTheJobIds)
{
    TTransferApp* app = App();
    if (!app)
        return;
    for (const char* t : {"emaildetails", "qvimpjobs", "qvprintdetails"})
        Exec(*app, QStringLiteral("drop table %1").arg(QLatin1String(t)));
    Exec(*app, Pg() ? "alter table qvimpdatauploadjobs alter column jobid type varchar(50)"
                    : "alter table qvimpdatauploadjobs modify jobid varchar(50)");
    Exec(*app, Pg() ? "alter table qvapijobdetails alter column jobid type varchar(50)"
                    : "alter table qvapijobdetails modify jobid varchar(50)");
    Run(*app, {"addquverajobstables", "alterquverajobstables"});
    for (const char* t : {"emaildetails", "qvimpjobs", "qvprintdetails"})
        EXPECT_TRUE(TableExists(*app, QLatin1String(t))) << t;
    const QString varchar = Pg() ? QStringLiteral("character varying") : QStringLiteral("varchar");
    EXPECT_EQ(Columns(*app, "qvimpdatauploadjobs", {"jobid"}), QStringList({"jobid|" + varchar + "|100"}));
    EXPECT_EQ(Columns(*app, "qvapijobdetails", {"jobid"}), QStringList({"jobid|" + varchar + "|100"}));
    EXPECT_EQ(Columns(*app, "emaildetails", {"act_script_name", "id"}),
              QStringList({"act_script_name|" + varchar + "|100", "id|" + varchar + "|100"}));
}

TEST_P(UpgradeTableSteps, AddMissingColumnsAddsOnlyWhatATableLacks)
{
    TTransferApp* app = App();
    if (!app)
        return;
    Exec(*app, "alter table qvtasks drop column dueact");
    Exec(*app, "alter table qvdelegatedtasks drop column uroles");
    TupdateMgr m(app->Store.get());
    EXPECT_TRUE(m.AddMissingColumns("qvtasks", {"DueAct,n,1,0", "status,n,2,0"}));
    EXPECT_FALSE(m.AddMissingColumns("qvtasks", {"dueact,n,1,0"})) << "names compared without regard to case";
    EXPECT_FALSE(m.AddMissingColumns("nosuchtable", {"x,c,1,0"}));
    EXPECT_THROW(m.AddMissingColumns("qvdelegatedtasks", {"uroles,c,wide,0"}), EQvError);
    const QString numeric = Pg() ? QStringLiteral("numeric") : QStringLiteral("decimal");
    EXPECT_EQ(Columns(*app, "qvtasks", {"dueact"}), QStringList({"dueact|" + numeric + "|<null>"}));

    // The list-view and task columns, twice as an upgrade across 9.0 and 9.4 runs them: the
    // second run finds every column. The step makes uroles 50 wide; on PostgreSQL, where a new
    // application's is 100, the program's own additions after the steps widen it to that.
    Run(*app, {"addleftfields", "addleftfields"});
    const QString varchar = Pg() ? QStringLiteral("character varying") : QStringLiteral("varchar");
    EXPECT_EQ(Columns(*app, "qvdelegatedtasks", {"finalapprove", "uroles"}),
              QStringList({"finalapprove|" + varchar + "|1", "uroles|" + varchar + (Pg() ? "|100" : "|50")}));
}

TEST_P(UpgradeTableSteps, TheCustomViewsAreSplitPerListViewAndUserUnderTheNewKey)
{
    TTransferApp* app = App();
    if (!app)
        return;
    OldCustomViews(*app);
    const QStringList trace = Run(*app, {"alterqvcustomviewstable"});
    EXPECT_EQ(ConvertedViews(*app), QStringList({"lvA|anna|ab1|v1,v3", "lvB|bob|ab1|v2"})) << trace.join('\n').toStdString();
    EXPECT_EQ(KeyColumns(*app), QStringList({"name", "username", "transid", "blobno"}));
    EXPECT_EQ(Rows(*app, "select count(*) from tmp_qvcustomviews"), QStringList({"1"})) << "the copy stays";

    // A run again finds the columns and the converted rows and changes nothing.
    Run(*app, {"alterqvcustomviewstable"});
    EXPECT_EQ(ConvertedViews(*app), QStringList({"lvA|anna|ab1|v1,v3", "lvB|bob|ab1|v2"}));
}

TEST_P(UpgradeTableSteps, ARunCutOffAfterTheCustomViewsWereEmptiedConvertsFromTheCopy)
{
    TTransferApp* app = App();
    if (!app)
        return;
    OldCustomViews(*app);
    // Where DDL commits, a run cut after the emptying leaves the columns, the copy and no row.
    Exec(*app, "alter table qvcustomviews add transid varchar(30)");
    Exec(*app, "alter table qvcustomviews add username varchar(30)");
    Exec(*app, "create table tmp_qvcustomviews as select * from qvcustomviews");
    Exec(*app, "delete from qvcustomviews");
    Run(*app, {"alterqvcustomviewstable"});
    EXPECT_EQ(ConvertedViews(*app), QStringList({"lvA|anna|ab1|v1,v3", "lvB|bob|ab1|v2"}));
    EXPECT_EQ(KeyColumns(*app), QStringList({"name", "username", "transid", "blobno"}));
}

TEST_P(UpgradeTableSteps, ARunCutOffWhileTheCustomViewsWereWrittenConvertsTheViewsLeft)
{
    TTransferApp* app = App();
    if (!app)
        return;
    OldCustomViews(*app);
    Run(*app, {"alterqvcustomviewstable"});
    // The rows a cut after the first list view leaves: that view's row, which is kept as it is.
    Exec(*app, "delete from qvcustomviews where name = 'lvB'");
    Exec(*app, "update qvcustomviews set props = '<root/>' where name = 'lvA'");

    // Without a journal of a cut-off run, a copy beside converted rows is an earlier conversion's.
    Run(*app, {"alterqvcustomviewstable"});
    EXPECT_EQ(ConvertedViews(*app), QStringList({"lvA|anna|ab1|"}));

    // The run resuming the row the cut ended in converts what was not written.
    const QStringList trace = Run(*app, {"alterqvcustomviewstable"}, {}, 1);
    EXPECT_EQ(ConvertedViews(*app), QStringList({"lvA|anna|ab1|", "lvB|bob|ab1|v2"})) << trace.join('\n').toStdString();
    EXPECT_EQ(KeyColumns(*app), QStringList({"name", "username", "transid", "blobno"}));
    EXPECT_EQ(Rows(*app, "select count(*) from tmp_qvcustomviews"), QStringList({"1"}));
}

TEST_F(PgUpgradeTableSteps, TheBulkScriptFunctionsRunInTheLoginUsersSchema)
{
    TTransferApp* app = App();
    if (!app)
        return;
    Exec(*app, "drop table qvonlineconvlog");
    Exec(*app, "drop function pr_executescript_new(character varying)");
    const QStringList trace = Run(*app, {"addqvimportdefaultscripts"});
    EXPECT_TRUE(trace.filter("ERROR").isEmpty()) << trace.join('\n').toStdString();
    EXPECT_EQ(Rows(*app, QStringLiteral("select routine_name from information_schema.routines where routine_schema = "
                                        "'%1' and routine_name like 'pr_executescript%' order by 1")
                             .arg(app->Dbm->LoginUser)),
              QStringList({"pr_executescript_new", "pr_executescript_thread_new"}));

    Exec(*app, "create table upg_thr (grp varchar(5), thr numeric)");
    for (const char* g : {"C", "A", "E", "B", "D"})
        Exec(*app, QStringLiteral("insert into upg_thr (grp) values ('%1')").arg(QLatin1String(g)));
    Exec(*app, "select pr_executescript_thread_new('upg_thr', 'thr', 'grp', 4)");
    EXPECT_EQ(Rows(*app, "select grp, thr from upg_thr order by grp"),
              QStringList({"A|1", "B|2", "C|3", "D|0", "E|1"}));

    Exec(*app, "create table upg_out (id int)");
    Exec(*app, "create table upg_script (psqlquery text)");
    Exec(*app, "insert into upg_script values ('insert into upg_out values (1)')");
    Exec(*app, "insert into upg_script values ('#create table upg_made (id int)')");
    Exec(*app, "insert into upg_script values ('Insert into upg_nosuch values (1)')");
    Exec(*app, "select pr_executescript_new('upg_script')");
    EXPECT_EQ(Rows(*app, "select count(*) from upg_out"), QStringList({"1"}));
    EXPECT_TRUE(TableExists(*app, "upg_made")) << "the first character of a statement not starting with i, u or d goes";
    EXPECT_EQ(Rows(*app, "select script, tablename from qvonlineconvlog"),
              QStringList({"Insert into upg_nosuch values (1)|upg_script"}));
    EXPECT_FALSE(TableExists(*app, "upg_script"));
}

TEST_P(UpgradeTableSteps, TheHistoryTablesOfTrackedStructuresGetTheCancellationColumnsUnderTheirSchema)
{
    TTransferApp* app = App();
    if (!app)
        return;
    // A tracked structure whose tables lie in a named schema (here the application's own), and
    // one that is not tracked; both have a history table without the columns.
    const QString schema = Pg() ? app->Dbm->LoginUser : app->Name;
    auto store = [&](const QString& name, const QString& track) {
        app->Store->SetStructure("tstructs", name, name,
                                 LoadXMLData(QStringLiteral("<%1 name=\"%1\" caption=\"%1\"><%1 cat=\"tstruct\"><a1>%1</a1>"
                                                            "<a2>%1</a2><a6 track=\"%2\" ausers=\"t\" aflds=\"t\"/>"
                                                            "<a24>%3</a24></%1></%1>")
                                                 .arg(name, track, schema)),
                                 false);
        Exec(*app, QStringLiteral("create table %1history (recordid numeric(16))").arg(name));
    };
    store("upgtrk", "t");
    store("upgoff", "f");
    const QStringList trace = Run(*app, {"alterhistorytable"});
    const QString varchar = Pg() ? QStringLiteral("character varying") : QStringLiteral("varchar");
    EXPECT_EQ(Columns(*app, "upgtrkhistory", {"canceltrans", "cancelremarks"}),
              QStringList({"cancelremarks|" + varchar + "|250", "canceltrans|" + varchar + "|1"}))
        << trace.join('\n').toStdString();
    EXPECT_TRUE(Columns(*app, "upgoffhistory", {"canceltrans", "cancelremarks"}).isEmpty());

    // A second run finds both columns and sends nothing.
    const QStringList again = Run(*app, {"alterhistorytable"});
    EXPECT_TRUE(again.filter(QStringLiteral("CANCEL"), Qt::CaseInsensitive).filter("alter", Qt::CaseInsensitive).isEmpty())
        << again.join('\n').toStdString();
}

TEST_P(UpgradeTableSteps, TheStructuresAreReSavedIntoTheDefinitionTablesOnlyAfterTheStepThatMadeThem)
{
    TTransferApp* app = App();
    if (!app)
        return;
    app->Store->SetStructure("tstructs", "sales", "Sales Order", StructureFixture("sales"), false);
    const QString fields = QStringLiteral("select count(*) from qvpflds where tstruct = 'sales'");
    Run(*app, {"updatestructtables"});
    EXPECT_EQ(Rows(*app, fields), QStringList({"0"})) << "no re-save without the table step of the same run";
    Run(*app, {"createstructtables", "updatestructtables"});
    EXPECT_NE(Rows(*app, fields), QStringList({"0"}));
    Exec(*app, "delete from qvpflds");
    Run(*app, {"addfieldsfortstructprops", "updatestructtablesforquvera98"});
    EXPECT_NE(Rows(*app, fields), QStringList({"0"}));

    // A run after a cut-off one: the table step is done already and skipped, the re-save runs.
    for (const QStringList& steps : {QStringList({"createstructtables", "updatestructtables"}),
                                     QStringList({"addfieldsfortstructprops", "updatestructtablesforquvera98"})}) {
        Exec(*app, "delete from qvpflds");
        Run(*app, steps, {1}, 2);
        EXPECT_NE(Rows(*app, fields), QStringList({"0"})) << steps.join(u',').toStdString();
    }
}

// A long props lies over two blobno rows of one entry: on a new application, and on one whose
// access table still has the old key once the upgrade has been through it (twice: the second
// run finds the new key and changes nothing).
TEST_P(UpgradeTableSteps, APropsOverTwoPiecesStoresOnANewAndOnAnUpgradedApplication)
{
    TTransferApp* app = App();
    if (!app)
        return;
    const QStringList key{"rname", "sname", "stype", "blobno"};
    EXPECT_EQ(KeyColumns(*app, "qvuseraccess"), key);
    EXPECT_EQ(StoreSplitProps(*app, "snew"), "2 whole");

    // The old key, and a row of its time without a piece number.
    if (Pg()) {
        Exec(*app, "alter table qvuseraccess drop constraint qvuseraccess_pkey");
        Exec(*app, "alter table qvuseraccess alter column blobno drop not null");
    } else {
        Exec(*app, "alter table qvuseraccess drop primary key");
        Exec(*app, "alter table qvuseraccess modify blobno numeric(3) null");
    }
    Exec(*app, "delete from qvuseraccess");
    Exec(*app, "alter table qvuseraccess add primary key (rname,stype,sname)");
    Exec(*app, "insert into qvuseraccess (rname, sname, stype, props) values ('Sales', 'pold', 'p', '<root/>')");
    EXPECT_THROW(StoreSplitProps(*app, "sold"), EQvError) << "the old key holds one row per entry";
    Exec(*app, "delete from qvuseraccess where sname = 'sold'");

    const QStringList trace = Run(*app, {});
    EXPECT_EQ(KeyColumns(*app, "qvuseraccess"), key) << trace.join(u'\n').toStdString();
    EXPECT_EQ(Rows(*app, "select sname, blobno from qvuseraccess"), QStringList({"pold|1"}));
    EXPECT_EQ(StoreSplitProps(*app, "sup"), "2 whole");
    const QStringList again = Run(*app, {});
    EXPECT_FALSE(again.join(u'\n').contains("alter table qvuseraccess")) << again.join(u'\n').toStdString();
    EXPECT_EQ(KeyColumns(*app, "qvuseraccess"), key);
}
