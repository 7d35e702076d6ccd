// The platform evaluator's Total and Sum over a 10,000-row grid field, through the transaction
// store binding and through the structure's row store, each against a hand-written loop over the
// same entries doing the same comparisons and number readings (goal: at most 2 times).

#include "BenchRatio.h"

#include "Format.h"
#include "StringList.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uQvProvider.h"
#include "uStructDef.h"

#include <QHash>

#include <memory>
#include <vector>

namespace {

// Times two evaluator calls, Total and Sum, against plain loops that work out the same figures
// from the same data. One world, built on first use, holds 10,000 rows of two fields twice: once
// in an in-memory store and once in a structure's field lists, with one evaluator bound to each.
// Every timed function fetches that world before its loop starts, so the setup stays out of the
// measurement. At the end main pairs evaluator and loop timings by benchmark name.
constexpr int kRows = 10000;

// A store whose entries are found by name and row through an index, as a store of that size is.
class TBenchStore : public IEvalStoreData {
public:
    int FieldCount() const override { return int(Entries.size()); }
    // Points straight into the vector, so a later Add may move the entries and leave the pointer
    // dangling. All Add calls happen in the TWorld constructor, before an evaluator is bound. The
    // index is not range checked.
    TEvalFieldRec* FieldAt(int index) override { return &Entries[size_t(index)]; }
    int GetFieldIndex(const QString& FieldName, int RowNo) override
    {
        // Gives -1 when the pair is absent. With Type and Amount added in turn for each row,
        // "amount" at row 3 becomes the key "amount/3" and yields index 5.
        return Index.value(Key(FieldName, RowNo), -1);
    }
    QString GetFieldValue(const QString& FieldName, int RowNo) override
    {
        const int k = GetFieldIndex(FieldName, RowNo);
        return k < 0 ? QString() : Entries[size_t(k)].Value;
    }
    QString GetOldValue(const QString&, int) override { return QString(); }
    // Discards the value, so evaluator calls cannot alter the entries that the loops read as well.
    void SubmitValue(const QString&, int, const QString&, const QString&, double, double, double) override {}
    int GetRowCount(int) override { return kRows; }
    double GetParentDocId(int, int) override { return 0; }
    double GetPublicSourceId() const override { return 0; }
    IEvalStructRows* EvalStructDef() override { return nullptr; }

    void Add(const QString& name, int row, const QString& value)
    {
        TEvalFieldRec r;
        r.FieldName = name;
        r.RowNo = row;
        r.Value = value;
        r.DataType = QStringLiteral("n");
        // The size is read before push_back, so it equals the position the new entry is about to
        // take. Adding the same name and row again would redirect lookups to the newer entry while
        // the older one stays in Entries and still counts in a full scan.
        Index.insert(Key(name, row), int(Entries.size()));
        Entries.push_back(r);
    }
    // Lower-casing makes lookups ignore case, as SameText does in the loops. The slash keeps name
    // and row apart: "a1" at row 2 gives "a1/2", "a" at row 12 gives "a/12".
    static QString Key(const QString& name, int row) { return LowerCase(name) + u'/' + QString::number(row); }

