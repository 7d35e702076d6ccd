// The steps of the oldest versions: the base definition, user, session, image, language and
// calendar tables, the inbox page, and the tree, relation and numbering columns. Their statements
// are fixed texts in the Oracle dialect; only the tree and relation columns have a varchar form,
// chosen by the connection's stored type.

#include "uUpdateMgr.h"

#include "uUpdateMgr_Forms.h"

#include "Errors.h"

#include <QRegularExpression>

namespace {

const char* const kDefinitionColumns =
    " (name varchar2(15), caption varchar2(50), props Nclob, blobno numeric(3), updatedon varchar2(25), "
    "readonly varchar2(1), updusername varchar2(25), primary key (name, blobno))";

const char* const kLviews = "create table lviews (name varchar2(15), caption varchar2(50), username varchar2(30), "
                            "props Nclob, blobno numeric(3), updatedon varchar2(25), readonly varchar2(1), "
                            "updusername varchar2(25), primary key (name,username, blobno))";

// The inbox page: the iview "inbox" left, the structure of the chosen message right, refreshed
// from the iview's sname and recordid.
const char* const kInboxPage =
    "<root img=\"send.bmp\" visible=\"T\" updatedon=\"\" name=\"inbox\" caption=\"Inbox Messages\" readonly=\"Y\" "
    "updusername=\"Dorvik\"><inboxiview paged=\"False\" align=\"none\" cat=\"cntr\" parent=\"ClientPanel\" "
    "font=\"Tahoma,8,ffff,clWindowText\" tlhw=\"13,9,308,772\" color=\"$00FAF7F1\"/><view__inbox cat=\"iview\" "
    "name=\"inbox\" parent=\"inboxiview\"/><inboxtstruct paged=\"False\" align=\"none\" cat=\"cntr\" "
    "parent=\"ClientPanel\" font=\"Tahoma,8,ffff,clWindowText\" tlhw=\"323,9,297,773\" color=\"$00FAF7F1\"/>"
    "<relations cat=\"rel\"><r1 master=\"iinbox\" source=\"sname\" detail=\":sname\" container=\"inboxtstruct\" "
    "autorefrsh=\"true\"><p1 n=\"recordid\" v=\":recordid\"/></r1></relations></root>";

// A fixed Oracle text in the form of MySQL or PostgreSQL: the tables of 7.4.4.8 and 7.5 have no
// other text, and an application on those servers that predates them would otherwise never get
// them. Oracle and MS SQL Server keep the text as it is.
QString InServerForm(const QString& oracle, const QString& key)
{
    const TDbKind kind = DbKindOf(key);
    const bool pg = kind == TDbKind::Postgre;
    if (!pg && kind != TDbKind::MySql && kind != TDbKind::MariaDb)
        return oracle;
    QString s = oracle;
    s.replace(QRegularExpression(QStringLiteral("\\bvarchar2\\("), QRegularExpression::CaseInsensitiveOption),
              QStringLiteral("varchar("));
    s.replace(QRegularExpression(QStringLiteral("\\bnumber\\("), QRegularExpression::CaseInsensitiveOption),
              QStringLiteral("numeric("));
    s.replace(QRegularExpression(QStringLiteral("\\bNclob\\b"), QRegularExpression::CaseInsensitiveOption),
              QStringLiteral("text"));
    s.replace(QRegularExpression(QStringLiteral("\\bDATE\\b"), QRegularExpression::CaseInsensitiveOption),
              pg ? QStringLiteral("timestamp") : QStringLiteral("datetime"));
    return s;
}

} // namespace

void TupdateMgr::RunNamedStep(const QString& name)
{
    for (const TStepEntry& e : FSteps)
        if (e.name == name) {
            e.routine();
            return;
        }
}

