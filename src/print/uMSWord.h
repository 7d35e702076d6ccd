#pragma once
// Word-processor documents of print forms and iview grids, written through the program's own
// Office Open XML layer (qvdocx) in place of an automation server. One object serves one print
// run or one bulk job: a field list of values by name and row, the fill of a template from it
// (fixed pages or auto-grow tables), the print SQLs loaded into it, the iview grid document and
// bulk printing. Printing, PDF conversion and templates in other formats go through
// "soffice --headless" when it is installed; without it they are refused with a message.

#include <QHash>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TDBManager;
class TGeneralFunctions;
class TMarvexEVAL;
class TEVAL;
class TQvProvider;
class TStoreData;
class TStringGridData;
class TXDS;
class TXMLDocument;

namespace uMSWord {

struct TFieldRec {
    QString FieldName; // trimmed, lower case
    int RowNo = 1;
    QString DataType; // type letter, lower case
    QString Value;    // numbers without thousands separators
    int Decimals = 0;
};
using pPrintFieldRec = TFieldRec*;

struct TPrintTable {
    QString Doc;
    int TableNo = 0;
    bool Fixed = true;
    bool Grid = false;
    bool Partial = false;
    bool StartGridInNewPage = false;
    int TotalRow = 0;
    int RowCount = 0;
    int OTotalRow = 0;
    int OERow = 0;
    int SRow = 2;
    int ERow = 0;
    int SCol = 1;
    int ECol = 0;
    QStringList Cols;
    QString TextRows = QStringLiteral(",");
    QString OTextRows = QStringLiteral(",");
};
using pPrintTable = TPrintTable*;

using TOnClearObjects = std::function<void()>;

// Runs "soffice --headless" with an argument list and a private profile; false when it cannot
// start. Tests put a fake program named soffice on PATH.
struct TOfficeRun {
    static QString Program(); // the soffice found on PATH, empty when none
    static QString MissingMessage();
};

class TMSWord {
public:
    TMSWord();
    virtual ~TMSWord();
    TMSWord(const TMSWord&) = delete;
    TMSWord& operator=(const TMSWord&) = delete;

    // --- field list
    void ClearFields();
    void AddToList(const QString& FieldName, int RowNo, const QString& DataType, const QString& Value, int Decimals);
    int FindField(const QString& name, int row) const;
    int GetRowCount(const QString& name) const;
    int GetUsedCount(const QString& name) const;
    QString GetRowValue(const QString& name, int row);
    QString GetTotal(const QString& name, int rows);
    QString GetFieldValue(const QString& name);
    static QString FormatNumber(double x, int decimals);

    void ShowProgress(const QString& s);
    void HideProgress();
    void ClearObjs();
    void QuitWord();

    // --- template fill
    void FillDoc(const QString& DocName, bool PrintMode);
    bool Init(const QString& DocName);
    void MaketableList();
    void ReadPartialGrid(TPrintTable& t, int i);
    bool ReplaceFields();
    bool IsGridField(const QString& name);
    void FillGrid(const QString& name);
    // firstOnPage: the row is the first data row written on its page, which is never put back.
    bool DeleteWrappedRows(int row, int count, bool firstOnPage = false);
    void UndoRowFields();
    bool AllRowsPrinted();
    void NewPage();
    bool EndPrint(bool PrintMode);
    void FillFromStoreData();
    void FillFromGrid();
    int GetDecimals(const QString& name);

    // --- auto-grow fill
    bool ReplaceFieldsAG();
    void FillTable();
    void PrintTotals(bool done);
    void InsertBroughtDownRow(int& r);
    void CopyTableTail();
    void CreateNewPageAg();
    void CreateNewPageAg(bool flag);
    void CreatePageHead();
    void DeleteEmptyRows();
    bool IsRowEmpty(const TPrintTable& t, int row);

    // --- print SQLs
    void LoadPrintSQL(const QString& SQLName, const QString& SQLText);
    void LoadPrintSQLs();
    void SetSQLParams(TXDS& dataset);
    QString ReplaceSQLVars(const QString& text);

    // --- iview grid document
    void CopyIViewToWord();
    // The grid as a document for a mail or a file output: SaveFile + ".doc" (StartPath +
    // TransDesc + ".doc" without a stem), headings, column names and alignments as given, the rest
    // at their defaults. Answers the file written, empty when none was.
    static QString GridDocument(TDBManager* dbm, TStringGridData* SG, const QStringList& heads,
                                const QString& TransDesc, const QStringList& AlignList, const QStringList& ColNames,
                                const QString& SaveFile);

    // --- bulk print
    bool StartBulkPrint(const QString& DocName, bool PrintMode);
    bool DoBulkPrint();
    bool PreviewBulkPrintDoc();
    void EndBulkPrint();
    void LoadExprSet(const QString& Transid, const QString& DocName);

    // The field list in the order values were first added (not owning).
    const std::vector<pPrintFieldRec>& FieldListA() const { return fieldlistA; }
    // Holds a document in progress (the automation server's instance, here the layer's).
    bool WordHeld() const;
    // Print runs started through soffice (argument lists), for the log and the tests.
    const QList<QStringList>& PrintRuns() const { return FPrintRuns; }

