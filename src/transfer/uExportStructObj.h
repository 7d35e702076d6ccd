#pragma once
// The writer of table-data transfer files: the rows of a table as a binary data packet (.tab)
// and its column list from the database catalogue (.fld), for the definition export.

#include <QList>
#include <QPair>
#include <QString>

#include <memory>

class TQvProvider;
class TXDS;

class TExportStructObj {
public:
    explicit TExportStructObj(TQvProvider* pQvpro);
    ~TExportStructObj();
    TExportStructObj(const TExportStructObj&) = delete;
    TExportStructObj& operator=(const TExportStructObj&) = delete;

    // The rows of "Select * from " + Tablenm (+ " " + Whr) as Exportpath + Tablenm + "_" +
    // Transid + ".tab" (no "_" + Transid when it is empty), then the column list beside it.
    // Whr's ":name" markers take the values of params (name, value), bound, never spliced.
    // Exportpath is a folder ending in "/". A failure is raised with its own message.
    void ExportCDS(const QString& Tablenm, const QString& Whr, const QString& Exportpath, const QString& Transid,
                   const QList<QPair<QString, QString>>& params = {});
    // The column list of Tablenm (Name, type, Cwidth, Nwidth, sorted by name) as Exportpath +
    // Tablenm + "_" + Transid + ".fld"; no file when the catalogue has no column of the table.
    void ExportTableSchema(const QString& Tablenm, const QString& Exportpath, const QString& Transid);

    // The catalogue query of the column list for a database type key, the table name bound as
    // ":tname" (give it ColumnQueryName). Empty for a type without one.
    static QString ColumnQuery(const QString& dbtype, const QString& sqlLower);
    // The table name as the catalogue stores it: upper case, lower case on PostgreSQL and where
    // the server keeps table names in lower case.
    static QString ColumnQueryName(const QString& dbtype, bool lowercaseTables, const QString& table);

    TQvProvider* Qvpro = nullptr;

private:
    static QString FileName(const QString& Tablenm, const QString& Exportpath, const QString& Transid,
                            const QString& ext);
    QString ErrorStr;
    std::unique_ptr<TXDS> x1;
};
