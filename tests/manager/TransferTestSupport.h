#pragma once
// Applications made with TAppTables on the test servers, signed in to as the main window signs in
// to an application, and the rows of responsibilities, roles and users they hold: the fixtures of
// the transfer tests.

#include "AppTablesTestSupport.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QTreeWidget;
class TDBManager;
class TQvProvider;

// One application: its session (signed in through qvapps.xml and its password file) and store.
struct TTransferApp {
    QString Kind; // "PG" or "MY"
    QString Name; // application name = database user
    TestServer Server;
    std::unique_ptr<TDBManager> Dbm;
    std::unique_ptr<TQvProvider> Store;
    ~TTransferApp();
};

class TransferTest : public AppTablesTest {
protected:
    void TearDown() override;

    // A new application on the server of kind ("PG" or "MY"), its platform tables made with
    // TAppTables. Returns nullptr (with a failure) when the creation fails.
    TTransferApp* NewApp(const TestServer& server, const char* kind);
    static void Exec(TTransferApp& app, const QString& sql);
    static QStringList Rows(TTransferApp& app, const QString& sql);
    static void FillSource(TTransferApp& app);
    static QStringList ObjectRows(TTransferApp& app);
    // The local settings of the session (Qvprops.xml as loaded): children name -> value.
    static void SetLocalProps(TTransferApp& app, const QList<QPair<QString, QString>>& values);

    std::vector<std::unique_ptr<TTransferApp>> Apps;
};

// Statements on an application's session.
void ExecOn(TDBManager& dbm, const QString& sql);
// Every row of the query, its values joined by "|" (nulls as "<null>").
QStringList RowsOf(TDBManager& dbm, const QString& sql);
// A definition's stamp (column updatedon of the table's row named name) as a list shows it: read
// in the server's own form (day first on PostgreSQL, year first on MariaDB) and written with the
// session's format record. Empty, with a failure, when the row has no readable stamp.
QString StampAsListed(TDBManager& dbm, const QString& table, const QString& name);
// The source objects: responsibilities Sales (three entries, one props over two pieces) and
// stock, role Clerk ("Sales,stock"), role auditor ("ghost"), user Anna (qvusers row, role rows
// Clerk and auditor with times) and Bob (role rows only).
void FillTransferSource(TDBManager& dbm);
// The rows of those objects in the four tables.
QStringList TransferObjectRows(TDBManager& dbm);
// Anna's role periods: "role|start|end", the dates and times as yyyy-mm-dd hh:nn:ss.
QStringList TransferRolePeriods(TDBManager& dbm);
// Drops what an application user kind ("PG", "MY") owns on the server: schema, role, database.
void DropApplicationUser(const TestServer& server, const char* kind, const QString& user);

// The file names in a folder, sorted.
QStringList FilesIn(const QString& folder);
// How many rows of a list are ticked.
int TickedRows(const QTreeWidget* list);
