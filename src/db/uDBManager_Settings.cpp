// Loading the application settings row into the settings object. The connect sequence calls it
// at its place already; until the loading is written it reads nothing.

#include "uDBManager.h"

void TDBManager::SetDefaults()
{
}
