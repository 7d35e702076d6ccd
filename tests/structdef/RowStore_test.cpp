// The bulk row store of a structure: values, ids and record ids per field and row, the row
// operations and the record-id list, on a structure loaded from text (nothing reaches a server).
#include "uStructDef.h"

#include "DefinitionText.h"
#include "RowStoreAccess.h"

#include "Errors.h"
#include "Format.h"
#include "StringList.h"

#include <gtest/gtest.h>

#include <utility>


namespace {

// Frame 1 on the primary table "t", frame 2 a grid on "g".
QString Shape()
{
    return Dc(1, "<a5>t</a5>") + Field("docno", "<a12>True</a12>") + Field("amt", "<a12>True</a12><a3>Numeric</a3>")
           + Dc(2, "<a5>g</a5><a6>True</a6>") + Field("item", "<a12>True</a12>")
           + Field("qty", "<a12>True</a12><a3>Numeric</a3>");
}

QString Lists(const TFld& f)
{
    return f.FieldValList->CommaText() + " | " + f.OldFieldValList->CommaText() + " | " + f.IDValList->CommaText()
           + " | " + f.OldIDValList->CommaText() + " | " + f.RecIDList->CommaText() + " | "
           + f.OldRecIDList->CommaText();
}

class RowStoreTest : public DefinitionTest {
protected:
    void SetUp() override
    {
        DefinitionTest::SetUp();
        gf->MaxRecid = 15;
        s = Load(Shape());
        item = s->GetField("item");
        qty = s->GetField("qty");
    }
    void TearDown() override
    {
        s.reset();
        DefinitionTest::TearDown();
    }
    // Rows 1..3 of the grid as a load sets them: values a, b, c, ids 11, 12, 13, record ids 101..103.
    void LoadThreeRows()
    {
        TRowStoreAccess::SetLoading(*s, true);
        const char* vals[] = {"a", "b", "c"};
        for (int r = 1; r <= 3; ++r) {
            s->SetFieldValue(item, r, vals[r - 1], vals[r - 1], 10 + r, 10 + r, 100 + r);
            s->SetFieldValue(qty, r, QString::number(r), QString::number(r), 0, 0, 100 + r);
        }
        TRowStoreAccess::SetLoading(*s, false);
    }