    // --- fields read and set by callers
    QString Filename;
    QStringList flist, fnames, totcols;
    pPrintFieldRec FRec = nullptr;
    QString FieldDataType = QStringLiteral("c");
    QString NoCommas;
    QString Doc;
    QString BDCaption, CFCaption;
    QString PrvFile = QStringLiteral("DocPreview");
    int FieldDecimal = 0;
    int PageNo = 0;
    int TableStart = -1;
    int ActiveTableStart = -1;
    int TableCount = 0;
    int TIndex = -1;
    int STIndex = -1;
    int CapCol = -1;
    bool PrintBD = false;
    bool InTable = false;
    bool FileSaved = false;
    bool ToPrinter = false;
    bool AutoQuit = true;
    pPrintTable PrintTable = nullptr;
    TOnClearObjects ClearObjects;
    bool PrintedPageHeadTable = false;
    int TableNumber = 1;
    bool CanCreateGridInNewPage = false;
    QString Errstr;
    TQvProvider* QvProvider = nullptr;
    bool showdetails = false;
    bool AutoSize = false;
    bool AutoGrow = false;
    bool ShowPrintDialog = false;
    bool PreviewReadOnly = false;
    QString PGColumn, PaperSize, PaperSource, PaperOrientation, PrinterName, CustomPaperWidth, CustomPaperHeight,
        NoOfCopy, LeftMargin, RightMargin, TopMargin, BottomMargin;
    QString GridTables;
    QString DefaultDecimals;
    QString StartGridTablesNewPage;
    QString PageHeadTable;
    QString TransDesc;
    TStoreData* SD = nullptr;
    QString SaveFile;
    QString Details;
    TMarvexEVAL* parser = nullptr;
    TDBManager* dbm = nullptr;
    TStringGridData* SG = nullptr;
    QString Querycaption, Head1, Head2, Head3, Foot1, Foot2, Foot3;
    QStringList AlignList;
    bool FromIView = false, ForMail = false;
    QString ValueCol, VarCol, DataTypes;
    QStringList ColNames, ExprSetList;
    TEVAL* tEv = nullptr;
    // The progress display: called with the caption, and with an empty text to hide it.
    std::function<void(const QString&)> pnlProgress;
    std::unique_ptr<TXMLDocument> PrintSQLS;
    QString PrintJobException;
    QString HdrAlign, FtrAlign;
    // The printer a print dialog chose (the ui seam answers it); empty: the default printer.
    std::function<bool(QString& printer)> PrintDialog;

private:
    struct TState;
    TGeneralFunctions& gf() const;
    bool IsService() const;
    QString VarValue(const QString& name);
    void ReadFillSettings();
    void Fail(const QString& routine, const QString& message, bool logWithPrefix);
    void OpenTemplate(const QString& DocName);
    void StartDocumentFromTemplate(bool keepTemplate = false);
    void FillFromParser();
    void PrintDocument();
    void OpenPreview(const QString& file);
    void SetCell(int row, int col, const QString& text);
    QString CellTextAt(int row, int col) const;
    void LogLine(const QString& routine, const QString& message);
    void FlushBulk();
    // The fill of ReplaceFields; the first `given` placeholders it reaches that are no grid
    // fields take these values, already read and traced, in place of their fields' values.
    bool ReplaceFieldsWith(const std::vector<QString>& values, qsizetype given);
    void FailReplaceFields(const std::exception& e);
    void MakeRecordForm();
    // A bulk record by the record form: 1 written, 0 failed (as ReplaceFields fails), -1 when a
    // value does not fit the form (the record is then filled as a tree with the values read).
    int FillRecordByForm(qsizetype& given);

    std::vector<std::unique_ptr<TFieldRec>> fieldlist;
    // Index of fieldlist by name and row, and the number of rows of each name.
    QHash<std::pair<QString, int>, int> FIndex;
    QHash<QString, int> FRows;
    // Uses per name of flist; rebuilt when flist was changed from outside.
    // A count holds for the generation it was made in: a new list starts a generation instead of
    // emptying the table (which a bulk job does once per record).
    struct TUse {
        quint32 Generation = 0;
        int Count = 0;
    };
    mutable QHash<QString, TUse> FUsed;
    mutable quint32 FUseGeneration = 0;
    mutable qsizetype FUsedTotal = 0;
    int UsesOf(const QString& name) const;
    void CountUse(const QString& name, int by) const;
    void NoteUse(const QString& name);
    std::unique_ptr<TFieldRec> TakeRecord(); // a spare record when there is one
    void UndoUse(const QString& name);
    std::vector<pPrintFieldRec> fieldlistA;
    // Records of cleared lists, used again: a bulk job fills and clears the list per record.
    std::vector<std::unique_ptr<TFieldRec>> FSpare;
    std::vector<std::unique_ptr<TPrintTable>> TableList;
    std::unique_ptr<TState> W;
    QList<QStringList> FPrintRuns;
};

} // namespace uMSWord

using uMSWord::TMSWord;
