// The job, user, sequence, log, site and workflow steps run by the driver on applications of
// the test servers, from old layouts made from a new application: the columns and rows the
// steps leave (MariaDB sessions take the MS SQL and MySQL forms, PostgreSQL the varchar form with
// its own date-time and long-text types), and a second run that changes nothing.

#include "UpgradeStepsFixture.h"

#include "StructureRows.h"
#include "UserInterface.h"
#include "XmlDoc.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uUpdateMgr.h"

#include <optional>

namespace {

// One catalogue row under test: what the fixture does first, and "table.column" with the type
// expected afterwards on MariaDB and on PostgreSQL ("" for a column that must not exist, "-"
// for one not looked at on that server).
struct TCheck {
    // Written as one table name, a dot and one column name, because Type splits it at the dot. The
    // case of the letters is kept as the steps' own statements have it, as in
    // QVDELEGATEUSERS.fromdate.
    const char* column;
    // Compared as exact text with what ColumnType returns. Character types carry their width, but
    // decimal and numeric stand without precision or scale, so a change of those does not show
    // here.
    const char* my;
    const char* pg;
};

// The steps of one case go to the driver in a single call, and the checks are read only after the
// last of them. The cases share one application, so a case sees what the earlier ones left behind.
struct TStepCase {
    QStringList steps;
    const char* version;
    // SQL that takes the tables back to the old layout. A plain "drop column" needs the column to
    // be there at that moment, from the new application or from an earlier case. An empty list
    // means the case starts from what is already there.
    QStringList prepare;
    std::vector<TCheck> checks;
};

// One-character flags as MariaDB reports them; the PostgreSQL side of the same checks spells out
// "character varying(1)".
const char* const kVarchar1My = "varchar(1)";

// The flag picks only the dialect of the preparing statements. Both expected types are present in
// each check whichever server is used, and the test chooses between them. The returned checks hold
// pointers to string literals, so they stay valid after the function ends.
std::vector<TStepCase> Cases(bool pg)
{
    // Narrowed to four characters so that the widening to varchar(30) can be seen. PostgreSQL
    // refuses the change if a stored prefix is longer than four characters, so the rows present
    // must fit.
    const QString narrowSeq = pg ? "alter table sequence alter column prefix type char(4)"
                                 : "alter table sequence modify prefix char(4)";
    // Needs the usersequence table to exist, which the createusersequencetable case sees to just
    // before the case that uses this statement.
    const QString narrowUserSeq = pg ? "alter table usersequence alter column prefix type varchar(4)"
                                     : "alter table usersequence modify prefix varchar(4)";
    // Starts the column at 30 so that the 250 expected after workflowrelated can only come from
    // the step.
    const QString narrowGroup = pg ? "alter table connections alter column usergroup type varchar(30)"
                                   : "alter table connections modify usergroup varchar(30)";
    // The order of the rows matters. createpdfimagetable leaves PDFIMAGE.pdfname at 20 characters,
    // and alterpdfimagetable, which prepares nothing, must find that table and take the column to
    // 50. An empty expectation demands absence: qvpages.webpage is added by the preparation and
    // must be gone afterwards, inbound must not be made on either server, and
    // qvp_reportjobs.sjobid, dropped on both, must return on MariaDB only. Where the two servers
    // need different preparing SQL, as for seq_unique, a constraint on one and an index on the
    // other, the choice is made in the row.
    return {
        {{"update7760"}, "7.7.6.0",
         {"alter table qvpages drop column category", "alter table qvusers drop column pageaccess",
          "alter table connections drop column pageaccess"},
         {{"qvpages.category", "varchar(30)", "character varying(30)"}, {"qvusers.pageaccess", "varchar(250)", "character varying(250)"},
          {"connections.pageaccess", "varchar(250)", "character varying(250)"}}},
        {{"update7763"}, "7.7.6.4", {"alter table qvtasks drop column dueby"}, {{"qvtasks.dueby", "datetime", "timestamp without time zone"}}},
        {{"alterqvtaskstable"}, "7.7.6.7", {"alter table qvtasks drop column app_level"},
         {{"qvtasks.app_level", "decimal", "numeric"}}},
        {{"createreportingto"}, "7.7.7.1", {"alter table qvtasks drop column reportingto"},
         {{"qvtasks.reportingto", "varchar(30)", "character varying(30)"}}},
        {{"alterqvusertable"}, "7.7.9.0",
         {"alter table qvusers drop column isfirsttime", "alter table qvusers drop column webskin",
          "alter table qvusers drop column send", "alter table qvpkt drop column pktname"},
         {{"qvusers.isfirsttime", kVarchar1My, "character varying(1)"}, {"qvusers.webskin", "varchar(25)", "character varying(25)"},
          {"qvusers.send", kVarchar1My, "character varying(1)"}, {"qvpkt.pktname", "varchar(50)", "character varying(50)"}}},
        {{"addactiveflag"}, "7.7.9.6",
         {"alter table qvusers drop column actflag", "alter table qvuseraccess drop column actflag",
          "alter table qvusergroups drop column actflag", "alter table qvpages add webpage varchar(1)"},
         {{"qvusers.actflag", kVarchar1My, "character varying(1)"}, {"qvuseraccess.actflag", kVarchar1My, "character varying(1)"},
          {"qvusergroups.actflag", kVarchar1My, "character varying(1)"}, {"qvpages.webpage", "", ""}}},
        {{"createcolumnimportstruct"}, "8.2.3.0", {"alter table qvusers drop column importstruct"},
         {{"qvusers.importstruct", kVarchar1My, "character varying(1)"}}},
        {{"createtableforlog"}, "8.2.4.0",
         {"drop table if exists quveralog", "alter table qvusers drop column logintry",
          "alter table qvprops drop column maxlogintry"},
         {{"quveralog.calledon", "datetime", "timestamp without time zone"}, {"qvusers.logintry", "decimal", "numeric"},
          {"qvprops.maxlogintry", "decimal", "numeric"}}},
        {{"adddelegatetable"}, "7.7.6.4", {"drop table if exists QVDELEGATEUSERS"},
         {{"QVDELEGATEUSERS.fromdate", "datetime", "timestamp without time zone"}, {"QVDELEGATEUSERS.touser", "varchar(50)", "character varying(50)"}}},
        {{"adddelegatedtaskstable"}, "7.7.6.7", {"drop table if exists qvDelegatedTasks"},
         {{"qvDelegatedTasks.recordid", "decimal", "numeric"}, {"qvDelegatedTasks.del_user", "varchar(30)", "character varying(30)"}}},
        {{"createfillgriddeftable"}, "7.6.6.0", {"drop table if exists fillgriddef"},
         {{"fillgriddef.colsize", "varchar(150)", "character varying(150)"}}},
        {{"createpopupsizes"}, "7.7.7.0", {"drop table if exists popupsizes"}, {{"popupsizes.tlhw", "varchar(25)", "character varying(25)"}}},
        {{"createmultiselecttables"}, "7.7.7.1",
         {"drop table if exists qvpselectionc", "drop table if exists qvpselectionn", "drop table if exists qvpselectiond"},
         {{"qvpselectionc.selection", "varchar(25)", "character varying(25)"}, {"qvpselectionn.selection", "decimal", "numeric"},
          {"qvpselectiond.selection", "datetime", "timestamp without time zone"}}},
        {{"createusersequencetable"}, "7.7.9.2",
         {"drop table if exists usersequence", narrowSeq,
          pg ? "alter table sequence drop constraint seq_unique" : "alter table sequence drop index seq_unique"},
         {{"usersequence.prefix", "varchar(4)", "character varying(4)"}, {"sequence.prefix", "varchar(30)", "character varying(30)"}}},
        {{"altersequencetable"}, "7.7.9.3", {narrowSeq, narrowUserSeq},
         {{"usersequence.prefix", "varchar(30)", "-"}, {"sequence.prefix", "varchar(30)", "character varying(30)"}}},
        {{"languageupdate"}, "7.7.9.5", {"drop table if exists qvlangsource", "alter table qvlanguage drop column dispname"},
         {{"qvlangsource.fontsize", "decimal", "numeric"}, {"qvlanguage.dispname", "varchar(75)", "character varying(75)"}}},
        {{"createqvconstraints"}, "7.8.1.5", {"drop table if exists qvconstraints"},
         {{"qvconstraints.msg", "varchar(200)", "character varying(200)"}}},
        {{"createerrorlogtable"}, "7.6.4.3", {"drop table if exists qverrorlog"},
         {{"qverrorlog.errormsg", "varchar(250)", "character varying(250)"}, {"qverrorlog.eventdate", "datetime", "timestamp without time zone"}}},
        {{"alterconnectiontable"}, "7.7.1.0",
         {"alter table connections drop column groupno", "alter table connections drop column userroles"},
         {{"connections.groupno", "decimal", "numeric"}, {"connections.userroles", "varchar(250)", "character varying(250)"}}},
        {{"createqvsites"}, "8.1.3.0", {"drop table if exists qvsites"}, {{"qvsites.siteno", "decimal", "numeric"}}},
        {{"createprintprmstable"}, "8.2.7.0", {"drop table if exists printprms", "drop table if exists structlock"},
         {{"printprms.prms", "varchar(250)", "character varying(250)"}, {"structlock.lockedon", "varchar(25)", "character varying(25)"}}},
        // The step makes recvpkts.status 300 wide; the pass after the steps gives it a new application's 1000.
        {{"createpktsandlogtables"}, "8.2.10.0",
         {"drop table if exists sendpkts", "drop table if exists recvpkts", "drop table if exists qvaudit"},
         {{"sendpkts.status", "varchar(7)", "character varying(7)"}, {"recvpkts.status", "varchar(1000)", "character varying(1000)"},
          {"qvaudit.logouttime", "datetime", "timestamp without time zone"}, {"quveralog.calledon", "datetime", "-"}}},
        {{"createtablesforqdxinmssql"}, "8.5.6.0", {"drop table if exists inbound"}, {{"inbound.filename", "", ""}}},
        {{"createuserprofiletables"}, "8.1.1.0",
         {"drop table if exists qvuserprofile", "drop table if exists qvuserprofileimage"},
         {{"qvuserprofile.userprofile", "longtext(4294967295)", "text"}, {"qvuserprofileimage.userimage", "blob(65535)", "text"}}},
        {{"createqvmessagetable"}, "8.1.0.1", {"drop table if exists QVMESSAGE", "drop table if exists QVMESSAGE_ARCHIVE"},
         {{"QVMESSAGE.message", "varchar(4000)", "character varying(4000)"},
          {"QVMESSAGE_ARCHIVE.msgid", "decimal", "numeric"}}},
        {{"createandalterservicetables", "createqvexportandscripttables", "createqvimporttables",
          "updateqvusersforrepostgenmap"},
         "10.9.0.0",
         {"drop table if exists QvExportjobs", "drop table if exists QvExportJobsException",
          "drop table if exists QVPRINTJOBS", "drop table if exists QVSCRIPTJOBS", "drop table if exists QVSCRIPTDEF",
          "drop table if exists QVP_MAILJOBS", "drop table if exists QVAPIJOBDETAILS",
          "drop table if exists QVIMPORTDEF", "drop table if exists QVIMPORTJOBS",
          "drop table if exists QvRepostGenmaps", "drop table if exists QvRepostGenmapsRecDetails",
          "alter table qvusers drop column repostgenmap", "alter table qvprinting drop column source",
          "alter table qvprinting drop column jobname", "alter table qvp_reportjobs drop column sjobid"},
         {{"QvExportjobs.recordid", "decimal", "numeric"}, {"QvExportJobsException.errormsg", "varchar(1000)", "character varying(1000)"},
          {"QVSCRIPTDEF.script", "text(65535)", "text"}, {"QVP_MAILJOBS.senton", "datetime", "timestamp without time zone"},
          {"QVAPIJOBDETAILS.responsestr", "text(65535)", "text"}, {"QVIMPORTJOBS.jobdate", "datetime", "timestamp without time zone"},
          {"QVIMPORTDEF.impprocessmode", "decimal", "numeric"}, {"QvRepostGenmaps.reccnt", "int", "numeric"},
          {"QvRepostGenmaps.fromdt", "datetime", "timestamp without time zone"},
          {"QvRepostGenmapsRecDetails.errmsg", "varchar(2000)", "character varying(2000)"},
          {"qvusers.repostgenmap", kVarchar1My, "character varying(1)"},
          {"qvprinting.source", kVarchar1My, "character varying(1)"},
          {"qvprinting.jobname", "varchar(30)", "character varying(30)"},
          {"qvp_reportjobs.sjobid", "varchar(50)", ""}}},
        {{"alterpublishpropstable"}, "9.6.0.0", {"alter table publishprops drop column uploadtype"},
         {{"publishprops.uploadtype", "varchar(4)", ""}}},
        {{"createqvscheduler"}, "7.6.1.12", {"drop table if exists QVSCHEDULER"},
         {{"QVSCHEDULER.props", "text(65535)", "text"}, {"QVSCHEDULER.time", "varchar(15)", "character varying(15)"}}},
        {{"creategraphtable"}, "7.6.1.14", {"drop table if exists QVGRAPHCOLS"},
         {{"QVGRAPHCOLS.filtercolumn", "varchar(25)", "character varying(25)"},
          {"QVGRAPHSETTING.formborderstyle", "decimal", "-"}}},
        {{"createpdfimagetable"}, "7.6.3.0", {"drop table if exists PDFIMAGE"},
         {{"PDFIMAGE.img", "blob(65535)", "bytea"}, {"PDFIMAGE.pdfname", "varchar(20)", "character varying(20)"}}},
        {{"alterpdfimagetable"}, "7.7.3.0", {}, {{"PDFIMAGE.pdfname", "varchar(50)", "character varying(50)"}}},
        {{"createqvcustomviews"}, "7.6.4.4", {"drop table if exists qvcustomviews"},
         {{"qvcustomviews.props", "text(65535)", "text"}, {"qvcustomviews.blobno", "decimal", "numeric"}}},
        {{"alterprintstable"}, "7.7.1.0", {}, {{"prints.name", "-", "-"}}},
        {{"workflowrelated"}, "7.7.5.0",
         {"alter table qvusers drop column reportingto", "alter table qvusergroups drop column roletype", narrowGroup,
          "alter table connections drop column appvars"},
         {{"qvusers.reportingto", "varchar(30)", "character varying(30)"}, {"qvusergroups.roletype", "varchar(30)", "character varying(30)"},
          {"connections.usergroup", "varchar(250)", "character varying(250)"}, {"connections.appvars", "text(65535)", "text"}}},
    };
}

// Adds to the shared fixture only the reading of a column's type from the joined "table.column"
// form used in the checks.
class JobsToSitesOnServer : public UpgradeStepsTest {
protected:
    // "qvpages.category" becomes ColumnType("qvpages", "category"). The text must contain a dot,
    // since the second part is read without looking at how many there are. The checks count on an
    // empty result for a column that does not exist.
    QString Type(const QString& tableColumn)
    {
        const QStringList p = tableColumn.split(u'.');
        return ColumnType(p[0], p[1]);
    }
};

} // namespace

