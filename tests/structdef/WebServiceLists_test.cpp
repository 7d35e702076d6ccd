// What a structure served to web and mobile clients carries: the wsflds and nonsaveflds
// attributes, the structure JSON (text as the web service reads it), the parents that
// dependents bring into a66, and the frames' parent lists.
#include "uGetDependencies.h"

#include "DefinitionText.h"

#include "Errors.h"
#include "StringList.h"
#include "uStructDef.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class WebServiceLists : public DefinitionTest {
protected:
    void SetUp() override
    {
        DefinitionTest::SetUp();
        gf->AppVars = std::make_unique<TStringList>();
        // This has to be set before Run, because the tests look at what GetDependencies produces
        // with the flag on.
        gf->MobileWSFlag = true;
    }
    // The document is kept in Doc and the pass writes its results into it, so Props, Element and
    // A66 are meaningful only after a Run. The returned object is needed just for StructJson and
    // GetDCParentList; tests that look only at the document drop it.
    std::unique_ptr<TGetDependencies> Run(const QString& elements)
    {
        Doc = LoadXMLData(Definition(elements));
        auto d = std::make_unique<TGetDependencies>(Store.get(), QStringLiteral("sinv"), Doc);
        d->GetDependencies();
        return d;
    }
    TXMLNode Element(const QString& name) const { return Doc->DocumentElement().ChildNodes().FindNode(name); }
    QString Props(const QString& attribute) const
    {
        const TXMLNode p = Doc->DocumentElement().ChildNodes().Nodes(0);
        return p.HasAttribute(attribute) ? p.Attributes(attribute) : QStringLiteral("<none>");
    }
    QString A66(const QString& field) const { return Element(field).ChildNodes().FindNode("a66").Text(); }
};

TEST_F(WebServiceLists, TheJsonOfOneGridFrameWithOneFieldIsTheSample)
{
    auto d = Run(Dc(1, "<a2>Order</a2><a5>t</a5><a6>True</a6><a7>True</a7><a17>True</a17>")
                 + Field("qty", "<a2>Qty</a2><a3>Numeric</a3><a4>10</a4><a5>2</a5><a6>accept</a6><a12>True</a12><a9>True</a9>"));
    // The frame's object comes first and the field's after it. Numeric becomes "n", a4 gives
    // data_width 10 and a5 gives fld_decimal 2. The field has no parents, so parentflds holds its
    // own name alone.
    const QString sample =
        "{\"result\":{\"row\":[{\"dcname\":\"dc1\",\"dc_caption\":\"Order\",\"allowchange\":\"T\",\"allowempty\":\"T\","
        "\"asgrid\":\"T\",\"addrow\":\"T\",\"deleterow\":\"T\"},{\"sno\":\"1\",\"dcname\":\"dc1\",\"fld_name\":\"qty\","
        "\"fld_caption\":\"Qty\",\"fld_type\":\"n\",\"data_type\":\"n\",\"fld_decimal\":\"2\",\"hidden\":\"F\","
        "\"readonly\":\"F\",\"srcfld\":\"\",\"expression\":\"\",\"data_width\":\"10\",\"allowchange\":\"T\","
        "\"allowempty\":\"T\",\"password_char\":\"\",\"setcarry\":\"F\",\"modeofentry\":\"accept\",\"depflds\":\"\","
        "\"parentflds\":\"qty\"},";
    // The wsflds object is appended last, and the text ends in a comma with no closing bracket.
    EXPECT_EQ(d->StructJson, sample + "{\"wsflds\":\"false~~~\"},");
    EXPECT_EQ(Props("wsflds"), "false~~~");
    EXPECT_EQ(Props("nonsaveflds"), "<none>"); // every field is saved
}

