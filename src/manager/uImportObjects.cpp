#include "uImportObjects.h"

#include "Errors.h"

#include "uDBManager.h"
#include "uDbCall.h"
#include "uGeneralFunctions.h"
#include "uImportDiff.h"
#include "uImportDiff_Compare.h"
#include "uMDMap.h"
#include "uProvideLink.h"
#include "uQvProvider.h"
#include "uStoreDependencies.h"
#include "uStructDefProps.h"
#include "uStructInTable.h"

#include <memory>
#include <optional>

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

// The primary table a data-entry object reads as it is made: the table of the document's frame 1
// (the last such frame, as the structure model reads them); empty when it names none.
QString PrimaryTableOf(const IXMLDocument& doc)
{
    const TXMLNode root = doc ? doc->DocumentElement() : TXMLNode();
    const TXMLNode props = root ? root.ChildNodes().Nodes(0) : TXMLNode();
    if (!props)
        return QString();
    QString table;
    for (TXMLNode node = props.NextSibling(); node; node = node.NextSibling())
        if (node.NodeType() == ntElement && node.Attributes(QStringLiteral("cat")) == QLatin1String("dc")
            && StructDefProps::Prop(node, QStringLiteral("a3")).toInt() == 1)
            table = StructDefProps::Prop(node, QStringLiteral("a5"));
    return table;
}

} // namespace

void BindImportWriters(TImportDiff& engine, TQvProvider* store, bool fromService)
{
    auto deps = std::make_shared<TStoreDependencies>(store, fromService);
    engine.StoreDependenciesHook = [deps](const IXMLDocument& sxml, const QString& transid) {
        deps->SXML = sxml;
        deps->transid = transid;
        try {
            // The structure's rows are written anew, as a resave writes them: without the delete a
            // structure imported again holds each of them once more.
            deps->DeleteRelationData(transid);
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
        // A new structure's primary table is not made yet: where the catalogue or, without one,
        // the store's probe says so, the version is the structure with its maps at once, without
        // a data-entry object's read that would fail (and log its failure as an error).
        if (doc && !s->dbm->gf->MobileWSFlag) {
            const QString table = PrimaryTableOf(doc);
            std::optional<bool> found = table.isEmpty() ? std::nullopt : s->CatalogueTableFound(table);
            if (!found && !table.isEmpty() && !s->dbm->gf->RemoteLogin)
                found = s->TableFound(table);
            if (found && !*found)
                return LoadStructVersion(s, transid, doc);
        }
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