// Works in two passes over one list of cases. The first prepares, runs and checks case by case;
// the second runs all the steps again on the finished tables and compares the column types from
// before and after.
TEST_P(JobsToSitesOnServer, EachStepLeavesItsColumnsAndASecondRunChangesNothing)
{
    // Built once and used for both passes, so the two snapshots below list the same columns in the
    // same order and can be compared as whole lists.
    const std::vector<TStepCase> cases = Cases(IsPg());
    for (const TStepCase& c : cases) {
        // Puts the step names into the failure messages of this round of the loop; the type check
        // alone would name just the column.
        SCOPED_TRACE(c.steps.join(',').toStdString());
        Prepare(c.prepare);
        // The trace lines serve only as the explanation printed when a type differs.
        const QStringList traces = RunSteps(c.steps, QLatin1String(c.version));
        for (const TCheck& k : c.checks) {
            const char* want = IsPg() ? k.pg : k.my;
            // Skips "-" but not the empty text, which goes on to the comparison and so requires
            // the column to be missing. The alterprintstable case has "-" for both servers, so in
            // this pass it runs its step without looking at a column.
            if (QLatin1String(want) == QLatin1String("-"))
                continue;
            // An EXPECT, so one wrong column does not hide the results of the columns and cases
            // after it.
            EXPECT_EQ(Type(QLatin1String(k.column)), QLatin1String(want)) << k.column << "\n"
                                                                         << traces.join('\n').toStdString();
        }
    }
    // Everything once more: the tables look as they did.
    QStringList before, after;
    // Taken after the whole first pass, not after each case. PDFIMAGE.pdfname is listed by two
    // cases, which expected 20 and then 50 characters; here it reads 50 both times. Columns marked
    // "-" are included, because staying the same needs no expected type.
    for (const TStepCase& c : cases)
        for (const TCheck& k : c.checks)
            before << QLatin1String(k.column) + '=' + Type(QLatin1String(k.column));
    // No Prepare here: the steps must meet tables that already have their columns. Preparing again
    // would drop the columns and turn this into a repeat of the first pass.
    for (const TStepCase& c : cases)
        RunSteps(c.steps, QLatin1String(c.version));
    for (const TStepCase& c : cases)
        for (const TCheck& k : c.checks)
            after << QLatin1String(k.column) + '=' + Type(QLatin1String(k.column));
    // Covers the types of the listed columns. Rows, and columns that no case lists, are outside
    // this comparison.
    EXPECT_EQ(after, before);
}

