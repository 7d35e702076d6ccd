// The document and node layer: attribute order, child lookup by name, text rules, names,
// malformed input, cloning, index access and the two text forms.

#include "XmlTestSupport.h"

#include <QStringList>

namespace {

// Names come out in index order, so comparing the result with a literal list checks the names,
// their count and their order in one step.
QStringList AttributeNames(const TXMLNode& node)
{
    QStringList out;
    for (int i = 0; i < node.AttributeCount(); ++i)
        out << node.AttributeName(i);
    return out;
}

// Takes in nodes of each kind, not just elements: a comment shows up as "#comment" and the XML
// declaration as "xml", so tests at document level have to expect those names too.
QStringList ChildNames(const TXMLNode& node)
{
    QStringList out;
    for (const TXMLNode& c : node.ChildNodes())
        out << c.NodeName();
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Attributes

TEST(XmlAttributes, OrderKeptThroughChangeAndReload)
{
    // The names are deliberately out of alphabetical order, so sorted storage would show up as a,
    // b, c instead of b, a, c.
    IXMLDocument doc = Parse(QStringLiteral(R"(<r b="2" a="1" c="3"/>)"));
    TXMLNode r = doc->DocumentElement();
    EXPECT_EQ(AttributeNames(r), (QStringList{"b", "a", "c"}));

    r.SetAttributes("a", "x"); // existing: keeps its place
    r.SetAttributes("d", "4"); // new: goes last
    EXPECT_TRUE(r.RemoveAttribute("b"));
    // The second removal finds nothing and answers false without raising.
    EXPECT_FALSE(r.RemoveAttribute("b"));
    r.SetAttributes("b", "5"); // back, but now last
    // Traced: b a c, then b a c d once d is set, then a c d after the removal, then a c d b.
    // Changing a to "x" moved nothing.
    EXPECT_EQ(doc->XML(), QStringLiteral(R"(<r a="x" c="3" d="4" b="5"/>)"));

    IXMLDocument again = Parse(doc->XML());
    TXMLNode r2 = again->DocumentElement();
    EXPECT_EQ(AttributeNames(r2), (QStringList{"a", "c", "d", "b"}));
    EXPECT_EQ(r2.AttributeCount(), 4);
    // Index 2 is d in the new order a c d b, so names and values are counted by the same
    // positions.
    EXPECT_EQ(r2.AttributeValue(2), "4");
}

TEST(XmlAttributes, MissingAndOutOfRangeReadEmpty)
{
    IXMLDocument doc = Parse(QStringLiteral(R"(<r a=""/>)"));
    TXMLNode r = doc->DocumentElement();
    EXPECT_TRUE(r.HasAttribute("a"));
    // HasAttribute is the way to tell these two apart here: Attributes reads the same for the
    // empty a and the missing z.
    EXPECT_FALSE(r.HasAttribute("z"));
    EXPECT_EQ(r.Attributes("a"), "");
    EXPECT_EQ(r.Attributes("z"), "");
    // With one attribute the only valid index is 0, so 1 is just past the end and -1 just before
    // the start. Both read empty instead of raising.
    EXPECT_EQ(r.AttributeName(1), "");
    EXPECT_EQ(r.AttributeValue(-1), "");
    EXPECT_EQ(r.AttributeCount(), 1);
    // A default-constructed node is a null node, and reading from it is allowed.
    EXPECT_EQ(TXMLNode().Attributes("a"), "");
}

// The byte views read what the QString readers read, tell a missing attribute from an empty one,
// and give no text for an element that holds more than one text.
TEST(XmlAttributes, Utf8ViewsMatchTheTextReaders)
{
    // The children of r are, by index: 0 t with an escaped text, 1 the empty e, 2 m with text and
    // an element, 3 c with a CDATA section, 4 a comment. The checks below use these positions.
    IXMLDocument doc = Parse(QStringLiteral(
        "<r a=\"\" b=\"x&lt;\u00e9\"><t>v&amp;w</t><e/><m>x<i/></m><c><![CDATA[<q>]]></c><!--n--></r>"));
    TXMLNode r = doc->DocumentElement();
    // A null view means the attribute is absent, while an empty view that is not null means it is
    // present with no text. Callers have to test isNull, since isEmpty is true for both.
    EXPECT_TRUE(r.AttributeUtf8("z").isNull());
    EXPECT_FALSE(r.AttributeUtf8("a").isNull());
    EXPECT_TRUE(r.AttributeUtf8("a").isEmpty());
    EXPECT_EQ(QString::fromUtf8(r.AttributeUtf8("b")), r.Attributes("b"));
    EXPECT_EQ(QString::fromUtf8(r.NameUtf8()), QStringLiteral("r"));
    const TXMLNodeList c = r.ChildNodes();
    EXPECT_EQ(QString::fromUtf8(c.Nodes(0).TextUtf8()), QStringLiteral("v&w"));
    // An element with no children has an empty text, not a missing one, so the view is empty but
    // not null.
    EXPECT_FALSE(c.Nodes(1).TextUtf8().isNull());
    EXPECT_TRUE(c.Nodes(1).TextUtf8().isEmpty());
    // m holds the text x and the element i. The view answers null here, where Text() raises for
    // such an element, as the XmlText tests show.
    EXPECT_TRUE(c.Nodes(2).TextUtf8().isNull());
    EXPECT_EQ(QString::fromUtf8(c.Nodes(3).TextUtf8()), QStringLiteral("<q>"));
    // A comment gives a null view for its name, although NodeName answers "#comment" for such a
    // node.
    EXPECT_TRUE(c.Nodes(4).NameUtf8().isNull());
    EXPECT_TRUE(c.Nodes(4).TextUtf8().isNull());
    EXPECT_TRUE(TXMLNode().AttributeUtf8("a").isNull());
    EXPECT_TRUE(TXMLNode().NameUtf8().isNull());
    EXPECT_TRUE(TXMLNode().TextUtf8().isNull());
    // A changed value is read afresh.
    r.SetAttributes("b", "longer value");
    EXPECT_EQ(QString::fromUtf8(r.AttributeUtf8("b")), QStringLiteral("longer value"));
}

// ---------------------------------------------------------------------------------------------
// Children by name

TEST(XmlChildren, MissingNameIsAppendedAtTheEnd)
{
    // The comment counts as a child, so the list has three entries although there are only two
    // elements.
    IXMLDocument doc = Parse(QStringLiteral("<r><a1>x</a1><!--note--><b/></r>"));
    TXMLNode r = doc->DocumentElement();
    TXMLNodeList kids = r.ChildNodes();
    ASSERT_EQ(kids.Count(), 3);

    EXPECT_EQ(kids["a1"].Text(), "x"); // existing: found, nothing added
    EXPECT_EQ(kids.Count(), 3);

    // Indexing a list by a name that is not there changes the document: it appends an empty
    // element of that name and returns it. Code that only wants to look should use FindNode or
    // IndexOf.
    TXMLNode made = kids["a5"];
    // The same list object sees the new child without being fetched again, so a list is a live
    // view of its parent and not a snapshot.
    EXPECT_EQ(kids.Count(), 4);
    EXPECT_EQ(kids.Last(), made);
    EXPECT_EQ(made.Text(), "");
    EXPECT_EQ(kids["a5"], made); // the second lookup finds it
    EXPECT_EQ(doc->XML(), "<r><a1>x</a1><!--note--><b/><a5/></r>");

    // Reading through another path never creates.
    EXPECT_TRUE(kids.FindNode("a6").IsNull());
    EXPECT_TRUE(kids.FindNode("A1").IsNull()); // names compare exactly
    EXPECT_EQ(kids.IndexOf("a6"), -1);
    EXPECT_EQ(kids.Count(), 4);
}

TEST(XmlChildren, AutoCreateOffRaisesNotFound)
{
    IXMLDocument doc = Parse(QStringLiteral("<r><a/></r>"));
    // The switch belongs to the document and governs lookup by name in its lists. With it off, a
    // missing name raises instead of adding an element.
    doc->SetNodeAutoCreate(false);
    TXMLNodeList kids = doc->DocumentElement().ChildNodes();
    EXPECT_EQ(ErrorOf([&] { kids["zz"]; }), "Node \"zz\" not found");
    // The failed lookup left the children as they were, and a name that exists is still found.
    EXPECT_EQ(kids.Count(), 1);
    EXPECT_EQ(kids["a"].NodeName(), "a");
}

TEST(XmlChildren, ListOperations)
{
    IXMLDocument doc = Parse(QStringLiteral("<r><a/><b/><c/></r>"));
    TXMLNode r = doc->DocumentElement();
    TXMLNodeList kids = r.ChildNodes();

    EXPECT_EQ(kids.First().NodeName(), "a");
    EXPECT_EQ(kids.Last().NodeName(), "c");
    EXPECT_EQ(kids.IndexOf("b"), 1);
    // IndexOf also takes a node. A null node is in no list and gives -1, as a missing name does.
    EXPECT_EQ(kids.IndexOf(kids[2]), 2);
    EXPECT_EQ(kids.IndexOf(TXMLNode()), -1);
    // An index outside the list gives a null node and does not raise. Loops over neighbours can
    // therefore read one place beyond either end.
    EXPECT_TRUE(kids[3].IsNull());
    EXPECT_TRUE(kids[-1].IsNull());

    // The index is the place the new child will have: x at 1 lands between a and b. The count is
    // then 4, so 4 is the highest index AddChild accepts.
    r.AddChild("x", 1);
    r.AddChild("y", 4); // == count: appends
    EXPECT_EQ(ChildNames(r), (QStringList{"a", "x", "b", "c", "y"}));
    // There are five children now, so 9 lies beyond the end. Adding is strict and raises here,
    // unlike reading or deleting at a bad index.
    EXPECT_FALSE(ErrorOf([&] { r.AddChild("z", 9); }).isEmpty());

    // Delete and Remove return the place the node had, or -1 if there was none. From a x b c y:
    // deleting 0 leaves x b c y, c is then at 2, and with c gone y is at 2, which leaves x b.
    EXPECT_EQ(kids.Delete(0), 0);
    EXPECT_EQ(kids.Delete("c"), 2);
    EXPECT_EQ(kids.Delete("nope"), -1);
    EXPECT_EQ(kids.Delete(7), -1);
    EXPECT_EQ(kids.Remove(kids.FindNode("y")), 2);
    EXPECT_EQ(ChildNames(r), (QStringList{"x", "b"}));

    // Moving an existing child: Insert at 0 takes it from its old place.
    TXMLNode b = kids.FindNode("b");
    // The node itself is moved, not copied, so the returned handle equals the one passed in and
    // the count stays at two.
    EXPECT_EQ(kids.Insert(0, b), b);
    EXPECT_EQ(ChildNames(r), (QStringList{"b", "x"}));

    kids.Clear();
    EXPECT_EQ(kids.Count(), 0);
    EXPECT_FALSE(r.HasChildNodes());
    // With no children left the element is written in its short form.
    EXPECT_EQ(doc->XML(), "<r/>");
}

TEST(XmlChildren, NavigationAndNodeKinds)
{
    // The root holds one child of each kind the table below lists, in the same order, so the loop
    // can compare them by index.
    IXMLDocument doc = Parse(QStringLiteral(
        "<?xml version=\"1.0\"?><!--top--><r>t<![CDATA[c]]><e/><?pi data?><!--in--></r>"));
    TXMLNode r = doc->DocumentElement();
    struct Kind {
        TNodeType Type;
        const char* Name;
    };
    // Text, CDATA and comment nodes have fixed names beginning with #, an element is named by its
    // tag, and an instruction by its target.
    const Kind expected[] = {{ntText, "#text"},
                             {ntCData, "#cdata-section"},
                             {ntElement, "e"},
                             {ntProcessingInstr, "pi"},
                             {ntComment, "#comment"}};
    TXMLNodeList kids = r.ChildNodes();
    ASSERT_EQ(kids.Count(), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kids[i].NodeType(), expected[i].Type);
        EXPECT_EQ(kids[i].NodeName(), expected[i].Name);
        EXPECT_EQ(kids[i].ParentNode(), r);
        // At the ends this compares null nodes: for i = 4 both NextSibling and kids[5] are null,
        // and for i = 0 both PreviousSibling and kids[-1] are. The check relies on two null nodes
        // being equal.
        EXPECT_EQ(kids[i].NextSibling(), kids[i + 1]);
        EXPECT_EQ(kids[i].PreviousSibling(), kids[i - 1]);
    }
    // The value of an instruction leaves out its target: for <?pi data?> it is "data", and "pi" is
    // the name.
    EXPECT_EQ(kids[3].NodeValue(), "data");

    // The document element is not the top of the tree. Its parent is the document node, which is
    // the one node here whose own parent is null.
    TXMLNode top = r.ParentNode();
    EXPECT_EQ(top.NodeType(), ntDocument);
    EXPECT_EQ(top, doc->Node());
    EXPECT_TRUE(top.ParentNode().IsNull());
    // The declaration is an ordinary child of the document node, at index 0, so the document
    // element need not be the first child.
    EXPECT_EQ(ChildNames(top), (QStringList{"xml", "#comment", "r"}));
    EXPECT_EQ(top.ChildNodes()[0].NodeValue(), "version=\"1.0\"");
    EXPECT_EQ(TXMLNode().NodeType(), ntReserved);
}

// ---------------------------------------------------------------------------------------------
// Text

TEST(XmlText, WhitespaceOnlyTextDroppedOtherTextKept)
{
    struct Case {
        const char* Input;
        const char* Xml;
        int RootChildren;
    };
    // RootChildren counts text nodes as well. In the first case the blanks between the elements
    // are dropped and a and b remain, and b loses its blank text and is written <b/>. In the
    // second, "one ", b and " two" make 3, with their blanks kept because each text also holds
    // other characters.
    const Case cases[] = {
        {"<r>\n  <a> x </a>\n  <b>\n\t</b>\n</r>", "<r><a> x </a><b/></r>", 2},
        {"<r>one <b/> two</r>", "<r>one <b/> two</r>", 3},
        {"<r> <b/> </r>", "<r><b/></r>", 1},
        {"<r>  lead and trail  </r>", "<r>  lead and trail  </r>", 1},
        {"<r>x\r\ny</r>", "<r>x\ny</r>", 1}, // line ends read as LF
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Input);
        IXMLDocument doc = Parse(QString::fromUtf8(c.Input));
        EXPECT_EQ(doc->XML(), QString::fromUtf8(c.Xml));
        EXPECT_EQ(doc->DocumentElement().ChildNodes().Count(), c.RootChildren);
    }
}