    std::unique_ptr<TStructDef> s;
    pFld item = nullptr, qty = nullptr;
};

TEST_F(RowStoreTest, SettingRowsInAndOutOfALoad)
{
    // Row 5 of an empty grid is one entry in each list; Rowcount counts entries.
    s->SetFieldValue("item", 5, "x", "old", 7, 6, 0);
    EXPECT_EQ(s->tmpfld, item);
    EXPECT_EQ(Lists(*item), "5=x | 5=old | 5=7 | 5=6 | 5=0 | 5=0");
    EXPECT_EQ(s->GetRowCount(2), 1);
    s->SetFieldValue(item, 0, "zero", "", 0, 0, 0);
    EXPECT_EQ(s->GetFieldValue(item, 0), "zero");
    EXPECT_EQ(s->GetRowCount(2), 2);

    // Outside a load an existing row keeps its record id; during a load it is replaced.
    s->SetFieldValue(item, 5, "y", "", 8, 0, 99);
    EXPECT_EQ(s->GetRecordId(item, 5), 0);
    EXPECT_EQ(s->GetIDValue(item, 5), 8);
    EXPECT_EQ(item->OldFieldValList->Strings(0), "5=old");
    TRowStoreAccess::SetLoading(*s, true);
    s->SetFieldValue(item, 5, "z", "zo", 9, 9, 99);
    TRowStoreAccess::SetLoading(*s, false);
    EXPECT_EQ(Lists(*item), "5=z,0=zero | 5=zo,0= | 5=9,0=0 | 5=9,0=0 | 5=99,0=0 | 5=99,0=0");

    // A non-grid field: one value for every row; its previous value only while loading.
    s->SetFieldValue("docno", 3, "D1", "D0", 0, 0, 55);
    EXPECT_EQ(s->GetFieldValue("docno", 1), "D1");
    EXPECT_EQ(s->GetFieldValue("docno", 42), "D1");
    EXPECT_TRUE(s->GetField("docno")->OldFieldValue.isEmpty());
    EXPECT_EQ(s->GetRecordId("docno", 1), 0);
    EXPECT_EQ(s->GetRowCount(1), 1);
    EXPECT_TRUE(s->IsFieldValExists("docno", 9));

    s->ClearList();
    EXPECT_FALSE(s->IsFieldValExists("docno", 1));
    EXPECT_TRUE(s->GetFieldValue("docno", 1).isEmpty());
    EXPECT_EQ(Lists(*item), " |  |  |  |  | ");
    EXPECT_EQ(s->GetRowCount(2), 0);
    // Unknown names give no field and empty results.
    EXPECT_TRUE(s->GetFieldValue("nosuch", 1).isEmpty());
    EXPECT_EQ(s->tmpfld, nullptr);
    EXPECT_FALSE(s->IsFieldValExists("nosuch", 1));
}

TEST_F(RowStoreTest, NumbersAreWrittenTheSameWhateverTheLocale)
{
    TFormatSettings& fmt = FormatSettings();
    const TFormatSettings saved = fmt;
    fmt.DecimalSeparator = u',';
    fmt.ThousandSeparator = u'.';
    s->SetFieldValue(item, 1, "a", "", 0.5, 1234567.25, 12);
    fmt = saved;
    EXPECT_EQ(item->IDValList->Strings(0), "1=0.5");
    EXPECT_EQ(item->OldIDValList->Strings(0), "1=1234567.25");
    EXPECT_EQ(s->GetIDValue(item, 1), 0.5);
}

TEST_F(RowStoreTest, RowOperationsOnThreeRows)
{
    struct Case {
        const char* what;
        std::function<void(TStructDef&)> op;
        const char* lists; // of item
        int rowcount;
    } cases[] = {
        {"delete row 2", [](TStructDef& t) { t.DeleteRow(2, 2); },
         "1=a,2=c | 1=a,2=b,3=c | 1=11,2=13 | 1=11,2=12,3=13 | 1=101,2=103 | 1=101,2=102,3=103", 2},
        // The inserted row has no record: every later row keeps the one it was loaded from.
        {"insert row 2", [](TStructDef& t) { t.InsertRow(2, 2); },
         "1=a,2=,3=b,4=c | 1=a,2=b,3=c | 1=11,2=,3=12,4=13 | 1=11,2=12,3=13 | 1=101,2=0,3=102,4=103 | "
         "1=101,2=102,3=103",
         4},
        {"insert row 4 appends", [](TStructDef& t) { t.InsertRow(2, 4); },
         "1=a,2=b,3=c,4= | 1=a,2=b,3=c | 1=11,2=12,3=13,4= | 1=11,2=12,3=13 | 1=101,2=102,3=103,4=0 | "
         "1=101,2=102,3=103",
         3},
        {"insert row 6 does nothing", [](TStructDef& t) { t.InsertRow(2, 6); },
         "1=a,2=b,3=c | 1=a,2=b,3=c | 1=11,2=12,3=13 | 1=11,2=12,3=13 | 1=101,2=102,3=103 | 1=101,2=102,3=103", 3},
        {"a non-grid frame is left alone", [](TStructDef& t) { t.DeleteRow(1, 2); },
         "1=a,2=b,3=c | 1=a,2=b,3=c | 1=11,2=12,3=13 | 1=11,2=12,3=13 | 1=101,2=102,3=103 | 1=101,2=102,3=103", 3},
        {"add a row", [](TStructDef& t) { t.AddGridRow(2); },
         "1=a,2=b,3=c,4= | 1=a,2=b,3=c,4= | 1=11,2=12,3=13,4=0 | 1=11,2=12,3=13,4=0 | 1=101,2=102,3=103,4=0 | "
         "1=101,2=102,3=103,4=0",
         4},
    };
    for (const Case& c : cases) {
        s->ClearList();
        LoadThreeRows();
        c.op(*s);
        EXPECT_EQ(Lists(*item), c.lists) << c.what;
        EXPECT_EQ(s->GetRowCount(2), c.rowcount) << c.what;
    }
    // Outside frames and flds: the list's index error.
    EXPECT_THROW(s->GetRowCount(3), EQvError);
    EXPECT_THROW(s->InsertRow(0, 1), EQvError);
    EXPECT_THROW(s->GetFieldValue(int(s->flds.size()), 1), EQvError);
}

TEST_F(RowStoreTest, FieldDataAndRecordIds)
{
    LoadThreeRows();
    s->PrimaryTable = "t";
    s->PrimaryTableId = 12.5;
    s->companyname = "sch.";
    struct Case {
        const char* name;
        int row;
        bool newTrans;
        const char *value, *old, *type, *table;
        double id;
    } cases[] = {
        {"__autoinc", 1, true, "1", "0", "n", "", 0},
        {"__AutoInc", 1, false, "1", "1", "n", "", 0},
        {"__autodec", 1, true, "-1", "0", "n", "", 0},
        {"tid", 1, true, "12.5", "0", "n", "sch.t", 0},
        {"TID", 1, false, "12.5", "12.5", "n", "sch.t", 0},
        {"item", 2, false, "b", "b", "c", "sch.g", 12},
        {"item", 9, false, "a", "a", "c", "sch.g", 11}, // row 1's data
        {"docno", 1, false, "", "", "", "", 0},          // no value set
        {"nosuch", 1, false, "", "", "", "", 0},
    };
    for (const Case& c : cases) {
        s->NewTrans = c.newTrans;
        TFieldData d;
        d.Value = "stale";
        s->GetFieldData(c.name, c.row, &d);
        EXPECT_EQ(d.Value, c.value) << c.name;
        EXPECT_EQ(d.OldValue, c.old) << c.name;
        EXPECT_EQ(d.datatype, c.type) << c.name;
        EXPECT_EQ(d.table, c.table) << c.name;
        EXPECT_EQ(d.id, c.id) << c.name;
    }
    s->GetFieldData("item", 1, nullptr); // no record: nothing happens

    EXPECT_EQ(s->GetParentDocId(2, 1), 0); // empty list
    s->RecordIdList->Add(s->RecordIdEntry(2, 1, 777, "g", 15));
    s->RecordIdList->Add(s->RecordIdEntry(1, 1, 555, "t", 15));
    EXPECT_EQ(s->RecordIdList->Strings(0), "2  1    777            g");
    EXPECT_EQ(s->GetParentDocId(2, 1), 777);
    EXPECT_EQ(s->GetParentDocId(2, 11), 0);
    EXPECT_EQ(s->GetTableId("t"), 555);
    EXPECT_EQ(s->GetTableId("T"), 0); // exact names
    EXPECT_EQ(s->GetRecId(2, 3), 103);
    EXPECT_EQ(s->GetRecId(2, 4), 0);
}

// Rows that exist are written as updates, so no record id is drawn and nothing reaches a server.
TEST_F(RowStoreTest, GridFrameOnThePrimaryTableKeepsTheHeaderRow)
{
    auto t = Load(Dc(1, "<a5>t</a5>") + Field("docno", "<a12>True</a12>") + Dc(2, "<a5>t</a5><a6>True</a6>")
                  + Field("item", "<a12>True</a12>") + Dc(3, "<a5>x</a5><a6>True</a6>") + Field("memo"));
    t->GetField("docno")->RecId = 5;
    t->SetFieldValue("docno", 1, "D1", "", 0, 0, 0);
    t->SetFieldValue("item", 1, "a", "", 0, 0, 9);
    t->SetFieldValue("memo", 1, "m", "", 0, 0, 0);
    t->RapidSaveRow();
    // The grid rows of t come right after the header's frame; frame 3 has a row but writes no
    // field, so it opens none and gets no statement.
    EXPECT_EQ(t->QueryStrList->Text(), "update t set sourceid=0,docno='D1' where tid=5\r\n"
                                       "update t set sourceid=0,trow=1,item='a' where tid=9\r\n");
    EXPECT_EQ(t->RecordIdList->Count(), 2);
}

} // namespace

