// Table and column DDL: creating, changing and dropping tables, columns and constraints, and
// probing whether a table or a column exists, in the dialect of the connected database. The
// statement texts are in uQvProviderDdl.cpp.
//
// A failing statement never reaches the caller: CreateTable, CreateField and DropTable report
// it (to WriteLog while CreateLog is set, else in a message box), EditField returns it, the
// others stay silent. A name that is no identifier is refused with EQvError before any
// statement runs; the probes answer False for it, since no such table or column can exist.

#include "uQvProvider.h"
#include "uQvProviderDdl.h"
#include "uQvProviderInternal.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "TextUtils.h"
#include "UserInterface.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDbKind.h"
#include "uGeneralFunctions.h"
#include "uXDS.h"

using namespace QvProviderInternal;
using namespace QvProviderDdl;

namespace {

TDialect DialectOf(const TDBManager& dbm)
{
    TDialect d;
    d.dbType = dbm.Connection->DbType;
    d.unicodeMarker = dbm.gf->MsSql_Unicode_Char;
    d.lowerCaseTables = dbm.gf->lowercase_tablenames;
    return d;
}

// Whether sql opens on a buffered dataset of its own (forcds stays unbuffered for the audit reads
// of the writers); activate also activates its client dataset, as the remote mode does. The
// server's refusal is the answer "no", not an error: it is not written to the error log.
bool OpensOnOwnDataset(TDBManager& dbm, const QString& sql, bool activate)
{
    std::unique_ptr<TXDS> ds(dbm.GetXDS(nullptr));
    ds->FailureIsAnswer = true;
    bool found = true;
    try {
        ds->SetBuffered(true);
        ds->CDS->SetCommandText(sql);
        ds->open();
        if (activate)
            ds->CDS->SetActive(true);
    } catch (const std::exception&) {
        found = false;
    }
    ds->close();
    return found;
}

} // namespace

void TQvProvider::ReportSchemaFailure(const QString& text)
{
    if (CreateLog && WriteLog)
        WriteLog(text);
    else
        ShowMessage(text);
}

void TQvProvider::RunOnQ(const QString& sql)
{
    q->close();
    q->SetSqlText(sql);
    q->execsql();
}

void TQvProvider::RunOnQIgnoringFailure(const QString& sql)
{
    try {
        RunOnQ(sql);
    } catch (const std::exception&) {
        // Callers learn the outcome from the schema itself.
    }
}

bool TQvProvider::CreateTable(const QString& TableName, const QString& FName)
{
    if (G().RemoteLogin) {
        RemoteCreateTable(TableName, FName);
        return false;
    }
    const QString sql = CreateTableSql(DialectOf(*dbm), TableName, FName);
    try {
        RunOnQ(sql);
        return true;
    } catch (const std::exception& e) {
        ReportSchemaFailure(QStringLiteral("TablesCreated ~ ") + TableName + QStringLiteral("  ") + ErrorMessage(e));
        return false;
    }
}

QString TQvProvider::GetJoinStr(const QString& Fname, const QString& DType, int Width, int Dec, bool ToModify)
{
    return ColumnClause(DialectOf(*dbm), Fname, DType, Width, Dec, ToModify);
}

bool TQvProvider::CreateField(const QString& TableName, const QString& FName, const QString& DType, int FWidth,
                              int FDec)
{
    TGeneralFunctions& gf = G();
    if (gf.RemoteLogin) {
        RemoteCreateField(TableName, FName, DType, FWidth, FDec);
        return true;
    }
    const QString C = GetJoinStr(FName, DType, FWidth, FDec, false);
    const QString sql = AddColumnSql(DialectOf(*dbm), TableName, C);
    try {
        InOwnTransaction([&] { RunOnQ(sql); });
        return true;
    } catch (const std::exception& e) {
        const QString E = ErrorMessage(e);
        ReportSchemaFailure(E.isEmpty() ? QStringLiteral("Not able to create field '") + C + u'\''
                                        : E + u'\r' + C);
        return false;
    }
}

QString TQvProvider::EditField(const QString& TableName, const QString& FName, const QString& DType, int FWidth,
                               int FDec)
{
    TGeneralFunctions& gf = G();
    if (gf.RemoteLogin) {
        const QString reply = RemoteEditField(TableName, FName, DType, FWidth, FDec);
        return Trim(reply).toLower() == u"field edited successfully" ? QString() : reply;
    }
    const QString C = GetJoinStr(FName, DType, FWidth, FDec, true);
    const QString sql = ModifyColumnSql(DialectOf(*dbm), TableName, C);
    try {
        InOwnTransaction([&] { RunOnQ(sql); });
        return QString();
    } catch (const std::exception& e) {
        const QString E = ErrorMessage(e);
        return E.isEmpty() ? QStringLiteral("Not able to modify field '") + C + u'\'' : E;
    }
}

