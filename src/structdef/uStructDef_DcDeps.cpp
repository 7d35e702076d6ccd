// TStructDef::GetDcDeps: a frame's parent list through a dependency graph of the structure's
// own document.
#include "uStructDef.h"

#include "Errors.h"
#include "uGetDependencies.h"

#include <exception>

QString TStructDef::GetDcDeps(int FrameNo)
{
    // Without a document of its own the structure has no frame with parents; the graph would
    // otherwise look the name up in the store and, finding nothing, walk no document at all.
    if (!fXML)
        return QString();
    QString result;
    try {
        TGetDependencies deps(qvprovider, Transid, fXML);
        deps.GetDependencies();
        result = deps.GetDCParentList(FrameNo);
    } catch (const std::exception& e) {
        LogFailure(QStringLiteral("GetDcDeps"), ErrorMessage(e));
    }
    return result;
}
