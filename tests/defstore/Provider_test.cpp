// The definition store against the PostgreSQL and MariaDB of scripts/test-servers: reading,
// writing, lists, pages and deleting.

#include "StoreFixture.h"

#include "Errors.h"
#include "UserInterface.h"
#include "uCompress.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"

#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>

#include <sys/stat.h>

namespace {

QString Marker(const IXMLDocument& d)
{
    return d ? d->DocumentElement().Attributes("marker") : QString("<null>");
}

int ElementCount(const IXMLDocument& d)
{
    int n = 0;
    for (const TXMLNode& c : d->DocumentElement().ChildNodes())
        n += c.NodeType() == ntElement;
    return n;
}

// A definition of about `bytes` bytes whose text does not compress well.
IXMLDocument LargeDefinition(const QString& marker, int bytes)
{
    QRandomGenerator rng(42);
    QString text = "<root marker=\"" + marker + "\">";
    int i = 0;
    while (text.size() < bytes) {
        QByteArray raw(60, Qt::Uninitialized);
        for (char& c : raw)
            c = char(rng.bounded(256));
        text += QStringLiteral("<f%1>%2</f%1>").arg(i++).arg(QString::fromLatin1(raw.toBase64()));
    }
    return LoadXMLData(text + "</root>");
}

// The permission bits of a file or folder, or -1 when it is not there.
int Mode(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Sets the process's umask for one scope.
struct TUmask {
    explicit TUmask(mode_t mask) : Old(::umask(mask)) {}
    ~TUmask() { ::umask(Old); }
    mode_t Old;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Servers, StoreTest, ::testing::Values("PG", "MY"));

TEST_P(StoreTest, ANewStoreStartsWithItsFlagsOff)
{
    EXPECT_FALSE(store->readlocal);
    EXPECT_FALSE(store->bImportPrintDoc);
    EXPECT_FALSE(store->bForRapidPost);
    EXPECT_FALSE(store->CreateLog);
    EXPECT_FALSE(store->WriteLog);
    EXPECT_EQ(store->dbm, dbm.get());
}

TEST_P(StoreTest, EveryKindRoundTripsWithItsIdentity)
{
    for (const char* table : {"tstructs", "tmp_tstructs", "iviews", "qvprops", "printprops", "pdfprops"}) {
        SCOPED_TRACE(table);
        const QString sname = QLatin1String(table);
        IXMLDocument doc = Definition(sname);
        store->SetStructure(sname, "Orders", "Sales orders", doc, false);
        IXMLDocument back = store->GetStructure(sname, "orders", "", "");
        ASSERT_TRUE(back);
        EXPECT_EQ(Marker(back), sname);
        EXPECT_EQ(ElementCount(back), 3);
        EXPECT_EQ(back->DocumentElement().ChildNodes().Nodes(1).Text(), "value 1 of " + sname);
        EXPECT_EQ(back->DocumentElement().Attributes("name"), "Orders");
        EXPECT_EQ(back->DocumentElement().Attributes("caption"), "Sales orders");
        EXPECT_EQ(back->DocumentElement().Attributes("updatedby"), "tester");
        EXPECT_EQ(store->GetStructName, "Orders");
        EXPECT_EQ(store->GetStructCaption, "Sales orders");
        EXPECT_FALSE(store->readlocal);
        EXPECT_EQ(RowCount(sname, "name = 'Orders'"), 1);
        // Every cache file holds the packed document, whatever the table's column holds.
        const QByteArray cache = CacheBytes("Orders." + sname);
        ASSERT_GT(cache.size(), 4);
        EXPECT_NO_THROW(TCompress::Decompress(cache));
        EXPECT_FALSE(QFile::exists(CachePath("Orders.xml"))) << "the companion goes once packed";
    }
}

TEST_P(StoreTest, AStructurePayloadIsTheCacheFileByteForByte)
{
    store->SetStructure("tstructs", "Orders", "Orders", Definition("s"), false);
    const QByteArray stored = StoredBytes("tstructs", "Orders");
    const QByteArray cache = CacheBytes("Orders.tstructs");
    ASSERT_FALSE(cache.isEmpty());
    EXPECT_EQ(stored, cache);
    // The first four bytes give the inflated length, little-endian.
    const quint32 length = quint32(uchar(cache[0])) | quint32(uchar(cache[1])) << 8 | quint32(uchar(cache[2])) << 16
                           | quint32(uchar(cache[3])) << 24;
    const QByteArray plain = TCompress::Decompress(cache);
    EXPECT_EQ(length, quint32(plain.size()));
    EXPECT_TRUE(plain.contains("\r\n  <field0")) << "the packed document is the indented file form";
    // A read rewrites the cache with the stored payload.
    QFile::remove(CachePath("Orders.tstructs"));
    store->GetStructure("tstructs", "Orders", "", "");
    EXPECT_EQ(CacheBytes("Orders.tstructs"), stored);
}

TEST_P(StoreTest, AReadRewritesOnlyACacheFileThatDiffersFromTheStoredPayload)
{
    store->SetStructure("tstructs", "Orders", "Orders", Definition("s"), false);
    const QByteArray stored = StoredBytes("tstructs", "Orders");
    ASSERT_FALSE(stored.isEmpty());
    const QString path = CachePath("Orders.tstructs");
    auto overwrite = [&path](const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    QByteArray flipped = stored;
    flipped[flipped.size() - 1] = char(~flipped.back());
    // A file of the same length with other bytes, a shorter one, a longer one and an empty one
    // are all replaced by the payload.
    for (const QByteArray& damaged : {flipped, stored.left(stored.size() / 2), stored + "x", QByteArray()}) {
        SCOPED_TRACE(damaged.size());
        overwrite(damaged);
        store->GetStructure("tstructs", "Orders", "", "");
        EXPECT_EQ(CacheBytes("Orders.tstructs"), stored);
    }
    // A file that already holds the payload is left as it stands: a read after its time is set
    // back keeps both its bytes and that time.
    const QDateTime old = QDateTime::currentDateTime().addDays(-3);
    auto readLeavesAlone = [&](const QString& sname, const QString& name) {
        const QString file = name + u'.' + sname;
        const QByteArray before = CacheBytes(file);
        ASSERT_FALSE(before.isEmpty());
        {
            QFile f(CachePath(file));
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
        }
        store->GetStructure(sname, name, "", "");
        EXPECT_EQ(CacheBytes(file), before);
        EXPECT_EQ(QFileInfo(CachePath(file)).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());
    };
    readLeavesAlone("tstructs", "Orders");
    EXPECT_EQ(CacheBytes("Orders.tstructs"), stored);
    // So is a page's cache file, whose pack is made from the document read.
    store->SetStructure("qvpages", "pg1", "Page one", LoadXMLData(QStringLiteral("<root><item/></root>")), false);
    store->GetStructure("qvpages", "pg1", "", "");
    readLeavesAlone("qvpages", "pg1");
}

TEST_P(StoreTest, TheCacheOfTheSettingsRowIsTheOwnersOnly)
{
    // The settings row holds the mail password: its cache file and the cache folders are the
    // owner's only under the usual umask, and wider modes found are narrowed by the next read,
    // also when the file's bytes stay the same.
    const TUmask mask(022);
    store->SetStructure("qvprops", "app", "",
                        LoadXMLData(QStringLiteral("<root><app><mail><userid>m</userid><password>MailPw_7</password>"
                                                   "</mail></app></root>")),
                        false);
    const QString file = CachePath("app.qvprops"), folder = QFileInfo(file).absolutePath();
    const QString structures = QFileInfo(folder).absolutePath();
    QFile::remove(file);
    ASSERT_TRUE(store->GetStructure("qvprops", "app", "", ""));
    ASSERT_TRUE(TCompress::Decompress(CacheBytes("app.qvprops")).contains("MailPw_7"));
    EXPECT_EQ(Mode(file), 0600);
    EXPECT_EQ(Mode(folder), 0700);
    EXPECT_EQ(Mode(structures), 0700);
    const QByteArray before = CacheBytes("app.qvprops");
    for (int wide : {0644, 0666}) {
        SCOPED_TRACE(wide);
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), mode_t(wide)), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(structures).constData(), 0775), 0);
        store->GetStructure("qvprops", "app", "", "");
        EXPECT_EQ(CacheBytes("app.qvprops"), before);
        EXPECT_EQ(Mode(file), 0600);
        EXPECT_EQ(Mode(folder), 0700);
        EXPECT_EQ(Mode(structures), 0700);
    }
    // A file written anew is the owner's too.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }
    store->GetStructure("qvprops", "app", "", "");
    EXPECT_EQ(CacheBytes("app.qvprops"), before);
    EXPECT_EQ(Mode(file), 0600);
}

