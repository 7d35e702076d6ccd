/*
 * Runs the suite with the locale variables set before QCoreApplication exists and the format
 * record made after it.
 */
#include "SanitizerOptions.h"
#include "TestLocale.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const QByteArray locale = SetTestLocaleEnvironment();
    QCoreApplication app(argc, argv);
    KeepCNumbersInTheCLibrary();
    InitTestLocaleFormats(locale);
    return RUN_ALL_TESTS();
}
