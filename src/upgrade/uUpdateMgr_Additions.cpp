// The program's own additions to the applications it makes (tables, columns, keys, indexes, the
// column types that keep what a new application keeps, and the data a faulty step left behind),
// brought to every application whatever its stored version. Each addition is one entry of the
// list below; the pass reads the schema once, runs only the entries the application lacks, and
// a second run finds nothing to do.

#include "uUpdateMgr.h"

#include "TextUtils.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDefinitionIndexes.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uQvProviderDdl.h"
#include "uQvProviderInternal.h"
#include "uStructInTable.h"

#include <QHash>
#include <QSet>

namespace {

enum class TAddKind {
    Table,  // the table (Name empty) is missing
    Column, // the table has no column Name
    Key,    // the table's primary key is not (Name); the statements run before the key is replaced
    Index,  // no index called Name is there (the table must be)
    Type,   // the column Name has none of the types in Keeps (lower case, "|" between them)
    Width,  // the column Name keeps fewer characters, digits or fractions of a second than Keeps
    Data,   // the update's condition (the text after " where ") holds for a row
};

// One addition. Table and column names in lower case; statements separated by ";\n", "{s}" for
// the project's qualifier; an empty text: the addition does not concern that server.
struct TAdditionDef {
    TAddKind Kind;
    const char* Table;
    const char* Name;
    const char* Keeps;
    const char* Pg;
    const char* My;
    const char* Ms;
    const char* Ora;
};

#define QV_TS "timestamp without time zone|timestamp with time zone|timestamp|datetime|datetime2"

const TAdditionDef kAdditions[] = {
    // Roles, settings and tasks exported from a new application carry these.
    {TAddKind::Table, "qvfastlink", "", "",
     "create table {s}qvfastlink (transid varchar(15), caption varchar(50), output varchar(50), efont varchar(1))",
     "create table {s}qvfastlink (transid varchar(15), caption varchar(50), output varchar(50), efont varchar(1))",
     "create table {s}qvfastlink (transid varchar(15), caption varchar(50), output varchar(50), efont varchar(1))",
     "create table {s}qvfastlink (transid varchar2(15), caption varchar2(50), output varchar2(50), efont "
     "varchar2(1))"},
    {TAddKind::Column, "qvprops", "maxlogintry", "", "alter table {s}qvprops add maxlogintry numeric(2)",
     "alter table {s}qvprops add maxlogintry numeric(2)", "alter table {s}qvprops add maxlogintry numeric(2)",
     "alter table {s}qvprops add maxlogintry number(2)"},
    {TAddKind::Column, "qvtasks", "active", "", "alter table {s}qvtasks add active varchar(1)",
     "alter table {s}qvtasks add active varchar(1)", "alter table {s}qvtasks add active varchar(1)",
     "alter table {s}qvtasks add active varchar2(1)"},
    {TAddKind::Column, "qvusergroups", "roletype", "", "alter table {s}qvusergroups add roletype varchar(30)",
     "alter table {s}qvusergroups add roletype varchar(30)", "alter table {s}qvusergroups add roletype varchar(30)",
     "alter table {s}qvusergroups add roletype varchar2(30)"},
    // A long props lies over several rows of one entry.
    {TAddKind::Key, "qvuseraccess", "rname,sname,stype,blobno", "",
     "update {s}qvuseraccess set blobno = 1 where blobno is null",
     "update {s}qvuseraccess set blobno = 1 where blobno is null",
     "update {s}qvuseraccess set blobno = 1 where blobno is null;\n"
     "alter table {s}qvuseraccess alter column blobno numeric(3) not null",
     "update {s}qvuseraccess set blobno = 1 where blobno is null"},
    // Keys a new application has and no step makes: without them an entry is stored twice.
    {TAddKind::Key, "qvscheduler", "name,blobno", "",
     "update {s}qvscheduler set blobno = 1 where blobno is null",
     "update {s}qvscheduler set blobno = 1 where blobno is null", "", ""},
    // The search-mode tables' indexes, which the step missed on MariaDB (mixed-case names).
    {TAddKind::Index, "qvappconfig", "ord_username_ix_qvappconfig", "",
     "create index if not exists ord_username_ix_qvappconfig on {s}qvappconfig (username)",
     "create index if not exists ord_username_ix_qvappconfig on {s}qvappconfig (username)", "", ""},
    {TAddKind::Index, "qvtsuserconfig", "ord_formname_ix_qvtsuserconfig", "",
     "create index if not exists ord_formname_ix_qvtsuserconfig on {s}qvtsuserconfig (username, formname)",
     "create index if not exists ord_formname_ix_qvtsuserconfig on {s}qvtsuserconfig (username, formname)", "", ""},
    // The search definitions' index by user, which the step makes on the other servers only.
    {TAddKind::Index, "searchdef", "ord_transid_ix_searchdef", "",
     "create index if not exists ord_transid_ix_searchdef on {s}searchdef (username, transid)", "", "", ""},
    {TAddKind::Index, "qvivuserconfig", "ord_reptname_ix_qvivuserconfig", "",
     "create index if not exists ord_reptname_ix_qvivuserconfig on {s}qvivuserconfig (username, reportname)",
     "create index if not exists ord_reptname_ix_qvivuserconfig on {s}qvivuserconfig (username, reportname)", "",
     ""},
    // Files-to-db finds the row it writes by its mark in Status.
    {TAddKind::Index, "qvp_files", "qvp_files_mark", "",
     "create index if not exists qvp_files_mark on {s}qvp_files (status) where status like 'qvpfile:%'",
     "create index if not exists qvp_files_mark on {s}qvp_files (status(100))", "", ""},
    // Columns a step made as a date where a new application keeps date and time.
    {TAddKind::Type, "quveralog", "callfinished", QV_TS,
     "alter table {s}quveralog alter column callfinished type timestamp",
     "alter table {s}quveralog modify callfinished datetime", "alter table {s}quveralog alter column callfinished datetime",
     ""},
    {TAddKind::Type, "qvp_appsearch_data", "createdon", QV_TS,
     "alter table {s}qvp_appsearch_data alter column createdon type timestamp", "", "", ""},
    {TAddKind::Type, "qvp_appsearch_data", "modifiedon", QV_TS,
     "alter table {s}qvp_appsearch_data alter column modifiedon type timestamp", "", "", ""},
    {TAddKind::Type, "importdataexceptions", "calledon", QV_TS, "",
     "alter table {s}importdataexceptions modify calledon datetime", "", ""},
    // Columns a step made narrower than a new application makes them: a value a new application
    // takes would not fit. On MariaDB a column is retyped whole, so its not null is written again.
    {TAddKind::Width, "qvdelegatedtasks", "uroles", "100",
     "alter table {s}qvdelegatedtasks alter column uroles type varchar(100)", "", "", ""},
    {TAddKind::Width, "qvlanguage", "compcaption", "300",
     "alter table {s}qvlanguage alter column compcaption type varchar(300)", "", "", ""},
    {TAddKind::Width, "qvlanguage", "comphint", "300",
     "alter table {s}qvlanguage alter column comphint type varchar(300)", "", "", ""},
    {TAddKind::Width, "qvlanguage", "compname", "50",
     "alter table {s}qvlanguage alter column compname type varchar(50)", "", "", ""},
    {TAddKind::Width, "qvlanguage", "sname", "16", "alter table {s}qvlanguage alter column sname type varchar(16)",
     "alter table {s}qvlanguage modify sname varchar(16) not null", "", ""},
    {TAddKind::Width, "qvpdflanguage", "sname", "16",
     "alter table {s}qvpdflanguage alter column sname type varchar(16)",
     "alter table {s}qvpdflanguage modify sname varchar(16) not null", "", ""},
    {TAddKind::Width, "qvschema", "tablename", "128",
     "alter table {s}qvschema alter column tablename type varchar(128)", "", "", ""},
    {TAddKind::Width, "qvschema", "tablename", "64", "", "alter table {s}qvschema modify tablename varchar(64)", "",
     ""},
    {TAddKind::Width, "recvpkts", "status", "1000", "alter table {s}recvpkts alter column status type varchar(1000)",
     "alter table {s}recvpkts modify status varchar(1000)", "", ""},
    {TAddKind::Width, "iviewmain", "expression_set", "250", "",
     "alter table {s}iviewmain modify expression_set varchar(250)", "", ""},
    {TAddKind::Width, "qvpflds", "ctype", "11", "", "alter table {s}qvpflds modify ctype varchar(11)", "", ""},
    {TAddKind::Width, "qvpflds", "expression", "3500", "", "alter table {s}qvpflds modify expression varchar(3500)",
     "", ""},
    {TAddKind::Width, "qvpflds", "purpose", "3000", "", "alter table {s}qvpflds modify purpose varchar(3000)", "",
     ""},
    // The print tables' widening is written in Oracle's form, which MariaDB refuses.
    {TAddKind::Width, "prints", "name", "25", "", "alter table {s}prints modify name varchar(25) not null", "", ""},
    {TAddKind::Width, "prints", "caption", "25", "", "alter table {s}prints modify caption varchar(25)", "", ""},
    {TAddKind::Width, "printprops", "name", "25", "", "alter table {s}printprops modify name varchar(25) not null",
     "", ""},
    {TAddKind::Width, "printprops", "caption", "25", "", "alter table {s}printprops modify caption varchar(25)", "",
     ""},
    {TAddKind::Width, "qvapijobdetails", "starttime", "6",
     "alter table {s}qvapijobdetails alter column starttime type timestamp", "", "", ""},
    {TAddKind::Width, "qvapijobdetails", "endtime", "6",
     "alter table {s}qvapijobdetails alter column endtime type timestamp", "", "", ""},
    // The conditions of attachment rows that the step's copy missed on MariaDB (a reserved word).
    {TAddKind::Data, "qvattachworkflow", "wf_condition", "condition",
     "update {s}qvattachworkflow set wf_condition = condition where wf_condition is null and condition is not null",
     "update {s}qvattachworkflow set wf_condition = `condition` where wf_condition is null and `condition` is not "
     "null",
     "update {s}qvattachworkflow set wf_condition = condition where wf_condition is null and condition is not null",
     "update {s}qvattachworkflow set wf_condition = condition where wf_condition is null and condition is not null"},
};

#undef QV_TS

// Columns a new application has that no step adds, "table.column type", one list per server: an
// application upgraded without them refuses what a new one writes there.
const char* const kLaterColumnsPg[] = {
    "connections.ip varchar(20)", "quveralog.db_conntime numeric(10)", "quveralog.recordid numeric(15)",
    "quveralog.serviceresult varchar(200)", "quveralog.sessionid varchar(30)", "quveralog.structname varchar(16)",
    "quveralog.timetaken numeric(10)", "qvattachworkflow.subtype varchar(50)", "qvattachworkflow.wf_cancel varchar(1)",
    "qvattachworkflow.wf_edit varchar(1)", "qvaudit.mac varchar(20)", "qvaudit.nologout varchar(1)",
    "qvpages.intview varchar(1)", "qvpages.shortcut varchar(30)", "qvppopdc.showbuttons varchar(30)",
    "qvscheduler.createdby varchar(25)", "qvscheduler.createdon varchar(25)", "qvscheduler.importedby varchar(25)",
    "qvscheduler.importedon varchar(25)", "qvscheduler.updatedby varchar(25)", "searchdef.rolename varchar(50)",
    "searchdef.smode varchar(10)", "searchdef.userlevel numeric(2)",
};
const char* const kLaterColumnsMy[] = {
    "quveralog.sessionid varchar(30)", "quveralog.structname varchar(16)", "qvmwslog.db_conntime decimal(10)",
    "qvpexchange.emptyfolder varchar(200)", "qvsms.createdon datetime", "qvpflds.applyrule varchar(1)",
    "qvpflds.customdecimal varchar(1)", "qvpflds.displaytotal varchar(1)", "qvpflds.encrypted varchar(1)",
    "qvpflds.firstcharmask varchar(100)", "qvpflds.lastcharmask varchar(100)", "qvpflds.maskchar varchar(1)",
    "qvpflds.masking varchar(100)", "qvpflds.maskroles varchar(1000)", "qvpflds.runtimefld varchar(1)",
    // The four stamp columns of the structure tables.
    "qvpdc.createdby varchar(100)", "qvpdc.createdon datetime", "qvpdc.modifiedby varchar(100)",
    "qvpdc.modifiedon datetime", "qvpfillgrid.createdby varchar(100)", "qvpfillgrid.createdon datetime",
    "qvpfillgrid.modifiedby varchar(100)", "qvpfillgrid.modifiedon datetime", "qvpflds.createdby varchar(100)",
    "qvpflds.createdon datetime", "qvpflds.modifiedby varchar(100)", "qvpflds.modifiedon datetime",
    "qvpgenmaps.createdby varchar(100)", "qvpgenmaps.createdon datetime", "qvpgenmaps.modifiedby varchar(100)",
    "qvpgenmaps.modifiedon datetime", "qvpmdmaps.createdby varchar(100)", "qvpmdmaps.createdon datetime",
    "qvpmdmaps.modifiedby varchar(100)", "qvpmdmaps.modifiedon datetime", "qvptstructs.createdby varchar(100)",
    "qvptstructs.createdon datetime", "qvptstructs.modifiedby varchar(100)", "qvptstructs.modifiedon datetime",
};

// What the pass compares with: the application's columns with their types, its index names and
// its primary keys, every name in lower case.
struct TSchemaFacts {
    QHash<QString, QHash<QString, QString>> Columns; // table -> column -> data type
    QHash<QString, QHash<QString, double>> Widths;   // table -> column -> characters, digits or fractions
    QSet<QString> Indexes;
    QHash<QString, QStringList> Keys; // table -> key columns in order
};

using TReader = std::function<QList<QStringList>(const QString&)>;

TSchemaFacts ReadFacts(TDbKind kind, const TReader& read)
{
    QString columns, indexes, keys;
    if (kind == TDbKind::Oracle) {
        columns = QStringLiteral("select lower(table_name), lower(column_name), lower(data_type), case when "
                                 "char_length > 0 then char_length else coalesce(data_precision, data_scale) end "
                                 "from user_tab_columns");
        indexes = QStringLiteral("select lower(index_name) from user_indexes");
        keys = QStringLiteral("select lower(c.table_name), lower(cc.column_name) from user_constraints c join "
                              "user_cons_columns cc on cc.constraint_name = c.constraint_name where "
                              "c.constraint_type = 'P' order by c.table_name, cc.position");
    } else {
        const QString schema = kind == TDbKind::Postgre  ? QStringLiteral("current_schema()")
                               : DbMySqlFamily(kind) ? QStringLiteral("database()")
                                                         : QStringLiteral("schema_name()");
        columns = QStringLiteral("select lower(table_name), lower(column_name), lower(data_type), "
                                 "coalesce(character_maximum_length, numeric_precision, datetime_precision) from "
                                 "information_schema.columns where table_schema = ")
                  + schema;
        indexes = kind == TDbKind::Postgre
                      ? QStringLiteral("select lower(indexname) from pg_indexes where schemaname = current_schema()")
                  : DbMySqlFamily(kind)
                      ? QStringLiteral("select distinct lower(index_name) from information_schema.statistics where "
                                       "table_schema = database()")
                      : QStringLiteral("select lower(i.name) from sys.indexes i join sys.tables t on t.object_id = "
                                       "i.object_id where t.schema_id = schema_id() and i.name is not null");
        keys = QStringLiteral("select lower(c.table_name), lower(k.column_name) from "
                              "information_schema.table_constraints c join information_schema.key_column_usage k on "
                              "k.constraint_schema = c.constraint_schema and k.constraint_name = c.constraint_name "
                              "and k.table_name = c.table_name where c.constraint_type = 'PRIMARY KEY' and "
                              "c.table_schema = ")
               + schema + QStringLiteral(" order by c.table_name, k.ordinal_position");
    }
    TSchemaFacts f;
    for (const QStringList& r : read(columns)) {
        f.Columns[Trim(r.value(0))][Trim(r.value(1))] = Trim(r.value(2));
        f.Widths[Trim(r.value(0))][Trim(r.value(1))] = Trim(r.value(3)).toDouble();
    }
    for (const QStringList& r : read(indexes))
        f.Indexes << Trim(r.value(0));
    for (const QStringList& r : read(keys))
        f.Keys[Trim(r.value(0))] << Trim(r.value(1));
    return f;
}

const char* StatementsOf(const TAdditionDef& a, TDbKind kind)
{
    switch (kind) {
    case TDbKind::Postgre:
        return a.Pg;
    case TDbKind::MySql:
    case TDbKind::MariaDb:
        return a.My;
    case TDbKind::MsSql:
        return a.Ms;
    case TDbKind::Oracle:
        return a.Ora;
    case TDbKind::Access:
    case TDbKind::Unknown:
        break;
    }
    return "";
}

// One addition as the pass sees it: its definition, or an index of the definition lookups.
struct TAddition {
    TAddKind Kind;
    QString Table, Name, Keeps, Statements;
    QString Item; // the journal item of its group
};

QString DefinitionIndexStatement(TDbKind kind, const QString& table, const QString& name, const QString& columns)
{
    const QString t = QStringLiteral("{s}") + table;
    if (kind == TDbKind::Postgre || DbMySqlFamily(kind))
        return QStringLiteral("create index if not exists ") + name + QStringLiteral(" on ") + t + QStringLiteral(" (")
               + columns + u')';
    if (kind == TDbKind::MsSql)
        return QStringLiteral("if not exists (select 1 from sys.indexes where name = '") + name
               + QStringLiteral("') create index ") + name + QStringLiteral(" on ") + t + QStringLiteral(" (") + columns
               + u')';
    return QStringLiteral("begin execute immediate 'create index {s}") + name + QStringLiteral(" on ") + t
           + QStringLiteral(" (") + columns
           + QStringLiteral(")'; exception when others then if sqlcode not in (-955, -1408) then raise; end if; end;");
}

std::vector<TAddition> AdditionsFor(TDbKind kind)
{
    std::vector<TAddition> out;
    for (const TAdditionDef& a : kAdditions) {
        const QString statements = QString::fromLatin1(StatementsOf(a, kind));
        if (statements.isEmpty())
            continue;
        const QString table = QString::fromLatin1(a.Table);
        QString item = table + QStringLiteral(" key");
        if (a.Kind != TAddKind::Key)
            item = QStringLiteral("addition ") + table + (*a.Name ? u'.' + QString::fromLatin1(a.Name) : QString());
        out.push_back({a.Kind, table, QString::fromLatin1(a.Name), QString::fromLatin1(a.Keeps), statements, item});
    }
    const auto column = [&](const QString& table, const QString& name, const QString& type) {
        out.push_back({TAddKind::Column, table, name, QString(),
                       QStringLiteral("alter table {s}") + table + QStringLiteral(" add ") + name + u' ' + type,
                       QStringLiteral("addition ") + table + u'.' + name});
    };
    const auto later = [&](const char* const* begin, const char* const* end) {
        for (const char* const* c = begin; c != end; ++c) {
            const QString text = QString::fromLatin1(*c);
            const QString tableColumn = text.section(u' ', 0, 0);
            column(tableColumn.section(u'.', 0, 0), tableColumn.section(u'.', 1), text.section(u' ', 1));
        }
    };
    if (kind == TDbKind::Postgre)
        later(std::begin(kLaterColumnsPg), std::end(kLaterColumnsPg));
    else if (DbMySqlFamily(kind))
        later(std::begin(kLaterColumnsMy), std::end(kLaterColumnsMy));
    // The report job's own columns, from the one list Create Application also takes them from.
    if (kind != TDbKind::Access && kind != TDbKind::Unknown) {
        const QString table = QStringLiteral("qvp_reportjobs");
        for (const QvProviderDdl::TReportJobColumn& c : QvProviderDdl::ReportJobTableColumns) {
            const QString name = LowerCase(QLatin1String(c.Name));
            column(table, name,
                   (kind == TDbKind::Oracle ? QStringLiteral("varchar2(") : QStringLiteral("varchar("))
                       + QString::number(c.Width) + u')');
        }
    }
    // The definition lookups' indexes, as a new application makes them, under one journal item.
    const bool known = kind == TDbKind::Postgre || DbMySqlFamily(kind) || kind == TDbKind::MsSql
                       || kind == TDbKind::Oracle;
    if (known) {
        const auto add = [&](const DefinitionIndexes::TIndex& i, const QString& columns) {
            const QString table = LowerCase(QLatin1String(i.Table));
            const QString name = QString::fromLatin1(i.Name);
            out.push_back({TAddKind::Index, table, LowerCase(name), QString(),
                           DefinitionIndexStatement(kind, DbMySqlFamily(kind) ? table : QString::fromLatin1(i.Table),
                                                    name, columns),
                           QStringLiteral("definition indexes")});
        };
        for (const DefinitionIndexes::TIndex& i : DefinitionIndexes::kByStructure)
            add(i, QStringLiteral("tstruct"));
        if (kind == TDbKind::Postgre)
            for (const DefinitionIndexes::TIndex& i : DefinitionIndexes::kByLowerName)
                add(i, QStringLiteral("lower(name)"));
    }
    return out;
}

// Whether the application lacks the addition; what it would need first (a table) is not there
// counts as not lacking it.
bool Lacks(const TAddition& a, const TSchemaFacts& f, TDbKind kind, const TReader& read)
{
    const auto table = f.Columns.constFind(a.Table);
    if (a.Kind == TAddKind::Table)
        return table == f.Columns.cend();
    if (table == f.Columns.cend())
        return false;
    switch (a.Kind) {
    case TAddKind::Table:
        break;
    case TAddKind::Column:
        return !table->contains(a.Name);
    case TAddKind::Key:
        return f.Keys.value(a.Table) != a.Name.split(u',');
    case TAddKind::Index:
        return !f.Indexes.contains(a.Name);
    case TAddKind::Type: {
        const auto column = table->constFind(a.Name);
        return column != table->cend() && !a.Keeps.split(u'|').contains(*column);
    }
    case TAddKind::Width: {
        return table->contains(a.Name) && f.Widths.value(a.Table).value(a.Name) < a.Keeps.toDouble();
    }
    case TAddKind::Data: {
        if (!table->contains(a.Name) || !table->contains(a.Keeps))
            return false;
        const qsizetype where = a.Statements.indexOf(QLatin1String(" where "));
        const QList<QStringList> rows =
            read(QStringLiteral("select count(*) from ") + a.Table + a.Statements.mid(where));
        return !rows.isEmpty() && rows.first().value(0).toDouble() > 0;
    }
    }
    (void)kind;
    return false;
}

// Whether the entry is one on a column of a table that is there, and the column is not.
bool WaitsForItsColumn(const TAddition& a, const TSchemaFacts& f)
{
    if (a.Kind != TAddKind::Type && a.Kind != TAddKind::Width && a.Kind != TAddKind::Data)
        return false;
    const auto table = f.Columns.constFind(a.Table);
    return table != f.Columns.cend() && !table->contains(a.Name);
}

QString Described(const TAddition& a)
{
    switch (a.Kind) {
    case TAddKind::Table:
        return QStringLiteral("table ") + a.Table;
    case TAddKind::Column:
        return QStringLiteral("column ") + a.Table + u'.' + a.Name;
    case TAddKind::Key:
        return QStringLiteral("key ") + a.Table + QStringLiteral(" (") + a.Name + u')';
    case TAddKind::Index:
        return QStringLiteral("index ") + a.Name + QStringLiteral(" on ") + a.Table;
    case TAddKind::Type:
        return QStringLiteral("type of ") + a.Table + u'.' + a.Name;
    case TAddKind::Width:
        return QStringLiteral("width of ") + a.Table + u'.' + a.Name;
    case TAddKind::Data:
        return QStringLiteral("values of ") + a.Table + u'.' + a.Name;
    }
    return QString();
}

TDbKind KindOf(const TQvProvider& qvp)
{
    const TGeneralFunctions& gf = *qvp.dbm->gf;
    if (gf.RemoteLogin)
        return DbKindOf(LowerCase(gf.remotedbType));
    return qvp.dbm->Connection ? DbKindOf(LowerCase(qvp.dbm->Connection->DbType)) : TDbKind::Unknown;
}

} // namespace

