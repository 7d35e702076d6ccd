// Print templates, attachments, record pictures, named images and the file and definition
// lookups of the store, against the PostgreSQL and MariaDB of scripts/test-servers.

#include "StoreFixture.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "StringList.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uDbDrivers.h"
#include "uXDS.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <sys/stat.h>

namespace {

// The same length and seed give the same bytes in every run. Values from 0 to 255 include zero
// bytes and bytes that are not valid text, so a conversion to a string on the way through the
// database would show.
QByteArray RandomBytes(int n, quint32 seed)
{
    QRandomGenerator rng(seed);
    QByteArray b(n, Qt::Uninitialized);
    for (char& c : b)
        c = char(rng.bounded(256));
    return b;
}

// A file that cannot be opened gives "<missing>", which tells it from an existing empty file; some
// tests below depend on that difference.
QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// An image control that saves and loads its picture as plain bytes.
class FileImage : public IImageControl {
public:
    QByteArray bytes;
    QString loadedFrom;
    int loads = 0;
    // Reads the bytes at once, since the store removes its temporary file after the load. The path
    // and the number of loads are kept so that a test can check where the picture came from and
    // whether it was loaded at all.
    void LoadPictureFromFile(const QString& path) override
    {
        bytes = FileBytes(path);
        loadedFrom = path;
        ++loads;
    }
    void SavePictureToFile(const QString& path) override
    {
        QFile f(path);
        // A failed assertion only leaves this method; the store's save carries on, but the test is
        // marked as failed.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

// Adds tables for pictures, attachments and reports to the fixture's database. Those with a blobno
// column keep content in numbered pieces, one row for each piece.
class FilesTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // After a skip in the base SetUp there is no DbAdmin to create the tables with.
        if (IsSkipped())
            return;
        // A blob in MariaDB holds at most 65535 bytes, so larger content does not fit into a
        // single row there.
        const QString blob = IsPg() ? "bytea" : "blob";
        for (const QString& sql : {
                 "create table pdfimage (name varchar(50), pdfname varchar(50), img " + blob + ", blobno numeric(3))",
                 "create table attach1 (recordid varchar(20), recid varchar(100), filename varchar(100), "
                 "blobno numeric(3), template " + blob + ")",
                 "create table recpics (recordid numeric(16), blobno numeric(3), ftype varchar(10), img " + blob + ")",
                 "create table filepics (recordid numeric(16), blobno numeric(3), filename varchar(100), img " + blob
                     + ")",
                 QString("create table quverareports (caption varchar(50))"),
             })
            DbAdmin->Exec(sql);
    }

