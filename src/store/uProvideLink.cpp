// Generated maps: reading the active genmap nodes and posting a saved source into its targets,
// through target stores or through the targets' rapid row store.
//
// A map on a grid frame makes one target document per source row (its source id is the row's
// record id); any other map makes one document whose source id is the source's primary record
// id. Each document takes its values from its source row (srow pins another row; fields outside
// grids always read row 1) and writes them into row 1 of the target, or the row trow pins.
#include "uProvideLink.h"
#include "uStoreDataPrivate.h"

#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uMDMap.h"
#include "uQvProvider.h"
#include "uStoreData.h"
#include "uStructDef.h"

using namespace storedata;

namespace {

int FrameNumber(const QString& text)
{
    QString t = Trim(text);
    if (LowerCase(t).startsWith(QLatin1String("dc")))
        t = t.mid(2);
    return StrToIntDef(t, 1);
}

} // namespace

TStoreDataRec::TStoreDataRec() = default;
TStoreDataRec::~TStoreDataRec()
{
    // The store borrows the structure: it goes first.
    StoreData.reset();
    Struct.reset();
}

TGenMapLinks::TGenMapLinks(TStructDef* source, TLoadTargetStruct loader)
    : LoadTargetStruct(std::move(loader)), Source(source)
{
    if (!source || !source->qvprovider)
        throw EQvError(QStringLiteral("Generated maps need a structure on a definition store"));
}

TGenMapLinks::~TGenMapLinks() = default;

void TGenMapLinks::LoadMaps()
{
    const IXMLDocument doc = Source->XML();
    if (!doc)
        return;
    const TXMLNode root = doc->DocumentElement();
    for (int i = 0; i < root.ChildNodes().Count(); ++i) {
        const TXMLNode node = root.ChildNodes()[i];
        if (node.Attributes(QStringLiteral("cat")) != QLatin1String("genmap") || PropText(node, "a6") != QLatin1String("True"))
            continue;
        auto rec = std::make_unique<TStoreDataRec>();
        rec->node = node;
        rec->MapName = PropText(node, "a1");
        rec->SourceTransId = Source->Transid;
        rec->TargetTransId = Trim(PropText(node, "a3"));
        rec->SourceFrame = FrameNumber(PropText(node, "a4"));
        rec->ControlFieldName = Trim(PropText(node, "a5"));
        rec->CompanyFieldName = Trim(PropText(node, "a7"));
        rec->PostOnApprove = LowerCase(PropText(node, "a17")) == QLatin1String("true");
        rec->PostOnReject = LowerCase(PropText(node, "a18")) == QLatin1String("true");
        rec->Struct = LoadTargetStruct ? LoadTargetStruct(Source->qvprovider, rec->TargetTransId)
                                       : std::make_unique<TStructDef>(Source->qvprovider, rec->TargetTransId,
                                                                      QString(), QString());
        StoreDataList.push_back(std::move(rec));
    }
}

bool TGenMapLinks::Selected(const TStoreDataRec& rec) const
{
    if (ExcludeMapIds.contains(rec.MapName, Qt::CaseInsensitive))
        return false;
    if (!SelectedList.isEmpty() && !SelectedList.contains(rec.MapName, Qt::CaseInsensitive))
        return false;
    if (rec.PostOnApprove || rec.PostOnReject) {
        if (WorkFlow == QLatin1String("approve"))
            return rec.PostOnApprove;
        if (WorkFlow == QLatin1String("reject"))
            return rec.PostOnReject;
    }
    return true;
}

QString TGenMapLinks::TargetSchema(const TStoreDataRec& rec)
{
    QString schema;
    if (!rec.CompanyFieldName.isEmpty() && ParentStoreData)
        schema = Trim(ParentStoreData->GetFieldValue(rec.CompanyFieldName, 1));
    if (schema.isEmpty() && rec.Struct)
        schema = Trim(rec.Struct->SchemaName);
    if (!schema.isEmpty())
        CheckName(schema, "schema");
    return schema;
}

