// Connection numbers and record ids against the PostgreSQL and MariaDB of scripts/test-servers:
// every session that writes takes a number no other session holds, and its record ids are unique.

#include "DbTestSupport.h"

#include "Errors.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uXDS.h"

#include <QSet>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// One server with a fresh database holding connectinfo and the number source of its type.
class NumbersTest : public DbOnServerTest, public ::testing::WithParamInterface<const char*> {
protected:
    // The parameter is a plain C string, so it is compared by its text; == on the two pointers
    // would compare addresses.
    bool IsPg() const { return QLatin1String(GetParam()) == QLatin1String("PG"); }

    void SetUp() override
    {
        DbHomeTest::SetUp();
        QV_REQUIRE_SERVER(server, GetParam());
        CreateTestDatabase(server, GetParam(), "qvnum");
        if (IsPg()) {
            // The column widths set the limits the tests work with: connectno holds up to 9999,
            // like the sequence, and lastnumber holds at most 999999999.
            DbAdmin->Exec("create table connectinfo (connectno numeric(4) primary key, lastupdated timestamp, "
                          "lastnumber numeric(9), active char(1))");
        } else {
            DbAdmin->Exec("create table connectinfo (connectno decimal(4) primary key, lastupdated datetime, "
                          "lastnumber decimal(9), active char(1))");
        }
        WriteHomeFile(Server.User + ".pwd", ScramblePassword(Server.Password).toLatin1());
    }

    // Each test calls this itself instead of SetUp, because one of them needs a server without a
    // sequence. The name depends on the server: connectnoseq on PostgreSQL, connectno on MariaDB.
    // With cycle on, the number after 9999 is 1 again; with it off, the server refuses to give
    // another one.
    void CreateSequence(int start = 1, bool cycle = true)
    {
        if (IsPg())
            DbAdmin->Exec(QStringLiteral("create sequence connectnoseq start %1 minvalue 1 maxvalue 9999 %2")
                              .arg(start)
                              .arg(cycle ? "cycle" : "no cycle"));
        else
            DbAdmin->Exec(QStringLiteral("create sequence connectno start with %1 minvalue 1 maxvalue 9999 %2")
                              .arg(start)
                              .arg(cycle ? "cycle" : "nocycle"));
    }

    void WriteLogin()
    {
        const QString type = IsPg() ? "postgre" : "mariadb";
        WriteApps({{"app", {type, HostPort(Server), Server.User + "\\" + Db, "dbx", "", ""}}});
    }

    // An application session (no administration flag) with the settings row not loaded.
    std::unique_ptr<TDBManager> Session(const QString& dbmflag = QString())
    {
        auto dbm = NewSession();
        dbm->gf->dbmflag = dbmflag;
        // With no settings loaded, SiteNo and MaxLastNo are not filled in from the database, so
        // tests that call Gen_id set both by hand first.
        dbm->SetDefaultValues = false;
        // The result is not looked at here: a login that gets no number raises, and LoginFailure
        // turns that into its message.
        dbm->ConnectToDatabase("app");
        return dbm;
    }

    // The message ConnectToDatabase raises, "" when it connects.
    QString LoginFailure()
    {
        try {
            // On success the session ends with this block, but the number it took is used up and
            // its connectinfo row stays.
            auto dbm = Session();
            return QString();
        } catch (const EQvError& e) {
            return e.Message();
        }
    }
};

INSTANTIATE_TEST_SUITE_P(Servers, NumbersTest, ::testing::Values("PG", "MY"));

TEST_P(NumbersTest, AFirstSessionInsertsItsNumberWithCounterZero)
{
    CreateSequence();
    WriteLogin();
    auto dbm = Session();
    EXPECT_EQ(dbm->Connection->ConnectNo, 1);
    EXPECT_EQ(dbm->gf->SesCount, 1);
    EXPECT_EQ(dbm->Connection->LastNo, 0);
    // DbAdmin is a connection of its own, so finding the row here also shows that the login has
    // committed it.
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from connectinfo where connectno = 1 and lastnumber = 0"), "1");
    ASSERT_TRUE(dbm->wtemp);
    ASSERT_TRUE(dbm->cinfo);
    EXPECT_FALSE(dbm->wcinfo);
}

