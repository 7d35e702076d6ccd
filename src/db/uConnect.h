#pragma once
// The registry of named database connections of one session. A connection description is the
// element of the application list "qvapps.xml" (in the current directory) named after the
// connection, or a connection XML document the session hands over (conXML). The registry keeps
// one record per name, makes its driver object and leaves configuring and opening it to the
// session's connect routines.

#include "DateTime.h"
#include "XmlDoc.h"
#include "uDbKind.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TDbxConnection;
class TAdoConnection;
class TXDS;

// True: the connection was re-established and the caller may repeat the failed statement.
using TOnReConnectToDatabase = std::function<bool()>;
using TXServerDate = std::function<TDateTime()>;

struct TConnection {
    TConnection();
    ~TConnection();
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    QString ConnectionName; // registry key as added; the MySQL, MariaDB and PostgreSQL connect
                            // routines cut it at its first backslash
    QString ProjectName;    // element dbuser: the database user (with \db and \schema parts)
    QString DbType;         // "oracle", "ms sql", "mysql", "mariadb", "postgre", "access"
    QString DescribedDbType; // DbType as the description gives it: a MariaDB connect rewrites
                             // DbType to "mysql", and every connect starts again from this one
    // The server kind of DbType (MySql after a MariaDB connect) and of DescribedDbType.
    TDbKind Kind() const { return DbKindOf(DbType); }
    TDbKind DescribedKind() const { return DbKindOf(DescribedDbType); }
    QString Driver;         // "dbx", "ado"; empty in local-dataset mode
    QString DbName;         // element dbcon, lower case: host ("host:port"), data source, ...
    QString PWord;          // element pwd as written: typed or stored scrambled form
    QString MsDBverno;      // element version, trimmed
    QString DbPwd;          // password of the last Oracle login
    // The password the last sign-in on this connection presented, in memory only: a reconnect
    // presents it again, whatever the session has become since (a runner turns into a service
    // session after its sign-in, and a password file may have changed meanwhile).
    QString SignedInPassword;
    bool SignedIn = false;
    QString DBDriver;       // element driver as read, lower case, also in local-dataset mode
    QString URL;            // element remoteurl (RemoteConnect only)
    int ConnectNo = -1;
    int SiteNo = 0;
    int dbtimeout = 0;
    double LastNo = 0;
    std::unique_ptr<TDbxConnection> dbx; // present when Driver is "dbx"
    // While above 0, PostgreSQL statements of a transaction run without the savepoint of their
    // own: the holder (a chunked write, or a writer in a transaction of its own) has taken one
    // around all of them or opened the transaction, rolls back to it when one fails and raises,
    // so no failure inside is ever tolerated on its own. A chunked write inside a holder takes
    // no savepoint either: the holder undoes it with the rest. Kept here, not on the driver
    // object, which a reconnect replaces.
    int StatementSavepointsHeld = 0;
    // While above 0, a transaction hold (TTransactionHold, uTransactionHold.h) is on the
    // connection: a callee's StartTransaction, Commit and RollBack take, release and roll back
    // to a savepoint instead, and the held transaction stays open. HeldTransactionDepth counts
    // the callee transactions open under it (savepoints "qvhold1", "qvhold2", ...);
    // HeldRollBackAsked is set when a callee rolled back with none open, which the holder's
    // commit refuses.
    int TransactionHolds = 0;
    int HeldTransactionDepth = 0;
    bool HeldRollBackAsked = false;
    std::unique_ptr<TAdoConnection> ado; // present when Driver is "ado"
    TOnReConnectToDatabase ReConnectToDatabase;
    // Set while the session's work stands on what this connection holds (a transaction, a session
    // lock): the session's reconnect calls it instead of connecting again, and it raises
    // (TReconnectRefusal, uLostConnection.h).
    std::function<void()> RefuseReconnect;
    TXServerDate ServerDateTime;
    // The service exchange of the local-dataset backend. A host that reaches the companion
    // service sets it: it is given the dataset (command text and parameters of CDS, the parameter
    // document pnode, LDS_RequestXML) and fills CDS with the reply; it raises on failure. Unset,
    // the exchange delivers no rows.
    std::function<void(TXDS& ds)> LDSService;
};
using pConnection = TConnection*;

// Holds the savepoint rule of a connection (TConnection::StatementSavepointsHeld) while it lives,
// for a block that rolls back everything it did when any of its statements fails and raises:
// a writer that opened its transaction itself and rolls it back on any failure.
class TSavepointRuleHold {
public:
    explicit TSavepointRuleHold(pConnection c) : FConnection(c)
    {
        if (FConnection)
            ++FConnection->StatementSavepointsHeld;
    }
    ~TSavepointRuleHold()
    {
        if (FConnection)
            --FConnection->StatementSavepointsHeld;
    }
    TSavepointRuleHold(const TSavepointRuleHold&) = delete;
    TSavepointRuleHold& operator=(const TSavepointRuleHold&) = delete;

private:
    pConnection FConnection;
};

class TPConnect {
public:
    // Loads the application list from the current directory, creating it when missing.
    TPConnect();
    ~TPConnect();
    TPConnect(const TPConnect&) = delete;
    TPConnect& operator=(const TPConnect&) = delete;

    // Reads the description and adds or refreshes the named record; Connection is that record.
    void AddConnection(const QString& ConnectionName);
    // The same for local-dataset or remote operation, without a driver object.
    void RemoteConnect(const QString& ConnectionName);
    // The record whose name equals the trimmed name exactly; Index is its position or -1.
    pConnection GetConnectionRecord(const QString& ConnectionName, int& Index);
    pConnection GetConnectionRecord(const QString& ConnectionName);
    // Releases the record and deletes it from the list; Connection becomes none. The driver
    // object goes with the record (the session's Disconnect has closed it first).
    void RemoveConnection(const QString& ConnectionName);

    int Count() const { return int(Connections.size()); }

    pConnection Connection = nullptr;
    std::vector<std::unique_ptr<TConnection>> Connections;
    QString ErrorStr;
    IXMLDocument xml;
    IXMLDocument conXML;
    TOnReConnectToDatabase ReConnectToDatabase;
    int dbtimeout = 0;
    TXServerDate ServerDateTime;
    bool QvpLocalDB = false;

    // The application list's path: the current directory and "qvapps.xml".
    QString AppListPath() const;

private:
    TXMLNode DescriptionNode(const QString& ConnectionName);
    void FillRecord(TConnection& c, const TXMLNode& node, const QString& ConnectionName, bool remote);

    QString QVAPPS = QStringLiteral("qvapps.xml");
};

// Reads a text file as the application list is read: a byte-order mark selects the encoding,
// without one the bytes are Windows-1252.
QString ReadAppListText(const QString& path);

// Reads and parses the application list at path. A file that cannot be read or does not parse
// raises EQvError naming the file and the fault ("The application list file <path> is damaged:
// <parser message>"); the file itself is left as it is.
IXMLDocument LoadAppListFile(const QString& path);

// Asks the application to end: its main loop stops at its next turn (nothing happens without
// a running application).
void AskApplicationToEnd();
