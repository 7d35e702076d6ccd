// The rows of a pop-up frame that belong to a parent row, and the evaluator's access to them.
#include "uDbCall.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "TextUtils.h"
#include "uGeneralFunctions.h"
#include "uDBManager.h"
#include "uStoreData.h"
#include "uStructDef.h"
#include "uQvProvider.h"
#include "uValidate.h"
#include "uXDS.h"

QString TDbCall::PadDecimals(const TFld& fld, const QString& value)
{
    QString v = Trim(value);
    if (v.isEmpty())
        v = QStringLiteral("0");
    if (fld.Dec <= 0)
        return v;
    // A stored value is written as the display writes it, and so is its padding: the parent
    // value is read back with the display's settings.
    const QChar mark = FormatSettings().DecimalSeparator;
    const qsizetype point = v.indexOf(mark);
    if (point < 0)
        return v + mark + QString(fld.Dec, QLatin1Char('0'));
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

// ---- Pop grids and the refresh of dependent fields ---------------------------------------------

int TDbCall::PopAtThisField(TFld* fd)
{
    for (const auto& pg : structdef->popgrids)
        if (pg->PopAt == fd->orderno)
            return pg->FrameNo;
    return -1;
}

bool TDbCall::DoPopup(int FrameNo, int RowNo)
{
    TPopgrid* pg = nullptr;
    for (const auto& p : structdef->popgrids)
        if (p->FrameNo == FrameNo) {
            pg = p.get();
            break;
        }
    if (!pg)
        return false;
    Trace(QStringLiteral("Refresh popup ") + IntToStr(FrameNo) + QStringLiteral(" Parent row ") + IntToStr(RowNo));
    const pfrm frm = structdef->FrameOfNo(FrameNo);
    if (pg->FirmBind) {
        const bool result = Validate->FillPopupAll(FrameNo, RowNo);
        if (frm)
            frm->HasDataRows = true;
        return result;
    }
    if (!Validate->IsParentFieldsBound(FrameNo, RowNo))
        return false;
    const bool result = Validate->PopupAutoFill(pg, RowNo);
    if (frm)
        frm->HasDataRows = result;
    return result;
}

namespace {

QString Key4(int n)
{
    return IntToStr(n).rightJustified(4, QLatin1Char('0'));
}

} // namespace

void TDbCall::RefreshGridDependents(TFrm* fm)
{
    if (GridDependentFields.isEmpty())
        GridDependentFields = QStringLiteral(",");
    QStringList sorted;
    for (const pFld p : FrameFields(*fm)) {
        if (!p->Dependents)
            continue;
        for (int i = 0; i < p->Dependents->Count(); ++i) {
            const QString name = p->Dependents->Strings(i);
            const pFld d = structdef->GetField(name);
            if (!d || d->FrameNo == p->FrameNo
                || GridDependentFields.contains(QLatin1Char(',') + name + QLatin1Char(',')))
                continue;
            GridDependentFields += name + QLatin1Char(',');
            QString key;
            if (d->PopIndex < 0) {
                key = Key4(d->FrameNo) + Key4(d->orderno) + QStringLiteral("0000");
            } else {
                const int popAt = d->PopIndex < int(structdef->popgrids.size())
                                      ? structdef->popgrids[size_t(d->PopIndex)]->PopAt
                                      : 0;
                key = Key4(p->FrameNo) + Key4(popAt) + Key4(d->orderno);
            }
            sorted << key + d->FieldName;
        }
    }
    GridDependentFields.remove(0, 1);
    if (GridDependentFields.isEmpty())
        return;
    sorted.sort();
    for (QString& s : sorted)
        s.remove(0, 12);
    TStringList list;
    for (const QString& s : sorted)
        list.Add(s);
    GridDependentFields = list.CommaText();
}

void TDbCall::RefreshGridRowDependents(TFrm*, TFld* fd)
{
    if (GridDependentFields.isEmpty())
        GridDependentFields = QStringLiteral(",");
    if (fd->Dependents)
        for (int i = 0; i < fd->Dependents->Count(); ++i) {
            const QString name = fd->Dependents->Strings(i);
            const QChar type = i < fd->DependentTypes.size() ? fd->DependentTypes.at(i) : QChar();
            Trace(QStringLiteral("Refreshing ") + name + QStringLiteral(" Type ") + QString(type));
            if (type == QLatin1Char('d') || type == QLatin1Char('g'))
                continue;
            const pFld d = structdef->GetField(name);
            if (!d || d->FrameNo == fd->FrameNo)
                continue;
            if (!GridDependentFields.contains(QLatin1Char(',') + name + QLatin1Char(',')))
                GridDependentFields += name + QLatin1Char(',');
        }
    GridDependentFields = GridDependentFields.mid(1);
    GridDependentFields.chop(1);
}

QString TDbCall::RefreshField(const QString& FldName, int RowNo)
{
    if (RowNo < 0)
        return QString();
    const pFld fd = structdef->GetField(FldName);
    if (!fd)
        return QString();
    if (fd->AsGrid) {
        if (RowNo > 0) {
            Validate->RefreshField(fd, RowNo, false);
        } else {
            for (int r = 1; r <= StoreData->GetRowCount(fd->FrameNo); ++r) {
                Validate->RegRow(fd->FrameNo, r);
                Validate->RefreshField(fd, r, false);
            }
        }
    } else if (RowNo <= 1) {
        Validate->RefreshField(fd, 1, false);
    }
    return QString();
}

void TDbCall::RefreshFrame(int FrmNo)
{
    Trace(QStringLiteral("Refresh frame : ") + IntToStr(FrmNo));
    const int n = StoreData->RowCount(FrmNo);
    if (n <= 0)
        return;
    const TFrm& frm = *structdef->frames.at(size_t(FrmNo - 1));
    const std::vector<pFld> fields = FrameFields(frm);
    for (int r = 1; r <= n; ++r) {
        Validate->RegRow(FrmNo, r);
        for (const pFld fd : fields) {
            // Saved numbers never change.
            if (SameText(fd->ModeofEntry, QStringLiteral("autogenerate")) && StoreData->LastSavedRecordId != 0)
                continue;
            Validate->RegRow(fd->FrameNo, r);
            Validate->RefreshField(fd, r, false);
        }
    }
}

QString TDbCall::ValidateFrame(int fno)
{
    const TFrm& frm = *structdef->frames.at(size_t(fno - 1));
    if (!frm.AsGrid)
        return QString();
    const std::vector<pFld> fields = FrameFields(frm);
    for (int r = 1; r <= StoreData->GetRowCount(fno); ++r) {
        Validate->RegRow(fno, r);
        Validate->ActualRowNo = r;
        for (const pFld fd : fields) {
            Validate->EnterField(fd->FieldName, r);
            const QString v = StoreData->GetFieldValue(fd->FieldName, r);
            Validate->ExitField(fd->FieldName, r, v, 0);
            // A numeric entry holding 0 is dropped from the store.
            const int index = StoreData->GetFieldIndex(fd->FieldName, r);
            if (index < 0)
                continue;
            const TFieldRec& e = *StoreData->FieldList[size_t(index)];
            if (LowerCase(e.DataType) == QLatin1String("n") && !Trim(e.Value).isEmpty() && StrToFloat(e.Value) == 0) {
                StoreData->FieldList.erase(StoreData->FieldList.begin() + index);
                StoreData->AfterSort();
            }
        }
    }
    return QString();
}

void TDbCall::FillOnLoad(const QString& SQLText)
{
    Trace(QStringLiteral("Executing FillOnLoad"));
    std::unique_ptr<TXDS> q(qvprovider->dbm->GetXDS(nullptr));
    try {
        q->SetBuffered(true);
        q->CDS->SetCommandText(SQLText);
        Validate->DynamicSQL = SQLText;
        // The parameters take the evaluator's values of the variables of their names.
        Validate->QueryOpen(q.get(), 1);
        int row = 0;
        if (q->CDS->RecordCount() > 0)
            for (q->CDS->First(); !q->CDS->Eof(); q->CDS->Next()) {
                ++row;
                for (int c = 0; c < q->CDS->FieldCount(); ++c) {
                    const TField* col = q->CDS->Fields(c);
                    StoreData->SubmitValue(col->FieldName(), row, col->AsString(), QString(), 0, 0, 0);
                    if (row == 1)
                        Validate->FillOnLoadFlds->Add(col->FieldName());
                }
            }
        q->close();
    } catch (const std::exception& e) {
        q->close();
        throw EQvError(ErrorMessage(e));
    }
    Trace(QStringLiteral("FillOnLoad completed"));
}

std::unique_ptr<TStringList> TDbCall::GetFieldDataRows()
{
    auto out = std::make_unique<TStringList>();
    for (const auto& f : structdef->flds)
        out->Add(f->DataRows ? std::as_const(f->DataRows)->CommaText() : QString());
    return out;
}

void TDbCall::SetFieldDataRows(TStringList* rows)
{
    for (size_t i = 0; i < structdef->flds.size() && int(i) < rows->Count(); ++i)
        if (structdef->flds[i]->DataRows)
            structdef->flds[i]->DataRows->SetCommaText(rows->Strings(int(i)));
}