TEST_P(NumbersTest, ANumberContinuesItsCounterAndOneAtTheLimitIsPassedOver)
{
    CreateSequence();
    // Number 1 stands at the largest value lastnumber can hold, so the login must skip it and take
    // 2, whose counter goes on from 41.
    DbAdmin->Exec("insert into connectinfo (connectno, lastnumber) values (1, 999999999), (2, 41)");
    WriteLogin();
    auto dbm = Session();
    EXPECT_EQ(dbm->Connection->ConnectNo, 2);
    EXPECT_EQ(dbm->Connection->LastNo, 41);
    dbm->Connection->SiteNo = 1;
    dbm->gf->MaxLastNo = 99999999;
    // The id is put together from the site 1, the number as 0002, its last digit 2 and the counter
    // in seven digits, 0000041. It uses the counter as it was before the call; the row then holds
    // the next one, 42.
    EXPECT_EQ(dbm->Gen_id(dbm->Connection), 1000220000041.0);
    EXPECT_EQ(DbAdmin->Scalar("select lastnumber from connectinfo where connectno = 2"), "42");
}

TEST_P(NumbersTest, AdministrationSessionsTakeNoNumber)
{
    CreateSequence();
    for (const QString flag : {"qvpman", "qvpmandrop"}) {
        SCOPED_TRACE(flag.toStdString());
        // "qvpman" signs in to the server (MariaDB: without a database) with the typed password.
        if (flag == "qvpman")
            WriteApps({{"app", {IsPg() ? "postgre" : "mariadb", HostPort(Server),
                                IsPg() ? Server.User + "\\" + Db : Server.User, "dbx", Server.Password, ""}}});
        else
            WriteLogin();
        auto dbm = NewSession();
        dbm->gf->dbmflag = flag;
        // A value no login here would produce, so that finding 7 afterwards shows the connect left
        // SesCount alone.
        dbm->gf->SesCount = 7;
        dbm->SetDefaultValues = false;
        ASSERT_TRUE(dbm->ConnectToDatabase("app"));
        EXPECT_EQ(dbm->Connection->ConnectNo, -1);
        EXPECT_EQ(dbm->gf->SesCount, 7);
        EXPECT_FALSE(dbm->wtemp);
        // Without a number there is nothing to build a unique id from, so Gen_id raises instead of
        // returning one.
        EXPECT_THROW(dbm->Gen_id(dbm->Connection), EDatabaseError);
    }
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from connectinfo"), "0");
}

// A sign-in again to the same connection on the same session connects as the first one did:
// the same connect routine, the number source of the server (MariaDB's native sequence), a
// new number, and a session that works.
TEST_P(NumbersTest, ConnectingAgainOnTheSameSessionTakesTheNextNumber)
{
    CreateSequence();
    WriteLogin();
    const QString type = IsPg() ? "postgre" : "mariadb";
    // On MariaDB the two type names differ: the session keeps the "mariadb" of the login, while
    // the connection record says "mysql". ChangeSqlForPagination goes by the record and adds LIMIT
    // for "mysql" only, so a record left at "mariadb" would return its SQL unpaged.
    const QString recordType = IsPg() ? "postgre" : "mysql";
    auto dbm = Session();
    ASSERT_EQ(dbm->Connection->ConnectNo, 1);
    // The first login took 1, so the sequence gives 2 and then 3, and SesCount follows the number.
    for (int again = 2; again <= 3; ++again) {
        SCOPED_TRACE(again);
        bool connected = false;
        try {
            connected = dbm->ConnectToDatabase("app");
        } catch (const EQvError& e) {
            FAIL() << e.Message().toStdString() << "\n" << LogText().toStdString();
        }
        ASSERT_TRUE(connected);
        EXPECT_EQ(dbm->Connect->Count(), 1) << "the registered record is reused";
        EXPECT_EQ(dbm->gf->dbase, type);
        EXPECT_EQ(dbm->Connection->DbType, recordType);
        EXPECT_EQ(dbm->Connection->ConnectNo, again);
        EXPECT_EQ(dbm->gf->SesCount, again);
        dbm->Connection->SiteNo = 1;
        dbm->gf->MaxLastNo = 99999999;
        // A new number starts at counter 0. For number 2 the sum is 1000000000000 + 200000000 +
        // 20000000 = 1000220000000: site 1, number 0002, its last digit 2, counter 0000000.
        EXPECT_EQ(qint64(dbm->Gen_id(dbm->Connection)), 1000000000000LL + again * 100000000LL + again * 10000000LL);
        EXPECT_EQ(DbAdmin->Scalar(QStringLiteral("select lastnumber from connectinfo where connectno = %1").arg(again)),
                  "1");
        std::unique_ptr<TXDS> q(dbm->GetXDS(nullptr));
        q->SetSqlText("select count(*) as n from connectinfo");
        q->open();
        // Each sign-in has added one row and none is removed, so the count equals the number just
        // taken. The query also shows that the reconnected session can still read.
        EXPECT_EQ(q->fieldbyname("n")->AsInteger(), again);
        q->close();
    }
    EXPECT_FALSE(LogText().contains("\\uDBManager\\")) << LogText().toStdString();
}

