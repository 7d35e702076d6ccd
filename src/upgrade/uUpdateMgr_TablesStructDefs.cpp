// The relational definition tables the structure-table writer fills: creating the missing ones,
// re-saving every structure into them, their later columns, the audit columns of the definition
// tables, the cancellation columns of history tables, the custom data types and the tables of
// pop-up frames and mass update.

#include "uUpdateMgr.h"

#include "Errors.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"
#include "uStructDef.h"
#include "uStructInTable.h"
#include "uUpdateMgr_TablesForms.h"
#include "uXDS.h"

using UpgradeForms::Ddl;
using UpgradeForms::TForm;

namespace {

// The seven definition tables in creation order, their columns in neutral tokens.
const std::pair<const char*, const char*> kStructTables[] = {
    {"qvpflds",
     "create table qvpflds (tstruct {t5}, itype {t50}, fname {t50}, caption {t100}, datatype {t50}, "
     "datawidth {n5,0}, flddecimal {n2,0}, modeofentry {t50}, expression {t1000}, valexpr {t1000}, srctf {t100}, "
     "purpose {t500}, fldsql {l}, srcfld {t50}, hidden {t1}, readonly {t1}, savevalue {t1}, dcname {t5})"},
    {"qvpdc",
     "create table qvpdc (tstruct {t5}, dname {t10}, caption {t100}, tablename {t50}, asgrid {t1}, "
     "allowchange {t1}, allowempty {t1}, popup {t1}, dcno {n2,0})"},
    {"qvpmdmaps",
     "create table qvpmdmaps (tstruct {t5}, mname {t10}, caption {t100}, extended {t1}, mastrans {t50}, "
     "masfld {t50}, detfld {t50}, msrcfld {t50}, dtlsrcfld {t50}, mastable {t50}, updatetype {t10}, "
     "ctrlfield {t50}, mdappend {t1}, initondel {t1}, maptext {l}, purpose {l}, onapprove {t1}, onreject {t1})"},
    {"qvpfillgrid",
     "create table qvpfillgrid (tstruct {t5}, fgname {t50}, caption {t100}, fgsql {l}, fromiview {t1}, "
     "tardc {t5}, multiselect {t1}, autoshow {t1}, srcdc {t5}, validat {t1}, exeonsave {t1}, firmbind {t1}, "
     "selecton {t15}, footer {t200}, valexpr {t200}, addrows {t30}, purpose {l})"},
    {"qvpfgdtl",
     "create table qvpfgdtl (tstruct {t5}, fgname {t50}, srcfld {t50}, tarfld {t50}, caption {t50})"},
    {"qvpgenmaps",
     "create table qvpgenmaps (tstruct {t5}, gname {t20}, caption {t100}, targettstr {t30}, basedondc {t5}, "
     "ctrlfldname {t50}, active {t1}, qvpschema {t50}, onpost {l}, purpose {l}, onapprove {t1}, onreject {t1})"},
    {"qvpgenmapdtl",
     "create table qvpgenmapdtl (tstruct {t20}, gname {t20}, tarfld {t50}, srcfld {t50}, trow {n2,0}, "
     "srow {n2,0}, control {t50}, dgroup {t50}, dtype {t6}, field {t50}, ord {n2,0}, id {t1})"},
};

// The cancellation table of mass update; both copies share it under their own names.
QString AppMgrTable(const QString& name, bool oracle, bool pg)
{
    const QString id = oracle ? QStringLiteral("INTEGER") : QStringLiteral("NUMERIC");
    const QString c = oracle ? QStringLiteral("VARCHAR2") : QStringLiteral("VARCHAR");
    const QString n = oracle ? QStringLiteral("NUMBER") : QStringLiteral("NUMERIC");
    const QString d = oracle ? QStringLiteral("DATE") : pg ? QStringLiteral("TIMESTAMP") : QStringLiteral("DATETIME");
    return QStringLiteral("CREATE TABLE ") + name + u'(' + name + QStringLiteral("ID ") + id
           + QStringLiteral(", CANCEL CHAR(1), SOURCEID ") + id + QStringLiteral(", MAPNAME ") + c
           + QStringLiteral("(20), USERNAME ") + c + QStringLiteral("(50), MODIFIEDON ") + d
           + QStringLiteral(", CREATEDBY ") + c + QStringLiteral("(50), CREATEDON ") + d + QStringLiteral(", WKID ")
           + c + QStringLiteral("(15), APP_LEVEL ") + n + QStringLiteral("(3), APP_DESC ") + n
           + QStringLiteral("(1), APP_SLEVEL ") + n + QStringLiteral("(3), CANCELREMARKS ") + c
           + QStringLiteral("(150), WFROLES ") + c + QStringLiteral("(250))");
}

} // namespace

