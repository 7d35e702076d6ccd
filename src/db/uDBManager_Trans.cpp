// Transactions by connection name, the server clock, dataset hand-out and session ids.

#include "uDBManager.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "uDbDrivers.h"
#include "uGeneralFunctions.h"
#include "uStoredDates.h"
#include "uTransactionHold.h"
#include "uXDS.h"

#include <QElapsedTimer>

namespace {

// Runs begin, commit and rollback on a connection looked up by name, and supplies the server time,
// datasets and session ids. Each of the three transaction calls leaves the connection it looked up
// in the shared Connection field, which later status checks and new datasets then use. While that
// record has TransactionHolds above zero, the calls work on numbered savepoints counted in
// HeldTransactionDepth; otherwise they go to the driver's real transaction. Each begin should be
// paired with one commit or rollback on the same name, since the depth picks the savepoint to end.
// With QvpLocalDB set, the three return before any lookup.
TSqlConnection* ConnectionObject(pConnection c)
{
    if (!c)
        return nullptr;
    // The ado object wins when both are set. The record keeps ownership, so the plain pointer must
    // be fetched again once the record's connection may have been replaced.
    if (c->ado)
        return c->ado.get();
    if (c->dbx)
        return c->dbx.get();
    return nullptr;
}

// Oracle's select names a table, hence dual. The text is run only to see whether the connection
// still answers, so its result is not read. The record must not be null.
QString ProbeFor(pConnection c)
{
    return c->Kind() == TDbKind::Oracle ? QStringLiteral("select 1 from dual") : QStringLiteral("select 1");
}

// Under a transaction hold a callee's transaction is a savepoint of the held one. The statements
// raise as they fail: a savepoint that cannot be taken, released or rolled back to (a lost
// connection, an aborted transaction) ends the holder's work too.
void HeldStatements(TSqlConnection* c, const QStringList& statements, bool take)
{
    if (!c)
        throw EDatabaseError(QStringLiteral("Not connected to the database"));
    // Taking sets aside the connection's own savepoint flag and ending restores it, so the take
    // value must match the statements passed, or the two levels would mix their flags.
    if (take)
        c->TakeHeldSavepoint(statements);
    else
        c->EndHeldSavepoint(statements);
}

} // namespace

QString TDBManager::TransactionStatus()
{
    return InTransaction() ? QStringLiteral("-1") : QStringLiteral("0");
}

// Answers for whichever connection is current, and false when there is none. Callers that mean a
// named connection must set Connection first.
bool TDBManager::InTransaction()
{
    TSqlConnection* c = ConnectionObject(Connection);
    return c && c->InTransaction();
}

void TDBManager::StartTransaction(const QString& ConnectionName)
{
    Trace(QStringLiteral("Starting Transaction"));
    if (gf->QvpLocalDB)
        return;
    // Read before the lookup, so this status belongs to the previously current connection.
    Trace(QStringLiteral("Start Transaction Status : ") + TransactionStatus());
    Connection = Connect->GetConnectionRecord(Trim(ConnectionName));
    if (!Connection) {
        ErrorStr = QStringLiteral("Invalid project name in StartTransaction.");
        throw EDatabaseError(ErrorStr);
    }
    TSqlConnection* c = ConnectionObject(Connection);
    if (Connection->TransactionHolds > 0) {
        // Levels count from 1: the first begin under a hold takes savepoint 1, a nested one
        // savepoint 2.
        const int depth = Connection->HeldTransactionDepth + 1;
        try {
            HeldStatements(c, TTransactionHold::TakeStatements(Connection->DbType, depth), true);
        } catch (const EQvError& e) {
            LogLine(QStringLiteral("StartTransaction"), e.Message());
            throw EDatabaseError(e.Message());
        }
        // Raised only after the savepoint exists. A failed take leaves the old depth, so a later
        // commit or rollback does not name a savepoint that was never made.
        Connection->HeldTransactionDepth = depth;
        Trace(QStringLiteral("Held Transaction Savepoint Taken : ") + QString::number(depth));
        return;
    }
    int repeats = 0;
    for (;;) {
        QElapsedTimer t;
        t.start();
        try {
            if (c)
                c->StartTransaction();
            AddTime(t.elapsed());
            break;
        } catch (const EQvError& e) {
            AddTime(t.elapsed());
            const QString message = e.Message();
            LogLine(QStringLiteral("StartTransaction"), message);
            // A begin that failed leaves every following write outside a transaction, so it is
            // never swallowed: a lost connection is re-established and the begin repeated a
            // bounded number of times, anything else is raised at once.
            const auto* sqlError = dynamic_cast<const ESqlError*>(&e);
            // Only an ESqlError carries a native code to judge by, so other errors are never taken
            // for a lost connection. The check may run the probe statement when the code is
            // inconclusive but the message sounds like a lost connection.
            const bool lost = !gf->IsService && !gf->Db_Conn_Lost && sqlError
                              && c->ConnectionLost(sqlError->NativeCode(), message, ProbeFor(Connection));
            if (lost && repeats < kMaxBeginRetries && Connection->ReConnectToDatabase
                && Connection->ReConnectToDatabase()) {
                ++repeats;
                // Reconnecting may have given the record another connection object, so the old
                // pointer is not used for the repeated begin.
                c = ConnectionObject(Connection);
                continue;
            }
            throw EDatabaseError(message);
        }
    }
    Trace(QStringLiteral("End of Starting Transaction"));
    Trace(QStringLiteral("Start Transaction Status : ") + TransactionStatus());
}