void TGenMapLinks::ForEachValue(TStoreDataRec& rec,
                                const std::function<void(const QString&, int, const QString&, double)>& put)
{
    const TXMLNode lines = rec.node.ChildNodes().FindNode(QStringLiteral("a8"));
    if (lines.IsNull())
        return;
    const int row = rec.MaxRowList.isEmpty() ? 1 : StrToIntDef(rec.MaxRowList.first(), 1);
    for (int k = 0; k < lines.ChildNodes().Count(); ++k) {
        const TXMLNode line = lines.ChildNodes()[k];
        const QString target = line.NodeName();
        const QString text = line.Text();
        const int srow = StrToIntDef(line.Attributes(QStringLiteral("srow")), 0);
        const int trow = StrToIntDef(line.Attributes(QStringLiteral("trow")), 0);
        QString value = text;
        double id = 0;
        if (line.Attributes(QStringLiteral("type")) == QLatin1String("field")) {
            const pFld f = Source->GetField(text);
            const int r = srow > 0 ? srow : (f && f->AsGrid ? row : 1);
            ParentStoreData->LastIdValue = 0;
            value = ParentStoreData->GetFieldValue(text, r);
            id = ParentStoreData->LastIdValue;
        }
        put(target, trow > 0 ? trow : 1, value, id);
    }
}

void TGenMapLinks::ForEachDocument(const TStoreDataRec& rec, double RecordId, bool control,
                                   const std::function<void(int row, double sourceId)>& post)
{
    if (!ParentStoreData)
        throw EQvError(QStringLiteral("The generated maps have no source transaction"));
    const pfrm frame = Source->FrameOfNo(rec.SourceFrame);
    const bool perRow = frame && frame->AsGrid;
    const int rows = perRow ? ParentStoreData->GetRowCount(rec.SourceFrame) : 1;
    for (int r = 1; r <= rows; ++r) {
        if (control && !rec.ControlFieldName.isEmpty()) {
            const pFld c = Source->GetField(rec.ControlFieldName);
            const QString v = ParentStoreData->GetFieldValue(rec.ControlFieldName, c && c->AsGrid ? r : 1);
            if (LowerCase(Trim(v)) != QLatin1String("t"))
                continue;
        }
        post(r, perRow ? ParentStoreData->GetParentDocId(rec.SourceFrame, r) : RecordId);
    }
}

// ---- Through target stores ------------------------------------------------------------------------

TStoreData& TProvideLink::TargetStore(TStoreDataRec& rec)
{
    // The store is kept from post to post, but the schema is the current source's: another
    // source may name another one.
    const QString schema = TargetSchema(rec);
    if (!rec.StoreData) {
        rec.StoreData = std::make_unique<TStoreData>(rec.Struct.get(), rec.TargetTransId);
        rec.StoreData->SetCompanyName(schema);
        rec.StoreData->SetPrimaryTableName(rec.Struct->PrimaryTable);
        rec.StoreData->UserName = ParentStoreData->UserName;
        rec.StoreData->MDMap = MDMap;
    } else if (rec.StoreData->CompanyName() != (schema.isEmpty() ? schema : schema + QLatin1Char('.'))) {
        rec.StoreData->SetCompanyName(schema);
        // The optional columns are those of the table in its new schema.
        rec.StoreData->SetPrimaryTableName(rec.Struct->PrimaryTable);
    }
    return *rec.StoreData;
}

TProvideLink::TProvideLink(TStructDef* source, TLoadTargetStruct loader) : TGenMapLinks(source, std::move(loader))
{
    LoadMaps();
}

TProvideLink::~TProvideLink() = default;

bool TProvideLink::SaveLinkTrans(double RecordId)
{
    for (const auto& p : StoreDataList) {
        TStoreDataRec& rec = *p;
        if (!Selected(rec))
            continue;
        ForEachDocument(rec, RecordId, true, [&](int r, double sourceId) {
            TStoreData& target = TargetStore(rec);
            target.LoadChildTrans(rec.MapName, sourceId);
            if (!target.EntryDocLoaded) {
                target.ClearFieldList();
                target.InitRecordIds();
            } else {
                for (const auto& fr : rec.Struct->frames)
                    if (fr->AsGrid)
                        for (int g = target.GetRowCount(fr->FrameNo); g >= 1; --g)
                            target.DeleteRow(fr->FrameNo, g);
            }
            rec.MaxRowList = QStringList{IntToStr(r)};
            ForEachValue(rec, [&target](const QString& field, int row, const QString& value, double id) {
                target.SubmitValue(field, row, value, QString(), id, 0, 0);
            });
            if (BeforeEventProc)
                BeforeEventProc(target);
            target.StoreChildTrans(rec.MapName, sourceId, RecordId);
            if (AfterEventProc)
                AfterEventProc();
            rec.Posted = true;
        });
    }
    return true;
}

bool TProvideLink::DeleteLinkTrans(double RecordId)
{
    for (const auto& p : StoreDataList) {
        TStoreDataRec& rec = *p;
        if (!Selected(rec))
            continue;
        ForEachDocument(rec, RecordId, false, [&](int, double sourceId) {
            TStoreData& target = TargetStore(rec);
            target.LoadChildTrans(rec.MapName, sourceId);
            if (!target.EntryDocLoaded)
                return;
            if (!CancelTrans)
                target.DeleteTrans(target.PrimaryTableId);
            else if (!target.Cancelled)
                target.CancelTrans(CancelRemarks);
        });
    }
    return true;
}

