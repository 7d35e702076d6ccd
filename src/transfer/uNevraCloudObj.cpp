/*
 * Appends result lines to two owned string lists; the destructor is defined here, where the list
 * type is complete.
 */
#include "uNevraCloudObj.h"

#include "StringList.h"

TNevraCloudObj::TNevraCloudObj() : SuccessList(std::make_unique<TStringList>()), FailedList(std::make_unique<TStringList>()) {}

TNevraCloudObj::~TNevraCloudObj() = default;

void TNevraCloudObj::AddtoSuccessList(const QString& str) { SuccessList->Add(str); }

void TNevraCloudObj::AddtoFailedList(const QString& str) { FailedList->Add(str); }
