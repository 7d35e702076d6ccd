// A really old application upgraded through the whole catalogue ends where a new one starts: a
// new application (made as Create Application makes it) loses every table and column that a step
// of a version after the floor creates or adds, gets the old layouts the conversions read, and is
// upgraded by the driver from 7.4.3.0 (the window refuses an application that old: its language
// check reads a table that came later). Its tables, columns and keys, as the server's catalogue
// shows them, are then compared with a new application's, and a new PostgreSQL application's with
// a new MariaDB one's. Every difference allowed stands in one list below with its reason.

#include "UpgradeStepsFixture.h"

#include "TextUtils.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>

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
    {"createqvfastreportstables", "redirozozedur qvfastlink"},
    {"createdueactinqvtasks", "qvtasks.dueact"},
    {"altertableforsendrecvpkts", "sendpkts.status sendpkts.msenton recvpkts.mstatus"},
    {"createimportdetailstables", "importdatadetails importdataexceptions"},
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

// The class of a column type as both servers name it; the length counts only for texts.
QString TypeClass(const QString& dataType)
{
    const QString t = LowerCase(dataType);
    if (t == u"character varying" || t == u"varchar" || t == u"character" || t == u"char")
        return QStringLiteral("text");
    if (t == u"text" || t == u"longtext" || t == u"mediumtext" || t == u"tinytext")
        return QStringLiteral("long text");
    if (t == u"numeric" || t == u"decimal" || t.contains(u"int") || t == u"double precision" || t == u"double"
        || t == u"real" || t == u"float")
        return QStringLiteral("number");
    if (t == u"date" || t == u"datetime" || t.startsWith(u"timestamp") || t.startsWith(u"time"))
        return QStringLiteral("date");
    if (t == u"bytea" || t.contains(u"blob") || t.contains(u"binary"))
        return QStringLiteral("binary");
    return t;
}

// "table", "table.column class [length]" and "table key kind (columns)" of the application's
// schema, every name in lower case.
QStringList Catalogue(TTransferApp& app)
{
    const bool pg = app.Kind == QLatin1String("PG");
    const QString schema = pg ? QStringLiteral("current_schema()") : QStringLiteral("database()");
    QStringList out;
    for (const QString& t : RowsOf(*app.Dbm, QStringLiteral("select lower(table_name) from information_schema.tables "
                                                             "where table_schema = %1")
                                                  .arg(schema)))
        out << t;
    for (const QString& row :
         RowsOf(*app.Dbm, QStringLiteral("select lower(table_name), lower(column_name), data_type, "
                                         "character_maximum_length from information_schema.columns where "
                                         "table_schema = %1")
                              .arg(schema))) {
        const QStringList p = row.split(u'|');
        const QString type = TypeClass(p.value(2));
        out << p.value(0) + u'.' + p.value(1) + u' ' + type
                   + (type == u"text" ? u' ' + p.value(3) : QString());
    }
    QMap<QString, QStringList> keys;
    for (const QString& row : RowsOf(
             *app.Dbm, QStringLiteral("select lower(c.table_name), c.constraint_type, c.constraint_name, "
                                 "lower(k.column_name) from information_schema.table_constraints c join "
                                 "information_schema.key_column_usage k on k.constraint_schema = "
                                 "c.constraint_schema and k.constraint_name = c.constraint_name and "
                                 "k.table_name = c.table_name where c.table_schema = %1 and c.constraint_type in "
                                 "('PRIMARY KEY', 'UNIQUE', 'FOREIGN KEY') order by 1, 2, 3, k.ordinal_position")
                      .arg(schema))) {
        const QStringList p = row.split(u'|');
        keys[p.value(0) + QStringLiteral(" key ") + LowerCase(p.value(1)) + u'\t' + p.value(2)] << p.value(3);
    }
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        out << it.key().section(u'\t', 0, 0) + QStringLiteral(" (") + it.value().join(u',') + u')';
    out.sort();
    return out;
}

