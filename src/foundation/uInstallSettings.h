#pragma once
// Settings of the installation that must not be constants in the code: secrets and credentials
// the program falls back on (the default database password, the string-cipher key text, ...).
// They live in "qvinstall.ini" in the program folder, section [install]. A missing key is written
// with its factory value. The file is private (TIniFile): readable by its owner only (0600), and
// a symlink planted at its place is replaced, never written through, because it holds secrets.
//
// The factory values of the settings the program knows are written once, in uInstallSettings.cpp;
// everything else (code, tests, documents) reads them through InstallSettingFactory.

#include <QString>

QString GetInstallSetting(const QString& key, const QString& factoryValue);
// A setting the program knows, with its own factory value: "DefaultDbPassword",
// "DefaultAdminPassword", "StringCipherKey", "PasswordScrambleSeed", "FileSettleSeconds",
// "DbReplyTimeoutSeconds", "SmtpTimeoutSeconds", "MailQueueLifetimeDays". Raises EQvError for
// any other key.
QString GetInstallSetting(const QString& key);
// A setting the program knows that holds a positive number (seconds, days), read without
// writing the file: a missing key is its factory value. Raises EQvError naming the key, the file
// and the text when it holds anything else.
double InstallSettingNumber(const QString& key);
void SetInstallSetting(const QString& key, const QString& value);
// The factory value of a setting the program knows; empty for any other key.
QString InstallSettingFactory(const QString& key);
// The file's full path.
QString InstallSettingsPath();

// The database password the program signs in with when a connection has no stored password of
// its own, and the one it gives the logins it creates for that.
QString DefaultDbPassword();
