// The site-exchange packet of a queued row, for an added, a deleted and a cancelled transaction.
#include "EntryServerTest.h"

#include "uCompress.h"

#include <QDir>
#include <QFile>

namespace {

using DbCallPacket = EntryServerTest;

// One saved two-row transaction is packed three times. The action column is the one value that
// differs between the queue rows, so differences in the XML root come from the action alone.
TEST_P(DbCallPacket, PacketsForAddedDeletedAndCancelledTransactions)
{
    auto f = MakeForm();
    Submit(*f, {"a", "b"});
    SaveThroughCaller(*f);
    ASSERT_EQ(f->ErrorStr, "");
    const QString id = Id(f->LastSavedId);
    // Set before any packet is made, because the root is expected to carry this number in both
    // sessionid and siteno.
    gf->SiteNo = 4;
    std::unique_ptr<TXDS> q(Session->GetXDS(nullptr));
    // Builds the queue row from literals, so no queue table is needed. The same dataset serves all
    // three calls, so it is closed before its SQL changes, and the action is part of the file
    // name, which keeps the packets apart.
    const auto packet = [&](const QString& action) {
        q->close();
        q->SetSqlText("select 'sinv' as totransid, 'tester' as username, '" + id + "' as recordid, '77' as pktid, '"
                      + action + "' as action, '../../x' as pktdate");
        q->open();
        const QString file = HomePath("pkt_" + action + ".cpk");
        f->Createpkt(q.get(), file);
        // The packet on disk is compressed, so it has to be unpacked to a second file before it
        // can be parsed.
        TCompress c;
        EXPECT_TRUE(c.DecompressFile(file, file + ".xml"));
        return LoadXMLDocument(file + ".xml");
    };

    IXMLDocument d = packet("d");
    TXMLNode root = d->DocumentElement();
    EXPECT_EQ(root.Attributes("deltrans"), "true");
    EXPECT_FALSE(root.HasAttribute("cancel"));
    EXPECT_FALSE(root.HasChildNodes());
    EXPECT_EQ(root.Attributes("sessionid"), "4");
    EXPECT_EQ(root.Attributes("siteno"), "4");
    EXPECT_EQ(root.Attributes("recordid"), id);

    d = packet("c");
    root = d->DocumentElement();
    EXPECT_EQ(root.Attributes("cancel"), "true");
    EXPECT_FALSE(root.HasAttribute("deltrans"));
    EXPECT_FALSE(root.HasChildNodes());

    d = packet("a");
    root = d->DocumentElement();
    // For an add both flags exist with an empty value, while the packets above lack the other flag
    // altogether. Checking presence separately tells the two situations apart.
    EXPECT_TRUE(root.HasAttribute("deltrans"));
    EXPECT_EQ(root.Attributes("deltrans"), "");
    EXPECT_EQ(root.Attributes("cancel"), "");
    QStringList names;
    for (const TXMLNode& n : root.ChildNodes())
        names << n.NodeName();
    EXPECT_TRUE(names.contains("docno"));
    EXPECT_EQ(names.count("item"), 2);
    EXPECT_EQ(names.mid(names.size() - 2), QStringList({"rec___ids", "def___flds"}));
    const TXMLNode item = root.ChildNodes().FindNode("item");
    EXPECT_EQ(item.Text(), "a");
    EXPECT_EQ(item.Attributes("rowno"), "1");
    EXPECT_EQ(item.Attributes("fno"), "2");
    EXPECT_EQ(item.AttributeName(0), "recordid");
    // The count of 3 fits one header record plus the two grid rows, with the header's id first.
    const TXMLNode ids = root.ChildNodes().FindNode("rec___ids");
    EXPECT_EQ(ids.ChildNodes().Count(), 3);
    EXPECT_EQ(ids.ChildNodes().Nodes(0).Attributes("recid"), id) << "without the padding";
    EXPECT_EQ(root.ChildNodes().FindNode("def___flds").ChildNodes().Nodes(0).Attributes("createdby"), "tester");
    EXPECT_FALSE(QFile::exists(HomePath("x.xml"))) << "the queue's date never names a file";
    EXPECT_TRUE(QDir(HomePath("temp")).entryList(QDir::Files).isEmpty()) << "the temporary document is removed";
}

INSTANTIATE_TEST_SUITE_P(Servers, DbCallPacket, ::testing::Values("PG", "MY"));

} // namespace