// The value has four parts parted by "~": a true/false flag, the field names, the fill grids as
// frame`grid, and the image fields as frame`field. An empty part keeps its separator, so a form
// with nothing to do gives "false~~~".
TEST_F(WebServiceLists, WsfldsListsTheFormLoadWork)
{
    // Field g has no a12, unlike the other fields of the first case, which is why it alone turns
    // up in nonsaveflds there.
    const QString two = Dc(2, "<a5>t2</a5><a6>True</a6>") + Field("g");
    // In the third case the pop grid sits on dc1 while the fill grid targets dc12, so names must
    // be compared whole: a match on the beginning would wrongly add dc1`a9. In the last case the
    // "On Data Load" action alone turns the flag to true.
    struct Case {
        const char* name;
        QString elements;
        const char* wsflds;
        const char* nonsaveflds;
    } cases[] = {
        {"the sample",
         Dc(1, "<a5>t</a5>") + Field("qty", "<a6>accept</a6><a12>True</a12><a7><a22>select 1</a22><a23>True</a23></a7>")
             + Field("cust", "<a12>True</a12><a58><e>rate</e></a58>")
             + Field("rate", "<a6>calculate</a6><a12>True</a12><a13>cust + 1</a13>") + two
             + "<fg1 cat=\"fillgrid\"><a6>dc2</a6><a9>True</a9></fg1>",
         "true~qty,rate,cust~dc2`fg1~", "g"},
        {"an image field is a web-service field and not saved",
         Dc(1, "<a5>t</a5>") + Field("pic", "<a3>Image</a3><a6>accept</a6><a12>True</a12>"), "false~~~dc1`pic", "pic"},
        {"a pop grid counts only for the frame its fill grid targets",
         Dc(1, "<a5>t</a5><a9 pop=\"t\"><a19>dc1</a19><a24><l>select 1 from t</l></a24></a9>") + Field("a", "<a12>True</a12>")
             + "<fg12 cat=\"fillgrid\"><a6>dc12</a6><a9>True</a9></fg12>",
         "false~~dc12`fg12~", "<none>"},
        {"a pop grid on a form-load frame",
         Dc(1, "<a5>t</a5>") + Field("a", "<a12>True</a12>")
             + Dc(2, "<a5>t2</a5><a6>True</a6><a9 pop=\"t\"><a19>dc1</a19><a24><l>select 1 from t</l></a24></a9>")
             + Field("g", "<a12>True</a12>") + "<fgx cat=\"fillgrid\"><a6>dc2</a6><a9>True</a9></fgx>",
         "false~~dc2`fgx,dc2`a9~", "<none>"},
        {"actions on form load",
         Dc(1, "<a5>t</a5>") + Field("a", "<a12>True</a12>") + "<actions><x apply=\"On Data Load\"/></actions>",
         "true~~~", "<none>"},
    };
    for (const Case& c : cases) {
        // The trace puts the case's name into a failure message; without it the five cases could
        // not be told apart, as they share the same two checks.
        SCOPED_TRACE(c.name);
        Run(c.elements);
        EXPECT_EQ(Props("wsflds"), c.wsflds);
        EXPECT_EQ(Props("nonsaveflds"), c.nonsaveflds);
    }
}

TEST_F(WebServiceLists, JsonValuesStandAsTheyAre)
{
    // Quotes inside a caption or an expression go into the text unescaped, so these checks compare
    // strings and do not use a JSON parser.
    auto d = Run(Dc(1, "<a5>t</a5>") + Field("q", "<a2>Say \"hi\"</a2><a9>True</a9><a13>{a\"b}</a13>"));
    EXPECT_TRUE(d->StructJson.contains("\"fld_caption\":\"Say \"hi\"\"")) << d->StructJson.toStdString();
    EXPECT_TRUE(d->StructJson.contains("\"expression\":\"{a\"b}\"")) << d->StructJson.toStdString();
    EXPECT_FALSE(d->StructJson.endsWith("]}}"));
}

TEST_F(WebServiceLists, FieldObjectsCarryQueriesAndMarks)
{
    auto d = Run(Dc(1, "<a5>t</a5>")
                 + Field("pw", "<a9>True</a9><a50>*</a50><a7><a22><l>select a</l><l> from b </l></a22></a7>")
                 // A plist attribute of a58 stands in front of the dependents, its last item first.
                 + Field("k", "<a9>True</a9><a58 plist=\"p1,p2\"/>") + Field("m", "<a9>True</a9><a13>k</a13>"));
    // The l lines of the query are joined with CR LF. The blank at the end of " from b " is
    // dropped and the one at its start is kept.
    const QString& json = d->StructJson;
    EXPECT_TRUE(json.contains("\"fldsql\":\"select a\r\n from b\",\"srcfld\""));
    EXPECT_TRUE(json.contains("\"password_char\":\"*\""));
    EXPECT_TRUE(json.contains("\"fld_name\":\"k\"")) << json.toStdString();
    // Each name carries a letter for its kind. The plist "p1,p2" comes out reversed as sp2,sp1,
    // and m, which uses k in its expression, follows as em.
    EXPECT_TRUE(json.contains("\"depflds\":\"sp2,sp1,em\"")) << json.toStdString();
}