TEST_P(NumbersTest, AMissingSequenceFailsTheLoginAndLogsTheFetchingRoutine)
{
    WriteLogin();
    EXPECT_EQ(LoginFailure(), "Error in getting connection.");
    // The login message is the same whatever went wrong, so the log has to name the routine that
    // failed, and that routine differs by server.
    const QString marker = IsPg() ? "\\uDBManager\\GetPgaConnectNo - " : "\\uDBManager\\GetMySqlConnectNo - ";
    EXPECT_TRUE(LogText().contains("T :tester" + marker)) << LogText().toStdString();
}

TEST_P(NumbersTest, ASequenceThatDoesNotCycleFailsOnceItsLastNumberIsOut)
{
    // Starting at 9999 without a cycle leaves exactly one number to give out.
    CreateSequence(9999, false);
    WriteLogin();
    {
        // This session is gone before the next login, which still fails: ending a session does not
        // give its number back.
        auto dbm = Session();
        EXPECT_EQ(dbm->Connection->ConnectNo, 9999);
    }
    EXPECT_EQ(LoginFailure(), "Error in getting connection.");
}

TEST_P(NumbersTest, EveryNumberAtItsLimitExhaustsTheConnections)
{
    // The sequence cycles and so never fails by itself. The login has to find out that no number
    // is left and stop, instead of going round for ever.
    CreateSequence();
    // Both statements fill rows 1 to 9999 at the limit; seq_1_to_9999 is a virtual table of
    // MariaDB's Sequence engine, in place of generate_series.
    if (IsPg())
        DbAdmin->Exec("insert into connectinfo (connectno, lastnumber) "
                      "select n, 999999999 from generate_series(1, 9999) n");
    else
        DbAdmin->Exec("insert into connectinfo (connectno, lastnumber) "
                      "select seq, 999999999 from seq_1_to_9999");
    WriteLogin();
    EXPECT_EQ(LoginFailure(), "All connections are exhausted.");
}

TEST_P(NumbersTest, TwentyConcurrentSessionsGetDistinctNumbers)
{
    CreateSequence();
    WriteLogin();
    constexpr int kSessions = 20;
    // Each thread writes only its own element, so no lock is needed. The -1 stays where a login
    // failed and then fails the check for at least 1.
    std::vector<int> numbers(kSessions, -1);
    std::vector<QString> failures(kSessions);
    std::atomic<int> ready{0};
    std::vector<std::unique_ptr<TDBManager>> sessions(kSessions);
    std::vector<std::thread> threads;
    for (int i = 0; i < kSessions; ++i)
        threads.emplace_back([&, i] {
            // Threads wait here until all 20 have started, so that their logins overlap instead of
            // running one after another.
            ++ready;
            while (ready < kSessions)
                std::this_thread::yield();
            // An exception that leaves a thread function ends the whole process, so its text is
            // stored and checked after the join.
            try {
                auto dbm = Session();
                numbers[size_t(i)] = dbm->Connection->ConnectNo;
            } catch (const std::exception& e) {
                failures[size_t(i)] = QString::fromUtf8(e.what());
            }
        });
    for (auto& t : threads)
        t.join();
    QSet<int> distinct;
    for (int i = 0; i < kSessions; ++i) {
        EXPECT_EQ(failures[size_t(i)], "");
        EXPECT_GE(numbers[size_t(i)], 1);
        distinct.insert(numbers[size_t(i)]);
    }
    EXPECT_EQ(distinct.size(), kSessions);
    // The sessions have ended by now, yet their rows remain: one for each number given out.
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from connectinfo"), QString::number(kSessions));
}

