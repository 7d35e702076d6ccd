-- oracle
-- take
with function qvsessionlock(k number) return number is r integer; begin r := dbms_lock.request(k, dbms_lock.x_mode, 0, false); return case when r in (0, 4) then 1 when r = 1 then 0 end; end;
select to_char(k) as k, qvsessionlock(k) as l from (select ora_hash(sys_context('userenv', 'db_name') || '/' || sys_context('userenv', 'current_schema') || '/' || :s || '/' || :n, 1073741823) as k from dual)
-- the previous build's take
with function qvsessionlock(k number) return number is r integer; begin r := dbms_lock.request(k, dbms_lock.x_mode, 0, false); return case when r in (0, 4) then 1 when r = 1 then 0 end; end;
select to_char(k) as k, qvsessionlock(k) as l from (select ora_hash(sys_context('userenv', 'db_name') || '/' || sys_context('userenv', 'current_schema') || '/' || :n, 1073741823) as k from dual)
-- release
declare r integer; begin r := dbms_lock.release(:k); end;
-- secret table there
select count(*) as n from user_tables where table_name = 'QVSESSIONLOCKS'
-- secret table
declare n number; begin select count(*) into n from user_tables where table_name = 'QVSESSIONLOCKS'; if n = 0 then execute immediate 'create table qvsessionlocks (lockname varchar2(64) not null primary key, lockvalue varchar2(64), takenat varchar2(30))'; end if; end;
-- secret read
select lockvalue as s from qvsessionlocks where lockname = 'secret'
-- secret first write
insert into qvsessionlocks (lockname, lockvalue) select 'secret', :s from dual where not exists (select 1 from qvsessionlocks where lockname = 'secret')
-- holder

-- taken note

-- ms sql
-- take
declare @k nvarchar(255), @r int; set @k = N'qvp.' + convert(nvarchar(64), hashbytes('SHA2_256', concat(db_name(), N'/', schema_name(), N'/', cast(:s as nvarchar(64)), N'/', cast(:n as nvarchar(4000)))), 2); exec @r = sp_getapplock @Resource = @k, @LockMode = 'Exclusive', @LockOwner = 'Session', @LockTimeout = 0; select @k as k, case when @r >= 0 then 1 when @r = -1 then 0 end as l
-- the previous build's take
declare @k nvarchar(255), @r int; set @k = N'qvp.' + convert(nvarchar(64), hashbytes('SHA2_256', concat(db_name(), N'/', schema_name(), N'/', cast(:n as nvarchar(4000)))), 2); exec @r = sp_getapplock @Resource = @k, @LockMode = 'Exclusive', @LockOwner = 'Session', @LockTimeout = 0; select @k as k, case when @r >= 0 then 1 when @r = -1 then 0 end as l
-- release
exec sp_releaseapplock @Resource = :k, @LockOwner = 'Session'
-- secret table there
select case when object_id('qvsessionlocks', 'U') is null then 0 else 1 end as n
-- secret table
if object_id('qvsessionlocks', 'U') is null create table qvsessionlocks (lockname varchar(64) not null primary key, lockvalue varchar(64), takenat varchar(30))
-- secret read
select lockvalue as s from qvsessionlocks where lockname = 'secret'
-- secret first write
insert into qvsessionlocks (lockname, lockvalue) select 'secret', :s where not exists (select 1 from qvsessionlocks where lockname = 'secret')
-- holder

-- taken note

-- mysql
-- take
select k, get_lock(k, 0) as l from (select concat('qvp.', md5(concat_ws('/', database(), :s, :n))) as k) s
-- the previous build's take
select k, get_lock(k, 0) as l from (select concat('qvp.', md5(concat_ws('/', database(), :n))) as k) s
-- release
select release_lock(:k) as r
-- secret table there
select count(*) as n from information_schema.tables where table_schema = database() and table_name = 'qvsessionlocks'
-- secret table
create table if not exists qvsessionlocks (lockname varchar(64) not null primary key, lockvalue varchar(64), takenat varchar(30))
-- secret read
select lockvalue as s from qvsessionlocks where lockname = 'secret'
-- secret first write
insert ignore into qvsessionlocks (lockname, lockvalue) values ('secret', :s)
-- holder
select cast(h.c as char) as c, p.user as u, '' as a, (select takenat from qvsessionlocks where lockname = :j and lockvalue = cast(h.c as char)) as b, case when p.command = 'Query' then 1 else 0 end as r, p.time as q, case when p.id is not null and p.user = substring_index(current_user(), '@', 1) then 1 else 0 end as o from (select is_used_lock(:k) as c) h left join information_schema.processlist p on p.id = h.c where h.c is not null
-- taken note
replace into qvsessionlocks (lockname, lockvalue, takenat) values (:k, cast(connection_id() as char), date_format(now(), '%Y-%m-%d %H:%i:%s'))
-- postgre
-- take
select cast(k as varchar(24)) as k, case when pg_try_advisory_lock(k) then 1 else 0 end as l from (select hashtextextended(concat_ws('/', current_database(), current_schema(), cast(:s as text), cast(:n as text)), 0) as k) s
-- the previous build's take
select cast(k as varchar(24)) as k, case when pg_try_advisory_lock(k) then 1 else 0 end as l from (select hashtextextended(concat_ws('/', current_database(), current_schema(), cast(:n as text)), 0) as k) s
-- release
select pg_advisory_unlock(cast(:k as bigint)) as r
-- secret table there
select case when to_regclass('qvsessionlocks') is null then 0 else 1 end as n
-- secret table
do $$ begin create table qvsessionlocks (lockname varchar(64) not null primary key, lockvalue varchar(64), takenat varchar(30)); revoke all on qvsessionlocks from public; exception when duplicate_table or duplicate_object or unique_violation then null; end $$
-- secret read
select lockvalue as s from qvsessionlocks where lockname = 'secret'
-- secret first write
insert into qvsessionlocks (lockname, lockvalue) values ('secret', :s) on conflict (lockname) do nothing
-- holder
select cast(a.pid as varchar(12)) as c, a.usename as u, a.application_name as a, to_char(a.backend_start, 'YYYY-MM-DD HH24:MI:SS') as b, case when a.state = 'active' then 1 else 0 end as r, cast(extract(epoch from clock_timestamp() - a.query_start) as bigint) as q, case when a.usename = current_user then 1 else 0 end as o from pg_locks l left join pg_stat_activity a on a.pid = l.pid where l.locktype = 'advisory' and l.granted and l.objsubid = 1 and l.database = (select oid from pg_database where datname = current_database()) and ((cast(l.classid as bigint) << 32) | cast(l.objid as bigint)) = cast(:k as bigint)
-- taken note

