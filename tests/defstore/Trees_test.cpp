// Tree views and nodes, the page designer's page tree, role rows, the bill-of-materials settings
// and the lists before a save and of workflow structures, against the PostgreSQL and MariaDB of
// scripts/test-servers.

#include "StoreFixture.h"

#include "Errors.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"

#include <QFile>

namespace {

// Checks what the store writes and lists for trees, pages, roles, settings and workflow
// structures, once per server. Each test seeds rows through the store or by direct SQL on DbAdmin,
// calls the store, and compares the resulting XML or counts rows. Session state in dbm->gf (roles,
// pageaccess, service URLs) steers the lists, so a test changes it between two calls to see the
// same data under another rule.
class TreesTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be tested here
        // before DbAdmin is used.
        if (IsSkipped())
            return;
        const QString text = IsPg() ? "text" : "Text";
        // These tables have no unique key, so a save that inserted a second row instead of
        // updating would succeed and show up in RowCount.
        DbAdmin->Exec("create table qvptreeviews (vname varchar(50), viewname varchar(50), treename varchar(50), "
                      "applyon varchar(1), img varchar(75), type varchar(1))");
        DbAdmin->Exec("create table tree1 (name varchar(30), transid varchar(10), transdesc varchar(50), treeorder "
                      "varchar(10), treelevel varchar(10), transidname varchar(30), parent varchar(30), gori "
                      "varchar(1), ptable varchar(30), pfield varchar(30), recordid varchar(20))");
        DbAdmin->Exec("create table roles1 (rolename varchar(30), blobno numeric(3), updatedon varchar(25), "
                      "roleaccess " + text + ")");
    }

    // name, caption, type, levelno, parent, category, ordno
    void Page(const QString& name, const QString& caption, const QString& type, int levelno, const QString& parent,
              const QString& category, int ordno)
    {
        // The placeholders are numbered by column order, with ordno (%5) before levelno (%6),
        // while the parameters come the other way round. The name is used twice, so page home gets
        // the image i_home. An empty category is stored as null, not as an empty string.
        DbAdmin->Exec(QString("insert into qvpages (name, caption, blobno, img, visible, type, parent, ordno, levelno, "
                              "category) values ('%1', '%2', 1, 'i_%1', 'T', '%3', '%4', %5, %6, %7)")
                          .arg(name, caption, type, parent)
                          .arg(ordno)
                          .arg(levelno)
                          .arg(category.isEmpty() ? QString("null") : "'" + category + "'"));
    }

    // Sets the plain and the quoted form together, as clerk and 'clerk'; they must name the same
    // role. Takes a single role, since a comma list would be quoted as one name.
    void Restrict(const QString& role)
    {
        dbm->gf->userroles = role;
        dbm->gf->inuserroles = "'" + role + "'";
    }

    QString JoinedAccess()
    {
        // Puts the pieces together in blobno order. MariaDB joins with a comma unless told
        // otherwise, hence the empty separator. There is no filter on rolename, so the table may
        // hold only one role when this is called.
        return DbAdmin->Scalar(IsPg() ? "select string_agg(roleaccess, '' order by blobno) from roles1"
                                      : "select group_concat(roleaccess order by blobno separator '') from roles1");
    }

    static QString Xml(const IXMLDocument& d) { return d->DocumentElement().XML(); }

    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp, when there may be no store.
        if (store)
            store->RemoteExchange = nullptr;
        StoreTest::TearDown();
    }

    // A structure service apart from the data service, answering from Replies.
    void StructureServer()
    {
        // The two addresses must differ: with equal ones the store asks no other service, as the
        // end of the last test shows.
        dbm->gf->structURL = "http://structures";
        dbm->gf->dataURL = "http://data";
        RecordExchange();
    }
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Servers, TreesTest, ::testing::Values("PG", "MY"));

