// Saving a transaction: FieldList in write order into the frame tables, one record per frame
// row, with the checks before, the standard columns of each record, and the hand-over to the
// master-detail maps, site packets and the outbound table after. EndSave makes the saved values
// the old ones once the caller's transaction has committed.
#include "uStoreData.h"
#include "uStoreDataPrivate.h"

#include "ClientDataSet.h"
#include "DateTime.h"
#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uMDMap.h"
#include "uStructDef.h"
#include "uXDS.h"

using namespace storedata;

namespace {

const QString kN = QStringLiteral("n");
const QString kC = QStringLiteral("c");
const QString kD = QStringLiteral("d");

bool Has(TXDS& x, const char* column)
{
    return x.CDS && x.CDS->FindField(QLatin1String(column)) != nullptr;
}

QString Stored(TXDS& x, const char* column)
{
    TField* f = x.CDS ? x.CDS->FindField(QLatin1String(column)) : nullptr;
    if (!f || f->IsNull())
        return QString();
    if (f->DataType() == ftDateTime || f->DataType() == ftTimeStamp || f->DataType() == ftDate)
        return DateTimeToStr(f->AsDateTime());
    return f->AsString();
}

} // namespace

QString TStoreData::MaskedValue(const TFieldRec& r, const QString& value) const
{
    if (r.fld && r.fld->pwchar != 0)
        return QString(value.size(), QLatin1Char(r.fld->pwchar));
    return value;
}

QString TStoreData::RowEntryValue(const QString& name, int row)
{
    const int i = GetFieldIndex(name, row);
    return i < 0 ? QString() : FieldList[size_t(i)]->Value;
}

QString TStoreData::ServerNowText() const
{
    return DateTimeToStr(Session()->GetServerDateTime());
}

QString TStoreData::ShiftDate(const QString& text, bool dateOnly) const
{
    if (timezone_diff == 0 || text.isEmpty())
        return text;
    const TDateTime d = dateOnly ? StrToDate(text) : StrToDateTime(text);
    return DateTimeToStr(d + timezone_diff);
}

