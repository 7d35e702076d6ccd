// Import tasks through a recording importer: the column maps, the header argument, the file taken
// from the start folder, the spreadsheet's first sheet, failures and the report command.

#include "ActionTestSupport.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Spreadsheet.h"
#include "uStructDef.h"

namespace {

// Records what the engine asks of the import.
class TRecordingImport : public IDataImport {
public:
    // One record serves all four sources, so some fields change meaning: file holds the SQL text
    // for "sql" and the column names for "iview", and hline holds the mapping argument for
    // "iview". The fields columns and firstRow are filled for "excel" and "iview" alone.
    struct TCall {
        QString kind, file, name, group, primary, hline;
        QStringList map, columns, firstRow;
        QString separator;
        bool mapInFile = false;
    };
    // The list belongs to the fixture. The factory makes a new importer on request and hands it
    // over, so what was recorded must not live in the importer itself.
    explicit TRecordingImport(QList<TCall>* calls, QString fail) : Calls(calls), Fail(std::move(fail)) {}
    void Record(const QString& kind, const QString& file, const QString& n, const QString& g, const QString& p,
                const QString& h)
    {
        // The braces fill TCall by position, so a field added or moved there has to be added or
        // moved here as well. The call is stored before the throw, so a failing import is recorded
        // too.
        Calls->append({kind, file, n, g, p, h, CSFList, {}, {}, seperator, MapInFile});
        if (!Fail.isEmpty())
            throw EQvError(Fail);
    }
    void ReadFromSqlResult(const QString& SQLText, const QString& pName, const QString& GroupField,
                           const QString& PrimaryField, int) override
    {
        Record(QStringLiteral("sql"), SQLText, pName, GroupField, PrimaryField, QString());
    }
    void ReadFromCSV(const QString& f, const QString& n, const QString& g, const QString& p, const QString& h) override
    {
        Record(QStringLiteral("csv"), f, n, g, p, h);
    }
    // The sheet is read field by field at its current row, without moving it, so firstRow shows
    // where the engine left the cursor.
    void ReadFromExcel(const QString& f, const QString& n, const QString& g, const QString& p, const QString& h,
                       TClientDataSet& sheet) override
    {
        QStringList cols, row;
        for (int i = 0; i < sheet.FieldCount(); ++i) {
            cols << sheet.Fields(i)->FieldName();
            row << sheet.Fields(i)->AsString();
        }
        Record(QStringLiteral("excel"), f, n, g, p, h);
        // Added after Record because Record creates the entry. If Fail is set, Record throws and
        // the entry keeps both lists empty.
        Calls->last().columns = cols;
        Calls->last().firstRow = row;
    }
    void ReadFromIviewRows(const QString& n, const QString& g, const QString& p, const QString& m) override
    {
        QStringList cols, vals;
        // Asks the base class for row 1, the first one, so the test sees what a real importer
        // would get from the view's rows.
        GetIViewRow(1, cols, vals);
        Record(QStringLiteral("iview"), GetColNames(), n, g, p, m);
        Calls->last().columns = cols;
        Calls->last().firstRow = vals;
    }
    QList<TCall>* Calls;
    // A copy taken when the importer is made, so a test has to set the fixture's Fail before it
    // starts the task.
    QString Fail;
};

class ImportTest : public ActionTest {
protected:
    void SetUp() override
    {
        ActionTest::SetUp();
        // The lambda reads Calls and Fail of the fixture at each call. Assigning Fail between two
        // tasks is therefore enough; the factory need not be set again.
        Engine->DataImportFactory = [this](TQvProvider*) { return std::make_unique<TRecordingImport>(&Calls, Fail); };
        Engine->sName = QStringLiteral("sales");
        SDef = std::make_unique<TStructDef>(Store.get());
        // The engine gets a plain pointer and the fixture keeps ownership, which is why TearDown
        // drops the engine first and SDef after it.
        Engine->SDef = SDef.get();
    }
    void TearDown() override
    {
        Engine.reset();
        SDef.reset();
        ActionTest::TearDown();
    }
    // Wraps the parameters in an action with a single step. They are raw XML, so a test can leave
    // an element out, leave it empty or nest others in it.
    QString Task(const QString& task, const QString& params)
    {
        return Run(QStringLiteral("<a localnum=\"1\"><s op=\"5\" task=\"%1\"><n>%2</n></s></a>").arg(task, params));
    }
    // The file tasks take their path from this parser variable and not from a parameter, so it has
    // to be set before each task that should read another file.
    void SetFile(const QString& v) { Parser().RegisterVar(QStringLiteral("__file"), u'c', v); }

