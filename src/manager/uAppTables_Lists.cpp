// The statement lists of a new application on Microsoft SQL Server, Oracle and MySQL/MariaDB:
// one order for the three, with the differences of each type at their places, the seed rows and
// the column additions of the digital-signature and publishing tables.

#include "uAppTables.h"

#include "Errors.h"
#include "MessageDigest_5.h"
#include "StringList.h"
#include "TextUtils.h"
#include "uAppTablesCatalogue.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"

namespace {

using D = TAppTables::TDialect;

// A text literal of the dialect; PostgreSQL's reads the same whatever standard_conforming_strings
// says.
QString Literal(D d, const QString& value)
{
    if (d == D::Postgre && value.contains(u'\\'))
        return QStringLiteral("E") + QuotedStr(QString(value).replace(u'\\', QLatin1String("\\\\")));
    return QuotedStr(value);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Builders

void TAppTables::Add(const QString& statement)
{
    tl->Add(statement);
}

QString TAppTables::Schema(TDialect d) const
{
    switch (d) {
    case TDialect::Postgre:
    case TDialect::MySql:
    case TDialect::MariaDb:
    case TDialect::MsSql:
        return DbQuoted(d, DBUser);
    case TDialect::Oracle:
    case TDialect::Access:
    case TDialect::Unknown:
        break;
    }
    return DBUser;
}

QString TAppTables::Q(TDialect d, const QString& object) const
{
    return Schema(d) + u'.' + (d == TDialect::MySql ? LowerCase(object) : object);
}

void TAppTables::Table(TDialect d, const char* key)
{
    Table(d, key, QStringLiteral("create table "));
}

void TAppTables::Table(TDialect d, const char* key, const QString& keyword)
{
    const TTableDef& def = CatalogueTable(key);
    const auto qualify = [this, d](const QString& name) { return Q(d, name); };
    Add(keyword + Q(d, QLatin1String(def.Name)) + u'(' + CatalogueColumns(def, d, qualify) + u')');
}

QString TAppTables::AdminDigest()
{
    md5 = NewMD5();
    md5->Update(DefaultAdminPassword());
    const QString digest = LowerCase(md5->AsString());
    md5.reset();
    return digest;
}

void TAppTables::AddSeedRows(TDialect d, int step)
{
    switch (step) {
    case 2: {
        // The settings row "app": the one-line settings document with the tool's version.
        // Only MS SQL's document carries the unicode attribute.
        QString unicode;
        if (d == TDialect::MsSql)
            unicode = MsSQLUnicodeSupport.isNull() ? QStringLiteral("") : MsSQLUnicodeSupport;
        const QString doc = AppSettingsXml(Session().gf->exeverno, AppCap, img, unicode);
        Add(QStringLiteral("insert into ") + Q(d, QStringLiteral("qvprops"))
            + QStringLiteral(" (name,caption,blobno,props) values('app','app',1,") + Literal(d, doc) + u')');
        break;
    }
    case 4:
        Add(QStringLiteral("insert into ") + Q(d, QStringLiteral("qvusergroups"))
            + QStringLiteral(" (groupno,groupname,userroles) values (1,'default','default')"));
        Add(QStringLiteral("insert into ") + Q(d, QStringLiteral("qvusergroups"))
            + QStringLiteral(" (groupno,groupname,userroles) values (2,'admin','default')"));
        break;
    case 6:
        Add(QStringLiteral("insert into ") + Q(d, QStringLiteral("qvusers"))
            + QStringLiteral(" (username,password,usergroup,groupno,build,manage,tools,active,workflow,IMPORTSTRUCT,"
                             "EXPORTSTRUCT,appmanager,debug) values ('admin',")
            + QuotedStr(AdminDigest()) + QStringLiteral(",'default',2,'T','T','T','T','T','T','T','T','T')"));
        break;
    case 8:
        Add(QStringLiteral("insert into ") + Q(d, QStringLiteral("dual")) + QStringLiteral(" (lval) values ('dummy')"));
        break;
    case 9:
        Add(QStringLiteral("insert into ") + Q(d, QStringLiteral("qvuserlevelgroups"))
            + QStringLiteral(" (username,usergroup) values ('admin','default')"));
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Dispatch

void TAppTables::PrepareTableList()
{
    if (Progressbar)
        Progressbar->StepIt();
    // Every statement splices the schema: it must be a checked name before the first one.
    CheckDbName(DBUser, QStringLiteral("schema"));
    switch (DbKindOf(dbName)) {
    case TDbKind::MsSql:
        PrepareMsSqlTableList();
        break;
    case TDbKind::MySql:
    case TDbKind::MariaDb:
        PrepareMySqlTableList();
        break;
    case TDbKind::Postgre:
        AddPostgreTables();
        break;
    case TDbKind::Oracle:
    case TDbKind::Access:
    case TDbKind::Unknown:
        PrepareOracleTableList();
        break;
    }
}

void TAppTables::PrepareMySqlTableList()
{
    // The connection-number sequence is made at once, before the list exists.
    CreateMySqlSequence(DBUser);
    const TDialect d = TDialect::MySql;
    auto T = [this, d](const char* key) { Table(d, key); };

    for (const char* k : {"searchdef", "tstructs", "iviews", "qvprops"})
        T(k);
    AddSeedRows(d, 2);
    T("Qvp_TransCheck");
    T("qvusergroups");
    AddSeedRows(d, 4);
    T("msgs1");
    T("msgs2");
    T("qvusers");
    AddSeedRows(d, 6);
    for (const char* k : {"qvpages", "connectinfo", "connections", "sequence"})
        T(k);
    Add(QStringLiteral("alter table ") + Q(d, QStringLiteral("sequence"))
        + QStringLiteral(" add constraint seq_unique unique(transtype,fieldname,prefix,prefixfield)"));
    T("qvpcal");
    for (const char* k : {"prints", "printprops", "qvptree", "qvptreeviews", "qvptreeviewdetails", "formsize",
                          "PDFPROPS", "images", "lviews", "qvrelations", "dual"})
        T(k);
    AddSeedRows(d, 8);
    for (const char* k : {"qvlanguage", "qvpdflanguage", "qvuseraccess", "qvscheduler", "PDFIMAGE", "QVGRAPHSETTING",
                          "QVGRAPHCOLS", "qverrorlog", "qvcustomviews", "qvschema", "fillgriddef", "QvWorkflow",
                          "QvAttachWorkflow", "Qvtasks", "qvpagedetail", "qvuserlevelgroups"})
        T(k);
    AddSeedRows(d, 9);
    for (const char* k : {"popupsizes", "qvtempuserfields", "QVDELEGATEUSERS", "qvDelegatedTasks", "qvpselectionc",
                          "qvpselectionn", "qvpselectiond", "qvpkt", "usersequence", "qvlangsource", "QVMESSAGE",
                          "QVMESSAGE_ARCHIVE", "qvuserprofile", "qvuserprofileimage", "printprms", "structlock",
                          "sendpkts", "recvpkts", "quveralog", "qvaudit", "qvconstraints", "structchanges",
                          "qvpexchange", "inbound", "outbound", "qvpflds", "qvpdc", "qvpmdmaps", "qvpfillgrid",
                          "qvpfgdtl", "qvpgenmaps", "qvpgenmapdtl", "IVIEWMAIN", "IVIEWCOLS", "IVIEWSUBTOTALS",
                          "IVIEWBUTTONS", "IVIEWCOMPS", "IVIEWPARAMS", "IVIEWSQL", "IVIEWHYPLINK", "IVIEWHYPPARVAL",
                          "REDIROZOZEDUR", "DOZURILINK", "QVFASTLINK", "importdatadetails", "importdataexceptions",
                          "PUBLISHPROPS",
                          "qvuserspwdpolicy", "QvTransControl", "Qvp_versions", "Qvp_versionchanges",
                          "Qvp_versionchangedetails", "Qvp_CustomTypes", "Qvprinting", "QvpPopDc", "Qvp_AppMgr",
                          "Qvp__AppMgrMS1", "Qvp__AppMgrSS1", "QvDSignConfig", "QvDSignTrans", "QvIntelliviewDet",
                          "QVSITES", "Qviconmenu", "Qvmyviews", "Qvsms", "QvQuickLinks", "QvDSignMail"})
        T(k);
    AddDSignAlterations(d);
    T("qvsql_perf");
    const QString pp = Q(d, QStringLiteral("PUBLISHPROPS"));
    Add(QStringLiteral("alter table ") + pp + QStringLiteral(" add cloudflag varchar(1) default 'O'"));
    Add(QStringLiteral("alter table ") + pp
        + QStringLiteral(" add (title varchar(100), descr TEXT, dtldescr TEXT, userid varchar(255))"));
    T("QVP_REPORTJOBS");
    Add(QStringLiteral("alter table ") + pp
        + QStringLiteral(" add (appid varchar(20), masterdataapiurl varchar(255), publishappapiurl varchar(255))"));
    for (const char* k : {"QvpTStructs", "QVPCLOUDDEVSETTINGS", "qvp_formload", "qvp_dependent", "qvp_params",
                          "qv_user_settings"})
        T(k);
    AddDefinitionIndexes(d);
    AddJobTables(d);
    AddMySqlUserConfigTables();
    AddMonitorTables();
    AddWebTables();
    AddAppSearchTable();
    AddJobLogTables();
}

void TAppTables::PrepareMsSqlTableList()
{
    const TDialect d = TDialect::MsSql;
    auto T = [this, d](const char* key) { Table(d, key); };

    for (const char* k : {"searchdef", "tstructs", "iviews", "qvprops"})
        T(k);
    AddSeedRows(d, 2);
    T("qvusergroups");
    AddSeedRows(d, 4);
    T("msgs1");
    T("msgs2");
    T("Qvp_TransCheck");
    T("qvusers");
    AddSeedRows(d, 6);
    for (const char* k : {"qvpages", "connectinfo", "connections", "sequence"})
        T(k);
    Add(QStringLiteral("alter table ") + Q(d, QStringLiteral("sequence"))
        + QStringLiteral(" add constraint seq_unique unique(transtype,fieldname,prefix,prefixfield)"));
    T("qvpcal");
    for (const char* k : {"prints", "printprops", "qvptree", "qvptreeviews", "qvptreeviewdetails", "formsize",
                          "PDFPROPS", "images", "lviews", "qvrelations", "dual"})
        T(k);
    AddSeedRows(d, 8);
    // The unicode variant only for exactly "yes".
    T(MsSQLUnicodeSupport == QLatin1String("yes") ? "qvlanguage_unicode" : "qvlanguage");
    for (const char* k : {"qvpdflanguage", "qvuseraccess", "qvscheduler", "PDFIMAGE", "QVGRAPHSETTING", "QVGRAPHCOLS",
                          "qverrorlog", "qvcustomviews", "qvschema", "fillgriddef", "QvWorkflow", "QvAttachWorkflow",
                          "Qvtasks", "qvpagedetail", "qvuserlevelgroups"})
        T(k);
    AddSeedRows(d, 9);
    for (const char* k : {"popupsizes", "qvtempuserfields", "QVDELEGATEUSERS", "qvDelegatedTasks", "qvpselectionc",
                          "qvpselectionn", "qvpselectiond", "qvpkt", "usersequence", "qvlangsource", "QVMESSAGE",
                          "QVMESSAGE_ARCHIVE", "qvuserprofile", "qvuserprofileimage", "printprms", "structlock",
                          "sendpkts", "recvpkts", "quveralog", "qvaudit", "qvconstraints", "qvpexchange", "inbound",
                          "outbound", "structchanges", "qvpflds", "qvpdc", "qvpmdmaps", "qvpfillgrid", "qvpfgdtl",
                          "qvpgenmaps", "qvpgenmapdtl", "ConnectNoSeq"})
        T(k);
    Add(QStringLiteral("insert ") + Q(d, QStringLiteral("ConnectNoSeq")) + QStringLiteral("(cno) values (0)"));
    // Connection numbers go round from 9999 to 1, as connectinfo.connectno holds four digits.
    Add(QStringLiteral("create procedure  ") + Q(d, QStringLiteral("GetNextVal"))
        + QStringLiteral("(@val as int OUTPUT) as begin UPDATE ConnectNoSeq SET cno = (case when (cno >= 9999) then  1 "
                         "else cno + 1 end), @val = cno; end"));
    for (const char* k : {"IVIEWMAIN", "IVIEWCOLS", "IVIEWSUBTOTALS", "IVIEWBUTTONS", "IVIEWCOMPS", "IVIEWPARAMS",
                          "IVIEWSQL", "IVIEWHYPLINK", "IVIEWHYPPARVAL", "REDIROZOZEDUR", "DOZURILINK",
                          "QVFASTLINK", "importdatadetails", "importdataexceptions", "PUBLISHPROPS", "qvuserspwdpolicy",
                          "QvTransControl", "Qvp_versions", "Qvp_versionchanges", "Qvp_versionchangedetails",
                          "Qvp_CustomTypes", "Qvprinting", "QvpPopDc", "Qvp_AppMgr", "Qvp__AppMgrMS1", "Qvp__AppMgrSS1",
                          "QvDSignConfig", "QvDSignTrans", "QvIntelliviewDet", "QVSITES", "Qviconmenu", "Qvmyviews",
                          "Qvsms", "QvQuickLinks", "QvDSignMail"})
        T(k);
    AddDSignAlterations(d);
    T("qvsql_perf");
    AddMsSqlProcedures();
    const QString pp = Q(d, QStringLiteral("PUBLISHPROPS"));
    Add(QStringLiteral("alter table ") + pp + QStringLiteral(" add cloudflag varchar(1) default('O')"));
    Add(QStringLiteral("alter table ") + pp
        + QStringLiteral(" add title varchar(100), descr varchar(max), dtldescr varchar(max), userid varchar(255)"));
    T("QVP_REPORTJOBS");
    Add(QStringLiteral("alter table ") + pp
        + QStringLiteral(" add appid varchar(20), masterdataapiurl varchar(255), publishappapiurl varchar(255)"));
    for (const char* k : {"QvpTStructs", "QVPCLOUDDEVSETTINGS", "qvp_formload", "qvp_dependent", "qvp_params",
                          "qv_user_settings", "qvp_sales_data"})
        T(k);
    AddDefinitionIndexes(d);
    AddJobTables(d);
    AddMsSqlHomeBuildTables();
    AddMsSqlUserConfigTables();
    AddMonitorTables();
    AddWebTables();
    T("QVCTX1");
    T("QVSTRUCTPROPS");
    AddAppSearchTable();
    AddJobLogTables();
}

void TAppTables::PrepareOracleTableList()
{
    const TDialect d = TDialect::Oracle;
    auto T = [this, d](const char* key) { Table(d, key); };
    auto Sequence = [this, d](const char* name) {
        Add(QStringLiteral("create sequence ") + Q(d, QLatin1String(name))
            + QStringLiteral(" start with 1 increment by 1 nomaxvalue"));
    };

    AddScriptProcedures();
    for (const char* k : {"searchdef", "tstructs", "iviews", "qvprops"})
        T(k);
    AddSeedRows(d, 2);
    T("qvusergroups");
    AddSeedRows(d, 4);
    T("msgs1");
    T("msgs2");
    T("qvusers");
    AddSeedRows(d, 6);
    for (const char* k : {"qvpages", "connectinfo", "connections", "sequence"})
        T(k);
    Add(QStringLiteral("alter table ") + Q(d, QStringLiteral("sequence"))
        + QStringLiteral(" add constraint seq_unique unique(transtype,fieldname,prefix,prefixfield)"));
    T("qvpcal");
    // Oracle has a dual of its own: no table, no row.
    for (const char* k : {"prints", "printprops", "qvptree", "qvptreeviews", "qvptreeviewdetails", "formsize",
                          "PDFPROPS", "images", "lviews", "qvrelations", "qvlanguage", "qvpdflanguage", "qvuseraccess",
                          "qvscheduler", "PDFIMAGE", "QVGRAPHSETTING", "QVGRAPHCOLS", "qverrorlog", "qvcustomviews",
                          "qvschema", "fillgriddef", "QvWorkflow", "QvAttachWorkflow", "Qvtasks", "qvpagedetail",
                          "qvuserlevelgroups"})
        T(k);
    AddSeedRows(d, 9);
    for (const char* k : {"popupsizes", "qvtempuserfields", "QVDELEGATEUSERS", "qvDelegatedTasks", "qvpselectionc",
                          "qvpselectionn", "qvpselectiond", "qvpkt", "usersequence", "qvlangsource", "QVMESSAGE",
                          "QVMESSAGE_ARCHIVE", "qvuserprofile", "qvuserprofileimage", "printprms", "structlock",
                          "sendpkts", "recvpkts", "quveralog", "qvaudit", "qvconstraints", "qvpexchange", "inbound"})
        T(k);
    Sequence("inbound_seq");
    T("outbound");
    Sequence("outbound_seq");
    for (const char* k : {"structchanges", "qvpflds", "qvpdc", "qvpmdmaps", "qvpfillgrid", "qvpfgdtl", "qvpgenmaps",
                          "qvpgenmapdtl"})
        T(k);
    Add(QStringLiteral("CREATE SEQUENCE ") + Q(d, QStringLiteral("ConnectNoSeq"))
        + QStringLiteral(" INCREMENT BY 1 START WITH 1 MAXVALUE 9999 NOCACHE CYCLE"));
    for (const char* k : {"IVIEWMAIN", "IVIEWCOLS", "IVIEWSUBTOTALS", "IVIEWBUTTONS", "IVIEWCOMPS", "IVIEWPARAMS",
                          "IVIEWSQL", "IVIEWHYPLINK", "IVIEWHYPPARVAL", "REDIROZOZEDUR", "DOZURILINK",
                          "QVFASTLINK", "importdatadetails", "importdataexceptions", "PUBLISHPROPS", "qvuserspwdpolicy",
                          "QvTransControl", "Qvp_versions", "Qvp_versionchanges", "Qvp_versionchangedetails",
                          "Qvp_CustomTypes", "Qvp_TransCheck", "Qvprinting", "QvpPopDc", "Qvp_AppMgr", "Qvp__AppMgrMS1",
                          "Qvp__AppMgrSS1", "QvDSignConfig", "QvDSignTrans", "QvIntelliviewDet", "QVSITES",
                          "Qviconmenu", "Qvmyviews", "Qvsms"})
        T(k);
    Sequence("Qvsms_seq");
    T("QvQuickLinks");
    T("QvDSignMail");
    Add(QStringLiteral("CREATE SEQUENCE ") + Q(d, QStringLiteral("QvDSignMail_Seq"))
        + QStringLiteral(" START WITH 1 INCREMENT BY 1 NOMAXVALUE"));
    AddDSignAlterations(d);
    T("qvsql_perf");
    AddOracleProcedures();
    const QString pp = Q(d, QStringLiteral("PUBLISHPROPS"));
    Add(QStringLiteral("alter table ") + pp + QStringLiteral(" add cloudflag varchar2(1) default('O')"));
    Add(QStringLiteral("alter table ") + pp
        + QStringLiteral(" add (title varchar2(100), descr nclob, dtldescr nclob, userid varchar2(255))"));
    T("QVP_REPORTJOBS");
    Add(QStringLiteral("alter table ") + pp
        + QStringLiteral(" add (appid varchar2(20), masterdataapiurl varchar2(255), publishappapiurl varchar2(255))"));
    T("QvpTStructs");
    T("QVPCLOUDDEVSETTINGS");
    Add(QStringLiteral("alter table ") + Q(d, QStringLiteral("QVPCLOUDDEVSETTINGS"))
        + QStringLiteral(" add constraint QVPCLOUDDEVSETTINGS_U01 UNIQUE(TRANID, TYPE)"));
    for (const char* k : {"qvp_formload", "qvp_dependent", "qvp_params", "qv_user_settings", "qvp_sales_data"})
        T(k);
    AddDefinitionIndexes(d);
    AddJobTables(d);
    AddOracleUserConfigTables();
    AddMonitorTables();
    AddWebTables();
    AddAppSearchTable();
    AddJobLogTables();
}

// ---------------------------------------------------------------------------------------------
// Column additions of the digital-signature and publishing tables

void TAppTables::AddDSignAlterations(TDialect d)
{
    const QString config = QStringLiteral("ALTER TABLE ") + Q(d, QStringLiteral("QvDSignConfig")) + QStringLiteral(" ADD ");
    const QString trans = QStringLiteral("ALTER TABLE ") + Q(d, QStringLiteral("QvDSignTrans")) + QStringLiteral(" ADD ");
    const QString mail = Q(d, QStringLiteral("QvDSignMail"));
    const QString key = d == TDialect::MySql   ? QStringLiteral("INT(16)")
                        : d == TDialect::MsSql ? QStringLiteral("NUMERIC(16)")
                        : d == TDialect::Oracle ? QStringLiteral("NUMBER(16)")
                                                : QStringLiteral("Integer");
    const QString v = d == TDialect::Oracle ? QStringLiteral("VARCHAR2") : QStringLiteral("VARCHAR");
    const QString n = d == TDialect::Oracle ? QStringLiteral("NUMBER") : QStringLiteral("NUMERIC");
    const QString statusDefault = d == TDialect::MySql ? QString() : QStringLiteral(" DEFAULT(0)");
    for (const QString& table : {config, trans}) {
        Add(table + QStringLiteral("QVPMAILID ") + key);
        Add(table + QStringLiteral("MAILID ") + v + QStringLiteral("(30)"));
        Add(table + QStringLiteral("MOBILENO ") + v + QStringLiteral("(10)"));
        Add(table + QStringLiteral("SENDMAIL ") + v + QStringLiteral("(1)"));
        Add(table + QStringLiteral("SENDSMS ") + v + QStringLiteral("(1)"));
        if (table == trans) {
            Add(table + QStringLiteral("MAILSTATUS ") + n + QStringLiteral("(1)") + statusDefault);
            Add(table + QStringLiteral("SMSSTATUS ") + n + QStringLiteral("(1)") + statusDefault);
        }
        Add(table + QStringLiteral("CONSTRAINT FK_") + (table == config ? QStringLiteral("QvDSignConfig") : QStringLiteral("QvDSignTrans"))
            + QStringLiteral("_QVPMAILID FOREIGN KEY (QVPMAILID) REFERENCES ") + mail + QStringLiteral("(QVPMAILID)"));
    }
    const QString pp = QStringLiteral("ALTER TABLE ") + Q(d, QStringLiteral("PUBLISHPROPS"));
    switch (d) {
    case TDialect::MySql:
    case TDialect::MariaDb:
        Add(pp + QStringLiteral(" ADD UPLOADTYPE VARCHAR(4) default 'FTP'"));
        break;
    case TDialect::MsSql:
        Add(pp + QStringLiteral(" ADD UPLOADTYPE VARCHAR(4) DEFAULT 'FTP'"));
        Add(QStringLiteral("UPDATE ") + Q(d, QStringLiteral("PublishProps")) + QStringLiteral(" SET UPLOADTYPE = 'FTP' "));
        break;
    case TDialect::Oracle:
    case TDialect::Access:
    case TDialect::Unknown:
        Add(pp + QStringLiteral(" ADD UPLOADTYPE VARCHAR2(4)"));
        Add(QStringLiteral("UPDATE ") + Q(d, QStringLiteral("PublishProps")) + QStringLiteral(" SET UPLOADTYPE = 'FTP' "));
        break;
    case TDialect::Postgre:
        Add(pp + QStringLiteral(" ADD UPLOADTYPE VARCHAR(4) DEFAULT('FTP')"));
        Add(QStringLiteral("UPDATE ") + Q(d, QStringLiteral("PublishProps")) + QStringLiteral(" SET UPLOADTYPE = 'FTP'"));
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Job, import and script tables

void TAppTables::AddJobTables(TDialect d)
{
    Table(d, "QvExportjobs", QStringLiteral("Create table "));
    Table(d, "QvExportJobsException", QStringLiteral("Create table "));
    Table(d, "QVIMPORTDEF", QStringLiteral("CREATE TABLE "));
    Table(d, "QVIMPORTJOBS", QStringLiteral("CREATE TABLE "));
    Table(d, "QVPRINTJOBS", QStringLiteral("Create table "));
    for (const char* k : {"QVSCRIPTJOBS", "QVSCRIPTDEF", "QVP_MAILJOBS", "QvRepostGenmaps", "QvRepostGenmapsRecDetails"})
        Table(d, k, QStringLiteral("CREATE TABLE "));
}