void TStoreData::StoreTrans()
{
    Trace(QStringLiteral(">>Writing to tables ") + fTransType);
    // The ids of the save's records advance the session's counter, written once at the end.
    TIdWritesHold ids(Session());
    LoadAutoGenFields();
    if (DataValidate) {
        if (Approval > ApprovalNo && LowerCase(ApprovalStatus) != QLatin1String("e"))
            throw EDatabaseError(QStringLiteral("Transaction has been approved by higher authority. Cannot change"));
        if (!ControlField.isEmpty()) {
            Trace(QStringLiteral("Evaluating save control ") + ControlField);
            const int i = GetFieldIndex(ControlField, 1);
            // An empty value would raise an empty message: it is no valid control value either.
            if (i < 0 || FieldList[size_t(i)]->Value.isEmpty())
                throw EDatabaseError(QStringLiteral("Invalid control field"));
            const QString v = FieldList[size_t(i)]->Value;
            if (LowerCase(v) != QLatin1String("t"))
                throw EDatabaseError(v);
        }
        const int pc = GetFieldIndex(QStringLiteral("qvp_parentcontrol"), 1);
        if (pc >= 0)
            ParentControl = StrToIntDef(Trim(FieldList[size_t(pc)]->Value), 0);
        if (PrimaryTableId > 0 && ParentControl > 0 && !NewTrans && !ChildTrans)
            throw EDatabaseError(QStringLiteral("Transaction has been exported. Cannot change"));
    }
    CheckSchemaPrefix(fCompanyName);
    tosites.clear();
    first = true;
    SortWriteOrder();
    TableName.clear();
    MasterTableName.clear();
    RecordIdList->Clear();
    ForgetRecordIdIndex();
    RemoveDeletedRows();
    DeleteImages();
    CreatedOn.clear();
    CreatedBy.clear();
    SUserName.clear();
    SSiteNo.clear();
    SModifiedOn.clear();

    int row = 0;
    QString lastField;
    for (int i = 0; i < int(FieldList.size()); ++i) {
        TFieldRec& e = *FieldList[size_t(i)];
        if (e.TableName.isEmpty() || e.RowNo < 0)
            continue;
        if (!SameText(e.TableName, TableName)) {
            if (!TableName.isEmpty())
                FinishRecord(row, lastField);
            TableName = e.TableName;
            CheckName(TableName, "table");
            Trace(QStringLiteral("Saving to table ") + TableName);
            row = e.RowNo;
            OpenTableRecord(i);
            first = false;
        } else if (e.RowNo != row) {
            FinishRecord(row, lastField);
            row = e.RowNo;
            ShowProgress(QStringLiteral("Storing row no. ") + IntToStr(row));
            OpenTableRecord(i);
        }
        CheckName(e.FieldName, "field");
        const QString lname = LowerCase(e.FieldName);
        if (AutogenFields->IndexOf(lname) >= 0) {
            if (e.RecordId <= 0 && !NoAutoGenStr.contains(QLatin1Char(';') + lname + QLatin1Char(';'))) {
                e.Value = GetLastNo(lname, false);
                e.AutoValue = true;
            }
            ModTable->Submit(e.FieldName, e.Value, kC);
            Trace(e.FieldName + QStringLiteral(" = ") + e.Value);
        } else if (e.Value == QLatin1String("primaryrecordid") || e.Value == QLatin1String("sourcerecordid")) {
            const double id = e.Value == QLatin1String("primaryrecordid") ? SourcePrimaryId : SourceId;
            ModTable->Submit(e.FieldName, NumText(id), kN);
            if (e.SourceKey)
                e.IdValue = id;
            else
                e.Value = NumText(id);
        } else if (e.Value == QLatin1String("parentrecordid")) {
            ModTable->Submit(e.FieldName, NumText(MapParentRecordId), kN);
        } else if (e.SourceKey) {
            Trace(e.FieldName + QStringLiteral(" = ") + NumText(e.IdValue));
            ModTable->Submit(e.FieldName, NumText(e.IdValue), kN);
        } else if (SameText(e.FieldName, TableName + QStringLiteral("row"))) {
            ModTable->Submit(e.FieldName, IntToStr(e.RowNo), kN);
        } else {
            Trace(e.FieldName + QStringLiteral(" = ") + MaskedValue(e, e.Value));
            ModTable->Submit(e.FieldName, e.Value, e.DataType);
            if (lname == QStringLiteral("dc") + IntToStr(e.FrameNo) + QStringLiteral("_image"))
                SaveImages(i);
        }
        lastField = e.FieldName;
        if (GetParentDocId(e.FrameNo, e.RowNo) == 0)
            SetParentDocId(TableName, e.FrameNo);
    }
    if (!TableName.isEmpty())
        FinishRecord(row, lastField);

    for (const auto& fr : structdef->frames) {
        if (GetParentDocId(fr->FrameNo, 1) != 0)
            continue;
        double id = GetFrameRowRecordId(fr->FrameNo, 1);
        if (id == 0)
            id = GetTableRecordId(fr->TableName);
        RecordIdList->Add(RecordIdEntry(fr->FrameNo, 1, id, UpperCase(fr->TableName)));
    }
    if (MDMap && !Cancelled) {
        AttachMDMap(NewTrans);
        MDMap->Submit(fTransType, false);
    }
    if (HasSendToSite)
        SendToSites(0);
    if (IsInsertToOutbound && !IsFromQdx)
        InsertinOutboundTable(fTransType, PrimaryTableId);
    ParentControl = 0;
    ids.Finish();
}

void TStoreData::FinishRecord(int row, const QString& lastField)
{
    if (!SameText(TableName, fPrimaryTableName)) {
        const pFld f = structdef->GetField(lastField);
        if (f && f->AsGrid) {
            Trace(TableName + QStringLiteral("row = ") + IntToStr(row));
            ModTable->Submit(TableName + QStringLiteral("row"), IntToStr(row), kN);
        }
    }
    if (ModTable->Editing || ModTable->Inserting) {
        Trace(QStringLiteral("Posting record"));
        ModTable->BeforePost = [this](TXDS* ds) { CheckUniqueAutoGen(ds); };
        ModTable->Post();
    }
}