TEST_P(TreesTest, TreeViewsAreListedInViewNameOrderAndSavedByName)
{
    // Saved out of order and with the third argument in three spellings. All three are found under
    // "Sales" and come back by view name, while the hr view stays out.
    store->SaveTreeViews("v2", "Zeta", "Sales", "t", "n", "z.png");
    store->SaveTreeViews("v1", "Alpha", "sales", "t", "y", "a.png");
    store->SaveTreeViews("v3", "Mid", "SALES", "t", "n", "");
    store->SaveTreeViews("v9", "Other", "hr", "t", "n", "");
    EXPECT_EQ(Xml(store->GetTreeViews("Sales")), "<root><row1>Alpha</row1><row2>Mid</row2><row3>Zeta</row3></root>");
    EXPECT_EQ(Xml(store->GetTreeViews("none")), "<root/>");
    // The quotes must be taken as part of the name. Read as SQL, the condition would hold for
    // every row and list all four views.
    EXPECT_EQ(Xml(store->GetTreeViews("x' or '1'='1")), "<root/>");

    // V1 has to hit the row saved as v1. The checks use lower(vname) so that they hold whichever
    // spelling the row keeps.
    store->SaveTreeViews("V1", "Beta", "sales", "f", "n", "b.png");
    EXPECT_EQ(RowCount("qvptreeviews", "lower(vname)='v1'"), 1);
    EXPECT_EQ(DbAdmin->Scalar("select viewname from qvptreeviews where lower(vname)='v1'"), "Beta");
    EXPECT_EQ(DbAdmin->Scalar("select applyon from qvptreeviews where lower(vname)='v1'"), "f");
}

TEST_P(TreesTest, TreeNodesAreWrittenByName)
{
    store->SetTreeTable("tree1", "Node1", "sales", "Sales", "1", "0", "Sales orders", "", "g", "", "", "101");
    // Same node in another case: the single row must now carry the values of the second call,
    // order 2 and record 102.
    store->SetTreeTable("tree1", "NODE1", "sales", "Sales", "2", "1", "Sales orders", "root", "i", "p", "f", "102");
    EXPECT_EQ(RowCount("tree1", "1=1"), 1);
    EXPECT_EQ(DbAdmin->Scalar("select treeorder from tree1"), "2");
    EXPECT_EQ(DbAdmin->Scalar("select recordid from tree1"), "102");
    // The table name must be a bare name; one with an alias behind it raises.
    EXPECT_THROW(store->SetTreeTable("tree1 t", "n", "", "", "", "", "", "", "", "", "", ""), EQvError);
    // Without the remote mode these change nothing.
    store->MoveNode(1, 2, 3, 4, "n", "g", "sales", "", "", "t");
    store->SortNode("a", "b", 1, 2, "p", "t");
    store->SetMailVars(TXMLNode());
    EXPECT_EQ(RowCount("tree1", "1=1"), 1);
}

TEST_P(TreesTest, APageTreeForTheDesignerListsEveryPageType)
{
    Page("home", "Home", "h", 0, "", "", 1);
    Page("sales", "Sales", "h", 1, "home", "Sales", 2);
    Page("deep", "Deep", "h", 2, "sales", "", 3);
    Page("orders", "Orders", "p", 3, "sales", "stock", 4);
    Page("staff", "Staff", "p", 1, "home", "hr", 5);
    // A web page stays in the designer's tree, unlike in the readers' page order.
    DbAdmin->Exec("update qvpages set pagetype='web' where name='orders'");

    IXMLDocument all = store->GetPageOrderXMLForPageDesign();
    // The group attribute follows type and level: h gives true at level 0, pop at 1 and subpop at
    // 2, while p gives false at any level here (orders at 3, staff at 1). updatedon is empty
    // because the pages were inserted by SQL, not saved through the store.
    EXPECT_EQ(Xml(all), "<root updatedon=\"\">"
                        "<home group=\"true\" img=\"i_home\" visible=\"T\" parent=\"\">Home</home>"
                        "<sales group=\"pop\" img=\"i_sales\" visible=\"T\" parent=\"home\">Sales</sales>"
                        "<deep group=\"subpop\" img=\"i_deep\" visible=\"T\" parent=\"sales\">Deep</deep>"
                        "<orders group=\"false\" img=\"i_orders\" visible=\"T\" parent=\"sales\">Orders</orders>"
                        "<staff group=\"false\" img=\"i_staff\" visible=\"T\" parent=\"home\">Staff</staff>"
                        "</root>");

    // Pages without a category (home, deep) stay visible. Sales matches in spite of its capital,
    // orders matches through stock, and staff drops out because hr is not in the list.
    dbm->gf->pageaccess = "sales,stock";
    QStringList names;
    const IXMLDocument tree = store->GetPageOrderXMLForPageDesign();
    for (const TXMLNode& c : tree->DocumentElement().ChildNodes())
        names << c.NodeName();
    EXPECT_EQ(names, QStringList({"home", "sales", "deep", "orders"}));

    // A save through this store stamps the page tree.
    store->SetStructure("iviews", "v1", "View", Definition("v"), false);
    EXPECT_FALSE(store->GetPageOrderXMLForPageDesign()->DocumentElement().Attributes("updatedon").isEmpty());
}

