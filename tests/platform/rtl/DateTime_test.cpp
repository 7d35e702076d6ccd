/*
 * Checks date-time values held as a double: whole days counted from 30 December 1899, with the
 * time of day as a fraction. Before that day the fraction is still the time counted forward from
 * midnight, so -1.25 is 06:00 on 29 December and not 18:00 on the 28th; encoding, decoding,
 * stepping and Qt conversion all have to respect this. Tables of cases drive the tests, with DT
 * building values from fields and ExpectFields taking them apart again. The last test reads the
 * running clock and therefore compares against a bracket of two readings.
 */
#include "DateTime.h"

#include "Errors.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>
#include <limits>

namespace {

struct TFields {
    int Year, Month, Day, Hour, Min, Sec, MSec;
};

// Joins day and time through ComposeDateTime instead of adding them, because a negative day has
// its time subtracted: DT(1899, 12, 29, 6) is -1 - 0.25 = -1.25.
TDateTime DT(int Y, int M, int D, int H = 0, int N = 0, int S = 0, int MS = 0)
{
    return ComposeDateTime(EncodeDate(Y, M, D), EncodeTime(H, N, S, MS));
}

// Compares field by field after a single decode, so a failure shows which part is off; a carry
// from the milliseconds shows up in the later fields too.
void ExpectFields(TDateTime Value, const TFields& E)
{
    int Y, M, D, H, N, S, MS;
    DecodeDateTime(Value, Y, M, D, H, N, S, MS);
    EXPECT_EQ(Y, E.Year);
    EXPECT_EQ(M, E.Month);
    EXPECT_EQ(D, E.Day);
    EXPECT_EQ(H, E.Hour);
    EXPECT_EQ(N, E.Min);
    EXPECT_EQ(S, E.Sec);
    EXPECT_EQ(MS, E.MSec);
}

std::string Describe(TDateTime Value)
{
    // std::to_string writes six decimals, about 0.09 seconds of a day, so cases that differ by a
    // millisecond can carry the same label.
    return "value " + std::to_string(Value);
}

} // namespace

TEST(DateTimeEncode, ValidDatesCountDaysFromTheEpoch)
{
    struct Case {
        int Y, M, D;
        double Expected;
    };
    // The step from 60 on 28 February 1900 to 61 on 1 March shows that 1900 is no leap year, while
    // 36585 exists as 29 February 2000. The rows for 1 January 0001 and 31 December 9999 are the
    // two ends of the valid range.
    const Case Cases[] = {
        {1899, 12, 30, 0},      {1899, 12, 29, -1},      {1899, 12, 31, 1},
        {1900, 1, 1, 2},        {1900, 2, 28, 60},       {1900, 3, 1, 61},
        {2000, 1, 1, 36526},    {2000, 2, 29, 36585},    {2000, 3, 1, 36586},
        {2024, 2, 29, 45351},   {2024, 12, 31, 45657},   {1, 1, 1, -693593},
        {9999, 12, 31, 2958465}, {1600, 2, 29, -109512},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Y << "-" << C.M << "-" << C.D);
        EXPECT_EQ(EncodeDate(C.Y, C.M, C.D), C.Expected);
        // A start value that no row expects, so a call that returned true without writing would be
        // noticed.
        TDateTime Tried = -12345;
        EXPECT_TRUE(TryEncodeDate(C.Y, C.M, C.D, Tried));
        EXPECT_EQ(Tried, C.Expected);
        int Y, M, D;
        // Decodes the table's number and not the encoded one, so an error in encoding cannot hide
        // a matching error in decoding.
        DecodeDate(C.Expected, Y, M, D);
        EXPECT_EQ(Y, C.Y);
        EXPECT_EQ(M, C.M);
        EXPECT_EQ(D, C.D);
    }
}

TEST(DateTimeEncode, ImpossibleDatesRaise)
{
    struct Case {
        int Y, M, D;
    };
    // 1900 and 2100 are divisible by 100 but not by 400 and so have no 29 February. The other rows
    // put a month, day or year just outside its range; years run from 1 to 9999.
    const Case Cases[] = {{1900, 2, 29}, {2023, 2, 29}, {2100, 2, 29}, {2024, 4, 31},
                          {2024, 13, 1}, {2024, 0, 1},  {2024, 1, 0},  {2024, 1, 32},
                          {0, 1, 1},     {10000, 1, 1}, {-5, 1, 1},    {2024, -1, 1}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Y << "-" << C.M << "-" << C.D);
        TDateTime Tried = 42;
        EXPECT_FALSE(TryEncodeDate(C.Y, C.M, C.D, Tried));
        // A refused date leaves the output as it was, so a caller may preset a fallback.
        EXPECT_EQ(Tried, 42);
        try {
            EncodeDate(C.Y, C.M, C.D);
            ADD_FAILURE() << "no exception";
        } catch (const EConvertError& E) {
            EXPECT_EQ(E.Message(), QStringLiteral("Invalid argument to date encode"));
        }
    }
}

