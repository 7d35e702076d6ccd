/*
 * Refuses a fill task by raising EQvError, whatever its members hold.
 */
#include "uFillStruct.h"

#include "Errors.h"

void TFillStruct::Fill()
{
    throw EQvError(QStringLiteral("Fill tasks are not supported"));
}
