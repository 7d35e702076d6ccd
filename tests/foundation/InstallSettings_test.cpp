/*
 * Runs the install settings against a temporary home folder and checks both the values returned
 * and the file that holds them. Reading through GetInstallSetting stores a missing entry, while
 * InstallSettingNumber leaves the disk alone, so the order of reads and writes inside a test
 * matters. Writes go through SetInstallSetting, after which the tests look at the content, the
 * mode bits and the kind of file found at InstallSettingsPath().
 */
#include "uInstallSettings.h"

#include "Errors.h"
#include "TestHome.h"

#include <QFile>
#include <QFileInfo>

namespace {

class InstallSettingsTest : public TempHomeTest {};

// A file that cannot be opened gives the same empty result as an empty one, so a check that some
// text is absent means something only when the file is known to exist.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(InstallSettingsTest, MissingSettingIsWrittenWithItsFactoryValueInAPrivateFile)
{
    EXPECT_EQ(GetInstallSetting(QStringLiteral("DefaultDbPassword"), QStringLiteral("factory")), QStringLiteral("factory"));
    ASSERT_TRUE(QFile::exists(InstallSettingsPath()));
    // The mask keeps just the read bits of group and others; zero means neither of them may read
    // the stored passwords.
    EXPECT_EQ(QFile::permissions(InstallSettingsPath()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    // A changed value wins over the factory value from then on.
    SetInstallSetting(QStringLiteral("DefaultDbPassword"), QStringLiteral("changed"));
    EXPECT_EQ(GetInstallSetting(QStringLiteral("DefaultDbPassword"), QStringLiteral("factory")), QStringLiteral("changed"));
    // The mode is checked again because a write may create the file anew, and a new file could
    // come out with wider permissions.
    EXPECT_EQ(QFile::permissions(InstallSettingsPath()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
}

TEST_F(InstallSettingsTest, EveryKnownSettingHasItsFactoryValueUntilChanged)
{
    for (const char* key :
         {"DefaultDbPassword", "DefaultAdminPassword", "StringCipherKey", "PasswordScrambleSeed", "FileSettleSeconds",
          "DbReplyTimeoutSeconds", "SmtpTimeoutSeconds", "MailQueueLifetimeDays"}) {
        SCOPED_TRACE(key);
        const QString k = QString::fromLatin1(key);
        const QString factory = InstallSettingFactory(k);
        // An unknown name has an empty factory value (see NoSuchSetting below), so this also
        // proves that the key is a known one.
        ASSERT_FALSE(factory.isEmpty());
        EXPECT_EQ(GetInstallSetting(k), factory);
        // The read before this one has stored the entry, so the differing fallback "other" must be
        // ignored.
        EXPECT_EQ(GetInstallSetting(k, QStringLiteral("other")), factory) << "written with its factory value";
        SetInstallSetting(k, QStringLiteral("Site_value"));
        EXPECT_EQ(GetInstallSetting(k), QStringLiteral("Site_value"));
    }
    EXPECT_EQ(DefaultDbPassword(), QStringLiteral("Site_value"));
    EXPECT_EQ(InstallSettingFactory(QStringLiteral("NoSuchSetting")), QString());
    // With neither a stored entry nor a factory value there is nothing to return. The refused read
    // must not leave an entry behind either.
    EXPECT_THROW(GetInstallSetting(QStringLiteral("NoSuchSetting")), EQvError);
    EXPECT_FALSE(ReadAll(InstallSettingsPath()).contains("NoSuchSetting"));
}

// A number setting that holds no positive number is refused naming it, never read as 0 (which
// would be no bound at all).
TEST_F(InstallSettingsTest, ANumberSettingHoldsAPositiveNumber)
{
    EXPECT_EQ(InstallSettingNumber(QStringLiteral("SmtpTimeoutSeconds")), 600);
    EXPECT_EQ(InstallSettingNumber(QStringLiteral("MailQueueLifetimeDays")), 5);
    // Has to come before the first SetInstallSetting, which creates the file.
    EXPECT_FALSE(QFile::exists(InstallSettingsPath())) << "read without writing the file";
    SetInstallSetting(QStringLiteral("MailQueueLifetimeDays"), QStringLiteral(" 0.5 "));
    EXPECT_EQ(InstallSettingNumber(QStringLiteral("MailQueueLifetimeDays")), 0.5);
    // "1e99" is positive but still refused, so there is an upper limit too; "nan" is the case that
    // slips through a plain "<= 0" test, since comparisons with it are false.
    for (const char* bad : {"", "0", "-3", "ten", "1e99", "nan"}) {
        SCOPED_TRACE(bad);
        SetInstallSetting(QStringLiteral("SmtpTimeoutSeconds"), QLatin1String(bad));
        try {
            InstallSettingNumber(QStringLiteral("SmtpTimeoutSeconds"));
            ADD_FAILURE() << "taken";
        } catch (const EQvError& e) {
            EXPECT_EQ(e.Message(), "The setting SmtpTimeoutSeconds in " + InstallSettingsPath()
                                       + " (section [install]) is not a positive number: \"" + QLatin1String(bad)
                                       + "\"");
        }
    }
}

TEST_F(InstallSettingsTest, ValuesAreKeptRaw)
{
    // Comma, backslash, quote and semicolon are characters that INI readers often take as list
    // separator, escape, quoting or start of a comment.
    const QString value = QStringLiteral("a,b \\ \"q\" ;x");
    SetInstallSetting(QStringLiteral("StringCipherKey"), value);
    EXPECT_EQ(GetInstallSetting(QStringLiteral("StringCipherKey"), QStringLiteral("factory")), value);
}

// A link planted where the file belongs, to a file of someone else's and to a name that does
// not exist yet: the settings replace the link, the target keeps its bytes and its mode.
TEST_F(InstallSettingsTest, ALinkPlantedAtTheFilesPlaceIsNotFollowed)
{
    for (const bool targetExists : {true, false}) {
        SCOPED_TRACE(targetExists ? "existing target" : "dangling link");
        const QString target = HomePath(QStringLiteral("elsewhere/victim.txt"));
        QFile::remove(target);
        // QFile::link fails when the link name is taken, so the second round needs the first
        // round's settings file gone.
        QFile::remove(InstallSettingsPath());
        if (targetExists) {
            WriteHomeFile(QStringLiteral("elsewhere/victim.txt"), "[install]\r\nkept=1\r\n");
            // Readable by all on purpose: tightening the mode through the link would then show up
            // as a change of the target.
            QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                              | QFileDevice::ReadOther);
        } else {
            // The folder has to exist, otherwise a write through the dangling link would fail by
            // itself and the check for the missing target would prove nothing.
            WriteHomeFile(QStringLiteral("elsewhere/.keep"), "");
        }
        ASSERT_TRUE(QFile::link(target, InstallSettingsPath()));
        const auto before = QFileInfo(target).permissions();

        SetInstallSetting(QStringLiteral("DefaultDbPassword"), QStringLiteral("planted?"));

        const QFileInfo link(InstallSettingsPath());
        // isSymLink looks at the link itself while isFile follows it, so both are needed to show a
        // regular file in its place.
        EXPECT_FALSE(link.isSymLink());
        EXPECT_TRUE(link.isFile());
        EXPECT_EQ(QFile::permissions(InstallSettingsPath()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
        EXPECT_TRUE(ReadAll(InstallSettingsPath()).contains("planted?"));
        if (targetExists) {
            EXPECT_EQ(ReadAll(target), QByteArray("[install]\r\nkept=1\r\n"));
            EXPECT_EQ(QFileInfo(target).permissions(), before);
        } else {
            EXPECT_FALSE(QFile::exists(target));
        }
    }
}

} // namespace
