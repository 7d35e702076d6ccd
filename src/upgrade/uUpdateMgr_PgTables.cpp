// The tables that steps make on the other servers and give PostgreSQL no statement for (or only
// Oracle's form, which PostgreSQL refuses): on PostgreSQL each is made before its step runs,
// where it is missing, in the layout a new PostgreSQL application has, so that an application
// upgraded from an old version has every table a new one has and the step's later statements
// find it. The step itself then runs as before.

#include "uUpdateMgr.h"


namespace {

// One entry describes one table together with everything that is created along with it. The
// table's name stands in it twice, once in Table for the lookup and once inside Statements behind
// "{s}", and the two must agree. If they differed, the lookup would keep reporting the table as
// missing and the create would be issued again on each run, although the table is already there.
// The members are plain pointers to string literals, so an entry owns nothing and the data stays
// valid for the life of the program.
struct TPgTable {
    // Compared with the name handed to MakePgTablesOfStep character by character, case included.
    // An entry whose spelling differs from the dispatcher's, even by one capital or underscore, is
    // simply passed over: nothing reports it, and the table is not made. Several entries may carry
    // the same name, as the ones for "createstructtables" do, and the step then gets all of those
    // tables. When a step is renamed in the dispatcher, each entry that carries its name has to be
    // changed with it.
    const char* Step;  // the dispatcher's name of the step, as it stands in its table
    // This name goes to TableFound without the project's qualifier, and the answer decides over
    // the whole entry. If the table "inbound" is found, its create is left out and so is the
    // create of inbound_seq, because the sequence is not looked up by itself. The same holds for
    // foreign keys listed with a table. A statement that must also reach applications which
    // already have the table therefore does not belong in its entry, since it would not run there.
    const char* Table; // lower case
    // The create, then what belongs with it (its sequence, a foreign key to a table made by an
    // earlier step), separated by ";\n"; "{s}" stands for the project's qualifier.
    const char* Statements;
};

// Entries of one step run in the order they stand here, so a table must come before those that
// refer to it: qv_homebuild_master before qv_homebuild_responsibility, qv_widget before
// qv_widget_responsibility. The entry for qvdsignmail goes across steps: its last two statements
// alter qvdsignconfig and qvdsigntrans, which "addstructurefordigitalsignature" makes, so that
// step has to come first. A serial column brings its own sequence in PostgreSQL, named after table
// and column, such as inbound_inboundid_seq; inbound_seq is a separate one. Neighbouring literals
// are joined with nothing between them, so the space at a break must be written out.
const TPgTable kPgTables[] = {
    {"createtableforpromotion", "structchanges",
     "create table {s}structchanges (transid character varying(5), username character varying(30), "
     "changedon timestamp without time zone, sqltext character varying(3000))"},
    {"createtablesforqdxinmysql", "inbound",
     "create table {s}inbound (inboundid serial, filename character varying(100), recdon character varying(30), "
     "transid character varying(5), instatus character varying(250));\n"
     "create sequence if not exists {s}inbound_seq start with 1 increment by 1 no minvalue no maxvalue cache 1"},
    {"createtablesforqdxinmysql", "outbound",
     "create table {s}outbound (outboundid serial, transid character varying(5) NOT NULL, "
     "recordid numeric(17,0) NOT NULL, oaction character varying(1), username character varying(50) NOT NULL, "
     "modifiedon character varying(30), senton character varying(30), sap_integration_status character varying(30));\n"
     "create sequence if not exists {s}outbound_seq start with 1 increment by 1 no minvalue no maxvalue cache 1"},
    {"createtablesforqdxinmysql", "qvpexchange",
     "create table {s}qvpexchange (transid character varying(5), idfield character varying(30), "
     "qdxinout character varying(1), ftp character varying(200), formatfile text, extension character varying(5), "
     "outfolder character varying(200), infolder character varying(200), succfolder character varying(200), "
     "failfolder character varying(200), emptyfolder character varying(200), ordno numeric(3,0), "
     "cond character varying(200), archsuccfolder character varying(200), archfailfolder character varying(200), "
     "prefix character varying(30))"},
    {"createstructtables", "qvpdc",
     "create table {s}qvpdc (tstruct character varying(5), dname character varying(10), "
     "caption character varying(100), tablename character varying(50), asgrid character varying(1), "
     "allowchange character varying(1), allowempty character varying(1), popup character varying(1), "
     "dcno numeric(2,0), addrow character varying(1), deleterow character varying(1), "
     "createdby character varying(100), createdon timestamp without time zone, modifiedby character varying(100), "
     "modifiedon timestamp without time zone, purpose character varying(2000))"},
    {"createstructtables", "qvpfgdtl",
     "create table {s}qvpfgdtl (tstruct character varying(5), fgname character varying(50), "
     "srcfld character varying(50), tarfld character varying(50), caption character varying(50))"},
    {"createstructtables", "qvpfillgrid",
     "create table {s}qvpfillgrid (tstruct character varying(5), fgname character varying(50), "
     "caption character varying(100), fgsql text, fromiview character varying(1), tardc character varying(5), "
     "multiselect character varying(1), autoshow character varying(1), srcdc character varying(5), "
     "validat character varying(1), exeonsave character varying(1), firmbind character varying(1), "
     "selecton character varying(15), footer character varying(200), valexpr character varying(200), "
     "addrows character varying(30), purpose character varying(2000), gfld character varying(50), "
     "createdby character varying(100), createdon timestamp without time zone, modifiedby character varying(100), "
     "modifiedon timestamp without time zone, plist character varying(200))"},
    {"createstructtables", "qvpflds",
     "create table {s}qvpflds (tstruct character varying(5), itype character varying(50), "
     "fname character varying(50), caption character varying(100), datatype character varying(50), "
     "datawidth numeric(5,0), flddecimal numeric(2,0), modeofentry character varying(50), "
     "expression character varying(3500), valexpr character varying(1000), srctf character varying(100), "
     "purpose character varying(3000), fldsql text, srcfld character varying(50), hidden character varying(1), "
     "readonly character varying(1), savevalue character varying(1), dcname character varying(5), ordno numeric(4,0), "
     "customdatatype character varying(15), stype character varying(1), allowempty character varying(1), "
     "allowduplicate character varying(1), tabstop character varying(1), setcarry character varying(1), "
     "applycomma character varying(1), onlypositive character varying(1), clientvalidate character varying(1), "
     "mask character varying(25), pattern character varying(25), hint character varying(50), "
     "pwordchar character varying(1), srckey character varying(1), sgwidth character varying(50), "
     "sgheight numeric(5,0), cfield character varying(50), srctrans character varying(5), scol numeric(2,0), "
     "autoselect character varying(1), linkfield character varying(50), suggestive character varying(1), "
     "ctype character varying(11), disptype character varying(1), sep character varying(1), "
     "font character varying(35), color character varying(20), refreshonsave character varying(1), "
     "searchsql character varying(4000), dispdet character varying(500), depflds character varying(3000), "
     "parentflds character varying(3000), listvalues character varying(300), autogendet character varying(250), "
     "tablename character varying(50), asgrid character varying(1), frmno numeric(2,0), tlhw character varying(20), "
     "lbltlhw character varying(20), runtimefld character varying(1), applyrule character varying(1), "
     "createdby character varying(100), createdon timestamp without time zone, modifiedby character varying(100), "
     "modifiedon timestamp without time zone, encrypted character varying(1), masking character varying(100), "
     "lastcharmask character varying(100), firstcharmask character varying(100), maskchar character varying(1), "
     "maskroles character varying(1000), customdecimal character varying(1), displaytotal character varying(1))"},
    {"createstructtables", "qvpgenmapdtl",
     "create table {s}qvpgenmapdtl (tstruct character varying(20), gname character varying(20), "
     "tarfld character varying(50), srcfld character varying(50), trow numeric(2,0), srow numeric(2,0), "
     "control character varying(50), dgroup character varying(50), dtype character varying(6), ord numeric(2,0), "
     "id character varying(1))"},
    {"createstructtables", "qvpgenmaps",
     "create table {s}qvpgenmaps (tstruct character varying(5), gname character varying(20), "
     "caption character varying(100), targettstr character varying(30), basedondc character varying(5), "
     "ctrlfldname character varying(50), active character varying(1), qvpschema character varying(50), onpost text, "
     "purpose text, onapprove character varying(1), createdby character varying(100), "
     "createdon timestamp without time zone, modifiedby character varying(100), "
     "modifiedon timestamp without time zone, onreject character varying(1))"},
    {"createstructtables", "qvpmdmaps",
     "create table {s}qvpmdmaps (tstruct character varying(5), mname character varying(10), "
     "caption character varying(100), extended character varying(1), mastrans character varying(50), "
     "masfld character varying(50), detfld character varying(50), msrcfld character varying(50), "
     "dtlsrcfld character varying(50), mastable character varying(50), updatetype character varying(10), "
     "ctrlfield character varying(50), mdappend character varying(1), initondel character varying(1), maptext text, "
     "purpose text, onapprove character varying(1), onreject character varying(1), createdby character varying(100), "
     "createdon timestamp without time zone, modifiedby character varying(100), "
     "modifiedon timestamp without time zone, masdec numeric(2,0))"},
    {"createimportdetailstables", "importdatadetails",
     "create table {s}importdatadetails (sessionid character varying(30), username character varying(50), "
     "calledon timestamp without time zone, structname character varying(6), recordid numeric(15,0), "
     "recordcount numeric(5,0), paramdetails character varying(250), filename character varying(200), "
     "success numeric(5,0), id numeric(30,0), mapfields character varying(250), infile numeric(1,0))"},
    {"createimportdetailstables", "importdataexceptions",
     "create table {s}importdataexceptions (sessionid character varying(30), username character varying(50), "
     "calledon timestamp without time zone, recordno numeric(5,0), errormsg character varying(250), "
     "id character varying(30))"},
    {"createpublishpropstable", "publishprops",
     "create table {s}publishprops (servername character varying(50), serverpath character varying(200), "
     "ftp_path character varying(200), ftp_port character varying(10), ftp_username character varying(50), "
     "ftp_pwd character varying(50), db_type character varying(10), db_host character varying(50), "
     "db_username character varying(50), db_pwd character varying(50), ftp_dir character varying(200), "
     "db_version character varying(20), uploadtype character varying(4) DEFAULT 'FTP'::character varying, "
     "cloudflag character varying(1) DEFAULT 'O'::character varying, title character varying(100), descr text, "
     "dtldescr text, userid character varying(255), appid character varying(20), "
     "masterdataapiurl character varying(255), publishappapiurl character varying(255))"},
    {"createqvtranscontroltable", "qvtranscontrol",
     "create table {s}qvtranscontrol (username character varying(50), transid character varying(5), "
     "sessionid character varying(30), recordid numeric(16,0), loadedon timestamp without time zone)"},
    {"createqvtranscontroltable", "qvuserspwdpolicy",
     "create table {s}qvuserspwdpolicy (username character varying(50) NOT NULL, "
     "pwdchangedate timestamp without time zone, pwdchange character varying(1), prevpwds text, "
     "constraint qvuserspwdpolicy_pkey primary key (username))"},
    {"createqvp_versions", "qvp_versionchangedetails",
     "create table {s}qvp_versionchangedetails (verno character varying(50), transid character varying(50), "
     "name character varying(200), stype character varying(100), status character varying(20), "
     "property character varying(100), oldvalue character varying(250), newvalue character varying(250), "
     "blobno numeric(3,0), oldvalueclob text, newvalueclob text)"},
    {"createqvp_versions", "qvp_versionchanges",
     "create table {s}qvp_versionchanges (verno character varying(50), stype character varying(20), "
     "name character varying(20), caption character varying(50), createdby character varying(25), "
     "createdon character varying(25), updatedby character varying(25), updatedon character varying(25))"},
    {"createqvp_versions", "qvp_versions",
     "create table {s}qvp_versions (verno character varying(50), domainname character varying(50), "
     "servername character varying(50), publishedon character varying(50), publishedby character varying(30), "
     "publishedfrom character varying(20), comments text, blobno numeric(3,0))"},
    {"createqvpcustomtypes", "qvp_customtypes",
     "create table {s}qvp_customtypes (typename character varying(15), datatype character varying(10), "
     "width numeric(4,0), deci numeric(2,0))"},
    {"addstructurefordigitalsignature", "qvdsignconfig",
     "create table {s}qvdsignconfig (stransid character varying(5), doctype character varying(30), "
     "printdocname character varying(50), docnamefield character varying(50), username character varying(30), "
     "rolename character varying(50), ordno numeric(5,0), qvpmailid integer, mailid character varying(30), "
     "mobileno character varying(10), sendmail character varying(1), sendsms character varying(1))"},
    {"addstructurefordigitalsignature", "qvdsigntrans",
     "create table {s}qvdsigntrans (stransid character varying(5), doctype character varying(30), "
     "docdate timestamp without time zone, documentname character varying(50), username character varying(30), "
     "ordno numeric(5,0), status numeric(1,0), signedon timestamp without time zone, qvpmailid integer, "
     "mailid character varying(30), mobileno character varying(10), sendmail character varying(1), "
     "sendsms character varying(1), mailstatus numeric(1,0) DEFAULT 0, smsstatus numeric(1,0) DEFAULT 0)"},
    {"alterqvpagestableforintelliview", "qvintelliviewdet",
     "create table {s}qvintelliviewdet (repid character varying(50) NOT NULL, ivname character varying(15), "
     "qv_user character varying(30), username character varying(200), password character varying(200), "
     "companyname character varying(200), reportname character varying(200), filtername character varying(200), "
     "filtervalues text, reporttype character varying(1), constraint qvintelliviewdet_pkey primary key (repid))"},
    {"addtablesfordotnetchanges", "qviconmenu",
     "create table {s}qviconmenu (parentpagename character varying(50) NOT NULL, iconname character varying(50), "
     "constraint qviconmenu_pkey primary key (parentpagename))"},
    {"addtablesfordotnetchanges", "qvmyviews",
     "create table {s}qvmyviews (viewname character varying(50) NOT NULL, iname character varying(10) NOT NULL, "
     "username character varying(50) NOT NULL, params text, filtercond text, sortcond character varying(50), "
     "hiddencols text)"},
    {"addtablesfordotnetchanges", "qvquicklinks",
     "create table {s}qvquicklinks (qvquicklinksid numeric, name character varying(100), "
     "linkname character varying(100), linkurl character varying(100), iconurl character varying(100), "
     "linktype character varying(100))"},
    {"addtablesfordotnetchanges", "qvsms",
     "create table {s}qvsms (recordid serial, mobileno character varying(10), msg character varying(250), "
     "status numeric(1,0) NOT NULL, senton timestamp without time zone, remarks character varying(1000), "
     "createdon timestamp without time zone);\n"
     "create sequence if not exists {s}qvsms_seq start with 1 increment by 1 no minvalue no maxvalue cache 1"},
    {"alterstructurefordigitalsignature", "qvdsignmail",
     "create table {s}qvdsignmail (qvpmailid serial, filename character varying(50), subject character varying(500), "
     "mailcontent character varying(4000), smscontent character varying(300), "
     "constraint qvdsignmail_pkey primary key (qvpmailid));\n"
     "create sequence if not exists {s}qvdsignmail_seq start with 1 increment by 1 no minvalue no maxvalue cache 1;\n"
     "alter table {s}qvdsignconfig add constraint fk_qvdsignconfig_qvpmailid foreign key (qvpmailid) REFERENCES {s}qvdsignmail(qvpmailid);\n"
     "alter table {s}qvdsigntrans add constraint fk_qvdsigntrans_qvpmailid foreign key (qvpmailid) REFERENCES {s}qvdsignmail(qvpmailid)"},
    {"createtableforsqlperfomance", "qvsql_perf",
     "create table {s}qvsql_perf (sessionid character varying(30), username character varying(50), "
     "calledon timestamp without time zone, structname character varying(16), recordid numeric(15,0), "
     "timetaken numeric(10,0), dbtimetaken numeric(10,0), servicename character varying(50), "
     "serviceresult character varying(200), callfinished timestamp without time zone, query_details text, "
     "querytimetaken numeric(10,0))"},
    {"addfieldsiniviewsubtotals", "iviewsubtotals",
     "create table {s}iviewsubtotals (iname character varying(8), key_column character varying(100), "
     "header character varying(250), footer character varying(250), caption character varying(250), "
     "subtotal_order character varying(10), line_space character varying(1), pageskip character varying(1), "
     "total_ontop character varying(1), header_color character varying(15), footer_color character varying(15), "
     "ordno numeric(3,0))"},
    {"addfieldsiniviewsql", "iviewsql",
     "create table {s}iviewsql (iname character varying(8), scripttext text, type character varying(20), "
     "task character varying(10), blobno numeric(3,0), relation_field character varying(20), "
     "cat character varying(5), sname character varying(10), ordno numeric(2,0))"},
    {"addfieldsiniviewparams", "iviewparams",
     "create table {s}iviewparams (iname character varying(8), pname character varying(50), "
     "pcaption character varying(250), query_name character varying(50), dtype character varying(1), "
     "suggestive character varying(1), exp character varying(250), val_exp character varying(250), "
     "hidden character varying(1), decimals numeric(10,0), value character varying(100), moe character varying(20), "
     "scripttext text, blobno numeric(3,0), multiselect character varying(1), dynamic_param character varying(1), "
     "save_value character varying(1), deps character varying(20), pord numeric(2,0), param_width numeric(4,0), "
     "clrcache character varying(1), picklist_cols character varying(250), ordno numeric(3,0))"},
    {"addfieldsiniviewbuttons", "iviewbuttons",
     "create table {s}iviewbuttons (iname character varying(8), button_name character varying(50), "
     "caption character varying(250), hint character varying(250), type character varying(10), "
     "img character varying(20), \"position\" character varying(10), flat character varying(10), "
     "sname character varying(20), bcontainer character varying(50), action character varying(20), "
     "btask character varying(20), bdef character varying(10), cat character varying(10), "
     "bparent character varying(20), tlhw character varying(30), font character varying(150), "
     "down character varying(10), ptype character varying(10), bcolor character varying(15), "
     "bfile character varying(50), balign character varying(10), ordno numeric(3,0))"},
    {"addfieldsiniviewmain", "iviewmain",
     "create table {s}iviewmain (iname character varying(8), caption character varying(250), "
     "header1 character varying(250), header2 character varying(250), header3 character varying(250), "
     "grand_total character varying(1), display_params character varying(1), load_tstruct character varying(5), "
     "footer1 character varying(250), footer2 character varying(250), trailing_page numeric(5,0), "
     "printpage_total character varying(1), expression_set character varying(250), group_field character varying(20), "
     "lines_per_page numeric(5,0), font character varying(50), row_seperator character varying(1), "
     "caption_column character varying(20), folder character varying(20), printer_settings character varying(50), "
     "option_type character varying(20), total_seperator character varying(20), "
     "dos_graphic_mode character varying(10), line_space character varying(1), condensed character varying(1), "
     "page_footer1 character varying(50), page_footer2 character varying(50), page_footer3 character varying(50), "
     "report_footer3 character varying(50), recordid_column numeric(17,0), filter_expression character varying(50), "
     "factor numeric(5,0), print_logo character varying(1), heading_line_space character varying(1), "
     "details_in_footer character varying(1), next_queryname character varying(20), transid character varying(10), "
     "printer_name character varying(250), report_style character varying(1), print_indexpage character varying(1), "
     "hidden character varying(1), absolute_check character varying(1), heading_color character varying(50), "
     "heading1_font character varying(50), heading2_font character varying(50), heading3_font character varying(50), "
     "odd_color character varying(50), even_color character varying(50), row_height numeric(2,0), "
     "fixed_rows numeric(2,0), paper_size character varying(10), source_key character varying(15), "
     "orientation character varying(10), no_of_copies numeric(3,0), open_form character varying(10), "
     "extract_data character varying(20), before_fill character varying(20), click character varying(15), "
     "dblclick character varying(15), hide_firstcol character varying(1), hide_column_lines character varying(1), "
     "head_rowcolor character varying(50), head_rowfont character varying(50), sh_graph character varying(10), "
     "fittopage character varying(10), viewtype character varying(15), header_align character varying(10), "
     "footer_align character varying(10), parrange numeric(2,0), caching_type character varying(15), "
     "page_size numeric(4,0), ptable character varying(30))"},
    {"addfieldsiniviewcolumns", "iviewcols",
     "create table {s}iviewcols (iname character varying(8), icaption character varying(250), "
     "f_name character varying(50), f_caption character varying(250), query_name character varying(20), "
     "decimals numeric(10,0), datatype character varying(1), hidden character varying(1), "
     "expression character varying(1000), running_total character varying(1), display_total character varying(1), "
     "no_repeat character varying(1), apply_comma character varying(1), set_factor character varying(1), "
     "alignment character varying(10), col_seperator character varying(1), zero_off character varying(1), "
     "color character varying(20), font character varying(50), dos_graphicmode character varying(20), "
     "linespace character varying(50), before_fill character varying(50), click character varying(20), "
     "dblclick character varying(20), table_name character varying(20), search_name character varying(20), "
     "group_no numeric(5,0), group_heading character varying(20), column_width numeric(4,0), "
     "disp_expr character varying(500), compute_post character varying(1), set_cellfont character varying(1000), "
     "colcat character varying(10), ordno numeric(3,0))"},
    {"createtableiviewhyperlink", "iviewhyplink",
     "create table {s}iviewhyplink (iname character varying(10), hypname character varying(10), "
     "sname character varying(20), hypsource character varying(20), popup character varying(1), "
     "hyprefresh character varying(1), loadname character varying(1), ordno numeric(3,0))"},
    {"createtableiviewhypparamvalues", "iviewhypparval",
     "create table {s}iviewhypparval (iname character varying(10), hypname character varying(10), "
     "field character varying(20), parvalue character varying(20))"},
    {"createtableforreportjobs", "qvp_reportjobs",
     "create table {s}qvp_reportjobs (jobid numeric(10,0) NOT NULL, jobdate timestamp without time zone, "
     "iviewname character varying(8), iviewparams character varying(500), transid character varying(5), "
     "recordid numeric(16,0), status numeric(1,0), errormessage character varying(1000), "
     "senton timestamp without time zone, filepath character varying(100), tablename character varying(30), "
     "sjobid character varying(50))"},
    {"addfieldsfortstructprops", "qvptstructs",
     "create table {s}qvptstructs (tstruct character varying(5), caption character varying(50), "
     "savectrlfld character varying(50), delctrlfld character varying(50), trackchanges character varying(1), "
     "attach character varying(1), searchcond character varying(1000), listview character varying(1), "
     "schemaname character varying(25), workflow character varying(1), purpose text, "
     "traceability character varying(1), allflds character varying(1), trackflds character varying(2500), "
     "allusers character varying(1), trackusers character varying(4000), createdby character varying(100), "
     "createdon timestamp without time zone, modifiedby character varying(100), "
     "modifiedon timestamp without time zone, updatedon character varying(25))"},
    {"createtstructtables", "qv_user_settings",
     "create table {s}qv_user_settings (username character varying(50), ir_config character varying(4000), "
     "appsettings character varying(4000))"},
    {"createtstructtables", "qvp_dependent",
     "create table {s}qvp_dependent (tstruct character varying(5), parentfield character varying(30), "
     "childfield character varying(30), dependenttype character varying(5), frmno numeric(3,0), "
     "fldsql character varying(4000), active character varying(5), userdefined character varying(5))"},
    {"createtstructtables", "qvp_formload",
     "create table {s}qvp_formload (tstruct character varying(5), context character varying(20), "
     "fieldname character varying(30), fldsql character varying(4000), frmno numeric(3,0), "
     "active character varying(5), userdefined character varying(5))"},
    {"createtstructtables", "qvp_params",
     "create table {s}qvp_params (tstruct character varying(5), context character varying(20), "
     "childfield character varying(30), paramname character varying(30), paramtype character varying(30), "
     "allrows character varying(5), frmno numeric(3,0), fldsql character varying(4000), active character varying(5), "
     "userdefined character varying(5), dirparam character varying(1))"},
    {"addqvpclouddevsettingstable", "qvpclouddevsettings",
     "create table {s}qvpclouddevsettings (userid character varying(50), tranid character varying(200), "
     "type character varying(50), value text, constraint qvpclouddevsettings_tranid_type_key unique (tranid, type))"},
    {"createnoderelatedtables", "qv_homebuild_master",
     "create table {s}qv_homebuild_master (homebuild_id serial, title character varying(255), "
     "widget_type character varying(255), content text, target character varying(255), "
     "is_private character varying(1) DEFAULT 'N'::character varying, created_by character varying(255), "
     "updated_by character varying(255), responsibility character varying(255), "
     "is_deleted character varying(1) DEFAULT 'N'::character varying, "
     "is_lock character varying(1) DEFAULT 'N'::character varying, order_by numeric(10,0), "
     "created_on timestamp without time zone DEFAULT CURRENT_TIMESTAMP, "
     "updated_on timestamp without time zone DEFAULT CURRENT_TIMESTAMP, "
     "is_migrated character varying(1) DEFAULT 'N'::character varying, "
     "constraint qv_homebuild_master_pkey primary key (homebuild_id));\n"
     "create sequence if not exists {s}qv_homebuild_master_seq start with 1 increment by 1 no minvalue no maxvalue cache 1"},
    {"createnoderelatedtables", "qv_homebuild_responsibility",
     "create table {s}qv_homebuild_responsibility (homebuild_id integer, responsibility character varying(255), "
     "responsibility_id numeric(10,0));\n"
     "alter table {s}qv_homebuild_responsibility add constraint qv_homebuild_responsibility_homebuild_id_fkey foreign key (homebuild_id) REFERENCES {s}qv_homebuild_master(homebuild_id) ON DELETE CASCADE"},
    {"createnoderelatedtables", "qv_homebuild_saved",
     "create table {s}qv_homebuild_saved (homebuild_id serial, title character varying(255), "
     "widget_type character varying(255), content text, target character varying(255), "
     "is_private character varying(1) DEFAULT 'N'::character varying, created_by character varying(255), "
     "updated_by character varying(255), responsibility character varying(255), "
     "is_deleted character varying(1) DEFAULT 'N'::character varying, "
     "is_lock character varying(1) DEFAULT 'N'::character varying, order_by numeric(10,0), "
     "is_publish character varying(1) DEFAULT 'N'::character varying, parent_homebuild_id numeric(10,0), "
     "created_on timestamp without time zone DEFAULT CURRENT_TIMESTAMP, "
     "updated_on timestamp without time zone DEFAULT CURRENT_TIMESTAMP, "
     "is_migrated character varying(1) DEFAULT 'N'::character varying, "
     "constraint qv_homebuild_saved_pkey primary key (homebuild_id));\n"
     "create sequence if not exists {s}qv_homebuild_saved_seq start with 1 increment by 1 no minvalue no maxvalue cache 1"},
    {"createnoderelatedtables", "qv_homebuild_sd_responsibility",
     "create table {s}qv_homebuild_sd_responsibility (homebuild_id integer, responsibility character varying(255), "
     "responsibility_id numeric(10,0));\n"
     "alter table {s}qv_homebuild_sd_responsibility add constraint qv_homebuild_sd_responsibility_homebuild_id_fkey foreign key (homebuild_id) REFERENCES {s}qv_homebuild_saved(homebuild_id) ON DELETE CASCADE"},
    {"createnoderelatedtables", "qv_widget",
     "create table {s}qv_widget (widget_id serial, widget_type character varying(50), sub_type character varying(50), "
     "title character varying(255), sqltext text, tabletext text, attributes text, created_by character varying(255), "
     "created_on timestamp without time zone DEFAULT CURRENT_TIMESTAMP, "
     "updated_on timestamp without time zone DEFAULT CURRENT_TIMESTAMP, charttype character varying(45), "
     "is_migrated character varying(1) DEFAULT 'N'::character varying, "
     "constraint qv_widget_pkey primary key (widget_id));\n"
     "create sequence if not exists {s}qv_widg_seq start with 1 increment by 1 no minvalue no maxvalue cache 1"},
    {"createnoderelatedtables", "qv_widget_responsibility",
     "create table {s}qv_widget_responsibility (widget_id integer, responsibility character varying(255), "
     "responsibility_id integer);\n"
     "alter table {s}qv_widget_responsibility add constraint qv_widget_responsibility_widget_id_fkey foreign key (widget_id) REFERENCES {s}qv_widget(widget_id) ON DELETE CASCADE"},
    {"createnoderelatedtables", "qvp_sales_data",
     "create table {s}qvp_sales_data (first_name character varying(50), country character varying(50), "
     "sales_year integer, sales_qty integer, sales_amount integer)"},
    {"createtablesforsearchmode", "qvappconfig",
     "create table {s}qvappconfig (ordno numeric(5,0), rolename character varying(50), "
     "username character varying(50), userlevel numeric(2,0), propname character varying(10), "
     "propvalue character varying(4000))"},
    {"createtablesforsearchmode", "qvivuserconfig",
     "create table {s}qvivuserconfig (rolename character varying(50), username character varying(50), "
     "userlevel numeric(2,0), reportname character varying(10), paramname character varying(50), "
     "propname character varying(10), propvalue character varying(4000))"},
    {"createtablesforsearchmode", "qvtsuserconfig",
     "create table {s}qvtsuserconfig (rolename character varying(50), username character varying(50), "
     "userlevel numeric(2,0), formname character varying(5), fieldname character varying(50), "
     "propname character varying(10), propvalue character varying(4000))"},
    {"addquveramobiletablechanges", "qvmaudit",
     "create table {s}qvmaudit (sessionid character varying(30), username character varying(50), "
     "logintime timestamp without time zone, status character varying(20), reason character varying(150), "
     "other character varying(200), logouttime timestamp without time zone, nologout character varying(1))"},
    {"addquveramobiletablechanges", "qvmconnections",
     "create table {s}qvmconnections (sessionid character varying(50), logintime timestamp without time zone, "
     "username character varying(50), usergroup character varying(250), groupno numeric(7,0), "
     "project character varying(50), pageaccess character varying(250), appvars text, "
     "userroles character varying(250), transidlist text)"},
    {"addquveramobiletablechanges", "qvmtranscontrol",
     "create table {s}qvmtranscontrol (username character varying(50), transid character varying(5), "
     "sessionid character varying(30), recordid numeric(16,0), loadedon timestamp without time zone)"},
    {"addquveramobiletablechanges", "qvmwslog",
     "create table {s}qvmwslog (sessionid character varying(30), username character varying(50), "
     "calledon timestamp without time zone, structname character varying(16), recordid numeric(15,0), "
     "timetaken numeric(10,0), dbtimetaken numeric(10,0), servicename character varying(50), "
     "serviceresult character varying(200), callfinished timestamp without time zone)"},
    {"createqvpdraft", "qvpdraft",
     "create table {s}qvpdraft (transid character varying(5), username character varying(50), "
     "usersession character varying(50), ip character varying(20), holdid character varying(250), "
     "createdon character varying(20), modifiedon character varying(20), fieldlist bytea, parselist bytea, "
     "assignedlist bytea, rec_varlist bytea, blobno numeric(3,0))"},
    {"addqvpweblogstable", "qvpweblogs",
     "create table {s}qvpweblogs (username character varying(50), logtime character varying(50), "
     "type character varying(50), sessionid character varying(50), ipaddress character varying(20), logdetails text)"},
    {"addwsconfigtable", "qvpws_config",
     "create table {s}qvpws_config (transid character varying(8) NOT NULL, iviewname character varying(8) NOT NULL, "
     "fldname character varying(8), printformname character varying(8), versionno character varying(8), "
     "constraint qvpws_config_pkey primary key (transid, iviewname))"},
};

} // namespace

