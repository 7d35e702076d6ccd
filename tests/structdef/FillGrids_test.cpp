// Fill grids and pop grids: their elements read into TFg and TPopgrid records, with the links
// a pop grid sets on its fields and its parent frame.
#include "QStringPrint.h"
#include "uStructDef.h"

#include "OfflineSessionTest.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "StringList.h"
#include "TestHome.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uXDS.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>


// Feeds small XML elements to the fill grid and pop grid loaders of a TStructDef and compares the
// records and links that result. Element builds a document under a sales root, hands it to the
// structure and returns the element under test, which goes to a loader through the static
// forwarders here. Records pile up in the structure for the length of one test, so list sizes and
// pop grid indexes depend on the earlier loads of that test. Fields and frames have to be added
// before a pop grid is loaded, because the load sets links on them.
struct TFillGridsAccess {
    static void SetXML(TStructDef& s, const IXMLDocument& doc) { s.fXML = doc; }
    static void LoadFillGrid(TStructDef& s, const TXMLNode& n) { s.LoadFillGrid(n); }
    static int LoadPopGrid(TStructDef& s, const TXMLNode& n) { return s.LoadPopGrid(n); }
};

namespace {

// The structure's datasets are made on a connection that is described but never opened; the
// fill grids' queries are prepared only, so nothing here reaches a server.
class FillGridsTest : public OfflineSessionTest {
protected:
    // The base set-up comes first because the structure is constructed on Store.
    void SetUp() override
    {
        OfflineSessionTest::SetUp();
        S = std::make_unique<TStructDef>(Store.get());
        // The transid becomes part of the dataset name of a fill grid's query, as in
        // nolds_sales_fgitems.
        S->Transid = QStringLiteral("sales");
    }
    void TearDown() override
    {
        // The structure goes before the base tear-down, since it was built on the session's store.
        S.reset();
        OfflineSessionTest::TearDown();
    }

    // The first child of the document element of a definition made of the given elements.
    TXMLNode Element(const QString& inner)
    {
        // The props element takes position 0, so the first element of inner is node 1. Further
        // elements in inner stay in the document and can be found by name, though they are not
        // returned.
        Doc = LoadXMLData(QStringLiteral("<sales><props/>") + inner + QStringLiteral("</sales>"));
        // A load by name searches the structure's own document, so the new document has to be set
        // there as well. Records loaded from an earlier document stay in S.
        TFillGridsAccess::SetXML(*S, Doc);
        return Doc->DocumentElement().ChildNodes().Nodes(1);
    }

    // Returns the structure's current fill grid, which is the record just loaded. When the load
    // throws, the exception leaves this helper before the return, so a stale record is never
    // handed back as the new one.
    pfg LoadFg(const QString& inner)
    {
        TFillGridsAccess::LoadFillGrid(*S, Element(QStringLiteral("<fgitems cat=\"fillgrid\">") + inner +
                                                   QStringLiteral("</fgitems>")));
        return S->fg;
    }

    // The returned pointer stays valid while more fields are added, because the list holds owning
    // pointers and only those move when it grows. A button field's orderno is what a pop grid
    // takes over as PopAt.
    pFld AddField(const QString& name, int orderno = 1)
    {
        auto f = std::make_unique<TFld>();
        f->FieldName = name;
        f->orderno = orderno;
        S->flds.push_back(std::move(f));
        return S->flds.back().get();
    }

    // Frame numbers start at 1 while the list starts at 0, so frame 1 is frames[0] and frame 2 is
    // frames[1].
    void AddFrames(int n)
    {
        for (int i = 1; i <= n; ++i) {
            auto f = std::make_unique<TFrm>();
            f->FrameNo = i;
            S->frames.push_back(std::move(f));
        }
    }