    // The name is set after parsing, so a path with backslashes or other special characters needs
    // no escaping in the XML text.
    IXMLDocument PrintFormat(const QString& filename)
    {
        IXMLDocument d = LoadXMLData(QString("<root><field1>x</field1></root>"));
        d->DocumentElement().SetAttributes("filename", filename);
        return d;
    }
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Servers, FilesTest, ::testing::Values("PG", "MY"));

// ---- Print templates -------------------------------------------------------------------------------

TEST_P(FilesTest, ATemplateOverThirtyThousandBytesReadsBackByteExact)
{
    // At 30000 bytes a piece, 70000 bytes make pieces of 30000, 30000 and 10000, which are the
    // three rows expected below.
    const QByteArray bytes = RandomBytes(70000, 7);
    WriteHomeFile("docs/inv.tdo", bytes);
    // Only the last part of the Windows path counts: the template is read from docs/inv.tdo in the
    // home folder.
    store->SetPrintTemplate("Inv", "sales", "r", PrintFormat("c:\\forms\\inv.tdo"));
    EXPECT_EQ(RowCount("prints", "name='Inv'"), 3);
    // The document type is passed as "r" and stored in upper case.
    EXPECT_EQ(DbAdmin->Scalar("select printdoctype from prints where blobno=1"), "R");
    EXPECT_EQ(DbAdmin->Scalar("select sname from prints where blobno=1"), "sales");
    EXPECT_EQ(RowCount("printprops", "name='Inv'"), 1);
    EXPECT_EQ(Blob("prints", "template", "name='Inv'"), bytes);

    // With the working copy gone, the content can only come from the database.
    QFile::remove(HomePath("docs/inv.tdo"));
    // The name is found whatever its case, and an empty result goes with a successful fetch; the
    // file itself is the output.
    EXPECT_EQ(store->GetPrintTemplate("printprops", "INV", "inv.tdo"), "");
    EXPECT_EQ(FileBytes(HomePath("docs/inv.tdo")), bytes);

    // The reader of the print format fetches its template too.
    QFile::remove(HomePath("docs/inv.tdo"));
    IXMLDocument back = store->GetStructure("printprops", "inv", "", "");
    ASSERT_TRUE(back);
    EXPECT_EQ(FileBytes(HomePath("docs/inv.tdo")), bytes);

    // A local working copy is used as it is.
    WriteHomeFile("docs/inv.tdo", "local copy");
    store->GetPrintTemplate("printprops", "inv", "inv.tdo");
    EXPECT_EQ(FileBytes(HomePath("docs/inv.tdo")), "local copy");
}

TEST_P(FilesTest, ASecondSaveReplacesEveryPieceWhateverTheCase)
{
    // 65000 bytes make three pieces. The replacement needs one, so rows 2 and 3 must be deleted or
    // their bytes would be joined to the end of the short template.
    WriteHomeFile("docs/inv.tdo", RandomBytes(65000, 1));
    store->SetPrintTemplate("inv", "sales", "r", PrintFormat("inv.tdo"));
    WriteHomeFile("docs/inv.tdo", "short template");
    store->SetPrintTemplate("INV", "sales", "p", PrintFormat("inv.tdo"));
    // The comparison is made on the lower case name, so the count covers rows saved as inv and as
    // INV.
    EXPECT_EQ(RowCount("prints", "lower(name)='inv'"), 1);
    EXPECT_EQ(Blob("prints", "template", "lower(name)='inv'"), "short template");
    // There is no condition because a single row is left; its type is now that of the second save.
    EXPECT_EQ(DbAdmin->Scalar("select printdoctype from prints"), "P");
    EXPECT_EQ(RowCount("printprops", "lower(name)='inv'"), 1);
}

TEST_P(FilesTest, ImportModeTakesTheImportedFileAndKeepsTheFormatName)
{
    store->bImportPrintDoc = true;
    // In import mode the format carries the full path of the file, which need not be in docs/. The
    // file name is made of the transaction, a dollar sign and the form: sales$bill.
    const QString path = WriteHomeFile("import/sales$bill.tdo", "imported template");
    IXMLDocument doc = PrintFormat(path);
    store->SetPrintTemplate("bill", "sales", "d", doc);
    // The caller's document is changed by the save: its path is replaced by the name of the form.
    EXPECT_EQ(doc->DocumentElement().Attributes("filename"), "bill");
    EXPECT_EQ(Blob("prints", "template", "name='bill'"), "imported template");
    EXPECT_EQ(RowCount("printprops", "name='bill'"), 1);

    // The file is called other.tdo, without the sales$ that the first one has in front. Neither
    // table gets a row, and no error is raised.
    store->SetPrintTemplate("other", "sales", "d", PrintFormat(WriteHomeFile("import/other.tdo", "x")));
    EXPECT_EQ(RowCount("printprops", "name='other'"), 0);
    EXPECT_EQ(RowCount("prints", "name='other'"), 0);
}

TEST_P(FilesTest, AMissingTemplateFileStoresNothing)
{
    // The message gives the full path that was tried, so the user can see where the file is
    // expected.
    EXPECT_EQ(RaisedMessage([&] { store->SetPrintTemplate("inv", "sales", "r", PrintFormat("inv.tdo")); }),
              "Template file not found: " + HomePath("docs/inv.tdo"));
    // The condition 1=1 counts the whole table, which is possible because the database is new for
    // each test.
    EXPECT_EQ(RowCount("printprops", "1=1"), 0);
    EXPECT_EQ(RowCount("prints", "1=1"), 0);
    EXPECT_FALSE(dbm->InTransaction());
    // Names that point to a parent folder must raise an error too; its text is left open.
    EXPECT_FALSE(RaisedMessage([&] { store->SetPrintTemplate("inv", "sales", "r", PrintFormat("../inv.tdo")); }).isEmpty());
    EXPECT_FALSE(RaisedMessage([&] { store->SetPrintTemplate("inv", "sales", "r", PrintFormat("..")); }).isEmpty());
}

TEST_P(FilesTest, DeletingAPrintFormRemovesItsDefinitionAndTemplateRows)
{
    // 40000 bytes take more than one row in prints, so the deletion has to remove every piece and
    // not just the first.
    WriteHomeFile("docs/inv.tdo", RandomBytes(40000, 3));
    store->SetPrintTemplate("inv", "sales", "r", PrintFormat("inv.tdo"));
    store->DeletePrintForm("printprops", "INV");
    EXPECT_EQ(RowCount("printprops", "1=1"), 0);
    EXPECT_EQ(RowCount("prints", "1=1"), 0);
    // Only rows are deleted; the working copy in docs/ stays with the user.
    EXPECT_TRUE(QFile::exists(HomePath("docs/inv.tdo")));
}

// ---- Attachments -----------------------------------------------------------------------------------

TEST_P(FilesTest, AnAttachmentIsReplacedAndFoundWhateverTheCase)
{
    // Both versions are larger than 30000 bytes, so pieces of the first must not be mixed with
    // those of the second.
    const QString path = WriteHomeFile("in/Report.TXT", RandomBytes(45000, 4));
    store->SetAttachments("attach1", "101", path);
    const QByteArray second = RandomBytes(31000, 5);
    WriteHomeFile("in/Report.TXT", second);
    store->SetAttachments("attach1", "101", path);
    // Each stored attachment has one row with blobno 1, so this counts attachments and not pieces.
    EXPECT_EQ(RowCount("attach1", "blobno=1"), 1);
    // The key joins the record and the file name with a dollar sign: 101 and Report.TXT give
    // 101$Report.TXT. The case of the file name is kept.
    EXPECT_EQ(DbAdmin->Scalar("select recid from attach1 where blobno=1"), "101$Report.TXT");
    EXPECT_EQ(DbAdmin->Scalar("select filename from attach1 where blobno=1"), "Report.TXT");
    const QString copy = store->ViewAttachment("attach1", "101", "report.txt");
    // The copy is named as it was asked for, not as it was stored.
    EXPECT_EQ(QFileInfo(copy).fileName(), "report.txt");
    EXPECT_EQ(FileBytes(copy), second);

    // An unknown attachment still gives the path of a file that exists: empty bytes here, where a
    // file that is not there would read as "<missing>".
    EXPECT_EQ(FileBytes(store->ViewAttachment("attach1", "102", "none.txt")), QByteArray());
    EXPECT_FALSE(RaisedMessage([&] { store->ViewAttachment("attach1", "101", "../report.txt"); }).isEmpty());
    EXPECT_FALSE(RaisedMessage([&] { store->SetAttachments("attach1", "101", HomePath("in/missing.txt")); }).isEmpty());
    // A table name with a blank in it is refused, so it never becomes part of a statement.
    EXPECT_FALSE(RaisedMessage([&] { store->SetAttachments("attach1 x", "101", path); }).isEmpty());
    // The refused calls before this have left the stored attachment as it was.
    EXPECT_EQ(RowCount("attach1", "blobno=1"), 1);
}

// A session hands out an attachment from a folder of its own under temp/ that only the owner may
// open, under the attachment's name: what another session left in temp/ under that name (a copy,
// a link to another file) is neither read nor written, two sessions never share a copy, and the
// folder goes with the session's store.
TEST_P(FilesTest, AnAttachmentIsHandedOutFromTheSessionsOwnFolder)
{
    const QByteArray bytes = RandomBytes(20000, 6);
    store->SetAttachments("attach1", "101", WriteHomeFile("in/Report.TXT", bytes));
    const QString outside = WriteHomeFile("keep/settings.txt", "kept");
    QDir().mkpath(HomePath("temp"));
    ASSERT_TRUE(QFile::link(outside, HomePath("temp/report.txt")));
    const QString left = WriteHomeFile("temp/other.txt", "another session's copy");

    const QString copy = store->ViewAttachment("attach1", "101", "report.txt");
    const QFileInfo info(copy);
    EXPECT_EQ(info.fileName(), "report.txt");
    const QString folder = info.absolutePath();
    // The session's folder lies directly under temp/, not deeper.
    EXPECT_EQ(QFileInfo(folder).absolutePath(), QFileInfo(HomePath("temp")).absoluteFilePath());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    // The mask drops the file type and keeps the permission bits together with the set-id and
    // sticky bits, so the folder must be exactly rwx for its owner and nothing else.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(FileBytes(copy), bytes);
    EXPECT_EQ(FileBytes(outside), "kept");
    // The link itself must survive as well, neither replaced by a file nor removed.
    EXPECT_EQ(QFileInfo(HomePath("temp/report.txt")).symLinkTarget(), outside);
    // A name missing from the table gives an empty file of the session's own, not the one left.
    EXPECT_EQ(FileBytes(store->ViewAttachment("attach1", "101", "other.txt")), QByteArray());
    EXPECT_EQ(FileBytes(left), "another session's copy");

    QString otherCopy;
    {
        // The session is declared before the store that uses it, so the store goes first at the
        // end of the block and takes its folder with it.
        const std::unique_ptr<TDBManager> session = NewAppSession();
        TQvProvider other(session.get());
        otherCopy = other.ViewAttachment("attach1", "101", "report.txt");
        EXPECT_NE(QFileInfo(otherCopy).absolutePath(), folder);
        EXPECT_EQ(FileBytes(otherCopy), bytes);
    }
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(otherCopy).absolutePath()));
    // The end of the other store must not touch the folder of this one.
    EXPECT_EQ(FileBytes(copy), bytes);
    // Ending the store early makes its cleanup visible to the test; the reset in TearDown then
    // finds a null pointer and does nothing.
    store.reset();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// ---- Record pictures -------------------------------------------------------------------------------

