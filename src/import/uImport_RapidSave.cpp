// The rapid post's handling of one transaction: values into the structure's bulk row store, the
// row-by-row validation, the key lookup, grid trimming, auto-numbers, and the save that collects
// the transaction's statements with its genmaps and master-detail maps.
#include "uImport.h"
#include "uImportPrivate.h"
#include "uStatementSpool.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "StringList.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "uDBManager.h"
#include "uDbCall.h"
#include "uGeneralFunctions.h"
#include "uMDMap.h"
#include "uProvideLink.h"
#include "uQvProvider.h"
#include "uStoreData.h"
#include "uStructDef.h"
#include "uValidate.h"
#include "uXDS.h"

using namespace ImportInternal;

// Looks a name up once per lower-cased spelling and keeps the answer. The result for an unknown
// name is kept too, so while that entry stays, a field added to the structure later is not seen
// under a name already asked for. Callers test the index against the field count before using it.
int TImport::CachedFieldIndex(const QString& name)
{
    const QString key = LowerCase(name);
    const auto it = FieldIndexCache.constFind(key);
    if (it != FieldIndexCache.constEnd())
        return it.value();
    const int idx = DbCall->structdef->GetFieldIndex(key);
    FieldIndexCache.insert(key, idx);
    return idx;
}

// Keeps one copy of each distinct text, so the same failure met twice is reported once. An empty
// UploadDataErr is what PostRapidTrans and SetUploadStatus take as a transaction without errors.
void TImport::AddUploadError(const QString& entry)
{
    if (!UploadDataErr.contains(entry))
        UploadDataErr << entry;
}

QString TImport::UploadErrText() const
{
    return UploadDataErr.join(u'\n');
}

// The first registration of a field stores its parser slot in Parser_Idx, and later ones overwrite
// that same slot, so going through many rows does not add a variable per row. A field without a
// data type is registered as character.
void TImport::RegisterFieldVar(TFld* fld, const QString& value)
{
    TMarvexEVAL& p = *DbCall->Parser;
    const QChar type = fld->DataType.isEmpty() ? QChar(u'c') : fld->DataType.at(0);
    if (fld->Parser_Idx < 0)
        fld->Parser_Idx = p.RegisterVar(fld->FieldName, type, value);
    else
        fld->Parser_Idx = p.RegisterVarAt(fld->Parser_Idx, fld->FieldName, type, value);
}

// Writes one value to both places that read it: the row store, which the save works from, and the
// parser variable, which expressions see. Both must get the same converted text. A null field is
// ignored, so callers may pass the result of a failed lookup.
void TImport::SubmitFieldValue(TFld* fld, int RowNo, const QString& value)
{
    if (!fld)
        return;
    // The rows come from the server: a number is in its form ("." decimal, no grouping), and the
    // store and the evaluator take a number as the session writes it.
    const QString v = SameText(fld->DataType, QStringLiteral("n")) ? gf().ShownNumberText(value) : value;
    DbCall->structdef->SetFieldValue(fld, RowNo, v, QString(), 0, 0, 0);
    RegisterFieldVar(fld, v);
}

// Validates row c of the frames chosen by two flags. With a, the frames up to and including the
// first grid are taken; with b, the frames after that grid. For a header followed by two grids, a
// alone with c=2 checks row 2 of the first grid; a and b together with c=1 check the header and
// row 1 of the second grid. The returned text holds the errors gathered so far for the
// transaction, not just those of this row.
QString TImport::ValidateRapidRow(bool a, bool b, int c)
{
    try {
        const auto& frames = DbCall->structdef->frames;
        int firstGrid = -1;
        for (int k = 0; k < int(frames.size()); ++k)
            if (frames[size_t(k)]->AsGrid) {
                firstGrid = k;
                break;
            }
        if (a)
            for (int k = 0; k < int(frames.size()); ++k) {
                if (!frames[size_t(k)]->AsGrid) {
                    // A frame that is not a grid has a single row, so it is checked with the first
                    // row and passed over for c=2 and up.
                    if (c <= 1)
                        ValidateFrameRow(k, c);
                    continue;
                }
                // When both flags are set for row 1, the first grid is left out of this pass; its
                // rows are checked by calls with other arguments.
                if (!(c == 1 && b))
                    ValidateFrameRow(k, c);
                break;
            }
        // Without a grid there is no "after the first grid", and the flag then has no effect.
        if (b && firstGrid >= 0)
            for (int k = firstGrid + 1; k < int(frames.size()); ++k)
                ValidateFrameRow(k, c);
    } catch (const std::exception& e) {
        throw EQvError(ErrorMessage(e));
    }
    return UploadErrText();
}

