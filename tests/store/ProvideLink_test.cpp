// Generated maps through target stores and on the rapid path, and tree tables, on both servers.
#include "StoreServerTest.h"

#include "uProvideLink.h"
#include "uTreeObj.h"

namespace {

// The target structure "tgt": one frame on tt, in the given schema (a24) when there is one.
QString TargetDefinition(const QString& schema = QString())
{
    // With no schema the a24 element is left out altogether, not written empty. The four field
    // names below are also the tags inside a8 of GenMap and columns of tt, so a rename has to be
    // made in all three places.
    return "<tgt name=\"tgt\"><tgt cat=\"tstruct\"><a1>tgt</a1>" + (schema.isEmpty() ? QString() : "<a24>" + schema + "</a24>")
           + "</tgt>" + Dc(1, "<a5>tt</a5>")
           + Field("docref", "<a12>True</a12>") + Field("total", "<a12>True</a12><a3>Numeric</a3>")
           + Field("srcid", "<a12>True</a12><a3>Numeric</a3>") + Field("kind", "<a12>True</a12>") + "</tgt>";
}

// One map that shows the kinds of value a target field can take: docref and total copy the source
// fields docno and amt, srcid takes the source's record id, and kind takes the fixed text GEN.
// Tests make variants with replace on "gm1" and "<a6>", so those pieces of text have to stay in
// it.
QString GenMap(bool active = true)
{
    return QString("<gm1 cat=\"genmap\"><a1>gm1</a1><a3>tgt</a3><a4>dc1</a4><a6>") + (active ? "True" : "False")
           + "</a6><a8><docref type=\"field\">docno</docref><total type=\"field\">amt</total>"
             "<srcid>sourcerecordid</srcid><kind>GEN</kind></a8></gm1>";
}

class ProvideLink : public StoreServerTest {
protected:
    void CreateTables() override
    {
        StoreServerTest::CreateTables();
        CreateTarget(QString());
    }
    // The target table tt, in the schema given with its point.
    void CreateTarget(const QString& prefix)
    {
        // The prefix is joined directly to the table name: "gsa." gives gsa.tt, an empty one gives
        // tt in the default schema. The columns docref, total, srcid and kind belong to the fields
        // of the target definition; the posting itself fills others, such as sourceid and mapname.
        const QString n = Num();
        DbAdmin->Exec("create table " + prefix + "tt (ttid " + n + "(16), sourceid " + n + "(16), mapname varchar(20), cancel "
                      "varchar(1), cancelremarks varchar(100), username varchar(50), modifiedon " + Stamp()
                      + " null, docref varchar(30), total " + n + "(10,2), srcid " + n + "(16), kind varchar(10))");
    }
    // The poster gets its target structure through this callback. The schema is captured by value
    // because the callback outlives this call, while the fixture is captured by pointer and has to
    // outlive every link built with it.
    TLoadTargetStruct Loader(const QString& schema = QString())
    {
        return [this, schema](TQvProvider* p, const QString& name) {
            // The name asked for is the a3 value of GenMap.
            EXPECT_EQ(name, "tgt");
            // The fixture holds the document of the latest load; a further load replaces it.
            TargetDoc = LoadXMLData(TargetDefinition(schema));
            return std::make_unique<TStructDef>(p, "tgt", "Target", QString(), TargetDoc);
        };
    }
    // The source saved with its genmap targets in one transaction.
    double SaveWithLinks(TStoreData& s, TProvideLink& link)
    {
        // The parent has to be set before Save runs, because the callback posts from it while the
        // source's transaction is still open.
        link.ParentStoreData = &s;
        // LastSavedRecordId is read when the callback runs, not when it is built, so it is the id
        // of the record being saved now.
        const double id = Save(s, nullptr, [&] { link.SaveLinkTrans(s.LastSavedRecordId); });
        link.EndSave();
        return id;
    }
    IXMLDocument TargetDoc;
};

TEST_P(ProvideLink, TargetsAreSavedModifiedDeletedAndCancelled)
{
    // The replace changes both the element's tag and its a1 name, so the second map is a full copy
    // named gm2 that differs only in being inactive.
    auto d = MakeDef(GenMap() + GenMap(false).replace("gm1", "gm2"));
    auto s = MakeStore(*d);
    Fill(*s, {"a"}, false);
    auto l = std::make_unique<TProvideLink>(d.get(), Loader());
    ASSERT_EQ(l->StoreDataList.size(), 1u) << "only active maps";
    const double tid = SaveWithLinks(*s, *l);
    EXPECT_EQ(Count("tt"), "1");
    EXPECT_EQ(DbAdmin->Scalar("select docref from tt"), "D1");
    EXPECT_EQ(DbAdmin->Scalar("select total from tt").toDouble(), 12.5);
    // Two columns hold the source's id by different ways: srcid because the map asks for
    // sourcerecordid, sourceid because the posting writes it for any later lookup of the document.
    EXPECT_EQ(Count("tt", "srcid=" + Id(tid)), "1");
    EXPECT_EQ(Count("tt", "sourceid=" + Id(tid)), "1");
    EXPECT_EQ(DbAdmin->Scalar("select mapname from tt"), "gm1");
    EXPECT_EQ(DbAdmin->Scalar("select kind from tt"), "GEN");

    // Loaded as the child of the source.
    TStoreData& target = *l->StoreDataList[0]->StoreData;
    // The target is found by map name and source id; the test never needs the target's own id.
    target.LoadChildTrans("gm1", tid);
    EXPECT_TRUE(target.EntryDocLoaded);
    EXPECT_EQ(target.GetFieldValue("docref", 1), "D1");
    EXPECT_EQ(target.PublicSourceId, tid);

    auto m = MakeStore(*d);
    m->LoadTrans(tid);
    m->SubmitValue("docno", 1, "D2", "", 0, 0, 0);
    // The same link object now posts for another store holding the same record. With Modify set it
    // has to find the row posted before and change it, so tt still has one row while docref goes
    // from D1 to D2.
    l->Modify = true;
    SaveWithLinks(*m, *l);
    EXPECT_EQ(Count("tt"), "1") << "the posted document is modified, not added";
    EXPECT_EQ(DbAdmin->Scalar("select docref from tt"), "D2");

    const QString conn = Session->Connection->ConnectionName;
    // With CancelTrans set, DeleteLinkTrans keeps the row and marks it with T in cancel. The same
    // call with the flag off, further down, removes the row. Both run in a transaction that the
    // caller starts and commits.
    l->CancelTrans = true;
    l->CancelRemarks = "void";
    Session->StartTransaction(conn);
    l->DeleteLinkTrans(tid);
    Session->Commit(conn);
    EXPECT_EQ(DbAdmin->Scalar("select cancel from tt"), "T");
    l->CancelTrans = false;
    Session->StartTransaction(conn);
    l->DeleteLinkTrans(tid);
    Session->Commit(conn);
    EXPECT_EQ(Count("tt"), "0");
}

TEST_P(ProvideLink, RepostingRemovesAndPostsTheNamedMapsAgain)
{
    auto d = MakeDef(GenMap());
    auto s = MakeStore(*d);
    Fill(*s, {"a"}, false);
    auto l = std::make_unique<TProvideLink>(d.get(), Loader());
    const double tid = SaveWithLinks(*s, *l);
    // The repost builds its documents from a store loaded from the saved record, not from the one
    // that first saved it.
    auto r = MakeStore(*d);
    r->LoadTrans(tid);
    l->ParentStoreData = r.get();
    l->GenMapsForRepost = QStringList{"other"};
    const QString conn = Session->Connection->ConnectionName;
    Session->StartTransaction(conn);
    l->DeleteLinkTransForRepost(tid);
    Session->Commit(conn);
    EXPECT_EQ(Count("tt"), "1") << "a map that is not named stays";
    // The map is called gm1, so the capitals show that names in the repost list match whatever
    // their case.
    l->GenMapsForRepost = QStringList{"GM1"};
    Session->StartTransaction(conn);
    l->DeleteLinkTransForRepost(tid);
    Session->Commit(conn);
    EXPECT_EQ(Count("tt"), "0");
    // Removing and posting again are separate calls, here in separate transactions; between them
    // the target has no row.
    Session->StartTransaction(conn);
    l->SaveLinkTransForRepost(tid);
    Session->Commit(conn);
    l->EndSave();
    EXPECT_EQ(Count("tt", "docref='D1'"), "1");
    // The test never sets Modify, and the repost has to leave it off too: the document is added
    // anew, not changed.
    EXPECT_FALSE(l->Modify);
}

TEST_P(ProvideLink, RapidTargetsGiveStatementsAndValidationStopsThem)
{
    auto d = MakeDef(GenMap());
    // The rapid path appends its SQL to this list of the source definition, so the list has to
    // exist before SaveLinkTrans is called.
    d->QueryStrList = std::make_unique<TStringList>();
    auto s = MakeStore(*d);
    Fill(*s, {"a"}, false);
    // The source is saved without links, so whatever reaches tt later comes from the collected
    // statements.
    const double tid = Save(*s);
    auto l = MakeStore(*d);
    l->LoadTrans(tid);

    TRapidProvideLink link(d.get(), Loader());
    ASSERT_EQ(link.StoreDataList.size(), 1u);
    link.ParentStoreData = l.get();
    link.SaveLinkTrans(tid);
    ASSERT_EQ(d->QueryStrList->Count(), 1) << d->QueryStrList->Text().toStdString();
    EXPECT_TRUE(d->QueryStrList->Strings(0).startsWith("insert into tt ")) << d->QueryStrList->Strings(0).toStdString();
    const QString conn = Session->Connection->ConnectionName;
    Session->StartTransaction(conn);
    // SaveLinkTrans has only collected the insert; the row appears in tt when the statements are
    // run here.
    for (int i = 0; i < d->QueryStrList->Count(); ++i)
        Provider->ExecSQL(d->QueryStrList->Strings(i), QString(), QString(), false);
    Session->Commit(conn);
    EXPECT_EQ(Count("tt", "docref='D1' and mapname='gm1' and sourceid=" + Id(tid)), "1");

    int reported = 0;
    // A text returned by Validate means failure, and the same text is handed on as the status of
    // the failed record.
    link.Validate = [](TStructDef*, TStoreData*) { return QStringLiteral("total must be positive"); };
    link.UpdateIntoQvFailedRecords = [&](const QString& t, const QString&, const QString& status, double,
                                         const QString& map, const QString& parent, double) {
        ++reported;
        EXPECT_EQ(t, "tgt");
        EXPECT_EQ(status, "total must be positive");
        EXPECT_EQ(map, "gm1");
        EXPECT_EQ(parent, "sinv");
    };
    // The list still holds the insert from the first posting. It is emptied so that a count of 0
    // proves the refused target added no statement.
    d->QueryStrList->Clear();
    // In this mode a refused target is reported and flagged in ValidationFailed, and the call
    // returns normally. Under pmStopOnError the same refusal ends in an exception with a general
    // message.
    link.ImpProcessMode = pmProcessWithError;
    link.SaveLinkTrans(tid);
    EXPECT_TRUE(link.ValidationFailed);
    EXPECT_EQ(d->QueryStrList->Count(), 0);
    link.ImpProcessMode = pmStopOnError;
    try {
        link.SaveLinkTrans(tid);
        ADD_FAILURE() << "no error";
    } catch (const EQvError& e) {
        EXPECT_EQ(e.Message(), "Validation error in genMap");
    }
    // One report comes from each mode, so the callback is also reached in the mode that throws.
    EXPECT_EQ(reported, 2);
}

TEST_P(ProvideLink, TreeNodesAddedAndDeleted)
{
    const QString n = Num();
    DbAdmin->Exec("create table acctree (acctreeid " + n + "(16), name varchar(30), transid varchar(20), transdesc "
                  "varchar(30), treeorder varchar(10), treelevel varchar(10), transidname varchar(30), parent "
                  "varchar(20), gori varchar(1), ptable varchar(30), pfield varchar(30), recordid varchar(20))");
    // The link table bears the tree table's name with "link" added, and holds one row for each
    // pair of node and ancestor.
    DbAdmin->Exec("create table acctreelink (childid " + n + "(16), parentid " + n + "(16))");
    TTreeObj tree;
    tree.DBM = Session.get();
    tree.qvp = Provider.get();
    tree.TreeTable = "acctree";
    const QString conn = Session->Connection->ConnectionName;
    Session->StartTransaction(conn);
    // The calls build a chain from the top down: Assets, Cash under it, Till under Cash. Till
    // therefore ends with the link rows (3,2) and (3,1), and Assets has no ancestor to link to.
    tree.TreeAdd("Assets", "g", "acc", "t", "tid", 0, 1, 101);
    tree.TreeAdd("Cash", "g", "acc", "t", "tid", 1, 2, 102);
    tree.TreeAdd("Till", "i", "acc", "t", "tid", 2, 3, 103);
    Session->Commit(conn);
    EXPECT_EQ(Count("acctreelink", "childid=3"), "2") << "one row per ancestor";
    EXPECT_EQ(Count("acctreelink", "childid=3 and parentid=1"), "1");
    EXPECT_EQ(DbAdmin->Scalar("select treelevel from acctree where acctreeid=3"), "3");
    // A name counts as a duplicate only under the same parent, whatever its case: CASH clashes
    // with Cash under node 1, but node 2 holds only Till.
    EXPECT_TRUE(tree.duplicate("CASH", 1));
    EXPECT_FALSE(tree.duplicate("Cash", 2));
    EXPECT_TRUE(tree.isChildExists(2, 102));
    EXPECT_FALSE(tree.isChildExists(3, 103));
    Session->StartTransaction(conn);
    // Deleting the leaf has to take its link rows along, after which node 2 no longer counts as
    // having a child.
    tree.TreeDel(3, 2, 103);
    Session->Commit(conn);
    EXPECT_EQ(Count("acctree"), "2");
    EXPECT_EQ(Count("acctreelink", "childid=3"), "0");
    EXPECT_FALSE(tree.isChildExists(2, 102));
    tree.TreeTable = "acctree; drop table t";
    EXPECT_THROW(tree.duplicate("x", 0), EQvError);
}

TEST_P(ProvideLink, SavedTransactionsLinkUnderTheAncestorsOfTheirParent)
{
    DbAdmin->Exec("alter table t add pacc " + Num() + "(16)");
    // The name is made of the structure name sinv, the parent field pacc and "treelink"; the
    // definition lists the first two parts joined, as sinvpacc, in treetables.
    DbAdmin->Exec("create table sinvpacctreelink (childid " + Num() + "(16), parentid " + Num() + "(16))");
    // A second frame on the primary table holds the parent field.
    auto d = MakeDef(Dc(4, "<a5>t</a5>") + Field("pacc", "<a12>True</a12><a3>Numeric</a3>"), "<a17>pacc</a17>");
    ASSERT_EQ(d->treetables, "sinvpacc");
    const auto save = [&](double parent) {
        auto s = MakeStore(*d);
        Fill(*s, {"a"}, false);
        // A parent of 0 stands for none, which is how the root is saved.
        s->SubmitValue("pacc", 1, TStructDef::RowNumText(parent), "", 0, 0, 0);
        return Save(*s);
    };
    const double root = save(0);
    const double child = save(root);
    const double grandchild = save(child);
    EXPECT_EQ(Count("sinvpacctreelink", "childid=" + Id(grandchild)), "2");
    EXPECT_EQ(Count("sinvpacctreelink", "childid=" + Id(child) + " and parentid=" + Id(root)), "1");
    auto x = MakeStore(*d);
    x->LoadTrans(grandchild);
    const QString conn = Session->Connection->ConnectionName;
    Session->StartTransaction(conn);
    x->DeleteTrans(grandchild);
    Session->Commit(conn);
    EXPECT_EQ(Count("sinvpacctreelink", "childid=" + Id(grandchild)), "0");
    // Three rows existed: child to root, grandchild to child and grandchild to root. Deleting the
    // grandchild takes the last two.
    EXPECT_EQ(Count("sinvpacctreelink"), "1");
}

// Targets in schemas of their own: PostgreSQL schemas of the test database, MariaDB databases
// beside it.
class ProvideLinkSchemas : public ProvideLink {
protected:
    void CreateTables() override
    {
        // The base call also creates tt in the default schema, so a document posted to the wrong
        // place would be counted there instead of failing on a missing table.
        ProvideLink::CreateTables();
        DbAdmin->Exec("alter table t add note varchar(80)");
        for (const QString& schema : {A(), B()}) {
            DbAdmin->Exec((Pg ? "create schema " : "create database ") + schema);
            CreateTarget(schema + ".");
        }
    }
    void DropMore(TAdminConnection& admin) override
    {
        // PostgreSQL schemas live inside the test database and go with it. MariaDB databases stand
        // beside it and have to be dropped by name; "if exists" covers a setup that stopped before
        // creating them.
        if (!Pg)
            for (const QString& schema : {A(), B()})
                admin.TryExec("drop database if exists " + schema);
    }
    // MariaDB database names are shared by the whole server, so the test database's name is put in
    // front; a PostgreSQL schema name need only be unique within its database.
    QString A() const { return Pg ? QStringLiteral("gsa") : Db + QStringLiteral("_gsa"); }
    QString B() const { return Pg ? QStringLiteral("gsb") : Db + QStringLiteral("_gsb"); }
    // A source saved with its note (the map's schema field) and posted through link.
    void Post(TStructDef& d, TProvideLink& link, const QString& note)
    {
        auto s = MakeStore(d);
        Fill(*s, {"a"}, false);
        s->SubmitValue("note", 1, note, "", 0, 0, 0);
        SaveWithLinks(*s, link);
    }
};

TEST_P(ProvideLinkSchemas, EachPostGoesToTheSchemaItsSourceNamesElseToTheTargetsOwn)
{
    // The map names no schema field: the target's own schema holds its documents.
    auto own = MakeDef(GenMap());
    auto l = std::make_unique<TProvideLink>(own.get(), Loader(A()));
    Post(*own, *l, "");
    EXPECT_EQ(Count(A() + ".tt"), "1");
    EXPECT_EQ(Count("tt"), "0");

    // The map reads the schema from note: one poster, two sources naming two schemas, then one
    // naming none.
    auto named = MakeDef(GenMap().replace("<a6>", "<a7>note</a7><a6>"));
    auto m = std::make_unique<TProvideLink>(named.get(), Loader(A()));
    // B comes first because it differs from the target's own schema A, which shows that the note
    // field wins over a24.
    Post(*named, *m, B());
    EXPECT_EQ(Count(B() + ".tt"), "1");
    Post(*named, *m, A());
    EXPECT_EQ(Count(A() + ".tt"), "2") << "the second source's schema, not the first one's";
    EXPECT_EQ(Count(B() + ".tt"), "1");
    Post(*named, *m, "");
    // The three rows in A are one from the map without a schema field, one from the note naming A
    // and one from the empty note.
    EXPECT_EQ(Count(A() + ".tt"), "3") << "an empty schema field leaves the target's own schema";

    // The rapid path writes into the target's own schema too.
    auto r = MakeDef(GenMap());
    r->QueryStrList = std::make_unique<TStringList>();
    auto src = MakeStore(*r);
    Fill(*src, {"a"}, false);
    const double tid = Save(*src);
    TRapidProvideLink rapid(r.get(), Loader(A()));
    rapid.ParentStoreData = src.get();
    rapid.SaveLinkTrans(tid);
    ASSERT_EQ(r->QueryStrList->Count(), 1);
    // The statement's text alone is checked; it is not run, so the counts above stay as they are.
    EXPECT_TRUE(r->QueryStrList->Strings(0).startsWith("insert into " + A() + ".tt "))
        << r->QueryStrList->Strings(0).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Servers, ProvideLink, ::testing::Values("PG", "MY"));
// Googletest instantiates by suite, so the tests of the derived fixture need a line of their own
// to run.
INSTANTIATE_TEST_SUITE_P(Servers, ProvideLinkSchemas, ::testing::Values("PG", "MY"));

} // namespace
