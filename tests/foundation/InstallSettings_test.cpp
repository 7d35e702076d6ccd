#include "uInstallSettings.h"

#include "TestHome.h"

#include <QFile>

namespace {

class InstallSettingsTest : public TempHomeTest {};

TEST_F(InstallSettingsTest, MissingSettingIsWrittenWithItsFactoryValueInAPrivateFile)
{
    EXPECT_EQ(GetInstallSetting(QStringLiteral("DefaultDbPassword"), QStringLiteral("factory")), QStringLiteral("factory"));
    ASSERT_TRUE(QFile::exists(InstallSettingsPath()));
    EXPECT_EQ(QFile::permissions(InstallSettingsPath()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    // A changed value wins over the factory value from then on.
    SetInstallSetting(QStringLiteral("DefaultDbPassword"), QStringLiteral("changed"));
    EXPECT_EQ(GetInstallSetting(QStringLiteral("DefaultDbPassword"), QStringLiteral("factory")), QStringLiteral("changed"));
    EXPECT_EQ(QFile::permissions(InstallSettingsPath()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
}

TEST_F(InstallSettingsTest, TheDefaultDatabasePasswordHasItsFactoryValueUntilChanged)
{
    EXPECT_EQ(DefaultDbPassword(), QStringLiteral("vqz"));
    EXPECT_EQ(GetInstallSetting(QStringLiteral("DefaultDbPassword"), QStringLiteral("other")), QStringLiteral("vqz"))
        << "written with its factory value";
    SetInstallSetting(QStringLiteral("DefaultDbPassword"), QStringLiteral("Site_pw"));
    EXPECT_EQ(DefaultDbPassword(), QStringLiteral("Site_pw"));
}

TEST_F(InstallSettingsTest, ValuesAreKeptRaw)
{
    const QString value = QStringLiteral("a,b \\ \"q\" ;x");
    SetInstallSetting(QStringLiteral("StringCipherKey"), value);
    EXPECT_EQ(GetInstallSetting(QStringLiteral("StringCipherKey"), QStringLiteral("factory")), value);
}

} // namespace
