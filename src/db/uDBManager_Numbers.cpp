// Connection numbers and record ids of the session. The connect sequence and the teardown call
// these at their places already; until the numbering is written a session takes no number
// (Connection->ConnectNo stays -1) and gives none back.

#include "uDBManager.h"

bool TDBManager::OpenConnection()
{
    return true;
}

void TDBManager::CloseConnection(pConnection)
{
}
