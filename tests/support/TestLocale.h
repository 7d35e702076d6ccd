#pragma once
// A registration that runs tests under a given locale names it in QV_TEST_LOCALE (such as
// "C.UTF-8", the locale of a fresh server or container). The test mains then run the process
// under it (LANG and LC_ALL, set before Qt first reads them) and, once the application object
// exists, make the process-wide format record from it, as the program's start makes it. Without
// it the record stays the program's own.
// The C library must know the locale too (installed, or made by the build under LOCPATH): without
// it Qt still follows LANG while the C library stays "C", which hides what the locale changes, so
// such a run stops at its start instead.

#include "Format.h"

#include <QByteArray>
#include <QtGlobal>

#include <QString>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

// The system's text of an error number in the test's locale, as the program passes it on after
// its own words ("Connection refused" under an English one).
inline QString SystemErrorText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Before the application object: the locale's name, empty when none is asked for.
inline QByteArray SetTestLocaleEnvironment()
{
    const QByteArray locale = qgetenv("QV_TEST_LOCALE");
    if (!locale.isEmpty()) {
        const locale_t made = newlocale(LC_ALL_MASK, locale.constData(), locale_t(nullptr));
        if (!made) {
            std::fprintf(stderr, "The C library has no locale %s (LOCPATH=%s): the tests under it cannot run.\n",
                         locale.constData(), qgetenv("LOCPATH").constData());
            std::exit(2);
        }
        freelocale(made);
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
