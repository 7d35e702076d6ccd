#include "uSaveAsPDF.h"

#include "Errors.h"

TPDFSave::TPDFSave() = default;
TPDFSave::~TPDFSave() = default;

void TPDFSave::IviewtoPDF()
{
    throw EQvError(QStringLiteral("The iview PDF writer is not available in this build"));
}