// Gives the validator's field for position i of the structure, which must be a valid index into
// flds. The result may be null when the validator has no structure or the name is not found in it.
TFld* TImport::RapidFieldFor(int i)
{
    TStructDef& sd = *DbCall->structdef;
    TValidate& v = *DbCall->Validate;
    // Fields made on demand, or a validator on another structure, are found by name each time.
    if (sd.quickload || v.sdef != &sd)
        return v.sdef ? v.sdef->GetField(sd.flds[size_t(i)]->FieldName) : nullptr;
    // The table is built in one go and rebuilt when the number of fields differs from the one it
    // was made for. It holds plain pointers into the structure and owns nothing.
    if (RapidFieldOf.size() != sd.flds.size()) {
        RapidFieldOf.assign(sd.flds.size(), nullptr);
        for (size_t k = 0; k < sd.flds.size(); ++k)
            RapidFieldOf[k] = sd.GetField(sd.flds[k]->FieldName);
    }
    return RapidFieldOf[size_t(i)];
}

// Tells whether a row holds no data at all. An unknown frame, or one with no start index, counts
// as empty.
bool TImport::RapidRowIsEmpty(int FrameNo, int Rowno)
{
    TStructDef& sd = *DbCall->structdef;
    const pfrm fr = sd.FrameOfNo(FrameNo);
    if (!fr || fr->StartIndex < 0)
        return true;
    for (int i = fr->StartIndex; i < fr->StartIndex + fr->FieldCount && i < int(sd.flds.size()); ++i) {
        TFld* f = sd.flds[size_t(i)].get();
        const QString v = Trim(sd.GetFieldValue(f, Rowno));
        if (v.isEmpty())
            continue;
        // A numeric field showing 0 or 0.00 is no data: a row with a blank item and quantity 0 is
        // still empty. The same "0" in a character field makes the row count as filled.
        if (LowerCase(f->DataType.left(1)) == QLatin1String("n") && v.toDouble() == 0)
            continue;
        return false;
    }
    return true;
}

// Checks the fields of one frame for row r and adds an entry per refused field instead of stopping
// at the first, so the user gets all the row's errors together. Only an exception ends the row
// early.
void TImport::ValidateFrameRow(int frameIndex, int r)
{
    TStructDef& sd = *DbCall->structdef;
    TFrm& frm = *sd.frames[size_t(frameIndex)];
    // In an existing transaction an empty grid row stands for a row to remove, so it is deleted
    // and not validated. In a new transaction there is nothing stored to remove, and the row goes
    // through the normal checks.
    if (!bNewTrans && frm.AsGrid && RapidRowIsEmpty(frm.FrameNo, r)) {
        sd.DeleteRow(frm.FrameNo, r);
        bValidRow = false;
        const int k = frm.FrameNo - 1;
        // If the deleted row was the frame's last, the count used by TrimExtraRows must shrink
        // with it: an entry of "3" becomes "2" when row 3 is deleted. Entries are zero-based while
        // frame numbers start at 1, and "*" marks a frame without a count.
        if (k >= 0 && k < newmaxrows.size() && newmaxrows[k] != QLatin1String("*") && newmaxrows[k].toInt() == r)
            newmaxrows[k] = QString::number(r - 1);
        return;
    }
    TValidate& v = *DbCall->Validate;
    QString name;
    try {
        for (int i = frm.StartIndex; i >= 0 && i < frm.StartIndex + frm.FieldCount && i < int(sd.flds.size()); ++i) {
            TFld* f = sd.flds[size_t(i)].get();
            name = f->FieldName;
            // Generated numbers do not come from the incoming row; ProcessAutogenFields draws them
            // just before the save, so at this point an empty one is no error.
            if (SameText(f->ModeofEntry, QStringLiteral("autogenerate")) || SameText(f->DataType, QStringLiteral("i")))
                continue;
            // Cleared for each field, since the text is read after the call and one left by the
            // previous field would be blamed on this one. A refusal that leaves no text is not
            // reported.
            v.ErrorStr.clear();
            if (v.RapidPrepareField(RapidFieldFor(i), r))
                continue;
            if (v.ErrorStr.isEmpty())
                continue;
            // A key value that is already stored is how a record to update is recognised (see
            // GetRecIdUsingKeyField), so the duplicate message is not an error on the key field.
            // On other fields it still is.
            if (v.ErrorStr.contains(QLatin1String("Duplicate values are not allowed"))
                && LowerCase(f->FieldName) == LowerCase(pField))
                continue;
            // An entry reads like "(Rowno.2 qty: message) ". The row number and field name also
            // keep equal messages from different rows apart, as AddUploadError drops identical
            // texts.
            AddUploadError(QStringLiteral("(Rowno.") + QString::number(r) + u' ' + f->FieldName + QStringLiteral(": ")
                           + v.ErrorStr + QStringLiteral(") "));
        }
    } catch (const std::exception& e) {
        // The name is declared outside the try block so that the message can tell which field was
        // being prepared when the exception came.
        throw EQvError(ErrorMessage(e) + QStringLiteral(" fieldname ") + name + QStringLiteral(" rowno ")
                       + QString::number(r) + QStringLiteral(" Thread id = ") + Start_ThreadID);
    }
}

