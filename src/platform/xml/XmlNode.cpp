// Node handles and child lists.

#include "XmlPrivate.h"
#include "XmlRaw.h"

#include "Errors.h"
#include "TextForFiles.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

using Impl = TXMLDocument::Impl;

bool IsTextType(pugi::xml_node_type t)
{
    return t == pugi::node_pcdata || t == pugi::node_cdata;
}

// Text-like nodes hold their text as value.
bool HasValue(pugi::xml_node_type t)
{
    return t == pugi::node_pcdata || t == pugi::node_cdata || t == pugi::node_comment || t == pugi::node_pi;
}

// Both checks run before set_value, so a rejected value leaves the node as it was. A comment value
// "a-" is refused because, followed by the closing "-->", it would put "--" inside the comment.
void SetValue(pugi::xml_node n, const QString& value)
{
    const QByteArray v = ToUtf8Checked(value);
    if (n.type() == pugi::node_comment && (v.contains("--") || v.endsWith('-')))
        RaiseXml(QStringLiteral("A comment cannot hold \"--\" or end with \"-\""));
    if (n.type() == pugi::node_pi && v.contains("?>"))
        RaiseXml(QStringLiteral("A processing instruction cannot hold \"?>\""));
    n.set_value(v.constData(), static_cast<size_t>(v.size()));
}

// Checks a name a node is about to get; returns it as UTF-8.
QByteArray CheckedName(const QString& name)
{
    if (!IsValidXMLName(name))
        RaiseInvalidName(name);
    return name.toUtf8();
}

