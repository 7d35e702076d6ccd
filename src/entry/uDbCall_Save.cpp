// Validating and saving a transaction: the validation pass, the save sequence, the description
// of a failed transaction and the history steps.
#include "uDbCall.h"

#include "DateTime.h"
#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uEntryServices.h"
#include "uGeneralFunctions.h"
#include "uMDMap.h"
#include "uProvideLink.h"
#include "uQvProvider.h"
#include "uStoreData.h"
#include "uStructDef.h"
#include "uQvProviderInternal.h"
#include "uTreeObj.h"
#include "uValidate.h"
#include "uXDS.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>

namespace {

QString Elapsed(double start)
{
    if (start == 0)
        return QStringLiteral("0");
    return IntToStr(qint64((Now() - start) * 86400000.0));
}

QString Quoted(const QString& v)
{
    QString s = v;
    s.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}


// The element of the request document that holds the image values: "data" under the document
// element, else "row" under "varlist".
TXMLNode ImageValues(const IXMLDocument& doc)
{
    if (!doc)
        return TXMLNode();
    const TXMLNode root = doc->DocumentElement();
    if (!root)
        return TXMLNode();
    if (const TXMLNode data = root.ChildNodes().FindNode(QStringLiteral("data")))
        return data;
    const TXMLNode varlist = root.ChildNodes().FindNode(QStringLiteral("varlist"));
    return varlist ? varlist.ChildNodes().FindNode(QStringLiteral("row")) : TXMLNode();
}

} // namespace

QString TDbCall::ValidateAndSave()
{
    TransDetails.clear();
    ErrorStr.clear();
    QString result;
    TrimExtraRows();
    DataValidate(QStringLiteral("s"), true);
    if (!ErrorStr.isEmpty()) {
        result = ErrorStr;
        Trace(QStringLiteral("Validate error msg : ") + result);
        MakeDetailStr();
        Trace(QStringLiteral("Validate error msg1 : ") + result);
        const QString key = sqlpostkeyfld.isEmpty() ? QString() : StoreData->GetFieldValue(sqlpostkeyfld, 1);
        Clear();
        Trace(QStringLiteral("Validate error msg2 : ") + result);
        sqlpostkeyfld = QStringLiteral("key field : ") + sqlpostkeyfld + QStringLiteral(" = ") + key;
        return result;
    }
    Trace(QStringLiteral("Time elapsed for validate = ") + Elapsed(starttime));
    result = SaveData();
    Trace(QStringLiteral("Time elapsed for Save = ") + Elapsed(starttime));
    return result;
}

QString TDbCall::ValidateData()
{
    TransDetails.clear();
    ErrorStr.clear();
    TrimExtraRows();
    DataValidate(QStringLiteral("s"), true);
    if (!ErrorStr.isEmpty()) {
        Trace(QStringLiteral("Validate error msg : ") + ErrorStr);
        MakeDetailStr();
        Trace(QStringLiteral("Validate error msg1 : ") + ErrorStr);
        Clear();
        Trace(QStringLiteral("Validate error msg2 : ") + ErrorStr);
        return ErrorStr;
    }
    if (XMLData && structdef->HasImage) {
        // Each image field that may not be empty needs its own element with a value.
        const TXMLNode values = ImageValues(XMLData);
        for (const QString& name : structdef->NoEmptyImgFlds.split(QLatin1Char(','))) {
            if (name.isEmpty())
                break;
            const TXMLNode element = values ? values.ChildNodes().FindNode(name) : TXMLNode();
            if (!element || element.Text().isEmpty())
                throw EQvError(QStringLiteral("Image field ") + name + QStringLiteral(" can not be left empty."));
        }
    }
    if (!FromSync)
        StoreData->UpdateNonGridRecordId();
    return QString();
}

void TDbCall::ValidateAndMap()
{
    TransDetails.clear();
    ErrorStr.clear();
    DataValidate(QStringLiteral("s"), true);
    if (ErrorStr.isEmpty()) {
        MapData();
    } else {
        MakeDetailStr();
        Clear();
    }
}

void TDbCall::DataValidate(const QString& context, bool DoValidation)
{
    DoEvalExprSet(QString(), QStringLiteral("onpostgenmap"));
    Validate->Validation = DoValidation;
    Parser->RegisterVar(QStringLiteral("onsave"), QLatin1Char('c'), context);
    Validate->Loading = context == QLatin1String("l");
    Validate->FillAndValidate(context == QLatin1String("s"));
    ErrorStr = Validate->ErrorStr;
    Parser->RegisterVar(QStringLiteral("onsave"), QLatin1Char('c'), QStringLiteral("f"));
}

