#include "uPrintHub.h"

#include "Errors.h"

// A hub that prints no mail attachments or bulk queue says so, as an unassigned factory does.
void IPrintDocs::PrintDocForm(bool, const QString&, const QString&, const QString&)
{
    throw EQvError(QStringLiteral("The document printing is not available"));
}

bool IPrintDocs::BulkPrint(const QString&)
{
    ErrMsg = QStringLiteral("The document printing is not available");
    return false;
}

QString IPrintDocs::QvPrint(const QString&, const QString&, const QString&, const QString&, const QString&,
                            const QString&, const QString&, const QString&)
{
    throw EQvError(QStringLiteral("The document printing is not available"));
}