// Decides the fate of one validated transaction. A transaction with errors is saved only in
// process-with-error mode. Its statements and map updates first collect in lists and move to the
// spool when everything has succeeded, so a failure on the way leaves nothing of it in the spool.
void TImport::PostRapidTrans(const QString& KeyValue, double RecId)
{
    TStructDef& sd = *DbCall->structdef;
    bUpdatedRec = false;
    if (ImpProcessMode == pmProcessWithError || UploadDataErr.isEmpty()) {
        bool save = true;
        // A key field together with a found record id means an update, where surplus grid rows are
        // removed. Otherwise the transaction is an insert and needs its generated numbers first.
        // TrimExtraRows is also what sets bUpdatedRec, on which the counts below depend.
        if (!pField.isEmpty() && RecId > 0)
            TrimExtraRows();
        else {
            QString autogen;
            ProcessAutogenFields(autogen);
            // A number that could not be given is an error of the transaction, not a save with
            // an empty number.
            if (!autogen.isEmpty()) {
                AddUploadError(Trim(autogen));
                save = ImpProcessMode == pmProcessWithError;
            }
        }
        if (save) {
            // The CSV rows the save adds are taken back when the transaction fails after it.
            std::vector<int> csvCounts;
            if (sd.RapidDataList)
                for (const auto& rec : *sd.RapidDataList)
                    csvCounts.push_back(rec->FldVals->Count());
            sd.RapidSaveRow();
            QString T;
            try {
                // Runs after RapidSaveRow because the genmaps need the id of the record just
                // saved. Their failure is kept in T rather than thrown on, so the undo below
                // handles genmap and master-detail failures in one place.
                if (RapidProvideLink) {
                    RapidProvideLink->Modify = bUpdatedRec;
                    RapidProvideLink->pFieldValue = KeyValue;
                    RapidProvideLink->SaveLinkTrans(sd.LastSavedRecordid);
                    if (RapidProvideLink->ValidationFailed)
                        throw EQvError(QStringLiteral("Validation error in genMap"));
                }
            } catch (const std::exception& e) {
                T = ErrorMessage(e);
            }
            // After a failed genmap the master-detail update is tried only in process-with-error
            // mode, and its message is then joined to the first one.
            if (MdMap && (T.isEmpty() || ImpProcessMode == pmProcessWithError)) {
                try {
                    MdMap->DoUpdate();
                } catch (const std::exception& e) {
                    T = Trim(T + u' ' + ErrorMessage(e));
                }
            }
            if (!T.isEmpty()) {
                AddUploadError(T);
                if (sd.RapidDataList) {
                    for (size_t k = 0; k < sd.RapidDataList->size(); ++k) {
                        TStringList& vals = *(*sd.RapidDataList)[k]->FldVals;
                        // Lists go back to their counts from before the save: one that held 5 rows
                        // and now holds 7 loses the last two. A list that did not exist at that
                        // time is emptied.
                        const int keep = k < csvCounts.size() ? csvCounts[k] : 0;
                        while (vals.Count() > keep)
                            vals.Delete(vals.Count() - 1);
                    }
                }
            } else {
                if (bUpdatedRec)
                    ++UpdCnt;
                else
                    ++InsCnt;
                // The structure's own statements go first and those of the maps follow. EndGroup
                // then closes them as one group with the key, record id and row number, so it must
                // come after the last Add.
                for (int k = 0; k < sd.QueryStrList->Count(); ++k)
                    RapidSpool->Add(sd.QueryStrList->Strings(k));
                if (MdMap && MdMap->DataQryStr)
                    for (int k = 0; k < MdMap->DataQryStr->Count(); ++k)
                        RapidSpool->Add(MdMap->DataQryStr->Strings(k));
                RapidSpool->EndGroup(KeyValue, sd.LastSavedRecordid, iTmpTblRowno);
                // Decided: its rows go to the run's files now, not held to the end of the share.
                if (StoreAsCsv && sd.RapidDataList)
                    WriteRapidRows(*sd.RapidDataList);
            }
            // The map object serves later transactions too; statements left in it would be spooled
            // again under the next key.
            if (MdMap && MdMap->DataQryStr)
                MdMap->DataQryStr->Clear();
        }
    }
    // Also reached after a successful save when validation errors were let through. Such a
    // transaction is counted above in InsCnt or UpdCnt and here again among the failed ones and
    // those with errors.
    if (!UploadDataErr.isEmpty()) {
        ++FailedCount;
        double recid = 0;
        if (ImpProcessMode == pmProcessWithError) {
            recid = sd.LastSavedRecordid;
            if (bUpdatedRec)
                ++UpdCntWithErr;
            else
                ++InsCntWithErr;
        }
        UpdateIntoQvFailedRecords(fTransType, KeyValue, Trim(UploadErrText()), recid, QString(), QString(), 0);
    }
    // Emptied whether the transaction was saved or refused, since the spool takes the whole list
    // each time.
    sd.QueryStrList->Clear();
}

