// The lists a structure derives while it loads (dependents and parents, detail structures, pick
// lists, hyperlinks, labels, the table list) and the plain lookups over a loaded structure.
#include "DefinitionText.h"

#include "Errors.h"
#include "StringList.h"
#include "uQvProvider.h"

#include <gtest/gtest.h>

namespace {

class LookupsTest : public DefinitionTest {
protected:
    // The structure loaded from the document with ForDep set before the walk.
    std::unique_ptr<TStructDef> LoadForDep(const QString& elements)
    {
        Doc = LoadXMLData(Definition(elements));
        auto s = std::make_unique<TStructDef>(Store.get());
        s->ForDep = true;
        s->SetXML(Doc);
        return s;
    }
};

TEST_F(LookupsTest, DependentsInTheTextForm)
{
    auto s = Load(Dc(1) + Field("X", "<a58>eTOTAL,sCUST,gdc3,d4,$2</a58>") + Field("TOTAL") + Field("CUST"));
    const pFld x = s->GetField("X");
    EXPECT_EQ(x->DependentTypes, "esgd$");
    EXPECT_EQ(x->Dependents->Text(), "TOTAL\r\nCUST\r\ndc3\r\n4\r\n2\r\n");
    EXPECT_EQ(x->DepFrames, "4");
    EXPECT_EQ(s->PopParentList->Text(), "f4=X\r\n");
    EXPECT_EQ(x->deps->Text(), "TOTAL\r\nCUST\r\n2\r\n");
    EXPECT_EQ(s->ParentList->Count(), 0);
    EXPECT_EQ(s->GetPopParents(4), "X");
    EXPECT_TRUE(s->GetPopParents(5).isEmpty());

    // An empty item ends the list; a frame number takes three digits.
    auto t = Load(Dc(1) + Field("X", "<a58>d1234,eA,,eB</a58>"));
    EXPECT_EQ(t->flds[0]->DepFrames, "123");
    EXPECT_EQ(t->flds[0]->Dependents->Text(), "1234\r\nA\r\n");
}

TEST_F(LookupsTest, DependentsForTheDependencyGraph)
{
    auto s = LoadForDep(Dc(1) + Field("X", "<a58>eA,sA,d1234,eB,eB</a58>"));
    const pFld x = s->flds[0].get();
    EXPECT_EQ(x->Dependents->Text(), "A\r\n1234\r\nB\r\n");
    EXPECT_EQ(x->DependentTypes, "sde");
    EXPECT_EQ(x->DepFrames, "1234");
    // The "s" met after the "e" counts as the fill-grid kind: A is a dependent once.
    EXPECT_EQ(x->deps->Text(), "A\r\nB\r\n");
}

TEST_F(LookupsTest, DependentsInTheElementFormAreFollowedThroughTheDocument)
{
    auto s = Load(Dc(1) + Field("A", "<a58><e>B</e><dc>3</dc><lbl> lblA , lblA</lbl><fg>fg1</fg></a58>")
                  + Field("B", "<a58><e>C,#D</e><lbl>lblA</lbl></a58>") + Field("C") + Field("D")
                  + Field("E", "<a58><sf>2,3</sf></a58>"));
    // A's own lists first (e, s, f, ag, fg, dc, lbl), then those of each dependent reached.
    EXPECT_EQ(s->GetField("A")->deps->Text(), "B\r\n#fg1\r\n$3\r\n~lblA\r\nC\r\nD\r\n");
    // Parents come only from a field's own lists: A names B and frame 3, B (loaded in turn)
    // names C and D; reading B's lists for A records nothing.
    EXPECT_EQ(s->ParentList->Text(), "B=A\r\ndc3=A\r\nC=B\r\nD=B\r\n");
    EXPECT_EQ(s->GetParents("B"), "A");
    EXPECT_EQ(s->GetParents("C"), "B");
    EXPECT_EQ(s->GetField("B")->deps->Text(), "C\r\nD\r\n~lblA\r\n");
    // Only frames: the list of dependents is not made.
    const pFld e = s->GetField("E");
    EXPECT_EQ(e->DepFrames, "2,3");
    EXPECT_FALSE(e->deps);
    EXPECT_EQ(s->PopParentList->Text(), "f2=E\r\nf3=E\r\n");
}

TEST_F(LookupsTest, ParentsOfA66OnlyInAService)
{
    struct Case {
        const char* a66;
        const char* parents;
    };
    const Case cases[] = {
        {"A,B,C~D,E", "A=B,C\r\n"}, {"A,B", "A=B\r\n"}, {"A", ""}, {"A~D", "A=A\r\n"},
    };
    gf->IsService = true;
    for (const Case& c : cases) {
        auto s = Load(Dc(1) + Field("A", QStringLiteral("<a66>") + c.a66 + "</a66>"));
        EXPECT_EQ(s->ParentList->Text(), c.parents) << c.a66;
    }
    // An empty a58 element ends the reading before a66.
    EXPECT_EQ(Load(Dc(1) + Field("A", "<a58/><a66>A,B</a66>"))->ParentList->Count(), 0);
    gf->IsService = false;
    EXPECT_EQ(Load(Dc(1) + Field("A", "<a66>A,B</a66>"))->ParentList->Count(), 0);
}

TEST_F(LookupsTest, DetailStructureOfAField)
{
    auto s = Load(Dc(1) + Field("a") + Dc(2)
                  + Field("cust", "<a60><a61> party </a61><a62 cond=\"x=1\"><code tfld=\" pcode \"/><name tfld=\"pname\"/>"
                                  "</a62></a60>")
                  + Field("other", "<a60><a61>party</a61></a60>") + Dc(3) + Field("empty", "<a60><a61/></a60>"));
    const pFld cust = s->GetField("cust");
    EXPECT_EQ(cust->DetTransid, "party");
    EXPECT_EQ(cust->DetCondition, "x=1");
    EXPECT_EQ(cust->detmap->Text(), "code= pcode\r\nname=pname\r\n");
    EXPECT_FALSE(s->GetField("other")->detmap);
    EXPECT_TRUE(s->HasDetStruct);
    // Each frame once; a frame whose field names no structure is listed all the same.
    EXPECT_EQ(s->MastFrameNos, "2,3");
}

TEST_F(LookupsTest, PickListColumnsOfASelection)
{
    gf->FastDataFlag = true;
    auto s = Load(Dc(1) + Field("c", "<a6>select</a6><a7><a22>select  distinct a.code as c, name from t</a22></a7>")
                  + Field("d", "<a6>select</a6><a7><a22>select code from t</a22></a7>")
                  + Field("e", "<a6>accept</a6><a7><a22>select name from t</a22></a7>")
                  + Field("p", "<a6>select</a6><a7><a22 txt=\"t\">select code, name from t where "
                               "{DynamicFilterWord code,name~Code} and {dynamicfilter grp~Group}</a22></a7>"));
    EXPECT_EQ(s->GetField("c")->pickfields->Text(), "a.code\r\n");
    EXPECT_EQ(s->GetField("c")->pickcaptions->Count(), 0);
    EXPECT_EQ(s->GetField("d")->pickfields->Text(), "code\r\n");
    EXPECT_FALSE(s->GetField("e")->pickfields);
    const pFld p = s->GetField("p");
    EXPECT_TRUE(p->txtSelection && p->WordSearch);
    EXPECT_EQ(p->pickfields->Text(), "code,name\r\ngrp\r\n");
    // Captions of the first placeholder, the column standing in for a missing one.
    EXPECT_EQ(p->pickcaptions->Text(), "Code\r\nname\r\n");
    EXPECT_EQ(p->SelType, "p");

    // Marked for typed text without a filter: not a pick list after all.
    auto t = Load(Dc(1) + Field("q", "<a6>select</a6><a7><a22 txt=\"t\">select code from t</a22></a7>"));
    EXPECT_FALSE(t->flds[0]->txtSelection);
    EXPECT_FALSE(t->flds[0]->pickfields);
}

TEST_F(LookupsTest, HyperlinkOfAFieldIsWrittenIntoTheDocumentOnce)
{
    const QString x = Field(
        "X", "<a65><l>&lt;h&gt;type=tstruct,name=so,param=cust=custid~date=docdt,refresh=true&lt;/h&gt;</l></a65>");
    auto s = Load(Dc(1) + x);
    const TXMLNode links = s->XML()->DocumentElement().ChildNodes().FindNode("hyperlinks");
    ASSERT_TRUE(links);
    EXPECT_EQ(links.Attributes("cat"), "hyperlinks");
    EXPECT_EQ(links.XML(), "<hyperlinks cat=\"hyperlinks\"><dhl__X sname=\"tso\" source=\"X\" pop=\"True\" "
                           "refresh=\"True\" load=\"False\"><p1 n=\"cust\" v=\"custid\"/><p2 n=\"date\" v=\"docdt\"/>"
                           "</dhl__X></hyperlinks>");
    // Loading the same document again replaces the field's element.
    TStructDef again(Store.get(), "sinv", "", "", s->XML());
    EXPECT_EQ(s->XML()->DocumentElement().ChildNodes().FindNode("hyperlinks").ChildNodes().Count(), 1);
    EXPECT_EQ(s->XML()->DocumentElement().ChildNodes().Last().NodeName(), "hyperlinks");

    // No closing tag: an empty definition with the defaults.
    auto t = Load(Dc(1) + Field("Y", "<a65><l>&lt;H&gt;type=iview</l></a65>"));
    EXPECT_EQ(t->XML()->DocumentElement().ChildNodes().FindNode("hyperlinks").ChildNodes().Nodes(0).XML(),
              "<dhl__Y sname=\"\" source=\"Y\" pop=\"True\" refresh=\"False\" load=\"False\"/>");
    // Without "<h>" nothing is written.
    auto u = Load(Dc(1) + Field("Z", "<a65><l>plain</l></a65>"));
    EXPECT_FALSE(u->XML()->DocumentElement().ChildNodes().FindNode("hyperlinks"));
    EXPECT_EQ(u->flds[0]->displaydetail->Text(), "plain\r\n");
}

TEST_F(LookupsTest, TableListPutsFramesOfOneTableTogetherAndGridsLast)
{
    auto s = Load(Dc(1, "<a5>hdr</a5>") + Field("a") + Field("b") + Dc(2, "<a5>hdr</a5>") + Field("c")
                  + Dc(3, "<a5>HDR</a5>") + Field("d") + Dc(4, "<a5>lines</a5><a6>True</a6>") + Field("e")
                  + Dc(5, "<a5>notes</a5>"));
    EXPECT_EQ(s->TableList->Text(), "hdr=N,1,0,1\r\nHDR=N,3,3,3\r\nhdr=N,2,2,2\r\nnotes=N,5,-1,-2\r\nlines=G,4,4,4\r\n");
}

TEST_F(LookupsTest, FramesAndFieldsByNumber)
{
    auto s = Load(Dc(1) + Field("a", "<a8>True</a8>") + Field("b") + Field("c", "<a10>True</a10>") + Dc(12)
                  + Field("d", "<a3>Image</a3>") + Field("e", "<a10>True</a10>"));
    EXPECT_EQ(s->GetFrame("dc12"), s->frames[1].get());
    EXPECT_EQ(s->GetFrame("xx1"), s->frames[0].get());
    EXPECT_EQ(s->GetFrame("dc7"), nullptr);
    EXPECT_THROW(s->GetFrame("dc"), EConvertError);
    EXPECT_EQ(s->GetFrameNo("D"), 12);
    EXPECT_EQ(s->GetFrameNo("none"), -1);
    EXPECT_EQ(s->GetFirstFieldIndex(12), 3);
    EXPECT_EQ(s->GetFirstFieldIndex(2), -1);
    EXPECT_EQ(s->GetLastFieldIndex(1), 2);
    EXPECT_EQ(s->GetFirstEnabledFldName(1), "b");
    EXPECT_EQ(s->GetFirstEnabledFldName(12), "d");

    // The last index of a field neither hidden, read-only nor an image.
    s->SetLastEnabledFieldNo();
    EXPECT_EQ(s->LastFieldNo, 1);
    s->flds[1]->readonly = true;
    s->SetLastEnabledFieldNo();
    EXPECT_EQ(s->LastFieldNo, 1); // none left: unchanged

    // The scan for the last field stops at a later frame.
    s->flds[1]->FrameNo = 13;
    EXPECT_EQ(s->GetLastFieldIndex(1), 0);
}

TEST_F(LookupsTest, DynamicLabelsAreAddedOnce)
{
    TStructDef s(Store.get());
    s.AddToDynamicLabel("lblA");
    s.AddToDynamicLabel("lblA");
    s.AddToDynamicLabel("lblAB");
    s.AddToDynamicLabel("LBLA");
    EXPECT_EQ(s.DynamicLabels, "lblA,lblAB,LBLA");
}

TEST_F(LookupsTest, GridParentsAndMissingDependents)
{
    gf->DoDebug->filename = HomePath("trace.txt");
    gf->DoDebug->SetActive(true);
    auto s = Load(Dc(1) + Field("hdr", "<a58>eqty,epopval,enosuch</a58>") + Dc(2, "<a6>True</a6>")
                  + Field("qty", "<a58>eamount</a58>") + Field("amount")
                  + Dc(3, "<a9 pop=\"t\"><a19>dc2</a19></a9>") + Field("popval"));
    EXPECT_FALSE(s->GetField("qty")->HasGridParents); // its parent is no grid field
    EXPECT_TRUE(s->GetField("amount")->HasGridParents);
    EXPECT_TRUE(s->GetField("popval")->HasGridParents); // a pop-up frame
    QFile trace(HomePath("trace.txt"));
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromLatin1(trace.readAll()).contains("Field nosuch dependent of hdr is not found"));
}

TEST_F(LookupsTest, CompareDepOrdNo)
{
    TFld a, b;
    a.DepOrdNo = 100020003;
    b.DepOrdNo = 100020004;
    EXPECT_EQ(TStructDef::CompareDepOrdNo(&a, &b), -1);
    EXPECT_EQ(TStructDef::CompareDepOrdNo(&b, &a), 1);
    EXPECT_EQ(TStructDef::CompareDepOrdNo(&a, &a), 0);
}

} // namespace
