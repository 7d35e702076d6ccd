// The transaction hold against the PostgreSQL and the MariaDB of scripts/test-servers: a callee's
// transactions become savepoints of the held one, which only its holder ends.

#include "DbTestSupport.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "UserInterface.h"
#include "uDBManager.h"
#include "uDbDrivers.h"
#include "uGeneralFunctions.h"
#include "uTransactionHold.h"
#include "uXDS.h"

#include <QThread>

namespace {

// Two connections work side by side here. Session is the application's own login, on which the
// holds are taken. DbAdmin is another connection, so it sees a row only once the held transaction
// has really been committed.
class TransactionHold : public DbOnServerTest, public ::testing::WithParamInterface<const char*> {
protected:
    bool Pg() const { return QLatin1String(GetParam()) == QLatin1String("PG"); }

    void SetUp() override
    {
        DbHomeTest::SetUp();
        QV_REQUIRE_SERVER(server, GetParam());
        CreateTestDatabase(server, GetParam(), "qvhold");
        // The primary key is what makes a second insert of the same id fail. The test of a failed
        // statement depends on it.
        DbAdmin->Exec("create table items (id int primary key)");
        WriteAppLogin(Server, GetParam(), *Admin, Db, QStringLiteral("Held_Trans_Pw_3"), User);
        Session = ConnectAppSession(GetParam());
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // session that never connected.
        ASSERT_TRUE(Session->Connection) << Session->ErrorStr.toStdString();
    }

    void TearDown() override
    {
        // Fixture members live until after TearDown. The session is therefore dropped by hand, so
        // the application's connection is gone before the base class cleans up.
        Session.reset();
        DbOnServerTest::TearDown();
    }

    // Runs the statement through a new dataset of the session, on the connection that carries the
    // transaction. An error is not caught here and reaches the test as an exception.
    void Exec(const QString& sql)
    {
        std::unique_ptr<TXDS> q(Session->GetXDS(nullptr));
        q->SetSqlText(sql);
        q->execsql();
    }

    void Insert(int id) { Exec(QStringLiteral("insert into items values (%1)").arg(id)); }

    // Returns the first column of the result as text. The column's name is read from Dbx, so the
    // session's datasets must have a direct backend query.
    QString Scalar(const QString& sql)
    {
        std::unique_ptr<TXDS> q(Session->GetXDS(nullptr));
        q->SetSqlText(sql);
        q->open();
        const QString v = q->fieldbyname(q->Dbx->Column(0).Name)->AsString();
        q->close();
        return v;
    }

    // The committed rows, as the administrator sees them.
    QString Rows()
    {
        // An aggregate over no rows is null, and coalesce turns that into an empty text. Ordering
        // by id makes the result independent of the order of insertion.
        return DbAdmin->Scalar(Pg() ? "select coalesce(string_agg(id::text, ',' order by id), '') from items"
                                    : "select coalesce(group_concat(id order by id), '') from items");
    }

    std::unique_ptr<TDBManager> Session;
};

INSTANTIATE_TEST_SUITE_P(Servers, TransactionHold, ::testing::Values("PG", "MY"));

} // namespace

TEST_P(TransactionHold, ACalleesCommitKeepsTheHeldTransactionOpenAndTheHolderDecides)
{
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "holder commits" : "holder rolls back");
        // The committing pass leaves 1, 2 and 3 behind. Without this delete the second pass would
        // fail on the primary key.
        DbAdmin->Exec("delete from items");
        Session->StartTransaction("app");
        TTransactionHold hold(*Session, "app");
        Insert(1);
        // Under the hold this start takes a savepoint instead of opening a transaction, so the
        // Commit after Insert(2) ends that savepoint and leaves row 2 pending with 1 and 3.
        Session->StartTransaction("app");
        Insert(2);
        Session->Commit("app");
        EXPECT_TRUE(Session->InTransaction());
        Insert(3);
        EXPECT_EQ(Rows(), "") << "nothing committed while the hold stands";
        if (commit)
            hold.Commit();
        else
            hold.RollBack();
        EXPECT_FALSE(Session->InTransaction());
        EXPECT_EQ(Rows(), commit ? "1,2,3" : "");
    }
}