void TupdateMgr::Update32()
{
    Trace(QStringLiteral("Executing update32"));
    const QString def = QLatin1String(kDefinitionColumns);
    RunStatements(
        {QStringLiteral("create table searchdef (transid varchar2(50), username varchar(30), props Nclob, "
                        "primary key (transid,username))"),
         QStringLiteral("create table tstructs") + def, QStringLiteral("create table iviews") + def,
         QStringLiteral("create table qvprops") + def,
         QStringLiteral("create table images (name varchar2(50), img Nclob, blobno numeric(3), updatedon varchar2(50), "
                        "primary key (name, blobno))"),
         QStringLiteral("create table qvroles (rolename varchar2(50), roledesc varchar2(100), roleaccess Nclob, "
                        "blobno numeric(3), updatedon varchar2(25), updusername varchar2(25), primary key (rolename))"),
         QStringLiteral("create table qvusergroups (groupno numeric(7), groupname varchar2(30), userroles varchar2(250))"),
         QStringLiteral("create table qvusers (username varchar2(30), password varchar2(50), usergroup varchar2(30), "
                        "build char(1))"),
         QStringLiteral("create table qvpages (name varchar2(15), caption varchar2(50), props Nclob, blobno numeric(3), "
                        "img varchar2(50), visible char(1), updatedon varchar2(25), readonly varchar2(1), "
                        "updusername varchar2(25), primary key (name, blobno))"),
         QStringLiteral("create table PRINTPROPS (NAME VARCHAR2(25), CAPTION VARCHAR2(25), BLOBNO numeric(3), PROPS NCLOB, "
                        "UPDATEDON VARCHAR2(25), READONLY VARCHAR2(1), UPDUSERNAME VARCHAR2(25))"),
         QStringLiteral("create table prints (NAME VARCHAR2(25), CAPTION VARCHAR2(25), SNAME VARCHAR2(15), TEMPLATE BLOB, "
                        "PRINTDOCTYPE VARCHAR2(1), BLOBNO NUMBER)"),
         QStringLiteral("create table QVPTREE (NAME VARCHAR2(25), CAPTION VARCHAR2(25), PROPS NCLOB, BLOBNO NUMBER, "
                        "UPDATEDON VARCHAR2(25), READONLY VARCHAR2(1), UPDUSERNAME VARCHAR2(25))"),
         QStringLiteral("create table QVPTREEVIEWS (VNAME VARCHAR2(50), VIEWNAME VARCHAR2(50), TREENAME VARCHAR2(50), "
                        "APPLYON VARCHAR2(1))"),
         QStringLiteral("create table QVPTREEVIEWDETAILS (VIEWNAME VARCHAR2(50), TSTRUCT_NODE VARCHAR2(50), "
                        "TREENAME VARCHAR2(50), IVIEWNAME VARCHAR2(50))"),
         QStringLiteral("create table CONNECTINFO (CONNECTNO NUMBER(4), LASTUPDATED DATE, LASTNUMBER NUMBER(9), "
                        "ACTIVE CHAR(1))"),
         QStringLiteral("create table connections (sessionid varchar2(50), logintime date, username varchar2(50), "
                        "usergroup varchar2(30), project varchar2(50))"),
         QLatin1String(kLviews)},
        TReport::Full);
}

void TupdateMgr::Update33()
{
    RunStatements({QStringLiteral("alter table iviews add updatedon varchar2(25)"),
                   QStringLiteral("alter table tstructs add updatedon varchar2(25)"),
                   QStringLiteral("alter table qvprops add updatedon varchar2(25)"),
                   QStringLiteral("alter table qvpages add updatedon varchar2(25)"),
                   QStringLiteral("alter table qvusers add build char(1)"),
                   QStringLiteral("alter table iviews add (readonly varchar2(1))"),
                   QStringLiteral("alter table iviews add (updusername varchar2(25))"),
                   QStringLiteral("alter table tstructs add (readonly varchar2(1))"),
                   QStringLiteral("alter table tstructs add (updusername varchar2(25))"),
                   QStringLiteral("alter table qvprops add (readonly varchar2(1))"),
                   QStringLiteral("alter table qvprops add (updusername varchar2(25))"),
                   QStringLiteral("alter table images add (updatedon varchar2(50))"),
                   QStringLiteral("alter table qvusers add (email varchar2(50))"),
                   QStringLiteral("alter table qvroles add updatedon varchar2(25)"),
                   QStringLiteral("alter table qvroles add (updusername varchar2(25))")},
                  TReport::Full);
}