// The page order the definition readers get differs from the designer's tree in two points:
// no web pages, and its categories end at the first empty item of pageaccess.
TEST_P(TreesTest, TheReadersPageOrderDiffersFromTheDesignersTreeOnlyInWebPagesAndCategories)
{
    Page("home", "Home", "h", 0, "", "", 1);
    Page("shop", "Shop", "p", 1, "home", "", 2);
    Page("sales", "Sales", "p", 1, "home", "sales", 3);
    Page("stock", "Stock", "p", 1, "home", "Stock", 4);
    DbAdmin->Exec("update qvpages set pagetype='web' where name='shop'");
    const auto names = [](const IXMLDocument& d) {
        QStringList n;
        for (const TXMLNode& c : d->DocumentElement().ChildNodes())
            n << c.NodeName();
        return n;
    };
    // Asks again on each call, so the change of pageaccess below takes effect.
    const auto readers = [&] { return store->GetStructure("qvprops", "pageorder", "", ""); };
    EXPECT_EQ(names(store->GetPageOrderXMLForPageDesign()), QStringList({"home", "shop", "sales", "stock"}));
    EXPECT_EQ(names(readers()), QStringList({"home", "sales", "stock"}));

    // The designer's tree passes over the empty item and still finds stock. The readers stop
    // there, so only sales counts for them; home has no category and stays in both.
    dbm->gf->pageaccess = "sales,,stock";
    EXPECT_EQ(names(store->GetPageOrderXMLForPageDesign()), QStringList({"home", "shop", "sales", "stock"}));
    EXPECT_EQ(names(readers()), QStringList({"home", "sales"}));
}

TEST_P(TreesTest, AUsersPagesBringTheirParentsAlong)
{
    Page("home", "Home", "h", 0, "", "", 1);
    Page("sales", "Sales", "h", 1, "home", "", 2);
    Page("orders", "Orders", "p", 2, "sales", "", 3);
    Page("staff", "Staff", "p", 1, "home", "", 4);
    Restrict("clerk");
    // A role without any access row is an error, not an empty tree.
    EXPECT_EQ(RaisedMessage([&] { store->GetPageOrderXMLForPageDesign(); }), "User Roles not defined for this user");
    // Only orders is granted. Its parent sales is added without a row of its own, but home, one
    // level further up, is not, and neither is the sibling staff.
    DbAdmin->Exec("insert into qvuseraccess (rname, sname, stype) values ('clerk', 'orders', 'p')");
    QStringList names;
    const IXMLDocument tree = store->GetPageOrderXMLForPageDesign();
    for (const TXMLNode& c : tree->DocumentElement().ChildNodes())
        names << c.NodeName() + ":" + c.Attributes("group");
    EXPECT_EQ(names, QStringList({"sales:pop", "orders:false"}));

    // Having no role at all ends in the same error and does not open up the whole tree.
    dbm->gf->userroles.clear();
    dbm->gf->inuserroles.clear();
    EXPECT_EQ(RaisedMessage([&] { store->GetPageOrderXMLForPageDesign(); }), "User Roles not defined for this user");
}

