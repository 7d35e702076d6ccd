// The transaction store in memory: values, rows, sub-form rows, record ids and their list formats,
// on an offline session (nothing reaches a server).
#include "uStoreData.h"

#include "DefinitionText.h"
#include "DisplaySeparators.h"

#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "UMarvexEVAL.h"
#include "UParse.h"
#include "XmlDoc.h"
#include "uGeneralFunctions.h"
#include "uStructDef.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Frame 1 on t (docno, amt, ddate, cur, memo), frame 2 a grid on g (item, qty, gdate), frame 3 a
// grid on s that is a sub-form of frame 2 (bno, bqty), and a no-save field note.
QString Elements()
{
    return Dc(1, "<a5>t</a5>") + Field("docno", "<a12>True</a12><a2>Doc No</a2>")
           + Field("amt", "<a12>True</a12><a3>Numeric</a3>") + Field("ddate", "<a12>True</a12><a3>Date</a3>")
           + Field("cur", "<a12>True</a12><a3>Numeric</a3>") + Field("note")
           + Dc(2, "<a5>g</a5><a6>True</a6>") + Field("item", "<a12>True</a12>")
           + Field("qty", "<a12>True</a12><a3>Numeric</a3>") + Field("gdate", "<a12>True</a12><a3>Date</a3>")
           + Dc(3, "<a5>s</a5><a6>True</a6>") + Field("bno", "<a12>True</a12>")
           + Field("bqty", "<a12>True</a12><a3>Numeric</a3>");
}

// Every test gets a fresh structure and a store built on it. The store works through a plain
// pointer to the structure, so the structure has to live longer.
class StoreMemory : public DefinitionTest {
protected:
    void SetUp() override
    {
        DefinitionTest::SetUp();
        gf->QvpGetLocaleInfo(); // the display's marks, as the window's sign-in takes them
        gf->MaxRecid = 15;
        gf->MobileWSFlag = true; // no table probe
        Def = Load(Elements(), QStringLiteral("<a1>sinv</a1>"));
        // The names in this list decide which record id names SubmitValue accepts for fields that
        // don't exist: "tid" passes, "zzid" does not.
        Def->tables = QStringLiteral("t,g,s");
        Sd = std::make_unique<TStoreData>(Def.get(), QStringLiteral("sinv"));
        Sd->SetPrimaryTableName(QStringLiteral("t"));
        // The two lists run in parallel: the entry at index 0 of each says together that frame 3
        // is a sub-form of frame 2.
        Sd->SubFrames->Add(QStringLiteral("3"));
        Sd->SubFramesParent->Add(QStringLiteral("2"));
    }
    void TearDown() override
    {
        // The store goes first, because it still points into the structure.
        Sd.reset();
        Def.reset();
        DefinitionTest::TearDown();
    }

    // Grid frame 2 with items a.. and quantities 1..
    void Grid(int rows)
    {
        for (int r = 1; r <= rows; ++r) {
            // Row 1 gets "a", row 2 gets "b" and so on, so a test can tell from the letter where a
            // row stood before it moved.
            Sd->SubmitValue("item", r, QString(QChar('a' + r - 1)), "", 0, 0, 0);
            Sd->SubmitValue("qty", r, QString::number(r), "", 0, 0, 0);
        }
    }
    // A sub-form row of frame 3 under parent row p.
    void Sub(int row, int parent, const QString& bno)
    {
        // The value goes first, so that there is an entry whose parent row can be set.
        Sd->SubmitValue("bno", row, bno, "", 0, 0, 0);
        Sd->SetParentRowNo("bno", row, parent);
    }
    QStringList Items()
    {
        QStringList out;
        // Deleted rows carry row number -1, so a walk from 1 to the row count meets just the live
        // ones.
        for (int r = 1; r <= Sd->GetRowCount(2); ++r)
            out << Sd->GetFieldValue("item", r);
        return out;
    }

    std::unique_ptr<TStructDef> Def;
    std::unique_ptr<TStoreData> Sd;
};

TEST_F(StoreMemory, ConstructionAndProperties)
{
    EXPECT_TRUE(Sd->IsCancelDefined); // set also where no probe runs
    EXPECT_TRUE(Sd->DataValidate);
    EXPECT_EQ(Sd->ChildDoc, "F");
    EXPECT_NE(Sd->work, nullptr);

    TStoreData empty(Def.get(), QString());
    EXPECT_EQ(empty.work, nullptr); // no datasets before a transaction type
    TXDS* before = Sd->work.get();
    Sd->SetTransType("sinv");
    EXPECT_EQ(Sd->work.get(), before); // the same type keeps its datasets
    // Only non-null is checked here. A new dataset may land at the address of a freed one, so
    // comparing it with the earlier pointer would prove nothing.
    Sd->SetTransType("other");
    EXPECT_NE(Sd->work, nullptr);

    Sd->SetCompanyName("sales");
    // The name is kept with a dot at its end, ready to stand before a table name. An empty name
    // stays empty, without a lone dot.
    EXPECT_EQ(Sd->CompanyName(), "sales.");
    Sd->SetCompanyName("");
    EXPECT_EQ(Sd->CompanyName(), "");
}

