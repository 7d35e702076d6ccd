// What the web and mobile runtime records (sessions, logins, web-service calls, loaded records,
// web logs, web-service versions), the widened password columns, the workflow attachment key and
// the workflow mail columns.

#include "uUpdateMgr.h"

#include <QRegularExpression>

namespace {

// A plain, case-sensitive text replacement, so the table bodies must write their types in
// capitals. The opening bracket belongs to the pattern, which keeps an existing VARCHAR2( from
// being changed again. NUMERIC(10) becomes NUMBER(10), and the BYTE suffix is left to WithBytes.
QString OracleBytes(QString s)
{
    return s.replace(QStringLiteral("VARCHAR("), QStringLiteral("VARCHAR2("))
        .replace(QStringLiteral("NUMERIC("), QStringLiteral("NUMBER("))
        .replace(QStringLiteral("DATETIME"), QStringLiteral("DATE"));
}

// VARCHAR2(n BYTE) on Oracle.
QString WithBytes(QString s)
{
    // Only a width made of digits right before the closing bracket matches, so VARCHAR2(30)
    // becomes VARCHAR2(30 BYTE). Text that still says VARCHAR(30) passes unchanged, hence
    // OracleBytes has to run first.
    static const QRegularExpression re(QStringLiteral("VARCHAR2\\((\\d+)\\)"));
    return s.replace(re, QStringLiteral("VARCHAR2(\\1 BYTE)"));
}

} // namespace

void TupdateMgr::alterconstraintsinqvattachworkflowtable()
{
    Trace(QStringLiteral("Creating/Altering constraints for qvattchworkflow table"));
    const QString type = ConnDbType();
    QStringList list;
    // MySQL drops a primary key without naming it, while the other two need the constraint's name.
    // A database of any other kind leaves the step before a statement is run.
    if (DbMySqlFamily(DbKindOf(type)))
        list << QStringLiteral("ALTER TABLE qvattachworkflow DROP PRIMARY KEY");
    else if (DbKindOf(type) == TDbKind::MsSql || DbKindOf(type) == TDbKind::Oracle)
        list << QStringLiteral("ALTER TABLE qvattachworkflow DROP CONSTRAINT pk__qvattach_wkidtransid");
    else
        return;
    // The drop stands ahead of this statement because a table can hold only one primary key. The
    // pair is the same key that WorkflowRelated gives the table when it creates it.
    list << QStringLiteral("ALTER TABLE qvattachworkflow ADD CONSTRAINT pk__qvattach_wkidtransid PRIMARY KEY "
                           "(wkid,transid)");
    RunStatements(list, TReport::Full);
}

void TupdateMgr::alterconnectionandlogtable()
{
    Trace(QStringLiteral("Creating/Altering QvAudit tables"));
    const QString key = DbKey();
    QStringList list;
    if (DbKindOf(key) == TDbKind::MsSql || DbMySqlFamily(DbKindOf(key)))
        list << QStringLiteral("alter table connections add ip varchar(20)");
    else if (DbKindOf(key) == TDbKind::Oracle)
        list << QStringLiteral("alter table connections add ip varchar2(20)");
    else
        return;
    // Oracle accepts numeric as well, so one text serves every kind that gets this far; only the
    // ip column needs a type of its own.
    list << QStringLiteral("alter table quveralog add db_conntime numeric(10)");
    RunStatements(list, TReport::Full);
}

void TupdateMgr::addfieldsforworkflowmail()
{
    const QString type = ConnDbType();
    const QString c = DbKindOf(type) == TDbKind::Oracle ? QStringLiteral("varchar2") : QStringLiteral("varchar");
    // This leaves out every kind but Oracle, SQL Server and the MySQL family, so the varchar that
    // c falls back to is used for the last two only.
    if (DbKindOf(type) != TDbKind::Oracle && !DbMySqlFamily(DbKindOf(type)) && DbKindOf(type) != TDbKind::MsSql)
        return;
    RunStatements({QStringLiteral("alter table qvworkflow add attach ") + c + QStringLiteral("(75)"),
                   QStringLiteral("alter table qvworkflow add auth ") + c + QStringLiteral("(1)")},
                  TReport::Full);
}

