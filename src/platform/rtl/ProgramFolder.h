#pragma once

#include <QString>

// The program's folder: where Qvprops.xml, qvapps.xml, Errorslog/, Structures/ and QvpDefStructs/
// live. It is the folder named by QVPMANAGER_HOME when that is set (tests and scripts/run set it),
// otherwise the folder of the executable. No trailing slash.
QString ProgramFolder();