TEST(DateTimeEncode, TimesAreFractionsOfADay)
{
    struct Case {
        int H, N, S, MS;
        double Expected;
    };
    // Times are milliseconds over 86400000: 06:00 is 21600000 / 86400000 = 0.25, and the last
    // millisecond of the day stays just below 1.
    const Case Cases[] = {{0, 0, 0, 0, 0.0},          {6, 0, 0, 0, 0.25},
                          {12, 0, 0, 0, 0.5},         {18, 0, 0, 0, 0.75},
                          {0, 0, 0, 1, 1.0 / 86400000}, {23, 59, 59, 999, 86399999.0 / 86400000},
                          {0, 1, 0, 0, 1.0 / 1440}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.H << ":" << C.N << ":" << C.S << "." << C.MS);
        // The fractions are mostly not exact in binary, hence a comparison that allows a few units
        // in the last place.
        EXPECT_DOUBLE_EQ(EncodeTime(C.H, C.N, C.S, C.MS), C.Expected);
        int H, N, S, MS;
        DecodeTime(C.Expected, H, N, S, MS);
        EXPECT_EQ(H, C.H);
        EXPECT_EQ(N, C.N);
        EXPECT_EQ(S, C.S);
        EXPECT_EQ(MS, C.MS);
    }
}

TEST(DateTimeEncode, ImpossibleTimesRaise)
{
    struct Case {
        int H, N, S, MS;
    };
    // Each row breaks one field, either one past its upper end or below zero. 24:00 is refused
    // rather than carried into the next day.
    const Case Cases[] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0},
                          {0, 0, 0, 1000}, {-1, 0, 0, 0}, {0, 0, 0, -1}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.H << ":" << C.N << ":" << C.S << "." << C.MS);
        TDateTime Tried = 0.5;
        EXPECT_FALSE(TryEncodeTime(C.H, C.N, C.S, C.MS, Tried));
        EXPECT_EQ(Tried, 0.5);
        try {
            EncodeTime(C.H, C.N, C.S, C.MS);
            ADD_FAILURE() << "no exception";
        } catch (const EConvertError& E) {
            EXPECT_EQ(E.Message(), QStringLiteral("Invalid argument to time encode"));
        }
    }
}

