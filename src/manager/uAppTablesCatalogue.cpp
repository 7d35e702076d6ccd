// The platform's tables with their generic column lists and the few per-type differences. The
// order of the lists and which tables each database type gets are the list builders' business
// (uAppTables_Lists.cpp, uAppTables_Postgre.cpp, uAppTables_Groups.cpp).

#include "uAppTablesCatalogue.h"
#include "uQvProviderDdl.h"

#include "Errors.h"
#include "TextUtils.h"

#include <cstring>

namespace {

// An entry with one column list for every type; the members give one type its own list.
constexpr TTableDef T(const char* key, const char* name, const char* columns)
{
    // Builds an entry from its key, its table name and one column list; the per-type lists stay
    // unset, which CatalogueColumns later reads as null and answers with the generic list. Entries
    // written with plain braces do the same. T is for those that go on to chain Ms, My, Ora or Pg,
    // because a braced list has no member to call.
    return TTableDef{key, name, columns};
}

// The eight stamp columns of the definition tables.
#define QV_AUDIT                                                                                   \
    "updatedon varchar(25), CreatedOn varchar(25), ImportedOn varchar(25), CreatedBy varchar(25), " \
    "UpdatedBy varchar(25), ImportedBy varchar(25), readonly varchar(1), updusername varchar(25)"

// The four stamp columns of the structure tables.
#define QV_TAIL "createdby varchar(100), createdon %ts, modifiedby varchar(100), modifiedon %ts"

// The seven font columns of one prefix of QVGRAPHSETTING.
#define QV_FONTCOLS(p)                                                                             \
    p "SIZE numeric(4), " p "NAME varchar(100), " p "BOLD numeric(1), " p "ITALLIC numeric(1), " p    \
      "UNDERLINE numeric(1), " p "ST numeric(1), " p "COLOR varchar(100)"

// Columns that both orders of the lviews table share, up to the place where the orders part. The
// text ends in a comma and a blank because the next piece is joined to it as a string literal,
// with nothing added in between.
#define QV_LVIEWS_HEAD                                                                             \
    "name varchar(15), caption varchar(50), username varchar(30), props text, blobno numeric(3), "  \
    "updatedon varchar(25), CreatedOn varchar(25), ImportedOn varchar(25), CreatedBy varchar(25), " \
    "UpdatedBy varchar(25), ImportedBy varchar(25), readonly varchar(1), "
// Starts with its own comma, so it can follow either column order. With blobno in the key, one
// view of one user and transid may take several rows; without it, the second row would be refused
// as a duplicate.
#define QV_LVIEWS_KEY ", primary key (name,username,transid,blobno)"
// Order with transid before updusername, the generic list that MySQL and PostgreSQL get. Column
// order matters to every insert that names no columns and to code that reads a row by position, so
// the two lists must not be merged into one.
const char* const kLviewsTransidFirst =
    QV_LVIEWS_HEAD "transid varchar(5), updusername varchar(25)" QV_LVIEWS_KEY;
// Order with updusername before transid, used for Microsoft SQL Server and Oracle. It holds the
// same columns and the same key as kLviewsTransidFirst; just the last two columns change places. A
// column added to the shared head reaches both.
const char* const kLviewsTransidLast = QV_LVIEWS_HEAD "updusername varchar(25), transid varchar(5)" QV_LVIEWS_KEY;

// The argument is glued directly behind the type of msgno, so it must be empty or start with a
// blank. With " default (0)" the last item reads msgno numeric(5) default (0), and MapType keeps
// the default because it carries over everything after the type word.
#define QV_MSGS(def)                                                                               \
    "msgtime varchar(25), msg text, msgfrom varchar(30), msgto varchar(30), sname varchar(10), "    \
    "readflag varchar(3), recordid numeric(15), msgno numeric(5)" def
// The form without a default, for MySQL and PostgreSQL: a message row inserted without msgno holds
// null there. Code that compares or sorts msgno across database types has to expect both null and
// 0.
const char* const kMsgsPlain = QV_MSGS("");
// The form with a default, for Microsoft SQL Server and Oracle, where a row inserted without msgno
// gets 0. On Oracle the item ends up as msgno number(5) default (0).
const char* const kMsgsDefault = QV_MSGS(" default (0)");

// First part of the qvusers columns. The list is cut in two here because the primary key clause
// stands between the parts in the generic list and behind both in PostgreSQL's. This part ends
// without a comma, so whatever follows must bring its own.
#define QV_QVUSERS_A                                                                               \
    "username varchar(30), password varchar(200), usergroup varchar(30), groupno numeric(7), "      \
    "build varchar(1), manage varchar(1), tools varchar(1), email varchar(50), "                    \
    "pageaccess varchar(250), active varchar(1), ReportingTo varchar(30), isfirsttime varchar(1), " \
    "workflow varchar(1), webskin varchar(25), send varchar(1), actflag varchar(1), "               \
    "logintry numeric(2), pwdexpdays numeric(3)"
// Second part of the qvusers columns. It neither starts nor ends with a comma; both uses in the
// table below supply the separators. A new column that should be last on each type belongs at the
// end of this part, though PostgreSQL's key clause will still follow it.
#define QV_QVUSERS_B                                                                               \
    "IMPORTSTRUCT varchar(1), LANGUAGE_ACCESS varchar(1), LANGUAGE varchar(25), "                   \
    "EXPORTSTRUCT varchar(1), QUVERAMANAGER varchar(1), PWD varchar(1), ACCESSCODE varchar(25), "   \
    "appparams varchar(1), appmanager varchar(1), REPOSTGENMAP varchar(1), debug varchar(1), "      \
    "carddetails text"

// Columns of qvpexchange before the point where the two orders differ. The trailing comma and
// blank are needed, as the rest of the list follows directly as the next literal.
#define QV_QVPEXCHANGE_HEAD                                                                        \
    "transid varchar(5), idfield varchar(30), qdxinout varchar(1), ftp varchar(200), "              \
    "formatfile text, extension varchar(5), outfolder varchar(200), infolder varchar(200), "        \
    "succfolder varchar(200), failfolder varchar(200), "
// The generic order, which MySQL gets: the two archive folders come before emptyfolder, ordno and
// cond. Both orders hold the same columns, so statements that name their columns work on either,
// while positional ones do not.
const char* const kQvpexchangeArchFirst =
    QV_QVPEXCHANGE_HEAD "archsuccfolder varchar(200), archfailfolder varchar(200), emptyfolder varchar(200), "
                        "ordno numeric(3), cond varchar(200), prefix varchar(30)";
// The order for Microsoft SQL Server, Oracle and PostgreSQL, with the archive folders after cond.
// One constant serves the three overrides, so a change here reaches all of them and a change to
// kQvpexchangeArchFirst reaches none.
const char* const kQvpexchangeArchLast =
    QV_QVPEXCHANGE_HEAD "emptyfolder varchar(200), ordno numeric(3), cond varchar(200), "
                        "archsuccfolder varchar(200), archfailfolder varchar(200), prefix varchar(30)";

// The argument is the whole first column, name included, since each server numbers rows in its own
// way: auto_increment on MySQL, IDENTITY(1,1) on Microsoft SQL Server, serial on PostgreSQL.
// Oracle gets a plain unique number, so there the column type supplies no value by itself.
#define QV_INBOUND(key) key ", filename varchar(100), recdon varchar(30), transid varchar(5), instatus varchar(250)"
// As with QV_INBOUND, the argument is the complete numbering column. transid, recordid and
// username are not null, so an insert has to give all three; on Oracle it needs a value for
// outboundid as well, because number unique not null generates none.
#define QV_OUTBOUND(key)                                                                           \
    key ", transid varchar(5) not null, recordid numeric(17) not null, oaction varchar(1), "        \
        "username varchar(50) not null, modifiedon varchar(30), senton varchar(30), "               \
        "sap_integration_status varchar(30)"

// Two things vary: the type of ID and the name of the closing flag column. INFILE is a reserved
// word in MySQL, so the generic list calls the column Inptfile while the others use Infile. A
// query on this flag must therefore choose the column name by database type.
#define QV_IMPORTDATADETAILS(id, flag)                                                             \
    "Sessionid varchar(30), Username varchar(50), Calledon datetime, Structname varchar(6), "       \
    "Recordid numeric(15), Recordcount numeric(5), Paramdetails varchar(250), "                     \
    "Filename varchar(200), Success numeric(5), ID " id ", Mapfields varchar(250), " flag " numeric(1)"
// Shared by the Microsoft SQL Server and PostgreSQL overrides. Oracle also names the flag Infile
// but has ID as varchar(30), so it expands the macro itself instead of using this constant.
const char* const kImportDataDetailsInfile = QV_IMPORTDATADETAILS("numeric(30)", "Infile");

// The argument is the complete recordid column. MySQL accepts auto_increment just on a column that
// has a key, which the word unique provides. The explicit NULL words survive the mapping: senton
// datetime NULL becomes senton date NULL on Oracle.
#define QV_QVSMS(key)                                                                              \
    key ", mobileno varchar(10) NULL, msg varchar(250) NULL, status numeric(1) NOT NULL, "          \
        "senton datetime NULL, remarks varchar(1000) NULL, CREATEDON datetime NULL"
// The argument is the complete QVPMAILID column. PostgreSQL declares it as primary key and the
// other types as unique, so the list itself must not carry a key clause. On Oracle the insert has
// to supply the number.
#define QV_QVDSIGNMAIL(key)                                                                        \
    key ", FILENAME varchar(50), SUBJECT varchar(500), MAILCONTENT varchar(4000), SMSCONTENT varchar(300)"

// The four arguments are digit counts for TRAILING_PAGE, LINES_PER_PAGE, RECORDID_COLUMN and
// FACTOR. The generic call passes 5, 5, 17 and 5, Oracle's passes 2, 2, 15 and 3. So
// LINES_PER_PAGE goes up to 99999 in general but up to 99 on Oracle, and a definition moved
// between types has to fit the smaller range.
#define QV_IVIEWMAIN(tp, lpp, rid, fac)                                                            \
    "INAME varchar(8), CAPTION varchar(250), HEADER1 varchar(250), HEADER2 varchar(250), "          \
    "HEADER3 varchar(250), GRAND_TOTAL varchar(1), DISPLAY_PARAMS varchar(1), "                     \
    "LOAD_TSTRUCT varchar(5), FOOTER1 varchar(250), FOOTER2 varchar(250), "                         \
    "TRAILING_PAGE numeric(" tp "), PRINTPAGE_TOTAL varchar(1), EXPRESSION_SET varchar(250), "      \
    "GROUP_FIELD varchar(20), LINES_PER_PAGE numeric(" lpp "), FONT varchar(50), "                  \
    "ROW_SEPERATOR varchar(1), CAPTION_COLUMN varchar(20), FOLDER varchar(20), "                    \
    "PRINTER_SETTINGS varchar(50), OPTION_TYPE varchar(20), TOTAL_SEPERATOR varchar(20), "          \
    "DOS_GRAPHIC_MODE varchar(10), LINE_SPACE varchar(1), CONDENSED varchar(1), "                   \
    "PAGE_FOOTER1 varchar(50), PAGE_FOOTER2 varchar(50), PAGE_FOOTER3 varchar(50), "                \
    "REPORT_FOOTER3 varchar(50), RECORDID_COLUMN numeric(" rid "), FILTER_EXPRESSION varchar(50), " \
    "FACTOR numeric(" fac "), PRINT_LOGO varchar(1), HEADING_LINE_SPACE varchar(1), "               \
    "DETAILS_IN_FOOTER varchar(1), NEXT_QUERYNAME varchar(20), TRANSID varchar(10), "               \
    "PRINTER_NAME varchar(250), REPORT_STYLE varchar(1), PRINT_INDEXPAGE varchar(1), "              \
    "HIDDEN varchar(1), ABSOLUTE_CHECK varchar(1), HEADING_COLOR varchar(50), "                     \
    "HEADING1_FONT varchar(50), HEADING2_FONT varchar(50), HEADING3_FONT varchar(50), "             \
    "ODD_COLOR varchar(50), EVEN_COLOR varchar(50), ROW_HEIGHT numeric(2), FIXED_ROWS numeric(2), " \
    "PAPER_SIZE varchar(10), SOURCE_KEY varchar(15), ORIENTATION varchar(10), "                     \
    "NO_OF_COPIES numeric(3), OPEN_FORM varchar(10), EXTRACT_DATA varchar(20), "                    \
    "BEFORE_FILL varchar(20), CLICK varchar(15), DBLCLICK varchar(15), HIDE_FIRSTCOL varchar(1), "  \
    "HIDE_COLUMN_LINES varchar(1), HEAD_ROWCOLOR varchar(50), HEAD_ROWFONT varchar(50), "           \
    "SH_GRAPH varchar(10), FITTOPAGE varchar(10), VIEWTYPE varchar(15), header_align varchar(10), " \
    "footer_align varchar(10), parrange numeric(2), Caching_Type varchar(15), Page_Size numeric(4), " \
    "ptable varchar(30)"

// dec goes inside the parentheses of DECIMALS, and colorfont is a pair of whole columns in one
// literal. Both may hold a comma because they are string literals, which the preprocessor does not
// split. In the finished list SplitItems keeps 10,0 together, as that comma lies inside
// parentheses, and splits the colour and font pair.
#define QV_IVIEWCOLS(dec, colorfont)                                                               \
    "INAME varchar(8), ICAPTION varchar(250), F_NAME varchar(50), F_CAPTION varchar(250), "         \
    "QUERY_NAME varchar(20), DECIMALS numeric(" dec "), DATATYPE varchar(1), HIDDEN varchar(1), "   \
    "EXPRESSION varchar(1000), RUNNING_TOTAL varchar(1), DISPLAY_TOTAL varchar(1), "                \
    "NO_REPEAT varchar(1), APPLY_COMMA varchar(1), SET_FACTOR varchar(1), ALIGNMENT varchar(10), "  \
    "COL_SEPERATOR varchar(1), ZERO_OFF varchar(1), " colorfont ", DOS_GRAPHICMODE varchar(20), "   \
    "LINESPACE varchar(50), BEFORE_FILL varchar(50), CLICK varchar(20), DBLCLICK varchar(20), "     \
    "TABLE_NAME varchar(20), SEARCH_NAME varchar(20), GROUP_NO numeric(5), "                        \
    "GROUP_HEADING varchar(20), COLUMN_WIDTH numeric(4), DISP_EXPR varchar(500), "                  \
    "COMPUTE_POST varchar(1), SET_CELLFONT varchar(1000), ColCat varchar(10), ordno numeric(3)"
// The generic list, for MySQL and PostgreSQL, with COLOR ahead of FONT. The other two types put
// FONT first, and Microsoft SQL Server also widens COLOR from 20 to 50 characters. Its precision
// 10,0 means the same as the plain 10 of the others, as the scale defaults to 0.
const char* const kIviewColsColorFirst = QV_IVIEWCOLS("10,0", "COLOR varchar(20), FONT varchar(50)");

// first is the name of the leading column and num the type it shares with SOURCEID. The name
// changes between the MS1 and SS1 tables, the type between numeric and Oracle's integer. MapType
// leaves integer alone, while a numeric passed here would turn into number on Oracle.
#define QV_APPMGR(first, num)                                                                      \
    first " " num ", CANCEL char(1), SOURCEID " num ", MAPNAME varchar(20), USERNAME varchar(50), " \
          "MODIFIEDON datetime, CREATEDBY varchar(50), CREATEDON datetime, WKID varchar(15), "      \
          "APP_LEVEL numeric(3), APP_DESC numeric(1), APP_SLEVEL numeric(3), "                      \
          "CANCELREMARKS varchar(150), WFROLES varchar(250)"

#define QV_HOMEBUILD_HEAD                                                                          \
    "HOMEBUILD_ID %id, TITLE varchar(255), WIDGET_TYPE varchar(255), CONTENT text, "                \
    "TARGET varchar(255), IS_PRIVATE varchar(1) default 'N', CREATED_BY varchar(255), "             \
    "UPDATED_BY varchar(255), RESPONSIBILITY varchar(255), IS_DELETED varchar(1) default 'N', "     \
    "IS_LOCK varchar(1) default 'N', ORDER_BY %ordby, "
// Closing columns shared by the home builder tables. The %now default fills both stamps when a row
// is inserted and does nothing on an update, so UPDATED_ON moves on just when the updating
// statement sets it.
#define QV_HOMEBUILD_TAIL "CREATED_ON %now, UPDATED_ON %now, IS_MIGRATED varchar(1) default 'N'"
// On MS SQL and MySQL the content column is TEXT, not the long-text mapping.
#define QV_HOMEBUILD_SAVED(content)                                                                \
    "HOMEBUILD_ID %id, TITLE varchar(255), WIDGET_TYPE varchar(255), CONTENT " content ", "         \
    "TARGET varchar(255), IS_PRIVATE varchar(1) default 'N', CREATED_BY varchar(255), "             \
    "UPDATED_BY varchar(255), RESPONSIBILITY varchar(255), IS_DELETED varchar(1) default 'N', "     \
    "IS_LOCK varchar(1) default 'N', ORDER_BY %ordby, is_publish varchar(1) default 'N', "          \
    "PARENT_HOMEBUILD_ID %intn, " QV_HOMEBUILD_TAIL
// The same columns as QV_HOMEBUILD_SAVED without is_publish and PARENT_HOMEBUILD_ID. Microsoft SQL
// Server passes !TEXT, which MapType turns into TEXT; a bare text would become varchar(max). The
// %id marker brings the primary key with it, and the responsibility table's foreign key depends on
// that key.
#define QV_HOMEBUILD_MASTER(content)                                                               \
    "HOMEBUILD_ID %id, TITLE varchar(255), WIDGET_TYPE varchar(255), CONTENT " content ", "         \
    "TARGET varchar(255), IS_PRIVATE varchar(1) default 'N', CREATED_BY varchar(255), "             \
    "UPDATED_BY varchar(255), RESPONSIBILITY varchar(255), IS_DELETED varchar(1) default 'N', "     \
    "IS_LOCK varchar(1) default 'N', ORDER_BY %ordby, " QV_HOMEBUILD_TAIL
// attributes is the type of the ATTRIBUTES column alone. On Microsoft SQL Server it is given as
// !TEXT and stays TEXT, while SQLTEXT and TABLETEXT in the same table are mapped to varchar(max).
// WIDGET_ID is the key that QV_WIDGET_RESPONSIBILITY refers to.
#define QV_WIDGET(attributes)                                                                      \
    "WIDGET_ID %id, WIDGET_TYPE varchar(50), SUB_TYPE varchar(50), TITLE varchar(255), "            \
    "SQLTEXT text, TABLETEXT text, ATTRIBUTES " attributes ", CREATED_BY varchar(255), "            \
    "CREATED_ON %now, UPDATED_ON %now, CHARTTYPE varchar(45), IS_MIGRATED varchar(1) default 'N'"

// Puts the foreign key in the column definition itself. MapColumnList replaces the {q:...}
// placeholder with the qualified table name before the list is split. The target table must exist
// before this one is created, and deleting a target row deletes its responsibility rows too. INT
// matches the INT IDENTITY that %id gives the target's key.
#define QV_MSSQL_RESPONSIBILITY(col, target)                                                       \
    col " INT REFERENCES {q:" target "}(" col ") ON DELETE CASCADE, RESPONSIBILITY varchar(255), "  \
        "RESPONSIBILITY_ID INT"
// The same link written as a separate table constraint, because several MySQL releases accept an
// inline REFERENCES clause without enforcing it. type must fit what %id yields for the target:
// INT(10) on MySQL, integer on PostgreSQL, where serial is an integer column. idtype concerns
// RESPONSIBILITY_ID alone and is free of that rule.
#define QV_KEYED_RESPONSIBILITY(col, type, target, idtype)                                        \
    col " " type ", FOREIGN KEY (" col ") REFERENCES {q:" target "}(" col ") ON DELETE CASCADE, "   \
        "RESPONSIBILITY varchar(255), RESPONSIBILITY_ID " idtype

// v is the character type and b a length unit put before the closing parenthesis: varchar with an
// empty b gives varchar(30), VARCHAR2 with " BYTE" gives VARCHAR2(30 BYTE). With BYTE a name with
// multi-byte letters uses up its length sooner. The two datetime columns are not arguments and
// still go through MapType, so Oracle gets date.
#define QV_QVMAUDIT(v, b)                                                                          \
    "SESSIONID " v "(30" b "), USERNAME " v "(50" b "), LOGINTIME datetime, STATUS " v "(20" b "), " \
    "REASON " v "(150" b "), OTHER " v "(200" b "), LOGOUTTIME datetime, NOLOGOUT " v "(1" b ")"

// Everything that differs by type is an argument, and none of the date types passed in is a word
// MapType knows, so they reach the server as written. DATE holds no time of day on MySQL and
// Microsoft SQL Server, holds seconds on Oracle, and PostgreSQL gets TIMESTAMP; comparisons on
// these stamps have to allow for that.
#define QV_APPSEARCH(ch, v, b, dt, n)                                                              \
    "CANCEL " ch ", SOURCEID INTEGER, MAPNAME " v "(20" b "), USERNAME " v "(50" b "), "            \
    "MODIFIEDON " dt ", CREATEDBY " v "(50" b "), CREATEDON " dt ", WKID " v "(15" b "), "          \
    "APP_LEVEL " n "(3), APP_DESC " n "(1), APP_SLEVEL " n "(3), CANCELREMARKS " v "(150" b "), "   \
    "WFROLES " v "(250" b "), HLTYPE " v "(10" b "), STRUCTNAME " v "(50" b "), "                   \
    "SEARCHTEXT " v "(500" b "), PARAMS " v "(500" b "), QVP_APPSEARCH_DATAID " n "(16)"

// lineno is a whole column, not just a type, because LINENO is a reserved word in Microsoft SQL
// Server and has to be written [Lineno] there. Oracle passes !varchar(1000) for emaildet, so that
// column keeps the word varchar while its neighbours become varchar2.
#define QV_EMAILEXCEPTION(emaildet, lineno)                                                        \
    "Id varchar(100), Transid varchar(5), Recordid numeric(15), IviewName varchar(10), "            \
    "EMailDet " emaildet ", " lineno ", ErrorMsg varchar(1000)"
// lineno is again a complete column, for the same reserved word. Microsoft SQL Server passes
// [Lineno] numeric(5,0), and the other types share the plain spelling.
#define QV_PRINTEXCEPTION(lineno)                                                                  \
    "Id varchar(100), Transid varchar(5), Recordid numeric(15), IviewName varchar(10), "            \
    "FormNames varchar(200), FileName varchar(500), " lineno ", ErrorMsg varchar(1000)"

// Columns before the run where Oracle's order differs: the generic list goes on with status,
// starttime, endtime and schjobid, Oracle's with the three others first and status last. The text
// ends in a comma and a blank, ready for that run.
#define QV_APIJOB_HEAD                                                                             \
    "jobid varchar(100), requestid varchar(50), url varchar(500), servicename varchar(50), "        \
    "method varchar(10), requeststr text, params varchar(2000), bparams varchar(2000), "            \
    "header varchar(2000), responsestr text, "
// Columns after the run that differs by type. The callers put the comma before it, and nothing may
// follow without a new one. A column to be added for all types belongs here or in the head; one
// added to the middle run has to be written twice.
#define QV_APIJOB_TAIL                                                                             \
    "sessionid varchar(30), username varchar(50), context varchar(10), "                            \
    "act_script_name varchar(100), bodyparamstr varchar(2000), formdatastr varchar(2000), "         \
    "formdatafiles varchar(2000), formurlencode varchar(2000), AuthStr varchar(2000)"

// The job tables of the jobs and imports, per type as they are written there.
#define QV_EXPORTJOBS(v, dt, rec)                                                                  \
    "JobId " v "(50), JobDate " dt ", TaskName " v "(25), DataSource " v "(25), Owner " v "(50), "  \
    "iviewname " v "(10), tstructname " v "(5), recordid " rec ", starttime " dt ", endtime " dt    \
    ", status " v "(1000)"
// n is the numeric type; v and b work as in QV_QVMAUDIT. FileFromTable is written without b, so on
// Oracle its length unit comes from the session's length setting instead of being fixed to bytes.
// THREADCOUNT is a character column here but a number in QV_IMPORTJOBS, so copying a definition
// into a job converts the value.
#define QV_IMPORTDEF(v, b, n)                                                                      \
    "ACTNAME " v "(30" b "), TTRANSID " v "(5" b "), TRANSCAPTION " v "(100" b "), TEXTQUALIFIER " v \
    "(1" b "), MAPINFILE " v "(1" b "), BGACT " v "(1" b "), HEADERROWS " n "(2), PRIMARYFIELD " v   \
    "(50" b "), GROUPFIELD " v "(50" b "), FIELDSEPERATOR " v "(1" b "), MAPFIELDS " v "(4000" b     \
    "), DBDIRPATH " v "(200" b "), FILEPATH " v "(200" b "), THREADCOUNT " v "(3" b "), PROCNAME " v \
    "(100" b "), BINDTOTSTRUCT " v "(1" b "), STDCOLUMNWIDTH " n "(4), IGNOREFLDEXCEPTION " v "(1" b \
    "), ONLYAPPEND " v "(1" b "), TRANSID " v "(5" b "), IMPPROCESSMODE " n "(1), FileFromTable " v  \
    "(1)"
// dt is the date type: DATETIME is mapped further by MapType, while Oracle's DATE and PostgreSQL's
// TIMESTAMP(0) pass unchanged. THREADCOUNT has two digits, which sets 99 as the highest thread
// count a job row can hold.
#define QV_IMPORTJOBS(v, b, n, dt)                                                                 \
    "JOBID " v "(30" b "), JOBDATE " dt ", ACTNAME " v "(30" b "), TTRANSID " v "(5" b "), "         \
    "DBDIRPATH " v "(250" b "), FILEPATH " v "(250" b "), FILENAME " v "(100" b "), THREADCOUNT " n \
    "(2), IP " v "(15" b "), USERNAME " v "(20" b "), STATUS " v "(500" b "), UNAME " v "(20" b     \
    "), ORDSEQ " n "(3), TRANSID " v "(5" b ")"
// Shared by the generic, the Oracle and the pg_ entry, which differ just in type words. STATUS
// holds 4000 characters in general and 4000 bytes on Oracle, so a long status text with multi-byte
// letters can be too long there while it fits elsewhere.
#define QV_SCRIPTJOBS(v, b, dt)                                                                    \
    "JOBID " v "(50" b "), SCRIPTNAME " v "(50" b "), USERNAME " v "(50" b "), STARTTIME " dt       \
    ", ENDTIME " dt ", STATUS " v "(4000" b "), JOBDATE " dt ", PARAMSNAMEVALUE " v "(1000" b ")"
// lt is the type of BODY. A plain text is mapped, for example to varchar(max) on Microsoft SQL
// Server, whereas Oracle's CLOB is unknown to MapType and stays CLOB instead of the nclob that
// text would give. JOBID is a number and SJOBID a character column, so the two cannot stand in for
// each other.
#define QV_MAILJOBS(v, n, dt, lt)                                                                  \
    "MAILTO " v "(1000), MAILCC " v "(1000), SUBJECT " v "(1000), BODY " lt ", RECIPIENTCATEGORY " v \
    "(500), ENQUIRYNO " v "(30), ATTACHMENTS " v "(1000), IVIEWNAME " v "(10), IVIEWPARAMS " v      \
    "(500), TRANSID " v "(10), RECORDID " n "(16), STATUS " n "(2), ERRORMESSAGE " v "(500), "      \
    "SENTON " dt ", JOBID " n "(15), JOBDATE " dt ", MAILBCC " v "(1000), SJOBID " v "(50)"
// reccnt is the type of the record counter: INT in MySQL's own list, a six-digit number in the
// others. There a count above 999999 does not fit the column. The argument holds a comma in
// NUMERIC(6,0), which is harmless inside a string literal and inside parentheses.
#define QV_REPOSTGENMAPS(v, dt, reccnt)                                                            \
    "JobId " v "(50), JobDate " dt ", Transid " v "(5), Caption " v "(200), Genmaps " v "(1000), "  \
    "FromDt " dt ", ToDt " dt ", PostChildGenmaps " v "(1), RecCnt " reccnt ", Status " v "(1000)"
// Detail rows that belong to a QV_REPOSTGENMAPS job through JobId, which has the same length of 50
// in both. No foreign key ties them together, so removing a job leaves its details unless they are
// deleted too.
#define QV_REPOSTDETAILS(v, n)                                                                     \
    "JobId " v "(50), Transid " v "(5), Genmap " v "(100), RecordId " n "(15), Action " v "(1), "   \
    "Status " v "(1), ErrMsg " v "(2000)"

// The key finds an entry and the name is what the server sees, so two entries may share a name:
// qvlanguage_unicode also makes qvlanguage, and the pg_ keys make the job tables under their usual
// names. Keys must be unique in exact case, as the first match wins. An override replaces the
// whole column list, so a new column has to be added to the generic list and to every override of
// that entry. An entry alone creates nothing; a list builder has to ask for its key.
const TTableDef kTables[] = {
    // ---- Definition tables ----------------------------------------------------------------------
    {"searchdef", "searchdef", "transid varchar(50), username varchar(30), props text, primary key (transid,username)"},
    {"tstructs", "tstructs",
     "name varchar(15), caption varchar(50), props blob, blobno numeric(3), " QV_AUDIT
     ", workflow varchar(1), primary key (name,blobno)"},
    {"iviews", "iviews",
     "name varchar(15), caption varchar(50), props text, blobno numeric(3), " QV_AUDIT ", primary key (name,blobno)"},
    // maxlogintry, roletype and Qvtasks.active: every upgraded application has them (the steps of
    // 8.2.4.0, 7.7.5.0 and 9.0), and roles or settings exported from one must import into a new one.
    {"qvprops", "qvprops",
     "name varchar(15), caption varchar(50), props text, blobno numeric(3), " QV_AUDIT
     ", maxlogintry numeric(2), primary key (name,blobno)"},
    T("qvpages", "qvpages",
     "name varchar(15), caption varchar(50), props text, blobno numeric(3), img varchar(50), visible char(1), "
     "type char(1), parent varchar(15), ordno numeric(5), levelno numeric(5), " QV_AUDIT
     ", category varchar(30), pagetype varchar(15), INTVIEW varchar(1), webenable varchar(1), shortcut varchar(30), "
     "icon varchar(100), websubtype varchar(15), workflow varchar(5), primary key (name,blobno)").Ora("name varchar(15), caption varchar(50), props text, blobno numeric(3), img varchar(50), visible char(1), "
               "type char(1), parent varchar(15), ordno numeric(5), levelno numeric(5), " QV_AUDIT
               ", category varchar(30), pagetype varchar(15), INTVIEW varchar(1), webenable char(1), "
               "shortcut varchar(30), icon varchar(100), websubtype varchar(15), workflow varchar(5), "
               "primary key (name,blobno)"),
    {"prints", "prints",
     "name varchar(25), sname varchar(25), template blob, printdoctype varchar(20), caption varchar(25), "
     "blobno numeric(3), primary key (name,blobno)"},
    {"printprops", "printprops",
     "name varchar(25), caption varchar(25), blobno numeric(3), props text, " QV_AUDIT ", primary key (name,blobno)"},
    {"qvptree", "qvptree",
     "name varchar(50), caption varchar(50), props text, blobno numeric(3), " QV_AUDIT ", primary key (name,blobno)"},
    {"qvptreeviews", "qvptreeviews",
     "vname varchar(50), viewname varchar(50), treename varchar(50), applyon varchar(1), img varchar(75), "
     "type varchar(1)"},
    {"qvptreeviewdetails", "qvptreeviewdetails",
     "viewname varchar(50), tstruct_node varchar(50), treename varchar(50), iviewname varchar(50), img varchar(75), "
     "type varchar(1)"},
    {"formsize", "formsize",
     "username varchar(30), formname varchar(16), tlhw varchar(25), primary key (username,formname)"},
    {"PDFPROPS", "PDFPROPS",
     "NAME varchar(50), CAPTION varchar(50), BLOBNO numeric(2), PROPS text, UPDATEDON varchar(25), "
     "CreatedOn varchar(25), ImportedOn varchar(25), CreatedBy varchar(25), UpdatedBy varchar(25), "
     "ImportedBy varchar(25), READONLY varchar(1), UPDUSERNAME varchar(25), TRANSID varchar(5)"},
    {"images", "images",
     "name varchar(50), img blob, blobno numeric(3), updatedon varchar(50), imgcount numeric(3), "
     "primary key (name,blobno)"},
    T("lviews", "lviews", kLviewsTransidFirst).Ms(kLviewsTransidLast).Ora(kLviewsTransidLast),
    {"qvlanguage", "qvlanguage",
     "lngname varchar(25), sname varchar(16), fontname varchar(30), fontsize numeric(3), compname varchar(50), "
     "compcaption varchar(300), comphint varchar(300), dispname varchar(75), primary key (sname,lngname,compname)"},
    {"qvlanguage_unicode", "qvlanguage",
     "lngname varchar(25), sname varchar(16), fontname varchar(30), fontsize numeric(3), compname varchar(50), "
     "compcaption nvarchar(300), comphint nvarchar(300), dispname nvarchar(75), "
     "primary key (sname,lngname,compname)"},
    {"qvpdflanguage", "qvpdflanguage",
     "lngname varchar(25), sname varchar(16), fontname varchar(30), fontsize numeric(3), compname varchar(25), "
     "compcaption varchar(100), comphint varchar(1), primary key (sname,lngname,compname)"},
    {"qvscheduler", "qvscheduler",
     "name varchar(15), caption varchar(50), props text, blobno numeric(3), updusername varchar(25), mwd numeric(1), "
     "dys varchar(100), schedule varchar(15), time varchar(15), updatedon varchar(25), readonly varchar(1), "
     "createdon varchar(25), createdby varchar(25), importedon varchar(25), importedby varchar(25), "
     "updatedby varchar(25), primary key (name,blobno)"},
    {"PDFIMAGE", "PDFIMAGE", "NAME varchar(50), PDFNAME varchar(50), IMG blob, BLOBNO numeric(3)"},
    {"QVGRAPHSETTING", "QVGRAPHSETTING",
     "NAME varchar(15), GRAPHSTYLE numeric(1), BARSTYLE varchar(255), BARPOSITION numeric(1), BOTTOMAXIS numeric(4), "
     "LEFTAXIS numeric(4), ROTATION numeric(4), DVALUE numeric(4), XLABELANGLE numeric(4), "
     "HORIZONTALLINES numeric(1), VERTICALLINES numeric(1), SHOWLEGEND numeric(1), VIEW3D numeric(1), "
     "MARKS numeric(1), LEGENDPOSITION numeric(1), lEGENDVALUES numeric(1), MARKSTYLE numeric(1), "
     "PIECIRCLED numeric(1), PIEPATTERN numeric(1), FORMHEIGHT numeric(6), FORMWIDTH numeric(6), "
     "FORMTOP numeric(6), FORMLEFT numeric(6), " QV_FONTCOLS("XAXISF") ", " QV_FONTCOLS("XCAPTIONF") ", "
     QV_FONTCOLS("YAXISF") ", " QV_FONTCOLS("YCAPTIONF") ", " QV_FONTCOLS("TITLEF") ", " QV_FONTCOLS("LEGENDF")
     ", BARCOLOR varchar(100), LINECOLOR varchar(100), AREACOLOR varchar(100), XCAPTION varchar(100), "
     "YCAPTION varchar(100), TITLE varchar(100), LEGENDDRAWING numeric(1), LEGENDTEXTSTYLE numeric(1), "
     "HORIZLINEWIDTH numeric(3), HORIZLINECOLOR varchar(25), HLINESTYLE numeric(1), VERTLINEWIDTH numeric(3), "
     "VERTLINECOLOR varchar(25), VLINESTYLE numeric(1), PIEROTATIONSPEED numeric(5), INVERTYAXIS numeric(1), "
     "INVERTXAXIS numeric(1), SHOWTOOLBAR numeric(1), SHOWSETTINGBAR numeric(1), FORMBORDERSTYLE numeric(1)"},
    {"QVGRAPHCOLS", "QVGRAPHCOLS",
     "NAME varchar(15), XAXISCOLUMN varchar(25), YAXISCOLUMN varchar(25), GROUPBYCOLUMN varchar(25), "
     "FILTERCOLUMN varchar(25)"},
    {"qvcustomviews", "qvcustomviews",
     "name varchar(25), caption varchar(25), props text, blobno numeric(3), " QV_AUDIT
     ", username varchar(30), transid varchar(30), primary key (name,username,transid,blobno)"},
    {"fillgriddef", "fillgriddef", "transid varchar(5), fg_name varchar(50), formsize varchar(30), colsize varchar(150)"},
    {"QvWorkflow", "QvWorkflow",
     "name varchar(10), caption varchar(25), rname varchar(15), props text, blobno numeric(3), " QV_AUDIT
     ", wno numeric(4), appemail varchar(1), mailcontent %mstext, chkms varchar(1), url varchar(200), "
     "mailsub varchar(200), attach varchar(75), auth varchar(1), primary key (name)"},
    {"QvAttachWorkflow", "QvAttachWorkflow",
     "wkid varchar(15), transid varchar(5), wf_condition text, condtext text, blobno numeric(3), "
     "updatedon varchar(25), readonly varchar(1), updusername varchar(25), wf_edit varchar(1), wf_cancel varchar(1), "
     "subtype varchar(50), wf_reapproval varchar(1), constraint pk__qvattach_wkidtransid primary key (wkid,transid)"},
    {"qvpagedetail", "qvpagedetail", "name varchar(15), sname varchar(15), stype varchar(1)"},
    {"popupsizes", "popupsizes", "name varchar(5), tlhw varchar(25)"},
    {"qvlangsource", "qvlangsource",
     "LANGNAME varchar(15), FONTCHARSET varchar(25), FONTNAME varchar(25), FONTSIZE numeric(3)"},
    {"printprms", "printprms", "iview varchar(30), prms varchar(250), primary key (iview)"},
    {"REDIROZOZEDUR", "REDIROZOZEDUR", "CAPTION varchar(50), DESIGN blob, BLOBNO numeric(3)"},
    {"DOZURILINK", "DOZURILINK", "TRANSID varchar(15), CAPTION varchar(50), OUTPUT varchar(50), EFONT varchar(1)"},
    // The report links under the name the mail and the definition store read, and that the
    // upgrade makes; DOZURILINK stays as the list has always made it.
    {"QVFASTLINK", "QVFASTLINK", "TRANSID varchar(15), CAPTION varchar(50), OUTPUT varchar(50), EFONT varchar(1)"},
    {"Qviconmenu", "Qviconmenu",
     "parentPageName varchar(50) NOT NULL, iconName varchar(50) NULL, primary key (parentPageName)"},
    {"Qvmyviews", "Qvmyviews",
     "viewname varchar(50) NOT NULL, iname varchar(10) NOT NULL, username varchar(50) NOT NULL, params text NULL, "
     "filtercond text NULL, sortcond varchar(50) NULL, hiddencols text NULL"},
    T("QvQuickLinks", "QvQuickLinks",
     "QvQuickLinksID numeric, Name varchar(100), LinkName varchar(100), LinkURL varchar(100), IconURL varchar(100), "
     "LinkType varchar(100)").Ms("QvQuickLinksID int, Name varchar(100), LinkName varchar(100), LinkURL varchar(100), "
              "IconURL varchar(100), LinkType varchar(100)"),

    // ---- Structure and iview tables -------------------------------------------------------------
    {"qvrelations", "qvrelations",
     "mstruct varchar(5), dstruct varchar(5), mfield varchar(50), dfield varchar(50), rtype varchar(2)"},
    T("qvschema", "qvschema", "transid varchar(5), tablename varchar(64), schemaname varchar(25)").Ms("transid varchar(5), tablename varchar(128), schemaname varchar(25)").Ora("transid varchar(5), tablename varchar(30), schemaname varchar(25)").Pg("transid varchar(5), tablename varchar(128), schemaname varchar(25)"),
    {"qvpselectionc", "qvpselectionc", "selection varchar(25)"},
    {"qvpselectionn", "qvpselectionn", "selection numeric(5)"},
    {"qvpselectiond", "qvpselectiond", "selection datetime"},
    {"qvpflds", "qvpflds",
     "tstruct varchar(5), itype varchar(50), fname varchar(50), caption varchar(100), datatype varchar(50), "
     "datawidth numeric(5,0), flddecimal numeric(2,0), modeofentry varchar(50), expression varchar(3500), "
     "valexpr varchar(1000), srctf varchar(100), purpose varchar(3000), fldsql %mstext, srcfld varchar(50), "
     "hidden varchar(1), readonly varchar(1), savevalue varchar(1), dcname varchar(5), ordno numeric(4,0), "
     "CustomDataType varchar(15), stype varchar(1), AllowEmpty varchar(1), AllowDuplicate varchar(1), "
     "TabStop varchar(1), SetCarry varchar(1), ApplyComma varchar(1), OnlyPositive varchar(1), "
     "ClientValidate varchar(1), Mask varchar(25), Pattern varchar(25), Hint varchar(50), PWordChar varchar(1), "
     "SrcKey varchar(1), SgWidth varchar(50), SgHeight numeric(5), CField varchar(50), SrcTrans varchar(5), "
     "SCol numeric(2), AutoSelect varchar(1), LinkField varchar(50), Suggestive varchar(1), CType varchar(11), "
     "DispType varchar(1), Sep varchar(1), Font varchar(35), Color varchar(20), RefreshOnSave varchar(1), "
     "SearchSQL varchar(4000), DispDet varchar(500), DepFlds varchar(3000), ParentFlds varchar(3000), "
     "ListValues varchar(300), AutoGenDet varchar(250), TableName varchar(50), Asgrid varchar(1), frmno numeric(2), "
     "tlhw varchar(20), lbltlhw varchar(20), runtimefld varchar(1), applyrule varchar(1), " QV_TAIL
     ", encrypted varchar(1), masking varchar(100), lastcharmask varchar(100), firstcharmask varchar(100), "
     "maskchar varchar(1), maskroles varchar(1000), customdecimal varchar(1), displaytotal varchar(1)"},
    {"qvpdc", "qvpdc",
     "tstruct varchar(5), dname varchar(10), caption varchar(100), tablename varchar(50), asgrid varchar(1), "
     "allowchange varchar(1), allowempty varchar(1), popup varchar(1), dcno numeric(2,0), Addrow varchar(1), "
     "DeleteRow varchar(1), " QV_TAIL ", purpose varchar(2000)"},
    {"qvpmdmaps", "qvpmdmaps",
     "tstruct varchar(5), mname varchar(10), caption varchar(100), extended varchar(1), mastrans varchar(50), "
     "masfld varchar(50), detfld varchar(50), msrcfld varchar(50), dtlsrcfld varchar(50), mastable varchar(50), "
     "updatetype varchar(10), ctrlfield varchar(50), mdappend varchar(1), initondel varchar(1), maptext %mstext, "
     "purpose %mstext, onapprove varchar(1), onreject varchar(1), " QV_TAIL ", masdec numeric(2)"},
    {"qvpfillgrid", "qvpfillgrid",
     "tstruct varchar(5), fgname varchar(50), caption varchar(100), fgsql %mstext, fromiview varchar(1), "
     "tardc varchar(5), multiselect varchar(1), autoshow varchar(1), srcdc varchar(5), validat varchar(1), "
     "exeonsave varchar(1), firmbind varchar(1), selecton varchar(15), footer varchar(200), valexpr varchar(200), "
     "addrows varchar(30), purpose varchar(2000), GFld varchar(50), " QV_TAIL ", PList varchar(200)"},
    {"qvpfgdtl", "qvpfgdtl",
     "tstruct varchar(5), fgname varchar(50), srcfld varchar(50), tarfld varchar(50), caption varchar(50)"},
    {"qvpgenmaps", "qvpgenmaps",
     "tstruct varchar(5), gname varchar(20), caption varchar(100), targettstr varchar(30), basedondc varchar(5), "
     "ctrlfldname varchar(50), active varchar(1), qvpschema varchar(50), onpost %mstext, purpose %mstext, "
     "onapprove varchar(1), " QV_TAIL ", onreject varchar(1)"},
    {"qvpgenmapdtl", "qvpgenmapdtl",
     "tstruct varchar(20), gname varchar(20), tarfld varchar(50), srcfld varchar(50), trow numeric(2,0), "
     "srow numeric(2,0), control varchar(50), dgroup varchar(50), dtype varchar(6), ord numeric(2,0), id varchar(1)"},
    T("IVIEWMAIN", "IVIEWMAIN", QV_IVIEWMAIN("5", "5", "17", "5")).Ora(QV_IVIEWMAIN("2", "2", "15", "3")),
    T("IVIEWCOLS", "IVIEWCOLS", kIviewColsColorFirst).Ms(QV_IVIEWCOLS("10", "FONT varchar(50), COLOR varchar(50)")).Ora(QV_IVIEWCOLS("10", "FONT varchar(50), COLOR varchar(20)")),
    {"IVIEWSUBTOTALS", "IVIEWSUBTOTALS",
     "INAME varchar(8), KEY_COLUMN varchar(100), HEADER varchar(250), FOOTER varchar(250), CAPTION varchar(250), "
     "SUBTOTAL_ORDER varchar(10), LINE_SPACE varchar(1), PAGESKIP varchar(1), Total_Ontop varchar(1), "
     "Header_color varchar(15), Footer_color varchar(15), ordno numeric(3)"},
    {"IVIEWBUTTONS", "IVIEWBUTTONS",
     "INAME varchar(8), BUTTON_NAME varchar(50), CAPTION varchar(250), HINT varchar(250), TYPE varchar(10), "
     "IMG varchar(20), POSITION varchar(10), FLAT varchar(10), SNAME varchar(20), BCONTAINER varchar(50), "
     "ACTION varchar(20), BTASK varchar(20), BDEF varchar(10), CAT varchar(10), BPARENT varchar(20), "
     "TLHW varchar(30), FONT varchar(150), down varchar(10), PTYPE varchar(10), BCOLOR varchar(15), "
     "BFILE varchar(50), BALIGN varchar(10), ordno numeric(3)"},
    {"IVIEWCOMPS", "IVIEWCOMPS",
     "iname varchar(8), LOCALNUM numeric(4), ABTN numeric(4), VUPD varchar(1), PNL_HEIGHT numeric(4)"},
    {"IVIEWPARAMS", "IVIEWPARAMS",
     "INAME varchar(8), PNAME varchar(50), PCAPTION varchar(250), QUERY_NAME varchar(50), DTYPE varchar(1), "
     "SUGGESTIVE varchar(1), EXP varchar(250), VAL_EXP varchar(250), HIDDEN varchar(1), DECIMALS numeric(10), "
     "VALUE varchar(100), MOE varchar(20), SCRIPTTEXT text, BLOBNO numeric(3), MULTISELECT varchar(1), "
     "DYNAMIC_PARAM varchar(1), SAVE_VALUE varchar(1), DEPS varchar(20), PORD numeric(2), param_width numeric(4), "
     "clrcache varchar(1), Picklist_cols varchar(250), ordno numeric(3)"},
    {"IVIEWSQL", "IVIEWSQL",
     "INAME varchar(8), SCRIPTTEXT text, TYPE varchar(20), TASK varchar(10), BLOBNO numeric(3), "
     "RELATION_FIELD varchar(20), cat varchar(5), sname varchar(10), ordno numeric(2)"},
    {"IVIEWHYPLINK", "IVIEWHYPLINK",
     "INAME varchar(10), HYPNAME varchar(10), SNAME varchar(20), HYPSOURCE varchar(20), POPUP varchar(1), "
     "HYPREFRESH varchar(1), LOADNAME varchar(1), ordno numeric(3)"},
    {"IVIEWHYPPARVAL", "IVIEWHYPPARVAL",
     "INAME varchar(10), HYPNAME varchar(10), FIELD varchar(20), PARVALUE varchar(20)"},
    {"Qvp_CustomTypes", "Qvp_CustomTypes",
     "TypeName varchar(15), DataType varchar(10), Width numeric(4), Deci numeric(2)"},
    {"QvpPopDc", "QvpPopDc",
     "tstruct varchar(5), dcname varchar(10), frameno numeric(2), PARENT varchar(5), parentfield varchar(50), "
     "heading varchar(50), popcond varchar(75), autoshow varchar(1), autofill text, firmbind varchar(1), "
     "keycols varchar(50), dispfield varchar(25), sumformat varchar(75), delimiter varchar(1), addrow varchar(1), "
     "ShowButtons varchar(30)"},
    {"Qvp_AppMgr", "Qvp_AppMgr", "TSTRUCT varchar(5), FNAME varchar(25)"},
    T("Qvp__AppMgrMS1", "Qvp__AppMgrMS1", QV_APPMGR("Qvp__AppMgrMS1ID", "numeric")).Ora(QV_APPMGR("Qvp__AppMgrMS1ID", "integer")),
    T("Qvp__AppMgrSS1", "Qvp__AppMgrSS1", QV_APPMGR("Qvp__AppMgrSS1ID", "numeric")).Ora(QV_APPMGR("Qvp__AppMgrSS1ID", "integer")),
    {"QvpTStructs", "QvpTStructs",
     "TStruct varchar(5), Caption varchar(50), SaveCtrlFld varchar(50), DelCtrlFld varchar(50), "
     "TrackChanges varchar(1), Attach varchar(1), SearchCond varchar(1000), ListView varchar(1), "
     "SchemaName varchar(25), WorkFlow varchar(1), Purpose %mstext, Traceability varchar(1), AllFlds varchar(1), "
     "TrackFlds varchar(2500), AllUsers varchar(1), TrackUsers varchar(4000), " QV_TAIL ", updatedon varchar(25)"},
    {"qvp_formload", "qvp_formload",
     "tstruct varchar(5), context varchar(20), fieldname varchar(30), fldsql varchar(4000), frmno numeric(3), "
     "active varchar(5), userdefined varchar(5)"},
    {"qvp_dependent", "qvp_dependent",
     "tstruct varchar(5), parentfield varchar(30), childfield varchar(30), dependenttype varchar(5), "
     "frmno numeric(3), fldsql varchar(4000), active varchar(5), userdefined varchar(5)"},
    {"qvp_params", "qvp_params",
     "tstruct varchar(5), context varchar(20), childfield varchar(30), paramname varchar(30), paramtype varchar(30), "
     "allrows varchar(5), frmno numeric(3), fldsql varchar(4000), active varchar(5), userdefined varchar(5), "
     "dirparam varchar(1)"},
    {"QVCTX1", "QVCTX1", "QVCONTEXT varchar(75), ATYPE varchar(10)"},
    {"QVSTRUCTPROPS", "QVSTRUCTPROPS",
     "SNAME varchar(10), STYPE varchar(1), FLDNAME varchar(50), DATAWIDTH numeric(4), DECIMALS numeric(2), "
     "STATUS varchar(15), ERRMSG varchar(500)"},

    // ---- Users, access, sessions and messages ---------------------------------------------------
    {"Qvp_TransCheck", "Qvp_TransCheck", "sessionid varchar(50)"},
    {"qvusergroups", "qvusergroups",
     "groupno numeric(7), groupname varchar(30), userroles varchar(250), actflag varchar(1), roletype varchar(30), "
     "primary key (groupname)"},
    T("msgs1", "msgs1", kMsgsPlain).Ms(kMsgsDefault).Ora(kMsgsDefault),
    T("msgs2", "msgs2", kMsgsPlain).Ms(kMsgsDefault).Ora(kMsgsDefault),
    // The key clause stands between pwdexpdays and IMPORTSTRUCT, as the original statement has it.
    T("qvusers", "qvusers", QV_QVUSERS_A ", primary key (username), " QV_QVUSERS_B).Pg(QV_QVUSERS_A ", " QV_QVUSERS_B ", primary key (username)"),
    T("connectinfo", "connectinfo",
     "connectno numeric(4), lastupdated datetime, lastnumber numeric(9), active char(1), primary key (connectno)").Pg("connectno numeric(4), lastupdated datetime, lastnumber numeric(9), active char(1)"),
    {"connections", "connections",
     "sessionid varchar(50), logintime datetime, username varchar(50), usergroup varchar(250), groupno numeric(7), "
     "project varchar(50), pageaccess varchar(250), appvars text, userroles varchar(250), ip varchar(20), "
     "transidlist text"},
    // blobno is part of the key: a long props lies over several rows of one entry.
    {"qvuseraccess", "qvuseraccess",
     "rname varchar(20), sname varchar(15), stype varchar(1), props text, blobno numeric(3), updatedon varchar(25), "
     "actflag varchar(1), primary key (rname,sname,stype,blobno)"},
    {"Qvtasks", "Qvtasks",
     "Fromwhom varchar(30), Towhom varchar(30), sname varchar(10), recordid numeric(16), status numeric(2), "
     "upddatetime varchar(30), message text, dueby datetime, reportingto varchar(30), dueact numeric(1), "
     "app_level numeric(3), active varchar(1)"},
    {"qvuserlevelgroups", "qvuserlevelgroups",
     "username varchar(30), usergroup varchar(30), startdate datetime, enddate datetime"},
    {"qvtempuserfields", "qvtempuserfields",
     "fldname varchar(50), fldtype varchar(1), fldwidth numeric(5,0), fldordno numeric(5,0)"},
    {"QVDELEGATEUSERS", "QVDELEGATEUSERS",
     "FROMUSER varchar(30), TOUSER varchar(30), FROMDATE datetime, TODATE datetime"},
    T("qvDelegatedTasks", "qvDelegatedTasks",
     "fromuser varchar(30), sname varchar(5), recordid numeric(16), Delegated varchar(1), del_user varchar(30), "
     "finalapprove varchar(1), uroles varchar(100)").Ora("fromuser varchar(30), sname varchar(5), recordid numeric(16,0), Delegated varchar(1), "
               "del_user varchar(30), finalapprove varchar(1), uroles varchar(100)"),
    {"QVMESSAGE", "QVMESSAGE",
     "MSGID numeric(15), GROUPID numeric(15), FROMWHOM varchar(30), TOWHOM varchar(30), FROMSTATUS numeric(2), "
     "TOSTATUS numeric(2), UPDDATETIME varchar(30), READSTATUS numeric(2), MESSAGE varchar(4000), "
     "TOWHOMS varchar(3000)"},
    {"QVMESSAGE_ARCHIVE", "QVMESSAGE_ARCHIVE",
     "MSGID numeric(15), GROUPID numeric(15), FROMWHOM varchar(30), TOWHOM varchar(30), FROMSTATUS numeric(2), "
     "TOSTATUS numeric(2), UPDDATETIME varchar(30), READSTATUS numeric(2), MESSAGE varchar(4000), "
     "TOWHOMS varchar(3000)"},
    {"qvuserprofile", "qvuserprofile", "username varchar(50), userprofile text, blobno numeric(3)"},
    T("qvuserprofileimage", "qvuserprofileimage", "username varchar(50), userimage text, blobno numeric(3)").Ms("username varchar(50), userimage varbinary(max), blobno numeric(3)").Ora("username varchar(50), userimage blob, blobno numeric(3)"),
    {"structlock", "structlock", "sname varchar(20), cno varchar(4), lockedon varchar(25), primary key (sname)"},
    {"qvaudit", "qvaudit",
     "sessionid varchar(30), username varchar(50), logintime datetime, status varchar(20), reason varchar(150), "
     "ip varchar(20), mac varchar(20), other varchar(200), logouttime datetime, nologout varchar(1), "
     "primary key (sessionid)"},
    {"ConnectNoSeq", "ConnectNoSeq", "cno int"},
    {"qvuserspwdpolicy", "qvuserspwdpolicy",
     "username varchar(50), pwdchangedate datetime, pwdchange varchar(1), prevpwds text, primary key (username)"},
    {"QvTransControl", "QvTransControl",
     "username varchar(50), transid varchar(5), sessionid varchar(30), recordid numeric(16), loadedon datetime"},
    T("QVPCLOUDDEVSETTINGS", "QVPCLOUDDEVSETTINGS",
     "USERID varchar(50), TRANID varchar(200), TYPE varchar(50), value text").My("USERID varchar(50), TRANID varchar(200), TYPE varchar(50), value text, "
              "UNIQUE KEY QVPCLOUDDEVSETTINGS_U01 (TRANID, TYPE)").Ms("USERID nvarchar(50), TRANID nvarchar(200), TYPE nvarchar(50), value nvarchar(max), "
              "CONSTRAINT QVPCLOUDDEVSETTINGS_U01 UNIQUE NONCLUSTERED (TRANID, TYPE)").Pg("USERID varchar(50), TRANID varchar(200), TYPE varchar(50), value text, UNIQUE (TRANID,TYPE)"),
    {"qv_user_settings", "qv_user_settings",
     "username varchar(50), ir_config varchar(4000), appsettings varchar(4000)"},

    // ---- Numbering, exchange, publishing, logging and jobs --------------------------------------
    T("sequence", "sequence",
     "sequenceid numeric(18), prefix char(30), transtype varchar(5), fieldname varchar(20), activesequence char(1), "
     "description varchar(50), lastno numeric(15), corderby numeric, optionname varchar(50), "
     "prefixfield varchar(30), noofdigits numeric(2,0), primary key (sequenceid)").Ora("sequenceid number(38), prefix char(30), transtype varchar(5), fieldname varchar(20), "
               "activesequence char(1), description varchar(50), lastno numeric(15), corderby numeric, "
               "optionname varchar(50), prefixfield varchar(30), noofdigits numeric(2,0), primary key (sequenceid)").Pg("sequenceid numeric(18), prefix varchar(30), transtype varchar(5), fieldname varchar(20), "
                "activesequence char(1), description varchar(50), lastno numeric(15), corderby numeric, "
                "optionname varchar(50), prefixfield varchar(30), noofdigits numeric(2,0), "
                "primary key (sequenceid)"),
    T("qvpcal", "qvpcal",
     "qvpcalid numeric(18), marvexdoc char(1), approval numeric(38), approvalstatus char(1), maxapproved numeric(2), "
     "cancel char(1), sourceid numeric(38), mapname varchar(20), stdate datetime, sttime varchar(10), "
     "enddate datetime, endtime varchar(10), task varchar(80), recordid numeric(15), active varchar(10), "
     "status varchar(20), transid varchar(5), unameid numeric(15), inv varchar(5), pagename varchar(20), "
     "primary key (qvpcalid)").Ora("qvpcalid number(38), marvexdoc char(1), approval numeric(38), approvalstatus char(1), "
               "maxapproved numeric(2), cancel char(1), sourceid numeric(38), mapname varchar(20), stdate datetime, "
               "sttime varchar(10), enddate datetime, endtime varchar(10), task varchar(80), recordid numeric(15), "
               "active varchar(10), status varchar(20), transid varchar(5), unameid numeric(15), inv varchar(5), "
               "pagename varchar(20), primary key (qvpcalid)"),
    {"dual", "dual", "lval varchar(50)"},
    {"qverrorlog", "qverrorlog",
     "username varchar(15), eventdate datetime, sname varchar(15), actname varchar(15), errormsg varchar(250), "
     "primary key (username,eventdate)"},
    {"qvpkt", "qvpkt",
     "siteno numeric(10), name varchar(30), pkt blob, pktdate varchar(30), blobno numeric(3), pktname varchar(50)"},
    {"usersequence", "usersequence",
     "transtype varchar(5), fieldname varchar(20), uname varchar(30), prefix varchar(30)"},
    {"sendpkts", "sendpkts",
     "pktdate varchar(30), tosite numeric(5), transid varchar(5), username varchar(50), action varchar(1), "
     "totransid varchar(5), pktid varchar(50), recordid numeric(15), senton varchar(30), smode varchar(1), "
     "msenton varchar(30), mstatus varchar(7), status varchar(7)"},
    {"recvpkts", "recvpkts",
     "pktdate varchar(30), fromsite numeric(5), recdon varchar(30), transid varchar(5), pktid varchar(50), "
     "recordid numeric(15), mstatus varchar(300), status varchar(1000), smode varchar(1)"},
    {"quveralog", "quveralog",
     "sessionid varchar(30), username varchar(50), calledon datetime, structname varchar(16), recordid numeric(15), "
     "timetaken numeric(10), db_conntime numeric(10), dbtimetaken numeric(10), servicename varchar(50), "
     "serviceresult varchar(200), callfinished datetime"},
    {"qvconstraints", "qvconstraints", "constraint_name varchar(30), msg varchar(200)"},
    {"structchanges", "structchanges",
     "transid varchar(5), username varchar(30), changedon datetime, sqltext varchar(3000)"},
    T("qvpexchange", "qvpexchange", kQvpexchangeArchFirst).Ms(kQvpexchangeArchLast).Ora(kQvpexchangeArchLast).Pg(kQvpexchangeArchLast),
    T("inbound", "inbound", QV_INBOUND("inboundid int(18) unique not null auto_increment")).Ms(QV_INBOUND("inboundid numeric IDENTITY(1,1) unique not null")).Ora(QV_INBOUND("inboundid !number unique not null")).Pg(QV_INBOUND("inboundid serial")),
    T("outbound", "outbound", QV_OUTBOUND("outboundid int(18) unique not null auto_increment")).Ms(QV_OUTBOUND("outboundid numeric IDENTITY(1,1) unique not null")).Ora(QV_OUTBOUND("outboundid !number unique not null")).Pg(QV_OUTBOUND("outboundid SERIAL")),
    T("importdatadetails", "importdatadetails", QV_IMPORTDATADETAILS("numeric(30)", "Inptfile")).Ms(kImportDataDetailsInfile).Ora(QV_IMPORTDATADETAILS("varchar(30)", "Infile")).Pg(kImportDataDetailsInfile),
    T("importdataexceptions", "importdataexceptions",
     "Sessionid varchar(30), Username varchar(50), Calledon datetime, Recordno numeric(5), Errormsg varchar(250), "
     "ID varchar(30)").Ms("Sessionid varchar(30), Username varchar(50), Calledon date, Recordno numeric(5), "
              "Errormsg varchar(250), ID varchar(30)"),
    {"PUBLISHPROPS", "PUBLISHPROPS",
     "SERVERNAME varchar(50), SERVERPATH varchar(200), FTP_PATH varchar(200), FTP_PORT varchar(10), "
     "FTP_USERNAME varchar(50), FTP_PWD varchar(50), DB_TYPE varchar(10), DB_HOST varchar(50), "
     "DB_USERNAME varchar(50), DB_PWD varchar(50), FTP_DIR varchar(200), DB_VERSION varchar(20)"},
    {"Qvp_versions", "Qvp_versions",
     "Verno varchar(50), Domainname varchar(50), Servername varchar(50), Publishedon varchar(50), "
     "Publishedby varchar(30), Publishedfrom varchar(20), comments text, blobno numeric(3)"},
    {"Qvp_versionchanges", "Qvp_versionchanges",
     "Verno varchar(50), Stype varchar(20), Name varchar(20), Caption varchar(50), Createdby varchar(25), "
     "Createdon varchar(25), Updatedby varchar(25), Updatedon varchar(25)"},
    {"Qvp_versionchangedetails", "Qvp_versionchangedetails",
     "Verno varchar(50), Transid varchar(50), Name varchar(200), Stype varchar(100), Status varchar(20), "
     "Property varchar(100), oldvalue varchar(250), Newvalue varchar(250), Blobno numeric(3), Oldvalueclob text, "
     "Newvalueclob text"},
    {"Qvprinting", "Qvprinting",
     "JOBID varchar(10), JOBNAME varchar(30), PARAMSNAMEVALUE varchar(500), Transid varchar(10), "
     "Recordid numeric(15), Printfilename varchar(250), Filepath varchar(100), Filename varchar(100), "
     "Status varchar(100), Source varchar(1), ENDDATETIME %dt0, JOBDATE %dt0"},
    {"QvDSignConfig", "QvDSignConfig",
     "STRANSID varchar(5), DOCTYPE varchar(30), PRINTDOCNAME varchar(50), DOCNAMEFIELD varchar(50), "
     "USERNAME varchar(30), ROLENAME varchar(50), ORDNO numeric(5)"},
    {"QvDSignTrans", "QvDSignTrans",
     "STRANSID varchar(5), DOCTYPE varchar(30), DOCDATE datetime, DOCUMENTNAME varchar(50), USERNAME varchar(30), "
     "ORDNO numeric(5), STATUS numeric(1), SIGNEDON datetime"},
    {"QvIntelliviewDet", "QvIntelliviewDet",
     "REPID varchar(50), IVNAME varchar(15), QV_USER varchar(30), USERNAME varchar(200), PASSWORD varchar(200), "
     "COMPANYNAME varchar(200), REPORTNAME varchar(200), FILTERNAME varchar(200), FILTERVALUES text, "
     "REPORTTYPE varchar(1), primary key (REPID)"},
    {"QVSITES", "QVSITES", "SITENAME varchar(100), SITENO numeric(3)"},
    T("Qvsms", "Qvsms", QV_QVSMS("recordid int(16) unique NOT NULL auto_increment")).Ms(QV_QVSMS("recordid numeric(16) IDENTITY(1,1) unique NOT NULL")).Ora(QV_QVSMS("recordid !NUMBER(16) unique NOT NULL")).Pg(QV_QVSMS("recordid serial")),
    T("QvDSignMail", "QvDSignMail", QV_QVDSIGNMAIL("QVPMAILID int(16) UNIQUE NOT NULL AUTO_INCREMENT")).Ms(QV_QVDSIGNMAIL("QVPMAILID NUMERIC(16) IDENTITY(1,1) UNIQUE")).Ora(QV_QVDSIGNMAIL("QVPMAILID !NUMBER(16) NOT NULL UNIQUE")).Pg(QV_QVDSIGNMAIL("QVPMAILID serial PRIMARY KEY")),
    {"qvsql_perf", "qvsql_perf",
     "sessionid varchar(30), username varchar(50), calledon datetime, structname varchar(16), recordid numeric(15), "
     "timetaken numeric(10), dbtimetaken numeric(10), servicename varchar(50), serviceresult varchar(200), "
     "callfinished datetime, query_details text, querytimetaken numeric(10)"},
    {"QVP_REPORTJOBS", "QVP_REPORTJOBS",
     "JOBID numeric(10) NOT NULL, JOBDATE datetime, IVIEWNAME varchar(8), IVIEWPARAMS varchar(500), "
     "TRANSID varchar(5), RECORDID numeric(16), STATUS numeric(1), ERRORMESSAGE varchar(1000), SENTON datetime, "
     "FILEPATH varchar(100), TABLENAME varchar(30), SJOBID varchar(50), " QV_REPORTJOBS_JOB_COLUMNS},
    {"qvp_sales_data", "qvp_sales_data",
     "first_name varchar(50), country varchar(50), sales_year int, sales_qty int, sales_amount int"},

    // ---- Job, import and script tables of the MS SQL, Oracle and MySQL/MariaDB lists ------------
    T("QvExportjobs", "QvExportjobs", QV_EXPORTJOBS("varchar", "DATETIME", "numeric(16)")).Ora(QV_EXPORTJOBS("!varchar2", "!date", "!numeric(16)")),
    T("QvExportJobsException", "QvExportJobsException",
     "Jobid varchar(50), recordid numeric(16), errormsg varchar(1000)").Ora("Jobid varchar(50), recordid !numeric(16), errormsg varchar(1000)"),
    T("QVIMPORTDEF", "QVIMPORTDEF", QV_IMPORTDEF("VARCHAR", "", "NUMERIC")).Ora(QV_IMPORTDEF("VARCHAR2", " BYTE", "NUMBER")),
    T("QVIMPORTJOBS", "QVIMPORTJOBS", QV_IMPORTJOBS("VARCHAR", "", "NUMERIC", "DATETIME")).Ora(QV_IMPORTJOBS("VARCHAR2", " BYTE", "NUMBER", "DATE")),
    {"QVPRINTJOBS", "QVPRINTJOBS", "JOBNAME VARCHAR(30), IVIEWNAME VARCHAR(50), PRINTFILENAME VARCHAR(50)"},
    T("QVSCRIPTJOBS", "QVSCRIPTJOBS", QV_SCRIPTJOBS("VARCHAR", "", "DATETIME")).Ora(QV_SCRIPTJOBS("VARCHAR2", " BYTE", "DATE")),
    T("QVSCRIPTDEF", "QVSCRIPTDEF", "SCRIPTNAME VARCHAR(50), SCRIPT text, BREAKONERROR VARCHAR(1)").Ora("SCRIPTNAME VARCHAR2(50 BYTE), SCRIPT CLOB, BREAKONERROR VARCHAR2(1 BYTE)"),
    T("QVP_MAILJOBS", "QVP_MAILJOBS", QV_MAILJOBS("VARCHAR", "NUMERIC", "DATETIME", "text")).Ora(QV_MAILJOBS("VARCHAR2", "NUMBER", "DATE", "CLOB")),
    T("QvRepostGenmaps", "QvRepostGenmaps", QV_REPOSTGENMAPS("VARCHAR", "DATETIME", "NUMERIC(6,0)")).My(QV_REPOSTGENMAPS("VARCHAR", "DATETIME", "INT")).Ora(QV_REPOSTGENMAPS("VARCHAR2", "DATE", "NUMBER(6,0)")),
    T("QvRepostGenmapsRecDetails", "QvRepostGenmapsRecDetails", QV_REPOSTDETAILS("VARCHAR", "NUMERIC")).Ora(QV_REPOSTDETAILS("VARCHAR2", "NUMBER")),
    // PostgreSQL's job tables, which its web group creates.
    {"pg_QvExportjobs", "QvExportjobs", QV_EXPORTJOBS("varchar", "TIMESTAMP(0)", "numeric(16)")},
    {"pg_QvExportJobsException", "QvExportJobsException",
     "Jobid varchar(50), recordid numeric(16), errormsg varchar(1000)"},
    {"pg_QVIMPORTDEF", "QVIMPORTDEF", QV_IMPORTDEF("varchar", "", "numeric")},
    {"pg_QVIMPORTJOBS", "QVIMPORTJOBS", QV_IMPORTJOBS("varchar", "", "numeric", "TIMESTAMP(0)")},
    {"pg_QVPRINTJOBS", "QVPRINTJOBS", "JOBNAME varchar(30), IVIEWNAME varchar(50), PRINTFILENAME varchar(50)"},
    {"pg_QVSCRIPTJOBS", "QVSCRIPTJOBS", QV_SCRIPTJOBS("varchar", "", "TIMESTAMP(0)")},
    {"pg_QVSCRIPTDEF", "QVSCRIPTDEF", "SCRIPTNAME varchar(50), SCRIPT text, BREAKONERROR varchar(1)"},
    {"pg_QVP_MAILJOBS", "QVP_MAILJOBS", QV_MAILJOBS("varchar", "numeric", "TIMESTAMP(0)", "text")},
    {"pg_QvRepostGenmaps", "QvRepostGenmaps", QV_REPOSTGENMAPS("varchar", "TIMESTAMP(0)", "numeric(6,0)")},
    {"pg_QvRepostGenmapsRecDetails", "QvRepostGenmapsRecDetails", QV_REPOSTDETAILS("varchar", "numeric")},

    // ---- The later groups: user configuration, monitoring, home builder, web, search, job logs --
    {"QvAppConfig", "QvAppConfig",
     "OrdNo numeric(5), RoleName varchar(50), UserName varchar(50), UserLevel numeric(2), PropName varchar(10), "
     "PropValue varchar(4000)"},
    {"QvTsUserConfig", "QvTsUserConfig",
     "RoleName varchar(50), UserName varchar(50), UserLevel numeric(2), FormName varchar(5), FieldName varchar(50), "
     "PropName varchar(10), PropValue varchar(4000)"},
    {"QvIvUserConfig", "QvIvUserConfig",
     "RoleName varchar(50), UserName varchar(50), UserLevel numeric(2), ReportName varchar(10), "
     "ParamName varchar(50), PropName varchar(10), PropValue varchar(4000)"},
    T("QVMAUDIT", "QVMAUDIT", QV_QVMAUDIT("varchar", "")).Ora(QV_QVMAUDIT("VARCHAR2", " BYTE")),
    T("QVMCONNECTIONS", "QVMCONNECTIONS",
     "SESSIONID varchar(50), LOGINTIME datetime, USERNAME varchar(50), USERGROUP varchar(250), GROUPNO numeric(7), "
     "PROJECT varchar(50), PAGEACCESS varchar(250), APPVARS text, USERROLES varchar(250), TRANSIDLIST text").Ora("SESSIONID VARCHAR2(50 BYTE), LOGINTIME date, USERNAME VARCHAR2(50 BYTE), "
               "USERGROUP VARCHAR2(250 BYTE), GROUPNO number(7), PROJECT VARCHAR2(50 BYTE), "
               "PAGEACCESS VARCHAR2(250 BYTE), APPVARS CLOB, USERROLES VARCHAR2(250 BYTE), TRANSIDLIST CLOB"),
    T("QVMWSLOG", "QVMWSLOG",
     "SESSIONID varchar(30), USERNAME varchar(50), CALLEDON datetime, STRUCTNAME varchar(16), RECORDID numeric(15), "
     "TIMETAKEN numeric(10), DBTIMETAKEN numeric(10), DB_CONNTIME numeric(10), SERVICENAME varchar(50), "
     "SERVICERESULT varchar(200), CALLFINISHED datetime").Ora("SESSIONID VARCHAR2(30 BYTE), USERNAME VARCHAR2(50 BYTE), CALLEDON date, "
               "STRUCTNAME VARCHAR2(16 BYTE), RECORDID number(15), TIMETAKEN number(10), DBTIMETAKEN number(10), "
               "DB_CONNTIME number(10), SERVICENAME VARCHAR2(50 BYTE), SERVICERESULT VARCHAR2(200 BYTE), "
               "CALLFINISHED date").Pg("SESSIONID varchar(30), USERNAME varchar(50), CALLEDON datetime, STRUCTNAME varchar(16), "
                "RECORDID numeric(15), TIMETAKEN numeric(10), DBTIMETAKEN numeric(10), SERVICENAME varchar(50), "
                "SERVICERESULT varchar(200), CALLFINISHED datetime"),
    T("QVMTRANSCONTROL", "QVMTRANSCONTROL",
     "USERNAME varchar(50), TRANSID varchar(5), SESSIONID varchar(30), RECORDID numeric(16), LOADEDON datetime").Ora("USERNAME VARCHAR2(50 BYTE), TRANSID VARCHAR2(5 BYTE), SESSIONID VARCHAR2(30 BYTE), "
               "RECORDID number(16), LOADEDON date"),
    {"qv_mobilenotify", "qv_mobilenotify",
     "username varchar(50), projectname varchar(50), guid varchar(200), firebase_id varchar(500), "
     "imei_no varchar(50), status varchar(2)"},
    T("QV_HOMEBUILD_SAVED", "QV_HOMEBUILD_SAVED", QV_HOMEBUILD_SAVED("text")).Ms(QV_HOMEBUILD_SAVED("!TEXT")),
    T("QV_HOMEBUILD_MASTER", "QV_HOMEBUILD_MASTER", QV_HOMEBUILD_MASTER("text")).Ms(QV_HOMEBUILD_MASTER("!TEXT")),
    T("QV_HOMEBUILD_RESPONSIBILITY", "QV_HOMEBUILD_RESPONSIBILITY",
     QV_KEYED_RESPONSIBILITY("HOMEBUILD_ID", "INT(10)", "QV_HOMEBUILD_MASTER", "INT(10)")).Ms(QV_MSSQL_RESPONSIBILITY("HOMEBUILD_ID", "QV_HOMEBUILD_MASTER")).Pg(QV_KEYED_RESPONSIBILITY("HOMEBUILD_ID", "integer", "QV_HOMEBUILD_MASTER", "numeric(10)")),
    T("QV_HOMEBUILD_SD_RESPONSIBILITY", "QV_HOMEBUILD_SD_RESPONSIBILITY",
     QV_KEYED_RESPONSIBILITY("HOMEBUILD_ID", "INT(10)", "QV_HOMEBUILD_SAVED", "INT(10)")).Ms(QV_MSSQL_RESPONSIBILITY("HOMEBUILD_ID", "QV_HOMEBUILD_SAVED")).Pg(QV_KEYED_RESPONSIBILITY("HOMEBUILD_ID", "integer", "QV_HOMEBUILD_SAVED", "numeric(10)")),
    T("QV_WIDGET", "QV_WIDGET", QV_WIDGET("text")).Ms(QV_WIDGET("!TEXT")),
    T("QV_WIDGET_RESPONSIBILITY", "QV_WIDGET_RESPONSIBILITY",
     QV_KEYED_RESPONSIBILITY("WIDGET_ID", "INT(10)", "QV_WIDGET", "INT")).Ms(QV_MSSQL_RESPONSIBILITY("WIDGET_ID", "QV_WIDGET")).Pg(QV_KEYED_RESPONSIBILITY("WIDGET_ID", "integer", "QV_WIDGET", "integer")),
    {"QvpDraft", "QvpDraft",
     "transid varchar(5), username varchar(50), usersession varchar(50), ip varchar(20), holdid varchar(250), "
     "createdon varchar(20), modifiedon varchar(20), fieldlist blob, parselist blob, assignedlist blob, "
     "rec_varlist blob, blobno numeric(3)"},
    T("QVPWEBLOGS", "QVPWEBLOGS",
     "USERNAME varchar(50), LOGTIME varchar(50), TYPE varchar(50), SESSIONID varchar(50), IPADDRESS varchar(20), "
     "LOGDETAILS text").Ora("USERNAME varchar(50), LOGTIME varchar(50), TYPE varchar(50), SESSIONID varchar(50), "
               "IPADDRESS varchar(20), LOGDETAILS CLOB"),
    {"QVPWS_CONFIG", "QVPWS_CONFIG",
     "transid varchar(8), iviewname varchar(8), fldname varchar(8), printformname varchar(8), versionno varchar(8), "
     "primary key (transid, iviewname)"},
    {"QvWorkFlowMail", "QvWorkFlowMail",
     "SName varchar(5), Recordid numeric(16), updusername varchar(50), app_datetime datetime, APP_LEVEL numeric(3), "
     "Status numeric(2), ErrMsg varchar(1000)"},
    {"qvp_webtrace", "qvp_webtrace", "username varchar(50), sessionid varchar(50), datetime datetime, logtext text"},
    T("QVP_APPSEARCH_DATA", "QVP_APPSEARCH_DATA", QV_APPSEARCH("char(1)", "varchar", "", "DATE", "numeric")).Ora(QV_APPSEARCH("CHAR(1 BYTE)", "VARCHAR2", " BYTE", "DATE", "NUMBER")).Pg(QV_APPSEARCH("char(1)", "varchar", "", "TIMESTAMP", "numeric")),
    {"EmailDetails", "EmailDetails",
     "Id varchar(100), Sessionid varchar(30), Username varchar(50), Calledon datetime, Context varchar(50), "
     "StructType varchar(1), StructName varchar(10), Recordid numeric(15), Act_Script_Name varchar(100), "
     "Params varchar(1000), emaildefname varchar(100), TotalLines numeric(5), SuccLines numeric(5), "
     "Status varchar(500)"},
    T("EmailExceptionDetails", "EmailExceptionDetails", QV_EMAILEXCEPTION("varchar(1000)", "Lineno numeric(5)")).My(QV_EMAILEXCEPTION("varchar(1000)", "Lineno numeric(5,0)")).Ms(QV_EMAILEXCEPTION("varchar(1000)", "[Lineno] numeric(5,0)")).Ora(QV_EMAILEXCEPTION("!varchar(1000)", "Lineno numeric(5)")),
    {"QvImpDataUploadJobs", "QvImpDataUploadJobs",
     "jobid varchar(100), Ttransid varchar(5), dnstructure varchar(5), actname varchar(15), "
     "temptablename varchar(30), primaryfield varchar(30), groupfield varchar(30), selectscript varchar(4000), "
     "username varchar(20), createdon datetime, updatedon datetime, starttime datetime, endtime datetime, "
     "status varchar(50), remarks varchar(1000)"},
    {"QvImpFailedRecords", "QvImpFailedRecords",
     "jobid varchar(100), Ttransid varchar(5), Recordid numeric(15), primaryfield varchar(500), "
     "status varchar(4000), createdon datetime, MapName varchar(10), ParentTransid varchar(5), "
     "ParentRecordid numeric(15), TmpTblRowNo numeric(10)"},
    {"QvImpAppPing", "QvImpAppPing",
     "Ttransid varchar(5), JobID varchar(100), application varchar(10), threadno varchar(3), username varchar(30), "
     "pingedon varchar(25), status varchar(30), remarks varchar(4000)"},
    {"qvimpjobs", "qvimpjobs",
     "jobid varchar(100), sessionid varchar(30), jobdate datetime, qvimpdefname varchar(100), "
     "act_script_name varchar(100), qvimptransid varchar(10), qvimptextqualifier varchar(1), "
     "qvimpmapinfile varchar(1), qvimpheaderrows numeric(10), qvimpprimayfield varchar(50), "
     "qvimpprimaryfield_details varchar(4000), qvimpgroupfield varchar(50), qvimpfieldseperator varchar(1), "
     "qvimpmapfields varchar(2000), qvimpthreadcount numeric(2), qvimpprocname varchar(100), "
     "qvimpbindtotstruct varchar(1), qvimpstdcolumnwidth numeric(5), qvimpignorefldexception varchar(1), "
     "qvimponlyappend varchar(1), qvimpprocessmode varchar(30), dbdirpath varchar(250), filename varchar(500), "
     "threadcount numeric(2), username varchar(20), status varchar(500)"},
    {"qvprintdetails", "qvprintdetails",
     "id varchar(100), sessionid varchar(30), username varchar(50), calledon datetime, context varchar(50), "
     "act_script_name varchar(100), source varchar(20), Structname varchar(20), Paramstring varchar(2000), "
     "FileServerName varchar(100), UploadType varchar(10), URL varchar(1000), FileServerAuth varchar(200), "
     "URLDir varchar(500), Printforms varchar(500), OutputfilepathAndname varchar(1000), PrintFileType varchar(20), "
     "DirectPrint varchar(1), totallines numeric(5), succlines numeric(5), status varchar(500)"},
    T("QvPrintExceptionDetails", "QvPrintExceptionDetails", QV_PRINTEXCEPTION("Lineno numeric(5)")).Ms(QV_PRINTEXCEPTION("[Lineno] numeric(5,0)")),
    T("qvapijobdetails", "qvapijobdetails",
     QV_APIJOB_HEAD "status varchar(20), starttime datetime, endtime datetime, schjobid varchar(100), " QV_APIJOB_TAIL).Ora(QV_APIJOB_HEAD "starttime datetime, endtime datetime, schjobid varchar(100), status varchar(20), "
                              QV_APIJOB_TAIL),
    {"qvaction", "qvaction", "actionname varchar(50), structname varchar(8), structtype varchar(10), actnode text"},
    {"qvp_files", "qvp_files",
     "FileName varchar(200), StoredOn datetime, FileContent text, blobno numeric(3), Status varchar(1000)"},
    T("qvonlineconvlog", "qvonlineconvlog", "script text, errmsg varchar(4000), tablename varchar(100)").Pg("script text, errmsg varchar(8000), tablename varchar(100)"),
};

// ---------------------------------------------------------------------------------------------
// The mapping

QString FirstWord(const QString& item)
{
    // Collects the leading run of letters, digits, underscores and the two marker signs, so
    // varchar(30) gives varchar, %id gives %id and !TEXT gives !TEXT. Text that starts with
    // another sign, such as [Lineno], gives an empty word.
    qsizetype i = 0;
    // The length test has to come first, because it ends the loop before an index past the last
    // character is read; that is what happens with a bare type such as text. Taking % and ! as
    // word characters keeps a marker in one piece, so MapType can compare it whole.
    while (i < item.size() && (item[i].isLetterOrNumber() || item[i] == u'_' || item[i] == u'%' || item[i] == u'!'))
        ++i;
    // With i still 0, for empty text or a leading bracket, this is an empty string. Callers need
    // no check for it, since an empty word equals none of the words they compare with.
    return item.left(i);
}

// Tells clauses such as primary key (name,blobno) from column definitions. Without this test
// MapColumnList would read primary as a column name and the rest as its type. The price is that no
// column of the catalogue may be named with one of these four words unless it is quoted.
bool IsTableConstraint(const QString& item)
{
    // Lower-casing makes FOREIGN KEY and foreign key equal, since the lists use both spellings.
    // Comparing the whole first word, not a prefix, keeps a column such as primaryfield from being
    // taken for a primary key clause.
    const QString w = LowerCase(FirstWord(item));
    // unique covers both UNIQUE (TRANID,TYPE) and MySQL's UNIQUE KEY with a name. A unique that
    // follows a column's type does not count, because just the first word of the item is looked
    // at. A table clause starting with another word, such as check, would need to be added here.
    return w == QLatin1String("primary") || w == QLatin1String("constraint") || w == QLatin1String("unique")
           || w == QLatin1String("foreign");
}

// Translates the type part of one column, without its name, into the words of the database type.
// It swaps the first word and appends the rest as it was, so lengths, defaults and null words
// survive. The words are tried one after the other, and the result is not mapped a second time.
QString MapType(const QString& type, TAppTables::TDialect d)
{
    using D = TAppTables::TDialect;
    // The escape for text that must not be mapped: !TEXT reaches Microsoft SQL Server as TEXT and
    // !numeric(16) reaches Oracle as numeric(16). It has to run before any word is compared. The
    // sign is cut off here, since no server would accept it.
    if (type.startsWith(u'!'))
        return type.mid(1);
    // Kept in its original case, because varchar and numeric hand it back unchanged on the types
    // that know these words: VARCHAR(50) stays in capitals on MySQL.
    const QString word = FirstWord(type);
    // A second, lower-case copy used just for the comparisons below, which therefore accept
    // varchar and VARCHAR alike.
    const QString w = LowerCase(word);
    // Everything behind the word, with its leading blank or parenthesis. For varchar(30) NOT NULL
    // it is (30) NOT NULL; for a bare text it is empty. It is cut by the length of word, so it
    // must be taken from the same unchanged type text.
    const QString rest = type.mid(word.size());
    // Chooses among four spellings in the fixed order MySQL, Microsoft SQL Server, Oracle,
    // PostgreSQL. All four are plain strings, so a swapped pair would compile and show up first as
    // a wrong column type; keep the order in each call. d is captured by value and stays the same
    // for the whole mapping.
    auto pick = [d](const char* my, const char* ms, const char* ora, const char* pg) {
        // Names each database kind and has no default label, so a compiler that checks enum
        // switches can point to this place when a kind is added.
        switch (d) {
        case D::MySql:
        case D::MariaDb:
            // MariaDb shares this spelling, as it understands the same type words as MySQL,
            // including AUTO_INCREMENT.
            return QString::fromLatin1(my);
        case D::MsSql:
            // fromLatin1 is enough for all four results, because the spellings passed to pick are
            // plain ASCII.
            return QString::fromLatin1(ms);
        case D::Oracle:
        case D::Access:
        case D::Unknown:
            // Oracle's spelling also answers for Access and Unknown, in line with the grouping
            // that TAppTables::TDialect asks of a switch over the kinds.
            return QString::fromLatin1(ora);
        case D::Postgre:
            // PostgreSQL folds unquoted words to lower case, so the mix of serial, bytea and
            // TIMESTAMP in these spellings makes no difference to the server.
            return QString::fromLatin1(pg);
        }
        // Reached just when d holds a value outside the enumeration, as every kind returns above.
        // The column would then be left with the rest of its type text and no type word.
        return QString();
    };
    // On Oracle varchar(30) becomes varchar2(30). The whole word is compared, so nvarchar(300) and
    // a VARCHAR2 that an Oracle list already spells out do not match and pass through to the end
    // unchanged.
    if (w == QLatin1String("varchar"))
        return (d == D::Oracle ? QStringLiteral("varchar2") : word) + rest;
    // On Oracle numeric(5,0) becomes number(5,0). A bare numeric, as corderby has it, becomes a
    // bare number, which has no fixed precision on Oracle, while Microsoft SQL Server reads a bare
    // numeric as 18 digits without decimals.
    if (w == QLatin1String("numeric"))
        return (d == D::Oracle ? QStringLiteral("number") : word) + rest;
    // Oracle's date holds the time of day to the second, so nothing but fractions of a second is
    // lost there. PostgreSQL has no datetime type and gets timestamp, which does keep fractions;
    // %dt0 is the marker for a column that must not.
    if (w == QLatin1String("datetime"))
        return pick("datetime", "datetime", "date", "timestamp") + rest;
    // The long text of the definition tables. Microsoft SQL Server gets varchar(max), which works
    // in comparisons and string functions where its older text type does not; a column that must
    // be text there uses %mstext or !TEXT. Oracle's nclob cannot be compared with a plain equals
    // sign, which queries on these columns have to respect.
    if (w == QLatin1String("text"))
        return pick("Text", "varchar(max)", "nclob", "text") + rest;
    // Binary content, with a different word on Microsoft SQL Server and PostgreSQL. The blob
    // spelling of MySQL has a limit of 65535 bytes per value, so larger content has to be spread
    // over rows, which the blobno columns beside these blobs make possible.
    if (w == QLatin1String("blob"))
        return pick("blob", "varbinary(max)", "blob", "bytea") + rest;
    // Differs from datetime on Oracle alone, where it gives timestamp and so keeps fractions of a
    // second. The createdon and modifiedon stamps that QV_TAIL adds to the structure tables use
    // it.
    if (w == QLatin1String("%ts"))
        return pick("datetime", "datetime", "timestamp", "timestamp") + rest;
    // Differs from datetime on PostgreSQL alone: TIMESTAMP(0) rounds to whole seconds, so
    // 10:15:30.7 is stored as 10:15:31. The two date columns of Qvprinting use it.
    if (w == QLatin1String("%dt0"))
        return pick("datetime", "datetime", "date", "TIMESTAMP(0)") + rest;
    // Differs from text on Microsoft SQL Server alone, where the column stays the older text type
    // instead of varchar(max). The word text returned here is final; it does not pass through the
    // text case above.
    if (w == QLatin1String("%mstext"))
        return pick("Text", "text", "nclob", "text") + rest;
    // A whole numbering column with its primary key, so a list that uses %id must not add a key
    // clause of its own; a table takes one primary key. MySQL, Microsoft SQL Server and PostgreSQL
    // number new rows by themselves. Oracle's text is a plain NUMBER(10,0) key, so its value has
    // to come from the insert or from something else on the server.
    if (w == QLatin1String("%id"))
        return pick("INT(10) AUTO_INCREMENT PRIMARY KEY", "INT IDENTITY(1,1) PRIMARY KEY", "NUMBER(10,0) primary key",
                    "serial PRIMARY KEY")
               + rest;
    // An integer column that refers to an id without being a key, as PARENT_HOMEBUILD_ID does. It
    // carries no default and no constraint, so null is allowed and the server does not check that
    // the parent row exists.
    if (w == QLatin1String("%intn"))
        return pick("INT(10)", "INT", "NUMBER(10,0)", "numeric(10)") + rest;
    // The sorting number. It differs from %intn on Oracle alone, where NUMBER without a precision
    // also takes fractions, so a value such as 1.5 is kept there but not in the whole-number
    // columns of the other types.
    if (w == QLatin1String("%ordby"))
        return pick("INT(10)", "INT", "NUMBER", "numeric(10)") + rest;
    // Type and default together, so the item must not add a default of its own. The value is set
    // by the server when an insert leaves the column out; an insert that passes null explicitly is
    // a different case and should not rely on the default.
    if (w == QLatin1String("%now"))
        return pick("TIMESTAMP DEFAULT CURRENT_TIMESTAMP", "datetime DEFAULT CURRENT_TIMESTAMP", "date DEFAULT sysdate",
                    "TIMESTAMP DEFAULT CURRENT_TIMESTAMP")
               + rest;
    // Words not listed above are taken as the server's own: int, char(1), serial, VARCHAR2(30
    // BYTE) and CLOB all arrive here. A misspelt marker does too and would go into the statement
    // as it stands, so the server's refusal of the create table is the first sign of it.
    return type;
}

// The items of a column list, split at the commas outside parentheses.
QStringList SplitItems(const QString& columns)
{
    // Trimmed pieces in their original order. The order decides the column order of the created
    // table, so nothing here or later may sort them.
    QStringList items;
    // Count of parentheses open at the current character. Nested ones, as in a default that calls
    // a function, need a count and not just a flag.
    int depth = 0;
    // Index of the first character of the item being read; it moves on just when a separating
    // comma is found.
    qsizetype start = 0;
    // In a numeric(5,0), b text the comma at index 11 is met with depth 1 and skipped, while the
    // comma at 14 has depth 0 and closes the item a numeric(5,0). Quotes are not looked at, so the
    // column lists must not put a comma or a parenthesis inside a quoted default.
    for (qsizetype i = 0; i < columns.size(); ++i) {
        // A copy of one character, compared in turn with the two parentheses and the comma; any
        // other character just belongs to the current item.
        const QChar c = columns[i];
        if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
        else if (c == u',' && depth == 0) {
            // Takes the characters from start up to the comma, without the comma. Trimming removes
            // the blank that usually follows a comma, so MapColumnList can rely on the first blank
            // in an item being the one behind the column name.
            items << Trim(columns.mid(start, i - start));
            // Steps over the comma itself. In the example start becomes 15, and the next piece
            // begins with the blank that Trim takes away.
            start = i + 1;
        }
    }
    // No comma follows the last item, so it is added after the loop; leaving this out would drop
    // the last column or the key clause of each table. Empty input gives a list with one empty
    // item, and a trailing comma gives an empty last item.
    items << Trim(columns.mid(start));
    // The list holds at least one item, whatever the input, because of the append above.
    return items;
}

} // namespace

