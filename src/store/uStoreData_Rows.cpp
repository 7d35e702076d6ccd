// Rows, sub-form rows and record ids: inserting, appending and deleting grid rows in FieldList,
// counting them, and the link between frame rows and the records that hold them.
#include "uStoreData.h"
#include "uStoreDataPrivate.h"

#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "TextUtils.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uMDMap.h"
#include "uStructDef.h"
#include "uXDS.h"

#include <algorithm>

using namespace storedata;

namespace {

// Appends items to the line named name of a name=value list, or adds the line.
void AppendToLine(TStringList& list, const QString& name, const QString& items)
{
    const int k = list.IndexOfName(name);
    if (k < 0)
        list.Add(name + QLatin1Char('=') + items);
    else
        list.SetStrings(k, list.Strings(k) + items);
}

} // namespace

int TStoreData::ParentFrameOf(int FrameNo) const
{
    const int k = SubFrames->IndexOf(IntToStr(FrameNo));
    if (k < 0 || k >= SubFramesParent->Count())
        return 0;
    return StrToIntDef(Trim(SubFramesParent->Strings(k)), 0);
}

bool TStoreData::IsSubFrame(int FrameNo) const
{
    return SubFrames->IndexOf(IntToStr(FrameNo)) >= 0;
}

void TStoreData::SortFrameOrder()
{
    std::stable_sort(FieldList.begin(), FieldList.end(), [](const auto& a, const auto& b) {
        if (a->FrameNo != b->FrameNo)
            return a->FrameNo < b->FrameNo;
        if (a->RowNo != b->RowNo)
            return a->RowNo < b->RowNo;
        return a->Orders < b->Orders;
    });
    AfterSort();
}

void TStoreData::SortForWrite()
{
    SortWriteOrder();
}

void TStoreData::SortWriteOrder()
{
    const auto before = [](const auto& a, const auto& b) {
        if (a->PrimaryTable != b->PrimaryTable)
            return a->PrimaryTable < b->PrimaryTable;
        // Entries of one table mostly share its name's text.
        if (a->TableName.constData() != b->TableName.constData() || a->TableName.size() != b->TableName.size()) {
            const int t = QString::compare(a->TableName, b->TableName, Qt::CaseSensitive);
            if (t != 0)
                return t < 0;
        }
        if (a->RowNo != b->RowNo)
            return a->RowNo < b->RowNo;
        if (a->RecordId != b->RecordId)
            return a->RecordId < b->RecordId;
        return a->Orders < b->Orders;
    };
    // A list filled in write order (a whole submission appended row by row) is left as it is,
    // which is what a stable sort would give.
    if (!std::is_sorted(FieldList.begin(), FieldList.end(), before))
        std::stable_sort(FieldList.begin(), FieldList.end(), before);
    AfterSort();
}

void TStoreData::NoteInsertedRow(int FrameNo, int RowNo)
{
    if (RowNo == -1 || !GF()->IsService || depCall)
        return;
    const QString name = QStringLiteral("DC") + IntToStr(FrameNo);
    const QString item = QStringLiteral("i") + IntToStr(RowNo) + QLatin1Char(',');
    const int k = ins_del_rows->IndexOfName(name);
    if (k < 0) {
        ins_del_rows->Add(name + QLatin1Char('=') + item);
        return;
    }
    if (!(QLatin1Char(',') + ins_del_rows->ValueFromIndex(k)).contains(QLatin1Char(',') + item))
        ins_del_rows->SetStrings(k, ins_del_rows->Strings(k) + item);
}

void TStoreData::NoteDeletedRecordId(const QString& RecordIdText, const QString& FrameNoText)
{
    const QString name = QStringLiteral("DC") + FrameNoText;
    const int k = subgrid_del_recid_list->IndexOfName(name);
    if (k < 0) {
        subgrid_del_recid_list->Add(name + QLatin1Char('=') + RecordIdText + QLatin1Char(','));
        return;
    }
    // Whole items are compared: id 12 is not in a line that lists 112.
    const QStringList items = subgrid_del_recid_list->ValueFromIndex(k).split(QLatin1Char(','));
    if (!items.contains(RecordIdText))
        subgrid_del_recid_list->SetStrings(k, subgrid_del_recid_list->Strings(k) + RecordIdText + QLatin1Char(','));
}