// Puts the collected errors into row 1 of the qvuploadstatus field, for structures that have one.
// It changes the row store only, so the text becomes part of the record when it is called before
// the save.
void TImport::SetUploadStatus()
{
    if (UploadDataErr.isEmpty())
        return;
    const int idx = CachedFieldIndex(QStringLiteral("qvuploadstatus"));
    TStructDef& sd = *DbCall->structdef;
    if (idx >= 0 && idx < int(sd.flds.size()))
        SubmitFieldValue(sd.flds[size_t(idx)].get(), 1, Trim(UploadErrText()));
}

// Finds the stored record whose key field has the given value. It returns 0 when there is no
// match, when the field is unknown or when a date key is empty, and PostRapidTrans treats 0 as an
// insert. If several records match, the first one returned is used.
double TImport::GetRecIdUsingKeyField(const QString& KeyValue)
{
    Trace(QStringLiteral("GetRecIdUsingKeyField starts"));
    double result = 0;
    TStructDef& sd = *DbCall->structdef;
    const int idx = CachedFieldIndex(pField);
    if (idx >= 0 && idx < int(sd.flds.size())) {
        TFld* f = sd.flds[size_t(idx)].get();
        const bool date = LowerCase(f->DataType.left(1)) == QLatin1String("d");
        if (!(KeyValue.isEmpty() && date)) {
            const QString t = f->Tablename;
            // Table, prefix and field names become part of the statement text and are checked
            // first; the key value is bound as a parameter.
            CheckName(t, QStringLiteral("table"));
            CheckSchemaPrefix(sd.companyname);
            CheckName(pField, QStringLiteral("primary field"));
            if (!QTemp)
                QTemp.reset(qvp->dbm->GetXDS(nullptr));
            QTemp->close();
            QTemp->SetBuffered(true);
            // The id column is the table name followed by "id": for table item and key field code,
            // with no prefix, the text is "Select itemid from item where code=:v".
            QTemp->CDS->SetCommandText(QStringLiteral("Select ") + t + QStringLiteral("id from ") + sd.companyname + t
                                       + QStringLiteral(" where ") + pField + QStringLiteral("=:v"));
            QTemp->AssignParam(0, KeyValue, date ? QStringLiteral("d") : QStringLiteral("c"));
            QTemp->open();
            if (!QTemp->CDS->IsEmpty()) {
                QTemp->CDS->First();
                result = QTemp->CDS->Fields(0)->AsFloat();
            }
            QTemp->close();
        }
    }
    Trace(QStringLiteral("GetRecIdUsingKeyField ends"));
    return result;
}

