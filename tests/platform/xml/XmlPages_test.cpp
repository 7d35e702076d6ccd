// The pages the trees live on: documents built and dropped on several threads at once, a tree
// larger than the pages the layer keeps, and pages going from one document to the next.

#include "XmlTestSupport.h"

#include <thread>
#include <vector>

namespace {

// A document of n elements with a text each, as a rebuild makes one node by node.
IXMLDocument Built(int n, const QString& tag)
{
    IXMLDocument doc = LoadXMLData(QStringLiteral("<root/>"));
    const TXMLNode root = doc->DocumentElement();
    for (int i = 0; i < n; ++i) {
        const TXMLNode e = root.AddChild(QStringLiteral("a%1").arg(i % 70));
        e.SetAttributes(QStringLiteral("cat"), tag);
        e.SetText(tag + QString::number(i));
    }
    return doc;
}

// Every node still holds what it was given.
bool Intact(const IXMLDocument& doc, int n, const QString& tag)
{
    int i = 0;
    for (const TXMLNode& e : doc->DocumentElement().ChildNodes()) {
        if (e.NodeName() != QStringLiteral("a%1").arg(i % 70) || e.Attributes(QStringLiteral("cat")) != tag
            || e.Text() != tag + QString::number(i))
            return false;
        ++i;
    }
    return i == n;
}

} // namespace

TEST(XmlPages, DocumentsOnSeveralThreadsKeepTheirNodes)
{
    constexpr int kThreads = 6;
    std::vector<int> good(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &good] {
            const QString tag = QStringLiteral("t%1_").arg(t);
            for (int round = 0; round < 8; ++round) {
                // Two alive at once, dropped in the other order than made.
                IXMLDocument a = Built(3000, tag);
                IXMLDocument b = Built(500 + round * 100, tag);
                if (Intact(a, 3000, tag) && Intact(b, 500 + round * 100, tag))
                    ++good[t];
                a.reset();
                b.reset();
            }
        });
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(good[t], 8) << "thread " << t;
}

TEST(XmlPages, TreeLargerThanTheKeptPagesIsWhole)
{
    // Some 50 MB of nodes and texts: past the pages the layer keeps, into the heap.
    constexpr int kNodes = 200000;
    IXMLDocument big = Built(kNodes, QStringLiteral("big-text-of-some-length-"));
    IXMLDocument small = Built(1000, QStringLiteral("s"));
    EXPECT_TRUE(Intact(big, kNodes, QStringLiteral("big-text-of-some-length-")));
    big.reset();
    EXPECT_TRUE(Intact(small, 1000, QStringLiteral("s")));
    IXMLDocument again = Built(20000, QStringLiteral("r"));
    EXPECT_TRUE(Intact(again, 20000, QStringLiteral("r")));
    EXPECT_TRUE(Intact(small, 1000, QStringLiteral("s")));
}

TEST(XmlPages, ParsedAndCopiedTreesShareThePages)
{
    const IXMLDocument a = Built(4000, QStringLiteral("p"));
    const QString text = a->XML();
    IXMLDocument parsed = LoadXMLData(text);
    EXPECT_TRUE(Intact(parsed, 4000, QStringLiteral("p")));
    // A copy of a subtree into another document, then the source dropped.
    IXMLDocument target = LoadXMLData(QStringLiteral("<t/>"));
    target->DocumentElement().ChildNodes().Add(parsed->DocumentElement());
    parsed.reset();
    const TXMLNode copied = target->DocumentElement().ChildNodes().First();
    EXPECT_EQ(copied.ChildNodes().Count(), 4000);
    EXPECT_EQ(target->DocumentElement().XML(), QStringLiteral("<t>") + text + QStringLiteral("</t>"));
}
