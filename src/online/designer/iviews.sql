-- The plain tables of the iview side of the designer kit (format as in kit.sql).
-- object table zir_iviewbuttons
create table zir_iviewbuttons (iname varchar(50), name varchar(50), caption varchar(250), action text, task varchar(250),
  ordno numeric(5))
-- object table zir_iviewcomps
create table zir_iviewcomps (iname varchar(50), name varchar(50), ctype varchar(20), caption varchar(250), props text)
-- object table zir_iviewcolsmerge
create table zir_iviewcolsmerge (iname varchar(50), colname varchar(50), groupid varchar(10), groupname varchar(250))
