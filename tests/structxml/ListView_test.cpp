// The default list view: its toolbar, columns and record columns, and on both servers its storing
// with the users' copies brought into step and the cache files removed.

#include "OfflineSessionTest.h"
#include "StructXMLTestSupport.h"

#include "StringList.h"
#include "XmlDoc.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uListView.h"
#include "uQvProvider.h"

#include <QDir>
#include <QFile>

namespace {

// Names come in document order, so comparing the list checks the order of the nodes as well as
// their presence.
QStringList ChildNames(const TXMLNode& n)
{
    QStringList out;
    for (const TXMLNode& c : n.ChildNodes())
        out << c.NodeName();
    return out;
}

// The a21 text of one column node: Code(root, "recordid") reads recordid/a21 below root.
QString Code(const TXMLNode& n, const char* code) { return n.ChildNodes().FindNode(code).ChildNodes().FindNode("a21").Text(); }

// Needs no server: the views are built in memory on the offline store, and nothing is saved.
class ListViewOffline : public OfflineSessionTest {
protected:
    // Makes the common view ("all") of structure "sales" with an empty document for Init to fill.
    // The structure's document is kept in Org because orgNode is a node of it. A second call
    // replaces Org, so the tests finish with one view before they make the next.
    std::unique_ptr<TListView> New(const QString& tstruct)
    {
        Org = LoadXMLData(tstruct);
        auto lv = std::make_unique<TListView>();
        lv->Qvp = Store.get();
        lv->name = "sales";
        lv->uname = "all";
        lv->caption = "Sales";
        lv->xml = LoadXMLData(QStringLiteral("<root></root>"));
        lv->orgNode = Org->DocumentElement();
        return lv;
    }
    IXMLDocument Org;
};

TEST_F(ListViewOffline, ToolbarSlotsFollowTheStructuresButtons)
{
    // The structure's Save button is not taken over into the list view's toolbar. x__headtext
    // gives its font to the heading x__head, whose caption is the view's own.
    auto lv = New("<root wflow=\"T\"><comps><x__headtext font=\"Arial,9\"/><b hint=\"Save\"/></comps><dtasks>a,b</dtasks></root>");
    lv->Init();
    const TXMLNode comps = lv->xml->DocumentElement().ChildNodes().FindNode("comps");
    EXPECT_EQ(comps.Attributes("btn"), "8");
    EXPECT_EQ(ChildNames(comps), (QStringList{"btn2", "btn4", "btn6", "x__head"}));
    EXPECT_EQ(comps.ChildNodes().FindNode("x__head").Attributes("font"), "Arial,9");
    EXPECT_EQ(comps.ChildNodes().FindNode("x__head").Attributes("caption"), "Sales");
    EXPECT_EQ(lv->xml->DocumentElement().ChildNodes().FindNode("dtasks").Text(), "a,b");

    // The hint is matched whatever its case: REMOVE brings btn7 into the toolbar, there named
    // Delete. With no x__headtext the heading falls back to the default font.
    auto lv2 = New("<root><comps><b hint=\"REMOVE\"/><c task=\"tasks\"/></comps></root>");
    lv2->Init();
    const TXMLNode c2 = lv2->xml->DocumentElement().ChildNodes().FindNode("comps");
    EXPECT_EQ(ChildNames(c2), (QStringList{"btn1", "btn2", "btn4", "btn6", "btn7", "x__head"}));
    EXPECT_EQ(c2.ChildNodes().FindNode("btn7").Attributes("hint"), "Delete");
    EXPECT_EQ(c2.ChildNodes().FindNode("btn7").Attributes("task"), "delete");
    EXPECT_EQ(c2.ChildNodes().FindNode("x__head").Attributes("font"), "Tahoma,12,clWindowText,tfff");
    // A document that already has its toolbar keeps it; another user's gets none.
    lv2->Init();
    // One child means the second Init added neither another comps node nor anything else.
    EXPECT_EQ(lv2->xml->DocumentElement().ChildNodes().Count(), 1);
    auto lv3 = New("<root/>");
    lv3->uname = "anna";
    lv3->Init();
    EXPECT_EQ(lv3->xml->DocumentElement().ChildNodes().Count(), 0);
}

TEST_F(ListViewOffline, ColumnsArePrunedAndRecordColumnsAdded)
{
    // The calls build on each other: Init lays down the toolbar, the ViewDefault calls add the
    // view, its columns and its SQL, ColumnsReset then drops columns, and RecordidCol appends the
    // record columns last, as the expected order of names shows.
    auto lv = New("<root wflow=\"T\"/>");
    lv->Init();
    lv->ViewDefaultProperties("sales");
    lv->ViewDefaultColProperties("docno", "Doc", "Character", "80", "0", "sales", "False", "False");
    lv->ViewDefaultColProperties("qty", "Qty", "Numeric", "80", "2", "sales", "True", "True");
    lv->ViewDefaultColProperties("gone", "Gone", "Character", "80", "0", "sales", "False", "False");
    lv->ViewDefaultColProperties("late", "Late", "Character", "80", "0", "sales", "False", "False");
    TStringList f;
    for (const char* n : {"docno", "qty", "late"})
        f.Add(n);
    // The view holds only a pointer to this list, so f has to live until ColumnsReset has run.
    lv->flist = &f;
    // "late" is in the field list but appears only in the where clause, and "gone" is in neither
    // place. Both columns must go, so being mentioned somewhere in the statement does not keep a
    // column.
    const QString sql = "select a1.docno, a1.qty from sales a1 where a1.late = 1";
    lv->ViewDefaultSqlProperties(sql);
    lv->ColumnsReset(sql);
    lv->RecordidCol();
    const TXMLNode root = lv->xml->DocumentElement();
    EXPECT_EQ(ChildNames(root), (QStringList{"comps", "iview", "docno", "qty", "row1", "recordid", "wkstatus"}));
    const TXMLNode qty = root.ChildNodes().FindNode("qty");
    EXPECT_EQ(qty.ChildNodes().FindNode("a4").Text(), "n");
    EXPECT_EQ(qty.ChildNodes().FindNode("a14").Text(), "Right");
    EXPECT_EQ(qty.ChildNodes().FindNode("a21").Text(), "True");
    EXPECT_EQ(Code(root, "wkstatus"), "false");
    EXPECT_EQ(Code(root, "recordid"), "true");
    EXPECT_EQ(root.ChildNodes().FindNode("iview").ChildNodes().FindNode("a3").Attributes("ptable"), "sales");
    // Hyperlinks: the source, and the other text columns.
    lv->source = "docno";
    lv->ptable = "sales";
    const TXMLNode links = lv->GetXML()->DocumentElement().ChildNodes().FindNode("hyperlinks");
    // Numeric columns, the record id and the source itself get no column hyperlink.
    EXPECT_EQ(ChildNames(links), QStringList{"selfhyp"});
    // The link names the structure with a leading t and passes the row's record id on as salesid.
    EXPECT_EQ(links.ChildNodes().FindNode("selfhyp").XML(),
              "<selfhyp sname=\"tsales\" source=\"docno\" pop=\"false\"><p1 n=\"salesid\" v=\":recordid\"/></selfhyp>");
}

TEST(ListViewSql, ARemovedColumnLeavesOnlyItsSelectItem)
{
    // Only a whole item qualified with a1 is taken out, together with its comma. A longer name
    // (a1.gonel), another alias (a2.gone) and an unqualified name stay as they are.
    const struct {
        const char *sql, *column, *result;
    } cases[] = {{"select a1.x, a1.gone, a1.y from t a1", "gone", "select a1.x, a1.y from t a1"},
                 {"select a1.x, a1.gone from t a1", "gone", "select a1.x from t a1"},
                 {"select a1.x, a1.gonel, a1.gone from t a1", "gone", "select a1.x, a1.gonel from t a1"},
                 {"select a1.x, a2.gone from t a1", "gone", "select a1.x, a2.gone from t a1"},
                 {"select gone from t", "gone", "select gone from t"}};
    for (const auto& c : cases)
        EXPECT_EQ(TListView::DropSelectItem(c.sql, c.column), c.result) << c.sql;
}

// Saving and removing work on the lviews table, so these tests need a server.
class ListViewStore : public StructXMLTest {};

TEST_P(ListViewStore, SavingTheCommonViewBringsCopiesIntoStep)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    TTransferApp* app = App(server);
    ASSERT_TRUE(app);
    TQvProvider& store = *app->Store;
    // Anna's copy has a column the structure lost, and the record columns.
    const IXMLDocument copy = LoadXMLData(QStringLiteral(
        "<root><docno cat=\"querycol\"/><gone cat=\"querycol\"/><recordid cat=\"querycol\"/><wkstatus cat=\"querycol\"/>"
        "<row1 cat=\"sql\"><a2>select a1.salesid recordid, a1.docno, a1.gone from sales a1</a2></row1></root>"));
    store.SetStructure("lviews", "sales", "Sales", "anna", "sales", copy, false);
    // A cache file is named structure.lviews.user inside the application's folder.
    const QString folder = app->Dbm->gf->StartPath + "Structures/" + app->Dbm->gf->AppName + "/";
    // The common view's cache and the signed-in user's; Anna's copy is cached when it is read.
    for (const char* f : {"sales.lviews.all", "sales.lviews.admin"}) {
        // An empty file is enough, since the test asks only whether it is gone afterwards.
        QFile file(folder + f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The structure now has docno alone. That makes "gone" a lost column, while recordid and
    // wkstatus are not its fields either and must still survive in the copy.
    const IXMLDocument org = LoadXMLData(QStringLiteral("<root><docno cat=\"field\"/></root>"));
    TListView lv;
    lv.Qvp = &store;
    lv.name = "sales";
    lv.uname = "all";
    lv.caption = "Sales";
    lv.xml = LoadXMLData(QStringLiteral("<root></root>"));
    lv.orgNode = org->DocumentElement();
    // Init has to come first, as Save stores the document it fills. Saving under "all" is what
    // starts the update of the users' copies.
    lv.Init();
    lv.Save();
    // Grouping gives one line per user, however many rows a view takes.
    EXPECT_EQ(RowsOf(*app->Dbm, "select username from lviews where name = 'sales' group by username order by username"),
              (QStringList{"all", "anna"}));
    // This check has to stand before the GetStructure below, because reading Anna's copy caches it
    // again.
    for (const char* f : {"sales.lviews.all", "sales.lviews.anna", "sales.lviews.admin"})
        EXPECT_FALSE(QFile::exists(folder + f)) << f;
    const IXMLDocument after = store.GetStructure("lviews", "sales", "", "", "anna");
    const TXMLNode root = after->DocumentElement();
    EXPECT_TRUE(root.ChildNodes().FindNode("docno"));
    EXPECT_FALSE(root.ChildNodes().FindNode("gone"));
    EXPECT_TRUE(root.ChildNodes().FindNode("recordid"));
    EXPECT_TRUE(root.ChildNodes().FindNode("wkstatus"));
    // The lost column leaves the copy's SQL as well as its nodes; otherwise the statement would
    // still select a column the structure no longer has.
    EXPECT_EQ(root.ChildNodes().FindNode("row1").ChildNodes().FindNode("a2").Text(),
              "select a1.salesid recordid, a1.docno from sales a1");

    // Remove deletes every row of the structure, and only those.
    store.SetStructure("lviews", "other", "Other", "all", "other", LoadXMLData(QStringLiteral("<root/>")), false);
    TListView rm;
    rm.Qvp = &store;
    rm.name = "sales";
    rm.Remove();
    EXPECT_EQ(RowsOf(*app->Dbm, "select name from lviews group by name"), QStringList{"other"});
    // With no name set Remove deletes nothing, so the row of "other" is still there.
    TListView none;
    none.Qvp = &store;
    none.Remove();
    EXPECT_EQ(RowsOf(*app->Dbm, "select name from lviews group by name"), QStringList{"other"});
}

INSTANTIATE_TEST_SUITE_P(Servers, ListViewStore, ::testing::ValuesIn(kStructXMLServers));

} // namespace
