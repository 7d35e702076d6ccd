// Stock valuation and the stock check against the PostgreSQL and the MariaDB of
// scripts/test-servers: a small STOCKVALUE table with movements worked out by hand, through the
// valuation object and through the evaluator's side of its functions.

#include "EvalServerTest.h"

#include "ClientDataSet.h"
#include "DateTime.h"
#include "TestStore.h"
#include "UMarvexEVAL.h"
#include "uValueStock.h"
#include "uXDS.h"

#include <QRegularExpression>

namespace {

class StockValuation : public EvalServerTest {
protected:
    QV_EVAL_SERVER_SETUP("qvstock")

    void Start(const TestServer& server, const char* prefix)
    {
        EvalServerTest::Start(server, prefix);
        DbAdmin->Exec("create table stockvalue (stockvalueid int, itemid int, docdate date, doctime varchar(8), "
                      "plusorminus varchar(1), qty numeric(12,3), stockvalue numeric(14,3), sourceid int, locid int, "
                      "compid int, branchid int, batchid int, cancel varchar(1), stock_qty numeric(12,3), "
                      "stock_value numeric(14,3))");
        Vs.dbm = Session.get();
    }

    // One movement of location 1; an issue's stock value is what it took at the running rate,
    // which only the aggregate rate reads.
    void Move(int item, TDateTime date, const char* time, const char* pm, double qty, double value = 0,
              int source = 0, const char* cancel = "F")
    {
        const bool receipt = QLatin1String(pm) == QLatin1String("p");
        DbAdmin->Exec(QString("insert into stockvalue values (%1, %2, '%3', '%4', '%5', %6, %7, %8, 1, 0, 0, 0, '%9', "
                              "%10, %11)")
                          .arg(++Id)
                          .arg(item)
                          .arg(FormatDateTime("yyyy-mm-dd", date), time, pm)
                          .arg(qty)
                          .arg(value)
                          .arg(source)
                          .arg(cancel)
                          .arg(receipt ? qty : -qty)
                          .arg(receipt ? value : -value));
    }

    // Item 4: 10 received at 1000, 4 issued, 10 received at 1400, 8 issued, a day apart.
    void FourMovements()
    {
        Move(4, Day(1), "10:00", "p", 10, 1000);
        Move(4, Day(2), "10:00", "m", 4);
        Move(4, Day(3), "10:00", "p", 10, 1400);
        Move(4, Day(4), "10:00", "m", 8);
    }

    // The stock value of each of those movements, one call per movement.
    void ExpectFourValues()
    {
        const struct {
            int day;
            double qty, value;
        } rows[] = {{1, 10, 1000}, {2, 4, 400}, {3, 10, 1400}, {4, 8, 1000}};
        for (const auto& r : rows)
            EXPECT_DOUBLE_EQ(Vs.GetStockValue(4, Day(r.day), r.qty, "w", "1", 0, 0, 0), r.value) << r.day;
    }

    // The evaluator's side: its variables, and a transaction store whose rows belong to the
    // document row docId.
    TStockCallSide Side(bool store, double docId = 0)
    {
        TStockCallSide s;
        s.Session = Session.get();
        s.VarValue = [this](const QString& n) { return e->GetVarValue(n); };
        s.VarExists = [this](const QString& n) { return e->VarIndex(n) >= 0; };
        s.SetNumberVar = [this](const QString& n, const QString& v) { e->RegisterVar(n, u'n', v); };
        s.HasStore = store;
        s.GetParentDocId = [docId](int, int) { return docId; };
        return s;
    }

    static TParamArray Args(std::initializer_list<QString> values)
    {
        TParamArray a;
        int i = 1;
        for (const QString& v : values)
            a[i++] = v;
        return a;
    }

    // Statements run on STOCKVALUE since the trace was cleared.
    int StockStatements() const
    {
        return int(TraceLines().filter(QRegularExpression("from stockvalue", QRegularExpression::CaseInsensitiveOption)).size());
    }

    void TearDown() override
    {
        // The datasets go before the session they were made on.
        Vs.StockValue.reset();
        Vs.stockplus.reset();
        Vs.work.reset();
        EvalServerTest::TearDown();
    }

