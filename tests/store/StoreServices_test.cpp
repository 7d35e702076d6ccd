// The store's services around saving and loading on both servers: the outbound table, the site
// packets, the cancellation history, images confined to their folder, and the refusals of a load.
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

// The site packets a save, a modification, a delete and a cancel queue in sendpkts: one row per
// target site but the own one, "*N" meaning sites 1 to N; a modification first abandons the
// packets of the record still unsent to a site (a sent one stays).
TEST_P(StoreServices, SiteExchangeQueuesOnePacketPerTargetSite)
{
    DbAdmin->Exec("alter table t add sendtosite varchar(30)");
    DbAdmin->Exec("alter table t add sendtransid varchar(5)");
    DbAdmin->Exec("create table sendpkts (pktdate varchar(30), tosite " + Num() + "(5), transid varchar(5), username "
                  "varchar(50), action varchar(1), totransid varchar(5), pktid varchar(50), recordid " + Num()
                  + "(15), senton varchar(30), smode varchar(1), msenton varchar(30), mstatus varchar(7), status "
                    "varchar(7))");
    auto d = MakeDef(Dc(4, "<a5>t</a5>") + Field("sendtosite", "<a12>True</a12>")
                     + Field("sendtransid", "<a12>True</a12>"));
    // The queue of one record: "site action target user" in site order, then by date.
    auto queue = [&](double tid) {
        QStringList out;
        for (const QStringList& r :
             SelectRows(*Session, "select tosite, action, totransid, username, senton, pktdate, transid from sendpkts "
                                  "where recordid=" + Id(tid) + " order by tosite, pktdate"))
            out << QString::number(r[0].toDouble()) + ' ' + r[1] + ' ' + r[2] + ' ' + r[3]
                       + (r[4].isEmpty() ? QString() : QStringLiteral(" sent")) + (r[6] == "sinv" ? "" : " ?transid");
        return out.join(", ");
    };
    struct Case {
        const char* sites;
        const char* target;
        const char* saved;
    };
    // The own site is 1.
    const Case cases[] = {
        {"2,3", "", "2 a sinv tester, 3 a sinv tester"},
        {"1, 3,3", "inv2", "3 a inv2 tester"},
        {"*3", "", "2 a sinv tester, 3 a sinv tester"},
        {"1", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sites);
        auto s = MakeStore(*d);
        Fill(*s, {"a"}, false);
        s->SubmitValue("sendtosite", 1, c.sites, "", 0, 0, 0);
        s->SubmitValue("sendtransid", 1, c.target, "", 0, 0, 0);
        const double tid = Save(*s);
        EXPECT_EQ(queue(tid), c.saved);
    }

    // A modification: the unsent packet to site 2 is abandoned, the one sent to site 3 stays.
    auto s = MakeStore(*d);
    Fill(*s, {"a"}, false);
    s->SubmitValue("sendtosite", 1, "2,3", "", 0, 0, 0);
    const double tid = Save(*s);
    DbAdmin->Exec("update sendpkts set senton='20260101' where tosite=3 and recordid=" + Id(tid));
    // Another record's unsent packet to site 2 is not this record's.
    DbAdmin->Exec("insert into sendpkts (tosite, transid, action, recordid) values (2, 'sinv', 'a', " + Id(tid + 1000)
                  + ")");
    auto m = MakeStore(*d);
    m->LoadTrans(tid);
    m->UserName = "second";
    Save(*m);
    EXPECT_EQ(queue(tid), "2 m sinv second, 3 a sinv tester sent, 3 m sinv second");
    EXPECT_EQ(Count("sendpkts", "recordid=" + Id(tid + 1000)), "1");

    const QString conn = Session->Connection->ConnectionName;
    auto x = MakeStore(*d);
    x->LoadTrans(tid);
    Session->StartTransaction(conn);
    x->CancelTrans("wrong");
    Session->Commit(conn);
    EXPECT_EQ(Count("sendpkts", "action='c' and recordid=" + Id(tid)), "2");
    auto y = MakeStore(*d);
    y->LoadTrans(tid);
    Session->StartTransaction(conn);
    y->DeleteTrans(tid);
    Session->Commit(conn);
    EXPECT_EQ(queue(tid), "2 m sinv second, 2 c sinv tester, 2 d sinv tester, 3 a sinv tester sent, 3 m sinv second, "
                          "3 c sinv tester, 3 d sinv tester");
    // The date stamp is the session's, with its priority digits before the site number.
    const QString stamp = DbAdmin->Scalar("select max(pktdate) from sendpkts where action='d'");
    // "yyyymmddhhnnss", the counter within the second, the session number, then the priority.
    EXPECT_EQ(stamp.mid(22, 3), "000") << stamp.toStdString();
    EXPECT_EQ(stamp.mid(18, 4), gf->LeftPad(QString::number(gf->SesCount), 4, u'0')) << stamp.toStdString();

    // A site that is no number of the packet table fails the save, which leaves nothing behind;
    // so does a site past the settings' highest site number (MaxSiteNo, 999 by default), in "*N"
    // and in a written list alike, rather than queue a row for each number.
    const QString packets = Count("sendpkts");
    struct Refused {
        QString sites, number;
        int most;
    };
    const QList<Refused> refused{{"2,x", "x", 999},       {"*", "", 999},         {"*100000", "100000", 999},
                                 {"-1", "-1", 999},       {"*1000", "1000", 999}, {"*99999", "99999", 999},
                                 {"2,1000", "1000", 999}, {"2,99999", "99999", 999},
                                 {"*51", "51", 50},       {"3,3,51", "51", 50}};
    for (const auto& [sites, number, most] : refused) {
        SCOPED_TRACE(sites.left(40).toStdString());
        gf->MaxSiteNo = most;
        auto bad = MakeStore(*d);
        Fill(*bad, {"a"}, false);
        bad->SubmitValue("sendtosite", 1, sites, "", 0, 0, 0);
        const QString before = Count("t");
        try {
            Save(*bad);
            ADD_FAILURE() << "saved";
        } catch (const EQvError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Invalid site number \"%1\" in the field sendtosite").arg(number));
        }
        EXPECT_EQ(Count("t"), before);
        EXPECT_EQ(Count("sendpkts"), packets);
    }
    gf->MaxSiteNo = 999;
    EXPECT_EQ(Count("sendpkts", "action='a' and username is null"), "1") << "only the inserted row of the other record";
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
