#include "uLostConnection.h"

#include "uConnect.h"
#include "uDBManager.h"
#include "uDbDrivers.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uXDS.h"

namespace {
TSqlConnection* SqlConnectionOf(const pConnection& c)
{
    return !c ? nullptr : c->ado ? static_cast<TSqlConnection*>(c->ado.get()) : c->dbx.get();
}
QString ProbeOf(const pConnection& c)
{
    return c->Kind() == TDbKind::Oracle ? QStringLiteral("select 1 from dual") : QStringLiteral("select 1");
}
} // namespace

ENoConnection NoConnection(const TDBManager& dbm, const QString& text)
{
    return ENoConnection(text + QStringLiteral(" (the database server at ")
                         + (dbm.Connection ? dbm.Connection->DbName : QString()) + QLatin1Char(')'));
}

void ConnectToApplication(TDBManager& dbm, const QString& name)
{
    // Only what the server or the database layer said is named with the server: a file the
    // sign-in reads or writes (qvinstall.ini, a password file) fails with its own words.
    QString refused;
    try {
        dbm.ConnectToDatabase(name);
        refused = dbm.ErrorStr;
    } catch (const EDatabaseError& e) {
        refused = e.Message();
    }
    if (!refused.isEmpty())
        throw NoConnection(dbm, refused);
}

bool IsConnectionLoss(TDBManager& dbm, const std::exception& e)
{
    if (dynamic_cast<const ENoConnection*>(&e))
        return false;
    if (dynamic_cast<const ELostConnection*>(&e))
        return true;
    if (dbm.gf && dbm.gf->Db_Conn_Lost)
        return true;
    const QString message = ErrorMessage(e);
    const pConnection c = dbm.Connection;
    TSqlConnection* sql = SqlConnectionOf(c);
    if (!sql)
        return HasLostConnectionWords(message);
    // The connection's state and the error's code tell it in any language; the words alone are
    // loose ("memory", "link"), so with them the connection must also no longer answer.
    const auto* sqlError = dynamic_cast<const ESqlError*>(&e);
    return sql->ConnectionLost(sqlError ? sqlError->NativeCode() : QString(), message, ProbeOf(c));
}

bool ConnectionLostByStateOrCode(TDBManager& dbm, const std::exception* e)
{
    TSqlConnection* sql = SqlConnectionOf(dbm.Connection);
    const auto* sqlError = e ? dynamic_cast<const ESqlError*>(e) : nullptr;
    return sql && sql->ClosedOrLostCode(sqlError ? sqlError->NativeCode() : QString());
}

void ReconnectWhenLost(TDBManager& dbm)
{
    const pConnection c = dbm.Connection;
    TSqlConnection* sql = SqlConnectionOf(c);
    if (!sql || !dbm.gf || dbm.gf->IsService || dbm.gf->Db_Conn_Lost || dbm.InTransaction())
        return;
    if (!sql->ConnectionBroken(QString(), ProbeOf(c)))
        return;
    if (!dbm.ReConnectToDatabase())
        throw EDatabaseError(QStringLiteral("The connection to the server was lost and could not be established again."));
}

ELostConnection LostConnection(TDBManager& dbm, const QString& where, const std::exception& e, const QString& kept)
{
    if (const auto* lost = dynamic_cast<const ELostConnection*>(&e))
        return *lost;
    if (dbm.gf && dbm.gf->DoDebug)
        dbm.gf->DoDebug->Log(dbm.gf->Qvp_logstr + QLatin1Char('\\') + where + QStringLiteral(" - ") + ErrorMessage(e));
    return ELostConnection(QStringLiteral("The connection to the server was lost") + kept + QLatin1Char('.'));
}

TReconnectRefusal::TReconnectRefusal(TConnection* c, std::function<void()> refuse) : FConnection(c)
{
    if (!FConnection)
        return;
    FKept = std::move(FConnection->RefuseReconnect);
    FConnection->RefuseReconnect = std::move(refuse);
}

TReconnectRefusal::~TReconnectRefusal()
{
    if (FConnection)
        FConnection->RefuseReconnect = std::move(FKept);
}