// Works in two phases: it first gathers the statements of the step's missing tables, then runs
// them in one go. Take "createtablesforqdxinmysql" where inbound exists while outbound and
// qvpexchange do not. The inbound entry is passed over, outbound adds its create and its sequence,
// qvpexchange adds its create, and three statements are run in that order. With all three tables
// present nothing is gathered, so calling it again for a step that is already complete creates
// nothing. The caller must pass the step's name in the spelling used in kPgTables.
void TupdateMgr::MakePgTablesOfStep(const QString& step)
{
    // The statements are written in PostgreSQL's own dialect, with serial and bytea columns and
    // casts such as 'N'::character varying, which the other servers do not accept as they stand.
    // Leaving here, before the loop, also spares those servers the table lookups. The test has to
    // stay ahead of everything else in the method, because nothing further down looks at the kind
    // of server again.
    if (Kind() != TDbKind::Postgre)
        return;
    // Holds finished statements, already split and qualified, in the order of kPgTables and,
    // within an entry, in the order they are written. Nothing runs while it fills, so each lookup
    // in the loop sees the database as it was before this call. Two entries for the same table
    // under one step would therefore both be gathered, and the second create would meet a table
    // that the first had just made. Keep one entry for each table.
    QStringList list;
    // Starts as a null string, which here means "not asked for yet". Qt tells a null string from
    // an empty one, so an empty but non-null qualifier counts as known and is not fetched again.
    // Testing with isEmpty instead would ask for it anew at each missing table whenever the
    // project has no qualifier. A null answer from ProjectQualifier would be asked for again too,
    // which costs a further call but leaves the statements the same, since both kinds insert
    // nothing.
    QString qualifier;
    // Goes through the whole array for each call and does not stop after the first match, because
    // a step can own several tables. For the same reason the entries of a step need not stand next
    // to each other; only their order among themselves matters. An entry added at the end of the
    // array is picked up without any change here, as the loop takes its bounds from the array
    // itself.
    for (const TPgTable& t : kPgTables) {
        // The name is compared first, and the || then skips the lookup for entries of other steps,
        // so TableFound is asked only about tables this step owns. For "createqvpdraft" that is
        // one lookup, however long the array grows. Swapping the two tests would give the same
        // statements but look up every table in the array at each step. A table that is found is
        // accepted as it stands: its columns are not compared with the layout above, so a column
        // added to a create reaches only applications where the table is still missing.
        if (QLatin1String(t.Step) != step || TableFound(QLatin1String(t.Table)))
            continue;
        // Asked for at the first missing table and then kept for the rest of the loop. A step
        // without entries, or one whose tables all exist, does not need the qualifier and gets by
        // without this call. One value serves all statements of the call, so a table and the
        // foreign key that refers to it end up under the same qualifier.
        if (qualifier.isNull())
            qualifier = ProjectQualifier();
        // For qvdsignmail this yields four statements: the create, the sequence and two alters.
        // The split keeps empty parts, so a ";\n" after the last statement would add an empty one
        // to the list; a semicolon inside a statement is harmless unless a line break follows it.
        // `replace` changes each "{s}" in place, and the foreign keys have two, hence the copy of
        // the const `s`. The qualifier lands directly before the name, so it must bring its own
        // dot: "app." turns "{s}inbound" into "app.inbound", and an empty one leaves "inbound".
        for (const QString& s : QString::fromLatin1(t.Statements).split(QStringLiteral(";\n")))
            list << QString(s).replace(QStringLiteral("{s}"), qualifier);
    }
    // Reached on PostgreSQL for every step, also for one without entries, in which case the list
    // passed on is empty. The order of the list has to be kept when it is run: a sequence or key
    // follows the create of its own table, and a table that is referred to precedes the one that
    // refers to it. Running the list only here, after the loop, is also what keeps the lookups
    // above independent of the tables being made.
    RunStatements(list, TReport::Full);
}
