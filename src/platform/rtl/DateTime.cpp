#include "DateTime.h"

#include "Errors.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Day number of 1 January 0001 (the first encodable date) and the Julian day of the epoch.
constexpr qint64 FirstDay = -693593;
constexpr qint64 EpochJulianDay = 2415019;
// Days from 1 January 1970 back to 30 December 1899.
constexpr qint64 EpochFromUnix = 25569;
// Beyond this many days the milliseconds no longer fit a 64-bit count.
constexpr double MaxSplitDays = 1e11;

// Proleptic Gregorian day count relative to 1 January 1970, valid for any year (400-year eras).
qint64 DaysFromCivil(qint64 Y, int M, int D)
{
    Y -= M <= 2 ? 1 : 0;
    const qint64 Era = (Y >= 0 ? Y : Y - 399) / 400;
    const qint64 YearOfEra = Y - Era * 400;
    const qint64 DayOfYear = (153 * (M > 2 ? M - 3 : M + 9) + 2) / 5 + D - 1;
    const qint64 DayOfEra = YearOfEra * 365 + YearOfEra / 4 - YearOfEra / 100 + DayOfYear;
    return Era * 146097 + DayOfEra - 719468;
}

void CivilFromDays(qint64 Z, int& Y, int& M, int& D)
{
    Z += 719468;
    const qint64 Era = (Z >= 0 ? Z : Z - 146096) / 146097;
    const qint64 DayOfEra = Z - Era * 146097;
    const qint64 YearOfEra =
        (DayOfEra - DayOfEra / 1460 + DayOfEra / 36524 - DayOfEra / 146096) / 365;
    const qint64 DayOfYear = DayOfEra - (365 * YearOfEra + YearOfEra / 4 - YearOfEra / 100);
    const qint64 MP = (5 * DayOfYear + 2) / 153;
    D = int(DayOfYear - (153 * MP + 2) / 5 + 1);
    M = int(MP < 10 ? MP + 3 : MP - 9);
    Y = int(YearOfEra + Era * 400 + (M <= 2 ? 1 : 0));
}

// The signed day (truncated toward zero) and the rounded millisecond of the day. The whole value
// is rounded at once, so 23:59:59.9996 carries into the next day and, for negative values, the
// carry goes away from zero. Ties go to even, as the processor's default rounding does.
bool SplitDateTime(TDateTime Value, qint64& Day, int& MSec)
{
    if (!std::isfinite(Value) || std::fabs(Value) > MaxSplitDays)
        return false;
    const qint64 Total = std::llrint(Value * MSecsPerDay);
    Day = Total / MSecsPerDay;
    MSec = int(std::llabs(Total) % MSecsPerDay);
    return true;
}

TDateTime FromDayAndMSec(qint64 Day, int MSec)
{
    return ComposeDateTime(double(Day), double(MSec) / MSecsPerDay);
}

// Position on a continuous millisecond time line, so that arithmetic across the epoch works:
// -1.25 (29 December 06:00) lies 18 hours before 0.0.
bool ToTimeLine(TDateTime Value, qint64& MSecs)
{
    qint64 Day;
    int MSec;
    if (!SplitDateTime(Value, Day, MSec))
        return false;
    MSecs = Day * MSecsPerDay + MSec;
    return true;
}

TDateTime FromTimeLine(qint64 MSecs)
{
    qint64 Day = MSecs / MSecsPerDay;
    qint64 Rest = MSecs % MSecsPerDay;
    if (Rest < 0) {
        --Day;
        Rest += MSecsPerDay;
    }
    return FromDayAndMSec(Day, int(Rest));
}

TDateTime IncMSecs(TDateTime Value, qint64 Delta)
{
    qint64 MSecs;
    if (!ToTimeLine(Value, MSecs))
        return Value;
    return FromTimeLine(MSecs + Delta);
}

} // namespace

bool IsLeapYear(int Year)
{
    return (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
}

int DaysInAMonth(int Year, int Month)
{
    static constexpr int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (Month < 1 || Month > 12)
        return 0;
    return Month == 2 && IsLeapYear(Year) ? 29 : Days[Month - 1];
}

bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Date)
{
    if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1
        || Day > DaysInAMonth(Year, Month))
        return false;
    Date = double(DaysFromCivil(Year, Month, Day) + EpochFromUnix);
    return true;
}

bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Time)
{
    if (Hour < 0 || Hour >= HoursPerDay || Min < 0 || Min >= MinsPerHour || Sec < 0
        || Sec >= SecsPerMin || MSec < 0 || MSec >= MSecsPerSec)
        return false;
    Time = double(((Hour * MinsPerHour + Min) * SecsPerMin + Sec) * MSecsPerSec + MSec)
           / MSecsPerDay;
    return true;
}

TDateTime EncodeDate(int Year, int Month, int Day)
{
    TDateTime Result;
    if (!TryEncodeDate(Year, Month, Day, Result))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return Result;
}

TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec)
{
    TDateTime Result;
    if (!TryEncodeTime(Hour, Min, Sec, MSec, Result))
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    return Result;
}

TDateTime ComposeDateTime(TDateTime Date, TDateTime Time)
{
    return Date < 0 ? Date - Time : Date + Time;
}

void DecodeDate(TDateTime DateTime, int& Year, int& Month, int& Day)
{
    qint64 DayNo;
    int MSec;
    if (!SplitDateTime(DateTime, DayNo, MSec) || DayNo < FirstDay) {
        Year = Month = Day = 0;
        return;
    }
    CivilFromDays(DayNo - EpochFromUnix, Year, Month, Day);
}

