// Concurrent sessions: record ids stay unique, and saves of one master row wait for each other.
// Every session opens its own connection (with its own connection number) on its own thread.
#include "StoreServerTest.h"

#include <QRegularExpression>
#include <QThread>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

class StoreConcurrency : public StoreServerTest {
protected:
    // One session, definition store, structure and store of a worker thread.
    struct TWorker {
        // Each member is built from raw pointers to ones above it. Members are destroyed in
        // reverse order, so the store goes first and the session last; reordering them would leave
        // pointers to destroyed objects.
        std::unique_ptr<TDBManager> session;
        std::unique_ptr<TQvProvider> provider;
        std::unique_ptr<TStructDef> def;
        std::unique_ptr<TMDMap> map;
        std::unique_ptr<TStoreData> store;
    };
    std::unique_ptr<TWorker> MakeWorker(const QString& extra = QString())
    {
        // Workers are built one at a time. The lock also covers the push into Docs, which all
        // threads share.
        const std::lock_guard<std::mutex> hold(Opening);
        auto w = std::make_unique<TWorker>();
        w->session = OpenSession();
        w->provider = std::make_unique<TQvProvider>(w->session.get());
        // The extra elements, such as a master map, become part of the definition, so they have to
        // be there before LoadDef reads the maps from it.
        const IXMLDocument doc = LoadXMLData(Definition(StoreElements(extra), QStringLiteral("<a1>sinv</a1>")));
        w->def = std::make_unique<TStructDef>(w->provider.get(), "sinv", "Invoice", QString(), doc);
        w->def->tables = QStringLiteral("t,g,s");
        w->map = std::make_unique<TMDMap>();
        w->map->LoadDef(w->def.get());
        w->store = std::make_unique<TStoreData>(w->def.get(), QStringLiteral("sinv"));
        w->store->SetPrimaryTableName(QStringLiteral("t"));
        w->store->UserName = QStringLiteral("tester");
        w->store->MDMap = w->map.get();
        // The fixture keeps a reference to each document until the test ends, beyond the life of
        // the worker that used it.
        Docs.push_back(doc);
        return w;
    }
    static void Begin(TWorker& w) { w.session->StartTransaction(w.session->Connection->ConnectionName); }
    static void Commit(TWorker& w) { w.session->Commit(w.session->Connection->ConnectionName); }

    // Held while a worker is built and again when a finished one is taken down, but not during
    // saves, which are meant to overlap.
    std::mutex Opening;
    std::vector<IXMLDocument> Docs;
};

TEST_P(StoreConcurrency, RecordIdsOfEightSessionsAreDistinct)
{
    constexpr int kSessions = 8, kSaves = 200;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    std::mutex messages;
    QStringList errors;
    // The thread's number k is captured by value since the loop goes on changing it; the rest is
    // shared by reference and lives until the joins.
    for (int k = 0; k < kSessions; ++k)
        threads.emplace_back([&, k] {
            // An exception that left the thread function would end the whole program, so it is
            // turned into a count and a message for the main thread.
            try {
                auto w = MakeWorker();
                for (int n = 0; n < kSaves; ++n) {
                    // The store is used again for each save, so the fields of the previous one are
                    // cleared first.
                    w->store->ClearFieldList();
                    w->store->SubmitValue("docno", 1, QString("S%1-%2").arg(k).arg(n), "", 0, 0, 0);
                    w->store->SubmitValue("item", 1, "a", "", 0, 0, 0);
                    Begin(*w);
                    w->store->StoreTrans();
                    Commit(*w);
                    w->store->EndSave();
                }
                const std::lock_guard<std::mutex> hold(Opening);
                w.reset();
            } catch (const std::exception& e) {
                ++failures;
                const std::lock_guard<std::mutex> hold(messages);
                errors << ErrorMessage(e);
            }
        });
    for (auto& t : threads)
        t.join();
    ASSERT_EQ(failures.load(), 0) << errors.join("; ").toStdString();
    const QString total = QString::number(kSessions * kSaves);
    EXPECT_EQ(Count("t"), total);
    EXPECT_EQ(Count("g"), total);
    // "union all" keeps repeated values, so an id used in both t and g would lower the distinct
    // count. With 8 sessions of 200 saves and one row in each table per save, 3200 different ids
    // are expected.
    EXPECT_EQ(DbAdmin->Scalar("select count(distinct id) from (select tid as id from t union all select gid from g) x"),
              QString::number(2 * kSessions * kSaves));
}