// Walks the attribute chain from the start, so the cost grows with index. A negative index, or one
// at or past the end, gives an empty handle: with 2 attributes, index 2 steps twice and ends on
// null. pugixml returns "" for the name and value of such a handle, so AttributeName and
// AttributeValue need no range check.
pugi::xml_attribute AttributeAt(pugi::xml_node n, int index)
{
    if (index < 0)
        return {};
    pugi::xml_attribute a = n.first_attribute();
    for (; a && index > 0; --index)
        a = a.next_attribute();
    return a;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TXMLNode

TNodeType TXMLNode::NodeType() const
{
    switch (Wrap(FNode).type()) {
    case pugi::node_null:
        return ntReserved;
    case pugi::node_document:
        return ntDocument;
    case pugi::node_element:
        return ntElement;
    case pugi::node_pcdata:
        return ntText;
    case pugi::node_cdata:
        return ntCData;
    case pugi::node_comment:
        return ntComment;
    case pugi::node_pi:
    // The XML declaration shares the processing instruction type; NodeName tells it apart as
    // "xml", and NodeValue builds its text from its attributes.
    case pugi::node_declaration:
        return ntProcessingInstr;
    case pugi::node_doctype:
        return ntDocType;
    }
    return ntReserved;
}

QString TXMLNode::NodeName() const
{
    const pugi::xml_node n = Wrap(FNode);
    switch (n.type()) {
    case pugi::node_element:
    case pugi::node_pi:
        return FromUtf8(n.name());
    case pugi::node_declaration:
        return QStringLiteral("xml");
    case pugi::node_pcdata:
        return QStringLiteral("#text");
    case pugi::node_cdata:
        return QStringLiteral("#cdata-section");
    case pugi::node_comment:
        return QStringLiteral("#comment");
    case pugi::node_document:
        return QStringLiteral("#document");
    case pugi::node_doctype: {
        // The DOCTYPE's name is its first word.
        const QString v = FromUtf8(n.value());
        // The scan also stops at '[' because the internal subset may follow the name without a
        // space: "note[..." gives "note", just as "note SYSTEM ..." does.
        qsizetype end = 0;
        while (end < v.size() && !v[end].isSpace() && v[end] != u'[')
            ++end;
        return v.left(end);
    }
    case pugi::node_null:
        break;
    }
    return {};
}

// For an element, no child gives an empty string and a single text or CDATA child gives its value.
// Anything else, such as a text followed by an element, raises instead of joining the pieces. A
// declaration or DOCTYPE has no text here and gives an empty string.
QString TXMLNode::Text() const
{
    const pugi::xml_node n = Wrap(FNode);
    switch (n.type()) {
    case pugi::node_null:
        return {};
    case pugi::node_element:
    case pugi::node_document: {
        const Impl& d = XmlAccess::D(FDoc);
        const PNode c = d.FirstChild(FNode);
        if (!c)
            return {};
        if (IsTextType(Wrap(c).type()) && !d.Next(c))
            return FromUtf8(Wrap(c).value());
        RaiseNotSingleText(FNode);
    }
    default:
        return HasValue(n.type()) ? FromUtf8(n.value()) : QString();
    }
}

// An element may hold nothing or one text or CDATA child before the call; other content raises, so
// child elements are not lost by setting a text. A document node raises whatever the value.
void TXMLNode::SetText(const QString& value) const
{
    pugi::xml_node n = Wrap(FNode);
    switch (n.type()) {
    case pugi::node_null:
        RaiseXml(QStringLiteral("Cannot set the text of a null node"));
    case pugi::node_element:
    case pugi::node_document: {
        Impl& d = XmlAccess::D(FDoc);
        const PNode c = d.FirstChild(FNode);
        if (c && !(IsTextType(Wrap(c).type()) && !d.Next(c)))
            RaiseNotSingleText(FNode);
        if (n.type() == pugi::node_document)
            RaiseXml(QStringLiteral("Text is not allowed at the top level of an XML document"));
        // An empty value removes the text child rather than keeping an empty one, so the element
        // ends up without children. Touch is called only if there was a child to remove.
        if (value.isEmpty()) {
            if (c) {
                n.remove_child(Wrap(c));
                d.Touch();
            }
            return;
        }
        if (c) {
            // Reusing the child keeps its kind: a CDATA section stays a CDATA section. The child
            // list does not change, so there is no Touch on this path.
            SetValue(Wrap(c), value);
            return;
        }
        // The conversion comes before append_child, so a text it rejects does not leave an empty
        // text node behind.
        const QByteArray v = ToUtf8Checked(value);
        n.append_child(pugi::node_pcdata).set_value(v.constData(), static_cast<size_t>(v.size()));
        d.Touch();
        return;
    }
    default:
        if (!HasValue(n.type()))
            RaiseXml(QStringLiteral("Cannot set the text of a node of type \"%1\"").arg(NodeName()));
        SetValue(n, value);
    }
}

QString TXMLNode::NodeValue() const
{
    const pugi::xml_node n = Wrap(FNode);
    if (n.type() == pugi::node_element)
        return Text();
    // pugixml keeps a declaration as attributes, so its value is put together again as
    // name="value" pairs with one space between them, for example version="1.0" encoding="UTF-8".
    // SetNodeValue does not accept a declaration; its parts are changed through SetAttributes.
    if (n.type() == pugi::node_declaration) {
        QString out;
        for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
            if (!out.isEmpty())
                out += u' ';
            out += FromUtf8(a.name()) + QStringLiteral("=\"") + FromUtf8(a.value()) + u'"';
        }
        return out;
    }
    return HasValue(n.type()) ? FromUtf8(n.value()) : QString();
}

void TXMLNode::SetNodeValue(const QString& value) const
{
    const pugi::xml_node n = Wrap(FNode);
    if (n.type() != pugi::node_element && !HasValue(n.type()))
        RaiseXml(QStringLiteral("Cannot set the value of a node of type \"%1\"").arg(NodeName()));
    SetText(value);
}

// Tests the same condition under which Text returns the value of a child, but never raises. An
// element without children gives false, though Text accepts it and returns an empty string.
bool TXMLNode::IsTextElement() const
{
    const pugi::xml_node n = Wrap(FNode);
    if (n.type() != pugi::node_element)
        return false;
    const pugi::xml_node c = n.first_child();
    return c && IsTextType(c.type()) && !c.next_sibling();
}

bool TXMLNode::HasChildNodes() const
{
    return FNode && XmlAccess::D(FDoc).FirstChild(FNode) != nullptr;
}

TXMLNode TXMLNode::ParentNode() const
{
    if (!FNode)
        return {};
    const PNode p = Wrap(FNode).parent().internal_object();
    // Detached nodes are stored under Holder, which is part of the same pugixml tree. Callers must
    // not see it, so such a node is reported as having no parent.
    if (p && p == XmlAccess::D(FDoc).Holder)
        return {};
    return XmlAccess::Make(p, FDoc);
}