// The ids show which part each end touches: 3 and 4 are released into the held work, 7 is undone
// alone inside its callee, 9 and 10 are undone together. What remains is 1,2,3,4,5,6,8,11.
TEST_P(TransactionHold, ACalleesRollBackUndoesItsOwnPartOnly)
{
    Session->StartTransaction("app");
    TTransactionHold hold(*Session, "app");
    // Statements before, inside and after the callees' transactions, so the statement savepoints
    // of PostgreSQL's rule are taken and released around the held ones.
    Insert(1);
    Insert(2);
    Session->StartTransaction("app");
    Insert(3);
    Insert(4);
    Session->Commit("app");
    Insert(5);
    Session->StartTransaction("app");
    Insert(6);
    Session->StartTransaction("app"); // nested in the callee's own
    Insert(7);
    // Ends the innermost level, so 7 goes while 6 stays. Row 8 then belongs to the outer callee,
    // whose Commit keeps both 6 and 8.
    Session->RollBack("app");
    Insert(8);
    Session->Commit("app");
    Session->StartTransaction("app");
    Insert(9);
    Insert(10);
    Session->RollBack("app");
    EXPECT_TRUE(Session->InTransaction());
    Insert(11);
    hold.Commit();
    EXPECT_EQ(Rows(), "1,2,3,4,5,6,8,11");
}

TEST_P(TransactionHold, AFailedStatementInsideACalleeLeavesTheHeldTransactionUsable)
{
    // The recorder stands in for the user interface, so the count at the end shows that the
    // failure came as an exception and not as a message.
    TRecorderUI rec(true);
    TScopedUI scope(rec);
    Session->StartTransaction("app");
    TTransactionHold hold(*Session, "app");
    Insert(1);
    Session->StartTransaction("app");
    Insert(2);
    // Row 1 already exists. PostgreSQL refuses further statements in a transaction after an error
    // until it is rolled back to a savepoint, and Insert(3) below shows that the held transaction
    // has recovered.
    EXPECT_THROW(Insert(1), EDatabaseError);
    Session->RollBack("app");
    Insert(3);
    hold.Commit();
    EXPECT_EQ(Rows(), "1,3");
    EXPECT_EQ(rec.Count(), 0);
}

TEST_P(TransactionHold, ARollBackWithNoCalleeTransactionMakesTheHolderRollBackAll)
{
    Session->StartTransaction("app");
    TTransactionHold hold(*Session, "app");
    Insert(1);
    // No callee level is open, so there is no savepoint to go back to. The request is remembered
    // in the hold, and the transaction stays open until the holder ends it.
    Session->RollBack("app");
    EXPECT_TRUE(Session->InTransaction());
    Session->Commit("app"); // with none of its own open a callee's commit releases nothing
    EXPECT_TRUE(Session->InTransaction());
    Insert(2);
    try {
        // The holder's commit turns into a rollback and says so by raising. Row 2, inserted after
        // the refused rollback, is lost together with row 1.
        hold.Commit();
        ADD_FAILURE() << "committed";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains("rolled back")) << e.Message().toStdString();
    }
    EXPECT_FALSE(Session->InTransaction());
    EXPECT_EQ(Rows(), "");

    // The connection is free of the hold afterwards: a transaction commits as it always did.
    Session->StartTransaction("app");
    Insert(3);
    Session->Commit("app");
    EXPECT_FALSE(Session->InTransaction());
    EXPECT_EQ(Rows(), "3");
}

// Two holds stand on one transaction, and ending the inner one commits nothing. The outer one goes
// out of scope without Commit or RollBack, which leaves the transaction open and uncommitted. The
// caller's plain Commit then writes row 1.
TEST_P(TransactionHold, AnEndedHoldLeavesItsTransactionToTheCaller)
{
    Session->StartTransaction("app");
    {
        TTransactionHold outer(*Session, "app");
        {
            TTransactionHold inner(*Session, "app"); // a holder called by a holder
            Insert(1);
            inner.Commit();
            EXPECT_TRUE(Session->InTransaction()) << "the outer hold still stands";
        }
        Session->Commit("app");
        EXPECT_TRUE(Session->InTransaction());
    }
    EXPECT_EQ(Rows(), "");
    EXPECT_TRUE(Session->InTransaction());
    Session->Commit("app");
    EXPECT_EQ(Rows(), "1");
}