TEST_F(WebServiceLists, DependentsBringTheirParentsIntoA66AndTheFrameList)
{
    // B's parent is A; C depends on B and also on X. Frame 2's grid field g has no query and
    // no expression: its dependent h brings itself and its parents into the frame's list. Frame
    // 3's k has an own parent but no dependents: its frame gets no list.
    Run(Dc(1, "<a5>t</a5>") + Field("A") + Field("X") + Field("B", "<a13>a</a13>") + Field("C", "<a13>b + x</a13>")
        + Dc(2, "<a5>t2</a5><a6>True</a6>") + Field("g", "<a6>fill</a6><a7><a27>A</a27></a7>")
        + Field("h", "<a13>g + x</a13>") + Dc(3, "<a5>t3</a5><a6>True</a6>")
        + Field("k", "<a6>fill</a6><a7><a27>X</a27></a7>") + Dc(4, "<a5>t4</a5>") + Field("n", "<a13>X</a13>"));
    // The list starts with B and its parent, written "a" as in the expression and not "A" as
    // declared. After the "~" comes the dependent C; of its parents b and x only x is added, since
    // B is already there.
    EXPECT_EQ(A66("B"), "B,a~C,x");
    // Reading from h: its parent g, then g's own parent A from the fill link, then x.
    EXPECT_EQ(A66("h"), "h,g,A,x");
    EXPECT_EQ(Element("dc2").Attributes("plist"), "h,g,A,x");
    EXPECT_FALSE(Element("dc3").HasAttribute("plist"));
    EXPECT_FALSE(Element("dc4").HasAttribute("plist")); // not a grid frame
    EXPECT_FALSE(Element("dc1").HasAttribute("plist"));
}

TEST_F(WebServiceLists, FrameParentListsAfterTheWebServicePass)
{
    auto d = Run(Dc(1, "<a5>t</a5>") + Field("a") + Field("b") + Dc(2, "<a5>t2</a5><a6>True</a6>")
                 + Field("g", "<a7><a22>select x from t where p = :a and q = :b</a22></a7>")
                 + Dc(3, "<a5>t3</a5>", " plist=\"old\"") + Field("z"));
    EXPECT_EQ(A66("g"), "g,a,b");
    // The call is not a plain read: it puts the field's name in front of the a66 once more, though
    // the returned list names g once. That is why a66 is checked both before and after it.
    EXPECT_EQ(d->GetDCParentList(2), "g,a,b"); // the pass's a66 already begins with the name
    EXPECT_EQ(A66("g"), "g,g,a,b");
    EXPECT_EQ(d->GetDCParentList(3), "old"); // the last frame; no grid field: its old list
    EXPECT_EQ(d->GetDCParentList(1), "");
    // Frame numbers run from 1 to 3 here; a number on either side of that range raises an error
    // instead of giving an empty list.
    EXPECT_THROW(d->GetDCParentList(4), EQvError);
    EXPECT_THROW(d->GetDCParentList(0), EQvError);
}

TEST_F(WebServiceLists, GetDcDepsOfAFrameThatIsNotThereIsEmptyAndLogged)
{
    // Load gives the structure itself, without the dependency pass that Run makes.
    auto s = Load(Dc(1, "<a5>t</a5>") + Field("a"));
    EXPECT_EQ(s->GetDcDeps(99), "");
    // The message has 98 for frame 99 because the list index counts from zero.
    EXPECT_TRUE(LogText().contains("LOG\\uStructDef\\GetDcDeps - List index out of bounds (98)")) << LogText().toStdString();
    // An existing frame without dependents also gives an empty string, so the log line is the only
    // sign that a frame was missing.
    EXPECT_EQ(s->GetDcDeps(1), "");
}

} // namespace
