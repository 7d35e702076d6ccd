// The structure property updater on both servers: pending rows applied to a built structure and
// a stored iview, each marked, the tables following the new widths.

#include "StructXMLTestSupport.h"

#include "DesignerViews.h"
#include "IviewDocs.h"

#include "XmlDoc.h"
#include "uCreateStructure.h"
#include "uDBManager.h"
#include "uQvProvider.h"
#include "uUpdateStructProps.h"

namespace {

class UpdateStructProps : public StructXMLTest {
protected:
    static void Pending(TTransferApp& app, const QString& type, const QString& name, const QString& field,
                        const QString& width, const QString& decimals)
    {
        ExecOn(*app.Dbm, QStringLiteral("insert into qvstructprops (stype, sname, fldname, datawidth, decimals) "
                                        "values ('%1', '%2', '%3', %4, %5)")
                             .arg(type, name, field, width.isEmpty() ? QStringLiteral("null") : width, decimals));
    }
    // The iview salesiv with its numeric column amount (no decimals).
    static void StoreSalesIview(TTransferApp& app)
    {
        const IXMLDocument iv = NewIview("salesiv", "Sales view");
        const TXMLNode col = AddNode(iv, "querycol", "amount", "querycol");
        Set(col, "a4", "Numeric");
        Set(col, "a5", "0");
        TXMLNode sql = AddNode(iv, "sql", "row1", "sql");
        Set(sql, "a2", "select 1 amount from qvpages");
        app.Store->SetStructure("iviews", "salesiv", "Sales view", iv, false);
    }
    QString Width(TTransferApp& app, const QString& table, const QString& column)
    {
        const QString schema = Pg() ? app.Name.toLower() : app.Name;
        const QStringList r = RowsOf(*app.Dbm, QStringLiteral("select character_maximum_length from "
                                                              "information_schema.columns where lower(table_name)='%1' "
                                                              "and lower(column_name)='%2' and table_schema='%3'")
                                                   .arg(table, column, schema));
        return r.isEmpty() ? QString() : r.first();
    }
};

TEST_P(UpdateStructProps, PendingRowsAreAppliedAndMarked)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    TTransferApp* app = App(server);
    ASSERT_TRUE(app);
    ASSERT_TRUE(BuildSales(*app));
    StoreSalesIview(*app);

    Pending(*app, "t", "sales", "item", "40", "0");
    Pending(*app, "t", "sales", "nosuch", "10", "0");
    Pending(*app, "i", "salesiv", "amount", "", "3");
    Pending(*app, "i", "salesiv", "gone", "", "1");
    Pending(*app, "T", "sales", "cust", "50", "0");
    ExecOn(*app->Dbm, "insert into qvstructprops (stype, sname, fldname, datawidth, decimals, status) "
                      "values ('t', 'sales', 'cust', 5, 0, 'Completed')");
    TProgressSteps steps;
    int stepped = 0;
    steps.Step = [&] { ++stepped; };
    TUpdateStructProps u(app->Store.get());
    u.pb = &steps;
    u.UpdateProperties();
    EXPECT_GE(stepped, 4);

    EXPECT_EQ(RowsOf(*app->Dbm, "select stype, sname, fldname, status, errmsg from qvstructprops where fldname <> 'cust' "
                                "order by sname, fldname"),
              (QStringList{"t|sales|item|Completed|", "t|sales|nosuch|Error|FieldName nosuch not found.",
                           "i|salesiv|amount|Completed|", "i|salesiv|gone|Error|ColumnName gone not found."}));
    // The row typed "T" is handled; the row already completed is left as it was.
    EXPECT_EQ(RowsOf(*app->Dbm, "select stype, status from qvstructprops where fldname = 'cust' and errmsg = ''"),
              QStringList{"T|Completed"});
    EXPECT_EQ(RowsOf(*app->Dbm, "select stype, status from qvstructprops where fldname = 'cust' and errmsg is null"),
              QStringList{"t|Completed"});
    EXPECT_EQ(Width(*app, "salesdet", "item"), "40");
    EXPECT_EQ(Width(*app, "sales", "cust"), "50");
    const IXMLDocument s = app->Store->GetStructure("tstructs", "sales", "", "");
    EXPECT_EQ(s->DocumentElement().ChildNodes().FindNode("item").ChildNodes().FindNode("a4").Text(), "40");
    const IXMLDocument v = app->Store->GetStructure("iviews", "salesiv", "", "");
    const TXMLNode amount = v->DocumentElement().ChildNodes().FindNode("amount");
    EXPECT_EQ(amount.ChildNodes().FindNode("a5").Text(), "3");
    EXPECT_EQ(amount.ChildNodes().FindNode("a4").Text(), "Numeric");
    EXPECT_TRUE(HomeFile("import.txt").contains("sales.trnImported")) << HomeFile("import.txt").toStdString();

    // Handled rows are not read again; a structure that is not stored marks its rows.
    Pending(*app, "t", "nosuchstr", "f", "1", "0");
    TUpdateStructProps again(app->Store.get());
    again.UpdateProperties();
    const QStringList r = RowsOf(*app->Dbm, "select status, errmsg from qvstructprops where sname = 'nosuchstr'");
    ASSERT_EQ(r.size(), 1);
    EXPECT_TRUE(r[0].startsWith("Error|")) << r[0].toStdString();
}

// A pending row without a field name fails alone: the other rows of its structure, before or
// after it, are applied and marked on their own.
TEST_P(UpdateStructProps, ARowWithoutAFieldNameFailsAlone)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    TTransferApp* app = App(server);
    ASSERT_TRUE(app);
    ASSERT_TRUE(BuildSales(*app));
    StoreSalesIview(*app);
    ExecOn(*app->Dbm, "insert into qvstructprops (stype, sname, fldname, datawidth, decimals) values "
                      "('t', 'sales', null, 30, 0)");
    Pending(*app, "t", "sales", "item", "40", "0");
    ExecOn(*app->Dbm, "insert into qvstructprops (stype, sname, fldname, datawidth, decimals) values "
                      "('t', 'sales', null, 20, 0)");
    ExecOn(*app->Dbm, "insert into qvstructprops (stype, sname, fldname, datawidth, decimals) values "
                      "('i', 'salesiv', null, null, 2)");
    Pending(*app, "i", "salesiv", "amount", "", "3");
    TUpdateStructProps u(app->Store.get());
    u.UpdateProperties();
    EXPECT_EQ(RowsOf(*app->Dbm, "select stype, coalesce(fldname, '<null>'), status, errmsg from qvstructprops "
                                "order by stype desc, fldname is null, fldname, datawidth"),
              (QStringList{"t|item|Completed|", "t|<null>|Error|FieldName  not found.",
                           "t|<null>|Error|FieldName  not found.", "i|amount|Completed|",
                           "i|<null>|Error|ColumnName  not found."}));
    EXPECT_EQ(Width(*app, "salesdet", "item"), "40");
    const IXMLDocument v = app->Store->GetStructure("iviews", "salesiv", "", "");
    EXPECT_EQ(v->DocumentElement().ChildNodes().FindNode("amount").ChildNodes().FindNode("a5").Text(), "3");
}

INSTANTIATE_TEST_SUITE_P(Servers, UpdateStructProps, ::testing::ValuesIn(kStructXMLServers));

} // namespace
