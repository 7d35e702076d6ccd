// The store object: creation and destruction, and the small helpers its operations share.

#include "uQvProvider.h"

#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uXDS.h"

TQvProvider::TQvProvider(TDBManager* pdbm) : dbm(pdbm)
{
    x.reset(dbm->GetXDS(nullptr));
    q.reset(dbm->GetXDS(nullptr));
    forcds.reset(dbm->GetXDS(nullptr));
    xml.reset();
    axml.reset();
    bImportPrintDoc = false;
    bForRapidPost = false;
}

TQvProvider::~TQvProvider()
{
    // x goes without a close; q and forcds are closed first.
    x.reset();
    if (q)
        q->close();
    q.reset();
    if (forcds)
        forcds->close();
    forcds.reset();
}

TGeneralFunctions& TQvProvider::G() const
{
    return *dbm->gf;
}