void TStoreData::AttachMDMap(bool newTrans)
{
    MDMap->GetFieldData = [this](const QString& n, int r, TFieldData* d) { GetFieldData(n, r, d); };
    MDMap->GetRowCount = [this](int f) { return GetRowCount(f); };
    MDMap->NewTrans = newTrans;
}

void TStoreData::InsertRow(int FrameNo, int RowNo)
{
    bool moved = false;
    for (const auto& p : FieldList)
        if (p->FrameNo == FrameNo && p->RowNo >= RowNo) {
            ++p->RowNo;
            moved = true;
        }
    if (moved) {
        InvalidateIndex();
        NoteInsertedRow(FrameNo, RowNo);
    }
}

void TStoreData::AddGridRow(int FrameNo)
{
    int last = 0;
    for (const auto& p : FieldList)
        if (p->FrameNo == FrameNo)
            last = std::max(last, p->RowNo);
    const int start = structdef->GetFirstFieldIndex(FrameNo);
    if (start < 0)
        return;
    for (int i = start; i < int(structdef->flds.size()) && structdef->flds[size_t(i)]->FrameNo == FrameNo; ++i) {
        const pFld f = structdef->flds[size_t(i)].get();
        SetFieldValue(f->FieldName, f->DataType, f->Tablename, QString(), QString(), last + 1, 0, 0, FrameNo, 0,
                      f->SourceKey);
    }
}

void TStoreData::DeleteRow(int FrameNo, int Row)
{
    DoDeleteRow(FrameNo, Row, false, true);
}

void TStoreData::DeleteRow(int FrameNo, int Row, bool init)
{
    DoDeleteRow(FrameNo, Row, init, false);
}

void TStoreData::DoDeleteRow(int FrameNo, int Row, bool init, bool noteRows)
{
    if (MDMap) {
        AttachMDMap(NewTrans);
        if (GetFrameRowRecordId(FrameNo, Row) > 0)
            MDMap->DeleteRow(fTransType, FrameNo, Row);
    }
    SortFrameOrder();
    int subRows = 0, lastSubRow = -1;
    bool subSeen = false;
    QStringList reversed;
    QString subItems, subFrame;
    for (size_t i = 0; i < FieldList.size(); ++i) {
        TFieldRec& r = *FieldList[i];
        if (r.FrameNo == FrameNo && r.RowNo == Row) {
            r.OldRow = Row;
            r.RowNo = -1;
            NoteDeletedRecordId(FloatToStr(r.RecordId), IntToStr(FrameNo));
        } else if (r.FrameNo == FrameNo && r.RowNo > Row) {
            --r.RowNo;
        } else if (r.FrameNo != FrameNo && ParentFrameOf(r.FrameNo) == FrameNo) {
            if (r.ParentRowNo == Row && r.RowNo != -1) {
                if (!subSeen) {
                    subRows = GetSubFormRowCount(r.FrameNo, Row);
                    subSeen = true;
                }
                lastSubRow = r.RowNo;
                const QString rowText = IntToStr(r.RowNo);
                if (!reversed.contains(rowText)) {
                    if (MDMap && r.RecordId > 0)
                        MDMap->DeleteRow(fTransType, r.FrameNo, r.RowNo);
                    reversed << rowText;
                    subItems += QStringLiteral("d") + rowText + QLatin1Char(',');
                    subFrame = IntToStr(r.FrameNo);
                }
                r.OldRow = r.RowNo;
                r.RowNo = -1;
                r.OldParentRow = r.ParentRowNo;
                r.ParentRowNo = -1;
            } else if (r.ParentRowNo > Row) {
                --r.ParentRowNo;
            }
            if (lastSubRow != -1 && r.RowNo > lastSubRow)
                r.RowNo -= subRows;
        }
    }
    InvalidateIndex();
    if (!GF()->IsService)
        return;
    const QString line = QStringLiteral("DC") + IntToStr(FrameNo);
    if (noteRows) {
        AppendToLine(*ins_del_rows, line, QStringLiteral("d") + IntToStr(Row) + QLatin1Char(','));
        if (!subFrame.isEmpty())
            AppendToLine(*ins_del_rows, QStringLiteral("DC") + subFrame, subItems);
        return;
    }
    if (!init)
        return;
    for (const QString& frame : {IntToStr(FrameNo), subFrame}) {
        if (frame.isEmpty())
            continue;
        const QString refill = QStringLiteral("DC") + frame + QStringLiteral("=d*,");
        if (ins_del_rows->IndexOf(refill) < 0)
            ins_del_rows->Add(refill);
    }
}

