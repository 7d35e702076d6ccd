// The amendment history of a tracked structure, in both forms, on both test servers.
#include "StoreServerTest.h"

#include "Streams.h"

namespace {

using StoreHistory = StoreServerTest;

// The text form keeps one row per record and rewrites it on each save, so ten amendments after the
// first save leave a single row with modno 11.
TEST_P(StoreHistory, TextFormKeepsTheNewestAmendmentFirstAndCountsModno)
{
    auto d = MakeDef();
    d->TrackAllFields = true;
    auto s = MakeStore(*d);
    s->TrackChanges = true;
    Fill(*s, {"a"}, false);
    // Save runs this as its callback, so the history is written as part of the same save. The list
    // is cleared first, so it starts empty for the changes of this save.
    const auto record = [&s] {
        s->tracklist->Clear();
        s->MakeList(false);
        s->SaveHistoryToTable(false);
    };
    const double tid = Save(*s, nullptr, record);
    EXPECT_EQ(DbAdmin->Scalar("select modno from sinvhistory where recordid=" + Id(tid)), "1");
    // A new transaction opens with the "<d>" mark, then a line ending in the user's name, then
    // "<nt>".
    EXPECT_EQ(s->tracklist->Strings(0), "<d>");
    EXPECT_TRUE(s->tracklist->Strings(1).endsWith(",tester")) << s->tracklist->Strings(1).toStdString();
    EXPECT_EQ(s->tracklist->Strings(2), "<nt>");

    // Every round loads the transaction into a fresh store, so the old value of amt is what the
    // round before it saved. The amounts run from 21 to 30.
    for (int k = 1; k <= 10; ++k) {
        auto l = MakeStore(*d);
        l->TrackChanges = true;
        l->LoadTrans(tid);
        l->SubmitValue("amt", 1, QString::number(20 + k), "", 0, 0, 0);
        if (k == 1) {
            l->SubmitValue("pwd", 1, "secret2", "", 0, 0, 0);
            l->SubmitValue("qty", 1, DisplayDecimal("1.000"), "", 0, 0, 0); // the same number: no change
        }
        Save(*l, nullptr, [&l] {
            l->tracklist->Clear();
            l->MakeList(false);
            l->SaveHistoryToTable(false);
        });
    }
    EXPECT_EQ(Count("sinvhistory"), "1");
    EXPECT_EQ(DbAdmin->Scalar("select modno from sinvhistory"), "11");
    TStringStream stm;
    Session->ReadMemo("ChangedValue", "sinvhistory", "recordid=:r", Id(tid), "n", stm);
    const QString text = stm.DataString();
    const QStringList lines = text.split("\r\n");
    ASSERT_GT(lines.size(), 8) << text.toStdString();
    // Newest first: the last amendment's new amount heads the list.
    EXPECT_EQ(lines[0], "<d>");
    // Index 1 is passed over here: it is the line that ends with the user's name.
    EXPECT_EQ(lines[2], "<f>");
    EXPECT_EQ(lines[3], "Amount*,0,f"); // the caption as the field has it (a required field ends with "*")
    EXPECT_EQ(lines[4], "<o>");
    // Round 9 saved 20 + 9 = 29 and round 10 saved 20 + 10 = 30, so the top entry goes from 29 to
    // 30.
    EXPECT_EQ(lines[5], "29");
    EXPECT_EQ(lines[6], "<n>");
    EXPECT_EQ(lines[7], "30");
    EXPECT_TRUE(text.contains("<nt>"));
    // The mask keeps the length of the password: "secret2" has seven characters and gives seven
    // stars.
    EXPECT_TRUE(text.contains("Secret*,0,f\r\n<o>\r\n****\r\n<n>\r\n*******\r\n")) << text.toStdString();
    EXPECT_FALSE(text.contains("hush"));
    EXPECT_FALSE(text.contains("secret2"));
    EXPECT_FALSE(text.contains("Qty,")) << "1.000 is the stored 1";
}

// With track_chng set, PrepareHistoryDetails writes separate rows that share a modno, instead of
// one growing text.
TEST_P(StoreHistory, PerFieldFormWritesOneRowPerChangedField)
{
    auto d = MakeDef();
    d->TrackAllFields = true;
    d->track_chng = true;
    auto s = MakeStore(*d);
    s->TrackChanges = true;
    Fill(*s, {"a", "b", "c"}, false);
    const double tid = Save(*s, nullptr, [&s] { s->PrepareHistoryDetails(false); });
    EXPECT_EQ(Count("sinvhistory", "newtrans='t' and modno='1' and tablerecid=" + Id(tid)), "1");

    for (int k = 1; k <= 10; ++k) {
        auto l = MakeStore(*d);
        l->TrackChanges = true;
        l->LoadTrans(tid);
        l->SubmitValue("amt", 1, QString::number(20 + k), "", 0, 0, 0);
        if (k == 1) {
            l->SubmitValue("pwd", 1, "other", "", 0, 0, 0);
            l->DeleteRow(2, 3); // a deleted text row with a value is written
        }
        Save(*l, nullptr, [&l] { l->PrepareHistoryDetails(false); });
    }
    // The first save writes no amt row of its own. The ten rows come from the amendments, with
    // modno 2 to 11.
    const QString amt = "fieldname='amt' and recordid=" + Id(tid);
    EXPECT_EQ(Count("sinvhistory", amt), "10");
    EXPECT_EQ(DbAdmin->Scalar("select newvalue from sinvhistory where modno='11' and " + amt), "30");
    EXPECT_EQ(Count("sinvhistory", "modno='2'"), "4") << "amt, pwd, and the deleted row's item and qty";
    EXPECT_EQ(DbAdmin->Scalar("select oldvalue from sinvhistory where fieldname='pwd'"), "****");
    EXPECT_EQ(DbAdmin->Scalar("select newvalue from sinvhistory where fieldname='pwd'"), "*****");
    // The row number is the one the row had before its deletion, not the -1 that a deleted entry
    // carries in memory.
    EXPECT_EQ(DbAdmin->Scalar("select rowno from sinvhistory where fieldname='item'"), "3");
    EXPECT_EQ(DbAdmin->Scalar("select delflag from sinvhistory where fieldname='item'"), "t");
}

TEST_P(StoreHistory, NothingIsRecordedWhenAmendmentIsOffOrUndone)
{
    auto d = MakeDef(Dc(4, "<a5></a5>") + Field("TransAmended"));
    d->TrackAllFields = true;
    auto s = MakeStore(*d);
    s->TrackChanges = true;
    Fill(*s, {"a"}, false);
    const double tid = Save(*s);
    struct Case {
        const char* amended;
        bool undo;
        bool recorded;
    };
    // "No" turns recording off, while "yes" and "T" both turn it on. UndoAmendment wins over "T".
    const Case cases[] = {{"No", false, false}, {"yes", false, true}, {"T", false, true}, {"T", true, false}};
    for (const Case& c : cases) {
        auto l = MakeStore(*d);
        l->TrackChanges = true;
        l->LoadTrans(tid);
        l->UndoAmendment = c.undo;
        // The round is never saved, so every case starts from the same stored amount and differs
        // only in the two switches.
        l->SetFieldValue("TransAmended", "c", "", c.amended, "", 1, 0, 0, 4, 0, false);
        l->SubmitValue("amt", 1, "99", "", 0, 0, 0);
        l->tracklist->Clear();
        l->MakeList(false);
        EXPECT_EQ(l->tracklist->Count() > 0, c.recorded) << c.amended << " " << c.undo;
    }
}

// Each test above runs twice, once with each server name as its parameter.
INSTANTIATE_TEST_SUITE_P(Servers, StoreHistory, ::testing::Values("PG", "MY"));

} // namespace
