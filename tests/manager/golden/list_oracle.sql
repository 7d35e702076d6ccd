-- 0
CREATE OR REPLACE procedure SALES.pr_executescript_thread_new(ptablename varchar2, pfieldname varchar2, pgroupfield varchar2, pthread number)
 as 
begin
  execute immediate 'merge into ' || ptablename || ' t using (select ' || pgroupfield ||
    ' as grp, mod(rownum, ' || pthread || ') as thr from (select ' || pgroupfield || ' from ' ||
    ptablename || ' group by ' || pgroupfield || ')) s on (t.' || pgroupfield ||
    ' = s.grp) when matched then update set t.' || pfieldname || ' = s.thr';
end;
-- 1
CREATE OR REPLACE procedure SALES.pr_insertsql_new(ptablename varchar2)
 as 
begin
  execute immediate 'create table ' || ptablename || ' (PSQLQUERY CLOB) organization external' ||
    ' (type ORACLE_LOADER default directory DATALOAD access parameters' ||
    ' (records delimited by newline fields terminated by '';'' missing field values are null' ||
    ' (PSQLQUERY char(1000000))) location (''' || ptablename || '.txt'')) reject limit unlimited';
end;
-- 2
CREATE OR REPLACE procedure SALES.pr_executescript_new(ptablename varchar2)
 as 
  type tcur is ref cursor;
  c tcur;
  vsql clob;
begin
  open c for 'SELECT psqlquery  FROM ' || ptablename;
  loop
    fetch c into vsql;
    exit when c%notfound;
    execute immediate vsql;
  end loop;
  close c;
  execute immediate 'drop table ' || ptablename;
