#include "uInstallSettings.h"

#include "Errors.h"
#include "ProgramFolder.h"
#include "uIniFile.h"

namespace {

const QString kSection = QStringLiteral("install");

// The only place the factory values are written. An installation replaces them in its file.
struct TFactoryValue {
    const char* Key;
    const char* Value;
};
constexpr TFactoryValue kFactoryValues[] = {
    {"DefaultDbPassword", "vqz"},
    {"DefaultAdminPassword", "quirn"},
    {"StringCipherKey", "9F4E0A61C85B3D27E1F0946B2A7C58DE"},
    {"PasswordScrambleSeed", "73905182640517"},
    // How long a file must lie unchanged in a folder the program takes files from (files-to-db's
    // drop folder, an import's source folder) before a run takes it; 0 takes every file at once.
    {"FileSettleSeconds", "5"},
    // The longest wait, in seconds, for a database server's reply to one statement: longer than
    // any statement a job runs.
    {"DbReplyTimeoutSeconds", "600"},
    // The bound of every wait on an SMTP server: the connection, each reply and a transfer
    // that stops moving. RFC 5321 (4.5.3.2) lets a server take up to 10 minutes over its
    // reply to the end of a mail's data; a shorter bound would count a slow server's accepted
    // mail as not sent, and the next run would send it again.
    {"SmtpTimeoutSeconds", "600"},
    // How long a queued mail may wait to be sent, counted from its jobdate (the mail servers'
    // own default): a mail still waiting after that is failed.
    {"MailQueueLifetimeDays", "5"},
};

const TFactoryValue* FindFactory(const QString& key)
{
    for (const TFactoryValue& f : kFactoryValues)
        if (key.compare(QLatin1String(f.Key), Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

} // namespace

QString InstallSettingsPath()
{
    return ProgramFolder() + QStringLiteral("/qvinstall.ini");
}

// Values are kept raw (an INI value may hold commas, quotes and backslashes).
QString GetInstallSetting(const QString& key, const QString& factoryValue)
{
    TIniFile ini(InstallSettingsPath(), true);
    if (ini.ValueExists(kSection, key))
        return ini.ReadString(kSection, key, factoryValue);
    ini.WriteString(kSection, key, factoryValue);
    return factoryValue;
}

QString GetInstallSetting(const QString& key)
{
    const TFactoryValue* f = FindFactory(key);
    if (!f)
        throw EQvError(QStringLiteral("Unknown installation setting \"%1\"").arg(key));
    return GetInstallSetting(key, QString::fromLatin1(f->Value));
}

QString InstallSettingFactory(const QString& key)
{
    const TFactoryValue* f = FindFactory(key);
    return f ? QString::fromLatin1(f->Value) : QString();
}

double InstallSettingNumber(const QString& key)
{
    // Read as the file stands: a missing key is its factory value, and the file is not written
    // for it (a mail's send leaves the program's settings file as it is).
    const TFactoryValue* f = FindFactory(key);
    if (!f)
        throw EQvError(QStringLiteral("Unknown installation setting \"%1\"").arg(key));
    const QString text = TIniFile(InstallSettingsPath(), true)
                             .ReadString(kSection, key, QString::fromLatin1(f->Value))
                             .trimmed();
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !(value > 0) || value > 1e9)
        throw EQvError(QStringLiteral("The setting %1 in %2 (section [install]) is not a positive number: \"%3\"")
                           .arg(key, InstallSettingsPath(), text));
    return value;
}

void SetInstallSetting(const QString& key, const QString& value)
{
    TIniFile(InstallSettingsPath(), true).WriteString(kSection, key, value);
}

QString DefaultDbPassword()
{
    return GetInstallSetting(QStringLiteral("DefaultDbPassword"));
}
