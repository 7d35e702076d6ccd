#pragma once
// A small spreadsheet layer: the active sheet of an Open XML workbook (.xlsx) read into rows of
// cell texts, rows written to a one-sheet workbook, and comma-separated files written and read
// the way the spreadsheet program writes them (comma between fields; a field holding a comma, a
// quote or a line break between quotes with its quotes doubled; CR LF after every record).
//
// The binary workbook (.xls) is not supported: reading one fails with a message that says so.
// Every writer puts the file beside its target first and moves it into place only when complete,
// so a failure leaves a former target whole. Failures raise EQvError with a plain message.

#include "Format.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <memory>

// Rows of cell texts, from the sheet's first row and first column; an empty cell is an empty
// text. Rows may differ in length: a row ends with its last non-empty cell.
using TSheetRows = QList<QStringList>;

// Reads the workbook's active sheet. Cells become the texts the program shows in its CSV output:
// shared and inline strings as they are, numbers in general form (up to 15 significant digits,
// an exponent written "E+20" for very large or small values), booleans "TRUE" / "FALSE", error
// values as their code ("#DIV/0!"), formulas as their last computed value, and numbers whose
// number format is a date or time format as date text of the process's format settings
// (DateToStr, or DateTimeToStr when there is a time of day); a custom format's own layout is not
// followed.
//
// A workbook is outside input, and a few kilobytes of it can unpack to gigabytes, so the reader
// stops at limits: no part of the package is unpacked beyond MaxPartBytes, and a sheet whose used
// range (its rows times its widest row, which is what the CSV output spans) or whose cells exceed
// MaxCells is refused, as is a shared-string table with more entries than that. Cells are kept
// sparse while the sheet is read, so a far-away cell such as XFD1048576 costs nothing before it
// is refused.
struct TSheetLimits {
    qint64 MaxPartBytes = qint64(512) * 1024 * 1024;
    qint64 MaxCells = 10'000'000;
};
TSheetRows ReadXlsxActiveSheet(const QString& fileName, const TSheetLimits& limits = TSheetLimits());
// The sheet at a 0-based index in workbook order, read as the active sheet is.
TSheetRows ReadXlsxSheet(const QString& fileName, int index, const TSheetLimits& limits = TSheetLimits());
// The names of the workbook's sheets in workbook order.
QStringList XlsxSheetNames(const QString& fileName, const TSheetLimits& limits = TSheetLimits());

// Receives one line of the writer's trace.
using TSheetTrace = std::function<void(const QString& line)>;

// The columns a caller knows as numeric, for WriteXlsx: the texts of their value rows are the
// numbers as the display shows them, with its decimal mark and digit grouping.
struct TSheetNumbers {
    QList<bool> NumericColumns; // by column of the rows; a column not listed is not numeric
    QList<bool> ValueRows;      // by row: true for a row of values (not a heading, caption or total)
    QString DecimalMark = QStringLiteral(".");
    QString GroupMark = QStringLiteral(","); // empty: the display groups no digits
    // By row and column, the number of a field known as one whatever its text (a report's field
    // of a number kind): a number cell of that value, its format showing the text's decimals and
    // grouping where the text reads as the display writes a number, else the general format.
    QList<QList<std::optional<double>>> CellValues;
    // The columns a caller knows as dates: in a value row a field that reads as the display
    // writes a date (DateMarks' short date, with its time where the text has one) becomes a
    // date cell whose number format shows the date as the display does, so that the column
    // sorts and filters as dates; any other field is written by the rules above.
    QList<bool> DateColumns;
    TFormatSettings DateMarks;
};

