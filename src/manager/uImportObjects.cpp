#include "uImportObjects.h"

#include "Errors.h"

#include "uDbCall.h"
#include "uImportDiff.h"
#include "uImportDiff_Compare.h"
#include "uMDMap.h"
#include "uProvideLink.h"
#include "uQvProvider.h"
#include "uStoreDependencies.h"
#include "uStructInTable.h"

#include <memory>

namespace {

std::shared_ptr<TStructVersion> LoadThroughDataEntry(TQvProvider* s, const QString& transid, const IXMLDocument& doc)
{
    auto call = std::make_shared<TDbCall>();
    call->qvprovider = s;
    call->Dbm = s->dbm;
    if (doc)
        call->sxml = doc;
    else
        DeleteCachedDefinition(s, transid, QStringLiteral("tstructs"));
    call->Settransid(transid);
    call->CreateMapObjects();
    if (!call->structdef || !call->MDMap || !call->ProvideLink)
        throw EQvError(QStringLiteral("The structure ") + transid + QStringLiteral(" cannot be loaded"));
    auto v = std::make_shared<TStructVersion>();
    v->Struct = call->structdef.get();
    v->MDMapDefs = &call->MDMap->GetDefList();
    v->GenMaps = &call->ProvideLink->StoreDataList;
    v->Owner = call;
    return v;
}

} // namespace

void BindImportWriters(TImportDiff& engine, TQvProvider* store, bool fromService)
{
    auto deps = std::make_shared<TStoreDependencies>(store, fromService);
    engine.StoreDependenciesHook = [deps](const IXMLDocument& sxml, const QString& transid) {
        deps->SXML = sxml;
        deps->transid = transid;
        try {
            deps->StoreDependencies();
        } catch (...) {
            deps->ClearValues();
            throw;
        }
        deps->ClearValues();
    };
    TImportDiff* e = &engine;
    engine.StructwiseHook = [store, e](const QString& transid) {
        TstructInTable writer(store);
        writer.Structwise(transid);
        // The definition is stored; a failed table write is the file's error text, logged.
        if (!writer.ErrMsg.isEmpty() && e->WriteLog)
            e->WriteLog(writer.ErrMsg);
    };
    engine.LoadVersionHook = [](TQvProvider* s, const QString& transid, const IXMLDocument& doc) {
        try {
            return LoadThroughDataEntry(s, transid, doc);
        } catch (const std::exception&) {
            // A data-entry object reads its primary table as it is made; an imported version whose
            // tables are not made yet (a new structure, a frame on a new table) is built as the
            // structure with its maps alone, which fails as well when the document is at fault.
            if (!doc)
                throw;
            return LoadStructVersion(s, transid, doc);
        }
    };
}