TEST_F(StoreMemory, ValueRules)
{
    struct Case {
        const char* field;
        int row;
        const char* value;
        int storedRow;
        const char* stored;
        const char* oldValue;
        bool zero;
    };
    // Typed as the display writes numbers and dates.
    const Case cases[] = {
        {"docno", 3, "D1", 1, "D1", "", true},         // a non-grid field is held in row 1
        {"amt", 1, "1,234.50", 1, "1234.50", "0", true}, // thousands separators go; old value "0"
        {"cur", 1, "", 1, "0", "0", false},              // an empty number is "0", ZeroValue off
        {"ddate", 1, "31/12/1900", 1, "", "", true},     // 1900 and before: no date
        {"qty", 2, "5", 2, "5", "0", true},
    };
    for (const Case& c : cases) {
        Sd->SubmitValue(c.field, c.row, DisplayDate(DisplayNumber(c.value)), "", 0, 0, 0);
        // The lookup uses the stored row, not the typed one: docno is submitted for row 3 but has
        // to be found in row 1.
        const PFieldRec r = Sd->GetFieldRec(c.field, c.storedRow);
        ASSERT_NE(r, nullptr) << c.field;
        // The expected number passes through DisplayNumber too, since a stored value keeps the
        // decimal mark of the display.
        EXPECT_EQ(r->Value, DisplayNumber(c.stored)) << c.field;
        EXPECT_EQ(r->OldValue, c.oldValue) << c.field;
        EXPECT_EQ(r->ZeroValue, c.zero) << c.field;
    }
    // This is the first date that is kept, one day after the 31/12/1900 that was stored as empty
    // above.
    Sd->SubmitValue("ddate", 1, DisplayDate("01/01/1901"), "", 0, 0, 0);
    EXPECT_EQ(Sd->GetFieldValue("ddate", 1), DisplayDate("01/01/1901"));
    Sd->SubmitValue("ddate", 1, DisplayDate(" / / "), "", 0, 0, 0);
    EXPECT_EQ(Sd->GetFieldValue("ddate", 1), ""); // a blank date
    EXPECT_THROW(Sd->SubmitValue("ddate", 1, "not a date", "", 0, 0, 0), EQvError);
    EXPECT_EQ(Sd->GetFieldValue("ddate", 1), "") << "a failed date stores nothing";
    // Fields of the primary table are marked 'a' and those of other tables 'b'. The table name is
    // held in capitals, whatever the definition says.
    EXPECT_EQ(Sd->GetFieldRec("docno", 1)->PrimaryTable, 'a');
    EXPECT_EQ(Sd->GetFieldRec("qty", 2)->PrimaryTable, 'b');
    EXPECT_EQ(Sd->GetFieldRec("docno", 1)->TableName, "T");
}

TEST_F(StoreMemory, WritersAndReaders)
{
    const int before = Sd->FieldCount();
    Sd->SetFieldValue("pic", "i", "t", "x.png", "", 1, 0, 0, 1, 0, false);
    EXPECT_EQ(Sd->FieldCount(), before) << "images stay out of the list";

    // A name that is no field: only a table's record id ("t" + "id") is taken, without a table.
    Sd->SubmitValue("tid", 1, "77", "", 0, 0, 0);
    ASSERT_GE(Sd->GetFieldIndex("tid", 1), 0);
    EXPECT_EQ(Sd->GetFieldRec("tid", 1)->TableName, "");
    EXPECT_EQ(Sd->GetFieldRec("tid", 1)->DataType, "n");
    // The check drops the last two characters and looks up the rest as a table: "txy" leaves "t",
    // which is in the structure, while "zzid" leaves "zz", which is not.
    Sd->SubmitValue("txy", 1, "5", "", 0, 0, 0); // any two final letters
    EXPECT_GE(Sd->GetFieldIndex("txy", 1), 0);
    Sd->SubmitValue("zzid", 1, "5", "", 0, 0, 0); // a table outside the structure
    EXPECT_EQ(Sd->GetFieldIndex("zzid", 1), -1);

    const int n = Sd->FieldCount();
    // Row -1 is where deleted rows end up, so one field may have many entries there and a second
    // write must not replace the first.
    Sd->SetFieldValue("x", "c", "", "1", "", -1, 0, 0, 1, 0, false);
    Sd->SetFieldValue("x", "c", "", "2", "", -1, 0, 0, 1, 0, false);
    EXPECT_EQ(Sd->FieldCount(), n + 2) << "row -1 always appends";

    // GetFieldValue has a side effect: a hit sets LastIdValue to the id of the entry found, here
    // 7, and a miss leaves it as it was, here 42.
    Sd->LastIdValue = 42;
    EXPECT_EQ(Sd->GetFieldValue("absent", 1), "");
    EXPECT_EQ(Sd->LastIdValue, 42);
    Sd->SubmitValue("docno", 1, "D9", "", 7, 0, 0);
    EXPECT_EQ(Sd->GetFieldValue("DOCNO", 1), "D9");
    EXPECT_EQ(Sd->LastIdValue, 7);
    // Zero is the id of entries that were never saved, so matching on it would pick an arbitrary
    // one of them.
    EXPECT_EQ(Sd->GetRecIndex("docno", "t", 0), -1) << "record id 0 finds nothing";

    // The per-field index of positions follows every append.
    const pFld docno = Def->GetField("docno");
    // Both lookups must return the same entry, not merely equal ones. This compares the pointers.
    EXPECT_EQ(Sd->GetFieldRec(docno, 1), Sd->GetFieldRec("docno", 1));
}

