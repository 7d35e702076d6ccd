#include "uImportDiff.h"

#include "StringList.h"
#include "uDBManager.h"
#include "uIViewTables.h"
#include "uQvProvider.h"
#include "uViewDef.h"
#include "uXDS.h"

TStructDiff::TStructDiff() : LogSQLScript(std::make_unique<TStringList>()) {}

TStructDiff::~TStructDiff() = default;

TImportDiff::TImportDiff(TQvProvider* PQvpro, bool PFromService)
    : ComparedTStructs(std::make_unique<TStringList>()), ComparedIViews(std::make_unique<TStringList>()),
      ImportedTStructs(std::make_unique<TStringList>()), ImportedIViews(std::make_unique<TStringList>()),
      ImportedPages(std::make_unique<TStringList>()), Qvpro(PQvpro), FileContent(std::make_unique<TStringList>()),
      ofldslist(std::make_unique<TStringList>()), nfldslist(std::make_unique<TStringList>()),
      ocolslist(std::make_unique<TStringList>()), ncolslist(std::make_unique<TStringList>()),
      osqlslist(std::make_unique<TStringList>()), nsqlslist(std::make_unique<TStringList>()),
      oparamslist(std::make_unique<TStringList>()), nparamslist(std::make_unique<TStringList>()),
      nsubtotalslist(std::make_unique<TStringList>()), osubtotalslist(std::make_unique<TStringList>()),
      obuttonslist(std::make_unique<TStringList>()), nbuttonslist(std::make_unique<TStringList>()),
      FCDS(NewClientDataSet()), WCDS(NewClientDataSet()) {
    FromService = PFromService;
    StepWhen = 1;
    CompareOnly = !FromService;
    x1.reset(Qvpro->dbm->GetXDS(nullptr));
    x1->SetBuffered(true);
    Cxds.reset(Qvpro->dbm->GetXDS(nullptr));
    IviewTbl = std::make_unique<TIViewTables>(Qvpro);
}

TImportDiff::~TImportDiff() {
    FreeDbCalls();
    FreeViews();
    ClearStructDiffList();
}

void TImportDiff::NewStructDiff() {
    auto rec = std::make_unique<TStructDiff>();
    rec->Transid = Transid;
    rec->SType = Stype;
    // The comparison appends the record to StructDiffList; until then the engine holds it here.
    PendingStructDiff = std::move(rec);
    StructDiff = PendingStructDiff.get();
}

void TImportDiff::AddStructDiff() {
    if (PendingStructDiff) StructDiffList.push_back(std::move(PendingStructDiff));
}

void TImportDiff::FreeDbCalls() {
    OldStruct = nullptr;
    NewStruct = nullptr;
    omdmapdefs = nmdmapdefs = nullptr;
    ogenmapsdrecs = ngenmapsdrecs = nullptr;
    OldDBCall.reset();
    NewDBCall.reset();
}

void TImportDiff::FreeViews() {
    OldView.reset();
    NewView.reset();
}
