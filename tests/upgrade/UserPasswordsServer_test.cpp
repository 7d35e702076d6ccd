// The password widening for encrypted passwords on applications of the test servers: the second
// password column is widened only where the application's own users table has it, whatever
// another application's database on the same server holds.

#include "UpgradeStepsFixture.h"

#include "TextUtils.h"
#include "uQvProvider.h"

#include <QRegularExpression>

namespace {

class UserPasswordsOnServer : public UpgradeStepsTest {};

} // namespace

INSTANTIATE_TEST_SUITE_P(Servers, UserPasswordsOnServer, ::testing::Values("PG", "MY"));

TEST_P(UserPasswordsOnServer, ThePasswordsAreWidenedAndOnlyAColumnThatIsThereIsTouched)
{
    const QString vc = IsPg() ? "character varying" : "varchar";
    // Another application on the same server whose users table has the column.
    TTransferApp* other = NewApp(App->Server, GetParam());
    ASSERT_NE(other, nullptr);
    Exec(*other, "alter table qvusers add ppassword varchar(20)");
    Prepare({IsPg() ? "alter table qvusers alter column password type varchar(50)"
                    : "alter table qvusers modify password varchar(50)",
             "alter table qvusers drop column ppassword"});
    EXPECT_FALSE(App->Store->FieldFound("ppassword", "qvusers"));
    EXPECT_FALSE(App->Store->FieldFound("PPASSWORD", "QVUSERS"));
    EXPECT_TRUE(App->Store->FieldFound("PASSWORD", "QVUSERS"));
    QStringList traces = RunSteps({"alterqvusersforaes"}, "10.8.0.0");
    EXPECT_EQ(ColumnType("qvusers", "password"), vc + "(200)");
    // The probe asked for the column; no alteration names it (the session's trace shows every
    // statement run).
    EXPECT_EQ(traces.filter(QRegularExpression("^alter table .*ppassword", QRegularExpression::CaseInsensitiveOption)),
              QStringList())
        << traces.join('\n').toStdString();
    EXPECT_EQ(ColumnType("qvusers", "ppassword"), "");

    Prepare({"alter table qvusers add ppassword varchar(20)"});
    EXPECT_TRUE(App->Store->FieldFound("ppassword", "qvusers"));
    traces = RunSteps({"alterqvusersforaes"}, "10.8.0.0");
    EXPECT_EQ(ColumnType("qvusers", "ppassword"), vc + "(200)") << traces.join('\n').toStdString();
    EXPECT_EQ(TransferTest::Rows(*other, QStringLiteral("select character_maximum_length from information_schema.columns "
                                                        "where table_schema = %1 and table_name = 'qvusers' and "
                                                        "column_name = 'ppassword'")
                                             .arg(IsPg() ? "current_schema()" : "database()")),
              QStringList({"20"}))
        << "the other application is left alone";
}