TXMLNode TXMLNode::NextSibling() const
{
    if (!FNode)
        return {};
    const Impl& d = XmlAccess::D(FDoc);
    // The neighbours of a detached root under Holder are unrelated detached nodes, so a detached
    // root is given no siblings. PreviousSibling follows the same rule.
    return d.IsDetachedRoot(FNode) ? TXMLNode() : XmlAccess::Make(d.Next(FNode), FDoc);
}

TXMLNode TXMLNode::PreviousSibling() const
{
    if (!FNode)
        return {};
    const Impl& d = XmlAccess::D(FDoc);
    return d.IsDetachedRoot(FNode) ? TXMLNode() : XmlAccess::Make(d.Prev(FNode), FDoc);
}

QString TXMLNode::XML() const
{
    if (!FNode)
        return {};
    std::string out;
    XmlWriteOptions o;
    // Holder sits among the children of the document node, so without this the detached nodes
    // would be written as part of the document.
    o.Skip = XmlAccess::D(FDoc).Holder;
    WriteXml(out, Wrap(FNode), o);
    return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
}

// A missing attribute and an empty one both give an empty string; HasAttribute tells them apart.
QString TXMLNode::Attributes(const QString& name) const
{
    if (!FNode)
        return {};
    const Utf8Key key(name);
    return FromUtf8(Wrap(FNode).attribute(key.c_str()).value());
}

void TXMLNode::SetAttributes(const QString& name, const QString& value) const
{
    pugi::xml_node n = Wrap(FNode);
    if (n.type() != pugi::node_element && n.type() != pugi::node_declaration)
        RaiseXml(QStringLiteral("Cannot set the attribute \"%1\" on a node that is not an element").arg(name));
    // The value is converted before the attribute is looked up or added, so a rejected value does
    // not leave a new, empty attribute on the node.
    const QByteArray v = ToUtf8Checked(value);
    const Utf8Key key(name);
    pugi::xml_attribute a = n.attribute(key.c_str());
    if (!a) {
        // The name is checked only when the attribute has to be created; one found under this name
        // is simply given the new value.
        if (!IsValidXMLName(name))
            RaiseInvalidName(name);
        a = n.append_attribute(key.c_str());
    }
    a.set_value(v.constData(), static_cast<size_t>(v.size()));
}

bool TXMLNode::HasAttribute(const QString& name) const
{
    if (!FNode)
        return false;
    const Utf8Key key(name);
    return bool(Wrap(FNode).attribute(key.c_str()));
}

bool TXMLNode::RemoveAttribute(const QString& name) const
{
    if (!FNode)
        return false;
    const Utf8Key key(name);
    return Wrap(FNode).remove_attribute(key.c_str());
}

int TXMLNode::AttributeCount() const
{
    int n = 0;
    for (pugi::xml_attribute a = Wrap(FNode).first_attribute(); a; a = a.next_attribute())
        ++n;
    return n;
}

QString TXMLNode::AttributeName(int index) const
{
    return FromUtf8(AttributeAt(Wrap(FNode), index).name());
}

QString TXMLNode::AttributeValue(int index) const
{
    return FromUtf8(AttributeAt(Wrap(FNode), index).value());
}

const char* XmlNameUtf8(const TXMLNode& node) { return Wrap(XmlAccess::Raw(node)).name(); }

// Steps through the attributes without an index. Start with at set to null and call until the
// result is false; at then holds the current attribute between calls. On false the output
// arguments are left unchanged. name and value point into the tree's own memory, so copy them
// before changing or removing that attribute.
bool XmlNextAttribute(const TXMLNode& node, const void*& at, const char*& name, const char*& value)
{
    pugi::xml_attribute a =
        at ? pugi::xml_attribute(static_cast<pugi::xml_attribute_struct*>(const_cast<void*>(at))).next_attribute()
           : Wrap(XmlAccess::Raw(node)).first_attribute();
    if (!a)
        return false;
    at = a.internal_object();
    name = a.name();
    value = a.value();
    return true;
}

QByteArrayView TXMLNode::AttributeUtf8(const char* name) const noexcept
{
    const pugi::xml_attribute a = Wrap(FNode).attribute(name);
    // A missing attribute gives a null view and an attribute with an empty value gives an empty
    // view that is not null, so a caller can tell the two apart without a second lookup.
    return a ? QByteArrayView(a.value()) : QByteArrayView();
}

