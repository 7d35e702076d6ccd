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

#include <QProcess>
#include <QRegularExpression>

#include <functional>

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
    // The application's lock secret, as its own session reads it.
    QString Secret(TDBManager& dbm) const
    {
        return Scalar(dbm, QStringLiteral("select lockvalue from qvsessionlocks where lockname = 'secret'"));
    }
    // Whether the server lists the lock of subject in this test's database (and, on PostgreSQL,
    // schema) as held, by the key a database administrator computes from the names and the
    // application's secret (empty: the key of an earlier build, without one).
    bool ServerHolds(const QString& subject, const QString& secret, const QString& schema = QStringLiteral("public"))
    {
        const QString named = secret.isEmpty() ? subject : secret + u'/' + subject;
        if (Pg())
            return Admin->Scalar(QStringLiteral("select count(*) from pg_locks where locktype = 'advisory' and "
                                                "granted and ((classid::bigint << 32) | objid::bigint) = "
                                                "hashtextextended('%1/%2/%3', 0)")
                                     .arg(Db, schema, named))
                   != QLatin1String("0");
        return Admin->Scalar(QStringLiteral("select coalesce(is_used_lock(concat('qvp.', md5('%1/%2'))), 0)")
                                 .arg(Db, named))
               != QLatin1String("0");
    }
    bool ServerHolds(const QString& subject) { return ServerHolds(subject, FSecret); }
    // Takes the lock of subject in session as the previous build did, by the names alone without
    // waiting: whether it was granted.
    bool TakeEarlierKey(TDBManager& session, const QString& subject) const
    {
        const QString took =
            Scalar(session, Pg() ? QStringLiteral("select case when pg_try_advisory_lock(hashtextextended(concat_ws("
                                                  "'/', current_database(), current_schema(), '%1'), 0)) then 1 else "
                                                  "0 end")
                                       .arg(subject)
                                 : QStringLiteral("select get_lock(concat('qvp.', md5(concat_ws('/', database(), "
                                                  "'%1'))), 0)")
                                       .arg(subject));
        EXPECT_TRUE(took == "1" || took == "0") << took.toStdString();
        return took == "1";
    }

    QString FSecret;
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
        FSecret = Secret(*first);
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
    {
        // The first lock (outside a transaction) makes the application's secret.
        TSessionLock made(*first);
        ASSERT_EQ(made.Take("queue/qvp_bulkapproval"), TSessionLock::TOutcome::Taken);
        FSecret = Secret(*first);
    }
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
    FSecret = Secret(*first);
    if (Pg()) {
        // Each schema has a secret of its own.
        EXPECT_NE(Secret(*second), FSecret);
        EXPECT_TRUE(ServerHolds("queue/qvp_mailjobs", Secret(*second), schema));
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

// The key holds the application's secret, made by the first lock in a table of the application
// (an application of an earlier build has none until then): the key an earlier build computed
// from the names alone, which any account of the server can compute, is another lock for a lock
// that only this build takes (the rapid import's run lock). The secret is 128 random bits, made
// once and kept.
TEST_P(SessionLock, TheKeyHoldsTheApplicationsSecretAndTheNamesAloneNoLongerMeetIt)
{
    auto first = Session(), second = Session();
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(Scalar(*first, TSessionLock::SecretTableExistsSql(first->Connection->Kind())), "0");
    TSessionLock a(*first), b(*second);
    ASSERT_EQ(a.Take("qvimport/7"), TSessionLock::TOutcome::Taken);
    FSecret = Secret(*first);
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(FSecret).hasMatch()) << FSecret.toStdString();
    EXPECT_TRUE(ServerHolds("qvimport/7"));
    EXPECT_FALSE(ServerHolds("qvimport/7", QString()));
    // Another session takes the old key: this application's lock is not in its way.
    EXPECT_TRUE(TakeEarlierKey(*second, "qvimport/7"));
    EXPECT_EQ(b.Take("qvimport/7"), TSessionLock::TOutcome::Held);
    a.Release();
    EXPECT_EQ(b.Take("qvimport/7"), TSessionLock::TOutcome::Taken);
    EXPECT_EQ(Secret(*second), FSecret);
    EXPECT_EQ(Scalar(*first, "select count(*) from qvsessionlocks where lockname = 'secret'"), "1");
}

