#pragma once
// Report templates as the transfer files carry them (the plain template document) and as
// redirozozedur stores them (the design blob of the row of a caption), read and written through
// the report runner's ReadFastReport and WriteFastReport: reading joins the design pieces in
// blobno order when there are several, else inflates the one value (taking it as it is when it is
// no compressed payload); writing stores the compressed template in the caption's blobno 1 row and
// deletes its other pieces.

#include <QString>

#include <functional>

class TQvProvider;

// Reads the design of the caption into rawFile (as stored) and templateFile (plain). Nothing
// is written when the caption has no row. A failure raises with its message.
using TReadFastReport = std::function<void(TQvProvider& store, const QString& caption, const QString& rawFile,
                                           const QString& templateFile)>;
// Stores sourceFile (a plain template) as the design of the caption. A failure raises.
using TWriteFastReport = std::function<void(TQvProvider& store, const QString& caption, const QString& sourceFile)>;

void ReadFastReportDefault(TQvProvider& store, const QString& caption, const QString& rawFile,
                           const QString& templateFile);
void WriteFastReportDefault(TQvProvider& store, const QString& caption, const QString& sourceFile);
