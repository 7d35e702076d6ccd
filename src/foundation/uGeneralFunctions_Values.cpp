// Values, numbers and dates: number texts with the session's separators, lenient conversions,
// rounding, serial numbers and time stamps, date texts per database type and fixed words.

#include "uGeneralFunctions.h"
#include "uStoredDates.h"

#include "DateTime.h"
#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "uDbKind.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>

#include <optional>

namespace {

// Powers of ten are taken in single precision and widened, so the rounding helpers give the
// same digits as the values already stored by earlier versions of the program.
double SinglePower10(int Exponent)
{
    return double(std::pow(10.0f, float(Exponent)));
}

bool IsBlankOrControl(QChar C)
{
    return C.unicode() <= 32;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Number text

QString TGeneralFunctions::InsertCommas(const QString& Value) const
{
    QString S = RemoveCommas(Trim(Value));
    QString Sign;
    if (S.startsWith(u'-')) {
        Sign = QStringLiteral("-");
        S.remove(0, 1);
    }
    int p = Pos(LocDecimalSeparator, S);
    if (p == 0)
        p = int(S.size()) + 1;
    if (p < 5)
        return Sign + S;

    // The last three integer digits always form one group; the ones in front of them go in
    // threes for millions, in twos for the lakh grouping.
    QString Result = Copy(S, p - 3);
    QString Head = Copy(S, 1, p - 4);
    const int GroupLen = Millions ? 3 : 2;
    while (!Head.isEmpty()) {
        const int Take = std::min<int>(GroupLen, int(Head.size()));
        Result = Head.right(Take) + LocThousandSeparator + Result;
        Head.chop(Take);
    }
    return Sign + Result;
}

QString TGeneralFunctions::InsertSeparator(const QString& S) const
{
    return InsertCommas(S);
}

QString TGeneralFunctions::FormatValue(const QString& value, int Declen) const
{
    if (value.isEmpty())
        return QString();
    // A negative width would cut into the integer digits; it means "no decimals" as 0 does.
    if (Declen <= 0)
        return value;
    const int p = Pos(LocDecimalSeparator, value);
    if (p > 0)
        return Copy(value + QStringLiteral("00000"), 1, p + Declen);
    return value + LocDecimalSeparator + StringOfChar(u'0', Declen);
}

int TGeneralFunctions::strtointz(const QString& s) const
{
    if (Trim(s).isEmpty())
        return 0;
    int Value = 0;
    if (!TryStrToInt(RemoveCommas(s), Value))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(s));
    return Value;
}

double TGeneralFunctions::strtofloatz(const QString& s) const
{
    if (Trim(s).isEmpty())
        return 0;
    double Value = 0;
    if (!TryStrToFloat(RemoveCommas(s), Value, FormatSettings()))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(s));
    return Value;
}

TDateTime TGeneralFunctions::strtodtz(const QString& s) const
{
    if (Trim(s).isEmpty()) {
        // DummyDate is built as day, month and year around the session's date separator.
        const QStringList Parts = DummyDate.split(ShortDateFormat.DateSeparator);
        int Day = 0, Month = 0, Year = 0;
        if (Parts.size() == 3 && TryStrToInt(Parts[0], Day) && TryStrToInt(Parts[1], Month)
            && TryStrToInt(Parts[2], Year))
            return EncodeDate(Year, Month, Day);
        return EncodeDate(1900, 1, 1);
    }
    return StrToDateTime(s, FormatSettings());
}

bool TGeneralFunctions::Isnumeral(const QString& s) const
{
    for (QChar C : s)
        if (!numbers.contains(C))
            return false;
    return true;
}

QString TGeneralFunctions::IsEmptyValue(const QString& Value, const QString& DataType) const
{
    const QString T = Trim(Value);
    if (T.isEmpty() || LowerCase(T) == QLatin1String("null"))
        return QStringLiteral("T");
    if (LowerCase(DataType) == QLatin1String("d")) {
        // What a date field holds when nothing was typed into its mask.
        const QString Sep(ShortDateFormat.DateSeparator);
        if (Value == Sep + QStringLiteral("  ") + Sep)
            return QStringLiteral("T");
    }
    return QStringLiteral("F");
}

