// The structure builder on both servers: the document built from the designer's views, its
// import with page and list view, the messages of faulty rows, and the checks.

#include "StructXMLTestSupport.h"

#include "DesignerViews.h"
#include "StructureRows.h"

#include "XmlDoc.h"
#include "uCreateStructure.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

// Holds helpers that make built documents comparable between runs and pick out single nodes.
class CreateStructure : public StructXMLTest {
protected:
    // The two dates change with each run, so their values become "*", while the attributes and
    // their order stay and can still be checked. The formatted form is compared with the golden
    // file, the plain one is searched for fragments.
    static QString Normalized(const IXMLDocument& doc, bool formatted = false)
    {
        QString x = formatted ? doc->FormattedXML().trimmed() : doc->XML();
        x.replace(QRegularExpression(QStringLiteral("(createdon|updatedon)=\"[^\"]*\"")), QStringLiteral("\\1=\"*\""));
        return x;
    }
    static QString Golden(const QString& name)
    {
        // The path steps from the structure fixtures' directory to its sibling structxml.
        QFile f(StructureFixturePath(QStringLiteral("../structxml/") + name));
        // A missing file gives an empty text, which the sales test takes as the sign to write its
        // own output.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).trimmed();
    }
    static QString Node(const IXMLDocument& doc, const QString& name)
    {
        const TXMLNode n = doc->DocumentElement().ChildNodes().FindNode(name);
        // An absent node gives an empty text, so a search in it fails as an ordinary expectation.
        return n ? n.XML() : QString();
    }
};

// Follows one structure from the designer rows through the built document to the imported tables,
// the page and the list view, then builds it a second time. Both servers are held to the same
// golden file.
TEST_P(CreateStructure, SalesIsBuiltAndImportedWithPageAndListView)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    TTransferApp* app = App(server);
    ASSERT_TRUE(app);
    DescribeSales(*app);
    TCreateStructure b(app->Store.get());
    b.servicename = "CreateStruct";
    // Empty means that no DC lacks an element: dc1 has five fields, dc2 two fields and a fill
    // grid.
    EXPECT_EQ(b.CheckFieldExists("sales"), "");
    b.SaveStructure("sales");
    ASSERT_EQ(b.errormsg, "") << HomeFile("import.txt").toStdString() << HomeFile("session.log").right(3000).toStdString();
    const IXMLDocument doc = b.Document();
    const QString xml = Normalized(doc);
    const QString golden = Golden("sales.xml");
    // Without a golden file the normalized document is written to the temporary directory, with
    // the server's prefix in the name so that two servers' results stay apart. The test still
    // fails below, since the built document is compared with an empty text.
    if (golden.isEmpty()) {
        QFile out(QDir::tempPath() + "/structxml_sales_" + GetParam().Prefix + ".xml");
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(Normalized(doc, true).toUtf8());
    }
    EXPECT_EQ(Normalized(doc, true), golden);
    // Root attributes in their order, a new structure.
    EXPECT_TRUE(xml.startsWith("<root pform=\"no\" wflow=\"T\" defpage=\"y\" createdon=\"*\" createdby=\"admin\" "
                               "updatedon=\"*\" updatedby=\"admin\">"))
        << xml.left(200).toStdString();
    // The dynamic filter's columns.
    EXPECT_TRUE(Node(doc, "cust").contains("<a63><l cn=\"c1\"/><l cn=\"c2\"/></a63>")) << Node(doc, "cust").toStdString();
    // The generated map's items.
    EXPECT_TRUE(Node(doc, "gm1").contains(
        "<a8><tkey trow=\"0\" srow=\"1\" control=\"\" group=\"\" type=\"field\" ord=\"\" id=\"True\">qty</tkey>"
        "<tname trow=\"0\" srow=\"1\" control=\"\" group=\"\" type=\"field\" ord=\"\" id=\"False\">cust</tname>"
        "<tline trow=\"r1\" srow=\"0\" control=\"item\" group=\"\" type=\"value\" ord=\"1\" id=\"False\">x</tline>"
        "<tline trow=\"r2\" srow=\"1\" control=\"\" group=\"\" type=\"value\" ord=\"\" id=\"False\">y</tline></a8>"))
        << Node(doc, "gm1").toStdString();

    TDBManager& dbm = *app->Dbm;
    // Grouped because a structure may take several rows under one name.
    EXPECT_EQ(RowsOf(dbm, "select name from tstructs where name = 'sales' group by name"), QStringList{"sales"});
    EXPECT_EQ(RowsOf(dbm, "select name from qvpages where name = 'PageTssales'"), QStringList{"PageTssales"});
    // A log entry is the structure's name, ".trn" and the outcome, joined without a blank; a
    // failure reads "bad.trnImport Failed. Error: " in the same way.
    EXPECT_TRUE(HomeFile("import.txt").contains("sales.trnImported")) << HomeFile("import.txt").toStdString();
    EXPECT_EQ(RowsOf(dbm, "select name, username from lviews where name = 'sales' group by name, username"),
              QStringList{"sales|all"});
    // The last argument is the user the view is stored for, the "all" found in the row above.
    const IXMLDocument lv = app->Store->GetStructure("lviews", "sales", "", "", "all");
    const TXMLNode row1 = lv->DocumentElement().ChildNodes().FindNode("row1");
    ASSERT_TRUE(row1);
    const QString sql = row1.ChildNodes().FindNode("a2").Text();
    // The record id column is the table name with "id" added, so sales gives salesid. The fields
    // of dc1 follow in their order, while item and amount of the grid dc2 stay out.
    EXPECT_EQ(sql, "select a1.salesid recordid,a1.wkid,a1.app_desc,a1.cancel ,a1.cancelremarks , a1.docno, a1.docdate, "
                   "a1.cust, a1.status, a1.qty from sales a1 where 1 = 1  {viewfilter}  order by "
                   "a1.modifiedon  desc");
    // The list statement runs on the imported tables.
    QString runnable = sql;
    // The placeholder is not SQL and has to go before the statement can run; "where 1 = 1" keeps
    // the clause valid without it.
    runnable.replace("{viewfilter}", "");
    EXPECT_NO_THROW(RowsOf(dbm, runnable)) << runnable.toStdString();
    // The auto-generated, visible docno is the hyperlink source.
    EXPECT_TRUE(lv->XML().contains("<selfhyp sname=\"tsales\" source=\"docno\" pop=\"false\">")) << lv->XML().toStdString();

    // Built again, the structure exists: no createdon, and the import log holds only this run.
    TCreateStructure again(app->Store.get());
    again.servicename = "CreateStruct";
    again.SaveStructure("sales");
    ASSERT_EQ(again.errormsg, "");
    EXPECT_FALSE(again.Document()->DocumentElement().HasAttribute("createdon"))
        << RowsOf(dbm, "select name from tstructs").join(",").toStdString();
    EXPECT_EQ(HomeFile("import.txt").count("sales.trnImported"), 1) << HomeFile("import.txt").toStdString();
}