TEST_P(FilesTest, ARecordKeepsOnlyItsLastPicture)
{
    FileImage img;
    // 50000 bytes make two pieces, so the one-piece picture saved next must also clear the second
    // row.
    img.bytes = RandomBytes(50000, 6);
    store->SaveImage("recpics", "png", 1001, img);
    EXPECT_EQ(RowCount("recpics", "recordid=1001"), 2);
    img.bytes = "second picture";
    store->SaveImage("recpics", "jpg", 1001, img);
    EXPECT_EQ(RowCount("recpics", "recordid=1001"), 1);

    // A separate control is used, so the bytes compared below can only have come through the load.
    FileImage out;
    store->LoadImage("recpics", 1001, out);
    EXPECT_EQ(out.loads, 1);
    EXPECT_EQ(out.bytes, "second picture");
    // LoadImage leaves the stored type in this member, and the temporary file gets it as its
    // extension.
    EXPECT_EQ(store->GetImgExtn, "jpg");
    EXPECT_TRUE(out.loadedFrom.endsWith(".jpg"));
    EXPECT_FALSE(QFile::exists(out.loadedFrom)); // the temporary file is gone

    // For a record without a picture the control is not called at all, and GetImgExtn keeps the
    // value of the load before, so it says nothing about this record.
    FileImage none;
    none.bytes = "unchanged";
    store->LoadImage("recpics", 999, none);
    EXPECT_EQ(none.loads, 0);
    EXPECT_EQ(none.bytes, "unchanged");
    EXPECT_EQ(store->GetImgExtn, "jpg");

    // The type ends up in a file name, as the .jpg above shows, so one with path parts in it is
    // refused before a row is written.
    EXPECT_FALSE(RaisedMessage([&] { store->SaveImage("recpics", "/../x", 1002, img); }).isEmpty());
    EXPECT_EQ(RowCount("recpics", "recordid=1002"), 0);
    // Only plain files directly in temp/ are listed; the store's own folder does not count.
    QStringList temp = QDir(HomePath("temp")).entryList(QDir::Files);
    EXPECT_TRUE(temp.isEmpty()) << temp.join(",").toStdString();
}

