// Collecting master updates from rows given by fake value callbacks (no server), and the texts of
// the lock statement per database kind.
#include "uMDMap.h"

#include "DefinitionText.h"
#include "DisplaySeparators.h"

#include "Errors.h"
#include "uGeneralFunctions.h"
#include "uStructDef.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// One row's value of one field: current, load-time, type, ids.
struct TFake {
    // The type defaults to character, so a numeric field must name "n" itself: {"3", "0", "n"} is
    // a number that was 0 at load time, {"A", ""} a text that was empty.
    QString value, old, type = QStringLiteral("c");
    double id = 0, oldid = 0;
};

// No server is involved: Submit reads its rows through the two callbacks set here and leaves its
// result in datalist, which the tests then inspect.
class MDMapCollect : public DefinitionTest {
protected:
    void SetUp() override
    {
        DefinitionTest::SetUp();
        gf->QvpGetLocaleInfo(); // the display's marks, as the window's sign-in takes them
        Def = Load(Dc(1, "<a5>inv</a5>") + Field("item"));
        Map = std::make_unique<TMDMap>();
        Map->sdef = Def.get();
        // A field without an entry in Rows comes back as a default TFieldData, so a test lists
        // just the fields its map reads.
        Map->GetFieldData = [this](const QString& name, int row, TFieldData* d) {
            *d = TFieldData();
            const auto it = Rows.find({name.toLower(), row});
            if (it == Rows.end())
                return;
            d->Value = it->second.value;
            d->OldValue = it->second.old;
            d->datatype = it->second.type;
            d->id = it->second.id;
            d->oldid = it->second.oldid;
            d->table = QStringLiteral("inv");
        };
        // The frame number is ignored: whatever frame is asked for reports the same RowCount.
        Map->GetRowCount = [this](int) { return RowCount; };
    }

    // A definition: key @itemcode <- item ("c"), and the given targets with sources and types.
    TDef& AddDef(const QStringList& targets, const QStringList& sources, const QString& types,
                 const QString& control = QString())
    {
        auto d = std::make_unique<TDef>();
        d->Transid = QStringLiteral("sinv");
        d->Table = QStringLiteral("itemmaster");
        d->SourceFrame = 2;
        d->ControlField = control;
        d->target = QStringList{QStringLiteral("@itemcode")} + targets;
        d->source = QStringList{QStringLiteral("item")} + sources;
        d->TargetTypes = QStringLiteral("c") + types;
        // decs runs parallel to target, source and TargetTypes, so the key pair needs an entry
        // too.
        for (int i = 0; i < d->target.size(); ++i)
            d->decs << QStringLiteral("2");
        Map->defs.push_back(std::move(d));
        // The list holds pointers, so the reference stays good when further definitions are added,
        // until defs is cleared.
        return *Map->defs.back();
    }
    // The callback lower-cases the name it is asked for, so field must be given in lower case to
    // be found.
    void Row(int row, const QString& field, const TFake& v) { Rows[{field, row}] = v; }
    // The pending value of the target of the update whose key names code: an amount as the
    // display writes it (it goes to the server in the server's form when the update is sent).
    QString Pending(const QString& code, const QString& target)
    {
        // The code is searched for with its quotes, so an update with a numeric key is not found
        // this way. The first match wins.
        for (const auto& d : Map->datalist)
            if (d->SQLString.contains("'" + code + "'")) {
                const int i = int(d->target.indexOf(target));
                return i < 0 ? QStringLiteral("<no target>") : d->value[i];
            }
        return QStringLiteral("<no update>");
    }

    // Map keeps a raw pointer to Def. Members are destroyed in reverse order, so Map goes first.
    std::unique_ptr<TStructDef> Def;
    std::unique_ptr<TMDMap> Map;
    std::map<std::pair<QString, int>, TFake> Rows;
    int RowCount = 0;
};

TEST_F(MDMapCollect, RowsOfOneItemMergeAndKeysAreTexts)
{
    AddDef({"+stock"}, {"qty"}, "n");
    RowCount = 2;
    Row(1, "item", {"A", ""});
    Row(1, "qty", {"3", "0", "n"});
    Row(2, "item", {"A", ""});
    Row(2, "qty", {"4", "0", "n"});
    // The definition says "sinv", so this call also shows that the case of the transaction name
    // does not matter.
    Map->Submit("SINV", false);
    ASSERT_EQ(Map->datalist.size(), 1u);
    EXPECT_EQ(Map->datalist[0]->SQLString, "itemmaster where  itemcode='A'");
    // Both rows have the key A, so their differences meet in one update: (3 - 0) + (4 - 0) = 7.
    EXPECT_EQ(Pending("A", "+stock"), DisplayDecimal("7.00"));
    EXPECT_EQ(Map->datalist[0]->KeyValues, QStringList{"A"});
}

