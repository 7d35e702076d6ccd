// Deleting and cancelling the loaded transaction, and the delete-control pre-check.
#include "uStoreData.h"
#include "uStoreDataPrivate.h"

#include "ClientDataSet.h"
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

// Reads the control value from row 1 of the entries and refuses removal only when three things
// hold together: the record is stored (PrimaryTableId above 0), the value is 2 and this is not a
// child transaction. Without such an entry ParentControl keeps the value it already had; text that
// is no number counts as 0.
void TStoreData::CheckExportedForRemoval()
{
    const int pc = GetFieldIndex(QStringLiteral("qvp_parentcontrol"), 1);
    if (pc >= 0)
        ParentControl = StrToIntDef(Trim(FieldList[size_t(pc)]->Value), 0);
    if (PrimaryTableId > 0 && ParentControl == 2 && !ChildTrans)
        throw EDatabaseError(QStringLiteral("Transaction has been exported. Cannot Delete/Cancel."));
}

// Returns an empty text when deletion may go on, otherwise the message to show. No control field
// means no restriction.
QString TStoreData::CanDeleteTrans()
{
    if (DeleteControl.isEmpty())
        return QString();
    const int i = GetFieldIndex(DeleteControl, 1);
    // An empty value is no permission: it must not let the deletion through.
    if (i < 0 || FieldList[size_t(i)]->Value.isEmpty())
        return QStringLiteral("Invalid value in delete control field");
    // The field's own text doubles as the refusal: "T" gives an empty result, "Period closed"
    // comes back unchanged.
    const QString v = FieldList[size_t(i)]->Value;
    return LowerCase(v) == QLatin1String("t") ? QString() : v;
}

// Removes the loaded transaction, which PrimaryTableId identifies; the argument does not select
// the record. All checks run before the first delete statement, and DataValidate false skips the
// approval, control-field and export checks.
void TStoreData::DeleteTrans(double RecordId)
{
    Q_UNUSED(RecordId);
    NewTrans = false;
    Trace(QStringLiteral(">>Deleting transaction ") + fTransType + QStringLiteral(" Record ") + NumText(PrimaryTableId));
    if (DataValidate) {
        // Equal levels pass: Approval 2 with ApprovalNo 2 goes on, 3 with 2 raises.
        if (Approval > ApprovalNo)
            throw EDatabaseError(QStringLiteral("EntryDoc has been approved by higher authority. Cannot delete"));
        if (!DeleteControl.isEmpty()) {
            Trace(QStringLiteral("Validating Delete Control ") + DeleteControl);
            const int i = GetFieldIndex(DeleteControl, 1);
            if (i < 0)
                throw EDatabaseError(QStringLiteral("Invalid control field"));
            const QString v = LowerCase(FieldList[size_t(i)]->Value);
            if (v == QLatin1String("f"))
                throw EDatabaseError(QStringLiteral("Deleting this document is not allowed."));
            // The comparison uses the lower-cased copy, but the message shows the field's text as
            // entered.
            if (v != QLatin1String("t"))
                throw EDatabaseError(v.isEmpty() ? QStringLiteral("Invalid value in delete control field")
                                                 : FieldList[size_t(i)]->Value);
        }
        CheckExportedForRemoval();
    }
    // Schema and table names become part of the statement text and cannot be bound, so they are
    // checked first.
    CheckSchemaPrefix(fCompanyName);
    CheckName(fPrimaryTableName, "table");
    TableName.clear();
    QString done = QStringLiteral(",");
    auto& flds = structdef->flds;
    // Walks the fields backwards, so with fields in tables A, A, B the rows of B go before those
    // of A.
    for (int i = int(flds.size()) - 1; i >= 0; --i) {
        const QString t = flds[size_t(i)]->Tablename;
        if (Trim(t).isEmpty())
            continue;
        // Skips quickly over neighbouring fields of one table; the done list catches a table that
        // turns up again later.
        if (fCompanyName + t == TableName)
            continue;
        TableName = fCompanyName + t;
        // The commas on both sides make the match exact: ",inv," is not found in ",invdtl,".
        const QString key = QLatin1Char(',') + LowerCase(t) + QLatin1Char(',');
        if (done.contains(key))
            continue;
        CheckName(t, "table");
        // Every table is filtered by the primary table's id column: for primary table hdr and id
        // 15 the condition is "hdrid=15".
        Kept(work).DeleteRecord(TableName, fPrimaryTableName + QStringLiteral("id=") + NumText(PrimaryTableId));
        done += LowerCase(t) + QLatin1Char(',');
    }
    DeleteImages();
    if (!Trim(structdef->treeparents).isEmpty())
        UpdateTreeLinks(QStringLiteral("del"));
    if (MDMap && !Cancelled) {
        AttachMDMap(false);
        MDMap->Submit(fTransType, true);
    }
    // Reached only if nothing above raised.
    Deleted = true;
    if (HasSendToSite)
        SendToSites(1);
}

