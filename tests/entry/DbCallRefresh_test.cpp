// Fills a host drives (FillGrid, DoMultiSelectFillGrid, DoFillgrid from SQL), the pop grids a
// fill opens, the refresh of dependent fields and frames, the check of a grid frame and the
// fill on load, on both test servers.
#include "EntryServerTest.h"

#include "ClientDataSet.h"

namespace {

// Frame 3, a grid the fills write into (nothing stored): a name, a quantity, a line value computed
// from it and a code that refers to another record; frame 4 pops up from frame 3 at gbtn, bound
// by gname, its rows always rebuilt from the batches of that name.
QString FillFrames()
{
    // The pop-up SQL names the parent field as its parameter :gname, and sub4_gname keeps that
    // parent value in the frame 4 rows. The fields belong to the Dc call they follow, so their
    // place in this chain decides their frame.
    return Dc(3, "<a5>s</a5><a6>True</a6>") + Field("gname", "<a9>True</a9><a15>True</a15><a6>accept</a6>")
           + Field("gqty", "<a3>Numeric</a3><a9>True</a9><a15>True</a15><a6>accept</a6>")
           + Field("gline", "<a3>Numeric</a3><a9>True</a9><a15>True</a15><a6>calculate</a6><a13>gqty*2</a13>")
           + Field("gcode", "<a9>True</a9><a15>True</a15><a6>accept</a6><a17>True</a17>")
           + Field("gbtn", "<a9>True</a9><a15>True</a15><a6>accept</a6>")
           + Field("dc3_image", "<a9>True</a9><a15>True</a15><a6>accept</a6>")
           + Dc(4, "<a5>b</a5><a6>True</a6><a9 pop=\"t\"><a19>dc3</a19><a20>gname</a20><a21>gbtn</a21>"
                   "<a24 firm=\"t\"><l>select bno, bqty from batches where bname = :gname order by bno</l></a24></a9>")
           + Field("sub4_gname", "<a9>True</a9><a15>True</a15><a6>accept</a6>")
           + Field("bno", "<a9>True</a9><a15>True</a15><a6>accept</a6>")
           + Field("bqty", "<a3>Numeric</a3><a9>True</a9><a15>True</a15><a6>accept</a6>");
}

// Adds the source tables and two helpers to the entry fixture. The fills are built in code and
// attached to a form's structure after it is made, so each test chooses its own map, SQL and row
// mode.
class DbCallRefresh : public EntryServerTest {
protected:
    void CreateTables() override
    {
        // The base tables come first, because the forms of these tests still use the ordinary
        // entry frames 1 and 2.
        EntryServerTest::CreateTables();
        const QString n = Num();
        DbAdmin->Exec("create table src (name varchar(20), qty " + n + "(10,2), code varchar(10), code__id " + n
                      + "(16))");
        // The rows differ on purpose: p has an id and two batches, q has id 0 and no batch, r has
        // an id and one batch.
        DbAdmin->Exec("insert into src values ('p', 1, 'c1', 501)");
        DbAdmin->Exec("insert into src values ('q', 2, 'c2', 0)");
        DbAdmin->Exec("insert into src values ('r', 3, 'c3', 503)");
        DbAdmin->Exec("create table batches (bname varchar(20), bno varchar(10), bqty " + n + "(10,2))");
        DbAdmin->Exec("insert into batches values ('p', 'b1', 4)");
        DbAdmin->Exec("insert into batches values ('p', 'b2', 5)");
        DbAdmin->Exec("insert into batches values ('r', 'b3', 6)");
    }

    // A fill grid into frame 3 over the given map, from SQL when given, else from frame sframe.
    TFg* AddFill(TDbCall& f, const QString& map, const QString& sql, int addRows, int sframe = 0)
    {
        // The structure becomes the owner of the fill. The returned pointer is for use by the test
        // and stays valid only as long as the structure keeps the fill.
        auto fg = std::make_unique<TFg>();
        fg->name = QStringLiteral("Fill Names");
        fg->fname = QStringLiteral("fgnames");
        fg->TargetFrame = 3;
        fg->SourceFrame = sframe;
        // The modes used here are 1 to add when the grid is empty, 2 to clear it and add, and 3 to
        // append.
        fg->AddRows = addRows;
        fg->Map = std::make_unique<TStringList>();
        // Each pair reads target=source: the field of frame 3 on the left, the column or source
        // field on the right.
        fg->Map->SetCommaText(map);
        // Without SQL the query stays null, and the fill has to take its rows from the source
        // frame or from nodes handed to it.
        if (!sql.isEmpty()) {
            fg->q.reset(Session->GetXDS(nullptr));
            fg->q->SetBuffered(true);
            fg->q->CDS->SetCommandText(sql);
        }
        f.structdef->fgs.push_back(std::move(fg));
        // The local pointer is empty after the move, so the address is read back from the list.
        return f.structdef->fgs.back().get();
    }

