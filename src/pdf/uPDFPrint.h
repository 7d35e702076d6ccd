#pragma once
// TPDFPrint: turns one PDF print form (a "pdfprops" definition) into one PDF file for one record
// of a structure, or for several records in one file. This unit holds the object, the per-record
// copies of the form, the data sources that run before any page is built (their results kept as
// result lines), the value lookups on those lines and the grid preparations the data sources
// need. The page flow and rendering build on these.
//
// Result lines. A row data source writes, per result record, one line
//   <source>,T,$$<col>__<text>$$<col>__<text>$$$$
// and one "F" line per further line of a wrapped text ("T" again for a filler line, every text
// empty). A name-value source writes <source>,<key>__<value>$$$$ per row.

#include "StringList.h"
#include "XmlDoc.h"
#include "uDBManager.h"
#include "uPRComponents.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TDBManager;
class TPRGridPanel;
class TStoreData;
class TXDS;

// Asks the owner to load the record with this id into the engine's store.
using TSetStoreData = std::function<void(double recid)>;

class TPDFPrint {
public:
    explicit TPDFPrint(TDBManager* pdbm);
    virtual ~TPDFPrint();
    TPDFPrint(const TPDFPrint&) = delete;
    TPDFPrint& operator=(const TPDFPrint&) = delete;

    // ---- Components ------------------------------------------------------------------------
    std::unique_ptr<TPRPageOwner> AOwner; // holds the template page and every built page
    TPRPage* PRPage1 = nullptr;           // the template page: never printed
    std::unique_ptr<TPReport> PReport1;
    TPRLayoutPanel *PRLayoutPanel1 = nullptr, *PRLayoutPanel2 = nullptr, *PRLayoutPanel3 = nullptr,
                   *PRLayoutPanel4 = nullptr, *PRLayoutPanel5 = nullptr;
    IXMLDocument PDFPageXML; // untouched copy of the form, source of the per-record copies

    // ---- Grid working state ----------------------------------------------------------------
    std::unique_ptr<TStringList> column_Alignment, Grid_props, Grid_Start_Pos, Grid_Title, grid_Data_source,
        grid_title_color, column_color, grid_foot, g_curr_foot, grid_total_value, grid_count_pos,
        grid_title_rcount, grid_titles, g_curr_titles;
    std::unique_ptr<TStringList> FromSQLResultSet;     // the result lines of every data source
    std::unique_ptr<TStringList> FromSQLGridResultSet; // the lines of the grid being printed
    bool isTitleRow = true;
    TXMLNode SQLNodes; // the form's sqls element once the data sources ran
    TPRLayoutPanel* active_pnl = nullptr;
    TPRPage* active_page = nullptr;
    TXMLNode enode, node1, node2, node4, controls_node;
    int GridCount = 0, current_row = 0, column_count = 0;
    int pgcount = 0, pgtop = 0;
    int diff_top = 0, current_node = 0, current_page = 0, tot_page = 0, tot_print_row = 0;
    QString column_names, bcolor, bbcolor, blcolor, pline, titlestring, pfline;
    int title_rows = 0, title_row = 0, fixedrows = 0;
    int sqlresultsetrows = 0;
    TDBManager* dbm = nullptr;
    QString b1color, b2color, b3color;
    bool ShowRFFirst = false;
    int CustomPageWidth = 612, CustomPageHeight = 1008;
    bool found = false;

    // ---- Inputs ----------------------------------------------------------------------------
    IXMLDocument PDFXML;      // the form to render (changed in memory only)
    QString PDFFileName;      // the PDF file to write
    std::unique_ptr<TStringList> pglist; // record ids of a multi-record run; empty for one record
    TStoreData* storedata = nullptr;     // the record being printed (not owned)
    TSetStoreData SetStoreData;
    int fsize = 0;

    // ---- The document level ----------------------------------------------------------------
    // The one run: page settings, bands, data sources, every page, then PDFFileName written.
    // Raises on a malformed form or a failing writer; no file is left when it stops early.
    void CreatePDF();
    // One copy of the form's data sources and pages per further record of pglist (entries 1 ..
    // n-1), each taken from PDFPageXML. PDFPageXML is made from PDFXML first when it is unset.
    void CopyPagesForRecords();

