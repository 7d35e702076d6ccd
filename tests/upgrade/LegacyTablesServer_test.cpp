// The legacy base-table steps run by the driver on applications of the test servers: the tree and
// relation columns in the form of the stored type (MariaDB's "mysql" takes varchar, PostgreSQL the
// varchar2 form it refuses), the relations all made master-detail and the number series given six
// digits, and the list-view step ending at its first refused create.

#include "UpgradeStepsFixture.h"

namespace {

class LegacyTablesOnServer : public UpgradeStepsTest {};

} // namespace

INSTANTIATE_TEST_SUITE_P(Servers, LegacyTablesOnServer, ::testing::Values("PG", "MY"));

TEST_P(LegacyTablesOnServer, TreeAndRelationColumnsComeInTheStoredTypesForm)
{
    Prepare({"alter table qvptreeviews drop column img", "alter table qvptreeviewdetails drop column type",
             "alter table sequence drop column noofdigits", "delete from qvrelations",
             "insert into qvrelations (mstruct, dstruct, rtype) values ('sales', 'item', 'x')",
             "insert into qvrelations (mstruct, dstruct, rtype) values ('sales', 'tax', null)"});
    if (!IsPg())
        Prepare({"alter table qvrelations drop column rtype",
                 "insert into qvrelations (mstruct, dstruct) values ('sales', 'item')"});
    QStringList traces = RunSteps({"upgradetree"}, "7.5.0.0");
    traces += RunSteps({"upgraderelation"}, "7.6.0.4");
    const QString vc = IsPg() ? "character varying" : "varchar";
    EXPECT_EQ(ColumnType("qvptreeviews", "img"), IsPg() ? "" : "varchar(75)") << traces.join('\n').toStdString();
    EXPECT_EQ(ColumnType("qvptreeviewdetails", "type"), IsPg() ? "" : "varchar(1)");
    EXPECT_EQ(ColumnType("qvrelations", "rtype"), vc + "(2)");
    EXPECT_EQ(Rows("select distinct rtype from qvrelations"), QStringList({"md"}));
    EXPECT_EQ(ColumnType("sequence", "noofdigits"), IsPg() ? "numeric" : "decimal");
    Prepare({"insert into sequence (sequenceid, prefix, transtype) values (1, 'S', 'sales')"});
    RunSteps({"upgraderelation"}, "7.6.0.4");
    EXPECT_EQ(Rows("select noofdigits from sequence"), QStringList({"6"})) << "a second run sets six digits again";
}

TEST_P(LegacyTablesOnServer, TheListViewStepStopsAtTheFirstRefusedCreate)
{
    // The Oracle types are refused on both servers: nothing after the create runs, so the admin
    // keeps its group and the roles table stays.
    Prepare({"drop table if exists qvpcal", "update qvusers set usergroup = 'x' where username = 'admin'"});
    const QStringList traces = RunSteps({"createlviewtable"}, "7.5.0.0");
    EXPECT_EQ(ColumnType("qvpcal", "qvpcalid"), "");
    EXPECT_EQ(Rows("select usergroup from qvusers where username = 'admin'"), QStringList({"x"}))
        << traces.join('\n').toStdString();
    EXPECT_TRUE(traces.filter("Executing upgradeTstruct").isEmpty());
}
