-- The plain table and view of the application-level conversions (format as in kit.sql).
-- object table qvp_cards
create table qvp_cards (qvp_cardsid numeric(16) primary key, cancel varchar(1), sourceid numeric(16),
  username varchar(255), modifiedon timestamp, createdby varchar(255), createdon timestamp, app_level numeric(3),
  app_desc numeric(1), app_slevel numeric(3), cardtype varchar(50), cardtypeui text, cardname varchar(255),
  sql_editor_cardsql text, charttype varchar(45), orderno numeric(10), accessstringui text, accessstring text,
  chartprops text, autorefresh numeric(5), cachedata varchar(10), chartjson text, is_migrated varchar(1),
  heightui numeric(10), height varchar(20))
-- object table vw_field_informations
create view vw_field_informations as
  select stransid as transid, dcname, name, caption, modeofentry,
    case when modeofentry = 'Select From Form' then sql_editor_sqltextform else sql_editor_sqltext end as sql
  from qvpdef_selectfield
  union all
  select stransid, dcname, name, caption, modeofentry, null from coretstructhdr