void TupdateMgr::createstructtables()
{
    structtablescreated = false;
    Trace(QStringLiteral("Creating StructTables"));
    const QString key = DbKey();
    const TForm form = DbKindOf(key) == TDbKind::MsSql || DbMySqlFamily(DbKindOf(key)) ? TForm::Varchar : TForm::Oracle;
    QStringList list;
    for (const auto& [table, create] : kStructTables)
        if (!TableFound(QLatin1String(table)))
            list << Ddl(QLatin1String(create), form);
    RunStatements(list, TReport::Full);
    structtablescreated = true;
}

void TupdateMgr::updatestructtables()
{
    if (!structtablescreated)
        return;
    ResaveStructures();
}

void TupdateMgr::alterqvpfldstable()
{
    Trace(QStringLiteral("altering QvpFlds table"));
    RunStatements({Kind() == TDbKind::Oracle ? QStringLiteral("alter table qvpflds add ordno number(4,0)")
                                        : QStringLiteral("alter table qvpflds add ordno numeric(4,0)")},
                  TReport::Message);
}

void TupdateMgr::alterstructtables()
{
    Trace(QStringLiteral("Executing AlterStructTables"));
    const QString type = StoredDbType();
    const QStringList order = {"tstructs", "iviews",  "qvpages",    "pdfprops",     "lviews",
                               "qvprops",  "printprops", "qvptree", "qvworkflow", "qvcustomviews"};
    const QStringList audit = {"CreatedOn", "ImportedOn", "CreatedBy", "UpdatedBy", "ImportedBy"};
    QStringList list;
    for (const QString& table : order) {
        QStringList cols;
        QStringList names = audit;
        if (table == u"lviews")
            names.prepend(QStringLiteral("transid"));
        for (const QString& c : names) {
            const QString width = c == u"transid" ? QStringLiteral("5") : QStringLiteral("25");
            if (DbKindOf(type) == TDbKind::MsSql)
                cols << c + QStringLiteral(" varchar(") + width + u')';
            else if (DbMySqlFamily(DbKindOf(type)) || DbKindOf(type) == TDbKind::Postgre)
                // PostgreSQL adds several columns as MySQL does; the Oracle list would fail there.
                cols << QStringLiteral("add column ") + c + QStringLiteral(" varchar(") + width + u')';
            else
                cols << c + QStringLiteral(" varchar2(") + width + u')';
        }
        const QString head = QStringLiteral("alter table ") + table;
        if (DbKindOf(type) == TDbKind::MsSql)
            list << head + QStringLiteral(" add ") + cols.join(QStringLiteral(", "));
        else if (DbMySqlFamily(DbKindOf(type)) || DbKindOf(type) == TDbKind::Postgre)
            list << head + u' ' + cols.join(QStringLiteral(", "));
        else
            list << head + QStringLiteral(" add (") + cols.join(QStringLiteral(", ")) + u')';
    }
    RunStatements(list, TReport::Full);
}

void TupdateMgr::alterhistorytable()
{
    if (StatementSink) {
        StatementSink(QStringLiteral("<cancellation columns of the history table of every tracked structure>"));
        return;
    }
    // The names are read first: loading a structure uses the session's datasets as well.
    QStringList names;
    {
        std::unique_ptr<TXDS> q(qvp->dbm->GetXDS(nullptr));
        q->SetSqlText(QStringLiteral("select name from tstructs where blobno = 1"));
        q->open();
        for (q->first(); !q->eof(); q->next())
            names << q->fieldbyname(QStringLiteral("name"))->AsString().trimmed();
        q->close();
    }
    std::unique_ptr<TXDS> probe(qvp->dbm->GetXDS(nullptr));
    for (const QString& name : names) {
        QString table = name + QStringLiteral("history");
        TStructDef def(qvp, name, QString(), QString());
        if (!def.SchemaName.isEmpty())
            table = def.SchemaName + u'.' + table;
        // The name comes from stored data: it reaches SQL text only as a checked identifier.
        QvProviderInternal::CheckQualifiedSqlIdentifier(table, QStringLiteral("history table"));
        if (!def.track || !TableFound(table))
            continue;
        probe->close();
        probe->SetSqlText(QStringLiteral("select * from ") + table + QStringLiteral(" where 1=2"));
        probe->open();
        if (!ProbeHasField(probe.get(), table, QStringLiteral("CANCELTRANS")))
            CreateFieldStep(table, QStringLiteral("CANCELTRANS"), QStringLiteral("c"), 1, 0);
        if (!ProbeHasField(probe.get(), table, QStringLiteral("CANCELREMARKS")))
            CreateFieldStep(table, QStringLiteral("CANCELREMARKS"), QStringLiteral("c"), 250, 0);
    }
    probe->close();
}