TEST(XmlText, ReadingFollowsTheSingleTextNodeRule)
{
    struct Case {
        const char* Input;
        const char* Text; // nullptr: raises
        bool IsTextElement;
    };
    // Three outcomes: no children reads as empty text, a single text or CDATA child gives its
    // content, and anything else raises. A comment next to the text is enough to raise, since it
    // is a second child. IsTextElement is true in the middle case only, so an empty element is not
    // a text element although its text can be read.
    const Case cases[] = {
        {"<a/>", "", false},
        {"<a></a>", "", false},
        {"<a>t</a>", "t", true},
        {"<a><![CDATA[<x>&]]></a>", "<x>&", true},
        {"<a>&lt;&amp;&#233;</a>", "<&\u00e9", true},
        {"<a><b/></a>", nullptr, false},
        {"<a>t<b/></a>", nullptr, false},
        {"<a>t<!--c--></a>", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Input);
        IXMLDocument doc = Parse(QString::fromUtf8(c.Input));
        TXMLNode a = doc->DocumentElement();
        EXPECT_EQ(a.IsTextElement(), c.IsTextElement);
        if (c.Text) {
            EXPECT_EQ(a.Text(), QString::fromUtf8(c.Text));
            EXPECT_EQ(a.NodeValue(), QString::fromUtf8(c.Text));
        } else {
            const QString expected = QStringLiteral("Element \"a\" does not contain a single text node");
            EXPECT_EQ(ErrorOf([&] { a.Text(); }), expected);
            // SetText is held to the same rule as reading. It does not replace child elements or
            // comments, so they cannot be lost through it.
            EXPECT_EQ(ErrorOf([&] { a.SetText("v"); }), expected);
            EXPECT_EQ(ErrorOf([&] { a.NodeValue(); }), expected);
        }
    }
}