void TStoreData::OpenTableRecord(int Index)
{
    const TFieldRec& E = *FieldList[size_t(Index)];
    const auto openRecord = [&](TXDS& ds) {
        ds.close();
        ds.SetBuffered(true);
        ds.CDS->SetCommandText(QStringLiteral("select * from ") + fCompanyName + TableName + QStringLiteral(" where  ")
                               + TableName + QStringLiteral("id=") + NumText(E.RecordId));
        ds.open();
    };
    if (E.RecordId != 0) {
        FRecordColumns = &Kept(xtemp);
        openRecord(*FRecordColumns);
    } else {
        // A new record only needs the table's columns: read once per table while the structure
        // stays, not once per save (its tables change only with the structure).
        std::unique_ptr<TXDS>& columns = FNewRecordColumns[LowerCase(fCompanyName + TableName)];
        if (!columns) {
            std::unique_ptr<TXDS> fresh(Session()->GetXDS(nullptr));
            openRecord(*fresh);
            columns = std::move(fresh);
        }
        FRecordColumns = columns.get();
    }
    TXDS& x = *FRecordColumns;
    const bool primary = SameText(TableName, fPrimaryTableName);
    if (E.RecordId != 0) {
        Trace(QStringLiteral("Modifying Record ") + NumText(E.RecordId) + QStringLiteral("To store data from Frame ")
              + IntToStr(E.FrameNo) + QStringLiteral(", Row ") + IntToStr(E.RowNo) + QStringLiteral(" Parent Row ")
              + IntToStr(E.ParentRowNo));
        ModTable->Edit(fCompanyName + TableName, TableName + QStringLiteral("id=") + NumText(E.RecordId));
        if (first && Has(x, "Approval"))
            ModTable->Submit(QStringLiteral("approval"), IntToStr(ApprovalNo), kN);
        NewRecId = E.RecordId;
        if (primary)
            NewTrans = false;
    } else {
        const int k = GetFieldIndex(TableName + QStringLiteral("id"), E.RowNo);
        NewRecId = k < 0 ? 0 : StrToFloat(FieldList[size_t(k)]->Value, TFormatSettings::Invariant());
        Trace(QStringLiteral("Adding new record to store data from Frame ") + IntToStr(E.FrameNo)
              + QStringLiteral(", Row ") + IntToStr(E.RowNo) + QStringLiteral(" Parent Row ") + IntToStr(E.ParentRowNo));
        AppendTableRecord();
        if (primary)
            NewTrans = true;
    }
    if (primary) {
        PrimaryTableId = RecId = LastSavedRecordId = NewRecId;
        if (!Trim(structdef->treeparents).isEmpty())
            UpdateTreeLinks(QStringLiteral("add"));
    }
    if (!MapName.isEmpty() && GF()->PostAutoGen)
        SetAutoGenRecordId(E.RowNo);
    RecordIdList->Add(RecordIdEntry(E.FrameNo, E.RowNo, NewRecId, E.TableName));
    WriteStandardColumns(Index);
    x.close();
}

void TStoreData::WriteStandardColumns(int Index)
{
    const TFieldRec& E = *FieldList[size_t(Index)];
    TXDS& x = *FRecordColumns;
    const int row = E.RowNo;
    if (first && ApprovalDefined && Has(x, "ApprovalStatus")) {
        const QString status = LowerCase(ApprovalStatus) == QLatin1String("e") ? QStringLiteral("W") : ApprovalStatus;
        ModTable->Submit(QStringLiteral("approvalstatus"), status, kC);
        if (Has(x, "maxapproved"))
            ModTable->Submit(QStringLiteral("maxapproved"), IntToStr(MaxApproved), kN);
    }
    if (NewTrans) {
        if (Has(x, "CreatedBy")) {
            const QString v = RowEntryValue(QStringLiteral("createdby"), row);
            CreatedBy = v.isEmpty() ? UserName : v;
            ModTable->Submit(QStringLiteral("createdby"), CreatedBy, kC);
        }
        if (Has(x, "CreatedOn")) {
            const QString v = RowEntryValue(QStringLiteral("CreatedOn"), row);
            CreatedOn = v.isEmpty() ? ServerNowText() : v;
            ModTable->Submit(QStringLiteral("createdon"), ShiftDate(CreatedOn, false), kD);
        }
    } else {
        CreatedBy = Stored(x, "CreatedBy");
        CreatedOn = Stored(x, "CreatedOn");
    }
    if (Has(x, "UserName")) {
        const QString v = RowEntryValue(QStringLiteral("UserName"), row);
        SUserName = v.isEmpty() ? UserName : v;
        ModTable->Submit(QStringLiteral("username"), SUserName, kC);
    }
    if (Has(x, "ModifiedOn")) {
        QString v;
        if (!ModifiedOn.isEmpty()) {
            v = ShiftDate(ModifiedOn, true);
        } else {
            v = RowEntryValue(QStringLiteral("ModifiedOn"), row);
            if (v.isEmpty())
                v = ServerNowText();
            v = ShiftDate(v, false);
        }
        SModifiedOn = v;
        ModTable->Submit(QStringLiteral("modifiedon"), v, kD);
    }
    if (DetailStruct && SameText(TableName, DetailTableName)) {
        if (Has(x, "masterrecord"))
            ModTable->Submit(QStringLiteral("masterrecord"), NumText(MasterRecord), kN);
        if (Has(x, "secondaryrecord"))
            ModTable->Submit(QStringLiteral("secondaryrecord"), NumText(SecondaryRecord), kN);
    }
    if (Has(x, "app_desc") && !HasWorkFlow) {
        ModTable->Submit(QStringLiteral("app_desc"), QStringLiteral("1"), kC);
        ModTable->Submit(QStringLiteral("app_level"), QStringLiteral("1"), kC);
    }
    if (E.ParentRowNo != 0)
        SubmitParentRecordId(Index);
    if (IsSubFrame(E.FrameNo)) {
        const QString v = RowEntryValue(QStringLiteral("parentrecordid"), row);
        if (!v.isEmpty())
            ModTable->Submit(QStringLiteral("parentrecordid"), v, kN);
    }
    if (Has(x, "parentrow"))
        ModTable->Submit(QStringLiteral("parentrow"), IntToStr(E.ParentRowNo), kN);
    if (Has(x, "SiteNo")) {
        const QString v = RowEntryValue(QStringLiteral("Siteno"), row);
        SSiteNo = v.isEmpty() ? IntToStr(fsiteno) : v;
        Trace(QStringLiteral("SiteNo ") + SSiteNo);
        ModTable->Submit(QStringLiteral("siteno"), SSiteNo, kN);
    }
}