// A later entry for the same field and row does not hide the earlier one, by value or by index.
TEST_F(StoreMemory, LookupsKeepTheFirstMatchInListOrder)
{
    Sd->SetFieldValue("dup", "c", "", "first", "", 1, 0, 0, 1, 0, false);
    Sd->SetRecFieldValue("dup", "c", "", "second", "", 1, 0, 0, 1, 9, false); // a second entry, row 1
    EXPECT_EQ(Sd->GetFieldValue("dup", 1), "first");
    EXPECT_EQ(Sd->GetFieldIndex("dup", 1), Sd->GetFieldFirstIndex("dup"));
}

// Every member of an entry, as one text, for comparing stores.
QString EntryText(const TFieldRec& r)
{
    // The field is compared by its name, and a null field counts as empty text.
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9|")
               .arg(r.FieldName, r.DataType, r.TableName, r.Value, r.OldValue, r.webvalue)
               .arg(r.RowNo)
               .arg(r.FrameNo)
               .arg(r.IdValue)
           + QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                 .arg(r.OldIdValue)
                 .arg(r.RecordId)
                 .arg(QChar(r.PrimaryTable))
                 .arg(r.Orders)
                 .arg(int(r.ZeroValue))
                 .arg(int(r.ClientNotify))
                 .arg(r.fld ? r.fld->FieldName : QString());
}

QStringList Entries(TStoreData& sd)
{
    QStringList out;
    // The entries are taken in list order, so two stores match only if their sorts also put the
    // entries in the same places.
    for (int i = 0; i < sd.FieldCount(); ++i)
        out << EntryText(*static_cast<TFieldRec*>(sd.FieldAt(i)));
    return out;
}

// The index texts each field's row list holds, field by field.
QStringList RowLists(const TStructDef& def)
{
    QStringList out;
    for (const auto& f : def.flds)
        out << f->FieldName + u'=' + f->DataRows->CommaText();
    return out;
}

// The bulk writer must give the same entries and row lists as DirectSubmitValue. Both stores get
// identical calls, are sorted, and are then compared member by member.
TEST_F(StoreMemory, BulkEntriesAreTheEntriesOfTheSingleWriter)
{
    struct Case {
        const char* field;
        int row;
        const char* value;
        const char* oldValue;
        double id, oldId, recordId;
    };
    // Out of write order on purpose: the grid before the header, rows backwards.
    const Case cases[] = {
        {"item", 2, "b", "old b", 0, 0, 0},
        {"qty", 2, "", "", 0, 0, 0},          // an empty number: "0", old value "0"
        {"item", 1, "a", "", 4, 3, 21},
        {"qty", 1, "1,250", "7", 0, 0, 21},   // thousands separators go
        {"docno", 1, "D1", "", 0, 0, 20},
        {"amt", 1, "12.5", "", 0, 0, 20},
        {"ddate", 1, " / / ", "", 0, 0, 20},  // a blank date
        {"ddate", 1, "02/03/2024", "", 0, 0, 20},
        {"note", 1, "n", "", 0, 0, 20},
    };
    // This store shares the structure with the fixture's store but has its own entry list.
    TStoreData single(Def.get(), QStringLiteral("sinv"));
    single.SetPrimaryTableName(QStringLiteral("t"));
    single.SubFrames->Add(QStringLiteral("3"));
    for (TStoreData* sd : {Sd.get(), &single})
        sd->webdata = true;
    Sd->ReserveEntries(int(std::size(cases)));
    for (const Case& c : cases) {
        const pFld f = Def->GetField(QLatin1String(c.field));
        ASSERT_NE(f, nullptr) << c.field;
        // Typed as the display writes numbers and dates.
        const QString value = DisplayDate(DisplayNumber(c.value));
        // BulkField prepares what the writer needs to know of a field, so that a caller with many
        // rows can do it once and reuse the result.
        Sd->BulkSubmitValue(Sd->BulkField(f), value, QLatin1String(c.oldValue), c.row, c.id, c.oldId, c.recordId);
        single.DirectSubmitValue(f, value, QLatin1String(c.oldValue), c.row, c.id, c.oldId, c.recordId);
    }
    // The row lists live in the shared structure: each store's are read right after its sort.
    single.SortForWrite();
    const QStringList singleRows = RowLists(*Def);
    Sd->SortForWrite();
    EXPECT_EQ(RowLists(*Def), singleRows);
    EXPECT_EQ(Entries(*Sd), Entries(single));
    // The bulk writer appends without searching for an existing entry, so the two ddate cases give
    // two entries and the nine cases give nine.
    EXPECT_EQ(Sd->FieldCount(), int(std::size(cases)));
    EXPECT_EQ(Sd->GetFieldValue("qty", 1), "1250");
    // Both ddate entries have row 1, so the sort has to leave them in the order of writing: the
    // blank date stays ahead of 02/03/2024.
    EXPECT_EQ(Sd->GetFieldValue("ddate", 1), "") << "the first of two entries is found";
    EXPECT_EQ(Sd->GetFieldRec("item", 1)->OldIdValue, 3);

    // A value that fails leaves no entry.
    const int before = Sd->FieldCount();
    EXPECT_THROW(Sd->BulkSubmitValue(Sd->BulkField(Def->GetField("ddate")), "not a date", "", 1, 0, 0, 0), EQvError);
    EXPECT_EQ(Sd->FieldCount(), before);
    // Nothing for a missing field or an image.
    Sd->BulkSubmitValue(Sd->BulkField(nullptr), "x", "", 1, 0, 0, 0);
    EXPECT_EQ(Sd->FieldCount(), before);
}