end;
-- 3
grant create any table to system
-- 4
grant execute any procedure to system
-- 5
create table SALES.searchdef(transid varchar2(50), username varchar2(30), props nclob, primary key (transid,username))
-- 6
create table SALES.tstructs(name varchar2(15), caption varchar2(50), props blob, blobno number(3), updatedon varchar2(25), CreatedOn varchar2(25), ImportedOn varchar2(25), CreatedBy varchar2(25), UpdatedBy varchar2(25), ImportedBy varchar2(25), readonly varchar2(1), updusername varchar2(25), workflow varchar2(1), primary key (name,blobno))
-- 7
create table SALES.iviews(name varchar2(15), caption varchar2(50), props nclob, blobno number(3), updatedon varchar2(25), CreatedOn varchar2(25), ImportedOn varchar2(25), CreatedBy varchar2(25), UpdatedBy varchar2(25), ImportedBy varchar2(25), readonly varchar2(1), updusername varchar2(25), primary key (name,blobno))
-- 8
create table SALES.qvprops(name varchar2(15), caption varchar2(50), props nclob, blobno number(3), updatedon varchar2(25), CreatedOn varchar2(25), ImportedOn varchar2(25), CreatedBy varchar2(25), UpdatedBy varchar2(25), ImportedBy varchar2(25), readonly varchar2(1), updusername varchar2(25), maxlogintry number(2), primary key (name,blobno))
-- 9
insert into SALES.qvprops (name,caption,blobno,props) values('app','app',1,'<root updatedon="" name="" caption="" appverno="11.0.0.0"><props LocalNum="1"><app color="$00EBF5F4" font="Tahoma,8"/><head font="Tahoma,12,tfff" color="$00DDE8E7"/><gridhead color="$00FFE8E8" font=""/><gridrow oddrowcolor="$00FEFCFA" evenrowcolor="$00FEF3ED"></gridrow><imgsfolder>images\</imgsfolder><container color="$00E8F1F0"/><name>Sales App</name><img></img><envvar><currency>INR</currency></envvar><currencies><INR></INR></currencies></props></root>')
-- 10
create table SALES.qvusergroups(groupno number(7), groupname varchar2(30), userroles varchar2(250), actflag varchar2(1), roletype varchar2(30), primary key (groupname))
-- 11
insert into SALES.qvusergroups (groupno,groupname,userroles) values (1,'default','default')
-- 12
insert into SALES.qvusergroups (groupno,groupname,userroles) values (2,'admin','default')
-- 13
create table SALES.msgs1(msgtime varchar2(25), msg nclob, msgfrom varchar2(30), msgto varchar2(30), sname varchar2(10), readflag varchar2(3), recordid number(15), msgno number(5) default (0))
-- 14
create table SALES.msgs2(msgtime varchar2(25), msg nclob, msgfrom varchar2(30), msgto varchar2(30), sname varchar2(10), readflag varchar2(3), recordid number(15), msgno number(5) default (0))
-- 15
create table SALES.qvusers(username varchar2(30), password varchar2(200), usergroup varchar2(30), groupno number(7), build varchar2(1), manage varchar2(1), tools varchar2(1), email varchar2(50), pageaccess varchar2(250), active varchar2(1), ReportingTo varchar2(30), isfirsttime varchar2(1), workflow varchar2(1), webskin varchar2(25), send varchar2(1), actflag varchar2(1), logintry number(2), pwdexpdays number(3), primary key (username), IMPORTSTRUCT varchar2(1), LANGUAGE_ACCESS varchar2(1), LANGUAGE varchar2(25), EXPORTSTRUCT varchar2(1), QUVERAMANAGER varchar2(1), PWD varchar2(1), ACCESSCODE varchar2(25), appparams varchar2(1), appmanager varchar2(1), REPOSTGENMAP varchar2(1), debug varchar2(1), carddetails nclob)
-- 16
insert into SALES.qvusers (username,password,usergroup,groupno,build,manage,tools,active,workflow,IMPORTSTRUCT,EXPORTSTRUCT,appmanager,debug) values ('admin','b5c8d42d0cbdb4aa4c0d2f898608dbe0','default',2,'T','T','T','T','T','T','T','T','T')
-- 17
create table SALES.qvpages(name varchar2(15), caption varchar2(50), props nclob, blobno number(3), img varchar2(50), visible char(1), type char(1), parent varchar2(15), ordno number(5), levelno number(5), updatedon varchar2(25), CreatedOn varchar2(25), ImportedOn varchar2(25), CreatedBy varchar2(25), UpdatedBy varchar2(25), ImportedBy varchar2(25), readonly varchar2(1), updusername varchar2(25), category varchar2(30), pagetype varchar2(15), INTVIEW varchar2(1), webenable char(1), shortcut varchar2(30), icon varchar2(100), websubtype varchar2(15), workflow varchar2(5), primary key (name,blobno))
-- 18
create table SALES.connectinfo(connectno number(4), lastupdated date, lastnumber number(9), active char(1), primary key (connectno))
-- 19
create table SALES.connections(sessionid varchar2(50), logintime date, username varchar2(50), usergroup varchar2(250), groupno number(7), project varchar2(50), pageaccess varchar2(250), appvars nclob, userroles varchar2(250), ip varchar2(20), transidlist nclob)
-- 20
create table SALES.sequence(sequenceid number(38), prefix char(30), transtype varchar2(5), fieldname varchar2(20), activesequence char(1), description varchar2(50), lastno number(15), corderby number, optionname varchar2(50), prefixfield varchar2(30), noofdigits number(2,0), primary key (sequenceid))
-- 21
alter table SALES.sequence add constraint seq_unique unique(transtype,fieldname,prefix,prefixfield)
-- 22
create table SALES.qvpcal(qvpcalid number(38), marvexdoc char(1), approval number(38), approvalstatus char(1), maxapproved number(2), cancel char(1), sourceid number(38), mapname varchar2(20), stdate date, sttime varchar2(10), enddate date, endtime varchar2(10), task varchar2(80), recordid number(15), active varchar2(10), status varchar2(20), transid varchar2(5), unameid number(15), inv varchar2(5), pagename varchar2(20), primary key (qvpcalid))
-- 23
create table SALES.prints(name varchar2(25), sname varchar2(25), template blob, printdoctype varchar2(20), caption varchar2(25), blobno number(3), primary key (name,blobno))
-- 24
create table SALES.printprops(name varchar2(25), caption varchar2(25), blobno number(3), props nclob, updatedon varchar2(25), CreatedOn varchar2(25), ImportedOn varchar2(25), CreatedBy varchar2(25), UpdatedBy varchar2(25), ImportedBy varchar2(25), readonly varchar2(1), updusername varchar2(25), primary key (name,blobno))
-- 25
create table SALES.qvptree(name varchar2(50), caption varchar2(50), props nclob, blobno number(3), updatedon varchar2(25), CreatedOn varchar2(25), ImportedOn varchar2(25), CreatedBy varchar2(25), UpdatedBy varchar2(25), ImportedBy varchar2(25), readonly varchar2(1), updusername varchar2(25), primary key (name,blobno))
-- 26
create table SALES.qvptreeviews(vname varchar2(50), viewname varchar2(50), treename varchar2(50), applyon varchar2(1), img varchar2(75), type varchar2(1))
-- 27
create table SALES.qvptreeviewdetails(viewname varchar2(50), tstruct_node varchar2(50), treename varchar2(50), iviewname varchar2(50), img varchar2(75), type varchar2(1))
-- 28
create table SALES.formsize(username varchar2(30), formname varchar2(16), tlhw varchar2(25), primary key (username,formname))
-- 29
create table SALES.PDFPROPS(NAME varchar2(50), CAPTION varchar2(50), BLOBNO number(2), PROPS nclob, UPDATEDON varchar2(25), CreatedOn varchar2(25), ImportedOn varchar2(25), CreatedBy varchar2(25), UpdatedBy varchar2(25), ImportedBy varchar2(25), READONLY varchar2(1), UPDUSERNAME varchar2(25), TRANSID varchar2(5))
-- 30
create table SALES.images(name varchar2(50), img blob, blobno number(3), updatedon varchar2(50), imgcount number(3), primary key (name,blobno))
-- 31
create table SALES.lviews(name varchar2(15), caption varchar2(50), username varchar2(30), props nclob, blobno number(3), updatedon varchar2(25), CreatedOn varchar2(25), ImportedOn varchar2(25), CreatedBy varchar2(25), UpdatedBy varchar2(25), ImportedBy varchar2(25), readonly varchar2(1), updusername varchar2(25), transid varchar2(5), primary key (name,username,transid,blobno))
-- 32
create table SALES.qvrelations(mstruct varchar2(5), dstruct varchar2(5), mfield varchar2(50), dfield varchar2(50), rtype varchar2(2))
-- 33
create table SALES.qvlanguage(lngname varchar2(25), sname varchar2(16), fontname varchar2(30), fontsize number(3), compname varchar2(50), compcaption varchar2(300), comphint varchar2(300), dispname varchar2(75), primary key (sname,lngname,compname))
-- 34
create table SALES.qvpdflanguage(lngname varchar2(25), sname varchar2(16), fontname varchar2(30), fontsize number(3), compname varchar2(25), compcaption varchar2(100), comphint varchar2(1), primary key (sname,lngname,compname))
-- 35
create table SALES.qvuseraccess(rname varchar2(20), sname varchar2(15), stype varchar2(1), props nclob, blobno number(3), updatedon varchar2(25), actflag varchar2(1), primary key (rname,sname,stype,blobno))
-- 36
create table SALES.qvscheduler(name varchar2(15), caption varchar2(50), props nclob, blobno number(3), updusername varchar2(25), mwd number(1), dys varchar2(100), schedule varchar2(15), time varchar2(15), updatedon varchar2(25), readonly varchar2(1), createdon varchar2(25), createdby varchar2(25), importedon varchar2(25), importedby varchar2(25), updatedby varchar2(25), primary key (name,blobno))
-- 37
create table SALES.PDFIMAGE(NAME varchar2(50), PDFNAME varchar2(50), IMG blob, BLOBNO number(3))
-- 38
create table SALES.QVGRAPHSETTING(NAME varchar2(15), GRAPHSTYLE number(1), BARSTYLE varchar2(255), BARPOSITION number(1), BOTTOMAXIS number(4), LEFTAXIS number(4), ROTATION number(4), DVALUE number(4), XLABELANGLE number(4), HORIZONTALLINES number(1), VERTICALLINES number(1), SHOWLEGEND number(1), VIEW3D number(1), MARKS number(1), LEGENDPOSITION number(1), lEGENDVALUES number(1), MARKSTYLE number(1), PIECIRCLED number(1), PIEPATTERN number(1), FORMHEIGHT number(6), FORMWIDTH number(6), FORMTOP number(6), FORMLEFT number(6), XAXISFSIZE number(4), XAXISFNAME varchar2(100), XAXISFBOLD number(1), XAXISFITALLIC number(1), XAXISFUNDERLINE number(1), XAXISFST number(1), XAXISFCOLOR varchar2(100), XCAPTIONFSIZE number(4), XCAPTIONFNAME varchar2(100), XCAPTIONFBOLD number(1), XCAPTIONFITALLIC number(1), XCAPTIONFUNDERLINE number(1), XCAPTIONFST number(1), XCAPTIONFCOLOR varchar2(100), YAXISFSIZE number(4), YAXISFNAME varchar2(100), YAXISFBOLD number(1), YAXISFITALLIC number(1), YAXISFUNDERLINE number(1), YAXISFST number(1), YAXISFCOLOR varchar2(100), YCAPTIONFSIZE number(4), YCAPTIONFNAME varchar2(100), YCAPTIONFBOLD number(1), YCAPTIONFITALLIC number(1), YCAPTIONFUNDERLINE number(1), YCAPTIONFST number(1), YCAPTIONFCOLOR varchar2(100), TITLEFSIZE number(4), TITLEFNAME varchar2(100), TITLEFBOLD number(1), TITLEFITALLIC number(1), TITLEFUNDERLINE number(1), TITLEFST number(1), TITLEFCOLOR varchar2(100), LEGENDFSIZE number(4), LEGENDFNAME varchar2(100), LEGENDFBOLD number(1), LEGENDFITALLIC number(1), LEGENDFUNDERLINE number(1), LEGENDFST number(1), LEGENDFCOLOR varchar2(100), BARCOLOR varchar2(100), LINECOLOR varchar2(100), AREACOLOR varchar2(100), XCAPTION varchar2(100), YCAPTION varchar2(100), TITLE varchar2(100), LEGENDDRAWING number(1), LEGENDTEXTSTYLE number(1), HORIZLINEWIDTH number(3), HORIZLINECOLOR varchar2(25), HLINESTYLE number(1), VERTLINEWIDTH number(3), VERTLINECOLOR varchar2(25), VLINESTYLE number(1), PIEROTATIONSPEED number(5), INVERTYAXIS number(1), INVERTXAXIS number(1), SHOWTOOLBAR number(1), SHOWSETTINGBAR number(1), FORMBORDERSTYLE number(1))
-- 39
create table SALES.QVGRAPHCOLS(NAME varchar2(15), XAXISCOLUMN varchar2(25), YAXISCOLUMN varchar2(25), GROUPBYCOLUMN varchar2(25), FILTERCOLUMN varchar2(25))
-- 40
create table SALES.qverrorlog(username varchar2(15), eventdate date, sname varchar2(15), actname varchar2(15), errormsg varchar2(250), primary key (username,eventdate))
-- 41
create table SALES.qvcustomviews(name varchar2(25), caption varchar2(25), props nclob, blobno number(3), updatedon varchar2(25), CreatedOn varchar2(25), ImportedOn varchar2(25), CreatedBy varchar2(25), UpdatedBy varchar2(25), ImportedBy varchar2(25), readonly varchar2(1), updusername varchar2(25), username varchar2(30), transid varchar2(30), primary key (name,username,transid,blobno))
-- 42
create table SALES.qvschema(transid varchar2(5), tablename varchar2(30), schemaname varchar2(25))
-- 43
create table SALES.fillgriddef(transid varchar2(5), fg_name varchar2(50), formsize varchar2(30), colsize varchar2(150))
-- 44
create table SALES.QvWorkflow(name varchar2(10), caption varchar2(25), rname varchar2(15), props nclob, blobno number(3), updatedon varchar2(25), CreatedOn varchar2(25), ImportedOn varchar2(25), CreatedBy varchar2(25), UpdatedBy varchar2(25), ImportedBy varchar2(25), readonly varchar2(1), updusername varchar2(25), wno number(4), appemail varchar2(1), mailcontent nclob, chkms varchar2(1), url varchar2(200), mailsub varchar2(200), attach varchar2(75), auth varchar2(1), primary key (name))
-- 45
create table SALES.QvAttachWorkflow(wkid varchar2(15), transid varchar2(5), wf_condition nclob, condtext nclob, blobno number(3), updatedon varchar2(25), readonly varchar2(1), updusername varchar2(25), wf_edit varchar2(1), wf_cancel varchar2(1), subtype varchar2(50), wf_reapproval varchar2(1), constraint pk__qvattach_wkidtransid primary key (wkid,transid))
-- 46
create table SALES.Qvtasks(Fromwhom varchar2(30), Towhom varchar2(30), sname varchar2(10), recordid number(16), status number(2), upddatetime varchar2(30), message nclob, dueby date, reportingto varchar2(30), dueact number(1), app_level number(3), active varchar2(1))
-- 47
create table SALES.qvpagedetail(name varchar2(15), sname varchar2(15), stype varchar2(1))
-- 48
create table SALES.qvuserlevelgroups(username varchar2(30), usergroup varchar2(30), startdate date, enddate date)
-- 49
insert into SALES.qvuserlevelgroups (username,usergroup) values ('admin','default')
-- 50
create table SALES.popupsizes(name varchar2(5), tlhw varchar2(25))
-- 51
create table SALES.qvtempuserfields(fldname varchar2(50), fldtype varchar2(1), fldwidth number(5,0), fldordno number(5,0))
-- 52
create table SALES.QVDELEGATEUSERS(FROMUSER varchar2(30), TOUSER varchar2(30), FROMDATE date, TODATE date)
-- 53
create table SALES.qvDelegatedTasks(fromuser varchar2(30), sname varchar2(5), recordid number(16,0), Delegated varchar2(1), del_user varchar2(30), finalapprove varchar2(1), uroles varchar2(100))
-- 54
create table SALES.qvpselectionc(selection varchar2(25))
-- 55
create table SALES.qvpselectionn(selection number(5))
-- 56
create table SALES.qvpselectiond(selection date)
-- 57
create table SALES.qvpkt(siteno number(10), name varchar2(30), pkt blob, pktdate varchar2(30), blobno number(3), pktname varchar2(50))
-- 58
create table SALES.usersequence(transtype varchar2(5), fieldname varchar2(20), uname varchar2(30), prefix varchar2(30))
-- 59
create table SALES.qvlangsource(LANGNAME varchar2(15), FONTCHARSET varchar2(25), FONTNAME varchar2(25), FONTSIZE number(3))
-- 60
create table SALES.QVMESSAGE(MSGID number(15), GROUPID number(15), FROMWHOM varchar2(30), TOWHOM varchar2(30), FROMSTATUS number(2), TOSTATUS number(2), UPDDATETIME varchar2(30), READSTATUS number(2), MESSAGE varchar2(4000), TOWHOMS varchar2(3000))
-- 61
create table SALES.QVMESSAGE_ARCHIVE(MSGID number(15), GROUPID number(15), FROMWHOM varchar2(30), TOWHOM varchar2(30), FROMSTATUS number(2), TOSTATUS number(2), UPDDATETIME varchar2(30), READSTATUS number(2), MESSAGE varchar2(4000), TOWHOMS varchar2(3000))
-- 62
create table SALES.qvuserprofile(username varchar2(50), userprofile nclob, blobno number(3))
-- 63
create table SALES.qvuserprofileimage(username varchar2(50), userimage blob, blobno number(3))
-- 64
create table SALES.printprms(iview varchar2(30), prms varchar2(250), primary key (iview))
-- 65
create table SALES.structlock(sname varchar2(20), cno varchar2(4), lockedon varchar2(25), primary key (sname))
-- 66
create table SALES.sendpkts(pktdate varchar2(30), tosite number(5), transid varchar2(5), username varchar2(50), action varchar2(1), totransid varchar2(5), pktid varchar2(50), recordid number(15), senton varchar2(30), smode varchar2(1), msenton varchar2(30), mstatus varchar2(7), status varchar2(7))
-- 67
create table SALES.recvpkts(pktdate varchar2(30), fromsite number(5), recdon varchar2(30), transid varchar2(5), pktid varchar2(50), recordid number(15), mstatus varchar2(300), status varchar2(1000), smode varchar2(1))
-- 68
create table SALES.quveralog(sessionid varchar2(30), username varchar2(50), calledon date, structname varchar2(16), recordid number(15), timetaken number(10), db_conntime number(10), dbtimetaken number(10), servicename varchar2(50), serviceresult varchar2(200), callfinished date)
-- 69
create table SALES.qvaudit(sessionid varchar2(30), username varchar2(50), logintime date, status varchar2(20), reason varchar2(150), ip varchar2(20), mac varchar2(20), other varchar2(200), logouttime date, nologout varchar2(1), primary key (sessionid))
-- 70
create table SALES.qvconstraints(constraint_name varchar2(30), msg varchar2(200))
-- 71
create table SALES.qvpexchange(transid varchar2(5), idfield varchar2(30), qdxinout varchar2(1), ftp varchar2(200), formatfile nclob, extension varchar2(5), outfolder varchar2(200), infolder varchar2(200), succfolder varchar2(200), failfolder varchar2(200), emptyfolder varchar2(200), ordno number(3), cond varchar2(200), archsuccfolder varchar2(200), archfailfolder varchar2(200), prefix varchar2(30))
-- 72
create table SALES.inbound(inboundid number unique not null, filename varchar2(100), recdon varchar2(30), transid varchar2(5), instatus varchar2(250))
-- 73
create sequence SALES.inbound_seq start with 1 increment by 1 nomaxvalue
-- 74
create table SALES.outbound(outboundid number unique not null, transid varchar2(5) not null, recordid number(17) not null, oaction varchar2(1), username varchar2(50) not null, modifiedon varchar2(30), senton varchar2(30), sap_integration_status varchar2(30))
-- 75
create sequence SALES.outbound_seq start with 1 increment by 1 nomaxvalue
-- 76
create table SALES.structchanges(transid varchar2(5), username varchar2(30), changedon date, sqltext varchar2(3000))
-- 77
create table SALES.qvpflds(tstruct varchar2(5), itype varchar2(50), fname varchar2(50), caption varchar2(100), datatype varchar2(50), datawidth number(5,0), flddecimal number(2,0), modeofentry varchar2(50), expression varchar2(3500), valexpr varchar2(1000), srctf varchar2(100), purpose varchar2(3000), fldsql nclob, srcfld varchar2(50), hidden varchar2(1), readonly varchar2(1), savevalue varchar2(1), dcname varchar2(5), ordno number(4,0), CustomDataType varchar2(15), stype varchar2(1), AllowEmpty varchar2(1), AllowDuplicate varchar2(1), TabStop varchar2(1), SetCarry varchar2(1), ApplyComma varchar2(1), OnlyPositive varchar2(1), ClientValidate varchar2(1), Mask varchar2(25), Pattern varchar2(25), Hint varchar2(50), PWordChar varchar2(1), SrcKey varchar2(1), SgWidth varchar2(50), SgHeight number(5), CField varchar2(50), SrcTrans varchar2(5), SCol number(2), AutoSelect varchar2(1), LinkField varchar2(50), Suggestive varchar2(1), CType varchar2(11), DispType varchar2(1), Sep varchar2(1), Font varchar2(35), Color varchar2(20), RefreshOnSave varchar2(1), SearchSQL varchar2(4000), DispDet varchar2(500), DepFlds varchar2(3000), ParentFlds varchar2(3000), ListValues varchar2(300), AutoGenDet varchar2(250), TableName varchar2(50), Asgrid varchar2(1), frmno number(2), tlhw varchar2(20), lbltlhw varchar2(20), runtimefld varchar2(1), applyrule varchar2(1), createdby varchar2(100), createdon timestamp, modifiedby varchar2(100), modifiedon timestamp, encrypted varchar2(1), masking varchar2(100), lastcharmask varchar2(100), firstcharmask varchar2(100), maskchar varchar2(1), maskroles varchar2(1000), customdecimal varchar2(1), displaytotal varchar2(1))
-- 78
create table SALES.qvpdc(tstruct varchar2(5), dname varchar2(10), caption varchar2(100), tablename varchar2(50), asgrid varchar2(1), allowchange varchar2(1), allowempty varchar2(1), popup varchar2(1), dcno number(2,0), Addrow varchar2(1), DeleteRow varchar2(1), createdby varchar2(100), createdon timestamp, modifiedby varchar2(100), modifiedon timestamp, purpose varchar2(2000))
-- 79
create table SALES.qvpmdmaps(tstruct varchar2(5), mname varchar2(10), caption varchar2(100), extended varchar2(1), mastrans varchar2(50), masfld varchar2(50), detfld varchar2(50), msrcfld varchar2(50), dtlsrcfld varchar2(50), mastable varchar2(50), updatetype varchar2(10), ctrlfield varchar2(50), mdappend varchar2(1), initondel varchar2(1), maptext nclob, purpose nclob, onapprove varchar2(1), onreject varchar2(1), createdby varchar2(100), createdon timestamp, modifiedby varchar2(100), modifiedon timestamp, masdec number(2))
-- 80
create table SALES.qvpfillgrid(tstruct varchar2(5), fgname varchar2(50), caption varchar2(100), fgsql nclob, fromiview varchar2(1), tardc varchar2(5), multiselect varchar2(1), autoshow varchar2(1), srcdc varchar2(5), validat varchar2(1), exeonsave varchar2(1), firmbind varchar2(1), selecton varchar2(15), footer varchar2(200), valexpr varchar2(200), addrows varchar2(30), purpose varchar2(2000), GFld varchar2(50), createdby varchar2(100), createdon timestamp, modifiedby varchar2(100), modifiedon timestamp, PList varchar2(200))
-- 81
create table SALES.qvpfgdtl(tstruct varchar2(5), fgname varchar2(50), srcfld varchar2(50), tarfld varchar2(50), caption varchar2(50))
-- 82
create table SALES.qvpgenmaps(tstruct varchar2(5), gname varchar2(20), caption varchar2(100), targettstr varchar2(30), basedondc varchar2(5), ctrlfldname varchar2(50), active varchar2(1), qvpschema varchar2(50), onpost nclob, purpose nclob, onapprove varchar2(1), createdby varchar2(100), createdon timestamp, modifiedby varchar2(100), modifiedon timestamp, onreject varchar2(1))
-- 83
create table SALES.qvpgenmapdtl(tstruct varchar2(20), gname varchar2(20), tarfld varchar2(50), srcfld varchar2(50), trow number(2,0), srow number(2,0), control varchar2(50), dgroup varchar2(50), dtype varchar2(6), ord number(2,0), id varchar2(1))
-- 84
CREATE SEQUENCE SALES.ConnectNoSeq INCREMENT BY 1 START WITH 1 MAXVALUE 9999 NOCACHE CYCLE
-- 85
create table SALES.IVIEWMAIN(INAME varchar2(8), CAPTION varchar2(250), HEADER1 varchar2(250), HEADER2 varchar2(250), HEADER3 varchar2(250), GRAND_TOTAL varchar2(1), DISPLAY_PARAMS varchar2(1), LOAD_TSTRUCT varchar2(5), FOOTER1 varchar2(250), FOOTER2 varchar2(250), TRAILING_PAGE number(2), PRINTPAGE_TOTAL varchar2(1), EXPRESSION_SET varchar2(250), GROUP_FIELD varchar2(20), LINES_PER_PAGE number(2), FONT varchar2(50), ROW_SEPERATOR varchar2(1), CAPTION_COLUMN varchar2(20), FOLDER varchar2(20), PRINTER_SETTINGS varchar2(50), OPTION_TYPE varchar2(20), TOTAL_SEPERATOR varchar2(20), DOS_GRAPHIC_MODE varchar2(10), LINE_SPACE varchar2(1), CONDENSED varchar2(1), PAGE_FOOTER1 varchar2(50), PAGE_FOOTER2 varchar2(50), PAGE_FOOTER3 varchar2(50), REPORT_FOOTER3 varchar2(50), RECORDID_COLUMN number(15), FILTER_EXPRESSION varchar2(50), FACTOR number(3), PRINT_LOGO varchar2(1), HEADING_LINE_SPACE varchar2(1), DETAILS_IN_FOOTER varchar2(1), NEXT_QUERYNAME varchar2(20), TRANSID varchar2(10), PRINTER_NAME varchar2(250), REPORT_STYLE varchar2(1), PRINT_INDEXPAGE varchar2(1), HIDDEN varchar2(1), ABSOLUTE_CHECK varchar2(1), HEADING_COLOR varchar2(50), HEADING1_FONT varchar2(50), HEADING2_FONT varchar2(50), HEADING3_FONT varchar2(50), ODD_COLOR varchar2(50), EVEN_COLOR varchar2(50), ROW_HEIGHT number(2), FIXED_ROWS number(2), PAPER_SIZE varchar2(10), SOURCE_KEY varchar2(15), ORIENTATION varchar2(10), NO_OF_COPIES number(3), OPEN_FORM varchar2(10), EXTRACT_DATA varchar2(20), BEFORE_FILL varchar2(20), CLICK varchar2(15), DBLCLICK varchar2(15), HIDE_FIRSTCOL varchar2(1), HIDE_COLUMN_LINES varchar2(1), HEAD_ROWCOLOR varchar2(50), HEAD_ROWFONT varchar2(50), SH_GRAPH varchar2(10), FITTOPAGE varchar2(10), VIEWTYPE varchar2(15), header_align varchar2(10), footer_align varchar2(10), parrange number(2), Caching_Type varchar2(15), Page_Size number(4), ptable varchar2(30))
-- 86
create table SALES.IVIEWCOLS(INAME varchar2(8), ICAPTION varchar2(250), F_NAME varchar2(50), F_CAPTION varchar2(250), QUERY_NAME varchar2(20), DECIMALS number(10), DATATYPE varchar2(1), HIDDEN varchar2(1), EXPRESSION varchar2(1000), RUNNING_TOTAL varchar2(1), DISPLAY_TOTAL varchar2(1), NO_REPEAT varchar2(1), APPLY_COMMA varchar2(1), SET_FACTOR varchar2(1), ALIGNMENT varchar2(10), COL_SEPERATOR varchar2(1), ZERO_OFF varchar2(1), FONT varchar2(50), COLOR varchar2(20), DOS_GRAPHICMODE varchar2(20), LINESPACE varchar2(50), BEFORE_FILL varchar2(50), CLICK varchar2(20), DBLCLICK varchar2(20), TABLE_NAME varchar2(20), SEARCH_NAME varchar2(20), GROUP_NO number(5), GROUP_HEADING varchar2(20), COLUMN_WIDTH number(4), DISP_EXPR varchar2(500), COMPUTE_POST varchar2(1), SET_CELLFONT varchar2(1000), ColCat varchar2(10), ordno number(3))
-- 87
create table SALES.IVIEWSUBTOTALS(INAME varchar2(8), KEY_COLUMN varchar2(100), HEADER varchar2(250), FOOTER varchar2(250), CAPTION varchar2(250), SUBTOTAL_ORDER varchar2(10), LINE_SPACE varchar2(1), PAGESKIP varchar2(1), Total_Ontop varchar2(1), Header_color varchar2(15), Footer_color varchar2(15), ordno number(3))
-- 88
create table SALES.IVIEWBUTTONS(INAME varchar2(8), BUTTON_NAME varchar2(50), CAPTION varchar2(250), HINT varchar2(250), TYPE varchar2(10), IMG varchar2(20), POSITION varchar2(10), FLAT varchar2(10), SNAME varchar2(20), BCONTAINER varchar2(50), ACTION varchar2(20), BTASK varchar2(20), BDEF varchar2(10), CAT varchar2(10), BPARENT varchar2(20), TLHW varchar2(30), FONT varchar2(150), down varchar2(10), PTYPE varchar2(10), BCOLOR varchar2(15), BFILE varchar2(50), BALIGN varchar2(10), ordno number(3))
-- 89
create table SALES.IVIEWCOMPS(iname varchar2(8), LOCALNUM number(4), ABTN number(4), VUPD varchar2(1), PNL_HEIGHT number(4))
-- 90
create table SALES.IVIEWPARAMS(INAME varchar2(8), PNAME varchar2(50), PCAPTION varchar2(250), QUERY_NAME varchar2(50), DTYPE varchar2(1), SUGGESTIVE varchar2(1), EXP varchar2(250), VAL_EXP varchar2(250), HIDDEN varchar2(1), DECIMALS number(10), VALUE varchar2(100), MOE varchar2(20), SCRIPTTEXT nclob, BLOBNO number(3), MULTISELECT varchar2(1), DYNAMIC_PARAM varchar2(1), SAVE_VALUE varchar2(1), DEPS varchar2(20), PORD number(2), param_width number(4), clrcache varchar2(1), Picklist_cols varchar2(250), ordno number(3))
-- 91
create table SALES.IVIEWSQL(INAME varchar2(8), SCRIPTTEXT nclob, TYPE varchar2(20), TASK varchar2(10), BLOBNO number(3), RELATION_FIELD varchar2(20), cat varchar2(5), sname varchar2(10), ordno number(2))
-- 92
create table SALES.IVIEWHYPLINK(INAME varchar2(10), HYPNAME varchar2(10), SNAME varchar2(20), HYPSOURCE varchar2(20), POPUP varchar2(1), HYPREFRESH varchar2(1), LOADNAME varchar2(1), ordno number(3))
-- 93
create table SALES.IVIEWHYPPARVAL(INAME varchar2(10), HYPNAME varchar2(10), FIELD varchar2(20), PARVALUE varchar2(20))
-- 94
create table SALES.REDIROZOZEDUR(CAPTION varchar2(50), DESIGN blob, BLOBNO number(3))
-- 95
create table SALES.DOZURILINK(TRANSID varchar2(15), CAPTION varchar2(50), OUTPUT varchar2(50), EFONT varchar2(1))
-- 96
create table SALES.QVFASTLINK(TRANSID varchar2(15), CAPTION varchar2(50), OUTPUT varchar2(50), EFONT varchar2(1))
-- 97
create table SALES.importdatadetails(Sessionid varchar2(30), Username varchar2(50), Calledon date, Structname varchar2(6), Recordid number(15), Recordcount number(5), Paramdetails varchar2(250), Filename varchar2(200), Success number(5), ID varchar2(30), Mapfields varchar2(250), Infile number(1))
-- 98
create table SALES.importdataexceptions(Sessionid varchar2(30), Username varchar2(50), Calledon date, Recordno number(5), Errormsg varchar2(250), ID varchar2(30))
-- 99
create table SALES.PUBLISHPROPS(SERVERNAME varchar2(50), SERVERPATH varchar2(200), FTP_PATH varchar2(200), FTP_PORT varchar2(10), FTP_USERNAME varchar2(50), FTP_PWD varchar2(50), DB_TYPE varchar2(10), DB_HOST varchar2(50), DB_USERNAME varchar2(50), DB_PWD varchar2(50), FTP_DIR varchar2(200), DB_VERSION varchar2(20))
-- 100
create table SALES.qvuserspwdpolicy(username varchar2(50), pwdchangedate date, pwdchange varchar2(1), prevpwds nclob, primary key (username))
-- 101
create table SALES.QvTransControl(username varchar2(50), transid varchar2(5), sessionid varchar2(30), recordid number(16), loadedon date)
-- 102
create table SALES.Qvp_versions(Verno varchar2(50), Domainname varchar2(50), Servername varchar2(50), Publishedon varchar2(50), Publishedby varchar2(30), Publishedfrom varchar2(20), comments nclob, blobno number(3))
-- 103
create table SALES.Qvp_versionchanges(Verno varchar2(50), Stype varchar2(20), Name varchar2(20), Caption varchar2(50), Createdby varchar2(25), Createdon varchar2(25), Updatedby varchar2(25), Updatedon varchar2(25))
-- 104
create table SALES.Qvp_versionchangedetails(Verno varchar2(50), Transid varchar2(50), Name varchar2(200), Stype varchar2(100), Status varchar2(20), Property varchar2(100), oldvalue varchar2(250), Newvalue varchar2(250), Blobno number(3), Oldvalueclob nclob, Newvalueclob nclob)
-- 105
create table SALES.Qvp_CustomTypes(TypeName varchar2(15), DataType varchar2(10), Width number(4), Deci number(2))
-- 106
create table SALES.Qvp_TransCheck(sessionid varchar2(50))
-- 107
create table SALES.Qvprinting(JOBID varchar2(10), JOBNAME varchar2(30), PARAMSNAMEVALUE varchar2(500), Transid varchar2(10), Recordid number(15), Printfilename varchar2(250), Filepath varchar2(100), Filename varchar2(100), Status varchar2(100), Source varchar2(1), ENDDATETIME date, JOBDATE date)
-- 108
create table SALES.QvpPopDc(tstruct varchar2(5), dcname varchar2(10), frameno number(2), PARENT varchar2(5), parentfield varchar2(50), heading varchar2(50), popcond varchar2(75), autoshow varchar2(1), autofill nclob, firmbind varchar2(1), keycols varchar2(50), dispfield varchar2(25), sumformat varchar2(75), delimiter varchar2(1), addrow varchar2(1), ShowButtons varchar2(30))
-- 109
create table SALES.Qvp_AppMgr(TSTRUCT varchar2(5), FNAME varchar2(25))
-- 110
create table SALES.Qvp__AppMgrMS1(Qvp__AppMgrMS1ID integer, CANCEL char(1), SOURCEID integer, MAPNAME varchar2(20), USERNAME varchar2(50), MODIFIEDON date, CREATEDBY varchar2(50), CREATEDON date, WKID varchar2(15), APP_LEVEL number(3), APP_DESC number(1), APP_SLEVEL number(3), CANCELREMARKS varchar2(150), WFROLES varchar2(250))
-- 111
create table SALES.Qvp__AppMgrSS1(Qvp__AppMgrSS1ID integer, CANCEL char(1), SOURCEID integer, MAPNAME varchar2(20), USERNAME varchar2(50), MODIFIEDON date, CREATEDBY varchar2(50), CREATEDON date, WKID varchar2(15), APP_LEVEL number(3), APP_DESC number(1), APP_SLEVEL number(3), CANCELREMARKS varchar2(150), WFROLES varchar2(250))
-- 112
create table SALES.QvDSignConfig(STRANSID varchar2(5), DOCTYPE varchar2(30), PRINTDOCNAME varchar2(50), DOCNAMEFIELD varchar2(50), USERNAME varchar2(30), ROLENAME varchar2(50), ORDNO number(5))
-- 113
create table SALES.QvDSignTrans(STRANSID varchar2(5), DOCTYPE varchar2(30), DOCDATE date, DOCUMENTNAME varchar2(50), USERNAME varchar2(30), ORDNO number(5), STATUS number(1), SIGNEDON date)
-- 114
create table SALES.QvIntelliviewDet(REPID varchar2(50), IVNAME varchar2(15), QV_USER varchar2(30), USERNAME varchar2(200), PASSWORD varchar2(200), COMPANYNAME varchar2(200), REPORTNAME varchar2(200), FILTERNAME varchar2(200), FILTERVALUES nclob, REPORTTYPE varchar2(1), primary key (REPID))
-- 115
create table SALES.QVSITES(SITENAME varchar2(100), SITENO number(3))
-- 116
create table SALES.Qviconmenu(parentPageName varchar2(50) NOT NULL, iconName varchar2(50) NULL, primary key (parentPageName))
-- 117
create table SALES.Qvmyviews(viewname varchar2(50) NOT NULL, iname varchar2(10) NOT NULL, username varchar2(50) NOT NULL, params nclob NULL, filtercond nclob NULL, sortcond varchar2(50) NULL, hiddencols nclob NULL)
-- 118
create table SALES.Qvsms(recordid NUMBER(16) unique NOT NULL, mobileno varchar2(10) NULL, msg varchar2(250) NULL, status number(1) NOT NULL, senton date NULL, remarks varchar2(1000) NULL, CREATEDON date NULL)
-- 119
create sequence SALES.Qvsms_seq start with 1 increment by 1 nomaxvalue
-- 120
create table SALES.QvQuickLinks(QvQuickLinksID number, Name varchar2(100), LinkName varchar2(100), LinkURL varchar2(100), IconURL varchar2(100), LinkType varchar2(100))
-- 121
create table SALES.QvDSignMail(QVPMAILID NUMBER(16) NOT NULL UNIQUE, FILENAME varchar2(50), SUBJECT varchar2(500), MAILCONTENT varchar2(4000), SMSCONTENT varchar2(300))
-- 122
CREATE SEQUENCE SALES.QvDSignMail_Seq START WITH 1 INCREMENT BY 1 NOMAXVALUE
-- 123
ALTER TABLE SALES.QvDSignConfig ADD QVPMAILID NUMBER(16)
-- 124
ALTER TABLE SALES.QvDSignConfig ADD MAILID VARCHAR2(30)
-- 125
ALTER TABLE SALES.QvDSignConfig ADD MOBILENO VARCHAR2(10)
-- 126
ALTER TABLE SALES.QvDSignConfig ADD SENDMAIL VARCHAR2(1)
-- 127
ALTER TABLE SALES.QvDSignConfig ADD SENDSMS VARCHAR2(1)
-- 128
ALTER TABLE SALES.QvDSignConfig ADD CONSTRAINT FK_QvDSignConfig_QVPMAILID FOREIGN KEY (QVPMAILID) REFERENCES SALES.QvDSignMail(QVPMAILID)
-- 129
ALTER TABLE SALES.QvDSignTrans ADD QVPMAILID NUMBER(16)
-- 130
ALTER TABLE SALES.QvDSignTrans ADD MAILID VARCHAR2(30)
-- 131
ALTER TABLE SALES.QvDSignTrans ADD MOBILENO VARCHAR2(10)
-- 132
ALTER TABLE SALES.QvDSignTrans ADD SENDMAIL VARCHAR2(1)
-- 133
ALTER TABLE SALES.QvDSignTrans ADD SENDSMS VARCHAR2(1)
-- 134
ALTER TABLE SALES.QvDSignTrans ADD MAILSTATUS NUMBER(1) DEFAULT(0)
-- 135
ALTER TABLE SALES.QvDSignTrans ADD SMSSTATUS NUMBER(1) DEFAULT(0)
-- 136
ALTER TABLE SALES.QvDSignTrans ADD CONSTRAINT FK_QvDSignTrans_QVPMAILID FOREIGN KEY (QVPMAILID) REFERENCES SALES.QvDSignMail(QVPMAILID)
-- 137
ALTER TABLE SALES.PUBLISHPROPS ADD UPLOADTYPE VARCHAR2(4)
-- 138
UPDATE SALES.PublishProps SET UPLOADTYPE = 'FTP' 
-- 139
create table SALES.qvsql_perf(sessionid varchar2(30), username varchar2(50), calledon date, structname varchar2(16), recordid number(15), timetaken number(10), dbtimetaken number(10), servicename varchar2(50), serviceresult varchar2(200), callfinished date, query_details nclob, querytimetaken number(10))
-- 140
CREATE OR REPLACE procedure SALES.SP_CreateLog(ISessionid varchar2, Iservicename varchar2, Icalledon date, Istructname varchar2,
 Irecordid varchar2, Iserviceresult varchar2, Idbtimetaken varchar2)
 as 
  vusername varchar2(50);
