// The transaction-data family of the platform evaluator on both bindings: the same rows held in a
// transaction store and in a structure's row store give the same answers.

#include "MarvexTestSupport.h"

namespace {

enum TBinding { bStore, bStruct };

class MarvexData : public MarvexTest, public ::testing::WithParamInterface<TBinding> {
protected:
    void SetUp() override
    {
        MarvexTest::SetUp();
        AddField(QStringLiteral("qty"), QStringLiteral("n"), true, 10, 2);
        AddField(QStringLiteral("item"), QStringLiteral("c"), true, 20, 0);
        AddField(QStringLiteral("type"), QStringLiteral("c"), true);
        AddField(QStringLiteral("amount"), QStringLiteral("n"), true);
        AddField(QStringLiteral("custname"), QStringLiteral("c"), false);
        AddField(QStringLiteral("discount"), QStringLiteral("n"), false, 8, 3);
        Data.Struct = Struct.get();
        if (GetParam() == bStore)
            e->SetStoreData(&Data);
        else
            e->SetStructDef(Struct.get());
    }

    // A grid value in row `row` (row -1: a deleted row, which only a store holds).
    void Put(const char* name, int row, const char* value)
    {
        if (GetParam() == bStore) {
            TEvalFld* fld = Struct->GetField(QString::fromLatin1(name));
            Data.Add(QString::fromLatin1(name), row, QString::fromUtf8(value), fld->DataType);
        } else if (row > 0) {
            Struct->SetFieldValue(Struct->GetField(QString::fromLatin1(name)), row, QString::fromUtf8(value), QString(), 0,
                                  0, 0);
        }
    }
    void Clear()
    {
        Data.Entries.clear();
        for (const auto& f : Struct->flds) {
            f->FieldValList->Clear();
            f->OldFieldValList->Clear();
            f->IDValList->Clear();
            f->OldIDValList->Clear();
            f->RecIDList->Clear();
            f->OldRecIDList->Clear();
        }
    }
    void Rows(const char* name, std::initializer_list<const char*> values)
    {
        int row = 1;
        for (const char* v : values)
            Put(name, row++, v);
    }
};

TEST_P(MarvexData, TotalSkipsDeletedRowsAndTrimsItsName)
{
    Put("qty", 1, "10");
    Put("qty", -1, "100");
    Put("qty", 3, "2.5");
    EXPECT_EQ(Eval("total({qty})"), "12.5");
    EXPECT_EQ(e->Total(QStringLiteral("  Qty ")), 12.5);
    EXPECT_EQ(Eval("total({nosuch})"), "0");
}

TEST_P(MarvexData, SumAndSumTillClassifyExactly)
{
    Rows("type", {"A", "B", "A"});
    Rows("amount", {"5", "7", ""});
    struct Case {
        const char* expr;
        const char* value;
    } cases[] = {
        {"sum({type}, {A}, {amount})", "5"},          // the empty amount is skipped
        {"sum({type}, {a}, {amount})", "0"},          // values are compared with case
        {"sum({ type }, {B}, { amount })", "7"},      // sum trims its field names
        {"sumtill({type}, {A}, {amount}, 2)", "5"},   // rows up to 2: row 1 only
        {"sumtill({type}, {B}, {amount}, 2)", "7"},   // the given row counts
        {"sumtill({ type}, {A}, {amount}, 3)", "0"},  // sumtill does not trim
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(QString::fromUtf8(c.expr)), QString::fromUtf8(c.value)) << c.expr;
}

TEST_P(MarvexData, GetMaxAndGetMinGiveRows)
{
    struct Case {
        const char* field;
        std::initializer_list<const char*> values;
        int max, min;
    } cases[] = {
        {"qty", {"-5", "-2"}, -1, 1},
        {"qty", {"3", "7", "7"}, 2, 1},
        {"qty", {"3", "-2", "-2"}, 1, 2},
        {"item", {"b", "a", "c"}, 3, 2},
        {"item", {}, -1, -1},
    };
    for (const Case& c : cases) {
        Clear();
        Rows(c.field, c.values);
        EXPECT_EQ(e->GetMax(QString::fromLatin1(c.field)), c.max) << c.field << " " << c.values.size();
        EXPECT_EQ(e->GetMin(QString::fromLatin1(c.field)), c.min) << c.field << " " << c.values.size();
    }
}

TEST_P(MarvexData, GetMaxLogsAValueThatIsNoNumberAndCountsIt0)
{
    Rows("qty", {"x", "-1"});
    EXPECT_EQ(e->GetMax(QStringLiteral("qty")), -1);
    ASSERT_FALSE(LogLines().isEmpty());
    EXPECT_TRUE(LogLines().last().startsWith(GetParam() == bStore ? "LOG\\uMarvexEval\\GetMaxFromSD - "
                                                                   : "LOG\\uMarvexEval\\GetMaxFromSDef - "))
        << LogLines().last().toStdString();
}

TEST_P(MarvexData, GetValueGetRowGetRowCount)
{
    Rows("item", {"pen", "ink", "pen"});
    Put("qty", 1, "");
    if (GetParam() == bStore)
        Data.Add(QStringLiteral("custname"), 1, QStringLiteral("Rao"));
    else
        Struct->GetField(QStringLiteral("custname"))->FieldValue = QStringLiteral("Rao");
    EXPECT_EQ(Eval("getvalue({item}, 2)"), "ink");
    EXPECT_EQ(e->FieldWidth, 20);
    EXPECT_EQ(Eval("getvalue({qty}, 1)"), "0") << "an empty number reads 0";
    EXPECT_EQ(e->FieldDec, 2);
    EXPECT_EQ(Eval("getvalue({item}, 7)"), "");
    EXPECT_EQ(Eval("getvalue({custname}, 1)"), "Rao");
    EXPECT_EQ(e->GetValue(QStringLiteral("item"), -1), "");
    EXPECT_EQ(Eval("getrow({item}, {pen})"), "1") << "the first row in list order";
    EXPECT_EQ(Eval("getrow({item}, {cap})"), "-1");
    EXPECT_EQ(Eval("getrowcount({item})"), "3");
    EXPECT_EQ(Eval("getrowcount({nosuch})"), "0");
}

TEST_P(MarvexData, FromDevRecordsTheNamesOnce)
{
    e->FromDev = true;
    Eval("sum({Type}, {A}, {Amount}) + sum({type}, {B}, {amount})");
    EXPECT_EQ(e->Varsused.IndexOf(QStringLiteral("type")) >= 0, true);
    int types = 0, amounts = 0;
    for (int i = 0; i < e->Varsused.Count(); ++i) {
        types += e->Varsused[i] == QLatin1String("type");
        amounts += e->Varsused[i] == QLatin1String("amount");
    }
    EXPECT_EQ(types, 1);
    EXPECT_EQ(amounts, 1);
}

INSTANTIATE_TEST_SUITE_P(Bindings, MarvexData, ::testing::Values(bStore, bStruct),
                         [](const auto& info) { return std::string(info.param == bStore ? "Store" : "Structure"); });

// ---- store only -------------------------------------------------------------------------

class MarvexStore : public MarvexTest {
protected:
    void SetUp() override
    {
        MarvexTest::SetUp();
        e->SetStoreData(&Data);
    }
};

TEST_F(MarvexStore, GetIdGetOldAndTheSourceRecord)
{
    TEvalFieldRec& a = Data.Add(QStringLiteral("party"), 1, QStringLiteral("Acme"));
    a.IdValue = 42;
    a.OldValue = QStringLiteral("Old");
    a.OldIdValue = 41;
    Data.Add(QStringLiteral("src"), 1, QStringLiteral("sourcerecordid"));
    Data.PublicSourceId = 777;
    EXPECT_EQ(Eval("getid({PARTY}, 1)"), "42");
    EXPECT_EQ(Eval("getid({src}, 1)"), "777");
    EXPECT_EQ(Eval("getold({party}, 1)"), "Old");
    EXPECT_EQ(Eval("getoldid({party}, 1)"), "41");
    EXPECT_EQ(Eval("getid({party}, {-1})"), "0");
}

TEST_F(MarvexStore, AWithTransactionStoreAnswersPlainNamesAndParentNamesTheMainOne)
{
    Data.Add(QStringLiteral("city"), 1, QStringLiteral("Main"));
    TTestStore other;
    other.Add(QStringLiteral("city"), 1, QStringLiteral("Other"));
    e->SetWithTransStoreData(&other);
    EXPECT_EQ(Eval("getvalue({city}, 1)"), "Other");
    EXPECT_EQ(Eval("getvalue({Parent.city}, 1)"), "Main");
    e->SetWithTransStoreData(nullptr);
    EXPECT_EQ(Eval("getvalue({city}, 1)"), "Main");
}

TEST_F(MarvexStore, WithoutASourceGetValueAsksTheHost)
{
    e->WorkOnStoreData = false;
    QString asked;
    e->OnGetValue = [&](const QString& name, int row, QString& value, double&) {
        asked = name + u'/' + QString::number(row);
        value = QStringLiteral("hosted");
    };
    EXPECT_EQ(Eval("getvalue({qty}, 3)"), "hosted");
    EXPECT_EQ(asked, "qty/3");
    EXPECT_EQ(Eval("total({qty})"), "0");
    EXPECT_EQ(Eval("getrow({qty}, {1})"), "-1");
}

TEST_F(MarvexStore, ParentRowsAskTheSubFormEvents)
{
    QStringList calls;
    e->OnGetSubValue = [&](const QString& f, int r, int p) {
        calls << QStringLiteral("value %1 %2 %3").arg(f).arg(r).arg(p);
        return QStringLiteral("sub");
    };
    e->OnSubSum = [&](const QString&, const QString&, const QString&, int p) { return p * 10.0; };
    Data.Add(QStringLiteral("qty"), 2, QStringLiteral("5"));
    EXPECT_EQ(Eval("getvalue({qty}, 2, {~e~})"), "5") << "an empty third argument keeps the two-argument form";
    EXPECT_EQ(Eval("getvalue({qty}, 2, 1)"), "sub");
    EXPECT_EQ(Eval("sum({a}, {b}, {c}, 4)"), "40");
    EXPECT_EQ(Eval("sum({a}, {b}, {c}, {-1})"), "0");
    EXPECT_EQ(calls, QStringList{"value qty 2 1"});
}

} // namespace
