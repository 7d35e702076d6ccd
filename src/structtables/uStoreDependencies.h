#pragma once
// TStoreDependencies finds the references one structure's definition document makes (fields used
// by expressions and SQL texts, fill links, captions between braces, select sources in other
// structures, generated maps into a target) and records each as a row of qvrelations (mstruct,
// dstruct, mfield, dfield, rtype). It also writes them back into the document: a field that others
// depend on gets, in its a58, one element per kind listing the dependent names, and the SQL
// property elements get attributes telling whether their SQL has parameters.
//
// It works on the document the caller hands over and stores nothing but the rows; storing the
// annotated document is the caller's business. The SQL texts are parsed, never run. Row values
// are bound; the rows go in groups of up to 200 per statement, and a group whose values the
// database refuses goes again row by row, so only a refused row (a name longer than its column)
// is left out, named in RefusedRows, and the run goes on (on PostgreSQL under the layer's
// statement savepoint, so a caller's transaction stays usable). Any other failure of a write (a
// refused statement, a lost connection) is raised to the caller. A run that raises writes the
// rows found before the failure.

#include "XmlDoc.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <vector>

class TMarvexEVAL;
class TQvProvider;
class TStringList;
class TXDS;

class TStoreDependencies {
public:
    TStoreDependencies(TQvProvider* PQvpro, bool PFromService);
    ~TStoreDependencies();
    TStoreDependencies(const TStoreDependencies&) = delete;
    TStoreDependencies& operator=(const TStoreDependencies&) = delete;

    // Processes SXML for transid: inserts the rows and annotates the document in place. Raises
    // EDatabaseError "Invalid SQL" (a "{" without a "}" after it, or a "(:" without a ")") and
    // "Invalid FieldName <name>" (a brace or colon parameter that is no accepted variable).
    void StoreDependencies();
    // Deletes the rows StoreDependencies writes for the structure; raises the failure of a
    // statement.
    void DeleteRelationData(const QString& name);
    void ClearValues();

    // The rows of the last StoreDependencies the table refused for their values, one text each
    // (also logged).
    QStringList RefusedRows;
    // Off, StoreDependencies only annotates the document: no row is written (to learn what the
    // dependents of a stored document would be).
    bool WritesRows = true;

    IXMLDocument SXML;
    QString transid;
    std::unique_ptr<TMarvexEVAL> ExpParser;
    // The parameter names of the SQL text last processed, in text order (duplicates kept).
    std::unique_ptr<TStringList> DepFldList;

private:
    void RegisterField(const TXMLNode& field);
    void FieldSteps(const TXMLNode& field);
    void FillGridStep(const TXMLNode& element);
    void PopGridStep(const TXMLNode& element);
    void GenMapStep(const TXMLNode& element);
    void LabelComponentStep(const TXMLNode& element);
    void CaptionLabels(const QString& caption, const QString& dependent);
    void Expressions(const TXMLNode& field, const QString& code, const QString& rtype, bool annotate);
    // DepFldList := the brace, colon and dataset parameters of text.
    void CollectParams(const QString& text, TXDS& ds);
    bool IsAccepted(const QString& name, int limit) const;
    // The first child of the document element with that name, ignoring case; null when none.
    TXMLNode FindElement(const QString& name) const;
    void AddEntry(const TXMLNode& element, const QString& kind, const QString& entry, bool ignoreCase);
    // Queues one row; the queue is written in groups by FlushRows.
    void Insert(const QString& mstruct, const QString& dstruct, const QString& mfield, const QString& dfield,
                const QString& rtype);
    void FlushRows();
    bool InsertRows(size_t first, size_t count);
    void RunSteps();
    void LogFailure(const QString& routine, const QString& message) const;

    TQvProvider* Qvpro = nullptr; // not owned
    bool FromService = false;
    std::unique_ptr<TStringList> pplist, dlist;
    TXMLNode enode;
    // The run's lookups by lower-cased element name: the first child of that name, and the first
    // field element with its position among the document element's children.
    QHash<QString, TXMLNode> FElements;
    QHash<QString, int> FFieldPositions;
    std::unique_ptr<TXDS> FRows, FSqlDs;
    std::vector<std::array<QString, 5>> FPending;
};
