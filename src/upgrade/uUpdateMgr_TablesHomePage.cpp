// The home page builder's tables (saved and master pages, widgets, their responsibilities and
// sample sales data), the search-mode configuration tables, the menu page shortcut and the
// application search table; every name qualified by the project.

#include "uUpdateMgr.h"

#include "TextUtils.h"

namespace {

enum class TKind { MsSql, MySql, Oracle };

struct TForms {
    QString key, text, longText, integer, stamp;
};

TForms FormsOf(TKind k)
{
    switch (k) {
    case TKind::MsSql:
        return {QStringLiteral("INT IDENTITY(1,1) PRIMARY KEY"), QStringLiteral("VARCHAR"), QStringLiteral("TEXT"),
                QStringLiteral("INT"), QStringLiteral("datetime")};
    case TKind::MySql:
        return {QStringLiteral("INT(10) AUTO_INCREMENT PRIMARY KEY"), QStringLiteral("VARCHAR"), QStringLiteral("text"),
                QStringLiteral("INT(10)"), QStringLiteral("TIMESTAMP")};
    case TKind::Oracle:
        break;
    }
    return {QStringLiteral("NUMBER(10,0) PRIMARY KEY"), QStringLiteral("VARCHAR2"), QStringLiteral("NCLOB"),
            QStringLiteral("NUMBER(10,0)"), QStringLiteral("TIMESTAMP (6)")};
}

// A home page table: {K} key, {T} text type, {L} long text, {I} integer, {S} time stamp.
QString Page(QString s, const TForms& f)
{
    return s.replace(QStringLiteral("{K}"), f.key)
        .replace(QStringLiteral("{T}"), f.text)
        .replace(QStringLiteral("{L}"), f.longText)
        .replace(QStringLiteral("{I}"), f.integer)
        .replace(QStringLiteral("{S}"), f.stamp + QStringLiteral(" DEFAULT CURRENT_TIMESTAMP"));
}

} // namespace

