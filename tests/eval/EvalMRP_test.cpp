// domrp, the material requirements planning run, against the PostgreSQL and the MariaDB of
// scripts/test-servers: a small set of the planning tables, plans worked out by hand, the
// bill-of-materials settings and the run's failures.

#include "EvalServerTest.h"

#include "Errors.h"
#include "XmlDoc.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

class MRPRun : public EvalServerTest {
protected:
    QV_EVAL_SERVER_SETUP("qvmrp")

    void Start(const TestServer& server, const char* prefix)
    {
        EvalServerTest::Start(server, prefix);
        const char* tables[] = {
            "create table demand (demandid int, demanddate date, demandqty numeric(12,3), itemid int)",
            "create table bommaster (bomid varchar(20), itemid int)",
            "create table bomtree (bomid varchar(20), mtreeid int, itemid int, bomqty numeric(12,3), bomtreeid int, "
            "leadtime int, mlevel int)",
            "create table schrec (itemid int, recqty numeric(12,3), issqty numeric(12,3), recdate date)",
            "create table stockvalue (sitemid int, plusorminus varchar(1), qty numeric(12,3))",
            "create table itemmaster (itemmasterid int, safetystock numeric(12,3), lotsize numeric(12,3))",
            "create table mrptable (mrptableid int, itemid int, bomqty numeric(12,3), finalqty numeric(14,3), "
            "bomtreeid int, reqdate date, plandate date, demandqty numeric(14,3), mlevel int, avlqty numeric(14,3), "
            "actualqty numeric(14,3))",
        };
        for (const char* sql : tables)
            DbAdmin->Exec(sql);
    }

    // The bicycle: item 100 is a frame 200 (made of 3 tubes 300) and 2 wheels 400 (each with a
    // tube 300), with lead times of 2, 3, 1, 4 and 1 days.
    void Bicycle()
    {
        DbAdmin->Exec("insert into bommaster values ('B100', 100)");
        DbAdmin->Exec("insert into bomtree values ('B100', 1, 100, 1, 11, 2, 1), ('B100', 2, 200, 1, 12, 3, 2), "
                      "('B100', 3, 300, 3, 13, 1, 3), ('B100', 4, 400, 2, 14, 4, 2), ('B100', 5, 300, 1, 15, 1, 3)");
        DbAdmin->Exec("insert into stockvalue values (100, 'p', 2), (300, 'p', 30), (300, 'm', 5), (400, 'p', 4)");
        DbAdmin->Exec("insert into itemmaster values (100, 0, 0), (300, 5, 10), (400, 0, 5)");
        // A receipt of 10 tubes on the frame's required date, and wheels that came before 1900.
        DbAdmin->Exec("insert into schrec values (300, 12, 2, '2026-03-15'), (400, 100, 0, '1899-12-31')");
    }

    // One item with a bill of its own only (a purchased part).
    void Part(int item, double stock, double safety, double lot)
    {
        const QString id = QString::number(item);
        DbAdmin->Exec("insert into bommaster values ('P" + id + "', " + id + ")");
        DbAdmin->Exec("insert into bomtree values ('P" + id + "', 1, " + id + ", 1, 1, 0, 1)");
        DbAdmin->Exec(QString("insert into stockvalue values (%1, 'p', %2)").arg(item).arg(stock));
        DbAdmin->Exec(QString("insert into itemmaster values (%1, %2, %3)").arg(item).arg(safety).arg(lot));
    }

    void Demand(int id, const char* date, double qty, int item)
    {
        DbAdmin->Exec(QString("insert into demand values (%1, '%2', %3, %4)").arg(id).arg(date).arg(qty).arg(item));
    }

    // Runs domrp, which never fails the expression.
    void Run(const QString& from = QString(), const QString& to = QString())
    {
        const QString expr = QStringLiteral("domrp({%1}, {%2})").arg(from, to);
        EXPECT_TRUE(e->Evaluate(expr)) << e->ErrorMsg.toStdString();
        EXPECT_EQ(e->Value, "");
    }

    // MRPTABLE in mrptableid order, one line per row: itemid reqdate plandate demandqty mlevel
    // bomqty bomtreeid | finalqty avlqty actualqty (a null quantity as -1).
    QStringList Plan()
    {
        QStringList rows;
        const int n = DbAdmin->Scalar("select count(*) from mrptable").toInt();
        for (int id = 1; id <= n; ++id)
            rows << DbAdmin->Scalar(
                QString("select concat(itemid, ' ', cast(reqdate as char(10)), ' ', cast(plandate as char(10)), ' ', "
                        "demandqty, ' ', mlevel, ' ', bomqty, ' ', bomtreeid, ' | ', coalesce(finalqty, -1.000), ' ', "
                        "coalesce(avlqty, -1.000), ' ', coalesce(actualqty, -1.000)) from mrptable where mrptableid = %1")
                    .arg(id));
        return rows;
    }