void TupdateMgr::Update731()
{
    Trace(QStringLiteral("Executing update731"));
    RunStatements({QStringLiteral("alter table qvusers add manage varchar2(1)"),
                   QStringLiteral("alter table qvusers add groupno numeric(3)"),
                   QStringLiteral("create table connections (sessionid varchar2 (50), logintime date, username "
                                  "varchar2 (50), usergroup varchar2 (30), project varchar2(50))")},
                  TReport::Full);
}

void TupdateMgr::Update733()
{
    Trace(QStringLiteral("Executing update733"));
    RunStatements({QStringLiteral("insert into qvpages (name,caption,props,blobno) values('inbox','inbox','")
                       + QLatin1String(kInboxPage) + QStringLiteral("','1')"),
                   QStringLiteral("insert into iviews (name,caption,blobno) values('inbox','Inbox','1')"),
                   QStringLiteral("create table msgs2 (msgtime date, msg Nclob, msgfrom varchar2(30), msgto varchar2(30), "
                                  "sname varchar2(5), recordid numeric(15))")},
                  TReport::Full);
}

void TupdateMgr::Update736()
{
    Trace(QStringLiteral("Executing Update736"));
    RunStatements({QStringLiteral("create table PDFPROPS (NAME VARCHAR2 (50), CAPTION VARCHAR2(50), BLOBNO NUMERIC(2), "
                                  "PROPS NCLOB, UPDATEDON VARCHAR2(25), READONLY VARCHAR2(1), UPDUSERNAME VARCHAR2(25), "
                                  "TRANSID VARCHAR2(5))"),
                   QStringLiteral("alter table qvroles add updatedon varchar2 (25)"),
                   QStringLiteral("alter table qvroles add (updusername varchar2 (25))")},
                  TReport::Full);
}

void TupdateMgr::Update741()
{
    Trace(QStringLiteral("Executing Update741"));
    RunStatements({QStringLiteral("create table MSGSERVICE (USERNAME VARCHAR2 (25), SERVNO varchar2 (15), ipaddress "
                                  "varchar2 (15))")},
                  TReport::Full);
}

// Intentionally does nothing, not even a trace line: the row of its version only precedes
// "createformsizetable".
void TupdateMgr::Update7444() {}

void TupdateMgr::CreateFormSizeTable()
{
    Trace(QStringLiteral("Executing CreateFormSizeTable"));
    if (TableFound(QStringLiteral("formsize")))
        return;
    const QString s = InServerForm(QStringLiteral("create table formsize (username varchar2(30), formname "
                                                  "varchar2(16), tlhw varchar2(25), primary key (username,formname))"),
                                   DbKey());
    ExecStatement(s);
    Trace(QStringLiteral("Firing SQL ") + s + QStringLiteral(" <OK>"));
}

