#include "uLostConnection.h"

#include "uConnect.h"
#include "uDBManager.h"
#include "uDbDrivers.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uXDS.h"

bool IsConnectionLoss(TDBManager& dbm, const std::exception& e)
{
    if (dynamic_cast<const ELostConnection*>(&e))
        return true;
    if (dbm.gf && dbm.gf->Db_Conn_Lost)
        return true;
    if (!HasLostConnectionWords(ErrorMessage(e)))
        return false;
    // The words alone are loose ("memory", "link"): the connection must also be gone.
    const pConnection c = dbm.Connection;
    TSqlConnection* sql = !c ? nullptr : c->ado ? static_cast<TSqlConnection*>(c->ado.get()) : c->dbx.get();
    if (!sql)
        return true;
    return sql->ConnectionBroken(QString(), c->Kind() == TDbKind::Oracle ? QStringLiteral("select 1 from dual")
                                                                          : QStringLiteral("select 1"));
}

ELostConnection LostConnection(TDBManager& dbm, const QString& where, const std::exception& e, const QString& kept)
{
    if (const auto* lost = dynamic_cast<const ELostConnection*>(&e))
        return *lost;
    if (dbm.gf && dbm.gf->DoDebug)
        dbm.gf->DoDebug->Log(dbm.gf->Qvp_logstr + QLatin1Char('\\') + where + QStringLiteral(" - ") + ErrorMessage(e));
    return ELostConnection(QStringLiteral("The connection to the server was lost") + kept + QLatin1Char('.'));
}