    int Id = 0;
    TValueStock Vs;
};

// Receipts of 10 at 1000 and 10 at 1200 before the date.
TEST_P(StockValuation, AnIssueIsValuedByWeightedAverageOrFirstInFirstOut)
{
    Move(1, Day(1), "10:00", "p", 10, 1000);
    Move(1, Day(2), "10:00", "p", 10, 1200);
    struct Case {
        const char* method;
        double qty;
        double rate;
    } cases[] = {
        {"w", 5, 110},
        {"W", 25, 110},
        {"f", 15, 1600.0 / 15},
        {"f", 25, 2800.0 / 25}, // the 5 short at the last rate 120
        {"f", 10, 100},
        {"w", 0, 0},
        {"f", 0, 0},
        {"x", 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.qty));
        EXPECT_DOUBLE_EQ(Vs.GetCostRate(1, Day(5), c.qty, c.method, "1", 0, 0, 0), c.rate);
    }
    Vs.InitStock();
    EXPECT_DOUBLE_EQ(Vs.GetStockValue(1, Day(5), 5, "w", "1", 0, 0, 0), 550);
    EXPECT_DOUBLE_EQ(Vs.Op_StockQty, 20);
    EXPECT_DOUBLE_EQ(Vs.Op_StockValue, 2200);
    // Another location has nothing.
    EXPECT_DOUBLE_EQ(Vs.GetCostRate(1, Day(5), 5, "w", "2", 0, 0, 0), 0);
}

// A layer read up by an earlier call is not read again in full by the next one.
TEST_P(StockValuation, FirstInFirstOutStartsEachRateFromTheWalkOfItsOwnCall)
{
    Move(1, Day(1), "10:00", "p", 10, 1000);
    Move(1, Day(2), "10:00", "m", 4);
    Move(1, Day(3), "10:00", "p", 10, 1200);
    // 6 left at 100, then 10 at 120, then 4 short at 120.
    EXPECT_DOUBLE_EQ(Vs.GetCostRate(1, Day(5), 20, "f", "1", 0, 0, 0), (600 + 1200 + 480) / 20.0);
    // 6 at 100 and 2 at 120.
    EXPECT_DOUBLE_EQ(Vs.GetCostRate(1, Day(5), 8, "f", "1", 0, 0, 0), (600 + 240) / 8.0);
}

TEST_P(StockValuation, TheEvaluatorSideTakesItsSettingsFromTheVariables)
{
    Move(1, Day(1), "10:00", "p", 10, 1000);
    Move(1, Day(2), "10:00", "p", 10, 1200);
    Move(2, Day(1), "10:00", "m", 5, 500); // an item with issues only
    const TStockCallSide store = Side(true);

    // Without a transaction store, outside query mode, there is no rate.
    EXPECT_EQ(StockGetCostRate(&Vs, Side(false), Args({"1", "05/03/2026", "5", "w", "1"})), "0");
    EXPECT_EQ(StockGetCostRate(nullptr, store, Args({"1", "05/03/2026", "5", "w", "1"})), "0");
    EXPECT_EQ(StockGetCostRate(&Vs, store, Args({"1", "05/03/2026", "5", "w", "1"})), "110");

    // The aggregate rate, whatever the quantity; 0 for an item without receipts.
    e->RegisterVar("m_getcostrate_w_rebuild", u'c', "False");
    for (const char* qty : {"5", "0", "7"})
        EXPECT_EQ(StockGetCostRate(&Vs, store, Args({"1", "05/03/2026", qty, "w", "1"})), "110") << qty;
    EXPECT_EQ(StockGetCostRate(&Vs, store, Args({"2", "05/03/2026", "5", "w", "1"})), "0");
    EXPECT_EQ(StockGetStockValue(&Vs, store, Args({"1", "05/03/2026", "3", "w", "1"})), "330");
    EXPECT_FALSE(Vs.getcostrate_w_rebuild);

    // A query of the application's own, to which the item and date conditions are added.
    e->RegisterVar("m_w_costquery", u'c', "select 7 as rate, sum(qty) as stockqty from stockvalue");
    EXPECT_EQ(StockGetCostRate(&Vs, store, Args({"1", "05/03/2026", "5", "w", "1"})), "7");
    e->RegisterVar("m_w_costquery", u'c', "");
    e->RegisterVar("m_getcostrate_w_rebuild", u'c', "t");
    EXPECT_EQ(StockGetCostRate(&Vs, store, Args({"1", "05/03/2026", "5", "w", "1"})), "110");
    EXPECT_TRUE(Vs.getcostrate_w_rebuild);

    // Company, branch and batch filter only when the first of them is given.
    EXPECT_EQ(StockGetCostRate(&Vs, store, Args({"1", "05/03/2026", "5", "w", "1", "", "3", "3"})), "110");
    EXPECT_EQ(StockGetCostRate(&Vs, store, Args({"1", "05/03/2026", "5", "w", "1", "3", "0", "0"})), "0");
}

