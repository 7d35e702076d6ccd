-- oracle
-- journal
declare n number; begin select count(*) into n from user_tables where table_name = 'QVUPGRADEJOURNAL'; if n = 0 then execute immediate 'create table qvupgradejournal (item varchar2(250) not null primary key, started varchar2(30), done varchar2(30), message clob)'; end if; end;
-- ms sql
-- journal
if object_id('qvupgradejournal', 'U') is null create table qvupgradejournal (item varchar(250) not null primary key, started varchar(30), done varchar(30), message varchar(max))
-- mysql
-- journal
create table if not exists qvupgradejournal (item varchar(250) not null primary key, started varchar(30), done varchar(30), message text)
-- postgre
-- journal
create table if not exists qvupgradejournal (item varchar(250) not null primary key, started varchar(30), done varchar(30), message text)
-- items
select count(*) as v from qvupgradejournal where item = :p1 and done is not null
delete from qvupgradejournal where item = :p1
insert into qvupgradejournal (item, started) values (:p1, :p2)
update qvupgradejournal set done = :p1, message = :p2 where item = :p3
delete from qvupgradejournal
