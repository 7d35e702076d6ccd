// Rows straight into tables on both servers: the XML import by map files and the delimited text
// load, with their failure copies and the checks on names from outside.
#include "ImportServerTest.h"

namespace {

// Checks the two loaders that put rows straight into a table: CSVToTable for delimited text, with
// its columns mapped in CSFList, and XMLImport for XML records, with a map file. Both save record
// by record, so a failing record is lost alone, the call returns false and a copy of the input
// carries the error. The table xt has number, large integer, date and text columns, and the
// five-character limit of e is what makes a chosen record fail. The whole suite runs once for each
// server.
class ImportTable : public ImportServerTest {
protected:
    void CreateTables() override
    {
        ImportServerTest::CreateTables();
        DbAdmin->Exec("create table xt (a integer, b " + Num() + "(10,2), c bigint, d date, e varchar(5))");
    }
    // Writes the bytes as given, so the caller supplies the line ends.
    QString WriteFile(const QString& name, const QByteArray& text)
    {
        QFile f(HomePath(name));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text);
        return HomePath(name);
    }
    std::unique_ptr<TImport> Loader(QStringList* shown)
    {
        auto imp = std::make_unique<TImport>(Provider.get());
        // The callback keeps only the pointer, so the caller's list must outlive the import;
        // several loaders may add to one list.
        imp->showmsg = [shown](const QString& s) { shown->append(s); };
        return imp;
    }
};

// Both servers must lead to the same codes, although they name their column types differently.
TEST_P(ImportTable, ColumnTypesComeFromTheNamedColumn)
{
    TImport imp(Provider.get());
    EXPECT_EQ(imp.GetColumnType("xt", "a"), "n");
    EXPECT_EQ(imp.GetColumnType("xt", "b"), "n");
    EXPECT_EQ(imp.GetColumnType("xt", "c"), "c") << "a large integer is submitted as text";
    EXPECT_EQ(imp.GetColumnType("xt", "d"), "d");
    EXPECT_EQ(imp.GetColumnType("xt", "e"), "c");
}

TEST_P(ImportTable, DelimitedTextLoadsOneTransactionPerLine)
{
    QStringList shown;
    // Five lines: a header, a good record, a blank that is no record, one whose last value has
    // seven characters where e takes five, and a good record with an empty date.
    const QString file = WriteFile("t.csv", "a,b,c,d,e\r\n1,2.5,7,03/04/2026,ok\r\n\r\n2,3,8,,toolong\r\n3,1,9,,x\r\n");
    const qint64 size = QFile(file).size();
    auto imp = Loader(&shown);
    imp->CSVTableName = "xt";
    imp->CSFList = QStringList{"a=col_1", "b=col_2", "c=col_3", "d=col_4", "e=col_5"};
    // Counted from 1, so 2 skips the header.
    imp->StartLine = "2";
    // Day comes first: 03/04/2026 must be stored as 2026-04-03.
    imp->DateFormat = "dd/mm/yyyy";
    // One entry for each line of the file, the blank one included; leaving that out would shift l2
    // away from the too-long line.
    imp->pktslist = QStringList{"h", "l1", "", "l2", "l3"};
    EXPECT_FALSE(imp->CSVToTable(file));
    EXPECT_EQ(Rows("xt"), 2) << shown.join("\n").toStdString();
    EXPECT_EQ(Rows("xt", "a = 2"), 0) << "the too-long line is rolled back alone";
    EXPECT_EQ(DbAdmin->Scalar("select b from xt where a = 1").toDouble(), 2.5);
    EXPECT_TRUE(DbAdmin->Scalar("select d from xt where a = 1").startsWith("2026-04-03"));
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from xt where d is null").toInt(), 1) << "an empty date stays empty";
    EXPECT_EQ(shown.value(0), "Importing from " + file + " into xt");
    // The copy of the marked lines lands beside the program; here the input is in that folder,
    // so it is written under another name and the input stays whole.
    EXPECT_EQ(QFile(file).size(), size);
    const QStringList copy = ReportLines(HomePath("t_errors.csv"));
    // As many lines as pktslist has entries. Index 3 is the too-long line, where the entry l2 is
    // followed by the error.
    ASSERT_EQ(copy.size(), 5);
    EXPECT_TRUE(copy[3].startsWith("l2 Error ")) << copy[3].toStdString();

    // InitTable empties the table first; quoted fields lose their quotes; no start line loads
    // the first line too.
    auto q = Loader(&shown);
    q->CSVTableName = "xt";
    // Two rows remain from the first load, so the count of 2 below holds only if they are removed
    // first.
    q->InitTable = true;
    // Selects quoted fields: "c,d" stays one value and "a""b" is stored as a"b.
    q->texttype = false;
    q->CSFList = QStringList{"a=col_1", "e=col_2"};
    EXPECT_TRUE(q->CSVToTable(WriteFile("q.csv", "\"5\",\"a\"\"b\"\r\n\"6\",\"c,d\"\r\n")));
    EXPECT_EQ(Rows("xt"), 2);
    EXPECT_EQ(DbAdmin->Scalar("select e from xt where a = 5"), "a\"b");
    EXPECT_EQ(DbAdmin->Scalar("select e from xt where a = 6"), "c,d");
}