TEST_F(StoreMemory, BulkEntriesLiveThroughRemovalsAndClears)
{
    // More rows than were reserved, over several blocks of the entry pool.
    const auto fill = [&](int rows, const QString& tag) {
        // Reserving is a hint and not a limit: three are asked for, while 700 rows of two fields
        // make 1400 entries.
        Sd->ReserveEntries(3);
        const TStoreData::TBulkField item = Sd->BulkField(Def->GetField("item"));
        const TStoreData::TBulkField qty = Sd->BulkField(Def->GetField("qty"));
        for (int r = 1; r <= rows; ++r) {
            Sd->BulkSubmitValue(item, tag + QString::number(r), QString(), r, 0, 0, 0);
            Sd->BulkSubmitValue(qty, QString::number(r), QString(), r, 0, 0, 0);
        }
        // The sort sets the row lists anew, so the row lookups of the test come after it.
        Sd->SortForWrite();
    };
    fill(700, QStringLiteral("a"));
    EXPECT_EQ(Sd->RowCount(2), 700);
    EXPECT_TRUE(Sd->HasRows(2));
    EXPECT_FALSE(Sd->HasRows(1));
    EXPECT_FALSE(Sd->HasRows(3));
    // A frame that the structure doesn't have answers false instead of failing.
    EXPECT_FALSE(Sd->HasRows(9));
    EXPECT_EQ(Sd->GetFieldValue("item", 650), "a650");

    // Deleted rows leave the list at the end of a save; the others are renumbered and kept.
    Sd->DeleteRow(2, 1);
    // The first deletion moved "a2" up to row 1, so the same call now takes that one. "a3" becomes
    // row 1 and "a700" becomes row 698.
    Sd->DeleteRow(2, 1);
    Sd->EndSave();
    EXPECT_EQ(Sd->FieldCount(), 2 * 698);
    EXPECT_EQ(Sd->GetFieldValue("item", 1), "a3");
    EXPECT_EQ(Sd->GetFieldValue("qty", 698), "700");
    EXPECT_EQ(Sd->GetFieldRec(Def->GetField("item"), 698)->Value, "a700");

    // A cleared list takes new entries in the memory of the old ones.
    Sd->ClearFieldList();
    EXPECT_EQ(Sd->RowCount(2), 0);
    EXPECT_FALSE(Sd->HasRows(2));
    fill(5, QStringLiteral("b"));
    EXPECT_EQ(Items(), (QStringList{"b1", "b2", "b3", "b4", "b5"}));
    fill(300, QStringLiteral("c")); // appended after the five
    // The five old rows and the 300 new ones make 305 entries for each of two fields. Rows 1 to 5
    // now exist twice, and a lookup finds the older "b" entry.
    EXPECT_EQ(Sd->FieldCount(), 2 * 305);
    EXPECT_EQ(Sd->GetFieldValue("item", 300), "c300") << "the first entry of row 300";
    EXPECT_EQ(Sd->GetFieldValue("item", 5), "b5");

    // Entries taken out of the list outlive a clear and the entries made after it.
    std::vector<TFieldRecPtr> taken = std::move(Sd->FieldList);
    Sd->ClearFieldList();
    fill(400, QStringLiteral("d"));
    ASSERT_EQ(taken.size(), size_t(2 * 305));
    EXPECT_EQ(taken.back()->Value, "300");
    EXPECT_EQ(taken.front()->Value, "b1");
    EXPECT_EQ(Sd->GetFieldValue("item", 400), "d400");
    // Releasing the old entries now must leave the "d" entries untouched, although both came from
    // the same pool.
    taken.clear();
    EXPECT_EQ(Sd->GetFieldValue("item", 1), "d1");

    // Every row deleted: no rows, although the entries stay until the save ends.
    while (Sd->RowCount(2) > 0)
        Sd->DeleteRow(2, 1);
    EXPECT_FALSE(Sd->HasRows(2));
    EXPECT_EQ(Sd->RowCount(2), 0);
}

