// The structure property columns and tables of 9.8: the per-frame, per-field, fill-grid and map
// properties, the structure header table, the form-load, dependency, parameter and user-settings
// tables, the per-user design settings, and the re-save of every structure that fills them.

#include "uUpdateMgr.h"


namespace {

// The field properties in their order; DispDet and DepFlds go into a second statement on MySQL.
const char* const kFieldProps[] = {
    "AllowEmpty varchar(1)",  "AllowDuplicate varchar(1)", "TabStop varchar(1)",       "SetCarry varchar(1)",
    "ApplyComma varchar(1)",  "OnlyPositive varchar(1)",   "ClientValidate varchar(1)", "Mask varchar(25)",
    "Pattern varchar(25)",    "Hint varchar(50)",          "PWordChar varchar(1)",      "SrcKey varchar(1)",
    "SgWidth varchar(50)",    "SgHeight numeric(5)",       "CField varchar(50)",        "SrcTrans varchar(5)",
    "SCol numeric(2)",        "LinkField varchar(50)",     "Suggestive varchar(1)",     "CType varchar(2)",
    "DispType varchar(1)",    "Sep varchar(1)",            "Font varchar(35)",          "Color varchar(20)",
    "RefreshOnSave varchar(1)", "SearchSQL varchar(4000)", "DispDet varchar(500)",      "DepFlds varchar(3000)",
    "ParentFlds varchar(3000)", "ListValues varchar(300)", "AutoGenDet varchar(250)",   "TableName varchar(50)",
    "Asgrid varchar(1)",      "autoselect varchar(1)",     "frmno numeric(2)",
};

QString Ora(QString s)
{
    return s.replace(QStringLiteral("varchar("), QStringLiteral("varchar2("));
}

} // namespace

void TupdateMgr::addfieldsfortstructprops()
{
    structtablescreatedforqvp98 = false;
    Trace(QStringLiteral("Creating/Altering fields for tstruct properties"));
    const QString key = DbKey();
    const bool ms = DbKindOf(key) == TDbKind::MsSql;
    const bool my = DbMySqlFamily(DbKindOf(key));
    const bool ora = DbKindOf(key) == TDbKind::Oracle;
    QStringList list;
    if (ms || my || ora) {
        auto t = [&](const QString& s) { return ora ? Ora(s) : s; };
        if (TableFound(QStringLiteral("qvpdc")))
            list << t(QStringLiteral("alter table qvpdc add Addrow varchar(1)"))
                 << t(QStringLiteral("alter table qvpdc add DeleteRow varchar(1)"))
                 << (ora ? QStringLiteral("alter table qvpdc add purpose varchar2(2000)")
                         : QStringLiteral("alter table qvpdc add purpose varchar(4000)"));
        if (TableFound(QStringLiteral("QvpPopDc")))
            list << t(QStringLiteral("alter table QvpPopDc add ShowButtons varchar(30)"));
        if (TableFound(QStringLiteral("qvpflds"))) {
            QStringList all;
            for (const char* p : kFieldProps)
                all << t(QLatin1String(p));
            if (ms) {
                list << QStringLiteral("alter table qvpflds add ") + all.join(u',');
            } else if (ora) {
                list << QStringLiteral("alter table qvpflds add (") + all.join(u',') + u')';
            } else {
                QStringList first;
                for (const QString& p : all)
                    if (!p.startsWith(QLatin1String("DispDet ")) && !p.startsWith(QLatin1String("DepFlds ")))
                        first << QStringLiteral("add column ") + p;
                list << QStringLiteral("alter table qvpflds ") + first.join(u',')
                     << QStringLiteral("alter table qvpflds add column DispDet Varchar(500),add column DepFlds "
                                       "varchar(3000)");
            }
        }
        if (!TableFound(QStringLiteral("QvpTStructs")))
            list << t(QStringLiteral("create table QvpTStructs(TStruct varchar(5),Caption varchar(50),SaveCtrlFld "
                                     "varchar(50),DelCtrlFld varchar(50),TrackChanges varchar(1),Attach varchar(1),"
                                     "SearchCond varchar(1000),ListView varchar(1),SchemaName varchar(25),WorkFlow "
                                     "varchar(1),Purpose ")
                      + (ora ? QStringLiteral("clob") : QStringLiteral("text"))
                      + QStringLiteral(",Traceability varchar(1),AllFlds varchar(1),TrackFlds varchar(2500),AllUsers "
                                       "varchar(1),TrackUsers varchar(4000),updatedon varchar(25))"));
        if (TableFound(QStringLiteral("qvpfillgrid")))
            list << t(QStringLiteral("alter table qvpfillgrid add GFld varchar(50)"))
                 << t(QStringLiteral("alter table qvpfillgrid add PList varchar(200)"));
        if (TableFound(QStringLiteral("qvpmdmaps")))
            list << QStringLiteral("alter table qvpmdmaps add masdec numeric(2)");
        if (TableFound(QStringLiteral("qvpgenmapdtl")))
            list << QStringLiteral("alter table qvpgenmapdtl drop column Field");
        if (TableFound(QStringLiteral("IVIEWMAIN")))
            list << t(QStringLiteral("alter table IVIEWMAIN add viewtype varchar(15)"));
    }
    RunStatements(list, TReport::Full);
    structtablescreatedforqvp98 = true;
}

