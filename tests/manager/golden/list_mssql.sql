-- 0
create table [SALES].searchdef(transid varchar(50), username varchar(30), props varchar(max), primary key (transid,username))
-- 1
create table [SALES].tstructs(name varchar(15), caption varchar(50), props varbinary(max), blobno numeric(3), updatedon varchar(25), CreatedOn varchar(25), ImportedOn varchar(25), CreatedBy varchar(25), UpdatedBy varchar(25), ImportedBy varchar(25), readonly varchar(1), updusername varchar(25), workflow varchar(1), primary key (name,blobno))
-- 2
create table [SALES].iviews(name varchar(15), caption varchar(50), props varchar(max), blobno numeric(3), updatedon varchar(25), CreatedOn varchar(25), ImportedOn varchar(25), CreatedBy varchar(25), UpdatedBy varchar(25), ImportedBy varchar(25), readonly varchar(1), updusername varchar(25), primary key (name,blobno))
-- 3
create table [SALES].qvprops(name varchar(15), caption varchar(50), props varchar(max), blobno numeric(3), updatedon varchar(25), CreatedOn varchar(25), ImportedOn varchar(25), CreatedBy varchar(25), UpdatedBy varchar(25), ImportedBy varchar(25), readonly varchar(1), updusername varchar(25), maxlogintry numeric(2), primary key (name,blobno))
-- 4
insert into [SALES].qvprops (name,caption,blobno,props) values('app','app',1,'<root updatedon="" name="" caption="" appverno="11.0.0.0" unicode="no"><props LocalNum="1"><app color="$00EBF5F4" font="Tahoma,8"/><head font="Tahoma,12,tfff" color="$00DDE8E7"/><gridhead color="$00FFE8E8" font=""/><gridrow oddrowcolor="$00FEFCFA" evenrowcolor="$00FEF3ED"></gridrow><imgsfolder>images\</imgsfolder><container color="$00E8F1F0"/><name>Sales App</name><img></img><envvar><currency>INR</currency></envvar><currencies><INR></INR></currencies></props></root>')
-- 5
create table [SALES].qvusergroups(groupno numeric(7), groupname varchar(30), userroles varchar(250), actflag varchar(1), roletype varchar(30), primary key (groupname))
-- 6
insert into [SALES].qvusergroups (groupno,groupname,userroles) values (1,'default','default')
-- 7
insert into [SALES].qvusergroups (groupno,groupname,userroles) values (2,'admin','default')
-- 8
create table [SALES].msgs1(msgtime varchar(25), msg varchar(max), msgfrom varchar(30), msgto varchar(30), sname varchar(10), readflag varchar(3), recordid numeric(15), msgno numeric(5) default (0))
-- 9
create table [SALES].msgs2(msgtime varchar(25), msg varchar(max), msgfrom varchar(30), msgto varchar(30), sname varchar(10), readflag varchar(3), recordid numeric(15), msgno numeric(5) default (0))
-- 10
create table [SALES].Qvp_TransCheck(sessionid varchar(50))
-- 11
create table [SALES].qvusers(username varchar(30), password varchar(200), usergroup varchar(30), groupno numeric(7), build varchar(1), manage varchar(1), tools varchar(1), email varchar(50), pageaccess varchar(250), active varchar(1), ReportingTo varchar(30), isfirsttime varchar(1), workflow varchar(1), webskin varchar(25), send varchar(1), actflag varchar(1), logintry numeric(2), pwdexpdays numeric(3), primary key (username), IMPORTSTRUCT varchar(1), LANGUAGE_ACCESS varchar(1), LANGUAGE varchar(25), EXPORTSTRUCT varchar(1), QUVERAMANAGER varchar(1), PWD varchar(1), ACCESSCODE varchar(25), appparams varchar(1), appmanager varchar(1), REPOSTGENMAP varchar(1), debug varchar(1), carddetails varchar(max))
-- 12
insert into [SALES].qvusers (username,password,usergroup,groupno,build,manage,tools,active,workflow,IMPORTSTRUCT,EXPORTSTRUCT,appmanager,debug) values ('admin','b5c8d42d0cbdb4aa4c0d2f898608dbe0','default',2,'T','T','T','T','T','T','T','T','T')
-- 13
create table [SALES].qvpages(name varchar(15), caption varchar(50), props varchar(max), blobno numeric(3), img varchar(50), visible char(1), type char(1), parent varchar(15), ordno numeric(5), levelno numeric(5), updatedon varchar(25), CreatedOn varchar(25), ImportedOn varchar(25), CreatedBy varchar(25), UpdatedBy varchar(25), ImportedBy varchar(25), readonly varchar(1), updusername varchar(25), category varchar(30), pagetype varchar(15), INTVIEW varchar(1), webenable varchar(1), shortcut varchar(30), icon varchar(100), websubtype varchar(15), workflow varchar(5), primary key (name,blobno))
-- 14
create table [SALES].connectinfo(connectno numeric(4), lastupdated datetime, lastnumber numeric(9), active char(1), primary key (connectno))
-- 15
create table [SALES].connections(sessionid varchar(50), logintime datetime, username varchar(50), usergroup varchar(250), groupno numeric(7), project varchar(50), pageaccess varchar(250), appvars varchar(max), userroles varchar(250), ip varchar(20), transidlist varchar(max))
-- 16
create table [SALES].sequence(sequenceid numeric(18), prefix char(30), transtype varchar(5), fieldname varchar(20), activesequence char(1), description varchar(50), lastno numeric(15), corderby numeric, optionname varchar(50), prefixfield varchar(30), noofdigits numeric(2,0), primary key (sequenceid))
-- 17
alter table [SALES].sequence add constraint seq_unique unique(transtype,fieldname,prefix,prefixfield)
-- 18
create table [SALES].qvpcal(qvpcalid numeric(18), marvexdoc char(1), approval numeric(38), approvalstatus char(1), maxapproved numeric(2), cancel char(1), sourceid numeric(38), mapname varchar(20), stdate datetime, sttime varchar(10), enddate datetime, endtime varchar(10), task varchar(80), recordid numeric(15), active varchar(10), status varchar(20), transid varchar(5), unameid numeric(15), inv varchar(5), pagename varchar(20), primary key (qvpcalid))
-- 19
create table [SALES].prints(name varchar(25), sname varchar(25), template varbinary(max), printdoctype varchar(20), caption varchar(25), blobno numeric(3), primary key (name,blobno))
-- 20
create table [SALES].printprops(name varchar(25), caption varchar(25), blobno numeric(3), props varchar(max), updatedon varchar(25), CreatedOn varchar(25), ImportedOn varchar(25), CreatedBy varchar(25), UpdatedBy varchar(25), ImportedBy varchar(25), readonly varchar(1), updusername varchar(25), primary key (name,blobno))
-- 21
create table [SALES].qvptree(name varchar(50), caption varchar(50), props varchar(max), blobno numeric(3), updatedon varchar(25), CreatedOn varchar(25), ImportedOn varchar(25), CreatedBy varchar(25), UpdatedBy varchar(25), ImportedBy varchar(25), readonly varchar(1), updusername varchar(25), primary key (name,blobno))
-- 22
create table [SALES].qvptreeviews(vname varchar(50), viewname varchar(50), treename varchar(50), applyon varchar(1), img varchar(75), type varchar(1))
-- 23
create table [SALES].qvptreeviewdetails(viewname varchar(50), tstruct_node varchar(50), treename varchar(50), iviewname varchar(50), img varchar(75), type varchar(1))
-- 24
create table [SALES].formsize(username varchar(30), formname varchar(16), tlhw varchar(25), primary key (username,formname))
-- 25
create table [SALES].PDFPROPS(NAME varchar(50), CAPTION varchar(50), BLOBNO numeric(2), PROPS varchar(max), UPDATEDON varchar(25), CreatedOn varchar(25), ImportedOn varchar(25), CreatedBy varchar(25), UpdatedBy varchar(25), ImportedBy varchar(25), READONLY varchar(1), UPDUSERNAME varchar(25), TRANSID varchar(5))
-- 26
create table [SALES].images(name varchar(50), img varbinary(max), blobno numeric(3), updatedon varchar(50), imgcount numeric(3), primary key (name,blobno))
-- 27
create table [SALES].lviews(name varchar(15), caption varchar(50), username varchar(30), props varchar(max), blobno numeric(3), updatedon varchar(25), CreatedOn varchar(25), ImportedOn varchar(25), CreatedBy varchar(25), UpdatedBy varchar(25), ImportedBy varchar(25), readonly varchar(1), updusername varchar(25), transid varchar(5), primary key (name,username,transid,blobno))
-- 28
create table [SALES].qvrelations(mstruct varchar(5), dstruct varchar(5), mfield varchar(50), dfield varchar(50), rtype varchar(2))
-- 29
create table [SALES].dual(lval varchar(50))
-- 30
insert into [SALES].dual (lval) values ('dummy')
-- 31
create table [SALES].qvlanguage(lngname varchar(25), sname varchar(16), fontname varchar(30), fontsize numeric(3), compname varchar(50), compcaption varchar(300), comphint varchar(300), dispname varchar(75), primary key (sname,lngname,compname))
-- 32
create table [SALES].qvpdflanguage(lngname varchar(25), sname varchar(16), fontname varchar(30), fontsize numeric(3), compname varchar(25), compcaption varchar(100), comphint varchar(1), primary key (sname,lngname,compname))
-- 33
create table [SALES].qvuseraccess(rname varchar(20), sname varchar(15), stype varchar(1), props varchar(max), blobno numeric(3), updatedon varchar(25), actflag varchar(1), primary key (rname,sname,stype,blobno))
-- 34
create table [SALES].qvscheduler(name varchar(15), caption varchar(50), props varchar(max), blobno numeric(3), updusername varchar(25), mwd numeric(1), dys varchar(100), schedule varchar(15), time varchar(15), updatedon varchar(25), readonly varchar(1), createdon varchar(25), createdby varchar(25), importedon varchar(25), importedby varchar(25), updatedby varchar(25), primary key (name,blobno))
-- 35
create table [SALES].PDFIMAGE(NAME varchar(50), PDFNAME varchar(50), IMG varbinary(max), BLOBNO numeric(3))
-- 36
create table [SALES].QVGRAPHSETTING(NAME varchar(15), GRAPHSTYLE numeric(1), BARSTYLE varchar(255), BARPOSITION numeric(1), BOTTOMAXIS numeric(4), LEFTAXIS numeric(4), ROTATION numeric(4), DVALUE numeric(4), XLABELANGLE numeric(4), HORIZONTALLINES numeric(1), VERTICALLINES numeric(1), SHOWLEGEND numeric(1), VIEW3D numeric(1), MARKS numeric(1), LEGENDPOSITION numeric(1), lEGENDVALUES numeric(1), MARKSTYLE numeric(1), PIECIRCLED numeric(1), PIEPATTERN numeric(1), FORMHEIGHT numeric(6), FORMWIDTH numeric(6), FORMTOP numeric(6), FORMLEFT numeric(6), XAXISFSIZE numeric(4), XAXISFNAME varchar(100), XAXISFBOLD numeric(1), XAXISFITALLIC numeric(1), XAXISFUNDERLINE numeric(1), XAXISFST numeric(1), XAXISFCOLOR varchar(100), XCAPTIONFSIZE numeric(4), XCAPTIONFNAME varchar(100), XCAPTIONFBOLD numeric(1), XCAPTIONFITALLIC numeric(1), XCAPTIONFUNDERLINE numeric(1), XCAPTIONFST numeric(1), XCAPTIONFCOLOR varchar(100), YAXISFSIZE numeric(4), YAXISFNAME varchar(100), YAXISFBOLD numeric(1), YAXISFITALLIC numeric(1), YAXISFUNDERLINE numeric(1), YAXISFST numeric(1), YAXISFCOLOR varchar(100), YCAPTIONFSIZE numeric(4), YCAPTIONFNAME varchar(100), YCAPTIONFBOLD numeric(1), YCAPTIONFITALLIC numeric(1), YCAPTIONFUNDERLINE numeric(1), YCAPTIONFST numeric(1), YCAPTIONFCOLOR varchar(100), TITLEFSIZE numeric(4), TITLEFNAME varchar(100), TITLEFBOLD numeric(1), TITLEFITALLIC numeric(1), TITLEFUNDERLINE numeric(1), TITLEFST numeric(1), TITLEFCOLOR varchar(100), LEGENDFSIZE numeric(4), LEGENDFNAME varchar(100), LEGENDFBOLD numeric(1), LEGENDFITALLIC numeric(1), LEGENDFUNDERLINE numeric(1), LEGENDFST numeric(1), LEGENDFCOLOR varchar(100), BARCOLOR varchar(100), LINECOLOR varchar(100), AREACOLOR varchar(100), XCAPTION varchar(100), YCAPTION varchar(100), TITLE varchar(100), LEGENDDRAWING numeric(1), LEGENDTEXTSTYLE numeric(1), HORIZLINEWIDTH numeric(3), HORIZLINECOLOR varchar(25), HLINESTYLE numeric(1), VERTLINEWIDTH numeric(3), VERTLINECOLOR varchar(25), VLINESTYLE numeric(1), PIEROTATIONSPEED numeric(5), INVERTYAXIS numeric(1), INVERTXAXIS numeric(1), SHOWTOOLBAR numeric(1), SHOWSETTINGBAR numeric(1), FORMBORDERSTYLE numeric(1))
-- 37
create table [SALES].QVGRAPHCOLS(NAME varchar(15), XAXISCOLUMN varchar(25), YAXISCOLUMN varchar(25), GROUPBYCOLUMN varchar(25), FILTERCOLUMN varchar(25))
-- 38
create table [SALES].qverrorlog(username varchar(15), eventdate datetime, sname varchar(15), actname varchar(15), errormsg varchar(250), primary key (username,eventdate))
-- 39
create table [SALES].qvcustomviews(name varchar(25), caption varchar(25), props varchar(max), blobno numeric(3), updatedon varchar(25), CreatedOn varchar(25), ImportedOn varchar(25), CreatedBy varchar(25), UpdatedBy varchar(25), ImportedBy varchar(25), readonly varchar(1), updusername varchar(25), username varchar(30), transid varchar(30), primary key (name,username,transid,blobno))
-- 40
create table [SALES].qvschema(transid varchar(5), tablename varchar(128), schemaname varchar(25))
-- 41
create table [SALES].fillgriddef(transid varchar(5), fg_name varchar(50), formsize varchar(30), colsize varchar(150))
-- 42
create table [SALES].QvWorkflow(name varchar(10), caption varchar(25), rname varchar(15), props varchar(max), blobno numeric(3), updatedon varchar(25), CreatedOn varchar(25), ImportedOn varchar(25), CreatedBy varchar(25), UpdatedBy varchar(25), ImportedBy varchar(25), readonly varchar(1), updusername varchar(25), wno numeric(4), appemail varchar(1), mailcontent text, chkms varchar(1), url varchar(200), mailsub varchar(200), attach varchar(75), auth varchar(1), primary key (name))
-- 43
create table [SALES].QvAttachWorkflow(wkid varchar(15), transid varchar(5), wf_condition varchar(max), condtext varchar(max), blobno numeric(3), updatedon varchar(25), readonly varchar(1), updusername varchar(25), wf_edit varchar(1), wf_cancel varchar(1), subtype varchar(50), wf_reapproval varchar(1), constraint pk__qvattach_wkidtransid primary key (wkid,transid))
-- 44
create table [SALES].Qvtasks(Fromwhom varchar(30), Towhom varchar(30), sname varchar(10), recordid numeric(16), status numeric(2), upddatetime varchar(30), message varchar(max), dueby datetime, reportingto varchar(30), dueact numeric(1), app_level numeric(3), active varchar(1))
-- 45
create table [SALES].qvpagedetail(name varchar(15), sname varchar(15), stype varchar(1))
-- 46
create table [SALES].qvuserlevelgroups(username varchar(30), usergroup varchar(30), startdate datetime, enddate datetime)
-- 47
insert into [SALES].qvuserlevelgroups (username,usergroup) values ('admin','default')
-- 48
create table [SALES].popupsizes(name varchar(5), tlhw varchar(25))
-- 49
create table [SALES].qvtempuserfields(fldname varchar(50), fldtype varchar(1), fldwidth numeric(5,0), fldordno numeric(5,0))
-- 50
create table [SALES].QVDELEGATEUSERS(FROMUSER varchar(30), TOUSER varchar(30), FROMDATE datetime, TODATE datetime)
-- 51
create table [SALES].qvDelegatedTasks(fromuser varchar(30), sname varchar(5), recordid numeric(16), Delegated varchar(1), del_user varchar(30), finalapprove varchar(1), uroles varchar(100))
-- 52
create table [SALES].qvpselectionc(selection varchar(25))
-- 53
create table [SALES].qvpselectionn(selection numeric(5))
-- 54
create table [SALES].qvpselectiond(selection datetime)
-- 55
create table [SALES].qvpkt(siteno numeric(10), name varchar(30), pkt varbinary(max), pktdate varchar(30), blobno numeric(3), pktname varchar(50))
-- 56
create table [SALES].usersequence(transtype varchar(5), fieldname varchar(20), uname varchar(30), prefix varchar(30))
-- 57
create table [SALES].qvlangsource(LANGNAME varchar(15), FONTCHARSET varchar(25), FONTNAME varchar(25), FONTSIZE numeric(3))
-- 58
create table [SALES].QVMESSAGE(MSGID numeric(15), GROUPID numeric(15), FROMWHOM varchar(30), TOWHOM varchar(30), FROMSTATUS numeric(2), TOSTATUS numeric(2), UPDDATETIME varchar(30), READSTATUS numeric(2), MESSAGE varchar(4000), TOWHOMS varchar(3000))
-- 59
create table [SALES].QVMESSAGE_ARCHIVE(MSGID numeric(15), GROUPID numeric(15), FROMWHOM varchar(30), TOWHOM varchar(30), FROMSTATUS numeric(2), TOSTATUS numeric(2), UPDDATETIME varchar(30), READSTATUS numeric(2), MESSAGE varchar(4000), TOWHOMS varchar(3000))
-- 60
create table [SALES].qvuserprofile(username varchar(50), userprofile varchar(max), blobno numeric(3))
-- 61
create table [SALES].qvuserprofileimage(username varchar(50), userimage varbinary(max), blobno numeric(3))
-- 62
create table [SALES].printprms(iview varchar(30), prms varchar(250), primary key (iview))
-- 63
create table [SALES].structlock(sname varchar(20), cno varchar(4), lockedon varchar(25), primary key (sname))
-- 64
create table [SALES].sendpkts(pktdate varchar(30), tosite numeric(5), transid varchar(5), username varchar(50), action varchar(1), totransid varchar(5), pktid varchar(50), recordid numeric(15), senton varchar(30), smode varchar(1), msenton varchar(30), mstatus varchar(7), status varchar(7))
-- 65
create table [SALES].recvpkts(pktdate varchar(30), fromsite numeric(5), recdon varchar(30), transid varchar(5), pktid varchar(50), recordid numeric(15), mstatus varchar(300), status varchar(1000), smode varchar(1))
-- 66
create table [SALES].quveralog(sessionid varchar(30), username varchar(50), calledon datetime, structname varchar(16), recordid numeric(15), timetaken numeric(10), db_conntime numeric(10), dbtimetaken numeric(10), servicename varchar(50), serviceresult varchar(200), callfinished datetime)
-- 67
create table [SALES].qvaudit(sessionid varchar(30), username varchar(50), logintime datetime, status varchar(20), reason varchar(150), ip varchar(20), mac varchar(20), other varchar(200), logouttime datetime, nologout varchar(1), primary key (sessionid))
-- 68
create table [SALES].qvconstraints(constraint_name varchar(30), msg varchar(200))
-- 69
create table [SALES].qvpexchange(transid varchar(5), idfield varchar(30), qdxinout varchar(1), ftp varchar(200), formatfile varchar(max), extension varchar(5), outfolder varchar(200), infolder varchar(200), succfolder varchar(200), failfolder varchar(200), emptyfolder varchar(200), ordno numeric(3), cond varchar(200), archsuccfolder varchar(200), archfailfolder varchar(200), prefix varchar(30))
-- 70
create table [SALES].inbound(inboundid numeric IDENTITY(1,1) unique not null, filename varchar(100), recdon varchar(30), transid varchar(5), instatus varchar(250))
-- 71
create table [SALES].outbound(outboundid numeric IDENTITY(1,1) unique not null, transid varchar(5) not null, recordid numeric(17) not null, oaction varchar(1), username varchar(50) not null, modifiedon varchar(30), senton varchar(30), sap_integration_status varchar(30))
-- 72
create table [SALES].structchanges(transid varchar(5), username varchar(30), changedon datetime, sqltext varchar(3000))
-- 73
create table [SALES].qvpflds(tstruct varchar(5), itype varchar(50), fname varchar(50), caption varchar(100), datatype varchar(50), datawidth numeric(5,0), flddecimal numeric(2,0), modeofentry varchar(50), expression varchar(3500), valexpr varchar(1000), srctf varchar(100), purpose varchar(3000), fldsql text, srcfld varchar(50), hidden varchar(1), readonly varchar(1), savevalue varchar(1), dcname varchar(5), ordno numeric(4,0), CustomDataType varchar(15), stype varchar(1), AllowEmpty varchar(1), AllowDuplicate varchar(1), TabStop varchar(1), SetCarry varchar(1), ApplyComma varchar(1), OnlyPositive varchar(1), ClientValidate varchar(1), Mask varchar(25), Pattern varchar(25), Hint varchar(50), PWordChar varchar(1), SrcKey varchar(1), SgWidth varchar(50), SgHeight numeric(5), CField varchar(50), SrcTrans varchar(5), SCol numeric(2), AutoSelect varchar(1), LinkField varchar(50), Suggestive varchar(1), CType varchar(11), DispType varchar(1), Sep varchar(1), Font varchar(35), Color varchar(20), RefreshOnSave varchar(1), SearchSQL varchar(4000), DispDet varchar(500), DepFlds varchar(3000), ParentFlds varchar(3000), ListValues varchar(300), AutoGenDet varchar(250), TableName varchar(50), Asgrid varchar(1), frmno numeric(2), tlhw varchar(20), lbltlhw varchar(20), runtimefld varchar(1), applyrule varchar(1), createdby varchar(100), createdon datetime, modifiedby varchar(100), modifiedon datetime, encrypted varchar(1), masking varchar(100), lastcharmask varchar(100), firstcharmask varchar(100), maskchar varchar(1), maskroles varchar(1000), customdecimal varchar(1), displaytotal varchar(1))
-- 74
create table [SALES].qvpdc(tstruct varchar(5), dname varchar(10), caption varchar(100), tablename varchar(50), asgrid varchar(1), allowchange varchar(1), allowempty varchar(1), popup varchar(1), dcno numeric(2,0), Addrow varchar(1), DeleteRow varchar(1), createdby varchar(100), createdon datetime, modifiedby varchar(100), modifiedon datetime, purpose varchar(2000))
-- 75
create table [SALES].qvpmdmaps(tstruct varchar(5), mname varchar(10), caption varchar(100), extended varchar(1), mastrans varchar(50), masfld varchar(50), detfld varchar(50), msrcfld varchar(50), dtlsrcfld varchar(50), mastable varchar(50), updatetype varchar(10), ctrlfield varchar(50), mdappend varchar(1), initondel varchar(1), maptext text, purpose text, onapprove varchar(1), onreject varchar(1), createdby varchar(100), createdon datetime, modifiedby varchar(100), modifiedon datetime, masdec numeric(2))
-- 76
create table [SALES].qvpfillgrid(tstruct varchar(5), fgname varchar(50), caption varchar(100), fgsql text, fromiview varchar(1), tardc varchar(5), multiselect varchar(1), autoshow varchar(1), srcdc varchar(5), validat varchar(1), exeonsave varchar(1), firmbind varchar(1), selecton varchar(15), footer varchar(200), valexpr varchar(200), addrows varchar(30), purpose varchar(2000), GFld varchar(50), createdby varchar(100), createdon datetime, modifiedby varchar(100), modifiedon datetime, PList varchar(200))
-- 77
create table [SALES].qvpfgdtl(tstruct varchar(5), fgname varchar(50), srcfld varchar(50), tarfld varchar(50), caption varchar(50))
-- 78
create table [SALES].qvpgenmaps(tstruct varchar(5), gname varchar(20), caption varchar(100), targettstr varchar(30), basedondc varchar(5), ctrlfldname varchar(50), active varchar(1), qvpschema varchar(50), onpost text, purpose text, onapprove varchar(1), createdby varchar(100), createdon datetime, modifiedby varchar(100), modifiedon datetime, onreject varchar(1))
-- 79
create table [SALES].qvpgenmapdtl(tstruct varchar(20), gname varchar(20), tarfld varchar(50), srcfld varchar(50), trow numeric(2,0), srow numeric(2,0), control varchar(50), dgroup varchar(50), dtype varchar(6), ord numeric(2,0), id varchar(1))
-- 80
create table [SALES].ConnectNoSeq(cno int)
-- 81
insert [SALES].ConnectNoSeq(cno) values (0)
-- 82
create procedure  [SALES].GetNextVal(@val as int OUTPUT) as begin UPDATE ConnectNoSeq SET cno = (case when (cno >= 9999) then  1 else cno + 1 end), @val = cno; end
-- 83
create table [SALES].IVIEWMAIN(INAME varchar(8), CAPTION varchar(250), HEADER1 varchar(250), HEADER2 varchar(250), HEADER3 varchar(250), GRAND_TOTAL varchar(1), DISPLAY_PARAMS varchar(1), LOAD_TSTRUCT varchar(5), FOOTER1 varchar(250), FOOTER2 varchar(250), TRAILING_PAGE numeric(5), PRINTPAGE_TOTAL varchar(1), EXPRESSION_SET varchar(250), GROUP_FIELD varchar(20), LINES_PER_PAGE numeric(5), FONT varchar(50), ROW_SEPERATOR varchar(1), CAPTION_COLUMN varchar(20), FOLDER varchar(20), PRINTER_SETTINGS varchar(50), OPTION_TYPE varchar(20), TOTAL_SEPERATOR varchar(20), DOS_GRAPHIC_MODE varchar(10), LINE_SPACE varchar(1), CONDENSED varchar(1), PAGE_FOOTER1 varchar(50), PAGE_FOOTER2 varchar(50), PAGE_FOOTER3 varchar(50), REPORT_FOOTER3 varchar(50), RECORDID_COLUMN numeric(17), FILTER_EXPRESSION varchar(50), FACTOR numeric(5), PRINT_LOGO varchar(1), HEADING_LINE_SPACE varchar(1), DETAILS_IN_FOOTER varchar(1), NEXT_QUERYNAME varchar(20), TRANSID varchar(10), PRINTER_NAME varchar(250), REPORT_STYLE varchar(1), PRINT_INDEXPAGE varchar(1), HIDDEN varchar(1), ABSOLUTE_CHECK varchar(1), HEADING_COLOR varchar(50), HEADING1_FONT varchar(50), HEADING2_FONT varchar(50), HEADING3_FONT varchar(50), ODD_COLOR varchar(50), EVEN_COLOR varchar(50), ROW_HEIGHT numeric(2), FIXED_ROWS numeric(2), PAPER_SIZE varchar(10), SOURCE_KEY varchar(15), ORIENTATION varchar(10), NO_OF_COPIES numeric(3), OPEN_FORM varchar(10), EXTRACT_DATA varchar(20), BEFORE_FILL varchar(20), CLICK varchar(15), DBLCLICK varchar(15), HIDE_FIRSTCOL varchar(1), HIDE_COLUMN_LINES varchar(1), HEAD_ROWCOLOR varchar(50), HEAD_ROWFONT varchar(50), SH_GRAPH varchar(10), FITTOPAGE varchar(10), VIEWTYPE varchar(15), header_align varchar(10), footer_align varchar(10), parrange numeric(2), Caching_Type varchar(15), Page_Size numeric(4), ptable varchar(30))
-- 84
create table [SALES].IVIEWCOLS(INAME varchar(8), ICAPTION varchar(250), F_NAME varchar(50), F_CAPTION varchar(250), QUERY_NAME varchar(20), DECIMALS numeric(10), DATATYPE varchar(1), HIDDEN varchar(1), EXPRESSION varchar(1000), RUNNING_TOTAL varchar(1), DISPLAY_TOTAL varchar(1), NO_REPEAT varchar(1), APPLY_COMMA varchar(1), SET_FACTOR varchar(1), ALIGNMENT varchar(10), COL_SEPERATOR varchar(1), ZERO_OFF varchar(1), FONT varchar(50), COLOR varchar(50), DOS_GRAPHICMODE varchar(20), LINESPACE varchar(50), BEFORE_FILL varchar(50), CLICK varchar(20), DBLCLICK varchar(20), TABLE_NAME varchar(20), SEARCH_NAME varchar(20), GROUP_NO numeric(5), GROUP_HEADING varchar(20), COLUMN_WIDTH numeric(4), DISP_EXPR varchar(500), COMPUTE_POST varchar(1), SET_CELLFONT varchar(1000), ColCat varchar(10), ordno numeric(3))
-- 85
create table [SALES].IVIEWSUBTOTALS(INAME varchar(8), KEY_COLUMN varchar(100), HEADER varchar(250), FOOTER varchar(250), CAPTION varchar(250), SUBTOTAL_ORDER varchar(10), LINE_SPACE varchar(1), PAGESKIP varchar(1), Total_Ontop varchar(1), Header_color varchar(15), Footer_color varchar(15), ordno numeric(3))
-- 86
create table [SALES].IVIEWBUTTONS(INAME varchar(8), BUTTON_NAME varchar(50), CAPTION varchar(250), HINT varchar(250), TYPE varchar(10), IMG varchar(20), POSITION varchar(10), FLAT varchar(10), SNAME varchar(20), BCONTAINER varchar(50), ACTION varchar(20), BTASK varchar(20), BDEF varchar(10), CAT varchar(10), BPARENT varchar(20), TLHW varchar(30), FONT varchar(150), down varchar(10), PTYPE varchar(10), BCOLOR varchar(15), BFILE varchar(50), BALIGN varchar(10), ordno numeric(3))
-- 87
create table [SALES].IVIEWCOMPS(iname varchar(8), LOCALNUM numeric(4), ABTN numeric(4), VUPD varchar(1), PNL_HEIGHT numeric(4))
-- 88
create table [SALES].IVIEWPARAMS(INAME varchar(8), PNAME varchar(50), PCAPTION varchar(250), QUERY_NAME varchar(50), DTYPE varchar(1), SUGGESTIVE varchar(1), EXP varchar(250), VAL_EXP varchar(250), HIDDEN varchar(1), DECIMALS numeric(10), VALUE varchar(100), MOE varchar(20), SCRIPTTEXT varchar(max), BLOBNO numeric(3), MULTISELECT varchar(1), DYNAMIC_PARAM varchar(1), SAVE_VALUE varchar(1), DEPS varchar(20), PORD numeric(2), param_width numeric(4), clrcache varchar(1), Picklist_cols varchar(250), ordno numeric(3))
-- 89
create table [SALES].IVIEWSQL(INAME varchar(8), SCRIPTTEXT varchar(max), TYPE varchar(20), TASK varchar(10), BLOBNO numeric(3), RELATION_FIELD varchar(20), cat varchar(5), sname varchar(10), ordno numeric(2))
-- 90
create table [SALES].IVIEWHYPLINK(INAME varchar(10), HYPNAME varchar(10), SNAME varchar(20), HYPSOURCE varchar(20), POPUP varchar(1), HYPREFRESH varchar(1), LOADNAME varchar(1), ordno numeric(3))
-- 91
create table [SALES].IVIEWHYPPARVAL(INAME varchar(10), HYPNAME varchar(10), FIELD varchar(20), PARVALUE varchar(20))
-- 92
create table [SALES].REDIROZOZEDUR(CAPTION varchar(50), DESIGN varbinary(max), BLOBNO numeric(3))
-- 93
create table [SALES].DOZURILINK(TRANSID varchar(15), CAPTION varchar(50), OUTPUT varchar(50), EFONT varchar(1))
-- 94
create table [SALES].QVFASTLINK(TRANSID varchar(15), CAPTION varchar(50), OUTPUT varchar(50), EFONT varchar(1))
-- 95
create table [SALES].importdatadetails(Sessionid varchar(30), Username varchar(50), Calledon datetime, Structname varchar(6), Recordid numeric(15), Recordcount numeric(5), Paramdetails varchar(250), Filename varchar(200), Success numeric(5), ID numeric(30), Mapfields varchar(250), Infile numeric(1))
-- 96
create table [SALES].importdataexceptions(Sessionid varchar(30), Username varchar(50), Calledon date, Recordno numeric(5), Errormsg varchar(250), ID varchar(30))
-- 97
create table [SALES].PUBLISHPROPS(SERVERNAME varchar(50), SERVERPATH varchar(200), FTP_PATH varchar(200), FTP_PORT varchar(10), FTP_USERNAME varchar(50), FTP_PWD varchar(50), DB_TYPE varchar(10), DB_HOST varchar(50), DB_USERNAME varchar(50), DB_PWD varchar(50), FTP_DIR varchar(200), DB_VERSION varchar(20))
-- 98
create table [SALES].qvuserspwdpolicy(username varchar(50), pwdchangedate datetime, pwdchange varchar(1), prevpwds varchar(max), primary key (username))
-- 99
create table [SALES].QvTransControl(username varchar(50), transid varchar(5), sessionid varchar(30), recordid numeric(16), loadedon datetime)
-- 100
create table [SALES].Qvp_versions(Verno varchar(50), Domainname varchar(50), Servername varchar(50), Publishedon varchar(50), Publishedby varchar(30), Publishedfrom varchar(20), comments varchar(max), blobno numeric(3))
-- 101
create table [SALES].Qvp_versionchanges(Verno varchar(50), Stype varchar(20), Name varchar(20), Caption varchar(50), Createdby varchar(25), Createdon varchar(25), Updatedby varchar(25), Updatedon varchar(25))
-- 102
create table [SALES].Qvp_versionchangedetails(Verno varchar(50), Transid varchar(50), Name varchar(200), Stype varchar(100), Status varchar(20), Property varchar(100), oldvalue varchar(250), Newvalue varchar(250), Blobno numeric(3), Oldvalueclob varchar(max), Newvalueclob varchar(max))
-- 103
create table [SALES].Qvp_CustomTypes(TypeName varchar(15), DataType varchar(10), Width numeric(4), Deci numeric(2))
-- 104
create table [SALES].Qvprinting(JOBID varchar(10), JOBNAME varchar(30), PARAMSNAMEVALUE varchar(500), Transid varchar(10), Recordid numeric(15), Printfilename varchar(250), Filepath varchar(100), Filename varchar(100), Status varchar(100), Source varchar(1), ENDDATETIME datetime, JOBDATE datetime)
-- 105
create table [SALES].QvpPopDc(tstruct varchar(5), dcname varchar(10), frameno numeric(2), PARENT varchar(5), parentfield varchar(50), heading varchar(50), popcond varchar(75), autoshow varchar(1), autofill varchar(max), firmbind varchar(1), keycols varchar(50), dispfield varchar(25), sumformat varchar(75), delimiter varchar(1), addrow varchar(1), ShowButtons varchar(30))
-- 106
create table [SALES].Qvp_AppMgr(TSTRUCT varchar(5), FNAME varchar(25))
-- 107
create table [SALES].Qvp__AppMgrMS1(Qvp__AppMgrMS1ID numeric, CANCEL char(1), SOURCEID numeric, MAPNAME varchar(20), USERNAME varchar(50), MODIFIEDON datetime, CREATEDBY varchar(50), CREATEDON datetime, WKID varchar(15), APP_LEVEL numeric(3), APP_DESC numeric(1), APP_SLEVEL numeric(3), CANCELREMARKS varchar(150), WFROLES varchar(250))
-- 108
create table [SALES].Qvp__AppMgrSS1(Qvp__AppMgrSS1ID numeric, CANCEL char(1), SOURCEID numeric, MAPNAME varchar(20), USERNAME varchar(50), MODIFIEDON datetime, CREATEDBY varchar(50), CREATEDON datetime, WKID varchar(15), APP_LEVEL numeric(3), APP_DESC numeric(1), APP_SLEVEL numeric(3), CANCELREMARKS varchar(150), WFROLES varchar(250))
-- 109
create table [SALES].QvDSignConfig(STRANSID varchar(5), DOCTYPE varchar(30), PRINTDOCNAME varchar(50), DOCNAMEFIELD varchar(50), USERNAME varchar(30), ROLENAME varchar(50), ORDNO numeric(5))
-- 110
create table [SALES].QvDSignTrans(STRANSID varchar(5), DOCTYPE varchar(30), DOCDATE datetime, DOCUMENTNAME varchar(50), USERNAME varchar(30), ORDNO numeric(5), STATUS numeric(1), SIGNEDON datetime)
-- 111
create table [SALES].QvIntelliviewDet(REPID varchar(50), IVNAME varchar(15), QV_USER varchar(30), USERNAME varchar(200), PASSWORD varchar(200), COMPANYNAME varchar(200), REPORTNAME varchar(200), FILTERNAME varchar(200), FILTERVALUES varchar(max), REPORTTYPE varchar(1), primary key (REPID))
-- 112
create table [SALES].QVSITES(SITENAME varchar(100), SITENO numeric(3))
-- 113
create table [SALES].Qviconmenu(parentPageName varchar(50) NOT NULL, iconName varchar(50) NULL, primary key (parentPageName))
-- 114
create table [SALES].Qvmyviews(viewname varchar(50) NOT NULL, iname varchar(10) NOT NULL, username varchar(50) NOT NULL, params varchar(max) NULL, filtercond varchar(max) NULL, sortcond varchar(50) NULL, hiddencols varchar(max) NULL)
-- 115
create table [SALES].Qvsms(recordid numeric(16) IDENTITY(1,1) unique NOT NULL, mobileno varchar(10) NULL, msg varchar(250) NULL, status numeric(1) NOT NULL, senton datetime NULL, remarks varchar(1000) NULL, CREATEDON datetime NULL)
-- 116
create table [SALES].QvQuickLinks(QvQuickLinksID int, Name varchar(100), LinkName varchar(100), LinkURL varchar(100), IconURL varchar(100), LinkType varchar(100))
-- 117
create table [SALES].QvDSignMail(QVPMAILID NUMERIC(16) IDENTITY(1,1) UNIQUE, FILENAME varchar(50), SUBJECT varchar(500), MAILCONTENT varchar(4000), SMSCONTENT varchar(300))
-- 118
ALTER TABLE [SALES].QvDSignConfig ADD QVPMAILID NUMERIC(16)
-- 119
ALTER TABLE [SALES].QvDSignConfig ADD MAILID VARCHAR(30)
-- 120
ALTER TABLE [SALES].QvDSignConfig ADD MOBILENO VARCHAR(10)
-- 121
ALTER TABLE [SALES].QvDSignConfig ADD SENDMAIL VARCHAR(1)
-- 122
ALTER TABLE [SALES].QvDSignConfig ADD SENDSMS VARCHAR(1)
-- 123
ALTER TABLE [SALES].QvDSignConfig ADD CONSTRAINT FK_QvDSignConfig_QVPMAILID FOREIGN KEY (QVPMAILID) REFERENCES [SALES].QvDSignMail(QVPMAILID)
-- 124
ALTER TABLE [SALES].QvDSignTrans ADD QVPMAILID NUMERIC(16)
-- 125
ALTER TABLE [SALES].QvDSignTrans ADD MAILID VARCHAR(30)
-- 126
ALTER TABLE [SALES].QvDSignTrans ADD MOBILENO VARCHAR(10)
-- 127
ALTER TABLE [SALES].QvDSignTrans ADD SENDMAIL VARCHAR(1)
-- 128
ALTER TABLE [SALES].QvDSignTrans ADD SENDSMS VARCHAR(1)
-- 129
ALTER TABLE [SALES].QvDSignTrans ADD MAILSTATUS NUMERIC(1) DEFAULT(0)
-- 130
ALTER TABLE [SALES].QvDSignTrans ADD SMSSTATUS NUMERIC(1) DEFAULT(0)
-- 131
ALTER TABLE [SALES].QvDSignTrans ADD CONSTRAINT FK_QvDSignTrans_QVPMAILID FOREIGN KEY (QVPMAILID) REFERENCES [SALES].QvDSignMail(QVPMAILID)
-- 132
ALTER TABLE [SALES].PUBLISHPROPS ADD UPLOADTYPE VARCHAR(4) DEFAULT 'FTP'
-- 133
UPDATE [SALES].PublishProps SET UPLOADTYPE = 'FTP' 
-- 134
create table [SALES].qvsql_perf(sessionid varchar(30), username varchar(50), calledon datetime, structname varchar(16), recordid numeric(15), timetaken numeric(10), dbtimetaken numeric(10), servicename varchar(50), serviceresult varchar(200), callfinished datetime, query_details varchar(max), querytimetaken numeric(10))
-- 135
CREATE procedure [SALES].[SP_CreateLog] @ISessionid varchar(30), @Iservicename varchar(50), @Icalledon datetime, @Istructname VARCHAR(10),
 @Irecordid VARCHAR(30), @Iserviceresult VARCHAR(200), @Idbtimetaken varchar(100)
 as 
