// The property-code catalogue: the whole document against PropsCatalogue.xml beside this file,
// which was written from the catalogue tables by hand (not from a build), so a slip in a name,
// an option list, a default or the order of the codes shows as a difference; then the rules
// every kind's properties follow, and the life of the returned documents.

#include "uPropsXML.h"

#include "XmlDoc.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

QString Golden()
{
    const QString path =
        QDir(QStringLiteral(QV_TEST_SOURCE_DIR)).filePath(QStringLiteral("PropsCatalogue.xml"));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// The property element of a kind in a catalogue document; null when the kind lacks the code.
TXMLNode Prop(const IXMLDocument& doc, const char* kind, const char* code)
{
    return doc->DocumentElement()
        .ChildNodes()
        .FindNode(QString::fromLatin1(kind))
        .ChildNodes()
        .FindNode(QString::fromLatin1(code));
}

QStringList ChildNames(const TXMLNode& node)
{
    QStringList names;
    for (const TXMLNode& child : node.ChildNodes())
        names << child.NodeName();
    return names;
}

QStringList AttributeNames(const TXMLNode& node)
{
    QStringList names;
    for (int i = 0; i < node.AttributeCount(); ++i)
        names << node.AttributeName(i);
    return names;
}

TEST(PropsXMLTest, DocumentIsTheCatalogue)
{
    const QString golden = Golden();
    ASSERT_FALSE(golden.isEmpty()) << "PropsCatalogue.xml not found beside the test source";
    TPropsXML props;
    const IXMLDocument doc = props.ConstructXML();
    ASSERT_TRUE(doc);
    QString text = doc->FormattedXML();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList got = text.split(QLatin1Char('\n'));
    const QStringList want = golden.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < std::min(got.size(), want.size()); ++i)
        ASSERT_EQ(got[i].toStdString(), want[i].toStdString()) << "line " << i + 1;
    EXPECT_EQ(got.size(), want.size());
}

TEST(PropsXMLTest, SixKindsWithTheirPropertyCounts)
{
    TPropsXML props;
    const IXMLDocument doc = props.ConstructXML();
    const TXMLNode root = doc->DocumentElement();
    ASSERT_TRUE(root);
    EXPECT_EQ(root.NodeName(), QStringLiteral("root"));
    EXPECT_EQ(ChildNames(root), (QStringList{QStringLiteral("tstruct"), QStringLiteral("dc"), QStringLiteral("field"),
                                             QStringLiteral("fillgrid"), QStringLiteral("genmap"),
                                             QStringLiteral("mdmap")}));
    const int counts[] = {25, 22, 44, 21, 12, 18};
    for (int i = 0; i < 6; ++i) {
        const TXMLNode kind = root.ChildNodes().Nodes(i);
        EXPECT_EQ(kind.ChildNodes().Count(), counts[i]) << kind.NodeName().toStdString();
    }
}

// The codes stand in the order the designer lists them, not in numeric order.
TEST(PropsXMLTest, CodesFollowTheCatalogueOrder)
{
    TPropsXML props;
    const IXMLDocument doc = props.ConstructXML();
    const TXMLNodeList kinds = doc->DocumentElement().ChildNodes();
    struct TCase {
        const char* Kind;
        const char* Before;
        const char* Code;
        const char* After;
    };
    const TCase cases[] = {
        {"field", "a2", "a69", "a3"},    {"field", "a19", "a52", "a31"},   {"tstruct", "a25", "a59", "a26"},
        {"mdmap", "a2", "a16", "a3"},    {"mdmap", "a13", "a15", "a14"},   {"dc", "a7", "a17", "a26"},
        {"dc", "a37", "a15", "a16"},     {"field", "a64", "a59", "a60"},   {"genmap", "a9", "a59", "a17"},
    };
    for (const TCase& c : cases) {
        const TXMLNodeList list = kinds.FindNode(QString::fromLatin1(c.Kind)).ChildNodes();
        const int at = list.IndexOf(QString::fromLatin1(c.Code));
        ASSERT_GT(at, 0) << c.Kind << " " << c.Code;
        EXPECT_EQ(list.Nodes(at - 1).NodeName(), QString::fromLatin1(c.Before)) << c.Kind << " " << c.Code;
        EXPECT_EQ(list.Nodes(at + 1).NodeName(), QString::fromLatin1(c.After)) << c.Kind << " " << c.Code;
    }
    EXPECT_EQ(kinds.FindNode(QStringLiteral("tstruct")).ChildNodes().First().NodeName(), QStringLiteral("a1"));
    EXPECT_EQ(kinds.FindNode(QStringLiteral("field")).ChildNodes().Last().NodeName(), QStringLiteral("a70"));
    EXPECT_EQ(kinds.FindNode(QStringLiteral("mdmap")).ChildNodes().Last().NodeName(), QStringLiteral("a18"));
}

