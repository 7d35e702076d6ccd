// The rapid path of the validator: one field of a record held in the definition's row store,
// and the pass over a whole record held there.
#include "uValidate.h"

#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uStoreData.h"
#include "uStructDef.h"

#include <vector>

namespace {

bool IsNumberField(const TFld& f)
{
    return f.DataType.startsWith(QLatin1Char('n'), Qt::CaseInsensitive);
}

} // namespace

bool TValidate::RapidPrepareField(const QString& FieldName, int RowNo)
{
    return RapidPrepareField(sdef ? sdef->GetField(FieldName) : nullptr, RowNo);
}

bool TValidate::RapidPrepareField(pFld fd, int RowNo)
{
    if (!fd)
        return true;
    const int row = fd->AsGrid ? RowNo : 1;
    // Every field of every row of a bulk save passes here: the field is sdef's own, so its
    // value is read through it and not found again by its name.
    sdef->tmpfld = fd;
    QString value;
    if (fd->EnterFieldProc) {
        // The entry routines keep their value in the store and the evaluator: the store's value
        // wins where it holds one.
        if (fd->AcceptEntryOf == this && fd->AcceptEntryFor == fd) {
            // What the accept entry does, without the call.
            Register(fd, GetValue(fd, fd->FieldName, row));
        } else if (!fd->EnterFieldProc(row, Trim(sdef->GetFieldValue(fd, row)).isEmpty())) {
            if (ErrorStr.isEmpty())
                ErrorStr = fd->FieldName + QStringLiteral(" is not valid");
            return false;
        }
        if (fStoreData && fStoreData->GetFieldIndex(fd->FieldName, row) >= 0)
            value = fStoreData->GetFieldValue(fd->FieldName, row);
        else
            value = Parser->GetVarValueAt(fd->Parser_Idx, fd->FieldName);
    } else if (fd->Exprn >= 0) {
        if (!Parser->EvalPrepared(fd->Exprn)) {
            ErrorStr = fd->FieldName + QStringLiteral(": ") + Parser->ErrorMsg;
            return false;
        }
        value = Parser->Value;
    } else
        value = sdef->GetFieldValue(fd, row);
    // A number of a field with decimals is kept with them, as a form shows and saves it.
    if (IsNumberField(*fd) && fd->Dec > 0 && !Trim(value).isEmpty() && qvp && qvp->dbm && qvp->dbm->gf)
        value = qvp->dbm->gf->FormatValue(Trim(value), fd->Dec);
    sdef->SetFieldValue(fd, row, value, QString(), 0, 0, 0);
    Register(fd, value);
    if (Validation)
        return CheckFieldValue(fd, row, GetValue(fd, fd->FieldName, row));
    return true;
}

bool TValidate::RapidFillAndValidate(bool TrimEmptyRows)
{
    ErrorStr.clear();
    if (!sdef)
        throw EQvError(QStringLiteral("The validator has no structure"));
    for (const auto& frm : sdef->frames) {
        const int frameNo = frm->FrameNo;
        std::vector<TFld*> fields;
        for (const auto& f : sdef->flds)
            if (f->FrameNo == frameNo)
                fields.push_back(f.get());
        if (frm->AsGrid && TrimEmptyRows) {
            for (int row = sdef->GetRowCount(frameNo); row >= 1; --row) {
                bool any = false;
                for (TFld* f : fields)
                    if (!Trim(sdef->GetFieldValue(f, row)).isEmpty()) {
                        any = true;
                        break;
                    }
                if (any)
                    break;
                sdef->DeleteRow(frameNo, row);
            }
        }
        const int rows = frm->AsGrid ? sdef->GetRowCount(frameNo) : 1;
        for (int row = 1; row <= rows; ++row) {
            Parser->RegisterVar(QStringLiteral("activerow"), QLatin1Char('n'), IntToStr(row));
            ActualRowNo = row;
            // The whole row is known before any field of it is computed or checked.
            for (TFld* f : fields)
                Register(f, sdef->GetFieldValue(f, row));
            for (TFld* f : fields)
                if (!RapidPrepareField(f->FieldName, row)) {
                    Trace(QStringLiteral("Validate failed : ") + ErrorStr);
                    return false;
                }
        }
    }
    return true;
}
