#pragma once
// Reading the property elements of a definition element: a property is a child element named
// "a" and its code; a missing or empty one reads as empty text, and a Boolean one is true only
// for exactly "True". Reading never creates an element.

#include "XmlDoc.h"

#include <QString>

#include <array>

class TStringList;

namespace StructDefProps {

// The text of the child element named code; "" when there is none.
QString Prop(const TXMLNode& node, const QString& code);
// Prop(...) == "True".
bool PropIsTrue(const TXMLNode& node, const QString& code);
// The value of each child node of node, one line each, in order.
void AddChildValues(const TXMLNode& node, TStringList& lines);

// The property children of one element, found in one pass over its children: a field element
// has some 60 of them, and looking each of them up by name would walk the children again.
// Only the first child of each code counts, as a lookup by name finds it.
class TPropIndex {
public:
    static constexpr int kMaxCode = 99;

    explicit TPropIndex(const TXMLNode& element);

    TXMLNode Node(int code) const
    {
        return code > 0 && code <= kMaxCode ? FNodes[size_t(code)] : TXMLNode();
    }
    // Raises, as TXMLNode::Text does, for an element that holds elements.
    QString Text(int code) const { return Node(code).Text(); }
    bool IsTrue(int code) const { return Text(code) == QLatin1String("True"); }

private:
    std::array<TXMLNode, kMaxCode + 1> FNodes{};
};

} // namespace StructDefProps
