// The bulk row store as the platform evaluator reads it: its field records are this structure's
// TFld records, so each accessor is the row store's own.

#include "uStructDef.h"

QString TStructDef::GetFieldValue(TEvalFld* fld, int RowNo)
{
    // Every field record of this structure is a TFld.
    return GetFieldValue(static_cast<pFld>(fld), RowNo);
}

void TStructDef::SetFieldValue(TEvalFld* fld, int RowNo, const QString& FVal, const QString& FOldVal,
                               double IdValue, double OldIdValue, double Recordid)
{
    SetFieldValue(static_cast<pFld>(fld), RowNo, FVal, FOldVal, IdValue, OldIdValue, Recordid);
}

QStringList TStructDef::GetFrameTables() const
{
    QStringList tables;
    for (const auto& f : frames)
        tables << f->TableName;
    return tables;
}
