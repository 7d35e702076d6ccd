#include "uImportStructDef.h"

#include "StringList.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uQvProvider.h"
#include "uXDS.h"
#include "uDbKind.h"
#include "uGeneralFunctions.h"
#include "uQvProviderInternal.h"

#include <optional>

TImportStructDef::TImportStructDef(TQvProvider* PQvpro, bool PFromService)
    : Qvpro(PQvpro), FromService(PFromService), SeqIdList(std::make_unique<TStringList>()),
      tempseqid(std::make_unique<TStringList>()) {
    DbType = Qvpro->dbm->Connection ? Qvpro->dbm->Connection->DbType : QString();
    OnCreateField = [this](TFld* f, const QString& a, const QString& b, TStringList* l) { return DoCreateField(f, a, b, l); };
    OnDeleteField = [this](TFld* f, const QString& a, const QString& b, TStringList* l) { return DoDeleteField(f, a, b, l); };
    OnFieldNameChange = [this](TFld* n, TFld* o) { return DoFieldNameChange(n, o); };
    OnSourceKeyChange = [this](TFld* f, const QString& a, const QString& b, TStringList* l) {
        return DoSourceKeyChange(f, a, b, l);
    };
    OnFieldBasicPropertiesChange = [this](TFld* f, const QString& a, const QString& b, TStringList* l) {
        return DoFieldBasicPropertiesChange(f, a, b, l);
    };
    OnSaveValueChange = [this](TFld* f, const QString& a, const QString& b, TStringList* l) {
        return DoSaveValueChange(f, a, b, l);
    };
    OnTableNameChange = [this](TFld* f, const QString& a, const QString& b, TStringList* l) {
        return DoTableNameChange(f, a, b, l);
    };
    OnSchemaNameChange = [this](TStructDef* n, TStructDef* o, TStringList* l) { return DoSchemaNameChange(n, o, l); };
    OnCreateTStruct = [this](TStructDef* sdef, TStringList* l) { return DoCreateTStruct(sdef, l); };
    OnCreateDC = [this](TFrm* f, const QString& a, const QString& b, const QString& c, TStringList* l) {
        return DoCreateDC(f, a, b, c, l);
    };
    OnDeleteDC = [this](TFrm* f, const QString& a, const QString& b, const QString& c, TStringList* l) {
        return DoDeleteDC(f, a, b, c, l);
    };
    OnAsGridChange = [this](TFrm* f, const QString& a, const QString& b, const QString& c, TStringList* l) {
        return DoAsGridChange(f, a, b, c, l);
    };
    OnModeOfEntryChange = [this](TFld* n, TFld* o, const QString& a, const QString& b, const QString& c,
                                 const QString& d, TStringList* l) { return DoModeOfEntryChange(n, o, a, b, c, d, l); };
    OnDeleteDetailRelations = [this](const QString& t, TStringList* l) { return DoDeleteDetailRelations(t, l); };
    OnCreateorDeleteAttachTable = [this](bool f, const QString& a, const QString& b, TStringList* l) {
        return DoCreateorDeleteAttachTable(f, a, b, l);
    };
    OnCreateorDeleteHistoryTable = [this](bool f, const QString& a, const QString& b, TStringList* l) {
        return DoCreateorDeleteHistoryTable(f, a, b, l);
    };
    OnCreateorDeleteWorkflowTable = [this](bool f, const QString& a, const QString& b, TStringList* l) {
        return DoCreateorDeleteWorkflowTable(f, a, b, l);
    };
    OnCreateorDeleteTraceabilityTable = [this](bool f, const QString& a, const QString& b, TStringList* l) {
        return DoCreateorDeleteTraceabilityTable(f, a, b, l);
    };
    OnCreateSeqInfo = [this](const QString& t, const QString& sc, const IXMLDocument& x) { DoCreateSeqInfo(t, sc, x); };
    TX.reset(Qvpro->dbm->GetXDS(nullptr));
    CX.reset(Qvpro->dbm->GetXDS(nullptr));
    CompareOnly = !PFromService;
}

TImportStructDef::~TImportStructDef() = default;

