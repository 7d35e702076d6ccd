// The import object without a server: its defaults, the column readers, the map loader and the
// separator check.
#include "Errors.h"
#include "uImport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs TImport objects built on a null pointer, so the checks cover what works from strings, a
// callback and local files alone. The reader tests pass one line of text through column extraction
// and then unquoting, the map test fills CSFList from text or from the callback, and the report
// test compares a file byte by byte. Tests share nothing, but within a test the import keeps its
// state from call to call.
TEST(ImportDefaults, ANewImportStartsWithTheDocumentedSettings)
{
    TImport imp(nullptr);
    EXPECT_EQ(imp.seperator, ",");
    EXPECT_EQ(imp.Qcsv, "no");
    EXPECT_TRUE(imp.texttype);
    EXPECT_TRUE(imp.ValidateBeforeImpFlag);
    EXPECT_TRUE(imp.DOSQLMapFields);
    EXPECT_TRUE(imp.OnlyAppend);
    EXPECT_EQ(imp.curLine + imp.sucLine + imp.errLine + imp.UpdatedCount(), 0);
}

struct TColumnCase {
    const char* line;
    // Counted from 1: column 2 of x,y,z is y, while column 3 of x,y lies past the end and reads as
    // empty text.
    int n;
    const char* plain;
    const char* quoted; // after the caller's trimming of the enclosing quotes and RemoveDoubleQuotes
};

// The plain reader cuts at each separator and keeps quote characters, so column 2 of "a","x,y" is
// "x for it; the quoted reader takes the comma inside quotes as text and finds x,y.
TEST(ImportReaders, PlainAndQuotedColumns)
{
    const TColumnCase cases[] = {
        {"x,y,z", 2, "y", ""},
        {"x,y", 3, "", ""},
        {"x,,z", 2, "", ""},
        {"x,y,z", 1, "x", ""},
        {"\"a\",\"b\"\"c\",\"d\"", 1, "\"a\"", "a"},
        {"\"a\",\"b\"\"c\",\"d\"", 2, "\"b\"\"c\"", "b\"c"},
        {"\"a\",\"b\"\"c\",\"d\"", 3, "\"d\"", "d"},
        {"\"a\",\"x,y\"", 2, "\"x", "x,y"},
    };
    TImport imp(nullptr);
    for (const TColumnCase& c : cases) {
        EXPECT_EQ(imp.GetPlainColumn(c.line, c.n), c.plain) << c.line << " #" << c.n;
        const QString q = imp.GetQuotedColumn(c.line, c.n);
        // The enclosing pair has to go before the halving: "b""c" becomes b""c and then b"c. A
        // result shorter than two characters has no pair, and counts as empty.
        const QString value = TImport::RemoveDoubleQuotes(q.size() >= 2 ? q.mid(1, q.size() - 2) : QString());
        EXPECT_EQ(value, c.quoted) << c.line << " #" << c.n;
    }
}

TEST(ImportReaders, RunsOfQuotesAreHalvedOneByOne)
{
    EXPECT_EQ(TImport::RemoveDoubleQuotes("a\"\"b\"\"c"), "a\"b\"c");
    // Odd runs round down: the single quote in front vanishes and the three before y leave one.
    EXPECT_EQ(TImport::RemoveDoubleQuotes("\"x\"\"\"y"), "x\"y");
    EXPECT_EQ(TImport::RemoveDoubleQuotes("plain"), "plain");
}

TEST(ImportReaders, TheMapLoaderTakesItemsUpToTheFirstEmptyOne)
{
    TImport imp(nullptr);
    imp.GetMapList("a=col_1,b=col_2");
    EXPECT_EQ(imp.CSFList, (QStringList{"a=col_1", "b=col_2"}));
    // The second call replaces the list, and b=col_2 is lost because it stands after the gap.
    imp.GetMapList("a=col_1,,b=col_2");
    EXPECT_EQ(imp.CSFList, (QStringList{"a=col_1"}));
    // With no map text the names come from this callback, each mapped to itself.
    imp.GetColNames = [] { return QStringLiteral("a,b"); };
    imp.GetMapList(QString());
    EXPECT_EQ(imp.CSFList, (QStringList{"a=a", "b=b"}));
}

TEST(ImportReaders, ASeparatorOfMoreThanOneCharacterIsRefused)
{
    TImport imp(nullptr);
    imp.seperator = ";;";
    EXPECT_EQ(imp.GetPlainColumn("a;;b", 1), "");
    try {
        imp.ReadFromCSV("none.csv", "sales", "", "", "");
        FAIL() << "a long separator was taken";
    } catch (const EQvError& e) {
        EXPECT_TRUE(e.Message().startsWith("The column separator must be one character")) << e.Message().toStdString();
    }
}

TEST(ImportReport, TheViewRowSummaryReplacesTheLinesOfTheRun)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/post.txt";
    auto bytes = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    {
        // The inner scope destroys this import before the next one takes the same path.
        TImport imp(nullptr);
        imp.SetRepFile(path);
        imp.SetRepFile(path); // the same name keeps the open file
        imp.curLine = 10;
        imp.sucLine = 5;
        imp.errLine = 3;
        imp.UpdateReportFile();
        // Read while the import still exists, so the summary must already have reached the disk.
        EXPECT_EQ(bytes(), QByteArray("Executing PostRowDataFromIView.\r\n===============================\r\nSummary\r\n"
                                      "---------------\r\nNo of Records from IView : 10\r\nNo of Records imported : "
                                      "5\r\nNo of Records Updated : 0\r\nNo of Records not imported : 3\r\n"));
    }
    TImport quiet(nullptr);
    quiet.IsCSVDataUpload = true;
    quiet.SetRepFile(path);
    quiet.UpdateReportFile();
    // The summary written above is gone as well: naming the same path in a new import does not
    // keep the old text.
    EXPECT_EQ(bytes(), QByteArray()) << "a data upload writes no report line";
}

} // namespace
