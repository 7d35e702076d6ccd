// The designer record writer's object set.
#include "uDesignerSet.h"

#include "Errors.h"
#include "StringList.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uMDMap.h"
#include "uProvideLink.h"
#include "uQvProvider.h"
#include "uStoreData.h"
#include "uStructDef.h"
#include "uValidate.h"

namespace {

// Reduces a data type to the evaluator's one-letter type: "Numeric" gives n, "Character" gives c,
// and an empty type counts as c.
QChar TypeLetter(const QString& dataType)
{
    const QString l = LowerCase(dataType.left(1));
    return l.isEmpty() ? QChar(u'c') : l.at(0);
}

} // namespace

TDesignerSet::TDesignerSet(const QString& Unit) : FldIdxList(std::make_unique<TStringList>()), unit(Unit) {}

TDesignerSet::~TDesignerSet()
{
    Free();
}

void TDesignerSet::Prepare(TQvProvider* aqvp, const QString& Name, bool WithMaps)
{
    qvp = aqvp;
    // The cached indexes belong to the structure opened before; kept, they would point SetValue at
    // the wrong fields of the new one.
    FldIdxList->Clear();
    Parser = std::make_unique<TMarvexEVAL>(qvp);
    Def = std::make_unique<TStructDef>(qvp, Name, QString(), QString());
    // A definition without fields is taken as not found, so the conversion stops here instead of
    // saving records with no values.
    if (Def->flds.empty())
        throw EQvError(QStringLiteral("The designer structure ") + Name + QStringLiteral(" is not in the definition application"));
    Def->Parser = Parser.get();
    SD = std::make_unique<TStoreData>(Def.get(), Name);
    Validate = std::make_unique<TValidate>(qvp);
    Validate->UseSharedParser(Parser.get());
    // The evaluator belongs to this set and is only lent to the validator, which must not free it
    // as well.
    Validate->FreeParser = false;
    Validate->sdef = Def.get();
    Validate->SetStoreData(SD.get());
    Validate->Validation = false;
    PrepareFields();
    if (WithMaps)
        CreateMapObjects();
}

void TDesignerSet::PrepareFields()
{
    for (const auto& up : Def->flds) {
        TFld* f = up.get();
        const QChar letter = TypeLetter(f->DataType);
        // Numbers are registered at once with "0", so an expression can read one before it is set.
        // Other types are registered here only when they have an expression of their own, else at
        // their first SetValue.
        if (letter == u'n')
            f->Parser_Idx = Parser->RegisterVar(f->FieldName, u'n', QStringLiteral("0"));
        if (!Trim(f->cexp).isEmpty()) {
            if (letter != u'n')
                f->Parser_Idx = Parser->RegisterVar(f->FieldName, letter, QString());
            f->Exprn = Parser->Prepare(f->cexp);
        }
        if (!Trim(f->cvalexp).isEmpty())
            f->ValExprn = Parser->Prepare(f->cvalexp);
        Validate->BindEnterFieldProc(f);
    }
}

void TDesignerSet::CreateMapObjects()
{
    // Existing map objects are kept as they are; Free removes them.
    if (MDMap)
        return;
    MDMap = std::make_unique<TMDMap>();
    MDMap->LoadDef(Def.get());
    SD->MDMap = MDMap.get();
    MDMap->WorkFlow.clear();
    MDMap->SetInitOld = true;
    RapidProvideLink = std::make_unique<TRapidProvideLink>(Def.get());
    RapidProvideLink->ParentStoreData = SD.get();
    RapidProvideLink->WorkFlow = QStringLiteral("approve");
    RapidProvideLink->ImpProcessMode = pmProcessWithError;
    auto& targets = RapidProvideLink->StoreDataList;
    for (size_t i = 0; i < targets.size(); ++i) {
        TStoreDataRec& rec = *targets[i];
        if (!rec.StoreData)
            continue;
        TMDMap* shared = nullptr;
        // Looks for an earlier target with the same TargetTransId, so each target structure is
        // loaded into the map once. With ids 7, 9, 7 the first two load their definitions and the
        // third takes over the map pointer of the first.
        for (size_t j = 0; j < i && !shared; ++j)
            if (targets[j]->StoreData && targets[j]->TargetTransId == rec.TargetTransId)
                shared = targets[j]->StoreData->MDMap;
        if (!shared) {
            if (rec.Struct)
                MDMap->LoadDef(rec.Struct.get());
            shared = MDMap.get();
        }
        rec.StoreData->MDMap = shared;
    }
}

