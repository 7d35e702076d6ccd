// The data import as the action engine drives it, on both servers: the csv and excel import tasks
// of an action through the importer the program's entry installs, and the post of one row of
// evaluator values (PostRowDataFromIview).
#include "ImportServerTest.h"

#include "Spreadsheet.h"
#include "UMarvexEVAL.h"
#include "uDoCoreAction.h"
#include "uDoDebug.h"

namespace {

class ImportTasks : public ImportServerTest {
protected:
    void SetUp() override
    {
        ImportServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Kept = TDoCoreAction::DefaultDataImportFactory();
        InstallDataImport();
        gf->DoDebug->Msg = [this](const QString& s) { Traces.append(s); };
        Engine = std::make_unique<TDoCoreAction>(Provider.get());
    }
    void TearDown() override
    {
        Engine.reset();
        TDoCoreAction::DefaultDataImportFactory() = Kept;
        ImportServerTest::TearDown();
    }
    QString Task(const QString& task, const QString& file, const QString& params)
    {
        Engine->CoreParser->RegisterVar(QStringLiteral("__file"), u'c', file);
        Doc = LoadXMLData(QStringLiteral("<a localnum=\"1\"><s op=\"5\" task=\"%1\"><n>%2</n></s></a>").arg(task, params));
        Engine->root = Doc->DocumentElement();
        try {
            return Engine->Execute();
        } catch (const std::exception& e) {
            return QStringLiteral("raised: ") + ErrorMessage(e);
        }
    }
    static QStringList Header()
    {
        return {"CUSTNAME", "REGION", "ORDDATE", "DELADDR", "amount", "STATUS", "ITEM", "QTY", "RATE", "ORDNO"};
    }
    // Acme's order SO1 with item a1 and Bolt's SO2 with b1, as the two lines of the inputs give them.
    void ExpectTheTwoOrders(const QList<QStringList>& rows)
    {
        ASSERT_EQ(rows.size(), 2) << ReportLines(HomePath("Results.txt")).join("\n").toStdString();
        EXPECT_EQ(rows[0].mid(0, 3), (QStringList{"Acme", "SO1", "a1"}));
        EXPECT_EQ(rows[1].mid(0, 3), (QStringList{"Bolt", "SO2", "b1"}));
    }
    QList<QStringList> Orders()
    {
        return SelectRows(*Session, "select h.custname, h.ordno, d.item, h.amount from salehdr h, saledtl d where "
                                    "d.salehdrid = h.salehdrid order by h.custname");
    }