void TImportStructDef::BindTo(TImportDiff& engine, bool withWorkflow) const {
    engine.OnCreateField = OnCreateField;
    engine.OnDeleteField = OnDeleteField;
    engine.OnFieldNameChange = OnFieldNameChange;
    engine.OnSourceKeyChange = OnSourceKeyChange;
    engine.OnFieldBasicPropertiesChange = OnFieldBasicPropertiesChange;
    engine.OnSaveValueChange = OnSaveValueChange;
    engine.OnTableNameChange = OnTableNameChange;
    engine.OnSchemaNameChange = OnSchemaNameChange;
    engine.OnCreateTStruct = OnCreateTStruct;
    engine.OnCreateDC = OnCreateDC;
    engine.OnDeleteDC = OnDeleteDC;
    engine.OnAsGridChange = OnAsGridChange;
    engine.OnModeOfEntryChange = OnModeOfEntryChange;
    engine.OnDeleteDetailRelations = OnDeleteDetailRelations;
    engine.OnCreateorDeleteAttachTable = OnCreateorDeleteAttachTable;
    engine.OnCreateorDeleteHistoryTable = OnCreateorDeleteHistoryTable;
    engine.OnCreateorDeleteWorkflowTable = withWorkflow ? OnCreateorDeleteWorkflowTable : TOnCompanionTable();
    engine.OnCreateSeqInfo = OnCreateSeqInfo;
}

bool TImportStructDef::RecordOrRun(bool gate, const QString& line, const std::function<void()>& act) {
    if (gate) {
        if (SQLScriptList) SQLScriptList->Add(line);
        return true;
    }
    try {
        act();
        return true;
    } catch (...) {
        return false;
    }
}

namespace {

// The columns a "select * from table" reads, from the catalogue: the relation kinds a select
// reads, where the user may select from it; none for a missing table. Nothing where the server
// is not PostgreSQL, the session is remote or the name is not a checked identifier.
std::optional<QStringList> CatalogueColumns(TQvProvider* store, const QString& table) {
    TDBManager& dbm = *store->dbm;
    if (!dbm.Connection || dbm.Connection->Kind() != TDbKind::Postgre || dbm.gf->RemoteLogin ||
        !QvProviderInternal::IsQualifiedSqlIdentifier(table))
        return std::nullopt;
    // Names a select reads as a value of their own rather than a table go to the probe.
    static const QStringList values = {"user",           "current_user", "session_user",      "current_role",
                                       "current_catalog", "current_schema", "current_date",   "current_time",
                                       "current_timestamp", "localtime",  "localtimestamp"};
    if (values.contains(table, Qt::CaseInsensitive)) return std::nullopt;
    std::unique_ptr<TXDS> ds(dbm.GetXDS(nullptr));
    // A catalogue read with a checked name fails only where the connection or its transaction
    // already has: no savepoint; a failure leaves no columns, as a failed probe does.
    TSavepointRuleHold rule(dbm.Connection);
    QStringList columns;
    try {
        ds->SetSqlText("select a.attname as n from pg_catalog.pg_attribute a where a.attnum > 0 and not a.attisdropped "
                       "and a.attrelid in (select c.oid from pg_catalog.pg_class c where c.oid = to_regclass(:t) and "
                       "c.relkind in ('r','v','m','f','p','S') and has_table_privilege(c.oid, 'SELECT'))");
        ds->parambyname("t")->SetAsString(table);
        ds->open();
        for (; !ds->eof(); ds->next()) columns << ds->fieldbyname("n")->AsString();
        ds->close();
    } catch (const std::exception&) {
        columns.clear();
    }
    return columns;
}

} // namespace

void TImportStructDef::OpenTX(const QString& table) {
    if (table == OTName) return;
    OTName = table;
    TXFromCatalogue = false;
    TXColumns.clear();
    if (std::optional<QStringList> columns = CatalogueColumns(Qvpro, table)) {
        TX->close();
        TXColumns = std::move(*columns);
        TXFromCatalogue = true;
        return;
    }
    try {
        TX->close();
        TX->SetSqlText("select * from " + table + " where 1=2");
        TX->open();
    } catch (...) {
        // A table that cannot be probed counts as having no columns.
    }
}
