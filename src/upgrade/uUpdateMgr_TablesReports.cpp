// Report templates and their links, report and print jobs, publishing settings and published
// versions, the screen-language table, drafts, and the iview definition tables with their rows.

#include "uUpdateMgr.h"

#include "Errors.h"
#include "uIViewTables.h"
#include "uUpdateMgr_TablesForms.h"

using UpgradeForms::Ddl;
using UpgradeForms::TForm;

namespace {

bool IsVarcharKey(const QString& key)
{
    return DbKindOf(key) == TDbKind::MsSql || DbMySqlFamily(DbKindOf(key));
}

// The iview definition tables in creation order; the script and piece columns differ per form.
QStringList IViewTableCreates(const QString& key, const QStringList& missing)
{
    const bool ora = DbKindOf(key) == TDbKind::Oracle;
    const TForm f = ora ? TForm::Oracle : TForm::Varchar;
    const QString script = ora ? QStringLiteral("NCLOB") : DbKindOf(key) == TDbKind::MsSql ? QStringLiteral("varchar(max)") : QStringLiteral("Text");
    const QString blobno = ora ? QStringLiteral("NUMBER(3)") : QStringLiteral("NUMERIC(3,0)");
    const std::pair<const char*, QString> tables[] = {
        {"IVIEWMAIN", QStringLiteral("CREATE TABLE IVIEWMAIN(INAME {t8}, CAPTION {t250}, HEADER1 {t250}, HEADER2 {t250}, "
                                     "HEADER3 {t250}, GRAND_TOTAL {t1}, DISPLAY_PARAMS {t1}, LOAD_TSTRUCT {t5}, "
                                     "FOOTER1 {t250}, FOOTER2 {t250})")},
        {"IVIEWCOLS", QStringLiteral("CREATE TABLE IVIEWCOLS(INAME {t8}, ICAPTION {t250}, F_NAME {t50}, F_CAPTION "
                                     "{t250}, DECIMALS NUMERIC(10), DATATYPE VARCHAR(1), HIDDEN {t1}, EXPRESSION "
                                     "{t1000}, RUNNING_TOTAL VARCHAR(1), DISPLAY_TOTAL VARCHAR(1))")},
        {"IVIEWSUBTOTALS", QStringLiteral("CREATE TABLE IVIEWSUBTOTALS(INAME {t8}, KEY_COLUMN {t100}, HEADER {t250}, "
                                          "FOOTER {t250}, CAPTION {t250}, SUBTOTAL_ORDER {t10})")},
        {"IVIEWBUTTONS", QStringLiteral("CREATE TABLE IVIEWBUTTONS(INAME {t8}, BUTTON_NAME {t50}, CAPTION {t250}, "
                                        "HINT {t250}, TYPE {t10})")},
        {"IVIEWPARAMS", QStringLiteral("CREATE TABLE IVIEWPARAMS(INAME {t8}, PNAME {t50}, PCAPTION {t250}, DTYPE {t1}, "
                                       "SUGGESTIVE {t1}, EXP {t250}, VAL_EXP {t250}, HIDDEN {t1}, DECIMALS "
                                       "NUMERIC(10), VALUE {t100}, MOE {t20}, SCRIPTTEXT ")
                            + script + QStringLiteral(", BLOBNO ") + blobno + u')'},
        {"IVIEWSQL", QStringLiteral("CREATE TABLE IVIEWSQL(INAME {t8}, SCRIPTTEXT ") + script
                         + QStringLiteral(", SQTYPE {t20}, SQTASK {t10}, BLOBNO ") + blobno + u')'},
    };
    QStringList list;
    for (const auto& [name, create] : tables)
        if (missing.contains(QLatin1String(name)))
            list << Ddl(create, f);
    return list;
}

} // namespace

