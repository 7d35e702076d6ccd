// TStructDef: the records, the empty structure, teardown and the name lookups.
#include "uStructDef.h"

#include "Errors.h"
#include "StringList.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uXDS.h"

#include <algorithm>
#include <exception>

namespace {

std::unique_ptr<TStringList> NewList()
{
    return std::make_unique<TStringList>();
}

} // namespace

// These constructors and destructors are defined here because the header only forward-declares
// TStringList and TXDS, and a std::unique_ptr needs the complete type to destroy what it holds.
TFrm::TFrm() = default;
TFrm::~TFrm() = default;

TFld::TFld() = default;
TFld::~TFld() = default;

TFg::TFg() = default;
TFg::~TFg() = default;

TPopgrid::TPopgrid() = default;
TPopgrid::~TPopgrid() = default;

// With no provider, or one without a database manager, the lists are still made but the datasets
// stay empty pointers, so code using them must allow for that.
TStructDef::TStructDef(TQvProvider* qvprovide) : qvprovider(qvprovide)
{
    QueryStrList = NewList();
    TrackFieldsList = NewList();
    TableList = NewList();
    oldfields = NewList();
    ImgFldList = NewList();
    AutogenFields = NewList();
    ExprSetList = NewList();
    ParentList = NewList();
    PopParentList = NewList();
    RowCountList = NewList();
    RecordIdList = NewList();
    HidedDCs.clear();
    if (qvprovider && qvprovider->dbm) {
        TDBManager* dbm = qvprovider->dbm;
        SaveXDS.reset(dbm->GetXDS(nullptr));
        DQLoad.reset(dbm->GetXDS(nullptr));
        DQLoadQualified.reset(dbm->GetXDS(nullptr));
    }
}

TStructDef::~TStructDef()
{
    // Each group stops at its first failure and the next one runs, so a structure whose
    // construction stopped part-way is torn down as far as it was built.
    try {
        // ClearFields leaves empty slots behind, which the next line drops. It may log through
        // qvprovider, so the provider has to outlive this structure.
        ClearFields();
        flds.clear();
        FFieldIndex.Reset();
    } catch (...) {
    }
    try {
        frames.clear();
    } catch (...) {
    }
    try {
        // Queries are closed while their records still exist; a grid without query text has no q,
        // hence the second test.
        for (const auto& g : fgs)
            if (g && g->q)
                g->q->close();
        fgs.clear();
        ExprSetList.reset();
        TrackFieldsList.reset();
        ParentList.reset();
        PopParentList.reset();
        ImgFldList.reset();
        QueryStrList.reset();
    } catch (...) {
    }
    try {
        popgrids.clear();
    } catch (...) {
    }
    try {
        oldfields.reset();
    } catch (...) {
    }
    try {
        TableList.reset();
    } catch (...) {
    }
    try {
        CeatedFlds.reset();
    } catch (...) {
    }
    try {
        CreatedDcs.reset();
    } catch (...) {
    }
    try {
        FldCreaedOrder.reset();
    } catch (...) {
    }
    // Closing a dataset may reach the server; a failure there must not escape a destructor.
    for (auto* ds : {&SaveXDS, &DQLoad, &DQLoadQualified, &xtemp}) {
        try {
            if (*ds)
                (*ds)->close();
        } catch (...) {
        }
        ds->reset();
    }
    AutogenFields.reset();
    RowCountList.reset();
    RecordIdList.reset();
}

// Does nothing when any link to the log is absent, so teardown can call it on a structure made
// without a provider.
void TStructDef::LogFailure(const QString& routine, const QString& message) const
{
    if (!qvprovider || !qvprovider->dbm || !qvprovider->dbm->gf)
        return;
    TGeneralFunctions* gf = qvprovider->dbm->gf;
    if (gf->DoDebug)
        gf->DoDebug->Log(gf->Qvp_logstr + QStringLiteral("\\uStructDef\\") + routine + QStringLiteral(" - ") + message);
}

void TStructDef::ClearFields()
{
    const auto guarded = [this](auto&& step) {
        try {
            step();
        } catch (const std::exception& e) {
            LogFailure(QStringLiteral("ClearFields"), ErrorMessage(e));
        } catch (...) {
            LogFailure(QStringLiteral("ClearFields"), QStringLiteral("Unknown failure"));
        }
    };
    // The reset stands outside the guarded step, so a dataset whose close failed is still freed
    // and its slot left empty.
    const auto closeAndFree = [&guarded](std::unique_ptr<TXDS>& ds) {
        guarded([&ds] {
            if (ds)
                ds->close();
        });
        ds.reset();
    };

    const int n = int(flds.size());
    for (int i = 0; i < n; ++i) {
        std::unique_ptr<TFld>& f = flds[size_t(i)];
        if (!f)
            continue;
        // The lists go with the record; the datasets are closed first, each on its own, so a
        // failing close is logged and the rest still closes.
        closeAndFree(f->QSelect);
        // Runs from index 10 down to 0, as the array has 11 slots.
        for (int k = TFld::QSelectCDSCount - 1; k >= 0; --k)
            closeAndFree(f->QSelectCDS[size_t(k)]);
        // Only the record goes; its slot stays in flds as a null pointer, so positions hold during
        // the loop.
        guarded([&f] { f.reset(); });
    }
}

int TStructDef::GetFieldIndex(const QString& fieldname) const
{
    return FFieldIndex.Find(flds, fieldname);
}

// DispName includes the "*" of a field that may not be empty, so "Amount" does not find a field
// shown as "Amount*".
pFld TStructDef::SearchDisplayName(const QString& s) const
{
    const QString name = LowerCase(s);
    for (const auto& f : flds)
        if (f && LowerCase(f->DispName) == name)
            return f.get();
    return nullptr;
}

namespace {

template <typename T>
int Cmp(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

// The frame decides first, then the table, then the order number. Table names compare by character
// code, so "B" sorts before "a" (66 against 97).
int TStructDef::CompareFldTableOrder(pFld a, pFld b)
{
    if (int c = Cmp(a->FrameNo, b->FrameNo))
        return c;
    const int t = QString::compare(a->Tablename, b->Tablename, Qt::CaseSensitive);
    if (t != 0)
        return t < 0 ? -1 : 1;
    return Cmp(a->orderno, b->orderno);
}

// Like the ordering above, it reads both records unchecked, so flds must hold no empty slots when
// sorted.
int TStructDef::CompareFldOrder(pFld a, pFld b)
{
    if (int c = Cmp(a->FrameNo, b->FrameNo))
        return c;
    return Cmp(a->orderno, b->orderno);
}

// Only the owning pointers move, so a TFld* stays valid, while stored positions such as a frame's
// StartIndex may now name another field.
void TStructDef::SortFlds(TFldCompare compare)
{
    std::stable_sort(flds.begin(), flds.end(), [compare](const std::unique_ptr<TFld>& a, const std::unique_ptr<TFld>& b) {
        return compare(a.get(), b.get()) < 0;
    });
    // The name index answers with positions, which the sort has just changed.
    FFieldIndex.Reset();
}