// What holds for every property: the four attributes in order, a code without leading zeros and
// once per kind, a hidden flag of one letter, a desc that fits the edit kind, a default that fits
// a fixed option list.
TEST(PropsXMLTest, EveryPropertyKeepsTheCatalogueRules)
{
    const QSet<QString> sources{QStringLiteral("fields"), QStringLiteral("actions"), QStringLiteral("tstructs"),
                                QStringLiteral("dcs"),    QStringLiteral("griddcs"), QStringLiteral("transfields"),
                                QStringLiteral("custtype")};
    const QSet<QString> dialogs{
        QStringLiteral("trackdialog"),      QStringLiteral("conddialog"),    QStringLiteral("purposedialog"),
        QStringLiteral("popupdialog"),      QStringLiteral("listdialog"),    QStringLiteral("exprdialog"),
        QStringLiteral("searchdialog"),     QStringLiteral("detstructdialog"), QStringLiteral("dispdetaildialog"),
        QStringLiteral("sqldialog"),        QStringLiteral("fgmapdialog"),   QStringLiteral("footerdialog"),
        QStringLiteral("valexprdiaglog"),   QStringLiteral("fgcolpropsdialog"), QStringLiteral("genmapdialog"),
        QStringLiteral("genonpost"),        QStringLiteral("mdmapdialog")};
    const QRegularExpression code(QStringLiteral("^a[1-9][0-9]*$"));
    const QStringList attrs{QStringLiteral("cap"), QStringLiteral("type"), QStringLiteral("desc"),
                            QStringLiteral("hide")};

    TPropsXML props;
    const IXMLDocument doc = props.ConstructXML();
    int seen = 0;
    for (const TXMLNode& kind : doc->DocumentElement().ChildNodes()) {
        QSet<QString> codes;
        for (const TXMLNode& p : kind.ChildNodes()) {
            ++seen;
            const std::string where = (kind.NodeName() + QStringLiteral("/") + p.NodeName()).toStdString();
            ASSERT_EQ(p.NodeType(), ntElement) << where;
            EXPECT_TRUE(code.match(p.NodeName()).hasMatch()) << where;
            EXPECT_FALSE(codes.contains(p.NodeName())) << where;
            codes.insert(p.NodeName());
            EXPECT_EQ(AttributeNames(p), attrs) << where;
            EXPECT_FALSE(p.Attributes(QStringLiteral("cap")).isEmpty()) << where;
            const QString hide = p.Attributes(QStringLiteral("hide"));
            EXPECT_TRUE(hide == QStringLiteral("t") || hide == QStringLiteral("f")) << where;

            const QString type = p.Attributes(QStringLiteral("type"));
            const QString desc = p.Attributes(QStringLiteral("desc"));
            const QString value = p.Text();
            if (type == QStringLiteral("accept")) {
                EXPECT_TRUE(desc.isEmpty()) << where;
            } else if (type == QStringLiteral("others")) {
                EXPECT_TRUE(dialogs.contains(desc)) << where << " " << desc.toStdString();
                EXPECT_TRUE(value.isEmpty()) << where;
            } else if (type == QStringLiteral("select")) {
                if (desc.startsWith(QLatin1Char('!'))) {
                    QStringList options = desc.mid(1).split(QLatin1Char(','));
                    for (QString& o : options)
                        if (o.size() >= 2 && o.startsWith(QLatin1Char('"')) && o.endsWith(QLatin1Char('"')))
                            o = o.mid(1, o.size() - 2);
                    EXPECT_FALSE(desc.contains(QLatin1Char(' ')) && !desc.contains(QLatin1Char('"'))) << where;
                    EXPECT_TRUE(value.isEmpty() || options.contains(value)) << where << " " << value.toStdString();
                } else if (desc == QStringLiteral("False")) {
                    EXPECT_EQ(kind.NodeName(), QStringLiteral("fillgrid")) << where;
                    EXPECT_EQ(p.NodeName(), QStringLiteral("a2")) << where;
                } else {
                    EXPECT_TRUE(sources.contains(desc)) << where << " " << desc.toStdString();
                    EXPECT_TRUE(value.isEmpty()) << where;
                }
            } else {
                ADD_FAILURE() << where << " has the edit kind " << type.toStdString();
            }
        }
    }
    EXPECT_EQ(seen, 25 + 22 + 44 + 21 + 12 + 18);
}