void TDbCall::DoEvalExprSet(const QString& CompName, const QString& EventName)
{
    TStringList* list = structdef->ExprSetList.get();
    if (!list || list->Count() == 0)
        return;
    QString comp = LowerCase(Trim(CompName));
    const QString event = LowerCase(Trim(EventName));
    if (event == QLatin1String("onscroll")) {
        const QStringList names = FrameNames.split(QLatin1Char(','));
        comp = LowerCase(names.value(StrToIntDef(comp, 0) - 1));
    }
    const QString key = comp.isEmpty() ? QLatin1Char('{') + event + QLatin1Char('}')
                                       : QLatin1Char('{') + event + QLatin1Char(' ') + comp + QLatin1Char('}');
    for (int i = 0; i < list->Count(); ++i)
        if (SameText(Trim(list->Strings(i)), key)) {
            Trace(QStringLiteral(">>Executing ") + key);
            Parser->ExprSet = list;
            Parser->EvalExprSet(i + 1);
            return;
        }
}

void TDbCall::JudgeStatus(const QString& variable)
{
    const QString status = Parser->GetVarValue(variable);
    if (!status.isEmpty() && !SameText(status, QStringLiteral("t")) && !status.startsWith(QLatin1Char('_')))
        throw EDatabaseError(status);
}