void TDBManager::Commit(const QString& Connectionname)
{
    Trace(QStringLiteral("Committing Transaction"));
    if (gf->QvpLocalDB)
        return;
    // Kept from before the lookup: it describes the previously current connection and is logged if
    // the name turns out to be unknown.
    const QString status = TransactionStatus();
    Trace(QStringLiteral("Committing Transaction Status : ") + status);
    // The named connection is looked up first: its type and its transaction decide, not those
    // of whichever connection happened to be current.
    Connection = Connect->GetConnectionRecord(Trim(Connectionname));
    if (!Connection) {
        const QString message = QStringLiteral("Invalid project name in DbAccess.SetProjectName.");
        ErrorStr = message;
        LogLine(QStringLiteral("Commit"), message);
        LogLine(QStringLiteral("Commit"), status);
        throw EDatabaseError(message);
    }
    if (Connection->TransactionHolds > 0) {
        const int depth = Connection->HeldTransactionDepth;
        // With no savepoint open there is nothing of the callee's to end; the held transaction
        // stays open and its holder decides its outcome.
        if (depth == 0) {
            Trace(QStringLiteral("Commit inside a held transaction: nothing to release"));
            return;
        }
        // Lowered before the statements run, so the level counts as ended even if they fail. At
        // depth 2, savepoint 2 is released and depth 1 remains for the outer caller.
        Connection->HeldTransactionDepth = depth - 1;
        try {
            HeldStatements(ConnectionObject(Connection), TTransactionHold::ReleaseStatements(Connection->DbType, depth),
                           false);
        } catch (const EQvError& e) {
            LogLine(QStringLiteral("Commit"), e.Message());
            throw EDatabaseError(e.Message());
        }
        Trace(QStringLiteral("Held Transaction Savepoint Released : ") + QString::number(depth));
        return;
    }
    const bool oracle = Connection->Kind() == TDbKind::Oracle;
    // Oracle goes on even without an explicitly started transaction, and then reaches CommitWork
    // below. For other servers a commit with nothing open is a quiet no-op.
    if (!oracle && !InTransaction())
        return;
    QElapsedTimer t;
    t.start();
    try {
        TSqlConnection* c = ConnectionObject(Connection);
        if (c) {
            if (c->InTransaction())
                c->Commit();
            else
                c->CommitWork();
        }
        AddTime(t.elapsed());
    } catch (const EQvError& e) {
        AddTime(t.elapsed());
        LogLine(QStringLiteral("Commit"), e.Message());
        LogLine(QStringLiteral("Commit"), TransactionStatus());
        throw EDatabaseError(e.Message());
    }
    Trace(QStringLiteral("End of Committing Transaction"));
    Trace(QStringLiteral("Committing Transaction Status : ") + TransactionStatus());
}