// A table or column name becomes part of the statement's own text, so anything beyond a plain name
// is refused. CSVToTable raises EQvError for it, while XMLImport shows a message and returns
// false.
TEST_P(ImportTable, NamesFromOutsideAreCheckedBeforeAnyStatement)
{
    QStringList shown;
    auto imp = Loader(&shown);
    imp->CSVTableName = "xt; drop table customer";
    imp->CSFList = QStringList{"a=col_1"};
    EXPECT_THROW(imp->CSVToTable(WriteFile("n.csv", "1\r\n")), EQvError);
    // The table name is valid again, so the second exception can only concern the column.
    imp->CSVTableName = "xt";
    imp->CSFList = QStringList{"a; drop table customer=col_1"};
    EXPECT_THROW(imp->CSVToTable(HomePath("n.csv")), EQvError);
    // Counting would fail on a dropped table; 0 is right because customer was never filled.
    EXPECT_EQ(Rows("customer"), 0) << "customer is still there";
    EXPECT_EQ(Rows("xt"), 0);

    const QString map = WriteFile("m.xml", "<doc><item>row xt; drop table customer</item></doc>");
    EXPECT_FALSE(Loader(&shown)->XMLImport(WriteFile("d.xml", "<doc><item><a>1</a></item></doc>"), map));
    EXPECT_TRUE(shown.last().startsWith("Invalid table name")) << shown.last().toStdString();
    EXPECT_EQ(Rows("customer"), 0);
}

TEST_P(ImportTable, XmlRecordsByAMapFile)
{
    QStringList shown;
    // The map has the shape of the data: the first item names the table that each item fills, the
    // second gives a column for each child. The data's z has no entry here and is skipped.
    const QString map = WriteFile("map.xml", "<orders><item>row xt</item><item><a>column xt.a</a><b>column xt.b</b>"
                                             "<e>column xt.e</e></item></orders>");
    const QString data = WriteFile("sub/data.xml", QByteArray());
    // The input lies in a subfolder because the copy takes the same file name in the home folder,
    // and the input is needed again for the map faults.
    QDir().mkpath(HomePath("sub"));
    WriteFile("sub/data.xml", "<orders><item><a>1</a><b>2.5</b><e>one</e><z>skip</z></item>"
                              "<item><a>2</a><b>1</b><e>toolong</e></item>"
                              "<item><a>3</a><b>4</b><e>three</e></item></orders>");
    auto imp = Loader(&shown);
    // One failed record of three is enough for false, though the other two are saved.
    EXPECT_FALSE(imp->XMLImport(data, map));
    EXPECT_EQ(Rows("xt"), 2) << shown.join("\n").toStdString();
    EXPECT_EQ(DbAdmin->Scalar("select e from xt where a = 3"), "three");
    const IXMLDocument copy = LoadXMLDocument(HomePath("data.xml"));
    // Records keep their place in the copy, so index 1 is the one with toolong.
    const TXMLNode second = copy->DocumentElement().ChildNodes()[1];
    EXPECT_TRUE(second.ChildNodes().FindNode("error")) << "the failing record carries its error";
    EXPECT_FALSE(copy->DocumentElement().ChildNodes()[0].ChildNodes().FindNode("error"));

    // A map fault stops the import before the data is read.
    shown.clear();
    // The data file is the one that loaded before, so only the map can be at fault: xta has no dot
    // between table and column.
    EXPECT_FALSE(Loader(&shown)->XMLImport(data, WriteFile("bad.xml", "<orders><item><a>column xta</a></item></orders>")));
    // Comparing the whole list also shows that nothing else was reported; the path leads from the
    // root to the faulty map node.
    EXPECT_EQ(shown, QStringList{"Column name not defined at \\orders\\item\\a"});
    shown.clear();
    // Here row stands without a table name, so the path ends at the item itself.
    EXPECT_FALSE(Loader(&shown)->XMLImport(data, WriteFile("bad2.xml", "<orders><item>row</item></orders>")));
    EXPECT_EQ(shown, QStringList{"Table name not defined at \\orders\\item"});
}

INSTANTIATE_TEST_SUITE_P(Servers, ImportTable, ::testing::Values("PG", "MY"));

} // namespace
