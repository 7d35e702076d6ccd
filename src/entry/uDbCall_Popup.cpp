// The rows of a pop-up frame that belong to a parent row, and the evaluator's access to them.
#include "uDbCall.h"

#include "Format.h"
#include "StringList.h"
#include "TextUtils.h"
#include "uGeneralFunctions.h"
#include "uDBManager.h"
#include "uStoreData.h"
#include "uStructDef.h"

QString TDbCall::PadDecimals(const TFld& fld, const QString& value)
{
    QString v = Trim(value);
    if (v.isEmpty())
        v = QStringLiteral("0");
    if (fld.Dec <= 0)
        return v;
    const qsizetype point = v.indexOf(QLatin1Char('.'));
    if (point < 0)
        return v + QLatin1Char('.') + QString(fld.Dec, QLatin1Char('0'));
    const qsizetype digits = v.size() - point - 1;
    return digits < fld.Dec ? v + QString(fld.Dec - digits, QLatin1Char('0')) : v;
}

void TDbCall::GetParentValue(int popindex, int rowno, TStringList* sList)
{
    Trace(QStringLiteral("Getting values of parent fields"));
    sList->Clear();
    if (popindex < 0 || popindex >= int(structdef->popgrids.size()))
        return;
    const TPopgrid& pg = *structdef->popgrids[size_t(popindex)];
    for (const QString& item : pg.ParentField.split(QLatin1Char(','))) {
        const QString p = Trim(item);
        if (p.isEmpty())
            break;
        QString n = QStringLiteral("sub") + IntToStr(pg.FrameNo) + QLatin1Char('_') + p;
        const pFld sub = structdef->GetField(n);
        if (sub)
            n = sub->FieldName;
        QString v = StoreData->GetFieldValue(p, rowno);
        if (sub && LowerCase(sub->DataType) == QLatin1String("n"))
            v = PadDecimals(*sub, v);
        sList->Add(n + QLatin1Char('=') + v);
        Trace(QStringLiteral("Gettin parent value - ") + n + QLatin1Char('=') + v);
    }
}

QString TDbCall::GetActualRows(int popindex, TStringList* PList)
{
    Trace(QStringLiteral("Getting acutalrows of popupform"));
    if (popindex < 0 || popindex >= int(structdef->popgrids.size()) || PList->Count() == 0)
        return QString();
    const int frame = structdef->popgrids[size_t(popindex)]->FrameNo;
    QStringList rows;
    for (int r = 1; r <= StoreData->GetRowCount(frame); ++r) {
        bool match = true;
        for (int i = 0; i < PList->Count() && match; ++i) {
            const QString name = PList->Names(i);
            const QString want = PList->ValueFromIndex(i);
            const QString have = StoreData->GetFieldValue(name, r);
            const pFld fd = structdef->GetField(name);
            if (fd && LowerCase(fd->DataType) == QLatin1String("n"))
                match = StrToFloat(Trim(have).isEmpty() ? QStringLiteral("0") : have)
                        == StrToFloat(Trim(want).isEmpty() ? QStringLiteral("0") : want);
            else
                match = have == want;
        }
        if (match)
            rows << IntToStr(r);
    }
    return rows.join(QLatin1Char(','));
}

QStringList TDbCall::RowsOfParent(const QString& Fieldname, int ParentRowNo, int& frame)
{
    frame = -1;
    const pFld fd = structdef->GetField(Fieldname);
    const pfrm frm = fd ? structdef->FrameOfNo(fd->FrameNo) : nullptr;
    if (!frm || frm->PopIndex == -1)
        return {};
    frame = frm->FrameNo;
    TStringList parents;
    GetParentValue(frm->PopIndex, ParentRowNo, &parents);
    const QString rows = GetActualRows(frm->PopIndex, &parents);
    return rows.isEmpty() ? QStringList() : rows.split(QLatin1Char(','));
}

QString TDbCall::GetSubValue(const QString& Fieldname, int RowNo, int ParentRowNo)
{
    int frame = -1;
    const QStringList rows = RowsOfParent(Fieldname, ParentRowNo, frame);
    if (rows.isEmpty() || RowNo < 1 || RowNo > rows.size())
        return QString();
    return StoreData->GetFieldValue(Fieldname, StrToInt(rows[RowNo - 1]));
}

int TDbCall::GetSubRow(const QString& Fieldname, const QString& FieldValue, int ParentRowNo)
{
    int frame = -1;
    const QStringList rows = RowsOfParent(Fieldname, ParentRowNo, frame);
    if (rows.isEmpty())
        return -1;
    const pFld fd = structdef->GetField(Fieldname);
    const bool number = fd && LowerCase(fd->DataType) == QLatin1String("n");
    TGeneralFunctions* gf = Dbm->gf;
    for (const auto& p : StoreData->FieldList)
        if (p->FrameNo == frame && p->RowNo != -1 && SameText(p->FieldName, Fieldname)
            && rows.contains(IntToStr(p->RowNo))) {
            const bool equal = number ? gf->strtofloatz(p->Value) == gf->strtofloatz(FieldValue) : p->Value == FieldValue;
            if (equal)
                return p->RowNo;
        }
    return -1;
}

double TDbCall::OnGetSubTotal(const QString& DetFldName, int ParentRowNo)
{
    int frame = -1;
    const QStringList rows = RowsOfParent(DetFldName, ParentRowNo, frame);
    TGeneralFunctions* gf = Dbm->gf;
    double sum = 0;
    for (const auto& p : StoreData->FieldList)
        if (p->FrameNo == frame && p->RowNo != -1 && SameText(p->FieldName, DetFldName)
            && rows.contains(Trim(IntToStr(p->RowNo))))
            sum += gf->strtofloatz(p->Value);
    return sum;
}

QString TDbCall::OnGetSubDelimitedStr(const QString& DetFldName, const QString& Delimiter, const QString& Quoted,
                                      int ParentRowNo)
{
    int frame = -1;
    const QStringList rows = RowsOfParent(DetFldName, ParentRowNo, frame);
    if (rows.isEmpty())
        return QString();
    const QString delimiter = Delimiter.isEmpty() ? QStringLiteral(",") : Delimiter;
    const bool quoted = SameText(Quoted, QStringLiteral("t"));
    QString out;
    for (const auto& p : StoreData->FieldList)
        if (p->FrameNo == frame && p->RowNo != -1 && SameText(p->FieldName, DetFldName)
            && rows.contains(IntToStr(p->RowNo))) {
            QString v = p->Value;
            if (quoted) {
                v.replace(QLatin1Char('\''), QStringLiteral("''"));
                v = QLatin1Char('\'') + v + QLatin1Char('\'');
            }
            out += v + delimiter;
        }
    if (!out.isEmpty()) {
        out.chop(delimiter.size());
        if (quoted)
            Dbm->gf->UsedQuotedStr = true;
    }
    return out;
}
