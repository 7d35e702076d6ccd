// The transaction store's lifetime, properties and the helpers its parts share.
#include "uStoreData.h"
#include "uStoreDataPrivate.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"
#include "uStructDef.h"
#include "uXDS.h"

#include <new>

struct TFieldRecBlock {
    size_t Capacity = 0, Used = 0;
    int Holders = 1; // the entries made in it and the store filling it
    std::unique_ptr<std::byte[]> Data;

    explicit TFieldRecBlock(size_t capacity) : Capacity(capacity), Data(new std::byte[capacity * sizeof(TFieldRec)]) {}
    static void Release(TFieldRecBlock* b) noexcept
    {
        if (b && --b->Holders == 0)
            delete b;
    }
};

void TFieldRecRelease::operator()(TFieldRec* r) const noexcept
{
    if (!Block) {
        delete r;
        return;
    }
    r->~TFieldRec();
    TFieldRecBlock::Release(Block);
}

namespace storedata {

QString NumText(double v)
{
    return TStructDef::RowNumText(v);
}

double TextNum(const QString& s)
{
    return TStructDef::RowTextNum(s);
}

void CheckName(const QString& name, const char* what)
{
    QvProviderInternal::CheckSqlIdentifier(name, QLatin1String(what));
}

void CheckSchemaPrefix(const QString& prefix)
{
    if (prefix.isEmpty())
        return;
    QString schema = prefix;
    if (schema.endsWith(QLatin1Char('.')))
        schema.chop(1);
    QvProviderInternal::CheckSqlIdentifier(schema, QStringLiteral("schema"));
}

QString PropText(const TXMLNode& node, const char* code)
{
    const TXMLNode c = node.ChildNodes().FindNode(QLatin1String(code));
    return c.IsNull() ? QString() : c.Text();
}

QString KeyOf(const QString& lowerName, int row)
{
    return lowerName + QChar(1) + QString::number(row);
}

} // namespace storedata

using namespace storedata;

TStoreData::TStoreData(TStructDef* Sdef, const QString& pTransid)
    : RecordIdList(std::make_unique<TStringList>()),
      SubFrames(std::make_unique<TStringList>()),
      SubFramesParent(std::make_unique<TStringList>()),
      ins_del_rows(std::make_unique<TStringList>()),
      subgrid_del_recid_list(std::make_unique<TStringList>()),
      tracklist(new TStringList),
      AutogenFields(std::make_unique<TStringList>()),
      Prefixes(std::make_unique<TStringList>()),
      PrefixFields(std::make_unique<TStringList>()),
      AutoGenVals(std::make_unique<TStringList>()),
      AutoFields(std::make_unique<TStringList>()),
      StatusidFieldList(std::make_unique<TStringList>()),
      StatusflagFieldList(std::make_unique<TStringList>()),
      StatusidValuelist(std::make_unique<TStringList>()),
      RowCountList(std::make_unique<TStringList>()),
      Autogentransid(std::make_unique<TStringList>())
{
    try {
        structdef = Sdef;
        if (!Sdef || !Sdef->qvprovider || !Sdef->qvprovider->dbm)
            throw EQvError(QStringLiteral("The transaction store needs a structure on a database session"));
        IsDirectSave = GF()->IsLDSDirectSave;
        connection = Session()->Connection;
        SetCompanyName(Sdef->SchemaName);
        SetTransType(pTransid);
    } catch (...) {
        FreeDataSets();
        if (FOwnTrackList)
            delete tracklist;
        tracklist = nullptr;
        throw;
    }
}

TStoreData::~TStoreData()
{
    FreeDataSets();
    ClearFieldList();
    ClearRowList();
    TFieldRecBlock::Release(FEntryBlock);
    if (FOwnTrackList)
        delete tracklist;
}

TDBManager* TStoreData::Session() const
{
    return structdef->qvprovider->dbm;
}

TGeneralFunctions* TStoreData::GF() const
{
    return Session()->gf;
}

void TStoreData::Trace(const QString& s) const
{
    TGeneralFunctions* gf = GF();
    if (gf->DoDebug && gf->DoDebug->Msg)
        gf->DoDebug->Msg(s);
}

void TStoreData::LogLine(const QString& routine, const QString& message) const
{
    TGeneralFunctions* gf = GF();
    if (gf->DoDebug)
        gf->DoDebug->Log(gf->Qvp_logstr + QStringLiteral("\\uStoreData\\") + routine + QStringLiteral(" - ") + message);
}

TXDS& TStoreData::Kept(std::unique_ptr<TXDS>& slot)
{
    if (!slot)
        slot.reset(Session()->GetXDS(nullptr));
    return *slot;
}

void TStoreData::SetTransType(const QString& Value)
{
    if (Value == fTransType)
        return;
    fTransType = Value;
    FreeDataSets();
    TDBManager* dbm = Session();
    for (auto* slot : {&work, &DQLoad, &DQLoadQualified, &DQTrackFields, &QSeq, &QLockSeq, &Qupdseq, &historytable,
                       &ModTable})
        slot->reset(dbm->GetXDS(nullptr));
    // The structure's settings.
    NoChange = structdef->NoChange;
    DeleteControl = structdef->delcontrol;
    tables = QStringLiteral(",") + LowerCase(structdef->tables) + QStringLiteral(",");
    IsInsertToOutbound = IsOutboundTrans(fTransType);
}

void TStoreData::SetCompanyName(const QString& Value)
{
    // Callers pass the schema with or without its point.
    fCompanyName = Value.isEmpty() || Value.endsWith(QLatin1Char('.')) ? Value : Value + QStringLiteral(".");
}

