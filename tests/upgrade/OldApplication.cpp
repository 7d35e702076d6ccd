/*
 * Builds, without running anything, the SQL that strips a newly made application back to the state
 * before the later upgrade steps. The knowledge sits in constant tables: what each step makes,
 * which columns it widens, and the index lists of DefinitionIndexes. OldApplicationObjects turns
 * the first table into lists of names, and OldApplicationStatements turns those into drops, then
 * appends the narrowed columns, the index and function drops and the old text layouts. The order
 * of the returned list matters, because later statements count on earlier ones. A new upgrade step
 * needs its objects entered here, or the application made old would already have them.
 */
#include "OldApplication.h"

#include "TextUtils.h"
#include "uDefinitionIndexes.h"

#include <algorithm>

namespace {

// What each step of a later version creates ("table") or adds ("table.column"), as its statements
// say on PostgreSQL and MariaDB; the old application is a new one without all of it. The row of
// the floor version (UpdatePorderOneTime: the page columns) is not later: applications had those
// columns on these servers from their start, and the step gives them no other form than Oracle's.
const std::pair<const char*, const char*> kMadeBySteps[] = {
    {"updateimgtable", "images.imgcount"},
    {"createformsizetable", "formsize"},
    {"createlviewtable", "lviews qvrelations qvlanguage qvpdflanguage qvpcal qvuseraccess sequence.prefixfield"},
    {"upgradetree", "qvptreeviews.img qvptreeviews.type qvptreeviewdetails.img qvptreeviewdetails.type"},
    {"upgraderelation", "qvrelations.rtype sequence.noofdigits"},
    {"createqvscheduler", "qvscheduler"},
    {"creategraphtable", "qvgraphsetting qvgraphcols"},
    {"createpdfimagetable", "pdfimage"},
    {"createerrorlogtable", "qverrorlog"},
    {"createqvcustomviews", "qvcustomviews"},
    {"createfillgriddeftable", "fillgriddef"},
    {"alterconnectiontable", "connections.groupno connections.userroles"},
    {"createqvschematable", "qvschema"},
    {"createqvpagedetail", "qvpagedetail"},
    {"workflowrelated", "qvworkflow qvattachworkflow qvusers.reportingto qvtasks qvusergroups.roletype connections.appvars qvuserlevelgroups"},
    {"update7760", "qvpages.category qvusers.pageaccess connections.pageaccess"},
    {"update7763", "qvtasks.dueby"},
    {"updateforaddfields", "qvtempuserfields qvusers.workflow tstructs.workflow"},
    {"adddelegatetable", "qvdelegateusers"},
    {"adddelegatedtaskstable", "qvdelegatedtasks"},
    {"alterqvtaskstable", "qvtasks.app_level"},
    {"createpopupsizes", "popupsizes"},
    {"createmultiselecttables", "qvpselectionc qvpselectionn qvpselectiond"},
    {"createreportingto", "qvtasks.reportingto"},
    {"updpagetype", "qvpages.pagetype"},
    {"alterqvusertable", "qvusers.isfirsttime qvusers.webskin qvusers.send qvpkt.pktname"},
    {"createusersequencetable", "usersequence"},
    {"languageupdate", "qvlangsource qvlanguage.dispname"},
    {"addactiveflag", "qvusers.actflag qvuseraccess.actflag qvusergroups.actflag"},
    {"createqvconstraints", "qvconstraints"},
    {"updateqvattachworkflow", "qvattachworkflow.wf_condition"},
    {"createqvmessagetable", "qvmessage qvmessage_archive"},
    {"createuserprofiletables", "qvuserprofile qvuserprofileimage"},
    {"createqvsites", "qvsites"},
    {"createcolumnimportstruct", "qvusers.importstruct"},
    {"createtableforlog", "quveralog qvusers.logintry qvprops.maxlogintry"},
    {"createprintprmstable", "printprms structlock"},
    {"createpktsandlogtables", "sendpkts recvpkts quveralog qvaudit"},
    {"createtableforpromotion", "structchanges"},
    {"createtablesforqdxinmysql", "qvpexchange inbound outbound"},
    {"alterattachworkflowtbl", "qvattachworkflow.wf_cancel qvattachworkflow.wf_edit qvattachworkflow.subtype"},
    {"createstructtables", "qvpflds qvpdc qvpmdmaps qvpfillgrid qvpfgdtl qvpgenmaps qvpgenmapdtl"},
    {"createalterquveralogtable", "quveralog"},
    {"createalterqvaudittable", "qvaudit"},
    {"createalterqvlanguagetable", "qvlanguage"},
    {"alterqvpfldstable", "qvpflds.ordno"},
    {"alterstructtables", "tstructs.createdon iviews.createdon qvpages.createdon pdfprops.createdon lviews.transid qvprops.createdon printprops.createdon qvptree.createdon qvworkflow.createdon qvcustomviews.createdon tstructs.importedon tstructs.createdby tstructs.updatedby tstructs.importedby iviews.importedon iviews.createdby iviews.updatedby iviews.importedby qvpages.importedon qvpages.createdby qvpages.updatedby qvpages.importedby pdfprops.importedon pdfprops.createdby pdfprops.updatedby pdfprops.importedby lviews.createdon lviews.importedon lviews.createdby lviews.updatedby lviews.importedby qvprops.importedon qvprops.createdby qvprops.updatedby qvprops.importedby printprops.importedon printprops.createdby printprops.updatedby printprops.importedby qvptree.importedon qvptree.createdby qvptree.updatedby qvptree.importedby qvworkflow.importedon qvworkflow.createdby qvworkflow.updatedby qvworkflow.importedby qvcustomviews.importedon qvcustomviews.createdby qvcustomviews.updatedby qvcustomviews.importedby"},
    {"alterqvusers", "qvusers.language_access qvusers.language qvusers.exportstruct qvusers.quveramanager qvusers.pwd qvusers.accesscode"},
    {"createqvfastreportstables", "redirozozedur qvfastlink"},
    {"createdueactinqvtasks", "qvtasks.dueact"},
    {"altertableforsendrecvpkts", "sendpkts.status sendpkts.msenton recvpkts.mstatus"},
    {"createimportdetailstables", "importdatadetails importdataexceptions"},
    {"addleftfields", "qvtasks.active"},
    {"addcolfinalapproveindeltasks", "qvdelegatedtasks.finalapprove qvdelegatedtasks.uroles"},
    {"createpublishpropstable", "publishprops"},
    {"createqvtranscontroltable", "qvtranscontrol qvuserspwdpolicy"},
    {"createqvp_versions", "qvp_versions qvp_versionchanges qvp_versionchangedetails"},
    {"createqvprintingtable", "qvprinting"},
    {"createqvpcustomtypes", "qvpflds.customdatatype qvp_customtypes"},
    {"createandaltertablesformassupdate", "qvppopdc qvpflds.stype qvp_appmgr qvusers.appmanager qvp__appmgrms1 qvp__appmgrss1"},
    {"addmacidinqvaudittable", "qvaudit"},
    {"addstructurefordigitalsignature", "qvdsignconfig qvdsigntrans"},
    {"alterqvpagestableforintelliview", "qvpages.intview qvintelliviewdet"},
    {"addtablesfordotnetchanges", "qviconmenu qvmyviews qvsms qvquicklinks"},
    {"alterstructurefordigitalsignature", "qvdsignmail qvdsignconfig.qvpmailid qvdsignconfig.mailid qvdsignconfig.mobileno qvdsignconfig.sendmail qvdsignconfig.sendsms qvdsigntrans.qvpmailid qvdsigntrans.mailid qvdsigntrans.mobileno qvdsigntrans.sendmail qvdsigntrans.sendsms qvdsigntrans.mailstatus qvdsigntrans.smsstatus"},
    {"alterpublishpropstable", "publishprops.uploadtype"},
    {"createtableforsqlperfomance", "qvsql_perf"},
    {"addfieldsinqvscheduler", "qvscheduler"},
    {"addfieldsinpublishpropstableforcloud", "publishprops.appid publishprops.masterdataapiurl publishprops.publishappapiurl"},
    {"addfieldsiniviewsubtotals", "iviewsubtotals"},
    {"addfieldsiniviewsql", "iviewsql"},
    {"addfieldsiniviewparams", "iviewparams"},
    {"addfieldsiniviewbuttons", "iviewbuttons"},
    {"addfieldsiniviewmain", "iviewmain"},
    {"createtableiviewhyperlink", "iviewhyplink"},
    {"createtableiviewhypparamvalues", "iviewhypparval"},
    {"addfieldsiniviewcolumns", "iviewcols"},
    {"addfieldsinpublishpropstable", "publishprops.cloudflag publishprops.title publishprops.descr publishprops.dtldescr publishprops.userid"},
    {"createtableforreportjobs", "qvp_reportjobs"},
    {"createmysqlsequence", "connectnoseq"},
    {"adddebugfldinqvuserstable", "qvusers.debug"},
    {"addfieldsinqvworkflowtable", "qvworkflow.appemail qvworkflow.mailcontent qvworkflow.chkms qvworkflow.url qvworkflow.attach qvworkflow.auth qvworkflow.wf_reapproval"},
    {"addfieldsfortstructprops", "qvptstructs"},
    {"createtstructtables", "qvp_formload qvp_dependent qvp_params qv_user_settings"},
    {"addqvpclouddevsettingstable", "qvpclouddevsettings"},
    {"alterconnectionandlogtable", "connections.ip quveralog.db_conntime"},
    {"createnoderelatedtables", "qvp_sales_data qv_homebuild_saved qv_homebuild_master qv_homebuild_responsibility qv_homebuild_sd_responsibility qv_widget qv_widget_responsibility"},
    {"createtablesforsearchmode", "qvappconfig qvtsuserconfig qvivuserconfig searchdef.rolename searchdef.userlevel searchdef.smode"},
    {"addshortcutintoqvpages", "qvpages.shortcut"},
    {"addfieldsforworkflowmail", "qvworkflow.attach qvworkflow.auth"},
    {"addpublishdbversion", "publishprops.db_version"},
    {"addquveramobiletablechanges", "qvmaudit qvmconnections qvmwslog qvmtranscontrol"},
    {"createqvpdraft", "qvpdraft"},
    {"addqvpweblogstable", "qvpweblogs"},
    {"addwsconfigtable", "qvpws_config"},
    {"createqvptstconfig", "qvctx1"},
    {"createappsearchtable", "qvp_appsearch_data"},
    {"addingfieldsinqvworkflowtable", "qvattachworkflow.wf_reapproval qvworkflow.appemail qvworkflow.mailcontent qvworkflow.chkms qvworkflow.url qvworkflow.mailsub qvworkflow.attach qvworkflow.auth qvp_transcheck qvworkflowmail"},
    {"alteriviewrelatedtables", "iviewmain.header_align iviewmain.footer_align iviewmain.parrange iviewmain.caching_type iviewmain.page_size iviewmain.ptable iviewcols.column_width iviewcols.disp_expr iviewcols.compute_post iviewcols.set_cellfont iviewcols.colcat iviewcols.ordno iviewsubtotals.total_ontop iviewsubtotals.header_color iviewsubtotals.footer_color iviewsubtotals.ordno iviewbuttons.down iviewbuttons.ptype iviewbuttons.bcolor iviewbuttons.bfile iviewbuttons.balign iviewbuttons.ordno iviewcomps iviewparams.pord iviewparams.param_width iviewparams.clrcache iviewparams.picklist_cols iviewparams.ordno iviewsql.cat iviewsql.sname iviewsql.ordno iviewhyplink.ordno qvpflds.tlhw qvpflds.lbltlhw qvstructprops"},
    {"createandalterservicetables", "qvexportjobs qvexportjobsexception"},
    {"createqvexportandscripttables", "qvprintjobs qvscriptjobs qvscriptdef qvp_mailjobs qvapijobdetails"},
    {"createqvimporttables", "qvimportdef qvimportjobs"},
    {"updateqvusersforrepostgenmap", "qvrepostgenmaps qvrepostgenmapsrecdetails"},
    {"addquverajobstables", "emaildetails emailexceptiondetails qvimpdatauploadjobs qvimpfailedrecords qvimpappping qvimpjobs qvprintdetails qvprintexceptiondetails qvapijobdetails qvapijobdetails.schjobid qvapijobdetails.bparams qvapijobdetails.authstr qvapijobdetails.bodyparamstr qvaction qvpages.icon qvpages.websubtype qvpages.workflow qvusers.carddetails qvimportdef.filefromtable qvp_files qvp_webtrace qv_mobilenotify"},
    {"addqvimportdefaultscripts", "qvonlineconvlog"},
};

// The columns a step widens on tables the old application already has, with the width they had
// before it: each narrowed here, so that the comparison sees whether the step widened it.
// qvusers.password is not among them: alterqvusersforaes widens it for encrypted passwords, and
// narrowing it would cut the hashes a new application has stored.
struct TNarrowed {
    const char* step;
    // Table and column go into the statement without quotes, so both must be plain names as the
    // server resolves them, in lower case like the rows below.
    const char* table;
    const char* column;
    // Length in characters, written as the n of varchar(n). It has to be smaller than the width a
    // new application has: with an equal width the comparison would find no difference even if the
    // step did nothing.
    int width;
};
// One row stands for one column, so a step that widens several has several rows, as
// alterprintstable has four. A step may also stand in kMadeBySteps: workflowrelated creates tables
// and adds columns there, and here its connections.usergroup goes back to 50 characters.
const TNarrowed kNarrowedBySteps[] = {
    {"alterprintstable", "prints", "name", 15},
    {"alterprintstable", "prints", "caption", 15},
    {"alterprintstable", "printprops", "name", 15},
    {"alterprintstable", "printprops", "caption", 15},
    {"altersequencetable", "sequence", "prefix", 10},
    {"workflowrelated", "connections", "usergroup", 50},
    {"alteriviewrelatedtables", "iviewmain", "printer_name", 50},
};

} // namespace