double TGeneralFunctions::GetNumericVerNo(const QString& verno) const
{
    const QStringList Parts = verno.split(u'.');
    QString Digits;
    for (int i = 0; i < 4; ++i)
        Digits += LeftPad(i < Parts.size() ? Parts[i] : QString(), 2, u'0');
    return StrToFloat(Digits, FormatSettings());
}

// ---------------------------------------------------------------------------------------------
// Rounding

namespace {

// Rounds on the decimals the number shows: k is the number of characters after the decimal
// separator of its shortest text, so num * 10^k is a whole number and 2.675 rounds up although
// its binary value lies just below. Ties go away from zero, for negative numbers as well: the
// magnitude is rounded and the sign put back.
double RoundOnShownDigits(double num, int d, int k)
{
    const bool Negative = num < 0;
    const double Magnitude = std::fabs(num);
    const double c = SinglePower10(k);
    const double e = SinglePower10(k - d);
    double x = Magnitude * c;
    // Times 10^k the shown digits form a whole number; the product may miss it by the binary
    // error of num (1.005 * 1000 gives 1004.9999999999999), which would drop a shown 5.
    const double Whole = std::nearbyint(x);
    if (std::fabs(x - Whole) <= x * 1e-12)
        x = Whole;
    const double r = x - std::trunc(x / e) * e;
    if (r >= e / 2)
        x += e - r;
    else
        x -= r;
    const double Result = x / c;
    return Negative ? -Result : Result;
}

int ShownDecimals(double num, const QString& DecimalSeparator)
{
    const QString S = Trim(FloatToStr(num, FormatSettings()));
    const int p = Pos(DecimalSeparator, S);
    if (p == 0)
        return int(S.size());
    return int(S.size()) - (p + int(DecimalSeparator.size()) - 1);
}

} // namespace

double TGeneralFunctions::RealRound(double num, int d) const
{
    if (num == 0)
        return 0;
    if (!std::isfinite(num))
        return num;
    int k = ShownDecimals(num, LocDecimalSeparator);
    // With fewer shown decimals than asked for, 10^(k - d) would be a fraction that single
    // precision cannot hold exactly and the result would drift; rounding at d itself is exact.
    if (d > k)
        k = d;
    return RoundOnShownDigits(num, d, k);
}

double TGeneralFunctions::PRound(double num, int d) const
{
    if (num == 0)
        return 0;
    if (!std::isfinite(num))
        return num;
    const int k = ShownDecimals(num, LocDecimalSeparator);
    if (d > k)
        return num;
    return RoundOnShownDigits(num, d, k);
}

double TGeneralFunctions::RoundEx(double AInput, int APlaces) const
{
    // nearbyint follows the processor's rounding mode: ties to the even neighbour.
    if (APlaces == 0)
        return std::nearbyint(AInput);
    if (APlaces > 0) {
        const double Factor = SinglePower10(APlaces);
        return std::nearbyint(AInput * Factor) / Factor;
    }
    const double Factor = SinglePower10(-APlaces);
    return std::nearbyint(AInput / Factor) * Factor;
}

// ---------------------------------------------------------------------------------------------
// Serial numbers and time stamps

QString TGeneralFunctions::GetNumber()
{
    GlobalSerialNo += 1;
    return LeftPad(QString::number(SesCount), 3, u'0')
           + LeftPad(FloatToStr(GlobalSerialNo, FormatSettings()), 5, u'0');
}

double TGeneralFunctions::GenerateNumber()
{
    return StrToFloat(GetNumber(), FormatSettings());
}

double TGeneralFunctions::Gen_id(const QString& TableName, int Incr)
{
    Q_UNUSED(TableName);
    Q_UNUSED(Incr);
    return GenerateNumber();
}

namespace {

QString TwoDigits(int N)
{
    return QStringLiteral("%1").arg(N, 2, 10, QLatin1Char('0'));
}

// The second's stamp "yyyymmddhhnnss" and the counter within that second, which NowString and
// NowStringWithPriority share.
QString StampAndCounter(TGeneralFunctions& gf)
{
    int Year, Month, Day, Hour, Min, Sec, MSec;
    DecodeDateTime(Now(), Year, Month, Day, Hour, Min, Sec, MSec);
    const QString Stamp = QString::number(Year) + TwoDigits(Month) + TwoDigits(Day) + TwoDigits(Hour)
                          + TwoDigits(Min) + TwoDigits(Sec);
    if (Stamp == gf.lastnowstring)
        ++gf.nownum;
    else
        gf.nownum = 1;
    gf.lastnowstring = Stamp;
    return Stamp + gf.LeftPad(QString::number(gf.nownum), 4, u'0');
}

} // namespace