TEST_P(StoreTest, LargeDefinitionsAreStoredInPiecesAndReadBackWhole)
{
    // 70 KB of text: three pieces of at most 30000 bytes.
    IXMLDocument view = LargeDefinition("big view", 70000);
    const QString viewText = view->XML();
    store->SetStructure("iviews", "Big", "Big", view, false);
    EXPECT_EQ(RowCount("iviews", "name = 'Big'"), 3);
    IXMLDocument back = store->GetStructure("iviews", "Big", "", "");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->DocumentElement().ChildNodes().Count(), view->DocumentElement().ChildNodes().Count());
    EXPECT_EQ(back->DocumentElement().ChildNodes().Last().Text(), view->DocumentElement().ChildNodes().Last().Text());

    // A structure packs: enough random text for three packed pieces.
    IXMLDocument structure = LargeDefinition("big structure", 120000);
    store->SetStructure("tstructs", "Big", "Big", structure, false);
    EXPECT_GE(RowCount("tstructs", "name = 'Big'"), 3);
    EXPECT_EQ(StoredBytes("tstructs", "Big"), CacheBytes("Big.tstructs"));
    IXMLDocument sback = store->GetStructure("tstructs", "big", "", "");
    ASSERT_TRUE(sback);
    EXPECT_EQ(sback->DocumentElement().ChildNodes().Count(), structure->DocumentElement().ChildNodes().Count());
    EXPECT_EQ(sback->DocumentElement().ChildNodes().Last().Text(),
              structure->DocumentElement().ChildNodes().Last().Text());
}

TEST_P(StoreTest, ASaveReplacesADefinitionWhoseNameDiffersOnlyInCase)
{
    store->SetStructure("tstructs", "Orders", "Orders", LargeDefinition("first", 100000), false);
    store->SetStructure("iviews", "Orders", "Orders", Definition("first"), false);
    store->SetStructure("tstructs", "ORDERS", "Orders", Definition("second"), false);
    store->SetStructure("iviews", "ORDERS", "Orders", Definition("second"), false);
    for (const char* table : {"tstructs", "iviews"}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(RowCount(table, "lower(name) = 'orders'"), 1);
        EXPECT_EQ(Marker(store->GetStructure(table, "orders", "", "")), "second");
        EXPECT_EQ(store->GetStructName, "ORDERS");
    }
}