    // Collects a field from row 1 to the frame's last row, so a comparison checks the number of
    // rows and their order along with the values.
    static QStringList Column(TStoreData& s, const QString& field, int frame)
    {
        QStringList out;
        for (int r = 1; r <= s.GetRowCount(frame); ++r)
            out << s.GetFieldValue(field, r);
        return out;
    }
};

// The code__id column supplies the id of the code column beside it. The sort by name fixes which
// source row lands in which grid row.
const char* kSrc = "select name, qty, code, code__id from src order by name";

// Follows one fill through all its effects: mapped columns are stored, ids are taken over, the
// unmapped gline is computed, and the pop-up frame is filled for each new row.
TEST_P(DbCallRefresh, FillGridFromSqlMapsColumnsTakesIdsAndPopsTheBoundFrame)
{
    auto f = MakeForm(FillFrames());
    TFg* fg = AddFill(*f, "gname=name,gqty=qty,gcode=code", kSrc, 1);
    f->FillGrid(fg);
    TStoreData& s = *f->StoreData;
    EXPECT_EQ(Column(s, "gname", 3), QStringList({"p", "q", "r"}));
    EXPECT_EQ(Column(s, "gline", 3), QStringList({"2", "4", "6"})) << "an unmapped field is computed per row";
    EXPECT_EQ(s.GetFieldRec("gcode", 1)->IdValue, 501);
    EXPECT_EQ(s.GetFieldRec("gcode", 3)->IdValue, 503);
    EXPECT_EQ(s.GetFieldRec("gcode", 2)->IdValue, 0) << "an id of 0 leaves the field to be recomputed";
    // The pop grid pops at gbtn: each row's batches, bound to their parent row.
    EXPECT_EQ(f->PopAtThisField(f->structdef->GetField("gbtn")), 4);
    EXPECT_EQ(f->PopAtThisField(f->structdef->GetField("gname")), -1);
    // Frame 4 holds the batches of all parents in one run of rows: b1 and b2 belong to parent row
    // 1, b3 to parent row 3.
    EXPECT_EQ(Column(s, "bno", 4), QStringList({"b1", "b2", "b3"}));
    // The second argument counts within the parent's own rows and the third is the parent row, so
    // 2, 1 means the second batch of p.
    EXPECT_EQ(f->GetSubValue("bno", 2, 1), "b2");
    EXPECT_EQ(f->GetSubValue("bno", 1, 3), "b3");
    EXPECT_EQ(f->GetSubValue("bno", 1, 2), "") << "q has no batches";
    EXPECT_TRUE(f->structdef->FrameOfNo(4)->HasDataRows);
    // The map has no image field, so the flag must stay down.
    EXPECT_FALSE(f->dc_image_fillgrid);
}

// Every mode brings in the same three source rows, so the final row count shows how many of the
// old rows were kept.
TEST_P(DbCallRefresh, DoFillgridModesDecideTheStartRow)
{
    // Rows already in frame 3: five, one invalid (empty mapped name) or three valid ones.
    const struct {
        // The last two numbers are the start row and the number of rows filled. They are -1 in the
        // modes that do not append.
        int addRows, existing;
        bool firstEmpty;
        int expectRows, activerow, recordCount;
    } cases[] = {
        {2, 5, false, 3, -1, -1}, // initialise and add: none of the five stays
        {1, 5, false, 3, -1, -1}, // add when empty deletes them as well
        {3, 1, true, 3, 1, 3},    // append on one invalid row: the row goes, the fill starts at 1
        {3, 3, false, 6, 4, 3},   // append after three rows
    };
    for (const auto& c : cases) {
        auto f = MakeForm(FillFrames());
        AddFill(*f, "gname=name,gqty=qty", kSrc, c.addRows);
        for (int r = 1; r <= c.existing; ++r) {
            // In the third case the mapped name is empty, which makes the only row invalid even
            // though it has a quantity.
            f->StoreData->SubmitValue("gname", r, c.firstEmpty ? "" : "x" + QString::number(r), "", 0, 0, 0);
            f->StoreData->SubmitValue("gqty", r, "9", "", 0, 0, 0);
        }
        // The fill is looked up by its name without regard to case, as it was registered as Fill
        // Names.
        f->DoFillgrid("FILL NAMES");
        TStoreData& s = *f->StoreData;
        EXPECT_EQ(s.RowCount(3), c.expectRows) << c.addRows << "/" << c.existing;
        // The last source row must end up in the last grid row. With three rows kept, the fill
        // starts at 4 and r lands in row 6.
        EXPECT_EQ(s.GetFieldValue("gname", c.expectRows), "r") << c.addRows << "/" << c.existing;
        EXPECT_EQ(f->activerow, c.activerow);
        EXPECT_EQ(f->fg_record_count, c.recordCount);
        EXPECT_EQ(f->fillgrid_targetdc, "dc3");
        EXPECT_EQ(f->act_fgname, "3,fgnames");
    }
}

// A map naming a column that the query does not return is an error, not a fill with empty values.
TEST_P(DbCallRefresh, AMissingMappedColumnRaises)
{
    auto f = MakeForm(FillFrames());
    TFg* fg = AddFill(*f, "gname=nosuch", kSrc, 1);
    EXPECT_THROW(f->FillGrid(fg), EDatabaseError);
}

// The grid rows of frame 2 serve as the source here. Their quantities 1 and 2 become 2 and 4 in
// gline, so computed fields follow in this kind of fill too.
TEST_P(DbCallRefresh, FillGridFromTheSourceFrame)
{
    auto f = MakeForm(FillFrames());
    Submit(*f, {"a", "b"});
    TFg* fg = AddFill(*f, "gname=item,gqty=qty", "", 1, 2);
    f->FillGrid(fg);
    EXPECT_EQ(Column(*f->StoreData, "gname", 3), QStringList({"a", "b"}));
    EXPECT_EQ(Column(*f->StoreData, "gline", 3), QStringList({"2", "4"}));
    // Without SQL and without a source frame nothing happens.
    TFg* none = AddFill(*f, "gname=item", "", 1, 0);
    f->StoreData->depCall = true;
    f->FillGrid(none);
    // The two rows are those of the first fill, neither cleared nor added to.
    EXPECT_EQ(f->StoreData->RowCount(3), 2);
}

// The picked rows come as XML nodes instead of a query. Append starts after the two old rows, and
// mode 1 writes over them from row 1, where DoFillgrid would delete them first.
TEST_P(DbCallRefresh, MultiSelectRowsGoAfterTheGridOrOverItsFirstRows)
{
    // The second row has no id element, and the first writes its column names in mixed case, so
    // the lookup must cope with both.
    const QString picked = "<rows><row><NAME>m</NAME><qty>7</qty><code>k</code><Code__Id>42</Code__Id></row>"
                           "<row><name>n</name><qty>8</qty><code>l</code></row></rows>";
    for (const int addRows : {3, 1}) {
        auto f = MakeForm(FillFrames());
        for (int r = 1; r <= 2; ++r)
            f->StoreData->SubmitValue("gname", r, "old" + QString::number(r), "", 0, 0, 0);
        TFg* fg = AddFill(*f, "gname=name,gqty=qty,gcode=code,dc3_image=code", "", addRows);
        const IXMLDocument doc = LoadXMLData(picked);
        f->DoMultiSelectFillGrid(fg, doc->DocumentElement());
        TStoreData& s = *f->StoreData;
        // With two old rows, append starts at 2 + 1 = 3.
        const int first = addRows == 3 ? 3 : 1;
        EXPECT_EQ(s.GetFieldValue("gname", first), "m") << "mixed-case column names are found";
        EXPECT_EQ(s.GetFieldValue("gname", first + 1), "n");
        // Computed from the picked quantity, 7 * 2.
        EXPECT_EQ(s.GetFieldValue("gline", first), "14");
        EXPECT_EQ(s.GetFieldRec("gcode", first)->IdValue, 42);
        EXPECT_TRUE(f->dc_image_fillgrid) << "a value went into the frame's image field";
        if (addRows != 3) {
            EXPECT_EQ(s.RowCount(3), 2) << "picked rows overwrite rows 1 and 2";
        }
    }
    // A column missing from the row node gives an empty string and no exception.
    EXPECT_EQ(TDbCall::GetRowNodeValue(LoadXMLData(QStringLiteral("<r><A>1</A></r>"))->DocumentElement(), "b"), "");
}

// RefreshGridDependents gathers the dependents of a whole frame and sorts them, while
// RefreshGridRowDependents works from one field and keeps the order given. Both leave their result
// in GridDependentFields.
TEST_P(DbCallRefresh, DependentsOfAFrameInDisplayOrder)
{
    // Fields of frame 3 whose dependents are two fields of frame 1 (orders 5 and 3, given in that
    // order), a pop-up field and a field of their own frame.
    auto f = MakeForm(FillFrames());
    TStructDef& d = *f->structdef;
    d.GetField("docno")->orderno = 3;
    d.GetField("amt")->orderno = 5;
    TFld* gqty = d.GetField("gqty");
    gqty->Dependents = std::make_unique<TStringList>();
    gqty->Dependents->SetCommaText("amt,bqty,gline,docno");
    // One letter for each dependent, in the same order: amt and bqty are f, gline is g, docno is
    // d.
    gqty->DependentTypes = "ffgd";
    f->RefreshGridDependents(d.FrameOfNo(3));
    // docno with order 3 comes before amt with order 5, although the list names amt first. gline
    // is left out because it lies in the frame being refreshed.
    EXPECT_EQ(f->GridDependentFields, "docno,amt,bqty");
    // Cleared between calls so that each check sees the names added by one call alone.
    f->GridDependentFields.clear();
    f->RefreshGridRowDependents(nullptr, gqty);
    EXPECT_EQ(f->GridDependentFields, "amt,bqty") << "types d and g are skipped";
    f->GridDependentFields.clear();
    gqty->Dependents->Clear();
    f->RefreshGridDependents(d.FrameOfNo(3));
    EXPECT_EQ(f->GridDependentFields, "");
}

// The quantities go straight into the store, so no gline exists until a refresh makes it. A
// missing index therefore proves that a row was not touched.
TEST_P(DbCallRefresh, RefreshFieldAndFrameRecomputeTheRowsAsked)
{
    auto f = MakeForm(FillFrames());
    TStoreData& s = *f->StoreData;
    for (int r = 1; r <= 3; ++r)
        s.SubmitValue("gqty", r, QString::number(r), "", 0, 0, 0);
    f->RefreshField("gline", -1);
    EXPECT_EQ(s.GetFieldIndex("gline", 1), -1) << "a negative row does nothing";
    f->RefreshField("gline", 2);
    EXPECT_EQ(s.GetFieldValue("gline", 2), "4");
    EXPECT_EQ(s.GetFieldIndex("gline", 1), -1);
    // Row 0 asks for every row of a grid field, including rows 1 and 3 that had no value yet.
    f->RefreshField("gline", 0);
    EXPECT_EQ(Column(s, "gline", 3), QStringList({"2", "4", "6"}));
    f->SubmitValue("amt", "3", "", 0, 0, 0);
    f->RefreshField("dbl", 2);
    EXPECT_EQ(s.GetFieldIndex("dbl", 1), -1) << "a field outside grids only in row 0 or 1";
    f->RefreshField("dbl", 1);
    // Twice the amount of 3 submitted above.
    EXPECT_EQ(s.GetFieldValue("dbl", 1), "6");
    // The frame: every row, every field.
    auto g = MakeForm(FillFrames());
    for (int r = 1; r <= 2; ++r)
        g->StoreData->SubmitValue("gqty", r, QString::number(r * 10), "", 0, 0, 0);
    // Called through the parser's handler, which also checks that the form has connected it to its
    // own frame refresh.
    g->Parser->OnRefreshFrame(3);
    EXPECT_EQ(Column(*g->StoreData, "gline", 3), QStringList({"20", "40"}));
}

// The return value tells whether the frame is a pop-up. A plain grid gives false and keeps its
// HasDataRows flag as it was.
TEST_P(DbCallRefresh, DoPopupOnAFrameWithoutPopGridChangesNothing)
{
    auto f = MakeForm(FillFrames());
    EXPECT_FALSE(f->DoPopup(3, 1));
    EXPECT_FALSE(f->structdef->FrameOfNo(3)->HasDataRows);
    // The parent row must hold its name first, because the batches are selected by that value.
    f->StoreData->SubmitValue("gname", 1, "r", "", 0, 0, 0);
    EXPECT_TRUE(f->DoPopup(4, 1));
    EXPECT_EQ(f->GetSubValue("bno", 1, 1), "b3");
}

// A failed row does not show in the return value, which stays empty. The message is left in
// Validate->ErrorStr, so a caller has to read it there.
TEST_P(DbCallRefresh, ValidateFrameChecksEveryRowAndDropsZeroNumbers)
{
    auto f = MakeForm();
    TStoreData& s = *f->StoreData;
    s.SubmitValue("item", 1, "a", "", 0, 0, 0);
    s.SubmitValue("qty", 1, "0", "", 0, 0, 0);
    s.SubmitValue("item", 2, "b", "", 0, 0, 0);
    s.SubmitValue("qty", 2, "150", "", 0, 0, 0);
    EXPECT_EQ(f->ValidateFrame(2), "");
    EXPECT_EQ(s.GetFieldIndex("qty", 1), -1) << "a numeric 0 leaves the store";
    // The value 150 fails the check but is kept, whereas the 0 of row 1 is removed from the store.
    EXPECT_EQ(s.GetFieldValue("qty", 2), "150");
    EXPECT_EQ(s.GetFieldValue("item", 1), "a");
    EXPECT_EQ(f->Validate->ErrorStr, "Qty is not valid in row 2");
    EXPECT_EQ(f->ValidateFrame(1), "") << "a frame that is no grid is left alone";
}

// No map is needed for this fill: the column aliases in the SQL are the field names, and the frame
// follows from them.
TEST_P(DbCallRefresh, FillOnLoadStoresTheRowsAndListsTheColumns)
{
    auto f = MakeForm(FillFrames());
    QStringList trace;
    gf->DoDebug->Msg = [&](const QString& s) { trace << s; };
    // The SQL reads :want from the parser's variables, so the variable must exist before the fill.
    // With p as the lower limit all three source rows qualify.
    f->Parser->RegisterVar("want", 'c', "p");
    f->Parser->OnFillOnLoad("select name as gname, qty as gqty from src where name >= :want order by name");
    TStoreData& s = *f->StoreData;
    EXPECT_EQ(Column(s, "gname", 3), QStringList({"p", "q", "r"}));
    EXPECT_EQ(f->Validate->FillOnLoadFlds->CommaText(), "gname,gqty");
    EXPECT_TRUE(trace.contains("FillOnLoad completed"));
    trace.clear();
    auto g = MakeForm(FillFrames());
    g->FillOnLoad("select name as gname from src where name = 'none'");
    // An empty result stores nothing at all, yet the completion line is still traced.
    EXPECT_EQ(g->StoreData->FieldList.size(), 0u);
    EXPECT_TRUE(trace.contains("FillOnLoad completed"));
    EXPECT_THROW(g->FillOnLoad("select nosuch from src"), EQvError);
    // The handler holds a reference to the local trace list and is therefore removed before that
    // list goes out of scope.
    gf->DoDebug->Msg = nullptr;
}

// Covers the way of building where the caller picks the fields afterwards. The definition names a
// tree, yet no tree object is made.
TEST_P(DbCallRefresh, FieldByFieldGraphRegistersNothingAndHasNoTree)
{
    TDbCall f;
    f.qvprovider = Provider.get();
    f.Dbm = Session.get();
    f.sxml = LoadXMLData(Definition(EntryElements(), QStringLiteral("<a1>sinv</a1>"), " tree=\"tr\""));
    f.CreateObjects(nullptr, "sinv", "", "", "", "");
    EXPECT_EQ(f.transid(), "sinv");
    EXPECT_FALSE(f.TreeObj);
    EXPECT_EQ(f.structdef->GetField("docno"), nullptr) << "nothing is made before the caller selects fields";
    f.structdef->CreateSelectedFlds("", "", "", "", "", "");
    // The same lookup gave null before the selection call, so the order of the two calls decides
    // whether a field can be had.
    const TFld* docno = f.structdef->GetField("docno");
    ASSERT_NE(docno, nullptr) << "the field is made when first asked for";
    EXPECT_FALSE(docno->EnterFieldProc);
    // The store and the form must share one parser, otherwise values submitted to the store would
    // not be seen by the form's expressions.
    EXPECT_EQ(f.StoreData->Parser, f.Parser.get());
}

INSTANTIATE_TEST_SUITE_P(Servers, DbCallRefresh, ::testing::Values("PG", "MY"));

} // namespace
