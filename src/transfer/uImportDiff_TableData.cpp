// The table-data import of the engine: rows of a system table from a data-packet file.
#include "uImportDiff.h"

#include "ClientDataSet.h"

std::shared_ptr<TClientDataSet> TImportDiff::NewClientDataSet() { return std::make_shared<TClientDataSet>(); }

#include "Errors.h"

#include <QFileInfo>

void TImportDiff::ImportTableData(const QString& path, const QString&) {
    throw EQvError("Importing table data is not available in this version: " + QFileInfo(path).fileName());
}
