#pragma once
// TstructInTable writes one structure definition, as the definition store holds it, into the nine
// classic definition tables (qvptstructs, qvpflds, qvpdc, qvppopdc, qvpmdmaps, qvpgenmaps,
// qvpgenmapdtl, qvpfillgrid, qvpfgdtl) and has the field dependency graph fill the dependency
// columns of the field rows.
//
// A run (Structwise) never raises: its outcome is ErrMsg. It commits a transaction the caller
// left open, deletes the structure's rows in a transaction of its own, loads the structure and
// writes every row in a second transaction, which is rolled back as a whole when a step fails; so
// a failed run leaves no rows until a good one writes them again.
//
// Every run writes progress and error lines to the save log dataupd.txt in the program folder
// (CRLF, Windows-1252), emptied when the object is made; caught failures also go to the session
// log as prefix + "\uStructInTable\<routine> - " + message.
//
// Values reach SQL through the database layer's inserts and bound parameters; the conditions of
// the long-text updates quote their names with TXDS::QuoteLiteral.

#include "XmlDoc.h"
#include "uXDS.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QFile;
class TQvProvider;
class TStringList;
class TStructDef;
class TXDS;
struct TPopgrid;

class TstructInTable {
public:
    // Keeps the store and creates the save log (raises when it cannot be created).
    explicit TstructInTable(TQvProvider* AQvprovider);
    ~TstructInTable();
    TstructInTable(const TstructInTable&) = delete;
    TstructInTable& operator=(const TstructInTable&) = delete;

    // One run for the structure name; ErrMsg is empty after success, else
    // "Error in - " + name + ": " + the failure.
    void Structwise(const QString& name);
    // Structwise for every row of tstructs: "Data generated successfully", or
    // "Error in data generation. Please refer 'dataupd.txt' file." when any run failed.
    QString saveallstruct();
    // The runs of the last saveallstruct that failed: the structure's name and caption, and
    // ErrMsg of its run.
    struct TFailedStructure {
        QString Name, Caption, Failure;
    };
    QList<TFailedStructure> FailedStructures;
    // The tables a run writes, each with the columns it names (lower case): a store that lacks
    // any of them fails every run. The graph's relation rows are not among them.
    static const std::vector<std::pair<QString, QStringList>>& WrittenColumns();
    // Deletes the structure's rows from the nine tables; raises the first failing statement's error.
    void deleteexistdata(const QString& name);

    // The table steps, called by Structwise in this order inside its save transaction. All but
    // SavePopDc leave a failure's message in ErrMsg; SavePopDc only logs it.
    void SaveTStruct(const QString& name);
    void saveflds(const QString& name);
    void saveDC(const QString& name);
    void SavePopDc(const QString& name, TPopgrid* popgrid);
    void saveMDMaps(const QString& name);
    void saveGenmaps(const QString& name);
    void saveFillgrid(const QString& name);

    QString ErrMsg;
    // The header row's UpdatedOn; only saveallstruct sets it.
    QString getupdtime;
    // A copy of the loaded structure's document made by every classic run, which later changes of
    // the model's document do not reach (the re-save form hands it to the relation rows).
    IXMLDocument sxml;

    // Going online: with ForZIR set a run hands the structure to zir_SaveStructure, which going
    // online assigns, on defQvp when set (else the store given). Unset, the run fails with a clear
    // ErrMsg and touches nothing.
    bool ForZIR = false;
    bool StoreDepIntoTable = false;
    bool bAutoConversion = false;
    TQvProvider* defQvp = nullptr; // not owned
    std::unique_ptr<TStringList> ItemHeaderList;
    std::unique_ptr<TStringList> ValidateErrList, ConvErrList;
    std::function<void(const QString& name)> zir_SaveStructure;

    // The store the current run works on.
    TQvProvider* Provider() const { return qvp; }
    // The save log's path.
    static QString SaveLogPath();
    // One line of the save log (the designer save writes its progress there too).
    void WriteLine(const QString& line);

private:
    void LogFailure(const QString& routine, const QString& message) const;
    // The long text of a column of the rows matching condition, its ":name" markers bound to
    // values, through x.
    void WriteLongText(TXDS& ds, const QString& column, const QString& table, const QString& condition,
                       const TWhereParams& values, const QString& text);

    TQvProvider* qvp = nullptr;        // not owned
    TQvProvider* Qvprovider = nullptr; // not owned
    std::unique_ptr<TStringList> sl, caps, purpose, post;
    std::unique_ptr<TStructDef> sdef;
    std::unique_ptr<TXDS> x, xl;
    std::unique_ptr<QFile> f;
    IXMLDocument xml;
    TXMLNode xnode, inode, cnode;
};
