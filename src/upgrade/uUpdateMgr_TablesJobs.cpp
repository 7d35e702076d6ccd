// The job and exception tables of mail, import, print and API jobs, the job-related columns of
// existing tables, and the job and record identifiers widened to 100 characters.

#include "uUpdateMgr.h"

#include "uUpdateMgr_TablesForms.h"

using UpgradeForms::Ddl;
using UpgradeForms::TForm;

namespace {

// The job tables in neutral tokens; {D} is the date-time and {L} the long text of the type.
const std::pair<const char*, const char*> kJobTables[] = {
    {"EmailDetails",
     "create table EmailDetails(Id {t100},Sessionid {t30},Username {t50},Calledon {D},Context {t50},StructType {t1},"
     "StructName {t10},Recordid numeric(15),Act_Script_Name {t100},Params {t1000},emaildefname {t100},TotalLines "
     "numeric(5),SuccLines numeric(5),Status {t500})"},
    {"EmailExceptionDetails",
     "create table EmailExceptionDetails(Id {t100},Transid {t5},Recordid numeric(15),IviewName {t10},EMailDet "
     "{t1000},{LINENO} numeric(5),ErrorMsg {t1000})"},
    {"QvImpDataUploadJobs",
     "create table QvImpDataUploadJobs(jobid {t100},Ttransid {t5},dnstructure {t5},actname {t15},temptablename "
     "{t30},primaryfield {t30},groupfield {t30},selectscript {t4000},username {t20},createdon {D},updatedon {D},"
     "starttime {D},endtime {D},status {t50},remarks {t1000})"},
    {"QvImpFailedRecords",
     "create table QvImpFailedRecords(jobid {t100},Ttransid {t5},Recordid {N15},primaryfield {t500},status "
     "{t4000},createdon {D},MapName {t10},ParentTransid {t5},ParentRecordid numeric(15),TmpTblRowNo numeric(10))"},
    {"QvImpAppPing",
     "create table QvImpAppPing(Ttransid {t5},JobID {t100},application {t10},threadno {t3},username {t30},pingedon "
     "{t25},status {t30},remarks {t4000})"},
    {"qvimpjobs",
     "create table qvimpjobs(jobid {t100},sessionid {t30},jobdate {D},qvimpdefname {t100},act_script_name {t100},"
     "qvimptransid {t10},qvimptextqualifier {t1},qvimpmapinfile {t1},qvimpheaderrows numeric(10),qvimpprimayfield "
     "{t50},qvimpprimaryfield_details {t4000},qvimpgroupfield {t50},qvimpfieldseperator {t1},qvimpmapfields "
     "{t2000},qvimpthreadcount numeric(2),qvimpprocname {t100},qvimpbindtotstruct {t1},qvimpstdcolumnwidth "
     "numeric(5),qvimpignorefldexception {t1},qvimponlyappend {t1},qvimpprocessmode {t30},dbdirpath {t250},filename "
     "{t500},threadcount numeric(2),username {t20},status {t500})"},
    {"qvprintdetails",
     "create table qvprintdetails(id {t100},sessionid {t30},username {t50},calledon {D},context {t50},"
     "act_script_name {t100},source {t20},Structname {t20},Paramstring {t2000},FileServerName {t100},UploadType "
     "{t10},URL {t1000},FileServerAuth {t200},URLDir {t500},Printforms {t500},OutputfilepathAndname {t1000},"
     "PrintFileType {t20},DirectPrint {t1},totallines numeric(5),succlines numeric(5),status {t500})"},
    {"QvPrintExceptionDetails",
     "create table QvPrintExceptionDetails(Id {t100},Transid {t5},Recordid numeric(15),IviewName {t10},FormNames "
     "{t200},FileName {t500},{LINENO} numeric(5),ErrorMsg {t1000})"},
    {"qvaction",
     "create table qvaction(actionname {t50},structname {t8},structtype {t10},actnode {L})"},
    {"qvp_files",
     "create table qvp_files(FileName {t200},StoredOn {D},FileContent {L},blobno numeric(3),Status {t1000})"},
    {"qvp_webtrace", "create table qvp_webtrace(username {t50},sessionid {t50},datetime {D},logtext {L})"},
    {"qv_mobilenotify",
     "create table qv_mobilenotify(username {t50},projectname {t50},guid {t200},firebase_id {t500},imei_no {t50},"
     "status {t2})"},
};

QString JobTable(const char* name, const QString& type)
{
    for (const auto& [table, create] : kJobTables)
        if (qstrcmp(table, name) == 0) {
            const bool ora = DbKindOf(type) == TDbKind::Oracle;
            QString s = QLatin1String(create);
            s.replace(QStringLiteral("{D}"), ora ? QStringLiteral("date")
                                             : DbKindOf(type) == TDbKind::Postgre ? QStringLiteral("timestamp")
                                                                  : QStringLiteral("datetime"));
            s.replace(QStringLiteral("{L}"), ora ? QStringLiteral("nclob")
                                             : DbKindOf(type) == TDbKind::MsSql ? QStringLiteral("varchar(max)")
                                                                 : QStringLiteral("text"));
            s.replace(QStringLiteral("{N15}"), ora ? QStringLiteral("number(15)") : QStringLiteral("numeric(15)"));
            s.replace(QStringLiteral("{LINENO}"), DbKindOf(type) == TDbKind::MsSql ? QStringLiteral("\"Lineno\"") : QStringLiteral("Lineno"));
            return Ddl(s, ora ? TForm::Oracle : TForm::Varchar);
        }
    return QString();
}

} // namespace

