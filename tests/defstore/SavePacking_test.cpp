// A save makes the stored text and the packed cache pair of its document on a worker thread while
// it writes the rows. What it stores and caches, and how a document that cannot be written out
// fails, must be what making them in line gives.

#include "StoreFixture.h"

#include "Errors.h"
#include "uCompress.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"

#include <QFile>

namespace {

// A null document gives the text "<null>", so a structure that was not found shows up as a failed
// comparison with the expected marker instead of a null dereference.
QString MarkerOf(const IXMLDocument& d)
{
    return d ? d->DocumentElement().Attributes("marker") : QString("<null>");
}

// The expected unpacked content of a cache file. It flips the switch on the caller's own document
// and leaves it off, whatever it was before, so a test of the switch must come before this call.
QByteArray Indented(const IXMLDocument& d)
{
    d->SetNodeAutoIndent(true);
    const QByteArray bytes = d->SaveToBytes();
    d->SetNodeAutoIndent(false);
    return bytes;
}

} // namespace

TEST_P(StoreTest, ASaveStoresAndCachesTheDocumentItLeavesBehind)
{
    for (const char* table : {"iviews", "tstructs", "lviews"}) {
        SCOPED_TRACE(table);
        // 2000 fields of more than 50 bytes each make a document of over 100 KB.
        IXMLDocument doc = Definition(table, 2000);
        const bool perUser = QLatin1String(table) == QLatin1String("lviews");
        if (perUser)
            store->SetStructure(table, "Packed", "Packed", "bob", "T1", doc, false);
        else
            store->SetStructure(table, "Packed", "Packed", doc, false);
        // Checked before Indented runs, since that helper turns the switch off itself and would
        // hide a save that left it on.
        EXPECT_FALSE(doc->NodeAutoIndent()) << "the document's indent switch is as it was";
        // A structure kept per user has the user in its cache name, Packed.lviews.bob; the others
        // end at the table, as in Packed.iviews.
        const QByteArray cache = CacheBytes(perUser ? "Packed.lviews.bob" : QString("Packed.") + table);
        ASSERT_FALSE(cache.isEmpty());
        EXPECT_EQ(TCompress::Decompress(cache), Indented(doc));
        // For tstructs the rows hold the same packed bytes as the cache file. The other two tables
        // hold the plain text without indentation.
        if (QLatin1String(table) == QLatin1String("tstructs"))
            EXPECT_EQ(StoredBytes(table, "Packed"), cache);
        else
            EXPECT_EQ(StoredBytes(table, "Packed"), doc->SaveToBytes());
    }
}

TEST_P(StoreTest, ADocumentThatCannotBeWrittenOutFailsTheSaveAndKeepsTheRows)
{
    for (const char* table : {"iviews", "tstructs"}) {
        SCOPED_TRACE(table);
        // A good version is saved first, so that there are rows and a cache file the failed save
        // could damage.
        store->SetStructure(table, "Odd", "Odd", Definition("old"), false);
        const QByteArray stored = StoredBytes(table, "Odd");
        const QByteArray cache = CacheBytes(QString("Odd.") + table);
        IXMLDocument doc = Definition("new");
        // Nothing is wrong with the document until its bytes are made, so the failure comes from
        // the writing out.
        doc->SetEncoding("x-unknown");
        QString message;
        try {
            store->SetStructure(table, "Odd", "Odd", doc, false);
        } catch (const EQvError& e) {
            message = e.Message();
        }
        EXPECT_EQ(message, "Cannot save an XML document in the encoding \"x-unknown\"");
        // The error must reach the caller with the transaction already ended.
        EXPECT_FALSE(dbm->InTransaction());
        EXPECT_EQ(StoredBytes(table, "Odd"), stored);
        EXPECT_EQ(CacheBytes(QString("Odd.") + table), cache);
        EXPECT_EQ(MarkerOf(store->GetStructure(table, "Odd", "", "")), "old");
    }
}
