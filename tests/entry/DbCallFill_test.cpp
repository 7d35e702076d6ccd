// Fill grids of the data-entry form: one row per group of a source frame, and rows from an SQL
// result on both test servers.
#include "EntryServerTest.h"

namespace {

// A third grid frame the fills write into; its fields are not stored.
QString FillFrame()
{
    return Dc(3, "<a5>s</a5><a6>True</a6>") + Field("gname", "<a9>True</a9><a15>True</a15><a6>accept</a6>")
           + Field("gqty", "<a3>Numeric</a3><a9>True</a9><a15>True</a15><a6>accept</a6>")
           + Field("gnote", "<a9>True</a9><a15>True</a15><a6>accept</a6>");
}

using DbCallFill = EntryServerTest;

TEST_P(DbCallFill, OneRowPerGroupWithTheSumsOfNumericFields)
{
    auto f = MakeForm(FillFrame());
    f->SubmitValue("docno", "D1", "", 0, 0, 0);
    for (const char* item : {"A", "B", "A"})
        f->SubmitValue("item", item, "", 0, 0, 0);
    for (const char* qty : {"1", "2", "3"})
        f->SubmitValue("qty", qty, "", 0, 0, 0);
    f->FillValues("", "gname=item,gqty=qty,gnote=docno", "item", 2);
    TStoreData& s = *f->StoreData;
    EXPECT_EQ(s.RowCount(3), 2);
    EXPECT_EQ(s.GetFieldValue("gname", 1), "A");
    EXPECT_EQ(s.GetFieldValue("gqty", 1), "4");
    EXPECT_EQ(s.GetFieldValue("gname", 2), "B");
    EXPECT_EQ(s.GetFieldValue("gqty", 2), "2");
    EXPECT_EQ(s.GetFieldValue("gnote", 1), "") << "a text field other than the group field stays empty";
}

TEST_P(DbCallFill, RowsFromAnSqlResultWithParametersFromTheForm)
{
    auto f = MakeForm(FillFrame());
    Submit(*f, {"x", "y", "z"});
    SaveThroughCaller(*f);
    ASSERT_EQ(f->ErrorStr, "");
    auto g = MakeForm(FillFrame());
    g->SubmitValue("docno", "D1", "", 0, 0, 0);
    g->FillValues("select item, qty from g where tid = (select tid from t where docno = :docno) order by grow",
                  "gname=item,gqty=qty", "", 0);
    TStoreData& s = *g->StoreData;
    EXPECT_EQ(s.RowCount(3), 3);
    EXPECT_EQ(s.GetFieldValue("gname", 3), "z");
    EXPECT_EQ(s.GetFieldValue("gqty", 2).toDouble(), 2);
    g->InitGrid(3);
    EXPECT_EQ(g->StoreData->RowCount(3), 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, DbCallFill, ::testing::Values("PG", "MY"));

} // namespace