TEST_P(TransactionHold, AHoldIsRefusedWithoutATransactionOrConnection)
{
    struct Case {
        const char* name;
        bool transaction;
        const char* message;
    };
    // The empty name is tried with a transaction open on "app", so the refusal can come only from
    // the name and not from a missing transaction.
    const Case cases[] = {
        {"app", false, "A transaction hold needs an open transaction"},
        {"nothere", false, "Invalid project name in the transaction hold."},
        {"", true, "Invalid project name in the transaction hold."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.transaction)
            Session->StartTransaction("app");
        try {
            TTransactionHold hold(*Session, c.name);
            ADD_FAILURE() << "held";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        if (c.transaction)
            Session->RollBack("app");
        // A constructor that throws gets no destructor call, so a count raised before the throw
        // would have nothing to lower it again.
        EXPECT_EQ(Session->Connect->GetConnectionRecord("app")->TransactionHolds, 0);
    }
}

TEST_P(TransactionHold, ALostConnectionEndsTheHeldWork)
{
    TRecorderUI rec(true);
    TScopedUI scope(rec);
    Session->gf->IsService = true; // no question, the failure is raised
    Session->StartTransaction("app");
    TTransactionHold hold(*Session, "app");
    Insert(1);
    Session->StartTransaction("app");
    // The id must be read through Session itself, since it names the server process that carries
    // the held transaction.
    const QString id = Scalar(Pg() ? "select pg_backend_pid()" : "select connection_id()");
    // The session is ended from the administrator's connection. This is an ASSERT because the
    // expectations below mean nothing while the connection still lives.
    ASSERT_TRUE(EndServerSession([this](const QString& s) { Admin->Exec(s); },
                                 [this](const QString& s) { return Admin->Scalar(s); }, Pg(), id));
    EXPECT_THROW(Insert(2), EDatabaseError);
    EXPECT_THROW(Session->Commit("app"), EDatabaseError) << "the callee's commit cannot release its savepoint";
    EXPECT_THROW(hold.Commit(), EDatabaseError);
    // The server discards uncommitted work when its session ends, so row 1 is gone as well,
    // although its insert had succeeded.
    EXPECT_EQ(Rows(), "");
}

TEST(TransactionHoldStatements, EachServerKindHasItsSavepointTexts)
{
    struct Case {
        const char* type;
        const char* take;
        const char* release;
        const char* rollBack;
    };
    // Level 2 gives the name qvhold2, and the bar separates the statements of one list. On
    // PostgreSQL, MySQL and MariaDB a rollback to a savepoint leaves it in place, so a release
    // follows. Oracle and SQL Server have no release statement, so their list is empty.
    const Case cases[] = {
        {"postgre", "savepoint qvhold2", "release savepoint qvhold2",
         "rollback to savepoint qvhold2|release savepoint qvhold2"},
        {"mysql", "savepoint qvhold2", "release savepoint qvhold2",
         "rollback to savepoint qvhold2|release savepoint qvhold2"},
        {"mariadb", "savepoint qvhold2", "release savepoint qvhold2",
         "rollback to savepoint qvhold2|release savepoint qvhold2"},
        {"oracle", "savepoint qvhold2", "", "rollback to savepoint qvhold2"},
        {"ms sql", "save transaction qvhold2", "", "rollback transaction qvhold2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(TTransactionHold::TakeStatements(c.type, 2).join('|'), c.take);
        EXPECT_EQ(TTransactionHold::ReleaseStatements(c.type, 2).join('|'), c.release);
        EXPECT_EQ(TTransactionHold::RollBackStatements(c.type, 2).join('|'), c.rollBack);
        // A savepoint named by its taker has the same statements under its own name.
        const auto named = [](const char* text) { return QString::fromLatin1(text).replace("qvhold2", "qv_tabrow"); };
        const QString name = QStringLiteral("qv_tabrow");
        EXPECT_EQ(TTransactionHold::TakeStatements(c.type, name).join('|'), named(c.take));
        EXPECT_EQ(TTransactionHold::ReleaseStatements(c.type, name).join('|'), named(c.release));
        EXPECT_EQ(TTransactionHold::RollBackStatements(c.type, name).join('|'), named(c.rollBack));
    }
    // A type without savepoint texts raises instead of returning an empty list, because an empty
    // list already means that there is nothing to run, as for the release on Oracle.
    for (const char* type : {"access", "", "sqlite"}) {
        SCOPED_TRACE(type);
        EXPECT_THROW(TTransactionHold::TakeStatements(type, 1), EDatabaseError);
        EXPECT_THROW(TTransactionHold::TakeStatements(type, QStringLiteral("qv_tabrow")), EDatabaseError);
    }
}
