// The spreadsheet layer: rows through an .xlsx workbook and back, the CSV text as the spreadsheet
// program writes it and its parsing, workbooks written by other programs (shared strings, runs,
// booleans, dates, gaps, the active sheet), and the failures of files that are no workbook.

#include "QStringPrint.h"
#include "Spreadsheet.h"
#include "Cp1252.h"

#include "Errors.h"
#include "Format.h"
#include "IndependentReaders.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <zip.h>

#include <map>
#include <ostream>
#include <string>
#include <tuple>

// gtest finds PrintTo by argument-dependent lookup, so it has to stand in the namespace of
// QByteArray, which these macros open when Qt is built with one. It shows line ends as \r and \n,
// working on a copy because replace changes the array in place.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << '"' << QByteArray(bytes).replace("\r", "\\r").replace("\n", "\\n").toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// A file that cannot be opened gives a marker text, so that a missing file does not compare equal
// to an empty one.
QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The destructor of f flushes and closes the file, so the bytes are on disk when this returns.
// ASSERT_TRUE leaves just this helper, not the calling test.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A zip package of the given parts, as another program would write a workbook.
void WritePackage(const QString& path, const std::map<std::string, std::string>& parts)
{
    int code = 0;
    // ZIP_TRUNCATE discards a package already at the path. Tests write several packages to one
    // path and would otherwise mix their parts.
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, text] : parts) {
        // The last argument 0 tells libzip not to free the buffer. The text is not copied either,
        // so parts must live until zip_close below.
        zip_source_t* src = zip_source_buffer(z, text.data(), text.size(), 0);
        ASSERT_NE(src, nullptr);
        // After a successful add the archive owns src, so it is not freed here.
        ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE), 0);
    }
    // Compression and writing happen in zip_close; before it the file does not hold the new parts.
    ASSERT_EQ(zip_close(z), 0);
}

// One part of a package.
QByteArray PackagePart(const QString& path, const char* name)
{
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    // Failures come back as marker texts, so a contains check on the part fails and prints the
    // marker.
    if (!z)
        return "<no package>";
    QByteArray out;
    if (zip_file_t* f = zip_fopen(z, name, 0)) {
        char buf[4096];
        zip_int64_t n;
        // zip_fread gives 0 at the end and a negative number on an error, and both end the loop.
        while ((n = zip_fread(f, buf, sizeof buf)) > 0)
            out.append(buf, static_cast<qsizetype>(n));
        zip_fclose(f);
    } else {
        out = "<no part>";
    }
    // Closes the archive without writing anything, which suits a package opened for reading.
    zip_discard(z);
    return out;
}

// Runs f and returns the message of the EQvError it throws, so that a test can compare the full
// wording. An exception of another type passes through and fails the test, and a call that
// succeeds gives a marker no real message equals.
QString FailureOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EQvError& e) {
        return e.Message();
    }
    return QStringLiteral("<no failure>");
}

// Rows that try the quoting, the character sets, numbers and texts that only look like numbers,
// empty cells, gaps and empty rows.
const TSheetRows kMixedRows = {
    {"Name", "Amount", "Note"},
    {"Smith, John", "12", "said \"hi\""},
    {"two\nlines", "-3.5", "cr lf\r\ninside"},
    {QString::fromUtf8("Zoë €5 日本語 😀"), "0.1", "1E+20"},
    {"007", "1.50", "+5", " 12", "1e5"},
    {"", "", "c"},
    {},
    {"", "b"},
    {"\"quoted\"", ",", "\""},
    {"trailing  ", "  leading", "TRUE"},
};

// gtest builds a new fixture object for each test, so every test gets an empty directory of its
// own. QTemporaryDir removes it with its files when the fixture is destroyed.
class SpreadsheetFiles : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return Dir.filePath(name); }
    // Hidden files are listed too, so a temporary file left behind by a writer shows up under a
    // dotted name as well. Sorting by name makes the list comparable.
    QStringList Names() const { return QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    QTemporaryDir Dir;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Workbooks written here

TEST_F(SpreadsheetFiles, RowsComeBackFromTheWorkbookAsWritten)
{
    const QString book = Path("book.xlsx");
    WriteXlsx(book, kMixedRows, "data");
    // The comparison covers the empty row in the middle and the leading empty cells, so gaps must
    // return in their places. Texts such as "007" must come back unchanged although they look like
    // numbers.
    EXPECT_EQ(ReadXlsxActiveSheet(book), kMixedRows);
    EXPECT_EQ(Names(), QStringList{"book.xlsx"}); // no partial file left beside it
}

TEST_F(SpreadsheetFiles, NumbersInTheirGeneralFormBecomeNumberCells)
{
    const QString book = Path("book.xlsx");
    // "12", "-3.5" and "1E+20" are what the number itself would print, so storing them as numbers
    // loses nothing. "007" and "1.50" would come back as 7 and 1.5 and must therefore stay texts.
    WriteXlsx(book, {{"12", "007", "-3.5", "1.50", "1E+20", "x"}});
    const QByteArray sheet = PackagePart(book, "xl/worksheets/sheet1.xml");
    EXPECT_TRUE(sheet.contains("<c r=\"A1\"><v>12</v></c>")) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains("<c r=\"C1\"><v>-3.5</v></c>")) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains("<c r=\"E1\"><v>1E+20</v></c>")) << sheet.toStdString();
    EXPECT_FALSE(sheet.contains("<v>7</v>")) << sheet.toStdString();
    EXPECT_FALSE(sheet.contains("<v>1.5</v>")) << sheet.toStdString();
}

