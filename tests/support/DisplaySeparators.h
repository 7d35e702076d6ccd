#pragma once
// An application whose settings row holds <cursep>.</cursep>: "." is its digit-group separator,
// so the process-wide format record writes decimals with a comma. The scope sets it on a
// session and, at its end, gives the separators back as the next application's session does.
// It runs on a display whose own locale groups with "," (TScopedPointDisplay): on one that groups
// with "." already (de_DE) the setting changes nothing, and the tests would not see it.

#include "Format.h"
#include "uGeneralFunctions.h"

#include <QLocale>

// For its scope the program's locale writes "1,234.5" (en_US) and the process-wide format record
// is made from it; the locale and the record of before come back at its end.
class TScopedPointDisplay {
public:
    TScopedPointDisplay() : FSettings(FormatSettings())
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        FormatSettings() = TFormatSettings::FromLocale(QLocale());
    }
    ~TScopedPointDisplay()
    {
        QLocale::setDefault(FLocale);
        FormatSettings() = FSettings;
    }
    TScopedPointDisplay(const TScopedPointDisplay&) = delete;
    TScopedPointDisplay& operator=(const TScopedPointDisplay&) = delete;

private:
    QLocale FLocale;
    TFormatSettings FSettings;
};

// For its scope the process-wide format record writes dates day first with "/" ("14/12/2026"),
// whatever the locale; the record of before comes back at its end.
class TScopedSlashDates {
public:
    TScopedSlashDates() : FSettings(FormatSettings())
    {
        FormatSettings().ShortDateFormat = QStringLiteral("dd/mm/yyyy");
        FormatSettings().DateSeparator = u'/';
    }
    ~TScopedSlashDates() { FormatSettings() = FSettings; }
    TScopedSlashDates(const TScopedSlashDates&) = delete;
    TScopedSlashDates& operator=(const TScopedSlashDates&) = delete;

private:
    TFormatSettings FSettings;
};

class TScopedDotGroupSeparator {
public:
    explicit TScopedDotGroupSeparator(TGeneralFunctions& gf)
        : FGf(gf), FDecimal(gf.LocDecimalSeparator), FGroup(gf.LocThousandSeparator)
    {
        FGf.CurrencySeparator = QStringLiteral(".");
        FGf.QvpGetLocaleInfo();
    }
    ~TScopedDotGroupSeparator()
    {
        // The settings' reset gives the process-wide record back; the session's own marks are
        // the ones it had (the reset reads them from the scope's display, not from the machine's).
        FGf.CurrencySeparator.clear();
        FGf.QvpGetLocaleInfo();
        FGf.LocDecimalSeparator = FDecimal;
        FGf.LocThousandSeparator = FGroup;
    }
    TScopedDotGroupSeparator(const TScopedDotGroupSeparator&) = delete;
    TScopedDotGroupSeparator& operator=(const TScopedDotGroupSeparator&) = delete;

private:
    TScopedPointDisplay FDisplay;
    TGeneralFunctions& FGf;
    QString FDecimal, FGroup;
};

// A decimal written with a point ("1234.5"), as the display writes it: with its decimal mark.
inline QString DisplayDecimal(QString pointForm)
{
    pointForm.replace(u'.', FormatSettings().DecimalSeparator);
    return pointForm;
}

// A number written with "," grouping and a "." decimal mark ("1,234.5"), as the display writes
// it: with its digit-group separator and its decimal mark.
inline QString DisplayNumber(const QString& englishForm)
{
    QString out = englishForm;
    for (QChar& c : out)
        if (c == u',')
            c = FormatSettings().ThousandSeparator;
        else if (c == u'.')
            c = FormatSettings().DecimalSeparator;
    return out;
}

// A day-first date written with "/" ("14/12/2026 10:30:05"), as the display writes it: with its
// date separator.
inline QString DisplayDate(QString slashForm)
{
    slashForm.replace(u'/', FormatSettings().DateSeparator);
    return slashForm;
}
