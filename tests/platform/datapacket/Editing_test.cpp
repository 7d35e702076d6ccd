/*
 * Drives a TClientDataSet through its editing cycle and checks its state, cursor and rows along
 * the way. Append, Insert and Edit open an edit buffer, the field setters write into it, then Post
 * stores it and Cancel drops it; moving, deleting or starting another row settles an open buffer
 * too. A second path, SetFieldsFrom followed by AppendRow or AppendStoredRow, puts rows in without
 * that buffer and is refused outside browse mode. Datasets are local to a test or to one loop
 * pass, so no rows carry over between cases.
 */
#include "TestData.h"

#include "Errors.h"

#include <QDate>
#include <QVariant>

namespace {

using Editing = DataPacketTest;

} // namespace

TEST_F(Editing, AppendPostAddsAtTheEndAndMakesItCurrent)
{
    TClientDataSet DS;
    FillIds(DS, {1, 2});
    DS.First();
    DS.Append();
    EXPECT_EQ(DS.State(), dsInsert);
    // The new row has no place among the rows yet, so RecNo gives -1 instead of 3; it becomes 3
    // only once Post has stored the row.
    EXPECT_EQ(DS.RecNo(), -1);
    EXPECT_FALSE(DS.IsEmpty());
    EXPECT_TRUE(DS.FieldByName("id")->IsNull()) << "a new row starts null";
    DS.FieldByName("id")->SetAsInteger(3);
    DS.FieldByName("name")->SetAsString("three");
    // Writing a field is what sets Modified; Append alone does not. The moving test below depends
    // on this difference to decide between posting and dropping.
    EXPECT_TRUE(DS.Modified());
    // While inserting the fields show the edit buffer; the rows are not touched yet.
    EXPECT_EQ(DS.FieldByName("name")->AsString(), "three");
    EXPECT_EQ(DS.RecordCount(), 2);
    DS.Post();
    EXPECT_EQ(DS.State(), dsBrowse);
    EXPECT_FALSE(DS.Modified());
    EXPECT_EQ(DS.RecordCount(), 3);
    EXPECT_EQ(DS.RecNo(), 3);
    EXPECT_EQ(DS.FieldByName("name")->AsString(), "three");
    EXPECT_EQ(Ids(DS), (std::vector<int>{1, 2, 3}));
}

TEST_F(Editing, InsertPutsTheRowBeforeTheCurrentOne)
{
    // Insert places the new row at the cursor and pushes the current one down. With rows 1, 2, 3
    // and the cursor on 2, id 9 takes position 2 and the old row 2 moves to position 3, so RecNo
    // stays 2. The last case has no row to stand on, and the new row simply becomes the first.
    struct Case {
        std::vector<int> Rows;
        int RecNo; // 0: do not position
        std::vector<int> After;
        int NewRecNo;
    };
    const Case Cases[] = {
        {{1, 2, 3}, 2, {1, 9, 2, 3}, 2},
        {{1, 2, 3}, 1, {9, 1, 2, 3}, 1},
        {{1, 2, 3}, 3, {1, 2, 9, 3}, 3},
        {{}, 0, {9}, 1},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(testing::Message() << "at " << C.RecNo << " of " << C.Rows.size());
        TClientDataSet DS;
        FillIds(DS, C.Rows);
        if (C.RecNo > 0)
            DS.SetRecNo(C.RecNo);
        DS.Insert();
        DS.FieldByName("id")->SetAsInteger(9);
        DS.Post();
        // The cursor and current id are checked before Ids is called, so these results do not
        // depend on whether Ids moves the cursor.
        EXPECT_EQ(DS.RecNo(), C.NewRecNo);
        EXPECT_EQ(DS.FieldByName("id")->AsInteger(), 9);
        EXPECT_EQ(Ids(DS), C.After);
    }
}

