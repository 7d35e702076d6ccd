#pragma once
// For readers of many nodes (a large design loaded into objects): an element's name and its
// attributes as the tree holds them, UTF-8 and valid while the node is, without a string made per
// read. The attributes go one after the other: `at` null starts, and false comes after the last.

#include "XmlDoc.h"

const char* XmlNameUtf8(const TXMLNode& node); // "" for a node without a name
bool XmlNextAttribute(const TXMLNode& node, const void*& at, const char*& name, const char*& value);