    // ---- Data sources (called by the run; public for the tests) -----------------------------
    void ExecuteDataSource();
    // The SQL with each {field} replaced by the record's row-1 value. Inside a quoted literal the
    // value goes in with its quotes doubled; outside one it must be a number or a comma list of
    // numbers or identifiers, else the SQL is refused with a clear message.
    QString ReplaceSQLFields(const QString& sql);
    QString WrapText(const QString& text, const QString& fontname, int width, int fontsize);
    QString GetSQLValue(const QString& name, int row);
    QString GetSourceSQLValue(const QString& name, const QString& source);
    QString CutAtWordEnd(const QString& text, int count);
    bool IsAllDigits(const QString& text) const;

    // ---- Grid preparations -----------------------------------------------------------------
    void BuildGridHeading(const QString& source);
    // The column definition list of the first grid bound to source (owned by the caller).
    std::unique_ptr<TStringList> GetGridColumnList(const QString& source);
    void SetGridRowCounts();

    // Width in points of a text in the mapped face at the size, widened by a quarter (the quarter
    // rounded half to even), as the layout measures texts.
    static int MeasuredWidth(const QString& text, const QString& windowsFace, double size);

    // ---- Bands, page flow and controls (called by the run; public for the tests) ------------
    void CreateReportHeader();
    void CreatePageHeader();
    void CreateReportFooter();
    void CreatePageFooter();
    // Each {name} replaced by its value ({#col} a column total), one blank appended.
    void ExpandPlaceholders(QString& text);
    void BuildPages();
    // Puts the controls of a page element or band in order of their top (equal tops keep their
    // order), moving the elements with all their attributes; returns parent.
    TXMLNode SortControlsByTop(const TXMLNode& parent);
    void ResolveControlValues();
    void RenderPageControls();
    void OpenNewPage();
    void RenderControl(TPRLayoutPanel* panel, const TXMLNode& control);
    QString GetControlValue(const QString& name);
    QString GetRecordControlValue(const QString& name, const QString& source, bool resolve);
    QString SumSourceColumn(const QString& column, const QString& source);
    void RemoveSurplusBands();
    // The page size the paper settings of the form give (points).
    double PageWidth = 596, PageHeight = 842;

    // ---- Grid printing ---------------------------------------------------------------------
    void BeginGridPrint(TPRGridPanel* panel);
    void PrintGridRow(TPRGridPanel* panel, int row);
    void EndGridPrint(TPRGridPanel* panel);
    QString GetGridValue(const QString& column, int row);
    bool IsFirstRecordLine(int row);

    // ---- Images: a file path, or empty when there is no usable picture -----------------------
    QString GetFieldImage(const QString& field);
    QString GetImage(const QString& name);
    QString GetSourceImage(const QString& source);
    QString GetTransFieldImage(const QString& transtype, const QString& field, const QString& recordid);
    void ConvertToBMP(QString& result, const QString& file, const QString& ext);
    // StartPath + "temp/" (a service: StartPath + "/"), created when missing.
    QString ImageFolder() const;

private:
    void BuildBand(int kind);
    // The grid steps of the page flow for control i of the page element; answers whether the
    // grid was continued on another page.
    bool LayoutGrid(const std::vector<TXMLNode>& ctrls, size_t i, const TXMLNode& cc, int& y,
                    const std::vector<int>& preTops);
    void RenderGrid(const TXMLNode& c);
    // Reads a picture field's or table's image pieces into file, written beside and renamed in.
    void ReadImageInto(const QString& column, const QString& table, const QString& where, const QString& file,
                       const TWhereParams& values = {});
    QString NewRectName();
    struct TGridCell;
    struct TGridInfo;
    std::vector<std::unique_ptr<TGridInfo>> FGrids;
    TGridInfo* GridOf(TPRGridPanel* panel) const;
    int FRectSerial = 0;
    QString FPickedSource = QStringLiteral("\x01"); // the source whose grid lines are picked

    void LogError(const QString& routine, const QString& message) const;
    void Trace(const QString& s) const;
    // The lines of one record of the open dataset (appended to FromSQLResultSet); returns the
    // number of lines added.
    struct TColumnDef {
        int width = 0;
        QString type;
        bool defined = false;
    };
    const TStringList* FColumnsOf = nullptr;
    std::vector<TColumnDef> FColumnDefs;
    QString FListFontSize, FListFontName;
    bool FHasFontSize = false, FHasFontName = false;
    int AddRecordLines(const QString& source, TXDS& x, const TStringList& columns, int& fontsize,
                       QString& fontname);
};

// The first child element of node whose tag name is name (exact); a null node when none.
TXMLNode PdfChild(const TXMLNode& node, const QString& name);
