// The structure records: initial values, name lookups, the two field orderings and teardown.
#include "QStringPrint.h"
#include "uStructDef.h"

#include "OfflineSessionTest.h"

#include "StringList.h"
#include "TestHome.h"
#include "TextUtils.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uXDS.h"

#include <gtest/gtest.h>

#include <QFile>

#include <memory>
#include <ostream>


namespace {

// A session whose current connection is described but never opened: the structure's datasets
// are made on it and nothing here reaches a server.
class StructDefTest : public OfflineSessionTest {
protected:
    // The base fixture goes first: the two lines after it reach through Session, which this class
    // never creates itself.
    void SetUp() override
    {
        OfflineSessionTest::SetUp();
        Session->gf->Qvp_logstr = QStringLiteral("LOG");
        // The log goes to a file under the test's home folder, the same path LogText reads back.
        // Without this line the teardown tests would look at a file that nothing writes to.
        Session->gf->DoDebug->Qvp_logfname = HomePath(QStringLiteral("errors.txt"));
    }
    void TearDown() override
    {
        OfflineSessionTest::TearDown();
    }

    // Gives the log as text, or an empty string when the file can't be opened. A log that was
    // never created thus reads the same as an empty one, which is what the teardown tests count
    // on.
    QString LogText() const
    {
        QFile f(HomePath(QStringLiteral("errors.txt")));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }

    // A field appended to s with the given name, frame, table, position and caption.
    static pFld AddField(TStructDef& s, const QString& name, int frameNo = 1, const QString& table = QString(),
                         int orderno = 0, const QString& dispName = QString())
    {
        auto f = std::make_unique<TFld>();
        f->FieldName = name;
        f->FrameNo = frameNo;
        f->Tablename = table;
        f->orderno = orderno;
        // With no caption given, the field name doubles as the display name, so SearchDisplayName
        // can find such a field by its name.
        f->DispName = dispName.isEmpty() ? name : dispName;
        s.flds.push_back(std::move(f));
        // f is null after the move, so the record is reached through the list. The pointer is
        // borrowed: the record stays at its address while flds grows or is sorted, and is gone
        // once its entry is replaced, erased or torn down with the structure.
        return s.flds.back().get();
    }