begin
  begin
    select username into vusername from connections where sessionid = ISessionid and rownum = 1;
  exception when no_data_found then
    vusername := null;
  end;
  insert into quveralog (sessionid, username, calledon, callfinished, structname, recordid,
    servicename, serviceresult, timetaken, dbtimetaken)
  values (ISessionid, vusername, Icalledon, sysdate, Istructname, Irecordid,
    Iservicename, Iserviceresult, to_char(sysdate - Icalledon), Idbtimetaken);
end;
-- 141
CREATE OR REPLACE PROCEDURE SALES.SP_GETCHOICES(Isql varchar2, IsessionID varchar2, p_return_cur OUT SYS_REFCURSOR)
 AUTHID CURRENT_USER IS 
  vstart date;
  vend date;
  vxml clob;
  vmsg varchar2(1000);
  vctx dbms_xmlgen.ctxHandle;
  vstored boolean := false;
  vselect boolean := false;
begin
  vstart := sysdate;
  vselect := lower(ltrim(Isql)) like 'select%';
  if vselect then
    vctx := dbms_xmlgen.newContext(Isql);
    dbms_xmlgen.setRowSetTag(vctx, 'response');
    dbms_xmlgen.setRowTag(vctx, 'row');
    vxml := dbms_xmlgen.getXML(vctx);
    dbms_xmlgen.closeContext(vctx);
    if vxml is not null and dbms_lob.getlength(vxml) > 0 then
      vxml := regexp_replace(vxml, '^<\?xml[^>]*>\s*', '');
      delete from QVIVIEW_STRUCTURE where name = IsessionID;
      insert into QVIVIEW_STRUCTURE (name, xml) values (IsessionID, vxml);
      commit;
      vstored := true;
    end if;
  else
    execute immediate Isql;
  end if;
  vend := sysdate;
  SP_CreateLog(IsessionID, 'Fetching SQL result', vend, '', '0', 'success', to_char(vend - vstart));
  commit;
  if vstored then
    open p_return_cur for
      select '<sqlresultset>' || xml || '</sqlresultset>' as result from QVIVIEW_STRUCTURE
      where name = IsessionID;
    delete from QVIVIEW_STRUCTURE where name = IsessionID;
    commit;
  elsif vselect then
    open p_return_cur for
      select '<sqlresultset><response><row/></response></sqlresultset>' as result from dual;
  else
    open p_return_cur for select 'done' as result from dual;
  end if;