    // Owns the fields, frames and grids that the tests hold by plain pointer, so those pointers
    // end with it in TearDown.
    std::unique_ptr<TStructDef> S;
    IXMLDocument Doc;
};

TEST_F(FillGridsTest, FillGridReadsEveryProperty)
{
    // The values are chosen to tell similar rules apart: a8 is a lower-case true beside the exact
    // True of a9, and a16, a17 and a18 all carry outer blanks, which only the footer keeps.
    const pfg g = LoadFg(QStringLiteral(
        "<a2>True</a2><a4>Items</a4>"
        "<a5 plist=\"grp\"><![CDATA[select item, qty from items]]><![CDATA[where grp = :grp]]></a5>"
        "<a6>dc2</a6><a7 width=\"80\" gfld=\"grp\"><item cap=\"Item\">itemname</item><qty>quantity</qty>"
        "<rate cap=\"Rate\">price</rate></a7>"
        "<a8>true</a8><a9>True</a9><a10>dc1</a10><a11>True</a11><a13>False</a13><a14>True</a14>"
        "<a15>OnDoubleClick</a15><a16>  Total  </a16><a17>  qty > 0 </a17>"
        "<a18> Append selected rows to grid </a18><a20>True</a20>"));
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(S->fgs.size(), 1u);
    EXPECT_EQ(S->fgs[0].get(), g);
    EXPECT_EQ(g->fname, QStringLiteral("fgitems"));
    EXPECT_EQ(g->name, QStringLiteral("Items"));
    EXPECT_TRUE(g->FromIView);
    EXPECT_FALSE(g->MultiSelect); // only the exact "True" counts
    EXPECT_TRUE(g->AutoShow);
    EXPECT_TRUE(g->ValidateRow);
    EXPECT_FALSE(g->ExecuteOnSave);
    EXPECT_TRUE(g->firmbind);
    EXPECT_TRUE(g->SelectAllRows);
    EXPECT_EQ(g->TargetDcName, QStringLiteral("dc2"));
    // The frame number is read from the digits of the frame's name, so dc2 gives 2 here and dc1
    // gives 1 for the source.
    EXPECT_EQ(g->TargetFrame, 2);
    EXPECT_EQ(g->SourceDcName, QStringLiteral("dc1"));
    EXPECT_EQ(g->SourceFrame, 1);
    EXPECT_EQ(g->SelectOn, QStringLiteral("OnDoubleClick"));
    // Outer blanks of a footer are kept, unlike those of the validation expression and the
    // add-rows text below, which are trimmed.
    EXPECT_EQ(g->FooterStr, QStringLiteral("  Total  "));
    EXPECT_EQ(g->VExp, QStringLiteral("qty > 0"));
    EXPECT_EQ(g->cAddRows, QStringLiteral("Append selected rows to grid"));
    EXPECT_EQ(g->AddRows, 3);

    // The query: one line per child node, prepared on a buffered dataset kept out of the local
    // dataset, with its colon parameter found.
    ASSERT_TRUE(g->q);
    EXPECT_TRUE(g->q->buffered());
    EXPECT_EQ(g->q->CDSName, QStringLiteral("nolds_sales_fgitems"));
    // Each CDATA piece becomes a line closed by CR LF, the last one included, so two pieces give
    // two line ends.
    EXPECT_EQ(g->q->CDS->CommandText(), QStringLiteral("select item, qty from items\r\nwhere grp = :grp\r\n"));
    EXPECT_FALSE(g->q->CDS->Active());
    EXPECT_TRUE(g->HasParams);
    // A colon parameter outside parentheses, as in grp = :grp, does not make the query dynamic,
    // and SQLText is filled for dynamic queries only.
    EXPECT_FALSE(g->DynamicParams);
    EXPECT_TRUE(g->SQLText.isEmpty());
    EXPECT_EQ(g->ParamNames, QStringLiteral("grp"));

    // The map: every line, captions only where given, one width per line.
    EXPECT_EQ(g->Map->Text(), QStringLiteral("item=itemname\r\nqty=quantity\r\nrate=price\r\n"));
    // A caption line is keyed by the text of the map entry, not by its element name: item with the
    // text itemname and the cap Item gives itemname=Item. The qty entry has no cap and so no line.
    EXPECT_EQ(g->Caps->Text(), QStringLiteral("itemname=Item\r\nprice=Rate\r\n"));
    // The single width on a7 is repeated for each of the three map lines, with a comma after every
    // one, the last included.
    EXPECT_EQ(g->colwidths, QStringLiteral("80,80,80,"));
    EXPECT_EQ(g->Groupfield, QStringLiteral("grp"));
}

// Runs query texts through the loader to pin down three flags: whether a dataset is made, whether
// it has parameters, and whether those are dynamic.
TEST_F(FillGridsTest, QueryParametersDecideTheFlags)
{
    struct Case {
        const char* a5;
        bool hasQuery, hasParams, dynamic;
    };
    // An empty or blank a5 makes no query at all. Both the brace marker {dc1.code} and a colon
    // name inside parentheses, (:code), count as dynamic, while the bare :grp is a plain
    // parameter.
    const Case cases[] = {
        {"<a5/>", false, false, false},
        {"<a5>   </a5>", false, false, false},
        {"<a5>select a from t</a5>", true, false, false},
        {"<a5>select a from t where g = :grp</a5>", true, true, false},
        {"<a5>select a from t where c = {dc1.code}</a5>", true, true, true},
        {"<a5>select a from t where c in (:code)</a5>", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a5);
        // Each pass adds another record to the structure, so the checks use the returned one and
        // not the first in the list.
        const pfg g = LoadFg(QString::fromUtf8(c.a5));
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(bool(g->q), c.hasQuery);
        EXPECT_EQ(g->HasParams, c.hasParams);
        EXPECT_EQ(g->DynamicParams, c.dynamic);
        if (c.dynamic) {
            // For a dynamic query SQLText holds the same text as the dataset's command, line ends
            // included.
            EXPECT_EQ(g->SQLText, g->q->CDS->CommandText());
        } else {
            EXPECT_TRUE(g->SQLText.isEmpty());
        }
        // ParamNames is compared only where no query exists; the cases with parameters are judged
        // by their flags.
        if (!c.hasQuery) {
            EXPECT_TRUE(g->ParamNames.isEmpty());
        }
    }
}

TEST_F(FillGridsTest, AddRowsModes)
{
    struct Case {
        const char* a18;
        int mode;
        const char* stored;
    };
    // A blank text is replaced by the default wording, whereas an unknown text is stored as given
    // and still yields mode 1. The lower-case append line therefore ends in mode 1, not 3.
    const Case cases[] = {
        {"", 1, "Add only when grid is empty"},
        {"   ", 1, "Add only when grid is empty"},
        {"Add only when grid is empty", 1, "Add only when grid is empty"},
        {"Initialize grid and add", 2, "Initialize grid and add"},
        {"Append rows to grid", 3, "Append rows to grid"},
        {"Append selected rows to grid", 3, "Append selected rows to grid"},
        {"append rows to grid", 1, "append rows to grid"}, // compared exactly
        {"Something else", 1, "Something else"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a18);
        const pfg g = LoadFg(QStringLiteral("<a18>") + QString::fromUtf8(c.a18) + QStringLiteral("</a18>"));
        EXPECT_EQ(g->AddRows, c.mode);
        EXPECT_EQ(g->cAddRows, QString::fromUtf8(c.stored));
    }
}

// Map and Caps exist even without an a7 element, so a caller can ask for their count without
// testing for null. The query is different: it stays null when there is no a5.
TEST_F(FillGridsTest, EmptyFillGridKeepsItsDefaults)
{
    const pfg g = LoadFg(QString());
    ASSERT_NE(g, nullptr);
    EXPECT_FALSE(g->q);
    EXPECT_EQ(g->TargetFrame, 0);
    EXPECT_EQ(g->SourceFrame, 0);
    EXPECT_TRUE(g->FooterStr.isEmpty() && g->colwidths.isEmpty() && g->Groupfield.isEmpty());
    ASSERT_TRUE(g->Map && g->Caps);
    EXPECT_EQ(g->Map->Count(), 0);
    EXPECT_EQ(g->Caps->Count(), 0);

    // Blanks only in the footer leave it empty; no width on a7 gives no widths.
    const pfg h = LoadFg(QStringLiteral("<a16>   </a16><a7><a width=\"20\">x</a></a7>"));
    // A footer is kept with its blanks only when something else is in it: three blanks give an
    // empty text, but the padded Total of the first test keeps its padding.
    EXPECT_TRUE(h->FooterStr.isEmpty());
    // Only a width on a7 itself counts. The width of 20 on the map entry is ignored, yet the entry
    // still gives its map line.
    EXPECT_TRUE(h->colwidths.isEmpty());
    EXPECT_EQ(h->Map->Count(), 1);
    EXPECT_EQ(h->Caps->Count(), 0);
    EXPECT_EQ(S->fgs.size(), 2u);
}

TEST_F(FillGridsTest, FrameNameWithoutNumberStopsTheLoad)
{
    // Loads one good record first, so that the failures below have an earlier fg they could
    // wrongly overwrite.
    const pfg first = LoadFg(QStringLiteral("<a6>dc3</a6>"));
    // All the text after dc must be a number. Neither dcx nor dc1x passes, so a valid leading
    // digit is not enough.
    EXPECT_THROW(LoadFg(QStringLiteral("<a6>dcx</a6>")), EConvertError);
    EXPECT_THROW(LoadFg(QStringLiteral("<a10>dc1x</a10>")), EConvertError);
    // The failed records are not listed, and fg still refers to the last complete one.
    ASSERT_EQ(S->fgs.size(), 1u);
    EXPECT_EQ(S->fg, first);
    EXPECT_EQ(S->fg->TargetFrame, 3);

    // An empty node is ignored without an exception: nothing is listed and fg keeps its value.
    TFillGridsAccess::LoadFillGrid(*S, TXMLNode());
    EXPECT_EQ(S->fgs.size(), 1u);
    EXPECT_EQ(S->fg, first);
}

TEST_F(FillGridsTest, CreateFgsInActionsLoadsByName)
{
    // Only the side effect matters here, namely that the document is set on the structure. The qty
    // element stands first, so the fill grid has to be found by name and not by position.
    Element(QStringLiteral("<qty/><fgitems cat=\"fillgrid\"><a4>Items</a4><a6>dc2</a6></fgitems>"
                           "<fgbad cat=\"fillgrid\"><a6>dcx</a6></fgbad>"));
    EXPECT_EQ(S->CreateFgsInActions(QStringLiteral("nosuch")), nullptr);
    EXPECT_TRUE(S->fgs.empty());
    // Names of elements are compared exactly.
    EXPECT_EQ(S->CreateFgsInActions(QStringLiteral("FGITEMS")), nullptr);

    const pfg g = S->CreateFgsInActions(QStringLiteral("fgitems"));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->name, QStringLiteral("Items"));
    EXPECT_EQ(g->TargetFrame, 2);
    ASSERT_EQ(S->fgs.size(), 1u);
    EXPECT_EQ(S->fgs[0].get(), g);

