// The data-entry form on the shared structure fixtures: "sales" (header, delivery, item grid and
// a pop-up batch frame) with its genmap target "recpt" read from the definition store, saved
// through the caller pattern on both test servers.
#include "EntryServerTest.h"

#include "StructureRows.h"
#include "uProvideLink.h"

#include <QDir>

namespace {

// Runs the data-entry form against real tables and reads the saved rows back through DbAdmin to
// check them. Two structures are exercised: the "sales" fixture with its target "recpt", prepared
// by SalesForm, and the small "sinv" structure of the base class, whose genmap posts into the
// "tgt" structure that StoreMappedTarget stores. A test stores the target before the form posts to
// it, fills the form with SubmitValue, then saves, deletes or cancels inside a transaction that
// the fixture opens and ends. Settings made on gf are shared by the forms of a test and outlast
// each of them.
class DbCallSales : public EntryServerTest {
protected:
    void CreateTables() override
    {
        // The base tables are still needed here: the tests that use MakeForm save "sinv" records
        // into t and g, not into the sales tables.
        EntryServerTest::CreateTables();
        // SalesForm and StoreMappedTarget both write a structure through the provider, so the
        // definition tables have to exist before either is called. Pg picks the statements for the
        // server under test.
        for (const QString& sql : DefinitionTableStatements(Pg))
            DbAdmin->Exec(sql);
        // Num() and Stamp() supply the server's own type names, so one statement text serves both
        // servers. A length or precision is appended to the number type, as in (16) or (12,2).
        const QString n = Num(), stamp = Stamp();
        // Columns shared by salehdr and rcpthdr. The text has no comma at either end, so each
        // statement that splices it in must supply both.
        const QString common = " sourceid " + n + "(16), mapname varchar(20), cancel varchar(1), cancelremarks "
                               "varchar(100), createdon " + stamp + " null, createdby varchar(50), modifiedon " + stamp
                               + " null, username varchar(50)";
        DbAdmin->Exec("create table salehdr (salehdrid " + n + "(16)," + common + ", custname varchar(40), region " + n
                      + "(4), ordno varchar(20), orddate " + stamp + " null, total " + n + "(12,2), deladdr "
                      + (Pg ? "text" : "longtext") + ", amount " + n + "(12,2), status varchar(10))");
        // salehdrid ties an item row to its header and saledtlrow holds its place in the grid; the
        // save test finds the third item by that number.
        DbAdmin->Exec("create table saledtl (saledtlid " + n + "(16), salehdrid " + n + "(16), saledtlrow " + n
                      + "(5), item varchar(20), qty " + n + "(10,3), rate " + n + "(10,2))");
        DbAdmin->Exec("create table salebat (salebatid " + n + "(16), salehdrid " + n + "(16), salebatrow " + n
                      + "(5), parentrecordid " + n + "(16), batch varchar(15), bqty " + n + "(10,3))");
        DbAdmin->Exec("create table rcpthdr (rcpthdrid " + n + "(16)," + common + ", rcust varchar(40), ramt " + n
                      + "(12,2))");
        DbAdmin->Exec("create table customer (name varchar(40), region " + n + "(4))");
        DbAdmin->Exec("create table stockt (stocktid " + n + "(16), item varchar(20), balqty " + n + "(12,3))");
        // The QString around the conditional is required: without it the expression would add a
        // string literal to a char pointer, which does not compile.
        DbAdmin->Exec("create table saleshistory (recordid " + n + "(16), modno varchar(10), transdeleted varchar(1), "
                      "changedvalue " + QString(Pg ? "text" : "longtext") + ", blobno " + n + "(5), modifieddate "
                      + stamp + " null, username varchar(50), fieldname varchar(30), frameno " + n + "(5), parentrow "
                      + n + "(5), tablerecid " + n + "(16), idvalue " + n + "(16), oldidvalue " + n + "(16), rowno " + n
                      + "(5), newvalue varchar(40), oldvalue varchar(40), delflag varchar(1), newtrans varchar(1), "
                        "canceltrans varchar(1), cancelremarks varchar(100))");
    }

