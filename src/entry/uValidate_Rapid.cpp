// The rapid path of the validator: one field of a record held in the definition's row store.
#include "uValidate.h"

#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "uStoreData.h"
#include "uStructDef.h"

bool TValidate::RapidPrepareField(const QString& FieldName, int RowNo)
{
    const pFld fd = sdef ? sdef->GetField(FieldName) : nullptr;
    if (!fd)
        return true;
    const int row = fd->AsGrid ? RowNo : 1;
    QString value = sdef->GetFieldValue(fd->FieldName, row);
    if (fd->EnterFieldProc) {
        // The entry routines keep their value in the store and the evaluator: the store's value
        // wins where it holds one.
        if (!fd->EnterFieldProc(row, Trim(value).isEmpty())) {
            if (ErrorStr.isEmpty())
                ErrorStr = fd->FieldName + QStringLiteral(" is not valid");
            return false;
        }
        if (fStoreData && fStoreData->GetFieldIndex(fd->FieldName, row) >= 0)
            value = fStoreData->GetFieldValue(fd->FieldName, row);
        else
            value = Parser->GetVarValue(fd->FieldName);
    } else if (fd->Exprn >= 0) {
        if (!Parser->EvalPrepared(fd->Exprn)) {
            ErrorStr = fd->FieldName + QStringLiteral(": ") + Parser->ErrorMsg;
            return false;
        }
        value = Parser->Value;
    }
    sdef->SetFieldValue(fd, row, value, QString(), 0, 0, 0);
    Register(fd, value);
    if (Validation)
        return CheckField(fd, row);
    return true;
}
