// A really old application upgraded through the whole catalogue ends where a new one starts: a
// new application (made as Create Application makes it) loses every table and column that a step
// of a version after the floor creates or adds, gets the old layouts the conversions read, and is
// upgraded by the driver from 7.4.3.0 (the window refuses an application that old: its language
// check reads a table that came later). Its tables, columns and keys, as the server's catalogue
// shows them, are then compared with a new application's, and a new PostgreSQL application's with
// a new MariaDB one's. Every difference allowed stands in one list below with its reason.

#include "UpgradeStepsFixture.h"

#include "OldApplication.h"
#include "SchemaCatalogue.h"

#include "StringList.h"
#include "TextUtils.h"
#include "UserInterface.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uExportRRU.h"
#include "uGeneralFunctions.h"
#include "uImportRRUDef.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <QMap>
#include <QRegularExpression>
#include <QSet>

namespace {


// The application's schema as its server's catalogue shows it.
QStringList Catalogue(TTransferApp& app, TCatalogueDetail detail = TCatalogueDetail::Classes)
{
    return SchemaCatalogue(*app.Dbm, app.Kind == QLatin1String("PG"), detail);
}

QStringList Differences(const QStringList& mine, const QStringList& theirs)
{
    return SchemaDifferences(mine, theirs);
}

struct TAllowed {
    const char* where; // "PG", "MY" (upgraded against new on that server) or "PG-MY" (new against new)
    const char* line;
    const char* reason;
};

// Every difference allowed: "+" what the first schema has alone, "-" what the second has alone.
// "+ t" stands for the table t with its columns and keys, "+ t.*" for every column line of t.
const TAllowed kAllowed[] = {
    {"PG", "+ pdfprops<copy>", "the PDF conversion keeps pdfprops as it was before, under a dated name"},
    {"PG", "+ qv_mobilenotify", "addquverajobstables makes it on PostgreSQL too; a new PostgreSQL application's list has none"},
    {"PG", "+ qvctx1", "createqvptstconfig makes it on every server but Oracle in varchar; a new PostgreSQL application's list has none"},
    {"PG", "+ qvp_transcheck", "addingfieldsinqvworkflowtable makes it where missing; a new PostgreSQL application's list has none"},
    {"PG", "+ tmp_qvcustomviews", "the custom views split keeps its copy of the old rows"},
    {"PG", "+ tmp_tstructs", "the storage conversion keeps the old definitions for the way back"},
    {"PG", "+ images.img long text", "the image conversion's Oracle statements fail here: pictures stay in their text column"},
    {"PG", "+ lviews key primary key (name,username,blobno)", "createlviewtable makes the key primary key (name,username,blobno), a new application's list the key primary key (name,username,transid,blobno)"},
    {"PG", "+ quveralog.servicename text 100", "createtableforlog, createpktsandlogtables or createalterquveralogtable makes it text 100; a new application's list has no such column"},
    {"PG", "+ qvapijobdetails.scriptname text 50", "createqvexportandscripttables or addquverajobstables makes it text 50; a new application's list has no such column"},
    {"PG", "+ qvattachworkflow.condition long text", "workflowrelated makes it long text; a new application's list has no such column"},
    {"PG", "+ qvconstraints key unique (constraint_name)", "createqvconstraints writes it so; a new application's list does not"},
    {"PG", "+ qvdelegatedtasks.uroles text 50", "addcolfinalapproveindeltasks makes it text 50, a new application's list text 100"},
    {"PG", "+ qvdelegateusers.fromuser text 50", "adddelegatetable makes it text 50, a new application's list text 30"},
    {"PG", "+ qvdelegateusers.touser text 50", "adddelegatetable makes it text 50, a new application's list text 30"},
    {"PG", "+ qvlanguage.*", "createlviewtable or createalterqvlanguagetable writes it so; a new application's list does not"},
    {"PG", "+ qvpcal.inv text 20", "createlviewtable makes it text 20, a new application's list text 5"},
    {"PG", "+ qvpcal.pagename text 30", "createlviewtable makes it text 30, a new application's list text 20"},
    {"PG", "+ qvpdflanguage.compname text 30", "createlviewtable makes it text 30, a new application's list text 25"},
    {"PG", "+ qvpdflanguage.sname text 15", "createlviewtable makes it text 15, a new application's list text 16"},
    {"PG", "+ qvrelations.skey text 1", "createlviewtable makes it text 1; a new application's list has no such column"},
    {"PG", "+ qvschema.tablename text 25", "createqvschematable makes it text 25, a new application's list text 128"},
    {"PG", "+ recvpkts.mstatus text 1000", "altertableforsendrecvpkts makes it text 1000, a new application's list text 300"},
    {"PG", "+ recvpkts.status text 300", "createpktsandlogtables makes it text 300, a new application's list text 1000"},
    {"PG", "- connections.ip text 20", "a new application's list has it (text 20); alterconnectionandlogtable does not make it so"},
    {"PG", "- images.img binary", "the image conversion's Oracle statements fail here: pictures stay in their text column"},
    {"PG", "- lviews key primary key (name,username,transid,blobno)", "createlviewtable makes the key primary key (name,username,blobno), a new application's list the key primary key (name,username,transid,blobno)"},
    {"PG", "- quveralog.*", "a new application's list has later columns that no step adds here"},
    {"PG", "- qvattachworkflow.*", "a new application's list has later columns that no step adds here"},
    {"PG", "- qvaudit.mac text 20", "a new application's list has it (text 20); createpktsandlogtables, createalterqvaudittable or addmacidinqvaudittable does not make it so"},
    {"PG", "- qvaudit.nologout text 1", "a new application's list has it (text 1); createpktsandlogtables, createalterqvaudittable or addmacidinqvaudittable does not make it so"},
    {"PG", "- qvdelegatedtasks.uroles text 100", "addcolfinalapproveindeltasks makes it text 50, a new application's list text 100"},
    {"PG", "- qvdelegateusers.fromuser text 30", "adddelegatetable makes it text 50, a new application's list text 30"},
    {"PG", "- qvdelegateusers.touser text 30", "adddelegatetable makes it text 50, a new application's list text 30"},
    {"PG", "- qvlanguage.*", "a new application's list has later columns that no step adds here"},
    {"PG", "- qvpages.intview text 1", "a new application's list has it (text 1); alterqvpagestableforintelliview does not make it so"},
    {"PG", "- qvpages.shortcut text 30", "a new application's list has it (text 30); addshortcutintoqvpages does not make it so"},
    {"PG", "- qvpcal key primary key (qvpcalid)", "a new application's list has it (key primary key (qvpcalid)); createlviewtable does not make it so"},
    {"PG", "- qvpcal.inv text 5", "createlviewtable makes it text 20, a new application's list text 5"},
    {"PG", "- qvpcal.pagename text 20", "createlviewtable makes it text 30, a new application's list text 20"},
    {"PG", "- qvpdflanguage.compname text 25", "createlviewtable makes it text 30, a new application's list text 25"},
    {"PG", "- qvpdflanguage.sname text 16", "createlviewtable makes it text 15, a new application's list text 16"},
    {"PG", "- qvppopdc.showbuttons text 30", "a new application's list has it (text 30); createandaltertablesformassupdate does not make it so"},
    {"PG", "- qvscheduler.*", "a new application's list has later columns that no step adds here"},
    {"PG", "- qvscheduler key primary key (name,blobno)", "a new application's list has it (key primary key (name,blobno)); createqvscheduler or addfieldsinqvscheduler does not make it so"},
    {"PG", "- qvschema.tablename text 128", "createqvschematable makes it text 25, a new application's list text 128"},
    {"PG", "- recvpkts.mstatus text 300", "altertableforsendrecvpkts makes it text 1000, a new application's list text 300"},
    {"PG", "- recvpkts.status text 1000", "createpktsandlogtables makes it text 300, a new application's list text 1000"},
    {"PG", "- searchdef.*", "a new application's list has later columns that no step adds here"},
    {"MY", "+ pdfprops<copy>", "the PDF conversion keeps pdfprops as it was before, under a dated name"},
    {"MY", "+ tmp_qvcustomviews", "the custom views split keeps its copy of the old rows"},
    {"MY", "+ tmp_tstructs", "the storage conversion keeps the old definitions for the way back"},
    {"MY", "- qvonlineconvlog", "its step makes it on Oracle and PostgreSQL only"},
    {"MY", "+ images.img long text", "the image conversion's Oracle statements fail here: pictures stay in their text column"},
    {"MY", "+ iviewmain.expression_set text 100", "addfieldsiniviewmain makes it text 100, a new application's list text 250"},
    {"MY", "+ lviews key primary key (name,username,blobno)", "createlviewtable makes the key primary key (name,username,blobno), a new application's list the key primary key (name,username,transid,blobno)"},
    {"MY", "+ quveralog.servicename text 100", "createtableforlog, createpktsandlogtables or createalterquveralogtable makes it text 100; a new application's list has no such column"},
    {"MY", "+ qvapijobdetails.scriptname text 50", "createqvexportandscripttables or addquverajobstables makes it text 50; a new application's list has no such column"},
    {"MY", "+ qvattachworkflow.condition long text", "workflowrelated makes it long text; a new application's list has no such column"},
    {"MY", "+ qvconstraints key unique (constraint_name)", "createqvconstraints writes it so; a new application's list does not"},
    {"MY", "+ qvdelegateusers.fromuser text 50", "adddelegatetable makes it text 50, a new application's list text 30"},
    {"MY", "+ qvdelegateusers.touser text 50", "adddelegatetable makes it text 50, a new application's list text 30"},
    {"MY", "+ qvlanguage.sname text 15", "createlviewtable or createalterqvlanguagetable makes it text 15, a new application's list text 16"},
    {"MY", "+ qvpcal.inv text 20", "createlviewtable makes it text 20, a new application's list text 5"},
    {"MY", "+ qvpcal.pagename text 30", "createlviewtable makes it text 30, a new application's list text 20"},
    {"MY", "+ qvpdc.purpose text 4000", "createstructtables makes it text 4000; a new application's list has no such column"},
    {"MY", "+ qvpdflanguage.compname text 30", "createlviewtable makes it text 30, a new application's list text 25"},
    {"MY", "+ qvpdflanguage.sname text 15", "createlviewtable makes it text 15, a new application's list text 16"},
    {"MY", "+ qvpfillgrid.purpose long text", "createstructtables makes it long text; a new application's list has no such column"},
    {"MY", "+ qvpflds.*", "createstructtables writes it so; a new application's list does not"},
    {"MY", "+ qvrelations.skey text 1", "createlviewtable makes it text 1; a new application's list has no such column"},
    {"MY", "+ qvschema.tablename text 25", "createqvschematable makes it text 25, a new application's list text 64"},
    {"MY", "+ qvuserprofileimage.userimage binary", "createuserprofiletables makes it binary, a new application's list long text"},
    {"MY", "+ qvworkflow.wf_reapproval text 1", "addfieldsinqvworkflowtable makes it text 1; a new application's list has no such column"},
    {"MY", "+ recvpkts.mstatus text 1000", "altertableforsendrecvpkts makes it text 1000, a new application's list text 300"},
    {"MY", "+ recvpkts.status text 300", "createpktsandlogtables makes it text 300, a new application's list text 1000"},
    {"MY", "- images.img binary", "the image conversion's Oracle statements fail here: pictures stay in their text column"},
    {"MY", "- iviewmain.expression_set text 250", "addfieldsiniviewmain makes it text 100, a new application's list text 250"},
    {"MY", "- lviews key primary key (name,username,transid,blobno)", "createlviewtable makes the key primary key (name,username,blobno), a new application's list the key primary key (name,username,transid,blobno)"},
    {"MY", "- quveralog.*", "a new application's list has later columns that no step adds here"},
    {"MY", "- qvdelegateusers.fromuser text 30", "adddelegatetable makes it text 50, a new application's list text 30"},
    {"MY", "- qvdelegateusers.touser text 30", "adddelegatetable makes it text 50, a new application's list text 30"},
    {"MY", "- qvlanguage.sname text 16", "createlviewtable or createalterqvlanguagetable makes it text 15, a new application's list text 16"},
    {"MY", "- qvmwslog.db_conntime number", "a new application's list has it (number); addquveramobiletablechanges does not make it so"},
    {"MY", "- qvpcal key primary key (qvpcalid)", "a new application's list has it (key primary key (qvpcalid)); createlviewtable does not make it so"},
    {"MY", "- qvpcal.inv text 5", "createlviewtable makes it text 20, a new application's list text 5"},
    {"MY", "- qvpcal.pagename text 20", "createlviewtable makes it text 30, a new application's list text 20"},
    {"MY", "- qvpdc.*", "a new application's list has later columns that no step adds here"},
    {"MY", "- qvpdflanguage.compname text 25", "createlviewtable makes it text 30, a new application's list text 25"},
    {"MY", "- qvpdflanguage.sname text 16", "createlviewtable makes it text 15, a new application's list text 16"},
    {"MY", "- qvpexchange.emptyfolder text 200", "a new application's list has it (text 200); createtablesforqdxinmysql does not make it so"},
    {"MY", "- qvpfillgrid.*", "a new application's list has later columns that no step adds here"},
    {"MY", "- qvpflds.*", "a new application's list has later columns that no step adds here"},
    {"MY", "- qvpgenmaps.*", "a new application's list has later columns that no step adds here"},
    {"MY", "- qvpmdmaps.*", "a new application's list has later columns that no step adds here"},
    {"MY", "- qvptstructs.*", "a new application's list has later columns that no step adds here"},
    {"MY", "- qvscheduler key primary key (name,blobno)", "a new application's list has it (key primary key (name,blobno)); createqvscheduler or addfieldsinqvscheduler does not make it so"},
    {"MY", "- qvschema.tablename text 64", "createqvschematable makes it text 25, a new application's list text 64"},
    {"MY", "- qvsms.createdon date", "a new application's list has it (date); addtablesfordotnetchanges does not make it so"},
    {"MY", "- qvuserprofileimage.userimage long text", "createuserprofiletables makes it binary, a new application's list long text"},
    {"MY", "- recvpkts.mstatus text 300", "altertableforsendrecvpkts makes it text 1000, a new application's list text 300"},
    {"MY", "- recvpkts.status text 1000", "createpktsandlogtables makes it text 300, a new application's list text 1000"},
    {"PG-MY", "- connectno", "MariaDB numbers connections through a table of its own"},
    {"PG-MY", "- qv_mobilenotify", "the mobile session tables of a new application leave it out on PostgreSQL only"},
    {"PG-MY", "- qvctx1", "the web tables of a new application bring it on MariaDB (and Oracle), not on PostgreSQL"},
    {"PG-MY", "- qvp_transcheck", "a new MariaDB application's list makes it after qvprops; the PostgreSQL list has none"},
    {"PG-MY", "+ importdatadetails.infile number", "the PostgreSQL list names the column infile, the MariaDB list inptfile"},
    {"PG-MY", "+ qvdsignmail key primary key (qvpmailid)", "qvpmailid is the primary key on PostgreSQL, a unique key on MariaDB"},
    {"PG-MY", "+ qvonlineconvlog.errmsg text 8000", "the message is 8000 wide on PostgreSQL, 4000 on MariaDB"},
    {"PG-MY", "+ qvschema.tablename text 128", "the table name is 128 wide on PostgreSQL, 64 on MariaDB"},
    {"PG-MY", "- connectinfo key primary key (connectno)", "MariaDB numbers connections through a table of its own"},
    {"PG-MY", "- importdatadetails.inptfile number", "the PostgreSQL list names the column infile, the MariaDB list inptfile"},
    {"PG-MY", "- inbound key unique (inboundid)", "MariaDB's generated key is declared unique; PostgreSQL's numbers come from inbound_seq"},
    {"PG-MY", "- outbound key unique (outboundid)", "MariaDB's generated key is declared unique; PostgreSQL's numbers come from outbound_seq"},
    {"PG-MY", "- qvdsignmail key unique (qvpmailid)", "qvpmailid is the primary key on PostgreSQL, a unique key on MariaDB"},
    {"PG-MY", "- qvmwslog.db_conntime number", "the PostgreSQL mobile log has no db_conntime column"},
    {"PG-MY", "- qvonlineconvlog.errmsg text 4000", "the message is 8000 wide on PostgreSQL, 4000 on MariaDB"},
    {"PG-MY", "- qvschema.tablename text 64", "the table name is 128 wide on PostgreSQL, 64 on MariaDB"},
    {"PG-MY", "- qvsms key unique (recordid)", "MariaDB's generated key is declared unique; PostgreSQL's numbers come from Qvsms_seq"},
};

bool Covers(const QString& entry, const QString& line)
{
    if (entry == line)
        return true;
    if (entry.endsWith(QLatin1String(".*")))
        return line.startsWith(entry.left(entry.size() - 1));
    return entry.indexOf(u' ', 2) < 0 && (line.startsWith(entry + u'.') || line.startsWith(entry + u' '));
}

// The differences no entry of where allows, and the entries of where that allow none.
QStringList NotAllowed(const char* where, const QStringList& differences)
{
    QStringList out;
    QSet<QString> used;
    for (const QString& d : differences) {
        bool covered = false;
        for (const TAllowed& a : kAllowed)
            if (QLatin1String(a.where) == QLatin1String(where) && Covers(QLatin1String(a.line), d)) {
                covered = true;
                used << QLatin1String(a.line);
            }
        if (!covered)
            out << d;
    }
    for (const TAllowed& a : kAllowed)
        if (QLatin1String(a.where) == QLatin1String(where) && !used.contains(QLatin1String(a.line)))
            out << QStringLiteral("allowed, not met: ") + QLatin1String(a.line);
    return out;
}

class FreshEqualsUpgraded : public UpgradeStepsTest {
protected:
    // The application made as old as 7.4.3.0 and upgraded through the whole catalogue.
    void UpgradeFromTheFloor()
    {
        const QStringList drops = OldApplicationStatements(IsPg());
        // Again, for the tables that others named in their foreign keys.
        for (int round = 0; round < 3; ++round)
            Prepare(drops);
        for (const auto& [step, objects] : OldApplicationObjects())
            for (const QString& o : objects)
                if (!o.contains(u'.')) {
                    ASSERT_TRUE(Rows(QStringLiteral("select count(*) from information_schema.tables where "
                                                    "table_schema = ")
                                     + (IsPg() ? QStringLiteral("current_schema()") : QStringLiteral("database()"))
                                     + QStringLiteral(" and lower(table_name) = '") + o + u'\'')
                                == QStringList({"0"}))
                        << o.toStdString() << " of " << step.toStdString();
                }
        const QStringList traces = RunCatalogue(QStringLiteral("7.4.3.0"));
        // The definitions were converted and saved back, not lost on the way.
        EXPECT_FALSE(traces.filter(QStringLiteral("Upgrading TStruct Customer")).isEmpty());
        for (int i = 0; i < traces.size(); ++i)
            if (traces[i].contains(QStringLiteral("Error in upgrading")))
                ADD_FAILURE() << traces.mid(std::max(0, i - 6), 7).join(u'\n').toStdString();
        // Every statement that failed left something undone; a clean run has none.
        if (FailedStatements != 0) {
            QFile log(App->Dbm->gf->DoDebug->Qvp_logfname);
            const QString text = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
            ADD_FAILURE() << FailedStatements << " statements failed:\n"
                          << QStringList(text.split(u'\n').filter(QStringLiteral("Upgrade step "))).join(u'\n').toStdString();
        }
    }
};

class NewSchemasOfBothServers : public TransferTest {};

} // namespace

