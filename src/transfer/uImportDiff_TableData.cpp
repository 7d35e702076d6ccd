// The table-data import of the engine: rows of a system table from a data-packet file.
#include "uImportDiff.h"

#include "ClientDataSet.h"

std::shared_ptr<TClientDataSet> TImportDiff::NewClientDataSet() { return std::make_shared<TClientDataSet>(); }
