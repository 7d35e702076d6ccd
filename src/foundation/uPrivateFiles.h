#pragma once
// The session's view of the program's private files, for the checks of files a copy is taken
// from (gathered images and uploads, plain mail attachments).

#include "PrivateFile.h"

class TGeneralFunctions;

// The program's folder, the session's start and platform folders, the installation's and the
// executable's folders (each once), and the session's trace and error log; ownFolders are the
// folders the program made for the request at hand.
TPrivateFiles SessionPrivateFiles(const TGeneralFunctions& g, const QStringList& ownFolders = {});
