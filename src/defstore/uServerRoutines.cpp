// The routines the platform's runtime calls on the server, written once for both who install
// them: application creation and the schema upgrade. On Microsoft SQL Server and Oracle the call
// log writer, the SQL runner that answers in XML, the iview check and translation and the paging
// query runner; on Oracle and PostgreSQL the script runners; on MySQL and MariaDB the
// connection-number sequence read by "Select nextval('connectno')".

#include "uServerRoutines.h"

#include <QStringList>

namespace {

QString Lines(std::initializer_list<const char*> lines)
{
    QStringList out;
    for (const char* l : lines)
        out << QString::fromLatin1(l);
    return out.join(QStringLiteral("\r\n"));
}

} // namespace

namespace ServerRoutines {

// ---------------------------------------------------------------------------------------------
// Microsoft SQL Server

QStringList MsSqlIviewProcedures(const QString& s)
{
    QStringList out;

    out << (QStringLiteral("CREATE procedure ") + s + QStringLiteral("[SP_CreateLog]")
        + Lines({" @ISessionid varchar(30), @Iservicename varchar(50), @Icalledon datetime, @Istructname VARCHAR(10),",
                 " @Irecordid VARCHAR(30), @Iserviceresult VARCHAR(200), @Idbtimetaken varchar(100)",
                 " as ",
                 "begin",
                 "  set nocount on;",
                 "  set dateformat dmy;",
                 "  declare @username varchar(50);",
                 "  select top 1 @username = username from connections where sessionid = @ISessionid;",
                 "  insert into quveralog (sessionid, username, calledon, callfinished, structname, recordid,",
                 "    servicename, serviceresult, timetaken, dbtimetaken)",
                 "  values (@ISessionid, @username, @Icalledon, getdate(), @Istructname, @Irecordid,",
                 "    @Iservicename, @Iserviceresult, datediff(millisecond, @Icalledon, getdate()), @Idbtimetaken);",
                 "end"}));

    out << (QStringLiteral("CREATE procedure ") + s + QStringLiteral("[sp_getchoices]")
        + Lines({" @Isql nvarchar(max), @IsessionID varchar(30)",
                 " as ",
                 "begin",
                 "  set nocount on;",
                 "  declare @result nvarchar(max), @xml nvarchar(max), @q nvarchar(max), @msg varchar(50);",
                 "  declare @start datetime, @end datetime, @secs varchar(100);",
                 "  set @start = getdate();",
                 "  begin try",
                 "    begin transaction;",
                 "    if lower(ltrim(@Isql)) like 'select%'",
                 "    begin",
                 "      set @q = N'set @x = (' + @Isql + N' for xml path(''row''), root(''response''), elements)';",
                 "      exec sp_executesql @q, N'@x nvarchar(max) output', @x = @xml output;",
                 "      set @result = N'<sqlresultset>' + isnull(@xml, N'') + N'</sqlresultset>';",
                 "    end",
                 "    else",
                 "    begin",
                 "      exec sp_executesql @Isql;",
                 "      set @result = N'done';",
                 "    end",
                 "    set @end = getdate();",
                 "    set @secs = cast(datediff(second, @start, @end) as varchar(100));",
                 "    exec SP_CreateLog @IsessionID, 'Fetching SQL result', @end, null, '0', 'success', @secs;",
                 "    commit transaction;",
                 "  end try",
                 "  begin catch",
                 "    set @msg = left(error_message(), 50);",
                 "    if @@trancount > 0 rollback transaction;",
                 "    set @end = getdate();",
                 "    set @secs = cast(datediff(second, @start, @end) as varchar(100));",
                 "    exec SP_CreateLog @IsessionID, 'Fetching SQL result', @end, null, '0', @msg, @secs;",
                 "    set @result = N'<error>' + @msg + N'</error>';",
                 "  end catch",
                 "  select @result as res;",
                 "end"}));

    out << (QStringLiteral("CREATE procedure ") + s + QStringLiteral("[sp_GetIviewStructure]")
        + Lines({" @Iiviewname varchar(10), @ILanguage varchar(50)",
                 " as ",
                 "begin",
                 "  set nocount on;",
                 "  declare @text nvarchar(max), @doc xml, @hasparam varchar(5), @code varchar(50);",
                 "  declare @i int, @n int, @comp nvarchar(50), @cap nvarchar(300), @hint nvarchar(300);",
                 "  set @text = (select cast(props as nvarchar(max)) from iviews where name = @Iiviewname",
                 "               order by blobno for xml path(''), type).value('.', 'nvarchar(max)');",
                 "  set @doc = cast(@text as xml);",
                 "  set @hasparam = case when @doc.exist('/root/*[@cat=\"params\"]') = 1 then 'true' else 'false' end;",
                 "  set @code = '';",
                 "  if @doc.value('count(/root/*[@cat=\"sql\"])', 'int') > 1 set @code = 'Multiple SQL'",
                 "  else if @doc.exist('/root/pivot') = 1 or @doc.exist('/root/pivotcol') = 1 set @code = 'Pivot'",
                 "  else if @doc.exist('/root/*[@cat=\"column\"]') = 1 set @code = 'Non query column';",
                 "  set @i = 1;",
                 "  set @n = @doc.value('count(/root/*[@cat=\"querycol\"])', 'int');",
                 "  while @code = '' and @i <= @n",
                 "  begin",
                 "    if @doc.exist('(/root/*[@cat=\"querycol\"])[sql:variable(\"@i\")][string-length(string(a6[1])) > 0]') = 1",
                 "      set @code = 'Field expression'",
                 "    else if @doc.exist('(/root/*[@cat=\"querycol\"])[sql:variable(\"@i\")][not(a9) or string(a9[1]) != "
                 "\"[Arial,8,clBlack,,False,False,False,False]\"]') = 1",
                 "      set @code = 'Column font details'",
                 "    else if @doc.exist('(/root/*[@cat=\"querycol\"])[sql:variable(\"@i\")][not(a12) or string(a12[1]) != "
                 "\"clWindow\"]') = 1",
                 "      set @code = 'Font color'",
                 "    else if @doc.exist('(/root/*[@cat=\"querycol\"])[sql:variable(\"@i\")][string-length(string(a22[1])) > 0]') = 1",
                 "      set @code = 'Conditional formatting';",
                 "    set @i = @i + 1;",
                 "  end",
                 "  if @code = ''",
                 "  begin",
                 "    declare comps cursor local fast_forward for",
                 "      select compname, compcaption, comphint from qvlanguage",
                 "      where lower(sname) = 'i' + @Iiviewname and lower(dispname) = lower(@ILanguage);",
                 "    open comps;",
                 "    fetch next from comps into @comp, @cap, @hint;",
                 "    while @@fetch_status = 0",
                 "    begin",
                 "      if @doc.exist('/root/comps/*[local-name() = sql:variable(\"@comp\")]/@caption') = 1",
                 "        set @doc.modify('replace value of (/root/comps/*[local-name() = sql:variable(\"@comp\")]/@caption)[1] "
                 "with sql:variable(\"@cap\")');",
                 "      else if @doc.exist('/root/comps/*[local-name() = sql:variable(\"@comp\")]') = 1",
                 "        set @doc.modify('insert attribute caption {sql:variable(\"@cap\")} into "
                 "(/root/comps/*[local-name() = sql:variable(\"@comp\")])[1]');",
                 "      if @doc.exist('/root/comps/*[local-name() = sql:variable(\"@comp\")]/@hint') = 1",
                 "        set @doc.modify('replace value of (/root/comps/*[local-name() = sql:variable(\"@comp\")]/@hint)[1] "
                 "with sql:variable(\"@hint\")');",
                 "      else if @doc.exist('/root/comps/*[local-name() = sql:variable(\"@comp\")]') = 1",
                 "        set @doc.modify('insert attribute hint {sql:variable(\"@hint\")} into "
                 "(/root/comps/*[local-name() = sql:variable(\"@comp\")])[1]');",
                 "      fetch next from comps into @comp, @cap, @hint;",
                 "    end",
                 "    close comps;",
                 "    deallocate comps;",
                 "    declare cols cursor local fast_forward for",
                 "      select compname, compcaption from qvlanguage",
                 "      where lower(sname) = 'i' + lower(@Iiviewname) and lower(dispname) = lower(@ILanguage);",
                 "    open cols;",
                 "    fetch next from cols into @comp, @cap;",
                 "    while @@fetch_status = 0",
                 "    begin",
                 "      if @doc.exist('/root/*[local-name() = sql:variable(\"@comp\")][@cat=\"querycol\" or @cat=\"column\"]/a3/text()') = 1",
                 "        set @doc.modify('replace value of (/root/*[local-name() = sql:variable(\"@comp\")]"
                 "[@cat=\"querycol\" or @cat=\"column\"]/a3/text())[1] with sql:variable(\"@cap\")');",
                 "      else if @doc.exist('/root/*[local-name() = sql:variable(\"@comp\")][@cat=\"querycol\" or @cat=\"column\"]/a3') = 1",
                 "        set @doc.modify('insert text {sql:variable(\"@cap\")} into (/root/*[local-name() = "
                 "sql:variable(\"@comp\")][@cat=\"querycol\" or @cat=\"column\"]/a3)[1]');",
                 "      fetch next from cols into @comp, @cap;",
                 "    end",
                 "    close cols;",
                 "    deallocate cols;",
                 "    select cast(@doc as nvarchar(max)) as Result, @hasparam as HasParam, '' as ErrorCode;",
                 "  end",
                 "  else",
                 "    select 'false' as Result, @hasparam as HasParam, @code as ErrorCode;",
                 "end"}));

    out << (QStringLiteral("CREATE procedure ") + s + QStringLiteral("[GetIview]")
        + Lines({" @ISql varchar(max), @INoofRec int, @IpageNo int, @ICountFlag int",
                 " as ",
                 "begin",
                 "  set nocount on;",
                 "  declare @from int, @ob int, @orderlist varchar(max), @query varchar(max), @clean varchar(max);",
                 "  declare @item varchar(max), @p int, @dot int, @sql nvarchar(max);",
                 "  set @query = @ISql;",
                 "  set @orderlist = '';",
                 "  set @from = charindex('from', lower(@ISql));",
                 "  set @ob = case when @from > 0 then charindex('order by', lower(@ISql), @from) else 0 end;",
                 "  if @ob > 0",
                 "  begin",
                 "    set @orderlist = ltrim(rtrim(substring(@ISql, @ob + 8, len(@ISql))));",
                 "    set @query = left(@ISql, @ob - 1);",
                 "    set @clean = '';",
                 "    while len(@orderlist) > 0",
                 "    begin",
                 "      set @p = charindex(',', @orderlist);",
                 "      if @p = 0",
                 "      begin",
                 "        set @item = @orderlist;",
                 "        set @orderlist = '';",
                 "      end",
                 "      else",
                 "      begin",
                 "        set @item = left(@orderlist, @p - 1);",
                 "        set @orderlist = substring(@orderlist, @p + 1, len(@orderlist));",
                 "      end",
                 "      set @item = ltrim(rtrim(@item));",
                 "      set @dot = charindex('.', @item);",
                 "      if @dot > 0 set @item = substring(@item, @dot + 1, len(@item));",
                 "      set @clean = @clean + case when @clean = '' then '' else ',' end + @item;",
                 "    end",
                 "    set @orderlist = @clean;",
                 "  end",
                 "  if @INoofRec > 0 or @IpageNo > 0",
                 "    set @sql = N'select * from (select row_number() over (order by ' + @orderlist +",
                 "      N') as rowno, '''' as qvrowtype, a.* from (' + @query + N') a) b where rowno between ' +",
                 "      cast(@INoofRec * (@IpageNo - 1) + 1 as nvarchar(20)) + N' and ' +",
                 "      cast(@INoofRec * @IpageNo as nvarchar(20)) + N' order by rowno';",
                 "  else",
                 "    set @sql = N'select row_number() over (order by ' + @orderlist + N') as rowno, '''' as qvrowtype, ' +",
                 "      N'a.* from (' + @query + N') a order by ' + @orderlist;",
                 "  exec sp_executesql @sql;",
                 "  if @ICountFlag = 1 and @IpageNo <= 1",
                 "  begin",
                 "    set @sql = N'select count(*) as IviewCount from (' + @query + N') a';",
                 "    exec sp_executesql @sql;",
                 "  end",
                 "end"}));
    return out;
}

// ---------------------------------------------------------------------------------------------
// Oracle

QStringList OracleIviewProcedures(const QString& s)
{
    QStringList out;

    out << (QStringLiteral("CREATE OR REPLACE procedure ") + s + QStringLiteral("SP_CreateLog")
        + Lines({"(ISessionid varchar2, Iservicename varchar2, Icalledon date, Istructname varchar2,",
                 " Irecordid varchar2, Iserviceresult varchar2, Idbtimetaken varchar2)",
                 " as ",
                 "  vusername varchar2(50);",
                 "begin",
                 "  begin",
                 "    select username into vusername from connections where sessionid = ISessionid and rownum = 1;",
                 "  exception when no_data_found then",
                 "    vusername := null;",
                 "  end;",
                 "  insert into quveralog (sessionid, username, calledon, callfinished, structname, recordid,",
                 "    servicename, serviceresult, timetaken, dbtimetaken)",
                 "  values (ISessionid, vusername, Icalledon, sysdate, Istructname, Irecordid,",
                 "    Iservicename, Iserviceresult, to_char(sysdate - Icalledon), Idbtimetaken);",
                 "end;"}));

    out << (QStringLiteral("CREATE OR REPLACE PROCEDURE ") + s + QStringLiteral("SP_GETCHOICES")
        + Lines({"(Isql varchar2, IsessionID varchar2, p_return_cur OUT SYS_REFCURSOR)",
                 " AUTHID CURRENT_USER IS ",
                 "  vstart date;",
                 "  vend date;",
                 "  vxml clob;",
                 "  vmsg varchar2(1000);",
                 "  vctx dbms_xmlgen.ctxHandle;",
                 "  vstored boolean := false;",
                 "  vselect boolean := false;",
                 "begin",
                 "  vstart := sysdate;",
                 "  vselect := lower(ltrim(Isql)) like 'select%';",
                 "  if vselect then",
                 "    vctx := dbms_xmlgen.newContext(Isql);",
                 "    dbms_xmlgen.setRowSetTag(vctx, 'response');",
                 "    dbms_xmlgen.setRowTag(vctx, 'row');",
                 "    vxml := dbms_xmlgen.getXML(vctx);",
                 "    dbms_xmlgen.closeContext(vctx);",
                 "    if vxml is not null and dbms_lob.getlength(vxml) > 0 then",
                 "      vxml := regexp_replace(vxml, '^<\\?xml[^>]*>\\s*', '');",
                 "      delete from QVIVIEW_STRUCTURE where name = IsessionID;",
                 "      insert into QVIVIEW_STRUCTURE (name, xml) values (IsessionID, vxml);",
                 "      commit;",
                 "      vstored := true;",
                 "    end if;",
                 "  else",
                 "    execute immediate Isql;",
                 "  end if;",
                 "  vend := sysdate;",
                 "  SP_CreateLog(IsessionID, 'Fetching SQL result', vend, '', '0', 'success', to_char(vend - vstart));",
                 "  commit;",
                 "  if vstored then",
                 "    open p_return_cur for",
                 "      select '<sqlresultset>' || xml || '</sqlresultset>' as result from QVIVIEW_STRUCTURE",
                 "      where name = IsessionID;",
                 "    delete from QVIVIEW_STRUCTURE where name = IsessionID;",
                 "    commit;",
                 "  elsif vselect then",
                 "    open p_return_cur for",
                 "      select '<sqlresultset><response><row/></response></sqlresultset>' as result from dual;",
                 "  else",
                 "    open p_return_cur for select 'done' as result from dual;",
                 "  end if;",
                 "exception when others then",
                 "  vmsg := substr(sqlerrm, 1, 1000);",
                 "  SP_CreateLog(IsessionID, 'Fetching SQL result', sysdate, '', '0', vmsg, to_char(sysdate - vstart));",
                 "  open p_return_cur for select '<error>' || vmsg || '</error>' as result from dual;",
                 "end;"}));

    out << (QStringLiteral("CREATE TABLE ") + s
        + QStringLiteral("QVIVIEW_STRUCTURE (NAME VARCHAR2(50), XML NCLOB, DT DATE default sysdate)"));

    out << (QStringLiteral("CREATE OR REPLACE procedure ") + s + QStringLiteral("sp_GetIviewStructure")
        + Lines({"(Iiviewname varchar2, ILanguage varchar2, Ocur1 out sys_refcursor)",
                 " as ",
                 "  vtext nclob;",
                 "  vdoc xmltype;",
                 "  vnode xmltype;",
                 "  vhasparam varchar2(5);",
                 "  vcode varchar2(50);",
                 "  vn number;",
                 "  vpath varchar2(400);",
                 "begin",
                 "  dbms_lob.createtemporary(vtext, true);",
                 "  for r in (select props from iviews where lower(name) = lower(Iiviewname) order by blobno) loop",
                 "    if r.props is not null then",
                 "      dbms_lob.append(vtext, r.props);",
                 "    end if;",
                 "  end loop;",
                 "  vdoc := xmltype(vtext);",
                 "  if vdoc.existsNode('/root/*[@cat=\"params\"]') = 1 then",
                 "    vhasparam := 'true';",
                 "  else",
                 "    vhasparam := 'false';",
                 "  end if;",
                 "  select count(*) into vn from xmltable('/root/*[@cat=\"sql\"]' passing vdoc);",
                 "  if vn > 1 then",
                 "    vcode := 'Multiple SQL';",
                 "  elsif vdoc.existsNode('/root/pivot') = 1 or vdoc.existsNode('/root/pivotcol') = 1 then",
                 "    vcode := 'Pivot';",
                 "  elsif vdoc.existsNode('/root/*[@cat=\"column\"]') = 1 then",
                 "    vcode := 'Non query column';",
                 "  else",
                 "    for c in (select a6, a9, a12, a22 from xmltable('/root/*[@cat=\"querycol\"]' passing vdoc",
                 "              columns a6 varchar2(4000) path 'a6', a9 varchar2(4000) path 'a9',",
                 "                      a12 varchar2(4000) path 'a12', a22 varchar2(4000) path 'a22')) loop",
                 "      if c.a6 is not null then",
                 "        vcode := 'Field expression';",
                 "      elsif c.a9 is not null and c.a9 <> '[Arial,8,clBlack,,False,False,False,False]' then",
                 "        vcode := 'Column font details';",
                 "      elsif c.a12 is not null and lower(c.a12) not in ('clwindow', 'clwhite') then",
                 "        vcode := 'Font color';",
                 "      elsif c.a22 is not null then",
                 "        vcode := 'Conditional formatting';",
                 "      end if;",
                 "      exit when vcode is not null;",
                 "    end loop;",
                 "  end if;",
                 "  if vcode is null then",
                 "    for t in (select compname, compcaption, comphint from qvlanguage",
                 "              where lower(sname) = 'i' || lower(Iiviewname) and lower(dispname) = lower(ILanguage)",
                 "              and instr(compname, '\"') = 0) loop",
                 "      vpath := '/root/comps/*[local-name()=\"' || t.compname || '\"]';",
                 "      if vdoc.existsNode(vpath) = 1 then",
                 "        if vdoc.existsNode(vpath || '/@caption') = 1 then",
                 "          select updatexml(vdoc, vpath || '/@caption', t.compcaption) into vdoc from dual;",
                 "        else",
                 "          select insertchildxml(vdoc, vpath, '@caption', t.compcaption) into vdoc from dual;",
                 "        end if;",
                 "        if vdoc.existsNode(vpath || '/@hint') = 1 then",
                 "          select updatexml(vdoc, vpath || '/@hint', t.comphint) into vdoc from dual;",
                 "        else",
                 "          select insertchildxml(vdoc, vpath, '@hint', t.comphint) into vdoc from dual;",
                 "        end if;",
                 "      end if;",
                 "      vpath := '/root/*[local-name()=\"' || t.compname || '\"][@cat=\"querycol\" or @cat=\"column\"]/a3';",
                 "      if vdoc.existsNode(vpath) = 1 then",
                 "        select xmlelement(\"a3\", t.compcaption) into vnode from dual;",
                 "        select updatexml(vdoc, vpath, vnode) into vdoc from dual;",
                 "      end if;",
                 "    end loop;",
                 "    delete from QVIVIEW_STRUCTURE where name = lower(Iiviewname);",
                 "    insert into QVIVIEW_STRUCTURE (name, xml) values (lower(Iiviewname), vdoc.getClobVal());",
                 "    commit;",
                 "    open Ocur1 for select xml as Result, vhasparam as HasParam, cast(null as varchar2(50)) as ErrorCode",
                 "      from QVIVIEW_STRUCTURE where name = lower(Iiviewname);",
                 "    delete from QVIVIEW_STRUCTURE where name = lower(Iiviewname);",
                 "    commit;",
                 "  else",
                 "    open Ocur1 for select 'false' as Result, vhasparam as HasParam, vcode as ErrorCode from dual;",
                 "  end if;",
                 "end;"}));

    out << (QStringLiteral("CREATE OR REPLACE procedure ") + s + QStringLiteral("GetIview")
        + Lines({"(ISql varchar2, INoofRec number, IpageNo number, ICountFlag number,",
                 " OResult out sys_refcursor, OIviewCount out sys_refcursor)",
                 " as ",
                 "  vcount number := 0;",
                 "begin",
                 "  if ICountFlag = 1 and IpageNo = 1 then",
                 "    execute immediate 'select count(*) recno from (' || ISql || ')a' into vcount;",
                 "  end if;",
                 "  open OIviewCount for select vcount as IviewCount from dual;",
                 "  if INoofRec > 0 and IpageNo > 0 then",
                 "    open OResult for 'select * from (select rownum as Rowno, '''' as qvrowtype, a.* from (' ||",
                 "      ISql || ') a) where Rowno > ' || to_char(INoofRec * (IpageNo - 1)) ||",
                 "      ' and Rowno <= ' || to_char(INoofRec * IpageNo);",
                 "  else",
                 "    open OResult for 'select rownum as Rowno, '''' as qvrowtype, a.* from (' || ISql || ') a';",
                 "  end if;",
                 "end;"}));
    return out;
}

// ---------------------------------------------------------------------------------------------
// Script runners

QStringList OracleScriptProcedures(const QString& s)
{
    QStringList out;
    out << (QStringLiteral("CREATE OR REPLACE procedure ") + s + QStringLiteral("pr_executescript_thread_new")
        + Lines({"(ptablename varchar2, pfieldname varchar2, pgroupfield varchar2, pthread number)",
                 " as ",
                 "begin",
                 "  execute immediate 'merge into ' || ptablename || ' t using (select ' || pgroupfield ||",
                 "    ' as grp, mod(rownum, ' || pthread || ') as thr from (select ' || pgroupfield || ' from ' ||",
                 "    ptablename || ' group by ' || pgroupfield || ')) s on (t.' || pgroupfield ||",
                 "    ' = s.grp) when matched then update set t.' || pfieldname || ' = s.thr';",
                 "end;"}));
    out << (QStringLiteral("CREATE OR REPLACE procedure ") + s + QStringLiteral("pr_insertsql_new")
        + Lines({"(ptablename varchar2)",
                 " as ",
                 "begin",
                 "  execute immediate 'create table ' || ptablename || ' (PSQLQUERY CLOB) organization external' ||",
                 "    ' (type ORACLE_LOADER default directory DATALOAD access parameters' ||",
                 "    ' (records delimited by newline fields terminated by '';'' missing field values are null' ||",
                 "    ' (PSQLQUERY char(1000000))) location (''' || ptablename || '.txt'')) reject limit unlimited';",
                 "end;"}));
    out << (QStringLiteral("CREATE OR REPLACE procedure ") + s + QStringLiteral("pr_executescript_new")
        + Lines({"(ptablename varchar2)",
                 " as ",
                 "  type tcur is ref cursor;",
                 "  c tcur;",
                 "  vsql clob;",
                 "begin",
                 "  open c for 'SELECT psqlquery  FROM ' || ptablename;",
                 "  loop",
                 "    fetch c into vsql;",
                 "    exit when c%notfound;",
                 "    execute immediate vsql;",
                 "  end loop;",
                 "  close c;",
                 "  execute immediate 'drop table ' || ptablename;",
                 "end;"}));
    return out;
}

QStringList PostgreScriptFunctions(const QString& s)
{
    QStringList out;
    out << (QStringLiteral("CREATE OR REPLACE FUNCTION ") + s + QStringLiteral(".pr_executescript_thread_new")
        + Lines({"(ptablename character varying, pfieldname character varying, pgroupfield character varying,",
                 " pthread numeric)",
                 " RETURNS void",
                 " LANGUAGE plpgsql",
                 " COST 100 VOLATILE",
                 "AS $function$",
                 "BEGIN",
                 "  EXECUTE 'CREATE TEMPORARY TABLE ' || ptablename || '_t ON COMMIT DROP AS SELECT ' ||",
                 "    pgroupfield || ', mod(rank() over (order by ' || pgroupfield || '), ' || pthread ||",
                 "    ') AS ' || pfieldname || ' FROM (SELECT DISTINCT ' || pgroupfield || ' FROM ' ||",
                 "    ptablename || ') d';",
                 "  EXECUTE 'CREATE INDEX i_' || ptablename || ' ON ' || ptablename || '_t (' || pgroupfield || ')';",
                 "  EXECUTE 'UPDATE ' || ptablename || ' a SET ' || pfieldname || ' = t.' || pfieldname ||",
                 "    ' FROM ' || ptablename || '_t t WHERE a.' || pgroupfield || ' = t.' || pgroupfield;",
                 "END;",
                 "$function$"}));
    out << (QStringLiteral("CREATE OR REPLACE FUNCTION ") + s + QStringLiteral(".pr_executescript_new")
        + Lines({"(ptablename character varying)",
                 " RETURNS void",
                 " LANGUAGE plpgsql",
                 "AS $function$",
                 "DECLARE",
                 "  r record;",
                 "  stmt text;",
                 "BEGIN",
                 "  DELETE FROM qvonlineconvlog WHERE tablename = ptablename;",
                 "  FOR r IN EXECUTE 'SELECT psqlquery FROM ' || ptablename LOOP",
                 "    IF lower(substr(r.psqlquery, 1, 1)) IN ('i', 'u', 'd') THEN",
                 "      stmt := r.psqlquery;",
                 "    ELSE",
                 "      stmt := substr(r.psqlquery, 2);",
                 "    END IF;",
                 "    BEGIN",
                 "      EXECUTE stmt;",
                 "    EXCEPTION WHEN OTHERS THEN",
                 "      INSERT INTO qvonlineconvlog (script, tablename, errmsg) VALUES (stmt, ptablename, SQLERRM);",
                 "    END;",
                 "  END LOOP;",
                 "  EXECUTE 'DROP TABLE ' || ptablename;",
                 "END;",
                 "$function$"}));
    out << (QStringLiteral("GRANT ALL PRIVILEGES ON ALL TABLES IN SCHEMA ") + s + QStringLiteral(" TO ") + s);
    out << (QStringLiteral("GRANT  EXECUTE  ON  ALL FUNCTIONS IN SCHEMA ") + s + QStringLiteral(" TO ") + s);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Connection numbers on MySQL and MariaDB

QStringList MySqlSequenceStatements(const QString& s, bool nativeSequence)
{
    if (nativeSequence)
        // Connection numbers go round like the other types' sequences: after 9999 comes 1.
        return {QStringLiteral("CREATE SEQUENCE ") + s
                + QStringLiteral(".`connectno` START WITH 1 minvalue 1 maxvalue 9999 increment by 1 cache 1000 cycle "
                                 "ENGINE=InnoDB")};
    const QString table = s + QStringLiteral(".connectnoseq");
    // The function changes data and is not declared deterministic. It reads the row for update,
    // so that two sessions that ask at once never get the same number.
    const QStringList lines = {
        QStringLiteral("CREATE FUNCTION  ") + s + QStringLiteral(".nextval(seq_name VARCHAR(30)) RETURNS int(4)"),
        QStringLiteral("NOT DETERMINISTIC"),
        QStringLiteral("BEGIN"),
        QStringLiteral("  DECLARE cur_val int;"),
        QStringLiteral("  SELECT cur_value INTO cur_val FROM ") + table + QStringLiteral(" WHERE name = seq_name FOR UPDATE;"),
        QStringLiteral("  IF cur_val IS NOT NULL THEN"),
        QStringLiteral("    UPDATE ") + table + QStringLiteral(" SET cur_value = IF("),
        QStringLiteral("      (cur_value + `increment`) > max_value OR (cur_value + `increment`) < min_value,"),
        QStringLiteral("      IF(`cycle` = TRUE, IF((cur_value + `increment`) > max_value, min_value, max_value), NULL),"),
        QStringLiteral("      cur_value + `increment`)"),
        QStringLiteral("    WHERE name = seq_name;"),
        QStringLiteral("  END IF;"),
        QStringLiteral("  RETURN cur_val;"),
        QStringLiteral("END")};
    return {QStringLiteral("create table ") + table
                + QStringLiteral("(name  VARCHAR(100) NOT NULL, `increment`  INT(4) NOT NULL DEFAULT 1, min_value  "
                                 "INT(4) NOT NULL DEFAULT 1,max_value  INT(4) NOT NULL DEFAULT 9999,cur_value  INT(4) "
                                 "DEFAULT 1, `cycle`  BOOLEAN NOT NULL DEFAULT TRUE, PRIMARY KEY ( name ))"),
            QStringLiteral("insert ") + table + QStringLiteral(" ( name ) VALUES ('connectno')"),
            lines.join(QStringLiteral("\r\n"))};
}

} // namespace ServerRoutines