TEST(DateTimeDecode, NegativeValuesAndRounding)
{
    struct Case {
        double Value;
        TFields Expected;
    };
    const double OneMs = 1.0 / MSecsPerDay;
    // The time is rounded to the millisecond before the date is settled. For -1 - 86399999.6 ms
    // the fraction becomes a full day, so day -1 moves on to -2, which is 28 December; with
    // 86399999.4 ms it stays 23:59:59.999 on the 29th.
    const Case Cases[] = {
        {0, {1899, 12, 30, 0, 0, 0, 0}},
        {-1.25, {1899, 12, 29, 6, 0, 0, 0}},
        // The date truncates toward zero and the time is the absolute fraction.
        {-0.5, {1899, 12, 30, 12, 0, 0, 0}},
        {-1.75, {1899, 12, 29, 18, 0, 0, 0}},
        {-2.0, {1899, 12, 28, 0, 0, 0, 0}},
        {1.5, {1899, 12, 31, 12, 0, 0, 0}},
        {36526, {2000, 1, 1, 0, 0, 0, 0}},
        {36526.75, {2000, 1, 1, 18, 0, 0, 0}},
        {36585, {2000, 2, 29, 0, 0, 0, 0}},
        {45351.5, {2024, 2, 29, 12, 0, 0, 0}},
        // Nearest millisecond.
        {36526 + 1234.4 * OneMs, {2000, 1, 1, 0, 0, 1, 234}},
        {36526 + 1234.6 * OneMs, {2000, 1, 1, 0, 0, 1, 235}},
        // 23:59:59.9996 rounds to midnight of the next day, never to hour 24.
        {36526 + 86399999.6 * OneMs, {2000, 1, 2, 0, 0, 0, 0}},
        // ... and for a negative day the carry goes away from zero.
        {-1 - 86399999.6 * OneMs, {1899, 12, 28, 0, 0, 0, 0}},
        {-1 - 86399999.4 * OneMs, {1899, 12, 29, 23, 59, 59, 999}},
        {-693593, {1, 1, 1, 0, 0, 0, 0}},
        {2958465.5, {9999, 12, 31, 12, 0, 0, 0}},
        // Before 1 January 0001 there is no date.
        {-693594, {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(Describe(C.Value));
        ExpectFields(C.Value, C.Expected);
    }
}

TEST(DateTimeDecode, NotANumberDecodesToZeros)
{
    // Neither value has a day number, so decoding answers with the same zeros as for a day before
    // 1 January 0001 and does not raise.
    ExpectFields(std::numeric_limits<double>::quiet_NaN(), {0, 0, 0, 0, 0, 0, 0});
    ExpectFields(std::numeric_limits<double>::infinity(), {0, 0, 0, 0, 0, 0, 0});
}

TEST(DateTimeCompose, NegativeDatesSubtractTheTime)
{
    // The sign of the date decides the direction: -1 with 0.25 gives -1.25, whereas 0 counts as
    // not negative and gives 0.25.
    EXPECT_EQ(ComposeDateTime(-1, 0.25), -1.25);
    EXPECT_EQ(ComposeDateTime(2, 0.25), 2.25);
    EXPECT_EQ(ComposeDateTime(0, 0.25), 0.25);
    EXPECT_EQ(DT(1899, 12, 29, 6), -1.25);

    // Encoding and decoding give back every field on both sides of the epoch.
    const TFields Cases[] = {{1899, 12, 29, 6, 0, 0, 0},   {1899, 12, 28, 23, 59, 59, 999},
                             {1899, 12, 30, 0, 0, 0, 1},   {1850, 6, 15, 13, 14, 15, 16},
                             {2024, 2, 29, 23, 59, 59, 999}, {1, 1, 1, 12, 30, 0, 0},
                             {9999, 12, 31, 23, 59, 59, 999}};
    for (const TFields& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Year << "-" << C.Month << "-" << C.Day << " "
                                        << C.Hour << ":" << C.Min);
        ExpectFields(DT(C.Year, C.Month, C.Day, C.Hour, C.Min, C.Sec, C.MSec), C);
    }
}

TEST(DateTimeCalendar, LeapYearsAndMonthLengths)
{
    struct Case {
        int Year, Month, Days;
        bool Leap;
    };
    // Months 0 and 13 have 0 days instead of raising, while the leap flag depends on the year
    // alone.
    const Case Cases[] = {{1900, 2, 28, false}, {2000, 2, 29, true}, {2023, 2, 28, false},
                          {2024, 2, 29, true},  {2100, 2, 28, false}, {2024, 1, 31, true},
                          {2024, 4, 30, true},  {2023, 12, 31, false}, {2024, 13, 0, true},
                          {2024, 0, 0, true}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Year << "-" << C.Month);
        EXPECT_EQ(IsLeapYear(C.Year), C.Leap);
        EXPECT_EQ(DaysInAMonth(C.Year, C.Month), C.Days);
    }
}

TEST(DateTimeCalendar, DayOfWeekStartsOnSunday)
{
    struct Case {
        double Value;
        int Expected;
    };
    // Days run from 1 for Sunday to 7 for Saturday. 36526 is 7 * 5218, so it falls on the weekday
    // of day 0, a Saturday; 45306 leaves 2, two days on, a Monday. Negative values drop their
    // fraction first, so -1.25 counts as day -1.
    const Case Cases[] = {
        {0, 7},                    // Saturday 30 December 1899
        {1, 1},                    // Sunday
        {-1, 6},                   // Friday 29 December 1899
        {-1.25, 6},                // the time of day does not move the date
        {-0.5, 7},                 // still 30 December
        {36526, 7},                // Saturday 1 January 2000
        {45306, 2},                // Monday 15 January 2024
        {45351.99, 5},             // Thursday 29 February 2024
        {-693593, 2},              // Monday 1 January 0001
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(Describe(C.Value));
        EXPECT_EQ(DayOfWeek(C.Value), C.Expected);
    }
}