// In the remote mode the server names the picture's file. It is fetched into the store's own
// folder: a file or link of that name in the shared temp/ (another session's) is neither written
// through nor removed.
TEST_P(FilesTest, ARemotePictureIsFetchedIntoTheStoresOwnFolder)
{
    const QString outside = WriteHomeFile("keep/settings.txt", "kept");
    QDir().mkpath(HomePath("temp"));
    // Two names are occupied in the shared folder: pic1 as the server gives it, and pic1.png with
    // the type added. The fetch must avoid both.
    ASSERT_TRUE(QFile::link(outside, HomePath("temp/pic1")));
    const QString left = WriteHomeFile("temp/pic1.png", "another session's picture");

    // The service answers the picture's type for the record and names its file.
    dbm->gf->EnableNoLds = true;
    // Stands in for the remote query. The data set is closed and its fields are cleared before it
    // is built again with one column and one row, which says that the picture is a png.
    dbm->Connection->LDSService = [](TXDS& ds) {
        ds.CDS->Close();
        ds.CDS->FieldDefs().Clear();
        ds.CDS->FieldDefs().Add(QStringLiteral("ftype"), ftString, 10);
        ds.CDS->CreateDataSet();
        ds.CDS->AppendRow({QStringLiteral("png")});
    };
    dbm->gf->RemoteLogin = true;
    dbm->gf->SessionId = "S1";
    // The recorded exchange gives back a name but writes no picture file, so the test looks at the
    // path and the number of loads, not at the bytes.
    RecordExchange();
    Replies = {"pic1"};
    FileImage out;
    store->LoadImage("recpics", 1001, out);
    dbm->gf->RemoteLogin = false;
    // One request was made, and it used up the single reply.
    EXPECT_EQ(Builders, QStringList({"RemoteReadBlob"}));
    EXPECT_EQ(out.loads, 1);
    const QFileInfo loaded(out.loadedFrom);
    // The name from the server and the type from the query are joined: pic1 and png give pic1.png.
    EXPECT_EQ(loaded.fileName(), "pic1.png");
    const QString folder = loaded.absolutePath();
    EXPECT_EQ(QFileInfo(folder).absolutePath(), QFileInfo(HomePath("temp")).absoluteFilePath());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_FALSE(QFile::exists(out.loadedFrom)); // the fetched file is gone after the load
    EXPECT_EQ(FileBytes(outside), "kept");
    EXPECT_EQ(QFileInfo(HomePath("temp/pic1")).symLinkTarget(), outside);
    EXPECT_EQ(FileBytes(left), "another session's picture");
    // A name the server gives with a folder in it is refused.
    Replies = {"../pic2"};
    // The first reply has been taken from the list, so the next load gets the new name.
    dbm->gf->RemoteLogin = true;
    EXPECT_FALSE(RaisedMessage([&] { store->LoadImage("recpics", 1001, out); }).isEmpty());
    dbm->gf->RemoteLogin = false;
    // This is where ../pic2 would lead from temp/.
    EXPECT_FALSE(QFile::exists(HomePath("pic2")));
}