void TupdateMgr::CreateLviewTable()
{
    Trace(QStringLiteral("Executing CreatelviewTable"));
    const std::pair<const char*, const char*> tables[] = {
        {"lviews", kLviews},
        {"qvrelations", "create table qvrelations (mstruct varchar2(5), dstruct varchar2(5), mfield varchar2(50), "
                        "dfield varchar2(50), skey varchar2(1))"},
        {"qvlanguage", "create table qvlanguage (lngname VARCHAR2(25), sname VARCHAR2(15), fontname VARCHAR2(30), "
                       "fontsize number(3), compname VARCHAR2(30),\tcompcaption VARCHAR2(50), comphint VARCHAR2(25), "
                       "primary key (sname,lngname,compname))"},
        {"qvpdflanguage", "create table qvpdflanguage (lngname VARCHAR2(25), sname VARCHAR2(15), fontname VARCHAR2(30), "
                          "fontsize number(3), compname VARCHAR2(30),\tcompcaption VARCHAR2(100), comphint VARCHAR2(1), "
                          "primary key (sname,lngname,compname))"},
        {"qvpcal", "create table qvpcal (QVPCALID NUMBER(38), MARVEXDOC CHAR(1), APPROVAL NUMBER(38), APPROVALSTATUS "
                   "CHAR(1), MAXAPPROVED NUMBER(2), CANCEL CHAR(1), SOURCEID NUMBER(38), MAPNAME VARCHAR2(20), STDATE "
                   "DATE, STTIME VARCHAR2(10), ENDDATE DATE, ENDTIME VARCHAR2(10), TASK VARCHAR2(80), RECORDID "
                   "NUMBER(15), ACTIVE VARCHAR2(10), STATUS VARCHAR2(20), INV VARCHAR2(20), TRANSID VARCHAR2(5), "
                   "UNAMEID NUMBER(15), PAGENAME VARCHAR2(30))"},
        {"qvuseraccess", "create table qvuseraccess (rname VARCHAR2(20), sname VARCHAR2(15), stype VARCHAR2(1), props "
                         "Nclob, blobno numeric(3), updatedon varchar(25), primary key (rname,stype,sname))"},
    };
    // Not guarded one by one: the first failure ends the step before the routines that follow.
    auto run = [this](const QString& s) {
        ExecStatement(s);
        Trace(QStringLiteral("Firing SQL ") + s + QStringLiteral(" <OK>"));
    };
    const QString key = DbKey();
    for (const auto& [table, create] : tables)
        if (!TableFound(QLatin1String(table)))
            run(InServerForm(QLatin1String(create), key));
    if (TableFound(QStringLiteral("qvroles")))
        run(QStringLiteral("DROP TABLE qvroles"));
    if (TableFound(QStringLiteral("qvusers")))
        run(QStringLiteral("UPDATE qvusers set usergroup = 'default',groupno=1 where username='admin'"));
    RunNamedStep(QStringLiteral("updateinbox"));
    UpgradeTStruct();
    ImageConversion();
    const TDbKind kind = DbKindOf(key);
    RunUnreported({kind == TDbKind::Postgre || kind == TDbKind::MySql || kind == TDbKind::MariaDb
                       ? QStringLiteral("ALTER TABLE SEQUENCE ADD PREFIXFIELD VARCHAR(30)")
                       : QStringLiteral("ALTER TABLE SEQUENCE ADD (PREFIXFIELD VARCHAR2(30))")});
}

void TupdateMgr::UpgradeTree()
{
    Trace(QStringLiteral("Executing upgradeTree"));
    const QString t = TakesMsForm(StoredDbType()) ? QStringLiteral("varchar") : QStringLiteral("varchar2");
    RunStatements({QStringLiteral("alter table qvptreeviews add img ") + t + QStringLiteral("(75)"),
                   QStringLiteral("alter table qvptreeviews add type ") + t + QStringLiteral("(1)"),
                   QStringLiteral("alter table qvptreeviewdetails add IMG ") + t + QStringLiteral("(75)"),
                   QStringLiteral("alter table qvptreeviewdetails add TYPE ") + t + QStringLiteral("(1)")},
                  TReport::Full);
}

void TupdateMgr::UpgradeRelation()
{
    Trace(QStringLiteral("Executing upgradeRelation"));
    RunStatements({TakesMsForm(StoredDbType()) ? QStringLiteral("alter table qvrelations add rtype varchar(2)")
                                               : QStringLiteral("alter table qvrelations add rtype varchar2(2)"),
                   QStringLiteral("update qvrelations set rtype = 'md'"),
                   QStringLiteral("alter table sequence add noofdigits numeric(2,0)"),
                   QStringLiteral("update sequence set noofdigits = 6")},
                  TReport::Full);
}
