#pragma once
// Tprintdocument: the print-document engine. A template (rich text with placeholders "{name}",
// directives, table blocks and "|" column marks) is filled from a flat field list and handed
// line by line to a print engine: as tagged print text to TPrintReport, or, for print type "D",
// as plain lines with directives to TDosPrintDoc. Every line sent is kept in lstTemp.
//
// The host fills the field list (ClearFieldList, AddToList), loads the template into
// TmpRichEdit, sets PR and the options, and calls PrepareDoc.

#include "URichText.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TDBManager;
class TGeneralFunctions;
class TPrintReport;
class TQvProvider;
class TXDS;

struct Tfieldrec {
    int FrameNo = 0;
    QString Fieldname;
    QString Fieldtype;  // letter 1 the type, letter 2 "T" totalled, letter 3 "t" total caption
    int Width = 0;
    int Decimals = 0;
    QString value;
    int rowno = 0;  // from 1; negative: removed by grouping
    bool singular = false;
};
using pPrintFieldRec = Tfieldrec*;

class Tprintdocument {
public:
    Tprintdocument();
    ~Tprintdocument();
    Tprintdocument(const Tprintdocument&) = delete;
    Tprintdocument& operator=(const Tprintdocument&) = delete;

    // ---- Field list -------------------------------------------------------------------------
    void AddToList(int FrameNo, const QString& Fname, const QString& Ftype, int Width, int Decimals,
                   const QString& value, int rowno, bool asgrid);
    void ClearFieldList();
    void SaveList();
    int DocTableId() const { return fDocTableId; }
    void SetDocTableId(int id);
    QString GetFieldvalue(const QString& Fname);
    int GetRowCount(const QString& name) const;
    bool IsSingularField(const QString& name) const;
    int IndexOfField(const QString& name, int row) const;

    // Preparation steps (PrepareDoc runs them in this order).
    void WrapLongTexts();
    void GroupRows();
    void PackFieldList();
    void SuppressRepeats();

    // ---- Running a document -----------------------------------------------------------------
    void PrepareDoc();
    void Replaceinline(int TableRow);
    QString GetField();
    void Replacevalue(const QString& FName, const QString& value, const QString& printstyle, bool AdjustToWidth);
    // A field value as the page or line takes it: its control characters blanks, and for the text
    // print (written as Windows-1252 for an 8-bit printer) the five C1 controls of the bytes the
    // code page leaves undefined left out; before the value is fitted, so the field keeps its width.
    QString PrintedValue(const QString& value) const;
    bool IsAllRowsPrinted(int table) const;
    QString GetTotalValue(const QString& name, const QString& kind);
    // One working line as tagged print text (or unchanged for print type "D").
    QString LineToPrintText(const TRichLine& line);

    // The session: qvpro's when qvpro is set, else dbm.
    TDBManager* Session() const;
    TGeneralFunctions* gf() const;

    // ---- State (public as the host and the barcode step use it) -----------------------------
    bool SkipIsAllRowsPrinted = false;
    QStringList SlRepeatFields;
    QString Fname, value;
    int Rowindex = 0;
    int StartPos = 0;
    int TableRow = 1;
    int TableStartPos = -1;
    QStringList TableRowList, FieldNames, TableNoList;
    QString GroupFieldName;
    int groupframeno = 0;
    int GrpRownNo = 0;
    QStringList sumlist, Avglist;
    bool bCollated = false;
    QString PrintInstruction;
    QString PrintStatus = QStringLiteral("Normal");
    QString TotalCaptionColumn;
    QString PrintedTables;
    QString PrintTotal;
    QString DataType;
    int TableNo = 0;
    int TotalEndPos = 0;
    int FWidth = 0, FDec = 0;
    bool FirstTableField = false;
    bool FirstPage = true;
    int gpos = 0;
    QString gridline;
    bool TableData = false;
    bool SendingTotalLines = false;
    QStringList lstTemp;
    bool PrintingTable = false;
    int PrintingTableNo = 1;
    QStringList commands;
    QString clipstring;
    TCharFormat fnt, Rfnt;
    bool BoldStart = false, ItalicStart = false, UnderLineStart = false;
    QString OldBold, NewBold, OldItalic, NewItalic, OldUnderLine, NewUnderLine;
    QStringList BarCodeData;
    bool SingleTablePrint = false;
    QString PrintType;
    QString Docname;
    std::vector<std::unique_ptr<Tfieldrec>> Fieldlist;
    TRichText* RichEdit = nullptr;     // the working text of the current pass
    TRichText* TmpRichEdit = nullptr;  // the template
    TRichText* MainRichEdit = nullptr; // the filled document
    TQvProvider* qvpro = nullptr;
    TDBManager* dbm = nullptr;
    bool AutoSize = false;
    bool AutoGrow = false;
    bool ShowPrintDialog = false;
    QString PGColumn, PaperSize, PaperSource, PaperOrientation, PrinterName, CustomPaperWidth,
        CustomPaperHeight, NoOfCopy, LeftMargin, RightMargin, TopMargin, BottomMargin, GridTables;
    bool Print = false;
    TPrintReport* PR = nullptr;  // not owned
    QStringList BarCodeFormat;
    QImage ImgBc;
    bool HasBarCode = false, BarCodeFileCreated = false;
    QString BarCodeDataSaveFile;
    bool DosPrint = false;
    QString FormName;
    // The table of barcode blocks of the template (each the lines of one block).
    QList<QStringList> GridList;

    // Barcodes and direct printing.
    void SaveBarCodeFile();
    void PrintToPrinter();

private:
    void Trace(const QString& s) const;
    void LoadColumnDefinitions();
    void SortFrameRowName();
    void SortFrameNameRow();
    Tfieldrec* FindRec(const QString& name, int row) const;
    Tfieldrec* FindRecFrame(int frame, const QString& name, int row) const;
    static QString CutAtWordEnd(const QString& text, int width);
    void SplitIntoNewRow(int frame, int row, const QString& name, int width);
    void SplitIntoNextRow(const QString& name, int row, int width);
    void AddRowValues(int frame, int i, int j);
    void RemoveRow(int frame, int j);
    bool IsDirectiveName(const QString& name) const;
    void ExtractCommands();
    void MoveBlocks();
    bool MoveBlock(const QString& block);
    void LoadPageText(bool firstPass);
    void ExpandTables();
    void MarkTableFields(const QString& rowTemplate);
    void EmitLine();
    bool InPrintedTables(int table) const;
    void SaveTextFile();
    QString TotalCaption(const QString& kind) const;

    int fDocTableId = 0;
    std::unique_ptr<TXDS> QryDocColDef;
    TRichText FOwnRich, FOwnTmp, FOwnMain;
};
