#pragma once
// The libpq connection under a session's PostgreSQL connection, for what the SQL driver does not
// offer (COPY, a password verifier of the server's algorithm, a script of many statements).

class QSqlDriver;
class TDBManager;
struct pg_conn;

// The same for an open connection of Qt's PostgreSQL driver (null for another driver).
pg_conn* PgNativeConnection(const QSqlDriver* driver);

// Null when the session is not connected to PostgreSQL or its driver gives no native handle.
pg_conn* PgNativeConnection(TDBManager& db);