begin
  set nocount on;
  set dateformat dmy;
  declare @username varchar(50);
  select top 1 @username = username from connections where sessionid = @ISessionid;
  insert into quveralog (sessionid, username, calledon, callfinished, structname, recordid,
    servicename, serviceresult, timetaken, dbtimetaken)
  values (@ISessionid, @username, @Icalledon, getdate(), @Istructname, @Irecordid,
    @Iservicename, @Iserviceresult, datediff(millisecond, @Icalledon, getdate()), @Idbtimetaken);
end
-- 136
CREATE procedure [SALES].[sp_getchoices] @Isql nvarchar(max), @IsessionID varchar(30)
 as 
begin
  set nocount on;
  declare @result nvarchar(max), @xml nvarchar(max), @q nvarchar(max), @msg varchar(50);
  declare @start datetime, @end datetime, @secs varchar(100);
  set @start = getdate();
  begin try
    begin transaction;
    if lower(ltrim(@Isql)) like 'select%'
    begin
      set @q = N'set @x = (' + @Isql + N' for xml path(''row''), root(''response''), elements)';
      exec sp_executesql @q, N'@x nvarchar(max) output', @x = @xml output;
      set @result = N'<sqlresultset>' + isnull(@xml, N'') + N'</sqlresultset>';
    end
    else
    begin
      exec sp_executesql @Isql;
      set @result = N'done';
    end
    set @end = getdate();
    set @secs = cast(datediff(second, @start, @end) as varchar(100));
    exec SP_CreateLog @IsessionID, 'Fetching SQL result', @end, null, '0', 'success', @secs;
    commit transaction;
  end try
  begin catch
    set @msg = left(error_message(), 50);
    if @@trancount > 0 rollback transaction;
    set @end = getdate();
    set @secs = cast(datediff(second, @start, @end) as varchar(100));
    exec SP_CreateLog @IsessionID, 'Fetching SQL result', @end, null, '0', @msg, @secs;
    set @result = N'<error>' + @msg + N'</error>';
  end catch
  select @result as res;
