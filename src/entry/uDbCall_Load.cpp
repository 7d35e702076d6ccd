// Loading, deleting, cancelling, emptying and copying transactions on the form.
#include "uDbCall.h"

#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "uDBManager.h"
#include "uEntryServices.h"
#include "uGeneralFunctions.h"
#include "uMDMap.h"
#include "uProvideLink.h"
#include "uQvProvider.h"
#include "uStoreData.h"
#include "uStructDef.h"
#include "uTreeObj.h"
#include "uValidate.h"

void TDbCall::SetLoadedVars(double id)
{
    Parser->RegisterVar(QStringLiteral("ChildDoc"), QLatin1Char('c'), StoreData->ChildDoc);
    Parser->RegisterVar(QStringLiteral("recordid"), QLatin1Char('n'), FloatToStr(id));
}

// The loaded transaction made ready for deleting or cancelling: its values computed without
// checks, the store's refusal raised, and the workflow state passed on to the links and maps.
void TDbCall::PrepareRemoval(double ModifyRecordId)
{
    SetLoadedVars(ModifyRecordId);
    Validate->Validation = false;
    Validate->Loading = true;
    Validate->FillAndValidate(false);
    Validate->Validation = true;
    const QString refusal = StoreData->CanDeleteTrans();
    if (!refusal.isEmpty())
        throw EDatabaseError(refusal);
    if (HasGenMaps())
        ++Dbm->gf->TransCheckCount;
    if (SameText(WorkFlow->AppStatus, QStringLiteral("approved")))
        ProvideLink->WorkFlow = MDMap->WorkFlow = QStringLiteral("approve");
    else if (SameText(WorkFlow->AppStatus, QStringLiteral("rejected")))
        ProvideLink->WorkFlow = MDMap->WorkFlow = QStringLiteral("reject");
}

void TDbCall::FillRowBookkeeping()
{
    maxrows->Clear();
    NewMaxRows->Clear();
    fnames->Clear();
    const QString grids = LowerCase(Trim(structdef->gridstring));
    for (int i = 0; i < grids.size(); ++i)
        if (grids.at(i) == QLatin1Char('t')) {
            maxrows->Add(IntToStr(StoreData->RowCount(i + 1)));
            NewMaxRows->Add(QStringLiteral("0"));
        } else {
            maxrows->Add(QStringLiteral("*"));
            NewMaxRows->Add(QStringLiteral("*"));
        }
}

void TDbCall::LoadData(double ModifyRecordId)
{
    TGeneralFunctions* gf = Dbm->gf;
    Trace(QStringLiteral("Transid:") + fTransid);
    Trace(QStringLiteral("recordid:") + FloatToStr(ModifyRecordId));
    Trace(QStringLiteral("primarytable:") + structdef->PrimaryTable);
    gf->ClearAutoGenData(true);
    if (LowerCase(gf->username).left(6) != QLatin1String("portal")) {
        RecordLocked = qvprovider->CheckExistanceInTransControl(FloatToStr(ModifyRecordId), StoreData->TransType());
        if (!RecordLocked)
            qvprovider->InsertIntoTransControl(StoreData->TransType(), ModifyRecordId);
    }
    StoreData->LoadTrans(ModifyRecordId);
    SetLoadedVars(ModifyRecordId);
    Validate->FillOnLoadFlds->Clear();
    ExecuteAction(QStringLiteral("After DBLoad"), QString());
    if (dataval) {
        const QString before = ErrorStr;
        DataValidate(QStringLiteral("l"), false);
        if (ErrorStr.isEmpty())
            ErrorStr = before;
    }
    const bool ok = WorkFlow->EnableToolbar(fTransid, FloatToStr(ModifyRecordId), structdef->PrimaryTable);
    Trace(QStringLiteral("Assigning approval bar"));
    if (ok) {
        Trace(QStringLiteral("Assigned approval bar"));
        if (StoreData->Cancelled) {
            WorkFlow->StrStatus.clear();
            WorkFlow->WActList.clear();
        }
        BuildApprovalNode();
        ApprovalNode.SetAttributes(QStringLiteral("dlgusr"),
                                   WorkFlow->ProcessForDelegatedUser ? QStringLiteral("true") : QStringLiteral("false"));
        Trace(QStringLiteral("ApprovalNode : ") + ApprovalNode.XML());
    }
    FillRowBookkeeping();
    QvpImgPath = Parser->GetVarValue(QStringLiteral("QvpImagePath"));
    QvpAttPath = Parser->GetVarValue(QStringLiteral("QvpAttachmentPath"));
    StoreData->QvpImagePath = QvpImgPath;
    Trace(QStringLiteral("newmaxrow count=") + IntToStr(NewMaxRows->Count()));
}

