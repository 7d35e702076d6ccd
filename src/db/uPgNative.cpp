#include "uPgNative.h"

#include "uConnect.h"
#include "uDBManager.h"
#include "uDbDrivers.h"

#include <QSqlDatabase>
#include <QSqlDriver>

#include <libpq-fe.h>

pg_conn* PgNativeConnection(const QSqlDriver* driver)
{
    if (!driver || !driver->isOpen())
        return nullptr;
    const QVariant handle = driver->handle();
    // The driver names the type by libpq's struct: "pg_conn*" (older builds: "PGconn*").
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(handle.constData());
}

pg_conn* PgNativeConnection(TDBManager& db)
{
    if (!db.Connection || !db.Connection->dbx || !db.Connection->dbx->Connected()
        || db.Connection->Kind() != TDbKind::Postgre)
        return nullptr;
    return PgNativeConnection(db.Connection->dbx->Database().driver());
}
