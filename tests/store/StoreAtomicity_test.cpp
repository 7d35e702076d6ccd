// A save that fails part-way leaves nothing once the caller rolls back: no frame-table row, no
// master change, no history row, no drawn number; and the same store then saves again. Both
// servers; the failures come from the server (a trigger, a killed session) and from the store and
// the maps themselves.
#include "StoreServerTest.h"

#include <QThread>

namespace {

QString StockMap()
{
    return "<m1 cat=\"mdmap\"><a1>m1</a1><a3>item</a3><a4>stock</a4><a5>qty</a5><a6>itemcode</a6><a7>item</a7>"
           "<a8>itemmaster</a8><a9>Add</a9><a16>False</a16></m1>";
}

class StoreAtomicity : public StoreServerTest {
protected:
    void SetUp() override
    {
        StoreServerTest::SetUp();
        if (HasFailure() || IsSkipped())
            return;
        DbAdmin->Exec("insert into itemmaster (itemmasterid, itemcode, stock, hi) values (1, 'A', 10, 0)");
        DbAdmin->Exec("insert into sequence (sequenceid, prefix, transtype, fieldname, activesequence, lastno, "
                      "noofdigits) values (1, 'INV', 'sinv', 'docno', 'T', 7, 4)");
        Def = MakeDef(StockMap());
        Def->HasAutoGenFields = true;
        Def->TrackAllFields = true;
        Map = std::make_unique<TMDMap>();
        Map->LoadDef(Def.get());
        ASSERT_EQ(Map->defs.size(), 1u);
        Sd = MakeStore(*Def);
        Sd->MDMap = Map.get();
        Sd->TrackChanges = true;
    }
    void TearDown() override
    {
        Sd.reset();
        Map.reset();
        Def.reset();
        StoreServerTest::TearDown();
    }

    // Five grid rows of item A, each with a sub-form row.
    void FillFive() { Fill(*Sd, {"A", "A", "A", "A", "A"}); }

    // The data-entry engine's save: tables, master updates, history, in one transaction. Between
    // the tables and the master updates, between runs. Rolls back and rethrows on failure.
    void FullSave(const std::function<void()>& between = {})
    {
        const QString conn = Session->Connection->ConnectionName;
        Session->StartTransaction(conn);
        try {
            Sd->StoreTrans();
            if (between)
                between();
            Map->DoUpdate();
            Sd->tracklist->Clear();
            Sd->MakeList(false);
            Sd->SaveHistoryToTable(false);
        } catch (...) {
            try {
                Session->RollBack(conn);
            } catch (...) {
                // A killed session has nothing left to roll back.
            }
            Map->ClearDataList();
            throw;
        }
        Session->Commit(conn);
        Sd->EndSave();
    }

    void ExpectNothingLeft(const char* what)
    {
        for (const char* table : {"t", "g", "s", "sinvhistory"})
            EXPECT_EQ(Count(table), "0") << what << ": " << table;
        EXPECT_EQ(DbAdmin->Scalar("select stock from itemmaster").toDouble(), 10) << what;
        EXPECT_EQ(DbAdmin->Scalar("select lastno from sequence").toDouble(), 7) << what << ": the number is back";
    }

    void ExpectSavedOnce(const char* what, int rows)
    {
        EXPECT_EQ(Count("t"), "1") << what;
        EXPECT_EQ(Count("g"), QString::number(rows)) << what;
        EXPECT_EQ(Count("sinvhistory"), "1") << what;
        EXPECT_EQ(DbAdmin->Scalar("select docno from t"), "INV0007") << what;
        EXPECT_EQ(DbAdmin->Scalar("select lastno from sequence").toDouble(), 8) << what;
    }