// A column the caller names numeric takes the display's texts of its value rows as the numbers
// they show, under either pair of marks: openpyxl reads number cells whose number formats show the
// same decimals and grouping, LibreOffice sums them, and what does not read as a number (a dash,
// a blank, a text) stays as it was, as do headings and totals and the other columns.
TEST_F(SpreadsheetFiles, NumericColumnsOfValueRowsBecomeNumberCellsThatShowTheirText)
{
    struct Case {
        const char* Decimal;
        const char* Group;
        QStringList Amounts; // the value rows' texts: 2.25, 1234.5, -0.13, 1234, a dash, a blank, "12 kg"
        const char* Total;
    };
    // Both rows describe the same amounts under swapped marks. "1,234" is 1234 in the first, and
    // "1.234" is 1234 in the second, so one table of expected cells serves both.
    const std::vector<Case> cases = {
        {".", ",", {"2.25", "1,234.50", "-0.13", "1,234", "-", " ", "12 kg"}, "2,470.62"},
        {",", ".", {"2,25", "1.234,50", "-0,13", "1.234", "-", " ", "12 kg"}, "2.470,62"},
    };
    // The cells are judged by openpyxl, so without it the test is skipped rather than passed.
    const QString missing = readers::MissingReader("openpyxl");
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Decimal);
        TSheetRows rows = {{"Item", "Amount", "Code"}};
        // The third column holds "1.50" in every value row but is not named numeric, which makes
        // it the control for the column next to it.
        for (const QString& a : c.Amounts)
            rows << QStringList{"i", a, "1.50"};
        rows << QStringList{"Total", c.Total};
        TSheetNumbers numbers;
        numbers.DecimalMark = c.Decimal;
        numbers.GroupMark = c.Group;
        numbers.NumericColumns = {false, true, false};
        // One flag for each row: the heading and the total are false, the seven amounts between
        // them true. The total therefore stays a text although its column is numeric.
        numbers.ValueRows = {false, true, true, true, true, true, true, true, false};
        const QString book = Path("numbers.xlsx");
        // The empty braces stand in the place of the trace callback, which this test does not use.
        WriteXlsx(book, rows, "n", {}, numbers);
        bool ok = false;
        const QString read = readers::OpenpyxlCells(book, &ok);
        ASSERT_TRUE(ok) << read.toStdString();
        const QJsonArray sheet = QJsonDocument::fromJson(read.toUtf8()).array();
        // One heading, seven value rows and one total make 9. The ASSERT protects the indexing by
        // row below.
        ASSERT_EQ(sheet.size(), 9) << read.toStdString();
        // A cell is read as three values: its type, its value and its number format. Rows and
        // columns count from 0 here.
        const auto cell = [&](int r, int col) { return sheet[r].toArray()[col].toArray(); };
        struct Want {
            int Row;
            const char* Type;
            QJsonValue Value;
            const char* Format;
        };
        // The format is derived from the text: two decimals give "0.00", and a group mark adds the
        // grouping, so "1,234" becomes 1234 with "#,##0". Texts that are no number keep type "s"
        // and the format "General".
        const std::vector<Want> want = {
            {0, "s", "Amount", "General"},  {1, "n", 2.25, "0.00"},       {2, "n", 1234.5, "#,##0.00"},
            {3, "n", -0.13, "0.00"},        {4, "n", 1234, "#,##0"},      {5, "s", "-", "General"},
            {6, "s", " ", "General"},       {7, "s", "12 kg", "General"}, {8, "s", c.Total, "General"},
        };
        for (const Want& w : want) {
            EXPECT_EQ(cell(w.Row, 1)[0].toString(), w.Type) << "row " << w.Row + 1;
            EXPECT_EQ(cell(w.Row, 1)[1], w.Value) << "row " << w.Row + 1;
            EXPECT_EQ(cell(w.Row, 1)[2].toString(), w.Format) << "row " << w.Row + 1;
        }
        // The column not named numeric keeps today's rule: "1.50" is no number's general form.
        EXPECT_EQ(cell(1, 2)[0].toString(), "s");
        // 2.25 + 1234.5 - 0.13 + 1234 is 2470.62; the dash, the blank and "12 kg" in the range add
        // nothing. If the amounts had stayed texts the sum would differ.
        bool summed = false;
        const QString sum = readers::LibreOfficeSum(book, "B2:B8", Dir.path(), &summed);
        if (summed)
            EXPECT_EQ(sum, "2470.62");
        else if (!qgetenv("QV_OFFICE_SMOKE").isEmpty())
            ADD_FAILURE() << sum.toStdString();
    }
}

TEST_F(SpreadsheetFiles, SheetNameIsMadeValid)
{
    const QString book = Path("book.xlsx");
    WriteXlsx(book, {{"a"}}, "a/b[c]:d*e?f\\g and a name longer than that");
    const QByteArray wb = PackagePart(book, "xl/workbook.xml");
    EXPECT_TRUE(wb.contains("name=\"a_b_c__d_e_f_g and a name longe\"")) << wb.toStdString();
    // An empty name is replaced by "Sheet1".
    WriteXlsx(book, {{"a"}}, "");
    EXPECT_TRUE(PackagePart(book, "xl/workbook.xml").contains("name=\"Sheet1\""));
}

TEST_F(SpreadsheetFiles, FailedWriteLeavesTheFormerWorkbookWhole)
{
    const QString book = Path("book.xlsx");
    WriteXlsx(book, {{"old"}});
    // The bytes are kept so that the later comparison covers the whole package and not just its
    // cells.
    const QByteArray before = ReadBytes(book);
    QStringList tooWide;
    // 16385 cells are one more than the 16384 columns a sheet holds, so the write must fail.
    for (int i = 0; i < 16385; ++i)
        tooWide << "x";
    EXPECT_EQ(FailureOf([&] { WriteXlsx(book, {tooWide}); }),
              "Cannot write the workbook " + book + ": a sheet holds at most 16384 columns.");
    EXPECT_EQ(ReadBytes(book), before);
    // The listing shows that the failed write left no partial file beside the old workbook.
    EXPECT_EQ(Names(), QStringList{"book.xlsx"});
}

// ---------------------------------------------------------------------------------------------
// Texts a cell or a sheet name cannot hold as they are

