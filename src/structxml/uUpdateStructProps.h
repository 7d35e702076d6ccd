#pragma once
// Applies the pending width and decimal changes of qvstructprops to the stored structures and
// iviews, imports each changed definition again (so that the tables follow), and marks every row
// "Completed" or "Error" with the error text. The run is reported in "import.txt".

#include "XmlDoc.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QFile;
class TImportDiff;
class TImportStructDef;
class TQvProvider;
class TStringList;
class TXDS;

// The progress bar the caller may hand over: reset to 0, one step.
struct TProgressSteps {
    std::function<void()> Reset;
    std::function<void()> Step;
};

class TUpdateStructProps {
public:
    explicit TUpdateStructProps(TQvProvider* Qvp);
    ~TUpdateStructProps();
    TUpdateStructProps(const TUpdateStructProps&) = delete;
    TUpdateStructProps& operator=(const TUpdateStructProps&) = delete;

    void UpdateProperties();

    TProgressSteps* pb = nullptr; // optional, not owned

private:
    void CreateImportObjects();
    void UpdateStructure(const QString& type, const QString& name);
    void UpdateIview(const QString& type, const QString& name);
    // The import's error text, "" on success.
    QString SaveStruct(const QString& name, const IXMLDocument& doc, const QString& type);
    // Marks the pending rows of a structure: only the row of field when one is given (a row without
    // a field name is a row of its own, never the whole structure), all of them otherwise.
    void SetStatus(const QString& type, const QString& name, const std::optional<QString>& field,
                   const QString& message);
    struct TPending {
        QString fldname, datawidth, decimals;
    };
    QList<TPending> PendingRows(const QString& type, const QString& name);
    void Trace(const QString& s) const;
    void StepIt() const;

    TQvProvider* Qvpro = nullptr; // not owned
    std::unique_ptr<TXDS> gxds, sxds;
    std::unique_ptr<TImportDiff> FImportDiff;
    std::unique_ptr<TImportStructDef> FImportStructDef;
    std::unique_ptr<TStringList> SelectedTStruct, SelectedIview;
    std::unique_ptr<QFile> f1;
};