TEST_P(TreesTest, ARoleIsStoredWithOrWithoutItsAccessText)
{
    // 70,017 characters with the tags, too long for one row: the text is split over three,
    // numbered by blobno.
    const QString access = QString("<access>") + QString(70000, 'r') + "</access>";
    const QString file = WriteHomeFile("in/role.xml", access.toUtf8());
    store->SetRoles("roles1", file, "clerk");
    EXPECT_EQ(RowCount("roles1", "rolename='clerk'"), 3);
    EXPECT_FALSE(DbAdmin->Scalar("select updatedon from roles1 where blobno=1").isEmpty());
    EXPECT_EQ(JoinedAccess(), access);

    // Saved again without a file: the row is updated, the access text stays.
    DbAdmin->Exec("update roles1 set updatedon='old'");
    store->SetRoles("roles1", "", "clerk");
    EXPECT_EQ(RowCount("roles1", "rolename='clerk'"), 3);
    EXPECT_EQ(JoinedAccess(), access);
    EXPECT_NE(DbAdmin->Scalar("select updatedon from roles1 where blobno=1"), "old");

    // A shorter access text replaces the longer one.
    WriteHomeFile("in/role.xml", "<access>short</access>");
    store->SetRoles("roles1", file, "clerk");
    EXPECT_EQ(RowCount("roles1", "rolename='clerk'"), 1);
    EXPECT_EQ(DbAdmin->Scalar("select roleaccess from roles1"), "<access>short</access>");
    // A missing file raises and must not leave a row for the new role behind.
    EXPECT_THROW(store->SetRoles("roles1", HomePath("in/missing.xml"), "other"), EQvError);
    EXPECT_EQ(RowCount("roles1", "rolename='other'"), 0);
}

TEST_P(TreesTest, TheBillOfMaterialsSettingsAreTheBomRow)
{
    // No row yet: the caller gets an empty root rather than a null document or an error.
    EXPECT_EQ(Xml(store->GetBOMXML()), "<root/>");
    store->SetStructure("qvprops", "BOM", "Bill of materials", LoadXMLData(QString("<bom><level>3</level></bom>")),
                        false);
    IXMLDocument bom = store->GetBOMXML();
    EXPECT_EQ(bom->DocumentElement().NodeName(), "bom");
    EXPECT_EQ(bom->DocumentElement().ChildNodes().FindNode("level").Text(), "3");
    // Nothing passes through the program folder, which other sessions share: a file of theirs
    // at the old place changes nothing.
    EXPECT_FALSE(QFile::exists(HomePath("temp/bom.xml")));
    // The planted file says 9 where the row says 3, so a read from the file would show at once.
    // The read at the end proves that it was neither overwritten nor deleted.
    WriteHomeFile("temp/bom.xml", "<bom><level>9</level></bom>");
    EXPECT_EQ(store->GetBOMXML()->DocumentElement().ChildNodes().FindNode("level").Text(), "3");
    QFile left(HomePath("temp/bom.xml"));
    ASSERT_TRUE(left.open(QIODevice::ReadOnly));
    EXPECT_EQ(left.readAll(), "<bom><level>9</level></bom>");
}

TEST_P(TreesTest, ABomRowWithoutSettingsGivesTheEmptyRootToo)
{
    // Null, empty and blank text including a line break all count as no settings. The name is
    // spelled Bom here and BOM in the test above.
    for (const char* props : {"null", "''", "'  \n'"}) {
        SCOPED_TRACE(props);
        // Leaves just the one row of this pass.
        DbAdmin->Exec("delete from qvprops");
        DbAdmin->Exec(QString("insert into qvprops (name, caption, props, blobno) values ('Bom', 'Bill', %1, 1)")
                          .arg(QLatin1String(props)));
        EXPECT_EQ(Xml(store->GetBOMXML()), "<root/>");
    }
}