// Finds an entry by its key, comparing letter case too: PDFPROPS is found, pdfprops is not. The
// reference points into the constant table and stays valid as long as the program runs, so callers
// need not copy the entry. key must be a terminated string and not null, because strcmp reads it
// unchecked.
const TTableDef& CatalogueTable(const char* key)
{
    // A plain walk from the first entry. With a few hundred entries at most and one lookup per
    // created table, the cost does not matter beside the statement that follows. When two entries
    // bear the same key, the later one is never returned.
    for (const TTableDef& t : kTables)
        if (std::strcmp(t.Key, key) == 0)
            return t;
    // Reached when no key matched. Raising here stops the building of the list with the name of
    // the missing key, instead of passing on an incomplete create table statement. The key is read
    // as Latin-1, which suits the ASCII keys of the catalogue.
    throw EQvError(QStringLiteral("The table catalogue has no entry %1").arg(QLatin1String(key)));
}

// Turns a generic column list into the one for database type d: first the placeholders are filled
// in, then the list is split, each column's type is mapped and the parts are joined again. For
// Oracle, name varchar(15), props text, primary key (name) becomes name varchar2(15), props nclob,
// primary key (name). qualify is called just for placeholders, but must be callable when the list
// holds one.
QString MapColumnList(const QString& columns, TAppTables::TDialect d,
                      const std::function<QString(const QString&)>& qualify)
{
    // A working copy, since the placeholders are replaced in place while the caller's text stays
    // as it is.
    QString text = columns;
    // "{q:Name}" placeholders first: the names they give never hold a placeholder themselves.
    for (qsizetype at = text.indexOf(QLatin1String("{q:")); at >= 0; at = text.indexOf(QLatin1String("{q:"), at)) {
        // Searched from at, so it finds the brace that closes this placeholder and not one from an
        // earlier part of the text.
        const qsizetype end = text.indexOf(u'}', at);
        // A placeholder without its closing brace is left in the text as it stands, and the loop
        // ends; searching again from the same position would find it again without end.
        if (end < 0)
            break;
        // The 3 is the length of the opening {q: sign. For {q:QV_WIDGET} at position 0 the brace
        // is at 12, so 9 characters are taken, which is QV_WIDGET. What comes back should already
        // be quoted for the dialect, as it goes into the statement unchanged.
        const QString q = qualify(text.mid(at + 3, end - at - 3));
        // Replaces the placeholder with both braces, 13 characters in that example. The column in
        // parentheses that follows it in the list, such as (WIDGET_ID), is kept and now stands
        // directly behind the table name.
        text.replace(at, end - at + 1, q);
        // Moves past the inserted name, so the next search starts behind it and the new text is
        // not looked at again.
        at += q.size();
    }
    // Gets one output item for each input item, changed or not, so the number and order of the
    // columns stay as written.
    QStringList out;
    // The split comes after the placeholders, so it works on the final text. A qualified name must
    // therefore not hold a comma outside parentheses, or the item would be cut in two.
    for (const QString& item : SplitItems(text)) {
        // Key and constraint clauses go through as written, since their words are column names and
        // not types. The empty test comes first and covers an empty column list, whose single item
        // holds nothing.
        if (item.isEmpty() || IsTableConstraint(item)) {
            // A clause keeps its inner spacing and letter case; primary key (transid, iviewname)
            // comes out exactly like that.
            out << item;
            continue;
        }
        // The first blank parts the column name from the type. In HOMEBUILD_ID INT REFERENCES and
        // so on, the name ends at HOMEBUILD_ID and the whole rest goes to MapType, which does not
        // know INT and returns it with its reference clause. A quoted column name that contains a
        // blank would be cut in the wrong place.
        const qsizetype blank = item.indexOf(u' ');
        // A single word has no type to map and is passed on as it is, so the server decides about
        // it.
        if (blank < 0) {
            out << item;
            continue;
        }
        // Joins the untouched name and the mapped type with one blank. Trimming the type part
        // matters when several blanks stand between the two: a leading blank would leave FirstWord
        // empty, and no type would be recognised.
        out << item.left(blank) + u' ' + MapType(Trim(item.mid(blank + 1)), d);
    }
    // The result has no surrounding parentheses; whoever builds the create table statement adds
    // what its syntax needs around the list.
    return out.join(QStringLiteral(", "));
}