TEST(XmlText, SettingText)
{
    // One element for each starting state SetText can meet: no child, a text child, a CDATA child.
    IXMLDocument doc = Parse(QStringLiteral("<r><a/><b>old</b><c><![CDATA[x]]></c></r>"));
    TXMLNodeList kids = doc->DocumentElement().ChildNodes();
    kids["a"].SetText("new");
    kids["b"].SetText("");     // emptied: no text node left
    kids["c"].SetText("y<z");  // a CDATA child stays CDATA
    EXPECT_EQ(doc->XML(), "<r><a>new</a><b/><c><![CDATA[y<z]]></c></r>");
    // A section cannot hold "]]>": such a text is written as plain text, so it reads back whole.
    kids["c"].SetText("y]]>z");
    // The CDATA child has become a text node here, and the > after ]] is written as a reference.
    EXPECT_EQ(kids["c"].XML(), "<c>y]]&gt;z</c>");
    EXPECT_EQ(Parse(doc->XML())->DocumentElement().ChildNodes()["c"].Text(), "y]]>z");

    // The text node can be changed directly too, and its parent's Text() then reads the new value.
    kids["a"].ChildNodes()[0].SetNodeValue("via node");
    EXPECT_EQ(kids["a"].Text(), "via node");
    // There is no d yet: the first lookup creates it and the second finds it again. The Append
    // calls add a node each time instead of replacing the text, so d ends up with two children.
    kids["d"].AppendText("one");
    kids["d"].AppendCData("two");
    EXPECT_EQ(kids["d"].XML(), "<d>one<![CDATA[two]]></d>");
}

TEST(XmlText, AnyTextRoundTrips)
{
    // Each text and what reads back: the characters XML 1.0 cannot hold are left out.
    const std::pair<QString, QString> values[] = {
        {QStringLiteral("a&b<c>d"), QStringLiteral("a&b<c>d")},
        {QStringLiteral("quote \" and ' apostrophe"), QStringLiteral("quote \" and ' apostrophe")},
        {QStringLiteral("tab\there, line\nbreak, cr\rhere"), QStringLiteral("tab\there, line\nbreak, cr\rhere")},
        {QStringLiteral("  blanks around  "), QStringLiteral("  blanks around  ")},
        {QString(QChar(1)) + QStringLiteral(" control ") + QChar(0x1F) + QChar(0x0B) + QChar(0xFFFE) + QChar(0xFFFF),
         QStringLiteral(" control ")},
        {QStringLiteral("\u20ac \u65e5\u672c \U0001F600 \u00e9 \uFFFD \uFEFF"),
         QStringLiteral("\u20ac \u65e5\u672c \U0001F600 \u00e9 \uFFFD \uFEFF")},
        {QStringLiteral("]]> -- ?>"), QStringLiteral("]]> -- ?>")},
    };
    // Each text goes through both an attribute and an element, because the two are escaped by
    // different rules and could fail separately.
    for (const auto& [v, back] : values) {
        SCOPED_TRACE(v.toStdString());
        IXMLDocument doc = NewXMLDocument();
        TXMLNode r = doc->AddChild("r");
        r.SetAttributes("v", v);
        r.AddChild("t").SetText(v);
        // The comparison is made on a reloaded document. Reading from the first one would only
        // show what was stored, not what survives writing and parsing.
        IXMLDocument read = Parse(doc->XML());
        EXPECT_EQ(read->DocumentElement().Attributes("v"), back);
        EXPECT_EQ(read->DocumentElement().ChildNodes()["t"].Text(), back);
    }
    // The references that make them survive; no reference to what XML cannot hold.
    IXMLDocument doc = Parse(QStringLiteral("<r/>"));
    doc->DocumentElement().SetAttributes("v", QStringLiteral("\"<&>\t\n\r") + QChar(1));
    doc->DocumentElement().SetText(QStringLiteral("<&>\"\t\n\r") + QChar(2));
    // A parser turns a raw tab or line end in an attribute value into a blank, so there all three
    // are written as references, and the quote is escaped as well. In element text only the
    // carriage return needs a reference, since it would otherwise be read as a line feed. The
    // characters 1 and 2 leave no trace.
    EXPECT_EQ(doc->XML(), QStringLiteral("<r v=\"&quot;&lt;&amp;&gt;&#9;&#10;&#13;\">&lt;&amp;&gt;\"\t\n&#13;</r>"));
}