    // A failing load answers nullptr and adds nothing.
    EXPECT_EQ(S->CreateFgsInActions(QStringLiteral("fgbad")), nullptr);
    // The bad frame name that raises EConvertError in a direct load is turned into nullptr here,
    // and the record loaded before remains the only one.
    EXPECT_EQ(S->fgs.size(), 1u);
}

TEST_F(FillGridsTest, CreateFgsInActionsWithoutDefinition)
{
    // No document was set on the structure in this test, so the lookup has to cope with its
    // absence and answer nullptr.
    EXPECT_EQ(S->CreateFgsInActions(QStringLiteral("fgitems")), nullptr);
}

// A dc element with a pop-up a9 built from the given children and attributes.
QString PopDc(const QString& a9Inner, const char* popAttr = "t", const char* frameNo = "2")
{
    // The frame number is passed as text so that a test can put in something that is not a number.
    return QStringLiteral("<dc2 cat=\"dc\"><a3>") + QString::fromUtf8(frameNo) + QStringLiteral("</a3><a9 pop=\"") +
           QString::fromUtf8(popAttr) +
           QStringLiteral("\">") + a9Inner + QStringLiteral("</a9></dc2>");
}

TEST_F(FillGridsTest, PopGridReadsItsPropertiesAndLinks)
{
    // Frame 1 is the parent named by a19 and frame 2 is the pop grid's own frame, so both ends of
    // the link can be checked.
    AddFrames(2);
    const pFld qty = AddField(QStringLiteral("qty"), 1);
    const pFld rate = AddField(QStringLiteral("rate"), 2);
    const pFld serial = AddField(QStringLiteral("serial"), 1);
    const pFld button = AddField(QStringLiteral("itembtn"), 4);
    const pFld other = AddField(QStringLiteral("other"), 5);

    // The names in a20 and a21 differ in case from the fields added above, and the a20 list has a
    // blank after its comma. The links below therefore also prove how names are matched.
    const int p = TFillGridsAccess::LoadPopGrid(
        *S, Element(PopDc(QStringLiteral(
                "<a18>Serials</a18><a19>dc1</a19><a20>QTY, rate</a20><a21>ItemBtn</a21><a22>True</a22>"
                "<a23 cond=\"qty > 0\"/><a24 firm=\"t\" auto=\"T\" kcol=\"serial\">"
                "<![CDATA[select serial]]><![CDATA[from stock]]></a24>"
                "<a25 disp=\"serial\" sum=\"#,##0\" deli=\";\"/>"))));
    // The return value is the new record's index in popgrids, and the linked fields and the parent
    // frame store this same index.
    ASSERT_EQ(p, 0);
    ASSERT_EQ(S->popgrids.size(), 1u);
    const pPopgrid g = S->popgrids[0].get();
    EXPECT_EQ(S->popgrid, g);
    EXPECT_EQ(g->popname, QStringLiteral("a9"));
    EXPECT_EQ(g->FrameNo, 2);
    EXPECT_EQ(g->Heading, QStringLiteral("Serials"));
    EXPECT_EQ(g->Parent, QStringLiteral("dc1"));
    EXPECT_EQ(g->ParentFrameNo, 1);
    EXPECT_EQ(g->ParentField, QStringLiteral("QTY, rate"));
    EXPECT_EQ(g->ShowButtons, QStringLiteral("ItemBtn"));
    EXPECT_TRUE(g->AutoShow);
    EXPECT_EQ(g->Popcond, QStringLiteral("qty > 0"));
    EXPECT_TRUE(g->FirmBind);
    EXPECT_FALSE(g->AutoFillFld); // only "t"
    EXPECT_EQ(g->keyCols, QStringLiteral("serial"));
    ASSERT_TRUE(g->AutoFill);
    EXPECT_EQ(g->AutoFill->Text(), QStringLiteral("select serial\r\nfrom stock\r\n"));
    EXPECT_EQ(g->DispField, QStringLiteral("serial"));
    EXPECT_EQ(g->SumFormat, QStringLiteral("#,##0"));
    EXPECT_EQ(g->Delimiter, QStringLiteral(";"));
    EXPECT_TRUE(g->inode.isEmpty());

    // Parent fields, found ignoring case and with the blank after the comma trimmed.
    EXPECT_TRUE(qty->IsParentField && rate->IsParentField);
    EXPECT_EQ(qty->PopIndex, 0);
    EXPECT_EQ(rate->PopIndex, 0);
    EXPECT_TRUE(serial->DispField);
    EXPECT_EQ(serial->PopIndex, 0);
    EXPECT_TRUE(button->IsBtnField);
    EXPECT_EQ(button->PopIndex, 0);
    // PopAt takes the orderno of the button field, which was added with 4.
    EXPECT_EQ(g->PopAt, 4);
    // The index goes to the parent frame, here frame 1, while the pop grid's own frame keeps -1.
    // The same -1 marks a field that no pop grid uses.
    EXPECT_EQ(S->frames[0]->PopParent, 0);
    EXPECT_EQ(S->frames[1]->PopParent, -1);
    EXPECT_EQ(other->PopIndex, -1);
    EXPECT_FALSE(other->IsParentField || other->DispField || other->IsBtnField);
}

