// Pop-up frames of the data-entry form: the parent values of a grid row and the pop-up rows that
// belong to it.
#include "EntryServerTest.h"

#include "uStructDef.h"

namespace {

// Frame 3 pops up from the grid frame 2, bound by qty; its sub3_qty holds the parent's value.
QString PopupFrame()
{
    return Dc(3, "<a5>s</a5><a6>True</a6><a9 pop=\"t\"><a19>dc2</a19><a20>qty</a20></a9>")
           + Field("sub3_qty", "<a3>Numeric</a3><a5>2</a5><a9>True</a9><a15>True</a15><a6>accept</a6>")
           + Field("bno", "<a9>True</a9><a15>True</a15><a6>accept</a6>")
           + Field("bqty", "<a3>Numeric</a3><a9>True</a9><a15>True</a15><a6>accept</a6>");
}

class DbCallPopup : public EntryServerTest {
protected:
    // A parent quantity 5 is found in the pop-up rows typed 5.00 and 5, not in 7.
    void CheckParentRows()
    {
        auto f = MakeForm(PopupFrame());
        ASSERT_EQ(f->structdef->popgrids.size(), 1u);
        f->SubmitValue("item", "a", "", 0, 0, 0);
        f->SubmitValue("qty", "5", "", 0, 0, 0);
        f->SubmitValue("item", "b", "", 0, 0, 0);
        f->SubmitValue("qty", "7", "", 0, 0, 0);
        const char* rows[][3] = {{"5.00", "b1", "2"}, {"7", "b2", "3"}, {"5", "b3", "4"}};
        for (const auto& r : rows) {
            f->SubmitValue("sub3_qty", DisplayDecimal(r[0]), "", 0, 0, 0); // typed as the display writes it
            f->SubmitValue("bno", r[1], "", 0, 0, 0);
            f->SubmitValue("bqty", r[2], "", 0, 0, 0);
        }
        TStringList parents;
        f->GetParentValue(0, 1, &parents);
        ASSERT_EQ(parents.Count(), 1);
        EXPECT_EQ(parents[0], "sub3_qty=" + DisplayDecimal("5.00"));
        EXPECT_EQ(f->GetActualRows(0, &parents), "1,3") << "5 and 5.00 are the same parent";
        TStringList none;
        EXPECT_EQ(f->GetActualRows(0, &none), "");
        EXPECT_EQ(f->GetSubValue("bno", 2, 1), "b3");
        EXPECT_EQ(f->GetSubValue("bno", 3, 1), "");
        EXPECT_EQ(f->GetSubRow("bqty", "4", 1), 3);
        EXPECT_EQ(f->GetSubRow("bqty", "3", 1), -1);
        EXPECT_EQ(f->OnGetSubTotal("bqty", 1), 6);
        EXPECT_EQ(f->OnGetSubTotal("qty", 1), 0) << "a field outside pop-up frames has no sub-total";
        EXPECT_EQ(f->OnGetSubDelimitedStr("bno", "", "", 1), "b1,b3");
        EXPECT_EQ(f->OnGetSubDelimitedStr("bno", ";", "T", 1), "'b1';'b3'");
    }
};

TEST_P(DbCallPopup, RowsOfAParentAreFoundByNumberWhateverTheDecimals)
{
    CheckParentRows();
}

// The padded parent value is read back with the display's settings: under a display writing a
// decimal comma it is written with one.
TEST_P(DbCallPopup, RowsOfAParentAreFoundUnderADecimalComma)
{
    TScopedDotGroupSeparator comma(*gf);
    CheckParentRows();
}

TEST(DbCallPadDecimals, ValuesArePaddedToTheFieldsDecimals)
{
    TFld two;
    two.Dec = 2;
    TFld none;
    const struct {
        const TFld* fld;
        const char *in, *out;
    } cases[] = {{&two, "5", "5.00"}, {&two, "5.1", "5.10"}, {&two, "5.125", "5.125"}, {&two, " ", "0.00"},
                 {&none, " 7 ", "7"}, {&none, "", "0"}};
    // Written with the display's decimal mark.
    for (const auto& c : cases)
        EXPECT_EQ(TDbCall::PadDecimals(*c.fld, DisplayDecimal(c.in)), DisplayDecimal(c.out)) << c.in;
}

INSTANTIATE_TEST_SUITE_P(Servers, DbCallPopup, ::testing::Values("PG", "MY"));

} // namespace