QStringList TupdateMgr::MissingAdditions(TQvProvider& qvp)
{
    const TDbKind kind = KindOf(qvp);
    const TReader read = [&qvp](const QString& sql) { return TupdateMgr::ReadRowsOn(*qvp.dbm, sql); };
    QStringList out;
    try {
        const TSchemaFacts facts = ReadFacts(kind, read);
        for (const TAddition& a : AdditionsFor(kind))
            if (Lacks(a, facts, kind, read))
                out << Described(a);
        out << ShippedDefinitionsToReplace(qvp);
    } catch (const EQvError&) {
        // Without the schema there is nothing to tell; the stored version decides alone.
        return {};
    }
    return out;
}

void TupdateMgr::AddMissingAdditions()
{
    // Under a sink there is no schema to read.
    if (StatementSink)
        return;
    const TDbKind kind = Kind();
    const std::vector<TAddition> additions = AdditionsFor(kind);
    if (additions.empty())
        return;
    const TReader read = [this](const QString& sql) { return ReadRows(sql); };
    const QString s = ProjectQualifier();
    TSchemaFacts facts;
    bool stale = true;
    for (size_t i = 0; i < additions.size();) {
        size_t end = i;
        while (end < additions.size() && additions[end].Item == additions[i].Item)
            ++end;
        const QString item = additions[i].Item;
        if (Skipped(item)) {
            i = end;
            continue;
        }
        Begin(item);
        bool waits = false;
        try {
            if (stale) {
                facts = ReadFacts(kind, read);
                stale = false;
            }
            FCurrentStep = item;
            for (size_t k = i; k < end; ++k) {
                const TAddition& a = additions[k];
                // An entry on a column that is not there has nothing to do; but when a statement
                // of this run failed, that column may be one the run was to make: the entry is
                // not done, and the next run, which makes it, checks it again.
                if (WaitsForItsColumn(a, facts) && FailedStepStatements > 0) {
                    Trace(QStringLiteral("The ") + Described(a) + QStringLiteral(" waits for its column"));
                    waits = true;
                    continue;
                }
                if (!Lacks(a, facts, kind, read))
                    continue;
                Trace(QStringLiteral("Adding the ") + Described(a));
                QStringList statements;
                for (const QString& st : a.Statements.split(QStringLiteral(";\n")))
                    statements << QString(st).replace(QStringLiteral("{s}"), s);
                if (a.Kind == TAddKind::Key)
                    ReplacePrimaryKey(a.Table, a.Name, statements);
                else
                    RunStatements(statements, TReport::Full);
                stale = true;
            }
            FCurrentStep.clear();
        } catch (const EQvError& e) {
            FCurrentStep.clear();
            if (IsFatal(e))
                throw;
            Trace(QStringLiteral("The schema of the application could not be read: ") + e.Message());
            // Nothing of the item was checked: it is not done.
            CountStepFailure(item, QStringLiteral("The schema of the application could not be read: ") + e.Message());
        }
        if (waits)
            FStepFailuresAtBegin.remove(item);
        else
            End(item, QString());
        i = end;
    }
}