TEST_F(FillGridsTest, PopGridEdgeCases)
{
    AddFrames(1);
    const pFld qty = AddField(QStringLiteral("qty"));
    const pFld rate = AddField(QStringLiteral("rate"));

    // Not a pop grid: no a9, "T" in capitals, no pop attribute.
    EXPECT_EQ(TFillGridsAccess::LoadPopGrid(*S, Element(QStringLiteral("<dc2 cat=\"dc\"><a3>2</a3></dc2>"))), -1);
    EXPECT_EQ(TFillGridsAccess::LoadPopGrid(*S, Element(PopDc(QStringLiteral("<a19>dc1</a19>"), "T"))), -1);
    EXPECT_EQ(TFillGridsAccess::LoadPopGrid(
                  *S, Element(QStringLiteral("<dc2 cat=\"dc\"><a3>2</a3><a9><a19>dc1</a19></a9></dc2>"))),
              -1);
    EXPECT_TRUE(S->popgrids.empty());
    EXPECT_EQ(S->popgrid, nullptr);

    // An empty piece ends the parent-field list; a missing button field changes no frame.
    EXPECT_EQ(TFillGridsAccess::LoadPopGrid(
                  *S, Element(PopDc(QStringLiteral("<a19>dc1234</a19><a20>qty,,rate</a20><a21>nosuch</a21>")))),
              0);
    const pPopgrid g = S->popgrids[0].get();
    // At most three characters after dc are read, so dc1234 gives 123, and dc12 further down gives
    // 12.
    EXPECT_EQ(g->ParentFrameNo, 123);
    EXPECT_FALSE(g->AutoFill);
    EXPECT_EQ(g->PopAt, 0);
    EXPECT_TRUE(qty->IsParentField);
    // The rate field stands after the empty piece in qty,,rate and so is never reached.
    EXPECT_FALSE(rate->IsParentField);
    EXPECT_EQ(rate->PopIndex, -1);
    EXPECT_EQ(S->frames[0]->PopParent, -1);

    // A second pop grid gets the next index.
    EXPECT_EQ(TFillGridsAccess::LoadPopGrid(*S, Element(PopDc(QStringLiteral("<a19>dc12</a19><a20>rate</a20>")))), 1);
    EXPECT_EQ(S->popgrids[1]->ParentFrameNo, 12);
    // Now that rate is named by the second pop grid it receives that grid's index, 1.
    EXPECT_EQ(rate->PopIndex, 1);
}