void TStoreData::AppendTableRecord()
{
    ModTable->Append(fCompanyName + TableName);
    TXDS& x = *FRecordColumns;
    // Every numeric column starts at 0, decimal ones included: a DC table's amounts are decimal.
    for (int c = 0; x.CDS && c < x.CDS->FieldCount(); ++c) {
        const TField* f = x.CDS->Fields(c);
        if (IsNumericFieldType(f->DataType()))
            ModTable->Submit(f->FieldName(), QStringLiteral("0"), kN);
    }
    if (NewRecId == 0)
        NewRecId = Session()->Gen_id(Session()->Connection);
    ModTable->Submit(TableName + QStringLiteral("id"), NumText(NewRecId), kN);
    Trace(QStringLiteral("RecordId = ") + NumText(NewRecId));
    if (first && Has(x, "Approval"))
        ModTable->Submit(QStringLiteral("approval"), IntToStr(ApprovalNo), kN);
    if (!SameText(TableName, fPrimaryTableName))
        ModTable->Submit(fPrimaryTableName + QStringLiteral("id"), NumText(PrimaryTableId), kN);
    if (Has(x, "mapname")) {
        ModTable->Submit(QStringLiteral("mapname"), MapName, kC);
        ModTable->Submit(QStringLiteral("sourceid"), NumText(SourceId), kN);
        Trace(QStringLiteral("MapName ") + MapName);
        Trace(QStringLiteral("SourceId ") + NumText(SourceId));
    }
    if (Has(x, "cancel"))
        ModTable->Submit(QStringLiteral("cancel"), QStringLiteral("F"), kC);
}

void TStoreData::RemoveDeletedRows()
{
    RecId = 0;
    TableName.clear();
    for (const auto& p : FieldList) {
        const TFieldRec& r = *p;
        if (r.RowNo != -1 || r.RecordId == 0 || r.RecordId == RecId || r.TableName.isEmpty())
            continue;
        TableName = r.TableName;
        CheckName(TableName, "table");
        Trace(QStringLiteral("Deleting from ") + TableName + QStringLiteral(", Record ") + NumText(r.RecordId)
              + QStringLiteral(", Frame No ") + IntToStr(r.FrameNo) + QStringLiteral(", Row No ") + IntToStr(r.OldRow));
        Kept(work).DeleteRecord(fCompanyName + TableName, TableName + QStringLiteral("id=") + NumText(r.RecordId));
        RecId = r.RecordId;
    }
    RecId = 0;
    TableName.clear();
}

void TStoreData::EndSave()
{
    NoAutoGenStr.clear();
    StatusidFieldList->Clear();
    StatusflagFieldList->Clear();
    StatusidValuelist->Clear();
    ModifiedOn.clear();
    if (NewTrans)
        PrimaryTableId = LastSavedRecordId = RecId = 0;
    const bool any = !FieldList.empty();
    std::vector<TFieldRecPtr> kept;
    kept.reserve(FieldList.size());
    for (auto& p : FieldList) {
        p->OldValue = p->Value;
        p->OldIdValue = p->IdValue;
        if (p->RowNo == -1)
            continue;
        p->RecordId = GetParentDocId(p->FrameNo, p->RowNo);
        kept.push_back(std::move(p));
    }
    FieldList = std::move(kept);
    if (any)
        AfterSort();
}