void TStoreData::DeleteSubFormRow(int FrameNo, int ParentRow, int Row)
{
    for (const auto& p : FieldList) {
        if (p->FrameNo != FrameNo)
            continue;
        if (p->RowNo == Row && p->ParentRowNo == ParentRow) {
            p->OldRow = Row;
            p->RowNo = -1;
        } else if (p->RowNo > Row) {
            --p->RowNo;
        }
    }
    InvalidateIndex();
}

void TStoreData::DeleteSubFormBreakup(int FrameNo, int ParentRowNo)
{
    for (const auto& p : FieldList)
        if (p->RowNo != -1 && p->FrameNo == FrameNo && p->ParentRowNo == ParentRowNo)
            p->RowNo = -1;
    InvalidateIndex();
}

int TStoreData::CountFrameRows(int FrameNo, bool firstOnly)
{
    if (FrameNo < 1 || FrameNo > int(structdef->frames.size()))
        return 0;
    const TFrm& fr = *structdef->frames[size_t(FrameNo - 1)];
    int best = 0;
    for (int i = fr.StartIndex; i >= 0 && i < fr.StartIndex + fr.FieldCount && i < int(structdef->flds.size()); ++i) {
        const TFld& f = *structdef->flds[size_t(i)];
        int n = 0;
        for (int k = 0; f.DataRows && k < f.DataRows->Count(); ++k) {
            const int idx = StrToIntDef(f.DataRows->Strings(k), -1);
            if (idx >= 0 && idx < int(FieldList.size()) && FieldList[size_t(idx)]->RowNo >= 0) {
                if (firstOnly)
                    return 1;
                ++n;
            }
        }
        best = std::max(best, n);
    }
    return best;
}

int TStoreData::RowCount(int FrameNo)
{
    return CountFrameRows(FrameNo, false);
}

bool TStoreData::HasRows(int FrameNo)
{
    return CountFrameRows(FrameNo, true) > 0;
}

int TStoreData::GetRowCount(int FrameNo)
{
    int last = 0;
    for (const auto& p : FieldList)
        if (p->FrameNo == FrameNo)
            last = std::max(last, p->RowNo);
    return last;
}

int TStoreData::GetSubFormLastRow(int FrameNo, int ParentRowNo)
{
    int last = 0;
    for (const auto& p : FieldList)
        if (p->FrameNo == FrameNo && p->ParentRowNo == ParentRowNo)
            last = std::max(last, p->RowNo);
    return last;
}

int TStoreData::GetSubFormRowCount(int FrameNo, int ParentRowNo)
{
    int n = 0, last = 0;
    for (const auto& p : FieldList)
        if (p->FrameNo == FrameNo && p->ParentRowNo == ParentRowNo && p->RowNo != -1 && p->RowNo > last) {
            ++n;
            last = p->RowNo;
        }
    return n;
}

void TStoreData::SetParentRowNo(const QString& FieldName, int RowNo, int ParentRowNo)
{
    const int i = GetFieldIndex(FieldName, RowNo);
    if (i >= 0)
        FieldList[size_t(i)]->ParentRowNo = ParentRowNo;
}

