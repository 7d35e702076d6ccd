#include "uPrivateFiles.h"

#include "ProgramFolder.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"

#include <QDir>

TPrivateFiles SessionPrivateFiles(const TGeneralFunctions& g, const QStringList& ownFolders)
{
    TPrivateFiles p;
    // A job run started elsewhere has its start folder as the program folder; the installation's
    // folder and the executable's hold private files of their own all the same. Each is listed
    // once, so a file's check looks at each folder once.
    const QStringList folders{ProgramFolder(), g.StartPath, g.QuveraPath, InstallationFolder(), ExecutableFolder()};
    for (const QString& folder : folders) {
        const QString clean = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
        if (!clean.isEmpty() && !p.ProgramFolders.contains(clean))
            p.ProgramFolders << clean;
    }
    if (g.DoDebug)
        p.LogFiles = QStringList{g.DoDebug->filename, g.DoDebug->Qvp_logfname};
    p.OwnFolders = ownFolders;
    return p;
}