TEST_F(MDMapCollect, CasesOfCollecting)
{
    struct Case {
        const char* what;
        const char* target;
        const char* type;
        TFake item, value;
        bool Delete;
        const char* code;    // the update looked at
        const char* pending; // its pending value
    };
    // Sums carry current minus load-time value, 5 - 5 = 0, and a deletion carries the load-time
    // value negated. When the item changes from A to B, two updates result: B gets the whole 5 and
    // A gives back the 3 it once received. Highest and replace values are passed on as they are,
    // without two decimals.
    const Case cases[] = {
        {"unchanged re-save adds 0", "+stock", "n", {"A", "A"}, {"5", "5", "n"}, false, "A", "0.00"},
        {"a deletion withdraws", "+stock", "n", {"A", "A"}, {"5", "5", "n"}, true, "A", "-5.00"},
        {"less", "-stock", "n", {"A", "A"}, {"5", "0", "n"}, false, "A", "-5.00"},
        {"a changed item: the new one gets all", "+stock", "n", {"B", "A"}, {"5", "3", "n"}, false, "B", "5.00"},
        {"a changed item: the old one gives back", "+stock", "n", {"B", "A"}, {"5", "3", "n"}, false, "A", "-3.00"},
        {"highest", ">hi", "n", {"A", "A"}, {"20", "20", "n"}, false, "A", "20"},
        {"a withdrawn highest is marked", ">hi", "n", {"A", "A"}, {"20", "20", "n"}, true, "A", "~@*20"},
        {"replace", "*note", "c", {"A", "A"}, {"x", "y"}, false, "A", "x"},
    };
    for (const Case& c : cases) {
        // Definitions, pending updates and rows all go, otherwise the previous case's amounts for
        // A would still be in the list when Pending looks.
        Map->defs.clear();
        Map->ClearDataList();
        Rows.clear();
        AddDef({c.target}, {"v"}, c.type);
        RowCount = 1;
        Row(1, "item", c.item);
        Row(1, "v", c.value);
        Map->Submit("sinv", c.Delete);
        EXPECT_EQ(Pending(c.code, c.target), DisplayDecimal(c.pending)) << c.what;
    }
}

TEST_F(MDMapCollect, ControlFieldSwitchesARowOnAndOff)
{
    struct Case {
        const char* what;
        TFake control;
        const char* pending;
    };
    // With a load-time quantity of 3 and a current one of 5, the switch decides which part counts:
    // off takes back 3, on adds 5, unchanged on adds 5 - 3 = 2. An empty load-time switch means
    // nothing was posted before, so there is nothing to withdraw.
    const Case cases[] = {
        {"T to F withdraws the load-time value", {"F", "T"}, "-3.00"},
        {"F to T adds the whole current value", {"T", "F"}, "5.00"},
        {"a new row with F adds nothing", {"F", ""}, "<no update>"},
        {"T stays T: the difference", {"T", "T"}, "2.00"},
    };
    for (const Case& c : cases) {
        Map->defs.clear();
        Map->ClearDataList();
        Rows.clear();
        AddDef({"+stock"}, {"qty"}, "n", "ok");
        RowCount = 1;
        Row(1, "item", {"A", "A"});
        Row(1, "qty", {"5", "3", "n"});
        Row(1, "ok", c.control);
        Map->Submit("sinv", false);
        EXPECT_EQ(Pending("A", "+stock"), DisplayDecimal(c.pending)) << c.what;
    }
}

TEST_F(MDMapCollect, NumericKeysOfZeroAndTextsThatAreNoNumber)
{
    // The key pair is turned into a numeric one after the fact; name and type must change
    // together, since the type decides how the value is written into the condition.
    auto& d = AddDef({"+stock"}, {"qty"}, "n");
    d.target[0] = "@itemmasterid";
    d.TargetTypes[0] = 'n';
    RowCount = 1;
    Row(1, "item", {"0", "0", "n"});
    Row(1, "qty", {"5", "0", "n"});
    Map->Submit("sinv", false);
    EXPECT_TRUE(Map->datalist.empty()) << "a key of 0 gives no term";

    // A numeric key is written without quotes, so a text that is no number has to raise before it
    // gets into the condition.
    Row(1, "item", {"1 or 1=1", "", "n"});
    try {
        Map->Submit("sinv", false);
        ADD_FAILURE() << "no error";
    } catch (const EQvError& e) {
        EXPECT_EQ(e.Message(), "The value \"1 or 1=1\" of item is not a number");
    }

    // A character field selecting a numeric key gives its record id.
    Row(1, "item", {"Widget", "Widget", "c", 12345, 12345});
    // The text "Widget" cannot serve as a numeric key; the field's id, 12345, is used in its
    // place.
    Map->Submit("sinv", false);
    ASSERT_EQ(Map->datalist.size(), 1u);
    EXPECT_EQ(Map->datalist[0]->SQLString, "itemmaster where  itemmasterid=12345");
}

