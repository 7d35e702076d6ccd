#pragma once
// One database session: a settings object (gf), a connection registry (Connect) and the current
// connection, with connecting per database type, the SQL dialect strings it writes into gf,
// transactions by connection name, the server clock, datasets on the current connection and the
// reconnect after a lost connection.
//
// Connecting (ConnectToDatabase) runs, in order: register the connection; write the dialect
// strings of its type into gf and run the connect routine of that type; read the server time;
// take a connection number; raise a non-empty ErrorStr; load the application settings.
//
// Passwords: the administration tool's server login ("qvpman") uses the typed password; an
// application connection uses a stored scrambled form (a .pwd file beside the program, or the
// pwd element), and DefaultDbPassword() (an installation setting, uInstallSettings.h) when there
// is none.
//
// A session without a user (gf->IsService) never asks: a lost connection is retried a bounded
// number of times and then the last failure is raised.

#include "DateTime.h"
#include "XmlDoc.h"
#include "uConnect.h"

#include <QList>
#include <QPair>
#include <QString>

#include <memory>

class TGeneralFunctions;
class TStringList;
class TStringStream;
class TXDS;
class TDbxConnection;
class QFile;
class QIODevice;

// Values for the ":name" markers of a where condition: name and value as text (as uXDS.h).
using TWhereParams = QList<QPair<QString, QString>>;

// The password file of a database user: folder + name + ".pwd". The name must be a base name
// (IsBaseFileName: not empty, not "..", no "/" or "\"), else EQvError, so a user name from a
// connection or the application list never reaches a file outside the folder.
QString PasswordFilePath(const QString& folder, const QString& name);

class TDBManager {
public:
    // Reconnect attempts of a session without a user, and the pause between two of them.
    static constexpr int kServiceReconnectAttempts = 3;
    // Repeats of a begin after reconnects that succeeded.
    static constexpr int kMaxBeginRetries = 3;

    TDBManager();
    ~TDBManager();
    TDBManager(const TDBManager&) = delete;
    TDBManager& operator=(const TDBManager&) = delete;

    // ---- Connecting -------------------------------------------------------------------------
    // Registers and opens the named connection (from conXML when set, else from qvapps.xml) and
    // prepares the session for it. False for an empty name; raises with the error text.
    bool ConnectToDatabase(const QString& ConnectionName);
    // Closes and releases the named connection's driver object; never raises.
    void Disconnect(const QString& ConnectionName);
    // The MariaDB server's version as major.minor, read with a point as separator whatever the
    // regional format. Do not compare it as a number (10.11 < 10.3): use MariadbVersionAtLeast.
    double GetMariadbVersion();
    void GetMariadbVersionParts(int& Major, int& Minor);
    bool MariadbVersionAtLeast(int Major, int Minor);

    // The connect routines of the current connection.
    void OracleConnect();
    void MySqlConnect();
    void MariaDbConnect();
    void AccessConnect();
    void MsSqlConnect();
    void PostGreConnect();
    // Login handlers: they fill the named parameters of the driver object while it connects.
    void OracleLogin(TDbxConnection* Database, TStringList& LoginParams);
    void MySqlLogin(TDbxConnection* Database, TStringList& LoginParams);
    void MariaDbLogin(TDbxConnection* Database, TStringList& LoginParams);
    void PostGreLogin(TDbxConnection* Database, TStringList& LoginParams);
    // Decodes the codes part mid of a stored password with the key text dtid.
    QString Get_Password(const QString& dtid, const QString& mid) const;
    // A stored scrambled form: four digits L, 4 x L digits of codes, the key text (its last four
    // digits count the digits before them). "" gives "". Raises EConvertError for non-digits.
    QString DecodeStoredPassword(const QString& stored) const;
    // Settles LoginPassword for a login as fileUser (the .pwd file's name); fileFirst tries the
    // .pwd file before a connection XML's pwd element.
    void SettlePassword(const QString& fileUser, bool fileFirst);
    // The password file of the database user name beside the program (PasswordFilePath).
    QString PasswordFile(const QString& name) const;
    // Re-runs the connect routine of the current connection: the first attempt silently, then
    // (with a user) after asking Abort / Retry. True when the connection works again. While the
    // connection refuses reconnects (TConnection::RefuseReconnect) that raises instead.
    bool ReConnectToDatabase();