void TDesignerSet::Free()
{
    // These objects hold raw pointers to one another, so users go before what they use: the maps
    // before the store and definition, and the evaluator after the definition and validator that
    // were given it. The index list stays until the next Prepare.
    MDMap.reset();
    RapidProvideLink.reset();
    SD.reset();
    Validate.reset();
    Def.reset();
    Parser.reset();
}

void TDesignerSet::RegisterRecordVar(TMarvexEVAL* P, TFld* Fld, const QString& Value)
{
    if (!Fld)
        return;
    const QChar letter = TypeLetter(Fld->DataType);
    // A negative index marks a field without an evaluator variable. The first value registers it,
    // later ones overwrite it, so no field is registered twice.
    if (Fld->Parser_Idx < 0)
        Fld->Parser_Idx = P->RegisterVar(Fld->FieldName, letter, Value);
    else
        P->SetVarValue(Fld->Parser_Idx, letter, Value);
}

void TDesignerSet::SetValue(const QString& FieldName, int RowNo, const QString& FVal, const QString& FOldVal,
                            double IdValue, double OldIdValue, double Recordid)
{
    // The cache holds lines such as "iname=3". An unknown name is kept as "-1", which is not
    // empty, so it is not looked up again and the range test below drops it.
    const QString cached = FldIdxList->Values(FieldName);
    int idx;
    if (!cached.isEmpty()) {
        idx = cached.toInt();
    } else {
        idx = Def->GetFieldIndex(FieldName);
        FldIdxList->Add(FieldName + QLatin1Char('=') + QString::number(idx));
    }
    if (idx < 0 || idx >= int(Def->flds.size()))
        return;
    TFld* f = Def->flds[size_t(idx)].get();
    Def->SetFieldValue(f, RowNo, FVal, FOldVal, IdValue, OldIdValue, Recordid);
    // The evaluator gets the same value as the row, so that a later Compute works with what was
    // just set.
    RegisterRecordVar(Parser.get(), f, FVal);
}

void TDesignerSet::Compute(const QString& FieldName, int RowNo)
{
    Validate->RapidPrepareField(FieldName, RowNo);
}

void TDesignerSet::Log(const QString& message) const
{
    TGeneralFunctions* gf = qvp && qvp->dbm ? qvp->dbm->gf : nullptr;
    if (!gf || !gf->DoDebug)
        return;
    const QString line = gf->Qvp_logstr + QStringLiteral("\\") + unit + QStringLiteral("\\SaveData - ") + message;
    gf->DoDebug->Log(line);
    if (gf->DoDebug->Msg)
        gf->DoDebug->Msg(line);
}

void TDesignerSet::SaveData(TStringList& Script)
{
    if (MDMap) {
        // Outside the try on purpose: a failure of the record's own save leaves this method, while
        // link and map failures below are only logged. It also has to run first, because the link
        // is saved for LastSavedRecordid.
        Def->RapidSaveRow();
        QString genMsg, mdMsg;
        try {
            RapidProvideLink->pFieldValue.clear();
            RapidProvideLink->SaveLinkTrans(Def->LastSavedRecordid);
            if (RapidProvideLink->ValidationFailed)
                throw EQvError(QStringLiteral("Validation error in genMap"));
        } catch (const std::exception& e) {
            genMsg = ErrorMessage(e);
        }
        try {
            MDMap->DoUpdate();
        } catch (const std::exception& e) {
            mdMsg = ErrorMessage(e);
        }
        // Both parts are tried even if the first fails, so the log line may join two messages with
        // a blank; with one failure the other text is empty.
        const QString msg = !genMsg.isEmpty() && !mdMsg.isEmpty() ? genMsg + QLatin1Char(' ') + mdMsg
                                                                   : genMsg + mdMsg;
        if (!msg.isEmpty())
            Log(msg);
    } else {
        // A record that did not save must fail its conversion, or the definition would end
        // "Saved" without it.
        try {
            Def->RapidSaveRow();
        } catch (const std::exception& e) {
            Log(ErrorMessage(e));
            throw;
        }
    }
    // The record's own statements go in ahead of the map's, and the script keeps that order.
    Script.AddStrings(*Def->QueryStrList);
    if (MDMap && MDMap->DataQryStr)
        Script.AddStrings(*MDMap->DataQryStr);
    // Emptied after copying; otherwise the next SaveData would append this record's statements
    // again.
    Def->ClearList();
    Def->QueryStrList->Clear();
}