QString TDbCall::SaveData()
{
    TGeneralFunctions* gf = Dbm->gf;
    QString result;
    CreateMapObjects();
    WorkFlowProcessed = false;
    if (StoreData->timezone_diff == 0) {
        const QString tz = Parser->GetVarValue(QStringLiteral("qvp_timezone"));
        Trace(QStringLiteral("time zone difference  = ") + tz);
        StoreData->timezone_diff = StrToFloatDef(tz, 0);
    }
    if (HasGenMaps())
        ++gf->TransCheckCount;
    ExecuteEventAction(QStringLiteral("Before save transaction"), QString());
    gf->ClearAutoGenData(false);
    gf->AutoMemNo = 1;
    if (!StoreData->Parser)
        StoreData->Parser = Parser.get();

    StoreData->StoreTrans();
    WorkFlow->Parser = Parser.get();
    Trace(QStringLiteral("Time elapsed for insert/update = ") + Elapsed(starttime));
    CallWorkFlowApproval = false;
    const bool isNew = StoreData->NewTrans;
    const double savedId = StoreData->LastSavedRecordId;
    const QString primary = structdef->PrimaryTable;

    bool restart = false, reset = false;
    if (!isNew && WorkFlow->Active) {
        restart = WorkFlow->DoWorkflowProcess(fTransid, primary, savedId);
        if (!WorkFlow->Wwkid.isEmpty()) {
            WorkFlow->CheckOptionsAfterApproval(fTransid, WorkFlow->Wwkid);
            if (WorkFlow->AllowReApprove && SameText(WorkFlow->AppStatus, QStringLiteral("approved")))
                reset = WorkFlow->ResetWorkFlowProcess(primary, fTransid, savedId);
        }
    }
    if (!CallFromSaveDataInWFAction && WorkFlow->Active && (isNew || restart || reset)) {
        IWorkflowRuntime* wf = WorkFlow.get();
        Parser->OnSaveTrans = [wf] { return wf->SaveTrans(); };
        RegWFFields();
        WorkFlow->UpdatePrimaryTable(fTransid, primary, savedId);
        Parser->OnSaveTrans = SaveTrans;
        WorkFlowProcessed = true;
        if ((SameText(WorkFlow->AppStatus, QStringLiteral("approved")) || SameText(WorkFlow->AppStatus, QStringLiteral("approve")))
            && WorkFlow->ToBeSaved)
            CallWorkFlowApproval = true;
    }
    if (SameText(WorkFlow->AppStatus, QStringLiteral("approved"))) {
        ProvideLink->WorkFlow = MDMap->WorkFlow = QStringLiteral("approve");
        MDMap->SubmitOnApprove(StoreData->TransType(), false);
    } else if (SameText(WorkFlow->AppStatus, QStringLiteral("rejected"))) {
        ProvideLink->WorkFlow = MDMap->WorkFlow = QStringLiteral("reject");
        MDMap->SubmitOnApprove(StoreData->TransType(), false);
    }
    ProvideLink->Modify = !isNew;
    ProvideLink->SaveLinkTrans(savedId);
    Trace(QStringLiteral("Time elapsed for Gen Map = ") + Elapsed(starttime));
    MDMap->DoUpdate();
    if (gf->PostAutoGen)
        PostAutoGenNumbers();
    Trace(QStringLiteral("Time elapsed for MD Map = ") + Elapsed(starttime));

    DoEvalExprSet(QString(), QStringLiteral("aftersave"));
    // MySQL and MariaDB sessions (a MariaDB connect reports "mysql") are not asked; elsewhere a
    // save that is no longer inside its transaction is refused.
    const TDbKind kind = Dbm->Connection->Kind();
    if (kind != TDbKind::MySql && kind != TDbKind::MariaDb && !Dbm->InTransaction())
        throw EDatabaseError(QStringLiteral("Database issue. Please resave the transaction."));
    const QString status = Parser->GetVarValue(QStringLiteral("aftersavestatus"));
    if (status.startsWith(QLatin1Char('_')))
        result = status.mid(1);
    else
        JudgeStatus(QStringLiteral("aftersavestatus"));
    const QString displayField = Parser->GetVarValue(QStringLiteral("displayfieldname"));
    if (!displayField.isEmpty())
        result = StoreData->GetFieldValue(displayField, 1);

    if (TreeObj && isNew) {
        const double parent = StrToFloatDef(StoreData->GetFieldValue(QStringLiteral("treeparentid"), 1), 0);
        const double nodeId = Dbm->Gen_id(Dbm->Connection);
        const QString name = StoreData->GetFieldValue(structdef->primaryfield, 1);
        if (TreeObj->duplicate(name, parent))
            throw EQvError(QStringLiteral("Unable to Create Node"));
        TreeObj->TreeAdd(name, QStringLiteral("i"), StoreData->TransType(), primary, structdef->primaryfield, parent,
                         nodeId, savedId);
    }
    SaveHistory(false, false, nullptr);
    SaveHistoryTable(false);
    LastSavedId = savedId;
    Parser->RegisterVar(QStringLiteral("recordid"), QLatin1Char('n'), FloatToStr(LastSavedId));

    AutoGenString.clear();
    AutoGenFldStr.clear();
    for (const auto& f : structdef->flds)
        if (f->ModeofEntry == QLatin1String("autogenerate")) {
            const QString value = displayField.isEmpty() ? StoreData->GetFieldValue(f->FieldName, 1) : result;
            AutoGenString += f->DefCaption + QLatin1Char('-') + value + QLatin1Char(',');
            AutoGenFldStr += (displayField.isEmpty() ? f->FieldName : displayField) + QLatin1Char('=') + value
                             + QLatin1Char(',');
        }
    Trace(QStringLiteral("Time elapsed for Save History = ") + Elapsed(starttime));
    if (!AutoGenString.isEmpty()) {
        AutoGenString.chop(1);
        AutoGenFldStr.chop(1);
    } else if (!displayField.isEmpty()) {
        AutoGenString = AutoGenFldStr = result;
    }
    if (attNode) {
        if (SaveAttach)
            SaveAttach();
    } else if (!attachments.isEmpty()) {
        Trace(QStringLiteral("Saving attachments"));
        const QString table = structdef->SchemaName.isEmpty() ? fTransid : structdef->SchemaName + QLatin1Char('.') + fTransid;
        for (const QString& file : attachments.split(QLatin1Char(','))) {
            if (file.isEmpty())
                break;
            qvprovider->SetAttachments(table, FloatToStr(LastSavedId), file);
        }
    }
    if (imgNode && SaveImages)
        SaveImages();
    if (structdef->HasImage)
        SaveImageFields();
    Trace(QStringLiteral("Time elapsed for Save Attachment = ") + Elapsed(starttime));
    if (HasGenMaps() && !qvprovider->ValidateTransCheck())
        throw EQvError(QStringLiteral("Database issue. Please resave the transaction."));
    ExecuteEventAction(QStringLiteral("After save transaction"), QString());
    StoreData->EndSave();
    const bool keep = CallWorkFlowApproval || (WorkFlowProcessed && WorkFlow->chkmailcont);
    if (keep)
        StoreData->SetRecid(LastSavedId);
    Trace(QStringLiteral("Time elapsed for After Save WF Exec = ") + Elapsed(starttime));
    if (ClearFields && !keep)
        StoreData->ClearFieldList();
    MDMap->ClearDataList();
    return result;
}