TEST_F(StoreMemory, DeletingRowTwoOfFourRenumbersTheRest)
{
    Grid(4);
    // Deletion keeps the entry but gives it row -1 and notes its former row in OldRow. Row 3 then
    // becomes row 2, and row 4 becomes row 3.
    Sd->DeleteRow(2, 2);
    EXPECT_EQ(Sd->RowCount(2), 3);
    EXPECT_EQ(Items(), (QStringList{"a", "c", "d"}));
    const PFieldRec gone = Sd->GetFieldRec("item", -1);
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(gone->OldRow, 2);
    EXPECT_EQ(gone->Value, "b");
}

TEST_F(StoreMemory, DeletingAGridRowTakesItsSubFormRows)
{
    Grid(3);
    const struct {
        int row, parent;
        const char* bno;
    } subs[] = {{1, 1, "x1"}, {2, 1, "x2"}, {3, 2, "y1"}, {4, 2, "y2"}, {5, 3, "z1"}};
    for (const auto& s : subs)
        Sub(s.row, s.parent, s.bno);
    // Sub-form rows 3 and 4 belong to grid row 2 and go with it. "z1" moves from row 5 to row 3,
    // and its parent from 3 to 2, since that grid row moved up as well.
    Sd->DeleteRow(2, 2);
    int deleted = 0;
    // Both deleted sub-form rows now share row -1, and a lookup would return only the first, so
    // the whole list is walked.
    for (int i = 0; i < Sd->FieldCount(); ++i) {
        const auto* r = static_cast<TFieldRec*>(Sd->FieldAt(i));
        if (r->FrameNo == 3 && r->RowNo == -1) {
            ++deleted;
            EXPECT_EQ(r->ParentRowNo, -1);
            EXPECT_EQ(r->OldParentRow, 2);
        }
    }
    EXPECT_EQ(deleted, 2);
    const PFieldRec z = Sd->GetFieldRec("bno", 3);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->Value, "z1");
    EXPECT_EQ(z->ParentRowNo, 2);
}

// In service mode the store notes inserted and deleted rows, one line per frame, for a client that
// has to repeat them.
TEST_F(StoreMemory, ServiceNotesOfInsertedAndDeletedRows)
{
    gf->IsService = true;
    // The frames are counted from zero here, so index 2 is frame 3.
    Def->frames[2]->AsGrid = true;
    for (int r = 1; r <= 5; ++r)
        Sd->SubmitValue("bno", r, "v", "", 0, 0, 0);
    Sd->ins_del_rows->Clear();
    // The notes follow the order of the calls and hold the row number each call was given. They
    // must be replayed in that order, because each deletion renumbers the rows after it.
    Sd->DeleteRow(3, 5);
    Sd->DeleteRow(3, 2);
    EXPECT_EQ(Sd->ins_del_rows->Values("DC3"), "d5,d2,");
    EXPECT_EQ(Sd->ins_del_rows->Count(), 1);

    Sd->DeleteRow(1, 1, true);
    Sd->DeleteRow(1, 1, true);
    // The refill line stands at the end of the list, after the line for frame 3.
    EXPECT_EQ(Sd->ins_del_rows->IndexOf("DC1=d*,"), Sd->ins_del_rows->Count() - 1);
    EXPECT_EQ(Sd->ins_del_rows->Count(), 2) << "the refill line stands once";

    Sd->ins_del_rows->Clear();
    Grid(4);
    // Filling the grid may leave notes of its own, so the list is emptied again before the
    // insertion.
    Sd->ins_del_rows->Clear();
    // The insertion opens a gap at row 3: "c" moves from row 3 to 4 and "d" from row 4 to 5.
    Sd->InsertRow(2, 3);
    EXPECT_EQ(Sd->ins_del_rows->Strings(0), "DC2=i3,");
    EXPECT_EQ(Sd->GetFieldValue("item", 4), "c");
    EXPECT_EQ(Sd->GetFieldValue("item", 5), "d");
}

// Row 3 of a two-row grid has nothing at or below it to move, so neither a note nor an entry is
// made.
TEST_F(StoreMemory, InsertRowAfterTheLastRowMovesNothing)
{
    gf->IsService = true;
    Grid(2);
    Sd->ins_del_rows->Clear();
    Sd->InsertRow(2, 3);
    EXPECT_EQ(Sd->ins_del_rows->Count(), 0);
    EXPECT_EQ(Items(), (QStringList{"a", "b"}));
}

TEST_F(StoreMemory, DeletedRecordIdsCompareWholeItems)
{
    struct Case {
        QList<double> ids;
        const char* line;
    };
    const Case cases[] = {
        {{112, 12}, "112,12,"}, // 12 is not part of 112
        {{12, 12}, "12,"},
        {{0}, "0,"}, // a row never saved
    };
    for (const Case& c : cases) {
        Sd->ClearFieldList();
        Sd->subgrid_del_recid_list->Clear();
        // The record id is the tenth argument. Every row gets the next id of the case.
        for (int r = 1; r <= c.ids.size(); ++r)
            Sd->SetFieldValue("item", "c", "g", "v", "", r, 0, 0, 2, c.ids[r - 1], false);
        // Row 1 is deleted each time, since the next row moves up into it, so the ids are noted in
        // the order of the case. The second 12 of {12, 12} is already in the line and is not added
        // again.
        for (int k = 0; k < c.ids.size(); ++k)
            Sd->DeleteRow(2, 1);
        EXPECT_EQ(Sd->subgrid_del_recid_list->Values("DC2"), c.line);
    }
}