end
-- 137
CREATE procedure [SALES].[sp_GetIviewStructure] @Iiviewname varchar(10), @ILanguage varchar(50)
 as 
begin
  set nocount on;
  declare @text nvarchar(max), @doc xml, @hasparam varchar(5), @code varchar(50);
  declare @i int, @n int, @comp nvarchar(50), @cap nvarchar(300), @hint nvarchar(300);
  set @text = (select cast(props as nvarchar(max)) from iviews where name = @Iiviewname
               order by blobno for xml path(''), type).value('.', 'nvarchar(max)');
  set @doc = cast(@text as xml);
  set @hasparam = case when @doc.exist('/root/*[@cat="params"]') = 1 then 'true' else 'false' end;
  set @code = '';
  if @doc.value('count(/root/*[@cat="sql"])', 'int') > 1 set @code = 'Multiple SQL'
  else if @doc.exist('/root/pivot') = 1 or @doc.exist('/root/pivotcol') = 1 set @code = 'Pivot'
  else if @doc.exist('/root/*[@cat="column"]') = 1 set @code = 'Non query column';
  set @i = 1;
  set @n = @doc.value('count(/root/*[@cat="querycol"])', 'int');
  while @code = '' and @i <= @n
  begin
    if @doc.exist('(/root/*[@cat="querycol"])[sql:variable("@i")][string-length(string(a6[1])) > 0]') = 1
      set @code = 'Field expression'
    else if @doc.exist('(/root/*[@cat="querycol"])[sql:variable("@i")][not(a9) or string(a9[1]) != "[Arial,8,clBlack,,False,False,False,False]"]') = 1
      set @code = 'Column font details'
    else if @doc.exist('(/root/*[@cat="querycol"])[sql:variable("@i")][not(a12) or string(a12[1]) != "clWindow"]') = 1
      set @code = 'Font color'
    else if @doc.exist('(/root/*[@cat="querycol"])[sql:variable("@i")][string-length(string(a22[1])) > 0]') = 1
      set @code = 'Conditional formatting';
    set @i = @i + 1;
  end
  if @code = ''
  begin
    declare comps cursor local fast_forward for
      select compname, compcaption, comphint from qvlanguage
      where lower(sname) = 'i' + @Iiviewname and lower(dispname) = lower(@ILanguage);
    open comps;
    fetch next from comps into @comp, @cap, @hint;
    while @@fetch_status = 0
    begin
      if @doc.exist('/root/comps/*[local-name() = sql:variable("@comp")]/@caption') = 1
        set @doc.modify('replace value of (/root/comps/*[local-name() = sql:variable("@comp")]/@caption)[1] with sql:variable("@cap")');
      else if @doc.exist('/root/comps/*[local-name() = sql:variable("@comp")]') = 1
        set @doc.modify('insert attribute caption {sql:variable("@cap")} into (/root/comps/*[local-name() = sql:variable("@comp")])[1]');
      if @doc.exist('/root/comps/*[local-name() = sql:variable("@comp")]/@hint') = 1
        set @doc.modify('replace value of (/root/comps/*[local-name() = sql:variable("@comp")]/@hint)[1] with sql:variable("@hint")');
      else if @doc.exist('/root/comps/*[local-name() = sql:variable("@comp")]') = 1
        set @doc.modify('insert attribute hint {sql:variable("@hint")} into (/root/comps/*[local-name() = sql:variable("@comp")])[1]');
      fetch next from comps into @comp, @cap, @hint;
    end
    close comps;
    deallocate comps;
    declare cols cursor local fast_forward for
      select compname, compcaption from qvlanguage
      where lower(sname) = 'i' + lower(@Iiviewname) and lower(dispname) = lower(@ILanguage);
    open cols;
    fetch next from cols into @comp, @cap;
    while @@fetch_status = 0
    begin
      if @doc.exist('/root/*[local-name() = sql:variable("@comp")][@cat="querycol" or @cat="column"]/a3/text()') = 1
        set @doc.modify('replace value of (/root/*[local-name() = sql:variable("@comp")][@cat="querycol" or @cat="column"]/a3/text())[1] with sql:variable("@cap")');
      else if @doc.exist('/root/*[local-name() = sql:variable("@comp")][@cat="querycol" or @cat="column"]/a3') = 1
        set @doc.modify('insert text {sql:variable("@cap")} into (/root/*[local-name() = sql:variable("@comp")][@cat="querycol" or @cat="column"]/a3)[1]');
      fetch next from cols into @comp, @cap;
    end
    close cols;
    deallocate cols;
    select cast(@doc as nvarchar(max)) as Result, @hasparam as HasParam, '' as ErrorCode;
  end
  else
    select 'false' as Result, @hasparam as HasParam, @code as ErrorCode;