// A field's row lists are made when first written: reads before that answer as empty lists do and
// leave them unmade, and the first write lands in that field's own list and in no other field's.
TEST_F(RowStoreTest, ListsReadBeforeTheyAreMadeReadEmptyAndTakeTheFirstWrite)
{
    EXPECT_EQ(s->GetFieldValue(item, 1), "");
    EXPECT_EQ(s->GetIDValue(item, 1), 0);
    EXPECT_EQ(s->GetRecordId(item, 1), 0);
    EXPECT_FALSE(s->IsFieldValExists(item, 1));
    TFieldData d;
    s->GetFieldData("item", 1, &d);
    EXPECT_EQ(d.Value, "");
    EXPECT_EQ(s->GetRowCount(2), 0);
    for (const pFld f : {item, qty})
        for (const TLazyList* l : {&f->FieldValList, &f->OldFieldValList, &f->IDValList, &f->OldIDValList,
                                   &f->RecIDList, &f->OldRecIDList, &f->DataRows}) {
            EXPECT_TRUE(*l);
            EXPECT_FALSE(l->IsMade()) << f->FieldName.toStdString();
        }

    s->SetFieldValue(item, 2, "x", "w", 7, 6, 0);
    EXPECT_EQ(Lists(*item), "2=x | 2=w | 2=7 | 2=6 | 2=0 | 2=0");
    EXPECT_EQ(Lists(*qty), " |  |  |  |  | ");
    EXPECT_FALSE(qty->FieldValList.IsMade());
    EXPECT_EQ(s->GetFieldValue(item, 2), "x");
    EXPECT_EQ(s->GetFieldValue(qty, 2), "");
    const TStringList* made = item->FieldValList.get();
    s->SetFieldValue(item, 3, "y", "", 0, 0, 0);
    EXPECT_EQ(item->FieldValList.get(), made);
    EXPECT_EQ(made->CommaText(), "2=x,3=y");
    s->SetFieldValue(qty, 3, "5", "", 0, 0, 0);
    EXPECT_EQ(Lists(*qty), "3=5 | 3= | 3=0 | 3=0 | 3=0 | 3=0");
    EXPECT_EQ(s->GetRowCount(2), 2);
}