namespace {

// One character outside the 16-bit range, so it takes two UTF-16 units; the cutting tests use it
// as the pair that must not be split.
const QString kEmoji = QString::fromUtf8("😀");

// openpyxl's reading of the workbook: the sheet names and the active sheet's cell texts (an
// empty cell as ""); fails the test when openpyxl refused the file.
std::pair<QStringList, TSheetRows> ReadByOpenpyxl(const QString& book)
{
    bool ok = false;
    const QString out = readers::OpenpyxlRead(book, &ok);
    // EXPECT_TRUE because ASSERT cannot be used in a function that returns a value. After a
    // failure the unparsable output gives an empty object and the function returns empty lists.
    EXPECT_TRUE(ok) << "openpyxl refused " << book.toStdString() << ": " << out.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(out.toUtf8()).object();
    QStringList names;
    for (const QJsonValue v : o.value("sheets").toArray())
        names << v.toString();
    TSheetRows rows;
    for (const QJsonValue r : o.value("active").toArray()) {
        QStringList row;
        for (const QJsonValue c : r.toArray())
            row << c.toString();
        // Trailing empty cells are dropped so that the rows take the shape ReadXlsxActiveSheet
        // gives, and both readings can be compared with the same expected rows.
        while (!row.isEmpty() && row.last().isEmpty())
            row.removeLast();
        rows << row;
    }
    return {names, rows};
}

// Skips (or, with QV_OFFICE_SMOKE, fails) a test whose reader the machine lacks.
#define NEEDS_READER(module)                                                                      \
    do {                                                                                          \
        const QString missing = readers::MissingReader(module);                                  \
        if (!missing.isEmpty()) {                                                                 \
            if (!qgetenv("QV_OFFICE_SMOKE").isEmpty())                                            \
                FAIL() << missing.toStdString();                                                  \
            GTEST_SKIP() << missing.toStdString();                                                \
        }                                                                                         \
    } while (0)

// Long texts: ASCII beyond the limit, two-byte letters below it (which the byte count cut), and
// texts whose surrogate pair stands across the limit.
const QString kLongAscii = QString(40000, u'x');
// 32000 letters are 64000 bytes in UTF-8 but fewer than 32767 units, so the text must be kept
// whole.
const QString kTwoByte = QString(32000, QChar(0x00E4));
// The emoji takes units 32767 and 32768, counted from 1. A plain cut at 32767 would keep its first
// half, so the text must end after the 32766 letters.
const QString kPairAcross = QString(32766, u'a') + kEmoji + "b";
// 20000 letters and 7000 pairs make 34000 units, with pairs on both sides of the limit.
const QString kPairsOnly = QString(20000, u'z') + QString(kEmoji).repeated(7000);

// The texts the writers give for them.
const QString kPairAcrossCut = QString(32766, u'a');
// 20000 + 2 * 6383 = 32766 units; one more pair would make 32768, which is above 32767.
const QString kPairsOnlyCut = QString(20000, u'z') + QString(kEmoji).repeated(6383);

// Texts that hold the escape form literally, control characters the form stands for, and lone
// surrogates.
const QStringList kEscapeTexts = {
    "a_x000B_b",
    "_x000B_x000C_",
    "_x005F_",
    QString("real") + QChar(0x0B) + "tab\tbreak\nend",
    "_x12G4_ _x00_ _X000B_ x000B_",
};

} // namespace

TEST_F(SpreadsheetFiles, ALongTextIsCutWhereACellEndsAndTheRestWritten)
{
    const QString book = Path("book.xlsx");
    QStringList lines;
    // The callback collects the trace lines, one for each cell that was cut.
    WriteXlsx(book, {{"head", kLongAscii}, {kTwoByte, "after"}, {kPairAcross}, {kPairsOnly}}, "Memo",
              [&](const QString& line) { lines << line; });
    const TSheetRows want = {{"head", QString(32767, u'x')}, {kTwoByte, "after"}, {kPairAcrossCut}, {kPairsOnlyCut}};
    EXPECT_EQ(ReadXlsxActiveSheet(book), want);
    // Four long texts are written but kTwoByte fits, so there are three lines. The ASSERT protects
    // the indexing below.
    ASSERT_EQ(lines.size(), 3) << lines.join("\n").toStdString();
    EXPECT_TRUE(lines[0].contains("row 1, column 2 (B1) of the sheet \"Memo\"")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains("row 3, column 1 (A3)")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains("row 4, column 1 (A4)")) << lines[2].toStdString();
    EXPECT_TRUE(lines[0].contains(book)) << lines[0].toStdString();

    // The styled writer must cut at the same places. Its rows and columns count from 0, while the
    // positions in the trace lines count from 1.
    TStyledSheetWriter w(Path("styled.xlsx"), "Memo");
    w.WriteText(0, 0, kLongAscii, -1);
    w.WriteText(1, 0, kTwoByte, -1);
    w.WriteText(2, 0, kPairAcross, -1);
    w.WriteText(3, 0, kPairsOnly, -1);
    // The workbook is closed before it is read back, here and in the tests below.
    w.Close();
    EXPECT_EQ(ReadXlsxActiveSheet(Path("styled.xlsx")),
              (TSheetRows{{QString(32767, u'x')}, {kTwoByte}, {kPairAcrossCut}, {kPairsOnlyCut}}));
}

TEST_F(SpreadsheetFiles, ALongTextReadsBackInAnotherProgramAsCut)
{
    // The macro returns from the test body, so it has to stand here and not in a helper.
    NEEDS_READER("openpyxl");
    const QString book = Path("book.xlsx");
    WriteXlsx(book, {{"head", kLongAscii}, {kTwoByte, "after"}, {kPairAcross}});
    // Reading with a second program shows that the cut is in the file itself and not made by the
    // reader of this layer.
    const auto [names, rows] = ReadByOpenpyxl(book);
    EXPECT_EQ(rows, (TSheetRows{{"head", QString(32767, u'x')}, {kTwoByte, "after"}, {kPairAcrossCut}}));
}

TEST_F(SpreadsheetFiles, SheetNamesLoseControlCharactersAndNoPairIsSplit)
{
    struct Case {
        QString Given, Written;
    };
    // Names hold at most 31 units. With 30 letters the pair would reach 32 and is dropped whole;
    // with 29 it ends exactly at 31 and stays. A name of nothing but control characters is left
    // empty and falls back to "Sheet1", while a lone half becomes U+FFFD.
    const std::vector<Case> cases = {
        {QString("Sales") + QChar(0x01) + "\tQ1" + QChar(0x0B) + QChar(0x7F) + QChar(0x85), "SalesQ1"},
        {QString(30, u'n') + kEmoji + "tail", QString(30, u'n')},
        {QString(29, u'n') + kEmoji + "tail", QString(29, u'n') + kEmoji},
        {QString("lone") + QChar(0xD800) + "half", QString("lone") + QChar(QChar::ReplacementCharacter) + "half"},
        {QString(QChar(0x07)) + QChar(0x1B), "Sheet1"},
    };
    for (const Case& c : cases) {
        const QString book = Path("names.xlsx");
        QStringList lines;
        WriteXlsx(book, {{"a"}}, c.Given, [&](const QString& line) { lines << line; });
        EXPECT_EQ(XlsxSheetNames(book), QStringList{c.Written}) << c.Written.toStdString();
        // A control character left out is traced as U+0000 is; a cut name or a lone half is not.
        const bool controls = c.Given.contains(QChar(0x01)) || c.Given.contains(QChar(0x07));
        // Just the first and last cases hold control characters, and the several characters of one
        // name share a single line.
        EXPECT_EQ(lines.size(), controls ? 1 : 0) << lines.join("\n").toStdString();
        if (controls)
            EXPECT_EQ(lines.value(0), "WriteXlsx: the sheet name of " + book + " held characters (control characters, "
                                      "U+FFFE or U+FFFF, which a sheet name cannot hold); they were left out, the sheet is \""
                                      + c.Written + "\"");
        // The styled writer goes through the same cases and must arrive at the same name.
        TStyledSheetWriter w(Path("styled.xlsx"), c.Given);
        w.WriteText(0, 0, "a", -1);
        w.Close();
        EXPECT_EQ(XlsxSheetNames(Path("styled.xlsx")), QStringList{c.Written}) << c.Written.toStdString();
        // Here openpyxl is an additional check, so its absence skips this part and not the whole
        // test.
        if (readers::MissingReader("openpyxl").isEmpty()) {
            EXPECT_EQ(ReadByOpenpyxl(book).first, QStringList{c.Written});
        }
    }
}