QString TGeneralFunctions::NowString()
{
    const QString Head = StampAndCounter(*this);
    return Head + LeftPad(QString::number(SesCount), 4, u'0')
           + LeftPad(QString::number(SiteNo), LenMaxSiteNo, u'0');
}

QString TGeneralFunctions::NowStringWithPriority(const QString& sPriority)
{
    const QString Head = StampAndCounter(*this);
    return Head + LeftPad(QString::number(SesCount), 4, u'0') + LeftPad(sPriority, 3, u'0')
           + LeftPad(QString::number(SiteNo), LenMaxSiteNo, u'0');
}

// ---------------------------------------------------------------------------------------------
// Dates and database texts

QString TGeneralFunctions::ConvertToDBDateTime(const QString& dbtype, TDateTime Dt) const
{
    const TFormatSettings& FS = FormatSettings();
    // A value at midnight shows no time in its default text; with a short date format of up to
    // ten characters that text then fits in ten.
    const bool DateOnly = DateTimeToStr(Dt, FS).size() <= 10;
    // The text is stored in the definition tables' audit columns and sent into the servers' date
    // templates, and every reader of it (ReadStoredDateTime, other machines, the templates of
    // PostgreSQL and MariaDB) takes "/" and ":": the display's separators ("29.12.2026") would
    // make a stamp no reader takes back.
    const TFormatSettings Server = TFormatSettings::Invariant();
    switch (DbKindOfStored(dbtype)) {
    case TDbKind::MsSql:
        return FormatDateTime(DateOnly ? QStringLiteral("mm/dd/yyyy") : QStringLiteral("mm/dd/yyyy hh:nn:ss"),
                              Dt, Server);
    case TDbKind::MySql:
        return FormatDateTime(DateOnly ? QStringLiteral("yyyy-mm-dd") : QStringLiteral("yyyy-mm-dd hh:mm:ss"),
                              Dt, Server);
    case TDbKind::Oracle:
    case TDbKind::Postgre:
    case TDbKind::Access:
    case TDbKind::MariaDb:
    case TDbKind::Unknown:
        // These always carry the time.
        break;
    }
    return FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), Dt, Server);
}

bool ReadStoredDateTime(const QString& dbtype, const QString& stored, TDateTime& t)
{
    const QString text = stored.trimmed();
    if (text.isEmpty())
        return false;
    // Day first, as most servers write their stamps, unless the text comes from an MS SQL server,
    // which writes month first; never the locale's form: a day past the twelfth fails under a
    // month-first locale and an earlier one comes back with day and month swapped. A MySQL-family
    // session reads day-first stamps too: a definition exported from another server carries them.
    // Earlier builds wrote the date with the display's separator ("29.12.2026 19:37:32" under a
    // German display, "29-12-2026" under others), which a stamp they stored or exported keeps.
    QStringList forms;
    const QString first = DbKindOfStored(dbtype) == TDbKind::MsSql ? QStringLiteral("MM/dd/yyyy")
                                                                    : QStringLiteral("dd/MM/yyyy");
    for (const QChar separator : {u'/', u'.', u'-'}) {
        const QString date = QString(first).replace(u'/', separator);
        forms << date + QStringLiteral(" HH:mm:ss");
        if (separator == u'.')
            forms << date + QStringLiteral(" HH.mm.ss");
        forms << date;
    }
    // Year first, as a MySQL-family server writes and gives its dates, with or without the time.
    forms << QStringLiteral("yyyy-MM-dd HH:mm:ss") << QStringLiteral("yyyy-MM-ddTHH:mm:ss")
          << QStringLiteral("yyyy-MM-dd HH:mm") << QStringLiteral("yyyy-MM-dd");
    for (const QString& f : forms) {
        const QString part = f.size() < text.size() && f.startsWith(QLatin1String("yyyy")) ? text.left(f.size()) : text;
        const QDateTime q = QDateTime::fromString(part, f);
        if (q.isValid()) {
            t = QDateTimeToDateTime(q);
            return true;
        }
    }
    return false;
}