// Runs each TEST_P of this fixture once per server, including those defined further down, since
// GoogleTest does not mind whether they come before or after this line.
INSTANTIATE_TEST_SUITE_P(Servers, JobsToSitesOnServer, ::testing::Values("PG", "MY"));

// Several scenes run one after another on the same application, and later ones use rows of earlier
// ones: the users inserted first supply the build values that the workflow check reads.
TEST_P(JobsToSitesOnServer, TheStepsThatMoveRowsLeaveWhatAUserWouldCheck)
{
    // The schema name that createqvschematable is expected to write beside each structure.
    const QString project = App->Dbm->Connection->ProjectName;
    // "ghost" is a group row without a user and must disappear. The two new users differ on
    // purpose: one has a group and the other an empty one, and both need a row afterwards.
    Prepare({"delete from qvuserlevelgroups", "insert into qvuserlevelgroups (username, usergroup) values ('ghost', 'x')",
             "insert into qvusers (username, usergroup, build) values ('clerk', 'sales', 'T')",
             "insert into qvusers (username, usergroup, build) values ('temp', '', 'F')"});
    RunSteps({"workflowrelated"}, "7.7.5.0");
    const QStringList users = Rows("select username, usergroup from qvusers order by username");
    // The two users inserted above and at least one the application already had. Stopping here
    // keeps the next comparison from passing on two empty lists.
    ASSERT_GE(users.size(), 3);
    // Comparing the complete sorted lists also catches a user with two rows, which a search for
    // single rows would miss.
    EXPECT_EQ(Rows("select username, usergroup from qvuserlevelgroups order by username"), users)
        << "one fresh row per user, the old ones gone";
    // Counts the rows that break the rule, so 0 is the good result. The clock may differ by an
    // hour at most: a start time written for a zone two hours away would be 7200 seconds off and
    // be counted.
    EXPECT_EQ(Rows(IsPg() ? "select count(*) from qvuserlevelgroups where startdate is null or enddate is not null "
                            "or abs(extract(epoch from (startdate - localtimestamp))) > 3600"
                          : "select count(*) from qvuserlevelgroups where startdate is null or enddate is not null "
                            "or abs(timestampdiff(second, startdate, now())) > 3600"),
              QStringList({"0"}))
        << "the server's time";

    // Extra user fields listed in the old layout become character fields as wide as their user
    // columns, numbered in order; a name that is no user column is left alone.
    Prepare({"drop table if exists qvtempuserfields", "create table qvtempuserfields (fldname varchar(50))",
             "insert into qvtempuserfields (fldname) values ('email')",
             "insert into qvtempuserfields (fldname) values ('nosuch')",
             "insert into qvtempuserfields (fldname) values ('pageaccess')",
             "alter table qvusers drop column workflow"});
    // The preparation also dropped qvusers.workflow, so this run has to add that column as well as
    // complete the field list.
    RunSteps({"updateforaddfields"}, "7.7.6.4");
    // email gets number 1 and pageaccess number 2, with the widths 50 and 250 of their user
    // columns. nosuch stands between them but uses up no number, and its three new values stay
    // null.
    EXPECT_EQ(Rows("select fldname, fldtype, fldwidth, fldordno from qvtempuserfields order by fldname"),
              QStringList({"email|C|50|1", "nosuch|<null>|<null>|<null>", "pageaccess|C|250|2"}));
    // Counts users whose workflow differs from their build. The coalesce makes two nulls equal and
    // a null unlike a value; with a bare <> such rows would compare as null and drop out of the
    // count unseen.
    EXPECT_EQ(Rows("select count(*) from qvusers where coalesce(workflow, '-') <> coalesce(build, '-')"),
              QStringList({"0"}));

    // Every structure is mapped to the application's schema, and 8.2.3.0 takes those rows out
    // again, leaving the rows of other schemas.
    Prepare({"delete from qvschema", "delete from tstructs",
             "insert into tstructs (name, caption, blobno) values ('sales', 'Sales', 1)",
             "insert into tstructs (name, caption, blobno) values ('stock', 'Stock', 1)",
             "insert into tstructs (name, caption, blobno) values ('stock', 'Stock', 2)",
             "insert into qvschema (transid, schemaname) values ('other', 'elsewhere')"});
    RunSteps({"createqvschematable"}, "7.7.2.0");
    // stock has two rows in tstructs, with blobno 1 and 2, but must be mapped once.
    EXPECT_EQ(Rows("select transid, schemaname from qvschema order by transid"),
              QStringList({"other|elsewhere", "sales|" + project, "stock|" + project}));
    // Works on the rows the previous step left, so nothing may be prepared in between.
    RunSteps({"deletefromqvschema"}, "8.2.3.0");
    EXPECT_EQ(Rows("select transid, schemaname from qvschema order by transid"), QStringList({"other|elsewhere"}));

    // The attachment condition moves into its new column (on MariaDB with the reserved word quoted).
    Prepare({IsPg() ? "alter table qvattachworkflow add condition text"
                    : "alter table qvattachworkflow add `condition` text",
             "alter table qvattachworkflow drop column wf_condition",
             IsPg() ? "insert into qvattachworkflow (wkid, transid, condition, blobno) values ('w1', 'sales', 'amount > 10', 1)"
                    : "insert into qvattachworkflow (wkid, transid, `condition`, blobno) values ('w1', 'sales', 'amount > 10', 1)"});
    RunSteps({"updateqvattachworkflow"}, "8.0.0.0");
    // Reads the whole table, so the row inserted above must be the only one the application has.
    EXPECT_EQ(Rows("select wkid, wf_condition from qvattachworkflow"),
              QStringList({"w1|amount > 10"}));
}