bool TProvideLink::SaveLinkTransForRepost(double ParentTableId)
{
    const QStringList selected = SelectedList;
    const bool modify = Modify;
    SelectedList = GenMapsForRepost;
    Modify = true;
    try {
        SaveLinkTrans(ParentTableId);
    } catch (...) {
        SelectedList = selected;
        Modify = modify;
        throw;
    }
    SelectedList = selected;
    Modify = modify;
    return true;
}

bool TProvideLink::DeleteLinkTransForRepost(double ParentTableId)
{
    const QStringList selected = SelectedList;
    SelectedList = GenMapsForRepost;
    try {
        DeleteLinkTrans(ParentTableId);
    } catch (...) {
        SelectedList = selected;
        throw;
    }
    SelectedList = selected;
    return true;
}

void TProvideLink::EndSave()
{
    for (const auto& p : StoreDataList)
        if (p->StoreData && p->Posted) {
            p->StoreData->EndSave();
            p->Posted = false;
        }
}

// ---- Through the targets' rapid row store ----------------------------------------------------------

TRapidProvideLink::TRapidProvideLink(TStructDef* source, TLoadTargetStruct loader)
    : TGenMapLinks(source, std::move(loader))
{
    LoadMaps();
    for (const auto& p : StoreDataList)
        p->Struct->ProbeOptionalColumns();
}

TRapidProvideLink::~TRapidProvideLink() = default;

void TRapidProvideLink::SaveLinkTrans(double ParentTableId)
{
    if (!ParentStoreData)
        throw EQvError(QStringLiteral("The generated maps have no source transaction"));
    ValidationFailed = false;
    if (!Source->QueryStrList)
        Source->QueryStrList = std::make_unique<TStringList>();
    for (const auto& p : StoreDataList) {
        TStoreDataRec& rec = *p;
        if (!Selected(rec))
            continue;
        TStructDef& target = *rec.Struct;
        const QString schema = TargetSchema(rec);
        target.companyname = schema.isEmpty() ? QString() : schema + QStringLiteral(".");
        target.bStoreDataAsCSVFile = bStoreDataAsCSVFile;
        if (!target.QueryStrList)
            target.QueryStrList = std::make_unique<TStringList>();
        if (MDMap)
            target.SubmitMDMap = [this, &target] {
                MDMap->GetFieldData = [&target](const QString& n, int r, TFieldData* d) { target.GetFieldData(n, r, d); };
                MDMap->GetRowCount = [&target](int f) { return target.GetRowCount(f); };
                MDMap->NewTrans = target.NewTrans;
                MDMap->ForRapidImport = true;
                MDMap->Submit(target.Transid, false);
                MDMap->DoUpdate();
                target.QueryStrList->AddStrings(*MDMap->DataQryStr);
            };
        ForEachDocument(rec, ParentTableId, true, [&](int r, double sourceId) {
            if (Modify) {
                // The target is found by its source and map, not as a record of its own id: the
                // load asks for that through ChildTrans, which the caller sets around it.
                const bool wasChild = target.ChildTrans;
                target.ChildTrans = true;
                try {
                    target.RapidLoadChildTrans(rec.MapName, sourceId);
                } catch (...) {
                    target.ChildTrans = wasChild;
                    throw;
                }
                target.ChildTrans = wasChild;
            } else
                target.ClearList();
            rec.MaxRowList = QStringList{IntToStr(r)};
            ForEachValue(rec, [&target](const QString& field, int row, const QString& value, double id) {
                target.SetFieldValue(field, row, value, QString(), id, 0, 0);
            });
            if (Validate) {
                const QString error = Validate(&target, nullptr);
                if (!error.isEmpty()) {
                    ValidationFailed = true;
                    if (UpdateIntoQvFailedRecords)
                        UpdateIntoQvFailedRecords(target.Transid, pFieldValue, error, 0, rec.MapName, Source->Transid,
                                                  ParentTableId);
                    if (ImpProcessMode != pmProcessWithError)
                        throw EDatabaseError(QStringLiteral("Validation error in genMap"));
                    return;
                }
            }
            target.QueryStrList->Clear();
            target.RapidStoreChildTrans(rec.MapName, sourceId, ParentTableId);
            if (Modify)
                target.DeleteExtraRows();
            Source->QueryStrList->AddStrings(*target.QueryStrList);
            target.QueryStrList->Clear();
            rec.Posted = true;
        });
    }
}