TEST_P(TreesTest, ExistingDefinitionsOfANameAreListedBeforeASave)
{
    EXPECT_EQ(Xml(store->B4SaveCheckExisting("iviews", "orders")), "<root/>");
    store->SetStructure("iviews", "Orders", "Open orders", Definition("o"), false);
    // The name is found in any case; the element carries the stored spelling and its text is the
    // caption.
    EXPECT_EQ(Xml(store->B4SaveCheckExisting("iviews", "ORDERS")), "<root><Orders>Open orders</Orders></root>");
    // The first argument names a table, so anything beyond a plain name is refused.
    EXPECT_THROW(store->B4SaveCheckExisting("iviews where 1=1 --", "x"), EQvError);
}

TEST_P(TreesTest, TheWorkflowListHoldsTheStructuresUnderWorkflowByCaption)
{
    for (const char* n : {"a1", "b1", "c1", "d1"})
        store->SetStructure("tstructs", QLatin1String(n), QString("cap ") + n, Definition(n), false);
    // Workflow counts as set for both T and t. The captions are chosen so that their order (b1,
    // d1, a1) differs from the order of the names.
    DbAdmin->Exec("update tstructs set caption='zeta', workflow='T' where name='a1'");
    DbAdmin->Exec("update tstructs set caption='Alpha', workflow='t' where name='b1'");
    DbAdmin->Exec("update tstructs set caption='beta', workflow='f' where name='c1'");
    DbAdmin->Exec("update tstructs set caption='Mid', workflow='t' where name='d1'");
    EXPECT_EQ(Xml(store->GetAllWorkFlowTStructs()), "<root><b1>Alpha</b1><d1>Mid</d1><a1>zeta</a1></root>");

    Restrict("clerk");
    // Only a1 passes both conditions: c1 is granted but not under workflow, d1 is granted as a
    // page (p) and not as a structure (t), and b1 has no grant.
    DbAdmin->Exec("insert into qvuseraccess (rname, sname, stype) values ('clerk', 'a1', 't'), ('clerk', 'c1', 't'), "
                  "('clerk', 'd1', 'p')");
    EXPECT_EQ(Xml(store->GetAllWorkFlowTStructs()), "<root><a1>zeta</a1></root>");
}

TEST_P(TreesTest, TheListOfAStructureServerIsAskedForAndMergedIn)
{
    store->SetStructure("iviews", "Orders", "Open orders", Definition("o"), false);
    StructureServer();
    Tracing();
    // Orders exists on both sides and the local caption wins; Extra is known only to the service
    // and is appended.
    Replies = {"<root><Orders>Remote caption</Orders><Extra>More</Extra></root>"};
    EXPECT_EQ(Xml(store->B4SaveCheckExisting("iviews", "orders")),
              "<root><Orders>Open orders</Orders><Extra>More</Extra></root>");
    // No session id: the structure service is asked for the application's list only.
    ASSERT_EQ(Requests.size(), 1);
    EXPECT_EQ(Requests[0], "<root qvpapp=\"" + dbm->gf->AppName + "\" trace=\"true\"><sname>orders</sname></root>");
    EXPECT_TRUE(Trace.contains(">>Calling GetallStructures webservice"));

    Requests.clear();
    // No structure was saved locally in this test, so the whole list comes from the reply.
    Replies = {"<root><w1>Workflow one</w1></root>"};
    EXPECT_EQ(Xml(store->GetAllWorkFlowTStructs()), "<root><w1>Workflow one</w1></root>");
    ASSERT_EQ(Requests.size(), 1);
    EXPECT_TRUE(Requests[0].contains("<sname>tstructs</sname>"));
    EXPECT_TRUE(Trace.contains(">>Calling GetallWorkFlowTStructs webservice"));

    // A reply whose root is error is raised with its text instead of being merged or ignored.
    Replies = {"<error>Structure service down</error>"};
    EXPECT_EQ(RaisedMessage([&] { store->B4SaveCheckExisting("iviews", "orders"); }), "Structure service down");

    // Without a second service nothing is asked.
    dbm->gf->dataURL = dbm->gf->structURL;
    Requests.clear();
    EXPECT_EQ(Xml(store->B4SaveCheckExisting("iviews", "orders")), "<root><Orders>Open orders</Orders></root>");
    EXPECT_TRUE(Requests.isEmpty());
}