QByteArrayView TXMLNode::NameUtf8() const noexcept
{
    const pugi::xml_node n = Wrap(FNode);
    return n.type() == pugi::node_element ? QByteArrayView(n.name()) : QByteArrayView();
}

// The counterpart of Text that does not raise. A null view means that the node is not an element
// or that its content is not a single text; an element without children gives an empty view whose
// data is not null. The view points into the tree and does not outlive a change to that text.
QByteArrayView TXMLNode::TextUtf8() const noexcept
{
    if (Wrap(FNode).type() != pugi::node_element)
        return {};
    const Impl& d = XmlAccess::D(FDoc);
    const PNode c = d.FirstChild(FNode);
    if (!c)
        return QByteArrayView("", 0);
    if (IsTextType(Wrap(c).type()) && !d.Next(c))
        return QByteArrayView(Wrap(c).value());
    return {};
}

TXMLNodeList TXMLNode::ChildNodes() const
{
    return TXMLNodeList(FNode, FDoc);
}

// The name is checked and converted once, here. The AddChild overload and the TXMLFragment methods
// that take a TXMLName rely on this and write FUtf8 without checking it again.
TXMLName::TXMLName(const QString& name) : FName(name), FUtf8(CheckedName(name)) {}

TXMLNode TXMLNode::AddChild(const QString& name, int index) const
{
    if (!FNode)
        RaiseXml(QStringLiteral("Cannot add the child \"%1\" to a null node").arg(name));
    // The temporary UTF-8 array lives until the end of this statement, which is long enough
    // because AddElement has the name copied into the tree by set_name.
    return AddElement(CheckedName(name).constData(), index);
}

TXMLNode TXMLNode::AddChild(const TXMLName& name, const QString& text) const
{
    if (!FNode)
        RaiseXml(QStringLiteral("Cannot add the child \"%1\" to a null node").arg(name.FName));
    const TXMLNode e = AddElement(name.FUtf8.constData(), -1);
    if (!text.isEmpty()) {
        // The element is new and empty: its text is its one child. A short text of ASCII
        // characters (the usual property value) is its own UTF-8, copied on the stack.
        pugi::xml_node t = Wrap(e.FNode).append_child(pugi::node_pcdata);
        char ascii[256];
        const qsizetype n = text.size();
        // The length test also guards the index into the buffer: 256 characters still fit, while
        // 257 skip the loop and take the checked conversion.
        bool plain = n <= qsizetype(sizeof ascii);
        for (qsizetype i = 0; plain && i < n; ++i) {
            const char16_t c = text.at(i).unicode();
            // A zero character or one from 0x80 up ends the loop and sends the whole text, not
            // just the rest, through ToUtf8Checked. What was already written to the buffer is then
            // ignored.
            plain = c != 0 && c < 0x80;
            ascii[i] = char(c);
        }
        if (plain) {
            t.set_value(ascii, static_cast<size_t>(n));
        } else {
            try {
                const QByteArray v = ToUtf8Checked(text);
                t.set_value(v.constData(), static_cast<size_t>(v.size()));
            } catch (...) {
                // Without this a text that cannot be converted would leave an empty text node in
                // the element. The new element itself stays in the tree when the exception goes
                // on.
                Wrap(e.FNode).remove_child(t);
                XmlAccess::D(FDoc).Touch();
                throw;
            }
        }
        XmlAccess::D(FDoc).Touch();
    }
    return e;
}

// ---------------------------------------------------------------------------------------------
// TXMLFragment

namespace {

// What a fragment's parse keeps: references decoded, and every character of a text as written
// (no line-end or whitespace conversion, whitespace-only texts too).
constexpr unsigned kFragmentParse = pugi::parse_escapes | pugi::parse_ws_pcdata;

// Bytes of text or of an attribute value (attribute: '"' too) as the fragment holds them: '&',
// '<' and '"' as references, every other byte as it is, so the parse gives back these bytes.
// d has room for 6 bytes per byte of [c, end).
template <typename C>
char* Escaped(char* d, const C* c, const C* end, bool attribute)
{
    for (; c < end; ++c) {
        const char b = char(*c);
        if (b == '&') {
            std::memcpy(d, "&amp;", 5);
            d += 5;
        } else if (b == '<') {
            std::memcpy(d, "&lt;", 4);
            d += 4;
        } else if (attribute && b == '"') {
            std::memcpy(d, "&quot;", 6);
            d += 6;
        } else {
            *d++ = b;
        }
    }
    return d;
}

} // namespace

