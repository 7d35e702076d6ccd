#pragma once
// Number and date texts: the one place where values become text and text becomes values.
//
// Every conversion reads a format record: the process-wide one (FormatSettings(), taken from the
// user's locale when the program starts) unless the caller passes its own, as a session does with
// the copy it keeps.

#include "DateTime.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QVariant>

#include <type_traits>

class QLocale;

struct TFormatSettings {
    QChar DateSeparator = u'/';
    QChar TimeSeparator = u':';
    QChar DecimalSeparator = u'.';
    // QChar() switches thousands grouping off.
    QChar ThousandSeparator = u',';
    QString ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    QString LongDateFormat = QStringLiteral("dd mmmm yyyy");
    QString ShortTimeFormat = QStringLiteral("hh:nn");
    QString LongTimeFormat = QStringLiteral("hh:nn:ss");
    QString TimeAMString = QStringLiteral("AM");
    QString TimePMString = QStringLiteral("PM");
    QString CurrencyString = QStringLiteral("$");
    // Placement of the currency string: CurrencyFormat 0..3 for positive amounts ("$1", "1$",
    // "$ 1", "1 $"), NegCurrFormat 0..15 for negative ones ("($1)", "-$1", "$-1", ...).
    int CurrencyFormat = 0;
    int NegCurrFormat = 0;
    int CurrencyDecimals = 2;
    // A two-digit year read from a text falls within the Window years before the current year
    // and the (100 - Window) years after it; 0 puts it in the current century.
    int TwoDigitYearCenturyWindow = 50;
    QString ShortMonthNames[12] = {
        QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"), QStringLiteral("Apr"),
        QStringLiteral("May"), QStringLiteral("Jun"), QStringLiteral("Jul"), QStringLiteral("Aug"),
        QStringLiteral("Sep"), QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
    QString LongMonthNames[12] = {
        QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),
        QStringLiteral("April"),   QStringLiteral("May"),      QStringLiteral("June"),
        QStringLiteral("July"),    QStringLiteral("August"),   QStringLiteral("September"),
        QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December")};
    // Index 0 is Sunday.
    QString ShortDayNames[7] = {QStringLiteral("Sun"), QStringLiteral("Mon"), QStringLiteral("Tue"),
                                QStringLiteral("Wed"), QStringLiteral("Thu"), QStringLiteral("Fri"),
                                QStringLiteral("Sat")};
    QString LongDayNames[7] = {QStringLiteral("Sunday"),   QStringLiteral("Monday"),
                               QStringLiteral("Tuesday"),  QStringLiteral("Wednesday"),
                               QStringLiteral("Thursday"), QStringLiteral("Friday"),
                               QStringLiteral("Saturday")};

    // The defaults above: '.' decimals, ',' thousands, dd/mm/yyyy, English names.
    static TFormatSettings Invariant();
    // Separators, date and time formats (rewritten in the pattern letters of FormatDateTime),
    // month and day names, AM/PM texts and currency placement of the locale. What StrToDateTime
    // reads back is digits only: the short date (NumericShortDateFormat) and the times (hours,
    // minutes and the locale's seconds with the time separator, the AM/PM mark last when the
    // locale shows one); the names and the locale's other words stay with the long date.
    static TFormatSettings FromLocale(const QLocale& Locale);
};

// The short date format of a record for a Qt date pattern: day, month and year as digits in the
// pattern's order, joined by '/' (the date separator), the year with four digits ("M/d/yy" gives
// "m/d/yyyy"). A month name gives two-digit day and month ("d MMM yyyy" gives "dd/mm/yyyy");
// a pattern without day, month and year gives "dd/mm/yyyy". Separator receives the pattern's
// first mark between its first two fields, '/' when it has none.
QString NumericShortDateFormat(const QString& Pattern, QChar& Separator);

// The process-wide record; Invariant() until the program initialises it from the locale.
TFormatSettings& FormatSettings();
void InitFormatSettingsFromLocale();
void InitFormatSettingsFromLocale(const QLocale& Locale);
// Puts the C library's number conversions back to "C" after Qt's application object has set the
// process locale from the environment: the libraries that write and read files for other
// programs (the workbook writer's printf, pugixml's strtod) then use "." under every locale.
// Called once, right after the application object is made and before any thread starts; the
// display's settings read Qt's locale, which this leaves as it is.
void KeepCNumbersInTheCLibrary();

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// Shortest text with at most 15 significant digits; exponent form ("1E15", "1.5E-7") outside
// 1E-5 .. 1E15. A value whose shortest text has more digits is rounded once, from its binary
// value, to 15 (9015126.659924785 is 9015126.6599247846... and gives 9015126.65992478). NaN and
// infinities give "NAN", "INF", "-INF".
QString FloatToStr(double Value, const TFormatSettings& AFormatSettings = FormatSettings());
// Precision: significant digits (1..18). Digits: minimum exponent digits for ffGeneral and
// ffExponent (0..4), decimals for ffFixed, ffNumber and ffCurrency (0..18). ffGeneral and
// ffExponent round as FloatToStr does; the decimals of the other forms are rounded on the
// shortest text (1.005 with two decimals is 1.01).
QString FloatToStrF(double Value, TFloatFormat FloatFormat, int Precision, int Digits,
                    const TFormatSettings& AFormatSettings = FormatSettings());
// FloatToStrF(Value, ffFixed, 15, Digits), with two facts about Value that spare a caller the
// reading back of texts. Shortest: FloatToStr(Value) reads back as Value (its shortest digits
// number 15 or fewer), so the fixed form made from that text is this one. Exact: this text reads
// back as a number equal to Value (no digit was rounded away; a zero reads back as +0). Both are
// false for NaN and infinities.
struct TFixedFacts {
    bool Shortest = false;
    bool Exact = false;
};
QString FixedFormOf(double Value, int Digits, TFixedFacts& Facts,
                    const TFormatSettings& AFormatSettings = FormatSettings());
// The number FloatToStr's text of a finite Value reads back as with the same settings
// (StrToFloat(FloatToStr(Value))), mostly made without the text: Value itself when its shortest
// digits number 15 or fewer, else the double nearest to it rounded to 15 significant digits
// (halves away from zero). A zero gives +0. Raises for NaN and infinities, as the text does.
double FloatTextValue(double Value, const TFormatSettings& AFormatSettings = FormatSettings());
// The significant digits of a finite, nonzero Value rounded once from its binary value to Count
// (1..18) digits, halves away from zero: |Value| is about 0.Digits * 10^Exponent. Digits needs
// room for Count characters and gets no trailing zeros; the result is their number.
int RoundedDigits(double Value, int Count, char* Digits, int& Exponent);
// Mask with '0', '#', '.', ',', E+/E-/e+/e-, quoted literals and up to three ';' sections.
QString FormatFloat(const QString& AFormat, double Value,
                    const TFormatSettings& AFormatSettings = FormatSettings());
// Currency amounts are fixed-point: a 64-bit count of ten-thousandths, so at most
// +-922337203685477.5807. A double becomes one as its binary value times 10000 rounded to the
// nearest integer, halves to even (0.00015, just below its text, is 1; 0.03125 is 312). False
// for NaN, infinities and amounts out of range.
bool TryFloatToCurr(double Value, qint64& Units);
// The double nearest to Units / 10000.
double CurrToFloat(qint64 Units);
// The amount as a currency value, back as a double. NaN raises EConvertError("Invalid floating
// point operation"), an infinity or an amount out of range EConvertError("Floating point
// overflow").
double RoundCurr(double Value);
// The currency value in plain digits, the settings' decimal separator and no trailing zeros
// ("1.5", "-0.0001", "100000000000000"); errors as RoundCurr.
QString CurrToStr(double Value, const TFormatSettings& AFormatSettings = FormatSettings());
// FormatFloat of the currency value; errors as RoundCurr.
QString FormatCurr(const QString& AFormat, double Value,
                   const TFormatSettings& AFormatSettings = FormatSettings());

// %[index:][-][width][.precision]type with the types d u x e f g n m s and %%; width and
// precision may be '*' (taken from the arguments). Called as Format("%d of %s", {3, name}).
// An argument of the wrong kind, a missing argument or a malformed specifier raises
// EConvertError("Format '<fmt>' invalid or incompatible with argument").
QString Format(const QString& AFormat, const QVariantList& Args,
               const TFormatSettings& AFormatSettings = FormatSettings());

// d dd ddd dddd ddddd dddddd, m mm mmm mmmm (minutes right after h/hh), yy yyyy, h hh, n nn,
// s ss, z zzz, am/pm a/p ampm, c, t tt, '/' and ':' (the settings' separators), quoted text.
// Letters are case-insensitive; an empty format means "c".
QString FormatDateTime(const QString& AFormat, TDateTime DateTime,
                       const TFormatSettings& AFormatSettings = FormatSettings());
QString DateToStr(TDateTime DateTime, const TFormatSettings& AFormatSettings = FormatSettings());
QString TimeToStr(TDateTime DateTime, const TFormatSettings& AFormatSettings = FormatSettings());
// Short date, then a blank and the long time unless the time of day is exactly midnight.
QString DateTimeToStr(TDateTime DateTime,
                      const TFormatSettings& AFormatSettings = FormatSettings());

// Blanks around, an optional sign, the settings' decimal separator and an optional exponent;
// no thousands separators. Failure: "'<s>' is not a valid floating point value".
bool TryStrToFloat(const QString& S, double& Value,
                   const TFormatSettings& AFormatSettings = FormatSettings());
double StrToFloat(const QString& S, const TFormatSettings& AFormatSettings = FormatSettings());
double StrToFloatDef(const QString& S, double Default,
                     const TFormatSettings& AFormatSettings = FormatSettings());
// StrToFloat made a currency value (TryFloatToCurr); an amount out of range fails as a text that
// is not a number does.
bool TryStrToCurr(const QString& S, double& Value,
                  const TFormatSettings& AFormatSettings = FormatSettings());
double StrToCurr(const QString& S, const TFormatSettings& AFormatSettings = FormatSettings());
double StrToCurrDef(const QString& S, double Default,
                    const TFormatSettings& AFormatSettings = FormatSettings());

// Leading blanks, a sign, decimal digits or hexadecimal after '$', 'x' or '0x' (which may fill
// all bits and so read as negative); nothing may follow. Failure: "'<s>' is not a valid integer
// value".
bool TryStrToInt(const QString& S, int& Value);
int StrToInt(const QString& S);
int StrToIntDef(const QString& S, int Default);
bool TryStrToInt64(const QString& S, qint64& Value);
qint64 StrToInt64(const QString& S);
qint64 StrToInt64Def(const QString& S, qint64 Default);

QString IntToStr(qint64 Value);
QString UIntToStr(quint64 Value);
// Upper-case hexadecimal with at least Digits digits.
QString UIntToHex(quint64 Value, int Digits);
// A negative value shows the two's complement of its own width: IntToHex(-1, 2) is "FFFFFFFF"
// for an int and 16 F's for a 64-bit value.
template <typename T>
    requires std::is_integral_v<T>
QString IntToHex(T Value, int Digits = int(sizeof(T) * 2))
{
    using U = std::make_unsigned_t<T>;
    return UIntToHex(quint64(U(Value)), Digits);
}

// Dates in the order of the ShortDateFormat (d/m/y, m/d/y or y/m/d by its first field) with the
// DateSeparator; a missing year is the current year; a year of one or two digits is placed by
// TwoDigitYearCenturyWindow. Failure: "'<s>' is not a valid date".
bool TryStrToDate(const QString& S, TDateTime& Value,
                  const TFormatSettings& AFormatSettings = FormatSettings());
TDateTime StrToDate(const QString& S, const TFormatSettings& AFormatSettings = FormatSettings());
TDateTime StrToDateDef(const QString& S, TDateTime Default,
                       const TFormatSettings& AFormatSettings = FormatSettings());
// Hours with optional minutes, seconds and milliseconds after the TimeSeparator (and the
// DecimalSeparator), AM/PM before or after. Failure: "'<s>' is not a valid time".
bool TryStrToTime(const QString& S, TDateTime& Value,
                  const TFormatSettings& AFormatSettings = FormatSettings());
TDateTime StrToTime(const QString& S, const TFormatSettings& AFormatSettings = FormatSettings());
TDateTime StrToTimeDef(const QString& S, TDateTime Default,
                       const TFormatSettings& AFormatSettings = FormatSettings());
// A date, optionally followed by a time, or a time alone. Failure: "'<s>' is not a valid date
// and time".
bool TryStrToDateTime(const QString& S, TDateTime& Value,
                      const TFormatSettings& AFormatSettings = FormatSettings());
TDateTime StrToDateTime(const QString& S,
                        const TFormatSettings& AFormatSettings = FormatSettings());
TDateTime StrToDateTimeDef(const QString& S, TDateTime Default,
                           const TFormatSettings& AFormatSettings = FormatSettings());

// True for the integral QVariant types (int, long long, short, char and their unsigned forms).
bool IsIntegerMetaType(int typeId);