void TQvProvider::Deletefields(const QString& TableName, const QString& FieldName)
{
    if (G().RemoteLogin) {
        RemoteDeletefields(TableName, FieldName);
        return;
    }
    // A column that is not there is what the caller wanted.
    RunOnQIgnoringFailure(DropColumnSql(DialectOf(*dbm), TableName, FieldName));
}

void TQvProvider::DropTable(const QString& TableName)
{
    if (G().RemoteLogin) {
        RemoteDropTable(TableName);
        return;
    }
    const QString sql = DropTableSql(DialectOf(*dbm), TableName);
    try {
        RunOnQ(sql);
        q->close();
    } catch (const std::exception& e) {
        ReportSchemaFailure(QStringLiteral("Cannot Drop Table  ~ ") + TableName + QStringLiteral("  ")
                            + ErrorMessage(e));
    }
}

namespace {

// The relation kinds a "select * from" reads: tables, views, materialised views, foreign and
// partitioned tables, sequences.
const QLatin1String kSelectableRelation(
    "from pg_catalog.pg_class c where c.oid = to_regclass(:t) and c.relkind in ('r','v','m','f','p','S') "
    "and has_table_privilege(c.oid, 'SELECT')");

// Names a select takes for a value of its own without such a column: a probe of one answers
// True whatever the table holds, so the catalogue is not asked about them.
bool ReadsAsValueWithoutColumn(const QString& lowerName)
{
    static const char* const words[] = {"user", "current_user", "session_user", "current_role", "current_catalog",
                                        "current_schema", "current_date", "current_time", "current_timestamp",
                                        "localtime", "localtimestamp", "null", "true", "false"};
    for (const char* w : words)
        if (lowerName == QLatin1String(w))
            return true;
    return false;
}

} // namespace

std::optional<bool> TQvProvider::CatalogueTableFound(const QString& Tablename)
{
    return CatalogueCount(QStringLiteral("select count(*) as n ") + kSelectableRelation, Tablename, QString());
}

std::optional<bool> TQvProvider::CatalogueFieldFound(const QString& FldName, const QString& TblName)
{
    const QString field = FldName.toLower();
    const qsizetype dot = TblName.lastIndexOf(u'.');
    // A select of the table's own name reads the whole row.
    if (ReadsAsValueWithoutColumn(field) || field == TblName.mid(dot + 1).toLower())
        return std::nullopt;
    return CatalogueCount(QStringLiteral("select count(*) as n from pg_catalog.pg_attribute a where a.attname = :c "
                                         "and not a.attisdropped and a.attrelid in (select c.oid ")
                              + kSelectableRelation + u')',
                          TblName, field);
}

bool TQvProvider::CatalogueServes(const QString& table, const QString& column) const
{
    return dbm->Connection && dbm->Connection->Kind() == TDbKind::Postgre && !G().RemoteLogin
           && IsQualifiedSqlIdentifier(table) && (column.isNull() || IsSqlIdentifier(column));
}

bool TQvProvider::CatalogueAnswersColumns(const QString& Tablename) const
{
    // A select from such a name reads a value of its own, not a table: those go to the probe.
    return !ReadsAsValueWithoutColumn(Tablename.toLower()) && CatalogueServes(Tablename, QString());
}

std::optional<QStringList> TQvProvider::CatalogueTablesFound(const QStringList& Tablenames)
{
    for (const QString& t : Tablenames)
        if (!CatalogueServes(t, QString()))
            return std::nullopt;
    if (Tablenames.isEmpty())
        return QStringList();
    // One count per name, each the lookup of CatalogueTableFound, in one row.
    QStringList counts;
    for (int i = 0; i < Tablenames.size(); ++i) {
        QString lookup = kSelectableRelation;
        lookup.replace(QStringLiteral(":t"), QStringLiteral(":t") + QString::number(i));
        counts << QStringLiteral("(select count(*) ") + lookup + QStringLiteral(") as n") + QString::number(i);
    }
    std::unique_ptr<TXDS> ds(dbm->GetXDS(nullptr));
    // As for the single lookup: no savepoint, and a failure answers that none is there.
    TSavepointRuleHold rule(dbm->Connection);
    QStringList found;
    try {
        ds->SetSqlText(QStringLiteral("select ") + counts.join(QStringLiteral(", ")));
        for (int i = 0; i < Tablenames.size(); ++i)
            ds->parambyname(QStringLiteral("t") + QString::number(i))->SetAsString(Tablenames[i]);
        ds->open();
        for (int i = 0; i < Tablenames.size(); ++i)
            if (!ds->eof() && ds->fieldbyname(QStringLiteral("n") + QString::number(i))->AsInteger() > 0)
                found << Tablenames[i];
        ds->close();
    } catch (const std::exception&) {
        found.clear();
    }
    return found;
}

