// convertfile and convertexceltocsvfile on files in a temporary folder: workbooks to CSV and
// back, the plain copies between .txt and .csv, the overwrite flag, pairs that do nothing, and
// the error lines of names without extensions, empty names and files that cannot be converted.

#include "EvalTestSupport.h"

#include "Spreadsheet.h"
#include "TextUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// The overload has to stand in the namespace of QByteArray, where GoogleTest finds it by
// argument-dependent lookup. It shows line ends as \r and \n, so that a failed comparison tells
// CRLF from LF.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << '"' << QByteArray(bytes).replace("\r", "\\r").replace("\n", "\\n").toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// A conversion that fails still evaluates successfully with an empty value; its error appears only
// in the log and the trace. The tests therefore run an expression and then compare the log lines,
// the bytes of the target and the list of files left in the working folder.
class ConvertTest : public EvalTest {
protected:
    ConvertTest()
    {
        // A folder of its own below Dir, so that Names lists only what a test and its conversions
        // put there.
        Root = Dir.filePath(QStringLiteral("w"));
        QDir().mkpath(Root);
    }

    QString At(const QString& relative) const { return Root + u'/' + relative; }
    // Evaluates with every "@" standing for the working folder; the functions have no value.
    void Run(const QString& expr)
    {
        // Every "@" is replaced, so an expression cannot hold one for any other purpose.
        const QString text = QString(expr).replace(u'@', Root);
        ASSERT_TRUE(e->Evaluate(text)) << text.toStdString() << ": " << e->ErrorMsg.toStdString();
        EXPECT_EQ(e->Value, QString()) << text.toStdString();
    }
    // The error-file lines with the working folder written as "@".
    QStringList Log() const
    {
        QStringList lines = LogLines();
        for (QString& l : lines)
            l.replace(Root, QStringLiteral("@"));
        return lines;
    }
    // Matches a whole trace line, not a part of one. A line that already holds the real path
    // passes through unchanged.
    bool Traced(const QString& line) const { return TraceLines().contains(QString(line).replace(u'@', Root)); }

