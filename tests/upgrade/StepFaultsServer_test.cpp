// Steps that failed on MariaDB, run by the driver on applications of both test servers: the
// attachment conditions copied in spite of the reserved word, and the search-mode tables made in
// the case a new application has, with their indexes. The additions after the catalogue would
// mend both; the journal holds them as done, so that each test shows the step alone.

#include "UpgradeStepsFixture.h"

namespace {

class StepFaultsOnServer : public UpgradeStepsTest {
protected:
    // The additions after the catalogue rows marked done: only the steps run.
    void StepsAlone(const QStringList& items)
    {
        Journaled = true;
        JournalItems.clear();
        for (const QString& i : items)
            JournalItems[i] = true;
    }
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Servers, StepFaultsOnServer, ::testing::Values("PG", "MY"));

TEST_P(StepFaultsOnServer, TheConditionsOfExistingAttachmentRowsAreCopied)
{
    const QString condition = IsPg() ? QStringLiteral("condition") : QStringLiteral("`condition`");
    Prepare({"delete from qvattachworkflow", "alter table qvattachworkflow drop column wf_condition",
             "alter table qvattachworkflow add " + condition + " text",
             "insert into qvattachworkflow (wkid, transid, " + condition
                 + ", blobno) values ('wk1', 'cust', 'amount > 5', 1)",
             "insert into qvattachworkflow (wkid, transid, blobno) values ('wk2', 'cust', 1)"});
    StepsAlone({"addition qvattachworkflow.wf_condition"});
    const QStringList traces = RunSteps({"updateqvattachworkflow"}, "8.0.0.0");
    EXPECT_EQ(Rows("select wkid, wf_condition from qvattachworkflow order by wkid"),
              QStringList({"wk1|amount > 5", "wk2|<null>"}))
        << traces.join(u'\n').toStdString();
}

TEST_P(StepFaultsOnServer, TheSearchModeTablesComeWithTheirIndexes)
{
    Prepare({"drop table qvappconfig", "drop table qvtsuserconfig", "drop table qvivuserconfig"});
    StepsAlone({"addition qvappconfig.ord_username_ix_qvappconfig",
                "addition qvtsuserconfig.ord_formname_ix_qvtsuserconfig",
                "addition qvivuserconfig.ord_reptname_ix_qvivuserconfig"});
    const QStringList traces = RunSteps({"createtablesforsearchmode"}, "10.2.0.0");
    // Named exactly as a new application names them, so that the program's statements find them
    // (on PostgreSQL made before the step, which gives that server no statement).
    EXPECT_EQ(Rows("select table_name from information_schema.tables where table_schema = '" + Schema() + "'"
                   + " and lower(table_name) in ('qvappconfig', 'qvtsuserconfig', 'qvivuserconfig') order by 1"),
              QStringList({"qvappconfig", "qvivuserconfig", "qvtsuserconfig"}))
        << traces.join(u'\n').toStdString();
    if (IsPg())
        return;
    EXPECT_EQ(Rows("select lower(table_name), lower(index_name) from information_schema.statistics where "
                   "table_schema = '" + Schema() + "'"
                   + " and lower(table_name) in ('qvappconfig', 'qvtsuserconfig', 'qvivuserconfig') and "
                     "seq_in_index = 1 order by 1"),
              QStringList({"qvappconfig|ord_username_ix_qvappconfig", "qvivuserconfig|ord_reptname_ix_qvivuserconfig",
                           "qvtsuserconfig|ord_formname_ix_qvtsuserconfig"}))
        << traces.join(u'\n').toStdString();
}