// Makes sure n bytes can be written after the used part and returns where they go. FBuffer.size()
// is the capacity and FSize the bytes in use; the caller writes and then moves FSize itself. A
// later call may move the buffer, so a pointer from an earlier one must not be used after it.
char* TXMLFragment::Room(std::size_t n)
{
    // FSize never exceeds the buffer size, so the subtraction cannot wrap. Doubling keeps the
    // number of copies low: an empty buffer asked for 10 bytes grows to 266, and once those are
    // full a request for 1 more byte grows it to 532.
    if (FBuffer.size() - FSize < n)
        FBuffer.resize(std::max(FBuffer.size() * 2, FSize + n + 256));
    return FBuffer.data() + FSize;
}

void TXMLFragment::Put(const char* data, std::size_t n)
{
    std::memcpy(Room(n), data, n);
    FSize += n;
}

// Works in two parts: the leading ASCII characters are escaped straight from the UTF-16 data, and
// the rest is converted to UTF-8 first. For "aé<" the 'a' goes directly; the rest is 3 bytes,
// reserves 18 and uses 6, two for 'é' and four for the escaped '<'. Surrogates lie above 0x80, so
// the split cannot fall inside a pair.
void TXMLFragment::PutEscaped(const QString& text, bool attribute)
{
    const qsizetype n = text.size();
    const char16_t* c = reinterpret_cast<const char16_t*>(text.constData());
    qsizetype ascii = 0;
    while (ascii < n && c[ascii] < 0x80 && c[ascii] != 0)
        ++ascii;
    // Six bytes for each character cover the worst case, a '"' in an attribute value, so Escaped
    // needs no bounds check while it writes.
    char* d = Room(std::size_t(n) * 6);
    FSize = std::size_t(Escaped(d, c, c + ascii, attribute) - FBuffer.data());
    if (ascii == n)
        return;
    // From the first other character on, the text converted as SetText converts it.
    if (text.indexOf(QChar(0), ascii) >= 0)
        RaiseXml(QStringLiteral("XML text cannot hold the character U+0000"));
    const QByteArray rest = ToUtf8Replacing(QStringView(text).sliced(ascii));
    d = Room(std::size_t(rest.size()) * 6);
    FSize = std::size_t(Escaped(d, rest.constData(), rest.constData() + rest.size(), attribute) - FBuffer.data());
}

// FTagOpen means that the last start tag still lacks its '>', so attributes can follow. Whatever
// writes content calls this first; otherwise the content would land inside the tag.
void TXMLFragment::EndTag()
{
    if (FTagOpen) {
        Put(">", 1);
        FTagOpen = false;
    }
}

void TXMLFragment::Element(const TXMLName& name, const QString& text)
{
    EndTag();
    const std::size_t n = std::size_t(name.FUtf8.size());
    // Room for both tags around the text: a name of 4 bytes needs 6 for the start tag and 7 for
    // the end tag, 13 in all. The short form for an empty text needs less.
    char* d = Room(2 * n + 5);
    *d++ = '<';
    std::memcpy(d, name.FUtf8.constData(), n);
    d += n;
    if (text.isEmpty()) {
        std::memcpy(d, "/>", 2);
        FSize = std::size_t(d + 2 - FBuffer.data());
        return;
    }
    *d++ = '>';
    // FSize must include the start tag before PutEscaped runs, because that writes at FSize. It
    // may also move the buffer, which is why d is fetched again for the end tag.
    FSize = std::size_t(d - FBuffer.data());
    PutEscaped(text, false);
    d = Room(n + 3);
    std::memcpy(d, "</", 2);
    std::memcpy(d + 2, name.FUtf8.constData(), n);
    d[n + 2] = '>';
    FSize += n + 3;
}