TEST_F(FillGridsTest, PopGridFailures)
{
    // Only frame 1 exists, so the parent dc5 used further down cannot be found.
    AddFrames(1);
    AddField(QStringLiteral("btn"), 3);

    // Before the record is listed: frame number or parent frame without a number.
    EXPECT_THROW(TFillGridsAccess::LoadPopGrid(*S, Element(PopDc(QStringLiteral("<a19>dc1</a19>"), "t", "x"))),
                 EConvertError);
    // Without an a19 element the parent's number would come from an empty text, which fails like
    // dcx does.
    EXPECT_THROW(TFillGridsAccess::LoadPopGrid(*S, Element(PopDc(QString()))), EConvertError);
    EXPECT_THROW(TFillGridsAccess::LoadPopGrid(*S, Element(PopDc(QStringLiteral("<a19>dcx</a19>")))), EConvertError);
    EXPECT_TRUE(S->popgrids.empty());

    // After it: a button field whose parent frame does not exist. The complete record stays.
    EXPECT_THROW(
        TFillGridsAccess::LoadPopGrid(*S, Element(PopDc(QStringLiteral("<a19>dc5</a19><a21>btn</a21>")))), EQvError);
    ASSERT_EQ(S->popgrids.size(), 1u);
    // The button's order number is already stored when the missing parent frame raises the error,
    // which shows the order of the two steps.
    EXPECT_EQ(S->popgrids[0]->PopAt, 3);
    // The frame that does exist is left unlinked by the failed load.
    EXPECT_EQ(S->frames[0]->PopParent, -1);
}

} // namespace