// Keeps the rows and marks them cancelled in each table that has the four columns the probe
// selects.
void TStoreData::CancelTrans(const QString& Rem)
{
    Trace(QStringLiteral(">>Writing to database tables ") + fTransType + QStringLiteral(" record ")
          + NumText(PrimaryTableId));
    NewTrans = false;
    if (DataValidate) {
        if (!DeleteControl.isEmpty()) {
            const int i = GetFieldIndex(DeleteControl, 1);
            if (i < 0)
                throw EDatabaseError(QStringLiteral("Invalid control field"));
            if (LowerCase(FieldList[size_t(i)]->Value) != QLatin1String("t"))
                throw EDatabaseError(QStringLiteral("Cancelling this document is not allowed."));
        }
        CheckExportedForRemoval();
    }
    CheckSchemaPrefix(fCompanyName);
    CheckName(fPrimaryTableName, "table");
    TableName.clear();
    QString done = QStringLiteral(",");
    QString lastError;
    std::unique_ptr<TXDS> probe(Session()->GetXDS(nullptr));
    auto& flds = structdef->flds;
    for (int i = int(flds.size()) - 1; i >= 0; --i) {
        const QString t = flds[size_t(i)]->Tablename;
        if (Trim(t).isEmpty() || t == TableName)
            continue;
        TableName = t;
        if (done.contains(QLatin1Char(',') + LowerCase(t) + QLatin1Char(',')))
            continue;
        // A table without the cancel columns fails its probe; the dataset layer rolls that
        // statement back to its savepoint (PostgreSQL), so the caller's transaction goes on.
        try {
            CheckName(t, "table");
            probe->close();
            probe->SetBuffered(true);
            // Only the columns matter here; whether a row has id 0 makes no difference.
            probe->CDS->SetCommandText(QStringLiteral("select cancel,cancelremarks,username,modifiedon from ")
                                       + fCompanyName + t + QStringLiteral(" where ") + t + QStringLiteral("id=0"));
            probe->open();
            Trace(QStringLiteral("Cancelling in ") + t);
            TXDS& w = Kept(work);
            w.Edit(fCompanyName + t, fPrimaryTableName + QStringLiteral("id=") + NumText(PrimaryTableId));
            w.Submit(QStringLiteral("cancel"), QStringLiteral("T"), QStringLiteral("c"));
            w.Submit(QStringLiteral("cancelremarks"), Rem, QStringLiteral("c"));
            // A user name entered in row 1 takes precedence over the store's UserName.
            const QString user = RowEntryValue(QStringLiteral("UserName"), 1);
            SUserName = user.isEmpty() ? UserName : user;
            w.Submit(QStringLiteral("username"), SUserName, QStringLiteral("c"));
            // The date comes from ModifiedOn if set, then from the row 1 entry, and last from
            // ServerNowText.
            if (!ModifiedOn.isEmpty()) {
                SModifiedOn = ShiftDate(ModifiedOn, true);
            } else {
                SModifiedOn = RowEntryValue(QStringLiteral("ModifiedOn"), 1);
                if (SModifiedOn.isEmpty())
                    SModifiedOn = ServerNowText();
            }
            w.Submit(QStringLiteral("modifiedon"), SModifiedOn, QStringLiteral("d"));
            w.Post();
            // Noted only after the post succeeded, so a failed table never counts as cancelled.
            done += LowerCase(t) + QLatin1Char(',');
        } catch (const std::exception& e) {
            lastError = ErrorMessage(e);
            LogLine(QStringLiteral("CancelTrans"), lastError);
            // The probe can fail before work was ever created; otherwise the same dataset serves
            // the next table and must not keep this edit.
            if (work)
                work->ClearEdit();
        }
        probe->close();
    }
    if (TrackChanges)
        SaveCancelHistory(1, Rem);
    probe.reset();
    // A done list still equal to its starting "," means no table was marked. Only then does the
    // last error reach the caller; otherwise errors are just logged.
    if (done == QLatin1String(","))
        throw EDatabaseError(QStringLiteral("Error in cancellation. ") + QLatin1Char('\r') + lastError);
    if (MDMap) {
        AttachMDMap(false);
        MDMap->Submit(fTransType, true);
    }
    if (HasSendToSite)
        SendToSites(2);
    CancelledTrans = true;
    CancelRemarks = Rem;
}
