#include "uImportStructDef.h"

#include "StringList.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uQvProvider.h"
#include "uXDS.h"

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

void TImportStructDef::OpenTX(const QString& table) {
    if (table == OTName) return;
    OTName = table;
    TXFromCatalogue = false;
    TXColumns.clear();
    if (const auto made = MadeTables.find(table.toLower()); made != MadeTables.end()) {
        TX->close();
        TXColumns = made->second;
        TXFromCatalogue = true;
        return;
    }
    if (std::optional<QStringList> columns = Qvpro->CatalogueColumns(table)) {
        TX->close();
        TXColumns = std::move(*columns);
        TXFromCatalogue = true;
        return;
    }
    // A missing table is an answer here, not an error for the log.
    TX->FailureIsAnswer = true;
    try {
        TX->close();
        TX->SetSqlText("select * from " + table + " where 1=2");
        TX->open();
    } catch (...) {
        // A table that cannot be probed counts as having no columns.
    }
    TX->FailureIsAnswer = false;
}
