/*
 * Writes catalogue rows into an XML document: a kind element is appended under the root, then each
 * row is turned into a child element with its attributes and default text.
 */
#include "PropCatalogue.h"

void AddPropElement(const TXMLNode& parent, const TPropRow& row)
{
    const QString code = QString::fromLatin1(row.Code);
    TXMLNode prop = parent.ChildNodes().FindNode(code);
    // Two rows with one code share an element, which keeps the later row's values.
    if (!prop)
        prop = parent.AddChild(code);
    prop.SetAttributes(QStringLiteral("cap"), QString::fromLatin1(row.Cap));
    prop.SetAttributes(QStringLiteral("type"), QString::fromLatin1(row.Type));
    prop.SetAttributes(QStringLiteral("desc"), QString::fromLatin1(row.Desc));
    prop.SetAttributes(QStringLiteral("hide"), QString::fromLatin1(row.Hide));
    prop.SetText(QString::fromLatin1(row.Default));
}

TXMLNode AddPropRows(const TXMLNode& root, const char* kind, const TPropRow* rows, std::size_t count)
{
    TXMLNode node = root.AddChild(QString::fromLatin1(kind));
    for (std::size_t i = 0; i < count; ++i)
        AddPropElement(node, rows[i]);
    return node;
}