TEST_F(SpreadsheetFiles, EscapeFormsAndLoneSurrogatesReadBackAsWritten)
{
    const QString book = Path("book.xlsx");
    QStringList row = kEscapeTexts;
    // A low half followed by a space and a high half at the very end: neither has a partner, so
    // both must become U+FFFD.
    row << QString("half ") + QChar(0xDC00) + " and " + QChar(0xD83D);
    // The five escape texts and the text with the lone halves go into one row, so the checks below
    // find the last one at index 5.
    WriteXlsx(book, {row});
    QStringList want = kEscapeTexts;
    const QString fffd(QChar(QChar::ReplacementCharacter));
    want << "half " + fffd + " and " + fffd;
    EXPECT_EQ(ReadXlsxActiveSheet(book), TSheetRows{want});
    const QByteArray sheet = PackagePart(book, "xl/worksheets/sheet1.xml");
    // The bytes themselves, as any reader meets them.
    EXPECT_TRUE(sheet.contains("<t>a_x005F_x000B_b</t>")) << sheet.toStdString();
    // The underscore that opens a form is itself written as "_x005F_". The one in the middle
    // closes the first form and opens the second, so it is escaped too, while the last opens
    // nothing and stays.
    EXPECT_TRUE(sheet.contains("<t>_x005F_x000B_x005F_x000C_</t>")) << sheet.toStdString();
    // The escape for the underscore is escaped by the same rule; otherwise a reader would turn
    // this text into a single underscore.
    EXPECT_TRUE(sheet.contains("<t>_x005F_x005F_</t>")) << sheet.toStdString();
    // XML 1.0 cannot hold U+000B, so the character is written as its form. The tab after it is
    // allowed and stays as it is.
    EXPECT_TRUE(sheet.contains("real_x000B_tab")) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains("half \xEF\xBF\xBD and \xEF\xBF\xBD")) << sheet.toStdString();

    TStyledSheetWriter w(Path("styled.xlsx"), "s");
    for (int c = 0; c < row.size(); ++c)
        w.WriteText(0, c, row[c], -1);
    w.Close();
    EXPECT_EQ(ReadXlsxActiveSheet(Path("styled.xlsx")), TSheetRows{want});

    if (readers::MissingReader("openpyxl").isEmpty()) {
        // openpyxl leaves every "_xHHHH_" as it stands; it reads the escaped forms back with
        // their "_x005F_", which says the literal was escaped, and the control character as
        // its form.
        const TSheetRows other = ReadByOpenpyxl(book).second;
        // One row was written, and the ASSERT keeps other[0] valid.
        ASSERT_EQ(other.size(), 1);
        EXPECT_EQ(other[0].value(0), "a_x005F_x000B_b");
        EXPECT_EQ(other[0].value(5), "half " + fffd + " and " + fffd);
    }
}

// U+0000, U+FFFE and U+FFFF (which a database can hand over) have no form in a workbook: they are
// left out of the cell and of the sheet name, every other cell of the sheet is written, and one
// line for the file says so.
TEST_F(SpreadsheetFiles, CharactersNoWorkbookHoldsAreLeftOutAndTheRestOfTheSheetWritten)
{
    const QChar nul(0), fffe(0xFFFE), ffff(0xFFFF);
    // Four characters are to be dropped: one in the second cell, one in the third and two in the
    // fourth. The first stands in column 2, which is the position the trace line must give.
    const QStringList given = {"before", QString("a") + fffe + "b", QString("c") + ffff + "d",
                               QString("e") + nul + "f" + nul, "after"};
    const QStringList want = {"before", "ab", "cd", "ef", "after"};
    const QString sheetName = QString("Sa") + ffff + "les" + fffe + nul;
    // Both writers run through the same input and must give the same cells, name and trace lines.
    for (const bool styled : {false, true}) {
        const QString book = Path(styled ? "styled.xlsx" : "book.xlsx");
        // Declared before the writer, because the callback holds a reference to it for as long as
        // the writer lives.
        QStringList lines;
        const auto trace = [&](const QString& line) { lines << line; };
        if (styled) {
            TStyledSheetWriter w(book, sheetName, trace);
            for (int c = 0; c < given.size(); ++c)
                w.WriteText(0, c, given[c], -1);
            // A row after the affected one shows that writing goes on.
            w.WriteText(1, 0, "next row", -1);
            w.Close();
        } else {
            WriteXlsx(book, {given, {"next row"}}, sheetName, trace);
        }
        EXPECT_EQ(ReadXlsxActiveSheet(book), (TSheetRows{want, {"next row"}})) << styled;
        EXPECT_EQ(XlsxSheetNames(book), QStringList{"Sales"}) << styled;
        const QByteArray sheet = PackagePart(book, "xl/worksheets/sheet1.xml");
        // These are the UTF-8 bytes of U+FFFE and U+FFFF. They differ in the last byte from U+FFFD
        // (EF BF BD), which would be allowed.
        EXPECT_FALSE(sheet.contains("\xEF\xBF\xBE") || sheet.contains("\xEF\xBF\xBF")) << styled;
        // One line for the sheet name, one for the cells: how many were left out and where the first was.
        ASSERT_EQ(lines.size(), 2) << lines.join("\n").toStdString();
        EXPECT_TRUE(lines[0].contains("sheet name of " + book)) << lines[0].toStdString();
        EXPECT_TRUE(lines[1].contains("4 characters (U+0000, U+FFFE or U+FFFF, which a workbook cannot hold) were "
                                      "left out of the sheet \"Sales\" in " + book + ", the first in row 1, column 2 (B1)"))
            << lines[1].toStdString();
        if (readers::MissingReader("openpyxl").isEmpty()) {
            const auto [names, rows] = ReadByOpenpyxl(book);
            EXPECT_EQ(names, QStringList{"Sales"});
            EXPECT_EQ(rows, (TSheetRows{want, {"next row"}})) << styled;
        }
    }
    // A sheet without such characters has no line.
    QStringList lines;
    // The callback is given here as well, so an empty list means that nothing was reported and not
    // that nothing was listening.
    WriteXlsx(Path("plain.xlsx"), {{"plain"}}, "Plain", [&](const QString& line) { lines << line; });
    EXPECT_TRUE(lines.isEmpty()) << lines.join("\n").toStdString();
}