void TupdateMgr::addquverajobstables()
{
    const QString type = ConnDbType();
    const bool ora = DbKindOf(type) == TDbKind::Oracle, ms = DbKindOf(type) == TDbKind::MsSql, my = DbMySqlFamily(DbKindOf(type)), pg = DbKindOf(type) == TDbKind::Postgre;
    if (!(ora || ms || my || pg))
        return;
    const TForm f = ora ? TForm::Oracle : TForm::Varchar;
    auto d = [&](const char* s) { return Ddl(QLatin1String(s), f); };
    const char* const first[] = {"EmailDetails",       "EmailExceptionDetails", "QvImpDataUploadJobs",
                                 "QvImpFailedRecords", "QvImpAppPing",          "qvimpjobs",
                                 "qvprintdetails",     "QvPrintExceptionDetails"};
    const QString carddetails = ora ? QStringLiteral("nclob") : ms ? QStringLiteral("varchar(max)") : QStringLiteral("text");
    QStringList list;
    auto tail = [&] {
        list << d("alter table qvpages add icon {t100}") << d("alter table qvpages add websubtype {t15}")
             << d("alter table qvpages add workflow {t5}")
             << QStringLiteral("alter table qvusers add carddetails ") + carddetails
             << d("alter table QVIMPORTDEF add FileFromTable {t1}");
    };
    if (ms) {
        for (const char* t : {"EmailDetails", "EmailExceptionDetails", "QvImpDataUploadJobs", "QvImpFailedRecords",
                              "QvImpAppPing", "qvimpjobs", "qvprintdetails", "qvaction", "qvp_webtrace",
                              "qv_mobilenotify", "qvp_files", "QvPrintExceptionDetails"})
            if (!TableFound(QLatin1String(t)))
                list << JobTable(t, type);
        list << QStringLiteral("ALTER TABLE qvapijobdetails ADD schjobid varchar(100),sessionid varchar(30),username "
                               "varchar(50),context varchar(10),act_script_name varchar(100)")
             << QStringLiteral("ALTER TABLE qvapijobdetails ADD BPARAMS varchar(2000)")
             << QStringLiteral("ALTER TABLE qvapijobdetails ADD AuthStr varchar(2000)")
             << QStringLiteral("ALTER TABLE qvapijobdetails ADD bodyparamstr varchar(2000),formdatastr varchar(2000),"
                               "formdatafiles varchar(2000),formurlencode varchar(2000)")
             << QStringLiteral("alter table qvapijobdetails alter column jobid varchar(100)");
        tail();
    } else {
        for (const char* t : first)
            list << JobTable(t, type);
        if (ora) {
            list << QStringLiteral("ALTER TABLE qvapijobdetails ADD(schjobid varchar2(100),sessionid varchar2(30),"
                                   "username varchar2(50),context varchar2(10),act_script_name varchar2(100),AuthStr "
                                   "varchar2(2000))")
                 << QStringLiteral("ALTER TABLE qvapijobdetails ADD(BPARAMS varchar2(2000))")
                 << QStringLiteral("ALTER TABLE qvapijobdetails ADD(bodyparamstr varchar2(2000),formdatastr "
                                   "varchar2(2000),formdatafiles varchar2(2000),formurlencode varchar2(2000))")
                 << QStringLiteral("alter table qvapijobdetails modify jobid varchar2(100)");
        } else {
            if (my)
                list << QStringLiteral("create table qvapijobdetails(jobid varchar(100),requestid varchar(50),url "
                                       "varchar(500),servicename varchar(50),method varchar(10),requeststr text,params "
                                       "varchar(2000),header varchar(2000),responsestr text,status varchar(20),"
                                       "starttime datetime,endtime datetime,schjobid varchar(50),sessionid "
                                       "varchar(30),username varchar(50),context varchar(10),act_script_name "
                                       "varchar(100))");
            list << QStringLiteral("ALTER TABLE qvapijobdetails ADD column schjobid varchar(100),ADD column sessionid "
                                   "varchar(30),ADD column username varchar(50),ADD column context varchar(10),ADD "
                                   "column act_script_name varchar(100)")
                 << QStringLiteral("ALTER TABLE qvapijobdetails ADD column BPARAMS varchar(2000)")
                 << QStringLiteral("ALTER TABLE qvapijobdetails ADD column AuthStr varchar(2000)")
                 << QStringLiteral("ALTER TABLE qvapijobdetails ADD column bodyparamstr varchar(2000),ADD column "
                                   "formdatastr varchar(2000),ADD column formdatafiles varchar(2000),ADD column "
                                   "formurlencode varchar(2000)")
                 // "alter jobid varchar(100)" is no MySQL or MariaDB syntax: the column is widened by modify.
                 << (pg ? QStringLiteral("ALTER TABLE qvapijobdetails ALTER COLUMN jobid TYPE varchar(100) USING "
                                         "jobid::varchar")
                        : QStringLiteral("alter table qvapijobdetails modify jobid varchar(100)"));
        }
        list << JobTable("qvaction", type);
        tail();
        for (const char* t : {"qvp_files", "qvp_webtrace", "qv_mobilenotify"})
            list << JobTable(t, type);
    }
    RunStatements(list, TReport::MessageAndSql);
}

