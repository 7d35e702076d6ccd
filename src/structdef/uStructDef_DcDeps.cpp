// TStructDef::GetDcDeps: a frame's parent list through a dependency graph of the structure's
// own document.
#include "uStructDef.h"

#include "Errors.h"
#include "uGetDependencies.h"

#include <exception>

QString TStructDef::GetDcDeps(int FrameNo)
{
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
