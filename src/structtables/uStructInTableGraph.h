#pragma once
// The field dependency graph as the structure-table writer runs it: made on the loaded
// structure's document before the save transaction, run at its end to fill the dependency
// columns of the structure's qvpflds rows.

#include "XmlDoc.h"

#include <QString>

#include <memory>

class TQvProvider;

class TStructTableGraph {
public:
    virtual ~TStructTableGraph() = default;
    // Writes the dependency columns; answers the graph's ErrStr (empty on success).
    virtual QString Run() = 0;
};

std::unique_ptr<TStructTableGraph> MakeStructTableGraph(TQvProvider* qvp, const QString& name,
                                                        const IXMLDocument& xml);
