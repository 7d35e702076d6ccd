/*
 * Gives a test its own database on one server, with a connected session and a definition store on
 * it, and takes them down again afterwards. The steps build on each other: the server connection
 * creates the database, a second connection inside it makes the tables, files in the home
 * directory describe it as application "app", and the session connects under that name. Tests
 * write rows through DbAdmin and read them back through the session. Tests that work with the
 * designer prefix have to ask for those tables themselves.
 */
#include "IviewFixture.h"

#include "ClientDataSet.h"
#include "uAppTablesCatalogue.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uXDS.h"

#include <QDir>

namespace {

// Keys into the catalogue, not table names: the name of the created table comes from the
// definition found under the key, in lower case.
const char* const kIviewTables[] = {"IVIEWMAIN", "IVIEWCOLS", "IVIEWSUBTOTALS", "IVIEWBUTTONS", "IVIEWCOMPS",
                                    "IVIEWPARAMS", "IVIEWSQL", "IVIEWHYPLINK", "IVIEWHYPPARVAL", "qvpagedetail"};

} // namespace

// A failed ASSERT returns from here at once, so the members set further down can still be null
// when TearDown runs.
void IviewTest::SetUp()
{
    DbHomeTest::SetUp();
    QV_REQUIRE_SERVER(server, GetParam());
    Server = server;
    Admin = std::make_unique<TAdminConnection>(Server, GetParam());
    Db = UniqueTestName("qviv");
    Admin->Exec("create database " + Db);
    // The first connection stays on the server's own database, because a database cannot be
    // dropped over a connection that is using it on PostgreSQL.
    DbAdmin = std::make_unique<TAdminConnection>(Server, GetParam(), Db);
    CreateConnectionNumbers(*DbAdmin, GetParam());
    for (const QString& sql : DefinitionTableStatements(IsPg()))
        DbAdmin->Exec(sql);
    const auto dialect = IsPg() ? TAppTables::TDialect::Postgre : TAppTables::TDialect::MySql;
    for (const char* key : kIviewTables) {
        const TTableDef& def = CatalogueTable(key);
        // PostgreSQL folds unquoted names to lower case, while MariaDB can tell table names apart
        // by case. Lower-casing here gives both servers the names the test queries use. The lambda
        // hands each text back unchanged.
        DbAdmin->Exec(QStringLiteral("create table ") + QString::fromLatin1(def.Name).toLower() + " ("
                      + CatalogueColumns(def, dialect, [](const QString& s) { return s; }) + ")");
    }
    WriteHomeFile(Server.User + ".pwd", ScramblePassword(Server.Password).toLatin1());
    // The password file and this application entry are written before the session connects as
    // "app". The doubled backslash is one character, so user and database are joined as
    // user\database.
    WriteApps({{"app", {IsPg() ? "postgre" : "mariadb", HostPort(Server), Server.User + "\\" + Db, "dbx", "", ""}}});
    QDir().mkpath(HomePath("Structures/app"));
    dbm = NewSession();
    dbm->SetDefaultValues = false;
    ASSERT_TRUE(dbm->ConnectToDatabase("app"));
    TGeneralFunctions& gf = *dbm->gf;
    gf.StartPath = Home() + "/";
    gf.AppName = "app";
    gf.connectionname = "app";
    gf.username = "tester";
    // Three roles, but the save step is expected to write access rows for admin and sales only,
    // not for default. Changing this list changes those expected rows.
    gf.userroles = "default,admin,sales";
    // GlobalProps is a node inside this document, and the fixture holds the document as a member
    // for the length of the test.
    Globals = LoadXMLData(QStringLiteral("<root><globalprops/></root>"));
    gf.GlobalProps = Globals->DocumentElement().ChildNodes().FindNode("globalprops");
    gf.AppXML = LoadXMLData(QStringLiteral("<root><props/></root>"));
    store = std::make_unique<TQvProvider>(dbm.get());
}

// Undoes SetUp in reverse. The store was made from a plain pointer to dbm, so it goes first. The
// session and DbAdmin must be closed before the drop, since PostgreSQL refuses to drop a database
// that still has connections. Admin goes last because it carries out the drop.
void IviewTest::TearDown()
{
    store.reset();
    dbm.reset();
    DbAdmin.reset();
    // Admin is null when SetUp ended before making the first connection; then there is no database
    // to drop.
    if (Admin)
        DropTestDatabase(*Admin, GetParam(), Db);
    Admin.reset();
    DbHomeTest::TearDown();
}

