// The iview property catalogue: the whole document against IviewCatalogue.xml beside this file,
// which was written from the catalogue tables (not from a build), then the entries that are
// added twice or carry no attributes, and the column node against the query-column node.

#include "uiViewXML.h"

#include "XmlDoc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Builds the iview property catalogue with TiViewXML and checks it at two levels: the serialized
// text against a stored XML file, then chosen entries by position, attributes and text. Golden()
// loads the stored side and Catalogue() the built side, while Kind() and Codes() reduce a document
// to one section and its ordered entry names. Entry order is part of what is tested, so moving an
// entry can fail several tests at once.
IXMLDocument Golden()
{
    const QString path = QDir(QStringLiteral(QV_TEST_SOURCE_DIR)).filePath(QStringLiteral("IviewCatalogue.xml"));
    return LoadXMLDocument(path);
}

// The builder is a local that is destroyed on return, so callers rely on the document staying
// valid without it.
IXMLDocument Catalogue()
{
    TiViewXML t;
    return t.ConstructXML();
}

TXMLNode Kind(const IXMLDocument& doc, const QString& kind)
{
    return doc->DocumentElement().ChildNodes().FindNode(kind);
}

// Keeps document order and repeated names, which the callers need for neighbour checks and for
// counting duplicates.
QStringList Codes(const TXMLNode& node)
{
    QStringList names;
    for (const TXMLNode& c : node.ChildNodes())
        names << c.NodeName();
    return names;
}

TEST(IviewCatalogue, EqualsTheGoldenDocument)
{
    // Compares serialized text, so a change in attribute order or entry order fails even when the
    // values are equal.
    EXPECT_EQ(Catalogue()->XML(), Golden()->XML());
}

TEST(IviewCatalogue, SevenKindsWithTheirCounts)
{
    const IXMLDocument doc = Catalogue();
    const TXMLNode root = doc->DocumentElement();
    EXPECT_EQ(Codes(root), QStringList({"iview", "sql", "querycol", "column", "params", "subtotals", "buttons"}));
    // Matched by position with the seven names above: iview has 67 entries, querycol 28 and column
    // 27, one fewer because column has no a1.
    const int counts[] = {67, 4, 28, 27, 16, 10, 5};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(root.ChildNodes().Nodes(i).ChildNodes().Count(), counts[i]) << i;
        EXPECT_FALSE(root.ChildNodes().Nodes(i).HasAttribute("cat"));
    }
}

struct TEdge {
    const char* kind;
    const char* code;
    const char* before; // the code standing just before it ("" for the first)
    const char* cap;
    const char* type;
    const char* desc;
    const char* hide;
    const char* text;
};

// Each row pins one entry: that it occurs once, which entry precedes it, and its four attributes
// and text. Empty strings in a row are expected values, so an entry such as b18 must still carry
// cap, type and desc, each empty.
TEST(IviewCatalogue, EdgeEntries)
{
    const TEdge cases[] = {
        {"iview", "a51", "a19", "pagesize", "accept", "", "t", ""},
        {"subtotals", "a12", "a1", "LineSeperator", "select", "!True,False", "t", "False"},
        {"iview", "b18", "a60", "", "", "", "f", ""},
        {"iview", "b21", "b18", "", "", "", "f", ""},
        {"iview", "b23", "b21", "", "", "", "f", ""},
        {"iview", "b22", "b23", "", "", "", "f", ""},
        {"sql", "a4", "a3", "SqlType", "Select", "!ReportSQL,ParamSQL,UtilSQL,FunctionSQL,TreeSQL", "f", "ReportSQL"},
        {"iview", "a9", "a8", "Font", "others", "fonddialog", "f", ""},
        {"column", "a6", "a5", "Expression", "others", "exprdialog", "f", "0"},
        {"querycol", "a6", "a5", "Expression", "others", "exprdialog", "f", ""},
        {"column", "a4", "a3", "DataType", "select", "!Numeric,Character,Date/Time", "f", "Character"},
        {"querycol", "a4", "a1", "DataType", "select", "!Numeric,Character,Date/Time", "f", "Numeric"},
    };
    const IXMLDocument doc = Catalogue();
    for (const TEdge& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + "/" + c.code);
        const TXMLNode kind = Kind(doc, c.kind);
        const QStringList codes = Codes(kind);
        EXPECT_EQ(codes.count(c.code), 1);
        const int at = codes.indexOf(c.code);
        // codes[at - 1] needs a predecessor, so a missing code (-1) or one standing first (0) ends
        // the test here, along with the remaining rows.
        ASSERT_GT(at, 0);
        EXPECT_EQ(codes[at - 1], c.before);
        const TXMLNode e = kind.ChildNodes().Nodes(at);
        EXPECT_EQ(e.AttributeCount(), 4);
        EXPECT_EQ(e.AttributeName(0), "cap");
        EXPECT_EQ(e.AttributeName(3), "hide");
        EXPECT_EQ(e.Attributes("cap"), c.cap);
        EXPECT_EQ(e.Attributes("type"), c.type);
        EXPECT_EQ(e.Attributes("desc"), c.desc);
        EXPECT_EQ(e.Attributes("hide"), c.hide);
        EXPECT_EQ(e.Text(), c.text);
    }
    // The table checks only the entry before a51; here the one after it is fixed as well.
    EXPECT_EQ(Codes(Kind(doc, "iview")).indexOf("a52"), Codes(Kind(doc, "iview")).indexOf("a51") + 1);
}

TEST(IviewCatalogue, ColumnIsQueryColumnWithoutQueryName)
{
    const IXMLDocument doc = Catalogue();
    QStringList q = Codes(Kind(doc, "querycol"));
    // Dropping a1 must leave exactly column's codes in the same order. The two kinds still differ
    // in values, as the desc of a2 shows.
    q.removeAll("a1");
    EXPECT_EQ(Codes(Kind(doc, "column")), q);
    EXPECT_EQ(Kind(doc, "column").ChildNodes().FindNode("a2").Attributes("desc"), "column");
    EXPECT_EQ(Kind(doc, "querycol").ChildNodes().FindNode("a2").Attributes("desc"), "sqlcolumn");
}

TEST(IviewCatalogue, EachCallBuildsANewDocumentThatOutlivesTheObject)
{
    IXMLDocument first;
    {
        TiViewXML t;
        first = t.ConstructXML();
        const IXMLDocument second = t.ConstructXML();
        // Both documents are still held at this point, so different addresses prove separate
        // objects rather than reused memory.
        EXPECT_NE(first.get(), second.get());
    }
    // The builder and the second document are gone by now, so these reads show that the first
    // document stands on its own.
    const TXMLNode iv = Kind(first, "iview");
    EXPECT_EQ(iv.ChildNodes().FindNode("a0").Text(), "iView1");
    EXPECT_EQ(iv.ChildNodes().FindNode("a2").Text(), "iView1");
    EXPECT_EQ(iv.ChildNodes().FindNode("a5").Text(), "True");
    EXPECT_EQ(iv.ChildNodes().FindNode("a60").Text(), "1");
    EXPECT_EQ(iv.ChildNodes().FindNode("a32").Text(), "1");
}

} // namespace
