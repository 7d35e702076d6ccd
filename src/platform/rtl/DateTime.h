#pragma once
// Date-time values as the stored data and the rest of the program know them: a double counting
// days since 30 December 1899, the fraction being the time of day.
//
// Values before the epoch follow the classic arithmetic rather than a continuous time line: the
// date is the integer part truncated toward zero and the time of day is the absolute fraction,
// so -1.25 is 29 December 1899 06:00 and -0.5 is 30 December 1899 12:00. Decoding rounds to the
// nearest millisecond; a time that rounds up to 24:00 carries into the next day (away from zero
// for negative days).

#include <QtGlobal>

class QDate;
class QDateTime;

using TDateTime = double;

constexpr int HoursPerDay = 24;
constexpr int MinsPerHour = 60;
constexpr int SecsPerMin = 60;
constexpr int MSecsPerSec = 1000;
constexpr int MinsPerDay = HoursPerDay * MinsPerHour;
constexpr int SecsPerDay = MinsPerDay * SecsPerMin;
constexpr int MSecsPerDay = SecsPerDay * MSecsPerSec;

bool IsLeapYear(int Year);
// Days of the month; 0 for a month outside 1..12.
int DaysInAMonth(int Year, int Month);

// Years 1..9999. The Try forms leave Date/Time untouched on failure.
bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Date);
bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Time);
// Raise EConvertError("Invalid argument to date encode" / "... time encode").
TDateTime EncodeDate(int Year, int Month, int Day);
TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec);
// Date plus time of day, honouring the negative-value rule: Date - Time when Date < 0.
TDateTime ComposeDateTime(TDateTime Date, TDateTime Time);

// A value before 1 January 0001 (or not a number) decodes to year, month and day 0.
void DecodeDate(TDateTime DateTime, int& Year, int& Month, int& Day);
void DecodeTime(TDateTime DateTime, int& Hour, int& Min, int& Sec, int& MSec);
void DecodeDateTime(TDateTime DateTime, int& Year, int& Month, int& Day, int& Hour, int& Min,
                    int& Sec, int& MSec);

TDateTime Now();
TDateTime Date();
TDateTime Time();

// The calendar date at midnight and the time of day (always 0 <= TimeOf < 1), both after the
// millisecond rounding of decoding.
TDateTime DateOf(TDateTime Value);
TDateTime TimeOf(TDateTime Value);

// Calendar steps that keep the time of day. IncMonth and IncYear clamp the day to the last day
// of the target month (31 January + 1 month = 28/29 February).
TDateTime IncDay(TDateTime Value, int NumberOfDays = 1);
TDateTime IncMonth(TDateTime Value, int NumberOfMonths = 1);
TDateTime IncYear(TDateTime Value, int NumberOfYears = 1);
// Moves along the time line by whole units, across midnight and across the epoch.
TDateTime IncHour(TDateTime Value, qint64 NumberOfHours = 1);
TDateTime IncMinute(TDateTime Value, qint64 NumberOfMinutes = 1);
TDateTime IncSecond(TDateTime Value, qint64 NumberOfSeconds = 1);
TDateTime IncMilliSecond(TDateTime Value, qint64 NumberOfMilliSeconds = 1);

// Sunday = 1 .. Saturday = 7.
int DayOfWeek(TDateTime DateTime);

// Local wall-clock time both ways, no zone conversion. A value that cannot be decoded gives an
// invalid QDateTime / QDate; an invalid QDateTime / QDate gives 0.
QDateTime DateTimeToQDateTime(TDateTime DateTime);
TDateTime QDateTimeToDateTime(const QDateTime& Value);
QDate DateTimeToQDate(TDateTime DateTime);
TDateTime QDateToDateTime(const QDate& Value);