TEST(XmlText, NulCharacterRefused)
{
    IXMLDocument doc = Parse(QStringLiteral("<r/>"));
    TXMLNode r = doc->DocumentElement();
    // The zero character sits in the middle, so the string is three characters long and has valid
    // text on both sides of it.
    const QString withNul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    EXPECT_EQ(ErrorOf([&] { r.SetText(withNul); }), "XML text cannot hold the character U+0000");
    EXPECT_EQ(ErrorOf([&] { r.SetAttributes("x", withNul); }), "XML text cannot hold the character U+0000");
    // Both calls are refused before anything changes: r has no cut-off text and no empty attribute
    // x.
    EXPECT_EQ(r.XML(), "<r/>");
}

// ---------------------------------------------------------------------------------------------
// Names

TEST(XmlNames, InvalidNamesRefusedEverywhere)
{
    const QString bad[] = {"1abc", "a b", "", "<x", "a>", "-a", ".a", "a\"b", "a=b", "#text", "\u00d7x"};
    IXMLDocument doc = Parse(QStringLiteral("<r/>"));
    TXMLNode r = doc->DocumentElement();
    for (const QString& name : bad) {
        SCOPED_TRACE(name.toStdString());
        const QString expected = QStringLiteral("Invalid XML name \"%1\"").arg(name);
        EXPECT_FALSE(IsValidXMLName(name));
        EXPECT_EQ(ErrorOf([&] { r.AddChild(name); }), expected);
        EXPECT_EQ(ErrorOf([&] { r.SetAttributes(name, "v"); }), expected);
        // Looking up a name that is not there would create an element, so this path has to refuse
        // a bad name as well.
        EXPECT_EQ(ErrorOf([&] { r.ChildNodes()[name]; }), expected);
        EXPECT_EQ(ErrorOf([&] { doc->CreateNode(name); }), expected);
        // A new document in each round, so IsEmpty shows that this refused call left nothing
        // behind, not even a declaration.
        TXMLDocument other;
        EXPECT_EQ(ErrorOf([&] { other.CreateDocumentElement(name); }), expected);
        EXPECT_TRUE(other.IsEmpty());
    }
    // Checked once after the loop: none of the refused calls added a node or an attribute.
    EXPECT_EQ(doc->XML(), "<r/>");
}

TEST(XmlNames, ANameCheckedOnceAddsWhatAddChildAndSetTextAdd)
{
    const QString texts[] = {QString(), QStringLiteral("v"), QStringLiteral("a&b<c> \"q\""),
                             QStringLiteral("  blanks  "), QStringLiteral("cr\rlf\n"),
                             QStringLiteral("\u20ac \U0001F600")};
    // Both documents get the same content by different routes, one through AddChild and SetText,
    // the other through a prepared name and text, and must then be written identically.
    IXMLDocument one = Parse(QStringLiteral("<r/>")), other = Parse(QStringLiteral("<r/>"));
    // A TXMLName is checked when it is constructed, so it can be used for many elements without
    // its characters being tested again.
    const TXMLName name(QStringLiteral("e"));
    EXPECT_EQ(name.Name(), "e");
    for (const QString& t : texts) {
        one->DocumentElement().AddChild("e").SetText(t);
        const TXMLNode e = other->DocumentElement().AddChild(name, t);
        // For the first, null text this compares with an empty one: Qt treats null and empty
        // strings as equal.
        EXPECT_EQ(e.Text(), t);
        EXPECT_EQ(e.ParentNode(), other->DocumentElement());
    }
    EXPECT_EQ(other->XML(), one->XML());
    EXPECT_EQ(Parse(other->XML())->XML(), one->XML());

    // The name is checked where it is made, the text where it is added (the element stays).
    EXPECT_EQ(ErrorOf([] { TXMLName bad(QStringLiteral("a b")); }), "Invalid XML name \"a b\"");
    const QString withNul = QStringLiteral("a") + QChar(0);
    IXMLDocument doc = Parse(QStringLiteral("<r/>"));
    EXPECT_EQ(ErrorOf([&] { doc->DocumentElement().AddChild(name, withNul); }),
              "XML text cannot hold the character U+0000");
    // The call is not all or nothing. The element is added first and the text refused afterwards,
    // so a caller that catches the error finds an empty e in the tree.
    EXPECT_EQ(doc->XML(), "<r><e/></r>");
    EXPECT_FALSE(ErrorOf([&] { TXMLNode().AddChild(name); }).isEmpty());
}