// "+ line" for what only `mine` has, "- line" for what only `theirs` has.
QStringList Differences(const QStringList& mine, const QStringList& theirs)
{
    const QSet<QString> a(mine.cbegin(), mine.cend());
    const QSet<QString> b(theirs.cbegin(), theirs.cend());
    QStringList out;
    // The dated name of the PDF conversion's copy changes with the time of the run.
    static const QRegularExpression copy(QStringLiteral("^pdfprops\\d+_\\d+"));
    for (const QString& s : a - b)
        out << QStringLiteral("+ ") + QString(s).replace(copy, QStringLiteral("pdfprops<copy>"));
    for (const QString& s : b - a)
        out << QStringLiteral("- ") + QString(s).replace(copy, QStringLiteral("pdfprops<copy>"));
    out.sort();
    return out;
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
    {"PG", "+ qv_mobilenotify", "the upgrade makes it; the PostgreSQL list of a new application has none"},
    {"PG", "+ qvctx1", "the upgrade makes it; the PostgreSQL list of a new application has none"},
    {"PG", "+ qvfastlink", "the upgrade makes the link table the definition store reads; a new application's list has none"},
    {"PG", "+ qvp_transcheck", "the upgrade makes it; the PostgreSQL list of a new application has none"},
    {"PG", "+ tmp_qvcustomviews", "the custom views split keeps its copy of the old rows"},
    {"PG", "+ tmp_tstructs", "the storage conversion keeps the old definitions for the way back"},
    {"PG", "- importdatadetails", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- importdataexceptions", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- inbound", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- iviewbuttons", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- iviewcols", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- iviewhyplink", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- iviewhypparval", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- iviewmain", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- iviewparams", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- iviewsql", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- iviewsubtotals", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- outbound", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- publishprops", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- qv_homebuild_master", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- qv_homebuild_responsibility", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- qv_homebuild_saved", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- qv_homebuild_sd_responsibility", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- qv_user_settings", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- qv_widget", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- qv_widget_responsibility", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- qvappconfig", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- qvdsignconfig", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- qvdsignmail", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- qvdsigntrans", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- qviconmenu", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- qvintelliviewdet", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- qvivuserconfig", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- qvmaudit", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- qvmconnections", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- qvmtranscontrol", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- qvmwslog", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- qvmyviews", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- qvp_customtypes", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- qvp_dependent", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- qvp_formload", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- qvp_params", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- qvp_reportjobs", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- qvp_sales_data", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- qvp_versionchangedetails", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- qvp_versionchanges", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- qvp_versions", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- qvpclouddevsettings", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- qvpdc", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- qvpdraft", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- qvpexchange", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- qvpfgdtl", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- qvpfillgrid", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- qvpflds", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- qvpgenmapdtl", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- qvpgenmaps", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- qvpmdmaps", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- qvptstructs", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- qvpweblogs", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- qvpws_config", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- qvquicklinks", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- qvsms", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- qvsql_perf", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- qvtranscontrol", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- qvtsuserconfig", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- qvuserspwdpolicy", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- redirozozedur", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "- structchanges", "its step gives PostgreSQL nothing, or only the Oracle form"},
    {"PG", "+ images.img long text", "the image conversion's Oracle statements fail here: pictures stay in their text column"},
    {"PG", "+ lviews key primary key (name,username,blobno)", "the step writes another key than a new application's list"},
    {"PG", "+ quveralog.servicename text 100", "the step writes another width or column than a new application's list"},
    {"PG", "+ qvapijobdetails.scriptname text 50", "the step writes another width or column than a new application's list"},
    {"PG", "+ qvattachworkflow.condition long text", "the step writes another width or column than a new application's list"},
    {"PG", "+ qvconstraints key unique (constraint_name)", "the step writes another key than a new application's list"},
    {"PG", "+ qvdelegatedtasks.uroles text 50", "the step writes another width or column than a new application's list"},
    {"PG", "+ qvdelegateusers.fromuser text 50", "the step writes another width or column than a new application's list"},
    {"PG", "+ qvdelegateusers.touser text 50", "the step writes another width or column than a new application's list"},
    {"PG", "+ qvlanguage.*", "the step writes another width or column than a new application's list"},
    {"PG", "+ qvpcal.inv text 20", "the step writes another width or column than a new application's list"},
    {"PG", "+ qvpcal.pagename text 30", "the step writes another width or column than a new application's list"},
    {"PG", "+ qvpdflanguage.compname text 30", "the step writes another width or column than a new application's list"},
    {"PG", "+ qvpdflanguage.sname text 15", "the step writes another width or column than a new application's list"},
    {"PG", "+ qvprops.maxlogintry number", "the upgrade adds it; the list of a new application has no such column"},
    {"PG", "+ qvrelations.skey text 1", "the step writes another key than a new application's list"},
    {"PG", "+ qvschema.tablename text 25", "the step writes another width or column than a new application's list"},
    {"PG", "+ qvtasks.active text 1", "the upgrade adds it; no list of a new application has it"},
    {"PG", "+ qvuseraccess key primary key (rname,stype,sname)", "the step writes another key than a new application's list"},
    {"PG", "+ qvusergroups.roletype text 30", "the upgrade adds it; the list of a new application has no such column"},
    {"PG", "+ recvpkts.mstatus text 1000", "the step writes another width or column than a new application's list"},
    {"PG", "+ recvpkts.status text 300", "the step writes another width or column than a new application's list"},
    {"PG", "- connections.ip text 20", "the step writes another width or column than a new application's list"},
    {"PG", "- images.img binary", "the image conversion's Oracle statements fail here: pictures stay in their text column"},
    {"PG", "- lviews key primary key (name,username,transid,blobno)", "the step writes another key than a new application's list"},
    {"PG", "- quveralog.*", "a new application's list has later columns that no step adds here"},
    {"PG", "- qvattachworkflow.*", "a new application's list has later columns that no step adds here"},
    {"PG", "- qvaudit.mac text 20", "the step writes another width or column than a new application's list"},
    {"PG", "- qvaudit.nologout text 1", "the step writes another width or column than a new application's list"},
    {"PG", "- qvdelegatedtasks.uroles text 100", "the step writes another width or column than a new application's list"},
    {"PG", "- qvdelegateusers.fromuser text 30", "the step writes another width or column than a new application's list"},
    {"PG", "- qvdelegateusers.touser text 30", "the step writes another width or column than a new application's list"},
    {"PG", "- qvlanguage.*", "a new application's list has later columns that no step adds here"},
    {"PG", "- qvpages.intview text 1", "the step writes another width or column than a new application's list"},
    {"PG", "- qvpages.shortcut text 30", "the step writes another width or column than a new application's list"},
    {"PG", "- qvpcal key primary key (qvpcalid)", "the step writes another key than a new application's list"},
    {"PG", "- qvpcal.inv text 5", "the step writes another width or column than a new application's list"},
    {"PG", "- qvpcal.pagename text 20", "the step writes another width or column than a new application's list"},
    {"PG", "- qvpdflanguage.compname text 25", "the step writes another width or column than a new application's list"},
    {"PG", "- qvpdflanguage.sname text 16", "the step writes another width or column than a new application's list"},
    {"PG", "- qvppopdc.showbuttons text 30", "the step writes another width or column than a new application's list"},
    {"PG", "- qvscheduler.*", "a new application's list has later columns that no step adds here"},
    {"PG", "- qvscheduler key primary key (name,blobno)", "the step writes another key than a new application's list"},
    {"PG", "- qvschema.tablename text 128", "the step writes another width or column than a new application's list"},
    {"PG", "- qvusers.debug text 1", "the step writes another width or column than a new application's list"},
    {"PG", "- recvpkts.mstatus text 300", "the step writes another width or column than a new application's list"},
    {"PG", "- recvpkts.status text 1000", "the step writes another width or column than a new application's list"},
    {"PG", "- searchdef.*", "a new application's list has later columns that no step adds here"},
    {"MY", "+ pdfprops<copy>", "the PDF conversion keeps pdfprops as it was before, under a dated name"},
    {"MY", "+ qvfastlink", "the upgrade makes the link table the definition store reads; a new application's list has none"},
    {"MY", "+ tmp_qvcustomviews", "the custom views split keeps its copy of the old rows"},
    {"MY", "+ tmp_tstructs", "the storage conversion keeps the old definitions for the way back"},
    {"MY", "- qvonlineconvlog", "its step makes it on Oracle and PostgreSQL only"},
    {"MY", "+ images.img long text", "the image conversion's Oracle statements fail here: pictures stay in their text column"},
    {"MY", "+ iviewmain.expression_set text 100", "the step writes another width or column than a new application's list"},
    {"MY", "+ lviews key primary key (name,username,blobno)", "the step writes another key than a new application's list"},
    {"MY", "+ quveralog.servicename text 100", "the step writes another width or column than a new application's list"},
    {"MY", "+ qvapijobdetails.scriptname text 50", "the step writes another width or column than a new application's list"},
    {"MY", "+ qvattachworkflow.condition long text", "the step writes another width or column than a new application's list"},
    {"MY", "+ qvconstraints key unique (constraint_name)", "the step writes another key than a new application's list"},
    {"MY", "+ qvdelegateusers.fromuser text 50", "the step writes another width or column than a new application's list"},
    {"MY", "+ qvdelegateusers.touser text 50", "the step writes another width or column than a new application's list"},
    {"MY", "+ qvlanguage.sname text 15", "the step writes another width or column than a new application's list"},
    {"MY", "+ qvpcal.inv text 20", "the step writes another width or column than a new application's list"},
    {"MY", "+ qvpcal.pagename text 30", "the step writes another width or column than a new application's list"},
    {"MY", "+ qvpdc.purpose text 4000", "the step writes another width or column than a new application's list"},
    {"MY", "+ qvpdflanguage.compname text 30", "the step writes another width or column than a new application's list"},
    {"MY", "+ qvpdflanguage.sname text 15", "the step writes another width or column than a new application's list"},
    {"MY", "+ qvpfillgrid.purpose long text", "the step writes another width or column than a new application's list"},
    {"MY", "+ qvpflds.*", "the step writes another width or column than a new application's list"},
    {"MY", "+ qvprops.maxlogintry number", "the upgrade adds it; the list of a new application has no such column"},
    {"MY", "+ qvrelations.skey text 1", "the step writes another key than a new application's list"},
    {"MY", "+ qvschema.tablename text 25", "the step writes another width or column than a new application's list"},
    {"MY", "+ qvtasks.active text 1", "the upgrade adds it; no list of a new application has it"},
    {"MY", "+ qvuseraccess key primary key (rname,stype,sname)", "the step writes another key than a new application's list"},
    {"MY", "+ qvusergroups.roletype text 30", "the upgrade adds it; the list of a new application has no such column"},
    {"MY", "+ qvuserprofileimage.userimage binary", "the step writes another width or column than a new application's list"},
    {"MY", "+ qvworkflow.wf_reapproval text 1", "the step writes another width or column than a new application's list"},
    {"MY", "+ recvpkts.mstatus text 1000", "the step writes another width or column than a new application's list"},
    {"MY", "+ recvpkts.status text 300", "the step writes another width or column than a new application's list"},
    {"MY", "- images.img binary", "the image conversion's Oracle statements fail here: pictures stay in their text column"},
    {"MY", "- iviewmain.expression_set text 250", "the step writes another width or column than a new application's list"},
    {"MY", "- lviews key primary key (name,username,transid,blobno)", "the step writes another key than a new application's list"},
    {"MY", "- quveralog.*", "a new application's list has later columns that no step adds here"},
    {"MY", "- qvdelegateusers.fromuser text 30", "the step writes another width or column than a new application's list"},
    {"MY", "- qvdelegateusers.touser text 30", "the step writes another width or column than a new application's list"},
    {"MY", "- qvlanguage.sname text 16", "the step writes another width or column than a new application's list"},
    {"MY", "- qvmwslog.db_conntime number", "the step writes another width or column than a new application's list"},
    {"MY", "- qvpcal key primary key (qvpcalid)", "the step writes another key than a new application's list"},
    {"MY", "- qvpcal.inv text 5", "the step writes another width or column than a new application's list"},
    {"MY", "- qvpcal.pagename text 20", "the step writes another width or column than a new application's list"},
    {"MY", "- qvpdc.*", "a new application's list has later columns that no step adds here"},
    {"MY", "- qvpdflanguage.compname text 25", "the step writes another width or column than a new application's list"},
    {"MY", "- qvpdflanguage.sname text 16", "the step writes another width or column than a new application's list"},
    {"MY", "- qvpexchange.emptyfolder text 200", "the step writes another width or column than a new application's list"},
    {"MY", "- qvpfillgrid.*", "a new application's list has later columns that no step adds here"},
    {"MY", "- qvpflds.*", "a new application's list has later columns that no step adds here"},
    {"MY", "- qvpgenmaps.*", "a new application's list has later columns that no step adds here"},
    {"MY", "- qvpmdmaps.*", "a new application's list has later columns that no step adds here"},
    {"MY", "- qvptstructs.*", "a new application's list has later columns that no step adds here"},
    {"MY", "- qvscheduler key primary key (name,blobno)", "the step writes another key than a new application's list"},
    {"MY", "- qvschema.tablename text 64", "the step writes another width or column than a new application's list"},
    {"MY", "- qvsms.createdon date", "the step writes another width or column than a new application's list"},
    {"MY", "- qvuserprofileimage.userimage long text", "the step writes another width or column than a new application's list"},
    {"MY", "- recvpkts.mstatus text 300", "the step writes another width or column than a new application's list"},
    {"MY", "- recvpkts.status text 1000", "the step writes another width or column than a new application's list"},
    {"PG-MY", "- connectno", "MariaDB numbers connections through a table of its own"},
    {"PG-MY", "- qv_mobilenotify", "the MariaDB list has it, the PostgreSQL list not"},
    {"PG-MY", "- qvctx1", "the MariaDB list has it, the PostgreSQL list not"},
    {"PG-MY", "- qvp_transcheck", "the MariaDB list has it, the PostgreSQL list not"},
    {"PG-MY", "+ importdatadetails.infile number", "the PostgreSQL and MariaDB lists of a new application write it differently"},
    {"PG-MY", "+ qvdsignmail key primary key (qvpmailid)", "the PostgreSQL and MariaDB lists of a new application write it differently"},
    {"PG-MY", "+ qvonlineconvlog.errmsg text 8000", "the PostgreSQL and MariaDB lists of a new application write it differently"},
    {"PG-MY", "+ qvschema.tablename text 128", "the PostgreSQL and MariaDB lists of a new application write it differently"},
    {"PG-MY", "- connectinfo key primary key (connectno)", "MariaDB numbers connections through a table of its own"},
    {"PG-MY", "- importdatadetails.inptfile number", "the PostgreSQL and MariaDB lists of a new application write it differently"},
    {"PG-MY", "- inbound key unique (inboundid)", "the PostgreSQL and MariaDB lists of a new application write it differently"},
    {"PG-MY", "- outbound key unique (outboundid)", "the PostgreSQL and MariaDB lists of a new application write it differently"},
    {"PG-MY", "- qvdsignmail key unique (qvpmailid)", "the PostgreSQL and MariaDB lists of a new application write it differently"},
    {"PG-MY", "- qvmwslog.db_conntime number", "the PostgreSQL and MariaDB lists of a new application write it differently"},
    {"PG-MY", "- qvonlineconvlog.errmsg text 4000", "the PostgreSQL and MariaDB lists of a new application write it differently"},
    {"PG-MY", "- qvschema.tablename text 64", "the PostgreSQL and MariaDB lists of a new application write it differently"},
    {"PG-MY", "- qvsms key unique (recordid)", "the PostgreSQL and MariaDB lists of a new application write it differently"},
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

class FreshEqualsUpgraded : public UpgradeStepsTest {};
class NewSchemasOfBothServers : public TransferTest {};

} // namespace