QString StoredDateTimeToShow(const TGeneralFunctions& gf, const QString& dbtype, const QString& stored)
{
    if (stored.trimmed().isEmpty())
        return QString();
    TDateTime t;
    return ReadStoredDateTime(dbtype, stored, t) ? DateTimeToStr(t, gf.ShortDateFormat) : stored;
}

QString TGeneralFunctions::ConvertDateTime(const QString& dbtype, TDateTime Dt) const
{
    const TFormatSettings& FS = FormatSettings();
    switch (DbKindOfStored(dbtype)) {
    case TDbKind::Oracle:
        return QStringLiteral("to_date(") + QuotedStr(DateTimeToStr(Dt, FS))
               + QStringLiteral(",'dd-mm-yyyy hh24:mi:ss')");
    case TDbKind::MsSql: {
        const QString T = QuotedStr(DateTimeToStr(Dt, FS));
        return QStringLiteral("(CONVERT(VARCHAR(23), ") + T + QStringLiteral(", 103) + ' ' + CONVERT(VARCHAR(23),")
               + T + QStringLiteral(", 108))");
    }
    case TDbKind::MySql:
        return QuotedStr(FormatDateTime(QStringLiteral("yyyy/MM/dd hh:nn:ss"), Dt, FS));
    case TDbKind::MariaDb:
    case TDbKind::Postgre:
    case TDbKind::Access:
    case TDbKind::Unknown:
        break;
    }
    return QuotedStr(FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), Dt, FS));
}

QString TGeneralFunctions::SQLTrimLower(const QString& dbtype) const
{
    if (DbKindOfStored(dbtype) == TDbKind::Access)
        return QStringLiteral("LCase(Trim(");
    return QStringLiteral("Lower(Trim(");
}

QString TGeneralFunctions::ToShortDateFormat(const QString& dbtype, const QString& MyDate) const
{
    // Which of the three parts of the text is the day, the month and the year.
    int DayIdx = 0, MonIdx = 0, YearIdx = 0;
    switch (DbKindOfStored(dbtype)) {
    case TDbKind::Oracle:
    case TDbKind::Postgre:
        DayIdx = 0; MonIdx = 1; YearIdx = 2;
        break;
    case TDbKind::MsSql:
        MonIdx = 0; DayIdx = 1; YearIdx = 2;
        break;
    case TDbKind::MySql:
        YearIdx = 0; MonIdx = 1; DayIdx = 2;
        break;
    case TDbKind::MariaDb:
    case TDbKind::Access:
    case TDbKind::Unknown:
        return QString();
    }

    int Values[3] = {0, 0, 0};
    auto Convert = [&](int Idx, const QString& Part) {
        int N = 0;
        if (TryStrToInt(Part, N)) {
            Values[Idx] = N;
            return;
        }
        if (Idx != MonIdx) {
            Values[Idx] = StrToInt(Part); // raises the conversion error
            return;
        }
        // Oracle and others may return the month as its short name.
        for (int m = 0; m < 12; ++m)
            if (Part == ShortDateFormat.ShortMonthNames[m]) {
                Values[Idx] = m + 1;
                return;
            }
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    };

    int Idx = 0;
    QString Part;
    bool Done = false;
    for (QChar C : MyDate) {
        if (C == u'-' || C == u'.' || C == u'/') {
            Convert(Idx, Part);
            Part.clear();
            if (++Idx == 3) {
                Done = true;
                break;
            }
        } else {
            Part += C;
        }
    }
    if (!Done && !Part.isEmpty())
        Convert(2, Part);

    return FormatDateTime(ShortDateFormat.ShortDateFormat,
                          EncodeDate(Values[YearIdx], Values[MonIdx], Values[DayIdx]), ShortDateFormat);
}

QString TGeneralFunctions::GetFormatedDate(const QString& dtStr) const
{
    const int Year = StrToInt(Copy(dtStr, 1, 4));
    const int Month = StrToInt(Copy(dtStr, 5, 2));
    const int Day = StrToInt(Copy(dtStr, 7, 2));
    return DateTimeToStr(EncodeDate(Year, Month, Day), FormatSettings());
}