void TDbCall::PostAutoGenNumbers()
{
    TGeneralFunctions* gf = Dbm->gf;
    if (!gf->AutoGenData)
        return;
    for (const auto& up : *gf->AutoGenData) {
        TAutoGenRec* a = up.get();
        if (a->RType == QLatin1String("mod"))
            continue;
        Parser->AutoGenPost(a, qvprovider);
        if (a->Transid != StoreData->TransType())
            continue;
        StoreData->SubmitValue(a->FieldName, a->Rowno, a->Value, QString(), 0, 0, a->RecordId);
        QvProviderInternal::CheckSqlIdentifier(a->TableName, QStringLiteral("table"));
        const std::unique_ptr<TXDS> row(Dbm->GetXDS(nullptr));
        row->Edit(a->Schema + a->TableName,
                  a->TableName + QStringLiteral("id=") + QvProviderInternal::RecordIdText(a->RecordId));
        const QString refusal = Validate->RefreshAutoGen(row.get(), a->FieldName, a->Value);
        if (!refusal.isEmpty())
            throw EDatabaseError(refusal);
        row->Post();
    }
}

void TDbCall::MapData()
{
    CreateMapObjects();
    ProvideLink->Modify = true;
    ProvideLink->SaveLinkTrans(StoreData->LastSavedRecordId);
    TStoreData* sd = StoreData.get();
    MDMap->GetFieldData = [sd](const QString& n, int row, TFieldData* d) { sd->GetFieldData(n, row, d); };
    MDMap->GetRowCount = [sd](int frame) { return sd->GetRowCount(frame); };
    MDMap->NewTrans = false;
    MDMap->Submit(StoreData->TransType(), false);
    MDMap->DoUpdate();
    if (ClearFields && !(WorkFlowProcessed && WorkFlow->chkmailcont))
        Clear();
}

void TDbCall::MakeDetailStr()
{
    TransDetails.clear();
    if (!ErrorDisplay.isEmpty()) {
        ErrorDisplay = LowerCase(ErrorDisplay);
        for (const QString& name : ErrorDisplay.split(QLatin1Char(','))) {
            if (name.isEmpty())
                break;
            QString value = name == QLatin1String("transid") ? fTransid : StoreData->GetFieldValue(name, 1);
            const pFld fd = structdef->GetField(name);
            if (fd && fd->pwchar)
                value = QString(value.size(), QLatin1Char(fd->pwchar));
            TransDetails += name + QLatin1Char('=') + Quoted(value) + QStringLiteral(", ");
        }
        if (!TransDetails.isEmpty())
            TransDetails = QStringLiteral(">>") + TransDetails.left(TransDetails.size() - 2);
    } else {
        for (const auto& f : structdef->flds)
            if (f->FrameNo == 1 && !f->hidden) {
                QString value = StoreData->GetFieldValue(f->FieldName, 1);
                if (f->pwchar)
                    value = QString(value.size(), QLatin1Char(f->pwchar));
                TransDetails += f->FieldName + QStringLiteral(" = ") + value + QStringLiteral("  ");
            }
    }
    TLines->Clear();
    TLines->Add(StoreData->TransType() + QLatin1Char(',') + StoreData->UserName + QLatin1Char(',')
                + IntToStr(StoreData->siteno()) + QLatin1Char(',') + FloatToStr(StoreData->LastSavedRecordId));
    for (const auto& p : StoreData->FieldList) {
        TLines->Add(p->FieldName + QLatin1Char(',') + IntToStr(p->RowNo) + QLatin1Char(',') + FloatToStr(p->IdValue)
                    + QLatin1Char(',') + FloatToStr(p->RecordId));
        TLines->Add(MaskedValue(*p));
    }
}

void TDbCall::SaveHistory(bool DeletedTrans, bool DetailStruct, TStringList* ParentTrackList)
{
    StoreData->DetailStruct = DetailStruct;
    if (DetailStruct && ParentTrackList)
        StoreData->SetChildTrackListToParent(ParentTrackList);
    if (StoreData->TrackChanges)
        StoreData->MakeList(DeletedTrans);
}

void TDbCall::SaveHistoryTable(bool DeletedTrans)
{
    if (StoreData->tracklist)
        StoreData->tracklist->Clear();
    if (structdef->track_chng) {
        StoreData->PrepareHistoryDetails(DeletedTrans);
    } else if (StoreData->TrackChanges) {
        StoreData->MakeList(DeletedTrans);
        StoreData->SaveHistoryToTable(DeletedTrans);
    }
}