    // Field names in the present order of flds, so that a test can compare the whole order before
    // and after a sort.
    static QStringList Names(const TStructDef& s)
    {
        QStringList out;
        for (const auto& f : s.flds)
            out << f->FieldName;
        return out;
    }

};

TEST_F(StructDefTest, FrameStartsAtItsValuesBeforeLoading)
{
    TFrm f;
    EXPECT_EQ(f.FrameNo, 0);
    EXPECT_EQ(f.Parent, 0);
    EXPECT_EQ(f.PageNo, -1);
    EXPECT_EQ(f.PopParent, -1);
    EXPECT_EQ(f.PopIndex, -1);
    EXPECT_EQ(f.StartIndex, -1);
    EXPECT_EQ(f.FieldCount, 0);
    EXPECT_EQ(f.Rowcount, 0);
    EXPECT_EQ(f.LastFieldNo, 0);
    EXPECT_TRUE(f.ReadOnly);
    EXPECT_TRUE(f.AllowAddRow);
    EXPECT_TRUE(f.AllowDeleteRow);
    // One check over several flags: it fails if any one of them starts true, but doesn't tell
    // which.
    EXPECT_FALSE(f.AsGrid || f.Popup || f.AllowChange || f.AllowEmpty || f.HasDataRows);
    EXPECT_FALSE(f.PopupOn);
    EXPECT_FALSE(f.OnValidate);
    EXPECT_EQ(f.Comp, nullptr);
    EXPECT_TRUE(f.TableName.isEmpty() && f.caption.isEmpty() && f.ActRowDeps.isEmpty());
}

TEST_F(StructDefTest, FieldStartsAtItsValuesBeforeLoading)
{
    TFld f;
    EXPECT_EQ(f.Exprn, -1);
    EXPECT_EQ(f.ValExprn, -1);
    EXPECT_EQ(f.PopIndex, -1);
    EXPECT_EQ(f.Parser_Idx, -1);
    EXPECT_EQ(f.RapidQSelectCDSIndex, -1);
    EXPECT_EQ(f.searchcol, 1);
    EXPECT_EQ(f.sgheight, 0);
    EXPECT_EQ(f.PickListMode, plmNone);
    // The numbers are pinned because zero is plmStartwith, not plmNone. A mode left
    // zero-initialised would mean a real search mode, so the record has to set plmNone (3) itself.
    EXPECT_EQ(int(plmStartwith), 0);
    EXPECT_EQ(int(plmNone), 3);
    EXPECT_TRUE(f.NoDuplicate);
    EXPECT_TRUE(f.combobox);
    EXPECT_TRUE(f.Tabstop);
    EXPECT_FALSE(f.Empty || f.hidden || f.readonly || f.SaveValue || f.EncryptValue || f.HasHyperLink);
    EXPECT_EQ(f.pwchar, 0);
    EXPECT_EQ(f.DepOrdNo, 0.0);
    EXPECT_EQ(f.IDValue, 0.0);
    EXPECT_EQ(f.RecId, 0.0);
    EXPECT_TRUE(f.SequenceNode.IsNull());
    EXPECT_FALSE(f.EnterFieldProc);
    EXPECT_EQ(f.RapidQuery, nullptr);
    EXPECT_FALSE(f.QSelect);
    for (const auto& ds : f.QSelectCDS)
        EXPECT_FALSE(ds);

    // Absent until a loader or user makes them.
    for (const auto* l : {&f.SQL, &f.SearchSQL, &f.displaydetail, &f.prefixflds, &f.Dependents, &f.listvals, &f.deps,
                          &f.detmap, &f.pickfields, &f.pickcaptions})
        EXPECT_FALSE(*l);
    // Made empty with the record.
    for (const auto* l : {&f.DataRows, &f.FilterCols, &f.FldUX, &f.FieldValList, &f.OldFieldValList, &f.IDValList,
                          &f.OldIDValList, &f.RecIDList, &f.OldRecIDList, &f.QParamvalues, &f.QParamNames, &f.LRUList}) {
        // ASSERT ends the test here if a list is absent, before the next line dereferences it. As
        // l points to const, Count is a const read and doesn't make a lazy list that is still
        // unmade.
        ASSERT_TRUE(*l);
        EXPECT_EQ((*l)->Count(), 0);
    }
}

TEST_F(StructDefTest, StructureStartsEmpty)
{
    TStructDef s(Store.get());
    EXPECT_EQ(s.qvprovider, Store.get());
    EXPECT_FALSE(s.XML());
    EXPECT_FALSE(s.propsxml);
    EXPECT_EQ(s.Parser, nullptr);
    EXPECT_TRUE(s.flds.empty() && s.frames.empty() && s.fgs.empty() && s.popgrids.empty());
    EXPECT_EQ(s.frm, nullptr);
    EXPECT_EQ(s.fld, nullptr);
    EXPECT_EQ(s.tmpfld, nullptr);
    EXPECT_EQ(s.fg, nullptr);
    EXPECT_EQ(s.popgrid, nullptr);
    EXPECT_EQ(s.framecount, 0);
    EXPECT_EQ(s.fcount, 0);
    EXPECT_EQ(s.fieldno, 0);
    EXPECT_EQ(s.contFieldNo, 1);
    EXPECT_EQ(s.ActiveFrame, 1);
    EXPECT_EQ(s.ActiveField, 0);
    EXPECT_EQ(s.ActiveRow, 0);
    EXPECT_TRUE(s.GetDependants);
    EXPECT_FALSE(s.GetPList);
    EXPECT_FALSE(s.ForDep);
    EXPECT_FALSE(s.quickload);
    EXPECT_TRUE(s.FldLoadedDuringStructLoad);
    EXPECT_EQ(s.ChildDoc, QStringLiteral("F"));
    EXPECT_FALSE(s.NewTrans || s.ChildTrans || s.Cancelled || s.Deleted || s.bStoreDataAsCSVFile);
    EXPECT_FALSE(s.SubmitMDMap);
    EXPECT_FALSE(s.EnterAcceptField);
    EXPECT_FALSE(s.RapidDataList);
    // On-demand lists exist only on the on-demand path.
    EXPECT_FALSE(s.CeatedFlds);
    EXPECT_FALSE(s.CreatedDcs);
    EXPECT_FALSE(s.FldCreaedOrder);
    for (const auto* l : {&s.QueryStrList, &s.TrackFieldsList, &s.TableList, &s.oldfields, &s.ImgFldList,
                          &s.AutogenFields, &s.ExprSetList, &s.ParentList, &s.PopParentList, &s.RowCountList,
                          &s.RecordIdList}) {
        // Stops at an absent list, so the Count below never goes through a null pointer.
        ASSERT_TRUE(*l);
        EXPECT_EQ((*l)->Count(), 0);
    }
}

TEST_F(StructDefTest, GetFieldIgnoresOnlyAsciiCase)
{
    TStructDef s(Store.get());
    AddField(s, QStringLiteral("qty"));
    const pFld amount = AddField(s, QStringLiteral("amount"));
    // The name is spelled as UTF-8 bytes, so the test doesn't depend on the encoding the compiler
    // assumes for this source.
    const pFld umlaut = AddField(s, QString::fromUtf8("\xc3\xa4nderung")); // "änderung"

    EXPECT_EQ(s.GetField(QStringLiteral("AMOUNT")), amount);
    EXPECT_EQ(s.GetFieldIndex(QStringLiteral("AMOUNT")), 1);
    // Just the ASCII letters differ in case here; the small umlaut is the same on both sides, so
    // the names match.
    EXPECT_EQ(s.GetField(QString::fromUtf8("\xc3\xa4NDERUNG")), umlaut);
    // A non-ASCII capital does not fold.
    EXPECT_EQ(s.GetField(QString::fromUtf8("\xc3\x84nderung")), nullptr); // "Änderung"
    EXPECT_EQ(s.GetFieldIndex(QString::fromUtf8("\xc3\x84nderung")), -1);
    EXPECT_EQ(s.GetField(QStringLiteral("rate")), nullptr);
    EXPECT_EQ(s.GetFieldIndex(QStringLiteral("rate")), -1);
    // An empty name matches nothing, as each field in this structure has a name.
    EXPECT_EQ(s.GetField(QString()), nullptr);
}

TEST_F(StructDefTest, LookupsAnswerTheFirstOfNamesDifferingInCase)
{
    TStructDef s(Store.get());
    AddField(s, QStringLiteral("other"));
    const pFld first = AddField(s, QStringLiteral("Rate"), 1, QString(), 0, QStringLiteral("Rate*"));
    AddField(s, QStringLiteral("rate"), 2, QString(), 0, QStringLiteral("RATE*"));

    // Position decides, not spelling or frame: "rate" is the exact name of the field at index 2,
    // yet the answer is "Rate" at index 1, which comes first.
    EXPECT_EQ(s.GetField(QStringLiteral("rate")), first);
    EXPECT_EQ(s.GetField(QStringLiteral("RATE")), first);
    EXPECT_EQ(s.GetFieldIndex(QStringLiteral("rAtE")), 1);
    EXPECT_EQ(s.SearchDisplayName(QStringLiteral("rate*")), first);
}

// A structure of more fields than a scan serves: the lookups go through the name index, which
// must answer as a scan of flds would whatever happened to the list since the last lookup.
TEST_F(StructDefTest, ManyFieldLookupsFollowTheListAsItChanges)
{
    TStructDef s(Store.get());
    // orderno falls from 30 for f0 to 1 for f29, so the later sort by order turns these fields
    // round. The fields added with orderno 0 then move in front of them.
    for (int i = 0; i < 30; ++i)
        AddField(s, QStringLiteral("f%1").arg(i), 1, QString(), 30 - i);
    AddField(s, QStringLiteral("F3"));                         // a second "f3", never the answer
    AddField(s, QString::fromUtf8("\xc3\xa4nderung"));          // "änderung"
    // The reference answer: the first record whose name matches under SameText, skipping null
    // entries, or -1. It reads flds afresh on each call, so it can't be out of date.
    const auto scan = [&s](const QString& name) {
        for (size_t i = 0; i < s.flds.size(); ++i)
            if (s.flds[i] && SameText(s.flds[i]->FieldName, name))
                return int(i);
        return -1;
    };
    // The list mixes names present from the start, names that appear later ("late", "swapped",
    // "renamed"), names that go away ("f2", "f5") and names never present. Each change is thus
    // checked for both stale hits and stale misses.
    const QStringList asked = {"f0", "F7", "f3", "f29", "f30", "nope", "", QString::fromUtf8("\xc3\xa4NDERUNG"),
                               QString::fromUtf8("\xc3\x84nderung"), "late", "renamed", "f5", "swapped", "f2"};
    const auto expectAsScan = [&](const char* after) {
        for (const QString& name : asked)
            EXPECT_EQ(s.GetFieldIndex(name), scan(name)) << name.toStdString() << " after " << after;
    };
    // Fixed numbers come before the comparison with scan, so a mistake shared by the lookup and
    // the scan would still show. This also puts a lookup before the append below.
    EXPECT_EQ(s.GetFieldIndex(QStringLiteral("f3")), 3);
    EXPECT_EQ(s.GetFieldIndex(QString::fromUtf8("\xc3\x84nderung")), -1) << "a non-ASCII capital does not fold";
    expectAsScan("loading");

    // Appended after lookups, without telling anyone.
    AddField(s, QStringLiteral("LATE"));
    // f0 to f29 take 0 to 29, "F3" is 30 and the umlaut name 31, so the appended field is 32. The
    // size of the list has changed since the last lookup, and the answer must take that in.
    EXPECT_EQ(s.GetFieldIndex(QStringLiteral("late")), 32);
    expectAsScan("an append");

    // Reordered by the structure's own sort.
    s.SortFlds(&TStructDef::CompareFldOrder);
    // The size stays the same while nearly every position changes: f0 goes from 0 to 32, behind
    // the three fields of orderno 0 and f29 to f1.
    expectAsScan("a sort");

    // A record replaced in place: its old name is gone at once.
    const int two = s.GetFieldIndex(QStringLiteral("f2"));
    // A result of -1 cast to size_t would be a huge index, so the test stops here rather than
    // write outside flds.
    ASSERT_GE(two, 0);
    auto replacement = std::make_unique<TFld>();
    replacement->FieldName = QStringLiteral("swapped");
    // The assignment destroys the old f2 record. Size and other positions stay as they were, so
    // only the entry itself shows the change.
    s.flds[size_t(two)] = std::move(replacement);
    EXPECT_EQ(s.GetFieldIndex(QStringLiteral("f2")), -1);
    EXPECT_EQ(s.GetFieldIndex(QStringLiteral("swapped")), two);

    // Renamed in place: the old name is gone at once, the new one is found once told.
    const int five = s.GetFieldIndex(QStringLiteral("f5"));
    ASSERT_GE(five, 0);
    s.flds[size_t(five)]->FieldName = QStringLiteral("renamed");
    // The position remembered for "f5" still exists, so a hit has to be checked against the name
    // the record has now.
    EXPECT_EQ(s.GetFieldIndex(QStringLiteral("f5")), -1);
    s.ReindexFields();
    EXPECT_EQ(s.GetFieldIndex(QStringLiteral("renamed")), five);
    expectAsScan("a rename");

    // Records taken from the middle, and the list cut down to a few.
    s.flds.erase(s.flds.begin() + 1, s.flds.begin() + 4);
    expectAsScan("an erase");
    s.flds.resize(4);
    expectAsScan("a cut");
}

// The index keeps positions, not copies of the names: a field renamed or replaced in place
// under a name others share must not hide the later fields of that name, however many fields
// the index has grown to hold.
TEST_F(StructDefTest, ARenamedFirstOfARepeatedNameLeavesTheNextOneFound)
{
    // The sizes also vary the last field: for 12 and 300 it has a name of its own (f11, f299),
    // while for 40 index 39 is a multiple of 3 and so is "Dup", which makes "F39" unknown.
    for (const int count : {12, 40, 300}) {
        TStructDef s(Store.get());
        for (int i = 0; i < count; ++i)
            AddField(s, i % 3 == 0 ? QStringLiteral("Dup") : QStringLiteral("f%1").arg(i));
        ASSERT_EQ(s.GetFieldIndex(QStringLiteral("dup")), 0) << count;
        EXPECT_EQ(s.GetFieldIndex(QStringLiteral("F%1").arg(count - 1)), (count - 1) % 3 == 0 ? -1 : count - 1);

        s.flds[0]->FieldName = QStringLiteral("first");
        // "Dup" sits at 0, 3, 6 and so on. With 0 renamed the next is 3, and once 3 is replaced
        // below it is 6. ReindexFields is not called in between, so the later fields of the name
        // must be found without it.
        EXPECT_EQ(s.GetFieldIndex(QStringLiteral("DUP")), 3) << count;
        auto replacement = std::make_unique<TFld>();
        replacement->FieldName = QStringLiteral("other");
        s.flds[3] = std::move(replacement);
        EXPECT_EQ(s.GetFieldIndex(QStringLiteral("dup")), 6) << count;
        EXPECT_EQ(s.GetFieldIndex(QStringLiteral("other")), 3) << count;
        EXPECT_EQ(s.GetFieldIndex(QStringLiteral("first")), 0) << count;
        EXPECT_EQ(s.GetFieldIndex(QStringLiteral("nothing")), -1) << count;
    }
}

TEST_F(StructDefTest, SearchDisplayNameNeedsTheStarOfANonEmptyField)
{
    TStructDef s(Store.get());
    AddField(s, QStringLiteral("code"));
    const pFld qty = AddField(s, QStringLiteral("qtyfld"), 1, QString(), 0, QStringLiteral("Qty*"));

    EXPECT_EQ(s.SearchDisplayName(QStringLiteral("qty*")), qty);
    EXPECT_EQ(s.SearchDisplayName(QStringLiteral("QTY*")), qty);
    EXPECT_EQ(s.SearchDisplayName(QStringLiteral("Qty")), nullptr);
    // The display name is searched, not the field name.
    EXPECT_EQ(s.SearchDisplayName(QStringLiteral("qtyfld")), nullptr);
    // A caption without a star is matched as it stands, again without regard to ASCII case.
    // AddField made "code" the caption here.
    EXPECT_EQ(s.SearchDisplayName(QStringLiteral("CODE"))->FieldName, QStringLiteral("code"));
}

TEST_F(StructDefTest, OnDemandGetFieldAnswersTheFieldsMadeSoFar)
{
    TStructDef s(Store.get());
    s.quickload = true;
    // With quickload set and CeatedFlds still null, the lookup must answer null instead of reading
    // the list.
    EXPECT_EQ(s.GetField(QStringLiteral("amount")), nullptr); // nothing made, no list

    s.CeatedFlds = std::make_unique<TStringList>();
    const pFld qty = AddField(s, QStringLiteral("Qty"));
    // Names and records are added in step: entry 0 stands for flds[0], entry 1 for flds[1]. The
    // entries are lower-case although the fields are "Qty" and "Amount".
    s.CeatedFlds->Add(QStringLiteral("qty"));
    const pFld amount = AddField(s, QStringLiteral("Amount"));
    s.CeatedFlds->Add(QStringLiteral("amount"));

    EXPECT_EQ(s.GetField(QStringLiteral("AMOUNT")), amount);
    EXPECT_EQ(s.GetField(QStringLiteral("amount")), amount); // the same record again
    EXPECT_EQ(s.GetField(QStringLiteral("qty")), qty);
    // The repeated lookups have added no records.
    EXPECT_EQ(s.flds.size(), 2u);
    EXPECT_EQ(s.GetField(QStringLiteral("rate")), nullptr);
    EXPECT_EQ(s.GetFieldIndex(QStringLiteral("rate")), -1);
    EXPECT_EQ(s.GetFieldIndex(QStringLiteral("QTY")), 0);
}

TEST_F(StructDefTest, CompareFunctionsAnswerMinusOneZeroOrOne)
{
    TFld a, b;
    a.FrameNo = b.FrameNo = 1;
    a.orderno = b.orderno = 3;
    a.Tablename = b.Tablename = QStringLiteral("t");
    EXPECT_EQ(TStructDef::CompareFldTableOrder(&a, &b), 0);
    EXPECT_EQ(TStructDef::CompareFldOrder(&a, &b), 0);

    // tableOrder is the expected answer of CompareFldTableOrder(a, b) and order that of
    // CompareFldOrder. They differ where the tables differ within a frame: "A" sorts before "a",
    // giving -1, while orderno 9 against 1 gives 1.
    struct Case {
        int frameA, orderA;
        const char* tableA;
        int frameB, orderB;
        const char* tableB;
        int tableOrder, order;
    };
    const Case cases[] = {
        {1, 9, "z", 2, 1, "a", -1, -1}, // frame first
        {3, 1, "a", 2, 9, "z", 1, 1},
        {1, 9, "A", 1, 1, "a", -1, 1},  // table before orderno; "A" before "a" (ordinal)
        {1, 1, "b", 1, 9, "B", 1, -1},
        {1, 2, "t", 1, 5, "t", -1, -1}, // same table: orderno
        {1, 5, "", 1, 2, "", 1, 1},
    };
    for (const Case& c : cases) {
        a.FrameNo = c.frameA;
        a.orderno = c.orderA;
        a.Tablename = QString::fromLatin1(c.tableA);
        b.FrameNo = c.frameB;
        b.orderno = c.orderB;
        b.Tablename = QString::fromLatin1(c.tableB);
        EXPECT_EQ(TStructDef::CompareFldTableOrder(&a, &b), c.tableOrder) << c.tableA << " " << c.tableB;
        // Swapping the arguments must flip the sign; a comparison that broke this would give a
        // sort no consistent order.
        EXPECT_EQ(TStructDef::CompareFldTableOrder(&b, &a), -c.tableOrder) << c.tableA << " " << c.tableB;
        EXPECT_EQ(TStructDef::CompareFldOrder(&a, &b), c.order) << c.tableA << " " << c.tableB;
    }
}

TEST_F(StructDefTest, SortingByTableAndBackRestoresFieldOrder)
{
    TStructDef s(Store.get());
    AddField(s, QStringLiteral("m1"), 1, QStringLiteral("a"), 1);
    AddField(s, QStringLiteral("m2"), 1, QStringLiteral("A"), 2);
    AddField(s, QStringLiteral("m3"), 1, QStringLiteral("a"), 3);
    AddField(s, QStringLiteral("m4"), 1, QStringLiteral("A"), 4);
    AddField(s, QStringLiteral("g1"), 2, QStringLiteral("b"), 1);
    AddField(s, QStringLiteral("g2"), 2, QStringLiteral("B"), 2);
    const QStringList loaded = Names(s);

    s.SortFlds(&TStructDef::CompareFldTableOrder);
    // Within frame 1, table "A" (m2, m4) comes before "a" (m1, m3), each by orderno; in frame 2
    // "B" comes before "b", so g2 precedes g1.
    EXPECT_EQ(Names(s), (QStringList{"m2", "m4", "m1", "m3", "g2", "g1"}));
    EXPECT_EQ(s.GetFieldIndex(QStringLiteral("m1")), 2);

    s.SortFlds(&TStructDef::CompareFldOrder);
    // Each orderno is unique within its frame, so the loaded order is the single possible result,
    // whether or not the sort is stable.
    EXPECT_EQ(Names(s), loaded);
}

TEST_F(StructDefTest, EmptyStructureIsTornDownWithoutALogLine)
{
    {
        // The inner block makes the destructor run before the log is read at the end.
        TStructDef s(Store.get());
    }
    {
        TStructDef s(nullptr); // no store: no datasets, nothing to log to
        AddField(s, QStringLiteral("a"));
    }
    EXPECT_TRUE(LogText().isEmpty());
}

TEST_F(StructDefTest, TeardownFreesRecordsWithEverythingTheyOwn)
{
    // Run under valgrind or a sanitizer build this shows any leak; here it shows that tearing
    // down a structure that holds every kind of owned piece and a borrowed dataset completes,
    // with the datasets closed and nothing logged.
    {
        TStructDef s(Store.get());
        pFld f = AddField(s, QStringLiteral("item"));
        f->SQL = std::make_unique<TStringList>();
        f->SQL->Add(QStringLiteral("select 1"));
        f->Dependents = std::make_unique<TStringList>();
        f->listvals = std::make_unique<TStringList>();
        // GetXDS hands back a raw pointer and reset takes ownership of it, so the field record
        // frees the dataset.
        f->QSelect.reset(Session->GetXDS(nullptr));
        f->QSelectCDS[0].reset(Session->GetXDS(nullptr));
        // Slots 0 and 10 are filled with empty ones between them, so teardown has to get past null
        // slots to reach the later dataset.
        f->QSelectCDS[10].reset(Session->GetXDS(nullptr));
        AddField(s, QStringLiteral("plain"));

        auto frm = std::make_unique<TFrm>();
        frm->PopupOn = std::make_unique<TStringList>();
        frm->OnValidate = std::make_unique<TStringList>();
        s.frames.push_back(std::move(frm));
        // frm merely points at a record that frames owns.
        s.frm = s.frames.back().get();

        auto g = std::make_unique<TFg>();
        g->Map = std::make_unique<TStringList>();
        g->Caps = std::make_unique<TStringList>();
        g->q.reset(Session->GetXDS(nullptr));
        s.fgs.push_back(std::move(g));
        auto p = std::make_unique<TPopgrid>();
        p->AutoFill = std::make_unique<TStringList>();
        s.popgrids.push_back(std::move(p));

        s.CeatedFlds = std::make_unique<TStringList>();
        s.CreatedDcs = std::make_unique<TStringList>();
        s.FldCreaedOrder = std::make_unique<TStringList>();
        s.TableList->Add(QStringLiteral("t=f,1"));
        // Borrowed, not freed a second time.
        s.flds[1]->RapidQuery = f->QSelect.get();
    }
    EXPECT_TRUE(LogText().isEmpty());
}

} // namespace