end
-- 138
CREATE procedure [SALES].[GetIview] @ISql varchar(max), @INoofRec int, @IpageNo int, @ICountFlag int
 as 
begin
  set nocount on;
  declare @from int, @ob int, @orderlist varchar(max), @query varchar(max), @clean varchar(max);
  declare @item varchar(max), @p int, @dot int, @sql nvarchar(max);
  set @query = @ISql;
  set @orderlist = '';
  set @from = charindex('from', lower(@ISql));
  set @ob = case when @from > 0 then charindex('order by', lower(@ISql), @from) else 0 end;
  if @ob > 0
  begin
    set @orderlist = ltrim(rtrim(substring(@ISql, @ob + 8, len(@ISql))));
    set @query = left(@ISql, @ob - 1);
    set @clean = '';
    while len(@orderlist) > 0
    begin
      set @p = charindex(',', @orderlist);
      if @p = 0
      begin
        set @item = @orderlist;
        set @orderlist = '';
      end
      else
      begin
        set @item = left(@orderlist, @p - 1);
        set @orderlist = substring(@orderlist, @p + 1, len(@orderlist));
      end
      set @item = ltrim(rtrim(@item));
      set @dot = charindex('.', @item);
      if @dot > 0 set @item = substring(@item, @dot + 1, len(@item));
      set @clean = @clean + case when @clean = '' then '' else ',' end + @item;
    end
    set @orderlist = @clean;
  end
  if @INoofRec > 0 or @IpageNo > 0
    set @sql = N'select * from (select row_number() over (order by ' + @orderlist +
      N') as rowno, '''' as qvrowtype, a.* from (' + @query + N') a) b where rowno between ' +
      cast(@INoofRec * (@IpageNo - 1) + 1 as nvarchar(20)) + N' and ' +
      cast(@INoofRec * @IpageNo as nvarchar(20)) + N' order by rowno';
  else
    set @sql = N'select row_number() over (order by ' + @orderlist + N') as rowno, '''' as qvrowtype, ' +
      N'a.* from (' + @query + N') a order by ' + @orderlist;
  exec sp_executesql @sql;
  if @ICountFlag = 1 and @IpageNo <= 1
  begin
    set @sql = N'select count(*) as IviewCount from (' + @query + N') a';
    exec sp_executesql @sql;
  end
