// The transaction hold and the savepoint statements of each server kind.

#include "uTransactionHold.h"

#include "Errors.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uDbKind.h"

#include <QStringList>

namespace {

// Depth 2 gives "qvhold2". Each nesting level has a name of its own, so an inner callee's rollback
// goes back to its own savepoint and not to the one an outer callee took. The take, release and
// rollback statements must all be built from the same depth.
QString HeldName(int depth)
{
    return QStringLiteral("qvhold") + QString::number(depth);
}

} // namespace

QStringList TTransactionHold::TakeStatements(const QString& DbType, int depth)
{
    return TakeStatements(DbType, HeldName(depth));
}

QStringList TTransactionHold::ReleaseStatements(const QString& DbType, int depth)
{
    return ReleaseStatements(DbType, HeldName(depth));
}

QStringList TTransactionHold::RollBackStatements(const QString& DbType, int depth)
{
    return RollBackStatements(DbType, HeldName(depth));
}

QStringList TTransactionHold::TakeStatements(const QString& DbType, const QString& Savepoint)
{
    switch (DbKindOf(DbType)) {
    case TDbKind::Postgre:
    case TDbKind::MySql:
    case TDbKind::MariaDb:
    case TDbKind::Oracle:
        return {QStringLiteral("savepoint ") + Savepoint};
    case TDbKind::MsSql:
        return {QStringLiteral("save transaction ") + Savepoint};
    // These kinds leave the switch for the throw below, which the hold's constructor relies on to
    // turn such a connection away.
    case TDbKind::Access:
    case TDbKind::Unknown:
        break;
    }
    throw EDatabaseError(QStringLiteral("A transaction hold is not available on \"%1\"").arg(DbType));
}

QStringList TTransactionHold::ReleaseStatements(const QString& DbType, const QString& Savepoint)
{
    switch (DbKindOf(DbType)) {
    case TDbKind::Postgre:
    case TDbKind::MySql:
    case TDbKind::MariaDb:
        return {QStringLiteral("release savepoint ") + Savepoint};
    case TDbKind::Oracle: // no release: a savepoint ends with its transaction
    case TDbKind::MsSql:
        return {};
    case TDbKind::Access:
    case TDbKind::Unknown:
        break;
    }
    throw EDatabaseError(QStringLiteral("A transaction hold is not available on \"%1\"").arg(DbType));
}

QStringList TTransactionHold::RollBackStatements(const QString& DbType, const QString& Savepoint)
{
    switch (DbKindOf(DbType)) {
    case TDbKind::Postgre:
    case TDbKind::MySql:
    case TDbKind::MariaDb:
        // Rolling back keeps the savepoint itself; it goes too, as a release would take it.
        return {QStringLiteral("rollback to savepoint ") + Savepoint, QStringLiteral("release savepoint ") + Savepoint};
    // On Oracle and MS SQL the savepoint outlasts the rollback, with no release to follow. Taking
    // the same name again later in the transaction is allowed there, and a rollback then goes to
    // the newest one.
    case TDbKind::Oracle:
        return {QStringLiteral("rollback to savepoint ") + Savepoint};
    case TDbKind::MsSql:
        return {QStringLiteral("rollback transaction ") + Savepoint};
    case TDbKind::Access:
    case TDbKind::Unknown:
        break;
    }
    throw EDatabaseError(QStringLiteral("A transaction hold is not available on \"%1\"").arg(DbType));
}

TTransactionHold::TTransactionHold(TDBManager& dbm, const QString& ConnectionName)
    : FDbm(dbm), FName(Trim(ConnectionName))
{
    pConnection c = FDbm.Connect->GetConnectionRecord(FName);
    if (!c)
        throw EDatabaseError(QStringLiteral("Invalid project name in the transaction hold."));
    // Called only for its exception; the statements are discarded. It runs before anything is
    // counted, so a refused constructor leaves the connection record's hold count as it was.
    TakeStatements(c->DbType, 1); // refuses a kind without savepoints
    FDbm.Connection = c;
    if (!FDbm.InTransaction())
        throw EDatabaseError(QStringLiteral("A transaction hold needs an open transaction"));
    // Only the first hold on a connection starts from a clean state. A nested one (count 1 to 2)
    // must keep the savepoint depth in use and a rollback already asked for, which the outermost
    // Commit still has to see.
    if (c->TransactionHolds == 0) {
        c->HeldTransactionDepth = 0;
        c->HeldRollBackAsked = false;
    }
    ++c->TransactionHolds;
    FHeld = true;
}

TTransactionHold::~TTransactionHold()
{
    Release();
}

void TTransactionHold::Release()
{
    if (!FHeld)
        return;
    FHeld = false;
    // The record is looked up by name again, since it may be gone by the time the destructor runs.
    pConnection c = FDbm.Connect->GetConnectionRecord(FName);
    if (!c || c->TransactionHolds <= 0)
        return;
    if (--c->TransactionHolds == 0)
        c->HeldTransactionDepth = 0;
}

void TTransactionHold::Commit()
{
    pConnection c = FDbm.Connect->GetConnectionRecord(FName);
    // Read before Release, which lowers the count: with a single hold it is 1 here and 0
    // afterwards.
    const bool outermost = c && c->TransactionHolds == 1;
    const bool refused = outermost && c->HeldRollBackAsked;
    // The hold must end first, or the manager's Commit below would still count as a callee's and
    // leave the transaction open.
    Release();
    if (outermost)
        c->HeldRollBackAsked = false;
    FDbm.Connection = c;
    if (!FDbm.InTransaction())
        throw EDatabaseError(QStringLiteral("The held transaction was lost before its commit"));
    if (refused) {
        FDbm.RollBack(FName);
        throw EDatabaseError(QStringLiteral("A rollback was asked inside the held transaction: it was rolled back"));
    }
    FDbm.Commit(FName);
}

void TTransactionHold::RollBack()
{
    pConnection c = FDbm.Connect->GetConnectionRecord(FName);
    const bool outermost = c && c->TransactionHolds == 1;
    Release();
    // The mark is dropped because the full rollback below already does what it asked for.
    if (outermost)
        c->HeldRollBackAsked = false;
    FDbm.RollBack(FName);
}