// Editing a saved issue: its own movement and the ones after it are left out.
TEST_P(StockValuation, EditingASavedIssueLeavesItsOwnMovementOut)
{
    Move(3, Day(1), "10:00", "p", 10, 1000);
    Move(3, Day(2), "10:00", "p", 10, 1200);
    Move(3, Day(3), "10:00", "m", 5, 550, 77);
    Move(3, Day(3), "11:00", "p", 10, 2000);
    e->RegisterVar("recordid", u'n', "0");
    // A new document: everything up to the date counts (25 left at 3650).
    EXPECT_EQ(StockGetCostRate(&Vs, Side(true, 77), Args({"3", "03/03/2026", "5", "w", "1"})), "146");
    e->RegisterVar("recordid", u'n', "41");
    EXPECT_EQ(StockGetCostRate(&Vs, Side(true, 77), Args({"3", "03/03/2026", "5", "w", "1"})), "110");
    EXPECT_DOUBLE_EQ(Vs.ParentDocId, 77);
    // The stock value ignores the document.
    StockGetStockValue(&Vs, Side(true, 77), Args({"3", "03/03/2026", "5", "w", "1"}));
    EXPECT_DOUBLE_EQ(Vs.ParentDocId, 0);
}

// A report over the movements of an item: one row per call, the movements read once.
TEST_P(StockValuation, QueryModeValuesOneMovementPerCall)
{
    FourMovements();
    Vs.SetQueryMode(true);
    Vs.InitStock();
    ClearTrace();
    ExpectFourValues();
    // The probe of the cancel column and the movements.
    EXPECT_EQ(StockStatements(), 2) << TraceLines().join('\n').toStdString();

    // Without a store, query mode still has a rate: all the item's movements, 8 left at 1000.
    EXPECT_EQ(StockGetCostRate(&Vs, Side(false), Args({"4", "04/03/2026", "2", "w", "1"})), "125");
}

// On MariaDB the movement queries send their values as literals when every column of the table
// reads the same as text (one round trip, no prepare); a column that does not (a double) brings
// the prepared statement back. The walk's values are the same either way.
TEST_P(StockValuation, MovementsGoAsLiteralsOnlyWhereTheTableReadsTheSameAsText)
{
    if (Pg)
        GTEST_SKIP() << "the literals are MariaDB's and MySQL's";
    FourMovements();
    const auto prepares = [&] {
        std::unique_ptr<TXDS> q(Session->GetXDS(nullptr));
        q->SetBuffered(true);
        q->CDS->SetCommandText("select variable_value from information_schema.session_status "
                               "where variable_name = 'COM_STMT_PREPARE'");
        q->open();
        return q->CDS->Fields(0)->AsInteger();
    };
    const struct {
        const char* change;
        int prepares;
    } cases[] = {{nullptr, 0}, {"alter table stockvalue add column rate double", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change ? c.change : "as created");
        if (c.change)
            DbAdmin->Exec(c.change);
        Vs.SetQueryMode(true);
        Vs.InitStock();
        const int before = prepares();
        ExpectFourValues();
        EXPECT_EQ(prepares() - before, c.prepares);
    }
}