// A lock that runners of the previous build take too is held under both keys: this build's and
// the previous build's (the names alone), so that a runner of either build keeps the other out.
// Held by another session under the old key only, it is not taken, this build's key is let go
// again, and the holder named is that session; both keys go with the release.
TEST_P(SessionLock, ALockTheEarlierBuildTookIsHeldUnderBothKeys)
{
    auto first = Session(), second = Session();
    ASSERT_FALSE(HasFailure());
    TSessionLock a(*first);
    ASSERT_EQ(a.TakeWithEarlierKey("queue/qvp_mailjobs"), TSessionLock::TOutcome::Taken);
    FSecret = Secret(*first);
    EXPECT_TRUE(ServerHolds("queue/qvp_mailjobs"));
    EXPECT_TRUE(ServerHolds("queue/qvp_mailjobs", QString()));
    // A runner of the previous build is kept out.
    EXPECT_FALSE(TakeEarlierKey(*second, "queue/qvp_mailjobs"));
    a.Release();
    EXPECT_FALSE(ServerHolds("queue/qvp_mailjobs"));
    EXPECT_FALSE(ServerHolds("queue/qvp_mailjobs", QString()));

    // A runner of the previous build holds it: this build's run finds it held, by that session.
    ASSERT_TRUE(TakeEarlierKey(*second, "queue/qvp_mailjobs"));
    EXPECT_EQ(a.TakeWithEarlierKey("queue/qvp_mailjobs"), TSessionLock::TOutcome::Held);
    EXPECT_FALSE(a.Taken());
    EXPECT_FALSE(ServerHolds("queue/qvp_mailjobs"));
    EXPECT_TRUE(a.Holder().Found);
    EXPECT_TRUE(a.Holder().Own);
    EXPECT_EQ(a.Holder().ConnectionId, SessionId(*second));
    EXPECT_EQ(a.Refusal("the queue qvp_mailjobs"), QString());
    Scalar(*second, Pg() ? QStringLiteral("select pg_advisory_unlock_all()") : QStringLiteral("select release_all_locks()"));
    EXPECT_EQ(a.TakeWithEarlierKey("queue/qvp_mailjobs"), TSessionLock::TOutcome::Taken);
    EXPECT_TRUE(ServerHolds("queue/qvp_mailjobs", QString()));
}

// A lock found held names its holder as the server shows it: the session, that it is one of the
// application's own, and when it began (PostgreSQL: its backend_start; MariaDB: when it took the
// lock). A live holder is no reason to fail.
TEST_P(SessionLock, AHeldLockNamesItsHolderAndWhenItBegan)
{
    auto first = Session(), second = Session();
    ASSERT_FALSE(HasFailure());
    TSessionLock a(*first), b(*second);
    ASSERT_EQ(a.Take("queue/qvscriptjobs"), TSessionLock::TOutcome::Taken);
    ASSERT_EQ(b.Take("queue/qvscriptjobs"), TSessionLock::TOutcome::Held);
    const TSessionLock::THolder& h = b.Holder();
    EXPECT_TRUE(h.Found);
    EXPECT_TRUE(h.Own);
    EXPECT_EQ(h.ConnectionId, SessionId(*first));
    const QString started =
        Pg() ? Scalar(*first, "select to_char(backend_start, 'YYYY-MM-DD HH24:MI:SS') from pg_stat_activity where pid = "
                              "pg_backend_pid()")
             : Scalar(*first, "select takenat from qvsessionlocks where lockvalue = cast(connection_id() as char)");
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(started).hasMatch())
        << started.toStdString();
    EXPECT_EQ(h.Started, started);
    EXPECT_EQ(b.HolderStart(), " (it started at " + started + ")");
    if (Pg())
        EXPECT_EQ(h.ApplicationName, "qvpmanager");
    EXPECT_FALSE(h.Running);
    EXPECT_EQ(b.Refusal("the queue qvscriptjobs"), QString());
}

namespace {

// The lock with its taking statement changed by change(text, kind) from the given try on (0:
// every try), as a server would answer otherwise than ours do.
class TAnswerChanged : public TSessionLock {
public:
    TAnswerChanged(TDBManager& dbm, std::function<QString(QString, TDbKind)> change, int tries)
        : TSessionLock(dbm), FChange(std::move(change)), FTries(tries)
    {
    }
    mutable int Calls = 0;

protected:
    QString TakeStatement(TDbKind kind) const override
    {
        ++Calls;
        return FTries == 0 || Calls <= FTries ? FChange(TakeSql(kind), kind) : TakeSql(kind);
    }

private:
    std::function<QString(QString, TDbKind)> FChange;
    int FTries;
};

// The taking statement answering what for column l instead of the server's answer.
QString Answering(QString sql, TDbKind kind, const QString& what)
{
    const QString take = kind == TDbKind::Postgre ? QStringLiteral("case when pg_try_advisory_lock(k) then 1 else 0 end")
                                                  : QStringLiteral("get_lock(k, 0)");
    EXPECT_TRUE(sql.contains(take));
    return sql.replace(take, what);
}

} // namespace

// A take the server answers with NULL (MariaDB's GET_LOCK on a failure) is neither taken nor
// held: it fails, and nothing is held.
TEST_P(SessionLock, AnAnswerThatIsNeitherGrantedNorHeldFails)
{
    auto first = Session(), second = Session();
    ASSERT_FALSE(HasFailure());
    TAnswerChanged a(*first, [](QString sql, TDbKind kind) { return Answering(sql, kind, "null"); }, 0);
    try {
        a.Take("queue/qvprinting");
        ADD_FAILURE() << "no failure";
    } catch (const ESessionLockFailed& e) {
        EXPECT_EQ(e.Message(), "The lock queue/qvprinting could not be taken: the server answered NULL instead of "
                               "granting it or saying that another session holds it");
    }
    EXPECT_FALSE(a.Taken());
    EXPECT_EQ(a.Calls, 1);
    TSessionLock b(*second);
    EXPECT_EQ(b.Take("queue/qvprinting"), TSessionLock::TOutcome::Taken);
}

