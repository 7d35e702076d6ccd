#pragma once
// TPrintReport: lays tagged print text out on the program's printer, on a PDF writer or on a
// page image. The layout pass runs while the caller hands over the lines (PrintString): it
// measures every word, decides the page breaks and writes text and breaks to the spool file
// StartPath + "Preview.txt". Drawing passes (StartPrint, PrintRange, the preview) replay the
// spool with drawing on; their page breaks come from the spool, not from new measurements.
//
// The engine includes no QtWidgets: the preview lives in the widgets folder and reaches the
// engine through DrawPreviewPage and the page index.

#include <QImage>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "uGeneralFunctions.h"

class QFont;
class QPaintDevice;
class QPainter;
class QPrinter;
class TDBManager;
class TGeneralFunctions;

// One table column.
struct TColumnInfoRecord {
    int XPosition = 0;
    int YPosition = 0;
    TGeneralFunctions::TFont Font;
    int Width = 0;
    int Index = 0;
    QString Alignment;
    bool Line = true;
};

// The program's printer: one QPrinter on a CUPS queue or an output file, made on first use.
QPrinter& ProgramPrinter();
// Replaces the program's printer for the rest of the run (tests give a PDF printer); the
// printer is borrowed and must outlive its use. nullptr goes back to the built-in one.
void SetProgramPrinter(QPrinter* printer);

class TPrintReport {
public:
    using TFont = TGeneralFunctions::TFont;
    using TColor = TGeneralFunctions::TColor;

    explicit TPrintReport(TDBManager* dbMan);
    virtual ~TPrintReport();
    TPrintReport(const TPrintReport&) = delete;
    TPrintReport& operator=(const TPrintReport&) = delete;

    // The nine operations the text printers override.
    virtual void StartPrint();
    virtual void PrintString(const QString& Str);
    virtual bool CheckEOP();
    virtual void SetPreview(bool flag);
    virtual void ShowForm();
    virtual void SetLeftMargin(float x);
    virtual void SetRightMargin(float x);
    virtual void SetBottomMargin(float x);
    virtual void SetTopMargin(float x);

    void PrintRange(int FromPage, int ToPage);
    void SaveToFile(const QString& SaveToFilePath);
    void SetFPath(const QString&) {}
    void InitPrinter();
    void InitReportPageno();

    bool Preview() const { return FPreview; }
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool v) { FWordWrap = v; }
    float LeftMargin() const { return FLeftMarginInches; }
    float RightMargin() const { return FRightMarginInches; }
    float TopMargin() const { return FTopMarginInches; }
    float BottomMargin() const { return FBottomMarginInches; }
    const TFont& Font() const { return FFont; }
    void SetFont(const TFont& f);
    int PageHeight() const { return FPageHeight; }
    int PageWidth() const { return FPageWidth; }
    void SetPageHeight(int v) { FPageHeight = v; }
    void SetPageWidth(int v) { FPageWidth = v; }

    // The spool file's path.
    QString SpoolPath() const;
    // Completes the spool file and fills the page index (what ShowForm and StartPrint do first).
    void CompleteSpool();
    // The number of pages of the completed spool.
    int PageCount() const { return int(SrlPgNo.size()); }
    // Draws page `index` (from 0) of the completed spool on a fresh page image at `zoom`
    // pixels per inch; the preview shows it.
    QImage DrawPreviewPage(int index);
    // Draws pages FromPage..ToPage (1-based, 0 = all) on the given device (a QPrinter or a
    // QPdfWriter) instead of the program's printer.
    void PrintRangeOn(QPaintDevice& device, int FromPage, int ToPage);

    // The preview window of ShowForm; installed by the widgets library (InstallPrintPreviews).
    static std::function<void(TPrintReport&)> PreviewHook;

    // Public fields.
    int page_height = 0, page_width = 0;
    int row_height = 0;
    void* ClientPanel = nullptr;  // the preview's host panel (a QWidget in the widgets library)
    bool FitToPage = false;
    double To_Be_Ratioed_by = 0;
    QStringList SrlPreview;
    bool SendTotal = false;
    bool PrintLogo = false;
    bool PrintPgno = false;
    bool PgFooter = false;
    bool AutoGrow = false;
    bool RepFooter = true;
    bool Tableheaderbold = true;
    QString Title;
    int TrailingSpace = 0;
    QList<int> SrlPgNo;
    float PreviewBottomMargin = 1.0f;
    int PgNo = 0;
    int FromPageNo = 0, ToPageNo = 0;
    int IndexPgNo = 1;
    int IniFilePgno = 0;
    bool PrintFromFile = false;
    bool suppressNewPage = false;
    bool PrintFooterDetails = false;
    int zoom = 108;
    int PreviewIdx = 0;

    TDBManager* dbm = nullptr;
    TGeneralFunctions* gf() const;