TEST_F(MDMapCollect, QuotesInKeyValuesStayInsideTheLiteral)
{
    AddDef({"+stock"}, {"qty"}, "n");
    RowCount = 1;
    Row(1, "item", {"x' or '1'='1", ""});
    Row(1, "qty", {"1", "0", "n"});
    Map->Submit("sinv", false);
    ASSERT_EQ(Map->datalist.size(), 1u);
    // Quotes are doubled in the condition text, while KeyValues keeps the value as typed.
    EXPECT_EQ(Map->datalist[0]->SQLString, "itemmaster where  itemcode='x'' or ''1''=''1'");
    EXPECT_EQ(Map->datalist[0]->KeyValues, QStringList{"x' or '1'='1"});
}

TEST_F(MDMapCollect, CountingMapsAndFlaggedMaps)
{
    auto& d = AddDef({"+docs"}, {"__autoinc"}, "n");
    d.PostOnApprove = true;
    RowCount = 1;
    Row(1, "item", {"A", ""});
    // The source counts 1 per row, so the target grows by the number of rows.
    Row(1, "__autoinc", {"1", "0", "n"});
    Map->HasWorkFlow = true;
    Map->Submit("sinv", false);
    EXPECT_TRUE(Map->datalist.empty()) << "a flagged map waits for the approval";
    // Approval is a separate call: Submit skipped the flagged map above, and SubmitOnApprove
    // collects it once the action is "approve".
    Map->WorkFlow = "approve";
    Map->SubmitOnApprove("sinv", false);
    EXPECT_EQ(Pending("A", "+docs"), DisplayDecimal("1.00"));
    // Without this the 1.00 from the approval would still be pending and hide whether the next
    // Submit collects anything.
    Map->ClearDataList();
    Map->HasWorkFlow = false;
    Map->WorkFlow.clear();
    Map->Submit("sinv", false);
    EXPECT_EQ(Pending("A", "+docs"), DisplayDecimal("1.00")) << "without a workflow a flagged map posts at every save";
}

TEST_F(MDMapCollect, DeleteRowWithdrawsOneRowOfItsFrame)
{
    AddDef({"+stock"}, {"qty"}, "n");
    RowCount = 2;
    Row(1, "item", {"A", "A"});
    Row(1, "qty", {"3", "3", "n"});
    Row(2, "item", {"B", "B"});
    Row(2, "qty", {"4", "4", "n"});
    // The arguments after the name are frame, then row: frame 2 is the definition's SourceFrame,
    // row 2 holds B. The load-time 4 is withdrawn and row 1 stays out of it.
    Map->DeleteRow("sinv", 2, 2);
    EXPECT_EQ(Pending("B", "+stock"), DisplayDecimal("-4.00"));
    EXPECT_EQ(Pending("A", "+stock"), "<no update>");
    // Row 1 does have values, so it is the frame number 3 alone that keeps A from being withdrawn.
    Map->DeleteRow("sinv", 3, 1); // another frame
    EXPECT_EQ(Map->datalist.size(), 1u);
}

TEST(MDMapLock, LockStatementPerDatabaseKind)
{
    const QString select = "SELECT * FROM itemmaster where itemcode=:k1";
    // The hint goes in before the where, and its own trailing blank joins the one already there,
    // hence the two blanks. The other kinds take the clause at the end, unaltered.
    EXPECT_EQ(TMDMap::LockStatement("ms sql", select, " with(holdlock,rowlock) "),
              "SELECT * FROM itemmaster with(holdlock,rowlock)  where itemcode=:k1");
    // An empty text stands for a database kind that gets no lock statement, whatever clause is
    // passed.
    EXPECT_EQ(TMDMap::LockStatement("access", select, " for update "), "");
    EXPECT_EQ(TMDMap::LockStatement("postgre", select, " for update "), select + " for update ");
    EXPECT_EQ(TMDMap::LockStatement("mysql", select, " for update "), select + " for update ");
}

} // namespace
