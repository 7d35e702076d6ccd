// The lookup indexes of the definition store: a new application has them, and the upgrade step
// gives them to an application without them, as often as it runs. On PostgreSQL the index on
// lower(name) is the one a definition lookup by name takes.
#include "UpgradeStepsFixture.h"

#include "TextUtils.h"
#include "uDefinitionIndexes.h"

#include <gtest/gtest.h>

namespace {

class DefinitionIndexesTest : public UpgradeStepsTest {
protected:
    // The names of the indexes on table, in lower case.
    QStringList Indexes(const char* table)
    {
        const QString t = LowerCase(QLatin1String(table));
        QStringList names =
            IsPg() ? Rows(QStringLiteral("select indexname from pg_indexes where schemaname = '") + Schema()
                          + QStringLiteral("' and tablename = '") + t + u'\'')
                   : Rows(QStringLiteral("select distinct index_name from information_schema.statistics where "
                                         "table_schema = database() and lower(table_name) = '")
                          + t + u'\'');
        for (QString& n : names)
            n = LowerCase(n);
        return names;
    }
    // Every index of the list on its table, or the first one missing.
    void ExpectAll()
    {
        for (const DefinitionIndexes::TIndex& i : DefinitionIndexes::kByStructure)
            EXPECT_TRUE(Indexes(i.Table).contains(QLatin1String(i.Name))) << i.Name;
        for (const DefinitionIndexes::TIndex& i : DefinitionIndexes::kByLowerName)
            EXPECT_EQ(Indexes(i.Table).contains(QLatin1String(i.Name)), IsPg()) << i.Name;
    }
    QStringList Drops()
    {
        QStringList out;
        for (const DefinitionIndexes::TIndex& i : DefinitionIndexes::kByStructure)
            out << (IsPg() ? QStringLiteral("drop index ") + Schema() + u'.' + QLatin1String(i.Name)
                           : QStringLiteral("drop index ") + QLatin1String(i.Name) + QStringLiteral(" on ")
                                 + LowerCase(QLatin1String(i.Table)));
        if (IsPg())
            for (const DefinitionIndexes::TIndex& i : DefinitionIndexes::kByLowerName)
                out << QStringLiteral("drop index ") + Schema() + u'.' + QLatin1String(i.Name);
        return out;
    }
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Servers, DefinitionIndexesTest, ::testing::Values("PG", "MY"));

TEST_P(DefinitionIndexesTest, ANewApplicationHasThem)
{
    ExpectAll();
}

TEST_P(DefinitionIndexesTest, TheUpgradeStepMakesThemOnceAndRunsAgainWithoutAFailure)
{
    Prepare(Drops());
    for (const DefinitionIndexes::TIndex& i : DefinitionIndexes::kByStructure)
        ASSERT_FALSE(Indexes(i.Table).contains(QLatin1String(i.Name))) << i.Name;
    for (int round = 0; round < 2; ++round) {
        const QStringList traces = RunSteps({"adddefinitionindexes"}, "11.0.0.0");
        EXPECT_TRUE(traces.filter(QStringLiteral("<error>")).isEmpty()) << traces.join(u'\n').toStdString();
        ExpectAll();
    }
}

TEST_P(DefinitionIndexesTest, APostgreSqlLookupByLowerNameTakesTheIndex)
{
    if (!IsPg())
        GTEST_SKIP() << "MariaDB has no index on an expression";
    // A table this small is read whole by choice; with that choice taken away, the plan shows
    // whether an index serves the condition at all.
    Prepare({QStringLiteral("set enable_seqscan = off")});
    const QStringList plan = Rows(QStringLiteral("explain select name from ") + Schema()
                                  + QStringLiteral(".tstructs where lower(name) = 'cust'"));
    Prepare({QStringLiteral("reset enable_seqscan")});
    EXPECT_TRUE(plan.join(u'\n').contains(QLatin1String("tstructs_lname_ix"))) << plan.join(u'\n').toStdString();
}

// The catalogue row that makes them belongs to 11.0.0.0; an application made before that row
// existed, or one stored above it without them, still gets them from any later upgrade, and a
// second upgrade finds nothing to make.
TEST_P(DefinitionIndexesTest, EveryUpgradeGivesThemToAnApplicationWhateverItsVersion)
{
    const struct {
        const char* from;
        const char* to;
    } cases[] = {{"11.0.0.0", "11.0.0.1"}, {"11.0.0.1", "11.0.0.2"}, {"11.0.0.0", "12.0.0.0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to);
        Prepare(Drops());
        for (const DefinitionIndexes::TIndex& i : DefinitionIndexes::kByStructure)
            ASSERT_FALSE(Indexes(i.Table).contains(QLatin1String(i.Name))) << i.Name;
        for (int round = 0; round < 2; ++round) {
            Journaled = true;
            JournalItems.clear();
            const QStringList traces = RunCatalogue(QLatin1String(c.from), QLatin1String(c.to));
            EXPECT_TRUE(traces.filter(QStringLiteral("<error>")).isEmpty()) << traces.join(u'\n').toStdString();
            EXPECT_TRUE(JournalItems.value(QStringLiteral("definition indexes"), false));
            ExpectAll();
        }
    }
}

// A run resumed after a cut one takes the journal's word for the item.
TEST_P(DefinitionIndexesTest, AResumedRunLeavesTheItemItsJournalHoldsAsDone)
{
    Prepare(Drops());
    Journaled = true;
    JournalItems.clear();
    JournalItems[QStringLiteral("definition indexes")] = true;
    RunCatalogue(QStringLiteral("11.0.0.1"), QStringLiteral("11.0.0.2"));
    for (const DefinitionIndexes::TIndex& i : DefinitionIndexes::kByStructure)
        EXPECT_FALSE(Indexes(i.Table).contains(QLatin1String(i.Name))) << i.Name;
}