TEST(XmlNames, AFragmentAddsWhatAddChildAndSetAttributesAdd)
{
    // Texts and attribute values a property may hold: references, quotes, blanks only, line
    // ends of every kind, tabs, other control characters and characters beyond ASCII, alone and
    // after ASCII.
    const QString texts[] = {QString(),
                             QStringLiteral("v"),
                             QStringLiteral("a&b<c>d \"q\" 'a'"),
                             QStringLiteral(" "),
                             QStringLiteral("  blanks  "),
                             QStringLiteral("cr\rlf\ncrlf\r\n\ttab"),
                             QStringLiteral("\u0001\u001f"),
                             QStringLiteral("\u20ac \U0001F600"),
                             QStringLiteral("ab\u00e9&<\"\r\n"),
                             QStringLiteral("&amp; &#13; ]]>")};
    // Both start with a child already present, which shows that a fragment is appended after
    // existing children and does not replace them. It also shifts the indexes used further down by
    // one.
    IXMLDocument one = Parse(QStringLiteral("<r><first/></r>")), other = Parse(QStringLiteral("<r><first/></r>"));
    const TXMLName e(QStringLiteral("e")), l(QStringLiteral("l")), a(QStringLiteral("a")), b(QStringLiteral("b"));
    // A fragment collects elements apart from any document. Nothing reaches the tree until
    // AppendFragment is called with it.
    TXMLFragment f;
    EXPECT_TRUE(f.IsEmpty());
    for (const QString& t : texts) {
        one->DocumentElement().AddChild("e").SetText(t);
        f.Element(e, t);
        // an element with attributes and children of its own
        const TXMLNode list = one->DocumentElement().AddChild("l");
        list.SetAttributes("a", t);
        // The added "!" keeps the second attribute from being empty or equal to the first, so
        // mixed-up values would be noticed.
        list.SetAttributes("b", t + QStringLiteral("!"));
        list.AddChild("e").SetText(t);
        list.AddChild("e").SetAttributes("a", t);
        // Order matters between Open and Close: attributes come first, then text or children.
        // Elements nest, and each Close names the innermost element still open, here e before l.
        f.Open(l);
        f.Attribute(a, t);
        f.Attribute(b, t + QStringLiteral("!"));
        f.Element(e, t);
        f.Open(e);
        f.Attribute(a, t);
        f.Close(e);
        f.Close(l);
        // an opened element holding text only
        one->DocumentElement().AddChild("l").SetText(t);
        f.Open(l);
        f.Text(t);
        f.Close(l);
    }
    // The whole batch goes in with one call, while the other document was built node by node.
    other->DocumentElement().AppendFragment(f);
    EXPECT_EQ(other->XML(), one->XML());
    // Texts given as UTF-8 make the same elements.
    {
        IXMLDocument bytes = Parse(QStringLiteral("<r/>")), text = Parse(QStringLiteral("<r/>"));
        TXMLFragment u;
        for (const QString& t : texts) {
            const QByteArray utf8 = t.toUtf8();
            // This overload takes bytes that are already UTF-8, so it has to check them itself.
            // The calls below show what it refuses.
            u.Element(e, QByteArrayView(utf8));
            text->DocumentElement().AddChild("e").SetText(t);
        }
        bytes->DocumentElement().AppendFragment(u);
        EXPECT_EQ(bytes->XML(), text->XML());
        // Clear follows each failed call, so the next one starts from an empty fragment and not
        // from a half-built element.
        u.Clear();
        // The length is given explicitly so that the zero byte is part of the view and the text
        // does not end before it.
        EXPECT_EQ(ErrorOf([&] { u.Element(e, QByteArrayView("a\0b", 3)); }), "XML text cannot hold the character U+0000");
        u.Clear();
        // Here the zero byte follows a two-byte character, so it must be found after text beyond
        // ASCII as well as after plain ASCII.
        EXPECT_EQ(ErrorOf([&] { u.Element(e, QByteArrayView("\xc3\xa9\0", 3)); }),
                  "XML text cannot hold the character U+0000");
        u.Clear();
        // \xc3 announces a two-byte character, but the text ends there. An incomplete sequence
        // raises instead of being dropped or replaced.
        EXPECT_EQ(ErrorOf([&] { u.Element(e, QByteArrayView("ab\xc3", 3)); }), "XML text must be valid UTF-8");
    }
    const TXMLNodeList kids = other->DocumentElement().ChildNodes();
    // The first child plus three elements per text: with 10 texts that makes 31.
    ASSERT_EQ(kids.Count(), 1 + 3 * int(std::size(texts)));
    for (int i = 0; i < int(std::size(texts)); ++i) {
        SCOPED_TRACE(i);
        // For text i, 1 + 3i is the plain e, 2 + 3i the l with attributes and children, and 3 + 3i
        // the l holding text only. For i = 2 these are 7, 8 and 9. The values are compared in
        // memory, where control characters are still present; they are left out only when the
        // document is written.
        EXPECT_EQ(kids[1 + 3 * i].Text(), texts[i]);
        EXPECT_EQ(kids[2 + 3 * i].Attributes("a"), texts[i]);
        EXPECT_EQ(kids[2 + 3 * i].ChildNodes()[0].Text(), texts[i]);
        EXPECT_EQ(kids[3 + 3 * i].Text(), texts[i]);
    }
    // The added nodes are like any other: they change, and the document saves and reads back
    // as the other one does.
    kids[1].SetText(QStringLiteral("changed"));
    one->DocumentElement().ChildNodes()[1].SetText(QStringLiteral("changed"));
    EXPECT_EQ(other->XML(), one->XML());
    EXPECT_EQ(Parse(other->XML())->XML(), Parse(one->XML())->XML());

    // Cleared, a fragment starts again; an empty one adds nothing.
    f.Clear();
    EXPECT_TRUE(f.IsEmpty());
    // f is empty after Clear, so appending it must not add the earlier elements a second time.
    other->DocumentElement().AppendFragment(f);
    EXPECT_EQ(other->XML(), one->XML());

    // U+0000 raises as SetText and SetAttributes raise; misuse and other nodes are refused.
    const QString withNul = QStringLiteral("a") + QChar(0);
    EXPECT_EQ(ErrorOf([&] { f.Element(e, withNul); }), "XML text cannot hold the character U+0000");
    f.Clear();
    f.Open(l);
    EXPECT_EQ(ErrorOf([&] { f.Attribute(a, withNul); }), "XML text cannot hold the character U+0000");
    f.Clear();
    f.Open(l);
    f.Text(QStringLiteral("x"));
    // Once text has been added, the start tag of l is complete and can take no more attributes, so
    // the call raises.
    EXPECT_FALSE(ErrorOf([&] { f.Attribute(a, QStringLiteral("v")); }).isEmpty());
    f.Clear();
    f.Element(e);
    // A fragment needs an element to go into. A null node and, below, a text node are both
    // refused, and the document stays as it was.
    EXPECT_FALSE(ErrorOf([&] { TXMLNode().AppendFragment(f); }).isEmpty());
    IXMLDocument doc = Parse(QStringLiteral("<r>text</r>"));
    EXPECT_FALSE(ErrorOf([&] { doc->DocumentElement().ChildNodes()[0].AppendFragment(f); }).isEmpty());
    EXPECT_EQ(doc->XML(), "<r>text</r>");
}

TEST(XmlNames, ValidNamesAccepted)
{
    const QString good[] = {"a", "_a", ":a", "a-b.c1", "a:b", "\u00e9t\u00e9", "\u65e5\u672c", "x\u00b7y",
                            QStringLiteral("\U00010000z")};
    IXMLDocument doc = Parse(QStringLiteral("<r/>"));
    TXMLNode r = doc->DocumentElement();
    for (const QString& name : good) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(IsValidXMLName(name));
        EXPECT_EQ(r.AddChild(name).NodeName(), name);
        r.SetAttributes(name, "v");
        EXPECT_EQ(r.Attributes(name), "v");
    }
    // Only the text of r is parsed, not that of the whole document. The names are all different,
    // so the reloaded element must have as many attributes as there are names.
    IXMLDocument back = Parse(r.XML());
    EXPECT_EQ(back->DocumentElement().ChildNodes().Count(), int(std::size(good)));
    EXPECT_EQ(back->DocumentElement().AttributeCount(), int(std::size(good)));
}

// ---------------------------------------------------------------------------------------------
// Malformed input