QStringList TupdateMgr::AdditionsWithoutTheirColumn()
{
    if (StatementSink)
        return {};
    const TReader read = [this](const QString& sql) { return ReadRows(sql); };
    const TSchemaFacts facts = ReadFacts(Kind(), read);
    QStringList out;
    for (const TAddition& a : AdditionsFor(Kind()))
        if (WaitsForItsColumn(a, facts))
            out << Described(a);
    return out;
}

QStringList TupdateMgr::StructTablesMissing()
{
    if (StatementSink)
        return {};
    const TReader read = [this](const QString& sql) { return ReadRows(sql); };
    const TSchemaFacts facts = ReadFacts(Kind(), read);
    QStringList missing;
    for (const auto& [table, columns] : TstructInTable::WrittenColumns()) {
        const auto found = facts.Columns.constFind(table);
        if (found == facts.Columns.cend()) {
            missing << table;
            continue;
        }
        for (const QString& c : columns)
            if (!found->contains(c))
                missing << table + u'.' + c;
    }
    return missing;
}

bool TupdateMgr::ResaveStructures()
{
    if (StatementSink) {
        StatementSink(QStringLiteral("<re-save every structure into the structure tables>"));
        return true;
    }
    const QStringList missing = StructTablesMissing();
    if (!missing.isEmpty()) {
        // A later step makes them; the last re-save of the upgrade fills the tables then.
        structResaveDue = true;
        Trace(QStringLiteral("The structures are not re-saved into the structure tables yet, which lack ")
              + missing.join(QStringLiteral(", ")));
        return false;
    }
    TstructInTable writer(qvp);
    Trace(writer.saveallstruct());
    for (const auto& failed : writer.FailedStructures) {
        // Worded as the storage conversion words the structure it could not convert.
        LastFailedDefinition = QStringLiteral("tstruct ") + failed.Caption + u'(' + failed.Name + u')';
        LogFailedStatement(QStringLiteral("re-save of structure ") + failed.Name, failed.Failure);
    }
    structResaveDue = false;
    return true;
}

void TupdateMgr::LastStructureResave()
{
    if (!structResaveDue || StatementSink)
        return;
    const QString item = QStringLiteral("last structure re-save");
    Begin(item);
    FCurrentStep = item;
    try {
        if (!ResaveStructures()) {
            // Nothing later makes what is missing: the structure tables stay empty.
            const QStringList missing = StructTablesMissing();
            LogFailedStatement(QStringLiteral("re-save of every structure"),
                               QStringLiteral("the structure tables lack ") + missing.join(QStringLiteral(", ")));
            structResaveDue = false;
        }
    } catch (const EQvError& e) {
        FCurrentStep.clear();
        if (IsFatal(e))
            throw;
        LogFailedStatement(QStringLiteral("re-save of every structure"), e.Message());
    }
    FCurrentStep.clear();
    End(item, QString());
}