double TStoreData::GetBreakupCumilation(int Frameno, int ParentRowno, const QString& Fieldname)
{
    double sum = 0;
    for (const auto& p : FieldList) {
        if (p->RowNo == -1 || p->FrameNo != Frameno || p->ParentRowNo != ParentRowno
            || !SameText(p->FieldName, Fieldname))
            continue;
        if (p->Value.isEmpty())
            p->Value = QStringLiteral("0");
        try {
            sum = RoundCurr(sum + StrToCurr(p->Value));
        } catch (const std::exception& e) {
            LogLine(QStringLiteral("GetBreakupCumilation"), ErrorMessage(e));
        }
    }
    return sum;
}

void TStoreData::ForgetRecordIdIndex()
{
    FRecordIndex.clear();
    FRecordRows.clear();
    FRecordIndexed = 0;
    FRecordFirst.clear();
    FRecordLast.clear();
}

void TStoreData::IndexRecordIds()
{
    const int count = RecordIdList->Count();
    if (count < FRecordIndexed
        || (FRecordIndexed > 0
            && (RecordIdList->Strings(0) != FRecordFirst || RecordIdList->Strings(FRecordIndexed - 1) != FRecordLast)))
        ForgetRecordIdIndex();
    if (count == 0)
        return;
    FRecordFirst = RecordIdList->Strings(0);
    const int width = GF()->MaxRecid > 0 ? GF()->MaxRecid : 15;
    for (int i = FRecordIndexed; i < count; ++i) {
        const QString& s = RecordIdList->Strings(i);
        const int frame = StrToIntDef(Trim(s.mid(0, 3)), -1), row = StrToIntDef(Trim(s.mid(3, 5)), -1);
        const double id = TextNum(Trim(s.mid(8, width)));
        if (!FRecordIndex.contains({frame, row}))
            FRecordIndex.insert({frame, row}, i);
        if (!FRecordRows.contains({frame, id}))
            FRecordRows.insert({frame, id}, row);
    }
    FRecordIndexed = count;
    FRecordLast = RecordIdList->Strings(count - 1);
}

double TStoreData::GetParentDocId(int FrameNo, int RowNo)
{
    IndexRecordIds();
    const auto it = FRecordIndex.constFind({FrameNo, RowNo});
    if (it == FRecordIndex.constEnd())
        return 0;
    const int width = GF()->MaxRecid > 0 ? GF()->MaxRecid : 15;
    return TextNum(Trim(RecordIdList->Strings(it.value()).mid(8, width)));
}

int TStoreData::GetParentRowNo(int FrameNo, double RecordId)
{
    IndexRecordIds();
    return FRecordRows.value({FrameNo, RecordId}, 0);
}

void TStoreData::SetParentDocId(const QString& TableName, int FrameNo)
{
    const int width = GF()->MaxRecid > 0 ? GF()->MaxRecid : 15;
    for (int i = 0; i < RecordIdList->Count(); ++i) {
        const QString& s = RecordIdList->Strings(i);
        // The whole table name is compared: names longer than 20 characters, or sharing their
        // first 20, are told apart.
        if (!SameText(Trim(s.mid(8 + width)), Trim(TableName)))
            continue;
        RecordIdList->Add(RecordIdEntry(FrameNo, 1, TextNum(Trim(s.mid(8, width))), TableName));
        return;
    }
}

void TStoreData::InitRecordIds()
{
    for (const auto& p : FieldList)
        p->RecordId = 0;
    LastSavedRecordId = PrimaryTableId = RecId = 0;
}

void TStoreData::UpdateNonGridRecordId()
{
    for (const auto& p : FieldList)
        if (p->fld && !p->fld->AsGrid && p->RecordId == 0)
            p->RecordId = GetParentDocId(p->FrameNo, p->RowNo);
}