// Checks the text before writing any of this element, so a rejected text adds nothing but the '>'
// of a start tag that was still open.
void TXMLFragment::Element(const TXMLName& name, QByteArrayView utf8)
{
    EndTag();
    const char* t = utf8.data();
    const std::size_t size = std::size_t(utf8.size());
    // ASCII, the usual text, needs no more checks than its own bytes
    const char* other = std::find_if(t, t + size, [](char b) { return b == 0 || uchar(b) >= 0x80; });
    if (other != t + size) {
        const std::size_t rest = std::size_t(t + size - other);
        // U+0000 is valid UTF-8 and would pass the next check, so it is looked for separately.
        // Both checks can start at the first byte that is not plain ASCII, since the bytes before
        // it cannot be part of a longer sequence.
        if (std::memchr(other, 0, rest))
            RaiseXml(QStringLiteral("XML text cannot hold the character U+0000"));
        if (!QByteArrayView(other, qsizetype(rest)).isValidUtf8())
            RaiseXml(QStringLiteral("XML text must be valid UTF-8"));
    }
    const std::size_t n = std::size_t(name.FUtf8.size());
    // One request covers the tags and the fully escaped text, so d stays valid to the end and
    // FSize is set just once. A name of 4 bytes with a text of 10 reserves 13 + 60 = 73 bytes.
    char* d = Room(2 * n + 5 + 6 * size);
    *d++ = '<';
    std::memcpy(d, name.FUtf8.constData(), n);
    d += n;
    if (size == 0) {
        std::memcpy(d, "/>", 2);
        FSize = std::size_t(d + 2 - FBuffer.data());
        return;
    }
    *d++ = '>';
    d = Escaped(d, t, t + size, false);
    std::memcpy(d, "</", 2);
    std::memcpy(d + 2, name.FUtf8.constData(), n);
    d[n + 2] = '>';
    FSize = std::size_t(d + n + 3 - FBuffer.data());
}

void TXMLFragment::Open(const TXMLName& name)
{
    EndTag();
    Put("<", 1);
    Put(name.FUtf8.constData(), std::size_t(name.FUtf8.size()));
    FTagOpen = true;
}

void TXMLFragment::Attribute(const TXMLName& name, const QString& value)
{
    // Attributes are accepted only between Open and the first content. Text, Element or a nested
    // Open ends the start tag, and so does Close.
    if (!FTagOpen)
        RaiseXml(QStringLiteral("An attribute of \"%1\" comes after the element's content").arg(name.FName));
    Put(" ", 1);
    Put(name.FUtf8.constData(), std::size_t(name.FUtf8.size()));
    Put("=\"", 2);
    PutEscaped(value, true);
    Put("\"", 1);
}

void TXMLFragment::Text(const QString& text)
{
    EndTag();
    PutEscaped(text, false);
}

// An element that got no content is closed with "/>", and the name is not used. Otherwise the name
// must be that of the innermost open element: it is not compared here, and a mismatch only shows
// when AppendFragment parses the text.
void TXMLFragment::Close(const TXMLName& name)
{
    if (FTagOpen) {
        Put("/>", 2);
        FTagOpen = false;
        return;
    }
    Put("</", 2);
    Put(name.FUtf8.constData(), std::size_t(name.FUtf8.size()));
    Put(">", 1);
}

void TXMLNode::AppendFragment(const TXMLFragment& fragment) const
{
    if (!FNode)
        RaiseXml(QStringLiteral("Cannot add children to a null node"));
    pugi::xml_node p = Wrap(FNode);
    if (p.type() != pugi::node_element)
        RaiseXml(QStringLiteral("Cannot add elements to the node \"%1\"").arg(NodeName()));
    // pugixml reports an error for an empty buffer, so adding nothing has to return before the
    // parse.
    if (fragment.IsEmpty())
        return;
    Impl& d = XmlAccess::D(FDoc);
    // Parses the text as new children after the existing ones. pugixml parses its own copy of the
    // buffer, so the same fragment can be appended again.
    const pugi::xml_parse_result r =
        p.append_buffer(fragment.FBuffer.data(), fragment.FSize, kFragmentParse, pugi::encoding_utf8);
    // Touch comes before the result is checked because a failed parse can leave the nodes it read
    // before the error in the tree.
    d.Touch();
    if (!r)
        RaiseXml(QStringLiteral("The elements to add are not well-formed: %1").arg(QString::fromLatin1(r.description())));
}