// One character left out is counted as one.
TEST_F(SpreadsheetFiles, OneCharacterLeftOutIsTracedInTheSingular)
{
    QStringList lines;
    const QString book = Path("one.xlsx");
    // The comparison takes the whole line, because the wording changes in two places with the
    // count: "character" and "was".
    WriteXlsx(book, {{"x", QString("a") + QChar(0)}}, "One", [&](const QString& line) { lines << line; });
    EXPECT_EQ(lines, QStringList({"WriteXlsx: 1 character (U+0000, U+FFFE or U+FFFF, which a workbook cannot hold) was "
                                  "left out of the sheet \"One\" in " + book + ", the first in row 1, column 2 (B1)"}));
}

// ---------------------------------------------------------------------------------------------
// CSV

TEST(Csv, WrittenAsTheSpreadsheetProgramWritesIt)
{
    const TSheetRows rows = {
        {"a", "b,c", "say \"x\""},
        {"line\nbreak", "", "cr\rhere"},
        {QString::fromUtf8("é€"), QString::fromUtf8("日")},
        {},
        {"", "", "", "wide"},
    };
    // The widest row has four fields, so shorter rows are filled up to three commas and the empty
    // row becomes ",,,". Fields with a comma, a quote, a line feed or a carriage return are
    // quoted. Without an encoding argument the bytes are Windows-1252, where 日 has no place and
    // becomes "?".
    EXPECT_EQ(CsvBytes(rows),
              QByteArray("a,\"b,c\",\"say \"\"x\"\"\",\r\n"
                         "\"line\nbreak\",,\"cr\rhere\",\r\n"
                         "\xE9\x80,?,,\r\n"
                         ",,,\r\n"
                         ",,,wide\r\n"));
    // UTF-8 output starts with the byte order mark EF BB BF.
    EXPECT_EQ(CsvBytes({{QString::fromUtf8("é")}}, TCsvEncoding::Utf8), QByteArray("\xEF\xBB\xBF\xC3\xA9\r\n"));
    // Half a surrogate pair is the replacement character in UTF-8, "?" in Windows-1252.
    EXPECT_EQ(CsvBytes({{QString("a") + QChar(0xD800)}}, TCsvEncoding::Utf8), QByteArray("\xEF\xBB\xBF" "a\xEF\xBF\xBD\r\n"));
    EXPECT_EQ(CsvBytes({{QString("a") + QChar(0xD800)}}), QByteArray("a?\r\n"));
    // No rows give no bytes, not even a line end.
    EXPECT_EQ(CsvBytes({}), QByteArray());
}

// A workbook whose texts hold the C1 controls of the five bytes Windows-1252 leaves undefined
// (XML holds them) converted to a Windows-1252 CSV, as the import and the evaluator convert one:
// they are left out, so iconv and Python's cp1252 read the file, and the rest of each text stays.
// U+0000 of the rows (MariaDB stores it) is left out of both CSV files.
TEST_F(SpreadsheetFiles, CsvFilesLeaveOutWhatTheirReadersRefuse)
{
    const QString undefined = QString(QChar(0x81)) + QChar(0x8D) + QChar(0x8F) + QChar(0x90) + QChar(0x9D);
    const QString book = Path("c1.xlsx"), csv = Path("c1.csv");
    // The second cell ends with two characters close to one byte: U+008A is a control, and U+0160
    // is the letter that Windows-1252 puts at 0x8A.
    WriteXlsx(book, {{"a" + undefined + "b", QString::fromUtf8("Zoë € ") + QChar(0x8A) + QChar(0x0160)}});
    WriteCsv(csv, ReadXlsxActiveSheet(book), TCsvEncoding::Ansi);
    const QByteArray ansi = ReadBytes(csv);
    // U+008A comes out as "?" and U+0160 as 0x8A. Dropping is limited to the five undefined bytes,
    // because 0x8A has a meaning that the control must not take over.
    EXPECT_EQ(ansi, QByteArray("ab,Zo\xEB \x80 ?\x8A\r\n"));
    EXPECT_EQ(readers::Cp1252Problems(ansi), "");
    // The codec itself still keeps them byte for byte.
    EXPECT_EQ(ToCp1252(undefined), QByteArray("\x81\x8D\x8F\x90\x9D"));

    const QChar nul(0);
    const TSheetRows rows = {{QString("e") + nul + "f" + nul, QString(nul) + "g" + undefined}};
    EXPECT_EQ(CsvBytes(rows, TCsvEncoding::Ansi), QByteArray("ef,g\r\n"));
    // UTF-8 has a form for the C1 controls, two bytes each such as C2 81, so they are kept here
    // and just U+0000 is dropped.
    EXPECT_EQ(CsvBytes(rows, TCsvEncoding::Utf8), QByteArray("\xEF\xBB\xBF" "ef,g\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D\r\n"));
    EXPECT_EQ(readers::Cp1252Problems(CsvBytes(rows, TCsvEncoding::Ansi)), "");
}

// The widest row of kMixedRows has five fields, so its empty row is written as four commas; the
// parser drops trailing empty fields and gives back an empty row.
TEST(Csv, RowsComeBackFromTheirText)
{
    // Rows end with their last non-empty field, as the reader of a workbook gives them.
    EXPECT_EQ(ParseCsv(CsvBytes(kMixedRows, TCsvEncoding::Utf8)), kMixedRows);
    // Written as Windows-1252, where ë is the single byte EB. That is not valid UTF-8 before a
    // comma, and the parser must recognise the encoding from it.
    EXPECT_EQ(ParseCsv(CsvBytes({{"Zo\u00EB", "x,y"}})), (TSheetRows{{QString::fromUtf8("Zoë"), "x,y"}}));
}

