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
    const QString home = qEnvironmentVariable("QVPMANAGER_HOME");
    if (!home.isEmpty())
        return QDir::cleanPath(QFileInfo(home).absoluteFilePath());
    if (QCoreApplication::instance())
        return QDir::cleanPath(QCoreApplication::applicationDirPath());
    return QDir::cleanPath(QDir::currentPath());
}

void SetProgramFolder(const QString& folder)
{
    ChosenFolder() = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}