// Expects a name already checked and in UTF-8. A negative index appends; otherwise 0 up to the
// number of children is valid. With 3 children, 3 appends and 4 raises. The index is checked
// before anything is inserted.
TXMLNode TXMLNode::AddElement(const char* utf8Name, int index) const
{
    Impl& d = XmlAccess::D(FDoc);
    d.CheckChildAllowed(FNode, pugi::node_element, nullptr);
    PNode before = nullptr;
    if (index >= 0) {
        before = d.At(FNode, index);
        if (!before && index != d.Count(FNode))
            RaiseXml(QStringLiteral("List index out of bounds (%1)").arg(index));
    }
    pugi::xml_node p = Wrap(FNode);
    // Appending to the document node means inserting before Holder, so that Holder stays behind
    // the visible children. While there is no Holder, before stays null and the element is simply
    // appended.
    if (!before && FNode == d.Doc.internal_object())
        before = d.Holder;
    pugi::xml_node e = before ? p.insert_child_before(pugi::node_element, Wrap(before)) : p.append_child(pugi::node_element);
    e.set_name(utf8Name);
    d.Touch();
    return XmlAccess::Make(e.internal_object(), FDoc);
}

namespace {

TXMLNode AppendTextNode(PNode parent, TXMLDocument* doc, const QString& text, pugi::xml_node_type type)
{
    if (!parent)
        RaiseXml(QStringLiteral("Cannot add text to a null node"));
    Impl& d = XmlAccess::D(doc);
    d.CheckChildAllowed(parent, type, nullptr);
    // Converted before the node is created, so a rejected text leaves the parent unchanged.
    const QByteArray v = ToUtf8Checked(text);
    pugi::xml_node n = Wrap(parent).append_child(type);
    n.set_value(v.constData(), static_cast<size_t>(v.size()));
    d.Touch();
    return XmlAccess::Make(n.internal_object(), doc);
}

} // namespace

TXMLNode TXMLNode::AppendText(const QString& text) const
{
    return AppendTextNode(FNode, FDoc, text, pugi::node_pcdata);
}

TXMLNode TXMLNode::AppendCData(const QString& text) const
{
    return AppendTextNode(FNode, FDoc, text, pugi::node_cdata);
}

TXMLNode TXMLNode::CloneNode(bool deep) const
{
    if (!FNode)
        return {};
    const pugi::xml_node src = Wrap(FNode);
    if (src.type() == pugi::node_document)
        RaiseXml(QStringLiteral("A document node cannot be cloned"));
    Impl& d = XmlAccess::D(FDoc);
    // The copy is created under Holder in the same document. It is therefore a detached root,
    // without parent or siblings for callers, until it is placed with TXMLNodeList Add or Insert.
    pugi::xml_node holder = Wrap(d.EnsureHolder());
    pugi::xml_node copy;
    // A shallow copy differs only for elements, where the name and attributes are copied and the
    // children left out. Other kinds are copied whole whatever deep says.
    if (deep || src.type() != pugi::node_element) {
        copy = holder.append_copy(src);
    } else {
        copy = holder.append_child(pugi::node_element);
        copy.set_name(src.name());
        for (pugi::xml_attribute a = src.first_attribute(); a; a = a.next_attribute())
            copy.append_copy(a);
    }
    return XmlAccess::Make(copy.internal_object(), FDoc);
}

// ---------------------------------------------------------------------------------------------
// TXMLNodeList

int TXMLNodeList::Count() const
{
    return FParent ? XmlAccess::D(FDoc).Count(FParent) : 0;
}

TXMLNode TXMLNodeList::Nodes(int index) const
{
    return FParent ? XmlAccess::Make(XmlAccess::D(FDoc).At(FParent, index), FDoc) : TXMLNode();
}

// Finds a child element by name. If there is none and AutoCreate is set, reading has a side
// effect: an empty element of that name is added at the end. Without AutoCreate it raises;
// FindNode is the lookup that neither adds nor raises.
TXMLNode TXMLNodeList::Nodes(const QString& name) const
{
    if (FParent) {
        const Utf8Key key(name);
        if (const PNode found = XmlAccess::D(FDoc).FindElement(FParent, key.c_str()))
            return XmlAccess::Make(found, FDoc);
        if (XmlAccess::D(FDoc).AutoCreate)
            return Owner().AddChild(name);
    }
    RaiseXml(QStringLiteral("Node \"%1\" not found").arg(name));
}