void TStoreData::SetSiteNo(int Value)
{
    if (Value == fsiteno)
        return;
    fsiteno = Value;
    DataClosed = false;
}

void TStoreData::SetPrimaryTableName(const QString& Value)
{
    fPrimaryTableName = Value;
    IsCancelDefined = true;
    HasSendToSite = structdef->GetFieldIndex(QStringLiteral("sendtosite")) >= 0;
    if (GF()->MobileWSFlag || structdef->quickload)
        return;
    CheckSchemaPrefix(fCompanyName);
    CheckName(Value, "table");
    std::unique_ptr<TXDS> ds(Session()->GetXDS(nullptr));
    ds->SetBuffered(true);
    ds->SetCDSName(QStringLiteral("StoreData_SetPrimaryTableName_") + Value);
    ds->CDS->SetCommandText(QStringLiteral("select * from ") + fCompanyName + Value + QStringLiteral(" where ") + Value
                            + QStringLiteral("id=0"));
    ds->open();
    const auto has = [&ds](const char* column) { return ds->CDS->FindField(QLatin1String(column)) != nullptr; };
    IsCreatedOnDefined = has("CreatedOn");
    IsModifiedOnDefined = has("ModifiedOn");
    IsUserNameDefined = has("UserName");
    IsSiteNoDefined = has("SiteNo");
    IsTransidDefined = has("transid");
    IsMapNameDefined = has("mapname");
    // Nothing else tells whether the approval columns are there: the probe says it too.
    ApprovalDefined = has("Approval") && has("ApprovalStatus") && has("maxapproved");
    ds->close();
}

void TStoreData::FreeDataSets()
{
    for (auto* slot : {&DQLoad, &DQLoadQualified, &DQTrackFields, &QSeq, &QLockSeq, &work, &historytable, &Qupdseq,
                       &xtemp, &tlink, &tparents, &ModTable}) {
        if (!*slot)
            continue;
        try {
            (*slot)->close();
        } catch (...) {
            // A dataset that cannot close is freed all the same.
        }
        slot->reset();
    }
    FNewRecordColumns.clear();
    FRecordColumns = nullptr;
}

void TStoreData::ClearFieldList()
{
    FieldList.clear();
    FIndex.clear();
    FIndexValid = true;
    Approval = 0;
    ApprovalStatus.clear();
    MaxApproved = 0;
    PrimaryTableId = LastSavedRecordId = RecId = 0;
    ChildDoc = QStringLiteral("F");
    Cancelled = CancelledTrans = Deleted = false;
    CancelRemarks.clear();
    RecordIdList->Clear();
    ForgetRecordIdIndex();
    ClearDataRows();
}

void TStoreData::ClearRowList()
{
    RowList.clear();
    RowRec = nullptr;
}

TEvalFieldRec* TStoreData::FieldAt(int index)
{
    if (index < 0 || index >= int(FieldList.size()))
        throw EQvError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return FieldList[size_t(index)].get();
}

IEvalStructRows* TStoreData::EvalStructDef()
{
    return structdef;
}

QString TStoreData::RecordIdEntry(int FrameNo, int RowNo, double id, const QString& table) const
{
    const TGeneralFunctions* gf = GF();
    const int width = gf->MaxRecid > 0 ? gf->MaxRecid : 15;
    return gf->Pad(IntToStr(FrameNo), 3, u' ') + gf->Pad(IntToStr(RowNo), 5, u' ') + gf->Pad(NumText(id), width, u' ')
           + table;
}

void TStoreData::ShowProgress(const QString& CStr)
{
    if (ProgressBar)
        ProgressBar(CStr);
}

// ---- The entry index --------------------------------------------------------------------------

const std::vector<int>* TStoreData::IndexedEntries(const QString& FieldName, int RowNo)
{
    if (!FIndexValid) {
        FIndex.clear();
        for (int i = 0; i < int(FieldList.size()); ++i) {
            const TFieldRec& r = *FieldList[size_t(i)];
            FIndex[KeyOf(LowerCase(r.FieldName), r.RowNo)].push_back(i);
        }
        FIndexValid = true;
    }
    const auto it = FIndex.constFind(KeyOf(LowerCase(FieldName), RowNo));
    return it == FIndex.constEnd() ? nullptr : &it.value();
}

void TStoreData::ReserveEntries(int count)
{
    if (count <= 0)
        return;
    FieldList.reserve(FieldList.size() + size_t(count));
}

TFieldRec& TStoreData::AppendPooledEntry()
{
    constexpr size_t kBlockEntries = 256;
    if (FEntryBlock && FEntryBlock->Holders == 1)
        FEntryBlock->Used = 0; // every entry made in it is gone
    if (!FEntryBlock || FEntryBlock->Used == FEntryBlock->Capacity) {
        auto* b = new TFieldRecBlock(kBlockEntries);
        TFieldRecBlock::Release(FEntryBlock);
        FEntryBlock = b;
    }
    TFieldRecBlock& b = *FEntryBlock;
    TFieldRecPtr p(new (b.Data.get() + b.Used * sizeof(TFieldRec)) TFieldRec, TFieldRecRelease(&b));
    ++b.Used;
    ++b.Holders;
    FieldList.push_back(std::move(p));
    return *FieldList.back();
}

int TStoreData::AppendEntry(std::unique_ptr<TFieldRec> rec)
{
    const int index = int(FieldList.size());
    if (FIndexValid)
        FIndex[KeyOf(LowerCase(rec->FieldName), rec->RowNo)].push_back(index);
    FieldList.push_back(std::move(rec));
    return index;
}