TEST_F(Editing, CancelReturnsToThePreviousRowUnchanged)
{
    TClientDataSet DS;
    FillIds(DS, {1, 2, 3});
    // A middle row is chosen so that a return to the first or last row would show up as a wrong
    // RecNo or a set Bof or Eof.
    DS.SetRecNo(2);
    DS.Append();
    DS.FieldByName("id")->SetAsInteger(4);
    DS.Cancel();
    EXPECT_EQ(DS.State(), dsBrowse);
    EXPECT_EQ(DS.RecordCount(), 3);
    EXPECT_EQ(DS.RecNo(), 2);
    EXPECT_FALSE(DS.Bof());
    EXPECT_FALSE(DS.Eof());
    // Reading through the field proves that the dropped buffer, which held id 4, is no longer what
    // the fields show.
    EXPECT_EQ(DS.FieldByName("id")->AsInteger(), 2);

    // The second half cancels an edit instead of an insert: the row stays where it is and only the
    // buffered text is lost, so name reads "n2" again.
    DS.Edit();
    EXPECT_EQ(DS.State(), dsEdit);
    DS.FieldByName("name")->SetAsString("changed");
    EXPECT_EQ(DS.FieldByName("name")->AsString(), "changed");
    DS.Cancel();
    EXPECT_EQ(DS.FieldByName("name")->AsString(), "n2");
    DS.Cancel(); // nothing to cancel
    EXPECT_EQ(DS.State(), dsBrowse);
}

TEST_F(Editing, EditPostReplacesTheCurrentRowOnly)
{
    TClientDataSet DS;
    FillIds(DS, {1, 2, 3});
    DS.SetRecNo(2);
    DS.Edit();
    DS.FieldByName("name")->SetAsString("two");
    // A null is a change like any other: Post must store it over the old id 2 instead of keeping
    // the previous value.
    DS.FieldByName("id")->Clear();
    DS.Post();
    EXPECT_EQ(DS.RecNo(), 2);
    EXPECT_TRUE(DS.FieldByName("id")->IsNull());
    // The walk over all the rows shows that the neighbours "n1" and "n3" kept their text and that
    // no row was added.
    std::vector<QString> Names;
    for (DS.First(); !DS.Eof(); DS.Next())
        Names.push_back(DS.FieldByName("name")->AsString());
    EXPECT_EQ(Names, (std::vector<QString>{"n1", "two", "n3"}));
}

TEST_F(Editing, EditOnAnEmptyDataSetAppends)
{
    TClientDataSet DS;
    FillIds(DS, {});
    // With no current row there is nothing to edit, so the dataset goes to dsInsert instead of
    // dsEdit. Callers can write fields and Post without testing for an empty dataset first.
    DS.Edit();
    EXPECT_EQ(DS.State(), dsInsert);
    DS.FieldByName("id")->SetAsInteger(5);
    DS.Post();
    EXPECT_EQ(Ids(DS), (std::vector<int>{5}));
}

TEST_F(Editing, MovingPostsAModifiedBufferAndDropsAnUntouchedOne)
{
    TClientDataSet DS;
    FillIds(DS, {1, 2});
    DS.First();
    DS.Edit();
    DS.FieldByName("name")->SetAsString("first");
    // Next leaves the row with a modified buffer, which posts it implicitly. Coming back with
    // First then reads the stored row, not the buffer.
    DS.Next();
    EXPECT_EQ(DS.State(), dsBrowse);
    DS.First();
    EXPECT_EQ(DS.FieldByName("name")->AsString(), "first");

    DS.Append(); // nothing written: the move cancels it
    DS.Last();
    EXPECT_EQ(DS.RecordCount(), 2);

    DS.Append();
    DS.FieldByName("id")->SetAsInteger(3);
    DS.Append(); // the pending row is posted before the next one starts
    EXPECT_EQ(DS.RecordCount(), 3);
    // Only the second, untouched row is still pending here. Cancel drops it and leaves id 3, which
    // the second Append had already posted.
    DS.Cancel();
    EXPECT_EQ(Ids(DS), (std::vector<int>{1, 2, 3}));
}

TEST_F(Editing, DeleteMakesTheNextRowCurrentOrTheNewLast)
{
    // After a delete the following row slides into the freed position: deleting row 1 of 1, 2, 3
    // leaves id 2 current with RecNo still 1. Deleting row 3 has no follower, so the cursor steps
    // back to id 2 at RecNo 2.
    struct Case {
        int RecNo;
        std::vector<int> After;
        int CurrentId;
        int NewRecNo;
    };
    const Case Cases[] = {
        {1, {2, 3}, 2, 1},
        {2, {1, 3}, 3, 2},
        {3, {1, 2}, 2, 2},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(testing::Message() << "delete row " << C.RecNo);
        TClientDataSet DS;
        FillIds(DS, {1, 2, 3});
        DS.SetRecNo(C.RecNo);
        DS.Delete();
        EXPECT_EQ(DS.RecordCount(), 2);
        EXPECT_EQ(DS.RecNo(), C.NewRecNo);
        EXPECT_EQ(DS.FieldByName("id")->AsInteger(), C.CurrentId);
        // Even after the last row is deleted the cursor rests on a real row, so neither end flag
        // is set while rows remain.
        EXPECT_FALSE(DS.Eof());
        EXPECT_FALSE(DS.Bof());
        EXPECT_EQ(Ids(DS), C.After);
    }
}

