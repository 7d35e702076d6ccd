#include "uStructInTableGraph.h"

#include "uGetDependencies.h"

namespace {

// The graph of the structure model, writing the dependents and parents of each field into its
// qvpflds row.
class TTableGraph : public TStructTableGraph {
public:
    TTableGraph(TQvProvider* qvp, const QString& name, const IXMLDocument& xml) : FGraph(qvp, name, xml)
    {
        FGraph.StoreInTable = true;
    }
    QString Run() override
    {
        FGraph.GetDependencies();
        return FGraph.ErrStr;
    }

private:
    TGetDependencies FGraph;
};

} // namespace

std::unique_ptr<TStructTableGraph> MakeStructTableGraph(TQvProvider* qvp, const QString& name,
                                                        const IXMLDocument& xml)
{
    return std::make_unique<TTableGraph>(qvp, name, xml);
}
