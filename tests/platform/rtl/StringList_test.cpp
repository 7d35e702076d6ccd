/*
 * Checks TStringList by driving its public calls and comparing the resulting items, returned
 * indexes, error messages and file bytes with expected values, often from tables of cases.
 * Expected lists are written as UTF-8 std::string vectors: Make and Q turn them into QString on
 * the way in, L and U turn results back on the way out. Expected failures run through ErrorOf,
 * which turns an EQvError into its message so that it compares like any other value. Tests share
 * only constants and helpers; those that use the disk work in a temporary folder of their own. The
 * order of the setter calls matters, since settings such as Sorted and Duplicates act on later
 * adds.
 */
#include "StringList.h"

#include "Errors.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <string>
#include <utility>
#include <vector>

namespace {

using Items = std::vector<std::string>;

// Items as UTF-8, so that failures print readable text.
Items L(const TStringList& list)
{
    Items r;
    // Reads through Count() and operator[], so the tests lean on both. A null and an empty QString
    // both come out as "", so a comparison made with L cannot tell them apart.
    for (int i = 0; i < list.Count(); ++i)
        r.push_back(list[i].toStdString());
    return r;
}

// Fills a default list one Add at a time, so the result is unsorted and keeps duplicates. Tests
// that need a sorted list with equal items rely on this: they call SetSorted afterwards, when the
// items are already in.
TStringList Make(const Items& items)
{
    TStringList l;
    for (const std::string& s : items)
        l.Add(QString::fromStdString(s));
    return l;
}

std::string U(const QString& s)
{
    return s.toStdString();
}

// The conversion goes by the string's length, not up to the first NUL, so a text with a NUL inside
// reaches the list whole. The "stops at NUL" case further down depends on that.
QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// Runs f and returns the message of the EQvError it raises ("" when none).
template <class F>
std::string ErrorOf(F&& f)
{
    // Only EQvError is caught; any other exception leaves f and fails the test through gtest. An
    // EQvError with an empty message would look the same as no error at all.
    try {
        f();
    } catch (const EQvError& e) {
        return e.Message().toStdString();
    }
    return std::string();
}

// Gives the address of the caller's variable. The list does not own its objects, so the variable
// has to outlive every use of the pointer read back from the list.
int* Obj(int& v)
{
    return &v;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Basic list operations

TEST(StringList, AddInsertDeleteAndIndexes)
{
    TStringList l;
    EXPECT_EQ(l.Count(), 0);
    EXPECT_TRUE(l.IsEmpty());
    EXPECT_EQ(l.Add(QStringLiteral("b")), 0);
    EXPECT_EQ(l.Add(QStringLiteral("c")), 1);
    l.Insert(0, QStringLiteral("a"));
    l.Insert(3, QStringLiteral("d")); // Count() is a valid insert position
    EXPECT_EQ(L(l), (Items{"a", "b", "c", "d"}));
    l.SetStrings(1, QStringLiteral("B"));
    EXPECT_EQ(U(l.Strings(1)), "B");
    EXPECT_EQ(U(l[1]), "B");
    l.Delete(0);
    EXPECT_EQ(L(l), (Items{"B", "c", "d"}));
    l.Exchange(0, 2);
    EXPECT_EQ(L(l), (Items{"d", "c", "B"}));
    // The target is the index the item has once moved: taking "d" out of d, c, B leaves c, B, and
    // putting it at 2 makes it the last.
    l.Move(0, 2);
    EXPECT_EQ(L(l), (Items{"c", "B", "d"}));
    l.Move(2, 0);
    EXPECT_EQ(L(l), (Items{"d", "c", "B"}));
    EXPECT_EQ(l.IndexOf(QStringLiteral("b")), 2); // ignores case by default
    EXPECT_EQ(l.IndexOf(QStringLiteral("x")), -1);
    l.Clear();
    EXPECT_EQ(l.Count(), 0);
}

TEST(StringList, IndexOutOfBounds)
{
    TStringList l = Make({"a", "b", "c"});
    int o = 0;
    // The calls differ in shape, so each is held in a std::function and run later. The lambdas
    // capture the list and the int by reference, so every case works on the same list.
    struct Case {
        const char* Name;
        std::function<void()> Run;
        const char* Message;
    };
    // With three items, 3 is the first bad index for reading, but Insert still accepts it, so its
    // case uses 4. Move does not accept 3 as a target, because the moved item can only end at 0 to
    // 2. The message names the offending index, so Exchange(0, 9) reports 9 and not 0.
    const std::vector<Case> cases = {
        {"Strings(3)", [&] { (void)l.Strings(3); }, "List index out of bounds (3)"},
        {"Strings(-1)", [&] { (void)l.Strings(-1); }, "List index out of bounds (-1)"},
        {"operator[]", [&] { (void)l[7]; }, "List index out of bounds (7)"},
        {"SetStrings", [&] { l.SetStrings(3, QString()); }, "List index out of bounds (3)"},
        {"Objects", [&] { (void)l.Objects(3); }, "List index out of bounds (3)"},
        {"SetObjects", [&] { l.SetObjects(-2, &o); }, "List index out of bounds (-2)"},
        {"Delete", [&] { l.Delete(5); }, "List index out of bounds (5)"},
        {"Insert beyond Count", [&] { l.Insert(4, QString()); }, "List index out of bounds (4)"},
        {"Insert negative", [&] { l.Insert(-1, QString()); }, "List index out of bounds (-1)"},
        {"Exchange first", [&] { l.Exchange(3, 0); }, "List index out of bounds (3)"},
        {"Exchange second", [&] { l.Exchange(0, 9); }, "List index out of bounds (9)"},
        {"Move from", [&] { l.Move(3, 0); }, "List index out of bounds (3)"},
        {"Move to", [&] { l.Move(0, 3); }, "List index out of bounds (3)"},
        {"Names", [&] { (void)l.Names(3); }, "List index out of bounds (3)"},
        {"ValueFromIndex", [&] { (void)l.ValueFromIndex(3); }, "List index out of bounds (3)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ErrorOf(c.Run), c.Message);
        EXPECT_EQ(L(l), (Items{"a", "b", "c"})); // unchanged
    }
}

TEST(StringList, Objects)
{
    int a = 1, b = 2, c = 3;
    TStringList l;
    l.AddObject(QStringLiteral("a"), Obj(a));
    l.Add(QStringLiteral("none"));
    l.InsertObject(0, QStringLiteral("c"), Obj(c));
    EXPECT_EQ(l.Objects(0), &c);
    EXPECT_EQ(l.Objects(1), &a);
    EXPECT_EQ(l.Objects(2), nullptr);
    l.SetObjects(2, Obj(b));
    EXPECT_EQ(l.IndexOfObject(&b), 2);
    EXPECT_EQ(l.IndexOfObject(&a), 1);
    // All three items have an object by now, so a search for null has nothing to match.
    EXPECT_EQ(l.IndexOfObject(nullptr), -1);

    // Exchange and Move carry the objects along.
    l.Exchange(0, 2);
    // Before the exchange the list is c, a, none with the objects &c, &a, &b. Swapping the ends
    // must swap the texts and the pointers together, so &b now goes with "none" at 0.
    EXPECT_EQ(L(l), (Items{"none", "a", "c"}));
    EXPECT_EQ(l.Objects(0), &b);
    EXPECT_EQ(l.Objects(2), &c);
    l.Move(2, 0);
    EXPECT_EQ(l.Objects(0), &c);

    // Copies share the (not owned) pointers; moves leave the source empty-or-valid.
    TStringList copy = l;
    EXPECT_EQ(L(copy), L(l));
    EXPECT_EQ(copy.Objects(0), &c);
    TStringList moved = std::move(copy);
    EXPECT_EQ(moved.Objects(0), &c);
    EXPECT_EQ(moved.Count(), 3);

    // AddStrings keeps the objects, Assign copies settings too.
    TStringList other;
    other.Add(QStringLiteral("first"));
    other.AddStrings(l);
    EXPECT_EQ(other.Count(), 4);
    // "first" takes index 0, so the first item of l, which is "c" after the move above, lands at 1
    // with its object.
    EXPECT_EQ(other.Objects(1), &c);
    // The source grows while it is read here. The number of items to add has to be fixed before
    // the first add, or the loop would chase its own end; 4 items become exactly 8.
    other.AddStrings(other); // adding itself doubles it
    EXPECT_EQ(other.Count(), 8);

    TStringList src = Make({"y", "x"});
    src.SetCaseSensitive(true);
    src.SetDelimiter(QLatin1Char(';'));
    src.SetSorted(true);
    TStringList dst = Make({"old"});
    // Assign replaces what the target held, so "old" is gone and not merged into the sorted
    // result.
    dst.Assign(src);
    EXPECT_EQ(L(dst), (Items{"x", "y"}));
    EXPECT_TRUE(dst.Sorted());
    EXPECT_TRUE(dst.CaseSensitive());
    EXPECT_EQ(dst.Delimiter(), QLatin1Char(';'));
}

TEST(StringList, QStringListInterop)
{
    const QStringList q = {QStringLiteral("a"), QString(), QStringLiteral("c")};
    const TStringList l = FromQStringList(q);
    EXPECT_EQ(L(l), (Items{"a", "", "c"}));
    // QString's == treats null and empty as equal, so this holds whether or not the null item in
    // the middle comes back as null.
    EXPECT_EQ(ToQStringList(l), q);
    EXPECT_TRUE(ToQStringList(TStringList()).isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Sorting, duplicates, Find

TEST(StringList, SortedAddWithEachDuplicatesMode)
{
    // One row for each duplicates mode, with everything the same sequence of adds should leave
    // behind: the items, the returned indexes and the error.
    struct Case {
        TDuplicates Mode;
        Items Expected;
        std::vector<int> Indexes; // what each Add returned
        std::string Error;        // of the last Add
    };
    // Adds "b", "a", "c", then "B" (a duplicate of "b" ignoring case).
    const Case cases[] = {
        {dupIgnore, {"a", "b", "c"}, {0, 0, 2, 1}, ""},
        {dupAccept, {"a", "B", "b", "c"}, {0, 0, 2, 1}, ""}, // before the equal item
        {dupError, {"a", "b", "c"}, {0, 0, 2, -1}, "String list does not allow duplicates"},
    };
    // "b" goes in at 0, "a" before it at 0 and "c" at the end at 2. Then "B" meets "b" at 1:
    // dupIgnore returns the index of the item already there, dupAccept inserts in front of it,
    // also at 1, and dupError raises.
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.Mode));
        TStringList l;
        l.SetSorted(true);
        l.SetDuplicates(c.Mode);
        std::vector<int> indexes;
        for (const char* s : {"b", "a", "c"})
            indexes.push_back(l.Add(QString::fromLatin1(s)));
        // When Add raises, the assignment in the lambda never happens, so -1 stays and stands for
        // "no index" in the expected row.
        int last = -1;
        EXPECT_EQ(ErrorOf([&] { last = l.Add(QStringLiteral("B")); }), c.Error);
        indexes.push_back(last);
        EXPECT_EQ(L(l), c.Expected);
        EXPECT_EQ(indexes, c.Indexes);
    }
}

TEST(StringList, DupIgnoreKeepsTheExistingObject)
{
    int a = 0, b = 0;
    TStringList l;
    l.SetSorted(true);
    l.AddObject(QStringLiteral("x"), &a);
    // The returned 0 is the index of the existing "x", not of a new item. The pointer given with
    // the ignored add is dropped, so a caller that hands over an allocated object must check
    // whether the list took it.
    EXPECT_EQ(l.AddObject(QStringLiteral("X"), &b), 0);
    EXPECT_EQ(l.Count(), 1);
    EXPECT_EQ(l.Objects(0), &a);
}

TEST(StringList, DuplicatesOnlyMatterWhenSorted)
{
    TStringList l;
    // An unsorted list appends without looking for an equal item, so neither mode has any effect
    // here: "a" goes in three times, with no error and nothing skipped.
    l.SetDuplicates(dupError);
    l.Add(QStringLiteral("a"));
    l.Add(QStringLiteral("a"));
    EXPECT_EQ(l.Count(), 2);
    l.SetDuplicates(dupIgnore);
    l.Add(QStringLiteral("a"));
    EXPECT_EQ(l.Count(), 3);
}

TEST(StringList, SettingSortedSortsAndKeepsDuplicates)
{
    TStringList l = Make({"pear", "Apple", "banana", "apple", "cherry"});
    // Sorting the items already present does not apply the duplicates mode. It is dupIgnore by
    // default, yet "Apple" and "apple" both stay; only later adds are checked.
    l.SetSorted(true);
    // Stable: "Apple" stays before "apple", which compare equal.
    EXPECT_EQ(L(l), (Items{"Apple", "apple", "banana", "cherry", "pear"}));
    EXPECT_EQ(l.IndexOf(QStringLiteral("APPLE")), 0);
    EXPECT_EQ(l.IndexOf(QStringLiteral("Cherry")), 3);
    EXPECT_EQ(l.IndexOf(QStringLiteral("kiwi")), -1);
    // Turning Sorted off keeps the order; Add appends again.
    l.SetSorted(false);
    l.Add(QStringLiteral("avocado"));
    // Had the list still been sorted, "avocado" would have gone to index 2, between "apple" and
    // "banana".
    EXPECT_EQ(U(l[5]), "avocado");
}

TEST(StringList, CaseSensitiveOrdering)
{
    TStringList l = Make({"b", "B", "a", "A"});
    l.SetCaseSensitive(true);
    l.SetSorted(true);
    // Capital letters have lower code values than small ones, so all capitals come first: "B"
    // stands before "a".
    EXPECT_EQ(L(l), (Items{"A", "B", "a", "b"})); // ordinal
    EXPECT_EQ(l.IndexOf(QStringLiteral("a")), 2);
    l.Add(QStringLiteral("a")); // dupIgnore under the case-sensitive rule
    EXPECT_EQ(l.Count(), 4);
    // Switching the rule re-sorts a sorted list.
    l.SetCaseSensitive(false);
    // The sort starts from A, B, a, b. Under the new rule "A" and "a" are equal and keep their
    // relative order, so the capital of each pair stays in front.
    EXPECT_EQ(L(l), (Items{"A", "a", "B", "b"}));

    TStringList u = Make({"x", "X"});
    EXPECT_EQ(u.IndexOf(QStringLiteral("X")), 0);
    u.SetCaseSensitive(true);
    EXPECT_EQ(u.IndexOf(QStringLiteral("X")), 1);
    // Case-insensitive applies to every letter, not only ASCII.
    TStringList e = Make({"\xC3\xA9t\xC3\xA9"}); // "été"
    EXPECT_EQ(e.IndexOf(QString::fromUtf8("\xC3\x89T\xC3\x89")), 0); // "ÉTÉ"
}

TEST(StringList, FindInsertionPoints)
{
    // Index is checked whether or not the item is found: the first match when it is, otherwise the
    // position where it would have to be inserted to keep the order.
    struct Case {
        Items List;
        TDuplicates Mode;
        const char* S;
        bool Found;
        int Index;
    };
    // In b, d, f the missing "c" belongs at 1 and "g" at 3, which is Count(). In a, b, b, b, c the
    // search for "b" must give 1 and not whichever equal item a binary search meets first, and
    // "bb" belongs after all three, at 4.
    const Case cases[] = {
        {{}, dupIgnore, "a", false, 0},
        {{"b", "d", "f"}, dupIgnore, "a", false, 0},
        {{"b", "d", "f"}, dupIgnore, "b", true, 0},
        {{"b", "d", "f"}, dupIgnore, "c", false, 1},
        {{"b", "d", "f"}, dupIgnore, "D", true, 1},
        {{"b", "d", "f"}, dupIgnore, "e", false, 2},
        {{"b", "d", "f"}, dupIgnore, "f", true, 2},
        {{"b", "d", "f"}, dupIgnore, "g", false, 3},
        {{"b", "d", "f"}, dupIgnore, "", false, 0},
        {{"a", "b", "b", "b", "c"}, dupAccept, "b", true, 1}, // the first match
        {{"a", "b", "b", "b", "c"}, dupAccept, "bb", false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.S);
        TStringList l;
        // The mode has to be set before the adds. With the default dupIgnore the three "b" items
        // would shrink to one, and the check of the list below would stop the test.
        l.SetDuplicates(c.Mode);
        l.SetSorted(true);
        for (const std::string& s : c.List)
            l.Add(Q(s));
        ASSERT_EQ(L(l), c.List);
        // A value no case expects, so a Find that leaves the index unset shows up as a failure.
        int index = -99;
        EXPECT_EQ(l.Find(QString::fromLatin1(c.S), index), c.Found);
        EXPECT_EQ(index, c.Index);
    }
}

TEST(StringList, OperationsNotAllowedOnSortedList)
{
    TStringList l = Make({"b", "a"});
    l.SetSorted(true);
    const std::string msg = "Operation not allowed on sorted list";
    // Each of these calls could put an item out of order, so a sorted list refuses them all.
    // Delete and SetObjects cannot disturb the order, which is why they are tried at the end and
    // work.
    EXPECT_EQ(ErrorOf([&] { l.Insert(0, QStringLiteral("z")); }), msg);
    EXPECT_EQ(ErrorOf([&] { l.InsertObject(0, QStringLiteral("z"), nullptr); }), msg);
    EXPECT_EQ(ErrorOf([&] { l.Exchange(0, 1); }), msg);
    EXPECT_EQ(ErrorOf([&] { l.Move(0, 1); }), msg);
    EXPECT_EQ(ErrorOf([&] { l.SetStrings(0, QStringLiteral("z")); }), msg);
    EXPECT_EQ(L(l), (Items{"a", "b"}));
    // These are fine on a sorted list.
    l.Delete(0);
    l.SetObjects(0, nullptr);
    EXPECT_EQ(L(l), (Items{"b"}));
}

TEST(StringList, SortAndCustomSort)
{
    TStringList l = Make({"ccc", "a", "bb", "B"});
    // A single sort that leaves Sorted off: the order is not kept up afterwards, and the calls
    // refused on a sorted list stay available.
    l.Sort();
    EXPECT_EQ(L(l), (Items{"a", "B", "bb", "ccc"})); // "B" equals "b", then the shorter first
    EXPECT_FALSE(l.Sorted());

    int one = 1, two = 2, three = 3;
    TStringList byLength;
    byLength.AddObject(QStringLiteral("xx"), &two);
    byLength.AddObject(QStringLiteral("x"), &one);
    byLength.AddObject(QStringLiteral("xxx"), &three);
    byLength.AddObject(QStringLiteral("yy"), &two);
    // Longest first; the compare sees the list as it was before the sort.
    byLength.CustomSort([](const TStringList& list, int i, int j) {
        // A positive result puts item j first. For "xx" against "xxx" it is 3 - 2 = 1, so the
        // longer one leads. Swapping i and j would sort the shortest first.
        return int(list[j].size() - list[i].size());
    });
    EXPECT_EQ(L(byLength), (Items{"xxx", "xx", "yy", "x"})); // stable for equal lengths
    EXPECT_EQ(byLength.Objects(0), &three);
    EXPECT_EQ(byLength.Objects(3), &one);

    // By object value.
    byLength.CustomSort([](const TStringList& list, int i, int j) {
        // Every item of this list was added with an object; one without would make this read
        // through a null pointer.
        return *static_cast<int*>(list.Objects(i)) - *static_cast<int*>(list.Objects(j));
    });
    EXPECT_EQ(L(byLength), (Items{"x", "xx", "yy", "xxx"}));

    // CustomSort does nothing on a sorted list, as in Delphi.
    TStringList sorted = Make({"a", "b"});
    sorted.SetSorted(true);
    // This compare asks for the reverse order, so the list would become b, a if the sort ran.
    sorted.CustomSort([](const TStringList&, int i, int j) { return j - i; });
    EXPECT_EQ(L(sorted), (Items{"a", "b"}));
}

// ---------------------------------------------------------------------------------------------
// name=value

TEST(StringList, NameValueLookups)
{
    const TStringList l = Make({"Name=John", "City=Paris", "NoSep", "=empty", "Key=a=b", "city=Lyon",
                                "Blank="});
    struct Case {
        const char* Name;
        int Index;
        const char* Value;
    };
    // Each row is looked up both by index and by value, because Values alone returns "" for a
    // blank value as well as for a missing name: "Blank" is found at 6, "missing" gives -1. The
    // empty name finds "=empty" at 3 and passes over "NoSep" at 2, which has no separator.
    const Case cases[] = {
        {"Name", 0, "John"},
        {"name", 0, "John"},  // ignoring case
        {"CITY", 1, "Paris"}, // the first match
        {"missing", -1, ""},
        {"NoSep", -1, ""},    // an item without '=' has no name
        {"", 3, "empty"},
        {"Key", 4, "a=b"},    // the value runs past later separators
        {"Blank", 6, ""},
        {"Nam", -1, ""},
        {"Name=John", -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(l.IndexOfName(QString::fromLatin1(c.Name)), c.Index);
        EXPECT_EQ(U(l.Values(QString::fromLatin1(c.Name))), c.Value);
    }

    // Names gives "" both for "NoSep" and for "=empty"; their values differ, as the item without a
    // separator has an empty one.
    const char* names[] = {"Name", "City", "", "", "Key", "city", "Blank"};
    const char* values[] = {"John", "Paris", "", "empty", "a=b", "Lyon", ""};
    for (int i = 0; i < l.Count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(U(l.Names(i)), names[i]);
        EXPECT_EQ(U(l.ValueFromIndex(i)), values[i]);
    }
    // -1, which is what IndexOfName returns for a missing name, gives an empty value and no error,
    // so the two calls can be chained. Other bad indexes raise, as IndexOutOfBounds checks with 3.
    EXPECT_EQ(U(l.ValueFromIndex(-1)), "");
}

TEST(StringList, NameValueCaseSensitive)
{
    TStringList l = Make({"Name=John"});
    l.SetCaseSensitive(true);
    EXPECT_EQ(U(l.Values(QStringLiteral("name"))), "");
    EXPECT_EQ(l.IndexOfName(QStringLiteral("name")), -1);
    EXPECT_EQ(U(l.Values(QStringLiteral("Name"))), "John");
}

TEST(StringList, SetValues)
{
    TStringList l = Make({"Name=John", "City=Paris", "NoSep"});
    l.SetValues(QStringLiteral("city"), QStringLiteral("Rome")); // replaced, with the given name
    EXPECT_EQ(L(l), (Items{"Name=John", "city=Rome", "NoSep"}));
    l.SetValues(QStringLiteral("Country"), QStringLiteral("FR")); // added at the end
    EXPECT_EQ(L(l), (Items{"Name=John", "city=Rome", "NoSep", "Country=FR"}));
    l.SetValues(QStringLiteral("NAME"), QString()); // empty value deletes
    EXPECT_EQ(L(l), (Items{"city=Rome", "NoSep", "Country=FR"}));
    l.SetValues(QStringLiteral("missing"), QString()); // nothing to delete
    l.SetValues(QStringLiteral("NoSep"), QString());   // not a name
    EXPECT_EQ(L(l), (Items{"city=Rome", "NoSep", "Country=FR"}));

    l.SetValueFromIndex(0, QStringLiteral("Milan"));
    EXPECT_EQ(U(l[0]), "city=Milan");
    l.SetValueFromIndex(1, QStringLiteral("v")); // no name: "=v"
    EXPECT_EQ(U(l[1]), "=v");
    l.SetValueFromIndex(-1, QStringLiteral("w")); // Delphi: adds "=w"
    // The list was city=Milan, =v, Country=FR, so the appended item is at 3.
    EXPECT_EQ(U(l[3]), "=w");
    l.SetValueFromIndex(0, QString()); // deletes
    EXPECT_EQ(L(l), (Items{"=v", "Country=FR", "=w"}));
    // Only three items are left. Index 5 raises, unlike the -1 above, which appended.
    EXPECT_EQ(ErrorOf([&] { l.SetValueFromIndex(5, QStringLiteral("x")); }),
              "List index out of bounds (5)");
}

TEST(StringList, SetValuesOnSortedListKeepsOrder)
{
    int o = 0;
    TStringList l;
    l.SetSorted(true);
    l.Add(QStringLiteral("b=2"));
    l.AddObject(QStringLiteral("a=1"), &o);
    // SetValues has to work on a sorted list although Insert and SetStrings are refused there. A
    // new name goes to its sorted place, and a replaced item keeps its object: "a=1" becomes "a=9"
    // and still has &o.
    l.SetValues(QStringLiteral("c"), QStringLiteral("3"));
    EXPECT_EQ(L(l), (Items{"a=1", "b=2", "c=3"}));
    l.SetValues(QStringLiteral("a"), QStringLiteral("9"));
    EXPECT_EQ(L(l), (Items{"a=9", "b=2", "c=3"}));
    EXPECT_EQ(l.Objects(0), &o);
    l.SetValueFromIndex(1, QStringLiteral("0"));
    EXPECT_EQ(L(l), (Items{"a=9", "b=0", "c=3"}));
}

TEST(StringList, OtherNameValueSeparator)
{
    TStringList l = Make({"a:1", "b=2"});
    // The separator is applied when names are looked up, not when items are added: changing it now
    // makes "a:1" a pair and leaves "b=2" without a name. Pairs written later are joined with it
    // too.
    l.SetNameValueSeparator(QLatin1Char(':'));
    EXPECT_EQ(U(l.Values(QStringLiteral("a"))), "1");
    EXPECT_EQ(U(l.Values(QStringLiteral("b"))), "");
    EXPECT_EQ(U(l.Names(1)), "");
    l.SetValues(QStringLiteral("c"), QStringLiteral("3"));
    EXPECT_EQ(U(l[2]), "c:3");
}

// ---------------------------------------------------------------------------------------------
// Text

TEST(StringList, SetTextLineBreaks)
{
    struct Case {
        const char* Name;
        const char* Text;
        Items Expected;
    };
    // A break ends a line, so a final break adds no empty item, while a text without one still
    // gives its last line. CR LF counts as one break: in "a\r\r\n" the first CR ends "a", and the
    // CR LF after it ends an empty line.
    const Case cases[] = {
        {"empty", "", {}},
        {"one line", "a", {"a"}},
        {"CRLF", "a\r\nb\r\n", {"a", "b"}},
        {"CRLF without final break", "a\r\nb", {"a", "b"}},
        {"LF", "a\nb\n", {"a", "b"}},
        {"CR", "a\rb\r", {"a", "b"}},
        {"mixed", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"empty lines", "a\r\n\r\nb", {"a", "", "b"}},
        {"LF CR is two breaks", "a\n\rb", {"a", "", "b"}},
        {"CR CR LF", "a\r\r\n", {"a", ""}},
        {"only a break", "\r\n", {""}},
        {"two breaks", "\n\n", {"", ""}},
        {"blanks kept", " a \t\r\n", {" a \t"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Starts with an item, so that each case also shows that SetText replaces the old
        // contents, even with an empty text.
        TStringList l = Make({"old"});
        l.SetText(QString::fromLatin1(c.Text));
        EXPECT_EQ(L(l), c.Expected);
    }
}

TEST(StringList, TextGetter)
{
    // Every item is followed by CR LF, the last one included. That keeps an empty list ("") apart
    // from a list of one empty item ("\r\n"), and SetText reads both back correctly.
    EXPECT_EQ(U(TStringList().Text()), "");
    EXPECT_EQ(U(Make({""}).Text()), "\r\n");
    EXPECT_EQ(U(Make({"a", "b"}).Text()), "a\r\nb\r\n");
    EXPECT_EQ(U(Make({"a", "", "c"}).Text()), "a\r\n\r\nc\r\n");
    const TStringList l = Make({"x", "", "y z"});
    TStringList back;
    back.SetText(l.Text());
    EXPECT_EQ(L(back), L(l));
}

TEST(StringList, SetTextOnSortedList)
{
    TStringList l;
    l.SetSorted(true);
    // The lines go in under the rules of a sorted list: "b" and "a" are put in order, and "B" is
    // skipped as a duplicate of "b".
    l.SetText(QStringLiteral("b\na\nB\n"));
    EXPECT_EQ(L(l), (Items{"a", "b"}));
}

// ---------------------------------------------------------------------------------------------
// DelimitedText / CommaText

namespace {

// The three list settings that shape delimited text. The defaults match those of a new
// TStringList, which DelimitedTextDefaults checks.
struct Settings {
    char Delimiter = ',';
    char Quote = '"';
    bool Strict = false;
};

TStringList WithSettings(const Settings& s)
{
    TStringList l;
    l.SetDelimiter(QLatin1Char(s.Delimiter));
    l.SetQuoteChar(QLatin1Char(s.Quote));
    l.SetStrictDelimiter(s.Strict);
    return l;
}

// The pipe settings change the delimiter and the quote together, so that a comma and a double
// quote become plain characters. Each pair comes with and without the strict rule.
const Settings kComma{',', '"', false};
const Settings kCommaStrict{',', '"', true};
const Settings kPipe{'|', '\'', false};
const Settings kPipeStrict{'|', '\'', true};

} // namespace

TEST(StringList, DelimitedTextGetter)
{
    struct Case {
        const char* Name;
        Settings S;
        Items List;
        const char* Expected;
    };
    // An item is quoted when it holds the delimiter or the quote character and, unless strict,
    // also for a blank or a control character. A quote inside is doubled. An empty item is written
    // bare except when it is the only one: that text would be empty and read back as an empty
    // list, so it becomes a pair of quotes.
    const Case cases[] = {
        {"empty list", kComma, {}, ""},
        {"single empty item", kComma, {""}, "\"\""},
        {"single empty item, strict", kCommaStrict, {""}, "\"\""},
        {"single empty item, pipe", kPipe, {""}, "''"},
        {"plain", kComma, {"a", "b", "c"}, "a,b,c"},
        {"blank quoted", kComma, {"a b", "c"}, "\"a b\",c"},
        {"blank not quoted when strict", kCommaStrict, {"a b", "c"}, "a b,c"},
        {"delimiter quoted", kComma, {"a,b"}, "\"a,b\""},
        {"delimiter quoted when strict", kCommaStrict, {"a,b"}, "\"a,b\""},
        {"quote doubled", kComma, {"say \"hi\""}, "\"say \"\"hi\"\"\""},
        {"quote doubled when strict", kCommaStrict, {"a\"b"}, "\"a\"\"b\""},
        {"tab", kComma, {"\tx"}, "\"\tx\""},
        {"control char", kComma, {"a\x01"}, "\"a\x01\""},
        {"control char when strict", kCommaStrict, {"a\x01"}, "a\x01"},
        {"line break", kComma, {"a\r\nb"}, "\"a\r\nb\""},
        {"only a blank", kComma, {" "}, "\" \""},
        {"DEL is not a blank", kComma, {"a\x7F"}, "a\x7F"},
        {"empty items not quoted", kComma, {"a", ""}, "a,"},
        {"empty first", kComma, {"", "a"}, ",a"},
        {"two empty", kComma, {"", ""}, ","},
        {"three empty", kComma, {"", "", ""}, ",,"},
        {"other quote char not special", kComma, {"it's"}, "it's"},
        {"pipe: delimiter, blank and quote", kPipe, {"a|b", "c d", "it's"}, "'a|b'|'c d'|'it''s'"},
        {"pipe: comma not special", kPipe, {"a,b", "\"x\""}, "a,b|\"x\""},
        {"pipe strict", kPipeStrict, {"a b", "c|d", "e'f"}, "a b|'c|d'|'e''f'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TStringList l = WithSettings(c.S);
        for (const std::string& s : c.List)
            l.Add(Q(s));
        EXPECT_EQ(U(l.DelimitedText()), c.Expected);
    }
}

TEST(StringList, DelimitedTextSetter)
{
    // Text is a std::string and not a char pointer, so that the case with a NUL inside keeps the
    // bytes after it.
    struct Case {
        const char* Name;
        Settings S;
        std::string Text;
        Items Expected;
    };
    using namespace std::string_literals;
    // Without strict, blanks split items and are skipped around delimiters. "a," ends in an empty
    // item, but "a, " does not. A closing quote ends its item even with no delimiter after it, so
    // "\"a\"b,c" gives a, b, c. A quote counts only at the start of an item: x"y stays as it is.
    // With strict, blanks are ordinary text, so "a, " gives "a" and " ".
    const Case cases[] = {
        {"empty", kComma, "", {}},
        {"only blanks", kComma, "   ", {}},
        {"one", kComma, "a", {"a"}},
        {"plain", kComma, "a,b,c", {"a", "b", "c"}},
        {"blank splits", kComma, "a b", {"a", "b"}},
        {"blank and comma", kComma, "a b,c", {"a", "b", "c"}},
        {"tab splits", kComma, "a\tb", {"a", "b"}},
        {"blanks around", kComma, " a , b ", {"a", "b"}},
        {"empty between", kComma, "a,,b", {"a", "", "b"}},
        {"two commas", kComma, ",,", {"", "", ""}},
        {"one comma", kComma, ",", {"", ""}},
        {"trailing comma", kComma, "a,", {"a", ""}},
        {"leading comma", kComma, ",a", {"", "a"}},
        {"comma blank at end adds nothing", kComma, "a, ", {"a"}},
        {"blank comma at end", kComma, "a ,", {"a", ""}},
        {"quoted with blank", kComma, "\"a b\",c", {"a b", "c"}},
        {"quoted with comma", kComma, "\"a,b\"", {"a,b"}},
        {"doubled quote", kComma, "\"a\"\"b\"", {"a\"b"}},
        {"quoted empty", kComma, "\"\"", {""}},
        {"quoted empty then item", kComma, "\"\",x", {"", "x"}},
        {"unterminated quote", kComma, "\"a", {"a"}},
        {"unterminated quote runs to the end", kComma, "\"a,b c", {"a,b c"}},
        {"text after closing quote", kComma, "\"a\"b,c", {"a", "b", "c"}},
        {"blanks after quoted", kComma, "\"a\" , b", {"a", "b"}},
        {"quote inside item", kComma, "x\"y", {"x\"y"}},
        {"other quote char plain", kComma, "'a b'", {"'a", "b'"}},
        {"stops at NUL", kComma, "a,b\0c,d"s, {"a", "b"}},
        {"strict: blank kept", kCommaStrict, "a b,c", {"a b", "c"}},
        {"strict: blanks around kept", kCommaStrict, " a , b ", {" a ", " b "}},
        {"strict: comma blank", kCommaStrict, "a, ", {"a", " "}},
        {"strict: trailing comma", kCommaStrict, "a,", {"a", ""}},
        {"strict: only blank", kCommaStrict, " ", {" "}},
        {"strict: two commas", kCommaStrict, ",,", {"", "", ""}},
        {"strict: quoted then blank", kCommaStrict, "\"a b\", c", {"a b", " c"}},
        {"strict: empty", kCommaStrict, "", {}},
        {"pipe", kPipe, "a|b c|'d|e'|'it''s'", {"a", "b", "c", "d|e", "it's"}},
        {"pipe strict", kPipeStrict, "a|b c|'d|e'|'it''s'", {"a", "b c", "d|e", "it's"}},
        {"pipe: comma plain", kPipe, "x,y|z", {"x,y", "z"}},
        {"pipe: double quote plain", kPipe, "\"a\"|b", {"\"a\"", "b"}},
        {"pipe: trailing", kPipe, "a|", {"a", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TStringList l = WithSettings(c.S);
        l.Add(QStringLiteral("old"));
        l.SetDelimitedText(Q(c.Text));
        EXPECT_EQ(L(l), c.Expected);
    }
}

TEST(StringList, DelimitedTextRoundTrips)
{
    // Lists that are easy to confuse once written, such as none, one and two empty items, and
    // items holding each character that is special under some setting.
    const std::vector<Items> lists = {
        {},
        {""},
        {"", ""},
        {"", "", ""},
        {"a"},
        {"a", ""},
        {"", "a"},
        {" "},
        {"a b", "c,d", "e\"f", "it's", "g|h"},
        {"\ttab", "line\r\nbreak", "\x01", "trail "},
        {"\"", "\"\"", "\"quoted\""},
        {"'", "''", "a'b"},
        {"caf\xC3\xA9", "\xE2\x82\xAC 5"},
    };
    for (const Settings& s : {kComma, kCommaStrict, kPipe, kPipeStrict}) {
        for (const Items& items : lists) {
            SCOPED_TRACE(testing::Message() << s.Delimiter << s.Quote << (s.Strict ? " strict " : " ")
                                            << testing::PrintToString(items));
            TStringList l = WithSettings(s);
            for (const std::string& i : items)
                l.Add(Q(i));
            // The text does not record its delimiter, quote or strict rule, so the reading list
            // needs the same settings as the writing one.
            TStringList back = WithSettings(s);
            back.SetDelimitedText(l.DelimitedText());
            EXPECT_EQ(L(back), items) << U(l.DelimitedText());
            TStringList comma = WithSettings(s);
            comma.SetCommaText(l.CommaText());
            EXPECT_EQ(L(comma), items) << U(l.CommaText());
        }
    }
}

TEST(StringList, CommaTextIgnoresDelimiterAndQuoteChar)
{
    TStringList l = WithSettings(kPipe);
    for (const char* s : {"a|b", "c,d", "e f", "it's"})
        l.Add(QString::fromLatin1(s));
    // CommaText works with a comma and a double quote whatever the list's own settings: "c,d"
    // needs quotes here and "a|b" does not, the reverse of DelimitedText below.
    EXPECT_EQ(U(l.CommaText()), "a|b,\"c,d\",\"e f\",it's");
    EXPECT_EQ(U(l.DelimitedText()), "'a|b'|c,d|'e f'|'it''s'");
    EXPECT_EQ(l.Delimiter(), QLatin1Char('|')); // settings untouched
    EXPECT_EQ(l.QuoteChar(), QLatin1Char('\''));

    l.SetCommaText(QStringLiteral("x|y,\"p q\",'r s'"));
    // The single quote is the list's own quote character but plain text to CommaText, so 'r s'
    // splits at its blank and keeps both quotes.
    EXPECT_EQ(L(l), (Items{"x|y", "p q", "'r", "s'"}));

    // StrictDelimiter applies to CommaText.
    TStringList strict = WithSettings(kPipeStrict);
    strict.SetCommaText(QStringLiteral("a b,c"));
    EXPECT_EQ(L(strict), (Items{"a b", "c"}));
    EXPECT_EQ(U(strict.CommaText()), "a b,c");
    strict.SetStrictDelimiter(false);
    EXPECT_EQ(U(strict.CommaText()), "\"a b\",c");
}

TEST(StringList, DelimitedTextDefaults)
{
    const TStringList l;
    EXPECT_EQ(l.Delimiter(), QLatin1Char(','));
    EXPECT_EQ(l.QuoteChar(), QLatin1Char('"'));
    EXPECT_FALSE(l.StrictDelimiter());
    EXPECT_EQ(l.NameValueSeparator(), QLatin1Char('='));
    EXPECT_FALSE(l.Sorted());
    EXPECT_FALSE(l.CaseSensitive());
    // Tests that sort a list without choosing a mode, such as DupIgnoreKeepsTheExistingObject,
    // depend on this default.
    EXPECT_EQ(l.Duplicates(), dupIgnore);
}

TEST(StringList, DelimitedTextOnSortedList)
{
    TStringList l;
    l.SetSorted(true);
    // "A" comes last and equals "a", so it is dropped and the spelling added first stays.
    l.SetCommaText(QStringLiteral("c,a,b,A"));
    EXPECT_EQ(L(l), (Items{"a", "b", "c"}));
}

// ---------------------------------------------------------------------------------------------
// Files

namespace {

// Returns a marker text when the file does not open, because gtest's ASSERT macros need a function
// returning void. The caller's comparison then fails and shows the marker.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<cannot read>");
    return f.readAll();
}

// A failed ASSERT here leaves only this function; the calling test goes on. The file is closed
// when f goes out of scope, so the bytes are written out before a test loads them.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The literal is cut before the 5 because a hex escape takes in every hex digit that follows it.
const Items kSample = {"caf\xC3\xA9", "\xE2\x82\xAC" "5", "", "end"};

} // namespace

TEST(StringList, SaveToFilePerEncoding)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* Name;
        TTextEncoding Enc;
        QByteArray Bytes;
    };
    // The UTF-16 bytes contain zeros, so the length is given: 2 bytes for the mark and 2 for each
    // of 17 units, 4 + 2 for the first line, 2 + 2 for the second, 2 for the empty one and 3 + 2
    // for the last.
    const Case cases[] = {
        {"Ansi", TTextEncoding::Ansi, QByteArray("caf\xE9\r\n\x80" "5\r\n\r\nend\r\n")},
        {"UTF8", TTextEncoding::UTF8,
         QByteArray("\xEF\xBB\xBF" "caf\xC3\xA9\r\n\xE2\x82\xAC" "5\r\n\r\nend\r\n")},
        {"UTF8NoBOM", TTextEncoding::UTF8NoBOM,
         QByteArray("caf\xC3\xA9\r\n\xE2\x82\xAC" "5\r\n\r\nend\r\n")},
        {"UTF16LE", TTextEncoding::UTF16LE,
         QByteArray("\xFF\xFE" "c\0a\0f\0\xE9\0\r\0\n\0\xAC\x20" "5\0\r\0\n\0\r\0\n\0e\0n\0d\0\r\0\n\0",
                    2 + 2 * 17)},
    };
    const TStringList l = Make(kSample);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = dir.filePath(QString::fromLatin1(c.Name) + QStringLiteral(".txt"));
        l.SaveToFile(path, c.Enc);
        // Compared as hex so that a failure shows every byte, control characters and zeros
        // included.
        EXPECT_EQ(ReadAll(path).toHex().toStdString(), c.Bytes.toHex().toStdString());

        // Detect reads every one of them back (Ansi by falling back to Windows-1252).
        // (UTF-8 without a BOM is not recognised: it reads as Windows-1252.)
        TStringList back = Make({"old"});
        back.LoadFromFile(path);
        if (c.Enc == TTextEncoding::UTF8NoBOM) {
            // Without a mark, the two bytes C3 A9 are read as two separate characters, and each of
            // them takes two bytes in the UTF-8 that U returns.
            EXPECT_EQ(U(back[0]), "caf\xC3\x83\xC2\xA9");
            EXPECT_EQ(back.Encoding(), TTextEncoding::Ansi);
        } else {
            EXPECT_EQ(L(back), kSample);
            EXPECT_EQ(back.Encoding(), c.Enc);
        }

        // The explicit encoding reads it back too.
        TStringList explicitBack;
        explicitBack.LoadFromFile(path, c.Enc);
        EXPECT_EQ(L(explicitBack), kSample);
        EXPECT_EQ(explicitBack.Encoding(), c.Enc);
    }
    // The default is Ansi.
    const QString path = dir.filePath(QStringLiteral("default.txt"));
    l.SaveToFile(path);
    // Relies on the Ansi case being the first in the table.
    EXPECT_EQ(ReadAll(path), cases[0].Bytes);
}

TEST(StringList, LoadFromFileDetection)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* Name;
        QByteArray Bytes;
        TTextEncoding Enc;
        Items Expected;
        // What Encoding() reports after the load, which can differ from the encoding asked for: it
        // follows the mark found in the file, so UTF8 asked for on a file without one is reported
        // as UTF8NoBOM, and the other way round. Big-endian UTF-16 is reported as UTF16LE.
        TTextEncoding Found;
    };
    const Case cases[] = {
        {"no BOM is Windows-1252", QByteArray("caf\xE9\n\x85"), TTextEncoding::Detect,
         {"caf\xC3\xA9", "\xE2\x80\xA6"}, TTextEncoding::Ansi},
        {"UTF-8 without BOM detected as Windows-1252", QByteArray("\xC3\xA9"), TTextEncoding::Detect,
         {"\xC3\x83\xC2\xA9"}, TTextEncoding::Ansi},
        {"UTF-8 BOM", QByteArray("\xEF\xBB\xBF\xC3\xA9\r\nx"), TTextEncoding::Detect,
         {"\xC3\xA9", "x"}, TTextEncoding::UTF8},
        {"UTF-16 LE BOM", QByteArray("\xFF\xFE" "a\0\n\0\xAC\x20", 8), TTextEncoding::Detect,
         {"a", "\xE2\x82\xAC"}, TTextEncoding::UTF16LE},
        {"UTF-16 BE BOM", QByteArray("\xFE\xFF\0a\0\r\x20\xAC", 8), TTextEncoding::Detect,
         {"a", "\xE2\x82\xAC"}, TTextEncoding::UTF16LE},
        {"explicit Ansi keeps a UTF-8 BOM as characters", QByteArray("\xEF\xBB\xBFx"),
         TTextEncoding::Ansi, {"\xC3\xAF\xC2\xBB\xC2\xBFx"}, TTextEncoding::Ansi},
        {"explicit UTF-8 without BOM", QByteArray("\xC3\xA9"), TTextEncoding::UTF8,
         {"\xC3\xA9"}, TTextEncoding::UTF8NoBOM},
        {"explicit UTF-8 no BOM skips a BOM", QByteArray("\xEF\xBB\xBF\xC3\xA9"),
         TTextEncoding::UTF8NoBOM, {"\xC3\xA9"}, TTextEncoding::UTF8},
        {"explicit UTF-16 LE without BOM", QByteArray("h\0i\0", 4), TTextEncoding::UTF16LE,
         {"hi"}, TTextEncoding::UTF16LE},
        {"UTF-16 odd final byte dropped", QByteArray("\xFF\xFEh\0i", 5), TTextEncoding::Detect,
         {"h"}, TTextEncoding::UTF16LE},
        {"empty file", QByteArray(), TTextEncoding::Detect, {}, TTextEncoding::Ansi},
        {"BOM only", QByteArray("\xEF\xBB\xBF"), TTextEncoding::Detect, {}, TTextEncoding::UTF8},
        {"LF only and final break", QByteArray("a\nb\n"), TTextEncoding::Detect, {"a", "b"},
         TTextEncoding::Ansi},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = dir.filePath(QStringLiteral("in%1.txt").arg(n++));
        WriteAll(path, c.Bytes);
        TStringList l = Make({"old"});
        l.LoadFromFile(path, c.Enc);
        EXPECT_EQ(L(l), c.Expected);
        EXPECT_EQ(l.Encoding(), c.Found);
    }
}

TEST(StringList, SaveWithDetectUsesTheLoadedEncoding)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString in = dir.filePath(QStringLiteral("in.txt"));
    const QString out = dir.filePath(QStringLiteral("out.txt"));
    WriteAll(in, QByteArray("\xFF\xFEz\0", 4));
    TStringList l;
    EXPECT_EQ(l.Encoding(), TTextEncoding::Ansi);
    l.LoadFromFile(in);
    l.Add(QStringLiteral("\u20AC"));
    l.SaveToFile(out, TTextEncoding::Detect);
    // Detect on saving means the encoding kept from the load. The 14 bytes are 2 for the mark, 2
    // for "z", 4 for its line break, 2 for the added character and 4 for the last break.
    EXPECT_EQ(ReadAll(out), QByteArray("\xFF\xFEz\0\r\0\n\0\xAC\x20\r\0\n\0", 14));
    // Unmappable characters become '?' in Windows-1252.
    const TStringList greek = Make({"\xCE\xA9"});
    greek.SaveToFile(out, TTextEncoding::Ansi);
    EXPECT_EQ(ReadAll(out), QByteArray("?\r\n"));
    // An empty list writes an empty file (UTF-8 still gets its BOM).
    TStringList().SaveToFile(out, TTextEncoding::UTF8NoBOM);
    EXPECT_EQ(ReadAll(out), QByteArray());
    TStringList().SaveToFile(out, TTextEncoding::UTF8);
    EXPECT_EQ(ReadAll(out), QByteArray("\xEF\xBB\xBF"));
}

TEST(StringList, FileErrors)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missing = dir.filePath(QStringLiteral("missing.txt"));
    TStringList l = Make({"keep"});
    const std::string loadError = ErrorOf([&] { l.LoadFromFile(missing); });
    // Only the part before the reason is compared, as the reason depends on the system. substr
    // from 0 is valid even on an empty string, so a load that raised nothing fails the comparison
    // and throws no exception of its own.
    const std::string prefix = "Cannot open file \"" + U(missing) + "\". ";
    EXPECT_EQ(loadError.substr(0, prefix.size()), prefix);
    EXPECT_GT(loadError.size(), prefix.size()); // with the reason
    // A load must not clear the list before it knows that the file can be opened.
    EXPECT_EQ(L(l), (Items{"keep"}));           // untouched

    // A folder is not a file.
    const std::string dirError = ErrorOf([&] { l.LoadFromFile(dir.path()); });
    EXPECT_EQ(dirError.substr(0, 16), "Cannot open file") << dirError;

    // None of the folders in this path exist, and saving does not make them. The message for a
    // failed save says "create" where a failed load says "open".
    const QString badDir = dir.filePath(QStringLiteral("no/such/dir/out.txt"));
    const std::string saveError = ErrorOf([&] { l.SaveToFile(badDir); });
    const std::string savePrefix = "Cannot create file \"" + U(badDir) + "\". ";
    EXPECT_EQ(saveError.substr(0, savePrefix.size()), savePrefix);
}