void TupdateMgr::createtstructtables()
{
    Trace(QStringLiteral("Creating Tstruct related tables"));
    const QString key = DbKey();
    const bool ora = DbKindOf(key) == TDbKind::Oracle;
    if (!ora && DbKindOf(key) != TDbKind::MsSql && !DbMySqlFamily(DbKindOf(key)))
        return;
    const QString q = QStringLiteral("create table ") + ProjectQualifier();
    auto t = [&](QString s) {
        if (ora)
            s = Ora(s).replace(QStringLiteral("numeric("), QStringLiteral("number("));
        return s;
    };
    const QString formload = t(q + QStringLiteral("qvp_formload(tstruct varchar(5),context varchar(20),fieldname "
                                                  "varchar(30),fldsql varchar(4000),frmno numeric(3),active "
                                                  "varchar(5),userdefined varchar(5))"));
    const QString dependent = t(q + QStringLiteral("qvp_dependent(tstruct varchar(5),parentfield varchar(30),childfield "
                                                   "varchar(30),dependenttype varchar(5),frmno numeric(3),fldsql "
                                                   "varchar(4000),active varchar(5),userdefined varchar(5))"));
    const QString params = t(q + QStringLiteral("qvp_params(tstruct varchar(5),context varchar(20),childfield "
                                                "varchar(30),paramname varchar(30),paramtype varchar(30),allrows "
                                                "varchar(5),frmno numeric(3),fldsql varchar(4000),active varchar(5),"
                                                "userdefined varchar(5),dirparam varchar(1))"));
    const QString settings = t(q + QStringLiteral("qv_user_settings(username varchar(50),ir_config varchar(4000),"
                                                  "appsettings varchar(4000))"));
    QStringList list;
    if (ora || !TableFound(QStringLiteral("qvp_formload")))
        list << formload;
    if (ora || !TableFound(QStringLiteral("qvp_dependent")))
        list << dependent;
    list << (TableFound(QStringLiteral("qvp_params")) ? t(QStringLiteral("alter table qvp_params add dirparam varchar(1)"))
                                                      : params);
    if (ora || !TableFound(QStringLiteral("qv_user_settings")))
        list << settings;
    RunStatements(list, TReport::Full);
}

void TupdateMgr::updatestructtablesforquvera98()
{
    if (!structtablescreatedforqvp98)
        return;
    ResaveStructures();
}

void TupdateMgr::addqvpclouddevsettingstable()
{
    Trace(QStringLiteral("Creating QvpCloudDevSettings tables"));
    const QString key = DbKey();
    QStringList list;
    if (DbKindOf(key) == TDbKind::MsSql) {
        if (!TableFound(QStringLiteral("qvpclouddevsettings")))
            list << QStringLiteral("create table qvpclouddevsettings(userid nvarchar(50),tranid nvarchar(200),type "
                                   "nvarchar(50),value nvarchar(max),constraint qvpclouddevsettings_u01 unique "
                                   "nonclustered(tranid,type))");
    } else if (DbKindOf(key) == TDbKind::Oracle) {
        list << QStringLiteral("create table qvpclouddevsettings(userid varchar2(50),tranid varchar2(200),type "
                               "varchar2(50),value NCLOB)")
             << QStringLiteral("alter table qvpclouddevsettings add constraint qvpclouddevsettings_u01 "
                               "unique(tranid,type)");
    } else if (DbMySqlFamily(DbKindOf(key))) {
        list << QStringLiteral("create table qvpclouddevsettings(userid varchar(50),tranid varchar(200),type "
                               "varchar(50),value text,unique key qvpclouddevsettings_u01(tranid,type))");
    }
    RunStatements(list, TReport::Full);
}