TEST_P(StoreTest, AReservedNameIsRefusedAndNothingIsWritten)
{
    TRecorderUI rec;
    TScopedUI scope(rec);
    store->SetStructure("tstructs", "ReSoUrCe", "Res", Definition("r"), false);
    store->SetStructure("lviews", "resource", "Res", "bob", Definition("r"), false);
    EXPECT_EQ(rec.Texts(), QStringList({"Resource is an reserved word..Use another name to save the structure..",
                                        "Resource is an reserved word..Use another name to save the structure.."}));
    EXPECT_EQ(RowCount("tstructs", "1=1"), 0);
    EXPECT_EQ(RowCount("lviews", "1=1"), 0);
    // An empty name with that caption is not refused.
    store->SetStructure("iviews", "", "resource", Definition("r"), false);
    EXPECT_EQ(RowCount("iviews", "name = 'resource'"), 1);
}

TEST_P(StoreTest, MissingDefinitionsRaiseOrGiveAnEmptyRoot)
{
    EXPECT_EQ(RaisedMessage([&] { store->GetStructure("iviews", "x", "", ""); }), "iviews [x] is not available...");
    EXPECT_EQ(RaisedMessage([&] { store->GetStructure("tstructs", "nothing", "", ""); }),
              "tstructs [nothing] is not available...");
    IXMLDocument none = store->GetStructure("pdfprops", "x", "", "");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->XML(), "<root/>");
    EXPECT_FALSE(QFile::exists(CachePath("x.pdfprops")));
    // The script reader never raises for a missing definition.
    IXMLDocument script = store->GetStructureForScript("tstructs", "x", "", "");
    ASSERT_TRUE(script);
    EXPECT_EQ(script->XML(), "<root/>");
}

TEST_P(StoreTest, EmptyDefinitionsAreCachedOnlyUnderTheNamesTemplateAndPageorder)
{
    // Whether stored empty or not stored at all, a "template" is mirrored into the cache.
    IXMLDocument missing = store->GetStructure("qvprops", "template", "", "");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->XML(), "<root updusername=\"\"/>");
    ASSERT_TRUE(QFile::exists(CachePath("template.qvprops")));
    EXPECT_EQ(TCompress::Decompress(CacheBytes("template.qvprops")).trimmed(), "<root updusername=\"\"/>");
    QFile::remove(CachePath("template.qvprops"));
    store->SetStructure("qvprops", "template", "", LoadXMLData(QString("<root/>")), false);
    store->SetStructure("qvprops", "blank", "", LoadXMLData(QString("<root/>")), false);
    QFile::remove(CachePath("template.qvprops"));
    QFile::remove(CachePath("blank.qvprops"));
    store->GetStructure("qvprops", "template", "", "");
    EXPECT_TRUE(QFile::exists(CachePath("template.qvprops")));
    store->GetStructure("qvprops", "blank", "", "");
    EXPECT_FALSE(QFile::exists(CachePath("blank.qvprops")));
}

TEST_P(StoreTest, AnEmptyNameShowsItsMessageAndGivesNoDocument)
{
    TRecorderUI rec;
    TScopedUI scope(rec);
    EXPECT_FALSE(store->GetStructure("tstructs", "", "Orders", ""));
    EXPECT_FALSE(store->GetStructure("lviews", "", "List", "", "bob"));
    EXPECT_EQ(rec.Texts(), QStringList({"Name not found... -Orders - tstructs", "Name not found... -List - lviews"}));
}

TEST_P(StoreTest, ACorruptStoredPayloadRaises)
{
    DbAdmin->Exec(IsPg() ? "insert into tstructs (name, caption, props, blobno) values ('bad', 'Bad', 'garbage', 1)"
                         : "insert into tstructs (name, caption, props, blobno) values ('bad', 'Bad', 'garbage', 1)");
    EXPECT_THROW(store->GetStructure("tstructs", "bad", "", ""), EQvError);
    EXPECT_THROW(store->GetStructureForScript("tstructs", "bad", "", ""), EQvError);
    // Plain text that is no XML, in a text table: logged, and no document.
    DbAdmin->Exec("insert into iviews (name, caption, props, blobno) values ('bad', 'Bad', '<root><x>', 1)");
    EXPECT_FALSE(store->GetStructure("iviews", "bad", "", ""));
    EXPECT_TRUE(LogText().contains("Problem with definition data: iviews/bad"));
}

TEST_P(StoreTest, TableNamesAndFileNamesAreChecked)
{
    const QString bad = RaisedMessage([&] { store->GetStructure("tstructs where 1=1; --", "x", "", ""); });
    EXPECT_TRUE(bad.startsWith("Invalid table name \"tstructs where 1=1; --\"")) << bad.toStdString();
    EXPECT_FALSE(RaisedMessage([&] { store->GetAllStructures("iviews union select 1,2"); }).isEmpty());
    EXPECT_FALSE(RaisedMessage([&] { store->SetStructure("iviews", "../evil", "x", Definition("e"), false); }).isEmpty());
    EXPECT_EQ(RowCount("iviews", "1=1"), 0);
    EXPECT_FALSE(RaisedMessage([&] { store->GetStructure("iviews", "a/b", "", ""); }).isEmpty());
}

