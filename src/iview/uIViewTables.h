#pragma once
// Writes one iview definition (the document element of its "iviews" XML) into the relational
// iview tables of the application: IVIEWMAIN, IVIEWCOLS, IVIEWSUBTOTALS, IVIEWBUTTONS,
// IVIEWCOMPS, IVIEWPARAMS, IVIEWSQL, IVIEWHYPLINK and IVIEWHYPPARVAL, after removing the iview's
// earlier rows. The rows are a flat copy that the rebuild turns back into XML.
//
// Each writer catches its own failures, so one failing row or table does not stop the others: a
// failure is logged ("\uIViewTables\<writer> - "), traced and written as one line to the error
// file iviewtbl.txt in the current folder (Windows-1252, CRLF; iviewtbl1.txt .. iviewtbl9.txt
// when that cannot be created). The writer goes on with its next row, and the store's first
// failure becomes ErrorMsg (the main row's when that one failed), so that every caller that takes
// ErrorMsg as the outcome shows the iview failed.
//
// Values reach SQL only as bound parameters. No transaction is opened: rows are written inside
// the caller's transaction when there is one, and a tolerated failure leaves it usable (the
// database layer's savepoint rule on PostgreSQL).
//
// With ForZIR set the iview goes to the designer save instead, which going online assigns
// through OnDeleteFromZIRTbl and OnInsertIntoDWBIViewTables; unset, nothing is written and
// ErrorMsg and ConvErrList say "The designer save is not available".

#include "XmlDoc.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QFile;
class TQvProvider;
class TXDS;

class TIViewTables {
public:
    explicit TIViewTables(TQvProvider* qvp);
    ~TIViewTables();
    TIViewTables(const TIViewTables&) = delete;
    TIViewTables& operator=(const TIViewTables&) = delete;

    // Stores the iview held in enode.
    void InsertIntoIViewTables();
    // Rebuilds the rows of every stored iview; the iviews with a failed row are in FailedIViews,
    // one "name: failure" each.
    void UpdateIViewTables();
    QStringList FailedIViews;
    // Of those, the iviews (their names) whose failure was a statement the server refused, not
    // the definition itself: the table is not what the rows need.
    QStringList RefusedIViews;
    // Deletes the rows of the iview iname from the iview tables.
    void DeleteRecordsInIviewTables();

    // Document element of the iview XML to store; the caller keeps its document alive.
    TXMLNode enode;
    // Optional progress text.
    std::function<void(const QString&)> pnlBtm;
    QString iname;
    QString ErrorMsg;
    bool ForZIR = false;
    TQvProvider* defQvp = nullptr; // not owned
    QStringList ValidateErrList, ConvErrList;
    // The designer save of going online.
    std::function<void(TIViewTables&)> OnDeleteFromZIRTbl, OnInsertIntoDWBIViewTables;

    // The provider in use for the current store (defQvp when set, else the one given).
    TQvProvider* Provider() const { return qvpro; }
    // The application whose iview is stored (the provider given at construction).
    TQvProvider* SourceProvider() const { return Qvprovider; }
    QString Caption() const { return icaption; }
    // A writer's failure: logged under the writer's name, traced and written to the error file.
    void ReportFailure(const QString& writer, const QString& message) { Report(writer, message); }

private:
    void Prepare();
    void WriteAll();
    void Report(const QString& writer, const QString& message);
    // A failed row of a writer after the main one: reported, and the store's outcome unless an
    // earlier row failed already.
    void ReportRow(const QString& writer, const QString& message);
    // The failure's text; notes when the server refused a statement.
    QString Failure(const std::exception& e);
    bool FServerRefused = false;
    void OpenErrorFile();

    void InsertIntoIViewMainTable();
    void InsertIntoIViewColsTable();
    void InsertIntoIviewSubTotalsTable();
    void InsertIntoIviewButtonsTable();
    void InsertIntoIviewCompsTable(const TXMLNode& comps);
    void InsertIntoIviewParamsTable();
    void InsertIntoIviewSqlTable();
    void InsertIntoIviewHyperlinksTable();
    void InsertIntoIviewHypParValTable(const QString& ivname, const QString& hypname, const TXMLNode& link);

    TQvProvider* qvpro = nullptr;
    TQvProvider* Qvprovider = nullptr;
    std::unique_ptr<TXDS> cxds, ixds, Sxds, qxds;
    QString icaption;
    QString errorstr;
    IXMLDocument axml;
    std::unique_ptr<QFile> ErrorFile;
    // The iview whose column rows the last DeleteRecordsInIviewTables removed, until its columns
    // are written: only a column this write gave already can then be stored.
    bool FColsCleared = false;
    QString FColsClearedFor;
};
