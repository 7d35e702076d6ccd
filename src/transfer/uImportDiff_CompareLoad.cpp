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

TStructVersion::TStructVersion() = default;
TStructVersion::~TStructVersion()
{
    // The map objects read the structure: they go first.
    Links.reset();
    MDMap.reset();
    Struct.reset();
}

const std::vector<std::unique_ptr<TDef>>& TStructVersion::MDMapDefs() const
{
    return MDMap->GetDefList();
}

const std::vector<std::unique_ptr<TStoreDataRec>>& TStructVersion::GenMaps() const
{
    return Links->StoreDataList;
}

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
    auto v = std::make_shared<TStructVersion>();
    if (doc) {
        v->Struct = std::make_unique<TStructDef>(store, transid, QString(), QString(), doc);
    } else {
        DeleteCachedDefinition(store, transid, QStringLiteral("tstructs"));
        v->Struct = std::make_unique<TStructDef>(store, transid, QString(), QString());
    }
    v->MDMap = std::make_unique<TMDMap>();
    v->MDMap->LoadDef(v->Struct.get());
    v->Links = std::make_unique<TProvideLink>(v->Struct.get());
    return v;
}