// Writes the rows to a new workbook with one sheet. A field whose text is a number in its general
// form (formatting the number again gives the same text, as "12", "-3.5", "1E+20") becomes a
// number cell, every other non-empty field a text cell, so reading the workbook back gives the
// same texts. sheetName is made valid for the program (no []:*?/\ and no control characters, at
// most 31 UTF-16 units and never half a surrogate pair, "Sheet1" when empty).
//
// With numbers, a field of a numeric column in a value row is read as the display writes a number
// (a "-", digits with the group mark between them, the decimal mark and digits: "1.234,50" with
// the mark "," and the grouping "."): it becomes a number cell whose number format shows the
// field's decimals, and its grouping when the field has one, so the spreadsheet shows the text
// while a sum adds the numbers. A field that does not read so (a blank, a dash) is written by the
// rule above, as is every field of the other columns and rows.
//
// A text longer than a cell holds (32,767 UTF-16 units, as the format counts them) is cut there,
// never inside a surrogate pair, and the rest of the workbook is written; trace gets one line
// naming the sheet, row and column of each cut cell. A text that holds "_xHHHH_" literally is
// written so that a reader reads it as it is (not as the character HHHH); each such literal
// takes seven characters of the library's count, so a long text holding many of them is cut a
// little earlier. A lone surrogate is written as U+FFFD. U+0000, U+FFFE and U+FFFF, which no
// workbook can hold, are left out of texts and of the sheet name; trace then gets one line for the
// file (how many, and the first cell) and one for a sheet name that lost any of them or a control
// character. The styled writer below writes its texts the same way.
void WriteXlsx(const QString& fileName, const TSheetRows& rows, const QString& sheetName = QString(),
               const TSheetTrace& trace = {}, const TSheetNumbers& numbers = {});

// A workbook of one sheet written row by row with fonts, fills and column widths. Rows must come
// in ascending order (the sheet is streamed to the file). Every cell is a text cell. The file is
// written beside its target and moved into place by Close; a writer destroyed without a successful
// Close leaves no file and a former target whole. Failures raise EQvError.
struct TSheetStyle {
    QString FontName = QStringLiteral("Calibri");
    double FontSize = 11;
    bool Bold = false;
    quint32 FontColor = 0; // 0xRRGGBB
    bool HasFill = false;
    quint32 FillColor = 0xFFFFFF; // 0xRRGGBB, used with HasFill
};

class TStyledSheetWriter {
public:
    // trace gets the lines WriteXlsx writes for characters left out, once the workbook is closed.
    TStyledSheetWriter(const QString& fileName, const QString& sheetName, const TSheetTrace& trace = {});
    ~TStyledSheetWriter();
    TStyledSheetWriter(const TStyledSheetWriter&) = delete;
    TStyledSheetWriter& operator=(const TStyledSheetWriter&) = delete;

    // A style for the cells and columns of this workbook; the handle is its index.
    int AddStyle(const TSheetStyle& style);
    // Width (in characters) and style of one column (0-based), before any row is written.
    void SetColumn(int col, double width, int style);
    // A text cell (0-based row and column); style -1 leaves the cell unstyled. A text longer than
    // a cell holds (32,767 UTF-16 units) is cut there, never inside a surrogate pair; texts are
    // written as WriteXlsx writes them.
    void WriteText(int row, int col, const QString& text, int style);
    // An empty cell that carries a style (a fill without a value).
    void WriteBlank(int row, int col, int style);
    // Saves the workbook and moves it onto the target.
    void Close();

private:
    struct TImpl;
    std::unique_ptr<TImpl> Impl;
};

// The character set of a comma-separated file.
enum class TCsvEncoding {
    Ansi, // Windows-1252, as the program writes plain CSV; a character without a byte becomes '?'
    Utf8  // UTF-8 with a byte order mark, as the program writes its UTF-8 CSV
};

// The CSV text of the rows; every row is written as wide as the widest row, as the program
// writes the sheet's used range. U+0000 is left out, and in the Windows-1252 file U+0081,
// U+008D, U+008F, U+0090 and U+009D too (see TextForFiles.h).
QByteArray CsvBytes(const TSheetRows& rows, TCsvEncoding encoding = TCsvEncoding::Ansi);
// Writes the CSV text as the whole file: a new file beside it replaces the name, so a link at the
// name is replaced itself and its target is never written.
void WriteCsv(const QString& fileName, const TSheetRows& rows, TCsvEncoding encoding = TCsvEncoding::Ansi);

// Parses CSV text: records end at CR LF, LF or CR outside quotes; a line break at the very end
// does not start another record. Text with a UTF-8 byte order mark, or that is valid UTF-8 with
// characters beyond ASCII, is read as UTF-8, other text as Windows-1252.
TSheetRows ParseCsv(const QByteArray& bytes);
TSheetRows ReadCsv(const QString& fileName);

// The general form of a number as the program shows it in CSV.
QString SheetNumberText(double value);