TEST_P(FilesTest, ARecordsPictureFileIsStoredPerFileNameAndRecord)
{
    const QString folder = HomePath("pics");
    // The first version is over 30000 bytes and the second has 100, so a single row afterwards
    // shows that the extra piece is gone.
    WriteHomeFile("pics/a.png", RandomBytes(32000, 8));
    store->SaveImage(folder, "a.png", "filepics", 501);
    const QByteArray second = RandomBytes(100, 9);
    WriteHomeFile("pics/a.png", second);
    store->SaveImage(folder, "a.png", "filepics", 501);
    EXPECT_EQ(RowCount("filepics", "recordid=501"), 1);
    EXPECT_EQ(Blob("filepics", "img", "recordid=501"), second);
    // The same file name for another record is added beside the first one: two rows with blobno 1,
    // one for each record.
    store->SaveImage(folder, "a.png", "filepics", 502);
    EXPECT_EQ(RowCount("filepics", "blobno=1"), 2);
    EXPECT_FALSE(RaisedMessage([&] { store->SaveImage(folder, "../a.png", "filepics", 503); }).isEmpty());

    // A table that cannot take the picture keeps no row of it.
    DbAdmin->Exec("create table nopics (recordid numeric(16), blobno numeric(3), filename varchar(100))");
    // The table has no img column, so the save fails in the database. The error must reach the
    // caller with no row kept and no transaction left open.
    EXPECT_THROW(store->SaveImage(folder, "a.png", "nopics", 504), EQvError);
    EXPECT_EQ(RowCount("nopics", "1=1"), 0);
    EXPECT_FALSE(dbm->InTransaction());
}

