#include "uQvpmanager.h"

#include <gtest/gtest.h>

TEST(MainWindow, OpensWithTheProgramCaption)
{
    TfmQvpmanger window;
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Quvera Manager"));
    EXPECT_EQ(window.objectName(), QStringLiteral("fmQvpmanger"));
    EXPECT_TRUE(window.isVisible());
}