TEST_P(StoreConcurrency, SavesOfOneMasterRowWaitForEachOther)
{
    DbAdmin->Exec("insert into itemmaster (itemmasterid, itemcode, stock, hi) values (1, 'A', 10, 0)");
    const QString map = "<m1 cat=\"mdmap\"><a1>m1</a1><a3>item</a3><a4>stock</a4><a5>qty</a5><a6>itemcode</a6>"
                        "<a7>item</a7><a8>itemmaster</a8><a9>Add</a9><a16>False</a16></m1>";
    // The first save takes the master row and holds it until the test has seen the second save
    // wait for that row on the server; only then may it commit. Whatever the schedule, the second
    // save must not end before that.
    std::atomic<bool> locked{false}, release{false}, secondDone{false};
    // Zero means that the second session's server id is not known yet.
    std::atomic<int> secondId{0};
    QString secondError;
    QString firstError;
    std::thread holder([&] {
        try {
            auto first = MakeWorker(map);
            first->store->SubmitValue("docno", 1, "H1", "", 0, 0, 0);
            first->store->SubmitValue("item", 1, "A", "", 0, 0, 0);
            first->store->SubmitValue("qty", 1, "3", "", 0, 0, 0);
            Begin(*first);
            first->store->StoreTrans();
            // The master update takes the row lock, which lasts until the commit; locked may
            // therefore be set only after it.
            first->map->DoUpdate();
            locked = true;
            WaitUntil([&] { return release.load(); });
            Commit(*first);
            first->store->EndSave();
            const std::lock_guard<std::mutex> hold(Opening);
            first.reset();
        } catch (const std::exception& e) {
            firstError = ErrorMessage(e);
            // Set on failure too, since the other threads wait for this flag and would otherwise
            // never go on.
            locked = true;
        }
    });
    std::thread waiter([&] {
        try {
            auto second = MakeWorker(map);
            // The id is fetched before the save, because this connection will be blocked when the
            // main thread needs the id to look it up.
            const QString id = SelectRows(*second->session, Pg ? "select pg_backend_pid()" : "select connection_id()")
                                   .value(0)
                                   .value(0);
            // Without this wait the second save could reach the master row first, and the roles
            // would be swapped.
            while (!locked)
                QThread::msleep(10);
            second->store->SubmitValue("docno", 1, "H2", "", 0, 0, 0);
            second->store->SubmitValue("item", 1, "A", "", 0, 0, 0);
            second->store->SubmitValue("qty", 1, "4", "", 0, 0, 0);
            secondId = id.toInt();
            Begin(*second);
            second->store->StoreTrans();
            second->map->DoUpdate();
            Commit(*second);
            secondDone = true;
            const std::lock_guard<std::mutex> hold(Opening);
            second.reset();
        } catch (const std::exception& e) {
            secondError = ErrorMessage(e);
            secondDone = true;
        }
    });
    // The second condition also ends when the waiter failed before giving its id.
    while (!locked || (secondId == 0 && !secondDone))
        QThread::msleep(10);
    // The server tells that the second save waits for a lock: PostgreSQL in the session's wait
    // event, MariaDB in InnoDB's status of transactions ("LOCK WAIT ..." above the waiting
    // thread's id; its information_schema tables are a cache that can miss a wait).
    const auto waits = [&] {
        if (Pg)
            return DbAdmin->Scalar(QString("select count(*) from pg_stat_activity where wait_event_type = 'Lock' and pid = %1")
                                       .arg(secondId.load()))
                   == "1";
        // The thread id has to be on the line right after the LOCK WAIT line, so another
        // transaction's wait does not match. The comma closes the number: 12 does not match 123.
        const QRegularExpression waiting(QString("LOCK WAIT [^\n]*\nMariaDB thread id %1,").arg(secondId.load()));
        return waiting.match(DbAdmin->Scalar("show engine innodb status", 2)).hasMatch();
    };
    bool sawWaiting = false;
    // The assignment inside the condition is intended: it keeps the result for the check below.
    // The tests before it end the wait early when there is no longer a lock wait to be seen.
    WaitUntil([&] { return !firstError.isEmpty() || secondId == 0 || secondDone || (sawWaiting = waits()); });
    // Read before the release, since afterwards the second save is free to end.
    const bool doneWhileHeld = secondDone;
    // The release and both joins come before the first ASSERT, which returns from the test on
    // failure; destroying a thread that is not joined would end the program.
    release = true;
    holder.join();
    waiter.join();
    ASSERT_TRUE(firstError.isEmpty()) << firstError.toStdString();
    ASSERT_TRUE(secondError.isEmpty()) << secondError.toStdString();
    EXPECT_TRUE(sawWaiting) << "the second save waits on the server for the first one's lock";
    EXPECT_FALSE(doneWhileHeld) << "the second save ended while the first held the master row";
    // 10 + 3 + 4 = 17. Had both saves started from the same stock, one would be lost and the
    // result would be 13 or 14.
    EXPECT_EQ(DbAdmin->Scalar("select stock from itemmaster").toDouble(), 17);
}

INSTANTIATE_TEST_SUITE_P(Servers, StoreConcurrency, ::testing::Values("PG", "MY"));

} // namespace
