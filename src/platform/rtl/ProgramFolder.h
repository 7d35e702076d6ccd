#pragma once

#include <QString>

// The program's folder: where Qvprops.xml, qvapps.xml, Errorslog/, Structures/ and QvpDefStructs/
// live. It is the folder a job run was started in once the run has said so (SetProgramFolder);
// otherwise the folder named by QVPMANAGER_HOME when that is set (tests and scripts/run set it),
// otherwise the folder of the executable. No trailing slash.
QString ProgramFolder();

// The installation's folder: the one QVPMANAGER_HOME names when that is set, otherwise the
// executable's folder, whatever SetProgramFolder chose. A job run started elsewhere keeps its own
// files in its start folder, yet the installation's private files stay private to it.
QString InstallationFolder();

// The folder of the running executable (no trailing slash); empty before the application object.
QString ExecutableFolder();

// Makes folder the program folder for the rest of the process, whatever QVPMANAGER_HOME or the
// executable's place say: a job run keeps every file it reads or writes in the folder it was
// started in (the one holding qvapps.xml). Set once, before anything reads ProgramFolder().
void SetProgramFolder(const QString& folder);