TEST_P(StockValuation, QueryModeFirstInFirstOutWithIssuesBeyondTheStock)
{
    // An item whose first movement is an issue: its first receipt opens the first layer.
    Move(11, Day(1), "10:00", "m", 4);
    Move(11, Day(2), "10:00", "p", 10, 1000);
    Move(11, Day(3), "10:00", "m", 5);
    // An item that issued more than it had before the report's first day: the receipt of that
    // day is read by the issue after it, not passed by as a used-up layer.
    Move(12, Day(1), "10:00", "p", 10, 1000);
    Move(12, Day(2), "10:00", "m", 15);
    Move(12, Day(3), "09:00", "p", 10, 1200);
    Move(12, Day(3), "10:00", "m", 5);
    Move(12, Day(4), "10:00", "m", 5);
    Vs.SetQueryMode(true);
    Vs.InitStock();
    const struct {
        int item, day;
        double qty, value;
    } rows[] = {{11, 1, 4, 0},    {11, 2, 10, 1000}, {11, 3, 5, 500},
                {12, 3, 10, 1200}, {12, 3, 5, 600},  {12, 4, 5, 600}};
    for (const auto& r : rows)
        EXPECT_DOUBLE_EQ(Vs.GetStockValue(r.item, Day(r.day), r.qty, "f", "1", 0, 0, 0), r.value)
            << r.item << " day " << r.day;
}

TEST_P(StockValuation, ClosingStockFillsTheReceiptIssueAndOpeningTotals)
{
    Move(6, Day(1), "10:00", "p", 10, 1000);
    Move(6, Day(2), "10:00", "m", 2);
    Move(6, Day(3), "09:00", "p", 5, 600);
    Move(6, Day(3), "10:00", "m", 3);
    EXPECT_EQ(StockGetClosingStock(&Vs, Side(false), Args({"6", "03/03/2026", "w", "1"})), "10");
    const struct {
        const char* name;
        const char* value;
    } vars[] = {{"Rec_StockQty", "15"}, {"Rec_StockValue", "1600"}, {"Iss_StockQty", "5"},
                {"Op_StockQty", "8"},   {"Op_StockValue", "800"}};
    for (const auto& v : vars)
        EXPECT_EQ(e->GetVarValue(v.name), v.value) << v.name;

    // First in, first out: what is left of the current layer, and the same totals of quantity.
    EXPECT_DOUBLE_EQ(Vs.GetClosingStock(6, Day(3), "f", "1", 0, 0, 0), 5);
    EXPECT_DOUBLE_EQ(Vs.Rec_StockQty - Vs.Iss_StockQty, 10);
    EXPECT_DOUBLE_EQ(Vs.Iss_StockValue, 500);
    EXPECT_DOUBLE_EQ(Vs.Op_StockQty, 8);
}