void TStoreData::SubmitParentRecordId(int Index)
{
    const TFieldRec& e = *FieldList[size_t(Index)];
    const int parentFrame = ParentFrameOf(e.FrameNo);
    if (parentFrame == 0)
        return;
    const double id = GetParentDocId(parentFrame, e.ParentRowNo);
    Trace(QStringLiteral("Parent RecordId for Frame No ") + IntToStr(e.FrameNo) + QStringLiteral(", Row ")
          + IntToStr(e.RowNo) + QStringLiteral(" Parent Row ") + IntToStr(e.ParentRowNo) + QStringLiteral(" is ")
          + NumText(id));
    if (id == 0)
        throw EDatabaseError(QStringLiteral("ParentRecordId improper"));
    ModTable->Submit(QStringLiteral("parentrecordid"), NumText(id), QStringLiteral("n"));
}

void TStoreData::StoreChildTrans(const QString& pMapName, double pSourceId, double pSrcPrimaryId)
{
    MapName = pMapName;
    SourceId = PublicSourceId = pSourceId;
    SourcePrimaryId = pSrcPrimaryId;
    StoreTrans();
    MapName.clear();
    SourceId = SourcePrimaryId = MapParentRecordId = PublicSourceId = 0;
}

void TStoreData::LoadChildTrans(const QString& pMapName, double pSourceId)
{
    MapName = pMapName;
    SourceId = PublicSourceId = pSourceId;
    const bool wasChild = ChildTrans;
    ChildTrans = true;
    try {
        LoadTrans(pSourceId);
    } catch (...) {
        ChildTrans = wasChild;
        throw;
    }
    ChildTrans = wasChild;
    MapName.clear();
    SourceId = MapParentRecordId = 0;
    ChildDoc = QStringLiteral("F");
}

// ---- Grid row mapping -----------------------------------------------------------------------------

void TStoreData::AddRowRec(int FrmNo, int SgRow, int PgRow, int SdRow, int PPgRow)
{
    auto r = std::make_unique<TRowRec>();
    *r = TRowRec{FrmNo, SgRow, PgRow, SdRow, PPgRow};
    RowRec = r.get();
    RowList.push_back(std::move(r));
}

void TStoreData::AddStaticRowRec(int FrmNo, int SgRow, int PgRow, int SdRow, int PPgRow)
{
    AddRowRec(FrmNo, SgRow, PgRow, SdRow, PPgRow);
}

void TStoreData::InsertRowRec(int FrmNo, int SgRow, int PgRow, int SdRow, int PPgRow)
{
    // The rows at and after the new one move down on the screen grid, the pop grid and the store.
    for (const auto& r : RowList)
        if (r->FrmNo == FrmNo) {
            if (r->SgRow >= SgRow)
                ++r->SgRow;
            if (r->PPgRow == PPgRow && r->PgRow >= PgRow)
                ++r->PgRow;
            if (r->SdRow >= SdRow)
                ++r->SdRow;
        }
    AddRowRec(FrmNo, SgRow, PgRow, SdRow, PPgRow);
}

void TStoreData::InsertStaticRowRec(int FrmNo, int SgRow, int PgRow, int SdRow, int PPgRow)
{
    InsertRowRec(FrmNo, SgRow, PgRow, SdRow, PPgRow);
}

void TStoreData::SetRowRec(int FrmNo, int SgRow, int PgRow, int SdRow, int PPgRow)
{
    for (const auto& r : RowList)
        if (r->FrmNo == FrmNo && r->SgRow == SgRow && r->PPgRow == PPgRow) {
            r->PgRow = PgRow;
            r->SdRow = SdRow;
            RowRec = r.get();
            return;
        }
    AddRowRec(FrmNo, SgRow, PgRow, SdRow, PPgRow);
}