    QList<TRecordingImport::TCall> Calls;
    QString Fail;
    std::unique_ptr<TStructDef> SDef;
};

TEST_F(ImportTest, CsvMapsFromTheHeaderRowOrFromTheEntries)
{
    // The header stands on the third line, after two blank ones, and its line ends in CR LF. The
    // map expected below shows that the blank lines are passed over and that no CR sticks to
    // "qty".
    WriteHomeFile(QStringLiteral("in.csv"), "\n\ncode,name,qty\r\nA1,x,1\r\n");
    WriteHomeFile(QStringLiteral("odd.csv"), "a,,b\n");
    SetFile(QStringLiteral("C:\\data\\in.csv"));
    // The empty seperator element falls back to a comma, and "TRUE" in capitals switches the
    // header mapping on.
    EXPECT_EQ(Task("csv import", "<mapinfile>TRUE</mapinfile><seperator/><groupfield>g</groupfield>"
                                 "<primaryfield>p</primaryfield>"),
              QStringLiteral("File imported successfully"));
    ASSERT_EQ(Calls.size(), 1);
    EXPECT_EQ(Calls[0].kind, QStringLiteral("csv"));
    EXPECT_EQ(Calls[0].file, gf().StartPath + QStringLiteral("in.csv")) << "only the file-name part counts";
    // Columns of a CSV file count from 1, in the order of the header: code is col_1, qty is col_3.
    EXPECT_EQ(Calls[0].map, QStringList({"code=col_1", "name=col_2", "qty=col_3"}));
    EXPECT_EQ(Calls[0].hline, QStringLiteral("hline"));
    EXPECT_EQ(Calls[0].name, QStringLiteral("sales")) << "an empty name is the engine's structure";
    EXPECT_EQ(Calls[0].separator, QStringLiteral(","));
    EXPECT_EQ(Calls[0].group, QStringLiteral("g"));
    EXPECT_EQ(Calls[0].primary, QStringLiteral("p"));

    // The folder is dropped from a path with forward slashes just as from the Windows path above.
    SetFile(QStringLiteral("/somewhere/odd.csv"));
    Task("csv import", "<mapinfile>true</mapinfile><name>orders</name>");
    EXPECT_EQ(Calls.last().map, QStringList({"a=col_1", ",b=col_2", "b=col_3"}));
    EXPECT_EQ(Calls.last().name, QStringLiteral("orders"));
    // Without mapinfile the map comes from the entries: v is the field and n the column number, so
    // n=3 with v=amount gives "amount=col_3". The entries keep their order, and hline is empty
    // because no header row was announced.
    Task("csv import", "<fieldvalues><e n=\"3\" v=\"amount\"/><e n=\"1\" v=\"code\"/></fieldvalues><seperator>;</seperator>");
    EXPECT_EQ(Calls.last().map, QStringList({"amount=col_3", "code=col_1"}));
    EXPECT_EQ(Calls.last().hline, QString());
    EXPECT_EQ(Calls.last().separator, QStringLiteral(";"));
    // The node holds just its opening text, so no command was added to it.
    EXPECT_EQ(Engine->cmdnode, QStringLiteral("{\"command\":[")) << "no report file, no openfile";
}

TEST_F(ImportTest, FileNamesWithPatternCharactersFindThemselves)
{
    QStringList copied;
    // This hook stands in for the host's grid and notes the file it was given, so both tasks can
    // be checked for the same name.
    Engine->CopyCSVToDCInAction = [&](const QString& f, const QString&, const QString&, const QString&,
                                      const QStringList&) { copied << f; };
    // Beside each upload lies a file its name would match as a pattern.
    const QPair<QString, QString> cases[] = {{"sales[1].csv", "sales1.csv"},
                                             {"[ab].csv", "a.csv"},
                                             {"open[.csv", "openx.csv"},
                                             {"q?x*.csv", "qaxbb.csv"}};
    for (const auto& [name, lookalike] : cases) {
        WriteHomeFile(lookalike, "a\n");
        WriteHomeFile(name, "a\n");
        SetFile(QStringLiteral("C:\\up\\") + name);
        // Cleared for each name, so a size of 1 means one import for this name and not the sum of
        // the rounds.
        Calls.clear();
        EXPECT_EQ(Task("csv import", ""), QStringLiteral("File imported successfully")) << name.toStdString();
        ASSERT_EQ(Calls.size(), 1) << name.toStdString();
        EXPECT_EQ(Calls[0].file, gf().StartPath + name);
        copied.clear();
        EXPECT_EQ(Task("import into grid", ""), QStringLiteral("File imported to dc successfully")) << name.toStdString();
        EXPECT_EQ(copied, QStringList{gf().StartPath + name});
    }
    // The name is matched exactly: another case is another file.
    WriteHomeFile(QStringLiteral("Mixed.csv"), "a\n");
    // Only Mixed.csv was written, so finding it under the lower-case name would be an inexact
    // match.
    SetFile(QStringLiteral("mixed.csv"));
    EXPECT_EQ(Task("csv import", ""), QStringLiteral("raised: File not found"));
}

TEST_F(ImportTest, FailuresOfTheFileTasks)
{
    // An empty variable and a name that does not exist end in the same error.
    SetFile(QString());
    EXPECT_EQ(Task("csv import", ""), QStringLiteral("raised: File not found"));
    SetFile(QStringLiteral("C:\\data\\missing.csv"));
    EXPECT_EQ(Task("csv import", ""), QStringLiteral("raised: File not found"));
    EXPECT_TRUE(LogText().contains(QStringLiteral("LOG\\uDoCoreAction\\CSVImport - File not found")));
    // A failure of the import itself, with its report: the openfile command, then the error.
    WriteHomeFile(QStringLiteral("in.csv"), "a\n");
    WriteHomeFile(QStringLiteral("Results.txt"), "row 1 failed\n");
    SetFile(QStringLiteral("in.csv"));
    // The importer now throws this text, while a report file lies in the start folder.
    Fail = QStringLiteral("Row 1: code may not be empty");
    EXPECT_EQ(Task("csv import", ""), QStringLiteral("raised: Row 1: code may not be empty"));
    // The openfile command is written although the import failed, so the user can read the report
    // that explains the failure.
    EXPECT_EQ(Engine->cmdnode, QStringLiteral("{\"command\":[{\"cmd\":\"openfile\",\"cmdval\":\"Results.txt\"},"));
    // The grid copy reports its failure instead of success; without the host's hook too.
    SetFile(QString());
    // The csv task's errors show up with "raised: ", while the grid copy answers with "@error*"
    // and the text, so the two need different checks.
    EXPECT_EQ(Task("import into grid", ""), QStringLiteral("@error*File not found"));
    SetFile(QStringLiteral("in.csv"));
    EXPECT_EQ(Task("import into grid", ""), QStringLiteral("@error*No host handler for the task import into grid"));
    QStringList copied;
    Engine->CopyCSVToDCInAction = [&](const QString& f, const QString& t, const QString& h, const QString& s,
                                      const QStringList& m) { copied << f << t << h << s << m.join(u';'); };
    EXPECT_EQ(Task("import into grid", "<name>dc2</name><mapinfile>true</mapinfile>"),
              QStringLiteral("File imported to dc successfully"));
    // The hook gets the file, the target dc, the header argument, the separator and the map. No
    // separator was given, so the comma applies here as well.
    EXPECT_EQ(copied, QStringList({gf().StartPath + "in.csv", "dc2", "hline", ",", "a=col_1"}));
    // Without the data import.
    Engine->DataImportFactory = nullptr;
    EXPECT_EQ(Task("csv import", ""), QStringLiteral("raised: The data import is not available"));
    EXPECT_EQ(Task("post from sql result", "<sqltext>select 1</sqltext>"),
              QStringLiteral("raised: The data import is not available"));
    // Called directly, SQLPost and PostFromIview return the error as text and add the name they
    // were given, while the tasks above raise the same error without it.
    EXPECT_EQ(Engine->SQLPost(QStringLiteral("select 1"), QStringLiteral("T"), "", "", ""),
              QStringLiteral("@error*The data import is not available in T"));
    EXPECT_EQ(Engine->PostFromIview(QStringLiteral("T"), "", "", ""),
              QStringLiteral("@error*The data import is not available in T"));
}

TEST_F(ImportTest, SpreadsheetsImportTheirFirstSheet)
{
    // The second header cell is left empty on purpose, to see what name its column gets.
    WriteXlsx(HomePath(QStringLiteral("in.xlsx")), {{"code", "", "qty"}, {"A1", "x", "3"}});
    SetFile(QStringLiteral("in.xlsx"));
    EXPECT_EQ(Task("excel import", "<mapinfile>True</mapinfile><name>sales</name>"),
              QStringLiteral("File imported successfully"));
    ASSERT_EQ(Calls.size(), 1);
    EXPECT_EQ(Calls[0].kind, QStringLiteral("excel"));
    // Sheet columns count from 0, unlike those of a CSV file. The unnamed second column is called
    // F2, its position counted from 1, and maps to col_1.
    EXPECT_EQ(Calls[0].map, QStringList({"code=col_0", "F2=col_1", "qty=col_2"}));
    EXPECT_TRUE(Calls[0].mapInFile);
    EXPECT_EQ(Calls[0].columns, QStringList({"code", "F2", "qty"}));
    // The header row is not data: the dataset stands on the second line of the sheet.
    EXPECT_EQ(Calls[0].firstRow, QStringList({"A1", "x", "3"}));
    EXPECT_EQ(Calls[0].hline, QStringLiteral("hline"));
    // The entries carry no n here, and their position counts: the first belongs to the column
    // code, the third to qty. The empty second entry leaves its column out of the map.
    Task("excel import", "<mapinfile>false</mapinfile><fieldvalues><e v=\"code\"/><e v=\"\"/><e v=\"qty\"/></fieldvalues>");
    EXPECT_EQ(Calls.last().map, QStringList({"code=code", "qty=qty"}));
    EXPECT_EQ(Calls.last().name, QString()) << "an empty name stays empty";
    // With neither a header mapping nor entries there is nothing to map, and the task stops before
    // the importer is called.
    EXPECT_EQ(Task("excel import", "<mapinfile>false</mapinfile>"),
              QStringLiteral("raised: Field mapping not defined.cannot import data..."));
    // The sheet has three columns, with indexes 0 to 2, so the fourth entry asks for index 3 and
    // fails.
    EXPECT_EQ(Task("excel import", "<fieldvalues><e v=\"a\"/><e v=\"b\"/><e v=\"c\"/><e v=\"d\"/></fieldvalues>"),
              QStringLiteral("raised: List index out of bounds (3)"));
    // An old binary workbook and a damaged one.
    for (const char* name : {"old.xls", "bad.xlsx"}) {
        WriteHomeFile(QLatin1String(name), "not a workbook");
        SetFile(QLatin1String(name));
        // Both files hold the same plain text. The message does not depend on the extension; the
        // cause is kept in the log under ConnectToExcel.
        EXPECT_EQ(Task("excel import", "<mapinfile>true</mapinfile>"),
                  QStringLiteral("raised: Unable to connect to Excel, make sure given file is an valid Excel file"))
            << name;
    }
    EXPECT_TRUE(LogText().contains(QStringLiteral("\\uDoCoreAction\\ConnectToExcel - ")));
    // For a readable workbook the call returns the names of its sheets.
    EXPECT_EQ(Engine->ConnectToExcel(HomePath(QStringLiteral("in.xlsx"))), QStringList({"Sheet1"}));
}

TEST_F(ImportTest, SqlResultsAndPostsFromViewRows)
{
    WriteHomeFile(QStringLiteral("Results.txt"), "old report\n");
    // The statement has an empty element in its middle. The text on both sides of it is joined, so
    // the importer receives "select a, b from t".
    EXPECT_EQ(Task("post from sql result",
                   "<name>sales</name><sqltext>select a<x/>, b from t</sqltext><groupfield>g</groupfield>"
                   "<fieldvalues><e n=\"total_amt\" v=\"amount\"/></fieldvalues>"),
              QStringLiteral("SQL Result imported successfully"));
    EXPECT_FALSE(QFile::exists(gf().StartPath + "Results.txt")) << "the old report is removed first";
    ASSERT_EQ(Calls.size(), 1);
    EXPECT_EQ(Calls[0].file, QStringLiteral("select a, b from t"));
    // With a name in n the map uses that result column itself, where the number 3 in the CSV test
    // became col_3.
    EXPECT_EQ(Calls[0].map, QStringList({"amount=total_amt"}));
    EXPECT_NE(Engine->MainValidate, nullptr) << "the validator stays with the engine";

    // A statement of blanks is no error: the answer is empty and the importer is not called, so
    // the count stays at 1.
    EXPECT_EQ(Engine->SQLPost(QStringLiteral("   "), QStringLiteral("T"), "", "", ""), QString());
    EXPECT_EQ(Calls.size(), 1);
    Fail = QStringLiteral("X");
    // The importer's own error comes back in the same form as a missing importer: "@error*", the
    // text, then the name.
    EXPECT_EQ(Engine->SQLPost(QStringLiteral("select 1"), QStringLiteral("T"), "g", "p", "q1"), QStringLiteral("@error*X in T"));
    Fail.clear();
    IXMLDocument rows = LoadXMLData(QStringLiteral("<rows><row><rowno>1</rowno><code>A</code><qvrowtype>d</qvrowtype></row></rows>"));
    // PostFromIview has no parameter for the rows; it reads them from rnode, which must be set
    // before the call.
    Engine->rnode = rows->DocumentElement();
    EXPECT_EQ(Engine->PostFromIview(QStringLiteral("T"), "g", "p", "code=c"), QString());
    EXPECT_EQ(Calls.last().kind, QStringLiteral("iview"));
    // The list of names leaves out rowno and qvrowtype, while the row read through GetIViewRow
    // still carries all three columns.
    EXPECT_EQ(Calls.last().file, QStringLiteral("code,"));
    EXPECT_EQ(Calls.last().columns, QStringList({"rowno", "code", "qvrowtype"}));
    // The mapping text arrives unchanged as the last argument, which Record keeps in hline.
    EXPECT_EQ(Calls.last().hline, QStringLiteral("code=c"));
}

} // namespace