end
-- 139
alter table [SALES].PUBLISHPROPS add cloudflag varchar(1) default('O')
-- 140
alter table [SALES].PUBLISHPROPS add title varchar(100), descr varchar(max), dtldescr varchar(max), userid varchar(255)
-- 141
create table [SALES].QVP_REPORTJOBS(JOBID numeric(10) NOT NULL, JOBDATE datetime, IVIEWNAME varchar(8), IVIEWPARAMS varchar(500), TRANSID varchar(5), RECORDID numeric(16), STATUS numeric(1), ERRORMESSAGE varchar(1000), SENTON datetime, FILEPATH varchar(100), TABLENAME varchar(30), SJOBID varchar(50), SCHJOBID varchar(50), PRINTFORM varchar(50), PRINTFILENAME varchar(250))
-- 142
alter table [SALES].PUBLISHPROPS add appid varchar(20), masterdataapiurl varchar(255), publishappapiurl varchar(255)
-- 143
create table [SALES].QvpTStructs(TStruct varchar(5), Caption varchar(50), SaveCtrlFld varchar(50), DelCtrlFld varchar(50), TrackChanges varchar(1), Attach varchar(1), SearchCond varchar(1000), ListView varchar(1), SchemaName varchar(25), WorkFlow varchar(1), Purpose text, Traceability varchar(1), AllFlds varchar(1), TrackFlds varchar(2500), AllUsers varchar(1), TrackUsers varchar(4000), createdby varchar(100), createdon datetime, modifiedby varchar(100), modifiedon datetime, updatedon varchar(25))
-- 144
create table [SALES].QVPCLOUDDEVSETTINGS(USERID nvarchar(50), TRANID nvarchar(200), TYPE nvarchar(50), value nvarchar(max), CONSTRAINT QVPCLOUDDEVSETTINGS_U01 UNIQUE NONCLUSTERED (TRANID, TYPE))
-- 145
create table [SALES].qvp_formload(tstruct varchar(5), context varchar(20), fieldname varchar(30), fldsql varchar(4000), frmno numeric(3), active varchar(5), userdefined varchar(5))
-- 146
create table [SALES].qvp_dependent(tstruct varchar(5), parentfield varchar(30), childfield varchar(30), dependenttype varchar(5), frmno numeric(3), fldsql varchar(4000), active varchar(5), userdefined varchar(5))
-- 147
create table [SALES].qvp_params(tstruct varchar(5), context varchar(20), childfield varchar(30), paramname varchar(30), paramtype varchar(30), allrows varchar(5), frmno numeric(3), fldsql varchar(4000), active varchar(5), userdefined varchar(5), dirparam varchar(1))
-- 148
create table [SALES].qv_user_settings(username varchar(50), ir_config varchar(4000), appsettings varchar(4000))
-- 149
create table [SALES].qvp_sales_data(first_name varchar(50), country varchar(50), sales_year int, sales_qty int, sales_amount int)
-- 150
create index qvptstructs_tstruct_ix on [SALES].qvptstructs (tstruct)
-- 151
create index qvpflds_tstruct_ix on [SALES].qvpflds (tstruct)
-- 152
create index qvpdc_tstruct_ix on [SALES].qvpdc (tstruct)
-- 153
create index qvppopdc_tstruct_ix on [SALES].QvpPopDc (tstruct)
-- 154
create index qvpmdmaps_tstruct_ix on [SALES].qvpmdmaps (tstruct)
-- 155
create index qvpgenmaps_tstruct_ix on [SALES].qvpgenmaps (tstruct)
-- 156
create index qvpgenmapdtl_tstruct_ix on [SALES].qvpgenmapdtl (tstruct)
-- 157
create index qvpfillgrid_tstruct_ix on [SALES].qvpfillgrid (tstruct)
-- 158
create index qvpfgdtl_tstruct_ix on [SALES].qvpfgdtl (tstruct)
-- 159
Create table [SALES].QvExportjobs(JobId varchar(50), JobDate datetime, TaskName varchar(25), DataSource varchar(25), Owner varchar(50), iviewname varchar(10), tstructname varchar(5), recordid numeric(16), starttime datetime, endtime datetime, status varchar(1000))
-- 160
Create table [SALES].QvExportJobsException(Jobid varchar(50), recordid numeric(16), errormsg varchar(1000))
-- 161
CREATE TABLE [SALES].QVIMPORTDEF(ACTNAME VARCHAR(30), TTRANSID VARCHAR(5), TRANSCAPTION VARCHAR(100), TEXTQUALIFIER VARCHAR(1), MAPINFILE VARCHAR(1), BGACT VARCHAR(1), HEADERROWS NUMERIC(2), PRIMARYFIELD VARCHAR(50), GROUPFIELD VARCHAR(50), FIELDSEPERATOR VARCHAR(1), MAPFIELDS VARCHAR(4000), DBDIRPATH VARCHAR(200), FILEPATH VARCHAR(200), THREADCOUNT VARCHAR(3), PROCNAME VARCHAR(100), BINDTOTSTRUCT VARCHAR(1), STDCOLUMNWIDTH NUMERIC(4), IGNOREFLDEXCEPTION VARCHAR(1), ONLYAPPEND VARCHAR(1), TRANSID VARCHAR(5), IMPPROCESSMODE NUMERIC(1), FileFromTable VARCHAR(1))
-- 162
CREATE TABLE [SALES].QVIMPORTJOBS(JOBID VARCHAR(30), JOBDATE datetime, ACTNAME VARCHAR(30), TTRANSID VARCHAR(5), DBDIRPATH VARCHAR(250), FILEPATH VARCHAR(250), FILENAME VARCHAR(100), THREADCOUNT NUMERIC(2), IP VARCHAR(15), USERNAME VARCHAR(20), STATUS VARCHAR(500), UNAME VARCHAR(20), ORDSEQ NUMERIC(3), TRANSID VARCHAR(5))
-- 163
Create table [SALES].QVPRINTJOBS(JOBNAME VARCHAR(30), IVIEWNAME VARCHAR(50), PRINTFILENAME VARCHAR(50))
-- 164
CREATE TABLE [SALES].QVSCRIPTJOBS(JOBID VARCHAR(50), SCRIPTNAME VARCHAR(50), USERNAME VARCHAR(50), STARTTIME datetime, ENDTIME datetime, STATUS VARCHAR(4000), JOBDATE datetime, PARAMSNAMEVALUE VARCHAR(1000))
-- 165
CREATE TABLE [SALES].QVSCRIPTDEF(SCRIPTNAME VARCHAR(50), SCRIPT varchar(max), BREAKONERROR VARCHAR(1))
-- 166
CREATE TABLE [SALES].QVP_MAILJOBS(MAILTO VARCHAR(1000), MAILCC VARCHAR(1000), SUBJECT VARCHAR(1000), BODY varchar(max), RECIPIENTCATEGORY VARCHAR(500), ENQUIRYNO VARCHAR(30), ATTACHMENTS VARCHAR(1000), IVIEWNAME VARCHAR(10), IVIEWPARAMS VARCHAR(500), TRANSID VARCHAR(10), RECORDID NUMERIC(16), STATUS NUMERIC(2), ERRORMESSAGE VARCHAR(500), SENTON datetime, JOBID NUMERIC(15), JOBDATE datetime, MAILBCC VARCHAR(1000), SJOBID VARCHAR(50))
-- 167
CREATE TABLE [SALES].QvRepostGenmaps(JobId VARCHAR(50), JobDate datetime, Transid VARCHAR(5), Caption VARCHAR(200), Genmaps VARCHAR(1000), FromDt datetime, ToDt datetime, PostChildGenmaps VARCHAR(1), RecCnt NUMERIC(6,0), Status VARCHAR(1000))
-- 168
CREATE TABLE [SALES].QvRepostGenmapsRecDetails(JobId VARCHAR(50), Transid VARCHAR(5), Genmap VARCHAR(100), RecordId NUMERIC(15), Action VARCHAR(1), Status VARCHAR(1), ErrMsg VARCHAR(2000))
-- 169
create table [SALES].QV_HOMEBUILD_SAVED(HOMEBUILD_ID INT IDENTITY(1,1) PRIMARY KEY, TITLE varchar(255), WIDGET_TYPE varchar(255), CONTENT TEXT, TARGET varchar(255), IS_PRIVATE varchar(1) default 'N', CREATED_BY varchar(255), UPDATED_BY varchar(255), RESPONSIBILITY varchar(255), IS_DELETED varchar(1) default 'N', IS_LOCK varchar(1) default 'N', ORDER_BY INT, is_publish varchar(1) default 'N', PARENT_HOMEBUILD_ID INT, CREATED_ON datetime DEFAULT CURRENT_TIMESTAMP, UPDATED_ON datetime DEFAULT CURRENT_TIMESTAMP, IS_MIGRATED varchar(1) default 'N')
-- 170
create table [SALES].QV_HOMEBUILD_MASTER(HOMEBUILD_ID INT IDENTITY(1,1) PRIMARY KEY, TITLE varchar(255), WIDGET_TYPE varchar(255), CONTENT TEXT, TARGET varchar(255), IS_PRIVATE varchar(1) default 'N', CREATED_BY varchar(255), UPDATED_BY varchar(255), RESPONSIBILITY varchar(255), IS_DELETED varchar(1) default 'N', IS_LOCK varchar(1) default 'N', ORDER_BY INT, CREATED_ON datetime DEFAULT CURRENT_TIMESTAMP, UPDATED_ON datetime DEFAULT CURRENT_TIMESTAMP, IS_MIGRATED varchar(1) default 'N')
-- 171
create table [SALES].QV_HOMEBUILD_RESPONSIBILITY(HOMEBUILD_ID INT REFERENCES [SALES].QV_HOMEBUILD_MASTER(HOMEBUILD_ID) ON DELETE CASCADE, RESPONSIBILITY varchar(255), RESPONSIBILITY_ID INT)
-- 172
create table [SALES].QV_HOMEBUILD_SD_RESPONSIBILITY(HOMEBUILD_ID INT REFERENCES [SALES].QV_HOMEBUILD_SAVED(HOMEBUILD_ID) ON DELETE CASCADE, RESPONSIBILITY varchar(255), RESPONSIBILITY_ID INT)
-- 173
create table [SALES].QV_WIDGET(WIDGET_ID INT IDENTITY(1,1) PRIMARY KEY, WIDGET_TYPE varchar(50), SUB_TYPE varchar(50), TITLE varchar(255), SQLTEXT varchar(max), TABLETEXT varchar(max), ATTRIBUTES TEXT, CREATED_BY varchar(255), CREATED_ON datetime DEFAULT CURRENT_TIMESTAMP, UPDATED_ON datetime DEFAULT CURRENT_TIMESTAMP, CHARTTYPE varchar(45), IS_MIGRATED varchar(1) default 'N')
-- 174
create table [SALES].QV_WIDGET_RESPONSIBILITY(WIDGET_ID INT REFERENCES [SALES].QV_WIDGET(WIDGET_ID) ON DELETE CASCADE, RESPONSIBILITY varchar(255), RESPONSIBILITY_ID INT)
-- 175
create table [SALES].QvAppConfig(OrdNo numeric(5), RoleName varchar(50), UserName varchar(50), UserLevel numeric(2), PropName varchar(10), PropValue varchar(4000))
-- 176
create index ord_username_ix_qvappconfig on [SALES].QvAppConfig (UserName)
-- 177
create table [SALES].QvTsUserConfig(RoleName varchar(50), UserName varchar(50), UserLevel numeric(2), FormName varchar(5), FieldName varchar(50), PropName varchar(10), PropValue varchar(4000))
-- 178
create index ord_Formname_ix_qvTsUserConfig on [SALES].QvTsUserConfig (UserName, FormName)
-- 179
create table [SALES].QvIvUserConfig(RoleName varchar(50), UserName varchar(50), UserLevel numeric(2), ReportName varchar(10), ParamName varchar(50), PropName varchar(10), PropValue varchar(4000))
-- 180
create index ord_Reptname_ix_QvIvUserConfig on [SALES].QvIvUserConfig (UserName, ReportName)
-- 181
alter table [SALES].SearchDef add RoleName varchar(50), UserLevel numeric(2), SMode varchar(10)
-- 182
create index ord_Transid_ix_SearchDef on [SALES].SearchDef (UserName, Transid)
-- 183
create table [SALES].QVMAUDIT(SESSIONID varchar(30), USERNAME varchar(50), LOGINTIME datetime, STATUS varchar(20), REASON varchar(150), OTHER varchar(200), LOGOUTTIME datetime, NOLOGOUT varchar(1))
-- 184
create table [SALES].QVMCONNECTIONS(SESSIONID varchar(50), LOGINTIME datetime, USERNAME varchar(50), USERGROUP varchar(250), GROUPNO numeric(7), PROJECT varchar(50), PAGEACCESS varchar(250), APPVARS varchar(max), USERROLES varchar(250), TRANSIDLIST varchar(max))
-- 185
create table [SALES].QVMWSLOG(SESSIONID varchar(30), USERNAME varchar(50), CALLEDON datetime, STRUCTNAME varchar(16), RECORDID numeric(15), TIMETAKEN numeric(10), DBTIMETAKEN numeric(10), DB_CONNTIME numeric(10), SERVICENAME varchar(50), SERVICERESULT varchar(200), CALLFINISHED datetime)
-- 186
create table [SALES].QVMTRANSCONTROL(USERNAME varchar(50), TRANSID varchar(5), SESSIONID varchar(30), RECORDID numeric(16), LOADEDON datetime)
-- 187
create table [SALES].qv_mobilenotify(username varchar(50), projectname varchar(50), guid varchar(200), firebase_id varchar(500), imei_no varchar(50), status varchar(2))
-- 188
create table [SALES]. QvpDraft(transid varchar(5), username varchar(50), usersession varchar(50), ip varchar(20), holdid varchar(250), createdon varchar(20), modifiedon varchar(20), fieldlist varbinary(max), parselist varbinary(max), assignedlist varbinary(max), rec_varlist varbinary(max), blobno numeric(3))
-- 189
create table [SALES].QVPWEBLOGS(USERNAME varchar(50), LOGTIME varchar(50), TYPE varchar(50), SESSIONID varchar(50), IPADDRESS varchar(20), LOGDETAILS varchar(max))
-- 190
create table [SALES].QVPWS_CONFIG(transid varchar(8), iviewname varchar(8), fldname varchar(8), printformname varchar(8), versionno varchar(8), primary key (transid, iviewname))
-- 191
create table [SALES].QvWorkFlowMail(SName varchar(5), Recordid numeric(16), updusername varchar(50), app_datetime datetime, APP_LEVEL numeric(3), Status numeric(2), ErrMsg varchar(1000))
-- 192
create table [SALES].qvp_webtrace(username varchar(50), sessionid varchar(50), datetime datetime, logtext varchar(max))
-- 193
create table [SALES].QVCTX1(QVCONTEXT varchar(75), ATYPE varchar(10))
-- 194
create table [SALES].QVSTRUCTPROPS(SNAME varchar(10), STYPE varchar(1), FLDNAME varchar(50), DATAWIDTH numeric(4), DECIMALS numeric(2), STATUS varchar(15), ERRMSG varchar(500))
-- 195
create table [SALES].QVP_APPSEARCH_DATA(CANCEL char(1), SOURCEID INTEGER, MAPNAME varchar(20), USERNAME varchar(50), MODIFIEDON DATE, CREATEDBY varchar(50), CREATEDON DATE, WKID varchar(15), APP_LEVEL numeric(3), APP_DESC numeric(1), APP_SLEVEL numeric(3), CANCELREMARKS varchar(150), WFROLES varchar(250), HLTYPE varchar(10), STRUCTNAME varchar(50), SEARCHTEXT varchar(500), PARAMS varchar(500), QVP_APPSEARCH_DATAID numeric(16))
-- 196
create table [SALES].EmailDetails(Id varchar(100), Sessionid varchar(30), Username varchar(50), Calledon datetime, Context varchar(50), StructType varchar(1), StructName varchar(10), Recordid numeric(15), Act_Script_Name varchar(100), Params varchar(1000), emaildefname varchar(100), TotalLines numeric(5), SuccLines numeric(5), Status varchar(500))
-- 197
create table [SALES].EmailExceptionDetails(Id varchar(100), Transid varchar(5), Recordid numeric(15), IviewName varchar(10), EMailDet varchar(1000), [Lineno] numeric(5,0), ErrorMsg varchar(1000))
-- 198
create table [SALES].QvImpDataUploadJobs(jobid varchar(100), Ttransid varchar(5), dnstructure varchar(5), actname varchar(15), temptablename varchar(30), primaryfield varchar(30), groupfield varchar(30), selectscript varchar(4000), username varchar(20), createdon datetime, updatedon datetime, starttime datetime, endtime datetime, status varchar(50), remarks varchar(1000))
-- 199
create table [SALES].QvImpFailedRecords(jobid varchar(100), Ttransid varchar(5), Recordid numeric(15), primaryfield varchar(500), status varchar(4000), createdon datetime, MapName varchar(10), ParentTransid varchar(5), ParentRecordid numeric(15), TmpTblRowNo numeric(10))
-- 200
create table [SALES].QvImpAppPing(Ttransid varchar(5), JobID varchar(100), application varchar(10), threadno varchar(3), username varchar(30), pingedon varchar(25), status varchar(30), remarks varchar(4000))
-- 201
create table [SALES].qvimpjobs(jobid varchar(100), sessionid varchar(30), jobdate datetime, qvimpdefname varchar(100), act_script_name varchar(100), qvimptransid varchar(10), qvimptextqualifier varchar(1), qvimpmapinfile varchar(1), qvimpheaderrows numeric(10), qvimpprimayfield varchar(50), qvimpprimaryfield_details varchar(4000), qvimpgroupfield varchar(50), qvimpfieldseperator varchar(1), qvimpmapfields varchar(2000), qvimpthreadcount numeric(2), qvimpprocname varchar(100), qvimpbindtotstruct varchar(1), qvimpstdcolumnwidth numeric(5), qvimpignorefldexception varchar(1), qvimponlyappend varchar(1), qvimpprocessmode varchar(30), dbdirpath varchar(250), filename varchar(500), threadcount numeric(2), username varchar(20), status varchar(500))
-- 202
create table [SALES].qvprintdetails(id varchar(100), sessionid varchar(30), username varchar(50), calledon datetime, context varchar(50), act_script_name varchar(100), source varchar(20), Structname varchar(20), Paramstring varchar(2000), FileServerName varchar(100), UploadType varchar(10), URL varchar(1000), FileServerAuth varchar(200), URLDir varchar(500), Printforms varchar(500), OutputfilepathAndname varchar(1000), PrintFileType varchar(20), DirectPrint varchar(1), totallines numeric(5), succlines numeric(5), status varchar(500))
-- 203
create table [SALES].QvPrintExceptionDetails(Id varchar(100), Transid varchar(5), Recordid numeric(15), IviewName varchar(10), FormNames varchar(200), FileName varchar(500), [Lineno] numeric(5,0), ErrorMsg varchar(1000))
-- 204
create table [SALES].qvapijobdetails(jobid varchar(100), requestid varchar(50), url varchar(500), servicename varchar(50), method varchar(10), requeststr varchar(max), params varchar(2000), bparams varchar(2000), header varchar(2000), responsestr varchar(max), status varchar(20), starttime datetime, endtime datetime, schjobid varchar(100), sessionid varchar(30), username varchar(50), context varchar(10), act_script_name varchar(100), bodyparamstr varchar(2000), formdatastr varchar(2000), formdatafiles varchar(2000), formurlencode varchar(2000), AuthStr varchar(2000))
-- 205
create table [SALES].qvaction(actionname varchar(50), structname varchar(8), structtype varchar(10), actnode varchar(max))
-- 206
create table [SALES].qvp_files(FileName varchar(200), StoredOn datetime, FileContent varchar(max), blobno numeric(3), Status varchar(1000))
-- 207
create table [SALES].qvonlineconvlog(script varchar(max), errmsg varchar(4000), tablename varchar(100))