exception when others then
  vmsg := substr(sqlerrm, 1, 1000);
  SP_CreateLog(IsessionID, 'Fetching SQL result', sysdate, '', '0', vmsg, to_char(sysdate - vstart));
  open p_return_cur for select '<error>' || vmsg || '</error>' as result from dual;
end;
-- 142
CREATE TABLE SALES.QVIVIEW_STRUCTURE (NAME VARCHAR2(50), XML NCLOB, DT DATE default sysdate)
-- 143
CREATE OR REPLACE procedure SALES.sp_GetIviewStructure(Iiviewname varchar2, ILanguage varchar2, Ocur1 out sys_refcursor)
 as 
  vtext nclob;
  vdoc xmltype;
  vnode xmltype;
  vhasparam varchar2(5);
  vcode varchar2(50);
  vn number;
  vpath varchar2(400);
begin
  dbms_lob.createtemporary(vtext, true);
  for r in (select props from iviews where lower(name) = lower(Iiviewname) order by blobno) loop
    if r.props is not null then
      dbms_lob.append(vtext, r.props);
    end if;
  end loop;
  vdoc := xmltype(vtext);
  if vdoc.existsNode('/root/*[@cat="params"]') = 1 then
    vhasparam := 'true';
  else
    vhasparam := 'false';
  end if;
  select count(*) into vn from xmltable('/root/*[@cat="sql"]' passing vdoc);
  if vn > 1 then
    vcode := 'Multiple SQL';
  elsif vdoc.existsNode('/root/pivot') = 1 or vdoc.existsNode('/root/pivotcol') = 1 then
    vcode := 'Pivot';
  elsif vdoc.existsNode('/root/*[@cat="column"]') = 1 then
    vcode := 'Non query column';
  else
    for c in (select a6, a9, a12, a22 from xmltable('/root/*[@cat="querycol"]' passing vdoc
              columns a6 varchar2(4000) path 'a6', a9 varchar2(4000) path 'a9',
                      a12 varchar2(4000) path 'a12', a22 varchar2(4000) path 'a22')) loop
      if c.a6 is not null then
        vcode := 'Field expression';
      elsif c.a9 is not null and c.a9 <> '[Arial,8,clBlack,,False,False,False,False]' then
        vcode := 'Column font details';
      elsif c.a12 is not null and lower(c.a12) not in ('clwindow', 'clwhite') then
        vcode := 'Font color';
      elsif c.a22 is not null then
        vcode := 'Conditional formatting';
      end if;
      exit when vcode is not null;
    end loop;
  end if;
  if vcode is null then
    for t in (select compname, compcaption, comphint from qvlanguage
              where lower(sname) = 'i' || lower(Iiviewname) and lower(dispname) = lower(ILanguage)
              and instr(compname, '"') = 0) loop
      vpath := '/root/comps/*[local-name()="' || t.compname || '"]';
      if vdoc.existsNode(vpath) = 1 then
        if vdoc.existsNode(vpath || '/@caption') = 1 then
          select updatexml(vdoc, vpath || '/@caption', t.compcaption) into vdoc from dual;
        else
          select insertchildxml(vdoc, vpath, '@caption', t.compcaption) into vdoc from dual;
        end if;
        if vdoc.existsNode(vpath || '/@hint') = 1 then
          select updatexml(vdoc, vpath || '/@hint', t.comphint) into vdoc from dual;
        else
          select insertchildxml(vdoc, vpath, '@hint', t.comphint) into vdoc from dual;
        end if;
      end if;
      vpath := '/root/*[local-name()="' || t.compname || '"][@cat="querycol" or @cat="column"]/a3';
      if vdoc.existsNode(vpath) = 1 then
        select xmlelement("a3", t.compcaption) into vnode from dual;
        select updatexml(vdoc, vpath, vnode) into vdoc from dual;
      end if;
    end loop;
    delete from QVIVIEW_STRUCTURE where name = lower(Iiviewname);
    insert into QVIVIEW_STRUCTURE (name, xml) values (lower(Iiviewname), vdoc.getClobVal());
    commit;
    open Ocur1 for select xml as Result, vhasparam as HasParam, cast(null as varchar2(50)) as ErrorCode
      from QVIVIEW_STRUCTURE where name = lower(Iiviewname);
    delete from QVIVIEW_STRUCTURE where name = lower(Iiviewname);
    commit;
  else
    open Ocur1 for select 'false' as Result, vhasparam as HasParam, vcode as ErrorCode from dual;
  end if;