    // A definition store whose bill-of-materials settings are the given document.
    void Settings(const QString& xml) { BomSettings(xml); }

    QStringList Logged() const
    {
        QStringList lines;
        for (const QString& l : LogLines())
            if (l.contains("\\uParse\\DoMRP - "))
                lines << l;
        return lines;
    }
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Servers, MRPRun, ::testing::Values("PG", "MY"));

// The plan worked out by hand (the built-in statements; no settings).
//   Explosion of 10 bicycles on 20/03: each row is required on its parent's plan date and
//   planned its lead time earlier; the gross quantity is the parent's times the bill quantity.
//   First netting per item in date order, then every row re-netted in row order from its
//   parent's planned quantity:
//   1 bicycle: stock 2, need 10                         -> plan 8
//   2 frame: no stock, need 8 (planned bicycles)        -> plan 8
//   4 wheels: stock 4, lot 5, need 2 x 8 = 16           -> 12 rounded to 15
//   5 tubes for wheels (14/03): stock 25, safety 5, need 15 (planned wheels) -> 0, 10 left
//   3 tubes for frames (15/03): 10 left + receipt 10, need 3 x 8 = 24, safety 5 -> 9 rounded
//     to 10
//   The wheels' receipt of 1899 never counts.
TEST_P(MRPRun, ATwoLevelBillIsPlannedAgainstStockReceiptsAndLotSizes)
{
    Bicycle();
    Demand(1, "2026-03-20", 10, 100);
    DbAdmin->Exec("insert into mrptable (mrptableid, itemid) values (99, 999)"); // an earlier run's row
    Run();
    EXPECT_EQ(Plan(), QStringList({
                          "100 2026-03-20 2026-03-18 10.000 1 1.000 11 | 8.000 2.000 10.000",
                          "200 2026-03-18 2026-03-15 10.000 2 1.000 12 | 8.000 0.000 8.000",
                          "300 2026-03-15 2026-03-14 30.000 3 3.000 13 | 10.000 20.000 24.000",
                          "400 2026-03-18 2026-03-14 20.000 2 2.000 14 | 15.000 4.000 16.000",
                          "300 2026-03-14 2026-03-13 20.000 3 1.000 15 | 0.000 25.000 15.000",
                      }));
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from mrptable"), "5");
    EXPECT_TRUE(Logged().isEmpty()) << Logged().join('\n').toStdString();
    EXPECT_EQ(Recorder.Count(), 0);

    const QStringList trace = TraceLines();
    EXPECT_TRUE(trace.contains(">>Firing Sql - Delete from MRPTABLE"));
    EXPECT_TRUE(trace.contains("bomid - B100"));
    EXPECT_TRUE(trace.contains("BOM Qty3"));
    EXPECT_TRUE(trace.contains("Reqdate - 15/03/2026"));
    EXPECT_TRUE(trace.contains("DemanQty - 30"));
    // The range's dates in the database's literal form.
    EXPECT_EQ(trace.filter(QRegularExpression("^st - .*(20/03/2026|2026-03-20)")).size(), 1);
    EXPECT_EQ(trace.filter(QRegularExpression("^ed - .*(20/03/2026|2026-03-20)")).size(), 1);

    // A second run plans the same again, numbered from 1.
    Run();
    EXPECT_EQ(Plan().size(), 5);
    EXPECT_EQ(DbAdmin->Scalar("select min(mrptableid) from mrptable"), "1");
}

// A bought part against its stock, safety stock and lot size.
TEST_P(MRPRun, AShortageIsOrderedInWholeLotsKeepingTheSafetyStock)
{
    struct Case {
        double stock, safety, lot, need;
        const char* final; // finalqty, avlqty
    };
    const Case cases[] = {
        {5, 0, 0, 12, "7.000 5.000"},  {5, 0, 10, 12, "10.000 5.000"}, {5, 3, 0, 4, "2.000 5.000"},
        {20, 0, 0, 12, "0.000 20.000"}, {0, 0, 2.5, 6, "7.500 0.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("stock %1 safety %2 lot %3 need %4").arg(c.stock).arg(c.safety).arg(c.lot).arg(c.need)
                         .toStdString());
        for (const char* table : {"demand", "bommaster", "bomtree", "stockvalue", "itemmaster"})
            DbAdmin->Exec(QString("delete from ") + table);
        Part(500, c.stock, c.safety, c.lot);
        Demand(1, "2026-05-04", c.need, 500);
        Run();
        const QString need = QString::number(c.need, 'f', 3);
        EXPECT_EQ(Plan(), QStringList("500 2026-05-04 2026-05-04 " + need + " 1 1.000 1 | " + c.final + " " + need));
    }
}