protected:
    // The four margin tags of the spool ("{/LEFTMARGIN" and the others); SetTagMargin sets the
    // margin a tag names, through the printer's own setter.
    static bool IsMarginTag(const QString& name);
    void SetTagMargin(const QString& name, float inches);
    // Layout primitives shared with the text printers.
    void ProcessLine(const QString& Str);
    void ProcessTag(const QString& tag);
    void PrintWord(const QString& w);
    void NewLine();
    void SkipLine();
    void NewPage();
    void Trace(const QString& s) const;
    void AppendSpool(const QString& text);
    void FlushSpool();

    // Device and drawing.
    void BeginDevice(QPaintDevice* device, bool preview);
    void EndDevice();
    void ApplyFont();
    int TextWidth(const QString& s) const;
    int TextHeightH() const;
    int Units(int n) const;
    void DrawText(int x, int y, const QString& s);
    void DrawLine(QPoint a, QPoint b, int width);
    void DrawBox(QPoint a, QPoint b, int width);

    void MeasureFontHeight();
    int CurrentFontHeight() const;
    void MeasureLineHeight(const QString& s);
    void PrintHeaders();
    void ReplayBlock(const QString& block, const QString& endTag, bool pageHeader);
    void PrintPageHeader();
    void PrintPageFooter();
    void PrintReportFooter();
    void PrintPageNumber();
    void PrintPageNoTag();
    void ReadPageNoTag(const QString& line);
    void MeasureReportFooter();
    void CheckReportEnd(bool drawing);
    void FinishReport();
    void PrintTextAt(int x, int y, const QString& text);
    void CenterText(int y, const QString& text);
    void RightAlignText(int y, const QString& text);
    int HorzUnits(double x) const;
    int VertUnits(double x) const;

    // Tables.
    int TableLeft(int w) const;
    void PrintTableHeader();
    void DrawHeaderRules(bool bottom);
    void DrawRowRules(bool bottom);
    void CenterCell(int i, int y, const QString& text);
    void RightCell(int i, int y, const QString& text);
    void MeasureRowHeight();
    void CheckPageFull();

    // Drawing passes.
    void ResetForPrint();
    void ReadSpool(QStringList& lines);
    void DrawPages(QPaintDevice& device, int FromPage, int ToPage, bool preview);
    void BuildPageIndex(const QStringList& lines);

    // State (see the class comment for the two passes).
    float FMinMarginLeftInches = 0, FMinMarginRightInches = 0, FMinMarginTopInches = 0.2f, FMinMarginBottomInches = 0;
    bool ToClose = true;
    int FPageHeight = 0, FPageWidth = 0;
    int FLeftMargin = 0, FRightMargin = 0, FTopMargin = 0, FBottomMargin = 0;
    float FLeftMarginInches = 0, FRightMarginInches = 0, FTopMarginInches = 0, FBottomMarginInches = 0;
    int FontHeight = 0;
    int TableThickness = 0;
    bool FWordWrap = true;
    bool PageNoFix = false;
    TFont FFont;
    TFont CanvasFont;  // the current canvas font
    TColor BrushColor = TColor(0xFFFFFF);
    TFont OldFont;
    int XPos = 0, YPos = 0, LastYPos = 0;
    int LinesPrinted = 0;
    int TableDataIndex = 0;
    int LineWidth = 1;
    bool NewPg = true;
    int MaxFontHeight = 0;
    QPoint HLine, Vline, TableStart, Box;
    QStringList VLineList, HLineList, BoxList;
    QString PrevColor;
    QString TableType;
    int PrevFontHeight = 0;
    bool Header = false, TableHeader = false, Table = false;
    QString HeaderString, FooterString, THString, RepFooterString;
    QPoint TH;
    int LastTDYPos = 0;
    int PgHght = 0, PgWidth = 0;
    bool ChangeFont = false;
    int TRFontHeight = 0;
    int FooterHeight = 0;
    int ReportFooterHeight = 0;
    int PixelsPerInchVertical = 0, PixelsPerInchHorizontal = 0;
    std::vector<TColumnInfoRecord> ColList;
    int ColIndex = 0;
    bool FPreview = false;
    bool PagenoWritten = false, RepFooterWritten = false;
    bool PrintToCanvas = false;
    bool PageFooter = false, ReportFooter = false;
    int LineIdx = 0;
    bool PrintOnlypageNo = false;
    bool SpoolOpen = false;
    int PrinterPageWidth = 0;  // the printer's page width, for scaling preview units
    bool Drawing = false;      // a drawing pass (spool breaks) rather than the layout pass
    bool DrawOff = false;      // replaying earlier pages of a range: layout only, nothing drawn
    int PagesInRange = 0;
    int FMeasuringLock = 0;    // measuring a block: no page breaks, nothing spooled

    QPaintDevice* FDevice = nullptr;
    std::unique_ptr<QPainter> FPainter;
    QPrinter* FPrinterDevice = nullptr;  // set while drawing on a QPrinter (new pages)
    QPaintDevice* FMeasureDevice = nullptr;
};