TEST_P(FilesTest, APictureOfAPdfFormIsStoredAndItsFileDeleted)
{
    const QString path = WriteHomeFile("in/logo.png", RandomBytes(35000, 10));
    // The bytes are read before the save, because the save deletes the file.
    const QByteArray bytes = FileBytes(path);
    store->SavePDFImages("Logo", "Invoice", path);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(Blob("pdfimage", "img", "name='Logo'"), bytes);
    // The file has to be written again for the second save, since the first one removed it.
    WriteHomeFile("in/logo.png", "new");
    // Both the picture and the form name differ from the first save in case only, so this replaces
    // the picture and does not add one.
    store->SavePDFImages("LOGO", "invoice", path);
    EXPECT_EQ(RowCount("pdfimage", "blobno=1"), 1);
    EXPECT_EQ(Blob("pdfimage", "img", "lower(name)='logo'"), "new");
}

TEST_P(FilesTest, NamedImagesComeFromTheFolderOrTheImagesTable)
{
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QDir().mkpath(HomePath("images"));
    ASSERT_TRUE(picture.save(HomePath("images/logo.png"), "PNG"));
    // The file's own bytes are kept for comparison: the table must give back the same file, not
    // the picture encoded anew.
    const QByteArray bytes = FileBytes(HomePath("images/logo.png"));
    store->SetImage("images", "logo.png");
    // Removing the file forces the next GetImage to fetch it from the table.
    QFile::remove(HomePath("images/logo.png"));

    QImage loaded;
    store->GetImage("logo.png", loaded);
    EXPECT_EQ(loaded.size(), QSize(4, 3));
    // The fetch also puts the file back into the images folder, where later calls find it.
    EXPECT_EQ(FileBytes(HomePath("images/logo.png")), bytes);

    // A local file is used without the database.
    DbAdmin->Exec("delete from images");
    QImage local;
    store->GetImage("logo.png", local);
    EXPECT_EQ(local.size(), QSize(4, 3));

    // An image found nowhere gives an empty result without an error, and no empty file is left
    // that a later call would take for the image.
    EXPECT_EQ(store->DownloadImage("nothere.png"), "");
    EXPECT_FALSE(QFile::exists(HomePath("images/nothere.png")));
    QImage untouched;
    // A blank name is passed over: no error, and the caller's image stays as it was.
    store->GetImage("   ", untouched);
    EXPECT_TRUE(untouched.isNull());
    EXPECT_FALSE(RaisedMessage([&] { store->GetImage("../logo.png", untouched); }).isEmpty());

    // The file exists, so it is used, but it cannot be read as a picture. That is an error and not
    // an empty image.
    WriteHomeFile("images/broken.png", "not a picture");
    EXPECT_FALSE(RaisedMessage([&] { store->GetImage("broken.png", untouched); }).isEmpty());
}

TEST_P(FilesTest, FilesAreCopiedFlat)
{
    WriteHomeFile("src/a.txt", "a");
    WriteHomeFile("src/b.txt", "b");
    WriteHomeFile("src/sub/c.txt", "c");
    // The target already has an a.txt with other content, which the copy must overwrite.
    WriteHomeFile("dst/a.txt", "old");
    store->CopyFiles(HomePath("src"), HomePath("dst"));
    EXPECT_EQ(FileBytes(HomePath("dst/a.txt")), "a");
    EXPECT_EQ(FileBytes(HomePath("dst/b.txt")), "b");
    EXPECT_FALSE(QFile::exists(HomePath("dst/sub")));
    // With a folder and a name as the last two arguments, this overload copies one file under a
    // new name and uses no table.
    store->SaveImage(HomePath("src"), "a.txt", HomePath("dst"), "z.txt");
    EXPECT_EQ(FileBytes(HomePath("dst/z.txt")), "a");
    store->SaveImage(HomePath("src"), "missing.txt", HomePath("dst"), "y.txt"); // ignored
    EXPECT_FALSE(QFile::exists(HomePath("dst/y.txt")));
}