    static QByteArray ReadBytes(const QString& path)
    {
        QFile f(path);
        // The marker keeps a file that cannot be opened apart from an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Makes missing parent folders first. The file is closed when the function returns, so a
    // conversion started afterwards sees all its bytes.
    static void WriteBytes(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QStringList Names(const QString& folder = QString()) const
    {
        // Hidden files are listed too, so a leftover work file would show. The order is by name
        // with case counted, which puts BOOK2.XLSX before book.xlsx in the expected lists.
        return QDir(folder.isEmpty() ? Root : At(folder)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    QString Root;
};

// Each row tries a rule of CSV: a comma and quotes inside cells, a line feed inside a cell,
// characters beyond ASCII, and empty cells before a filled one.
const TSheetRows kBook = {
    {"Name", "Amount", "Note"},
    {"Smith, John", "12", "said \"hi\""},
    {"two\nlines", "-3.5", QString::fromUtf8("café €")},
    {"", "", "gap"},
};
// A cell with a comma, quote or line feed is put in quotes, and its own quotes are doubled. Rows
// end in CRLF, while the line feed inside a cell stays a bare LF. The accented letter and the euro
// sign take one byte each, E9 and 80, not their UTF-8 sequences. Two empty cells leave two leading
// commas.
const QByteArray kBookCsv = "Name,Amount,Note\r\n"
                            "\"Smith, John\",12,\"said \"\"hi\"\"\"\r\n"
                            "\"two\nlines\",-3.5,caf\xE9 \x80\r\n"
                            ",,gap\r\n";

} // namespace

// ---------------------------------------------------------------------------------------------
// Workbooks to CSV

TEST_F(ConvertTest, WorkbookBecomesTheSpreadsheetProgramsCsv)
{
    WriteXlsx(At("book.xlsx"), kBook);
    Run("convertfile({@/book.xlsx}, {@/out/data.csv}, {})");
    // The target's folder is not made: the conversion fails as writing there fails.
    EXPECT_EQ(Log().size(), 1);
    EXPECT_TRUE(Log().value(0).startsWith("ConvertExcelToCSVFile Error : Cannot write @/out/data.csv: ")) << Log().value(0).toStdString();
    // Without this the expected failure above would still be in the log when the next conversion
    // is checked for an empty one.
    ClearLog();

    Run("convertfile({@/book.xlsx}, {@/data.csv}, {})");
    EXPECT_EQ(ReadBytes(At("data.csv")), kBookCsv);
    EXPECT_EQ(Log(), QStringList());
    EXPECT_FALSE(Traced("File @/data.csv found."));

    // Once it is there, it stays without the overwrite flag, and the trace says it was found.
    WriteXlsx(At("book.xlsx"), {{"new"}});
    // Only t and true, in either case, turn overwriting on, so "yes" counts as no. The workbook
    // now holds "new", and unchanged CSV bytes prove that it was not converted.
    for (const char* flag : {"", "false", "f", "yes"}) {
        SCOPED_TRACE(flag);
        // Cleared on each pass, or the line traced for an earlier flag would satisfy the check.
        ClearTrace();
        Run(QStringLiteral("convertfile({@/book.xlsx}, {@/data.csv}, {%1})").arg(QLatin1String(flag)));
        EXPECT_EQ(ReadBytes(At("data.csv")), kBookCsv);
        EXPECT_TRUE(Traced("File @/data.csv found."));
    }
    Run("convertfile({@/book.xlsx}, {@/data.csv}, {T})");
    EXPECT_EQ(ReadBytes(At("data.csv")), QByteArray("new\r\n"));
    // New content again, because a second overwrite with the same cell would leave the same bytes
    // whether it ran or not.
    WriteXlsx(At("book.xlsx"), {{"newer"}});
    Run("convertfile({@/book.xlsx}, {@/data.csv}, {True})");
    EXPECT_EQ(ReadBytes(At("data.csv")), QByteArray("newer\r\n"));
    EXPECT_EQ(Log(), QStringList());
    EXPECT_EQ(Names(), (QStringList{"book.xlsx", "data.csv"}));
}

TEST_F(ConvertTest, ExtensionsAreComparedWithoutCase)
{
    WriteXlsx(At("BOOK.XLSX"), kBook);
    Run("convertfile({@/BOOK.XLSX}, {@/DATA.CSV}, {})");
    EXPECT_EQ(ReadBytes(At("DATA.CSV")), kBookCsv);
}

// All three calls pass the overwrite flag, so it is the failure, not the flag, that must keep
// data.csv as it was.
TEST_F(ConvertTest, WorkbooksThatCannotBeReadFailAndLeaveTheTargetWhole)
{
    WriteBytes(At("data.csv"), "keep\r\n");
    WriteBytes(At("text.xlsx"), "Name,Amount\r\n");
    WriteBytes(At("old.xls"), QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(504, '\0'));
    Run("convertfile({@/text.xlsx}, {@/data.csv}, {t})");
    Run("convertfile({@/old.xls}, {@/data.csv}, {t})");
    Run("convertfile({@/none.xlsx}, {@/data.csv}, {t})");
    const QStringList log = Log();
    ASSERT_EQ(log.size(), 3);
    // Only the start is compared, as the reason in the parentheses is not fixed here.
    EXPECT_TRUE(log[0].startsWith("ConvertExcelToCSVFile Error : The workbook @/text.xlsx is not an Open XML workbook ("));
    EXPECT_EQ(log[1], "ConvertExcelToCSVFile Error : The workbook @/old.xls is a binary workbook (.xls), which cannot "
                      "be read here; save it as an Open XML workbook (.xlsx).");
    EXPECT_EQ(log[2], "ConvertExcelToCSVFile Error : The workbook @/none.xlsx does not exist.");
    for (const QString& l : log)
        EXPECT_TRUE(Traced(QString(l).replace(QStringLiteral("@"), Root))) << l.toStdString();
    EXPECT_EQ(ReadBytes(At("data.csv")), QByteArray("keep\r\n"));
    // The exact list also shows that no partly written file stays behind.
    EXPECT_EQ(Names(), (QStringList{"data.csv", "old.xls", "text.xlsx"}));
}

TEST_F(ConvertTest, FoldersAreJoinedToNamesWithOneSeparator)
{
    QDir().mkpath(At("in"));
    QDir().mkpath(At("out"));
    WriteXlsx(At("in/book.xlsx"), kBook);
    Run("convertexceltocsvfile({@/in}, {book.xlsx}, {@/out}, {a.csv})");
    // The folders end in a separator this time and must give the same paths as in the call before.
    Run("convertexceltocsvfile({@/in/}, {book.xlsx}, {@/out/}, {b.csv})");
    EXPECT_EQ(Log(), QStringList());
    EXPECT_EQ(Names("out"), (QStringList{"a.csv", "b.csv"}));
    EXPECT_EQ(ReadBytes(At("out/a.csv")), kBookCsv);
    EXPECT_EQ(ReadBytes(At("out/b.csv")), kBookCsv);

    // An empty folder leaves the bare name, which is the current folder, never the root.
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(At("in")));
    Run("convertexceltocsvfile({}, {book.xlsx}, {}, {c.csv})");
    Run("convertfile({book.xlsx}, {d.csv}, {})");
    // The current folder belongs to the whole process, so it is put back before any check. A
    // failed assertion inside Run leaves only Run, and this line is still reached.
    QDir::setCurrent(saved);
    EXPECT_EQ(Log(), QStringList());
    EXPECT_EQ(ReadBytes(At("in/c.csv")), kBookCsv);
    EXPECT_EQ(ReadBytes(At("in/d.csv")), kBookCsv);
}

TEST_F(ConvertTest, TheHostsConversionReplacesTheOwn)
{
    WriteXlsx(At("book.xlsx"), kBook);
    QStringList calls;
    // The handler gets folders and names as four separate arguments, not yet joined. It writes no
    // file, so the absence of a.csv at the end shows that the built-in conversion did not run as
    // well.
    e->OnConvertXLToCsvFile = [&](const QString& a, const QString& b, const QString& c, const QString& d) {
        calls << (a + u'|' + b + u'|' + c + u'|' + d);
        return QString();
    };
    Run("convertexceltocsvfile({@}, {book.xlsx}, {@}, {a.csv})");
    EXPECT_EQ(calls, QStringList{Root + "|book.xlsx|" + Root + "|a.csv"});
    // convertfile always converts by itself.
    Run("convertfile({@/book.xlsx}, {@/b.csv}, {})");
    EXPECT_EQ(calls.size(), 1);
    EXPECT_EQ(Names(), (QStringList{"b.csv", "book.xlsx"}));
}

// ---------------------------------------------------------------------------------------------
// CSV to workbooks

TEST_F(ConvertTest, CsvBecomesAWorkbookForEveryWorkbookExtension)
{
    WriteBytes(At("data.csv"), kBookCsv);
    Run("convertfile({@/data.csv}, {@/book.xlsx}, {})");
    Run("convertfile({@/data.csv}, {@/BOOK2.XLSX}, {})");
    EXPECT_EQ(Log(), QStringList());
    // Reading the workbook back must give the rows that the CSV was derived from: quotes undone,
    // the line feed kept in its cell, and the single bytes turned into their characters again.
    EXPECT_EQ(ReadXlsxActiveSheet(At("book.xlsx")), kBook);
    EXPECT_EQ(ReadXlsxActiveSheet(At("BOOK2.XLSX")), kBook);

    // The binary workbook cannot be written here: the conversion says so and writes nothing.
    WriteBytes(At("old.xls"), "former");
    Run("convertfile({@/data.csv}, {@/new.xls}, {})");
    Run("convertfile({@/data.csv}, {@/old.XLS}, {t})");
    const QString why = ": the binary workbook format (.xls) cannot be written here; give the target the extension .xlsx.";
    EXPECT_EQ(Log(), (QStringList{"ConvertCSVToExcelFile Error : Cannot write @/new.xls" + why,
                                  "ConvertCSVToExcelFile Error : Cannot write @/old.XLS" + why}));
    EXPECT_EQ(ReadBytes(At("old.xls")), QByteArray("former"));
    // No new.xls in the list: the refusal comes without leaving an empty target.
    EXPECT_EQ(Names(), (QStringList{"BOOK2.XLSX", "book.xlsx", "data.csv", "old.xls"}));
}

TEST_F(ConvertTest, CsvThatCannotBeReadLeavesTheFormerWorkbookWhole)
{
    WriteXlsx(At("book.xlsx"), {{"former"}});
    // The raw bytes are kept, since comparing cells alone would miss a workbook rewritten with
    // equal content.
    const QByteArray before = ReadBytes(At("book.xlsx"));
    Run("convertfile({@/none.csv}, {@/book.xlsx}, {t})");
    ASSERT_EQ(Log().size(), 1);
    EXPECT_TRUE(Log()[0].startsWith("ConvertCSVToExcelFile Error : Cannot read @/none.csv: ")) << Log()[0].toStdString();
    EXPECT_EQ(ReadBytes(At("book.xlsx")), before);
    EXPECT_EQ(Names(), QStringList{"book.xlsx"});
}

// ---------------------------------------------------------------------------------------------
// Plain copies and pairs without a conversion

TEST_F(ConvertTest, TextAndCsvAreCopiedByteForByte)
{
    // The length has to be given, because the array would otherwise end at the zero byte. Mixed
    // line ends, a quoted comma and bytes that are no valid UTF-8 would not survive a copy that
    // decoded the text or parsed the fields.
    const QByteArray bytes("a;b\r\n\"x,y\"\n\xFF\xFE\x00 raw\r", 15);
    WriteBytes(At("a.txt"), bytes);
    Run("convertfile({@/a.txt}, {@/b.csv}, {})");
    EXPECT_EQ(ReadBytes(At("b.csv")), bytes);
    Run("convertfile({@/b.csv}, {@/c.TXT}, {})");
    EXPECT_EQ(ReadBytes(At("c.TXT")), bytes);

    // An existing target stays without the flag and is replaced with it.
    WriteBytes(At("a.txt"), "second");
    ClearTrace();
    Run("convertfile({@/a.txt}, {@/b.csv}, {})");
    EXPECT_EQ(ReadBytes(At("b.csv")), bytes);
    EXPECT_TRUE(Traced("File @/b.csv found."));
    Run("convertfile({@/a.txt}, {@/b.csv}, {t})");
    EXPECT_EQ(ReadBytes(At("b.csv")), QByteArray("second"));
    EXPECT_EQ(Log(), QStringList());

    // A missing source is said, not passed over.
    Run("convertfile({@/none.txt}, {@/b.csv}, {t})");
    EXPECT_EQ(Log(), QStringList{"ConvertFile Error : Source file @/none.txt does not exist"});
    // The target outlives the failure although the flag allowed replacing it.
    EXPECT_EQ(ReadBytes(At("b.csv")), QByteArray("second"));
    EXPECT_EQ(Names(), (QStringList{"a.txt", "b.csv", "c.TXT"}));
}

// An unknown extension, equal extensions, a workbook to .txt and .txt to a workbook are passed
// over without any error line, so a caller gets no sign that nothing was written. The flag is on
// in each call and cannot be the cause.
TEST_F(ConvertTest, OtherPairsDoNothing)
{
    WriteBytes(At("a.doc"), "doc");
    WriteBytes(At("a.txt"), "txt");
    WriteXlsx(At("a.xlsx"), kBook);
    ClearTrace();
    for (const char* x : {"convertfile({@/a.doc}, {@/b.csv}, {t})", "convertfile({@/a.txt}, {@/b.txt}, {t})",
                          "convertfile({@/a.xlsx}, {@/b.txt}, {t})", "convertfile({@/a.xlsx}, {@/b.xlsx}, {t})",
                          "convertfile({@/a.txt}, {@/b.xlsx}, {t})"})
        Run(QString::fromLatin1(x));
    EXPECT_EQ(Log(), QStringList());
    for (const QString& l : TraceLines())
        EXPECT_FALSE(l.contains("Error")) << l.toStdString();
    EXPECT_EQ(Names(), (QStringList{"a.doc", "a.txt", "a.xlsx"}));
}

// None of the named files exists, yet no line speaks of a missing source: the names are checked
// first. Blanks alone count as empty, the dot in the folder v1.0 is no extension, and when both
// names lack one the source is reported.
TEST_F(ConvertTest, NamesThatCannotBeConvertedAreSaidExactly)
{
    struct Case {
        const char* expr;
        const char* line;
    };
    const Case cases[] = {
        {"convertfile({@/a.csv}, {}, {})", "ConvertFile Error : SourceFile/TargetFile can not be left empty"},
        {"convertfile({}, {@/b.csv}, {})", "ConvertFile Error : SourceFile/TargetFile can not be left empty"},
        {"convertfile({  }, {@/b.csv}, {})", "ConvertFile Error : SourceFile/TargetFile can not be left empty"},
        {"convertfile({@/a.csv}, {   }, {t})", "ConvertFile Error : SourceFile/TargetFile can not be left empty"},
        {"convertfile({@/a}, {@/b.csv}, {})", "ConvertFile Error : SourceFile should be given with extension"},
        {"convertfile({@/v1.0/a}, {@/b.csv}, {})", "ConvertFile Error : SourceFile should be given with extension"},
        {"convertfile({@/a.csv}, {@/b}, {})", "ConvertFile Error : TargetFile should be given with extension"},
        {"convertfile({@/a}, {@/b}, {})", "ConvertFile Error : SourceFile should be given with extension"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        // Each case must log exactly one line, so the lines of the case before have to go.
        ClearLog();
        ClearTrace();
        Run(QString::fromLatin1(c.expr));
        EXPECT_EQ(Log(), QStringList{QString::fromLatin1(c.line)});
        EXPECT_TRUE(Traced(QString::fromLatin1(c.line)));
    }
    EXPECT_EQ(Names(), QStringList());
}