TXMLNode TXMLNodeList::FindNode(const QString& name) const
{
    if (!FParent)
        return {};
    const Utf8Key key(name);
    return XmlAccess::Make(XmlAccess::D(FDoc).FindElement(FParent, key.c_str()), FDoc);
}

// The position counts every child, texts and comments included, so it can be passed to Nodes or
// Delete. With a comment followed by an element "b", the result for "b" is 1.
int TXMLNodeList::IndexOf(const QString& name) const
{
    if (!FParent)
        return -1;
    const Utf8Key key(name);
    Impl& d = XmlAccess::D(FDoc);
    int i = 0;
    for (PNode c = d.FirstChild(FParent); c; c = d.Next(c), ++i) {
        const pugi::xml_node n = Wrap(c);
        if (n.type() == pugi::node_element && std::strcmp(n.name(), key.c_str()) == 0)
            return i;
    }
    return -1;
}

int TXMLNodeList::IndexOf(const TXMLNode& node) const
{
    if (!FParent || node.FDoc != FDoc)
        return -1;
    return XmlAccess::D(FDoc).IndexOf(FParent, node.FNode);
}

TXMLNode TXMLNodeList::First() const
{
    return FParent ? XmlAccess::Make(XmlAccess::D(FDoc).FirstChild(FParent), FDoc) : TXMLNode();
}

TXMLNode TXMLNodeList::Last() const
{
    return FParent ? XmlAccess::Make(XmlAccess::D(FDoc).LastChild(FParent), FDoc) : TXMLNode();
}

// Continue with the returned handle, which is made from the node Place reports.
TXMLNode TXMLNodeList::Add(const TXMLNode& node) const
{
    if (!FParent)
        RaiseXml(QStringLiteral("Cannot add a child to a null node"));
    return XmlAccess::Make(XmlAccess::D(FDoc).Place(FParent, nullptr, node), FDoc);
}

TXMLNode TXMLNodeList::Insert(int index, const TXMLNode& node) const
{
    if (!FParent)
        RaiseXml(QStringLiteral("Cannot add a child to a null node"));
    Impl& d = XmlAccess::D(FDoc);
    PNode before = nullptr;
    // A negative index, or one equal to the number of children, leaves before null and so appends,
    // as in AddElement.
    if (index >= 0) {
        before = d.At(FParent, index);
        if (!before && index != d.Count(FParent))
            RaiseXml(QStringLiteral("List index out of bounds (%1)").arg(index));
    }
    return XmlAccess::Make(d.Place(FParent, before, node), FDoc);
}

int TXMLNodeList::Delete(int index) const
{
    if (!FParent)
        return -1;
    Impl& d = XmlAccess::D(FDoc);
    const PNode c = d.At(FParent, index);
    if (!c)
        return -1;
    Wrap(FParent).remove_child(Wrap(c));
    d.Touch();
    return index;
}

// Deletes only the first child element with this name; later ones of the same name stay.
int TXMLNodeList::Delete(const QString& name) const
{
    const int index = IndexOf(name);
    return index < 0 ? -1 : Delete(index);
}

int TXMLNodeList::Remove(const TXMLNode& node) const
{
    // The lookup also proves that the node is a child of this list's parent, so a node from
    // elsewhere gives -1 and is left alone.
    const int index = IndexOf(node);
    if (index < 0)
        return -1;
    // pugixml destroys the node with its whole subtree; it is not detached. The handle passed in,
    // and others into that subtree, must not be used afterwards.
    Wrap(FParent).remove_child(Wrap(node.FNode));
    XmlAccess::D(FDoc).Touch();
    return index;
}

void TXMLNodeList::Clear() const
{
    if (!FParent)
        return;
    Impl& d = XmlAccess::D(FDoc);
    pugi::xml_node p = Wrap(FParent);
    for (PNode c = d.FirstChild(FParent); c;) {
        // The next sibling has to be read first, because remove_child frees the node that links to
        // it.
        const PNode next = d.Next(c);
        p.remove_child(Wrap(c));
        c = next;
    }
    d.Touch();
}