// Saves small definitions through the store, adds the form and print rows that point to them, runs
// the steps and reads the definitions back. The steps change attributes inside the stored XML, so
// there are no columns to look at.
TEST_P(JobsToSitesOnServer, TheDefinitionStepsSetTheirFlagsAndAlignments)
{
    TQvProvider& store = *App->Store;
    App->Dbm->gf->userroles = "default";
    // Parses the XML text and saves it under the given type and name. The root of each definition
    // below repeats the name and caption passed beside it.
    auto put = [&store](const char* type, const char* name, const char* caption, const char* xml) {
        store.SetStructure(QLatin1String(type), QLatin1String(name), QLatin1String(caption), LoadXMLData(QLatin1String(xml)),
                           false);
    };
    // Neither structure starts with a pdf or pform attribute, so what is read at the end was
    // written by the steps.
    put("tstructs", "sales", "Sales", "<root name=\"sales\" caption=\"Sales\"/>");
    put("tstructs", "stock", "Stock", "<root name=\"stock\" caption=\"Stock\"/>");
    // Each column is one case: c1 has type c with the wrong side set, c2 an upper-case N and no
    // alignment, c3 "Numeric" with Right already set, c4 nothing at all, and c5 is a parameter,
    // not a column.
    put("iviews", "iv", "Iv",
        "<root name=\"iv\" caption=\"Iv\"><c1 cat=\"querycol\"><a4>c</a4><a14>Right</a14></c1>"
        "<c2 cat=\"column\"><a4>N</a4></c2><c3 cat=\"querycol\"><a4>Numeric</a4><a14>Right</a14></c3>"
        "<c4 cat=\"querycol\"/><c5 cat=\"params\"><a4>c</a4></c5></root>");
    // The PDF forms name their structure plainly as "sales", while the print has "tsales" in
    // sname; both must lead to the same structure. Nothing points to stock, which makes it the
    // counterexample.
    Prepare({"delete from pdfprops", "delete from prints",
             "insert into pdfprops (name, caption, blobno, transid) values ('f1', 'F1', 1, 'sales')",
             "insert into pdfprops (name, caption, blobno, transid) values ('f2', 'F2', 1, 'sales')",
             "insert into prints (name, sname, caption, blobno) values ('p1', 'tsales', 'P1', 1)"});
    const QStringList traces = RunSteps({"updatepdfflagtotstructsxml"}, "7.7.7.1");
    EXPECT_EQ(traces.count("PDF attributes is set for TStruct Sales - sales"), 1) << "two forms, one save";
    // Below the floor in the catalogue; run here as rows the driver takes.
    RunSteps({"alignmentcorrection", "updateprintform"}, "7.4.3.0");

    // The document, not its root: a node does not keep its document alive, so each check below
    // holds the document for as long as it reads the root.
    auto structure = [&store](const char* type, const char* name) {
        return store.GetStructure(QLatin1String(type), QLatin1String(name), QString(), QString());
    };
    // The temporary document lives until the end of the whole statement, so reading its root in
    // one chain is fine without a variable.
    EXPECT_EQ(structure("tstructs", "sales")->DocumentElement().Attributes("pdf"), "yes");
    EXPECT_EQ(structure("tstructs", "sales")->DocumentElement().Attributes("pform"), "yes");
    // The two steps treat a structure without forms differently: the PDF step leaves the attribute
    // out, while updateprintform writes an explicit "no".
    EXPECT_FALSE(structure("tstructs", "stock")->DocumentElement().HasAttribute("pdf"));
    EXPECT_EQ(structure("tstructs", "stock")->DocumentElement().Attributes("pform"), "no");
    const IXMLDocument ivDoc = structure("iviews", "iv");
    const TXMLNode iv = ivDoc->DocumentElement();
    auto a14 = [&iv](const char* column) {
        const TXMLNode n = iv.ChildNodes().FindNode(QLatin1String(column)).ChildNodes().FindNode("a14");
        return n.IsNull() ? QStringLiteral("<none>") : n.Text();
    };
    // The Right that was stored is overwritten, so the step corrects existing values and does not
    // only fill gaps.
    EXPECT_EQ(a14("c1"), "Left");
    EXPECT_EQ(a14("c2"), "Left") << "only a lower-case n marks a number";
    EXPECT_EQ(a14("c3"), "Right");
    // The column had no child nodes, so the step had to create the a14 node itself.
    EXPECT_EQ(a14("c4"), "Left");
    // The parameter has the same type letter as c1 but gets no alignment: the cat value decides
    // whether the step touches a node.
    EXPECT_EQ(a14("c5"), "<none>");
}