    std::vector<TEvalFieldRec> Entries;
    QHash<QString, int> Index;
};

struct TWorld {
    TWorld()
    {
        FormatSettings() = TFormatSettings::Invariant();
        Conn.ConnectionName = QStringLiteral("app");
        Conn.DbType = QStringLiteral("postgre");
        Session = std::make_unique<TDBManager>();
        // The session holds a plain pointer to Conn. Conn is declared before Session, so it is
        // destroyed after it.
        Session->Connection = &Conn;
        Store = std::make_unique<TQvProvider>(Session.get());
        Struct = std::make_unique<TStructDef>(Store.get());
        auto frame = std::make_unique<TFrm>();
        frame->FrameNo = 1;
        frame->AsGrid = true;
        Struct->frames.push_back(std::move(frame));
        for (const char* name : {"Type", "Amount"}) {
            auto fld = std::make_unique<TFld>();
            fld->FieldName = QString::fromLatin1(name);
            fld->DataType = QStringLiteral("n");
            fld->AsGrid = true;
            fld->FrameNo = 1;
            Struct->flds.push_back(std::move(fld));
        }
        // Odd rows are "A" and even rows "B", so Sum selects 5,000 rows. Amounts cycle with the
        // row: row 96 gives "96.25", row 97 "0.25", row 98 "1.25". The full total is 482,113 and
        // the total for "A" is 241,030. Quarters are exact in binary, so the order of adding does
        // not change either result.
        for (int r = 1; r <= kRows; ++r) {
            const QString type = r % 2 ? QStringLiteral("A") : QStringLiteral("B");
            const QString amount = QString::number(r % 97) + QStringLiteral(".25");
            Data.Add(QStringLiteral("Type"), r, type);
            Data.Add(QStringLiteral("Amount"), r, amount);
            Struct->SetFieldValue(Struct->GetField(QStringLiteral("type")), r, type, QString(), 0, 0, 0);
            Struct->SetFieldValue(Struct->GetField(QStringLiteral("amount")), r, amount, QString(), 0, 0, 0);
        }
        // The evaluators come last, once both copies are filled. Each gets one source: StoreEval
        // reads Data, StructEval reads Struct.
        StoreEval = std::make_unique<TMarvexEVAL>(Store.get());
        StoreEval->SetStoreData(&Data);
        StructEval = std::make_unique<TMarvexEVAL>(Store.get());
        StructEval->SetStructDef(Struct.get());
    }
    TConnection Conn;
    std::unique_ptr<TDBManager> Session;
    std::unique_ptr<TQvProvider> Store;
    std::unique_ptr<TStructDef> Struct;
    TBenchStore Data;
    std::unique_ptr<TMarvexEVAL> StoreEval, StructEval;
};

TWorld& World()
{
    // Built by whichever benchmark calls first, then shared by the rest, so all of them see
    // identical data.
    static TWorld w;
    return w;
}

// The value part of a structure row entry and its row.
int EntryRow(const QString& entry, QString& value)
{
    // Splits at the first equals sign, so a value may contain more of them: "98=1.25" gives row 98
    // and "1.25", "12=a=b" gives row 12 and "a=b". Without a sign the whole text becomes the value
    // and is also parsed as the row, which is 0 if it is not a number.
    const qsizetype eq = entry.indexOf(u'=');
    value = entry.mid(eq + 1);
    return entry.left(eq).toInt();
}

void BM_Total_Store(benchmark::State& state)
{
    TWorld& w = World();
    for (auto _ : state)
        benchmark::DoNotOptimize(w.StoreEval->Total(QStringLiteral("amount")));
}

void BM_Total_StoreLoop(benchmark::State& state)
{
    TWorld& w = World();
    const QString name = QStringLiteral("amount");
    for (auto _ : state) {
        double total = 0;
        // Walks all 20,000 entries, half of which are Type. The cheap row and empty tests come
        // before the name comparison, and StrToFloat is reached for Amount entries alone.
        for (const TEvalFieldRec& r : w.Data.Entries)
            if (r.RowNo > 0 && !r.Value.isEmpty() && SameText(r.FieldName, name))
                total += StrToFloat(r.Value);
        benchmark::DoNotOptimize(total);
    }
}

void BM_Total_Struct(benchmark::State& state)
{
    TWorld& w = World();
    for (auto _ : state)
        benchmark::DoNotOptimize(w.StructEval->Total(QStringLiteral("amount")));
}

void BM_Total_StructLoop(benchmark::State& state)
{
    TWorld& w = World();
    for (auto _ : state) {
        // The field lookup sits inside the timed loop because the evaluator is also handed a name,
        // not a field.
        const TFld* fld = w.Struct->GetField(QStringLiteral("amount"));
        double total = 0;
        QString value;
        for (int i = 0; i < fld->FieldValList->Count(); ++i) {
            EntryRow((*fld->FieldValList)[i], value);
            if (!value.isEmpty())
                total += StrToFloat(value);
        }
        benchmark::DoNotOptimize(total);
    }
}

void BM_Sum_Store(benchmark::State& state)
{
    TWorld& w = World();
    for (auto _ : state)
        benchmark::DoNotOptimize(w.StoreEval->Sum(QStringLiteral("type"), QStringLiteral("A"), QStringLiteral("amount")));
}

void BM_Sum_StoreLoop(benchmark::State& state)
{
    TWorld& w = World();
    const QString cls = QStringLiteral("type"), cum = QStringLiteral("amount"), a = QStringLiteral("A");
    for (auto _ : state) {
        double total = 0;
        for (const TEvalFieldRec& r : w.Data.Entries) {
            // The value is compared before the name. "A" occurs in Type entries alone, so SameText
            // runs 5,000 times per pass instead of 20,000.
            if (r.RowNo <= 0 || r.Value != a || !SameText(r.FieldName, cls))
                continue;
            const int k = w.Data.GetFieldIndex(cum, r.RowNo);
            if (k >= 0 && !w.Data.Entries[size_t(k)].Value.isEmpty())
                total += StrToFloat(w.Data.Entries[size_t(k)].Value);
        }
        benchmark::DoNotOptimize(total);
    }
}

void BM_Sum_Struct(benchmark::State& state)
{
    TWorld& w = World();
    for (auto _ : state)
        benchmark::DoNotOptimize(w.StructEval->Sum(QStringLiteral("type"), QStringLiteral("A"), QStringLiteral("amount")));
}

void BM_Sum_StructLoop(benchmark::State& state)
{
    TWorld& w = World();
    const QString a = QStringLiteral("A");
    for (auto _ : state) {
        TFld* cls = w.Struct->GetField(QStringLiteral("type"));
        TFld* cum = w.Struct->GetField(QStringLiteral("amount"));
        double total = 0;
        QString value;
        for (int i = 0; i < cls->FieldValList->Count(); ++i) {
            const int row = EntryRow((*cls->FieldValList)[i], value);
            if (row <= 0 || value != a)
                continue;
            // One lookup by row for each matching entry, 5,000 per pass, since the amount lives in
            // another field's list.
            const QString amount = w.Struct->GetFieldValue(cum, row);
            if (!amount.isEmpty())
                total += StrToFloat(amount);
        }
        benchmark::DoNotOptimize(total);
    }
}

BENCHMARK(BM_Total_Store);
BENCHMARK(BM_Total_StoreLoop);
BENCHMARK(BM_Total_Struct);
BENCHMARK(BM_Total_StructLoop);
BENCHMARK(BM_Sum_Store);
BENCHMARK(BM_Sum_StoreLoop);
// Both sides of this pair run a fixed three passes, instead of a count chosen by the benchmark
// library.
BENCHMARK(BM_Sum_Struct)->Iterations(3);
BENCHMARK(BM_Sum_StructLoop)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // Each entry names the evaluator benchmark first and the loop second. These texts repeat the
    // function names registered above, so a rename has to be made in both places.
    return qvbench::RunWithRatios(argc, argv,
                                  {
                                      {"Total, store: evaluator / loop (goal <= 2)", "BM_Total_Store", "BM_Total_StoreLoop"},
                                      {"Total, structure rows: evaluator / loop (goal <= 2)", "BM_Total_Struct",
                                       "BM_Total_StructLoop"},
                                      {"Sum, store: evaluator / loop (goal <= 2)", "BM_Sum_Store", "BM_Sum_StoreLoop"},
                                      {"Sum, structure rows: evaluator / loop (goal <= 2)", "BM_Sum_Struct",
                                       "BM_Sum_StructLoop"},
                                  });
}