TEST_P(StockValuation, AMovementWithoutACancelValueCounts)
{
    Move(9, Day(1), "10:00", "p", 10, 1000);
    Move(9, Day(2), "10:00", "p", 10, 3000, 0, "T");
    Move(9, Day(3), "10:00", "p", 10, 1200);
    Move(9, Day(4), "10:00", "m", 4);
    // Every movement but the cancelled receipt has no cancel value.
    DbAdmin->Exec("update stockvalue set cancel = null where itemid = 9 and cancel = 'F'");
    const struct {
        const char* method;
        double rate;
    } cases[] = {{"w", 2200.0 / 20}, {"f", 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        EXPECT_DOUBLE_EQ(Vs.GetCostRate(9, Day(3), 5, c.method, "1", 0, 0, 0), c.rate);
        Vs.GetClosingStock(9, Day(5), c.method, "1", 0, 0, 0);
        EXPECT_DOUBLE_EQ(Vs.Rec_StockQty, 20);
        EXPECT_DOUBLE_EQ(Vs.Iss_StockQty, 4);
    }
}

TEST_P(StockValuation, StockAgeFillsTheBucketsFromTheNewestReceiptsBack)
{
    const TDateTime today = Day(60);
    Move(7, today - 40, "10:00", "p", 10, 1000);
    Move(7, today - 10, "10:00", "p", 5, 600);
    EXPECT_EQ(Vs.GetStockAge(7, today, "0-30, 31 - 60", "1"), "");
    EXPECT_EQ(ToQStringList(Vs.SRange), QStringList({"0", "31"}));
    EXPECT_EQ(ToQStringList(Vs.ERange), QStringList({"30", "60"}));
    EXPECT_EQ(ToQStringList(Vs.RValue), QStringList({"5", "10"}));
    // The issue took from the older receipt.
    Move(7, today - 5, "10:00", "m", 5);
    Vs.GetStockAge(7, today, "0-30,31-60", "1");
    EXPECT_EQ(ToQStringList(Vs.RValue), QStringList({"5", "5"}));
}

TEST_P(StockValuation, CheckStockRefusesLinesThatMakeStockNegative)
{
    Move(10, Day(1), "10:00", "p", 10, 1000);
    Move(11, Day(1), "10:00", "p", 10, 1000);
    Move(11, Day(5), "10:00", "m", 8);
    Move(12, Day(1), "10:00", "p", 10, 1000);
    Move(12, Day(2), "10:00", "m", 5);
    Move(12, Day(4), "10:00", "m", 3);
    Move(13, Day(1), "10:00", "p", 3, 300);
    Move(13, Day(3), "10:00", "p", 7, 700);
    Move(13, Day(4), "10:00", "m", 5);
    Move(14, Day(1), "10:00", "p", 10, 1000);
    Move(14, Day(2), "10:00", "m", 4);
    Move(16, Day(1), "10:00", "p", 10, 1000);
    Move(16, Day(1), "11:00", "p", 5, 500, 0, "T");
    struct Case {
        const char *item, *olditem, *date, *olddate, *porm, *qty, *oldqty, *dec, *loc, *oldloc;
        const char* result;
    } cases[] = {
        // A new issue against 10 in stock and nothing later.
        {"10", "0", "02/03/2026", "", "m", "10", "0", "", "1", "", "T"},
        {"10", "0", "02/03/2026", "", "m", "11", "0", "", "1", "", "Not enough stock on 02/03/2026"},
        {"10", "0", "02/03/2026", "", "m", "11", "0", "", "", "", "Not enough stock on 02/03/2026"},
        {"10", "0", "02/03/2026", "", "p", "11", "0", "", "1", "", "T"},
        // A later issue left uncovered.
        {"11", "0", "02/03/2026", "", "m", "5", "0", "", "1", "", "Not enough stock on 05/03/2026"},
        // Editing the issue of 5 with 2 left after the later one: only the difference counts.
        {"12", "12", "02/03/2026", "02/03/2026", "m", "8", "5", "", "1", "1", "Not enough stock on 04/03/2026"},
        {"12", "12", "02/03/2026", "02/03/2026", "m", "7", "5", "", "1", "1", "T"},
        // The issue of 5 moved to a date with 3 in stock, and moved later.
        {"13", "13", "02/03/2026", "04/03/2026", "m", "5", "5", "", "1", "1", "Not enough stock on 02/03/2026"},
        {"13", "13", "06/03/2026", "04/03/2026", "m", "5", "5", "", "1", "1", "T"},
        {"13", "13", "06/03/2026", "04/03/2026", "m", "11", "5", "", "1", "1", "Not enough stock on 06/03/2026"},
        // A receipt moved later leaves the issues before it uncovered.
        {"13", "13", "05/03/2026", "03/03/2026", "p", "7", "7", "", "1", "1", "Not enough stock on 04/03/2026"},
        {"13", "13", "05/03/2026", "01/03/2026", "p", "3", "3", "", "1", "1", "T"},
        // The receipt line moved to another item takes its stock from the old one.
        {"15", "14", "01/03/2026", "01/03/2026", "p", "10", "10", "", "1", "1", "Not enough stock on 02/03/2026"},
        // A cancelled receipt does not count.
        {"16", "0", "02/03/2026", "", "m", "12", "0", "", "1", "", "Not enough stock on 02/03/2026"},
        // Quantities are rounded to dec decimals, 2 when empty.
        {"10", "0", "02/03/2026", "", "m", "10.004", "0", "", "1", "", "T"},
        {"10", "0", "02/03/2026", "", "m", "10.004", "0", "3", "1", "", "Not enough stock on 02/03/2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.item) + " " + c.date + " " + c.porm + " " + c.qty + "/" + c.oldqty);
        EXPECT_EQ(Vs.CheckStock(c.item, c.olditem, c.date, c.olddate, c.porm, c.qty, c.oldqty, c.dec, c.loc, c.oldloc),
                  c.result);
    }
}

TEST_P(StockValuation, CheckStockWhileSavingLocallyRunsNoStatement)
{
    Move(10, Day(1), "10:00", "p", 10, 1000);
    e->RegisterVar("onsave", u'c', "l");
    ClearTrace();
    EXPECT_EQ(StockCheckStock(&Vs, Side(true), Args({"10", "0", "02/03/2026", "", "m", "50", "0", "", "1", ""})), "T");
    EXPECT_EQ(StockStatements(), 0);
    e->RegisterVar("onsave", u'c', "");
    EXPECT_EQ(StockCheckStock(&Vs, Side(true), Args({"10", "0", "02/03/2026", "", "m", "50", "0", "", "1", ""})),
              "Not enough stock on 02/03/2026");
}

// The functions through the platform evaluator's expressions, with a transaction store whose
// rows belong to document row 77.
class StockFunctions : public StockValuation {
protected:
    struct TDocStore : TTestStore {
        double GetParentDocId(int FrameNo, int RowNo) override
        {
            Asked = QString("%1/%2").arg(FrameNo).arg(RowNo);
            return 77;
        }
        QString Asked;
    };

    void SetUp() override
    {
        StockValuation::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Store = std::make_unique<TQvProvider>(Session.get());
        e = std::make_unique<TMarvexEVAL>(Store.get());
        M = static_cast<TMarvexEVAL*>(e.get());
    }

    QString Eval(const QString& expr)
    {
        EXPECT_TRUE(e->Evaluate(expr)) << expr.toStdString() << ": " << e->ErrorMsg.toStdString();
        return e->Value;
    }

    TDocStore Doc;
    TMarvexEVAL* M = nullptr;
};

TEST_P(StockFunctions, CostRateAndStockValue)
{
    Move(1, Day(1), "10:00", "p", 10, 1000);
    Move(1, Day(2), "10:00", "p", 10, 1200);
    Move(2, Day(1), "10:00", "m", 5, 500); // issues only
    // No transaction store, outside query mode: no rate.
    EXPECT_EQ(Eval("getcostrate(1, {05/03/2026}, 5, {w}, {1})"), "0");
    M->SetStoreData(&Doc);
    const struct {
        const char* expr;
        const char* result;
    } cases[] = {
        {"getstockvalue(1, {05/03/2026}, 5, {w}, {1})", "550"},
        {"getcostrate(1, {05/03/2026}, 5, {w}, {1})", "110"},
        {"GetCostRate(1, {05/03/2026}, 15, {f}, {1})", "106.666666666667"},
        {"getcostrate(1, {05/03/2026}, 5, {x}, {1})", "0"},
        {"getcostrate(1, {05/03/2026}, 5, {w}, {1}, {3}, {0}, {0})", "0"}, // company 3 has nothing
        {"getcostrate(1, {05/03/2026}, 5, {w}, {1}, {}, {3}, {3})", "110"}, // no company: no filters
    };
    for (const auto& c : cases)
        EXPECT_EQ(Eval(c.expr), c.result) << c.expr;
    EXPECT_EQ(e->GetVarValue("Op_StockQty"), "20");
    EXPECT_EQ(e->GetVarValue("Op_StockValue"), "2200");

    // The aggregate rate from the variable, whatever the quantity; 0 for issues only.
    e->RegisterVar("m_getcostrate_w_rebuild", u'c', "False");
    EXPECT_EQ(Eval("getcostrate(1, {05/03/2026}, 0, {w}, {1})"), "110");
    EXPECT_EQ(Eval("getcostrate(2, {05/03/2026}, 5, {w}, {1})"), "0");
}

TEST_P(StockFunctions, EditingASavedDocumentAsksTheStoreForItsRow)
{
    Move(3, Day(1), "10:00", "p", 10, 1000);
    Move(3, Day(2), "10:00", "p", 10, 1200);
    Move(3, Day(3), "10:00", "m", 5, 550, 77);
    Move(3, Day(3), "11:00", "p", 10, 2000);
    M->SetStoreData(&Doc);
    e->RegisterVar("recordid", u'n', "0");
    EXPECT_EQ(Eval("getcostrate(3, {03/03/2026}, 5, {w}, {1})"), "146");
    EXPECT_EQ(Doc.Asked, "");
    e->RegisterVar("recordid", u'n', "41");
    e->RegisterVar("ActiveFrame", u'n', "2");
    e->RegisterVar("ActiveRow", u'n', "3");
    EXPECT_EQ(Eval("getcostrate(3, {03/03/2026}, 5, {w}, {1})"), "110");
    EXPECT_EQ(Doc.Asked, "2/3");
    EXPECT_DOUBLE_EQ(M->valuestock->ParentDocId, 77);
}

TEST_P(StockFunctions, ClosingStockRegistersTheTotals)
{
    Move(6, Day(1), "10:00", "p", 10, 1000);
    Move(6, Day(2), "10:00", "m", 2);
    Move(6, Day(3), "09:00", "p", 5, 600);
    Move(6, Day(3), "10:00", "m", 3);
    EXPECT_EQ(Eval("getclosingstock(6, {03/03/2026}, {w}, {1})"), "10");
    const struct {
        const char* name;
        const char* value;
    } vars[] = {{"Rec_StockQty", "15"}, {"Rec_StockValue", "1600"}, {"Iss_StockQty", "5"},
                {"Op_StockQty", "8"},   {"Op_StockValue", "800"}};
    for (const auto& v : vars)
        EXPECT_EQ(e->GetVarValue(v.name), v.value) << v.name;
    // The totals are numbers an expression can use.
    EXPECT_EQ(Eval("Rec_StockQty - Iss_StockQty"), "10");
}

TEST_P(StockFunctions, CheckStockOnTheEvaluatorsSession)
{
    Move(10, Day(1), "10:00", "p", 10, 1000);
    const QString check = "checkstock({10}, {0}, {02/03/2026}, {}, {m}, {%1}, {0}, {}, {1}, {})";
    EXPECT_EQ(Eval(check.arg(10)), "T");
    EXPECT_EQ(Eval(check.arg(11)), "Not enough stock on 02/03/2026");
    EXPECT_EQ(M->valuestock->dbm, Session.get());
    // While a save runs its lines, no check and no statement.
    e->RegisterVar("onsave", u'c', "l");
    ClearTrace();
    EXPECT_EQ(Eval(check.arg(50)), "T");
    EXPECT_EQ(StockStatements(), 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, StockValuation, ::testing::Values("PG", "MY"));
INSTANTIATE_TEST_SUITE_P(Servers, StockFunctions, ::testing::Values("PG", "MY"));

// The balance statements of the types that cannot run here.
TEST(StockCheckSql, OracleAndAccessKeepTheirOwnBalanceFunctions)
{
    EXPECT_EQ(TValueStock::CheckBalanceSql("oracle", true),
              "Select sum(decode(plusorminus,'p',qty,-qty)) from stockvalue where itemid=:i and docdate <= :d and "
              "locid=:l");
    EXPECT_EQ(TValueStock::CheckBalanceSql("Oracle", false),
              "Select sum(decode(plusorminus,'p',qty,-qty)) from stockvalue where itemid=:i and docdate <= :d");
    EXPECT_EQ(TValueStock::CheckBalanceSql("access", true),
              "Select sum(iif(plusorminus='p',qty,-qty)) from stockvalue where itemid=:i and docdate <= :d and locid=:l");
    EXPECT_EQ(TValueStock::CheckBalanceSql("access", false),
              "Select sum(iif(plusorminus='p',qty,-qty)) from stockvalue where itemid=:i and docdate <= :d");
    EXPECT_EQ(TValueStock::CheckBalanceSql("ms sql", false),
              "Select sum(case when plusorminus='p' then qty else -qty end) from stockvalue where itemid=:i and "
              "docdate <= :d");
}

} // namespace