    // ---- Transactions, server time, datasets ------------------------------------------------
    void StartTransaction(const QString& ConnectionName);
    void Commit(const QString& Connectionname);
    void RollBack(const QString& ConnectionName);
    bool InTransaction();
    TDateTime GetServerDateTime();
    // x itself, or a new dataset on the current connection, which the caller owns.
    TXDS* GetXDS(TXDS* x);
    // x (closed) or a new dataset, prepared with "select * from <table> where <where>".
    TXDS* GetData(TXDS* x, const QString& table, const QString& where);
    // ---- Paging SQL, error log and user messages: bound where values -----------------------
    // GetData with the where condition's ":name" markers bound to values (name, value as text)
    // instead of written into the condition.
    TXDS* GetData(TXDS* x, const QString& table, const QString& where,
                  const QList<QPair<QString, QString>>& params);
    QString CreateSessionId();

    // ---- Connection numbers and application settings ---------------------------------------
    // Takes a connection number for the current connection; failures leave ErrorStr.
    bool OpenConnection();
    // Gives the current connection's number back.
    void CloseConnection(pConnection c);
    // Loads the application settings row.
    void SetDefaults();
    // Local-dataset mode only (nothing otherwise): copies the structure configuration rows that
    // concern local datasets into gf->LDS_Config_CDS and LDSConfig.LDS, and the import
    // definitions into qvimportdef.LDS. Failures are traced and logged; the session goes on.
    void LoadQvConfigs();

    // ---- Connection numbers, record ids and chunked large values ----------------------------
    // (uDBManager_Numbers.cpp, uDBManager_Chunks.cpp)
    // Writes c->LastNo and the time into the connectinfo row of c->ConnectNo.
    void SaveToConnectInfo(pConnection c);
    // The next record id of c (site, connection number, counter); advances and saves c->LastNo.
    // Raises EDatabaseError when c holds no number, or when a part would not fit its width (the
    // id could then equal another session's).
    double Gen_id(pConnection c);
    // While above 0 (TIdWritesHold, below), Gen_id keeps its connectinfo write for the end of
    // the hold: one write of the last counter instead of one per id. The row keeps the same
    // value once the hold ends, the ids are the same, and the write stays in the caller's
    // transaction, where a failure of it raises as one of Gen_id would.
    int IdWritesHeld = 0;
    // Writes the counter kept by a hold, if any (Gen_id and the hold's end call it).
    void WriteHeldIdCounter();
    // The Access allocation lock: creating / dropping the table connecttemp.
    bool Gateclose();
    bool GateOpen();
    // A value stored over the rows of table where `where` holds, numbered by blobno, in pieces
    // of at most kPieceSize bytes. The memo writers cut a piece only at a UTF-8 character
    // boundary, so each piece is valid text.
    static constexpr int kPieceSize = 30000;
    void WriteMemo(const QString& fname, const QString& table, const QString& where, const QString& filename);
    void WriteMemo(const QString& fname, const QString& table, const QString& where, const QString& filename,
                   bool Append);
    void WriteBlob(const QString& fname, const QString& table, const QString& where, const QString& filename);
    void WriteBlob(const QString& fname, const QString& table, const QString& where, const QString& filename,
                   const QString& Append);
    void WriteBlob(const QString& fname, const QString& table, const QString& where, const QString& filename,
                   bool HugeBlob);
    // The whole-value WriteBlob (HugeBlob) of a file holding bytes, from memory.
    void WriteBlobBytes(const QString& fname, const QString& table, const QString& where, const QByteArray& bytes);
    // The writers above with the condition's ":name" markers bound to values (as text) instead of
    // written into its text: the same statements, rows and stored bytes. Every marker needs a
    // value ("No value for the parameter ':x' of the where condition" otherwise, before anything
    // is written).
    void WriteMemo(const QString& fname, const QString& table, const QString& where, const TWhereParams& params,
                   const QString& filename);
    void WriteMemo(const QString& fname, const QString& table, const QString& where, const TWhereParams& params,
                   const QString& filename, bool Append);
    void WriteBlob(const QString& fname, const QString& table, const QString& where, const TWhereParams& params,
                   const QString& filename);
    void WriteBlob(const QString& fname, const QString& table, const QString& where, const TWhereParams& params,
                   const QString& filename, const QString& Append);
    void WriteBlob(const QString& fname, const QString& table, const QString& where, const TWhereParams& params,
                   const QString& filename, bool HugeBlob);
    void WriteBlobBytes(const QString& fname, const QString& table, const QString& where, const TWhereParams& params,
                        const QByteArray& bytes);
    void ReadMemo(const QString& fname, const QString& table, const QString& where, const QString& filename);
    void ReadBlob(const QString& fname, const QString& table, const QString& where, const QString& filename);
    // The same with the condition's ":name" markers bound to values (as text) instead of written
    // into its text; every marker needs a value ("No value for the parameter ':x' of the where
    // condition" otherwise).
    void ReadBlob(const QString& fname, const QString& table, const QString& where, const TWhereParams& params,
                  const QString& filename);
    void ReadBlob(const QString& fname, const QString& table, const QString& where, const QString& filename,
                  bool HugeBlob);
    void ReadBlob(const QString& fname, const QString& table, const QString& where, const TWhereParams& params,
                  const QString& filename, bool HugeBlob);
    void ReadMemo(const QString& fname, const QString& table, const QString& where, TStringStream& stm);
    // The memo readers with the condition's markers bound (as the bound ReadBlob).
    void ReadMemo(const QString& fname, const QString& table, const QString& where, const TWhereParams& params,
                  const QString& filename);
    void ReadMemo(const QString& fname, const QString& table, const QString& where, const TWhereParams& params,
                  TStringStream& stm);
    void ReadMemo(const QString& fname, const QString& table, const QString& where, const QString& prmval,
                  const QString& prmtype, TStringStream& stm);
    void WriteMemo(const QString& fname, const QString& table, const QString& where, TStringStream& stm,
                   bool isblob);
    void WriteMemo(const QString& fname, const QString& table, const QString& where, const TWhereParams& params,
                   TStringStream& stm, bool isblob);
    void WriteCLOB(const QString& Fieldnm, const QString& Tablenm, const QString& Whr, const QString& FieldVal);
    // The same with a condition of ":name" markers and their values.
    void WriteCLOB(const QString& Fieldnm, const QString& Tablenm, const QString& Whr, const TWhereParams& params,
                   const QString& FieldVal);
    // The value `bytes` over the rows of `where`, as WriteMemo (blob false) or WriteBlob (blob
    // true) write a file holding these bytes, read from memory instead of the file. With
    // onlyFirstRow the caller says that `where` holds its first row alone, inserted in the open
    // transaction, so there are no further pieces to delete first.
    void WriteChunks(const QString& fname, const QString& table, const QString& where, const QByteArray& bytes,
                     bool blob, bool onlyFirstRow);
    // The same with the condition's markers bound (as the bound WriteMemo).
    void WriteChunks(const QString& fname, const QString& table, const QString& where, const TWhereParams& params,
                     const QByteArray& bytes, bool blob, bool onlyFirstRow);
    // Cuts the file into piece files (listed in blobfiles) of at most PieceSize bytes; with
    // textual, only at a UTF-8 character boundary. Returns their number.
    int SplitFile(const QString& FileName, int PieceSize, bool textual = false);

