// The jobs of a scheduling host without a server: the next run of each schedule at fixed
// instants and its Redis key, JSON values for scripts, action words and the statement texts of
// the database kinds the test servers do not run.

#include "ActionTestSupport.h"

#include "Errors.h"
#include "uDoCoreActionPrivate.h"
#include "uQvProviderDdl.h"

#include <gtest/gtest.h>

namespace {

// The pattern has no time zone, so every instant is read as local time. The text must match the
// pattern exactly, because anything else gives an invalid QDateTime instead of an error.
QDateTime At(const char* text)
{
    return QDateTime::fromString(QLatin1String(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A row pairs a fixed "now" with the expected next run, so no result depends on the clock. The
// eight strings of s are filled by position. Judging by the rows they are schedule, weekday, day
// of month, hour, minute, AM/PM, then the hours and minutes of a custom interval.
struct ScheduleCase {
    const char* now;
    TDoCoreAction::TJobSchedule s;
    const char* next;
};

class ActionJobs : public ActionTest {};

// Weekly and daily runs keep the current time of day unless an hour is given, while monthly and
// quarterly ones start at 00:00:00. A day past the month's end is cut to its last day: 31 in April
// gives 04-30. A quarter adds three months, so 2026-11 with day 5 becomes 2027-02-05. Custom
// intervals are added to now: 14:45 plus 2:30 is 16:75, which carries to 17:15. Seconds survive in
// the daily and custom rows.
TEST_F(ActionJobs, NextRunOfEachSchedule)
{
    using S = TDoCoreAction::TJobSchedule;
    // 2026-03-04 is a Wednesday, 2026-03-02 a Monday.
    const ScheduleCase cases[] = {
        {"2026-03-04 10:11:12", S{"Every Week", "monday", "", "", "", "", "", ""}, "2026-03-09 10:11:12"},
        {"2026-03-02 10:11:12", S{"every week", "Monday", "", "", "", "", "", ""}, "2026-03-09 10:11:12"},
        {"2026-03-04 10:11:12", S{"every week", "", "", "", "", "", "", ""}, "2026-03-11 10:11:12"},
        {"2026-03-04 10:11:12", S{"every week", "friday", "", "", "", "", "", ""}, "2026-03-06 10:11:12"},
        {"2026-04-10 10:11:12", S{"every month", "", "31", "", "", "", "", ""}, "2026-04-30 00:00:00"},
        {"2026-12-30 10:11:12", S{"every month", "", "15", "", "", "", "", ""}, "2027-01-15 00:00:00"},
        {"2026-01-31 10:11:12", S{"every month", "", "", "", "", "", "", ""}, "2026-02-28 00:00:00"},
        {"2026-11-20 10:11:12", S{"every quarter", "", "5", "", "", "", "", ""}, "2027-02-05 00:00:00"},
        {"2026-11-20 10:11:12", S{"every quarter", "", "5", "8", "15", "", "", ""}, "2027-02-05 08:15:00"},
        {"2026-03-04 10:11:12", S{"every day", "", "", "9", "30", "PM", "", ""}, "2026-03-05 21:30:12"},
        {"2026-03-04 10:11:12", S{"every day", "", "", "0", "", "", "", ""}, "2026-03-05 10:11:12"},
        // "pm" moves only a morning hour: 12 pm is noon.
        {"2026-03-04 10:11:12", S{"every day", "", "", "12", "0", "pm", "", ""}, "2026-03-05 12:00:12"},
        {"2026-03-04 14:45:00", S{"custom", "", "", "", "", "", "2", "30"}, "2026-03-04 17:15:00"},
        {"2026-03-04 23:10:00", S{"custom", "", "", "", "", "", "2", "0"}, "2026-03-05 01:00:00"},
        // Sums of exactly 24 hours or 60 minutes wrap too.
        {"2026-03-04 23:30:00", S{"custom", "", "", "", "", "", "0", "30"}, "2026-03-05 00:00:00"},
        {"2026-03-04 22:00:05", S{"custom", "", "", "", "", "", "2", ""}, "2026-03-05 00:00:05"},
        {"2026-03-04 10:20:05", S{"custom", "", "", "", "", "", "", "15"}, "2026-03-04 10:35:05"},
    };
    // The names start with Sunday and are capitalised, while the rows also write "monday" and
    // "friday", so weekdays must match without regard to case.
    Engine->WeekDaysList = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    // EXPECT lets the remaining rows run after a mismatch. The streamed schedule and instant tell
    // which row failed.
    for (const ScheduleCase& c : cases)
        EXPECT_EQ(Engine->NextJobRun(c.s, At(c.now)), At(c.next)) << c.s.jobschedule.toStdString() << " at " << c.now;
}

TEST_F(ActionJobs, NextRunKeyTakesTheFirstPieceOfTheJobId)
{
    // The key is "new", the id up to its first underscore, an underscore and the time as
    // yyyyMMddHHmmss. "RPT_7" and "RPT" therefore give the same key for the same second.
    EXPECT_EQ(TDoCoreAction::NextRunKey("RPT_7", At("2026-03-05 09:04:07")), QStringLiteral("newRPT_20260305090407"));
    EXPECT_EQ(TDoCoreAction::NextRunKey("RPT", At("2026-03-05 09:04:07")), QStringLiteral("newRPT_20260305090407"));
    // An empty id leaves nothing between "new" and the underscore. The hour 19 shows that the key
    // uses the 24-hour clock.
    EXPECT_EQ(TDoCoreAction::NextRunKey("", At("2026-11-25 19:00:00")), QStringLiteral("new_20261125190000"));
}

TEST_F(ActionJobs, GetJsonValueWalksObjectsOnly)
{
    // Each row gives the path of names to follow, at most five, and the text expected at its end.
    struct C {
        const char* json;
        QStringList names;
        const char* result;
    };
    // Strings and numbers come back as text, whereas an object, a boolean, a missing name, an
    // empty path or unreadable JSON gives an empty result. An array inside the path is not
    // entered, but an array as the root gives the error text as the value. Blanks depend on depth:
    // " 7 " is trimmed when found by the fifth name and kept when found by the fourth.
    const C cases[] = {
        {R"({"a":{"b":"x"}})", {"a"}, ""},
        {R"({"a":{"b":"x"}})", {"a", "b"}, "x"},
        {R"({"a":{"b":"x"}})", {"z"}, ""},
        {R"({"a":{"b":{"c":1}}})", {"a", "b"}, ""},
        {R"({"a":{"b":12.5}})", {"a", "b"}, "12.5"},
        {R"({"a":{"b":true}})", {"a", "b"}, ""},
        {R"({"a":[{"b":"x"}]})", {"a", "b"}, ""},
        {R"({"a":{"b":{"c":{"d":{"e":" 7 "}}}}})", {"a", "b", "c", "d", "e"}, "7"},
        {R"({"a":{"b":{"c":{"d":" 7 "}}}})", {"a", "b", "c", "d"}, " 7 "},
        {R"({"a":"x"})", {}, ""},
        {"not json", {"a"}, ""},
        {R"([1,2])", {"a"}, "Invalid class typecast"},
    };
    for (const C& c : cases) {
        // GetJsonValue takes five separate names, so shorter paths are filled with empty ones:
        // {"a","b"} gets three. A row with more than five names would ask for a negative count.
        const QStringList n = c.names + QStringList(5 - c.names.size(), QString());
        EXPECT_EQ(Engine->GetJsonValue(QString::fromUtf8(c.json), n[0], n[1], n[2], n[3], n[4]), QString::fromUtf8(c.result))
            << c.json;
    }
    // A character outside 7-bit ASCII arrives as "?".
    EXPECT_EQ(Engine->GetJsonValue(QStringLiteral("{\"a\":\"caf\u00e9\"}"), "a", "", "", "", ""), QStringLiteral("caf?"));
    // The root array row causes this entry. The error is returned, logged and traced, but not
    // thrown, which is why the loop above needs no try block.
    EXPECT_TRUE(LogText().contains(QStringLiteral("LOG\\uDoAction\\GetJsonValue - Invalid class typecast")));
    EXPECT_TRUE(Traces.contains(QStringLiteral("Error in GetJsonValue - Invalid class typecast")));
}

TEST_F(ActionJobs, SendEMailWithoutTheMailRaises)
{
    // EMailDefSender returns a reference to state shared by all engines, so the sender is kept
    // here and put back below. Otherwise later tests in the same process would run without it.
    const auto kept = TDoCoreAction::EMailDefSender();
    TDoCoreAction::EMailDefSender() = nullptr;
    try {
        Engine->SendEMail("def", "");
        // ADD_FAILURE records the failure without leaving the test, so the sender is still
        // restored.
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_EQ(ErrorMessage(e), QStringLiteral("Erron in sending mail. The mail is not available"));
    }
    TDoCoreAction::EMailDefSender() = kept;
    EXPECT_TRUE(LogText().contains(QStringLiteral("LOG\\uDoCoreAction\\SendEMail - The mail is not available")));
    EXPECT_TRUE(Traces.contains(QStringLiteral("Error in sending mail. The mail is not available")));
}

TEST_F(ActionJobs, ImportAndPrintWithoutTheirSubsystems)
{
    // The import only logs; printing raises.
    Engine->QvImport("def", "file.csv", "user");
    // No try block surrounds the import: an exception from it would fail the test.
    EXPECT_TRUE(LogText().contains(QStringLiteral("LOG\\uDoCoreAction\\QvImport - The data import is not available")));
    try {
        Engine->QvPrint("tstruct", "sinv", "", "", "", "pdf", "", "out.pdf");
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_EQ(ErrorMessage(e), QStringLiteral("The document printing is not available"));
    }
}

TEST_F(ActionJobs, ActionWordsOfTheWorkflowCodes)
{
    // Codes 0, 1 and 4 share one word, so the code cannot be recovered from the word.
    EXPECT_EQ(Engine->ActionWord(0), QStringLiteral("approve"));
    EXPECT_EQ(Engine->ActionWord(1), QStringLiteral("approve"));
    EXPECT_EQ(Engine->ActionWord(2), QStringLiteral("review"));
    EXPECT_EQ(Engine->ActionWord(3), QStringLiteral("return"));
    EXPECT_EQ(Engine->ActionWord(4), QStringLiteral("approve"));
    EXPECT_EQ(Engine->ActionWord(5), QStringLiteral("rejected"));
}

TEST_F(ActionJobs, StatementsOfTheOtherDatabases)
{
    // Whole statements are compared, blanks included, so even a change of spacing shows here. The
    // Oracle text also selects recordid a second time under its own name.
    EXPECT_EQ(TDoCoreAction::OverDueSql("ms sql"),
              QStringLiteral("select distinct(recordid) recid,sname,dueact,app_level,towhom from qvtasks where convert("
                             "datetime, upddatetime, 120) <> dueby and status = 1 and dueby < GETDATE() "));
    EXPECT_EQ(TDoCoreAction::OverDueSql("oracle"),
              QStringLiteral("select distinct(recordid) recid,recordid,sname,dueact,app_level,towhom from qvtasks where "
                             "TO_DATE(upddatetime,'dd-mm-yyyy hh24:mi:ss') <> dueby and status = 1  and dueby < sysdate "));
    // Only equality of the two kinds is checked here, not the wording of their statement.
    EXPECT_EQ(TDoCoreAction::OverDueSql("mariadb"), TDoCoreAction::OverDueSql("mysql"));
    EXPECT_EQ(TDoCoreAction::QvpFilesColumns("ms sql"),
              QStringLiteral("FileName Varchar(200),StoredOn datetime,FileContent Varbinary(MAX),blobno numeric(3),"
                             "Status Varchar(1000)"));
    EXPECT_EQ(TDoCoreAction::QvpFilesColumns("oracle"),
              QStringLiteral("FileName Varchar2(200),StoredOn Date,FileContent Blob,blobno numeric(3),"
                             "Status Varchar2(1000)"));
    EXPECT_EQ(TDoCoreAction::QvpFilesColumns("mariadb"), TDoCoreAction::QvpFilesColumns("mysql"));
    // A kind without a column list gives an empty text, not an exception. In Qt a null QString
    // equals an empty one, so either would pass.
    EXPECT_EQ(TDoCoreAction::QvpFilesColumns("access"), QString());
    // The report job's HTML table is the query engine's page table.
    EXPECT_TRUE(QvProviderDdl::HtmlCodeTableColumns("mysql").contains(QStringLiteral("LONGTEXT"), Qt::CaseInsensitive));
}

} // namespace