TEST_P(NumbersTest, RecordIdsOfFourSessionsNeverRepeat)
{
    CreateSequence();
    WriteLogin();
    constexpr int kSessions = 4;
    constexpr int kPerSession = 25000;
    std::vector<std::vector<double>> ids(kSessions);
    std::vector<QString> failures(kSessions);
    std::vector<std::thread> threads;
    for (int i = 0; i < kSessions; ++i)
        threads.emplace_back([&, i] {
            try {
                auto dbm = Session();
                dbm->Connection->SiteNo = 1;
                dbm->gf->MaxLastNo = 99999999;
                // Gen_id is called without a lock: ids differ between sessions through the
                // connection number and within a session through the counter.
                ids[size_t(i)].reserve(kPerSession);
                for (int k = 0; k < kPerSession; ++k)
                    ids[size_t(i)].push_back(dbm->Gen_id(dbm->Connection));
            } catch (const std::exception& e) {
                failures[size_t(i)] = QString::fromUtf8(e.what());
            }
        });
    for (auto& t : threads)
        t.join();
    QSet<qint64> all;
    for (int i = 0; i < kSessions; ++i) {
        EXPECT_EQ(failures[size_t(i)], "");
        // The ids have 13 digits, which a double holds exactly, so the conversion to qint64 cannot
        // make two of them equal.
        for (double id : ids[size_t(i)])
            all.insert(qint64(id));
    }
    EXPECT_EQ(all.size(), kSessions * kPerSession);
    // Every session starts at counter 0 on its own row and adds 25000, so the rows sum to 100000.
    // A lost counter write would make the sum smaller.
    EXPECT_EQ(DbAdmin->Scalar("select sum(lastnumber) from connectinfo").toDouble(), kSessions * kPerSession);
}

// The layouts of the record id, on a session whose number row exists.
TEST_P(NumbersTest, RecordIdLayouts)
{
    CreateSequence();
    WriteLogin();
    auto dbm = Session();
    pConnection c = dbm->Connection;
    // One set of inputs with its expected id. With limits 999 and 99999999 the id is site, number
    // in four digits, last digit of the number (1 for a 0) and counter in seven digits: 1, 0012,
    // 2, 0000005. With 99 and 999999999 the last digit is dropped and the counter takes nine
    // digits: 3, 0012, 000000005. The new layout does not pad the counter: 1, 0012, 5 gives
    // 100125.
    struct Case {
        const char* name;
        int maxSiteNo;
        double maxLastNo;
        bool newGen;
        int siteNo, connectNo;
        double lastNo;
        double id; // 0: raises
    } cases[] = {
        {"counter 5 on number 12", 999, 99999999, false, 1, 12, 5, 1001220000005.0},
        {"a last digit 0 gives 1", 999, 99999999, false, 1, 20, 5, 1002010000005.0},
        {"the first id uses counter 0", 999, 99999999, false, 1, 12, 0, 1001220000000.0},
        {"new layout", 999, 99999999, true, 1, 12, 5, 100125.0},
        {"site width 2", 99, 999999999, false, 3, 12, 5, 30012000000005.0},
        {"largest counter of the layout", 999, 99999999, false, 999, 9999, 9999999, 999999999999999.0},
        {"counter wider than its place", 999, 99999999, false, 1, 12, 10000000, 0},
        {"counter wider in the site layout", 99, 999999999, false, 3, 12, 1000000000, 0},
        {"number wider than its place", 999, 99999999, false, 1, 12345, 5, 0},
        {"more digits than a double holds", 999, 99999999, true, 999, 9999, 12345678901.0, 0},
        {"more digits in the site layout", 99, 999999999, false, 999, 12, 5, 0},
        {"a negative site is read as its text", 999, 99999999, false, -1, 12, 5, -1001220000005.0},
        {"new layout with the widest number", 999, 99999999, true, 7, 9999, 123, 79999123.0},
    };
    // All cases run on one session, so each sets every input anew and nothing carries over from
    // the case before.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        dbm->gf->MaxSiteNo = k.maxSiteNo;
        dbm->gf->MaxLastNo = k.maxLastNo;
        dbm->gf->NewGen = k.newGen;
        c->SiteNo = k.siteNo;
        c->ConnectNo = k.connectNo;
        c->LastNo = k.lastNo;
        // These inputs do not fit. Counter 10000000 has eight digits for seven places, and site
        // 999 with 0012 and a nine-digit counter makes 16 digits. The call must raise and leave
        // the counter as it was, so a refused id uses up no value.
        if (k.id == 0) {
            EXPECT_THROW(dbm->Gen_id(c), EDatabaseError);
            EXPECT_EQ(c->LastNo, k.lastNo);
        } else {
            EXPECT_EQ(qint64(dbm->Gen_id(c)), qint64(k.id));
            EXPECT_EQ(c->LastNo, k.lastNo + 1);
        }
    }
    // The counter reaches the row of the number on every id.
    dbm->gf->NewGen = false;
    dbm->gf->MaxSiteNo = 999;
    // The cases used numbers such as 12 that have no row; only number 1, taken at login, has one
    // where the written counter can be read back.
    c->ConnectNo = 1;
    c->LastNo = 70;
    dbm->Gen_id(c);
    EXPECT_EQ(DbAdmin->Scalar("select lastnumber from connectinfo where connectno = 1"), "71");
    // With this flag on, Gen_id returns 0 and does not advance the counter, which stays at 71.
    dbm->gf->QvpLocalDB = true;
    EXPECT_EQ(dbm->Gen_id(c), 0);
    EXPECT_EQ(c->LastNo, 71);
}