void TDbCall::LoadDataForWeb(double ModifyRecordId)
{
    // The store keeps no separate web values here, so the web load is the same load with the
    // validator told it is loading.
    Validate->Loading = true;
    LoadData(ModifyRecordId);
}

void TDbCall::DeleteData(double ModifyRecordId)
{
    TGeneralFunctions* gf = Dbm->gf;
    CreateMapObjects();
    if (TreeObj) {
        // The save gave the node an id of its own; the record id only finds it.
        const double node = TreeObj->NodeOfRecord(ModifyRecordId);
        if (node != 0) {
            if (TreeObj->isChildExists(node, ModifyRecordId))
                throw EQvError(QStringLiteral("Unable to delete Node. Children Exists"));
            TreeObj->TreeDel(node, 0, ModifyRecordId);
        }
    }
    if (qvprovider->CheckExistanceInTransControl(FloatToStr(ModifyRecordId), StoreData->TransType()))
        throw EQvError(QStringLiteral("This transaction cannot be deleted,it is already opened by user - ")
                       + gf->RecordLockedBy);
    StoreData->LoadTrans(ModifyRecordId);
    PrepareRemoval(ModifyRecordId);
    StoreData->DeleteTrans(ModifyRecordId);
    ProvideLink->CancelTrans = false;
    ProvideLink->DeleteLinkTrans(ModifyRecordId);
    MDMap->DoUpdate();
    WorkFlow->DeleteWFData(StoreData->TransType(), ModifyRecordId);
    DoEvalExprSet(QString(), QStringLiteral("afterdelete"));
    JudgeStatus(QStringLiteral("afterdeletestatus"));
    if (StoreData->Deleted)
        qvprovider->DeleteTransControl(FloatToStr(ModifyRecordId), StoreData->TransType());
    ExecuteEventAction(QStringLiteral("After delete transaction"), QString());
    SaveHistory(true, false, nullptr);
    SaveHistoryTable(true);
    if (HasGenMaps() && !qvprovider->ValidateTransCheck())
        throw EQvError(QStringLiteral("Database issue. Please delete the transaction again."));
    Trace(QStringLiteral("Completed Deletion"));
}

void TDbCall::CancelTransaction(double ModifyRecordId, const QString& Rem)
{
    CreateMapObjects();
    StoreData->LoadTrans(ModifyRecordId);
    if (StoreData->Cancelled)
        return;
    PrepareRemoval(ModifyRecordId);
    StoreData->CancelTrans(Rem);
    // The genmap documents are cancelled with this cancel's remarks, so the remarks are set
    // before them (set after, the documents took an earlier cancel's remarks).
    ProvideLink->CancelRemarks = Rem;
    ProvideLink->CancelTrans = true;
    if (!ProvideLink->DeleteLinkTrans(ModifyRecordId))
        throw EDatabaseError(QStringLiteral("Could not delete link document(s)"));
    ProvideLink->CancelTrans = false;
    MDMap->DoUpdate();
    WorkFlow->UpdateCancelInQvTasks(StoreData->TransType(), ModifyRecordId);
    DoEvalExprSet(QString(), QStringLiteral("aftercancel"));
    JudgeStatus(QStringLiteral("aftercancelstatus"));
    if (HasGenMaps() && !qvprovider->ValidateTransCheck())
        throw EQvError(QStringLiteral("Database issue. Please cancel the transaction again."));
}

