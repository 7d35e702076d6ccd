// Menu pages on both servers: names, the page document, its rows and access, the page types,
// replacing a page, and a failure after the old page was removed.

#include "IviewFixture.h"

#include "Errors.h"
#include "uAutoPageCreate.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Saves generated menu pages through TAutoPageCreate, then checks the result in the qv tables, in
// the page document and in the shared state under dbm->gf. Page() builds an unsaved page object
// bound to the fixture's store, and SavePageXML() does the work that most tests inspect. Expected
// numbers depend on what was saved before: the order number follows the rows already in qvpages,
// and the container number follows LocalNum. Tests that change GlobalProps or userroles therefore
// do so before the save.
class AutoPageTest : public IviewTest {
protected:
    // Qvp receives a raw pointer from store.get(), so the returned page must not be used after the
    // fixture's store is gone. Each call gives a fresh object, which lets a test save the same
    // name twice without state carried over in the page.
    std::unique_ptr<TAutoPageCreate> Page(const QString& stype, const QString& name, const QString& caption)
    {
        auto p = std::make_unique<TAutoPageCreate>();
        p->Qvp = store.get();
        p->stype = stype;
        p->name = name;
        p->caption = caption;
        return p;
    }
    // Fills order numbers 1 to 7, so the next page without a parent is expected to get 8.
    // QString::arg replaces both %1 markers in one call: i = 3 gives the row p3, Sales, 1, 3. The
    // other six rows share the caption P.
    void SevenPages()
    {
        for (int i = 1; i <= 7; ++i)
            DbAdmin->Exec(QStringLiteral("insert into qvpages (name, caption, blobno, ordno) values ('p%1', '%2', 1, %1)")
                              .arg(i)
                              .arg(i == 3 ? "Sales" : "P"));
    }
};

TEST_P(AutoPageTest, TstructPageWithRowsAccessAndNumbers)
{
    SevenPages();
    // LocalNum starts at 4 so that the save has a visible step to 5, the same number that appears
    // in Container5 below.
    dbm->gf->GlobalProps.SetAttributes("LocalNum", "4");
    const QString cache = HomePath("Structures/app/pageorder.qvprops");
    // A stale cache file is planted first; otherwise the later check that it is gone would pass
    // without the save having removed anything.
    WriteHomeFile("Structures/app/pageorder.qvprops", "old");
    auto p = Page("tstruct", "sorder", "Sales order");
    p->SavePageXML();
    EXPECT_EQ(p->pname, "PageTssorder");
    // The expected pagetype is the letter t followed by the page's name, so sorder gives tsorder.
    EXPECT_EQ(Select("select caption, ordno, pagetype, visible, type from qvpages where name = :n", {"PageTssorder"}),
              QList<QStringList>({{"Sales order", "8", "tsorder", "T", "p"}}));
    // One access row per role is expected here, with stype p for the page itself, while the detail
    // row below uses t for the tstruct it shows.
    EXPECT_EQ(Select("select rname, stype, blobno from qvuseraccess where sname = :n order by rname", {"PageTssorder"}),
              QList<QStringList>({{"admin", "p", "1"}, {"sales", "p", "1"}}));
    EXPECT_EQ(Select("select sname, stype from qvpagedetail where name = :n", {"PageTssorder"}),
              QList<QStringList>({{"sorder", "t"}}));
    EXPECT_EQ(dbm->gf->GlobalProps.Attributes("LocalNum"), "5");
    // The new number has to reach the props node of AppXML as well as GlobalProps, since a save
    // that updated one of them would leave the two out of step.
    EXPECT_EQ(dbm->gf->AppXML->DocumentElement().ChildNodes().FindNode("props").Attributes("LocalNum"), "5");
    EXPECT_FALSE(QFileInfo::exists(cache));
    EXPECT_EQ(Count("select * from qvprops where name = :n", {"pageorder"}), 1);
    EXPECT_EQ(Count("select * from qvprops where name = :n", {"app"}), 1);
    const TXMLNode root = p->GetPageXML()->DocumentElement();
    EXPECT_EQ(root.Attributes("visible"), "T");
    EXPECT_EQ(root.Attributes("type"), "p");
    EXPECT_EQ(root.Attributes("defpage"), "T");
    EXPECT_FALSE(root.HasAttribute("parent"));
    const TXMLNode c = root.ChildNodes().FindNode("Container5");
    // Stops the test when the container is missing, before its attributes are read.
    ASSERT_TRUE(c);
    EXPECT_EQ(c.Attributes("st"), "tstruct__sorder");
    EXPECT_EQ(c.Attributes("tlhw"), "0,0,0,0");
    EXPECT_EQ(root.ChildNodes().FindNode("tstruct__sorder").Attributes("transid"), "sorder");
    EXPECT_TRUE(dbm->gf->IcompChanged);
}