    // The sales form, its genmap target stored in the definition store. Without the save control,
    // the fixture's a4 (TOTAL) is removed: its TOTAL is a number, never the "T" a save needs.
    std::unique_ptr<TDbCall> SalesForm(bool saveControl = false)
    {
        gf->StartPath = Home() + QLatin1Char('/');
        gf->AppName = QStringLiteral("app");
        gf->connectionname = Session->Connection->ConnectionName;
        // This directory lies under the same home and application name that gf has just been
        // given, so the path here and the two settings must change together.
        QDir().mkpath(HomePath(QStringLiteral("Structures/app")));
        Provider->SetStructure("tstructs", "recpt", "Receipt", StructureFixture("recpt"), false);
        auto f = std::make_unique<TDbCall>();
        // The form gets plain pointers, and the fixture keeps ownership of the provider and the
        // session. Both must outlive every form made here.
        f->qvprovider = Provider.get();
        f->Dbm = Session.get();
        f->sxml = StructureFixture("sales");
        // The control is taken out of the document before Settransid, because the form's structure
        // is built from sxml and a later removal would come too late.
        if (!saveControl) {
            const TXMLNode props = f->sxml->DocumentElement().ChildNodes().FindNode("sales");
            const TXMLNode a4 = props.ChildNodes().FindNode("a4");
            props.ChildNodes().Remove(a4);
        }
        // Comes last, after the provider, session and document are in place. The structure is
        // ready once it returns: the first test reads structdef->PrimaryTable straight away.
        f->Settransid("sales");
        return f;
    }

    // A header with the given customer and three item rows.
    static void SubmitOrder(TDbCall& f, const QString& customer)
    {
        f.SubmitValue("CUSTNAME", customer, "", 0, 0, 0);
        // REGION and amount feed the computed TOTAL, which is not submitted: 0 + 30 gives the 30
        // that the tests look for.
        f.SubmitValue("REGION", "0", "", 0, 0, 0);
        f.SubmitValue("ORDNO", "SO1", "", 0, 0, 0);
        f.SubmitValue("ORDDATE", DisplayDate("01/02/2026"), "", 0, 0, 0);
        f.SubmitValue("DELADDR", "Main street 1", "", 0, 0, 0);
        f.SubmitValue("amount", "30", "", 0, 0, 0);
        f.SubmitValue("STATUS", "Open", "", 0, 0, 0);
        // The row arguments stay 0; submitting ITEM again is what starts the next grid row. The
        // three fields of a row must therefore stay together and in this order, giving it1/1,
        // it2/2 and it3/3 at rate 10.
        for (int r = 1; r <= 3; ++r) {
            f.SubmitValue("ITEM", "it" + QString::number(r), "", 0, 0, 0);
            f.SubmitValue("QTY", QString::number(r), "", 0, 0, 0);
            f.SubmitValue("RATE", "10", "", 0, 0, 0);
        }
    }
    int Rows(const QString& table) { return DbAdmin->Scalar("select count(*) from " + table).toInt(); }

