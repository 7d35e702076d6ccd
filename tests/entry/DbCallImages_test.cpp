// The image step of a save (image values of a web caller's request) and the rows of a detail
// structure saved one by one, on both test servers.
#include "EntryServerTest.h"

#include <QDir>

namespace {

// Checks how a save treats the image values of a request, and how a form stores its collected
// detail rows one after another. The image tests put the picture as base64 into XMLData, submit
// the fields, save through the caller and count the rows of sinvphoto. The detail tests fill the
// form's row list first and then run SaveDetailStructs inside a transaction that the test opens,
// since the rows share it.
class DbCallImages : public EntryServerTest {
protected:
    void CreateTables() override
    {
        EntryServerTest::CreateTables();
        // Holds the stored pictures by recordid; the binary type has a different name on each
        // server.
        DbAdmin->Exec("create table sinvphoto (recordid " + Num() + "(16), blobno " + Num()
                      + "(3), filename varchar(100), img " + QString(Pg ? "bytea" : "longblob") + ")");
    }
    std::unique_ptr<TDbCall> ImageForm()
    {
        // The a9 tag lets the field stay empty. Without it the field would be listed in
        // NoEmptyImgFlds, as in the validation test below.
        auto f = MakeForm(Dc(3, "<a5>t</a5>") + Field("photo", "<a3>Image</a3><a12>True</a12><a9>True</a9><a6>accept</a6>"));
        f->imagesavetodb = true;
        return f;
    }
    static IXMLDocument Request(const QString& photo)
    {
        // A null string leaves the photo element out, while an empty but non-null one would give
        // an empty element.
        return LoadXMLData("<root><data>" + (photo.isNull() ? QString() : "<photo>" + photo + "</photo>")
                           + "</data></root>");
    }
    int Photos(double recid)
    {
        // Written with 'f' and no decimals, because the default number format keeps six digits and
        // would turn 1234567 into 1.23457e+06.
        return DbAdmin->Scalar("select count(*) from sinvphoto where recordid = " + QString::number(recid, 'f', 0)).toInt();
    }
};

TEST_P(DbCallImages, AnImageValueIsStoredAndAnEmptyOneRemovesIt)
{
    auto f = ImageForm();
    ASSERT_TRUE(f->structdef->HasImage);
    f->XMLData = Request(QString::fromLatin1(QByteArray("picture bytes").toBase64()));
    Submit(*f);
    SaveThroughCaller(*f);
    ASSERT_EQ(f->ErrorStr, "");
    const double id = f->LastSavedId;
    EXPECT_EQ(Photos(id), 1);
    EXPECT_EQ(QDir(gf->StartPath + "temp").entryList(QDir::Files), QStringList()) << "the temporary file is gone";

    // Saved again without the element: the stored image is removed.
    auto g = ImageForm();
    // The record is loaded first, so this save updates it instead of adding a second one.
    g->LoadData(id);
    g->XMLData = Request(QString());
    SaveThroughCaller(*g);
    ASSERT_EQ(g->ErrorStr, "");
    EXPECT_EQ(Photos(id), 0);
}

TEST_P(DbCallImages, AnEmptyImageValueRemovesOnlyTheRowsOfItsRecord)
{
    double ids[2] = {0, 0};
    for (double& id : ids) {
        auto f = ImageForm();
        f->XMLData = Request(QString::fromLatin1(QByteArray("picture bytes").toBase64()));
        Submit(*f);
        SaveThroughCaller(*f);
        ASSERT_EQ(f->ErrorStr, "");
        id = f->LastSavedId;
    }
    // With equal ids the two counts at the end would prove nothing.
    ASSERT_NE(ids[0], ids[1]);
    auto g = ImageForm();
    g->LoadData(ids[0]);
    g->XMLData = Request(QString());
    SaveThroughCaller(*g);
    ASSERT_EQ(g->ErrorStr, "");
    EXPECT_EQ(Photos(ids[0]), 0);
    EXPECT_EQ(Photos(ids[1]), 1);
}

TEST_P(DbCallImages, AnImageThatCannotBeStoredFailsTheSave)
{
    auto f = ImageForm();
    // Blanks and exclamation marks are not base64. The failure arrives as an exception from the
    // save, not in ErrorStr.
    f->XMLData = Request("not base64 !!");
    Submit(*f);
    try {
        SaveThroughCaller(*f);
        FAIL() << "the save went through";
    } catch (const EQvError& e) {
        EXPECT_EQ(e.Message(), "Could not save image...");
    }
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from t").toInt(), 0) << "the caller's rollback leaves no row";
}

TEST_P(DbCallImages, ValidateDataNeedsAValueForAnImageThatMayNotBeEmpty)
{
    auto f = MakeForm(Dc(3, "<a5>t</a5>") + Field("photo", "<a3>Image</a3><a12>True</a12><a6>accept</a6>")
                      + Field("logo", "<a3>Image</a3><a12>True</a12><a6>accept</a6>"));
    // Neither field has the a9 tag, so both require a value.
    ASSERT_EQ(f->structdef->NoEmptyImgFlds, "photo,logo");
    // A missing element and an empty one are refused alike, and the message names the field
    // concerned.
    const struct {
        const char* data;
        const char* error;
    } cases[] = {
        {"<photo>AA==</photo><logo>AA==</logo>", ""},
        {"<photo>AA==</photo>", "Image field logo can not be left empty."},
        {"<photo></photo><logo>AA==</logo>", "Image field photo can not be left empty."},
    };
    for (const auto& c : cases) {
        // The form is shared by the cases, so each starts from cleared data.
        f->Clear();
        Submit(*f);
        f->XMLData = LoadXMLData(QStringLiteral("<root><data>") + c.data + "</data></root>");
        QString error;
        try {
            EXPECT_EQ(f->ValidateData(), "");
        } catch (const EQvError& e) {
            error = e.Message();
        }
        EXPECT_EQ(error, c.error) << c.data;
    }
}

using DbCallDetails = EntryServerTest;

TEST_P(DbCallDetails, RowsAreSavedOneByOneUntilTheFirstInvalidOne)
{
    auto f = MakeForm();
    // The third row lacks its required Doc No. Rows 1 and 2 are saved, row 3 stops the run and D4
    // is never reached.
    const QStringList docnos = {"D1", "D2", "", "D4"};
    for (int i = 0; i < docnos.size(); ++i) {
        // Each row is built in the form and then copied to its list slot, so the slot must exist
        // and the form must be clear of the previous row.
        f->DetailAddRow();
        f->Clear();
        Submit(*f, {"a"}, docnos[i]);
        f->StoreDataToFList(i);
    }
    int hooked = 0;
    f->LoadSDValue = [&](const TXMLNode&, TStoreData*) { ++hooked; };
    const IXMLDocument out = LoadXMLData(QStringLiteral("<rows/>"));
    const QString conn = Session->Connection->ConnectionName;
    Session->StartTransaction(conn);
    f->SaveDetailStructs(out->DocumentElement());
    // The failure is reported in ErrorStr and does not undo the earlier rows, so this commit keeps
    // two.
    Session->Commit(conn);
    EXPECT_EQ(f->ErrorStr, "Doc No cannot be left empty");
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from t").toInt(), 2);
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from t where docno = 'D4'").toInt(), 0) << "rows after it are not saved";
    EXPECT_EQ(hooked, 2);
    const TXMLNodeList rows = out->DocumentElement().ChildNodes();
    ASSERT_EQ(rows.Count(), 3) << "the failing row's element was added before it failed";
    EXPECT_EQ(rows.Nodes(0).Attributes("num"), "1");
    EXPECT_EQ(rows.Nodes(1).Attributes("num"), "2");
    EXPECT_FALSE(rows.Nodes(0).Attributes("recordid").isEmpty());
    EXPECT_EQ(rows.Nodes(2).Attributes("recordid"), "");
}

TEST_P(DbCallDetails, ADeletedRowWithARecordIdIsDeleted)
{
    auto f = MakeForm();
    Submit(*f);
    SaveThroughCaller(*f);
    ASSERT_EQ(f->ErrorStr, "");
    const double id = f->LastSavedId;
    auto g = MakeForm();
    g->DetailAddRow();
    g->LoadData(id);
    g->StoreDataToFList(0);
    g->SetRecordid(0, id);
    // A row number of -1 marks the row as deleted; together with the record id set above, it makes
    // the save delete that record.
    g->DetailData[0]->RowNo = -1;
    g->DetailAddRow(); // an empty row is skipped
    const IXMLDocument out = LoadXMLData(QStringLiteral("<rows/>"));
    InTransaction([&] { g->SaveDetailStructs(out->DocumentElement()); });
    EXPECT_EQ(DbAdmin->Scalar("select count(*) from t").toInt(), 0);
    // Neither the deleted nor the empty row gets an element in the output.
    EXPECT_EQ(out->DocumentElement().ChildNodes().Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, DbCallImages, ::testing::Values("PG", "MY"));
INSTANTIATE_TEST_SUITE_P(Servers, DbCallDetails, ::testing::Values("PG", "MY"));

} // namespace
