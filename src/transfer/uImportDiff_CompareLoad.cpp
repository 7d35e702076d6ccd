// Obtaining the two versions of a compared definition: whether it is stored, the stored version
// read past the local cache, and the imported version built from its document.
#include "uImportDiff_Compare.h"

#include "Errors.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uMDMap.h"
#include "uProvideLink.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"
#include "uStructDef.h"
#include "uXDS.h"

#include <QFile>

namespace {
// The structure model with its maps, owned together: the map objects read the structure and go
// first.
struct TOwnedVersion {
    std::unique_ptr<TStructDef> Struct;
    std::unique_ptr<TMDMap> MDMap;
    std::unique_ptr<TProvideLink> Links;
    ~TOwnedVersion()
    {
        Links.reset();
        MDMap.reset();
        Struct.reset();
    }
};
} // namespace

bool DefinitionStored(TQvProvider* store, const QString& table, const QString& name)
{
    if (table != QLatin1String("tstructs") && table != QLatin1String("iviews"))
        throw EQvError(QStringLiteral("Unknown definition table ") + table);
    std::unique_ptr<TXDS> x(store->dbm->GetXDS(nullptr));
    x->SetSqlText(QStringLiteral("select name from ") + table + QStringLiteral(" where ") + store->dbm->gf->SQLLower
                  + QStringLiteral("(name)= :name"));
    x->AssignParam(0, LowerCase(name), QStringLiteral("c"));
    x->open();
    const bool found = !x->eof();
    x->close();
    return found;
}

void DeleteCachedDefinition(TQvProvider* store, const QString& name, const QString& kind)
{
    try {
        const QString file = QvProviderInternal::CheckedBaseName(name + QLatin1Char('.') + kind,
                                                                 QStringLiteral("cache file name"));
        const QString path = QvProviderInternal::CacheFolder(*store->dbm->gf) + file;
        if (QFile::exists(path))
            QFile::remove(path);
    } catch (const EQvError&) {
        // A name that is no plain file name has no cache file to delete.
    }
}

std::shared_ptr<TStructVersion> LoadStructVersion(TQvProvider* store, const QString& transid, const IXMLDocument& doc)
{
    auto owned = std::make_shared<TOwnedVersion>();
    if (doc) {
        owned->Struct = std::make_unique<TStructDef>(store, transid, QString(), QString(), doc);
    } else {
        DeleteCachedDefinition(store, transid, QStringLiteral("tstructs"));
        owned->Struct = std::make_unique<TStructDef>(store, transid, QString(), QString());
    }
    owned->MDMap = std::make_unique<TMDMap>();
    owned->MDMap->LoadDef(owned->Struct.get());
    owned->Links = std::make_unique<TProvideLink>(owned->Struct.get());
    auto v = std::make_shared<TStructVersion>();
    v->Struct = owned->Struct.get();
    v->MDMapDefs = &owned->MDMap->GetDefList();
    v->GenMaps = &owned->Links->StoreDataList;
    v->Owner = owned;
    return v;
}