    // A genmap target "tgt" on table tt in the definition store, whose master-detail map adds its
    // total to the stock of the item master row its docref names.
    void StoreMappedTarget()
    {
        gf->StartPath = Home() + QLatin1Char('/');
        gf->AppName = QStringLiteral("app");
        gf->connectionname = Session->Connection->ConnectionName;
        QDir().mkpath(HomePath(QStringLiteral("Structures/app")));
        const QString n = Num();
        DbAdmin->Exec("create table tt (ttid " + n + "(16), sourceid " + n + "(16), mapname varchar(20), cancel "
                      "varchar(1), cancelremarks varchar(100), username varchar(50), modifiedon " + Stamp()
                      + " null, docref varchar(30), total " + n + "(10,2))");
        // The map finds the itemmaster row whose itemcode equals docref and adds total to its
        // stock. With docref D1 and total 12.5, a stock of 0 becomes 12.5. The tests insert that
        // master row before they save.
        const QString target = "<tgt name=\"tgt\"><tgt cat=\"tstruct\"><a1>tgt</a1></tgt>" + Dc(1, "<a5>tt</a5>")
                               + Field("docref", "<a12>True</a12>") + Field("total", "<a12>True</a12><a3>Numeric</a3>")
                               + "<md1 cat=\"mdmap\"><a1>md1</a1><a3>item</a3><a4>stock</a4><a5>total</a5><a6>itemcode"
                                 "</a6><a7>docref</a7><a8>itemmaster</a8><a9>Add</a9><a14>2</a14><a16>False</a16></md1></tgt>";
        Provider->SetStructure("tstructs", "tgt", "Target", LoadXMLData(target), false);
    }
};

// The genmap posting "sinv" into "tgt": docno becomes the target's docref, amt its total.
const char* const MappedGenMap = "<gm1 cat=\"genmap\"><a1>gm1</a1><a3>tgt</a3><a4>dc1</a4><a6>True</a6><a8>"
                                 "<docref type=\"field\">docno</docref><total type=\"field\">amt</total></a8></gm1>";

// Two refused saves come before the good one on the same tables, so the final count of one header
// also proves that neither refusal left a row behind.
TEST_P(DbCallSales, AHeaderWithThreeRowsIsSavedAndAnInvalidOneWritesNothing)
{
    auto f = SalesForm();
    ASSERT_EQ(f->structdef->PrimaryTable.toLower(), "salehdr");
    SubmitOrder(*f, "");
    // A validation refusal comes back as the returned message with ErrorStr set, and
    // SaveThroughCaller rolls back on that without throwing.
    EXPECT_EQ(SaveThroughCaller(*f), "Customer cannot be left empty");
    EXPECT_EQ(Rows("salehdr"), 0);
    EXPECT_EQ(Rows("saledtl"), 0);

    // The fixture's save control: TOTAL must hold "T", so its 30 is the refusal.
    auto c = SalesForm(true);
    SubmitOrder(*c, "Acme");
    // Unlike the empty customer, the save control refuses by exception. SaveThroughCaller rolls
    // back and rethrows, so the message has to be caught here.
    try {
        SaveThroughCaller(*c);
        ADD_FAILURE() << "the save control let the save through";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "30");
    }
    EXPECT_EQ(Rows("salehdr"), 0) << "the caller's rollback leaves no row";

    auto g = SalesForm();
    SubmitOrder(*g, "Acme");
    SaveThroughCaller(*g);
    ASSERT_EQ(g->ErrorStr, "");
    EXPECT_EQ(Rows("salehdr"), 1);
    EXPECT_EQ(DbAdmin->Scalar("select custname from salehdr"), "Acme");
    EXPECT_EQ(DbAdmin->Scalar("select total from salehdr").toDouble(), 30) << "computed from REGION + amount";
    EXPECT_EQ(Rows("saledtl"), 3);
    EXPECT_EQ(DbAdmin->Scalar("select item from saledtl where saledtlrow = 3"), "it3");
    // A form has no poster until one is made, so this check guards the dereference that follows.
    ASSERT_TRUE(g->ProvideLink);
    EXPECT_EQ(g->ProvideLink->StoreDataList.size(), 1u) << "the target read from the definition store";
}

TEST_P(DbCallSales, AGenMapTargetUpdatesItsMasterAndTakesItBackOnDelete)
{
    StoreMappedTarget();
    DbAdmin->Exec("insert into itemmaster (itemmasterid, itemcode, stock, hi) values (1, 'D1', 0, 0)");
    auto f = MakeForm(MappedGenMap);
    // Submit's defaults drive the figures: docno D1 becomes docref and amt 12.5 becomes total, so
    // the stock goes from 0 to 12.5.
    Submit(*f, {"a"});
    SaveThroughCaller(*f);
    ASSERT_EQ(f->ErrorStr, "");
    ASSERT_EQ(Count("tt", "docref='D1'"), "1");
    EXPECT_EQ(DbAdmin->Scalar("select stock from itemmaster where itemcode='D1'").toDouble(), 12.5)
        << "the posted document adds its total to its master";

    // The delete runs on a new form with no values submitted, so the record id alone must be
    // enough to find the target document and reverse it: 12.5 - 12.5 = 0.
    auto d = MakeForm(MappedGenMap);
    InTransaction([&] { d->DeleteData(f->LastSavedId); });
    EXPECT_EQ(Count("tt"), "0");
    EXPECT_EQ(DbAdmin->Scalar("select stock from itemmaster where itemcode='D1'").toDouble(), 0)
        << "the removed document takes its share back";
}