void TupdateMgr::createalterqvlanguagetable()
{
    Trace(QStringLiteral("Creating/Altering quveralog tables"));
    const QString key = DbKey();
    const bool exists = TableFound(QStringLiteral("qvlanguage"));
    QStringList list;
    if (IsVarcharKey(key))
        // MySQL and MariaDB change a column's type with "modify": their "alter column" takes no type.
        list << (exists ? DbMySqlFamily(DbKindOf(key)) ? QStringLiteral("alter table qvlanguage modify compname varchar(50)")
                                                               : QStringLiteral("alter table qvlanguage alter column compname varchar(50)")
                        : QStringLiteral("create table qvlanguage(lngname varchar(25),sname varchar(15),fontname "
                                         "varchar(30),fontsize numeric(3),compname varchar(50),compcaption "
                                         "varchar(50),comphint varchar(25),primary key (sname,lngname,compname))"));
    else if (DbKindOf(key) == TDbKind::Oracle)
        list << (exists ? QStringLiteral("alter table qvlanguage modify compname varchar2(50)")
                        : QStringLiteral("create table qvlanguage(lngname varchar2(25),sname varchar2(16),fontname "
                                         "varchar2(30),fontsize number(3),compname varchar2(50),compcaption "
                                         "varchar2(50),comphint varchar2(25),dispname varchar2(75),primary key "
                                         "(sname,lngname,compname))"));
    RunStatements(list, TReport::Full);
}

void TupdateMgr::createqvfastreportstables()
{
    Trace(QStringLiteral("Creating Dozurireportstables"));
    const QString key = DbKey();
    QStringList list;
    if (!TableFound(QStringLiteral("redirozozedur"))) {
        if (DbKindOf(key) == TDbKind::MsSql)
            list << QStringLiteral("CREATE TABLE REDIROZOZEDUR(CAPTION  VARCHAR(50),DESIGN  varbinary(MAX),BLOBNO Numeric(3))");
        else if (DbMySqlFamily(DbKindOf(key)))
            list << QStringLiteral("CREATE TABLE REDIROZOZEDUR(CAPTION  VARCHAR(50),DESIGN  BLOB,BLOBNO  Numeric(3))");
        else if (DbKindOf(key) == TDbKind::Postgre)
            // The designs as a new PostgreSQL application keeps them; the Oracle form fails there.
            list << QStringLiteral("CREATE TABLE REDIROZOZEDUR(CAPTION  VARCHAR(50),DESIGN  bytea,BLOBNO  Numeric(3))");
        else
            list << QStringLiteral("CREATE TABLE REDIROZOZEDUR(CAPTION  VARCHAR2(50 BYTE),DESIGN  BLOB,BLOBNO  NUMBER(3))");
    }
    // PostgreSQL takes the varchar form of the link table: the definition store reads it there
    // too, and the Oracle form would fail.
    if (!TableFound(QStringLiteral("qvfastlink")))
        list << (IsVarcharKey(key) || DbKindOf(key) == TDbKind::Postgre ? QStringLiteral("CREATE TABLE QVFASTLINK(TRANSID  VARCHAR(15),CAPTION  VARCHAR(50),"
                                                    "OUTPUT  VARCHAR(50),EFONT  VARCHAR(1))")
                                   : QStringLiteral("CREATE TABLE QVFASTLINK(TRANSID  VARCHAR2(15),CAPTION  VARCHAR2(50),"
                                                    "OUTPUT  VARCHAR2(50),EFONT  VARCHAR2(1))"));
    RunStatements(list, TReport::Message);
}

void TupdateMgr::alterqvfastlink()
{
    AddMissingColumns(QStringLiteral("qvfastlink"), {QStringLiteral("output,c,50,0"), QStringLiteral("efont,c,1,0")});
}

void TupdateMgr::createpublishpropstable()
{
    Trace(QStringLiteral("Creating PublishProps table"));
    if (TableFound(QStringLiteral("publishprops")))
        return;
    RunStatements({Ddl(QStringLiteral("CREATE TABLE PUBLISHPROPS(SERVERNAME {t50},SERVERPATH {t200},FTP_PATH {t200},"
                                      "FTP_PORT {t10},FTP_USERNAME {t50},FTP_PWD {t50},DB_TYPE {t10},DB_HOST {t50},"
                                      "DB_USERNAME {t50},DB_PWD {t50},FTP_DIR {t200})"),
                       IsVarcharKey(DbKey()) ? TForm::Varchar : TForm::Oracle)},
                  TReport::Message);
}