TEST_P(StoreTest, QuotesInNamesAreMatchedAsText)
{
    store->SetStructure("iviews", "O'Brien", "Irish", Definition("quote"), false);
    EXPECT_EQ(Marker(store->GetStructure("iviews", "o'brien", "", "")), "quote");
    EXPECT_EQ(Marker(store->GetStructureForScript("iviews", "O'Brien", "", "")), "quote");
    // A name holding a comma is one value, not the text before the comma.
    store->SetStructure("iviews", "A", "A", Definition("plain a"), false);
    store->SetStructure("iviews", "A,B", "A and B", Definition("comma"), false);
    EXPECT_EQ(Marker(store->GetStructureForScript("iviews", "a,b", "", "")), "comma");
    EXPECT_EQ(Marker(store->GetStructureForScript("iviews", "", "A and B", "")), "comma");
    EXPECT_EQ(Marker(store->GetStructure("iviews", "A,b", "", "")), "comma");
}

TEST_P(StoreTest, AuditStampsFollowTheSaveAndTheImportRule)
{
    IXMLDocument doc = Definition("a");
    store->SetStructure("iviews", "Audit", "Audit", doc, false);
    const TXMLNode root = doc->DocumentElement();
    const QString created = root.Attributes("createdon");
    EXPECT_FALSE(created.isEmpty());
    EXPECT_EQ(root.Attributes("createdby"), "tester");
    EXPECT_EQ(root.Attributes("updatedby"), "tester");
    EXPECT_EQ(root.Attributes("importedon"), "");

    // An import keeps the stored created values and stamps its own time and user.
    dbm->gf->username = "importer";
    IXMLDocument imported = Definition("b");
    imported->DocumentElement().SetAttributes("createdon", "01/01/2001 00:00:00");
    imported->DocumentElement().SetAttributes("createdby", "someone");
    imported->DocumentElement().SetAttributes("updatedby", "author");
    imported->DocumentElement().SetAttributes("readonly", "T");
    store->SetStructure("iviews", "Audit", "Audit", imported, true);
    const TXMLNode iroot = imported->DocumentElement();
    EXPECT_EQ(iroot.Attributes("createdon"), created);
    EXPECT_EQ(iroot.Attributes("createdby"), "tester");
    EXPECT_EQ(iroot.Attributes("updatedby"), "author");
    EXPECT_EQ(iroot.Attributes("importedby"), "importer");
    EXPECT_EQ(iroot.Attributes("readonly"), "");
    EXPECT_EQ(DbAdmin->Scalar("select importedby from iviews where name = 'Audit'"), "importer");
    EXPECT_EQ(DbAdmin->Scalar("select createdby from iviews where name = 'Audit'"), "tester");

    // A local save keeps the stored import values.
    dbm->gf->username = "editor";
    store->SetStructure("iviews", "Audit", "Audit", Definition("c"), false);
    EXPECT_EQ(DbAdmin->Scalar("select importedby from iviews where name = 'Audit'"), "importer");
    EXPECT_EQ(DbAdmin->Scalar("select updatedby from iviews where name = 'Audit'"), "editor");
    EXPECT_EQ(DbAdmin->Scalar("select createdby from iviews where name = 'Audit'"), "tester")
        << "a document without created values keeps the stored ones";
    EXPECT_EQ(DbAdmin->Scalar("select createdon from iviews where name = 'Audit'"), created);
}

TEST_P(StoreTest, TheStampsAreReadFromTheFirstPieceOfTheRow)
{
    // Without the table's key both servers return the rows as they lie (with it MariaDB reads
    // them in key order, and PostgreSQL may), so a read that takes the definition's first row
    // finds the second piece laid before the first.
    DbAdmin->Exec(IsPg() ? "alter table iviews drop constraint iviews_pkey" : "alter table iviews drop primary key");
    store->SetStructure("iviews", "Pieces", "Pieces", Definition("a"), false);
    // A second piece that carries other stamps, lying before the first one.
    const auto secondPieceFirst = [this] {
        DbAdmin->Exec("create table pieces_kept as select * from iviews where name = 'Pieces' and blobno = 1");
        DbAdmin->Exec("delete from iviews where name = 'Pieces'");
        DbAdmin->Exec("insert into iviews (name, caption, props, blobno, createdon, createdby, importedon, importedby) "
                      "values ('Pieces', 'Pieces', '', 2, 'never', 'piece', 'never', 'piece')");
        DbAdmin->Exec("insert into iviews select * from pieces_kept");
        DbAdmin->Exec("drop table pieces_kept");
        ASSERT_EQ(DbAdmin->Scalar("select blobno from iviews where name = 'Pieces'"), "2") << "the order shows it";
    };
    secondPieceFirst();
    const QString created = DbAdmin->Scalar("select createdon from iviews where name = 'Pieces' and blobno = 1");
    dbm->gf->username = "importer";
    IXMLDocument imported = Definition("b");
    store->SetStructure("iviews", "Pieces", "Pieces", imported, true);
    EXPECT_EQ(imported->DocumentElement().Attributes("createdby"), "tester");
    EXPECT_EQ(DbAdmin->Scalar("select createdby from iviews where name = 'Pieces' and blobno = 1"), "tester");
    EXPECT_EQ(DbAdmin->Scalar("select createdon from iviews where name = 'Pieces' and blobno = 1"), created);
    // The local save without a clock of the server reads them alone.
    dbm->gf->QvpLocalDB = true;
    secondPieceFirst();
    store->SetStructure("iviews", "Pieces", "Pieces", Definition("c"), false);
    dbm->gf->QvpLocalDB = false;
    EXPECT_EQ(DbAdmin->Scalar("select importedby from iviews where name = 'Pieces' and blobno = 1"), "importer");
}