// A holder that lets go between the refused take and the lookup is never named: the lock is
// taken once more. One that keeps being found gone is answered "held" without a holder.
TEST_P(SessionLock, AHolderThatLetGoBeforeItsLookupIsNotNamedAndTheLockIsTakenAgain)
{
    auto first = Session();
    ASSERT_FALSE(HasFailure());
    TAnswerChanged a(*first, [](QString sql, TDbKind kind) { return Answering(sql, kind, "0"); }, 1);
    EXPECT_EQ(a.Take("queue/qvprinting"), TSessionLock::TOutcome::Taken);
    EXPECT_EQ(a.Calls, 2);
    FSecret = Secret(*first);
    EXPECT_TRUE(ServerHolds("queue/qvprinting"));
    TAnswerChanged always(*first, [](QString sql, TDbKind kind) { return Answering(sql, kind, "0"); }, 0);
    EXPECT_EQ(always.Take("queue/qvp_mailjobs"), TSessionLock::TOutcome::Held);
    EXPECT_EQ(always.Calls, 3);
    EXPECT_FALSE(always.Holder().Found);
    EXPECT_EQ(always.HolderStart(), QString());
    EXPECT_EQ(always.Refusal("the queue qvp_mailjobs"), QString());
}

// A first lock taken inside a caller's transaction while another session of the application is
// making the lock table: it waits for that creation, finds the table made, and the caller's
// transaction goes on with what it wrote. The other session (psql) holds its creation open
// until a third has seen the lock's session wait on it, so the two creations surely meet.
TEST_P(SessionLock, AFirstLockInsideATransactionBesideAnotherCreationOfItsTableKeepsTheTransaction)
{
    if (!Pg())
        GTEST_SKIP() << "MariaDB's creation commits, and is not made inside a transaction";
    auto session = Session();
    ASSERT_FALSE(HasFailure());
    Exec(*session, QStringLiteral("create table kept (n integer)"));
    ASSERT_EQ(Scalar(*session, TSessionLock::SecretTableExistsSql(TDbKind::Postgre)), "0");
    const QString pid = SessionId(*session);
    const QString gate = QStringLiteral("hashtextextended('%1/gate', 0)").arg(Db);
    const auto psql = [&](const QString& user, const QString& password, const QString& sql) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGPASSWORD"), password);
        env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("30"));
        p->setProcessEnvironment(env);
        p->start(QStringLiteral("psql"), {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", Server.Host, "-p",
                                          QString::number(Server.Port), "-U", user, "-d", Db, "-c", sql});
        EXPECT_TRUE(p->waitForStarted(60000));
        return p;
    };
    const auto gateWaiters = [&](const char* granted) {
        return Admin->Scalar(QStringLiteral("select count(*) from pg_locks where locktype = 'advisory' and granted = "
                                            "%1 and ((classid::bigint << 32) | objid::bigint) = %2")
                                 .arg(QLatin1String(granted), gate));
    };
    // The gate opens once the lock's session waits on a creation, or after two minutes.
    auto opener = psql(Server.User, Server.Password,
                       QStringLiteral("select pg_advisory_lock(%1); do $$ declare t timestamptz := clock_timestamp(); "
                                      "begin while cardinality(pg_blocking_pids(%2)) = 0 and clock_timestamp() < t + "
                                      "interval '120 seconds' loop perform pg_sleep(0.02); end loop; end $$")
                           .arg(gate, pid));
    ASSERT_TRUE(WaitUntil([&] { return gateWaiters("true") == "1"; }));
    // The application's sessions here are the server administrator's.
    auto creator = psql(Server.User, Server.Password,
                        QStringLiteral("begin; create table qvsessionlocks (lockname varchar(64) not null primary key, "
                                       "lockvalue varchar(64), takenat varchar(30)); select pg_advisory_lock(%1); "
                                       "commit")
                            .arg(gate));
    ASSERT_TRUE(WaitUntil([&] { return gateWaiters("false") == "1"; }));
    session->StartTransaction("app");
    Exec(*session, QStringLiteral("insert into kept (n) values (1)"));
    {
        TSessionLock lock(*session);
        EXPECT_EQ(lock.Take("queue/qvscriptjobs"), TSessionLock::TOutcome::Taken);
    }
    Exec(*session, QStringLiteral("insert into kept (n) values (2)"));
    session->Commit("app");
    for (QProcess* p : {opener.get(), creator.get()}) {
        EXPECT_TRUE(p->waitForFinished(180000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }
    EXPECT_EQ(Scalar(*session, QStringLiteral("select string_agg(n::text, ',' order by n) from kept")), "1,2");
    EXPECT_EQ(Scalar(*session, QStringLiteral("select count(*) from qvsessionlocks where lockname = 'secret'")), "1");
}
