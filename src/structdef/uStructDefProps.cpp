// Reading the property elements of a definition element.
#include "uStructDefProps.h"

#include "StringList.h"

namespace StructDefProps {

QString Prop(const TXMLNode& node, const QString& code)
{
    return node.ChildNodes().FindNode(code).Text();
}

bool PropIsTrue(const TXMLNode& node, const QString& code)
{
    return Prop(node, code) == QLatin1String("True");
}

void AddChildValues(const TXMLNode& node, TStringList& lines)
{
    const TXMLNodeList children = node.ChildNodes();
    for (int i = 0; i < children.Count(); ++i)
        lines.Add(children.Nodes(i).NodeValue());
}

namespace {

// The code of a property element's name "a<code>" written as a lookup by that name would
// spell it (no leading zero); 0 for any other name.
int CodeOf(const QString& name)
{
    const qsizetype n = name.size();
    if (n < 2 || n > 3 || name[0] != u'a' || name[1] < u'1' || name[1] > u'9')
        return 0;
    int code = name[1].unicode() - '0';
    if (n == 3) {
        if (name[2] < u'0' || name[2] > u'9')
            return 0;
        code = code * 10 + (name[2].unicode() - '0');
    }
    return code;
}

} // namespace

TPropIndex::TPropIndex(const TXMLNode& element)
{
    if (!element)
        return;
    for (const TXMLNode& child : element.ChildNodes()) {
        if (child.NodeType() != ntElement)
            continue;
        const int code = CodeOf(child.NodeName());
        if (code > 0 && FNodes[size_t(code)].IsNull())
            FNodes[size_t(code)] = child;
    }
}

} // namespace StructDefProps