void TupdateMgr::addquveramobiletablechanges()
{
    const QString type = ConnDbType();
    const bool ora = DbKindOf(type) == TDbKind::Oracle, ms = DbKindOf(type) == TDbKind::MsSql, my = DbMySqlFamily(DbKindOf(type));
    if (!(ora || ms || my))
        return;
    const QString q = ProjectQualifier();
    // The long type is picked before the bodies are put together. CLOB holds none of the patterns
    // that OracleBytes replaces, so it comes through the Oracle conversion as it is.
    const QString longText = ms ? QStringLiteral("VARCHAR(MAX)") : my ? QStringLiteral("TEXT") : QStringLiteral("CLOB");
    // The bodies are written once with the type names of SQL Server and MySQL and converted for
    // Oracle in the loop below. The first member of each pair is the bare table name for the
    // lookup; it must be kept equal to the name that opens the body.
    const std::pair<const char*, QString> tables[] = {
        {"QVMAUDIT", QStringLiteral("QVMAUDIT(SESSIONID VARCHAR(30),USERNAME VARCHAR(50),LOGINTIME DATETIME,STATUS "
                                    "VARCHAR(20),REASON VARCHAR(150),OTHER VARCHAR(200),LOGOUTTIME DATETIME,NOLOGOUT "
                                    "VARCHAR(1))")},
        {"QVMCONNECTIONS", QStringLiteral("QVMCONNECTIONS(SESSIONID VARCHAR(50),LOGINTIME DATETIME,USERNAME "
                                          "VARCHAR(50),USERGROUP VARCHAR(250),GROUPNO NUMERIC(7),PROJECT VARCHAR(50),"
                                          "PAGEACCESS VARCHAR(250),APPVARS ")
                               + longText + QStringLiteral(",USERROLES VARCHAR(250),TRANSIDLIST ") + longText
                               + u')'},
        {"QVMWSLOG", QStringLiteral("QVMWSLOG(SESSIONID VARCHAR(30),USERNAME VARCHAR(50),CALLEDON DATETIME,STRUCTNAME "
                                    "VARCHAR(16),RECORDID NUMERIC(15),TIMETAKEN NUMERIC(10),DBTIMETAKEN NUMERIC(10),"
                                    "SERVICENAME VARCHAR(50),SERVICERESULT VARCHAR(200),CALLFINISHED DATETIME)")},
        {"QVMTRANSCONTROL", QStringLiteral("QVMTRANSCONTROL(USERNAME VARCHAR(50),TRANSID VARCHAR(5),SESSIONID "
                                           "VARCHAR(30),RECORDID NUMERIC(16),LOADEDON DATETIME)")},
    };
    QStringList list;
    // Only SQL Server is asked whether a table exists; for Oracle and the MySQL family all four
    // statements are issued on each run. On Oracle "SESSIONID VARCHAR(30)" turns into VARCHAR2(30)
    // and then VARCHAR2(30 BYTE), and "LOGINTIME DATETIME" into "LOGINTIME DATE".
    for (const auto& [name, body] : tables)
        if (!ms || !TableFound(QLatin1String(name)))
            list << QStringLiteral("CREATE TABLE ") + q + (ora ? WithBytes(OracleBytes(body)) : body);
    RunStatements(list, TReport::Full);
}