TEST_F(StoreMemory, AddGridRowGivesEmptyValuesPerType)
{
    Grid(2);
    // The new row goes after the last one, as row 3, with an entry for each field of the frame.
    Sd->AddGridRow(2);
    EXPECT_EQ(Sd->GetFieldValue("item", 3), "");
    EXPECT_EQ(Sd->GetFieldValue("qty", 3), "0");
    EXPECT_EQ(Sd->GetFieldValue("gdate", 3), "");
    EXPECT_EQ(Sd->GetRowCount(2), 3);
}

// An entry is text in fixed columns: three characters for the frame, five for the row, fifteen for
// the record id, then the table name. With "ORDERS" that makes 3 + 5 + 15 + 6 = 29.
TEST_F(StoreMemory, RecordIdListFormatAndLookups)
{
    EXPECT_EQ(Sd->RecordIdEntry(2, 7, 12345, "ORDERS"), "2  7    12345          ORDERS");
    EXPECT_EQ(Sd->RecordIdEntry(2, 7, 12345, "ORDERS").size(), 29);
    // Fifteen digits fill the id column, so the table name follows without a blank. The columns
    // must be read by position and not split at blanks. The id must also be written in full,
    // without an exponent.
    EXPECT_EQ(Sd->RecordIdEntry(1, 1, 101000000000001.0, "T"), "1  1    101000000000001T");
    Sd->RecordIdList->Add(Sd->RecordIdEntry(2, 7, 12345, "ORDERS"));
    EXPECT_EQ(Sd->GetParentDocId(2, 7), 12345);
    // Zero means not found, in both directions of the lookup.
    EXPECT_EQ(Sd->GetParentDocId(2, 8), 0);
    EXPECT_EQ(Sd->GetParentRowNo(2, 12345), 7);
    EXPECT_EQ(Sd->GetParentRowNo(3, 12345), 0);
}

TEST_F(StoreMemory, SetParentDocIdComparesWholeTableNames)
{
    const QString longA = "ABCDEFGHIJKLMNOPQRSTUVWXYZ_ONE";
    const QString longB = "ABCDEFGHIJKLMNOPQRSTUVWXYZ_TWO"; // the same first 20 characters
    Sd->RecordIdList->Add(Sd->RecordIdEntry(1, 1, 11, longA));
    Sd->RecordIdList->Add(Sd->RecordIdEntry(2, 1, 22, longB));
    // The call finds the record id of the named table and adds it for frame 4, row 1. Comparing
    // only the first 20 characters would find longA's entry and give 11 instead of 22.
    Sd->SetParentDocId(longB, 4);
    EXPECT_EQ(Sd->GetParentDocId(4, 1), 22);
    Sd->SetParentDocId(longA.toLower(), 5);
    EXPECT_EQ(Sd->GetParentDocId(5, 1), 11);
    const int n = Sd->RecordIdList->Count();
    Sd->SetParentDocId("NOSUCH", 6);
    EXPECT_EQ(Sd->RecordIdList->Count(), n);
}

TEST_F(StoreMemory, BreakupSumSkipsWhatIsNoNumber)
{
    Sub(1, 1, "x");
    Sd->SubmitValue("bqty", 1, DisplayDecimal("2.5"), "", 0, 0, 0);
    Sd->SetParentRowNo("bqty", 1, 1);
    // SetFieldValue is given the type "c", so "abc" gets into a numeric field without being
    // checked as a number.
    Sd->SetFieldValue("bqty", "c", "s", "abc", "", 2, 0, 0, 3, 0, false);
    Sd->SetParentRowNo("bqty", 2, 1);
    Sd->SetFieldValue("bqty", "c", "s", "", "", 3, 0, 0, 3, 0, false);
    Sd->SetParentRowNo("bqty", 3, 1);
    // All three rows have parent row 1. "abc" is logged and skipped and the empty value adds
    // nothing, which leaves 2.5.
    EXPECT_DOUBLE_EQ(Sd->GetBreakupCumilation(3, 1, "BQTY"), 2.5);
    EXPECT_EQ(Sd->GetFieldValue("bqty", 3), "0");
    EXPECT_TRUE(LogText().contains("\\uStoreData\\GetBreakupCumilation - ")) << LogText().toStdString();
}

