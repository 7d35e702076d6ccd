#pragma once
// Every test process runs under one known locale, whatever the machine's: the test mains set
// LANG and LC_ALL (and drop LANGUAGE) before Qt first reads them, so Qt's default locale, the C
// library's and libpq's messages, and every program a test starts, follow it.
// A registration that runs tests under a given locale names it in QV_TEST_LOCALE (such as
// "C.UTF-8", the locale of a fresh server or container, or "de_DE.UTF-8"). Once the application
// object exists, the test mains then make the process-wide format record from it, as the
// program's start makes it.
// Without it the process runs under C.UTF-8 and the record stays the program's own, as a job
// run under that locale has them: a machine under de_DE or fr_FR then runs the same suite as one
// under C (the registrations under de_DE.UTF-8 are the ones that cover a decimal comma).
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

// Before the application object: the locale's name, empty when none is asked for (the process
// then runs under C.UTF-8).
inline QByteArray SetTestLocaleEnvironment()
{
    const QByteArray locale = qgetenv("QV_TEST_LOCALE");
    const QByteArray run = locale.isEmpty() ? QByteArrayLiteral("C.UTF-8") : locale;
    const locale_t made = newlocale(LC_ALL_MASK, run.constData(), locale_t(nullptr));
    if (!made) {
        std::fprintf(stderr, "The C library has no locale %s (LOCPATH=%s): the tests under it cannot run.\n",
                     run.constData(), qgetenv("LOCPATH").constData());
        std::exit(2);
    }
    freelocale(made);
    qputenv("LANG", run);
    qputenv("LC_ALL", run);
    // gettext reads LANGUAGE before LC_ALL: a machine's own list would give libpq's texts in
    // another language than the run's.
    qunsetenv("LANGUAGE");
    return locale;
}

// After it.
inline void InitTestLocaleFormats(const QByteArray& locale)
{
    if (!locale.isEmpty())
        InitFormatSettingsFromLocale();
}