INSTANTIATE_TEST_SUITE_P(Servers, FreshEqualsUpgraded, ::testing::Values("PG", "MY"));

TEST_P(FreshEqualsUpgraded, AReallyOldApplicationUpgradedHasTheTablesColumnsAndKeysOfANewOne)
{
    UpgradeFromTheFloor();
    if (HasFatalFailure())
        return;
    TTransferApp* fresh = NewApp(App->Server, GetParam());
    ASSERT_NE(fresh, nullptr);
    const QStringList differences =
        Differences(Catalogue(*App, TCatalogueDetail::Full), Catalogue(*fresh, TCatalogueDetail::Full));
    EXPECT_EQ(NotAllowed(GetParam(), differences), QStringList()) << differences.join(u'\n').toStdString();
}

TEST_P(FreshEqualsUpgraded, ARoleExportedFromAReallyOldApplicationUpgradedImportsIntoANewOne)
{
    UpgradeFromTheFloor();
    if (HasFatalFailure())
        return;
    TRecorderUI rec;
    TScopedUI scope(rec);
    Exec(*App, QStringLiteral("insert into qvusergroups (groupno, groupname, userroles, actflag, roletype) values "
                              "(5, 'clerk', 'default', 'T', 'approver')"));
    // The role travels with every column of its row.
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    {
        TfmExportRRU f;
        f.Qvpro = App->Store.get();
        f.ProgressWaitMs = 0;
        f.show();
        f.edFolderName->setText(out.path());
        f.chkCompress->setChecked(false);
        for (int i = 0; i < f.lvRoles->topLevelItemCount(); ++i)
            if (f.lvRoles->topLevelItem(i)->text(1) == u"clerk")
                f.lvRoles->topLevelItem(i)->setCheckState(0, Qt::Checked);
        f.btnExport->click();
        ASSERT_EQ(f.Status(), "Export Successfully Completed") << rec.Texts().join(" | ").toStdString();
    }
    TTransferApp* fresh = NewApp(App->Server, GetParam());
    ASSERT_NE(fresh, nullptr);
    TStringList names;
    names.Add(QStringLiteral("clerk"));
    TImportRRUDef engine(fresh->Store.get(), false);
    engine.FImpDir = out.path() + QStringLiteral("/Export");
    engine.SelectedRole = &names;
    engine.DoImportRRU();
    EXPECT_EQ(TransferTest::Rows(*fresh, QStringLiteral("select groupno, groupname, userroles, actflag, roletype from "
                                                        "qvusergroups where groupname = 'clerk'")),
              QStringList({"5|clerk|default|T|approver"}));
}

TEST_F(NewSchemasOfBothServers, ANewPostgreSqlApplicationHasTheSchemaOfANewMariaDbOne)
{
    QV_REQUIRE_SERVER(pgServer, "PG");
    QV_REQUIRE_SERVER(myServer, "MY");
    TTransferApp* pg = NewApp(pgServer, "PG");
    TTransferApp* my = NewApp(myServer, "MY");
    ASSERT_TRUE(pg && my);
    const QStringList differences = Differences(Catalogue(*pg), Catalogue(*my));
    EXPECT_EQ(NotAllowed("PG-MY", differences), QStringList()) << differences.join(u'\n').toStdString();
}
