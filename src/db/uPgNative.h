#pragma once
// The libpq connection under a session's PostgreSQL connection, for what the SQL driver does not
// offer (COPY, a password verifier of the server's algorithm, a script of many statements).

class TDBManager;
struct pg_conn;

// Null when the session is not connected to PostgreSQL or its driver gives no native handle.
pg_conn* PgNativeConnection(TDBManager& db);
