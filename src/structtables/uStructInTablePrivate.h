#pragma once
// Small helpers of the structure-table writer's units.

#include "XmlDoc.h"

#include <QString>
#include <QStringList>

class TStringList;

namespace structtables {

// "T" or "F".
QString Flag(bool b);
// The text of the node's child element of that code; "" when either is missing.
QString Prop(const TXMLNode& node, const QString& code);
// One line per child node of node (its value), in document order; nothing for a null node.
void ChildLines(const TXMLNode& node, TStringList& lines);
// The values of the node's child nodes, in document order.
QStringList ChildValues(const TXMLNode& node);

} // namespace structtables