// Reads kMadeBySteps row by row and keeps its order, which is why the result is a vector of pairs
// and not a map. An object named by more than one step stays under each of them: quveralog is
// listed for createtableforlog, createpktsandlogtables and createalterquveralogtable. A caller
// that wants each object once has to remove the repeats itself.
std::vector<std::pair<QString, QStringList>> OldApplicationObjects()
{
    std::vector<std::pair<QString, QStringList>> out;
    // The split keeps empty parts, so names in a row must be parted by exactly one space. Two
    // spaces, or one at the end, would give an empty name and later the statement "drop table "
    // with nothing after it. The row of update7763 gives one entry, qvtasks.dueby, and that of
    // update7760 gives three.
    for (const auto& [step, objects] : kMadeBySteps)
        out.emplace_back(QString::fromLatin1(step), QString::fromLatin1(objects).split(u' '));
    return out;
}

// Only the text differs by server; the sequence of the groups is the same for both. The drops are
// sorted while they are alone in the list, and what is appended afterwards keeps the place it has
// in the code. Adding a statement before the sort therefore puts it among the drops by its first
// word, while adding it after the sort leaves it where it is written.
QStringList OldApplicationStatements(bool pg)
{
    QStringList drops;
    // The loop runs over a temporary vector, which the range-based for keeps alive until the loop
    // ends, so the references to step and objects stay valid.
    for (const auto& [step, objects] : OldApplicationObjects())
        for (const QString& o : objects) {
            // A dot tells a column from a table. "qvusers.send" has it at index 7 and gives "alter
            // table qvusers drop column send"; "pdfimage" has none, so indexOf returns -1 and it
            // gives "drop table pdfimage".
            const qsizetype dot = o.indexOf(u'.');
            // The statements carry neither "if exists" nor "cascade". An object listed by several
            // steps gives the same drop several times, of which the first can succeed and the
            // others fail, so the caller must go on after an error.
            drops << (dot < 0 ? QStringLiteral("drop table ") + o
                              : QStringLiteral("alter table ") + o.left(dot) + QStringLiteral(" drop column ")
                                    + o.mid(dot + 1));
        }
    // Columns first, then the tables (a table dropped first would fail its column drops only).
    std::stable_sort(drops.begin(), drops.end(), [](const QString& a, const QString& b) {
        // Two statements of the same kind compare as equal, which the sort needs for a valid
        // ordering, and the stable sort then leaves them in step order. The case it serves is a
        // table that is listed both whole and by column, such as qvattachworkflow and
        // qvattachworkflow.wf_condition: the column drop runs while the table is still there.
        return a.startsWith(u"alter") && !b.startsWith(u"alter");
    });
    // The first arg call fills %1 and %2 together and the second puts the width into %3. The row
    // for sequence.prefix becomes "alter table sequence alter column prefix type varchar(10)" on
    // PostgreSQL and "alter table sequence modify prefix varchar(10)" on MariaDB.
    for (const TNarrowed& n : kNarrowedBySteps)
        drops << (pg ? QStringLiteral("alter table %1 alter column %2 type varchar(%3)")
                     : QStringLiteral("alter table %1 modify %2 varchar(%3)"))
                         .arg(QLatin1String(n.table), QLatin1String(n.column))
                         .arg(n.width);
    // The key and indexes steps make on tables the old application has.
    drops << (pg ? QStringLiteral("alter table sequence drop constraint seq_unique")
                 : QStringLiteral("alter table sequence drop index seq_unique"));
    // An index name belongs to the schema on PostgreSQL, so the name alone is enough there, but to
    // its table on MariaDB, which needs the "on" part. The table name is lowered for MariaDB
    // because its table names can be case sensitive, depending on the platform; its index names
    // are not, so they stay as listed.
    for (const DefinitionIndexes::TIndex& i : DefinitionIndexes::kByStructure)
        drops << (pg ? QStringLiteral("drop index if exists ") + LowerCase(QLatin1String(i.Name))
                     : QStringLiteral("drop index %1 on %2").arg(QLatin1String(i.Name), LowerCase(QLatin1String(i.Table))));
    // The indexes of this second list are dropped on PostgreSQL alone. An entry added to
    // kByLowerName changes nothing in the MariaDB statements, whereas one added to kByStructure
    // reaches both servers.
    if (pg)
        for (const DefinitionIndexes::TIndex& i : DefinitionIndexes::kByLowerName)
            drops << QStringLiteral("drop index if exists ") + LowerCase(QLatin1String(i.Name));
    // The search definitions' index by user (createtablesforsearchmode on MariaDB, the
    // additions on PostgreSQL) and PostgreSQL's script runners (addqvimportdefaultscripts).
    drops << (pg ? QStringLiteral("drop index if exists ord_transid_ix_searchdef")
                 : QStringLiteral("drop index ord_Transid_ix_SearchDef on searchdef"));
    // PostgreSQL tells functions of one name apart by their argument types, so the types are part
    // of what is dropped. If a signature changes, it has to change here too: with "if exists" a
    // signature that matches nothing raises no error, and the function would quietly stay.
    if (pg)
        drops << QStringLiteral("drop function if exists pr_executescript_new(character varying)")
              << QStringLiteral("drop function if exists pr_executescript_thread_new(character varying, character "
                                "varying, character varying, numeric)");
    // MariaDB's own text type ends at 65,535 bytes, so longtext is its counterpart to PostgreSQL's
    // text, which has no such limit. The same type serves tstructs.props and images.img. The
    // sequence that follows can be run again: the delete comes before the insert, so a repeat
    // still ends with the single cust row, and images is dropped before it is created. The insert
    // has to follow the new props column, which it fills.
    const QString text = pg ? QStringLiteral("text") : QStringLiteral("longtext");
    // The old layouts the conversions read: definitions and pictures as text.
    drops << QStringLiteral("delete from tstructs") << QStringLiteral("alter table tstructs drop column props")
          << QStringLiteral("alter table tstructs add props ") + text
          << QStringLiteral("insert into tstructs (name, caption, props, blobno) values ('cust', 'Customer', '<cust "
                            "name=\"cust\" caption=\"Customer\"><cust cat=\"tstruct\"><a1>cust</a1><a2>Customer</a2>"
                            "</cust></cust>', 1)")
          << QStringLiteral("drop table images")
          << QStringLiteral("create table images (name varchar(50), img ") + text
                 + QStringLiteral(", blobno numeric(3), updatedon varchar(50), primary key (name, blobno))");
    return drops;
}