TEST_P(AutoPageTest, TakenCaptionGetsTheOrderNumber)
{
    SevenPages();
    auto p = Page("tstruct", "so", "Sales");
    p->SavePageXML();
    // p3 already holds Sales, so the caption gets an underscore and the new page's order number: 7
    // existing pages give 8, hence Sales_8.
    EXPECT_EQ(Value("select caption from qvpages where name = :n", {"PageTsso"}), "Sales_8");
}

TEST_P(AutoPageTest, IviewPagesAndTheirTypes)
{
    auto p = Page("iview", "salesrep", "Reps");
    p->SavePageXML();
    EXPECT_EQ(Select("select ordno, pagetype from qvpages where name = :n", {"PageIvsalesrep"}),
              QList<QStringList>({{"1", "isalesrep"}}));
    EXPECT_EQ(p->GetPageXML()->DocumentElement().ChildNodes().FindNode("view__salesrep").Attributes("name"),
              "salesrep");
    EXPECT_EQ(p->GetPageXML()->DocumentElement().ChildNodes().FindNode("Container1").Attributes("st"),
              "view__salesrep");
    EXPECT_EQ(Value("select stype from qvpagedetail where name = :n", {"PageIvsalesrep"}), "i");
    auto n = Page("other", "rep2", "Reps 2");
    // With stype other and the interactive flag set, the name still starts with PageIv, but
    // pagetype begins with n instead of i.
    n->InteractiveFlag = true;
    n->SavePageXML();
    EXPECT_EQ(Value("select pagetype from qvpages where name = :n", {"PageIvrep2"}), "nrep2");
    // Two saves in this test bring the counter to 2, matching Container1 for the first page.
    EXPECT_EQ(dbm->gf->GlobalProps.Attributes("LocalNum"), "2");
}

TEST_P(AutoPageTest, ParentPageGetsNoOrderNumber)
{
    auto p = Page("tstruct", "so", "Orders");
    p->ParentName = "masters";
    p->SavePageXML();
    EXPECT_EQ(Select("select parent, visible, type, ordno from qvpages where name = :n", {"PageTsso"}),
              QList<QStringList>({{"masters", "T", "p", ""}}));
    EXPECT_EQ(p->GetPageXML()->DocumentElement().Attributes("parent"), "masters");
}

// The second save must replace the dependent rows, leaving one detail row and two access rows
// rather than two and four. The caption becomes Orders_2: the first page's caption still counts as
// taken, and the replacement has order number 2.
TEST_P(AutoPageTest, RecreatingAPageKeepsOneOfEach)
{
    Page("tstruct", "so", "Orders")->SavePageXML();
    Page("tstruct", "so", "Orders")->SavePageXML();
    EXPECT_EQ(Count("select * from qvpagedetail where name = :n", {"PageTsso"}), 1);
    EXPECT_EQ(Count("select * from qvuseraccess where sname = :n", {"PageTsso"}), 2);
    EXPECT_EQ(Value("select caption from qvpages where name = :n", {"PageTsso"}), "Orders_2");
}

TEST_P(AutoPageTest, AFailureAfterTheRemovalKeepsTheOldPage)
{
    Page("tstruct", "so", "Orders")->SavePageXML();
    // Without this table the second save cannot finish. The old caption and both access rows must
    // still be there afterwards, so the removal has to be undone together with the failed save.
    DbAdmin->Exec("drop table qvpagedetail");
    EXPECT_THROW(Page("tstruct", "so", "Orders again")->SavePageXML(), EQvError);
    EXPECT_EQ(Value("select caption from qvpages where name = :n", {"PageTsso"}), "Orders");
    EXPECT_EQ(Count("select * from qvuseraccess where sname = :n", {"PageTsso"}), 2);
}

TEST_P(AutoPageTest, OnlyDefaultRoleGivesNoAccessRows)
{
    dbm->gf->userroles = "default";
    Page("tstruct", "so", "Orders")->SavePageXML();
    // The count has no filter on the page name, so an access row for anything else would fail the
    // test too.
    EXPECT_EQ(Count("select * from qvuseraccess"), 0);
}

TEST_P(AutoPageTest, RemovingAMissingPageDoesNothing)
{
    auto p = std::make_unique<TAutoPageCreate>();
    p->Qvp = store.get();
    // pname is set by hand because no save has run to derive it from the type and name.
    p->pname = "PageTsnone";
    p->RemoveUserAccess();
    EXPECT_FALSE(LogText().contains("RemoveUserAccess"));
}

// Runs each test above once per parameter, so expectations must hold on both servers without
// branching.
INSTANTIATE_TEST_SUITE_P(Servers, AutoPageTest, ::testing::Values("PG", "MY"));

} // namespace