TEST(XmlMalformed, RaisesWithPositionAndLeavesDocumentEmpty)
{
    struct Case {
        const char* Input;
        const char* Description; // part of the message
        const char* Position;
    };
    const Case cases[] = {
        {"<r>\n  <a>\n</r>", "Start-end tags mismatch", "line 3, column 3"},
        {"<r a='1' b></r>", "Error parsing element attribute", "line 1, column 12"},
        {"<r>", "Start-end tags mismatch", "line 1, column "},
        {"", "No document element found", "line 1, column 1"},
        {"   ", "No document element found", "line 1"},
        {"<?xml version=\"1.0\"?>", "No document element found", "line 1"},
        {"<a/>\n<b/>", "Only one top level element is allowed", "line 2, column 1"},
        {"<\u00e9\u00e9>x</\u00e9>", "Start-end tags mismatch", "line 1, column 8"}, // characters, not bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Input);
        TXMLDocument doc;
        // Content is loaded first, so the checks for emptiness show that a failed load discards
        // the old document and does not keep it.
        doc.LoadFromXML(QStringLiteral("<old/>"));
        const QString message = ErrorOf([&] { doc.LoadFromXML(QString::fromUtf8(c.Input)); });
        EXPECT_TRUE(message.startsWith("XML parse error at ")) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.Description))) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.Position))) << message.toStdString();
        EXPECT_TRUE(doc.IsEmpty());
        EXPECT_TRUE(doc.DocumentElement().IsNull());
        EXPECT_EQ(doc.XML(), "");
        // Still usable afterwards.
        doc.AddChild("fresh");
        // The new element stands alone: a document emptied by a failed load has no declaration
        // either.
        EXPECT_EQ(doc.XML(), "<fresh/>");
    }
    EXPECT_THROW(LoadXMLData(QStringLiteral("<a><b></a>")), EQvError);
}

// ---------------------------------------------------------------------------------------------
// Documents