void TDbCall::CancelData(double ModifyRecordId, const QString& Rem)
{
    TGeneralFunctions* gf = Dbm->gf;
    if (!MDMap)
        throw EQvError(QStringLiteral("The form holds no transaction to cancel"));
    Validate->Validation = true;
    const QString refusal = StoreData->CanDeleteTrans();
    if (!refusal.isEmpty())
        throw EDatabaseError(refusal);
    if (HasGenMaps())
        ++gf->TransCheckCount;
    StoreData->SetRecid(ModifyRecordId);
    StoreData->CancelTrans(Rem);
    // As in CancelTransaction: the documents take this cancel's remarks.
    ProvideLink->CancelRemarks = Rem;
    ProvideLink->CancelTrans = true;
    if (!ProvideLink->DeleteLinkTrans(ModifyRecordId))
        throw EDatabaseError(QStringLiteral("Could not delete link document(s)"));
    ProvideLink->CancelTrans = false;
    MDMap->DoUpdate();
    DoEvalExprSet(QString(), QStringLiteral("aftercancel"));
    JudgeStatus(QStringLiteral("aftercancelstatus"));
    ExecuteAction(QStringLiteral("After cancel transaction"), QString());
    if (HasGenMaps() && !qvprovider->ValidateTransCheck())
        throw EQvError(QStringLiteral("Database issue. Please cancel the transaction again."));
    Trace(QStringLiteral("Completed Cancellation"));
}

void TDbCall::NewTrans()
{
    if (!StoreData)
        return;
    Parser->RegisterVar(QStringLiteral("recordid"), QLatin1Char('n'), QStringLiteral("0"));
    StoreData->ClearFieldList();
    StoreData->RecordIdList->Clear();
    StoreData->ForgetRecordIdIndex();
    StoreData->ins_del_rows->Clear();
    Dbm->gf->NewTrans = true;
}

void TDbCall::CopyTrans(double pRecordId)
{
    TGeneralFunctions* gf = Dbm->gf;
    Trace(QStringLiteral("Copying record"));
    // The temporary store and validator write into the structure's row lists; those are put
    // back afterwards, so the copy leaves the structure as it found it.
    std::vector<QString> rows;
    bool saved = false;
    try {
        auto store = std::make_unique<TStoreData>(structdef.get(), fTransid);
        store->SetPrimaryTableName(structdef->PrimaryTable);
        store->SetCompanyName(StoreData->CompanyName());
        store->Parser = Parser.get();
        auto validate = std::make_unique<TValidate>(qvprovider);
        validate->UseSharedParser(Parser.get());
        validate->sdef = structdef.get();
        validate->SetStoreData(store.get());
        validate->Loading = true;
        store->LoadTrans(pRecordId);
        validate->Validation = false;
        validate->FillAndValidate(true);
        if (!validate->ErrorStr.isEmpty()) {
            Trace(QStringLiteral("Copy Trans Validate error msg : ") + validate->ErrorStr);
            gf->ErrorInActionExecution = validate->ErrorStr;
        }
        for (const auto& p : store->FieldList)
            if (p->RowNo != -1)
                StoreData->SubmitValue(p->FieldName, p->RowNo, p->Value, QString(), p->IdValue, 0, 0);
        StoreData->ins_del_rows->Clear();
        for (const auto& f : structdef->flds)
            rows.push_back(std::as_const(f->DataRows)->CommaText());
        saved = true;
        validate.reset();
        store.reset();
        // The evaluator reads the form's store again.
        Parser->SetStoreData(StoreData.get());
        for (size_t i = 0; i < rows.size() && i < structdef->flds.size(); ++i)
            structdef->flds[i]->DataRows->SetCommaText(rows[i]);
        gf->CopyTrans = true;
    } catch (const std::exception& e) {
        Parser->SetStoreData(StoreData.get());
        if (saved)
            for (size_t i = 0; i < rows.size() && i < structdef->flds.size(); ++i)
                structdef->flds[i]->DataRows->SetCommaText(rows[i]);
        LogLine(QStringLiteral("CopyTrans"), QString::fromUtf8(e.what()));
    }
}
