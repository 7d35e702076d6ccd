#pragma once

#include <QString>

// The program's folder: where Qvprops.xml, qvapps.xml, Errorslog/, Structures/ and QvpDefStructs/
// live. It is the folder a job run was started in once the run has said so (SetProgramFolder);
// otherwise the folder named by QVPMANAGER_HOME when that is set (tests and scripts/run set it),
// otherwise the folder of the executable. No trailing slash.
QString ProgramFolder();

// Makes folder the program folder for the rest of the process, whatever QVPMANAGER_HOME or the
// executable's place say: a job run keeps every file it reads or writes in the folder it was
// started in (the one holding qvapps.xml). Set once, before anything reads ProgramFolder().
void SetProgramFolder(const QString& folder);
