// Fill grids: rows of a target frame filled from an SQL result or from a source frame of the
// form, row by row or one row per group; grid initialisation and the refresh after a fill.
#include "uDbCall.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uStoreData.h"
#include "uStructDef.h"
#include "uValidate.h"
#include "uXDS.h"

namespace {

struct TMapEntry {
    QString Target, Source;
};

// The map text's items up to the first empty one: target before the first "=", source after it.
std::vector<TMapEntry> MapEntries(const QString& MapString)
{
    std::vector<TMapEntry> out;
    for (const QString& item : MapString.split(QLatin1Char(','))) {
        if (item.isEmpty())
            break;
        const QStringList parts = item.split(QLatin1Char('='));
        out.push_back({parts.value(0), parts.value(1)});
    }
    return out;
}

QString QuotedGroup(const QString& v)
{
    QString s = v;
    s.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

} // namespace

void TDbCall::FillByGroup(const QString& MapString, const QString& groupfld, int sframe, bool refresh, bool fromStore)
{
    const std::vector<TMapEntry> map = MapEntries(MapString);
    const int n = StoreData->GetRowCount(sframe);
    const auto read = [&](const QString& name, int row) {
        return fromStore ? StoreData->GetFieldValue(name, row) : Validate->GetValue(name, row);
    };
    QString list;
    for (int r = 1; r <= n; ++r) {
        const QString g = QuotedGroup(read(groupfld, r));
        if (!list.contains(g))
            list += g + QLatin1Char(',');
    }
    Trace(QStringLiteral("Group Filed Value : ") + list);
    for (const QString& group : list.split(QLatin1Char(','))) {
        if (group.isEmpty())
            break;
        for (const TMapEntry& e : map) {
            QString value;
            const bool isGroup = SameText(e.Source, groupfld);
            if (isGroup)
                value = group.mid(1, group.size() - 2);
            double x = 0;
            const pFld src = structdef->GetField(e.Source);
            for (int r = 1; r <= n; ++r) {
                if (QuotedGroup(read(groupfld, r)) != group)
                    continue;
                if (!src || LowerCase(src->DataType) != QLatin1String("n")) {
                    x = 0.0001;
                    break;
                }
                const QString t = Trim(read(e.Source, r));
                x += t.isEmpty() ? 0 : StrToFloat(t);
            }
            if (!isGroup)
                value = x == 0.0001 ? QString() : FloatToStr(x);
            Trace(QStringLiteral("fName : ") + e.Target + QStringLiteral(" fValue : ") + value);
            SubmitValue(e.Target, value, QString(), 0, 0, 0);
        }
        if (refresh)
            DoFillGridRefresh(sframe);
    }
}

void TDbCall::FillValues(const QString& SQLText, const QString& MapString, const QString& groupfld, int sframe)
{
    fnames->Clear();
    Trace(QStringLiteral("Sql text : ") + SQLText);
    Trace(QStringLiteral("Map String : ") + MapString);
    const std::vector<TMapEntry> map = MapEntries(MapString);
    if (!Trim(SQLText).isEmpty()) {
        std::unique_ptr<TXDS> q(Dbm->GetXDS(nullptr));
        q->SetBuffered(true);
        q->CDS->SetCommandText(SQLText);
        Validate->DynamicSQL = SQLText;
        Validate->QueryOpen(q.get(), 1);
        int frame = -1;
        for (q->CDS->First(); !q->CDS->Eof(); q->CDS->Next())
            for (const TMapEntry& e : map) {
                const TField* col = q->CDS->FindField(e.Source);
                SubmitValue(e.Target, col ? col->AsString() : QString(), QString(), 0, 0, 0);
                if (frame < 0)
                    if (const pFld fd = structdef->GetField(e.Target))
                        frame = fd->FrameNo;
            }
        q->close();
        if (frame > 0)
            DoFillGridRefresh(frame);
        return;
    }
    Trace(QStringLiteral("Group Field : ") + groupfld);
    if (!groupfld.isEmpty()) {
        FillByGroup(MapString, groupfld, sframe, true);
        return;
    }
    const int n = StoreData->GetRowCount(sframe);
    for (int r = 1; r <= n; ++r) {
        for (const TMapEntry& e : map)
            SubmitValue(e.Target, Validate->GetValue(e.Source, r), QString(), 0, 0, 0);
        DoFillGridRefresh(sframe);
    }
}

void TDbCall::DoFrameFillGrids(int frmno)
{
    for (const auto& fg : structdef->fgs) {
        if (fg->TargetFrame != frmno)
            continue;
        Trace(QStringLiteral("Executing fillgrid for frameno ") + IntToStr(frmno));
        if (fg->ExecuteOnSave)
            FillValues(fg->SQLText.isEmpty() && fg->q ? fg->q->CDS->CommandText() : fg->SQLText,
                       fg->Map ? fg->Map->CommaText() : QString(), fg->Groupfield, fg->SourceFrame);
    }
}

void TDbCall::DoFillgrid(const QString& aname)
{
    Trace(QStringLiteral("Executing fillgrid for frame name ") + aname);
    const QString name = LowerCase(aname);
    pfg fg = nullptr;
    for (const auto& f : structdef->fgs)
        if (LowerCase(f->name) == name || LowerCase(f->fname) == name) {
            fg = f.get();
            break;
        }
    if (!fg) {
        if (const pfg made = structdef->CreateFgsInActions(aname)) {
            made->AutoShow = true;
            VisibleDCs += QStringLiteral(",'dc") + IntToStr(made->TargetFrame) + QLatin1Char('\'');
        }
        return;
    }
    fillgrid_targetdc = QStringLiteral("dc") + IntToStr(fg->TargetFrame);
    Trace(QStringLiteral("Executing fillgrid - Target DC Name ") + fillgrid_targetdc);
    const QString mapText = fg->Map ? fg->Map->CommaText() : QString();
    int start = 1;
    if (fg->AddRows == 3) {
        const int c = StoreData->RowCount(fg->TargetFrame);
        start = c + 1;
        if (c == 1)
            for (const TMapEntry& e : MapEntries(mapText)) {
                const pFld fd = structdef->GetField(e.Source);
                if (!fd)
                    continue;
                const QString v = StoreData->GetFieldValue(e.Source, 1);
                if (fd->Empty || (!v.isEmpty() && (LowerCase(fd->DataType) != QLatin1String("n") || StrToFloatDef(v, 0) != 0)))
                    continue;
                Trace(QStringLiteral("Deleting invalid rows from Target DC"));
                InitGrid(fg->TargetFrame);
                start = 1;
                break;
            }
        activerow = start;
    } else {
        Trace(QStringLiteral("Deleting existing rows from Target DC"));
        for (int n = StoreData->GetRowCount(fg->TargetFrame); n > 0; --n)
            StoreData->DeleteRow(fg->TargetFrame, 1);
    }
    const QString sql = fg->SQLText.isEmpty() && fg->q ? fg->q->CDS->CommandText() : fg->SQLText;
    FillGridValues(fg, sql, mapText, start);
    act_fgname = IntToStr(fg->TargetFrame) + QLatin1Char(',') + fg->fname;
}

void TDbCall::FillGridValues(TFg* fg, const QString& SQLText, const QString& MapString, int start)
{
    fnames->Clear();
    Trace(QStringLiteral("Sql text : ") + SQLText);
    Trace(QStringLiteral("Map String : ") + MapString);
    if (Trim(SQLText).isEmpty()) {
        Trace(QStringLiteral("Group Field : ") + fg->Groupfield);
        if (!fg->Groupfield.isEmpty()) {
            FillByGroup(MapString, fg->Groupfield, fg->SourceFrame, true);
            return;
        }
        const int n = StoreData->GetRowCount(fg->SourceFrame);
        for (int r = 1; r <= n; ++r) {
            for (const TMapEntry& e : MapEntries(MapString))
                SubmitValue(e.Target, Validate->GetValue(e.Source, r), QString(), 0, 0, 0);
            DoFillGridRefresh(fg->SourceFrame);
        }
        return;
    }
    const pfrm target = structdef->FrameOfNo(fg->TargetFrame);
    if (!target)
        throw EQvError(QStringLiteral("The fill grid's target frame does not exist"));
    std::unique_ptr<TXDS> q = OpenFillQuery(SQLText);
    if (activerow >= 0)
        fg_record_count = q->CDS->RecordCount();
    FillRowsFromQuery(*q, fg, *target, start < 1 ? 1 : start, structdef->QuickDataFlag, false);
    q->close();
    DoFillGridRefreshFrame(target);
}

std::unique_ptr<TXDS> TDbCall::OpenFillQuery(const QString& SQLText)
{
    std::unique_ptr<TXDS> q(Dbm->GetXDS(nullptr));
    q->SetBuffered(true);
    q->CDS->SetCommandText(SQLText);
    Validate->DynamicSQL = SQLText;
    Validate->QueryOpen(q.get(), 1);
    return q;
}

namespace {

// A target field of a fill and where its value comes from: the map's source column (empty for
// an unmapped field), and that column and its identifier column in the result.
struct TFillTarget {
    pFld fd = nullptr;
    QString col;
    const TField* value = nullptr;
    const TField* id = nullptr;
    QChar type;
    bool image = false;
};

QChar TypeLetterOf(const TFld& f)
{
    return f.DataType.isEmpty() ? QLatin1Char('c') : f.DataType.at(0).toLower();
}

} // namespace

std::vector<pFld> TDbCall::FrameFields(const TFrm& frm) const
{
    std::vector<pFld> out;
    if (structdef->quickload) {
        // Fields made on demand are not kept together by frame.
        for (const auto& f : structdef->flds)
            if (f->FrameNo == frm.FrameNo)
                out.push_back(f.get());
        return out;
    }
    if (frm.StartIndex < 0)
        return out;
    const size_t last = std::min(structdef->flds.size(), size_t(frm.StartIndex + frm.FieldCount));
    for (size_t i = size_t(frm.StartIndex); i < last; ++i)
        out.push_back(structdef->flds[i].get());
    return out;
}

int TDbCall::FillRowsFromQuery(TXDS& q, TFg* fg, const TFrm& target, int start, bool depcall, bool markImages)
{
    // The columns are looked up once; a column's field reads the current row of the result.
    std::vector<TFillTarget> targets;
    for (const pFld fd : FrameFields(target)) {
        TFillTarget t;
        t.fd = fd;
        t.col = fg->Map ? fg->Map->Values(fd->FieldName) : QString();
        t.type = TypeLetterOf(*fd);
        t.image = fd->FieldName == QStringLiteral("dc") + IntToStr(fd->FrameNo) + QStringLiteral("_image");
        if (!t.col.isEmpty()) {
            t.value = q.CDS->FindField(t.col);
            if (!t.value)
                throw EDatabaseError(QStringLiteral("Field '") + t.col + QStringLiteral("' not found"));
            if (fd->SourceKey)
                t.id = q.CDS->FindField(t.col + QStringLiteral("__id"));
        }
        targets.push_back(std::move(t));
    }
    int row = start;
    int handled = 0;
    // Rows past the frame's last stored row hold nothing yet when they are registered.
    const int firstNew = StoreData->GetRowCount(target.FrameNo) + 1;
    for (q.CDS->First(); !q.CDS->Eof(); q.CDS->Next()) {
        Validate->RegRow(target.FrameNo, row, row >= firstNew);
        for (const TFillTarget& t : targets) {
            if (t.col.isEmpty()) {
                Validate->RefreshField(t.fd, row, depcall);
            } else {
                const double id = t.id ? StrToFloatDef(t.id->AsString(), 0) : 0;
                const QString value = t.value->AsString();
                StoreData->SubmitValue(t.fd, t.fd->FieldName, row, value, QString(), id, 0, 0);
                Parser->RegisterVar(t.fd->FieldName, t.type, value);
                if (t.fd->SourceKey && id == 0)
                    Validate->RefreshField(t.fd, row, depcall);
                if (markImages && !dc_image_fillgrid && t.image)
                    dc_image_fillgrid = true;
            }
            PopCheck(t.fd, row);
        }
        ++row;
        ++handled;
    }
    return handled;
}

void TDbCall::PopCheck(pFld fd, int row)
{
    const int frame = PopAtThisField(fd);
    if (frame >= 0)
        DoPopup(frame, row);
}

void TDbCall::FillGrid(TFg* fg)
{
    Trace(QStringLiteral("Filling grid ") + fg->name);
    if (!fg->q && (fg->TargetFrame == 0 || fg->SourceFrame == 0))
        return;
    const bool quick = structdef->quickload;
    if (quick)
        StoreData->depCall = false;
    struct TRestore {
        TStoreData* s;
        bool on;
        ~TRestore()
        {
            if (on)
                s->depCall = true;
        }
    } restore{StoreData.get(), quick};
    const pfrm target = structdef->FrameOfNo(fg->TargetFrame);
    if (!target)
        throw EQvError(QStringLiteral("The fill grid's target frame does not exist"));
    bool handled = false;
    if (fg->q) {
        std::unique_ptr<TXDS> q = OpenFillQuery(fg->q->CDS->CommandText());
        handled = FillRowsFromQuery(*q, fg, *target, 1, quick, true) > 0;
        q->close();
    } else {
        const int n = StoreData->GetRowCount(fg->SourceFrame);
        handled = true;
        if (!fg->Groupfield.isEmpty()) {
            FillByGroup(fg->Map ? fg->Map->CommaText() : QString(), fg->Groupfield, fg->SourceFrame, false, true);
        } else {
            const std::vector<pFld> fields = FrameFields(*target);
            for (int r = 1; r <= n; ++r)
                for (const pFld fd : fields) {
                    const QString col = fg->Map ? fg->Map->Values(fd->FieldName) : QString();
                    if (col.isEmpty()) {
                        Validate->RefreshField(fd, r, false);
                    } else {
                        SubmitValue(fd->FieldName, StoreData->GetFieldValue(col, r), QString(), 0, 0, 0);
                        if (fd->SourceKey)
                            Validate->RefreshField(fd, r, false);
                    }
                    PopCheck(fd, r);
                }
        }
    }
    if (handled)
        RefreshGridDependents(target);
}

QString TDbCall::GetRowNodeValue(const TXMLNode& row, const QString& col)
{
    const TXMLNodeList children = row.ChildNodes();
    for (const QString& name : {LowerCase(col), UpperCase(col)})
        if (const TXMLNode n = children.FindNode(name); n && n.NodeType() == ntElement)
            return n.Text();
    for (const TXMLNode& n : children)
        if (n.NodeType() == ntElement && SameText(n.NodeName(), col))
            return n.Text();
    return QString();
}

void TDbCall::DoMultiSelectFillGrid(TFg* fg, const TXMLNode& xnode)
{
    Trace(QStringLiteral("Multi Select Fill grid"));
    const int base = fg->AddRows == 3 ? StoreData->GetRowCount(fg->TargetFrame) : 0;
    Trace(QStringLiteral("Row count before Multi Select Fill grid : ") + IntToStr(base));
    const pfrm target = structdef->FrameOfNo(fg->TargetFrame);
    if (!target)
        throw EQvError(QStringLiteral("The fill grid's target frame does not exist"));
    const bool quick = structdef->quickload;
    const std::vector<pFld> fields = FrameFields(*target);
    int i = 0;
    for (const TXMLNode& rowNode : xnode.ChildNodes()) {
        if (rowNode.NodeType() != ntElement)
            continue;
        const int r = base + i + 1;
        ++i;
        Validate->RegRow(target->FrameNo, r);
        for (const pFld fd : fields) {
            const QString col = fg->Map ? fg->Map->Values(fd->FieldName) : QString();
            if (col.isEmpty()) {
                Validate->RefreshField(fd, r, quick);
            } else {
                double id = 0;
                if (fd->SourceKey) {
                    const QString idText = Trim(GetRowNodeValue(rowNode, col + QStringLiteral("__id")));
                    bool ok = false;
                    const double v = idText.toDouble(&ok);
                    if (ok)
                        id = v;
                }
                const QString value = GetRowNodeValue(rowNode, col);
                StoreData->SubmitValue(fd, fd->FieldName, r, value, QString(), id, 0, 0);
                Parser->RegisterVar(fd->FieldName, TypeLetterOf(*fd), value);
                if ((fd->SourceKey && id == 0) || fd->Autoselect)
                    Validate->RefreshField(fd, r, quick);
                if (!dc_image_fillgrid && fd->FieldName == QStringLiteral("dc") + IntToStr(fd->FrameNo) + QStringLiteral("_image"))
                    dc_image_fillgrid = true;
            }
            PopCheck(fd, r);
        }
    }
    if (i > 0)
        RefreshGridDependents(target);
}

void TDbCall::InitGrid(int FrameNo)
{
    Trace(QStringLiteral("Executing Initgrid"));
    const pfrm frm = structdef->FrameOfNo(FrameNo);
    if (!frm || !frm->AsGrid)
        return;
    if (structdef->quickload)
        StoreData->depCall = false;
    const int n = std::max(1, StoreData->GetRowCount(FrameNo));
    for (int i = 0; i < n; ++i)
        StoreData->DeleteRow(FrameNo, 1, i == 0);
    if (Dbm->gf->IsService) {
        for (int i = StoreData->RecordIdList->Count() - 1; i >= 0; --i)
            if (StrToIntDef(Trim(StoreData->RecordIdList->Strings(i).left(3)), -1) == FrameNo)
                StoreData->RecordIdList->Delete(i);
        StoreData->ForgetRecordIdIndex();
    }
    if (structdef->quickload)
        StoreData->depCall = true;
}

void TDbCall::DoFillGridRefresh(int fno)
{
    Trace(QStringLiteral("DoFillGridRefresh"));
    if (RefreshInLoadDc)
        return;
    Trace(QStringLiteral("Refreshing frame ") + IntToStr(fno));
    for (int r = 1; r <= StoreData->GetRowCount(fno); ++r) {
        Trace(QStringLiteral("Refreshing row ") + IntToStr(r));
        Validate->RegRow(fno, r);
        for (const auto& f : structdef->flds)
            if (f->FrameNo == fno) {
                Trace(QStringLiteral("Field ") + f->FieldName);
                Validate->RefreshField(f.get(), r, false);
            }
    }
    GridDependentFields.clear();
    std::vector<pFld> sources;
    for (const auto& f : structdef->flds) {
        if (f->FrameNo < fno)
            continue;
        if (f->FrameNo > fno)
            break;
        sources.push_back(f.get());
    }
    RefreshDependentsOf(sources, fno, nullptr, false);
    Trace(QStringLiteral("DoFillGridRefresh Completed"));
}

void TDbCall::RefreshDependentsOf(const std::vector<pFld>& sources, int fno, const TFrm* filled, bool outsideDepcall)
{
    // The fill's own refresh follows each field's deps list; the refresh after a filled frame
    // follows its Dependents.
    QStringList done;
    for (const pFld f : sources) {
        const TStringList* list = filled ? f->Dependents.get() : f->deps.get();
        if (!list)
            continue;
        for (int i = 0; i < list->Count(); ++i) {
            const pFld dep = structdef->GetField(list->Strings(i));
            if (!dep || dep->FrameNo == fno || done.contains(LowerCase(dep->FieldName)))
                continue;
            done << LowerCase(dep->FieldName);
            if (dep->AsGrid) {
                const TFrm* frm = filled ? filled : structdef->FrameOfNo(dep->FrameNo);
                for (int r = 1; r <= StoreData->RowCount(dep->FrameNo); ++r) {
                    if (frm && frm->Popup)
                        Validate->GetParentActiveRow(r, frm->PopIndex);
                    else
                        Parser->RegisterVar(QStringLiteral("activeprow"), QLatin1Char('n'), IntToStr(r));
                    Validate->RegRow(dep->FrameNo, r);
                    Validate->RefreshField(dep, r, true);
                }
            } else {
                Validate->RefreshField(dep, 1, outsideDepcall);
            }
        }
    }
    GridDependentFields.clear();
}

void TDbCall::DoFillGridRefreshFrame(const TFrm* frame)
{
    Trace(QStringLiteral("DoFillGridRefresh"));
    GridDependentFields.clear();
    RefreshDependentsOf(FrameFields(*frame), frame->FrameNo, frame, true);
    Trace(QStringLiteral("DoFillGridRefresh Completed"));
}