TEST_F(Editing, DeletingEveryRowEndsAtAnEmptyDataSet)
{
    TClientDataSet DS;
    FillIds(DS, {1, 2, 3});
    int Deleted = 0;
    // There is no Next in the loop because Delete already makes the following row current; a Next
    // would skip rows. Eof turns true only when the third delete empties the dataset. The limit of
    // 10 keeps the test from hanging if Eof were never reached.
    for (DS.First(); !DS.Eof() && Deleted < 10; ++Deleted)
        DS.Delete();
    EXPECT_EQ(Deleted, 3);
    EXPECT_TRUE(DS.IsEmpty());
    EXPECT_TRUE(DS.Bof());
    EXPECT_EQ(DS.RecNo(), 0);
    // An empty dataset has no current row, so a further Delete raises an error instead of being
    // ignored.
    EXPECT_THROW_MSG(DS.Delete(), EDatabaseError,
                     "Cannot perform this operation on an empty dataset");
}

TEST_F(Editing, DeleteWhileEditingOrInserting)
{
    TClientDataSet DS;
    FillIds(DS, {1, 2});
    // The cursor is put on id 1 first, because that is the row Delete must return to after
    // dropping the pending one. Neither stored row may be lost in that step.
    DS.First();
    DS.Append();
    DS.FieldByName("id")->SetAsInteger(3);
    DS.Delete(); // cancels the new row
    EXPECT_EQ(DS.State(), dsBrowse);
    EXPECT_EQ(DS.RecordCount(), 2);
    EXPECT_EQ(DS.FieldByName("id")->AsInteger(), 1);

    DS.Edit();
    DS.FieldByName("id")->SetAsInteger(10);
    DS.Delete(); // drops the edit and the row
    EXPECT_EQ(DS.State(), dsBrowse);
    EXPECT_EQ(Ids(DS), (std::vector<int>{2}));
}

TEST_F(Editing, WritesAndPostNeedAnEditState)
{
    TClientDataSet DS;
    FillIds(DS, {1});
    // The typed setters, SetValue, Clear and Post share this message, so a caller sees the same
    // error whichever way it tries to write in browse mode.
    const char* NotEditing = "Dataset not in edit or insert mode";
    TField* Name = DS.FieldByName("name");
    EXPECT_THROW_MSG(Name->SetAsString("x"), EDatabaseError, NotEditing);
    EXPECT_THROW_MSG(Name->SetValue(QVariant(1)), EDatabaseError, NotEditing);
    EXPECT_THROW_MSG(Name->Clear(), EDatabaseError, NotEditing);
    EXPECT_THROW_MSG(DS.FieldByName("id")->SetAsFloat(1), EDatabaseError, NotEditing);
    EXPECT_THROW_MSG(DS.Post(), EDatabaseError, NotEditing);
    // The refused writes must leave the stored text as it was.
    EXPECT_EQ(Name->AsString(), "n1");
}

TEST_F(Editing, RequiredFieldMustHaveAValueBeforePost)
{
    TClientDataSet DS;
    DS.FieldDefs().Add("code", ftString, 10, true);
    DS.FieldDefs().Add("qty", ftInteger, 0, true);
    // The note column is not required and is never written here, yet the last Post succeeds with
    // it null.
    DS.FieldDefs().Add("note", ftString, 30);
    DS.CreateDataSet();
    EXPECT_TRUE(DS.FieldByName("code")->Required());

    DS.Append();
    DS.FieldByName("qty")->SetAsInteger(1);
    // qty already has a value, so the message can only be about code. The second attempt reverses
    // the roles.
    EXPECT_THROW_MSG(DS.Post(), EDatabaseError, "Field 'code' must have a value");
    EXPECT_EQ(DS.State(), dsInsert) << "a failed Post keeps the row for correction";
    DS.FieldByName("code")->SetAsString(""); // an empty text is a value
    DS.FieldByName("qty")->Clear();
    EXPECT_THROW_MSG(DS.Post(), EDatabaseError, "Field 'qty' must have a value");
    DS.FieldByName("qty")->SetAsInteger(2);
    // code is not written again after the second failure, so this Post succeeds only if the buffer
    // survived it.
    DS.Post();
    EXPECT_EQ(DS.RecordCount(), 1);

    // A row added by the fast path is not checked.
    DS.AppendRow({QVariant(), QVariant(), "bulk"});
    EXPECT_EQ(DS.RecordCount(), 2);
}