// Two demands of one part: netted in date order, the first one's leftover lot serves the second.
TEST_P(MRPRun, LaterDemandsOfAnItemAreNettedInDateOrder)
{
    Part(500, 3, 0, 10);
    Demand(1, "2026-06-10", 4, 500);
    Demand(2, "2026-06-01", 12, 500);
    DbAdmin->Exec("insert into schrec values (500, 5, 0, '2026-06-10'), (500, 50, 0, '2026-06-11')");
    Run();
    // 01/06: stock 3, need 12 -> 9 rounded to 10, 1 left; 10/06: 1 + receipt 5, need 4 -> none.
    EXPECT_EQ(Plan(), QStringList({
                          "500 2026-06-10 2026-06-10 4.000 1 1.000 1 | 0.000 6.000 4.000",
                          "500 2026-06-01 2026-06-01 12.000 1 1.000 1 | 10.000 3.000 12.000",
                      }));
}

TEST_P(MRPRun, OnlyTheDemandsOfTheRangeWithAQuantityArePlanned)
{
    Part(500, 0, 0, 0);
    Part(600, 0, 0, 0);
    Demand(1, "2026-03-01", 2, 500);
    Demand(2, "2026-03-31", 3, 600);
    Demand(3, "2026-04-01", 4, 500);
    Demand(4, "2026-03-15", 0, 600);
    Run("01/03/2026", "31/03/2026");
    EXPECT_EQ(Plan(), QStringList({"500 2026-03-01 2026-03-01 2.000 1 1.000 1 | 2.000 0.000 2.000",
                                   "600 2026-03-31 2026-03-31 3.000 1 1.000 1 | 3.000 0.000 3.000"}));
    // Blank dates: from the first to the last demand.
    Run();
    EXPECT_EQ(Plan().size(), 3);
    EXPECT_EQ(Plan()[2], "500 2026-04-01 2026-04-01 4.000 1 1.000 1 | 4.000 0.000 4.000");
}

TEST_P(MRPRun, NoDemandLeavesAnEmptyPlan)
{
    Bicycle();
    DbAdmin->Exec("insert into mrptable (mrptableid, itemid) values (1, 100)");
    Run(); // an empty demand table: no dates at all
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from mrptable"), "0");

    Demand(1, "2026-03-20", 10, 100);
    DbAdmin->Exec("insert into mrptable (mrptableid, itemid) values (1, 100)");
    Run("01/01/2027", "31/01/2027");
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from mrptable"), "0");
    EXPECT_TRUE(Logged().isEmpty()) << Logged().join('\n').toStdString();
}

TEST_P(MRPRun, TheBillIsTheDemandsOwnWhenTheDemandNamesOne)
{
    Bicycle();
    Part(500, 0, 0, 0);
    // Without a bill of materials for the item, a demand plans nothing.
    Demand(1, "2026-03-20", 10, 700);
    Demand(2, "2026-03-21", 1, 500);
    Run();
    EXPECT_EQ(Plan(), QStringList("500 2026-03-21 2026-03-21 1.000 1 1.000 1 | 1.000 0.000 1.000"));

    // A bomid column names the bill, whatever BOMMaster says; a demand without one plans nothing.
    DbAdmin->Exec("alter table demand add bomid varchar(20)");
    DbAdmin->Exec("update demand set bomid = 'P500' where demandid = 1");
    Run();
    EXPECT_EQ(Plan(), QStringList("500 2026-03-20 2026-03-20 10.000 1 1.000 1 | 10.000 0.000 10.000"));
}