// A cancelled record's genmap documents are cancelled with the remarks of that cancel, by either
// road, also when the form cancelled another record before.
TEST_P(DbCallSales, GenMapDocumentsAreCancelledWithTheCancelsOwnRemarks)
{
    StoreMappedTarget();
    DbAdmin->Exec("insert into itemmaster (itemmasterid, itemcode, stock, hi) values (1, 'D1', 0, 0)");
    DbAdmin->Exec("insert into itemmaster (itemmasterid, itemcode, stock, hi) values (2, 'D2', 0, 0)");
    DbAdmin->Exec("insert into itemmaster (itemmasterid, itemcode, stock, hi) values (3, 'D3', 0, 0)");
    // Ids are gathered in docno order, so ids[0] is D1, ids[1] is D2 and ids[2] is D3 in the
    // cancels below.
    QList<double> ids;
    for (const char* docno : {"D1", "D2", "D3"}) {
        auto f = MakeForm(MappedGenMap);
        Submit(*f, {"a"}, docno);
        SaveThroughCaller(*f);
        ASSERT_EQ(f->ErrorStr, "");
        ids << f->LastSavedId;
    }
    // One form cancels two records in a row. If the remarks of the first cancel were kept for the
    // second, D2's target would read "wrong party" instead of "duplicate".
    auto c = MakeForm(MappedGenMap);
    InTransaction([&] { c->CancelTransaction(ids[0], "wrong party"); });
    InTransaction([&] { c->CancelTransaction(ids[1], "duplicate"); });
    // The other road makes the poster and loads the record itself before calling CancelData. Load
    // and cancel run in separate transactions, so the form has to carry the loaded record from one
    // to the other.
    auto d = MakeForm(MappedGenMap);
    d->CreateMapObjects();
    InTransaction([&] { d->LoadData(ids[2]); });
    InTransaction([&] { d->CancelData(ids[2], "late"); });
    EXPECT_EQ(DbAdmin->Scalar("select cancelremarks from t where docno = 'D2'"), "duplicate");
    const QList<QStringList> expected{{"D1", "T", "wrong party"}, {"D2", "T", "duplicate"}, {"D3", "T", "late"}};
    // Sorting by docref fixes the row order, which the comparison with the expected list depends
    // on.
    EXPECT_EQ(SelectRows(*Session, "select docref, cancel, cancelremarks from tt order by docref"), expected);
}

TEST_P(DbCallSales, TheGenMapPosterWorksOnTheTargetsValidatorAndTheFormsSqlPost)
{
    StoreMappedTarget();
    DbAdmin->Exec("insert into itemmaster (itemmasterid, itemcode, stock, hi) values (1, 'D1', 0, 0)");
    auto f = MakeForm(MappedGenMap);
    // Registered before CreateMapObjects, which takes the list over from the parser. "Batch,Items"
    // becomes ",batch,items,": lower case with a comma at both ends, so a search for ",batch," can
    // only match a whole name.
    f->Parser->RegisterVar("showsubform", u'c', "Batch,Items");
    f->CreateMapObjects();
    EXPECT_EQ(f->ProvideLink->ShowSubForm, ",batch,items,");
    EXPECT_EQ(f->ProvideLink->WorkFlow, "approve") << "no workflow: genmaps post at once";
    TValidate* const main = f->Validate;
    TValidate* during = nullptr;
    TStoreData* target = nullptr;
    // The poster's own handler is kept and called first, since assigning a new one replaces it.
    // The save must go on using the poster made above; with a new one this hook would not run and
    // during would stay null.
    const auto before = f->ProvideLink->BeforeEventProc;
    f->ProvideLink->BeforeEventProc = [&](TStoreData& t) {
        before(t);
        during = f->Validate;
        target = &t;
    };
    Submit(*f, {"a"});
    SaveThroughCaller(*f);
    ASSERT_EQ(f->ErrorStr, "");
    ASSERT_EQ(Count("tt", "docref='D1'"), "1");
    ASSERT_NE(during, nullptr);
    EXPECT_NE(during, main);
    // Both pointers were noted during the save and are used after it, so the target's validator
    // must still exist once the save has returned.
    EXPECT_EQ(during->StoreData(), target);
    EXPECT_EQ(during->sdef->Transid, "tgt");
    EXPECT_EQ(f->Validate, main) << "back on the form's own validator after the post";

    // A target script's sqlpost is the form's: a blank statement does nothing, and without a
    // data import the failure names the target.
    EXPECT_EQ(f->ProvideLink->SqlPost(" ", "tgt", "", "", ""), "");
    // The returned text only marks the failure by its prefix; the message that names the target is
    // left in gf->ErrorInActionExecution.
    EXPECT_TRUE(f->ProvideLink->SqlPost("select 1", "tgt", "", "", "").startsWith("@error*"));
    EXPECT_TRUE(gf->ErrorInActionExecution.contains(" in tgt tstruct")) << gf->ErrorInActionExecution.toStdString();
}