void TupdateMgr::createnoderelatedtables()
{
    Trace(QStringLiteral("Creating CreateNodeRelated Tables"));
    const QString key = DbKey();
    TKind kind;
    if (DbKindOf(key) == TDbKind::MsSql)
        kind = TKind::MsSql;
    else if (DbKindOf(key) == TDbKind::Oracle)
        kind = TKind::Oracle;
    else if (DbMySqlFamily(DbKindOf(key)))
        kind = TKind::MySql;
    else
        return;
    const TForms f = FormsOf(kind);
    const QString s = ProjectQualifier();
    const QString c = QStringLiteral("CREATE TABLE ") + s;
    const QString sales = c + Page(QStringLiteral("qvp_sales_data(first_name {T}(50),country {T}(50),sales_year "
                                                  "{I},sales_qty {I},sales_amount {I})"),
                                   f);
    const QString common = QStringLiteral("HOMEBUILD_ID {K},TITLE {T}(255),WIDGET_TYPE {T}(255),CONTENT {L},TARGET "
                                          "{T}(255),IS_PRIVATE {T}(1) DEFAULT 'N',CREATED_BY {T}(255),UPDATED_BY "
                                          "{T}(255),RESPONSIBILITY {T}(255),IS_DELETED {T}(1) DEFAULT 'N',IS_LOCK "
                                          "{T}(1) DEFAULT 'N',ORDER_BY {I},");
    const QString saved = c + Page(QStringLiteral("QV_HOMEBUILD_SAVED(") + common
                                       + QStringLiteral("is_publish {T}(1) DEFAULT 'N',PARENT_HOMEBUILD_ID {I},"
                                                        "CREATED_ON {S},UPDATED_ON {S},IS_MIGRATED {T}(1) DEFAULT "
                                                        "'N')"),
                                   f);
    const QString master = c + Page(QStringLiteral("QV_HOMEBUILD_MASTER(") + common
                                        + QStringLiteral("CREATED_ON {S},UPDATED_ON {S},IS_MIGRATED {T}(1) DEFAULT "
                                                         "'N')"),
                                    f);
    const QString widget = c + Page(QStringLiteral("QV_WIDGET(WIDGET_ID {K},WIDGET_TYPE {T}(50),SUB_TYPE {T}(50),TITLE "
                                                   "{T}(255),SQLTEXT {L},TABLETEXT {L},ATTRIBUTES {L},CREATED_BY "
                                                   "{T}(255),CREATED_ON {S},UPDATED_ON {S},CHARTTYPE {T}(45),"
                                                   "IS_MIGRATED {T}(1) DEFAULT 'N')"),
                                    f);
    // A responsibility row belongs to its page or widget and goes with it.
    auto responsibility = [&](const QString& table, const QString& id, const QString& parent) {
        // In lower case, as the table was made: MariaDB with case-sensitive names finds no
        // upper-case parent and refuses the key (errno 150).
        const QString ref = s + parent.toLower() + u'(' + id + u')';
        if (kind == TKind::MsSql)
            return c + table + u'(' + id + u' ' + f.integer + QStringLiteral(" REFERENCES ") + ref
                   + QStringLiteral(" ON DELETE CASCADE,RESPONSIBILITY VARCHAR(255),RESPONSIBILITY_ID INT)");
        return c + table + u'(' + id + u' ' + f.integer
               + QStringLiteral(",RESPONSIBILITY VARCHAR(255),RESPONSIBILITY_ID INT(10),FOREIGN KEY (") + id
               + QStringLiteral(") REFERENCES ") + ref + QStringLiteral(" ON DELETE CASCADE)");
    };
    QStringList list;
    if (kind == TKind::Oracle) {
        list << sales << saved << QStringLiteral("CREATE SEQUENCE ") + s + QStringLiteral("QV_HOMEBUILD_SAVED_SEQ START WITH 1")
             << master << QStringLiteral("CREATE SEQUENCE ") + s + QStringLiteral("qv_homebuild_master_seq START WITH 1")
             << widget << QStringLiteral("CREATE SEQUENCE ") + s + QStringLiteral("qv_widg_seq START WITH 1");
    } else {
        list << sales << saved << master
             << responsibility(QStringLiteral("QV_HOMEBUILD_RESPONSIBILITY"), QStringLiteral("HOMEBUILD_ID"),
                               QStringLiteral("QV_HOMEBUILD_MASTER"))
             << responsibility(QStringLiteral("QV_HOMEBUILD_SD_RESPONSIBILITY"), QStringLiteral("HOMEBUILD_ID"),
                               QStringLiteral("QV_HOMEBUILD_SAVED"))
             << widget
             << responsibility(QStringLiteral("QV_WIDGET_RESPONSIBILITY"), QStringLiteral("WIDGET_ID"),
                               QStringLiteral("QV_WIDGET"));
    }
    RunStatements(list, TReport::Full);
}

void TupdateMgr::createtablesforsearchmode()
{
    const QString type = ConnDbType();
    const bool ora = DbKindOf(type) == TDbKind::Oracle, ms = DbKindOf(type) == TDbKind::MsSql, my = DbMySqlFamily(DbKindOf(type));
    if (!(ora || ms || my))
        return;
    const QString s = ProjectQualifier();
    const QString v = ora ? QStringLiteral("Varchar2") : QStringLiteral("Varchar");
    const QString n = ora ? QStringLiteral("Number") : QStringLiteral("Numeric");
    auto f = [&](QString t) { return t.replace(QStringLiteral("{V}"), v).replace(QStringLiteral("{N}"), n); };
    // MariaDB with case-sensitive names: the tables as a new application has them, in lower
    // case, so the index and every later statement finds them.
    const auto named = [my](const char* name) {
        return my ? LowerCase(QLatin1String(name)) : QString::fromLatin1(name);
    };
    struct TTable {
        const char* name;
        const char* columns;
        const char* index;
        const char* indexColumns;
    };
    const TTable tables[] = {
        {"QvAppConfig",
         "(OrdNo {N}(5),RoleName {V}(50),UserName {V}(50),UserLevel {N}(2),PropName {V}(10),PropValue {V}(4000))",
         "ord_username_ix_qvappconfig", "(UserName)"},
        {"QvTsUserConfig",
         "(RoleName {V}(50),UserName {V}(50),UserLevel {N}(2),FormName {V}(5),FieldName {V}(50),PropName {V}(10),"
         "PropValue {V}(4000))",
         "ord_Formname_ix_qvTsUserConfig", "(UserName,FormName)"},
        {"QvIvUserConfig",
         "(RoleName {V}(50),UserName {V}(50),UserLevel {N}(2),ReportName {V}(10),ParamName {V}(50),PropName {V}(10),"
         "PropValue {V}(4000))",
         // The name a new application gives it, so that the additions after the catalogue find it.
         "ord_Reptname_ix_QvIvUserConfig", "(UserName,ReportName)"},
    };
    QStringList list;
    for (const TTable& t : tables)
        if (ora || !TableFound(QLatin1String(t.name)))
            list << QStringLiteral("Create table ") + s + named(t.name) + f(QLatin1String(t.columns))
                 << QStringLiteral("Create Index ") + QLatin1String(t.index) + QStringLiteral(" on ") + s
                        + named(t.name) + QLatin1String(t.indexColumns);
    const QString columns = f(QStringLiteral("RoleName {V}(50),UserLevel {N}(2),SMode {V}(10)"));
    // "searchdef", as the table is made: MariaDB with case-sensitive names finds no "SearchDef".
    list << QStringLiteral("Alter table ") + s + QStringLiteral("searchdef Add ")
                + (ms ? columns : u'(' + columns + u')')
         << QStringLiteral("Create Index ord_Transid_ix_SearchDef on ") + s + QStringLiteral("searchdef(UserName,Transid)");
    RunStatements(list, TReport::Full);
}