    // ---- Paging SQL, error log and user messages --------------------------------------------
    // orgSql rewritten to read page gf->pagination_pageno of gf->pagination_pagesize rows (or,
    // with findCount, to count its rows in the column recno) in the current connection's
    // dialect; orgSql unchanged when paging is off or the type pages nothing. Microsoft SQL
    // Server needs an "order by" in orgSql and raises without one.
    QString ChangeSqlForPagination(const QString& orgSql, bool findCount);
    // Adds a row to qverrorlog; never raises (a failure is logged and traced).
    void update_errorlog(const QString& sname, const QString& errmsg);
    // The qvconstraints message for the constraint a database error names, else ErrMsg.
    QString GetQuveraMsg(const QString& ErrMsg);
    // The session's settings object; setting it frees an owned one and takes the new one
    // without ownership.
    TGeneralFunctions* mygf() const { return gf; }
    void SetMygf(TGeneralFunctions* value);

    // The SQL dialect strings of a database type, written into gf (remote: the remote path's
    // table). Returns the server-time query of the type; "" for an unknown type.
    QString SetDialect(const QString& DbType, bool remote);
    // The ADO connection string of a Microsoft SQL Server login (values quoted where needed).
    QString MsSqlConnectionString(const QString& provider, bool windowsLogin, bool serverLogin) const;

