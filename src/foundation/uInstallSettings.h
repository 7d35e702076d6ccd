#pragma once
// Settings of the installation that must not be constants in the code: secrets and credentials
// the program falls back on (the default database password, the string-cipher key text, ...).
// They live in "qvinstall.ini" in the program folder, section [install]. A missing file or key
// is written with its factory value; the file is created readable by its owner only (0600),
// because it holds secrets.

#include <QString>

QString GetInstallSetting(const QString& key, const QString& factoryValue);
void SetInstallSetting(const QString& key, const QString& value);
// The file's full path.
QString InstallSettingsPath();

// The database password the program signs in with when a connection has no stored password of
// its own, and the one it gives the logins it creates for that (factory value "vqz").
QString DefaultDbPassword();
