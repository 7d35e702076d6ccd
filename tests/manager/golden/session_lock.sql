-- oracle
-- take
with function qvsessionlock(k number) return number is r integer; begin r := dbms_lock.request(k, dbms_lock.x_mode, 0, false); return case when r in (0, 4) then 1 when r = 1 then 0 end; end;
select to_char(k) as k, qvsessionlock(k) as l from (select ora_hash(sys_context('userenv', 'db_name') || '/' || sys_context('userenv', 'current_schema') || '/' || :n, 1073741823) as k from dual)
-- release
declare r integer; begin r := dbms_lock.release(:k); end;
-- ms sql
-- take
declare @k nvarchar(255), @r int; set @k = N'qvp.' + convert(nvarchar(64), hashbytes('SHA2_256', concat(db_name(), N'/', schema_name(), N'/', cast(:n as nvarchar(4000)))), 2); exec @r = sp_getapplock @Resource = @k, @LockMode = 'Exclusive', @LockOwner = 'Session', @LockTimeout = 0; select @k as k, case when @r >= 0 then 1 when @r = -1 then 0 end as l
-- release
exec sp_releaseapplock @Resource = :k, @LockOwner = 'Session'
-- mysql
-- take
select k, get_lock(k, 0) as l from (select concat('qvp.', md5(concat_ws('/', database(), :n))) as k) s
-- release
select release_lock(:k) as r
-- postgre
-- take
select cast(k as varchar(24)) as k, case when pg_try_advisory_lock(k) then 1 else 0 end as l from (select hashtextextended(concat_ws('/', current_database(), current_schema(), cast(:n as text)), 0) as k) s
-- release
select pg_advisory_unlock(cast(:k as bigint)) as r