QString TGeneralFunctions::FillDateParts(const QString& S, QChar Sep) const
{
    if (S.isEmpty())
        return QString();
    QString Text = S;
    if (!Text.endsWith(Sep))
        Text += Sep;

    QString Result, Part;
    for (QChar C : Text) {
        if (numbers.contains(C)) {
            Part += C;
            continue;
        }
        if (IsBlankOrControl(C))
            continue;
        // The separator, a letter or any other mark closes the part typed so far.
        const int Len = int(Part.size());
        QString Written;
        if (Len == 0)
            Written = StringOfChar(u'X', DayLen);
        else if (Len < DayLen)
            Written = LeftPad(Part, DayLen, u'0');
        else if (Len > DayLen && Len < DayLen + MonLen)
            Written = LeftPad(Part, YearLen, u'0');
        else
            Written = Part;
        Result += Sep + Written;
        Part.clear();
    }
    return Result.mid(1);
}

TDateTime TGeneralFunctions::GetAutoFilledDate(const QString& ADate)
{
    TDateTime Typed;
    if (TryStrToDate(ADate, Typed, FormatSettings()))
        return Typed;

    const QChar Sep = ShortDateFormat.DateSeparator;
    // A locale's pattern writes "/" for the date separator; take either as the cut.
    QStringList FormatParts;
    {
        QString Current;
        for (QChar C : LowerCase(ShortDateFormat.ShortDateFormat)) {
            if (C == Sep || C == u'/') {
                FormatParts << Current;
                Current.clear();
            } else {
                Current += C;
            }
        }
        FormatParts << Current;
    }
    DayLen = FormatParts.size() > 0 ? int(FormatParts[0].size()) : 0;
    MonLen = FormatParts.size() > 1 ? int(FormatParts[1].size()) : 0;
    YearLen = FormatParts.size() > 2 ? int(FormatParts[2].size()) : 0;

    const QStringList Parts = FillDateParts(ADate, Sep).split(Sep);
    int ThisYear, ThisMonth, Today;
    DecodeDate(Date(), ThisYear, ThisMonth, Today);

    QString YearPart = Parts.size() > 2 ? Parts[2] : QString();
    if (YearPart.size() == 2 && YearLen == 4)
        YearPart = QString::number(ThisYear).left(2) + YearPart;

    int Day, Month, Year;
    if (!TryStrToInt(Parts.value(0), Day))
        Day = Today;
    if (!TryStrToInt(Parts.value(1), Month))
        Month = ThisMonth;
    if (!TryStrToInt(YearPart, Year))
        Year = ThisYear;

    if (Month > 12)
        Month = ThisMonth;
    if (Day > DaysInAMonth(Year, Month))
        Day = Today;
    return EncodeDate(Year, Month, Day);
}