// Each case leaves out one column its mode of entry needs. The builder answers with the DC, the
// field and the message, for example "dc1 - fld - Values not found for Parent Field in the Field
// View" for f1, which has a source but no master. Texts are compared character for character.
TEST_P(CreateStructure, FaultyRowsGiveTheirMessages)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    TTransferApp* app = App(server);
    ASSERT_TRUE(app);
    const struct {
        const char* transid;
        TRow field;
        const char* message;
    } cases[] = {
        {"f1", {{"modeofentry", "fill"}, {"source", "x"}}, "Values not found for Parent Field in the Field View"},
        {"f2", {{"modeofentry", "fill"}, {"master", "x"}}, "Values not found for Source Field in the Field View"},
        {"f3", {{"modeofentry", "select from form"}, {"selectfield", "x"}}, "Source Table can't' be left Empty...!"},
        {"f4", {{"modeofentry", "select from form"}, {"source_table", "t"}}, "Source Field can't' be left Empty...!"},
        {"f5", {{"modeofentry", "select from sql"}, {"savenormalized", "True"}, {"sourcefield", "x"}},
         "Source Table can't' be left Empty...!"},
    };
    // All cases share one database, so each has its own transid and table (f1 uses f1t), and a new
    // builder keeps an earlier message from carrying over.
    for (const auto& c : cases) {
        DescribeHeader(*app, c.transid, "Faulty");
        DescribeDc(*app, c.transid, "dc1", QString(c.transid) + "t");
        DescribeField(*app, c.transid, "dc1", "fld", 1, c.field);
        TCreateStructure b(app->Store.get());
        b.servicename = "CreateStruct";
        b.SaveStructure(c.transid);
        EXPECT_EQ(b.errormsg, QString("dc1 - fld - ") + c.message) << c.transid;
    }
    // An unknown structure is reported by SaveStructure but passes CheckFieldExists, which has no
    // DC to name. An empty answer from the check therefore does not prove that the structure
    // exists.
    TCreateStructure none(app->Store.get());
    none.SaveStructure("nosuch");
    EXPECT_EQ(none.errormsg, "No records found");
    EXPECT_EQ(none.CheckFieldExists("nosuch"), "");
}