// Runs four combinations, with and without a window and with a null or an empty transid, and
// expects the same trace from all of them.
TEST_P(JobsToSitesOnServer, APdfFormWithoutItsStructureEndsTheFlagStepWithATraceLine)
{
    // The store reports a read without a name as a message: the window shows it and reads on,
    // a session without a window raises it.
    for (const bool window : {true, false}) {
        // These are pieces of SQL, placed into the insert as they stand: the first gives the null
        // keyword, the second a quoted empty string.
        for (const char* transid : {"null", "''"}) {
            SCOPED_TRACE(std::string(window ? "window " : "no window ") + transid);
            // Declared before the scope that refers to it. Locals are destroyed in reverse order,
            // so the scope ends while the recorder still exists.
            TRecorderUI rec;
            // Left empty in the rounds without a window, so that no recorder is installed for
            // them.
            std::optional<TScopedUI> scope;
            if (window)
                scope.emplace(rec);
            Prepare({"delete from pdfprops",
                     QStringLiteral("insert into pdfprops (name, caption, blobno, transid) values ('f1', 'F1', 1, %1)")
                         .arg(QLatin1String(transid))});
            // createreportingto is added only as a step that follows the failing one under the
            // same version.
            const QStringList traces = RunSteps({"updatepdfflagtotstructsxml", "createreportingto"}, "7.7.7.1");
            // filter finds the text anywhere in a line, whereas count below needs the whole line
            // to be equal. One match means the failure is reported once, not once by the step and
            // again by the driver.
            EXPECT_EQ(traces.filter("error encounterd while executing ").size(), 1) << traces.join('\n').toStdString();
            EXPECT_TRUE(traces.filter("PDF attributes is set").isEmpty());
            // One such line per step: the second shows that the driver went on after the first
            // step failed.
            EXPECT_EQ(traces.count(">> Updating version 7.7.7.1"), 2) << "the next row runs";
        }
    }
}