end;
-- 144
CREATE OR REPLACE procedure SALES.GetIview(ISql varchar2, INoofRec number, IpageNo number, ICountFlag number,
 OResult out sys_refcursor, OIviewCount out sys_refcursor)
 as 
  vcount number := 0;
begin
  if ICountFlag = 1 and IpageNo = 1 then
    execute immediate 'select count(*) recno from (' || ISql || ')a' into vcount;
  end if;
  open OIviewCount for select vcount as IviewCount from dual;
  if INoofRec > 0 and IpageNo > 0 then
    open OResult for 'select * from (select rownum as Rowno, '''' as qvrowtype, a.* from (' ||
      ISql || ') a) where Rowno > ' || to_char(INoofRec * (IpageNo - 1)) ||
      ' and Rowno <= ' || to_char(INoofRec * IpageNo);
  else
    open OResult for 'select rownum as Rowno, '''' as qvrowtype, a.* from (' || ISql || ') a';
  end if;
end;
-- 145
alter table SALES.PUBLISHPROPS add cloudflag varchar2(1) default('O')
-- 146
alter table SALES.PUBLISHPROPS add (title varchar2(100), descr nclob, dtldescr nclob, userid varchar2(255))
-- 147
create table SALES.QVP_REPORTJOBS(JOBID number(10) NOT NULL, JOBDATE date, IVIEWNAME varchar2(8), IVIEWPARAMS varchar2(500), TRANSID varchar2(5), RECORDID number(16), STATUS number(1), ERRORMESSAGE varchar2(1000), SENTON date, FILEPATH varchar2(100), TABLENAME varchar2(30), SJOBID varchar2(50), SCHJOBID varchar2(50), PRINTFORM varchar2(50), PRINTFILENAME varchar2(250))
-- 148
alter table SALES.PUBLISHPROPS add (appid varchar2(20), masterdataapiurl varchar2(255), publishappapiurl varchar2(255))
-- 149
create table SALES.QvpTStructs(TStruct varchar2(5), Caption varchar2(50), SaveCtrlFld varchar2(50), DelCtrlFld varchar2(50), TrackChanges varchar2(1), Attach varchar2(1), SearchCond varchar2(1000), ListView varchar2(1), SchemaName varchar2(25), WorkFlow varchar2(1), Purpose nclob, Traceability varchar2(1), AllFlds varchar2(1), TrackFlds varchar2(2500), AllUsers varchar2(1), TrackUsers varchar2(4000), createdby varchar2(100), createdon timestamp, modifiedby varchar2(100), modifiedon timestamp, updatedon varchar2(25))
-- 150
create table SALES.QVPCLOUDDEVSETTINGS(USERID varchar2(50), TRANID varchar2(200), TYPE varchar2(50), value nclob)
-- 151
alter table SALES.QVPCLOUDDEVSETTINGS add constraint QVPCLOUDDEVSETTINGS_U01 UNIQUE(TRANID, TYPE)
-- 152
create table SALES.qvp_formload(tstruct varchar2(5), context varchar2(20), fieldname varchar2(30), fldsql varchar2(4000), frmno number(3), active varchar2(5), userdefined varchar2(5))
-- 153
create table SALES.qvp_dependent(tstruct varchar2(5), parentfield varchar2(30), childfield varchar2(30), dependenttype varchar2(5), frmno number(3), fldsql varchar2(4000), active varchar2(5), userdefined varchar2(5))
-- 154
create table SALES.qvp_params(tstruct varchar2(5), context varchar2(20), childfield varchar2(30), paramname varchar2(30), paramtype varchar2(30), allrows varchar2(5), frmno number(3), fldsql varchar2(4000), active varchar2(5), userdefined varchar2(5), dirparam varchar2(1))
-- 155
create table SALES.qv_user_settings(username varchar2(50), ir_config varchar2(4000), appsettings varchar2(4000))
-- 156
create table SALES.qvp_sales_data(first_name varchar2(50), country varchar2(50), sales_year int, sales_qty int, sales_amount int)
-- 157
create index SALES.qvptstructs_tstruct_ix on SALES.qvptstructs (tstruct)
-- 158
create index SALES.qvpflds_tstruct_ix on SALES.qvpflds (tstruct)
-- 159
create index SALES.qvpdc_tstruct_ix on SALES.qvpdc (tstruct)
-- 160
create index SALES.qvppopdc_tstruct_ix on SALES.QvpPopDc (tstruct)
-- 161
create index SALES.qvpmdmaps_tstruct_ix on SALES.qvpmdmaps (tstruct)
-- 162
create index SALES.qvpgenmaps_tstruct_ix on SALES.qvpgenmaps (tstruct)
-- 163
create index SALES.qvpgenmapdtl_tstruct_ix on SALES.qvpgenmapdtl (tstruct)
-- 164
create index SALES.qvpfillgrid_tstruct_ix on SALES.qvpfillgrid (tstruct)
-- 165
create index SALES.qvpfgdtl_tstruct_ix on SALES.qvpfgdtl (tstruct)
-- 166
Create table SALES.QvExportjobs(JobId varchar2(50), JobDate date, TaskName varchar2(25), DataSource varchar2(25), Owner varchar2(50), iviewname varchar2(10), tstructname varchar2(5), recordid numeric(16), starttime date, endtime date, status varchar2(1000))
-- 167
Create table SALES.QvExportJobsException(Jobid varchar2(50), recordid numeric(16), errormsg varchar2(1000))
-- 168
CREATE TABLE SALES.QVIMPORTDEF(ACTNAME VARCHAR2(30 BYTE), TTRANSID VARCHAR2(5 BYTE), TRANSCAPTION VARCHAR2(100 BYTE), TEXTQUALIFIER VARCHAR2(1 BYTE), MAPINFILE VARCHAR2(1 BYTE), BGACT VARCHAR2(1 BYTE), HEADERROWS NUMBER(2), PRIMARYFIELD VARCHAR2(50 BYTE), GROUPFIELD VARCHAR2(50 BYTE), FIELDSEPERATOR VARCHAR2(1 BYTE), MAPFIELDS VARCHAR2(4000 BYTE), DBDIRPATH VARCHAR2(200 BYTE), FILEPATH VARCHAR2(200 BYTE), THREADCOUNT VARCHAR2(3 BYTE), PROCNAME VARCHAR2(100 BYTE), BINDTOTSTRUCT VARCHAR2(1 BYTE), STDCOLUMNWIDTH NUMBER(4), IGNOREFLDEXCEPTION VARCHAR2(1 BYTE), ONLYAPPEND VARCHAR2(1 BYTE), TRANSID VARCHAR2(5 BYTE), IMPPROCESSMODE NUMBER(1), FileFromTable VARCHAR2(1))
-- 169
CREATE TABLE SALES.QVIMPORTJOBS(JOBID VARCHAR2(30 BYTE), JOBDATE DATE, ACTNAME VARCHAR2(30 BYTE), TTRANSID VARCHAR2(5 BYTE), DBDIRPATH VARCHAR2(250 BYTE), FILEPATH VARCHAR2(250 BYTE), FILENAME VARCHAR2(100 BYTE), THREADCOUNT NUMBER(2), IP VARCHAR2(15 BYTE), USERNAME VARCHAR2(20 BYTE), STATUS VARCHAR2(500 BYTE), UNAME VARCHAR2(20 BYTE), ORDSEQ NUMBER(3), TRANSID VARCHAR2(5 BYTE))
-- 170
Create table SALES.QVPRINTJOBS(JOBNAME varchar2(30), IVIEWNAME varchar2(50), PRINTFILENAME varchar2(50))
-- 171
CREATE TABLE SALES.QVSCRIPTJOBS(JOBID VARCHAR2(50 BYTE), SCRIPTNAME VARCHAR2(50 BYTE), USERNAME VARCHAR2(50 BYTE), STARTTIME DATE, ENDTIME DATE, STATUS VARCHAR2(4000 BYTE), JOBDATE DATE, PARAMSNAMEVALUE VARCHAR2(1000 BYTE))
-- 172
CREATE TABLE SALES.QVSCRIPTDEF(SCRIPTNAME VARCHAR2(50 BYTE), SCRIPT CLOB, BREAKONERROR VARCHAR2(1 BYTE))
-- 173
CREATE TABLE SALES.QVP_MAILJOBS(MAILTO VARCHAR2(1000), MAILCC VARCHAR2(1000), SUBJECT VARCHAR2(1000), BODY CLOB, RECIPIENTCATEGORY VARCHAR2(500), ENQUIRYNO VARCHAR2(30), ATTACHMENTS VARCHAR2(1000), IVIEWNAME VARCHAR2(10), IVIEWPARAMS VARCHAR2(500), TRANSID VARCHAR2(10), RECORDID NUMBER(16), STATUS NUMBER(2), ERRORMESSAGE VARCHAR2(500), SENTON DATE, JOBID NUMBER(15), JOBDATE DATE, MAILBCC VARCHAR2(1000), SJOBID VARCHAR2(50))
-- 174
CREATE TABLE SALES.QvRepostGenmaps(JobId VARCHAR2(50), JobDate DATE, Transid VARCHAR2(5), Caption VARCHAR2(200), Genmaps VARCHAR2(1000), FromDt DATE, ToDt DATE, PostChildGenmaps VARCHAR2(1), RecCnt NUMBER(6,0), Status VARCHAR2(1000))
-- 175
CREATE TABLE SALES.QvRepostGenmapsRecDetails(JobId VARCHAR2(50), Transid VARCHAR2(5), Genmap VARCHAR2(100), RecordId NUMBER(15), Action VARCHAR2(1), Status VARCHAR2(1), ErrMsg VARCHAR2(2000))
-- 176
create table SALES.QvAppConfig(OrdNo number(5), RoleName varchar2(50), UserName varchar2(50), UserLevel number(2), PropName varchar2(10), PropValue varchar2(4000))
-- 177
create index SALES.ord_username_ix_qvappconfig on SALES.QvAppConfig (UserName)
-- 178
create table SALES.QvTsUserConfig(RoleName varchar2(50), UserName varchar2(50), UserLevel number(2), FormName varchar2(5), FieldName varchar2(50), PropName varchar2(10), PropValue varchar2(4000))
-- 179
create index SALES.ord_Formname_ix_qvTsUserConfig on SALES.QvTsUserConfig (UserName, FormName)
-- 180
create table SALES.QvIvUserConfig(RoleName varchar2(50), UserName varchar2(50), UserLevel number(2), ReportName varchar2(10), ParamName varchar2(50), PropName varchar2(10), PropValue varchar2(4000))
-- 181
create index SALES.ord_Reptname_ix_QvIvUserConfig on SALES.QvIvUserConfig (UserName, ReportName)
-- 182
alter table SALES.SearchDef add (RoleName varchar2(50), UserLevel number(2), SMode varchar2(10))
-- 183
create index SALES.ord_Transid_ix_SearchDef on SALES.SearchDef (UserName, Transid)
-- 184
create table SALES.QVMAUDIT(SESSIONID VARCHAR2(30 BYTE), USERNAME VARCHAR2(50 BYTE), LOGINTIME date, STATUS VARCHAR2(20 BYTE), REASON VARCHAR2(150 BYTE), OTHER VARCHAR2(200 BYTE), LOGOUTTIME date, NOLOGOUT VARCHAR2(1 BYTE))
-- 185
create table SALES.QVMCONNECTIONS(SESSIONID VARCHAR2(50 BYTE), LOGINTIME date, USERNAME VARCHAR2(50 BYTE), USERGROUP VARCHAR2(250 BYTE), GROUPNO number(7), PROJECT VARCHAR2(50 BYTE), PAGEACCESS VARCHAR2(250 BYTE), APPVARS CLOB, USERROLES VARCHAR2(250 BYTE), TRANSIDLIST CLOB)
-- 186
create table SALES.QVMWSLOG(SESSIONID VARCHAR2(30 BYTE), USERNAME VARCHAR2(50 BYTE), CALLEDON date, STRUCTNAME VARCHAR2(16 BYTE), RECORDID number(15), TIMETAKEN number(10), DBTIMETAKEN number(10), DB_CONNTIME number(10), SERVICENAME VARCHAR2(50 BYTE), SERVICERESULT VARCHAR2(200 BYTE), CALLFINISHED date)
-- 187
create table SALES.QVMTRANSCONTROL(USERNAME VARCHAR2(50 BYTE), TRANSID VARCHAR2(5 BYTE), SESSIONID VARCHAR2(30 BYTE), RECORDID number(16), LOADEDON date)
-- 188
create table SALES.qv_mobilenotify(username varchar2(50), projectname varchar2(50), guid varchar2(200), firebase_id varchar2(500), imei_no varchar2(50), status varchar2(2))
-- 189
create table SALES.QV_HOMEBUILD_SAVED(HOMEBUILD_ID NUMBER(10,0) primary key, TITLE varchar2(255), WIDGET_TYPE varchar2(255), CONTENT nclob, TARGET varchar2(255), IS_PRIVATE varchar2(1) default 'N', CREATED_BY varchar2(255), UPDATED_BY varchar2(255), RESPONSIBILITY varchar2(255), IS_DELETED varchar2(1) default 'N', IS_LOCK varchar2(1) default 'N', ORDER_BY NUMBER, is_publish varchar2(1) default 'N', PARENT_HOMEBUILD_ID NUMBER(10,0), CREATED_ON date DEFAULT sysdate, UPDATED_ON date DEFAULT sysdate, IS_MIGRATED varchar2(1) default 'N')
-- 190
create sequence SALES.QV_HOMEBUILD_SAVED_SEQ START WITH 1
-- 191
create table SALES.QV_HOMEBUILD_MASTER(HOMEBUILD_ID NUMBER(10,0) primary key, TITLE varchar2(255), WIDGET_TYPE varchar2(255), CONTENT nclob, TARGET varchar2(255), IS_PRIVATE varchar2(1) default 'N', CREATED_BY varchar2(255), UPDATED_BY varchar2(255), RESPONSIBILITY varchar2(255), IS_DELETED varchar2(1) default 'N', IS_LOCK varchar2(1) default 'N', ORDER_BY NUMBER, CREATED_ON date DEFAULT sysdate, UPDATED_ON date DEFAULT sysdate, IS_MIGRATED varchar2(1) default 'N')
-- 192
create sequence SALES.qv_homebuild_master_seq START WITH 1
-- 193
create table SALES.QV_WIDGET(WIDGET_ID NUMBER(10,0) primary key, WIDGET_TYPE varchar2(50), SUB_TYPE varchar2(50), TITLE varchar2(255), SQLTEXT nclob, TABLETEXT nclob, ATTRIBUTES nclob, CREATED_BY varchar2(255), CREATED_ON date DEFAULT sysdate, UPDATED_ON date DEFAULT sysdate, CHARTTYPE varchar2(45), IS_MIGRATED varchar2(1) default 'N')
-- 194
create sequence SALES.qv_widg_seq START WITH 1
-- 195
create table SALES. QvpDraft(transid varchar2(5), username varchar2(50), usersession varchar2(50), ip varchar2(20), holdid varchar2(250), createdon varchar2(20), modifiedon varchar2(20), fieldlist blob, parselist blob, assignedlist blob, rec_varlist blob, blobno number(3))
-- 196
create table SALES.QVPWEBLOGS(USERNAME varchar2(50), LOGTIME varchar2(50), TYPE varchar2(50), SESSIONID varchar2(50), IPADDRESS varchar2(20), LOGDETAILS CLOB)
-- 197
create table SALES.QVPWS_CONFIG(transid varchar2(8), iviewname varchar2(8), fldname varchar2(8), printformname varchar2(8), versionno varchar2(8), primary key (transid, iviewname))
-- 198
create table SALES.QVCTX1(QVCONTEXT varchar2(75), ATYPE varchar2(10))
-- 199
create table SALES.QVSTRUCTPROPS(SNAME varchar2(10), STYPE varchar2(1), FLDNAME varchar2(50), DATAWIDTH number(4), DECIMALS number(2), STATUS varchar2(15), ERRMSG varchar2(500))
-- 200
create table SALES.QvWorkFlowMail(SName varchar2(5), Recordid number(16), updusername varchar2(50), app_datetime date, APP_LEVEL number(3), Status number(2), ErrMsg varchar2(1000))
-- 201
create table SALES.qvp_webtrace(username varchar2(50), sessionid varchar2(50), datetime date, logtext nclob)
-- 202
create table SALES.QVP_APPSEARCH_DATA(CANCEL CHAR(1 BYTE), SOURCEID INTEGER, MAPNAME VARCHAR2(20 BYTE), USERNAME VARCHAR2(50 BYTE), MODIFIEDON DATE, CREATEDBY VARCHAR2(50 BYTE), CREATEDON DATE, WKID VARCHAR2(15 BYTE), APP_LEVEL NUMBER(3), APP_DESC NUMBER(1), APP_SLEVEL NUMBER(3), CANCELREMARKS VARCHAR2(150 BYTE), WFROLES VARCHAR2(250 BYTE), HLTYPE VARCHAR2(10 BYTE), STRUCTNAME VARCHAR2(50 BYTE), SEARCHTEXT VARCHAR2(500 BYTE), PARAMS VARCHAR2(500 BYTE), QVP_APPSEARCH_DATAID NUMBER(16))
-- 203
create table SALES.EmailDetails(Id varchar2(100), Sessionid varchar2(30), Username varchar2(50), Calledon date, Context varchar2(50), StructType varchar2(1), StructName varchar2(10), Recordid number(15), Act_Script_Name varchar2(100), Params varchar2(1000), emaildefname varchar2(100), TotalLines number(5), SuccLines number(5), Status varchar2(500))
-- 204
create table SALES.EmailExceptionDetails(Id varchar2(100), Transid varchar2(5), Recordid number(15), IviewName varchar2(10), EMailDet varchar(1000), Lineno number(5), ErrorMsg varchar2(1000))
-- 205
create table SALES.QvImpDataUploadJobs(jobid varchar2(100), Ttransid varchar2(5), dnstructure varchar2(5), actname varchar2(15), temptablename varchar2(30), primaryfield varchar2(30), groupfield varchar2(30), selectscript varchar2(4000), username varchar2(20), createdon date, updatedon date, starttime date, endtime date, status varchar2(50), remarks varchar2(1000))
-- 206
create table SALES.QvImpFailedRecords(jobid varchar2(100), Ttransid varchar2(5), Recordid number(15), primaryfield varchar2(500), status varchar2(4000), createdon date, MapName varchar2(10), ParentTransid varchar2(5), ParentRecordid number(15), TmpTblRowNo number(10))
-- 207
create table SALES.QvImpAppPing(Ttransid varchar2(5), JobID varchar2(100), application varchar2(10), threadno varchar2(3), username varchar2(30), pingedon varchar2(25), status varchar2(30), remarks varchar2(4000))
-- 208
create table SALES.qvimpjobs(jobid varchar2(100), sessionid varchar2(30), jobdate date, qvimpdefname varchar2(100), act_script_name varchar2(100), qvimptransid varchar2(10), qvimptextqualifier varchar2(1), qvimpmapinfile varchar2(1), qvimpheaderrows number(10), qvimpprimayfield varchar2(50), qvimpprimaryfield_details varchar2(4000), qvimpgroupfield varchar2(50), qvimpfieldseperator varchar2(1), qvimpmapfields varchar2(2000), qvimpthreadcount number(2), qvimpprocname varchar2(100), qvimpbindtotstruct varchar2(1), qvimpstdcolumnwidth number(5), qvimpignorefldexception varchar2(1), qvimponlyappend varchar2(1), qvimpprocessmode varchar2(30), dbdirpath varchar2(250), filename varchar2(500), threadcount number(2), username varchar2(20), status varchar2(500))
-- 209
create table SALES.qvprintdetails(id varchar2(100), sessionid varchar2(30), username varchar2(50), calledon date, context varchar2(50), act_script_name varchar2(100), source varchar2(20), Structname varchar2(20), Paramstring varchar2(2000), FileServerName varchar2(100), UploadType varchar2(10), URL varchar2(1000), FileServerAuth varchar2(200), URLDir varchar2(500), Printforms varchar2(500), OutputfilepathAndname varchar2(1000), PrintFileType varchar2(20), DirectPrint varchar2(1), totallines number(5), succlines number(5), status varchar2(500))
-- 210
create table SALES.QvPrintExceptionDetails(Id varchar2(100), Transid varchar2(5), Recordid number(15), IviewName varchar2(10), FormNames varchar2(200), FileName varchar2(500), Lineno number(5), ErrorMsg varchar2(1000))
-- 211
create table SALES.qvapijobdetails(jobid varchar2(100), requestid varchar2(50), url varchar2(500), servicename varchar2(50), method varchar2(10), requeststr nclob, params varchar2(2000), bparams varchar2(2000), header varchar2(2000), responsestr nclob, starttime date, endtime date, schjobid varchar2(100), status varchar2(20), sessionid varchar2(30), username varchar2(50), context varchar2(10), act_script_name varchar2(100), bodyparamstr varchar2(2000), formdatastr varchar2(2000), formdatafiles varchar2(2000), formurlencode varchar2(2000), AuthStr varchar2(2000))
-- 212
create table SALES.qvaction(actionname varchar2(50), structname varchar2(8), structtype varchar2(10), actnode nclob)
-- 213
create table SALES.qvp_files(FileName varchar2(200), StoredOn date, FileContent nclob, blobno number(3), Status varchar2(1000))
-- 214
create table SALES.qvonlineconvlog(script nclob, errmsg varchar2(4000), tablename varchar2(100))