// These tables are written out by hand because kIviewTables covers the runtime ones only. Some
// columns differ from their runtime partners: a hyperlink parameter is keyed by HINAME and
// HHYPNAME here, by iname and hypname there. A second call in one test would fail on the tables
// that already exist.
void IviewTest::CreateDesignerTables()
{
    // Begins with a comma so that it can follow a table's last own column. The servers differ in
    // the type of the two time columns, timestamp against datetime. The subtotal and hyperlink
    // tables go without this tail.
    const QString audit = IsPg() ? ", username varchar(50), createdby varchar(50), createdon timestamp, "
                                   "modifiedon timestamp, cancel varchar(1)"
                                 : ", username varchar(50), createdby varchar(50), createdon datetime, "
                                   "modifiedon datetime, cancel varchar(1)";
    const QString text = IsPg() ? "text" : "Text";
    const QStringList tables = {
        "create table zir_iviewmain (zir_iviewmainid numeric(16), INAME varchar(8), CAPTION varchar(250), "
        "HEADER1 varchar(250), HEADER2 varchar(250), HEADER3 varchar(250), FOOTER1 varchar(250), "
        "FOOTER2 varchar(250), GRAND_TOTAL varchar(1), DISPLAY_PARAMS varchar(1), LOAD_TSTRUCT varchar(5), "
        "pTable varchar(30), TRAILING_PAGE numeric(5), PRINTPAGE_TOTAL varchar(1), EXPRESSION_SET varchar(250), "
        "GROUP_FIELD varchar(20), LINES_PER_PAGE numeric(5), FONT varchar(50), ROW_SEPERATOR varchar(1), "
        "CAPTION_COLUMN varchar(20), FOLDER varchar(20), PRINTER_SETTINGS varchar(50), OPTION_TYPE varchar(20), "
        "TOTAL_SEPERATOR varchar(20), DOS_GRAPHIC_MODE varchar(10), LINE_SPACE varchar(1), CONDENSED varchar(1), "
        "PAGE_FOOTER1 varchar(50), PAGE_FOOTER2 varchar(50), PAGE_FOOTER3 varchar(50), REPORT_FOOTER3 varchar(50), "
        "RECORDID_COLUMN numeric(17), FILTER_EXPRESSION varchar(50), FACTOR numeric(5), PRINT_LOGO varchar(1), "
        "HEADING_LINE_SPACE varchar(1), DETAILS_IN_FOOTER varchar(1), HEADER_ALIGN varchar(10), "
        "FOOTER_ALIGN varchar(10), NEXT_QUERYNAME varchar(20), TRANSID varchar(10), PRINTER_NAME varchar(250), "
        "REPORT_STYLE varchar(1), PRINT_INDEXPAGE varchar(1), HIDDEN varchar(1), ABSOLUTE_CHECK varchar(1), "
        "HEADING_COLOR varchar(50), HEADING1_FONT varchar(50), HEADING2_FONT varchar(50), HEADING3_FONT varchar(50), "
        "HEAD_ROWCOLOR varchar(50), HEAD_ROWFONT varchar(50), ODD_COLOR varchar(50), EVEN_COLOR varchar(50), "
        "ROW_HEIGHT numeric(2), FIXED_ROWS numeric(2), PAPER_SIZE varchar(10), SOURCE_KEY varchar(15), "
        "ORIENTATION varchar(10), NO_OF_COPIES numeric(3), OPEN_FORM varchar(10), EXTRACT_DATA varchar(20), "
        "BEFORE_FILL varchar(20), CLICK varchar(15), DBLCLICK varchar(15), HIDE_FIRSTCOL varchar(1), "
        "HIDE_COLUMN_LINES varchar(1), SH_GRAPH varchar(10), FITTOPAGE varchar(10), parrange numeric(2), "
        "ViewType varchar(15), Caching_Type varchar(15), Page_Size numeric(4)" + audit + ")",
        "create table zir_iviewcomps (zir_iviewcompsid numeric(16), INAME varchar(8), LocalNum numeric(4), "
        "ABTN numeric(4), VUPD varchar(1), pnl_height numeric(4)" + audit + ")",
        "create table zir_iviewbuttons (zir_iviewbuttonsid numeric(16), INAME varchar(8), BUTTON_NAME varchar(50), "
        "CAPTION varchar(250), HINT varchar(250), ordno numeric(3), IMG varchar(20), POSITION varchar(10), "
        "FLAT varchar(10), DOWN varchar(10), SNAME varchar(20), BCONTAINER varchar(50), ACTION varchar(20), "
        "BTASK varchar(20), BDEF varchar(10), CAT varchar(10), BPARENT varchar(20), TLHW varchar(30), "
        "FONT varchar(150), BFILE varchar(50), BALIGN varchar(10), PTYPE varchar(10), BCOLOR varchar(15)" + audit + ")",
        "create table zir_iviewsql (zir_iviewsqlid numeric(16), INAME varchar(8), SNAME varchar(10), ORDNO numeric(2), "
        "SCRIPTTEXT " + text + ", CAT varchar(5), TYPE varchar(20), TASK varchar(10), BLOBNO numeric(3), "
        "RELATION_FIELD varchar(20)" + audit + ")",
        "create table zir_iviewparams (zir_iviewparamsid numeric(16), INAME varchar(8), PNAME varchar(50), "
        "PCAPTION varchar(250), DTYPE varchar(1), SUGGESTIVE varchar(1), EXP varchar(250), VAL_EXP varchar(250), "
        "HIDDEN varchar(1), DECIMALS numeric(10), PVALUE varchar(100), MOE varchar(20), SCRIPTTEXT " + text + ", "
        "BLOBNO numeric(3), PORD numeric(2), ordno numeric(3), DEPS varchar(20), MULTISELECT varchar(1), "
        "DYNAMIC_PARAM varchar(1), QUERY_NAME varchar(50), SAVE_VALUE varchar(1), PARAM_WIDTH numeric(4), "
        "clrcache varchar(1), Picklist_cols varchar(250)" + audit + ")",
        "create table zir_iviewcols (zir_iviewcolsid numeric(16), INAME varchar(8), ICAPTION varchar(250), "
        "F_NAME varchar(50), F_CAPTION varchar(250), DECIMALS numeric(10), DATATYPE varchar(1), HIDDEN varchar(1), "
        "EXPRESSION varchar(1000), RUNNING_TOTAL varchar(1), DISPLAY_TOTAL varchar(1), Colcat varchar(10), "
        "ordno numeric(3), QUERY_NAME varchar(20), NO_REPEAT varchar(1), APPLY_COMMA varchar(1), "
        "SET_FACTOR varchar(1), ALIGNMENT varchar(10), COL_SEPERATOR varchar(1), ZERO_OFF varchar(1), "
        "COMPUTE_POST varchar(1), COLOR varchar(20), FONT varchar(50), COLUMN_WIDTH numeric(4), "
        "DISP_EXPR varchar(500), BEFORE_FILL varchar(50), CLICK varchar(20), DBLCLICK varchar(20), "
        "TABLE_NAME varchar(20), SEARCH_NAME varchar(20), GROUP_NO numeric(5), GROUP_HEADING varchar(20), "
        "SET_CELLFONT varchar(1000)" + audit + ")",
        "create table zir_iviewsubtotals (INAME varchar(8), KEY_COLUMN varchar(100), HEADER varchar(250), "
        "HEADER_COLOR varchar(15), FOOTER varchar(250), FOOTER_COLOR varchar(15), CAPTION varchar(250), "
        "SUBTOTAL_ORDER varchar(10), ordno numeric(3), LINE_SPACE varchar(1), PAGESKIP varchar(1), "
        "Total_Ontop varchar(1), st_col varchar(5), line_spaceui varchar(5), pageskipui varchar(5), "
        "total_ontopui varchar(5))",
        "create table zir_iviewhyplink (INAME varchar(10), HYPSOURCE varchar(20), HYPNAME varchar(10), "
        "SNAME varchar(20), TYPE varchar(10), structname varchar(50), POPUP varchar(1), HYPREFRESH varchar(1), "
        "LOADNAME varchar(1), openload varchar(10), dupchk varchar(30), ordno numeric(3), isdynamichl varchar(1))",
        "create table zir_iviewhypparval (HINAME varchar(10), HHYPNAME varchar(10), PFIELD varchar(20), "
        "pfield_dhl varchar(20), PVALUE varchar(20), parvalue varchar(20))",
    };
    for (const QString& sql : tables)
        DbAdmin->Exec(sql);
}

QList<QStringList> IviewTest::Select(const QString& sql, const QStringList& values)
{
    return SelectRows(*dbm, sql, values);
}

// No row and a null value both come back as a text equal to "", so a test that must tell them
// apart needs Count.
QString IviewTest::Value(const QString& sql, const QStringList& values)
{
    const QList<QStringList> rows = Select(sql, values);
    return rows.isEmpty() || rows.first().isEmpty() ? QString() : rows.first().first();
}

// Counts the rows fetched, so the query has to select the rows themselves: a "select count(*)"
// would always give 1 here.
int IviewTest::Count(const QString& sql, const QStringList& values)
{
    return Select(sql, values).size();
}

// The handler keeps a pointer to this fixture and appends to Trace, which is not cleared between
// operations. TearDown destroys the session while the fixture still lives, so the pointer stays
// valid for as long as the session can call it.
void IviewTest::Tracing()
{
    dbm->gf->DoDebug->SetActive(true);
    dbm->gf->DoDebug->Msg = [this](const QString& s) { Trace << s; };
}