TEST(DateTimeArithmetic, IncMonthKeepsTheTimeAndClampsTheDay)
{
    struct Case {
        TDateTime From;
        int Months;
        TDateTime Expected;
    };
    // The day is cut to the length of the target month: 31 January 2024 plus one month is 29
    // February. Going 13 months back from January 2024 has to borrow two years and lands in
    // December 2022. From -1.25 one month forward, the time changes from subtracted to added,
    // giving 30.25.
    const Case Cases[] = {
        {DT(2024, 1, 31, 10, 30), 1, DT(2024, 2, 29, 10, 30)},
        {DT(2023, 1, 31), 1, DT(2023, 2, 28)},
        {DT(2024, 3, 31, 23, 59, 59, 999), -1, DT(2024, 2, 29, 23, 59, 59, 999)},
        {DT(2024, 5, 31), 1, DT(2024, 6, 30)},
        {DT(2024, 12, 15), 1, DT(2025, 1, 15)},
        {DT(2024, 1, 15), -13, DT(2022, 12, 15)},
        {DT(2024, 1, 15), 0, DT(2024, 1, 15)},
        {DT(2024, 2, 29), 12, DT(2025, 2, 28)},
        {DT(2024, 2, 29), 48, DT(2028, 2, 29)},
        // Across the epoch the time stays the time of day.
        {-1.25, 1, DT(1900, 1, 29, 6)},
        {-1.25, -1, DT(1899, 11, 29, 6)},
        {DT(1900, 1, 30, 18), -1, DT(1899, 12, 30, 18)},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(Describe(C.From) + " + " + std::to_string(C.Months));
        EXPECT_DOUBLE_EQ(IncMonth(C.From, C.Months), C.Expected);
    }
    EXPECT_DOUBLE_EQ(IncMonth(DT(2024, 1, 31)), DT(2024, 2, 29));
    // A year is stepped with the same clamping, so 29 February 2024 becomes 28 February 2025.
    EXPECT_DOUBLE_EQ(IncYear(DT(2024, 2, 29, 8)), DT(2025, 2, 28, 8));
    EXPECT_DOUBLE_EQ(IncYear(DT(2024, 7, 1), -24), DT(2000, 7, 1));
    // A step that leaves the years 1 to 9999 raises instead of returning an undatable number.
    EXPECT_THROW(IncMonth(DT(9999, 12, 1), 1), EConvertError);
    EXPECT_THROW(IncYear(DT(1, 6, 1), -1), EConvertError);
}

