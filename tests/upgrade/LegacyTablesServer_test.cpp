// The legacy base-table steps run by the driver on applications of the test servers: the tree and
// relation columns in the form of the stored type (MariaDB's "mysql" and "postgre" take varchar),
// the relations all made master-detail and the number series given six digits, and the list-view
// step ending at its first refused statement.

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
    EXPECT_EQ(ColumnType("qvptreeviews", "img"), vc + "(75)") << traces.join('\n').toStdString();
    EXPECT_EQ(ColumnType("qvptreeviewdetails", "type"), vc + "(1)");
    EXPECT_EQ(ColumnType("qvrelations", "rtype"), vc + "(2)");
    EXPECT_EQ(Rows("select distinct rtype from qvrelations"), QStringList({"md"}));
    EXPECT_EQ(ColumnType("sequence", "noofdigits"), IsPg() ? "numeric" : "decimal");
    Prepare({"insert into sequence (sequenceid, prefix, transtype) values (1, 'S', 'sales')"});
    RunSteps({"upgraderelation"}, "7.6.0.4");
    EXPECT_EQ(Rows("select noofdigits from sequence"), QStringList({"6"})) << "a second run sets six digits again";
}

TEST_P(LegacyTablesOnServer, TheListViewStepStopsAtTheFirstRefusedStatement)
{
    // The missing table comes in the server's own form; the roles "table" is a view here, which
    // both servers refuse to drop as a table: nothing after that runs, so the admin keeps its
    // group and the definitions are not converted.
    Prepare({"drop table if exists qvpcal", "drop view if exists qvroles", "drop table if exists qvroles",
             "create view qvroles as select username from qvusers",
             "update qvusers set usergroup = 'x' where username = 'admin'"});
    const QStringList traces = RunSteps({"createlviewtable"}, "7.5.0.0");
    Prepare({"drop view if exists qvroles"});
    EXPECT_EQ(ColumnType("qvpcal", "qvpcalid"), IsPg() ? "numeric" : "decimal");
    EXPECT_EQ(Rows("select usergroup from qvusers where username = 'admin'"), QStringList({"x"}))
        << traces.join('\n').toStdString();
    EXPECT_TRUE(traces.filter("Executing upgradeTstruct").isEmpty());
}
