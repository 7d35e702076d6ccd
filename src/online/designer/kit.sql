-- The plain tables, trigger and routines of the designer kit beside the designer structures'
-- own tables. Each block starts with the object it creates ("-- object <kind> <name>") and runs
-- only when the definition database lacks that object.
-- object table qvtoolbar
create table qvtoolbar (name varchar(50), stype varchar(10), title varchar(250), key varchar(50),
  folder varchar(10), script text, scripts text, action text, task varchar(250), parent varchar(50),
  parentdc varchar(50), position varchar(50), footer varchar(10), haschildren varchar(1),
  ordno numeric(5), visible varchar(10))
-- object table qvaction
create table qvaction (actionname varchar(50), structname varchar(8), structtype varchar(10), actnode text)
-- object table qvonlineconvlog
create table qvonlineconvlog (script text, errmsg varchar(8000), tablename varchar(100))
-- object table coretstructdtls
create table coretstructdtls (coretstructdtlsid numeric(16) primary key, coretstructhdrid numeric(16),
  coretstructdtlsrow numeric(5), detail text)
-- object function pr_executescript_new
CREATE OR REPLACE FUNCTION pr_executescript_new(ptablename character varying)
 RETURNS void
 LANGUAGE plpgsql
AS $function$
DECLARE
  r record;
  stmt text;
BEGIN
  DELETE FROM qvonlineconvlog;
  FOR r IN EXECUTE 'SELECT psqlquery FROM ' || ptablename LOOP
    IF lower(substr(r.psqlquery, 1, 1)) IN ('i', 'u', 'd') THEN
      stmt := r.psqlquery;
    ELSE
      stmt := substr(r.psqlquery, 2);
    END IF;
    BEGIN
      EXECUTE stmt;
    EXCEPTION WHEN OTHERS THEN
      INSERT INTO qvonlineconvlog (script, tablename, errmsg) VALUES (stmt, ptablename, SQLERRM);
    END;
  END LOOP;
  EXECUTE 'DROP TABLE ' || ptablename;
END;
$function$
-- object function pr_go_online_qvpdef_toolbar
CREATE OR REPLACE FUNCTION pr_go_online_qvpdef_toolbar(pname character varying, pstype character varying)
 RETURNS void
 LANGUAGE plpgsql
AS $function$
BEGIN
  -- A migrated button is shown unless it says otherwise.
  UPDATE qvtoolbar SET visible = 'true' WHERE name = pname AND stype = pstype AND visible IS NULL;
END;
$function$
-- object function qvpdef_insert_toolbar
CREATE OR REPLACE FUNCTION qvpdef_insert_toolbar()
 RETURNS trigger
 LANGUAGE plpgsql
AS $function$
BEGIN
  -- A structure made in the designer starts with a save button.
  IF NOT EXISTS (SELECT 1 FROM qvtoolbar WHERE name = NEW.ntransid AND stype = 'tstruct') THEN
    INSERT INTO qvtoolbar (name, stype, title, key, folder, action, haschildren, ordno, visible)
    VALUES (NEW.ntransid, 'tstruct', 'Save', 'btn1', 'false', 'save', 'F', 1, 'true');
  END IF;
  RETURN NEW;
END;
$function$
-- object trigger insert_toolbar
create trigger insert_toolbar after insert on qvpdef_tstruct for each row execute function qvpdef_insert_toolbar()
