#pragma once
// TPDFSave: writes the result grid of an iview (the string grid the query engine fills) as a PDF
// file: a caption and up to three heading lines on the first page, the grid as a table repeated
// over as many pages as it needs with its column headings on every page, the iview's two footer
// lines on the last page and a page number on every page. The caller fills the fields, calls
// IviewtoPDF and frees the object.

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TPRCanvas;
class TPRGridPanel;
class TPRLabel;
class TPRLayoutPanel;
class TPRPage;
class TPRPageOwner;
class TPReport;
class TQvProvider;
class TStringGridData;
class TStringList;
namespace query {
struct TColData;
}

class TPDFSave {
public:
    TPDFSave();
    ~TPDFSave();
    TPDFSave(const TPDFSave&) = delete;
    TPDFSave& operator=(const TPDFSave&) = delete;

    // ---- Set by the caller (not owned) -----------------------------------------------------
    TQvProvider* Qvp = nullptr;            // reaches gf (decimal separator, subtotal colour)
    TStringGridData* iviewGrid = nullptr;  // row 0 the headings, last column the style markers
    const TStringList* colnames = nullptr; // entry k - 1 belongs to grid column k
    const TStringList* alignmentlist = nullptr;
    const std::vector<std::unique_ptr<query::TColData>>* cols = nullptr;
    QString PDFFileName, icap, ihead1, ihead2, ihead3, ifoot1, ifoot2, Details, HdrAlign, FtrAlign;
    bool showdetails = false;
    int RowHeight = 0, TotalRows = 0, RemRows = 0;
    // Optional progress: called with the progress position each time it advances while pages
    // are made (PgbarMax holds the latest maximum).
    std::function<void(int)> pgbar;
    int PgbarPosition = 0, PgbarMax = 0;

    // ---- Components ------------------------------------------------------------------------
    std::unique_ptr<TPRPageOwner> AOwner; // every page and panel
    std::unique_ptr<TPReport> PRReport1;
    TPRLayoutPanel* Fpnl = nullptr; // the footer panel of the last page

    // ---- Layout state ----------------------------------------------------------------------
    int srow = 0, erow = 0, TOTAL_PAGES = 0, startPos = 0;

    // Lays out every page and writes PDFFileName; raises what the page layer raises. A
    // RowHeight outside 1 to 381 raises before any page is made; a grid without data rows makes
    // no page and no file.
    void IviewtoPDF();
    // Adds the footer panel to the page of that name (any case); nothing when there is none.
    void createfooter(const QString& pageName);

private:
    void CreatePDFPage(const QString& pageName);
    void CreateHeaderLines(TPRLayoutPanel* panel);
    void CreateFooterLines(TPRLayoutPanel* panel);
    void PrintPDFPages();
    void GridBeforePrint(TPRGridPanel* panel);
    void GridBeforePrintChild(TPRGridPanel* panel);
    void GridAfterPrintChild(TPRGridPanel* panel);
    void PagePrint(TPRPage* page, TPRCanvas& canvas);
    void Advance(int by);

    // The cell labels of the table being printed (entry k - 1 for grid column k, null when the
    // column has none) and its top and bottom rules, found once per page rather than per row.
    std::vector<TPRLabel*> FRowLabels;
    class TPRRect *FTopRule = nullptr, *FBottomRule = nullptr;
};