TEST_P(StoreTest, AnImportWithoutAModificationDateIsDatedByTheImport)
{
    // The shipped default structures carry no updatedon: the import's time takes its place.
    IXMLDocument undated = Definition("u");
    store->SetStructure("iviews", "Undated", "Undated", undated, true);
    const QString stamped = DbAdmin->Scalar("select updatedon from iviews where name = 'Undated'");
    EXPECT_FALSE(stamped.isEmpty());
    EXPECT_EQ(stamped, DbAdmin->Scalar("select importedon from iviews where name = 'Undated'"));
    EXPECT_EQ(undated->DocumentElement().Attributes("updatedon"), stamped);
    // A document that has its date keeps it.
    IXMLDocument dated = Definition("d");
    dated->DocumentElement().SetAttributes("updatedon", "05/01/2026 10:00:00");
    store->SetStructure("iviews", "Dated", "Dated", dated, true);
    EXPECT_EQ(DbAdmin->Scalar("select updatedon from iviews where name = 'Dated'"), "05/01/2026 10:00:00");
}

TEST_P(StoreTest, AnEmptyNameTakesTheCaptionsFirstFifteenCharacters)
{
    store->SetStructure("iviews", "", "A caption longer than fifteen", Definition("cap"), false);
    EXPECT_EQ(DbAdmin->Scalar("select name from iviews"), "A caption longe");
}

TEST_P(StoreTest, WritesJoinTheCallersTransactionOrUseTheirOwn)
{
    const QString conn = dbm->gf->connectionname;
    dbm->StartTransaction(conn);
    store->SetStructure("iviews", "Txn", "Txn", Definition("t"), false);
    EXPECT_TRUE(dbm->InTransaction()) << "the caller's transaction stays open";
    dbm->RollBack(conn);
    EXPECT_EQ(RowCount("iviews", "name = 'Txn'"), 0);

    // A failing save in its own transaction leaves the previous rows.
    store->SetStructure("tstructs", "Keep", "Keep", Definition("old"), false);
    QDir(HomePath("Structures/app")).removeRecursively();
    EXPECT_THROW(store->SetStructure("tstructs", "Keep", "Keep", Definition("new"), false), EQvError);
    EXPECT_FALSE(dbm->InTransaction());
    QDir().mkpath(HomePath("Structures/app"));
    EXPECT_EQ(Marker(store->GetStructure("tstructs", "Keep", "", "")), "old");
}

// Saving a structure drops the select-list caches made from its fields ("<name>_*.cds", any
// case, hidden ones too) and its derived files, and nothing else of the folder: the files
// removed are those the folder's own pattern match lists.
TEST_P(StoreTest, SavingAStructureRemovesItsListCachesAndNothingElse)
{
    const QString folder = QFileInfo(CachePath("x")).absolutePath() + u'/';
    QDir().mkpath(folder);
    const QStringList files = {"sales_qty.cds",   "SALES_rate.CDS",   "Sales_.cds",        "sales_a_b.cds",
                               ".sales_h.cds",    "salesman_qty.cds", "sales_qty.cds.bak", "sales_qty.xml",
                               "other_sales_q.cds", "sales.res",      "sales.agf",         "target.txt"};
    for (const QString& f : files) {
        QFile out(folder + f);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly)) << f.toStdString();
        out.write("x");
    }
    QDir().mkpath(folder + "sales_dir.cds");
    ASSERT_TRUE(QFile::link(folder + "target.txt", folder + "sales_link.cds"));
    ASSERT_TRUE(QFile::link(folder + "gone.txt", folder + "sales_broken.cds"));

    QDir pattern(folder);
    pattern.setNameFilters({"sales_*.cds"});
    pattern.setFilter(QDir::Files | QDir::Hidden);
    const QStringList matched = pattern.entryList();
    EXPECT_EQ(QSet<QString>(matched.begin(), matched.end()),
              QSet<QString>({"sales_qty.cds", "SALES_rate.CDS", "Sales_.cds", "sales_a_b.cds", "sales_link.cds"}));

    store->SetStructure("tstructs", "sales", "Sales", Definition("s"), false);
    const QStringList gone = matched + QStringList{"sales.res", "sales.agf"};
    for (const QString& f : gone)
        EXPECT_FALSE(QFileInfo(folder + f).isSymLink() || QFile::exists(folder + f)) << f.toStdString();
    for (const QString& f : files) {
        if (!gone.contains(f)) {
            EXPECT_TRUE(QFile::exists(folder + f)) << f.toStdString();
        }
    }
    EXPECT_TRUE(QFileInfo(folder + "sales_dir.cds").isDir());
    EXPECT_TRUE(QFileInfo(folder + "sales_broken.cds").isSymLink()) << "a broken link is no file of the pattern";
}

TEST_P(StoreTest, APieceTheTableRefusesUndoesTheWholeSave)
{
    // Rows after the second are refused: an old definition of two pieces, a new one of three.
    DbAdmin->Exec("alter table iviews add constraint fewpieces check (blobno < 3)");
    DbAdmin->Exec("alter table tstructs add constraint fewpieces check (blobno < 3)");
    for (const char* table : {"iviews", "tstructs"}) {
        SCOPED_TRACE(table);
        const bool packed = QLatin1String(table) == QLatin1String("tstructs");
        store->SetStructure(table, "Few", "Few", LargeDefinition("old", packed ? 20000 : 40000), false);
        const QByteArray stored = StoredBytes(table, "Few");
        const int rows = RowCount(table, "name = 'Few'");
        ASSERT_GE(rows, packed ? 1 : 2);

        // In its own transaction the save takes back the delete and the first row with the piece.
        EXPECT_THROW(store->SetStructure(table, "Few", "Few", LargeDefinition("new", 120000), false), EQvError);
        EXPECT_FALSE(dbm->InTransaction());
        EXPECT_EQ(StoredBytes(table, "Few"), stored);
        EXPECT_EQ(RowCount(table, "name = 'Few'"), rows);

        // In the caller's transaction the pieces are taken back and the transaction goes on.
        const QString conn = dbm->gf->connectionname;
        dbm->StartTransaction(conn);
        EXPECT_THROW(store->SetStructure(table, "Few", "Few", LargeDefinition("new", 120000), false), EQvError);
        EXPECT_TRUE(dbm->InTransaction());
        EXPECT_NO_THROW(StoredBytes(table, "Few"));
        dbm->RollBack(conn);
        EXPECT_EQ(StoredBytes(table, "Few"), stored);
        EXPECT_EQ(Marker(store->GetStructure(table, "Few", "", "")), "old");
    }
}

