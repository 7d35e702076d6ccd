#pragma once
// Our report layer for report templates (.fr3 designs read as XML). It covers what the templates
// of the applications use for documents and refuses the rest by name:
//
// - report pages: paper (PaperWidth, PaperHeight in mm), Orientation (poPortrait/poLandscape),
//   margins in mm;
// - data pages with queries of the two kinds (TfrxDBXQuery, TfrxADOQuery: SQL text, parameters
//   with Name, DataType and Expression) and report datasets (TfrxDBDataset);
// - bands: report title, page header, master data, detail data, page footer, report summary
//   (Top and Height in the design's units, 96 to the inch; DataSet or DataSetName);
// - memo views (Left, Top, Width, Height, Font.Name, Font.Size or Font.Height, Font.Style, Font.Color,
//   HAlign; Text of literals and [dataset."field"]) and picture views (JPEG or PNG from FileLink or
//   from a dataset field).
//
// Anything else - barcode, OLE, cross-tab, gradient, chart, rich text, subreport, any other
// bracketed expression, a non-empty script - fails the load with a message naming the template
// and the kind. Scripts never run.
//
// Queries run on the session through TXDS. A detail band runs its query once per master row,
// with the parameters named like master columns taken from that row. PrepareReport lays the
// bands out into prepared pages of positioned texts and pictures, in points; the exports write
// those pages.

#include "DateTime.h"
#include "FieldTypes.h"
#include "uPRComponents.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class TField;

class TClientDataSet;
class TGeneralFunctions;
class TXMLDocument;
class TXMLNode;
class TXDS;
struct TConnection;

// The component kinds of the layer.
enum class TfrxKind {
    Report, DataPage, ReportPage, DBXQuery, ADOQuery, DBDataset, ReportTitle, PageHeader, MasterData,
    DetailData, PageFooter, ReportSummary, MemoView, PictureView
};

struct TfrxParam {
    QString Name;
    TFieldType DataType = ftUnknown;
    QString Expression;
    QVariant Value; // null: not set
};

// One component of a template: its kind, name, attributes as designed, children (bands hold
// views, pages hold bands), and for queries and datasets their data.
class TfrxComponent {
public:
    TfrxComponent();
    ~TfrxComponent();
    TfrxComponent(const TfrxComponent&) = delete;
    TfrxComponent& operator=(const TfrxComponent&) = delete;

    TfrxKind Kind = TfrxKind::MemoView;
    QString ClassName; // the tag: TfrxMemoView, ...
    QString Name, UserName;
    std::vector<std::pair<QString, QString>> Attrs;
    std::vector<TfrxComponent*> Children; // owned by the report
    TfrxComponent* Parent = nullptr;

    QString Attr(const QString& name) const;
    void SetAttr(const QString& name, const QString& value);
    double Num(const QString& name, double def = 0) const;

    // Queries: the SQL text and the parameters.
    QString SQL;
    std::vector<TfrxParam> Params;
    bool Active = false;
    // Bands and views: the dataset they take values from (a query or a dataset component).
    TfrxComponent* DataSet = nullptr;
    QString DataSetName;
    QString DataField;
    // Memo views: the text.
    QString Text;
    // Datasets: the rows (a query's result, or a local dataset's client dataset). Not owned
    // when Rows is given by the caller.
    TClientDataSet* Rows = nullptr;
    std::unique_ptr<TClientDataSet> OwnRows;
    std::unique_ptr<TXDS> Xds; // the dataset behind a query's rows
    // Local dataset filter: only rows whose FilterField equals FilterValue.
    QString FilterField, FilterValue;
};

// One prepared page: its size in points and what is drawn on it.
struct TfrxPreparedPage {
    double Width = 595.3, Height = 841.9;
    std::vector<TPRItem> Items;
};

class TfrxPreparedPages {
public:
    std::vector<TfrxPreparedPage> Pages;
    int Count() const { return int(Pages.size()); }
    void Clear() { Pages.clear(); }
    // Our own prepared-report file: an XML document of the pages and their items.
    void SaveToFile(const QString& fileName) const;
    void LoadFromFile(const QString& fileName);
    // The texts of all pages in reading order (top to bottom, then left to right), one line per
    // row of items sharing a top.
    QStringList TextLines(int page) const;
};

// Output filters. Each writes the prepared pages to its FileName (DefaultPath + FileName when the
// file name has no folder).
class TfrxExportFilter {
public:
    virtual ~TfrxExportFilter() = default;
    QString FileName, DefaultPath;
    bool ShowDialog = true, ShowProgress = true;
    virtual void Write(const TfrxPreparedPages& pages) = 0;
    QString Target() const;
};

class TfrxPDFExport : public TfrxExportFilter {
public:
    bool EmbeddedFonts = false; // fonts are always embedded here
    QString UserPassword;       // when set the file is written encrypted, never unprotected
    QString OwnerPassword;      // a random one when empty
    bool Compressed = true, PrintOptimized = false, Background = false;
    int Quality = 95;
    void Write(const TfrxPreparedPages& pages) override;
};

