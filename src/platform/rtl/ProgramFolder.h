#pragma once

#include <QString>

// The program's folder: where Qvprops.xml, qvapps.xml, Errorslog/, Structures/ and QvpDefStructs/
// live. It is the folder named by QVPMANAGER_HOME when that is set (tests and scripts/run set it),
// otherwise the folder of the executable. No trailing slash.
QString ProgramFolder();

// Whether path names an existing file or folder that lies inside folder (or is folder itself)
// once every link on either side is resolved. A name made of outside values ("..", an absolute
// path, a link placed in the tree) cannot reach past the folder this way.
bool LiesBelow(const QString& path, const QString& folder);
