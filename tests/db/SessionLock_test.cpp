// The session lock against the PostgreSQL and the MariaDB of scripts/test-servers: two sessions of
// one database and schema exclude each other, another database or schema does not, the lock
// outlives a rollback and goes with its session, and a session that may not reconnect ends its
// work instead of going on without the lock.

#include "DbTestSupport.h"

#include "Errors.h"
#include "UserInterface.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uLostConnection.h"
#include "uSessionLock.h"
#include "uXDS.h"

namespace {

class SessionLock : public DbOnServerTest, public ::testing::WithParamInterface<const char*> {
protected:
    bool Pg() const { return QLatin1String(GetParam()) == QLatin1String("PG"); }

    void SetUp() override
    {
        DbHomeTest::SetUp();
        QV_REQUIRE_SERVER(server, GetParam());
        CreateTestDatabase(server, GetParam(), "qvlock");
        WriteAppLogin(Server, GetParam(), *Admin, Db, QStringLiteral("Lock_Sess_Pw_4"), User);
    }
    void DropMore(TAdminConnection& admin) override
    {
        if (!Other.isEmpty())
            admin.TryExec(QStringLiteral("drop database if exists `%1`").arg(Other));
    }

    std::unique_ptr<TDBManager> Session()
    {
        auto s = ConnectAppSession(GetParam());
        EXPECT_TRUE(s->Connection) << s->ErrorStr.toStdString();
        return s;
    }
    static QString Scalar(TDBManager& dbm, const QString& sql) { return SessionScalar(dbm, sql); }
    static void Exec(TDBManager& dbm, const QString& sql) { SessionExec(dbm, sql); }
    QString SessionId(TDBManager& dbm) const
    {
        return Scalar(dbm, Pg() ? QStringLiteral("select pg_backend_pid()") : QStringLiteral("select connection_id()"));
    }
    // Ends a session from the administrator's connection, as a network failure or a killed
    // server process ends it.
    void EndSession(const QString& id)
    {
        ASSERT_TRUE(EndServerSession([this](const QString& s) { Admin->Exec(s); },
                                     [this](const QString& s) { return Admin->Scalar(s); }, Pg(), id));
    }
    // Whether the server lists the lock of subject in this test's database (and, on PostgreSQL,
    // schema) as held, by the key a database administrator computes from the names.
    bool ServerHolds(const QString& subject, const QString& schema = QStringLiteral("public"))
    {
        if (Pg())
            return Admin->Scalar(QStringLiteral("select count(*) from pg_locks where locktype = 'advisory' and "
                                                "granted and ((classid::bigint << 32) | objid::bigint) = "
                                                "hashtextextended('%1/%2/%3', 0)")
                                     .arg(Db, schema, subject))
                   != QLatin1String("0");
        return Admin->Scalar(QStringLiteral("select coalesce(is_used_lock(concat('qvp.', md5('%1/%2'))), 0)")
                                 .arg(Db, subject))
               != QLatin1String("0");
    }

    QString Other;
};

INSTANTIATE_TEST_SUITE_P(Servers, SessionLock, ::testing::Values("PG", "MY"));

} // namespace

TEST_P(SessionLock, ASecondSessionFindsTheLockHeldUntilTheFirstReleasesIt)
{
    auto first = Session(), second = Session();
    ASSERT_FALSE(HasFailure());
    {
        TSessionLock a(*first), b(*second);
        ASSERT_EQ(a.Take("queue/qvp_mailjobs"), TSessionLock::TOutcome::Taken);
        EXPECT_TRUE(ServerHolds("queue/qvp_mailjobs"));
        if (!Pg()) {
            // A name the server takes: at most 64 characters.
            EXPECT_LE(a.Key().size(), 64);
            EXPECT_TRUE(a.Key().startsWith("qvp.")) << a.Key().toStdString();
        }
        EXPECT_EQ(b.Take("queue/qvp_mailjobs"), TSessionLock::TOutcome::Held);
        EXPECT_FALSE(b.Taken());
        // Another queue is another lock.
        EXPECT_EQ(b.Take("queue/qvprinting"), TSessionLock::TOutcome::Taken);
        b.Release();
        a.Release();
        EXPECT_FALSE(ServerHolds("queue/qvp_mailjobs"));
        EXPECT_EQ(b.Take("queue/qvp_mailjobs"), TSessionLock::TOutcome::Taken);
    }
    // The lock object's end released it.
    EXPECT_FALSE(ServerHolds("queue/qvp_mailjobs"));
    TSessionLock again(*first);
    EXPECT_EQ(again.Take("queue/qvp_mailjobs"), TSessionLock::TOutcome::Taken);
}

// The session holding a lock gets it once more (both servers count it): only another session is
// kept out, which is why the job tests hold a queue's lock from a connection of their own.
TEST_P(SessionLock, TheHoldingSessionTakesItAgainAndOnlyAnotherIsKeptOut)
{
    auto first = Session(), second = Session();
    ASSERT_FALSE(HasFailure());
    TSessionLock outer(*first), inner(*first), other(*second);
    ASSERT_EQ(outer.Take("queue/qvscriptjobs"), TSessionLock::TOutcome::Taken);
    EXPECT_EQ(inner.Take("queue/qvscriptjobs"), TSessionLock::TOutcome::Taken);
    inner.Release();
    EXPECT_EQ(other.Take("queue/qvscriptjobs"), TSessionLock::TOutcome::Held);
    outer.Release();
    EXPECT_EQ(other.Take("queue/qvscriptjobs"), TSessionLock::TOutcome::Taken);
}