// The steps find the tables to change through the stored definitions, so two structures are saved
// first, and only one of them is given its primary table.
TEST_P(JobsToSitesOnServer, EveryPrimaryTableGetsTheWorkflowColumnsItLacks)
{
    TQvProvider& store = *App->Store;
    App->Dbm->gf->userroles = "default";
    for (const char* name : {"sales", "recpt"}) {
        IXMLDocument doc = StructureFixture(QLatin1String(name));
        // The caption comes from the definition's own root, so the stored row and the XML agree.
        store.SetStructure("tstructs", QLatin1String(name), doc->DocumentElement().Attributes("caption"), doc, false);
    }
    // The primary table of sales with one of the columns; that of recpt is missing.
    Prepare({"drop table if exists salehdr", "create table salehdr (salehdrid numeric(16), WKID varchar(15))",
             "drop table if exists qvconstraints"});
    // salehdr starts with two columns, one of them WKID in capitals and 15 wide. The step has to
    // recognise it despite the case and leave its width alone.
    QStringList traces = RunSteps({"createappslevelcolumn"}, "8.4.2.0");
    // Appended to the first list, so the check for failure lines below covers both steps.
    traces += RunSteps({"createwfrolescolumn"}, "8.4.5.0");
    // Sorted by column name. The two starting columns plus five new ones make seven. Number
    // columns show <null> because only character types have a length in the third place.
    const QStringList want = IsPg() ? QStringList({"app_desc|numeric|<null>", "app_level|numeric|<null>",
                                                   "app_slevel|numeric|<null>", "cancelremarks|character varying|150",
                                                   "salehdrid|numeric|<null>", "wfroles|character varying|250",
                                                   "wkid|character varying|15"})
                                    : QStringList({"app_desc|decimal|<null>", "app_level|decimal|<null>",
                                                   "app_slevel|decimal|<null>", "cancelremarks|varchar|150",
                                                   "salehdrid|decimal|<null>", "wfroles|varchar|250", "wkid|varchar|15"});
    EXPECT_EQ(Columns("salehdr"), want) << traces.join('\n').toStdString();
    // Made when missing, in the MS SQL form on MariaDB and with PostgreSQL's own types there.
    EXPECT_EQ(ColumnType("qvconstraints", "msg"), IsPg() ? "character varying(200)" : "varchar(200)");
    // recpt has no primary table, so both steps meet that situation; a line containing "transid :"
    // would mean they took it for a failure.
    for (const QString& t : traces)
        EXPECT_FALSE(t.contains("transid :")) << t.toStdString() << ": a missing primary table is no failure";
    RunSteps({"createappslevelcolumn", "createwfrolescolumn"}, "8.4.5.0");
    EXPECT_EQ(Columns("salehdr"), want) << "a second run adds nothing";
}