TEST_P(StoreTest, ListViewsFallBackToTheSharedDefault)
{
    // Stored with their transid, which the table's key holds.
    store->SetStructure("lviews", "Orders", "Orders", "all", "T1", Definition("shared"), false);
    EXPECT_EQ(Marker(store->GetStructure("lviews", "Orders", "", "", "bob")), "shared");
    EXPECT_TRUE(QFile::exists(CachePath("Orders.lviews.bob")));
    store->SetStructure("lviews", "Orders", "Orders", "bob", "T1", Definition("own"), false);
    QFile::remove(CachePath("Orders.lviews.bob"));
    EXPECT_EQ(Marker(store->GetStructure("lviews", "Orders", "", "", "bob")), "own");
    // The per-structure reader falls back to the "all" row of any structure.
    store->SetStructure("lviews", "Items", "Items", "all", "T1", "", Definition("all of t1"));
    EXPECT_EQ(Marker(store->GetStructure("lviews", "Items", "", "", "bob", "T2")), "all of t1");
    EXPECT_TRUE(QFile::exists(CachePath("Items.lviews.T2.bob")));
    // With "all" rows of several structures, one whole document comes back.
    store->SetStructure("lviews", "Items", "Items", "all", "T3", "", Definition("all of t3"));
    QFile::remove(CachePath("Items.lviews.T2.bob"));
    const QString marker = Marker(store->GetStructure("lviews", "Items", "", "", "bob", "T2"));
    EXPECT_TRUE(marker == "all of t1" || marker == "all of t3") << marker.toStdString();
    EXPECT_EQ(Marker(store->GetStructure("lviews", "Items", "", "", "all", "T3")), "all of t3");
    // Overload 4 replaces the row of the same name and user whatever its transid.
    store->SetStructure("lviews", "Items", "Items", "all", "T9", Definition("replaced"), false);
    EXPECT_EQ(RowCount("lviews", "name = 'Items'"), 1);
    EXPECT_EQ(DbAdmin->Scalar("select transid from lviews where name = 'Items'"), "T9");
    EXPECT_EQ(RaisedMessage([&] { store->GetStructure("lviews", "None", "", "", "bob"); }),
              "lviews [None] is not available...");
    // The per-user readers serve an existing cache file.
    EXPECT_EQ(Marker(store->GetStructure("lviews", "Orders", "", "", "bob")), "own");
    EXPECT_TRUE(store->readlocal);
}

TEST_P(StoreTest, AFailedPerUserSaveStillLeavesTheCacheFileAndIsLogged)
{
    // Without a transid the list view's key (name, username, transid, blobno) refuses the row.
    store->SetStructure("lviews", "Orders", "Orders", "bob", Definition("unkeyed"), false);
    EXPECT_EQ(RowCount("lviews", "1=1"), 0);
    EXPECT_TRUE(QFile::exists(CachePath("Orders.lviews.bob")));
    EXPECT_TRUE(LogText().contains("\\uQvprovider\\SetStructure(Overload with 7 params) - "));
    EXPECT_FALSE(dbm->InTransaction());
}

TEST_P(StoreTest, TheRemoteModeWritesNoRowAndCachesWhereTheRemoteReaderLooks)
{
    QStringList requests;
    store->RemoteExchange = [&](const QString&, const QString& request) {
        requests << request;
        return QString("done2026-12-17 01:00:00");
    };
    dbm->gf->RemoteLogin = true;
    dbm->gf->username = "bob";
    // The service gets the definition as the caller named it; the name defaults apply after it.
    IXMLDocument doc = Definition("remote");
    store->SetStructure("iviews", "", "A caption longer than fifteen", doc, false);
    ASSERT_EQ(requests.size(), 1);
    const IXMLDocument request = LoadXMLData(requests[0]);
    const TXMLNode sent = request->DocumentElement();
    EXPECT_EQ(sent.ChildNodes().FindNode("name").Text(), "");
    EXPECT_EQ(sent.ChildNodes().FindNode("caption").Text(), "A caption longer than fifteen");
    EXPECT_EQ(doc->DocumentElement().Attributes("name"), "A caption longe");
    EXPECT_EQ(doc->DocumentElement().Attributes("updatedon"), "2026-12-17 01:00:00");
    EXPECT_TRUE(QFile::exists(CachePath("A caption longe.iviews")));
    // A per-user and per-structure save is cached under name, table and user: the file the
    // remote reader serves.
    store->SetStructure("lviews", "Items", "Items", "bob", "T1", "", Definition("per structure"));
    EXPECT_TRUE(QFile::exists(CachePath("Items.lviews.bob")));
    EXPECT_FALSE(QFile::exists(CachePath("Items.lviews.T1.bob")));
    EXPECT_EQ(Marker(store->GetStructure("lviews", "Items", "", "", "bob", "T1")), "per structure");
    EXPECT_TRUE(store->readlocal);
    EXPECT_EQ(requests.size(), 2);
    dbm->gf->RemoteLogin = false;
    EXPECT_EQ(RowCount("iviews", "1=1") + RowCount("lviews", "1=1"), 0);
}

