#include "uInstallSettings.h"

#include "ProgramFolder.h"

#include <QFile>
#include <QSettings>

namespace {

const QString kGroup = QStringLiteral("install");

void Restrict(const QString& path)
{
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
    const bool existed = QFile::exists(path);
    QSettings s(path, QSettings::IniFormat);
    const QString full = kGroup + QLatin1Char('/') + key;
    if (s.contains(full))
        return s.value(full).toString();
    s.setValue(full, factoryValue);
    s.sync();
    if (!existed)
        Restrict(path);
    return factoryValue;
}

void SetInstallSetting(const QString& key, const QString& value)
{
    const QString path = InstallSettingsPath();
    {
        QSettings s(path, QSettings::IniFormat);
        s.setValue(kGroup + QLatin1Char('/') + key, value);
        s.sync();
    }
    Restrict(path);
}