TEST(DateTimeArithmetic, StepsAcrossTheEpoch)
{
    struct Case {
        const char* Name;
        TDateTime Result;
        TFields Expected;
    };
    // Plain addition would be wrong near day 0. 0.25 - 1 is -0.75, which reads as 18:00 on 30
    // December, while the row wants 06:00 on the 29th. Likewise -1.25 plus 18 hours is midnight of
    // 30 December, not -0.5, which is noon.
    const Case Cases[] = {
        {"IncDay 06:00 on day 0 back one day", IncDay(0.25, -1), {1899, 12, 29, 6, 0, 0, 0}},
        {"IncDay -1.25 forward one day", IncDay(-1.25, 1), {1899, 12, 30, 6, 0, 0, 0}},
        {"IncDay -1.25 forward two days", IncDay(-1.25, 2), {1899, 12, 31, 6, 0, 0, 0}},
        {"IncDay -3.75 back one day", IncDay(-3.75, -1), {1899, 12, 26, 18, 0, 0, 0}},
        {"IncDay default step", IncDay(DT(2024, 2, 28, 9)), {2024, 2, 29, 9, 0, 0, 0}},
        {"IncHour to the epoch", IncHour(-1.25, 18), {1899, 12, 30, 0, 0, 0, 0}},
        {"IncHour from the epoch back", IncHour(0.0, -1), {1899, 12, 29, 23, 0, 0, 0}},
        {"IncHour over midnight", IncHour(DT(2000, 1, 1, 12), 36), {2000, 1, 3, 0, 0, 0, 0}},
        {"IncMinute back over new year", IncMinute(DT(2000, 1, 1), -1),
         {1999, 12, 31, 23, 59, 0, 0}},
        {"IncSecond one day", IncSecond(DT(2000, 1, 1, 0, 0, 1), SecsPerDay),
         {2000, 1, 2, 0, 0, 1, 0}},
        {"IncMilliSecond to midnight", IncMilliSecond(DT(2024, 2, 28, 23, 59, 59, 999)),
         {2024, 2, 29, 0, 0, 0, 0}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        ExpectFields(C.Result, C.Expected);
    }
    // Positive values step exactly.
    EXPECT_EQ(IncDay(10.5, 3), 13.5);
    // 06:00 on 29 December plus two days is 06:00 on the 31st, hence 1.25 and not the sum 0.75.
    EXPECT_EQ(IncDay(-1.25, 2), 1.25);
    EXPECT_DOUBLE_EQ(IncHour(DT(2024, 1, 15, 23), 1), DT(2024, 1, 16));
}

TEST(DateTimeParts, DateOfAndTimeOf)
{
    struct Case {
        double Value, Date, Time;
    };
    const double OneMs = 1.0 / MSecsPerDay;
    // The time part comes out positive on both sides of day 0: -1.25 splits into -1 and 0.25. A
    // time of 86399999.7 ms rounds to 86400000, a whole day, so the date gains one and the time is
    // 0.
    const Case Cases[] = {
        {36526.75, 36526, 0.75},
        {-1.25, -1, 0.25},
        {-0.5, 0, 0.5},
        {0, 0, 0},
        // Rounding to the millisecond carries into the next day.
        {36526 + 86399999.7 * OneMs, 36527, 0},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(Describe(C.Value));
        EXPECT_DOUBLE_EQ(DateOf(C.Value), C.Date);
        EXPECT_DOUBLE_EQ(TimeOf(C.Value), C.Time);
    }
}

TEST(DateTimeQt, ConversionsKeepTheWallClock)
{
    struct Case {
        double Value;
        QDateTime Expected;
    };
    const Case Cases[] = {
        {0, QDateTime(QDate(1899, 12, 30), QTime(0, 0))},
        {-1.25, QDateTime(QDate(1899, 12, 29), QTime(6, 0))},
        {36526.75, QDateTime(QDate(2000, 1, 1), QTime(18, 0))},
        {DT(2024, 2, 29, 13, 45, 30, 250), QDateTime(QDate(2024, 2, 29), QTime(13, 45, 30, 250))},
        {DT(1, 1, 1), QDateTime(QDate(1, 1, 1), QTime(0, 0))},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(Describe(C.Value));
        const QDateTime Got = DateTimeToQDateTime(C.Value);
        EXPECT_EQ(Got.date(), C.Expected.date());
        EXPECT_EQ(Got.time(), C.Expected.time());
        EXPECT_EQ(Got.timeSpec(), Qt::LocalTime);
        EXPECT_DOUBLE_EQ(QDateTimeToDateTime(C.Expected), C.Value);
        EXPECT_EQ(DateTimeToQDate(C.Value), C.Expected.date());
        // A QDate has no time, so what comes back equals the date part and not the full value.
        EXPECT_DOUBLE_EQ(QDateToDateTime(C.Expected.date()), DateOf(C.Value));
    }
    // A UTC value keeps its fields: there is no conversion to local time.
    EXPECT_DOUBLE_EQ(QDateTimeToDateTime(QDateTime(QDate(2024, 1, 15), QTime(9, 0), Qt::UTC)),
                     DT(2024, 1, 15, 9));
    // Zero is also the value of 30 December 1899, so the number alone does not tell that the Qt
    // value was null.
    EXPECT_EQ(QDateTimeToDateTime(QDateTime()), 0);
    EXPECT_EQ(QDateToDateTime(QDate()), 0);
    EXPECT_FALSE(DateTimeToQDateTime(std::numeric_limits<double>::quiet_NaN()).isValid());
    EXPECT_FALSE(DateTimeToQDateTime(-693594).isValid());
    EXPECT_FALSE(DateTimeToQDate(std::numeric_limits<double>::infinity()).isValid());
}

TEST(DateTimeClock, NowDateAndTimeAgree)
{
    // Before and After enclose the three clock readings, so Now has to lie between them however
    // slowly the test runs.
    const QDateTime Before = QDateTime::currentDateTime();
    const TDateTime N = Now();
    const TDateTime D = Date();
    const TDateTime T = Time();
    const QDateTime After = QDateTime::currentDateTime();
    EXPECT_GE(N, QDateTimeToDateTime(Before));
    EXPECT_LE(N, QDateTimeToDateTime(After));
    EXPECT_EQ(D, std::floor(D));
    EXPECT_GE(T, 0);
    EXPECT_LT(T, 1);
    // If midnight passed between the readings, Date and Time may belong to different days and the
    // comparison would mean nothing. Otherwise the separate readings may be up to two seconds
    // apart.
    if (Before.date() == After.date()) {
        EXPECT_EQ(D, QDateToDateTime(Before.date()));
        EXPECT_NEAR(D + T, N, 2.0 / SecsPerDay);
    }
}