void TStoreData::DeleteRowRec(int FrmNo, int SgRow, int PPgRow)
{
    for (size_t i = 0; i < RowList.size(); ++i) {
        const TRowRec& r = *RowList[i];
        if (r.FrmNo != FrmNo || r.SgRow != SgRow || r.PPgRow != PPgRow)
            continue;
        const int pg = r.PgRow, sd = r.SdRow;
        RowList.erase(RowList.begin() + std::ptrdiff_t(i));
        RowRec = nullptr;
        for (const auto& o : RowList)
            if (o->FrmNo == FrmNo) {
                if (o->SgRow > SgRow)
                    --o->SgRow;
                if (o->PPgRow == PPgRow && o->PgRow > pg)
                    --o->PgRow;
                if (o->SdRow > sd)
                    --o->SdRow;
            }
        return;
    }
}

void TStoreData::DelRowRecWithSdRow(int FrmNo, int SdRow)
{
    for (size_t i = 0; i < RowList.size(); ++i)
        if (RowList[i]->FrmNo == FrmNo && RowList[i]->SdRow == SdRow) {
            DeleteRowRec(FrmNo, RowList[i]->SgRow, RowList[i]->PPgRow);
            return;
        }
}

namespace {

template <typename Match, typename Pick>
int FindRow(const std::vector<std::unique_ptr<TRowRec>>& list, Match match, Pick pick)
{
    for (const auto& r : list)
        if (match(*r))
            return pick(*r);
    return -1;
}

} // namespace

int TStoreData::Sg2Pg(int FrmNo, int SgRow, int PPgRow)
{
    return FindRow(RowList, [&](const TRowRec& r) { return r.FrmNo == FrmNo && r.SgRow == SgRow && r.PPgRow == PPgRow; },
                   [](const TRowRec& r) { return r.PgRow; });
}

int TStoreData::Pg2Sg(int FrmNo, int PgRow, int PPgRow)
{
    return FindRow(RowList, [&](const TRowRec& r) { return r.FrmNo == FrmNo && r.PgRow == PgRow && r.PPgRow == PPgRow; },
                   [](const TRowRec& r) { return r.SgRow; });
}

int TStoreData::Sg2Sd(int FrmNo, int SgRow, int PPgRow)
{
    return FindRow(RowList, [&](const TRowRec& r) { return r.FrmNo == FrmNo && r.SgRow == SgRow && r.PPgRow == PPgRow; },
                   [](const TRowRec& r) { return r.SdRow; });
}

int TStoreData::Sd2Sg(int FrmNo, int SdRow)
{
    return FindRow(RowList, [&](const TRowRec& r) { return r.FrmNo == FrmNo && r.SdRow == SdRow; },
                   [](const TRowRec& r) { return r.SgRow; });
}

int TStoreData::Pg2Sd(int FrmNo, int PgRow, int PPgRow)
{
    return FindRow(RowList, [&](const TRowRec& r) { return r.FrmNo == FrmNo && r.PgRow == PgRow && r.PPgRow == PPgRow; },
                   [](const TRowRec& r) { return r.SdRow; });
}

int TStoreData::Sd2Pg(int FrmNo, int SdRow)
{
    return FindRow(RowList, [&](const TRowRec& r) { return r.FrmNo == FrmNo && r.SdRow == SdRow; },
                   [](const TRowRec& r) { return r.PgRow; });
}

int TStoreData::PrPg2Sd(int FrmNo, int PPgRow)
{
    return FindRow(RowList, [&](const TRowRec& r) { return r.FrmNo == FrmNo && r.PPgRow == PPgRow; },
                   [](const TRowRec& r) { return r.SdRow; });
}

int TStoreData::GetSubRowCount(int FrmNo, int PPgRow)
{
    int n = 0;
    for (const auto& r : RowList)
        if (r->FrmNo == FrmNo && r->PPgRow == PPgRow)
            ++n;
    return n;
}

void TStoreData::DeleteRowList(int FrmNo)
{
    RowList.erase(std::remove_if(RowList.begin(), RowList.end(), [FrmNo](const auto& r) { return r->FrmNo == FrmNo; }),
                  RowList.end());
    RowRec = nullptr;
}