void TupdateMgr::addshortcutintoqvpages()
{
    const QString type = ConnDbType();
    if (DbKindOf(type) != TDbKind::Oracle && !DbMySqlFamily(DbKindOf(type)) && DbKindOf(type) != TDbKind::MsSql)
        return;
    RunStatements({QStringLiteral("ALTER TABLE ") + ProjectQualifier() + QStringLiteral("QvPages ADD shortcut ")
                   + (DbKindOf(type) == TDbKind::Oracle ? QStringLiteral("varchar2(30) ") : QStringLiteral("varchar(30) "))},
                  TReport::Failure);
}

void TupdateMgr::createappsearchtable()
{
    const bool ora = DbKindOf(ConnDbType()) == TDbKind::Oracle;
    const QString body =
        ora ? QStringLiteral("QVP_APPSEARCH_DATA(CANCEL CHAR(1 BYTE),SOURCEID NUMBER(16),MAPNAME VARCHAR2(20 BYTE),"
                             "USERNAME VARCHAR2(50 BYTE),MODIFIEDON DATE,CREATEDBY VARCHAR2(50 BYTE),CREATEDON DATE,"
                             "WKID VARCHAR2(15 BYTE),APP_LEVEL NUMBER(3),APP_DESC NUMBER(1),APP_SLEVEL NUMBER(3),"
                             "CANCELREMARKS VARCHAR2(150 BYTE),WFROLES VARCHAR2(250 BYTE),HLTYPE VARCHAR2(10 BYTE),"
                             "STRUCTNAME VARCHAR2(50 BYTE),SEARCHTEXT VARCHAR2(500 BYTE),PARAMS VARCHAR2(500 BYTE),"
                             "QVP_APPSEARCH_DATAID NUMBER(16))")
            : QStringLiteral("QVP_APPSEARCH_DATA(CANCEL CHAR(1),SOURCEID INTEGER,MAPNAME VARCHAR(20),USERNAME "
                             "VARCHAR(50),MODIFIEDON DATE,CREATEDBY VARCHAR(50),CREATEDON DATE,WKID VARCHAR(15),"
                             "APP_LEVEL NUMERIC(3),APP_DESC NUMERIC(1),APP_SLEVEL NUMERIC(3),CANCELREMARKS "
                             "VARCHAR(150),WFROLES VARCHAR(250),HLTYPE VARCHAR(10),STRUCTNAME VARCHAR(50),SEARCHTEXT "
                             "VARCHAR(500),PARAMS VARCHAR(500),QVP_APPSEARCH_DATAID NUMERIC(16))");
    RunStatements({QStringLiteral("CREATE TABLE ") + ProjectQualifier() + body}, TReport::Full);
}