TEST_F(Editing, AppendRecordFillsInOrderAndCancelsOnError)
{
    TClientDataSet DS;
    DS.FieldDefs().Add("id", ftInteger, 0, true);
    DS.FieldDefs().Add("name", ftString, 10);
    DS.FieldDefs().Add("amount", ftFloat);
    DS.CreateDataSet();

    DS.AppendRecord({1, "one", 1.5});
    DS.AppendRecord({2}); // the rest stays null
    EXPECT_EQ(DS.RecordCount(), 2);
    EXPECT_EQ(DS.RecNo(), 2);
    EXPECT_TRUE(DS.FieldByName("name")->IsNull());
    EXPECT_TRUE(DS.FieldByName("amount")->IsNull());

    // The three calls fail at different points: a required field left null, a text that is not an
    // integer, and more values than fields. In each case AppendRecord must clean up after itself,
    // which the state, count and RecNo checks below confirm without any call to Cancel.
    EXPECT_THROW_MSG(DS.AppendRecord({QVariant(), "x"}), EDatabaseError,
                     "Field 'id' must have a value");
    EXPECT_THROW(DS.AppendRecord({"abc"}), EConvertError);
    EXPECT_THROW_MSG(DS.AppendRecord({3, "a", 1, 99}), EDatabaseError, "4 values for 3 fields");
    EXPECT_EQ(DS.State(), dsBrowse);
    EXPECT_EQ(DS.RecordCount(), 2);
    EXPECT_EQ(DS.RecNo(), 2);
}

TEST_F(Editing, EmptyDataSetRemovesTheRowsAndStaysOpen)
{
    TClientDataSet DS;
    FillIds(DS, {1, 2, 3});
    DS.Edit();
    DS.FieldByName("id")->SetAsInteger(9);
    // The pending edit is discarded with the rows, not posted. The columns stay, so a row can be
    // appended straight away without creating the dataset again.
    DS.EmptyDataSet();
    EXPECT_TRUE(DS.Active());
    EXPECT_EQ(DS.State(), dsBrowse);
    EXPECT_EQ(DS.RecordCount(), 0);
    EXPECT_TRUE(DS.Bof() && DS.Eof());
    DS.AppendRecord({4, "four"});
    EXPECT_EQ(Ids(DS), (std::vector<int>{4}));
}

// A text longer than the column size is cut without an error: "abcdefgh" in a size of 5 becomes
// "abcde". The memo and the string column defined without a size keep their full text.
TEST_F(Editing, SizedStringKeepsItsFirstCharacters)
{
    TClientDataSet DS;
    DS.FieldDefs().Add("code", ftString, 5);
    DS.FieldDefs().Add("memo", ftMemo);
    DS.FieldDefs().Add("free", ftString);
    DS.CreateDataSet();
    DS.Append();
    DS.FieldByName("code")->SetAsString("abcdefgh");
    DS.FieldByName("memo")->SetAsString("abcdefgh");
    DS.FieldByName("free")->SetValue(QString(300, u'x'));
    DS.Post();
    EXPECT_EQ(DS.FieldByName("code")->AsString(), "abcde");
    EXPECT_EQ(DS.FieldByName("memo")->AsString(), "abcdefgh");
    EXPECT_EQ(DS.FieldByName("free")->AsString().size(), 300);
}