class TfrxRTFExport : public TfrxExportFilter {
public:
    bool SuppressPageHeadersFooters = false;
    int HeaderFooterMode = 0;
    void Write(const TfrxPreparedPages& pages) override;
};

class TfrxHTMLExport : public TfrxExportFilter {
public:
    bool Background = false;
    // Gets a line for the characters left out of the page's texts.
    std::function<void(const QString& line)> Trace;
    void Write(const TfrxPreparedPages& pages) override;
};

class TfrxXLSXExport : public TfrxExportFilter {
public:
    bool ExportPageBreaks = false, EmptyLines = false, Wysiwyg = true;
    // Gets the workbook writer's trace lines (a text cut where a cell ends).
    std::function<void(const QString& line)> Trace;
    void Write(const TfrxPreparedPages& pages) override;
};

// DOCX goes through the word-document layer; until a host binds Writer the export fails with a
// message saying so.
class TfrxDocxExport : public TfrxExportFilter {
public:
    std::function<void(const TfrxPreparedPages& pages, const QString& fileName)> Writer;
    void Write(const TfrxPreparedPages& pages) override;
};

// The prepared pages as a .docx by the word-document layer: one paragraph per row of texts (in
// reading order, a row's texts separated by tabs, bold kept), a page break between pages, the
// first page's size.
void WriteDocxPages(const TfrxPreparedPages& pages, const QString& fileName);

// Dot-matrix text: Windows-1252 at 10 characters and 6 lines to the inch, pages one after the
// other without form feeds.
class TfrxDotMatrixExport : public TfrxExportFilter {
public:
    bool SaveToFile = true, PageBreaks = true;
    void Write(const TfrxPreparedPages& pages) override;
    static QByteArray Text(const TfrxPreparedPages& pages);
};

class TfrxReport {
public:
    TfrxReport();
    ~TfrxReport();
    TfrxReport(const TfrxReport&) = delete;
    TfrxReport& operator=(const TfrxReport&) = delete;

    // ---- Options ---------------------------------------------------------------------------
    bool SilentMode = true, UseFileCache = true, PictureCacheInFile = true;

    // The data of the queries: the connection and settings of the session (set by the owner).
    TConnection* Connection = nullptr;
    TGeneralFunctions* gf = nullptr;

    // Errors of the last load or prepare, one per line; a load never raises.
    QStringList Errors;

    // Loads a design; on failure Errors holds why and the report is empty. Malformed tells a
    // file that is no design at all (not XML, or another root) from a design that was refused.
    bool LoadFromFile(const QString& fileName);
    // The same for a file whose content the caller holds (it has just written it): the bytes are
    // parsed where they are, not read again (pass them moved in).
    bool LoadFromFile(const QString& fileName, QByteArray content);
    bool Malformed = false;
    QString FileName;
    // Every component of the loaded design, in design order (made from the design on first use).
    const std::vector<std::unique_ptr<TfrxComponent>>& AllObjects() const
    {
        Built();
        return FObjects;
    }
    std::vector<TfrxComponent*> Components(TfrxKind kind) const;
    TfrxComponent* FindObject(const QString& name) const;
    // Frees a component (a query replaced by a dataset); references to it are cleared.
    void RemoveObject(TfrxComponent* c);
    // A new dataset component over rows the caller keeps (or owns, when own is set).
    TfrxComponent* AddDataset(const QString& name, const QString& userName);

    // The report's data sets: the components bands and views may name.
    std::vector<TfrxComponent*>& DataSets()
    {
        Built();
        return FDataSets;
    }
    std::vector<TfrxComponent*>& EnabledDataSets()
    {
        Built();
        return FEnabledDataSets;
    }

    // Runs the queries and lays the bands out. ClearLastReport false appends to the pages of an
    // earlier prepare. Failures go to Errors (answer false).
    bool PrepareReport(bool ClearLastReport = true);
    TfrxPreparedPages PreparedPages;

    // Writes the prepared pages through a filter; false with Errors on failure.
    bool Export(TfrxExportFilter& filter);

    // Prints the prepared pages. Choose (when set) picks the printer and answers false when the
    // user cancels; without it the default printer is used.
    std::function<bool(class QPrinter& printer)> ChoosePrinter;
    bool Print();

private:
    std::vector<std::unique_ptr<TfrxComponent>> FObjects;
    std::vector<TfrxComponent*> FDataSets, FEnabledDataSets;
    // A design checked by the load and not yet made into components, with its template name.
    std::shared_ptr<TXMLDocument> FDesign;
    QString FDesignName;
    bool Load(const QString& fileName, QByteArray* content);
    void Built() const;
    void WalkDesign(const TXMLNode& root, const QString& tname, bool build);
    void Clear();
    void RunQuery(TfrxComponent& q, const TfrxComponent* master);
    QString Resolve(const TfrxComponent& memo) const;
    QString FieldText(const QString& dataset, const QString& field) const;
    // The field of the dataset's current row, or null.
    TField* FieldOf(const QString& dataset, const QString& field) const;
    // The field a memo shows alone (its data field, or a text that is one field reference and
    // nothing else), or null.
    TField* ShownField(const TfrxComponent& memo) const;
    void LayoutPage(TfrxComponent& page);
};
