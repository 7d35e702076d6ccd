/*
 * Picks the program's folder by falling through a process-wide choice, QVPMANAGER_HOME, the
 * executable's folder and the working folder, cleaning each path it takes.
 */
#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

QString& ChosenFolder()
{
    static QString folder;
    return folder;
}

} // namespace

QString ProgramFolder()
{
    if (!ChosenFolder().isEmpty())
        return ChosenFolder();
    return InstallationFolder();
}

QString InstallationFolder()
{
    const QString home = qEnvironmentVariable("QVPMANAGER_HOME");
    if (!home.isEmpty())
        return QDir::cleanPath(QFileInfo(home).absoluteFilePath());
    if (QCoreApplication::instance())
        return ExecutableFolder();
    // Qt knows the executable's place only through the application object, so before that exists
    // the working folder stands in.
    return QDir::cleanPath(QDir::currentPath());
}

QString ExecutableFolder()
{
    return QCoreApplication::instance() ? QDir::cleanPath(QCoreApplication::applicationDirPath()) : QString();
}

void SetProgramFolder(const QString& folder)
{
    ChosenFolder() = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}
