#include "uStructLoader.h"

#include "UMarvexEVAL.h"
#include "uStructDef.h"

std::unique_ptr<IEvalStructRows> LoadStructDefForEval(TQvProvider* QvPro, const QString& Transid)
{
    // Without a document the structure is read from the store and loaded whole; the copy needs
    // only its primary table and the tables of its frames.
    return std::make_unique<TStructDef>(QvPro, Transid, IXMLDocument());
}

void BindStructDefLoader(TMarvexEVAL& Parser)
{
    Parser.StructDefLoader = &LoadStructDefForEval;
}
