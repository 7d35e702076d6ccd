#include "uPrivateFiles.h"

#include "ProgramFolder.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"

TPrivateFiles SessionPrivateFiles(const TGeneralFunctions& g, const QStringList& ownFolders)
{
    TPrivateFiles p;
    p.ProgramFolders = QStringList{ProgramFolder(), g.StartPath, g.QuveraPath};
    if (g.DoDebug)
        p.LogFiles = QStringList{g.DoDebug->filename, g.DoDebug->Qvp_logfname};
    p.OwnFolders = ownFolders;
    return p;
}
