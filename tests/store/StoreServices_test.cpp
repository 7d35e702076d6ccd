// The store's services around saving and loading on both servers: the outbound table, the
// cancellation history, images confined to their folder, and the refusals of a load.
#include "StoreServerTest.h"

#include <QDir>
#include <QFile>

namespace {

using StoreServices = StoreServerTest;

TEST_P(StoreServices, SavedTransactionsAreQueuedOnceInTheOutboundTable)
{
    DbAdmin->Exec("create table qvpexchange (transid varchar(5), qdxinout varchar(1))");
    DbAdmin->Exec("insert into qvpexchange values ('sinv', 'o')");
    DbAdmin->Exec("create table outbound (transid varchar(5), recordid " + Num() + "(17), oaction varchar(1), username "
                  "varchar(50), modifiedon varchar(30), senton varchar(30))");
    gf->qvpdataexchange = true;
    auto d = MakeDef();
    auto s = MakeStore(*d);
    Fill(*s, {"a"}, false);
    const double tid = Save(*s);
    EXPECT_EQ(Count("outbound", "transid='sinv' and oaction='a' and recordid=" + Id(tid)), "1");
    auto l = MakeStore(*d);
    l->LoadTrans(tid);
    l->UserName = "second";
    Save(*l);
    EXPECT_EQ(Count("outbound"), "1") << "an unsent row is brought up to date";
    EXPECT_EQ(DbAdmin->Scalar("select username from outbound"), "second");
    // A failing outbound write is logged and the save goes on.
    DbAdmin->Exec("drop table outbound");
    auto n = MakeStore(*d);
    Fill(*n, {"b"}, false);
    Save(*n);
    EXPECT_EQ(Count("t"), "2");
    EXPECT_TRUE(LogText().contains("\\uStoreData\\InsertinOutboundTable - ")) << LogText().toStdString();
}

TEST_P(StoreServices, CancellationIsRecordedInTheHistory)
{
    auto d = MakeDef();
    auto s = MakeStore(*d);
    Fill(*s, {"a"}, false);
    const double tid = Save(*s);
    auto l = MakeStore(*d);
    l->TrackChanges = true;
    l->LoadTrans(tid);
    const QString conn = Session->Connection->ConnectionName;
    Session->StartTransaction(conn);
    l->CancelTrans("duplicate");
    Session->Commit(conn);
    EXPECT_EQ(Count("sinvhistory", "recordid=" + Id(tid) + " and modno='1'"), "1");
}

TEST_P(StoreServices, ImagesAreTakenOnlyFromTheImageFolder)
{
    auto d = MakeDef(Dc(4, "<a5>t</a5>") + Field("dc4_image", "<a12>True</a12>"));
    const QString folder = HomePath("img");
    QDir().mkpath(folder);
    struct Case {
        const char* value;
        const char* file;
    };
    const Case cases[] = {{"missing.png", "missing.png"}, {"../qvapps.xml", "../qvapps.xml"}};
    for (const Case& c : cases) {
        auto s = MakeStore(*d);
        s->ImgPath = folder;
        Fill(*s, {"a"}, false);
        s->SubmitValue("dc4_image", 1, c.value, "", 0, 0, 0);
        try {
            Save(*s);
            ADD_FAILURE() << c.value;
        } catch (const EQvError& e) {
            EXPECT_EQ(e.Message(), "Error in saving images. File " + folder + "/" + c.file
                                       + " not found. Please attach the file once again and save.");
        }
    }
    EXPECT_EQ(Count("t"), "0");
}

TEST_P(StoreServices, ImageRowsNoLongerNamedAreDeletedOnTheNextSave)
{
    DbAdmin->Exec("alter table t add dc4_image varchar(100)");
    DbAdmin->Exec("create table dc4_image (recordid " + Num() + "(16), blobno " + Num()
                  + "(3), filename varchar(100), img " + (Pg ? "bytea" : "longblob") + ")");
    const QString folder = HomePath("img");
    QDir().mkpath(folder);
    for (const char* f : {"a.png", "b.png"}) {
        QFile file(folder + "/" + f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("picture");
    }
    struct Case {
        const char* name;
        QString imagePath;
        bool structurePath;
        const char* left;
    };
    const Case cases[] = {
        {"image rows", "", false, "b.png"},
        {"the store's image path", "/pictures", false, "a.png,b.png"},
        {"the structure's image path", "", true, "a.png,b.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DbAdmin->Exec("delete from dc4_image");
        auto d = MakeDef(Dc(4, "<a5>t</a5>") + Field("dc4_image", "<a12>True</a12>"));
        auto s = MakeStore(*d);
        s->ImgPath = folder;
        Fill(*s, {"a"}, false);
        s->SubmitValue("dc4_image", 1, "a.png, b.png", "", 0, 0, 0);
        const double tid = Save(*s);
        ASSERT_EQ(Count("dc4_image", "recordid=" + Id(tid)), "2");
        // A second transaction's rows of the same name are not touched.
        DbAdmin->Exec("insert into dc4_image (recordid, blobno, filename) values (" + Id(tid + 1) + ", 1, 'a.png')");
        auto l = MakeStore(*d);
        l->LoadTrans(tid);
        l->QvpImagePath = c.imagePath;
        d->HasImgPath = c.structurePath;
        // No image folder: nothing is stored again, only what the deletion leaves is seen.
        l->SubmitValue("dc4_image", 1, "b.png", "a.png, b.png", 0, 0, 0);
        Save(*l);
        QStringList left;
        for (const QString& f : {QStringLiteral("a.png"), QStringLiteral("b.png")})
            if (Count("dc4_image", "filename='" + f + "' and recordid=" + Id(tid)) != "0")
                left << f;
        EXPECT_EQ(left.join(u',').toStdString(), c.left);
        EXPECT_EQ(Count("dc4_image", "recordid=" + Id(tid + 1)), "1");
        EXPECT_TRUE(QFile::exists(folder + "/a.png")) << "the files on disk stay";
    }
}

TEST_P(StoreServices, RefusalsOfALoad)
{
    auto d = MakeDef();
    auto s = MakeStore(*d);
    Fill(*s, {"a", "b"});
    const double tid = Save(*s);
    // Sub-form rows stored against the order of their parents.
    DbAdmin->Exec("update s set srow = 3 - srow");
    auto l = MakeStore(*d);
    try {
        l->LoadTrans(tid);
        ADD_FAILURE() << "no error";
    } catch (const EQvError& e) {
        EXPECT_EQ(e.Message(), "Improper RowOrder in Sub form, Frame No 3");
    }
    DbAdmin->Exec(Pg ? "alter table g drop column qty" : "alter table g drop qty");
    auto x = MakeStore(*d);
    try {
        x->LoadTrans(tid);
        ADD_FAILURE() << "no error";
    } catch (const EQvError& e) {
        EXPECT_TRUE(e.Message().startsWith("Unable to load. SQL : Select a.gid, a.item, a.qty")) << e.Message().toStdString();
    }
    EXPECT_TRUE(LogText().contains("\\uStoreData\\LoadIntoDataSet - ")) << LogText().toStdString();
    // A frame of the structure that loads no row keeps the count 0 and gets no entries.
    DbAdmin->Exec("delete from s");
    DbAdmin->Exec(Pg ? "alter table g add qty numeric(10,2)" : "alter table g add qty decimal(10,2)");
    auto y = MakeStore(*d);
    y->LoadTrans(tid);
    EXPECT_EQ(y->RowCount(3), 0);
    EXPECT_EQ(y->GetFieldIndex("bno", 1), -1);
    EXPECT_EQ(y->RowCount(2), 2);
}

INSTANTIATE_TEST_SUITE_P(Servers, StoreServices, ::testing::Values("PG", "MY"));

} // namespace