// The list type itself: present from the start, made on first non-const use, absent after reset.
TEST(LazyList, ReadsEmptyUntilMadeAndAnswersAbsenceAsTheOwningPointerDid)
{
    TLazyList a, b;
    const TLazyList& ca = a;
    EXPECT_TRUE(a);
    ASSERT_NE(ca.get(), nullptr);
    EXPECT_EQ(ca->Count(), 0);
    EXPECT_EQ((*ca).Text(), "");
    EXPECT_FALSE(a.IsMade());

    // A write to one unmade list reaches neither the other nor what unmade lists read.
    b->Add("x");
    EXPECT_TRUE(b.IsMade());
    EXPECT_EQ(ca->Count(), 0);
    EXPECT_EQ(std::as_const(b)->Strings(0), "x");
    a->Add("y");
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->CommaText(), "y");
    EXPECT_EQ(b->CommaText(), "x");
    EXPECT_EQ(TLazyList()->Count(), 0);

    // reset() leaves it absent, as a reset pointer was; const reads then read empty.
    a.reset();
    EXPECT_FALSE(a);
    EXPECT_EQ(a.get(), nullptr);
    EXPECT_EQ(ca.get(), nullptr);
    EXPECT_EQ(ca->Count(), 0);
    a->Add("z"); // made again rather than dereferenced
    EXPECT_TRUE(a);
    EXPECT_EQ(a->CommaText(), "z");

    auto* own = new TStringList;
    own->Add("o");
    a.reset(own);
    EXPECT_EQ(a.get(), own);
    a.reset(nullptr);
    EXPECT_FALSE(a);

    // A move carries the list itself; the source is absent.
    TStringList* bl = b.get();
    TLazyList c(std::move(b));
    EXPECT_EQ(c.get(), bl);
    EXPECT_FALSE(b);
    a = std::move(c);
    EXPECT_EQ(a.get(), bl);
    EXPECT_FALSE(c);
    TLazyList unmade;
    c = std::move(unmade);
    EXPECT_TRUE(c);
    EXPECT_FALSE(c.IsMade());
}