    // ---- Fields -----------------------------------------------------------------------------
    std::unique_ptr<TXDS> cinfo, cilock, wcinfo, wtemp, wdt;
    QString LoginDatabase;
    QString LoginPassword;
    std::unique_ptr<TStringList> blobfiles;
    bool owngf = true;
    QString pg_DbName;
    QString pg_SchemaName;
    QString ErrorStr;
    QString dbpwd;
    QString ErrorCode;
    std::unique_ptr<TPConnect> Connect;
    pConnection Connection = nullptr;
    bool remoteOpen = true;
    IXMLDocument conXML;
    TGeneralFunctions* gf = nullptr;
    TDateTime ServerDateTime = 0;
    bool MsWinAuth = false;
    bool SetDefaultValues = true;
    bool GetServerDT = true;
    bool ForRapidImport = false;
    QString webAppCon;
    QString LoginUser;
    // Pause between the reconnect attempts of a session without a user.
    int ServiceReconnectPauseMs = 1000;

private:
    void WritePieces(const QString& fname, const QString& table, const QString& where, bool blob, bool append,
                     const QString& removeText, int pieces, const TWhereParams* params = nullptr);
    void LoadLDSConfig();
    void LoadQvImportDefConfig();
    // ServiceRequest.LDS for the companion service; raises when it cannot be written.
    void WriteServiceRequest();

    void RemotePath(const QString& name);
    void SetLowerCaseTableNameValue();
    void CheckNames();
    TDbxConnection& PrepareDbx(const QString& connectionName, const QString& driverName,
                               const QString& driverFunc, const QString& library,
                               const QString& vendorLib, bool clearParams);
    void Trace(const QString& s) const;
    void LogLine(const QString& routine, const QString& message) const;
    void AddTime(qint64 ms);
    QString TransactionStatus();
    void ReconnectAttempt();
    // Set while ReconnectAttempt runs: the connect routines then present the connection's
    // signed-in password (TConnection::SignedInPassword) instead of settling one anew.
    bool FReconnecting = false;

    pConnection FHeldIdConnection = nullptr; // the connection whose counter a hold still owes
    // Connection numbers (uDBManager_Numbers.cpp).
    bool OracleOpenConnection();
    bool PostGreOpenConnection();
    bool MsSqlOpenConnection();
    bool MySqlOpenConnection();
    bool SourceOpenConnection(const QString& routine, const QString& selectRow, const QString& insertTail,
                              double counterLimit, double attemptCap);
    bool AccessOpenConnection();
    int GetOraConnectNo();
    int GetPgaConnectNo();
    int GetMsSqlConnectNo();
    int GetMySqlConnectNo();
    int FetchConnectNo(const QString& routine, const QString& statement, const QString& before = QString());
    QString ServerTimeLiteral(TDateTime t) const;
    // Chunked values (uDBManager_Chunks.cpp).
    void WriteChunked(const QString& fname, const QString& table, const QString& where, const QString& filename,
                      bool blob, bool append, const QString& removeText, const TWhereParams* params = nullptr);
    void WriteChunksWhere(const QString& fname, const QString& table, const QString& where,
                          const TWhereParams* params, const QByteArray& bytes, bool blob, bool onlyFirstRow);
    void ReadMemoStream(const QString& fname, const QString& table, const QString& where, const TWhereParams* params,
                        TStringStream& stm);
    void WriteMemoStream(const QString& fname, const QString& table, const QString& where,
                         const TWhereParams* params, TStringStream& stm, bool isblob);
    void ReadChunked(const QString& fname, const QString& table, const QString& where, const QString& filename,
                     bool blob, const TWhereParams* params = nullptr);
    void WriteChunkedRows(TXDS& x, QIODevice& source, const QString& fname, const QString& table,
                          const QString& where, bool blob, bool append, const QString& removeText, bool deleteRest,
                          const TWhereParams* params = nullptr);
    void WritePieceRows(TXDS& x, QIODevice& source, const QString& fname, const QString& table, const QString& where,
                        bool blob, bool append, const QString& removeText, bool deleteRest,
                        const TWhereParams* params = nullptr);
    QString PieceFileName();
    // The whole-value blob writer: the file's bytes, or bytes when file is null.
    void WriteWholeBlob(const QString& fname, const QString& table, const QString& where, const QString* file,
                        const QByteArray* bytes, const TWhereParams* params = nullptr);
    std::unique_ptr<TGeneralFunctions> FOwnedGf;
};

// Holds the connectinfo writes of a session's Gen_id for a block that takes several ids, such as
// a save of many records: Finish writes the last counter once (and raises as Gen_id would);
// leaving without Finish, on a failure, still writes it, quietly, so a caller that went on and
// committed would never find the row behind ids it stored.
class TIdWritesHold {
public:
    explicit TIdWritesHold(TDBManager* dbm) : FDbm(dbm)
    {
        if (FDbm)
            ++FDbm->IdWritesHeld;
    }
    ~TIdWritesHold();
    void Finish();
    TIdWritesHold(const TIdWritesHold&) = delete;
    TIdWritesHold& operator=(const TIdWritesHold&) = delete;

private:
    TDBManager* FDbm;
};