TEST_P(FilesTest, AFileCopiedOntoItselfIsKept)
{
    WriteHomeFile("src/a.txt", "a");
    WriteHomeFile("src/b.txt", "b");
    // Clearing the target before copying would destroy the only copy when both are the same file.
    store->CopyFiles(HomePath("src"), HomePath("src"));
    // The second spelling names the same folder with different text, so comparing the two strings
    // would not be enough.
    store->CopyFiles(HomePath("src"), HomePath("src/../src"));
    EXPECT_EQ(FileBytes(HomePath("src/a.txt")), "a");
    EXPECT_EQ(FileBytes(HomePath("src/b.txt")), "b");
    // The single file copy has the same rule; here the paths differ only by the slash at the end.
    store->SaveImage(HomePath("src"), "a.txt", HomePath("src/"), "a.txt");
    EXPECT_EQ(FileBytes(HomePath("src/a.txt")), "a");
    // The listing also shows that no extra or half-copied file stays behind.
    EXPECT_EQ(QDir(HomePath("src")).entryList(QDir::Files), QStringList({"a.txt", "b.txt"}));
}

// ---- Print format kinds, report extensions, components and the page order --------------------------

TEST_P(FilesTest, APrintFormatNameIsAPdfFormOrAReport)
{
    DbAdmin->Exec("insert into pdfprops (name, caption, blobno, transid) values ('p1', 'Invoice', 1, 'sales')");
    DbAdmin->Exec("insert into quverareports values ('Statement'), ('Both')");
    DbAdmin->Exec("insert into pdfprops (name, caption, blobno, transid) values ('p2', 'Both', 1, 'sales')");
    // With the last argument true the name is looked up among the captions of PDF forms, in any
    // case, and only within the given transaction.
    EXPECT_EQ(store->FindPrintSourceFormat("SALES", "invoice", true), "pdf");
    EXPECT_EQ(store->FindPrintSourceFormat("other", "invoice", true), "");
    // With false the reports are searched: a name that only a PDF form has is not found, and Both,
    // which is in both tables, gives the report answer.
    EXPECT_EQ(store->FindPrintSourceFormat("sales", "invoice", false), "");
    EXPECT_EQ(store->FindPrintSourceFormat("sales", "STATEMENT", false), "dozuri");
    EXPECT_EQ(store->FindPrintSourceFormat("sales", "both", false), "dozuri");
    // The quotes must stay part of the caption. Read as SQL, the condition would be true for each
    // report and the answer would be "dozuri".
    EXPECT_EQ(store->FindPrintSourceFormat("sales", "x' or '1'='1", false), "");
}

TEST_P(FilesTest, AReportsExtensionComesFromTheLinkTable)
{
    // The link table does not exist yet, which gives an empty extension and no error.
    EXPECT_EQ(store->GetFastReportFileExt("sales", "inv.fr3"), "");
    DbAdmin->Exec("create table qvfastlink (transid varchar(10), caption varchar(50), output varchar(20))");
    DbAdmin->Exec("insert into qvfastlink values ('sales', 'inv', 'MSWord'), ('sales', 'xl', 'xlsx')");
    // The .fr3 is cut off before the caption is compared, and case does not matter. MSWord is
    // turned into .doc, while xlsx just gets a dot in front.
    EXPECT_EQ(store->GetFastReportFileExt("Sales", "INV.fr3"), ".doc");
    EXPECT_EQ(store->GetFastReportFileExt("sales", "xl.fr3"), ".xlsx");
    // With the table there but no row for the report, the extension is .pdf, unlike the empty
    // answer for a missing table.
    EXPECT_EQ(store->GetFastReportFileExt("sales", "none.fr3"), ".pdf");
}