TEST_F(StoreMemory, CurrencyDecimals)
{
    // CurDec is the upper limit for the decimals a currency may set on the field.
    Def->GetField("amt")->CurDec = 4;
    Def->GetField("cur")->CurDec = 2;
    struct Case {
        const char* value;
        const char* error; // empty: accepted
        int amtDec, curDec;
    };
    // The text holds groups separated by "~", each a number of decimals followed by field names.
    // The first case gives amt 3 and cur 2, which is exactly its limit, and skips the unknown
    // name.
    const Case cases[] = {
        {"3,amt~2,cur,nosuch", "", 3, 2},
        {"x,amt", "QvpCurrencyDec field is having invalid decimal value", 3, 2},
        {"3,cur", "cur field should not have decimal value  greater than defined decimal value(2) in tstruct field "
                  "properties.",
         3, 2},
    };
    int refreshed = 0;
    // The callback holds a reference to a local counter, so it must not be called once the test
    // body has ended.
    Sd->RefreshCurrencyFld = [&refreshed](pFld) { ++refreshed; };
    for (const Case& c : cases) {
        try {
            Sd->ApplyCurrencyDecimals(c.value, 1);
            EXPECT_STREQ(c.error, "") << c.value;
        } catch (const EQvError& e) {
            EXPECT_EQ(e.Message(), c.error) << c.value;
        }
        EXPECT_EQ(Def->GetField("amt")->Dec, c.amtDec) << c.value;
        EXPECT_EQ(Def->GetField("cur")->Dec, c.curDec) << c.value;
    }
    // The first case refreshed amt and cur, one call each. The two failing cases added none.
    EXPECT_EQ(refreshed, 2);
    // Through a value of the field qvpcurrencydec.
    Sd->SetFieldValue("qvpcurrencydec", "c", "", "1,amt", "", 1, 0, 0, 1, 0, false);
    EXPECT_EQ(Def->GetField("amt")->Dec, 1);
}

TEST_F(StoreMemory, FieldDataForTheMaps)
{
    Sd->NewTrans = true;
    Sd->PrimaryTableId = 55;
    Grid(2);
    Sd->SubmitValue("docno", 1, "D1", "", 0, 0, 0);
    TFieldData d;
    Sd->GetFieldData("__autoinc", 1, &d);
    // For a new transaction the counter goes from 0 to 1, so the difference between new and old is
    // 1. With NewTrans off, further down, the old value is already 1 and the difference is 0.
    EXPECT_EQ(d.Value, "1");
    EXPECT_EQ(d.OldValue, "0");
    Sd->GetFieldData("__autodec", 1, &d);
    EXPECT_EQ(d.Value, "-1");
    // The primary table's name with "id" at its end gives PrimaryTableId, in any case of letters,
    // without an entry in the list.
    Sd->GetFieldData("TID", 1, &d);
    EXPECT_EQ(d.Value, "55");
    EXPECT_EQ(d.table, "t");
    Sd->GetFieldData("docno", 2, &d); // a header field serves every row
    EXPECT_EQ(d.Value, "D1");
    EXPECT_EQ(d.table, "T");
    // The same record is passed again, so an unknown field has to empty the value left from docno.
    Sd->GetFieldData("nosuch", 1, &d);
    EXPECT_EQ(d.Value, "");
    Sd->NewTrans = false;
    Sd->GetFieldData("__autoinc", 1, &d);
    EXPECT_EQ(d.OldValue, "1");
}

TEST_F(StoreMemory, RowMapping)
{
    Sd->AddRowRec(2, 1, 1, 1, 0);
    Sd->AddRowRec(2, 2, 2, 2, 0);
    EXPECT_EQ(Sd->Sg2Sd(2, 2, 0), 2);
    EXPECT_EQ(Sd->Sd2Sg(2, 1), 1);
    // A row without a mapping gives -1, not 0.
    EXPECT_EQ(Sd->Sg2Sd(2, 3, 0), -1);
    // Inserting at row 1 pushes the two mapped rows to 2 and 3, so row 3 now has a mapping.
    // Deleting row 1 brings them back to 1 and 2.
    Sd->InsertRowRec(2, 1, 1, 1, 0);
    EXPECT_EQ(Sd->Sd2Sg(2, 3), 3);
    Sd->DeleteRowRec(2, 1, 0);
    EXPECT_EQ(Sd->Sd2Sg(2, 2), 2);
    EXPECT_EQ(Sd->GetSubRowCount(2, 0), 2);
    Sd->DeleteRowList(2);
    EXPECT_TRUE(Sd->RowList.empty());
}

TEST_F(StoreMemory, SetRecidAndNoAutoGen)
{
    Sd->SetRecid(42);
    EXPECT_EQ(Sd->LastSavedRecordId, 42);
    EXPECT_EQ(Sd->PrimaryTableId, 42);
    Sd->NoAutoGen("DocNo");
    Sd->NoAutoGen("docno");
    Sd->NoAutoGen("amt");
    // Each name is kept once, in small letters, between its own pair of semicolons. A search for
    // ";amt;" therefore can't match part of a longer name.
    EXPECT_EQ(Sd->NoAutoGenStr, ";docno;;amt;");
}

TEST_F(StoreMemory, BlankDatesAreSeparatorsAndBlanksOnly)
{
    EXPECT_TRUE(Sd->IsBlankDate(""));
    EXPECT_TRUE(Sd->IsBlankDate(DisplayDate(" / /")));
    // A single digit is enough to make the date count as filled, even though it is incomplete.
    EXPECT_FALSE(Sd->IsBlankDate(DisplayDate("1/")));
}

} // namespace