void TupdateMgr::addqvpweblogstable()
{
    const QString type = ConnDbType();
    const bool ora = DbKindOf(type) == TDbKind::Oracle, ms = DbKindOf(type) == TDbKind::MsSql, my = DbMySqlFamily(DbKindOf(type));
    // Here an existing table ends the step on all three kinds, unlike in
    // addquveramobiletablechanges.
    if (!(ora || ms || my) || TableFound(QStringLiteral("QVPWEBLOGS")))
        return;
    QString body = QStringLiteral("QVPWEBLOGS(USERNAME VARCHAR(50),LOGTIME VARCHAR(50),TYPE VARCHAR(50),SESSIONID "
                                  "VARCHAR(50),IPADDRESS VARCHAR(20),LOGDETAILS ")
                   + (ora ? QStringLiteral("CLOB") : ms ? QStringLiteral("VARCHAR(MAX)") : QStringLiteral("TEXT")) + u')';
    // WithBytes is not applied, so whether these Oracle widths count bytes or characters follows
    // the database's length setting.
    if (ora)
        body = OracleBytes(body);
    RunStatements({QStringLiteral("CREATE TABLE ") + ProjectQualifier() + body}, TReport::Full);
}

void TupdateMgr::addwsconfigtable()
{
    const QString type = ConnDbType();
    const bool ora = DbKindOf(type) == TDbKind::Oracle;
    if (!(ora || DbKindOf(type) == TDbKind::MsSql || DbMySqlFamily(DbKindOf(type))) || TableFound(QStringLiteral("QVPWS_CONFIG")))
        return;
    const QString c = ora ? QStringLiteral("varchar2(8)") : QStringLiteral("varchar(8)");
    // The key allows one row for each pair of transid and iviewname and makes both mandatory.
    // Oracle treats an empty text as null, so there neither of the two can be left empty.
    RunStatements({QStringLiteral("CREATE TABLE ") + ProjectQualifier() + QStringLiteral("QVPWS_CONFIG(transid ") + c
                   + QStringLiteral(",iviewname ") + c + QStringLiteral(",fldname ") + c
                   + QStringLiteral(",printformname ") + c + QStringLiteral(",versionno ") + c
                   + QStringLiteral(",primary key (transid,iviewname))")},
                  TReport::Full);
}

void TupdateMgr::createqvptstconfig()
{
    // There is no check of the kind and no lookup of the table: whatever is not Oracle gets the
    // varchar form, and each run issues the statement.
    const bool ora = DbKindOf(ConnDbType()) == TDbKind::Oracle;
    RunStatements({QStringLiteral("CREATE TABLE ") + ProjectQualifier()
                   + (ora ? QStringLiteral("QVCTX1(QVCONTEXT VARCHAR2(75 BYTE),ATYPE VARCHAR2(10 BYTE))")
                          : QStringLiteral("QVCTX1(QVCONTEXT VARCHAR(75),ATYPE VARCHAR(10))"))},
                  TReport::Full);
}

void TupdateMgr::alterqvusersforaes()
{
    const QString key = DbKey();
    // "modify" is MySQL's and Oracle's; PostgreSQL and Microsoft SQL Server change a type with
    // "alter column", or encrypted passwords would not fit.
    auto widen = [&](const QString& column) {
        if (DbKindOf(key) == TDbKind::Oracle)
            return QStringLiteral("alter table qvusers modify ") + column + QStringLiteral(" varchar2(200)");
        if (DbKindOf(key) == TDbKind::Postgre)
            return QStringLiteral("alter table qvusers alter column ") + column + QStringLiteral(" type varchar(200)");
        if (DbKindOf(key) == TDbKind::MsSql)
            return QStringLiteral("alter table qvusers alter column ") + column + QStringLiteral(" varchar(200)");
        // Reached by the MySQL family and by any kind not named above.
        return QStringLiteral("alter table qvusers modify ") + column + QStringLiteral(" varchar(200)");
    };
    // password is taken to exist in every application, while ppassword is widened only where the
    // table has it. FieldFound takes the column first and the table second, the reverse of
    // AddColumn.
    QStringList list = {widen(QStringLiteral("password"))};
    if (FieldFound(QStringLiteral("ppassword"), QStringLiteral("qvusers")))
        list << widen(QStringLiteral("ppassword"));
    RunStatements(list, TReport::Message);
}
