#include "uInstallSettings.h"

#include "ProgramFolder.h"
#include "uIniFile.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kSection = QStringLiteral("install");

// The file is created owner-only before anything is written to it, so a secret is never
// readable by others, not even for a moment. Values are kept raw (an INI value may hold commas,
// quotes and backslashes).
void EnsurePrivateFile(const QString& path)
{
    if (!QFile::exists(path)) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace

QString InstallSettingsPath()
{
    return ProgramFolder() + QStringLiteral("/qvinstall.ini");
}

QString GetInstallSetting(const QString& key, const QString& factoryValue)
{
    const QString path = InstallSettingsPath();
    TIniFile ini(path);
    if (ini.ValueExists(kSection, key))
        return ini.ReadString(kSection, key, factoryValue);
    EnsurePrivateFile(path);
    ini.WriteString(kSection, key, factoryValue);
    EnsurePrivateFile(path);
    return factoryValue;
}

void SetInstallSetting(const QString& key, const QString& value)
{
    const QString path = InstallSettingsPath();
    EnsurePrivateFile(path);
    TIniFile(path).WriteString(kSection, key, value);
    EnsurePrivateFile(path);
}

QString DefaultDbPassword()
{
    return GetInstallSetting(QStringLiteral("DefaultDbPassword"), QStringLiteral("vqz"));
}