TEST(Csv, ParsesTheLineEndsAndQuotesOfOtherWriters)
{
    struct Case {
        QByteArray Text;
        TSheetRows Rows;
    };
    // An empty row between others is kept, while empty rows at the end are dropped, so the text of
    // two empty quoted fields gives no rows. A quote inside an unquoted field is literal, and text
    // after a closing quote is joined to the field: "c"d gives cd.
    const Case cases[] = {
        {"a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
        {"a,b\rc,d\r", {{"a", "b"}, {"c", "d"}}},
        {"a\r\n\r\nb\r\n\r\n", {{"a"}, {}, {"b"}}},
        {"\"x\r\ny\",\"\"\"\"\r\n", {{"x\r\ny", "\""}}},
        {"a\"b,\"c\"d", {{"a\"b", "cd"}}},
        {"\"\",\"\"", {}},
        {"", {}},
        {"Zo\xC3\xAB", {{QString::fromUtf8("Zoë")}}},      // UTF-8 without a mark
        {"Zo\xEB \x80", {{QString::fromUtf8("Zoë €")}}},   // Windows-1252
        {"\xEF\xBB\xBFid,\xE2\x82\xAC", {{"id", QString::fromUtf8("€")}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseCsv(c.Text), c.Rows) << c.Text.toStdString();
}

TEST_F(SpreadsheetFiles, CsvFileWrittenInPlaceAndRead)
{
    const QString csv = Path("data.csv");
    // The shorter path of an existing file is tested: its former content must be gone after the
    // write.
    WriteBytes(csv, "old");
    WriteCsv(csv, {{"a", "b"}});
    EXPECT_EQ(ReadBytes(csv), QByteArray("a,b\r\n"));
    EXPECT_EQ(ReadCsv(csv), (TSheetRows{{"a", "b"}}));
    // 14 is the length of "Cannot read " plus that of ": ". The reason after it is not compared.
    EXPECT_EQ(FailureOf([&] { ReadCsv(Path("none.csv")); }).left(14 + Path("none.csv").size()),
              "Cannot read " + Path("none.csv") + ": ");
    // Reading the missing file must not create it, and the write must leave nothing beside
    // data.csv.
    EXPECT_EQ(Names(), QStringList{"data.csv"});
}

// ---------------------------------------------------------------------------------------------
// Workbooks of other programs

namespace {

// The list of content types is empty, so the tests built on it also show that the reader finds the
// parts without it.
const char* kContentTypes = R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)";
const char* kPackageRels = R"(<?xml version="1.0"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>
</Relationships>)";
// Targets come in two spellings: relative to the xl folder, and absolute from the root of the
// package with a leading slash. Both must lead to their sheet.
const char* kWorkbookRels = R"(<?xml version="1.0"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/other.xml"/>
<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>
<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>
</Relationships>)";

// activeTab counts from 0. The relationship attribute uses the prefix rel instead of the customary
// r, so a reader must go by the namespace and not by the prefix.
std::string Workbook(int activeTab, bool date1904 = false)
{
    return std::string(R"(<?xml version="1.0"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:rel="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)")
           + (date1904 ? "<workbookPr date1904=\"1\"/>" : "<workbookPr/>")
           + "<bookViews><workbookView activeTab=\"" + std::to_string(activeTab) + "\"/></bookViews>"
           + R"(<sheets><sheet name="First" sheetId="1" rel:id="rId1"/><sheet name="Second" sheetId="2" rel:id="rId2"/></sheets></workbook>)";
}

// The second string consists of two runs that must be joined, and its phonetic text must not
// appear. The third holds a carriage return as "_x000D_" followed by a real line feed.
const char* kSharedStrings = R"(<?xml version="1.0"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="3" uniqueCount="3">
<si><t>plain, with comma</t></si>
<si><r><rPr><b/></rPr><t xml:space="preserve">bold </t></r><r><t>and plain</t></r><rPh sb="0" eb="1"><t>PHONETIC</t></rPh></si>
<si><t>cr_x000D_
lf</t></si>
</sst>)";

// A cell's s is an index into cellXfs: 1 is the built-in date format 14 and 2 a custom date and
// time. Formats 3 and 4 contain the letter d just in a quoted text and in the colour name, so they
// must not turn numbers into dates.
const char* kStyles = R"(<?xml version="1.0"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<numFmts count="3"><numFmt numFmtId="164" formatCode="yyyy\-mm\-dd hh:mm"/><numFmt numFmtId="165" formatCode="&quot;day&quot;0.00"/><numFmt numFmtId="166" formatCode="[Red]0.0"/></numFmts>
<cellXfs count="5"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/><xf numFmtId="165"/><xf numFmtId="166"/></cellXfs>
</styleSheet>)";

// B1, row 2 and E3 are missing and must be read as gaps. The two cells after B3 give no reference
// and count on from it as C3 and D3. Row 6 holds two cells without values, one of them of the
// shared string type, and must add no row.
const char* kFirstSheet = R"(<?xml version="1.0"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row r="1"><c r="A1" t="s"><v>0</v></c><c r="C1" t="s"><v>1</v></c><c r="D1" t="s"><v>2</v></c></row>
<row r="3"><c r="B3"><v>42</v></c><c t="b"><v>1</v></c><c t="b"><v>0</v></c><c r="F3" t="e"><v>#DIV/0!</v></c></row>
<row r="4"><c r="A4" s="1"><v>46373</v></c><c r="B4" s="2"><v>46373.5</v></c><c r="C4" s="3"><v>46373</v></c><c r="D4" s="4"><v>2.5</v></c></row>
<row r="5"><c r="A5" t="str"><f>A1&amp;"!"</f><v>plain!</v></c><c r="B5"><f>1/3</f><v>0.33333333333333331</v></c><c r="C5" t="inlineStr"><is><t>inline</t></is></c><c r="D5"><v>1.0000000000000001E-3</v></c></row>
<row r="6"><c r="A6" s="1"/><c r="B6" t="s"/></row>
</sheetData></worksheet>)";

// The first row and cell have no references and become A1, and the second row follows as row 2. AA
// is column 27, so 26 empty cells precede "far".
const char* kOtherSheet = R"(<?xml version="1.0"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row><c><v>1</v></c></row><row><c r="AA2" t="inlineStr"><is><t>far</t></is></c></row>
</sheetData></worksheet>)";