// Makes one entry per character of gridstring: "t" in either case starts a row count at 0, and
// other characters give "*". For "FTT" the list is "*", "0", "0", and the entry of a frame is at
// FrameNo - 1.
void TImport::InitMaxRows()
{
    newmaxrows.clear();
    for (QChar c : LowerCase(Trim(DbCall->structdef->gridstring)))
        newmaxrows << (c == u't' ? QStringLiteral("0") : QStringLiteral("*"));
}

// Cuts the grid rows beyond the count that came in for an existing record, then has the structure
// delete the stored rows that are left over. It also moves the transaction from the inserted count
// to the updated count.
void TImport::TrimExtraRows()
{
    Trace(QStringLiteral("TrimExtraRows starts"));
    --sucLine;
    ++updLine;
    bUpdatedRec = true;
    TStructDef& sd = *DbCall->structdef;
    for (const auto& f : sd.flds) {
        if (!f->AsGrid)
            continue;
        const int k = f->FrameNo - 1;
        // Text that is not a number converts to 0, so a "*" frame is left alone, and so is a grid
        // whose count is 0. With a count of 2 and five values, the last three are removed.
        const int n = k >= 0 && k < newmaxrows.size() ? newmaxrows[k].toInt() : 0;
        if (n <= 0)
            continue;
        // The record ids go with the rows: an id still in the current list is a row kept, so the
        // delete of the stored row would never be issued.
        while (f->FieldValList->Count() > n) {
            f->FieldValList->Delete(f->FieldValList->Count() - 1);
            if (f->IDValList->Count() > n)
                f->IDValList->Delete(f->IDValList->Count() - 1);
            if (f->RecIDList->Count() > n)
                f->RecIDList->Delete(f->RecIDList->Count() - 1);
        }
        if (const pfrm fr = sd.FrameOfNo(f->FrameNo); fr && fr->Rowcount > n)
            fr->Rowcount = n;
    }
    // Must follow the loop: the shortened lists are what tell it which rows are gone.
    sd.DeleteExtraRows();
    statupd = true;
    Trace(QStringLiteral("TrimExtraRows ends"));
}

// Draws numbers for the generated fields that are still empty, for row 1. A refused draw is added
// to ErrText and the loop goes on, so all refusals are reported together; an exception stops it
// after the rollback.
void TImport::ProcessAutogenFields(QString& ErrText)
{
    ErrText.clear();
    Trace(QStringLiteral("ProcessAutogenFields starts"));
    TStructDef& sd = *DbCall->structdef;
    TValidate& v = *DbCall->Validate;
    if (sd.AutogenFields)
        for (int k = 0; k < sd.AutogenFields->Count(); ++k) {
            bool ok = false;
            const int idx = sd.AutogenFields->ValueFromIndex(k).toInt(&ok);
            if (!ok || idx < 0 || idx >= int(sd.flds.size()))
                continue;
            TFld* f = sd.flds[size_t(idx)].get();
            if (!f->FieldValue.isEmpty())
                continue;
            v.ErrorStr.clear();
            // The sequence row stays locked from the draw to its update: workers drawing at the
            // same time never get the same number.
            TDBManager& dbm = *qvp->dbm;
            // A transaction is opened only when none is running, and only that one is ended here.
            // Its commit releases the sequence row right after the draw, so a number drawn this
            // way stays used even if the save fails later. Inside a caller's transaction the lock
            // lasts until the caller ends it.
            const bool own = !dbm.InTransaction();
            if (own)
                dbm.StartTransaction(gf().connectionname);
            bool prepared = false;
            try {
                prepared = v.RapidPrepareField(f->FieldName, 1);
                if (own)
                    dbm.Commit(gf().connectionname);
            } catch (...) {
                if (own)
                    dbm.RollBack(gf().connectionname);
                throw;
            }
            // A field that was prepared and has a value is accepted even when a message was left;
            // an empty value with a message is a failure.
            if (!prepared || (f->FieldValue.isEmpty() && !v.ErrorStr.isEmpty()))
                ErrText += QStringLiteral("(Error in ") + f->FieldName + QStringLiteral(": ") + v.ErrorStr
                           + QStringLiteral(") ");
        }
    Trace(QStringLiteral("ProcessAutogenFields ends"));
}