TEST_F(Editing, BackendFillMakesNamesUniqueAndConvertsValues)
{
    TClientDataSet DS;
    // Opens the dataset directly, with no CreateDataSet call. Empty names are numbered by
    // position, giving COLUMN2 and COLUMN5. "ID" clashes with "id" ignoring case and becomes ID_1;
    // the later "id_1" then clashes with that generated name and becomes id_1_1.
    DS.SetFieldsFrom({TFieldDef("id", ftInteger), TFieldDef("", ftString),
                      TFieldDef("ID", ftFloat), TFieldDef("id_1", ftString),
                      TFieldDef("", ftDate)});
    ASSERT_EQ(DS.FieldCount(), 5);
    std::vector<QString> Names;
    for (int I = 0; I < DS.FieldCount(); ++I)
        Names.push_back(DS.Fields(I)->FieldName());
    EXPECT_EQ(Names, (std::vector<QString>{"id", "COLUMN2", "ID_1", "id_1_1", "COLUMN5"}));
    EXPECT_EQ(DS.FieldDefs().Count(), 5);

    // Names beyond ASCII are compared as the field lists compare them, ASCII ones among them:
    // the Kelvin sign is "k" ignoring case.
    ASSERT_EQ(QStringLiteral("\u212a").compare(QStringLiteral("k"), Qt::CaseInsensitive), 0);
    {
        TClientDataSet Other;
        // The Kelvin sign clashes with "k" and gets _1, so "K_1" in turn becomes K_1_1, while the
        // Kelvin name ending in _2 is still free and stays unchanged.
        Other.SetFieldsFrom({TFieldDef("k", ftString), TFieldDef("\u212a", ftString), TFieldDef("K_1", ftString),
                             TFieldDef("\u00e9t\u00e9", ftString), TFieldDef("\u00c9T\u00c9", ftString),
                             TFieldDef("\u212a_2", ftString), TFieldDef("x", ftString)});
        std::vector<QString> Got;
        for (int I = 0; I < Other.FieldCount(); ++I)
            Got.push_back(Other.Fields(I)->FieldName());
        EXPECT_EQ(Got, (std::vector<QString>{"k", "\u212a_1", "K_1_1", "\u00e9t\u00e9", "\u00c9T\u00c9_1",
                                             "\u212a_2", "x"}));
        Other.Close();
        // Index 6 is the column "x". CreateDataSet does not rename as SetFieldsFrom does: a name
        // already in use is an error.
        Other.FieldDefs()[6].SetName("\u212a_2");
        EXPECT_THROW_MSG(Other.CreateDataSet(), EDatabaseError, "Duplicate field name '\u212a_2'");
    }

    DS.ReserveRows(2);
    // Each value arrives in a type other than the one stored: a qlonglong for an int column, an
    // int for text, text for a float and a QDate for a date, which is kept as a double.
    DS.AppendRow({qlonglong(5), 12, "2.5", "x", QDate(2024, 3, 5)});
    DS.AppendRow({6});
    EXPECT_EQ(DS.RecordCount(), 2);
    EXPECT_EQ(DS.RecNo(), 1) << "the first row becomes current";
    const QVariantList& Row = DS.RowData(0);
    EXPECT_EQ(Row[0].metaType().id(), QMetaType::Int);
    EXPECT_EQ(Row[1], QVariant(QStringLiteral("12")));
    EXPECT_EQ(Row[2], QVariant(2.5));
    EXPECT_EQ(Row[4].metaType().id(), QMetaType::Double);
    EXPECT_EQ(Row[4].toDouble(), EncodeDate(2024, 3, 5));
    ASSERT_EQ(DS.RowData(1).size(), 5) << "short rows are padded with nulls";
    EXPECT_FALSE(DS.RowData(1)[3].isValid());
    EXPECT_THROW_MSG(DS.RowData(2), EDatabaseError, "List index out of bounds (2)");

    EXPECT_THROW_MSG(DS.AppendRow({1, 2, 3, 4, 5, 6}), EDatabaseError, "6 values for 5 fields");
    EXPECT_THROW(DS.AppendRow({"seven"}), EConvertError);
    EXPECT_EQ(DS.RecordCount(), 2) << "a row that fails to convert is not added";
    DS.Edit();
    EXPECT_THROW_MSG(DS.AppendRow({7}), EDatabaseError, "Dataset not in browse mode");
    DS.Cancel();

    // Filling again starts from scratch with the new columns.
    DS.SetFieldsFrom({TFieldDef("only", ftString)});
    EXPECT_EQ(DS.FieldCount(), 1);
    EXPECT_EQ(DS.RecordCount(), 0);
}

