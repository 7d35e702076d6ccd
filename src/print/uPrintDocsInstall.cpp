/*
 * Stores a lambda, so NewPrintDocs runs only when a hub is requested.
 */
#include "uPrintDocsInstall.h"

#include "uDoCoreAction.h"
#include "uPrintDocs.h"

void InstallPrintDocs()
{
    TDoCoreAction::PrintDocsFactory() = [](TQvProvider* qvp) { return NewPrintDocs(qvp); };
}