// Under a hold the ids are the ones taken without it, the row keeps its counter until the
// outermost hold ends and then holds the last one; a hold left on a failure still writes it.
TEST_P(NumbersTest, AHoldWritesTheCounterOnceAtItsEnd)
{
    CreateSequence();
    WriteLogin();
    auto dbm = Session();
    pConnection c = dbm->Connection;
    c->SiteNo = 1;
    dbm->gf->MaxLastNo = 99999999;
    // Reads the row over the DbAdmin connection, so it shows what has reached the database and not
    // the counter in memory.
    const auto stored = [&] {
        return DbAdmin->Scalar(QStringLiteral("select lastnumber from connectinfo where connectno = %1").arg(c->ConnectNo));
    };
    // Uses counter 0 and, with no hold open, writes 1 to the row at once.
    const double first = dbm->Gen_id(c);
    EXPECT_EQ(stored(), "1");
    {
        TIdWritesHold outer(dbm.get());
        std::vector<double> ids;
        {
            TIdWritesHold inner(dbm.get());
            for (int k = 0; k < 3; ++k)
                ids.push_back(dbm->Gen_id(c));
            inner.Finish();
        }
        EXPECT_EQ(stored(), "1") << "an inner hold leaves the write to the outer one";
        ids.push_back(dbm->Gen_id(c));
        // The three ids of the inner hold and the one after it follow the first id without a gap:
        // first + 1 to first + 4.
        for (size_t k = 0; k < ids.size(); ++k)
            EXPECT_EQ(qint64(ids[k]), qint64(first) + qint64(k) + 1);
        EXPECT_EQ(stored(), "1");
        outer.Finish();
        // One id before the hold and four under it make five, written in a single step.
        EXPECT_EQ(stored(), "5");
    }
    EXPECT_EQ(stored(), "5") << "a finished hold writes nothing more";
    try {
        TIdWritesHold hold(dbm.get());
        dbm->Gen_id(c);
        dbm->Gen_id(c);
        // Leaves the block without Finish, so the hold has to write the counter as it is
        // destroyed. Otherwise the row would stay at 5 while two more ids had been given out, and
        // a later session continuing from the row could repeat them.
        throw EDatabaseError(QStringLiteral("a failed save"));
    } catch (const EDatabaseError&) {
    }
    EXPECT_EQ(stored(), "7");
    // The count of open holds must return to zero on the failure path too, or later ids would go
    // on waiting for a write.
    EXPECT_EQ(dbm->IdWritesHeld, 0);
    dbm->Gen_id(c);
    EXPECT_EQ(stored(), "8") << "without a hold every id writes again";
}

} // namespace