// This stands outside the unnamed namespace, because a struct of the same name inside it would be
// a different type.
struct TStoreDataAccess {
    static void Tables(TStoreData& s, const QString& table, const QString& first, double recid)
    {
        s.TableName = table;
        s.FirstTableName = first;
        s.RecId = recid;
    }
    static TStringList& RowCounts(TStoreData& s) { return *s.RowCountList; }
};

namespace {

// The statement depends on the table's role: the primary table adds the cancel columns, a grid
// adds its row column and sorts by it, and a sub-form also reads ParentRecordId.
TEST_F(StoreMemory, LoadStatementsPerDatabaseKind)
{
    struct Case {
        const char* kind;
        const char* version;
        const char* table;
        const char* field; // the run's first field
        const char* sql;
    };
    const Case cases[] = {
        {"postgre", "", "t", "docno",
         "Select a.tid, a.SourceId , a.cancel, a.cancelremarks , a.docno, a.amt, a.ddate, a.cur from T a where a.tid = 5"},
        {"access", "", "t", "docno",
         "Select a.tid, a.SourceId , a.cancel, a.cancelremarks , a.docno, a.amt, a.ddate, a.cur from \"T\" as a where "
         "a.tid = 5"},
        {"postgre", "", "g", "item", "Select a.gid, a.item, a.qty, a.gdate,a.grow from G a where a.tid = 5 Order by grow"},
        {"ms sql", "Above 2012", "s", "bno",
         "Select a.sid, a.ParentRecordId, a.bno, a.bqty,a.srow from S a where a.tid = 5 Order by srow"},
    };
    for (const Case& c : cases) {
        Conn.DbType = c.kind;
        Conn.MsDBverno = c.version;
        TStoreDataAccess::Tables(*Sd, c.table, "t", 5);
        // Only the index of the run's first field is passed. The other saved fields of that frame
        // follow by themselves, and the no-save field note is left out.
        EXPECT_EQ(Sd->LoadQueryText(Def->GetFieldIndex(c.field)), c.sql) << c.kind << " " << c.table;
    }
    TStoreDataAccess::Tables(*Sd, "t; drop table x", "t", 5);
    // The table name becomes part of the statement's text and is not bound as a value, so a name
    // that is no plain identifier has to raise an error.
    EXPECT_THROW(Sd->LoadQueryText(0), EQvError);
}

TEST_F(StoreMemory, TextColumnsAreCastOnNewerSqlServers)
{
    auto d = Load(Dc(1, "<a5>t</a5>") + Field("memo", "<a12>True</a12><a3>Text</a3>"));
    TStoreData s(d.get(), "sinv");
    s.SetPrimaryTableName("t");
    Conn.DbType = "ms sql";
    Conn.MsDBverno = "Above 2012";
    TStoreDataAccess::Tables(s, "t", "t", 5);
    // The cast column is given its own name again, so that the result can still be read as memo.
    EXPECT_EQ(s.LoadQueryText(0),
              "Select a.tid, a.SourceId , a.cancel, a.cancelremarks , cast(a.memo as text) as memo from T a where a.tid = 5");
}

// On a structure that makes its fields on demand, reading an "old" no-save field's partner makes
// the partner: the structure's field list grows (and moves) under the walk over it.
TEST_F(StoreMemory, NoSaveFieldsLoadWhileTheirPartnersAreMadeOnDemand)
{
    TEVAL parser(gf, Store.get());
    const IXMLDocument doc = LoadXMLData(Definition(
        Dc(1, "<a5>t</a5>") + Field("oldamt", QString(), " dcno=\"1\"") + Field("oldqty", QString(), " dcno=\"1\"")
        + Field("amt", "<a12>True</a12>", " dcno=\"1\"") + Field("qty", "<a12>True</a12>", " dcno=\"1\"")));
    TStructDef quick(Store.get(), QStringLiteral("sinv"), doc);
    quick.Parser = &parser;
    quick.CreateSelectedFlds("fload", "", "oldqty", "", "", "");
    // The test needs a structure in which only the two "old" fields exist so far. Otherwise
    // nothing would be added during the walk.
    ASSERT_EQ(quick.flds.size(), 2u);
    // Without spare capacity the next added field normally moves the whole vector, so a reference
    // or iterator kept across the walk would no longer be valid.
    quick.flds.shrink_to_fit();
    TStoreData s(&quick, QStringLiteral("sinv"));
    s.ForRapidImport = true;
    TStoreDataAccess::RowCounts(s).Clear();
    TStoreDataAccess::RowCounts(s).Add(QStringLiteral("2"));
    s.LoadNoSaveFields();
    QStringList names;
    for (const auto& f : quick.flds)
        names << f->FieldName;
    // The partner is the name without "old". Reading oldamt adds amt, then reading oldqty adds
    // qty, both after the fields already there.
    EXPECT_EQ(names, (QStringList{"oldamt", "oldqty", "amt", "qty"}));
}

} // namespace