// Returns a complete package by value, so a test can replace one part and leave the others intact.
std::map<std::string, std::string> Parts(int activeTab, bool date1904 = false)
{
    return {{"[Content_Types].xml", kContentTypes},     {"_rels/.rels", kPackageRels},
            {"xl/workbook.xml", Workbook(activeTab, date1904)}, {"xl/_rels/workbook.xml.rels", kWorkbookRels},
            {"xl/sharedStrings.xml", kSharedStrings}, {"xl/styles.xml", kStyles},
            {"xl/worksheets/sheet1.xml", kFirstSheet}, {"xl/worksheets/other.xml", kOtherSheet}};
}

} // namespace

TEST_F(SpreadsheetFiles, CellsOfAnotherProgramsWorkbookReadAsTheirShownTexts)
{
    // Dates are turned into text with the global format settings. They are saved and set to fixed
    // ones, so the expected texts do not depend on the machine, and put back for later tests.
    const TFormatSettings saved = FormatSettings();
    FormatSettings() = TFormatSettings::Invariant();
    const QString book = Path("other.xlsx");
    WritePackage(book, Parts(0));
    const TSheetRows rows = ReadXlsxActiveSheet(book);
    // 46373 is 17/12/2026 in the 1900 date system.
    const TSheetRows expected = {
        {"plain, with comma", "", "bold and plain", "cr\r\nlf"},
        {},
        {"", "42", "TRUE", "FALSE", "", "#DIV/0!"},
        {"17/12/2026", DateTimeToStr(46373.5), "46373", "2.5"},
        {"plain!", "0.333333333333333", "inline", "0.001"},
    };
    // EXPECT_EQ lets the test go on after a mismatch, so the settings are still restored.
    EXPECT_EQ(rows, expected);
    FormatSettings() = saved;
}

TEST_F(SpreadsheetFiles, TheActiveSheetAndTheDateSystemAreTheWorkbooks)
{
    const QString book = Path("other.xlsx");
    WritePackage(book, Parts(1));
    // Index 26 is column AA; the 26 cells before it are empty.
    QStringList far(27);
    far[26] = "far";
    EXPECT_EQ(ReadXlsxActiveSheet(book), (TSheetRows{{"1"}, far}));

    const TFormatSettings saved = FormatSettings();
    FormatSettings() = TFormatSettings::Invariant();
    // The 1904 system counts from a day 1462 days later, so the same 46373 moves from 17/12/2026
    // to 18/12/2030.
    WritePackage(book, Parts(0, true));
    EXPECT_EQ(ReadXlsxActiveSheet(book).value(3).value(0), "18/12/2030");
    FormatSettings() = saved;
}

TEST_F(SpreadsheetFiles, SheetsByIndexFollowTheWorkbookOrderNotTheActiveTab)
{
    const QString book = Path("other.xlsx");
    // The second sheet is made the active one, so that picking a sheet by the active tab instead
    // of the index would be noticed.
    WritePackage(book, Parts(1));
    EXPECT_EQ(XlsxSheetNames(book), (QStringList{"First", "Second"}));
    QStringList far(27);
    far[26] = "far";
    EXPECT_EQ(ReadXlsxSheet(book, 1), (TSheetRows{{"1"}, far}));
    const TSheetRows first = ReadXlsxSheet(book, 0);
    EXPECT_EQ(first.value(2).value(1), "42") << "index 0 is the first sheet although the second is active";
    // The index counts from 0 and the message from 1, so index 2 is reported as sheet 3.
    EXPECT_EQ(FailureOf([&] { ReadXlsxSheet(book, 2); }), "The workbook " + book + " has no sheet 3.");
}

TEST_F(SpreadsheetFiles, FilesThatAreNoReadableWorkbookFailClearly)
{
    const QString missing = Path("missing.xlsx");
    EXPECT_EQ(FailureOf([&] { ReadXlsxActiveSheet(missing); }),
              "The workbook " + missing + " does not exist.");

    const QString text = Path("text.xlsx");
    WriteBytes(text, "Name,Amount\r\n");
    // Only the beginning is compared, because the text in the parentheses is not fixed by this
    // test.
    EXPECT_TRUE(FailureOf([&] { ReadXlsxActiveSheet(text); }).startsWith("The workbook " + text + " is not an Open XML workbook ("));

    const QString binary = Path("old.xls");
    WriteBytes(binary, QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(504, '\0'));
    EXPECT_EQ(FailureOf([&] { ReadXlsxActiveSheet(binary); }),
              "The workbook " + binary + " is a binary workbook (.xls), which cannot be read here; "
                                         "save it as an Open XML workbook (.xlsx).");

    const QString empty = Path("empty.xlsx");
    // A proper zip archive, so opening succeeds and the failure comes from the missing workbook
    // part.
    WritePackage(empty, {{"hello.txt", "hi"}});
    EXPECT_EQ(FailureOf([&] { ReadXlsxActiveSheet(empty); }), "The workbook has no part xl/workbook.xml.");

    const QString broken = Path("broken.xlsx");
    auto parts = Parts(0);
    parts["xl/worksheets/sheet1.xml"] = "<worksheet><sheetData><row><c><v>1</v></row>";
    WritePackage(broken, parts);
    EXPECT_TRUE(FailureOf([&] { ReadXlsxActiveSheet(broken); })
                    .startsWith("The part xl/worksheets/sheet1.xml of the workbook is not well-formed XML (line 1: "));

    parts = Parts(0);
    // The cell asks for shared string 9, while the table of Parts holds three, with indexes 0 to
    // 2.
    parts["xl/worksheets/sheet1.xml"] = "<worksheet><sheetData><row><c t=\"s\"><v>9</v></c></row></sheetData></worksheet>";
    WritePackage(broken, parts);
    EXPECT_EQ(FailureOf([&] { ReadXlsxActiveSheet(broken); }),
              "The sheet xl/worksheets/sheet1.xml of the workbook " + broken
                  + " refers to a shared string that does not exist (line 1).");
}

TEST(SheetNumbers, GeneralForm)
{
    // The number is shown with at most 15 significant digits: 123456789012345 still fits, while
    // 1e15 would need 16 and goes to the exponent form. 0.1 + 0.2 is slightly above 0.3 as a
    // double and rounds to it. Negative zero loses its sign, and the exponent has at least two
    // digits.
    EXPECT_EQ(SheetNumberText(0), "0");
    EXPECT_EQ(SheetNumberText(-0.0), "0");
    EXPECT_EQ(SheetNumberText(123456789012345.0), "123456789012345");
    EXPECT_EQ(SheetNumberText(1e15), "1E+15");
    EXPECT_EQ(SheetNumberText(0.1 + 0.2), "0.3");
    EXPECT_EQ(SheetNumberText(-2.5e-7), "-2.5E-07");
}