    TDataImportFactory Kept;
    std::unique_ptr<TDoCoreAction> Engine;
    IXMLDocument Doc;
    QStringList Traces;
};

TEST_P(ImportTasks, TheCsvTaskImportsThroughTheInstalledImport)
{
    WriteText("orders.csv", {Header().join(","), Line("Acme", "a1", "30") + ",SO1", Line("Bolt", "b1", "40") + ",SO2"});
    EXPECT_EQ(Task("csv import", "C:\\data\\orders.csv", "<mapinfile>true</mapinfile><name>sales</name>"),
              "File imported successfully")
        << Traces.join("\n").toStdString();
    const auto rows = Orders();
    ExpectTheTwoOrders(rows);
    EXPECT_EQ(rows.value(1).value(3).toDouble(), 40);
    // The run's report beside the program, as the task names it.
    EXPECT_EQ(ReportLines(HomePath("Results.txt")).value(3), "No of Records imported : 2");
    EXPECT_EQ(DbAdmin->Scalar("select success from importdatadetails").toInt(), 2);

    // A value the structure refuses: that line is reported and never saved.
    DbAdmin->Exec("delete from saledtl");
    DbAdmin->Exec("delete from salehdr");
    WriteText("orders.csv", {Header().join(",") + ",QvpCurrencyDec", Line("Acme", "a1", "30") + ",SO1,",
                             Line("Cord", "c1", "30") + ",SO3,x"});
    Task("csv import", "orders.csv", "<mapinfile>true</mapinfile><name>sales</name>");
    EXPECT_EQ(Rows("salehdr", "custname = 'Cord'"), 0);
    EXPECT_TRUE(ReportLines(HomePath("Results.txt")).contains("Error Message : QvpCurrencyDec field is having invalid "
                                                              "decimal value"))
        << ReportLines(HomePath("Results.txt")).join("\n").toStdString();
}

TEST_P(ImportTasks, TheExcelTaskImportsTheFirstSheet)
{
    WriteXlsx(HomePath("orders.xlsx"),
              {Header(),
               {"Acme", "0", DisplayDate("01/02/2026"), "Main street 1", "30", "Open", "a1", "1", "10", "SO1"},
               {"Bolt", "0", DisplayDate("01/02/2026"), "Main street 1", "40", "Open", "b1", "1", "10", "SO2"}});
    EXPECT_EQ(Task("excel import", "orders.xlsx", "<mapinfile>True</mapinfile><name>sales</name>"),
              "File imported successfully")
        << Traces.join("\n").toStdString();
    const auto rows = Orders();
    ExpectTheTwoOrders(rows);
    // Mapped by position instead of by the header: the same two records.
    DbAdmin->Exec("delete from saledtl");
    DbAdmin->Exec("delete from salehdr");
    QString entries;
    for (const QString& h : Header())
        entries += "<e v=\"" + h + "\"/>";
    EXPECT_EQ(Task("excel import", "orders.xlsx", "<mapinfile>false</mapinfile><name>sales</name><fieldvalues>" + entries
                                                      + "</fieldvalues>"),
              "File imported successfully");
    EXPECT_EQ(Orders().size(), 2);
}

TEST_P(ImportTasks, OneRowOfEvaluatorValuesPostsOneTransaction)
{
    TMarvexEVAL caller(Provider.get());
    caller.RegisterVar("cust", 'c', "Acme");
    caller.RegisterVar("amt", 'n', "30");
    caller.RegisterVar("itm", 'c', "a1");
    caller.RegisterVar("day", 'c', DisplayDate("01/02/2026"));
    caller.RegisterVar("reg", 'n', "0");
    caller.RegisterVar("addr", 'c', "Main street 1");
    TImport imp(Provider.get());
    imp.MainParser = &caller;
    imp.SetRepFile(HomePath("Posts.txt"));
    imp.SetTransType("sales");
    // The status is an expression over a value registered by an earlier entry.
    imp.CSFList = QStringList{"CUSTNAME=cust", "REGION=reg", "ORDDATE=day",  "DELADDR=addr", "amount=amt",
                              "ITEM=itm",      "QTY=+1",      "RATE=+10",     "ORDNO=+{SO1}", "STATUS=+cust"};
    EXPECT_EQ(imp.PostRowDataFromIview(""), "");
    EXPECT_EQ(SelectRows(*Session, "select custname, ordno, status from salehdr"),
              (QList<QStringList>{{"Acme", "SO1", "Acme"}}));
    EXPECT_EQ(Rows("saledtl", "item = 'a1'"), 1);
    EXPECT_EQ(imp.curLine, 1);

    // The key field finds the record just posted: the next row updates it.
    caller.RegisterVar("amt", 'n', "45");
    imp.CSFList = QStringList{"CUSTNAME=cust", "REGION=reg", "ORDDATE=day",  "DELADDR=addr", "amount=amt",
                              "ITEM=itm",      "QTY=+1",      "RATE=+10",     "ORDNO=+{SO1}", "STATUS=+cust"};
    EXPECT_EQ(imp.PostRowDataFromIview("CUSTNAME"), "");
    EXPECT_EQ(Rows("salehdr"), 1);
    EXPECT_EQ(DbAdmin->Scalar("select amount from salehdr").toDouble(), 45);
    EXPECT_EQ(imp.UpdatedCount(), 1);

    // A field the structure lacks stops a service run with its text; nothing more is saved.
    gf->IsService = true;
    imp.CSFList = QStringList{"CUSTNAME=cust", "nosuch=amt"};
    caller.RegisterVar("cust", 'c', "Bolt");
    EXPECT_EQ(imp.PostRowDataFromIview(""), "nosuch not found in structure");
    EXPECT_EQ(Rows("salehdr", "custname = 'Bolt'"), 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, ImportTasks, ::testing::Values("PG", "MY"));

} // namespace