// Sets up the map objects on the first call; an existing MdMap is the sign that this has been
// done. One TMDMap is shared by the source structure, the genmap link and the targets, so that
// their updates gather in one object. The others hold it as a plain pointer, and it has to outlive
// them.
void TImport::CreateRapidMapObjects()
{
    if (MdMap)
        return;
    TStructDef* sd = DbCall->structdef.get();
    MdMap = std::make_unique<TMDMap>();
    MdMap->LoadDef(sd);
    DbCall->StoreData->MDMap = MdMap.get();
    MdMap->WorkFlow.clear();
    MdMap->SetInitOld = true;
    RapidProvideLink = std::make_unique<TRapidProvideLink>(sd);
    RapidProvideLink->ParentStoreData = DbCall->StoreData.get();
    if (DbCall->GenMapIds)
        for (int k = 0; k < DbCall->GenMapIds->Count(); ++k)
            RapidProvideLink->SelectedList << DbCall->GenMapIds->Strings(k);
    if (!Trim(DbCall->ExcludeMapIds).isEmpty())
        RapidProvideLink->ExcludeMapIds = DbCall->ExcludeMapIds.split(u',', Qt::SkipEmptyParts);
    RapidProvideLink->WorkFlow = QStringLiteral("approve");
    RapidProvideLink->UpdateIntoQvFailedRecords = [this](const QString& t, const QString& k, const QString& s,
                                                         double r, const QString& m, const QString& p, double pr) {
        UpdateIntoQvFailedRecords(t, k, s, r, m, p, pr);
    };
    RapidProvideLink->ImpProcessMode = TImpProcessMode(ImpProcessMode);
    // The targets' rows are written as statements: CSV row data of a target would reach no table.
    RapidProvideLink->bStoreDataAsCSVFile = false;
    QStringList loaded;
    for (const auto& rec : RapidProvideLink->StoreDataList) {
        if (loaded.contains(LowerCase(rec->TargetTransId)))
            continue;
        loaded << LowerCase(rec->TargetTransId);
        if (rec->Struct)
            MdMap->LoadDef(rec->Struct.get());
        if (rec->StoreData)
            rec->StoreData->MDMap = MdMap.get();
    }
    // Set after the loop so that the shared map works on the source structure, whatever loading
    // the targets' definitions did.
    MdMap->sdef = sd;
    RapidProvideLink->MDMap = MdMap.get();
}

// Hands the current transaction to the map object, whose DoUpdate is later run by PostRapidTrans.
// The callbacks read the structure when they are called, not a copy taken here, so its rows must
// still be those of this transaction at that time. Does nothing until CreateRapidMapObjects has
// run.
void TImport::SubmitRapidMDMap()
{
    if (!MdMap)
        return;
    TStructDef* sd = DbCall->structdef.get();
    MdMap->GetFieldData = [sd](const QString& n, int r, TFieldData* d) { sd->GetFieldData(n, r, d); };
    MdMap->GetRowCount = [sd](int f) { return sd->GetRowCount(f); };
    MdMap->NewTrans = sd->NewTrans;
    MdMap->ForRapidImport = true;
    MdMap->Submit(sd->Transid, false);
}
