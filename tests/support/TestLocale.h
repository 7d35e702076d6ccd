#pragma once
// A registration that runs tests under a given locale names it in QV_TEST_LOCALE (such as
// "C.UTF-8", the locale of a fresh server or container). The test mains then run the process
// under it (LANG and LC_ALL, set before Qt first reads them) and, once the application object
// exists, make the process-wide format record from it, as the program's start makes it. Without
// it the record stays the program's own.

#include "Format.h"

#include <QByteArray>
#include <QtGlobal>

// Before the application object: the locale's name, empty when none is asked for.
inline QByteArray SetTestLocaleEnvironment()
{
    const QByteArray locale = qgetenv("QV_TEST_LOCALE");
    if (!locale.isEmpty()) {
        qputenv("LANG", locale);
        qputenv("LC_ALL", locale);
    }
    return locale;
}

// After it.
inline void InitTestLocaleFormats(const QByteArray& locale)
{
    if (!locale.isEmpty())
        InitFormatSettingsFromLocale();
}