void TupdateMgr::createqvpcustomtypes()
{
    if (TableFound(QStringLiteral("Qvp_CustomTypes")))
        return;
    const QString type = StoredDbType();
    const bool varchar = DbMySqlFamily(DbKindOf(type)) || DbKindOf(type) == TDbKind::MsSql;
    const QString create =
        Ddl(QStringLiteral("create table Qvp_CustomTypes (TypeName {t15}, DataType {t10}, Width {n4}, Deci {n2})"),
            varchar ? TForm::Varchar : TForm::Oracle);
    const QString column = varchar ? QStringLiteral("Alter table QVPFLDS ADD CUSTOMDATATYPE VarChar(15)")
                                   : QStringLiteral("Alter table QVPFLDS ADD CUSTOMDATATYPE VarChar2(15)");
    // The table follows its column: when the column cannot be added the table is not made.
    try {
        ExecStatement(column);
        ExecStatement(create);
    } catch (const EQvError& e) {
        if (IsFatal(e))
            throw;
        Trace(e.Message());
    }
}

void TupdateMgr::createandaltertablesformassupdate()
{
    const QString type = StoredDbType();
    const bool mssql = DbKindOf(type) == TDbKind::MsSql;
    // PostgreSQL takes the MySQL form: the Oracle one fails there, and a really old application
    // would stay without the mass-update tables.
    const bool pg = DbKindOf(type) == TDbKind::Postgre;
    const bool oracle = !mssql && !DbMySqlFamily(DbKindOf(type)) && !pg;
    const QString autofill = mssql ? QStringLiteral("VARCHAR(MAX)") : oracle ? QStringLiteral("NCLOB") : QStringLiteral("TEXT");
    const QString popdc =
        Ddl(QStringLiteral("CREATE TABLE QvpPopDc(tstruct {t5}, dcname {t10}, frameno {n2}, PARENT {t5}, "
                           "parentfield {t50}, heading {t50}, popcond {t75}, autoshow {t1}, autofill ")
                + autofill
                + QStringLiteral(", firmbind {t1}, keycols {t50}, dispfield {t25}, sumformat {t75}, delimiter {t1}, "
                                 "addrow {t1})"),
            oracle ? TForm::Oracle : TForm::Varchar);
    const QString appmgr = Ddl(QStringLiteral("CREATE TABLE Qvp_AppMgr(TSTRUCT {t5}, FNAME {t25})"),
                               oracle ? TForm::Oracle : TForm::Varchar);
    const QString c1 = oracle ? QStringLiteral("varchar2(1)") : QStringLiteral("varchar(1)");
    // Microsoft SQL Server and PostgreSQL look before they create.
    auto create = [&](const QString& table, const QString& sql) {
        return !(mssql || pg) || !TableFound(table) ? QStringList{sql} : QStringList{};
    };
    QStringList list;
    list << create(QStringLiteral("QvpPopDc"), popdc);
    list << QStringLiteral("alter table qvpflds add stype ") + c1;
    list << create(QStringLiteral("Qvp_AppMgr"), appmgr);
    list << QStringLiteral("alter table qvusers add appmanager ") + c1;
    list << create(QStringLiteral("Qvp__AppMgrMS1"), AppMgrTable(QStringLiteral("Qvp__AppMgrMS1"), oracle, pg));
    list << create(QStringLiteral("Qvp__AppMgrSS1"), AppMgrTable(QStringLiteral("Qvp__AppMgrSS1"), oracle, pg));
    list << QStringLiteral("Update Qvusers Set AppManager= 'T' Where Lower(UserName) = 'admin' ");
    RunStatements(list, TReport::Failure);
}