void TupdateMgr::createqvp_versions()
{
    const QString type = ConnDbType();
    if (!IsVarcharKey(type) && DbKindOf(type) != TDbKind::Oracle)
        return;
    const TForm f = DbKindOf(type) == TDbKind::Oracle ? TForm::Oracle : TForm::Varchar;
    const QString clob = DbKindOf(type) == TDbKind::Oracle ? QStringLiteral("Nclob") : DbKindOf(type) == TDbKind::MsSql ? QStringLiteral("varchar(max)") : QStringLiteral("text");
    const std::pair<const char*, QString> tables[] = {
        {"qvp_versions", QStringLiteral("create table qvp_versions(Verno {t50},Domainname {t50},Servername {t50},"
                                        "Publishedon {t50},Publishedby {t30},Publishedfrom {t20},comments ")
                             + clob + QStringLiteral(",blobno {n3})")},
        {"qvp_versionchanges", QStringLiteral("create table qvp_versionchanges(Verno {t50},Stype {t20},Name {t20},"
                                              "Caption {t50},Createdby {t25},Createdon {t25},Updatedby {t25},"
                                              "Updatedon {t25})")},
        {"qvp_versionchangedetails",
         QStringLiteral("create table qvp_versionchangedetails(Verno {t50},Transid {t50},Name {t200},Stype {t100},"
                        "Status {t20},Property {t100},oldvalue {t250},Newvalue {t250},Blobno {n3},Oldvalueclob ")
             + clob + QStringLiteral(",Newvalueclob ") + clob + u')'},
    };
    // The first failure ends the step: the tables after it are not tried.
    try {
        for (const auto& [name, create] : tables)
            if (!TableFound(QLatin1String(name)))
                ExecStatement(Ddl(create, f));
    } catch (const EQvError& e) {
        if (IsFatal(e))
            throw;
        Trace(e.Message());
    }
}

void TupdateMgr::alterqvlanguage()
{
    if (!TableFound(QStringLiteral("qvlanguage")))
        return;
    const QString type = ConnDbType();
    QStringList list;
    for (const QString& column : {QStringLiteral("compcaption"), QStringLiteral("comphint")}) {
        const bool found = FieldFound(column, QStringLiteral("qvlanguage"));
        if (DbKindOf(type) == TDbKind::Oracle)
            list << (found ? QStringLiteral("alter table qvlanguage modify ") + (column == u"comphint" ? QStringLiteral(" ") : QString())
                                 + column + QStringLiteral(" varchar2(300)")
                           : QStringLiteral("alter table qvlanguage add ") + column + QStringLiteral(" varchar2(300)"));
        else if (DbKindOf(type) == TDbKind::MsSql)
            list << (found ? QStringLiteral("alter table qvlanguage alter column ") : QStringLiteral("alter table qvlanguage add "))
                        + column + QStringLiteral(" varchar(300)");
        else if (DbMySqlFamily(DbKindOf(type)))
            list << (found ? QStringLiteral("alter table qvlanguage modify column ") : QStringLiteral("alter table qvlanguage add "))
                        + column + QStringLiteral(" varchar(300)");
    }
    RunStatements(list, TReport::Full);
}