TEST_P(StoreTest, TheRunModeServesTheCacheFirst)
{
    store->SetStructure("tstructs", "Orders", "Orders", Definition("cached"), false);
    store->GetStructure("tstructs", "Orders", "", "");
    EXPECT_FALSE(store->readlocal);
    dbm->gf->RunMode = true;
    DbAdmin->Exec("delete from tstructs");
    IXMLDocument doc = store->GetStructure("tstructs", "Orders", "", "");
    EXPECT_TRUE(store->readlocal);
    EXPECT_EQ(Marker(doc), "cached");
    EXPECT_EQ(store->GetStructName, "Orders");
}

TEST_P(StoreTest, PagesCarryTheirColumnsAndAPageOrderIsBuilt)
{
    DbAdmin->Exec("insert into qvpages (name, caption, blobno, img, visible, type, parent, ordno, levelno, category) "
                  "values ('Head', 'Heading', 1, 'h.png', 'T', 'h', '', 1, 0, ''), "
                  "('Page1', 'First page', 1, 'p.png', 'T', 'p', 'Head', 2, 1, 'sales'), "
                  "('Page2', 'Second page', 1, '', 'F', 'p', 'Head', 3, 1, 'stock')");
    // A page with a stored row takes its columns into the document.
    IXMLDocument page = Definition("page");
    store->SetStructure("qvpages", "Page1", "First page", page, false);
    EXPECT_EQ(page->DocumentElement().Attributes("parent"), "Head");
    EXPECT_TRUE(QFile::exists(CachePath("Page1.qvpages")));
    EXPECT_EQ(DbAdmin->Scalar("select img from qvpages where name = 'Page1'"), "p.png");
    IXMLDocument back = store->GetPage("page1", "", "");
    EXPECT_EQ(Marker(back), "page");
    EXPECT_EQ(store->GetPageName, "Page1");
    EXPECT_EQ(store->GetPageImg, "p.png");
    EXPECT_EQ(store->PageParent, "Head");
    EXPECT_EQ(back->DocumentElement().Attributes("type"), "p");
    // A page without a row gets no page columns and no cache file.
    store->SetStructure("qvpages", "Loose", "Loose", Definition("loose"), false);
    EXPECT_FALSE(QFile::exists(CachePath("Loose.qvpages")));

    dbm->gf->pageaccess = "sales";
    IXMLDocument order = store->GetStructure("qvprops", "pageorder", "", "");
    ASSERT_TRUE(order);
    const TXMLNode root = order->DocumentElement();
    EXPECT_FALSE(root.Attributes("updatedon").isEmpty()) << "the last save's time";
    QStringList names;
    for (const TXMLNode& c : root.ChildNodes())
        names << c.NodeName() + ":" + c.Attributes("group");
    // Page2's category is not among the user's; Loose has no category and ordno null.
    EXPECT_TRUE(names.contains("Head:true"));
    EXPECT_TRUE(names.contains("Page1:false"));
    EXPECT_FALSE(names.contains("Page2:false"));
    EXPECT_EQ(root.ChildNodes().FindNode("Page1").Text(), "First page");

    // A user without the role default sees the granted pages and their parents.
    dbm->gf->pageaccess.clear();
    dbm->gf->userroles = "clerk";
    dbm->gf->inuserroles = "'clerk'";
    EXPECT_EQ(RaisedMessage([&] { store->GetStructure("qvprops", "pageorder", "", ""); }),
              "User Roles not defined for this user");
    DbAdmin->Exec("insert into qvuseraccess (rname, sname, stype) values ('clerk', 'Page2', 'p')");
    order = store->GetStructure("qvprops", "pageorder", "", "");
    names.clear();
    for (const TXMLNode& c : order->DocumentElement().ChildNodes())
        names << c.NodeName();
    EXPECT_EQ(names, QStringList({"Head", "Page2"}));
    // A role list that is no list of quoted roles matches no page, as no roles do.
    dbm->gf->inuserroles = "'nobody') or ('1'='1";
    EXPECT_EQ(RaisedMessage([&] { store->GetStructure("qvprops", "pageorder", "", ""); }),
              "User Roles not defined for this user");
}

