// Aligning a definition element with its property template: what goes, what comes and where.

#include "uPropsXML.h"
#include "uStructUpgrade.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

QString Aligned(const QString& element, const QString& templ, bool tstructA20 = false)
{
    IXMLDocument e = LoadXMLData(element);
    IXMLDocument t = LoadXMLData(templ);
    TStructUpgrade::Align(e->DocumentElement(), t->DocumentElement(), tstructA20);
    return e->DocumentElement().XML();
}

} // namespace

TEST(StructUpgradeAlign, PropertiesGoAndComeAtTheirTemplatePositions)
{
    const QString templ = "<dc><a1>d1</a1><a2>d2</a2><a3>d3</a3><a4>d4</a4></dc>";
    struct Case {
        const char* label;
        const char* element;
        const char* aligned;
    };
    const Case cases[] = {
        {"matching", "<dc cat=\"dc\"><a1>x</a1><a2>y</a2><a3>z</a3><a4>w</a4></dc>",
         "<dc cat=\"dc\"><a1>x</a1><a2>y</a2><a3>z</a3><a4>w</a4></dc>"},
        {"two unknown at 3 and 5", "<dc cat=\"dc\"><a1>x</a1><a2>y</a2><a3>z</a3><old1>o</old1><a4>w</a4><old2>p</old2></dc>",
         "<dc cat=\"dc\"><a1>x</a1><a2>y</a2><a3>z</a3><a4>w</a4></dc>"},
        {"first missing", "<dc cat=\"dc\"><a2>y</a2><a3>z</a3><a4>w</a4></dc>",
         "<dc cat=\"dc\"><a1>d1</a1><a2>y</a2><a3>z</a3><a4>w</a4></dc>"},
        {"last missing appended", "<dc cat=\"dc\"><a1>x</a1><a2>y</a2><a3>z</a3></dc>",
         "<dc cat=\"dc\"><a1>x</a1><a2>y</a2><a3>z</a3><a4>d4</a4></dc>"},
        {"empty", "<dc cat=\"dc\"/>", "<dc cat=\"dc\"><a1>d1</a1><a2>d2</a2><a3>d3</a3><a4>d4</a4></dc>"},
        // Present properties stay where they are; a missing one goes to its template position.
        {"out of template order", "<dc cat=\"dc\"><a3>z</a3><a1>x</a1></dc>",
         "<dc cat=\"dc\"><a3>z</a3><a2>d2</a2><a1>x</a1><a4>d4</a4></dc>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Aligned(c.element, templ), c.aligned);
    }
}

TEST(StructUpgradeAlign, AMissingListViewSwitchOfTheTStructElementIsFalse)
{
    TPropsXML props;
    IXMLDocument catalogue = props.ConstructXML();
    const TXMLNode tstruct = catalogue->DocumentElement().ChildNodes().FindNode("tstruct");
    ASSERT_TRUE(tstruct);
    ASSERT_EQ(tstruct.ChildNodes().FindNode("a20").Text(), "True");

    IXMLDocument e = LoadXMLData(QStringLiteral("<t cat=\"tstruct\"/>"));
    TStructUpgrade::Align(e->DocumentElement(), tstruct, true);
    EXPECT_EQ(e->DocumentElement().ChildNodes().FindNode("a20").Text(), "False");
    EXPECT_EQ(e->DocumentElement().ChildNodes().Count(), tstruct.ChildNodes().Count());

    // Elements of the other kinds take the template's default, a20 included.
    EXPECT_EQ(Aligned("<f cat=\"field\"/>", "<field><a20>True</a20></field>"), "<f cat=\"field\"><a20>True</a20></f>");
}

TEST(StructUpgradeAlign, AMissingYesNoPropertyOfAStructureElementKeepsWhatTheElementDid)
{
    TPropsXML props;
    IXMLDocument catalogue = props.ConstructXML();
    const TXMLNodeList kinds = catalogue->DocumentElement().ChildNodes();
    struct Case {
        const char* kind;
        const char* code;
        const char* aligned; // the value added to an element that lacks it
    };
    // The engine reads a missing one as "no", except a frame's AddDcRows and DeleteDcRows.
    const Case cases[] = {{"field", "a52", "False"},   {"field", "a16", "False"}, {"field", "a55", "False"},
                          {"field", "a15", "False"},   {"field", "a12", "False"}, {"dc", "a7", "False"},
                          {"dc", "a26", "True"},       {"dc", "a27", "True"},     {"fillgrid", "a8", "False"},
                          {"mdmap", "a13", "False"},   {"tstruct", "a20", "False"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.code);
        const TXMLNode t = kinds.FindNode(QLatin1String(c.kind));
        ASSERT_TRUE(t);
        ASSERT_EQ(t.ChildNodes().FindNode(QLatin1String(c.code)).Text(), "True");
        IXMLDocument e = LoadXMLData(QStringLiteral("<e cat=\"%1\"/>").arg(QLatin1String(c.kind)));
        TStructUpgrade::Align(e->DocumentElement(), t, false, true);
        EXPECT_EQ(e->DocumentElement().ChildNodes().FindNode(QLatin1String(c.code)).Text(), QLatin1String(c.aligned));
        // A value the element has stays.
        IXMLDocument has = LoadXMLData(QStringLiteral("<e cat=\"%1\"><%2>True</%2></e>").arg(QLatin1String(c.kind),
                                                                                           QLatin1String(c.code)));
        TStructUpgrade::Align(has->DocumentElement(), t, false, true);
        EXPECT_EQ(has->DocumentElement().ChildNodes().FindNode(QLatin1String(c.code)).Text(), "True");
    }
    // A property that is no yes/no one still takes the template's default.
    const TXMLNode field = kinds.FindNode("field");
    IXMLDocument e = LoadXMLData(QStringLiteral("<e cat=\"field\"/>"));
    TStructUpgrade::Align(e->DocumentElement(), field, false, true);
    EXPECT_EQ(e->DocumentElement().ChildNodes().FindNode("a6").Text(), "Accept");
    EXPECT_EQ(e->DocumentElement().ChildNodes().FindNode("a4").Text(), "10");
}

TEST(StructUpgradeAlign, AMissingYesNoPropertyWithoutATemplateDefaultAndAnMdmapsExtendedComeEmpty)
{
    TPropsXML props;
    IXMLDocument catalogue = props.ConstructXML();
    const TXMLNodeList kinds = catalogue->DocumentElement().ChildNodes();
    for (const auto& [kind, code] : {std::pair{"field", "a67"}, std::pair{"mdmap", "a16"}}) {
        SCOPED_TRACE(std::string(kind) + " " + code);
        IXMLDocument e = LoadXMLData(QStringLiteral("<e cat=\"%1\"/>").arg(QLatin1String(kind)));
        TStructUpgrade::Align(e->DocumentElement(), kinds.FindNode(QLatin1String(kind)), false, true);
        const TXMLNode added = e->DocumentElement().ChildNodes().FindNode(QLatin1String(code));
        ASSERT_TRUE(added);
        EXPECT_EQ(added.Text(), "");
    }
}