TEST_P(MRPRun, TheSettingsReplaceTheBuiltInStatements)
{
    Bicycle();
    Demand(1, "2026-03-20", 10, 100);
    // Every item has 100 on hand, read through a parameter named itemid; the tree statement
    // takes the session's connection number as its second parameter.
    Session->gf->SesCount = 7;
    Settings("<root><mrp><getstock>select 100 + 0 * itemmasterid from itemmaster where itemmasterid = :itemid"
             "</getstock><getbom>select * from bomtree where :connectno = 7 and bomid = :bomid order by mtreeid"
             "</getbom></mrp></root>");
    Run();
    EXPECT_TRUE(TraceLines().contains("connectno - 7"));
    const QStringList plan = Plan();
    ASSERT_EQ(plan.size(), 5);
    EXPECT_EQ(plan[0], "100 2026-03-20 2026-03-18 10.000 1 1.000 11 | 0.000 100.000 10.000");
    // The frame has no itemmaster row, so its look-up finds nothing: no stock.
    EXPECT_EQ(plan[1], "200 2026-03-18 2026-03-15 10.000 2 1.000 12 | 0.000 0.000 0.000");
    EXPECT_EQ(Recorder.Count(), 0);
}

TEST_P(MRPRun, SettingsWithoutTheMrpElementStopTheRunAtItsFirstStatement)
{
    Bicycle();
    Demand(1, "2026-03-20", 10, 100);
    DbAdmin->Exec("insert into mrptable (mrptableid, itemid) values (1, 100)");
    Settings("<root><level>3</level></root>");
    Run();
    ASSERT_EQ(Recorder.Count(), 1);
    EXPECT_EQ(Recorder.Last().text, "<mrp> tag is not found");
    EXPECT_EQ(Recorder.Last().type, mtError);
    EXPECT_EQ(Logged(), QStringList("LOG\\uParse\\DoMRP - <mrp> tag is not found"));
    // The run got as far as clearing the earlier plan.
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from mrptable"), "0");
}

TEST_P(MRPRun, AnImproperTreeEndsTheRunWithTheRowsWrittenSoFar)
{
    DbAdmin->Exec("insert into bommaster values ('B1', 100)");
    DbAdmin->Exec("insert into bomtree values ('B1', 1, 100, 1, 11, 0, 1), ('B1', 2, 200, 2, 12, 0, 1)");
    Demand(1, "2026-03-20", 10, 100);
    Run();
    EXPECT_EQ(Recorder.Texts(ukMessage), QStringList("Improper bom tree"));
    EXPECT_EQ(Logged(), QStringList("LOG\\uParse\\DoMRP - Improper bom tree"));
    EXPECT_EQ(Plan(), QStringList("100 2026-03-20 2026-03-20 10.000 1 1.000 11 | 0.000 -1.000 -1.000"));

    // A row whose parent level is missing is just as improper.
    Recorder.Clear();
    DbAdmin->Exec("update bomtree set mlevel = 3 where mtreeid = 2");
    Run();
    EXPECT_EQ(Recorder.Texts(ukMessage), QStringList("Improper bom tree"));
}

TEST_P(MRPRun, AFailingStatementIsLoggedAndTheExpressionGoesOn)
{
    Bicycle();
    Demand(1, "2026-03-20", 10, 100);
    Settings("<root><mrp><getstockparams>select nosuchcolumn from itemmaster where itemmasterid = :i"
             "</getstockparams></mrp></root>");
    EXPECT_TRUE(e->Evaluate("domrp({}, {}) + {done}")) << e->ErrorMsg.toStdString();
    EXPECT_EQ(e->Value, "done");
    ASSERT_EQ(Logged().size(), 1);
    EXPECT_TRUE(Logged()[0].contains("nosuchcolumn")) << Logged()[0].toStdString();

    // A date argument that is not a date is a failure of the run as well.
    EXPECT_TRUE(e->Evaluate("domrp({someday}, {})")) << e->ErrorMsg.toStdString();
    EXPECT_EQ(Logged().size(), 2);
}

namespace {

class MRPWithoutSession : public ::testing::Test {};

} // namespace

TEST_F(MRPWithoutSession, TheRunNeedsADatabaseSession)
{
    TRecorderUI recorder;
    TScopedUI scope(recorder);
    QTemporaryDir dir;
    TGeneralFunctions gf;
    gf.Qvp_logstr = "LOG";
    gf.DoDebug->Qvp_logfname = dir.filePath("errors.txt");
    TEVAL e(&gf);
    EXPECT_TRUE(e.Evaluate("domrp({01/03/2026}, {31/03/2026})")) << e.ErrorMsg.toStdString();
    QFile f(gf.DoDebug->Qvp_logfname);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromLatin1(f.readAll()).contains("LOG\\uParse\\DoMRP - SQL functions need a database session"));
}
