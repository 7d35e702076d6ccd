#include "uPgNative.h"

#include "uConnect.h"
#include "uDBManager.h"
#include "uDbDrivers.h"

#include <QSqlDatabase>
#include <QSqlDriver>

#include <libpq-fe.h>

pg_conn* PgNativeConnection(TDBManager& db)
{
    if (!db.Connection || !db.Connection->dbx || !db.Connection->dbx->Connected()
        || db.Connection->Kind() != TDbKind::Postgre)
        return nullptr;
    const QVariant handle = db.Connection->dbx->Database().driver()->handle();
    // The driver names the type by libpq's struct: "pg_conn*" (older builds: "PGconn*").
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(handle.constData());
}