void TDBManager::RollBack(const QString& ConnectionName)
{
    Trace(QStringLiteral("RollBack Transaction"));
    if (gf->QvpLocalDB)
        return;
    Trace(QStringLiteral("RollBack Transaction Status : ") + TransactionStatus());
    Connection = Connect->GetConnectionRecord(Trim(ConnectionName));
    // An unknown name is no error here, unlike in StartTransaction and Commit: nothing is rolled
    // back and ErrorStr is left alone.
    if (!Connection)
        return;
    TSqlConnection* c = ConnectionObject(Connection);
    if (Connection->TransactionHolds > 0) {
        const int depth = Connection->HeldTransactionDepth;
        if (depth == 0) {
            // Nothing of the callee's own can be undone alone: the holder rolls all of it back.
            Connection->HeldRollBackAsked = true;
            Trace(QStringLiteral("RollBack inside a held transaction: the holder rolls back"));
            return;
        }
        // As in Commit, the level is given up before its statements run. Work done before this
        // savepoint stays part of the held transaction.
        Connection->HeldTransactionDepth = depth - 1;
        try {
            HeldStatements(c, TTransactionHold::RollBackStatements(Connection->DbType, depth), false);
        } catch (const EQvError& e) {
            LogLine(QStringLiteral("RollBack"), e.Message());
            throw EDatabaseError(e.Message());
        }
        Trace(QStringLiteral("Held Transaction Rolled Back To Savepoint : ") + QString::number(depth));
        return;
    }
    // Without an open transaction this does nothing, so a rollback after a finished commit is
    // harmless.
    if (c && c->InTransaction()) {
        QElapsedTimer t;
        t.start();
        try {
            c->Rollback();
        } catch (...) {
            AddTime(t.elapsed());
            // The driver's exception goes on with its own type, not turned into a plain
            // EDatabaseError as in Commit; only the elapsed time is recorded first.
            throw;
        }
        AddTime(t.elapsed());
    }
    Trace(QStringLiteral("End of RollBack Transaction"));
    Trace(QStringLiteral("RollBack Transaction Status : ") + TransactionStatus());
}

TDateTime TDBManager::GetServerDateTime()
{
    if (gf->QvpLocalDB && !gf->IsLDSDirectSave && !gf->bIsDoZuri) {
        const TDateTime now = Now();
        const QString type = Connection ? Connection->DbType : QString();
        TDateTime t;
        // The local clock is written as the database's date text and read back, so the result has
        // the form a stored value would have. If the text cannot be read, the unconverted time is
        // returned.
        return ReadStoredDateTime(type, gf->ConvertToDBDateTime(type, now), t) ? t : now;
    }
    if (!wdt)
        throw EDatabaseError(QStringLiteral("Database connection not established"));
    for (int attempt = 1;; ++attempt) {
        try {
            wdt->open();
            const TDateTime value = wdt->CDS->FieldByName(QStringLiteral("sdt"))->AsDateTime();
            wdt->close();
            return value;
        } catch (const EQvError& e) {
            LogLine(QStringLiteral("GetServerDateTime"), e.Message());
            // Up to ten attempts are made, with each failure logged. The tenth error is rethrown,
            // or the first one when RaiseErrOnDBReconnect is set.
            if (attempt >= 10 || gf->RaiseErrOnDBReconnect)
                throw;
        }
    }
}

// A dataset passed in comes back untouched. A new one is bound to the current Connection, and this
// method keeps no pointer to it. Format 'f' with no decimals keeps the number free of an exponent,
// so 12 gives "xds12".
TXDS* TDBManager::GetXDS(TXDS* x)
{
    if (x)
        return x;
    const QString name = QStringLiteral("xds") + QString::number(gf->GenerateNumber(), 'f', 0);
    return new TXDS(name, Connection, gf);
}

TXDS* TDBManager::GetData(TXDS* x, const QString& table, const QString& where)
{
    TXDS* ds = x;
    // A reused dataset is closed before its statement changes, so its earlier rows are no longer
    // available to the caller.
    if (ds)
        ds->close();
    else
        ds = GetXDS(nullptr);
    ds->CDSName = QStringLiteral("DBManager_GetData_") + table + u'_' + where;
    // Both texts enter the statement as they stand, so where must be a complete, non-empty
    // condition. The dataset is returned with its SQL set but not opened here.
    ds->SetSqlText(QStringLiteral("select * from ") + table + QStringLiteral(" where ") + where);
    return ds;
}

QString TDBManager::CreateSessionId()
{
    int year, month, day, hour, minute, second, msec;
    DecodeDateTime(Now(), year, month, day, hour, minute, second, msec);
    // Zero padding keeps each part at a fixed width: month 3 becomes "03" and, below, 45
    // milliseconds become "045". Without it, different times could run together into the same
    // digits.
    auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    return gf->username + QString::number(year) + two(month) + two(day) + two(hour) + two(minute) + two(second)
           + QStringLiteral("%1").arg(msec, 3, 10, QLatin1Char('0'));
}