void TupdateMgr::alterquverajobstables()
{
    const QString type = ConnDbType();
    const std::pair<const char*, const char*> columns[] = {
        {"qvimpdatauploadjobs", "jobid"},     {"qvimpfailedrecords", "jobid"}, {"qvimpappping", "jobid"},
        {"qvimpjobs", "jobid"},               {"emaildetails", "id"},          {"emaildetails", "Act_Script_Name"},
        {"emailexceptiondetails", "id"},      {"qvprintdetails", "id"},        {"qvprintexceptiondetails", "id"},
        {"qvprintdetails", "act_script_name"},
    };
    QStringList list;
    for (const auto& [table, column] : columns) {
        const QString head = QStringLiteral("ALTER TABLE ") + QLatin1String(table);
        const QString c = QLatin1String(column);
        if (DbKindOf(type) == TDbKind::Oracle)
            list << head + QStringLiteral(" modify ") + c + QStringLiteral(" varchar2(100)");
        else if (DbKindOf(type) == TDbKind::MsSql)
            list << head + QStringLiteral(" ALTER COLUMN ") + c + QStringLiteral("  varchar(100)");
        else if (DbMySqlFamily(DbKindOf(type)))
            // ALTER COLUMN cannot change a type on MySQL or MariaDB.
            list << head + QStringLiteral(" modify ") + c + QStringLiteral(" varchar(100)");
        else if (DbKindOf(type) == TDbKind::Postgre)
            list << head + QStringLiteral(" ALTER COLUMN ") + c + QStringLiteral(" TYPE varchar(100) USING ") + c
                        + QStringLiteral("::varchar");
    }
    RunStatements(list, TReport::MessageAndSql);
}
