/*
 * Checks that Locate moves the cursor to the first matching row and that Lookup reads values while
 * the cursor stays put. The fixture builds a new four-row dataset for each test, after the base
 * class has set the format settings that text dates and numbers are read with. The tests then
 * compare ids, record numbers and flags with what a hit, a miss or a bad key must leave behind.
 */
#include "TestData.h"

#include "Errors.h"

#include <QDate>

namespace {

class Locate : public DataPacketTest {
protected:
    void SetUp() override
    {
        DataPacketTest::SetUp();
        DS.SetFieldsFrom({TFieldDef("id", ftInteger), TFieldDef("name", ftString, 20),
                          TFieldDef("city", ftString, 20), TFieldDef("amount", ftFloat),
                          TFieldDef("born", ftDate), TFieldDef("big", ftLargeint),
                          TFieldDef("ok", ftBoolean)});
        DS.AppendRow({1, "Alice", "Paris", 10.5, QDate(2000, 1, 2), qlonglong(1) << 40, true});
        DS.AppendRow({2, "bob", "London", 20, QDate(1999, 5, 6), 2, false});
        DS.AppendRow({3, "Bobby", "Paris", 30, QDate(2001, 7, 8), 3, true});
        // Only id and name are set, so a search for a null city or amount ends here, and one for a
        // null id finds nothing.
        DS.AppendRow({4, "Carol", QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
    }

    int CurrentId() { return DS.FieldByName("id")->AsInteger(); }

    TClientDataSet DS;
};

} // namespace

TEST_F(Locate, FindsTheFirstMatchingRowByTheOptions)
{
    struct Case {
        const char* Keys;
        QVariant Values;
        TLocateOptions Options;
        int Id; // 0: not found
    };
    // Partial "Bob" passes over "bob" in row 2 because of its case and takes "Bobby" in row 3. The
    // text "08/07/2001" is read day first, as 8 July, which is row 3.
    const Case Cases[] = {
        {"name", "bob", {}, 2},
        {"name", "BOB", {}, 0},
        {"NAME", "BOB", loCaseInsensitive, 2},
        {"name", "Bob", loPartialKey, 3},
        {"name", "bo", loCaseInsensitive | loPartialKey, 2},
        {"name", "Al", {}, 0},
        {"name", "", loPartialKey, 1},
        {"city;name", QVariantList{"Paris", "Bobby"}, {}, 3},
        {" city ; name ", QVariantList{"paris", "bobby"}, loCaseInsensitive, 3},
        {"city;name", QVariantList{"Paris", "bob"}, {}, 0},
        {"id", QVariantList{3}, {}, 3},
        {"id", "3", {}, 3},
        {"id", 3.0, {}, 3},
        {"id", 99, {}, 0},
        {"amount", 20, {}, 2},
        {"amount", "10.5", {}, 1},
        {"born", QDate(1999, 5, 6), {}, 2},
        {"born", "08/07/2001", {}, 3},
        {"big", qlonglong(1) << 40, {}, 1},
        {"ok", false, {}, 2},
        {"city", QVariant(), {}, 4},
        {"amount", QVariant(), {}, 4},
        {"id", QVariant(), {}, 0},
        {"id", 1, loPartialKey, 1},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Keys << " = " << C.Values.toString().toStdString());
        // Last puts the cursor on id 4 with Eof set. A miss must keep both, while a hit must clear
        // Eof even when it finds row 4 itself, as the null searches do.
        DS.Last();
        EXPECT_EQ(DS.Locate(QString::fromLatin1(C.Keys), C.Values, C.Options), C.Id != 0);
        EXPECT_EQ(CurrentId(), C.Id != 0 ? C.Id : 4);
        if (C.Id != 0) {
            EXPECT_FALSE(DS.Eof());
            EXPECT_FALSE(DS.Bof());
        } else {
            EXPECT_TRUE(DS.Eof()) << "a failed search leaves the cursor and its flags";
        }
    }
}

TEST_F(Locate, BadKeysRaise)
{
    EXPECT_THROW_MSG(DS.Locate("zz", 1), EDatabaseError, "Field 'zz' not found");
    EXPECT_THROW_MSG(DS.Locate("id;name", 1), EDatabaseError, "1 key values for 2 key fields");
    EXPECT_THROW_MSG(DS.Locate("id", "abc"), EConvertError, "'abc' is not a valid integer value");
    EXPECT_THROW_MSG(DS.Lookup("id", 1, "zz"), EDatabaseError, "Field 'zz' not found");
    DS.Close();
    EXPECT_THROW_MSG(DS.Locate("id", 1), EDatabaseError,
                     "Cannot perform this operation on a closed dataset");
}

TEST_F(Locate, LocatePostsAPendingEdit)
{
    DS.First();
    DS.Edit();
    DS.FieldByName("name")->SetAsString("Alicia");
    // Locate must post the edit before it compares rows, or the new name would not be found and
    // the state would not be back to browse.
    EXPECT_TRUE(DS.Locate("name", "Alicia"));
    EXPECT_EQ(DS.State(), dsBrowse);
    EXPECT_EQ(CurrentId(), 1);
}

TEST_F(Locate, LookupReturnsValuesWithoutMoving)
{
    // None of the lookups below matches row 2, so a cursor that followed one of them would show in
    // the last check.
    DS.SetRecNo(2);
    EXPECT_EQ(DS.Lookup("id", 3, "name"), QVariant(QStringLiteral("Bobby")));
    EXPECT_EQ(DS.Lookup("name", "Alice", "born"), QVariant(QDate(2000, 1, 2)));
    EXPECT_EQ(DS.Lookup("city;id", QVariantList{"Paris", 3}, "name;amount"),
              QVariant(QVariantList{QStringLiteral("Bobby"), 30.0}));
    // A null field and a missing row both come back as an invalid QVariant, so the result alone
    // does not tell them apart.
    EXPECT_EQ(DS.Lookup("id", 4, "city"), QVariant()) << "a null value";
    EXPECT_FALSE(DS.Lookup("id", 99, "name").isValid());
    EXPECT_FALSE(DS.Lookup("name", "ALICE", "id").isValid()) << "Lookup matches exactly";
    EXPECT_EQ(DS.RecNo(), 2);
}