INSTANTIATE_TEST_SUITE_P(Servers, FreshEqualsUpgraded, ::testing::Values("PG", "MY"));

TEST_P(FreshEqualsUpgraded, AReallyOldApplicationUpgradedHasTheTablesColumnsAndKeysOfANewOne)
{
    QStringList drops;
    for (const auto& [step, objects] : kMadeBySteps)
        for (const QString& o : QString::fromLatin1(objects).split(u' ')) {
            const qsizetype dot = o.indexOf(u'.');
            drops << (dot < 0 ? QStringLiteral("drop table ") + o
                              : QStringLiteral("alter table ") + o.left(dot) + QStringLiteral(" drop column ")
                                    + o.mid(dot + 1));
        }
    // Columns first, then the tables (a table dropped first would fail its column drops only).
    std::stable_sort(drops.begin(), drops.end(), [](const QString& a, const QString& b) {
        return a.startsWith(u"alter") && !b.startsWith(u"alter");
    });
    const QString text = IsPg() ? QStringLiteral("text") : QStringLiteral("longtext");
    // The old layouts the conversions read: definitions and pictures as text.
    drops << QStringLiteral("delete from tstructs") << QStringLiteral("alter table tstructs drop column props")
          << QStringLiteral("alter table tstructs add props ") + text
          << QStringLiteral("insert into tstructs (name, caption, props, blobno) values ('cust', 'Customer', '<cust "
                            "name=\"cust\" caption=\"Customer\"><cust cat=\"tstruct\"><a1>cust</a1><a2>Customer</a2>"
                            "</cust></cust>', 1)")
          << QStringLiteral("drop table images")
          << QStringLiteral("create table images (name varchar(50), img ") + text
                 + QStringLiteral(", blobno numeric(3), updatedon varchar(50), primary key (name, blobno))");
    // Again, for the tables that others named in their foreign keys.
    for (int round = 0; round < 3; ++round)
        Prepare(drops);
    for (const auto& [step, objects] : kMadeBySteps)
        for (const QString& o : QString::fromLatin1(objects).split(u' '))
            if (!o.contains(u'.')) {
                ASSERT_TRUE(Rows(QStringLiteral("select count(*) from information_schema.tables where table_schema = ")
                                 + (IsPg() ? QStringLiteral("current_schema()") : QStringLiteral("database()"))
                                 + QStringLiteral(" and lower(table_name) = '") + o + u'\'')
                                == QStringList({"0"}))
                    << o.toStdString() << " of " << step;
            }
    const QStringList traces = RunCatalogue(QStringLiteral("7.4.3.0"));
    // The definitions were converted and saved back, not lost on the way.
    EXPECT_EQ(traces.filter(QStringLiteral("Error in upgrading")), QStringList());
    EXPECT_FALSE(traces.filter(QStringLiteral("Upgrading TStruct Customer")).isEmpty());
    for (int i = 0; i < traces.size(); ++i)
        if (traces[i].contains(QStringLiteral("Error in upgrading")))
            ADD_FAILURE() << traces.mid(std::max(0, i - 6), 7).join(u'\n').toStdString();
    TTransferApp* fresh = NewApp(App->Server, GetParam());
    ASSERT_NE(fresh, nullptr);
    const QStringList differences = Differences(Catalogue(*App), Catalogue(*fresh));
    EXPECT_EQ(NotAllowed(GetParam(), differences), QStringList()) << differences.join(u'\n').toStdString();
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