// Gives the column list of one entry ready for a create table statement: it picks the list for d
// and passes it through MapColumnList. An override is mapped just like the generic list, which is
// why an override that wants a word kept as it is has to mark it with !.
QString CatalogueColumns(const TTableDef& def, TAppTables::TDialect d,
                         const std::function<QString(const QString&)>& qualify)
{
    using D = TAppTables::TDialect;
    // The generic list is the starting value, so an entry without overrides, which is most of the
    // catalogue, needs no further case.
    const char* cols = def.Columns;
    // Each branch asks for the exact kind and for an override that is present. For inbound with
    // Postgre the serial list is taken; for tstructs, which has no override, all four tests fail
    // and the generic list remains. Kinds not named here also keep the generic list.
    if (d == D::MySql && def.MySql)
        cols = def.MySql;
    else if (d == D::MsSql && def.MsSql)
        cols = def.MsSql;
    else if (d == D::Oracle && def.Oracle)
        cols = def.Oracle;
    else if (d == D::Postgre && def.Postgre)
        cols = def.Postgre;
    // Read as Latin-1, which fits the ASCII text of the catalogue. The mapping is done anew on
    // each call and nothing is stored, so calls for different database types do not affect each
    // other.
    return MapColumnList(QString::fromLatin1(cols), d, qualify);
}
