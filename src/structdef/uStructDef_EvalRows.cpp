// The bulk row store's accessors the platform evaluator reads: values and ids by row, a value
// stored into a row, and the structure's tables.

#include "uStructDef.h"

#include "Format.h"
#include "StringList.h"

namespace {

// Row entries are written and read in the general floating form of the program's default
// format settings, whatever the session's separators.
const TFormatSettings& RowFormat()
{
    static const TFormatSettings fs = TFormatSettings::Invariant();
    return fs;
}

QString RowNumber(double v)
{
    return FloatToStr(v, RowFormat());
}

bool IsRowEntry(const QString& entry, const QString& row)
{
    return entry.startsWith(row) && (entry.size() == row.size() || entry[row.size()] == u'=');
}

// The position of the row's entry ("row=..."), -1 when none. A row has one entry; rows set in
// order stand at their row's position, which is tried first.
int RowIndex(const TStringList& list, int RowNo)
{
    const QString row = QString::number(RowNo);
    if (RowNo >= 1 && RowNo <= list.Count() && IsRowEntry(list[RowNo - 1], row))
        return RowNo - 1;
    for (int i = 0; i < list.Count(); ++i)
        if (IsRowEntry(list[i], row))
            return i;
    return -1;
}

QString Entry(int RowNo, const QString& text)
{
    return QString::number(RowNo) + u'=' + text;
}

} // namespace

QString TStructDef::GetFieldValue(TEvalFld* fld, int RowNo)
{
    if (!fld)
        return QString();
    if (!fld->AsGrid)
        return fld->FieldValue;
    const int k = RowIndex(*fld->FieldValList, RowNo);
    return k < 0 ? QString() : fld->FieldValList->ValueFromIndex(k);
}

double TStructDef::GetIDValue(const QString& name, int RowNo)
{
    TFld* fld = GetField(name);
    tmpfld = fld;
    if (!fld)
        return 0;
    if (!fld->AsGrid)
        return fld->IDValue;
    const int k = RowIndex(*fld->IDValList, RowNo);
    if (k < 0)
        return 0;
    const QString text = fld->IDValList->ValueFromIndex(k);
    return text.isEmpty() ? 0 : StrToFloatDef(text, 0, RowFormat());
}

void TStructDef::SetFieldValue(TEvalFld* efld, int RowNo, const QString& FVal, const QString& FOldVal,
                               double IdValue, double OldIdValue, double Recordid)
{
    if (!efld)
        return;
    // Every field record of this structure is a TFld.
    TFld* fld = static_cast<TFld*>(efld);
    fld->FieldValue = FVal;
    fld->IDValue = IdValue;
    if (Loading) {
        fld->OldFieldValue = FOldVal;
        fld->OldIDValue = OldIdValue;
        fld->RecId = Recordid;
    }
    fld->ValueSubmitted = true;
    TFrm* frame = nullptr;
    for (const auto& f : frames)
        if (f->FrameNo == fld->FrameNo) {
            frame = f.get();
            break;
        }
    if (!fld->AsGrid) {
        if (frame)
            frame->Rowcount = 1;
        return;
    }
    const int k = RowIndex(*fld->FieldValList, RowNo);
    if (k < 0) {
        fld->FieldValList->Add(Entry(RowNo, FVal));
        fld->OldFieldValList->Add(Entry(RowNo, FOldVal));
        fld->IDValList->Add(Entry(RowNo, RowNumber(IdValue)));
        fld->OldIDValList->Add(Entry(RowNo, RowNumber(OldIdValue)));
        fld->RecIDList->Add(Entry(RowNo, RowNumber(Recordid)));
        fld->OldRecIDList->Add(Entry(RowNo, RowNumber(Recordid)));
    } else {
        fld->FieldValList->SetStrings(k, Entry(RowNo, FVal));
        fld->IDValList->SetStrings(k, Entry(RowNo, RowNumber(IdValue)));
        if (Loading) {
            auto Put = [&](TStringList& list, const QString& text) {
                if (k < list.Count())
                    list.SetStrings(k, Entry(RowNo, text));
            };
            Put(*fld->OldFieldValList, FOldVal);
            Put(*fld->OldIDValList, RowNumber(OldIdValue));
            Put(*fld->RecIDList, RowNumber(Recordid));
            Put(*fld->OldRecIDList, RowNumber(Recordid));
        }
    }
    if (frame && frame->Rowcount < fld->FieldValList->Count())
        frame->Rowcount = fld->FieldValList->Count();
}

QStringList TStructDef::GetFrameTables() const
{
    QStringList tables;
    for (const auto& f : frames)
        tables << f->TableName;
    return tables;
}