TEST_F(Editing, ValuesKeptAsTheyAreAreExactlyThoseToStorageKeeps)
{
    // A backend fill keeps a value without converting it when IsStored says so; that must never
    // keep a value ToStorage would have changed.
    const TFieldType Types[] = {ftString, ftWideString, ftSmallint, ftInteger, ftAutoInc, ftLargeint,
                                ftWord, ftBoolean, ftFloat, ftFMTBcd, ftDate, ftTime, ftDateTime,
                                ftBlob, ftVariant};
    const QVariant Values[] = {QVariant(QStringLiteral("12")), QVariant(7), QVariant(qlonglong(-9)),
                               QVariant(qulonglong(9)), QVariant(true), QVariant(2.5),
                               QVariant(QDate(2024, 3, 5)), QVariant(QByteArray("ab")), QVariant(short(3))};
    int Kept = 0;
    for (TFieldType T : Types) {
        TClientDataSet DS;
        DS.SetFieldsFrom({TFieldDef("c", T)});
        const TField& F = *DS.Fields(0);
        for (const QVariant& V : Values) {
            SCOPED_TRACE(QStringLiteral("type %1, value %2 of %3")
                             .arg(int(T))
                             .arg(V.toString(), QLatin1String(V.metaType().name()))
                             .toStdString());
            QVariant Stored;
            // A conversion that fails must go together with IsStored returning false; otherwise a
            // backend fill would store a value the column cannot hold.
            try {
                Stored = F.ToStorage(V);
            } catch (const EQvError&) {
                EXPECT_FALSE(F.IsStored(V)) << "a value that does not convert is not kept";
                continue;
            }
            if (F.IsStored(V)) {
                ++Kept;
                // The type is compared separately because QVariant treats numbers of different
                // types as equal, so an int 7 and a qlonglong 7 would pass the value check alone.
                EXPECT_EQ(Stored.metaType(), V.metaType());
                EXPECT_EQ(Stored, V);
            }
        }
    }
    // Text, int, qlonglong, bool, double, bytes and any value of a variant column.
    EXPECT_GE(Kept, 7 + int(std::size(Values)));
}

TEST_F(Editing, StoredRowsAreTakenAsTheyAre)
{
    TClientDataSet DS;
    DS.SetFieldsFrom({TFieldDef("id", ftInteger), TFieldDef("at", ftDate), TFieldDef("note", ftString)});
    // The date is passed as the double that storage uses, not as a QDate, because this call
    // expects values already in stored form.
    DS.AppendStoredRow({QVariant(4), QVariant(EncodeDate(2024, 3, 5)), QVariant()});
    EXPECT_EQ(DS.RecNo(), 1) << "the first row becomes current";
    EXPECT_EQ(DS.FieldByName("id")->AsInteger(), 4);
    EXPECT_EQ(DS.FieldByName("at")->AsDateTime(), EncodeDate(2024, 3, 5));
    EXPECT_TRUE(DS.FieldByName("note")->IsNull());
    // A short row is refused here, whereas AppendRow pads it with nulls.
    EXPECT_THROW_MSG(DS.AppendStoredRow({QVariant(5)}), EDatabaseError, "1 values for 3 fields");
    EXPECT_EQ(DS.RecordCount(), 1);
    DS.Edit();
    EXPECT_THROW_MSG(DS.AppendStoredRow({QVariant(5), QVariant(), QVariant()}), EDatabaseError,
                     "Dataset not in browse mode");
    DS.Cancel();
}

TEST_F(Editing, ManyRowsAppendAndWalk)
{
    // The buffered size a query can reach: filling and one walk stay linear.
    TClientDataSet DS;
    DS.SetFieldsFrom({TFieldDef("id", ftInteger), TFieldDef("name", ftString, 20)});
    const int Count = 100000;
    DS.ReserveRows(Count);
    for (int I = 0; I < Count; ++I)
        DS.AppendRow({I, QStringLiteral("row")});
    EXPECT_EQ(DS.RecordCount(), Count);
    TField* Id = DS.FieldByName("id");
    // The ids 0 to 99999 add up to 4999950000, which does not fit in 32 bits.
    qint64 Sum = 0;
    for (DS.First(); !DS.Eof(); DS.Next())
        Sum += Id->AsInteger();
    EXPECT_EQ(Sum, qint64(Count) * (Count - 1) / 2);
    // The ids start at 0 and RecNo at 1, so id 99999 is found at RecNo 100000, the far end of the
    // rows.
    EXPECT_TRUE(DS.Locate("id", Count - 1));
    EXPECT_EQ(DS.RecNo(), Count);
}