// Two halves around the table tmp_tstructs: without it the downgrade must refuse and change
// nothing, and with it tstructs must end up with the contents of the copy.
TEST_P(JobsToSitesOnServer, DownGradeVersionMakesTheDefinitionsAgainFromTheirCopy)
{
    TRecorderUI rec;
    TScopedUI scope(rec);
    Prepare({"drop table if exists tmp_tstructs", "delete from tstructs",
             "insert into tstructs (name, caption, blobno) values ('sales', 'Sales', 1)",
             "insert into tstructs (name, caption, blobno) values ('stock', 'Stock', 1)"});
    {
        // The inner block ends the manager's life before the messages and tables are examined.
        TupdateMgr m(App->Store.get());
        m.DownGradeVersion();
    }
    // Must stop the test on failure, because the next line reads the first message by index.
    ASSERT_EQ(rec.Count(), 1);
    EXPECT_EQ(rec.Messages()[0].text, "This version cannot downgrade");
    EXPECT_EQ(Rows("select name from tstructs order by name"), QStringList({"sales", "stock"}));

    // The copy is taken while both definitions are there, and only then is the original changed,
    // by losing stock and gaining later. The plain "create table" relies on the drop at the start
    // of the test.
    Prepare({"create table tmp_tstructs as select * from tstructs", "delete from tstructs where name = 'stock'",
             "insert into tstructs (name, caption, blobno) values ('later', 'Later', 1)"});
    // Removes the refusal recorded in the first half, so the count of 0 below speaks for the
    // second call alone.
    rec.Clear();
    {
        TupdateMgr m(App->Store.get());
        m.DownGradeVersion();
    }
    EXPECT_EQ(rec.Count(), 0);
    // stock is back and later is gone, so the contents are replaced by the copy and not merged
    // with it.
    EXPECT_EQ(Rows("select name, caption from tstructs order by name"), QStringList({"sales|Sales", "stock|Stock"}));
    EXPECT_EQ(Rows("select count(*) from tmp_tstructs"), QStringList({"2"})) << "the copy stays";
}
