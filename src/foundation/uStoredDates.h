#pragma once
// Dates the definitions store as text, shown in the lists.

#include "DateTime.h"

#include <QString>

class TGeneralFunctions;

// Reads a date-time stored as text day first ("dd/MM/yyyy HH:mm:ss", month first instead when
// dbtype is MS SQL, as ConvertToDBDateTime writes it there) or year first (as MySQL-family servers
// give their dates), with or without the time, whichever server dbtype names otherwise: a
// definition carries the stamps of the server it was exported from.
bool ReadStoredDateTime(const QString& dbtype, const QString& stored, TDateTime& t);

// A date-time stored as text in the server's own form (as ConvertToDBDateTime writes it, or year
// first as MySQL-family servers give it) shown with the session's format record, as every list
// shows a date; a text read no way is given back unchanged.
QString StoredDateTimeToShow(const TGeneralFunctions& gf, const QString& dbtype, const QString& stored);