void TupdateMgr::createqvprintingtable()
{
    if (TableFound(QStringLiteral("Qvprinting")))
        return;
    const QString type = ConnDbType();
    QString date;
    TForm f = TForm::Varchar;
    if (DbKindOf(type) == TDbKind::Oracle) {
        f = TForm::Oracle;
        date = QStringLiteral("DATE");
    } else if (IsVarcharKey(type)) {
        date = QStringLiteral("DATETIME");
    } else if (DbKindOf(type) == TDbKind::Postgre) {
        date = QStringLiteral("TIMESTAMP(0)");
    } else {
        return;
    }
    RunStatements({Ddl(QStringLiteral("CREATE TABLE QVPRINTING(JOBID {t10},JOBNAME {t30},PARAMSNAMEVALUE {t500},"
                                      "TRANSID {t10},RECORDID {n15},PRINTFILENAME {t250},FILEPATH {t100},"
                                      "FILENAME {t100},STATUS {t100},SOURCE {t1},ENDDATETIME ")
                           + date + QStringLiteral(",JOBDATE ") + date + u')',
                       f)},
                  TReport::Message);
}

void TupdateMgr::createtableforreportjobs()
{
    if (TableFound(QStringLiteral("QVP_REPORTJOBS")))
        return;
    const QString stored = StoredDbType();
    const bool varchar = DbKindOfStored(stored) == TDbKind::MySql || DbKindOfStored(stored) == TDbKind::MsSql;
    const QString body =
        varchar ? QStringLiteral("QVP_REPORTJOBS(JOBID Numeric(10) NOT NULL,JOBDATE DateTime,IVIEWNAME VARCHAR(8),"
                                 "IVIEWPARAMS VARCHAR(500),TRANSID VARCHAR(5),RECORDID Numeric(16),STATUS Numeric(1),"
                                 "ERRORMESSAGE VARCHAR(1000),SENTON DateTime,FILEPATH VARCHAR(100),TABLENAME "
                                 "VARCHAR(30))")
                : QStringLiteral("QVP_REPORTJOBS(JOBID NUMBER(10) NOT NULL,JOBDATE DATE,IVIEWNAME VARCHAR2(8),"
                                 "IVIEWPARAMS VARCHAR2(500),TRANSID VARCHAR2(5),RECORDID NUMBER(16),STATUS NUMBER(1),"
                                 "ERRORMESSAGE VARCHAR2(1000),SENTON DATE,FILEPATH VARCHAR2(100),TABLENAME "
                                 "VARCHAR2(30))");
    RunStatements({QStringLiteral("CREATE TABLE ") + ProjectQualifier() + body}, TReport::Failure);
}

void TupdateMgr::CreateQvpDraft()
{
    if (TableFound(QStringLiteral("QvpDraft")))
        return;
    Trace(QStringLiteral("Creating QvpDraft table"));
    const QString type = ConnDbType();
    QString bin = QStringLiteral("blob");
    QString num = QStringLiteral("numeric(3)");
    TForm f = TForm::Varchar;
    if (DbKindOf(type) == TDbKind::MsSql) {
        bin = QStringLiteral("varbinary(MAX)");
    } else if (!DbMySqlFamily(DbKindOf(type))) {
        f = TForm::Oracle;
        num = QStringLiteral("number(3)");
    }
    RunStatements({Ddl(QStringLiteral("create table QvpDraft(transid {t5},username {t50},usersession {t50},ip {t20},"
                                      "holdid {t250},createdon {t20},modifiedon {t20},fieldlist ")
                           + bin + QStringLiteral(",parselist ") + bin + QStringLiteral(",assignedlist ") + bin
                           + QStringLiteral(",rec_varlist ") + bin + QStringLiteral(",blobno ") + num + u')',
                       f)},
                  TReport::Failure);
}

void TupdateMgr::CreateIViewTables()
{
    Trace(QStringLiteral("Creating Iview tables"));
    QStringList missing;
    for (const char* t : {"IVIEWMAIN", "IVIEWCOLS", "IVIEWSUBTOTALS", "IVIEWBUTTONS", "IVIEWPARAMS", "IVIEWSQL"})
        if (!TableFound(QLatin1String(t)))
            missing << QLatin1String(t);
    RunStatements(IViewTableCreates(DbKey(), missing), TReport::Failure);
    if (StatementSink) {
        StatementSink(QStringLiteral("<rewrite the iview tables of every iview>"));
        return;
    }
    TIViewTables writer(qvp);
    writer.pnlBtm = pbtm;
    writer.UpdateIViewTables();
}
