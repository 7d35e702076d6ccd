#pragma once
// A command whose session lost its connection to the server: the user is shown one sentence
// saying so and what the command kept, and the server's own text goes to the error log.

#include "Errors.h"

#include <QString>

#include <exception>
#include <functional>

class TDBManager;
struct TConnection;

// The failure of a command that lost its connection; its message is the sentence for the user.
class ELostConnection : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

// A connection that could not be made at all (the server refused it or was not reached): nothing
// was lost, so it is never worded as a lost connection.
class ENoConnection : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

// The failure of a connect to an application's server: text (the driver's or the server's words)
// followed by the server as the application's entry names it ("host:port").
ENoConnection NoConnection(const TDBManager& dbm, const QString& text);

// Connects the session to the application name of qvapps.xml; a server that refuses the
// connection or cannot be reached raises ENoConnection naming it. Any other failure (a file the
// sign-in reads or writes) is raised as it is, without the server.
void ConnectToApplication(TDBManager& dbm, const QString& name);

// Whether failure e of a command on the session is the loss of the session's connection: the
// user gave the connection up, the connection's state or the error's code says so, or the text
// names a lost connection and the server no longer answers on it.
bool IsConnectionLoss(TDBManager& dbm, const std::exception& e);

// Whether the session's connection is closed (PQstatus on PostgreSQL) or failure e (when given)
// carries a code of a lost connection: for the callers that otherwise know a failure only by its
// text, whatever language that text is in.
bool ConnectionLostByStateOrCode(TDBManager& dbm, const std::exception* e = nullptr);

// e's own text to the error log (under where), and the failure to raise instead, its message
// "The connection to the server was lost" + kept + "." (kept: "; nothing of the import was kept").
ELostConnection LostConnection(TDBManager& dbm, const QString& where, const std::exception& e, const QString& kept);

// Before a command that begins no transaction of its own (where table changes commit, a run
// writes without one): a connection the server dropped since the last command is established
// again, as the begin of a transaction re-establishes it elsewhere. Nothing happens inside a
// transaction, in service mode or while the connection answers; a failed reconnection raises.
void ReconnectWhenLost(TDBManager& dbm);

// While it lives, a lost connection of c is not established again: the session's reconnect (from
// a statement, a transaction's begin or a caller's own ReConnectToDatabase) calls refuse, which
// raises, and the work ends there. For work that stands on what the session holds, a transaction
// or a session lock (uSessionLock.h): a new session would hold neither, and the statements after
// it would run outside both. What the connection refused before is put back afterwards.
class TReconnectRefusal {
public:
    TReconnectRefusal(TConnection* c, std::function<void()> refuse);
    ~TReconnectRefusal();
    TReconnectRefusal(const TReconnectRefusal&) = delete;
    TReconnectRefusal& operator=(const TReconnectRefusal&) = delete;

private:
    TConnection* FConnection;
    std::function<void()> FKept;
};
