/*
 * Runs the suite under a QApplication, which widgets need, with the locale steps placed around its
 * construction.
 */
#include "SanitizerOptions.h"
#include "TestLocale.h"

#include <gtest/gtest.h>

#include <QApplication>

// Window tests run the real forms without a display.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Must precede QApplication, which loads its platform plugin when constructed; a platform
    // already chosen is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QByteArray locale = SetTestLocaleEnvironment();
    QApplication app(argc, argv);
    KeepCNumbersInTheCLibrary();
    InitTestLocaleFormats(locale);
    return RUN_ALL_TESTS();
}
