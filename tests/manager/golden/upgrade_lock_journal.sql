-- oracle
-- lock
with function qvupgradelock(n varchar2) return number is r integer; begin r := dbms_lock.request(ora_hash(n, 1073741823), dbms_lock.x_mode, 0, false); return case when r in (0, 4) then 1 else 0 end; end;
select qvupgradelock(:n) as l from dual
-- journal
declare n number; begin select count(*) into n from user_tables where table_name = 'QVUPGRADEJOURNAL'; if n = 0 then execute immediate 'create table qvupgradejournal (item varchar2(250) not null primary key, started varchar2(30), done varchar2(30), message clob)'; end if; end;
-- ms sql
-- lock
declare @r int; exec @r = sp_getapplock @Resource = :n, @LockMode = 'Exclusive', @LockOwner = 'Session', @LockTimeout = 0; select case when @r >= 0 then 1 else 0 end as l
-- journal
if object_id('qvupgradejournal', 'U') is null create table qvupgradejournal (item varchar(250) not null primary key, started varchar(30), done varchar(30), message varchar(max))
-- mysql
-- lock
select get_lock(:n, 0) as l
-- journal
create table if not exists qvupgradejournal (item varchar(250) not null primary key, started varchar(30), done varchar(30), message text)
-- postgre
-- lock

-- journal
create table if not exists qvupgradejournal (item varchar(250) not null primary key, started varchar(30), done varchar(30), message text)
-- items
select count(*) as v from qvupgradejournal where item = :p1 and done is not null
delete from qvupgradejournal where item = :p1
insert into qvupgradejournal (item, started) values (:p1, :p2)
update qvupgradejournal set done = :p1, message = :p2 where item = :p3
delete from qvupgradejournal
