#pragma once
// Iview documents for the tests, built as a designer would: every property node starts from the
// catalogue's defaults, then the test sets what it needs.

#include "XmlDoc.h"

#include <QString>

// A document "<root name=.. caption=..>" with an iview node from the catalogue (a0/a2 set).
IXMLDocument NewIview(const QString& name, const QString& caption);
// Appends a node named name with the attribute cat, copying the defaults of catalogue section.
TXMLNode AddNode(const IXMLDocument& doc, const QString& section, const QString& name, const QString& cat);
// Sets the text of the first child code of node, appending it when missing.
void Set(const TXMLNode& node, const QString& code, const QString& value);
// The full iview of the round trip: every node kind with the properties the tables keep.
IXMLDocument FullIview(const QString& name);