// The properties whose texts are easy to get wrong by analogy with their neighbours.
TEST(PropsXMLTest, PropertiesThatDifferFromTheirNeighbours)
{
    TPropsXML props;
    const IXMLDocument doc = props.ConstructXML();
    const auto prop = [&](const char* kind, const char* code) { return Prop(doc, kind, code); };
    // A Boolean list but no default.
    const TXMLNode tabStop = prop("field", "a67");
    EXPECT_EQ(tabStop.Attributes(QStringLiteral("desc")), QStringLiteral("!True,False"));
    EXPECT_EQ(tabStop.Text(), QString());
    // The letter "t", not "True".
    EXPECT_EQ(prop("tstruct", "a16").Text(), QStringLiteral("t"));
    // A bare source word, hidden.
    const TXMLNode fromIview = prop("fillgrid", "a2");
    EXPECT_EQ(fromIview.Attributes(QStringLiteral("type")), QStringLiteral("select"));
    EXPECT_EQ(fromIview.Attributes(QStringLiteral("desc")), QStringLiteral("False"));
    EXPECT_EQ(fromIview.Attributes(QStringLiteral("hide")), QStringLiteral("t"));
    // Quoted options with blanks; the default without its quotes.
    const TXMLNode addRows = prop("fillgrid", "a18");
    EXPECT_EQ(addRows.Attributes(QStringLiteral("desc")),
              QStringLiteral("!\"Add only when grid is empty\",\"Initialize grid and add\",\"Append rows to grid\""));
    EXPECT_EQ(addRows.Text(), QStringLiteral("Add only when grid is empty"));
    // The dialog name as the designer spells it.
    EXPECT_EQ(prop("fillgrid", "a17").Attributes(QStringLiteral("desc")), QStringLiteral("valexprdiaglog"));
    // The dependency texts are kept but hidden.
    EXPECT_EQ(prop("field", "a58").Attributes(QStringLiteral("hide")), QStringLiteral("t"));
    EXPECT_EQ(prop("field", "a66").Attributes(QStringLiteral("hide")), QStringLiteral("t"));
    // Not catalogue properties of their kind.
    for (const char* code : {"a3", "a7", "a8", "a21", "a22", "a23"})
        EXPECT_TRUE(prop("tstruct", code).IsNull()) << code;
    EXPECT_TRUE(prop("field", "a18").IsNull());
}

// The text a user saves reads back with the same attributes, quotes included.
TEST(PropsXMLTest, SavedCatalogueReadsBack)
{
    TPropsXML props;
    const IXMLDocument doc = props.ConstructXML();
    const IXMLDocument again = LoadXMLData(doc->XML());
    const TXMLNode addRows = Prop(again, "fillgrid", "a18");
    EXPECT_EQ(addRows.Attributes(QStringLiteral("desc")),
              QStringLiteral("!\"Add only when grid is empty\",\"Initialize grid and add\",\"Append rows to grid\""));
    EXPECT_EQ(again->XML(), doc->XML());
}

// Each call gives a new document; one taken earlier stays whole after a later call and after
// the catalogue object is gone, and changing it does not touch the next one.
TEST(PropsXMLTest, EachCallBuildsItsOwnDocument)
{
    auto props = std::make_unique<TPropsXML>();
    const IXMLDocument first = props->ConstructXML();
    EXPECT_EQ(props->xml, first);
    const QString text = first->XML();
    Prop(first, "dc", "a6").SetText(QStringLiteral("True"));

    const IXMLDocument second = props->ConstructXML();
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    EXPECT_EQ(props->xml, second);
    EXPECT_EQ(second->XML(), text);
    props.reset();

    EXPECT_EQ(first->DocumentElement().ChildNodes().Count(), 6);
    EXPECT_EQ(Prop(first, "dc", "a6").Text(), QStringLiteral("True"));
    EXPECT_EQ(second->XML(), text);
}

} // namespace