QString TGeneralFunctions::GetDayOf(TDateTime DT) const
{
    static const char* const Names[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    return QString::fromLatin1(Names[DayOfWeek(DT) - 1]);
}

int TGeneralFunctions::GetTimeZoneBias() const
{
    // The offset in force now, daylight saving included: the sum the operating system gives
    // as bias plus standard or daylight bias.
    const std::time_t T = std::time(nullptr);
    std::tm Local{};
    errno = 0;
    if (T == std::time_t(-1) || localtime_r(&T, &Local) == nullptr) {
        const int Code = errno;
        throw EQvError(QStringLiteral("System Error.  Code: %1.\n%2")
                           .arg(Code)
                           .arg(QString::fromLocal8Bit(std::strerror(Code))));
    }
    return int(-Local.tm_gmtoff / 60);
}

TDateTime TGeneralFunctions::LocaleToGMT(TDateTime Value) const
{
    return Value + GetTimeZoneBias() / 1440.0;
}

TDateTime TGeneralFunctions::GMTToLocale(TDateTime Value) const
{
    return Value - GetTimeZoneBias() / 1440.0;
}

namespace {
// The process-wide settings as they were before an application's digit-group separator replaced
// them: the next session without one gets them back, so one application's display setting does
// not carry over into another opened later in the same process.
std::optional<TFormatSettings>& SettingsBeforeSeparator()
{
    static std::optional<TFormatSettings> kept;
    return kept;
}
} // namespace

void TGeneralFunctions::QvpGetLocaleInfo()
{
    // The locale the program runs under: the system's, unless the host chose another default.
    const QLocale Locale;
    LocDecimalSeparator = Locale.decimalPoint().left(1);
    LocThousandSeparator = Locale.groupSeparator().left(1);

    std::optional<TFormatSettings>& before = SettingsBeforeSeparator();
    if (!CurrencySeparator.isEmpty() && CurrencySeparator != LocThousandSeparator) {
        LocThousandSeparator = CurrencySeparator;
        LocDecimalSeparator = CurrencySeparator == QLatin1String(".") ? QStringLiteral(",") : QStringLiteral(".");
        TFormatSettings FS = TFormatSettings::FromLocale(Locale);
        FS.ThousandSeparator = CurrencySeparator.at(0);
        FS.DecimalSeparator = LocDecimalSeparator.at(0);
        if (!before)
            before = FormatSettings();
        FormatSettings() = FS;
    } else if (before) {
        FormatSettings() = *before;
        before.reset();
    }
}

// ---------------------------------------------------------------------------------------------
// Fixed words

QString TGeneralFunctions::GetDataType(TFieldType fldDataType) const
{
    switch (fldDataType) {
    case ftString: case ftFixedChar: case ftWideString:
        return QStringLiteral("Character");
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD:
    case ftBytes: case ftVarBytes: case ftAutoInc: case ftLargeint: case ftFMTBcd:
        return QStringLiteral("Numeric");
    case ftDate: case ftTime: case ftDateTime: case ftTimeStamp:
        return QStringLiteral("Date");
    case ftMemo: case ftFmtMemo: case ftOraClob: case ftWideMemo:
        return QStringLiteral("Text");
    case ftBlob: case ftGraphic: case ftOraBlob:
        return QStringLiteral("Image");
    case ftUnknown: case ftParadoxOle: case ftDBaseOle: case ftTypedBinary: case ftCursor: case ftADT:
    case ftArray: case ftReference: case ftDataSet: case ftVariant: case ftInterface: case ftIDispatch:
    case ftGuid:
        return QStringLiteral("Unknown");
    default:
        return QString();
    }
}

QString TGeneralFunctions::GetWFString(int stint) const
{
    switch (stint) {
    case 0: return QStringLiteral("Created");
    case 1: return QStringLiteral("Approved");
    case 2: return QStringLiteral("Review");
    case 3: return QStringLiteral("Return");
    case 4: return QStringLiteral("Approve");
    case 5: return QStringLiteral("Rejected");
    case 9: return QStringLiteral("Orphan");
    default: return QString();
    }
}

int TGeneralFunctions::GetWFInt(const QString& stat) const
{
    static const struct {
        const char* Word;
        int State;
    } Words[] = {{"created", 0}, {"approved", 1}, {"review", 2}, {"return", 3},
                 {"approve", 4}, {"rejected", 5}, {"reject", 5}, {"orphan", 9}};
    const QString S = LowerCase(stat);
    for (const auto& W : Words)
        if (S == QLatin1String(W.Word))
            return W.State;
    return -2;
}

quint8 TGeneralFunctions::getcharacterset(const QString& s) const
{
    // "vietnamese" maps to 0 on purpose: stored settings rely on it.
    static const struct {
        const char* Name;
        quint8 CharSet;
    } Sets[] = {{"ansi", 0},       {"default", 1},      {"symbol", 2},    {"mac", 77},
                {"shiftjis", 128}, {"hangeul", 129},    {"johab", 130},   {"gb2312", 134},
                {"chinesebig5", 136}, {"greek", 161},   {"turkish", 162}, {"vietnamese", 0},
                {"hebrew", 177},   {"arabic", 178},     {"baltic", 186},  {"russian", 204},
                {"thai", 222},     {"easteurope", 238}, {"oem", 255}};
    const QString S = LowerCase(s);
    for (const auto& Set : Sets)
        if (S == QLatin1String(Set.Name))
            return Set.CharSet;
    return 0;
}

QString TGeneralFunctions::Bool2Str(bool f) const
{
    return f ? QStringLiteral("t") : QStringLiteral("f");
}

bool TGeneralFunctions::Str2Bool(const QString& s) const
{
    return LowerCase(s) == QLatin1String("t");
}
