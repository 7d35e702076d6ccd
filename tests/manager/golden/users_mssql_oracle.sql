## ms sql: ValidateUser
select 1 as c from (select 1 as c) as Sales
select * from sys.databases where name ='SALES'
select name from sys.server_principals where name = 'Sales'
## ms sql: CreateDBUser
CREATE DATABASE [SALES] ON  PRIMARY( NAME = 'SALES', FILENAME ='c:\quvera\data\SALES.mdf',  MAXSIZE = UNLIMITED, FILEGROWTH = 1024KB ) LOG ON( NAME = 'SALES_log', FILENAME ='c:\quvera\data\SALES_log.ldf' ,  MAXSIZE = 2048GB , FILEGROWTH = 10%)
ALTER DATABASE [SALES] SET ANSI_NULL_DEFAULT OFF
ALTER DATABASE [SALES] SET ANSI_NULLS OFF
ALTER DATABASE [SALES] SET ANSI_PADDING OFF
ALTER DATABASE [SALES] SET ANSI_WARNINGS OFF
ALTER DATABASE [SALES] SET ARITHABORT OFF
ALTER DATABASE [SALES] SET AUTO_CLOSE OFF
ALTER DATABASE [SALES] SET AUTO_CREATE_STATISTICS ON
ALTER DATABASE [SALES] SET AUTO_SHRINK OFF
ALTER DATABASE [SALES] SET AUTO_UPDATE_STATISTICS ON
ALTER DATABASE [SALES] SET CURSOR_CLOSE_ON_COMMIT OFF
ALTER DATABASE [SALES] SET CURSOR_DEFAULT  GLOBAL
ALTER DATABASE [SALES] SET CONCAT_NULL_YIELDS_NULL OFF
ALTER DATABASE [SALES] SET NUMERIC_ROUNDABORT OFF
ALTER DATABASE [SALES] SET QUOTED_IDENTIFIER OFF
ALTER DATABASE [SALES] SET RECURSIVE_TRIGGERS OFF
ALTER DATABASE [SALES] SET  ENABLE_BROKER
ALTER DATABASE [SALES] SET AUTO_UPDATE_STATISTICS_ASYNC OFF
ALTER DATABASE [SALES] SET DATE_CORRELATION_OPTIMIZATION OFF
ALTER DATABASE [SALES] SET TRUSTWORTHY OFF
ALTER DATABASE [SALES] SET ALLOW_SNAPSHOT_ISOLATION OFF
ALTER DATABASE [SALES] SET PARAMETERIZATION SIMPLE
ALTER DATABASE [SALES] SET  READ_WRITE
ALTER DATABASE [SALES] SET RECOVERY SIMPLE
ALTER DATABASE [SALES] SET  MULTI_USER
ALTER DATABASE [SALES] SET PAGE_VERIFY CHECKSUM
ALTER DATABASE [SALES] SET DB_CHAINING OFF
create login [SALES] with password = 'it''s',default_database= [SALES], check_policy = off
use [SALES]
CREATE USER [SALES] FOR LOGIN [SALES] WITH DEFAULT_SCHEMA=[SALES]
CREATE SCHEMA [SALES] AUTHORIZATION [SALES]
EXEC sp_addrolemember'db_owner','SALES'
## ms sql: ChangeDBUserassword
ALTER LOGIN [SALES] WITH PASSWORD=N'n''ew'
## ms sql: DropUser
use master
drop login [SALES]
drop database [SALES]
## ms sql: DropUser, unfinished, the server has it
use master
select name from sys.server_principals where name = 'SALES'
drop login [SALES]
select name from sys.databases where name = 'SALES'
drop database [SALES]
## ms sql: DropUser, unfinished, the server has none of it
use master
select name from sys.server_principals where name = 'SALES'
select name from sys.databases where name = 'SALES'
## oracle 11: ValidateUser
select keyword from V$RESERVED_WORDS where keyword = 'SALES' and reserved = 'Y'
select username from ALL_USERS where username = 'SALES'
## oracle 11: CreateDBUser
create user SALES identified by "it's"
grant create session, create table, create view, create sequence, create procedure, create trigger, create type, create synonym to SALES
select default_tablespace from dba_users where username = 'SALES'
alter user SALES quota unlimited on USERS
## oracle 11: ChangeDBUserassword
alter user SALES identified by "n'ew"
## oracle 11: DropUser
drop user SALES cascade
## oracle 11: DropUser, unfinished, the server has it
select username from ALL_USERS where username = 'SALES'
drop user SALES cascade
## oracle 11: DropUser, unfinished, the server has none of it
select username from ALL_USERS where username = 'SALES'
## oracle 12: ValidateUser
select keyword from V$RESERVED_WORDS where keyword = 'SALES' and reserved = 'Y'
select username from ALL_USERS where username = 'SALES'
## oracle 12: CreateDBUser
alter session set "_ORACLE_SCRIPT"=true
create user SALES identified by "it's"
grant create session, create table, create view, create sequence, create procedure, create trigger, create type, create synonym to SALES
select default_tablespace from dba_users where username = 'SALES'
alter user SALES quota unlimited on USERS
## oracle 12: ChangeDBUserassword
alter session set "_ORACLE_SCRIPT"=true
alter user SALES identified by "n'ew"
## oracle 12: DropUser
alter session set "_ORACLE_SCRIPT"=true
drop user SALES cascade
## oracle 12: DropUser, unfinished, the server has it
select username from ALL_USERS where username = 'SALES'
alter session set "_ORACLE_SCRIPT"=true
drop user SALES cascade
## oracle 12: DropUser, unfinished, the server has none of it
select username from ALL_USERS where username = 'SALES'
