#pragma once
// Helpers shared by the transaction store's units.

#include "FieldTypes.h"
#include "XmlDoc.h"

#include <QString>

namespace storedata {

// Record ids and amounts as the row store writes them: the general form, whatever the locale.
QString NumText(double v);
double TextNum(const QString& s);
// Raises EQvError unless name is a plain SQL identifier.
void CheckName(const QString& name, const char* what);
// An empty prefix, or an identifier followed by ".".
void CheckSchemaPrefix(const QString& prefix);
QString KeyOf(const QString& lowerName, int row);
// The text of a definition node's property element (a1, a2, ...); "" when it has none.
QString PropText(const TXMLNode& node, const char* code);

} // namespace storedata