// The lock is no transaction's: a rollback (or a commit) of the transaction it was taken in keeps
// it.
TEST_P(SessionLock, ARollbackOrACommitKeepsTheLock)
{
    auto first = Session(), second = Session();
    ASSERT_FALSE(HasFailure());
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "commit" : "rollback");
        TSessionLock a(*first), b(*second);
        first->StartTransaction("app");
        ASSERT_EQ(a.Take("queue/qvp_bulkapproval"), TSessionLock::TOutcome::Taken);
        if (commit)
            first->Commit("app");
        else
            first->RollBack("app");
        EXPECT_TRUE(ServerHolds("queue/qvp_bulkapproval"));
        EXPECT_EQ(b.Take("queue/qvp_bulkapproval"), TSessionLock::TOutcome::Held);
    }
    EXPECT_FALSE(ServerHolds("queue/qvp_bulkapproval"));
}

// The key holds the database (and on PostgreSQL the schema) as the server names them: the same
// queue of another application on the server is another lock, also where MariaDB's lock names,
// which ignore case, would make two databases of names differing only in case one.
TEST_P(SessionLock, TheSameQueueOfAnotherDatabaseOrSchemaIsAnotherLock)
{
    auto first = Session(), second = Session();
    ASSERT_FALSE(HasFailure());
    QString schema = QStringLiteral("public");
    if (Pg()) {
        schema = QStringLiteral("second_app");
        DbAdmin->Exec("create schema " + schema);
        Exec(*second, "set search_path to " + schema);
    } else {
        Other = Db.toUpper();
        ASSERT_NE(Other, Db);
        Admin->Exec(QStringLiteral("create database `%1`").arg(Other));
        Admin->Exec(QStringLiteral("grant all on `%1`.* to '%2'@'%'").arg(Other, User));
        Exec(*second, QStringLiteral("use `%1`").arg(Other));
        ASSERT_EQ(Scalar(*second, "select database()"), Other);
    }
    TSessionLock a(*first), b(*second);
    ASSERT_EQ(a.Take("queue/qvp_mailjobs"), TSessionLock::TOutcome::Taken);
    EXPECT_EQ(b.Take("queue/qvp_mailjobs"), TSessionLock::TOutcome::Taken);
    EXPECT_NE(a.Key(), b.Key());
    if (Pg()) {
        EXPECT_TRUE(ServerHolds("queue/qvp_mailjobs", schema));
    }
    b.Release();
    EXPECT_TRUE(ServerHolds("queue/qvp_mailjobs"));
}

// A session that ends frees its lock at once (nothing is left behind by a run that died), and a
// session that may not reconnect raises at its next statement instead of going on in a new
// session without the lock; once the refusal is gone it reconnects as before.
TEST_P(SessionLock, ALostSessionFreesItsLockAndARefusedReconnectEndsTheWork)
{
    auto first = Session(), second = Session();
    ASSERT_FALSE(HasFailure());
    TRecorderUI rec(true);
    TScopedUI scope(rec);
    TSessionLock a(*first), b(*second);
    ASSERT_EQ(a.Take("queue/repostgenmap"), TSessionLock::TOutcome::Taken);
    {
        TReconnectRefusal refusal(first->Connection, [] { throw ELostConnection(QStringLiteral("refused")); });
        const QString id = SessionId(*first);
        EndSession(id);
        ASSERT_FALSE(HasFailure());
        EXPECT_EQ(b.Take("queue/repostgenmap"), TSessionLock::TOutcome::Taken);
        b.Release();
        try {
            Scalar(*first, "select 1");
            ADD_FAILURE() << "the statement ran in a new session";
        } catch (const ELostConnection& e) {
            EXPECT_EQ(e.Message(), "refused");
        }
        // A caller's own reconnect is refused too.
        EXPECT_THROW(first->ReConnectToDatabase(), ELostConnection);
        // Giving the lock back on the lost session does nothing and raises nothing.
        a.Release();
        EXPECT_EQ(Scalar(*second, "select 7"), "7");
    }
    EXPECT_EQ(Scalar(*first, "select 40 + 2"), "42");
    EXPECT_NE(SessionId(*first), QString());
    EXPECT_EQ(rec.Count(), 0);
}

// Where the server cannot answer (here: a service session, which never reconnects, whose
// connection the server ended), taking the lock fails; it is never taken for "held". An empty
// name takes no lock at all.
TEST_P(SessionLock, ALockTheServerCannotTakeFailsAndIsNotTakenForHeld)
{
    auto first = Session();
    ASSERT_FALSE(HasFailure());
    TSessionLock a(*first);
    EXPECT_THROW(a.Take(QString()), ESessionLockFailed);
    EXPECT_THROW(a.Take(QStringLiteral("  ")), ESessionLockFailed);
    first->gf->IsService = true;
    EndSession(SessionId(*first));
    ASSERT_FALSE(HasFailure());
    try {
        a.Take("queue/qvprinting");
        ADD_FAILURE() << "no failure";
    } catch (const ESessionLockFailed& e) {
        EXPECT_TRUE(e.Message().startsWith("The lock queue/qvprinting could not be taken: ")) << e.Message().toStdString();
    }
    EXPECT_FALSE(a.Taken());
}