TEST_P(FilesTest, AReportsExtensionLookupIsTracedAndItsDatabaseErrorCaught)
{
    // Tracing has to be on before the first call, or its lines would not be collected.
    Tracing();
    EXPECT_EQ(store->GetFastReportFileExt("sales", "inv.fr3"), "");
    EXPECT_TRUE(Trace.contains("Getting FastReport File extension"));
    EXPECT_TRUE(Trace.contains("Dozurilink is not avilable."));

    // A link table without its output column: the failing query is traced, nothing raised.
    DbAdmin->Exec("create table qvfastlink (transid varchar(10), caption varchar(50))");
    // Emptied so that the checks below see only the lines of the second call.
    Trace.clear();
    EXPECT_EQ(store->GetFastReportFileExt("sales", "inv.fr3"), "");
    // Exactly one line must match, and the pattern asks for text after the colon, so the
    // database's own message has to be included.
    EXPECT_EQ(Trace.filter(QRegularExpression("^Error while executing GetFastReportFileExt : .+")).size(), 1)
        << Trace.join("\n").toStdString();
    EXPECT_FALSE(Trace.contains("Dozurilink is not avilable."));
}

TEST_P(FilesTest, ExtensionsAreCutFromTheFileNameOnly)
{
    // Only the last dot of the file name counts: a.b.c gives a.b, and the dot in forms.v2 belongs
    // to a folder in either style of path. A dot at the end is removed as well.
    const std::pair<const char*, const char*> cases[] = {
        {"report.fr3", "report"},         {"c:\\forms.v2\\report", "c:\\forms.v2\\report"},
        {"/forms.v2/report", "/forms.v2/report"}, {"report.", "report"},
        {"a.b.c", "a.b"},                 {"c:report", "c:report"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(store->ExtractFilenameWithoutExtension(QLatin1String(in)), QLatin1String(out)) << in;
}

TEST_P(FilesTest, TheComponentsOfAStructureAreListed)
{
    // One component of each kind: in the lists below a2 becomes the text, a3 the ftype and a6 the
    // grid attribute.
    store->SetStructure("tstructs", "emp", "Employees",
                        LoadXMLData(QString("<root><dc1 cat=\"dc\"><a2>Header</a2><a6>False</a6></dc1>"
                                            "<ename cat=\"field\"><a2>Name</a2><a3>Character</a3></ename>"
                                            "<m1 cat=\"genmap\"><a2>Map</a2></m1></root>")),
                        false);
    // Asking for one category leaves the others out and adds the field's type.
    IXMLDocument fields = store->GetTStructComp("emp", "field");
    EXPECT_EQ(fields->DocumentElement().XML(), "<root><ename cat=\"field\" ftype=\"Character\">Name</ename></root>");
    // An empty category lists every component. The dc element shows its grid flag, but the field
    // comes without its ftype here.
    IXMLDocument all = store->GetTStructComp("emp", "");
    EXPECT_EQ(all->DocumentElement().XML(), "<root><dc1 cat=\"dc\" grid=\"False\">Header</dc1>"
                                            "<ename cat=\"field\">Name</ename><m1 cat=\"genmap\">Map</m1></root>");
}

TEST_P(FilesTest, ThePageOrderIsTheStoredSettingsDocument)
{
    store->SetStructure("qvprops", "pageorder", "Page order", LoadXMLData(QString("<root marker=\"po\"/>")), false);
    // The argument does not pick the document: a name that was never stored still gives the
    // pageorder entry of qvprops.
    IXMLDocument pages = store->GetAllPages("anything");
    ASSERT_TRUE(pages);
    EXPECT_EQ(pages->XML(), store->GetStructure("qvprops", "pageorder", "", "")->XML());
    EXPECT_EQ(pages->DocumentElement().NodeName(), "root");
}

TEST_P(FilesTest, WithoutTheRemoteModeNoPdfIsMadeAndEveryTransactionChecks)
{
    // A list with an id in it is passed, so the empty result does not come from having no records
    // to print.
    TStringList ids;
    ids.Add("1");
    EXPECT_EQ(store->CreatePDF("sales", "inv", "out.pdf", HomePath("out/"), 1, &ids), "");
    EXPECT_TRUE(store->ValidateTransCheck());
}