TEST_P(CreateStructure, DcsComeInNameOrderAndEmptyOnesAreReported)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    TTransferApp* app = App(server);
    ASSERT_TRUE(app);
    DescribeHeader(*app, "ord", "Order");
    // Inserted out of order on purpose of the check: as text the names sort dc1, dc10, dc100, dc2,
    // not by number.
    for (const char* dc : {"dc2", "dc10", "dc1", "dc100"}) {
        DescribeDc(*app, "ord", dc, QString("ord") + dc, QString(dc) == "dc1" ? "False" : "True");
        DescribeField(*app, "ord", dc, QString("f") + dc, 1, {});
    }
    TCreateStructure b(app->Store.get());
    b.servicename = "CreateStruct";
    ASSERT_EQ(b.CheckFieldExists("ord"), "");
    b.SaveStructure("ord");
    ASSERT_EQ(b.errormsg, "");
    QStringList order;
    // Nodes with a dcno show it after a colon, so fdc10 in frame 10 gives "fdc10:10", while the DC
    // nodes give their bare name.
    for (const TXMLNode& c : b.Document()->DocumentElement().ChildNodes())
        order << c.NodeName() + (c.HasAttribute("dcno") ? ":" + c.Attributes("dcno") : QString());
    // A field names its frame by the whole number: frame 100 is not frame 10.
    EXPECT_EQ(order, (QStringList{"ord", "dc1", "fdc1:1", "dc10", "fdc10:10", "dc100", "fdc100:100", "dc2", "fdc2:2",
                                  "comps", "iframes"}));
    // The header row sets no layouttype, and the layout then comes out as "default".
    EXPECT_EQ(b.Document()->DocumentElement().ChildNodes().FindNode("iframes").Attributes("layout"), "default");

    // A DC with only a fill grid passes; one without any element is named.
    DescribeHeader(*app, "emp", "Empty");
    DescribeDc(*app, "emp", "dc1", "emp1");
    DescribeDc(*app, "emp", "dc2", "emp2", "True");
    // The fill grid belongs to dc1 through stransid and dcname, so dc1 passes without a field and
    // the message names dc2.
    InsertRow(*app, "v_fillgrid", {{"stransid", "emp"}, {"dcname", "dc1"}, {"name", "fg"}});
    TCreateStructure e(app->Store.get());
    EXPECT_EQ(e.CheckFieldExists("emp"), "Unable to Create Structure - dc2 should have atleast one field");
}

// Shows that the page and the list view depend on a successful import, and that the failure
// reaches both the caller and the log.
TEST_P(CreateStructure, AFailedImportEndsTheRunWithoutPageOrListView)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    TTransferApp* app = App(server);
    ASSERT_TRUE(app);
    // The list view and the menu position are asked for as in "sales", so their absence below
    // comes from the failed import and not from the description.
    DescribeHeader(*app, "bad", "Bad", {{"listview", "True"}, {"menuposition", "Default"}});
    // The space in the table name is what the import stumbles over; the DC and its field are
    // otherwise ordinary.
    DescribeDc(*app, "bad", "dc1", "bad table");
    DescribeField(*app, "bad", "dc1", "fld", 1, {});
    TCreateStructure b(app->Store.get());
    b.servicename = "CreateStruct";
    b.SaveStructure("bad");
    // Only the start is compared, because the rest carries the error's own text.
    EXPECT_TRUE(b.errormsg.startsWith("Import Failed. Error: ")) << b.errormsg.toStdString();
    EXPECT_TRUE(HomeFile("import.txt").contains("bad.trnImport Failed. Error: "));
    EXPECT_TRUE(RowsOf(*app->Dbm, "select name from qvpages where name = 'PageTsbad'").isEmpty());
    EXPECT_TRUE(RowsOf(*app->Dbm, "select name from lviews where name = 'bad'").isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Servers, CreateStructure, ::testing::ValuesIn(kStructXMLServers));

} // namespace
