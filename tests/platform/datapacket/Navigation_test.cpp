/*
 * Pins down how a client dataset's cursor moves and which Bof, Eof and RecNo values each move
 * leaves, then what closing, reopening and defining fields do. Each test builds its own dataset,
 * mostly through FillIds, and the cursor tests compare all three values after a step through
 * ExpectFlags. The flags depend on the moves made before, so the order of the steps within a test
 * matters.
 */
#include "TestData.h"

#include "Errors.h"

namespace {

using Navigation = DataPacketTest;

// The cursor's state after a step. RecNo counts from 1 and is 0 when there is no row. The flags
// record that a move ran into an end, not that the cursor stands on an end row: with three rows,
// RecNo 3 goes with Eof false after a move exactly onto it and true after a move past it.
struct TFlags {
    bool Bof;
    bool Eof;
    int RecNo;
};

void ExpectFlags(const TClientDataSet& DS, TFlags F, const char* Step)
{
    // A failure is reported at the checks below, which all callers share, so the trace has to name
    // the step.
    SCOPED_TRACE(Step);
    EXPECT_EQ(DS.Bof(), F.Bof);
    EXPECT_EQ(DS.Eof(), F.Eof);
    EXPECT_EQ(DS.RecNo(), F.RecNo);
}

} // namespace

TEST_F(Navigation, EmptyDataSetHasBothFlagsWhateverTheMove)
{
    TClientDataSet DS;
    FillIds(DS, {});
    EXPECT_EQ(DS.State(), dsBrowse);
    EXPECT_EQ(DS.RecordCount(), 0);
    EXPECT_TRUE(DS.IsEmpty());
    ExpectFlags(DS, {true, true, 0}, "open");
    EXPECT_EQ(DS.MoveBy(1), 0);
    ExpectFlags(DS, {true, true, 0}, "next");
    DS.Prior();
    ExpectFlags(DS, {true, true, 0}, "prior");
    DS.Last();
    ExpectFlags(DS, {true, true, 0}, "last");
    DS.First();
    ExpectFlags(DS, {true, true, 0}, "first");
    // With no current row a field reads as null or empty text and does not raise.
    EXPECT_TRUE(DS.FieldByName("id")->IsNull());
    EXPECT_EQ(DS.FieldByName("name")->AsString(), QString());
}

TEST_F(Navigation, OneRowSetsEofAfterNextAndBofAfterPrior)
{
    TClientDataSet DS;
    FillIds(DS, {7});
    ExpectFlags(DS, {true, false, 1}, "open");
    EXPECT_FALSE(DS.IsEmpty());
    // The cursor has nowhere to go, so the distance is 0, yet the attempt sets Eof and clears Bof.
    // That is what ends a forward loop after its only row.
    EXPECT_EQ(DS.MoveBy(1), 0);
    ExpectFlags(DS, {false, true, 1}, "next");
    EXPECT_EQ(DS.FieldByName("id")->AsInteger(), 7);
    DS.Next();
    ExpectFlags(DS, {false, true, 1}, "next again");
    DS.Prior();
    ExpectFlags(DS, {true, false, 1}, "prior");
    DS.Prior();
    ExpectFlags(DS, {true, false, 1}, "prior again");
    DS.Last();
    ExpectFlags(DS, {false, true, 1}, "last");
    DS.First();
    ExpectFlags(DS, {true, false, 1}, "first");
}

TEST_F(Navigation, WalksSeveralRowsBothWays)
{
    TClientDataSet DS;
    FillIds(DS, {1, 2, 3});
    EXPECT_EQ(Ids(DS), (std::vector<int>{1, 2, 3}));
    ExpectFlags(DS, {false, true, 3}, "after the forward walk");

    std::vector<int> Backward;
    // Last sets Eof but not Bof, so the loop body runs for row 3. The Prior made on row 1 stays
    // there and sets Bof, which ends the loop after 1 has been collected.
    for (DS.Last(); !DS.Bof(); DS.Prior())
        Backward.push_back(DS.FieldByName("id")->AsInteger());
    EXPECT_EQ(Backward, (std::vector<int>{3, 2, 1}));
    ExpectFlags(DS, {true, false, 1}, "after the backward walk");

    DS.First();
    DS.Next();
    ExpectFlags(DS, {false, false, 2}, "middle row");
    EXPECT_EQ(DS.FieldByName("name")->AsString(), "n2");
}