void DecodeTime(TDateTime DateTime, int& Hour, int& Min, int& Sec, int& MSec)
{
    qint64 DayNo;
    int MSecOfDay;
    if (!SplitDateTime(DateTime, DayNo, MSecOfDay)) {
        Hour = Min = Sec = MSec = 0;
        return;
    }
    MSec = MSecOfDay % MSecsPerSec;
    MSecOfDay /= MSecsPerSec;
    Sec = MSecOfDay % SecsPerMin;
    MSecOfDay /= SecsPerMin;
    Min = MSecOfDay % MinsPerHour;
    Hour = MSecOfDay / MinsPerHour;
}

void DecodeDateTime(TDateTime DateTime, int& Year, int& Month, int& Day, int& Hour, int& Min,
                    int& Sec, int& MSec)
{
    DecodeDate(DateTime, Year, Month, Day);
    DecodeTime(DateTime, Hour, Min, Sec, MSec);
}

TDateTime Now()
{
    return QDateTimeToDateTime(QDateTime::currentDateTime());
}

TDateTime Date()
{
    return QDateToDateTime(QDate::currentDate());
}

TDateTime Time()
{
    return double(QTime::currentTime().msecsSinceStartOfDay()) / MSecsPerDay;
}

TDateTime DateOf(TDateTime Value)
{
    qint64 Day;
    int MSec;
    if (!SplitDateTime(Value, Day, MSec))
        return Value;
    return double(Day);
}

TDateTime TimeOf(TDateTime Value)
{
    qint64 Day;
    int MSec;
    if (!SplitDateTime(Value, Day, MSec))
        return 0;
    return double(MSec) / MSecsPerDay;
}

TDateTime IncDay(TDateTime Value, int NumberOfDays)
{
    // Plain addition keeps every bit of the value; only a result on the other side of the epoch
    // needs the date and the time of day handled apart.
    const TDateTime Sum = Value + NumberOfDays;
    if (Value >= 0 && Sum >= 0)
        return Sum;
    qint64 Day;
    int MSec;
    if (!SplitDateTime(Value, Day, MSec))
        return Sum;
    return FromDayAndMSec(Day + NumberOfDays, MSec);
}

TDateTime IncMonth(TDateTime Value, int NumberOfMonths)
{
    qint64 Day;
    int MSec;
    int Y = 0, M = 0, D = 0;
    if (SplitDateTime(Value, Day, MSec) && Day >= FirstDay)
        CivilFromDays(Day - EpochFromUnix, Y, M, D);
    else
        MSec = 0;
    // Month arithmetic on a zero-based month count; floor division handles negative steps.
    qint64 Months = qint64(Y) * 12 + (M - 1) + NumberOfMonths;
    qint64 NewY = Months >= 0 ? Months / 12 : (Months - 11) / 12;
    const int NewM = int(Months - NewY * 12) + 1;
    if (NewY < 1 || NewY > 9999)
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    const int NewD = std::min(D, DaysInAMonth(int(NewY), NewM));
    const TDateTime NewDate = EncodeDate(int(NewY), NewM, NewD);
    return ComposeDateTime(NewDate, double(MSec) / MSecsPerDay);
}

TDateTime IncYear(TDateTime Value, int NumberOfYears)
{
    return IncMonth(Value, NumberOfYears * 12);
}

TDateTime IncHour(TDateTime Value, qint64 NumberOfHours)
{
    return IncMSecs(Value, NumberOfHours * MinsPerHour * SecsPerMin * MSecsPerSec);
}

TDateTime IncMinute(TDateTime Value, qint64 NumberOfMinutes)
{
    return IncMSecs(Value, NumberOfMinutes * SecsPerMin * MSecsPerSec);
}

TDateTime IncSecond(TDateTime Value, qint64 NumberOfSeconds)
{
    return IncMSecs(Value, NumberOfSeconds * MSecsPerSec);
}

TDateTime IncMilliSecond(TDateTime Value, qint64 NumberOfMilliSeconds)
{
    return IncMSecs(Value, NumberOfMilliSeconds);
}

int DayOfWeek(TDateTime DateTime)
{
    qint64 Day;
    int MSec;
    if (!SplitDateTime(DateTime, Day, MSec))
        return 0;
    // Day 0 (30 December 1899) was a Saturday.
    return int(((Day + 6) % 7 + 7) % 7) + 1;
}

QDateTime DateTimeToQDateTime(TDateTime DateTime)
{
    qint64 Day;
    int MSec;
    if (!SplitDateTime(DateTime, Day, MSec) || Day < FirstDay)
        return QDateTime();
    return QDateTime(QDate::fromJulianDay(Day + EpochJulianDay),
                     QTime::fromMSecsSinceStartOfDay(MSec));
}

TDateTime QDateTimeToDateTime(const QDateTime& Value)
{
    // The wall-clock fields as the value holds them: no conversion between zones.
    if (!Value.isValid())
        return 0;
    return FromDayAndMSec(Value.date().toJulianDay() - EpochJulianDay,
                          Value.time().msecsSinceStartOfDay());
}

QDate DateTimeToQDate(TDateTime DateTime)
{
    qint64 Day;
    int MSec;
    if (!SplitDateTime(DateTime, Day, MSec) || Day < FirstDay)
        return QDate();
    return QDate::fromJulianDay(Day + EpochJulianDay);
}

TDateTime QDateToDateTime(const QDate& Value)
{
    if (!Value.isValid())
        return 0;
    return double(Value.toJulianDay() - EpochJulianDay);
}