TEST_P(DbCallSales, WithPostAutoNumbersCollectedDuringTheSaveAreDrawnAfterTheMaps)
{
    StoreMappedTarget();
    DbAdmin->Exec("insert into itemmaster (itemmasterid, itemcode, stock, hi) values (1, 'D1', 0, 0)");
    DbAdmin->Exec("insert into sequence values (1, 'INV/', 'sinv', 'docno', 'T', 'invoices', 41, '', 4)");
    gf->AutoGenData = std::make_unique<TAutoGenList>();
    // The first pass notes a number with PostAutoGen off and docno stays D1. The second has it on,
    // and the noted number replaces the submitted D2.
    for (const bool postAuto : {false, true}) {
        gf->PostAutoGen = postAuto;
        auto f = MakeForm(MappedGenMap);
        // The store has to keep its values after the save, because docno is compared there as well
        // as in the table.
        f->ClearFields = false;
        f->CreateMapObjects();
        // A number noted while the genmaps post, as a target's numbering would note it.
        const auto before = f->ProvideLink->BeforeEventProc;
        f->ProvideLink->BeforeEventProc = [&](TStoreData& t) {
            before(t);
            auto a = std::make_unique<TAutoGenRec>();
            a->Transid = QStringLiteral("sinv");
            a->FieldName = QStringLiteral("docno");
            a->Prefix = QStringLiteral("INV/");
            a->TableName = QStringLiteral("t");
            // The hook runs while the genmaps post, when the header already has its id. That id is
            // what leads the later draw back to the saved row.
            a->RecordId = f->StoreData->LastSavedRecordId;
            a->Rowno = 1;
            a->Active = true;
            gf->AutoGenData->push_back(std::move(a));
        };
        Submit(*f, {"a"}, postAuto ? "D2" : "D1");
        SaveThroughCaller(*f);
        ASSERT_EQ(f->ErrorStr, "");
        const QString saved = DbAdmin->Scalar("select docno from t where tid=" + Id(f->LastSavedId));
        EXPECT_EQ(saved, postAuto ? "INV/0041" : "D1") << postAuto;
        EXPECT_EQ(f->StoreData->GetFieldValue("docno", 1), saved);
    }
    // One number was drawn over both passes: 41 was used, padded to four digits as INV/0041, and
    // the counter moved to 42. Drawing the first pass's note as well would have given 43.
    EXPECT_EQ(DbAdmin->Scalar("select lastno from sequence").toDouble(), 42);
    // gf outlives the forms of the loop, so the switch and the list are put back by hand.
    gf->PostAutoGen = false;
    gf->AutoGenData.reset();
}

// The parameter chooses the server, so each test of the suite runs once on PostgreSQL and once on
// the MySQL-type server.
INSTANTIATE_TEST_SUITE_P(Servers, DbCallSales, ::testing::Values("PG", "MY"));

} // namespace