// ---------------------------------------------------------------------------------------------
// Workbooks made to exhaust the reader

namespace {

// The package of Parts(0) with another first sheet.
void WriteSheet(const QString& book, const std::string& sheetData)
{
    // The shared strings and styles of Parts(0) stay in place, so the given cells may refer to
    // them.
    auto parts = Parts(0);
    parts["xl/worksheets/sheet1.xml"] = R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
                                        + sheetData + "</sheetData></worksheet>";
    WritePackage(book, parts);
}

// Sets the uncompressed size that the local and the central header state for the entry.
void StateUncompressedSize(const QString& book, const QByteArray& entry, quint32 size)
{
    QByteArray bytes = ReadBytes(book);
    // Writes the 32 bits with the lowest byte first, as zip headers store them.
    const auto put = [&](qsizetype at) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((size >> (8 * i)) & 0xFF);
    };
    // Each tuple holds a header's signature and the offsets of the entry's name and of its
    // uncompressed size: 30 and 22 in the local header, 46 and 24 in the central one.
    for (const auto& [signature, nameAt, sizeAt] : {std::tuple{QByteArray("PK\x03\x04"), 30, 22},
                                                   std::tuple{QByteArray("PK\x01\x02"), 46, 24}}) {
        qsizetype at = -1;
        // The signature occurs once for every part, and its bytes could also turn up in packed
        // data, so the name after it decides which header is meant.
        while ((at = bytes.indexOf(signature, at + 1)) >= 0)
            if (bytes.mid(at + nameAt, entry.size()) == entry)
                break;
        ASSERT_GE(at, 0) << signature.toHex().toStdString();
        put(at + sizeAt);
    }
    WriteBytes(book, bytes);
}

} // namespace

TEST_F(SpreadsheetFiles, AFarAwayCellIsRefusedWithoutSpreadingTheSheet)
{
    const QString book = Path("far.xlsx");
    // Two cells span the full sheet of 1048576 by 16384, about 17 thousand million cells. The
    // range is what counts, so the sheet is refused before it is spread out.
    WriteSheet(book, R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="1048576"><c r="XFD1048576"><v>2</v></c></row>)");
    EXPECT_EQ(FailureOf([&] { ReadXlsxActiveSheet(book); }),
              "The sheet xl/worksheets/sheet1.xml of the workbook " + book
                  + " has more than 10000000 cells in the range A1:XFD1048576 (line 1).");

    // Far, but within the limit: the row is spread out to its last cell only.
    WriteSheet(book, R"(<row r="2"><c r="C2" t="inlineStr"><is><t>x</t></is></c></row><row r="600"><c r="XFD600"><v>2</v></c></row>)");
    const TSheetRows rows = ReadXlsxActiveSheet(book);
    // 600 rows by 16384 columns are 9830400 cells, just under the limit of 10000000.
    ASSERT_EQ(rows.size(), 600);
    EXPECT_EQ(rows[1], (QStringList{"", "", "x"}));
    // The rows between the two given ones stay empty lists and are not filled to the width of the
    // last.
    EXPECT_EQ(rows[598], QStringList());
    EXPECT_EQ(rows[599].size(), 16384);
    EXPECT_EQ(rows[599].last(), "2");
}

TEST_F(SpreadsheetFiles, PartsAndTablesBeyondTheLimitsAreRefused)
{
    // Small limits let the refusals be reached with small files.
    TSheetLimits small;
    small.MaxPartBytes = 1024 * 1024;
    small.MaxCells = 100;
    const QString book = Path("bomb.xlsx");

    // 8 MiB of one byte packs into a few kilobytes; the reader stops at its limit, whether the
    // package states the true size or a small one.
    auto parts = Parts(0);
    parts["xl/worksheets/sheet1.xml"] = std::string(8 * 1024 * 1024, ' ');
    WritePackage(book, parts);
    // Makes sure the file on disk is far smaller than the limit of 1 MiB, so that the refusal can
    // come just from the unpacked size.
    ASSERT_LT(QFileInfo(book).size(), 64 * 1024);
    const QString tooLarge = "The part xl/worksheets/sheet1.xml of the workbook unpacks to more than 1048576 bytes, "
                             "which is more than can be read.";
    EXPECT_EQ(FailureOf([&] { ReadXlsxActiveSheet(book, small); }), tooLarge);
    // The stated 1000 bytes are within the limit, so the same message again shows that the bytes
    // are counted while they are unpacked.
    StateUncompressedSize(book, "xl/worksheets/sheet1.xml", 1000);
    EXPECT_EQ(FailureOf([&] { ReadXlsxActiveSheet(book, small); }), tooLarge);

    parts = Parts(0);
    std::string strings = R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
    // 101 strings are one more than MaxCells, which limits the shared strings as well as the
    // cells.
    for (int i = 0; i < 101; ++i)
        strings += "<si><t>s</t></si>";
    parts["xl/sharedStrings.xml"] = strings + "</sst>";
    WritePackage(book, parts);
    EXPECT_EQ(FailureOf([&] { ReadXlsxActiveSheet(book, small); }),
              "The part xl/sharedStrings.xml of the workbook holds more than 100 strings.");

    // The same cell given again and again counts each time.
    std::string row = "<row r=\"1\">";
    // The range stays A1:A1, a single cell, so the refusal has to come from counting the cells
    // met.
    for (int i = 0; i < 101; ++i)
        row += "<c r=\"A1\"><v>1</v></c>";
    WriteSheet(book, row + "</row>");
    EXPECT_EQ(FailureOf([&] { ReadXlsxActiveSheet(book, small); }),
              "The sheet xl/worksheets/sheet1.xml of the workbook " + book
                  + " has more than 100 cells in the range A1:A1 (line 1).");
    // J is column 10, so the range A1:J10 has exactly 100 cells, and the limit itself is still
    // allowed.
    WriteSheet(book, R"(<row r="10"><c r="J10"><v>1</v></c></row>)");
    EXPECT_EQ(ReadXlsxActiveSheet(book, small).size(), 10) << "ten by ten is within a hundred cells";
    // K is column 11 and makes the range 110 cells, although the sheet holds a single one.
    WriteSheet(book, R"(<row r="10"><c r="K10"><v>1</v></c></row>)");
    EXPECT_EQ(FailureOf([&] { ReadXlsxActiveSheet(book, small); }),
              "The sheet xl/worksheets/sheet1.xml of the workbook " + book
                  + " has more than 100 cells in the range A1:K10 (line 1).");
}
