// TStructDef: the fields that key and number a transaction in local datasets, and the probe of
// the primary table for the optional standard columns the bulk save and load write and read.
#include "uStructDef.h"

#include "ClientDataSet.h"
#include "StringList.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"
#include "uXDS.h"

#include <exception>
#include <memory>

QString TStructDef::LDSGetUniqueField(const QString& transid)
{
    if (!LDSUniqueFld.isEmpty())
        return LDSUniqueFld;

    QString result;
    const TGeneralFunctions* gf = qvprovider && qvprovider->dbm ? qvprovider->dbm->gf : nullptr;
    if (gf && gf->LDSUniqueStructFieldList && gf->LDSUniqueStructFieldList->Count() > 0)
        result = gf->LDSUniqueStructFieldList->Values(transid);
    if (!result.isEmpty())
        return result;

    // The fallbacks are noted on the same walk: the first visible field and the first visible
    // auto-numbered one.
    QString firstVisible, firstAutoGen;
    for (const auto& f : flds) {
        if (!f)
            continue;
        if (!f->hidden) {
            if (firstVisible.isEmpty())
                firstVisible = f->FieldName;
            if (firstAutoGen.isEmpty() && SameText(f->ModeofEntry, QStringLiteral("autogenerate")))
                firstAutoGen = f->FieldName;
        }
        if ((!f->hidden && f->NoDuplicate) || SameText(f->CustType, QStringLiteral("ldsautogen")))
            return f->FieldName;
    }
    LDSUniqueFld = firstAutoGen.isEmpty() ? firstVisible : firstAutoGen;
    return LDSUniqueFld;
}

QString TStructDef::LDSGetField(const QString& Transid, const QString& SearchCustType) const
{
    Q_UNUSED(Transid);
    if (SameText(SearchCustType, QStringLiteral("ldsprefix")) && !LDSPrefixFld.isEmpty())
        return LDSPrefixFld;
    if (SameText(SearchCustType, QStringLiteral("ldsautogendigits")) && !LDSAutoGenDigitFld.isEmpty())
        return LDSAutoGenDigitFld;
    for (const auto& f : flds)
        if (f && SameText(f->CustType, SearchCustType))
            return f->FieldName;
    return QString();
}

void TStructDef::ProbeOptionalColumns()
{
    companyname = SchemaName.isEmpty() ? QString() : SchemaName + QStringLiteral(".");
    // Both names come from the definition and go into the statement's text: only identifiers
    // pass, so neither query can be turned into another statement.
    if (!SchemaName.isEmpty())
        QvProviderInternal::CheckSqlIdentifier(SchemaName, QStringLiteral("schema"));
    QvProviderInternal::CheckSqlIdentifier(PrimaryTable, QStringLiteral("table"));

    std::unique_ptr<TXDS> ds(qvprovider->dbm->GetXDS(nullptr));
    const QString from = QStringLiteral("select * from ") + companyname + PrimaryTable;
    ds->SetBuffered(true);
    ds->CDS->SetCommandText(from + QStringLiteral(" where ") + PrimaryTable + QStringLiteral("id=0"));
    bool opened = true;
    try {
        ds->open();
    } catch (const std::exception&) {
        // The dataset has logged it; a table without the id column still has its other columns.
        opened = false;
    }
    if (!opened) {
        ds->close();
        ds->SetBuffered(true);
        ds->CDS->SetCommandText(from + QStringLiteral(" where 1=2"));
        ds->open();
    }

    const auto has = [&ds](const char* column) { return ds->CDS->FindField(QLatin1String(column)) != nullptr; };
    IsCreatedOnDefined = has("CreatedOn");
    IsModifiedOnDefined = has("ModifiedOn");
    IsUserNameDefined = has("UserName");
    IsSiteNoDefined = has("SiteNo");
    IsCancelDefined = has("Cancel");
    IsTransIdDefined = has("transid");
    IsMapNameDefined = has("MapName");
    IsAppDescDefined = has("App_Desc");
    ds->close();
}
