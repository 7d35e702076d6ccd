#include "uStructInTableGraph.h"

namespace {

// Until the graph of the structure model is built, the dependency columns stay as the field rows
// wrote them.
class TNoGraph : public TStructTableGraph {
public:
    QString Run() override { return QString(); }
};

} // namespace

std::unique_ptr<TStructTableGraph> MakeStructTableGraph(TQvProvider*, const QString&, const IXMLDocument&)
{
    return std::make_unique<TNoGraph>();
}