// ---- Images of a web caller's request ------------------------------------------------------------


bool TDbCall::StoreImageValue(const QString& table, const QString& value, double recid)
{
    // An image value is the picture in base64. It is written to a file of the program's temporary
    // folder, stored from there as the record's image and the file is deleted after the save.
    const auto decoded =
        QByteArray::fromBase64Encoding(Trim(value).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return false;
    const QString folder = Dbm->gf->StartPath + QStringLiteral("temp/");
    if (!QDir().mkpath(folder))
        return false;
    QTemporaryFile file(folder + QStringLiteral("img_XXXXXX"));
    file.setAutoRemove(false);
    if (!file.open() || file.write(decoded.decoded) != decoded.decoded.size())
        return false;
    file.close();
    savedimages += file.fileName() + QLatin1Char(',');
    try {
        qvprovider->SaveImage(folder, QFileInfo(file.fileName()).fileName(), table, recid);
    } catch (const EQvError& e) {
        LogLine(QStringLiteral("SaveImage"), e.Message());
        return false;
    }
    return true;
}

void TDbCall::SaveImageFields()
{
    if (!StoreData->QvpImagePath.isEmpty() && !imagesavetodb)
        return;
    savedimages = QStringLiteral(",");
    const double recid = GetRecordId(structdef->PrimaryTable + QStringLiteral("id"), FloatToStr(LastSavedId));
    const TXMLNode values = ImageValues(XMLData);
    const QString schema = structdef->SchemaName;
    if (!schema.isEmpty())
        QvProviderInternal::CheckSqlIdentifier(schema, QStringLiteral("schema"));
    try {
        for (const auto& f : structdef->flds) {
            if (f->DataType != QLatin1String("i") || f->Tablename.isEmpty())
                continue;
            const QString name = fTransid + Trim(f->FieldName);
            QvProviderInternal::CheckSqlIdentifier(name, QStringLiteral("table"));
            const QString table = schema.isEmpty() ? name : schema + QLatin1Char('.') + name;
            const TXMLNode element = values ? values.ChildNodes().FindNode(f->FieldName) : TXMLNode();
            const QString value = element ? element.Text() : QString();
            if (value.isEmpty())
                qvprovider->ExecSQL(QStringLiteral("delete from ") + table + QStringLiteral(" where recordid = :recordid"),
                                    FloatToStr(recid), QStringLiteral("n"), false);
            else if (!StoreImageValue(table, value, recid))
                throw EQvError(QStringLiteral("Could not save image..."));
        }
    } catch (...) {
        RemoveSavedImages();
        throw;
    }
    RemoveSavedImages();
}

void TDbCall::RemoveSavedImages()
{
    const QString list = savedimages.mid(1);
    savedimages.clear();
    for (const QString& file : list.split(QLatin1Char(','))) {
        if (file.isEmpty())
            break;
        if (QFile::exists(file))
            QFile::remove(file);
    }
}

// ---- Rows of a detail structure ----------------------------------------------------------------

void TDbCall::SaveDetailStructs(const TXMLNode& mnode)
{
    Trace(QStringLiteral("Executing dbcall SaveDetailStructs"));
    for (size_t i = 0; i < DetailData.size(); ++i) {
        TDetailRec& d = *DetailData[i];
        if (!d.FieldList.empty() && d.RowNo != -1) {
            const TXMLNode row = mnode.AddChild(QStringLiteral("row"));
            row.SetAttributes(QStringLiteral("num"), IntToStr(d.RowNo));
            FListToStoreData(int(i));
            StoreData->MasterRecord = MasterRecord;
            StoreData->SecondaryRecord =
                d.RowNo >= 1 && d.RowNo <= SecRecList->Count() ? StrToFloatDef(SecRecList->Strings(d.RowNo - 1), 0) : 0;
            StoreData->SetRecid(d.RecId);
            ValidateAndSave();
            if (!ErrorStr.isEmpty())
                return;
            StoreDataToFList(int(i));
            StoreData->SetRecid(LastSavedId);
            if (LoadSDValue)
                LoadSDValue(row, StoreData.get());
            row.SetAttributes(QStringLiteral("recordid"), FloatToStr(StoreData->GetParentDocId(1, 1)));
        } else if (d.RecId > 0) {
            FListToStoreData(int(i));
            StoreData->SetRecid(d.RecId);
            DeleteData(d.RecId);
        }
    }
    Trace(QStringLiteral("Executed dbcall SaveDetailStructs"));
}