std::optional<QStringList> TQvProvider::CatalogueColumns(const QString& Tablename)
{
    if (!CatalogueAnswersColumns(Tablename))
        return std::nullopt;
    std::unique_ptr<TXDS> ds(dbm->GetXDS(nullptr));
    // No savepoint, as for the counts below.
    TSavepointRuleHold rule(dbm->Connection);
    QStringList columns;
    try {
        ds->SetSqlText(QStringLiteral("select a.attname as n from pg_catalog.pg_attribute a where a.attnum > 0 "
                                      "and not a.attisdropped and a.attrelid in (select c.oid ")
                       + kSelectableRelation + u')');
        ds->parambyname(QStringLiteral("t"))->SetAsString(Tablename);
        ds->open();
        for (; !ds->eof(); ds->next())
            columns << ds->fieldbyname(QStringLiteral("n"))->AsString();
        ds->close();
    } catch (const std::exception&) {
        columns.clear();
    }
    return columns;
}

std::optional<bool> TQvProvider::CatalogueCount(const QString& sql, const QString& table, const QString& column)
{
    if (!CatalogueServes(table, column))
        return std::nullopt;
    std::unique_ptr<TXDS> ds(dbm->GetXDS(nullptr));
    // A catalogue read with a checked name fails only where the connection or its transaction
    // already has, so it takes no savepoint; a failure answers False, as a failed probe does.
    TSavepointRuleHold rule(dbm->Connection);
    try {
        ds->SetSqlText(sql);
        ds->parambyname(QStringLiteral("t"))->SetAsString(table);
        if (!column.isNull())
            ds->parambyname(QStringLiteral("c"))->SetAsString(column);
        ds->open();
        const bool found = !ds->eof() && ds->fieldbyname(QStringLiteral("n"))->AsInteger() > 0;
        ds->close();
        return found;
    } catch (const std::exception&) {
        return false;
    }
}

bool TQvProvider::TableFound(const QString& Tablename)
{
    if (!IsQualifiedSqlIdentifier(Tablename))
        return false;
    if (const std::optional<bool> found = CatalogueTableFound(Tablename)) {
        q->close();
        return *found;
    }
    const TDialect d = DialectOf(*dbm);
    if (G().RemoteLogin)
        return OpensOnOwnDataset(*dbm, ProbeTableSql(d, Tablename, true), true);
    try {
        q->close();
        q->SetSqlText(ProbeTableSql(d, Tablename, false));
        // Opened directly: a missing table is an expected answer, not an error for the log.
        q->SetActive(true);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TQvProvider::FieldFound(const QString& FldName, const QString& TblName)
{
    if (!IsSqlIdentifier(FldName) || !IsQualifiedSqlIdentifier(TblName))
        return false;
    if (const std::optional<bool> found = CatalogueFieldFound(FldName, TblName))
        return *found;
    return OpensOnOwnDataset(*dbm,
                             QStringLiteral("select ") + FldName + QStringLiteral(" from ") + TblName
                                 + QStringLiteral(" where 1=2"),
                             G().RemoteLogin);
}

void TQvProvider::AddConstraint(const QString& TableName, const QString& Constraints)
{
    if (G().RemoteLogin) {
        RemoteAddConstraint(TableName, Constraints);
        return;
    }
    RunOnQIgnoringFailure(AddConstraintSql(DialectOf(*dbm), TableName, Constraints));
}

void TQvProvider::DropConstraint(const QString& TableName, const QString& Constraints)
{
    if (G().RemoteLogin) {
        RemoteDropConstraint(TableName, Constraints);
        return;
    }
    RunOnQIgnoringFailure(DropConstraintSql(DialectOf(*dbm), TableName, Constraints));
}

QByteArray TQvProvider::GetConstraintName(const QByteArray& Tablenm)
{
    const QString sql = ConstraintNameSql(DialectOf(*dbm), G().SQLLower);
    if (sql.isEmpty())
        return QByteArray();
    QByteArray result;
    std::unique_ptr<TXDS> ds(dbm->GetXDS(nullptr));
    ds->SetBuffered(true);
    ds->CDS->SetCommandText(sql);
    ds->CDS->Params().ParamByName(QStringLiteral("tname"))->SetAsString(QString::fromLatin1(Tablenm).toLower());
    ds->open();
    // The name on the last row delivered: a table has the one the callers look for.
    while (!ds->CDS->Eof()) {
        result = ds->CDS->FieldByName(QStringLiteral("constraint_name"))->AsString().toLatin1();
        ds->CDS->Next();
    }
    ds->close();
    return result;
}