    std::unique_ptr<TStructDef> Def;
    std::unique_ptr<TMDMap> Map;
    std::unique_ptr<TStoreData> Sd;
};

TEST_P(StoreAtomicity, ATriggerRefusingGridRowThree)
{
    if (Pg) {
        DbAdmin->Exec("create function refuse3() returns trigger language plpgsql as $$ begin if new.grow = 3 then "
                      "raise exception 'row 3 refused'; end if; return new; end $$");
        DbAdmin->Exec("create trigger refuse3 before insert on g for each row execute function refuse3()");
    } else {
        DbAdmin->Exec("create trigger refuse3 before insert on g for each row begin if new.grow = 3 then signal "
                      "sqlstate '45000' set message_text = 'row 3 refused'; end if; end");
    }
    FillFive();
    try {
        FullSave();
        ADD_FAILURE() << "no error";
    } catch (const EQvError& e) {
        EXPECT_TRUE(e.Message().contains("row 3 refused")) << e.Message().toStdString();
    }
    ExpectNothingLeft("trigger");
    DbAdmin->Exec(Pg ? "drop trigger refuse3 on g" : "drop trigger refuse3");
    FullSave();
    ExpectSavedOnce("after the trigger", 5);
    EXPECT_EQ(Count("s"), "5");
    EXPECT_EQ(DbAdmin->Scalar("select stock from itemmaster").toDouble(), 25);
}

// The save takes its records' ids from the session's counter; its row holds the last counter
// once the save committed (a session resuming on the number goes on past every saved id), and
// is back at the old one after a failed save's rollback.
TEST_P(StoreAtomicity, TheCounterRowFollowsTheSavedIds)
{
    const auto stored = [&] {
        return DbAdmin
            ->Scalar(QStringLiteral("select lastnumber from connectinfo where connectno = %1")
                         .arg(Session->Connection->ConnectNo))
            .toDouble();
    };
    FillFive();
    FullSave();
    ExpectSavedOnce("first save", 5);
    EXPECT_EQ(stored(), Session->Connection->LastNo);
    const double before = stored();
    if (Pg) {
        DbAdmin->Exec("create function refuse3() returns trigger language plpgsql as $$ begin if new.grow = 3 then "
                      "raise exception 'row 3 refused'; end if; return new; end $$");
        DbAdmin->Exec("create trigger refuse3 before insert on g for each row execute function refuse3()");
    } else {
        DbAdmin->Exec("create trigger refuse3 before insert on g for each row begin if new.grow = 3 then signal "
                      "sqlstate '45000' set message_text = 'row 3 refused'; end if; end");
    }
    Sd->ClearFieldList();
    FillFive();
    EXPECT_THROW(FullSave(), EQvError);
    EXPECT_EQ(stored(), before) << "the counter's write is rolled back with the save";
    EXPECT_EQ(Session->IdWritesHeld, 0);
    EXPECT_GT(Session->Connection->LastNo, before);
    const double next = Session->Gen_id(Session->Connection);
    for (const char* table : {"t", "g"})
        EXPECT_LT(DbAdmin->Scalar(QStringLiteral("select max(%1id) from %1").arg(table)).toDouble(), next) << table;
}

TEST_P(StoreAtomicity, ASubFormRowWithoutParent)
{
    FillFive();
    Sd->SetParentRowNo("bno", 5, 9);
    Sd->SetParentRowNo("bqty", 5, 9);
    try {
        FullSave();
        ADD_FAILURE() << "no error";
    } catch (const EQvError& e) {
        EXPECT_EQ(e.Message(), "ParentRecordId improper");
    }
    ExpectNothingLeft("sub-form row");
    Sd->SetParentRowNo("bno", 5, 5);
    Sd->SetParentRowNo("bqty", 5, 5);
    FullSave();
    ExpectSavedOnce("after the parent row", 5);
}

TEST_P(StoreAtomicity, AMissingMasterColumnInDoUpdate)
{
    Map->defs[0]->target[1] = "+nostock";
    FillFive();
    EXPECT_THROW(FullSave(), EQvError);
    ExpectNothingLeft("master column");
    Map->defs[0]->target[1] = "+stock";
    FullSave();
    ExpectSavedOnce("after the column", 5);
    EXPECT_EQ(DbAdmin->Scalar("select stock from itemmaster").toDouble(), 25);
}

TEST_P(StoreAtomicity, TheSessionKilledBetweenTablesAndMasterUpdates)
{
    std::unique_ptr<TXDS> q(Session->GetXDS(nullptr));
    q->SetSqlText(Pg ? "select pg_backend_pid() as pid" : "select connection_id() as pid");
    q->open();
    const QString pid = q->fieldbyname("pid")->AsString();
    q->close();
    ASSERT_FALSE(pid.isEmpty());
    FillFive();
    EXPECT_THROW(FullSave([&] {
                     EXPECT_TRUE(EndServerSession([this](const QString& s) { DbAdmin->Exec(s); },
                                                  [this](const QString& s) { return DbAdmin->Scalar(s); }, Pg, pid));
                 }),
                 EQvError);
    ExpectNothingLeft("killed session");
    FullSave();
    ExpectSavedOnce("after the reconnect", 5);
}

INSTANTIATE_TEST_SUITE_P(Servers, StoreAtomicity, ::testing::Values("PG", "MY"));

} // namespace