TEST(XmlDocument, NewDocumentAndItsElement)
{
    IXMLDocument doc = NewXMLDocument();
    EXPECT_EQ(doc->XML(), "<?xml version=\"1.0\"?>");
    EXPECT_EQ(doc->Version(), "1.0");
    EXPECT_EQ(doc->Encoding(), "");
    // The declaration alone makes the document non-empty, so IsEmpty does not tell whether there
    // is a document element. DocumentElement().IsNull() does.
    EXPECT_FALSE(doc->IsEmpty());
    EXPECT_TRUE(doc->DocumentElement().IsNull());

    TXMLNode root = doc->AddChild("root");
    EXPECT_EQ(doc->DocumentElement(), root);
    // A document holds at most one element at the top. The rule is kept on both ways in, AddChild
    // and adding to the child list, and text at the top level is refused too.
    EXPECT_FALSE(ErrorOf([&] { doc->AddChild("second"); }).isEmpty());
    EXPECT_FALSE(ErrorOf([&] { doc->ChildNodes().Add(doc->CreateNode("second")); }).isEmpty());
    EXPECT_FALSE(ErrorOf([&] { doc->Node().AppendText("x"); }).isEmpty());

    doc->SetEncoding("UTF-8");
    doc->SetVersion("1.0");
    // The existing declaration is changed in place, with the encoding after the version, and stays
    // ahead of the root.
    EXPECT_EQ(doc->XML(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root/>");

    // Where AddChild refuses a second root, this call removes the old one and puts a new element
    // in its place.
    TXMLNode other = doc->CreateDocumentElement("other"); // replaces
    EXPECT_EQ(doc->DocumentElement(), other);
    EXPECT_EQ(doc->XML(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><other/>");

    doc->Clear();
    EXPECT_TRUE(doc->IsEmpty());
    EXPECT_EQ(doc->XML(), "");
    EXPECT_TRUE(NewXMLDocument("")->IsEmpty());
}

TEST(XmlDocument, EncodingOnADocumentWithoutDeclaration)
{
    IXMLDocument doc = Parse(QStringLiteral("<r/>"));
    EXPECT_EQ(doc->Version(), "");
    doc->SetEncoding("windows-1252");
    // Setting the encoding creates the missing declaration in front of r and fills in version 1.0,
    // which a declaration must have.
    EXPECT_EQ(doc->XML(), "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r/>");
    doc->SetEncoding("");
    EXPECT_EQ(doc->XML(), "<?xml version=\"1.0\"?><r/>");
    // The declaration is a child of the document node, so together with r there are two.
    EXPECT_EQ(doc->Node().ChildNodes().Count(), 2);
}

TEST(XmlDocument, CommentsAndInstructionsKept)
{
    // There are no blanks between the nodes, and the compact form adds none, so the output can be
    // compared with the input character by character.
    const QString text = QStringLiteral(
        "<?xml version=\"1.0\"?><!DOCTYPE r><!--c--><r><?pi x?><!--d--><a/></r><!--after-->");
    IXMLDocument doc = Parse(text);
    EXPECT_EQ(doc->XML(), text);
    EXPECT_EQ(doc->DocumentElement().ChildNodes().Count(), 3);
    // Index 0 is the declaration, so the document type comes at 1. It is named after the root
    // element it declares.
    EXPECT_EQ(doc->Node().ChildNodes()[1].NodeType(), ntDocType);
    EXPECT_EQ(doc->Node().ChildNodes()[1].NodeName(), "r");
}

// ---------------------------------------------------------------------------------------------
// Cloning and moving

TEST(XmlClone, DeepAndShallowThenAdd)
{
    IXMLDocument doc = Parse(QStringLiteral(R"(<r><a x="1" y="2"><b>t</b></a></r>)"));
    TXMLNode r = doc->DocumentElement();
    TXMLNode a = r.ChildNodes()[0];

    // Both clones take the attributes along; the flag only decides whether the children come too.
    TXMLNode deep = a.CloneNode(true);
    TXMLNode shallow = a.CloneNode(false);
    EXPECT_TRUE(deep.ParentNode().IsNull());
    EXPECT_TRUE(deep.NextSibling().IsNull());
    // A clone belongs to the document from the start, although it has no parent and does not
    // appear in the output.
    EXPECT_EQ(deep.OwnerDocument(), doc.get());
    EXPECT_EQ(deep.XML(), R"(<a x="1" y="2"><b>t</b></a>)");
    EXPECT_EQ(shallow.XML(), R"(<a x="1" y="2"/>)");
    EXPECT_EQ(doc->XML(), R"(<r><a x="1" y="2"><b>t</b></a></r>)"); // not in the tree yet
    EXPECT_EQ(r.ChildNodes().Count(), 1);

    deep.SetAttributes("x", "copy");
    EXPECT_EQ(a.Attributes("x"), "1");

    // Adding moves the clone in: the handle is then the node in the tree.
    EXPECT_EQ(r.ChildNodes().Add(deep), deep);
    EXPECT_EQ(r.ChildNodes().Insert(0, shallow), shallow);
    EXPECT_EQ(deep.ParentNode(), r);
    // The change goes through the old handle and shows in the document, which proves that it is
    // the node in the tree. The order is now shallow, a, deep.
    deep.ChildNodes()["c"].SetText("later");
    EXPECT_EQ(doc->XML(),
              R"(<r><a x="1" y="2"/><a x="1" y="2"><b>t</b></a><a x="copy" y="2"><b>t</b><c>later</c></a></r>)");

    // Index 1 is the original a, since the shallow clone was inserted before it. From there the
    // path leads through b to its text node.
    TXMLNode text = r.ChildNodes()[1].ChildNodes()[0].ChildNodes()[0].CloneNode(false);
    EXPECT_EQ(text.NodeType(), ntText);
    EXPECT_EQ(text.Text(), "t");
}

TEST(XmlClone, NodesOfAnotherDocumentAreCopied)
{
    IXMLDocument src = Parse(QStringLiteral(R"(<s><f cat="x"><a1>v</a1></f></s>)"));
    IXMLDocument dst = Parse(QStringLiteral("<d/>"));
    TXMLNode f = src->DocumentElement().ChildNodes()[0];

    // A node cannot belong to two documents, so Add copies it here. Use the returned handle for
    // later changes: f still refers to the node in src.
    TXMLNode placed = dst->DocumentElement().ChildNodes().Add(f);
    EXPECT_NE(placed, f);
    EXPECT_EQ(placed.OwnerDocument(), dst.get());
    EXPECT_EQ(dst->XML(), R"(<d><f cat="x"><a1>v</a1></f></d>)");
    EXPECT_EQ(src->XML(), R"(<s><f cat="x"><a1>v</a1></f></s>)"); // untouched

    TXMLNode clone = f.CloneNode(true); // lives in src until added somewhere
    // The clone belongs to src, so this is a copy as well. It takes the place of d, and the
    // returned handle is the one in dst.
    TXMLNode root = dst->SetDocumentElement(clone);
    EXPECT_EQ(dst->XML(), R"(<f cat="x"><a1>v</a1></f>)");
    EXPECT_EQ(root, dst->DocumentElement());
}

TEST(XmlClone, MovesWithinTheDocument)
{
    IXMLDocument doc = Parse(QStringLiteral("<r><a><b><c/></b></a><d/></r>"));
    TXMLNode r = doc->DocumentElement();
    TXMLNode a = r.ChildNodes()["a"];
    TXMLNode b = a.ChildNodes()["b"];

    // Putting a node below itself would form a loop cut off from the document, so it is refused,
    // and so is adding a to its own children. The tree is unchanged after both.
    EXPECT_FALSE(ErrorOf([&] { b.ChildNodes().Add(a); }).isEmpty()); // into its own descendant
    EXPECT_FALSE(ErrorOf([&] { a.ChildNodes().Add(a); }).isEmpty());
    EXPECT_EQ(doc->XML(), "<r><a><b><c/></b></a><d/></r>");

    r.ChildNodes().Add(b);
    // b takes its own child c along and leaves a empty.
    EXPECT_EQ(doc->XML(), "<r><a/><d/><b><c/></b></r>");

    // A descendant becomes the document element in place of the old one.
    doc->SetDocumentElement(b);
    // b lies inside the r that is being replaced, so it has to be taken out before r is removed.
    // The handle b stays valid through both moves.
    EXPECT_EQ(doc->XML(), "<b><c/></b>");
    EXPECT_EQ(doc->DocumentElement(), b);
    EXPECT_EQ(b.ParentNode(), doc->Node());
}

TEST(XmlClone, ClonesStayOutOfTheDocumentLevel)
{
    // Clones wait inside the document, but nothing at the top level shows them.
    TXMLDocument bare;
    // Created first and added only near the end, so the checks in between run while unattached
    // nodes exist in the document.
    TXMLNode loose = bare.CreateNode("loose");
    bare.CreateNode("text", ntText);
    EXPECT_TRUE(bare.IsEmpty());
    EXPECT_EQ(bare.XML(), "");
    EXPECT_TRUE(bare.DocumentElement().IsNull());
    EXPECT_TRUE(bare.ChildNodes().First().IsNull());
    EXPECT_TRUE(bare.ChildNodes().Last().IsNull());
    EXPECT_EQ(bare.ChildNodes().Count(), 0);
    EXPECT_TRUE(bare.ChildNodes().FindNode("#detached").IsNull());
    EXPECT_FALSE(bare.Node().HasChildNodes());

    TXMLNode root = bare.ChildNodes().Add(bare.CreateNode("root"));
    // For a comment the first argument is its text and not a name, as <!--note--> in the output
    // shows.
    TXMLNode note = bare.ChildNodes().Add(bare.CreateNode("note", ntComment));
    bare.SetEncoding("UTF-8");
    // The three are the declaration, root and note. SetEncoding came last, yet the declaration
    // stands in front, as root's previous sibling shows.
    EXPECT_EQ(bare.ChildNodes().Count(), 3);
    EXPECT_EQ(bare.DocumentElement(), root);
    EXPECT_EQ(bare.ChildNodes().Last(), note);
    // The unattached nodes must not appear as a sibling of the last visible node, or a walk along
    // the siblings would run into them.
    EXPECT_TRUE(note.NextSibling().IsNull());
    EXPECT_EQ(note.PreviousSibling(), root);
    EXPECT_EQ(root.PreviousSibling().NodeName(), "xml");

    // loose leaves the waiting nodes and becomes a normal child. The text node made above is still
    // waiting and does not show in the output.
    root.ChildNodes().Add(loose);
    EXPECT_EQ(bare.FormattedXML(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<root>\r\n  <loose/>\r\n</root>\r\n<!--note-->\r\n");

    IXMLDocument doc = NewXMLDocument();
    // Here the node is created before the first element is added, so top has to be the last
    // visible child although another node was made earlier.
    doc->CreateNode("x");
    TXMLNode top = doc->AddChild("top");
    EXPECT_TRUE(top.NextSibling().IsNull());
    EXPECT_EQ(doc->ChildNodes().Last(), top);
    EXPECT_EQ(doc->ChildNodes().Count(), 2);
    EXPECT_EQ(doc->XML(), "<?xml version=\"1.0\"?><top/>");
}

// ---------------------------------------------------------------------------------------------
// Index access

TEST(XmlIndex, TenThousandChildrenByIndex)
{
    constexpr int n = 10000;
    IXMLDocument doc = NewXMLDocument();
    TXMLNode root = doc->AddChild("root");
    // Each child carries its own index as an attribute, so a read shows exactly which node was
    // returned.
    for (int i = 0; i < n; ++i)
        root.AddChild("f").SetAttributes("i", QString::number(i));

    // Forward, backward and by a fresh list each step: each must see the right node. With a walk
    // from the first child per step this would be 10^8 steps; it finishes at once.
    ASSERT_EQ(root.ChildNodes().Count(), n);
    // ChildNodes() is called anew in each step, so speed cannot depend on a position remembered in
    // one list object alone.
    for (int i = 0; i < root.ChildNodes().Count(); ++i)
        ASSERT_EQ(root.ChildNodes()[i].Attributes("i"), QString::number(i));
    for (int i = n - 1; i >= 0; --i)
        ASSERT_EQ(root.ChildNodes().Nodes(i).Attributes("i"), QString::number(i));

    // Nested loops over two lists keep both positions.
    TXMLNode other = doc->DocumentElement().ChildNodes()[0];
    for (int i = 0; i < 50; ++i)
        other.AddChild("g").SetText(QString::number(i));
    TXMLNodeList outer = root.ChildNodes();
    TXMLNodeList inner = other.ChildNodes();
    // The outer index moves on by 7 each time, while the inner one wraps around, for example from
    // 49 back to 6. Each list has to answer correctly whatever index the other was last asked for.
    for (int i = 0; i < n; i += 7) {
        ASSERT_EQ(outer[i].Attributes("i"), QString::number(i));
        ASSERT_EQ(inner[i % 50].Text(), QString::number(i % 50));
    }

    // Changes are seen at once, also right after an index access near the change.
    TXMLNodeList kids = root.ChildNodes();
    // This read sets up a known position right beside the change that follows, where a remembered
    // position that was not updated would give the wrong node.
    EXPECT_EQ(kids[5000].Attributes("i"), "5000");
    kids.Delete(4999);
    // The nodes behind 4999 moved down by one, so index 5000 now holds the child marked 5001. The
    // insert at 4000 below pushes them up again, and 5000 holds 5000 once more.
    EXPECT_EQ(kids[5000].Attributes("i"), "5001");
    EXPECT_EQ(kids.Count(), n - 1);
    kids.Insert(4000, doc->CreateNode("new"));
    EXPECT_EQ(kids[5000].Attributes("i"), "5000");
    EXPECT_EQ(kids.Count(), n);
    EXPECT_EQ(kids[4000].NodeName(), "new");
    root.AddChild("last");
    // The count was n before this child was added, so its index is n.
    EXPECT_EQ(kids[n].NodeName(), "last");
    kids.Remove(kids[0]);
    EXPECT_EQ(kids[0].Attributes("i"), "1");
    // Clearing and then adding again checks that neither the count nor a position survives from
    // the old children.
    kids.Clear();
    EXPECT_EQ(kids.Count(), 0);
    EXPECT_TRUE(kids[0].IsNull());
    root.AddChild("only");
    EXPECT_EQ(kids.Count(), 1);
    EXPECT_EQ(kids[0].NodeName(), "only");
}

// ---------------------------------------------------------------------------------------------
// Text forms

TEST(XmlForms, CompactAndFormattedTexts)
{
    IXMLDocument doc = NewXMLDocument();
    doc->SetEncoding("UTF-8");
    TXMLNode root = doc->AddChild("root");
    root.SetAttributes("name", "t1");
    root.AddChild("a1").SetText("x & y");
    TXMLNode dc = root.AddChild("dc1");
    dc.SetAttributes("cat", "dc");
    dc.AddChild("a2");
    dc.AddChild("a3").SetText("<v>");
    // This element mixes text with a child element, which decides how the indented form treats it.
    TXMLNode mixed = root.AddChild("m");
    mixed.AppendText("one ");
    mixed.AddChild("b").SetText("two");
    mixed.AppendText(" three");

    EXPECT_EQ(doc->XML(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root name=\"t1\"><a1>x &amp; y</a1>"
                          "<dc1 cat=\"dc\"><a2/><a3>&lt;v&gt;</a3></dc1><m>one <b>two</b> three</m></root>");
    // m stays on one line: a line break or indent inside it would become part of its text. The
    // other elements can be spread out, because blank text between elements is dropped when the
    // document is read.
    const QString formatted = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                              "<root name=\"t1\">\r\n"
                              "  <a1>x &amp; y</a1>\r\n"
                              "  <dc1 cat=\"dc\">\r\n"
                              "    <a2/>\r\n"
                              "    <a3>&lt;v&gt;</a3>\r\n"
                              "  </dc1>\r\n"
                              "  <m>one <b>two</b> three</m>\r\n"
                              "</root>\r\n";
    EXPECT_EQ(doc->FormattedXML(), formatted);
    EXPECT_EQ(dc.XML(), "<dc1 cat=\"dc\"><a2/><a3>&lt;v&gt;</a3></dc1>");

    // The indented form reads back to the same document.
    EXPECT_EQ(Parse(formatted)->XML(), doc->XML());

    // SaveToBytes (as SaveToFile) follows NodeAutoIndent.
    EXPECT_FALSE(doc->NodeAutoIndent());
    // The setting is off at first, so the bytes match the compact text. Once it is on, the same
    // call writes the indented one.
    EXPECT_EQ(doc->SaveToBytes(), doc->XML().toUtf8());
    doc->SetNodeAutoIndent(true);
    EXPECT_EQ(doc->SaveToBytes(), formatted.toUtf8());
}

TEST(XmlForms, ADeepDocumentIsWrittenAndReadBack)
{
    // Deep enough that writing it one stack frame per level would overflow the stack.
    constexpr int kDepth = 200000;
    IXMLDocument doc = NewXMLDocument(QString());
    TXMLNode n = doc->AddChild("d");
    // Starts at 1 because the root is the first level, which makes kDepth elements in all.
    for (int i = 1; i < kDepth; ++i)
        n = n.AddChild("d");
    n.SetAttributes("at", "bottom");
    n.SetText("text");

    const QString compact = doc->XML();
    // Compared with EXPECT_TRUE and ==, so that a failure does not print both texts, each well
    // over a million characters long.
    EXPECT_TRUE(compact == QString("<d>").repeated(kDepth - 1) + "<d at=\"bottom\">text</d>" + QString("</d>").repeated(kDepth - 1));
    const QString formatted = doc->FormattedXML();
    // Two lines per level, indented two blanks per level up to 64 levels and no further.
    EXPECT_LE(formatted.size(), qsizetype(2) * kDepth * (64 * 2 + 6) + 64);
    EXPECT_TRUE(formatted.startsWith("<d>\r\n  <d>\r\n    <d>\r\n"));
    // 64 levels of two blanks make 128. Two lines in a row with exactly that indent show that it
    // has stopped growing, and the check for 130 blanks shows that it goes no further anywhere.
    const QString deepLine = "\r\n" + QString(128, u' ') + "<d>\r\n";
    EXPECT_TRUE(formatted.contains(deepLine + QString(128, u' ') + "<d>\r\n"));
    EXPECT_FALSE(formatted.contains(QString(130, u' ')));

    for (const QString& text : {compact, formatted}) {
        IXMLDocument back = Parse(text);
        int depth = 1;
        TXMLNode m = back->DocumentElement();
        // Goes down one level per step in a loop, not by recursion. It stops at the innermost
        // element, whose first child is a text node. In the indented text this works only because
        // the blanks before each child are dropped on reading; otherwise the first child of the
        // root would already be text.
        for (TXMLNode c = m.ChildNodes().First(); c && c.NodeType() == ntElement; c = m.ChildNodes().First()) {
            m = c;
            ++depth;
        }
        EXPECT_EQ(depth, kDepth);
        EXPECT_EQ(m.Attributes("at"), "bottom");
        EXPECT_EQ(m.Text(), "text");
        EXPECT_EQ(back->XML(), compact);
    }
}