TEST_P(StoreTest, ListsFollowTheUsersRoles)
{
    store->SetStructure("tstructs", "Orders", "B orders", Definition("o"), false);
    store->SetStructure("tstructs", "Items", "A items", LargeDefinition("i", 100000), false);
    store->SetStructure("iviews", "Orders", "View", Definition("v"), false);
    IXMLDocument all = store->GetAllStructures("tstructs");
    QStringList names;
    for (const TXMLNode& c : all->DocumentElement().ChildNodes())
        names << c.NodeName() + "=" + c.Text();
    EXPECT_EQ(names, QStringList({"Items=A items", "Orders=B orders"})) << "one per definition, by caption";

    dbm->gf->userroles = "clerk";
    dbm->gf->inuserroles = "'clerk'";
    DbAdmin->Exec("insert into qvuseraccess (rname, sname, stype) values ('clerk', 'Orders', 't'), "
                  "('clerk', 'Items', 'i')");
    names.clear();
    const IXMLDocument granted = store->GetAllStructures("tstructs");
    for (const TXMLNode& c : granted->DocumentElement().ChildNodes())
        names << c.NodeName();
    EXPECT_EQ(names, QStringList({"Orders"}));
    EXPECT_EQ(ElementCount(store->GetAllStructures("iviews")), 0);
    dbm->gf->inuserroles.clear();
    EXPECT_EQ(ElementCount(store->GetAllStructures("tstructs")), 0) << "no roles, no rows, no failure";
    // The roles are bound, not pasted: a list that is no list of quoted roles matches nothing,
    // and a role holding a quote is one role.
    for (const char* list : {"'nobody') or ('1'='1", "clerk", "'clerk' 'x'", "'clerk"}) {
        dbm->gf->inuserroles = QLatin1String(list);
        EXPECT_EQ(ElementCount(store->GetAllStructures("tstructs")), 0) << list;
    }
    DbAdmin->Exec("insert into qvuseraccess (rname, sname, stype) values ('o''brien', 'Items', 't')");
    names.clear();
    dbm->gf->inuserroles = "'x', 'o''brien' ,'clerk'";
    const IXMLDocument quoted = store->GetAllStructures("tstructs");
    for (const TXMLNode& c : quoted->DocumentElement().ChildNodes())
        names << c.NodeName();
    EXPECT_EQ(names, QStringList({"Items", "Orders"}));

    DbAdmin->Exec("insert into prints (name, sname, printdoctype, caption, blobno) values "
                  "('inv', 'torders', 'pdf', 'Invoice', 1), ('inv', 'torders', 'pdf', 'Invoice', 2), "
                  "('slip', 'torders', 'doc', 'Slip', 1), ('other', 'titems', 'pdf', 'Other', 1)");
    // Print templates are granted by the structure in characters 2 to 7 of their sname.
    DbAdmin->Exec("insert into qvuseraccess (rname, sname, stype) values ('clerk', 'orders', 'p')");
    names.clear();
    dbm->gf->inuserroles = "'clerk'";
    const IXMLDocument prints = store->GetAllStructures("prints");
    for (const TXMLNode& c : prints->DocumentElement().ChildNodes())
        names << c.NodeName();
    EXPECT_EQ(names, QStringList({"inv", "slip"}));
    IXMLDocument forms = store->GetPrintForms("TOrders");
    EXPECT_EQ(forms->XML(), "<root><inv>Invoice</inv><slip>Slip</slip></root>");
}

TEST_P(StoreTest, ChangedDefinitionsAreListedBySection)
{
    // Time stamps in the form the session writes them (ConvertToDBDateTime of its type).
    dbm->gf->lastlogintime = IsPg() ? "01/01/2001 10:00:00" : "2001-01-01 10:00:00";
    store->SetStructure("iviews", "Recent", "Recent", Definition("r"), false);
    DbAdmin->Exec(QString("insert into qvprops (name, caption, blobno, updatedon) values ('old', 'Old', 1, '%1')")
                      .arg(IsPg() ? "01/01/2000 10:00:00" : "2000-01-01 10:00:00"));
    IXMLDocument d = store->GetAllStructDTime();
    QStringList sections;
    for (const TXMLNode& c : d->DocumentElement().ChildNodes())
        sections << c.NodeName();
    EXPECT_EQ(sections, QStringList({"qvprops", "qvpages", "tstructs", "iviews", "lviews", "pdfprops", "printprops",
                                     "images"}));
    const TXMLNode iviews = d->DocumentElement().ChildNodes().FindNode("iviews");
    EXPECT_FALSE(iviews.ChildNodes().FindNode("Recent").IsNull());
    EXPECT_EQ(d->DocumentElement().ChildNodes().FindNode("qvprops").ChildNodes().Count(), 0);
}

TEST_P(StoreTest, ImagesAreStoredListedAndRefusedWithPaths)
{
    QDir().mkpath(HomePath("images"));
    QByteArray picture(70000, Qt::Uninitialized);
    for (int i = 0; i < picture.size(); ++i)
        picture[i] = char(i * 7);
    WriteHomeFile("images/logo.png", picture);
    store->SetImage("images", "logo.png");
    EXPECT_EQ(RowCount("images", "name = 'logo.png'"), 3);
    const QByteArray all = StoredBytes("images", "logo.png", "img");
    EXPECT_EQ(all, picture);
    IXMLDocument list = store->GetAllImages();
    EXPECT_FALSE(list->DocumentElement().ChildNodes().FindNode("logo.png").IsNull());
    EXPECT_FALSE(RaisedMessage([&] { store->SetImage("images", "../logo.png"); }).isEmpty());
}

TEST_P(StoreTest, DeletingRemovesEveryPieceAndTheCacheFile)
{
    store->SetStructure("iviews", "Big", "Big, with comma", LargeDefinition("big", 70000), false);
    store->SetStructure("iviews", "Bi", "Big", Definition("other"), false);
    ASSERT_TRUE(QFile::exists(CachePath("Big.iviews")));
    // By caption, commas and all: not the definition whose caption is the text before the comma.
    store->DeleteStrucutre("iviews", "", "Big, with comma");
    EXPECT_EQ(RowCount("iviews", "name = 'Big'"), 0);
    EXPECT_EQ(RowCount("iviews", "name = 'Bi'"), 1);
    EXPECT_FALSE(QFile::exists(CachePath("Big.iviews")));
    store->DeleteStrucutre("iviews", "   ", "");
    EXPECT_EQ(RowCount("iviews", "1=1"), 1);
    store->DeleteStructure("iviews", "BI");
    EXPECT_EQ(RowCount("iviews", "1=1"), 0);
}