TEST_F(Navigation, MoveByStopsAtTheEndsAndReportsTheDistance)
{
    struct Case {
        int StartRecNo;
        int Distance;
        // The signed number of rows really crossed, which can be shorter than Distance: from row 1
        // by 5 over three rows it is 2, and the step that could not be made sets Eof.
        int Moved;
        TFlags After;
    };
    const Case Cases[] = {
        {1, 2, 2, {false, false, 3}},   // exactly onto the last row: not Eof yet
        {1, 5, 2, {false, true, 3}},    // past the end
        {3, -5, -2, {true, false, 1}},  // past the start
        {2, -1, -1, {false, false, 1}}, // exactly onto the first row: not Bof
        {2, 0, 0, {false, false, 2}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(testing::Message() << "from " << C.StartRecNo << " by " << C.Distance);
        // A new dataset for each case keeps the flags of one move out of the next.
        TClientDataSet DS;
        FillIds(DS, {1, 2, 3});
        DS.SetRecNo(C.StartRecNo);
        EXPECT_EQ(DS.MoveBy(C.Distance), C.Moved);
        ExpectFlags(DS, C.After, "after MoveBy");
        EXPECT_EQ(DS.FieldByName("id")->AsInteger(), C.After.RecNo);
    }
}

TEST_F(Navigation, SetRecNoOutsideTheRowsLeavesTheCursor)
{
    TClientDataSet DS;
    FillIds(DS, {1, 2, 3});
    DS.SetRecNo(2);
    // These are the values just below the first row, a negative one and the one just past the last
    // row. They are ignored without an error.
    for (int Bad : {0, -1, 4}) {
        DS.SetRecNo(Bad);
        EXPECT_EQ(DS.RecNo(), 2) << Bad;
    }
    DS.SetRecNo(3);
    EXPECT_EQ(DS.FieldByName("id")->AsInteger(), 3);
}

TEST_F(Navigation, ClosedDataSetRefusesCursorWorkAndReadsNull)
{
    TClientDataSet DS;
    FillIds(DS, {1, 2});
    // The field is fetched while the dataset is open and used after Close, so the field object has
    // to outlive the open state. Reading it then gives null, and writing to it fails for lack of
    // an edit mode, not with the closed message.
    TField* Id = DS.FieldByName("id");
    DS.Close();
    EXPECT_FALSE(DS.Active());
    EXPECT_EQ(DS.State(), dsInactive);
    EXPECT_TRUE(DS.Eof());
    EXPECT_TRUE(DS.Bof());
    EXPECT_TRUE(DS.IsEmpty());
    EXPECT_EQ(DS.RecNo(), 0);
    EXPECT_TRUE(Id->IsNull());
    const char* Closed = "Cannot perform this operation on a closed dataset";
    EXPECT_THROW_MSG(DS.First(), EDatabaseError, Closed);
    EXPECT_THROW_MSG(DS.Next(), EDatabaseError, Closed);
    // RecordCount raises on a closed dataset, whereas RecNo and IsEmpty above still answer.
    EXPECT_THROW_MSG(DS.RecordCount(), EDatabaseError, Closed);
    EXPECT_THROW_MSG(DS.Append(), EDatabaseError, Closed);
    EXPECT_THROW_MSG(DS.Delete(), EDatabaseError, Closed);
    EXPECT_THROW_MSG(DS.AppendRow({1}), EDatabaseError, Closed);
    EXPECT_THROW_MSG(Id->SetAsInteger(1), EDatabaseError, "Dataset not in edit or insert mode");
}

TEST_F(Navigation, CloseDropsTheRowsAndOpenKeepsTheColumns)
{
    TClientDataSet DS;
    FillIds(DS, {1, 2});
    TField* Name = DS.FieldByName("name");
    DS.Close();
    DS.Open();
    EXPECT_EQ(DS.RecordCount(), 0);
    EXPECT_EQ(DS.FieldCount(), 2);
    EXPECT_EQ(DS.FieldByName("NAME"), Name) << "the same field object after reopening";
    DS.SetActive(false);
    DS.SetActive(true);
    EXPECT_TRUE(DS.Active());
}

TEST_F(Navigation, OpenAndCreateDataSetNeedDefinitions)
{
    TClientDataSet DS;
    EXPECT_THROW_MSG(DS.Open(), EDatabaseError, "Missing data provider or data packet");
    EXPECT_THROW_MSG(DS.CreateDataSet(), EDatabaseError,
                     "No fields defined. Cannot create dataset");
    // One definition is enough for Open to build an empty dataset, which is why the CreateDataSet
    // below finds it already open.
    DS.FieldDefs().Add("a", ftInteger);
    DS.Open();
    EXPECT_EQ(DS.FieldCount(), 1);
    EXPECT_THROW_MSG(DS.CreateDataSet(), EDatabaseError,
                     "Cannot perform this operation on an open dataset");
}

TEST_F(Navigation, FieldLookupIgnoresCaseAndNamesTheMissingField)
{
    TClientDataSet DS;
    FillIds(DS, {1});
    EXPECT_EQ(DS.FieldByName("ID"), DS.Fields(0));
    EXPECT_EQ(DS.FindField("Name"), DS.Fields(1));
    EXPECT_EQ(DS.Fields(1)->Index(), 1);
    EXPECT_EQ(DS.Fields(1)->FieldNo(), 2);
    EXPECT_EQ(DS.Fields(1)->Size(), 20);
    // FindField answers a missing name with nullptr, FieldByName with an exception that quotes the
    // name as it was asked for.
    EXPECT_EQ(DS.FindField("missing"), nullptr);
    EXPECT_THROW_MSG(DS.FieldByName("Missing"), EDatabaseError, "Field 'Missing' not found");
    EXPECT_THROW_MSG(DS.Fields(2), EDatabaseError, "List index out of bounds (2)");
    EXPECT_THROW_MSG(DS.Fields(-1), EDatabaseError, "List index out of bounds (-1)");
}

TEST_F(Navigation, FieldDefinitionsRejectDuplicatesIgnoringCase)
{
    TClientDataSet DS;
    DS.FieldDefs().Add("Code", ftString, 10);
    EXPECT_THROW_MSG(DS.FieldDefs().Add("CODE", ftInteger), EDatabaseError,
                     "Duplicate field name 'CODE'");
    // The refused Add must leave the list as it was, with the first definition still found.
    EXPECT_EQ(DS.FieldDefs().Count(), 1);
    EXPECT_EQ(DS.FieldDefs().IndexOf("code"), 0);
    // A rename through Items() is caught when the fields are built.
    DS.FieldDefs().Add("Other", ftInteger);
    DS.FieldDefs()[1].SetName("code");
    EXPECT_THROW_MSG(DS.CreateDataSet(), EDatabaseError, "Duplicate field name 'code'");
    EXPECT_FALSE(DS.Active());
}

TEST_F(Navigation, ControlsCounterIsBalanced)
{
    TClientDataSet DS;
    DS.DisableControls();
    DS.DisableControls();
    DS.EnableControls();
    EXPECT_TRUE(DS.ControlsDisabled());
    DS.EnableControls();
    // This call has no DisableControls to match. The controls must still count as enabled, so the
    // surplus must not read as a remaining lock.
    DS.EnableControls();
    EXPECT_FALSE(DS.ControlsDisabled());
}
